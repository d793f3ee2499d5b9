// The program started in this process, its main window as the operator
// meets it: every tool-panel button shows its own picture and no text (the
// caption or hint as its tool tip) and the menus show the same pictures; the
// Window menu reaches every tool window the program makes; Ctrl+F7 brings
// the curve editor, whose buttons show pictures too, and a curve the program
// opens gets a tab in it; the Screen menu's soft-edge entries change the
// brightness corrections of the preset the renderer shows.

#include "app/ProgramForms.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Transport.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "interactivity/forms/Form_CaptureServer.h"
#include "control/forms/Form_KTR_HTTP_Server.h"
#include "editor/forms/tools/Form_Explorer.h"
#include "network/links/forms/Form_KTR_PJLink_Client.h"
#include "network/links/forms/Form_KTR_TCPIP_Client.h"
#include "network/links/forms/Form_KTR_TCPIP_Server.h"
#include "network/links/forms/Form_ZRL_LAN_Adapter.h"
#include "network/shownet/forms/Form_KTR_NETClient.h"
#include "network/shownet/forms/Form_KTR_NETServer.h"
#include "editors/forms/Form_CurveEditor.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/Curve_Manager.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "ProgramAtStartFixture.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramFixture.h"

#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>
#include <map>

namespace marlith {
namespace programmainwindow {

using test::TProgramAtStartTest;
using test::TProgramHarness;

class TProgramMainWindowTest : public test::TProgramTest {
protected:
    // The entry of that object name in Menu or its submenus.
    static QAction* FindEntry(QMenu* Menu, const QString& Name) {
        if (!Menu)
            return nullptr;
        for (QAction* a : Menu->actions()) {
            if (a->objectName() == Name)
                return a;
            if (QAction* inner = FindEntry(a->menu(), Name))
                return inner;
        }
        return nullptr;
    }
    // The main window raised and active, so that the keys a test sends go
    // to it.
    void ActivateMain() {
        Main->raise();
        Main->activateWindow();
        QApplication::setActiveWindow(Main);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return QApplication::activeWindow() == Main; }, 5000));
    }
    // Puts the system's keyboard layout back into Main when it goes.
    struct TSystemLayoutAtEnd {
        TFormMehrspurEditor* Main;
        ~TSystemLayoutAtEnd() { Main->SetKeyboardLayoutSource(&SystemKeyboardLayout()); }
    };
};

QImage Picture(const QIcon& Icon) { return Icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32); }
// A picture that draws something: not all of it one colour.
bool DrawsSomething(const QImage& Image) {
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (Image.pixel(x, y) != Image.pixel(0, 0))
                return true;
    return false;
}

TEST_F(TProgramAtStartTest, EachToolPanelButtonShowsItsOwnPictureAndTheMenusShareIt) {
    QWidget* bar = Main->findChild<QWidget*>(QStringLiteral("Panel_ToolPanels_Oben"));
    ASSERT_NE(bar, nullptr);
    const QList<QToolButton*> buttons = bar->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^scButton_")));
    ASSERT_FALSE(buttons.isEmpty());
    std::vector<std::pair<QString, QImage>> seen;
    for (QToolButton* b : buttons) {
        const std::string name = b->objectName().toStdString();
        ASSERT_NE(b->defaultAction(), nullptr) << name;
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
        EXPECT_FALSE(b->toolTip().isEmpty()) << name;
        const QImage picture = Picture(b->icon());
        EXPECT_TRUE(DrawsSomething(picture)) << name;
        for (const auto& [other, image] : seen)
            EXPECT_NE(image, picture) << name << " shows the picture of " << other.toStdString();
        seen.emplace_back(b->objectName(), picture);
        // The button is only as wide as its picture: no caption beside it.
        EXPECT_LT(b->sizeHint().width(), 48) << name;
    }
    // The menu entry of a panel's action shows the button's picture.
    for (const char* action : {"Action_Project_Openproject", "Action_Edit_Undo", "Action_Project_Saveproject"}) {
        QAction* entry = Entry(action);
        ASSERT_NE(entry, nullptr) << action;
        QToolButton* button = bar->findChild<QToolButton*>(QStringLiteral("scButton_") + QLatin1String(action + 7));
        ASSERT_NE(button, nullptr) << action;
        EXPECT_EQ(Picture(entry->icon()), Picture(button->icon())) << action;
    }
}

