// The main window's screen and camera actions.

#include "editor/forms/mainwindow/MainActions_Screen.h"

#include "core/Globale_Definitionen.h"
#include "editor/forms/mainwindow/MainActions.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace marlith {

// Turns the main window's screen commands into calls on the output behind Target, and does nothing
// while Target is null. BindScreenActions ties action names to closures that look Target up when
// triggered, while the scene-track header menu and the input fields call TMainScreen's methods
// directly. Camera state lives in the target, so handlers that change it finish with the
// RepaintTracks hook to bring the track headers up to date. Operations that work on the active
// scene's camera reach another scene by making it active for a moment. Optional behaviour comes
// through Hooks, each tested before it is called.
const char* const HeaderCameraActual = "Actual camera";
// These captions double as lookup keys: CameraEntry compares them with the menu's entry texts, so
// changing one here without the menu text makes its entry unfindable and PrepareHeaderMenu skips
// it.
const char* const HeaderCameraUser = "Camera actually controlled by user";
const char* const HeaderCameraSynced = "Camera synchronized to project (default)";
const char* const HeaderCameraFree = "Camera free";
const char* const HeaderCameraInitial = "Camera at initial position";

namespace screenactions {

// Exclusive upper bound for a typed scene address: 0 to 299 are accepted.
constexpr int32_t SceneDevices = 300;

// The entry whose caption (without '&') is Caption; a role property set by
// the menu's builder is matched first so a rewritten caption still finds it.
QAction* CameraEntry(QMenu* Menu, const char* Caption) {
    // The property pass must finish over the whole menu first, because PrepareHeaderMenu rewrites
    // the "Actual camera" text and the caption comparison below would no longer match it.
    for (QAction* a : Menu->actions())
        if (a->property("CameraEntry").toString() == QLatin1String(Caption))
            return a;
    for (QAction* a : Menu->actions()) {
        QString c = a->text();
        c.remove(QLatin1Char('&'));
        if (c == QLatin1String(Caption)) {
            // Remembers the entry under its original caption, so that the next lookup succeeds
            // even after the text has been changed.
            a->setProperty("CameraEntry", QLatin1String(Caption));
            return a;
        }
    }
    return nullptr;
}

void SetChecked(QAction* A, bool Value) {
    // A null action is accepted, so the result of CameraEntry can be passed straight in when a
    // menu lacks the entry.
    if (!A)
        return;
    // Only a checkable action shows a check mark, so this comes first. setChecked emits toggled
    // but not triggered, so updating the marks does not run slots connected to triggered.
    A->setCheckable(true);
    A->setChecked(Value);
}

} // namespace screenactions

using namespace screenactions;

// The hook is tested because calling an empty std::function throws.
void TMainScreen::Repaint() {
    if (Hooks.RepaintTracks)
        Hooks.RepaintTracks();
}

void TMainScreen::ToggleEnabled() {
    if (Target)
        Target->SetEnabled(!Target->Enabled());
}

void TMainScreen::ToggleFullscreen(bool EvenDisabled) {
    // Without EvenDisabled, a disabled output keeps its fullscreen state; with it, the state flips
    // regardless.
    if (Target && (EvenDisabled || Target->Enabled()))
        Target->SetFullScreen(!Target->FullScreen());
}

void TMainScreen::ToggleFreezeScreen() {
    if (!Target)
        return;
    // Three cases: no freeze running begins one that lasts until switched off, a running freeze of
    // that same mode is ended with the global fade, and a freeze in another mode matches neither
    // branch and carries on.
    if (!Target->FreezeScreenInProgress())
        Target->BeginFreezeScreen(Target->GlobalFreezeScreenTimeOutMS(), Target->GlobalFreezeScreenFadeDurationMS(),
                                  TRemoteCommandsFreezeMode::UntilManualOff);
    else if (Target->FreezeScreenMode() == TRemoteCommandsFreezeMode::UntilManualOff)
        Target->EndFreezeScreen(Target->GlobalFreezeScreenFadeDurationMS(), TRemoteCommandsFreezeMode::Immediate);
}

void TMainScreen::ToggleUserCameraControl() {
    if (!Target)
        return;
    Target->SetUserCameraControlActive(!Target->UserCameraControlActive());
    Repaint();
}

