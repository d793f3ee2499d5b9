/*
 * Exercises form behaviour without a user: Qt events are built by hand and sent straight to a
 * form, or placement and drawing methods are called with fixed numbers, and the outcome is read
 * back from the object. MakeFile and UrlsOf supply real files and mime data for the drop tests,
 * while FakeCounter lets the dock-drag test move time by assignment. Several tests change
 * process-wide switches, hooks or the clock source and put a value back before they end, because
 * the tests share one process.
 */
#include "core/CoreLogCapture.h"
#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "support/TestEnv.h"
#include "ui/ShadowSettings.h"
#include "ui/WindowFramework.h"
#include "ui/forms/Form_Editor.h"
#include "ui/forms/Form_KTR_Shadowed.h"
#include "ui/forms/Form_KTR_ToolsWindow.h"
#include "ui/forms/RefreshWindows.h"
#include "ui/forms/Standard_DLG.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace marlith;

namespace {

// Creates a one-byte file in the drops folder below the test home, making the folder first because
// QFile does not create missing directories. The data reaches the disk when f is destroyed on
// return. An existing file of the same name is truncated.
QString MakeFile(const QString& Name) {
    const QString path = marlith::test::TestHome() + QStringLiteral("/drops/") + Name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return QFileInfo(path).absoluteFilePath();
}

// The caller owns the returned object. The drag and drop events take a bare pointer to it, so the
// tests hold it in a unique_ptr that outlives the events they send.
QMimeData* UrlsOf(const QStringList& Files) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& f : Files)
        urls.append(QUrl::fromLocalFile(f));
    mime->setUrls(urls);
    return mime;
}

// Time in nanoseconds as FakeCounter reports it. It lives at namespace scope because FakeCounter
// is passed as a plain function and cannot capture a local.
int64_t FakeClockNs = 0;
int64_t FakeCounter() {
    return FakeClockNs;
}

} // namespace

// Five URLs go in and two paths come out. The link resolves to clip.wav, the dangling link and the
// http address are dropped, the folder is kept, and the final direct mention of clip.wav adds
// nothing because the link already produced it. The order of first appearance is kept.
TEST(DroppedFiles, LinksToFilesBecomeTheirTargetsAndBrokenLinksAreSkipped) {
    const QString target = MakeFile(QStringLiteral("clip.wav"));
    const QString link = marlith::test::TestHome() + QStringLiteral("/drops/shortcut.wav");
    // QFile::link does not replace an existing entry, so this needs a drops folder without a
    // shortcut.wav from an earlier run.
    ASSERT_TRUE(QFile::link(target, link));
    const QString broken = marlith::test::TestHome() + QStringLiteral("/drops/broken.wav");
    ASSERT_TRUE(QFile::link(marlith::test::TestHome() + QStringLiteral("/drops/gone.wav"), broken));
    const QString folder = marlith::test::TestHome() + QStringLiteral("/drops");
    const QStringList files = TFormKTRBaseClass::ResolveDroppedFiles(
        {QUrl::fromLocalFile(link), QUrl::fromLocalFile(broken), QUrl::fromLocalFile(folder),
         QUrl(QStringLiteral("http://example.invalid/a.wav")), QUrl::fromLocalFile(target)});
    // The target is compared by its canonical path, since following a link also resolves links in
    // the parent folders.
    EXPECT_EQ(files,
              (QStringList{QFileInfo(target).canonicalFilePath(), QFileInfo(folder).absoluteFilePath()}));
}

