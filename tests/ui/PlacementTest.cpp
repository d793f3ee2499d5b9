/*
 * Checks how window bounds are converted, fitted to monitors, stored and restored. The first tests
 * hand invented monitor lists to the placement functions, so their results do not depend on the
 * screens of the machine. Later ones use real forms: one object writes its bounds to the settings
 * under its name, and another object of the same name reads them back. The dialog tests queue
 * timers before ShowModal, because that call blocks in its own loop. The final test exchanges the
 * settings store for the global settings file and detaches it again.
 */
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/ZRLIniFile.h"
#include "ui/UiSettings.h"
#include "ui/WindowFramework.h"
#include "ui/WindowPlacement.h"
#include "ui/forms/Form_KTR.h"
#include "ui/forms/Form_KTRDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// Monitor layouts the stored bounds must survive.
TMonitorList SingleFullHd() {
    // Each entry gives the full bounds first and the work area second; the 40 rows at the bottom
    // belong to a taskbar.
    return {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}};
}
// The second monitor is smaller and has a 24-pixel panel at its top, so its work area does not
// start at y 0.
TMonitorList SideBySide() {
    return {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
            {QRect(1920, 0, 1280, 1024), QRect(1920, 24, 1280, 1000)}};
}
// The upper monitor has negative y coordinates and starts at x 200, so code that treats 0 as the
// smallest coordinate fails on it.
TMonitorList StackedAboveNegative() {
    return {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
            {QRect(200, -900, 1600, 900), QRect(200, -900, 1600, 900)}};
}
// Here x is negative on the second monitor, and the primary loses 48 pixels on its left side.
TMonitorList LeftOfPrimary() {
    return {{QRect(0, 0, 1920, 1080), QRect(48, 0, 1872, 1080)},
            {QRect(-1024, 200, 1024, 768), QRect(-1024, 200, 1024, 768)}};
}

// Shortens the table rows below. The third and fourth values are the right and bottom edges, not a
// width and height.
TRect B(int L, int T, int R, int Bt) {
    return {L, T, R, Bt};
}

