// The themes and window styles of the program started in this process on the
// X display, chosen from the Theme and Style menus: each restyles the open
// windows and the dialogs opened later with nothing of the styled controls
// lost, a style chosen leaves the theme, a style that is gone leaves the one
// in force, the show plays on with its output shown through a switch, and
// the choice is in force again at the next start.

#include "app/OutputRenderer.h"
#include "app/ProgramForms.h"
#include "control/Control_Commands.h"
#include "control/forms/Form_Comments.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/ZRLIniFile.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "editor/forms/tools/Form_KTRToolsContainer.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "scene/forms/Form_QuovantaOutput.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"
#include "support/SecondStart.h"
#include "support/StandingOut.h"
#include "ui/ApplicationStyles.h"
#include "ui/ZRLSysColorHooks.h"
#include "ui/forms/KTR_ThemeManager.h"
#include "ui/forms/controls/ControlPaint.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSpinBox>
#include <QStyleOptionSpinBox>

#include <gtest/gtest.h>

#include <functional>

namespace marlith {
namespace programthemes {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

// The built-in themes and the window style each of them brings.
struct TBuiltInTheme {
    const char* Theme;
    const char* Style;
};
constexpr TBuiltInTheme BuiltInThemes[] = {
    {"> KTR Glow", "Glow"},
    {"> KTR Amakrits", "Amakrits"},
    {"> KTR Charcoal Dark Slate", "Charcoal Dark Slate"},
    {"> KTR Carbon (default)", "Carbon"},
};

// The entry of Menu whose hint is Name (the theme or style it chooses).
QAction* EntryOf(QMenu* Menu, const QString& Name) {
    if (!Menu)
        return nullptr;
    for (QAction* a : Menu->actions())
        if (a->statusTip().compare(Name, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

// The hints of the checked entries of Menu.
QStringList CheckedEntries(QMenu* Menu) {
    QStringList checked;
    if (Menu)
        for (QAction* a : Menu->actions())
            if (a->isChecked())
                checked << a->statusTip();
    return checked;
}

// The colour the window style Name gives a palette role ("window", "base").
QColor StyleColour(const QString& Name, const QString& Role) {
    if (const TWindowStyle* style = StyleManager().FindStyle(Name))
        for (const auto& [role, rgb] : style->Palette)
            if (role == Role)
                return QColor::fromRgb(QRgb(0xFF000000u | rgb));
    return QColor();
}

// What is missing of Box's up and down arrows as it is drawn; empty when
// both are seen.
QString MissingSpinBoxArrows(QSpinBox* Box) {
    const QImage shot = Box->grab().toImage();
    QStyleOptionSpinBox option;
    option.initFrom(Box);
    option.rect = Box->rect();
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.frame = true;
    QStringList missing;
    for (const auto& [button, name] : {std::pair{QStyle::SC_SpinBoxUp, "up"}, std::pair{QStyle::SC_SpinBoxDown, "down"}}) {
        const QRect rect = Box->style()->subControlRect(QStyle::CC_SpinBox, &option, button, Box);
        if (!rect.isValid() || test::StandingOut(shot, rect) < 4)
            missing << QLatin1String(name);
    }
    return missing.join(QLatin1Char(' '));
}

class TProgramThemesTest : public test::TProgramTest {
protected:
    QMenu* ThemeMenu() const { return Main->Actions().Menu(QStringLiteral("MainMenu_Theme")); }
    QMenu* StyleMenu() const { return Main->Actions().Menu(QStringLiteral("MainMenu_Style")); }
    // Chooses Theme from the Theme menu and waits until its style is in force.
    void ChooseTheme(const QString& Theme, const QString& Style) {
        QAction* entry = EntryOf(ThemeMenu(), Theme);
        ASSERT_NE(entry, nullptr) << "no Theme-menu entry for " << Theme.toStdString();
        entry->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                return ThemeManager()->ActiveThemeName() == Theme && StyleManager().ActiveStyleName() == Style &&
                       !Main->FNeedsUpdateApplicationStyleName;
            },
            10000))
            << "theme " << ThemeManager()->ActiveThemeName().toStdString() << ", style "
            << StyleManager().ActiveStyleName().toStdString();
    }
    // Chooses Style from the Style menu and waits until the window's pass
    // switched to it.
    void ChooseStyle(const QString& Style) {
        QAction* entry = EntryOf(StyleMenu(), Style);
        ASSERT_NE(entry, nullptr) << "no Style-menu entry for " << Style.toStdString();
        entry->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return StyleManager().ActiveStyleName() == Style && !Main->FNeedsUpdateApplicationStyleName; },
            10000))
            << "style " << StyleManager().ActiveStyleName().toStdString();
    }
    // A show of a control track with four captioned markers and a wave
    // track, opened from the menu.
    void OpenCommandShow(TCommandListmanager*& Commands) {
        ASSERT_NO_FATAL_FAILURE(
            OpenShow(ShowFolder(QStringLiteral("themes")) + QStringLiteral("/Themes.KTR_Project_Quovanta_Veldt"),
                     {{QStringLiteral("TControlSpurControl"), 60}, {QStringLiteral("TWaveSpurControl"), 80}}, {},
                     Commands));
        {
            TCommandListAccessGuard access(Commands, true);
            for (int i = 0; i < 4; ++i) {
                auto* marker = NewCommand<TControlCommand>(Commands);
                marker->SetAddress(0);
                marker->SetStartZeit((2 + 3 * i) * Second);
                marker->SetComment(QStringLiteral("Cue %1").arg(i));
            }
        }
        CommandsEdited(Commands);
    }
};

