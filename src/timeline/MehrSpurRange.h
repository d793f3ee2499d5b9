#pragma once

// The horizontal model of the timeline: the scrollable range, the visible
// window (left position and width), the locator, the previous locator and
// the marked area, all as 64-bit positions in 100-ns units. The area bar
// above the tracks holds the same values; every setter passes its value
// through the bar (which may limit it) and keeps the bar's value. The bar's
// notifications copy the user's drags back. Positions and pixels convert
// with the values of the last paint so that hit tests agree with what the
// tracks show. The multitrack control owns one.

#include "timeline/ScrollZoomBar.h"

#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace marlith {

class TCommandListmanager;

// How the view follows the locator.
enum TScrollMode : uint8_t { smNone, smPages, smSoft };

// What the range asks of the timeline around it.
class TMehrSpurRangeHost {
public:
    virtual ~TMehrSpurRangeHost() = default;
    virtual TScrollMode ScrollMode() const { return smPages; }
    // A mouse edit runs on the timeline (its mode is not idle).
    virtual bool MouseOperationInProgress() const { return false; }
    // The media manager or the scene manager plays.
    virtual bool IsPlaying() const { return false; }
    // The primary or the secondary mouse button is held.
    virtual bool MouseButtonHeld() const { return false; }
    virtual void InvalidateAllTracks() {}
    // Repaints the position range on every track.
    virtual void RepaintTracksRange(int64_t /*From*/, int64_t /*To*/) {}
    virtual void UpdateLocatorWindow(int32_t /*Mode*/) {}
    // The client width of the first track (-1: there are no tracks).
    virtual int32_t FirstTrackClientWidth() const { return -1; }
    // The command-list manager whose selected areas the bar marks.
    virtual TCommandListmanager* CommandListManager() const { return nullptr; }
    // Colour of selected commands (0x00BBGGRR).
    virtual uint32_t SelectedCommandColor() const { return 0x00FFFF; }
    // The project length and the units per second, for AdjustScrollBar.
    virtual int64_t ProjectLength() const { return 0; }
    virtual int32_t PositionUnitsPerSecond() const { return 10000000; }
};

class TMehrSpurRange {
public:
    explicit TMehrSpurRange(TMehrSpurRangeHost* AHost = nullptr);
    ~TMehrSpurRange();
    TMehrSpurRange(const TMehrSpurRange&) = delete;
    TMehrSpurRange& operator=(const TMehrSpurRange&) = delete;

    void SetHost(TMehrSpurRangeHost* AHost) { Host = AHost; }
    // Hooks the bar's notifications and copies its values.
    void SetScrollBar(TScrollZoomBereichBarRange* Bar);
    TScrollZoomBereichBarRange* ScrollBar() const { return FScrollBar; }

    int64_t MaxPosition() const { return FMaxPosition; }
    int64_t MinPosition() const { return FMinPosition; }
    int64_t Position() const { return FPosition; }
    int64_t Bereich() const { return FBereich; }
    int64_t Locator() const { return FLocator; }
    int64_t OldLocator() const { return FOldLocator; }
    int64_t AreaStart() const { return FAreaStart; }
    int64_t AreaStop() const { return FAreaStop; }
    float ScrollFaktor() const { return FScrollFaktor; }

    void SetMaxPosition(int64_t Value);
    void SetMinPosition(int64_t Value);
    void SetPosition(int64_t Value);
    void SetBereich(int64_t Value);
    void SetPositionBereich(int64_t APosition, int64_t ABereich);
    void ZoomToPositionBereich(int64_t APosition, int64_t ABereich);
    // Limited to 0..0.4.
    void SetScrollFaktor(float Value);
    void SetLocator(int64_t Value);
    void SetAreaStart(int64_t Value);
    void SetAreaStop(int64_t Value);
    void SetOnMausChangedLocator(std::function<void()> Handler);
    // The bar's end becomes the project length, its rate the position units.
    void AdjustScrollBar();

    // ----- bar notifications -----
    void SBC_BereichMinMax(int64_t FromVal, int64_t ToVal);
    void SBC_Position(int64_t FromVal, int64_t ToVal);
    void SBC_Area(int64_t FromVal, int64_t ToVal);
    void SBC_Locator(int64_t FromVal, int64_t ToVal);

    // ----- conversions (the bar's width is the width of the view) -----
    int64_t PixelToPosition(int32_t Pixel, bool UseLastPaintValues) const;
    int32_t PositionToPixel(int64_t Position, bool UseLastPaintValues) const;
    int32_t OwnPositionToPixelFunctionForScrollBar(int64_t Position) const {
        return PositionToPixel(Position, true);
    }
    void CalcSamplesPerPixel();
    float GetSamplesPerPixel();
    float GetPixelsPerSample();
    // The values the tracks were last painted with (kept by the smooth
    // scrolling); the defaults follow the current values.
    void SetLastPaintValues(int64_t APosition, int64_t ABereich, double AExactError);
    // Whether the conversions asked for the last paint's values take them.
    bool LastPaintValuesApply(bool UseLastPaintValues) const;
    int64_t LastScroll_Position = 0;
    int64_t Scroll_LastCall_Bereich = 100;
    double ScrollPixelsExactError = 0;

    // ----- the selected areas on the bar -----
    // Marks the selected areas of the command-list manager on the bar.
    void ScrollBarOwnPainting(QPainter& Canvas, const QRect& Clip);
    void NeedsUpdateHorizontalScrollZoomBar_PrivateData() { FNeedsUpdateHorizontalScrollZoomBar_PrivateData = true; }
    const std::vector<uint8_t>& PixelColorArray_Oben() const { return FPixelColorArray_Oben; }
    const std::vector<uint8_t>& PixelColorArray_Unten() const { return FPixelColorArray_Unten; }
    bool FNeedsUpdateHorizontalScrollZoomBar = false;

    // ----- flags the idle pass reads -----
    bool FNeedsOnLocatorChanged = false;
    bool FNeedsPaintScrolltrack = false;
    bool FUpdateLocatorWindow_Enabled = false;
    int32_t FSBC_Locator_PixelPos = -1;
    int32_t FSBC_Position_PixelPos = -1;
    // Fires OnLocatorChanged once when a locator change is pending.
    void FireDeferredLocatorChanged();

    std::function<void()> OnPositionChanged, OnBereichChanged, OnLocatorChanged, OnMausChangedLocator,
        OnAreaStartChanged, OnAreaStopChanged, OnTempAreaStartChanged, OnTempAreaStopChanged;

private:
    void InvalidateAllTracks() {
        if (Host)
            Host->InvalidateAllTracks();
    }

    TMehrSpurRangeHost* Host;
    TScrollZoomBereichBarRange* FScrollBar = nullptr;
    int64_t FMaxPosition = 100;
    int64_t FMinPosition = 0;
    int64_t FPosition = 0;
    int64_t FBereich = 100;
    int64_t FLocator = 0;
    int64_t FOldLocator = 0;
    int64_t FAreaStart = 0;
    int64_t FAreaStop = 0;
    float FScrollFaktor = 0.1f;
    float FSamplesPerPixel = 0;
    float FPixelsPerSample = 0;
    bool NeedsCalcSamplesPerPixel = true;
    bool SetLocatorRekursion = false;
    std::vector<uint8_t> FPixelColorArray_Oben;
    std::vector<uint8_t> FPixelColorArray_Unten;
    bool FNeedsDrawUpperSelected = false;
    bool FNeedsDrawLowerSelected = false;
    bool FNeedsUpdateHorizontalScrollZoomBar_PrivateData = true;
};

} // namespace marlith
