// The close question and the ordered shutdown with injected steps and clock.

#include "core/Global_StartupManager.h"
#include "core/MessageBox.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "ui/WindowFramework.h"
#include "ui/forms/Form_Editor.h"
#include "ui/forms/Form_KTR.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace marlith;

namespace {

// Drives the close object through callbacks and a message box hook that the tests supply, so no
// real dialog, project or clock decides the result. CloseQuery refuses early when the program is
// not ready, then puts the question unless a flag skips it, and asks the tabs and windows through
// their callbacks; its answer ends up in global flags. Shutdown is tested apart from it, with
// named steps and a log. The flags and the record of questions are shared by the whole process, so
// every test starts by resetting both.
struct TAsked {
    int Count = 0;
    uint32_t Flags = 0;
    int TimeOut = 0;
    QString Text, Caption;
};
// Global because the hooks are plain functions that capture nothing. It is cleared once per test,
// not per case, so counts add up over the loops.
TAsked Asked;

// Nobody answers: the box gives what it gives on its time-out.
int UnansweredBox(const QString& Text, const QString& Caption, uint32_t Flags, int TimeOutMS) {
    ++Asked.Count;
    Asked.Flags = Flags;
    Asked.TimeOut = TimeOutMS;
    Asked.Text = Text;
    Asked.Caption = Caption;
    // The answer depends on the flags alone. The question put during a show must therefore carry
    // other flags than the usual one, since the first leads to a refusal and the second to a
    // close.
    return MessageBoxUnattendedResult(Flags);
}

// Serves the tests that expect no question: a box shown by mistake would both raise the count and
// refuse the close.
int CancelBox(const QString&, const QString&, uint32_t, int) {
    ++Asked.Count;
    return IDCANCEL;
}

// An accepted close leaves several of these flags set, and a later CloseQuery would then say yes
// without asking. Tests with more than one case therefore call this before each case as well.
void ResetFlags() {
    ApplicationTerminating.store(false);
    ApplicationInactive.store(false);
    CloseQueryAccepted.store(false);
    CloseRequested.store(false);
    CloseIssued.store(false);
    CloseWithoutConfirmation.store(false);
    SessionEnding.store(false);
}

class ApplicationCloseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFlags();
        Asked = {};
        SetMessageBoxHook(&UnansweredBox);
        // The callbacks read the fixture's members when they are called, so a test can change
        // Ready, Opening or Playing between two questions without installing anything anew.
        Close.MediaManagerInitialized = [this] { return Ready; };
        Close.SheetOpening = [this] { return Opening; };
        Close.ShowPlaying = [this] { return Playing; };
        Close.Log = [this](const QString& Line) { Lines << Line; };
    }
    void TearDown() override {
        // The hook is global too; left in place, it would answer the boxes of whatever test runs
        // next.
        SetMessageBoxHook(nullptr);
        ResetFlags();
    }
    TApplicationClose Close;
    bool Ready = true, Opening = false, Playing = false;
    QStringList Lines;
};

TEST_F(ApplicationCloseTest, RefusedWithoutAQuestionBeforeTheMediaManagerIsReadyOrWhileATabOpens) {
    Ready = false;
    EXPECT_FALSE(Close.CloseQuery());
    Ready = true;
    Opening = true;
    // All three are set first, because flags that were false from the start would pass the checks
    // below without any clearing.
    CloseRequested.store(true);
    CloseWithoutConfirmation.store(true);
    CloseIssued.store(true);
    EXPECT_FALSE(Close.CloseQuery());
    EXPECT_EQ(Asked.Count, 0);
    // A refused close clears the requests, so a later one starts afresh.
    EXPECT_FALSE(CloseRequested.load());
    EXPECT_FALSE(CloseWithoutConfirmation.load());
    EXPECT_FALSE(CloseIssued.load());
    EXPECT_FALSE(ApplicationTerminating.load());
    EXPECT_FALSE(CloseQueryAccepted.load());
}

TEST_F(ApplicationCloseTest, AnUnansweredQuestionNeverEndsALiveShow) {
    // The order matters: the case that closes comes last, so the checks after the loop see the
    // flags of an accepted close.
    for (const bool playing : {true, false}) {
        ResetFlags();
        Playing = playing;
        EXPECT_EQ(Close.CloseQuery(), !playing) << playing;
        EXPECT_EQ(Asked.Text, QStringLiteral("Really exit Marlith2?"));
        EXPECT_EQ(Asked.Caption, QStringLiteral("Confirm closing software"));
        EXPECT_EQ(Asked.TimeOut, 10000);
        // The flags hold more than the buttons, so the button part is taken out before it is
        // compared.
        EXPECT_EQ(MessageBoxButtonSet(Asked.Flags), uint32_t(MB_OKCANCEL));
    }
    // Confirmed: the flags take the answer and later questions answer yes.
    EXPECT_TRUE(ApplicationTerminating.load());
    EXPECT_TRUE(CloseQueryAccepted.load());
    EXPECT_TRUE(CloseRequested.load());
    EXPECT_TRUE(ApplicationInactive.load());
    // Two questions have been counted by now, one for each case, and the repeated query must leave
    // it at two.
    const int asked = Asked.Count;
    EXPECT_TRUE(Close.CloseQuery());
    EXPECT_EQ(Asked.Count, asked);
}

