#pragma once

#include "core/Globale_Typen.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace marlith {

class TZRLStringFileStream;

enum TSectionItemDateiMode { pdmIdle, pdmReading, pdmWriting };

// The program's keyed text file: sections ("[Name]") of "Key=Value" lines,
// written strictly in order in one pass and read in one forward pass (a
// section passed over while searching for another one is remembered once).
//
// Files are written as UTF-16LE without byte-order mark, CR LF line ends,
// beginning with the marker section "[KTR-FileSettings]" /
// "Is-WideStringFile=1"; older files in the 8-bit code page (Windows-1252,
// CR line ends) are read too.
//
// Reading takes the whole file into memory once and indexes its section
// headers in one pass; the items of a section are split into key and value
// views only when the section is entered, and a text is made only for a value
// that is asked for.
//
// Writing goes to a new file beside the real one as it is made, a quarter
// of a megabyte at a time (no copy of the whole content is held); the
// pieces after the first are written by a thread of their own while the
// next one is collected, and the disk starts on every piece at once. Leaving the
// writing mode writes the rest, syncs the new file, gives it the name of the
// saving file (the file name + "_Backup_Actual") as a second name and renames
// it over the real file: a stop at any point leaves the real file old or new
// and whole, and the saving file holds the same bytes afterwards. Neither
// name is ever written in place.
//
// Values have fixed text forms whatever the locale. Keys may not contain "="
// or line breaks or begin with "["; line breaks inside values are stored
// escaped (CR LF as the characters 12 11, a lone CR as 12, a lone LF as 11),
// so no value can end its line early. ReadText turns them back.
//
// One thread at a time; no lock of its own.
class TSectionItemDatei {
public:
    TSectionItemDatei();
    ~TSectionItemDatei();
    TSectionItemDatei(const TSectionItemDatei&) = delete;
    TSectionItemDatei& operator=(const TSectionItemDatei&) = delete;

    // The format version: 5.30 after construction and whenever writing
    // starts; readers of older layouts set it from what they read.
    double Version_Merker = 5.30;
    // Set by a caller before a long read or write to have the shared progress
    // window shown; cleared when the file returns to idle.
    bool ShowProgressBar_Mode = false;
    // Set by a caller that reports a failed save itself (and must not wait on
    // a question, as while the show plays): the failure is then logged only,
    // without the modal message box. Cleared when the file returns to idle.
    bool LogSaveFailureOnly = false;
    // Fired when reading is asked for a file that does not exist.
    std::function<void(TSectionItemDatei& Sender)> OnIsNewFile;

    TSectionItemDateiMode Mode() const { return FMode; }
    void SetMode(TSectionItemDateiMode Value);
    bool IsReadOnly();
    bool Buffered() const { return FBuffered; }
    void SetBuffered(bool Value) { FBuffered = Value; }
    const QString& DateiName() const { return FDateiName; }
    // Changes the name only while idle.
    void SetDateiName(const QString& Value);
    const QString& SavingDateiName() const { return FSavingDateiName; }
    bool WideStringMode() const { return FWideStringMode; }
    void SetWideStringMode(bool Value) { FWideStringMode = Value; }
    // Whether the last return from writing to idle replaced the real file
    // with everything that was written.
    bool LastSaveSucceeded() const { return FLastSaveSucceeded; }
    // Whether writing failed (full disk, no memory); while writing, the
    // content collected so far is written to the new file first, so that
    // the answer covers it. A failed writing never replaces the real file.
    bool WriteFailed();
    // Ends a writing that did not complete (its writer threw): the real
    // file stays as it was, and the writing counts as failed.
    void AbandonWriting();

    bool PrepareReading();
    bool PrepareWriting();
    void ResetMode();

