/*
 * Builds, caches and serves the peak overview of an audio stream, from which its waveform is
 * drawn. A command gets a shared overview through AddOrUpdateAudioGraphicDataStream, which queues
 * it; the builder's thread takes it from the queue, loads its cache file or decodes the source,
 * and has the using commands repaint. ReadGraphicDataSamples then serves peaks from the level that
 * fits the zoom. The overview's lock guards its data and is held during a build. The builder's
 * lock guards the two lists and the users, and a build takes it inside the overview's lock.
 */
#include "audio/ZRL_AudioGraphicDataStreamReader.h"

#include "audio/ZRL_AudioStreamReader.h"
#include "audio/ZRL_AudioStreamReaderManager.h"
#include "audio/ZRL_AudioStreamReader_RendererFilter.h"
#include "core/CachedFile_Manager.h"
#include "core/HighPerformanceTimer.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "platform/os/SaveFileCommit.h"
#include "platform/os/ThreadUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <sys/stat.h>

namespace marlith {

namespace audiographic_detail {

// Has to stay 26 UTF-16 units long, because IdentificationOf and the header copy in
// PrepareAudioGraphicData use that length. A cache file with a different text is discarded when it
// is opened, so changing the text drops the existing cache files.
const QString Identification = QStringLiteral("KTR_AudioGraphicData[1.00]");
const QString ManagerLogSource = QStringLiteral("KTR AudioGraphicData-Manager");
// Positions count in steps of 100 ns, so 10,000 of them make a millisecond; the divisions by 10000
// below rest on this.
constexpr int64_t Units = 10000000;
constexpr int64_t BlockUnits = 10 * Units; // a build step: 10 s of the source
constexpr int64_t SliceUnits = Units;      // mixed 1 s at a time within a step
constexpr int64_t FarDeadlineMS = 10000000000LL;

std::atomic<TZRL_AudioGraphicDataStreamReaderManager*> PublishedBuilder{nullptr};
// Shared by the overviews and owned by the builder that created it. It is null before that builder
// exists and after it has ended, so code here loads the pointer afresh and tests it.
std::atomic<TCachedFileAccessManager*> GraphicDataCache{nullptr};

QString ShortTime(int64_t Position) {
    if (TGlobalMediaManager* m = GlobalMediaManager())
        return m->PositionToTimeStr(Position, true);
    return QString::number(Position / 10000) + QStringLiteral("ms");
}

QString IdentificationOf(const TAudioGraphicDataStreamHeaderInfos& h) {
    return QString::fromUtf16(h.AGDStreamKennung, 26);
}

// Size, write time and creation time decide whether a cache file still fits its source. The
// volume, file index and link count from AudioGraphicData_SourceFileInfos are stored but not
// compared, so a difference in those alone keeps the cache file.
bool SameSource(const TFileInfoData& A, const TFileInfoData& B) {
    return A.nFileSizeHigh == B.nFileSizeHigh && A.nFileSizeLow == B.nFileSizeLow &&
           A.ftLastWriteTime.dwLowDateTime == B.ftLastWriteTime.dwLowDateTime &&
           A.ftLastWriteTime.dwHighDateTime == B.ftLastWriteTime.dwHighDateTime &&
           A.ftCreationTime.dwLowDateTime == B.ftCreationTime.dwLowDateTime &&
           A.ftCreationTime.dwHighDateTime == B.ftCreationTime.dwHighDateTime;
}

} // namespace audiographic_detail

using namespace audiographic_detail;

bool AudioGraphicData_SourceFileInfos(const QString& FileName, TFileInfoData& Infos) {
    if (!GetFileInfoData(FileName, Infos))
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(FileName).constData(), &st) == 0) {
        Infos.dwVolumeSerialNumber = uint32_t(st.st_dev);
        Infos.nFileIndexHigh = uint32_t(uint64_t(st.st_ino) >> 32);
        Infos.nFileIndexLow = uint32_t(uint64_t(st.st_ino) & 0xFFFFFFFFu);
        Infos.nNumberOfLinks = uint32_t(st.st_nlink);
    }
    return true;
}

// One level per decimal digit of the record count, which is enough to get down to a single record:
// 12345 records give 5 levels of 1235, 124, 13, 2 and 1 records.
int32_t AudioGraphicData_SubLevelCount(int64_t Records) {
    if (Records <= 0)
        return 0;
    return int32_t(QString::number(Records).size());
}

// Full scale 1.0 is stored as 200, which leaves room for peaks up to about 1.27 before the byte
// saturates at 255. ReadGraphicDataSamples divides by 200 again. A peak of 0.5 is stored as 100,
// one below 0.005 as 0.
uint8_t AudioGraphicData_PeakByte(double Peak) {
    const double v = std::trunc(std::abs(Peak) * 200.0);
    return v >= 255.0 ? uint8_t(255) : uint8_t(v);
}

TZRL_AudioGraphicDataStreamReaderManager* PublishedAudioGraphicDataStreamReaderManager() {
    return PublishedBuilder.load();
}

// ----- the overview ---------------------------------------------------------------------------

TZRL_AudioGraphicDataStreamReader::TZRL_AudioGraphicDataStreamReader(
    TZRL_AudioGraphicDataStreamReaderManager* Manager, const QString& FileName, int32_t UsedStreamIndex)
    : FParentManager(Manager), FFileName(FileName), FUsedStreamIndex(std::max(0, UsedStreamIndex)) {
    // AddOrUpdateAudioGraphicDataStream forms its list key the same way, with the same clamp of
    // the index to 0. If the two differed, RemoveFromLists would not find the entry.
    FFileNameIdentificator =
        FFileName + QLatin1Char('[') + QString::number(FUsedStreamIndex) + QLatin1Char(']');
    bool repaint;
    {
        std::lock_guard guard(FAccessCS);
        // Takes over an existing cache file but starts no build, so an overview with a valid file
        // can be drawn before the builder's thread gets to it.
        repaint = OpenGraphicDataFile(false, true);
    }
    (void)repaint; // no users yet
}

