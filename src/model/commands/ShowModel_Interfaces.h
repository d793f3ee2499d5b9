#pragma once

// What the show model needs of the subsystems above it: the timeline's track
// control classes and its repaint requests, the project that owns a command
// manager, the media manager, the main window, the command editor and the
// streaming media layer. The show model declares these small interfaces; the
// higher subsystems implement them and install them at start-up. Until then
// every hook answers with a safe default (no timeline, nothing loading,
// nothing to repaint).

#include <QPoint>
#include <QRect>
#include <QString>
#include <cmath>
#include <cstdint>

class QPainter;
class QWidget;

namespace marlith {

class TCommandClassInfo;
using TCommandClass = const TCommandClassInfo*;
class TCommandList;
class TCustomCommand;
class TMehrSpurControlView;
class TSubTrackSettings;

// ---------------------------------------------------------------------------
// Edit modes

// The timeline's mouse edit modes. Modes 0 to 5 belong to the track and
// multitrack controls, 6 to 9 to every command (moving, the two edges,
// scaling), the others to the command classes named in them.
enum TMehrSpurmodus : uint8_t {
    msmIdle,
    msmClickAction,
    msmMoveLocator,
    msmMoveAreaStart,
    msmMoveAreaStop,
    msmRectangleSelect,
    msmMoveStartZeit,
    msmMoveDauer,
    msmMoveCommand,
    msmScaleCommand,
    msmWRMovePlayFromPosition,
    msmWRMoveFadeIn,
    msmWRMoveFadeOut,
    msmWRMoveVolumeL,
    msmWRMoveVolumeR,
    msmWVMoveLPoints,
    msmWVMoveRPoints,
    msmDCMoveEndHelligkeitAndDauer,
    msmDCMoveEndHelligkeit,
    msmDTMoveSlideNr,
    msmDFMovePeriod,
    msmDFMoveFadeIn,
    msmDFMoveFadeOut,
    msmQuovantaChangeValue,
    msmSubtrackShowUsedButHiddenSubTracks,
    msmQuovantaObjectLoadObjectMovePreloadTime,
    msmQuovantaObjectLoadObject_Adjust_FadeInArea,
    msmQuovantaObjectLoadObject_Adjust_FadeOutArea,
    msmQuovantaObjectLoadObject_Scale_FadeInArea_Start,
    msmQuovantaObjectLoadObject_Scale_FadeInArea_End,
    msmQuovantaObjectLoadObject_Scale_FadeoutArea_Start,
    msmQuovantaObjectLoadObject_Scale_FadeoutArea_End,
    msmQuovantaObjectLoadObject_Move_FadeInArea,
    msmQuovantaObjectLoadObject_Move_FadeoutArea,
    msmQuovantaObjectLoadObject_Move_StreamingMedia_PlayfromPosition,
    msmQuovantaObjectLoadObject_Move_StreamingMedia_PlaytoPosition,
    msmQuovantaObjectLoadObject_Move_StreamingMedia_Playbackrate,
    msmQuovantaObjectLoadObject_Move_StreamingMedia_Volume
};
inline constexpr int MehrSpurmodusCount = 38;

// What happens to a command while the operator drags: nothing, moved as a
// whole, its start moved (the end stays), its end moved, shown as the target
// of a drop.
enum TCommandsInProgressAction : uint8_t {
    cipaNull,
    cipaMoveCommand,
    cipaMoveStartZeit,
    cipaMoveDauer,
    cipaIsDropTarget
};

// The bits of a track's MausKeys (the key-state word of the last mouse
// message).
inline constexpr uint32_t MausKeys_LeftButton = 0x0001;
inline constexpr uint32_t MausKeys_RightButton = 0x0002;

// The cursor numbers the commands give their track.
inline constexpr int32_t crSpurMoveCommand = 120;
inline constexpr int32_t crSpurMoveStartZeit = 123;
inline constexpr int32_t crSpurMoveDauer = 124;
class TSectionItemDatei;
class TProjektSettingsClass;
class TMehrSpurProjekt;

// ---------------------------------------------------------------------------
// Track control classes

// The class facts of a track control class, asked through the class
// reference (the timeline's track types answer them; the show model only
// compares classes and reads the address range).
class TSpurControlClassInfo {
public:
    virtual ~TSpurControlClassInfo() = default;
    virtual QString ClassName() const = 0;
    virtual const TSpurControlClassInfo* ClassParent() const = 0;
    // The address range the track class accepts.
    virtual int32_t MinAddress() const = 0;
    virtual int32_t MaxAddress() const = 0;
    // Display name of the track type.
    virtual QString SpurTypeDescription() const = 0;
    // Whether this class is AClass or derives from it.
    bool InheritsFrom(const TSpurControlClassInfo* AClass) const;
};
using TSpurControlClass = const TSpurControlClassInfo*;

// A track control class given by fixed facts.
class TSpurControlClassFacts final : public TSpurControlClassInfo {
public:
    TSpurControlClassFacts(const char* AClassName, const TSpurControlClassInfo* AParent, int32_t AMinAddress,
                           int32_t AMaxAddress, const char* ASpurTypeDescription);
    QString ClassName() const override;
    const TSpurControlClassInfo* ClassParent() const override { return fParent; }
    int32_t MinAddress() const override { return fMinAddress; }
    int32_t MaxAddress() const override { return fMaxAddress; }
    QString SpurTypeDescription() const override;

private:
    const char* fClassName;
    const TSpurControlClassInfo* fParent;
    int32_t fMinAddress;
    int32_t fMaxAddress;
    const char* fSpurTypeDescription;
};

// The track control base class `TCustomSpurControl`: the track class of the
// base command.
TSpurControlClass CustomSpurControlClass();

// ---------------------------------------------------------------------------
// The timeline as the commands see it

// One track of the timeline.
class TSpurControlView {
public:
    virtual ~TSpurControlView() = default;
    virtual TSpurControlClass SpurControlClass() const = 0;
    virtual int32_t Address() const = 0;
    virtual void Enable_Track(bool Value) = 0;
    virtual void SetAddress(int32_t /*Value*/) {}
    // The track's selection flag (the track header's mark).
    virtual bool TrackSelected() const { return false; }
    virtual void SetTrackSelected(bool /*Value*/) {}
    // Whether commands of the track's kind lie at AAddress (the track shows
    // them at its own address).
    virtual bool ContainsCommands(int32_t /*AAddress*/) const { return false; }

