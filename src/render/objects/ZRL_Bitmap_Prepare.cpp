// The preparation of an image source: load and fit the colour and alpha
// images, compute the alpha channel and the border, convert into the surface
// format and write the cache file with its mip levels and the thumbnail.

#include "core/CachedFile_Manager.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "platform/os/SaveFileCommit.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/objects/ZRL_Bitmap_Class.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <atomic>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace marlith {

namespace {

QString NamePart(const QString& Name) {
    return ExtractFileNameAny(Name);
}

// A line of the cache file written short.
struct EWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A short write becomes an exception that ends WriteCacheData and reaches the handler in
// AssignImage, which removes the temporary file. A count of 0 writes nothing and is no error.
void WriteLine(TZRLFileStream& Stream, const uint8_t* Data, int32_t Count, const char* FailText) {
    if (Count > 0 && Stream.WriteBuffer(Data, Count) != Count)
        throw EWriteError(FailText);
}

} // namespace

// Computes the prepared size, including one border pixel on each side, for a source of w x h.
// Limits of at most 1 in both directions mean the source keeps its size; StretchToExtends takes
// the limits exactly and may distort. Otherwise the smaller of the two factors applies to both
// sides, so the proportions stay and nothing is enlarged: 800 x 600 within 400 x 400 gives factor
// 0.5 and 402 x 302.
void ZRL_Bitmap_TargetSize(const TZRL_BitmapProperties& P, int32_t w, int32_t h, int32_t& W, int32_t& H) {
    if (P.MaxWidth <= 1 && P.MaxHeight <= 1) {
        W = w + 2, H = h + 2;
        return;
    }
    if (P.StretchToExtends) {
        W = int32_t(P.MaxWidth) + 2, H = int32_t(P.MaxHeight) + 2;
        return;
    }
    const float fx = P.MaxWidth < uint32_t(w) ? float(double(P.MaxWidth) / double(w)) : 1.0f;
    const float fy = P.MaxHeight < uint32_t(h) ? float(double(P.MaxHeight) / double(h)) : 1.0f;
    const float f = std::min({fx, fy, 1.0f});
    W = int32_t(std::nearbyint(double(w) * double(f))) + 2;
    H = int32_t(std::nearbyint(double(h) * double(f))) + 2;
}

namespace {
// Longest picture side LoadImage accepts from a file. It is atomic because it is read and set
// without a lock; 0 is ignored by the setter, so the limit cannot vanish.
std::atomic<uint32_t> BitmapLargestTexture{16384};
} // namespace

void ZRL_Bitmap_SetLargestTexture(uint32_t Side) {
    if (Side > 0)
        BitmapLargestTexture.store(Side);
}

uint32_t ZRL_Bitmap_LargestTexture() {
    return BitmapLargestTexture.load();
}

namespace {

// Scales the whole source into Rect. Source mode replaces the target pixels together with their
// alpha; the default mode would blend half-transparent pixels with what lies beneath them.
void DrawInto(QImage& Target, const QImage& Source, const QRectF& Rect) {
    QPainter p(&Target);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(Rect, Source, QRectF(Source.rect()));
}

// Address of one pixel, with row and column counted from the border, so the picture itself starts
// at 1, 1. The non-const scanLine detaches an image whose data is shared, so a pointer from here
// is valid only for the image it was asked from.
uint8_t* Px(QImage& I, int32_t Row, int32_t Col) {
    return I.scanLine(Row) + size_t(Col) * 4;
}

bool IsBlack(const uint8_t* P) {
    return P[0] == 0 && P[1] == 0 && P[2] == 0;
}

// The hook is loaded once into a local before the call, so clearing it at the same moment cannot
// turn the tested pointer into null.
std::atomic<TPictureFileReadHook> PictureFileReadHook{nullptr};

} // namespace

void SetPictureFileReadHook(TPictureFileReadHook Hook) {
    PictureFileReadHook.store(Hook);
}

