/*
 * Drives modal message boxes from inside their own event loops. A call that shows a box blocks, so
 * a test first arms WhenBoxShows; its timer then fires within the box's loop and clicks, closes or
 * reads the box, after which the blocked call returns the answer to compare. The shutdown and
 * worker-thread tests arm nothing, because they expect an answer without a window. The fixture
 * sends displayed log lines to CapturedLines, which is shared by the tests and not emptied between
 * them. The last two tests check plain calculations and texts without a box.
 */
#include "core/MessageBox.h"

#include "core/Global_Log.h"
#include "ui/WindowFramework.h"
#include "ui/forms/KTRDialogMessage.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace marlith;

namespace {

// Guards CapturedLines, because a message box call on a worker thread may log while the main
// thread reads.
std::mutex CapturedLock;
QStringList CapturedLines;

void CaptureLine(const QString& Line, bool) {
    std::lock_guard guard(CapturedLock);
    CapturedLines.append(Line);
}

// Returns a copy made under the lock, so the caller can search it while further lines arrive.
QStringList Captured() {
    std::lock_guard guard(CapturedLock);
    return CapturedLines;
}

struct TShownButton {
    QString Name;
    QString Caption;
};

// Runs Act on the box as soon as it shows (the box runs its own loop).
void WhenBoxShows(std::function<void(TFormKTRDialogWithTimeOut*)> Act) {
    // Must be armed before the blocking call, as the timer can tick only once an event loop runs.
    // Act is copied into the timer's lambda and so outlives this function; locals that Act
    // captures by reference stay valid because the test is still waiting in the call that shows
    // the box.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, Act] {
        if (TFormKTRDialogWithTimeOut* box = TKTRDialogWithTimeOut::ActiveBox(); box && box->isVisible()) {
            // Stopped before Act runs, so that an Act which lets events through cannot be entered
            // a second time. The timer is deleted later because this code runs inside its own
            // signal.
            poll->stop();
            poll->deleteLater();
            Act(box);
        }
    });
    poll->start();
}

// Resets the shutdown flag before each test and removes the display hook afterwards, so that tests
// outside the fixture no longer add to CapturedLines.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallWindowFramework();
        SetLogHook(&LogMessage);
        SetLogDisplayHook(&CaptureLine);
        CloseWithoutConfirmation.store(false);
    }
    void TearDown() override { SetLogDisplayHook(nullptr); }
};

} // namespace

// Each row is repeated once per button, so a new box is opened for each result. The rows list the
// buttons by their place in the box, which is why Ignore comes before Retry and Abort. The 0x103
// row expects the same buttons as MB_YESNOCANCEL, so the higher bit must not change the set.
TEST_F(MessageBoxTest, EveryButtonSetShowsItsButtonsAndReturnsEachResult) {
    struct Case {
        uint32_t Flags;
        std::vector<std::pair<const char*, int>> Buttons; // IgnoreCancel, YesOK, NoCancel as shown
    } cases[] = {
        {MB_OK, {{"OK", IDOK}}},
        {MB_OKCANCEL, {{"OK", IDOK}, {"Cancel", IDCANCEL}}},
        {MB_ABORTRETRYIGNORE, {{"Ignore", IDIGNORE}, {"Retry", IDRETRY}, {"Abort", IDABORT}}},
        {MB_YESNOCANCEL, {{"Cancel", IDCANCEL}, {"Yes", IDYES}, {"No", IDNO}}},
        {MB_YESNO, {{"Yes", IDYES}, {"No", IDNO}}},
        {MB_RETRYCANCEL, {{"Retry", IDRETRY}, {"Cancel", IDCANCEL}}},
        {0x103, {{"Cancel", IDCANCEL}, {"Yes", IDYES}, {"No", IDNO}}},
    };
    for (const Case& c : cases) {
        for (size_t pick = 0; pick < c.Buttons.size(); ++pick) {
            QStringList shown;
            WhenBoxShows([&](TFormKTRDialogWithTimeOut* box) {
                QList<QPushButton*> visible;
                for (QPushButton* b : {box->Button_IgnoreCancel, box->Button_YesOK, box->Button_NoCancel})
                    if (!b->isHidden()) {
                        visible.append(b);
                        shown.append(b->text());
                    }
                // Keeps the index in range when fewer buttons show than the row expects; the
                // comparison of captions then reports the difference.
                if (pick < size_t(visible.size()))
                    visible[int(pick)]->click();
            });
            const int result =
                KTRMessageBox(QStringLiteral("Question?"), QStringLiteral("Caption"), c.Flags, 0);
            QStringList expected;
            for (const auto& b : c.Buttons)
                expected.append(QString::fromLatin1(b.first));
            EXPECT_EQ(shown, expected) << std::hex << c.Flags;
            EXPECT_EQ(result, c.Buttons[pick].second) << std::hex << c.Flags << " button " << pick;
        }
    }
    EXPECT_TRUE(
        Captured().contains(QStringLiteral("[Message Dialog]: Messagebox [Caption - Question?] -> Yes")));
}