    // ----- project file -----
    // Writes the track's keys into its section ("Address", "Height" and the
    // keys of its class) and reads them back ("Height" defaults to the
    // current height, "Address" to 0).
    virtual void WriteData(TSectionItemDatei& /*ZielDatei*/, const QString& /*Section*/) {}
    virtual void LoadData(TSectionItemDatei& /*ZielDatei*/, const QString& /*Section*/) {}
    // The track takes the cursor of the timeline's new edit mode.
    virtual void SpurBearbeitungsModusChanged() {}
    // A track with sub-tracks recomputes their layout; others do nothing.
    virtual void Calculate_SubTrackSettings(bool /*UpdateAnyway*/, bool /*FitSubtracksToTrackHeight*/) {}

    // ----- what the commands' mouse edit modes use of the track -----
    // The multitrack control the track belongs to; nullptr without.
    virtual TMehrSpurControlView* MSControl() const { return nullptr; }
    // The track's place in the timeline (-1: not in a timeline).
    virtual int32_t TrackIndex() const { return -1; }
    // The track's current edit mode; setting a mode starts it for the
    // following mouse moves.
    virtual TMehrSpurmodus GetMehrSpurModus() const { return fMehrSpurModus; }
    virtual void SetMehrSpurModus(TMehrSpurmodus Mode) { fMehrSpurModus = Mode; }
    // The cursor number shown over the track.
    virtual void SetDefaultCursor(int32_t /*Cursor*/) {}
    // Pixel column of a position and the reverse (with the values of the
    // last paint when asked).
    virtual int32_t PositionToPixel(int64_t /*Position*/, bool /*UseLastPaintValues*/) const { return 0; }
    virtual int64_t PixelToPosition(int32_t /*Pixel*/, bool /*UseLastPaintValues*/) const { return 0; }
    // The same for a fractional position: rounded to the nearest position
    // first.
    virtual int32_t PositionToPixel(double Position, bool UseLastPaintValues) const {
        return PositionToPixel(int64_t(std::nearbyint(Position)), UseLastPaintValues);
    }
    // Scrolls the view so that Pos lies inside the visible window less its
    // margin; with SetMausPos the mouse is put onto Pos, with
    // AdjustProjectLength the project grows to hold it. True when the view
    // scrolled.
    virtual bool BehaltePositionImFenster(int64_t /*Pos*/, bool /*SetMausPos*/, bool /*AdjustProjectLength*/) {
        return false;
    }
    virtual int32_t ClientHeight() const { return 0; }
    // The time delta of the current mouse move for ACommand, whose reference
    // position is BasePos: the first call of a drag remembers the offset
    // between the mouse and NewBasePos (-1: BasePos) and answers true with
    // DeltaX 0; later calls give the mouse position - offset - NewBasePos,
    // snapped as the main window's modes say (through the manager's SnapPos,
    // leaving out selected commands or commands in progress when asked) and
    // put on the command's grid. True when DeltaX is not 0.
    virtual bool CalcDeltaX(TCustomCommand* /*ACommand*/, int64_t /*BasePos*/, int64_t& DeltaX,
                            int64_t /*NewBasePos*/, bool /*SnapExcludeSelected*/,
                            bool /*SnapExcludeCommandsInProgress*/) {
        DeltaX = 0;
        return false;
    }
    // Puts the track's mouse x on the pixel of BasePos (y stays); with
    // MoveMouse the screen cursor moves there too.
    virtual void SetMausPosXToBasePos(int64_t /*BasePos*/, bool /*MoveMouse*/) {}
    // The command lists the track shows.
    virtual int32_t UsedCommandListCount() const { return 0; }
    virtual TCommandList* UsedCommandList(int32_t /*Index*/, int32_t /*Address*/) const { return nullptr; }
    // Draws the marker picture of an in-progress action over PaintRect
    // (nothing when the track has no picture for it).
    virtual void PaintCommandsInProgressMarker(TCommandsInProgressAction /*Action*/,
                                               const QRect& /*PaintRect*/, QPainter* /*SpurGraph*/) {}

