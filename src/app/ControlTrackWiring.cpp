#include "app/ControlTrackWiring.h"

#include "app/ProgramForms.h"
#include "control/Control_Manager.h"
#include "control/forms/Control_SpurControl.h"
#include "control/forms/Form_Comments.h"
#include "core/ProgramHooks.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpurControl.h"

namespace marlith::app {

namespace {

// The main window's part of the control markers: its restart-after-loading
// flag and the previous position of its main pass.
class TMainWindowControlHooks final : public TControlManagerHooks {
public:
    explicit TMainWindowControlHooks(TFormMehrspurEditor* Window) : fWindow(Window) {}
    void SetStartPlaying(bool Value) override { fWindow->StartPlaying = Value; }
    int64_t OldLocator(int64_t Fallback) override { return fWindow ? fWindow->oldPlayposition : Fallback; }
    void ScrollTimelineTo(int64_t Position) override {
        TMehrSpurControlView* timeline = nullptr;
        if (fWindow && fWindow->AssignedMehrSpurControl(timeline))
            timeline->SetScrollBarPosition(Position);
    }
    // The freeze screen is the scene manager's.
    bool GlobalFreezeScreenEnabled() override {
        TMediaQuovantaManager* q = SceneManager();
        return q && q->GlobalFreezeScreenEnabled();
    }
    void BeginGlobalFreezeScreen(int32_t Mode, int32_t TimeOutMS, int32_t FadeDurationMS,
                                 int32_t EnableMode) override {
        if (TMediaQuovantaManager* q = SceneManager())
            q->BeginGlobalFreezeScreen(Mode, TimeOutMS, FadeDurationMS, EnableMode);
    }

private:
    static TMediaQuovantaManager* SceneManager() {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm ? gmm->QuovantaManager() : nullptr;
    }
    TFormMehrspurEditor* fWindow;
};

// The control manager's hooks among the program's hooks: installed while
// the manager has the main window's and they answer the method themselves.
TMainWindowControlHooks* InstalledControlHooks = nullptr;
#define MARLITH_CONTROL_HOOKS_METHOD(Name) HostMethod<TMainWindowControlHooks>(#Name, &TMainWindowControlHooks::Name),
const THostHooks ControlHooks("TControlManagerHooks",
                              [] {
                                  TControlManager* c = GlobalControlManager();
                                  return c && InstalledControlHooks && c->Hooks() == InstalledControlHooks;
                              },
                              {MARLITH_CONTROL_MANAGER_HOOKS_METHODS(MARLITH_CONTROL_HOOKS_METHOD)});
#undef MARLITH_CONTROL_HOOKS_METHOD

} // namespace

void InstallControlTrackWiring(TProgramForms& Forms) {
    TControlSpurControl::RegisterClass();
    TFormMehrspurEditor* window = Forms.FormMehrspurEditor;
    if (!window)
        return;
    window->PassHooks.ExecControlEventAtPos = [](int64_t OldPos, int64_t NewPos) {
        TControlManager* c = GlobalControlManager();
        return c && c->ExecControlEventAtPos(OldPos, NewPos);
    };
    static TMainWindowControlHooks hooks(window);
    InstalledControlHooks = &hooks;
    if (TControlManager* c = GlobalControlManager())
        c->SetHooks(&hooks);
}

void InstallCommanderHooks(TFormComments& Commander, TFormMehrspurEditor& Window) {
    auto timeline = [window = &Window]() -> TMehrSpurControlView* {
        TMehrSpurControlView* c = nullptr;
        return window->AssignedMehrSpurControl(c) ? c : nullptr;
    };
    Commander.Hooks.ProjectOpen = [timeline] { return timeline() != nullptr; };
    Commander.Hooks.EditingLocked = [timeline] {
        TMehrSpurControlView* t = timeline();
        return t && t->SpurBearbeitungsModus() == SBM_Locked;
    };
    Commander.Hooks.GotoPosition = [timeline](int64_t Position) {
        if (TGlobalMediaManager* g = GlobalMediaManager())
            g->SetPlayPosition(Position);
        if (TMehrSpurControlView* t = timeline()) {
            t->SetScrollBarLocator(Position);
            t->SetScrollBarPosition(Position);
        }
    };
}

} // namespace marlith::app
