// The mixer's thread, which keeps a reader loaded for every clip near the
// play position, and the mixing pass, which turns the readers' decoded
// samples into one wave player's block.

#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "audio/ZRL_AudioStreamReader.h"
#include "audio/ZRL_AudioStreamReaderManager.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/RealtimeLog.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "platform/os/ThreadUtils.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>

namespace marlith {

namespace wavemixer_mixing_detail {

constexpr int64_t StreamWindow = 300000000; // 30 s either side, 100-ns units
constexpr int64_t ThreadWaitMS = 10000;
constexpr int64_t IdleSleepMS = 100;
constexpr int64_t ReadinessSliceMS = 100;
constexpr int32_t PeakRasterHz = 40;

void LogMixing(const QString& Text) {
    GlobalLog(Text, true, false, QStringLiteral("TWaveMixer"));
}

// Sleeps up to MS unless Event comes first.
void SleepUnless(TZRLEvent& Event, int64_t MS) {
    Event.WaitFor(MS);
}

// The output frame a position lies in, and the earliest position within a
// frame (rounded down and up: positions before 0 too).
int64_t FrameOfPosition(int64_t Position, int32_t Rate) {
    const __int128 n = __int128(Position) * Rate;
    __int128 q = n / 10000000;
    if (n % 10000000 != 0 && n < 0)
        --q;
    return int64_t(q);
}
int64_t FrameStartPosition(int64_t Frame, int32_t Rate) {
    const __int128 n = __int128(Frame) * 10000000;
    __int128 q = n / Rate;
    if (n % Rate != 0 && n > 0)
        ++q;
    return int64_t(q);
}

inline int64_t Limited(double Scaled, int64_t Limit) {
    if (!(Scaled == Scaled))
        return 0;
    const double t = std::trunc(Scaled);
    if (t >= double(Limit))
        return Limit;
    if (t <= -double(Limit))
        return -Limit;
    return int64_t(t);
}

} // namespace wavemixer_mixing_detail

using namespace wavemixer_mixing_detail;

// ----- the thread ---------------------------------------------------------------------------

void TWaveMixer::StartMixerThread() {
    FTerminated.store(false);
    FIsFinished.store(false);
    FThread = std::thread([this] { Execute(); });
}

void TWaveMixer::StopMixerThread() {
    if (!FThread.joinable())
        return;
    FTerminated.store(true);
    FRequestUpdateStreamsDataEvent.SetEvent();
    FThread.join();
}

TCommandListmanager* TWaveMixer::CommandLists() const {
    if (const auto hook = MixingHooks.CommandListManager.Load())
        return (*hook)();
    TGlobalMediaManager* m = GlobalMediaManager();
    return m ? m->CommandListManager() : nullptr;
}

void TWaveMixer::Execute() {
    os::SetCurrentThreadName(QStringLiteral("KTR TWaveMixer"));
    os::SetCurrentThreadNice(-1);
    while (!FTerminated.load()) {
        try {
            if (!FRequestUpdateStreamsDataEvent.WaitFor(ThreadWaitMS) || FTerminated.load()) {
                if (!FTerminated.load())
                    SleepUnless(FRequestUpdateStreamsDataEvent, IdleSleepMS);
                continue;
            }
            TCommandListmanager* commands = CommandLists();
            if (ApplicationNotReady() || !commands) {
                std::this_thread::sleep_for(std::chrono::milliseconds(IdleSleepMS));
                continue;
            }
            if (!commands->Enter_CS_CommandListManager(false, nullptr, uint32_t(ThreadWaitMS))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(IdleSleepMS));
                continue;
            }
            bool ran = false;
            const int64_t stamp = ProgramClockMS();
            try {
                // Another project may have become the active one while the
                // lock was awaited: these lists are not served any more.
                std::lock_guard pass(FStreamsPassLock);
                if (!FTerminated.load() && CommandLists() == commands && commands->AllowCommandsAccess_Mode()) {
                    StreamUpdatePass(*commands, stamp);
                    ran = true;
                }
            } catch (...) {
                commands->Leave_CS_CommandListManager(false, nullptr);
                throw;
            }
            commands->Leave_CS_CommandListManager(false, nullptr);
            if (!ran)
                std::this_thread::sleep_for(std::chrono::milliseconds(IdleSleepMS));
            else if (!FTerminated.load()) {
                const int64_t p = GetPlayPosition();
                FAudioStreamReaderManager->CheckUpdateStreamTimeAndRemoveNonNeededStreams(
                    stamp, p - StreamWindow, p + StreamWindow);
                FStreamsUpdateCount.fetch_add(1);
            }
        } catch (const std::exception& e) {
            LogMixing(QStringLiteral("TWaveMixer.Execute exception: ") + QString::fromUtf8(e.what()));
        }
    }
    LogMixing(QStringLiteral("TWaveMixer.Execute finished"));
    FStreamsUptodateEvent.SetEvent();
    FIsFinished.store(true);
}

