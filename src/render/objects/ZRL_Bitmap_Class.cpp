// The image source: its access area (bitmap form and transfer tiles), pixel
// reads, thumbnails and the up-to-date test. The preparation is in
// ZRL_Bitmap_Prepare.cpp, the cache files in ZRL_Bitmap_CacheFile.cpp.

#include "render/objects/ZRL_Bitmap_Class.h"

#include "core/CachedFile_Manager.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/HighPerformanceTimer.h"
#include "core/ProgramHooks.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

namespace marlith {

namespace {

// Atomic because the hook may be set on one thread while another is failing to enter an image.
// While it is null, QueueForReload does nothing.
std::atomic<TImageReloadQueueHook> ReloadQueueHook{nullptr};
const THookProbe ReloadQueueHookEntry("TZRL_Bitmap", "ImageReloadQueueHook",
                                      [] { return ReloadQueueHook.load() != nullptr; });

// The smallest power of two from 8 to 2^30 that is not below Value: 5 gives 8, 100 gives 128, 256
// stays 256. The upper bound keeps the result inside int32_t, to which the tile layout casts it.
uint32_t NextPowerOfTwoAtLeast8(int64_t Value) {
    uint32_t p = 8;
    while (int64_t(p) < Value && p < (1u << 30))
        p <<= 1;
    return p;
}

// Only the size counts, so an empty file reads the same as a record that was not filled.
// FileInfosMatch and IsUpToDate take this as "nothing to compare with".
bool ZeroInfos(const TFileInfoData& I) {
    return I.nFileSizeHigh == 0 && I.nFileSizeLow == 0;
}

} // namespace

void ImageManagerLog(const QString& Text) {
    GlobalLog(Text, true, false, QString::fromLatin1(ImageManagerLogSource));
}

QString AlphaCalcMethodText(TAlphaCalcMethod Method) {
    // Indexed by the enum's value, so the texts must stay in the order of TAlphaCalcMethod. A
    // value outside the table gives an empty string.
    static const char* const Texts[AlphaCalcMethodCount] = {
        "Color-map: Image-Alpha",
        "Color-map: A = 1, if (color <> 0)",
        "Color-map: A = 1",
        "Color-map: A = R",
        "Color-map: A = G",
        "Color-map: A = B",
        "Color-map: A = mean average(RGB)",
        "Color-map: A = min(RGB)",
        "Color-map: A = max(RGB)",
        "Color-map: A = sum(RGB)",
        "Bump-map: dU-dV",
        "Bump-map: dU-dV-Luminance",
        "Color-map: RGB without Alpha",
    };
    const int i = int(Method);
    return i >= 0 && i < AlphaCalcMethodCount ? QString::fromLatin1(Texts[i]) : QString();
}

// File names are compared without regard to case. The fields are the ones CacheFileNameFor builds
// the cache file's name from, so a property added to one of the two belongs in the other as well.
bool SameBitmapProperties(const TZRL_BitmapProperties& A, const TZRL_BitmapProperties& B) {
    return QString::compare(A.RGBFileName, B.RGBFileName, Qt::CaseInsensitive) == 0 &&
           QString::compare(A.AlphaFileName, B.AlphaFileName, Qt::CaseInsensitive) == 0 &&
           A.MaxWidth == B.MaxWidth && A.MaxHeight == B.MaxHeight &&
           A.StretchToExtends == B.StretchToExtends && A.MirrorBordersRGB == B.MirrorBordersRGB &&
           A.MirrorBordersAlpha == B.MirrorBordersAlpha &&
           A.ModulateAlphaImageWithRGB == B.ModulateAlphaImageWithRGB &&
           A.ImageAlphaZeroIfNeighborPixelZero == B.ImageAlphaZeroIfNeighborPixelZero &&
           A.ImageAlphaCalcMethod == B.ImageAlphaCalcMethod && A.Format == B.Format;
}

void SetImageReloadQueueHook(TImageReloadQueueHook Hook) {
    ReloadQueueHook.store(Hook);
}

// Allocates one zeroed tile and sets its Pitch. Running out of memory gives false instead of an
// exception, which PrepareTransferObjects answers by trying again with smaller tiles.
bool TZRL_BitmapTileDevice::CreateTile(uint32_t Width, uint32_t Height, D3DFORMAT Format,
                                       std::unique_ptr<uint8_t[]>& Data, uint32_t& Pitch) {
    uint32_t rows = Height;
    if (ZRL_IsDXTFormat(Format)) {
        // For DXT the pitch is the length of one row of 4 x 4 blocks, not of one pixel row. A 256
        // x 256 DXT1 tile has 64 blocks of 8 bytes, so the pitch is 512 and there are 64 rows.
        Pitch = (Width + 3) / 4 * (Format == D3DFMT_DXT1 ? 8u : 16u);
        rows = (Height + 3) / 4;
    } else {
        Pitch = uint32_t(std::ceil(double(Width) * std::max(1.0f, D3DFormatBytesPerPixel(Format))));
    }
    // The trailing parentheses zero the memory, so parts of a tile that the picture does not cover
    // read as zero.
    Data.reset(new (std::nothrow) uint8_t[size_t(Pitch) * rows]());
    return Data != nullptr;
}

// The tile records hold raw pointers into the buffers of TileData, so both lists have to be
// emptied together.
void TZRL_TransferObjectArray::Clear() {
    TransferObjects.clear();
    TileData.clear();
    FieldLength = RowCount = RowLength = 0;
}

// Covers the picture with tiles, row by row from the top left. Each side is the smallest power of
// two that covers what is left, limited by the cap, so the last tile may reach past the picture.
// 300 x 200 with caps of 256 gives a 256 x 256 tile at x = 0 and a 64 x 256 tile at x = 256: one
// row of two tiles.
std::vector<TZRL_TileRect> ZRL_Bitmap_TileLayout(int32_t Width, int32_t Height, uint32_t CapW, uint32_t CapH,
                                                 int32_t* RowCount, int32_t* RowLength) {
    std::vector<TZRL_TileRect> tiles;
    int32_t rows = 0, rowLength = 0;
    // A cap of 0 means no limit. It must be replaced, since tiles of size 0 would keep the loops
    // below from advancing.
    if (CapW == 0)
        CapW = 1u << 30;
    if (CapH == 0)
        CapH = 1u << 30;
    for (int32_t y = 0; y < Height;) {
        ++rows;
        const int32_t th = int32_t(std::min(NextPowerOfTwoAtLeast8(Height - y), CapH));
        for (int32_t x = 0; x < Width;) {
            // Tile widths depend on x alone, so every row is split alike and counting the first
            // one is enough.
            if (rows == 1)
                ++rowLength;
            const int32_t tw = int32_t(std::min(NextPowerOfTwoAtLeast8(Width - x), CapW));
            tiles.push_back({x, y, tw, th});
            x += tw;
        }
        y += th;
    }
    if (RowCount)
        *RowCount = rows;
    if (RowLength)
        *RowLength = rowLength;
    return tiles;
}

// Centres a picture of sWidth x sHeight in the box and keeps its proportions. 400 x 200 in a box
// of 100 x 100 gives r = 2 and d = 25, so the picture takes rows 25 to 74. A square picture, or
// one with no height, gets the whole box.
QRect ZRL_Bitmap_CalcThumbRect(int32_t sWidth, int32_t sHeight, int32_t Width, int32_t Height) {
    int32_t left = 0, top = 0, right = Width, bottom = Height;
    if (sWidth != sHeight && sHeight > 0) {
        const float r = float(sWidth) / float(sHeight);
        if (r > 1) {
            const auto d = int32_t(std::trunc((Height - Height / r) / 2));
            top += d, bottom -= d;
        } else {
            const auto d = int32_t(std::trunc((Width - Width * r) / 2));
            left += d, right -= d;
        }
    }
    // QRect takes its corners as inclusive, while right and bottom are counted one past the end
    // here.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Squares with the side of the shorter edge, laid along the longer edge with gaps of 6 pixels. A
// rectangle of 100 x 30 gets squares at 0 and 36; a third at 72 would end at 102 and is left out,
// so the rest stays bare.
std::vector<QRect> ZRL_Bitmap_FillRectSquares(const QRect& R) {
    std::vector<QRect> squares;
    const int w = R.width(), h = R.height();
    if (w <= 0 || h <= 0)
        return squares;
    if (w >= h) {
        for (int x = R.left(); x + h <= R.left() + w; x += h + 6)
            squares.emplace_back(x, R.top(), h, h);
    } else {
        for (int y = R.top(); y + w <= R.top() + h; y += w + 6)
            squares.emplace_back(R.left(), y, w, w);
    }
    return squares;
}

// ---------------------------------------------------------------------------

TZRL_Bitmap::TZRL_Bitmap() = default;

// The ticket's lock is held for the whole reload, so that Forget, called by the source's
// destructor, cannot return while the source is still in use here.
bool TZRL_BitmapReloadTicket::Reload() {
    std::lock_guard guard(FLock);
    // Cleared before the reload starts, so that a failure during it or after it can queue the
    // source again.
    FQueued.store(false);
    return FSource && FSource->Reload();
}

bool TZRL_BitmapReloadTicket::SourceGone() const {
    std::lock_guard guard(FLock);
    return FSource == nullptr;
}

void TZRL_BitmapReloadTicket::Forget() {
    // Waits for a reload that runs now; later ones find no source.
    std::lock_guard guard(FLock);
    FSource = nullptr;
}

// Called from EnterImageAccessArea with ImageAccessCS held. The hook therefore runs under that
// lock and must not wait for another thread to do the reload, since Reload needs the same lock.
void TZRL_Bitmap::QueueForReload() {
    const TImageReloadQueueHook hook = ReloadQueueHook.load();
    if (!hook)
        return;
    if (!FReloadTicket)
        FReloadTicket = std::make_shared<TZRL_BitmapReloadTicket>(this);
    // The exchange lets a ticket into the queue only once until its Reload clears the flag,
    // however many entries fail meanwhile. The queue gets a shared pointer to the ticket, not to
    // this source, so the ticket may outlive the source.
    if (!FReloadTicket->FQueued.exchange(true))
        hook(FReloadTicket);
}

TZRL_Bitmap::~TZRL_Bitmap() {
    // A queued reload of this source is let go first (the ticket's lock is
    // taken before this source's access lock, as the reload takes them).
    if (FReloadTicket)
        FReloadTicket->Forget();
    // Readers of other threads finish first: their data must stay until
    // they leave.
    if (!ApplicationTerminating.load()) {
        // An entry of the destroying thread itself has to go first, or the loop below would wait
        // for its own thread.
        LeaveImageAccessArea();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(DestroyWaitLimitMS.load());
        for (;;) {
            int inside = 0;
            {
                // Locked just for the count. Sleeping with the lock held would keep the readers
                // from leaving.
                std::lock_guard guard(ImageAccessCS);
                inside = int(ImageAccessThreadList.size());
            }
            if (inside <= 0)
                break;
            // Tested after the count, so that even a limit of 0 looks at the list once and ends
            // quietly when nobody is inside.
            if (std::chrono::steady_clock::now() >= giveUp) {
                ImageManagerLog(QStringLiteral("Gave up waiting for ") + QString::number(inside) +
                                QStringLiteral(" entries to leave rawdata of [") + FProperties.RGBFileName +
                                QStringLiteral("]"));
                break;
            }
            ImageManagerLog(QStringLiteral("Waiting for other threads to leave rawdata of [") +
                            FProperties.RGBFileName + QStringLiteral("] (ESC = break)"));
            // Sleeps for the time that is left, but between 1 and 500 ms a round: with 1200 ms
            // left it is 500, 500 and about 200. The lower bound also covers a deadline that
            // passes between the test above and this line.
            std::this_thread::sleep_for(std::chrono::milliseconds(
                std::clamp<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        giveUp - std::chrono::steady_clock::now())
                                        .count(),
                                    1, 500)));
        }
    }
    std::lock_guard guard(ImageAccessCS);
    ReleaseTransferObjects();
    CloseCacheStream();
}

