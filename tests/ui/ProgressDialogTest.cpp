/*
 * Drives the progress dialog through its public calls and reads the outcome back from the real Qt
 * controls, which are looked up by object name inside its window. Calls made on the test's own
 * thread are checked at once. Calls made on a worker thread are awaited with WaitFor, because the
 * controls may change only after the call has returned. The static text and factor functions are
 * checked on their own with worked numbers. The last test goes through the global dialog that the
 * program core reaches by its hook.
 */
#include "core/Globale_Definitionen.h"
#include "core/ProgressDialog_Hook.h"
#include "support/TestEnv.h"
#include "ui/forms/Progress_Dlg.h"
#include "ui/forms/RefreshWindows.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace marlith;
using marlith::test::WaitFor;

namespace {

// The window's controls, found by name.
template <class T> T* Control(TProgressDialog& Dialog, const char* Name) {
    // Both the type T and the object name have to match, otherwise findChild gives null. Callers
    // use the result unchecked, so a control renamed in the dialog has to be renamed in these
    // tests too.
    return Dialog.ProgressWindow()->findChild<T*>(QString::fromLatin1(Name));
}

QWidget* Window(TProgressDialog& Dialog) {
    return Dialog.ProgressWindow();
}

} // namespace

TEST(ProgressDialog, TakesItsValuesFromAWorkerThread) {
    TProgressDialog dialog;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        dialog.SetTitel(QStringLiteral("Saving: show.mp"));
        dialog.SetText1(QStringLiteral("Writing Section[Tracks]"));
        dialog.SetText2(QStringLiteral("Press ESC to stop"));
        dialog.Show();
        dialog.SetMaxProgress(1000);
        for (int i = 0; i <= 500; ++i)
            dialog.SetProgress(i);
        // Set last, so a true flag means that every setter call above has returned.
        done = true;
    });
    // The flag is awaited before the join, so this thread sits in WaitFor, and is not blocked in
    // join(), while the worker is still calling the dialog.
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    worker.join();
    // The worker being finished does not mean the controls have caught up. The text for the last
    // value, 500 of 1000, is awaited, and after it the other controls are read directly. The
    // trailing space belongs to the text.
    ASSERT_TRUE(WaitFor([&] {
        auto* label = Control<QLabel>(dialog, "Label_Progress");
        return Window(dialog)->isVisible() && label->text() == QStringLiteral("50.00% ");
    }));
    EXPECT_EQ(Window(dialog)->windowTitle(), QStringLiteral("Saving: show.mp"));
    EXPECT_EQ(Control<QLabel>(dialog, "Panel1")->text(), QStringLiteral("Writing Section[Tracks]"));
    EXPECT_EQ(Control<QLabel>(dialog, "Panel2")->text(), QStringLiteral("Press ESC to stop"));
    EXPECT_EQ(Control<QProgressBar>(dialog, "Progressbar")->maximum(), 1000);
    EXPECT_EQ(Control<QProgressBar>(dialog, "Progressbar")->value(), 500);
    // Only the start is compared, since the elapsed time depends on how fast the test ran.
    EXPECT_TRUE(
        Control<QLabel>(dialog, "Panel_TimeCalc")->text().startsWith(QStringLiteral("Time elapsed: ")));
    EXPECT_EQ(VisibleProgressWindow(), Window(dialog));

    // This thread is blocked in join() while Hide runs, so Hide must be able to return without any
    // help from it. The window itself may disappear later, hence the wait below.
    std::thread hider([&] { dialog.Hide(); });
    hider.join();
    EXPECT_TRUE(WaitFor([&] { return !Window(dialog)->isVisible(); }));
    EXPECT_EQ(VisibleProgressWindow(), nullptr);
}

// Show and Hide keep a count: two Shows and one Hide leave one request open, and the second Hide
// closes the window. Hide(true) ends the showing at once, even with two requests open.
TEST(ProgressDialog, ShowRequestsNest) {
    TProgressDialog dialog;
    dialog.Show();
    dialog.Show();
    dialog.Hide();
    EXPECT_TRUE(dialog.Showing());
    EXPECT_TRUE(Window(dialog)->isVisible());
    dialog.Hide();
    EXPECT_FALSE(dialog.Showing());
    EXPECT_FALSE(Window(dialog)->isVisible());
    dialog.Show();
    dialog.Show();
    dialog.Hide(true);
    EXPECT_FALSE(Window(dialog)->isVisible());
}