// Loads one picture and fits it, with its border, into Result, which is touched only on success.
// The colour picture determines its own target size and records the original size. The alpha
// picture is forced to TargetW x TargetH, the total size of the colour picture, so that both match
// pixel for pixel.
bool TZRL_Bitmap::LoadImage(const QString& Name, bool IsAlpha, int32_t TargetW, int32_t TargetH,
                            QImage& Result) {
    // A name without an extension stands for a built-in resource; it skips the file checks, the
    // read hook and the size limit for files.
    const bool resource = ExtractFileExtAny(Name).isEmpty();
    try {
        QImage loaded;
        if (resource) {
            loaded = QImage(QStringLiteral(":/render/") + Name + QStringLiteral(".png"));
            if (loaded.isNull())
                return false;
        } else {
            if (CachedFilesManager) {
                CachedFilesManager->Enter_Access_CS();
                TCachedFileInfos* e = CachedFilesManager->GetFileInfos(Name, true);
                // The entry is refreshed before it is asked whether the file exists, and it is
                // used only between entering and leaving the manager's critical section.
                const bool exists = e && (e->Update(false), e->File_Exists());
                CachedFilesManager->Leave_Access_CS();
                if (!exists)
                    return false;
            } else if (!QFile::exists(Name)) {
                return false;
            }
            if (const TPictureFileReadHook hook = PictureFileReadHook.load())
                hook(Name);
            QImageReader reader(Name);
            // An orientation stored in the file is not applied, so the pixels keep the width and
            // height the head announces.
            reader.setAutoTransform(false);
            // The size the file's head announces: beyond any texture, the
            // picture is refused before its pixels are allocated.
            const QSize announced = reader.size();
            const int64_t largest = int64_t(ZRL_Bitmap_LargestTexture());
            if (announced.isValid() && (announced.width() > largest || announced.height() > largest)) {
                ImageManagerLog(QStringLiteral("Image refused (") + QString::number(announced.width()) +
                                QLatin1Char('x') + QString::number(announced.height()) +
                                QStringLiteral(" is beyond the largest texture of ") + QString::number(largest) +
                                QStringLiteral("): ") + NamePart(Name));
                return false;
            }
            if (!reader.read(&loaded) || loaded.isNull())
                return false;
            // Removes the colour space tag without converting pixels; the stored values are used
            // as they are.
            loaded.setColorSpace(QColorSpace());
        }
        const int32_t w = loaded.width(), h = loaded.height();
        if (w <= 0 || h <= 0)
            return false;
        // From here on each pixel has four bytes with unmultiplied alpha. The row copies below, Px
        // and the surface conversion rely on that.
        loaded = loaded.convertToFormat(QImage::Format_ARGB32);
        if (loaded.isNull())
            return false;
        int32_t W = TargetW, H = TargetH;
        if (!IsAlpha) {
            // Only the colour picture describes the bitmap, so loading the alpha image leaves
            // these fields alone.
            FStreamData.OriginalWidth = w;
            FStreamData.OriginalHeight = h;
            FStreamData.OriginalAspectRatio = double(w) / double(h);
            PublishAspectRatios();
            ZRL_Bitmap_TargetSize(FProperties, w, h, W, H);
        }
        // A prepared bitmap beyond what the picture decoder would allocate
        // is refused like a picture that cannot be read.
        const int64_t limit = int64_t(QImageReader::allocationLimit()) * 1024 * 1024;
        // A side of 2 would be border only, with no picture inside, and would later give a height
        // of 0 to divide by. The limit is in megabytes, 0 meaning none, and the product is formed
        // in 64 bits so that large sides cannot overflow.
        if (W <= 2 || H <= 2 || (limit > 0 && int64_t(W) * int64_t(H) * 4 > limit))
            return false;
        ImageManagerLog(QStringLiteral("Resizing / bordering ") + NamePart(Name));
        QImage bordered(W, H, QImage::Format_ARGB32);
        if (bordered.isNull())
            return false;
        // Clears the border as well; the drawing below covers only the inside.
        bordered.fill(0);
        if (W - 2 == w && H - 2 == h) {
            // Its own size: the pixels as they are, inside the border.
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(bordered.scanLine(y + 1) + 4, loaded.constScanLine(y), size_t(w) * 4);
        } else if ((W <= 4 || H <= 4) && (w > 64 || h > 64)) {
            // Very small targets are reached in two steps. For a 100 x 100 source and a total of 4
            // x 4, the picture is first drawn at 8 x 8 and from there into the inner 2 x 2.
            QImage between(2 * W, 2 * H, QImage::Format_ARGB32);
            if (between.isNull())
                return false;
            between.fill(0);
            DrawInto(between, loaded, QRectF(0, 0, 2 * W, 2 * H));
            DrawInto(bordered, between, QRectF(1, 1, W - 2, H - 2));
        } else {
            DrawInto(bordered, loaded, QRectF(1, 1, W - 2, H - 2));
        }
        Result = std::move(bordered);
        return true;
    } catch (const std::exception&) {
        // Only exceptions come here. The refusals above return false without a message box.
        KTRMessageBox(Name + (resource ? QStringLiteral(" could not be loaded from resource")
                                       : QStringLiteral(" could not be loaded")),
                      QStringLiteral("Error loading image"), MB_OKCANCEL, 20000);
        return false;
    }
}

