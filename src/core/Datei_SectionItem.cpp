#include "core/Datei_SectionItem.h"

#include "core/FloatText.h"

#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/HeldProgramLocks.h"
#include "core/MainThread.h"
#include "core/MessageBox.h"
#include "core/ProgressDialog_Hook.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// Whether Text holds CR, LF or Extra: a save asks this of every key and
// value it writes, so it looks at eight characters at a time where the
// processor has SSE2 and takes the rest without a branch per character.
inline bool SectionHasAny(QStringView Text, char16_t Extra) {
    const char16_t* p = Text.utf16();
    const char16_t* const end = p + Text.size();
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(short(u'\r'));
    const __m128i lf = _mm_set1_epi16(short(u'\n'));
    const __m128i extra = _mm_set1_epi16(short(Extra));
    for (; end - p >= 8; p += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)), _mm_cmpeq_epi16(v, extra));
        if (_mm_movemask_epi8(hit) != 0)
            return true;
    }
#endif
    unsigned hit = 0;
    for (; p < end; ++p)
        hit |= unsigned(*p == u'\r') | unsigned(*p == u'\n') | unsigned(*p == Extra);
    return hit != 0;
}

inline bool SectionHasLineBreak(QStringView Text) {
    return SectionHasAny(Text, u'\n');
}

// A key with "=" would read back split elsewhere; a line break or a leading
// "[" would start a new line or section.
inline bool SectionKeyIsWritable(QStringView Key) {
    return !Key.startsWith(QLatin1Char('[')) && !SectionHasAny(Key, u'=');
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

#if defined(__SSE2__)
// Eight characters with the ASCII lower-case letters made upper case.
inline __m128i SectionUpperAscii8(const char16_t* P) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    // a..z: v - 'a' is below 26 (compared signed, so from 'a' on only).
    const __m128i offset = _mm_sub_epi16(v, _mm_set1_epi16(short(u'a')));
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi16(offset, _mm_set1_epi16(-1)),
                                        _mm_cmplt_epi16(offset, _mm_set1_epi16(26)));
    return _mm_sub_epi16(v, _mm_and_si128(lower, _mm_set1_epi16(32)));
}
#endif

// Compares ignoring the case of the ASCII letters only. Every section a
// loader enters is compared with the one it was in and with the next
// header: eight characters at a time where the processor has SSE2.
bool SectionSameTextAscii(QStringView A, QStringView B) {
    if (A.size() != B.size())
        return false;
    qsizetype i = 0;
#if defined(__SSE2__)
    const char16_t* a8 = A.utf16();
    const char16_t* b8 = B.utf16();
    for (; A.size() - i >= 8; i += 8)
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(SectionUpperAscii8(a8 + i), SectionUpperAscii8(b8 + i))) != 0xFFFF)
            return false;
#endif
    for (; i < A.size(); ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a == b)
            continue;
        if (a >= 'a' && a <= 'z')
            a = char16_t(a - 32);
        if (b >= 'a' && b <= 'z')
            b = char16_t(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

// Four characters at P as a number when all are decimal digits (the
// characters as one 64-bit word, the first in the low bits); -1 when not.
inline int64_t SectionFourDigits(const char16_t* P) {
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    Q_UNUSED(P);
    return -1; // the characters one at a time
#else
    uint64_t w;
    std::memcpy(&w, P, sizeof w);
    // A character below "0" borrows into its own high bits, one above "9"
    // carries into bit 7 or above: either sets a bit of the mask.
    if (((w - 0x0030003000300030ULL) | (w + 0x0046004600460046ULL)) & 0xFF80FF80FF80FF80ULL)
        return -1;
    const uint64_t d = w - 0x0030003000300030ULL;
    const uint64_t pairs = (d * 10 + (d >> 16)) & 0x0000FFFF0000FFFFULL;
    return int64_t(((pairs * 100) + (pairs >> 32)) & 0xFFFFFFFFULL);
#endif
}

// Parses an optionally signed decimal number, "$" or "0x" for hexadecimal,
// in place.
bool SectionParseInt64(QStringView Text, int64_t& Value) {
    // Most stored numbers: up to 18 digits, a "-" before them or nothing
    // (a "0x" needs two characters, of which "x" is no digit, so it goes the
    // long way).
    if (const qsizetype n = Text.size(); n > 0 && n <= 19) {
        const char16_t* p = Text.utf16();
        const qsizetype from = p[0] == u'-' ? 1 : 0;
        if (const qsizetype digits = n - from; digits >= 1 && digits <= 18) {
            uint64_t magnitude = 0;
            qsizetype k = from;
            for (; n - k >= 4; k += 4) {
                const int64_t four = SectionFourDigits(p + k);
                if (four < 0)
                    break;
                magnitude = magnitude * 10000 + uint64_t(four);
            }
            for (; k < n; ++k) {
                const unsigned digit = unsigned(p[k]) - unsigned(u'0');
                if (digit > 9)
                    break;
                magnitude = magnitude * 10 + digit;
            }
            if (k == n) {
                Value = from ? -int64_t(magnitude) : int64_t(magnitude);
                return true;
            }
        }
    }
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
    if (i >= Text.size())
        return false;
    // Every value of a project is read through here. Up to 18 decimal
    // digits cannot overflow: they are taken without the checks below.
    uint64_t magnitude = 0;
    if (base == 10 && Text.size() - i <= 18) {
        for (; i < Text.size(); ++i) {
            const unsigned digit = unsigned(Text[i].unicode()) - unsigned(u'0');
            if (digit > 9)
                return false;
            magnitude = magnitude * 10 + digit;
        }
        Value = negative ? -int64_t(magnitude) : int64_t(magnitude);
        return true;
    }
    // Longer ones: the overflow is checked by the multiplication and the
    // addition themselves, not by a division per digit.
    for (; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = unsigned(c - u'0');
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = unsigned(c - u'a' + 10);
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = unsigned(c - u'A' + 10);
        else
            return false;
        if (__builtin_mul_overflow(magnitude, uint64_t(base), &magnitude) ||
            __builtin_add_overflow(magnitude, uint64_t(digit), &magnitude))
            return false;
    }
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

// The decimal text of Value at Out (at most 20 characters, "-" for
// negatives, as std::to_chars gives it), made two digits at a time from
// the end straight into the characters: gives the end of the text.
char16_t* SectionIntToUtf16(int64_t Value, char16_t* Out) {
    static constexpr auto Pairs = [] {
        std::array<char16_t, 200> pairs{};
        for (int i = 0; i < 100; ++i) {
            pairs[size_t(2 * i)] = char16_t(u'0' + i / 10);
            pairs[size_t(2 * i + 1)] = char16_t(u'0' + i % 10);
        }
        return pairs;
    }();
    uint64_t u = uint64_t(Value);
    if (Value < 0) {
        *Out++ = u'-';
        u = 0 - u;
    }
    // The number of digits from the number of bits (1233 / 4096 is just
    // below log10 of 2), one more where the power of ten is reached.
    static constexpr auto Powers = [] {
        std::array<uint64_t, 20> powers{};
        uint64_t v = 1;
        for (uint64_t& p : powers) {
            p = v;
            v *= 10;
        }
        return powers;
    }();
    const int bits = 64 - std::countl_zero(u | 1);
    int n = (bits * 1233) >> 12;
    n += u >= Powers[size_t(n)] ? 1 : 0;
    n = std::max(n, 1);
    char16_t* const end = Out + n;
    char16_t* p = end;
    while (u >= 100) {
        const size_t r = size_t(u % 100) * 2;
        u /= 100;
        p -= 2;
        std::memcpy(p, &Pairs[r], 4);
    }
    if (u >= 10)
        std::memcpy(p - 2, &Pairs[size_t(u) * 2], 4);
    else
        p[-1] = char16_t(u'0' + u);
    return end;
}

// The first of P..End that is A, B or C (End when none): eight characters at
// a time where the processor has SSE2, which every line of a file read
// passes through twice.
const char16_t* SectionFindAny(const char16_t* P, const char16_t* End, char16_t A, char16_t B, char16_t C) {
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi16(short(A));
    const __m128i b = _mm_set1_epi16(short(B));
    const __m128i c = _mm_set1_epi16(short(C));
    while (End - P >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b)), _mm_cmpeq_epi16(v, c));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask != 0)
            return P + __builtin_ctz(mask) / 2;
        P += 8;
    }
#endif
    for (; P < End; ++P)
        if (*P == A || *P == B || *P == C)
            return P;
    return End;
}

// The set bits of a 64-bit mask, inline (the processors the program is
// built for need not have an instruction for it, and the library's routine
// is called for every word of an indexed file).
inline int SectionCount64(uint64_t X) {
    X = X - ((X >> 1) & 0x5555555555555555ull);
    X = (X & 0x3333333333333333ull) + ((X >> 2) & 0x3333333333333333ull);
    X = (X + (X >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((X * 0x0101010101010101ull) >> 56);
}

#if defined(__SSE2__)
// The sixteen characters at P: bit i set where character i is A.
inline unsigned SectionMask16(const char16_t* P, char16_t A) {
    const __m128i a = _mm_set1_epi16(short(A));
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 8));
    return unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(lo, a), _mm_cmpeq_epi16(hi, a))));
}
// The sixteen characters at P: bit i set where character i is A or B.
inline unsigned SectionMask16(const char16_t* P, char16_t A, char16_t B) {
    const __m128i a = _mm_set1_epi16(short(A));
    const __m128i b = _mm_set1_epi16(short(B));
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 8));
    return unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_or_si128(_mm_cmpeq_epi16(lo, a), _mm_cmpeq_epi16(lo, b)),
                                                      _mm_or_si128(_mm_cmpeq_epi16(hi, a), _mm_cmpeq_epi16(hi, b)))));
}
#endif

