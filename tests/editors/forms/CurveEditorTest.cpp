// The curve editor as a user works it: the mouse on a real curve (areas,
// grabbing the ends, freehand drawing), the window's zoom, area and edit
// actions, drops, and the flash-command curve selector.

#include "core/Global_StartupManager.h"
#include "editors/forms/Form_CurveEditor.h"
#include "model/commands/Curve_DragData.h"
#include "model/commands/Curve_Manager.h"
#include "support/BoxRecorder.h"
#include "support/PictureCompare.h"
#include "timeline/forms/ScrollZoomBars.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

class CurveEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Manager.InitializeNewCurves = false;
        Curve = new TCurve(&Manager, Dir.path() + "/ramp.CRV");
        for (int i = 0; i < 200; ++i)
            Curve->SetValueAtPosititon(i, int32_t(int64_t(CurveValueOne) * i / 199));
        ASSERT_EQ(Curve->NumValues(), 200);
        Component = std::make_unique<TCurveEditorComponent>(nullptr, Curve);
        Component->resize(460, 260);
        Component->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Component.get()));
        Panel = Component->CurveEditorPanel();
        Panel->SetPosition(0);
        Panel->SetBereich(200);
    }
    void TearDown() override { Component.reset(); }
    int X(int64_t Position) const { return Panel->XPositionToPixel(Position); }
    void Hover(int Px) { QTest::mouseMove(Panel, QPoint(Px, 20)); }
    void Drag(int FromX, int FromY, int ToX, int ToY) { Stroke({QPoint(FromX, FromY), QPoint(ToX, ToY)}); }
    // Presses at the first point, moves through the others with the button
    // held and releases at the last.
    void Stroke(const std::vector<QPoint>& Points) {
        QTest::mousePress(Panel, Qt::LeftButton, {}, Points.front());
        for (size_t i = 1; i < Points.size(); ++i) {
            const QPointF at(Points[i]);
            QMouseEvent move(QEvent::MouseMove, at, Panel->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(Panel, &move);
        }
        QTest::mouseRelease(Panel, Qt::LeftButton, {}, Points.back());
    }

    QTemporaryDir Dir;
    TGlobalCurveManager Manager;
    TCurve* Curve = nullptr;
    std::unique_ptr<TCurveEditorComponent> Component;
    TCurveEditorPanel* Panel = nullptr;
};

} // namespace

