// The image source: preparation of generated images into cache files, the
// cache files read back and refused when damaged, the access area in both
// forms, tiles, mip levels and thumbnails.

#include "core/CachedFile_Manager.h"
#include "core/Global_Log.h"
#include "core/MessageBox.h"
#include "render/objects/ZRL_Bitmap_Class.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace marlith;

namespace {

QStringList* CapturedLog = nullptr;
void CaptureLog(const QString& Text, bool, const QString&, bool) {
    if (CapturedLog)
        CapturedLog->append(Text);
}
int NoMessageBox(const QString&, const QString&, uint32_t, int) {
    return IDCANCEL;
}

class ImageSource : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        QDir().mkpath(Dir.path() + QStringLiteral("/cache"));
        Cache = std::make_unique<TCachedFileAccessManager>(QStringLiteral("TextureCache"),
                                                           QStringLiteral("KTR_CI_"));
        Cache->SetCacheLocation(Dir.path() + QStringLiteral("/cache/"));
        TextureCacheManager = Cache.get();
        CapturedLog = &Log;
        OldHook = GetLogHook();
        SetLogHook(&CaptureLog);
        SetMessageBoxHook(&NoMessageBox);
    }
    void TearDown() override {
        SetLogHook(OldHook);
        SetMessageBoxHook(nullptr);
        CapturedLog = nullptr;
        TextureCacheManager = nullptr;
    }
    QString Path(const QString& Name) const { return Dir.path() + QLatin1Char('/') + Name; }
    // An opaque picture whose pixel (x, y) is (x * 16, y * 16, 100).
    QString Picture(const QString& Name, int W, int H, const char* Format = "PNG") {
        QImage img(W, H, QImage::Format_ARGB32);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                img.setPixel(x, y, qRgba((x * 16) & 255, (y * 16) & 255, 100, 255));
        const QString p = Path(Name);
        EXPECT_TRUE(img.save(p, Format));
        return p;
    }
    QString Picture(const QString& Name, const QImage& Img) {
        const QString p = Path(Name);
        EXPECT_TRUE(Img.save(p, "PNG"));
        return p;
    }
    static TZRL_BitmapProperties Props(const QString& File) {
        TZRL_BitmapProperties p;
        p.RGBFileName = File;
        return p;
    }
    int Count(const QString& Prefix) const {
        int n = 0;
        for (const QString& l : Log)
            n += l.startsWith(Prefix) ? 1 : 0;
        return n;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TCachedFileAccessManager> Cache;
    QStringList Log;
    TLogHookProc OldHook = nullptr;
};

uint32_t Crc32(const QByteArray& Data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : Data) {
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG file that is only a header announcing 100000 x 100000 pixels.
QString HugePNG(const QString& Path) {
    QByteArray ihdr("IHDR");
    for (uint32_t v : {100000u, 100000u}) {
        char b[4];
        qToBigEndian(v, b);
        ihdr.append(b, 4);
    }
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    char len[4], crc[4];
    qToBigEndian(uint32_t(13), len);
    qToBigEndian(Crc32(ihdr), crc);
    png.append(len, 4).append(ihdr).append(crc, 4);
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png);
    return Path;
}

// A tile device with the given limits that refuses tiles from a size on.
class LimitedTiles : public TZRL_BitmapTileDevice {
public:
    LimitedTiles(uint32_t Cap, uint32_t RefuseFromW, uint32_t RefuseFromH)
        : TZRL_BitmapTileDevice(Cap, Cap), FRefuseW(RefuseFromW), FRefuseH(RefuseFromH) {}
    bool CreateTile(uint32_t W, uint32_t H, D3DFORMAT F, std::unique_ptr<uint8_t[]>& Data,
                    uint32_t& Pitch) override {
        if (W >= FRefuseW || H >= FRefuseH)
            return false;
        return TZRL_BitmapTileDevice::CreateTile(W, H, F, Data, Pitch);
    }
    uint32_t FRefuseW, FRefuseH;
};

} // namespace

TEST(ImageSourceSizes, TargetSizeUnderTheLimits) {
    struct Case {
        uint32_t MaxW, MaxH;
        bool Stretch;
        int w, h, W, H;
    } cases[] = {
        {4096, 4096, false, 4000, 3000, 4002, 3002}, // within the limits: kept
        {4096, 4096, false, 8000, 2000, 4098, 1026}, // f = 0.512 as a float
        {1000, 1000, false, 1920, 1080, 1002, 564},  // 562.49998 rounds down
        {1, 1, false, 3, 3, 5, 5},                   // no limit
        {0, 0, false, 5000, 7000, 5002, 7002},       // no limit
        {256, 64, true, 10, 10, 258, 66},            // stretched
        {4096, 4096, false, 20, 10, 22, 12},         // never enlarged
    };
    for (const Case& c : cases) {
        TZRL_BitmapProperties p;
        p.MaxWidth = c.MaxW, p.MaxHeight = c.MaxH, p.StretchToExtends = c.Stretch;
        int32_t W = 0, H = 0;
        ZRL_Bitmap_TargetSize(p, c.w, c.h, W, H);
        EXPECT_EQ(W, c.W) << c.w << "x" << c.h;
        EXPECT_EQ(H, c.H) << c.w << "x" << c.h;
    }
}

