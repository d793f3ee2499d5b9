// The program's curve editor worked as the operator works it on the X
// display: curves opened from the window's menu and drawn freehand with
// the mouse on the shown sheet (a stroke that scrolls the view, one across
// a marked area, one past both ends of the curve), the values reaching the
// curve's file; a stroke whose release went to a popup; the ruler above
// the columns the mouse works on at the window's zooms; and "Save copy
// as..." to a name without the curve ending and onto the file of another
// open curve.

#include "app/ProgramForms.h"
#include "editors/forms/Form_CurveEditor.h"
#include "model/commands/Curve_Manager.h"
#include "support/BoxRecorder.h"
#include "support/ProgramFixture.h"
#include "timeline/forms/ScrollZoomBars.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace marlith {
namespace programcurveeditor {

using test::TProgramHarness;

// Values of the curves the tests make: a slow ramp that no stroke to the
// top of the sheet draws.
int32_t RampValue(int64_t Index) {
    return int32_t(int64_t(CurveValueOne) * Index / 4000);
}

// Writes a curve file of Count ramp values, as the program writes one.
void WriteRampCurve(const QString& File, int Count) {
    QFile::remove(File);
    TCurve curve(nullptr, File);
    for (int i = 0; i < Count; ++i)
        curve.SetValueAtPosititon(i, RampValue(i));
    ASSERT_EQ(curve.NumValues(), Count) << File.toStdString();
}

// The values stored in a curve file that is not open.
std::vector<int32_t> FileValues(const QString& File) {
    TCurve curve(nullptr, File);
    std::vector<int32_t> values;
    for (int i = 0; i < curve.NumValues(); ++i)
        values.push_back(curve.GetValueAtPosition(i));
    return values;
}

QByteArray FileBytes(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Closes any modal window while it lives (a question the test does not
// expect), keeping its class and title for the failure message.
class TUnexpectedModals : public QObject {
public:
    TUnexpectedModals() {
        FPoll.setInterval(50);
        QObject::connect(&FPoll, &QTimer::timeout, this, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                Seen << QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(' ') + modal->windowTitle();
                modal->close();
            }
        });
        FPoll.start();
    }
    QStringList Seen;

private:
    QTimer FPoll;
};

class TProgramCurveEditorTest : public test::TProgramTest {
protected:
    void SetUp() override {
        test::TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        Editor = Harness.Program().Forms()->FormCurveEditor;
        ASSERT_NE(Editor, nullptr);
        Folder = ShowFolder(QStringLiteral("curveeditor"));
        // Ctrl+F7's entry shows the window; its controls work once its idle
        // pass enabled them.
        QAction* activate = Main->Actions().Action(QStringLiteral("Action_ShortCut_ActivateCurveEditor"));
        ASSERT_NE(activate, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return activate->isEnabled(); }, 5000));
        activate->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return Editor->isVisible() && Editor->Panel_BaseContent->isEnabled(); }, 5000));
        Menu = Editor->findChild<QMenu*>(QStringLiteral("PopupMenu_CurveEditor"));
        ASSERT_NE(Menu, nullptr);
    }

    // Triggers the window's menu entry of this text as the operator picks
    // it (the menu updated as it opens, and closed before the entry runs).
    void Pick(const QString& Text) {
        Q_EMIT Menu->aboutToShow();
        for (QAction* a : Menu->actions())
            if (a->text() == Text) {
                ASSERT_TRUE(a->isEnabled()) << Text.toStdString();
                Q_EMIT Menu->aboutToHide();
                a->trigger();
                return;
            }
        FAIL() << Text.toStdString() << " is not in the curve editor's menu";
    }

    // Opens File from the window's menu; the curve its sheet shows (nullptr
    // with a failure noted when no sheet shows it).
    TCurve* OpenFromMenu(const QString& File) {
        Editor->OpenDialogProc = [File](const QString&) { return File; };
        Pick(QStringLiteral("Open / New..."));
        Editor->OpenDialogProc = nullptr;
        TCurveEditorComponent* shown = nullptr;
        EXPECT_TRUE(Editor->AssignedCurveEditor(shown));
        if (!shown || !shown->Curve() || shown->Curve()->GetCurveName() != File) {
            ADD_FAILURE() << File.toStdString() << " is not shown";
            return nullptr;
        }
        return shown->Curve();
    }

    // Makes the editor's window the active window and waits until it is.
    bool ActivateEditor() const {
        QWidget* window = Editor->window();
        window->raise();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        return TProgramHarness::RunUntil([&] { return QApplication::activeWindow() == window; }, 5000);
    }

    TCurveEditorPanel* ShownPanel() const {
        TCurveEditorComponent* shown = nullptr;
        return Editor->AssignedCurveEditor(shown) ? shown->CurveEditorPanel() : nullptr;
    }

    // A ramp curve of 1000 values written as File and opened from the
    // window's menu: its curve and its panel, once shown at a working width.
    void OpenRampCurve(const QString& File, TCurve*& Curve, TCurveEditorPanel*& Panel) {
        WriteRampCurve(File, 1000);
        Curve = OpenFromMenu(File);
        ASSERT_NE(Curve, nullptr);
        Panel = ShownPanel();
        ASSERT_NE(Panel, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Panel->isVisible() && Panel->width() > 200; }, 5000));
    }

    // Clicks a button of the window's tool bars, its bar dropped down first.
    void ClickButton(QToolButton* DropDown, const char* Name) {
        if (DropDown && !DropDown->isChecked())
            QTest::mouseClick(DropDown, Qt::LeftButton);
        auto* b = Editor->findChild<QToolButton*>(QLatin1String(Name));
        ASSERT_NE(b, nullptr) << Name;
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return b->isVisible() && b->isEnabled(); }, 5000)) << Name;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // A drag with the left button on the panel through Points.
    static void Stroke(QWidget* Panel, const std::vector<QPoint>& Points) {
        QTest::mousePress(Panel, Qt::LeftButton, {}, Points.front());
        for (size_t i = 1; i < Points.size(); ++i)
            QTest::mouseMove(Panel, Points[i]);
        QTest::mouseRelease(Panel, Qt::LeftButton, {}, Points.back());
    }

    TFormCurveEditor* Editor = nullptr;
    QMenu* Menu = nullptr;
    QString Folder;
};

