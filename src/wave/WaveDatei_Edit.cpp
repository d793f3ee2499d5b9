// The editing operations of a wave file: silence, copy and cut into another
// file, insert, overwrite and mix in another file, normalise and fade. Each
// one that changes the file runs inside a TWaveEditScope: a failure half way
// puts the file back as it was.

#include "core/MessageBox.h"
#include "core/ProgressDialog_Hook.h"
#include "wave/WaveDatei_Internal.h"

#include <QFileInfo>
#include <cmath>
#include <memory>
#include <vector>

namespace marlith {

namespace {

// The largest block an operation moves at a time.
constexpr int64_t EditBlockBytes = 800;

// Shows the shared progress window for the lifetime of the object, so that it
// is hidden again on every way out of an operation.
class TEditProgress {
public:
    TEditProgress(const QString& Titel, const QString& Text1, const QString& Text2, int64_t Max)
        : Dialog(ProgressDialog()) {
        Dialog.SetTitel(Titel);
        Dialog.SetText1(Text1);
        Dialog.SetText2(Text2);
        // The maximum is kept at 1 or more, so an empty range does not give the bar a zero length.
        Dialog.SetMaxProgress(std::max<int64_t>(1, Max));
        Dialog.SetProgress(0);
        Dialog.Show();
    }
    ~TEditProgress() { Dialog.Hide(); }
    TEditProgress(const TEditProgress&) = delete;
    TEditProgress& operator=(const TEditProgress&) = delete;
    TProgressDialogHook& Dialog;
};

// The work buffer of an operation: the smaller of 800 bytes and the bytes of
// the range, in whole frames (at least one frame).
int64_t EditBlockFrames(int64_t RangeFrames, int64_t Align) {
    // With 4-byte frames a long range gives 800 bytes, so 200 frames, while a range of 50 frames
    // gives 200 bytes, so 50 frames. A frame larger than 800 bytes would divide to 0, hence the
    // lower bound of 1 that keeps the copy loops advancing.
    const int64_t bytes = std::min(EditBlockBytes, std::max<int64_t>(1, RangeFrames) * Align);
    return std::max<int64_t>(1, bytes / Align);
}

// sample * gain / 1000, rounded half away from zero, clipped to -32767..32767.
int16_t ScaleSample(int Sample, int Promille) {
    const int64_t p = int64_t(Sample) * Promille;
    // Integer division cuts towards zero, so a negative product is negated, rounded and negated
    // back. Sample -3 at gain 500 gives p = -1500 and q = -(2000 / 1000) = -2, the mirror of +3.
    // Because of the symmetric clip, -32768 at gain 1000 becomes -32767.
    const int64_t q = p >= 0 ? (p + 500) / 1000 : -((-p + 500) / 1000);
    return int16_t(std::clamp<int64_t>(q, -32767, 32767));
}

// The sum is formed in int, so it cannot wrap before it is clipped: 30000 + 10000 gives 32767.
int16_t MixSample(int A, int B) {
    return int16_t(std::clamp(A + B, -32767, 32767));
}

// Round to nearest, halves to even.
int64_t RoundHalfEven(double V) {
    // nearbyint follows the current floating-point rounding mode; halves go to even in the default
    // mode, so 2.5 gives 2 and 3.5 gives 4.
    return int64_t(std::nearbyint(V));
}

// The list handed to the second TWaveDatei that an operation opens: the one this file belongs to,
// otherwise the global manager.
TDataFileList* TempOwner(TWaveDatei& Self) {
    TDataFileList* owner = Self.ParentFileList();
    return owner ? owner : GlobalWaveDateiManager.load();
}

// A file that exists and cannot be opened for reading and writing.
bool IsWaveFileLocked(const QString& Name) {
    // Opening a QFile for reading and writing creates a missing file, so without this test the
    // probe would leave an empty file behind. A missing file counts as not locked.
    if (!QFileInfo::exists(Name))
        return false;
    QFile f(Name);
    return !f.open(QIODevice::ReadWrite);
}

} // namespace

// Overwrites the range with blocks of zeros; the file is not shortened. A reversed range is an
// error, but an empty one succeeds without starting an edit.
bool TWaveDatei::SilentSamples(int StartSample, int StopSample) {
    if (StopSample < StartSample)
        return false;
    if (StopSample == StartSample)
        return true;
    const int64_t align = std::max<int>(1, Bytes_per_Sample());
    const int64_t total = int64_t(StopSample) - StartSample;
    TEditProgress progress(QStringLiteral("Making silence..."),
                           QStringLiteral("File: %1").arg(WaveDateiName()),
                           QStringLiteral("Making silence from: %1 to: %2")
                               .arg(Sample_to_StrZeit(StartSample), Sample_to_StrZeit(StopSample)),
                           total);
    // Declared after the progress window and so destroyed before it: the edit is ended, or undone,
    // while the window is still showing. The other operations keep the same order.
    TWaveEditScope edit(*this, StartSample, StopSample);
    if (!edit.Begun)
        return false;
    CloseTempGrafikFiles();
    const int64_t blockFrames = EditBlockFrames(total, align);
    const std::vector<char> zeros(size_t(blockFrames * align), 0);
    bool ok = true;
    for (int64_t p = StartSample; p < StopSample;) {
        progress.Dialog.SetProgress(p - StartSample);
        const int64_t n = std::min<int64_t>(blockFrames, StopSample - p);
        const int written = WriteSamples(int(p), int(n), zeros.data(), int(zeros.size()));
        // A short write counts as a failure, because Done then stays false and the scope restores
        // the whole range.
        if (written != n) {
            ok = false;
            break;
        }
        p += n;
    }
    // The loop is left with break and not with return, so that the graphic files closed above are
    // opened again after a failure too.
    OpenTempGrafikFiles(true);
    edit.Done = ok;
    return ok;
}

// This file is only read, so no edit scope is needed here.
bool TWaveDatei::CopySamplesToNewFile(int SampleStart, int SampleStop, const QString& DateiName) {
    if (SampleStart >= SampleStop || SampleStart < 0 || !IsOpen())
        return false;
    if (IsWaveFileLocked(DateiName)) {
        KTRMessageBox(QStringLiteral("The file [%1] must be closed for copying").arg(DateiName),
                      QStringLiteral("WARNING"), MB_OK, DefaultMessageBoxTimeOutMS);
        return false;
    }
    TWaveDatei target(TempOwner(*this));
    // The new file gets this file's channel count and sample rate, which lets the frames be copied
    // as raw bytes with one shared buffer.
    if (!target.CreateWaveDatei(DateiName, IsStereo() ? 2 : 1, int(SampleRate()), true))
        return false;
    const int64_t align = std::max<int>(1, Bytes_per_Sample());
    const int64_t total = int64_t(SampleStop) - SampleStart;
    TEditProgress progress(QStringLiteral("Copying wave-data..."),
                           QStringLiteral("File: %1").arg(WaveDateiName()),
                           QStringLiteral("Copying from: %1 to: %2")
                               .arg(Sample_to_StrZeit(SampleStart), Sample_to_StrZeit(SampleStop)),
                           total);
    const int64_t blockFrames = EditBlockFrames(total, align);
    std::vector<char> buffer(size_t(blockFrames * align), 0);
    for (int64_t p = SampleStart; p < SampleStop;) {
        progress.Dialog.SetProgress(p - SampleStart);
        const int n = ReadSamples(uint32_t(p), uint32_t(std::min<int64_t>(blockFrames, SampleStop - p)),
                                  buffer.data(), int(buffer.size()));
        // A short read is accepted and the loop goes on from where it ended; only a read of
        // nothing, or a write that does not take all n frames, fails. Positions in the new file
        // count from 0, hence p - SampleStart.
        if (n <= 0 || target.WriteSamples(int(p - SampleStart), n, buffer.data(), int(buffer.size())) != n)
            return false;
        p += n;
    }
    // The new file began with its silent frames: a shorter copy ends where
    // the range ends, so that a paste inserts exactly the frames copied.
    const int64_t extra = target.WaveDateiSamples() - total;
    // If the new file began with 500 frames and 200 were copied, extra is 300 and the frames from
    // 200 on are deleted. With 500 or more copied, extra is 0 and nothing is cut.
    return extra <= 0 || target.DeleteSamples(total, extra) == extra;
}

// The copy must succeed before anything is deleted, so a failed copy leaves this file as it was.
bool TWaveDatei::MoveSamplesToNewFile(int SampleStart, int SampleStop, const QString& DateiName) {
    if (!CopySamplesToNewFile(SampleStart, SampleStop, DateiName))
        return false;
    return DeleteSamples(SampleStart, int64_t(SampleStop) - SampleStart) == int64_t(SampleStop) - SampleStart;
}

namespace {

// Moves Count frames from one position (in Source) to another (in Target),
// block by block forwards, or backwards when Backwards. Each transfer adds its
// frames to Done and the progress bar. False when a transfer fails.
bool TransferFrames(TWaveDatei& Source, int64_t From, TWaveDatei& Target, int64_t To, int64_t Count,
                    std::vector<char>& Buffer, int64_t BlockFrames, bool Backwards,
                    TProgressDialogHook& Progress, int64_t& Done) {
    // A Count of 0 moves nothing and returns true. InsertWaveFile relies on this, for example when
    // it inserts at the very end and there is no old tail to move.
    int64_t left = Count;
    while (left > 0) {
        const int64_t n = std::min(BlockFrames, left);
        // With Count 500 and blocks of 200, the offsets are 0, 200, 400 forwards and 300, 100, 0
        // backwards. Backwards is needed when a range moves up inside one file by less than its
        // own length: moving frames 200 to 699 up by 300 would, going forwards, overwrite frame
        // 500 before it had been read.
        const int64_t offset = Backwards ? left - n : Count - left;
        const int got =
            Source.ReadSamples(uint32_t(From + offset), uint32_t(n), Buffer.data(), int(Buffer.size()));
        if (got != n || Target.WriteSamples(int(To + offset), got, Buffer.data(), int(Buffer.size())) != got)
            return false;
        left -= n;
        Done += n;
        Progress.SetProgress(Done);
    }
    return true;
}

} // namespace

// Returns the number of frames inserted; 0 stands for every failure and also for an empty source
// file.
int TWaveDatei::InsertWaveFile(int ZielSamplePos, const QString& DateiName) {
    if (!IsOpen())
        return 0;
    if (!HasSameWaveFormat(DateiName)) {
        KTRMessageBox(QStringLiteral("Number of channels or samplerate is different"),
                      QStringLiteral("Error inserting wave-data"), MB_OK, DefaultMessageBoxTimeOutMS);
        return 0;
    }
    TWaveDatei other(TempOwner(*this));
    other.SetWaveDateiName(DateiName);
    if (!other.IsOpen())
        return 0;
    const int64_t N = WaveDateiSamples();
    const int64_t M = other.WaveDateiSamples();
    // A position outside the file is moved to its nearest end, so one beyond the last frame
    // appends.
    const int64_t Z = std::clamp<int64_t>(ZielSamplePos, 0, N);
    if (M <= 0)
        return 0;
    const int64_t align = std::max<int>(1, Bytes_per_Sample());
    // The maximum is every frame transferred: the M inserted ones plus the N - Z of the old tail.
    // Both branches below add up to this sum.
    TEditProgress progress(
        QStringLiteral("Inserting wave-data..."), QStringLiteral("from file: %1").arg(other.WaveDateiName()),
        QStringLiteral("at position: %1  (size: %2)").arg(Sample_to_StrZeit(Z), Sample_to_StrZeit(M)),
        N + M - Z);
    const int64_t blockFrames = EditBlockFrames(M, align);
    std::vector<char> buffer(size_t(blockFrames * align), 0);
    int64_t done = 0;
    // No end frame is given, because everything from Z on changes and the file grows.
    TWaveEditScope edit(*this, Z);
    if (!edit.Begun)
        return 0;
    bool ok;
    // Example with N = 1000, Z = 900, M = 300: frames 100 to 299 of the other file go to 1000 to
    // 1199, the old tail 900 to 999 goes to 1200 to 1299, and frames 0 to 99 of the other file go
    // to 900 to 999. Each append starts exactly at the current end, and the tail is saved before
    // it is overwritten. With Z = 200 the other branch runs: 700 to 999 go to 1000 to 1299, 200 to
    // 699 move up to 500 to 999, and the gap 200 to 499 is filled.
    if (N - M < Z) {
        // The old tail is shorter than the inserted file: the part of the
        // other file beyond the old end, then the old tail, are appended;
        // then the rest of the other file overwrites the old tail.
        ok = TransferFrames(other, N - Z, *this, N, M - (N - Z), buffer, blockFrames, false, progress.Dialog,
                            done) &&
             TransferFrames(*this, Z, *this, N + M - (N - Z), N - Z, buffer, blockFrames, false,
                            progress.Dialog, done) &&
             TransferFrames(other, 0, *this, Z, N - Z, buffer, blockFrames, false, progress.Dialog, done);
    } else {
        // The last M frames are appended, the frames between Z and them move
        // up by M from the end backwards, then the other file fills the gap.
        ok = TransferFrames(*this, N - M, *this, N, M, buffer, blockFrames, false, progress.Dialog, done) &&
             TransferFrames(*this, Z, *this, Z + M, N - M - Z, buffer, blockFrames, true, progress.Dialog,
                            done) &&
             TransferFrames(other, 0, *this, Z, M, buffer, blockFrames, false, progress.Dialog, done);
    }
    OpenTempGrafikFiles(true);
    edit.Done = ok;
    return ok ? int(M) : 0;
}

// Unlike InsertWaveFile, this refuses a different format without a message box, and a negative
// position is rejected instead of clamped.
int TWaveDatei::ReplaceByWaveFile(int ZielSamplePos, const QString& DateiName) {
    if (!IsOpen() || ZielSamplePos < 0 || !HasSameWaveFormat(DateiName))
        return 0;
    TWaveDatei other(TempOwner(*this));
    other.SetWaveDateiName(DateiName);
    if (!other.IsOpen())
        return 0;
    const int64_t M = other.WaveDateiSamples();
    if (M <= 0)
        return 0;
    const int64_t align = std::max<int>(1, Bytes_per_Sample());
    TEditProgress progress(QStringLiteral("Merging wave-data..."),
                           QStringLiteral("from file: %1").arg(other.WaveDateiName()),
                           QStringLiteral("at position: %1  (size: %2)")
                               .arg(Sample_to_StrZeit(ZielSamplePos), Sample_to_StrZeit(M)),
                           M);
    const int64_t blockFrames = EditBlockFrames(M, align);
    std::vector<char> buffer(size_t(blockFrames * align), 0);
    int64_t done = 0;
    // The sum is taken in 64 bits, so a position near the int limit does not overflow.
    TWaveEditScope edit(*this, ZielSamplePos, int64_t(ZielSamplePos) + M);
    if (!edit.Begun)
        return 0;
    const bool ok =
        TransferFrames(other, 0, *this, ZielSamplePos, M, buffer, blockFrames, false, progress.Dialog, done);
    OpenTempGrafikFiles(true);
    edit.Done = ok;
    return ok ? int(M) : 0;
}

// Each block is read from both files, summed in the buffer of the other file's samples and written
// back here. The return value is the other file's frame count, or 0 on failure.
int TWaveDatei::MixInWaveFile(int ZielSamplePos, const QString& DateiName) {
    if (!IsOpen() || ZielSamplePos < 0 || !HasSameWaveFormat(DateiName))
        return 0;
    TWaveDatei other(TempOwner(*this));
    other.SetWaveDateiName(DateiName);
    if (!other.IsOpen())
        return 0;
    const int64_t M = other.WaveDateiSamples();
    if (M <= 0)
        return 0;
    const int64_t align = std::max<int>(1, Bytes_per_Sample());
    const int channels = IsStereo() ? 2 : 1;
    TEditProgress progress(QStringLiteral("Merging wave-data..."),
                           QStringLiteral("from file: %1").arg(other.WaveDateiName()),
                           QStringLiteral("at position: %1  (size: %2)")
                               .arg(Sample_to_StrZeit(ZielSamplePos), Sample_to_StrZeit(M)),
                           M);
    const int64_t blockFrames = EditBlockFrames(M, align);
    std::vector<int16_t> theirs(size_t(blockFrames * channels), 0);
    std::vector<int16_t> mine(size_t(blockFrames * channels), 0);
    // The buffers hold int16_t values but their size is passed in bytes. The two agree as long as
    // a frame is 2 bytes per channel.
    const int bufferBytes = int(blockFrames * align);
    TWaveEditScope edit(*this, ZielSamplePos, int64_t(ZielSamplePos) + M);
    if (!edit.Begun)
        return 0;
    bool ok = true;
    for (int64_t p = 0; p < M;) {
        const int64_t want = std::min(blockFrames, M - p);
        const int n = other.ReadSamples(uint32_t(p), uint32_t(want), theirs.data(), bufferBytes);
        if (n != want) {
            ok = false;
            break;
        }
        // Where this file ends inside the block, the other file's frames stay
        // unmixed and the file grows.
        const int own = ReadSamples(uint32_t(ZielSamplePos + p), uint32_t(n), mine.data(), bufferBytes);
        // If a stereo block has 200 frames and this file supplies only 50 of them, the first 100
        // values are summed and the other 300 are written as they came.
        for (int i = 0; i < own * channels; ++i)
            theirs[size_t(i)] = MixSample(theirs[size_t(i)], mine[size_t(i)]);
        if (WriteSamples(int(ZielSamplePos + p), n, theirs.data(), bufferBytes) != n) {
            ok = false;
            break;
        }
        p += n;
        progress.Dialog.SetProgress(p);
    }
    OpenTempGrafikFiles(true);
    edit.Done = ok;
    return ok ? int(M) : 0;
}

// Scales the range by one fixed gain. Promille is either that gain (1000 leaves the level as it
// is) or, with PromilleAsMaxValue, the peak to reach, for which a first pass over the range finds
// the present peak. MaxValuePos is set only by that pass, and only if it meets a sample other than
// 0.
bool TWaveDatei::NormalizeSamples(int StartSample, int StopSample, int Promille, bool PromilleAsMaxValue,
                                  int& MaxValuePos) {
    if (StartSample >= StopSample || StartSample < 0 || !IsOpen())
        return false;
    const int value = std::min(std::max(Promille, 0), 32767);
    const int64_t align = std::max<int>(1, Bytes_per_Sample());
    const int channels = IsStereo() ? 2 : 1;
    const int64_t total = int64_t(StopSample) - StartSample;
    TEditProgress progress(
        QStringLiteral("Normalizing wave-data..."),
        PromilleAsMaxValue
            ? QStringLiteral("to max-value of %1. Searching maximum to calculate factor...").arg(value)
            : QStringLiteral("to: %1 percent.").arg(value / 10.0, 0, 'f', 6),
        QStringLiteral("From %1 to %2.").arg(Sample_to_StrZeit(StartSample), Sample_to_StrZeit(StopSample)),
        total);
    const int64_t blockFrames = EditBlockFrames(total, align);
    std::vector<int16_t> buffer(size_t(blockFrames * channels), 0);
    const int bufferBytes = int(blockFrames * align);
    int gain = value;
    if (PromilleAsMaxValue) {
        int peak = 0;
        for (int64_t p = StartSample; p < StopSample;) {
            progress.Dialog.SetProgress(p - StartSample);
            const int n = ReadSamples(uint32_t(p), uint32_t(std::min<int64_t>(blockFrames, StopSample - p)),
                                      buffer.data(), bufferBytes);
            // The search runs before the edit begins, so it can return directly with nothing to
            // undo.
            if (n <= 0)
                return false;
            for (int i = 0; i < n * channels; ++i) {
                // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
                const int a = std::abs(int(buffer[size_t(i)]));
                // The strict comparison keeps the first frame that reaches the peak. Dividing i by
                // the channel count turns a value index into a frame: in stereo, value 7 belongs
                // to frame 3.
                if (a > peak) {
                    peak = a;
                    MaxValuePos = int(p + i / channels);
                }
            }
            p += n;
        }
        // Pure silence has a peak of 0, which would divide by zero in the next step.
        peak = std::max(peak, 1);
        // Adding half the peak rounds to nearest. A target of 30000 with a peak of 12000 gives
        // 30006000 / 12000 = 2500, which scales 12000 to 30000. The cap limits very quiet ranges:
        // a peak of 100 would need 300000 but gets 32767, and so reaches only 3277.
        gain = int(std::min<int64_t>(32767, (int64_t(value) * 1000 + peak / 2) / peak));
        progress.Dialog.SetText1(QStringLiteral("to: %1 percent.").arg(gain / 10.0, 0, 'f', 6));
        progress.Dialog.SetProgress(0);
    }
    TWaveEditScope edit(*this, StartSample, StopSample);
    if (!edit.Begun)
        return false;
    bool ok = true;
    for (int64_t p = StartSample; p < StopSample;) {
        const int n = ReadSamples(uint32_t(p), uint32_t(std::min<int64_t>(blockFrames, StopSample - p)),
                                  buffer.data(), bufferBytes);
        if (n <= 0) {
            ok = false;
            break;
        }
        for (int i = 0; i < n * channels; ++i)
            buffer[size_t(i)] = ScaleSample(buffer[size_t(i)], gain);
        if (WriteSamples(int(p), n, buffer.data(), bufferBytes) != n) {
            ok = false;
            break;
        }
        p += n;
        progress.Dialog.SetProgress(p - StartSample);
    }
    OpenTempGrafikFiles(true);
    edit.Done = ok;
    return ok;
}

// Scales the range by a gain that runs in a straight line from FromPromille towards ToPromille,
// both limited to 0..32767.
bool TWaveDatei::FadeSamples(int StartSample, int StopSample, int FromPromille, int ToPromille) {
    if (StartSample >= StopSample || StartSample < 0 || !IsOpen())
        return false;
    const int from = std::clamp(FromPromille, 0, 32767);
    const int to = std::clamp(ToPromille, 0, 32767);
    const int64_t align = std::max<int>(1, Bytes_per_Sample());
    const int channels = IsStereo() ? 2 : 1;
    const int64_t total = int64_t(StopSample) - StartSample;
    TEditProgress progress(
        QStringLiteral("Fading wave-data..."),
        QStringLiteral("From %1 to: %2 percent.").arg(from / 10.0, 0, 'f', 6).arg(to / 10.0, 0, 'f', 6),
        QStringLiteral("From %1 to %2.").arg(Sample_to_StrZeit(StartSample), Sample_to_StrZeit(StopSample)),
        total);
    // The divisor is the frame count, which the check at the top keeps above 0. ToPromille is
    // therefore the gain the frame after the range would have: from 1000 to 0 over 4 frames gives
    // 1000, 750, 500, 250.
    const double step = double(to - from) / double(total);
    const int64_t blockFrames = EditBlockFrames(total, align);
    std::vector<int16_t> buffer(size_t(blockFrames * channels), 0);
    const int bufferBytes = int(blockFrames * align);
    TWaveEditScope edit(*this, StartSample, StopSample);
    if (!edit.Begun)
        return false;
    bool ok = true;
    for (int64_t p = StartSample; p < StopSample;) {
        const int n = ReadSamples(uint32_t(p), uint32_t(std::min<int64_t>(blockFrames, StopSample - p)),
                                  buffer.data(), bufferBytes);
        if (n <= 0) {
            ok = false;
            break;
        }
        for (int f = 0; f < n; ++f) {
            // The gain comes from the distance to the start of the range, not of the block, so it
            // does not jump between blocks, and multiplying instead of adding up steps keeps
            // rounding errors from growing. With a step of 0.5 from 0, frame 1 gets 0 and frame 3
            // gets 2.
            const int gain = from + int(RoundHalfEven(double(p + f - StartSample) * step));
            // Both channels of a frame get the same gain, which keeps the stereo balance.
            for (int c = 0; c < channels; ++c)
                buffer[size_t(f * channels + c)] = ScaleSample(buffer[size_t(f * channels + c)], gain);
        }
        if (WriteSamples(int(p), n, buffer.data(), bufferBytes) != n) {
            ok = false;
            break;
        }
        p += n;
        progress.Dialog.SetProgress(p - StartSample);
    }
    OpenTempGrafikFiles(true);
    // Set only after the loop has ended; a return or exception before this point would have the
    // scope put the file back.
    edit.Done = ok;
    return ok;
}

} // namespace marlith
