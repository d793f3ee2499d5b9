/*
 * Converts between QString and the sockets' bytes; the UTF-16LE decoder keeps state between calls,
 * so one decoder belongs to one stream.
 */
#include "network/links/Network_TextHelpers.h"

#include "core/Datei_Stream.h"

namespace marlith::nethelp {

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
    // Each UTF-16 unit gives its low byte, then its high byte: "°" (U+00B0) becomes B0 00.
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
    // Reads of 41 00 42 and 00 43 00 give "A" with 42 carried, then "B" from the carried byte and
    // Data[0], then "C" from position 1.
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