// Nobody clicks here, so each answer comes from the 600 ms time-out. Without further flags the
// button in the YesOK place is pressed, which is Retry for MB_ABORTRETRYIGNORE. MB_DEFBUTTON2
// moves the choice to the second button, and an answer packed in with MessageBoxSafeAnswer
// overrides the default.
TEST_F(MessageBoxTest, TimeOutPressesTheDefaultButtonOrTheNamedSafeAnswer) {
    struct Case {
        uint32_t Flags;
        int Expected;
    } cases[] = {
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_OKCANCEL, IDOK},
        {MB_ABORTRETRYIGNORE, IDRETRY},
        // A question whose default would destroy data names its safe answer.
        {MB_YESNO | MessageBoxSafeAnswer(IDNO), IDNO},
        {MB_YESNOCANCEL | MessageBoxSafeAnswer(IDCANCEL), IDCANCEL},
    };
    for (const Case& c : cases) {
        QString countDown;
        // The text is copied while the box is showing and checked after the call has returned.
        WhenBoxShows([&](TFormKTRDialogWithTimeOut* box) { countDown = box->Label_TimeoutValue->text(); });
        EXPECT_EQ(KTRMessageBox(QStringLiteral("Delete all?"), QStringLiteral("Time-out"), c.Flags, 600),
                  c.Expected)
            << std::hex << c.Flags;
        EXPECT_TRUE(countDown.endsWith(QStringLiteral(" secs..."))) << countDown.toStdString();
    }
}

// The count-down is stopped well inside its time-out (a time-out below half
// a second shows 0 seconds and answers at its first tick), and the operator
// answers after the time-out has passed.
TEST_F(MessageBoxTest, StoppedCountDownWaitsForTheOperator) {
    // The click on No comes 2000 ms after the stop, later than the 1500 ms time-out. A count-down
    // still running would have answered Yes first, so IDNO proves that it was halted.
    WhenBoxShows([](TFormKTRDialogWithTimeOut* box) {
        box->Button_StopTimer->click();
        EXPECT_EQ(box->Label_TimeoutValue->text(), QStringLiteral("never..."));
        EXPECT_TRUE(box->Button_StopTimer->isHidden());
        QTimer::singleShot(2000, box, [box] { box->Button_NoCancel->click(); });
    });
    EXPECT_EQ(KTRMessageBox(QStringLiteral("Keep?"), QStringLiteral("Stop"), MB_YESNO, 1500), IDNO);
}

// The 5000 ms time-out keeps the count-down active while close() is called. The box must still be
// visible afterwards and still take a normal click.
TEST_F(MessageBoxTest, TheCloseBoxDoesNothingDuringTheCountDown) {
    WhenBoxShows([](TFormKTRDialogWithTimeOut* box) {
        box->close();
        EXPECT_TRUE(box->isVisible());
        box->Button_YesOK->click();
    });
    EXPECT_EQ(KTRMessageBox(QStringLiteral("Close?"), QStringLiteral("Close"), MB_YESNO, 5000), IDYES);
}

// The 60000 ms time-outs are far longer than the test should take, so a box that did open would be
// noticed as a long wait.
TEST_F(MessageBoxTest, ShutdownAnswersAtOnceWithTheSafeAnswer) {
    CloseWithoutConfirmation.store(true);
    EXPECT_EQ(KTRMessageBox(QStringLiteral("Overwrite?"), QStringLiteral("Save"),
                            MB_YESNO | MessageBoxSafeAnswer(IDNO), 60000),
              IDNO);
    EXPECT_EQ(KTRMessageBox(QStringLiteral("Note"), QStringLiteral("Info"), MB_OK, 60000), IDOK);
    // Execute answers without a window: the safe answer when one is named,
    // otherwise "Yes" as before.
    EXPECT_EQ(TKTRDialogWithTimeOut::Execute(QStringLiteral("Discard"), QStringLiteral("Discard changes?"),
                                             true, true, 60000, mrNo),
              mrNo);
    EXPECT_EQ(
        TKTRDialogWithTimeOut::Execute(QStringLiteral("Go"), QStringLiteral("Go on?"), true, true, 60000),
        mrYes);
    EXPECT_TRUE(Captured().contains(QStringLiteral(
        "[Global]: TKTRDialogWithTimeOut.Execute(Go,  Go on?): System is shutting down -> FORCED Yes")));
    CloseWithoutConfirmation.store(false);
}

