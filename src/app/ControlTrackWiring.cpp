#include "app/ControlTrackWiring.h"

#include "app/ProgramForms.h"
#include "control/Control_Manager.h"
#include "control/forms/Control_SpurControl.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"

namespace marlith::app {

namespace {

// The main window's part of the control markers: its restart-after-loading
// flag and the previous position of its main pass.
class TMainWindowControlHooks final : public TControlManagerHooks {
public:
    explicit TMainWindowControlHooks(TFormMehrspurEditor* Window) : fWindow(Window) {}
    void SetStartPlaying(bool Value) override { fWindow->StartPlaying = Value; }
    int64_t OldLocator(int64_t Fallback) override { return fWindow ? fWindow->oldPlayposition : Fallback; }

private:
    TFormMehrspurEditor* fWindow;
};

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
    if (TControlManager* c = GlobalControlManager())
        c->SetHooks(&hooks);
}

} // namespace marlith::app