// Counts entries, not different threads: a thread that has entered twice counts as two.
int32_t TZRL_Bitmap::ThreadsInside() {
    std::lock_guard guard(ImageAccessCS);
    return int32_t(ImageAccessThreadList.size());
}

void TZRL_Bitmap::CloseCacheStream() {
    if (BitmapStream)
        BitmapStream->Close();
    BitmapStream.reset();
}

// Takes ImageAccessCS although callers such as EnterImageAccessArea hold it already, so that lock
// has to be a recursive one.
void TZRL_Bitmap::ReleaseTransferObjects() {
    std::lock_guard guard(ImageAccessCS);
    FImageTransferObjects.Clear();
    FMipTransferObjects.clear();
}

// Drops both forms, the bitmap and the tiles, together with the open stream and the flags that say
// they are loaded, so the next entry reads the cache file anew. It runs under ImageAccessCS when
// no entry is left; pointers from BitmapPixels and the tile getters end here.
void TZRL_Bitmap::ReleaseAccessData() {
    CloseCacheStream();
    FBitmap = QImage();
    FBitmapLocked = false;
    ReleaseTransferObjects();
    FTileDevice = nullptr;
    IsWithinImageAccessAreaFBitmap = false;
    IsWithinImageAccessAreaFTransferObject = false;
}

