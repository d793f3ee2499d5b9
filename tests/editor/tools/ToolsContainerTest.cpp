// The tool-window container with real tool windows, offscreen: docking by
// the window manager and by a dock drag, sorting of the pages, the page in
// front, shortcuts of the front window, and the arrangement stored and
// restored by the window manager.

#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "core/ZRLIniFile.h"
#include "editor/forms/tools/Form_KTRToolsContainer.h"
#include "editor/forms/windows/WindowManager.h"
#include "editor/tools/ToolWindowTestSupport.h"
#include "support/TestEnv.h"
#include "ui/WindowFramework.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;
using marlith::editortest::TProgramStateGuard;

namespace {

// Each test hands raw pointers of its own tool windows to one shown container and reads the result
// back through the tab widget, PageOf and FormOfPage. WindowManagerRequest and
// ToolWindowDragLockedUntil are global state, which the tests reset by hand wherever a later check
// depends on them. Docking only marks the pages as unsorted; IdleAction or SortPages puts them in
// order, so page numbers are looked up after that step. The window manager test wraps the same
// container and windows and sends their arrangement through a host with an ini file in a test
// folder.
std::unique_ptr<TFormKTRToolsWindow> Tool(const QString& Name, const QString& Caption) {
    auto t = std::make_unique<TFormKTRToolsWindow>(Name);
    t->setWindowTitle(Caption);
    t->resize(200, 150);
    return t;
}

// Lists the pages in tab order, including one whose tab is hidden, because count() takes no notice
// of visibility.
QStringList TabTexts(const TFormKTRToolsContainer& C) {
    QStringList texts;
    for (int i = 0; i < C.PageControl_ToolsWindow()->count(); ++i)
        texts << C.PageControl_ToolsWindow()->tabText(i);
    return texts;
}

// State stands before Container on purpose: members are built in order and destroyed in reverse,
// so the flags are set before the container exists and put back after it is gone. Tool windows are
// locals of the test body and die before the container, some of them still docked. A dying Qt
// widget leaves its parent, so the container does not delete them a second time.
struct TContainerFixture : ::testing::Test {
    TProgramStateGuard State;
    TFormKTRToolsContainer Container;
    void SetUp() override {
        // The drag test relies on this size: it aims at point 100, 100 inside the page control and
        // at a point 300 pixels beyond the right edge, which is x = 800 for a width of 500.
        Container.resize(500, 400);
        Container.show();
    }
};

} // namespace

TEST_F(TContainerFixture, PagesAreSortedCaseSensitivelyAndDuplicatesKeepTheirPages) {
    struct TCase {
        QStringList Captions;
        QStringList Sorted;
    };
    // Upper case sorts before lower case by character code: B is 66, a is 97, b is 98, which gives
    // Beta, alpha, beta. A sort that ignored case would put alpha first.
    for (const TCase& c : {TCase{{"B", "C", "A"}, {"A", "B", "C"}},
                           TCase{{"beta", "Beta", "alpha"}, {"Beta", "alpha", "beta"}},
                           TCase{{"Same", "Other", "Same"}, {"Other", "Same", "Same"}}}) {
        std::vector<std::unique_ptr<TFormKTRToolsWindow>> tools;
        for (const QString& caption : c.Captions) {
            // The size is read before the push, so the names run Form0, Form1, Form2 and two
            // windows with the same caption still have different names.
            tools.push_back(Tool(QStringLiteral("Form") + QString::number(tools.size()), caption));
            Container.DockToolWindow(tools.back().get());
        }
        ASSERT_EQ(Container.PageControl_ToolsWindow()->count(), c.Captions.size());
        EXPECT_TRUE(Container.NeedsSortPages());
        // The sort waits for the idle pass.
        Container.IdleAction(ProgramClockMS());
        EXPECT_FALSE(Container.NeedsSortPages());
        EXPECT_EQ(TabTexts(Container), c.Sorted) << c.Captions.join(QLatin1Char(',')).toStdString();
        // The tab texts alone would also look right if a sort moved the texts and left the pages
        // behind, so each page's window is compared with its tab as well.
        for (int i = 0; i < Container.PageControl_ToolsWindow()->count(); ++i)
            EXPECT_EQ(Container.FormOfPage(i)->windowTitle(), c.Sorted[i]);
        // The three cases share one container. Every window has to leave it before the vector
        // destroys the windows, and the next case counts its pages from zero.
        for (auto& t : tools)
            Container.UndockToolWindow(t.get(), QRect(10, 10, 200, 150));
        EXPECT_EQ(Container.PageControl_ToolsWindow()->count(), 0);
    }
}