TEST_F(CurveEditorTest, MarkingAndMovingAreaEnds) {
    // A new area dragged leftwards: from the mouse to the press point.
    Panel->SetEditorMode(TCurveEditorMode::cemMarkNewArea);
    Drag(X(100), 20, X(60), 20);
    EXPECT_EQ(Panel->GetAreaStart(), 60);
    EXPECT_EQ(Panel->GetAreaStop(), 100);
    EXPECT_EQ(Panel->EditorMode(), TCurveEditorMode::cemMoveAreaStart);

    // 2 pixels from an end grab it, 3 do not.
    Hover(X(60) + 2);
    EXPECT_EQ(Panel->EditorMode(), TCurveEditorMode::cemMoveAreaStart);
    Hover(X(60) + 3);
    EXPECT_EQ(Panel->EditorMode(), TCurveEditorMode::cemIdle);
    Hover(X(100) - 2);
    EXPECT_EQ(Panel->EditorMode(), TCurveEditorMode::cemMoveAreaStop);

    // The start dragged past the stop: the ends swap.
    Hover(X(60));
    ASSERT_EQ(Panel->EditorMode(), TCurveEditorMode::cemMoveAreaStart);
    Drag(X(60), 20, X(130), 20);
    EXPECT_EQ(Panel->GetAreaStart(), 100);
    EXPECT_EQ(Panel->GetAreaStop(), 130);
    EXPECT_EQ(Panel->EditorMode(), TCurveEditorMode::cemMoveAreaStop);

    // Without an area hovering never grabs.
    Panel->SetAreaStart(0);
    Panel->SetAreaStop(0);
    Hover(X(0));
    EXPECT_EQ(Panel->EditorMode(), TCurveEditorMode::cemIdle);
    EXPECT_EQ(Panel->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CurveEditorTest, FreehandDrawingFillsLinearlyStoresNoNegativesAndKeepsToTheArea) {
    Panel->SetEditorMode(TCurveEditorMode::cemMausDraw);
    int updates = 0;
    Panel->OnUpdateCurves = [&](QObject*) { ++updates; };
    const int h = Panel->height();
    // A fast stroke from index 10 at the bottom to index 30 at the top.
    Drag(X(10), h, X(30), 0);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(Curve->GetValueAtPosition(10), 0);
    EXPECT_EQ(Curve->GetValueAtPosition(30), CurveValueOne);
    EXPECT_NEAR(Curve->GetValueAtPosition(20), CurveValueOne / 2, CurveValueOne / 100);
    for (int i = 11; i <= 30; ++i)
        EXPECT_GT(Curve->GetValueAtPosition(i), Curve->GetValueAtPosition(i - 1)) << i;

    // Below the panel stores 0.
    Drag(X(40), h + 50, X(45), h + 50);
    for (int i = 40; i <= 45; ++i)
        EXPECT_EQ(Curve->GetValueAtPosition(i), 0) << i;

    // With an area only its values change.
    Panel->SetAreaStart(100);
    Panel->SetAreaStop(110);
    Panel->SetEditorMode(TCurveEditorMode::cemMausDraw);
    const int32_t before99 = Curve->GetValueAtPosition(99), before111 = Curve->GetValueAtPosition(111);
    // The area's stop is the first index behind it.
    const int32_t before110 = Curve->GetValueAtPosition(110);
    Drag(X(90), h, X(120), h);
    EXPECT_EQ(Curve->GetValueAtPosition(99), before99);
    EXPECT_EQ(Curve->GetValueAtPosition(111), before111);
    EXPECT_EQ(Curve->GetValueAtPosition(110), before110);
    EXPECT_EQ(Curve->GetValueAtPosition(100), 0);
    EXPECT_EQ(Curve->GetValueAtPosition(105), 0);
    EXPECT_EQ(Curve->GetValueAtPosition(109), 0);
}

// A press whose release went elsewhere (a popup or another window took the
// mouse meanwhile): the stroke ends with the first move without the
// button, which draws nothing, in every mode the press may start.
TEST_F(CurveEditorTest, AStrokeWhoseReleaseWentElsewhereEndsWithoutTheButton) {
    for (const TCurveEditorMode mode : {TCurveEditorMode::cemMausDraw, TCurveEditorMode::cemIdle}) {
        SCOPED_TRACE(CurveEditorModeText(mode).toStdString());
        Panel->SetEditorMode(mode);
        int updates = 0;
        Panel->OnUpdateCurves = [&](QObject*) { ++updates; };
        Panel->SetLocator(0);
        QTest::mousePress(Panel, Qt::LeftButton, {}, QPoint(X(10), 5));
        const int32_t pressed = Curve->GetValueAtPosition(10);
        // The release reached another widget.
        QWidget elsewhere;
        QTest::mouseRelease(&elsewhere, Qt::LeftButton, {}, QPoint(5, 5));
        // The operator draws in the drawing mode from now on: moves without
        // a button change no value and leave the locator.
        Panel->SetEditorMode(TCurveEditorMode::cemMausDraw);
        for (const int64_t at : {40, 80}) {
            const QPointF p(X(at), 5);
            QMouseEvent move(QEvent::MouseMove, p, Panel->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(Panel, &move);
        }
        for (int i = 11; i < 200; ++i)
            ASSERT_EQ(Curve->GetValueAtPosition(i), int32_t(int64_t(CurveValueOne) * i / 199)) << i;
        EXPECT_EQ(Curve->GetValueAtPosition(10), pressed);
        EXPECT_EQ(Panel->GetLocator(), mode == TCurveEditorMode::cemIdle ? 10 : 0);
        // A drawing stroke that ended so still tells that the curve changed.
        EXPECT_EQ(updates, mode == TCurveEditorMode::cemMausDraw ? 1 : 0);
    }
}

// A stroke near the panel's edge scrolls the view after the mouse; the
// stroke goes on from the index it had reached, not from the pixel, so no
// value it passed keeps its old value. Strokes in both directions.
TEST_F(CurveEditorTest, FreehandDrawingThatScrollsTheViewLeavesNoGap) {
    Panel->SetEditorMode(TCurveEditorMode::cemMausDraw);
    const int w = Panel->width();
    const struct Case {
        const char* Name;
        int64_t ViewStart;
        int StartX, EndX; // the stroke runs from StartX to EndX in steps of 3 pixels
    } cases[] = {
        {"rightwards past the right edge", 0, 20, w - 1},
        {"leftwards past the left edge", 160, w - 20, 0},
    };
    const auto old = [](int64_t i) { return int32_t(int64_t(CurveValueOne) * i / 400); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int i = 0; i < 200; ++i)
            Curve->SetValueAtPosititon(i, old(i));
        Panel->SetPosition(0);
        Panel->SetBereich(40);
        Panel->SetPosition(c.ViewStart);
        const int64_t first = Panel->XPixelToPosition(c.StartX);
        std::vector<QPoint> points;
        const int step = c.EndX > c.StartX ? 3 : -3;
        for (int x = c.StartX; step > 0 ? x < c.EndX : x > c.EndX; x += step)
            points.emplace_back(x, 0);
        // The mouse stays at the edge for a few moves: each scrolls on.
        for (int i = 0; i < 6; ++i)
            points.emplace_back(c.EndX, 0);
        Stroke(points);
        // The drawn run around the stroke's start reaches past the view the
        // stroke began in, and no value outside it changed.
        int64_t lo = first, hi = first;
        while (lo > 0 && Curve->GetValueAtPosition(int32_t(lo - 1)) == CurveValueOne)
            --lo;
        while (hi < 199 && Curve->GetValueAtPosition(int32_t(hi + 1)) == CurveValueOne)
            ++hi;
        if (step > 0)
            EXPECT_GT(hi, c.ViewStart + 40) << "the view did not follow the stroke";
        else
            EXPECT_LT(lo, c.ViewStart) << "the view did not follow the stroke";
        for (int64_t i = 0; i < 200; ++i) {
            const int32_t expected = i >= lo && i <= hi ? CurveValueOne : old(i);
            ASSERT_EQ(Curve->GetValueAtPosition(int32_t(i)), expected) << "index " << i << " of " << lo << ".." << hi;
        }
    }
}

// The ruler's time of a position, and its locator and area marks, stand
// above the column the panel shows and edits that position in, at every
// zoom and scroll and at any width of the viewer.
TEST_F(CurveEditorTest, TheRulerStandsAboveThePanelsColumns) {
    TScrollZoomBereichBar* bar = Component->HorizontalScrollBar();
    const struct Case {
        int Width;
        int64_t ViewStart, ViewWidth;
    } cases[] = {{460, 0, 200}, {460, 75, 50}, {801, 13, 7}, {333, 150, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << " pixels, " << c.ViewStart << " + " << c.ViewWidth);
        Component->resize(c.Width, 260);
        QApplication::processEvents();
        Panel->SetPosition(c.ViewStart);
        Panel->SetBereich(c.ViewWidth);
        Panel->SetPosition(c.ViewStart);
        ASSERT_EQ(Panel->GetPosition(), c.ViewStart);
        for (int64_t p = c.ViewStart; p <= c.ViewStart + c.ViewWidth; p += std::max<int64_t>(1, c.ViewWidth / 8)) {
            const int panelX = Panel->mapTo(Component.get(), QPoint(Panel->XPositionToPixel(p), 0)).x();
            EXPECT_EQ(bar->mapTo(Component.get(), QPoint(bar->Range().RulerPixel(p), 0)).x(), panelX) << p;
            EXPECT_EQ(bar->mapTo(Component.get(), QPoint(bar->Range().PositionToPixel(p), 0)).x(), panelX) << p;
        }
    }
}

TEST_F(CurveEditorTest, PaintedPanelShowsTheFilledGraphAreaAndLocator) {
    Panel->SetAreaStart(50);
    Panel->SetAreaStop(80);
    Panel->SetLocator(150);
    const QImage actual = Panel->grab().toImage();
    // The reference drawn on its own: the area's background, yellow columns
    // up to the ramp, the lime locator and the fuchsia area ends.
    QImage reference(actual.size(), QImage::Format_RGB32);
    const int w = reference.width(), h = reference.height();
    QPainter p(&reference);
    p.fillRect(reference.rect(), Panel->palette().color(QPalette::Button));
    p.fillRect(QRect(QPoint(X(50), 0), QPoint(X(80) - 1, h)), QColor(255, 0, 255));
    p.setPen(Qt::yellow);
    for (int x = 0; x < w; ++x) {
        const int64_t pos = std::clamp<int64_t>(Panel->XPixelToPosition(x), 0, 199);
        const double f = double(pos) / 199.0;
        p.drawLine(x, h, x, int(std::lround(h - f * h)));
    }
    p.setPen(QColor(0, 255, 0));
    p.drawLine(X(150), 0, X(150), h);
    p.setPen(QColor(255, 0, 255));
    p.drawLine(X(50), 0, X(50), h);
    p.drawLine(X(80), 0, X(80), h);
    p.end();
    QString report;
    EXPECT_TRUE(marlith::test::PicturesMatch(actual, reference, "curve_panel", &report)) << report.toStdString();
}

namespace {

class CurveWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        TCurveManagerHooks hooks;
        Window = std::make_unique<TFormCurveEditor>();
        Window->InstallSheetHooks(hooks);
        hooks.FileNotFound = [](QString&) { return true; };
        SetCurveManagerHooks(hooks);
        GlobalCurveManager()->InitializeNewCurves = false;
        Window->resize(600, 400);
        Window->show();
    }
    void TearDown() override {
        Window.reset();
        SetCurveManagerHooks({});
        Finalize_Curve_Manager();
    }
    TCurve* Open(const QString& Name, int Values) {
        TCurve* c = GlobalCurveManager()->Get_Curve(Dir.path() + "/" + Name);
        for (int i = 0; i < Values; ++i)
            c->SetValueAtPosititon(i, i * 1000);
        return c;
    }
    TCurveEditorPanel* Panel() {
        TCurveEditorComponent* c = nullptr;
        EXPECT_TRUE(Window->AssignedCurveEditor(c));
        return c ? c->CurveEditorPanel() : nullptr;
    }
    QTemporaryDir Dir;
    std::unique_ptr<TFormCurveEditor> Window;
};

} // namespace