// Strokes with the mouse in the editor's drawing mode, each on the ramp of
// 1000 values, along the top of the sheet: the values they passed become the
// curve's full value, none outside changes, the curve keeps its length, and
// the file holds what the sheet showed once the sheet closes.
TEST_F(TProgramCurveEditorTest, FreehandStrokesChangeExactlyTheValuesTheyPassed) {
    const QString file = Folder + QStringLiteral("/Stroke.CRV");
    using TPixel = std::function<int(TCurveEditorPanel&)>;
    const auto at = [](int64_t Index) {
        return TPixel([Index](TCurveEditorPanel& P) { return P.XPositionToPixel(Index); });
    };
    const struct Case {
        const char* Name;
        int64_t ViewStart, ViewWidth;
        int64_t AreaStart, AreaStop; // marked with the mouse; equal: none
        // The stroke runs from the first point through the others in steps
        // of 4 pixels, then stays at the last for a few moves.
        std::vector<TPixel> Path;
        int64_t Lo, HiMin, HiMax; // the drawn values
    } cases[] = {
        {"past the right edge of a zoomed view: the view follows", 0, 100, 0, 0,
         {at(20), [](TCurveEditorPanel& P) { return P.width() - 1; }}, 20, 101, 999},
        {"across a marked area: only the area's values", 0, 100, 40, 60, {at(30), at(70)}, 40, 59, 59},
        {"past both ends of the curve", 0, 1000, 0, 0,
         {at(500), [](TCurveEditorPanel&) { return -20; }, [](TCurveEditorPanel& P) { return P.width() + 20; }}, 0,
         999, 999},
    };
    std::vector<int32_t> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (Editor->DateiSheetCount() > 0)
            Pick(QStringLiteral("Close all"));
        ASSERT_EQ(Editor->DateiSheetCount(), 0);
        TCurve* curve = nullptr;
        TCurveEditorPanel* panel = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenRampCurve(file, curve, panel));
        panel->SetPosition(c.ViewStart);
        panel->SetBereich(c.ViewWidth);
        panel->SetPosition(c.ViewStart);
        if (c.AreaStart != c.AreaStop) {
            ClickButton(Editor->DropDownButton_AreaFunctions, "SpeedButton_EM_MarkArea");
            Stroke(panel, {QPoint(panel->XPositionToPixel(c.AreaStart), 20),
                           QPoint(panel->XPositionToPixel(c.AreaStop), 20)});
            ASSERT_EQ(panel->GetAreaStart(), c.AreaStart);
            ASSERT_EQ(panel->GetAreaStop(), c.AreaStop);
        }
        ClickButton(Editor->DropDownButton_EditFunctions, "SpeedButton_EM_MouseDrawing");
        ASSERT_EQ(panel->EditorMode(), TCurveEditorMode::cemMausDraw);

        // Pressed at the sheet's top, moved along just above it: above the
        // sheet stores the full value too.
        std::vector<QPoint> points{QPoint(c.Path.front()(*panel), 0)};
        for (size_t k = 1; k < c.Path.size(); ++k) {
            const int from = points.back().x(), to = c.Path[k](*panel);
            const int step = to > from ? 4 : -4;
            for (int x = from + step; step > 0 ? x < to : x > to; x += step)
                points.emplace_back(x, -3);
            points.emplace_back(to, -3);
        }
        for (int i = 0; i < 8; ++i)
            points.push_back(points.back());
        Stroke(panel, points);

        ASSERT_EQ(curve->NumValues(), 1000);
        int64_t hi = c.Lo;
        while (hi + 1 < 1000 && curve->GetValueAtPosition(int32_t(hi + 1)) == CurveValueOne)
            ++hi;
        EXPECT_GE(hi, c.HiMin);
        EXPECT_LE(hi, c.HiMax);
        expected.assign(1000, 0);
        for (int64_t i = 0; i < 1000; ++i)
            expected[size_t(i)] = i >= c.Lo && i <= hi ? CurveValueOne : RampValue(i);
        for (int64_t i = 0; i < 1000; ++i)
            ASSERT_EQ(curve->GetValueAtPosition(int32_t(i)), expected[size_t(i)])
                << "index " << i << " of the drawn " << c.Lo << ".." << hi;
    }
    // The sheet closes (no command uses the curve): the file holds the
    // last stroke's values.
    Pick(QStringLiteral("Close"));
    EXPECT_FALSE(Editor->IsSheet_Open(file));
    EXPECT_TRUE(FileValues(file) == expected);
}

