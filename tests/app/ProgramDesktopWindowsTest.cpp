// The program started in this process with its windows on the X display, as
// a newcomer meets it on a desktop: every window and dialog of the menus
// opens within the screen (a full-HD one and a small 1280 x 720 one),
// shows its content and has nothing on it cut (tools/screens.sh keeps their
// pictures);
// so does every command editor the timeline opens (a double-click on a
// command of each kind);
// the close question of a paused show answers its own default when nobody
// answers; the system check finds the session's sound server.

#include "app/OutputRenderer.h"
#include "app/ProgramForms.h"
#include "app/WindowManagerWiring.h"
#include "control/KTR_WebServer.h"
#include "control/forms/Form_KTR_HTTP_Server.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/Globale_Definitionen.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/forms/Form_Info.h"
#include "core/ZRLIniFile.h"
#include "editor/forms/windows/WindowManager.h"
#include "core/Monitors.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "editor/forms/settings/ProjektSettings_DLG.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "editor/x11/ClippedWidgets.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "network/shownet/forms/Form_KTR_NETServer.h"
#include "scene/forms/Form_QuovantaOutput.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "multihead/forms/ZRL_BezierEditor_Frame.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "control/Control_Commands.h"
#include "support/ProgramFixture.h"
#include "timeline/forms/CustomSpurControl.h"
#include "ui/forms/KTRDialogMessage.h"

#include <QCheckBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QScreen>
#include <QSet>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QMenu>
#include <QTcpSocket>
#include <QPushButton>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace marlith {
namespace programdesktopwindows {

using test::TProgramHarness;

constexpr int64_t Second = 10'000'000;

// One monitor of the given size, its work area without a 30-pixel panel at
// the top (as a desktop's top bar takes it).
class TSizedMonitor final : public TMonitorProvider {
public:
    explicit TSizedMonitor(QSize Size) : fSize(Size) {}
    TMonitorList Monitors() const override {
        TMonitorInfo m(QRect(QPoint(0, 0), fSize), QRect(0, 30, fSize.width(), fSize.height() - 30));
        m.Primary = true;
        return {m};
    }

private:
    QSize fSize;
};

class TProgramDesktopWindowsTest : public test::TProgramTest {
protected:
    void TearDown() override {
        SetMonitorProvider(nullptr);
        test::TProgramTest::TearDown();
    }
    // Opens the dialog behind a menu entry and waits until it shows.
    template <class T> T* OpenFromMenu(const char* Action) {
        QAction* entry = Entry(Action);
        if (!entry)
            return nullptr;
        entry->trigger();
        T* found = nullptr;
        TProgramHarness::RunUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
                        found = t;
                return found != nullptr;
            },
            10000);
        return found;
    }
};

std::string Describe(const QWidget* W) {
    return (W->objectName() + QStringLiteral(" \"") + W->windowTitle() + QLatin1Char('"')).toStdString();
}

std::string Describe(const QRect& R) {
    return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height()).toStdString();
}

// Shown from a place partly off the screen, the window comes up inside the
// work area, at least as large as its content needs.
void ExpectOpensWithin(QWidget* Window, const QRect& Work) {
    SCOPED_TRACE(Describe(Window));
    Window->hide();
    Window->move(Work.right() - 80, Work.bottom() - 40);
    Window->show();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return Window->isVisible() && Window->windowHandle() && Window->windowHandle()->isExposed(); },
        10000));
    TProgramHarness::RunFor(50);
    const QRect frame = Window->frameGeometry();
    EXPECT_TRUE(Work.contains(frame)) << Describe(frame) << " outside " << Describe(Work);
    const QSize need = Window->minimumSizeHint();
    if (need.isValid() && need.width() <= Work.width() && need.height() <= Work.height()) {
        EXPECT_GE(Window->width(), need.width()) << "content cut";
        EXPECT_GE(Window->height(), need.height()) << "content cut";
    }
}

// Nothing on the window cut (ClippedWidgets); at the full-HD size its
// picture goes into MARLITH_SCREENS_DIR when given (tools/screens.sh), in
// the program's own style.
void ExpectWhole(QWidget* Window, QSize Screen, const QString& Name = QString()) {
    const QStringList cut = test::ClippedWidgets(Window);
    EXPECT_TRUE(cut.isEmpty()) << Describe(Window) << ":\n  " << cut.join(QStringLiteral("\n  ")).toStdString();
    const QString dir = QString::fromLocal8Bit(qgetenv("MARLITH_SCREENS_DIR"));
    if (dir.isEmpty() || Screen.width() < 1920)
        return;
    // The grab takes what the screen shows where the window is: the window
    // comes in front first, so that no other window of the run covers it.
    Window->raise();
    TProgramHarness::RunFor(100);
    const QString name = (Name.isEmpty() ? Window->objectName() : Name).toLower();
    const QString file = QStringLiteral("%1/program_dark_%2.png").arg(dir, name);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(Window->winId()).save(file)) << file.toStdString();
}

// Triggers Entry and runs Check on the dialog it opens (modal or not), then
// closes that dialog; false when none opened within 10 s.
bool WithDialog(QAction* Entry, const std::function<void(QWidget*)>& Check) {
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before.insert(w);
    QWidget* seen = nullptr;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (seen)
            return;
        if (waited.elapsed() > 8000) {
            // Whatever else opened is named and closed, so that the entry
            // returns.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (!before.contains(w) && w->isVisible()) {
                    ADD_FAILURE() << "opened instead: " << w->metaObject()->className() << " " << Describe(w);
                    w->hide();
                }
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->isVisible() && qobject_cast<TFormKTRDialog*>(w) && w->windowHandle() &&
                w->windowHandle()->isExposed()) {
                seen = w;
                TProgramHarness::RunFor(50);
                Check(w);
                // Hidden, a modal dialog answers Cancel; a window of its own
                // shows again from its menu entry.
                w->hide();
                return;
            }
    });
    poll.start(20);
    Entry->trigger();
    TProgramHarness::RunUntil([&] { return seen != nullptr; }, 10000);
    poll.stop();
    return seen != nullptr;
}

