#include "support/SinkRecording.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marlith::test {

TStereoFrames FramesFrom16Bit(const char* Data, qsizetype Bytes) {
    TStereoFrames f(size_t(Bytes / 4));
    for (size_t i = 0; i < f.size(); ++i)
        for (size_t c = 0; c < 2; ++c) {
            int16_t v;
            std::memcpy(&v, Data + i * 4 + c * 2, 2);
            f[i][c] = float(v) / 32768.0f;
        }
    return f;
}

TStereoFrames ReadWav16(const QString& Path) {
    QFile in(Path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = in.readAll();
    qsizetype at = 12;
    while (at + 8 <= all.size()) {
        uint32_t size;
        std::memcpy(&size, all.constData() + at + 4, 4);
        if (all.mid(at, 4) == "data")
            return FramesFrom16Bit(all.constData() + at + 8, all.size() - at - 8);
        at += 8 + qsizetype(size) + (size & 1);
    }
    return {};
}

namespace {

// The recording's value at the fractional frame Pos (linear between frames).
float SinkFrameAt(const TStereoFrames& Rec, double Pos, size_t c) {
    const auto i = int64_t(std::floor(Pos));
    if (i < 0 || i + 1 >= int64_t(Rec.size()))
        return 0.0f;
    const double t = Pos - double(i);
    return float((1 - t) * Rec[size_t(i)][c] + t * Rec[size_t(i + 1)][c]);
}

} // namespace

double RmsDifference(const TStereoFrames& Rec, const TStereoFrames& Mix, double Lag, size_t From, size_t To) {
    double sum = 0.0;
    for (size_t n = From; n < To; ++n)
        for (size_t c = 0; c < 2; ++c) {
            const double d = SinkFrameAt(Rec, double(n) + Lag, c) - Mix[n][c];
            sum += d * d;
        }
    return std::sqrt(sum / double(2 * (To - From)));
}

double Loudness(const TStereoFrames& Frames, size_t From, size_t To) {
    To = std::min(To, Frames.size());
    if (From >= To)
        return 0.0;
    double sum = 0.0;
    for (size_t n = From; n < To; ++n)
        sum += double(Frames[n][0]) * Frames[n][0] + double(Frames[n][1]) * Frames[n][1];
    return std::sqrt(sum / double(2 * (To - From)));
}

TSinkAlignment AlignRecording(const TStereoFrames& Rec, const TStereoFrames& Mix, size_t From, size_t To) {
    TSinkAlignment result;
    if (To > Mix.size() || From >= To)
        return result;
    // The loudness of 10-ms steps of the recording against the mix's gives
    // the lag roughly, the cross-correlation around it exactly.
    constexpr size_t Step = 441;
    auto envelope = [](const TStereoFrames& f) {
        std::vector<double> e(f.size() / Step);
        for (size_t i = 0; i < e.size(); ++i)
            e[i] = Loudness(f, i * Step, (i + 1) * Step);
        return e;
    };
    const std::vector<double> recEnvelope = envelope(Rec), mixEnvelope = envelope(Mix);
    int64_t coarse = 0;
    double closest = 1e300;
    for (int64_t e = -int64_t(From / Step); e + int64_t(To / Step) < int64_t(recEnvelope.size()); ++e) {
        double sum = 0.0;
        for (size_t i = From / Step; i < To / Step; ++i) {
            const double d = recEnvelope[size_t(int64_t(i) + e)] - mixEnvelope[i];
            sum += d * d;
        }
        if (sum < closest) {
            closest = sum;
            coarse = e * int64_t(Step);
        }
    }
    int64_t lag = coarse;
    double best = -1e300;
    for (int64_t l = coarse - 2 * int64_t(Step); l <= coarse + 2 * int64_t(Step); ++l) {
        if (l + int64_t(From) < 0 || l + int64_t(To) >= int64_t(Rec.size()))
            continue;
        double sum = 0.0;
        for (size_t n = From; n < To; n += 2)
            sum += double(Rec[size_t(int64_t(n) + l)][0]) * Mix[n][0] +
                   double(Rec[size_t(int64_t(n) + l)][1]) * Mix[n][1];
        if (sum > best) {
            best = sum;
            lag = l;
        }
    }
    result.Lag = lag;
    result.Covered = lag + int64_t(From) >= 0 && lag + int64_t(To) + 1 < int64_t(Rec.size());
    if (!result.Covered)
        return result;
    for (int k = -16; k <= 16; ++k)
        result.Rms = std::min(result.Rms, RmsDifference(Rec, Mix, double(lag) + k / 16.0, From, To));
    return result;
}

TSinkRecorder::~TSinkRecorder() {
    if (FRecorder.state() != QProcess::NotRunning) {
        FRecorder.kill();
        FRecorder.waitForFinished(5000);
    }
}

QString TSinkRecorder::Program() {
    return QStandardPaths::findExecutable(QStringLiteral("pw-record"));
}

bool TSinkRecorder::Start(const QString& File, QString& Error) {
    FFile = File;
    FRecorder.start(Program(), {QStringLiteral("--target"), QStringLiteral("marlith-null-sink"), QStringLiteral("-P"),
                                QStringLiteral("{ stream.capture.sink=true }"), QStringLiteral("--rate"),
                                QString::number(SinkRate), QStringLiteral("--channels"), QStringLiteral("2"),
                                QStringLiteral("--format"), QStringLiteral("s16"), File});
    if (!FRecorder.waitForStarted(5000)) {
        Error = QStringLiteral("pw-record did not start");
        return false;
    }
    // Recording once the file grows past its header.
    if (!WaitFor([&] { return QFile(File).size() > 4096; }, 10000)) {
        Error = QStringLiteral("pw-record records nothing");
        return false;
    }
    return true;
}

TStereoFrames TSinkRecorder::Stop(QString& Error) {
    FRecorder.terminate();
    if (!FRecorder.waitForFinished(5000)) {
        Error = QStringLiteral("pw-record did not end on SIGTERM");
        FRecorder.kill();
        FRecorder.waitForFinished(5000);
    }
    return ReadWav16(FFile);
}

} // namespace marlith::test
