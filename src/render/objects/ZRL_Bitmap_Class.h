#pragma once

// The image source of the render objects: one colour image (a file, or a
// bitmap resource of the program) and an optional alpha image, prepared for a
// record of properties (resized within limits, a one-pixel border, a computed
// alpha channel, the target surface format, mip levels and a 128 x 128
// thumbnail). The prepared data live in a cache file of the texture cache;
// readers enter the access area, which reads the file back either into a
// 32-bit bitmap or into transfer tiles, and the last reader to leave frees
// them again.

#include "core/Globale_Definitionen_System.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "render/objects/ZRL_TransferImageSource.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QPainter;

namespace marlith {

class TZRLFileStream;
class TCachedFileAccessManager;

// Source name of the image source's log lines.
inline constexpr const char* ImageManagerLogSource = "KTR Image manager";
// Writes a log line with that source.
void ImageManagerLog(const QString& Text);
// Edge length of the thumbnail.
inline constexpr int32_t ZRL_Bitmap_ThumbnailSize = 128;
// Header text of the cache files.
inline constexpr const char* ZRL_Bitmap_CacheFileHeader = "ZRL-Bitmap Cachefile Version 1.108";

// Display texts of the alpha methods, indexed by the method.
QString AlphaCalcMethodText(TAlphaCalcMethod Method);

// Both file names equal ignoring case, every other field equal.
bool SameBitmapProperties(const TZRL_BitmapProperties& A, const TZRL_BitmapProperties& B);

// The record of sizes and the mip table stored after the cache file's header
// (728 bytes, little-endian, in this field order).
inline constexpr int ZRL_MaxMipLevels = 21;
struct TZRL_BitmapStreamsData {
    int32_t OriginalWidth = 0;
    int32_t OriginalHeight = 0;
    int32_t TotalWidth = 0;
    int32_t TotalHeight = 0;
    double OriginalAspectRatio = 0.0;
    double AspectRatio = 0.0;
    int32_t OriginalBytesPerLine = 0;
    int32_t OriginalLines = 0;
    int32_t OriginalSurfaceWidth = 0;
    int32_t OriginalSurfaceHeight = 0;
    int32_t HighMipIndex = -1;
    std::array<int32_t, ZRL_MaxMipLevels> MipWidth{};
    std::array<int32_t, ZRL_MaxMipLevels> MipHeight{};
    std::array<int32_t, ZRL_MaxMipLevels> MipSurfaceWidth{};
    std::array<int32_t, ZRL_MaxMipLevels> MipSurfaceHeight{};
    std::array<int32_t, ZRL_MaxMipLevels> MipBytesPerLine{};
    std::array<int32_t, ZRL_MaxMipLevels> MipLines{};
    std::array<int32_t, ZRL_MaxMipLevels> MipStreamStartPos{};
    std::array<int32_t, ZRL_MaxMipLevels> MipStreamLength{};
    // The stamp of the source files the data were made from (SourceFilesStamp;
    // 0 in files of older runs).
    int32_t Reserved = 0;
};
static_assert(sizeof(TZRL_BitmapStreamsData) == 728);
// Position of the record and of the first line in a cache file.
inline constexpr int64_t ZRL_Bitmap_StreamDataPos = 72;
inline constexpr int64_t ZRL_Bitmap_FirstLinePos = 800;

// Where the tile form of an image source gets its tiles from: the largest
// texture sides of the renderer's adapter, and the memory of each tile
// (system-memory tiles the renderer copies into its own textures).
class TZRL_BitmapTileDevice {
public:
    TZRL_BitmapTileDevice(uint32_t aMaxTextureWidth, uint32_t aMaxTextureHeight)
        : MaxTextureWidth(aMaxTextureWidth), MaxTextureHeight(aMaxTextureHeight) {}
    virtual ~TZRL_BitmapTileDevice() = default;
    // Memory for a tile of Width x Height in Format, rows (block rows) Pitch
    // bytes apart, zeroed; false when it cannot be had.
    virtual bool CreateTile(uint32_t Width, uint32_t Height, D3DFORMAT Format,
                            std::unique_ptr<uint8_t[]>& Data, uint32_t& Pitch);
    uint32_t MaxTextureWidth;
    uint32_t MaxTextureHeight;
};

// The tiles of one image or mip level, in rows from top to bottom, each row
// from left to right.
struct TZRL_TransferObjectArray {
    std::vector<TZRL_TransferObject> TransferObjects;
    std::vector<std::unique_ptr<uint8_t[]>> TileData;
    int32_t FieldLength = 0;
    int32_t RowCount = 0;
    int32_t RowLength = 0;
    void Clear();
};

// The tile layout of a Width x Height image under the texture limits: sides
// are the next powers of two, at least 8, at most the caps.
struct TZRL_TileRect {
    int32_t XPos, YPos, Width, Height;
    friend bool operator==(const TZRL_TileRect&, const TZRL_TileRect&) = default;
};
std::vector<TZRL_TileRect> ZRL_Bitmap_TileLayout(int32_t Width, int32_t Height, uint32_t CapW, uint32_t CapH,
                                                 int32_t* RowCount = nullptr, int32_t* RowLength = nullptr);

// The size, border included, that a colour image of w x h gets under the
// limits of a property record (never enlarged).
void ZRL_Bitmap_TargetSize(const TZRL_BitmapProperties& P, int32_t w, int32_t h, int32_t& W, int32_t& H);

// The largest texture side the renderer's device takes (set when its limits
// are known; 16384, the least an OpenGL 4.5 device offers, until then). A
// picture file announcing a larger side is refused before it is decoded.
void ZRL_Bitmap_SetLargestTexture(uint32_t Side);
uint32_t ZRL_Bitmap_LargestTexture();

// Fits an image of sWidth x sHeight into a box of Width x Height.
QRect ZRL_Bitmap_CalcThumbRect(int32_t sWidth, int32_t sHeight, int32_t Width, int32_t Height);
// The squares DrawThumbnailToCanvasFillRect draws into a rectangle.
std::vector<QRect> ZRL_Bitmap_FillRectSquares(const QRect& aDrawRect);

class TZRL_Bitmap;
// A source's place in the main window's queue of sources to reload. The
// queue keeps it (shared) while the source may go: Reload reloads the source
// when it still exists and the source's destructor waits for a running
// reload, so a queued source is never reloaded after it is gone. One per
// source; queued once until its reload ran.
class TZRL_BitmapReloadTicket {
public:
    explicit TZRL_BitmapReloadTicket(TZRL_Bitmap* Source) : FSource(Source) {}
    // Main thread (the queue's idle pass); true when the source reloaded.
    bool Reload();
    bool SourceGone() const;

private:
    friend class TZRL_Bitmap;
    void Forget();
    mutable std::mutex FLock;
    TZRL_Bitmap* FSource;
    std::atomic<bool> FQueued{false};
};
// The main window's queue of sources to reload (installed by the window that
// runs the queued Reload calls); without one a failed entry is only logged.
// Called while the source's access lock is held: it only queues.
using TImageReloadQueueHook = void (*)(std::shared_ptr<TZRL_BitmapReloadTicket> Source);
void SetImageReloadQueueHook(TImageReloadQueueHook Hook);
// Called with the file name each time a picture file is read to prepare a
// source, before it is read (tests see there which locks are held, on any
// thread); nullptr: none.
using TPictureFileReadHook = void (*)(const QString& FileName);
void SetPictureFileReadHook(TPictureFileReadHook Hook);

// The texture cache ("TextureCache", prefix "KTR_CI_") that holds the cache
// files and thumbnails; created by Initialize_TextureCache in the first
// instance, nullptr otherwise (the sources then use its default folder).
extern TCachedFileAccessManager* TextureCacheManager;
void Initialize_TextureCache();
void Finalize_TextureCache();

class TZRL_Bitmap : public TZRL_TransferImageSource {
public:
    TZRL_Bitmap();
    ~TZRL_Bitmap() override;
    TZRL_Bitmap(const TZRL_Bitmap&) = delete;
    TZRL_Bitmap& operator=(const TZRL_Bitmap&) = delete;