TEST_F(TProgramDesktopWindowsTest, EveryWindowAndDialogOpensWithinTheScreen) {
    const QString folder = ShowFolder(QStringLiteral("desktopwindows"));
    TCommandListmanager* commands = nullptr;
    OpenShow(folder + QStringLiteral("/Desk.KTR_Project_Quovanta_Veldt"),
             {{QStringLiteral("TControlSpurControl"), 50}, {QStringLiteral("TWaveSpurControl"), 80}}, {}, commands,
             60 * Second);
    ASSERT_NE(commands, nullptr);
    auto* global = OpenFromMenu<TForm_GlobalSettingsDLG>("Action_Project_GlobalSettings");
    ASSERT_NE(global, nullptr);
    auto* project = OpenFromMenu<TForm_ProjektSettingsDialog>("Action_Project_ProjectSettings");
    ASSERT_NE(project, nullptr);

    for (const QSize screen : {QSize(1920, 1080), QSize(1280, 720)}) {
        SCOPED_TRACE(Describe(QRect(QPoint(0, 0), screen)));
        SetMonitorProvider(std::make_shared<TSizedMonitor>(screen));
        const QRect work = CurrentMonitors().front().WorkArea;
        // The windows of their own (tool windows docked in the tools window
        // go with it).
        for (QWidget* w : app::ProgramForms().ArrangedForms())
            if (w && w != Main && w->isWindow()) {
                ExpectOpensWithin(w, work);
                ExpectWhole(w, screen);
                w->hide();
            }
        ExpectOpensWithin(project, work);
        ExpectWhole(project, screen);
        project->hide();
        // The show-network server's window of its own.
        ExpectOpensWithin(app::ProgramForms().Form_KTR_NETServer, work);
        ExpectWhole(app::ProgramForms().Form_KTR_NETServer, screen);
        app::ProgramForms().Form_KTR_NETServer->hide();

        // The dialogs the menus open, each opened with the pointer in the
        // work area's far corner, where the program places a dialog from.
        for (const char* action : {"Action_AboutMarlith2", "Action_Project_Export_WavetracksAsWaveFile",
                                   "Action_Project_Export_ProjectAsAVIfile", "Action_Project_Export_CopyProject",
                                   "Action_Screen_GlobalWarp_Edit"}) {
            SCOPED_TRACE(action);
            QCursor::setPos(work.bottomRight() - QPoint(2, 2));
            QAction* entry = Entry(action);
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(TProgramHarness::RunUntil([&] { return entry->isEnabled(); }, 5000)) << "disabled";
            const bool opened = WithDialog(entry, [&](QWidget* Dialog) {
                const QRect frame = Dialog->frameGeometry();
                EXPECT_TRUE(work.contains(frame)) << Describe(Dialog) << ": " << Describe(frame) << " outside "
                                                  << Describe(work);
                const QSize need = Dialog->minimumSizeHint();
                if (need.isValid()) {
                    EXPECT_TRUE(Dialog->width() >= need.width() && Dialog->height() >= need.height())
                        << Describe(Dialog) << ": content cut, " << Dialog->width() << "x" << Dialog->height()
                        << " for " << need.width() << "x" << need.height();
                }
                ExpectWhole(Dialog, screen);
                // The warp editor on full HD: its settings whole without
                // scrolling, the head's preview landscape.
                if (auto* editor = Dialog->findChild<TFrame_ZRL_BezierEditorBase*>(); editor && screen.height() >= 1080) {
                    EXPECT_FALSE(editor->ColumnScroll()->verticalScrollBar()->isVisible())
                        << Describe(Dialog) << ": the settings column scrolls at " << Dialog->width() << "x"
                        << Dialog->height();
                    EXPECT_GT(editor->PaintBox()->width(), editor->PaintBox()->height())
                        << "preview " << editor->PaintBox()->width() << "x" << editor->PaintBox()->height();
                }
            });
            EXPECT_TRUE(opened) << "no dialog opened";
        }


        // The global settings show every tab and every page without scrolling.
        global->hide();
        global->resize(global->ContentSize());
        ExpectOpensWithin(global, work);
        global->SelectMainPage(QStringLiteral("TabSheet_QuovantaSettings"));
        TProgramHarness::RunFor(50);
        for (QTabWidget* pages : {global->PageControl_GlobalSettings, global->PageControl_Quovanta_Settings}) {
            int right = 0;
            for (int i = 0; i < pages->count(); ++i)
                if (pages->isTabVisible(i))
                    right = std::max(right, pages->tabBar()->tabRect(i).right());
            EXPECT_LE(right, pages->tabBar()->width()) << pages->objectName().toStdString() << " cuts a tab";
        }
        if (screen.height() >= 1080)
            for (int i = 0; i < global->PageControl_GlobalSettings->count(); ++i) {
                if (!global->PageControl_GlobalSettings->isTabVisible(i))
                    continue;
                global->PageControl_GlobalSettings->setCurrentIndex(i);
                TProgramHarness::RunFor(20);
                ExpectWhole(global, screen,
                            QStringLiteral("settings_") + global->PageControl_GlobalSettings->widget(i)->objectName());
                EXPECT_FALSE(global->ScrollBox_Content->verticalScrollBar()->isVisible() ||
                             global->ScrollBox_Content->horizontalScrollBar()->isVisible())
                    << global->PageControl_GlobalSettings->tabText(i).toStdString() << " scrolls";
            }
        global->hide();
    }
}

// One command of the generated show of every editor kind: its section in
// the project file and the editor window a double-click on it opens.
struct TEditedCommand {
    const char* Name; // of its picture
    int32_t GUID;
    QStringList Lines;
    const char* Editor;
};