// Loads the form the caller needs, tiles with a Device and a 32-bit bitmap without one, and lists
// the caller as a reader. Both forms can be loaded side by side. An entry that returns true must
// be matched by one LeaveImageAccessArea, from the same thread or with the token; one that returns
// false is already taken out.
bool TZRL_Bitmap::EnterImageAccessArea(TZRL_BitmapTileDevice* Device, bool* pErrorAppeared, uint64_t* pToken) {
    const std::thread::id me = std::this_thread::get_id();
    bool result = false;
    std::lock_guard guard(ImageAccessCS);
    const uint64_t token = ++FNextAccessToken;
    try {
        // Judged for the requested form alone: a reader that wants tiles still has to read when
        // only the bitmap is there. Tiles that an earlier entry could not get are tried again
        // here.
        const bool mustRead =
            Device
                ? (!IsWithinImageAccessAreaFTransferObject || FImageTransferObjects.TransferObjects.empty())
                : !(IsWithinImageAccessAreaFBitmap && !FBitmap.isNull() && FBitmapLocked);
        // Listed before the load, so that the failure path below can remove the entry and, if it
        // was the only one, free whatever was loaded up to then.
        ImageAccessThreadList.push_back({me, token});
        if (!mustRead) {
            Statistics_HDtoRAMTime_Last = 1;
            result = true;
        } else if (!OpenCacheFile()) {
            // This entry still fails. A later one can succeed once the queued reload has prepared
            // the cache file again.
            QueueForReload();
        } else {
            const int64_t start = ProgramClockMS();
            if (Device) {
                ReleaseTransferObjects();
                FTileDevice = Device;
                // Reads from where the stream stands: OpenCacheFile has just left it behind the
                // stream-data record, where the full-size lines begin.
                IsWithinImageAccessAreaFTransferObject = PrepareTransferObjects(
                    FImageTransferObjects, FStreamData.TotalWidth, FStreamData.TotalHeight,
                    FStreamData.OriginalLines, FStreamData.OriginalBytesPerLine, *Device);
                FMipTransferObjects.clear();
                // One empty array for each stored level, none when HighMipIndex is -1.
                // GetMipmapTransferObject fills them on first use.
                FMipTransferObjects.resize(size_t(std::max(0, FStreamData.HighMipIndex + 1)));
            } else if (FBitmap.isNull() || !FBitmapLocked) {
                // The stored lines in the cache file's format, decoded into
                // 32-bit pixels. What the file does not hold stays zero.
                const int32_t lines = std::max(0, FStreamData.OriginalLines);
                const int32_t bytesPerLine = std::max(0, FStreamData.OriginalBytesPerLine);
                std::vector<uint8_t> stored(size_t(lines) * size_t(bytesPerLine), 0);
                BitmapStream->SetPosition(ZRL_Bitmap_FirstLinePos);
                for (int32_t k = 0; k < lines; ++k)
                    if (BitmapStream->ReadBuffer(stored.data() + size_t(k) * size_t(bytesPerLine), bytesPerLine) !=
                        bytesPerLine)
                        break;
                if (!ZRL_DecodeSurfaceToARGB32(stored.data(), uint32_t(bytesPerLine), lines, FProperties.Format,
                                               FStreamData.TotalWidth, FStreamData.TotalHeight, FBitmap))
                    ImageManagerLog(QStringLiteral("EnterImageAccessArea[") + FProperties.RGBFileName +
                                    QStringLiteral("] cannot read format ") + D3DFormatToStr(FProperties.Format));
                FBitmapLocked = !FBitmap.isNull();
                IsWithinImageAccessAreaFBitmap = FBitmapLocked;
            }
            const int64_t spent = ProgramClockMS() - start;
            // A read of less than a millisecond is recorded as 1, the same value an entry gets
            // that found its data in memory.
            Statistics_HDtoRAMTime_Last = spent <= 0 ? 1 : uint32_t(spent);
            // With a device the entry counts even if no tile could be made. GetImageTransferObject
            // then returns null, and a later entry tries to build the tiles again.
            result = Device != nullptr || FBitmapLocked;
        }
    } catch (const std::exception& e) {
        result = false;
        ImageManagerLog(QStringLiteral("EnterImageAccessArea[") + FProperties.RGBFileName +
                        QStringLiteral("] exception: ") + QString::fromLocal8Bit(e.what()));
    }
    if (!result) {
        // Searched by token and not by thread, because the same thread may hold an earlier entry
        // that succeeded and must stay. The entry is missing only if adding it to the list threw.
        const auto it = std::find_if(ImageAccessThreadList.begin(), ImageAccessThreadList.end(),
                                     [&](const TAccessEntry& E) { return E.Token == token; });
        if (it != ImageAccessThreadList.end())
            RemoveAccessEntry(it);
        else if (ImageAccessThreadList.empty())
            ReleaseAccessData();
        ImageManagerLog(QStringLiteral("EnterImageAccessArea[") + FProperties.RGBFileName +
                        QStringLiteral("] FAILED"));
    }
    if (pErrorAppeared)
        *pErrorAppeared = !result;
    if (pToken)
        *pToken = result ? token : 0;
    return result;
}