    // Part of a save's content collected on another thread. BeginPiece
    // makes an idle file (or a piece) a piece: it takes lines as a writing
    // file does, in memory only, beginning as if PreviousSection were the
    // current section; it has no file, no progress window and logs nothing
    // itself. NoteSections keeps where its section headers begin, for the
    // progress window of the file it goes into. A piece is used by one
    // thread at a time and made and destroyed on the saving thread.
    void BeginPiece(const QString& PreviousSection, bool NoteSections);
    // Adds the piece's lines to this writing file as if they had been
    // written here: its bytes go on to the new file, its refusals are
    // logged, the progress window names its sections as it would, and its
    // last section becomes the current one. False, with nothing added, when
    // this file is not writing UTF-16 or its current section is not the one
    // the piece began after (the caller then writes those lines itself).
    bool AppendPiece(TSectionItemDatei& Piece, const QString& PreviousSection);
    // Makes a piece idle again; it keeps its memory for the next piece
    // unless it grew large.
    void EndPiece();

    // Values that stand in the file but do not read as the type asked (a
    // number that is none, a damaged list): each such read gave its default
    // instead. Counted since the reading began (PrepareReading), the first
    // ones named "Section: Item"; read on one thread, as the values are.
    int64_t DamagedValueCount() const { return FDamagedValueCount; }
    const QStringList& DamagedValueNames() const { return FDamagedValueNames; }
    void NoteDamagedValue(const QString& Section, const QString& Item);
    static constexpr int MaxDamagedValuesNamed = 8;

    // Makes Section the current one. While writing it writes the header when
    // the section changes (and answers false); while reading it searches
    // forward (limits of -1 mean none).
    bool FindSection(const QString& Section, int32_t SearchRangeLinesLimit = -1,
                     int32_t SearchRangeLineLengthLimit = -1);
    bool FindItem(const QString& Section, const QString& Key, QString& Value,
                  int32_t SearchRangeLinesLimit = -1, int32_t SearchRangeLineLengthLimit = -1);
    // Writes Key + "=" + Value under Section (line breaks in Value escaped);
    // false when not writing or when the key or section name is refused.
    bool WriteItem(const QString& Section, const QString& Key, const QString& Value);

    // Booleans: "1"/"0"; any stored text other than "0" reads as true.
    void WriteBoolean(const QString& Section, const QString& Item, bool Value);
    void WriteBoolean(const QString& Section, const QString& Item, bool Value, bool CompValue);
    bool ReadBoolean(const QString& Section, const QString& Item, bool Default,
                     int32_t SearchRangeLinesLimit = -1, int32_t SearchRangeLineLengthLimit = -1);

    void WriteInteger(const QString& Section, const QString& Item, int64_t Value);
    void WriteInteger(const QString& Section, const QString& Item, int64_t Value, int64_t CompValue);
    int64_t ReadInteger(const QString& Section, const QString& Item, int64_t Default);

    // Up to 15 significant digits with "."; ReadFloat also takes ",".
    void WriteFloat(const QString& Section, const QString& Item, double Value);
    void WriteFloat(const QString& Section, const QString& Item, double Value, double CompValue);
    double ReadFloat(const QString& Section, const QString& Item, double Default);
    // Count numbers read as ReadFloat reads each, Items[i] into Values[i],
    // which holds its default: a loader of a run of numbers stored in the
    // order it asks for them reads them in one walk.
    void ReadFloats(const QString& Section, const QString* Items, size_t Count, double* Values);

    void WriteString(const QString& Section, const QString& Item, const QString& Value);
    // Writes nothing when the two are equal ignoring case.
    void WriteString(const QString& Section, const QString& Item, const QString& Value,
                     const QString& CompValue);
    QString ReadString(const QString& Section, const QString& Item, const QString& Default);

    void WriteText(const QString& Section, const QString& Item, const QString& Value);
    QString ReadText(const QString& Section, const QString& Item, const QString& Default);

    // "Left;Top;Right;Bottom;". A damaged value is logged and gives Default.
    void WriteTRect(const QString& Section, const QString& Item, const TRect& Value);
    TRect ReadTRect(const QString& Section, const QString& Item, const TRect& Default);