// The section of a command of class Type at Address from Start for Duration
// seconds, with More lines.
QStringList CommandLines(int Type, int32_t GUID, int32_t Address, int64_t Start, int64_t Duration,
                         const QStringList& More = {}) {
    return QStringList{QStringLiteral("Type=%1").arg(Type), QStringLiteral("CommandGUID=%1").arg(GUID),
                       QStringLiteral("Address=%1").arg(Address), QStringLiteral("StartTime=%1").arg(Start * Second),
                       QStringLiteral("Duration=%1").arg(Duration * Second)} +
           More;
}

// The track of Timeline that shows C and the point of it over C where the
// operator aims (the command's middle, within what the track shows);
// nullptr when no track shows it.
TCustomSpurControl* PointOver(TMehrSpurControl* Timeline, TCustomCommand* C, QPoint& At) {
    for (int32_t i = 0; i < Timeline->GetTrackCount(); ++i) {
        TCustomSpurControl* track = Timeline->Tracks(i);
        if (!track || !track->isVisible())
            continue;
        Timeline->ScrollInViewTrackNr(i);
        TProgramHarness::RunFor(20);
        const int x = track->PositionToPixel(C->StartZeit() + C->Dauer() / 2, false);
        const QRegion shown = track->visibleRegion();
        for (int y = 1; y < track->height(); y += 2)
            if (shown.contains(QPoint(x, y)) && track->CommandAtPos(QPoint(x, y)) == C) {
                At = QPoint(x, y);
                return track;
            }
    }
    return nullptr;
}

// Every command editor the timeline opens, as the operator opens it (a
// double-click on its command), comes up within the screen, shows its
// content and has nothing cut on any page; tools/screens.sh keeps a picture
// of each.
// A user arrangement stored on a larger desktop, activated from the Window
// menu on the small screen: the log window stored past the right edge of a
// monitor that is gone comes back whole in the work area at its stored
// size, and the main window's damaged entry (no width) keeps the main
// window's own rectangle, inside the work area too.
TEST_F(TProgramDesktopWindowsTest, AStoredArrangementFromALargerDesktopComesBackOnTheScreen) {
    SetMonitorProvider(std::make_shared<TSizedMonitor>(QSize(1280, 720)));
    const QRect work = CurrentMonitors().front().WorkArea;
    QWidget* log = app::ProgramForms().FormInfos;
    ASSERT_NE(log, nullptr);
    TWindowManager* wm = app::ProgramWindowManager();
    ASSERT_NE(wm, nullptr);
    {
        TZRLIniFile ini(TWindowManager::ConfigurationFileName(Path_Configuration(), 1));
        const QString s = TWindowManager::SectionName(1);
        ini.EraseSection(s);
        const auto entry = [&](const QString& Window, int Monitor, double L, double T, double R, double B) {
            ini.WriteBool(s, Window + QStringLiteral("Stored"), true);
            ini.WriteInteger(s, Window + QStringLiteral("State"), 0);
            ini.WriteBool(s, Window + QStringLiteral("IsVisible"), true);
            ini.WriteInteger(s, Window + QStringLiteral("Borderstyle"), bsSizeable);
            ini.WriteInteger(s, Window + QStringLiteral("Monitor"), Monitor);
            ini.WriteFloat(s, Window + QStringLiteral("Left"), L);
            ini.WriteFloat(s, Window + QStringLiteral("Top"), T);
            ini.WriteFloat(s, Window + QStringLiteral("Width"), R);
            ini.WriteFloat(s, Window + QStringLiteral("Height"), B);
            ini.WriteString(s, Window + QStringLiteral("DockedTo"), QString());
        };
        entry(QStringLiteral("FormInfos"), 2, 1.5, 0.2, 1.9, 0.6);
        entry(QStringLiteral("FormMehrspurEditor"), 0, 0.7, 0.1, 0.2, 0.9);
        ASSERT_TRUE(ini.UpdateFile());
    }
    GlobalSettings_GetIniFile()->WriteBool(TWindowManager::SectionName(1), QStringLiteral("Stored"), true);
    wm->RefreshUserSlotCaptions();
    QAction* activate = Entry("Action_WindowManager_Activate_User1");
    ASSERT_NE(activate, nullptr);
    ASSERT_TRUE(activate->isEnabled());
    activate->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return log->isVisible() && log->isWindow(); }, 10000));
    // The stored size, 0.4 by 0.4 of the work area (or the window's minimum
    // size when larger), moved in from the right.
    const QSize size(std::max(512, log->minimumWidth()), std::max(276, log->minimumHeight()));
    EXPECT_EQ(log->geometry(), QRect(QPoint(work.right() + 1 - size.width(), work.y() + 138), size))
        << Describe(log->geometry());
    EXPECT_TRUE(work.contains(log->frameGeometry())) << Describe(log->frameGeometry());
    EXPECT_TRUE(Main->isVisible());
    EXPECT_GT(Main->width(), 0);
    EXPECT_TRUE(work.contains(Main->frameGeometry())) << Describe(Main->frameGeometry());
    GlobalSettings_GetIniFile()->WriteBool(TWindowManager::SectionName(1), QStringLiteral("Stored"), false);
}