// Counts the moves without a button that reach a widget.
class TButtonlessMoves : public QObject {
public:
    explicit TButtonlessMoves(QWidget* Target) { Target->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(Event)->buttons() == Qt::NoButton)
            ++Count;
        return false;
    }
};

// A stroke begun in the drawing mode whose release goes to the window's
// popup menu, opened meanwhile: the pointer moved over the sheet
// afterwards, no button held, draws nothing.
TEST_F(TProgramCurveEditorTest, MovesAfterAReleaseElsewhereDrawNothing) {
    const QString file = Folder + QStringLiteral("/Release.CRV");
    TCurve* curve = nullptr;
    TCurveEditorPanel* panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenRampCurve(file, curve, panel));
    ClickButton(Editor->DropDownButton_EditFunctions, "SpeedButton_EM_MouseDrawing");
    ASSERT_EQ(panel->EditorMode(), TCurveEditorMode::cemMausDraw);
    const int y = panel->height() / 2;
    const int64_t pressed = panel->XPixelToPosition(40);
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(40, y));
    Menu->popup(panel->mapToGlobal(QPoint(60, y)));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Menu->isVisible(); }, 5000));
    QTest::mouseRelease(Menu, Qt::LeftButton, {}, QPoint(-5, -5));
    Menu->hide();
    TButtonlessMoves moves(panel);
    for (const int x : {200, 400, 600})
        QTest::mouseMove(panel, QPoint(x, y));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return moves.Count >= 2; }, 5000))
        << "the pointer's moves did not reach the sheet";
    for (int64_t i = 0; i < 1000; ++i) {
        if (i != pressed) {
            ASSERT_EQ(curve->GetValueAtPosition(int32_t(i)), RampValue(i)) << "index " << i;
        }
    }
}

