#pragma once

// The range models of the scroll/zoom bar and of the area bar, apart from
// their widgets: a visible window (Position, width Bereich) inside a 64-bit
// range (Min..Max), its events, its pixel conversions, the thumb geometry
// and the mouse drag arithmetic; the area bar adds the marked area, the
// locator, the overview and ruler strips and the ruler's tick step. The
// widgets in timeline/forms feed them the client size and the mouse and
// carry out what they ask (repaints, pointer moves, cursors, hints).

#include "core/Globale_Definitionen_Designtime.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace marlith {

// Fired after a value changed.
using TValueChangedEvent = std::function<void(void* Sender, int64_t FromValue, int64_t ToValue)>;
// Fired when the window is pushed past an end; true accepts ToValue (as the
// handler left it) as the new end.
using TValueChangeRequestEvent = std::function<bool(void* Sender, int64_t FromValue, int64_t& ToValue)>;

enum TScrollZoomBarStatus : uint8_t { szbsDisabled, szbsNormal, szbsHot, szbsPressed };

enum TScrollZoomModus : uint8_t {
    Idle,
    Position_absolut,
    Position_relativ,
    Bereich_absolut,
    Bereich_relativ,
    Scrollen_relativ,
    Scrollen_absolut,
    Locator_absolut
};

// The cursor a bar asks for over its zones.
enum class TScrollZoomCursor : uint8_t { Default, SizeHorizontal, SplitHorizontal };

// A waveform view a bar can drive (implemented by the wave views).
class TWaveViewLink {
public:
    virtual ~TWaveViewLink() = default;
    // Pushes the view's range into the bar.
    virtual void ScrollZoomBarAttached() = 0;
    // Takes the bar's Position and Bereich.
    virtual void ScrollZoomBarChanged() = 0;
    // Scrolls by view pixels; the pixels scrolled (0: nothing moved).
    virtual int32_t ScrollAbsolute(int32_t Pixels) = 0;
    virtual int32_t ScrollRelative(int32_t Pixels) = 0;
    // ----- the wave edit view shares the marked area and the locator -----
    virtual bool IsWaveEditView() const { return false; }
    virtual int32_t MarkedSampleStart() const { return 0; }
    virtual int32_t MarkedSampleStop() const { return 0; }
    virtual int32_t LocatorSample() const { return 0; }
    // Sets them with the view's push-back to the bar switched off.
    virtual void SetMarksFromBar(int32_t /*Locator*/, int32_t /*Start*/, int32_t /*Stop*/) {}
    // The exact (fractional) first visible sample, when the view has one.
    virtual bool ExactFirstVisibleSample(double& /*Sample*/) const { return false; }
};

// One mouse message as the bar sees it.
struct TScrollZoomMouse {
    enum Kind : uint8_t { Move, Press, Release } Type = Move;
    int32_t X = 0;
    int32_t Y = 0;
    bool Left = false;  // the left button is held
    bool Right = false; // the right button is held
    bool Ctrl = false;
};

// Rounds to the nearest integer, halves to the even neighbour, clamped to
// the 64-bit range.
int64_t RoundEvenClamped(double Value);

class TScrollZoomBarRange {
public:
    TScrollZoomBarRange();
    virtual ~TScrollZoomBarRange();
    TScrollZoomBarRange(const TScrollZoomBarRange&) = delete;
    TScrollZoomBarRange& operator=(const TScrollZoomBarRange&) = delete;

    int64_t Min() const { return FMin; }
    int64_t Max() const { return FMax; }
    int64_t Position() const { return FPosition; }
    int64_t Bereich() const { return FBereich; }
    void SetMin(int64_t Value);
    void SetMax(int64_t Value);
    void SetPosition(int64_t Value);
    void SetBereich(int64_t Value);
    void SetPositionBereich(int64_t NewPosition, int64_t NewBereich);

    // ----- geometry -----
    void SetClientSize(int32_t Width, int32_t Height);
    int32_t ClientWidth() const { return FWidth; }
    int32_t ClientHeight() const { return FHeight; }
    int32_t Hoehe_Overview() const { return FHoehe_Overview; }
    int32_t Hoehe_ZeitLeiste() const { return FHoehe_ZeitLeiste; }
    const QRect& Balken() const { return FBalken; }
    double PositionPixelFaktor() const { return FPositionPixelFaktor; }
    void CalcBalken();