// The windows' places are stored by the program's close as the shares of
// the work area that its next start gives back (see
// AWindowStoredOffTheScreenOpensWholeInsideIt): the main window and the log
// window, each put by the operator at a place of its own, are stored there.
TEST_F(TProgramDesktopWindowsTest, TheCloseStoresThePlacesTheWindowsHave) {
    const QRect work = CurrentMonitors().front().WorkArea;
    struct TPlace {
        const char* Name;
        QRect Rect;
    };
    const std::vector<TPlace> places = {
        {"FormMehrspurEditor", QRect(work.x() + 40, work.y() + 30, work.width() / 2, work.height() / 2)},
        {"FormInfos", QRect(work.x() + work.width() / 2 + 20, work.y() + work.height() / 3, work.width() / 3,
                            work.height() / 2)},
    };
    TWindowManager* wm = app::ProgramWindowManager();
    ASSERT_NE(wm, nullptr);
    // The log window floats from the tools as the operator drags it out.
    if (TWmWindow* w = wm->FindByName(QStringLiteral("FormInfos")); w && !w->Floating())
        w->Float(places[1].Rect);
    for (const TPlace& p : places) {
        QWidget* w = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String(p.Name))
                w = top;
        ASSERT_NE(w, nullptr) << p.Name;
        w->showNormal();
        w->setGeometry(p.Rect);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return w->isVisible() && w->geometry() == p.Rect; }, 10000))
            << p.Name << ": " << Describe(w->geometry());
    }
    const QString file = TWindowManager::ConfigurationFileName(Path_Configuration(), -1);
    QString error;
    ASSERT_TRUE(Harness.Stop(error)) << error.toStdString();

    const TZRLIniFile stored(file);
    const QString s = TWindowManager::SectionName(-1);
    for (const TPlace& p : places) {
        SCOPED_TRACE(p.Name);
        const QString n = QLatin1String(p.Name);
        EXPECT_EQ(stored.ReadString(s, n + QStringLiteral("DockedTo"), QStringLiteral("?")), QString());
        const QRect& r = p.Rect;
        const std::pair<const char*, double> shares[] = {
            {"Left", double(r.x() - work.x()) / work.width()},
            {"Top", double(r.y() - work.y()) / work.height()},
            {"Width", double(r.x() + r.width() - work.x()) / work.width()},
            {"Height", double(r.y() + r.height() - work.y()) / work.height()},
        };
        for (const auto& [key, share] : shares)
            EXPECT_NEAR(stored.ReadFloat(s, n + QLatin1String(key), -1), share, 0.002) << key;
    }
}

// A program started on a 1280 x 720 monitor with the automatic arrangement
// of a larger desktop: the log window, stored floating on a monitor that is
// gone and reaching past its edge, opens whole inside the work area at its
// share of it.
class TProgramStartOnASmallerScreenTest : public TProgramDesktopWindowsTest {
protected:
    void SetUp() override {
        SetMonitorProvider(std::make_shared<TSizedMonitor>(QSize(1280, 720)));
        ASSERT_TRUE(QDir().mkpath(Path_Configuration()));
        TZRLIniFile ini(TWindowManager::ConfigurationFileName(Path_Configuration(), -1));
        const QString s = TWindowManager::SectionName(-1);
        ini.EraseSection(s);
        ini.WriteBool(s, QStringLiteral("FormInfosStored"), true);
        ini.WriteInteger(s, QStringLiteral("FormInfosState"), 0);
        ini.WriteBool(s, QStringLiteral("FormInfosIsVisible"), true);
        ini.WriteInteger(s, QStringLiteral("FormInfosBorderstyle"), bsSizeable);
        ini.WriteInteger(s, QStringLiteral("FormInfosMonitor"), 1);
        ini.WriteFloat(s, QStringLiteral("FormInfosLeft"), 0.75);
        ini.WriteFloat(s, QStringLiteral("FormInfosTop"), 0.5);
        ini.WriteFloat(s, QStringLiteral("FormInfosWidth"), 1.25);
        ini.WriteFloat(s, QStringLiteral("FormInfosHeight"), 0.9);
        ini.WriteString(s, QStringLiteral("FormInfosDockedTo"), QString());
        ASSERT_TRUE(ini.UpdateFile());
        GlobalSettings_WriteInteger(QLatin1String(GlobalSettingsSection), QStringLiteral("Windowmanager-Version"),
                                    WindowManagerVersion);
        TProgramDesktopWindowsTest::SetUp();
    }
};

TEST_F(TProgramStartOnASmallerScreenTest, AWindowStoredOffTheScreenOpensWholeInsideIt) {
    const QRect work = CurrentMonitors().front().WorkArea;
    QWidget* log = app::ProgramForms().FormInfos;
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return log->isVisible(); }, 10000));
    ASSERT_TRUE(log->isWindow()) << "the log window was docked";
    // Half the work area wide (at least its minimum size), 0.4 of it high.
    const QSize size(std::max(640, log->minimumWidth()), std::max(276, log->minimumHeight()));
    EXPECT_EQ(log->geometry(), QRect(QPoint(work.right() + 1 - size.width(), work.y() + 345), size))
        << Describe(log->geometry());
    EXPECT_TRUE(work.contains(log->frameGeometry())) << Describe(log->frameGeometry());
}

// Two 1280 x 720 monitors side by side, each with a 30-pixel bar on top.
class TTwoMonitors final : public TMonitorProvider {
public:
    TMonitorList Monitors() const override {
        TMonitorList list;
        for (int i = 0; i < 2; ++i) {
            TMonitorInfo m(QRect(1280 * i, 0, 1280, 720), QRect(1280 * i, 30, 1280, 690));
            m.Primary = i == 0;
            list.push_back(m);
        }
        return list;
    }
};

// The renderer's windowed output takes the place the automatic arrangement
// stored for it as the program starts: on its monitor, at its size; a place
// stored for a monitor that is gone, or off every monitor, brings the window
// whole onto a monitor at its stored size.
struct TOutputPlace {
    const char* Name;
    int Monitors;
    int Monitor;
    double Left, Top, Right, Bottom;
    QRect Expected;
};

void PrintTo(const TOutputPlace& Place, std::ostream* Out) { *Out << Place.Name; }

