#pragma once

// The remote-command interpreter: the one place where text commands from every
// front end (main window, control track, TCP/IP, web server, LAN adapter boxes,
// show network, motion capture, ...) are split into single commands, matched
// against the command table and handed to their handlers.

#include "core/Global_StartupManager.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace marlith {

class TZRL_RemoteCommand_CustomCommand;
class TZRL_RemoteCommand_InputsPreset;
class TZRL_RemoteCommands_Manager;
class TMainThreadWaker;

// ---- Where a text comes from ------------------------------------------------

// The front end that handed a text to the interpreter. Commands that act on the
// computer rather than the show run from a front end other than the local ones
// only when the operator has enabled them for it.
enum class TRemoteCommandOrigin : uint8_t {
    LocalUI,          // the main window: actions, keys, menus, editors
    ControlTrack,     // texts of the open show: marker actions, jump-here texts, web texts
    QueueThisProcess, // a remote command of this process found in the files-to-open queue
    OtherProcess,     // handed over by another program instance
    TCPIPServer,
    TCPIPClient,
    WebServer,
    LANAdapter,
    ShowNetwork, // KTR-NET
    PJLink,
    MotionCapture, // capture input and capture-server connection
};
inline constexpr int RemoteCommandOriginCount = 11;

// "LocalUI", "ControlTrack", "QueueThisProcess", "OtherProcess", "TCPIPServer", ...
QString RemoteCommandOriginName(TRemoteCommandOrigin Origin);
// The front end of the operator at this computer: it may always run system
// commands. Texts of the open show are not local: a show file travels.
bool IsLocalRemoteCommandOrigin(TRemoteCommandOrigin Origin);

// A text waiting for the main thread, with everything its run depends on.
struct TQueuedRemoteCommand {
    QString Text;
    TRemoteCommandOrigin Origin = TRemoteCommandOrigin::LocalUI;
    bool IsOnlyOneCommand = false;
    bool IsRemoteCommandAndCanBeBlocked = false;
};

// ---- The command table --------------------------------------------------------

// Markers of a table row.
enum TRemoteCommandFlag : uint8_t {
    rcfWholeText = 1,         // the whole text equals the keyword, ignoring case (no parameters)
    rcfRepeatable = 2,        // the same input may trigger it again at once
    rcfRunsWhileNotReady = 4, // runs while the program is starting or closing
    rcfSystemCommand = 8,     // acts on the computer (start a program, shut down, end without saving)
};

struct TRemoteCommandTableRow {
    const char16_t* Keyword; // "" for the open-file command
    const char16_t* Caption; // group ": " title
    const char16_t* Description;
    uint8_t Flags;
    // A second text that selects the command when the whole text equals it,
    // ignoring case (nullptr: none).
    const char16_t* AlsoWholeText = nullptr;
};

// The 120 commands, in registration order.
const std::vector<TRemoteCommandTableRow>& RemoteCommandTable();

// ---- One registered command -----------------------------------------------------

// A handler: true when it recognised and handled the text.
using TCommandExecuteEvent =
    std::function<bool(TZRL_RemoteCommand_CustomCommand& RemoteCommandObject, const QString& CommandStr)>;

class TZRL_RemoteCommand_CustomCommand {
public:
    TZRL_RemoteCommand_CustomCommand(const QString& aCommandName, const QString& aCommandDescr,
                                     const QString& aCommandBaseString,
                                     TCommandExecuteEvent aCommandExecuteEvent, bool aIsRepeatable);
    ~TZRL_RemoteCommand_CustomCommand();

    int32_t CommandNr() const { return FCommandNr; }
    const QString& CommandName() const { return FCommandName; }
    const QString& CommandDescr() const { return FCommandDescr; }
    const QString& CommandBaseString() const { return FCommandBaseString; }
    bool IsRepeatable() const { return FIsRepeatable; }
    uint8_t Flags() const { return FFlags; }
    bool IsSystemCommand() const { return (FFlags & rcfSystemCommand) != 0; }
    bool RunsWhileNotReady() const { return (FFlags & rcfRunsWhileNotReady) != 0; }