// Geometry changes of shown windows arrive through the event loop.
void Settle() {
    // Several passes, because handling one event can queue another.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// A left edge of 10 and a width of 300 give a right edge of 310, whereas QRect::right() would
// return 309. Mixing the two conventions would shrink a window by one pixel on each save and
// restore.
TEST(WindowPlacement, BoundsRectsCountRightAndBottomOnePastTheLastPixel) {
    const QRect r(10, 20, 300, 200);
    EXPECT_EQ(BoundsRectFromQRect(r), B(10, 20, 310, 220));
    EXPECT_EQ(QRectFromBoundsRect(B(10, 20, 310, 220)), r);
}

// A rectangle is assigned to a monitor, cut to its work area if too large, and then moved inside.
// The straddling row runs from 1700 to 2300, so its centre at 2000 belongs to the second monitor
// and its left edge moves to 1920. The row for the lost monitor is 800 wide and ends up at 1920 -
// 800 = 1120. A stored width of 0 counts as nothing stored, and the current bounds are returned.
TEST(WindowPlacement, StoredBoundsAreFittedIntoTheWorkAreaForEveryMonitorLayout) {
    struct Case {
        const char* What;
        TMonitorList Monitors;
        TRect Stored;
        QRect Current;
        QRect Expected;
    } cases[] = {
        {"inside stays", SingleFullHd(), B(100, 100, 900, 700), QRect(0, 0, 10, 10),
         QRect(100, 100, 800, 600)},
        {"over the taskbar moves up", SingleFullHd(), B(100, 900, 900, 1100), QRect(),
         QRect(100, 840, 800, 200)},
        {"off the right edge moves left", SingleFullHd(), B(1500, 100, 2300, 500), QRect(),
         QRect(1120, 100, 800, 400)},
        {"larger than the work area shrinks", SingleFullHd(), B(-50, -50, 2500, 1500), QRect(),
         QRect(0, 0, 1920, 1040)},
        {"empty stored bounds keep the current ones", SingleFullHd(), B(500, 500, 500, 900),
         QRect(10, 10, 400, 300), QRect(10, 10, 400, 300)},
        {"on a monitor that is gone lands on the nearest", SingleFullHd(), B(2100, 100, 2900, 700), QRect(),
         QRect(1120, 100, 800, 600)},
        {"on the second monitor stays there", SideBySide(), B(2000, 100, 2800, 700), QRect(),
         QRect(2000, 100, 800, 600)},
        {"second monitor's top panel pushes it down", SideBySide(), B(2000, 0, 2800, 600), QRect(),
         QRect(2000, 24, 800, 600)},
        {"straddling goes to the monitor of its centre", SideBySide(), B(1700, 100, 2300, 500), QRect(),
         QRect(1920, 100, 600, 400)},
        {"too tall for the second monitor shrinks to it", SideBySide(), B(2000, 0, 2600, 1300), QRect(),
         QRect(2000, 24, 600, 1000)},
        {"monitor above with negative coordinates", StackedAboveNegative(), B(300, -800, 1100, -200), QRect(),
         QRect(300, -800, 800, 600)},
        {"above that monitor comes down onto it", StackedAboveNegative(), B(300, -1200, 1100, -600), QRect(),
         QRect(300, -900, 800, 600)},
        {"left of the primary on a monitor with negative x", LeftOfPrimary(), B(-1000, 300, -200, 800),
         QRect(), QRect(-1000, 300, 800, 500)},
        {"primary with a left panel", LeftOfPrimary(), B(10, 100, 410, 400), QRect(),
         QRect(48, 100, 400, 300)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitStoredBounds(c.Stored, c.Current, c.Monitors), c.Expected) << c.What;
}

TEST(WindowPlacement, DesktopRectAndMaximizeRect) {
    const TMonitorList m = SideBySide();
    // The monitors span 1920 + 1280 = 3200 pixels, and the taller one gives the height of 1080.
    EXPECT_EQ(DesktopRect(m), QRect(0, 0, 3200, 1080));
    // The reference point lies 10 pixels left of and above the centre.
    EXPECT_EQ(GetMaximizeRect(m, QRect(1900, 0, 30, 30), false, false), m[0].WorkArea);
    // The centre (1940,20) gives the reference point (1930,10), which is on the second monitor
    // although it lies above that monitor's work area. The last argument selects the full bounds
    // instead of the work area.
    EXPECT_EQ(GetMaximizeRect(m, QRect(1920, 0, 40, 40), false, true), m[1].Bounds);
    // The third argument asks for the whole desktop, so the window's own position no longer
    // matters.
    EXPECT_EQ(GetMaximizeRect(m, QRect(1920, 0, 40, 40), true, false), QRect(0, 0, 3200, 1080));
    // An empty list has no nearest monitor; the -1 must be checked before it is used as an index.
    EXPECT_EQ(MonitorIndexNearestPoint({}, QPoint()), -1);
}

TEST(WindowPlacement, DialogsAlignWithThePreviousDialogOrCentreOnTheCursor) {
    const TMonitorList m = SingleFullHd();
    // This dialog's right edge is at 1000 and its bottom edge at 500. A new 300 x 150 dialog that
    // shares the corner therefore starts at (700,350).
    const QRect last(600, 300, 400, 200);
    // Half the size is 150 x 75. A cursor at (300,600) thus gives (150,525), and near the corner
    // the position is limited to 1920 - 300 = 1620 and 1040 - 150 = 890. With the cursor at y 10
    // the top would be -65, and 0 is used.
    const QRect dialog(0, 0, 300, 150);
    // Over the previous dialog: same bottom-right corner.
    EXPECT_EQ(PlaceDialogAtCursor(dialog, last, QPoint(700, 350), m, false), QPoint(700, 350));
    // Elsewhere: centred on the cursor.
    EXPECT_EQ(PlaceDialogAtCursor(dialog, last, QPoint(300, 600), m, false), QPoint(150, 525));
    // Near the bottom-right corner: kept inside the work area.
    EXPECT_EQ(PlaceDialogAtCursor(dialog, last, QPoint(1915, 1075), m, false), QPoint(1620, 890));
    // The cursor inside the dialog: it stays.
    EXPECT_EQ(PlaceDialogAtCursor(QRect(100, 100, 300, 150), QRect(), QPoint(150, 150), m, false),
              QPoint(100, 100));
    // A top above 0 is not used when centring.
    EXPECT_EQ(PlaceDialogAtCursor(dialog, QRect(), QPoint(500, 10), m, false), QPoint(350, 0));
}

TEST(WindowPlacement, StandardDialogAndFormAtCursorStayInsideTheMonitor) {
    const TMonitorList m = SideBySide();
    // Bottom-right corner of the second monitor.
    const QPoint p = PlaceStandardDialog(QSize(250, 96), QPoint(3199, 1023), m);
    // The cursor is on the monitor's last pixel, so the dialog is pushed back by its own size:
    // 3200 - 250 = 2950 and 1024 - 96 = 928.
    EXPECT_TRUE(m[1].WorkArea.contains(QRect(p, QSize(250, 96)))) << p.x() << "," << p.y();
    EXPECT_EQ(p, QPoint(2950, 928));
    // Centred on the cursor with its bottom 20 pixels below it.
    EXPECT_EQ(FitFormToMonitorWorkArea(m, QRect(0, 0, 200, 100), true, QPoint(500, 500)),
              QRect(400, 420, 200, 100));
    // With false as third argument the cursor point is not used. The width is cut to 1920, one
    // monitor's width, although the desktop is 3200 wide.
    EXPECT_EQ(FitFormToMonitorWorkArea(m, QRect(0, 0, 3000, 100), false, QPoint()), QRect(0, 0, 1920, 100));
}

TEST(WindowPlacement, ClipAndMoveToAnotherMonitor) {
    const QRect area(0, 0, 1000, 800);
    // A rectangle that fits is moved without changing its size, while one wider than the area, as
    // in the next check, is also cut to 1000.
    EXPECT_EQ(ClipRectIntoArea(QRect(900, 700, 300, 200), area), QRect(700, 600, 300, 200));
    EXPECT_EQ(ClipRectIntoArea(QRect(-10, 0, 1200, 100), area), QRect(0, 0, 1000, 100));
    const TMonitorList m = SideBySide();
    // The offset from the monitor's corner is carried over, so x becomes 1920 + 100 = 2020. The
    // same offset in y would end at 1200 on a monitor 1024 high, so the top moves up to 1024 - 300
    // = 724.
    EXPECT_EQ(MoveRectToOtherMonitor(QRect(100, 900, 400, 300), m[0].Bounds, m[1].Bounds),
              QRect(2020, 724, 400, 300));
    // Each bit of the mask stands for the monitor with that index. With bit 0 set the first free
    // one is 1, and with both set there is none.
    EXPECT_EQ(FirstUncoveredMonitor(m, 0b01), 1);
    EXPECT_EQ(FirstUncoveredMonitor(m, 0b11), -1);
}

TEST(WindowPlacement, HintWindowGoesAboveAndLeftOfTheCursorNearTheCorner) {
    const QRect monitor(0, 0, 1920, 1080);
    // The hint normally starts 32 pixels right of and below the cursor.
    EXPECT_EQ(PlaceHintWindow(QSize(200, 40), QPoint(100, 100), monitor), QPoint(132, 132));
    const QPoint corner = PlaceHintWindow(QSize(200, 40), QPoint(1910, 1075), monitor);
    // The left edge is limited to 1920 - 200 = 1720. Limiting y in the same way would give 1040
    // and cover the cursor at 1075, so the hint goes above it and ends at 1059.
    EXPECT_EQ(corner, QPoint(1720, 1019));
    EXPECT_TRUE(monitor.contains(QRect(corner, QSize(200, 40))));
}

TEST(StoredBounds, RoundTripThroughTheSettingsUnderTheFormsName) {
    {
        // This form is destroyed before the values are read, so the second form can get them only
        // from the settings.
        TFormKTR form(QStringLiteral("FormRoundTrip"));
        form.setGeometry(300, 200, 640, 480);
        form.GSWriteBoundsRect();
    }
    TUiSettingsStore& s = UiSettings();
    const QString section = QStringLiteral("Global Settings");
    EXPECT_EQ(s.ReadInteger(section, QStringLiteral("FormRoundTrip_Left"), -1), 300);
    EXPECT_EQ(s.ReadInteger(section, QStringLiteral("FormRoundTrip_Top"), -1), 200);
    // Edges are stored, not sizes: 300 + 640 = 940 and 200 + 480 = 680.
    EXPECT_EQ(s.ReadInteger(section, QStringLiteral("FormRoundTrip_Right"), -1), 940);
    EXPECT_EQ(s.ReadInteger(section, QStringLiteral("FormRoundTrip_Bottom"), -1), 680);

    TFormKTR again(QStringLiteral("FormRoundTrip"));
    again.setGeometry(0, 0, 100, 100);
    again.RestoreStoredBounds(SingleFullHd());
    EXPECT_EQ(again.geometry(), QRect(300, 200, 640, 480));
    // On a smaller monitor layout the same bounds are fitted.
    TFormKTR small(QStringLiteral("FormRoundTrip"));
    // The size still fits into 800 x 570, so the window is only moved: 800 - 640 = 160 and 570 -
    // 480 = 90.
    small.RestoreStoredBounds({{QRect(0, 0, 800, 600), QRect(0, 0, 800, 570)}});
    EXPECT_EQ(small.geometry(), QRect(160, 90, 640, 480));

    // A stored rectangle whose right side is not beyond its left is read but
    // not applied.
    s.WriteRect(section, QStringLiteral("FormEmpty"), {500, 10, 500, 400});
    TFormKTR empty(QStringLiteral("FormEmpty"));
    empty.setGeometry(20, 30, 200, 100);
    // The stored values are returned unchanged even though they were rejected as geometry, so a
    // caller must not take the result for the form's bounds.
    const TRect read = empty.GSReadBoundsRect();
    EXPECT_EQ(read.Left, 500);
    EXPECT_EQ(empty.geometry(), QRect(20, 30, 200, 100));
}

// A form that sizes itself after its base was made (in its own
// constructor) keeps that size when no bounds are stored for it: the bounds
// noted while the base was made are not its own.
TEST(StoredBounds, WithoutStoredBoundsAFormKeepsTheSizeItGaveItself) {
    TFormKTR form(QStringLiteral("FormSizedLater"));
    form.GSReadBoundsRect();
    form.setGeometry(40, 50, 1100, 700);
    // The second read must not put back the bounds noted by the first one, which was made before
    // the form got its size.
    form.GSReadBoundsRect();
    EXPECT_EQ(form.geometry(), QRect(40, 50, 1100, 700));
    EXPECT_EQ(form.BoundsRect().Right, 1140);
}

namespace {
class TFixedSizeForm : public TFormKTR {
public:
    TFixedSizeForm() : TFormKTR(QStringLiteral("FormFixed")) {}
    // Returning true switches off both reading and writing of the stored bounds.
    bool NoSizeRestoring() const override { return true; }
};
} // namespace

TEST(StoredBounds, FormsThatKeepTheirSizeNeitherReadNorWrite) {
    // Values unlike any used below: a read would move the form to (1,2), and a write would replace
    // the stored left edge 1 with 70.
    UiSettings().WriteRect(QStringLiteral("Global Settings"), QStringLiteral("FormFixed"), {1, 2, 301, 202});
    TFixedSizeForm form;
    form.setGeometry(50, 60, 200, 100);
    form.GSReadBoundsRect();
    EXPECT_EQ(form.geometry(), QRect(50, 60, 200, 100));
    form.setGeometry(70, 80, 200, 100);
    form.GSWriteBoundsRect();
    EXPECT_EQ(
        UiSettings().ReadInteger(QStringLiteral("Global Settings"), QStringLiteral("FormFixed_Left"), -1), 1);
}

TEST(WindowBaseForm, IdlePassKeepsAFloatingWindowInsideItsMonitorAtMostEvery500ms) {
    ApplicationInactive.store(false);
    ApplicationActive.store(true);
    // Frameless: the bounds are the window's own, without decorations.
    TFormKTR form(QStringLiteral("FormIdle"), nullptr, Qt::Window | Qt::FramelessWindowHint);
    // Replaces the real screens, so that the expected positions hold on any machine.
    form.SetMonitorsForTesting(SingleFullHd());
    form.show();
    form.setGeometry(1700, 900, 600, 400);
    Settle();
    // The geometry change marks the form for checking, and that event has been delivered only
    // after Settle. Without the mark the idle pass would have nothing to correct.
    ASSERT_TRUE(form.NeedsCheckBounds());
    // The argument is the time in milliseconds. The window sticks out at the right and the bottom
    // and is moved to 1920 - 600 = 1320 and 1040 - 400 = 640.
    form.IdleAction(1000);
    Settle();
    EXPECT_EQ(form.geometry(), QRect(1320, 640, 600, 400));

    form.setGeometry(-100, 10, 300, 200);
    Settle();
    form.IdleAction(1499); // 499 ms later: no pass
    Settle();
    EXPECT_EQ(form.geometry(), QRect(-100, 10, 300, 200));
    // Exactly 500 ms after the last pass is enough. The call at 1499 must have left the check
    // pending, since no new geometry change asks for it here.
    form.IdleAction(1500);
    Settle();
    EXPECT_EQ(form.geometry(), QRect(0, 10, 300, 200));
    ApplicationInactive.store(true);
}

TEST(DialogBaseForm, ListedWhileAliveAndModalCountIsKeptAroundShowModal) {
    // Other dialogs may already be listed, so the test compares against this count and not against
    // zero.
    const size_t before = KTRDialogsList().size();
    int countInside = -1;
    int result = 0;
    {
        TFormKTRDialog dialog(QStringLiteral("FormTestDialog"));
        EXPECT_EQ(KTRDialogsList().size(), before + 1);
        // Queued before ShowModal, so it runs inside the modal loop. Setting the result there is
        // what ends the loop.
        QTimer::singleShot(0, &dialog, [&] {
            countInside = ModalDialogCount.load();
            dialog.SetModalResult(mrOk);
        });
        result = dialog.ShowModal();
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(countInside, 1);
    EXPECT_EQ(ModalDialogCount.load(), 0);
    EXPECT_EQ(KTRDialogsList().size(), before);
}

TEST(DialogBaseForm, AQuitOfTheApplicationEndsTheModalLoopWithTheSafeAnswer) {
    // The dialog runs inside the application's own loop, as in the program;
    // the quit comes while it waits.
    TFormKTRDialog dialog(QStringLiteral("FormQuitDialog"));
    // mrNone tells a ShowModal that never returned apart from one that answered.
    int result = mrNone;
    bool shownWhenQuit = false;
    // Both timers run under exec(). The first one enters ShowModal and stays there, and the second
    // fires 20 ms later inside that nested loop. exec() returns only after ShowModal has unwound,
    // so result is set by then.
    QTimer::singleShot(0, &dialog, [&] { result = dialog.ShowModal(); });
    QTimer::singleShot(20, &dialog, [&] {
        shownWhenQuit = dialog.isVisible() && dialog.InModalLoop();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_TRUE(shownWhenQuit);
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ModalDialogCount.load(), 0);
}

TEST(DialogBaseForm, ClosingAModalDialogAnswersCancelAndOnlyHidesIt) {
    TFormKTRDialog dialog(QStringLiteral("FormCloseDialog"));
    QTimer::singleShot(0, &dialog, [&] { dialog.close(); });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    // The dialog is still listed after the close, so its owner can show it again. It is the last
    // entry because it was created last.
    EXPECT_EQ(KTRDialogsList().back(), &dialog);
}

// The calls are counted and not just stored as a flag: after two suspensions a single release
// leaves updates off, and the second one turns them on again.
TEST(DialogBaseForm, NestedStayOnTopSuspension) {
    TFormKTRDialog dialog(QStringLiteral("FormNested"));
    dialog.SetDisableStayOnTopUpdate(true);
    dialog.SetDisableStayOnTopUpdate(true);
    dialog.SetDisableStayOnTopUpdate(false);
    EXPECT_TRUE(dialog.DisableStayOnTopUpdate());
    dialog.SetDisableStayOnTopUpdate(false);
    EXPECT_FALSE(dialog.DisableStayOnTopUpdate());
}

TEST(StoredBounds, RoundTripThroughTheGlobalSettingsFileAcrossARestart) {
    // Open settings are closed and the old file is removed, so that values from an earlier run
    // cannot satisfy the checks.
    GlobalSettings_Close();
    QDir().mkpath(Path_Configuration());
    QFile::remove(GlobalSettings_FileName());
    UseGlobalSettingsForUi();
    {
        TFormKTR form(QStringLiteral("FormMehrspurEditor"));
        form.setGeometry(40, 30, 1000, 700);
        form.GSWriteBoundsRect();
    }
    GlobalSettings_Close(); // the program ends: the file is written
    {
        // Reads the file directly, past the settings store, to prove that the bounds reached the
        // disk: 40 + 1000 = 1040 and 30 + 700 = 730. The reader is gone before the settings are
        // used again.
        TZRLIniFile ini(GlobalSettings_FileName());
        EXPECT_EQ(
            ini.ReadInteger(QStringLiteral("Global Settings"), QStringLiteral("FormMehrspurEditor_Right"), 0),
            1040);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Global Settings"),
                                  QStringLiteral("FormMehrspurEditor_Bottom"), 0),
                  730);
    }
    TFormKTR again(QStringLiteral("FormMehrspurEditor"));
    // The settings were closed above, so these bounds have to come from the file, as after a
    // restart of the program.
    again.RestoreStoredBounds(SideBySide());
    EXPECT_EQ(again.geometry(), QRect(40, 30, 1000, 700));
    GlobalSettings_Close();
    // Detaches the file-backed store, so that later tests do not write their bounds into it.
    SetUiSettingsStore(nullptr);
}
