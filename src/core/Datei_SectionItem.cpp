#include "core/Datei_SectionItem.h"

#include "core/FloatText.h"

#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/MainThread.h"
#include "core/MessageBox.h"
#include "core/ProgressDialog_Hook.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

namespace marlith {

namespace {

const QString SectionMarkerSection = QStringLiteral("KTR-FileSettings");
const QString SectionMarkerItem = QStringLiteral("Is-WideStringFile");
constexpr double SectionVersionDefault = 5.30;

std::atomic<TSectionFileModeChangeProc> SectionModeChangeHook{nullptr};
std::atomic<TSectionFileReplaceProc> SectionReplaceHook{nullptr};

void SectionNotifyModeChange() {
    if (TSectionFileModeChangeProc proc = SectionModeChangeHook.load())
        proc();
}

bool SectionHasLineBreak(const QString& Text) {
    return Text.contains(QLatin1Char('\r')) || Text.contains(QLatin1Char('\n'));
}

// Line breaks inside a value: CR LF -> 12 11, lone CR -> 12, lone LF -> 11.
QString SectionEscapeLineBreaks(const QString& Value) {
    if (!SectionHasLineBreak(Value))
        return Value;
    QString out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c == QLatin1Char('\r')) {
            out.append(QChar(12));
            if (i + 1 < Value.size() && Value[i + 1] == QLatin1Char('\n')) {
                out.append(QChar(11));
                ++i;
            }
        } else if (c == QLatin1Char('\n')) {
            out.append(QChar(11));
        } else {
            out.append(c);
        }
    }
    return out;
}

QString SectionUnescapeLineBreaks(const QString& Value) {
    QString out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const char16_t c = Value[i].unicode();
        if (c == 12) {
            if (i + 1 < Value.size() && Value[i + 1].unicode() == 11) {
                out.append(QStringLiteral("\r\n"));
                ++i;
            } else {
                out.append(QLatin1Char('\r'));
            }
        } else if (c == 11) {
            out.append(QLatin1Char('\n'));
        } else {
            out.append(QChar(c));
        }
    }
    return out;
}

// "000;-00": at least three digits, negatives as "-" and at least two.
QString SectionCountText(int64_t Value) {
    if (Value >= 0)
        return QString::number(Value).rightJustified(3, QLatin1Char('0'));
    return QLatin1Char('-') + QString::number(-Value).rightJustified(2, QLatin1Char('0'));
}

QString SectionBytesText(const uint8_t* Data, int64_t Count) {
    QString out;
    out.reserve(qsizetype(Count * 3));
    for (int64_t i = 0; i < Count; ++i) {
        const uint8_t b = Data[i];
        out.append(QChar(u'0' + b / 100));
        out.append(QChar(u'0' + (b / 10) % 10));
        out.append(QChar(u'0' + b % 10));
    }
    return out;
}

