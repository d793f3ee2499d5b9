#pragma once

// Program-wide counters, the cursor stack, text comparison and edits, and the
// number and time texts the editors and settings dialogs accept.

#include <QList>
#include <QSize>
#include <QString>
#include <QTime>
#include <atomic>
#include <cstdint>
#include <functional>

namespace marlith {

// ---- Counters and state ----------------------------------------------------

// Above 0 while a long operation runs (loading, saving, exports, exclusive
// holds of the command-list lock, ...). Adds or subtracts 1 atomically and
// returns the value before the change; every increase is paired with a
// decrease.
int32_t ChangeBusyCount(bool Increase);
bool IsBusy();
// Above 0 while the command lists are held exclusively (a part of the busy
// count above): the program's busy state that the video engine counts as a
// busy video. Long operations such as an export, which hold the busy count
// for their whole run, are not in it.
int32_t ChangeProgramBusyState(bool Increase);
bool ProgramBusyState();
// Above 0 while an application event or window message is being handled.
int32_t ChangeEventHandlingCount(bool Increase);
bool IsHandlingEvent();

// Raises the busy counter for the life of the object.
class TBusyScope {
public:
    TBusyScope() { ChangeBusyCount(true); }
    ~TBusyScope() { ChangeBusyCount(false); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
};

// A run that handles the program's events while it works (an export, a
// download waiting for its file), for the life of the object: what the run
// works with must stay until it returned. The program's close asks every run
// to break off (Break sets the run's own break flag, nothing more) and shuts
// down only once none is left.
class TEventHandlingRun {
public:
    explicit TEventHandlingRun(std::function<void()> Break);
    ~TEventHandlingRun();
    TEventHandlingRun(const TEventHandlingRun&) = delete;
    TEventHandlingRun& operator=(const TEventHandlingRun&) = delete;

private:
    friend void BreakEventHandlingRuns();
    std::function<void()> FBreak;
};
bool EventHandlingRunInProgress();
// Asks every run in progress to break off.
void BreakEventHandlingRuns();

// The screen's cursor as the window framework shows it. Numbers: 0 is the
// default cursor, negative numbers the standard cursors (crHourGlass = -11
// ...), 101..170 the program's own cursors.
inline constexpr int crDefault = 0;
inline constexpr int crArrow = -2;
inline constexpr int crCross = -3;
inline constexpr int crIBeam = -4;
inline constexpr int crSizeNESW = -6;
inline constexpr int crSizeNS = -7;
inline constexpr int crSizeNWSE = -8;
inline constexpr int crSizeWE = -9;
inline constexpr int crUpArrow = -10;
inline constexpr int crHourGlass = -11;
inline constexpr int crDrag = -12;
inline constexpr int crNoDrop = -13;
inline constexpr int crHSplit = -14;
inline constexpr int crVSplit = -15;
inline constexpr int crMultiDrag = -16;
inline constexpr int crSQLWait = -17;
inline constexpr int crNo = -18;
inline constexpr int crAppStart = -19;
inline constexpr int crHelp = -20;
inline constexpr int crHandPoint = -21;
inline constexpr int crSizeAll = -22;

// The screen object of the window framework: installed by the user interface
// at start-up and removed at the end. Without it the cursor routines leave
// the screen alone.
struct TScreenCursorHook {
    int (*GetCursor)() = nullptr;
    void (*SetCursor)(int Cursor) = nullptr;
};
void SetScreenCursorHook(const TScreenCursorHook& Hook);

// Pushes the screen's current cursor and shows Cursor.
void PushCursor(int Cursor);
// Shows the cursor pushed last and removes it; with fewer than two entries the
// stack is emptied and the default cursor shown.
void PopCursor();
int CursorStackDepth();

// Shows Cursor while the object lives.
class TCursorScope {
public:
    explicit TCursorScope(int Cursor) { PushCursor(Cursor); }
    ~TCursorScope() { PopCursor(); }
    TCursorScope(const TCursorScope&) = delete;
    TCursorScope& operator=(const TCursorScope&) = delete;
};

// The local time of day (no date).
QTime ThreadSafeTime();

// Set by the main window while the program is the active application.
extern std::atomic<bool> ApplicationActive;

// The asynchronous key state: bit 15 set while the key is down. Keys are the
// Windows virtual-key codes (1 left, 2 right, 4 middle mouse button,
// 0x10 shift, 0x11 control, 0x12 alt, 0x1B escape, letters, digits, F-keys).
// Installed by the user interface; 0 without it.
using TAsyncKeyStateHook = int16_t (*)(int Key);
// Returns the hook it replaces.
TAsyncKeyStateHook SetAsyncKeyStateHook(TAsyncKeyStateHook Hook);
int16_t AsyncKeyState(int Key);
// The key state while the program is the active application, else 0.
int16_t GetAsyncKeyStateIfActive(int Key);

// ---- Comparison --------------------------------------------------------------

// Case-insensitive ordinal comparison that folds only A-Z and a-z: negative,
// 0 or positive. Allocates nothing.
int SafeCompareText(const QString& A, const QString& B);
// Both empty: true; one empty: false; else SafeCompareText == 0.
bool TextEquals(const QString& A, const QString& B);
// Text starts with Keyword (case-sensitive). With CheckDelimiter the keyword
// must end the word: its last character or the one after it is one of
// blank ( : ; = [ ^ ° or the character after it is a digit.
bool StartsWithKeyword(const QString& Keyword, const QString& Text, bool CheckDelimiter);

// ---- Text edits -----------------------------------------------------------------

QString ReplaceBlanks(const QString& Text, QChar C);
QString RemoveChar(QChar C, const QString& Text);
QString ReplaceCharByString(const QString& Text, QChar C, const QString& S);
// Each of " * / : < > ? | becomes C, except a colon in the second position.
QString ReplaceInvalidFileNameChars(const QString& Text, QChar C);
// Each CR LF pair becomes two blanks.
QString CRLFToBlanks(const QString& Text);
// CR LF <-> the characters 12 and 11, so that a multi-line text fits one line.
QString EscapeCRLF(const QString& Text);
QString UnescapeCRLF(const QString& Text);
// Remove: every LF and CR is removed; else each becomes a blank.
QString StripLineBreaks(const QString& Text, bool Remove);
// One line of HTML: "<", ">" and "&" escaped, "\" and LF removed, CR as
// "<br>", double quotes as single quotes.
QString TextToHTMLLine(const QString& Text);
// Cuts the text before the first Delimiter off Source (and the delimiter);
// without a delimiter the whole Source, which is cleared when ClearIfMissing.
QString CutToDelimiter(QString& Source, QChar Delimiter, bool ClearIfMissing);
// Position (from 1) of the last character of Text that is one of Delimiters;
// 0 when none.
int LastDelimiterIndex(const QString& Delimiters, const QString& Text);
// Splits Text at its last delimiter: Part gets what follows, Text keeps what
// precedes. False (and nothing changes) without a delimiter.
bool CutAtLastDelimiter(QString& Text, QString& Part, const QString& Delimiters);

// ---- Numbers and time texts -------------------------------------------------------

// The first run of , - . : and digits that starts with , - . or a digit.
QString ExtractNumberText(const QString& Text);
// The number text of Text as a decimal integer; false (Value unchanged) when
// it is none (no exception: callers test the result).
bool ExtractInt64(const QString& Text, int64_t& Value);
// An integer written with thousands separators ("1.234.567", "1,234,567").
// Logs "Exception in StrThousand_to_Int(...)" when no number remains.
bool StrThousand_to_Int(int64_t& Value, const QString& Text);
// Hours:minutes:seconds with a fraction after "." or "," (or the last ":"
// with ColonIsFraction). A leading "-" negates the whole time.
bool TimeTextToMS(int64_t& MS, const QString& Text, bool ColonIsFraction);
// A time text, a text ending in "ms", or a plain number of units.
bool TimeTextToValue(int64_t& Value, int UnitsPerSecond, const QString& Text, bool ColonIsFraction);
bool TimeTextToValueFloat(double& Value, int UnitsPerSecond, const QString& Text);

// "1.234.567"; a negative value keeps its "-" in front.
QString IntToDottedStr(int64_t Value);
// Padded with zeros to MinDigits digits first: (42, 5) gives "00.042".
QString IntToDottedStrPadded(int64_t Value, int MinDigits);

// Layouts 2, 3 and 6 of MSToDurationStr.
QString MSToTimeStr_HMS(int64_t MS);
QString MSToTimeStr_MS(int64_t MS);
QString MSToTimeStr_SC(int64_t MS);
// "1920x1080".
QString SizeToStr(const QSize& Size);

// ---- Others ------------------------------------------------------------------------

void SwapIntegers(int& A, int& B);
// Has no effect on the program.
inline void DebugAssert(bool Condition, const QString& Text) {
    (void)Condition;
    (void)Text;
}

} // namespace marlith
