// File infos and thumbnails of generated pictures, kept in the thumbnail
// image lists and in the cache folder across a restart of the cache.

#include "core/Global_StartupManager.h"
#include "render/objects/CachedFileInfos_Manager.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace marlith;

namespace {

// Pictures written to a temporary folder go through a manager, and the tests follow them by their
// index in the image lists, their JPEG in the cache folder and the number of fill callbacks.
// TestThumbs reports a fixed, huge amount of free space, so results do not hang on the disk of the
// machine. MakeManager sets the cache folder before Load, and a second manager on the same folder
// plays the restart. Entries outlive their thumbnails: an index of -1 means that the infos are
// known but the picture is not in the lists, and Update brings it back.
class TestThumbs : public TCachedFileInfosWithThumbsManager {
public:
    using TCachedFileInfosWithThumbsManager::TCachedFileInfosWithThumbsManager;
    int64_t FreeBytes_Location() override { return int64_t(1) << 50; }
};

// Global because CountFill is a plain function without an object to count in. SetUp sets it back,
// since tests in one process share it.
int FillCalls = 0;
bool CountFill(TCachedFileInfosWithThumb*) {
    ++FillCalls;
    return true;
}

class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(Dir.isValid());
        QDir().mkpath(Folder());
        FillCalls = 0;
    }
    // The closing slash is needed: the tests append file names from SourceFileName directly.
    QString Folder() const { return Dir.path() + QStringLiteral("/thumbs/"); }
    // Load reads what an earlier manager left in the folder, so the location has to be set first.
    // The callback is attached last, so FillCalls counts only the fills after loading.
    std::unique_ptr<TestThumbs> MakeManager() {
        auto m = std::make_unique<TestThumbs>(QStringLiteral("TestThumbs"), QStringLiteral("KTR_CT_"));
        m->SetCacheLocation(Folder());
        m->Load();
        m->SetOnFillEnhancedFileInfos(&CountFill);
        return m;
    }
    // Writing the same name again replaces the picture, which the restart test uses for its
    // changed file. The check is EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    QString Picture(const QString& Name, int W, int H, QColor Colour) {
        QImage img(W, H, QImage::Format_RGB32);
        img.fill(Colour);
        const QString p = Dir.path() + QLatin1Char('/') + Name;
        EXPECT_TRUE(img.save(p, "PNG"));
        return p;
    }
    // Has a picture's extension but no picture inside. The file is closed, and so fully written,
    // when f goes out of scope at the return.
    QString Garbage(const QString& Name) {
        const QString p = Dir.path() + QLatin1Char('/') + Name;
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        return p;
    }
    // The folder is deleted with the fixture, after the test body has ended. Managers local to a
    // test are gone by then, so they can still save into it.
    QTemporaryDir Dir;
};

} // namespace

TEST(ThumbnailImageList, LinkMarkIndexesAndRanges) {
    TZRLImageListRGB8 list(16, 32, true);
    EXPECT_EQ(list.ImageFormat(), 0x19);
    // A masked list begins with the link mark at index 0, which overlay 1 points to. That is why
    // the first added picture gets index 1 here and in the tests below.
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.OverlayImage(1), 0);
    QImage picture(16, 16, QImage::Format_RGB888);
    picture.fill(Qt::red);
    QImage mask(16, 16, QImage::Format_Grayscale8);
    // White marks the background and black the picture. The left half is painted black, so x = 2
    // keeps its red and x = 12 becomes transparent.
    mask.fill(255);
    {
        QPainter p(&mask);
        p.fillRect(0, 0, 8, 16, Qt::black);
    }
    EXPECT_EQ(list.AddBitmap_pf24(&picture, &mask), 1);
    EXPECT_EQ(list.ImageAt(1).pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(list.ImageAt(1).pixel(12, 2)), 0); // white mask: background
    EXPECT_EQ(list.AddBitmap_pf24(nullptr, &mask), -1);
    // Replacing at Count() is refused rather than appended, so the count stays at 2.
    EXPECT_FALSE(list.ReplaceBitmap_pf24(list.Count(), &picture, nullptr));
    EXPECT_EQ(list.Count(), 2);
    // With two images the valid indexes are 0 and 1. -2 and 2 are refused, while -1, used further
    // down, is the order to delete everything.
    EXPECT_FALSE(list.Delete(-2));
    EXPECT_FALSE(list.Delete(2));

    // The link mark drawn over a picture through the overlay bits.
    QImage canvas(16, 16, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        // The overlay number sits in the bits from 8 on, so 1u << 8 asks for overlay 1, the link
        // mark, on top of image 1.
        EXPECT_TRUE(list.Draw(p, QPoint(0, 0), 1, 1u << 8));
    }
    EXPECT_EQ(canvas.pixel(0, 0), ZRL_LinkMarkPicture().pixel(0, 0));
    // Lies in the masked right half and outside the link mark, so neither drawing may touch it.
    EXPECT_EQ(canvas.pixel(14, 14), 0u);

    EXPECT_TRUE(list.Delete(-1));
    EXPECT_EQ(list.Count(), 0);
    // Deleting everything takes the link mark along and it is not put back: the overlay has no
    // image, and the next picture gets index 0.
    EXPECT_EQ(list.OverlayImage(1), -1);
    EXPECT_EQ(list.AddBitmap_pf24(&picture, nullptr), 0);

    // An unmasked list ignores masks.
    TZRLImageListRGB8 plain(16, 4, false);
    EXPECT_EQ(plain.ImageFormat(), 0x18);
    const int32_t i = plain.AddBitmap_pf24(&picture, &mask);
    EXPECT_EQ(qAlpha(plain.ImageAt(i).pixel(12, 2)), 255);
}

