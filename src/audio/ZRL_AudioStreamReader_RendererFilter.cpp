#include "audio/ZRL_AudioStreamReader_RendererFilter.h"

#include "audio/ZRL_AudioStreamReader.h"
#include "platform/os/ThreadUtils.h"

#include <algorithm>
#include <chrono>

namespace marlith {

TZRL_AudioStreamReader_DSServerRendererFilter::TZRL_AudioStreamReader_DSServerRendererFilter(
    TZRL_AudioStreamReader* AudioReader)
    : FAudioReader(AudioReader) {}

bool TZRL_AudioStreamReader_DSServerRendererFilter::AudioFormatChanged(const gst::TAudioBufferFormat& Format) {
    // Interleaved 8/16/24/32-bit integer or 32-bit float, at most as many
    // channels as the channel mixer has inputs.
    const bool bitsOk = Format.IsFloat ? Format.BitsPerSample == 32
                                       : (Format.BitsPerSample == 8 || Format.BitsPerSample == 16 ||
                                          Format.BitsPerSample == 24 || Format.BitsPerSample == 32);
    if (!bitsOk || Format.Channels < 1 || Format.Channels > gst::AudioReaderMaxChannels || Format.SampleRate <= 0)
        return false;
    std::lock_guard guard(FAudioReader->FPreparedSamplebuffer_CS);
    TWaveFormat f;
    f.Channels = Format.Channels;
    f.SampleRate = Format.SampleRate;
    f.BitsPerSample = Format.BitsPerSample;
    f.IsFloat = Format.IsFloat;
    f.ChannelMask = uint32_t(Format.ChannelMask);
    if (!(f == FAudioReader->FInputSampleFormat)) {
        // Bytes of the old layout mean nothing in the new one.
        FAudioReader->FInputSampleFormat = f;
        FAudioReader->FPrepared.SetFormat({f.Channels, f.SampleRate, f.BitsPerSample});
        FAudioReader->FPrepared.EmptyAt(FAudioReader->FPrepared.StartPos());
    }
    return true;
}

void TZRL_AudioStreamReader_DSServerRendererFilter::AudioSampleArrived(int64_t StreamTime, bool Discontinuity,
                                                                      const uint8_t* Data, int64_t Size) {
    if (!FThreadNamedForDebugging.exchange(true))
        os::SetCurrentThreadName(QStringLiteral("KTR AudioStreamReader[") +
                                 QString::number(FAudioReader->AssignedAddress()) + QStringLiteral("].Receive()"));
    // Taken before the sample is let in: a flush or a state change from here
    // on ends its wait. The pipeline's state change waits for this thread to
    // leave the sink, so a change that came between the check below and the
    // wait, missed, would hold both for good (the wait for a pipeline that no
    // longer streams, the change for the wait).
    const uint64_t interrupts = FInterrupts.load();
    // A buffer without a time stamp has no place in the prepared buffer.
    if (StreamTime < 0 || !Data || Size <= 0 || !FStreaming.load() || FFlushing.load())
        return;
    int64_t duration = 0;
    int64_t storeWanted = 0;
    {
        const auto guard = LockPrepared();
        const TPreparedSampleFormat& f = FAudioReader->FPrepared.Format();
        if (!f.Valid())
            return;
        duration = FAudioReader->FPrepared.DurationOfFrames(Size / f.BytesPerFrame());
        storeWanted = FAudioReader->FPrepared.StoreWanted(Size);
    }
    if (duration <= 0)
        return;
    FStartTime.store(StreamTime);
    FEndTime.store(StreamTime + duration);
    if (!WaitForRenderTime(interrupts))
        return;
    // A new store is made (its memory faulted in) and the content copied
    // into it before the lock is taken: this streaming thread alone changes
    // the content, and under the lock only the stores are exchanged.
    // Declared before the lock, the old store is freed after it.
    std::unique_ptr<uint8_t[]> store;
    uint64_t copied = 0;
    if (storeWanted > 0)
        store = FAudioReader->FPrepared.NewStoreWithContent(storeWanted, copied);
    // DoRenderSample: copy into the reader's buffer unless the reader ends,
    // a flush runs or a seek is pending.
    const auto guard = LockPrepared();
    if (FAudioReader->FFinished.load() || FFlushing.load() || FAudioReader->FNeedsSeeking.load() ||
        FAudioReader->FIsSeeking.load() || !FStreaming.load())
        return;
    if (store)
        FAudioReader->FPrepared.AdoptStore(store, storeWanted, copied);
    FAudioReader->FPrepared.DoRenderSample(StreamTime, Data, Size, Discontinuity);
}

bool TZRL_AudioStreamReader_DSServerRendererFilter::WaitForRenderTime(uint64_t Interrupts) {
    for (;;) {
        if (FAudioReader->Closing() || FAudioReader->FFinished.load())
            return false;
        if (FInterrupts.load() != Interrupts)
            return false; // a flush or a state change: the sample is not wanted
        // Every change that matters wakes the wait (a new request, a flush,
        // a state change, the reader's end); the time-out only bounds it.
        const int waitMS = 5;
        const uint32_t seen = FSignal.Sequence();
        {
            const auto guard = LockPrepared();
            const int64_t reqStart = FAudioReader->FRequestedSourceStartPos;
            const int64_t reqEnd = FAudioReader->FRequestedSourceEndPos;
            if (reqStart < reqEnd && FStreaming.load()) {
                const int64_t last = FAudioReader->FPrepared.LastAbsolutePositionRendered();
                if (last < 0 || last >= reqEnd) {
                    // The data of the request is in: hold the decoder.
                    if (!FAudioReader->FFinishedReadingNewDataEvent.IsSet())
                        FAudioReader->FFinishedReadingNewDataEvent.SetEvent();
                } else {
                    return true;
                }
            }
        }
        FSignal.WaitFor(seen, waitMS);
    }
}

void TZRL_AudioStreamReader_DSServerRendererFilter::AudioEndOfStream() {
    if (FAudioReader->FFinished.load())
        return;
    const int64_t end = FEndTime.load();
    FAudioReader->ReaderLog(QStringLiteral("SIGNALs EndOfStream: ") + FAudioReader->TimeText(end));
    FEndOfStreamPosition.store(end > 0 ? end : 1);
    FAudioReader->FFinishedReadingNewDataEvent.SetEvent();
}

void TZRL_AudioStreamReader_DSServerRendererFilter::AudioFlushStart() {
    FFlushing.store(true);
    FInterrupts.fetch_add(1);
    FSignal.WakeAll();
}

void TZRL_AudioStreamReader_DSServerRendererFilter::AudioFlushStop() {
    FEndOfStreamPosition.store(0);
    FFlushing.store(false);
    FSignal.WakeAll();
}

bool TZRL_AudioStreamReader_DSServerRendererFilter::WaitForEndFlush(uint32_t TimeOut) {
    return FSignal.WaitUntil([this] { return !FFlushing.load(); }, TimeOut);
}

void TZRL_AudioStreamReader_DSServerRendererFilter::AudioStateChanging(gst::TPipelineState Target) {
    const bool run = Target == gst::TPipelineState::Playing;
    if (run && !FStreaming.load())
        FEndOfStreamPosition.store(0);
    FStreaming.store(run);
    FInterrupts.fetch_add(1);
    FSignal.WakeAll();
}

void TZRL_AudioStreamReader_DSServerRendererFilter::StopStreaming() { AudioStateChanging(gst::TPipelineState::Ready); }

void TZRL_AudioStreamReader_DSServerRendererFilter::WakeUp() { FSignal.WakeAll(); }

void TZRL_AudioStreamReader_DSServerRendererFilter::MixingTookPrepared() { FSignal.WakeAll(); }

std::unique_lock<os::TPriorityInheritanceMutex> TZRL_AudioStreamReader_DSServerRendererFilter::LockPrepared() {
    if (FAudioReader->MixingWantsPrepared())
        FSignal.WaitUntil([this] { return !FAudioReader->MixingWantsPrepared(); }, 5);
    return std::unique_lock(FAudioReader->FPreparedSamplebuffer_CS);
}

void TZRL_AudioStreamReader_DSServerRendererFilter::Reset() {
    FEndOfStreamPosition.store(0);
    FStartTime.store(0);
    FEndTime.store(0);
    FFlushing.store(false);
}

} // namespace marlith
