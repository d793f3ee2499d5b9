// Files of other programs and of the show: wave files, their peak files and
// multi-head presets (files and the texts the show network sends).

#include "FuzzSupport.h"

#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "wave/WaveDatei_Manager.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>
#include <memory>

namespace marlith::fuzz {

namespace {

using TFuzzPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;

// Created on first use and never deleted, so both wave targets share one manager across all inputs
// and no destructor runs at exit.
TGlobalWaveDateiManager& FuzzWaveManager() {
    static TGlobalWaveDateiManager* manager = new TGlobalWaveDateiManager();
    return *manager;
}

// Reads a wave file's samples and drawing records the way the views do.
void FuzzReadWave(TWaveDatei& W) {
    const int64_t samples = W.WaveDateiSamples();
    std::vector<int16_t> buffer(4096);
    // The cap limits a long file to 98 reads. The last read may ask past the end: 3000 samples
    // give reads at 0, 1024 and 2048, the last reaching to 3072.
    for (int64_t at = 0; at < samples && at < 100000; at += 1024)
        W.ReadSamples(uint32_t(at), 1024, buffer.data(), int(buffer.size() * 2));
    TWaveGraphicSampleArray gs(64);
    // The lower bound of 1 keeps the range from being empty when the file has no samples.
    W.ReadGraphicSamples(gs, 0, 63, 0, std::max<int64_t>(samples, 1));
    // Bounds outside the file on both sides: 3000 samples give -3000 and 9005.
    W.ReadGraphicSamples(gs, 0, 63, -samples, samples * 3 + 5);
    int l = 0, r = 0;
    // The limit of 5000 is applied before the cast, so a large 64-bit count is not cut off by int.
    W.GetPlayedSamplesMaxValues(l, r, 0, int(std::min<int64_t>(samples, 5000)));
}

// A small valid stereo wave file of Frames frames.
QByteArray FuzzWaveBytes(int Frames) {
    // A 44-byte header, then four bytes per frame: two channels of 16 bits.
    QByteArray b(44 + Frames * 4, '\0');
    uchar* p = reinterpret_cast<uchar*>(b.data());
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first eight bytes: 3000 frames give 12036 in a file of
    // 12044 bytes.
    qToLittleEndian<quint32>(quint32(36 + Frames * 4), p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(2, p + 22);
    qToLittleEndian<quint32>(44100, p + 24);
    qToLittleEndian<quint32>(44100 * 4, p + 28);
    qToLittleEndian<quint16>(4, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(Frames * 4), p + 40);
    // A repeatable sawtooth between -15000 and 14999, so the peaks differ along the file but not
    // between runs.
    for (int i = 0; i < Frames * 2; ++i)
        qToLittleEndian<qint16>(qint16((i * 977) % 30000 - 15000), p + 44 + i * 2);
    return b;
}

} // namespace

int FuzzWaveFile(const uint8_t* Data, size_t Size) {
    const QString name = FuzzInputFile(QStringLiteral("input.wav"), Data, Size);
    // Every input uses the same file name, so a peak file left by an earlier one must go before
    // the wave is opened.
    QFile::remove(FuzzFolder() + QStringLiteral("/input.WIF"));
    auto w = std::make_unique<TWaveDatei>(&FuzzWaveManager());
    w->SetWaveDateiName(name);
    if (!w->IsOpen())
        return 0;
    FuzzReadWave(*w);
    // Appending frames keeps what was there: the count grows by exactly them.
    const int64_t before = w->WaveDateiSamples();
    const int16_t frames[8] = {1, -1, 2, -2, 3, -3, 4, -4};
    // The eight values are four stereo frames or eight mono ones, hence the division by the
    // channel count.
    const int channels = w->IsStereo() ? 2 : 1;
    const int written = w->WriteSamples(int(before), 8 / channels, frames, int(sizeof frames));
    w->CloseFiles();
    // Reopening takes the count from the file again: 3000 frames with 4 written must now give
    // 3004.
    w->SetWaveDateiName(name);
    if (written > 0 && w->IsOpen() && w->WaveDateiSamples() != before + written)
        FuzzCheckFailed("wave_file", "appended frames are not counted after reopening");
    if (w->IsOpen())
        FuzzReadWave(*w);
    w->CloseFiles();
    return 0;
}

// The reverse of the wave target: the wave is a fixed valid one and the input is its peak file.
int FuzzPeakFile(const uint8_t* Data, size_t Size) {
    const QString wave = FuzzFolder() + QStringLiteral("/peaks.wav");
    {
        QFile f(wave);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(FuzzWaveBytes(3000));
    }
    const QString peak = FuzzInputFile(QStringLiteral("peaks.WIF"), Data, Size);
    // The peak file looks as if it belonged to the wave file.
    {
        // The time is set after the input is written, as writing would change it. ReadWrite keeps
        // the contents, where WriteOnly alone would empty the file.
        QFile f(peak);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(QFileInfo(wave).lastModified(), QFileDevice::FileModificationTime);
    }
    auto w = std::make_unique<TWaveDatei>(&FuzzWaveManager());
    w->SetWaveDateiName(wave);
    if (w->IsOpen())
        FuzzReadWave(*w);
    w->CloseFiles();
    return 0;
}

int FuzzPresetFile(const uint8_t* Data, size_t Size) {
    const QString name = FuzzInputFile(QStringLiteral("input.KTR_MultiHeadPreset"), Data, Size);
    TFuzzPreset p(nullptr);
    // Only a preset that loads goes on to be saved and loaded into a second object.
    if (!p.Load(name, false))
        return 0;
    const QString copy = FuzzFolder() + QStringLiteral("/copy.KTR_MultiHeadPreset");
    if (p.Save(copy, true)) {
        TFuzzPreset q(nullptr);
        q.Load(copy, false);
    }
    return 0;
}

int FuzzPresetTexts(const uint8_t* Data, size_t Size) {
    const QString text = QString::fromUtf8(FuzzBytes(Data, Size));
    // Only the first line feed splits: "a\nb\nc" gives main "a" and head "b\nc". Without one, the
    // head is empty.
    const qsizetype split = text.indexOf(QLatin1Char('\n'));
    QString main = split < 0 ? text : text.left(split);
    QString head = split < 0 ? QString() : text.mid(split + 1);
    TFuzzPreset p(nullptr);
    p.SetAdaptersCount(3);
    p.StringToPresetMainConfig(main);
    // -1 and 3 lie just outside the indices 0 to 2 of the count set above. Each pass gets its own
    // copy of the head text, so no call sees what another did to it.
    for (int32_t i = -1; i <= 3; ++i) {
        QString h = head;
        p.StringToAdapterConfig(i, h);
    }
    // What a preset sends reads back into another one unchanged.
    QString sentMain = p.PresetMainConfigToString();
    TFuzzPreset q(nullptr);
    // The second preset gets the first one's current count, which may differ from 3 once the main
    // text is read.
    q.SetAdaptersCount(p.GetAdaptersCount());
    q.StringToPresetMainConfig(sentMain);
    for (int32_t i = 0; i < p.GetAdaptersCount(); ++i) {
        QString sentHead = p.AdapterConfigToString(i);
        q.StringToAdapterConfig(i, sentHead);
    }
    return 0;
}

} // namespace marlith::fuzz
