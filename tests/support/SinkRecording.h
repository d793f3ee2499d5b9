#pragma once

// What the PipeWire null sink of the test services played: its monitor
// recorded with pw-record, and a recording compared with the mix the show
// should have played (the lag found from the loudness envelopes, then
// exactly by cross-correlation; the difference measured as RMS).

#include <QProcess>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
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
    // Where the mix's frame 0 lies in the recording (frames).
    int64_t Lag = 0;
    // Whether the recording holds the compared range at that lag.
    bool Covered = false;
    // The smallest RMS difference around Lag (the sink may resample: the
    // best fraction of a frame).
    double Rms = 1e300;
};

// Finds Mix's frames [From, To) in Rec and measures the difference there.
TSinkAlignment AlignRecording(const TStereoFrames& Rec, const TStereoFrames& Mix, size_t From, size_t To);

// The RMS of Frames over [From, To).
double Loudness(const TStereoFrames& Frames, size_t From, size_t To);

// pw-record on the null sink's monitor.
class TSinkRecorder {
public:
    ~TSinkRecorder();
    // The recorder's path; empty when it is not installed.
    static QString Program();
    // Starts recording into File and waits until samples arrive; false with
    // Error when the recorder does not start or records nothing.
    bool Start(const QString& File, QString& Error);
    // Ends the recording and reads it; Error is set when the recorder did
    // not end on SIGTERM.
    TStereoFrames Stop(QString& Error);

private:
    QProcess FRecorder;
    QString FFile;
};

} // namespace marlith::test