TZRL_AudioGraphicDataStreamReader::~TZRL_AudioGraphicDataStreamReader() {
    FIsDestroying.store(true);
}

bool TZRL_AudioGraphicDataStreamReader::Closing() const {
    return FIsDestroying.load() || (FParentManager && FParentManager->Closing());
}

void TZRL_AudioGraphicDataStreamReader::Log(const QString& Text) const {
    AudioStreamManagerLog(Text, ManagerLogSource);
}

// Waits while a build runs, because PrepareAudioGraphicData holds the same lock for the whole
// build. The getters for channels, records and levels wait too, whereas ReadGraphicDataSamples
// gives up at once.
QString TZRL_AudioGraphicDataStreamReader::GraphicDataFileName() {
    std::lock_guard guard(FAccessCS);
    return FGraphicDataFileName;
}

int32_t TZRL_AudioGraphicDataStreamReader::NumAudioChannels() {
    std::lock_guard guard(FAccessCS);
    return FStreamHeaderInfos.NumAudioChannels;
}

int64_t TZRL_AudioGraphicDataStreamReader::RecordCount() {
    std::lock_guard guard(FAccessCS);
    const int32_t ch = FStreamHeaderInfos.NumAudioChannels;
    return ch > 0 ? (FGraphicDataStream_MasterLevel.size() - AudioGraphicDataHeaderSize) / ch : 0;
}

int32_t TZRL_AudioGraphicDataStreamReader::SubLevelCountNow() {
    std::lock_guard guard(FAccessCS);
    return int32_t(FGraphicDataStream_SubLevel.size());
}

// The users are guarded by the builder's lock and not by the overview's, so a command can join or
// leave while a build holds the latter.
void TZRL_AudioGraphicDataStreamReader::UsingCommand_Add(TCustomCommand* UsingCommand) {
    if (!UsingCommand || !FParentManager)
        return;
    std::lock_guard guard(FParentManager->FAccessCS);
    FUsingCommands.insert(UsingCommand);
}

void TZRL_AudioGraphicDataStreamReader::UsingCommand_Remove(TCustomCommand* UsingCommand) {
    if (!FParentManager)
        return;
    std::lock_guard guard(FParentManager->FAccessCS);
    FUsingCommands.erase(UsingCommand);
    // Once the last user has left, the lists give up their references. The caller has to hold one
    // of its own during this call, as ReleaseAudioGraphicDataStream does, or the overview could be
    // destroyed inside its own method. RemoveFromLists takes the builder's lock a second time, so
    // that lock has to be recursive.
    if (FUsingCommands.empty())
        FParentManager->RemoveFromLists(this);
}

int32_t TZRL_AudioGraphicDataStreamReader::UsingCommandsCount() {
    if (!FParentManager)
        return 0;
    std::lock_guard guard(FParentManager->FAccessCS);
    return int32_t(FUsingCommands.size());
}

void TZRL_AudioGraphicDataStreamReader::ForceCreateAudioGraphicData(bool ForceRefresh) {
    // The flags are set before the overview is queued, so the builder's thread finds them when it
    // takes the entry. Forcing creation lifts the drive check but keeps a valid cache file;
    // ForceRefresh discards that file as well.
    FForcedCreationNextTime.store(true);
    if (ForceRefresh)
        FForcedRefreshNextTime.store(true);
    if (!FParentManager)
        return;
    {
        std::lock_guard guard(FParentManager->FAccessCS);
        auto it = FParentManager->FStreamList.find(FFileNameIdentificator);
        if (it != FParentManager->FStreamList.end())
            FParentManager->FStreamsToDoList.emplace(FFileNameIdentificator, it->second);
    }
    FParentManager->FWorkToDoEvent.SetEvent();
}

void TZRL_AudioGraphicDataStreamReader::RefreshUsingCommands() {
    if (!FParentManager)
        return;
    // A command that wants to leave waits in UsingCommand_Remove until the loop is done, so
    // another thread cannot change the users under it.
    std::lock_guard guard(FParentManager->FAccessCS);
    for (TCustomCommand* c : FUsingCommands)
        c->RefreshFromThread();
}

// Expects the overview's lock to be held and FGraphicDataFileName to be set, since that names the
// file to remove. Afterwards the overview is neither available nor ready, so
// PrepareAudioGraphicData sees that it needs a build.
void TZRL_AudioGraphicDataStreamReader::DiscardCacheFile(const QString& Reason) {
    Log(QStringLiteral("Delete AudioGraphicData[") + FFileNameIdentificator + QStringLiteral("]: ") + Reason);
    QFile::remove(FGraphicDataFileName);
    if (TCachedFileAccessManager* cache = GraphicDataCache.load()) {
        cache->Enter_Access_CS();
        TCachedFileInfos* e = cache->GetFileInfos(FGraphicDataFileName, false);
        if (e)
            cache->DeleteFileInfos(e, -1);
        cache->Leave_Access_CS();
    }
    FHasMasterStream = false;
    FGraphicDataStream_MasterLevel.clear();
    FreeSubLevels();
    FGraphicDataAvailable.store(false);
    FGraphicDataReady.store(false);
}

