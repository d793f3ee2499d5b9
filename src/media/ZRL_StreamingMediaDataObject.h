#pragma once

// The media description every media-using command carries: the source and
// which of its streams play, where in the timeline it is loaded, started and
// ended, from where to where inside the source it plays and how fast, the
// audio levels and the 11 x 11 channel mixer, the video multibuffer, loop and
// live-stream settings and a list of extra filter configurations. What the
// source holds (streams, used and preferred filters) lives in the owned
// media informator.
//
// Players keep private copies (CopyDataFrom) and compare them with the
// command's description (SameDataAs) to decide on a reload. Setters take the
// write lock and tell the wave mixer and the video objects manager about a
// change while the play position lies inside the description's range.

#include "core/Globale_Definitionen_AccessSection.h"
#include "media/ZRL_StreamingMediaDataObject_Base.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

class TSectionItemDatei;
class TZRLFileStream;
class TZRL_MediaInformator;
class TZRL_MediaStreamInfos;
class TZRL_streamingMEDIA_Player_BaseClass;
class TCustomCommand;
struct TZRL_AudioChannelMixerFactors;
// The renderer's frame blending of the multibuffer, stored as 0..6.
enum TZRL_FrameBlendingTechnique : uint8_t;

// What a description needs of the program around it. The defaults do
// nothing: no mixer, no video objects manager, the renderer's factory
// multibuffer settings. The audio and video engines install their own.
class TStreamingMediaDataHooks {
public:
    virtual ~TStreamingMediaDataHooks() = default;
    // Set until the main window has finished starting and again once it has
    // agreed to close: changes are not announced.
    virtual bool ApplicationIsClosing() { return false; }
    // Set once the main window has agreed to close.
    virtual bool ProgramIsShuttingDown();
    // The media manager's project-loading flag, play position (100 ns) and
    // time text.
    virtual bool IsProjectLoading();
    virtual int64_t PlayPosition();
    virtual QString MSToTimeStr(int64_t MS);
    // The wave mixer: false when there is none. WantedPaused is true when
    // the mixer's wanted status is paused.
    virtual bool MixerState(int64_t& /*MixPosition*/, bool& /*WantedPaused*/) { return false; }
    virtual void MixerForceStreamsUpdate() {}
    virtual void MixerRequestBufferUpdate() {}
    // Every enabled video player re-checks its description.
    virtual void VideoObjectsCheckVideos() {}
    // The renderer's current multibuffer settings for new descriptions.
    virtual void MultibufferDefaults(int64_t& TotalLength, int64_t& PositionOffset, TZRL_FrameBlendingTechnique& Technique) {
        TotalLength = 1000000;
        PositionOffset = 300000;
        Technique = static_cast<TZRL_FrameBlendingTechnique>(1); // shifted linear blend
    }
};

TStreamingMediaDataHooks& StreamingMediaDataHooks();
// nullptr restores the defaults; the hooks stay the caller's.
void SetStreamingMediaDataHooks(TStreamingMediaDataHooks* Hooks);

// A command's description is about to be freed: whatever follows it (the
// audio readers made for the command) must let go of it first, or a reader
// thread would compare against freed memory. The audio layer installs the
// handler; without one nothing follows descriptions.
class TZRL_StreamingMediaDataObject;
using TStreamingMediaDataReleasedHandler = void (*)(const TZRL_StreamingMediaDataObject* Data);
void SetStreamingMediaDataReleasedHandler(TStreamingMediaDataReleasedHandler Handler);
void StreamingMediaDataReleased(const TZRL_StreamingMediaDataObject* Data);

// A stream address's first look at its streams may wait up to the source's
// open time-out for an address that does not answer. Asked on the main
// thread or for a command's description, that look runs on a thread of its
// own: the caller goes on with the streams not yet known, and the main
// thread takes the answer over once it is there. StopStreamChecks breaks the
// running looks off and waits for their threads (the media unit's end);
// StreamChecksStopping tells a look that it is being broken off.
void StopStreamChecks();
bool StreamChecksStopping();
// The looks whose threads have not ended yet.
int32_t StreamChecksRunning();

