/*
 * Turns a text with style tags into letter placements: one walk over the characters tracks the
 * pen, the style and the current line, and either measures the text or hands letters with a world
 * matrix to the sink. When the extents ask for an update, the walk runs once without drawing to
 * get the text's size, then again to draw, because vertical alignment and scaling depend on that
 * size. An autoscroller can shift the text by a clock and draw further copies, each continuing
 * from where the last one ended. Its values may come from a process-wide hook, which is guarded by
 * a mutex.
 */
#include "render/fonts/ZRL_SurfaceFont_Layout.h"

#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace marlith {

namespace surface_font_layout {

bool IsLineBreak(QChar C) {
    return C == QLatin1Char('\n') || C == QLatin1Char('\r');
}

// The result leaves out the style's TextScale, which callers multiply in where they need it. With
// CellIncX 0.5, CharacterSpacing 1 and BlankSpacing 2, a blank gives 1.0 and a letter 0.5. A
// negative CharacterSpacing gives a negative step.
float Advance(const TZRL_SurfaceFont_LayoutLetter& L, QChar C, const TZRL_SurfaceFont_LayoutSettings& S) {
    float d = L.CellIncX * S.CharacterSpacing;
    if (C == QLatin1Char(' '))
        d *= S.BlankSpacing;
    return d;
}

// Fractions are dropped (2.9 gives 2), negatives and NaN give 0, and positive infinity gives the
// maximum. The clamp comes before the cast, since converting a float too large for int32_t is
// undefined.
int32_t CappedRepeats(float Repeats) {
    if (!std::isfinite(Repeats) || Repeats < 0.0f)
        return Repeats > 0.0f ? ZRL_SurfaceFont_MaxAutoscrollerRepeats : 0;
    return static_cast<int32_t>(std::min<float>(std::trunc(Repeats), float(ZRL_SurfaceFont_MaxAutoscrollerRepeats)));
}

} // namespace surface_font_layout

using namespace surface_font_layout;

namespace surface_font_layout {

// Guards ObjectDeviceHookInstalled, which may be replaced while another thread is laying out text.
std::mutex ObjectDeviceHookLock;
TZRL_SurfaceFont_ObjectDeviceHook ObjectDeviceHookInstalled;

} // namespace surface_font_layout

void SetSurfaceFontObjectDeviceHook(TZRL_SurfaceFont_ObjectDeviceHook Hook) {
    std::lock_guard<std::mutex> lock(ObjectDeviceHookLock);
    ObjectDeviceHookInstalled = std::move(Hook);
}

// Address 3 gives "AS3", the name under which the source below asks the hook for a clock position.
QString ZRL_SurfaceFont_AutoscrollerClockName(int32_t Address) {
    return QStringLiteral("AS") + QString::number(Address);
}

TZRL_SurfaceFont_AutoscrollerSource SurfaceFontAutoscrollerFromObjectDevices() {
    return [](int32_t Address, TZRL_SurfaceFont_AutoscrollerValues& Values) {
        TZRL_SurfaceFont_ObjectDeviceHook hook;
        {
            // The hook is copied under the lock and called after it is released. A callback can
            // thus install another hook without deadlocking on this non-recursive mutex.
            std::lock_guard<std::mutex> lock(ObjectDeviceHookLock);
            hook = ObjectDeviceHookInstalled;
        }
        TQuovanta_FadeParametersStatus fade;
        // Without a hook, or when it has no values for the address, the text is laid out
        // unscrolled.
        if (!hook.FadeParameters || !hook.FadeParameters(Address, fade))
            return false;
        Values.Offset = fade.Autoscroller_Offset;
        Values.Repeats = fade.Autoscroller_Repeats;
        Values.LimitLo = fade.Autoscroller_Limit_Lo;
        Values.LimitHi = fade.Autoscroller_Limit_Hi;
        // Cleared first, so that a reused Values does not keep an earlier clock when no position
        // is available.
        Values.ClockSeconds.reset();
        if (hook.SlaveClockPosition)
            if (const auto position = hook.SlaveClockPosition(ZRL_SurfaceFont_AutoscrollerClockName(Address)))
                Values.ClockSeconds = double(*position) / 10000000.0;
        return true;
    };
}

