// What the main window's installed hooks do in the running program on the X
// display: markers that start the show again, a style switch, the project
// history, the about box and the copy dialog from their menus, and a picture
// whose texture cache file was removed getting it back.

#include "audio/DirectSoundManager.h"
#include "control/Control_Commands.h"
#include "control/forms/Control_SpurControl.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Monitors.h"
#include "core/ProgramHooks.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "editor/forms/tools/Form_HintText.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/forms/Export_CopyProject_DLG.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RenderWindow_Qt.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_ImageCache.h"
#include "scene/Quovanta_Manager.h"
#include "support/ProgramFixture.h"
#include "support/ProgramOutputFixture.h"
#include "ui/ApplicationStyles.h"
#include "ui/forms/AboutMarlith2_DLG.h"
#include "ui/forms/KTR_ThemeManager.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"
#include "ui/forms/controls/ZRL_ValueInformators.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPalette>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

namespace marlith {
namespace programmainwindowhooks {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

// The Style menu's entry of style Name (nullptr when it has none), as the
// menu shows it when it opens.
QAction* StyleMenuEntry(TFormMehrspurEditor& Main, const QString& Name) {
    QMenu* styles = Main.Actions().Menu(QStringLiteral("MainMenu_Style"));
    if (!styles)
        return nullptr;
    Q_EMIT styles->aboutToShow();
    for (QAction* a : styles->actions())
        if (a->statusTip().compare(Name, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

// A style other than the one in force and the system style (empty when the
// program has none).
QString OtherStyle() {
    const QString current = ApplicationStyleName();
    QString other;
    for (const QString& name : StyleManager().StyleNames())
        if (name.compare(current, Qt::CaseInsensitive) != 0 && name != QLatin1String(SystemStyleName))
            other = name;
    return other;
}

class TProgramMainWindowHooksTest : public test::TProgramTest {
protected:
    // The entries of a submenu as it shows them when it opens.
    static QList<QAction*> OpenedEntries(QAction* Owner) {
        QMenu* menu = Owner ? Owner->menu() : nullptr;
        if (!menu)
            return {};
        Q_EMIT menu->aboutToShow();
        return menu->actions();
    }
    QAction* StyleEntry(const QString& Name) { return StyleMenuEntry(*Main, Name); }
    // Chooses style Name from the Style menu and waits until it is active.
    void ChooseStyle(const QString& Name) {
        QAction* entry = StyleEntry(Name);
        ASSERT_NE(entry, nullptr) << "no entry for " << Name.toStdString();
        entry->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return StyleManager().ActiveStyleName() == Name; }, 10000))
            << "active " << StyleManager().ActiveStyleName().toStdString();
    }
    QString ProjectFile(const QString& Folder, const QString& Name) {
        const QString file = ShowFolder(Folder) + QLatin1Char('/') + Name + QStringLiteral(".KTR_Project_Quovanta_Veldt");
        EXPECT_TRUE(TProgramHarness::WriteProjectFile(file, 60 * Second, {{QStringLiteral("TControlSpurControl"), 40}},
                                                      {}));
        return file;
    }
};

// A marker's "... and start" stops the show, jumps and starts it again
// once the renderer is ready (the main window's pass does the start).
TEST_F(TProgramMainWindowHooksTest, AndStartMarkersPlayAgainAfterTheirJump) {
    struct TCase {
        const char* Name;
        TControlEvent Action;
        int64_t Target; // where the show plays on from
    };
    for (const TCase& c : {TCase{"Goto zero and start", SSE_GotoZeroAndStart, 0},
                           TCase{"Goto ID and start", SSE_GotoIDAndStart, Second}}) {
        SCOPED_TRACE(c.Name);
        TCommandListmanager* commands = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenShow(ProjectFile(QStringLiteral("andstart"), QString::fromLatin1(c.Name)),
                                         {{QStringLiteral("TControlSpurControl"), 40}}, {}, commands));
        TGlobalMediaManager* media = Harness.Program().MediaManager();
        {
            TCommandListAccessGuard access(commands, true);
            auto* target = NewCommand<TControlCommand>(commands);
            target->SetAddress(0);
            target->SetStartZeit(Second);
            target->SetID(QStringLiteral("top"));
            auto* marker = NewCommand<TControlCommand>(commands);
            marker->SetAddress(0);
            marker->SetStartZeit(3 * Second);
            marker->SetAction_Vorwards(c.Action);
            marker->SetGotoID_Vorwards(QStringLiteral("top"));
        }
        commands->UpdateLists(true, true);
        media->SetPlayPosition(2 * Second + Second / 2);
        media->SetStatus(msPlaying);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return media->Status() == msPlaying; }, 10000));
        // Playback passes the marker, lands on the target and plays on.
        bool jumped = false;
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] {
                const int64_t p = media->GetPlayPosition();
                jumped = jumped || media->Status() != msPlaying || p < 2 * Second;
                return jumped && media->Status() == msPlaying && p > c.Target && p < 2 * Second + Second / 2;
            },
            20000))
            << "status " << int(media->Status()) << " at " << media->GetPlayPosition() << ", jumped " << jumped;
        media->SetStatus(msStopped);
    }
}