TEST(ImageSourceSizes, TileLayoutUnderTheAdapterLimits) {
    struct Case {
        int32_t W, H;
        uint32_t Cap;
        std::vector<TZRL_TileRect> Tiles;
        int32_t Rows, RowLength;
    } cases[] = {
        {1002, 702, 8192, {{0, 0, 1024, 1024}}, 1, 1},
        {10002, 102, 8192, {{0, 0, 8192, 128}, {8192, 0, 2048, 128}}, 1, 2},
        {1002,
         702,
         512,
         {{0, 0, 512, 512}, {512, 0, 512, 512}, {0, 512, 512, 256}, {512, 512, 512, 256}},
         2,
         2},
        {3, 3, 8192, {{0, 0, 8, 8}}, 1, 1},
    };
    for (const Case& c : cases) {
        int32_t rows = 0, rowLength = 0;
        EXPECT_EQ(ZRL_Bitmap_TileLayout(c.W, c.H, c.Cap, c.Cap, &rows, &rowLength), c.Tiles)
            << c.W << "x" << c.H;
        EXPECT_EQ(rows, c.Rows);
        EXPECT_EQ(rowLength, c.RowLength);
    }
}

TEST(ImageSourceSizes, ThumbRectsAndFillSquares) {
    EXPECT_EQ(ZRL_Bitmap_CalcThumbRect(200, 100, 128, 128), QRect(QPoint(0, 32), QPoint(127, 95)));
    EXPECT_EQ(ZRL_Bitmap_CalcThumbRect(100, 200, 128, 128), QRect(QPoint(32, 0), QPoint(95, 127)));
    EXPECT_EQ(ZRL_Bitmap_CalcThumbRect(100, 100, 128, 128), QRect(0, 0, 128, 128));
    EXPECT_EQ(ZRL_Bitmap_CalcThumbRect(1002, 564, 128, 128).height(), 74);
    const std::vector<QRect> squares = ZRL_Bitmap_FillRectSquares(QRect(0, 0, 300, 100));
    ASSERT_EQ(squares.size(), 2u);
    EXPECT_EQ(squares[0], QRect(0, 0, 100, 100));
    EXPECT_EQ(squares[1], QRect(106, 0, 100, 100));
    EXPECT_EQ(AlphaCalcMethodText(acmSumRGB), QStringLiteral("Color-map: A = sum(RGB)"));
}

TEST_F(ImageSource, CacheFileNamesFollowTheProperties) {
    TZRL_BitmapProperties p = Props(QStringLiteral("D:\\Show\\Logo.png"));
    const QString name = TZRL_Bitmap::CacheFileNameFor(p);
    const QString id = QStringLiteral("^d%3a%5c^show%5c^logo.png");
    EXPECT_EQ(name, Cache->CacheLocation() + QStringLiteral("KTR_CI_4096x4096-00000021") + id + QStringLiteral(".raw"));
    EXPECT_EQ(TZRL_Bitmap::ThumbnailFileNameFor(name), Cache->CacheLocation() +
                                                           QStringLiteral("KTR_CI_4096x4096-00000021") + id +
                                                           QStringLiteral("_Thumb.png"));
    // A name of other letter case gets a cache file of its own.
    TZRL_BitmapProperties upper = p;
    upper.RGBFileName = QStringLiteral("D:\\SHOW\\LOGO.PNG");
    EXPECT_NE(TZRL_Bitmap::CacheFileNameFor(upper), name);
    EXPECT_TRUE(SameBitmapProperties(p, upper));
    TZRL_BitmapProperties dxt = p;
    dxt.Format = D3DFMT_DXT1;
    EXPECT_TRUE(TZRL_Bitmap::CacheFileNameFor(dxt).contains(QStringLiteral("-000000827611204") + id));
    TZRL_BitmapProperties smaller = p;
    smaller.MaxWidth = 2048;
    EXPECT_NE(TZRL_Bitmap::CacheFileNameFor(smaller), name);
    EXPECT_FALSE(SameBitmapProperties(p, smaller));
}