class TProgramOutputPlaceTest : public TProgramDesktopWindowsTest,
                                public ::testing::WithParamInterface<TOutputPlace> {
protected:
    void SetUp() override {
        const TOutputPlace& c = GetParam();
        if (c.Monitors == 2)
            SetMonitorProvider(std::make_shared<TTwoMonitors>());
        else
            SetMonitorProvider(std::make_shared<TSizedMonitor>(QSize(1280, 720)));
        ASSERT_TRUE(QDir().mkpath(Path_Configuration()));
        TZRLIniFile ini(TWindowManager::ConfigurationFileName(Path_Configuration(), -1));
        const QString s = TWindowManager::SectionName(-1);
        ini.EraseSection(s);
        const QString p = QStringLiteral("FormQuovantaOutput");
        ini.WriteBool(s, p + QStringLiteral("Stored"), true);
        ini.WriteInteger(s, p + QStringLiteral("State"), wsNormal);
        ini.WriteBool(s, p + QStringLiteral("IsVisible"), true);
        ini.WriteInteger(s, p + QStringLiteral("Borderstyle"), bsSizeable);
        ini.WriteInteger(s, p + QStringLiteral("Monitor"), c.Monitor);
        ini.WriteFloat(s, p + QStringLiteral("Left"), c.Left);
        ini.WriteFloat(s, p + QStringLiteral("Top"), c.Top);
        ini.WriteFloat(s, p + QStringLiteral("Width"), c.Right);
        ini.WriteFloat(s, p + QStringLiteral("Height"), c.Bottom);
        ini.WriteString(s, p + QStringLiteral("DockedTo"), QString());
        ASSERT_TRUE(ini.UpdateFile());
        GlobalSettings_WriteInteger(QLatin1String(GlobalSettingsSection), QStringLiteral("Windowmanager-Version"),
                                    WindowManagerVersion);
        TProgramDesktopWindowsTest::SetUp();
    }
};

TEST_P(TProgramOutputPlaceTest, TheWindowedOutputOpensAtItsStoredPlace) {
    const TOutputPlace& c = GetParam();
    TFormQuovantaOutput* output = app::ProgramOutputForm();
    ASSERT_NE(output, nullptr) << "no output window on this display";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return output->isVisible(); }, 10000));
    ASSERT_FALSE(output->isFullScreen());
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return output->geometry() == c.Expected; }, 5000))
        << Describe(output->geometry()) << " instead of " << Describe(c.Expected);
    EXPECT_EQ(output->windowHandle()->geometry(), c.Expected) << Describe(output->windowHandle()->geometry());
    TWindowManager* wm = app::ProgramWindowManager();
    ASSERT_NE(wm, nullptr);
    EXPECT_EQ(wm->MonitorOf(output->geometry()), c.Monitor < c.Monitors ? c.Monitor : 0);
}

// A work area of 1280 x 690 from y 30: fractions 0.25 .. 0.75 across and
// 0.2 .. 0.8 down are 320, 168 and 640 x 414.
INSTANTIATE_TEST_SUITE_P(
    Places, TProgramOutputPlaceTest,
    ::testing::Values(TOutputPlace{"OnTheOnlyMonitor", 1, 0, 0.25, 0.2, 0.75, 0.8, QRect(320, 168, 640, 414)},
                      TOutputPlace{"OnTheSecondMonitor", 2, 1, 0.25, 0.2, 0.75, 0.8, QRect(1600, 168, 640, 414)},
                      TOutputPlace{"OnAMonitorThatIsGone", 1, 1, 0.25, 0.2, 0.75, 0.8, QRect(320, 168, 640, 414)},
                      TOutputPlace{"OffTheMonitorBelowRight", 1, 0, 1.5, 1.2, 2.0, 1.6, QRect(640, 444, 640, 276)},
                      TOutputPlace{"OffTheMonitorAboveLeft", 1, 0, -1.0, -0.8, -0.5, -0.4, QRect(0, 30, 640, 276)}),
    [](const ::testing::TestParamInfo<TOutputPlace>& Info) { return std::string(Info.param.Name); });

// The operator moves and resizes the windowed output; the arrangement saved
// as the program ends holds that place, and restoring it (as the next start
// does) brings the window back there after it was moved away.
TEST_F(TProgramDesktopWindowsTest, TheOutputMovedByTheOperatorComesBackThereFromTheSavedArrangement) {
    TWindowManager* wm = app::ProgramWindowManager();
    ASSERT_NE(wm, nullptr);
    TFormQuovantaOutput* output = app::ProgramOutputForm();
    ASSERT_NE(output, nullptr) << "no output window on this display";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return output->isVisible(); }, 10000));
    ASSERT_FALSE(output->isFullScreen());
    const QRect work = CurrentMonitors().front().WorkArea;
    const QRect placed(work.x() + 100, work.y() + 80, 560, 320);
    output->setGeometry(placed);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return output->windowHandle()->geometry() == placed; }, 5000))
        << Describe(output->windowHandle()->geometry());
    WindowManagerRequest.store(1);
    ASSERT_TRUE(wm->SaveWindowSettings(-1));
    output->setGeometry(QRect(work.x() + 300, work.y() + 200, 400, 240));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return output->geometry() != placed; }, 5000));
    WindowManagerRequest.store(2);
    ASSERT_TRUE(wm->RestoreWindowSettings(-1));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return output->geometry() == placed; }, 5000))
        << Describe(output->geometry()) << " instead of " << Describe(placed);
    EXPECT_EQ(output->windowHandle()->geometry(), placed) << Describe(output->windowHandle()->geometry());
}

// The maximised main window minimised by "Screen only" and brought back by
// its activation key comes back maximised.
TEST_F(TProgramDesktopWindowsTest, TheMaximisedMainWindowComesBackMaximisedFromScreenOnly) {
    Main->showMaximized();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Main->isMaximized(); }, 10000));
    QAction* screenOnly = Main->Actions().Action(QStringLiteral("Action_ScreenOnly"));
    QAction* activate = Main->Actions().Action(QStringLiteral("Action_ShortCut_ActivateMultitrackEditor"));
    ASSERT_NE(screenOnly, nullptr);
    ASSERT_NE(activate, nullptr);
    screenOnly->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Main->isMinimized(); }, 10000));
    activate->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Main->isVisible() && !Main->isMinimized(); }, 10000));
    EXPECT_TRUE(Main->isMaximized());
}

