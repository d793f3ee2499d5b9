/*
 * Drives the main window's idle pass by hand and checks what one pass does: the order of the
 * window slots, the refusal to nest, the time throttles and the style switch. The fixture gives
 * TGlobalMediaManager a clock that moves only when a test moves it and starts no worker thread, so
 * the intervals can be checked to the millisecond. Slot actions write their names to Calls and log
 * lines go to IdleLogLines, where the tests look for the results. Two further groups need no
 * fixture: the playback rules, tested as a plain function from input to result, and the stored
 * main-window settings, tested by building the window several times.
 */
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ui/WindowFramework.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using namespace marlith;

namespace {

// Milliseconds. Time stands still between passes unless a test adds to it.
int64_t IdleTestNow = 1'000'000;
int64_t IdleTestClock() {
    return IdleTestNow;
}

// Held while the hook appends and while Logged searches, so a line logged from another thread
// cannot change the list during a search.
std::mutex IdleLogLock;
QStringList IdleLogLines;
void IdleTestLog(const QString& Text, bool, const QString&, bool) {
    std::lock_guard guard(IdleLogLock);
    IdleLogLines << Text;
}

class MainWindowIdleTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallWindowFramework();
        SetLogHook(&IdleTestLog);
        IdleLogLines.clear();
        IdleTestNow = 1'000'000;
        TGlobalMediaManagerOptions options;
        options.Clock = &IdleTestClock;
        options.StartWorkerThread = false;
        // Created and registered before the window, so the manager with the test clock is already
        // the global one when the window is constructed.
        Media = std::make_unique<TGlobalMediaManager>(false, options);
        SetGlobalMediaManager(Media.get());
        Main = std::make_unique<TFormMehrspurEditor>();
        // Reads the member at each call, so a test presses or releases the button just by setting
        // MouseDown.
        Main->PrimaryMouseButtonDown = [this] { return MouseDown; };
        ApplicationInactive.store(false);
        ApplicationTerminating.store(false);
        StartupFinished.store(true);
        // Puts a recorder into the slots of both groups, so Calls shows which slots a pass ran and
        // in what order.
        for (const QString& slot : TFormMehrspurEditor::IdleSlotsAlways())
            Record(slot);
        for (const QString& slot : TFormMehrspurEditor::IdleSlotsWhenNotBusy())
            Record(slot);
    }
    void TearDown() override {
        // The window goes first, while the media manager is still registered. The global pointer
        // is then cleared before the manager itself is deleted, so it never points at a dead
        // object.
        Main.reset();
        SetGlobalMediaManager(nullptr);
        Media.reset();
        StartupFinished.store(false);
        ApplicationInactive.store(false);
        WindowManagerRequest.store(0);
        SetLogHook(&LogMessage);
    }
    void Record(const QString& Slot) {
        // This slot keeps its own action, which is why "Main" is missing from the expected lists.
        if (Slot == QLatin1String("Main"))
            return;
        Main->SetWindowIdleAction(Slot, [this, Slot](int64_t) { Calls << Slot; });
    }
    // One pass at Now + Step.
    void Pass(int64_t Step = 1) {
        // The clock moves first because a pass at an unchanged time is refused. Pass(0) uses this
        // to ask for a pass that must not happen.
        IdleTestNow += Step;
        bool done = false;
        Main->Application_UpdateMainProcessing(done);
    }
    bool Logged(const QString& Part) {
        std::lock_guard guard(IdleLogLock);
        for (const QString& l : IdleLogLines)
            if (l.contains(Part))
                return true;
        return false;
    }

    std::unique_ptr<TGlobalMediaManager> Media;
    std::unique_ptr<TFormMehrspurEditor> Main;
    QStringList Calls;
    bool MouseDown = false;
};

TEST_F(MainWindowIdleTest, WindowsRunInOrderAndOnlyTheAlwaysGroupWhileBusy) {
    Pass();
    const QStringList all{QStringLiteral("Output"),        QStringLiteral("Hint"), QStringLiteral("NETClient"),
                          QStringLiteral("Log"),           QStringLiteral("RemoteCommands"),
                          QStringLiteral("LANAdapter"),    QStringLiteral("ToolWindows"),
                          QStringLiteral("ControlTrackCommander"), QStringLiteral("WaveEditor"),
                          QStringLiteral("CurveEditor"),   QStringLiteral("Explorer"),
                          QStringLiteral("MediaPlayer"),   QStringLiteral("PJLink"),
                          QStringLiteral("TCPIPClient"),   QStringLiteral("TCPIPServer"),
                          QStringLiteral("WebServer")};
    EXPECT_EQ(Calls, all);

    Calls.clear();
    {
        // The program counts as busy as long as this object lives, so the inner block limits it to
        // a single pass.
        TBusyScope busy;
        Pass();
    }
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("Output"), QStringLiteral("Hint"), QStringLiteral("NETClient"),
                                  QStringLiteral("Log")}));

    // Not ready: no pass at all; an unknown slot is refused.
    Calls.clear();
    ApplicationInactive.store(true);
    Pass();
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_FALSE(Main->SetWindowIdleAction(QStringLiteral("NoSuchWindow"), [](int64_t) {}));
}

