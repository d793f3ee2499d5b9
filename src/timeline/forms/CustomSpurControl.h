#pragma once

// The timeline's tracks as widgets. TBaseCustomMehrSpurControl is the whole
// timeline as the tracks see it (the multitrack control derives from it);
// TBaseCustomSpurControl one track as the commands see it; TCustomSpurControl
// the base of every track type: one row that shows the commands of one track
// type at one address, converts between pixels and positions, finds the
// command under a point, paints its background, grid, scaler areas,
// commands and area boundaries, and defers repaints to the idle pass while
// the commands may not be accessed.

#include "model/ShowModel_Interfaces.h"
#include "model/SpurPaintResources.h"
#include "timeline/MehrSpurRange.h"

#include <QImage>
#include <QStringList>
#include <algorithm>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>

class QLabel;

namespace marlith {

class TCommandList;
class TCommandListmanager;
class TCustomCommand;
class TCustomSpurControl;
class TSectionItemDatei;
class TZRLSpeedButtonNoSubClassing;

// The whole timeline as its tracks see it.
class TBaseCustomMehrSpurControl : public QWidget, public TMehrSpurControlView {
    Q_OBJECT
public:
    explicit TBaseCustomMehrSpurControl(QWidget* Parent = nullptr);
    ~TBaseCustomMehrSpurControl() override;

    // The horizontal range and its conversions.
    virtual TMehrSpurRange& Range() = 0;
    // The command lists the tracks show; nullptr without a project.
    virtual TCommandListmanager* CommandListManager() const = 0;
    // Top of the panel that holds the track panels, in timeline pixels.
    virtual int32_t MultitrackPanelTop() const { return 0; }
    // The main window's grid mode is off.
    virtual bool GridOff() const { return false; }
    // The project's grid step and the grid point nearest a position (the
    // media manager's when it exists, else one second).
    virtual double Grid_Length() const;
    virtual int64_t GridPosition(int64_t Position) const;

    int64_t AreaStart() const override { return const_cast<TBaseCustomMehrSpurControl*>(this)->Range().AreaStart(); }
    int64_t AreaStop() const override { return const_cast<TBaseCustomMehrSpurControl*>(this)->Range().AreaStop(); }
    int64_t Locator() const override { return const_cast<TBaseCustomMehrSpurControl*>(this)->Range().Locator(); }
    int32_t HeaderPanelWidth() const override { return FHeaderPanelWidth; }
    void SetHeaderPanelWidth(int32_t Value) override { FHeaderPanelWidth = std::clamp(Value, 180, 400); }
    int32_t Height() const override { return height(); }

    // Logs with the timeline's source.
    static void LogMultitrackMessage(const QString& Text);

    // A track asked for a repaint in the next idle pass.
    std::atomic<bool> FForceInvalidateInIdleAction{false};
    // The track under the mouse (cleared when it is destroyed).
    TCustomSpurControl* MausSpurControl = nullptr;

private:
    int32_t FHeaderPanelWidth = 180;
};

// Builds the shared paint resources with the theme's text colours.
void BuildTimelinePaintResources();

// One track as the commands see it.
class TBaseCustomSpurControl : public QWidget, public TSpurControlView {
    Q_OBJECT
public:
    TBaseCustomSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* Parent);
    ~TBaseCustomSpurControl() override;

    TBaseCustomMehrSpurControl* BaseMSControl() const { return FBaseMSControl; }

    int64_t PixelToPosition(int32_t Pixel, bool UseLastPaintValues) const override = 0;
    int32_t PositionToPixel(int64_t Position, bool UseLastPaintValues) const override = 0;
    int32_t PositionToPixel(double Position, bool UseLastPaintValues) const override = 0;
    bool BehaltePositionImFenster(int64_t Pos, bool SetMausPos, bool AdjustProjectLength) override = 0;

    // One painter per paint: builds the shared paint resources when they
    // are missing; false when the painter cannot paint.
    bool BeginBackCanvasDrawing(QPainter& Graph);
    void EndBackCanvasDrawing(QPainter& Graph);

protected:
    TBaseCustomMehrSpurControl* FBaseMSControl;
};

struct TCollectedAddressesInfos;