    // ----- the sub-track facet: what sub-track commands use of their track -----
    // The sub-track layout; nullptr for tracks without sub-tracks.
    virtual TSubTrackSettings* SubTrackSettings() const { return nullptr; }
    virtual int32_t ClientWidth() const { return 0; }
    // Repaints the track and its header.
    virtual void InvalidateTrackAndHeader() {}
    // Puts the track's mouse, and the screen cursor, on a track point.
    virtual void SetMausPos(QPoint Pos) { MausPos = Pos; }
    // The command at a track point in any of the track's command lists.
    virtual TCustomCommand* FindAnyCommandAtPos(QPoint /*APos*/) { return nullptr; }
    // The hint the track shows for the mode under the mouse.
    virtual void SetModeHint(const QString& /*Hint*/) {}
    QPoint MausPosOld;                // the mouse point of the previous mouse event
    uint32_t MausKeysOld = 0;         // the buttons of the previous mouse event
    int32_t MausDownX = 0;            // mouse x when a value drag began
    int32_t MausToCommandYOffset = 0; // the anchor row of a value drag
    // The mouse as the track and the commands' edit modes share it: the
    // track writes the mouse state before it asks the command under the
    // mouse; the commands write the deltas and the remembered values.
    QPoint MausPos;                   // the mouse point in track pixels
    uint32_t MausKeys = 0;            // MausKeys_LeftButton, MausKeys_RightButton
    bool MausMoved = false;           // the mouse moved since the last pass
    int32_t LastMausX = 0;            // mouse x of the previous pass
    int64_t DeltaX = 0;               // position delta of the current drag step
    int32_t DeltaY = 0;               // address delta of the current drag step
    int64_t oldStartZeit = 0;         // the command's effective start at the start of a pass
    int64_t oldDauer = 0;             // its effective duration then
    int64_t MausToCommandXOffset = 0; // position offset mouse - command start while moving

private:
    TMehrSpurmodus fMehrSpurModus = msmIdle;
};

// The timeline's edit modes.
enum TSBMModus : uint8_t {
    SBM_Locked,
    SBM_Normal,
    SBM_MarkArea,
    SBM_SelectRect,
    SBM_PasteClipboard,
    SBM_StretchSelectedCommands,
    SBM_InsertWaveSample,
    SBM_InsertWaveVolumePoints,
    SBM_AutoFadeDown,
    SBM_InsertDVEXFadeCommands,
    SBM_InsertDVEXFadeCommandsWithTransport,
    SBM_InsertDVEXFlashCommands,
    SBM_InsertDVEXTransportCommands,
    SBM_InsertDVEXShutterCommands,
    SBM_InsertDVEXStandbyCommands,
    SBM_InsertDVEXRelaisCommands,
    SBM_InsertDVEXRS232Commands,
    SBM_InsertDVEXIRCommands,
    SBM_InsertSubTrackCommands_Single,
    SBM_InsertSubtrackCommands_Group,
    SBM_InsertSubtrackCommands_Complete,
    SBM_InsertDMXCommands_Single
};

// The marker the project puts into its edit password so that the timeline
// locks editing without asking for a password.
inline constexpr const char* EditLockSentinel = "##########+++++++++==========";

// The timeline of one project. The show model calls it from the main thread,
// except ForceInvalidateInIdleAction_TracksOfClassAndAddress, which any
// thread may call.
class TMehrSpurControlView {
public:
    virtual ~TMehrSpurControlView() = default;
    // False for timelines that are not the full multitrack control; some
    // operations act only on the multitrack control.
    virtual bool IsMehrSpurControl() const { return true; }