// The notification-area menu of the program's window manager (the test
// display has no notification area, so the menu is built here as the
// program builds it): the maximised main window minimised from it comes
// back maximised from its "Restore / Activate" and "Show main window".
TEST_F(TProgramDesktopWindowsTest, TheTrayMenuBringsTheMaximisedMainWindowBackMaximised) {
    TWindowManager* wm = app::ProgramWindowManager();
    ASSERT_NE(wm, nullptr);
    std::unique_ptr<QMenu> menu(BuildTaskbarIconMenu(Main->Actions(), *wm, nullptr));
    const auto entry = [&](const char* Text) {
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String(Text))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    for (const char* back : {"Restore / Activate", "Show main window"}) {
        SCOPED_TRACE(back);
        Main->showMaximized();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Main->isMaximized() && !Main->isMinimized(); }, 10000));
        ASSERT_NE(entry("Minimize / Hide"), nullptr);
        entry("Minimize / Hide")->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Main->isMinimized(); }, 10000));
        ASSERT_NE(entry(back), nullptr);
        entry(back)->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Main->isVisible() && !Main->isMinimized(); }, 10000));
        EXPECT_TRUE(Main->isMaximized());
    }
}

TEST_F(TProgramDesktopWindowsTest, EveryCommandEditorOpensWithinTheScreen) {
    const QString folder = ShowFolder(QStringLiteral("desktopeditors"));
    const QString clip = MakeShowClip(QStringLiteral("desktopeditors"), 50);
    ASSERT_FALSE(clip.isEmpty());
    // Each command for 2 s at address 0 of its track, from 2 s but where
    // another of its track lies; a wave clip's section carries GUID 31.
    const auto command = [](const char* Name, int Type, int32_t GUID, const char* Editor, int64_t Start = 2) {
        return TEditedCommand{Name, GUID, CommandLines(Type, GUID, 0, Start, 2), Editor};
    };
    const std::vector<TEditedCommand> edited{
        command("control", 9, 101, "marlith::TForm_ControlCommandEditor"),
        command("control_state", 95, 102, "marlith::TForm_ControlStateCommandsCommandEditor_DLG", 8),
        {"wave_clip", 31, TProgramHarness::WaveClipCommand(clip, 2 * Second, 2 * Second),
         "marlith::TForm_WaveReferenceCommandEditor"},
        command("load_object", 13, 103, "marlith::TForm_QuovantaObjectLoadObjectCommandEditor"),
        command("set_parameters", 27, 104, "marlith::TForm_QuovantaObjectSetParametersCommandEditor"),
        command("fade_parameters", 72, 105, "marlith::TForm_QuovantaObjectFadeParametersCommandEditor"),
        command("fade_position", 18, 106, "marlith::TForm_CustomSubtrackFadeValuesCommandEditor"),
        command("scene_fade_parameters", 86, 107, "marlith::TForm_CustomSubtrackFadeValuesCommandEditor"),
        command("light_mode", 55, 108, "marlith::TForm_QuovantaLightSetModeCommandEditor"),
        command("fog_mode", 76, 109, "marlith::TForm_QuovantaFogSetModeCommandEditor"),
        command("shader_fade_parameters", 121, 111, "marlith::TForm_QuovantaShaderFadeAllParametersCommandEditor"),
        command("modifier_load_object", 37, 112, "marlith::TForm_QuovantaModifierLoadObjectCommandEditor"),
        command("interactivity_limits", 190, 113, "marlith::TForm_InteractivityLimitsCommandEditor"),
        // A volume point of the wave track (a point: no duration of its own),
        // after the clip.
        {"volume_point", 114, CommandLines(3, 114, 0, 8, 0, {QStringLiteral("VolumeL=700"), QStringLiteral("VolumeR=900")}),
         "marlith::TForm_VolumeCommandEditor"},
        // The capture-input commands of the global track: two of them, each
        // with what it runs, over four input variables.
        {"capture_input_commands", 115,
         CommandLines(93, 115, 0, 2, 0,
                      {QStringLiteral("nElements=2"), QStringLiteral("Input_ID[0]=1"),
                       QStringLiteral("ExecuteString[0]=Goto 0:00:10.000"), QStringLiteral("InputVarNr[0]=2"),
                       QStringLiteral("Input_ID[1]=2"), QStringLiteral("ExecuteAtLifeEndString[1]=Pause"),
                       QStringLiteral("VariablesCount=4")}),
         "marlith::TForm_QuovantaSetCaptureCommandsCommandEditor"},
    };
    std::vector<QStringList> sections;
    for (const TEditedCommand& e : edited)
        sections.push_back(e.Lines);
    TCommandListmanager* commands = nullptr;
    OpenShow(folder + QStringLiteral("/Editors.KTR_Project_Quovanta_Veldt"),
             {{QStringLiteral("TControlSpurControl"), 60},
              {QStringLiteral("TWaveSpurControl"), 80},
              {QStringLiteral("TQuovantaObjectSpurControl"), 700},
              {QStringLiteral("TQuovantaGlobalSpurControl"), 120}},
             sections, commands, 60 * Second);
    ASSERT_NE(commands, nullptr);
    TQuovantaObjectSpurControl* objects = UnlockedTrack<TQuovantaObjectSpurControl>();
    ASSERT_NE(objects, nullptr);
    // Every row of the object track shown, as its "all rows" arrangement
    // shows them.
    objects->SubtrackArrangement_All(false);
    TQuovantaGlobalSpurControl* global = UnlockedTrack<TQuovantaGlobalSpurControl>();
    ASSERT_NE(global, nullptr);
    global->SubtrackArrangement_All(false);
    TMehrSpurControl* timeline = Timeline();
    timeline->SetPositionBereich(0, 20 * Second);

    for (const QSize screen : {QSize(1920, 1080), QSize(1280, 720)}) {
        SCOPED_TRACE(Describe(QRect(QPoint(0, 0), screen)));
        SetMonitorProvider(std::make_shared<TSizedMonitor>(screen));
        const QRect work = CurrentMonitors().front().WorkArea;
        for (const TEditedCommand& e : edited) {
            SCOPED_TRACE(e.Name);
            TCustomCommand* command = commands->CommandByGUID(e.GUID);
            ASSERT_NE(command, nullptr) << "not read from the project";
            QPoint at;
            TCustomSpurControl* track = PointOver(timeline, command, at);
            ASSERT_NE(track, nullptr) << "no track shows the command";
            // The mouse comes to the command (the command under it is the one
            // a double-click edits), then the double-click. Right after the
            // timeline scrolled a track into view one move may not be enough:
            // the hand goes on moving over the command (a pixel to and fro)
            // until the track takes it as the current one.
            QTest::mouseMove(track, at);
            int moves = 0;
            ASSERT_TRUE(TProgramHarness::RunUntil(
                [&] {
                    if (commands->ActualCommand() == command)
                        return true;
                    QTest::mouseMove(track, at + QPoint(++moves % 2, 0));
                    return false;
                },
                5000))
                << "the command under the mouse is not the current one: "
                << (commands->ActualCommand() ? commands->ActualCommand()->CommandDescription(false).toStdString()
                                              : "none")
                << " at " << at.x() << "," << at.y() << " of " << track->metaObject()->className();
            // The second press is the double-click; its release follows.
            QTest::mouseDClick(track, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseRelease(track, Qt::LeftButton, Qt::NoModifier, at);
            TForm_CustomCommandEditor* editor = nullptr;
            ASSERT_TRUE(TProgramHarness::RunUntil(
                [&] {
                    editor = CommandEditor_OpenForm();
                    return editor && editor->isVisible() && editor->windowHandle() &&
                           editor->windowHandle()->isExposed();
                },
                10000))
                << "the double-click opened no editor";
            EXPECT_STREQ(editor->metaObject()->className(), e.Editor);
            TProgramHarness::RunFor(50);
            const QRect frame = editor->frameGeometry();
            EXPECT_TRUE(work.contains(frame)) << Describe(frame) << " outside " << Describe(work);
            const QSize need = editor->minimumSizeHint();
            EXPECT_TRUE(editor->width() >= need.width() && editor->height() >= need.height())
                << "content cut, " << editor->width() << "x" << editor->height() << " for " << need.width() << "x"
                << need.height();
            // Every page whole, on the full-HD screen without scrolling and
            // with every tab in view; the picture shows the editor's first
            // page of its own (the comment page is every editor's).
            QTabWidget* pages = editor->PageControl_Editor;
            int own = -1;
            for (int i = pages->count() - 1; i >= 0; --i) {
                if (!pages->isTabVisible(i))
                    continue;
                if (pages->widget(i) != editor->TabSheet_Basics)
                    own = i;
                pages->setCurrentIndex(i);
                TProgramHarness::RunFor(20);
                const QStringList cut = test::ClippedWidgets(editor);
                EXPECT_TRUE(cut.isEmpty()) << "page \"" << pages->tabText(i).toStdString() << "\":\n  "
                                           << cut.join(QStringLiteral("\n  ")).toStdString();
                if (screen.height() >= 1080) {
                    EXPECT_FALSE(editor->ScrollBox_Pages->verticalScrollBar()->isVisible() ||
                                 editor->ScrollBox_Pages->horizontalScrollBar()->isVisible())
                        << "page \"" << pages->tabText(i).toStdString() << "\" scrolls";
                    // A list of its own on the page scrolls up and down at
                    // most: each of its entries shows whole across (once the
                    // list has been laid out in the page's size).
                    for (QScrollArea* list : pages->widget(i)->findChildren<QScrollArea*>())
                        if (list->isVisible()) {
                            EXPECT_TRUE(TProgramHarness::RunUntil(
                                [&] { return !list->horizontalScrollBar()->isVisible(); }, 2000))
                                << "page \"" << pages->tabText(i).toStdString() << "\": "
                                << list->objectName().toStdString() << " scrolls sideways";
                        }
                    int right = 0;
                    for (int t = 0; t < pages->count(); ++t)
                        if (pages->isTabVisible(t))
                            right = std::max(right, pages->tabBar()->tabRect(t).right());
                    EXPECT_LE(right, pages->tabBar()->width()) << "a tab out of view";
                }
            }
            pages->setCurrentIndex(own >= 0 ? own : 0);
            TProgramHarness::RunFor(20);
            ExpectWhole(editor, screen, QStringLiteral("editor_") + QLatin1String(e.Name));
            editor->hide();
            ASSERT_TRUE(TProgramHarness::RunUntil([] { return !CommandEditor_IsOpen(); }, 5000));
        }
    }
}

// The save question of a changed show shows its three buttons whole.
TEST_F(TProgramDesktopWindowsTest, TheSaveQuestionShowsEveryButtonWhole) {
    const QString folder = ShowFolder(QStringLiteral("savequestion"));
    TCommandListmanager* commands = nullptr;
    OpenShow(folder + QStringLiteral("/Changed.KTR_Project_Quovanta_Veldt"),
             {{QStringLiteral("TControlSpurControl"), 50}}, {}, commands, 60 * Second);
    ASSERT_NE(commands, nullptr);
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    show->SetFileDirty(true);

    QStringList captions;
    QStringList cut;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFormKTRDialogWithTimeOut* box = TKTRDialogWithTimeOut::ActiveBox();
        if (!box || !box->isVisible() || !captions.isEmpty())
            return;
        QCoreApplication::processEvents();
        for (QPushButton* b : {box->Button_IgnoreCancel, box->Button_YesOK, box->Button_NoCancel}) {
            if (b->isHidden())
                continue;
            captions << QString(b->text()).remove(QLatin1Char('&'));
            const QRect inBox(b->mapTo(box, QPoint(0, 0)), b->size());
            if (!box->rect().contains(inBox) || b->width() < b->sizeHint().width())
                cut << b->text();
        }
        // Cancel: the show stays open.
        box->Button_IgnoreCancel->click();
    });
    poll.start(10);
    QAction* close = Entry("Action_CloseProject");
    ASSERT_NE(close, nullptr);
    close->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !captions.isEmpty(); }, 10000)) << "no save question";
    poll.stop();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(", ")).toStdString() << " cut";
    EXPECT_NE(Main->ActiveProjekt(), nullptr);
    show->SetFileDirty(false);
}