TEST(ThumbnailRects, PictureInItsBox) {
    // Smaller pictures are centred, not enlarged: 64x48 in 128x128 leaves (128 - 64) / 2 = 32 at
    // the left and (128 - 48) / 2 = 40 at the top. A border of 2 widens the result by 2 on each
    // side. 400x200 shrinks by 128 / 400 to 128x64 and gets 32 above and below.
    struct Case {
        int w, h, b;
        TRect R;
    } cases[] = {
        {64, 48, 0, {32, 40, 96, 88}},   {64, 48, 2, {30, 38, 98, 90}},   {400, 200, 0, {0, 32, 128, 96}},
        {200, 400, 0, {32, 0, 96, 128}}, {300, 300, 0, {0, 0, 128, 128}}, {128, 10, 0, {0, 59, 128, 69}},
    };
    for (const Case& c : cases) {
        const TRect r = CalcThumbRectInBox(c.w, c.h, 128, 128, c.b);
        EXPECT_EQ(r, c.R) << c.w << "x" << c.h << " b" << c.b;
    }
}

TEST_F(Thumbnails, ExtensionsAndExternalThumbnails) {
    auto m = MakeManager();
    TZRL_FileInfosWithThumbsExtensionsList& exts = m->ExtensionsList_Images();
    // Extensions are found with or without the dot and in either case. They are stored with a dot
    // in lower case, as "XYZ" coming back as ".xyz" shows.
    EXPECT_GE(exts.IndexOf(QStringLiteral("JPG")), 0);
    EXPECT_GE(exts.IndexOf(QStringLiteral(".jpeg")), 0);
    EXPECT_LT(exts.IndexOf(QStringLiteral(".ico")), 0);
    EXPECT_EQ(exts.Colors(exts.IndexOf(QStringLiteral(".gif"))), 0xCCDBCCu);
    EXPECT_EQ(exts.Colors(exts.AddObject(QStringLiteral("XYZ"))), clNone);
    EXPECT_EQ(exts.Strings(exts.IndexOf(QStringLiteral("xyz"))), QStringLiteral(".xyz"));
    EXPECT_FALSE(m->IsUsableFile(QString()));
    // The path does not exist; a known extension alone makes a file usable.
    EXPECT_TRUE(m->IsUsableFile(QStringLiteral("/x/Photo.PNG")));

    // clip.avi with a picture clip.avi.bmp in "KTR thumbnails" beside it.
    const QString clip = Dir.path() + QStringLiteral("/clip.avi");
    // Only creates an empty file: the temporary QFile closes it at the end of the statement. AVI
    // is no picture type, so the clip is unusable until a picture lies in the folder beside it.
    QFile(clip).open(QIODevice::WriteOnly);
    EXPECT_FALSE(m->IsUsableFile(clip));
    QDir().mkpath(Dir.path() + QStringLiteral("/KTR thumbnails"));
    QImage ext(40, 20, QImage::Format_RGB32);
    ext.fill(Qt::green);
    ASSERT_TRUE(ext.save(Dir.path() + QStringLiteral("/KTR thumbnails/clip.avi.bmp"), "BMP"));
    QString found;
    EXPECT_TRUE(m->GetExternalThumbedFile(clip, found));
    EXPECT_TRUE(found.endsWith(QStringLiteral("KTR thumbnails/clip.avi.bmp")));
    EXPECT_TRUE(m->IsUsableFile(clip));
    EXPECT_FALSE(m->IsExternalThumbedFile(QStringLiteral("//server/share/clip.avi")));

    TCachedFileInfosWithThumb* e = m->GetFileInfosWithThumb(clip);
    ASSERT_NE(e, nullptr);
    // Size and thumbnail come from the picture beside the clip, and the special bit depth marks
    // the entry as such. 40x20 is centred: (128 - 40) / 2 = 44 and (128 - 20) / 2 = 54.
    EXPECT_EQ(e->BitDepth(), ExternalThumbnailBitDepth);
    EXPECT_EQ(e->Width(), 40);
    EXPECT_EQ(e->ThumbRect(), (TRect{44, 54, 84, 74}));
}