TEST_F(TContainerFixture, DockingAndUndockingReparentsTheWindowAndAsksToSaveTheArrangement) {
    auto tool = Tool(QStringLiteral("FormA"), QStringLiteral("A"));
    tool->show();
    Container.DockToolWindow(tool.get());
    // A docked window is a child widget inside the container and no longer a top-level window.
    EXPECT_FALSE(tool->isWindow());
    EXPECT_EQ(Container.PageOf(tool.get()), 0);
    EXPECT_EQ(WindowManagerRequest.load(), 1);
    // The tool knows the container only as a dock site, so the comparison uses a pointer to that
    // base, whose address can differ from that of the whole object.
    EXPECT_EQ(TFormKTRToolsWindow::DockSiteOf(tool.get()), static_cast<TToolWindowDockSite*>(&Container));

    // Docking twice keeps one page.
    Container.DockToolWindow(tool.get());
    EXPECT_EQ(Container.PageControl_ToolsWindow()->count(), 1);

    // Cleared so that the 1 expected after the undocking can only come from the undocking and not
    // from the docking above.
    WindowManagerRequest.store(0);
    Container.UndockToolWindow(tool.get(), QRect(30, 40, 220, 160));
    EXPECT_TRUE(tool->isWindow());
    EXPECT_TRUE(tool->isVisible());
    EXPECT_EQ(tool->geometry().size(), QSize(220, 160));
    EXPECT_EQ(Container.PageControl_ToolsWindow()->count(), 0);
    // PageOf gives -1 for a window that has no page here.
    EXPECT_EQ(Container.PageOf(tool.get()), -1);
    EXPECT_EQ(WindowManagerRequest.load(), 1);
}

TEST_F(TContainerFixture, ADockDragOverThePagesDocksAndAFloatingDragFromATabUndocks) {
    auto tool = Tool(QStringLiteral("FormDrag"), QStringLiteral("Drag"));
    tool->move(600, 100);
    tool->show();
    // The dock calls take screen coordinates, so each point is mapped from its widget first.
    const QPoint over = Container.PageControl_ToolsWindow()->mapToGlobal(QPoint(100, 100));
    // Without a running drag DragObject() is null, as the locked drag below shows. The assertion
    // ends the test here before the next lines would use a null pointer.
    ASSERT_TRUE(tool->FormStartDock(tool->mapToGlobal(QPoint(5, 5))));
    tool->FormDockMove(over);
    ASSERT_FALSE(tool->DragObject()->Floating());
    tool->FormEndDock();
    EXPECT_EQ(Container.PageOf(tool.get()), 0);

    // Pulling the tab out: a click selects the page and locks the drag for
    // a second; after that the drag floats the window where it is dropped.
    QTabBar* tabs = Container.PageControl_ToolsWindow()->tabBar();
    const QPoint tab = tabs->tabRect(0).center();
    Container.PageControl_ToolsWindow()->setCurrentIndex(-1);
    Container.PageControl_ToolsWindow()->setCurrentIndex(0);
    // The lock is a point in time on the ProgramClockMS clock, not a duration: a value later than
    // now means that tabs cannot be dragged yet.
    EXPECT_GT(ToolWindowDragLockedUntil.load(), ProgramClockMS());
    QTest::mousePress(tabs, Qt::LeftButton, {}, tab);
    // The pointer travels 200 pixels down, far past Qt's usual drag threshold of 10, and still no
    // drag object appears while the lock lasts.
    QTest::mouseMove(tabs, tab + QPoint(40, 200));
    EXPECT_EQ(tool->DragObject(), nullptr);
    QTest::mouseRelease(tabs, Qt::LeftButton, {}, tab + QPoint(40, 200));
    EXPECT_EQ(Container.PageOf(tool.get()), 0);

    // Zero lies in the past for the lock, so the test need not wait for the second to run out.
    ToolWindowDragLockedUntil.store(0);
    const QPoint outside = Container.mapToGlobal(QPoint(Container.width() + 300, 50));
    ASSERT_TRUE(tool->FormStartDock(tabs->mapToGlobal(tab)));
    tool->FormDockMove(outside);
    // Outside the container the drag floats, and the drop then makes the tool a top-level window
    // again instead of docking it.
    ASSERT_TRUE(tool->DragObject()->Floating());
    tool->FormEndDock();
    EXPECT_TRUE(tool->isWindow());
    EXPECT_EQ(Container.PageControl_ToolsWindow()->count(), 0);
}

