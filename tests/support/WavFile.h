#pragma once

// Plain WAV files written by tests and benchmarks from samples they compute.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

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

} // namespace marlith::test