class TZRL_StreamingMediaDataObject final : public TZRL_StreamingMediaDataObject_Base {
public:
    static constexpr int32_t AudioChannelMixerCount = 11;
    static constexpr int32_t AudioChannelMixer_FactorsSize = 484;
    // The most filter configurations a binary block may claim.
    static constexpr int32_t MaxStoredFilterConfigurations = 1024;
    // How long the capture branch of CheckForUpdate waits for the player.
    static constexpr uint32_t CapturePlayerWaitMS = 30000;

    TZRL_StreamingMediaDataObject();
    // The defaults, then a full copy of DataToCopy without an update check.
    explicit TZRL_StreamingMediaDataObject(TZRL_StreamingMediaDataObject* DataToCopy);
    ~TZRL_StreamingMediaDataObject() override;

    // The interface a filter configuration and the manager see.
    TZRL_StreamingMediaSourceType SourceType() const override;
    QString SourceName() const override;
    void SetSourceName(const QString& Value) override;
    void SetSourceIndex(int32_t Value) override;
    TZRL_DShowFilterConfiguration* CaptureDeviceConfig() const override;
    bool Released() const override { return FReleased.load(); }
    bool HasAssignedPlayer() const override;
    void TriggerUpdateAssignedPlayer() override;
    void Reset_UsedFilters(bool Source, bool Video, bool Audio) override;
    void SetNeedsUpdateData(bool Value) override;
    bool WithinUpdate() const override { return FWithinUpdateCount.load() > 0; }
    void SetVideoAspectRatio_NoNotify(double Value) override { FAspectRatio.store(Value); }

    void SetReleased(bool Value) { FReleased.store(Value); }
    bool IsInternalStreamingMediaObject() const { return FIsInternalStreamingMediaObject.load(); }
    void SetIsInternalStreamingMediaObject(bool Value) { FIsInternalStreamingMediaObject.store(Value); }
    bool LastCopyDataFromFAILED() const { return FLastCopyDataFromFAILED.load(); }
    TZRL_MediaInformator* MediaInformator() const { return FMediaInformator.get(); }
    int32_t CurrentlyAssigned_CommandGUID() const { return FCurrentlyAssigned_CommandGUID.load(); }
    int32_t OwningCommand_CommandGUID() const { return FOwningCommand_CommandGUID.load(); }
    TCustomCommand* OwningCommand() const { return FOwningCommand.load(); }
    void* Owner() const { return FOwner.load(); }
    void SetOwner(void* Owner) { FOwner.store(Owner); }
    void SetOwningCommand(TCustomCommand* MasterOwningCommand, int32_t MasterOwningCommandGUID);
    // The player that serves a capture source; the capture branch of
    // CheckForUpdate asks it for fresh data.
    TZRL_streamingMEDIA_Player_BaseClass* AssignedVideoPlayer() const;
    void SetAssignedVideoPlayer(TZRL_streamingMEDIA_Player_BaseClass* Value);

    // Locks: readers wait at most 10 s, writers as long as needed.
    bool Lock();
    void UnLock();
    bool LockExclusive();
    void UnLockExclusive();
    bool BeginUpdate();
    // Only the bracket that brings the count to 0 runs CheckForUpdate (with
    // GraphUpdate); its result is the answer, false when it did not run.
    bool EndUpdate(bool GraphUpdate);

    // Stream choice, kept by the informator; -1 = the kind is not used.
    int32_t AudioSourceIndex() const;
    int32_t VideoSourceIndex() const;
    void SetAudioSourceIndex(int32_t Value);
    void SetVideoSourceIndex(int32_t Value);
    bool StreamAudio() const { return AudioSourceIndex() >= 0; }
    bool StreamVideo() const { return VideoSourceIndex() >= 0; }
    void SetStreamAudio(bool Value);
    void SetStreamVideo(bool Value);
    void SetSourceType(TZRL_StreamingMediaSourceType Value);
    int32_t SourceIndex() const;
    QString SourceNameIdentStr() const;
    TZRL_DShowFilterConfiguration* CrossbarConfig() const;
    TZRL_DShowFilterConfiguration* AdditionalVideoFilterConfig() const;
    QString SourceName_Description(bool ShortForm) const;