TEST_F(ApplicationCloseTest, TheSessionEndAndRemoteExitSkipTheQuestionButNotTheTabs) {
    // With a box that always cancels, a true result further down proves that the box was never
    // shown.
    SetMessageBoxHook(&CancelBox);
    for (auto* flag : {&SessionEnding, &CloseWithoutConfirmation}) {
        ResetFlags();
        flag->store(true);
        bool tabsAsked = false;
        Close.TabsCloseQuery = [&] {
            tabsAsked = true;
            return false;
        };
        EXPECT_FALSE(Close.CloseQuery());
        EXPECT_TRUE(tabsAsked);
        // The callback refers to tabsAsked, which ends with this round of the loop, and it would
        // also refuse the second query.
        Close.TabsCloseQuery = nullptr;
        // The refusal above clears CloseWithoutConfirmation, so the flag under test has to be set
        // again before the second query.
        ResetFlags();
        flag->store(true);
        EXPECT_TRUE(Close.CloseQuery());
    }
    EXPECT_EQ(Asked.Count, 0);
    // Projects then keep their edits in recovery copies instead of asking.
    TMainWindowShowModelServices services;
    for (auto* flag : {&SessionEnding, &CloseWithoutConfirmation}) {
        ResetFlags();
        EXPECT_FALSE(services.UnattendedShutdown());
        flag->store(true);
        EXPECT_TRUE(services.UnattendedShutdown());
    }
    // After a refused close a plain request asks again.
    ResetFlags();
    // The cancelling box is still in place: the refusal and the count going from 0 to 1 show that
    // the question is back.
    EXPECT_FALSE(Close.CloseQuery());
    EXPECT_EQ(Asked.Count, 1);
}

// Confirms at once, so that the outcome depends on the tabs or windows alone.
int OkBox(const QString&, const QString&, uint32_t, int) {
    ++Asked.Count;
    return IDOK;
}

TEST_F(ApplicationCloseTest, EveryProjectTabIsAskedWithinTheQuestionAndANoKeepsTheProgramRunning) {
    SetMessageBoxHook(&OkBox);
    struct TCase {
        std::vector<bool> Answers; // of the tabs in page order
        bool Closes;
        int AskedTabs;
    };
    // In the second case b says no, so only a and b are asked and c is never reached: two
    // questions instead of three.
    for (const TCase& c : {TCase{{true, true, true}, true, 3}, TCase{{true, false, true}, false, 2}}) {
        ResetFlags();
        TForm_Editor editor;
        // Declared after the editor and therefore destroyed before it. The handlers keep a
        // reference to this list, which is why they are taken off before the case ends.
        QStringList asked;
        const QStringList names{QStringLiteral("/shows/a.show"), QStringLiteral("/shows/b.show"),
                                QStringLiteral("/shows/c.show")};
        for (qsizetype i = 0; i < names.size(); ++i) {
            TDateiSheet* sheet = editor.Sheet_Open(names[i]);
            ASSERT_NE(sheet, nullptr);
            const bool answer = c.Answers[size_t(i)];
            sheet->OnCloseQuery = [&asked, sheet, answer](QObject*, bool& CanClose) {
                asked << sheet->DateiName();
                CanClose = answer;
            };
        }
        Close.TabsCloseQuery = [&] { return AskFileTabsToClose(editor); };
        // Set by hand so that both outcomes show: an accepted close keeps the request, a refused
        // one clears it.
        CloseRequested.store(true);
        EXPECT_EQ(Close.CloseQuery(), c.Closes);
        // Compares names and not just a count, so it also proves that the tabs are asked in page
        // order.
        EXPECT_EQ(asked, names.mid(0, c.AskedTabs));
        // A refused close leaves the program running and the request cleared.
        EXPECT_EQ(ApplicationTerminating.load(), c.Closes);
        EXPECT_EQ(CloseRequested.load(), c.Closes);
        // The editor's own teardown closes its tabs without these answers.
        for (int i = 0; i < editor.DateiSheetCount(); ++i)
            editor.DateiSheet(i)->OnCloseQuery = nullptr;
    }
}

