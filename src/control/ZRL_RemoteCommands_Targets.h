#pragma once

// What the remote commands act on, one small interface per owner. The unit
// that owns a target binds the commands of that target when it starts
// (BindRemoteCommands_...) and unbinds them (nullptr) before it goes; a
// command whose target nobody bound logs "Command not available".
//
// The playback, ID-string and system commands are bound by the interpreter
// itself: they act on the global media manager, the ID string and the
// operating system.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace marlith {

class TZRL_RemoteCommands_Manager;

// ---- Main window -----------------------------------------------------------------

// What the main window has now.
class TRemoteCommandsMainWindow {
public:
    virtual ~TRemoteCommandsMainWindow() = default;
    virtual void CloseActiveSheet() = 0;
    virtual void CloseAllSheets() = 0;
    // Brings the program to the front.
    virtual void ActivateApplication() = 0;
};

// The main window's actions that the remote commands call; bound by the
// main window once it has them.
class TRemoteCommandsMainWindowActions {
public:
    virtual ~TRemoteCommandsMainWindowActions() = default;
    // The program-wide close request (and closing without questions).
    virtual void RequestClose(bool WithoutQuestions) = 0;
    // The same request as the main window's own update-files action.
    virtual void RequestUpdateFiles() = 0;
    virtual void GlobalPosition_Next() = 0;
    virtual void GlobalPosition_Prev() = 0;
    virtual void SetPlayModeLoop(bool Loop) = 0;
    // Looks the ID string up, clears it and jumps when found; false on an
    // error.
    virtual bool Action_Goto_ID() = 0;
    virtual void SetContinuePlayback(bool On) = 0;
    virtual void Volume_Up() = 0;
    virtual void Volume_Down() = 0;
    // Sets the playback volume and shows it on screen.
    virtual void ChangePlaybackVolume(int32_t Volume) = 0;
    virtual void MasterVolume_Up() = 0;
    virtual void MasterVolume_Down() = 0;
    virtual void ChangeApplicationVolume(int32_t Value, bool SetPercent) = 0;
    // 1 on, 0 off, -1 toggle.
    virtual void ApplicationVolumeMute(int Mode) = 0;
    // Hides (ScreenOnly) or shows every other top-level window, focuses the
    // output window when Focus is set, and refreshes the screen-only action.
    virtual void ShowScreenOnly(bool ScreenOnly, bool Focus) = 0;
    // Opens a project (backups included), sound or curve file.
    virtual void OpenProjectFile(const QString& FileName) = 0;
    virtual void OpenSoundFile(const QString& FileName) = 0;
    virtual void OpenCurveFile(const QString& FileName) = 0;
};

// ---- Control track -----------------------------------------------------------------

class TRemoteCommandsControlManager {
public:
    virtual ~TRemoteCommandsControlManager() = default;
    // Positions (100-ns units) of the searches; LastPositionFound tells
    // whether the last one found a command.
    virtual int64_t GetNextPosition(int64_t From, int32_t Channel) = 0;
    virtual int64_t GetPrevPosition(int64_t From, int32_t Channel) = 0;
    virtual int64_t GetNextPositionByID(int64_t From) = 0;
    virtual int64_t GetPrevPositionByID(int64_t From) = 0;
    virtual int64_t PositionOfCommandNo(int32_t Number) = 0;
    virtual int64_t PositionOfCommandWithID(const QString& ID) = 0;
    virtual bool LastPositionFound() const = 0;
    // Applies the video-synchronisation options of the command found last
    // and answers its jump-here text (empty: none). The interpreter runs the
    // text as a text of the show.
    virtual QString LastCommandFound_OnJumpHere() = 0;
};

// ---- Screen: scene manager, renderer and output window ---------------------------------

enum class TRemoteCommandsFreezeMode : uint8_t { WaitUntilLoaded, Immediate, UntilManualOff };