// The caller holds ImageAccessCS. Whoever removes the last entry also frees the loaded data, so it
// lives exactly as long as someone is listed.
void TZRL_Bitmap::RemoveAccessEntry(std::vector<TAccessEntry>::iterator It) {
    ImageAccessThreadList.erase(It);
    if (ImageAccessThreadList.empty())
        ReleaseAccessData();
}

// Removes the first entry of the calling thread, so it must run on the thread that entered. A
// thread with several entries has to call it once for each; without an entry it does nothing.
void TZRL_Bitmap::LeaveImageAccessArea() {
    std::lock_guard guard(ImageAccessCS);
    const std::thread::id me = std::this_thread::get_id();
    const auto it = std::find_if(ImageAccessThreadList.begin(), ImageAccessThreadList.end(),
                                 [&](const TAccessEntry& E) { return E.Thread == me; });
    if (it != ImageAccessThreadList.end())
        RemoveAccessEntry(it);
}

// Removes exactly the entry that got this token, from whatever thread. A token that is no longer
// listed does nothing, so leaving twice does no harm to other readers.
void TZRL_Bitmap::LeaveImageAccessArea(uint64_t Token) {
    std::lock_guard guard(ImageAccessCS);
    const auto it = std::find_if(ImageAccessThreadList.begin(), ImageAccessThreadList.end(),
                                 [&](const TAccessEntry& E) { return E.Token == Token; });
    if (it != ImageAccessThreadList.end())
        RemoveAccessEntry(it);
}