// Brings the bitmap into the state Infos describes, by the first way that works: keep what is
// loaded, accept an existing cache file, or prepare the sources and write a new one. FReady is
// cleared once the first way fails and is set again only after one of the others succeeded. No
// exception derived from std::exception leaves the method.
void TZRL_Bitmap::AssignImage(const TZRL_BitmapProperties& Infos) {
    std::lock_guard guard(ImageAccessCS);
    // Whichever way the assignment ends, the description shows its outcome.
    struct TPublishOnExit {
        // Declared after the lock guard and therefore destroyed before it, so the description is
        // published while the lock is still held.
        TZRL_Bitmap* Bitmap;
        ~TPublishOnExit() { Bitmap->PublishDescription(); }
    } publish{this};
    // Names the temporary file while WriteCacheData works on it, and is empty otherwise. The
    // handler at the end uses it to decide whether there is something to remove.
    QString writing;
    try {
        // Sizes of zero in both records mean that no file information has been taken yet, so it is
        // fetched before the comparison below needs it.
        if (FCachedByHandlFileInfos_RGB.nFileSizeHigh == 0 && FCachedByHandlFileInfos_RGB.nFileSizeLow == 0 &&
            FCachedByHandlFileInfos_A.nFileSizeHigh == 0 && FCachedByHandlFileInfos_A.nFileSizeLow == 0)
            RecordFileInfos();
        if (FReady && !FNeedsToReBuild && SameBitmapProperties(Infos, FProperties) && IsUpToDate(false)) {
            Reloaded = false;
            return;
        }
        FReady = false;
        FWidth = FHeight = 0;
        FStreamData.TotalWidth = FStreamData.TotalHeight = 0;
        FProperties = Infos;
        // Says whether this replaces an earlier image. FirstLoadingFlag drops only after a
        // successful preparation, so failed first attempts do not count as loaded.
        Reloaded = !FirstLoadingFlag;
        CloseCacheStream();
        FBitmap = QImage();
        FBitmapLocked = false;
        {
            // ThumbAccessCS is taken inside ImageAccessCS, here and in WriteCacheData. Code that
            // needs both must keep this order, or two threads can block each other.
            std::lock_guard thumbGuard(ThumbAccessCS);
            FThumbnailBitmap = QImage();
        }
        ReleaseTransferObjects();
        IsWithinImageAccessAreaFBitmap = IsWithinImageAccessAreaFTransferObject = false;

        // Empty names and resource names are not missing. Without a named source file the method
        // ends here and the bitmap stays not ready, even if a cache file exists.
        const auto missing = [](const QString& Name) {
            return !Name.isEmpty() && !ExtractFileExtAny(Name).isEmpty() && !QFile::exists(Name);
        };
        if (missing(FProperties.RGBFileName) || missing(FProperties.AlphaFileName))
            return;

        FTempBufferFileName = CacheFileNameFor(FProperties);
        FTempBufferFileNameThumbnail = ThumbnailFileNameFor(FTempBufferFileName);

        bool prepared = false;
        // A file made from other source files than those on disk now (a
        // stamp that differs; files without one are taken as before) is
        // made again.
        const bool fromCache = !FNeedsToReBuild && IsUpToDate(true) && OpenCacheFile() &&
                               (FStreamData.Reserved == 0 || uint32_t(FStreamData.Reserved) == SourceFilesStamp());
        if (fromCache) {
            SetThumbRectFromSize();
            FReady = true;
            CloseCacheStream();
            prepared = true;
        } else {
            RecordFileInfos();
            // The test above may have opened a cache file and then rejected it for its stamp; it
            // has to be closed before a new one is made.
            CloseCacheStream();
            // Taken before the pictures are read. If a source changes during the work, the cache
            // file carries the older stamp and no longer matches at the next check.
            FSourceFilesStampWritten = SourceFilesStamp();
            const int64_t start = ProgramClockMS();
            ImageManagerLog(QStringLiteral("Preparing image: ") + NamePart(FProperties.RGBFileName));
            QImage bitmap;
            if (!LoadImage(FProperties.RGBFileName, false, 0, 0, bitmap)) {
                // Makes the next call skip the cache file and try the sources again;
                // WriteCacheData clears the flag at its end.
                FNeedsToReBuild = true;
                return;
            }
            FStreamData.TotalWidth = bitmap.width();
            FStreamData.TotalHeight = bitmap.height();
            // The visible size is the total without the border. LoadImage refuses totals of 2 or
            // less, so the height is at least 1 for the division.
            FWidth = FStreamData.TotalWidth - 2;
            FHeight = FStreamData.TotalHeight - 2;
            FStreamData.AspectRatio = double(FWidth) / double(FHeight);
            PublishAspectRatios();
            QImage alpha;
            const QString& alphaName = FProperties.AlphaFileName;
            if (!alphaName.isEmpty() &&
                (ExtractFileExtAny(alphaName).isEmpty() || QFile::exists(alphaName))) {
                // An alpha image that exists but cannot be read fails the whole assignment,
                // whereas one that is not there is simply left out.
                if (!LoadImage(alphaName, true, FStreamData.TotalWidth, FStreamData.TotalHeight, alpha)) {
                    FNeedsToReBuild = true;
                    return;
                }
            }
            // The picture is moved, not copied, because the next two steps work on FBitmap;
            // WriteCacheData needs its border and alpha finished.
            FBitmap = std::move(bitmap);
            PrepareAlphaAndBorder(alpha);
            // Gives the alpha image's memory back before the mip levels need more.
            alpha = QImage();
            writing = FTempBufferFileName + QStringLiteral(".tmp");
            WriteCacheData(writing);
            // The temporary file has become the cache file by now, so there is nothing left to
            // remove if a later step throws.
            writing.clear();
            ImageManagerLog(QStringLiteral("Prepared image OK (") +
                            QString::number(ProgramClockMS() - start) + QStringLiteral(" ms): ") +
                            NamePart(FProperties.RGBFileName));
            prepared = true;
        }
        if (prepared) {
            // The pixels were needed only for the preparation and now lie in the cache file.
            FBitmap = QImage();
            if (TextureCacheManager) {
                TextureCacheManager->RegisterFileAccess(FTempBufferFileName, FProperties.RGBFileName,
                                                        QStringLiteral("Cached RGBA-Image"));
                TextureCacheManager->RegisterFileAccess(FTempBufferFileNameThumbnail, FProperties.RGBFileName,
                                                        QStringLiteral("Cached RGBA-Thumbnail"));
            }
            FirstLoadingFlag = false;
        }
    } catch (const std::exception& e) {
        ImageManagerLog(QStringLiteral("AssignImage[") + FProperties.RGBFileName +
                        QStringLiteral("] exception: ") + QString::fromLocal8Bit(e.what()));
        // The stream is closed first, so that the unfinished file is no longer open when it is
        // removed.
        CloseCacheStream();
        if (!writing.isEmpty())
            QFile::remove(writing);
        FBitmap = QImage();
        FBitmapLocked = false;
        FReady = false;
    }
}