    // Repaints the range X1..X2 (either order) of the tracks of that class or
    // a descendant (any class for nullptr) and that address (any for a
    // negative one), for commands of CommandClass (any for nullptr).
    virtual void InvalidateArea_TracksOfClassAndAddress(int64_t X1, int64_t X2, TSpurControlClass SpurClass,
                                                        int32_t Address, TCommandClass CommandClass) = 0;
    // Repaints every visible track of exactly that class and address.
    virtual void Invalidate_TracksOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address) = 0;
    virtual void Invalidate_HeaderPanelsOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address) = 0;
    // Flags the tracks to be repainted in the next idle pass; thread safe.
    virtual void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass SpurClass,
                                                                     int32_t Address) = 0;
    virtual void NeedsUpdateBothScrollbars(bool NeedsUpdatePrivateData) = 0;
    // The command lists' "contains selected commands" flags changed.
    virtual void ContainsSelectedCommandsUpdate() = 0;

    // The first track of exactly that class and address; with
    // CreateIfNotExist one is added when the address lies in the class's
    // range. nullptr when there is none.
    virtual TSpurControlView* TrackOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address,
                                                     bool CreateIfNotExist) = 0;
    // Adds a track of the class (Nr < 0: behind the last track of the class);
    // nullptr when none could be added.
    virtual TSpurControlView* AddTrack(int32_t Nr, TSpurControlClass SpurClass, bool ScrollIn,
                                       bool EnableTrack) = 0;
    virtual void SetActualSpurControl(TSpurControlView* Track) = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool Value) = 0;
    // Re-lays out the track panels (the track panel's resize handler).
    virtual void RelayoutTrackPanels() = 0;

    // ----- the project's view of the multitrack control -----
    // The bound project; nullptr without.
    virtual TMehrSpurProjekt* MehrSpurProjekt() const { return nullptr; }
    // Binds the project (the main window, when it opens the project's tab).
    virtual void SetMehrSpurProjekt(TMehrSpurProjekt* /*Value*/) {}
    // The timeline's project settings (owned by the timeline); nullptr
    // without.
    virtual TProjektSettingsClass* ProjektSettings() const { return nullptr; }
    // The tracks in timeline order.
    virtual int32_t GetTrackCount() const { return 0; }
    virtual TSpurControlView* GetTrack(int32_t /*Index*/) const { return nullptr; }
    // The track factory: creates a track of the named class (exact names of
    // the timeline's creatable classes only) when the "Address" of Section
    // (default 0) lies in the class's range, and adds it like AddTrack.
    // nullptr when no track was created.
    virtual TSpurControlView* CreateAndAddTrack(int32_t /*Nr*/, const QString& /*SpurControlClassName*/,
                                                const QString& /*Section*/, TSectionItemDatei& /*ZielDatei*/,
                                                bool /*ScrollIn*/, bool /*EnableTrack*/) {
        return nullptr;
    }
    // The marked area (positions).
    virtual int64_t AreaStart() const { return 0; }
    virtual void SetAreaStart(int64_t /*Value*/) {}
    virtual int64_t AreaStop() const { return 0; }
    virtual void SetAreaStop(int64_t /*Value*/) {}
    // Width of the track headers in pixels (the setter clamps to 180..400).
    virtual int32_t HeaderPanelWidth() const { return 180; }
    virtual void SetHeaderPanelWidth(int32_t /*Value*/) {}
    virtual int32_t Height() const { return 0; }
    virtual void SetHeight(int32_t /*Value*/) {}
    // Paints pending changes at once.
    virtual void Update() {}
    virtual TSBMModus SpurBearbeitungsModus() const { return SBM_Normal; }
    virtual void SetSpurBearbeitungsModus(TSBMModus /*Value*/) {}
    // The mouse edit mode is idle (no drag runs).
    virtual bool MehrSpurModusIdle() const { return true; }
    // The horizontal scroll bar: maximum (the project length), position,
    // visible range and locator.
    virtual int64_t ScrollBarMax() const { return 0; }
    virtual void SetScrollBarMax(int64_t /*Value*/) {}
    virtual void SetScrollBarPosition(int64_t /*Value*/) {}
    virtual void SetScrollBarBereich(int64_t /*Value*/) {}
    virtual void SetScrollBarLocator(int64_t /*Value*/) {}
    // The scroll bar's maximum becomes the bound project's length.
    virtual void AdjustScrollBar() {}
    virtual void CalcSamplesPerPixel() {}
    // Repaints every visible track and header. With RecalcVisibility every
    // track recomputes whether it is visible; with ForceRebuildBackground the
    // tracks' cached backgrounds and the shared paint resources are rebuilt
    // before the next paint. UpdateRect (nullptr: all) limits the repaint;
    // DirectUpdate paints at once.
    virtual void Invalidate_Tracks(bool /*RecalcVisibility*/ = false, bool /*ForceRebuildBackground*/ = false,
                                   const QRect* /*UpdateRect*/ = nullptr, bool /*DirectUpdate*/ = false) {}
    // Repaints every visible track of that class or a descendant.
    virtual void Invalidate_TracksOfClass(TSpurControlClass /*SpurClass*/) {}

    // ----- scrolling, zooming and the track list -----
    // Sets the visible window (width first, then position).
    virtual void SetPositionBereich(int64_t /*APosition*/, int64_t /*ABereich*/) {}
    // Shows APosition..APosition + ABereich in the middle of the view with
    // the scroll margin on either side.
    virtual void ZoomToPositionBereich(int64_t /*APosition*/, int64_t /*ABereich*/) {}
    // Keep the mouse (or a position, or the mouse's y) inside the window
    // while dragging; true when the view scrolled.
    virtual bool BehalteMausImFenster(bool /*ChangeCursorPos*/, TSpurControlView* /*SpurControl*/) {
        return false;
    }
    virtual bool BehaltePositionImFenster(int64_t /*CheckPosition*/, bool /*ChangeCursorPos*/,
                                          TSpurControlView* /*SpurControl*/) {
        return false;
    }
    virtual bool BehalteMausYImFenster(int32_t /*NewXPos*/, bool /*ChangeCursorPos*/) { return false; }
    virtual void CheckTrackList(bool /*ReSort*/) {}
    virtual void ScrollVertical(int32_t /*Delta*/) {}
    virtual void ScrollInViewTrackNr(int32_t /*Nr*/) {}
    virtual void ScrollInViewTrackOfClassAndAddress(TSpurControlClass /*SpurClass*/, int32_t /*Address*/) {}
    virtual void FitTracksToHeight() {}
    // The number of the track at YPos (-1: none).
    virtual int32_t NumberOfTrackAtYPos(int32_t /*YPos*/) const { return -1; }
    virtual bool ExistsTrackOfClassAndAddress(TSpurControlClass /*ASpurClass*/, int32_t /*AAddress*/) const {
        return false;
    }
    // The rectangle selection: paint it (an action code of the timeline) and
    // select the commands inside it.
    virtual void PaintSelectRect(int32_t /*PaintAction*/) {}
    virtual void SelectCommandsInSelectRect() {}
    // The timeline's idle processing (program-clock milliseconds).
    virtual void IdleAction(int64_t /*IdleTime*/) {}
    // The tracks show their settings again.
    virtual void TracksDisplaySettings() {}
    // Forgets the command the timeline remembered for its next undo record.
    virtual void ResetUndoMerkerSelectedCommand() {}
    // The running mouse edit is recorded for undo when it ends.
    virtual void SetMerkeUndoVersion() {}
    // The project settings copy the values in force from the media manager,
    // then the tracks update their display settings.
    virtual void CopyFromGMM() {}

    // ----- what selecting, snapping and dragging use of the timeline -----
    // The locator position.
    virtual int64_t Locator() const { return 0; }
    // The active track; nullptr without.
    virtual TSpurControlView* ActualSpurControl() const { return nullptr; }
    // Selected tracks (selecting all and selecting in an area act only on
    // them when there are any).
    virtual bool ExistsAnySelectedTrack() const { return false; }
    virtual bool ExistsSelectedTrackOfClassAndAddress(TSpurControlClass /*TrackClass*/,
                                                      int32_t /*Address*/) const {
        return false;
    }
    // The address of the track under the mouse when it belongs to
    // ASpurClass, else Default.
    virtual int32_t AddressOfTrackAtMausPos(TSpurControlClass /*ASpurClass*/, int32_t Default) const {
        return Default;
    }
    // Brings the tracks up to date after commands changed (after a scaling
    // step).
    virtual void UpdateTracks() {}
    // The file being dragged onto the timeline; empty when none.
    virtual QString Actual_DragDropFileName() const { return QString(); }

    // ----- what the main window's displays, zoom and track dialog use -----
    // The visible window: its first position and its width (the zoom).
    virtual int64_t Position() const { return 0; }
    virtual int64_t Bereich() const { return 0; }
    // Scrolls the view; the scroll bar limits the position to its range.
    virtual void SetPosition(int64_t /*Value*/) {}
    // The width of the track area in pixels.
    virtual int32_t ClientWidthPixels() const { return 0; }
    // The track under the mouse pointer and the pointer's x in the track's
    // client coordinates (-1 when unknown); nullptr when over no track.
    virtual TSpurControlView* TrackAtMouse(int32_t& MouseX) const {
        MouseX = -1;
        return nullptr;
    }
    // The track on which the pop-up menu was opened last; nullptr without.
    virtual TSpurControlView* ContextMenuTrack() const { return nullptr; }
    // The selected tracks in timeline order.
    virtual int32_t SelectedTrackCount() { return 0; }
    virtual TSpurControlView* SelectedTrack(int32_t /*Index*/) { return nullptr; }
    // Removes track number Nr (-1: the last track); false when none was.
    virtual bool RemoveTrack(int32_t /*Nr*/) { return false; }
    // Repaints the area bar, the vertical window bar and the locator window.
    virtual void InvalidateBarsAndLocatorWindow() {}
};