#if defined(__SSE2__)
// The masks of Words words of 64 characters from P on, all of them inside
// the text: bit i of Breaks[w] is set where character 64 w + i is CR or
// LineFeed, of Signs[w] where it is "=".
void SectionMaskWordsSse2(const char16_t* P, qsizetype Words, char16_t LineFeed, uint64_t* Breaks,
                          uint64_t* Signs) {
    for (qsizetype w = 0; w < Words; ++w, P += 64) {
        uint64_t b = 0, e = 0;
        for (int k = 0; k < 4; ++k) {
            b |= uint64_t(SectionMask16(P + 16 * k, 13, LineFeed)) << (16 * k);
            e |= uint64_t(SectionMask16(P + 16 * k, u'=')) << (16 * k);
        }
        Breaks[w] = b;
        Signs[w] = e;
    }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The same 32 characters at a time, where the processor has AVX2 (the
// program is built for processors that need not have it).
__attribute__((target("avx2"))) void SectionMaskWordsAvx2(const char16_t* P, qsizetype Words,
                                                          char16_t LineFeed, uint64_t* Breaks, uint64_t* Signs) {
    const __m256i cr = _mm256_set1_epi16(13);
    const __m256i lf = _mm256_set1_epi16(short(LineFeed));
    const __m256i eq = _mm256_set1_epi16(short(u'='));
    for (qsizetype w = 0; w < Words; ++w, P += 64) {
        uint64_t b = 0, e = 0;
        for (int k = 0; k < 2; ++k) {
            const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + 32 * k));
            const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + 32 * k + 16));
            const __m256i breaksLo = _mm256_or_si256(_mm256_cmpeq_epi16(lo, cr), _mm256_cmpeq_epi16(lo, lf));
            const __m256i breaksHi = _mm256_or_si256(_mm256_cmpeq_epi16(hi, cr), _mm256_cmpeq_epi16(hi, lf));
            // The pack interleaves the halves' lanes; the permute puts the
            // 32 characters' bytes back in order.
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(breaksLo, breaksHi), 0xD8);
            const __m256i signs = _mm256_permute4x64_epi64(
                _mm256_packs_epi16(_mm256_cmpeq_epi16(lo, eq), _mm256_cmpeq_epi16(hi, eq)), 0xD8);
            b |= uint64_t(uint32_t(_mm256_movemask_epi8(bytes))) << (32 * k);
            e |= uint64_t(uint32_t(_mm256_movemask_epi8(signs))) << (32 * k);
        }
        Breaks[w] = b;
        Signs[w] = e;
    }
}
#endif

// Whether the processor has AVX2 (asked once the program's constructors
// run: the detection is made ready first, whatever runs before).
bool SectionProcessorHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// Whether the masks are made 32 characters at a time (a test may turn it
// off, to see the other way at work).
std::atomic<bool> SectionUseAvx2{SectionProcessorHasAvx2()};

#if defined(__SSE2__)
void SectionMaskWords(const char16_t* P, qsizetype Words, char16_t LineFeed, uint64_t* Breaks, uint64_t* Signs) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (SectionUseAvx2.load(std::memory_order_relaxed)) {
        SectionMaskWordsAvx2(P, Words, LineFeed, Breaks, Signs);
        return;
    }
#endif
    SectionMaskWordsSse2(P, Words, LineFeed, Breaks, Signs);
}
#endif

// A save's content goes to its new file in pieces of this size: small
// enough that the piece being collected and the one being written stay in
// the processor's own cache, and that the disk is kept busy from early on
// (a sync then waits for little more than the last piece).
constexpr size_t SectionStreamChunk = size_t(1) << 18;
// The pieces after the first end on a boundary of this many bytes of the
// file (a page of the page cache): no page is written by two pieces.
constexpr size_t SectionFilePage = 4096;

// While writing, the progress window is told the name of one section of
// this many.
constexpr int64_t SectionProgressEvery = 4096;

// Sections of up to this many characters are split into their lines from
// masks of the whole section (see LoadSectionItems).
constexpr qsizetype SectionMaskedChars = 4096;

// Sections with more items than this get a hash of their keys when a key is
// first asked for; smaller ones are searched in order.
constexpr size_t SectionItemIndexFrom = 24;