// A window with a close question of its own (as an editor with unsaved work has).
class TAskedWindow final : public TFormKTR {
public:
    explicit TAskedWindow(bool Answer) : TFormKTR(QStringLiteral("AskedWindow")), FAnswer(Answer) {}
    // Inside this class the name means this counter and hides the file's record of message boxes.
    int Asked = 0;

protected:
    bool FormCloseQuery() override {
        ++Asked;
        return FAnswer;
    }

private:
    bool FAnswer;
};

TEST_F(ApplicationCloseTest, EveryOpenWindowIsAskedWithinTheQuestionAndANoKeepsTheProgramRunning) {
    SetMessageBoxHook(&OkBox);
    for (const bool secondAnswers : {true, false}) {
        ResetFlags();
        // The main and the hidden window would both say no, so asking either by mistake would
        // refuse the close even in the case where all others agree.
        TAskedWindow main(false), first(true), second(secondAnswers), hidden(false);
        main.show();
        first.show();
        second.show();
        Close.WindowsCloseQuery = [&] { return AskOpenWindowsToClose(&main); };
        EXPECT_EQ(Close.CloseQuery(), secondAnswers) << secondAnswers;
        EXPECT_EQ(ApplicationTerminating.load(), secondAnswers);
        EXPECT_EQ(second.Asked, 1);
        // The asking stops at the first no, and the order of the windows is left open. When second
        // refuses, first may have been asked before it or not at all.
        EXPECT_LE(first.Asked, 1);
        if (secondAnswers) {
            EXPECT_EQ(first.Asked, 1);
        }
        // The main window answers through the tabs; a hidden window is not open.
        EXPECT_EQ(main.Asked, 0);
        EXPECT_EQ(hidden.Asked, 0);
        // The callback holds a reference to main, which is destroyed at the end of this round.
        Close.WindowsCloseQuery = nullptr;
    }
}

TEST_F(ApplicationCloseTest, StepsRunInOrderAndAFailingStepStopsNone) {
    int64_t now = 1000;
    // Time moves only where a step changes now, which makes the duration in the last log line
    // exact.
    Close.Clock = [&] { return now; };
    QStringList ran;
    // A step without a name runs like the others but leaves no line in the log.
    Close.AddStep(QString(), [&] { ran << QStringLiteral("quiet"); });
    Close.AddStep(QStringLiteral("Prepare GlobalMEDIA manager"), [&] { ran << QStringLiteral("media"); });
    Close.AddStep(QStringLiteral("Closing opened projects"), [&] {
        ran << QStringLiteral("projects");
        // The exception is logged in place of the DONE line, and the cache step after it still
        // runs.
        throw std::runtime_error("disk gone");
    });
    Close.AddStep(QStringLiteral("Saving explorer cache"), [&] {
        ran << QStringLiteral("cache");
        // The clock counts microseconds: it goes from 1000 to 13345, and the difference of 12345
        // is logged as 12.345ms.
        now += 12345;
    });
    ASSERT_TRUE(Close.Shutdown());
    EXPECT_EQ(ran, (QStringList{QStringLiteral("quiet"), QStringLiteral("media"), QStringLiteral("projects"),
                                QStringLiteral("cache")}));
    EXPECT_EQ(Lines, (QStringList{
                         QStringLiteral("Shutting down... (Prepare GlobalMEDIA manager)..."),
                         QStringLiteral("Shutting down... (Prepare GlobalMEDIA manager)...DONE"),
                         QStringLiteral("Shutting down... (Closing opened projects)..."),
                         QStringLiteral("ApplicationFormClose() Exception: disk gone"),
                         QStringLiteral("Shutting down... (Saving explorer cache)..."),
                         QStringLiteral("Shutting down... (Saving explorer cache)...DONE"),
                         QStringLiteral("Shutting down... good bye... tschuess... nearly done now [Took 12.345ms until now]..."),
                     }));
    EXPECT_TRUE(ApplicationTerminating.load());
    EXPECT_TRUE(ApplicationInactive.load());
    // Once only.
    EXPECT_FALSE(Close.Shutdown());
    EXPECT_EQ(ran.size(), 4);
}

TEST_F(ApplicationCloseTest, NoModalLoopOutlivesTheReleaseOfDialogs) {
    // Created on the heap because the release destroys it; the test has no delete of its own.
    auto* dialog = new QDialog();
    QPointer<QDialog> watched(dialog);
    // exec() blocks this function, so the release has to come from inside the dialog's own loop. A
    // timer of 0 fires as soon as that loop runs.
    QTimer::singleShot(0, [] { ReleaseOpenDialogs(); });
    // Returns only because the release ended the loop.
    EXPECT_EQ(dialog->exec(), int(QDialog::Rejected));
    // A deletion put off by deleteLater waits for an event loop, and none is running here any
    // more, so the pending event is delivered by hand. Only then can the QPointer turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

} // namespace