TEST(ProgressDialog, ValuesAreClampedAndScaledToTheBarsRange) {
    TProgressDialog dialog;
    dialog.Show();
    dialog.SetProgress(-5);
    EXPECT_EQ(dialog.Progress(), 0);
    // No maximum has been set yet, so this also pins the starting maximum at 500.
    dialog.SetProgress(600);
    EXPECT_EQ(dialog.Progress(), 500);
    // A maximum of 0 is raised to 1, which keeps later divisions by it defined, and the progress
    // of 500 is pulled down to the new maximum.
    dialog.SetMaxProgress(0);
    EXPECT_EQ(dialog.MaxProgress(), 1);
    EXPECT_EQ(dialog.Progress(), 1);

    // Twice the largest int, 4294967294, is more than a QProgressBar can hold. The factor that
    // brings it into the bar's range is 2147483647 / 4294967294 = 0.5. The multiplication is done
    // in 64 bits, as it would overflow an int.
    const int64_t twice = int64_t(2) * 2147483647;
    dialog.SetMaxProgress(twice);
    EXPECT_DOUBLE_EQ(dialog.ProgressFactor(), 0.5);
    // The progress of 2147483647 times 0.5 is 1073741823.5, which the bar shows cut to 1073741823.
    // The label still reads 50.00%, so it is worked out from the unscaled values: the bar's own
    // numbers give slightly less than half.
    dialog.SetProgress(twice / 2);
    auto* bar = Control<QProgressBar>(dialog, "Progressbar");
    EXPECT_EQ(bar->maximum(), 2147483647);
    EXPECT_EQ(bar->value(), 1073741823);
    EXPECT_EQ(Control<QLabel>(dialog, "Label_Progress")->text(), QStringLiteral("50.00% "));
    dialog.Hide(true);
}

TEST(ProgressDialog, TextsInOtherLetterCaseChangeNothing) {
    TProgressDialog dialog;
    dialog.SetTitel(QStringLiteral("Loading"));
    // Differs from the present title in letter case only, so it counts as the same text and the
    // first spelling stays.
    dialog.SetTitel(QStringLiteral("LOADING"));
    EXPECT_EQ(dialog.Titel(), QStringLiteral("Loading"));
}

TEST(ProgressDialog, SilentStartShowsNothing) {
    // A flag for the whole process: left on, it would keep the dialogs of later tests hidden. Only
    // EXPECT checks follow, so the reset at the end is reached even when one of them fails.
    SilentStart.store(true);
    TProgressDialog dialog;
    dialog.Show();
    EXPECT_FALSE(dialog.Showing());
    EXPECT_FALSE(Window(dialog)->isVisible());
    SilentStart.store(false);
}

TEST(ProgressDialog, TheCloseBoxAsksTheOperationToStop) {
    TProgressDialog dialog;
    dialog.Show();
    // Closing does not hide the window, it only leaves a cancel request. TakeCancelRequest clears
    // the request as it reads it, so the second call finds none.
    Window(dialog)->close();
    EXPECT_TRUE(Window(dialog)->isVisible());
    EXPECT_TRUE(dialog.TakeCancelRequest());
    EXPECT_FALSE(dialog.TakeCancelRequest());
    dialog.Hide(true);

    // A request that no operation took ends with the showing: the next
    // operation is not stopped by it.
    for (const bool hideInAnyCase : {false, true}) {
        dialog.Show();
        Window(dialog)->close();
        dialog.Hide(hideInAnyCase);
        dialog.Show();
        EXPECT_FALSE(dialog.TakeCancelRequest()) << hideInAnyCase;
        dialog.Hide(true);
    }
}

TEST(ProgressDialog, IdlePassHidesAWindowWithoutShowRequests) {
    TProgressDialog dialog;
    dialog.Show();
    dialog.Hide(true); // hidden, count back at 0
    dialog.Show();
    ASSERT_TRUE(Window(dialog)->isVisible());
    dialog.Hide();
    // Shown on the widget itself, past the dialog's count, which is 0 here. The idle pass has to
    // notice a visible window that no request stands for.
    Window(dialog)->show(); // left visible by someone
    dialog.IdleAction(0);
    EXPECT_FALSE(Window(dialog)->isVisible());
}

