// Handlers of the commands for playback, media, the ID string and the system,
// and of the commands that reach the main window and the control track.

#include "control/ZRL_RemoteCommands_HandlerHelpers.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "control/ZRL_RemoteCommands_Targets.h"
#include "core/CachedFile_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QProcess>
#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <utility>

namespace marlith {

namespace rcplayback {

using TCmd = TZRL_RemoteCommand_CustomCommand;

// The main window's actions as last bound (the forced system shutdown
// raises the close request through them).
std::atomic<TRemoteCommandsMainWindowActions*> BoundMainWindowActions{nullptr};

void Bind(TZRL_RemoteCommands_Manager& M, const char16_t* Keyword, TCommandExecuteEvent Handler, bool On) {
    M.SetCommandHandler(QString::fromUtf16(Keyword), On ? std::move(Handler) : TCommandExecuteEvent());
}

bool TakesOverJump(int64_t Target) {
    const auto check = RemoteCommandsHooks().TakesOverJump;
    return check && check(Target);
}

// Pause and stop: the status, no pending start or jump, then back to the
// control command whose text runs (when one does).
void StopLike(TZRL_RemoteCommands_Manager& M, TGlobalMediaManager& Gmm, TMediaStatus Status) {
    Gmm.SetStatus(Status);
    Gmm.NextStartPlaybackTime_Reset();
    if (M.BasePlayPositionForNextExecute >= 0)
        Gmm.SetPlayPosition(M.BasePlayPositionForNextExecute);
}

void PlainJump(TZRL_RemoteCommands_Manager& M, TGlobalMediaManager& Gmm, int64_t Target) {
    if (TakesOverJump(Target))
        return;
    M.CheckForFreezeScreen();
    Gmm.SetPlayPosition(Target);
}

// A handler on the global media manager: false while there is none.
TCommandExecuteEvent OnMedia(std::function<bool(TGlobalMediaManager&, TCmd&, const QString&)> Body) {
    return [Body = std::move(Body)](TCmd& Cmd, const QString& Text) {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && Body(*gmm, Cmd, Text);
    };
}

const char* const ShellResultTexts[] = {
    nullptr,
    nullptr,
    "ERROR_FILE_NOT_FOUND: The specified file was not found",
    "ERROR_PATH_NOT_FOUND: The specified path was not found",
    nullptr,
    "SE_ERR_ACCESSDENIED: The operating system denied access to the specified file",
    nullptr,
    nullptr,
    "SE_ERR_OOM: There was not enough memory to complete the operation",
    nullptr,
    nullptr,
    "ERROR_BAD_FORMAT: The .exe file is invalid (non-Microsoft Win32 .exe or error in .exe image)",
};

} // namespace rcplayback

QString RemoteCommandsStartResultText(int Result) {
    if (Result > 32)
        return QStringLiteral("OK");
    if (Result >= 0 && Result <= 11 && rcplayback::ShellResultTexts[Result])
        return QLatin1String(rcplayback::ShellResultTexts[Result]);
    switch (Result) {
    case 26:
        return QStringLiteral("SE_ERR_SHARE: A sharing violation occurred");
    case 27:
        return QStringLiteral("SE_ERR_ASSOCINCOMPLETE: The file name association is incomplete or invalid");
    case 28:
        return QStringLiteral(
            "SE_ERR_DDETIMEOUT: The DDE transaction could not be completed because the request timed out");
    case 29:
        return QStringLiteral("SE_ERR_DDEFAIL: The DDE transaction failed");
    case 30:
        return QStringLiteral("SE_ERR_DDEBUSY: The Dynamic Data Exchange (DDE) transaction could not be "
                              "completed because other DDE transactions were being processed");
    case 31:
        return QStringLiteral("SE_ERR_NOASSOC: There is no application associated with the given file name "
                              "extension. This error will also be returned if you attempt to print a file "
                              "that is not printable");
    case 32:
        return QStringLiteral("SE_ERR_DLLNOTFOUND: The specified DLL was not found");
    default:
        return QString();
    }
}

// ---- The interpreter's own: playback, ID string, system ---------------------------------

void BindRemoteCommands_Own(TZRL_RemoteCommands_Manager& M, TRemoteCommandsSystem* System) {
    using namespace rcplayback;
    using namespace rchelp;
    TZRL_RemoteCommands_Manager* m = &M;

    // Playback on the global media manager.
    Bind(M, u".START", OnMedia([](TGlobalMediaManager& G, TCmd&, const QString&) {
             G.SetStatus(msPlaying);
             return true;
         }),
         true);
    Bind(M, u".START_0", OnMedia([m](TGlobalMediaManager& G, TCmd&, const QString&) {
             m->CheckForFreezeScreen();
             G.SetPlayPosition(0);
             G.SetStatus(msPlaying);
             return true;
         }),
         true);
    Bind(M, u".PAUSE", OnMedia([m](TGlobalMediaManager& G, TCmd&, const QString&) {
             StopLike(*m, G, msPaused);
             return true;
         }),
         true);
    Bind(M, u".STOP", OnMedia([m](TGlobalMediaManager& G, TCmd&, const QString&) {
             StopLike(*m, G, msStopped);
             return true;
         }),
         true);
    Bind(M, u".TOGGLE_START_PAUSE", OnMedia([m](TGlobalMediaManager& G, TCmd&, const QString&) {
             if (G.Status() == msPlaying)
                 StopLike(*m, G, msPaused);
             else
                 G.SetStatus(msPlaying);
             return true;
         }),
         true);
    Bind(M, u".GOTO_0", OnMedia([m](TGlobalMediaManager& G, TCmd&, const QString&) {
             PlainJump(*m, G, 0);
             return true;
         }),
         true);
    Bind(M, u".GOTO_TIME=", OnMedia([m](TGlobalMediaManager& G, TCmd&, const QString& Text) {
             try {
                 PlainJump(*m, G, G.TimeStrToPosition(AfterEquals(Text, 20), false));
                 return true;
             } catch (const std::exception&) {
                 return false;
             }
         }),
         true);

    // Playback rate: "." separator, the text to its end; empty: refused.
    Bind(M, u".SPEED_MUL=", OnMedia([m](TGlobalMediaManager& G, TCmd&, const QString& Text) {
             const QString v = AfterEquals(Text);
             if (v.isEmpty())
                 return false;
             const float factor = static_cast<float>(FloatDef(v, 0.0));
             const TMediaStatus status = G.Status();
             if (factor < 0 && m->BasePlayPositionForNextExecute >= 0)
                 G.SetPlayPosition(m->BasePlayPositionForNextExecute);
             G.SetPlaybackRate(G.GetPlaybackRate() * factor);
             G.SetStatus(status);
             return true;
         }),
         true);
    Bind(M, u".SPEED_ADD=", OnMedia([](TGlobalMediaManager& G, TCmd&, const QString& Text) {
             const QString v = AfterEquals(Text);
             const double delta = FloatDef(v, 0.0);
             if (v.isEmpty() || delta == 0.0)
                 return false;
             G.SetPlaybackRate(G.GetPlaybackRate() + delta);
             return true;
         }),
         true);
    Bind(M, u".SPEED_SET=", OnMedia([](TGlobalMediaManager& G, TCmd&, const QString& Text) {
             const QString v = AfterEquals(Text);
             const double rate = FloatDef(v, -100.0);
             if (v.isEmpty() || !(rate > -100.0))
                 return false;
             G.SetPlaybackRate(rate);
             return true;
         }),
         true);
    Bind(M, u".SPEED_FADE=", OnMedia([](TGlobalMediaManager& G, TCmd&, const QString& Text) {
             QString v = AfterEquals(Text);
             if (v.isEmpty())
                 return false;
             const double dest =
                 FloatDef(TZRL_RemoteCommands_Manager::ExtractToNextSpacer(v, QStringLiteral(";")), -100.0);
             if (!(dest > -100.0))
                 return false;
             const int64_t duration =
                 Int64Def(TZRL_RemoteCommands_Manager::ExtractToNextSpacer(v, QStringLiteral(";")), 1000);
             G.PlaybackRate_FadeStart(dest, static_cast<int32_t>(std::clamp<int64_t>(duration, 0, INT32_MAX)),
                                      0);
             return true;
         }),
         true);
    Bind(M, u".SPEED_RESET", OnMedia([](TGlobalMediaManager& G, TCmd&, const QString&) {
             G.SetPlaybackRate(1.0);
             return true;
         }),
         true);

    // The ID string.
    const char16_t* const digits[] = {u".0", u".1", u".2", u".3", u".4", u".5", u".6", u".7", u".8", u".9"};
    for (int d = 0; d < 10; ++d)
        Bind(
            M, digits[d],
            [m, d](TCmd&, const QString&) {
                m->SetParameterString(m->GetParameterString() + QString::number(d));
                return true;
            },
            true);
    Bind(
        M, u".DOUBLEPOINT",
        [m](TCmd&, const QString&) {
            m->SetParameterString(m->GetParameterString() + QLatin1Char(':'));
            return true;
        },
        true);
    Bind(
        M, u".POINT",
        [m](TCmd&, const QString&) {
            m->SetParameterString(m->GetParameterString() + QLatin1Char('.'));
            return true;
        },
        true);
    Bind(
        M, u".CLEAR_LAST",
        [m](TCmd&, const QString&) {
            const QString s = m->GetParameterString();
            m->SetParameterString(s.size() < 2 ? QString() : s.left(s.size() - 1));
            return true;
        },
        true);
    Bind(
        M, u".CLEAR_ALL",
        [m](TCmd&, const QString&) {
            m->SetParameterString(QString());
            return true;
        },
        true);

    // Starting a program: "path" or a quoted path followed by its arguments;
    // never through a shell.
    TRemoteCommandsSystem* sys = System ? System : &DefaultRemoteCommandsSystem();
    const std::pair<const char16_t*, TRemoteCommandsShowMode> executes[] = {
        {u".SYS_EXECUTE=", TRemoteCommandsShowMode::NoActivate},
        {u".SYS_EXECUTE_MAXIMIZED=", TRemoteCommandsShowMode::Maximized},
        {u".SYS_EXECUTE_HIDE=", TRemoteCommandsShowMode::Hidden},
        {u".SYS_EXECUTE_MINIMIZED=", TRemoteCommandsShowMode::MinimizedNoActivate},
    };
    for (const auto& [keyword, mode] : executes)
        Bind(
            M, keyword,
            [sys, mode = mode](TCmd& Cmd, const QString& Text) {
                const QString param = AfterEquals(Text);
                if (param.isEmpty())
                    return false;
                QString file = param;
                QStringList arguments;
                if (file.startsWith(QLatin1Char('"'))) {
                    file.remove(0, 1);
                    const qsizetype close = file.indexOf(QLatin1Char('"'));
                    if (close < 0) {
                        Cmd.LogResult(QStringLiteral(": ShellExecute format error: second <\"> missing..."),
                                      false);
                        return false;
                    }
                    QString rest = file.mid(close + 1);
                    file.truncate(close);
                    while (rest.startsWith(QLatin1Char(' ')))
                        rest.remove(0, 1);
                    arguments = QProcess::splitCommand(rest);
                }
                if (!FileExistsFollowLink(file))
                    return false;
                const int result = sys->StartProgram(file, arguments, mode);
                Cmd.LogResult(QStringLiteral(": ShellExecute(") + param + QStringLiteral(") result: ") +
                                  RemoteCommandsStartResultText(result),
                              false);
                return true;
            },
            true);

    // One file of the show changed on disk: the commands that use it reload
    // it. Nothing to do without a name or without an open project.
    Bind(
        M, u".UPDATE_FILE=",
        [](TCmd&, const QString& Text) {
            const qsizetype at = Text.indexOf(QLatin1Char('='));
            const QString name = at < 0 ? QString() : Text.mid(at + 1);
            TGlobalMediaManager* gmm = GlobalMediaManager();
            TCachedFileAccessManager* cache = CachedFilesManager;
            if (name.isEmpty() || !gmm || !gmm->CommandListManager() || !cache)
                return true;
            QString updated;
            cache->Enter_Access_CS();
            try {
                if (TCachedFileInfos* infos = cache->GetFileInfos(name, false); infos && infos->Update(false))
                    updated = infos->FileName();
            } catch (...) {
                cache->Leave_Access_CS();
                throw;
            }
            cache->Leave_Access_CS();
            if (!updated.isEmpty())
                gmm->FileWasUpdated(updated);
            return true;
        },
        true);

    // Switching the computer off.
    auto shutdown = [sys](bool Forced) {
        return [sys, Forced](TCmd&, const QString&) {
            if (ApplicationTerminating.load())
                return true;
            if (Forced)
                if (TRemoteCommandsMainWindowActions* actions = BoundMainWindowActions.load())
                    actions->RequestClose(true);
            const QString source = QLatin1String(RemoteCommandsLogSource);
            GlobalLog(QStringLiteral("System shutdown: Initiating..."), true, false, source);
            QString error;
            if (sys->PowerOff(error))
                GlobalLog(QStringLiteral("System shutdown: Initiated OK"), true, false, source);
            else
                GlobalLog(QStringLiteral("System shutdown: PowerOff FAILED... ") + error, true, false,
                          source);
            return true;
        };
    };
    Bind(M, u".SHUTDOWN_SYSTEM", shutdown(false), true);
    Bind(M, u".FORCED_SHUTDOWN_SYSTEM", shutdown(true), true);
}

// ---- Main window ---------------------------------------------------------------------------

void BindRemoteCommands_MainWindow(TZRL_RemoteCommands_Manager& M, TRemoteCommandsMainWindow* T) {
    using namespace rcplayback;
    const bool on = T != nullptr;
    Bind(
        M, u".CLOSEPROJECT_ACTIVE",
        [T](TCmd&, const QString&) {
            T->CloseActiveSheet();
            return true;
        },
        on);
    Bind(
        M, u".CLOSEPROJECT_ALL",
        [T](TCmd&, const QString&) {
            T->CloseAllSheets();
            return true;
        },
        on);
    Bind(
        M, u".ACTIVATE",
        [T](TCmd&, const QString&) {
            T->ActivateApplication();
            return true;
        },
        on);
}

void BindRemoteCommands_MainWindowActions(TZRL_RemoteCommands_Manager& M,
                                          TRemoteCommandsMainWindowActions* T) {
    using namespace rcplayback;
    using namespace rchelp;
    BoundMainWindowActions.store(T);
    const bool on = T != nullptr;
    auto simple = [&](const char16_t* Keyword, void (TRemoteCommandsMainWindowActions::*Action)()) {
        Bind(
            M, Keyword,
            [T, Action](TCmd&, const QString&) {
                (T->*Action)();
                return true;
            },
            on);
    };
    simple(u".UPDATE_FILES", &TRemoteCommandsMainWindowActions::RequestUpdateFiles);
    simple(u".FAST_FORWARDS", &TRemoteCommandsMainWindowActions::GlobalPosition_Next);
    simple(u".FAST_BACKWARDS", &TRemoteCommandsMainWindowActions::GlobalPosition_Prev);
    simple(u".VOLUME_INC", &TRemoteCommandsMainWindowActions::Volume_Up);
    simple(u".VOLUME_DEC", &TRemoteCommandsMainWindowActions::Volume_Down);
    simple(u".VOLUME_APP_INC", &TRemoteCommandsMainWindowActions::MasterVolume_Up);
    simple(u".VOLUME_APP_DEC", &TRemoteCommandsMainWindowActions::MasterVolume_Down);
    auto withValue = [&](const char16_t* Keyword, std::function<void()> Action) {
        Bind(
            M, Keyword,
            [Action = std::move(Action)](TCmd&, const QString&) {
                Action();
                return true;
            },
            on);
    };
    withValue(u".SHUTDOWN_PROGRAM", [T] { T->RequestClose(false); });
    withValue(u".FORCED_SHUTDOWN_PROGRAM", [T] { T->RequestClose(true); });
    withValue(u".LOOPMODE_ON", [T] { T->SetPlayModeLoop(true); });
    withValue(u".LOOPMODE_OFF", [T] { T->SetPlayModeLoop(false); });
    withValue(u".Continue_ON", [T] { T->SetContinuePlayback(true); });
    withValue(u".Continue_OFF", [T] { T->SetContinuePlayback(false); });
    withValue(u".VOLUME_APP_MUTE_ON", [T] { T->ApplicationVolumeMute(1); });
    withValue(u".VOLUME_APP_MUTE_OFF", [T] { T->ApplicationVolumeMute(0); });
    withValue(u".VOLUME_APP_MUTE_TOGGLE", [T] { T->ApplicationVolumeMute(-1); });
    Bind(
        M, u".GOTO_CONTROLCOMMAND_INPUT_ID",
        [T](TCmd&, const QString&) {
            try {
                return T->Action_Goto_ID();
            } catch (const std::exception&) {
                return false;
            }
        },
        on);
    // The volume: at most 20 characters after "=", the current playback
    // volume when unreadable.
    Bind(
        M, u".VOLUME_SET=",
        [T](TCmd&, const QString& Text) {
            if (!HasEquals(Text))
                return false;
            try {
                TGlobalMediaManager* gmm = GlobalMediaManager();
                T->ChangePlaybackVolume(IntDef(AfterEquals(Text, 20), gmm ? gmm->GetVolume() : 0));
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        on);
    Bind(
        M, u".VOLUME_APP_SET=",
        [T](TCmd&, const QString& Text) {
            if (!HasEquals(Text))
                return false;
            // A missing or unreadable percentage changes nothing: the
            // playback volume's number is no system volume.
            bool ok = false;
            const int percent = AfterEquals(Text, 20).trimmed().toInt(&ok);
            if (!ok)
                return false;
            try {
                T->ChangeApplicationVolume(percent, true);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        on);
    // Screen only: 1 without a value, else the number (unreadable: 0).
    Bind(
        M, u".SCREEN_ONLY=",
        [T](TCmd&, const QString& Text) {
            const QString v = AfterEquals(Text);
            const double value = v.isEmpty() ? 1.0 : FloatDef(v, 0.0);
            T->ShowScreenOnly(!(value < 1.0), value == 1.0);
            return true;
        },
        on);
    // Opening a file: never a text that begins with "." (a remote command).
    M.SetCommandHandler(QString(), on ? TCommandExecuteEvent([T](TCmd&, const QString& Text) {
                            if (ApplicationInactive.load() || Text.size() < 2 ||
                                Text.startsWith(QLatin1Char('.')))
                                return false;
                            if (IsProjectFile(Text, true))
                                T->OpenProjectFile(Text);
                            else if (IsSoundFile(Text))
                                T->OpenSoundFile(Text);
                            else if (IsCurveFile(Text))
                                T->OpenCurveFile(Text);
                            else
                                return false;
                            return true;
                        })
                                      : TCommandExecuteEvent());
}

// ---- Control track jumps -------------------------------------------------------------------------

namespace rcplayback {

enum class TJumpExtra { None, Pause, Play };

// A control jump: only when the control manager found a command and the
// media manager does not take the jump over; the found command's jump-here
// text then runs as a text of the show (after the current text).
void ControlJump(TZRL_RemoteCommands_Manager& M, TRemoteCommandsControlManager& C, TGlobalMediaManager& G,
                 int64_t Target, TJumpExtra Extra) {
    if (!C.LastPositionFound() || TakesOverJump(Target))
        return;
    if (Extra == TJumpExtra::Pause) {
        G.SetStatus(msPaused);
        G.NextStartPlaybackTime_Reset();
    }
    M.CheckForFreezeScreen();
    G.SetPlayPosition(Target);
    if (Extra == TJumpExtra::Play)
        G.SetStatus(msPlaying);
    const QString jumpHere = C.LastCommandFound_OnJumpHere();
    if (!jumpHere.isEmpty())
        M.ExecuteCommand(jumpHere, TRemoteCommandOrigin::ControlTrack);
}

int64_t SearchStart(TZRL_RemoteCommands_Manager& M, TGlobalMediaManager& G) {
    return M.BasePlayPositionForNextExecute >= 0 ? M.BasePlayPositionForNextExecute : G.GetPlayPosition();
}

// The number or ID: at most 5 characters after "=", else the ID string.
QString JumpValue(TZRL_RemoteCommands_Manager& M, const QString& Text) {
    const QString v = rchelp::AfterEquals(Text, 5);
    return v.isEmpty() ? M.GetParameterString() : v;
}

} // namespace rcplayback

void BindRemoteCommands_ControlManager(TZRL_RemoteCommands_Manager& M, TRemoteCommandsControlManager* T) {
    using namespace rcplayback;
    const bool on = T != nullptr;
    TZRL_RemoteCommands_Manager* m = &M;
    auto jump = [&](const char16_t* Keyword, bool FalseOnError, TJumpExtra Extra,
                    std::function<bool(TGlobalMediaManager&, const QString&, int64_t&)> Search) {
        Bind(M, Keyword,
             OnMedia([m, T, FalseOnError, Extra, Search = std::move(Search)](TGlobalMediaManager& G, TCmd&,
                                                                             const QString& Text) {
                 try {
                     int64_t target = 0;
                     if (!Search(G, Text, target))
                         return false;
                     ControlJump(*m, *T, G, target, Extra);
                     return true;
                 } catch (const std::exception&) {
                     return !FalseOnError;
                 }
             }),
             on);
    };
    jump(u".GOTO_CONTROLCOMMAND_NEXT", false, TJumpExtra::None,
         [m, T](TGlobalMediaManager& G, const QString&, int64_t& P) {
             P = T->GetNextPosition(SearchStart(*m, G), m->BaseChannelNr);
             return true;
         });
    jump(u".GOTO_CONTROLCOMMAND_PREV", false, TJumpExtra::None,
         [m, T](TGlobalMediaManager& G, const QString&, int64_t& P) {
             P = T->GetPrevPosition(SearchStart(*m, G), m->BaseChannelNr);
             return true;
         });
    jump(u".GOTO_CONTROLCOMMAND_NEXT_ID", false, TJumpExtra::None,
         [T](TGlobalMediaManager& G, const QString&, int64_t& P) {
             P = T->GetNextPositionByID(G.GetPlayPosition());
             return true;
         });
    jump(u".GOTO_CONTROLCOMMAND_PREV_ID", false, TJumpExtra::None,
         [m, T](TGlobalMediaManager& G, const QString&, int64_t& P) {
             P = T->GetPrevPositionByID(SearchStart(*m, G));
             return true;
         });
    jump(u".GOTO_CONTROLCOMMAND=", true, TJumpExtra::None,
         [m, T](TGlobalMediaManager&, const QString& Text, int64_t& P) {
             bool ok = false;
             const int number = JumpValue(*m, Text).trimmed().toInt(&ok);
             if (!ok || number < 0)
                 return false;
             P = T->PositionOfCommandNo(number);
             return true;
         });
    const std::pair<const char16_t*, TJumpExtra> byID[] = {
        {u".GOTO_CONTROLCOMMAND_ID=", TJumpExtra::None},
        {u".GOTO_CONTROLCOMMAND_PAUSE_ID=", TJumpExtra::Pause},
        {u".GOTO_CONTROLCOMMAND_PLAY_ID=", TJumpExtra::Play},
    };
    for (const auto& [keyword, extra] : byID)
        jump(keyword, false, extra, [m, T](TGlobalMediaManager&, const QString& Text, int64_t& P) {
            P = T->PositionOfCommandWithID(JumpValue(*m, Text));
            return true;
        });
}

} // namespace marlith