    // Prepares or reloads the image for Infos (the write side of Properties).
    void AssignImage(const TZRL_BitmapProperties& Infos);
    // AssignImage with the current properties, only while no thread is inside
    // the access area; returns Reloaded (false when refused).
    bool Reload();
    // The same; Refused tells a reload refused because a thread was inside.
    bool Reload(bool& Refused);
    bool IsUpToDate(bool CheckForFileChangesOnly);

    // Device nullptr: the bitmap form; otherwise the tile form with that
    // device's limits (the device outlives the access area: mip-level tiles
    // are made from it later). A successful entry is paired with one leave.
    // pToken receives the entry's token, with which any thread may leave
    // (an entry made on a loader thread can be left where its holder is
    // destroyed).
    bool EnterImageAccessArea(TZRL_BitmapTileDevice* Device, bool* pErrorAppeared = nullptr,
                              uint64_t* pToken = nullptr);
    // Leaves the calling thread's entry.
    void LeaveImageAccessArea();
    // Leaves the entry of that token, from any thread.
    void LeaveImageAccessArea(uint64_t Token);
    // How long the destructor waits for entries of other threads to be left
    // before it logs and gives up (milliseconds).
    static inline std::atomic<int64_t> DestroyWaitLimitMS{10000};

    // TZRL_TransferImageSource
    int32_t TotalWidth() const override { return FStreamData.TotalWidth; }
    int32_t TotalHeight() const override { return FStreamData.TotalHeight; }
    int32_t HighMipIndex() const override { return FStreamData.HighMipIndex; }
    int32_t GetMipWidth(int32_t Index) const override;
    int32_t GetMipHeight(int32_t Index) const override;
    const TZRL_TransferObject* GetImageTransferObject(int32_t XPixelPos, int32_t YPixelPos) const override;
    const TZRL_TransferObject* GetMipmapTransferObject(int32_t MipLevel, int32_t XPixelPos,
                                                       int32_t YPixelPos) const override;