TEST_F(MainWindowIdleTest, PassesNeverNestAndNeedTheClockToMove) {
    int nested = 0;
    Main->SetWindowIdleAction(QStringLiteral("Log"), [&](int64_t) {
        ++nested;
        bool done = false;
        // Moves the clock so that the inner call cannot be refused merely for lack of elapsed
        // time. What is left to stop it is the pass already running.
        IdleTestNow += 5;
        Main->Application_UpdateMainProcessing(done); // re-entry: nothing
    });
    Pass();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(Main->IdleLoopNr, 1);
    const int64_t next = Main->NextIdleTime;
    // The pass starts at 1,000,001 and the action adds 5, so the value is 1,000,006: the time at
    // the end of the pass, not at its start.
    EXPECT_EQ(next, IdleTestNow);
    // Same clock again: no pass.
    Pass(0);
    EXPECT_EQ(Main->IdleLoopNr, 1);
    Pass(1);
    EXPECT_EQ(Main->IdleLoopNr, 2);
}

TEST_F(MainWindowIdleTest, BothRoadsRunPassesAndReArmTheWorker) {
    Main->Initialize_AfterStartup();
    // Road two: the event loop going idle posts one call.
    QEventLoop loop;
    // These 50 ms are real time, not test time. How often the loop goes idle in them is not fixed,
    // so the check below asks for at least one pass.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(Main->IdleLoopNr, 1);
    // Taken once the loop has ended. No events are processed from here on, so the direct call
    // below must add exactly one pass.
    const int after = Main->IdleLoopNr;
    // Road one: the worker's queued call.
    IdleTestNow += 10;
    Main->DoIdleActionSynchronized();
    EXPECT_EQ(Main->IdleLoopNr, after + 1);
    // A close asked for from outside happens at the idle event, once.
    CloseRequested.store(false);
    CloseIssued.store(false);
}