    // Whether the text selects this command: the keyword with its delimiter
    // rule, or (whole-text commands) the whole text ignoring case. The command
    // without a keyword takes texts of two characters or more that do not
    // begin with ".".
    bool MatchesCommandStr(const QString& CommandStr) const;

    bool HasExecuteEvent() const { return static_cast<bool>(FCommandExecuteEvent); }
    void SetExecuteEvent(TCommandExecuteEvent Event) { FCommandExecuteEvent = std::move(Event); }
    // Calls the handler; false without one.
    bool Execute(const QString& CommandStr);

    // OK form: "Executed OK: " keyword " (" caption ")  " text; otherwise
    // "Executed: " keyword " (" caption ")" text.
    void LogResult(const QString& Text, bool OK) const;

private:
    friend class TZRL_RemoteCommandList;
    friend class TZRL_RemoteCommands_Manager;

    int32_t FCommandNr = -1;
    QString FCommandName;
    QString FCommandDescr;
    QString FCommandBaseString;
    TCommandExecuteEvent FCommandExecuteEvent;
    bool FIsRepeatable = false;
    uint8_t FFlags = 0;
    QString FAlsoWholeText;
};

// The registered commands, sorted by caption (ignoring case, in the user's
// collation); a caption already present is not added again.
class TZRL_RemoteCommandList {
public:
    explicit TZRL_RemoteCommandList(TZRL_RemoteCommands_Manager* Manager);
    ~TZRL_RemoteCommandList();
    TZRL_RemoteCommandList(const TZRL_RemoteCommandList&) = delete;
    TZRL_RemoteCommandList& operator=(const TZRL_RemoteCommandList&) = delete;

    // The new command, or nullptr when its caption is already present.
    TZRL_RemoteCommand_CustomCommand* NewItem(const QString& aCommandName, const QString& aCommandDescr,
                                              const QString& aCommandBaseString,
                                              TCommandExecuteEvent aCommandExecuteEvent, bool aIsRepeatable);
    // Numbers every command by its place in the list.
    void FinishedNewItems();
    void FreeAllItems();
    TZRL_RemoteCommand_CustomCommand* GetItem(int Index) const;
    TZRL_RemoteCommand_CustomCommand* Items(int Index) const { return GetItem(Index); }
    int ItemCount() const { return static_cast<int>(FItems.size()); }

private:
    TZRL_RemoteCommands_Manager* FManager;
    std::vector<std::unique_ptr<TZRL_RemoteCommand_CustomCommand>> FItems;
};

// ---- What the interpreter asks of higher layers ------------------------------------

// Installed by the subsystems above the interpreter at start-up; each may be
// missing (then the thing it reaches does not exist).
struct TRemoteCommandsHooks {
    // The media manager's play status; false when there is no media manager.
    std::function<bool(TMediaStatus& Status)> MediaStatus;
    // The renderer's command-parameter text on the output screen.
    std::function<void(const QString& Text)> ShowIDString;
    // Closes the about/splash window when it is open.
    std::function<void()> CloseAboutWindow;
    // The global freeze screen of the scene manager, when enabled.
    std::function<void()> BeginGlobalFreezeScreenIfEnabled;
    // Whether the open project lets its own texts run system commands (the
    // project's setting; false without project).
    std::function<bool()> ProjectAllowsSystemCommands;
    // Whether the media manager takes a jump to Target over (it waits for the
    // end of a looping video and jumps then); missing: it never does.
    std::function<bool(int64_t Target)> TakesOverJump;
};
void SetRemoteCommandsHooks(const TRemoteCommandsHooks& Hooks);
TRemoteCommandsHooks RemoteCommandsHooks();

// The command menu (installed by the user interface): shows the menu at the
// mouse and returns the chosen command, nullptr when cancelled.
using TRemoteCommandsSelectorHook =
    TZRL_RemoteCommand_CustomCommand* (*)(TZRL_RemoteCommands_Manager& Manager);
void SetRemoteCommandsSelectorHook(TRemoteCommandsSelectorHook Hook);

// ---- The interpreter ------------------------------------------------------------------