void TMainScreen::CamerasEnableAll() {
    if (!Target)
        return;
    Target->Cameras_EnableAll();
    Repaint();
}

void TMainScreen::ToggleNoBordersIfMaximized() {
    if (!Target)
        return;
    Target->SetNoBordersIfMaximized(!Target->NoBordersIfMaximized());
    // The hook receives the state read back from the target rather than the requested value, so
    // the main window follows what the target actually reports.
    if (Hooks.SetUseFitClientRectToDesktopRect)
        Hooks.SetUseFitClientRectToDesktopRect(Target->NoBordersIfMaximized());
}

void TMainScreen::Screenshot() {
    if (!Target)
        return;
    // A missing hook and a hook that returns an empty name both lead to the generated name below.
    // Its time uses hyphens since Windows file names cannot hold colons, and the milliseconds keep
    // quick successive shots apart.
    QString name = Hooks.ScreenshotFileName ? Hooks.ScreenshotFileName() : QString();
    if (name.isEmpty())
        name = QDir(Path_Screenshots())
                   .filePath(QStringLiteral("Screenshot ") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss-zzz")) +
                             QStringLiteral(".bmp"));
    // Creates the missing folders of either kind of name before the target is asked to write
    // there.
    QDir().mkpath(QFileInfo(name).absolutePath());
    Target->MakeAScreenShot(name);
}

// Returns what the field should show afterwards. With scene 7 active, "42" activates scene 42 and
// stays, "300" is out of range and comes back as "7", and an empty or half-typed text such as "-"
// is left alone so that typing can go on.
QString TMainScreen::ActiveCameraFieldChanged(const QString& Text) {
    if (!Target)
        return Text;
    const int32_t active = Target->ActiveSceneDevice();
    bool ok = false;
    const int32_t value = Text.trimmed().toInt(&ok);
    // A value equal to the active scene also stops here, which spares a needless switch and
    // repaint.
    if (!ok || value == active)
        return Text;
    if (value < 0 || value >= SceneDevices)
        return QString::number(active);
    Target->SetActiveSceneDevice(value);
    Repaint();
    return Text;
}

void TMainScreen::BlackScreenFadeChanged(const QString& Text) {
    bool ok = false;
    const qlonglong ms = Text.trimmed().toLongLong(&ok);
    // Text that is no whole number, such as an empty field or "12x", leaves the stored duration as
    // it was.
    if (Target && ok)
        Target->SetBlendOutDurationDefault(ms);
}

void TMainScreen::FreezeScreenFadeChanged(const QString& Text) {
    bool ok = false;
    const qlonglong ms = Text.trimmed().toLongLong(&ok);
    if (Target && ok)
        Target->SetGlobalFreezeScreenFadeDurationMS(ms);
}

// ----- the scene track's header menu -----

void TMainScreen::OnScene(int32_t A, const std::function<void()>& Fn) {
    // Target must not be null here; the callers ensure that through Enabled(). With scene 2 active
    // and A = 5, the active scene goes 2, 5, then Fn runs, then back to 2. Fn must therefore not
    // rely on changing the active scene itself, since that change is overwritten.
    const int32_t previous = Target->ActiveSceneDevice();
    Target->SetActiveSceneDevice(A);
    Fn();
    Target->SetActiveSceneDevice(previous);
}