// "Show selected commands" from the menu brings the selected command's
// track into the timeline's visible height when it lies above or below it,
// and leaves the tracks where they are when it is already in view.
TEST_F(TProgramMainWindowHooksTest, ShowSelectedCommandsScrollsItsTrackIntoView) {
    // Sound tracks over a control track taller than the view, so that the
    // control track's top can lie below, above or inside the view.
    std::vector<TProgramHarness::TProjectTrack> tracks;
    for (int32_t a = 0; a < 4; ++a)
        tracks.push_back({QStringLiteral("TWaveSpurControl"), 300, a});
    tracks.push_back({QStringLiteral("TControlSpurControl"), 1500, 0});
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        OpenShow(ShowFolder(QStringLiteral("showselected")) + QStringLiteral("/Tracks.KTR_Project_Quovanta_Veldt"),
                 tracks, {}, commands));
    // Editing unlocked, as the entry is there only then.
    TControlSpurControl* track = UnlockedTrack<TControlSpurControl>();
    ASSERT_NE(track, nullptr);
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    TMehrSpurPanel* panel = timeline->MehrSpurPanel();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return track->height() > timeline->height() + 100 &&
                                                       panel->height() > track->height() + 600; }, 10000))
        << timeline->GetTrackCount() << " tracks in " << panel->height() << " pixels, view " << timeline->height();
    TCustomCommand* command = nullptr;
    {
        TCommandListAccessGuard access(commands, true);
        command = AddCommand<TControlCommand>(commands, 0, Second, 0);
    }
    CommandsEdited(commands);
    {
        TCommandListAccessGuard access(commands, true);
        commands->UnSelectAll();
        commands->Select(command);
    }
    QAction* show = Entry("Action_View_Zoom_Selected");
    ASSERT_NE(show, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return show->isEnabled(); }, 5000));
    // The track's top in the view.
    const auto trackTop = [&] { return track->mapTo(timeline, QPoint(0, 0)).y(); };
    struct TCase {
        const char* Name;
        int32_t PanelTopBefore; // 0: the first tracks show; INT32_MIN: the last ones
        bool Moves;
    };
    const int32_t inView = -(track->mapTo(panel, QPoint(0, 0)).y() - timeline->height() / 3);
    for (const TCase& c : {TCase{"below the view", 0, true}, TCase{"above the view", INT32_MIN, true},
                           TCase{"in view", inView, false}}) {
        SCOPED_TRACE(c.Name);
        panel->Setze_Top(c.PanelTopBefore, false);
        TProgramHarness::RunFor(50);
        const int32_t before = panel->y();
        ASSERT_EQ(trackTop() >= 0 && trackTop() < timeline->height(), !c.Moves) << "track at " << trackTop() << " (" << track->mapTo(panel, QPoint(0, 0)).y() << " of "
                                    << panel->height() << ", view " << timeline->height() << ")";
        show->trigger();
        TProgramHarness::RunFor(100);
        EXPECT_GE(trackTop(), 0) << "the track stays above the view";
        EXPECT_LT(trackTop(), timeline->height()) << "the track stays below the view";
        EXPECT_EQ(panel->y() != before, c.Moves) << "panel top " << before << " -> " << panel->y();
    }
}

// An edit-parameters mode chosen from the menu gives the track under the
// pointer the mode's cursor at once; a track the pointer is not over keeps
// its cursor.
TEST_F(TProgramMainWindowHooksTest, AnEditParametersModeFromTheMenuGivesTheTrackUnderThePointerItsCursor) {
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        OpenShow(ShowFolder(QStringLiteral("editparameterscursor")) + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt"),
                 {{QStringLiteral("TControlSpurControl"), 120}}, {}, commands));
    TControlSpurControl* track = UnlockedTrack<TControlSpurControl>();
    ASSERT_NE(track, nullptr);
    const auto pointerOverTrack = [&] {
        for (QWidget* w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget())
            if (w == track)
                return true;
        return false;
    };
    struct TCase {
        const char* Entry;
        bool OverTrack;
        int32_t Cursor; // the track's afterwards
    };
    // Each mode differs from the one before, as only a change is applied.
    const TCase cases[] = {
        {"Action_EditParametersMode_XRed", true, 162},          {"Action_EditParametersMode_YGreen", true, 161},
        {"Action_EditParametersMode_ZBlue", true, 163},         {"Action_EditParametersMode_WAlpha", true, 170},
        {"Action_EditParametersMode_XYZRedGreenBlue", true, 160}, {"Action_EditParametersMode_XRed", false, 160},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Entry);
        const QPoint at = c.OverTrack ? track->mapToGlobal(track->rect().center())
                                      : Main->menuBar()->mapToGlobal(Main->menuBar()->rect().center());
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                QCursor::setPos(at);
                return pointerOverTrack() == c.OverTrack;
            },
            5000))
            << "the pointer did not get " << (c.OverTrack ? "over" : "off") << " the track";
        QAction* entry = Entry(c.Entry);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return entry->isEnabled(); }, 5000));
        entry->trigger();
        TProgramHarness::RunFor(20);
        EXPECT_EQ(track->DefaultCursor(), c.Cursor);
    }
}

