/*
 * Turns sample formats and channel counts into wave format records and converts the channel matrix
 * to and from text. The record's bits and its speaker mask are derived here, so the frame and byte
 * rates computed from it follow the same format. The writer and the reader share one layout, two
 * highest indices and then the factors, and the reader also takes smaller matrices.
 */
#include "audio/Audio_Types.h"

#include "core/Datei_SectionItem.h"

#include <QStringList>
#include <cmath>
#include <limits>

namespace marlith {

int BytesPerSampleOfFormat(TZRL_AudioBitsPerSampleFormat Format) {
    switch (Format) {
    case abps32bitFloat:
    case abps32bitInt:
        return 4;
    case abps24bitInt:
        return 3;
    case abps16bitInt:
        // The 16-bit format shares the final return with any value outside the enum.
        break;
    }
    return 2;
}

int BitsPerSampleOfFormat(TZRL_AudioBitsPerSampleFormat Format) { return BytesPerSampleOfFormat(Format) * 8; }

uint32_t DefaultChannelMask(int32_t Channels) {
    switch (Channels) {
    case 1:
        return 0x4; // front centre
    case 2:
        return 0x3;
    case 4:
        return 0x33;
    case 6:
        return 0x3F;
    case 8:
        return 0x63F;
    default:
        break;
    }
    if (Channels <= 0)
        return 0;
    // One bit per channel from the lowest up: 3 channels give 0x7. From 32 channels on all bits
    // are set, because shifting a 32-bit value by 32 is undefined.
    return Channels >= 32 ? 0xFFFFFFFFu : ((1u << Channels) - 1u);
}

// Six channels at 48000 in 24-bit give 24 bits, mask 0x3F and frames of 18 bytes.
TWaveFormat MakeWaveFormat(int32_t Channels, int32_t SampleRate, TZRL_AudioBitsPerSampleFormat Format) {
    TWaveFormat f;
    f.Channels = Channels;
    f.SampleRate = SampleRate;
    f.BitsPerSample = BitsPerSampleOfFormat(Format);
    f.IsFloat = Format == abps32bitFloat;
    f.ChannelMask = DefaultChannelMask(Channels);
    return f;
}

QString AudioChannelMixingModeName(TZRL_AudioChannelMixingMode Mode) {
    switch (Mode) {
    case acmmUserMatrix:
        return QStringLiteral("User matrix");
    case acmmDownmixStereo:
        return QStringLiteral("Stereo downmix");
    case acmmOneToOne:
        break;
    }
    return QStringLiteral("1:1");
}

TZRL_AudioChannelMixerFactors OneToOneAudioChannelMixerFactors() {
    TZRL_AudioChannelMixerFactors m;
    for (int i = 0; i < 11; ++i)
        m.Factor[i][i] = 1.0f;
    return m;
}

QString Matrix11x11ToStr(const TZRL_AudioChannelMixerFactors& Factors) {
    QString text = QStringLiteral("10;10;");
    for (const auto& row : Factors.Factor)
        for (const float f : row)
            text += TSectionItemDatei::FloatToText(static_cast<double>(f)) + QLatin1Char(';');
    return text;
}

bool StrToMatrix11x11(TZRL_AudioChannelMixerFactors& Factors, const QString& Text) {
    if (Text.trimmed().isEmpty())
        return true;
    const QStringList items = Text.split(QLatin1Char(';'));
    if (items.size() < 2)
        return false;
    bool okRows = false, okCols = false;
    const int rows = items[0].trimmed().toInt(&okRows);
    const int cols = items[1].trimmed().toInt(&okCols);
    if (!okRows || !okCols || rows < 0 || cols < 0)
        return false;
    // Tested before the upper limit, so "0;50" also answers true and changes nothing.
    if (rows == 0 || cols == 0)
        return true;
    if (rows > 10 || cols > 10)
        return false;
    // "1;1" needs 2 + 2 * 2 = 6 items. The full form splits into 124, one more than needed,
    // because its last ";" leaves an empty item.
    const qsizetype needed = 2 + qsizetype(rows + 1) * (cols + 1);
    if (items.size() < needed)
        return false;
    // Reading goes into a copy, so a bad number halfway leaves the caller's matrix untouched.
    // Factors outside a smaller matrix keep their old values.
    TZRL_AudioChannelMixerFactors read = Factors;
    qsizetype k = 2;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            // "nan", "inf" and a number no float holds do not read either:
            // the mixer multiplies every sample by the factor.
            double v = 0.0;
            if (!TSectionItemDatei::TextToFloat(items[k++].trimmed(), v) ||
                !(std::fabs(v) <= std::numeric_limits<float>::max()))
                return false;
            read.Factor[r][c] = static_cast<float>(v);
        }
    Factors = read;
    return true;
}

} // namespace marlith
