#include "core/Globale_Definitionen_Texts.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"

#include <mutex>
#include <vector>

namespace marlith {

std::atomic<bool> ApplicationActive{true};

namespace {

std::atomic<int32_t> TextsBusyCount{0};
std::atomic<int32_t> TextsProgramBusyCount{0};
std::atomic<int32_t> TextsEventHandlingCount{0};

struct TTextsCursorStack {
    std::mutex Lock;
    std::vector<int> Stack;
    TScreenCursorHook Hook;
};

TTextsCursorStack& TextsCursors() {
    static TTextsCursorStack Cursors;
    return Cursors;
}

std::mutex& TextsLocalTimeLock() {
    static std::mutex Lock;
    return Lock;
}

std::atomic<TAsyncKeyStateHook> TextsKeyStateHook{nullptr};

inline char16_t TextsFoldUpper(char16_t C) {
    return (C >= u'a' && C <= u'z') ? char16_t(C - 32) : C;
}

inline bool TextsIsDigit(QChar C) {
    return C >= QLatin1Char('0') && C <= QLatin1Char('9');
}

bool TextsIsKeywordDelimiter(QChar C) {
    switch (C.unicode()) {
    case u' ':
    case u'(':
    case u':':
    case u';':
    case u'=':
    case u'[':
    case u'^':
    case u'\u00B0':
        return true;
    default:
        return false;
    }
}

// Strict decimal conversion of a field of a time text.
bool TextsToInt64(const QString& Text, int64_t& Value) {
    if (Text.isEmpty())
        return false;
    bool ok = false;
    const qlonglong v = Text.toLongLong(&ok, 10);
    if (!ok)
        return false;
    Value = v;
    return true;
}

bool TextsMulAdd(int64_t& Acc, int64_t Field, int64_t Factor) {
    int64_t product = 0;
    if (__builtin_mul_overflow(Field, Factor, &product))
        return false;
    return !__builtin_add_overflow(Acc, product, &Acc);
}

// UnitsPerSecond * Value / 1000 without overflow in between.
bool TextsScaleUnits(int64_t Value, int UnitsPerSecond, int64_t& Result) {
    const __int128 r = static_cast<__int128>(UnitsPerSecond) * Value / 1000;
    if (r > INT64_MAX || r < INT64_MIN)
        return false;
    Result = static_cast<int64_t>(r);
    return true;
}

QString TextsGroupDigits(const QString& Digits) {
    QString out = Digits;
    for (int i = out.size() - 3; i > 0; i -= 3)
        out.insert(i, QLatin1Char('.'));
    return out;
}

uint64_t TextsAbs(int64_t Value) {
    return Value < 0 ? uint64_t(0) - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
}

} // namespace

// ---- Counters and state ----------------------------------------------------

int32_t ChangeBusyCount(bool Increase) {
    return TextsBusyCount.fetch_add(Increase ? 1 : -1);
}

bool IsBusy() {
    return TextsBusyCount.load() > 0;
}

namespace {
std::mutex EventHandlingRunsLock;
std::vector<TEventHandlingRun*>& EventHandlingRuns() {
    static std::vector<TEventHandlingRun*> runs;
    return runs;
}
} // namespace

TEventHandlingRun::TEventHandlingRun(std::function<void()> Break) : FBreak(std::move(Break)) {
    std::lock_guard lock(EventHandlingRunsLock);
    EventHandlingRuns().push_back(this);
}

TEventHandlingRun::~TEventHandlingRun() {
    std::lock_guard lock(EventHandlingRunsLock);
    std::erase(EventHandlingRuns(), this);
}

bool EventHandlingRunInProgress() {
    std::lock_guard lock(EventHandlingRunsLock);
    return !EventHandlingRuns().empty();
}

void BreakEventHandlingRuns() {
    // Under the lock: a run does not end while it is told to break off.
    std::lock_guard lock(EventHandlingRunsLock);
    for (TEventHandlingRun* run : EventHandlingRuns())
        if (run->FBreak)
            run->FBreak();
}

int32_t ChangeProgramBusyState(bool Increase) {
    return TextsProgramBusyCount.fetch_add(Increase ? 1 : -1);
}

bool ProgramBusyState() {
    return TextsProgramBusyCount.load() > 0;
}

int32_t ChangeEventHandlingCount(bool Increase) {
    return TextsEventHandlingCount.fetch_add(Increase ? 1 : -1);
}

bool IsHandlingEvent() {
    return TextsEventHandlingCount.load() > 0;
}

void SetScreenCursorHook(const TScreenCursorHook& Hook) {
    TTextsCursorStack& c = TextsCursors();
    std::lock_guard guard(c.Lock);
    c.Hook = Hook;
}

void PushCursor(int Cursor) {
    TTextsCursorStack& c = TextsCursors();
    std::lock_guard guard(c.Lock);
    if (!c.Hook.GetCursor || !c.Hook.SetCursor)
        return;
    c.Stack.push_back(c.Hook.GetCursor());
    c.Hook.SetCursor(Cursor);
}

void PopCursor() {
    TTextsCursorStack& c = TextsCursors();
    std::lock_guard guard(c.Lock);
    const bool screen = c.Hook.SetCursor != nullptr;
    if (c.Stack.size() < 2) {
        c.Stack.clear();
        if (screen)
            c.Hook.SetCursor(crDefault);
        return;
    }
    if (screen)
        c.Hook.SetCursor(c.Stack.back());
    c.Stack.pop_back();
}

int CursorStackDepth() {
    TTextsCursorStack& c = TextsCursors();
    std::lock_guard guard(c.Lock);
    return static_cast<int>(c.Stack.size());
}

QTime ThreadSafeTime() {
    std::lock_guard guard(TextsLocalTimeLock());
    return QTime::currentTime();
}

TAsyncKeyStateHook SetAsyncKeyStateHook(TAsyncKeyStateHook Hook) {
    return TextsKeyStateHook.exchange(Hook);
}

int16_t AsyncKeyState(int Key) {
    const TAsyncKeyStateHook hook = TextsKeyStateHook.load();
    return hook ? hook(Key) : int16_t(0);
}

int16_t GetAsyncKeyStateIfActive(int Key) {
    return ApplicationActive.load() ? AsyncKeyState(Key) : int16_t(0);
}

// ---- Comparison --------------------------------------------------------------

int SafeCompareText(const QString& A, const QString& B) {
    const qsizetype n = std::min(A.size(), B.size());
    const QChar* a = A.constData();
    const QChar* b = B.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = TextsFoldUpper(a[i].unicode());
        const char16_t cb = TextsFoldUpper(b[i].unicode());
        if (ca != cb)
            return int(ca) - int(cb);
    }
    return static_cast<int>(A.size() - B.size());
}