// A style from the Style menu takes effect at the next pass: the windows'
// palette is the style's.
TEST_F(TProgramMainWindowHooksTest, AStyleChosenFromTheMenuChangesThePalette) {
    const QString other = OtherStyle();
    ASSERT_FALSE(other.isEmpty()) << "no second style";
    const QColor window = QApplication::palette().color(QPalette::Window);
    ASSERT_NO_FATAL_FAILURE(ChooseStyle(other));
    QAction* entry = StyleEntry(other);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(ApplicationStyleName(), other);
    EXPECT_NE(QApplication::palette().color(QPalette::Window), window) << "the palette stayed";
    EXPECT_TRUE(entry->isChecked());
    EXPECT_TRUE(Get_Log().contains(QStringLiteral("Setting style: [") + other + QStringLiteral("]...OK")));
}

// The tracks' lanes are drawn in the colours of the style chosen: a switch
// between a light and a dark style makes their backgrounds again (the texts
// on them take the new style's text colour, so old backgrounds left texts
// unreadable).
TEST_F(TProgramMainWindowHooksTest, TrackLanesTakeTheColoursOfAStyleChosenFromTheMenu) {
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(ProjectFile(QStringLiteral("stylelanes"), QStringLiteral("Lanes")),
                                     {{QStringLiteral("TControlSpurControl"), 40}}, {}, commands));
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    ASSERT_GT(timeline->GetTrackCount(), 0);
    // The lane's colour half-way down at its right end, where no command is.
    auto laneColour = [&] {
        QWidget* track = timeline->Tracks(0);
        const QImage picture = track->grab().toImage();
        return QColor(picture.pixel(picture.width() - 20, picture.height() / 2));
    };
    for (const QString& name : {QString::fromLatin1(SystemStyleName), QString::fromLatin1(DefaultApplicationStyleName)}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NO_FATAL_FAILURE(ChooseStyle(name));
        const int face = QApplication::palette().color(QPalette::Button).lightness();
        QColor lane;
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] {
                lane = laneColour();
                return std::abs(lane.lightness() - face) < 40;
            },
            10000))
            << "lane " << lane.name().toStdString() << ", the style's button face has lightness " << face;
    }
}

// "Project history" lists the ten newest projects and opens the one chosen.
TEST_F(TProgramMainWindowHooksTest, ProjectHistoryReopensAClosedProject) {
    const QString first = ProjectFile(QStringLiteral("history"), QStringLiteral("First"));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(first, error)) << error.toStdString();
    ASSERT_TRUE(Main->Close_AllSheets());
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Main->ActiveProjekt() == nullptr; }, 10000));

    QAction* history = Entry("Action_Project_ProjectHistory");
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return history->isEnabled(); }, 5000));
    QAction* entry = nullptr;
    for (QAction* a : OpenedEntries(history))
        if (a->statusTip() == first)
            entry = a;
    ASSERT_NE(entry, nullptr) << "the opened project is not in the history";
    EXPECT_TRUE(entry->text().endsWith(QStringLiteral("First.KTR_Project_Quovanta_Veldt")));
    entry->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return Main->ActiveProjekt() && Main->ActiveProjekt()->ProjectFileName() == first; }, 30000));

    // Ten at most, the newest first.
    for (int i = 0; i < 12; ++i)
        Main->AddToProjectHistory(QStringLiteral("/shows/p%1.KTR_Project_Quovanta_Veldt").arg(i));
    const QList<QAction*> entries = OpenedEntries(history);
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.front()->statusTip(), QStringLiteral("/shows/p11.KTR_Project_Quovanta_Veldt"));
    EXPECT_EQ(entries.back()->statusTip(), QStringLiteral("/shows/p2.KTR_Project_Quovanta_Veldt"));
}