void TMainScreen::PrepareHeaderMenu(QMenu* Menu, int32_t A, const QString& UserShortCut,
                                    const QString& SyncShortCut) {
    if (!Menu || !Target)
        return;
    const QList<QAction*> entries = Menu->actions();
    // The first entry is taken to be the menu's title and its text is replaced whatever it was, so
    // a camera entry must not be placed there.
    if (!entries.isEmpty())
        entries.front()->setText(QStringLiteral("- quovanta-track[") + QString::number(A) +
                                 QStringLiteral("]-header -"));
    const int32_t active = Target->ActiveSceneDevice();
    const bool user = Target->UserCameraControlActive();
    const bool free = Target->FreeCameraMode(A);
    if (QAction* e = CameraEntry(Menu, HeaderCameraUser)) {
        // User control is one switch for the whole output, so the mark also requires that this
        // track's scene is the active one and its camera is free.
        SetChecked(e, user && free && A == active);
        // An empty shortcut text gives an empty key sequence, which removes the entry's shortcut.
        e->setShortcut(QKeySequence(UserShortCut));
    }
    if (QAction* e = CameraEntry(Menu, HeaderCameraSynced)) {
        SetChecked(e, !free);
        e->setShortcut(QKeySequence(SyncShortCut));
    }
    SetChecked(CameraEntry(Menu, HeaderCameraFree), free);
    SetChecked(CameraEntry(Menu, HeaderCameraInitial), Target->CameraHasInitialStatus(A));
    if (QAction* e = CameraEntry(Menu, HeaderCameraActual)) {
        // This entry describes the active scene's camera, not that of track A. For A = 3 with
        // scene 5 active and its camera free without user control, the text becomes "Actual camera
        // [5] [free]"; on track 5 itself the number is left out.
        QString text = A == active ? QStringLiteral("Actual camera")
                                   : QStringLiteral("Actual camera [") + QString::number(active) + QLatin1Char(']');
        const bool activeFree = Target->FreeCameraMode(active);
        if (user && activeFree)
            text += QStringLiteral(" [Controlled-Camera]");
        else if (activeFree)
            text += QStringLiteral(" [free]");
        else
            text += QStringLiteral(" [synced to project]");
        e->setText(text);
        SetChecked(e, A == active);
        // Choosing the camera that is already active would change nothing, so the entry is greyed
        // out there.
        e->setEnabled(A != active);
    }
}

void TMainScreen::HeaderActualCamera(int32_t A) {
    if (!Target)
        return;
    // Unlike the other header commands this one needs only a target, not an enabled output, and
    // the switch to A is lasting.
    Target->SetActiveSceneDevice(A);
    Repaint();
}

void TMainScreen::HeaderUserControlled(int32_t A) {
    if (!Enabled())
        return;
    // Control that is already on is switched off whichever track was clicked, and the active scene
    // stays as it is. Otherwise A is made active before control starts, and remains active
    // afterwards.
    if (Target->UserCameraControlActive()) {
        Target->SetUserCameraControlActive(false);
    } else {
        Target->SetActiveSceneDevice(A);
        Target->SetUserCameraControlActive(true);
    }
    Repaint();
}

void TMainScreen::HeaderSynced(int32_t A) {
    if (!Enabled())
        return;
    OnScene(A, [this] { Target->ActiveCameraToShowPosition(); });
    Repaint();
}

void TMainScreen::HeaderFree(int32_t A) {
    if (!Enabled())
        return;
    // Both calls run while A is active. Only the active scene is put back afterwards; user control
    // stays switched on.
    OnScene(A, [this] {
        Target->SetUserCameraControlActive(true);
        Target->ActiveCameraToFreeCameraMode();
    });
    Repaint();
}

void TMainScreen::HeaderInitial(int32_t A) {
    if (!Enabled())
        return;
    OnScene(A, [this] { Target->ActiveCameraToInitialPosition(); });
    Repaint();
}

// ----- warp presets -----

void TMainScreen::AddWarpPresetSubMenuItems(QMenu* BaseItem) {
    if (!BaseItem)
        return;
    // Clearing comes before the target check, so without a target the menu ends up empty instead
    // of offering old warps. It also deletes the actions the menu owns along with their
    // connections, so rebuilding does not pile up entries.
    BaseItem->clear();
    if (!Target)
        return;
    const QString current = Target->GlobalWarpName();
    for (const QString& name : Target->WarpNames()) {
        // Automatic hot keys: the first letter becomes the menu's key.
        // A "&" of the name itself is doubled so the menu shows it.
        QString caption = name;
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The leading mark makes the first letter the key: "R&D" becomes "&R&&D".
        QAction* a = BaseItem->addAction(QLatin1Char('&') + caption);
        a->setToolTip(name);
        a->setCheckable(true);
        a->setChecked(name.compare(current, Qt::CaseInsensitive) == 0);
        // The name itself is chosen, not the caption with its hot keys.
        QObject::connect(a, &QAction::triggered, BaseItem, [this, name] {
            // Target is tested again because it may have been cleared between filling the menu and
            // the click.
            if (Target)
                Target->SetGlobalWarpName(name);
        });
    }
}

