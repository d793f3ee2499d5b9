#pragma once

// The renderer's log line and the one way render, sound and media results
// are checked.

#include "platform/gl/RenderTypes.h"

#include <QString>
#include <stdexcept>

namespace marlith {

// Raised by CheckDXResult when the caller asks for it.
class EDirectX : public std::runtime_error {
public:
    explicit EDirectX(const QString& Message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// Writes one log line tagged with the renderer's state: "KTR-Renderer[" play
// position "  #" frame "  Min-FPS: " rate "]", or "KTR-Renderer" when no
// renderer lives; a non-empty Source replaces the tag.
void RendererLog(const QString& Text, bool RefreshNow = false, const QString& Source = QString());

// The renderer's log routine: through RendererLog, or (UseRendererLog
// false) only as a passing status message that is not written to the file.
void RendererLogMessage(const QString& Text, bool UseRendererLog = true, bool RefreshNow = false,
                        const QString& Source = QString());

// "OK" for 0; otherwise "ERROR [" + eight upper-case hex digits + ": " +
// the name and description of the code (or "unknown") + "]".
QString DXErrorToStr(HRESULT Result);

// Checks a result: a failure is logged as CallerText + ": FAILED[0x" + code +
// ": " + DXErrorToStr + "]", shown in the program's message box when asked
// and called on the main thread, and raised as EDirectX when asked. A
// success is logged (CallerText + ": OK") only with LogSuccess. Answers the
// result.
HRESULT CheckDXResult(HRESULT Result, bool ShowMessageBox, bool RaiseException, const QString& CallerText,
                      bool LogSuccess = false, const QString& Source = QString());

// The time text of the log tag: "%d:%.2d:%.2d.%.3d", "-" before negative values.
QString RendererTimeText_HMSZ(int64_t Milliseconds);
// Fixed-point text of the absolute value rounded to Precision significant
// digits with Digits decimals, "0" in front up to Precision integer digits
// and "-" before negative values (59.94, 3, 2 gives "059.90").
QString RendererFloatText_ZeroPadded(float Value, int Precision, int Digits);

} // namespace marlith