TEST_F(TProgramMainWindowTest, TheWindowMenuReachesEveryToolWindow) {
    app::TProgramForms* forms = Harness.Program().Forms();
    ASSERT_NE(forms, nullptr);
    QMenu* windows = Main->Actions().Menu(QStringLiteral("MainMenu_Windows"));
    ASSERT_NE(windows, nullptr);
    const struct {
        QWidget* Form;
        const char* Entry;
    } cases[] = {
        {static_cast<QWidget*>(forms->FormKTRTCPIPServer), "MI_WindowmanagerWindow_FormKTRTCPIPServer"},
        {static_cast<QWidget*>(forms->FormKTRTCPIPClient), "MI_WindowmanagerWindow_FormKTRTCPIPClient"},
        {static_cast<QWidget*>(forms->FormKTRPJLinkClient), "MI_WindowmanagerWindow_FormKTRPJLinkClient"},
        {static_cast<QWidget*>(forms->FormKTR_HTTP_Server), "MI_WindowmanagerWindow_FormKTR_HTTP_Server"},
        {static_cast<QWidget*>(forms->FormKTR_LAN_Adapter_Manager),
         "MI_WindowmanagerWindow_FormKTR_LAN_Adapter_Manager"},
        {static_cast<QWidget*>(forms->Form_KTR_NETClient), "MI_WindowmanagerWindow_Form_KTR_NETClient"},
        {static_cast<QWidget*>(forms->Form_KTR_NETServer), "MI_Window_KTR_NETServer"},
        {static_cast<QWidget*>(forms->FormExplorer), "MI_WindowmanagerWindow_FormExplorer"},
        {static_cast<QWidget*>(forms->FormCurveEditor), "MI_WindowmanagerWindow_FormCurveEditor"},
        {static_cast<QWidget*>(forms->FormCaptureServer), "MI_WindowmanagerWindow_FormCaptureServer"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.Form, nullptr) << c.Entry;
        QAction* entry = FindEntry(windows, QLatin1String(c.Entry));
        ASSERT_NE(entry, nullptr) << c.Entry << " is not in the Window menu";
        c.Form->hide();
        entry->trigger();
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return c.Form->isVisible(); }, 5000)) << c.Entry;
    }
}

TEST_F(TProgramMainWindowTest, CtrlF7ShowsTheCurveEditorWhereAnOpenedCurveGetsATab) {
    TFormCurveEditor* editor = Harness.Program().Forms()->FormCurveEditor;
    ASSERT_NE(editor, nullptr);
    QAction* activate = Main->Actions().Action(QStringLiteral("Action_ShortCut_ActivateCurveEditor"));
    ASSERT_NE(activate, nullptr);
    EXPECT_TRUE(activate->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+F7"))));
    editor->hide();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return activate->isEnabled(); }, 5000));
    activate->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return editor->isVisible(); }, 5000));

    // Its buttons show their pictures, the caption as tool tip.
    for (const char* name : {"SpeedButton_Menu", "DropDownButton_ZoomFunctions", "SpeedButton_EM_NormalMain",
                             "RepeatButton1", "SpeedButton_SinusArea", "SpeedButton_Mirror"}) {
        auto* b = editor->findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
        EXPECT_TRUE(DrawsSomething(Picture(b->icon()))) << name;
        EXPECT_FALSE(b->toolTip().isEmpty()) << name;
    }

    // A new curve, made instead of asked for, opens in a tab of the window.
    TCurveManagerHooks saved = CurveManagerHooks();
    TCurveManagerHooks hooks = saved;
    hooks.FileNotFound = [](QString&) { return true; };
    SetCurveManagerHooks(hooks);
    const QString curve = ShowFolder(QStringLiteral("curves")) + QStringLiteral("/Fade.CRV");
    EXPECT_NE(GlobalCurveManager()->Get_Curve(curve), nullptr);
    SetCurveManagerHooks(saved);
    EXPECT_TRUE(editor->IsSheet_Open(curve));
}