TEST_F(Thumbnails, PictureInfosThumbnailsAndRestart) {
    const QString file = Picture(QStringLiteral("photo.png"), 64, 48, QColor(200, 10, 10));
    QString jpeg;
    {
        // The list is saved when the cache ends after the start-up.
        struct TStarted {
            // Declared before the manager and so destroyed after it: the flag is still true while
            // the manager saves its list. The destructor sets it back even if an ASSERT leaves the
            // block early.
            TStarted() { StartupFinished.store(true); }
            ~TStarted() { StartupFinished.store(false); }
        } started;
        auto m = MakeManager();
        TCachedFileInfosWithThumb* e = m->GetFileInfosWithThumb(file);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->KnownFileType());
        EXPECT_EQ(e->Width(), 64);
        EXPECT_EQ(e->Height(), 48);
        EXPECT_EQ(e->BitDepth(), 32);
        EXPECT_EQ(e->Description(), QStringLiteral("64x48"));
        EXPECT_EQ(e->ThumbnailType(), cfitFileNameThumbnail);
        EXPECT_EQ(e->ThumbnailIndex(), 1); // after the link mark
        EXPECT_EQ(e->ThumbRect(), (TRect{32, 40, 96, 88}));
        EXPECT_EQ(FillCalls, 1);
        jpeg = Folder() + e->SourceFileName();
        EXPECT_TRUE(e->SourceFileName().startsWith(QStringLiteral("KTR_CT_")));
        EXPECT_TRUE(QFile::exists(jpeg));
        const QImage large = m->ImageList_LargeThumbnails().ImageAt(e->ThumbnailIndex());
        // The middle of the picture has its exact colour, while (5, 5) lies outside the rectangle
        // that starts at (32, 40) and must stay transparent.
        EXPECT_EQ(large.pixel(64, 64), qRgb(200, 10, 10));
        EXPECT_EQ(qAlpha(large.pixel(5, 5)), 0);
        EXPECT_EQ(m->ImageList_SmallThumbnails().Count(), 2);
        // Drawn at another size with a clear colour.
        QImage canvas(64, 64, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        // At half size the picture covers (16, 20) to (48, 44), so the pixel at (2, 2) shows the
        // clear colour around it.
        EXPECT_TRUE(e->DrawThumb(p, QRect(0, 0, 64, 64), 0x00FFFFFF, 0));
        p.end();
        EXPECT_EQ(canvas.pixel(2, 2), qRgb(255, 255, 255));
    }
    // After a restart the entry comes back from the list and its thumbnail
    // from the JPEG, without reading the picture again.
    FillCalls = 0;
    auto m = MakeManager();
    TCachedFileInfosWithThumb* e = m->GetFileInfosWithThumb(file);
    ASSERT_NE(e, nullptr);
    // The saved list brings back sizes and rectangle but no image. The Update below loads it and
    // still returns false, because the picture itself was not read again.
    EXPECT_EQ(e->ThumbnailIndex(), -1);
    EXPECT_EQ(e->Width(), 64);
    EXPECT_EQ(e->ThumbRect(), (TRect{32, 40, 96, 88}));
    EXPECT_FALSE(e->Update(false));
    EXPECT_EQ(e->ThumbnailIndex(), 1);
    EXPECT_EQ(FillCalls, 0);
    // JPEG stores no transparency, so the clear border has to be made anew when the thumbnail is
    // loaded.
    EXPECT_EQ(qAlpha(m->ImageList_LargeThumbnails().ImageAt(1).pixel(5, 5)), 0);

    // A changed picture is read again; a missing JPEG rebuilds from it too.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Picture(QStringLiteral("photo.png"), 100, 50, Qt::blue);
    EXPECT_TRUE(e->Update(false));
    EXPECT_EQ(FillCalls, 1);
    EXPECT_EQ(e->Width(), 100);
    // The new thumbnail takes the place of the old one, so the index stays valid and the list does
    // not grow.
    EXPECT_EQ(e->ThumbnailIndex(), 1);
    EXPECT_EQ(m->ImageList_LargeThumbnails().ImageAt(1).pixel(64, 64), qRgb(0, 0, 255));

    // A deleted picture: the update fails, the thumbnail stays.
    QFile::remove(file);
    EXPECT_FALSE(e->Update(true));
    EXPECT_EQ(m->ImageList_LargeThumbnails().Count(), 2);
}