// Loads the cache file if it fits the source and discards it otherwise; the overview's lock must
// be held. The result tells whether a forced refresh took away a stream that users may have drawn.
// Without a usable file, DontCreateEmptyStream decides between no stream and an empty one, and
// both count as not available and not ready.
bool TZRL_AudioGraphicDataStreamReader::OpenGraphicDataFile(bool ForceRefresh, bool DontCreateEmptyStream) {
    bool repaint = false;
    QString idName, sizeAndAge;
    GetFileIdentificationString(FFileName, idName, sizeAndAge, true, true);
    if (idName.isEmpty())
        idName = FFileName;
    const bool refresh = ForceRefresh || FForcedRefreshNextTime.exchange(false);
    QString folder;
    if (TCachedFileAccessManager* cache = GraphicDataCache.load())
        folder = cache->CacheLocation();
    else
        folder = TCachedFileAccessManager::DefaultLocation(QStringLiteral("AudioGraphicDataFiles"));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString name = folder + QStringLiteral("AGD_") + BuildCachedFileID(idName, 100, true) + sizeAndAge +
                         QLatin1Char('[') + QString::number(FUsedStreamIndex) + QStringLiteral("].agd");
    if (refresh) {
        if (FHasMasterStream)
            repaint = true;
        // DiscardCacheFile removes the file named by this field, so a refresh before the first
        // opening needs the name set here.
        if (FGraphicDataFileName.isEmpty())
            FGraphicDataFileName = name;
        DiscardCacheFile(QStringLiteral("Forced refresh"));
    }
    // BuildSubLevels keeps existing levels when their number is unchanged, so the levels of
    // another cache file have to go first or they would pass for this one's.
    if (name.compare(FGraphicDataFileName, Qt::CaseInsensitive) != 0)
        FreeSubLevels();
    FGraphicDataFileName = name;
    FHasMasterStream = false;
    FGraphicDataStream_MasterLevel.clear();
    FGraphicDataReady.store(true);
    QFile file(name);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        FGraphicDataStream_MasterLevel = file.readAll();
        file.close();
        FHasMasterStream = true;
        if (FGraphicDataStream_MasterLevel.size() < AudioGraphicDataHeaderSize) {
            DiscardCacheFile(QStringLiteral("Broken chache file (too small)"));
        } else {
            TAudioGraphicDataStreamHeaderInfos h;
            std::memcpy(&h, FGraphicDataStream_MasterLevel.constData(), sizeof(h));
            TFileInfoData now;
            // A source that cannot be read counts as changed. The channel count is checked along
            // with it because it is the size of one record, on which every offset into the stream
            // depends.
            const bool sourceThere = AudioGraphicData_SourceFileInfos(FFileName, now);
            if (IdentificationOf(h).compare(Identification, Qt::CaseInsensitive) != 0) {
                DiscardCacheFile(QStringLiteral("Wrong identification"));
            } else if (h.GraphicDataPeakRaster_Hz != FGraphicDataPeakRaster_Hz) {
                DiscardCacheFile(QStringLiteral("Wrong graphic resolution[") +
                                 QString::number(h.GraphicDataPeakRaster_Hz) + QStringLiteral("Hz]"));
            } else if (!sourceThere || !SameSource(now, h.CachedSourceByHandleFileInfos) ||
                       h.NumAudioChannels <= 0 || h.NumAudioChannels > GraphicDataChannelsMAX) {
                DiscardCacheFile(QStringLiteral("Source file changed"));
            } else {
                FStreamHeaderInfos = h;
                if (TCachedFileAccessManager* cache = GraphicDataCache.load())
                    cache->RegisterFileAccess(name, FFileName, QStringLiteral("GraphicData"));
                BuildSubLevels();
            }
        }
    }
    if (!FHasMasterStream) {
        FreeSubLevels();
        FGraphicDataReady.store(false);
        if (!DontCreateEmptyStream) {
            FHasMasterStream = true;
            FGraphicDataStream_MasterLevel.clear();
        }
    }
    if (!FHasMasterStream)
        FGraphicDataReady.store(false);
    // A file with nothing behind its header has no record to draw and counts as not available.
    FGraphicDataAvailable.store(FHasMasterStream &&
                                FGraphicDataStream_MasterLevel.size() > AudioGraphicDataHeaderSize);
    return repaint;
}

// Level 1 holds, per channel, the maximum of ten records of the master stream, and each further
// level does the same with the one before it, so a short click survives at the coarsest zoom. The
// levels have no header in front.
void TZRL_AudioGraphicDataStreamReader::BuildSubLevels() {
    const int32_t ch = FStreamHeaderInfos.NumAudioChannels;
    if (ch <= 0) {
        FreeSubLevels();
        return;
    }
    const int64_t records = (FGraphicDataStream_MasterLevel.size() - AudioGraphicDataHeaderSize) / ch;
    const int32_t levels = AudioGraphicData_SubLevelCount(records);
    // Compares the number of levels, not their contents. Whoever replaces the master stream has to
    // call FreeSubLevels first.
    if (levels == int32_t(FGraphicDataStream_SubLevel.size()))
        return;
    FGraphicDataStream_SubLevel.assign(size_t(levels), QByteArray());
    const uint8_t* src = reinterpret_cast<const uint8_t*>(FGraphicDataStream_MasterLevel.constData()) +
                         AudioGraphicDataHeaderSize;
    int64_t srcRecords = records;
    for (int32_t k = 0; k < levels; ++k) {
        // Rounded up so that a remainder gets its own record: 1235 records give 124, the last one
        // made from 5.
        const int64_t n = (srcRecords + 9) / 10;
        QByteArray& level = FGraphicDataStream_SubLevel[size_t(k)];
        level.resize(qsizetype(n * ch));
        auto* dst = reinterpret_cast<uint8_t*>(level.data());
        for (int64_t r = 0; r < n; ++r)
            for (int32_t c = 0; c < ch; ++c) {
                uint8_t m = 0;
                for (int64_t g = r * 10; g < std::min(srcRecords, r * 10 + 10); ++g)
                    m = std::max(m, src[g * ch + c]);
                dst[r * ch + c] = m;
            }
        src = reinterpret_cast<const uint8_t*>(level.constData());
        srcRecords = n;
    }
}

