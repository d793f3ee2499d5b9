#include "core/ZRLIniFile.h"

#include "core/FloatText.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "platform/os/SaveFileCommit.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace marlith {

namespace {

// The 8-bit code page of older files; false when a character has no byte
// there (the encoder writes "?" for it).
bool IniEncodeCp1252(const QString& Text, QByteArray& Bytes) {
    Bytes = EncodeWindows1252(Text);
    for (qsizetype i = 0; i < Bytes.size(); ++i)
        if (Bytes[i] == '?' && Text[i] != QLatin1Char('?'))
            return false;
    return true;
}

bool IniIsLineBreakFree(const QString& Text) {
    return !Text.contains(QLatin1Char('\r')) && !Text.contains(QLatin1Char('\n'));
}

} // namespace

struct TZRLIniFile::TData {
    struct TLine {
        QString Key;   // empty for a comment or a line without "="
        QString Value; // the whole line for a comment
    };
    struct TSection {
        QString Name;
        std::vector<TLine> Lines;
    };

    QString FileName;
    std::vector<QString> Preamble; // lines before the first section
    std::vector<TSection> Sections;
    TEncoding Encoding = TEncoding::Windows1252;
    QString LineBreak = QStringLiteral("\r\n");
    bool Modified = false;

    TSection* FindSection(const QString& Name) {
        const QString n = Name.trimmed();
        for (TSection& s : Sections)
            if (s.Name.compare(n, Qt::CaseInsensitive) == 0)
                return &s;
        return nullptr;
    }
    const TSection* FindSection(const QString& Name) const {
        return const_cast<TData*>(this)->FindSection(Name);
    }

    static TLine* FindKey(TSection& S, const QString& Key) {
        const QString k = Key.trimmed();
        for (TLine& l : S.Lines)
            if (!l.Key.isEmpty() && l.Key.compare(k, Qt::CaseInsensitive) == 0)
                return &l;
        return nullptr;
    }

    const TLine* FindValue(const QString& Section, const QString& Key) const {
        const TSection* s = FindSection(Section);
        return s ? FindKey(const_cast<TSection&>(*s), Key) : nullptr;
    }