TEST_F(TProgramMainWindowTest, TheSoftEdgeEntriesChangeTheShownPreset) {
    TZRL_D3D_Renderer* renderer = Harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);
    auto* component = dynamic_cast<TZRL_MultiheadRendererComponent*>(renderer->FAdapterConfigurator.get());
    ASSERT_NE(component, nullptr);
    TZRL_MultiAdapterPresentationConfiguration_Preset* preset = component->Manager().CurrentPreset_Rendered();
    ASSERT_NE(preset, nullptr);
    QAction* parent = Entry("Action_quovanta_SoftedgeSettings");
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(parent->menu(), nullptr);
    ASSERT_EQ(parent->menu()->actions().size(), 6);

    // Each entry in turn, from the defaults: the edges' offset and the lift
    // of the area no other head overlaps (never below 0).
    const struct {
        const char* Entry;
        float Edges;
        int32_t Center;
    } steps[] = {
        {"MI_SoftedgeMasks_Darker", 0.01f, 0},
        {"MI_SoftedgeMasks_Darker", 0.02f, 0},
        {"MI_SoftedgeMasks_Brighter", 0.01f, 0},
        {"MI_SoftedgeMasks_DefaultBrightness", 0.0f, 0},
        {"MI_SoftedgeMasks_Brighter", -0.01f, 0},
        {"MI_Softedge_Nonoverlappedareadarker", -0.01f, 0},
        {"MI_Softedge_Nonoverlappedareabrighter", -0.01f, 1},
        {"MI_Softedge_Nonoverlappedareabrighter", -0.01f, 2},
        {"MI_Softedge_Nonoverlappedareadarker", -0.01f, 1},
        {"MI_Softedge_Nonoverlappedareatodefaultbrightness", -0.01f, 0},
    };
    preset->SetSoftedgeCorrectionOffset(0);
    preset->SetSoftedgeCorrectionOffsetCenterBrightness(0);
    for (const auto& s : steps) {
        QAction* entry = FindEntry(parent->menu(), QLatin1String(s.Entry));
        ASSERT_NE(entry, nullptr) << s.Entry;
        entry->trigger();
        EXPECT_NEAR(preset->SoftedgeCorrectionOffset(), s.Edges, 1e-5) << s.Entry;
        EXPECT_EQ(preset->SoftedgeCorrectionOffsetCenterBrightness(), s.Center) << s.Entry;
    }
}

// "Exit" of the Project menu with no project open: the exit question,
// answered OK, and the ordered shutdown to its end; the program's own stop
// follows (the fixture's end).
TEST_F(TProgramMainWindowTest, TheProjectMenusExitWithNothingOpenAsksAndShutsDown) {
    TApplicationClose* close = InstalledApplicationClose();
    ASSERT_NE(close, nullptr);
    ASSERT_EQ(Main->ActiveProjekt(), nullptr);
    QAction* exit = TProgramHarness::MenuEntry(Main->menuBar(), Main->Actions().Action(QStringLiteral("Action_Project_Exit")));
    ASSERT_NE(exit, nullptr);
    test::TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const test::TShownBox&) { return Box.Button_YesOK; });
    exit->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return close->ShutdownDone(); }, 60000));
    EXPECT_TRUE(answers.Saw(TApplicationClose::ExitQuestionText()));
    EXPECT_TRUE(Get_Log().contains(QStringLiteral("Shutting down... (Closing opened projects)...DONE")));
}

// The window closed again while the exit question of the first close is
// open: the second close neither closes the program nor answers the open
// question; the operator's Cancel keeps the program running.
TEST_F(TProgramMainWindowTest, ASecondCloseWhileTheExitQuestionIsOpenLeavesTheAnswerToTheOperator) {
    TApplicationClose* close = InstalledApplicationClose();
    ASSERT_NE(close, nullptr);
    bool askedOnce = false, stillAsking = false;
    test::TBoxAnswers answers([&](TFormKTRDialogWithTimeOut& Box, const test::TShownBox& Seen) -> QPushButton* {
        if (Seen.Text != TApplicationClose::ExitQuestionText() || askedOnce)
            return Box.Button_NoCancel;
        askedOnce = true;
        Main->close();
        // The open question was not given an answer by the second close.
        stillAsking = Box.isVisible() && Box.ModalResult() == mrNone;
        return Box.Button_NoCancel;
    });
    Main->close();
    ASSERT_TRUE(askedOnce) << answers.ShownText().toStdString();
    EXPECT_TRUE(stillAsking);
    // The retry a refused close could have left behind has its chance to run.
    TProgramHarness::RunUntil([] { return false; }, 500);
    EXPECT_FALSE(close->ShutdownDone());
    EXPECT_FALSE(ApplicationTerminating.load());
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(answers.Shown.size(), 1u) << answers.ShownText().toStdString();
}

