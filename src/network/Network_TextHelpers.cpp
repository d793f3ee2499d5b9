#include "network/Network_TextHelpers.h"

#include "core/Datei_Stream.h"

#include <array>
#include <cmath>

namespace marlith::nethelp {

namespace {

bool NetHelpIsKeywordDelimiter(QChar C) {
    switch (C.unicode()) {
    case u' ':
    case u'(':
    case u':':
    case u';':
    case u'=':
    case u'[':
    case u'^':
    case 0x00B0: // °
        return true;
    default:
        return false;
    }
}

const std::array<const char*, 5> NetHelpProjectEndings{
    ".KTR_Project_Quovanta_Veldt", ".KTR_Project_Quovanta_Orbin", ".KTR_Project_Quovanta_Tamsel",
    ".KTR_Project_Quovanta_Pellam", ".KTR_Project_Gorran"};

QString NetHelpExtension(const QString& FileName) {
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const qsizetype slash =
        std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    if (slash > dot)
        return {};
    return FileName.mid(dot);
}

} // namespace

bool StartsWithKeyword(const QString& Keyword, const QString& Text, bool WithDelimiterCheck) {
    if (Keyword.isEmpty() || Text.size() < Keyword.size())
        return false;
    if (!Text.startsWith(Keyword, Qt::CaseSensitive))
        return false;
    if (!WithDelimiterCheck || Text.size() == Keyword.size())
        return true;
    if (NetHelpIsKeywordDelimiter(Keyword.back()))
        return true;
    const QChar next = Text.at(Keyword.size());
    return NetHelpIsKeywordDelimiter(next) || (next >= QLatin1Char('0') && next <= QLatin1Char('9'));
}

QString FloatToStrFixed(double Value, int Digits) {
    if (!std::isfinite(Value))
        return QString::number(Value);
    Digits = std::clamp(Digits, 0, 18);
    // Twelve significant digits first, then the fixed decimals.
    const double rounded = QByteArray::number(Value, 'e', 11).toDouble();
    QString text = QString::number(rounded, 'f', Digits);
    if (text.startsWith(QLatin1Char('-')) && text.size() > 1) {
        bool allZero = true;
        for (qsizetype i = 1; i < text.size(); ++i)
            if (text.at(i) != QLatin1Char('0') && text.at(i) != QLatin1Char('.'))
                allZero = false;
        if (allZero)
            text.remove(0, 1);
    }
    return text;
}

QString GermanDateTimeText(const QDateTime& Value) {
    const QString date = Value.date().toString(QStringLiteral("dd.MM.yyyy"));
    const QTime t = Value.time();
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0 && t.msec() == 0)
        return date;
    return date + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
}

bool IsProjectFile(const QString& FileName, bool WithBackups) {
    const QString ext = NetHelpExtension(FileName);
    if (ext.isEmpty())
        return false;
    for (const char* ending : NetHelpProjectEndings) {
        const QString base = QLatin1String(ending);
        if (ext.compare(base, Qt::CaseInsensitive) == 0)
            return true;
        if (!WithBackups || !ext.startsWith(base, Qt::CaseInsensitive))
            continue;
        const QString suffix = ext.mid(base.size());
        if (suffix.compare(QLatin1String("_Backup_Actual"), Qt::CaseInsensitive) == 0)
            return true;
        if (suffix.size() == 9 && suffix.startsWith(QLatin1String("_Backup_"), Qt::CaseInsensitive) &&
            suffix.back().isDigit() && suffix.back().unicode() < 128)
            return true;
    }
    return false;
}

bool IsWarpFile(const QString& FileName) {
    return FileName.contains(QLatin1String(".KTR_Warp"), Qt::CaseInsensitive) ||
           FileName.contains(QLatin1String(".KTR_Softedge_warp"), Qt::CaseInsensitive);
}

bool IsSoftedgeMaskFile(const QString& FileName) {
    return FileName.contains(QLatin1String(".KTR_Softedge_mask"), Qt::CaseInsensitive);
}

bool IsExtensionStartingWithU(const QString& FileName) {
    const QString ext = NetHelpExtension(FileName);
    return ext.size() >= 3 && ext.at(1).toLower() == QLatin1Char('u');
}

QByteArray TextToAnsi(const QString& Text) {
    return EncodeWindows1252(Text);
}

QString AnsiToText(const char* Data, qsizetype Size) {
    if (!Data || Size <= 0)
        return {};
    return DecodeWindows1252(Data, Size);
}

QByteArray TextToUTF16LE(const QString& Text) {
    QByteArray out;
    out.resize(Text.size() * 2);
    char* dst = out.data();
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t u = Text.at(i).unicode();
        dst[2 * i] = char(u & 0xFF);
        dst[2 * i + 1] = char(u >> 8);
    }
    return out;
}

QString TUTF16LEStreamDecoder::Decode(const char* Data, qsizetype Size) {
    QString out;
    if (!Data || Size <= 0)
        return out;
    qsizetype pos = 0;
    out.reserve((Size + 1) / 2);
    if (FHasCarriedByte) {
        out.append(QChar(char16_t(FCarriedByte | (uint8_t(Data[0]) << 8))));
        FHasCarriedByte = false;
        pos = 1;
    }
    for (; pos + 1 < Size; pos += 2)
        out.append(QChar(char16_t(uint8_t(Data[pos]) | (uint8_t(Data[pos + 1]) << 8))));
    if (pos < Size) {
        FCarriedByte = uint8_t(Data[pos]);
        FHasCarriedByte = true;
    }
    return out;
}

} // namespace marlith::nethelp