// The window widens for its texts and the calculator's row, up to its
// largest width; a line longer than that is cut in its middle and shows
// whole in its hint.
TEST(ProgressDialog, TextsShowWholeOrCutInTheMiddleWithTheirHint) {
    TProgressDialog dialog;
    dialog.Show();
    dialog.SetMaxProgress(1000);
    dialog.SetProgress(333);
    auto* line = Control<QLabel>(dialog, "Panel1");
    auto* bottom = Control<QWidget>(dialog, "Panel_Bottom");
    const QString path = QStringLiteral("Loading: /home/operator/shows/the season's opening night/media/intro clip.mkv");
    const struct {
        QString Text;
        bool Whole;
    } cases[] = {{QStringLiteral("Saving"), true}, {path, true}, {path.repeated(6), false}};
    for (const auto& c : cases) {
        dialog.SetText1(c.Text);
        EXPECT_LE(Window(dialog)->width(), Window(dialog)->maximumWidth());
        EXPECT_GE(Window(dialog)->width(), bottom->sizeHint().width()) << "the calculator's row is overdrawn";
        if (c.Whole) {
            EXPECT_EQ(line->text(), c.Text);
            EXPECT_TRUE(line->toolTip().isEmpty());
        } else {
            // U+2026 is the ellipsis that marks the cut. The head of the text has to survive it,
            // and the hint carries the full line.
            EXPECT_TRUE(line->text().contains(QChar(0x2026))) << line->text().toStdString();
            EXPECT_TRUE(line->text().startsWith(QStringLiteral("Loading: /home")));
            EXPECT_EQ(line->toolTip(), c.Text);
        }
        EXPECT_LT(line->fontMetrics().horizontalAdvance(line->text()), Window(dialog)->width()) << c.Text.toStdString();
    }
    dialog.Hide(true);
}

// The expected remaining times fit elapsed * (max - progress) / progress. For 2 of 100000 after an
// hour that is far over the limit, so 2147483647 ms is shown: 2147483 whole seconds, or 596 h 31
// min 23 s.
TEST(ProgressDialogTexts, PercentAndTimeTexts) {
    EXPECT_EQ(TProgressDialog::PercentText(125, 1000), QStringLiteral("12.50% "));
    EXPECT_EQ(TProgressDialog::PercentText(1, 3), QStringLiteral("33.33% "));
    // The share is cut, never rounded up: 100 % only when all is done.
    const struct {
        int64_t Progress, Max;
        const char* Text;
    } cut[] = {{2, 3, "66.66% "},          {199999, 200000, "99.99% "}, {999999999, 1000000000, "99.99% "},
               {200000, 200000, "100.00% "}, {0, 0, "0.00% "},          {1, 1000000, "0.00% "}};
    // 199999 of 200000 is 99.9995 %, which rounding would turn into 100.00. A maximum of 0 gives
    // 0.00 and no division by zero.
    for (const auto& c : cut)
        EXPECT_EQ(TProgressDialog::PercentText(c.Progress, c.Max), QString::fromLatin1(c.Text))
            << c.Progress << " of " << c.Max;
    // At 50 % after 10 s both read 0:00:10; at 0.0005 % no remaining time.
    EXPECT_EQ(TProgressDialog::TimeText(10000, 50, 100),
              QStringLiteral("Time elapsed: 0:00:10   Remaining: 0:00:10"));
    // The remaining time would come to 1999990000 ms, still below the limit, so it is the tiny
    // share done that leaves it out.
    EXPECT_EQ(TProgressDialog::TimeText(10000, 5, 1000000), QStringLiteral("Time elapsed: 0:00:10 "));
    // The remaining time is limited to 2147483647 ms.
    EXPECT_EQ(TProgressDialog::TimeText(3600000, 2, 100000),
              QStringLiteral("Time elapsed: 1:00:00   Remaining: 596:31:23"));
    // A maximum that fits the bar's range is not scaled.
    EXPECT_DOUBLE_EQ(TProgressDialog::FactorFor(500), 1.0);
}

TEST(ProgressDialog, TheProgramCoreReachesItThroughItsHook) {
    Initialize_Progress_Dlg();
    ASSERT_NE(KTRProgressDialog(), nullptr);
    std::thread reader([] {
        ProgressDialog().SetTitel(QStringLiteral("Loading: show.mp"));
        ProgressDialog().Show();
        ProgressDialog().SetMaxProgress(4);
        ProgressDialog().SetProgress(1);
    });
    // As the join blocks this thread, the calls through the hook must return without it.
    reader.join();
    TProgressDialog& dialog = *KTRProgressDialog();
    EXPECT_TRUE(WaitFor([&] { return Window(dialog)->isVisible(); }));
    EXPECT_TRUE(WaitFor(
        [&] { return Control<QLabel>(dialog, "Label_Progress")->text() == QStringLiteral("25.00% "); }));
    // One Show was made, so one Hide closes the window, and on this thread it does so at once. The
    // reference above must not be used after Finalize_Progress_Dlg, which sets the global pointer
    // back to null.
    ProgressDialog().Hide();
    EXPECT_FALSE(Window(dialog)->isVisible());
    Finalize_Progress_Dlg();
    EXPECT_EQ(KTRProgressDialog(), nullptr);
}