TEST_F(CurveWindowTest, ZoomAndAreaActions) {
    Open("a.CRV", 1000);
    TCurveEditorPanel* p = Panel();
    ASSERT_TRUE(p);
    // The values came after the sheet opened: show them all.
    Window->Zoom_All();
    EXPECT_EQ(p->GetBereich(), 1000);

    // Zooming in keeps the locator in the middle.
    p->SetPosition(0);
    p->SetBereich(500);
    p->SetLocator(400);
    Window->Zoom_In();
    EXPECT_EQ(p->GetBereich(), 400);
    EXPECT_EQ(p->GetPosition(), 200);

    p->SetAreaStart(10);
    p->SetAreaStop(30);
    Window->Zoom_Area();
    EXPECT_EQ(p->GetPosition(), 10);
    EXPECT_EQ(p->GetBereich(), 20);

    Window->Area_Unmark();
    p->SetLocator(25);
    Window->Area_ToStart();
    EXPECT_EQ(p->GetAreaStart(), 0);
    EXPECT_EQ(p->GetAreaStop(), 25);
    Window->Area_Unmark();
    Window->AreaStart_ToLocator();
    EXPECT_EQ(p->GetAreaStart(), 25);
    EXPECT_EQ(p->GetAreaStop(), 1000);

    Window->Zoom_All();
    EXPECT_EQ(p->GetPosition(), 0);
    EXPECT_EQ(p->GetBereich(), 1000);
}