// Builds the tiles for one picture or mip level, then copies the stored lines into them from the
// stream's current position, which the caller must have set. It returns false only when a tile
// cannot be allocated; without lines to read the tiles stay zeroed and the result is true.
bool TZRL_Bitmap::PrepareTransferObjects(TZRL_TransferObjectArray& Objects, int32_t Width, int32_t Height,
                                         int32_t Lines, int32_t BytesPerLine,
                                         TZRL_BitmapTileDevice& Device) const {
    std::lock_guard guard(ImageAccessCS);
    const D3DFORMAT format = FProperties.Format;
    const float bpp = D3DFormatBytesPerPixel(format);
    const bool dxt = ZRL_IsDXTFormat(format);
    uint32_t capW = Device.MaxTextureWidth, capH = Device.MaxTextureHeight;
    bool built = false;
    while (!built) {
        // Each attempt starts from nothing, since smaller caps change the position of the tiles
        // and not just their size.
        Objects.Clear();
        const std::vector<TZRL_TileRect> layout =
            ZRL_Bitmap_TileLayout(Width, Height, capW, capH, &Objects.RowCount, &Objects.RowLength);
        built = true;
        for (const TZRL_TileRect& r : layout) {
            std::unique_ptr<uint8_t[]> data;
            uint32_t pitch = 0;
            if (!Device.CreateTile(uint32_t(r.Width), uint32_t(r.Height), format, data, pitch)) {
                ImageManagerLog(QStringLiteral("PrepareTransferObjects CreateTransferTexture(") +
                                QString::number(r.Width) + QLatin1Char('x') + QString::number(r.Height) +
                                QStringLiteral(") failed: out of memory"));
                // The failed tile sets the new caps: 2048 x 1024 leads to 1024 x 512. A tile with
                // a side below 512 ends the attempt, so the retries cannot go on for ever.
                if (r.Width >= 512 && r.Height >= 512) {
                    capW = uint32_t(r.Width / 2);
                    capH = uint32_t(r.Height / 2);
                    ImageManagerLog(QStringLiteral("-> Retry with halfed size(") + QString::number(capW) +
                                    QLatin1Char('x') + QString::number(capH) + QStringLiteral(")..."));
                    built = false;
                    break;
                }
                ImageManagerLog(QStringLiteral("-> Exit..."));
                Objects.Clear();
                return false;
            }
            TZRL_TransferObject tile;
            tile.XPos = r.XPos;
            tile.YPos = r.YPos;
            tile.Width = uint32_t(r.Width);
            tile.Height = uint32_t(r.Height);
            tile.Format = format;
            // Stays valid when data is moved into TileData below: the move hands over the pointer,
            // not the bytes, and a growing vector does the same.
            tile.Data = data.get();
            tile.Pitch = pitch;
            tile.FieldIndex = Objects.FieldLength;
            tile.BytesPerLine = uint32_t(std::lround(double(r.Width) * bpp));
            Objects.TransferObjects.push_back(tile);
            Objects.TileData.push_back(std::move(data));
            ++Objects.FieldLength;
        }
    }
    // The lines, read from the stream's position on, spread over the tiles of
    // the tile row that holds them.
    if (!BitmapStream || Lines <= 0 || BytesPerLine <= 0)
        return true;
    // A stored DXT line is a row of 4 x 4 blocks: four pixel rows.
    const int32_t step = dxt ? 4 : std::max(1, Height / Lines);
    std::vector<uint8_t> line(static_cast<size_t>(BytesPerLine), 0);
    int32_t counter = 0, previousY = -1;
    for (int32_t l = 0; l < Lines; ++l) {
        const int32_t n = BitmapStream->ReadBuffer(line.data(), BytesPerLine);
        // A short read is padded with zeros; otherwise the end of the previous line, still in the
        // buffer, would be copied again.
        if (n < BytesPerLine)
            std::fill(line.begin() + std::max(0, n), line.end(), uint8_t(0));
        const int32_t py = l * step;
        size_t first = Objects.TransferObjects.size();
        // Finds the leftmost tile of the tile row that contains py. The tiles to its right follow
        // it directly in the list, as ZRL_Bitmap_TileLayout made them.
        for (size_t i = 0; i < Objects.TransferObjects.size(); ++i) {
            const TZRL_TransferObject& t = Objects.TransferObjects[i];
            if (t.XPos == 0 && t.YPos <= py && py < t.YPos + int32_t(t.Height)) {
                first = i;
                break;
            }
        }
        // The line has been read all the same, so the stream stays in step for the next one.
        if (first == Objects.TransferObjects.size())
            continue;
        const int32_t rowY = Objects.TransferObjects[first].YPos;
        if (rowY != previousY)
            counter = 0;
        previousY = rowY;
        const uint32_t tileRows =
            dxt ? Objects.TransferObjects[first].Height / 4 : Objects.TransferObjects[first].Height;
        // Lines beyond the tile's height are dropped, as copying them would write past its buffer.
        if (uint32_t(counter) < tileRows) {
            int64_t offset = 0, left = BytesPerLine;
            for (size_t i = first; i < Objects.TransferObjects.size() && left > 0; ++i) {
                TZRL_TransferObject& t = Objects.TransferObjects[i];
                if (t.YPos != rowY)
                    break;
                // The smallest of the tile's share of the line, the room in one tile row and the
                // bytes left. The last limit matters for the rightmost tile, which may be wider
                // than the rest of the picture.
                const int64_t take = std::min<int64_t>({int64_t(t.BytesPerLine), int64_t(t.Pitch), left});
                std::memcpy(Objects.TileData[i].get() + size_t(counter) * t.Pitch, line.data() + offset,
                            size_t(take));
                offset += take;
                left -= take;
            }
        }
        ++counter;
    }
    return true;
}