// The information area's graphs: the system-information thread runs and
// the updates graph plots the idle passes per second in its teal curve.
TEST_F(TProgramMainWindowHooksTest, TheInformationAreaPlotsTheUpdatesPerSecond) {
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Main->SysInfosThread() != nullptr; }, 10000))
        << "no system-information thread";
    EXPECT_TRUE(Get_Log().contains(QStringLiteral("TSys_Infos_Thread.Create... DONE")));
    TZRLMultiValueInformator* ups = Main->ZRLMultiValueInformator_IDLE;
    TZRLMultiValueInformator* fps = Main->ZRLMultiValueInformator_GPU;
    ASSERT_TRUE(ups && fps);
    ASSERT_EQ(ups->GetNumValues(), 1);
    ASSERT_EQ(fps->GetNumValues(), 1);
    TZRLSingleValueInformator* graph = ups->GetValueInformator(0);
    EXPECT_EQ(graph->Caption(), QStringLiteral(" UPS"));
    EXPECT_EQ(fps->GetValueInformator(0)->Caption(), QStringLiteral(" FPS"));
    EXPECT_EQ(fps->GetValueInformator(0)->ValueSuffix(), QStringLiteral(" f/s"));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return graph->Ready() && graph->ValueStr().toInt() > 0; }, 10000))
        << "the updates graph got no value";
    EXPECT_TRUE(graph->Hint().startsWith(QStringLiteral("UPS (Updates/second): ")));
    // The row as the window shows it: the curve drawn in teal.
    auto teal = [&] {
        const QImage shown = ups->grab().toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixelColor(x, y) == QColor(0, 128, 128))
                    return true;
        return false;
    };
    EXPECT_TRUE(TProgramHarness::RunUntil(teal, 10000)) << "no curve in the updates graph";
}

// The appearance page's command colour reaches the commands on the
// timeline at once.
TEST_F(TProgramMainWindowHooksTest, ACommandColourFromTheAppearancePageShowsOnTheTimeline) {
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(ShowFolder(QStringLiteral("colours")) + QStringLiteral("/Colours.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TControlSpurControl"), 60}}, {}, commands));
    {
        TCommandListAccessGuard access(commands, true);
        for (int i = 0; i < 4; ++i) {
            auto* marker = NewCommand<TControlCommand>(commands);
            marker->SetAddress(0);
            marker->SetStartZeit((2 + i) * Second);
            marker->SetComment(QStringLiteral("colour"));
        }
    }
    CommandsEdited(commands);
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    TCustomSpurControl* track = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (track = timeline->Tracks(0)) && track->isVisible(); }, 10000));
    const QColor wanted(0x20, 0xF0, 0x40);
    auto shows = [&] {
        const QImage shown = track->grab().toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixelColor(x, y) == wanted)
                    return true;
        return false;
    };
    ASSERT_FALSE(shows()) << "the colour is on the track already";

    auto* dialog = OpenFromMenu<TForm_GlobalSettingsDLG>("Action_Project_GlobalSettings");
    ASSERT_NE(dialog, nullptr) << "the global settings did not open";
    // "Command: unselected (normal)", as its colour box hands it over.
    dialog->Frame_KTR_ColorBox[0]->SetSelectedColor(TColor(wanted.red() | wanted.green() << 8 | wanted.blue() << 16));
    dialog->ColorPickerButton_DropChanged(0);
    EXPECT_TRUE(TProgramHarness::RunUntil(shows, 10000)) << "the unselected commands do not show the new colour";
    dialog->close();
}

// The hint window shows while the slider of its transparency on the
// appearance page has the focus, so the operator sees what the setting does,
// and hides again when the slider loses it.
TEST_F(TProgramMainWindowHooksTest, TheHintWindowShowsWhileItsTransparencyIsSet) {
    TFormHintText* hint = Main->HintWindow();
    ASSERT_NE(hint, nullptr);
    hint->SetHintText(QString(), true);
    ASSERT_FALSE(hint->isVisible());

    auto* dialog = OpenFromMenu<TForm_GlobalSettingsDLG>("Action_Project_GlobalSettings");
    ASSERT_NE(dialog, nullptr) << "the global settings did not open";
    auto* slider = dialog->findChild<QSlider*>(QStringLiteral("TrackBar_Transparency_HintWindow"));
    ASSERT_NE(slider, nullptr);

    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(slider, &in);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return hint->isVisible(); }, 10000))
        << "the hint window did not show while its transparency slider had the focus";
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(slider, &out);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !hint->isVisible(); }, 10000))
        << "the hint window stayed after the slider lost the focus";
    dialog->close();
}

// A theme chosen from the Theme menu gives the hint window the shadow the
// theme file names for it.
TEST_F(TProgramMainWindowHooksTest, AThemeFromTheMenuGivesTheHintWindowItsShadow) {
    TKTR_ThemeManager* themes = ThemeManager();
    ASSERT_NE(themes, nullptr);
    TFormHintText* hint = Main->HintWindow();
    ASSERT_NE(hint, nullptr);
    const QString file = QDir(themes->ThemesFolder()).filePath(QStringLiteral("HintShadow.ini"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        f.write("[Global Settings]\nHintWindow_Shadow_Enabled=0\nHintWindow_Shadow_Alpha=77\n"
                "HintWindow_Shadow_Rounding=5\nHintWindow_Shadow_Width=3\n");
    }
    struct TRemove {
        QString File;
        ~TRemove() { QFile::remove(File); }
    } remove{file};
    hint->SetShowWindowShadow(true);
    ASSERT_NE(hint->Local_Shadow_Settings().Alpha, 77);
    ASSERT_TRUE(themes->UpdateThemesList());
    themes->Host().Update_ApplicationThemeSubMenu();

    QMenu* menu = Main->Actions().Menu(QStringLiteral("MainMenu_Theme"));
    ASSERT_NE(menu, nullptr);
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->statusTip() == QLatin1String("HintShadow"))
            entry = a;
    ASSERT_NE(entry, nullptr) << "the theme is not in the Theme menu";
    entry->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return hint->Local_Shadow_Settings().Alpha == 77; }, 5000))
        << "the hint window did not take the theme's shadow";
    EXPECT_FALSE(hint->ShowWindowShadow());
    EXPECT_EQ(hint->Local_Shadow_Settings().Rounding, 5);
    EXPECT_EQ(hint->Local_Shadow_Settings().Width, 3);
}