// Parses Count three-digit bytes from Text at Offset; false on anything that
// is not a byte.
bool SectionParseBytes(const QString& Text, qsizetype Offset, int64_t Count, uint8_t* Out) {
    if (Offset < 0 || Text.size() - Offset < Count * 3)
        return false;
    for (int64_t i = 0; i < Count; ++i) {
        int v = 0;
        for (int k = 0; k < 3; ++k) {
            const char16_t c = Text[Offset + i * 3 + k].unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        if (v > 255)
            return false;
        Out[i] = uint8_t(v);
    }
    return true;
}

// A count of Width characters at the start of Text, digits only (or "-" and
// digits); false when it is not a number.
bool SectionParseCountPrefix(const QString& Text, int Width, int64_t& Value) {
    if (Width < 1 || Text.size() < Width)
        return false;
    const bool negative = Text[0] == QLatin1Char('-');
    if (negative && Width < 2)
        return false;
    int64_t v = 0;
    for (int i = negative ? 1 : 0; i < Width; ++i) {
        const char16_t c = Text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    Value = negative ? -v : v;
    return true;
}

void SectionLogDamaged(const QString& Routine, const QString& Section, const QString& Item,
                       const QString& Why) {
    GlobalLog(QStringLiteral("TSectionItemDatei.") + Routine + QLatin1Char('(') + Section +
              QStringLiteral(", ") + Item + QStringLiteral(") damaged value: ") + Why);
}

} // namespace

void SetSectionFileModeChangeHook(TSectionFileModeChangeProc Proc) {
    SectionModeChangeHook.store(Proc);
}
void SetSectionFileReplaceHookForTesting(TSectionFileReplaceProc Proc) {
    SectionReplaceHook.store(Proc);
}

// ---------------------------------------------------------------------------
// Fixed text forms

QString TSectionItemDatei::FloatToText(double Value) { return FloatToGeneralText(Value); }

bool TSectionItemDatei::TextToFloat(const QString& Text, double& Value) {
    return GeneralTextToFloat(Text, Value, true, true);
}

bool TSectionItemDatei::TextToInt64(const QString& Text, int64_t& Value) {
    qsizetype i = 0;
    while (i < Text.size() && Text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == QLatin1Char('-') || Text[i] == QLatin1Char('+'))) {
        negative = Text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < Text.size() && Text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < Text.size() && Text[i] == QLatin1Char('0') &&
               (Text[i + 1] == QLatin1Char('x') || Text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    const std::string digits = Text.mid(i).toStdString();
    if (digits.empty())
        return false;
    uint64_t magnitude = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size())
        return false;
    if (negative) {
        if (magnitude > uint64_t(INT64_MAX) + 1)
            return false;
        Value = magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
    } else {
        if (magnitude > uint64_t(INT64_MAX))
            return false;
        Value = int64_t(magnitude);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Life cycle and modes

TSectionItemDatei::TSectionItemDatei() = default;

TSectionItemDatei::~TSectionItemDatei() {
    ResetMode();
}

void TSectionItemDatei::SetDateiName(const QString& Value) {
    // Paths compare exactly: on this file system two spellings are two files.
    if (Value == FDateiName || FMode != pdmIdle)
        return;
    FDateiName = Value;
    FSavingDateiName = Value.isEmpty() ? QString() : Value + QStringLiteral("_Backup_Actual");
}

void TSectionItemDatei::SetMode(TSectionItemDateiMode Value) {
    if (Value == FMode)
        return;
    SectionNotifyModeChange();
    switch (Value) {
    case pdmReading:
        PrepareReading();
        break;
    case pdmWriting:
        PrepareWriting();
        break;
    case pdmIdle:
        ResetMode();
        break;
    }
}

void TSectionItemDatei::ClearReadingState() {
    MaxSectionFilePosition = 0;
    ActualSectionFilePosition = 0;
    ActualSection.clear();
    ActualItems.clear();
    ActualContents.clear();
    SectionList.clear();
    FSearchRangeLines = 0;
}

bool TSectionItemDatei::PrepareReading() {
    if (FMode == pdmReading)
        return true;
    try {
        // A file being written is completed first, so that it can be read.
        if (FMode == pdmWriting)
            ResetMode();
        if (!QFileInfo(FDateiName).isFile()) {
            ResetMode();
            if (OnIsNewFile)
                OnIsNewFile(*this);
            return false;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            ResetMode();
            FileStream = std::make_unique<TZRLStringFileStream>(FDateiName, fmOpenReadWrite, FBuffered);
            if (!FileStream->IsOpen()) {
                FileStream.reset();
                return false;
            }
            FMode = pdmReading;
            FWideStringMode = attempt == 0;
            if (FWideStringMode && !ReadBoolean(SectionMarkerSection, SectionMarkerItem, false, 10, 330))
                continue; // not a UTF-16 file of this program: read it as 8-bit lines
            FileStream->SetPosition(0);
            return true;
        }
        ResetMode();
        return false;
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("TSectionItemDatei.PrepareReading exception: ") +
                  QString::fromLocal8Bit(e.what()));
        FileStream.reset();
        ClearReadingState();
        FMode = pdmIdle;
        return false;
    }
}

bool TSectionItemDatei::PrepareWriting() {
    if (FMode == pdmWriting)
        return true;
    ResetMode();
    Version_Merker = SectionVersionDefault;
    FWriteFailed = false;
    FileStream = std::make_unique<TZRLStringFileStream>(FSavingDateiName, fmCreate, FBuffered);
    if (!FileStream->IsOpen()) {
        ResetMode();
        return false;
    }
    // A project is written line by line: the lines go to the disk in blocks.
    FileStream->SetWriteBehind(true);
    FMode = pdmWriting;
    FWideStringMode = true;
    WriteBoolean(SectionMarkerSection, SectionMarkerItem, true);
    return true;
}

bool TSectionItemDatei::WriteFailed() {
    if (FileStream && FMode == pdmWriting && !FileStream->Flush()) {
        if (!FWriteFailed)
            GlobalLog(QStringLiteral("TSectionItemDatei: writing to ") + FSavingDateiName +
                      QStringLiteral(" failed"));
        FWriteFailed = true;
    }
    return FWriteFailed;
}

bool TSectionItemDatei::ReplaceRealFile() {
    QFile source(FSavingDateiName);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // The new content goes to a temporary file beside the real one, which is
    // renamed over it only when complete and flushed to disk.
    QSaveFile target(FDateiName);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    do {
        chunk = source.read(256 * 1024);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return false;
        if (!chunk.isEmpty() && target.write(chunk) != chunk.size())
            return false;
    } while (!chunk.isEmpty());
    if (TSectionFileReplaceProc hook = SectionReplaceHook.load(); hook && !hook(FDateiName)) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

void TSectionItemDatei::ResetMode() {
    SectionNotifyModeChange();
    ShowProgressBar_Mode = false;
    if (ProgressDialog_Showing) {
        ProgressDialog().Hide();
        ProgressDialog_Showing = false;
    }
    ClearReadingState();
    WriteFailed(); // writes the lines still collected
    FileStream.reset();

    if (FMode == pdmWriting && QFileInfo(FSavingDateiName).isFile()) {
        // A saving file that missed lines (full disk) never replaces the
        // real file.
        FLastSaveSucceeded = !FWriteFailed && ReplaceRealFile();
        if (!FLastSaveSucceeded) {
            const QString text =
                QStringLiteral("Saving failed for: ") + QStringLiteral("\r\n") + FSavingDateiName;
            if (IsMainThread())
                KTRMessageBox(text, QStringLiteral("Program error"), MB_OK, DefaultMessageBoxTimeOutMS);
            else
                GlobalLog(QStringLiteral("Program error: ") + text);
        }
    } else if (FMode == pdmWriting) {
        FLastSaveSucceeded = false;
    }
    FMode = pdmIdle;
}

bool TSectionItemDatei::IsReadOnly() {
    try {
        if (FileStream)
            return FileStream->IsReadOnly();
        if (!QFileInfo(FDateiName).isFile())
            return false;
        TZRLStringFileStream probe(FDateiName, fmOpenReadWrite, false);
        return !probe.IsOpen() || probe.IsReadOnly();
    } catch (...) {
        return true;
    }
}

// ---------------------------------------------------------------------------
// Lines, sections and items

QString TSectionItemDatei::ReadLineAny(int32_t SearchRangeLineLengthLimit) {
    return FWideStringMode ? FileStream->ReadLineW(SearchRangeLineLengthLimit)
                           : FileStream->ReadLine(SearchRangeLineLengthLimit);
}

bool TSectionItemDatei::WriteLineAny(const QString& Value) {
    const bool ok = FWideStringMode ? FileStream->WriteLineW(Value) : FileStream->WriteLine(Value);
    if (!ok) {
        // A saving file that missed a line (full disk) must not replace the
        // real file.
        if (!FWriteFailed)
            GlobalLog(QStringLiteral("TSectionItemDatei: writing to ") + FSavingDateiName +
                      QStringLiteral(" failed"));
        FWriteFailed = true;
        return false;
    }
    return true;
}

void TSectionItemDatei::ShowSectionProgress(const QString& StepText) {
    if (!StartupFinished.load() || ApplicationTerminating.load() || !ShowProgressBar_Mode)
        return;
    TProgressDialogHook& dialog = ProgressDialog();
    const QString name = QFileInfo(FDateiName).fileName();
    if (FMode == pdmReading) {
        dialog.SetTitel(QStringLiteral("Loading: ") + name);
        dialog.SetMaxProgress(FileStream ? FileStream->Size() : 1);
        dialog.SetProgress(int64_t(ActualSectionFilePosition));
    } else if (FMode == pdmWriting) {
        dialog.SetTitel(QStringLiteral("Saving: ") + name);
    }
    dialog.SetText2(QStringLiteral("Press ESC to stop"));
    dialog.SetText1(StepText);
    if (!ProgressDialog_Showing) {
        dialog.Show();
        ProgressDialog_Showing = true;
    }
}

bool TSectionItemDatei::FindSection(const QString& Section, int32_t SearchRangeLinesLimit,
                                    int32_t SearchRangeLineLengthLimit) {
    if (FMode == pdmIdle || !FileStream)
        return false;
    if (Section == ActualSection || SameTextAscii(Section, ActualSection))
        return true;

    if (FMode == pdmWriting) {
        if (SectionHasLineBreak(Section)) {
            GlobalLog(
                QStringLiteral("TSectionItemDatei.FindSection refused a section name with a line break: ") +
                Section);
            return false;
        }
        SectionList.clear();
        ShowSectionProgress(QStringLiteral("Writing Section") + QLatin1Char('[') + Section +
                            QLatin1Char(']'));
        WriteLineAny(QLatin1Char('[') + Section + QLatin1Char(']'));
        SectionList.insert(Section, uint64_t(FileStream->Position()));
        ActualSection = Section;
        ActualSectionFilePosition = uint64_t(FileStream->Position());
        return false;
    }

    if (auto cached = SectionList.constFind(Section); cached != SectionList.constEnd()) {
        const uint64_t position = cached.value();
        ShowSectionProgress(QStringLiteral("Reading cached section[") + Section + QStringLiteral("]..."));
        ActualSection = Section;
        ActualSectionFilePosition = position;
        SectionList.remove(Section);
        return LoadSectionItems(position);
    }

    const uint64_t size = uint64_t(FileStream->Size());
    FileStream->SetPosition(int64_t(MaxSectionFilePosition));
    FSearchRangeLines = 0;
    for (;;) {
        if (uint64_t(FileStream->Position()) >= size ||
            uint32_t(FSearchRangeLines) >= uint32_t(SearchRangeLinesLimit)) {
            MaxSectionFilePosition = size;
            return false;
        }
        const QString line = ReadLineAny(SearchRangeLineLengthLimit);
        ++FSearchRangeLines;
        if (!line.startsWith(QLatin1Char('[')))
            continue;
        const uint64_t position = uint64_t(FileStream->Position());
        if (position > MaxSectionFilePosition)
            MaxSectionFilePosition = position;
        const QString name = line.size() >= 2 ? line.mid(1, line.size() - 2) : QString();
        if (SameTextAscii(name, Section)) {
            ShowSectionProgress(QStringLiteral("Reading section[") + Section + QStringLiteral("]..."));
            ActualSection = Section;
            ActualSectionFilePosition = position;
            return LoadSectionItems(position);
        }
        ShowSectionProgress(QStringLiteral("Searching section[") + Section + QStringLiteral("]... (Adding[") +
                            name + QStringLiteral("] to cache)"));
        if (!SectionList.contains(name))
            SectionList.insert(name, position);
    }
}

bool TSectionItemDatei::LoadSectionItems(uint64_t Position) {
    if (FMode != pdmReading || !FileStream)
        return false;
    ActualItems.clear();
    ActualContents.clear();
    FileStream->SetPosition(int64_t(Position));
    const int64_t size = FileStream->Size();
    while (FileStream->Position() < size) {
        const QString line = ReadLineAny(-1);
        if (line.startsWith(QLatin1Char('[')))
            break;
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? line : line.left(eq);
        ActualContents.append(eq < 0 ? line : line.mid(eq + 1));
        if (!ActualItems.contains(key))
            ActualItems.insert(key, int(ActualContents.size() - 1));
    }
    return true;
}

bool TSectionItemDatei::FindItem(const QString& Section, const QString& Key, QString& Value,
                                 int32_t SearchRangeLinesLimit, int32_t SearchRangeLineLengthLimit) {
    if (FMode != pdmReading)
        return false;
    if (!FindSection(Section, SearchRangeLinesLimit, SearchRangeLineLengthLimit))
        return false;
    const auto it = ActualItems.constFind(Key);
    if (it == ActualItems.constEnd())
        return false;
    Value = ActualContents.at(it.value());
    return true;
}

bool TSectionItemDatei::WriteItem(const QString& Section, const QString& Key, const QString& Value) {
    if (FMode != pdmWriting || !FileStream)
        return false;
    // A key with "=" would read back split elsewhere; a line break or a
    // leading "[" would start a new line or section.
    if (Key.contains(QLatin1Char('=')) || SectionHasLineBreak(Key) || Key.startsWith(QLatin1Char('[')) ||
        SectionHasLineBreak(Section)) {
        GlobalLog(
            QStringLiteral("TSectionItemDatei.WriteItem(") + Section + QStringLiteral(", ") + Key +
            QStringLiteral(") refused: a key may not contain \"=\" or a line break or begin with \"[\""));
        return false;
    }
    FindSection(Section, 100, -1);
    return WriteLineAny(Key + QLatin1Char('=') + SectionEscapeLineBreaks(Value));
}

// ---------------------------------------------------------------------------
// Typed values

void TSectionItemDatei::WriteBoolean(const QString& Section, const QString& Item, bool Value) {
    WriteItem(Section, Item, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TSectionItemDatei::WriteBoolean(const QString& Section, const QString& Item, bool Value,
                                     bool CompValue) {
    if (Value != CompValue)
        WriteBoolean(Section, Item, Value);
}

bool TSectionItemDatei::ReadBoolean(const QString& Section, const QString& Item, bool Default,
                                    int32_t SearchRangeLinesLimit, int32_t SearchRangeLineLengthLimit) {
    QString text;
    if (!FindItem(Section, Item, text, SearchRangeLinesLimit, SearchRangeLineLengthLimit))
        return Default;
    return text != QStringLiteral("0");
}

void TSectionItemDatei::WriteInteger(const QString& Section, const QString& Item, int64_t Value) {
    WriteItem(Section, Item, QString::number(Value));
}

void TSectionItemDatei::WriteInteger(const QString& Section, const QString& Item, int64_t Value,
                                     int64_t CompValue) {
    if (Value != CompValue)
        WriteInteger(Section, Item, Value);
}

int64_t TSectionItemDatei::ReadInteger(const QString& Section, const QString& Item, int64_t Default) {
    QString text;
    int64_t value = 0;
    if (FindItem(Section, Item, text) && TextToInt64(text, value))
        return value;
    return Default;
}

void TSectionItemDatei::WriteFloat(const QString& Section, const QString& Item, double Value) {
    QString text = FloatToText(Value);
    if (text.isEmpty()) {
        GlobalLog(QStringLiteral("TSectionItemDatei.WriteFloat(") + Section + QStringLiteral(", ") + Item +
                  QStringLiteral(" = ") + text +
                  QStringLiteral(") Exception: the number cannot be converted"));
        text = QStringLiteral("0");
    }
    WriteItem(Section, Item, text);
}

void TSectionItemDatei::WriteFloat(const QString& Section, const QString& Item, double Value,
                                   double CompValue) {
    if (Value != CompValue || std::isnan(Value) || std::isnan(CompValue))
        WriteFloat(Section, Item, Value);
}

double TSectionItemDatei::ReadFloat(const QString& Section, const QString& Item, double Default) {
    QString text;
    double value = 0;
    if (!FindItem(Section, Item, text) || !TextToFloat(text, value))
        return Default;
    // Infinity and not-a-number would poison every position computed from
    // the value: the default takes their place.
    if (!std::isfinite(value)) {
        SectionLogDamaged(QStringLiteral("ReadFloat"), Section, Item, text);
        return Default;
    }
    return value;
}

void TSectionItemDatei::WriteString(const QString& Section, const QString& Item, const QString& Value) {
    WriteItem(Section, Item, Value);
}

void TSectionItemDatei::WriteString(const QString& Section, const QString& Item, const QString& Value,
                                    const QString& CompValue) {
    if (Value.compare(CompValue, Qt::CaseInsensitive) != 0)
        WriteString(Section, Item, Value);
}

QString TSectionItemDatei::ReadString(const QString& Section, const QString& Item, const QString& Default) {
    QString text;
    return FindItem(Section, Item, text) ? text : Default;
}

void TSectionItemDatei::WriteText(const QString& Section, const QString& Item, const QString& Value) {
    // WriteItem stores every line break in its escaped form (CR LF as 12 11).
    WriteItem(Section, Item, Value);
}

QString TSectionItemDatei::ReadText(const QString& Section, const QString& Item, const QString& Default) {
    QString text;
    return FindItem(Section, Item, text) ? SectionUnescapeLineBreaks(text) : Default;
}

void TSectionItemDatei::WriteTRect(const QString& Section, const QString& Item, const TRect& Value) {
    WriteItem(Section, Item,
              QString::number(Value.Left) + QLatin1Char(';') + QString::number(Value.Top) + QLatin1Char(';') +
                  QString::number(Value.Right) + QLatin1Char(';') + QString::number(Value.Bottom) +
                  QLatin1Char(';'));
}

TRect TSectionItemDatei::ReadTRect(const QString& Section, const QString& Item, const TRect& Default) {
    QString text;
    if (!FindItem(Section, Item, text))
        return Default;
    int32_t sides[4];
    qsizetype from = 0;
    for (int32_t& side : sides) {
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), from);
        const QString part = semicolon < 0 ? text.mid(from) : text.mid(from, semicolon - from);
        int64_t v = 0;
        if (!TextToInt64(part, v) || v < INT32_MIN || v > INT32_MAX) {
            SectionLogDamaged(QStringLiteral("ReadTRect"), Section, Item, text);
            return Default;
        }
        side = int32_t(v);
        from = semicolon < 0 ? text.size() : semicolon + 1;
    }
    return {sides[0], sides[1], sides[2], sides[3]};
}

void TSectionItemDatei::WriteTFileTime(const QString& Section, const QString& Item, const TFileTime& Value) {
    WriteInteger(Section, Item + QLatin1Char('L'), int32_t(Value.dwLowDateTime));
    WriteInteger(Section, Item + QLatin1Char('H'), int32_t(Value.dwHighDateTime));
}

TFileTime TSectionItemDatei::ReadTFileTime(const QString& Section, const QString& Item,
                                           const TFileTime& Default) {
    TFileTime result;
    result.dwLowDateTime =
        uint32_t(ReadInteger(Section, Item + QLatin1Char('L'), int32_t(Default.dwLowDateTime)));
    result.dwHighDateTime =
        uint32_t(ReadInteger(Section, Item + QLatin1Char('H'), int32_t(Default.dwHighDateTime)));
    return result;
}

void TSectionItemDatei::WriteBuffer(const QString& Section, const QString& Item, const void* Buffer,
                                    int32_t Size) {
    const int64_t count = std::max<int32_t>(Size, 0);
    WriteItem(Section, Item,
              SectionCountText(Size) + SectionBytesText(static_cast<const uint8_t*>(Buffer), count));
}

bool TSectionItemDatei::ReadBuffer(const QString& Section, const QString& Item, void* Buffer, int32_t Size) {
    QString text;
    if (Size < 0 || !FindItem(Section, Item, text))
        return false;
    // The stored size must be Size, in as many digits as it was written with.
    const QString sizeText = SectionCountText(Size);
    if (!text.startsWith(sizeText))
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(Size));
    if (!SectionParseBytes(text, sizeText.size(), Size, bytes.data())) {
        SectionLogDamaged(QStringLiteral("ReadBuffer"), Section, Item,
                          QString::number(text.size()) + QStringLiteral(" characters for ") +
                              QString::number(Size) + QStringLiteral(" bytes"));
        return false;
    }
    if (Size > 0)
        std::memcpy(Buffer, bytes.data(), size_t(Size));
    return true;
}

void TSectionItemDatei::WriteByteArray(const QString& Section, const QString& Item,
                                       const TDynByteArray& Value) {
    WriteItem(Section, Item,
              SectionCountText(int64_t(Value.size()) - 1) +
                  SectionBytesText(Value.data(), int64_t(Value.size())));
}

bool TSectionItemDatei::ReadByteArray(const QString& Section, const QString& Item, TDynByteArray& Value) {
    QString text;
    if (!FindItem(Section, Item, text))
        return false;
    // The highest index was written with at least three digits. Its width
    // follows from the length of the whole text (digits + 3 per byte); files
    // with at most 1,000 bytes always use three digits.
    int64_t high = -1;
    int width = 0;
    for (int w = 3; w <= 10 && w <= text.size(); ++w) {
        int64_t n = 0;
        if (SectionParseCountPrefix(text, w, n) && n >= 0 && text.size() == w + 3 * (n + 1)) {
            high = n;
            width = w;
            break;
        }
    }
    if (width == 0) {
        // Not an exact match: three digits as written by older files, with
        // anything after the bytes ignored.
        int64_t n = 0;
        if (!SectionParseCountPrefix(text, 3, n))
            return false;
        if (n < 0)
            return false; // "-01": an empty array
        if (text.size() - 3 < 3 * (n + 1)) {
            SectionLogDamaged(QStringLiteral("ReadByteArray"), Section, Item,
                              QString::number(n + 1) + QStringLiteral(" bytes announced, ") +
                                  QString::number((text.size() - 3) / 3) + QStringLiteral(" stored"));
            return false;
        }
        high = n;
        width = 3;
    }
    TDynByteArray bytes(size_t(high + 1));
    if (!SectionParseBytes(text, width, high + 1, bytes.data())) {
        SectionLogDamaged(QStringLiteral("ReadByteArray"), Section, Item, QStringLiteral("not a byte"));
        return false;
    }
    Value = std::move(bytes);
    return true;
}

void TSectionItemDatei::WriteIntegerArray(const QString& Section, const QString& Item,
                                          const TDynIntegerArray& Value) {
    QString text = QString::number(int64_t(Value.size()) - 1) + QLatin1Char(';');
    for (const int32_t v : Value)
        text += QString::number(v) + QLatin1Char(';');
    WriteItem(Section, Item, text);
}

bool TSectionItemDatei::ReadIntegerArray(const QString& Section, const QString& Item,
                                         TDynIntegerArray& Value) {
    QString text;
    if (!FindItem(Section, Item, text))
        return false;
    QStringList parts = text.split(QLatin1Char(';'));
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    int64_t high = 0;
    if (parts.isEmpty() || !TextToInt64(parts.first(), high) || high < -1 ||
        high != int64_t(parts.size()) - 2) {
        SectionLogDamaged(QStringLiteral("ReadIntegerArray"), Section, Item, text.left(40));
        return false;
    }
    TDynIntegerArray values;
    values.reserve(size_t(high + 1));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        int64_t v = 0;
        if (!TextToInt64(parts[i], v) || v < INT32_MIN || v > INT32_MAX) {
            SectionLogDamaged(QStringLiteral("ReadIntegerArray"), Section, Item, parts[i]);
            return false;
        }
        values.push_back(int32_t(v));
    }
    Value = std::move(values);
    return true;
}

void TSectionItemDatei::WriteFont(const QString& Section, const TFontRecord& Font) {
    WriteString(Section, QStringLiteral("FontName"), Font.Name);
    WriteInteger(Section, QStringLiteral("FontCharSet"), Font.CharSet);
    WriteInteger(Section, QStringLiteral("FontColor"), Font.Color);
    WriteInteger(Section, QStringLiteral("FontHeight"), Font.Height);
    WriteInteger(Section, QStringLiteral("FontPitch"), Font.Pitch);
    WriteInteger(Section, QStringLiteral("FontSize"), Font.Size);
    WriteBoolean(Section, QStringLiteral("FontStyleBold"), Font.Bold);
    WriteBoolean(Section, QStringLiteral("FontStyleItalic"), Font.Italic);
    WriteBoolean(Section, QStringLiteral("FontStyleUnderline"), Font.Underline);
    WriteBoolean(Section, QStringLiteral("FontStyleStrikeOut"), Font.StrikeOut);
}

void TSectionItemDatei::ReadFont(const QString& Section, TFontRecord& Font) {
    auto int32Of = [](int64_t v, int32_t fallback) {
        return v < INT32_MIN || v > INT32_MAX ? fallback : int32_t(v);
    };
    Font.Name = ReadString(Section, QStringLiteral("FontName"), Font.Name);
    Font.CharSet = int32Of(ReadInteger(Section, QStringLiteral("FontCharSet"), Font.CharSet), Font.CharSet);
    Font.Color = int32Of(ReadInteger(Section, QStringLiteral("FontColor"), Font.Color), Font.Color);
    Font.SetHeight(int32Of(ReadInteger(Section, QStringLiteral("FontHeight"), Font.Height), Font.Height));
    Font.Pitch = int32Of(ReadInteger(Section, QStringLiteral("FontPitch"), Font.Pitch), Font.Pitch);
    Font.SetSize(int32Of(ReadInteger(Section, QStringLiteral("FontSize"), Font.Size), Font.Size));
    Font.Bold = ReadBoolean(Section, QStringLiteral("FontStyleBold"), Font.Bold);
    Font.Italic = ReadBoolean(Section, QStringLiteral("FontStyleItalic"), Font.Italic);
    Font.Underline = ReadBoolean(Section, QStringLiteral("FontStyleUnderline"), Font.Underline);
    Font.StrikeOut = ReadBoolean(Section, QStringLiteral("FontStyleStrikeOut"), Font.StrikeOut);
}

} // namespace marlith