    // ----- conversions (W = client width; a width of 0 answers 0) -----
    int32_t ValueToPixel(int64_t Value) const;
    int32_t ValueToBereichsPixel(int64_t Value) const;
    int64_t PixelToValue(int32_t Pixel) const;
    double PixelToValue_Bereich(int32_t Pixel) const;

    // ----- caption -----
    int32_t SampleRate = 0;
    const QString& StrBereich() const { return FStrBereich; }
    int32_t XLengthStrBereich() const { return FXLengthStrBereich; }
    // The caption's text width in pixels (the widget measures it).
    std::function<int32_t(const QString&)> TextWidth;
    void BuildCaption();
    // Rebuilds the caption when the global time format changed since.
    void CheckCaptionFormat();
    // Where the caption goes (x; y is 2).
    int32_t CaptionX() const;

    // ----- linked view -----
    TWaveViewLink* WaveViewControl() const { return FWaveViewControl; }
    virtual void SetWaveViewControl(TWaveViewLink* Value);
    bool Aktualisiere_WaveView = true;
    virtual void UpdateWaveView();

    // ----- mouse -----
    bool Active = true;
    TScrollZoomModus ScrollZoomModus() const { return FScrollZoomModus; }
    bool ButtonDown() const { return FButtonDown; }
    TScrollZoomCursor Cursor() const { return FCursor; }
    const QString& Hint() const { return FHint; }
    // Handles one mouse message.
    virtual void HandleMouse(const TScrollZoomMouse& Mouse);
    // Double click: the whole range.
    void ShowWholeRange();
    // The drag steps.
    void SetLeftEdgeToPixel(int32_t Px);
    void SetRightEdgeToPixel(int32_t Px, int64_t MinBereich);
    void SetThumbLeftToPixel(int32_t Px);
    int32_t ScrollAbsolutePixels(int32_t D);
    int32_t ScrollRelativePixels(int32_t D);

    // ----- events -----
    void* Sender = nullptr;
    TValueChangedEvent OnMinChanged, OnMaxChanged, OnPositionChanged, OnBereichChanged;
    TValueChangeRequestEvent OnPositionReachesMIN, OnPositionReachesMAX;
    // Requests to the widget: repaint (Now: at once), capture the mouse or
    // release it, put the pointer at client x.
    std::function<void(bool Now)> OnRepaint;
    std::function<void(bool Capture)> OnCapture;
    std::function<void(int32_t X)> OnMovePointer;
    // A plain bar repaints itself on position changes; derived bars leave
    // that to their owner.
    bool IsPlainBar = true;
    bool UpdateEventNeeded = false;
    int64_t OldBereich = 0;
    int64_t OldPosition = 0;

protected:
    void Repaint(bool Now = false) {
        if (OnRepaint)
            OnRepaint(Now);
    }
    // Moves the pointer: the drag measures from there.
    void MoveMouseToX(int32_t Px);
    void SetHoehen(int32_t Overview, int32_t ZeitLeiste) {
        FHoehe_Overview = Overview;
        FHoehe_ZeitLeiste = ZeitLeiste;
    }

    int64_t FMin = 0;
    int64_t FMax = 100;
    int64_t FPosition = 0;
    int64_t FBereich = 100;
    int32_t FWidth = 0;
    int32_t FHeight = 20;
    int32_t FHoehe_Overview = 0;
    int32_t FHoehe_ZeitLeiste = 0;
    bool FWithin_SetMinOrSetMax = false;
    TWaveViewLink* FWaveViewControl = nullptr;
    int32_t BasisXPos = 0;
    int32_t MausPosInScrollBar = 0;
    bool FButtonDown = false;
    int32_t XPixelPosOld = 0;

private:
    void SetHint(TScrollZoomCursor Cursor, const char* Hint);

    QRect FBalken;
    double FPositionPixelFaktor = 0;
    uint8_t mGlobalZeitFormat = 0;
    QString FStrBereich;
    int32_t FXLengthStrBereich = 0;
    bool MouseMoveRekursion = false;
    TScrollZoomModus FScrollZoomModus = Idle;
    TScrollZoomCursor FCursor = TScrollZoomCursor::Default;
    QString FHint;
};