    void Parse(const QByteArray& Bytes) {
        QString text;
        if (Bytes.startsWith("\xEF\xBB\xBF")) {
            Encoding = TEncoding::Utf8Bom;
            text = QString::fromUtf8(Bytes.mid(3));
        } else if (Bytes.startsWith("\xFF\xFE")) {
            Encoding = TEncoding::Utf16LE;
            QStringDecoder dec(QStringDecoder::Utf16LE);
            text = dec.decode(Bytes.mid(2));
        } else if (Bytes.startsWith("\xFE\xFF")) {
            Encoding = TEncoding::Utf16BE;
            QStringDecoder dec(QStringDecoder::Utf16BE);
            text = dec.decode(Bytes.mid(2));
        } else {
            // Without a byte-order mark: UTF-8 when the bytes are valid UTF-8
            // and not plain ASCII, otherwise the 8-bit code page.
            bool highBytes = false;
            for (char c : Bytes)
                if (static_cast<unsigned char>(c) >= 0x80) {
                    highBytes = true;
                    break;
                }
            QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString utf8 = highBytes ? QString(dec.decode(Bytes)) : QString();
            if (highBytes && !dec.hasError()) {
                Encoding = TEncoding::Utf8;
                text = utf8;
            } else {
                Encoding = TEncoding::Windows1252;
                text = DecodeWindows1252(Bytes.constData(), Bytes.size());
            }
        }

        const qsizetype lf = text.indexOf(QLatin1Char('\n'));
        const qsizetype cr = text.indexOf(QLatin1Char('\r'));
        if (cr >= 0 && lf == cr + 1)
            LineBreak = QStringLiteral("\r\n");
        else if (lf >= 0 && (cr < 0 || lf < cr))
            LineBreak = QStringLiteral("\n");
        else if (cr >= 0)
            LineBreak = QStringLiteral("\r");

        static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
        TSection* current = nullptr;
        for (const QString& raw : text.split(lineBreaks)) {
            const QString line = raw.trimmed();
            if (line.isEmpty())
                continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                const QString name = line.mid(1, line.size() - 2).trimmed();
                current = FindSection(name);
                if (!current) {
                    Sections.push_back(TSection{name, {}});
                    current = &Sections.back();
                }
                continue;
            }
            TLine entry;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (!line.startsWith(QLatin1Char(';')) && eq > 0) {
                const QString key = line.left(eq).trimmed();
                // A repeated key stays as a plain line; the first one counts.
                if (!key.isEmpty() && !(current && FindKey(*current, key))) {
                    entry.Key = key;
                    entry.Value = line.mid(eq + 1).trimmed();
                }
            }
            if (entry.Key.isEmpty())
                entry.Value = line;
            if (current)
                current->Lines.push_back(std::move(entry));
            else
                Preamble.push_back(line);
        }
    }

    QString Text() const {
        QString out;
        for (const QString& l : Preamble)
            out += l + LineBreak;
        for (const TSection& s : Sections) {
            out += QLatin1Char('[') + s.Name + QLatin1Char(']') + LineBreak;
            for (const TLine& l : s.Lines)
                out += (l.Key.isEmpty() ? l.Value : l.Key + QLatin1Char('=') + l.Value) + LineBreak;
            out += LineBreak;
        }
        return out;
    }

    QByteArray Encode() {
        const QString text = Text();
        if (Encoding == TEncoding::Windows1252) {
            QByteArray bytes;
            // 8-bit text that begins with the bytes of a byte-order mark
            // would be read back as UTF-16 or UTF-8: such a file is written
            // as UTF-8 with its mark instead.
            if (IniEncodeCp1252(text, bytes) && !bytes.startsWith("\xFE\xFF") && !bytes.startsWith("\xFF\xFE") &&
                !bytes.startsWith("\xEF\xBB\xBF"))
                return bytes;
            Encoding = TEncoding::Utf8Bom;
        }
        switch (Encoding) {
        case TEncoding::Utf8:
            return text.toUtf8();
        case TEncoding::Utf16LE: {
            QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
            return enc.encode(text);
        }
        case TEncoding::Utf16BE: {
            QStringEncoder enc(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
            return enc.encode(text);
        }
        case TEncoding::Utf8Bom:
        case TEncoding::Windows1252:
            break;
        }
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    }

    // Empty when the pair can be stored so that it reads back as written.
    static QString CheckWrite(const QString& Section, const QString& Ident, const QString& Value) {
        if (!IniIsLineBreakFree(Section))
            return QStringLiteral("Invalid section name");
        const QString key = Ident.trimmed();
        if (key.isEmpty() || key.contains(QLatin1Char('=')) || !IniIsLineBreakFree(key) ||
            key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('[')))
            return QStringLiteral("Invalid key name");
        if (!IniIsLineBreakFree(Value))
            return QStringLiteral("Line break in value");
        return QString();
    }

    // Stores the value; returns an error text when it was refused.
    QString Write(const QString& Section, const QString& Ident, const QString& Value) {
        const QString error = CheckWrite(Section, Ident, Value);
        if (!error.isEmpty())
            return error;
        TSection* s = FindSection(Section);
        if (!s) {
            Sections.push_back(TSection{Section.trimmed(), {}});
            s = &Sections.back();
        }
        const QString value = Value.trimmed();
        if (TLine* l = FindKey(*s, Ident)) {
            if (l->Value != value) {
                l->Value = value;
                Modified = true;
            }
        } else {
            s->Lines.push_back(TLine{Ident.trimmed(), value});
            Modified = true;
        }
        return QString();
    }
};

TZRLIniFile::TZRLIniFile(const QString& FileName) : FData(std::make_unique<TData>()) {
    FData->FileName = FileName;
    QFile file(FileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot read " + FileName + ": " + file.errorString()).toStdString());
    FData->Parse(file.readAll());
}

TZRLIniFile::TZRLIniFile(const QString& FileName, TReplaceContent) : FData(std::make_unique<TData>()) {
    FData->FileName = FileName;
}

TZRLIniFile::~TZRLIniFile() {
    if (FData->Modified)
        UpdateFile();
}

QString TZRLIniFile::FileName() const {
    return FData->FileName;
}
TZRLIniFile::TEncoding TZRLIniFile::Encoding() const {
    return FData->Encoding;
}
bool TZRLIniFile::Modified() const {
    return FData->Modified;
}

bool TZRLIniFile::UpdateFile() {
    QSaveFile file(FData->FileName);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else {
        const QByteArray bytes = FData->Encode();
        if (file.write(bytes) != bytes.size() || !os::CommitSaveFile(file))
            error = file.errorString();
    }
    if (!error.isEmpty()) {
        GlobalLog(QStringLiteral("TZRLIniFile.UpdateFile exception: ") + error + QStringLiteral(" [") +
                  FData->FileName + QLatin1Char(']'));
        return false;
    }
    FData->Modified = false;
    return true;
}

void TZRLIniFile::DiscardChanges() {
    FData->Modified = false;
}

QString TZRLIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const {
    const TData::TLine* l = FData->FindValue(Section, Ident);
    return l ? l->Value : Default;
}

void TZRLIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
    const QString error = FData->Write(Section, Ident, Value);
    if (!error.isEmpty())
        GlobalLog(QStringLiteral("TZRLIniFile.WriteString exception: ") + error + QStringLiteral(" [") +
                  Section + QStringLiteral("->") + Ident + QStringLiteral(" = ") + Value + QLatin1Char(']'));
}

int TZRLIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const {
    int value = 0;
    return TextToInteger(ReadString(Section, Ident, QString()), value) ? value : Default;
}

void TZRLIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
    WriteString(Section, Ident, QString::number(Value));
}

bool TZRLIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TZRLIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value) {
    const QString error = FData->Write(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
    if (!error.isEmpty())
        GlobalLog(QStringLiteral("TZRLIniFile.WriteBool exception: ") + error + QStringLiteral(" [") +
                  Section + QStringLiteral("->") + Ident + QStringLiteral(" = ?]"));
}

double TZRLIniFile::ReadFloat(const QString& Section, const QString& Name, double Default) const {
    const QString text = ReadString(Section, Name, QString());
    double value = 0;
    if (TextToFloat(text, value))
        return value;
    LogIfNotFinite(Section, Name, text);
    return Default;
}

bool TZRLIniFile::LogIfNotFinite(const QString& Section, const QString& Name, const QString& Text) {
    double value = 0;
    if (!GeneralTextToFloat(Text, value, true, true) || std::isfinite(value))
        return false;
    GlobalLog(QStringLiteral("TZRLIniFile.ReadFloat(") + Section + QStringLiteral(", ") + Name +
              QStringLiteral(") refused the value ") + Text + QStringLiteral(": the default is used"));
    return true;
}

void TZRLIniFile::WriteFloat(const QString& Section, const QString& Name, double Value) {
    WriteString(Section, Name, FloatToText(Value));
}

QDate TZRLIniFile::ReadDate(const QString& Section, const QString& Name, const QDate& Default) const {
    QDate value;
    return TextToDate(ReadString(Section, Name, QString()), value) ? value : Default;
}

void TZRLIniFile::WriteDate(const QString& Section, const QString& Name, const QDate& Value) {
    WriteString(Section, Name, DateToText(Value));
}

QTime TZRLIniFile::ReadTime(const QString& Section, const QString& Name, const QTime& Default) const {
    QTime value;
    return TextToTime(ReadString(Section, Name, QString()), value) ? value : Default;
}

void TZRLIniFile::WriteTime(const QString& Section, const QString& Name, const QTime& Value) {
    WriteString(Section, Name, TimeToText(Value));
}

QDateTime TZRLIniFile::ReadDateTime(const QString& Section, const QString& Name,
                                    const QDateTime& Default) const {
    QDateTime value;
    return TextToDateTime(ReadString(Section, Name, QString()), value) ? value : Default;
}

void TZRLIniFile::WriteDateTime(const QString& Section, const QString& Name, const QDateTime& Value) {
    WriteString(Section, Name, DateTimeToText(Value));
}

bool TZRLIniFile::SectionExists(const QString& Section) const {
    return FData->FindSection(Section) != nullptr;
}

bool TZRLIniFile::ValueExists(const QString& Section, const QString& Ident) const {
    return FData->FindValue(Section, Ident) != nullptr;
}

QStringList TZRLIniFile::ReadSection(const QString& Section) const {
    QStringList keys;
    if (const TData::TSection* s = FData->FindSection(Section))
        for (const TData::TLine& l : s->Lines)
            if (!l.Key.isEmpty())
                keys.append(l.Key);
    return keys;
}

QStringList TZRLIniFile::ReadSections() const {
    QStringList names;
    for (const TData::TSection& s : FData->Sections)
        names.append(s.Name);
    return names;
}

QStringList TZRLIniFile::ReadSectionValues(const QString& Section) const {
    QStringList lines;
    if (const TData::TSection* s = FData->FindSection(Section))
        for (const TData::TLine& l : s->Lines)
            if (!l.Key.isEmpty())
                lines.append(l.Key + QLatin1Char('=') + l.Value);
    return lines;
}

void TZRLIniFile::EraseSection(const QString& Section) {
    auto& sections = FData->Sections;
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        if (it->Name.compare(Section.trimmed(), Qt::CaseInsensitive) == 0) {
            sections.erase(it);
            FData->Modified = true;
            return;
        }
    }
}

