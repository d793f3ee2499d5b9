/*
 * Keeps the settings of one media source (a file, a stream address or a capture device) and the
 * stream data its informator has read from that source. Setters change values under the object's
 * read/write section and report through DataChanged to the hooks, which reach the mixer and the
 * video objects. CheckForUpdate decides where the source is read: in place, on a private copy, on
 * a worker thread, or by asking the capture player. Results read on a copy return through
 * TakeOverReadSource, which drops them if the source was edited meanwhile. StopStreamChecks has to
 * run while the media objects manager still exists.
 */
#include "media/ZRL_StreamingMediaDataObject.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/MainThread.h"
#include "core/SeqPublished.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_RenderGraphBuild.h"
#include "media/ZRL_streamingMEDIA_Base.h"
#include "media/ZRL_streamingMEDIA_Player_BaseClass.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace marlith {

namespace smdo_detail {

// Source names and identity strings are compared without regard to case, so two that differ in
// case alone count as the same source.
bool SameText(const QString& A, const QString& B) { return QString::compare(A, B, Qt::CaseInsensitive) == 0; }

TStreamingMediaDataHooks DefaultHooks;
// Null means that DefaultHooks are in force. The pointer is borrowed: whoever installs hooks keeps
// them alive for as long as they are installed.
std::atomic<TStreamingMediaDataHooks*> InstalledHooks{nullptr};
std::atomic<TStreamingMediaDataReleasedHandler> ReleasedHandler{nullptr};

// The 32-bit field of the binary block: values outside its range are held
// at its ends, with a log line.
int32_t ClampTo32(int64_t Value, const char* What) {
    // Example: 3000000000 is above 2147483647 and is stored as 2147483647, where a plain cast
    // would wrap it to a negative number. -3000000000 is stored as -2147483648 in the same way.
    if (Value > std::numeric_limits<int32_t>::max() || Value < std::numeric_limits<int32_t>::min()) {
        const int32_t held = Value > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
        StreamingMediaBaseLog(QStringLiteral("TZRL_StreamingMediaDataObject.BinaryWriteData: ") + QLatin1String(What) +
                              QStringLiteral(" ") + QString::number(Value) + QStringLiteral(" does not fit 32 bits, stored as ") +
                              QString::number(held));
        return held;
    }
    return static_cast<int32_t>(Value);
}

// A number with at most two decimals, trailing zeros and point removed.
QString TwoDecimals(double Value) {
    // 44.1 becomes "44.10" and then "44.1"; 48 becomes "48.00", then "48." and finally "48"; 29.97
    // stays as it is.
    QString t = QString::number(Value, 'f', 2);
    // The test for a point keeps the loop away from text without decimals, such as the "inf" or
    // "nan" Qt gives for such values.
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

// Reads byte by byte through Qt, so P + Offset needs no alignment and the result does not depend
// on the machine's byte order. The caller makes sure that two bytes exist there.
uint16_t Word(const uint8_t* P, int Offset) { return qFromLittleEndian<uint16_t>(P + Offset); }

// Goes through the hooks, so installed hooks decide how durations look in the stream lines.
QString DurationText(int64_t MS) { return StreamingMediaDataHooks().MSToTimeStr(MS); }

// The threads of the stream addresses' looks. A finished thread is joined
// by the next start or by the stop.
class TStreamChecks {
public:
    // Runs Work on a new thread and returns at once. Threads that have ended are joined here
    // first, so the list does not grow with the number of looks made since the program began.
    void Start(std::function<void()> Work) {
        std::lock_guard guard(FLock);
        // Joining with FLock held cannot block on a worker that wants the same lock in Park: a
        // thread is joined here after its done flag is set, and that flag is the last thing it
        // sets.
        JoinFinished();
        // The flag is shared by the thread and its list entry, so it stays valid whichever of the
        // two ends first.
        auto done = std::make_shared<std::atomic<bool>>(false);
        FThreads.push_back({std::thread([work = std::move(Work), done] {
                                try {
                                    // An exception that leaves a std::thread's function ends the
                                    // program, so a failed look is logged here and the thread
                                    // still reaches its done flag.
                                    work();
                                } catch (const std::exception& e) {
                                    StreamingMediaBaseLog(QStringLiteral("TZRL_StreamingMediaDataObject stream check exception: ") +
                                                          QString::fromLocal8Bit(e.what()));
                                }
                                done->store(true);
                            }),
                            done});
    }
    // Raises the stop state, waits for the running looks, frees the answers nobody has taken and
    // then allows new looks again. It must not be called from one of the worker threads, since a
    // thread cannot join itself.
    void Stop() {
        FStopping.store(true);
        // The generation goes up before the wait, so an answer already queued for the main thread
        // finds a different number when it runs and is dropped.
        FGeneration.fetch_add(1);
        // The list is moved out under the lock and joined without it. A worker may still be about
        // to call Park, which takes FLock; joining with the lock held would leave both waiting for
        // each other.
        std::list<TRunning> threads;
        {
            std::lock_guard guard(FLock);
            threads.swap(FThreads);
        }
        for (TRunning& t : threads)
            if (t.Thread.joinable())
                t.Thread.join();
        // Answers not taken yet go with their copies now, while the
        // manager the copies are registered with still exists.
        std::map<uint64_t, std::shared_ptr<TZRL_StreamingMediaDataObject>> answers;
        {
            std::lock_guard guard(FLock);
            answers.swap(FAnswers);
        }
        // Freeing happens outside FLock too, because the end of a copy runs the data object's
        // whole destructor, with its own locks and its leave from the manager.
        answers.clear();
        // Looks can be started again from here on. Answers from before the stop stay refused by
        // their generation, not by this flag.
        FStopping.store(false);
    }
    // An answer waiting for the main thread: the copy that was read is kept
    // here, not in the main thread's queue, so that a stop frees it.
    uint64_t Park(std::shared_ptr<TZRL_StreamingMediaDataObject> Read) {
        // The id is counted up under the lock and begins at 1. The caller carries this number to
        // the main thread instead of the copy itself.
        std::lock_guard guard(FLock);
        const uint64_t id = ++FLastAnswer;
        FAnswers.emplace(id, std::move(Read));
        return id;
    }
    std::shared_ptr<TZRL_StreamingMediaDataObject> Take(uint64_t Id) {
        // Hands the copy over and removes its entry, so an id can be redeemed once. Null means
        // that a stop has freed the answer in the meantime.
        std::lock_guard guard(FLock);
        auto it = FAnswers.find(Id);
        if (it == FAnswers.end())
            return nullptr;
        auto read = std::move(it->second);
        FAnswers.erase(it);
        return read;
    }
    bool Stopping() const { return FStopping.load(); }
    // Changes with every stop: an answer of a look started before a stop is
    // not taken.
    uint64_t Generation() const { return FGeneration.load(); }
    int32_t Running() {
        std::lock_guard guard(FLock);
        // Threads that are done but not joined yet stay in the list and are not counted.
        int32_t n = 0;
        for (const TRunning& t : FThreads)
            n += t.Done->load() ? 0 : 1;
        return n;
    }

private:
    // One started look: the thread and the flag it sets when its work is over. The flag is needed
    // because std::thread cannot be asked whether its function has ended.
    struct TRunning {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    void JoinFinished() {
        // The iterator moves on through erase's result when an entry goes and by increment
        // otherwise; incrementing an erased list iterator would be undefined.
        for (auto it = FThreads.begin(); it != FThreads.end();)
            if (it->Done->load()) {
                it->Thread.join();
                it = FThreads.erase(it);
            } else {
                ++it;
            }
    }
    // Guards FThreads, FAnswers and FLastAnswer. The stop flag and the generation are atomics, so
    // workers can ask for them without waiting for this lock.
    std::mutex FLock;
    std::list<TRunning> FThreads;
    std::atomic<bool> FStopping{false};
    std::atomic<uint64_t> FGeneration{0};
    std::map<uint64_t, std::shared_ptr<TZRL_StreamingMediaDataObject>> FAnswers;
    uint64_t FLastAnswer = 0;
};

TStreamChecks& StreamChecks() {
    // Created at first use and left in place until the process ends. With no destructor run at
    // exit, a thread that is still joinable there cannot end the program through std::thread's
    // destructor.
    static TStreamChecks* const checks = new TStreamChecks();
    return *checks;
}

} // namespace smdo_detail

void StopStreamChecks() { smdo_detail::StreamChecks().Stop(); }
bool StreamChecksStopping() { return smdo_detail::StreamChecks().Stopping(); }
int32_t StreamChecksRunning() { return smdo_detail::StreamChecks().Running(); }

using smdo_detail::SameText;

void SetStreamingMediaDataReleasedHandler(TStreamingMediaDataReleasedHandler Handler) { smdo_detail::ReleasedHandler.store(Handler); }

void StreamingMediaDataReleased(const TZRL_StreamingMediaDataObject* Data) {
    // The handler is loaded once into a local, so a change made by another thread between the test
    // and the call cannot turn the call into one through null.
    if (TStreamingMediaDataReleasedHandler handler = smdo_detail::ReleasedHandler.load(); handler && Data)
        handler(Data);
}

bool TStreamingMediaDataHooks::ProgramIsShuttingDown() { return ShowModelServices().MainWindowClosing(); }
bool TStreamingMediaDataHooks::IsProjectLoading() { return ShowModelServices().IsProjectLoading(); }
int64_t TStreamingMediaDataHooks::PlayPosition() { return ShowModelServices().PlayPosition(); }
QString TStreamingMediaDataHooks::MSToTimeStr(int64_t MS) { return MSToTimeStr_HMSZ(MS); }

TStreamingMediaDataHooks& StreamingMediaDataHooks() {
    // Loaded once for the same reason: the test and the use see the same pointer.
    TStreamingMediaDataHooks* h = smdo_detail::InstalledHooks.load();
    return h ? *h : smdo_detail::DefaultHooks;
}

// Null puts the default hooks back in force.
void SetStreamingMediaDataHooks(TStreamingMediaDataHooks* Hooks) { smdo_detail::InstalledHooks.store(Hooks); }

// ---------------------------------------------------------------------------
// Lock guards

class TZRL_StreamingMediaDataObject::TReadGuard {
public:
    // Entering can be refused. The outcome is kept in FOk, so the destructor leaves the section
    // just when it was entered, and the bool conversion tells the caller which it was.
    explicit TReadGuard(const TZRL_StreamingMediaDataObject& D) : FD(D), FOk(D.FAccessCS.Enter(10000)) {}
    ~TReadGuard() {
        if (FOk)
            FD.FAccessCS.Leave();
    }
    explicit operator bool() const { return FOk; }

private:
    const TZRL_StreamingMediaDataObject& FD;
    bool FOk;
};

// Scoped exclusive access. Setters call each other while holding it (SetStreamAudio calls
// SetAudioSourceIndex, for example), so the section has to let its writing thread enter again.
class TZRL_StreamingMediaDataObject::TWriteGuard {
public:
    explicit TWriteGuard(const TZRL_StreamingMediaDataObject& D)
        : FD(D), FOk(D.FAccessCS.EnterForWriting(TZRLMultiReadSingleWriteAccessSection::Infinite)) {}
    ~TWriteGuard() { Leave(); }
    // Gives the section back before the end of the scope, for callers that go on to slow work.
    // Clearing FOk makes a second call, and the destructor after it, do nothing.
    void Leave() {
        if (FOk)
            FD.FAccessCS.LeaveFromWriting();
        FOk = false;
    }
    explicit operator bool() const { return FOk; }

private:
    const TZRL_StreamingMediaDataObject& FD;
    bool FOk;
};

// ---------------------------------------------------------------------------
// Life

TZRL_StreamingMediaDataObject::TZRL_StreamingMediaDataObject() { SetDefaults(); }

// The defaults come first because CopyDataFrom needs the informator and the published gains to
// exist. The last argument is false, so making a copy does not open the media source.
TZRL_StreamingMediaDataObject::TZRL_StreamingMediaDataObject(TZRL_StreamingMediaDataObject* DataToCopy) {
    SetDefaults();
    CopyDataFrom(DataToCopy, true, true, false);
}

// The copies of the gains that other threads read while a setter is at work. The working fields
// remain the ones that are edited, compared and stored; each change to them has to be followed by
// a publish.
struct TZRL_StreamingMediaDataObject::TPublishedAudioGains {
    TSeqPublished<std::array<float, 4>> MasterVolumes;
    TSeqPublished<TZRL_AudioChannelMixerFactors> Matrix;
    // Setters on different threads (the editor, remote commands) change the
    // working fields and publish both copies one at a time.
    std::mutex WriteLock;
};

void TZRL_StreamingMediaDataObject::PublishAudioGains() {
    // The first call comes from SetDefaults in the constructor. That is why the setters and
    // readers below use FPublishedAudioGains without testing it.
    if (!FPublishedAudioGains)
        FPublishedAudioGains = std::make_unique<TPublishedAudioGains>();
    std::lock_guard<std::mutex> lock(FPublishedAudioGains->WriteLock);
    PublishAudioGainsLocked();
}

// Needs WriteLock held by the caller. The setters already hold it when they change a field, and
// std::mutex must not be locked twice by one thread, hence this form apart from PublishAudioGains.
void TZRL_StreamingMediaDataObject::PublishAudioGainsLocked() {
    std::array<float, 4> volumes;
    std::copy(std::begin(FAudioMasterVolumeForWavePlayerNr), std::end(FAudioMasterVolumeForWavePlayerNr),
              volumes.begin());
    FPublishedAudioGains->MasterVolumes.Store(volumes);
    FPublishedAudioGains->Matrix.Store(*FAudioChannelMixer_Factors);
}

TZRL_AudioChannelMixerFactors TZRL_StreamingMediaDataObject::AudioChannelMixer_FactorsForMixing() const {
    // Mixing uses the published matrix and not the working one, which a setter may be changing at
    // that moment.
    return FPublishedAudioGains->Matrix.Load();
}

void TZRL_StreamingMediaDataObject::SetDefaults() {
    // The factors must exist before PublishAudioGains, which copies them.
    FAudioChannelMixer_Factors = std::make_unique<TZRL_AudioChannelMixerFactors>();
    // A new object is a file or address source with an empty name and source index -1, meaning
    // that none is chosen.
    FMediaInformator = std::make_unique<TZRL_MediaInformator>(this, smstFileNameURL, QString(), -1);
    // The identity matrix: input i goes to output i at full level and nowhere else, so sound
    // passes unchanged until a factor is set.
    for (int i = 0; i < AudioChannelMixerCount; ++i)
        for (int o = 0; o < AudioChannelMixerCount; ++o)
            FAudioChannelMixer_Factors->Factor[i][o] = i == o ? 1.0f : 0.0f;
    PublishAudioGains();
    StreamingMediaDataHooks().MultibufferDefaults(VideoMultibufferEnginge_BufferLengthTotal, VideoMultibufferEnginge_BufferOffset,
                                                  VideoMultibufferEnginge_FrameBlendingTechnique);
}

TZRL_StreamingMediaDataObject::~TZRL_StreamingMediaDataObject() {
    // The notification has to run while the informator still exists, because DataChanged asks it
    // for the name and the stream choice. Then the filter configurations go, still under the lock,
    // and the informator goes after the lock has been left.
    TWriteGuard lock(*this);
    DataChanged(true, false);
    FFilterConfiguration.clear();
    lock.Leave();
    // The base unregisters from the manager after this body.
    FMediaInformator.reset();
}

void TZRL_StreamingMediaDataObject::SetOwningCommand(TCustomCommand* MasterOwningCommand, int32_t MasterOwningCommandGUID) {
    // The owner's GUID is also the one currently assigned at first. CopyRawFrom takes over the
    // assigned GUID but not the owner, so a copy does not act for the command it was copied from.
    FOwningCommand.store(MasterOwningCommand);
    FOwningCommand_CommandGUID.store(MasterOwningCommandGUID);
    FCurrentlyAssigned_CommandGUID.store(MasterOwningCommandGUID);
}

TZRL_streamingMEDIA_Player_BaseClass* TZRL_StreamingMediaDataObject::AssignedVideoPlayer() const {
    std::lock_guard lock(FAssignedVideoPlayerAccess_CS);
    return FAssignedVideoPlayer;
}

void TZRL_StreamingMediaDataObject::SetAssignedVideoPlayer(TZRL_streamingMEDIA_Player_BaseClass* Value) {
    std::lock_guard lock(FAssignedVideoPlayerAccess_CS);
    FAssignedVideoPlayer = Value;
}

bool TZRL_StreamingMediaDataObject::HasAssignedPlayer() const { return AssignedVideoPlayer() != nullptr; }

void TZRL_StreamingMediaDataObject::TriggerUpdateAssignedPlayer() {
    if (TZRL_streamingMEDIA_Player_BaseClass* p = AssignedVideoPlayer())
        p->TriggerUpdateStreamingMediaDataObject();
}

void TZRL_StreamingMediaDataObject::Reset_UsedFilters(bool Source, bool Video, bool Audio) {
    FMediaInformator->Reset_UsedFilters(Source, Audio, Video);
    FMediaInformator->SetNeedsUpdateData(true);
}

void TZRL_StreamingMediaDataObject::SetNeedsUpdateData(bool Value) { FMediaInformator->SetNeedsUpdateData(Value); }

// ---------------------------------------------------------------------------
// Locks and the update bracket

bool TZRL_StreamingMediaDataObject::Lock() { return FAccessCS.Enter(10000); }
void TZRL_StreamingMediaDataObject::UnLock() { FAccessCS.Leave(); }
bool TZRL_StreamingMediaDataObject::LockExclusive() { return FAccessCS.EnterForWriting(TZRLMultiReadSingleWriteAccessSection::Infinite); }
void TZRL_StreamingMediaDataObject::UnLockExclusive() { FAccessCS.LeaveFromWriting(); }

// Opens an update bracket: shared access plus a count. The count rises just when access was
// granted, and a caller that gets true has to call EndUpdate to give both back.
bool TZRL_StreamingMediaDataObject::BeginUpdate() {
    const bool granted = Lock();
    if (granted)
        FWithinUpdateCount.fetch_add(1);
    return granted;
}

bool TZRL_StreamingMediaDataObject::EndUpdate(bool GraphUpdate) {
    // The count goes down before the check, so brackets can be nested. With two open, the inner
    // EndUpdate(true) leaves 1 and checks nothing; the outer one leaves 0 and looks at the source.
    const int32_t left = FWithinUpdateCount.fetch_sub(1) - 1;
    bool result = false;
    try {
        if (GraphUpdate && left <= 0)
            result = CheckForUpdate();
    } catch (...) {
        // The shared access is returned before the exception goes on; otherwise writers would be
        // shut out for good.
        UnLock();
        throw;
    }
    UnLock();
    return result;
}

// ---------------------------------------------------------------------------
// Informator values

TZRL_StreamingMediaSourceType TZRL_StreamingMediaDataObject::SourceType() const { return FMediaInformator->GetSourceType(); }
QString TZRL_StreamingMediaDataObject::SourceName() const { return FMediaInformator->GetSourceName(); }
int32_t TZRL_StreamingMediaDataObject::SourceIndex() const { return FMediaInformator->GetSourceIndex(); }
QString TZRL_StreamingMediaDataObject::SourceNameIdentStr() const { return FMediaInformator->SourceNameIdentStr(); }
int32_t TZRL_StreamingMediaDataObject::AudioSourceIndex() const { return FMediaInformator->Preferred_AudioStreamIndex(); }
int32_t TZRL_StreamingMediaDataObject::VideoSourceIndex() const { return FMediaInformator->Preferred_VideoStreamIndex(); }

TZRL_DShowFilterConfiguration* TZRL_StreamingMediaDataObject::CaptureDeviceConfig() const {
    // The lock covers the lookup. The configuration returned belongs to the informator and must
    // not be deleted by the caller.
    TReadGuard lock(*this);
    return FMediaInformator->Preferred_Source();
}

TZRL_DShowFilterConfiguration* TZRL_StreamingMediaDataObject::CrossbarConfig() const {
    TReadGuard lock(*this);
    return FMediaInformator->Preferred_Splitter();
}

TZRL_DShowFilterConfiguration* TZRL_StreamingMediaDataObject::AdditionalVideoFilterConfig() const {
    TReadGuard lock(*this);
    return FMediaInformator->Preferred_Additional_VideoFilter();
}

QString TZRL_StreamingMediaDataObject::SourceName_Description(bool ShortForm) const {
    // A capture device is shown by its filter's description, whatever ShortForm says.
    if (SourceType() == smstCaptureDevice)
        return FMediaInformator->Preferred_Source()->FilterNameDescr();
    const QString name = SourceName();
    // Shortening applies to names with a drive letter, known by a colon as second character.
    // Stream addresses and network paths come back whole.
    if (!ShortForm || name.size() < 2 || name[1] != QLatin1Char(':'))
        return name;
    // "C:\media\clip.mp4" gives "clip.mp4". With no separator, as in "C:clip.mp4", the two drive
    // characters are cut off instead.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    return cut >= 0 ? name.mid(cut + 1) : name.mid(2);
}

// ---------------------------------------------------------------------------
// Change notification and setters

void TZRL_StreamingMediaDataObject::DataChanged(bool AudioChanged, bool VideoChanged) {
    TStreamingMediaDataHooks& h = StreamingMediaDataHooks();
    // Nothing is reported while the application closes or a project loads, for internal working
    // copies, or for a description without a source.
    if (h.ApplicationIsClosing() || IsInternalStreamingMediaObject() || h.IsProjectLoading() || SourceName().isEmpty())
        return;
    const int64_t start = StartPos(), end = EndPos();
    if (AudioChanged && StreamAudio()) {
        int64_t mix = 0;
        bool paused = false;
        // The mixer is bothered when its position lies within this clip, both ends included. With
        // start 1000 and end 5000, a position of 5000 still counts and 5001 does not.
        if (h.MixerState(mix, paused) && mix >= start && mix <= end) {
            h.MixerForceStreamsUpdate();
            // A paused mixer is asked for a new buffer in addition to the stream update.
            if (paused)
                h.MixerRequestBufferUpdate();
        }
    }
    if (VideoChanged && StreamVideo()) {
        const int64_t play = h.PlayPosition();
        if (play >= start && play <= end)
            h.VideoObjectsCheckVideos();
    }
}

void TZRL_StreamingMediaDataObject::SetPosPair(std::atomic<int64_t>& Pos, std::atomic<int64_t>& PosMS, int64_t Value, bool IsMS,
                                               bool ClampNegative, bool Audio, bool Video) {
    // Common body of the position setters. A position is kept twice, in milliseconds and in units
    // of which 10000 make one millisecond, and both are written under the write lock so that they
    // stay a pair.
    TWriteGuard lock(*this);
    if (ClampNegative && Value < 0)
        Value = 0;
    // The comparison is made in the unit the caller used. If the fine value is 15009999 and the
    // millisecond value 1500, setting 1500 ms changes nothing and the fine remainder is kept.
    if ((IsMS ? PosMS.load() : Pos.load()) == Value)
        return;
    if (IsMS) {
        PosMS.store(Value);
        Pos.store(Value * 10000);
    } else {
        // Integer division cuts towards zero: 15009999 gives 1500 ms, and -5 gives 0 ms.
        Pos.store(Value);
        PosMS.store(Value / 10000);
    }
    DataChanged(Audio, Video);
}

void TZRL_StreamingMediaDataObject::SetLoadPos(int64_t V) { SetPosPair(FLoadPos, FLoadPosMS, V, false, false, false, true); }
void TZRL_StreamingMediaDataObject::SetLoadPosMS(int64_t V) { SetPosPair(FLoadPos, FLoadPosMS, V, true, false, false, true); }
void TZRL_StreamingMediaDataObject::SetUnLoadPos(int64_t V) { SetPosPair(FUnLoadPos, FUnLoadPosMS, V, false, false, false, true); }
void TZRL_StreamingMediaDataObject::SetUnLoadPosMS(int64_t V) { SetPosPair(FUnLoadPos, FUnLoadPosMS, V, true, false, false, true); }
void TZRL_StreamingMediaDataObject::SetStartPos(int64_t V) { SetPosPair(FStartPos, FStartPosMS, V, false, false, true, true); }
void TZRL_StreamingMediaDataObject::SetStartPosMS(int64_t V) { SetPosPair(FStartPos, FStartPosMS, V, true, false, true, true); }
void TZRL_StreamingMediaDataObject::SetEndPos(int64_t V) { SetPosPair(FEndPos, FEndPosMS, V, false, false, true, true); }
void TZRL_StreamingMediaDataObject::SetEndPosMS(int64_t V) { SetPosPair(FEndPos, FEndPosMS, V, true, false, true, true); }
// The start offset and the play-from position do not go below zero: -200 is stored as 0. The other
// positions accept negative values.
void TZRL_StreamingMediaDataObject::SetStartOffsetTime(int64_t V) {
    SetPosPair(FStartOffsetTime, FStartOffsetTimeMS, V, false, true, true, true);
}
void TZRL_StreamingMediaDataObject::SetStartOffsetTimeMS(int64_t V) {
    SetPosPair(FStartOffsetTime, FStartOffsetTimeMS, V, true, true, true, true);
}
void TZRL_StreamingMediaDataObject::SetPlayToPos(int64_t V) { SetPosPair(FPlayToPos, FPlayToPosMS, V, false, false, true, true); }
void TZRL_StreamingMediaDataObject::SetPlayToPosMS(int64_t V) { SetPosPair(FPlayToPos, FPlayToPosMS, V, true, false, true, true); }
void TZRL_StreamingMediaDataObject::SetPlayFromPos(int64_t V) { SetPosPair(FPlayFromPos, FPlayFromPosMS, V, false, true, true, true); }
void TZRL_StreamingMediaDataObject::SetPlayFromPosMS(int64_t V) { SetPosPair(FPlayFromPos, FPlayFromPosMS, V, true, true, true, true); }

void TZRL_StreamingMediaDataObject::SetPlaybackRate(double Value) {
    TWriteGuard lock(*this);
    // The rate stays out of the range around zero and keeps its direction: 0 becomes 0.001,
    // -0.0005 becomes -0.001 and 250 becomes 100. The comparison comes after this, so setting 250
    // twice reports one change.
    Value = Value < 0 ? std::clamp(Value, -100.0, -0.001) : std::clamp(Value, 0.001, 100.0);
    if (FPlaybackRate.load() == Value)
        return;
    FPlaybackRate.store(Value);
    DataChanged(true, true);
}

void TZRL_StreamingMediaDataObject::SetVideoAspectRatio(double Value) {
    TWriteGuard lock(*this);
    FAspectRatio.store(Value);
}

void TZRL_StreamingMediaDataObject::SetAudioSourceIndex(int32_t Value) {
    TWriteGuard lock(*this);
    // Everything below zero means that no stream is chosen, so -5 counts as equal to a present -1
    // and reports no change.
    if (AudioSourceIndex() == std::max(Value, -1))
        return;
    FMediaInformator->SetPreferred_AudioStreamIndex(Value);
    DataChanged(true, false);
}

void TZRL_StreamingMediaDataObject::SetVideoSourceIndex(int32_t Value) {
    TWriteGuard lock(*this);
    if (!FMediaInformator || VideoSourceIndex() == std::max(Value, -1))
        return;
    FMediaInformator->SetPreferred_VideoStreamIndex(Value);
    DataChanged(false, true);
}

void TZRL_StreamingMediaDataObject::SetStreamAudio(bool Value) {
    TWriteGuard lock(*this);
    // Switching on keeps a stream that is already chosen and otherwise takes the first. Switching
    // off drops the choice, so switching on again later gives stream 0 and not the earlier one.
    if (Value) {
        if (AudioSourceIndex() < 0)
            SetAudioSourceIndex(0);
    } else {
        SetAudioSourceIndex(-1);
    }
}

void TZRL_StreamingMediaDataObject::SetStreamVideo(bool Value) {
    TWriteGuard lock(*this);
    if (Value) {
        if (VideoSourceIndex() < 0)
            SetVideoSourceIndex(0);
    } else {
        SetVideoSourceIndex(-1);
    }
}

void TZRL_StreamingMediaDataObject::SetSourceIndex(int32_t Value) {
    TWriteGuard lock(*this);
    if (SourceIndex() == Value)
        return;
    FMediaInformator->SetSourceIndex(Value);
    DataChanged(true, true);
}

void TZRL_StreamingMediaDataObject::SetSourceType(TZRL_StreamingMediaSourceType Value) {
    TWriteGuard lock(*this);
    if (!FMediaInformator || Value == SourceType())
        return;
    // The name is read before the type changes, because whether it names an existing file decides
    // if it can stay under the new type.
    const QString name = SourceName();
    const bool isFile = !name.isEmpty() && QFileInfo(name).isFile();
    if (Value == smstCaptureDevice) {
        // A file's name means nothing to a capture device, so it goes together with its identity
        // string and shown text. They are written directly, without SetSourceName and its own
        // notification.
        if (isFile) {
            std::lock_guard t(FTextCS);
            FSourceName_Description.clear();
            FMediaInformator->SetSourceName_Direct(QString());
            FMediaInformator->SetSourceNameIdentStr_Direct(QString());
        }
    } else {
        SetSourceIndex(-1);
        FMediaInformator->SetSourceIndex(-1);
        // A name that is no file on disk is taken for a device name here and removed. So callers
        // set the type first and the name afterwards; a stream address set before the type would
        // be lost.
        if (!name.isEmpty() && !isFile) {
            std::lock_guard t(FTextCS);
            FSourceName_Description.clear();
            FMediaInformator->SetSourceName_Direct(QString());
            FMediaInformator->SetSourceNameIdentStr_Direct(QString());
        }
    }
    FMediaInformator->SetSourceType(Value);
    DataChanged(true, true);
    // Filters and codec choices belong to the old type and are reset. The argument false keeps
    // ResetData from calling the name and type setters, and so from coming back here.
    ResetData(false);
}

void TZRL_StreamingMediaDataObject::SetSourceName(const QString& Value) {
    TWriteGuard lock(*this);
    const bool capture = SourceType() == smstCaptureDevice;
    // File names go through MediaFileNameForKTRNET before they are compared and stored; a device
    // name is kept as given.
    const QString name = capture ? Value : MediaFileNameForKTRNET(Value);
    // The same name is not enough to return early: the stored identity string must also match a
    // newly calculated one. Setting the name again after the file on disk has changed therefore
    // goes through in full.
    if (SameText(SourceName(), name) && SameText(SourceNameIdentStr(), FMediaInformator->CalcSourceIDString(SourceName())))
        return;
    if (!name.isEmpty()) {
        FMediaInformator->SetSourceName(name);
        {
            std::lock_guard t(FTextCS);
            // The shown text is the bare file name for a path with a drive letter, and the whole
            // name otherwise. Backslashes are turned into slashes first because QFileInfo does not
            // split at them on each platform.
            if (capture || name.size() < 2 || name[1] != QLatin1Char(':'))
                FSourceName_Description = name;
            else
                FSourceName_Description = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        }
        DataChanged(true, true);
    } else {
        // An empty name is written without a notification; DataChanged returns early for a
        // description without a source name.
        std::lock_guard t(FTextCS);
        FSourceName_Description.clear();
        FMediaInformator->SetSourceName_Direct(QString());
    }
}

float TZRL_StreamingMediaDataObject::GetAudioChannelMixer_Factor(int32_t Index_In, int32_t Index_Out) const {
    // Reads the working matrix. Both indexes must lie within 0 and AudioChannelMixerCount - 1.
    return FAudioChannelMixer_Factors->Factor[Index_In][Index_Out];
}

void TZRL_StreamingMediaDataObject::SetAudioChannelMixer_Factor(int32_t Index_In, int32_t Index_Out, float Value) {
    // The factor and the published copies change under one lock, so two setters on different
    // threads cannot publish a state that misses one of their changes.
    std::lock_guard<std::mutex> lock(FPublishedAudioGains->WriteLock);
    FAudioChannelMixer_Factors->Factor[Index_In][Index_Out] = Value;
    PublishAudioGainsLocked();
}

float TZRL_StreamingMediaDataObject::GetAudioMasterVolumeForWavePlayerNr(int32_t Index) const {
    // Read by the mixing threads too: the published copy.
    return Index >= 0 && Index <= 3 ? FPublishedAudioGains->MasterVolumes.Load()[size_t(Index)] : 0.0f;
}

void TZRL_StreamingMediaDataObject::SetAudioMasterVolumeForWavePlayerNr(int32_t Index, float Value) {
    // There are four wave players, 0 to 3. A volume for another index is ignored here, and the
    // getter answers 0 for it.
    if (Index >= 0 && Index <= 3) {
        std::lock_guard<std::mutex> lock(FPublishedAudioGains->WriteLock);
        FAudioMasterVolumeForWavePlayerNr[Index] = Value;
        PublishAudioGainsLocked();
    }
}

// ---------------------------------------------------------------------------
// Filter configurations

int32_t TZRL_StreamingMediaDataObject::FilterConfigurationCount() {
    TReadGuard lock(*this);
    return static_cast<int32_t>(FFilterConfiguration.size());
}

void TZRL_StreamingMediaDataObject::SetFilterConfigurationCount(int32_t Value) {
    TWriteGuard lock(*this);
    // A negative count is treated as 0 and empties the list.
    Value = std::max(Value, 0);
    // Growing is done with real objects: resize alone would add null pointers, which the loops
    // over the list would then use. After this loop resize can just cut. From 2 to 4 the loop adds
    // two; from 4 to 2 it does nothing and resize drops the last two.
    while (static_cast<int32_t>(FFilterConfiguration.size()) < Value)
        FFilterConfiguration.push_back(std::make_unique<TZRL_DShowFilterConfiguration>());
    FFilterConfiguration.resize(static_cast<size_t>(Value));
}

TZRL_DShowFilterConfiguration* TZRL_StreamingMediaDataObject::GetFilterConfiguration(int32_t Index) {
    // An index outside the list gives null. The object stays owned by the list and is gone after
    // its entry is deleted or the count is lowered past it.
    TReadGuard lock(*this);
    return Index >= 0 && Index < static_cast<int32_t>(FFilterConfiguration.size()) ? FFilterConfiguration[Index].get() : nullptr;
}

TZRL_DShowFilterConfiguration* TZRL_StreamingMediaDataObject::AddFilterConfiguration(TZRL_DShowFilterConfiguration* ReferenceConfiguration) {
    // Appends a new configuration, filled from the reference if there is one. The pointer returned
    // stays good when the list grows later, because the entries are held by pointer.
    TWriteGuard lock(*this);
    FFilterConfiguration.push_back(std::make_unique<TZRL_DShowFilterConfiguration>());
    if (ReferenceConfiguration)
        FFilterConfiguration.back()->CopyDataFrom(ReferenceConfiguration);
    return FFilterConfiguration.back().get();
}

void TZRL_StreamingMediaDataObject::DeleteFilterConfiguration(int32_t Index) {
    TWriteGuard lock(*this);
    if (Index >= 0 && Index < static_cast<int32_t>(FFilterConfiguration.size()))
        FFilterConfiguration.erase(FFilterConfiguration.begin() + Index);
}

// ---------------------------------------------------------------------------
// Reset, copy, compare

void TZRL_StreamingMediaDataObject::ResetData(bool ResetNames) {
    // Clears filter and codec choices, and with ResetNames the source as well. SetSourceType calls
    // this with false when the type changes, so the filters may be reset twice on the way, which
    // does no harm.
    TWriteGuard lock(*this);
    if (ResetNames) {
        SetSourceName(QString());
        SetSourceType(smstFileNameURL);
        SetSourceIndex(-1);
    }
    FMediaInformator->Reset_UsedFilters(true, true, true);
    for (TZRL_DShowFilterConfiguration* c : {FMediaInformator->Preferred_Source(), FMediaInformator->Preferred_Splitter(),
                                             FMediaInformator->Preferred_Codec_Video(), FMediaInformator->Preferred_Codec_Audio()})
        c->Reset();
}

// Takes over the plain values from S. The caller holds shared access to S and write access to this
// object, as CopyDataFrom does. Filter configurations and the informator are copied separately.
void TZRL_StreamingMediaDataObject::CopyRawFrom(TZRL_StreamingMediaDataObject& S, bool CopyAudioData, bool CopyVideoData) {
    FCurrentlyAssigned_CommandGUID.store(S.FCurrentlyAssigned_CommandGUID.load());
    {
        // The text goes through a local, so the two text locks are not held together. Two objects
        // copied into each other at the same time could otherwise each wait for the other's lock.
        QString text;
        {
            std::lock_guard t(S.FTextCS);
            text = S.FSourceName_Description;
        }
        std::lock_guard t(FTextCS);
        FSourceName_Description = text;
    }
    // Both members of each position pair are copied as they are. Going through the setters would
    // work one value out from the other and send notifications for a half-copied object.
    for (auto [d, s] : {std::pair{&FLoadPos, &S.FLoadPos}, {&FLoadPosMS, &S.FLoadPosMS}, {&FUnLoadPos, &S.FUnLoadPos},
                        {&FUnLoadPosMS, &S.FUnLoadPosMS}, {&FStartPos, &S.FStartPos}, {&FStartPosMS, &S.FStartPosMS},
                        {&FEndPos, &S.FEndPos}, {&FEndPosMS, &S.FEndPosMS}, {&FStartOffsetTime, &S.FStartOffsetTime},
                        {&FStartOffsetTimeMS, &S.FStartOffsetTimeMS}, {&FPlayToPos, &S.FPlayToPos}, {&FPlayToPosMS, &S.FPlayToPosMS},
                        {&FPlayFromPos, &S.FPlayFromPos}, {&FPlayFromPosMS, &S.FPlayFromPosMS}})
        d->store(s->load());
    FPlaybackRate.store(S.FPlaybackRate.load());
    VideoMultibufferEnginge_UseGlobalSettings = S.VideoMultibufferEnginge_UseGlobalSettings;
    VideoMultibufferEnginge_ON = S.VideoMultibufferEnginge_ON;
    VideoMultibufferEnginge_BufferLengthTotal = S.VideoMultibufferEnginge_BufferLengthTotal;
    VideoMultibufferEnginge_BufferOffset = S.VideoMultibufferEnginge_BufferOffset;
    VideoMultibufferEnginge_FrameBlendingTechnique = S.VideoMultibufferEnginge_FrameBlendingTechnique;
    UseLiveClock.store(S.UseLiveClock.load());
    Loop_NumLoops = S.Loop_NumLoops;
    Loop_DurationOffset = S.Loop_DurationOffset;
    Loop_CrossfadeTime = S.Loop_CrossfadeTime;
    Start_TriggeredByCommand.store(S.Start_TriggeredByCommand.load());
    LiveStreamFadeInTime = S.LiveStreamFadeInTime;
    LiveStreamFadeOutTime = S.LiveStreamFadeOutTime;
    LiveStreamDelayTime = S.LiveStreamDelayTime;
    LiveStreamShowInKTRNET = S.LiveStreamShowInKTRNET;
    // The aspect ratio belongs to the video part and the gains to the audio part, so a caller
    // copying one side leaves the other as it was here.
    if (CopyVideoData)
        FAspectRatio.store(S.FAspectRatio.load());
    if (CopyAudioData) {
        FAudioMasterVolumeFactor.store(S.FAudioMasterVolumeFactor.load());
        // The source's gains change under its gain lock (a fader moved
        // while the copy is taken): they are taken under it, and set here
        // under this object's.
        float volumes[4];
        // As with the text above, the values rest in locals between the two gain locks, so one is
        // released before the next is taken.
        TZRL_AudioChannelMixerFactors factors;
        {
            std::lock_guard<std::mutex> source(S.FPublishedAudioGains->WriteLock);
            std::memcpy(volumes, S.FAudioMasterVolumeForWavePlayerNr, sizeof(volumes));
            factors = *S.FAudioChannelMixer_Factors;
        }
        std::lock_guard<std::mutex> own(FPublishedAudioGains->WriteLock);
        std::memcpy(FAudioMasterVolumeForWavePlayerNr, volumes, sizeof(volumes));
        *FAudioChannelMixer_Factors = factors;
        PublishAudioGainsLocked();
    }
}

bool TZRL_StreamingMediaDataObject::CopyDataFrom(TZRL_StreamingMediaDataObject* DataToCopy, bool CopyAudioData, bool CopyVideoData,
                                                 bool GraphUpdate) {
    // A stream address whose streams are not known yet is looked at again
    // by its own description (on a thread of its own, see CheckForUpdate)
    // instead of inside the informator's copy.
    if (GraphUpdate && DataToCopy && DataToCopy != this && DataToCopy->SourceType() == smstFileNameURL &&
        IsWMStreamURL(DataToCopy->SourceName())) {
        if (DataToCopy->FMediaInformator->MediaStreamCount() == 0)
            DataToCopy->SetNeedsUpdateData(true);
        DataToCopy->CheckForUpdate();
    }
    TReadGuard outer(*this);
    // The bracket keeps a source check from running in the middle of the copy. It happens at the
    // end, in EndUpdate, if GraphUpdate asks for it.
    BeginUpdate();
    bool updated = false;
    try {
        if (DataToCopy == this) {
            // Nothing to take over.
        } else if (DataToCopy) {
            // Shared access to the source lasts over the values, the filter configurations and the
            // informator, so the three parts come from one state. It ends before EndUpdate below
            // may open the media.
            TReadGuard src(*DataToCopy);
            {
                TWriteGuard own(*this);
                CopyRawFrom(*DataToCopy, CopyAudioData, CopyVideoData);
                FLastCopyDataFromFAILED.store(false);
            }
            CopyFilterConfigurationFrom(DataToCopy);
            FMediaInformator->CopyDataFrom(DataToCopy->FMediaInformator.get(), CopyAudioData, CopyVideoData, GraphUpdate);
        } else {
            // A null source puts the description back to an empty one: no name, positions 0, rate
            // 1.0 and no chosen streams.
            TWriteGuard own(*this);
            ResetData(true);
            SetSourceType(smstFileNameURL);
            SetSourceName(QString());
            for (auto setter : {&TZRL_StreamingMediaDataObject::SetLoadPos, &TZRL_StreamingMediaDataObject::SetUnLoadPos,
                                &TZRL_StreamingMediaDataObject::SetStartPos, &TZRL_StreamingMediaDataObject::SetEndPos,
                                &TZRL_StreamingMediaDataObject::SetStartOffsetTime, &TZRL_StreamingMediaDataObject::SetPlayFromPos,
                                &TZRL_StreamingMediaDataObject::SetPlayToPos})
                (this->*setter)(0);
            SetPlaybackRate(1.0);
            SetAudioSourceIndex(-1);
            SetVideoSourceIndex(-1);
            VideoMultibufferEnginge_UseGlobalSettings = true;
            FMediaInformator->SetLastResult(0);
        }
    } catch (...) {
        // The bracket is closed without a check, since a half-copied description should not be
        // used to open anything.
        EndUpdate(false);
        throw;
    }
    updated = EndUpdate(GraphUpdate);
    return updated;
}

void TZRL_StreamingMediaDataObject::CopyFilterConfigurationFrom(TZRL_StreamingMediaDataObject* DataToCopy) {
    if (!DataToCopy || DataToCopy == this)
        return;
    TWriteGuard lock(*this);
    // Existing entries are reused and overwritten; the count is matched first, so index i is
    // present on this side.
    const int32_t n = DataToCopy->FilterConfigurationCount();
    SetFilterConfigurationCount(n);
    for (int32_t i = 0; i < n; ++i)
        FFilterConfiguration[i]->CopyDataFrom(DataToCopy->GetFilterConfiguration(i));
}

bool TZRL_StreamingMediaDataObject::SameDataAs(TZRL_StreamingMediaDataObject* Other, bool OnlyCompareReloadRelevantComponents,
                                               bool CompareVideoSettings, bool CompareAudioSettings, bool CompareSourcIDs) {
    // An object equals itself and is never equal to null. OnlyCompareReloadRelevantComponents
    // narrows the question to what would need the media to be opened again; volumes, most
    // positions and filter configurations are then left out.
    if (Other == this)
        return true;
    if (!Other)
        return false;
    TReadGuard otherLock(*Other);
    TReadGuard ownLock(*this);
    const bool all = !OnlyCompareReloadRelevantComponents;
    if (!SameMediaFileName(SourceName(), Other->SourceName()))
        return false;
    if (CompareSourcIDs && !SameText(SourceNameIdentStr(), Other->SourceNameIdentStr()))
        return false;
    if (!SameText(SourceName_Description(false), Other->SourceName_Description(false)) || SourceType() != Other->SourceType() ||
        UseLiveClock != Other->UseLiveClock)
        return false;
    if (CompareAudioSettings) {
        // The chosen stream matters in both modes, while the volumes and the mixer matrix count in
        // the full comparison alone.
        if (AudioSourceIndex() != Other->AudioSourceIndex())
            return false;
        // Volumes and factors are compared byte for byte: 0.0 and -0.0 count as different,
        // although == would call them equal.
        if (all && (AudioMasterVolumeFactor() != Other->AudioMasterVolumeFactor() ||
                    std::memcmp(FAudioMasterVolumeForWavePlayerNr, Other->FAudioMasterVolumeForWavePlayerNr,
                                sizeof(FAudioMasterVolumeForWavePlayerNr)) != 0 ||
                    FAudioChannelMixer_NumInputs != Other->FAudioChannelMixer_NumInputs ||
                    FAudioChannelMixer_Numoutputs != Other->FAudioChannelMixer_Numoutputs ||
                    std::memcmp(&FAudioChannelMixer_Factors->Factor, &Other->FAudioChannelMixer_Factors->Factor,
                                AudioChannelMixer_FactorsSize) != 0))
            return false;
    }
    if (CompareVideoSettings) {
        if (VideoSourceIndex() != Other->VideoSourceIndex() ||
            VideoMultibufferEnginge_UseGlobalSettings != Other->VideoMultibufferEnginge_UseGlobalSettings ||
            VideoMultibufferEnginge_ON != Other->VideoMultibufferEnginge_ON ||
            VideoMultibufferEnginge_BufferLengthTotal != Other->VideoMultibufferEnginge_BufferLengthTotal)
            return false;
        // Aspect ratios are worked out numbers, so a difference below 0.0001 is ignored: 1.7777
        // and 1.77777 count as the same.
        if (all && (std::fabs(VideoAspectRatio() - Other->VideoAspectRatio()) >= 0.0001 ||
                    VideoMultibufferEnginge_FrameBlendingTechnique != Other->VideoMultibufferEnginge_FrameBlendingTechnique))
            return false;
    }
    if (all && (LoadPos() != Other->LoadPos() || UnLoadPos() != Other->UnLoadPos() || StartPos() != Other->StartPos() ||
                EndPos() != Other->EndPos() || StartOffsetTime() != Other->StartOffsetTime() ||
                PlayFromPos() != Other->PlayFromPos() || PlayToPos() != Other->PlayToPos() || PlaybackRate() != Other->PlaybackRate()))
        return false;
    // Loop and live stream settings are compared in both modes.
    if (Loop_NumLoops != Other->Loop_NumLoops || Loop_DurationOffset != Other->Loop_DurationOffset ||
        Loop_CrossfadeTime != Other->Loop_CrossfadeTime || Start_TriggeredByCommand != Other->Start_TriggeredByCommand ||
        LiveStreamFadeInTime != Other->LiveStreamFadeInTime || LiveStreamFadeOutTime != Other->LiveStreamFadeOutTime ||
        LiveStreamDelayTime != Other->LiveStreamDelayTime || LiveStreamShowInKTRNET != Other->LiveStreamShowInKTRNET)
        return false;
    if (!FMediaInformator->SameDataAs(Other->FMediaInformator.get(), OnlyCompareReloadRelevantComponents, CompareVideoSettings,
                                      CompareAudioSettings))
        return false;
    return !all || SameFilterConfiguration(Other);
}

bool TZRL_StreamingMediaDataObject::SameMultibufferDataAs(TZRL_StreamingMediaDataObject* Other) {
    // Compares all five multibuffer settings, including the buffer offset, and nothing else.
    if (!Other)
        return false;
    TReadGuard lock(*this);
    return VideoMultibufferEnginge_UseGlobalSettings == Other->VideoMultibufferEnginge_UseGlobalSettings &&
           VideoMultibufferEnginge_ON == Other->VideoMultibufferEnginge_ON &&
           VideoMultibufferEnginge_BufferLengthTotal == Other->VideoMultibufferEnginge_BufferLengthTotal &&
           VideoMultibufferEnginge_BufferOffset == Other->VideoMultibufferEnginge_BufferOffset &&
           VideoMultibufferEnginge_FrameBlendingTechnique == Other->VideoMultibufferEnginge_FrameBlendingTechnique;
}

bool TZRL_StreamingMediaDataObject::SameFilterConfiguration(TZRL_StreamingMediaDataObject* Other) {
    if (!Other)
        return false;
    if (Other == this)
        return true;
    TReadGuard lock(*this);
    // The counts are compared first, so the loop does not hand a null entry to SameDataAs. Order
    // matters: the same configurations in another order count as different.
    const int32_t n = FilterConfigurationCount();
    if (n != Other->FilterConfigurationCount())
        return false;
    for (int32_t i = 0; i < n; ++i)
        if (!FFilterConfiguration[i]->SameDataAs(Other->GetFilterConfiguration(i)))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Keyed form

void TZRL_StreamingMediaDataObject::WriteData(TSectionItemDatei& F, const QString& S) {
    // Writes one key per value into section S. A description without a source writes nothing, and
    // LoadData takes a missing source name as a sign to leave the object alone. Key texts must
    // match those in LoadData letter for letter.
    TReadGuard lock(*this);
    const QString name = SourceName();
    if (name.isEmpty())
        return;
    F.WriteString(S, QStringLiteral("SMOD_SourceFile"), name);
    F.WriteString(S, QStringLiteral("SMOD_SourceIDString"), SourceNameIdentStr());
    F.WriteInteger(S, QStringLiteral("SMOD_SourceType"), static_cast<int64_t>(SourceType()));
    F.WriteInteger(S, QStringLiteral("SMOD_SourceIndex"), SourceIndex());
    F.WriteInteger(S, QStringLiteral("SMOD_StartPosMS"), StartPosMS());
    F.WriteInteger(S, QStringLiteral("SMOD_StartOffsetTimeMS"), StartOffsetTimeMS());
    F.WriteInteger(S, QStringLiteral("SMOD_PlayToPosMS"), PlayToPosMS());
    F.WriteInteger(S, QStringLiteral("SMOD_PlayFromPosMS"), PlayFromPosMS());
    F.WriteFloat(S, QStringLiteral("SMOD_PlaybackRate"), PlaybackRate());
    F.WriteFloat(S, QStringLiteral("SMOD_VideoAspectRatio"), VideoAspectRatio());
    F.WriteFloat(S, QStringLiteral("SMOD_AudioMasterVolumeFactor"), AudioMasterVolumeFactor());
    // The keys end in _0 to _3, one for each wave player.
    for (int i = 0; i < 4; ++i)
        F.WriteFloat(S, QStringLiteral("SMOD_AudioMasterVolumeForWavePlayerNr_") + QString::number(i),
                     static_cast<double>(FAudioMasterVolumeForWavePlayerNr[i]));
    F.WriteString(S, QStringLiteral("SMOD_AudioChannelMixer_Factors"), FAudioChannelMixer_Factors->AsString());
    F.WriteBoolean(S, QStringLiteral("SMOD_VMBE_UseGlobalSettings"), VideoMultibufferEnginge_UseGlobalSettings);
    F.WriteBoolean(S, QStringLiteral("SMOD_VMBE_ON"), VideoMultibufferEnginge_ON);
    F.WriteInteger(S, QStringLiteral("SMOD_VMBE_BufferLengthTotal"), VideoMultibufferEnginge_BufferLengthTotal);
    F.WriteInteger(S, QStringLiteral("SMOD_VMBE_FrameBlendingTechnique"), static_cast<int64_t>(VideoMultibufferEnginge_FrameBlendingTechnique));
    F.WriteBoolean(S, QStringLiteral("SMOD_UseOwnClock"), UseLiveClock);
    F.WriteInteger(S, QStringLiteral("SMOD_Loop_DurationOffset"), Loop_DurationOffset);
    F.WriteInteger(S, QStringLiteral("SMOD_Loop_CrossfadeTime"), Loop_CrossfadeTime);
    F.WriteBoolean(S, QStringLiteral("Start_TriggeredByCommand"), Start_TriggeredByCommand);
    F.WriteInteger(S, QStringLiteral("Loop_NumLoops"), Loop_NumLoops);
    F.WriteInteger(S, QStringLiteral("LiveStreamFadeInTime"), LiveStreamFadeInTime);
    F.WriteInteger(S, QStringLiteral("LiveStreamFadeOutTime"), LiveStreamFadeOutTime);
    F.WriteInteger(S, QStringLiteral("LiveStreamDelayTime"), LiveStreamDelayTime);
    F.WriteBoolean(S, QStringLiteral("LiveStreamShowInKTRNET"), LiveStreamShowInKTRNET);
    FMediaInformator->WriteData(F, S);
    // The count is written before the configurations, each of which stores itself under its own
    // index; loading uses the count to create the objects first.
    F.WriteInteger(S, QStringLiteral("SMOD_NumFilterConfigs"), static_cast<int64_t>(FFilterConfiguration.size()));
    for (size_t i = 0; i < FFilterConfiguration.size(); ++i)
        FFilterConfiguration[i]->WriteData(F, S, static_cast<int32_t>(i));
}

// The present value serves as the default in most reads, so a key missing from the file leaves
// that setting as it is.
void TZRL_StreamingMediaDataObject::LoadData(TSectionItemDatei& F, const QString& S, bool AllowSearching) {
    const QString name = F.ReadString(S, QStringLiteral("SMOD_SourceFile"), QString());
    if (name.isEmpty())
        return;
    TWriteGuard lock(*this);
    BeginUpdate();
    // Allows searching again on each way out, exceptions included. As it lives until the function
    // ends, AllowSearching still applies during the source check made by the last EndUpdate.
    struct TAfter {
        TZRL_StreamingMediaDataObject& D;
        ~TAfter() { D.FMediaInformator->SetAllowSearchSourceNameNextTime(true); }
    } after{*this};
    try {
        FMediaInformator->SetAllowSearchSourceNameNextTime(AllowSearching);
        // Name and identity are set directly at first, as SetSourceType looks at the name and may
        // clear both. The name is set properly at the end.
        FMediaInformator->SetSourceName_Direct(name);
        FMediaInformator->SetSourceNameIdentStr_Direct(F.ReadString(S, QStringLiteral("SMOD_SourceIDString"), SourceNameIdentStr()));
        const int64_t type = F.ReadInteger(S, QStringLiteral("SMOD_SourceType"), static_cast<int64_t>(SourceType()));
        // 1 is a capture device; other numbers are read as a file or address.
        SetSourceType(type == 1 ? smstCaptureDevice : smstFileNameURL);
        SetSourceIndex(static_cast<int32_t>(F.ReadInteger(S, QStringLiteral("SMOD_SourceIndex"), SourceIndex())));
        SetStartPosMS(F.ReadInteger(S, QStringLiteral("SMOD_StartPosMS"), StartPosMS()));
        SetStartOffsetTimeMS(F.ReadInteger(S, QStringLiteral("SMOD_StartOffsetTimeMS"), StartOffsetTimeMS()));
        SetPlayToPosMS(F.ReadInteger(S, QStringLiteral("SMOD_PlayToPosMS"), PlayToPosMS()));
        SetPlayFromPosMS(F.ReadInteger(S, QStringLiteral("SMOD_PlayFromPosMS"), PlayFromPosMS()));
        SetPlaybackRate(F.ReadFloat(S, QStringLiteral("SMOD_PlaybackRate"), PlaybackRate()));
        SetVideoAspectRatio(F.ReadFloat(S, QStringLiteral("SMOD_VideoAspectRatio"), VideoAspectRatio()));
        SetAudioMasterVolumeFactor(F.ReadFloat(S, QStringLiteral("SMOD_AudioMasterVolumeFactor"), AudioMasterVolumeFactor()));
        // The array is written without publishing; PublishAudioGains below does that once for the
        // volumes and the matrix together.
        for (int i = 0; i < 4; ++i)
            FAudioMasterVolumeForWavePlayerNr[i] = static_cast<float>(
                F.ReadFloat(S, QStringLiteral("SMOD_AudioMasterVolumeForWavePlayerNr_") + QString::number(i),
                            static_cast<double>(FAudioMasterVolumeForWavePlayerNr[i])));
        if (F.Version_Merker < 5.15) {
            // The older layout: one key per factor. A missing count means
            // the whole matrix; the keys only address 11 x 11.
            const auto count = [&](const char* Key) {
                // The count is limited before it becomes a loop bound, so a wrong number in the
                // file cannot lead outside the matrix: 50 is read as 11 and -3 as 0.
                const int64_t n = F.ReadInteger(S, QLatin1String(Key), AudioChannelMixerCount);
                return static_cast<int32_t>(std::clamp<int64_t>(n, 0, AudioChannelMixerCount));
            };
            const int32_t inputs = count("SMOD_AudioChannelMixer_InputCount");
            const int32_t outputs = count("SMOD_AudioChannelMixer_OutputCount");
            for (int32_t i = 0; i < inputs; ++i)
                for (int32_t o = 0; o < outputs; ++o)
                    FAudioChannelMixer_Factors->Factor[i][o] = static_cast<float>(
                        F.ReadFloat(S, QStringLiteral("SMOD_AudioChannelMixer_Factor_%1_%2").arg(i).arg(o),
                                    static_cast<double>(FAudioChannelMixer_Factors->Factor[i][o])));
        }
        // For older files the default is the matrix just read from the single keys, so it survives
        // when this key is missing.
        FAudioChannelMixer_Factors->FromString(
            F.ReadString(S, QStringLiteral("SMOD_AudioChannelMixer_Factors"), FAudioChannelMixer_Factors->AsString()));
        PublishAudioGains();
        VideoMultibufferEnginge_UseGlobalSettings =
            F.ReadBoolean(S, QStringLiteral("SMOD_VMBE_UseGlobalSettings"), VideoMultibufferEnginge_UseGlobalSettings);
        VideoMultibufferEnginge_ON = F.ReadBoolean(S, QStringLiteral("SMOD_VMBE_ON"), VideoMultibufferEnginge_ON);
        VideoMultibufferEnginge_BufferLengthTotal =
            F.ReadInteger(S, QStringLiteral("SMOD_VMBE_BufferLengthTotal"), VideoMultibufferEnginge_BufferLengthTotal);
        const int64_t blend = F.ReadInteger(S, QStringLiteral("SMOD_VMBE_FrameBlendingTechnique"),
                                            static_cast<int64_t>(VideoMultibufferEnginge_FrameBlendingTechnique));
        // A number outside the enum's range is ignored and the present technique stays.
        if (blend >= fbtLinearBlend && blend <= fbtNoBlend)
            VideoMultibufferEnginge_FrameBlendingTechnique = static_cast<TZRL_FrameBlendingTechnique>(blend);
        UseLiveClock = F.ReadBoolean(S, QStringLiteral("SMOD_UseOwnClock"), UseLiveClock);
        Loop_DurationOffset = F.ReadInteger(S, QStringLiteral("SMOD_Loop_DurationOffset"), Loop_DurationOffset);
        Loop_CrossfadeTime = F.ReadInteger(S, QStringLiteral("SMOD_Loop_CrossfadeTime"), Loop_CrossfadeTime);
        Start_TriggeredByCommand = F.ReadBoolean(S, QStringLiteral("Start_TriggeredByCommand"), Start_TriggeredByCommand);
        Loop_NumLoops = static_cast<int32_t>(F.ReadInteger(S, QStringLiteral("Loop_NumLoops"), Loop_NumLoops));
        LiveStreamFadeInTime = F.ReadInteger(S, QStringLiteral("LiveStreamFadeInTime"), LiveStreamFadeInTime);
        LiveStreamFadeOutTime = F.ReadInteger(S, QStringLiteral("LiveStreamFadeOutTime"), LiveStreamFadeOutTime);
        LiveStreamDelayTime = F.ReadInteger(S, QStringLiteral("LiveStreamDelayTime"), LiveStreamDelayTime);
        LiveStreamShowInKTRNET = F.ReadBoolean(S, QStringLiteral("LiveStreamShowInKTRNET"), LiveStreamShowInKTRNET);
        FMediaInformator->LoadData(F, S);
        // Files before 4.401 keep the source and splitter filters under sections of their own, so
        // they are read after the informator's data.
        if (F.Version_Merker < 4.401) {
            FMediaInformator->Preferred_Source()->LoadData(F, S, QStringLiteral("SMOD_CaptureDevice"), true);
            FMediaInformator->Preferred_Splitter()->LoadData(F, S, QStringLiteral("SMOD_Crossbar"), true);
        }
        const int64_t n = F.ReadInteger(S, QStringLiteral("SMOD_NumFilterConfigs"), static_cast<int64_t>(FFilterConfiguration.size()));
        // The count is held between 0 and the stored maximum before any objects are made, so a
        // wrong number cannot ask for a huge list.
        SetFilterConfigurationCount(static_cast<int32_t>(std::clamp<int64_t>(n, 0, MaxStoredFilterConfigurations)));
        for (size_t i = 0; i < FFilterConfiguration.size(); ++i)
            FFilterConfiguration[i]->LoadData(F, S, static_cast<int32_t>(i));
        // The name goes through the setter now that the type is known; the
        // direct copy above must not make it look unchanged.
        FMediaInformator->SetSourceName_Direct(QString());
        SetSourceName(name);
    } catch (...) {
        EndUpdate(false);
        throw;
    }
    // The write lock goes before the check: EndUpdate(true) may open the media, and readers need
    // not wait for that.
    lock.Leave();
    EndUpdate(true);
}

// ---------------------------------------------------------------------------
// Binary form

void TZRL_StreamingMediaDataObject::BinaryWriteData(TZRLFileStream& D) {
    // Writes a part of 661 bytes with fixed places, then the filter configurations, the source
    // name and the informator. BinaryReadData uses the same places, so a field added, removed or
    // resized here moves the offsets after it there.
    TReadGuard lock(*this);
    D.WriteInteger(static_cast<int32_t>(SourceType()));
    D.WriteInteger(SourceIndex());
    // Six values of 8 bytes each at offsets 8 to 55, after the two 4-byte numbers above.
    for (const int64_t v : {LoadPos(), UnLoadPos(), StartPos(), StartOffsetTime(), PlayToPos(), PlayFromPos()})
        D.WriteInt64(v);
    D.WriteFloat(PlaybackRate());
    D.WriteFloat(AudioMasterVolumeFactor());
    for (const float v : FAudioMasterVolumeForWavePlayerNr)
        D.WriteFloat(static_cast<double>(v));
    // The matrix is packed row by row in little-endian order: input 1, output 2 is at 4 * (1 * 11
    // + 2) = 52 within it. It takes 4 * 121 = 484 bytes, at offsets 104 to 587 of the block.
    uint8_t mixer[AudioChannelMixer_FactorsSize];
    for (int i = 0; i < AudioChannelMixerCount; ++i)
        for (int o = 0; o < AudioChannelMixerCount; ++o)
            qToLittleEndian<float>(FAudioChannelMixer_Factors->Factor[i][o], mixer + 4 * (i * AudioChannelMixerCount + o));
    D.WriteBuffer(mixer, AudioChannelMixer_FactorsSize);
    D.WriteFloat(VideoAspectRatio());
    D.WriteBoolean(VideoMultibufferEnginge_UseGlobalSettings);
    D.WriteBoolean(VideoMultibufferEnginge_ON);
    // These two settings are wider in memory than their 4-byte places in the block, hence the
    // clamping.
    D.WriteInteger(smdo_detail::ClampTo32(VideoMultibufferEnginge_BufferLengthTotal, "multibuffer length"));
    D.WriteInteger(smdo_detail::ClampTo32(VideoMultibufferEnginge_BufferOffset, "multibuffer offset"));
    D.WriteInteger(static_cast<int32_t>(VideoMultibufferEnginge_FrameBlendingTechnique));
    D.WriteBoolean(UseLiveClock);
    D.WriteInteger(Loop_NumLoops);
    D.WriteInt64(Loop_DurationOffset);
    D.WriteInt64(Loop_CrossfadeTime);
    D.WriteBoolean(Start_TriggeredByCommand);
    D.WriteInt64(LiveStreamFadeInTime);
    D.WriteInt64(LiveStreamFadeOutTime);
    D.WriteInt64(LiveStreamDelayTime);
    D.WriteBoolean(LiveStreamShowInKTRNET);
    // The count at offset 657 ends the fixed part.
    D.WriteInteger(static_cast<int32_t>(FFilterConfiguration.size()));
    for (const auto& c : FFilterConfiguration)
        c->BinaryWriteData(D);
    D.WriteString(SourceName());
    FMediaInformator->BinaryWriteData(D);
}

bool TZRL_StreamingMediaDataObject::BinaryReadData(TZRLFileStream& D, bool AllowSearching) {
    // The fixed part is read whole first, so a block that claims an
    // impossible number of configurations changes nothing.
    constexpr int FixedSize = 661;
    // Zero-filled, so that a short read leaves defined numbers behind; it is then refused by its
    // length.
    uint8_t b[FixedSize] = {};
    const int32_t got = D.ReadBuffer(b, FixedSize);
    const auto i32 = [&](int At) { return qFromLittleEndian<int32_t>(b + At); };
    const auto i64 = [&](int At) { return qFromLittleEndian<int64_t>(b + At); };
    const auto f64 = [&](int At) { return qFromLittleEndian<double>(b + At); };
    // The last four bytes of the fixed part, at 657 to 660. It is tested together with the length
    // before anything in the object is touched.
    const int32_t count = i32(657);
    // Example: 10 configurations need at least 40 bytes, so with 30 bytes left the block is
    // refused.
    const int64_t left = D.Size() - D.Position();
    // Every configuration takes at least its 4-byte category index.
    if (got != FixedSize || count < 0 || count > MaxStoredFilterConfigurations || static_cast<int64_t>(count) * 4 > left) {
        StreamingMediaBaseLog(QStringLiteral("TZRL_StreamingMediaDataObject.BinaryReadData: impossible block (") +
                              QString::number(got) + QStringLiteral(" bytes, ") + QString::number(count) +
                              QStringLiteral(" filter configurations); left unchanged"));
        return false;
    }
    // From here on the object changes. An impossible block has been turned away before this point
    // with nothing altered.
    TWriteGuard lock(*this);
    BeginUpdate();
    bool ok = true;
    try {
        FMediaInformator->SetAllowSearchSourceNameNextTime(AllowSearching);
        // Setting the type comes first, because it may clear the source name, the index and the
        // filters; the values that follow are then written on top.
        SetSourceType(i32(0) == 1 ? smstCaptureDevice : smstFileNameURL);
        SetSourceIndex(i32(4));
        SetLoadPos(i64(8));
        SetUnLoadPos(i64(16));
        SetStartPos(i64(24));
        SetStartOffsetTime(i64(32));
        SetPlayToPos(i64(40));
        SetPlayFromPos(i64(48));
        SetPlaybackRate(f64(56));
        SetAudioMasterVolumeFactor(f64(64));
        // The volumes are stored as 8-byte numbers at 72, 80, 88 and 96, and narrowed to float
        // here.
        for (int i = 0; i < 4; ++i)
            FAudioMasterVolumeForWavePlayerNr[i] = static_cast<float>(f64(72 + 8 * i));
        // The counterpart of the packing in BinaryWriteData: input 1, output 2 is read from 104 +
        // 52 = 156. PublishAudioGains follows, as the loops write the working matrix directly.
        for (int i = 0; i < AudioChannelMixerCount; ++i)
            for (int o = 0; o < AudioChannelMixerCount; ++o)
                FAudioChannelMixer_Factors->Factor[i][o] = qFromLittleEndian<float>(b + 104 + 4 * (i * AudioChannelMixerCount + o));
        PublishAudioGains();
        SetVideoAspectRatio(f64(588));
        VideoMultibufferEnginge_UseGlobalSettings = b[596] != 0;
        VideoMultibufferEnginge_ON = b[597] != 0;
        VideoMultibufferEnginge_BufferLengthTotal = i32(598);
        VideoMultibufferEnginge_BufferOffset = i32(602);
        const int32_t blend = i32(606);
        if (blend >= fbtLinearBlend && blend <= fbtNoBlend)
            VideoMultibufferEnginge_FrameBlendingTechnique = static_cast<TZRL_FrameBlendingTechnique>(blend);
        UseLiveClock = b[610] != 0;
        Loop_NumLoops = i32(611);
        Loop_DurationOffset = i64(615);
        Loop_CrossfadeTime = i64(623);
        Start_TriggeredByCommand = b[631] != 0;
        LiveStreamFadeInTime = i64(632);
        LiveStreamFadeOutTime = i64(640);
        LiveStreamDelayTime = i64(648);
        LiveStreamShowInKTRNET = b[656] != 0;
        // Makes the objects first; each then reads its own share from the stream in the order it
        // was written.
        SetFilterConfigurationCount(count);
        for (auto& c : FFilterConfiguration)
            c->BinaryReadData(D);
        // Set directly, so no new identity string is calculated; the informator's own data follows
        // in the stream.
        FMediaInformator->SetSourceName_Direct(D.ReadString());
        // False here does not undo what was read before it: the fixed part, the configurations and
        // the name have been taken over by then.
        ok = FMediaInformator->BinaryReadData(D);
    } catch (...) {
        FMediaInformator->SetAllowSearchSourceNameNextTime(true);
        lock.Leave();
        EndUpdate(false);
        throw;
    }
    FMediaInformator->SetAllowSearchSourceNameNextTime(true);
    // The bracket is closed without a check, so reading a block does not open the media by itself.
    lock.Leave();
    EndUpdate(false);
    return ok;
}

// ---------------------------------------------------------------------------
// Stream lines

QString TZRL_StreamingMediaDataObject::AudioStreamLine(int32_t Number, TZRL_MediaStreamInfos& I) {
    // CheckStreamInfos runs before the values are read, and the lock is held over both, so the
    // line describes one state of the stream.
    I.Lock();
    I.CheckStreamInfos();
    // A stereo stream at 44100 Hz with 16 bits gives, after description, time and subtype,
    // "44.1kHz  2channels[Stereo]  int16  @176400bytes/s", as 44100 * 2 * 2 = 176400.
    QString t = QString::number(Number) + QStringLiteral(". ") + I.StreamDescription() + QLatin1Char(' ') +
                smdo_detail::DurationText(I.DurationMS()) + QStringLiteral("  ") + MediaSubTypeToStr(I.StreamSubType(), true) +
                QStringLiteral("  ") + smdo_detail::TwoDecimals(I.AudioSampleRate() / 1000.0) + QStringLiteral("kHz  ") +
                QString::number(I.AudioChannelCount()) + QStringLiteral("channels");
    // Five, seven or more than eight channels get no label; their number is already in the text.
    switch (I.AudioChannelCount()) {
    case 0: t += QStringLiteral("[?Null?]"); break;
    case 1: t += QStringLiteral("[Mono]"); break;
    case 2: t += QStringLiteral("[Stereo]"); break;
    case 3: t += QStringLiteral("[2.1]"); break;
    case 4: t += QStringLiteral("[Quad Surround]"); break;
    case 6: t += QStringLiteral("[5.1 Surround]"); break;
    case 8: t += QStringLiteral("[7.1 Surround]"); break;
    default: break;
    }
    // The bit depth is looked for in three places: the extensible wave format, the stream's own
    // value, and the plain wave format. In both formats wBitsPerSample is the 16-bit word at
    // offset 14. If none gives more than 0, the line has no such part.
    int bits = 0;
    if (const uint8_t* x = I.WaveFormatExtensible())
        bits = smdo_detail::Word(x, 14);
    if (bits <= 0)
        bits = I.AudioBitsPerSample();
    if (bits <= 0)
        if (const uint8_t* w = I.WaveFormatEx())
            bits = smdo_detail::Word(w, 14);
    if (bits > 0)
        t += (I.AudioIsFloat() ? QStringLiteral("  float") : QStringLiteral("  int")) + QString::number(bits);
    if (I.AudioBytesPerSecond() > 0)
        t += QStringLiteral("  @") + QString::number(I.AudioBytesPerSecond()) + QStringLiteral("bytes/s");
    I.UnLock();
    return t;
}

QString TZRL_StreamingMediaDataObject::VideoStreamLine(int32_t Number, TZRL_MediaStreamInfos& I) {
    I.Lock();
    I.CheckStreamInfos();
    const TRect r = I.VideoRect();
    // The rectangle's right and bottom edges are printed as width and height, which fits a picture
    // rectangle that starts at 0,0.
    QString t = QString::number(Number) + QStringLiteral(". ") + I.StreamDescription() + QLatin1Char(' ') +
                smdo_detail::DurationText(I.DurationMS()) + QStringLiteral("  ") + smdo_detail::TwoDecimals(I.FramerateFPS()) +
                QStringLiteral("fps  (") + QString::number(r.Right) + QLatin1Char('x') + QString::number(r.Bottom);
    // Offset 14 of a BITMAPINFOHEADER is biBitCount. Without a header the bit depth is left out,
    // giving "(1920x1080)" in place of "(1920x1080, 24bit)".
    if (const uint8_t* bmi = I.bmiHeader())
        t += QStringLiteral(", ") + QString::number(smdo_detail::Word(bmi, 14)) + QStringLiteral("bit");
    t += QStringLiteral(")  ") + MediaSubTypeToStr(I.StreamSubType(), true);
    I.UnLock();
    return t;
}

void TZRL_StreamingMediaDataObject::PopulateStringsWithAudioStreamInfos(QStringList& Items) {
    TReadGuard lock(*this);
    const int32_t n = FMediaInformator->AudioStreamCount();
    // Lines are numbered from 1 by the stream's index. If a stream gives no information its number
    // is skipped, so the following lines keep theirs.
    for (int32_t i = 0; i < n; ++i)
        if (TZRL_MediaStreamInfos* s = FMediaInformator->GetAudioStreamInfos(i))
            Items << AudioStreamLine(i + 1, *s);
}

void TZRL_StreamingMediaDataObject::PopulateStringsWithVideoStreamInfos(QStringList& Items) {
    TReadGuard lock(*this);
    const int32_t n = FMediaInformator->VideoStreamCount();
    for (int32_t i = 0; i < n; ++i)
        if (TZRL_MediaStreamInfos* s = FMediaInformator->GetVideoStreamInfos(i))
            Items << VideoStreamLine(i + 1, *s);
}

// ---------------------------------------------------------------------------
// Identity checks and the update cycle

bool TZRL_StreamingMediaDataObject::CheckForChangedSourceIDString() {
    const QString name = SourceName();
    // Asks whether the stored identity string no longer fits the source, ignoring case. An empty
    // name counts as unchanged, so CheckForUpdate has no reason to look at it.
    return !name.isEmpty() && !SameText(SourceNameIdentStr(), FMediaInformator->CalcSourceIDString(name));
}

bool TZRL_StreamingMediaDataObject::SourceNameIdentStr_IsUpToDate() {
    const QString name = SourceName();
    // Stricter than the check above: letter case counts here, and an empty name is not up to date.
    return !name.isEmpty() && SourceNameIdentStr() == FMediaInformator->CalcSourceIDString(name);
}

bool TZRL_StreamingMediaDataObject::SourceNameIdentStr_IsUpToDate(QString& NewSourceNameIdentStr) {
    const QString name = SourceName();
    // Unlike the form without a parameter, an empty name is up to date here, with an empty new
    // string. Otherwise the caller gets the calculated string along with the answer and need not
    // work it out again.
    if (name.isEmpty()) {
        NewSourceNameIdentStr.clear();
        return true;
    }
    NewSourceNameIdentStr = FMediaInformator->CalcSourceIDString(name);
    return SourceNameIdentStr() == NewSourceNameIdentStr;
}

void TZRL_StreamingMediaDataObject::RefreshAspectRatioFromStreams() {
    const int32_t index = VideoSourceIndex();
    const int32_t count = FMediaInformator->VideoStreamCount();
    // An index that does not fit the streams falls back to the first: with 2 video streams, both
    // -1 and 3 give stream 0.
    TZRL_MediaStreamInfos* s = FMediaInformator->GetVideoStreamInfos(index >= 0 && index < count ? index : 0);
    if (!s || count <= 0)
        return;
    s->Lock();
    s->CheckStreamInfos();
    const double ratio = s->AspectRatio();
    s->UnLock();
    // A stream that tells no ratio leaves the present one in place.
    if (ratio > 0)
        FAspectRatio.store(ratio);
}

// The player answers from its own thread; the description's write lock is
// not held while waiting for it, so readers go on meanwhile.
bool TZRL_StreamingMediaDataObject::CheckForUpdate_Capture(TZRL_streamingMEDIA_Player_BaseClass* Player) {
    // What the informator held before the player was asked. If it still matches after the wait,
    // nothing has changed here and there is nothing to copy. Its owner is null, as it serves the
    // comparison alone.
    TZRL_MediaInformator snapshot(nullptr, smstFileNameURL, QString(), -1);
    snapshot.CopyDataFrom(FMediaInformator.get(), true, true, false);
    Player->TriggerUpdateStreamingMediaDataObject();
    if (!Player->WaitForMediaDataUpdtodateEvent(CapturePlayerWaitMS)) {
        StreamingMediaBaseLog(QStringLiteral("TZRL_StreamingMediaDataObject.CheckForUpdate(") + SourceName() +
                              QStringLiteral("): the capture player did not answer within 30000ms"));
        return false;
    }
    TWriteGuard lock(*this);
    if (snapshot.SameDataAs(FMediaInformator.get(), true, VideoSourceIndex() >= 0, AudioSourceIndex() >= 0))
        return false;
    // The player's own object is what gets copied; without one of this type there is nothing to
    // take over.
    auto* own = dynamic_cast<TZRL_StreamingMediaDataObject*>(Player->Own_StreamingMediaDataObject());
    if (!own)
        return false;
    // Takes over just the sides that have a chosen stream. The last argument is false, so the copy
    // does not come back into CheckForUpdate.
    CopyDataFrom(own, AudioSourceIndex() >= 0, VideoSourceIndex() >= 0, false);
    return true;
}

bool TZRL_StreamingMediaDataObject::ReadSourceInPlace() {
    bool result = false;
    // Reads the source with the write lock held from start to end, so readers of this object wait
    // meanwhile. That is why files and addresses are normally read by calling this on a private
    // copy.
    TWriteGuard lock(*this);
    try {
        result = FMediaInformator->CheckUpdateData();
        if (result)
            RefreshAspectRatioFromStreams();
    } catch (...) {
        // The flag is cleared after a failure as well, so a source that cannot be read is not
        // tried again at each check until something asks for it.
        FMediaInformator->ClearNeedsUpdateData();
        throw;
    }
    FMediaInformator->ClearNeedsUpdateData();
    if (result)
        Force_CheckForUpdate_OwningsCommandsStreamingMediaData();
    return result;
}

TZRL_StreamingMediaDataObject::TSourceBefore TZRL_StreamingMediaDataObject::SourceBefore(bool WithIdent) {
    // Notes what the source looked like before it is read on a copy; TakeOverReadSource compares
    // against it. The write count reveals an edit even if the name is the same afterwards.
    TReadGuard lock(*this);
    TSourceBefore b;
    b.Name = SourceName();
    b.Type = SourceType();
    b.Writes = FMediaInformator->WriteCount();
    b.AspectRatio = FAspectRatio.load();
    // Without it Ident stays empty, and TakeOverReadSource then skips its test for a file that
    // changed during the read. The look at a stream address uses it that way.
    if (WithIdent)
        b.Ident = FMediaInformator->CalcSourceIDString(b.Name);
    return b;
}

bool TZRL_StreamingMediaDataObject::TakeOverReadSource(const TSourceBefore& Before, TZRL_StreamingMediaDataObject& Read,
                                                       bool ReadSucceeded) {
    // Puts the result read on a copy into this object, or refuses it and returns false. A failed
    // read is taken over too, except for a missing file, so the informator then tells the outcome
    // of that read.
    TWriteGuard lock(*this);
    // An edit of the source, or another check, meanwhile wins.
    if (!lock || FMediaInformator->WriteCount() != Before.Writes || !SameText(SourceName(), Before.Name) ||
        SourceType() != Before.Type || std::fabs(FAspectRatio.load() - Before.AspectRatio) >= 0.0001)
        return false;
    // A file that is missing now tells nothing new about its streams: the
    // ones read before stay, as a read in place keeps them.
    if (!ReadSucceeded && Read.FMediaInformator->LastResult() == ZRL_BuildResult_FileNotFound)
        return false;
    // A file that changed again while it was read is read again by the
    // next check.
    if (ReadSucceeded && !Before.Ident.isEmpty() &&
        !SameText(FMediaInformator->CalcSourceIDString(SourceName()), Before.Ident)) {
        FMediaInformator->SetNeedsUpdateData(true);
        return false;
    }
    // Flagged again meanwhile: the flag stays for the next check.
    const bool flagged = FMediaInformator->NeedsUpdateData();
    // The copied informator may bring its own state of the flag, so the flag noted above is set or
    // cleared explicitly after this call.
    FMediaInformator->CopyDataFrom(Read.FMediaInformator.get(), true, true, false);
    // The copied streams point into their formats again, as the read left
    // them (the wave format a reader of the streams looks at).
    for (int32_t i = 0, n = FMediaInformator->MediaStreamCount(); i < n; ++i)
        FMediaInformator->GetMediaStreamInfos(i);
    // The ratio found by the read replaces the old one. The test above has made sure that nobody
    // changed it in the meantime.
    FAspectRatio.store(Read.FAspectRatio.load());
    if (flagged)
        FMediaInformator->SetNeedsUpdateData(true);
    else
        FMediaInformator->ClearNeedsUpdateData();
    return true;
}

bool TZRL_StreamingMediaDataObject::ReadSourceOnCopy() {
    // Notes the state, reads on a copy and takes the result over. The caller still waits for the
    // read, but this object's write lock is free during it.
    const TSourceBefore before = SourceBefore(true);
    TZRL_StreamingMediaDataObject read(this);
    // The copy tells nobody about its changes or its end.
    read.SetIsInternalStreamingMediaObject(true);
    // Forces the read; the copy might otherwise regard the data it has just copied as current.
    read.SetNeedsUpdateData(true);
    const bool result = read.ReadSourceInPlace();
    // A read that failed may have been taken over here, but it is not reported as an update and
    // the owning command is not told.
    if (!TakeOverReadSource(before, read, result) || !result)
        return false;
    Force_CheckForUpdate_OwningsCommandsStreamingMediaData();
    return true;
}

bool TZRL_StreamingMediaDataObject::CheckStreamOnWorker() {
    // Starts a look at a stream address on its own thread. The worker touches nothing but the
    // copy; this object is used again in the main thread's part, after it has been shown to be
    // still there.
    const TSourceBefore before = SourceBefore(false);
    auto read = std::make_shared<TZRL_StreamingMediaDataObject>(this);
    read->SetIsInternalStreamingMediaObject(true);
    read->SetNeedsUpdateData(true);
    // Together with the address of the object, the serial tells this description from a later one
    // that happens to be created in the same memory.
    const uint64_t serial = RegistrationSerial();
    {
        // Marks the address as being looked at, so that CheckForUpdate does not start a second
        // look at it.
        std::lock_guard text(FTextCS);
        FStreamCheckPendingFor = before.Name;
    }
    const uint64_t generation = smdo_detail::StreamChecks().Generation();
    smdo_detail::StreamChecks().Start([this, before, read, serial, generation] {
        const bool result = read->ReadSourceInPlace();
        // After a stop has begun the copy is simply dropped; it goes when the last shared pointer
        // to it does.
        if (StreamChecksStopping())
            return;
        const uint64_t answer = smdo_detail::StreamChecks().Park(read);
        RunOnMainThread([this, before, answer, serial, result, generation] {
            const std::shared_ptr<TZRL_StreamingMediaDataObject> read = smdo_detail::StreamChecks().Take(answer);
            TGlobal_streamingMEDIAObjectsManager* manager = GlobalStreamingMediaObjectsManager();
            // A description freed meanwhile (its command deleted, the
            // project closed) takes nothing, nor does any after a stop.
            if (!read || smdo_detail::StreamChecks().Generation() != generation || !manager ||
                manager->IsAlreadyFreedStreamingMediaObject(this, serial))
                return;
            {
                // The mark is removed if it still stands for this address. If the name has changed
                // and a new look is under way, its mark stays.
                std::lock_guard text(FTextCS);
                if (SameText(FStreamCheckPendingFor, before.Name))
                    FStreamCheckPendingFor.clear();
            }
            // The owning command hears of it first, then the players and the mixer, and neither
            // does if the answer was refused or the read failed.
            if (!TakeOverReadSource(before, *read, result) || !result)
                return;
            Force_CheckForUpdate_OwningsCommandsStreamingMediaData();
            // The players and the mixer take the streams now known.
            DataChanged(true, true);
        });
    });
    // False means that nothing has changed yet; the news comes later through the main thread.
    return false;
}

// The central check. Under the write lock it decides whether and how to read, and the slow part
// follows after that block. True means the description was updated during this call.
bool TZRL_StreamingMediaDataObject::CheckForUpdate() {
    bool result = false;
    TZRL_streamingMEDIA_Player_BaseClass* player = nullptr;
    bool onCopy = false, onWorker = false;
    {
        TWriteGuard lock(*this);
        // Either the flag or a changed identity string is reason enough to read, so a file
        // replaced on disk is noticed without anyone setting the flag.
        if (!FMediaInformator->NeedsUpdateData() && !CheckForChangedSourceIDString())
            return false;
        player = AssignedVideoPlayer();
        // If the player's own data object is this one, there is no second description to copy
        // from, and the source is read in place instead.
        const bool capture = player && SourceType() == smstCaptureDevice &&
                             player->Own_StreamingMediaDataObject() != static_cast<TZRL_StreamingMediaDataObject_Base*>(this);
        const QString name = SourceName();
        // Within an update bracket the informator reads nothing.
        onCopy = !capture && SourceType() == smstFileNameURL && !name.isEmpty() && !WithinUpdate();
        // The worker route needs the manager and a registration serial, since the answer later
        // uses both to see whether this object still exists. On another thread and without an
        // owning command, the address is read on a copy within the call.
        onWorker = onCopy && IsWMStreamURL(name) && (IsMainThread() || OwningCommand()) &&
                   GlobalStreamingMediaObjectsManager() && RegistrationSerial() != 0;
        if (onCopy) {
            // Cleared before the read and not after it, so that a flag raised during the read can
            // be told apart and is kept by TakeOverReadSource.
            FMediaInformator->ClearNeedsUpdateData();
            // One look at an address at a time: the one under way answers.
            if (onWorker) {
                std::lock_guard text(FTextCS);
                if (!FStreamCheckPendingFor.isEmpty() && SameText(FStreamCheckPendingFor, name))
                    return false;
            }
        } else if (!capture) {
            // Reached for sources without a copy route: an empty name, a capture device with no
            // other player to ask, or a check within an update bracket.
            lock.Leave();
            return ReadSourceInPlace();
        }
    }
    if (onWorker)
        return CheckStreamOnWorker();
    if (onCopy)
        return ReadSourceOnCopy();
    // Capture branch: outside the write lock (see above).
    try {
        result = CheckForUpdate_Capture(player);
    } catch (...) {
        // The flag goes after a failure too, as in ReadSourceInPlace.
        FMediaInformator->ClearNeedsUpdateData();
        throw;
    }
    TWriteGuard lock(*this);
    FMediaInformator->ClearNeedsUpdateData();
    if (result)
        Force_CheckForUpdate_OwningsCommandsStreamingMediaData();
    return result;
}

bool TZRL_StreamingMediaDataObject::RedetectStreamsOnCopy() {
    // Capture devices have no file to open on a copy, so they take the normal route with the flag
    // set.
    if (SourceType() != smstFileNameURL) {
        SetNeedsUpdateData(true);
        return CheckForUpdate();
    }
    // The copy the file is opened on; what the description was before is
    // told by its write count (a copy of a description whose file changed
    // forgets the streams it copied, so it cannot stand for the original).
    const TSourceBefore before = SourceBefore(true);
    TZRL_StreamingMediaDataObject read(this);
    read.SetIsInternalStreamingMediaObject(true);
    read.SetNeedsUpdateData(true);
    const bool result = read.ReadSourceInPlace();
    {
        // If the copy found the same streams, identity and ratio, this object is left untouched
        // and false is returned. The shared lock ends before TakeOverReadSource asks for the write
        // lock.
        TReadGuard lock(*this);
        if (FMediaInformator->SameDataAs(read.FMediaInformator.get(), false, true, true) &&
            SameText(SourceNameIdentStr(), read.SourceNameIdentStr()) &&
            std::fabs(VideoAspectRatio() - read.VideoAspectRatio()) < 0.0001)
            return false;
    }
    // Here the return value alone tells the caller about the change; unlike ReadSourceOnCopy, this
    // route does not notify the owning command.
    return TakeOverReadSource(before, read, result);
}

bool TZRL_StreamingMediaDataObject::Force_CheckForUpdate_OwningsCommandsStreamingMediaData() {
    TReadGuard lock(*this);
    // Passes the news up from the command through its list manager to the project. If a link is
    // missing, as with a private copy that has no owning command, the answer is false.
    TCustomCommand* command = FOwningCommand.load();
    if (StreamingMediaDataHooks().ProgramIsShuttingDown() || !command)
        return false;
    TCommandListmanager* manager = command->ParentCommandListManager();
    TCommandListProject* project = manager ? manager->MehrSpurProjekt() : nullptr;
    if (!project)
        return false;
    // The project is marked as changed just when the command reports that the check altered
    // something.
    if (!command->StreamingMediaData_Force_CheckForUpdate())
        return false;
    project->SetFileDirty(true);
    return true;
}

} // namespace marlith
