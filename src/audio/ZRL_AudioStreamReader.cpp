/*
 * Decodes one audio stream of a media source on a background thread into a buffer of prepared
 * samples that callers ask for by time span. A caller hands a span to RequestSourceSpan, waits in
 * WaitForSourceSpan and looks at the samples through WithPreparedBuffer; the thread in Execute
 * loads or refreshes the pipeline and seeks and plays it in RunPass. FGraphLock covers the
 * pipeline, FPreparedSamplebuffer_CS the buffer, formats and requested span, and
 * FAssigned_StreamingMediaDataObject_CS the link to the command's data. Where the first two are
 * held together, the graph lock is taken first. Manually controlled readers have no renderer and
 * skip RunPass; the ManualControl methods position and start them directly.
 */
#include "audio/ZRL_AudioStreamReader.h"

#include "audio/ZRL_AudioStreamReader_RendererFilter.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "platform/os/ThreadUtils.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QMutex>
#include <QScopeGuard>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <exception>

namespace marlith {

namespace audioreader_detail {

constexpr int64_t ReaderUnitsPerSecond = 10000000; // 100-ns units
// 5000 ms times 10000 units per ms gives 50,000,000 units, so SetPosition aims 5 s ahead of the
// wanted position.
constexpr int64_t PreRoll = 5000LL * 10000;
// Upper bound on the thread's sleep: a changed command or source is looked at after this time even
// when nobody signals.
constexpr int64_t CheckIntervalMS = 5000;
// Longest wait in LoadOrUpdate for a new pipeline to reach PAUSED; past it the load counts as
// failed.
constexpr int PrerollWaitMS = 10000;

// Not owned: whoever installs a builder keeps it alive for as long as readers may load. Null
// selects the built-in builder.
std::atomic<IZRL_AudioStreamReaderGraphBuilder*> InstalledBuilder{nullptr};
QMutex ManualSinkLock;
// Hands out a reference to the shared text, so callers hold ManualSinkLock for as long as they use
// it.
QString& ManualSinkText() {
    static QString text = QStringLiteral("alsasink");
    return text;
}

// Serialises the release of all readers.
std::mutex& ReleaseLock() {
    static std::mutex lock;
    return lock;
}

// The pointer is read once, so the test and the use see the same builder even if another is
// installed in between.
IZRL_AudioStreamReaderGraphBuilder& Builder() {
    static IZRL_AudioStreamReaderGraphBuilder fallback;
    IZRL_AudioStreamReaderGraphBuilder* b = InstalledBuilder.load();
    return b ? *b : fallback;
}

// Holds the program-wide graph-building serialisation.
class TSerialBuild {
public:
    // The manager is fetched once and kept, so that leaving goes to the same object that was
    // entered. Without a manager nothing is serialised.
    TSerialBuild() : FManager(GlobalStreamingMediaObjectsManager()) {
        if (FManager)
            FManager->EnterSerialBuildRenderGraph_CS();
    }
    ~TSerialBuild() {
        if (FManager)
            FManager->LeaveSerialBuildRenderGraph_CS();
    }
    // A copy would leave the critical section a second time on destruction.
    TSerialBuild(const TSerialBuild&) = delete;
    TSerialBuild& operator=(const TSerialBuild&) = delete;

private:
    TGlobal_streamingMEDIAObjectsManager* FManager;
};

// Address 3 and ID 7 give "Audioplayer[3,<track type name>,7]".
QString PlayerNameOf(int32_t Address, TSpurControlClass TrackType, int32_t ID) {
    return QStringLiteral("Audioplayer[") + QString::number(Address) + QLatin1Char(',') + GetTrackTypeName(TrackType) +
           QLatin1Char(',') + QString::number(ID) + QLatin1Char(']');
}

QString ResultText(HRESULT Result) { return DXErrorToStr(Result); }

} // namespace audioreader_detail

using namespace audioreader_detail;

// Default way to build the pipeline. Renderer is null for a manually controlled reader.
// LoadOrUpdate takes a null result as a failed load and logs the text in Error.
std::unique_ptr<gst::TAudioReaderPipeline>
IZRL_AudioStreamReaderGraphBuilder::BuildAudioReaderGraph(TZRL_AudioStreamReader& /*Reader*/, const QString& SourceName,
                                                          int32_t AudioStreamIndex, gst::IAudioSampleConsumer* Renderer,
                                                          QString& Error) {
    return gst::TAudioReaderPipeline::Create(SourceName, AudioStreamIndex, Renderer, AudioStreamReaderManualSink(),
                                             &Error);
}

// Takes effect with the next load; pipelines that exist are left as they are. Passing null returns
// to the built-in builder.
void SetAudioStreamReaderGraphBuilder(IZRL_AudioStreamReaderGraphBuilder* Builder) { InstalledBuilder.store(Builder); }

// The built-in builder reads the text while it creates a pipeline, so a change reaches only
// pipelines built later.
void SetAudioStreamReaderManualSink(const QString& SinkDescription) {
    QMutexLocker guard(&ManualSinkLock);
    ManualSinkText() = SinkDescription;
}

QString AudioStreamReaderManualSink() {
    QMutexLocker guard(&ManualSinkLock);
    return ManualSinkText();
}

// ---------------------------------------------------------------------------

TZRL_AudioStreamReader::TZRL_AudioStreamReader(TZRL_AudioStreamReaderManager* AudioStreamManager,
                                               TSpurControlClass TrackType, int32_t Address, int32_t ID,
                                               TZRL_StreamingMediaDataObject* StreamingMediaDataObject,
                                               bool IsManualControlled, const QString& SourceName,
                                               int32_t SourceStreamIndex)
    : TZRL_streamingMEDIA_Player_BaseClass(PlayerNameOf(Address, TrackType, ID)),
      FAudioStreamManager(AudioStreamManager), FAssignedTrackType(TrackType), FAssignedAddress(Address),
      FAssignedGUID(ID), FManualControl(IsManualControlled) {
    // ThreadLog reads the published text, so it is filled in before the renderer and the thread
    // exist.
    PublishLogSource();
    FRequestedSourceStartPos = StreamingMediaDataObject ? StreamingMediaDataObject->PlayFromPos() : 0;
    // Start and end are equal, an empty span: nothing is asked for until RequestSourceSpan sets a
    // real one.
    FRequestedSourceEndPos = FRequestedSourceStartPos;
    // The reader works from its own copy, so the command's data can be edited while a pipeline
    // runs. LoadOrUpdate compares the two and takes changes over.
    FOwnData = std::make_unique<TZRL_StreamingMediaDataObject>();
    if (StreamingMediaDataObject)
        FOwnData->CopyDataFrom(StreamingMediaDataObject, true, true, false);
    FAssignedData = StreamingMediaDataObject;
    // SourceName and SourceStreamIndex count only here, when no data object is given; otherwise
    // the copied data names the file and the stream.
    if (!StreamingMediaDataObject && FOwnData->SourceName().isEmpty()) {
        // A reader of its own: file and stream as named.
        FOwnData->SetIsInternalStreamingMediaObject(true);
        FOwnData->SetSourceType(smstFileNameURL);
        FOwnData->SetStreamVideo(false);
        FOwnData->SetAudioMasterVolumeForWavePlayerNr(0, 1.0f);
        FOwnData->SetSourceName(SourceName);
        // A negative index selects the first stream: -1 becomes 0.
        FOwnData->SetAudioSourceIndex(std::max(SourceStreamIndex, 0));
    }
    SetOwn_StreamingMediaDataObject(FOwnData.get());
    SetAssigned_StreamingMediaDataObject(StreamingMediaDataObject);
    // Stays null for manual control, which is why uses of FRenderer elsewhere are preceded by a
    // null test.
    if (!FManualControl)
        FRenderer = std::make_unique<TZRL_AudioStreamReader_DSServerRendererFilter>(this);
    Signal(wUpdateGraph); // the first pass loads
    ReaderLog(QStringLiteral("Created[") + FOwnData->SourceName() + QLatin1Char(']'));
    // Comes last because the thread reads the members set above as soon as it runs.
    Start();
}

TZRL_AudioStreamReader::~TZRL_AudioStreamReader() { Release(); }

void TZRL_AudioStreamReader::Release() {
    std::lock_guard release(ReleaseLock());
    // The exchange lets one call do the work; the destructor after an explicit Release returns
    // here. The flag also makes RequestSourceSpan and WaitForSourceSpan answer false from now on.
    if (FFinished.exchange(true))
        return;
    const QString name = FOwnData ? FOwnData->SourceName() : QString();
    ReaderLog(QStringLiteral("Release[") + name + QStringLiteral("]..."));
    // Terminate goes before the signal, so that the woken thread finds the flag set. The
    // wTerminated bit is not taken by the loop, so later waits for a signal return at once too.
    Terminate();
    Signal(wTerminated);
    // The thread stops the pipeline (and with it the streaming threads)
    // before it ends; only then do events, buffers and locks go.
    if (Started() && !FTerminatedSignal.WaitFor(ZRLLongWaitMS))
        ReaderLog(QStringLiteral("Release[") + name + QStringLiteral("]: the thread did not end within ") +
                  QString::number(ZRLLongWaitMS) + QStringLiteral("ms, still waiting"));
    // Waits without limit. The timed wait before it only serves to log a thread that is slow to
    // end.
    WaitFor();
    {
        std::lock_guard guard(FGraphLock);
        FGraph.reset();
    }
    {
        std::lock_guard guard(FAssigned_StreamingMediaDataObject_CS);
        FAssignedData = nullptr;
        SetAssigned_StreamingMediaDataObject(nullptr);
    }
    {
        std::lock_guard guard(FPreparedSamplebuffer_CS);
        FPrepared.Clear();
    }
    FAudioStreamManager = nullptr;
    ReaderLog(QStringLiteral("Release[") + name + QStringLiteral("]...OK"));
}

// Cuts the link to a command's data. LoadOrUpdate uses that object only while it holds the same
// lock, so this call waits for a comparison or copy in progress, and afterwards the thread no
// longer reaches the object. Returns false, changing nothing, for null or for data this reader
// does not follow.
bool TZRL_AudioStreamReader::ForgetAssignedData(const TZRL_StreamingMediaDataObject* Data) {
    std::lock_guard guard(FAssigned_StreamingMediaDataObject_CS);
    if (!Data || FAssignedData != Data)
        return false;
    FAssignedData = nullptr;
    SetAssigned_StreamingMediaDataObject(nullptr);
    SetToBeReleased(true);
    return true;
}

// Null is followed by no reader, even by one without assigned data.
bool TZRL_AudioStreamReader::FollowsData(const TZRL_StreamingMediaDataObject* Data) {
    std::lock_guard guard(FAssigned_StreamingMediaDataObject_CS);
    return Data && FAssignedData == Data;
}

// ----- signals ---------------------------------------------------------------

void TZRL_AudioStreamReader::Signal(TWake What) {
    // The bit is set before waiting threads are woken, as they test the word again on waking. Two
    // signals of the same kind before the thread looks merge into one.
    FWake.fetch_or(What);
    FWakeWord.WakeAll();
}

// Clears just this bit and reports whether it was set, in one atomic step. A signal that arrives
// later sets it again for the next round, so none is lost between test and clear.
bool TZRL_AudioStreamReader::TakeSignal(TWake What) { return (FWake.fetch_and(uint8_t(~What)) & What) != 0; }

bool TZRL_AudioStreamReader::IsSignalled(TWake What) { return (FWake.load() & What) != 0; }

// Does not consume anything: it returns at once as long as some bit is pending, until TakeSignal
// clears it.
bool TZRL_AudioStreamReader::WaitForSignal(int64_t MS) {
    return FWakeWord.WaitUntil([this] { return FWake.load() != 0; }, MS);
}

// Shutdown of the whole program, as opposed to FFinished, which concerns this reader alone.
bool TZRL_AudioStreamReader::Closing() const { return StreamingMediaDataHooks().ProgramIsShuttingDown(); }

void TZRL_AudioStreamReader::TriggerUpdateStreamingMediaDataObject() { Signal(wUpdateGraph); }

QString TZRL_AudioStreamReader::LogSource() const {
    return QStringLiteral("KTR AudioStreamReader[") + GetTrackTypeName(FAssignedTrackType.load()) +
           QStringLiteral(" Addr:") + QString::number(FAssignedAddress.load()) + QStringLiteral(" ID:") +
           QString::number(FAssignedGUID) + QLatin1Char(']');
}

void TZRL_AudioStreamReader::ReaderLog(const QString& Text) { LogMessage(Text, true, LogSource(), false); }

// Keeps the log source as a fixed-size byte array, so that ThreadLog can fetch it without building
// a QString. It must be called again after a change of track type or address.
void TZRL_AudioStreamReader::PublishLogSource() {
    const QByteArray text = LogSource().toUtf8();
    TLogSourceText source{};
    // At most size - 1 bytes are copied into the zeroed array, so the text keeps its terminating
    // zero; a longer text is cut.
    std::memcpy(source.data(), text.constData(), std::min(size_t(text.size()), source.size() - 1));
    FLogSource.Store(source);
}

void TZRL_AudioStreamReader::SetAssignedTrackType(TSpurControlClass Value) {
    // Stored first, because PublishLogSource builds its text from the stored value.
    FAssignedTrackType.store(Value);
    PublishLogSource();
}

void TZRL_AudioStreamReader::SetAssignedAddress(int32_t Value) {
    FAssignedAddress.store(Value);
    PublishLogSource();
}

// Takes printf-style arguments. The source text comes from the published copy and the message goes
// to the realtime log, unlike ReaderLog, which builds QStrings.
void TZRL_AudioStreamReader::ThreadLog(const char* Format, ...) {
    const TLogSourceText source = FLogSource.Load();
    va_list args;
    va_start(args, Format);
    RealtimeLog().PostV(source.data(), Format, args);
    va_end(args);
}

QString TZRL_AudioStreamReader::Identity() {
    const QString ident = FOwnData->SourceNameIdentStr();
    return ident.isEmpty() ? FOwnData->SourceName() : ident;
}

// Converts 100-ns units to milliseconds: 50,000,000 becomes 5000.
QString TZRL_AudioStreamReader::TimeText(int64_t Value) const { return MSToTimeStr_HMSZ(Value / 10000); }

// ----- properties ------------------------------------------------------------

gst::TPipeline* TZRL_AudioStreamReader::GetGraph() {
    std::lock_guard guard(FGraphLock);
    return FGraph ? &FGraph->Pipeline() : nullptr;
}

gst::TElementPtr TZRL_AudioStreamReader::GetAudioRenderfilter() {
    std::lock_guard guard(FGraphLock);
    return FGraph ? FGraph->Sink() : nullptr;
}

gst::TPadPtr TZRL_AudioStreamReader::GetAudioRenderfilterPin() {
    std::lock_guard guard(FGraphLock);
    return FGraph ? FGraph->SinkPad() : nullptr;
}

gst::TElementPtr TZRL_AudioStreamReader::GetSource() {
    std::lock_guard guard(FGraphLock);
    return FGraph ? FGraph->Source() : nullptr;
}

TWaveFormat TZRL_AudioStreamReader::InputSampleFormat() {
    std::lock_guard guard(FPreparedSamplebuffer_CS);
    return FInputSampleFormat;
}

TWaveFormat TZRL_AudioStreamReader::OutputSampleFormat() {
    std::lock_guard guard(FPreparedSamplebuffer_CS);
    return FOutputSampleFormat;
}

int64_t TZRL_AudioStreamReader::MediaLength() {
    std::lock_guard guard(FPreparedSamplebuffer_CS);
    return FMediaLength;
}

QString TZRL_AudioStreamReader::CurrentSourceName() {
    std::lock_guard guard(FAssigned_StreamingMediaDataObject_CS);
    return FCurrentSourceName;
}

// Samples in the old format are of no use, so the buffer is emptied and a seek is marked as
// needed. The thread is not signalled here: the next RequestSourceSpan finds the flag and does so.
// An equal format returns early and spares the seek.
void TZRL_AudioStreamReader::SetOutputSampleFormat(const TWaveFormat& Value) {
    std::lock_guard guard(FPreparedSamplebuffer_CS);
    if (Value == FOutputSampleFormat)
        return;
    FNeedsSeeking.store(true);
    FOutputSampleFormat = Value;
    FPrepared.EmptyAt(0);
}

// Reports a failure only if a request for this player succeeded and its samples then could not be
// prepared, while a source is loaded. Player numbers run from 0 to 3; others answer false.
bool TZRL_AudioStreamReader::LastReadSamplesAndMixIntoBufferFailed(int32_t WavePlayerNr) {
    if (WavePlayerNr < 0 || WavePlayerNr > 3)
        return false;
    const auto guard = LockPreparedForMixing();
    return FLoaded.load() && FRequestedSuccessfully[WavePlayerNr] && !FPreparedSuccesfully[WavePlayerNr];
}

void TZRL_AudioStreamReader::SetRequestOutcome(int32_t WavePlayerNr, bool Requested, bool Prepared) {
    if (WavePlayerNr < 0 || WavePlayerNr > 3)
        return;
    std::lock_guard guard(FPreparedSamplebuffer_CS);
    FRequestedSuccessfully[WavePlayerNr] = Requested;
    FPreparedSuccesfully[WavePlayerNr] = Prepared;
}

// ----- requests --------------------------------------------------------------

bool TZRL_AudioStreamReader::RequestSourceSpan(int64_t SourceStart, int64_t SourceEnd) {
    // Decides between three ways to serve a span given in 100-ns units: it is already in the
    // buffer, the decoder will reach it by reading on, or a seek is needed. True means the request
    // was accepted, not that its samples are there; WaitForSourceSpan waits for those. An empty or
    // reversed span is refused.
    if (Closing() || FFinished.load() || FloadingFailed.load() || SourceEnd <= SourceStart)
        return false;
    {
        // The span, the decision and the event change under one lock, so neither a waiter nor
        // RunPass sees a new span with the state of the old one.
        std::lock_guard guard(FPreparedSamplebuffer_CS);
        FRequestedSourceStartPos = SourceStart;
        FRequestedSourceEndPos = SourceEnd;
        FPrepared.RequestedSourceStartPos = SourceStart;
        bool seek = FNeedsSeeking.load();
        const int64_t last = FPrepared.LastAbsolutePositionRendered();
        // The whole span has to lie inside the buffer, and the last position rendered must have
        // reached its end as well. With a seek pending the content counts as stale and covers
        // nothing.
        const bool covers = !seek && FPrepared.NumBytesInside() > 0 && FPrepared.StartPos() < FPrepared.EndPos() &&
                            SourceStart >= FPrepared.StartPos() && SourceEnd <= FPrepared.EndPos() && last >= SourceEnd;
        if (!covers) {
            const int64_t eos = FRenderer ? FRenderer->EndOfStreamPosition() : 0;
            // A pipeline that is not playing and has not met the end of the stream delivers
            // nothing by itself. The seek gets it going again, because RunPass starts it
            // afterwards.
            if (!seek && eos <= 0 && FFilterState.load() != gst::TPipelineState::Playing)
                seek = true;
            if (!seek) {
                // Reading on is cheaper than seeking when the data comes
                // within 10 s.
                const bool held = FPrepared.StartPos() < FPrepared.EndPos();
                // An empty buffer has no span of its own, so the range runs from the last seek's
                // start to the last position rendered.
                const int64_t spanStart = held ? FPrepared.StartPos() : FCurrentSeekStartTime;
                const int64_t spanEnd = held ? FPrepared.EndPos() : last;
                // With 20 s to 25 s in the buffer, a request starting at 34 s reads on (the limit
                // is 35 s), while one at 36 s or at 19 s seeks. A start at or past a known end of
                // stream also reads on, since a seek would bring no more data.
                const bool readOn = ((eos > 0 && SourceStart >= eos) || SourceStart <= spanEnd + 10 * ReaderUnitsPerSecond) &&
                                    SourceStart >= spanStart;
                seek = !readOn;
            }
        }
        if (seek) {
            // The flag stays until RunPass takes it, so the request survives even if the signal is
            // taken while no pipeline is loaded.
            FNeedsSeeking.store(true);
            FPrepared.ResetAfterSeek();
            // The end of the old reading does not answer for the new one.
            if (FRenderer)
                FRenderer->ResetEndOfStream();
            Signal(wRequestNewData);
        }
        // The event has to speak for this request: left set from the one before, it would let a
        // waiter go too early.
        if (covers)
            FFinishedReadingNewDataEvent.SetEvent();
        else
            FFinishedReadingNewDataEvent.ResetEvent();
    }
    // Done for covered requests as well and after the lock is released: a renderer that holds the
    // decoder back can then judge by the new span.
    if (FRenderer)
        FRenderer->WakeUp();
    return true;
}

// Returns true when the span is covered, when the renderer has signalled, or when the stream has
// ended. The last two can leave the span partly unfilled, so the caller still has to look at what
// the buffer holds. The state is tested before the time, so a timeout of 0 makes one plain check.
bool TZRL_AudioStreamReader::WaitForSourceSpan(int64_t TimeOutMS) {
    const int64_t deadline = ZRLProgramClock().NowMS() + TimeOutMS;
    for (;;) {
        {
            // Released again before the wait below, so that samples can be stored meanwhile.
            std::lock_guard guard(FPreparedSamplebuffer_CS);
            const bool covered = !FNeedsSeeking.load() && FPrepared.StartPos() < FPrepared.EndPos() &&
                                 FRequestedSourceStartPos >= FPrepared.StartPos() &&
                                 FPrepared.EndPos() >= FRequestedSourceEndPos &&
                                 FPrepared.LastAbsolutePositionRendered() >= FRequestedSourceEndPos;
            const bool settled = !FNeedsSeeking.load() && !FIsSeeking.load();
            // The renderer signals when it holds the decoder past the
            // request (data before the clip's start never comes).
            const bool signalled = settled && FPrepared.LastAbsolutePositionRendered() >= 0 &&
                                   FFinishedReadingNewDataEvent.IsSet();
            if (covered || signalled || (settled && FRenderer && FRenderer->EndOfStreamPosition() > 0))
                return true;
        }
        const int64_t left = deadline - ZRLProgramClock().NowMS();
        // A reader that is being released or whose load failed will bring no data, so the wait
        // ends early.
        if (left <= 0 || FFinished.load() || FloadingFailed.load())
            return false;
        // Waits in slices of at most 5 ms, because an end of stream, a finished seek or a release
        // is found by testing again and not through this event alone.
        FFinishedReadingNewDataEvent.WaitFor(std::min<int64_t>(left, 5));
    }
}

// Fn runs under the buffer lock and holds up requests and waiters while it does. The reference is
// meant for use inside Fn only, as the content may change once it returns.
void TZRL_AudioStreamReader::WithPreparedBuffer(const std::function<void(const TZRL_PreparedSampleBuffer&)>& Fn) {
    std::lock_guard guard(FPreparedSamplebuffer_CS);
    Fn(FPrepared);
}

// ----- the thread ------------------------------------------------------------

void TZRL_AudioStreamReader::Execute() {
    os::SetCurrentThreadName(QStringLiteral("KTR AudioStreamReader[") + QString::number(FAssignedAddress.load()) +
                             QLatin1Char(']'));
    int64_t nextCheck = ZRLProgramClock().NowMS() + CheckIntervalMS;
    while (!Terminated()) {
        // Returns early on a signal; otherwise the round after 5 s carries out the periodic check.
        WaitForSignal(CheckIntervalMS);
        if (Terminated())
            break;
        // Only Terminated ends the loop. A finished reader or a closing program just stops the
        // work, and the thread stays until it is told to end.
        if (FFinished.load() || Closing()) {
            WaitForSignal(10);
            continue;
        }
        try {
            // The signal is tested first and so is taken even when the periodic check is due,
            // which saves a second update right after.
            if (TakeSignal(wUpdateGraph) || ZRLProgramClock().NowMS() >= nextCheck) {
                LoadOrUpdate();
                nextCheck = ZRLProgramClock().NowMS() + CheckIntervalMS;
            }
            FGraphReadyEvent.SetEvent();
            // A request that came before the pipeline was ready is served
            // once it is.
            const bool request = TakeSignal(wRequestNewData);
            // Without a new request, a pass still runs if a seek is pending on a loaded pipeline
            // that is not playing. This picks up a request whose signal was used up while loading
            // had not succeeded yet.
            if (!request && !(FLoaded.load() && FNeedsSeeking.load() && FFilterState.load() != gst::TPipelineState::Playing))
                continue;
            RunPass();
        } catch (const std::exception& e) {
            // An error costs the pipeline but not the thread: Unload clears FLoaded, so the next
            // update signal or periodic check builds a new one.
            ReaderLog(QString::fromUtf8(e.what()));
            Unload();
            ReleaseGraph();
            WaitForSignal(10);
        }
    }
    Unload();
    ReleaseGraph();
    // Wakes a waiter, which then finds FFinished set or its time used up.
    FFinishedReadingNewDataEvent.SetEvent();
    // Set last, because Release takes it as the sign that the pipeline has been stopped.
    FTerminatedSignal.SetEvent();
}

// Maps the pipeline's answer: above 0 is S_OK, 0 is a state change still in progress, below 0 is
// E_FAIL. VFW_S_STATE_INTERMEDIATE is a success code, so FAILED() does not catch it and callers
// compare with it or with S_OK. The state is also kept in FFilterState, which RequestSourceSpan
// and Execute read without the graph lock.
HRESULT TZRL_AudioStreamReader::QueryState(int TimeOutMS, gst::TPipelineState& State) {
    std::lock_guard guard(FGraphLock);
    if (!FGraph) {
        State = gst::TPipelineState::Null;
        return E_NOINTERFACE;
    }
    const int r = FGraph->GetState(TimeOutMS, State);
    FFilterState.store(State);
    return r > 0 ? S_OK : r == 0 ? VFW_S_STATE_INTERMEDIATE : E_FAIL;
}

void TZRL_AudioStreamReader::RunPass() {
    // QueryState and SetPosition take this lock again on the same thread, so it has to be a
    // recursive one.
    std::lock_guard graph(FGraphLock);
    if (!FLoaded.load() || !FGraph || FManualControl)
        return;
    gst::TPipelineState state;
    if (FAILED(QueryState(0, state)))
        return;
    // A pipeline that is not playing is positioned first even if no seek is marked, so that it
    // starts at the requested span.
    const bool mustSeek = FNeedsSeeking.load() || state != gst::TPipelineState::Playing;
    if (mustSeek) {
        // Seeking from here on: no sample of the old position lands in the
        // buffer and no waiter takes the old state for the new data.
        FIsSeeking.store(true);
        int64_t start;
        {
            // The seek is taken over with the position it goes to and shown
            // under way at once, under the lock the requests plan under: a
            // request that found it pending is served by it instead of
            // asking again after the flag was cleared, and one that comes
            // while the pipeline pauses reads on from it instead of asking
            // for another seek to the same place.
            std::lock_guard guard(FPreparedSamplebuffer_CS);
            FNeedsSeeking.store(false);
            start = FRequestedSourceStartPos;
            FSeekUnderWayTo.store(start);
        }
        if (state != gst::TPipelineState::Paused) {
            FGraph->SetState(gst::TPipelineState::Paused);
            QueryState(1000, state);
        }
        const HRESULT hr = SetPosition(start);
        // If the seek failed and was aimed past 0, the pipeline is stopped and read from the start
        // instead. An aim of 0 leaves nothing further to fall back to.
        if (FAILED(hr)) {
            int64_t seekStart;
            {
                std::lock_guard guard(FPreparedSamplebuffer_CS);
                seekStart = FCurrentSeekStartTime;
            }
            if (seekStart > 0) {
                ReaderLog(QStringLiteral("SetPosition(") + TimeText(start) +
                          QStringLiteral(") failed -> Reading from start(0): ") + ResultText(hr));
                StopAndSeekZero();
            }
        }
        // Needed as well when SetPosition returned early without clearing the flag; waiters would
        // otherwise take the seek as still running.
        FIsSeeking.store(false);
    }
    bool retry = false;
    if (!RunGraph(retry) && retry) {
        // One more run from the start; the seek start is 0 now, so this
        // cannot repeat.
        RunGraph(retry);
    }
    // -1 stands for no seek under way and is set whether or not the run succeeded.
    FSeekUnderWayTo.store(-1);
}

void TZRL_AudioStreamReader::StopAndSeekZero() {
    std::lock_guard graph(FGraphLock);
    if (!FGraph)
        return;
    // The renderer lets go first: going down to READY waits for the streaming threads, and one of
    // them may be held in the renderer.
    if (FRenderer)
        FRenderer->StopStreaming();
    FGraph->SetState(gst::TPipelineState::Ready);
    FGraph->SetState(gst::TPipelineState::Paused);
    gst::TPipelineState state;
    QueryState(2000, state);
    SetPosition(0);
}

// Brings the pipeline to PLAYING and returns true only after a query at the top of the loop has
// confirmed it; a successful start therefore goes round once more. RetryFromZero is set if the
// pipeline did not respond and has been put back to the start, which asks the caller for another
// run. The caller holds FGraphLock throughout.
bool TZRL_AudioStreamReader::RunGraph(bool& RetryFromZero) {
    RetryFromZero = false;
    int64_t start;
    {
        std::lock_guard guard(FPreparedSamplebuffer_CS);
        start = FRequestedSourceStartPos;
    }
    const QString prefix = QStringLiteral("SetPosition(") + TimeText(start) + QLatin1Char(')');
    while (FLoaded.load() && FGraph && !FFinished.load() && !Terminated()) {
        gst::TPipelineState state;
        HRESULT hr = QueryState(0, state);
        if (state == gst::TPipelineState::Playing && hr == S_OK)
            return true;
        // From NULL or READY the pipeline goes through PAUSED first and gets up to 1 s for it.
        if (state == gst::TPipelineState::Null || state == gst::TPipelineState::Ready) {
            FGraph->SetState(gst::TPipelineState::Paused);
            QueryState(1000, state);
        }
        if (!FGraph->SetState(gst::TPipelineState::Playing))
            return false;
        hr = QueryState(1000, state);
        int polls = 0;
        // Polls while the change is still in progress: one query of up to 1 s, then up to ten
        // rounds of at most 100 ms plus 1 s, about 12 s in all. A real error leaves the loop at
        // once.
        while (hr != S_OK) {
            ReaderLog(prefix + QStringLiteral(".Run.GetState: ") + ResultText(hr));
            if (hr != VFW_S_STATE_INTERMEDIATE || Closing() || polls >= 10)
                break;
            ++polls;
            WaitForSignal(100);
            if (Terminated())
                return false;
            hr = QueryState(1000, state);
        }
        if (hr != S_OK || polls > 0)
            ReaderLog(prefix + QStringLiteral("Run.DONE: ") + ResultText(hr));
        if (hr == VFW_S_STATE_INTERMEDIATE && polls >= 10) {
            int64_t seekStart;
            {
                std::lock_guard guard(FPreparedSamplebuffer_CS);
                seekStart = FCurrentSeekStartTime;
            }
            // Only a run that began past 0 is worth repeating from the start.
            if (seekStart > 0) {
                ReaderLog(prefix + QStringLiteral(".Run not responsive -> Retry from zero..."));
                StopAndSeekZero();
                RetryFromZero = true;
            }
            return false;
        }
        if (FAILED(hr))
            return false;
    }
    return false;
}

// ----- loading ---------------------------------------------------------------

void TZRL_AudioStreamReader::LoadOrUpdate() {
    // Brings the own copy in line with the command, unloads the pipeline if the source changed,
    // and builds a new one if none is loaded. Runs on the reader's thread after a signal and at
    // each periodic check, so a failed load is tried again later.
    if (FFinished.load() || Terminated() || Closing()) {
        Unload();
        return;
    }
    QString ident;
    {
        // Held over the comparison, the copy and the check below, which makes ForgetAssignedData
        // wait until the command's data is no longer in use here. Unload takes it again on the
        // same thread, so it has to be recursive.
        std::lock_guard guard(FAssigned_StreamingMediaDataObject_CS);
        TZRL_StreamingMediaDataObject* assigned = FAssignedData;
        TZRL_StreamingMediaDataObject* own = FOwnData.get();
        // The command's data is held for reading from the comparison to the
        // copy: a change between them (another file while a level is
        // taken over) would be copied without the reload it needs, and the
        // copy would then say the reader plays the new file. Not had
        // within the wait, the command is looked at again next time.
        bool held = false;
        bool reload = false;
        if (assigned && assigned != own) {
            held = assigned->Lock();
            if (!held)
                ReaderLog(QStringLiteral("LoadOrUpdate: the command's data is busy (") + Identity() +
                          QStringLiteral("), looked at again later"));
        }
        if (held) {
            const auto release = qScopeGuard([&] { assigned->UnLock(); });
            // The same stream index and the same name, ignoring case, mean the same source. What
            // differs beyond that decides between a reload and a plain copy while the pipeline
            // keeps running.
            if (assigned->AudioSourceIndex() == own->AudioSourceIndex() &&
                assigned->SourceName().compare(own->SourceName(), Qt::CaseInsensitive) == 0) {
                if (own->MediaInformator()->AudioStreamCount() > 0 && !own->SameDataAs(assigned, true, false, true, true)) {
                    reload = true;
                } else if (!own->SameDataAs(assigned, false, false, true, true)) {
                    // Said once done: whoever reads the line finds the copy updated.
                    own->CopyDataFrom(assigned, true, true, false);
                    ReaderLog(QStringLiteral("LoadOrUpdate: Update MediaData from command(") + Identity() +
                              QLatin1Char(')'));
                }
            } else {
                reload = true;
            }
            if (reload) {
                // Taken before the copy overwrites it, so that the log can show the old and the
                // new source.
                const QString before = Identity();
                own->CopyDataFrom(assigned, true, true, false);
                ReaderLog(QStringLiteral("LoadOrUpdate: Reload MediaData from command(") + before +
                          QStringLiteral(" -> ") + Identity() + QLatin1Char(')'));
            }
        }
        // The pipeline goes once the command is let go: an edit of it does
        // not wait for that.
        if (reload && FLoaded.load())
            Unload();
        if (own->CheckForUpdate()) {
            ReaderLog(QStringLiteral("LoadOrUpdate: CheckForUpdate(") + Identity() + QLatin1Char(')'));
            if (FLoaded.load())
                Unload();
            // If the refreshed copy now differs from the command's data, the command is made to
            // refresh its own; otherwise the next comparison would find the difference and reload
            // again.
            if (assigned && assigned != own && own->MediaInformator()->AudioStreamCount() > 0 &&
                !own->SameDataAs(assigned, true, false, true, true)) {
                ReaderLog(QStringLiteral("LoadOrUpdate: CheckForUpdate(") + Identity() +
                          QStringLiteral(") -> Force Update commands streaminMEDIA data..."));
                assigned->Force_CheckForUpdate_OwningsCommandsStreamingMediaData();
            }
        }
        // Set after the possible Unload calls above, because Unload clears both names.
        FCurrentSourceName = own->SourceName();
        if (FCurrentSourceName.isEmpty())
            FCurrentSourceName = own->MediaInformator()->GetSourceName();
        FCurrentSourceNameDescr = own->SourceName_Description(false);
        if (FCurrentSourceNameDescr.isEmpty())
            FCurrentSourceNameDescr = FCurrentSourceName;
        ident = Identity();
    }
    // Without a source there is nothing to build, and what is still loaded goes.
    if (CurrentSourceName().isEmpty()) {
        if (FLoaded.load() || FGraph)
            Unload();
        return;
    }
    // The common case for a periodic check: the source is unchanged and the pipeline stays.
    if (FLoaded.load())
        return;

    // Taken before the graph lock, in the same order as in ReleaseGraph, and held until the
    // function ends, so the preroll is serialised between readers too.
    TSerialBuild serial;
    FloadingFailed.store(false);
    // Asked again because waiting for other readers' builds can take long and a release may have
    // come meanwhile.
    if (FFinished.load() || Terminated())
        return;
    ReaderLog(QStringLiteral("LoadOrUpdate: Loading(") + ident + QStringLiteral(")..."));
    // Held through the preroll, so GetGraph and the other pipeline getters can wait up to 10 s for
    // a slow source.
    std::lock_guard graph(FGraphLock);
    HRESULT hr = S_OK;
    try {
        hr = BuildGraph();
    } catch (const std::exception& e) {
        ReaderLog(QStringLiteral("LoadOrUpdate: BuildGraph(") + ident + QStringLiteral(") exception: ") +
                  QString::fromUtf8(e.what()));
        hr = ZRL_E_LOAD_EXCEPTION;
    }
    try {
        if (SUCCEEDED(hr) && !FGraph) {
            {
                std::lock_guard guard(FPreparedSamplebuffer_CS);
                for (int i = 0; i < 4; ++i)
                    FRequestedSuccessfully[i] = FPreparedSuccesfully[i] = false;
                FPrepared.ResetAfterSeek();
            }
            FNumResyncs.store(0);
            // Each new pipeline is trusted to report its position until a query fails once;
            // SetPosition then relies on its own calculation.
            FUseGetPositions = true;
            QString error;
            const int32_t stream = std::max(FOwnData->AudioSourceIndex(), 0);
            FGraph = Builder().BuildAudioReaderGraph(*this, CurrentSourceName(), stream, FRenderer.get(), error);
            if (!FGraph)
                ReaderLog(QStringLiteral("LoadOrUpdate: Loading(") + ident + QStringLiteral("): ") + error);
        }
        if (SUCCEEDED(hr) && FGraph) {
            // Preroll: only a pipeline that reached PAUSED has found its
            // source and its audio stream.
            FGraph->SetState(gst::TPipelineState::Paused);
            gst::TPipelineState state;
            QString error;
            // Above 0 means PAUSED was reached, 0 that the time ran out, below 0 an error
            // described in the text.
            const int r = FGraph->GetState(PrerollWaitMS, state, &error);
            FFilterState.store(state);
            if (r <= 0) {
                ReaderLog(QStringLiteral("LoadOrUpdate: Loading(") + ident + QStringLiteral("): ") +
                          (r == 0 ? QStringLiteral("no answer within ") + QString::number(PrerollWaitMS) +
                                        QStringLiteral("ms")
                                  : error));
                hr = E_FAIL;
            } else {
                std::lock_guard guard(FPreparedSamplebuffer_CS);
                // The length is asked for only after the preroll, when the source has been opened.
                FMediaLength = FGraph->Duration();
            }
        } else if (SUCCEEDED(hr)) {
            hr = E_NOINTERFACE;
        }
    } catch (const std::exception& e) {
        ReaderLog(QStringLiteral("LoadOrUpdate: Loading(") + ident + QStringLiteral(") exception: ") +
                  QString::fromUtf8(e.what()));
        hr = ZRL_E_LOAD_EXCEPTION;
    }
    FLastResult.store(hr);
    // Loaded needs both a good result and a pipeline; RunPass and SetPosition do nothing without
    // it.
    FLoaded.store(SUCCEEDED(hr) && FGraph != nullptr);
    if (!FLoaded.load()) {
        ReaderLog(QStringLiteral("LoadOrUpdate: Loading(") + ident + QStringLiteral(") failed"));
        Unload();
        // After the unload, which clears the flag: requests stay refused
        // until the next load attempt.
        FloadingFailed.store(true);
    }
}

// Builds nothing itself: it drops the old pipeline and resets the renderer or the manual-control
// state, so that LoadOrUpdate can create the new one.
HRESULT TZRL_AudioStreamReader::BuildGraph() {
    std::lock_guard graph(FGraphLock);
    FGraph.reset();
    if (FManualControl) {
        FManualControl_NeedsSetPositions = true;
        // -1 matches no start position, as those are not taken below the clip's start, so the
        // first positioning does seek.
        FManualControl_StartPos = FManualControl_StopPos = -1;
        FManualControl_LastVolume = 0; // a new volume element plays at 1.0
    } else if (FRenderer) {
        FRenderer->Reset();
    }
    return S_OK;
}

// Seeks to a point 5 s ahead of Position, so that decoding is under way when the wanted samples
// are due. It then aligns the buffer with the place the pipeline reports. The target is calculated
// and stored under the buffer lock, while the seek itself runs outside it.
HRESULT TZRL_AudioStreamReader::SetPosition(int64_t Position) {
    std::lock_guard graph(FGraphLock);
    if (!FLoaded.load() || !FGraph)
        return E_FAIL;
    FIsSeeking.store(true);
    int64_t seekStart;
    {
        std::lock_guard guard(FPreparedSamplebuffer_CS);
        FLastSetPosition = Position;
        // Asked again at each seek; an answer of 0 or less keeps the length known so far.
        const int64_t length = FGraph->Duration();
        if (length > 0)
            FMediaLength = length;
        seekStart = std::max<int64_t>(Position, 0);
        if (FMediaLength > 0)
            seekStart = std::min(seekStart, FMediaLength);
        // In a 60 s file, 70 s is first limited to 60 s and gives 55 s; 3 s gives -2 s and so
        // becomes 0. While the length is 0, a wanted 20 s gives 15 s, which lies past it and
        // becomes 0 as well.
        seekStart -= PreRoll;
        if (seekStart > FMediaLength || seekStart < 0)
            seekStart = 0;
        // The clip's own start wins over the pre-roll: with PlayFromPos at 10 s, a wanted 12 s
        // gives 7 s and is raised to 10 s.
        seekStart = std::max(seekStart, FOwnData->PlayFromPos());
        FCurrentSeekStartTime = seekStart;
        FCurrentSeekEndTime = seekStart;
        // Given to the buffer before the seek is sent, and again below with the position the
        // pipeline reported.
        FPrepared.SpanAfterSeek(seekStart);
    }
    ReaderLog(QStringLiteral("SetPosition(") + TimeText(seekStart) + QStringLiteral(")..."));
    HRESULT hr = FGraph->Seek(seekStart, 0, 1.0) ? S_OK : E_FAIL;
    ReaderLog(QStringLiteral("SetPosition(") + TimeText(seekStart) + QStringLiteral("): ") + ResultText(hr));
    int64_t actual = seekStart;
    if (SUCCEEDED(hr)) {
        gst::TPipelineState state;
        hr = QueryState(2000, state);
        // The position is asked for only when the state change is complete; during one, the
        // calculated start is kept.
        if (SUCCEEDED(hr) && hr != VFW_S_STATE_INTERMEDIATE && FUseGetPositions) {
            if (!FGraph->Position(actual)) {
                ReaderLog(QStringLiteral("GetPositions() failed: ") + ResultText(E_FAIL));
                FUseGetPositions = false;
                actual = seekStart;
            }
        }
        if (hr == VFW_S_STATE_INTERMEDIATE)
            hr = S_OK; // the seek is under way; its data comes when it is done
    }
    {
        std::lock_guard guard(FPreparedSamplebuffer_CS);
        if (FUseGetPositions)
            seekStart = actual;
        FCurrentSeekStartTime = seekStart;
        FPrepared.SpanAfterSeek(seekStart);
        // Content that does not reach the new position is of no use: kept,
        // the buffer would grow with silence up to it.
        if (!FFinishedReadingNewDataEvent.IsSet() || seekStart < FPrepared.StartPos() ||
            seekStart > FPrepared.EndPos())
            FPrepared.EmptyAt(seekStart);
        // A signal given while the seek was pending does not answer for
        // the data after it.
        if (FRequestedSourceEndPos > seekStart)
            FFinishedReadingNewDataEvent.ResetEvent();
    }
    FIsSeeking.store(false);
    return hr;
}

// Returns the reader to the state before a load: no pipeline, no source name, an empty buffer at 0
// and no failure mark. Calling it with nothing loaded does no harm.
void TZRL_AudioStreamReader::Unload() {
    std::lock_guard graph(FGraphLock);
    FLoaded.store(false);
    FloadingFailed.store(false);
    QString source;
    {
        std::lock_guard guard(FAssigned_StreamingMediaDataObject_CS);
        // The name is cleared here, so that a later Unload does not log the same source again.
        source = FCurrentSourceName;
        FCurrentSourceName.clear();
        FCurrentSourceNameDescr.clear();
    }
    if (FGraph) {
        if (!source.isEmpty())
            ReaderLog(QStringLiteral("Unload(") + Identity() + QLatin1Char(')'));
        // Before the pipeline is destroyed, since that waits for streaming threads the renderer
        // may be holding.
        if (FRenderer)
            FRenderer->StopStreaming();
        FGraph.reset(); // stops the pipeline and its streaming threads
    }
    // Recorded as not playing, so that the next RequestSourceSpan asks for a seek unless an end of
    // stream is on record.
    FFilterState.store(gst::TPipelineState::Null);
    std::lock_guard guard(FPreparedSamplebuffer_CS);
    FPrepared.ResetAfterSeek();
    FPrepared.SpanAfterSeek(0);
    FPrepared.EmptyAt(0);
    for (int i = 0; i < 4; ++i)
        FRequestedSuccessfully[i] = FPreparedSuccesfully[i] = false;
}

// Drops the pipeline under the program-wide build lock. Unlike Unload it leaves the names and the
// buffer alone; Execute calls it right after Unload.
void TZRL_AudioStreamReader::ReleaseGraph() {
    TSerialBuild serial;
    std::lock_guard graph(FGraphLock);
    FGraph.reset();
    FFilterState.store(gst::TPipelineState::Null);
}

// ----- manual control ----------------------------------------------------------

HRESULT TZRL_AudioStreamReader::ManualControl_GotoStartPosition(int64_t ManualControl_Position) {
    // Pauses the pipeline and seeks to a position counted from the clip's start; a negative one
    // counts as 0. If neither start nor stop changed and nothing has been started since, the seek
    // is left out.
    std::lock_guard graph(FGraphLock);
    if (!FGraph)
        return E_NOINTERFACE;
    gst::TPipelineState state;
    QueryState(0, state);
    if (state == gst::TPipelineState::Playing) {
        if (!FGraph->SetState(gst::TPipelineState::Paused))
            return E_FAIL;
        QueryState(1000, state);
    }
    int64_t start = FOwnData->PlayFromPos() + std::max<int64_t>(ManualControl_Position, 0);
    const int64_t stop = FOwnData->PlayToPos();
    // With the clip from 10 s to 12 s, position 5 s gives 15 s and is pulled back to 12 s. Start
    // then equals stop, and the seek below is sent with 0 as its stop.
    if (stop > 0 && stop < start)
        start = stop;
    // A rate of 0 cannot play, so it is taken as normal speed.
    FManualControl_SpeedRate = FOwnData->PlaybackRate() != 0 ? FOwnData->PlaybackRate() : 1.0;
    if (!FManualControl_NeedsSetPositions && start == FManualControl_StartPos && stop == FManualControl_StopPos)
        return S_OK;
    FManualControl_NeedsSetPositions = false;
    FManualControl_StartPos = start;
    FManualControl_StopPos = stop;
    if (state != gst::TPipelineState::Paused) {
        FGraph->SetState(gst::TPipelineState::Paused);
        QueryState(1000, state);
    }
    // The rate goes with the seek.
    if (!FGraph->Seek(start, start < stop ? stop : 0, FManualControl_SpeedRate))
        return E_FAIL;
    const HRESULT hr = QueryState(2000, state);
    // A state change still in progress is no failure here and counts as S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT TZRL_AudioStreamReader::ManualControl_Pause(int64_t ManualControl_Position) {
    std::lock_guard graph(FGraphLock);
    if (!FGraph)
        return E_NOINTERFACE;
    gst::TPipelineState state;
    QueryState(1000, state);
    if (state != gst::TPipelineState::Paused) {
        if (!FGraph->SetState(gst::TPipelineState::Paused))
            return E_FAIL;
        QueryState(1000, state);
    }
    // A negative position means pause only, staying where the pipeline is.
    if (ManualControl_Position >= 0)
        return ManualControl_GotoStartPosition(ManualControl_Position);
    return S_OK;
}

HRESULT TZRL_AudioStreamReader::ManualControl_Start() {
    std::lock_guard graph(FGraphLock);
    if (!FGraph)
        return E_NOINTERFACE;
    gst::TPipelineState state;
    if (QueryState(1000, state) == S_OK && state == gst::TPipelineState::Playing)
        return S_OK;
    if (!FGraph->SetState(gst::TPipelineState::Playing))
        return E_FAIL;
    const HRESULT hr = QueryState(1000, state);
    // Playing moves the pipeline away from the stored start, so the next positioning has to seek
    // even to the same place.
    FManualControl_NeedsSetPositions = true;
    return FAILED(hr) ? hr : S_OK;
}

HRESULT TZRL_AudioStreamReader::ManualControl_StartAndSyncToClockTime(int64_t ManualControl_Position) {
    // Held over both steps, so that no other control call gets between positioning and start.
    std::lock_guard graph(FGraphLock);
    HRESULT hr = E_NOINTERFACE;
    gst::TPipelineState state;
    if (FGraph && !(QueryState(0, state) == S_OK && state == gst::TPipelineState::Playing))
        hr = ManualControl_GotoStartPosition(ManualControl_Position);
    ManualControl_Start();
    return hr;
}

// Returns 1.0 without a pipeline or volume element. The factor is turned into a level and back, so
// the value read has the same steps that SetManualControl_Volume works in.
double TZRL_AudioStreamReader::GetManualControl_Volume() {
    std::lock_guard graph(FGraphLock);
    if (!FGraph || !FGraph->VolumeElement())
        return 1.0;
    const double factor = FGraph->Volume();
    return LevelToLinearFactor(float(LinearFactorToLevel(float(factor))));
}

void TZRL_AudioStreamReader::SetManualControl_Volume(double Value) {
    std::lock_guard graph(FGraphLock);
    const int level = LinearFactorToLevel(float(Value));
    // Compared as levels, so a change too small to alter the level does not reach the pipeline.
    if (!FGraph || level == FManualControl_LastVolume)
        return;
    // The level in hundredths of a decibel, as the volume element's factor;
    // the lowest level is silence.
    if (FGraph->SetVolume(level <= -10000 ? 0.0 : double(LevelToLinearFactor(float(level)))))
        FManualControl_LastVolume = level;
}

// ---------------------------------------------------------------------------
// Loop players' readers

TZRL_LoopAudioStreamReader::TZRL_LoopAudioStreamReader(TSpurControlClass TrackType, int32_t Address, int32_t ID,
                                                       TZRL_StreamingMediaDataObject* Description)
    : FReader(std::make_unique<TZRL_AudioStreamReader>(nullptr, TrackType, Address, ID, Description, true, QString(),
                                                       -1)) {}

} // namespace marlith