// The project that owns a command-list manager, as far as the commands
// need it.
class TCommandListProject {
public:
    virtual ~TCommandListProject() = default;
    virtual QString ProjectFileName() const = 0;
    // The project's timeline, nullptr while it has none.
    virtual TMehrSpurControlView* MehrSpurControl() const = 0;
    // True while an undo step is being restored.
    virtual bool IsUndoRestoring() const = 0;
    // Records an undo step of the project: the state of the commands an
    // edit touches, before (IsBeforeAction) or after the edit; with
    // SaveAsDeleted the commands are recorded as deleted.
    virtual void UndoManager_Merken(const QString& /*Infos*/, bool /*IsBeforeAction*/, bool /*SetDirty*/,
                                    bool /*SaveAsDeleted*/) {}
    // Keeps the project length in step with the commands.
    virtual void CheckProjectLength(bool /*UpdateAnyway*/) {}
    // True while the project reads commands (a load, a macro, an undo step).
    virtual bool IsLoadingCommands() const { return false; }
    // Marks the project changed (or saved); any thread.
    virtual void SetFileDirty(bool /*Value*/) {}
    // Fires the project's dirty-changed event (title changes flagged by
    // other threads reach the window through the idle action); main thread.
    virtual void FireFileDirtyChanged() {}
};