bool TextEquals(const QString& A, const QString& B) {
    if (A.isEmpty() || B.isEmpty())
        return A.isEmpty() && B.isEmpty();
    return A.size() == B.size() && SafeCompareText(A, B) == 0;
}

bool StartsWithKeyword(const QString& Keyword, const QString& Text, bool CheckDelimiter) {
    const qsizetype n = Keyword.size();
    const qsizetype m = Text.size();
    if (n == 0 || n > m)
        return false;
    if (CheckDelimiter && m > n) {
        const QChar next = Text.at(n);
        if (!TextsIsKeywordDelimiter(Text.at(n - 1)) && !TextsIsKeywordDelimiter(next) && !TextsIsDigit(next))
            return false;
    }
    return QStringView(Text).left(n) == QStringView(Keyword);
}

// ---- Text edits -----------------------------------------------------------------

QString ReplaceBlanks(const QString& Text, QChar C) {
    QString out = Text;
    out.replace(QLatin1Char(' '), C);
    return out;
}

QString RemoveChar(QChar C, const QString& Text) {
    QString out = Text;
    out.remove(C);
    return out;
}

QString ReplaceCharByString(const QString& Text, QChar C, const QString& S) {
    QString out = Text;
    out.replace(C, S);
    return out;
}

QString ReplaceInvalidFileNameChars(const QString& Text, QChar C) {
    QString out = Text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        switch (out.at(i).unicode()) {
        case u':':
            if (i == 1)
                break;
            [[fallthrough]];
        case u'"':
        case u'*':
        case u'/':
        case u'<':
        case u'>':
        case u'?':
        case u'|':
            out[i] = C;
            break;
        default:
            break;
        }
    }
    return out;
}