const TZRL_TransferObject* TZRL_Bitmap::GetImageTransferObject(int32_t X, int32_t Y) const {
    // Another reader may be building tiles that an earlier entry could not
    // get; tiles once handed out stay until the last reader leaves.
    std::lock_guard guard(ImageAccessCS);
    for (const TZRL_TransferObject& t : FImageTransferObjects.TransferObjects)
        if (t.XPos <= X && X < t.XPos + int32_t(t.Width) && t.YPos <= Y && Y < t.YPos + int32_t(t.Height))
            return &t;
    return nullptr;
}

// Gives the tile of a mip level that covers X, Y in that level's own pixels, or null outside the
// access area, for a level the file does not hold or for a point no tile covers. It needs an entry
// made with a Device, and that device must last until the last reader leaves, since it is used
// again here.
const TZRL_TransferObject* TZRL_Bitmap::GetMipmapTransferObject(int32_t MipLevel, int32_t X,
                                                                int32_t Y) const {
    std::lock_guard guard(ImageAccessCS);
    if (!BitmapStream || MipLevel < 0 || MipLevel > FStreamData.HighMipIndex ||
        MipLevel >= int32_t(FMipTransferObjects.size()))
        return nullptr;
    // A level's tiles are built once, on first use.
    TZRL_TransferObjectArray& objects = FMipTransferObjects[size_t(MipLevel)];
    if (objects.TransferObjects.empty() && FTileDevice) {
        const auto k = size_t(MipLevel);
        // The levels share one stream, so the position has to be set for each;
        // PrepareTransferObjects reads on from wherever the stream stands.
        BitmapStream->SetPosition(FStreamData.MipStreamStartPos[k]);
        PrepareTransferObjects(objects, FStreamData.MipWidth[k], FStreamData.MipHeight[k],
                               FStreamData.MipLines[k], FStreamData.MipBytesPerLine[k], *FTileDevice);
    }
    for (const TZRL_TransferObject& t : objects.TransferObjects)
        if (t.XPos <= X && X < t.XPos + int32_t(t.Width) && t.YPos <= Y && Y < t.YPos + int32_t(t.Height))
            return &t;
    return nullptr;
}

// Index 0 is the first reduced level, not the full-size picture. Outside the access area the
// stream is closed and the answer is 0.
int32_t TZRL_Bitmap::GetMipWidth(int32_t Index) const {
    if (!BitmapStream || Index < 0 || Index > FStreamData.HighMipIndex || Index >= ZRL_MaxMipLevels)
        return 0;
    return FStreamData.MipWidth[size_t(Index)];
}

int32_t TZRL_Bitmap::GetMipHeight(int32_t Index) const {
    if (!BitmapStream || Index < 0 || Index > FStreamData.HighMipIndex || Index >= ZRL_MaxMipLevels)
        return 0;
    return FStreamData.MipHeight[size_t(Index)];
}

// Hands out the bitmap's memory without copying it. The lock covers this call only; Bits stays
// valid because the caller is listed as a reader, so the caller must not use it after leaving the
// access area.
bool TZRL_Bitmap::BitmapPixels(const uint8_t*& Bits, int32_t& Width, int32_t& Height,
                               int64_t& BytesPerLine) const {
    std::lock_guard guard(ImageAccessCS);
    if (!IsWithinImageAccessAreaFBitmap || !FBitmapLocked || FBitmap.isNull() || FBitmap.depth() != 32)
        return false;
    Bits = FBitmap.constBits();
    Width = FBitmap.width();
    Height = FBitmap.height();
    BytesPerLine = FBitmap.bytesPerLine();
    return true;
}

