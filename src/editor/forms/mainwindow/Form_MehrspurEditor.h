#pragma once

#include "control/ZRL_RemoteCommands_Targets.h"
#include "core/ProgramHooks.h"
#include "editor/forms/mainwindow/MainActions_Goto.h"
#include "editor/forms/mainwindow/MainActions_Styles.h"
#include "editor/forms/mainwindow/MainActions_Volume.h"
#include "editor/forms/mainwindow/MainEditModes.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/project/ProjektSettings.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "ui/PaintPacing.h"
#include "ui/WindowFramework.h"
#include "ui/forms/Form_Editor.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;
class QScrollArea;
class QTimer;
class QToolButton;

namespace marlith {

class TConfigurateTracksDLG;
class TFormHintText;
class TMainKeyRouter;
class TMainTimeFields;
class TOutputMenuTarget;
class TMainTimelineCommands;
class TKeyboardLayoutSource;
class TMainActionRegistry;
class TMainActionUpdater;
struct TActionStateInput;
struct TActionPredicates;
class TMehrSpurControlView;
class TMediaMehrSpurControl;
class TMehrSpurProjekt;
struct TProjektLoadReport;
class TMainTransport;
class TMainViewActions;
class TMainModeActions;
class TMainEditActions;
class TMainDrops;
class TMainDVEX;
class TMainStreamingMedia;
class TMainPopupMenus;
class TAboutMarlith2Dialog;
class TSysInfosAtomicSource;
class TSys_Infos_Thread;
class TZRLMultiValueInformator;

// Program state the main window's idle pass acts on. A shutdown asked for
// from outside the main thread only raises CloseRequested; the idle event
// then closes the main window once (CloseIssued). SessionEnding and
// WindowManagerRequest are the window framework's.
extern std::atomic<bool> CloseRequested;
extern std::atomic<bool> CloseIssued;

// What the playback rules of one idle pass see.
struct TPlaybackRulesInput {
    bool Playing = false;
    bool DelayedStartPending = false;
    double Rate = 1.0;
    int64_t OldPosition = 0;
    int64_t NewPosition = 0;
    int64_t AreaStart = 0;
    int64_t AreaStop = 0;
    int64_t ProjectEnd = 0;
    TPlayMode Mode = pmNormal;
    // The control manager's one-shot ignore flag.
    bool IgnoreFlag = false;
    bool NETClientIdentified = false;
    // The jump-from check or a control event acted this pass.
    bool JumpOrEventActed = false;
    // The view follows the locator; its first position and width.
    bool ScrollFollows = false;
    int64_t ViewFirst = 0;
    int64_t ViewWidth = 0;
};

// What the playback rules ask the pass to do, in this order: freeze-screen
// check, jump, scroll, pause and clamp.
struct TPlaybackRulesResult {
    bool CheckFreezeScreen = false;
    bool Jump = false;
    int64_t JumpTo = 0;
    bool Scroll = false;
    int64_t ScrollTo = 0;
    bool Pause = false;
    bool Clamp = false;
    int64_t ClampTo = 0;
    bool ClearIgnoreFlag = false;
    // The position the pass remembers as the old one while still playing.
    bool UpdateOldPosition = false;
};

// The loop area, exclude area and project-end rules of a playing show.
TPlaybackRulesResult EvaluatePlaybackRules(const TPlaybackRulesInput& In);

// An image whose file changed and that waits to be reloaded in the idle
// pass; shared so a queued image outlives a caller that lets it go.
class TReloadableImage {
public:
    virtual ~TReloadableImage() = default;
    virtual void Reload() = 0;
};

// The main editor window: menus, the status bar with the passing hint, the
// program's idle pass and the display side of the program's log routine. It
// is the media manager's host: the manager's worker has it run the idle
// passes on the main thread.
class TFormMehrspurEditor : public TForm_Editor,
                            public TMediaManagerHost,
                            public TRemoteCommandsMainWindow,
                            public TRemoteCommandsMainWindowActions {
    Q_OBJECT
public:
    explicit TFormMehrspurEditor(QWidget* Parent = nullptr);
    ~TFormMehrspurEditor() override;

    static TFormMehrspurEditor* Instance();

    // Completes the window once every window exists; the program is active
    // from then on. The first idle pass follows as soon as the event loop
    // is idle; the media manager's worker queues every later one.
    void Initialize_AfterStartup();

    // The idle actions of other windows, each in a named slot of the pass.
    // The first group runs every pass: "Output", "Hint", "NETClient",
    // "Main", "Log". The second only while the program is not busy, no tab
    // opens and the program is ready: "RemoteCommands", "LANAdapter",
    // "ToolWindows", "ControlTrackCommander", "WaveEditor", "CurveEditor",
    // "Explorer", "MediaPlayer", "PJLink", "TCPIPClient", "TCPIPServer",
    // "WebServer"; then the open dialogs, the last first. Empty slots are
    // skipped; false for an unknown name.
    using TIdleAction = std::function<void(int64_t IdleTime)>;
    bool SetWindowIdleAction(const QString& Slot, TIdleAction Action);
    static const std::vector<QString>& IdleSlotsAlways();
    static const std::vector<QString>& IdleSlotsWhenNotBusy();

    // The program clock of the idle pass: the media manager's clock (which
    // tests inject) or the program clock without a media manager.
    int64_t IdleClock() const;
    // ----- the idle pass -----
    // One pass; re-entry does nothing. Sets Done.
    void Application_UpdateMainProcessing(bool& Done);
    // The event loop went idle: a pass, then a close asked for from outside.
    void ApplicationEventsIdle_MainthreadOnly();
    int64_t CurrentIdleTime = 0;
    int64_t NextIdleTime = 0;
    uint64_t SoftwareRunningTime = 0;
    int32_t IdleLoopNr = 0;
    int32_t IdleFreqCounter = 0;
    int64_t NextTimeToDisplayIdleFreq = 0;
    QString Str_IdleFrequency() const;
    // A repeat action while the primary mouse button is held (100 ms).
    std::function<void(QObject*)> Periodically_Timed_Event;
    int64_t Next_Periodically_Timed_Event = 0;
    int64_t NextLogInfoStillAliveTime = 0;
    int64_t NextIdleActionTime = 0;
    int64_t NextIdleTime_Update_WavePeakDisplays = 0;
    int64_t ActualPlayPosition = 0;
    int64_t oldPlayposition = 0;
    bool StartPlaying = false;
    TPlayMode FPlaymode = pmNormal;
    int32_t FScrollMode = 1;
    bool FNeedsRefreshLocatorWindow = false;
    bool FNeedsUpdateApplicationStyleName = false;
    QString ApplicationStyleNameToSet;
    // The state of the primary mouse button (injectable).
    std::function<bool()> PrimaryMouseButtonDown;
    // What the pass asks of other subsystems; empty ones do nothing.
    struct TPassHooks {
        static constexpr const char* HookOwner = "TPassHooks";
        THook<bool(int64_t OldPos, int64_t NewPos)> CheckExec_OnGotoFrom{HookOwner, "CheckExec_OnGotoFrom"};
        THook<bool(int64_t OldPos, int64_t NewPos)> ExecControlEventAtPos{HookOwner, "ExecControlEventAtPos"};
        THook<bool()> IgnoreFlag{HookOwner, "IgnoreFlag"};
        THook<void()> ClearIgnoreFlag{HookOwner, "ClearIgnoreFlag"};
        THook<void()> CheckForFreezeScreen{HookOwner, "CheckForFreezeScreen"};
        THook<void()> Global_StartPlaying{HookOwner, "Global_StartPlaying"};
        THook<bool()> RendererBusy{HookOwner, "RendererBusy"};
        THook<bool()> RendererReady{HookOwner, "RendererReady"};
        THook<void()> SaveWindowSettings{HookOwner, "SaveWindowSettings"};
        THook<void()> RestoreWindowSettings{HookOwner, "RestoreWindowSettings"};
        THook<void()> PostponeRendererInit{HookOwner, "PostponeRendererInit"};
        THook<void()> UpdateLevelMeters{HookOwner, "UpdateLevelMeters"};
        THook<bool(const QString& Name)> SetStyle{HookOwner, "SetStyle"};
        THook<void()> PollSystemVolume{HookOwner, "PollSystemVolume"};
        // The renderer's rates and the object loader's state for the
        // system-information thread, every 200 ms.
        THook<void(TSysInfosAtomicSource& Values)> RendererInfos{HookOwner, "RendererInfos"};
    } PassHooks;
    // The value-graph rows of the information area: frames per second
    // (with the objects waiting to load) and idle passes per second, fed by
    // the system-information thread.
    TZRLMultiValueInformator* ZRLMultiValueInformator_IDLE = nullptr;
    TZRLMultiValueInformator* ZRLMultiValueInformator_GPU = nullptr;
    // The system-information thread once the idle pass started it (not
    // with ".NO_CPU_INFOS").
    TSys_Infos_Thread* SysInfosThread() const { return CPU_Infos_Thread.get(); }
    // Queues an image to be reloaded by a later pass (any thread).
    void QueueImageToUpdate(std::shared_ptr<TReloadableImage> Image);
    int ImagesToUpdateCount() const;
    // Asks for a window style switch at the next pass.
    void ForceNeedsUpdateApplicationStyleName(const QString& Name);

    // ----- actions -----
    // Every action of the window, by name; handlers are bound by name.
    TMainActionRegistry& Actions() const;
    TMainActionUpdater* ActionUpdater() const { return FActionUpdater.get(); }
    // Where the layout-dependent keys come from (nullptr: this machine's
    // layout); the keys are resolved again at once.
    void SetKeyboardLayoutSource(const TKeyboardLayoutSource* Layout);
    // Fills in what the window itself does not know (selection, undo,
    // clipboard, screen state) before each action update.
    THook<void(TActionStateInput&)> ActionStateHook{"TFormMehrspurEditor", "ActionStateHook"};
    // The window's part of the pass: the action update at most every
    // 200 ms, the bottom bar with it.
    void IdleAction(int64_t IdleTime) override;
    // Action updates finished while the program was not busy.
    int64_t FinishedIdleActions = 0;
    QScrollArea* ScrollBox_Oben = nullptr;
    QWidget* Panel_ToolPanels_Oben = nullptr;
    QWidget* Panel_LocatorAndAreaInfo = nullptr;
    QWidget* Panel_Unten_Grid = nullptr;
    QWidget* Panel_XFine = nullptr;
    QWidget* Panel_YFine = nullptr;
    // The waveform-overview builder's progress, at the bar's right edge
    // while it works: open jobs, the current file's progress (a bar and a
    // busy bar, both shown paused while the builder pauses or waits) and
    // the button that pauses it.
    QWidget* Panel_AudioGraphicData_Infos = nullptr;
    QLabel* Label_AGD_Infos = nullptr;
    QProgressBar* ProgressBar_AGD_Progress = nullptr;
    QProgressBar* ProgressBar_AGD_Marquee = nullptr;
    QToolButton* SpeedButton_AGD_Pause = nullptr;

    // ----- the window's settings -----
    struct TMainSettings {
        QString Project_FileName;
        QString Macro_FileName;
        QString Help_FileName;
        int InsertValuesMode = 0;
        int InformationsMode_Headerpanel = 0;
        int InformationsMode_Track = 1;
        bool SingleMode = false;
        bool SnapMode = true;
        bool XFineMode = false;
        bool YFineMode = false;
        // 0 off, 1 show only, 2 on
        int GridMode = 0;
        bool AbsoluteConnection = true;
        bool PresenterMode = false;
        bool PresenterModeAlwaysToggleESCF5 = false;
        // The remote-command texts of the presenter keys left, right, dot,
        // page up and page down.
        QString PresenterKeys[5];
    } Settings;
    // Recently opened projects, newest first, at most 10.
    QStringList ProjectHistoryList;
    // Moves (or adds) FileName to the top of the history.
    void AddToProjectHistory(const QString& FileName);
    // An entry of "Project history" chosen: opens it as "Open project..."
    // does; refused while the program is busy.
    bool OpenFromProjectHistory(const QString& FileName);
    void ReadMainSettings();
    void WriteMainSettings();
    void FormWillBeClosed() override;

    // ----- project tabs -----
    // The multitrack control of the active tab; false without.
    bool AssignedMehrSpurControl(TMehrSpurControlView*& Control) const;
    TMehrSpurProjekt* ActiveProjekt() const;
    TMehrSpurProjekt* ProjektOfSheet(TDateiSheet* Sheet) const;
    void ForgetSheetProjekt(TDateiSheet* Sheet);
    // The open project tabs (the no-project page not counted).
    int ProjektSheetCount() const;
    // Opens the tab of DName with its multitrack control and project.
    TDateiSheet* Sheet_Open(const QString& DName, bool LoadData);
    TDateiSheet* Sheet_Open(const QString& DName) override { return Sheet_Open(DName, true); }
    bool Close_ActiveSheet() override;
    bool Close_AllSheets() override;
    bool Sheet_Close(const QString& DName) override;
    void Verbinde() override;
    // A tab change is refused while the show plays.
    bool PageControl_DateienChanging();
    // Appends the output format, "[ReadOnly]" and "[Modified]".
    void ModifyTitel(QString& Text) const;
    // The locator was dragged with the mouse (50 ms throttle).
    void LocatorDragged(int64_t Now);
    bool SheetOpening() const { return FSheetOpening; }
    // The project commands; each refuses while the program is busy.
    // Asks for the new project's name and opens it: a name without a file
    // sets up a new project (the question of its tracks first).
    bool Project_New();
    bool Project_Open();
    bool Project_Save();
    bool Project_SaveAs();
    bool Project_SaveWithUndoReset();
    bool Project_Close();
    bool Project_CloseAll();
    // Replaces the file dialogs of the commands (tests): returns the chosen
    // name (empty: cancelled) and the chosen filter entry (1-based).
    std::function<QString(const QString& Filter, const QString& Preset, int& FilterIndex)> SaveDialogHook;
    std::function<QString(const QString& Filter, const QString& Preset)> OpenDialogHook;
    // Told the file name of each project whose tab was closed (the show
    // network's server closes it on its clients).
    THook<void(const QString& FileName)> OnProjectClosed{"TFormMehrspurEditor", "OnProjectClosed"};
    // The project dialogs' filter text.
    static QString ProjectFilesFilter(bool ForSaving);
    // The ending of filter entry Index (1-based) of Filter, with its dot;
    // empty when there is none.
    static QString FilterEntryEnding(const QString& Filter, int Index);
    // Makes a file name handed over by another process absolute against Dir.
    static QString AbsoluteHandedOverName(const QString& Name, const QString& Dir);

    // Windows whose idle action the idle pass runs (the "Log" slot first,
    // then the slots left free in the always group).
    void AddIdleAction(TIdleAction Action);
    // The window shown by the menu item Window > Log.
    void SetLogWindow(QWidget* Window) { FLogWindow = Window; }
    // The hint window fed with the application's hints.
    void SetHintWindow(TFormHintText* Window) { FHintWindow = Window; }
    TFormHintText* HintWindow() const { return FHintWindow; }

    // One pass of the program's idle processing (the media manager's idle
    // action first); re-entry while a pass runs does nothing.
    void DoIdleAction();
    // Runs a pass and tells the media manager that it is done.
    void ApplicationEventsIdle();
    // The pass the media manager's worker queued; exceptions are logged.
    void DoIdleActionSynchronized() override;
    bool MainWindowClosing() const override { return FClosing; }
    void CloseAboutBoxIfSplash() override { CloseSplashIfShowing(); }
    // A new edit-parameters mode: the track under the mouse (the one
    // capturing it, or else the one under the pointer) shows the mode's
    // cursor at once, not only at the next mouse move.
    void SetEditParametersModeCursor(TEditParametersMode Mode) override;
    // The usage texts and the processor load the system-information thread
    // measured (any thread).
    QString InfoStr_CPUUsage() const override;
    QString InfoStr_HDUsage() const override;
    double CPU_Total_Current() const override;
    // The show-network client's window answers these.
    bool NETClientIdentified() const override;
    bool NETClientWindowEnabled() const override;
    // The media manager's schedule asks for the next loop end of the video
    // engine's loop players: the program installs the answer (program-clock
    // ms, 0 when none; that loop's stream end in EndPosition).
    THook<int64_t(int32_t PlayerAddress, int64_t* EndPosition)> NextLoopVideoEndHook{"TFormMehrspurEditor",
                                                                                      "NextLoopVideoEndHook"};
    int64_t CalcTimeUntilNextLoopVideoEndsMS(int32_t PlayerAddress) override;
    int64_t LoopVideoStreamEndPosition(int32_t PlayerAddress) override;
    // A jump that waited for a loop's end has landed: the control command it
    // went to runs its on-jump-here text, as an immediate jump runs it.
    void ExecuteOnJumpHereOfLastFoundControlCommand() override;

    // Takes one queued entry of the files-to-open queue when the open-files
    // event is signalled and runs it. With CheckOnly it only reports whether
    // an entry waits.
    bool CheckRegistryForApplicationCommands(bool CheckOnly);
    // Runs a remote command (a text beginning with ".") of this process.
    void Execute_RemoteCommandString(const QString& Text);
    // Opens a file handed over through the queue.
    void OpenQueuedFile(const QString& FileName);

    // What the remote commands ask of the main window: its file sheets and
    // bringing the program to the front.
    void CloseActiveSheet() override { Close_ActiveSheet(); }
    void CloseAllSheets() override { Close_AllSheets(); }
    void ActivateApplication() override;

    // What the remote commands ask of the window's actions: transport,
    // volumes, play mode, the goto-ID jump and the files.
    void RequestClose(bool WithoutQuestions) override;
    void RequestUpdateFiles() override;
    void GlobalPosition_Next() override;
    void GlobalPosition_Prev() override;
    void SetPlayModeLoop(bool Loop) override;
    bool Action_Goto_ID() override;
    void SetContinuePlayback(bool On) override;
    void Volume_Up() override;
    void Volume_Down() override;
    void ChangePlaybackVolume(int32_t Volume) override;
    void MasterVolume_Up() override;
    void MasterVolume_Down() override;
    void ChangeApplicationVolume(int32_t Value, bool SetPercent) override;
    void ApplicationVolumeMute(int Mode) override;
    void ShowScreenOnly(bool ScreenOnly, bool Focus) override;
    void OpenProjectFile(const QString& FileName) override;
    void OpenSoundFile(const QString& FileName) override;
    void OpenCurveFile(const QString& FileName) override;
    // Hides or shows the other windows for ShowScreenOnly (installed by the
    // window manager; empty: nothing happens).
    THook<void(bool ScreenOnly, bool Focus)> ScreenOnlyHook{"TFormMehrspurEditor", "ScreenOnlyHook"};

    // The passing status-bar hint: set from any thread while the window is
    // visible; shown by UpdateStatusBarTempHint on the main thread.
    void SetTempHint(const QString& Text);
    QString TempHint() const;
    bool TempHintPending() const;
    // Moves a pending hint into the status bar (main thread; the refresh hook).
    static void UpdateStatusBarTempHint();
    // The status bar's hint panel.
    QLabel* StatusPanel_Hint() const { return FStatusPanelHint; }

    // The application's hint of the control under the mouse.
    void ApplicationEventsHint(const QString& Hint);
    // A failure or refusal the operator must see: in the status bar, the
    // hint window and the log.
    void SayToOperator(const QString& Text);
    // Tells the operator what the open of a damaged project file lost (in
    // the hint and, with ShowBox, in a message box).
    void SayProjectFileDamaged(const QString& DName, const TProjektLoadReport& Report, bool ShowBox);
    // What was refused because editing is locked, why, and how to unlock.
    void SayEditingLocked(const QString& What);
    // The text SayEditingLocked shows.
    QString EditingLockedText(const QString& What) const;

    // Builds Action's hint from its caption, shortcut and Source's hint.
    static void SetActionHintFrom(QAction* Action, QAction* Source, bool CopyTag, bool CopyOnExecute);

    // ----- the timeline's displays, zoom, keys and editing modes -----
    TMainTimelineCommands& TimelineCommands() const;
    TConfigurateTracksDLG& ConfigurateTracksDLG() const;
    TMainKeyRouter* KeyRouter() const { return FKeyRouter.get(); }
    // True while an action runs because its shortcut was pressed.
    bool ExecutingbyShortCut() const;
    // The code of the last key press the routing saw.
    int LastKeyCode() const;
    // The edit-mode display: caption, image and hint of the actual mode.
    void TrackModusAnzeige();
    // Repaints the whole timeline with its bars.
    void InvalidateEditor();
    // The time fields of the bottom bar.
    TMainTimeFields& TimeFields() const { return *FTimeFields; }
    void AreaAnzeige();
    void LocatorAnzeige();
    // After a change of the time format (FullUpdate): new hints, and the
    // idle update rewrites the grid and fine fields.
    void Aktualisiere_ZeitAnzeigen(bool FullUpdate);
    int64_t MouseUpDownEdit_Grid_Offset_Tag = -1;
    double MouseUpDownEdit_Grid_Length_Tag = -1.0;
    // The last edit mode other than normal that the display showed.
    TSBMModus Last_SpurBearbeitungsModus = SBM_MarkArea;
    TInsertValuesMode FInsertValuesMode = ivDefault;
    TInsertValuesInterpolationMode FInsertValuesInterpolationMode = iviPrevCommand;
    void SetInsertValuesInterpolationMode(TInsertValuesInterpolationMode Mode);
    // Whether single mode applies now (Alt held switches it on).
    bool Action_Modes_SingleMode_Active();
    // The check mark of the Modes menu's single mode (false before the
    // actions exist).
    bool SingleModeChecked() const;
    void SetSingleModeChecked(bool Value);
    // Brings the selected commands into view (unless the actual command is
    // in view already), as after an undo step.
    void ZoomToSelectedCommands();
    // The group action shows the selection: what it holds as its caption,
    // what a click on it does as its hint, and the matching image. Without
    // an open project it shows its own caption and hint again.
    void SetGroupActionDisplay(const QString& Caption, const QString& Hint, int ImageIndex);
    void ResetGroupActionDisplay();
    // The Alt key state (injectable; empty: the keyboard's).
    std::function<bool()> AltKeyDown;
    // Back to the normal edit mode unless locked; true when it changed.
    bool Reset_SpurBearbeitungsmodus();
    // The values the idle update last wrote into the fine fields.
    double MouseUpDownEdit_XFine_Tag = -1.0;
    double MouseUpDownEdit_YFine_Tag = -1.0;
    // The screens changed: the window arrangement is restored unless the
    // output runs in real fullscreen or the window is minimised.
    void DisplayChangeEvent();
    // The output runs in real (exclusive) fullscreen; installed by the
    // output side.
    THook<bool()> OutputInRealFullscreen{"TFormMehrspurEditor", "OutputInRealFullscreen"};
    // What the output menu acts on and its entries' marks show (installed
    // by the output side; empty or nullptr: no output).
    THook<TOutputMenuTarget*()> OutputMenuTarget{"TFormMehrspurEditor", "OutputMenuTarget"};
    // The end of the session: asked (true: it may end), then announced.
    bool WMQueryEndSession();
    void WMEndSession();

    // ----- the operator's actions on the show -----
    TMainTransport& Transport() const { return *FTransport; }
    TMainViewActions& ViewActions() const { return *FViewActions; }
    TMainModeActions& ModeActions() const { return *FModeActions; }
    TMainEditActions& EditActions() const { return *FEditActions; }
    TMainDrops& Drops() const { return *FDrops; }
    TMainDVEX& DVEX() const { return *FDVEX; }
    TMainStreamingMedia& StreamingMedia() const { return *FStreamingMedia; }
    TMainPopupMenus& PopupMenus() const { return *FPopupMenus; }
    TMainVolumeSpeed& VolumeSpeed() const { return *FVolumeSpeed; }
    TMainGoto& GotoActions() const { return *FGoto; }
    void ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void CreateActions();
    void InstallTimelineParts();
    bool MenuLoopActive() const;
    std::unique_ptr<TMainTimelineCommands> FTimelineCommands;
    std::unique_ptr<TMainKeyRouter> FKeyRouter;
    std::unique_ptr<TMainTimeFields> FTimeFields;
    std::unique_ptr<TConfigurateTracksDLG> FConfigurateTracks;
    TSingleModeAltRule FSingleModeAltRule;
    // The group action shows a selection (not its own caption).
    bool FGroupActionDisplayShown = false;
    void InstallShowActions();
    void InstallFieldGestures();
    // Volume and speed, goto, styles, help and the project history.
    void InstallRemainingActions();
    std::unique_ptr<TMainVolumeSpeed> FVolumeSpeed;
    std::unique_ptr<TMainGoto> FGoto;
    std::unique_ptr<TMainStyles> FStyles;
    std::unique_ptr<TMainTransport> FTransport;
    std::unique_ptr<TMainViewActions> FViewActions;
    std::unique_ptr<TMainModeActions> FModeActions;
    std::unique_ptr<TMainEditActions> FEditActions;
    std::unique_ptr<TMainDrops> FDrops;
    std::unique_ptr<TMainDVEX> FDVEX;
    std::unique_ptr<TMainStreamingMedia> FStreamingMedia;
    std::unique_ptr<TMainPopupMenus> FPopupMenus;
    // The about box once the start-up splash is gone.
    std::unique_ptr<TAboutMarlith2Dialog> FAboutBox;
    QObject* FWheelFilter = nullptr;
    void CompleteMenus();
    void UpdateStyleMenuChecks();
    void ApplyCodeShortCuts();
    void BuildMenusAndBars();
    void WriteToolPanelSettings();
    void GatherActionState(TActionStateInput& In);
    void UpdateBottomBar(const TActionPredicates& P);
    void UpdateAudioGraphicDataInfos();
    TMainActionRegistry* FActions = nullptr;
    std::unique_ptr<TMainActionUpdater> FActionUpdater;
    const TKeyboardLayoutSource* FLayoutSource = nullptr;
    bool FInActionUpdate = false;
    std::vector<QWidget*> FToolPanels;
    // The information area's contents (visible only while its panel is
    // shown and not rolled up).
    QWidget* FPanelInfosContent = nullptr;
    bool FValueInformatorsInitialized = false;
    void InitializeValueInformators();
    // The thread's values, then the thread (which reads them and the rows
    // until it is freed first).
    std::unique_ptr<TSysInfosAtomicSource> FSysInfos;
    std::unique_ptr<TSys_Infos_Thread> CPU_Infos_Thread;
    void RunPass(int64_t Now);
    void RunPlaybackRules();
    void RunTwoHundredMsBlock(int64_t Now);
    // The system-information thread's start and the value graphs' upkeep.
    void RunSysInfosBlock();
    void SwitchApplicationStyle();
    bool MouseDown() const;
    void InstallRoadTwo();
    bool FSheetOpening = false;
    // Set while a project's close runs (its question may run the event loop).
    bool FSheetClosing = false;
    int64_t FLastLocatorDragTime = 0;
    // True when the event loop's idle road is to run a pass now.
    bool IdlePassOverdue() const;
    bool FRoad2Posted = false;
    bool FRoad2JustRan = false;
    QMetaObject::Connection FAboutToBlock;
    // The window's repaints at the pace of the screen's refresh; the timer
    // paints a repaint that had to wait.
    TPaintPacing FPaintPacing;
    QTimer* FPacedPaint = nullptr;
    std::map<QString, TIdleAction> FSlotActions;
    std::vector<TIdleAction> FExtraIdleActions;
    mutable std::mutex CS_Str_IdleFrequency;
    QString FStr_IdleFrequency;
    mutable std::mutex FImagesToUpdateCS;
    std::vector<std::shared_ptr<TReloadableImage>> FImagesToUpdate;
    QWidget* TabSheet_NoProjectLoaded = nullptr;
    QWidget* FLogWindow = nullptr;
    TFormHintText* FHintWindow = nullptr;
    QLabel* FStatusPanelHint = nullptr;
    bool FInCheckRegistry = false;
    bool FInIdlePass = false;
    // Set on the main thread when the window closes; the mixing thread asks
    // it (through the show model's services) while it removes streams.
    std::atomic<bool> FClosing{false};
    // Closes put off while a dialog's loop ran: tried again every
    // ModalCloseRetryMS, at most MaxModalCloseRetries times (10 s).
    static constexpr int ModalCloseRetryMS = 50;
    static constexpr int MaxModalCloseRetries = 200;
    int FModalCloseRetries = 0;
    bool FFirstHintShown = false;
    int64_t FLastIdleTime = 0;

    mutable std::mutex CS_SetCaption;
    QString FTempHint;
    int FTempHintPending = 0;
    std::atomic<bool> FVisibleForHints{false};
};

// What the show model asks of the main window, answered by the window that
// exists (the program's services derive from this).
class TMainWindowShowModelServices : public TShowModelServices {
public:
    bool MainWindowClosing() const override;
    bool MainWindowHasMehrSpurControl() const override;
    bool MainWindowVisible() const override;
    // The end of the session and a remote exit close without asking.
    bool UnattendedShutdown() const override;
    bool Rename_Sheet(const QString& OldName, const QString& NewName) override;
    void Sheet_Close(const QString& FileName) override;
    bool SelectDatei(const QString& DateiName) override;
    void Sheet_Open(const QString& DateiName, bool LoadIt) override;
    TMehrSpurControlView* MediaManagerMehrSpurControl() const override;
    void ProjektChanged_Action(TMehrSpurProjekt* Projekt) override;
    bool CommandEditor_CloseOpen() override;
    // The snap mode of the Modes menu: edits and drops snap to commands.
    bool SnapModeChecked() const override;
    // The single, fine and absolute-connection modes of the Modes menu.
    bool SingleModeActive() const override;
    bool SingleModeChecked() const override;
    void SetSingleModeChecked(bool Value) override;
    bool XFineModeChecked() const override;
    bool SwapYFineModeChecked() const override;
    bool AbsoluteConnectionChecked() const override;
    // After an undo step the timeline shows the restored commands.
    void Zoom_Selected() override;
    void SetGroupActionDisplay(const QString& Caption, const QString& Hint, int ImageIndex) override;
};

// The main window's log wrapper: source "KTR Multitrack-Editor", repaint
// requested by the caller or while the program closes.
void LogEditorMessage(const QString& Text, bool ProcessMessages = false);

// The display side of the program's log routine (installed as the log
// display hook while the main window exists).
void MainWindowLogDisplay(const QString& LineText, bool ProcessMessages);

} // namespace marlith
