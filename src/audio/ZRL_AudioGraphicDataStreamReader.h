#pragma once

// Waveform overviews: the peaks of one audio stream of a media file, one
// byte per channel per millisecond, kept in a cache file ".agd" (header of
// 112 bytes, then the records) and in memory with coarser levels (each ten
// times coarser) for zoomed-out drawing. The builder thread decodes a
// source whose cache is missing or stale through an audio stream reader, one
// source at a time, pausing while the show plays. The commands that draw an
// overview register as its users; it ends when the last one leaves.
//
// Overviews are shared between their users and the builder: the builder
// keeps its own reference while it builds, so an overview whose last user
// leaves is freed only after the build.

#include "core/Globale_Definitionen_System.h"
#include "core/ZRL_Sync.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace marlith {

class TCustomCommand;
class TCachedFileAccessManager;
class TZRL_AudioGraphicDataStreamReaderManager;

inline constexpr int32_t GraphicDataPixelsMAX = 4097;
inline constexpr int32_t GraphicDataChannelsMAX = 21;
inline constexpr int32_t AudioGraphicDataHeaderSize = 112;
using TGraphicDataSampleArray_Mono = std::array<float, GraphicDataPixelsMAX>;
using TGraphicDataSampleArray_AllChannels =
    std::array<std::array<float, GraphicDataChannelsMAX>, GraphicDataPixelsMAX>;

// The cache file's header. The 52-byte file-identity block holds the
// source's size, last-write and creation times, device and inode.
#pragma pack(push, 1)
struct TAudioGraphicDataStreamHeaderInfos {
    char16_t AGDStreamKennung[26] = {};
    TFileInfoData CachedSourceByHandleFileInfos;
    int32_t NumAudioChannels = 0;
    int32_t GraphicDataPeakRaster_Hz = 0;
};
#pragma pack(pop)
static_assert(sizeof(TAudioGraphicDataStreamHeaderInfos) == AudioGraphicDataHeaderSize);

// The identity block of a file as the header stores it; false when the
// file does not exist.
bool AudioGraphicData_SourceFileInfos(const QString& FileName, TFileInfoData& Infos);
// The number of coarser levels of a record count: its decimal digits.
int32_t AudioGraphicData_SubLevelCount(int64_t Records);
// The byte of a peak (full scale 200); peaks above 1.275 are stored as 255.
uint8_t AudioGraphicData_PeakByte(double Peak);

class TZRL_AudioGraphicDataStreamReader {
public:
    // Opens the cache file (the overview is then ready when it was valid).
    TZRL_AudioGraphicDataStreamReader(TZRL_AudioGraphicDataStreamReaderManager* Manager,
                                      const QString& FileName, int32_t UsedStreamIndex);
    ~TZRL_AudioGraphicDataStreamReader();
    TZRL_AudioGraphicDataStreamReader(const TZRL_AudioGraphicDataStreamReader&) = delete;
    TZRL_AudioGraphicDataStreamReader& operator=(const TZRL_AudioGraphicDataStreamReader&) = delete;

    const QString& FileName() const { return FFileName; }
    int32_t StreamIndex() const { return FUsedStreamIndex; }
    const QString& FileNameIdentificator() const { return FFileNameIdentificator; }
    bool DataAvailable() const { return FGraphicDataAvailable.load(); }
    bool DataReady() const { return FGraphicDataReady.load(); }
    QString GraphicDataFileName();
    int32_t NumAudioChannels();
    int64_t RecordCount();
    int32_t SubLevelCountNow();

    // The users (keyed by identity); the builder's lock guards them.
    void UsingCommand_Add(TCustomCommand* UsingCommand);
    // Removes a user; without users the overview leaves the builder's lists
    // (it is freed when its last reference goes).
    void UsingCommand_Remove(TCustomCommand* UsingCommand);
    int32_t UsingCommandsCount();
    // Builds at the next chance, even where overviews are not made
    // automatically; ForceRefresh discards the cache file first.
    void ForceCreateAudioGraphicData(bool ForceRefresh);
    // Asks every user to repaint (never under the overview's own lock).
    void RefreshUsingCommands();

    // The overview of StartPosition..EndPosition (source positions, 100 ns)
    // in ToNumberOfPixels pixels (at most 4097): per pixel the loudest
    // channel and each channel (at most 21). Never waits: false while the
    // overview is busy or empty. UsedLevel: 0 master, k the k-th coarser.
    bool ReadGraphicDataSamples(int32_t ToNumberOfPixels, int64_t StartPosition, int64_t EndPosition,
                                int64_t PlayFromPosition, int64_t PlayToPosition,
                                float* SamplesPointer_AllMixedToMono,
                                std::array<float, GraphicDataChannelsMAX>* SamplesPointer_Channel,
                                int32_t NumberOfChannelsInUse, int32_t& NumberOfChannels,
                                int32_t* UsedLevel = nullptr);

    // Loads or builds the overview; the builder thread only.
    void PrepareAudioGraphicData();

private:
    friend class TZRL_AudioGraphicDataStreamReaderManager;
    // Under FAccessCS; true when the users must repaint once it is released.
    bool OpenGraphicDataFile(bool ForceRefresh, bool DontCreateEmptyStream);
    void DiscardCacheFile(const QString& Reason);
    void BuildSubLevels();
    void FreeSubLevels() { FGraphicDataStream_SubLevel.clear(); }
    bool Closing() const;
    void Log(const QString& Text) const;