class TRemoteCommandsScreen {
public:
    virtual ~TRemoteCommandsScreen() = default;
    // Scene manager
    virtual bool ScreenEnabled() const = 0;
    virtual void SetScreenEnabled(bool Value) = 0;
    virtual bool FullScreen() const = 0;
    virtual void SetFullScreen(bool Value) = 0;
    virtual void SetBlendOutDurationActual(int64_t MS) = 0;
    virtual void Toggle_BlendOutScreen() = 0;
    virtual int64_t GlobalFreezeScreenTimeOutMS() const = 0;
    virtual void SetNoBordersIfWindowed(bool Value) = 0;
    // Renderer
    virtual void SetFullscreenModeFromDescription(const QString& Description) = 0;
    virtual void SetBlendOutScreen(bool Value) = 0;
    virtual bool FreezeScreenInProgress() const = 0;
    virtual bool FreezeScreenActuallyIsOn() const = 0;
    virtual TRemoteCommandsFreezeMode FreezeScreenMode() const = 0;
    virtual void BeginFreezeScreen(int64_t TimeOutMS, int64_t FadeMS, TRemoteCommandsFreezeMode Mode) = 0;
    virtual void EndFreezeScreen(int64_t FadeMS, TRemoteCommandsFreezeMode Mode) = 0;
    virtual bool InfoMode() const = 0;
    virtual void SetInfoMode(bool Value) = 0;
    // Output window
    virtual void OutputWindowMaximize() = 0;
    virtual void OutputWindowMinimize() = 0;
    // A minimized window becomes normal; the window is made visible.
    virtual void OutputWindowRestore() = 0;
    // Placed topmost without activation.
    virtual void OutputWindowMove(int32_t X, int32_t Y) = 0;
    virtual void OutputWindowResize(int32_t Width, int32_t Height) = 0;
    virtual void SetOutputWindowStayOnTop(bool Value) = 0;
    // Hidden by the window manager (and so not visible) or shown.
    virtual void SetOutputWindowHidden(bool Hidden) = 0;
};

// ---- Device links ----------------------------------------------------------------------

// A sending window of the device links (PJLink client, TCP/IP server or
// client): a leading "[...]" list chooses the connections.
class TRemoteCommandsTextSink {
public:
    virtual ~TRemoteCommandsTextSink() = default;
    virtual void SendData(const QString& Text) = 0;
};

class TRemoteCommandsLANAdapters {
public:
    virtual ~TRemoteCommandsLANAdapters() = default;
    virtual int32_t AdaptersCount() const = 0;
    virtual bool AdapterActive(int32_t Index) const = 0;
    virtual void SendStr(int32_t Index, const QByteArray& Bytes) = 0;
};

// ---- Multi-head presets ----------------------------------------------------------------

class TRemoteCommandsMultihead {
public:
    virtual ~TRemoteCommandsMultihead() = default;
    virtual void SetUseMultihead(bool Value) = 0;
    virtual void SetUseD3DMultihead(bool Value) = 0;
    // True when a loaded preset has the name, ignoring case (Index set), or
    // a preset file of that name exists (Index -1, FileName: that file).
    virtual bool ExistsPreset(const QString& Name, int32_t& Index, QString& FileName) = 0;
    virtual void SetCurrentPreset(int32_t Index) = 0;
    virtual bool LoadCurrentPreset(const QString& FileName) = 0;
    virtual QString CurrentPresetName() const = 0;
};

// ---- Live-stream players and interactivity ----------------------------------------------

class TRemoteCommandsLivePlayers {
public:
    virtual ~TRemoteCommandsLivePlayers() = default;
    // Positions in 100-ns units of the live clock; fades in ms, -1 default.
    virtual void TriggerStart(int32_t Address, int64_t Position, int64_t FadeInMS) = 0;
    virtual void TriggerPause(int32_t Address, int64_t Position, int64_t FadeOutMS) = 0;
    virtual void TriggerStop(int32_t Address, int64_t Position, int64_t FadeOutMS) = 0;
    virtual void TriggerPlayPosition(int32_t Address, int64_t Position) = 0;
    virtual void TriggerPlayPositionRelative(int32_t Address, int64_t Delta) = 0;
};

// One new target of an interactivity value.
struct TRemoteCommandsValueInput {
    int64_t StartTime = 0; // live clock, 100-ns units
    int64_t OffsetTime = 0;
    std::vector<double> Values;
    std::vector<bool> InUse;
    int CalcType = 0;   // 0 absolute, 1 add, 2 multiply
    int Multiplier = 0; // relative input: +1, -1; 0 absolute
    int64_t FadeIn = -1, Exists = -2, FadeOut = -1;
};

