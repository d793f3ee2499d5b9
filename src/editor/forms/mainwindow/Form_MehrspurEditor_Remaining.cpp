// Connects the volume and speed controls, the goto actions and the style,
// help and history commands to the media manager, the control track, the
// remote-command interpreter and the window's action registry.

#include "control/Control_Manager.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/MessageBox.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Info.h"
#include "editor/forms/mainwindow/MainActions_Window.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "platform/sound/SystemMasterVolume.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "ui/ApplicationStyles.h"
#include "ui/forms/AboutMarlith2_DLG.h"
#include "ui/forms/KTR_ThemeManager.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>
#include <QWidget>

namespace marlith {

namespace remainingactions {
// The master fader spans the mixer control's own range.
int32_t MasterFaderMaximum() {
    TMasterMixer* m = OpenMasterMixer();
    TMasterMixerControl c;
    const bool ok = m && GetMasterVolumeControl(m, c) == 0 && c.Maximum > 0;
    if (m)
        CloseMasterMixer(m);
    return ok ? int32_t(std::min<long>(c.Maximum, INT32_MAX)) : 65535;
}

const TProjectSettings* ActiveProjectSettings() {
    TGlobalMediaManager* m = GlobalMediaManager();
    TProjektSettingsClass* s = m ? m->GetProjectSettingsOfActiveProject() : nullptr;
    return s ? &s->ProjectSettings : nullptr;
}
} // namespace remainingactions

using namespace remainingactions;

void TFormMehrspurEditor::InstallRemainingActions() {
    auto gmm = [] { return GlobalMediaManager(); };

    // ----- volume and speed -----
    FVolumeSpeed = std::make_unique<TMainVolumeSpeed>();
    TVolumeSpeedHooks& v = FVolumeSpeed->Hooks;
    FVolumeSpeed->ApplicationVolume.Max = MasterFaderMaximum();
    FVolumeSpeed->PlaybackVolume.Max = 200;
    v.GetVolume = [gmm] { return gmm() ? gmm()->GetVolume() : 0; };
    v.SetVolume = [gmm](int32_t V) {
        if (TGlobalMediaManager* m = gmm())
            m->SetVolume(V);
    };
    v.GetPlaybackRate = [gmm] { return gmm() ? gmm()->GetPlaybackRate() : 1.0; };
    v.SetPlaybackRate = [gmm](double R) {
        if (TGlobalMediaManager* m = gmm())
            m->SetPlaybackRate(R);
    };
    auto setting = [](double TProjectSettings::*Field, double Default) {
        return [Field, Default] {
            const TProjectSettings* s = ActiveProjectSettings();
            return s ? s->*Field : Default;
        };
    };
    v.PlaybackRateMin = setting(&TProjectSettings::Playbackrate_Min, 0.0);
    v.PlaybackRateMax = setting(&TProjectSettings::Playbackrate_Max, 2.0);
    v.PlaybackRateBackwardsDefault = setting(&TProjectSettings::Playbackrate_Backwards_Default, -1.0);
    v.PlaybackRateSlowmotionDefault = setting(&TProjectSettings::Playbackrate_Vorwards_Slowmotion_Default, 0.5);
    v.DelayedStart = [gmm](TMediaStatus& Mode, int64_t& Left) {
        TGlobalMediaManager* m = gmm();
        if (!m || m->NextStartPlaybackTime() == 0)
            return false;
        Mode = m->NextStartPlaybackTime_Mode();
        Left = m->NextStartPlaybackTime_TimeUntil();
        return true;
    };
    v.TimeText = [gmm](int64_t MS) { return gmm() ? gmm()->MSToTimeStr(MS, true) : QString::number(MS); };
    v.ContinueFlag = [] {
        TControlManager* c = GlobalControlManager();
        return c && c->IgnoreActionNextRun();
    };
    v.SetContinueFlag = [](bool On) {
        if (TControlManager* c = GlobalControlManager())
            c->SetIgnoreActionNextRun(On);
    };
    BindVolumeSpeedActions(*FActions, *FVolumeSpeed);

    // ----- goto -----
    FGoto = std::make_unique<TMainGoto>();
    TGotoHooks& g = FGoto->Hooks;
    auto timeline = [this]() -> TMehrSpurControlView* {
        TMehrSpurControlView* c = nullptr;
        return AssignedMehrSpurControl(c) ? c : nullptr;
    };
    g.ProjectOpen = [timeline] { return timeline() != nullptr; };
    g.AreaStart = [timeline] { return timeline() ? timeline()->AreaStart() : 0; };
    g.AreaStop = [timeline] { return timeline() ? timeline()->AreaStop() : 0; };
    g.PlayPosition = [gmm] { return gmm() ? gmm()->GetPlayPosition() : int64_t(0); };
    g.SetPlayPosition = [gmm](int64_t P) {
        if (TGlobalMediaManager* m = gmm())
            m->SetPlayPosition(P);
    };
    g.LocatorAnzeige = [this] { LocatorAnzeige(); };
    g.CheckForFreezeScreen = [] {
        if (TZRL_RemoteCommands_Manager* r = RemoteCommands_Manager())
            r->CheckForFreezeScreen();
    };
    g.DeferJumpToVideoEnd = [gmm](int64_t D) {
        TGlobalMediaManager* m = gmm();
        return m && m->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(D);
    };
    g.ControlManager = []() -> TRemoteCommandsControlManager* { return GlobalControlManager(); };
    g.RunRemoteText = [](const QString& Text) {
        if (TZRL_RemoteCommands_Manager* r = RemoteCommands_Manager())
            r->ExecuteCommand(Text, TRemoteCommandOrigin::ControlTrack);
    };
    g.ParameterString = [] {
        TZRL_RemoteCommands_Manager* r = RemoteCommands_Manager();
        return r ? r->ParameterString() : QString();
    };
    g.SetParameterString = [](const QString& S) {
        if (TZRL_RemoteCommands_Manager* r = RemoteCommands_Manager())
            r->SetParameterString(S);
    };
    // The keys that steer a free camera: the left button held and the
    // entry run from its shortcut.
    g.LeftButtonDown = [] { return GetAsyncKeyStateIfActive(0x01) < 0; };
    g.ShortcutHeld = [this](const QString& ActionName) {
        QAction* a = FActions->Action(ActionName);
        return a && !a->shortcuts().isEmpty() && ExecutingbyShortCut();
    };
    BindGotoActions(*FActions, *FGoto);

    // ----- information modes -----
    BindInformationModeActions(*FActions, [this, timeline] {
        // The window keeps the modes the entries set (its pass shows them in
        // the entries again, and they are stored with its settings).
        Settings.InformationsMode_Headerpanel =
            int(FActions->Tag(QStringLiteral("Action_InformationsMode_Headerpanel_Main")));
        Settings.InformationsMode_Track = int(FActions->Tag(QStringLiteral("Action_InformationsMode_Track_Main")));
        // Headers and tracks paint the modes themselves: repaint every part.
        if (auto* w = dynamic_cast<QWidget*>(timeline())) {
            w->update();
            for (QWidget* part : w->findChildren<QWidget*>())
                part->update();
        }
    });

    // ----- styles, help, history -----
    FStyles = std::make_unique<TMainStyles>();
    TStylesHooks& s = FStyles->Hooks;
    s.ApplicationStyleName = [] { return ApplicationStyleName(); };
    s.SetApplicationStyleName = [](const QString& N) { SetApplicationStyleName(N); };
    s.ForceNeedsUpdateApplicationStyleName = [this](const QString& N) { ForceNeedsUpdateApplicationStyleName(N); };
    s.ActiveThemeNameReset = [] {
        if (TKTR_ThemeManager* themes = ThemeManager())
            themes->ActiveThemeNameReset();
    };
    // The documentation's place is a value of the key store.
    s.HelpLocation = [] {
        QString value;
        if (TGlobalRegistryManager* r = GlobalRegistryManager())
            r->ReadKey(QStringLiteral("Software\\KTR Team Holvar\\KTR Documentation"), QStringLiteral("Location"),
                       value, TRegistryRootKey::HKEY_LOCAL_MACHINE);
        return value;
    };
    s.OpenDocument = [](const QString& F) { QDesktopServices::openUrl(QUrl::fromLocalFile(F)); };
    // No documentation's place is set and the program has no online
    // documentation of its own: Help says so instead of doing nothing.
    s.RunOnlineDocumentation = [] {
        KTRMessageBox(QStringLiteral("No documentation is installed on this computer: its place is not set "
                                     "(key \"KTR Documentation\", value \"Location\")."),
                      QStringLiteral("Help"), MB_OK | MB_ICONINFORMATION);
    };
    s.Log = [](const QString& L) { GlobalLog(L); };
    BindStyleActions(*FActions, *FStyles);
    // The presenter modes are the window's settings: its keys follow them,
    // its entries show them and they are stored with its settings.
    FActions->Bind(QStringLiteral("Action_Mode_Presenter"),
                   [this] { Settings.PresenterMode = !Settings.PresenterMode; });
    FActions->Bind(QStringLiteral("Action_Mode_PresenterModeAlwaysToggleESCF5"),
                   [this] { Settings.PresenterModeAlwaysToggleESCF5 = !Settings.PresenterModeAlwaysToggleESCF5; });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState State) { FStyles->ApplicationActivated(State == Qt::ApplicationActive); });

    // ----- about box, project history -----
    FActions->Bind(QStringLiteral("Action_AboutMarlith2"), [this] {
        // The splash of the start-up serves as the about box; once it is
        // gone the window keeps one of its own.
        TAboutMarlith2Dialog* about = StartupSplash();
        if (!about) {
            if (!FAboutBox)
                FAboutBox = std::make_unique<TAboutMarlith2Dialog>();
            about = FAboutBox.get();
        }
        about->Execute();
    });
    if (QAction* history = FActions->Action(QStringLiteral("Action_Project_ProjectHistory"))) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("PopupMenu_ProjectHistory"));
        history->setMenu(menu);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // The window keeps the newest first; the menu lists them so.
            TProjectHistory entries;
            for (qsizetype i = ProjectHistoryList.size() - 1; i >= 0; --i)
                entries.Add(ProjectHistoryList[i]);
            FillProjectHistoryMenu(menu, entries, [this](const QString& FileName) { OpenFromProjectHistory(FileName); });
        });
    }

    // ----- the window menu's stay-on-top, entries this program does not offer -----
    if (QAction* top = FActions->Action(QStringLiteral("Action_Windows_Stayontop"))) {
        top->setCheckable(true);
        FActions->Bind(QStringLiteral("Action_Windows_Stayontop"), [this, top] {
            setWindowFlag(Qt::WindowStaysOnTopHint, top->isChecked());
            show();
        });
    }
    const std::pair<const char*, const char*> notOffered[] = {
        {"Action_Modes_DVEX_ScanAllDevs", "D-VEX devices are not driven by this program: nothing is sent to them."},
        {"Action_Modes_SingleMode_Active", "Shows whether single mode applies now (while Alt is held)."},
        {"Action_quovanta_FullscreenResolution", "The display modes are not listed yet."},
        {"Action_Screen_FullscreenRefreshrate", "The display modes are not listed yet."},
        {"Action_Screen_AnitAliasing", "The display modes are not listed yet."},
    };
    for (const auto& [name, reason] : notOffered)
        FActions->DisableWithReason(QLatin1String(name), QString::fromUtf8(reason));

    // ----- the timeline's host, header entries, faders, codec scan, tool-panel menus -----
    InstallMainWindowParts(*this);

    // The remote commands reach these actions from now on.
    if (TZRL_RemoteCommands_Manager* manager = RemoteCommands_Manager())
        BindRemoteCommands_MainWindowActions(*manager, this);
}

} // namespace marlith