// ---------------------------------------------------------------------------
// Process-wide services of higher subsystems

// The modifier keys.
struct TModifierKeys {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};

class TShowModelServices {
public:
    virtual ~TShowModelServices() = default;
    // Media manager: a project is being loaded.
    // Default: a project is being opened, or the media manager says so.
    virtual bool IsProjectLoading() const;
    // Media manager: devices forget the values they took from commands.
    virtual void Reset_Actuals(bool /*OnlyCommandrelated*/) {}
    // Media manager: the play position.
    virtual int64_t PlayPosition() const { return 0; }
    // Media manager: the multitrack control it is assigned to, or nullptr.
    virtual TMehrSpurControlView* MediaManagerMehrSpurControl() const { return nullptr; }
    // Wave mixer: play position of a sample index at SampleRate (0: the
    // mixer's own rate). Section files of layout 4.53 and older store command
    // times as samples.
    virtual int64_t SampleToPosition(int64_t Sample, int32_t SampleRate) const;
    // Main window: it is closing.
    virtual bool MainWindowClosing() const { return false; }
    // Main window: it shows a multitrack control.
    virtual bool MainWindowHasMehrSpurControl() const { return false; }
    // Main window: the caption, hint and image of the group action.
    virtual void SetGroupActionDisplay(const QString& /*Caption*/, const QString& /*Hint*/,
                                       int /*ImageIndex*/) {}
    // Command editor dialogs: closes the open editor; true when one was open.
    virtual bool CommandEditor_CloseOpen() { return false; }
    // Streaming media layer: frees the media descriptions marked as released.
    virtual void FreeReleasedStreamingMediaObjects(bool /*All*/) {}