// Space held down starts the show once: the repeats of the held key neither
// pause it nor start it again, in the main window as in its time readout,
// which takes Space as its own start and pause key. The next press pauses.
TEST_F(TProgramMainWindowTest, SpaceHeldDownStartsTheShowOnce) {
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(ShowFolder(QStringLiteral("heldkey")) + QStringLiteral("/held.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TControlSpurControl"), 40}}, {}, commands));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    auto* readout = Main->findChild<TMouseUpDownEdit*>(QStringLiteral("MouseUpDownEdit_ZeitAnzeige"));
    ASSERT_NE(readout, nullptr);
    ASSERT_NO_FATAL_FAILURE(ActivateMain());
    // A press of Space as the system sends it, first or repeated; each
    // counts on its own (presses in quick succession are taken as one).
    auto press = [&](bool Repeated) {
        Main->Transport().LastTransportToggleTime = 0;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(Main);
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), Repeated);
        QApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
    };
    for (const bool inReadout : {false, true}) {
        SCOPED_TRACE(inReadout ? "in the time readout" : "in the main window");
        if (inReadout) {
            readout->setFocus();
            ASSERT_TRUE(TProgramHarness::RunUntil([&] { return readout->hasFocus(); }, 5000));
        } else if (QWidget* focus = QApplication::focusWidget()) {
            focus->clearFocus();
        }
        ASSERT_NE(gmm->Status(), msPlaying);
        press(false);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000))
            << "Space did not start the show";
        for (int i = 0; i < 3; ++i) {
            press(true);
            EXPECT_EQ(gmm->Status(), msPlaying) << "repeat " << i;
        }
        press(false);
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() != msPlaying; }, 5000))
            << "the next press did not pause the show";
    }
}

// Space typed while a text field has the focus goes into the field and
// leaves the show alone: a field of the main window, and the field of a
// modal dialog (the tool windows' lock asks for a password).
TEST_F(TProgramMainWindowTest, SpaceTypedIntoAFieldOrADialogDoesNotStartTheShow) {
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(ShowFolder(QStringLiteral("typedspace")) + QStringLiteral("/typed.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TControlSpurControl"), 40}}, {}, commands));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    auto* area = Main->findChild<TMouseUpDownEdit*>(QStringLiteral("Edit_Anzeige_AreaStart"));
    ASSERT_NE(area, nullptr);
    QAction* lock = Main->Actions().Action(QStringLiteral("Action_Global_Tools_Lock"));
    ASSERT_NE(lock, nullptr);
    ASSERT_NO_FATAL_FAILURE(ActivateMain());
    // Space and a name with a space typed into Field; what the field then holds.
    auto type = [&](QLineEdit* Field) {
        QTest::keyClick(Field, Qt::Key_Space);
        QTest::keyClicks(Field, QStringLiteral("a b"));
        QCoreApplication::processEvents();
        return Field->text();
    };

    area->setFocus();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return area->hasFocus(); }, 5000));
    area->selectAll();
    type(area);
    EXPECT_NE(gmm->Status(), msPlaying) << "Space in the area start field started the show";
    EXPECT_TRUE(area->hasFocus());
    area->clearFocus();

    QString typed;
    bool dialogSeen = false;
    QTimer::singleShot(0, Main, [&] {
        ASSERT_TRUE(TProgramHarness::RunUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
        QWidget* dialog = QApplication::activeModalWidget();
        auto* field = dialog->findChild<QLineEdit*>();
        dialogSeen = field != nullptr;
        if (field) {
            field->setFocus();
            typed = type(field);
        }
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
    });
    lock->trigger();
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(typed, QStringLiteral(" a b"));
    EXPECT_NE(gmm->Status(), msPlaying) << "Space in the dialog started the show";
    EXPECT_FALSE(ToolWindowsLocked.load());
}