    // Item + "L" and Item + "H", the halves as signed 32-bit numbers.
    void WriteTFileTime(const QString& Section, const QString& Item, const TFileTime& Value);
    TFileTime ReadTFileTime(const QString& Section, const QString& Item, const TFileTime& Default);

    // The size (at least three digits), then every byte as three digits.
    // ReadBuffer fills Buffer only when the stored block has exactly Size
    // bytes and is intact.
    void WriteBuffer(const QString& Section, const QString& Item, const void* Buffer, int32_t Size);
    bool ReadBuffer(const QString& Section, const QString& Item, void* Buffer, int32_t Size);

    // The highest index (at least three digits, "-01" when empty), then every
    // byte as three digits. ReadByteArray changes Value only when it answers
    // true; a damaged value is logged.
    void WriteByteArray(const QString& Section, const QString& Item, const TDynByteArray& Value);
    bool ReadByteArray(const QString& Section, const QString& Item, TDynByteArray& Value);

    // The highest index, then every element, each followed by ";".
    void WriteIntegerArray(const QString& Section, const QString& Item, const TDynIntegerArray& Value);
    bool ReadIntegerArray(const QString& Section, const QString& Item, TDynIntegerArray& Value);

    // The items "FontName", "FontCharSet", "FontColor", "FontHeight",
    // "FontPitch", "FontSize", "FontStyleBold", "FontStyleItalic",
    // "FontStyleUnderline", "FontStyleStrikeOut". Reading takes the font's
    // values as defaults; the size, applied after the height, wins.
    void WriteFont(const QString& Section, const TFontRecord& Font);
    void ReadFont(const QString& Section, TFontRecord& Font);

    // A key and its value as stored (line breaks in the value still
    // escaped); views into the file read.
    struct TItemView {
        QStringView Key;
        QStringView Value;
    };
    // Enters Section as the readers do and gives its items in file order
    // (nothing when there is no such section), valid until another section
    // is entered: a loader of many keys walks them once instead of asking
    // for each key. The first of a key held twice is the one the readers
    // give; its value reads through ValueToInt64 or ValueToText like theirs.
    std::span<const TItemView> SectionItems(const QString& Section);
    // The items before Index were taken by the caller's own walk: the next
    // reader of the section looks at the item at Index first.
    void ItemsTakenBefore(size_t Index);
    // A loader's keys in the order it reads them, made once (a static of
    // the loader): FindItemViews reads them in one walk.
    class TKeys {
    public:
        TKeys(std::initializer_list<QString> Keys) : TKeys(std::vector<QString>(Keys)) {}
        explicit TKeys(std::vector<QString> Keys);
        size_t Count() const { return FKeys.size(); }
        const QString& operator[](size_t Index) const { return FKeys[Index]; }

    private:
        friend class TSectionItemDatei;
        std::vector<QString> FKeys;
        std::vector<uint32_t> FBits; // the keys' marks (see SectionKeyBit)
    };
    // The stored value of each of Keys in Section, as the readers find them
    // when asked one after the other (the first of a key held twice; the
    // views valid until another section is entered), into Values; Found[i]
    // false, Values[i] empty, where Keys[i] is missing. The typed readers'
    // conversions of a value found are IntegerValue, ValueToText and
    // BooleanValue.
    void FindItemViews(const QString& Section, const TKeys& Keys, QStringView* Values, bool* Found);
    // What ReadInteger makes of a value it found (a damaged one is noted).
    int64_t IntegerValue(const QString& Section, const QString& Item, QStringView Text, int64_t Default);
    // What ReadBoolean makes of a value it found.
    static bool BooleanValue(QStringView Text) { return Text != u"0"; }
    // What ReadInteger and ReadText make of a stored value.
    static bool ValueToInt64(QStringView Text, int64_t& Value) {
        // A single digit, the most common value, without a call.
        if (Text.size() == 1 && unsigned(Text.utf16()[0]) - unsigned(u'0') <= 9u) {
            Value = int64_t(Text.utf16()[0] - u'0');
            return true;
        }
        return ParseInt64(Text, Value);
    }
    static QString ValueToText(QStringView Text);

