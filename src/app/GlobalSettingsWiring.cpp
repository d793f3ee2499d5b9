#include "app/GlobalSettingsWiring.h"

#include "app/MultiheadEditorWiring.h"
#include "app/QuovantaManagerSeed.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Window.h"
#include "editor/forms/mainwindow/MainTimeFields.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QPointer>
#include <memory>

namespace marlith::app {

namespace {
std::unique_ptr<TGlobalSettingsDLG> Dialog;

TQuovantaManager* SceneManager() {
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm ? dynamic_cast<TQuovantaManager*>(gmm->QuovantaManager()) : nullptr;
}
} // namespace

void InstallGlobalSettingsDialog(TFormMehrspurEditor& Main) {
    QPointer<TFormMehrspurEditor> main(&Main);
    TGlobalSettingsDialogHooks hooks;
    hooks.Owner = [main]() -> QWidget* { return main.data(); };
    hooks.Presenter = [main] {
        TGlobalSettingsPresenter p;
        if (main) {
            p.PresenterMode = main->Settings.PresenterMode;
            p.AlwaysToggleESCF5 = main->Settings.PresenterModeAlwaysToggleESCF5;
            for (size_t i = 0; i < p.Keys.size(); ++i)
                p.Keys[i] = main->Settings.PresenterKeys[i];
        }
        return p;
    };
    hooks.SetPresenter = [main](const TGlobalSettingsPresenter& p) {
        if (!main)
            return;
        main->Settings.PresenterMode = p.PresenterMode;
        main->Settings.PresenterModeAlwaysToggleESCF5 = p.AlwaysToggleESCF5;
        for (size_t i = 0; i < p.Keys.size(); ++i)
            main->Settings.PresenterKeys[i] = p.Keys[i];
    };
    hooks.RefreshTimeDisplays = [main] {
        if (main) {
            main->TimeFields().AreaAnzeige();
            main->TimeFields().LocatorAnzeige();
        }
    };
    hooks.FreezeScreenFadeDurationMS = [] {
        TQuovantaManager* sceneManager = SceneManager();
        return sceneManager ? sceneManager->GlobalFreezeScreenFadeDurationMS() : 0;
    };
    hooks.SetFreezeScreenFadeDurationMS = [](int32_t Value) {
        if (TQuovantaManager* sceneManager = SceneManager())
            sceneManager->SetGlobalFreezeScreenFadeDurationMS(Value);
    };
    // The output's colour management is the scene manager's.
    hooks.ColorManagement = []() -> TZRL_ColormanagementShaderStatus* {
        TQuovantaManager* sceneManager = SceneManager();
        return sceneManager ? sceneManager->ColormanagementShaderStatusPTR() : nullptr;
    };
    hooks.MultiheadEditor = [](QWidget* Parent) { return MakeGlobalSettingsMultiheadEditor(Parent); };
    Dialog = std::make_unique<TGlobalSettingsDLG>(std::move(hooks));
    InstallHeadsToShowDialog();
    InstallGlobalSettingsDLG(Dialog.get());
    Main.Actions().Bind(QStringLiteral("Action_Project_GlobalSettings"), [] { OpenGlobalSettings({}, {}); });
    if (TMainWindowParts* parts = TMainWindowParts::Of(Main))
        parts->Screen.Hooks.OpenGlobalSettings = [](const QString& Page, const QString& SubPage) {
            OpenGlobalSettings(Page, SubPage);
        };
}

void OpenGlobalSettings(const QString& Page, const QString& SubPage) {
    if (Dialog)
        Dialog->Execute(Page, SubPage);
}

void RemoveGlobalSettingsDialog() {
    RemoveHeadsToShowDialog();
    InstallGlobalSettingsDLG(nullptr);
    Dialog.reset();
}

} // namespace marlith::app