void TWaveMixer::StreamUpdatePass(TCommandListmanager& Commands, int64_t Stamp) {
    // A request that came in during the pass (a clip added, the position
    // moved) leaves the streams marked out of date: the next pass serves it.
    struct TUptodateAtEnd {
        TWaveMixer& M;
        ~TUptodateAtEnd() {
            std::lock_guard guard(M.FStreamsUptodateLock);
            if (!M.FRequestUpdateStreamsDataEvent.IsSet())
                M.FStreamsUptodateEvent.SetEvent();
        }
    } atEnd{*this};
    FRequestUpdateStreamsDataEvent.ResetEvent();
    FLastStreamsUpdateStamp.store(Stamp);
    const int64_t p = GetPlayPosition();
    const int64_t from = p - StreamWindow;
    const int64_t to = p + StreamWindow;
    TSpurControlClass waveTrack = GetCustomSpurControlClass(2);
    for (int32_t a = 0; a < WaveMixerTrackCount && !ApplicationNotReady() && !FTerminated.load(); ++a) {
        TCommandList* list = Commands.GetCommandList(TWaveReferenceCommand::Class(), a, false);
        if (!list)
            continue;
        TCommandList* volumes = Commands.GetCommandList(TWaveVolumeCommand::Class(), a, false);
        const int32_t firstIndex = list->IndexOfFirstCommandBehindPosition(from, 0, -1) - 1;
        const int32_t lastIndex = std::max(
            list->IndexOfFirstCommandBehindPosition(to, list->GetCommandCount(), -1) + 1, firstIndex);
        for (int32_t i = std::max(0, firstIndex); i <= lastIndex && i < list->GetCommandCount(); ++i) {
            if (FTerminated.load() || ApplicationNotReady())
                return;
            auto* clip = dynamic_cast<TWaveReferenceCommand*>(list->GetCommand(i));
            if (!clip)
                continue;
            TZRL_StreamingMediaDataObject* data = clip->StreamingMediaDataObject();
            const bool loadIt = data && !clip->CommandDeleted() && !data->SourceName().isEmpty() &&
                                data->StreamAudio() && !data->UseLiveClock &&
                                !data->Start_TriggeredByCommand && clip->GetMinPosition() < to &&
                                clip->GetMaxPosition() > from;
            FAudioStreamReaderManager->AddOrUpdateStream(loadIt, waveTrack, a, clip->CommandGUID(), data,
                                                         volumes, clip->FadeIn(), clip->FadeOut(), Stamp);
        }
    }
    if (MixingHooks.UpdateObjectStreams && !FTerminated.load())
        MixingHooks.UpdateObjectStreams(*FAudioStreamReaderManager, Commands, from, to, Stamp);
}

// ----- the mixing pass ----------------------------------------------------------------------

void TWaveMixer::RebasePlayFromPosition() {
    // The position is the play-from position plus the frames the first
    // player counted. A player that rewound its count starts from the
    // position; one that kept it (a refill after an underrun, a reopened
    // device) counts on, and moving the play-from position too would count
    // its frames twice.
    int64_t played = 0;
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
        if (IsUsedWavePlayer(n, true, false)) {
            played = FWavePlayer[size_t(n)]->PlayPosition();
            break;
        }
    if (played == 0)
        FPlayFromPosition = FPlayPosition;
    else
        FPlayPosition = CalcPlayPosition();
    FLastTimeUpdatePlayPosition = Now100ns();
}

