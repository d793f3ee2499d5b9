#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <memory>

namespace marlith {

// An INI file held in memory: the whole file is read when the object is
// created, sections and keys match ignoring case, and UpdateFile writes the
// whole file back (to a temporary file renamed over the old one). Dates,
// times and floats use fixed text forms whatever the locale:
//   float      general form, up to 15 significant digits, "." ("0.75", "1.5E-7")
//   date       "dd.MM.yyyy"
//   time       "hh:mm:ss"
//   date-time  date, a blank, time; the time is left out at exactly midnight
//   Boolean    "1" / "0"; read as an integer, any number but 0 is true
// Errors of single writes are logged, not raised. Not thread-safe by itself:
// the global settings guard their object with one lock.
//
// An existing file keeps the encoding it was read in (Windows-1252, UTF-8 or
// UTF-16, with or without byte-order mark) and its line breaks; a new file is
// written in Windows-1252 with CR LF. Text that Windows-1252 cannot hold makes
// an 8-bit file UTF-8 (with byte-order mark) rather than losing characters.
class TZRLIniFile {
public:
    enum class TEncoding { Windows1252, Utf8, Utf8Bom, Utf16LE, Utf16BE };

    // Reads the file if it exists. Throws std::runtime_error when an existing
    // file cannot be read.
    explicit TZRLIniFile(const QString& FileName);
    // Starts empty, as a new file, whatever stands under FileName: writing
    // it (UpdateFile) replaces an existing file in one step, so a failed or
    // interrupted write leaves the old one whole.
    struct TReplaceContent {};
    TZRLIniFile(const QString& FileName, TReplaceContent);
    // Writes the file back when anything was changed.
    ~TZRLIniFile();
    TZRLIniFile(const TZRLIniFile&) = delete;
    TZRLIniFile& operator=(const TZRLIniFile&) = delete;

    QString FileName() const;
    TEncoding Encoding() const;
    bool Modified() const;

    // Writes the whole file now; false (and a logged error) when it failed,
    // in which case the old file is untouched.
    bool UpdateFile();
    // Forgets that anything was changed: the destructor leaves the file as
    // it is (the values stay readable in memory).
    void DiscardChanges();

    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // Refuses (with a logged error) a section or key that could not be read
    // back as written, or a value with a line break.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    // Decimal, "$" or "0x" hexadecimal; Default when missing or no number.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
    void WriteBool(const QString& Section, const QString& Ident, bool Value);
    double ReadFloat(const QString& Section, const QString& Name, double Default) const;
    void WriteFloat(const QString& Section, const QString& Name, double Value);
    QDate ReadDate(const QString& Section, const QString& Name, const QDate& Default) const;
    void WriteDate(const QString& Section, const QString& Name, const QDate& Value);
    QTime ReadTime(const QString& Section, const QString& Name, const QTime& Default) const;
    void WriteTime(const QString& Section, const QString& Name, const QTime& Value);
    QDateTime ReadDateTime(const QString& Section, const QString& Name, const QDateTime& Default) const;
    void WriteDateTime(const QString& Section, const QString& Name, const QDateTime& Value);

    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;
    // The key names of a section, in file order.
    QStringList ReadSection(const QString& Section) const;
    QStringList ReadSections() const;
    // "Key=Value" lines of a section.
    QStringList ReadSectionValues(const QString& Section) const;
    void EraseSection(const QString& Section);
    void DeleteKey(const QString& Section, const QString& Ident);

    // The fixed text forms, also for callers that store these values elsewhere.
    static QString FloatToText(double Value);
    // "." as decimal separator, optional exponent; false for anything else
    // (also for infinities and NaN).
    static bool TextToFloat(const QString& Text, double& Value);
    // Logs a stored infinity or not-a-number, which the readers refuse;
    // answers whether Text was one.
    static bool LogIfNotFinite(const QString& Section, const QString& Name, const QString& Text);
    static bool TextToInteger(const QString& Text, int& Value);
    static QString DateToText(const QDate& Value);
    static QString TimeToText(const QTime& Value);
    static QString DateTimeToText(const QDateTime& Value);
    static bool TextToDate(const QString& Text, QDate& Value);
    static bool TextToTime(const QString& Text, QTime& Value);
    static bool TextToDateTime(const QString& Text, QDateTime& Value);

    struct TData;

private:
    std::unique_ptr<TData> FData;
};

} // namespace marlith