QString CRLFToBlanks(const QString& Text) {
    QString out = Text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    return out;
}

QString EscapeCRLF(const QString& Text) {
    QString out = Text;
    out.replace(QStringLiteral("\r\n"), QString(QChar(12)) + QChar(11));
    return out;
}

QString UnescapeCRLF(const QString& Text) {
    QString out = Text;
    out.replace(QString(QChar(12)) + QChar(11), QStringLiteral("\r\n"));
    return out;
}

QString StripLineBreaks(const QString& Text, bool Remove) {
    QString out = Text;
    if (Remove) {
        out.remove(QLatin1Char('\n'));
        out.remove(QLatin1Char('\r'));
    } else {
        out.replace(QLatin1Char('\n'), QLatin1Char(' '));
        out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    }
    return out;
}

QString TextToHTMLLine(const QString& Text) {
    QString out;
    out.reserve(Text.size() + 16);
    for (const QChar c : Text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'\\':
        case u'\n':
            break;
        case u'\r':
            out += QStringLiteral("<br>");
            break;
        case u'"':
            out += QLatin1Char('\'');
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString CutToDelimiter(QString& Source, QChar Delimiter, bool ClearIfMissing) {
    const qsizetype p = Source.indexOf(Delimiter);
    if (p >= 0) {
        const QString result = Source.left(p);
        Source.remove(0, p + 1);
        return result;
    }
    const QString result = Source;
    if (ClearIfMissing)
        Source.clear();
    return result;
}

int LastDelimiterIndex(const QString& Delimiters, const QString& Text) {
    for (qsizetype i = Text.size() - 1; i >= 0; --i)
        if (Delimiters.contains(Text.at(i)))
            return static_cast<int>(i + 1);
    return 0;
}

bool CutAtLastDelimiter(QString& Text, QString& Part, const QString& Delimiters) {
    const int p = LastDelimiterIndex(Delimiters, Text);
    if (p <= 0)
        return false;
    Part = Text.mid(p);
    Text.truncate(p - 1);
    return true;
}

// ---- Numbers and time texts -------------------------------------------------------

QString ExtractNumberText(const QString& Text) {
    qsizetype start = -1;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (TextsIsDigit(c) || c == QLatin1Char(',') || c == QLatin1Char('-') || c == QLatin1Char('.')) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return QString();
    qsizetype end = start;
    while (end < Text.size()) {
        const QChar c = Text.at(end);
        if (!(TextsIsDigit(c) || c == QLatin1Char(',') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
              c == QLatin1Char(':')))
            break;
        ++end;
    }
    return Text.mid(start, end - start);
}

bool ExtractInt64(const QString& Text, int64_t& Value) {
    return TextsToInt64(ExtractNumberText(Text), Value);
}

bool StrThousand_to_Int(int64_t& Value, const QString& Text) {
    if (Text.isEmpty())
        return false;
    const bool negative = Text.at(0) == QLatin1Char('-');
    const QString numberText = ExtractNumberText(Text);
    if (numberText.isEmpty())
        return false;
    QString digits;
    for (const QChar c : numberText)
        if (TextsIsDigit(c))
            digits += c;
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, 10);
    const qulonglong limit = negative ? qulonglong(INT64_MAX) + 1 : qulonglong(INT64_MAX);
    if (!ok || v > limit) {
        CallLogHook(QStringLiteral("Exception in StrThousand_to_Int(") + Text + QStringLiteral("): '") +
                        digits + QStringLiteral("' is not a valid integer value"),
                    true, QString(), false);
        return false;
    }
    Value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

bool TimeTextToMS(int64_t& MS, const QString& Text, bool ColonIsFraction) {
    QString t = ExtractNumberText(Text);
    QString f;
    int64_t acc = 0;
    if ((ColonIsFraction && CutAtLastDelimiter(t, f, QStringLiteral(":"))) ||
        CutAtLastDelimiter(t, f, QStringLiteral(".")) || CutAtLastDelimiter(t, f, QStringLiteral(","))) {
        if (!TextsToInt64(f, acc))
            return false;
        if (!ColonIsFraction) {
            if (f.size() == 1)
                acc *= 100;
            else if (f.size() == 2)
                acc *= 10;
        }
    }
    // The sign belongs to the whole time: "-1:30" is minus one and a half
    // minutes, so the first field is summed without its sign.
    const bool negative = t.startsWith(QLatin1Char('-'));
    int64_t field = 0;
    if (CutAtLastDelimiter(t, f, QStringLiteral(":"))) {
        if (!TextsToInt64(f, field) || !TextsMulAdd(acc, field, 1000))
            return false;
        if (CutAtLastDelimiter(t, f, QStringLiteral(":"))) {
            if (!TextsToInt64(f, field) || !TextsMulAdd(acc, field, 60000))
                return false;
            if (!ExtractInt64(t, field) || !TextsMulAdd(acc, field < 0 ? -field : field, 3600000))
                return false;
        } else {
            if (!ExtractInt64(t, field) || !TextsMulAdd(acc, field < 0 ? -field : field, 60000))
                return false;
        }
    } else {
        if (!ExtractInt64(t, field) || !TextsMulAdd(acc, field < 0 ? -field : field, 1000))
            return false;
    }
    if (negative && acc > 0)
        acc = -acc;
    MS = acc;
    return true;
}

bool TimeTextToValue(int64_t& Value, int UnitsPerSecond, const QString& Text, bool ColonIsFraction) {
    int64_t n = 0;
    if (Text.contains(QLatin1Char(':'))) {
        if (!TimeTextToMS(n, Text, ColonIsFraction))
            return false;
        return TextsScaleUnits(n, UnitsPerSecond, Value);
    }
    const qsizetype ms = Text.indexOf(QStringLiteral("ms"));
    if (ms >= 0) {
        if (!StrThousand_to_Int(n, Text.left(ms)))
            return false;
        return TextsScaleUnits(n, UnitsPerSecond, Value);
    }
    return StrThousand_to_Int(Value, Text);
}

bool TimeTextToValueFloat(double& Value, int UnitsPerSecond, const QString& Text) {
    int64_t n = 0;
    if (Text.contains(QLatin1Char(':'))) {
        if (!TimeTextToMS(n, Text, false))
            return false;
        Value = double(UnitsPerSecond) * double(n) / 1000.0;
        return true;
    }
    const qsizetype ms = Text.indexOf(QStringLiteral("ms"));
    if (ms >= 0) {
        if (!StrThousand_to_Int(n, Text.left(ms)))
            return false;
        Value = double(UnitsPerSecond) * double(n) / 1000.0;
        return true;
    }
    if (!StrThousand_to_Int(n, Text))
        return false;
    Value = double(n);
    return true;
}

QString IntToDottedStr(int64_t Value) {
    return IntToDottedStrPadded(Value, 0);
}

QString IntToDottedStrPadded(int64_t Value, int MinDigits) {
    QString digits = QString::number(TextsAbs(Value));
    if (digits.size() < MinDigits)
        digits = QString(MinDigits - digits.size(), QLatin1Char('0')) + digits;
    const QString grouped = TextsGroupDigits(digits);
    return Value < 0 ? QLatin1Char('-') + grouped : grouped;
}

QString MSToTimeStr_HMS(int64_t MS) {
    return MSToDurationStr(MS, 2);
}

QString MSToTimeStr_MS(int64_t MS) {
    return MSToDurationStr(MS, 3);
}

QString MSToTimeStr_SC(int64_t MS) {
    return MSToDurationStr(MS, 6);
}

QString SizeToStr(const QSize& Size) {
    return QString::number(Size.width()) + QLatin1Char('x') + QString::number(Size.height());
}

void SwapIntegers(int& A, int& B) {
    std::swap(A, B);
}

} // namespace marlith