void TMainScreen::WarpPresetClicked(const QString& Caption) {
    if (!Target)
        return;
    // The hot-key marks go; a doubled one was a "&" of the name.
    QString name;
    // Reverses the caption built for the menu: in "&R&&D" the single mark before R is dropped and
    // the doubled one yields one "&", giving "R&D". The extra increment skips the second half of a
    // pair, so it is not read as a new mark.
    for (int i = 0; i < Caption.size(); ++i) {
        if (Caption[i] != QLatin1Char('&'))
            name += Caption[i];
        else if (i + 1 < Caption.size() && Caption[i + 1] == QLatin1Char('&'))
            name += Caption[++i];
    }
    Target->SetGlobalWarpName(name);
}

void TMainScreen::EditWarp() {
    if (!Target)
        return;
    // The current name goes in as the warp to edit and may come back changed, so it is stored
    // again only after the editor was confirmed; a cancelled edit leaves the global warp
    // untouched.
    QString name = Target->GlobalWarpName();
    if (Target->EditWarp(name))
        Target->SetGlobalWarpName(name);
}

void AttachSoftedgeMenu(QAction* Parent, TMainScreen& Screen) {
    if (!Parent)
        return;
    static const std::pair<const char*, const char*> entries[] = {
        {"Masks to default brightness", "MI_SoftedgeMasks_DefaultBrightnessClick"},
        {"Masks brighter", "MI_SoftedgeMasks_BrighterClick"},
        {"Masks darker", "MI_SoftedgeMasks_DarkerClick"},
        {"Non-overlapped area to default brightness", "MI_Softedge_NonoverlappedareatodefaultbrightnessClick"},
        {"Non-overlapped area brighter", "MI_Softedge_NonoverlappedareabrighterClick"},
        {"Non-overlapped area darker", "MI_Softedge_NonoverlappedareadarkerClick"},
    };
    // The menu belongs to the widget that is Parent's parent, because setMenu does not take
    // ownership. The cast gives null when that parent is not a widget, and the menu then has no
    // owner.
    auto* menu = new QMenu(qobject_cast<QWidget*>(Parent->parent()));
    menu->setObjectName(QStringLiteral("MI_SoftedgeMenu"));
    // The entries keep this pointer, so Screen must outlive the menu.
    TMainScreen* s = &Screen;
    for (const auto& [caption, command] : entries) {
        const QString name = QLatin1String(command);
        QAction* item = menu->addAction(QString::fromUtf8(caption), menu, [s, name] {
            if (s->Target)
                s->Target->OutputWindowCommand(name);
        });
        // Drops the five letters of "Click", so "MI_SoftedgeMasks_BrighterClick" names the item
        // "MI_SoftedgeMasks_Brighter". A new command in the list must end in "Click" too, or its
        // object name is cut short.
        item->setObjectName(name.chopped(5));
    }
    Parent->setMenu(menu);
}

// ----- the actions -----

