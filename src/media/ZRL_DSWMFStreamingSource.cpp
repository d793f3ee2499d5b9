// The network-stream source: its open, its buffering text and the stale
// samples after a state change.

#include "media/ZRL_DSWMFStreamingSource.h"

#include "core/Globale_Definitionen_FileTypes.h"

#include <algorithm>

namespace marlith {

// ---------------------------------------------------------------------------
// Stale samples

void TZRL_WMFStreamingSourceSkipState::StateChanged() {
    // Both values are set afresh, not added to: two state changes in quick succession still leave
    // two deliveries to skip, not four.
    FReaderSkipSamplesEvent.store(true);
    FReaderReamaingSamplesToSkip.exchange(2);
}

// The answer is worked out before this delivery changes anything, so the one that clears the mark
// is itself still not good. With the count at 2 and the mark set, four running deliveries go 2 to
// 1, 1 to 0, mark cleared, good.
bool TZRL_WMFStreamingSourceSkipState::Delivered(bool Active, bool Processed, bool Running) {
    const bool good = Active && Processed && FReaderReamaingSamplesToSkip.load() == 0 && !FReaderSkipSamplesEvent.load() &&
                      Running;
    if (good)
        return true;
    // With the count at 0 and the mark already clear, a delivery refused only because the source
    // is not running changes nothing here.
    if (FReaderReamaingSamplesToSkip.load() <= 0)
        FReaderSkipSamplesEvent.store(false);
    else
        FReaderReamaingSamplesToSkip.fetch_sub(1);
    return false;
}

// ---------------------------------------------------------------------------
// State kept by the element

void TZRL_WMFStreamingSourceState::URLSourceBuffering(int32_t Percent, int64_t LeftMS) {
    // Copied under the lock and called after it: ActualInfos takes FLock itself, and a std::mutex
    // locked twice by one thread would deadlock.
    std::function<void(const QString&)> observer;
    {
        std::lock_guard lock(FLock);
        FBufferingPercent = uint32_t(std::clamp(Percent, 0, 100));
        // Milliseconds to 100-ns units: 2500 becomes 25000000. Zero or a negative time is kept as
        // 0, which leaves the seconds out of the text.
        FBufferingTimeRemaining = LeftMS > 0 ? LeftMS * 10000 : 0;
        FIsBuffering = Percent < 100;
        observer = FBufferingObserver;
    }
    if (observer)
        observer(ActualInfos());
}

// Holding the lock keeps SetOutputs from replacing the map during the loop.
void TZRL_WMFStreamingSourceState::URLSourceStateChanged() {
    std::lock_guard lock(FLock);
    for (auto& [number, skip] : FSkip)
        skip->StateChanged();
}

// The stale count runs before the check for a paused source, so deliveries made while paused use
// it up too, without touching the player's switch.
void TZRL_WMFStreamingSourceState::URLSourceVideoDelivered(int32_t Number, bool Running) {
    TZRL_WMFStreamingSourceSkipState* skip = Skip(Number);
    if (!skip)
        return;
    // The decoder hands over whole samples: a delivered one is complete.
    const bool good = skip->Delivered(true, true, Running);
    // A paused source delivers the picture a stopped show stands on (after
    // a seek, without a state change): the player keeps it.
    if (!Running)
        return;
    std::function<void(bool)> drop;
    {
        std::lock_guard lock(FLock);
        drop = FSetDropNextVideoFrame;
    }
    // Set on each running delivery, to true or false, so the first good sample also takes back the
    // drop asked for by the stale ones before it.
    if (drop)
        drop(!good);
}

QString TZRL_WMFStreamingSourceState::ActualInfos() {
    std::lock_guard lock(FLock);
    if (!FIsBuffering)
        return QStringLiteral(" Buffer: ") + QString::number(FBufferingPercent) + QLatin1Char('%');
    QString text = QStringLiteral(" Buffering: ") + QString::number(FBufferingPercent) + QLatin1Char('%');
    // Whole seconds, rounded down: 25000000 units show as 2s, and less than a second shows as 0s.
    if (FBufferingTimeRemaining > 0 && FBufferingPercent < 100)
        text += QStringLiteral("  (") + QString::number(FBufferingTimeRemaining / 10000 / 1000) +
                QStringLiteral("s remainig)");
    return text;
}

QString TZRL_WMFStreamingSourceState::SourceName() {
    std::lock_guard lock(FLock);
    return FSourceName;
}

// Clears the buffering values with the name, so the text of the previous source does not linger;
// it reads 0% until the next message.
void TZRL_WMFStreamingSourceState::SetSourceName(const QString& Name) {
    std::lock_guard lock(FLock);
    FSourceName = Name;
    FBufferingPercent = 0;
    FBufferingTimeRemaining = 0;
    FIsBuffering = false;
}

// Each entry starts with two deliveries to skip and the mark set, so a fresh open begins as if the
// state had just changed.
void TZRL_WMFStreamingSourceState::SetOutputs(const std::vector<int32_t>& VideoNumbers) {
    std::lock_guard lock(FLock);
    FSkip.clear();
    for (int32_t n : VideoNumbers)
        FSkip[n] = std::make_unique<TZRL_WMFStreamingSourceSkipState>();
}

void TZRL_WMFStreamingSourceState::SetBufferingObserver(std::function<void(const QString&)> Observer) {
    std::lock_guard lock(FLock);
    FBufferingObserver = std::move(Observer);
}

// The map keeps ownership; the pointer holds only until the next SetOutputs.
TZRL_WMFStreamingSourceSkipState* TZRL_WMFStreamingSourceState::Skip(int32_t Number) {
    std::lock_guard lock(FLock);
    auto it = FSkip.find(Number);
    return it == FSkip.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------
// The source

TZRL_WMFStreamingSourceFilter::TZRL_WMFStreamingSourceFilter(std::function<void(bool)> SetDropNextVideoFrame)
    : FState(std::make_shared<TZRL_WMFStreamingSourceState>(std::move(SetDropNextVideoFrame))) {
    // If registering or creating fails, FElement stays empty and Load reports that later.
    if (gst::RegisterURLSourceElement())
        FElement = gst::CreateElement(QString::fromLatin1(gst::URLSourceFactoryName));
    if (FElement)
        gst::SetURLSourceClient(FElement, FState);
}

TZRL_WMFStreamingSourceFilter::TZRL_WMFStreamingSourceFilter(gst::TElementPtr Element,
                                                             std::shared_ptr<TZRL_WMFStreamingSourceState> State)
    : FElement(std::move(Element)), FState(std::move(State)) {}

// The new handle shares the element and its state, but its stream list and last error start empty;
// those belong to the handle that ran Load.
std::unique_ptr<TZRL_WMFStreamingSourceFilter> TZRL_WMFStreamingSourceFilter::Of(const gst::TElementPtr& Element) {
    auto state = std::dynamic_pointer_cast<TZRL_WMFStreamingSourceState>(gst::URLSourceClient(Element));
    if (!state)
        return nullptr;
    return std::unique_ptr<TZRL_WMFStreamingSourceFilter>(new TZRL_WMFStreamingSourceFilter(Element, state));
}

HRESULT TZRL_WMFStreamingSourceFilter::Load(const QString& FileName) {
    gst::URLSourceRelease(FElement);
    FStreams.clear();
    // Cleared before the name is tested, so a refused name also drops the old outputs, and
    // GetCurFile then gives the refused name.
    FState->SetOutputs({});
    FState->SetSourceName(FileName);
    FLastError.clear();
    if (!IsWMStreamURL(FileName)) {
        FLastError = QStringLiteral("not a stream address");
        return E_FAIL;
    }
    if (!FElement) {
        FLastError = QStringLiteral("the source element is not available");
        return E_FAIL;
    }
    bool aborted = false;
    // The assignment keeps the last answer, which later tells E_ABORT from E_FAIL.
    const auto abort = [this, &aborted] { return aborted = FAbortOpen && FAbortOpen(); };
    if (!gst::URLSourceOpen(FElement, FileName, FOpenTimeOutMS, FStreams, &FLastError, abort))
        return aborted ? E_ABORT : E_FAIL;
    // Only kept video streams get a stale count; deliveries for a number without one are ignored.
    std::vector<int32_t> video;
    for (const gst::TURLSourceStream& s : FStreams)
        if (s.Kept && s.Video)
            video.push_back(s.Number);
    FState->SetOutputs(video);
    return S_OK;
}

QString TZRL_WMFStreamingSourceFilter::GetCurFile() const { return FState->SourceName(); }

QString TZRL_WMFStreamingSourceFilter::ActualInfos() const { return FState->ActualInfos(); }

} // namespace marlith