TEST_F(TContainerFixture, IdlePassBringsTheFirstVisibleWindowToTheFront) {
    auto a = Tool(QStringLiteral("FormA"), QStringLiteral("A"));
    auto b = Tool(QStringLiteral("FormB"), QStringLiteral("B"));
    auto c = Tool(QStringLiteral("FormC"), QStringLiteral("C"));
    for (auto* t : {a.get(), b.get(), c.get()}) {
        t->show();
        Container.DockToolWindow(t);
    }
    Container.IdleAction(ProgramClockMS());
    // A has to be in front before it is hidden; otherwise B could already be the current page and
    // the check below would show nothing.
    Container.PageControl_ToolsWindow()->setCurrentIndex(0);

    // The window manager hides A: its tab goes, B comes to the front.
    a->SetIsHiddenByWindowManager(true);
    a->hide();
    // The page stays and only its tab is hidden. Had the page been removed, index 0 would now be B
    // with a visible tab and this would be true.
    EXPECT_FALSE(Container.PageControl_ToolsWindow()->isTabVisible(0));
    Container.IdleAction(ProgramClockMS());
    EXPECT_EQ(Container.FormOfPage(Container.PageControl_ToolsWindow()->currentIndex()), b.get());

    // Shown again, A's tab returns.
    a->SetIsHiddenByWindowManager(false);
    a->show();
    // The tab returns with the show itself; no idle pass is needed in between.
    EXPECT_TRUE(Container.PageControl_ToolsWindow()->isTabVisible(0));
}

