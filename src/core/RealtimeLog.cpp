#include "core/RealtimeLog.h"

#include "core/Global_Log.h"
#include "platform/os/ThreadUtils.h"

#include <QString>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace marlith {

namespace {

static_assert((TRealtimeLog::SlotCount & (TRealtimeLog::SlotCount - 1)) == 0, "the ring's size is a power of two");

// A text cut inside a character loses that character's first bytes too.
void DropCutCharacter(char* Text, size_t Length, size_t Size) {
    if (Length + 1 < Size)
        return; // nothing was cut
    size_t n = std::strlen(Text);
    size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(Text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return;
    const auto lead = static_cast<unsigned char>(Text[start - 1]);
    const size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (n - (start - 1) < expected)
        Text[start - 1] = '\0';
}

int64_t SteadyMS() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TRealtimeLog::TRealtimeLog() {
    for (size_t i = 0; i < SlotCount; ++i)
        FSlots[i].Sequence.store(i, std::memory_order_relaxed);
}

bool TRealtimeLog::Post(const char* Source, const char* Format, ...) {
    va_list args;
    va_start(args, Format);
    const bool queued = PostV(Source, Format, args);
    va_end(args);
    return queued;
}

bool TRealtimeLog::PostV(const char* Source, const char* Format, va_list Args) {
    return Queue(false, Source, Format, Args);
}

bool TRealtimeLog::PostRepeatableV(const char* Source, const char* Format, va_list Args) {
    return Queue(true, Source, Format, Args);
}

bool TRealtimeLog::Queue(bool Repeatable, const char* Source, const char* Format, va_list Args) {
    size_t pos = FEnqueue.load(std::memory_order_relaxed);
    TSlot* slot = nullptr;
    for (;;) {
        slot = &FSlots[pos & (SlotCount - 1)];
        const size_t seq = slot->Sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
        if (diff == 0) {
            if (FEnqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                break;
        } else if (diff < 0) {
            FDropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        } else {
            pos = FEnqueue.load(std::memory_order_relaxed);
        }
    }
    slot->ThreadId = os::CurrentThreadId();
    slot->Repeatable = Repeatable;
    const char* source = Source ? Source : "";
    const size_t sourceLength = std::strlen(source);
    std::snprintf(slot->Source, SourceSize, "%s", source);
    DropCutCharacter(slot->Source, sourceLength, SourceSize);
    const int written = std::vsnprintf(slot->Text, TextSize, Format, Args);
    if (written < 0)
        slot->Text[0] = '\0';
    else
        DropCutCharacter(slot->Text, size_t(written), TextSize);
    slot->Sequence.store(pos + 1, std::memory_order_release);
    return true;
}

int TRealtimeLog::Drain() {
    std::lock_guard drain(FDrainLock);
    int lines = 0;
    for (;;) {
        const size_t pos = FDequeue.load(std::memory_order_relaxed);
        TSlot& slot = FSlots[pos & (SlotCount - 1)];
        if (slot.Sequence.load(std::memory_order_acquire) != pos + 1)
            break; // empty, or the line is still being written
        const int64_t thread = slot.ThreadId;
        const QString source = QString::fromUtf8(slot.Source);
        QString text = QString::fromUtf8(slot.Text);
        const bool repeatable = slot.Repeatable;
        FDequeue.store(pos + 1, std::memory_order_relaxed);
        slot.Sequence.store(pos + SlotCount, std::memory_order_release);
        if (repeatable) {
            // The kind is the source and the text without their numbers.
            const QString line = FRepeats.Admit(source + QChar(0x1F) + text, SteadyMS());
            if (line.isEmpty())
                continue;
            text = line.mid(source.size() + 1);
        }
        // The line reads as if the posting thread had logged it itself.
        const QString tag = QStringLiteral("[ThreadID:") + QString::number(thread) + QLatin1Char(']');
        GlobalLog(text, true, false, source.isEmpty() ? tag : source + QLatin1Char(' ') + tag);
        ++lines;
    }
    const int64_t dropped = FDropped.load(std::memory_order_relaxed);
    if (dropped != FDroppedReported) {
        GlobalLog(QString::number(dropped - FDroppedReported) +
                      QStringLiteral(" line(s) of the audio threads dropped: the log queue was full"),
                  true, false, QStringLiteral("Log"));
        FDroppedReported = dropped;
    }
    return lines;
}

TGroupedDigits::TGroupedDigits(int64_t Value) {
    char digits[24];
    const bool negative = Value < 0;
    // The magnitude as unsigned: the smallest value has no positive twin.
    uint64_t v = negative ? uint64_t(0) - uint64_t(Value) : uint64_t(Value);
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    int out = 0;
    if (negative)
        Text[out++] = '-';
    for (int i = n - 1; i >= 0; --i) {
        Text[out++] = digits[i];
        if (i > 0 && i % 3 == 0)
            Text[out++] = '.';
    }
    Text[out] = '\0';
}

TRealtimeLog& RealtimeLog() {
    static TRealtimeLog log;
    return log;
}

} // namespace marlith
