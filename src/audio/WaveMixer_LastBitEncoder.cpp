/*
 * Hides queued serial bytes in the lowest bits of player A's 16-bit stereo samples, and resets the
 * encoder and the peak meter configuration. LBE_AddData packs bytes into an entry and pushes it to
 * one of two rings, one per output channel, which need no lock. EncodeSerialDataToLastBit later
 * sends an entry at one bit per frame once the timeline reaches its position.
 * InitializeToolsStructures restarts that timeline under the lock the mixing pass holds around its
 * encode hook.
 */
#include "audio/WaveMixer_LastBitEncoder.h"

#include "audio/WaveMixer.h"
#include "core/Global_Log.h"

namespace marlith {

bool TLastBitEncodeQueue::Push(const TLastBitEncodeEntry& Entry) {
    const int32_t w = FWriteIndex.load(std::memory_order_relaxed);
    const int32_t next = (w + 1) % LastBitEncodeQueueLength;
    // One slot stays empty so that equal indices mean an empty ring: of 801 slots at most 800
    // wait. At w = 800 next wraps to 0, and the push fails if the reader still stands there.
    if (next == FReadIndex.load(std::memory_order_acquire))
        return false;
    FEntries[size_t(w)] = Entry;
    FWriteIndex.store(next, std::memory_order_release);
    return true;
}

TLastBitEncodeEntry* TLastBitEncodeQueue::Front() {
    const int32_t r = FReadIndex.load(std::memory_order_relaxed);
    if (r == FWriteIndex.load(std::memory_order_acquire))
        return nullptr;
    // Valid until PopFront, since Push refuses a slot not yet freed. The encoder counts BitsSent
    // in the slot itself, so a transmission carries on across blocks.
    return &FEntries[size_t(r)];
}

void TLastBitEncodeQueue::PopFront() {
    const int32_t r = FReadIndex.load(std::memory_order_relaxed);
    if (r != FWriteIndex.load(std::memory_order_acquire))
        FReadIndex.store((r + 1) % LastBitEncodeQueueLength, std::memory_order_release);
}

void TLastBitEncodeQueue::Clear() {
    // Drops a partly sent entry too; one pushed after the write index was read here stays queued.
    FReadIndex.store(FWriteIndex.load(std::memory_order_acquire), std::memory_order_release);
}

int32_t TLastBitEncodeQueue::Count() const {
    const int32_t w = FWriteIndex.load(std::memory_order_acquire);
    const int32_t r = FReadIndex.load(std::memory_order_acquire);
    // Adding the length keeps the difference from going negative after a wrap: w = 3 and r = 799
    // give 5.
    return (w - r + LastBitEncodeQueueLength) % LastBitEncodeQueueLength;
}

namespace {

// The next bit of the queue's oldest entry when it is due, else 0.
int16_t NextBit(TEncodeSerialDataToLastBitStructure& S, TLastBitEncodeQueue& Queue) {
    TLastBitEncodeEntry* e = Queue.Front();
    // Strictly first in, first out: an entry not yet due holds back those behind it, even ones
    // with an earlier position.
    if (!e || S.EncodePosition < double(e->Position) || e->BitsSent >= e->BitsToSend)
        return 0;
    // BitsSent 37 gives k = 7, byte 2 and tBitNr 2, so bit 5 of Data[2] is sent.
    const int32_t k = e->BitsSent % LastBitEncodeBitsPerByte;
    S.tByteNr = e->BitsSent / LastBitEncodeBitsPerByte;
    S.tBitNr = k - 5;
    int16_t bit = 0;
    if (k == 0) {
        bit = 1;
        S.tParity = false;
    } else if (k == 1) {
        bit = e->Port & 1;
    } else if (k <= 4) {
        bit = (e->Code >> (4 - k)) & 1;
    } else if (k <= 12) {
        bit = (e->Data[size_t(S.tByteNr)] >> (7 - S.tBitNr)) & 1;
        if (bit)
            S.tParity = !S.tParity;
    } else if (k == 13) {
        bit = S.tParity ? 1 : 0;
    } else {
        bit = 1;
    }
    // Once popped, the slot may be refilled by the producer, so e is not read after this.
    if (++e->BitsSent >= e->BitsToSend)
        Queue.PopFront();
    return bit;
}

} // namespace

void EncodeSerialDataToLastBit(TEncodeSerialDataToLastBitStructure& S, int16_t* Frames, int32_t FrameCount,
                               double SampleLength) {
    const bool right = !S.DontUseRightChannel.load(std::memory_order_relaxed);
    for (int32_t f = 0; f < FrameCount; ++f) {
        int16_t* frame = Frames + size_t(f) * 2;
        frame[0] = int16_t((frame[0] & ~1) | NextBit(S, S.QueForChannel[1]));
        if (right)
            frame[1] = int16_t((frame[1] & ~1) | NextBit(S, S.QueForChannel[0]));
        // A double keeps the fraction: a 48 kHz frame lasts 208.33 units, and whole units would
        // fall 1.6 ms behind each second.
        S.EncodePosition += SampleLength;
    }
}

// ----- the mixer's side ------------------------------------------------------------------------

bool TWaveMixer::LBE_AddData(int64_t Position, int32_t Port, int32_t Code, const uint8_t* Source, int32_t Len) {
    if (!FMixEncodeToLastBit.load() || Len <= 0 || !Source)
        return false;
    if (Len > LastBitEncodeMaxBytes) {
        GlobalLog(QStringLiteral("LBE_AddData: %1 bytes refused, an entry holds at most %2")
                      .arg(Len)
                      .arg(LastBitEncodeMaxBytes),
                  true, false, QStringLiteral("WaveMixer"));
        return false;
    }
    TLastBitEncodeEntry e;
    e.Position = Position;
    e.Port = uint8_t(Port);
    e.Code = uint8_t(Code);
    e.BitsToSend = Len * LastBitEncodeBitsPerByte;
    std::copy(Source, Source + Len, e.Data.begin());
    TEncodeSerialDataToLastBitStructure& s = EncodeSerialDataToLastBitStructure;
    // Ports 0 and 1 go left, 2 and 3 right; only the port's lowest bit is sent, so port 3 is a 1
    // on the right channel. No lock is taken: calls for the same ring must not overlap.
    if (!s.QueForChannel[Port < 2 ? 1 : 0].Push(e))
        return false;
    s.PreparedToPosition.store(Position);
    return true;
}

void TWaveMixer::EncodeToLastBit(void* WaveData, int32_t Frames) {
    EncodeSerialDataToLastBit(EncodeSerialDataToLastBitStructure, static_cast<int16_t*>(WaveData), Frames,
                              10000000.0 / double(std::max(1, FMixSampleRate.load(std::memory_order_relaxed))));
}

void TWaveMixer::InitializeToolsStructures(int32_t Index) {
    // The encoder serves player A alone, so preparing another player leaves its queues and
    // position untouched.
    if (Index <= 0) {
        // The encoder's state only: the mixing thread takes this lock while
        // it holds a peak data set's, so the peak sets below are set up
        // without it.
        std::lock_guard tools(CS_InitToolsStructures);
        TEncodeSerialDataToLastBitStructure& s = EncodeSerialDataToLastBitStructure;
        for (TLastBitEncodeQueue& q : s.QueForChannel)
            q.Clear();
        s.tParity = false;
        s.tByteNr = 0;
        s.tBitNr = 0;
        const int64_t from = PlayFromPosition();
        s.EncodePosition = double(from);
        s.PreparedToPosition.store(from);
        const bool assigned = MixingHooks.SerialPortAssigned &&
                              (MixingHooks.SerialPortAssigned(2) || MixingHooks.SerialPortAssigned(3));
        s.DontUseRightChannel.store(!assigned);
        // The show position is left alone: the mixing pass that follows a
        // player's preparation starts its count anew where the player
        // rewound it, and a reset here would count a kept count twice.
    }
    // During start-up or closing the encoder is still reset, but the peak sets stay as they are.
    if (ApplicationNotReady())
        return;
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n) {
        if (Index >= 0 && Index < WaveMixerPlayerCount && n != Index)
            continue;
        TWavePlayer* p = FWavePlayer[size_t(n)].get();
        if (!p)
            continue;
        if (TWavePeakDataSet* own = p->PeakDataSet()) {
            if (IsUsedWavePlayer(n, true, false)) {
                p->SetNeedsFullPreparation(true);
                own->PeakDataUpdateConfiguration(p->BufferSamples(), p->Format(), true, 40);
                own->PeakDataToZero(0.0f, 1.0f);
            } else {
                own->PeakDataUpdateConfiguration(p->BufferSamples(), p->Format(), false, 40);
            }
        }
        for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
            PeakDataUpdateConfiguration(FPeakDataForWavemixerAddress[size_t(n)][size_t(a)].get(), false, 40);
        // The same 300 addresses whose sets the mixing pass zeroes before it mixes.
        if (MixingHooks.ObjectDevicePeakDataSet)
            for (int32_t a = 0; a < 300; ++a)
                PeakDataUpdateConfiguration(MixingHooks.ObjectDevicePeakDataSet(a, n), false, 40);
    }
}

} // namespace marlith
