/*
 * Checks how messages reach the operator: through the hint window, the status bar, the splash
 * screen and the log. The hint tests pass their own times and cursor positions in, so nothing
 * waits for real seconds or a real mouse. The main window tests share a fixture that installs the
 * window framework and the log hook. Where a line ends up depends on process-wide atomics such as
 * StartupFinished and ApplicationActive, so a test that changes one has to leave it as the next
 * test expects it. The last tests cover painting, the Carbon style and remote commands.
 */
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "core/MainThread.h"
#include "core/forms/Form_Info.h"
#include "editor/forms/tools/Form_HintText.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "support/TestEnv.h"
#include "ui/ApplicationStyles.h"
#include "ui/WindowFramework.h"
#include "ui/forms/RefreshWindows.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace marlith;
using marlith::test::WaitFor;

TEST(HintText, PreparationBreaksLongLinesAndCutsAtTheFirstEmptyLine) {
    // 130 characters in all. The break is expected after the blank that follows the full stop, and
    // that blank stays. The last case has 93 characters with the same ". " in it and stays on one
    // line, so a full stop alone does not cause a break.
    const QString longLine =
        QString(101, QLatin1Char('a')) + QStringLiteral(". ") + QString(27, QLatin1Char('b'));
    // With FirstParagraph set, the text ends before the first empty line, whether the breaks are
    // CR LF or LF. A line of blanks counts as empty too, but its blanks and the break before them
    // stay, which gives "Line one\r\n  ".
    struct Case {
        QString Text;
        bool FirstParagraph;
        QString Expected;
    } cases[] = {
        {QStringLiteral("First part.\r\n\r\nSecond part."), true, QStringLiteral("First part.")},
        {QStringLiteral("First part.\r\n\r\nSecond part."), false,
         QStringLiteral("First part.\r\n\r\nSecond part.")},
        {QStringLiteral("One\n\nTwo"), true, QStringLiteral("One")},
        {QStringLiteral("Line one\r\n  \r\nnext"), true, QStringLiteral("Line one\r\n  ")},
        {longLine, false,
         QString(101, QLatin1Char('a')) + QStringLiteral(". \r\n") + QString(27, QLatin1Char('b'))},
        {QString(90, QLatin1Char('a')) + QStringLiteral(". b"), false,
         QString(90, QLatin1Char('a')) + QStringLiteral(". b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormHintText::PrepareHintText(c.Text, c.FirstParagraph), c.Expected)
            << c.Text.toStdString();
}

TEST(HintText, FirstParagraphThenFullTextThenHidden) {
    StartupFinished.store(true);
    TFormHintText hint;
    // Stands in for the real mouse pointer, so that the place of the window and the check for
    // movement give the same result on each run.
    hint.CursorPos = [] { return QPoint(100, 100); };
    const QString text = QStringLiteral("Short hint.\r\n\r\nMore about it.");
    hint.SetHintText(text, true);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_FALSE(hint.IsFirstHint());
    EXPECT_EQ(hint.ActualHintText(), QStringLiteral("Short hint."));
    // The window opens 32 pixels right of and below the cursor: 100 + 32 = 132 on both axes.
    EXPECT_EQ(hint.geometry().topLeft(), QPoint(132, 132));
    // The full text is due 2000 ms after a direct show, so this recovers the moment of showing on
    // the window's own clock. The times below are counted from it.
    const int64_t t0 = hint.NextFullTextTime() - 2000;

    // Same text again, not direct: nothing changes.
    hint.SetHintText(text, false);
    EXPECT_EQ(hint.ActualHintText(), QStringLiteral("Short hint."));

    // One millisecond before the full text is due. This first look at the cursor does not count as
    // a movement, or the due time would go to t0 + 3999 and the next call would still show the
    // short text.
    hint.IdleAction(t0 + 1999);
    EXPECT_EQ(hint.ActualHintText(), QStringLiteral("Short hint."));
    hint.IdleAction(t0 + 2600); // 2 s later without mouse movement
    EXPECT_EQ(hint.ActualHintText(), text);
    EXPECT_TRUE(hint.isVisible());

    // 60 s after the text was last shown the window hides.
    hint.UpdateHintWindow(t0 + 2600 + 59000, false);
    // This call is 61.6 s after t0 and the window is still there, so the 60 s run from the change
    // to the full text and not from the first show.
    EXPECT_TRUE(hint.isVisible());
    hint.UpdateHintWindow(t0 + 2600 + 60000, false);
    EXPECT_FALSE(hint.isVisible());

    // An empty text hides at once, unless the window is to stay visible.
    hint.SetHintText(QStringLiteral("Again"), true);
    EXPECT_TRUE(hint.isVisible());
    hint.SetHintText(QString(), false);
    EXPECT_FALSE(hint.isVisible());
    hint.StayVisible = true;
    // The window was hidden by the step before, so with StayVisible a direct call brings it back
    // even without a text.
    hint.SetHintText(QString(), true);
    EXPECT_TRUE(hint.isVisible());
    StartupFinished.store(false);
}

TEST(HintText, MovingTheMouseClearsTheHint) {
    StartupFinished.store(true);
    TFormHintText hint;
    QPoint cursor(300, 300);
    // Captured by reference, so that assigning to cursor later moves the pointer the window sees.
    hint.CursorPos = [&cursor] { return cursor; };
    hint.SetHintText(QStringLiteral("Plain"), true);
    const int64_t t0 = hint.NextFullTextTime() - 2000;
    hint.IdleAction(t0 + 100); // learns the cursor position; the full text is pending
    cursor = QPoint(310, 300);
    hint.IdleAction(t0 + 1900); // moved while pending: postponed to 2 s from now
    EXPECT_EQ(hint.NextFullTextTime(), t0 + 3900);
    EXPECT_TRUE(hint.isVisible());
    // The cursor has rested since t0 + 1900 and the postponed time t0 + 3900 has passed, so the
    // full text comes now. A due time of 0 means that nothing is pending.
    hint.IdleAction(t0 + 4000); // full text shown, nothing pending any more
    EXPECT_EQ(hint.NextFullTextTime(), 0);
    // The same kind of movement has another effect now: with no full text pending it hides the
    // window and drops its text instead of postponing.
    cursor = QPoint(400, 300);
    hint.IdleAction(t0 + 4600);
    EXPECT_FALSE(hint.isVisible());
    EXPECT_TRUE(hint.NextHintText().isEmpty());
    StartupFinished.store(false);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallWindowFramework();
        SetLogHook(&LogMessage);
        ResetRefreshWindowsIfDue();
    }
    void TearDown() override {
        // Runs even when an ASSERT ends a test early. The splash test relies on StartupFinished
        // being false without setting it, and it leaves ApplicationActive false itself.
        StartupFinished.store(false);
        ApplicationActive.store(true);
    }
};

// Log lines are for the log; the status bar keeps what was said to the
// operator, whichever thread logs after it.
TEST_F(MainWindowTest, OperatorMessagesHoldTheStatusBarWhileLogLinesGoToTheLog) {
    TFormMehrspurEditor main;
    main.show();
    StartupFinished.store(true);

    // Goes straight to the panel and leaves no pending hint. The panel text gets a leading blank,
    // and CR and LF become one blank each, hence the two blanks after "show."; the tooltip keeps
    // the line breaks.
    main.SayToOperator(QStringLiteral("Saved show.\r\nAll of it."));
    EXPECT_FALSE(main.TempHintPending());
    EXPECT_EQ(main.StatusPanel_Hint()->text(), QStringLiteral(" Saved show.  All of it."));
    EXPECT_EQ(main.statusBar()->toolTip(), QStringLiteral("Saved show.\r\nAll of it."));

    // Lines of the main thread and of a worker: the refresh hook is there
    // for a pending message, but neither line becomes one.
    GlobalLog(QStringLiteral("BuildRenderGraph(A): tone.wav OK (0)"));
    EXPECT_EQ(RefreshHook.load(), &TFormMehrspurEditor::UpdateStatusBarTempHint);
    std::thread worker(
        [] { LogMessage(QStringLiteral("from worker"), false, QStringLiteral("Capture server"), false); });
    // Joined before the checks, so that the worker's line has surely been logged by then.
    worker.join();
    EXPECT_FALSE(main.TempHintPending());
    // Called by hand, as the refresh would do it. Had one of the two log lines become a pending
    // hint, it would replace the operator's message here.
    TFormMehrspurEditor::UpdateStatusBarTempHint();
    EXPECT_EQ(main.StatusPanel_Hint()->text(), QStringLiteral(" Saved show.  All of it."));

    // The same message twice sets the flag once.
    main.SetTempHint(QStringLiteral("same"));
    // Shows the first "same" and clears the flag. Without this call the check below could not tell
    // a new request from the first one.
    TFormMehrspurEditor::UpdateStatusBarTempHint();
    main.SetTempHint(QStringLiteral("same"));
    EXPECT_FALSE(main.TempHintPending());

    // While the window is hidden messages are not hints.
    main.hide();
    main.SetTempHint(QStringLiteral("while hidden"));
    EXPECT_FALSE(main.TempHintPending());
}

// The main window paints at the screen's pace, but the refresh during long
// work on the main thread (no event loop to paint what waits) paints at once,
// however short the time since the last paint.
TEST_F(MainWindowTest, ARefreshDuringLongWorkPaintsAtOnceWhateverThePaintPace) {
    TFormMehrspurEditor main;
    ASSERT_EQ(MainEditorWindow(), &main);
    auto* label = new QLabel(QStringLiteral("work"), &main);
    // Counts the paint events of the label and returns false, so that the label still receives
    // them and paints.
    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* Event) override {
            Count += Event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    label->installEventFilter(&paints);
    main.show();
    label->show();
    // The first paint comes through the event loop. Waiting for it keeps it out of the counts
    // below.
    ASSERT_TRUE(WaitFor([&] { return paints.Count > 0; }, 5000));
    for (int i = 0; i < 3; ++i) {
        const int before = paints.Count;
        label->setText(QStringLiteral("step %1").arg(i));
        RefreshWindowsNow();
        // Exactly one more paint: none would mean that the refresh was held back, two that it
        // painted twice. The rounds follow each other without an event loop in between.
        EXPECT_EQ(paints.Count, before + 1) << "refresh " << i;
    }
    // The label lives until main is destroyed, longer than paints, which was declared later and
    // goes first.
    label->removeEventFilter(&paints);
}

TEST_F(MainWindowTest, WorkersLoggingWhileTheMainWindowComesAndGoesNeverReachAFreedWindow) {
    // Takes the workers' lines off the splash path that applies before start-up has finished.
    StartupFinished.store(true);
    std::atomic<bool> running{true};
    std::atomic<int> lines{0};
    auto worker = [&] {
        while (running.load()) {
            LogMessage(QStringLiteral("line %1").arg(lines.fetch_add(1)), false, QStringLiteral("Worker"), false);
            std::this_thread::yield();
        }
    };
    std::thread w1(worker);
    std::thread w2(worker);
    for (int round = 0; round < 20; ++round) {
        auto main = std::make_unique<TFormMehrspurEditor>();
        main->show();
        const int before = lines.load();
        // At least 11 more lines are begun while this window exists. EXPECT and not ASSERT:
        // leaving the test here would destroy two threads that are not joined, which ends the
        // process.
        EXPECT_TRUE(WaitFor([&] { return lines.load() > before + 10; }, 10000));
        // The workers go on logging while the window is destroyed; this is the moment the test is
        // about.
        main.reset();
    }
    // Both workers use running and lines by reference, so they must have ended before these go out
    // of scope.
    running.store(false);
    w1.join();
    w2.join();
    EXPECT_EQ(TFormMehrspurEditor::Instance(), nullptr);
}

TEST_F(MainWindowTest, BeforeStartUpFinishedLinesGoToTheSplashNotTheStatusBar) {
    // Static, so that the lambda can reach it without a capture.
    static QStringList splash;
    SetSplashHintProc([](const QString& Text) { splash.append(Text); });
    TFormMehrspurEditor main;
    main.show();
    ApplicationActive.store(true);
    GlobalLog(QStringLiteral("loading"));
    EXPECT_EQ(splash, QStringList{QStringLiteral("[Global]: loading")});
    EXPECT_FALSE(main.TempHintPending());
    // No refresh hook is set before start-up has finished, unlike in the operator message test,
    // where the hook is there after the first log line.
    EXPECT_EQ(RefreshHook.load(), nullptr);
    // Another application is active: no splash line.
    ApplicationActive.store(false);
    GlobalLog(QStringLiteral("inactive"));
    EXPECT_EQ(splash.size(), 1);
    // Removes the splash procedure, or lines logged by later tests would still be added to the
    // list.
    SetSplashHintProc(nullptr);
}

TEST_F(MainWindowTest, ApplicationHintsFeedTheHintWindowAndTheStatusBar) {
    ApplicationInactive.store(false);
    StartupFinished.store(true);
    TFormMehrspurEditor main;
    TFormHintText hint;
    hint.CursorPos = [] { return QPoint(50, 50); };
    main.SetHintWindow(&hint);
    main.show();
    main.ApplicationEventsHint(QStringLiteral("Play from the locator"));
    EXPECT_EQ(main.TempHint(), QStringLiteral("Play from the locator"));
    EXPECT_EQ(hint.NextHintText(), QStringLiteral("Play from the locator"));
    // An empty hint clears the hint window but keeps the status-bar hint.
    main.ApplicationEventsHint(QString());
    EXPECT_TRUE(hint.NextHintText().isEmpty());
    EXPECT_EQ(main.TempHint(), QStringLiteral("Play from the locator"));
    // hint is declared after main and is destroyed first, so main must let go of its pointer
    // before that.
    main.SetHintWindow(nullptr);
    // The fixture resets ApplicationActive but not this separate flag, so the test does it.
    ApplicationInactive.store(true);
}

TEST_F(MainWindowTest, MainAndLogWindowsRenderInTheCarbonStyle) {
    InitializeApplicationStyles(QString());
    // The limits for dark pixels below suit this style, so the test stops if another one is
    // active.
    ASSERT_EQ(StyleManager().ActiveStyleName(), QStringLiteral("Carbon"));
    TFormMehrspurEditor main;
    auto* log = new TFormInfos(&main);
    main.resize(800, 500);
    log->resize(600, 250);
    main.show();
    log->show();
    QCoreApplication::processEvents();
    for (QWidget* w : {static_cast<QWidget*>(&main), static_cast<QWidget*>(log)}) {
        const QImage shot = w->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        ASSERT_GT(shot.width(), 100);
        int dark = 0;
        int samples = 0;
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3) {
                const QRgb c = shot.pixel(x, y);
                // Masks out the alpha byte, so that colours differing in nothing but alpha count
                // once.
                colours.insert(c & 0xFFFFFF);
                ++samples;
                // Dark is a mean of the three channels below 0x50, which is 80 of 255. More than
                // 80 percent of the samples must be dark: with 1000 samples 800 are too few and
                // 801 are enough.
                if ((qRed(c) + qGreen(c) + qBlue(c)) / 3 < 0x50)
                    ++dark;
            }
        // Styled: mostly the dark Carbon colours; not empty: more than a
        // plain fill (menus, text, frames).
        EXPECT_GT(dark * 10, samples * 8) << w->objectName().toStdString();
        EXPECT_GT(colours.size(), 4) << w->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, RemoteCommandsCloseItsSheetsAndBringItToTheFront) {
    Initialize_ZRL_RemoteCommands_Manager();
    // Keeps the old value, which is put back at the end.
    const bool wasInactive = ApplicationInactive.exchange(false);
    // Each tab holds a project, which needs the locks and the list of open
    // projects.
    TSyncThreadAccessManager access;
    SetCommandListAccessManagerForTesting(&access);
    SetPlaybackAccessManagerForTesting(&access);
    TGlobalMehrspurProjektDateiManager projects;
    SetGlobalMehrspurProjektDateiManager(&projects);
    {
        // The inner block destroys the window while the locks, the project list and the command
        // manager are all still in place. The check after the block needs the manager without the
        // window.
        TFormMehrspurEditor main;
        TZRL_RemoteCommands_Manager* manager = RemoteCommands_Manager();
        ASSERT_NE(manager, nullptr);
        main.Sheet_Open(QStringLiteral("/shows/a.mp"));
        main.Sheet_Open(QStringLiteral("/shows/b.mp"));
        main.Sheet_Open(QStringLiteral("/shows/c.mp"));
        EXPECT_TRUE(
            manager->ExecuteCommand(QStringLiteral(".CLOSEPROJECT_ACTIVE"), TRemoteCommandOrigin::WebServer));
        EXPECT_EQ(main.ProjektSheetCount(), 2);
        // Minimised first, so that .ACTIVATE has something to undo. The next string holds two
        // commands separated by a blank, and both must run.
        main.showMinimized();
        EXPECT_TRUE(manager->ExecuteCommand(QStringLiteral(".ACTIVATE .CLOSEPROJECT_ALL"),
                                            TRemoteCommandOrigin::TCPIPServer));
        EXPECT_EQ(main.ProjektSheetCount(), 0);
        EXPECT_TRUE(main.isVisible());
        EXPECT_FALSE(main.isMinimized());
    }
    // The registered pointers are cleared before projects and access, which are locals of this
    // test, go out of scope.
    SetGlobalMehrspurProjektDateiManager(nullptr);
    SetPlaybackAccessManagerForTesting(nullptr);
    SetCommandListAccessManagerForTesting(nullptr);
    // Gone with the window.
    EXPECT_FALSE(
        RemoteCommands_Manager()->CommandByBaseString(QStringLiteral(".ACTIVATE"))->HasExecuteEvent());
    ApplicationInactive.store(wasInactive);
    Finalize_ZRL_RemoteCommands_Manager();
}
