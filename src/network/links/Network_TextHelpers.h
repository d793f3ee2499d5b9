#pragma once

// Small text helpers of the network units: the program core's keyword
// matching, number and date texts and file kinds as the network code names
// them, and the two byte encodings of its sockets (single-byte "ANSI" text and
// UTF-16LE).

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_System.h"
#include "core/Globale_Definitionen_Texts.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace marlith::nethelp {

// Keyword matching, the fixed float and date texts and the file kinds are
// the program core's.
using marlith::FloatToStrFixed;
using marlith::IsExtensionStartingWithU;
using marlith::IsProjectFile;
using marlith::IsSoftedgeMaskFile;
using marlith::IsWarpFile;
using marlith::StartsWithKeyword;

// Date and time as "dd.MM.yyyy hh:mm:ss"; the time part is left out at
// exactly midnight.
inline QString GermanDateTimeText(const QDateTime& Value) {
    return DateTimeToGeneralText(Value);
}

// The single-byte text of the device and capture channels: Windows-1252 (the
// code page of the stored formats), in which "°" is the byte 0xB0 as on the
// other end. Characters without a byte become "?".
QByteArray TextToAnsi(const QString& Text);
QString AnsiToText(const char* Data, qsizetype Size);
inline QString AnsiToText(const QByteArray& Data) {
    return AnsiToText(Data.constData(), Data.size());
}

// UTF-16LE bytes of a text (two bytes per character, no byte-order mark).
QByteArray TextToUTF16LE(const QString& Text);

// Turns the bytes of consecutive reads of a UTF-16LE stream into text. A read
// of odd length keeps its last byte, which becomes the low byte of the first
// character of the next read, so no byte of the stream is lost.
class TUTF16LEStreamDecoder {
public:
    QString Decode(const char* Data, qsizetype Size);
    QString Decode(const QByteArray& Data) { return Decode(Data.constData(), Data.size()); }
    bool HasCarriedByte() const { return FHasCarriedByte; }
    uint8_t CarriedByte() const { return FCarriedByte; }
    // Drops a carried byte (a new connection starts on an even byte).
    void Reset() { FHasCarriedByte = false; }

private:
    bool FHasCarriedByte = false;
    uint8_t FCarriedByte = 0;
};

} // namespace marlith::nethelp