// Brings Y into a window one period long by whole periods, so the picture repeats without a jump.
// Period 2, Repeats 1 and a positive LineSpacing give limit 2; Y = 7 leaves a remainder of 1 and
// returns 3, and Y = -5 also returns 3. With LineSpacing at or below 0 the window starts at -2
// instead.
float ZRL_SurfaceFont_WrapScroll(float Y, float Period, float Repeats, float LineSpacing) {
    if (!(Period > 0.0f) || !std::isfinite(Y))
        return Y;
    float limit = Period * 0.5f * float(CappedRepeats(Repeats) + 1);
    if (LineSpacing <= 0.0f)
        limit = -limit;
    // Into [limit, limit + Period), in one step however far away Y is.
    float r = std::fmod(Y - limit, Period);
    // fmod keeps the sign of its first argument, so a Y below the limit needs one period added.
    if (r < 0.0f)
        r += Period;
    return limit + r;
}

// Gives the width from Pos to the end of that line, by a line break, a wrap or the end of the
// text. Its wrap rule has to agree with the one in Pass, or aligned lines would be placed by the
// wrong width.
float ZRL_SurfaceFont_MeasureLine(const QString& Text, int Pos, const TZRL_SurfaceFont_LayoutSettings& Settings,
                                  const TZRL_SurfaceFont_XMLFormatData& Tags, const TZRL_SurfaceFont_TextStyle& Current,
                                  const TZRL_SurfaceFont_TextStyle_Stack& Stack,
                                  const TZRL_SurfaceFont_LetterLookup& Lookup) {
    // Style and stack are copies: tags met while looking ahead must not change the caller's state,
    // which reaches the same tags later.
    TZRL_SurfaceFont_TextStyle style = Current;
    TZRL_SurfaceFont_TextStyle_Stack stack = Stack.CloneFrom();
    float sum = 0.0f;
    const int n = static_cast<int>(Text.size());
    int i = Pos;
    while (i < n) {
        if (Text[i] == QChar(0) || IsLineBreak(Text[i]))
            break;
        if (Text[i] == QLatin1Char('<') && Tags.Count() > 0) {
            const auto r = ZRL_SurfaceFont_Markup(Text, i, Tags, style, stack);
            if (r.LineBreakFollows || i >= n)
                break;
            continue;
        }
        const QChar c = Text[i];
        if (const TZRL_SurfaceFont_LayoutLetter* l = Lookup(c.unicode())) {
            const float advance = Advance(*l, c, Settings) * static_cast<float>(style.TextScale);
            sum += advance;
            // Tested after the letter is added, so a line runs past the limit to the next blank or
            // hyphen and words stay whole. With a limit of 2.0 and 0.5 for each character, "abcde
            // fg" ends at the blank with 3.0, and 2.5 is returned.
            if (Settings.MaxLineWidth > 0.0f && sum >= Settings.MaxLineWidth &&
                (c == QLatin1Char(' ') || c == QLatin1Char('-'))) {
                // The blank the line wraps at ends it unseen: centred and
                // right-aligned lines are placed by their letters, so that
                // wrapped lines line up with the text's last line. A
                // hyphen shows and keeps its place.
                if (c == QLatin1Char(' '))
                    sum -= advance;
                break;
            }
        }
        ++i;
    }
    return sum;
}

namespace surface_font_layout {

// The running state of one call.
class TLayoutRun {
public:
    // Holds references to the input, lookup, extents and sink, and a pointer to the default style,
    // so all of them must outlive the run. Without tags the table stays empty.
    TLayoutRun(const TZRL_SurfaceFont_LayoutInput& In, const TZRL_SurfaceFont_LetterLookup& Lookup,
               TZRL_SurfaceFont_Extents& Ext, TZRL_SurfaceFont_LayoutSink& Sink)
        : In(In), S(In.Settings), Lookup(Lookup), Ext(Ext), Sink(Sink), Style(In.DefaultStyle),
          Stack(&In.DefaultStyle) {
        if (In.Tags)
            Tags = *In.Tags;
    }

    HRESULT Run();

private:
    // Moves y down, as y grows upwards. OffsetDown is in line heights and is not scaled:
    // LineHeight 1, TextScale 2, LineSpacing 1 and OffsetDown 0.25 lower y by 2.25.
    void NextLine() {
        y -= TextScale * S.LineSpacing * S.LineHeight + OffsetDown * S.LineHeight;
    }
    float StartY() const;
    void AutoscrollerStep();
    void Rebuild();
    HRESULT Pass();