TEST_F(ImageSource, PreparesBorderedImageIntoItsCacheFile) {
    const QString file = Picture(QStringLiteral("six.png"), 6, 4);
    TZRL_Bitmap bm;
    bm.AssignImage(Props(file));
    ASSERT_TRUE(bm.Ready());
    EXPECT_FALSE(bm.NeedsToReBuild());
    EXPECT_FALSE(bm.Reloaded);
    EXPECT_EQ(bm.TotalWidth(), 8);
    EXPECT_EQ(bm.TotalHeight(), 6);
    EXPECT_EQ(bm.Width(), 6);
    EXPECT_EQ(bm.Height(), 4);
    EXPECT_EQ(bm.OriginalWidth(), 6);
    EXPECT_DOUBLE_EQ(bm.AspectRatio(), 1.5);
    EXPECT_EQ(bm.ImageDescr(true, QStringLiteral("|")), QStringLiteral("six.png| (6x4)"));

    // Header, record and lines as stored.
    QFile f(bm.TempBufferFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(qFromLittleEndian<int32_t>(bytes.constData()), 34);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 4), 34),
              QStringLiteral("ZRL-Bitmap Cachefile Version 1.108"));
    TZRL_BitmapStreamsData d;
    std::memcpy(&d, bytes.constData() + 72, sizeof d);
    EXPECT_EQ(d.TotalWidth, 8);
    EXPECT_EQ(d.OriginalBytesPerLine, 32);
    EXPECT_EQ(d.OriginalLines, 6);
    EXPECT_EQ(d.HighMipIndex, 2); // 4x3, 2x1, 1x0, then no more
    EXPECT_EQ(d.MipStreamStartPos[0], 800 + 6 * 32);
    for (int k = 0; k < d.HighMipIndex; ++k)
        EXPECT_EQ(d.MipStreamStartPos[k + 1], d.MipStreamStartPos[k] + d.MipStreamLength[k]);
    EXPECT_EQ(bytes.size(), d.MipStreamStartPos[2] + d.MipStreamLength[2]);
    EXPECT_EQ(d.MipLines[2], 0);
    EXPECT_FALSE(QFile::exists(bm.TempBufferFileName() + QStringLiteral(".tmp")));

    // Inner pixel (x, y) of the picture lies at (x + 1, y + 1); the border is
    // transparent black.
    ASSERT_TRUE(bm.EnterImageAccessArea(nullptr));
    EXPECT_EQ(bm.ImagePixelColorAt(0, 0), 0u);
    EXPECT_EQ(bm.ImagePixelColorAt(7, 3), 0u);
    EXPECT_EQ(bm.ImagePixelColorAt(1, 1), qRgba(0, 0, 100, 255));
    EXPECT_EQ(bm.ImagePixelColorAt(3, 2), qRgba(32, 16, 100, 255));
    EXPECT_EQ(bm.GetMipWidth(0), 4);
    EXPECT_EQ(bm.GetMipHeight(1), 1);
    EXPECT_EQ(bm.GetMipWidth(-1), 0);
    EXPECT_EQ(bm.GetMipWidth(bm.HighMipLevel() + 1), 0);
    bm.LeaveImageAccessArea();
    EXPECT_EQ(bm.ImagePixelColorAt(3, 2), 0u);
    EXPECT_EQ(bm.GetMipWidth(0), 0);

    // The thumbnail: 128 x 128, the picture in its top-left corner.
    const QImage thumb = bm.GetThumbnailBitmap();
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(128, 128));
    EXPECT_EQ(bm.ThumbRect(), QRect(0, 0, 128, 96));
    EXPECT_EQ(qAlpha(thumb.pixel(10, 120)), 0);
    EXPECT_DOUBLE_EQ(bm.ThumbnailAspectRatio(), 128.0 / 96.0);
}

TEST_F(ImageSource, AlphaMethodsPerPixel) {
    // Inner pixels (B, G, R): (100, 100, 100), (10, 20, 30), (1, 1, 2) as
    // (blue, green, red) bytes.
    QImage img(3, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(100, 100, 100, 255));
    img.setPixel(1, 0, qRgba(30, 20, 10, 255));
    img.setPixel(2, 0, qRgba(2, 1, 1, 255));
    const QString file = Picture(QStringLiteral("alpha.png"), img);
    struct Case {
        TAlphaCalcMethod Method;
        int A0, A1, A2;
    } cases[] = {
        {acmImage, 255, 255, 255},    {acmOne, 255, 255, 255},      {acmEqualColorR, 100, 30, 2},
        {acmEqualColorG, 100, 20, 1}, {acmEqualColorB, 100, 10, 1}, {acmColorRGBInterpolate, 100, 20, 1},
        {acmColorRGBMin, 100, 10, 1}, {acmColorRGBMax, 100, 30, 2}, {acmSumRGB, 255, 60, 4},
    };
    for (const Case& c : cases) {
        TZRL_BitmapProperties p = Props(file);
        p.ImageAlphaCalcMethod = c.Method;
        TZRL_Bitmap bm;
        bm.AssignImage(p);
        ASSERT_TRUE(bm.Ready()) << int(c.Method);
        ASSERT_TRUE(bm.EnterImageAccessArea(nullptr));
        EXPECT_EQ(qAlpha(bm.ImagePixelColorAt(1, 1)), c.A0) << int(c.Method);
        EXPECT_EQ(qAlpha(bm.ImagePixelColorAt(2, 1)), c.A1) << int(c.Method);
        EXPECT_EQ(qAlpha(bm.ImagePixelColorAt(3, 1)), c.A2) << int(c.Method);
        bm.LeaveImageAccessArea();
    }
}

