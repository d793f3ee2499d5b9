#pragma once

// The timeline's tracks as widgets. TBaseCustomMehrSpurControl is the whole
// timeline as the tracks see it (the multitrack control derives from it);
// TBaseCustomSpurControl one track as the commands see it; TCustomSpurControl
// the base of every track type: one row that shows the commands of one track
// type at one address, converts between pixels and positions, finds the
// command under a point, paints its background, grid, scaler areas,
// commands and area boundaries, and defers repaints to the idle pass while
// the commands may not be accessed.

#include "model/commands/ShowModel_Interfaces.h"
#include "model/commands/SpurPaintResources.h"
#include "timeline/MehrSpurRange.h"

#include <QImage>
#include <QPointF>
#include <QStringList>
#include <QWidget>

class QDragEnterEvent;
class QDragMoveEvent;
class QDragLeaveEvent;
class QDropEvent;
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

class QLabel;
class QMouseEvent;

namespace marlith {

enum class TKTRDragState;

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

    int64_t AreaStart() const override {
        return const_cast<TBaseCustomMehrSpurControl*>(this)->Range().AreaStart();
    }
    int64_t AreaStop() const override {
        return const_cast<TBaseCustomMehrSpurControl*>(this)->Range().AreaStop();
    }
    int64_t Locator() const override {
        return const_cast<TBaseCustomMehrSpurControl*>(this)->Range().Locator();
    }
    int32_t HeaderPanelWidth() const override { return FHeaderPanelWidth; }
    void SetHeaderPanelWidth(int32_t Value) override { FHeaderPanelWidth = std::clamp(Value, 180, 400); }
    int32_t Height() const override { return height(); }

    // Logs with the timeline's source.
    static void LogMultitrackMessage(const QString& Text);

    // A track asked for a repaint in the next idle pass.
    std::atomic<bool> FForceInvalidateInIdleAction{false};
    // The track under the mouse (cleared when it is destroyed).
    TCustomSpurControl* MausSpurControl = nullptr;

    // ----- the mouse operation all tracks share -----
    TMehrSpurmodus MehrSpurModus() const { return FMehrSpurModus; }
    // Starts or ends a mouse operation: an ending operation records its
    // undo step under the mode's caption when something changed.
    virtual void SetMehrSpurModus(TMehrSpurmodus Value);
    TMehrSpurmodus NextMehrSpurModus() const { return FNextMehrSpurModus; }
    void SetNextMehrSpurModus(TMehrSpurmodus Value) { FNextMehrSpurModus = Value; }
    bool MehrSpurModusIdle() const override { return FMehrSpurModus == msmIdle; }
    TSBMModus SpurBearbeitungsModus() const override { return FSpurBearbeitungsModus; }
    int64_t SpurBearbeitungsModus_LastChangedTime() const { return FSpurBearbeitungsModus_LastChangedTime; }
    TSpurControlView* ActualSpurControl() const override;
    void SetActualSpurControl(TSpurControlView* Track) override;
    TCustomSpurControl* ActualSpurControlTrack() const { return FActualSpurControl; }
    void ResetUndoMerkerSelectedCommand() override { FUndoMerkerSelectedCommand = nullptr; }
    // The track under the screen cursor; false when there is none.
    virtual bool FindTrackAtMouse(TCustomSpurControl*& FoundSpurControl) const;
    // A point of a track in the coordinates of the panel that stacks them.
    virtual QPoint MapToMultitrackPanel(const QWidget* From, QPoint Pos) const {
        return From->mapTo(this, Pos);
    }
    virtual void UpdateLocatorWindow(int32_t /*Mode*/) {}
    virtual void RepaintHeaderPanel(TCustomSpurControl* Track);
    // The program clock in ms (tests drive their own).
    int64_t Now() const;
    std::function<int64_t()> Clock;

    void SetAreaStart(int64_t Value) override { Range().SetAreaStart(Value); }
    void SetAreaStop(int64_t Value) override { Range().SetAreaStop(Value); }
    std::function<void(TCustomSpurControl* Sender)> OnMausChangeLocatorAndClickRight;
    TCustomSpurControl* PopupSpur = nullptr;
    bool MerkeUndoVersion = false;
    void SetMerkeUndoVersion() override { MerkeUndoVersion = true; }
    TCustomCommand* FUndoMerkerSelectedCommand = nullptr;
    bool FUndoMerkenAtCalcActualCommandMehrSpurModus = false;
    bool FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore = false;
    int64_t UndoMerkerNextIdleMerkenIn = 0;
    bool StartPlaybackAfterReleasingLMB = false;
    bool MoveLocatorCheckForFreezeScreen = false;
    QPoint FScrollPixelsInIdleAction;
    QPoint FSpeedScrollPixelsInIdleAction;
    QPointF FSpeedScrollPixelsInIdleActionF;
    QRect SelectRect;
    int64_t SelectPositionLeft = 0;
    int64_t SelectPositionRight = 0;

protected:
    TMehrSpurmodus FMehrSpurModus = msmIdle;
    TMehrSpurmodus FNextMehrSpurModus = msmIdle;
    TSBMModus FSpurBearbeitungsModus = SBM_Normal;
    int64_t FSpurBearbeitungsModus_LastChangedTime = 0;
    TCustomSpurControl* FActualSpurControl = nullptr;