// The colour in the stored picture of TotalWidth x TotalHeight, which is two pixels larger each
// way than FWidth x FHeight. The bitmap is used first, then the tiles. 0 also stands for a point
// outside or data not loaded, so it cannot be told from a pixel whose value is 0.
uint32_t TZRL_Bitmap::ImagePixelColorAt(int32_t X, int32_t Y) const {
    // Another thread may be loading the other form meanwhile.
    std::lock_guard guard(ImageAccessCS);
    if (IsWithinImageAccessAreaFBitmap && FBitmapLocked && !FBitmap.isNull()) {
        if (X < 0 || Y < 0 || X >= FBitmap.width() || Y >= FBitmap.height())
            return 0;
        uint32_t v;
        std::memcpy(&v, FBitmap.constScanLine(Y) + size_t(X) * 4, 4);
        return v;
    }
    if (!IsWithinImageAccessAreaFTransferObject)
        return 0;
    const TZRL_TransferObject* t = GetImageTransferObject(X, Y);
    // DXT tiles hold compressed blocks and no single pixels to pick out, so they give 0; such a
    // picture has to be entered without a device to be read by pixel.
    if (!t || !t->Data || ZRL_IsDXTFormat(t->Format))
        return 0;
    uint32_t v;
    std::memcpy(&v, t->Data + size_t(Y - t->YPos) * t->Pitch + size_t(X - t->XPos) * 4, 4);
    return v;
}

// The description has a lock of its own, so that ImageDescr need not wait while a load holds
// ImageAccessCS.
void TZRL_Bitmap::PublishDescription() {
    std::lock_guard guard(FDescriptionCS);
    FDescription = {FProperties.RGBFileName, FWidth, FHeight, FStreamData.OriginalWidth,
                    FStreamData.OriginalHeight};
}

// Each ratio is read and written whole, but the two are stored one after the other, so a reader
// may briefly see a new one beside an old one.
void TZRL_Bitmap::PublishAspectRatios() {
    FPublishedAspectRatio.store(FStreamData.AspectRatio, std::memory_order_relaxed);
    FPublishedOriginalAspectRatio.store(FStreamData.OriginalAspectRatio, std::memory_order_relaxed);
}

// Works on a copy of the published description and builds the text outside the lock. With an empty
// LineBreaker the short form reads like "a.jpg (256x128) (Original: 512x256)"; the second part
// appears only if a side was reduced.
QString TZRL_Bitmap::ImageDescr(bool ShortVersion, const QString& LineBreaker) const {
    TPublishedDescription d;
    {
        std::lock_guard guard(FDescriptionCS);
        d = FDescription;
    }
    QString s = ShortVersion ? ExtractFileNameAny(d.RGBFileName) : d.RGBFileName;
    s += LineBreaker + QStringLiteral(" (") + QString::number(d.Width) + QLatin1Char('x') +
         QString::number(d.Height) + QLatin1Char(')');
    if (d.Width < d.OriginalWidth || d.Height < d.OriginalHeight)
        s += LineBreaker + QStringLiteral(" (Original: ") + QString::number(d.OriginalWidth) +
             QLatin1Char('x') + QString::number(d.OriginalHeight) + QLatin1Char(')');
    return s;
}

void TZRL_Bitmap::SetThumbRectFromSize() {
    FThumbnailSize = ZRL_Bitmap_ThumbnailSize;
    FThumbRect = ZRL_Bitmap_CalcThumbRect(FStreamData.TotalWidth, FStreamData.TotalHeight,
                                          ZRL_Bitmap_ThumbnailSize, ZRL_Bitmap_ThumbnailSize);
    // Taken from the rectangle in whole pixels, so it can differ slightly from the picture's own
    // ratio.
    FThumbRect_Aspectratio = double(FThumbRect.width()) / double(std::max(1, FThumbRect.height()));
}

// Loads the thumbnail from its file on first use and keeps it. A failed load is not remembered, so
// the next call tries again. The returned QImage shares its pixels by reference count and stays
// usable if the member is replaced.
QImage TZRL_Bitmap::GetThumbnailBitmap() {
    std::lock_guard guard(ThumbAccessCS);
    if (FThumbnailBitmap.isNull() && FThumbnailSize > 0 && !FTempBufferFileNameThumbnail.isEmpty()) {
        QImage loaded(FTempBufferFileNameThumbnail);
        if (!loaded.isNull())
            FThumbnailBitmap = loaded.convertToFormat(QImage::Format_ARGB32);
    }
    return FThumbnailBitmap;
}

void TZRL_Bitmap::DrawThumbnailToCanvas(QPainter& aCanvas, const QRect& aDrawRect) {
    const QImage thumb = GetThumbnailBitmap();
    if (thumb.isNull())
        return;
    // Saved and restored so that the smoothing hint does not stay set on the caller's painter.
    aCanvas.save();
    aCanvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    aCanvas.drawImage(aDrawRect, thumb);
    aCanvas.restore();
}

void TZRL_Bitmap::DrawThumbnailToCanvasFillRect(QPainter& aCanvas, const QRect& aDrawRect) {
    for (const QRect& square : ZRL_Bitmap_FillRectSquares(aDrawRect))
        DrawThumbnailToCanvas(aCanvas, square);
}

