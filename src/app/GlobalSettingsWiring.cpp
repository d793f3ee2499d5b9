/*
 * Builds the program's global settings dialog and connects it through hooks to the main window,
 * the scene manager, the caches and the hint window. Hooks that need one of these look it up or
 * test it on each call, and give an empty value or do nothing when it is missing. Scene settings
 * travel by property name through one table of getters and setters. The dialog must be installed
 * before it can open: until then, and after removal, OpenGlobalSettings does nothing.
 */
#include "app/GlobalSettingsWiring.h"

#include "app/MultiheadEditorWiring.h"
#include "app/OutputRenderer.h"
#include "app/QuovantaManagerSeed.h"
#include "audio/ZRL_AudioGraphicDataStreamReader.h"
#include "core/CachedFile_Manager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "editor/forms/tools/Form_HintText.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Window.h"
#include "editor/forms/mainwindow/MainTimeFields.h"
#include "core/forms/Frame_CacheFile_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/forms/Form_QuovantaOutput.h"

#include <QPointer>
#include <memory>
#include <optional>

namespace marlith::app {

namespace {
// Owns the dialog. InstallGlobalSettingsDLG gets only the bare pointer, so that registration must
// be cleared before this is reset.
std::unique_ptr<TGlobalSettingsDLG> Dialog;

// Null both without a media manager and when its manager is not a TQuovantaManager, so callers
// need just one test.
TQuovantaManager* SceneManager() {
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm ? dynamic_cast<TQuovantaManager*>(gmm->QuovantaManager()) : nullptr;
}

// The scene manager's display settings the global settings dialog edits,
// by property name; switches as 0 and 1.
struct TSceneProperty {
    // Compared case-sensitively with the name the dialog asks for.
    const char* Name;
    int32_t (*Get)(const TQuovantaManager&);
    void (*Set)(TQuovantaManager&, int32_t);
};

// One name yields the lookup string, the getter and the setter: SCENE_BOOL(VSync) becomes "VSync",
// M.VSync() and M.SetVSync(V != 0). Renaming an accessor therefore also changes the string the
// dialog must use. Any nonzero value switches on.
#define SCENE_BOOL(Name) \
    {#Name, [](const TQuovantaManager& M) { return int32_t(M.Name()); }, \
     [](TQuovantaManager& M, int32_t V) { M.Set##Name(V != 0); }}
// The number goes to the setter as it comes, with no range check here.
#define SCENE_INT(Name) \
    {#Name, [](const TQuovantaManager& M) { return int32_t(M.Name()); }, \
     [](TQuovantaManager& M, int32_t V) { M.Set##Name(V); }}

const TSceneProperty SceneProperties[] = {
    SCENE_BOOL(RenderSleepTime_Always_ON),
    SCENE_INT(RenderSleepTime_Always),
    SCENE_BOOL(UseMultithreading),
    SCENE_INT(UseMultithreading_nCoresNOTtoUse),
    SCENE_BOOL(HideMouseInFullscreen),
    SCENE_BOOL(Display_PlayStatus),
    SCENE_BOOL(DoDrawBackBufferRect_UntilTime),
    SCENE_BOOL(StretchOutputToScreen),
    SCENE_BOOL(KeepAspectRatioInWindowMode),
    SCENE_BOOL(VSync),
    SCENE_BOOL(GlobalFreezeScreenEnabled),
    SCENE_BOOL(GlobalFreezeScreenEnabledForMouseMove),
    SCENE_INT(GlobalFreezeScreenTimeOutMS),
    SCENE_INT(GlobalFreezeScreenFadeDurationMS),
    {"GlobalFreezeScreenMode", [](const TQuovantaManager& M) { return int32_t(M.GlobalFreezeScreenMode()); },
     [](TQuovantaManager& M, int32_t V) {
         // Only 0 to 2 are cast to the enum; 3 or -1, for instance, becomes rfmWaitUntilLoaded.
         M.SetGlobalFreezeScreenMode(V >= 0 && V <= 2 ? TZRL_RendererFreezeScreenMode(V) : rfmWaitUntilLoaded);
     }},
    // "Full desktop" is the output window's, which stores it at once.
    {"MaximizeToDesktop",
     [](const TQuovantaManager&) {
         // Reads as 0 while there is no output window. The manager argument is unused, yet the
         // hooks below still answer nothing for this entry without a scene manager.
         const TFormQuovantaOutput* output = ProgramOutputForm();
         return int32_t(output && output->MaximizeToDesktop());
     },
     [](TQuovantaManager&, int32_t V) {
         if (TFormQuovantaOutput* output = ProgramOutputForm())
             output->SetMaximizeToDesktop(V != 0);
     }},
};

#undef SCENE_BOOL
#undef SCENE_INT

// The result points into the static table, so it stays valid and is not to be freed; an unknown
// name gives null.
const TSceneProperty* FindSceneProperty(const QString& Name) {
    for (const TSceneProperty& p : SceneProperties)
        if (Name == QLatin1String(p.Name))
            return &p;
    return nullptr;
}
} // namespace

void InstallGlobalSettingsDialog(TFormMehrspurEditor& Main) {
    // The cache pages delete no entries while a project is open: its files
    // may be the ones in use.
    SetCacheFrameProjectOpenHook([] {
        // Without a project manager no project counts as open.
        const TGlobalMehrspurProjektDateiManager* projects = GlobalMehrspurProjektDateiManager();
        return projects && !projects->NoProjectOpen();
    });
    // The hooks live on inside the dialog and may outlast the window; this pointer turns null when
    // the window is destroyed, which each of them tests.
    QPointer<TFormMehrspurEditor> main(&Main);
    TGlobalSettingsDialogHooks hooks;
    hooks.Owner = [main]() -> QWidget* { return main.data(); };
    hooks.Presenter = [main] {
        TGlobalSettingsPresenter p;
        if (main) {
            p.PresenterMode = main->Settings.PresenterMode;
            p.AlwaysToggleESCF5 = main->Settings.PresenterModeAlwaysToggleESCF5;
            // The dialog's key array sets the count, so the window's PresenterKeys must hold at
            // least as many entries.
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
    // The three cache pages: thumbnails, textures and waveform overviews.
    hooks.CacheManager = [](int Page) -> TCachedFileAccessManager* {
        switch (Page) {
        case 0: return CachedFilesManager;
        case 1: return TextureCacheManager;
        // The waveform cache is reached through its builder and is null until one is published; a
        // page outside 0 to 2 also ends in null.
        case 2: {
            TZRL_AudioGraphicDataStreamReaderManager* builder = PublishedAudioGraphicDataStreamReaderManager();
            return builder ? builder->Cache() : nullptr;
        }
        }
        return nullptr;
    };
    hooks.RefreshTimeDisplays = [main] {
        if (main) {
            main->TimeFields().AreaAnzeige();
            main->TimeFields().LocatorAnzeige();
        }
    };
    hooks.SceneValue = [](const QString& Property) -> std::optional<int32_t> {
        TQuovantaManager* sceneManager = SceneManager();
        const TSceneProperty* p = FindSceneProperty(Property);
        // No value is distinct from 0, which would read as a switch that is off.
        if (!sceneManager || !p)
            return std::nullopt;
        return p->Get(*sceneManager);
    };
    hooks.SetSceneValue = [](const QString& Property, int32_t Value) {
        TQuovantaManager* sceneManager = SceneManager();
        // An unknown name or a missing manager drops the value silently.
        if (const TSceneProperty* p = FindSceneProperty(Property); sceneManager && p)
            p->Set(*sceneManager, Value);
    };
    // The output's colour management is the scene manager's.
    hooks.ColorManagement = []() -> TZRL_ColormanagementShaderStatus* {
        TQuovantaManager* sceneManager = SceneManager();
        return sceneManager ? sceneManager->ColormanagementShaderStatusPTR() : nullptr;
    };
    hooks.MultiheadEditor = [](QWidget* Parent) { return MakeGlobalSettingsMultiheadEditor(Parent); };
    // While the operator sets the hint window's transparency the hint window
    // shows (with its last hint) so the setting can be seen; it hides again
    // as usual once the slider loses the focus.
    hooks.SetHintWindowStayVisible = [main](bool Stay) {
        TFormHintText* hint = main ? main->HintWindow() : nullptr;
        if (!hint)
            return;
        // Set first, so that the text call below already runs with the new state.
        hint->StayVisible = Stay;
        hint->SetHintText(hint->NextHintText(), true);
    };
    // The hooks are moved into the dialog here, so each must be assigned above this line.
    Dialog = std::make_unique<TGlobalSettingsDLG>(std::move(hooks));
    InstallHeadsToShowDialog();
    InstallGlobalSettingsDLG(Dialog.get());
    // Goes through OpenGlobalSettings instead of capturing the dialog, so the entry does nothing
    // once the dialog is removed.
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
    // Unregistered before it is destroyed, so the registration never points to a deleted dialog.
    InstallGlobalSettingsDLG(nullptr);
    Dialog.reset();
}

} // namespace marlith::app