// The standard window arrangement's key works while a text field has the
// focus, on each keyboard layout where the program puts it: Ctrl with the
// OEM 3 key on a German keyboard (Ö), with OEM 5 elsewhere (backslash, and
// the asterisk key on a French one). Letters typed with Ctrl stay in the
// field.
TEST_F(TProgramMainWindowTest, TheWindowArrangementKeyWorksInATextFieldOnEachLayout) {
    QAction* standard = Main->Actions().Action(QStringLiteral("Action_WindowManagerStandard"));
    ASSERT_NE(standard, nullptr);
    int arranged = 0;
    QObject::connect(standard, &QAction::triggered, Main, [&arranged] { ++arranged; });
    auto* field = Main->findChild<TMouseUpDownEdit*>(QStringLiteral("MouseUpDownEdit_ZeitAnzeige"));
    ASSERT_NE(field, nullptr);
    ASSERT_NO_FATAL_FAILURE(ActivateMain());
    const TSystemLayoutAtEnd restore{Main};
    auto pressCtrl = [&](Qt::Key Key) {
        QKeyEvent event(QEvent::KeyPress, Key, Qt::ControlModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    };
    struct TCase {
        const char* Layout;
        Qt::Key Key;
    };
    for (const TCase& c : {TCase{"us", Qt::Key_Backslash}, TCase{"gb", Qt::Key_Backslash},
                           TCase{"de", Qt::Key_Odiaeresis}, TCase{"fr", Qt::Key_Asterisk}}) {
        SCOPED_TRACE(c.Layout);
        const TNamedKeyboardLayout layout{QLatin1String(c.Layout)};
        Main->SetKeyboardLayoutSource(&layout);
        ASSERT_TRUE(standard->shortcuts().contains(QKeySequence(Qt::CTRL | c.Key)))
            << standard->shortcut().toString().toStdString();
        field->setFocus();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return field->hasFocus(); }, 5000));
        arranged = 0;
        pressCtrl(c.Key);
        EXPECT_EQ(arranged, 1);
        pressCtrl(Qt::Key_Q);
        EXPECT_EQ(arranged, 1);
        Main->SetKeyboardLayoutSource(&SystemKeyboardLayout());
    }
}