    // The fixed text forms, for other stores that keep the same values.
    static QString FloatToText(double Value);
    // Parses with "." as decimal separator, then with ","; false when
    // neither works.
    static bool TextToFloat(const QString& Text, double& Value);
    static bool TextToInt64(const QString& Text, int64_t& Value);
    // ValueToInt64's parse of the other texts.
    static bool ParseInt64(QStringView Text, int64_t& Value);

private:
    int64_t FDamagedValueCount = 0;
    QStringList FDamagedValueNames;
    // A section header of the file being read: its name, where its items
    // begin and end (in characters of the read buffer) and its line number.
    struct THeader {
        qsizetype NameStart = 0;
        qsizetype NameLength = 0;
        qsizetype ItemsStart = 0;
        qsizetype ItemsEnd = 0;
        int64_t Line = 0;
    };
    bool LoadContent();
    bool IndexContent(bool LineFeedEndsLines);
    void IndexWideContent(const char16_t* Text, qsizetype N);
    void AddHeader(qsizetype Start, qsizetype End, qsizetype N, int64_t Line);
    size_t HeaderCount() const;
    const THeader& HeaderAt(size_t Index) const;
    bool LoadSectionItems(size_t Header);
    bool FindItemView(const QString& Section, const QString& Key, QStringView& Value,
                      int32_t SearchRangeLinesLimit = -1, int32_t SearchRangeLineLengthLimit = -1);
    void PassItemsBefore(size_t Index);
    // The item behind the last one found when it holds Key and no item
    // before it does (the first of a key is the one read): FindItemView's
    // common case, without the search. Bit: the key's mark, when the caller
    // has it at hand.
    bool TakeNextItem(const QString& Key, QStringView& Value, const uint32_t* Bit = nullptr);
    // What ReadFloat makes of a stored value.
    double FloatValue(const QString& Section, const QString& Item, QStringView Text, double Default);
    // Section is the string the current section was entered with (the
    // usual call of a loader): no search, no comparison of the names.
    bool IsActualSectionString(const QString& Section) const {
        return Section.constData() == ActualSection.constData() && Section.size() == ActualSection.size();
    }
    QStringView HeaderName(const THeader& Header) const {
        return QStringView(FContent).mid(Header.NameStart, Header.NameLength);
    }
    void AppendText(QStringView Text);
    void EndLine(qsizetype LineStart);
    bool WriteItemView(const QString& Section, QStringView Key, QStringView Value);
    // A line whose value the caller puts into the buffer itself (a number:
    // no line break): BeginPlainLine enters Section and writes Key and "=",
    // with room for MaxValueChars more, and gives where the value goes, or
    // nullptr where the line goes through WriteItemView instead (not
    // writing, an 8-bit file, a key or section WriteItemView refuses, no
    // memory); EndPlainLine ends the line after the value.
    char16_t* BeginPlainLine(const QString& Section, QStringView Key, size_t MaxValueChars);
    void EndPlainLine(const char16_t* ValueEnd);
    bool RefuseItem(const QString& Section, QStringView Key);
    // The writing side's log lines; a piece keeps them for the file it goes
    // into.
    void LogWriting(const QString& Text);
    bool ProgressWanted() const;
    void ShowSectionProgress(const QString& StepText);
    void ClearReadingState();
    bool FlushToNewFile();
    bool HandPieceToWriter();
    bool FinishWriterPiece();
    void StreamWhenFull();
    bool ReplaceRealFile();