// The window zoomed with its buttons: the ruler's time of a position, and
// its locator mark, stand above the panel's column of that position, and a
// click there in the viewing mode puts the locator on that position.
TEST_F(TProgramCurveEditorTest, TheRulerStandsAboveTheColumnsTheMouseWorksOn) {
    const QString file = Folder + QStringLiteral("/Ruler.CRV");
    WriteRampCurve(file, 1000);
    ASSERT_NE(OpenFromMenu(file), nullptr);
    TCurveEditorPanel* panel = ShownPanel();
    ASSERT_NE(panel, nullptr);
    TScrollZoomBereichBar* bar = panel->ScrollZoomViewerComponent()->HorizontalScrollBar();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return panel->isVisible() && panel->width() > 200; }, 5000));
    ClickButton(nullptr, "SpeedButton_EM_NormalMain");
    ASSERT_EQ(panel->EditorMode(), TCurveEditorMode::cemIdle);
    ClickButton(Editor->DropDownButton_ZoomFunctions, "SpeedButton_Zoom_alles");
    ASSERT_EQ(panel->GetBereich(), 1000);
    panel->SetLocator(600);
    int zoomed = 0;
    for (const int clicks : {0, 5, 12}) {
        for (; zoomed < clicks; ++zoomed)
            ClickButton(Editor->DropDownButton_ZoomFunctions, "RepeatButton1");
        SCOPED_TRACE(testing::Message() << "shown " << panel->GetPosition() << " + " << panel->GetBereich());
        const int64_t first = panel->GetPosition(), width = panel->GetBereich();
        // A click hits one position only where a position spans more than
        // a pixel.
        const bool clickable = width < panel->width();
        for (int64_t p = first; p < first + width; p += std::max<int64_t>(1, width / 7)) {
            const int x = panel->XPositionToPixel(p);
            EXPECT_EQ(bar->mapTo(panel->window(), QPoint(bar->Range().RulerPixel(p), 0)).x(),
                      panel->mapTo(panel->window(), QPoint(x, 0)).x())
                << p;
            EXPECT_EQ(bar->mapTo(panel->window(), QPoint(bar->Range().PositionToPixel(p), 0)).x(),
                      panel->mapTo(panel->window(), QPoint(x, 0)).x())
                << p;
            if (!clickable)
                continue;
            const int rulerX =
                panel->mapFrom(panel->window(), bar->mapTo(panel->window(), QPoint(bar->Range().RulerPixel(p), 0))).x();
            QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(rulerX, 30));
            EXPECT_EQ(panel->GetLocator(), p);
        }
    }
    EXPECT_LT(panel->GetBereich(), panel->width()) << "the zoom buttons did not zoom in";
}