TEST(DroppedFiles, OnlyFormsWithADropHandlerAcceptDropsAndAnswersAreCached) {
    TFormKTR form(QStringLiteral("FormDrops"));
    EXPECT_FALSE(form.acceptDrops()); // no OnDragDrop yet
    int overCalls = 0;
    QStringList dropped;
    // The handler must set Accept itself; the enter event below is accepted because of this
    // answer.
    form.SetOnDragOver([&](QWidget*, const QStringList&, int, int, TKTRDragState, bool& Accept) {
        ++overCalls;
        Accept = true;
    });
    form.SetOnDragDrop([&](QWidget*, const QStringList& Files, int, int) { dropped = Files; });
    EXPECT_TRUE(form.acceptDrops());

    const QString file = MakeFile(QStringLiteral("show.mp"));
    std::unique_ptr<QMimeData> mime(UrlsOf({file}));
    // The enter at (5,5) asks the handler once. The first move to (6,6) is a new point and asks
    // again, giving 2.
    QDragEnterEvent enter(QPoint(5, 5), Qt::LinkAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(overCalls, 1);
    QDragMoveEvent move1(QPoint(6, 6), Qt::LinkAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &move1);
    QDragMoveEvent move2(QPoint(6, 6), Qt::LinkAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &move2);
    EXPECT_EQ(overCalls, 2); // the second move at the same point is answered from the cache
    QDropEvent drop(QPointF(6, 6), Qt::LinkAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    EXPECT_EQ(dropped, QStringList{file});
}

// With the switch on, a drop reaches OnDragDrop although OnDragOver was never asked and so never
// accepted anything. The switch is set before the form is made and cleared at the end, since it
// would otherwise change the drop tests that follow.
TEST(DroppedFiles, ForcedPlainDropsSkipTheDragOverQuestions) {
    ForceWMDropFiles.store(true);
    TFormKTR form(QStringLiteral("FormPlainDrops"));
    int overCalls = 0;
    QStringList dropped;
    form.SetOnDragOver([&](QWidget*, const QStringList&, int, int, TKTRDragState, bool&) { ++overCalls; });
    form.SetOnDragDrop([&](QWidget*, const QStringList& Files, int, int) { dropped = Files; });
    const QString file = MakeFile(QStringLiteral("wave.wav"));
    std::unique_ptr<QMimeData> mime(UrlsOf({file}));
    QDragEnterEvent enter(QPoint(1, 1), Qt::LinkAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(1, 1), Qt::LinkAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    EXPECT_EQ(overCalls, 0);
    EXPECT_EQ(dropped, QStringList{file});
    ForceWMDropFiles.store(false);
}

// Files are opened in the order b, A, c so that plain appending would give a different tab order
// from the sorted one.
TEST(FileEditor, TabsAreSortedByCaptionAndAFileIsNeverOpenTwice) {
    ApplicationInactive.store(false);
    TForm_Editor editor;
    ASSERT_NE(editor.Sheet_Open(QStringLiteral("/shows/b.mp")), nullptr);
    ASSERT_NE(editor.Sheet_Open(QStringLiteral("/shows/A.mp")), nullptr);
    ASSERT_NE(editor.Sheet_Open(QStringLiteral("/shows/c.mp")), nullptr);
    QStringList order;
    for (int i = 0; i < editor.DateiSheetCount(); ++i)
        order.append(QFileInfo(editor.DateiSheet(i)->DateiName()).fileName());
    EXPECT_EQ(order, (QStringList{QStringLiteral("A.mp"), QStringLiteral("b.mp"), QStringLiteral("c.mp")}));

    // Already open, in any letter case: its tab becomes active, nothing new.
    EXPECT_EQ(editor.Sheet_Open(QStringLiteral("/SHOWS/B.MP")), nullptr);
    // Sheet_Open returned null for the open file, so null does not mean that no sheet exists; the
    // existing one has to be fetched with FindDateiSheet.
    EXPECT_EQ(editor.PageControl_Dateien->currentWidget(),
              editor.FindDateiSheet(QStringLiteral("/shows/b.mp")));
    EXPECT_EQ(editor.DateiSheetCount(), 3);

    // Renaming onto an open name is refused.
    EXPECT_FALSE(editor.Rename_Sheet(QStringLiteral("/shows/b.mp"), QStringLiteral("/shows/c.mp")));
    // A rename also moves the tab to its sorted place: A, b, c becomes A, c, z, which puts the
    // renamed sheet at index 2.
    EXPECT_TRUE(editor.Rename_Sheet(QStringLiteral("/shows/b.mp"), QStringLiteral("/shows/z.mp")));
    EXPECT_EQ(editor.DateiSheet(2)->DateiName(), QStringLiteral("/shows/z.mp"));

    // Closing the active tab activates the last visible one.
    editor.SelectDatei(QStringLiteral("/shows/A.mp"));
    // Closing A leaves c and z, so the current index must be 1.
    EXPECT_TRUE(editor.Close_ActiveSheet());
    EXPECT_EQ(editor.PageControl_Dateien->currentIndex(), editor.DateiSheetCount() - 1);
    ApplicationInactive.store(true);
}

// The tab shows the file name up to its first dot, here "my" from my.show.mp, followed by a blank
// and the text from OnModifyTitel. The tool tip carries the full path instead.
TEST(FileEditor, CaptionHintAndRefusedCloses) {
    ApplicationInactive.store(false);
    TForm_Editor editor;
    TDateiSheet* sheet = editor.Sheet_Open(QStringLiteral("/shows/my.show.mp"));
    ASSERT_NE(sheet, nullptr);
    editor.OnModifyTitel = [](QObject*, QString& Text) { Text = QStringLiteral("*"); };
    // The handler was assigned after the sheet was opened, so the titles are refreshed explicitly
    // to pick up its text.
    editor.DisplayTitel(&editor);
    EXPECT_EQ(editor.PageControl_Dateien->tabText(0), QStringLiteral("my *"));
    EXPECT_EQ(editor.PageControl_Dateien->toolTip(), QStringLiteral("Active: [/shows/my.show.mp] *"));

    bool allow = false;
    // allow is captured by reference, so the same handler first refuses and later permits the
    // close. A refusal must make both ways of closing return false and leave the sheet in place.
    sheet->OnCloseQuery = [&allow](QObject*, bool& CanClose) { CanClose = allow; };
    EXPECT_FALSE(editor.Close_AllSheets());
    EXPECT_FALSE(editor.Sheet_Close(QStringLiteral("/shows/my.show.mp")));
    EXPECT_EQ(editor.DateiSheetCount(), 1);
    allow = true;
    EXPECT_TRUE(editor.Close_AllSheets());
    EXPECT_EQ(editor.DateiSheetCount(), 0);
    ApplicationInactive.store(true);
}

// The fake clock stands still unless the test advances it, so the limit can be checked to the
// millisecond: 999 ms after the first drag a new one is refused, and at exactly 1000 ms it is
// allowed.
TEST(ToolsWindow, ASecondDockDragWithinOneSecondIsRefused) {
    SetCounterSourceForTesting(&FakeCounter);
    FakeClockNs = 5'000'000'000;
    const int64_t start = ProgramClockMS();
    TFormKTRToolsWindow tools(QStringLiteral("FormTools"));
    tools.setWindowTitle(QStringLiteral("Explorer"));
    EXPECT_TRUE(tools.FormStartDock());
    ASSERT_NE(tools.DragFrame(), nullptr);
    // The first drag has to be ended before the next attempt, so that the refusal comes from the
    // time limit and not from a drag still in progress.
    tools.FormEndDock();
    FakeClockNs += 999'000'000;
    EXPECT_FALSE(tools.FormStartDock());
    FakeClockNs += 1'000'000;
    // Confirms that the faked nanoseconds really reach ProgramClockMS: 999,000,000 plus 1,000,000
    // ns is 1000 ms.
    EXPECT_GE(ProgramClockMS() - start, 1000);
    EXPECT_TRUE(tools.FormStartDock());
    tools.FormEndDock();
    // Detaches the fake counter, which would otherwise leave later tests with a clock that never
    // advances.
    SetCounterSourceForTesting(nullptr);
}

TEST(StandardDialog, OpensUnderTheCursorInsideTheWorkArea) {
    TForm_StandardDLG dialog;
    // Each entry holds the monitor's full bounds, then its work area; here the bottom 40 pixels
    // are not available to windows.
    const TMonitorList monitors{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}};
    // The last pixel of the monitor lies below the work area, which ends at y 1039, so the dialog
    // has to be moved both left and up.
    dialog.PlaceUnderCursor(QPoint(1919, 1079), monitors);
    EXPECT_TRUE(monitors[0].WorkArea.contains(dialog.geometry()));
    dialog.PlaceUnderCursor(QPoint(500, 300), monitors);
    EXPECT_EQ(dialog.geometry().topLeft(), QPoint(500 - dialog.width() / 2, 300));
}

// The rounding may not exceed the shorter side: 16 becomes 10 for 100 x 10 but stays 16 for 100 x
// 100. In the same way the 250 set below is cut to 116, the height of the 216 x 116 shadow.
TEST(DropShadow, RoundingIsLimitedAndOnlySizeOrShapeRebuildTheImage) {
    EXPECT_EQ(CorrectedShadowRounding(16, 100, 10), 10);
    EXPECT_EQ(CorrectedShadowRounding(16, 100, 100), 16);
    TFormKTR form(QStringLiteral("FormShadowed"));
    form.resize(200, 100);
    form.SetUseLocalShadowSettings(true);
    form.SetLocal_Shadow_Settings({100, 8, 250, 0, 0});
    TKTRForm_Shadow shadow(&form);
    // The shadow is 16 pixels larger than the form in each direction, which leaves a margin of 8
    // on every side.
    shadow.resize(216, 116);
    ASSERT_TRUE(shadow.PrepareBackImage());
    EXPECT_EQ(shadow.ActiveRoundingCorrected(), 116);
    EXPECT_EQ(shadow.BackImage().size(), QSize(216, 116));
    // The centre is opaque, a corner is transparent.
    EXPECT_EQ(qAlpha(shadow.BackImage().pixel(108, 58)), 255);
    EXPECT_EQ(qAlpha(shadow.BackImage().pixel(0, 0)), 0);
    const int builds = shadow.ImageBuildCount();
    // The centre pixel was 255 although the alpha setting was 100, so alpha is not part of the
    // image. Changing it marks the settings as outdated, and PrepareBackImage clears that mark
    // without building again.
    form.SetLocal_Shadow_Settings({40, 8, 250, 0, 0}); // alpha only
    EXPECT_FALSE(shadow.ActiveSettingsUpToDate());
    ASSERT_TRUE(shadow.PrepareBackImage());
    EXPECT_EQ(shadow.ImageBuildCount(), builds);
    EXPECT_TRUE(shadow.ActiveSettingsUpToDate());
    shadow.resize(300, 150);
    ASSERT_TRUE(shadow.PrepareBackImage());
    EXPECT_EQ(shadow.ImageBuildCount(), builds + 1);
    // A maximised form has no shadow image.
    form.setWindowState(Qt::WindowMaximized);
    EXPECT_FALSE(shadow.PrepareBackImage());
}

TEST(DropShadow, EveryEdgeFadesAndTheFormsAreaStaysOpaque) {
    // Wide, tall and square forms: the margin fades on all four sides.
    const QSize forms[] = {{400, 100}, {100, 400}, {200, 200}};
    for (const QSize& formSize : forms) {
        TFormKTR form(QStringLiteral("FormShadowEdges"));
        form.resize(formSize);
        form.SetUseLocalShadowSettings(true);
        form.SetLocal_Shadow_Settings({100, 8, 0, 0, 0});
        TKTRForm_Shadow shadow(&form);
        // With 8 pixels added on each side, the form covers x from 8 to w - 9 and y from 8 to h -
        // 9 in the image.
        shadow.resize(formSize + QSize(16, 16));
        ASSERT_TRUE(shadow.PrepareBackImage());
        const QImage& image = shadow.BackImage();
        const int w = image.width();
        const int h = image.height();
        const std::string what = std::to_string(formSize.width()) + "x" + std::to_string(formSize.height());
        // The middle of each outer edge is sampled, which for the 400 x 100 form means (208,0),
        // (208,115), (0,58) and (415,58). The corners are left out because they fade from two
        // directions.
        for (const QPoint edge : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
            EXPECT_LT(qAlpha(image.pixel(edge)), 40) << what << " at " << edge.x() << "," << edge.y();
        // These points lie one pixel inside the form's border, so a fade that reaches into the
        // form's area shows up here.
        for (const QPoint inside : {QPoint(w / 2, 9), QPoint(w / 2, h - 10), QPoint(9, h / 2), QPoint(w - 10, h / 2),
                                    QPoint(w / 2, h / 2)})
            EXPECT_EQ(qAlpha(image.pixel(inside)), 255) << what << " at " << inside.x() << "," << inside.y();
        // Half way through the margin, half way faded.
        const int half = qAlpha(image.pixel(w / 2, 4));
        EXPECT_GT(half, 60) << what;
        EXPECT_LT(half, 200) << what;
    }
}

TEST(RefreshWindows, AFailingRefreshIsLogged) {
    test::TLogCapture log;
    // The exception must be caught inside RefreshWindowsNow, since nothing in this test would stop
    // it.
    RefreshHook.store([] { throw std::runtime_error("paint failed"); });
    RefreshWindowsNow();
    RefreshHook.store(nullptr);
    EXPECT_TRUE(log.Contains(QStringLiteral("RefreshWindows exception: paint failed")))
        << log.Lines().join(QLatin1Char('\n')).toStdString();
    // The refresh runs again afterwards.
    static int runs = 0;
    // runs is static so that a lambda without captures can count in it, like the hook above that
    // captures nothing.
    RefreshHook.store([] { ++runs; });
    RefreshWindowsNow();
    RefreshHook.store(nullptr);
    EXPECT_EQ(runs, 1);
}

// The inner widget starts at (10,250) and needs 500 x 120, so the host needs 10 + 500 = 510 by 250
// + 120 = 370. It sits inside a panel, which shows that nested children count too. A rectangle
// that is already large enough keeps its size and its corner at (5,5).
TEST(NeededSize, GrowsToTheContentAndNeverShrinks) {
    QWidget host;
    host.resize(400, 300);
    auto* panel = new QWidget(&host);
    panel->setGeometry(0, 0, 400, 300);
    auto* inner = new QWidget(panel);
    inner->setGeometry(10, 250, 100, 20);
    inner->setMinimumSize(500, 120);
    QRect r(0, 0, 200, 100);
    TFormKTRBaseClass::CalcNeededSizeForControl(&host, r);
    EXPECT_EQ(r, QRect(0, 0, 510, 370));
    QRect large(5, 5, 2000, 2000);
    TFormKTRBaseClass::CalcNeededSizeForControl(&host, large);
    EXPECT_EQ(large, QRect(5, 5, 2000, 2000));
}