TEST_F(TContainerFixture, TheFrontWindowsMenuShortcutRunsWhileTheContainerHasTheFocus) {
    auto a = Tool(QStringLiteral("FormA"), QStringLiteral("A"));
    auto b = Tool(QStringLiteral("FormB"), QStringLiteral("B"));
    int ranA = 0, ranB = 0, ranPopup = 0;
    QMenu* menuA = a->menuBar()->addMenu(QStringLiteral("File"));
    QAction* actA = menuA->addAction(QStringLiteral("Refresh"));
    // Both windows use Ctrl+R, so the two counters tell which window received the key.
    actA->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    QObject::connect(actA, &QAction::triggered, [&] { ++ranA; });
    QMenu* menuB = b->menuBar()->addMenu(QStringLiteral("File"));
    QAction* actB = menuB->addAction(QStringLiteral("Refresh"));
    actB->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    QObject::connect(actB, &QAction::triggered, [&] { ++ranB; });
    // With this policy Qt offers the widget's own actions as its context menu. Clear is therefore
    // found among the actions of b and not in its menu bar, the second place a shortcut can come
    // from.
    b->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* popup = new QAction(QStringLiteral("Clear"), b.get());
    popup->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    b->addAction(popup);
    QObject::connect(popup, &QAction::triggered, [&] { ++ranPopup; });
    Container.DockToolWindow(a.get());
    Container.DockToolWindow(b.get());
    Container.SortPages();

    Container.PageControl_ToolsWindow()->setCurrentIndex(Container.PageOf(b.get()));
    // The key goes to the container itself, not to b, so b's action can run only if the container
    // passes the key on to its front page.
    QTest::keyClick(&Container, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(ranB, 1);
    EXPECT_EQ(ranA, 0);
    EXPECT_TRUE(Container.FormShortCut(Qt::Key_Delete, Qt::ShiftModifier));
    EXPECT_EQ(ranPopup, 1);
    EXPECT_FALSE(Container.FormShortCut(Qt::Key_Q, Qt::ControlModifier));

    Container.PageControl_ToolsWindow()->setCurrentIndex(Container.PageOf(a.get()));
    EXPECT_TRUE(Container.FormShortCut(Qt::Key_R, Qt::ControlModifier));
    EXPECT_EQ(ranA, 1);
    // A disabled item runs nothing.
    actA->setEnabled(false);
    // The result is the same as for an unknown key. B also has an enabled Ctrl+R, but a window
    // behind the front one is not tried instead.
    EXPECT_FALSE(Container.FormShortCut(Qt::Key_R, Qt::ControlModifier));
}

namespace {

// Keeps one ini object for its whole life, so what one WithGlobalSettings call writes is there for
// the next. The work runs before the call returns, and true reports that it was run.
struct TRealHost : TWmHost {
    QString Folder;
    std::unique_ptr<TZRLIniFile> Global;
    QStringList Lines;
    explicit TRealHost(const QString& AFolder)
        : Folder(AFolder), Global(std::make_unique<TZRLIniFile>(AFolder + QStringLiteral("/global.ini"))) {}
    bool MediaManagerPresent() const override { return true; }
    QString ConfigurationFolder() const override { return Folder; }
    bool WithGlobalSettings(const std::function<void(TZRLIniFile&)>& Work) override {
        Work(*Global);
        return true;
    }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    void Log(const QString& Text) override { Lines << Text; }
};

} // namespace

TEST_F(TContainerFixture, TheWindowManagerStoresAndRestoresDockingAndTheFrontPage) {
    const QString folder = marlith::test::TestHome() + QStringLiteral("/wm-tools");
    // Creates missing parent folders too, and succeeds when the folder is already there from an
    // earlier run.
    QDir().mkpath(folder);
    TRealHost host(folder);
    TWindowManager wm(host);
    auto a = Tool(QStringLiteral("FormA"), QStringLiteral("Alpha"));
    auto b = Tool(QStringLiteral("FormB"), QStringLiteral("Beta"));
    auto c = Tool(QStringLiteral("FormC"), QStringLiteral("Gamma"));
    TWmToolsContainerWindow container(&Container);
    TWmDockableWindow wa(a.get(), &Container, TWmKind::ToolWindow, 100);
    TWmDockableWindow wb(b.get(), &Container, TWmKind::ToolWindow, 101);
    TWmDockableWindow wc(c.get(), &Container, TWmKind::ToolWindow, 102);
    // The element type is spelled out because the pointers are of two different classes, from
    // which a plain braced list could not deduce a common one.
    for (TWmWindow* w : std::initializer_list<TWmWindow*>{&container, &wa, &wb, &wc})
        wm.Add(w);

    // Beta and Gamma docked, Beta in front; Alpha floats.
    wc.DockIntoTools();
    wb.DockIntoTools();
    a->setGeometry(40, 50, 240, 180);
    a->show();
    // Gamma was docked first, so sorting is what makes Beta page 0 and Gamma page 1.
    Container.SortPages();
    EXPECT_TRUE(wb.SelectOwnPage());
    EXPECT_EQ(wb.DockedTo(), QStringLiteral("PageControl_ToolsWindow"));
    // An empty name stands for a floating window; a docked one gives the name of the page control
    // that holds it.
    EXPECT_EQ(wa.DockedTo(), QString());
    ASSERT_TRUE(wm.SaveWindowSettings(-1));

    // Everything changes: Alpha docked, Gamma floating, Alpha in front.
    wa.DockIntoTools();
    wc.Float(QRect(300, 300, 200, 150));
    Container.SortPages();
    wa.SelectOwnPage();
    // Proves that the state now differs from the stored one, so the restore has to undock Alpha,
    // dock Gamma again and keep Beta.
    ASSERT_EQ(TabTexts(Container), (QStringList{"Alpha", "Beta"}));

    ASSERT_TRUE(wm.RestoreWindowSettings(-1));
    EXPECT_EQ(wb.DockedTo(), QStringLiteral("PageControl_ToolsWindow"));
    EXPECT_EQ(wc.DockedTo(), QStringLiteral("PageControl_ToolsWindow"));
    EXPECT_EQ(wa.DockedTo(), QString());
    EXPECT_TRUE(a->isWindow());
    // The test calls neither SortPages nor IdleAction after the restore, so the restore itself has
    // to leave the pages in order.
    EXPECT_EQ(TabTexts(Container), (QStringList{"Beta", "Gamma"}));
    EXPECT_EQ(Container.FormOfPage(Container.PageControl_ToolsWindow()->currentIndex()), b.get());
    EXPECT_TRUE(Container.TabsVisible());
}

namespace {

// A tool window that counts the wheel turns it takes, or lets them pass.
struct TWheelTool : TFormKTRToolsWindow {
    using TFormKTRToolsWindow::TFormKTRToolsWindow;
    int Turns = 0;
    bool Takes = true;
    void wheelEvent(QWheelEvent* Event) override {
        // Counted before the answer is given, so a refused turn counts too. An event left
        // unaccepted is passed by Qt to the parent widget, which leads back to the container.
        ++Turns;
        Event->setAccepted(Takes);
    }
};

bool TurnWheel(QWidget& Target) {
    // Qt counts wheel angles in eighths of a degree, so 120 is 15 degrees, one notch of a common
    // mouse wheel.
    QWheelEvent e(QPointF(5, 5), Target.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // A new event starts out accepted. Clearing the flag first makes a true result mean that some
    // handler took the turn.
    e.setAccepted(false);
    QApplication::sendEvent(&Target, &e);
    return e.isAccepted();
}

} // namespace

TEST_F(TContainerFixture, AWheelTurnOnTheContainerGoesToTheFrontWindowOnce) {
    TWheelTool a(QStringLiteral("FormA"));
    a.setWindowTitle(QStringLiteral("A"));
    TWheelTool b(QStringLiteral("FormB"));
    b.setWindowTitle(QStringLiteral("B"));
    for (TWheelTool* t : {&a, &b}) {
        t->show();
        Container.DockToolWindow(t);
    }
    Container.SortPages();
    Container.PageControl_ToolsWindow()->setCurrentIndex(Container.PageOf(&b));
    EXPECT_TRUE(TurnWheel(Container));
    EXPECT_EQ(b.Turns, 1);
    EXPECT_EQ(a.Turns, 0);

    // A window that leaves the turn alone gets it once; it comes back to the
    // container and is not handed round again.
    b.Takes = false;
    EXPECT_FALSE(TurnWheel(Container));
    // One more than the 1 counted above. A container that handed the returning turn to its front
    // window again would raise this to 3 or more.
    EXPECT_EQ(b.Turns, 2);
}