// One tick of the time ruler and its label.
struct TRulerLabel {
    int64_t Position = 0; // the tick's position
    int32_t TickX = 0;    // its pixel column
    QString Text;         // its label
    QRect TextRect;       // where the label is drawn; empty when it is left out
};

// The area bar's model: the bar plus the marked area, the locator, the
// overview strip and the time ruler.
class TScrollZoomBereichBarRange : public TScrollZoomBarRange {
public:
    // PixelsPerInch: the screen density the ruler's sizes scale to.
    explicit TScrollZoomBereichBarRange(int32_t PixelsPerInch = 96);

    int64_t AreaStart() const { return FAreaStart; }
    int64_t AreaStop() const { return FAreaStop; }
    int64_t Locator() const { return FLocator; }
    void SetAreaStart(int64_t Value);
    void SetAreaStop(int64_t Value);
    void SetLocator(int64_t Value);
    // Limited to 0..Height - 8.
    void SetHoehe_Overview(int32_t Value);
    // At 96 pixels per inch; limited to 0..Height - 8.
    void SetHoehe_ZeitLeiste(int32_t Value);
    int32_t Hoehe_ZeitLeiste_SET() const { return FHoehe_ZeitLeiste_SET; }
    void ScaleForDpi(int32_t NewPPI);
    int32_t ZeitleisteTextDistance() const { return FZeitleisteTextDistance; }
    int32_t LocatorPixelPos() const { return FLocatorPixelPos; }
    // Strip tops as the layout gives them (before the dividing lines).
    int32_t Top_Overview() const;
    int32_t Top_ZeitLeiste() const;

    // The ruler's mapping: the owner's when installed.
    int32_t PositionToPixel(int64_t Position) const;
    // The ruler origin: the linked view's exact first sample, or Position.
    double RulerOrigin() const;
    // The units between two ticks for a visible width, bar width, label
    // distance and time format (SampleRate below 1 counts as 1).
    static int64_t TickStep(int64_t Bereich, int32_t Width, int32_t TextDistance, TZeitFormat Format,
                            int32_t SampleRate);
    // The next coarser step after Step: the next leading digit (of the
    // milliseconds in ZeitFormatHMSHS), so the labels stay round numbers.
    static int64_t CoarserTickStep(int64_t Step, TZeitFormat Format, int32_t SampleRate);
    // The ruler pixel of a position (the owner's mapping when installed).
    int32_t RulerPixel(int64_t Position) const;
    // The ticks of the visible window with their labels. The step is the
    // design's (TickStep), made coarser until the widest label and a gap
    // fit between two ticks, so labels never overlap at any zoom; a label
    // that either end of the bar would cut is left out (its tick stays).
    // LabelWidth measures a label in the ruler's font; TextTop and
    // TextHeight give the labels' row.
    std::vector<TRulerLabel> RulerLabels(TZeitFormat Format, const std::function<int32_t(const QString&)>& LabelWidth,
                                         int32_t TextTop, int32_t TextHeight) const;
    // Pixels from a label's tick to its text, and the least free pixels
    // between two labels.
    static constexpr int32_t RulerTextOffset = 3;
    static constexpr int32_t RulerLabelGap = 8;

    void SetWaveViewControl(TWaveViewLink* Value) override;
    void UpdateWaveView() override;
    void HandleMouse(const TScrollZoomMouse& Mouse) override;

    TValueChangedEvent OnAreaStartChanged, OnAreaStopChanged, OnLocatorChanged;
    std::function<void()> OnMausChangedLocator;
    std::function<int32_t(int64_t Position)> OnOwnPositionToPixelFunction;
    std::function<void(QPainter& Canvas, const QRect& Clip)> OnOwnPainting;
    // Whole-area invalidation without erasing.
    std::function<void()> OnInvalidate;

private:
    int64_t FAreaStart = 0;
    int64_t FAreaStop = 0;
    int64_t FLocator = -1;
    int32_t FLocatorPixelPos = 0;
    int32_t FPixelsPerInch = 96;
    int32_t FHoehe_ZeitLeiste_SET = 13;
    int32_t FZeitleisteTextDistance = 150;
};

} // namespace marlith