// Each built-in theme from the Theme menu checks its entry and its style's,
// and gives the open windows and a dialog opened afterwards its style: their
// colours, and the controls the style draws itself with nothing missing
// (the commander's spin box keeps its arrows).
TEST_F(TProgramThemesTest, EachBuiltInThemeRestylesTheOpenWindowsAndTheDialogsOpenedLater) {
    app::TProgramForms* forms = Harness.Program().Forms();
    ASSERT_NE(forms, nullptr);
    TFormComments* commander = forms->FormComments;
    ASSERT_NE(commander, nullptr);
    commander->show();
    forms->FormKTRToolsContainer->show();
    QSpinBox* spin = commander->SpinEdit_DeleteInputStr_Timeout;
    ASSERT_NE(spin, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return spin->isVisible(); }, 10000));
    for (const TBuiltInTheme& t : BuiltInThemes) {
        SCOPED_TRACE(t.Theme);
        const QString style = QString::fromLatin1(t.Style);
        ASSERT_NO_FATAL_FAILURE(ChooseTheme(QString::fromLatin1(t.Theme), style));
        EXPECT_EQ(CheckedEntries(ThemeMenu()), QStringList{QString::fromLatin1(t.Theme)});
        EXPECT_EQ(CheckedEntries(StyleMenu()), QStringList{style});
        EXPECT_EQ(ApplicationStyleName(), style);
        const QColor window = StyleColour(style, QStringLiteral("window"));
        ASSERT_TRUE(window.isValid());
        for (QWidget* w : {static_cast<QWidget*>(Main), static_cast<QWidget*>(forms->FormKTRToolsContainer),
                           static_cast<QWidget*>(commander)})
            EXPECT_EQ(w->palette().color(QPalette::Window), window) << w->objectName().toStdString();
        EXPECT_EQ(MissingSpinBoxArrows(spin), QString()) << "arrows not seen on the commander's spin box";

        auto* dialog = OpenFromMenu<TForm_GlobalSettingsDLG>("Action_Project_GlobalSettings");
        ASSERT_NE(dialog, nullptr) << "the global settings did not open";
        EXPECT_EQ(dialog->palette().color(QPalette::Window), window);
        const QImage shown = dialog->grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() - 4), window) << "the dialog's ground";
        dialog->close();
    }
}