    int32_t FHeaderPanelWidth = 180;
};

// Builds the shared paint resources with the theme's text colours.
void BuildTimelinePaintResources();
// Copies the display colours of texts and commands into the tracks' and
// commands' painting (after the operator or a theme changed them).
void UpdateTimelinePaintColors();

// One track as the commands see it.
class TBaseCustomSpurControl : public QWidget, public TSpurControlView {
    Q_OBJECT
public:
    TBaseCustomSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* Parent);
    ~TBaseCustomSpurControl() override;

    TBaseCustomMehrSpurControl* BaseMSControl() const { return FBaseMSControl; }
    // Called by a timeline in its destructor: tracks it leaves behind (its
    // children, destroyed after it) must not reach into it any more.
    void ForgetBaseMSControl() { FBaseMSControl = nullptr; }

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
    // The enable button: swaps this track's state and gives the new state to
    // the other selected tracks of exactly this class when this one is selected.
    void Swap_EnableAssignedDevice();
    // The address button: asks for the address this track shows and takes
    // it (a changed address is a change to the show, saved with the track).
    void InputNewAddress();

    // ----- the header panel's mouse (header coordinates) and menus -----
    virtual void HeaderPanelMouseMove(Qt::KeyboardModifiers /*Shift*/, int32_t /*X*/, int32_t /*Y*/) {}
    virtual void HeaderPanelMouseDown(Qt::MouseButton /*Button*/, Qt::KeyboardModifiers /*Shift*/, int32_t /*X*/,
                                      int32_t /*Y*/) {}
    virtual void HeaderPanelMouseUp(Qt::MouseButton /*Button*/, Qt::KeyboardModifiers /*Shift*/, int32_t /*X*/,
                                    int32_t /*Y*/) {}
    // The names under which the main window shows the popup menus of the
    // track and of its header (the host's ShowPopupMenu); empty: none.
    virtual QString TrackPopupMenuName() const { return QStringLiteral("Track"); }
    virtual QString HeaderPopupMenuName() const { return QStringLiteral("HeaderPanel_CustomSpur"); }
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
    bool ContainsCommands(int32_t AAddress) const override;

    // ----- selection and header -----
    bool TrackSelected() const override { return FTrackSelected; }
    void SetTrackSelected(bool Value) override;
    void Swap_TrackSelect() { SetTrackSelected(!FTrackSelected); }
    // The control's height; setting it sizes the track panel around it.
    int32_t SpurHeight() const { return height(); }
    void SetSpurHeight(int32_t Value);
    // The name button of track types that show a name (created once).
    TZRLSpeedButtonNoSubClassing* CreateTrackNameField();
    TZRLSpeedButtonNoSubClassing* TrackNameField() const { return FTrackNameField; }
    TZRLSpeedButtonNoSubClassing* AddressButton() const { return AddressField; }
    static bool IsPointInRect(QPoint APos, const QRect& ARect) { return ARect.contains(APos); }
    virtual void DisplaySettings();
    virtual void DisplayStatus();
    // The named track heights in pixels (0 minimum, 1 standard, 2 big);
    // tracks with sub-tracks answer from their rows.
    virtual int32_t PredefinedTrackHeight(int Wert) const;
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
    // Whether the header background must be rebuilt (the flag is cleared).
    bool ConsumeHeaderBackgroundRebuild() {
        const bool r = NeedsRebuildHeaderPanelBackground;
        NeedsRebuildHeaderPanelBackground = false;
        return r;
    }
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
    // The mark of this track in the track overview of the vertical bar: true
    // when the track's device loads an object, with that object's colour in
    // Colour (clNone when it has none). Other tracks give false.
    virtual bool OverviewObjectMark(uint32_t& /*Colour*/) const { return false; }
    TCommandListmanager* CommandListManager() const;

    // ----- painting -----
    virtual void DrawBackgroundBand(QPainter& Graph, int32_t X1, int32_t X2, TBackgroundType BackgroundType,
                                    TBackgroundType HighlightType);
    virtual void PaintContents(QPainter& /*SpurGraph*/) {}
    void PaintCommandList(TCommandList* CommandList, int64_t FromPosition, int64_t ToPosition,
                          QPainter& SpurGraph, bool NegativeLayers);
    const QRect& SpurClipRect() const { return FSpurClipRect; }

    // ----- mouse editing -----
    // The timeline's mode; setting it starts or ends the shared operation.
    TMehrSpurmodus GetMehrSpurModus() const override;
    void SetMehrSpurModus(TMehrSpurmodus Value) override;
    void SetDefaultCursor(int32_t Cursor) override;
    int32_t DefaultCursor() const { return FDefaultCursor; }
    void SpurBearbeitungsModusChanged() override;
    // The mode the mouse state starts (with a button down) or would start.
    virtual TMehrSpurmodus CalcNextMehrSpurModus();
    // One mouse move of the modes the track handles itself (locator, area
    // edges, rectangle); false for the others.
    virtual bool MehrSpurModusVerarbeitung();
    // One mouse move handed to the actual command.
    virtual bool ActualCommandMehrSpurModusVerarbeitung();
    bool ProcessMehrSpurModus();
    TMehrSpurmodus CalcActualCommandMehrSpurModus();
    bool CalcDeltaX(TCustomCommand* ACommand, int64_t BasePos, int64_t& DeltaX, int64_t NewBasePos,
                    bool SnapExcludeSelected, bool SnapExcludeCommandsInProgress) override;
    void SetMausPos(QPoint APos, bool MoveMouse);
    void SetMausPos(QPoint Pos) override { SetMausPos(Pos, true); }
    int32_t ClientWidth() const override { return width(); }
    void InvalidateTrackAndHeader() override;
    void SetModeHint(const QString& Hint) override { TheHint = Hint; }
    void SetMausPosXToBasePos(int64_t BasePos, bool MoveMouse) override;
    // The mouse entry points (the Qt handlers call them with the event's
    // point and key bits).
    void MouseMoveMessage(QPoint Pos, uint32_t Keys);
    void MouseButtonMessage(QPoint Pos, uint32_t Keys, Qt::MouseButton Button, bool Down);
    void MouseDoubleClickMessage(QPoint Pos, uint32_t Keys, Qt::MouseButton Button);

    // MausPosOld, MausKeysOld and MausToCommandYOffset are the view's, shared
    // with the commands' edit modes.
    QPoint MausPosDown, MausPosScreenBased, MausPosScreenBasedOld, MausPosScreenBasedDown;
    bool XAutoScrolling = false;
    bool YAutoScrolling = false;
    QString TheHint;
    int64_t NextPossibleModeResetTime = 0;
    int64_t DontProcessMouseMoveMessagesUntilTimeMS = 0;
    bool CanDeselectActualCommandByLeftClick = false;
    int64_t TimeUntileLMBUPDeselects = 0;
    int64_t CalcDeltaX_MausToAnkerOffset = INT64_MAX;
    int32_t CalcDeltaX_OldPixel = 0;
    int64_t CalcDeltaX_OldMausX_Position = 0;

    // ----- files dragged onto the track -----
    // The names of the running drag, in the order delivered.
    QStringList FDropFiles;
    // The last drag-over request (keys and point) and its answer: a repeat
    // is answered from here without a new evaluation.
    int32_t DragOverMerker_grfKeyState = -1;
    QPoint DragOverMerker_Pt{INT32_MIN, INT32_MIN};
    bool DragOverMerker_Result = false;
    int32_t DragOverEvaluations() const { return FDragOverEvaluations; }
    // The drag handlers: Source holds the file names, X and Y are in this
    // track's coordinates. They do nothing while a command editor is open.
    void DragOverHandler(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y,
                         TKTRDragState State, bool& Accept);
    void DragDropHandler(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y);
    // What a track kind accepts; the base takes project files (opened on
    // drop) and macros (loaded as commands that follow the mouse).
    virtual void DragOverEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y,
                               TKTRDragState State, bool& Accept);
    virtual void DragDropEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y);
    // With the basic drop mode (ForceWMDropFiles) the track is a plain drop
    // target: a drop is delivered without drag-over previews.
    void UpdateDragDropRegistration(bool TrueINIT_FalseUNREGISTER);

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    // Ends the mouse operation on a button release.
    void ReleaseStep(bool ModeReset, bool Release);
    bool MausMessageAllowed() const;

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
    // The track symbol and the address button at the top of the header.
    QLabel* TrackSymbol = nullptr;
    TZRLSpeedButtonNoSubClassing* AddressField = nullptr;

private:
    QWidget* FSpurPanel;
    QWidget* FHeaderPanel = nullptr;
    TZRLSpeedButtonNoSubClassing* FTrackNameField = nullptr;
    bool FIsTrackVisible = true;
    bool FNeedsUpdateIsTrackVisible = true;
    // Set from any thread through the timeline's deferred repaint.
    std::atomic<bool> FNeedsInvalidateTrack{false};
    bool PaintRekursion = false;
    bool WndProcRekursion = false;
    bool ProcessVerarbeitung_Rekursion = false;
    bool MehrSpurModusRekursion = false;
    int32_t FDefaultCursor = 0;
    int32_t FDragOverEvaluations = 0;
    bool FPlainDropTarget = false;
    QRect FSpurClipRect;
    std::array<QImage, BackgroundTypeCount> FCachedBackground;
    std::array<int32_t, BackgroundTypeCount> FCachedBackroundHeight{};
};

} // namespace marlith
