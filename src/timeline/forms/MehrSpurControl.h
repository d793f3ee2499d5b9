#pragma once

// The multitrack timeline of one open project and its rows. TMehrSpurControl
// fills a project tab: a top bar (main volume fader, four level meters, the
// area bar), the vertical window bar and the multitrack panel that stacks one
// track panel per track. It owns the track list with its order and
// addresses, the selected tracks, the deferred repaints, the edit mode with
// the edit lock, the smooth horizontal scrolling and the idle pass.
//
// TMehrSpurPanel: the tall panel whose (never positive) top is the vertical
// scroll and whose height the vertical zoom. TSpurPanel: one row (header,
// width splitter, track, height sizer). THeaderPanel: the left part of a row;
// dragging it with Ctrl moves the track, without Ctrl selects a run.

#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "timeline/MehrSpurRange.h"
#include "timeline/MehrSpur_Modes.h"
#include "timeline/forms/CustomSpurControl.h"
#include "timeline/forms/TimelineOverlays.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

class TMehrSpurControl;
class TMehrSpurPanel;
class TScrollZoomBereichBar;
class TSpurPanel;
class TVerticalWindowBar;
class TVolumeRegler;
class TFrame_AudioSamplePeakDataViewer;

enum THeaderPanelAktion : uint8_t { HPA_Idle, HPA_MoveTracks, HPA_SelectTracks };
enum TPredefinedTrackHeight : uint8_t { pth_Minimum, pth_Standard, pth_Big };

// The header of a row; created by its track.
class THeaderPanel : public QWidget {
    Q_OBJECT
public:
    THeaderPanel(TCustomSpurControl* ASpurControl, QWidget* Parent);
    TCustomSpurControl* SpurControl() const { return FSpurControl; }
    THeaderPanelAktion HeaderPanelAktion() const;
    void SetHeaderPanelAktion(THeaderPanelAktion Value);
    // The header a widget lies in (itself included), nullptr without.
    static THeaderPanel* GetHeaderPanelOfControl(QObject* AObject);

    // Drag handlers: a drag starts on this header and passes over others.
    void StartDragEvent();
    // Pos in this header's coordinates; Source the header the drag started on.
    void DragOverEvent(THeaderPanel* Source, QPoint Pos, bool& Accept);