// Runs Action, which opens a modal window, and Visit on that window from
// inside the window's own event loop once Ready says it is up; Visit closes
// it (after 20 s the window is closed whatever Visit did). True when the
// action returned.
template <class TWindow>
bool RunModal(QAction* Action, const std::function<bool(TWindow*)>& Ready, const std::function<void(TWindow*)>& Visit) {
    bool returned = false, visited = false;
    QElapsedTimer since;
    since.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* w = qobject_cast<TWindow*>(QApplication::activeModalWidget());
        if (!w)
            return;
        if (!visited && Ready(w)) {
            visited = true;
            Visit(w);
        } else if (since.elapsed() > 20000) {
            w->hide();
        }
    });
    watch.start(50);
    QTimer::singleShot(0, [&] {
        Action->trigger();
        returned = true;
    });
    TProgramHarness::RunUntil([&] { return returned; }, 30000);
    EXPECT_TRUE(visited) << "the modal window did not come up";
    return returned;
}

// "About..." shows the about box modally; Escape closes it.
TEST_F(TProgramMainWindowHooksTest, AboutOpensTheAboutBoxAndEscapeClosesIt) {
    QAction* about = Entry("Action_AboutMarlith2");
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return about->isEnabled(); }, 5000));
    QString title, version;
    bool closedByEscape = false;
    EXPECT_TRUE(RunModal<TForm_AboutDialog_Marlith2>(
        about, [](TForm_AboutDialog_Marlith2* Box) { return Box->isVisible() && Box->FormAlphaValue() == 255; },
        [&](TForm_AboutDialog_Marlith2* Box) {
            title = Box->windowTitle();
            version = Box->VersionText();
            QTest::keyClick(Box, Qt::Key_Escape);
            closedByEscape = TProgramHarness::RunUntil([Box] { return !Box->isVisible(); }, 5000);
        }));
    EXPECT_EQ(title, QStringLiteral("About"));
    EXPECT_TRUE(version.startsWith(QStringLiteral("Version: "))) << version.toStdString();
    EXPECT_TRUE(closedByEscape) << "Escape did not close the about box";
}

// "Copy project..." opens the copy dialog on the open project and lists its
// project file.
TEST_F(TProgramMainWindowHooksTest, CopyProjectOpensTheCopyDialogOnTheOpenProject) {
    const QString project = ProjectFile(QStringLiteral("copy"), QStringLiteral("Copied"));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    QAction* copy = Entry("Action_Project_Export_CopyProject");
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return copy->isEnabled(); }, 5000));
    QStringList listed;
    EXPECT_TRUE(RunModal<TForm_Export_CopyProject>(
        copy, [](TForm_Export_CopyProject* D) { return !D->Frame_Export_CopyProject->Entries().empty(); },
        [&](TForm_Export_CopyProject* D) {
            for (const TCopyProjectEntry& e : D->Frame_Export_CopyProject->Entries())
                listed << QFileInfo(e.FileName).fileName();
            D->close();
        }));
    EXPECT_EQ(listed, QStringList{QFileInfo(project).fileName()});
}

// A picture whose texture cache file went away is prepared again by the
// main window's pass and loads from the new file.
TEST_F(TProgramMainWindowHooksTest, ARemovedTextureCacheFileIsRebuilt) {
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return scene->Renderer()->Renderer_Initialized(); }, 30000));
    const QString folder = ShowFolder(QStringLiteral("cachefile"));
    const QString picture = TProgramHarness::PlainPicture(folder + QStringLiteral("/cached.png"),
                                                          qRgba(200, 40, 40, 255), QSize(256, 128));
    ASSERT_FALSE(picture.isEmpty());
    constexpr int32_t Address = 5;
    TCommandListmanager* lists = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Cached.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                     {TProgramHarness::PictureLoadCommand(picture, Address, 51, Second, 20 * Second)},
                                     lists));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TQuovanta_ObjectDevice* device = scene->GetQuovanta_ObjectDevice(Address);
    ASSERT_TRUE(device && device->QuovantaDrawer());
    TZRL_D3D_Image* image = device->QuovantaDrawer()->ScreenImage();
    gmm->SetPlayPosition(2 * Second);
    gmm->SetStatus(msPaused);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image->ObjectLoaded(); }, 30000));
    ASSERT_EQ(GlobalImageDateiManager()->ImageDateiCount(), 1);
    TZRL_Bitmap* source = GlobalImageDateiManager()->ImageDatei(0)->Image();
    const QString cacheFile = source->TempBufferFileName();
    ASSERT_TRUE(QFile::exists(cacheFile));

    // The object goes, the cache file is removed, the object comes back.
    gmm->SetPlayPosition(0);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image->ObjectLoaded(); }, 30000));
    ASSERT_TRUE(QFile::remove(cacheFile));
    gmm->SetPlayPosition(2 * Second);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return QFile::exists(cacheFile); }, 30000))
        << "the cache file was not made again\n" << Get_Log().right(3000).toStdString();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return image->ObjectLoaded(); }, 30000))
        << "the object did not load from the new cache file\n" << Get_Log().right(3000).toStdString();
}

