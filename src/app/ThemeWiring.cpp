/*
 * Answers the theme manager's questions and requests from whatever parts of the program exist at
 * that moment. The host keeps no pointers: calls that need the main window or the media manager
 * look them up each time, and a null result means no action or a default value. Theme menu updates
 * run through the same host, both at start and on later requests.
 */
#include "app/ThemeWiring.h"

#include "app/ProgramForms.h"
#include "app/WindowManagerWiring.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainMenus_WindowsThemes.h"
#include "editor/forms/tools/Form_HintText.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/SpurPaintResources.h"
#include "timeline/forms/CustomSpurControl.h"
#include "ui/forms/KTR_ThemeManager.h"

#include <QAction>

namespace marlith::app {

namespace {

class TProgramThemeHost final : public TThemeManagerHost {
public:
    bool MainWindowExists() const override { return TFormMehrspurEditor::Instance() != nullptr; }
    void Update_ApplicationThemeSubMenu() override {
        TFormMehrspurEditor* main = TFormMehrspurEditor::Instance();
        TKTR_ThemeManager* themes = ThemeManager();
        // An update that comes too early is dropped and not remembered, so the menu stays as it
        // was until the next call.
        if (!main || !themes)
            return;
        TMainActionRegistry& actions = main->Actions();
        // "Edit..." opens the global settings, where themes are edited.
        UpdateThemeMenu(actions.Menu(QStringLiteral("MainMenu_Theme")), *themes, [] {
            // Runs when the entry is chosen, long after this method has returned, so the window is
            // looked up again instead of captured.
            if (TFormMehrspurEditor* m = TFormMehrspurEditor::Instance())
                if (QAction* a = m->Actions().Action(QStringLiteral("Action_Project_GlobalSettings")))
                    a->trigger();
        });
    }
    void ForceNeedsUpdateApplicationStyleName(const QString& Name) override {
        if (TFormMehrspurEditor* main = TFormMehrspurEditor::Instance())
            main->ForceNeedsUpdateApplicationStyleName(Name);
    }
    // The timeline paints with the changed colours and fonts.
    void UpdateDGIPFonts() override {
        // The font call below needs its full qualification: the plain name would find this method
        // first and recurse without end.
        UpdateTimelinePaintColors();
        ::marlith::UpdateDGIPFonts();
    }
    void InvalidateEditor() override {
        if (TFormMehrspurEditor* main = TFormMehrspurEditor::Instance())
            main->InvalidateEditor();
    }
    // A theme's hint-window shadow goes to the program's hint window, and a
    // saved theme takes it from there.
    TFormKTRBaseClass* HintWindow() const override { return ProgramForms().FormHintText; }
    bool MediaManagerExists() const override { return GlobalMediaManager() != nullptr; }
    uint8_t Transparency_Dialogs() const override {
        const TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm ? gmm->GlobalSettings.Transparency_Dialogs : 255;
    }
    void SetTransparency_Dialogs(uint8_t Value) override {
        // Without a media manager the value is lost: after setting 180 the getter still answers
        // 255.
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->GlobalSettings.Transparency_Dialogs = Value;
    }
    uint8_t Transparency_HintWindow() const override {
        const TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm ? gmm->GlobalSettings.Transparency_HintWindow : 255;
    }
    void SetTransparency_HintWindow(uint8_t Value) override {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->GlobalSettings.Transparency_HintWindow = Value;
    }
};

} // namespace

TThemeManagerHost& ProgramThemeHost() {
    // Built on the first call; every caller shares this one object.
    static TProgramThemeHost host;
    return host;
}

void CompleteWindowAndThemeMenus(TProgramForms& Forms) {
    // A null window here skips both menus; a missing window manager skips only the Window menu.
    TFormMehrspurEditor* main = Forms.FormMehrspurEditor;
    if (!main)
        return;
    ProgramThemeHost().Update_ApplicationThemeSubMenu();
    if (TWindowManager* wm = ProgramWindowManager())
        UpdateWindowsMenu(main->Actions().Menu(QStringLiteral("MainMenu_Windows")), *wm, main->Actions());
}

} // namespace marlith::app