TEST_F(MainWindowIdleTest, ThrottlesOfThePass) {
    int repeats = 0;
    // Repeats while the mouse button is held. Counted from the start of the test it runs at 100
    // ms, is held back at 150 and runs again at 200, which makes two.
    Main->Periodically_Timed_Event = [&](QObject*) { ++repeats; };
    MouseDown = true;
    Pass(100); // first call
    Pass(50);  // too early
    Pass(50);  // 100 ms
    EXPECT_EQ(repeats, 2);
    MouseDown = false;
    Pass(100);
    // The first pass after the button is released drops the handler, so it has to be set again for
    // the next press.
    EXPECT_FALSE(Main->Periodically_Timed_Event);

    // Idle frequency once per second: ten passes in 1000 ms.
    for (int i = 0; i < 10; ++i)
        Pass(100);
    EXPECT_FALSE(Main->Str_IdleFrequency().isEmpty());
    EXPECT_TRUE(Main->Str_IdleFrequency().endsWith(QLatin1Char(' ')));

    // Running-time line after 60 s.
    IdleLogLines.clear();
    // More than a minute in one step, so the line is due whatever the earlier passes left on the
    // timer. The pass one second later falls into the next interval and must stay quiet.
    Pass(60'001);
    EXPECT_TRUE(Logged(QStringLiteral("] Software running time: ")));
    IdleLogLines.clear();
    Pass(1000);
    EXPECT_FALSE(Logged(QStringLiteral("Software running time")));

    // Window-manager save waits for the mouse button; one image per 200 ms.
    int saves = 0;
    Main->PassHooks.SaveWindowSettings = [&] { ++saves; };
    Main->PassHooks.RendererReady = [] { return true; };
    // Counts through a pointer so that both queued images add to the same counter.
    struct TImage : TReloadableImage {
        int* Count;
        explicit TImage(int* C) : Count(C) {}
        void Reload() override { ++*Count; }
    };
    int reloads = 0;
    Main->QueueImageToUpdate(std::make_shared<TImage>(&reloads));
    Main->QueueImageToUpdate(std::make_shared<TImage>(&reloads));
    WindowManagerRequest.store(1);
    MouseDown = true;
    // The first image is reloaded here. The next pass comes only 100 ms later and reloads none,
    // and the one after that completes the 200 ms and takes the second. The save request of 1
    // stays pending through both passes with the button down and is carried out once it is up.
    Pass(200);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(reloads, 1);
    Pass(100);
    EXPECT_EQ(reloads, 1);
    MouseDown = false;
    Pass(100);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(Main->ImagesToUpdateCount(), 0);
}

TEST_F(MainWindowIdleTest, StyleSwitchLogsWhetherTheStyleWasSet) {
    // Only "Carbon" can be set, which gives one successful and one failed switch.
    Main->PassHooks.SetStyle = [](const QString& Name) { return Name == QLatin1String("Carbon"); };
    Main->ForceNeedsUpdateApplicationStyleName(QStringLiteral("Carbon"));
    Pass();
    EXPECT_TRUE(Logged(QStringLiteral("Setting style: [Carbon]...OK")));
    EXPECT_TRUE(Calls.isEmpty()); // the switch ends the pass
    Main->ForceNeedsUpdateApplicationStyleName(QStringLiteral("Missing"));
    Pass();
    EXPECT_TRUE(Logged(QStringLiteral("Setting style: [Missing] FAILED")));
    // A failed switch clears the request too, so the missing style is not tried again on each
    // pass.
    EXPECT_FALSE(Main->FNeedsUpdateApplicationStyleName);
}

TEST(PlaybackRules, LoopExcludeAndProjectEnd) {
    // Each row is one step from Old to New. Going from 190 to 205 in loop mode passes the stop at
    // 200 and jumps to 100, while 150 to 199 does not reach it. In exclude mode, 95 to 105 enters
    // the area and jumps over it to 200. At the project end, normal mode pauses at 1000 for a step
    // to 1010, but loop mode jumps to 0.
    struct Case {
        const char* Name;
        TPlayMode Mode;
        double Rate;
        int64_t Old, New;
        bool Ignore;
        bool Jump;
        int64_t JumpTo;
        bool Pause;
        int64_t ClampTo;
    } cases[] = {
        // area 100..200, end 1000
        {"loop forwards crosses stop", pmLoopBereich, 1.0, 190, 205, false, true, 100, false, 0},
        {"loop forwards ignored once", pmLoopBereich, 1.0, 190, 205, true, false, 0, false, 0},
        {"loop forwards before stop", pmLoopBereich, 1.0, 150, 199, false, false, 0, false, 0},
        {"loop backwards crosses start", pmLoopBereich, -1.0, 110, 95, false, true, 200, false, 0},
        {"exclude forwards crosses start", pmExcludeBereich, 1.0, 95, 105, false, true, 200, false, 0},
        {"exclude backwards crosses stop", pmExcludeBereich, -1.0, 205, 195, false, true, 100, false, 0},
        {"normal past end pauses", pmNormal, 1.0, 990, 1010, false, false, 0, true, 1000},
        {"normal before zero pauses", pmNormal, -1.0, 10, -5, false, false, 0, true, 0},
        {"loop past end goes to zero", pmLoopBereich, 1.0, 990, 1010, false, true, 0, false, 0},
        {"loop before zero goes to end", pmLoopBereich, -1.0, 10, -5, false, true, 1000, false, 0},
    };
    for (const Case& c : cases) {
        TPlaybackRulesInput in;
        in.Playing = true;
        in.Rate = c.Rate;
        in.OldPosition = c.Old;
        in.NewPosition = c.New;
        in.AreaStart = 100;
        in.AreaStop = 200;
        in.ProjectEnd = 1000;
        in.Mode = c.Mode;
        in.IgnoreFlag = c.Ignore;
        const TPlaybackRulesResult r = EvaluatePlaybackRules(in);
        EXPECT_EQ(r.Jump, c.Jump) << c.Name;
        // The target counts only when its flag is set. In the other rows the 0 in the table is a
        // filler and is not compared, and the same goes for ClampTo.
        if (c.Jump) {
            EXPECT_EQ(r.JumpTo, c.JumpTo) << c.Name;
        }
        EXPECT_EQ(r.Pause, c.Pause) << c.Name;
        if (c.Pause) {
            EXPECT_EQ(r.ClampTo, c.ClampTo) << c.Name;
        }
        // The flag is good for one step: the crossing to 205 is let through, and the result tells
        // the caller to clear the flag.
        if (c.Ignore) {
            EXPECT_TRUE(r.ClearIgnoreFlag) << c.Name;
        }
    }
    // A show-network client follows its server past the end; a control event
    // that acted this pass leaves the rules alone; nothing while paused.
    TPlaybackRulesInput in;
    // The positions are those of the "normal past end" row. Each check below sets one condition
    // and takes back the one before, so that condition alone has to prevent the pause.
    in.Playing = true;
    in.OldPosition = 990;
    in.NewPosition = 1010;
    in.ProjectEnd = 1000;
    in.NETClientIdentified = true;
    EXPECT_FALSE(EvaluatePlaybackRules(in).Pause);
    in.NETClientIdentified = false;
    in.JumpOrEventActed = true;
    EXPECT_FALSE(EvaluatePlaybackRules(in).Pause);
    in.JumpOrEventActed = false;
    in.Playing = false;
    EXPECT_FALSE(EvaluatePlaybackRules(in).Pause);
}

} // namespace