// The section of the global settings file and the log source.
inline constexpr const char* RemoteCommandsSettingsSection = "RemoteCommands_Manger_Settings";
inline constexpr const char* RemoteCommandsLogSource = "KTR Remote-commands manager";
// The key that enables system commands for a front end: this prefix and the
// origin's name ("AllowSystemCommands_TCPIPServer").
inline constexpr const char* RemoteCommandsAllowSystemKeyPrefix = "AllowSystemCommands_";

class TZRL_RemoteCommands_Manager {
public:
    // Registers every command of the table and reads the settings.
    TZRL_RemoteCommands_Manager();
    // Writes the settings.
    ~TZRL_RemoteCommands_Manager();
    TZRL_RemoteCommands_Manager(const TZRL_RemoteCommands_Manager&) = delete;
    TZRL_RemoteCommands_Manager& operator=(const TZRL_RemoteCommands_Manager&) = delete;

    void AddCommand(const QString& aCommandName, const QString& aCommandDescr,
                    const QString& aCommandBaseString, TCommandExecuteEvent aCommandExecuteEvent,
                    bool aIsRepeatable);

    // Runs a text (see the algorithm in the .cpp). True when the last command
    // of the text was recognised, or when the text was queued for the main
    // thread. Origin: the front end that sent it.
    bool ExecuteCommand(const QString& CommandStr, TRemoteCommandOrigin Origin,
                        bool* IsRepeatableCommand = nullptr, bool IsOnlyOneCommand = false,
                        bool IsRemoteCommandAndCanBeBlocked = false);
    // Main thread, between runs: runs the queued texts in the order they were
    // queued, each with its origin and flags (texts queued meanwhile too);
    // MaxCount < 0: all. Answers how many ran.
    int ExecuteQueuedCommands(int MaxCount = -1);
    int QueuedCommandsCount() const;
    // While the program is not ready queued texts wait; the main window runs
    // them from its idle pass once it is.

    // The front end of the text being run (main thread, during a run).
    TRemoteCommandOrigin CurrentOrigin() const { return FCurrentOrigin; }

    // Splits one line into single commands ("<" ">" protect blanks and points
    // and are removed; a double blank ends a command whose value holds a
    // point).
    static QStringList SplitLineIntoCommands(const QString& Line);
    // The parameter fields of the handlers: the text before the first Spacer,
    // which is cut off InputStr together with the spacer; a spacer at the
    // front gives an empty field; without a spacer the whole text, and
    // InputStr becomes empty.
    static QString ExtractToNextSpacer(QString& InputStr, const QString& Spacer);

    // The first command whose keyword equals the text ignoring case.
    TZRL_RemoteCommand_CustomCommand* CommandByCommandStr(const QString& CommandStr) const;
    // The handler registry: the command of a keyword (exact) or caption.
    TZRL_RemoteCommand_CustomCommand* CommandByBaseString(const QString& Keyword) const;
    TZRL_RemoteCommand_CustomCommand* CommandByName(const QString& Caption) const;
    // Binds a handler to the command of a keyword; false for an unknown one.
    bool SetCommandHandler(const QString& Keyword, TCommandExecuteEvent Handler);

    TZRL_RemoteCommand_CustomCommand* ShowCommandSelector();
    TZRL_RemoteCommand_CustomCommand* GetCommand(int Index) const;
    TZRL_RemoteCommand_CustomCommand* Command(int Index) const { return GetCommand(Index); }
    int CommandsCount() const;

    // The ID-string time-out; IdleTime is the program clock in ms.
    void IdleAction(void* Sender, int64_t IdleTime);
    QString GetParameterString() const { return FParameterString; }
    void SetParameterString(const QString& Value);
    QString ParameterString() const { return GetParameterString(); }

    bool BlockRemoteCommandsIfPlaying() const { return FBlockRemoteCommandsIfPlaying.load(); }
    void SetBlockRemoteCommandsIfPlaying(bool Value);
    bool HideIDString() const { return FHideIDString; }
    void SetHideIDString(bool Value);
    void CheckForFreezeScreen();