    // Colour of a pixel of the full-size image (border included) as
    // 0xAARRGGBB; 0 outside the access area or the tiles.
    uint32_t ImagePixelColorAt(int32_t X, int32_t Y) const;
    // The full-size image's 32-bit rows while some thread holds the access
    // area in the bitmap form (they stay put until it is left); false
    // otherwise.
    bool BitmapPixels(const uint8_t*& Bits, int32_t& Width, int32_t& Height, int64_t& BytesPerLine) const;
    // The file name and sizes as the last completed AssignImage left them
    // (a copy published under its own lock: any thread may ask while a
    // loader thread prepares or reopens the image).
    QString ImageDescr(bool ShortVersion, const QString& LineBreaker) const;

    void DrawThumbnailToCanvas(QPainter& aCanvas, const QRect& aDrawRect);
    void DrawThumbnailToCanvasFillRect(QPainter& aCanvas, const QRect& aDrawRect);
    // The thumbnail, loaded from its file on first use; null when none.
    QImage GetThumbnailBitmap();

    int32_t ThumbnailSize() const { return FThumbnailSize; }
    QRect ThumbRect() const { return FThumbRect; }
    double ThumbnailAspectRatio() const { return FThumbRect_Aspectratio; }
    int32_t HighMipLevel() const { return FStreamData.HighMipIndex; }
    bool NeedsToReBuild() const { return FNeedsToReBuild; }
    void SetNeedsToReBuild(bool) { FNeedsToReBuild = true; }
    bool Ready() const { return FReady; }
    QString TempBufferFileName() const { return FTempBufferFileName; }
    QString TempBufferFileNameThumbnail() const { return FTempBufferFileNameThumbnail; }
    // Both ratios are read by the frame and the timeline while the loader
    // rewrites the stream record, so they are read from published copies.
    double OriginalAspectRatio() const { return FPublishedOriginalAspectRatio.load(std::memory_order_relaxed); }
    int32_t OriginalWidth() const { return FStreamData.OriginalWidth; }
    int32_t OriginalHeight() const { return FStreamData.OriginalHeight; }
    double AspectRatio() const { return FPublishedAspectRatio.load(std::memory_order_relaxed); }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    const TZRL_BitmapProperties& Properties() const { return FProperties; }
    void SetProperties(const TZRL_BitmapProperties& Value) { AssignImage(Value); }
    TZRL_BitmapProperties* PropertiesPTR() { return &FProperties; }
    uint32_t Tag() const { return FTag; }
    void SetTag(uint32_t Value) { FTag = Value; }
    const TZRL_BitmapStreamsData& StreamData() const { return FStreamData; }
    int32_t ThreadsInside();
    bool FirstLoading() const { return FirstLoadingFlag; }

    // The cache file and thumbnail names for a property record.
    static QString CacheFileNameFor(const TZRL_BitmapProperties& Properties);
    static QString ThumbnailFileNameFor(const QString& CacheFileName);

    bool Reloaded = false;
    uint32_t Statistics_HDtoRAMTime_Last = 0;
    void* AssignedToDataFile = nullptr;

private:
    friend class TZRL_BitmapReloadTicket;
    // Hands the source to the reload queue once until its reload ran
    // (under ImageAccessCS).
    void QueueForReload();
    std::shared_ptr<TZRL_BitmapReloadTicket> FReloadTicket;
    void RecordFileInfos();
    bool FileInfosMatch(const QString& FileName, const TFileInfoData& Recorded);
    bool CreateCacheFile(const QString& FileName);
    bool OpenCacheFile();
    // A stamp of the source files' sizes and last-write times as the disk
    // gives them now; the cache file keeps the one of the files it was made
    // from, so a picture changed since is made again even when no file
    // information was kept for it (never 0: 0 is a file without a stamp).
    uint32_t SourceFilesStamp() const;
    uint32_t FSourceFilesStampWritten = 0;
    void CloseCacheStream();
    void ReleaseTransferObjects();
    void ReleaseAccessData();
    bool PrepareTransferObjects(TZRL_TransferObjectArray& Objects, int32_t Width, int32_t Height,
                                int32_t Lines, int32_t BytesPerLine, TZRL_BitmapTileDevice& Device) const;
    void SetThumbRectFromSize();
    bool LoadImage(const QString& Name, bool IsAlpha, int32_t TargetW, int32_t TargetH, QImage& Result);
    void PrepareAlphaAndBorder(QImage& Alpha);
    void WriteCacheData(const QString& TempName);
    // Copies what ImageDescr shows; called under ImageAccessCS.
    void PublishDescription();
    // Copies the stream record's aspect ratios for other threads; called
    // wherever the loader writes them.
    void PublishAspectRatios();