    // Positions in 100-ns units and in ms; each setter writes the twin.
    int64_t LoadPos() const { return FLoadPos.load(); }
    int64_t LoadPosMS() const { return FLoadPosMS.load(); }
    int64_t UnLoadPos() const { return FUnLoadPos.load(); }
    int64_t UnLoadPosMS() const { return FUnLoadPosMS.load(); }
    int64_t StartPos() const { return FStartPos.load(); }
    int64_t StartPosMS() const { return FStartPosMS.load(); }
    int64_t EndPos() const { return FEndPos.load(); }
    int64_t EndPosMS() const { return FEndPosMS.load(); }
    int64_t StartOffsetTime() const { return FStartOffsetTime.load(); }
    int64_t StartOffsetTimeMS() const { return FStartOffsetTimeMS.load(); }
    int64_t PlayToPos() const { return FPlayToPos.load(); }
    int64_t PlayToPosMS() const { return FPlayToPosMS.load(); }
    int64_t PlayFromPos() const { return FPlayFromPos.load(); }
    int64_t PlayFromPosMS() const { return FPlayFromPosMS.load(); }
    int64_t DurationStartToEndPos() const { return EndPos() - StartPos(); }
    double PlaybackRate() const { return FPlaybackRate.load(); }
    double VideoAspectRatio() const { return FAspectRatio.load(); }
    void SetLoadPos(int64_t Value);
    void SetLoadPosMS(int64_t Value);
    void SetUnLoadPos(int64_t Value);
    void SetUnLoadPosMS(int64_t Value);
    void SetStartPos(int64_t Value);
    void SetStartPosMS(int64_t Value);
    void SetEndPos(int64_t Value);
    void SetEndPosMS(int64_t Value);
    void SetStartOffsetTime(int64_t Value);
    void SetStartOffsetTimeMS(int64_t Value);
    void SetPlayToPos(int64_t Value);
    void SetPlayToPosMS(int64_t Value);
    void SetPlayFromPos(int64_t Value);
    void SetPlayFromPosMS(int64_t Value);
    void SetPlaybackRate(double Value);
    void SetVideoAspectRatio(double Value);

    // Audio levels; no lock, no notification.
    double AudioMasterVolumeFactor() const { return FAudioMasterVolumeFactor.load(); }
    void SetAudioMasterVolumeFactor(double Value) { FAudioMasterVolumeFactor.store(Value); }
    float GetAudioMasterVolumeForWavePlayerNr(int32_t Index) const;
    void SetAudioMasterVolumeForWavePlayerNr(int32_t Index, float Value);
    int32_t AudioChannelMixer_NumInputs() const { return FAudioChannelMixer_NumInputs; }
    int32_t AudioChannelMixer_NumOutputs() const { return FAudioChannelMixer_Numoutputs; }
    // Indices 0..10, not checked.
    float GetAudioChannelMixer_Factor(int32_t Index_In, int32_t Index_Out) const;
    void SetAudioChannelMixer_Factor(int32_t Index_In, int32_t Index_Out, float Value);
    const TZRL_AudioChannelMixerFactors* AudioChannelMixer_FactorsPointer() const { return FAudioChannelMixer_Factors.get(); }
    // The matrix as last published, for the mixing threads: a copy taken
    // without a lock while the settings may be changing it.
    TZRL_AudioChannelMixerFactors AudioChannelMixer_FactorsForMixing() const;

