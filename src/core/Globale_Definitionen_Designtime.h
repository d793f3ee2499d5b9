#pragma once

// The small conversions every window, editor and track uses to show and parse
// values the same way: position and duration texts, the gain scale
// (1024 = 0 dB) and its decibel texts, fixed-point numbers with "." whatever
// the locale, grouped integers, colours, and the digit spinner of the numeric
// entry fields. Stateless unless noted; none takes a lock.

#include <QRect>
#include <QString>
#include <cstdint>

namespace marlith {

// The display format of positions.
enum TZeitFormat : uint8_t { ZeitFormatSamples, ZeitFormatHMSHS, ZeitFormatMS };

// The largest position or duration: the largest 64-bit value divided by 1000.
inline constexpr int64_t MaxZeitValue = INT64_MAX / 1000;

// ---- Time and position texts ---------------------------------------------------

// Layout 0 "h:mm:ss.zzz", 1 "h:mm:ss.zz", 2 "h:mm:ss", 3 "mm:ss", 4 "mm:ss.zzz",
// 5 "mm:ss.zz", 6 "s.zz"; other layouts "unknown format". Layouts 3 to 6 drop
// the hours (6 also the minutes). A negative value gets a leading "-".
QString MSToDurationStr(int64_t Milliseconds, int Layout);
QString MSToTimeStr_HMSZ(int64_t Milliseconds);
// At least eight digits with "." before every group of three: 12345 gives
// "00.012.345".
QString IntToDottedStr8(int64_t Value);
// A position in samples as text in the given format. Values beyond
// MaxZeitValue show as that value behind "> " or "< ". A sample rate of 0 or
// less gives the empty text for the time formats.
QString SamplesToZeitFormatStr(int64_t Samples, int SampleRate, TZeitFormat Format, bool StripLeading);

// ---- Gain and level -----------------------------------------------------------------

int VolumeToPercent(int Volume);
int PercentToVolume(double Percent);
int DBToVolume(double DB);
// -10000 stands for silence.
double VolumeToDB(int Volume);
// "0.00 dB", or "-inf. dB" for silence.
QString VolumeToDBStr(int Volume);
// Reads "-6 dB", "-6.5", " 3 dB "; a text that is no number gives 0. Always true.
bool DBStrToVolume(const QString& Text, int& Volume);
double PeakToDB(int Sample);
QString PeakToDBStr(int Sample);
// Level scale: 0 is unity, -10000 silence; level = 1447 * ln(factor).
float LevelToLinearFactor(float Level);
int LinearFactorToLevel(float Factor);

// ---- Number texts ----------------------------------------------------------------------

// Value with 12 significant digits and Digits decimals, "." as separator.
// Strip removes trailing zeros (keeping one decimal with KeepOneDecimal);
// without Strip two zeros stand in front ("001.50", "-001.50") so a carry into
// a new leading digit has room in the numeric entry fields.
QString FloatToStrDot(float Value, bool Strip, int Digits, bool KeepOneDecimal = false);
// Value with 12 significant digits and exactly Digits decimals, "." as
// separator, halves away from zero, no sign on a zero ("1.0000000", "-2.3").
QString FloatToStrFixed(double Value, int Digits);
// Zero-padded to Precision whole digits: (1.5, 3, 2) gives "001.50".
QString FloatToStrZeroPadded(float Value, int Precision, int Digits);
// Thousands separated by the user's thousands separator.
QString IntToStrGrouped(int Value);

// ---- Colours -------------------------------------------------------------------------------

// A stored colour value: red in the low byte; the high byte 0xFF marks a
// system colour whose index is in the low byte.
using TColor = uint32_t;
inline constexpr TColor clSystemColor = 0xFF000000u;
// The system colour of the gradient of active window captions.
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27u;

// Resolves system colours; installed by the user interface (palette colours).
// Without it a system colour resolves to black.
using TSystemColorResolver = TColor (*)(int SystemColorIndex);
void SetSystemColorResolver(TSystemColorResolver Resolver);

TColor ColorToRGBValue(TColor Color);
// Red in the low byte -> 0xFFRRGGBB.
uint32_t ColorToOpaqueARGB(TColor Color);
// Lightens a colour darker than Lower and darkens one brighter than Upper
// (luminance 0..1; values above 1 are percent), channels clamped to Min..Max.
uint32_t AdjustColorLuminance(uint32_t ColorARGB, float Lower, float Upper, uint8_t Min, uint8_t Max);
// The program's highlight colour (red in the low byte).
TColor HighlightColor();
void UpdateHighlightColor();

// ---- Input ------------------------------------------------------------------------------------

// The virtual-key codes of the logical left and right mouse buttons.
int LeftMouseButtonKey();
int RightMouseButtonKey();
// Reads whether the system swaps the mouse buttons; Linux gives the program
// no such setting, so the keys stay 1 and 2 and the result is 0.
int UpdateMouseButtonSwap();
int16_t GetAsyncKeyStateIfAppActive(int Key);

// A procedure that may adjust window rectangles (installed by the window
// framework; none by default).
using TAdjustWindowRectProc = QRect (*)(const QRect& Rect);
void SetAdjustWindowRectProc(TAdjustWindowRectProc Proc);
void AdjustWindowRectHook(QRect& Result, const QRect& Rect);

// The digit spinner on a text and its caret (number of characters left of
// the caret): raises or lowers the number by one unit of the digit left of
// the caret, with carry and borrow across the digits to the left. Returns
// false when nothing changed. The numeric entry field's widget wrapper lives
// with the user interface.
bool SpinDigitInText(QString& Text, int& Caret, int Delta);

} // namespace marlith