    // Whether system commands may run from a front end: always from the
    // operator's own, otherwise only when this machine enables them for it
    // (off by default); texts of the open show also need the project's
    // consent.
    bool SystemCommandsAllowed(TRemoteCommandOrigin Origin) const;
    void SetSystemCommandsAllowed(TRemoteCommandOrigin Origin, bool Value);

    void LoadINISettings();
    void SaveINISettings();

    // ---- Inputs presets (ZRL_RemoteCommands_InputsPreset.h) ----
    // A new preset named "unnamed preset", appended.
    TZRL_RemoteCommand_InputsPreset* AddInputPreset();
    // nullptr outside the list.
    TZRL_RemoteCommand_InputsPreset* GetInputPreset(int Index) const;
    int InputPresetsCount() const { return static_cast<int>(FInputPresets.size()); }
    // The loaded preset of the name (ignoring case); otherwise every preset
    // file of the folder not loaded yet is loaded, and the one of the name
    // taken. Still none: with CanCreate a new one (a copy of
    // OnNewPresetLoadFromThisPreset, or read from its file), else nullptr.
    TZRL_RemoteCommand_InputsPreset* FindOrAddInputPreset(
        const QString& PresetName, bool CanCreate,
        const TZRL_RemoteCommand_InputsPreset* OnNewPresetLoadFromThisPreset);
    // Frees the preset of the name and deletes its file; false when none.
    bool DeleteInputPreset(const QString& PresetName);

    // Tests: the clock of the ID-string time base (default ProgramTickCount).
    void SetTickCountSourceForTesting(std::function<int64_t()> Source);

    // Plain fields as the other units use them.
    bool Log_CommandExecution = false;
    bool Log_UnknownCommands = false;
    int32_t ParameterStringMaxLength = 40;
    int32_t ParameterString_DeleteTimeOut = 10000;
    int64_t BasePlayPositionForNextExecute = -1; // 100-ns units; -1 = none
    int32_t BaseChannelNr = 0;
    bool FResultLastExecuteOK = true;
    QString FResultLastExecuteDescription;

    int RekursionsLevel() const { return ExecuteCommand_RekursionsLevel.load(); }
    uint32_t ParameterString_DeleteTimeBase() const { return FParameterString_DeleteTimeBase; }

private:
    enum class TTryResult { NoMatch, NotAvailable, Refused, Declined, Executed };
    TTryResult TryCommand(TZRL_RemoteCommand_CustomCommand& Cmd, const QString& CommandStr);
    bool QueueCommand(TQueuedRemoteCommand Entry);
    // Asks the main thread's event loop to run the queue (once per batch).
    void WakeMainThread();
    void ShowIDStringOnScreen(const QString& Text);

    std::atomic<bool> FBlockRemoteCommandsIfPlaying{false};
    bool FHideIDString = false;
    std::atomic<int32_t> ExecuteCommand_RekursionsLevel{0};
    QString FParameterString;
    uint32_t FParameterString_DeleteTimeBase = 0;
    std::unique_ptr<TZRL_RemoteCommandList> FCommands;
    std::vector<std::unique_ptr<TZRL_RemoteCommand_InputsPreset>> FInputPresets;
    TZRL_RemoteCommand_CustomCommand* FCommandsSelectorItem = nullptr;
    TRemoteCommandOrigin FCurrentOrigin = TRemoteCommandOrigin::LocalUI;
    std::atomic<bool> FAllowSystemCommands[RemoteCommandOriginCount] = {};
    std::function<int64_t()> FTickCountSource;

    // Texts waiting for the main thread, oldest first.
    mutable std::mutex FQueueLock;
    std::deque<TQueuedRemoteCommand> FQueue;
    std::atomic<bool> FWakePending{false};
    // Runs the queue on the main thread when woken; gone with the manager.
    std::unique_ptr<TMainThreadWaker> FMainThreadWaker;
};

// The program-wide interpreter (nullptr outside the first instance, before
// start-up and after shutdown).
TZRL_RemoteCommands_Manager* RemoteCommands_Manager();

void Initialize_ZRL_RemoteCommands_Manager();
void Finalize_ZRL_RemoteCommands_Manager();

} // namespace marlith