TEST_F(ImageSource, BlackNeighbourhoodAndBorders) {
    QImage img(5, 5, QImage::Format_ARGB32);
    img.fill(qRgba(200, 150, 100, 255));
    img.setPixel(2, 2, qRgba(0, 0, 0, 255));
    const QString file = Picture(QStringLiteral("dot.png"), img);
    TZRL_BitmapProperties p = Props(file);
    p.ImageAlphaCalcMethod = acmOne;
    p.ImageAlphaZeroIfNeighborPixelZero = true;
    p.MirrorBordersRGB = p.MirrorBordersAlpha = true;
    TZRL_Bitmap bm;
    bm.AssignImage(p);
    ASSERT_TRUE(bm.EnterImageAccessArea(nullptr));
    for (int y = 1; y <= 5; ++y)
        for (int x = 1; x <= 5; ++x) {
            const bool near = std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1;
            EXPECT_EQ(qAlpha(bm.ImagePixelColorAt(x, y)), near ? 0 : 255) << x << "," << y;
        }
    // Mirrored border: row 0 repeats row 5, column 6 repeats column 1.
    EXPECT_EQ(bm.ImagePixelColorAt(3, 0), bm.ImagePixelColorAt(3, 5));
    EXPECT_EQ(bm.ImagePixelColorAt(6, 2), bm.ImagePixelColorAt(1, 2));
    EXPECT_NE(bm.ImagePixelColorAt(0, 3), 0u);
    bm.LeaveImageAccessArea();

    // Only the colour mirrored: the border has alpha 0.
    p.MirrorBordersAlpha = false;
    TZRL_Bitmap rgbOnly;
    rgbOnly.AssignImage(p);
    ASSERT_TRUE(rgbOnly.EnterImageAccessArea(nullptr));
    EXPECT_EQ(rgbOnly.ImagePixelColorAt(1, 0), qRgba(200, 150, 100, 0));
    rgbOnly.LeaveImageAccessArea();
}

TEST_F(ImageSource, MipLevelsAndBlockCompressedLines) {
    const QString file = Picture(QStringLiteral("wide.png"), 1000, 562);
    TZRL_Bitmap bm;
    bm.AssignImage(Props(file));
    ASSERT_TRUE(bm.Ready());
    const std::pair<int, int> sizes[] = {{501, 282}, {250, 141}, {125, 70}, {62, 35}, {31, 17},
                                         {15, 8},    {7, 4},     {3, 2},    {1, 1},   {0, 0}};
    const TZRL_BitmapStreamsData& d = bm.StreamData();
    ASSERT_EQ(d.HighMipIndex, 9);
    for (int k = 0; k <= 9; ++k) {
        EXPECT_EQ(d.MipWidth[size_t(k)], sizes[k].first) << k;
        EXPECT_EQ(d.MipHeight[size_t(k)], sizes[k].second) << k;
    }
    EXPECT_EQ(d.MipStreamLength[9], 0);
    EXPECT_EQ(bm.ThumbRect(), QRect(0, 0, 128, 74));

    const QString big = Picture(QStringLiteral("dxt.png"), 1024, 768);
    TZRL_BitmapProperties p = Props(big);
    p.Format = D3DFMT_DXT1;
    TZRL_Bitmap dxt;
    dxt.AssignImage(p);
    ASSERT_TRUE(dxt.Ready());
    // 1026 x 770 with its border: rows of whole blocks, the last partial
    // block row and column included.
    const TZRL_BitmapStreamsData& x = dxt.StreamData();
    EXPECT_EQ(x.OriginalLines, 193);
    EXPECT_EQ(x.OriginalBytesPerLine, 257 * 8);
    EXPECT_EQ(x.OriginalSurfaceWidth, 1028);
    EXPECT_EQ(x.OriginalSurfaceHeight, 772);
    EXPECT_EQ(x.MipLines[0], 97);          // 513 x 385
    EXPECT_EQ(x.MipBytesPerLine[0], 129 * 8);
    EXPECT_EQ(QFileInfo(dxt.TempBufferFileName()).size(),
              x.MipStreamStartPos[size_t(x.HighMipIndex)] + x.MipStreamLength[size_t(x.HighMipIndex)]);

    // The last pixel row and column of the picture come back from the
    // stored blocks (a solid picture: every block decodes exactly).
    QImage solid(1024, 768, QImage::Format_ARGB32);
    solid.fill(qRgba(0xFF, 0x82, 0x00, 0xFF));
    TZRL_BitmapProperties sp = Props(Picture(QStringLiteral("solid.png"), solid));
    sp.Format = D3DFMT_DXT1;
    sp.MirrorBordersRGB = true;
    TZRL_Bitmap solidDxt;
    solidDxt.AssignImage(sp);
    ASSERT_TRUE(solidDxt.Ready());
    ASSERT_TRUE(solidDxt.EnterImageAccessArea(nullptr));
    const uint32_t inside = solidDxt.ImagePixelColorAt(500, 400) & 0xFFFFFF;
    EXPECT_NE(inside, 0u);
    for (const auto& [px, py] : {std::pair{1, 1}, std::pair{1024, 1}, std::pair{1, 768}, std::pair{1024, 768}})
        EXPECT_EQ(solidDxt.ImagePixelColorAt(px, py) & 0xFFFFFF, inside) << px << "," << py;
    solidDxt.LeaveImageAccessArea();
}