// A style chosen from the Style menu leaves the theme in force: the theme
// names a style and colours, and with another style it no longer applies,
// so neither the Theme menu nor the appearance page show it any more.
TEST_F(TProgramThemesTest, AStyleFromTheStyleMenuLeavesTheTheme) {
    ASSERT_NO_FATAL_FAILURE(ChooseTheme(QStringLiteral("> KTR Glow"), QStringLiteral("Glow")));
    ASSERT_EQ(CheckedEntries(ThemeMenu()), QStringList{QStringLiteral("> KTR Glow")});
    ASSERT_NO_FATAL_FAILURE(ChooseStyle(QString::fromLatin1(SystemStyleName)));
    EXPECT_EQ(ApplicationStyleName(), QString::fromLatin1(SystemStyleName));
    EXPECT_EQ(ThemeManager()->ActiveThemeName(), QString());
    EXPECT_EQ(CheckedEntries(ThemeMenu()), QStringList());
    EXPECT_EQ(CheckedEntries(StyleMenu()), QStringList{QString::fromLatin1(SystemStyleName)});

    auto* dialog = OpenFromMenu<TForm_GlobalSettingsDLG>("Action_Project_GlobalSettings");
    ASSERT_NE(dialog, nullptr) << "the global settings did not open";
    ASSERT_TRUE(dialog->SelectMainPage(QStringLiteral("TabSheet_EditorSettings_Appearance")));
    EXPECT_EQ(dialog->ComboBox_Themes->currentIndex(), -1) << dialog->ComboBox_Themes->currentText().toStdString();
    EXPECT_EQ(dialog->scComboBox_ApplicationStyle->currentText(), QString::fromLatin1(SystemStyleName));
    dialog->close();

    // The style in force chosen again changes nothing and stays checked.
    QAction* entry = EntryOf(StyleMenu(), QString::fromLatin1(SystemStyleName));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    TProgramHarness::RunUntil([&] { return !Main->FNeedsUpdateApplicationStyleName; }, 5000);
    EXPECT_EQ(CheckedEntries(StyleMenu()), QStringList{QString::fromLatin1(SystemStyleName)});
    EXPECT_EQ(StyleManager().ActiveStyleName(), QString::fromLatin1(SystemStyleName));
}

// The colour boxes of the appearance page show the system colours in the
// colours of the style in force: after a switch from the Style menu while
// the dialog was closed (it keeps its boxes) and after one from its own
// style list while it is open.
TEST_F(TProgramThemesTest, TheAppearancePageShowsTheSystemColoursOfTheStyleInForce) {
    auto* dialog = OpenFromMenu<TForm_GlobalSettingsDLG>("Action_Project_GlobalSettings");
    ASSERT_NE(dialog, nullptr) << "the global settings did not open";
    dialog->close();
    // What is wrong with the boxes showing a system colour: the entry whose
    // swatch is not the colour it names in the style in force.
    auto wrongSwatches = [&] {
        QStringList wrong;
        int systemColours = 0;
        for (TFrame_KTR_ColorBox* box : dialog->Frame_KTR_ColorBox) {
            const TColor colour = box->GetSelectedColor();
            if (!IsSystemColor(colour))
                continue;
            ++systemColours;
            QComboBox* list = box->ColorBox_Color;
            const QColor swatch = list->itemIcon(list->currentIndex()).pixmap(16, 10).toImage().pixelColor(8, 5);
            if (swatch != QColorOfTColor(colour))
                wrong << box->objectName() + QStringLiteral(" (") + list->currentText() + QStringLiteral("): ") +
                             swatch.name() + QStringLiteral(" for ") + QColorOfTColor(colour).name();
        }
        if (systemColours == 0)
            wrong << QStringLiteral("no box shows a system colour");
        return wrong.join(QStringLiteral("; "));
    };
    ASSERT_NO_FATAL_FAILURE(ChooseStyle(QString::fromLatin1(SystemStyleName)));
    dialog = OpenFromMenu<TForm_GlobalSettingsDLG>("Action_Project_GlobalSettings");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->SelectMainPage(QStringLiteral("TabSheet_EditorSettings_Appearance")));
    EXPECT_EQ(wrongSwatches(), QString());

    const int carbon = dialog->scComboBox_ApplicationStyle->findText(QStringLiteral("Carbon"));
    ASSERT_GE(carbon, 0);
    dialog->scComboBox_ApplicationStyle->setCurrentIndex(carbon);
    Q_EMIT dialog->scComboBox_ApplicationStyle->activated(carbon);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return StyleManager().ActiveStyleName() == QLatin1String("Carbon") && !Main->FNeedsUpdateApplicationStyleName; },
        10000));
    EXPECT_EQ(wrongSwatches(), QString());
    dialog->close();
}