    const TZRL_SurfaceFont_LayoutInput& In;
    const TZRL_SurfaceFont_LayoutSettings& S;
    const TZRL_SurfaceFont_LetterLookup& Lookup;
    TZRL_SurfaceFont_Extents& Ext;
    TZRL_SurfaceFont_LayoutSink& Sink;
    TZRL_SurfaceFont_XMLFormatData Tags;
    TZRL_SurfaceFont_TextStyle Style;
    TZRL_SurfaceFont_TextStyle_Stack Stack;

    bool Measuring = false;
    // Makes the first character of the measuring and of the drawing go through the style step even
    // without a tag.
    bool ApplyStyle = true;
    bool NewLine = true, RebuildFlag = true, SkipBlank = false;
    int32_t PassCounter = 0;
    float x = 0, y = 0, w = 0;
    float TextScale = 1, OffsetUp = 0, OffsetDown = 0;
    int32_t LettersOnLine = 0;
    // B is the world matrix divided by the text size and stays fixed during a pass. M is B moved
    // to the pen; it is rebuilt after a break or style change and otherwise stepped letter by
    // letter.
    TD3DMatrix B{}, M{};
    // The autoscroller of this call: values read once, active only with a
    // device and a positive period.
    bool ScrollerRead = false, ScrollerActive = false;
    TZRL_SurfaceFont_AutoscrollerValues Scroller;
    int32_t Repeats = 0;
};

// The two "complete" alignments use TotalY, so this is called only once the measuring is done.
// TotalY is the drop from the first line to the last: three lines of height 1 at spacing 1 give 2,
// not 3.
float TLayoutRun::StartY() const {
    switch (S.AlignY) {
    case sfayTopAligned:
        return -S.BaseLineY;
    case sfayCentered:
        return -S.BaseLineY * 0.5f;
    case sfayBottomAligned:
        return 0.0f;
    case sfayCenteredComplete:
        return -S.BaseLineY * 0.5f + Ext.TotalY * 0.5f;
    case sfayBottomAlignedComplete:
        return Ext.TotalY;
    }
    return 0.0f;
}

// Does nothing while measuring, since the period needs the final TotalY. Values are read on the
// first drawing pass and kept, so that all copies in one call use the same clock and offset.
void TLayoutRun::AutoscrollerStep() {
    if (Ext.NeedsUpdate || In.AutoscrollerAddress < 0)
        return;
    if (!ScrollerRead) {
        ScrollerRead = true;
        ScrollerActive = In.Autoscroller && In.Autoscroller(In.AutoscrollerAddress, Scroller);
        if (ScrollerActive) {
            const float period = std::fabs(Ext.TotalY + Scroller.Offset * S.LineSpacing);
            // A period of 0 (or none at all) cannot scroll or repeat.
            ScrollerActive = period > 0.0f && std::isfinite(period);
            Repeats = CappedRepeats(Scroller.Repeats);
            if (ScrollerActive && Scroller.ClockSeconds) {
                y += static_cast<float>(*Scroller.ClockSeconds);
                y = ZRL_SurfaceFont_WrapScroll(y, period, Scroller.Repeats, S.LineSpacing);
            }
        }
    } else if (ScrollerActive && Scroller.Offset != 0.0f) {
        // y still stands at the end of the previous copy. With TotalY 4, Offset 1 and LineSpacing
        // 1 the next copy starts 4 + 1 = 5 below the last, exactly one period.
        y -= Scroller.Offset * S.LineSpacing;
    }
    ++PassCounter;
}

void TLayoutRun::Rebuild() {
    TD3DMatrix t;
    D3DMatrixTranslation(t, x, y, 0.0f);
    D3DMatrixMultiply(M, B, t);
    // Scaled after the translation is in, so TextScale changes the letter's size but not the pen
    // position.
    M.m[0][0] = B.m[0][0] * TextScale;
    M.m[1][1] = B.m[1][1] * TextScale;
}

// Walks the whole text once. y is deliberately not reset here: Run sets it before the first pass,
// and repeated copies continue from it.
HRESULT TLayoutRun::Pass() {
    x = w = 0.0f;
    NewLine = RebuildFlag = true;
    AutoscrollerStep();
    TextScale = static_cast<float>(Style.TextScale);
    OffsetDown = static_cast<float>(Style.TextLineOffsetDown);
    LettersOnLine = 0;
    // Every pass starts from the kept material in the style in force (a
    // copy that starts inside an open tag keeps that tag's colour).
    if (!ApplyStyle)
        Sink.SetStyleColor(Style.TextColor);
    const float factor = std::max(Ext.szx, Ext.szy);
    TD3DMatrix scale;
    // A single line with ScalingType below 1 measures a height of 0; the text then keeps its size
    // instead of being divided by zero.
    const float inv = factor > 0.0f && std::isfinite(factor) ? 1.0f / factor : 1.0f;
    D3DMatrixScaling(scale, inv, inv, inv);
    D3DMatrixMultiply(B, In.World, scale);
    TD3DMatrix t;
    D3DMatrixTranslation(t, x, y, 0.0f);
    D3DMatrixMultiply(M, B, t);

    const QString& text = In.Text;
    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n) {
        // 1. Line breaks.
        if (IsLineBreak(text[i])) {
            NewLine = true;
            LettersOnLine = 0;
            // Only the line feed moves down, so CR LF counts as one line step.
            if (text[i] == QLatin1Char('\n'))
                NextLine();
            ++i;
            continue;
        }
        // 2. The blank right after a wrap.
        if (SkipBlank) {
            SkipBlank = false;
            if (text[i] == QLatin1Char(' ')) {
                ++i;
                continue;
            }
        }
        // 3. Tags.
        const float oldScale = TextScale;
        const auto markup = ZRL_SurfaceFont_Markup(text, i, Tags, Style, Stack);
        // 4. A new style.
        if (markup.TagHandled || ApplyStyle) {
            if (markup.LineBreakFollows) {
                LettersOnLine = 0;
                NewLine = true;
                // Runs before the new scale and offsets are taken over, so the step down belongs
                // to the line that ends.
                NextLine();
                ++i;
            }
            // Swaps the old line height for the new one. From scale 1 to 2 with LineHeight and
            // LineSpacing 1, y drops by 1 to make room for the taller letters; going back to 1
            // raises it again.
            y += S.LineHeight * oldScale * S.LineSpacing;
            TextScale = static_cast<float>(Style.TextScale);
            OffsetUp = static_cast<float>(Style.TextLineOffsetUp);
            OffsetDown = static_cast<float>(Style.TextLineOffsetDown);
            y -= S.LineHeight * TextScale * S.LineSpacing;
            // OffsetUp applies only to a tag opened before the line's first letter, as letters
            // already placed cannot be moved.
            if (markup.TagHandled && !markup.EndTag && LettersOnLine == 0) {
                y -= OffsetUp * S.LineHeight;
                NewLine = true;
            }
            RebuildFlag = true;
            Sink.SetStyleColor(Style.TextColor);
            ApplyStyle = false;
        }
        if (i >= n)
            break;
        const QChar c = text[i];
        // A line break behind an unknown construct still breaks the line.
        if (IsLineBreak(c))
            continue;
        // Characters without a letter take no width and leave NewLine set, so alignment waits for
        // the first one that has a letter.
        const TZRL_SurfaceFont_LayoutLetter* letter = c == QChar(0) ? nullptr : Lookup(c.unicode());
        if (letter) {
            // 5.1 Line start: alignment.
            if (NewLine) {
                // Measured here, after any tags at the line start, so that the width uses the
                // style the line begins with. A width of 3 puts x at -1.5 when centred and -3 when
                // right-aligned.
                const float width = ZRL_SurfaceFont_MeasureLine(text, i, S, Tags, Style, Stack, Lookup);
                if (Measuring)
                    Ext.TotalX = std::max(Ext.TotalX, width);
                else
                    x = S.AlignX == sfaxLeftAligned ? 0.0f : S.AlignX == sfaxCentered ? -width / 2.0f : -width;
                w = 0.0f;
                RebuildFlag = true;
                NewLine = false;
            }
            // 5.2 Drawing.
            if (!Measuring) {
                if (RebuildFlag) {
                    Rebuild();
                    RebuildFlag = false;
                }
                // Equal limits switch the band off. Otherwise y must lie strictly between them;
                // letters outside are not drawn but still advance the pen.
                const bool band = !ScrollerActive || Scroller.LimitLo == Scroller.LimitHi ||
                                  (Scroller.LimitLo < y && y < Scroller.LimitHi);
                if (letter->HasMesh && band) {
                    TZRL_SurfaceFont_LetterPlacement p;
                    p.Letter = c.unicode();
                    p.X = x;
                    p.Y = y;
                    p.TextScale = TextScale;
                    // The first copy is 0, as is text without an autoscroller, where PassCounter
                    // stays 0.
                    p.Pass = std::max(PassCounter - 1, 0);
                    p.World = M;
                    const HRESULT hr = Sink.DrawLetter(p);
                    if (FAILED(hr))
                        return hr;
                }
            }
            // 5.3 Advance.
            const float cs = S.CharacterSpacing;
            std::optional<float> d;
            if (cs > 0.0f) {
                d = Advance(*letter, c, S);
            } else if (cs < 0.0f && i + 1 < n) {
                const QChar next = text[i + 1];
                if (next != QChar(0) && !IsLineBreak(next))
                    if (const TZRL_SurfaceFont_LayoutLetter* nl = Lookup(next.unicode()))
                        d = Advance(*nl, next, S);
            }
            if (d) {
                x += *d;
                w += *d * TextScale;
                TD3DMatrix step;
                D3DMatrixTranslation(step, *d, 0.0f, 0.0f);
                D3DMatrixMultiply(M, M, step);
            }
            // 5.4 Wrap after a blank or hyphen.
            ++LettersOnLine;
            // w is negative for leftward text, hence the absolute value.
            if (S.MaxLineWidth > 0.0f && std::fabs(w) >= S.MaxLineWidth &&
                (c == QLatin1Char(' ') || c == QLatin1Char('-'))) {
                NextLine();
                RebuildFlag = NewLine = SkipBlank = true;
                LettersOnLine = 0;
            }
        }
        ++i;
    }
    return S_OK;
}

