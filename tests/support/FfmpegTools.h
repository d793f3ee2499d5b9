#pragma once

// ffprobe and ffmpeg as the judges of written media files: what ffprobe
// reports of a file, and a file's pictures and sound decoded by ffmpeg.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <vector>

namespace marlith::test {

// ffprobe's answer for File with the Extra arguments ("-show_entries",
// "stream=codec_name", ...), one value a line without keys.
inline QString FfprobeValues(const QString& File, const QStringList& Extra) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"), QStringList{QStringLiteral("-v"), QStringLiteral("error")} + Extra +
                                           QStringList{QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), File});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Picture Index (from 0) of File's video as BGRx, top row first; empty when
// there is none.
inline QByteArray FfmpegDecodedFrame(const QString& File, int Index) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), File, QStringLiteral("-vf"),
             QStringLiteral("select=eq(n\\,%1)").arg(Index), QStringLiteral("-vframes"), QStringLiteral("1"),
             QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgr0"),
             QStringLiteral("-")});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// File's first sound stream as interleaved 16-bit stereo at Rate.
inline std::vector<int16_t> FfmpegDecodedSound(const QString& File, int Rate) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), File,
                                       QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-f"),
                                       QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("2"),
                                       QStringLiteral("-ar"), QString::number(Rate), QStringLiteral("-")});
    p.waitForFinished(60000);
    const QByteArray b = p.readAllStandardOutput();
    std::vector<int16_t> f(size_t(b.size() / 2));
    std::memcpy(f.data(), b.constData(), f.size() * 2);
    return f;
}

} // namespace marlith::test