// A theme file whose style is gone (a user style whose file was removed)
// leaves the style in force, under its own name, and the log says so; the
// name in force is what is stored for the next start.
TEST_F(TProgramThemesTest, AThemeWhoseStyleIsGoneLeavesTheStyleInForce) {
    ASSERT_NO_FATAL_FAILURE(ChooseStyle(QStringLiteral("Amakrits")));
    TKTR_ThemeManager* themes = ThemeManager();
    const QString file = QDir(themes->ThemesFolder()).filePath(QStringLiteral("Gone style.ini"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        f.write("[Global Settings]\nApplication_Style=Neon removed\nclLocator=255\n");
    }
    struct TRemove {
        QString File;
        ~TRemove() { QFile::remove(File); }
    } remove{file};
    ASSERT_TRUE(themes->UpdateThemesList());
    QAction* entry = EntryOf(ThemeMenu(), QStringLiteral("Gone style"));
    ASSERT_NE(entry, nullptr) << "the theme is not in the Theme menu";
    entry->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return Get_Log().contains(QStringLiteral("Setting style: [Neon removed] FAILED")); }, 10000))
        << "the failed switch was not logged";
    EXPECT_EQ(clLocator, 255u) << "the theme's colours were not taken";
    EXPECT_EQ(StyleManager().ActiveStyleName(), QStringLiteral("Amakrits"));
    EXPECT_EQ(ApplicationStyleName(), QStringLiteral("Amakrits"));
    EXPECT_EQ(CheckedEntries(StyleMenu()), QStringList{QStringLiteral("Amakrits")});
}

// A theme whose file went after the lists were made, chosen from the Theme
// menu or on the appearance page, is told to the operator; the appearance
// stays, no theme is active any more and the theme leaves both lists.
TEST_F(TProgramThemesTest, AThemeWhoseFileIsGoneIsToldAndLeavesTheLists) {
    TKTR_ThemeManager* themes = ThemeManager();
    const QString file = QDir(themes->ThemesFolder()).filePath(QStringLiteral("Gone file.ini"));
    // Dialog: the settings dialog is open on its appearance page when the
    // file goes (it lists the themes as it opens); Choose chooses the theme.
    struct TWay {
        const char* Name;
        bool Dialog;
        std::function<void(TForm_GlobalSettingsDLG*)> Choose;
    };
    const TWay ways[] = {
        {"the Theme menu", false,
         [&](TForm_GlobalSettingsDLG*) {
             QAction* entry = EntryOf(ThemeMenu(), QStringLiteral("Gone file"));
             ASSERT_NE(entry, nullptr) << "the theme is not in the Theme menu";
             entry->trigger();
         }},
        {"the appearance page", true,
         [&](TForm_GlobalSettingsDLG* Dialog) {
             const int at = Dialog->ComboBox_Themes->findText(QStringLiteral("Gone file"));
             ASSERT_GE(at, 0) << "the theme is not on the appearance page";
             Dialog->ComboBox_Themes->setCurrentIndex(at);
             Q_EMIT Dialog->ComboBox_Themes->activated(at);
         }},
    };
    for (const TWay& way : ways) {
        SCOPED_TRACE(way.Name);
        ASSERT_NO_FATAL_FAILURE(ChooseTheme(QStringLiteral("> KTR Glow"), QStringLiteral("Glow")));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
            f.write("[Global Settings]\nApplication_Style=Amakrits\n");
        }
        ASSERT_TRUE(themes->UpdateThemesList());
        TForm_GlobalSettingsDLG* dialog = nullptr;
        if (way.Dialog) {
            dialog = OpenFromMenu<TForm_GlobalSettingsDLG>("Action_Project_GlobalSettings");
            ASSERT_NE(dialog, nullptr) << "the global settings did not open";
            ASSERT_TRUE(dialog->SelectMainPage(QStringLiteral("TabSheet_EditorSettings_Appearance")));
        }
        ASSERT_TRUE(QFile::remove(file));
        test::TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const test::TShownBox&) { return Box.Button_YesOK; });
        ASSERT_NO_FATAL_FAILURE(way.Choose(dialog));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return answers.Saw(QStringLiteral("Gone file")); }, 10000))
            << "nothing told: " << answers.ShownText().toStdString();
        EXPECT_EQ(answers.Captions(), QStringList{QStringLiteral("Loading the theme failed")});
        EXPECT_EQ(ThemeManager()->ActiveThemeName(), QString());
        EXPECT_EQ(CheckedEntries(ThemeMenu()), QStringList());
        EXPECT_EQ(EntryOf(ThemeMenu(), QStringLiteral("Gone file")), nullptr) << "the theme stayed in the menu";
        EXPECT_EQ(StyleManager().ActiveStyleName(), QStringLiteral("Glow")) << "the appearance changed";
        if (dialog) {
            EXPECT_EQ(dialog->ComboBox_Themes->findText(QStringLiteral("Gone file")), -1);
            EXPECT_EQ(dialog->ComboBox_Themes->currentIndex(), -1);
            dialog->close();
        }
    }
}

