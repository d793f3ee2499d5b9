#pragma once

// Small text and file-name helpers of the network units: keyword matching,
// the fixed number and date formats of the wire, the file kinds the show
// network sorts received files by, and the two byte encodings of its sockets
// (single-byte "ANSI" text and UTF-16LE). They live in their own namespace so
// that the program core's versions can replace them without a clash.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace marlith::nethelp {

// True when Keyword is not empty, Text is at least as long and begins with
// Keyword (case-sensitive). With WithDelimiterCheck and Text longer than
// Keyword, Keyword's last character must also be one of blank ( : ; = [ ^ °,
// or else Text's character right after Keyword one of these or a digit.
bool StartsWithKeyword(const QString& Keyword, const QString& Text, bool WithDelimiterCheck);

// Fixed-point text with "." and exactly Digits decimals, from the value first
// rounded to 12 significant digits ("1.0000000" for 1 with seven decimals).
QString FloatToStrFixed(double Value, int Digits);

// Date and time as "dd.MM.yyyy hh:mm:ss"; the time part is left out at
// exactly midnight.
QString GermanDateTimeText(const QDateTime& Value);

// File kinds, by name. Project files are the five project endings; with
// WithBackups their backup endings ("_Backup_Actual", "_Backup_0".."_9")
// count too. Endings compare without case.
bool IsProjectFile(const QString& FileName, bool WithBackups);
// The name contains ".KTR_Warp" or ".KTR_Softedge_warp" (any case).
bool IsWarpFile(const QString& FileName);
// The name contains ".KTR_Softedge_mask" (any case).
bool IsSoftedgeMaskFile(const QString& FileName);
// The extension, point included, has at least three characters and its
// second character is "u" or "U" (the undo-step files ".U00" ...).
bool IsExtensionStartingWithU(const QString& FileName);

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