bool TWaveMixer::FillWaveDataBlock(TWavePlayer* Sender, void* WaveData, int32_t WaveDataSize,
                                   float StartFactor, float EndFactor, int32_t& neueSamples,
                                   int32_t& neueBytes, bool& Loopen, bool ResetMixPosition,
                                   bool LongTimeForReadingAvailable, bool MixInBackwards) {
    // A pass that cannot mix (or has no show to mix) leaves silence in the
    // block, never the block the player's buffer held before (which would
    // play twice), and reports the block as filled: a live player plays that
    // silence. An offline mix (no player of this mixer asks) that gives up
    // at once because a position change waits is told that nothing was
    // filled, as before, so the export does not write that silence as if it
    // were the mix; once a pass has taken its stretch it reports it, so the
    // export mixes that stretch again from its start.
    const bool offline =
        std::none_of(FWavePlayer.begin(), FWavePlayer.end(), [&](const auto& w) { return w.get() == Sender; });
    auto silence = [&](bool ReportFilled = true) {
        const int32_t align = std::max(1, FWaveFormatEx.BlockAlign());
        const int32_t bytes = std::max(0, WaveDataSize) / align * align;
        neueBytes = ReportFilled ? bytes : 0;
        neueSamples = neueBytes / align;
        Loopen = false;
        if (WaveData && bytes > 0)
            std::memset(WaveData, 0, size_t(bytes));
    };
    TCommandListmanager* commands = CommandLists();
    if (!commands) {
        silence();
        return false;
    }
    if (FNewRequestWaitingEvent.IsSet()) {
        silence(!offline);
        return false;
    }
    const int64_t start = ProgramClockMS();
    const int64_t deadline =
        start + (LongTimeForReadingAvailable
                     ? 60000
                     : std::max<int64_t>(10, std::llround(0.8 * double(FMixBlockSizeMS.load()))));
    auto left = [&] { return uint32_t(std::max<int64_t>(0, deadline - ProgramClockMS())); };
    const int32_t p = PlayerNr(Sender);
    const size_t pi = size_t(p);
    // An offline mix runs on the main thread, where the settings edit the
    // user matrices: it mixes with what they hold now.
    if (offline)
        PublishUserMatrices();
    Loopen = false;
    const TWaveFormat out = FWaveFormatEx;
    const TWaveFormat mixFormat = FWaveFormatExMixBuff;
    const int32_t align = std::max(1, out.BlockAlign());
    neueBytes = std::max(0, WaveDataSize) / align * align;
    neueSamples =
        out.BitsPerSample >= 8 && out.Channels > 0 ? neueBytes / (out.BitsPerSample / 8) / out.Channels : 0;
    if (ResetMixPosition) {
        std::lock_guard guard(CS_GetPlayPosition);
        RebasePlayFromPosition();
        FMixPosition[pi].store(FPlayPosition);
    }
    int64_t from = FMixPosition[pi].load();
    int64_t to = from;
    if (out.SampleRate > 0) {
        // The block ends where the frame after its last one begins (that
        // frame's earliest 100-ns unit): the next block's first position
        // then lies in that frame, not at the end of the one before, when
        // the block's frames span no whole number of units (44.1 kHz).
        const int64_t fromFrame = FrameOfPosition(from, out.SampleRate);
        to = FrameStartPosition(MixInBackwards ? fromFrame - neueSamples : fromFrame + neueSamples,
                                out.SampleRate);
    }
    FMixPosition[pi].store(to);
    if (to < from)
        std::swap(from, to);
    // Frames of the mix's channels only: a stereo mix keeps its frames
    // together instead of spread over 21 values each.
    const int32_t stride = std::clamp(mixFormat.Channels, 1, Sample64Channels);
    const size_t mixValues = size_t(std::max(0, neueSamples)) * size_t(stride);
    std::vector<double>& mix = MixBuff[pi];
    if (mix.size() < mixValues)
        mix.resize(mixValues);
    std::fill_n(mix.begin(), mixValues, 0.0);

    bool complete = false;
    try {
        // Readiness: a full preparation may wait for the stream-update pass.
        if (LongTimeForReadingAvailable || FStatus_Set.load() != msPlaying || ResetMixPosition) {
            if (LongTimeForReadingAvailable && !FStreamsUptodateEvent.IsSet()) {
                FRequestUpdateStreamsDataEvent.SetEvent();
                const bool mainThread = QCoreApplication::instance() &&
                                        QThread::currentThread() == QCoreApplication::instance()->thread();
                bool eventsRan = false;
                // Set by the program's close, which waits for this pass.
                std::atomic<bool> closing{false};
                while (!FStreamsUptodateEvent.IsSet() && !FNewRequestWaitingEvent.IsSet() && !closing.load() &&
                       ProgramClockMS() < deadline) {
                    const int64_t slice = std::min<int64_t>(
                        ReadinessSliceMS, std::max<int64_t>(0, deadline - ProgramClockMS()));
                    if (FStreamsUptodateEvent.WaitFor(slice) || FNewRequestWaitingEvent.IsSet())
                        break;
                    const int64_t waited = ProgramClockMS() - start;
                    RealtimeLog().Post("TWaveMixer", "Waiting for streams ready(%lld.%03llds)...",
                                       static_cast<long long>(waited / 1000),
                                       static_cast<long long>(waited % 1000));
                    if (mainThread) {
                        // A close taken by these events (the system's end, a
                        // remote close) breaks the wait off and shuts down
                        // once the pass returned: run here, the shutdown
                        // would take the mixer from under it.
                        const TEventHandlingRun handling([&closing] { closing.store(true); });
                        QCoreApplication::processEvents();
                        eventsRan = true;
                    }
                }
                if (closing.load()) {
                    RealtimeLog().Post("TWaveMixer", "Waiting for streams ready: the program is closing");
                    silence(!offline);
                    FFillWaveDataSuccessfull[pi].store(false);
                    TimeForMixing.store(ProgramClockMS() - start);
                    return false;
                }
                // The events may have closed the project (a remote command):
                // its command lists are gone with it, and the block is not
                // mixed from them or from those of another project.
                if (eventsRan && CommandLists() != commands) {
                    RealtimeLog().Post("TWaveMixer", "Waiting for streams ready: the project was closed");
                    silence(!offline);
                    FFillWaveDataSuccessfull[pi].store(false);
                    TimeForMixing.store(ProgramClockMS() - start);
                    return false;
                }
            }
            if (FNewRequestWaitingEvent.IsSet()) {
                RealtimeLog().Post("TWaveMixer", "Waiting for streams ready: False");
                silence();
                FFillWaveDataSuccessfull[pi].store(false);
                TimeForMixing.store(ProgramClockMS() - start);
                return false;
            }
        }
        TZRL_AudioStreamReaderManager& readers = *FAudioStreamReaderManager;
        if (!readers.LockStreams(left(), false)) {
            // The reader list is held (a clip being added or removed): this
            // block is a drop-out.
            RealtimeLog().Post("TWaveMixer", "FillWaveDataBlock(): the reader list was not free within %lld ms -> drop-out",
                               static_cast<long long>(deadline - start));
            silence();
            FDropOuts.fetch_add(1);
            FFillWaveDataSuccessfull[pi].store(false);
            TimeForMixing.store(ProgramClockMS() - start);
            return false;
        }
        struct TReadersHold {
            TZRL_AudioStreamReaderManager& R;
            ~TReadersHold() { R.UnlockStreams(false); }
        } hold{readers};
        auto finish = [&](bool Complete) {
            if (!Complete && FNewRequestWaitingEvent.IsSet())
                silence(); // the block is thrown away by the change that waits
            FFillWaveDataSuccessfull[pi].store(Complete);
            TimeForMixing.store(ProgramClockMS() - start);
            return Complete;
        };
        if (FNewRequestWaitingEvent.IsSet())
            return finish(false);
        bool failed = false;
        const int32_t count = readers.GetStreamCount();
        auto takesPart = [&](TZRL_AudioStreamReader* r) {
            return r && r->OwnMediaData() &&
                   r->OwnMediaData()->GetAudioMasterVolumeForWavePlayerNr(p) != 0.0f;
        };
        if (LongTimeForReadingAvailable) {
            // A reader that has not opened its file yet forgets, when it
            // opens it, a request made before: a full preparation and the
            // offline mix would take its clip for silence. They wait for
            // each reader to finish opening (or fail to) before asking.
            for (int32_t i = 0; i < count; ++i) {
                TZRL_AudioStreamReader* r = readers.GetStream(i);
                while (takesPart(r) && !r->Loaded() && !r->LoadingFailed() && !r->Finished() &&
                       ProgramClockMS() < deadline && !FNewRequestWaitingEvent.WaitFor(1)) {
                }
            }
            if (FNewRequestWaitingEvent.IsSet())
                return finish(false);
        }
        // The requests are made with the command lists held (shared): each
        // reader takes the values of its clip's volume points over the
        // block then, so that the mix reads no command an edit may be
        // changing. The lists are let go before the mix, which never waits
        // for them, and before a full preparation or an offline mix waits
        // for the decoders.
        if (commands->Enter_CS_CommandListManager(false, nullptr, left())) {
            if (FNewRequestWaitingEvent.IsSet()) {
                commands->Leave_CS_CommandListManager(false, nullptr);
                return finish(false);
            }
            // Every decoder gets its request before any is mixed; each keeps
            // the output's ring and a block more decoded past it.
            const int64_t lead = AudioMixing_OutputLead(FMixBlockSizeMS.load(), FMixBlockAnzahl.load());
            try {
                for (int32_t i = 0; i < count; ++i) {
                    TZRL_AudioStreamReader* r = readers.GetStream(i);
                    if (takesPart(r))
                        r->Request_ReadSamplesAndMixIntoBuffer(p, from, to, mixFormat, deadline,
                                                               &FNewRequestWaitingEvent, lead);
                }
            } catch (...) {
                commands->Leave_CS_CommandListManager(false, nullptr);
                throw;
            }
            commands->Leave_CS_CommandListManager(false, nullptr);
        } else {
            RealtimeLog().Post("TWaveMixer",
                               "FillWaveDataBlock(): the command lists were not free within %lld ms -> drop-out",
                               static_cast<long long>(deadline - start));
            failed = true;
            FDropOuts.fetch_add(1);
            if (!LongTimeForReadingAvailable) {
                // Without the lists the readers have no request for this
                // block: silence.
                silence();
                return finish(false);
            }
        }
        for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
            FPeakDataForWavemixerAddress[pi][size_t(a)]->PeakDataToZero(StartFactor, EndFactor);
        if (MixingHooks.ObjectDevicePeakDataSet)
            for (int32_t a = 0; a < 300; ++a)
                if (TWavePeakDataSet* set = MixingHooks.ObjectDevicePeakDataSet(a, p))
                    set->PeakDataToZero(StartFactor, EndFactor);
        bool silent = true;
        const double mainVolume = double(FMixMainVolume.load()) / 1024.0;
        for (int32_t i = 0; i < count; ++i) {
            TZRL_AudioStreamReader* r = readers.GetStream(i);
            if (!takesPart(r))
                continue;
            const int32_t address = r->AssignedAddress();
            double volume = mainVolume;
            double balance[2] = {1.0, 1.0};
            if (AudioMixing_IsObjectTrack(r->AssignedTrackType())) {
                if (!MixingHooks.ObjectDeviceEnabled || !MixingHooks.ObjectDeviceEnabled(address))
                    continue;
            } else if (GetMutedForAddress(address)) {
                // Wave clips are not gated by the video object device of the
                // same number: without one they would fall silent.
                continue;
            } else {
                // A wave track's fader scales its clips, its balance takes
                // the other side down towards silence.
                volume *= double(FMixTrackVolume[size_t(address)].load()) / 1024.0;
                const int32_t b = FMixTrackBalance[size_t(address)].load();
                if (b > 0)
                    balance[0] = double(100 - b) / 100.0;
                else if (b < 0)
                    balance[1] = double(100 + b) / 100.0;
            }
            // A real-time refill mixes what the readers have decoded; one
            // that has not got its frames yet is silent in this block
            // (counted) rather than keeping the output waiting. A full
            // preparation and the offline mix wait for every reader.
            const int32_t frames = r->WaitFor_ReadSamplesAndMixIntoFrames(
                p, mix.data(), stride, StartFactor, EndFactor, mixFormat, neueSamples, volume,
                LongTimeForReadingAvailable ? deadline : AudioMixNoWait, &FNewRequestWaitingEvent, nullptr,
                PeakRasterHz, balance[0], balance[1]);
            if (frames > 0)
                silent = false;
            if (FNewRequestWaitingEvent.IsSet())
                return finish(false);
            if (!LongTimeForReadingAvailable && r->LastMixStarved(p))
                FStarvedClipBlocks.fetch_add(1);
            else if (!failed && r->LastReadSamplesAndMixIntoBufferFailed(p))
                failed = true;
        }

        // Output: the player's factor and matrix, then the sample format.
        TWavePeakDataSet* peak = FWavePlayer[pi]->PeakDataSet();
        if (peak) {
            peak->Lock();
            peak->ZeroPeakSampleWorker();
        }
        struct TPeakHold {
            TWavePeakDataSet* S;
            ~TPeakHold() {
                if (S)
                    S->UnLock();
            }
        } peakHold{peak};
        const bool feedPeak = peak && FEnablePeakData.load();
        auto* bytes = static_cast<uint8_t*>(WaveData);
        if (silent) {
            if (bytes && neueBytes > 0)
                std::memset(bytes, 0, size_t(neueBytes));
            if (feedPeak)
                for (int32_t f = 0; f < neueSamples; ++f)
                    peak->CheckProcessPeakSample(StartFactor, EndFactor, f, true);
        } else if (bytes) {
            const int32_t outCh = std::min(mixFormat.Channels, stride);
            const int32_t inCh = std::min(out.Channels, stride);
            const double g = FMixVolumeFactor[pi].load();
            const TZRL_AudioChannelMixerFactors* matrix = nullptr;
            TZRL_AudioChannelMixerFactors userMatrix;
            switch (FAudioChannelMode[pi].load()) {
            case acmmUserMatrix:
                userMatrix = FMixUserMatrix[pi].Load();
                matrix = &userMatrix;
                break;
            case acmmDownmixStereo:
                matrix = &FDownmixStereo;
                break;
            default:
                break;
            }
            // A user matrix equal to one to one takes the plain path.
            if (matrix) {
                bool identity = true;
                for (int32_t i = 0; i < 11 && identity; ++i)
                    for (int32_t o = 0; o < 11 && identity; ++o)
                        identity = matrix->Factor[i][o] == (i == o ? 1.0f : 0.0f);
                if (identity)
                    matrix = nullptr;
            }
            const bool isFloat = out.IsFloat;
            const int32_t bits = out.BitsPerSample;
            const double scale = bits == 16 ? 32768.0 : bits == 24 ? 8388608.0 : 2147483648.0;
            const int64_t limit = bits == 16 ? 32767 : bits == 24 ? 8388607 : 2147483647;
            const int32_t bytesPerSample = bits / 8;
            for (int32_t f = 0; f < neueSamples; ++f) {
                const double* m =
                    mix.data() + size_t(MixInBackwards ? neueSamples - 1 - f : f) * size_t(stride);
                uint8_t* frame = bytes + size_t(f) * size_t(out.Channels) * size_t(bytesPerSample);
                for (int32_t c = 0; c < outCh; ++c) {
                    double v;
                    if (!matrix) {
                        v = m[c] * g;
                    } else {
                        v = 0.0;
                        // Channels beyond the 11 x 11 matrix pass one to one.
                        for (int32_t i = 0; i < inCh; ++i) {
                            const float factor =
                                i < 11 && c < 11 ? matrix->Factor[i][c] : (i == c ? 1.0f : 0.0f);
                            v += m[i] * g * double(factor);
                        }
                    }
                    if (c >= out.Channels)
                        continue;
                    uint8_t* sample = frame + size_t(c) * size_t(bytesPerSample);
                    if (isFloat) {
                        const float s = float(v);
                        std::memcpy(sample, &s, 4);
                    } else {
                        const int64_t s = Limited(v * scale, limit);
                        if (bits == 16) {
                            const int16_t w = int16_t(s);
                            std::memcpy(sample, &w, 2);
                        } else if (bits == 24) {
                            sample[0] = uint8_t(s & 0xFF);
                            sample[1] = uint8_t((s >> 8) & 0xFF);
                            sample[2] = uint8_t((s >> 16) & 0xFF);
                        } else {
                            const int32_t w = int32_t(s);
                            std::memcpy(sample, &w, 4);
                        }
                    }
                    if (peak) {
                        double& worker = peak->Worker().F[size_t(c)];
                        worker = std::max(worker, std::abs(v));
                    }
                }
                if (feedPeak)
                    peak->CheckProcessPeakSample(StartFactor, EndFactor, f, true);
            }
        }
        // The encoder addresses 16-bit stereo frames; other output formats
        // would be corrupted and are left alone.
        if (FMixEncodeToLastBit.load(std::memory_order_relaxed) && p == 0 && mixFormat.Channels == 2 &&
            mixFormat.SampleRate == 48000 && out.Channels == 2 && out.BitsPerSample == 16 && !out.IsFloat &&
            MixingHooks.EncodeToLastBit && bytes) {
            std::lock_guard tools(CS_InitToolsStructures);
            MixingHooks.EncodeToLastBit(bytes, neueSamples);
        }
        complete = !failed && !FNewRequestWaitingEvent.IsSet();
        return finish(complete);
    } catch (const std::exception& e) {
        RealtimeLog().Post("TWaveMixer", "FillWaveDataBlock(): %s", e.what());
        silence();
        FDropOuts.fetch_add(1);
        FFillWaveDataSuccessfull[pi].store(false);
        TimeForMixing.store(ProgramClockMS() - start);
        return false;
    }
}

} // namespace marlith