// A theme chosen while the show plays restyles the program's windows only:
// the output window the audience sees stays shown throughout, and the show
// plays on.
TEST_F(TProgramThemesTest, AThemeChosenWhileTheShowPlaysLeavesTheOutputShown) {
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCommandShow(commands));
    TFormQuovantaOutput* output = app::ProgramOutputForm();
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return output->isVisible(); }, 10000)) << "the output is not shown";
    // Every time the output window leaves the screen.
    struct THides : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* Event) override {
            if (Event->type() == QEvent::Hide)
                ++Count;
            return false;
        }
    } hides;
    output->installEventFilter(&hides);
    ASSERT_TRUE(PlayFromMenu()) << "the show did not start";
    TGlobalMediaManager* media = Harness.Program().MediaManager();
    for (const TBuiltInTheme& t : {BuiltInThemes[0], BuiltInThemes[3]}) {
        SCOPED_TRACE(t.Theme);
        const int64_t before = media->GetPlayPosition();
        ASSERT_NO_FATAL_FAILURE(ChooseTheme(QString::fromLatin1(t.Theme), QString::fromLatin1(t.Style)));
        EXPECT_EQ(hides.Count, 0) << "the output window was hidden";
        EXPECT_TRUE(output->isVisible());
        EXPECT_EQ(media->Status(), msPlaying);
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return media->GetPlayPosition() > before; }, 5000))
            << "the show stands at " << media->GetPlayPosition();
    }
    output->removeEventFilter(&hides);
    media->SetStatus(msStopped);
}

constexpr const char* SecondStartVariable = "MARLITH_TEST_THEMES_SECOND_START";

// The second start, in a process of its own: the first start's settings file
// is carried over into this process's home.
void SecondStart() {
    const QString file = GlobalSettings_FileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable(SecondStartVariable), file));
    QString error;
    TProgramHarness second;
    ASSERT_TRUE(second.Start(error)) << error.toStdString();
    TFormMehrspurEditor* main = second.Program().MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(StyleManager().ActiveStyleName(), QStringLiteral("Amakrits"));
    EXPECT_EQ(ApplicationStyleName(), QStringLiteral("Amakrits"));
    EXPECT_EQ(main->palette().color(QPalette::Window),
              StyleColour(QStringLiteral("Amakrits"), QStringLiteral("window")));
    ASSERT_NE(ThemeManager(), nullptr);
    EXPECT_EQ(ThemeManager()->ActiveThemeName(), QStringLiteral("> KTR Amakrits"));
    EXPECT_EQ(CheckedEntries(main->Actions().Menu(QStringLiteral("MainMenu_Theme"))),
              QStringList{QStringLiteral("> KTR Amakrits")});
    EXPECT_EQ(CheckedEntries(main->Actions().Menu(QStringLiteral("MainMenu_Style"))),
              QStringList{QStringLiteral("Amakrits")});
    EXPECT_TRUE(second.Stop(error)) << error.toStdString();
}

// The theme and style chosen are stored at the shutdown and are in force
// again at the next start, checked in their menus.
TEST(ProgramThemesStored, TheThemeChosenIsInForceAgainAtTheNextStart) {
    if (qEnvironmentVariableIsSet(SecondStartVariable)) {
        SecondStart();
        return;
    }
    QString error;
    {
        TProgramHarness first;
        ASSERT_TRUE(first.Start(error)) << error.toStdString();
        TFormMehrspurEditor* main = first.Program().MainWindow();
        ASSERT_NE(main, nullptr);
        QAction* entry =
            EntryOf(main->Actions().Menu(QStringLiteral("MainMenu_Theme")), QStringLiteral("> KTR Amakrits"));
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return StyleManager().ActiveStyleName() == QLatin1String("Amakrits"); }, 10000));
        ASSERT_TRUE(first.Stop(error)) << error.toStdString();
    }
    {
        const TZRLIniFile stored(GlobalSettings_FileName());
        const QString section = QString::fromLatin1(GlobalSettingsSection);
        EXPECT_EQ(stored.ReadString(section, QStringLiteral("Application_Theme"), QString()),
                  QStringLiteral("> KTR Amakrits"));
        EXPECT_EQ(stored.ReadString(section, QStringLiteral("Application_Style"), QString()),
                  QStringLiteral("Amakrits"));
    }
    GlobalSettings_Close();

    // The program starts again as a new process would.
    test::RunThisTestAgain(SecondStartVariable, GlobalSettings_FileName());
}

} // namespace programthemes
} // namespace marlith