// ---- File information --------------------------------------------------------

namespace {

// The stored data of a file in the general cache list, refreshed from disk
// when asked; without the list, the disk itself.
TFileInfoData StoredFileInfos(const QString& FileName) {
    TFileInfoData infos;
    if (FileName.isEmpty())
        return infos;
    if (CachedFilesManager) {
        // The entry belongs to the list, so its data is copied while the list is locked. A file
        // without an entry gives zeros, which later count as nothing recorded.
        CachedFilesManager->Enter_Access_CS();
        if (TCachedFileInfos* e = CachedFilesManager->GetFileInfos(FileName, true))
            infos = e->FileInfos();
        CachedFilesManager->Leave_Access_CS();
        return infos;
    }
    GetFileInfoData(FileName, infos);
    return infos;
}

} // namespace

// Notes the state of the source files that IsUpToDate later compares with. Without an alpha file
// its record is reset to zeros, so no data of an earlier one remains.
void TZRL_Bitmap::RecordFileInfos() {
    FCachedByHandlFileInfos_RGB = StoredFileInfos(FProperties.RGBFileName);
    FCachedByHandlFileInfos_A =
        FProperties.AlphaFileName.isEmpty() ? TFileInfoData{} : StoredFileInfos(FProperties.AlphaFileName);
}

// Whether a file is still as recorded, asked of the general cache list or, without it, of the
// disk. The list is locked by hand, so each return inside the block must call Leave_Access_CS
// first.
bool TZRL_Bitmap::FileInfosMatch(const QString& FileName, const TFileInfoData& Recorded) {
    if (CachedFilesManager) {
        CachedFilesManager->Enter_Access_CS();
        bool same = false;
        TCachedFileInfos* e = CachedFilesManager->GetFileInfos(FileName, true);
        if (e) {
            // Comes before the test for an empty record, so that a change the list notices now
            // counts even if nothing was recorded.
            const bool changed = e->Update(false);
            if (changed) {
                CachedFilesManager->Leave_Access_CS();
                return false;
            }
            if (ZeroInfos(Recorded)) {
                CachedFilesManager->Leave_Access_CS();
                return true;
            }
            same = e->Infos_UpToDate() && e->SameByHandleInfosAs(Recorded);
        }
        CachedFilesManager->Leave_Access_CS();
        return same;
    }
    if (ZeroInfos(Recorded))
        return true;
    TFileInfoData now;
    // A file whose data cannot be read, for instance because it was deleted, counts as changed.
    if (!GetFileInfoData(FileName, now))
        return false;
    return now.nFileSizeHigh == Recorded.nFileSizeHigh && now.nFileSizeLow == Recorded.nFileSizeLow &&
           now.ftLastWriteTime == Recorded.ftLastWriteTime && now.ftCreationTime == Recorded.ftCreationTime;
}

// With CheckForFileChangesOnly the flags FReady and FNeedsToReBuild are passed over and just the
// source files are compared.
bool TZRL_Bitmap::IsUpToDate(bool CheckForFileChangesOnly) {
    if (!CheckForFileChangesOnly && (!FReady || FNeedsToReBuild))
        return false;
    // A program resource (a name without extension) never changes.
    if (!ExtractFileExtAny(FProperties.RGBFileName).isEmpty() &&
        !FileInfosMatch(FProperties.RGBFileName, FCachedByHandlFileInfos_RGB))
        return false;
    // An alpha file without recorded data is left out of the comparison and cannot make the image
    // out of date.
    if (!FProperties.AlphaFileName.isEmpty() && !ZeroInfos(FCachedByHandlFileInfos_A) &&
        !ExtractFileExtAny(FProperties.AlphaFileName).isEmpty() &&
        !FileInfosMatch(FProperties.AlphaFileName, FCachedByHandlFileInfos_A))
        return false;
    return true;
}

bool TZRL_Bitmap::Reload() {
    bool refused = false;
    return Reload(refused);
}

// Prepares the image again with its present properties, but not while anyone is inside the access
// area, as their data would be replaced under them. Refused tells that case from a failed
// preparation, so the caller can try again later. The lock is held to the end, so no other thread
// can enter meanwhile.
bool TZRL_Bitmap::Reload(bool& Refused) {
    std::lock_guard guard(ImageAccessCS);
    Refused = !ImageAccessThreadList.empty();
    if (Refused)
        return false;
    // A source queued because its cache file had gone or was damaged would
    // otherwise count as up to date and fail again at every entry.
    if (FReady && !FNeedsToReBuild) {
        // Opened only as a test of the cache file. With no reader listed nobody would close the
        // stream later, so it is closed at once.
        if (OpenCacheFile())
            CloseCacheStream();
        else
            FNeedsToReBuild = true;
    }
    // Passes a copy, so that the argument does not change if FProperties is written during the
    // call.
    AssignImage(TZRL_BitmapProperties(FProperties));
    return Reloaded;
}

} // namespace marlith