    // Direct fields.
    bool VideoMultibufferEnginge_UseGlobalSettings = true;
    bool VideoMultibufferEnginge_ON = true;
    int64_t VideoMultibufferEnginge_BufferLengthTotal = 0;
    int64_t VideoMultibufferEnginge_BufferOffset = 0;
    TZRL_FrameBlendingTechnique VideoMultibufferEnginge_FrameBlendingTechnique = static_cast<TZRL_FrameBlendingTechnique>(1);
    // The mixing threads read the clock choice and the start-by-command switch
    // without the object's lock while the editor may set them.
    std::atomic<bool> UseLiveClock{false};
    int32_t UseLiveClock_Nr = 0;
    int32_t Loop_NumLoops = -1;
    int64_t Loop_DurationOffset = 0;
    int64_t Loop_CrossfadeTime = 0;
    std::atomic<bool> Start_TriggeredByCommand{false};
    int64_t LiveStreamFadeInTime = -10000;
    int64_t LiveStreamFadeOutTime = -10000;
    int64_t LiveStreamDelayTime = 0;
    bool LiveStreamShowInKTRNET = false;

    // Extra filter configurations, owned.
    int32_t FilterConfigurationCount();
    void SetFilterConfigurationCount(int32_t Value);
    TZRL_DShowFilterConfiguration* GetFilterConfiguration(int32_t Index);
    TZRL_DShowFilterConfiguration* AddFilterConfiguration(TZRL_DShowFilterConfiguration* ReferenceConfiguration);
    void DeleteFilterConfiguration(int32_t Index);

    void ResetData(bool ResetNames);
    bool CopyDataFrom(TZRL_StreamingMediaDataObject* DataToCopy, bool CopyAudioData, bool CopyVideoData, bool GraphUpdate);
    void CopyFilterConfigurationFrom(TZRL_StreamingMediaDataObject* DataToCopy);
    bool SameDataAs(TZRL_StreamingMediaDataObject* Other, bool OnlyCompareReloadRelevantComponents, bool CompareVideoSettings,
                    bool CompareAudioSettings, bool CompareSourcIDs);
    bool SameMultibufferDataAs(TZRL_StreamingMediaDataObject* Other);
    bool SameFilterConfiguration(TZRL_StreamingMediaDataObject* Other);

    // Stored forms. The keyed form writes nothing for an empty source name;
    // the binary block is always written. BinaryReadData answers false when
    // the block claims an impossible number of filter configurations; the
    // description is then left as it was.
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section);
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section, bool AllowSearching);
    void BinaryWriteData(TZRLFileStream& Datei);
    bool BinaryReadData(TZRLFileStream& Datei, bool AllowSearching);

    // One line per audio (video) stream, for the editors' stream lists.
    void PopulateStringsWithAudioStreamInfos(QStringList& Items);
    void PopulateStringsWithVideoStreamInfos(QStringList& Items);

    // Identity of the source against the file behind the name now.
    bool CheckForChangedSourceIDString();
    bool SourceNameIdentStr_IsUpToDate();
    bool SourceNameIdentStr_IsUpToDate(QString& NewSourceNameIdentStr);
    // True when the description took new stream data. A file is read on a
    // private copy of the description: the lock is held only while the copy
    // is taken and while the result is taken over, so readers (the output,
    // the mixer) never wait for the file; the result is taken over only when
    // the source part is still as it was copied and the file did not change
    // again during the read. A stream address asked on the main thread or
    // for a command's description is looked at on a thread of its own (see
    // StopStreamChecks): the answer is false, the streams not yet known,
    // until the main thread takes the result over.
    bool CheckForUpdate();
    // Detects the streams and the used filters of the source again, as a
    // flagged CheckForUpdate does, but a file or URL is opened on a private
    // copy: this description's lock is held only while the copy is taken and
    // while the result is taken over, so a player that reads the description
    // meanwhile (a clip that plays) never waits for the file. The result is
    // taken over only when the source part is still as it was copied (an edit
    // or the description's own update check meanwhile wins). Other sources
    // go through CheckForUpdate. True when the description took new data.
    bool RedetectStreamsOnCopy();
    bool Force_CheckForUpdate_OwningsCommandsStreamingMediaData();