void BindScreenActions(TMainActionRegistry& Actions, TMainScreen& Screen) {
    TMainScreen* s = &Screen;
    // Reads Target at each trigger instead of at binding time, so the output may be attached,
    // replaced or removed after the actions are bound. Screen itself must stay alive as long as
    // the bound actions can run.
    auto target = [s] { return s->Target; };
    auto call = [target](auto Fn) {
        return [target, Fn] {
            if (TMainScreenTarget* t = target())
                Fn(*t);
        };
    };
    // A camera change shows in the track headers.
    auto camera = [s](auto Fn) {
        return [s, Fn] {
            if (!s->Target)
                return;
            Fn(*s->Target);
            if (s->Hooks.RepaintTracks)
                s->Hooks.RepaintTracks();
        };
    };
    // The name is copied into a QString held by the closure, which is looked up by the output
    // window when the action fires.
    auto output = [call](const char* Name) {
        const QString name = QLatin1String(Name);
        return call([name](TMainScreenTarget& T) { T.OutputWindowCommand(name); });
    };
    // Page and Sub are kept as bare pointers, so they must be string literals or otherwise outlive
    // the action. An empty Sub passes an empty sub-page.
    auto settings = [s](const char* Page, const char* Sub) {
        return [s, Page, Sub] {
            if (s->Hooks.OpenGlobalSettings)
                s->Hooks.OpenGlobalSettings(QLatin1String(Page), QLatin1String(Sub));
        };
    };
    // Handlers with rules of their own go through TMainScreen's methods, while plain calls use the
    // helpers above. A new action that alters a camera needs camera() or a method that repaints,
    // since call() leaves the track headers as they were.
    const std::pair<const char*, std::function<void()>> table[] = {
        {"Action_quovanta_EnableDisable", [s] { s->ToggleEnabled(); }},
        {"Action_quovanta_Fullscreen", [s] { s->ToggleFullscreen(false); }},
        {"Action_quovanta_ToggleFullscreen", [s] { s->ToggleFullscreen(true); }},
        {"Action_quovanta_Settings", settings("TabSheet_QuovantaSettings", "")},
        {"Action_quovanta_Colormanagement",
         settings("TabSheet_QuovantaSettings", "TabSheet_quovanta_GlobalColorManagement")},
        {"Action_quovanta_ReInitialize", call([](TMainScreenTarget& T) { T.ReInitialize(); })},
        {"Action_quovanta_Screenshot", [s] { s->Screenshot(); }},
        {"Action_quovanta_BrightnessFullscreen_Increase",
         call([](TMainScreenTarget& T) { T.BrightnessFullscreen_Change(1); })},
        {"Action_quovanta_BrightnessFullscreen_Decrease",
         call([](TMainScreenTarget& T) { T.BrightnessFullscreen_Change(-1); })},
        {"Action_quovanta_BrightnessFullscreen_Default",
         call([](TMainScreenTarget& T) { T.BrightnessFullscreen_Default(); })},
        {"Action_quovanta_MaximizeToDesktop", output("SetMaximizeToDesktop")},
        {"Action_quovanta_StayonTop", output("MI_StayontopClick")},
        {"Action_Screen_Maximized", output("MI_MaximizedClick")},
        {"Action_quovanta_Multihead", output("Toggle_MultiheadMode")},
        {"Action_quovanta_WindowedMultihead", call([](TMainScreenTarget& T) { T.Toggle_WindowedMultihead(); })},
        {"Action_Multihead_HeadsToShow", call([](TMainScreenTarget& T) { T.ExecuteHeadsToShowDialog(); })},
        {"Action_quovanta_Managepresets", output("OpenMultiheadPresetsManagerDialog")},
        {"Action_quovanta_Reload", call([](TMainScreenTarget& T) { T.ForceReloadObjects(); })},
        {"Action_Screen_GlobalWarp_Enabled",
         call([](TMainScreenTarget& T) { T.SetGlobalWarpEnabled(!T.GlobalWarpEnabled()); })},
        {"Action_Screen_GlobalWarp_Edit", [s] { s->EditWarp(); }},
        {"Action_quovanta_Toggle_BlackScreen", output("MI_BlendoutClick")},
        {"Action_quovanta_Toggle_FreezeScreen", [s] { s->ToggleFreezeScreen(); }},
        {"Action_Screen_FreezeScreenBegin", [s] { s->ToggleFreezeScreen(); }},
        {"Action_Screen_NoBorders_Maximized", [s] { s->ToggleNoBordersIfMaximized(); }},
        {"Action_Screen_NoBorders_Windowed",
         call([](TMainScreenTarget& T) { T.SetNoBordersIfWindowed(!T.NoBordersIfWindowed()); })},
        {"Action_quovanta_ActualCamera_EnabledSyncronizedToProject",
         camera([](TMainScreenTarget& T) { T.ActiveCameraToShowPosition(); })},
        {"Action_quovanta_ActualCamera_FreeCameraMode",
         camera([](TMainScreenTarget& T) { T.ActiveCameraToFreeCameraMode(); })},
        {"Action_quovanta_ActualCamera_ToInitialPosition",
         camera([](TMainScreenTarget& T) { T.ActiveCameraToInitialPosition(); })},
        {"Action_quovanta_AllCamerasDefault", [s] { s->CamerasEnableAll(); }},
        {"Action_quovanta_FreeCameraMode_Toggle", [s] { s->ToggleUserCameraControl(); }},
        {"Action_INC_SyncToRasterStatusOffset", call([](TMainScreenTarget& T) { T.ChangeSyncToRasterStatusOffset(1); })},
        {"Action_DEC_SyncToRasterStatusOffset",
         call([](TMainScreenTarget& T) { T.ChangeSyncToRasterStatusOffset(-1); })},
    };
    for (const auto& [name, fn] : table)
        Actions.Bind(QLatin1String(name), fn);
}

} // namespace marlith