TEST_F(CurveWindowTest, LinearEditKeysAndDrag) {
    TCurve* c = Open("b.CRV", 50);
    c->SetValueAtPosititon(10, 1'000'000);
    TCurveEditorPanel* p = Panel();
    ASSERT_TRUE(p);
    Window->Zoom_All();
    p->SetAreaStart(0);
    p->SetAreaStop(10);
    Window->Edit_Linear();
    // 0..9 run from the old value at 0 up to the value at 10.
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(c->GetValueAtPosition(i), 1'000'000.0 * i / 9, 1.0) << i;
    EXPECT_EQ(c->GetValueAtPosition(10), 1'000'000);

    const int64_t w = p->GetBereich();
    QTest::keyClick(Window.get(), Qt::Key_Less);
    EXPECT_EQ(p->GetBereich(), std::llround(w * 0.8));
    QTest::keyClick(Window.get(), Qt::Key_Less, Qt::ShiftModifier);
    EXPECT_EQ(p->GetBereich(), std::llround(std::llround(w * 0.8) * 1.2));

    std::unique_ptr<QMimeData> data(Window->CurveDragData());
    ASSERT_TRUE(data);
    EXPECT_EQ(QString::fromUtf8(data->data(CurveDragMimeType)), c->GetCurveName());
}