TEST_F(ImageSource, CacheFileIsReusedAndRefusedWhenDamaged) {
    const QString file = Picture(QStringLiteral("pic.png"), 20, 10);
    TZRL_Bitmap first;
    first.AssignImage(Props(file));
    ASSERT_TRUE(first.Ready());
    const QString cacheFile = first.TempBufferFileName();
    QFile f(cacheFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();

    const auto prepareAgain = [&](const QByteArray& Content) {
        {
            QFile w(cacheFile);
            EXPECT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
            w.write(Content);
        }
        Log.clear();
        TZRL_Bitmap bm;
        bm.AssignImage(Props(file));
        EXPECT_TRUE(bm.Ready());
        EXPECT_EQ(bm.TotalWidth(), 22);
        return Count(QStringLiteral("Preparing image: ")) == 1;
    };
    // A whole file is read back without preparing, also with its header in
    // another letter case.
    EXPECT_FALSE(prepareAgain(good));
    QByteArray lower = good;
    lower[4] = 'z';
    EXPECT_FALSE(prepareAgain(lower));
    // Short, cut inside the header, wrong header, a record that does not fit
    // the file, a file longer than its record says, a mip level that lies
    // over the full-size lines: each is prepared again into a whole file.
    const auto withInt = [&](int Offset, int32_t Value) {
        QByteArray b = good;
        qToLittleEndian<int32_t>(Value, b.data() + 72 + Offset);
        return b;
    };
    const QByteArray damaged[] = {good.left(good.size() - 1),
                                  good.left(10),
                                  QByteArray(good).replace(6, 2, "Q\0"),
                                  withInt(8, 1 << 24),
                                  good + QByteArray(100, 'x'),
                                  withInt(556, 800)};
    for (const QByteArray& bad : damaged) {
        EXPECT_TRUE(prepareAgain(bad));
        QFile r(cacheFile);
        ASSERT_TRUE(r.open(QIODevice::ReadOnly));
        EXPECT_EQ(r.readAll(), good);
    }
}

TEST_F(ImageSource, CacheFileOfAnEarlierPictureIsMadeAgain) {
    // Without kept file information (a list lost or never saved), a picture
    // changed on disk since its cache file was made is prepared again; a
    // file of an older run, which carries no stamp, is still read back.
    const QString file = Picture(QStringLiteral("pic.png"), 20, 10);
    QImage green(20, 10, QImage::Format_ARGB32);
    green.fill(qRgba(40, 190, 60, 255));
    const auto setTime = [&](int Secs) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addSecs(Secs), QFileDevice::FileModificationTime));
    };
    struct Case {
        const char* What;
        std::function<void()> Change;
        bool Prepared;
        QRgb Pixel;
    } cases[] = {
        {"unchanged", [] {}, false, qRgba(16, 16, 100, 255)},
        {"another picture", [&] { Picture(QStringLiteral("pic.png"), green), setTime(60); }, true,
         qRgba(40, 190, 60, 255)},
        {"only written again", [&] { setTime(120); }, true, qRgba(16, 16, 100, 255)},
        {"file of an older run",
         [&] {
             QFile f(TZRL_Bitmap::CacheFileNameFor(Props(file)));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek(72 + 724));
             ASSERT_EQ(f.write(QByteArray(4, '\0')), 4);
         },
         false, qRgba(16, 16, 100, 255)},
    };
    for (const Case& c : cases) {
        // Each case starts from a cache file made from the first picture.
        Picture(QStringLiteral("pic.png"), 20, 10);
        setTime(-3600);
        TZRL_Bitmap first;
        first.AssignImage(Props(file));
        ASSERT_TRUE(first.Ready()) << c.What;
        c.Change();
        Log.clear();
        TZRL_Bitmap bm;
        bm.AssignImage(Props(file));
        ASSERT_TRUE(bm.Ready()) << c.What;
        EXPECT_EQ(Count(QStringLiteral("Preparing image: ")), c.Prepared ? 1 : 0) << c.What;
        ASSERT_TRUE(bm.EnterImageAccessArea(nullptr)) << c.What;
        EXPECT_EQ(bm.ImagePixelColorAt(2, 2), c.Pixel) << c.What;
        bm.LeaveImageAccessArea();
    }
}