// Works in place on FBitmap. Alpha is either null or has the same total size, since it is read at
// the same coordinates. The order counts: colours are modulated before alpha is computed from
// them, premultiplication needs the finished alpha, and the border comes last because it copies
// finished edge pixels.
void TZRL_Bitmap::PrepareAlphaAndBorder(QImage& Alpha) {
    const TZRL_BitmapProperties& P = FProperties;
    const int32_t TW = FStreamData.TotalWidth, TH = FStreamData.TotalHeight;
    QImage& C = FBitmap;
    const bool hasAlpha = !Alpha.isNull();
    // Modulation of the colours with the alpha image's channels.
    if (P.ModulateAlphaImageWithRGB && hasAlpha) {
        ImageManagerLog(QStringLiteral("Modulating RGB with alpha-image(RGB): ") + NamePart(P.AlphaFileName));
        for (int32_t r = 1; r < TH - 1; ++r)
            for (int32_t c = 1; c < TW - 1; ++c) {
                uint8_t* p = Px(C, r, c);
                const uint8_t* a = Alpha.constScanLine(r) + size_t(c) * 4;
                // Each colour channel is scaled by the same channel of the alpha image, not by its
                // alpha byte: 200 with 128 gives 200 * 128 / 255 = 100.
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t(p[k] * a[k] / 255);
            }
    }
    // The alpha channel.
    ImageManagerLog(QStringLiteral("Calculating alpha-channel: ") + NamePart(P.RGBFileName));
    const TAlphaCalcMethod m = P.ImageAlphaCalcMethod;
    // For these methods, and for acmImage without an alpha image, the alpha byte loaded with the
    // colour picture stays as it is.
    if (!(m == acmImage && !hasAlpha) && m != acmBumpDuDv && m != acmBumpDuDvLuminance &&
        m != acmRGBWithoutAlpha) {
        // Black pixels of the colour bitmap, for the neighbourhood test.
        std::vector<uint8_t> black;
        // Built after the modulation, so pixels the alpha image turned black count too. The map
        // has the total size including the border, whose entries stay 0.
        if (P.ImageAlphaZeroIfNeighborPixelZero) {
            black.assign(size_t(TW) * size_t(TH), 0);
            for (int32_t r = 1; r < TH - 1; ++r)
                for (int32_t c = 1; c < TW - 1; ++c)
                    black[size_t(r) * size_t(TW) + size_t(c)] = IsBlack(Px(C, r, c)) ? 1 : 0;
        }
        // Tests the pixel and its up to eight neighbours. The limits keep to the inside, so the
        // empty border does not make the edge pixels transparent. With the option off the map is
        // empty and the answer is false.
        const auto zeroNeighbourhood = [&](int32_t r, int32_t c) {
            if (black.empty())
                return false;
            for (int32_t rr = std::max(1, r - 1); rr <= std::min(TH - 2, r + 1); ++rr)
                for (int32_t cc = std::max(1, c - 1); cc <= std::min(TW - 2, c + 1); ++cc)
                    if (black[size_t(rr) * size_t(TW) + size_t(cc)])
                        return true;
            return false;
        };
        for (int32_t r = 1; r < TH - 1; ++r)
            for (int32_t c = 1; c < TW - 1; ++c) {
                uint8_t* p = Px(C, r, c);
                // The channels that alpha is computed from come from the alpha image if there is
                // one, otherwise from the picture itself.
                const uint8_t* s = hasAlpha ? Alpha.constScanLine(r) + size_t(c) * 4 : p;
                const int B = s[0], G = s[1], R = s[2];
                if (m == acmImage) {
                    // Reached only with an alpha image, and ahead of the neighbourhood test, which
                    // therefore has no effect on this method.
                    p[3] = s[3];
                    continue;
                }
                if (zeroNeighbourhood(r, c)) {
                    p[3] = 0;
                    continue;
                }
                switch (m) {
                case acmOneIfColorNotZero:
                    // Looks at the picture's own colour even when an alpha image is present,
                    // unlike the cases below that use R, G and B.
                    p[3] = IsBlack(p) ? 0 : 255;
                    break;
                case acmOne:
                    p[3] = 255;
                    break;
                case acmEqualColorR:
                    p[3] = uint8_t(R);
                    break;
                case acmEqualColorG:
                    p[3] = uint8_t(G);
                    break;
                case acmEqualColorB:
                    p[3] = uint8_t(B);
                    break;
                case acmColorRGBInterpolate:
                    p[3] = uint8_t((R + G + B) / 3);
                    break;
                case acmColorRGBMin:
                    p[3] = uint8_t(std::min({R, G, B}));
                    break;
                case acmColorRGBMax:
                    p[3] = uint8_t(std::max({R, G, B}));
                    break;
                case acmSumRGB:
                    // The sum is capped because a byte would wrap: 200 + 100 + 50 gives 255 and
                    // not 94.
                    p[3] = uint8_t(std::min(255, R + G + B));
                    break;
                default:
                    break;
                }
            }
    }
    // Premultiplication with the own alpha.
    if (P.ModulateAlphaImageWithRGB && !hasAlpha) {
        ImageManagerLog(QStringLiteral("Pre modulating RGB with alpha: ") + NamePart(P.AlphaFileName));
        for (int32_t r = 1; r < TH - 1; ++r)
            for (int32_t c = 1; c < TW - 1; ++c) {
                // Uses the alpha just computed, so a pixel with alpha 0 turns black and one with
                // 255 keeps its colour.
                uint8_t* p = Px(C, r, c);
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t(p[k] * p[3] / 255);
            }
    }
    // The border.
    if (P.StretchToExtends)
        return;
    const size_t rowBytes = size_t(TW) * 4;
    // Each border line takes the picture line of the opposite edge: row 0 gets the last inner row,
    // TH - 2, and row TH - 1 gets row 1. Filtering at an edge of a repeated texture then meets the
    // pixels that follow there.
    if (P.MirrorBordersRGB && P.MirrorBordersAlpha) {
        std::memcpy(C.scanLine(0), C.constScanLine(TH - 2), rowBytes);
        std::memcpy(C.scanLine(TH - 1), C.constScanLine(1), rowBytes);
        for (int32_t r = 1; r < TH - 1; ++r) {
            std::memcpy(Px(C, r, 0), Px(C, r, TW - 2), 4);
            std::memcpy(Px(C, r, TW - 1), Px(C, r, 1), 4);
        }
    } else if (P.MirrorBordersRGB || P.MirrorBordersAlpha) {
        // Only the colour (alpha 0) or only the alpha byte of the opposite edge.
        const bool rgb = P.MirrorBordersRGB;
        // In alpha mode the border colour is left as LoadImage filled it; in colour mode the alpha
        // is set to 0, so the border adds colour to the filtering but no opacity.
        const auto copy = [&](int32_t dr, int32_t dc, int32_t sr, int32_t sc) {
            uint8_t* d = Px(C, dr, dc);
            const uint8_t* s = Px(C, sr, sc);
            if (rgb) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0;
            } else {
                d[3] = s[3];
            }
        };
        for (int32_t c = 0; c < TW; ++c) {
            copy(0, c, TH - 2, c);
            copy(TH - 1, c, 1, c);
        }
        for (int32_t r = 1; r < TH - 1; ++r) {
            copy(r, 0, r, TW - 2);
            copy(r, TW - 1, r, 1);
        }
    } else {
        std::memset(C.scanLine(0), 0, rowBytes);
        std::memset(C.scanLine(TH - 1), 0, rowBytes);
        for (int32_t r = 1; r < TH - 1; ++r) {
            std::memset(Px(C, r, 0), 0, 4);
            std::memset(Px(C, r, TW - 1), 0, 4);
        }
    }
}

