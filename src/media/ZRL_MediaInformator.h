#pragma once

// The source part of a media description: file or URL or capture device,
// its name and device index, an identity string that shows when the file
// behind the name changed, the streams found in the source, the filters
// preferred for each role of a pipeline and the filters the last build
// really used. It decides when the streams must be found again and then has
// the render pipeline built without a player.

#include "core/Globale_Definitionen_AccessSection.h"
#include "media/ZRL_streamingMEDIA_Types.h"
#include "platform/gst/GstPlatform.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

class TSectionItemDatei;
class TZRLFileStream;
class TZRL_DShowFilterConfiguration;
class TZRL_MediaStreamInfos;
class TZRL_StreamingMediaDataObject_Base;
class TZRL_streamingMEDIA_Player_BaseClass;
class TZRL_MediaInformator;

// The render pipeline build, installed by the unit that builds pipelines;
// without one the pipeline build of this library runs.
using TBuildRenderGraphProc =
    std::function<HRESULT(TZRL_MediaInformator& Informator, TZRL_streamingMEDIA_Player_BaseClass* aPlayer,
                          bool RenderAudio, bool RenderVideo, bool NoStreamInfoUpdate, bool ForceStreamInfoUpdate)>;
void SetBuildRenderGraphProc(TBuildRenderGraphProc Proc);

class TZRL_MediaInformator {
public:
    TZRL_MediaInformator(TZRL_StreamingMediaDataObject_Base* _AssignedStreamingMediaDataObject,
                         TZRL_StreamingMediaSourceType _SourceType, const QString& _SourceName, int32_t _SourceIndex);
    ~TZRL_MediaInformator();
    TZRL_MediaInformator(const TZRL_MediaInformator&) = delete;
    TZRL_MediaInformator& operator=(const TZRL_MediaInformator&) = delete;

    TZRL_StreamingMediaDataObject_Base* AssignedStreamingMediaDataObject() const { return FAssignedStreamingMediaDataObject; }

    // The identity string of a source name: the name, for an existing local
    // file followed by its size and time, for a missing one by "[NOT EXISTS]".
    QString CalcSourceIDString(const QString& aFileName);
    // Finds streams and used filters again when needed; true when a build
    // ran and succeeded.
    bool CheckUpdateData();

    TZRL_StreamingMediaSourceType GetSourceType() const { return FSourceType.load(); }
    QString GetSourceName() const;
    int32_t GetSourceIndex() const { return FSourceIndex.load(); }
    void SetSourceType(TZRL_StreamingMediaSourceType Value);
    void SetSourceName(const QString& Value);
    void SetSourceIndex(int32_t Value);
    QString SourceNameIdentStr() const;
    // Stores the texts as given: no path mapping, no stream reset, no flag.
    void SetSourceName_Direct(const QString& Name);
    void SetSourceNameIdentStr_Direct(const QString& Ident);

    HRESULT LastResult() const { return FLastResult.load(); }
    void SetLastResult(HRESULT Value) { FLastResult.store(Value); }
    bool NeedsUpdateData() const { return FNeedsUpdateData.load(); }
    // True sets the flag; false leaves it.
    void SetNeedsUpdateData(bool Value);
    // Cleared by the description's update check once it has looked.
    void ClearNeedsUpdateData() { FNeedsUpdateData.store(false); }
    bool FlipVideoVertically() const { return FFlipVideoVertically.load(); }
    bool ASFReaderUsed() const { return FASFReaderUsed.load(); }
    // Set by the pipeline build.
    void SetFlipVideoVertically(bool Value) { FFlipVideoVertically.store(Value); }
    void SetASFReaderUsed(bool Value) { FASFReaderUsed.store(Value); }
    bool UseRefClock() const { return FUseRefClock.load(); }
    void SetUseRefClock(bool Value) { FUseRefClock.store(Value); }
    bool AllowSearchSourceNameNextTime() const { return FAllowSearchSourceNameNextTime.load(); }
    void SetAllowSearchSourceNameNextTime(bool Value) { FAllowSearchSourceNameNextTime.store(Value); }
    // While set, CheckUpdateData does nothing.
    void SetBlockUpdateData(bool Value) { FBlockUpdateData.store(Value); }
    // The re-entry guard of the pipeline build.
    std::atomic<bool>& BuildRenderGraph_Rekursion() { return FBuildRenderGraph_Rekursion; }
    // One pipeline build of this informator at a time.
    std::timed_mutex& BuildRenderGraph_CS() { return FBuildRenderGraph_CS; }
    // Counts the writers that entered: equal counts before and after mean
    // that nothing was written meanwhile (a reader of a private copy tells
    // with it whether the original is still what it copied).
    uint64_t WriteCount() const { return FWrites.load(); }
    // The build holds the informator for reading (at most WaitMS to enter).
    bool EnterBuildReadLock(uint32_t WaitMS) { return FAccessCS.Enter(WaitMS); }
    void LeaveBuildReadLock() { FAccessCS.Leave(); }