private:
    class TReadGuard;
    class TWriteGuard;
    void SetDefaults();
    void DataChanged(bool AudioChanged, bool VideoChanged);
    void SetPosPair(std::atomic<int64_t>& Pos, std::atomic<int64_t>& PosMS, int64_t Value, bool IsMS, bool ClampNegative,
                    bool Audio, bool Video);
    void CopyRawFrom(TZRL_StreamingMediaDataObject& Src, bool CopyAudioData, bool CopyVideoData);
    bool CheckForUpdate_Capture(TZRL_streamingMEDIA_Player_BaseClass* Player);
    // The source read into this description itself, under its write lock
    // (a private copy, or a source that is no file or URL).
    bool ReadSourceInPlace();
    bool ReadSourceOnCopy();
    bool CheckStreamOnWorker();
    // What a read on a private copy compares the description with before
    // its result is taken over.
    struct TSourceBefore {
        QString Name;
        TZRL_StreamingMediaSourceType Type;
        uint64_t Writes = 0; // the informator's write count
        double AspectRatio = 0;
        QString Ident; // the file's identity just before the read (empty: not compared)
    };
    TSourceBefore SourceBefore(bool WithIdent);
    // Takes Read's source part over when nothing was written to the
    // description's source part since Before was taken and, with an
    // identity in Before, the file's identity is still that one (else the
    // description is flagged for the next check); false (nothing taken)
    // otherwise. A read that failed because the file is missing takes
    // nothing: the streams read before stay.
    bool TakeOverReadSource(const TSourceBefore& Before, TZRL_StreamingMediaDataObject& Read, bool ReadSucceeded);
    void RefreshAspectRatioFromStreams();
    static QString AudioStreamLine(int32_t Number, TZRL_MediaStreamInfos& Infos);
    static QString VideoStreamLine(int32_t Number, TZRL_MediaStreamInfos& Infos);

    std::atomic<bool> FIsInternalStreamingMediaObject{false};
    mutable TZRLMultiReadSingleWriteAccessSection FAccessCS;
    mutable std::mutex FAssignedVideoPlayerAccess_CS;
    std::atomic<void*> FOwner{nullptr};
    std::atomic<bool> FReleased{false};
    TZRL_streamingMEDIA_Player_BaseClass* FAssignedVideoPlayer = nullptr;
    std::atomic<int32_t> FWithinUpdateCount{0};
    std::unique_ptr<TZRL_MediaInformator> FMediaInformator;
    mutable std::mutex FTextCS; // guards FSourceName_Description and FStreamCheckPendingFor
    QString FSourceName_Description;
    // The address whose look runs on its own thread now (empty: none).
    QString FStreamCheckPendingFor;
    std::atomic<int64_t> FLoadPos{0}, FLoadPosMS{0}, FUnLoadPos{0}, FUnLoadPosMS{0}, FStartPos{0}, FStartPosMS{0}, FEndPos{0},
        FEndPosMS{0}, FStartOffsetTime{0}, FStartOffsetTimeMS{0}, FPlayToPos{0}, FPlayToPosMS{0}, FPlayFromPos{0},
        FPlayFromPosMS{0};
    std::atomic<double> FPlaybackRate{1.0};
    std::atomic<double> FAspectRatio{0.0};
    std::atomic<double> FAudioMasterVolumeFactor{1.0};
    float FAudioMasterVolumeForWavePlayerNr[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    int32_t FAudioChannelMixer_NumInputs = AudioChannelMixerCount;
    int32_t FAudioChannelMixer_Numoutputs = AudioChannelMixerCount;
    std::unique_ptr<TZRL_AudioChannelMixerFactors> FAudioChannelMixer_Factors;
    // The gains above as the mixing threads read them, published by every
    // change (see PublishAudioGains).
    struct TPublishedAudioGains;
    std::unique_ptr<TPublishedAudioGains> FPublishedAudioGains;
    void PublishAudioGains();
    void PublishAudioGainsLocked();
    std::vector<std::unique_ptr<TZRL_DShowFilterConfiguration>> FFilterConfiguration;
    std::atomic<bool> FLastCopyDataFromFAILED{false};
    std::atomic<int32_t> FCurrentlyAssigned_CommandGUID{-1};
    std::atomic<int32_t> FOwningCommand_CommandGUID{-1};
    std::atomic<TCustomCommand*> FOwningCommand{nullptr};
};

} // namespace marlith
