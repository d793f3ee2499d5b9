#pragma once

// What the PipeWire null sink of the test services played: its monitor
// recorded with pw-record, and a recording compared with the mix the show
// should have played (the lag found from the loudness envelopes, then
// exactly by cross-correlation; the difference measured as RMS). Beside the
// recorder pw-profiler logs the sound server's graph cycles: a gap in the
// recording is forgiven only where the server saw a cycle run late.

#include <QProcess>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace marlith::test {

constexpr int32_t SinkRate = 44100;

// Stereo frames in full-scale units.
using TStereoFrames = std::vector<std::array<float, 2>>;

// Stereo 16-bit samples as frames.
TStereoFrames FramesFrom16Bit(const char* Data, qsizetype Bytes);

// The samples of a 16-bit stereo wave file; the data run to the file's end
// (a recorder ended by a signal may leave the chunk's size unwritten).
TStereoFrames ReadWav16(const QString& Path);

// RMS of Rec[n + Lag] - Mix[n] over the mix's frames [From, To); Lag may
// hold a fraction of a frame (linear between frames).
double RmsDifference(const TStereoFrames& Rec, const TStereoFrames& Mix, double Lag, size_t From, size_t To);

struct TSinkAlignment {
    // Where the mix's frame From lies in the recording, minus From (frames):
    // the recording's frame n + Lag holds the mix's frame n.
    double Lag = 0;
    // The same at the end of the compared range.
    double EndLag = 0;
    // Whether the recording holds the whole compared range.
    bool Covered = false;
    // The RMS difference over the matching stretches (the sink may
    // resample: the best fraction of a frame).
    double Rms = 1e300;
    // How often the lag changed: the sound server skipped or repeated
    // whole cycles of the sink or of the recorder.
    int32_t Slips = 0;
    // Stretches that match at no lag and lie at no slip: the recording
    // differs from the mix there. The first such stretch's start in the
    // mix, or -1.
    int32_t Mismatches = 0;
    int64_t FirstMismatch = -1;
    // The lags of the matching stretches before and after the first such
    // run of stretches, and where the run ends in the mix (to tell a fault
    // of the player from a gap of the sound server's).
    double LagBeforeMismatch = 0, LagAfterMismatch = 0;
    int64_t FirstMismatchEnd = -1;
};

// A stretch of a recording (in its frames) where the sound server reported
// trouble: a graph cycle that started late or did not finish in time (an
// xrun), which may drop or repeat cycles of the sink or of the recorder.
struct TServerGap {
    double From = 0, To = 0;
};
using TServerGaps = std::vector<TServerGap>;

// The server's gaps in a pw-profiler log (one line per graph cycle: the
// driver's period, its end and delay and quantum in microseconds, then eight
// columns per follower node, its status the seventh), placed in the
// recording of the follower in column block RecorderBlock: the recorder's
// cycles before a gap give its place. A cycle whose status shows the
// recorder unfinished may or may not have reached its file: the places
// after it are uncertain by that cycle, and the gaps after it span that,
// as far as the recording's length (RecordedFrames; < 0: unknown) allows.
TServerGaps ServerGapsFromProfile(const QByteArray& Log, int RecorderBlock, double RecordedFrames);

// How far the recording's start may lie after the show's: the recorder may
// lose a few cycles while playback starts, as it may later.
constexpr double LostAtStartFrames = SinkRate / 4.0;

// One graph cycle of the test sound server (2048 frames at its 48 kHz) in
// recorded frames: what it drops or repeats when its thread runs late.
constexpr double SinkCycleFrames = 2048.0 * SinkRate / 48000.0;

// How near (in recorded frames) a slip must lie to a gap the server
// reported to be the server's: two of its longest cycles.
constexpr double ServerGapReach = 2 * SinkCycleFrames;

// Finds Mix's frames [From, To) in Rec and measures the difference there.
// The recording is followed in short stretches: a sound server whose
// threads run late (a loaded virtual machine) drops or repeats whole cycles,
// which moves the lag, or plays silence for a cycle or two. Such a slip or
// silence is left out only where ServerGaps (the server's own report) hold
// a gap within ServerGapReach of it, and only when the stretches around it
// match at the lags before and after it (up to 400 ms of them when the lag
// moved by whole cycles of the server). A recorder may also lose or repeat
// a cycle of its own (its thread ran late, the server none the worse): a
// slip is its recorder's where Witness, a second recording of the same sink
// made at the same time, holds the mix there without one. Anywhere else a
// slip is a mismatch.
TSinkAlignment AlignRecording(const TStereoFrames& Rec, const TStereoFrames& Mix, size_t From, size_t To,
                              const TServerGaps& ServerGaps, const TStereoFrames& Witness = {});

// A tone whose pitch wanders smoothly around CentreHz (by up to
// DeviationHz, a new aim every 10 ms drawn from Seed) for Seconds, at a
// steady Amplitude: unlike a steady tone it matches itself at no other lag,
// so a recording is found again at one place only after the sound server
// dropped a stretch of it. Clips with different seeds stay apart in a mix.
std::vector<double> WanderingTone(double Seconds, double CentreHz, double DeviationHz, double Amplitude, uint32_t Seed);

// The RMS of Frames over [From, To).
double Loudness(const TStereoFrames& Frames, size_t From, size_t To);

// How a recorder that the harness stopped with SIGTERM ended: empty when as
// one that recorded to the end, else what went wrong. pw-record quits on
// SIGTERM (as on SIGINT) with its file's header finished and the status 1,
// its status for any end but a drained playback (0 in some versions): that
// is its sound end. A recorder that had ended before it was stopped
// (RanUntilStopped false), was killed by the signal (Status a crash), ended
// with another status or said an error (an "error:" line in Said) did not
// record to the end.
QString RecorderEndFault(bool RanUntilStopped, QProcess::ExitStatus Status, int Code, const QByteArray& Said);

// The null sink the test services make: the default sink, shared by every
// test that runs at the same time.
inline constexpr const char* SharedSinkName = "marlith-null-sink";

// pw-record on a null sink's monitor (the shared one unless Sink names
// another), with a second pw-record as its witness and pw-profiler logging
// the sound server's cycles beside them.
class TSinkRecorder {
public:
    explicit TSinkRecorder(QString Sink = QLatin1String(SharedSinkName)) : FSink(std::move(Sink)) {}
    ~TSinkRecorder();
    // The recorder's path; empty when it is not installed.
    static QString Program();
    // Starts the profiler and then recording into File (the profile beside
    // it) and waits until samples arrive; false with Error when either does
    // not start or the recorder records nothing.
    bool Start(const QString& File, QString& Error);
    // Ends the recording and the profiler and reads both; Error is set when
    // one did not end on SIGTERM, a recorder did not record to the end (see
    // RecorderEndFault), the profiler did not end on its own with status 0,
    // or the profile holds no cycle of the recorder.
    TStereoFrames Stop(QString& Error);
    // Tests: the process id of the recorder (0 when it does not run).
    qint64 RecorderProcessId() const { return FRecorder.processId(); }
    // Where the server reported gaps in the recording (after Stop).
    const TServerGaps& ServerGaps() const { return FServerGaps; }
    // The witness's recording of the same time (after Stop).
    const TStereoFrames& Witness() const { return FWitnessFrames; }

private:
    QProcess FRecorder, FWitness, FProfiler;
    TStereoFrames FWitnessFrames;
    QString FSink, FFile, FNodeName;
    QByteArray FProfilerSaid; // what the profiler wrote to its output
    TServerGaps FServerGaps;
};

} // namespace marlith::test