// One of 2048 bits for a key, from its length and its first and last four
// characters, so that keys that differ in a number or a letter near either
// end ("Value_5" and "Value_15", "Value_TP15" and "Value_TN15",
// "OnContinue_SyncToVideoEnd" and "OnGotoFrom_SyncToVideoEnd") fall on
// different bits as a rule: the mark of the keys a section's readers have
// passed. A section of some 70 keys (a volume point) then rarely finds the
// next key's bit taken by another key. Two loads and one mix: it is made for
// every key read.
[[gnu::always_inline]] inline uint32_t SectionKeyBit(QStringView Key) {
    const qsizetype n = Key.size();
    const char16_t* k = Key.utf16();
    uint64_t first = 0;
    uint64_t last = 0;
    if (n >= 4) {
        std::memcpy(&first, k, 8);
        std::memcpy(&last, k + (n - 4), 8);
    } else {
        for (qsizetype i = 0; i < n; ++i)
            first = (first << 16) | k[i];
    }
    const uint64_t h =
        (first ^ ((last << 29) | (last >> 35)) ^ (uint64_t(n) * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return uint32_t(h >> 53);
}

// Most keys are short: those are compared four characters at a time,
// without a call (inline wherever it is used: every value read compares
// its key).
[[gnu::always_inline]] inline bool SectionSameKey(QStringView A, QStringView B) {
    const qsizetype n = A.size();
    if (n != B.size())
        return false;
    const char16_t* a = A.utf16();
    const char16_t* b = B.utf16();
    if (n > 24)
        return a[0] == b[0] && std::memcmp(a, b, size_t(n) * 2) == 0;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Writes every byte or gives false.
bool SectionWriteAll(int Fd, const char* Data, qsizetype Count) {
    while (Count > 0) {
        const ssize_t n = ::write(Fd, Data, size_t(std::min<qsizetype>(Count, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Data += n;
        Count -= n;
    }
    return true;
}

void SectionSyncFolder(const QString& FileName) {
    const QByteArray folder = QFile::encodeName(QFileInfo(FileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Asks the kernel to drop the cached pages of the file's present content,
// which a save is about to replace (only backups keep naming it, and they
// are not read): the new content then fills memory the system has just
// given up, which is much cheaper to fill than memory untouched for a long
// while. Dirty pages stay; the file itself is not changed.
void SectionDropCachedPages(const QString& FileName) {
    const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Released content blocks kept for the next file read or written (their
// pages free for the kernel to take when memory runs short): reopening or
// saving a project then fills memory that is already there instead of pages
// the kernel has to find and clear first.
struct TSectionSpareBlocks {
    static constexpr size_t Slots = 2;
    static constexpr size_t Largest = size_t(256) << 20;
    std::mutex Lock;
    char* Data[Slots] = {};
    size_t Capacity[Slots] = {};
};

TSectionSpareBlocks& SectionSpareBlocks() {
    // Never destroyed: files may be released by other statics at exit.
    static TSectionSpareBlocks* spares = new TSectionSpareBlocks();
    return *spares;
}

// Keeps the block (the smallest kept one makes room for a larger one) or
// gives it back.
void SectionReleaseBlock(char* Data, size_t Capacity) {
    TSectionSpareBlocks& spares = SectionSpareBlocks();
    char* drop = Data;
    size_t dropCapacity = Capacity;
    if (Capacity <= TSectionSpareBlocks::Largest) {
        std::lock_guard guard(spares.Lock);
        size_t slot = 0;
        for (size_t i = 1; i < TSectionSpareBlocks::Slots; ++i)
            if (spares.Capacity[i] < spares.Capacity[slot])
                slot = i;
        if (spares.Capacity[slot] < Capacity && ::madvise(Data, Capacity, MADV_FREE) == 0) {
            drop = spares.Data[slot];
            dropCapacity = spares.Capacity[slot];
            spares.Data[slot] = Data;
            spares.Capacity[slot] = Capacity;
        }
    }
    if (drop)
        ::munmap(drop, dropCapacity);
}

// The smallest kept block of at least Bytes, or nullptr.
char* SectionTakeBlock(size_t Bytes, size_t& Capacity) {
    TSectionSpareBlocks& spares = SectionSpareBlocks();
    std::lock_guard guard(spares.Lock);
    size_t best = TSectionSpareBlocks::Slots;
    for (size_t i = 0; i < TSectionSpareBlocks::Slots; ++i)
        if (spares.Data[i] && spares.Capacity[i] >= Bytes &&
            (best == TSectionSpareBlocks::Slots || spares.Capacity[i] < spares.Capacity[best]))
            best = i;
    if (best == TSectionSpareBlocks::Slots)
        return nullptr;
    char* data = spares.Data[best];
    Capacity = spares.Capacity[best];
    spares.Data[best] = nullptr;
    spares.Capacity[best] = 0;
    return data;
}

void SectionLogDamaged(const QString& Routine, const QString& Section, const QString& Item,
                       const QString& Why) {
    GlobalLog(QStringLiteral("TSectionItemDatei.") + Routine + QLatin1Char('(') + Section +
              QStringLiteral(", ") + Item + QStringLiteral(") damaged value: ") + Why);
}

} // namespace

// The content of a file (or the index of its headers) in one block of its
// own pages: from a large page on, the kernel is asked for large pages,
// which makes filling tens of megabytes of fresh memory several times
// cheaper than in small pages; a small file stays in small pages. Grows by
// remapping, which moves the pages rather than copying the bytes.
struct TSectionItemDatei::TContentBuffer {
    static constexpr size_t PageStep = size_t(2) << 20;
    static constexpr size_t SmallStep = size_t(4) << 10;
    char* Data = nullptr;
    size_t Size = 0;
    size_t Capacity = 0;
    bool Failed = false;

    TContentBuffer() = default;
    TContentBuffer(const TContentBuffer&) = delete;
    TContentBuffer& operator=(const TContentBuffer&) = delete;
    ~TContentBuffer() { Release(); }

    void Release() {
        if (Data)
            SectionReleaseBlock(Data, Capacity);
        Data = nullptr;
        Size = Capacity = 0;
        Failed = false;
    }
    bool Reserve(size_t Bytes) {
        if (Bytes <= Capacity)
            return true;
        // Rounded to small pages only: the kernel gives large pages to the
        // whole large pages inside the block, and a block rounded up to the
        // next large page would hold up to 2 MB more than the content (the
        // last large page is filled whole as soon as its first byte is
        // written).
        const size_t wanted = std::max(Bytes, Capacity + Capacity / 2);
        const size_t capacity = (wanted + SmallStep - 1) / SmallStep * SmallStep;
        if (!Data) {
            size_t kept = 0;
            if (char* spare = SectionTakeBlock(capacity, kept)) {
                Data = spare;
                Capacity = kept;
                return true;
            }
        }
        void* p = Data ? Remap(capacity)
                       : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            Failed = true;
            return false;
        }
        if (capacity >= PageStep)
            ::madvise(p, capacity, MADV_HUGEPAGE);
        Data = static_cast<char*>(p);
        Capacity = capacity;
        return true;
    }
    // The block grown to NewCapacity bytes, moved where it has no room to
    // grow in place.
    void* Remap(size_t NewCapacity) {
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer does not follow mremap: the addresses a
        // block leaves keep the accesses of its thread, and another thread's
        // block moved there later looks as if it raced with them. Grown by
        // calls it follows instead.
        void* p = ::mmap(nullptr, NewCapacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            std::memcpy(p, Data, Size);
            ::munmap(Data, Capacity);
        }
        return p;
#else
        return ::mremap(Data, Capacity, NewCapacity, MREMAP_MAYMOVE);
#endif
    }
    void Append(const void* Bytes, size_t Count) {
        if (Size + Count > Capacity && !Reserve(Size + Count))
            return;
        std::memcpy(Data + Size, Bytes, Count);
        Size += Count;
    }
};

// The pieces of a large save after the first go to the new file on a thread
// of their own: the next piece is collected while the kernel copies the
// last one into its cache, which costs about as much as collecting it. One
// piece at a time is in the thread's hands; the collector waits for it only
// when the next piece is full, and for the last one before the file is
// synced.
//
// A second thread syncs what the pieces have put into the file while the
// save goes on, again and again until the writing ends: the disk's own
// cache is emptied as the file grows (on a virtual disk the host writes the
// data out only when it is synced), and the sync that ends the save waits
// for the last part only. Its failure fails the save, as the last sync's
// would (the kernel reports a write error to one sync only).
struct TSectionItemDatei::TPieceWriter {
    std::mutex Lock;
    std::condition_variable Changed;
    // The piece being written (only the thread touches it while Busy).
    std::unique_ptr<TContentBuffer> Piece = std::make_unique<TContentBuffer>();
    size_t Count = 0;
    size_t Offset = 0; // where the piece begins in the file
    int Fd = -1;
    bool Busy = false;
    bool Stop = false;
    // The end of what the pieces wrote, and of what the syncer has synced.
    size_t WrittenTo = 0;
    size_t SyncedTo = 0;
    bool StopSyncing = false;
    // The errno of the first write or sync that failed; logged once.
    int Error = 0;
    bool Reported = false;
    std::thread Thread;
    std::thread Syncer;

    TPieceWriter() : Thread([this] { Run(); }), Syncer([this] { RunSyncer(); }) {}
    TPieceWriter(const TPieceWriter&) = delete;
    TPieceWriter& operator=(const TPieceWriter&) = delete;
    // Writes the piece in hand (if any) before it ends.
    ~TPieceWriter() {
        EndSyncing();
        {
            std::lock_guard guard(Lock);
            Stop = true;
        }
        Changed.notify_all();
        Thread.join();
    }
    void Run() {
        std::unique_lock guard(Lock);
        for (;;) {
            Changed.wait(guard, [this] { return Busy || Stop; });
            if (!Busy)
                return;
            const int fd = Fd;
            const char* data = Piece->Data;
            const size_t count = Count;
            const size_t offset = Offset;
            guard.unlock();
            errno = 0;
            const bool ok = SectionWriteAll(fd, data, qsizetype(count));
            // The disk starts on the piece at once, so that the sync at the
            // end waits only for the last pieces. The pieces end on page
            // boundaries: no later write touches a page being written out.
            if (ok)
                ::sync_file_range(fd, off_t(offset), off_t(count), SYNC_FILE_RANGE_WRITE);
            const int error = ok ? 0 : (errno != 0 ? errno : EIO);
            guard.lock();
            if (!ok && Error == 0)
                Error = error;
            if (ok)
                WrittenTo = offset + count;
            Busy = false;
            Changed.notify_all();
        }
    }
    void RunSyncer() {
        std::unique_lock guard(Lock);
        for (;;) {
            Changed.wait(guard, [this] { return StopSyncing || WrittenTo > SyncedTo; });
            if (StopSyncing)
                return;
            const int fd = Fd;
            const size_t to = WrittenTo;
            guard.unlock();
            const bool ok = ::fdatasync(fd) == 0;
            const int error = ok ? 0 : errno;
            guard.lock();
            if (!ok && Error == 0)
                Error = error != 0 ? error : EIO;
            SyncedTo = to;
        }
    }
    // Asks the syncer to end after the sync it may be making (the file
    // stays open until EndSyncing has returned).
    void AskToEndSyncing() {
        {
            std::lock_guard guard(Lock);
            StopSyncing = true;
        }
        Changed.notify_all();
    }
    // Ends the syncing (a sync under way is finished first).
    void EndSyncing() {
        AskToEndSyncing();
        if (Syncer.joinable())
            Syncer.join();
    }
    void Start(int AFd, size_t AOffset, size_t ACount) {
        {
            std::lock_guard guard(Lock);
            Fd = AFd;
            Offset = AOffset;
            Count = ACount;
            Busy = true;
        }
        Changed.notify_all();
    }
    // Waits until the piece in hand is written; false when any write or
    // sync failed.
    bool Wait() {
        std::unique_lock guard(Lock);
        Changed.wait(guard, [this] { return !Busy; });
        return Error == 0;
    }
};

void SetSectionWideMasksForTesting(bool Wide) {
    SectionUseAvx2.store(Wide && SectionProcessorHasAvx2());
}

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
    return SectionParseInt64(Text, Value);
}

bool TSectionItemDatei::ParseInt64(QStringView Text, int64_t& Value) {
    return SectionParseInt64(Text, Value);
}

QString TSectionItemDatei::ValueToText(QStringView Text) {
    // Most texts hold no escaped line break: one copy of the stored value.
    const char16_t* const end = Text.utf16() + Text.size();
    if (!Text.isEmpty() && SectionFindAny(Text.utf16(), end, 11, 12, 12) != end)
        return SectionUnescapeLineBreaks(Text.toString());
    return Text.toString();
}

// ---------------------------------------------------------------------------
// Life cycle and modes

TSectionItemDatei::TSectionItemDatei()
    : FHeaders(std::make_unique<TContentBuffer>()), FBuffer(std::make_unique<TContentBuffer>()) {}

// The headers lie in pages of their own like the content: a project has
// one per command, and growing them in place moves pages, not bytes.
size_t TSectionItemDatei::HeaderCount() const {
    return FHeaders->Size / sizeof(THeader);
}

const TSectionItemDatei::THeader& TSectionItemDatei::HeaderAt(size_t Index) const {
    return reinterpret_cast<const THeader*>(FHeaders->Data)[Index];
}

TSectionItemDatei::~TSectionItemDatei() {
    // A piece has no file to complete and is no mode change of the
    // program's.
    if (!FPiece)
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
    ActualSectionFilePosition = 0;
    ActualSection.clear();
    FItems.clear();
    FItemIndex.clear();
    FItemCursor = 0;
    FItemKeysPassed.fill(0);
    SectionList.clear();
    FHeaders->Release();
    FContent = QString();
    if (FMode != pdmWriting)
        FBuffer->Release();
    FNextHeader = 0;
    FSearchLine = 0;
    FSearchRangeLines = 0;
}

bool TSectionItemDatei::LoadContent() {
    const int64_t size = FileStream->Size();
    if (size < 0 || size > int64_t(std::numeric_limits<qsizetype>::max() / 2))
        return false;
    FileStream->SetPosition(0);
    if (FWideStringMode) {
        // UTF-16LE: the bytes are the characters (a stray odd byte at the end
        // is not read).
        const qsizetype chars = qsizetype(size / 2);
        FBuffer->Release();
        if (!FBuffer->Reserve(size_t(std::max<qsizetype>(chars, 1)) * 2)) {
            GlobalLog(QStringLiteral("TSectionItemDatei: no memory to read ") + FDateiName);
            return false;
        }
        char* out = FBuffer->Data;
        int64_t done = 0;
        while (done < chars * 2) {
            const int32_t step = int32_t(std::min<int64_t>(chars * 2 - done, 1 << 28));
            const int32_t got = FileStream->ReadBuffer(out + done, step);
            if (got <= 0)
                break;
            done += got;
        }
        FBuffer->Size = size_t(done / 2) * 2;
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        for (size_t i = 0; i < FBuffer->Size; i += 2)
            std::swap(out[i], out[i + 1]);
#endif
        FContent = QString::fromRawData(reinterpret_cast<const QChar*>(out), qsizetype(FBuffer->Size / 2));
        return IndexContent(true);
    }
    // 8-bit lines end at CR; line breaks before a line's first byte are
    // skipped, and a NUL ends the text of its block of 255 bytes. The lines
    // are kept joined by CR.
    QByteArray raw(qsizetype(size), Qt::Uninitialized);
    int64_t done = 0;
    while (done < size) {
        const int32_t step = int32_t(std::min<int64_t>(size - done, 1 << 28));
        const int32_t got = FileStream->ReadBuffer(raw.data() + done, step);
        if (got <= 0)
            break;
        done += got;
    }
    raw.truncate(qsizetype(done));
    QString content;
    content.reserve(raw.size());
    const char* data = raw.constData();
    const qsizetype n = raw.size();
    constexpr qsizetype chunkBytes = 255;
    qsizetype pos = 0;
    bool firstLine = true;
    while (pos < n) {
        if (!firstLine)
            content.append(QLatin1Char('\r'));
        firstLine = false;
        bool atLineStart = true;
        for (;;) {
            const qsizetype start = pos;
            const qsizetype got = std::min(chunkBytes, n - start);
            if (got <= 0)
                break;
            pos = start + got;
            const int64_t cr = AppendLine8Chunk(data + start, got, atLineStart, content);
            if (cr >= 0) {
                pos = start + cr + 1;
                break;
            }
        }
    }
    FContent = std::move(content);
    return IndexContent(false);
}

// A header line from Start to End (its line break or the content's end N):
// it closes the previous section's items and opens its own. "[" and the
// line's last character are not part of the name.
void TSectionItemDatei::AddHeader(qsizetype Start, qsizetype End, qsizetype N, int64_t Line) {
    if (const size_t count = HeaderCount(); count > 0)
        reinterpret_cast<THeader*>(FHeaders->Data)[count - 1].ItemsEnd = Start;
    THeader h;
    h.NameStart = Start + 1;
    h.NameLength = End - Start >= 2 ? End - Start - 2 : 0;
    h.ItemsStart = End < N ? End + 1 : N;
    h.ItemsEnd = N;
    h.Line = Line;
    FHeaders->Append(&h, sizeof h);
}

bool TSectionItemDatei::IndexContent(bool LineFeedEndsLines) {
    // One pass: every line that begins with "[" is a header; its items run to
    // the next header. In UTF-16 files CR and LF both end lines and empty
    // lines are not counted (the line reader skips them); the 8-bit lines
    // are joined by single CRs.
    FHeaders->Release();
    const char16_t* text = reinterpret_cast<const char16_t*>(FContent.constData());
    const qsizetype n = FContent.size();
    qsizetype pos = 0;
    int64_t line = 0;
#if defined(__SSE2__)
    if (LineFeedEndsLines) {
        IndexWideContent(text, n);
        if (FHeaders->Failed) {
            GlobalLog(QStringLiteral("TSectionItemDatei: no memory to index ") + FDateiName);
            return false;
        }
        return true;
    }
#endif
    auto isBreak = [&](char16_t c) { return c == 13 || (LineFeedEndsLines && c == 10); };
    while (pos < n) {
        if (LineFeedEndsLines)
            while (pos < n && isBreak(text[pos]))
                ++pos;
        if (pos >= n)
            break;
        const qsizetype start = pos;
        const char16_t* found = text + pos;
        if (LineFeedEndsLines) {
            found = SectionFindAny(found, text + n, 13, 10, 10);
        } else {
            found = std::char_traits<char16_t>::find(text + pos, size_t(n - pos), u'\r');
            if (!found)
                found = text + n;
        }
        const qsizetype end = found - text;
        if (text[start] == u'[')
            AddHeader(start, end, n, line);
        ++line;
        pos = end < n ? end + 1 : n;
    }
    if (FHeaders->Failed) {
        GlobalLog(QStringLiteral("TSectionItemDatei: no memory to index ") + FDateiName);
        return false;
    }
    return true;
}

#if defined(__SSE2__)
// The UTF-16 pass of IndexContent 64 characters at a time: a mask of the
// line breaks gives the lines' first characters (a character that is no
// break after one that is, or at the start), a mask of "[" among them the
// headers; only a header's own line is searched for its end.
void TSectionItemDatei::IndexWideContent(const char16_t* Text, qsizetype N) {
    auto addHeader = [&](qsizetype Start, int64_t Line) {
        AddHeader(Start, SectionFindAny(Text + Start, Text + N, 13, 10, 10) - Text, N, Line);
    };
    // Non-empty lines before the current position; the text's start counts
    // as following a break.
    int64_t line = 0;
    uint64_t afterBreak = 1;
    qsizetype pos = 0;
    for (; N - pos >= 64; pos += 64) {
        uint64_t breaks = 0;
        uint64_t brackets = 0;
        for (int k = 0; k < 4; ++k) {
            breaks |= uint64_t(SectionMask16(Text + pos + 16 * k, 13, 10)) << (16 * k);
            brackets |= uint64_t(SectionMask16(Text + pos + 16 * k, u'[')) << (16 * k);
        }
        uint64_t starts = ~breaks & ((breaks << 1) | afterBreak);
        afterBreak = breaks >> 63;
        // Most words start no header: their lines are only counted.
        if (!(starts & brackets)) {
            line += SectionCount64(starts);
            continue;
        }
        for (; starts; starts &= starts - 1, ++line)
            if (const int bit = __builtin_ctzll(starts); (brackets >> bit) & 1u)
                addHeader(pos + bit, line);
    }
    for (; pos < N; ++pos) {
        const bool isBreak = Text[pos] == 13 || Text[pos] == 10;
        if (!isBreak && afterBreak) {
            if (Text[pos] == u'[')
                addHeader(pos, line);
            ++line;
        }
        afterBreak = isBreak ? 1u : 0u;
    }
}
#endif

void TSectionItemDatei::NoteDamagedValue(const QString& Section, const QString& Item) {
    if (FDamagedValueNames.size() < MaxDamagedValuesNamed)
        FDamagedValueNames << Section + QStringLiteral(": ") + Item;
    ++FDamagedValueCount;
}

bool TSectionItemDatei::PrepareReading() {
    if (FMode == pdmReading)
        return true;
    FDamagedValueCount = 0;
    FDamagedValueNames.clear();
    std::fill(std::begin(FProgressSteps), std::end(FProgressSteps), 0);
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
            FWideStringMode = attempt == 0;
            if (!LoadContent()) {
                ResetMode();
                return false;
            }
            FMode = pdmReading;
            if (FWideStringMode && !ReadBoolean(SectionMarkerSection, SectionMarkerItem, false, 10, 330))
                continue; // not a UTF-16 file of this program: read it as 8-bit lines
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
    // A writing that cannot start replaces nothing: an earlier success no
    // longer counts.
    FLastSaveSucceeded = false;
    // The content goes to the new file as it is written; a folder that
    // cannot take it, or a saving file that is no file, fails here already.
    const QFileInfo savingInfo(FSavingDateiName);
    if (FSavingDateiName.isEmpty() || savingInfo.isDir() ||
        ::access(QFile::encodeName(savingInfo.absolutePath()).constData(), W_OK | X_OK) != 0) {
        TZRLFileStream::LogStreamMessage(QStringLiteral("Cannot create the file ") + FSavingDateiName);
        ResetMode();
        return false;
    }
    FBuffer->Release();
    SectionDropCachedPages(FDateiName);
    FFlushedBytes = 0;
    std::fill(std::begin(FProgressSteps), std::end(FProgressSteps), 0);
    FBuffer->Reserve(SectionStreamChunk + SectionStreamChunk / 8);
    FMode = pdmWriting;
    FWideStringMode = true;
    WriteBoolean(SectionMarkerSection, SectionMarkerItem, true);
    return true;
}

bool TSectionItemDatei::WriteFailed() {
    if (FPiece)
        return FBuffer->Failed;
    if (FMode == pdmWriting && !FWriteFailed) {
        if (FBuffer->Failed) {
            GlobalLog(QStringLiteral("TSectionItemDatei: no memory to collect ") + FSavingDateiName);
            FWriteFailed = true;
        } else if (!FlushToNewFile()) {
            FWriteFailed = true;
        }
    }
    return FWriteFailed;
}

void TSectionItemDatei::AbandonWriting() {
    if (FMode == pdmWriting && !FPiece)
        FWriteFailed = true;
    ResetMode();
}

namespace {
QByteArray SectionNewFileName(const QString& SavingDateiName) {
    return QFile::encodeName(SavingDateiName) + "_New";
}
QByteArray SectionLinkFileName(const QString& SavingDateiName) {
    return QFile::encodeName(SavingDateiName) + "_Link";
}
} // namespace

// Writes what was collected since the last call to the new file beside the
// real one (made on the first call).
bool TSectionItemDatei::FlushToNewFile() {
    const TSectionFileReplaceProc hook = SectionReplaceHook.load();
    auto step = [&](TSectionFileSaveStep Step) { return !hook || hook(FDateiName, Step); };
    auto fail = [&](const QString& Why) {
        GlobalLog(QStringLiteral("TSectionItemDatei: writing to ") + FSavingDateiName +
                  QStringLiteral(" failed: ") + Why);
        return false;
    };
    const QByteArray fresh = SectionNewFileName(FSavingDateiName);
    if (!FinishWriterPiece())
        return false;
    if (FNewFile < 0) {
        // A new file every time: a name left by an earlier stop may be a
        // second name of the saving file.
        ::unlink(fresh.constData());
        ::unlink(SectionLinkFileName(FSavingDateiName).constData());
        FNewFile = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (FNewFile < 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        FFlushedBytes = 0;
        if (!step(sfsNewFileCreated))
            return fail(QStringLiteral("stopped"));
    }
    // The first piece of a save goes in two halves, a step between them.
    const char* data = FBuffer->Data;
    size_t from = 0;
    if (FFlushedBytes == 0 && FBuffer->Size > 1) {
        from = FBuffer->Size / 2;
        if (!SectionWriteAll(FNewFile, data, qsizetype(from)))
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        FFlushedBytes = from;
        if (!step(sfsHalfWritten))
            return fail(QStringLiteral("stopped"));
    }
    if (!SectionWriteAll(FNewFile, data + from, qsizetype(FBuffer->Size - from)))
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    FFlushedBytes += FBuffer->Size - from;
    // (Starting the disk's writing of each piece at once, sync_file_range,
    // made every later write of the same file wait several times longer
    // than the sync it saved.)
    FBuffer->Size = 0;
    return true;
}

// A piece of a chunk's size goes to the new file at once: a save holds no
// copy of the whole file in memory.
void TSectionItemDatei::StreamWhenFull() {
    // A piece keeps its lines for the file it goes into.
    if (FBuffer->Size < SectionStreamChunk || FPiece)
        return;
    // The first piece is written here (the steps of a save are told from
    // this thread); the later ones go to the writer thread.
    if (FNewFile >= 0 && FFlushedBytes > 0) {
        if (!FWriteFailed && !FBuffer->Failed && !HandPieceToWriter())
            FWriteFailed = true;
    } else if (!FWriteFailed && !FBuffer->Failed) {
        if (FlushToNewFile())
            // The disk starts on its whole pages at once, as on the later
            // pieces (the page it ends in is written again by the next).
            ::sync_file_range(FNewFile, 0, off_t(FFlushedBytes / SectionFilePage * SectionFilePage),
                              SYNC_FILE_RANGE_WRITE);
        else
            FWriteFailed = true;
    }
    if (FWriteFailed)
        FBuffer->Size = 0; // nothing more goes to a file that failed
}

// Gives the full piece to the writer thread (started with the second
// piece) once it has written the one before, and goes on in the buffer it
// gave back. The piece ends on a page boundary of the file; the bytes after
// it begin the next one.
bool TSectionItemDatei::HandPieceToWriter() {
    if (!FWriter)
        FWriter = std::make_unique<TPieceWriter>();
    else if (!FinishWriterPiece())
        return false;
    const size_t end = (FFlushedBytes + FBuffer->Size) / SectionFilePage * SectionFilePage;
    if (end <= FFlushedBytes)
        return FlushToNewFile();
    const size_t count = end - FFlushedBytes;
    const size_t rest = FBuffer->Size - count;
    std::unique_ptr<TContentBuffer>& next = FWriter->Piece;
    next->Size = 0;
    if (!next->Reserve(FBuffer->Capacity)) {
        next->Failed = false;
        return FlushToNewFile(); // no memory for a second piece: written here
    }
    next->Append(FBuffer->Data + count, rest);
    std::swap(FBuffer, next);
    FWriter->Start(FNewFile, FFlushedBytes, count);
    FFlushedBytes += count;
    return true;
}

// Waits for the writer thread's piece; false (logged once) when one of its
// writes failed.
bool TSectionItemDatei::FinishWriterPiece() {
    if (!FWriter || FWriter->Wait())
        return true;
    if (!FWriter->Reported) {
        FWriter->Reported = true;
        GlobalLog(QStringLiteral("TSectionItemDatei: writing to ") + FSavingDateiName +
                  QStringLiteral(" failed: ") + QString::fromLocal8Bit(std::strerror(FWriter->Error)));
    }
    return false;
}

bool TSectionItemDatei::ReplaceRealFile() {
    const TSectionFileReplaceProc hook = SectionReplaceHook.load();
    const QByteArray real = QFile::encodeName(FDateiName);
    const QByteArray saving = QFile::encodeName(FSavingDateiName);
    const QByteArray fresh = SectionNewFileName(FSavingDateiName);
    const QByteArray second = SectionLinkFileName(FSavingDateiName);
    auto step = [&](TSectionFileSaveStep Step) { return !hook || hook(FDateiName, Step); };
    auto fail = [&](const QString& Why) {
        GlobalLog(QStringLiteral("TSectionItemDatei: replacing ") + FDateiName + QStringLiteral(" failed: ") + Why);
        FWriter.reset(); // nothing writes to the file once it is closed
        if (FNewFile >= 0)
            ::close(FNewFile);
        FNewFile = -1;
        ::unlink(fresh.constData());
        ::unlink(second.constData());
        return false;
    };
    auto errorText = [] { return QString::fromLocal8Bit(std::strerror(errno)); };

    if (!FlushToNewFile() || !step(sfsWritten))
        return fail(QStringLiteral("the content was not written whole"));
    // Every piece is written (FlushToNewFile waited for the last). The
    // syncer is told to end and this sync runs beside the one it may still
    // be making; once it has ended, a sync of it that failed fails the save.
    if (FWriter)
        FWriter->AskToEndSyncing();
    bool ok = ::fsync(FNewFile) == 0;
    const QString syncError = ok ? QString() : errorText();
    if (FWriter) {
        FWriter->EndSyncing();
        if (!FinishWriterPiece())
            return fail(QStringLiteral("the content was not written whole"));
    }
    FWriter.reset();
    ok = ::close(FNewFile) == 0 && ok;
    FNewFile = -1;
    if (!ok)
        return fail(syncError.isEmpty() ? errorText() : syncError);
    FBuffer->Release();
    if (!step(sfsSynced))
        return fail(QStringLiteral("stopped"));

    // The saving file becomes a second name of the new file; where the file
    // system has no hard links it is written as a copy.
    if (::link(fresh.constData(), second.constData()) != 0) {
        ::unlink(second.constData());
        if (!QFile::copy(QFile::decodeName(fresh), QFile::decodeName(second)))
            return fail(QStringLiteral("the saving file cannot be made"));
    }
    if (!step(sfsSavingFileLinked))
        return fail(QStringLiteral("stopped"));
    if (::rename(second.constData(), saving.constData()) != 0)
        return fail(errorText());
    if (!step(sfsSavingFileReplaced))
        return fail(QStringLiteral("stopped"));
    if (::rename(fresh.constData(), real.constData()) != 0)
        return fail(errorText());
    if (!step(sfsRealFileReplaced))
        return false;
    SectionSyncFolder(FDateiName);
    step(sfsFolderSynced);
    return true;
}

void TSectionItemDatei::ResetMode() {
    if (FPiece) {
        // A piece has no file to replace.
        FPiece = false;
        FMode = pdmIdle;
        FBuffer->Release();
        FPieceHeaders.clear();
        FPieceLog.clear();
    }
    SectionNotifyModeChange();
    ShowProgressBar_Mode = false;
    if (ProgressDialog_Showing) {
        ProgressDialog().Hide();
        ProgressDialog_Showing = false;
    }
    ClearReadingState();
    FileStream.reset();

    if (FMode == pdmWriting) {
        // Content that missed lines never replaces the real file.
        FLastSaveSucceeded = !WriteFailed() && ReplaceRealFile();
        FWriter.reset();
        if (FNewFile >= 0) {
            // A failed writing: its new file goes.
            ::close(FNewFile);
            FNewFile = -1;
            ::unlink(SectionNewFileName(FSavingDateiName).constData());
        }
        FBuffer->Release();
        if (!FLastSaveSucceeded) {
            const QString text =
                QStringLiteral("Saving failed for: ") + QStringLiteral("\r\n") + FSavingDateiName;
            if (IsMainThread() && !LogSaveFailureOnly) {
                // A save runs under the command lists' access: the question
                // opens once the save has returned and let go of it, so that
                // the output and the mixer do not wait on the operator.
                if (ProgramLocksHeldByThisThread() > 0)
                    GlobalLog(QStringLiteral("Program error: ") + text);
                KTRMessageBoxWithoutLocks(text, QStringLiteral("Program error"), MB_OK);
            } else {
                GlobalLog(QStringLiteral("Program error: ") + text);
            }
        }
    }
    LogSaveFailureOnly = false;
    FMode = pdmIdle;
}

bool TSectionItemDatei::IsReadOnly() {
    try {
        if (FMode == pdmWriting)
            return false;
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

void TSectionItemDatei::AppendText(QStringView Text) {
    if (FWideStringMode) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        FBuffer->Append(Text.utf16(), size_t(Text.size()) * 2);
#else
        for (const QChar c : Text) {
            const uint16_t v = qToLittleEndian<uint16_t>(c.unicode());
            FBuffer->Append(&v, 2);
        }
#endif
    } else {
        const QByteArray bytes = EncodeWindows1252(Text.toString());
        FBuffer->Append(bytes.constData(), size_t(bytes.size()));
    }
}

// Ends the line begun at LineStart (a byte offset) with CR LF; an empty
// UTF-16 line is not written at all.
void TSectionItemDatei::EndLine(qsizetype LineStart) {
    if (FWideStringMode) {
        if (qsizetype(FBuffer->Size) == LineStart)
            return;
        static const char crlf[4] = {13, 0, 10, 0};
        FBuffer->Append(crlf, 4);
    } else {
        FBuffer->Append("\r\n", 2);
    }
}

bool TSectionItemDatei::ProgressWanted() const {
    return ShowProgressBar_Mode && StartupFinished.load() && !ApplicationTerminating.load();
}

// The progress window names the first section of each kind of step and
// then one of every SectionProgressEvery: each new text is measured and laid
// out by the window, which for every section of a large project cost many
// times the whole open or save.
bool TSectionItemDatei::ProgressDue(TProgressStep Kind) {
    return ProgressWanted() && FProgressSteps[Kind]++ % SectionProgressEvery == 0;
}

void TSectionItemDatei::ShowSectionProgress(const QString& StepText) {
    if (!ProgressWanted())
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
    Q_UNUSED(SearchRangeLineLengthLimit); // lines are indexed whole
    if (FMode == pdmIdle)
        return false;
    // Most calls name the section they named last, in the same string.
    if (IsActualSectionString(Section) || SectionSameTextAscii(Section, ActualSection))
        return true;

    if (FMode == pdmWriting) {
        if (SectionHasLineBreak(Section)) {
            LogWriting(
                QStringLiteral("TSectionItemDatei.FindSection refused a section name with a line break: ") +
                Section);
            return false;
        }
        if (FPieceNotesSections)
            FPieceHeaders.push_back(FBuffer->Size);
        if (ProgressDue(psWritten))
            ShowSectionProgress(QStringLiteral("Writing Section") + QLatin1Char('[') + Section +
                                QLatin1Char(']'));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        if (FWideStringMode && (FBuffer->Size & 1) == 0) {
            // The header line in one piece.
            const size_t nameBytes = size_t(Section.size()) * 2;
            const size_t end = FBuffer->Size + nameBytes + 8;
            if (end <= FBuffer->Capacity || FBuffer->Reserve(end)) {
                char* out = FBuffer->Data + FBuffer->Size;
                static const char open[2] = {'[', 0};
                static const char close[6] = {']', 0, 13, 0, 10, 0};
                std::memcpy(out, open, 2);
                if (nameBytes > 0)
                    std::memcpy(out + 2, Section.utf16(), nameBytes);
                std::memcpy(out + 2 + nameBytes, close, 6);
                FBuffer->Size = end;
            }
        } else
#endif
        {
            const qsizetype start = qsizetype(FBuffer->Size);
            AppendText(u"[");
            AppendText(Section);
            AppendText(u"]");
            EndLine(start);
        }
        ActualSection = Section;
        ActualSectionFilePosition = uint64_t(FFlushedBytes + FBuffer->Size);
        StreamWhenFull();
        return false;
    }

    if (!SectionList.isEmpty()) {
        if (auto cached = SectionList.constFind(Section); cached != SectionList.constEnd()) {
            const size_t header = cached.value();
            SectionList.erase(cached);
            ActualSection = Section;
            ActualSectionFilePosition = uint64_t(HeaderAt(header).ItemsStart) * 2;
            if (ProgressDue(psReadCached))
                ShowSectionProgress(QStringLiteral("Reading cached section[") + Section +
                                    QStringLiteral("]..."));
            return LoadSectionItems(header);
        }
    }

    // The forward search from the line after the last header it passed,
    // reading at most SearchRangeLinesLimit lines (compared unsigned: -1 is
    // no limit). Where it gives up, nothing after that point is found any
    // more except the headers it cached on the way.
    FSearchRangeLines = 0;
    for (const size_t headers = HeaderCount(); FNextHeader < headers; ++FNextHeader) {
        const THeader& h = HeaderAt(FNextHeader);
        const int64_t linesRead = h.Line - FSearchLine + 1;
        if (uint64_t(linesRead) > uint64_t(uint32_t(SearchRangeLinesLimit)))
            break;
        FSearchRangeLines = int32_t(std::min<int64_t>(linesRead, INT32_MAX));
        const QStringView name = HeaderName(h);
        if (SectionSameTextAscii(name, Section)) {
            const size_t header = FNextHeader++;
            FSearchLine = h.Line + 1;
            ActualSection = Section;
            ActualSectionFilePosition = uint64_t(h.ItemsStart) * 2;
            if (ProgressDue(psRead))
                ShowSectionProgress(QStringLiteral("Reading section[") + Section + QStringLiteral("]..."));
            return LoadSectionItems(header);
        }
        if (ProgressDue(psSearched))
            ShowSectionProgress(QStringLiteral("Searching section[") + Section +
                                QStringLiteral("]... (Adding[") + name.toString() + QStringLiteral("] to cache)"));
        const QString key = name.toString();
        if (!SectionList.contains(key))
            SectionList.insert(key, FNextHeader);
    }
    FNextHeader = HeaderCount();
    return false;
}

bool TSectionItemDatei::LoadSectionItems(size_t Header) {
    if (FMode != pdmReading || Header >= HeaderCount())
        return false;
    FItems.clear();
    FItemIndex.clear();
    FItemCursor = 0;
#if defined(__SSE2__)
    // Sixteen plain stores: the compiler's block fill of the 256 bytes
    // ("rep stos") takes longer to start than they take. The zero goes
    // through an empty statement that may change it, so that the compiler
    // cannot see the loop as such a fill and make it one after all.
    __m128i zero = _mm_setzero_si128();
    __asm__("" : "+x"(zero));
    for (size_t i = 0; i < FItemKeysPassed.size(); i += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&FItemKeysPassed[i]), zero);
#else
    FItemKeysPassed.fill(0);
#endif
    const THeader& h = HeaderAt(Header);
    const char16_t* text = reinterpret_cast<const char16_t*>(FContent.constData());
    const bool lineFeedEnds = FWideStringMode;
    qsizetype pos = h.ItemsStart;
    const qsizetype end = h.ItemsEnd;
    // A line ends at CR (and in UTF-16 files at LF too); its first "="
    // divides key and value.
    const char16_t lineFeed = lineFeedEnds ? 10 : 13;
    const auto addLine = [&](qsizetype Start, qsizetype Stop, qsizetype Eq) {
        if (Stop <= Start)
            return;
        const QStringView line(text + Start, Stop - Start);
        if (Eq < 0)
            FItems.push_back({line, line});
        else
            FItems.push_back({line.left(Eq - Start), line.mid(Eq - Start + 1)});
    };
    // The line at pos found by searching for its end and its first "=";
    // pos then stands at the next line.
    const auto addSearchedLine = [&] {
        const char16_t* first = SectionFindAny(text + pos, text + end, 13, lineFeed, u'=');
        qsizetype stop = first - text;
        qsizetype eq = -1;
        if (stop < end && *first == u'=') {
            eq = stop;
            stop = SectionFindAny(first + 1, text + end, 13, lineFeed, lineFeed) - text;
        }
        addLine(pos, stop, eq);
        pos = stop + 1;
    };
#if defined(__SSE2__)
    // A section of up to SectionMaskedChars characters (a command's): masks
    // of its line breaks and of its "=" signs first, sixteen characters at a
    // time and each block on its own, then its lines from the masks' bits
    // (a line is a run of characters that are no break; its first "="
    // divides key and value). No character is looked at twice, and no step
    // of the masks waits for the one before.
    if (const qsizetype length = end - pos; length > 0 && length <= SectionMaskedChars) {
        constexpr qsizetype wordChars = 64;
        const qsizetype words = (length + wordChars - 1) / wordChars;
        const qsizetype n = FContent.size();
        // One word more, past the end: all breaks, no signs.
        uint64_t breaks[SectionMaskedChars / wordChars + 1];
        uint64_t signs[SectionMaskedChars / wordChars + 1];
        // The words that lie inside the text at once; the last ones of the
        // text block by block.
        const qsizetype whole = std::min(words, (n - pos) / wordChars);
        SectionMaskWords(text + pos, whole, lineFeed, breaks, signs);
        for (qsizetype w = whole; w < words; ++w) {
            uint64_t b = 0, e = 0;
            for (int k = 0; k < 4; ++k) {
                const qsizetype at = pos + w * wordChars + k * 16;
                uint64_t mb = 0, me = 0;
                if (n - at >= 16) {
                    mb = SectionMask16(text + at, 13, lineFeed);
                    me = SectionMask16(text + at, u'=');
                } else {
                    // The text's last characters: the rest counts as breaks.
                    for (qsizetype c = 0; c < 16; ++c) {
                        if (at + c >= n) {
                            mb |= uint64_t(0xFFFFu) << c & 0xFFFFu;
                            break;
                        }
                        const char16_t ch = text[at + c];
                        mb |= uint64_t(ch == 13 || ch == lineFeed) << c;
                        me |= uint64_t(ch == u'=') << c;
                    }
                }
                b |= mb << (16 * k);
                e |= me << (16 * k);
            }
            breaks[w] = b;
            signs[w] = e;
        }
        if (const qsizetype tail = length % wordChars; tail)
            breaks[words - 1] |= ~uint64_t(0) << tail; // the section ends there
        breaks[words] = ~uint64_t(0);
        signs[words] = 0;
        qsizetype w = 0;
        uint64_t open = ~breaks[0]; // characters of word w not passed that are no break
        for (;;) {
            while (!open) {
                if (++w >= words)
                    return true;
                open = ~breaks[w];
            }
            const unsigned first = unsigned(__builtin_ctzll(open));
            // The line's end: the first break from its start on.
            qsizetype stopWord = w;
            uint64_t ends = breaks[w] & (~uint64_t(0) << first);
            while (!ends)
                ends = breaks[++stopWord];
            const unsigned stopBit = unsigned(__builtin_ctzll(ends));
            const qsizetype start = w * wordChars + first;
            const qsizetype stop = stopWord * wordChars + stopBit;
            // Its first "=", if there is one before the end.
            qsizetype signWord = w;
            uint64_t sign = signs[w] & (~uint64_t(0) << first);
            while (!sign && signWord < stopWord)
                sign = signs[++signWord];
            const qsizetype eq = sign ? signWord * wordChars + __builtin_ctzll(sign) : stop;
            // Never empty: it begins with a character that is no break.
            const char16_t* line = text + pos + start;
            if (eq < stop)
                FItems.push_back(
                    {QStringView(line, eq - start), QStringView(line + (eq - start) + 1, stop - eq - 1)});
            else
                FItems.push_back({QStringView(line, stop - start), QStringView(line, stop - start)});
            w = stopWord;
            open = ~breaks[w] & (~uint64_t(0) << stopBit);
        }
    }
    // A longer section a line at a time, in a window of 32 characters from
    // its start: a mask of the line breaks and one of the "=" signs give the
    // line's end, its first "=" and the next line's start (past the breaks)
    // at once. A longer line, or one at the end of the text (the window
    // would read past it), is searched for.
    {
        const qsizetype n = FContent.size();
        while (pos < end) {
            if (n - pos >= 32) {
                // The second half only for a line longer than the first.
                uint32_t breaks = SectionMask16(text + pos, 13, lineFeed);
                if (!(breaks & ~1u))
                    breaks |= SectionMask16(text + pos + 16, 13, lineFeed) << 16;
                if (const qsizetype left = end - pos; left < 32)
                    breaks |= ~((uint32_t(1) << left) - 1u); // the section ends there
                if (breaks & 1u) {
                    // Breaks (the end of the line before, empty lines).
                    const uint32_t rest = ~breaks;
                    pos += rest ? __builtin_ctz(rest) : 32;
                    continue;
                }
                if (breaks) {
                    const int stop = __builtin_ctz(breaks);
                    uint32_t signs = SectionMask16(text + pos, u'=');
                    if (stop > 16 && !signs)
                        signs = SectionMask16(text + pos + 16, u'=') << 16;
                    signs &= (uint32_t(1) << stop) - 1u;
                    addLine(pos, pos + stop, signs ? pos + __builtin_ctz(signs) : -1);
                    const uint32_t next = ~breaks & (~uint32_t(0) << stop);
                    pos += next ? __builtin_ctz(next) : 32;
                    continue;
                }
            }
            addSearchedLine();
        }
        return true;
    }
#endif
    while (pos < end)
        addSearchedLine();
    return true;
}

// Loaders mostly ask for their keys in the order they were written: the item
// behind the last one found is looked at first. It is the first of its key
// unless an item before it has the same key, which the mark of the keys
// passed rules out (or has the items before looked at). Inline: it is the
// step of every value a loader reads.
[[gnu::always_inline]] inline bool TSectionItemDatei::TakeNextItem(const QString& Key, QStringView& Value,
                                                                    const uint32_t* Bit) {
    if (FItemCursor >= FItems.size())
        return false;
    const TItemView& next = FItems[FItemCursor];
    if (!SectionSameKey(next.Key, Key))
        return false;
    const uint32_t bit = Bit ? *Bit : SectionKeyBit(Key);
    // A marked bit may be another key's: the items passed are then looked at
    // for this one.
    if (KeyPassed(bit))
        for (size_t i = 0; i < FItemCursor; ++i)
            if (SectionSameKey(FItems[i].Key, Key))
                return false;
    MarkKeyPassed(bit);
    ++FItemCursor;
    Value = next.Value;
    return true;
}

bool TSectionItemDatei::FindItemView(const QString& Section, const QString& Key, QStringView& Value,
                                     int32_t SearchRangeLinesLimit, int32_t SearchRangeLineLengthLimit) {
    if (FMode != pdmReading)
        return false;
    // The values of a section are asked for one after the other under the
    // same string: its items are at hand without the search.
    if (!IsActualSectionString(Section) && !FindSection(Section, SearchRangeLinesLimit, SearchRangeLineLengthLimit))
        return false;
    if (TakeNextItem(Key, Value))
        return true;
    size_t found = FItems.size();
    if (FItems.size() < SectionItemIndexFrom) {
        // The lengths first: most keys of a section differ in length.
        for (size_t i = 0; i < FItems.size(); ++i)
            if (SectionSameKey(FItems[i].Key, Key)) {
                found = i;
                break;
            }
    } else {
        if (FItemIndex.isEmpty()) {
            FItemIndex.reserve(qsizetype(FItems.size()));
            // From the last to the first, so that the first of a key stays.
            for (size_t i = FItems.size(); i-- > 0;)
                FItemIndex.insert(FItems[i].Key, int(i));
        }
        if (const auto it = FItemIndex.constFind(QStringView(Key)); it != FItemIndex.constEnd())
            found = size_t(it.value());
    }
    if (found == FItems.size())
        return false;
    Value = FItems[found].Value;
    PassItemsBefore(found + 1);
    return true;
}

TSectionItemDatei::TKeys::TKeys(std::vector<QString> Keys) : FKeys(std::move(Keys)) {
    FBits.reserve(FKeys.size());
    for (const QString& key : FKeys)
        FBits.push_back(SectionKeyBit(key));
}

void TSectionItemDatei::FindItemViews(const QString& Section, const TKeys& Keys, QStringView* Values,
                                      bool* Found) {
    size_t i = 0;
    // The keys stored in the order asked for, behind the last one found: the
    // readers' first step, with the keys' marks made before.
    if (FMode == pdmReading && IsActualSectionString(Section))
        for (const size_t n = Keys.Count(); i < n && TakeNextItem(Keys.FKeys[i], Values[i], &Keys.FBits[i]); ++i)
            Found[i] = true;
    // The rest as the readers find them.
    for (; i < Keys.Count(); ++i) {
        Values[i] = QStringView();
        Found[i] = FindItemView(Section, Keys.FKeys[i], Values[i]);
    }
}

int64_t TSectionItemDatei::IntegerValue(const QString& Section, const QString& Item, QStringView Text,
                                        int64_t Default) {
    int64_t value = 0;
    if (ValueToInt64(Text, value))
        return value;
    // An empty value is no damage: the default was meant.
    if (!Text.trimmed().isEmpty())
        NoteDamagedValue(Section, Item);
    return Default;
}

void TSectionItemDatei::PassItemsBefore(size_t Index) {
    Index = std::min(Index, FItems.size());
    for (; FItemCursor < Index; ++FItemCursor)
        MarkKeyPassed(SectionKeyBit(FItems[FItemCursor].Key));
}

std::span<const TSectionItemDatei::TItemView> TSectionItemDatei::SectionItems(const QString& Section) {
    if (FMode != pdmReading)
        return {};
    if (!IsActualSectionString(Section) && !FindSection(Section))
        return {};
    return FItems;
}

void TSectionItemDatei::ItemsTakenBefore(size_t Index) {
    if (FMode == pdmReading)
        PassItemsBefore(Index);
}

bool TSectionItemDatei::FindItem(const QString& Section, const QString& Key, QString& Value,
                                 int32_t SearchRangeLinesLimit, int32_t SearchRangeLineLengthLimit) {
    QStringView view;
    if (!FindItemView(Section, Key, view, SearchRangeLinesLimit, SearchRangeLineLengthLimit))
        return false;
    Value = view.toString();
    return true;
}

bool TSectionItemDatei::WriteItemView(const QString& Section, QStringView Key, QStringView Value) {
    if (FMode != pdmWriting)
        return false;
    const bool sameSection =
        (Section.constData() == ActualSection.constData() && Section.size() == ActualSection.size()) ||
        Section == ActualSection;
    if (!sameSection) {
        // The key is checked before a new section's header is written: a
        // refused item writes nothing.
        if (!SectionKeyIsWritable(Key) || SectionHasLineBreak(Section))
            return RefuseItem(Section, Key);
        FindSection(Section, 100, -1);
    }
    // The common line in one piece: key, "=", value, CR LF. The key and the
    // value are checked where they are, before they are copied (reading the
    // line back from the buffer just written waits for the copy's stores).
    if (!SectionHasLineBreak(Value))
        if (char16_t* out = BeginPlainLine(Section, Key, size_t(Value.size()))) {
            // An empty view may have no data at all: memcpy must not see its
            // null pointer, even for zero bytes.
            if (!Value.isEmpty())
                std::memcpy(out, Value.utf16(), size_t(Value.size()) * 2);
            EndPlainLine(out + Value.size());
            return true;
        }
    if (!SectionKeyIsWritable(Key))
        return RefuseItem(Section, Key);
    const qsizetype start = qsizetype(FBuffer->Size);
    AppendText(Key);
    AppendText(u"=");
    if (SectionHasLineBreak(Value))
        AppendText(SectionEscapeLineBreaks(Value.toString()));
    else
        AppendText(Value);
    EndLine(start);
    StreamWhenFull();
    return true;
}

char16_t* TSectionItemDatei::BeginPlainLine(const QString& Section, QStringView Key, size_t MaxValueChars) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (FMode != pdmWriting || !FWideStringMode || (FBuffer->Size & 1) != 0 || !SectionKeyIsWritable(Key))
        return nullptr;
    const bool sameSection =
        (Section.constData() == ActualSection.constData() && Section.size() == ActualSection.size()) ||
        Section == ActualSection;
    if (!sameSection) {
        if (SectionHasLineBreak(Section))
            return nullptr;
        FindSection(Section, 100, -1);
    }
    const size_t keyBytes = size_t(Key.size()) * 2;
    const size_t end = FBuffer->Size + keyBytes + 2 + MaxValueChars * 2 + 4;
    if (end > FBuffer->Capacity && !FBuffer->Reserve(end))
        return nullptr;
    char* out = FBuffer->Data + FBuffer->Size;
    if (keyBytes > 0)
        std::memcpy(out, Key.utf16(), keyBytes);
    out += keyBytes;
    static const char equalsSign[2] = {'=', 0};
    std::memcpy(out, equalsSign, 2);
    return reinterpret_cast<char16_t*>(out + 2);
#else
    Q_UNUSED(Section);
    Q_UNUSED(Key);
    Q_UNUSED(MaxValueChars);
    return nullptr;
#endif
}

void TSectionItemDatei::EndPlainLine(const char16_t* ValueEnd) {
    char* out = reinterpret_cast<char*>(const_cast<char16_t*>(ValueEnd));
    static const char crlf[4] = {13, 0, 10, 0};
    std::memcpy(out, crlf, 4);
    FBuffer->Size = size_t(out + 4 - FBuffer->Data);
    if (FBuffer->Size >= SectionStreamChunk)
        StreamWhenFull();
}

bool TSectionItemDatei::RefuseItem(const QString& Section, QStringView Key) {
    LogWriting(QStringLiteral("TSectionItemDatei.WriteItem(") + Section + QStringLiteral(", ") + Key.toString() +
              QStringLiteral(") refused: a key may not contain \"=\" or a line break or begin with \"[\""));
    return false;
}

void TSectionItemDatei::LogWriting(const QString& Text) {
    if (FPiece)
        FPieceLog.append(Text);
    else
        GlobalLog(Text);
}

void TSectionItemDatei::BeginPiece(const QString& PreviousSection, bool NoteSections) {
    if (FMode != pdmIdle && !FPiece)
        return;
    FPiece = true;
    FMode = pdmWriting;
    FWideStringMode = true;
    ShowProgressBar_Mode = false;
    Version_Merker = SectionVersionDefault;
    ActualSection = PreviousSection;
    FBuffer->Size = 0;
    FBuffer->Failed = false;
    FBuffer->Reserve(SectionStreamChunk);
    FPieceNotesSections = NoteSections;
    FPieceHeaders.clear();
    FPieceLog.clear();
}

void TSectionItemDatei::EndPiece() {
    if (!FPiece)
        return;
    FMode = pdmIdle;
    FBuffer->Size = 0;
    if (FBuffer->Capacity > 4 * SectionStreamChunk)
        FBuffer->Release();
    FPieceHeaders.clear();
    FPieceLog.clear();
    ActualSection.clear();
}

bool TSectionItemDatei::AppendPiece(TSectionItemDatei& Piece, const QString& PreviousSection) {
    if (FMode != pdmWriting || FPiece || !FWideStringMode || (FBuffer->Size & 1) != 0 || !Piece.FPiece ||
        ActualSection != PreviousSection)
        return false;
    for (const QString& text : Piece.FPieceLog)
        GlobalLog(text);
    if (Piece.FBuffer->Failed)
        FBuffer->Failed = true;
    const char* data = Piece.FBuffer->Data;
    const size_t size = Piece.FBuffer->Size;
    if (ProgressWanted())
        for (const size_t at : Piece.FPieceHeaders) {
            if (!ProgressDue(psWritten))
                continue;
            // "[" + name + "]" CR LF: the name ends at the last "]" of the
            // line (a name has no line break).
            const auto* line = reinterpret_cast<const char16_t*>(data + at);
            const auto* end = reinterpret_cast<const char16_t*>(data + size);
            const char16_t* cr = std::find(line, end, u'\r');
            const qsizetype n = std::max<qsizetype>(qsizetype(cr - line) - 2, 0);
            ShowSectionProgress(QStringLiteral("Writing Section") + QLatin1Char('[') +
                                QString::fromUtf16(line + 1, n) + QLatin1Char(']'));
        }
    // In steps that fill the buffer to a piece of the new file at a time.
    for (size_t done = 0; done < size;) {
        const size_t room = SectionStreamChunk - std::min(FBuffer->Size, SectionStreamChunk);
        const size_t n = std::min(size - done, room > 0 ? room : SectionStreamChunk);
        FBuffer->Append(data + done, n);
        done += n;
        StreamWhenFull();
    }
    ActualSection = Piece.ActualSection;
    ActualSectionFilePosition = uint64_t(FFlushedBytes + FBuffer->Size);
    return true;
}

bool TSectionItemDatei::WriteItem(const QString& Section, const QString& Key, const QString& Value) {
    return WriteItemView(Section, Key, Value);
}

// ---------------------------------------------------------------------------
// Typed values

void TSectionItemDatei::WriteBoolean(const QString& Section, const QString& Item, bool Value) {
    if (char16_t* out = BeginPlainLine(Section, Item, 1)) {
        *out = Value ? u'1' : u'0';
        EndPlainLine(out + 1);
    } else {
        WriteItemView(Section, Item, Value ? QStringView(u"1") : QStringView(u"0"));
    }
}

void TSectionItemDatei::WriteBoolean(const QString& Section, const QString& Item, bool Value,
                                     bool CompValue) {
    if (Value != CompValue)
        WriteBoolean(Section, Item, Value);
}

bool TSectionItemDatei::ReadBoolean(const QString& Section, const QString& Item, bool Default,
                                    int32_t SearchRangeLinesLimit, int32_t SearchRangeLineLengthLimit) {
    QStringView text;
    if (!FindItemView(Section, Item, text, SearchRangeLinesLimit, SearchRangeLineLengthLimit))
        return Default;
    return BooleanValue(text);
}

void TSectionItemDatei::WriteInteger(const QString& Section, const QString& Item, int64_t Value) {
    if (char16_t* out = BeginPlainLine(Section, Item, 20)) {
        EndPlainLine(SectionIntToUtf16(Value, out));
    } else {
        char16_t digits[24];
        WriteItemView(Section, Item, QStringView(digits, SectionIntToUtf16(Value, digits)));
    }
}

void TSectionItemDatei::WriteInteger(const QString& Section, const QString& Item, int64_t Value,
                                     int64_t CompValue) {
    if (Value != CompValue)
        WriteInteger(Section, Item, Value);
}

int64_t TSectionItemDatei::ReadInteger(const QString& Section, const QString& Item, int64_t Default) {
    QStringView text;
    if (!FindItemView(Section, Item, text))
        return Default;
    return IntegerValue(Section, Item, text, Default);
}

void TSectionItemDatei::WriteFloat(const QString& Section, const QString& Item, double Value) {
    // Every double has a text form (FloatToText), made here without a
    // temporary string.
    char latin[FloatGeneralTextMax];
    const int n = FloatToGeneralChars(Value, latin);
    char16_t text[FloatGeneralTextMax];
    char16_t* out = BeginPlainLine(Section, Item, size_t(n));
    for (int i = 0; i < n; ++i)
        (out ? out : text)[i] = char16_t(uchar(latin[i]));
    if (out)
        EndPlainLine(out + n);
    else
        WriteItemView(Section, Item, QStringView(text, n));
}

void TSectionItemDatei::WriteFloat(const QString& Section, const QString& Item, double Value,
                                   double CompValue) {
    if (Value != CompValue || std::isnan(Value) || std::isnan(CompValue))
        WriteFloat(Section, Item, Value);
}

double TSectionItemDatei::ReadFloat(const QString& Section, const QString& Item, double Default) {
    QStringView text;
    if (!FindItemView(Section, Item, text))
        return Default;
    return FloatValue(Section, Item, text, Default);
}

void TSectionItemDatei::ReadFloats(const QString& Section, const QString* Items, size_t Count,
                                   double* Values) {
    for (size_t i = 0; i < Count; ++i) {
        QStringView text;
        // The section entered and the next item the one asked for: taken at
        // once; anything else goes the readers' way.
        if (FMode == pdmReading && IsActualSectionString(Section) && TakeNextItem(Items[i], text))
            Values[i] = FloatValue(Section, Items[i], text, Values[i]);
        else
            Values[i] = ReadFloat(Section, Items[i], Values[i]);
    }
}

double TSectionItemDatei::FloatValue(const QString& Section, const QString& Item, QStringView Text,
                                     double Default) {
    double value = 0;
    // Most stored values are a single digit, "0" above all.
    if (Text.size() == 1 && Text[0].unicode() >= u'0' && Text[0].unicode() <= u'9')
        return double(Text[0].unicode() - u'0');
    if (!GeneralTextToFloat(Text, value, true, true)) {
        if (!Text.trimmed().isEmpty())
            NoteDamagedValue(Section, Item);
        return Default;
    }
    // Infinity and not-a-number would poison every position computed from
    // the value: the default takes their place.
    if (!std::isfinite(value)) {
        SectionLogDamaged(QStringLiteral("ReadFloat"), Section, Item, Text.toString());
        NoteDamagedValue(Section, Item);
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
    QStringView text;
    return FindItemView(Section, Item, text) ? ValueToText(text) : Default;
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
            NoteDamagedValue(Section, Item);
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
        NoteDamagedValue(Section, Item);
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
            NoteDamagedValue(Section, Item);
            return false;
        }
        high = n;
        width = 3;
    }
    TDynByteArray bytes(size_t(high + 1));
    if (!SectionParseBytes(text, width, high + 1, bytes.data())) {
        SectionLogDamaged(QStringLiteral("ReadByteArray"), Section, Item, QStringLiteral("not a byte"));
        NoteDamagedValue(Section, Item);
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
        NoteDamagedValue(Section, Item);
        return false;
    }
    TDynIntegerArray values;
    values.reserve(size_t(high + 1));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        int64_t v = 0;
        if (!TextToInt64(parts[i], v) || v < INT32_MIN || v > INT32_MAX) {
            SectionLogDamaged(QStringLiteral("ReadIntegerArray"), Section, Item, parts[i]);
            NoteDamagedValue(Section, Item);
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