// Screen > "No borders when maximized" switches the scene manager's state,
// which the check mark shows and the manager's settings keep; while it is
// on, the maximised main window shows without its frame and gets it back
// when it is not maximised or the entry is switched off.
TEST_F(TProgramMainWindowHooksTest, NoBordersWhenMaximizedTakesTheMaximisedMainWindowsFrame) {
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    QAction* entry = Entry("Action_Screen_NoBorders_Maximized");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isCheckable());
    const bool initially = scene->NoBordersIfMaximized();
    const auto frameless = [&] { return bool(Main->windowFlags() & Qt::FramelessWindowHint); };
    ASSERT_FALSE(frameless()) << "the main window starts with its frame";
    // Starts from the entry switched off, the window not maximised.
    if (initially)
        entry->trigger();
    Main->showNormal();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !Main->isMaximized() && !entry->isChecked(); }, 5000));

    enum TStep { Toggle, Maximize, Restore };
    struct TCase {
        const char* Name;
        TStep Step;
        bool On;
        bool Frameless;
    };
    for (const TCase& c : {TCase{"maximised with the entry off", Maximize, false, false},
                           TCase{"the entry switched on while maximised", Toggle, true, true},
                           TCase{"back to normal", Restore, true, false},
                           TCase{"maximised again", Maximize, true, true},
                           TCase{"the entry switched off while maximised", Toggle, false, false},
                           TCase{"back to normal with the entry off", Restore, false, false},
                           TCase{"the entry switched on while not maximised", Toggle, true, false}}) {
        SCOPED_TRACE(c.Name);
        switch (c.Step) {
        case Toggle: entry->trigger(); break;
        case Maximize: Main->showMaximized(); break;
        case Restore: Main->showNormal(); break;
        }
        EXPECT_EQ(scene->NoBordersIfMaximized(), c.On);
        EXPECT_EQ(Main->UseFitClientRectToDesktopRect(), c.On);
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return entry->isChecked() == c.On; }, 5000))
            << "the check mark does not follow";
        // Shown again means exposed: a window made anew for its frame writes
        // its maximised state while unmapped, and with no window manager on
        // the test display that property's notice, handled after the next
        // step's showNormal, would make the window maximised again. The
        // notice comes before the exposure.
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] {
                return frameless() == c.Frameless && Main->isVisible() && Main->windowHandle() &&
                       Main->windowHandle()->isExposed();
            },
            5000))
            << "frameless " << frameless() << ", visible " << Main->isVisible() << ", maximised "
            << Main->isMaximized();
        // The settings keep the switch.
        scene->WriteGlobalSettings();
        EXPECT_EQ(GlobalSettings_ReadBool(QStringLiteral("Quovanta_Manager"), QStringLiteral("NoBordersIfMaximized"),
                                          !c.On),
                  c.On);
    }
    Main->showNormal();
    if (entry->isChecked() != initially)
        entry->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !frameless() && Main->isVisible(); }, 5000));
}

// The brightest channel inside the middle half of a picture (0..255).
int Brightest(const QImage& Picture) {
    int brightest = -1;
    for (int y = Picture.height() / 4; y < Picture.height() * 3 / 4; ++y)
        for (int x = Picture.width() / 4; x < Picture.width() * 3 / 4; ++x) {
            const QRgb c = Picture.pixel(x, y);
            brightest = std::max({brightest, qRed(c), qGreen(c), qBlue(c)});
        }
    return brightest;
}

using TProgramScreenKeysTest = test::TProgramOutputTest;