TEST_F(Thumbnails, UnreadablePicturesShareTheirExtensionThumbnail) {
    auto m = MakeManager();
    TCachedFileInfosWithThumb* a = m->GetFileInfosWithThumb(Garbage(QStringLiteral("a.png")));
    TCachedFileInfosWithThumb* b = m->GetFileInfosWithThumb(Garbage(QStringLiteral("b.png")));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->ThumbnailType(), cfitFileEndingThumbnail);
    EXPECT_EQ(a->ThumbnailName(), QStringLiteral(".png"));
    // Both entries use one image and one cache file, made for ".png" instead of for each file. The
    // count of 2 is the link mark plus this shared thumbnail.
    EXPECT_EQ(a->ThumbnailIndex(), b->ThumbnailIndex());
    EXPECT_EQ(a->SourceFileName(), b->SourceFileName());
    EXPECT_EQ(m->ImageList_LargeThumbnails().Count(), 2);
    EXPECT_EQ(m->LargeWorkBitmap().pixel(64, 64), qRgb(0, 0, 0));

    // Emptied lists come back entry by entry.
    m->WindowsColorsChanged();
    EXPECT_EQ(a->ThumbnailIndex(), -1);
    EXPECT_EQ(m->ImageList_LargeThumbnails().Count(), 0);
    a->Update(false);
    EXPECT_EQ(a->ThumbnailIndex(), 0);
}

// The image lists hold a bounded number of thumbnails: past the bound they
// start again, and a thumbnail left out comes back from its JPEG, each
// entry with its own picture.
TEST_F(Thumbnails, TheListsHoldABoundedNumberOfThumbnails) {
    auto m = MakeManager();
    // Five pictures cannot fit under a bound of 3, so the lists have to start again while the
    // pictures are being added.
    m->SetMaxThumbnailsInLists(3);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    std::vector<std::pair<QString, QColor>> pictures;
    for (int i = 0; i < 5; ++i) {
        pictures.emplace_back(Picture(QStringLiteral("p%1.png").arg(i), 40, 40, colours[i]), colours[i]);
        ASSERT_NE(m->GetFileInfosWithThumb(pictures.back().first), nullptr);
        EXPECT_LE(m->ImageList_LargeThumbnails().Count(), 3);
    }
    // Twice round: every entry's thumbnail leaves the lists and comes back.
    for (int round = 0; round < 2; ++round)
        for (const auto& [file, colour] : pictures) {
            SCOPED_TRACE(file.toStdString());
            TCachedFileInfosWithThumb* e = m->GetFileInfosWithThumb(file);
            ASSERT_NE(e, nullptr);
            // A known entry may come back without its thumbnail when the lists have started again
            // since. Update then fetches it, and the check below keeps a negative index away from
            // ImageAt.
            if (e->ThumbnailIndex() < 0)
                e->Update(false);
            ASSERT_GE(e->ThumbnailIndex(), 0);
            EXPECT_LE(m->ImageList_LargeThumbnails().Count(), 3);
            // From the JPEG: near the colour, not exactly it.
            const QColor middle = m->ImageList_LargeThumbnails().ImageAt(e->ThumbnailIndex()).pixelColor(64, 64);
            // The differences of the three channels are added. Two of the colours used are at
            // least 255 apart, such as red and yellow, so a limit of 60 allows for JPEG loss but
            // not for another entry's picture.
            EXPECT_LE(std::abs(middle.red() - colour.red()) + std::abs(middle.green() - colour.green()) +
                          std::abs(middle.blue() - colour.blue()),
                      60)
                << middle.name().toStdString();
        }
}