    // ----- what the project document asks of the main window -----
    // The main window is visible (a hidden one saves on close without asking).
    virtual bool MainWindowVisible() const { return false; }
    // A remote shutdown or the end of the session closes the program
    // unattended (nothing is saved, message boxes answer at once).
    virtual bool UnattendedShutdown() const { return false; }
    // Renames the project tab; false when that failed.
    virtual bool Rename_Sheet(const QString& /*OldName*/, const QString& /*NewName*/) { return true; }
    // Closes a tab open under that file name.
    virtual void Sheet_Close(const QString& /*FileName*/) {}
    // The project changed (undo, redo or a recorded edit): menus and title.
    virtual void ProjektChanged_Action(TMehrSpurProjekt* /*Projekt*/) {}
    // Zooms the timeline to the selected commands.
    virtual void Zoom_Selected() {}
    // Shows the project settings dialog on the named page beside the main
    // window; true when the user confirmed (the dialog applies its changes
    // itself).
    virtual bool ProjektSettingsDialog_Execute(TProjektSettingsClass* /*Settings*/, const QString& /*Page*/) {
        return false;
    }

    // ----- show network client -----
    // The show-network client is enabled.
    virtual bool NETClientEnabled() const { return false; }
    // The program follows a server as an identified client.
    virtual bool NETClientIdentified() const { return false; }
    // Asks the server for the devices' on/off state.
    virtual void Request_DevicesONOFFStatus() {}

    // ----- search paths and the file-not-found dialog -----
    // Switches the search for missing files off (true) or on.
    virtual void SearchPaths_SetDisabled(bool /*Value*/) {}
    // Forgets the file types cancelled "for all files".
    virtual void FileNotFound_ClearCancelledForAll() {}

    // ----- renderer, scene manager and wave mixer -----
    // The renderer's complete lock (taken before the command-list lock).
    virtual void Renderer_EnterCriticalSection_Complete() {}
    virtual void Renderer_LeaveCriticalSection_Complete() {}
    // The scene manager's output is on and its renderer has no ready device
    // yet: the open waits (at most 30 s) running the renderer's idle pass.
    // The program does not wait (default false): the open's objects are
    // loaded once the renderer has its device again, and a wait under the
    // open's locks would hold the program for the whole 30 s whenever the
    // output window is hidden.
    virtual bool Renderer_WaitingForDevice() { return false; }
    virtual void Renderer_IdleAction(int64_t /*Now*/) {}
    // The effect manager reloads its effects (when the renderer exists).
    virtual void LoadEffects(bool /*CheckForForceUpdate*/) {}
    // Saves a screenshot of the output into FileName.
    virtual void MakeAScreenShot(const QString& /*FileName*/) {}
    // The wave mixer's mute flag of a track address.
    virtual void WaveMixer_SetMutedForAddress(int32_t /*Address*/, bool /*Muted*/) {}
    // Imports a slideshow of the older product into the project; false in
    // every case.
    virtual bool ImportML1DiaSchau(TMehrSpurProjekt* /*Projekt*/, const QString& /*SourceFileName*/) {
        return false;
    }