// Ctrl+B in the main window blacks the output out and brings it back, as
// the screen shows it.
TEST_F(TProgramScreenKeysTest, CtrlBBlacksTheOutput) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    test::EndStartLogo(*Renderer);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; },
                                          30000));
    Scene->SetDisplay_PlayStatus(false);
    // As the operator works: a show open whose global track gives a grey
    // background, the entry enabled.
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(ShowFolder(QStringLiteral("blackscreen")) + QStringLiteral("/Black.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TControlSpurControl"), 40}}, {}, commands));
    {
        TCommandListAccessGuard access(commands, true);
        auto* background = NewCommand<TQuovantaGlobalFadeBackgroundColorCommand>(commands);
        background->SetAddress(0);
        background->SetStartZeit(0);
        background->SetDauer(0);
        for (int32_t i = 0; i < 3; ++i)
            background->SetValue(i, 0.6f);
    }
    CommandsEdited(commands);
    int shown = -1;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (shown = Brightest(GrabOutput())) >= 120; }, 15000))
        << "the output shows no grey background (brightest " << shown << ")";
    QAction* black = Main->Actions().Action(QStringLiteral("Action_quovanta_Toggle_BlackScreen"));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return black->isEnabled(); }, 10000));

    QTest::keyClick(Main, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (shown = Brightest(GrabOutput())) <= 2; }, 15000))
        << "Ctrl+B left the output at brightest " << shown;
    EXPECT_TRUE(Renderer->FBlendOutScreen.load());
    QTest::keyClick(Main, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (shown = Brightest(GrabOutput())) >= 120; }, 15000))
        << "a second Ctrl+B did not bring the output back (brightest " << shown << ")";
}

// A style chosen while the show plays restyles the program's windows while
// the output goes on: the renderer's complete lock (which parks its frame
// thread and object loader) is not taken, the frame thread is not parked and
// begins frames while the windows take the new style, and the show plays on
// after the switch.
TEST_F(TProgramScreenKeysTest, AStyleChosenWhileTheShowPlaysLeavesTheOutputDrawing) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(ShowFolder(QStringLiteral("styleplaying")) + QStringLiteral("/Style.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TControlSpurControl"), 40}}, {}, commands));
    TGlobalMediaManager* media = Harness.Program().MediaManager();
    media->SetPlayPosition(Second);
    media->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return media->Status() == msPlaying; }, 10000));
    const auto framesGoOn = [&] {
        const int64_t from = Renderer->RenderFrameNr.load();
        return TProgramHarness::RunUntil([&] { return Renderer->RenderFrameNr.load() - from >= 3; }, 10000);
    };
    ASSERT_TRUE(framesGoOn()) << "the output draws no frames";

    const QString other = OtherStyle();
    ASSERT_FALSE(other.isEmpty()) << "no second style";
    QAction* entry = StyleMenuEntry(*Main, other);
    ASSERT_NE(entry, nullptr);
    // While the windows take the style (in the pass's own call of the
    // installed switch) the frame thread, not held, begins a frame within
    // a few milliseconds; it is given up to ten seconds.
    bool switched = false, parked = true;
    int32_t held = -1;
    int64_t framesWhileSwitching = -1;
    const std::function<bool(const QString&)> setStyle = Main->PassHooks.SetStyle.Function();
    ASSERT_TRUE(setStyle);
    Main->PassHooks.SetStyle = [&](const QString& Name) {
        switched = true;
        held = Renderer->Complete_CS_Counter.load();
        parked = Renderer->FRenderThread->InActive_Because_CriticalSection_Complete_Event.IsSet();
        const int64_t from = Renderer->RenderFrameNr.load();
        for (int i = 0; i < 2000 && Renderer->RenderFrameNr.load() - from < 2; ++i)
            QThread::msleep(5);
        framesWhileSwitching = Renderer->RenderFrameNr.load() - from;
        return setStyle(Name);
    };
    entry->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return StyleManager().ActiveStyleName() == other; }, 10000))
        << "active " << StyleManager().ActiveStyleName().toStdString();
    ASSERT_TRUE(switched) << "the style was set without the pass's switch";
    EXPECT_EQ(held, 0) << "the renderer's complete lock was held while the windows took the style";
    EXPECT_FALSE(parked) << "the frame thread was parked during the switch";
    EXPECT_GE(framesWhileSwitching, 2) << "no frames begun while the windows took the style";
    EXPECT_EQ(Renderer->Complete_CS_Counter.load(), 0);
    // The show plays on.
    const int64_t at = media->GetPlayPosition();
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return media->Status() == msPlaying && media->GetPlayPosition() > at + Second / 10; }, 10000))
        << "status " << int(media->Status()) << " at " << media->GetPlayPosition() << " from " << at;
    EXPECT_TRUE(framesGoOn()) << "the output drew no frames after the switch";
    media->SetStatus(msStopped);
}