    std::function<void(QPainter& Graph)> OnPaintHeaderPanel;
    std::function<void(QPainter& Graph)> OnPaintHeaderPanelBackground;
    // How often the background cache was built (it is kept otherwise).
    int BackgroundBuilds() const { return FBackgroundBuilds; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void PaintBackground(QPainter& Graph);

private:
    TMehrSpurControl* Timeline() const;
    TCustomSpurControl* FSpurControl;
    QImage FCachedBackground;
    TBackgroundType FCachedBackgroundType = TBackgroundType(0);
    int FBackgroundBuilds = 0;
    QPoint FDragStart;
    bool FDragPending = false;
    bool FDragging = false;
};

class TMehrSpurPanel : public QWidget {
    Q_OBJECT
public:
    explicit TMehrSpurPanel(TMehrSpurControl* AOwner);
    TMehrSpurControl* MSControl() const { return FMSControl; }
    void EvResize();
    void DoSetze_Top(int32_t Wert) { Setze_Top(Wert, false); }
    void Setze_Top(int32_t Wert, bool OnlyIfNotVisible);
    void Setze_Height(int32_t Wert, bool FitAllTracksHeightToPanel, bool FitPanelHeightToAllTracksHeight);
    void Setze_Height(int32_t Wert);
    void Zoom(double Faktor);
    int32_t Merker_Height = 0;
    int32_t Merker_Top = 0;

protected:
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    TMehrSpurControl* FMSControl;
};

class TSpurPanel : public QWidget {
    Q_OBJECT
public:
    explicit TSpurPanel(TMehrSpurPanel* AOwner);
    ~TSpurPanel() override;
    TMehrSpurControl* MSControl() const { return FMSControl; }
    TCustomSpurControl* SpurControl() const { return FSpurControl; }
    // Creates the row's track of the class; nullptr for an unknown class.
    TCustomSpurControl* CreateSpur(TSpurControlClass SpurTyp);
    int32_t GetTrackNr() const;
    void SetTrackNr(int32_t Value);
    void SetHeightOfSelectedTracks(int32_t Wert);
    void SetPredefinedTrackHeight(TPredefinedTrackHeight Wert, bool AllSelected);
    // Sender: the height sizer when its drag ended, else nullptr.
    void EvResize(QObject* Sender);
    QWidget* HeightSizer() const { return FHeightSizer; }
    QWidget* WidthSplitter() const { return FWidthSplitter; }
    void HeaderPanelWidthSplitterMoved();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    TMehrSpurControl* FMSControl;
    TCustomSpurControl* FSpurControl = nullptr;
    QWidget* FHeightSizer = nullptr;
    QWidget* FWidthSplitter = nullptr;
};

// The state of a search over the tracks, owned by the caller.
struct TFindTrackData {
    bool FoundAtLeastOneTrack = false;
    bool FoundAnotherTrack = false;
    bool OnlySelected = false;
    bool OnlyUnselected = false;
    bool IncludeBaseTrack = false;
    bool FindNearestFirst = false;
    bool NoMoreTracks = false;
    TCustomSpurControl* BaseTrack = nullptr;
    TCustomSpurControl* ActualTrack = nullptr;
    int32_t Delta = 0;
    int32_t SpurNr = 0;
    int32_t LastFoundSpurNr = 0;
    TSpurControlClass TrackType = nullptr;
    std::unique_ptr<QStringList> AddressesFound;
};

// Creates a track control of one class for a row.
using TSpurControlCreator =
    std::function<TCustomSpurControl*(TMehrSpurControl* Timeline, QWidget* SpurPanel)>;
// Registers the widget class of a track class under its name (the track
// kinds register themselves at start-up).
void RegisterSpurControlCreator(TSpurControlClass SpurClass, TSpurControlCreator Creator);
void UnregisterSpurControlCreator(TSpurControlClass SpurClass);
// The registered class of that exact name; nullptr when none.
TSpurControlClass SpurControlClassByName(const QString& Name);
// Whether the timeline adds tracks of that class: a widget of it is
// registered. The D-VEX and DMX track classes are known by name (projects
// name them) but have none: the timeline adds no such track.
bool SpurControlClassAddable(TSpurControlClass SpurClass);
// A new track widget of exactly that class; nullptr when none is registered.
TCustomSpurControl* CreateRegisteredSpurControl(TSpurControlClass SpurClass, TMehrSpurControl* Timeline,
                                                QWidget* SpurPanel);

class TMehrSpurControl : public TBaseCustomMehrSpurControl,
                         public TMediaMehrSpurControl,
                         public TMehrSpurRangeHost {
    Q_OBJECT
public:
    // Owner: the tab sheet the control fills.
    explicit TMehrSpurControl(QWidget* AOwner);
    ~TMehrSpurControl() override;

    // ----- range -----
    TMehrSpurRange& Range() override { return FRange; }
    TCommandListmanager* CommandListManager() const override;
    int32_t MultitrackPanelTop() const override;
    bool GridOff() const override;
    int64_t Locator() const override { return FRange.Locator(); }
    void SetLocator(int64_t Position) override { FRange.SetLocator(Position); }
    TMediaProjekt* Projekt() const override;
    TProjektSettingsClass* ProjektSettings() const override { return FProjektSettings.get(); }
    void ReapplySpurBearbeitungsModus() override { SetSpurBearbeitungsModus(FSpurBearbeitungsModus); }
    TMehrSpurProjekt* MehrSpurProjekt() const override { return FMehrSpurProjekt; }
    // The command lists shown while the timeline has no project.
    void SetCommandListManager(TCommandListmanager* Value) { FCommandListManager = Value; }
    void SetMehrSpurProjekt(TMehrSpurProjekt* Value) { FMehrSpurProjekt = Value; }
    TScrollZoomBereichBar* ScrollBar() const { return FScrollBar; }
    TVerticalWindowBar* VTrackBar() const { return FVTrackBar; }
    TMehrSpurPanel* MehrSpurPanel() const { return FMehrSpurPanel; }
    TVolumeRegler* MainVolumeRegler() const { return FMainVolumeRegler; }
    TFrame_AudioSamplePeakDataViewer* MainWaveAussteuerung(int32_t Index) const;
    QWidget* ScrollBarPanel() const { return FScrollBarPanel; }
    // The mixer's main volume changed elsewhere: the fader shows it and the
    // project settings keep it.
    void MainVolumeChanged();
    // The visible level meters share the bumper's width in equal parts.
    void EvResizeLeftBumper();
    // Feeds the level meters of the wave players A to D from the mixer's
    // peaks while Live (playing) for the players in use (A always), a hidden
    // meter of a used player shown; silence otherwise. Main thread.
    void FeedMainLevelMeters(bool Live, int64_t ActualPosition);
    // The track overview on the vertical bar and the bar's hint at a y of it.
    void VTrackBarOwnPainting(QPainter& Canvas);
    void VTrackBarGetHintText(int32_t Y);
    void SetPositionBereich(int64_t APosition, int64_t ABereich) override;
    int64_t Position() const override { return FRange.Position(); }
    int64_t Bereich() const override { return FRange.Bereich(); }
    void SetPosition(int64_t Value) override { FRange.SetPosition(Value); }
    int32_t ClientWidthPixels() const override;
    TSpurControlView* TrackAtMouse(int32_t& MouseX) const override;
    TSpurControlView* ContextMenuTrack() const override;
    void InvalidateBarsAndLocatorWindow() override;
    void ZoomToPositionBereich(int64_t APosition, int64_t ABereich) override;
    void AdjustScrollBar() override { FRange.AdjustScrollBar(); }
    // The horizontal scroll bar is the range: a loaded project shows from
    // its start over its whole length.
    int64_t ScrollBarMax() const override { return FRange.MaxPosition(); }
    void SetScrollBarMax(int64_t Value) override { FRange.SetMaxPosition(Value); }
    void SetScrollBarPosition(int64_t Value) override { FRange.SetPosition(Value); }
    void SetScrollBarBereich(int64_t Value) override { FRange.SetBereich(Value); }
    void SetScrollBarLocator(int64_t Value) override { FRange.SetLocator(Value); }
    void CalcSamplesPerPixel() override { FRange.CalcSamplesPerPixel(); }

    // ----- track list -----
    int32_t GetTrackCount() const override { return int32_t(FSpurPanelsList.size()); }
    TCustomSpurControl* Tracks(int32_t Index) const;
    TSpurControlView* GetTrack(int32_t Index) const override { return Tracks(Index); }
    TSpurPanel* TrackPanels(int32_t Index) const;
    int32_t IndexOfTrack(const TSpurPanel* ATrack) const;
    TCustomSpurControl* AddTrack(int32_t Nr, TSpurControlClass SpurControlClass, bool ScrollIn,
                                 bool EnableTrack) override;
    TCustomSpurControl* AddTrack(int32_t Nr, const QString& SpurControlClassName, bool ScrollIn,
                                 bool EnableTrack);
    TSpurControlView* CreateAndAddTrack(int32_t Nr, const QString& SpurControlClassName,
                                        const QString& SectionStr, TSectionItemDatei& ZielDatei,
                                        bool ScrollIn, bool EnableTrack) override;
    // False, and nothing removed, for a number outside the list.
    bool RemoveTrack(int32_t Nr) override;
    void CheckTrackList(bool ReSort) override;
    int32_t SelectedTrackCount() override;
    TCustomSpurControl* SelectedTrack(int32_t Index) override;
    void SelectedTrackListChanged() { SelectedTrackListNeedsUpdate = true; }
    TSpurControlView* TrackOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address,
                                             bool CreateIfNotExist) override;
    TSpurPanel* TrackPanelOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address) const;
    bool ExistsTrackOfClassAndAddress(TSpurControlClass ASpurClass, int32_t AAddress) const override;
    bool ExistsSelectedTrackOfClassAndAddress(TSpurControlClass ASpurClass, int32_t AAddress) const override;
    bool ExistsAnySelectedTrack() const override;
    int32_t NumberOfTrackAtYPos(int32_t YPos) const override;
    int32_t AddressOfTrackAtMausPos(TSpurControlClass ASpurClass, int32_t Default) const override;
    bool NoOtherTrackTypeBetween(int32_t TrackIndex1, int32_t TrackIndex2, TSpurControlClass SpurClass,
                                 bool TrueExact_FalseInherited) const;
    void SetHeaderPanelWidth(int32_t Value) override;
    bool Visible() const override { return isVisible(); }
    void SetVisible(bool Value) override { setVisible(Value); }
    void RelayoutTrackPanels() override { EvResize(); }
    int32_t Height() const override { return height(); }
    void Update() override { UpdateTracks(); }

    // ----- track search -----
    bool FindTrackAtMouse(TCustomSpurControl*& FoundSpurControl) const override;
    // The same for a screen point.
    bool FindTrackAtPoint(QPoint ScreenPos, TCustomSpurControl*& FoundSpurControl) const;
    bool FindFirstTrack(TCustomSpurControl* FindBaseTrack, TSpurControlClass FindTrackSpurClass,
                        TFindTrackData& FindTrackData, bool IncludeBaseTrack, bool OnlySelected,
                        bool FindNearestFirst, bool OnlyUnselected);
    bool FindNextTrack(TFindTrackData& FindTrackData, bool Restart);
    void FindTrackClose(TFindTrackData& FindTrackData);

    // ----- repaints -----
    void Invalidate_Tracks(bool RecalcVisibility = false, bool ForceRebuildBackground = false,
                           const QRect* UpdateRect = nullptr, bool DirectUpdate = false) override;
    void Invalidate_TracksOfClass(TSpurControlClass SpurClass) override;
    void Invalidate_TracksOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address) override;
    void Invalidate_HeaderPanelsOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address) override;
    void InvalidateArea_TracksOfClassAndAddress(int64_t X1, int64_t X2, TSpurControlClass SpurClass,
                                                int32_t Address, TCommandClass CommandClass) override;
    void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass SpurClass,
                                                             int32_t Address) override;
    void UpdateTracks() override;
    void TracksDisplaySettings() override;
    void ContainsSelectedCommandsUpdate() override;
    void NeedsUpdateBothScrollbars(bool NeedsUpdatePrivateData) override;
    void CopyFromGMM() override;
    bool Activate();

    // ----- edit modes -----
    void SetSpurBearbeitungsModus(TSBMModus Value) override;
    std::function<void(TMehrSpurControl* Sender)> OnSpurBearbeitungsModusChanged;
    // The text the lock question shows for a stored password (the password
    // itself is kept only as a hash).
    static QString StoredPasswordPlaceholder();

    // ----- scrolling and idle -----
    bool PaintScrollTrack();
    void UpdatePlayPositionGraphics();
    void ScrollVertical(int32_t Delta) override;
    void ScrollInViewTrackNr(int32_t Nr) override;
    void ScrollInViewTrackOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address) override;
    void FitTracksToHeight() override;
    void IdleAction(int64_t IdleTime) override;
    bool BehaltePositionImFenster(int64_t CheckPosition, bool ChangeCursorPos,
                                  TSpurControlView* SpurControl) override;
    bool BehalteMausImFenster(bool ChangeCursorPos, TSpurControlView* SpurControl) override;
    bool BehalteMausYImFenster(int32_t NewXPos, bool ChangeCursorPos) override;
    QPoint MapToMultitrackPanel(const QWidget* From, QPoint Pos) const override;
    void EvResize();
    const TSmoothScrollState& SmoothScroll() const { return FScroll; }
    // Commands a drag inserted as previews; an aborted drag deletes these
    // and nothing else.
    std::vector<TCustomCommand*> DragInsertedCommands;
    QString FActual_DragDropFileName;
    QString Actual_DragDropFileName() const override { return FActual_DragDropFileName; }
    // The track that received the last drag enter; nullptr once left.
    QPointer<TCustomSpurControl> Actual_DragDropSpur;
    // A command a track kind inserts by dragging (a preview).
    TCustomCommand* DragDrop_Insert_Command() const { return FDragDrop_Insert_Command; }
    void SetDragDrop_Insert_Command(TCustomCommand* Value);
    // A drag left a track: unless another track takes it before the events
    // are processed, it has left the tracks and its previews go.
    void DragLeftTrack();
    // The preview command of a drag goes (deleted, no undo step) unless
    // Track is of the kind that made it: a drag that moves on to a track of
    // another kind, or ends elsewhere, leaves nothing behind.
    void DeleteDragDrop_Insert_CommandUnlessOn(const TCustomSpurControl* Track);
    // Deletes what the running drag inserted (and nothing else).
    void DeleteDragInsertedCommands();
    bool FDragOverMouseAutoScrollActivated = false;
    THeaderPanelAktion HeaderPanelAktion = HPA_Idle;
    // Set while several rows change height at once: they are stacked once.
    bool RelayoutSuspended = false;
    int32_t FitTracksToHeight_NextTrackNr = 0;
    std::function<void(TMehrSpurControl* Sender)> OnLocatorChanged;

    // ----- TMehrSpurRangeHost -----
    TScrollMode ScrollMode() const override;
    bool MouseOperationInProgress() const override { return FMehrSpurModus != msmIdle; }
    bool IsPlaying() const override;
    void InvalidateAllTracks() override { Invalidate_Tracks(false, false, nullptr, false); }
    void RepaintTracksRange(int64_t From, int64_t To) override;
    int32_t FirstTrackClientWidth() const override;
    TCommandListmanager* CommandListManagerForBar() const { return CommandListManager(); }
    int64_t ProjectLength() const override;
    // The locator line over all tracks: 0 place/show/hide it, 1 request a
    // refresh, 2 repaint it, 3 unbind it (the next update re-parents it),
    // 4 release it.
    void UpdateLocatorWindow(int32_t Action) override;
    // The rubber band: 0 frees it, 1 shows it at the selection, 2 first takes
    // the right edge from the pointer (after scrolling).
    void PaintSelectRect(int32_t PaintAction) override;
    // Ends a rubber-band selection: selects what lies inside (Ctrl adds).
    void SelectCommandsInSelectRect() override;
    TSelectedRectWindow* SelectedRectWindow() const { return FSelectedRectWindow.data(); }
    // The band's left edge lies under the track headers.
    bool SelectPositionLeft_BelowHeaderPanel = false;
    // Where the tracks' drawing area starts in this control.
    int32_t TrackAreaLeft() const;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void MainVolumeReglerChanged();
    void LayoutChildren();
    void ApplyLastPaintValues();

    TMehrSpurRange FRange;
    TMehrSpurProjekt* FMehrSpurProjekt = nullptr;
    TCommandListmanager* FCommandListManager = nullptr;
    std::vector<std::pair<TSpurControlClass, int32_t>> FDeferredRequests;
    std::unique_ptr<TProjektSettingsClass> FProjektSettings;
    std::vector<TSpurPanel*> FSpurPanelsList;
    TVerticalWindowBar* FVTrackBar = nullptr;
    TMehrSpurPanel* FMehrSpurPanel = nullptr;
    QWidget* FScrollBarPanel = nullptr;
    QWidget* FScrollBarLeftBumper = nullptr;
    TVolumeRegler* FMainVolumeRegler = nullptr;
    std::array<TFrame_AudioSamplePeakDataViewer*, 4> FMainWaveAussteuerung{};
    QWidget* FMeterPanel = nullptr;
    TScrollZoomBereichBar* FScrollBar = nullptr;
    std::vector<TCustomSpurControl*> SelectedTrackList;
    bool SelectedTrackListNeedsUpdate = true;
    TSmoothScrollState FScroll;
    QPointer<TSelectedRectWindow> FSelectedRectWindow;
    TCustomCommand* FDragDrop_Insert_Command = nullptr;
    bool FDragLeaveCheckPending = false;
    bool Paint_ScrollTrack_Rekursion = false;
    bool FNeedsUpdateWindow = false;
    bool FNeedsUpdateVerticalScrollbar = false;
    int64_t NextIdleTime = 0;
    int64_t NextUpdateTime_Controls = 0;
};

// Guards the deferred repaint requests of other threads.
std::mutex& DeferredRequestsLockOf();

// The multitrack control is created by this factory for the model's seam.
void InstallMehrSpurControlFactory();

} // namespace marlith
