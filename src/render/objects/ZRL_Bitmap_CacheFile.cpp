// The cache files of the image source: their names, the header and the
// stream-data record, and the texture cache that holds them. A cache file is
// written under a temporary name and renamed over the real one when complete,
// so a file of that name is always whole; one that is short, longer than its
// record says or whose record does not fit it is refused and prepared again.

#include "core/CachedFile_Manager.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_System.h"
#include "render/objects/ZRL_Bitmap_Class.h"

#include <QFile>
#include <bit>
#include <cstring>

namespace marlith {

static_assert(std::endian::native == std::endian::little, "the cache record is stored as laid out in memory");

TCachedFileAccessManager* TextureCacheManager = nullptr;

void Initialize_TextureCache() {
    if (!StartupManager_Enter(QStringLiteral("ZRL_Bitmap_Class")))
        return;
    TextureCacheManager =
        new TCachedFileAccessManager(QStringLiteral("TextureCache"), QStringLiteral("KTR_CI_"));
    TextureCacheManager->Load();
}

void Finalize_TextureCache() {
    delete TextureCacheManager;
    TextureCacheManager = nullptr;
    StartupManager_Leave(QStringLiteral("ZRL_Bitmap_Class"));
}

namespace {

QString CacheFolder() {
    if (TextureCacheManager)
        return TextureCacheManager->CacheLocation();
    return TCachedFileAccessManager::DefaultLocation(QStringLiteral("TextureCache"));
}

QString Flag(bool Value) {
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString TZRL_Bitmap::CacheFileNameFor(const TZRL_BitmapProperties& P) {
    const QString alphaID =
        P.AlphaFileName.isEmpty() ? QString() : BuildCachedFileID(P.AlphaFileName, 50, true);
    const QString rgbID = P.RGBFileName.isEmpty() ? QString() : BuildCachedFileID(P.RGBFileName, 50, true);
    const QString key = QString::number(P.MaxWidth) + QLatin1Char('x') + QString::number(P.MaxHeight) +
                        QLatin1Char('-') + Flag(P.StretchToExtends) + Flag(P.MirrorBordersRGB) +
                        Flag(P.MirrorBordersAlpha) + Flag(P.ModulateAlphaImageWithRGB) +
                        Flag(P.ImageAlphaZeroIfNeighborPixelZero) +
                        QString::number(int(P.ImageAlphaCalcMethod)) + QString::number(P.Format) + alphaID +
                        rgbID + QStringLiteral(".raw");
    return BuildCachedFileID(CacheFolder() + QStringLiteral("KTR_CI_") + key, 250, false);
}

QString TZRL_Bitmap::ThumbnailFileNameFor(const QString& CacheFileName) {
    const int dot = int(CacheFileName.lastIndexOf(QLatin1Char('.')));
    const int sep = int(CacheFileName.lastIndexOf(QLatin1Char('/')));
    const QString stem = dot > sep ? CacheFileName.left(dot) : CacheFileName;
    return stem + QStringLiteral("_Thumb.png");
}

bool TZRL_Bitmap::CreateCacheFile(const QString& FileName) {
    std::lock_guard guard(ImageAccessCS);
    QFile::remove(FileName);
    CloseCacheStream();
    BitmapStream = std::make_unique<TZRLFileStream>(FileName, fmCreate, true, true);
    if (!BitmapStream->IsOpen())
        throw std::runtime_error("Image cache-file could not be created");
    BitmapStream->WriteString(QString::fromLatin1(ZRL_Bitmap_CacheFileHeader));
    FStreamData.OriginalBytesPerLine = 0;
    FStreamData.MipWidth.fill(0);
    FStreamData.MipHeight.fill(0);
    FStreamData.MipStreamStartPos.fill(0);
    FStreamData.MipStreamLength.fill(0);
    FStreamData.MipBytesPerLine.fill(0);
    FStreamDataStreamPos = BitmapStream->Position();
    BitmapStream->WriteBuffer(&FStreamData, int32_t(sizeof FStreamData));
    return true;
}

namespace {

// Whether the lines of a level are laid out as this program writes them for
// Format (older files kept partial DXT blocks short and are made again).
bool LinesAsWritten(D3DFORMAT Format, int32_t Width, int32_t Height, int32_t Lines, int32_t BytesPerLine) {
    const TZRL_StoredLineLayout l = ZRL_StoredLineLayout(Format, Width, Height);
    return Lines == l.Lines && BytesPerLine == l.BytesPerLine;
}

// Whether a record read from a file of FileSize bytes describes data in
// Format that the file holds.
bool RecordFitsFile(const TZRL_BitmapStreamsData& D, D3DFORMAT Format, int64_t FileSize) {
    constexpr int32_t MaxSide = 1 << 20;
    if (D.TotalWidth < 3 || D.TotalHeight < 3 || D.TotalWidth > MaxSide || D.TotalHeight > MaxSide)
        return false;
    if (D.OriginalLines < 0 || D.OriginalBytesPerLine < 0 || D.OriginalLines > D.TotalHeight ||
        int64_t(D.OriginalBytesPerLine) > int64_t(D.TotalWidth) * 16 + 64 ||
        !LinesAsWritten(Format, D.TotalWidth, D.TotalHeight, D.OriginalLines, D.OriginalBytesPerLine))
        return false;
    if (D.HighMipIndex < -1 || D.HighMipIndex >= ZRL_MaxMipLevels)
        return false;
    // The levels follow the full-size lines and each other without a gap, and
    // the file ends with the last of them: a file longer than its record says
    // was not written as it stands (written over, or appended to).
    int64_t end = ZRL_Bitmap_FirstLinePos + int64_t(D.OriginalLines) * D.OriginalBytesPerLine;
    if (end > FileSize)
        return false;
    for (int k = 0; k <= D.HighMipIndex; ++k) {
        const auto i = size_t(k);
        if (D.MipWidth[i] < 0 || D.MipHeight[i] < 0 || D.MipLines[i] < 0 || D.MipBytesPerLine[i] < 0 ||
            D.MipWidth[i] > D.TotalWidth || D.MipHeight[i] > D.TotalHeight ||
            D.MipLines[i] > D.MipHeight[i] ||
            int64_t(D.MipBytesPerLine[i]) > int64_t(D.MipWidth[i]) * 16 + 64)
            return false;
        if (D.MipWidth[i] > 0 && D.MipHeight[i] > 0 &&
            !LinesAsWritten(Format, D.MipWidth[i], D.MipHeight[i], D.MipLines[i], D.MipBytesPerLine[i]))
            return false;
        const int64_t length = int64_t(D.MipLines[i]) * D.MipBytesPerLine[i];
        if (D.MipStreamStartPos[i] != end || D.MipStreamLength[i] != length || end + length > FileSize)
            return false;
        end += length;
    }
    return end == FileSize;
}

} // namespace

uint32_t TZRL_Bitmap::SourceFilesStamp() const {
    // FNV-1a over the size and last-write time of each named file (a
    // program resource, a name without extension, adds zeros).
    uint32_t h = 2166136261u;
    const auto add = [&h](uint64_t V) {
        for (int k = 0; k < 8; ++k) {
            h ^= uint32_t(V & 0xFFu);
            h *= 16777619u;
            V >>= 8;
        }
    };
    for (const QString* name : {&FProperties.RGBFileName, &FProperties.AlphaFileName}) {
        TFileInfoData infos;
        if (!name->isEmpty() && !ExtractFileExtAny(*name).isEmpty())
            GetFileInfoData(*name, infos);
        add((uint64_t(infos.nFileSizeHigh) << 32) | infos.nFileSizeLow);
        add(infos.ftLastWriteTime.ToUInt64());
    }
    return h == 0 ? 1u : h;
}

bool TZRL_Bitmap::OpenCacheFile() {
    std::lock_guard guard(ImageAccessCS);
    CloseCacheStream();
    if (FTempBufferFileName.isEmpty() || !QFile::exists(FTempBufferFileName))
        return false;
    try {
        BitmapStream = std::make_unique<TZRLFileStream>(FTempBufferFileName, fmOpenRead, true, false);
        if (!BitmapStream->IsOpen()) {
            BitmapStream.reset();
            return false;
        }
        const QString header = BitmapStream->ReadString();
        if (BitmapStream->ReadFailed() ||
            !SameTextAscii(header, QString::fromLatin1(ZRL_Bitmap_CacheFileHeader)) ||
            BitmapStream->Position() != ZRL_Bitmap_StreamDataPos) {
            CloseCacheStream();
            return false;
        }
        TZRL_BitmapStreamsData data;
        if (BitmapStream->ReadBuffer(&data, int32_t(sizeof data)) != int32_t(sizeof data) ||
            !RecordFitsFile(data, FProperties.Format, BitmapStream->Size())) {
            GlobalLog(QStringLiteral("Damaged image cache-file refused: ") + FTempBufferFileName, true, false,
                      QString::fromLatin1(ImageManagerLogSource));
            CloseCacheStream();
            return false;
        }
        FStreamDataStreamPos = ZRL_Bitmap_StreamDataPos;
        FStreamData = data;
        PublishAspectRatios();
        FWidth = FStreamData.TotalWidth - 2;
        FHeight = FStreamData.TotalHeight - 2;
        return true;
    } catch (const std::exception&) {
        CloseCacheStream();
        return false;
    }
}

} // namespace marlith
