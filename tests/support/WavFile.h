#pragma once

// Plain WAV files written by tests and benchmarks from samples they compute.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <vector>

namespace marlith::test {

// Writes interleaved samples as a canonical WAV file: integer PCM, or IEEE
// float when Float is set. False when the file cannot be written.
inline bool WriteWavFile(const QString& FileName, const QByteArray& Samples, int Channels, int Rate,
                         int BitsPerSample, bool Float = false) {
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray h;
    auto u32 = [&h](uint32_t v) { h.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&h](uint16_t v) { h.append(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t block = uint32_t(Channels * BitsPerSample / 8);
    h.append("RIFF", 4);
    u32(uint32_t(36 + Samples.size()));
    h.append("WAVEfmt ", 8);
    u32(16);
    u16(Float ? 3 : 1);
    u16(uint16_t(Channels));
    u32(uint32_t(Rate));
    u32(uint32_t(Rate) * block);
    u16(uint16_t(block));
    u16(uint16_t(BitsPerSample));
    h.append("data", 4);
    u32(uint32_t(Samples.size()));
    return f.write(h) == h.size() && f.write(Samples) == Samples.size();
}

// Writes Samples (-1..1, one channel) as a 16-bit stereo WAV file with the
// same signal on both channels.
inline bool WriteStereoToneWav(const QString& FileName, const std::vector<double>& Samples, int Rate) {
    QByteArray data(qsizetype(Samples.size() * 4), Qt::Uninitialized);
    auto* s = reinterpret_cast<int16_t*>(data.data());
    for (size_t f = 0; f < Samples.size(); ++f)
        s[2 * f] = s[2 * f + 1] = int16_t(std::lround(32767 * Samples[f]));
    return WriteWavFile(FileName, data, 2, Rate, 16);
}

} // namespace marlith::test