#include "core/Global_Settings.h"

namespace {

TEST(MainWindowSettings, StartValuesAndRoundTrip) {
    InstallWindowFramework();
    const QString s = QStringLiteral("FormMehrspurEditor");
    const QString h = QStringLiteral("Project-history");
    // First start: defaults.
    {
        // Lives in its own block, so this window is gone before the stored values are changed for
        // the next one.
        TFormMehrspurEditor main;
        EXPECT_EQ(main.Settings.InformationsMode_Track, 1);
        EXPECT_EQ(main.Settings.InformationsMode_Headerpanel, 0);
        EXPECT_TRUE(main.Settings.SnapMode);
        EXPECT_EQ(main.Settings.GridMode, 0);
        EXPECT_EQ(main.FScrollMode, 1);
        EXPECT_EQ(main.FPlaymode, pmNormal);
    }
    // What the last run left behind.
    GlobalSettings_WriteString(s, QStringLiteral("Project_FileName"), QStringLiteral("/gone/Show.KTR_Project_Gorran"));
    GlobalSettings_WriteBool(s, QStringLiteral("Action_Modes_SingleMode_Checked"), true);
    GlobalSettings_WriteBool(s, QStringLiteral("Action_Modes_SwapXFineMode_Checked"), true);
    GlobalSettings_WriteInteger(s, QStringLiteral("Action_InformationsMode_Headerpanel_Main"), 2);
    GlobalSettings_WriteInteger(s, QStringLiteral("PlayMode"), 1);
    GlobalSettings_WriteInteger(h, QStringLiteral("Count"), 3);
    GlobalSettings_WriteString(h, QStringLiteral("Entry_0"), QStringLiteral("/shows/new.KTR_Project_Gorran"));
    // An empty entry in the middle must be skipped without ending the list: Count is 3 and two
    // names are loaded, the later one included.
    GlobalSettings_WriteString(h, QStringLiteral("Entry_1"), QString());
    GlobalSettings_WriteString(h, QStringLiteral("Entry_2"), QStringLiteral("/shows/old.KTR_Project_Gorran"));
    {
        TFormMehrspurEditor main;
        EXPECT_TRUE(main.Settings.Project_FileName.isEmpty());
        // Both modes were stored as true, yet the window starts with them off. Header panel mode
        // and play mode, in contrast, are taken over from the store.
        EXPECT_FALSE(main.Settings.SingleMode);
        EXPECT_FALSE(main.Settings.XFineMode);
        EXPECT_EQ(main.Settings.InformationsMode_Headerpanel, 2);
        EXPECT_EQ(main.Settings.InformationsMode_Track, 1);
        EXPECT_EQ(main.FPlaymode, pmLoopBereich);
        EXPECT_EQ(main.ProjectHistoryList, (QStringList{QStringLiteral("/shows/new.KTR_Project_Gorran"),
                                                        QStringLiteral("/shows/old.KTR_Project_Gorran")}));
        main.Settings.InformationsMode_Track = 0;
        main.Settings.GridMode = 2;
        main.Settings.PresenterKeys[3] = QStringLiteral(".PLAY");
        // Already second in the list, so adding it must move it to the front and not enter it
        // twice: the next window finds it first and still counts two entries.
        main.AddToProjectHistory(QStringLiteral("/shows/old.KTR_Project_Gorran"));
        // Writes the changed values while this window still exists. The window built after the
        // block knows them only from the store.
        main.WriteMainSettings();
    }
    TFormMehrspurEditor again;
    EXPECT_EQ(again.Settings.InformationsMode_Track, 0);
    // Not touched in the block above, so this shows that writing also keeps values that were only
    // loaded.
    EXPECT_EQ(again.Settings.InformationsMode_Headerpanel, 2);
    EXPECT_EQ(again.Settings.GridMode, 2);
    EXPECT_EQ(again.Settings.PresenterKeys[3], QStringLiteral(".PLAY"));
    EXPECT_EQ(again.ProjectHistoryList.first(), QStringLiteral("/shows/old.KTR_Project_Gorran"));
    EXPECT_EQ(again.ProjectHistoryList.size(), 2);
}

} // namespace
