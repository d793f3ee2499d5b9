// The curve editor window as the program creates it for its main window:
// the window manager's entry shows it, every curve the curve manager opens
// gets a tab in it, and its menu reaches the ML1 curve import.

#include "app/CurveEditorWiring.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/windows/WindowManager.h"
#include "editor/forms/windows/WindowManager_Widgets.h"
#include "editors/forms/Form_CurveEditor.h"
#include "model/commands/Curve_Manager.h"

#include <QAction>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::app;

namespace {

class TTestWmHost final : public TWmHost {
public:
    QString ConfigurationFolder() const override { return Dir.path(); }
    bool WithGlobalSettings(const std::function<void(TZRLIniFile&)>&) override { return false; }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    void Log(const QString&) override {}
    QTemporaryDir Dir;
};

class CurveEditorWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // New curve names are created rather than asked for.
        TCurveManagerHooks hooks;
        hooks.FileNotFound = [](QString&) { return true; };
        SetCurveManagerHooks(hooks);
        GlobalCurveManager()->InitializeNewCurves = false;
        Main = std::make_unique<TFormMehrspurEditor>();
        Editor = CreateCurveEditor(*Main);
    }
    void TearDown() override {
        ReleaseCurveEditor();
        Main.reset();
        SetCurveManagerHooks({});
        Finalize_Curve_Manager();
    }
    QTemporaryDir Dir;
    std::unique_ptr<TFormMehrspurEditor> Main;
    TFormCurveEditor* Editor = nullptr;
};

} // namespace

TEST_F(CurveEditorWiringTest, TheActivationEntryShowsTheWindowAndItsMenuReachesTheImport) {
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->objectName(), QStringLiteral("FormCurveEditor"));
    EXPECT_EQ(Editor->parent(), Main.get());
    EXPECT_TRUE(bool(Editor->OnImportML1Curves));

    TTestWmHost host;
    TWindowManager wm(host);
    TWmWidgetWindow window(Editor, TWmKind::Editor, 130);
    wm.Add(&window);
    BindWindowManagerActions(Main->Actions(), wm);
    QAction* entry = Main->Actions().Action(QStringLiteral("Action_ShortCut_ActivateCurveEditor"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Activate CurveEditor"));
    Editor->hide();
    entry->setEnabled(true);
    entry->trigger();
    EXPECT_TRUE(Editor->isVisible());
}

TEST_F(CurveEditorWiringTest, EveryOpenedCurveGetsATabAndKeepsTheOtherHooks) {
    // The hooks installed before the window stay in place.
    EXPECT_TRUE(bool(CurveManagerHooks().FileNotFound));
    const QString a = Dir.path() + QStringLiteral("/a.CRV");
    const QString b = Dir.path() + QStringLiteral("/b.CRV");
    ASSERT_NE(GlobalCurveManager()->Get_Curve(a), nullptr);
    ASSERT_NE(GlobalCurveManager()->Get_Curve(b), nullptr);
    EXPECT_TRUE(Editor->IsSheet_Open(a));
    EXPECT_TRUE(Editor->IsSheet_Open(b));
    TCurveEditorComponent* component = nullptr;
    EXPECT_TRUE(Editor->AssignedCurveEditor(component));

    // Once the window lets go, curves open without a tab.
    ReleaseCurveEditor();
    const QString c = Dir.path() + QStringLiteral("/c.CRV");
    ASSERT_NE(GlobalCurveManager()->Get_Curve(c), nullptr);
    EXPECT_FALSE(Editor->IsSheet_Open(c));
}