// Takes at most two rounds: one to measure if asked for, then one to draw. A failure from the sink
// ends it at once.
HRESULT TLayoutRun::Run() {
    if (Ext.NeedsUpdate) {
        Ext.szx = 0.0f;
        Ext.szy = S.ScalingType > 0 ? S.LineHeight * float(S.ScalingType) : S.LineHeight;
        Ext.TotalX = Ext.TotalY = 0.0f;
    }
    for (;;) {
        Measuring = Ext.NeedsUpdate;
        y = Measuring ? 0.0f : StartY();
        for (;;) {
            const HRESULT hr = Pass();
            if (FAILED(hr))
                return hr;
            if (Ext.NeedsUpdate)
                break;
            // Repeats counts the extra copies: with 2, PassCounter is 1, 2 and 3 after the passes,
            // so three copies are drawn.
            if (!(ScrollerActive && PassCounter <= Repeats))
                return S_OK;
        }
        // Later calls with these extents skip the measuring, so the caller must set the flag again
        // when the text or settings change.
        Ext.NeedsUpdate = false;
        // The drawing starts as a later call would: a tag the text leaves
        // open must not carry over from the measuring into the letters.
        Stack.ClearStack();
        Style = In.DefaultStyle;
        ApplyStyle = true;
        Ext.TotalY = -y;
        if (S.ScalingType < 1)
            Ext.szy = std::fabs(Ext.TotalY);
        Ext.sTextSizeFactor = std::max(Ext.szx, Ext.szy);
    }
}

} // namespace surface_font_layout

// Extents are read and written: pass the same object again to reuse its measurements. The result
// is S_OK or the first failure from the sink, after which no more letters are sent.
HRESULT ZRL_SurfaceFont_Layout(const TZRL_SurfaceFont_LayoutInput& Input, const TZRL_SurfaceFont_LetterLookup& Lookup,
                               TZRL_SurfaceFont_Extents& Extents, TZRL_SurfaceFont_LayoutSink& Sink) {
    surface_font_layout::TLayoutRun run(Input, Lookup, Extents, Sink);
    return run.Run();
}

} // namespace marlith