    int32_t Preferred_AudioStreamIndex() const { return FPreferred_AudioStreamIndex.load(); }
    int32_t Preferred_VideoStreamIndex() const { return FPreferred_VideoStreamIndex.load(); }
    // Values below -1 are stored as -1.
    void SetPreferred_AudioStreamIndex(int32_t Value);
    void SetPreferred_VideoStreamIndex(int32_t Value);

    // For a capture source the source slot holds the capture device and the
    // splitter slot the crossbar.
    TZRL_DShowFilterConfiguration* Preferred_Source() const { return FPreferred_Source.get(); }
    TZRL_DShowFilterConfiguration* Preferred_CaptureDevice() const { return FPreferred_Source.get(); }
    TZRL_DShowFilterConfiguration* Preferred_Splitter() const { return FPreferred_Splitter.get(); }
    TZRL_DShowFilterConfiguration* Preferred_Crossbar() const { return FPreferred_Splitter.get(); }
    TZRL_DShowFilterConfiguration* Preferred_Codec_Video() const { return FPreferred_Codec_Video.get(); }
    TZRL_DShowFilterConfiguration* Preferred_Codec_Audio() const { return FPreferred_Codec_Audio.get(); }
    TZRL_DShowFilterConfiguration* Preferred_Additional_VideoFilter() const { return FPreferred_Additional_VideoFilter.get(); }
    // Copy the given configuration into the owned one.
    void SetPreferred_Source(TZRL_DShowFilterConfiguration* Value);
    void SetPreferred_Splitter(TZRL_DShowFilterConfiguration* Value);
    void SetPreferred_Codec_Video(TZRL_DShowFilterConfiguration* Value);
    void SetPreferred_Codec_Audio(TZRL_DShowFilterConfiguration* Value);
    void SetPreferred_Additional_VideoFilter(TZRL_DShowFilterConfiguration* Value);

    int32_t MediaStreamCount();
    int32_t AudioStreamCount();
    int32_t VideoStreamCount();
    int32_t UsedFiltersCount_Source();
    int32_t UsedFiltersCount_Video();
    int32_t UsedFiltersCount_Audio();

    // Never nullptr: the shared empty stream stands for a missing one.
    TZRL_MediaStreamInfos* GetMediaStreamInfos(int32_t Index);
    TZRL_MediaStreamInfos* GetAudioStreamInfos(int32_t Index);
    TZRL_MediaStreamInfos* GetVideoStreamInfos(int32_t Index);
    // A pointer into the list, valid until the list changes; nullptr outside.
    PZRL_DSFilterID GetUsedFilters_Source(int32_t Index);
    PZRL_DSFilterID GetUsedFilters_Video(int32_t Index);
    PZRL_DSFilterID GetUsedFilters_Audio(int32_t Index);

    // Appends a stream the build found (sorted into the video and audio
    // lists by its kind).
    void AddMediaStreamInfos(std::unique_ptr<TZRL_MediaStreamInfos> Infos);
    void ClearStreamInfos();
    void ClearStreamInfosAndUsedFilters();

    // Record the filters of a built pipeline. The source entry Index is
    // replaced (appended when outside the list); the video and audio walks
    // follow the links downstream from Pad, through the elements inside
    // bins, and record each element that passes video (audio) on.
    void AddUsedSourceFilter(const gst::TElementPtr& BaseFilter, int32_t Index);
    void AddUsedVideoFilters(const gst::TPadPtr& Pin);
    void AddUsedAudioFilters(const gst::TPadPtr& Pin);
    bool Reset_UsedFilters(bool S, bool A, bool V);
    bool Reset_PreferredFilters(bool S, bool A, bool V);

    void CopyDataFrom(TZRL_MediaInformator* FSource, bool CopyAudioData, bool CopyVideoData, bool GraphUpdate);
    bool SameDataAs(TZRL_MediaInformator* FSource, bool OnlyCompareReloadRelevantComponents, bool CompareVideoSettings,
                    bool CompareAudioSettings);
    bool SamePreferredDataAs(TZRL_MediaInformator* FSource, bool CompareVideoSettings, bool CompareAudioSettings);

    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section);
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section);
    // False (and a logged reason) when a count in the stream is impossible;
    // the informator is then left without streams and used filters.
    bool BinaryReadData(TZRLFileStream& Datei);
    void BinaryWriteData(TZRLFileStream& Datei);

    HRESULT BuildRenderGraph(TZRL_streamingMEDIA_Player_BaseClass* aPlayer, bool RenderAudio, bool RenderVideo,
                             bool NoStreamInfoUpdate, bool ForceStreamInfoUpdate);

    // The most streams and used filters of one record a stored form may
    // claim.
    static constexpr int32_t MaxStoredStreams = 4096;
    static constexpr int32_t MaxStoredUsedFilters = 4096;