TEST_F(CurveWindowTest, DropsOpenCurvesOnlyWhenAllAreCurves) {
    const QString one = Dir.path() + "/one.crv", two = Dir.path() + "/two.CRV";
    for (const QString& n : {one, two}) {
        TCurve tmp(GlobalCurveManager(), n);
    }
    Window->ProcessDroppedFiles({one, two, Dir.path() + "/image.png"}, QPoint());
    EXPECT_EQ(Window->DateiSheetCount(), 0);
    Window->ProcessDroppedFiles({one, two}, QPoint());
    EXPECT_EQ(Window->DateiSheetCount(), 2);
}

// "Save copy as..." onto the curve's own file keeps the curve; a copy
// elsewhere holds the same values and opens in a sheet of its own.
TEST_F(CurveWindowTest, SaveCopyAsKeepsTheCurveAndOpensTheCopy) {
    TCurve* c = Open("made.CRV", 200);
    ASSERT_TRUE(c);
    const QString copy = Dir.path() + "/copy.CRV";
    QStringList answers{c->GetCurveName(), copy};
    Window->OpenDialogProc = [&](const QString&) { return answers.isEmpty() ? QString() : answers.takeFirst(); };
    Window->SaveCopyAs();
    EXPECT_EQ(Window->DateiSheetCount(), 1);
    Window->SaveCopyAs();
    EXPECT_EQ(Window->DateiSheetCount(), 2);
    const auto bytes = [](const QString& Name) {
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_EQ(QFileInfo(c->GetCurveName()).size(), c->DataOffset() + 200 * 4);
    EXPECT_EQ(bytes(copy), bytes(c->GetCurveName()));
    TCurve* opened = GlobalCurveManager()->Get_Curve(copy);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->NumValues(), 200);
    EXPECT_EQ(opened->GetValueAtPosition(150), 150 * 1000);
}