    QString FSavingDateiName;
    QString FDateiName;
    TSectionItemDateiMode FMode = pdmIdle;
    std::unique_ptr<TZRLStringFileStream> FileStream;
    uint64_t ActualSectionFilePosition = 0;
    QString ActualSection;
    // Reading: the decoded file, its headers in file order, the next header
    // the forward search has not passed yet and the line after the last one
    // it passed; the headers passed over (name -> index, first one kept);
    // the items of the current section, and for large sections an index of
    // their keys made when first asked; the item behind the last one found
    // and a mark (one of 2048 bits, see SectionKeyBit) of every key before it.
    QString FContent;
    struct TContentBuffer;
    std::unique_ptr<TContentBuffer> FHeaders;
    size_t FNextHeader = 0;
    int64_t FSearchLine = 0;
    QHash<QString, size_t> SectionList;
    std::vector<TItemView> FItems;
    QHash<QStringView, int> FItemIndex;
    size_t FItemCursor = 0;
    std::array<uint64_t, 32> FItemKeysPassed{};
    bool KeyPassed(uint32_t Bit) const { return (FItemKeysPassed[Bit >> 6] >> (Bit & 63u)) & 1u; }
    void MarkKeyPassed(uint32_t Bit) { FItemKeysPassed[Bit >> 6] |= uint64_t(1) << (Bit & 63u); }
    // The memory of the file's content: the bytes read (UTF-16 files are
    // read as they are, FContent refers to them) or the bytes written and
    // not yet in the new file.
    std::unique_ptr<TContentBuffer> FBuffer;
    // The new file being written and how much of the content is in it (or
    // handed to the writer thread for it).
    int FNewFile = -1;
    size_t FFlushedBytes = 0;
    // The sections begun, read, read from the cache and passed in a search
    // while the progress window was wanted (see ProgressDue).
    enum TProgressStep { psWritten, psRead, psReadCached, psSearched, psStepKinds };
    int64_t FProgressSteps[psStepKinds] = {};
    bool ProgressDue(TProgressStep Kind);
    // The thread that writes a large file's pieces to the new file while
    // the next piece is collected (started with the second piece).
    struct TPieceWriter;
    std::unique_ptr<TPieceWriter> FWriter;
    bool ProgressDialog_Showing = false;
    bool FBuffered = true;
    bool FWideStringMode = false;
    int32_t FSearchRangeLines = 0;
    bool FWriteFailed = false;
    bool FLastSaveSucceeded = false;
    // A piece (see BeginPiece): where its section headers begin (bytes, when
    // asked for) and the lines it did not log itself.
    bool FPiece = false;
    bool FPieceNotesSections = false;
    std::vector<size_t> FPieceHeaders;
    QStringList FPieceLog;
};

// Called whenever a section file changes its mode: the file-not-found dialog
// installs a routine that forgets the file types cancelled "for all files".
using TSectionFileModeChangeProc = void (*)();
void SetSectionFileModeChangeHook(TSectionFileModeChangeProc Proc);

// The steps of replacing the real file with what was written, in order.
enum TSectionFileSaveStep {
    sfsNewFileCreated,       // the new file exists, empty
    sfsHalfWritten,          // half of the content is in it
    sfsWritten,              // all of it, not yet synced
    sfsSynced,               // synced to the disk
    sfsSavingFileLinked,     // a second name for it made beside the saving file
    sfsSavingFileReplaced,   // that name renamed over the saving file
    sfsRealFileReplaced,     // the new file renamed over the real file
    sfsFolderSynced          // the folder's entries synced
};

// Test seam: called at each step of a replace with the real file's name;
// answering false abandons the replace there (the new file is removed, the
// real file stays as it was) as if the program had stopped.
using TSectionFileReplaceProc = bool (*)(const QString& DateiName, TSectionFileSaveStep Step);
void SetSectionFileReplaceHookForTesting(TSectionFileReplaceProc Proc);
// Test seam: whether reading makes its masks of the text 32 characters at a
// time where the processor can (the default), or 16 at a time.
void SetSectionWideMasksForTesting(bool Wide);

} // namespace marlith