void TZRLIniFile::DeleteKey(const QString& Section, const QString& Ident) {
    TData::TSection* s = FData->FindSection(Section);
    if (!s)
        return;
    for (auto it = s->Lines.begin(); it != s->Lines.end(); ++it) {
        if (!it->Key.isEmpty() && it->Key.compare(Ident.trimmed(), Qt::CaseInsensitive) == 0) {
            s->Lines.erase(it);
            FData->Modified = true;
            return;
        }
    }
}

QString TZRLIniFile::FloatToText(double Value) { return FloatToGeneralText(Value); }

bool TZRLIniFile::TextToFloat(const QString& Text, double& Value) {
    return GeneralTextToFloat(Text, Value, false, false);
}

bool TZRLIniFile::TextToInteger(const QString& Text, int& Value) {
    const QString text = Text.trimmed();
    int64_t v = 0;
    if (!TSectionItemDatei::TextToInt64(text, v))
        return false;
    // Hexadecimal covers the 32 bits: $FFFFFFFF is -1.
    const bool hex = text.contains(QLatin1Char('$')) || text.contains(QLatin1Char('x'), Qt::CaseInsensitive);
    if (hex && v > INT32_MAX && v <= int64_t(UINT32_MAX))
        v = int32_t(uint32_t(v));
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    Value = int(v);
    return true;
}

QString TZRLIniFile::DateToText(const QDate& Value) {
    if (!Value.isValid())
        return QString();
    return QStringLiteral("%1.%2.%3")
        .arg(Value.day(), 2, 10, QLatin1Char('0'))
        .arg(Value.month(), 2, 10, QLatin1Char('0'))
        .arg(Value.year(), 4, 10, QLatin1Char('0'));
}

QString TZRLIniFile::TimeToText(const QTime& Value) {
    if (!Value.isValid())
        return QString();
    return QStringLiteral("%1:%2:%3")
        .arg(Value.hour(), 2, 10, QLatin1Char('0'))
        .arg(Value.minute(), 2, 10, QLatin1Char('0'))
        .arg(Value.second(), 2, 10, QLatin1Char('0'));
}

QString TZRLIniFile::DateTimeToText(const QDateTime& Value) {
    if (!Value.isValid())
        return QString();
    const QString date = DateToText(Value.date());
    if (Value.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + TimeToText(Value.time());
}

bool TZRLIniFile::TextToDate(const QString& Text, QDate& Value) {
    static const QRegularExpression re(QStringLiteral(R"(^(\d{1,2})\.(\d{1,2})\.(\d{1,4})$)"));
    const QRegularExpressionMatch m = re.match(Text.trimmed());
    if (!m.hasMatch())
        return false;
    int year = m.captured(3).toInt();
    if (m.capturedLength(3) <= 2) {
        // A two-digit year lies within 50 years of the current one.
        const int now = QDate::currentDate().year();
        year += (now - 50) / 100 * 100;
        if (year < now - 50)
            year += 100;
    }
    const QDate d(year, m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return false;
    Value = d;
    return true;
}

bool TZRLIniFile::TextToTime(const QString& Text, QTime& Value) {
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?$)"));
    const QRegularExpressionMatch m = re.match(Text.trimmed());
    if (!m.hasMatch())
        return false;
    int ms = 0;
    if (m.capturedLength(4) > 0)
        ms = m.captured(4).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), ms);
    if (!t.isValid())
        return false;
    Value = t;
    return true;
}

bool TZRLIniFile::TextToDateTime(const QString& Text, QDateTime& Value) {
    const QString t = Text.trimmed();
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    QDate date;
    QTime time(0, 0);
    if (blank < 0) {
        // A date alone, or a time alone (on the zero day of the stored forms).
        if (!TextToDate(t, date)) {
            if (!TextToTime(t, time))
                return false;
            date = QDate(1899, 12, 30);
        }
    } else if (!TextToDate(t.left(blank), date) || !TextToTime(t.mid(blank + 1), time)) {
        return false;
    }
    Value = QDateTime(date, time);
    return Value.isValid();
}

} // namespace marlith