private:
    // Readers wait at most 10 s, writers as long as needed; a lock not
    // granted leaves the guarded work out.
    class TReadLock {
    public:
        explicit TReadLock(TZRL_MediaInformator& I) : FI(I), FOk(I.FAccessCS.Enter(10000)) {}
        ~TReadLock() {
            if (FOk)
                FI.FAccessCS.Leave();
        }
        explicit operator bool() const { return FOk; }

    private:
        TZRL_MediaInformator& FI;
        bool FOk;
    };
    class TWriteLock {
    public:
        explicit TWriteLock(TZRL_MediaInformator& I)
            : FI(I), FOk(I.FAccessCS.EnterForWriting(TZRLMultiReadSingleWriteAccessSection::Infinite)) {
            if (FOk)
                FI.FWrites.fetch_add(1);
        }
        ~TWriteLock() {
            if (FOk)
                FI.FAccessCS.LeaveFromWriting();
        }
        explicit operator bool() const { return FOk; }

    private:
        TZRL_MediaInformator& FI;
        bool FOk;
    };
    using TFilterList = std::vector<TZRL_DSFilterID>;
    // The streams and used filters taken out while a file is read again.
    struct TKeptStreams {
        std::vector<std::unique_ptr<TZRL_MediaStreamInfos>> Streams;
        std::vector<TZRL_MediaStreamInfos*> Audio, Video;
        TFilterList Source, VideoFilters, AudioFilters;
    };
    void TakeStreamInfosAndUsedFilters(TKeptStreams& Kept);
    void PutBackStreamInfosAndUsedFilters(TKeptStreams& Kept);
    void ClearStreamInfos_Locked();
    void AddUsedChainFilters(const gst::TPadPtr& Pin, bool Video);
    void SortIn(TZRL_MediaStreamInfos* Infos);
    static bool SameFilterList(const TFilterList& A, const TFilterList& B);
    bool SameStreams(TZRL_MediaInformator& Other, bool Details);
    void SetConfig(TZRL_DShowFilterConfiguration& Own, TZRL_DShowFilterConfiguration* Value);
    void AfterLoadRules(TSectionItemDatei& ZielDatei);

    TZRLMultiReadSingleWriteAccessSection FAccessCS;
    std::atomic<uint64_t> FWrites{0};
    TZRL_StreamingMediaDataObject_Base* FAssignedStreamingMediaDataObject;
    std::atomic<HRESULT> FLastResult{0};
    std::atomic<bool> FBuildRenderGraph_Rekursion{false};
    std::timed_mutex FBuildRenderGraph_CS;
    std::atomic<bool> FBlockUpdateData{false};
    std::atomic<bool> FNeedsUpdateData{false};
    std::atomic<bool> FNeedsUpdateData_Rekursion{false};
    std::atomic<bool> FAllowSearchSourceNameNextTime{true};
    std::atomic<TZRL_StreamingMediaSourceType> FSourceType{smstFileNameURL};
    mutable std::mutex FNameCS; // the two texts, read without the section
    QString FSourceName;
    QString FSourceNameIdentStr;
    std::atomic<int32_t> FSourceIndex{-1};
    std::atomic<bool> FFlipVideoVertically{false};
    std::atomic<bool> FASFReaderUsed{false};
    std::atomic<bool> FUseRefClock{false};
    std::unique_ptr<TZRL_DShowFilterConfiguration> FPreferred_Source, FPreferred_Splitter, FPreferred_Codec_Video,
        FPreferred_Codec_Audio, FPreferred_Additional_VideoFilter;
    std::atomic<int32_t> FPreferred_AudioStreamIndex{-1};
    std::atomic<int32_t> FPreferred_VideoStreamIndex{-1};
    TFilterList FUsedFilters_Source, FUsedFilters_Video, FUsedFilters_Audio;
    std::vector<std::unique_ptr<TZRL_MediaStreamInfos>> FMediaStreamInfos;
    std::vector<TZRL_MediaStreamInfos*> FAudioStreamInfos, FVideoStreamInfos;
};

} // namespace marlith