// "Freeze on mouse-moving locator in editor": dragging the locator over a
// track with the mouse freezes the output on its first move, and only with
// the setting on.
TEST_F(TProgramScreenKeysTest, DraggingTheLocatorFreezesTheOutputWhenSetTo) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(ShowFolder(QStringLiteral("locatorfreeze")) + QStringLiteral("/Drag.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TControlSpurControl"), 60}}, {}, commands));
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    TCustomSpurControl* track = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (track = timeline->Tracks(0)) && track->isVisible(); }, 10000));
    Scene->SetGlobalFreezeScreenMode(rfmImmediate);
    Scene->SetGlobalFreezeScreenTimeOutMS(60000);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        Scene->SetGlobalFreezeScreenEnabledForMouseMove(on);
        // Opening the show froze the output until it was loaded.
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !Renderer->FFreezeScreenInProgress.load(); }, 30000));
        const QPoint from = track->mapToGlobal(QPoint(track->width() / 3, track->height() / 2));
        X.MoveTo(from.x(), from.y());
        TProgramHarness::RunUntil([] { return false; }, 200);
        X.LeftButton(true);
        // A freeze taken while the show stands ends as soon as the output
        // has what it shows, which on a slow build can come between two
        // looks: it is looked for during the drag as well as after it.
        const auto freezing = [&] { return Renderer->FFreezeScreenInProgress.load(); };
        bool froze = false;
        for (int step = 1; step <= 8; ++step) {
            froze = TProgramHarness::RunUntil(freezing, 50) || froze;
            X.MoveTo(from.x() + 10 * step, from.y());
        }
        froze = TProgramHarness::RunUntil(freezing, 3000) || froze;
        X.LeftButton(false);
        EXPECT_EQ(froze, on);
        EXPECT_NE(Harness.Program().MediaManager()->GetPlayPosition(), 0) << "the locator did not move";
        if (froze) {
            Renderer->EndFreezeScreen(0, rfmImmediate);
            EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !Renderer->FFreezeScreenInProgress.load(); }, 10000));
        }
    }
}

// Two screens side by side on the test's display.
class TTwoScreens final : public TMonitorProvider {
public:
    TMonitorList Monitors() const override {
        TMonitorInfo left, right;
        left.Bounds = left.WorkArea = QRect(0, 0, 640, 480);
        left.Name = QStringLiteral("left");
        right.Bounds = right.WorkArea = QRect(640, 0, 640, 480);
        right.Name = QStringLiteral("right");
        return {left, right};
    }
};

// A fullscreen multi-head output over two screens: a double-click on the
// second screen's head window leaves fullscreen, as one on the output
// window does.
TEST_F(TProgramScreenKeysTest, ADoubleClickOnAHeadWindowLeavesFullscreen) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    SetMonitorProvider(std::make_shared<TTwoScreens>());
    struct TRestore {
        ~TRestore() { SetMonitorProvider(nullptr); }
    } restore;
    auto* presets = RendererPresetManager(Renderer);
    ASSERT_NE(presets, nullptr);
    int32_t index = -1;
    ASSERT_TRUE(presets->ExistsPreset(QStringLiteral("KTR 2-heads: Hardedge Left and right"), &index, nullptr));
    presets->SetCurrentPreset(presets->GetPresets(index));
    Renderer->SetUseMultiheadMode(true);
    Renderer->SetUseD3DMultiheadMode(true);
    Scene->SetFullScreen(true);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->FAdapterDeviceWindows.size() == 1; }, 30000))
        << "no head window for the second screen";
    auto* head = dynamic_cast<TZRL_QtRenderWindow*>(Renderer->FAdapterDeviceWindows[0].get());
    ASSERT_NE(head, nullptr);
    QWindow* window = head->Window();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return window->isExposed(); }, 10000));
    ASSERT_TRUE(Scene->FullScreen());
    const QRect r = X.WindowRect(uint32_t(window->winId()));
    ASSERT_TRUE(X.Click(r.center().x(), r.center().y(), 2));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !Scene->FullScreen(); }, 10000))
        << "the double-click on the head window did not leave fullscreen";
    Renderer->SetUseD3DMultiheadMode(false);
    Renderer->SetUseMultiheadMode(false);
}

// The sound devices a stopped show leaves open are released after a while
// of rest, but not while the scene output is on and full screen: the show
// is live there, and its next start finds them open.
TEST_F(TProgramScreenKeysTest, AFullscreenOutputKeepsTheSoundDevicesOpenThroughAStop) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    ASSERT_TRUE(Scene->Enabled());
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    auto* sound = dynamic_cast<TDirectSoundManager*>(gmm->DirectSoundManager());
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(gmm->Status(), msStopped);

    // Windowed, the devices go after their rest; how long that takes is the
    // measure for the full-screen case.
    ASSERT_FALSE(Scene->FullScreen());
    ASSERT_TRUE(sound->CheckInitialization(-1, false));
    QElapsedTimer rest;
    rest.start();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !sound->Initialized(); }, 30000))
        << "the windowed output's stopped show kept the sound devices";
    const qint64 released = rest.elapsed();

    Scene->SetFullScreen(true);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Scene->FullScreen(); }, 10000));
    ASSERT_TRUE(sound->CheckInitialization(-1, false));
    TProgramHarness::RunFor(int(2 * released + 1000));
    EXPECT_TRUE(sound->Initialized()) << "the sound devices were released under the full-screen output";

    // Back in its window the output lets them go again.
    Scene->SetFullScreen(false);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !Scene->FullScreen(); }, 10000));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !sound->Initialized(); }, 30000))
        << "the sound devices stayed open after the output left full screen";
}

} // namespace programmainwindowhooks
} // namespace marlith