// "Save copy as..." from the window's menu: a name without the curve
// ending gets the copy under that ending and the copy's sheet shows it;
// onto the file of another open curve nothing is copied and the operator
// is told, that curve's values and file stay as they were.
TEST_F(TProgramCurveEditorTest, SaveCopyAsGoesToTheFileItShowsAndNeverOverAnotherOpenCurve) {
    const QString source = Folder + QStringLiteral("/Source.CRV");
    const QString other = Folder + QStringLiteral("/Other.CRV");
    WriteRampCurve(source, 300);
    WriteRampCurve(other, 40);
    TCurve* otherCurve = OpenFromMenu(other);
    ASSERT_NE(otherCurve, nullptr);
    otherCurve->SetValueAtPosititon(5, 12345);
    TCurve* sourceCurve = OpenFromMenu(source);
    ASSERT_NE(sourceCurve, nullptr);
    const QByteArray sourceBytes = FileBytes(source);

    const struct Case {
        const char* Name;
        QString Chosen;
        QString Shown; // the file of the copy's sheet; empty: no copy
        int Told;
    } cases[] = {
        {"a name without the ending", Folder + QStringLiteral("/Copy"), Folder + QStringLiteral("/Copy.CRV"), 0},
        {"the file of another open curve", other, QString(), 1},
        {"that file under another spelling", Folder + QStringLiteral("/other.crv"), QString(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(Editor->SelectDatei(source));
        const int sheets = Editor->DateiSheetCount();
        test::TBoxRecorder boxes;
        TUnexpectedModals modals;
        Editor->OpenDialogProc = [&](const QString&) { return c.Chosen; };
        Pick(QStringLiteral("Save copy as..."));
        Editor->OpenDialogProc = nullptr;
        EXPECT_TRUE(modals.Seen.isEmpty()) << modals.Seen.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(boxes.Texts.size(), c.Told) << boxes.Texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(otherCurve->NumValues(), 40);
        EXPECT_EQ(otherCurve->GetValueAtPosition(5), 12345);
        EXPECT_EQ(otherCurve->GetValueAtPosition(39), RampValue(39));
        if (c.Shown.isEmpty()) {
            EXPECT_EQ(Editor->DateiSheetCount(), sheets);
            continue;
        }
        EXPECT_FALSE(QFileInfo::exists(c.Chosen)) << "a file without the ending was written";
        EXPECT_EQ(FileBytes(c.Shown), sourceBytes);
        EXPECT_EQ(Editor->DateiSheetCount(), sheets + 1);
        TCurveEditorComponent* shown = nullptr;
        ASSERT_TRUE(Editor->AssignedCurveEditor(shown));
        ASSERT_NE(shown->Curve(), nullptr);
        EXPECT_EQ(shown->Curve()->GetCurveName(), c.Shown);
        EXPECT_EQ(shown->Curve()->NumValues(), 300);
        EXPECT_EQ(shown->Curve()->GetValueAtPosition(299), RampValue(299));
    }
    // The other curve's file holds its own edit once its sheet closes.
    ASSERT_TRUE(Editor->SelectDatei(other));
    Pick(QStringLiteral("Close"));
    const std::vector<int32_t> kept = FileValues(other);
    ASSERT_EQ(kept.size(), 40u);
    EXPECT_EQ(kept[5], 12345);
}

// The keys of Close (Shift+F3) and Close all (Ctrl+F3), pressed while the
// menu is closed, act on the sheets open at that moment: the menu last
// opened with no sheet (both entries shown disabled then), two curves were
// opened since by the key of "Open / New...".
TEST_F(TProgramCurveEditorTest, CloseKeysActOnTheSheetsOpenWhenPressed) {
    const QString first = Folder + QStringLiteral("/KeyFirst.CRV");
    const QString second = Folder + QStringLiteral("/KeySecond.CRV");
    WriteRampCurve(first, 50);
    WriteRampCurve(second, 60);
    const struct Case {
        const char* Name;
        Qt::KeyboardModifier Modifier;
        int Left;
    } cases[] = {
        {"Close", Qt::ShiftModifier, 1},
        {"Close all", Qt::ControlModifier, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Editor->Close_AllCurveSheets();
        ASSERT_EQ(Editor->DateiSheetCount(), 0);
        Q_EMIT Menu->aboutToShow();
        for (QAction* a : Menu->actions()) {
            if (a->text() == QLatin1String(c.Name)) {
                EXPECT_FALSE(a->isEnabled()) << "the menu offers it with no sheet open";
            }
        }
        Q_EMIT Menu->aboutToHide();
        // The curves open by the key of "Open / New..." (F3), the menu stays
        // closed.
        ASSERT_TRUE(ActivateEditor());
        for (const QString& file : {first, second}) {
            Editor->OpenDialogProc = [file](const QString&) { return file; };
            QTest::keyClick(Editor->window()->windowHandle(), Qt::Key_F3);
            Editor->OpenDialogProc = nullptr;
        }
        ASSERT_EQ(Editor->DateiSheetCount(), 2);
        TUnexpectedModals modals;
        ASSERT_TRUE(ActivateEditor());
        QTest::keyClick(Editor->window()->windowHandle(), Qt::Key_F3, c.Modifier);
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Editor->DateiSheetCount() == c.Left; }, 5000))
            << Editor->DateiSheetCount() << " sheets open after the key";
        EXPECT_TRUE(modals.Seen.isEmpty()) << modals.Seen.join(QStringLiteral(" | ")).toStdString();
    }
}

} // namespace programcurveeditor
} // namespace marlith
