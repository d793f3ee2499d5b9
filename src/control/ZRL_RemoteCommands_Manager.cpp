#include "control/ZRL_RemoteCommands_Manager.h"

#include "control/ZRL_RemoteCommands_InputsPreset.h"
#include "control/ZRL_RemoteCommands_Targets.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "core/MainThreadWaker.h"
#include "core/MessageBox.h"
#include "platform/os/ThreadUtils.h"

#include <QCollator>
#include <algorithm>
#include <exception>
#include <optional>

namespace marlith {

namespace {

// At most this many texts wait for the main thread; a flood beyond it is
// dropped (and logged) rather than let the queue grow without bound.
constexpr size_t RemoteCommandsMaxQueued = 1u << 20;

void RemoteCommandsLog(const QString& Text) {
    GlobalLog(Text, true, false, QLatin1String(RemoteCommandsLogSource));
}

std::mutex RemoteCommandsHooksLock;
TRemoteCommandsHooks RemoteCommandsHooksInstalled;
std::atomic<TRemoteCommandsSelectorHook> RemoteCommandsSelector{nullptr};

std::unique_ptr<TZRL_RemoteCommands_Manager> RemoteCommandsManagerOwned;
std::atomic<TZRL_RemoteCommands_Manager*> RemoteCommandsManagerInstance{nullptr};

const char* const RemoteCommandOriginNames[RemoteCommandOriginCount] = {
    "LocalUI",   "ControlTrack", "QueueThisProcess", "OtherProcess", "TCPIPServer",   "TCPIPClient",
    "WebServer", "LANAdapter",   "ShowNetwork",      "PJLink",       "MotionCapture",
};

// Lowers a counter again however the scope is left (a handler may throw).
class TRemoteCommandsLevelScope {
public:
    explicit TRemoteCommandsLevelScope(std::atomic<int32_t>& Level) : FLevel(Level) { FLevel.fetch_add(1); }
    ~TRemoteCommandsLevelScope() { FLevel.fetch_sub(1); }
    TRemoteCommandsLevelScope(const TRemoteCommandsLevelScope&) = delete;
    TRemoteCommandsLevelScope& operator=(const TRemoteCommandsLevelScope&) = delete;

private:
    std::atomic<int32_t>& FLevel;
};

// Runs its action when the scope is left, however it is left.
class TRemoteCommandsOnExit {
public:
    explicit TRemoteCommandsOnExit(std::function<void()> Action) : FAction(std::move(Action)) {}
    ~TRemoteCommandsOnExit() { FAction(); }
    TRemoteCommandsOnExit(const TRemoteCommandsOnExit&) = delete;
    TRemoteCommandsOnExit& operator=(const TRemoteCommandsOnExit&) = delete;

private:
    std::function<void()> FAction;
};

QStringList RemoteCommandsSplitIntoLines(const QString& Text) {
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

} // namespace

// ---- Origins ------------------------------------------------------------------------

QString RemoteCommandOriginName(TRemoteCommandOrigin Origin) {
    const auto i = static_cast<size_t>(Origin);
    return i < static_cast<size_t>(RemoteCommandOriginCount) ? QLatin1String(RemoteCommandOriginNames[i])
                                                             : QStringLiteral("Unknown");
}

bool IsLocalRemoteCommandOrigin(TRemoteCommandOrigin Origin) {
    return Origin == TRemoteCommandOrigin::LocalUI;
}

// ---- Hooks ------------------------------------------------------------------------------

void SetRemoteCommandsHooks(const TRemoteCommandsHooks& Hooks) {
    std::lock_guard guard(RemoteCommandsHooksLock);
    RemoteCommandsHooksInstalled = Hooks;
}

TRemoteCommandsHooks RemoteCommandsHooks() {
    std::lock_guard guard(RemoteCommandsHooksLock);
    return RemoteCommandsHooksInstalled;
}

void SetRemoteCommandsSelectorHook(TRemoteCommandsSelectorHook Hook) {
    RemoteCommandsSelector.store(Hook);
}

// ---- One command ------------------------------------------------------------------------

TZRL_RemoteCommand_CustomCommand::TZRL_RemoteCommand_CustomCommand(const QString& aCommandName,
                                                                   const QString& aCommandDescr,
                                                                   const QString& aCommandBaseString,
                                                                   TCommandExecuteEvent aCommandExecuteEvent,
                                                                   bool aIsRepeatable)
    : FCommandName(aCommandName), FCommandDescr(aCommandDescr), FCommandBaseString(aCommandBaseString),
      FCommandExecuteEvent(std::move(aCommandExecuteEvent)), FIsRepeatable(aIsRepeatable) {
    if (aIsRepeatable)
        FFlags |= rcfRepeatable;
}

TZRL_RemoteCommand_CustomCommand::~TZRL_RemoteCommand_CustomCommand() = default;

bool TZRL_RemoteCommand_CustomCommand::MatchesCommandStr(const QString& CommandStr) const {
    if (FCommandBaseString.isEmpty())
        return CommandStr.size() >= 2 && !CommandStr.startsWith(QLatin1Char('.'));
    if (!FAlsoWholeText.isEmpty() && TextEquals(CommandStr, FAlsoWholeText))
        return true;
    if (FFlags & rcfWholeText)
        return TextEquals(CommandStr, FCommandBaseString);
    return StartsWithKeyword(FCommandBaseString, CommandStr, true);
}

bool TZRL_RemoteCommand_CustomCommand::Execute(const QString& CommandStr) {
    if (!FCommandExecuteEvent)
        return false;
    return FCommandExecuteEvent(*this, CommandStr);
}

void TZRL_RemoteCommand_CustomCommand::LogResult(const QString& Text, bool OK) const {
    if (OK)
        RemoteCommandsLog(QStringLiteral("Executed OK: ") + FCommandBaseString + QStringLiteral(" (") +
                          FCommandName + QStringLiteral(")  ") + Text);
    else
        RemoteCommandsLog(QStringLiteral("Executed: ") + FCommandBaseString + QStringLiteral(" (") +
                          FCommandName + QLatin1Char(')') + Text);
}

// ---- The command list ------------------------------------------------------------------------

TZRL_RemoteCommandList::TZRL_RemoteCommandList(TZRL_RemoteCommands_Manager* Manager) : FManager(Manager) {}

TZRL_RemoteCommandList::~TZRL_RemoteCommandList() {
    FreeAllItems();
}

TZRL_RemoteCommand_CustomCommand* TZRL_RemoteCommandList::NewItem(const QString& aCommandName,
                                                                  const QString& aCommandDescr,
                                                                  const QString& aCommandBaseString,
                                                                  TCommandExecuteEvent aCommandExecuteEvent,
                                                                  bool aIsRepeatable) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto pos =
        std::lower_bound(FItems.begin(), FItems.end(), aCommandName,
                         [&](const std::unique_ptr<TZRL_RemoteCommand_CustomCommand>& Item,
                             const QString& Name) { return collator.compare(Item->FCommandName, Name) < 0; });
    if (pos != FItems.end() && collator.compare((*pos)->FCommandName, aCommandName) == 0)
        return nullptr;
    auto item = std::make_unique<TZRL_RemoteCommand_CustomCommand>(
        aCommandName, aCommandDescr, aCommandBaseString, std::move(aCommandExecuteEvent), aIsRepeatable);
    TZRL_RemoteCommand_CustomCommand* raw = item.get();
    FItems.insert(pos, std::move(item));
    return raw;
}

void TZRL_RemoteCommandList::FinishedNewItems() {
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->FCommandNr = static_cast<int32_t>(i);
}

void TZRL_RemoteCommandList::FreeAllItems() {
    FItems.clear();
}

TZRL_RemoteCommand_CustomCommand* TZRL_RemoteCommandList::GetItem(int Index) const {
    if (Index < 0 || Index >= ItemCount())
        return nullptr;
    return FItems[static_cast<size_t>(Index)].get();
}

// ---- The manager ------------------------------------------------------------------------------

TZRL_RemoteCommands_Manager::TZRL_RemoteCommands_Manager()
    : FCommands(std::make_unique<TZRL_RemoteCommandList>(this)), FTickCountSource(&ProgramTickCount),
      // Queued texts wait while the program is not ready: the main window's
      // idle pass runs them later.
      FMainThreadWaker(std::make_unique<TMainThreadWaker>([this] {
          if (!ApplicationInactive.load())
              ExecuteQueuedCommands();
          else
              FWakePending.store(false);
      })) {
    for (const TRemoteCommandTableRow& row : RemoteCommandTable()) {
        const QString keyword = QString::fromUtf16(row.Keyword);
        if (TZRL_RemoteCommand_CustomCommand* cmd =
                FCommands->NewItem(QString::fromUtf16(row.Caption), QString::fromUtf16(row.Description),
                                   keyword, {}, (row.Flags & rcfRepeatable) != 0)) {
            cmd->FFlags = row.Flags;
            if (row.AlsoWholeText)
                cmd->FAlsoWholeText = QString::fromUtf16(row.AlsoWholeText);
        }
    }
    FCommands->FinishedNewItems();
    // Playback, the ID string and the system commands are the interpreter's
    // own; the other targets bind their commands when they start.
    BindRemoteCommands_Own(*this);
    LoadINISettings();
}

TZRL_RemoteCommands_Manager::~TZRL_RemoteCommands_Manager() {
    SaveINISettings();
    FCommands.reset();
}

void TZRL_RemoteCommands_Manager::AddCommand(const QString& aCommandName, const QString& aCommandDescr,
                                             const QString& aCommandBaseString,
                                             TCommandExecuteEvent aCommandExecuteEvent, bool aIsRepeatable) {
    FCommands->NewItem(aCommandName, aCommandDescr, aCommandBaseString, std::move(aCommandExecuteEvent),
                       aIsRepeatable);
}

// Running a text:
//  1. An empty text returns false.
//  2. Off the main thread, or while a text runs (a handler running a text of
//     its own), the text waits in the queue with its origin and flags; the
//     main thread runs it later, after the current text.
//  3. A text that may be blocked is refused while the media manager plays,
//     when the settings say so (tested when the text runs, on the main
//     thread).
//  4. Otherwise the lines are split into commands (each line one command with
//     IsOnlyOneCommand) and every command is tried against the list in order.
bool TZRL_RemoteCommands_Manager::ExecuteCommand(const QString& CommandStr, TRemoteCommandOrigin Origin,
                                                 bool* IsRepeatableCommand, bool IsOnlyOneCommand,
                                                 bool IsRemoteCommandAndCanBeBlocked) {
    if (CommandStr.isEmpty())
        return false;

    if (ExecuteCommand_RekursionsLevel.load() >= 1 || !IsMainThread()) {
        RemoteCommandsLog(QStringLiteral("Qeue remote command from non-mainthread(ID:") +
                          QString::number(os::CurrentThreadId()) + QStringLiteral("): [") + LogExcerpt(CommandStr) +
                          QStringLiteral("]..."));
        QueueCommand({CommandStr, Origin, IsOnlyOneCommand, IsRemoteCommandAndCanBeBlocked});
        return true;
    }

    if (IsRemoteCommandAndCanBeBlocked && FBlockRemoteCommandsIfPlaying.load()) {
        const TRemoteCommandsHooks hooks = RemoteCommandsHooks();
        TMediaStatus status = msStopped;
        if (hooks.MediaStatus && hooks.MediaStatus(status) && status == msPlaying) {
            RemoteCommandsLog(QStringLiteral("Blocked remote command while playing [") + LogExcerpt(CommandStr) +
                              QStringLiteral("]..."));
            return false;
        }
    }

    // The result fields belong to the main thread: reset only for a run here.
    FResultLastExecuteOK = true;
    FResultLastExecuteDescription.clear();

    // Texts queued during the run (a jump-here text) run after it: the wake
    // is asked for once the level is back at 0.
    TRemoteCommandsOnExit wakeAfterRun([this] {
        if (ExecuteCommand_RekursionsLevel.load() == 0 && QueuedCommandsCount() > 0 &&
            !FWakePending.exchange(true))
            WakeMainThread();
    });
    TRemoteCommandsLevelScope level(ExecuteCommand_RekursionsLevel);
    const TRemoteCommandOrigin previousOrigin = FCurrentOrigin;
    FCurrentOrigin = Origin;
    struct TRestoreOrigin {
        TRemoteCommandOrigin& Field;
        TRemoteCommandOrigin Value;
        ~TRestoreOrigin() { Field = Value; }
    } restoreOrigin{FCurrentOrigin, previousOrigin};
    // A command from the network, a peer program, the show's markers or the
    // capture input has nobody at the screen waiting for its questions.
    std::optional<TUnattendedQuestionsScope> unattended;
    if (Origin != TRemoteCommandOrigin::LocalUI && Origin != TRemoteCommandOrigin::OtherProcess)
        unattended.emplace(QStringLiteral("remote command from ") + RemoteCommandOriginName(Origin));

    if (const auto close = RemoteCommandsHooks().CloseAboutWindow)
        close();

    QStringList commands;
    try {
        for (const QString& line : RemoteCommandsSplitIntoLines(CommandStr)) {
            if (line.size() < 2)
                continue;
            if (IsOnlyOneCommand)
                commands.append(line);
            else
                commands.append(SplitLineIntoCommands(line));
        }
    } catch (const std::exception& e) {
        RemoteCommandsLog(
            QStringLiteral("TZRL_RemoteCommands_Manager.ExecuteCommand().CommandStr assignment error: ") +
            QString::fromLocal8Bit(e.what()));
        commands.clear();
    }

    TBusyScope busy;
    bool lastRecognised = false;
    for (QString command : commands) {
        // A keyword sent without its value takes the ID string.
        const qsizetype eq = command.indexOf(QLatin1Char('='));
        if (eq >= 0 && eq == command.size() - 1) {
            command += FParameterString;
            SetParameterString(QString());
        }
        if (TextEquals(command, QStringLiteral(".SILENT_START"))) {
            lastRecognised = false;
            continue;
        }
        if (Log_CommandExecution)
            RemoteCommandsLog(QStringLiteral("Executing command [") + LogExcerpt(command) + QLatin1Char(']'));

        TZRL_RemoteCommand_CustomCommand* executed = nullptr;
        bool accounted = false; // refused or without handler: logged already
        for (int i = 0; i < FCommands->ItemCount(); ++i) {
            TZRL_RemoteCommand_CustomCommand* cmd = FCommands->GetItem(i);
            const TTryResult r = TryCommand(*cmd, command);
            if (r == TTryResult::Executed) {
                executed = cmd;
                break;
            }
            if (r == TTryResult::NotAvailable || r == TTryResult::Refused) {
                accounted = true;
                break;
            }
        }
        if (executed) {
            if (IsRepeatableCommand)
                *IsRepeatableCommand = executed->FIsRepeatable;
            if (Log_CommandExecution)
                executed->LogResult(FResultLastExecuteDescription, true);
        } else if (!accounted && Log_UnknownCommands) {
            RemoteCommandsLog(QStringLiteral("Unknown command [") + LogExcerpt(command) + QLatin1Char(']'));
        }
        lastRecognised = executed != nullptr;
    }
    return lastRecognised;
}

TZRL_RemoteCommands_Manager::TTryResult
TZRL_RemoteCommands_Manager::TryCommand(TZRL_RemoteCommand_CustomCommand& Cmd, const QString& CommandStr) {
    if (!Cmd.MatchesCommandStr(CommandStr))
        return TTryResult::NoMatch;
    if (Cmd.IsSystemCommand() && !SystemCommandsAllowed(FCurrentOrigin)) {
        RemoteCommandsLog(
            QStringLiteral("Refused system command from ") + RemoteCommandOriginName(FCurrentOrigin) +
            QStringLiteral(" (not enabled for this front end): [") + LogExcerpt(CommandStr) + QLatin1Char(']'));
        return TTryResult::Refused;
    }
    if (!Cmd.HasExecuteEvent()) {
        RemoteCommandsLog(QStringLiteral("Command not available [") + LogExcerpt(CommandStr) + QStringLiteral("] (") +
                          Cmd.CommandName() + QLatin1Char(')'));
        return TTryResult::NotAvailable;
    }
    // Most commands wait until the program is ready (and stop once it closes).
    if (ApplicationInactive.load() && !Cmd.RunsWhileNotReady())
        return TTryResult::Declined;
    return Cmd.Execute(CommandStr) ? TTryResult::Executed : TTryResult::Declined;
}

bool TZRL_RemoteCommands_Manager::QueueCommand(TQueuedRemoteCommand Entry) {
    {
        std::lock_guard guard(FQueueLock);
        if (FQueue.size() >= RemoteCommandsMaxQueued) {
            RemoteCommandsLog(QStringLiteral("Too many queued remote commands, dropped: [") + LogExcerpt(Entry.Text) +
                              QLatin1Char(']'));
            return false;
        }
        FQueue.push_back(std::move(Entry));
    }
    if (!FWakePending.exchange(true))
        WakeMainThread();
    return true;
}

void TZRL_RemoteCommands_Manager::WakeMainThread() {
    // The texts travel in the queue under FQueueLock; the wake carries
    // nothing. Dropped when the manager (and so the waker) is gone by then.
    FMainThreadWaker->Wake();
}

int TZRL_RemoteCommands_Manager::ExecuteQueuedCommands(int MaxCount) {
    if (!IsMainThread())
        return 0;
    FWakePending.store(false);
    // During a run: the run asks for a wake when it ends.
    if (ExecuteCommand_RekursionsLevel.load() >= 1)
        return 0;
    int ran = 0;
    while (MaxCount < 0 || ran < MaxCount) {
        TQueuedRemoteCommand entry;
        {
            std::lock_guard guard(FQueueLock);
            if (FQueue.empty())
                break;
            entry = std::move(FQueue.front());
            FQueue.pop_front();
        }
        ++ran;
        ExecuteCommand(entry.Text, entry.Origin, nullptr, entry.IsOnlyOneCommand,
                       entry.IsRemoteCommandAndCanBeBlocked);
    }
    if (QueuedCommandsCount() > 0 && !FWakePending.exchange(true))
        WakeMainThread();
    return ran;
}

int TZRL_RemoteCommands_Manager::QueuedCommandsCount() const {
    std::lock_guard guard(FQueueLock);
    return static_cast<int>(FQueue.size());
}

// ---- Look-ups ---------------------------------------------------------------------------------

TZRL_RemoteCommand_CustomCommand*
TZRL_RemoteCommands_Manager::CommandByCommandStr(const QString& CommandStr) const {
    if (CommandStr.isEmpty())
        return nullptr;
    for (int i = 0; i < FCommands->ItemCount(); ++i) {
        TZRL_RemoteCommand_CustomCommand* cmd = FCommands->GetItem(i);
        if (!cmd->CommandBaseString().isEmpty() && TextEquals(cmd->CommandBaseString(), CommandStr))
            return cmd;
    }
    return nullptr;
}

TZRL_RemoteCommand_CustomCommand*
TZRL_RemoteCommands_Manager::CommandByBaseString(const QString& Keyword) const {
    for (int i = 0; i < FCommands->ItemCount(); ++i) {
        TZRL_RemoteCommand_CustomCommand* cmd = FCommands->GetItem(i);
        if (cmd->CommandBaseString() == Keyword)
            return cmd;
    }
    return nullptr;
}

TZRL_RemoteCommand_CustomCommand* TZRL_RemoteCommands_Manager::CommandByName(const QString& Caption) const {
    for (int i = 0; i < FCommands->ItemCount(); ++i) {
        TZRL_RemoteCommand_CustomCommand* cmd = FCommands->GetItem(i);
        if (cmd->CommandName() == Caption)
            return cmd;
    }
    return nullptr;
}

bool TZRL_RemoteCommands_Manager::SetCommandHandler(const QString& Keyword, TCommandExecuteEvent Handler) {
    TZRL_RemoteCommand_CustomCommand* cmd = CommandByBaseString(Keyword);
    if (!cmd)
        return false;
    cmd->SetExecuteEvent(std::move(Handler));
    return true;
}

TZRL_RemoteCommand_CustomCommand* TZRL_RemoteCommands_Manager::ShowCommandSelector() {
    FCommandsSelectorItem = nullptr;
    if (const TRemoteCommandsSelectorHook hook = RemoteCommandsSelector.load())
        FCommandsSelectorItem = hook(*this);
    else
        RemoteCommandsLog(QStringLiteral("Command menu not available"));
    return FCommandsSelectorItem;
}

TZRL_RemoteCommand_CustomCommand* TZRL_RemoteCommands_Manager::GetCommand(int Index) const {
    return FCommands->GetItem(Index);
}

int TZRL_RemoteCommands_Manager::CommandsCount() const {
    return FCommands->ItemCount();
}

// ---- The ID string ----------------------------------------------------------------------------

void TZRL_RemoteCommands_Manager::SetParameterString(const QString& Value) {
    FParameterString = Value;
    if (ParameterStringMaxLength >= 0 && FParameterString.size() > ParameterStringMaxLength)
        FParameterString.remove(0, FParameterString.size() - ParameterStringMaxLength);
    if (!FParameterString.isEmpty() && ParameterString_DeleteTimeOut > 0) {
        // 0 means "no time-out running", so a tick count of 0 counts as 1.
        const auto now = static_cast<uint32_t>(FTickCountSource());
        FParameterString_DeleteTimeBase = now == 0 ? 1 : now;
    } else {
        FParameterString_DeleteTimeBase = 0;
    }
    if (!FHideIDString)
        ShowIDStringOnScreen(FParameterString);
}

void TZRL_RemoteCommands_Manager::IdleAction(void* Sender, int64_t IdleTime) {
    Q_UNUSED(Sender);
    try {
        if (FParameterString_DeleteTimeBase == 0 || ParameterString_DeleteTimeOut <= 0)
            return;
        // The time base is a 32-bit tick count: the difference is taken in
        // 32 bits so that it stays right when the count wraps.
        const auto elapsed =
            static_cast<int32_t>(static_cast<uint32_t>(IdleTime) - FParameterString_DeleteTimeBase);
        if (elapsed > ParameterString_DeleteTimeOut)
            SetParameterString(QString());
    } catch (const std::exception& e) {
        RemoteCommandsLog(QStringLiteral(".IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TZRL_RemoteCommands_Manager::ShowIDStringOnScreen(const QString& Text) {
    if (const auto show = RemoteCommandsHooks().ShowIDString)
        show(Text);
}

void TZRL_RemoteCommands_Manager::SetHideIDString(bool Value) {
    if (FHideIDString == Value)
        return;
    FHideIDString = Value;
    ShowIDStringOnScreen(Value ? QString() : FParameterString);
}

void TZRL_RemoteCommands_Manager::SetBlockRemoteCommandsIfPlaying(bool Value) {
    if (FBlockRemoteCommandsIfPlaying.load() != Value)
        FBlockRemoteCommandsIfPlaying.store(Value);
}

void TZRL_RemoteCommands_Manager::CheckForFreezeScreen() {
    if (const auto freeze = RemoteCommandsHooks().BeginGlobalFreezeScreenIfEnabled)
        freeze();
}

void TZRL_RemoteCommands_Manager::SetTickCountSourceForTesting(std::function<int64_t()> Source) {
    FTickCountSource = Source ? std::move(Source) : std::function<int64_t()>(&ProgramTickCount);
}

// ---- Security and settings -----------------------------------------------------------------------

bool TZRL_RemoteCommands_Manager::SystemCommandsAllowed(TRemoteCommandOrigin Origin) const {
    if (IsLocalRemoteCommandOrigin(Origin))
        return true;
    const auto i = static_cast<size_t>(Origin);
    if (i >= static_cast<size_t>(RemoteCommandOriginCount) || !FAllowSystemCommands[i].load())
        return false;
    if (Origin == TRemoteCommandOrigin::ControlTrack) {
        // A project's own flag alone would travel with a foreign show.
        const auto project = RemoteCommandsHooks().ProjectAllowsSystemCommands;
        return project && project();
    }
    return true;
}

void TZRL_RemoteCommands_Manager::SetSystemCommandsAllowed(TRemoteCommandOrigin Origin, bool Value) {
    const auto i = static_cast<size_t>(Origin);
    if (i < static_cast<size_t>(RemoteCommandOriginCount) && !IsLocalRemoteCommandOrigin(Origin))
        FAllowSystemCommands[i].store(Value);
}

void TZRL_RemoteCommands_Manager::LoadINISettings() {
    const QString section = QLatin1String(RemoteCommandsSettingsSection);
    SetBlockRemoteCommandsIfPlaying(
        GlobalSettings_ReadBool(section, QStringLiteral("BlockCommandsIfPlaying"), false));
    SetHideIDString(GlobalSettings_ReadBool(section, QStringLiteral("HideIDString"), false));
    ParameterString_DeleteTimeOut =
        GlobalSettings_ReadInteger(section, QStringLiteral("ParameterString_DeleteTimeOut"), 10000);
    Log_CommandExecution = GlobalSettings_ReadBool(section, QStringLiteral("Log_CommandExecution"), false);
    Log_UnknownCommands = GlobalSettings_ReadBool(section, QStringLiteral("Log_UnknownCommands"), false);
    for (int i = 0; i < RemoteCommandOriginCount; ++i) {
        const auto origin = static_cast<TRemoteCommandOrigin>(i);
        if (!IsLocalRemoteCommandOrigin(origin))
            SetSystemCommandsAllowed(
                origin, GlobalSettings_ReadBool(section,
                                                QLatin1String(RemoteCommandsAllowSystemKeyPrefix) +
                                                    RemoteCommandOriginName(origin),
                                                false));
    }
}

void TZRL_RemoteCommands_Manager::SaveINISettings() {
    const QString section = QLatin1String(RemoteCommandsSettingsSection);
    GlobalSettings_WriteBool(section, QStringLiteral("BlockCommandsIfPlaying"),
                             FBlockRemoteCommandsIfPlaying.load());
    GlobalSettings_WriteBool(section, QStringLiteral("HideIDString"), FHideIDString);
    GlobalSettings_WriteInteger(section, QStringLiteral("ParameterString_DeleteTimeOut"),
                                ParameterString_DeleteTimeOut);
    GlobalSettings_WriteBool(section, QStringLiteral("Log_CommandExecution"), Log_CommandExecution);
    GlobalSettings_WriteBool(section, QStringLiteral("Log_UnknownCommands"), Log_UnknownCommands);
    for (int i = 0; i < RemoteCommandOriginCount; ++i) {
        const auto origin = static_cast<TRemoteCommandOrigin>(i);
        if (!IsLocalRemoteCommandOrigin(origin))
            GlobalSettings_WriteBool(
                section, QLatin1String(RemoteCommandsAllowSystemKeyPrefix) + RemoteCommandOriginName(origin),
                FAllowSystemCommands[i].load());
    }
}

// ---- The program-wide instance ---------------------------------------------------------------------

TZRL_RemoteCommands_Manager* RemoteCommands_Manager() {
    return RemoteCommandsManagerInstance.load();
}

void Initialize_ZRL_RemoteCommands_Manager() {
    if (StartupManager_Enter(QStringLiteral("KTR_RemoteCommands_Manager"))) {
        RemoteCommandsManagerOwned = std::make_unique<TZRL_RemoteCommands_Manager>();
        RemoteCommandsManagerInstance.store(RemoteCommandsManagerOwned.get());
    }
}

void Finalize_ZRL_RemoteCommands_Manager() {
    if (IsFirstInstance()) {
        RemoteCommandsManagerInstance.store(nullptr);
        RemoteCommandsManagerOwned.reset();
    }
    StartupManager_Leave(QStringLiteral("KTR_RemoteCommands_Manager"));
}

} // namespace marlith