    // ----- what the edit operations ask -----
    // The modifier keys held now while the program is the active
    // application (default: the core's key state).
    virtual TModifierKeys ModifierKeys() const;
    // Main window: single mode is active (edits act on the one command under
    // the mouse, not on its group or on all selected commands).
    virtual bool SingleModeActive() const { return false; }
    // Main window: the checked state of the single-mode action.
    virtual bool SingleModeChecked() const { return false; }
    virtual void SetSingleModeChecked(bool /*Value*/) {}
    // Main window: the vertical fine mode is checked; mouse value steps are
    // then multiplied by the media manager's fine factor.
    virtual bool SwapYFineModeChecked() const { return false; }
    // Main window: snapping is on.
    virtual bool SnapModeChecked() const { return false; }
    // Main window: the screen cursor follows when an edit mode puts the mouse
    // on a command's edge.
    virtual bool XFineModeChecked() const { return false; }
    // Media manager: a macro is being loaded (default: the media manager
    // says so).
    virtual bool IsMacroLoading() const;
    // Media manager: the time text of a position (default: the media
    // manager's, or h:mm:ss.zzz without one).
    virtual QString PositionToTimeStr(int64_t Position) const;

    // ----- what the open-projects list asks -----
    // Main window: brings the tab of an open file to the front; false when
    // no tab holds that file name.
    virtual bool SelectDatei(const QString& /*DateiName*/) { return false; }
    // Main window: opens a project tab for the name, which creates the
    // project (registering it in the open-projects list) and, with LoadIt,
    // loads it.
    virtual void Sheet_Open(const QString& /*DateiName*/, bool /*LoadIt*/) {}
    // Search paths: the folder of FileName is searched first from now on.
    virtual void SetFirstSearchPath(const QString& /*FileName*/) {}
    // Search paths: looks for a missing file; true when found, FileName then
    // holds where. AllowNetwork also searches the show-network folders.
    virtual bool SearchFile(QString& /*FileName*/, bool /*AllowNetwork*/) { return false; }
    // Search paths: the show-network folders are left out (true) or searched
    // again (false).
    virtual void SearchKTRNETMode_Disable(bool /*Disabled*/) {}
    // File-not-found dialog: forgets the names cancelled earlier.
    virtual void FileNotFound_ClearCanceledFilesList() {}
    // File-not-found dialog with the main window's project open dialog; true
    // when the operator chose to go on (FileName may then name another file).
    virtual bool FileNotFound_ExecuteProject(QString& /*FileName*/, bool /*CreateTheFile*/,
                                             bool /*SearchTheFile*/) {
        return false;
    }
    // Main window: the absolute-connection action is checked (pasted
    // commands keep their connections).
    virtual bool AbsoluteConnectionChecked() const { return false; }
};

// The multitrack control of a new project tab: the main window asks this
// factory (installed by the timeline at start-up) for one control per tab,
// with the tab sheet as owner. Without a factory the answer is nullptr.
using TMehrSpurControlFactory = TMehrSpurControlView* (*)(QWidget* TabSheet);
void SetMehrSpurControlFactory(TMehrSpurControlFactory Factory);
TMehrSpurControlView* CreateMehrSpurControl(QWidget* TabSheet);

// The sample rate the model assumes until the wave mixer answers.
inline constexpr int32_t ShowModelDefaultSampleRate = 44100;

// The installed services; a default object when none was installed.
TShowModelServices& ShowModelServices();
// Installs Services (nullptr restores the defaults). The object must live
// until it is replaced.
void SetShowModelServices(TShowModelServices* Services);

} // namespace marlith