// "Save copy as..." to a name without the curve ending copies to the file
// the copy's sheet then shows; onto the file of another open curve it
// copies nothing and says so: that curve's values and file stay.
TEST_F(CurveWindowTest, SaveCopyAsGoesToTheFileItOpensAndNeverOverAnotherOpenCurve) {
    TCurve* other = Open("other.CRV", 10);
    TCurve* c = Open("made.CRV", 200);
    ASSERT_TRUE(other && c);
    const auto bytes = [](const QString& Name) {
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray otherFile = bytes(other->GetCurveName());
    marlith::test::TBoxRecorder boxes;
    const struct Case {
        const char* Name;
        QString Chosen;
        QString Opened; // the file whose sheet shows the copy; empty: none
        int Boxes;
    } cases[] = {
        {"a name without the ending", Dir.path() + "/copy", Dir.path() + "/copy.CRV", 0},
        {"the file of another open curve", other->GetCurveName(), QString(), 1},
        {"that file under another spelling", Dir.path() + "/OTHER.crv", QString(), 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        ASSERT_TRUE(Window->SelectDatei(c->GetCurveName()));
        const int sheets = Window->DateiSheetCount();
        boxes.Clear();
        Window->OpenDialogProc = [&](const QString&) { return k.Chosen; };
        Window->SaveCopyAs();
        EXPECT_EQ(boxes.Captions.size(), k.Boxes) << boxes.Texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(bytes(other->GetCurveName()), otherFile);
        EXPECT_EQ(other->NumValues(), 10);
        EXPECT_EQ(other->GetValueAtPosition(9), 9000);
        if (k.Opened.isEmpty()) {
            EXPECT_EQ(Window->DateiSheetCount(), sheets);
            continue;
        }
        EXPECT_EQ(Window->DateiSheetCount(), sheets + 1);
        EXPECT_FALSE(QFileInfo::exists(k.Chosen));
        EXPECT_EQ(bytes(k.Opened), bytes(c->GetCurveName()));
        TCurveEditorComponent* shown = nullptr;
        ASSERT_TRUE(Window->AssignedCurveEditor(shown));
        ASSERT_TRUE(shown->Curve());
        EXPECT_EQ(shown->Curve()->GetCurveName(), k.Opened);
        EXPECT_EQ(shown->Curve()->NumValues(), 200);
        EXPECT_EQ(shown->Curve()->GetValueAtPosition(150), 150 * 1000);
    }
}

// A project that closes lets its commands' curves go while their sheets
// are still open (the program's shutdown closes projects before windows):
// the sheet keeps its curve until the sheet itself closes.
TEST_F(CurveWindowTest, SheetKeepsItsCurveAfterTheCommandsLetItGo) {
    TCurve* c = Open("used.CRV", 100);
    ASSERT_TRUE(c);
    int command = 0; // a command that names the curve
    c->AddReference(&command);
    ASSERT_EQ(Window->DateiSheetCount(), 1);
    // Still used by the command: the sheet stays (while the program runs).
    const bool inactive = ApplicationInactive.exchange(false);
    EXPECT_FALSE(Window->Close_ActiveSheet());
    ApplicationInactive.store(inactive);
    EXPECT_EQ(Window->DateiSheetCount(), 1);

    c->Release(&command);
    ASSERT_EQ(GlobalCurveManager()->CurveCount(), 1) << "the curve was freed under its open sheet";
    EXPECT_EQ(GlobalCurveManager()->GetCurve(0), c);
    EXPECT_EQ(c->NumValues(), 100);
    Window->Zoom_All();
    EXPECT_EQ(Panel()->GetBereich(), 100);

    // Nobody else uses it: the sheet closes and the curve goes with it.
    EXPECT_TRUE(Window->Close_ActiveSheet());
    EXPECT_EQ(Window->DateiSheetCount(), 0);
    EXPECT_EQ(GlobalCurveManager()->CurveCount(), 0);
}

TEST(FlashCurveSelector, NextThriceRestoresAndInvertToggles) {
    TFlashCommandCurveSelectorDLG dlg;
    dlg.SelectFlashUpCurve = false;
    dlg.OnShown = [](TForm_FlashCommandCurveSelectorDLG& Form) {
        const bool a = Form.CheckBox_FadeCurve->isChecked(), b = Form.CheckBox_FlashUp->isChecked(),
                   c = Form.CheckBox_FlashDown->isChecked();
        Form.Button_Next->click();
        EXPECT_EQ(Form.CheckBox_FadeCurve->isChecked(), c);
        EXPECT_EQ(Form.CheckBox_FlashUp->isChecked(), a);
        EXPECT_EQ(Form.CheckBox_FlashDown->isChecked(), b);
        Form.Button_Next->click();
        Form.Button_Next->click();
        EXPECT_EQ(Form.CheckBox_FadeCurve->isChecked(), a);
        EXPECT_EQ(Form.CheckBox_FlashUp->isChecked(), b);
        EXPECT_EQ(Form.CheckBox_FlashDown->isChecked(), c);
        Form.Button_Invert->click();
        Form.Button_OK->click();
    };
    EXPECT_EQ(dlg.Execute("Curves for the drop"), mrOk);
    EXPECT_FALSE(dlg.SelectFadeCurve);
    EXPECT_TRUE(dlg.SelectFlashUpCurve);
    EXPECT_FALSE(dlg.SelectFlashDownCurve);
}