    TZRL_AudioGraphicDataStreamReaderManager* FParentManager;
    QString FFileName;
    QString FFileNameIdentificator;
    int32_t FUsedStreamIndex;
    std::recursive_timed_mutex FAccessCS;
    std::atomic<bool> FIsDestroying{false};
    std::atomic<bool> FGraphicDataAvailable{false};
    std::atomic<bool> FGraphicDataReady{false};
    int64_t FWaveDataLength = 0;
    int32_t FGraphicDataPeakRaster_Hz = 1000;
    QString FGraphicDataFileName;
    bool FHasMasterStream = false;
    QByteArray FGraphicDataStream_MasterLevel;
    std::vector<QByteArray> FGraphicDataStream_SubLevel;
    TAudioGraphicDataStreamHeaderInfos FStreamHeaderInfos;
    std::set<TCustomCommand*> FUsingCommands; // under the builder's lock
    std::atomic<bool> FForcedCreationNextTime{false};
    std::atomic<bool> FForcedRefreshNextTime{false};
};

using TAudioGraphicDataReaderRef = std::shared_ptr<TZRL_AudioGraphicDataStreamReader>;

// What the builder asks of the program; the defaults read the media manager.
struct TAudioGraphicDataHooks {
    // The media manager has finished starting up.
    std::function<bool()> Started;
    // The show plays (builds pause).
    std::function<bool()> Playing;
    // Overviews are made automatically for sources on the drive of this
    // file (the absolute path of the source); unset: only when forced.
    std::function<bool(const QString& SourcePath)> AllowedDrive;
    // The program is closing.
    std::function<bool()> Closing;
};

class TZRL_AudioGraphicDataStreamReaderManager {
public:
    // The thread starts at once; the first builder also makes the disk cache
    // "AudioGraphicDataFiles".
    explicit TZRL_AudioGraphicDataStreamReaderManager(TAudioGraphicDataHooks Hooks = {});
    // Ends the thread (a build in progress stops at its next block), frees
    // every overview still listed and saves the disk cache.
    ~TZRL_AudioGraphicDataStreamReaderManager();
    TZRL_AudioGraphicDataStreamReaderManager(const TZRL_AudioGraphicDataStreamReaderManager&) = delete;
    TZRL_AudioGraphicDataStreamReaderManager&
    operator=(const TZRL_AudioGraphicDataStreamReaderManager&) = delete;

    // Points Ref at the overview of FileName and stream (shared with its
    // other users), registers UsingCommand and queues it.
    void AddOrUpdateAudioGraphicDataStream(TAudioGraphicDataReaderRef& Ref, const QString& FileName,
                                           TCustomCommand* UsingCommand, int32_t UsedStreamIndex);
    // Removes the user from Ref's overview and clears Ref.
    void ReleaseAudioGraphicDataStream(TAudioGraphicDataReaderRef& Ref, TCustomCommand* UsingCommand);
    void RemoveFromLists(TZRL_AudioGraphicDataStreamReader* Reader);

    bool IsActive() const { return FWorkToDoEvent.IsSet(); }
    bool Pause() const { return FPause.load(); }
    void SetPause(bool Value) { FPause.store(Value); }
    bool PausedOrWaiting() const;
    int32_t Info_FilesToDo();
    int64_t Info_ActualFileLength();
    int64_t Info_ActualFilePosition();
    QString Info_ActualInfoStr();
    int32_t StreamCount();
    int32_t ToDoCount();
    // How many builds have ended (finished or not).
    int64_t BuildsDone() const { return FBuildsDone.load(); }

    TAudioGraphicDataHooks Hooks;
    TZRLEvent& BreakEvent() { return FBreakEvent; }
    TCachedFileAccessManager* Cache() const;

private:
    friend class TZRL_AudioGraphicDataStreamReader;
    struct TKeyLess {
        bool operator()(const QString& A, const QString& B) const {
            return A.compare(B, Qt::CaseInsensitive) < 0;
        }
    };
    void Execute();
    void SetProgress(int64_t Length, int64_t Position, const QString& Text);
    bool Closing() const;
    bool Started() const;
    bool Playing() const;

    std::atomic<bool> FIsDestroying{false};
    std::atomic<bool> FTerminated{false};
    TZRLEvent FBreakEvent{true, false};
    TZRLEvent FWorkToDoEvent{true, false};
    std::map<QString, TAudioGraphicDataReaderRef, TKeyLess> FStreamList;
    std::map<QString, TAudioGraphicDataReaderRef, TKeyLess> FStreamsToDoList;
    std::recursive_mutex FAccessCS;
    std::atomic<bool> FPause{false};
    int32_t FInfo_FilesToDo = 0;
    int64_t FInfo_ActualFileLength = 0;
    int64_t FInfo_ActualFilePosition = 0;
    QString FInfo_ActualInfoStr;
    std::atomic<int64_t> FBuildsDone{0};
    bool FOwnsCache = false;
    std::thread FThread;
};

// The mixer's builder, published while it lives (nullptr when none).
TZRL_AudioGraphicDataStreamReaderManager* PublishedAudioGraphicDataStreamReaderManager();

} // namespace marlith