    mutable std::recursive_mutex ImageAccessCS;
    struct TPublishedDescription {
        QString RGBFileName;
        int32_t Width = 0, Height = 0, OriginalWidth = 0, OriginalHeight = 0;
    };
    mutable std::mutex FDescriptionCS;
    TPublishedDescription FDescription;
    std::mutex ThumbAccessCS;
    TZRL_BitmapProperties FProperties;
    QString FTempBufferFileName;
    QString FTempBufferFileNameThumbnail;
    TZRL_BitmapStreamsData FStreamData;
    std::atomic<double> FPublishedAspectRatio{0.0};
    std::atomic<double> FPublishedOriginalAspectRatio{0.0};
    int64_t FStreamDataStreamPos = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    bool FReady = false;
    bool FNeedsToReBuild = false;
    bool FirstLoadingFlag = true;
    int32_t FThumbnailSize = 0;
    QRect FThumbRect;
    double FThumbRect_Aspectratio = 0.0;
    QImage FThumbnailBitmap;
    QImage FBitmap;
    bool FBitmapLocked = false;
    mutable TZRL_TransferObjectArray FImageTransferObjects;
    mutable std::vector<TZRL_TransferObjectArray> FMipTransferObjects;
    mutable std::unique_ptr<TZRLFileStream> BitmapStream;
    // The tile device of the tile form, for mip levels built later.
    TZRL_BitmapTileDevice* FTileDevice = nullptr;
    struct TAccessEntry {
        std::thread::id Thread;
        uint64_t Token = 0;
    };
    void RemoveAccessEntry(std::vector<TAccessEntry>::iterator It);
    std::vector<TAccessEntry> ImageAccessThreadList;
    uint64_t FNextAccessToken = 0;
    bool IsWithinImageAccessAreaFBitmap = false;
    bool IsWithinImageAccessAreaFTransferObject = false;
    TFileInfoData FCachedByHandlFileInfos_RGB;
    TFileInfoData FCachedByHandlFileInfos_A;
    uint32_t FTag = 0;
};

// Pixel conversion of the prepared 32-bit bitmap into the surface formats
// (ZRL_Bitmap_Formats.cpp). Src holds Width x Height pixels in memory order
// blue, green, red, alpha; the surface is SurfaceWidth x SurfaceHeight,
// pixels outside the source transparent black, rows (block rows) Pitch bytes
// apart. False for a format it cannot write.
// The reverse: a surface of Format (rows or DXT block rows Pitch bytes
// apart, Lines of them) decoded into Width x Height 32-bit pixels of Out
// (Format_ARGB32). False for a format it cannot read.
bool ZRL_DecodeSurfaceToARGB32(const uint8_t* Surface, uint32_t Pitch, int32_t Lines, D3DFORMAT Format,
                               int32_t Width, int32_t Height, QImage& Out);
bool ZRL_ConvertToSurfaceFormat(const QImage& Src, int32_t Width, int32_t Height, D3DFORMAT Format,
                                int32_t SurfaceWidth, int32_t SurfaceHeight, std::vector<uint8_t>& Surface,
                                uint32_t& Pitch);
bool ZRL_IsDXTFormat(D3DFORMAT Format);

// How the cache file stores a picture of Width x Height in Format: Lines
// lines of BytesPerLine bytes. Block-compressed formats keep rows of whole
// 4 x 4 blocks, so a side that is not a multiple of 4 keeps its last
// partial block row and column.
struct TZRL_StoredLineLayout {
    int32_t Lines = 0;
    int32_t BytesPerLine = 0;
    // The surface the lines are cut from (whole blocks for DXT).
    int32_t SurfaceWidth = 0;
    int32_t SurfaceHeight = 0;
};
TZRL_StoredLineLayout ZRL_StoredLineLayout(D3DFORMAT Format, int32_t Width, int32_t Height);

} // namespace marlith