// Shortcuts of Shift with a digit or a sign work on each layout as the
// layout reports the press: Qt names Ctrl+Shift+1 by the sign the layout
// types (! on a US keyboard, § for 3 on a German one, £ on a British one),
// and a French keyboard types the digits only with Shift, so Ctrl with its
// 1 key reports an ampersand. Each press runs its action once, in the main
// window and from a text field, with the native scan code X gives (the PC
// set 1 code plus 8) and without one; the router takes the press before
// Qt's own shortcut map could run it again. Shift with a sign goes into a
// field as typed.
TEST_F(TProgramMainWindowTest, ShiftedDigitAndSignShortCutsWorkOnEachLayout) {
    auto* field = Main->findChild<TMouseUpDownEdit*>(QStringLiteral("MouseUpDownEdit_ZeitAnzeige"));
    ASSERT_NE(field, nullptr);
    ASSERT_NO_FATAL_FAILURE(ActivateMain());
    const TSystemLayoutAtEnd restore{Main};
    // The actions the presses name count their runs instead of arranging
    // the windows (saving one asks for its name).
    const QStringList counted{QStringLiteral("Action_WindowManager_Activate_User1"),
                              QStringLiteral("Action_WindowManager_Activate_User2"),
                              QStringLiteral("Action_WindowManager_Save_User1"),
                              QStringLiteral("Action_WindowManager_Save_User2"),
                              QStringLiteral("Action_WindowManager_Save_User3"),
                              QStringLiteral("Action_WindowManager_Save_User5"),
                              QStringLiteral("Action_View_Zoom_Out"),
                              QStringLiteral("Action_Modes_ActualEditMode")};
    std::map<QString, int> runs;
    for (const QString& name : counted) {
        ASSERT_TRUE(Main->Actions().Bind(name, [&runs, name] { ++runs[name]; })) << name.toStdString();
        Main->Actions().Action(name)->setEnabled(true);
    }
    struct TCase {
        const char* Layout;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        quint32 NativeScanCode;
        quint32 KeySym;
        const char* Text;
        const char* Action;
        bool InField; // the action runs from a text field too
    };
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const TCase cases[] = {
        {"us", Qt::Key_2, Qt::ControlModifier, 11, 0x32, "2", "Action_WindowManager_Activate_User2", true},
        {"us", Qt::Key_Exclam, ctrlShift, 10, 0x21, "!", "Action_WindowManager_Save_User1", true},
        {"us", Qt::Key_Percent, ctrlShift, 0, 0x25, "%", "Action_WindowManager_Save_User5", true},
        {"gb", Qt::Key_sterling, ctrlShift, 12, 0xa3, "\u00a3", "Action_WindowManager_Save_User3", true},
        {"gb", Qt::Key_QuoteDbl, ctrlShift, 0, 0x22, "\"", "Action_WindowManager_Save_User2", true},
        {"de", Qt::Key_QuoteDbl, ctrlShift, 11, 0x22, "\"", "Action_WindowManager_Save_User2", true},
        {"de", Qt::Key_section, ctrlShift, 0, 0xa7, "\u00a7", "Action_WindowManager_Save_User3", true},
        {"fr", Qt::Key_Ampersand, Qt::ControlModifier, 10, 0x26, "&", "Action_WindowManager_Activate_User1", true},
        {"fr", Qt::Key_Ampersand, Qt::ControlModifier, 0, 0x26, "&", "Action_WindowManager_Activate_User1", true},
        {"fr", Qt::Key_5, ctrlShift, 14, 0x35, "5", "Action_WindowManager_Save_User5", true},
        // Shift with the key left of Z (zoom out), and on a British
        // keyboard Shift with OEM 5 there (the edit mode).
        {"us", Qt::Key_Greater, Qt::ShiftModifier, 94, 0x3e, ">", "Action_View_Zoom_Out", false},
        {"de", Qt::Key_Greater, Qt::ShiftModifier, 0, 0x3e, ">", "Action_View_Zoom_Out", false},
        {"gb", Qt::Key_Bar, Qt::ShiftModifier, 94, 0x7c, "|", "Action_Modes_ActualEditMode", false},
    };
    // The press as X delivers it: the shortcut override, and the press when
    // the override was taken; whether it was.
    auto press = [&](const TCase& c) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(Main);
        const QString text = QString::fromUtf8(c.Text);
        QKeyEvent override(QEvent::ShortcutOverride, c.Key, c.Modifiers, c.NativeScanCode, c.KeySym, 0, text);
        override.ignore();
        QApplication::sendEvent(target, &override);
        QKeyEvent event(QEvent::KeyPress, c.Key, c.Modifiers, c.NativeScanCode, c.KeySym, 0, text);
        QApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
        return override.isAccepted();
    };
    for (const bool inField : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Layout) + " " + QKeySequence(QKeyCombination(c.Modifiers, Qt::Key(c.Key))).toString().toStdString() +
                         " scan " + std::to_string(c.NativeScanCode) + (inField ? " in a field" : " in the main window"));
            const TNamedKeyboardLayout layout{QLatin1String(c.Layout)};
            Main->SetKeyboardLayoutSource(&layout);
            for (const QString& name : counted)
                Main->Actions().Action(name)->setEnabled(true);
            if (inField) {
                field->setFocus();
                ASSERT_TRUE(TProgramHarness::RunUntil([&] { return field->hasFocus(); }, 5000));
            } else if (QWidget* focus = QApplication::focusWidget()) {
                focus->clearFocus();
            }
            runs.clear();
            const bool taken = press(c);
            const bool expected = !inField || c.InField;
            EXPECT_EQ(runs[QLatin1String(c.Action)], expected ? 1 : 0);
            int others = 0;
            for (const auto& [name, n] : runs)
                if (name != QLatin1String(c.Action))
                    others += n;
            EXPECT_EQ(others, 0);
            // The router took the key: Qt's shortcut map does not run it a second time.
            EXPECT_TRUE(taken);
            Main->SetKeyboardLayoutSource(&SystemKeyboardLayout());
        }
    }
}

} // namespace programmainwindow
} // namespace marlith