// The edit entries follow the timeline's selection and the clipboard: Copy
// and Delete need selected commands, Paste a filled clipboard, grouping two
// selected commands of no common group.
TEST_F(TProgramDesktopWindowsTest, EditEntriesFollowTheSelectionAndTheClipboard) {
    const QString folder = ShowFolder(QStringLiteral("editentries"));
    TCommandListmanager* commands = nullptr;
    TCustomCommand* first = nullptr;
    TCustomCommand* second = nullptr;
    OpenShow(folder + QStringLiteral("/Edit.KTR_Project_Quovanta_Veldt"),
             {{QStringLiteral("TControlSpurControl"), 50}}, {}, commands, 60 * Second);
    ASSERT_NE(commands, nullptr);
    {
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        first = AddCommand<TControlCommand>(commands, 0, Second, Second);
        second = AddCommand<TControlCommand>(commands, 0, 4 * Second, Second);
        CommandsEdited(commands);
    }
    // Selected or not, as a click on the timeline leaves them.
    auto select = [&](bool Selected) {
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        const bool multi = commands->MultiSelect;
        commands->MultiSelect = true;
        for (TCustomCommand* c : {first, second})
            c->SetSelected(Selected);
        commands->MultiSelect = multi;
        CommandsEdited(commands);
    };
    // A show opens locked; the operator unlocks it for editing.
    QAction* unlock = Entry("Action_EditMode_UnLock");
    ASSERT_NE(unlock, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return unlock->isEnabled(); }, 5000));
    unlock->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Timeline()->SpurBearbeitungsModus() != SBM_Locked; }, 5000));
    QAction* copy = Entry("Action_Edit_Copy");
    QAction* paste = Entry("Action_Edit_Paste");
    QAction* group = Entry("Action_Edit_Group");
    QAction* clear = Entry("Action_Project_Clearclipboard");
    for (QAction* a : {copy, paste, group, clear})
        ASSERT_NE(a, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return clear->isEnabled() || !paste->isEnabled(); }, 5000));
    if (clear->isEnabled())
        clear->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !copy->isEnabled() && !paste->isEnabled(); }, 5000))
        << "copy " << copy->isEnabled() << ", paste " << paste->isEnabled() << " without selection and clipboard";
    EXPECT_FALSE(group->isEnabled());

    select(true);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return copy->isEnabled() && group->isEnabled(); }, 5000))
        << "copy " << copy->isEnabled() << ", group " << group->isEnabled() << " with two commands selected";
    EXPECT_FALSE(paste->isEnabled());
    copy->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return paste->isEnabled(); }, 5000)) << "the clipboard is filled";

    select(false);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !copy->isEnabled() && !group->isEnabled(); }, 5000));
    EXPECT_TRUE(paste->isEnabled());
}