class TCustomSpurControl : public TBaseCustomSpurControl {
    Q_OBJECT
public:
    TCustomSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel);
    ~TCustomSpurControl() override;

    // Binds the class in the model's registry of track classes.
    static bool RegisterClass();

    // ----- what the commands see -----
    TSpurControlClass SpurControlClass() const override { return CustomSpurControlClass(); }
    int32_t Address() const override { return FAddress; }
    void SetAddress(int32_t Value) override;
    void Enable_Track(bool /*Value*/) override {}
    virtual bool GetTrackEnabled() const { return true; }
    TMehrSpurControlView* MSControl() const override { return FBaseMSControl; }
    int32_t TrackIndex() const override { return FTrackIndex; }
    void SetTrackIndex(int32_t Value) { FTrackIndex = Value; }
    int32_t ClientHeight() const override { return height(); }
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    int32_t UsedCommandListCount() const override { return 0; }
    TCommandList* UsedCommandList(int32_t /*Index*/, int32_t /*Address*/) const override { return nullptr; }
    void PaintCommandsInProgressMarker(TCommandsInProgressAction Action, const QRect& PaintRect,
                                       QPainter* SpurGraph) override;

    // ----- coordinates -----
    int64_t PixelToPosition(int32_t Pixel, bool UseLastPaintValues) const override;
    int32_t PositionToPixel(int64_t Position, bool UseLastPaintValues) const override;
    int32_t PositionToPixel(double Position, bool UseLastPaintValues) const override;
    bool BehaltePositionImFenster(int64_t Pos, bool SetMausPos, bool AdjustProjectLength) override;
    float SamplesPerPixel() const;
    float PixelsPerSample() const;

    // ----- command lists of the project -----
    // The list of a command class and address in the media manager's
    // command-list manager (created when asked); nullptr without one or for
    // a negative address.
    static TCommandList* GetProjectCommandList(TCommandClass ACommandClass, int32_t AAddress, bool CreateIt);
    // Under the shared lock: whether a list of the track at the address
    // holds a command.
    bool ContainsCommands(int32_t AAddress) const;

    // ----- selection and header -----
    bool TrackSelected() const { return FTrackSelected; }
    virtual void SetTrackSelected(bool Value);
    void Swap_TrackSelect() { SetTrackSelected(!FTrackSelected); }
    // The control's height; setting it sizes the track panel around it.
    int32_t SpurHeight() const { return height(); }
    void SetSpurHeight(int32_t Value);
    // The name button of track types that show a name (created once).
    TZRLSpeedButtonNoSubClassing* CreateTrackNameField();
    TZRLSpeedButtonNoSubClassing* TrackNameField() const { return FTrackNameField; }
    static bool IsPointInRect(QPoint APos, const QRect& ARect) { return ARect.contains(APos); }
    virtual void DisplaySettings();
    virtual void DisplayStatus();
    static int32_t PredefinedTrackHeight(int Wert); // 0 minimum, 1 standard, 2 big
    QWidget* HeaderPanel() const { return FHeaderPanel; }
    // Writes a status line into the header at HeaderPanel_TextY and moves
    // it one line down (Downwards) or up.
    void HeaderPanel_WriteLine(QPainter& Canvas, const QString& Text, bool Downwards);
    void HeaderPanel_WriteLines(QPainter& Canvas, const QStringList& Lines, bool Downwards);
    int32_t HeaderPanel_TextY = 0;
    bool RedrawHeaderPanel = false;
    TColor ColorBereichsBegrenzung = 0xFF00FF;
    TColor ColorBereich = 0x800000;

    // ----- repaints -----
    // The cached visibility, recomputed when flagged.
    bool IsTrackVisible();
    void NeedsUpdateIsTrackVisible() { FNeedsUpdateIsTrackVisible = true; }
    // A repaint now, or in the idle pass while the commands may not be
    // accessed.
    void Invalidate();
    // A repaint unless the track is hidden.
    void Refresh();
    // Any thread: flags the track for the timeline's next idle pass.
    void ForceInvalidateInIdleAction();
    bool NeedsInvalidateTrack() const { return FNeedsInvalidateTrack.load(); }
    // The idle pass carries out a deferred repaint.
    void InvalidateDeferred();
    void NeuZeichnen(int64_t X1, int64_t X2, int32_t Y1, int32_t Y2);
    virtual void NeuZeichnen(int64_t X1, int64_t X2, TCommandClass aCommandClass);
    void NeuZeichnen_Regionen(int64_t Pos1, int64_t Dauer1, int64_t Pos2, int64_t Dauer2);
    // Frees the background tiles: they are rebuilt at the next paint.
    void ForceRebuildBackground();
    // Whether the commands may be read now (no rebuild runs and no other
    // thread holds them exclusively).
    bool CommandsMayBeAccessed() const;

    // ----- commands -----
    TCustomCommand* FindCommandAtPos(TCommandList* CommandList, QPoint APos, int32_t ADistancePixel);
    // The command under a client point, and under the mouse.
    TCustomCommand* CommandAtPos(QPoint APos);
    TCustomCommand* CommandAtMausPos();
    void Select_CommandsOfTypeInRect(TCommandList* ACommandList, const QRect& ARect);
    void Select_AllCommandsInRect(const QRect& ARect);
    bool ContainsSelectedCommands(bool Update);
    TCommandListmanager* CommandListManager() const;

    // ----- painting -----
    virtual void DrawBackgroundBand(QPainter& Graph, int32_t X1, int32_t X2, TBackgroundType BackgroundType,
                                    TBackgroundType HighlightType);
    virtual void PaintContents(QPainter& /*SpurGraph*/) {}
    void PaintCommandList(TCommandList* CommandList, int64_t FromPosition, int64_t ToPosition, QPainter& SpurGraph,
                          bool NegativeLayers);
    const QRect& SpurClipRect() const { return FSpurClipRect; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    virtual void TrackResized() {}
    void PaintGridLines(QPainter& Graph);
    void PaintScalerAreas(QPainter& Graph);
    void PaintAreaBoundaries(QPainter& Graph);
    const QImage& BackgroundTile(TBackgroundType Type);

    int32_t FAddress = 0;
    int32_t FTrackIndex = -1;
    bool FTrackSelected = false;
    bool FContainsSelectedCommands = false;
    bool NeedsRebuildTrackBackground = false;
    bool NeedsRebuildHeaderPanelBackground = false;

private:
    QWidget* FSpurPanel;
    QWidget* FHeaderPanel = nullptr;
    QLabel* TrackSymbol = nullptr;
    TZRLSpeedButtonNoSubClassing* AddressField = nullptr;
    TZRLSpeedButtonNoSubClassing* FTrackNameField = nullptr;
    bool FIsTrackVisible = true;
    bool FNeedsUpdateIsTrackVisible = true;
    // Set from any thread through the timeline's deferred repaint.
    std::atomic<bool> FNeedsInvalidateTrack{false};
    bool PaintRekursion = false;
    QRect FSpurClipRect;
    std::array<QImage, BackgroundTypeCount> FCachedBackground;
    std::array<int32_t, BackgroundTypeCount> FCachedBackroundHeight{};
};

} // namespace marlith