TEST_F(ImageSource, BlockCompressedCacheFileOfTheOlderLayoutIsMadeAgain) {
    // Older files kept DXT block rows of round(width x bytes per pixel)
    // bytes and height div 4 of them, losing the last partial block row and
    // column; such a file fits its own length but is refused and remade.
    const QString file = Picture(QStringLiteral("odd.png"), 1024, 766);
    TZRL_BitmapProperties p = Props(file);
    p.Format = D3DFMT_DXT1;
    TZRL_Bitmap first;
    first.AssignImage(p);
    ASSERT_TRUE(first.Ready());
    const QString cacheFile = first.TempBufferFileName();
    QFile f(cacheFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    TZRL_BitmapStreamsData d;
    std::memcpy(&d, good.constData() + 72, sizeof d);
    ASSERT_EQ(d.TotalHeight, 768);
    ASSERT_EQ(d.OriginalLines, 192);
    ASSERT_EQ(d.OriginalBytesPerLine, 2056);
    d.OriginalBytesPerLine = 2052; // 1026 x 2 bytes: the older width
    QByteArray older = good;
    std::memcpy(older.data() + 72, &d, sizeof d);
    {
        QFile w(cacheFile);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(older);
    }
    Log.clear();
    TZRL_Bitmap again;
    again.AssignImage(p);
    ASSERT_TRUE(again.Ready());
    EXPECT_EQ(Count(QStringLiteral("Preparing image: ")), 1);
    EXPECT_EQ(again.StreamData().OriginalBytesPerLine, 2056);
    QFile r(cacheFile);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_EQ(r.readAll(), good);
}

TEST_F(ImageSource, ReloadAndUpToDate) {
    const QString file = Picture(QStringLiteral("pic.png"), 20, 10);
    TZRL_Bitmap bm;
    bm.AssignImage(Props(file));
    ASSERT_TRUE(bm.Ready());
    EXPECT_TRUE(bm.IsUpToDate(false));
    // The same properties again: nothing to do.
    bm.AssignImage(Props(file));
    EXPECT_FALSE(bm.Reloaded);

    // Refused while a thread is inside.
    ASSERT_TRUE(bm.EnterImageAccessArea(nullptr));
    EXPECT_FALSE(bm.Reload());
    EXPECT_EQ(bm.ThreadsInside(), 1);
    // A second entry of the same thread reads nothing.
    ASSERT_TRUE(bm.EnterImageAccessArea(nullptr));
    EXPECT_EQ(bm.Statistics_HDtoRAMTime_Last, 1u);
    bm.LeaveImageAccessArea();
    bm.LeaveImageAccessArea();
    // A leave by a thread that is not inside changes nothing.
    bm.LeaveImageAccessArea();
    EXPECT_EQ(bm.ThreadsInside(), 0);

    // A changed picture is prepared again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Picture(QStringLiteral("pic.png"), 30, 10);
    EXPECT_FALSE(bm.IsUpToDate(false));
    bm.SetNeedsToReBuild(true);
    EXPECT_TRUE(bm.Reload());
    EXPECT_EQ(bm.Width(), 30);
}

TEST_F(ImageSource, TileFormMatchesThePixels) {
    const QString file = Picture(QStringLiteral("tiles.png"), 1000, 700);
    TZRL_Bitmap bm;
    bm.AssignImage(Props(file));
    ASSERT_TRUE(bm.Ready());

    TZRL_BitmapTileDevice device(8192, 8192);
    ASSERT_TRUE(bm.EnterImageAccessArea(&device));
    const TZRL_TransferObject* t = bm.GetImageTransferObject(1001, 701);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width, 1024u);
    EXPECT_EQ(t->Height, 1024u);
    EXPECT_EQ(bm.ImagePixelColorAt(11, 21), qRgba(160, 64, 100, 255));
    EXPECT_EQ(bm.GetImageTransferObject(1024, 0), nullptr);
    // Mip level 0 (501 x 351) is built on first use.
    const TZRL_TransferObject* m = bm.GetMipmapTransferObject(0, 500, 350);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Width, 512u);
    EXPECT_EQ(bm.GetMipmapTransferObject(bm.HighMipLevel() + 1, 0, 0), nullptr);
    bm.LeaveImageAccessArea();

    // The 1024 tile refused: the tiling is retried with half the size, and
    // the tiles hold the same pixels.
    LimitedTiles halves(8192, 1024, 1024);
    ASSERT_TRUE(bm.EnterImageAccessArea(&halves));
    ASSERT_NE(bm.GetImageTransferObject(600, 600), nullptr);
    EXPECT_EQ(bm.GetImageTransferObject(600, 600)->XPos, 512);
    EXPECT_EQ(bm.GetImageTransferObject(600, 600)->Height, 256u);
    EXPECT_EQ(bm.ImagePixelColorAt(11, 21), qRgba(160, 64, 100, 255));
    EXPECT_EQ(bm.ImagePixelColorAt(601, 601), qRgba((600 * 16) & 255, (600 * 16) & 255, 100, 255));
    bm.LeaveImageAccessArea();

    // Nothing can be had: the entry succeeds without tiles.
    LimitedTiles none(8192, 1, 1);
    Log.clear();
    ASSERT_TRUE(bm.EnterImageAccessArea(&none));
    EXPECT_EQ(bm.GetImageTransferObject(0, 0), nullptr);
    EXPECT_EQ(bm.ImagePixelColorAt(11, 21), 0u);
    EXPECT_EQ(Count(QStringLiteral("-> Exit...")), 1);
    bm.LeaveImageAccessArea();
}

