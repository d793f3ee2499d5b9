// Handlers of the commands for the screen, the device links, multi-head
// presets, live-stream players and the interactivity values.

#include "control/ZRL_RemoteCommands_HandlerHelpers.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "control/ZRL_RemoteCommands_Targets.h"
#include "core/Globale_Definitionen_System.h"
#include "core/Globale_Definitionen_Texts.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <utility>

namespace marlith {

namespace rcdevices {

using TCmd = TZRL_RemoteCommand_CustomCommand;
using TMgr = TZRL_RemoteCommands_Manager;

void Bind(TMgr& M, const char16_t* Keyword, TCommandExecuteEvent Handler, bool On) {
    M.SetCommandHandler(QString::fromUtf16(Keyword), On ? std::move(Handler) : TCommandExecuteEvent());
}

// An optional fade time after "=" (at most 20 characters); false without one.
bool FadeTime(const QString& Text, int64_t& MS) {
    if (!rchelp::HasEquals(Text))
        return false;
    const QString t = rchelp::AfterEquals(Text, 20);
    if (t.isEmpty())
        return false;
    MS = rchelp::TimeStrToMS(t);
    return true;
}

void EndFreezeIfManual(TRemoteCommandsScreen& S, int64_t Fade) {
    if (S.FreezeScreenActuallyIsOn() && S.FreezeScreenMode() == TRemoteCommandsFreezeMode::UntilManualOff)
        S.EndFreezeScreen(Fade, TRemoteCommandsFreezeMode::Immediate);
}

int32_t RoundPixel(double V) {
    return static_cast<int32_t>(std::lround(static_cast<float>(V)));
}

// A pixel number of a window: as FloatDef, and a number beyond the range of
// a pixel reads as unreadable too.
double PixelDef(const QString& Text, double Default) {
    const double v = rchelp::FloatDef(Text, Default);
    return std::fabs(v) <= double(INT32_MAX) ? v : Default;
}

} // namespace rcdevices

// ---- Screen ----------------------------------------------------------------------------------------

void BindRemoteCommands_Screen(TZRL_RemoteCommands_Manager& M, TRemoteCommandsScreen* T) {
    using namespace rcdevices;
    using namespace rchelp;
    const bool on = T != nullptr;
    auto act = [&](const char16_t* Keyword, std::function<void(const QString&)> Body) {
        Bind(
            M, Keyword,
            [Body = std::move(Body)](TCmd&, const QString& Text) {
                Body(Text);
                return true;
            },
            on);
    };
    act(u".FULLSCREEN_ON", [T](const QString&) {
        if (!T->ScreenEnabled())
            T->SetScreenEnabled(true);
        if (T->ScreenEnabled() && !T->FullScreen())
            T->SetFullScreen(true);
    });
    act(u".FULLSCREEN_OFF", [T](const QString&) {
        if (T->ScreenEnabled())
            T->SetFullScreen(false);
    });
    act(u".FULLSCREEN_TOGGLE", [T](const QString&) {
        if (!T->ScreenEnabled())
            T->SetScreenEnabled(true);
        if (T->ScreenEnabled())
            T->SetFullScreen(!T->FullScreen());
    });
    act(u".FULLSCREEN_MODE=",
        [T](const QString& Text) { T->SetFullscreenModeFromDescription(AfterEquals(Text, 20)); });
    act(u".BLACKSCREEN_ON", [T](const QString& Text) {
        int64_t fade = 0;
        if (FadeTime(Text, fade))
            T->SetBlendOutDurationActual(fade);
        T->SetBlendOutScreen(true);
    });
    act(u".BLACKSCREEN_OFF", [T](const QString& Text) {
        int64_t fade = 0;
        if (FadeTime(Text, fade))
            T->SetBlendOutDurationActual(fade);
        T->SetBlendOutScreen(false);
    });
    act(u".BLACKSCREEN_TOGGLE", [T](const QString& Text) {
        int64_t fade = 0;
        if (FadeTime(Text, fade))
            T->SetBlendOutDurationActual(fade);
        T->Toggle_BlendOutScreen();
    });
    act(u".FREEZESCREEN_ON", [T](const QString& Text) {
        int64_t fade = 1000;
        FadeTime(Text, fade);
        if (!T->FreezeScreenInProgress())
            T->BeginFreezeScreen(T->GlobalFreezeScreenTimeOutMS(), fade,
                                 TRemoteCommandsFreezeMode::UntilManualOff);
    });
    Bind(
        M, u".FREEZESCREEN_OFF",
        [T](TCmd&, const QString& Text) {
            try {
                int64_t fade = 1000;
                FadeTime(Text, fade);
                EndFreezeIfManual(*T, fade);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        on);
    act(u".FREEZESCREEN_TOGGLE", [T](const QString& Text) {
        int64_t fade = 1000;
        FadeTime(Text, fade);
        if (T->FreezeScreenActuallyIsOn())
            EndFreezeIfManual(*T, fade);
        else
            T->BeginFreezeScreen(T->GlobalFreezeScreenTimeOutMS(), fade,
                                 TRemoteCommandsFreezeMode::UntilManualOff);
    });
    act(u".SCREENINFOS_ON", [T](const QString&) { T->SetInfoMode(true); });
    act(u".SCREENINFOS_OFF", [T](const QString&) { T->SetInfoMode(false); });
    act(u".SCREENINFOS_TOGGLE", [T](const QString&) { T->SetInfoMode(!T->InfoMode()); });
    act(u".SCREEN_MAXIMIZE", [T](const QString&) { T->OutputWindowMaximize(); });
    act(u".SCREEN_MINIMIZE", [T](const QString&) { T->OutputWindowMinimize(); });
    act(u".SCREEN_RESTORE", [T](const QString&) { T->OutputWindowRestore(); });
    // "x,y" and "WIDTHxHEIGHT": both numbers must be above -1.
    act(u".SCREEN_SETPOSITION=", [T](const QString& Text) {
        QString v = AfterEquals(Text);
        if (v.isEmpty())
            return;
        const double x = PixelDef(TMgr::ExtractToNextSpacer(v, QStringLiteral(",")), -1.0);
        const double y = PixelDef(v, -1.0);
        if (x > -1.0 && y > -1.0)
            T->OutputWindowMove(RoundPixel(x), RoundPixel(y));
    });
    act(u".SCREEN_SETSIZE=", [T](const QString& Text) {
        QString v = AfterEquals(Text);
        if (v.isEmpty())
            return;
        const double w = PixelDef(TMgr::ExtractToNextSpacer(v, QStringLiteral("x")), -1.0);
        const double h = PixelDef(v, -1.0);
        if (w > -1.0 && h > -1.0)
            T->OutputWindowResize(RoundPixel(w), RoundPixel(h));
    });
    act(u".SCREEN_HIDEBORDERS=", [T](const QString& Text) {
        const QString v = AfterEquals(Text);
        if (!v.isEmpty())
            T->SetNoBordersIfWindowed(static_cast<float>(FloatDef(v, 0.0)) > 0.0f);
    });
    act(u".SCREEN_STAYONTOP=", [T](const QString& Text) {
        const QString v = AfterEquals(Text);
        if (!v.isEmpty())
            T->SetOutputWindowStayOnTop(static_cast<float>(FloatDef(v, 0.0)) > 0.0f);
    });
    act(u".SCREEN_HIDE=", [T](const QString& Text) {
        const QString v = AfterEquals(Text);
        const float value = v.isEmpty() ? 1.0f : static_cast<float>(FloatDef(v, 0.0));
        T->SetOutputWindowHidden(value >= 1.0f);
    });
}

// ---- Device links ----------------------------------------------------------------------------------

void BindRemoteCommands_PJLink(TZRL_RemoteCommands_Manager& M, TRemoteCommandsTextSink* T) {
    using namespace rcdevices;
    const bool on = T != nullptr;
    Bind(
        M, u".PJLINK_SEND=",
        [T](TCmd& Cmd, const QString& Text) {
            T->SendData(rchelp::AfterKeyword(Cmd, Text));
            return true;
        },
        on);
    // The client turns these names into PJLink commands itself.
    for (const char16_t* keyword :
         {u".PJLINK_POWER_ON", u".PJLINK_POWER_OFF", u".PJLINK_INPUT_RGB=", u".PJLINK_INPUT_VIDEO=",
          u".PJLINK_INPUT_DIGITAL=", u".PJLINK_INPUT_STORAGE=", u".PJLINK_INPUT_NETWORK=", u".PJLINK_MUTE_V",
          u".PJLINK_MUTE_A", u".PJLINK_MUTE_AV", u".PJLINK_UNMUTE_V", u".PJLINK_UNMUTE_A",
          u".PJLINK_UNMUTE_AV"})
        Bind(
            M, keyword,
            [T](TCmd&, const QString& Text) {
                T->SendData(Text);
                return true;
            },
            on);
}

void BindRemoteCommands_TCPIP(TZRL_RemoteCommands_Manager& M, TRemoteCommandsTextSink* Server,
                              TRemoteCommandsTextSink* Client) {
    using namespace rcdevices;
    Bind(
        M, u".TCPIP_SERVER_SEND=",
        [Server](TCmd& Cmd, const QString& Text) {
            Server->SendData(rchelp::AfterKeyword(Cmd, Text));
            return true;
        },
        Server != nullptr);
    Bind(
        M, u".TCPIP_CLIENT_SEND=",
        [Client](TCmd& Cmd, const QString& Text) {
            Client->SendData(rchelp::AfterKeyword(Cmd, Text));
            return true;
        },
        Client != nullptr);
    Bind(
        M, u".TCPIP_CLIENT+SERVER_SEND=",
        [Server, Client](TCmd& Cmd, const QString& Text) {
            const QString data = rchelp::AfterKeyword(Cmd, Text);
            Client->SendData(data);
            Server->SendData(data);
            return true;
        },
        Server != nullptr && Client != nullptr);
}

// "[1,3]text": the text and a line feed to each listed active adapter;
// without brackets to adapter 0.
void BindRemoteCommands_LANAdapters(TZRL_RemoteCommands_Manager& M, TRemoteCommandsLANAdapters* T) {
    using namespace rcdevices;
    Bind(
        M, u".LAN_ADAPTER_COMMAND:",
        [T](TCmd&, const QString& Text) {
            try {
                QString rest = Text.mid(Text.indexOf(QLatin1Char(':')) + 1);
                const QList<int> targets = ParseTargetIndexList(rest, true, 0);
                const QByteArray bytes = (rest + QLatin1Char('\n')).toLocal8Bit();
                for (const int i : targets) {
                    const int32_t count = T->AdaptersCount();
                    if (count > 0 && i >= 0 && i < count && T->AdapterActive(i))
                        T->SendStr(i, bytes);
                }
            } catch (const std::exception&) {
            }
            return true;
        },
        T != nullptr);
}

// ---- Multi-head presets ------------------------------------------------------------------------------

void BindRemoteCommands_Multihead(TZRL_RemoteCommands_Manager& M, TRemoteCommandsMultihead* T) {
    using namespace rcdevices;
    TMgr* m = &M;
    Bind(
        M, u".MULTIHEAD=",
        [m, T](TCmd&, const QString& Text) {
            QString rest = rchelp::AfterEquals(Text);
            const QString field = TMgr::ExtractToNextSpacer(rest, QStringLiteral(";"));
            if (field.isEmpty())
                return false;
            // Case-sensitive: "on" is a preset name.
            if (StartsWithKeyword(QStringLiteral("ON"), field, true))
                T->SetUseMultihead(true);
            else if (StartsWithKeyword(QStringLiteral("OFF"), field, true))
                T->SetUseMultihead(false);
            else if (StartsWithKeyword(QStringLiteral("D3D_ON"), field, true))
                T->SetUseD3DMultihead(true);
            else if (StartsWithKeyword(QStringLiteral("D3D_OFF"), field, true))
                T->SetUseD3DMultihead(false);
            else {
                int32_t index = -1;
                QString fileName;
                if (T->ExistsPreset(field, index, fileName)) {
                    // Only the preset file the manager found: a path in the
                    // text never chooses what is loaded.
                    bool active = true;
                    if (index >= 0)
                        T->SetCurrentPreset(index);
                    else
                        active = T->LoadCurrentPreset(fileName);
                    // A file that holds no preset changed nothing: said so,
                    // not reported as the preset now active.
                    m->FResultLastExecuteDescription =
                        active ? QStringLiteral("Now active: ") + T->CurrentPresetName()
                               : QStringLiteral("No multihead preset in ") + fileName +
                                     QStringLiteral(", still active: ") + T->CurrentPresetName();
                }
            }
            return true;
        },
        T != nullptr);
}

// ---- Live-stream players ---------------------------------------------------------------------------------

void BindRemoteCommands_LivePlayers(TZRL_RemoteCommands_Manager& M, TRemoteCommandsLivePlayers* T,
                                    TRemoteCommandsInteractivity* Clock) {
    using namespace rcdevices;
    using namespace rchelp;
    const bool on = T != nullptr && Clock != nullptr;
    // Address; delay in ms; the rest as fade time (ms, -1 default).
    auto trigger = [&](const char16_t* Keyword,
                       void (TRemoteCommandsLivePlayers::*Action)(int32_t, int64_t, int64_t)) {
        Bind(
            M, Keyword,
            [T, Clock, Action](TCmd&, const QString& Text) {
                try {
                    QString rest = AfterEquals(Text);
                    const int32_t address = IntDef(TMgr::ExtractToNextSpacer(rest, QStringLiteral(";")), -1);
                    if (address < 0)
                        return false;
                    const int64_t delay = Int64Def(TMgr::ExtractToNextSpacer(rest, QStringLiteral(";")), 0);
                    const int64_t fade = Int64Def(rest, -1);
                    int64_t at = 0;
                    if (!PositionAfterMS(Clock->LiveClockPosition(), delay, at))
                        return false;
                    (T->*Action)(address, at, fade);
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            },
            on);
    };
    trigger(u".IA_LivePlayer_TriggerStart=", &TRemoteCommandsLivePlayers::TriggerStart);
    trigger(u".IA_LivePlayer_TriggerPause=", &TRemoteCommandsLivePlayers::TriggerPause);
    trigger(u".IA_LivePlayer_TriggerStop=", &TRemoteCommandsLivePlayers::TriggerStop);
    auto position = [&](const char16_t* Keyword,
                        void (TRemoteCommandsLivePlayers::*Action)(int32_t, int64_t)) {
        Bind(
            M, Keyword,
            [T, Action](TCmd&, const QString& Text) {
                try {
                    QString rest = AfterEquals(Text);
                    const int32_t address = IntDef(TMgr::ExtractToNextSpacer(rest, QStringLiteral(";")), -1);
                    if (address < 0)
                        return false;
                    int64_t position = 0;
                    if (!PositionAfterMS(0, TimeStrToMS(rest), position))
                        return false;
                    (T->*Action)(address, position);
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            },
            on);
    };
    position(u".IA_LivePlayer_PlayPos=", &TRemoteCommandsLivePlayers::TriggerPlayPosition);
    position(u".IA_LivePlayer_PlayPosDelta=", &TRemoteCommandsLivePlayers::TriggerPlayPositionRelative);
}

// ---- Interactivity values ------------------------------------------------------------------------------

namespace rcdevices {

// The address names no device with that value: said in the log, so a
// misaddressed command is not lost without a trace.
void NoValueObject(TCmd& Cmd, int32_t Address) {
    Cmd.LogResult(QStringLiteral(": No value at address (=") + QString::number(Address) + QLatin1Char(')'), false);
}

// A delay that puts the start beyond the clock's range: said in the log, as
// an address out of range is.
void DelayOutOfRange(TCmd& Cmd, const QString& Field) {
    Cmd.LogResult(QStringLiteral(": Given delay (=") + Field + QStringLiteral(") out of range"), false);
}

// Takes the first occurrence of Marker out of Text; whether there was one.
bool TakeMarker(QString& Text, const QString& Marker) {
    const qsizetype at = Text.indexOf(Marker);
    if (at < 0)
        return false;
    Text.remove(at, Marker.size());
    return true;
}

bool ValueCommand(TRemoteCommandsInteractivity& IA, TCmd& Cmd, const QString& CommandStr,
                  TRemoteCommandsValueKind Kind, int32_t Count) {
    using namespace rchelp;
    try {
        QString text = CommandStr.toUpper();
        text = text.mid(text.indexOf(QLatin1Char('=')) + 1);
        TRemoteCommandsValueInput input;
        if (TakeMarker(text, QStringLiteral(";++")))
            input.Multiplier = 1;
        else if (TakeMarker(text, QStringLiteral(";--")))
            input.Multiplier = -1;
        if (TakeMarker(text, QStringLiteral(";ADD")))
            input.CalcType = 1;
        else if (TakeMarker(text, QStringLiteral(";MUL")))
            input.CalcType = 2;
        const QString addressField = TMgr::ExtractToNextSpacer(text, QStringLiteral(";"));
        const int32_t address = IntDef(addressField, -1);
        if (address < 0 || address > 299) {
            Cmd.LogResult(QStringLiteral(": Given address (=") + addressField +
                              QStringLiteral(") out of range[0..299]"),
                          false);
            return false;
        }
        TRemoteCommandsInteractivityValue* value = IA.Value(Kind, address);
        if (!value) {
            NoValueObject(Cmd, address);
            return false;
        }
        if (text.contains(QLatin1String("RESET"))) {
            value->ResetInput(0);
            return true;
        }
        if (text.contains(QLatin1String("TOSHOW"))) {
            TMgr::ExtractToNextSpacer(text, QStringLiteral(";"));
            input.Values = IA.ShowValuesAt(Kind, address, Count);
            input.Values.resize(static_cast<size_t>(Count), 0.0);
            input.InUse.assign(static_cast<size_t>(Count), true);
        } else if (Kind == TRemoteCommandsValueKind::ObjectShader) {
            const QString channelField = TMgr::ExtractToNextSpacer(text, QStringLiteral(";"));
            const int64_t channel = Int64Def(channelField, -1);
            const int32_t n = value->NumAValues();
            if (channel < 0 || channel > n - 1) {
                Cmd.LogResult(QStringLiteral(": Given channel (=") + channelField +
                                  QStringLiteral(") out of range[0..") + QString::number(n - 1) +
                                  QLatin1Char(']'),
                              false);
                return false;
            }
            for (int32_t i = 0; i < n; ++i) {
                input.Values.push_back(value->GetAValue(i));
                input.InUse.push_back(false);
            }
            input.Values[static_cast<size_t>(channel)] =
                SingleDef(TMgr::ExtractToNextSpacer(text, QStringLiteral(";")), 0.0);
            input.InUse[static_cast<size_t>(channel)] = true;
        } else {
            for (int32_t i = 0; i < Count; ++i) {
                const QString field = TMgr::ExtractToNextSpacer(text, QStringLiteral(";"));
                input.Values.push_back(SingleDef(field, 0.0));
                input.InUse.push_back(!field.isEmpty());
            }
        }
        const QString delayField = TMgr::ExtractToNextSpacer(text, QStringLiteral(";"));
        if (!PositionAfterMS(IA.LiveClockPosition(), Int64Def(delayField, 0), input.StartTime)) {
            DelayOutOfRange(Cmd, delayField);
            return false;
        }
        value->UpdateInput(input);
        return true;
    } catch (const std::exception& e) {
        Cmd.LogResult(QStringLiteral(": ") + QString::fromLocal8Bit(e.what()), false);
        return false;
    }
}

// Colour and alpha together: not upper-cased (";ADD" and ";MUL" only in
// upper case), no "RESET" or "TOSHOW", a strict integer address.
bool RGBACommand(TRemoteCommandsInteractivity& IA, TCmd& Cmd, const QString& CommandStr) {
    using namespace rchelp;
    try {
        QString text = AfterEquals(CommandStr);
        TRemoteCommandsValueInput rgb;
        if (TakeMarker(text, QStringLiteral(";++")))
            rgb.Multiplier = 1;
        else if (TakeMarker(text, QStringLiteral(";--")))
            rgb.Multiplier = -1;
        if (TakeMarker(text, QStringLiteral(";ADD")))
            rgb.CalcType = 1;
        else if (TakeMarker(text, QStringLiteral(";MUL")))
            rgb.CalcType = 2;
        bool ok = false;
        const int32_t address = TMgr::ExtractToNextSpacer(text, QStringLiteral(";")).toInt(&ok);
        if (!ok)
            return false;
        if (address < 0 || address > 299) {
            Cmd.LogResult(QStringLiteral(": Given address (=") + QString::number(address) +
                              QStringLiteral(") out of range[0..299]"),
                          false);
            return false;
        }
        TRemoteCommandsInteractivityValue* colour = IA.Value(TRemoteCommandsValueKind::ObjectRGB, address);
        TRemoteCommandsInteractivityValue* alpha = IA.Value(TRemoteCommandsValueKind::ObjectA, address);
        if (!colour || !alpha) {
            NoValueObject(Cmd, address);
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            const QString field = TMgr::ExtractToNextSpacer(text, QStringLiteral(";"));
            rgb.Values.push_back(SingleDef(field, 0.0));
            rgb.InUse.push_back(!field.isEmpty());
        }
        TRemoteCommandsValueInput a = rgb;
        const QString alphaField = TMgr::ExtractToNextSpacer(text, QStringLiteral(";"));
        a.Values = {SingleDef(alphaField, 0.0)};
        a.InUse = {!alphaField.isEmpty()};
        const QString delayField = TMgr::ExtractToNextSpacer(text, QStringLiteral(";"));
        if (!PositionAfterMS(IA.LiveClockPosition(), Int64Def(delayField, 0), rgb.StartTime)) {
            DelayOutOfRange(Cmd, delayField);
            return false;
        }
        a.StartTime = rgb.StartTime;
        colour->UpdateInput(rgb);
        alpha->UpdateInput(a);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace rcdevices

void BindRemoteCommands_Interactivity(TZRL_RemoteCommands_Manager& M, TRemoteCommandsInteractivity* T) {
    using namespace rcdevices;
    using K = TRemoteCommandsValueKind;
    const bool on = T != nullptr;
    const struct {
        const char16_t* Keyword;
        K Kind;
        int32_t Count;
    } rows[] = {
        {u".IA_ObjectRGB=", K::ObjectRGB, 3},         {u".IA_ObjectA=", K::ObjectA, 1},
        {u".IA_ObjectPos=", K::ObjectPosition, 3},    {u".IA_ObjectRotation=", K::ObjectRotation, 3},
        {u".IA_ObjectScaling=", K::ObjectScaling, 3}, {u".IA_MaskPos=", K::MaskPosition, 2},
        {u".IA_MaskRotation=", K::MaskRotation, 1},   {u".IA_MaskScaling=", K::MaskScaling, 2},
        {u".IA_ShaderVar=", K::ObjectShader, 1},
    };
    for (const auto& row : rows)
        Bind(
            M, row.Keyword,
            [T, kind = row.Kind, count = row.Count](TCmd& Cmd, const QString& Text) {
                return ValueCommand(*T, Cmd, Text, kind, count);
            },
            on);
    Bind(
        M, u".IA_ObjectRGBA=", [T](TCmd& Cmd, const QString& Text) { return RGBACommand(*T, Cmd, Text); },
        on);
}

} // namespace marlith