// Fills one peak per pixel column, at most GraphicDataPixelsMAX of them. It returns false and
// leaves the sample buffers untouched when there is nothing to draw yet. Either sample pointer may
// be null.
bool TZRL_AudioGraphicDataStreamReader::ReadGraphicDataSamples(
    int32_t ToNumberOfPixels, int64_t StartPosition, int64_t EndPosition, int64_t PlayFromPosition,
    int64_t PlayToPosition, float* SamplesPointer_AllMixedToMono,
    std::array<float, GraphicDataChannelsMAX>* SamplesPointer_Channel, int32_t NumberOfChannelsInUse,
    int32_t& NumberOfChannels, int32_t* UsedLevel) {
    // Drawing must not wait for a long build, so a lock that is taken counts as no data, with 0
    // channels. The users are told to repaint once the build is done.
    std::unique_lock guard(FAccessCS, std::try_to_lock);
    NumberOfChannels = guard.owns_lock() ? FStreamHeaderInfos.NumAudioChannels : 0;
    const int32_t pixels = std::min(ToNumberOfPixels, GraphicDataPixelsMAX);
    if (!guard.owns_lock() || !FGraphicDataReady.load() || !FGraphicDataAvailable.load() || pixels <= 0 ||
        NumberOfChannels <= 0 || !FHasMasterStream)
        return false;
    const int32_t ch = NumberOfChannels;
    const int64_t raster = FGraphicDataPeakRaster_Hz;
    // Turns a position into a record number, taking nothing from before the play-from position.
    // With a raster of 1000 Hz, position 20,000,000 is 1000 * 20,000,000 / 10000 / 1000 = record
    // 2000.
    auto recordOf = [&](int64_t P) { return (raster * std::max(P, PlayFromPosition) / 10000) / 1000; };
    const QByteArray* level = &FGraphicDataStream_MasterLevel;
    int64_t start = recordOf(StartPosition) * ch + AudioGraphicDataHeaderSize;
    int64_t end = recordOf(EndPosition) * ch + AudioGraphicDataHeaderSize;
    float bytesPerPixel = float(end - start) / float(pixels);
    int32_t k = 0;
    int64_t divisor = 1;
    // Moves to a coarser level while a column covers more than ten records. 60,000 stereo records
    // on 600 pixels are 200 bytes per column, above the limit of 20; level 1 with 6,000 records
    // gives exactly 20 and is used. Offsets into the levels leave out the header size that the
    // master stream needs.
    while (bytesPerPixel > float(10 * ch) && k < int32_t(FGraphicDataStream_SubLevel.size())) {
        ++k;
        divisor *= 10;
        level = &FGraphicDataStream_SubLevel[size_t(k - 1)];
        start = recordOf(StartPosition) / divisor * ch;
        end = recordOf(EndPosition) / divisor * ch;
        bytesPerPixel = float(end - start) / float(pixels);
    }
    if (UsedLevel)
        *UsedLevel = k;
    const auto* data = reinterpret_cast<const uint8_t*>(level->constData());
    const int64_t size = level->size();
    // A play-to position below 1 means that none is set.
    const int64_t playTo = PlayToPosition < 1 ? EndPosition : PlayToPosition;
    const int64_t spanFrom = std::max(StartPosition, PlayFromPosition);
    const int64_t spanTo = std::max(EndPosition, PlayFromPosition);
    const int32_t inUse = std::clamp(NumberOfChannelsInUse, 0, GraphicDataChannelsMAX);
    const int32_t chOut = std::min(ch, GraphicDataChannelsMAX);
    bool ended = false;
    for (int32_t j = 0; j < pixels; ++j) {
        float mono = 0.0f;
        std::array<float, GraphicDataChannelsMAX> values{};
        // Rounded down to whole records, or the channels would be swapped or mixed.
        const int64_t offset = start + int64_t(std::trunc(double(j) * bytesPerPixel)) / ch * ch;
        const int64_t position = StartPosition + int64_t(j) * (spanTo - spanFrom) / pixels;
        if (!ended && offset >= 0 && position < playTo) {
            const int64_t want = int64_t(std::trunc(bytesPerPixel));
            int64_t read = 0;
            int64_t at = offset;
            // Reads one record more than the column's width, hence at least one when a record
            // spans several columns. Stereo at 20 bytes per column reads 11 records, so
            // neighbouring columns overlap and rounding leaves no gap. At the end of the data the
            // column keeps what it has and later ones stay 0.
            while (read <= want) {
                if (at + ch > size) {
                    ended = true;
                    break;
                }
                for (int32_t c = 0; c < ch; ++c) {
                    const float v = float(data[at + c]) / 200.0f;
                    mono = std::max(mono, v);
                    if (c < chOut)
                        values[size_t(c)] = std::max(values[size_t(c)], v);
                }
                at += ch;
                read += ch;
            }
        }
        if (SamplesPointer_AllMixedToMono)
            SamplesPointer_AllMixedToMono[j] = mono;
        if (SamplesPointer_Channel) {
            for (int32_t c = chOut; c < inUse; ++c)
                values[size_t(c)] = 0.0f;
            SamplesPointer_Channel[j] = values;
        }
    }
    return true;
}