TEST_F(ImageSource, BrokenMissingAndDeletedFiles) {
    // Not a picture at all.
    const QString broken = Path(QStringLiteral("broken.png"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG\r\n\x1a\n this is not a picture");
    }
    TZRL_Bitmap bad;
    bad.AssignImage(Props(broken));
    EXPECT_FALSE(bad.Ready());
    EXPECT_TRUE(bad.NeedsToReBuild());
    EXPECT_FALSE(bad.EnterImageAccessArea(nullptr));

    // A file that does not exist: not ready, nothing more.
    TZRL_Bitmap missing;
    missing.AssignImage(Props(Path(QStringLiteral("nothere.png"))));
    EXPECT_FALSE(missing.Ready());
    EXPECT_FALSE(missing.NeedsToReBuild());

    // The cache file removed behind the source's back: the entry fails,
    // queues the source once (until its reload ran) and leaves nobody
    // inside.
    static std::vector<std::shared_ptr<TZRL_BitmapReloadTicket>> queued;
    queued.clear();
    SetImageReloadQueueHook([](std::shared_ptr<TZRL_BitmapReloadTicket> T) { queued.push_back(std::move(T)); });
    auto bm = std::make_unique<TZRL_Bitmap>();
    bm->AssignImage(Props(Picture(QStringLiteral("gone.png"), 8, 8)));
    ASSERT_TRUE(bm->Ready());
    QFile::remove(bm->TempBufferFileName());
    bool error = false;
    EXPECT_FALSE(bm->EnterImageAccessArea(nullptr, &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(bm->EnterImageAccessArea(nullptr));
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(bm->ThreadsInside(), 0);
    // The queued reload prepares it again, cache file included.
    EXPECT_TRUE(queued[0]->Reload());
    EXPECT_TRUE(bm->Ready());
    EXPECT_TRUE(QFile::exists(bm->TempBufferFileName()));
    ASSERT_TRUE(bm->EnterImageAccessArea(nullptr));
    EXPECT_EQ(bm->ImagePixelColorAt(1, 1), qRgba(0, 0, 100, 255));
    bm->LeaveImageAccessArea();
    // Gone again: queued anew. A source freed while queued is not reloaded.
    QFile::remove(bm->TempBufferFileName());
    EXPECT_FALSE(bm->EnterImageAccessArea(nullptr));
    ASSERT_EQ(queued.size(), 2u);
    bm.reset();
    EXPECT_TRUE(queued[1]->SourceGone());
    EXPECT_FALSE(queued[1]->Reload());
    SetImageReloadQueueHook(nullptr);
    queued.clear();

    // A picture whose header claims 100000 x 100000 pixels, and limits that
    // would stretch a small one beyond what can be allocated.
    TZRL_Bitmap huge;
    huge.AssignImage(Props(HugePNG(Path(QStringLiteral("huge.png")))));
    EXPECT_FALSE(huge.Ready());
    EXPECT_TRUE(huge.NeedsToReBuild());
    TZRL_BitmapProperties stretched = Props(Picture(QStringLiteral("tiny.png"), 4, 4));
    stretched.StretchToExtends = true;
    stretched.MaxWidth = stretched.MaxHeight = 200000;
    TZRL_Bitmap tooBig;
    tooBig.AssignImage(stretched);
    EXPECT_FALSE(tooBig.Ready());
    EXPECT_TRUE(tooBig.NeedsToReBuild());
}

TEST_F(ImageSource, ReadersOnOtherThreads) {
    TZRL_Bitmap bm;
    bm.AssignImage(Props(Picture(QStringLiteral("shared.png"), 64, 32)));
    ASSERT_TRUE(bm.Ready());
    TZRL_BitmapTileDevice device(8192, 8192);
    std::vector<std::thread> readers;
    std::atomic<int> good{0};
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&, i] {
            for (int n = 0; n < 20; ++n) {
                if (!bm.EnterImageAccessArea(i % 2 ? &device : nullptr))
                    continue;
                if (bm.ImagePixelColorAt(2, 1) == qRgba(16, 0, 100, 255))
                    ++good;
                bm.LeaveImageAccessArea();
            }
        });
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(good.load(), 80);
    EXPECT_EQ(bm.ThreadsInside(), 0);
}

// The frame reads an image's aspect ratios while the loader reads the cache
// file's record again on every first entry into the access area.
TEST_F(ImageSource, AspectRatiosReadBesideTheCacheFileBeingReadAgain) {
    const QString file = Picture(QStringLiteral("wide.png"), 40, 10);
    {
        TZRL_Bitmap prepared;
        prepared.AssignImage(Props(file));
        ASSERT_TRUE(prepared.Ready());
    }
    TZRL_Bitmap bm;
    bm.AssignImage(Props(file));
    ASSERT_TRUE(bm.Ready());
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread frame([&] {
        while (!done.load()) {
            if (bm.AspectRatio() != 4.0 || bm.OriginalAspectRatio() != 4.0)
                ++wrong;
            std::this_thread::yield();
        }
    });
    int entered = 0;
    for (int n = 0; n < 50; ++n) {
        if (!bm.EnterImageAccessArea(nullptr))
            continue;
        ++entered;
        bm.LeaveImageAccessArea();
    }
    done = true;
    frame.join();
    EXPECT_EQ(entered, 50);
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ImageSourceFormats, PixelsInTheSurfaceFormats) {
    // One pixel (red 200, green 100, blue 50, alpha 128) in a 4 x 4 surface.
    QImage px(1, 1, QImage::Format_ARGB32);
    px.setPixel(0, 0, qRgba(200, 100, 50, 128));
    struct Case {
        D3DFORMAT Format;
        uint32_t Pitch;
        std::vector<uint8_t> First;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 16, {50, 100, 200, 128}},
        {D3DFMT_X8R8G8B8, 16, {50, 100, 200, 255}},
        {D3DFMT_A8B8G8R8, 16, {200, 100, 50, 128}},
        {D3DFMT_R8G8B8, 12, {50, 100, 200}},
        {D3DFMT_R5G6B5, 8, {0x26, 0xC3}}, // 24, 25, 6
        {D3DFMT_A1R5G5B5, 8, {0x86, 0xE1}},
        {D3DFMT_A4R4G4B4, 8, {0x63, 0x8C}},
        {D3DFMT_L8, 4, {118}},
        {D3DFMT_V8U8, 8, {72, 0xE4}},
        {D3DFMT_Q8W8V8U8, 16, {72, 0xE4, 0xB2, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> surface;
        uint32_t pitch = 0;
        ASSERT_TRUE(ZRL_ConvertToSurfaceFormat(px, 1, 1, c.Format, 4, 4, surface, pitch)) << c.Format;
        EXPECT_EQ(pitch, c.Pitch) << c.Format;
        EXPECT_EQ(std::vector<uint8_t>(surface.begin(), surface.begin() + long(c.First.size())), c.First)
            << c.Format;
        // Pixels outside the source are transparent black.
        EXPECT_EQ(surface[pitch], 0) << c.Format;
    }
    std::vector<uint8_t> surface;
    uint32_t pitch = 0;
    EXPECT_FALSE(ZRL_ConvertToSurfaceFormat(px, 1, 1, D3DFMT_A2W10V10U10, 4, 4, surface, pitch));

    // A solid opaque block in DXT1 and DXT5: both end points the colour.
    QImage solid(4, 4, QImage::Format_ARGB32);
    solid.fill(qRgba(255, 0, 0, 255));
    ASSERT_TRUE(ZRL_ConvertToSurfaceFormat(solid, 4, 4, D3DFMT_DXT1, 4, 4, surface, pitch));
    EXPECT_EQ(pitch, 8u);
    EXPECT_EQ(surface, (std::vector<uint8_t>{0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}));
    ASSERT_TRUE(ZRL_ConvertToSurfaceFormat(solid, 4, 4, D3DFMT_DXT5, 8, 4, surface, pitch));
    EXPECT_EQ(pitch, 32u);
    EXPECT_EQ(surface[0], 255);
    EXPECT_EQ(surface[1], 255);
    EXPECT_EQ(surface[9], 0xF8);
    // The second block lies outside the source: transparent, alpha 0.
    EXPECT_EQ(surface[16], 0);
    EXPECT_EQ(surface[17], 0);
}