// A paused show is not live: the close question's time-out gives its own
// default then, while a playing show keeps the safe answer (Cancel).
TEST_F(TProgramDesktopWindowsTest, ThePausedShowIsNotLiveForTheCloseQuestion) {
    const QString folder = ShowFolder(QStringLiteral("closepaused"));
    TCommandListmanager* commands = nullptr;
    OpenShow(folder + QStringLiteral("/Paused.KTR_Project_Quovanta_Veldt"),
             {{QStringLiteral("TControlSpurControl"), 50}}, {}, commands, 600 * Second);
    ASSERT_NE(commands, nullptr);
    TApplicationClose* close = InstalledApplicationClose();
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->ShowPlaying);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    EXPECT_FALSE(close->ShowPlaying());

    QAction* start = Entry("Action_Playback_Start_NoIcon");
    QAction* pause = Entry("Action_Playback_Pause_NoIcon");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(pause, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return start->isEnabled(); }, 5000));
    start->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000));
    EXPECT_TRUE(close->ShowPlaying());
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return pause->isEnabled(); }, 5000));
    pause->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPaused; }, 10000));
    EXPECT_FALSE(close->ShowPlaying());
}

// The web server's window offers the page that comes with the program and a
// way to choose another; enabled, the server answers "/" with that page.
TEST_F(TProgramDesktopWindowsTest, TheWebServerServesTheProgramsPageUntilAnotherIsChosen) {
    TFormKTR_HTTP_Server* web = app::ProgramForms().FormKTR_HTTP_Server;
    ASSERT_NE(web, nullptr);
    ASSERT_NE(web->Button_BrowsePage, nullptr);
    EXPECT_EQ(web->Button_BrowsePage->text(), QStringLiteral("Browse..."));
    const QString shipped = Path_ConfigurationRoot() + QStringLiteral("/Web/index.html");
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return web->Server().Settings().Page == shipped; }, 10000))
        << web->Server().Settings().Page.toStdString();
    EXPECT_EQ(web->Edit_Page->text(), shipped);
    TKTRWebServerSettings s = web->Server().Settings();
    s.Port = QStringLiteral("0");
    web->Server().SetSettings(s);
    web->CheckBox_Enabled->setChecked(true);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return web->Server().ServerPort() != 0; }, 10000))
        << "the server did not start";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, web->Server().ServerPort());
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
    socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    TProgramHarness::RunUntil(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState || answer.contains("</html>");
        },
        5000);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();
    EXPECT_TRUE(answer.contains("PlaybackStatus"));
    web->CheckBox_Enabled->setChecked(false);
}

// The session's PipeWire server is a sound device for the system check.
TEST_F(TProgramDesktopWindowsTest, TheSystemCheckFindsTheSessionSoundServer) {
    if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
        GTEST_SKIP() << "no PipeWire session (started by the test services)";
    QString text;
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            text = Get_Log() + QLatin1Char('\n') + test::ReadUtf16File(TProgramHarness::LogFile());
            return text.contains(QStringLiteral("System check: sound devices: PipeWire sound server"));
        },
        10000))
        << "the log has no such line";
    EXPECT_FALSE(text.contains(QStringLiteral("no sound devices found")));
}

} // namespace programdesktopwindows
} // namespace marlith