// One pass of the builder's thread over an overview: open the cache file and, if that gives no
// valid data and building is permitted, decode the source. The overview's lock is held to the end
// of the try block, so a reader that gets the lock does not see a half-built stream. A build that
// is stopped leaves the overview not available.
void TZRL_AudioGraphicDataStreamReader::PrepareAudioGraphicData() {
    bool repaint = false;
    std::unique_ptr<TZRL_AudioStreamReader> reader;
    try {
        std::lock_guard guard(FAccessCS);
        bool finished = false;
        if (!Closing() && QFileInfo::exists(FFileName)) {
            repaint = OpenGraphicDataFile(false, false);
            const bool valid = FGraphicDataAvailable.load() && FGraphicDataReady.load();
            // The program's settings know the drive of a path by its mount
            // point, so the whole path is asked about.
            const QString path = QFileInfo(FFileName).absoluteFilePath();
            // Without an AllowedDrive hook nothing is built unless it was forced.
            if (!valid &&
                (FForcedCreationNextTime.load() || (FParentManager && FParentManager->Hooks.AllowedDrive &&
                                                    FParentManager->Hooks.AllowedDrive(path)))) {
                Log(QStringLiteral("Building AudioGraphicData[") + FGraphicDataFileName +
                    QStringLiteral("] BEGIN [") +
                    QString::number(FParentManager ? FParentManager->ToDoCount() : 0) +
                    QStringLiteral("] remaining"));
                reader = std::make_unique<TZRL_AudioStreamReader>(nullptr, nullptr, -1, -1, nullptr, false,
                                                                  FFileName, FUsedStreamIndex);
            }
        } else {
            FHasMasterStream = false;
            FGraphicDataStream_MasterLevel.clear();
            FGraphicDataAvailable.store(false);
            FGraphicDataReady.store(false);
        }
        if (reader) {
            reader->WaitForGraphReady(600000);
            finished = false;
            int32_t channels = 0, rate = 0;
            if (reader->Loaded() && !Closing()) {
                TZRL_StreamingMediaDataObject* own = reader->OwnMediaData();
                if (TZRL_MediaStreamInfos* info =
                        own->MediaInformator()->GetAudioStreamInfos(FUsedStreamIndex)) {
                    FWaveDataLength = info->Duration();
                    const uint8_t* w = info->WaveFormatEx();
                    // In the WAVEFORMATEX layout the channel count is the 16-bit field at byte 2,
                    // behind the format tag. If the stream info or its format is missing, channels
                    // stays 0 and the build below is skipped.
                    if (w) {
                        uint16_t c;
                        std::memcpy(&c, w + 2, 2);
                        channels = c;
                        rate = info->AudioSampleRate();
                    }
                }
                if (FWaveDataLength <= 0)
                    FWaveDataLength = reader->MediaLength();
            }
            const int32_t stored = std::min(channels, GraphicDataChannelsMAX);
            if (stored > 0 && rate > 0 && FWaveDataLength > 0) {
                reader->OwnMediaData()->SetEndPos(FWaveDataLength);
                TWaveFormat fmt;
                fmt.Channels = stored;
                fmt.SampleRate = rate;
                fmt.BitsPerSample = 32;
                fmt.IsFloat = true;
                const int64_t lengthMS = FWaveDataLength / 10000;
                QByteArray master;
                // One byte per channel and millisecond: three minutes of stereo take 360,000 bytes
                // plus the header. Room for the header is set aside now and filled after the last
                // peak, so a stopped build leaves no cache file behind.
                master.reserve(qsizetype(lengthMS * stored + AudioGraphicDataHeaderSize));
                master.resize(AudioGraphicDataHeaderSize);
                std::vector<TSample64> buffer(size_t(rate) * size_t(SliceUnits / Units) + 1);
                std::vector<uint8_t> records;
                int64_t pos = 0;
                bool stop = false;
                const QString namePart = QFileInfo(FGraphicDataFileName).fileName();
                while (pos < FWaveDataLength && !stop) {
                    if (Closing() || !reader->Loaded()) {
                        stop = true;
                        break;
                    }
                    const int64_t blockEnd = std::min(pos + BlockUnits, FWaveDataLength);
                    QString text = QStringLiteral("Building AudioGraphicData[") + namePart +
                                   QStringLiteral("] ") + ShortTime(pos) + QStringLiteral(" of ") +
                                   ShortTime(FWaveDataLength) + QStringLiteral(" [") +
                                   QString::number(FParentManager ? FParentManager->ToDoCount() : 0) +
                                   QStringLiteral("] remaining");
                    if (FParentManager) {
                        FParentManager->SetProgress(FWaveDataLength, pos, text);
                        if (FParentManager->Pause() || FParentManager->Playing()) {
                            text = (FParentManager->Pause() ? QStringLiteral("Paused by user: ")
                                                            : QStringLiteral("Paused while playback: ")) +
                                   text;
                            FParentManager->SetProgress(FWaveDataLength, pos, text);
                            // pos is unchanged, so the same block is tried again after the wait,
                            // once the loop has checked for closing. The destructor sets this
                            // event, so a paused build does not hold it up.
                            FParentManager->FBreakEvent.WaitFor(1000);
                            continue;
                        }
                    }
                    Log(text);
                    // The block in slices of 1 s; one record per millisecond.
                    for (int64_t s = pos; s < blockEnd && !stop; s += SliceUnits) {
                        const int64_t sliceEnd = std::min(s + SliceUnits, blockEnd);
                        // Blocks and slices start on whole seconds, so just the last slice of the
                        // source can be shorter. A remainder below one millisecond gives no
                        // record.
                        const int64_t ms = (sliceEnd - s) / 10000;
                        const int32_t frames = int32_t(ms * rate / 1000);
                        if (frames <= 0)
                            continue;
                        // Cleared so that frames the read does not deliver count as silence and
                        // not as the previous slice's sound.
                        std::fill_n(buffer.begin(), frames, TSample64{});
                        int32_t got = 0;
                        if (reader->Request_ReadSamplesAndMixIntoBuffer(
                                0, s, s + ms * 10000, fmt, ProgramClockMS() + FarDeadlineMS,
                                FParentManager ? &FParentManager->FBreakEvent : nullptr))
                            got = reader->WaitFor_ReadSamplesAndMixIntoBuffer(
                                0, buffer.data(), 0.0f, 1.0f, fmt, frames, 1.0,
                                ProgramClockMS() + FarDeadlineMS,
                                FParentManager ? &FParentManager->FBreakEvent : nullptr, nullptr, 1000);
                        // A short read alone does not stop the build; the missing part is stored
                        // as silence. The build stops here if the stream's end is known and the
                        // source's ID string has changed, since the overview would otherwise mix
                        // peaks from two states of the file.
                        if (got < frames && reader->Renderer() &&
                            reader->Renderer()->EndOfStreamPosition() > 0 &&
                            reader->OwnMediaData()->CheckForChangedSourceIDString()) {
                            Log(QStringLiteral("Building AudioGraphicData[") + namePart +
                                QStringLiteral("] ") + ShortTime(s) + QStringLiteral(" of ") +
                                ShortTime(FWaveDataLength) + QStringLiteral(" BREAK (Source changed) [") +
                                QString::number(FParentManager ? FParentManager->ToDoCount() : 0) +
                                QStringLiteral("] remaining"));
                            stop = true;
                            break;
                        }
                        records.assign(size_t(ms) * size_t(stored), 0);
                        for (int64_t r = 0; r < ms; ++r) {
                            // Both limits are computed from the slice's start, so rounding errors
                            // do not add up. At 44100 Hz the records begin at frames 0, 44, 88 and
                            // so on, with record 10 at 441, which makes them 44 or 45 frames wide
                            // without gaps.
                            const int64_t f0 = r * rate / 1000;
                            const int64_t f1 = std::min<int64_t>((r + 1) * rate / 1000, frames);
                            for (int32_t c = 0; c < stored; ++c) {
                                double peak = 0.0;
                                for (int64_t f = f0; f < f1; ++f)
                                    peak = std::max(peak, std::abs(buffer[size_t(f)].F[size_t(c)]));
                                records[size_t(r * stored + c)] = AudioGraphicData_PeakByte(peak);
                            }
                        }
                        master.append(reinterpret_cast<const char*>(records.data()),
                                      qsizetype(records.size()));
                    }
                    if (!stop)
                        pos = blockEnd;
                }
                finished = !stop && pos >= FWaveDataLength;
                if (finished) {
                    TAudioGraphicDataStreamHeaderInfos h;
                    std::memcpy(h.AGDStreamKennung, Identification.utf16(), 26 * sizeof(char16_t));
                    AudioGraphicData_SourceFileInfos(FFileName, h.CachedSourceByHandleFileInfos);
                    h.NumAudioChannels = stored;
                    h.GraphicDataPeakRaster_Hz = FGraphicDataPeakRaster_Hz;
                    std::memcpy(master.data(), &h, sizeof(h));
                    FStreamHeaderInfos = h;
                    // Set before the file is written, so the overview can be drawn from memory
                    // even if writing fails. A later pass then finds no cache file to load and has
                    // to build again.
                    FGraphicDataStream_MasterLevel = master;
                    FHasMasterStream = true;
                    QDir().mkpath(QFileInfo(FGraphicDataFileName).absolutePath());
                    // Written beside and put in place: a cache file cut by a
                    // full disk would be taken as whole on the next start.
                    QSaveFile out(FGraphicDataFileName);
                    if (out.open(QIODevice::WriteOnly) && out.write(master) == master.size() &&
                        os::CommitSaveFile(out)) {
                        if (TCachedFileAccessManager* cache = GraphicDataCache.load())
                            cache->RegisterFileAccess(FGraphicDataFileName, FFileName,
                                                      QStringLiteral("GraphicData"));
                    } else {
                        Log(QStringLiteral("Writing AudioGraphicData[") + FGraphicDataFileName +
                            QStringLiteral("] FAILED: ") + out.errorString());
                    }
                    FGraphicDataAvailable.store(master.size() > AudioGraphicDataHeaderSize);
                    FreeSubLevels();
                    BuildSubLevels();
                }
            }
            Log(QStringLiteral("Building AudioGraphicData[") + FGraphicDataFileName +
                (finished ? QStringLiteral("] FINISHED(") : QStringLiteral("] ERROR / NOT FINISHED(")) +
                (finished ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(") [") +
                QString::number(FParentManager ? FParentManager->ToDoCount() : 0) +
                QStringLiteral("] remaining"));
            // Ready means here that the attempt is over, even without a result.
            // FGraphicDataAvailable tells whether it gave data, and reading needs both.
            FGraphicDataReady.store(true);
        }
        // A forced request counts for one pass, even if its build did not finish.
        FForcedCreationNextTime.store(false);
        FForcedRefreshNextTime.store(false);
        if ((finished || (FGraphicDataAvailable.load() && FGraphicDataReady.load())) && !Closing())
            repaint = true;
    } catch (const std::exception& e) {
        // Unwinding has already released the overview's lock here. An exception that left the
        // builder's thread would end the program.
        Log(QStringLiteral("TZRL_AudioGraphicDataStreamReader.PrepareAudioGraphicData exception: ") +
            QString::fromUtf8(e.what()));
    }
    // The decoder is torn down only once the overview's lock is released:
    // its pipeline takes a while to stop, and a user drawing the overview
    // that reports ready must not find it locked meanwhile.
    reader.reset();
    // The users repaint once the overview's lock is released: a user that
    // leaves at this moment waits for the builder's lock, never for ours.
    if (repaint)
        RefreshUsingCommands();
}

// ----- the builder ----------------------------------------------------------------------------

TZRL_AudioGraphicDataStreamReaderManager::TZRL_AudioGraphicDataStreamReaderManager(
    TAudioGraphicDataHooks AHooks)
    : Hooks(std::move(AHooks)) {
    // A builder that finds a cache uses it without owning it. If two builders get here together,
    // the exchange lets one cache in and the other is deleted without being loaded.
    if (!GraphicDataCache.load()) {
        auto* cache =
            new TCachedFileAccessManager(QStringLiteral("AudioGraphicDataFiles"), QStringLiteral("AGD_"));
        TCachedFileAccessManager* none = nullptr;
        if (GraphicDataCache.compare_exchange_strong(none, cache)) {
            FOwnsCache = true;
            cache->Load();
        } else {
            delete cache;
        }
    }
    TZRL_AudioGraphicDataStreamReaderManager* none = nullptr;
    // The first builder stays the published one; a later one does not replace it.
    PublishedBuilder.compare_exchange_strong(none, this);
    // Started last, since Execute relies on the members and the cache set up before it.
    FThread = std::thread([this] { Execute(); });
}

TZRL_AudioGraphicDataStreamReaderManager::~TZRL_AudioGraphicDataStreamReaderManager() {
    try {
        // The flags are set before the events, so the woken thread sees them: FIsDestroying stops
        // a running build through Closing(), FTerminated ends the loop in Execute. The thread is
        // joined before the cache is saved and deleted, because builds register their files there.
        FIsDestroying.store(true);
        FTerminated.store(true);
        // A build waiting for its reader ends at once.
        FBreakEvent.SetEvent();
        FWorkToDoEvent.SetEvent();
        if (FThread.joinable())
            FThread.join();
        TZRL_AudioGraphicDataStreamReaderManager* self = this;
        PublishedBuilder.compare_exchange_strong(self, nullptr);
        if (FOwnsCache) {
            TCachedFileAccessManager* cache = GraphicDataCache.exchange(nullptr);
            if (cache) {
                cache->Save();
                delete cache;
            }
        }
    } catch (const std::exception& e) {
        AudioStreamManagerLog(QStringLiteral("TZRL_AudioGraphicDataStreamReader.Destroy exception: ") +
                                  QString::fromUtf8(e.what()),
                              ManagerLogSource);
    }
}

TCachedFileAccessManager* TZRL_AudioGraphicDataStreamReaderManager::Cache() const {
    return GraphicDataCache.load();
}

bool TZRL_AudioGraphicDataStreamReaderManager::Closing() const {
    // A hook that is set replaces the program's own state; Started and Playing follow the same
    // pattern.
    return FIsDestroying.load() ||
           (Hooks.Closing ? Hooks.Closing() : StreamingMediaDataHooks().ProgramIsShuttingDown());
}

bool TZRL_AudioGraphicDataStreamReaderManager::Started() const {
    if (Hooks.Started)
        return Hooks.Started();
    return GlobalMediaManager() != nullptr;
}

bool TZRL_AudioGraphicDataStreamReaderManager::Playing() const {
    if (Hooks.Playing)
        return Hooks.Playing();
    // A status that cannot be read counts as not playing, so it does not hold up a build.
    TMediaStatus s = msStopped;
    return GlobalMediaManager_ReadStatus(s) && s == msPlaying;
}

bool TZRL_AudioGraphicDataStreamReaderManager::PausedOrWaiting() const {
    return FPause.load() || Playing();
}

void TZRL_AudioGraphicDataStreamReaderManager::SetProgress(int64_t Length, int64_t Position,
                                                           const QString& Text) {
    // Builds call this while they hold the overview's lock. Code that holds the builder's lock
    // must therefore not wait for the lock of an overview that may be building.
    std::lock_guard guard(FAccessCS);
    FInfo_ActualFileLength = Length;
    FInfo_ActualFilePosition = Position;
    FInfo_ActualInfoStr = Text;
}

int32_t TZRL_AudioGraphicDataStreamReaderManager::Info_FilesToDo() {
    std::lock_guard guard(FAccessCS);
    return FInfo_FilesToDo;
}
int64_t TZRL_AudioGraphicDataStreamReaderManager::Info_ActualFileLength() {
    std::lock_guard guard(FAccessCS);
    return FInfo_ActualFileLength;
}
int64_t TZRL_AudioGraphicDataStreamReaderManager::Info_ActualFilePosition() {
    std::lock_guard guard(FAccessCS);
    return FInfo_ActualFilePosition;
}
QString TZRL_AudioGraphicDataStreamReaderManager::Info_ActualInfoStr() {
    std::lock_guard guard(FAccessCS);
    return FInfo_ActualInfoStr;
}
int32_t TZRL_AudioGraphicDataStreamReaderManager::StreamCount() {
    std::lock_guard guard(FAccessCS);
    return int32_t(FStreamList.size());
}
int32_t TZRL_AudioGraphicDataStreamReaderManager::ToDoCount() {
    std::lock_guard guard(FAccessCS);
    return int32_t(FStreamsToDoList.size());
}

void TZRL_AudioGraphicDataStreamReaderManager::AddOrUpdateAudioGraphicDataStream(
    TAudioGraphicDataReaderRef& Ref, const QString& FileName, TCustomCommand* UsingCommand,
    int32_t UsedStreamIndex) {
    if (FileName.isEmpty() || Closing()) {
        ReleaseAudioGraphicDataStream(Ref, UsingCommand);
        return;
    }
    const QString key =
        FileName + QLatin1Char('[') + QString::number(std::max(0, UsedStreamIndex)) + QLatin1Char(']');
    TAudioGraphicDataReaderRef overview;
    {
        std::lock_guard guard(FAccessCS);
        auto it = FStreamList.find(key);
        if (it != FStreamList.end()) {
            overview = it->second;
        } else if (auto todo = FStreamsToDoList.find(key); todo != FStreamsToDoList.end()) {
            overview = todo->second;
        } else {
            // The constructor locks the new overview under the builder's lock, the reverse of the
            // order in a build. This does not deadlock, because no other thread knows the overview
            // yet.
            overview = std::make_shared<TZRL_AudioGraphicDataStreamReader>(this, FileName, UsedStreamIndex);
            FStreamList.emplace(key, overview);
        }
        overview->UsingCommand_Add(UsingCommand);
        // Queued even if it is already built: the next pass reopens the cache file, which reveals
        // a changed source, and otherwise just has the users repaint. An entry that is already
        // waiting stays as it is.
        FStreamsToDoList.emplace(key, overview);
    }
    FWorkToDoEvent.SetEvent();
    // The new overview is joined before the old one is left. If both are the same nothing is
    // released, or the command would be struck off the users it has just joined.
    if (Ref && Ref != overview)
        ReleaseAudioGraphicDataStream(Ref, UsingCommand);
    Ref = overview;
}

void TZRL_AudioGraphicDataStreamReaderManager::ReleaseAudioGraphicDataStream(TAudioGraphicDataReaderRef& Ref,
                                                                             TCustomCommand* UsingCommand) {
    if (Ref)
        Ref->UsingCommand_Remove(UsingCommand);
    Ref.reset();
}

void TZRL_AudioGraphicDataStreamReaderManager::RemoveFromLists(TZRL_AudioGraphicDataStreamReader* Reader) {
    std::lock_guard guard(FAccessCS);
    for (auto* list : {&FStreamList, &FStreamsToDoList}) {
        auto it = list->find(Reader->FileNameIdentificator());
        // The pointer is compared too, because the key may by now belong to a newer overview of
        // the same stream.
        if (it != list->end() && it->second.get() == Reader)
            list->erase(it);
    }
}

void TZRL_AudioGraphicDataStreamReaderManager::Execute() {
    os::SetCurrentThreadName(QStringLiteral("KTR AudioGraphicDataStreamReaderManager"));
    os::SetCurrentThreadNice(5);
    while (!FTerminated.load()) {
        if (!FWorkToDoEvent.WaitFor(1000) || FTerminated.load())
            continue;
        if (!Started()) {
            // Entries stay queued until the program has started. The destructor sets this event,
            // so closing does not have to wait out the delay.
            FBreakEvent.WaitFor(1000);
            continue;
        }
        TAudioGraphicDataReaderRef next;
        {
            std::lock_guard guard(FAccessCS);
            FInfo_FilesToDo = int32_t(FStreamsToDoList.size());
            if (FStreamsToDoList.empty() || FTerminated.load()) {
                // The list is tested and the event reset under one hold of the lock.
                // AddOrUpdateAudioGraphicDataStream inserts under that lock and sets the event
                // afterwards, so an entry that arrives just after the test still wakes the thread.
                FWorkToDoEvent.ResetEvent();
                FInfo_ActualInfoStr.clear();
            } else {
                // The list is ordered by its key, so the next overview is not necessarily the one
                // that has waited longest. Keeping it in FStreamList lets a command that asks for
                // the same stream during the build share it.
                auto first = FStreamsToDoList.begin();
                next = first->second;
                FStreamList.emplace(first->first, next);
                FStreamsToDoList.erase(first);
            }
        }
        // Called without the builder's lock, so commands can join and leave other overviews, and
        // this one, while it is built.
        if (next && !FTerminated.load())
            next->PrepareAudioGraphicData();
        // Counts passes, including those that found a valid cache file and built nothing.
        if (next)
            FBuildsDone.fetch_add(1);
        // The builder's reference goes here: an overview whose users left
        // during its build ends now.
        next.reset();
    }
    // Overviews still held by users outlive the builder without it.
    std::map<QString, TAudioGraphicDataReaderRef, TKeyLess> left;
    {
        // Both lists are merged into one map, which holds an overview found in both just once.
        // Clearing FParentManager under the lock cuts the way back to a builder that is about to
        // be destroyed. The map is emptied after the lock is released, so destructors that run
        // then do not run under it.
        std::lock_guard guard(FAccessCS);
        left.swap(FStreamList);
        for (auto& [key, overview] : FStreamsToDoList)
            left.emplace(key, overview);
        FStreamsToDoList.clear();
        for (auto& [key, overview] : left)
            overview->FParentManager = nullptr;
    }
    left.clear();
}

} // namespace marlith
