#pragma once

// ffprobe and ffmpeg as the judges of written media files: what ffprobe
// reports of a file, and a file's pictures and sound decoded by ffmpeg; the
// output of such a tool, whose end is checked.

#include "support/TestEnv.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace marlith::test {

// What Tool run with Args to its end wrote to its standard output. A tool
// that does not start, does not end within TimeOutMS (it is then killed),
// crashes or ends with an exit code other than 0 fails the current test
// with what it wrote to its error output: its answer is no judgement then.
inline QByteArray ToolOutput(const QString& Tool, const QStringList& Args, int TimeOutMS = 60000) {
    QProcess p;
    p.start(Tool, Args);
    const std::string what = (Tool + QLatin1Char(' ') + Args.join(QLatin1Char(' '))).toStdString();
    if (!p.waitForStarted(ScaledTimeOutMS(10000))) {
        ADD_FAILURE() << what << " did not start: " << p.errorString().toStdString();
        return {};
    }
    const bool ended = p.waitForFinished(ScaledTimeOutMS(TimeOutMS));
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    const QByteArray out = p.readAllStandardOutput();
    const std::string said = p.readAllStandardError().toStdString();
    if (!ended)
        ADD_FAILURE() << what << " did not end within " << ScaledTimeOutMS(TimeOutMS) << " ms\n" << said;
    else if (p.exitStatus() != QProcess::NormalExit)
        ADD_FAILURE() << what << " crashed (signal " << p.exitCode() << ")\n" << said;
    else if (p.exitCode() != 0)
        ADD_FAILURE() << what << " ended with exit code " << p.exitCode() << "\n" << said;
    return out;
}

// ffprobe's answer for File with the Extra arguments ("-show_entries",
// "stream=codec_name", ...), one value a line without keys.
inline QString FfprobeValues(const QString& File, const QStringList& Extra) {
    return QString::fromUtf8(
               ToolOutput(QStringLiteral("ffprobe"),
                          QStringList{QStringLiteral("-v"), QStringLiteral("error")} + Extra +
                              QStringList{QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), File}))
        .trimmed();
}

// Picture Index (from 0) of File's video as BGRx, top row first; empty when
// there is none.
inline QByteArray FfmpegDecodedFrame(const QString& File, int Index) {
    return ToolOutput(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), File,
                       QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(Index),
                       QStringLiteral("-vframes"), QStringLiteral("1"), QStringLiteral("-f"),
                       QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgr0"),
                       QStringLiteral("-")});
}

// File's first sound stream as interleaved 16-bit stereo at Rate.
inline std::vector<int16_t> FfmpegDecodedSound(const QString& File, int Rate) {
    const QByteArray b = ToolOutput(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), File, QStringLiteral("-map"),
         QStringLiteral("0:a:0"), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
         QStringLiteral("2"), QStringLiteral("-ar"), QString::number(Rate), QStringLiteral("-")});
    std::vector<int16_t> f(size_t(b.size() / 2));
    std::memcpy(f.data(), b.constData(), f.size() * 2);
    return f;
}

} // namespace marlith::test