// The question is asked from a timer inside exec(), so that there is an application loop to quit.
// exec() cannot return before that timer's function has finished, which is why answer is already
// set when it is compared. The results match those of a time-out: the safe answer if named,
// otherwise the default button.
TEST_F(MessageBoxTest, AQuitOfTheApplicationAnswersAsNobodyAnswering) {
    const struct {
        uint32_t Flags;
        int Answer;
    } cases[] = {
        {MB_YESNO | MessageBoxSafeAnswer(IDNO), IDNO},
        {MB_YESNOCANCEL, IDYES},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    for (const auto& c : cases) {
        int answer = 0;
        QTimer::singleShot(0, [&] {
            answer = KTRMessageBox(QStringLiteral("Quit?"), QStringLiteral("Quitting"), c.Flags, 60000);
        });
        WhenBoxShows([](TFormKTRDialogWithTimeOut*) { QCoreApplication::quit(); });
        QCoreApplication::exec();
        EXPECT_EQ(answer, c.Answer) << std::hex << c.Flags;
    }
}

// Execute reports mrYes and mrNo even when the buttons read OK and Cancel, so callers need not
// care which set was shown.
TEST_F(MessageBoxTest, ExecuteAnswersSixAndSevenForBothButtonSets) {
    for (bool yesNo : {true, false}) {
        QString first;
        WhenBoxShows([&](TFormKTRDialogWithTimeOut* box) {
            first = box->Button_YesOK->text();
            box->Button_YesOK->click();
        });
        EXPECT_EQ(TKTRDialogWithTimeOut::Execute(QStringLiteral("C"), QStringLiteral("M"), yesNo, true, 0),
                  mrYes);
        EXPECT_EQ(first, yesNo ? QStringLiteral("Yes") : QStringLiteral("OK"));
        WhenBoxShows([](TFormKTRDialogWithTimeOut* box) { box->Button_NoCancel->click(); });
        EXPECT_EQ(TKTRDialogWithTimeOut::Execute(QStringLiteral("C"), QStringLiteral("M"), yesNo, true, 0),
                  mrNo);
    }
    EXPECT_TRUE(Captured().contains(QStringLiteral("[Message Dialog]: Dialog Execute [C - M] -> Yes")));
    // Unattended with a safe answer named: the safe answer, not the default.
    EXPECT_EQ(
        TKTRDialogWithTimeOut::Execute(QStringLiteral("C"), QStringLiteral("Delete?"), true, true, 200, mrNo),
        mrNo);
}

// The main thread is blocked in join() and runs no event loop, so a worker that waited for a
// window on it would never finish. The named safe answer has to be returned directly on the
// worker.
TEST_F(MessageBoxTest, AQuestionFromAnotherThreadIsAnsweredWithoutAWindow) {
    int result = 0;
    std::thread worker([&] {
        result = KTRMessageBox(QStringLiteral("Worker"), QStringLiteral("Thread"),
                               MB_YESNO | MessageBoxSafeAnswer(IDNO));
    });
    worker.join();
    EXPECT_EQ(result, IDNO);
    EXPECT_EQ(TKTRDialogWithTimeOut::ActiveBox(), nullptr);
}

TEST(MessageBoxCountDown, RemainingSecondsRoundHalvesToEven) {
    struct Case {
        int64_t Now;
        int64_t Seconds;
    } cases[] = {{0, 5}, {499, 5}, {501, 4}, {2500, 2}, {3500, 2}, {4499, 1}, {4500, 0}, {5200, -0}};
    for (const Case& c : cases)
        EXPECT_EQ(TFormKTRDialogWithTimeOut::RemainingSeconds(1000, 5000, 1000 + c.Now), c.Seconds) << c.Now;
    // 2500 of 5000 ms have passed, hence 50. A time-out of 0 gives 0 percent instead of a division
    // by zero.
    EXPECT_EQ(TFormKTRDialogWithTimeOut::ProgressPercent(1000, 5000, 3500), 50);
    EXPECT_EQ(TFormKTRDialogWithTimeOut::ProgressPercent(1000, 0, 3500), 0);
}

// The text brings its own arrow, as seen at the end of the logged lines. A result without a known
// name yields an empty text.
TEST(MessageBoxAnswers, LoggedAnswerTexts) {
    EXPECT_EQ(DialogAnswerText(IDNO), QStringLiteral(" -> No"));
    EXPECT_EQ(DialogAnswerText(14), QStringLiteral(" -> YesToAll"));
    EXPECT_EQ(DialogAnswerText(99), QString());
}