// Writes lines and mip levels into TempName, renames it to the cache file and then makes the
// thumbnail. Until the rename an existing cache file is untouched, so a failure costs only the
// temporary file, which the caller removes. Write errors are thrown; a format that cannot be
// converted is only logged.
void TZRL_Bitmap::WriteCacheData(const QString& TempName) {
    const D3DFORMAT format = FProperties.Format;
    const bool dxt = ZRL_IsDXTFormat(format);
    const QString cacheName = NamePart(FTempBufferFileName);
    const QString formatName = D3DFormatToStr(format);
    CreateCacheFile(TempName);
    TZRLFileStream& stream = *BitmapStream;
    const int32_t TW = FStreamData.TotalWidth, TH = FStreamData.TotalHeight;

    // Full-size lines (block rows of whole blocks for DXT).
    const TZRL_StoredLineLayout full = ZRL_StoredLineLayout(format, TW, TH);
    FStreamData.OriginalSurfaceWidth = full.SurfaceWidth;
    FStreamData.OriginalSurfaceHeight = full.SurfaceHeight;
    FStreamData.OriginalLines = full.Lines;
    FStreamData.OriginalBytesPerLine = full.BytesPerLine;
    ImageManagerLog(QStringLiteral("Converting to [") + formatName + QStringLiteral("] ") +
                    QString::number(FStreamData.OriginalSurfaceWidth) + QLatin1Char('x') +
                    QString::number(FStreamData.OriginalSurfaceHeight) + QStringLiteral("  ") + cacheName);
    {
        std::vector<uint8_t> surface;
        uint32_t pitch = 0;
        const bool converted =
            ZRL_ConvertToSurfaceFormat(FBitmap, TW, TH, format, FStreamData.OriginalSurfaceWidth,
                                       FStreamData.OriginalSurfaceHeight, surface, pitch);
        if (!converted)
            ImageManagerLog(QStringLiteral("Image conversion failed: ") + formatName +
                            QStringLiteral(" (lines left empty)"));
        ImageManagerLog(QStringLiteral("Saving image cache-file: ") + cacheName);
        const int32_t bpl = FStreamData.OriginalBytesPerLine;
        // One line of zeros, written in place of each line the conversion did not deliver.
        std::vector<uint8_t> zeros(size_t(std::max(0, bpl)), 0);
        for (int32_t k = 0; k < FStreamData.OriginalLines; ++k) {
            // The record describes every line: a format that could not be
            // written leaves them zero rather than missing.
            const bool fromSurface = converted && uint32_t(bpl) <= pitch;
            // Lines are taken from the surface at pitch distance but written with the recorded
            // length, so the test on the pitch keeps the read inside the line.
            WriteLine(stream, fromSurface ? surface.data() + size_t(k) * pitch : zeros.data(), bpl,
                      "Imagetexture Cache-file saving failed");
        }
    }

    // Mip levels, each made from the previous one.
    ImageManagerLog(QStringLiteral("Creating MipMaps: ") + cacheName);
    // The sides are halved before each level, so index 0 holds half the size. From 402 x 302 the
    // levels are 201 x 151, 100 x 75 and so on to 1 x 1. Since the condition is tested before the
    // halving, an empty entry of size 0 follows unless the level limit ends the loop earlier.
    int32_t w = TW, h = TH;
    FStreamData.HighMipIndex = -1;
    // Shares the pixels of FBitmap, which stays unchanged because the thumbnail is made from it
    // later.
    QImage source = FBitmap;
    while (w > 0 && h > 0 && FStreamData.HighMipIndex < ZRL_MaxMipLevels - 1) {
        const int32_t k = ++FStreamData.HighMipIndex;
        const auto i = size_t(k);
        w /= 2;
        h /= 2;
        ImageManagerLog(QStringLiteral("Resizing to MipMap[") + QString::number(k) + QStringLiteral("]: ") +
                        QString::number(w) + QLatin1Char('x') + QString::number(h) + QStringLiteral("  ") +
                        cacheName);
        QImage level;
        if (w > 0 && h > 0)
            level = source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32);
        FStreamData.MipWidth[i] = w;
        FStreamData.MipHeight[i] = h;
        // Start and, below, length come from the stream position, so nothing else may be written
        // between the two while a level is saved.
        FStreamData.MipStreamStartPos[i] = int32_t(stream.Position());
        const TZRL_StoredLineLayout mip = ZRL_StoredLineLayout(format, w, h);
        FStreamData.MipLines[i] = mip.Lines;
        FStreamData.MipSurfaceWidth[i] = mip.SurfaceWidth;
        FStreamData.MipSurfaceHeight[i] = mip.SurfaceHeight;
        FStreamData.MipBytesPerLine[i] = mip.BytesPerLine;
        ImageManagerLog(QStringLiteral("Saving mipmap[") + QString::number(k) +
                        QStringLiteral("] to cache-file: ") + cacheName);
        if (!level.isNull()) {
            if (dxt) {
                ImageManagerLog(QStringLiteral("Converting to surfaceformat [") + formatName +
                                QStringLiteral("[ for MipMap[") + QString::number(k) + QStringLiteral("]: ") +
                                QString::number(w) + QLatin1Char('x') + QString::number(h) +
                                QStringLiteral("  ") + cacheName);
            }
            std::vector<uint8_t> surface;
            uint32_t pitch = 0;
            const bool converted =
                ZRL_ConvertToSurfaceFormat(level, w, h, format, FStreamData.MipSurfaceWidth[i],
                                           FStreamData.MipSurfaceHeight[i], surface, pitch);
            const int32_t bpl = FStreamData.MipBytesPerLine[i];
            std::vector<uint8_t> zeros(size_t(std::max(0, bpl)), 0);
            for (int32_t l = 0; l < FStreamData.MipLines[i]; ++l) {
                const bool fromSurface = converted && uint32_t(bpl) <= pitch;
                WriteLine(stream, fromSurface ? surface.data() + size_t(l) * pitch : zeros.data(), bpl,
                          "Mipmap Cache-file saving failed");
            }
        } else {
            // The layout can report lines for a level with only one side at 0, such as 0 x 1.
            // Nothing is written for it, so the count is set to match.
            FStreamData.MipLines[i] = 0;
        }
        FStreamData.MipStreamLength[i] = int32_t(stream.Position()) - FStreamData.MipStreamStartPos[i];
        if (!level.isNull())
            source = std::move(level);
    }

    // The record in its final form, then the file replaces the old one.
    FStreamData.Reserved = int32_t(FSourceFilesStampWritten);
    // The positions and lengths of the levels are known only now, so the record is written at its
    // reserved place once all lines are out.
    stream.SetPosition(FStreamDataStreamPos);
    if (stream.WriteBuffer(&FStreamData, int32_t(sizeof FStreamData)) != int32_t(sizeof FStreamData))
        throw EWriteError("Imagebitmap Cache-file saving failed");
    // The result of closing is checked as well, because data still buffered may fail to reach the
    // disk only then. After the reset the reference stream is no longer valid.
    const bool closed = stream.Close();
    BitmapStream.reset();
    if (!closed)
        throw EWriteError("Imagebitmap Cache-file saving failed");
    if (std::rename(QFile::encodeName(TempName).constData(),
                    QFile::encodeName(FTempBufferFileName).constData()) != 0)
        throw EWriteError("Image cache-file could not replace the old one");

    // The thumbnail.
    ImageManagerLog(QStringLiteral("Calculating thumbnail: ") + NamePart(FProperties.RGBFileName));
    SetThumbRectFromSize();
    {
        std::lock_guard thumbGuard(ThumbAccessCS);
        QImage thumb(ZRL_Bitmap_ThumbnailSize, ZRL_Bitmap_ThumbnailSize, QImage::Format_ARGB32);
        thumb.fill(0);
        // Only the size of the computed rectangle is kept. The picture sits at the top left of the
        // square thumbnail, and the rest stays transparent.
        const QRect r(0, 0, FThumbRect.width(), FThumbRect.height());
        FThumbRect = r;
        const QImage scaled =
            FBitmap.scaled(r.width(), r.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        {
            QPainter p(&thumb);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, scaled);
        }
        try {
            QFile::remove(FTempBufferFileNameThumbnail);
            QSaveFile file(FTempBufferFileNameThumbnail);
            // On this route FReady is set here alone, and only when opening, encoding and
            // committing have all succeeded. QSaveFile gives the file its final name at the
            // commit, so a half-written thumbnail does not appear under it.
            if (file.open(QIODevice::WriteOnly) && thumb.save(&file, "PNG") && os::CommitSaveFile(file))
                FReady = true;
        } catch (const std::exception&) {
        }
        // Drops the copy in memory while the thumbnail lock is still held, so an outdated picture
        // is not kept beside the new file.
        FThumbnailBitmap = QImage();
    }
    FNeedsToReBuild = false;
}

} // namespace marlith