class TRemoteCommandsInteractivityValue {
public:
    virtual ~TRemoteCommandsInteractivityValue() = default;
    // How many values the object takes input for (channels 0 .. count - 1).
    virtual int32_t NumAValues() const = 0;
    virtual double GetAValue(int32_t Index) const = 0;
    virtual void ResetInput(int64_t FadeMS) = 0;
    virtual void UpdateInput(const TRemoteCommandsValueInput& Input) = 0;
};

enum class TRemoteCommandsValueKind : uint8_t {
    ObjectRGB,
    ObjectA,
    ObjectPosition,
    ObjectRotation,
    ObjectScaling,
    ObjectShader,
    MaskPosition,
    MaskRotation,
    MaskScaling,
};

class TRemoteCommandsInteractivity {
public:
    virtual ~TRemoteCommandsInteractivity() = default;
    // The live-clock position (stream 0), 100-ns units.
    virtual int64_t LiveClockPosition() const = 0;
    // The value of the device at the address (0..299); nullptr when none.
    virtual TRemoteCommandsInteractivityValue* Value(TRemoteCommandsValueKind Kind, int32_t Address) = 0;
    // The values the show's fade commands of the kind give at the address
    // and play position (Count values).
    virtual std::vector<double> ShowValuesAt(TRemoteCommandsValueKind Kind, int32_t Address,
                                             int32_t Count) = 0;
};

// ---- The operating system ----------------------------------------------------------------

enum class TRemoteCommandsShowMode : uint8_t { NoActivate, Maximized, Hidden, MinimizedNoActivate };

class TRemoteCommandsSystem {
public:
    virtual ~TRemoteCommandsSystem() = default;
    // Starts a program with an argument vector (no shell), or opens a
    // document with its application. Answers a result as the text table
    // knows it: above 32 started, else the reason (2 not found, 5 access
    // denied, 11 bad format, 31 no application for the file).
    virtual int StartProgram(const QString& FileName, const QStringList& Arguments,
                             TRemoteCommandsShowMode Mode) = 0;
    // Asks the system to power off; false with the reason.
    virtual bool PowerOff(QString& ErrorText) = 0;
};

// The log text of a start result ("OK" above 32).
QString RemoteCommandsStartResultText(int Result);

// The system's own: QProcess and the login manager.
TRemoteCommandsSystem& DefaultRemoteCommandsSystem();

// ---- Binding ------------------------------------------------------------------------------

// Each binds the commands of its target (nullptr: unbinds them).
void BindRemoteCommands_MainWindow(TZRL_RemoteCommands_Manager& M, TRemoteCommandsMainWindow* Target);
void BindRemoteCommands_MainWindowActions(TZRL_RemoteCommands_Manager& M,
                                          TRemoteCommandsMainWindowActions* Target);
void BindRemoteCommands_ControlManager(TZRL_RemoteCommands_Manager& M, TRemoteCommandsControlManager* Target);
void BindRemoteCommands_Screen(TZRL_RemoteCommands_Manager& M, TRemoteCommandsScreen* Target);
void BindRemoteCommands_PJLink(TZRL_RemoteCommands_Manager& M, TRemoteCommandsTextSink* Target);
void BindRemoteCommands_TCPIP(TZRL_RemoteCommands_Manager& M, TRemoteCommandsTextSink* Server,
                              TRemoteCommandsTextSink* Client);
void BindRemoteCommands_LANAdapters(TZRL_RemoteCommands_Manager& M, TRemoteCommandsLANAdapters* Target);
void BindRemoteCommands_Multihead(TZRL_RemoteCommands_Manager& M, TRemoteCommandsMultihead* Target);
void BindRemoteCommands_LivePlayers(TZRL_RemoteCommands_Manager& M, TRemoteCommandsLivePlayers* Target,
                                    TRemoteCommandsInteractivity* Clock);
void BindRemoteCommands_Interactivity(TZRL_RemoteCommands_Manager& M, TRemoteCommandsInteractivity* Target);
// The interpreter's own: playback (global media manager), ID string and
// system commands (System: nullptr = the system's own).
void BindRemoteCommands_Own(TZRL_RemoteCommands_Manager& M, TRemoteCommandsSystem* System = nullptr);

} // namespace marlith
