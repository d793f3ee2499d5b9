// The warp editor frame and dialog, offscreen: filling the controls from a
// warp, writing typed values back, the mouse on the preview, the autosave
// and what Exit and a cancelled dialog leave in the warp file.

#include "core/Globale_Definitionen.h"
#include "core/MessageBox.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "multihead/forms/ZRL_Warp_Editor_Dialog.h"
#include "multihead/forms/ZRL_Warp_Editor_Frame.h"
#include "support/BoxRecorder.h"
#include "support/FileSizeLimit.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace marlith {
namespace {

// Where the preview of a default editor view shows an editor position.
QPoint PreviewPixel(const TD3DVector& P, QSize Size) {
    // These fixed arguments are the untouched view, so the pixel is right only while the test has
    // left the preview's zoom and shift alone.
    TZRL_EditorViewMatrices m = ZRL_EditorOnlyMatrices(false, 1, 0, 0);
    TD3DVector px{};
    ProjectToViewportPixel(P, m.WorldViewProj(), gl::TViewport{0, 0, uint32_t(Size.width()), uint32_t(Size.height()), 0, 1},
                           px);
    // toPoint rounds to the nearest pixel, up to half a pixel off on each axis; callers that
    // compare positions need a tolerance for it.
    return QPointF(px.x, px.y).toPoint();
}

// A file that cannot be opened reads as empty, so a warp that was never written can be compared
// before and after just like a written one.
QByteArray FileBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets an emptied warp folder and two warps, "Other" and "Stage". W is borrowed from
// Manager and must not be used after Manager is reset. The frame is not opened here, so that a
// test can first change the warp.
class WarpEditor : public ::testing::Test {
protected:
    std::unique_ptr<TZRL_WarpConfiguration_Manager> Manager;
    TZRL_WarpConfiguration* W = nullptr;
    std::unique_ptr<TFrame_ZRL_WarpEditor> Frame;

    void SetUp() override {
        SetMessageBoxHook(nullptr);
        // The folder is emptied before the manager exists, so that no warp file of an earlier test
        // is there when the warps are asked for by name.
        QDir(Path_Warp()).removeRecursively();
        QDir().mkpath(Path_Warp());
        Manager = std::make_unique<TZRL_WarpConfiguration_Manager>(nullptr);
        Manager->GetWarpByName(QStringLiteral("Other"));
        W = Manager->GetWarpByName(QStringLiteral("Stage"));
        ASSERT_NE(nullptr, W);
    }
    void TearDown() override {
        // The frame works on a warp obtained from the manager, so it has to go first.
        Frame.reset();
        Manager.reset();
    }
    void OpenFrame() {
        Frame = std::make_unique<TFrame_ZRL_WarpEditor>();
        Frame->resize(1000, 900);
        // The warp is assigned before the window shows. The wait at the end matters because
        // isVisible() and hasFocus() are true only in a window that is shown, and for the focus
        // also active.
        Frame->SetAssignedWarpConfiguration(W);
        Frame->show();
        Frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    }
    template <class T> T* Find(const char* Name) {
        // findChild needs both the object name and the type to match. A miss is reported with
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        T* c = Frame->findChild<T*>(QLatin1String(Name));
        EXPECT_NE(nullptr, c) << Name;
        return c;
    }
    // Types into a field as the operator does: it has the focus.
    void Type(const char* Field, const QString& Text) {
        // The focus is checked because the frame takes values only from the focused field; without
        // it a later comparison would fail for the wrong reason. The change handler is then called
        // directly.
        auto* e = Find<TMouseUpDownEdit>(Field);
        e->setFocus();
        EXPECT_TRUE(e->hasFocus()) << Field;
        e->setText(Text);
        if (e->OnChange)
            e->OnChange(e);
    }
    QString Text(const char* Field) { return Find<TMouseUpDownEdit>(Field)->text(); }
};

TEST_F(WarpEditor, TheControlsShowTheWarp) {
    // The values are set before the frame opens and differ from the defaults, so they can only
    // appear if the controls are filled from the warp. Whole numbers show plainly, floats with six
    // decimals: 0.25f becomes "0.250000".
    W->SetGridResolutionX(24);
    W->SetWarpCalcType(mctProgressiveWeighted);
    W->SetWarpView_KeyStoneY(0.25f);
    OpenFrame();
    EXPECT_EQ(QStringLiteral("24"), Text("MouseUpDownEdit_ResolutionX"));
    EXPECT_EQ(QStringLiteral("1.000000"), Text("MouseUpDownEdit_View_Zoom"));
    EXPECT_EQ(QStringLiteral("0.250000"), Text("MouseUpDownEdit_Warp_KeystoneY"));
    // The list index is checked, not its text, so the order of the entries in the box is part of
    // what this test fixes.
    EXPECT_EQ(2, Find<QComboBox>("ComboBox_WarpMeshType")->currentIndex());
    auto* names = Find<QComboBox>("ComboBox_WarpName");
    EXPECT_EQ(QStringLiteral("Stage"), names->currentText());
    EXPECT_GE(names->findText(QStringLiteral("Other")), 0);
    EXPECT_FALSE(Find<QGroupBox>("GroupBox_Selected_Point_Line")->isVisible());
    EXPECT_FALSE(Find<QGroupBox>("GroupBox_Selected_Point_Additional")->isVisible());
}

TEST_F(WarpEditor, SelectingPointsShowsTheirGroupsAndButtons) {
    OpenFrame();
    // The point is inserted after the frame got the warp, so the frame learns of it only by the
    // new assignment in the loop.
    TZRL_WarpBezierPoint* line = W->InsertLinePoint(W->TopLine(), 0.5f, {0, 0.5f, 0});
    const struct {
        const char* Name;
        TZRL_WarpBezierPoint* Point;
        // Which groups show and whether the point may be deleted. A corner has line and texture
        // values but must stay; a point put on a line or inside the warp can be removed.
        bool Line, Tex, Inner, Delete;
    } cases[] = {
        {"corner", W->TopLine(), true, true, false, false},
        {"line point", line, true, false, false, true},
        {"inner point", W->AddAdditionalPoint({0, 0, 0}), false, false, true, true},
        {"none", nullptr, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The selection changes on the warp itself, not through the frame. Assigning the warp
        // again and calling the timer's handler directly brings the controls up to date without
        // waiting.
        W->SetSelected_WarpPoint(c.Point);
        Frame->SetAssignedWarpConfiguration(W);
        Frame->Timer_AutosaveTimer();
        EXPECT_EQ(c.Line, Find<QGroupBox>("GroupBox_Selected_Point_Line")->isVisible());
        EXPECT_EQ(c.Tex, Find<QGroupBox>("GroupBox_Selected_Point_Tex")->isVisible());
        EXPECT_EQ(c.Inner, Find<QGroupBox>("GroupBox_Selected_Point_Additional")->isVisible());
        EXPECT_EQ(c.Delete, Find<QPushButton>("Button_DeleteSelectedPoint")->isEnabled());
        EXPECT_EQ(c.Point != nullptr, Find<QPushButton>("Button_NextPoint")->isEnabled());
    }
}

TEST_F(WarpEditor, TypedValuesAreWrittenBackOnlyFromTheFocusedField) {
    OpenFrame();
    // The point is selected before the warp is assigned, so that the position fields belong to
    // this corner when the typing starts.
    W->SetSelected_WarpPoint(W->RightLine());
    Frame->SetAssignedWarpConfiguration(W);
    // The cases build on each other: 0.25 is taken, the three refused texts must leave that 0.25
    // in place, and -1000 then replaces it. The zoom belongs to the view alone, so it changes
    // neither the dirty flag nor the mesh.
    const struct {
        const char* Field;
        QString Text;
        float Expected;
        bool Dirty;
    } cases[] = {
        {"MouseUpDownEdit_SelectedPoint_PositionX", QStringLiteral("0.25"), 0.25f, true},
        {"MouseUpDownEdit_SelectedPoint_PositionX", QStringLiteral("abc"), 0.25f, true},
        // Beyond the bound a warp file keeps to: refused as well.
        {"MouseUpDownEdit_SelectedPoint_PositionX", QStringLiteral("3e38"), 0.25f, true},
        {"MouseUpDownEdit_SelectedPoint_PositionX", QStringLiteral("-2000000"), 0.25f, true},
        {"MouseUpDownEdit_SelectedPoint_PositionX", QStringLiteral("-1000"), -1000.0f, true},
        {"MouseUpDownEdit_View_Zoom", QStringLiteral("2.5"), 2.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        // Cleared for each case, so that a set flag comes from this typing and not from the case
        // before. A refused text still sets it, as the Dirty column says.
        W->SetIsDirty(false);
        const uint32_t mesh = W->MeshRebuildTag();
        Type(c.Field, c.Text);
        const float value = QLatin1String(c.Field) == QLatin1String("MouseUpDownEdit_View_Zoom")
                                ? W->EditorView_Zoom()
                                : W->RightLine()->DestPosition.x;
        EXPECT_EQ(c.Expected, value);
        EXPECT_EQ(c.Dirty, W->IsDirty());
        // The tag changes together with the dirty flag: an edit of the point asks for a new mesh,
        // a zoom does not.
        EXPECT_EQ(c.Dirty, mesh != W->MeshRebuildTag());
    }
    // An unfocused field set by the program writes nothing back.
    Find<QComboBox>("ComboBox_WarpMeshType")->setFocus();
    auto* y = Find<TMouseUpDownEdit>("MouseUpDownEdit_SelectedPoint_PositionY");
    y->setText(QStringLiteral("0.1"));
    if (y->OnChange)
        y->OnChange(y);
    // 0.5 is the corner's untouched height; the 0.1 put into the unfocused field must not arrive
    // here.
    EXPECT_EQ(0.5f, W->RightLine()->DestPosition.y);
}

TEST_F(WarpEditor, KeyAndMouseStepsOfAFieldMoveTheSelectedPoint) {
    OpenFrame();
    W->SetSelected_WarpPoint(W->RightLine());
    Frame->SetAssignedWarpConfiguration(W);
    auto* x = Find<TMouseUpDownEdit>("MouseUpDownEdit_SelectedPoint_PositionX");
    x->setFocus();
    // The caret positions below count on this exact text. Behind "0.5" (caret 3) a step is a
    // tenth, behind the next digit (caret 4) a hundredth: 0.5 goes up to 0.6, up to 0.61, then
    // down to 0.51.
    ASSERT_EQ(QStringLiteral("0.500000"), x->text());
    const struct {
        Qt::Key Key;
        int Caret; // the digit left of the caret steps
        float X;
    } cases[] = {{Qt::Key_Up, 3, 0.6f}, {Qt::Key_Up, 4, 0.61f}, {Qt::Key_Down, 3, 0.51f}};
    for (const auto& c : cases) {
        // The caret is set anew each time because it picks the step size, and each case goes on
        // from the value the last one left.
        x->setCursorPosition(c.Caret);
        QTest::keyClick(x, c.Key);
        EXPECT_NEAR(c.X, W->RightLine()->DestPosition.x, 1e-6) << x->text().toStdString();
    }
    // The steps mark the warp for saving; when they took longer than the
    // autosave's 100 ms (a sanitized build), it has been written already.
    EXPECT_TRUE(W->IsDirty() || QFileInfo::exists(W->FileName())) << W->FileName().toStdString();
    // A vertical drag on the field steps it as well.
    const float before = W->RightLine()->DestPosition.x;
    // Back behind the tenths, so that the steps of the drag are large enough to see.
    x->setCursorPosition(3);
    const QPoint at = x->rect().center();
    QTest::mousePress(x, Qt::LeftButton, {}, at);
    for (int dy = 1; dy <= 30; ++dy) {
        // The event is built by hand to name the left button as held during the move, which makes
        // it a drag. Screen y grows downward, so the negative offsets move up, one pixel at a
        // time.
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(0, -dy)),
                         x->mapToGlobal(QPointF(at + QPoint(0, -dy))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(x, &move);
    }
    QTest::mouseRelease(x, Qt::LeftButton, {}, at + QPoint(0, -30));
    // Only the direction is fixed here, not how many pixels make one step.
    EXPECT_GT(W->RightLine()->DestPosition.x, before);
    // Compared exactly: the point must hold the very float that the shown text parses to, or field
    // and warp have drifted apart.
    EXPECT_EQ(x->text().toFloat(), W->RightLine()->DestPosition.x);
}

TEST_F(WarpEditor, TheSmoothBoxIsComparedOnEveryEventOfAnInnerPoint) {
    OpenFrame();
    TZRL_WarpBezierPoint* a = W->AddAdditionalPoint({0, 0, 0});
    W->SetSelected_WarpPoint(a);
    Frame->SetAssignedWarpConfiguration(W);
    auto* smooth = Find<QCheckBox>("CheckBox_SelectedAdditionalPoint_Smooth");
    // A new inner point starts out smooth, so a single click clears the box and has to turn the
    // point to linear.
    EXPECT_TRUE(smooth->isChecked());
    smooth->click();
    EXPECT_EQ(wapctLinear, a->CalcType);
    EXPECT_TRUE(W->IsDirty());
}

TEST_F(WarpEditor, AnEditIsSavedAboutATenthOfASecondLater) {
    OpenFrame();
    W->SetSelected_WarpPoint(W->LeftLine());
    Frame->SetAssignedWarpConfiguration(W);
    const QByteArray before = FileBytes(W->FileName());
    // Two edits in a row, and the file must still be unchanged right after them: writing is left
    // to the timer.
    Type("MouseUpDownEdit_SelectedPoint_PositionY", QStringLiteral("-0.3"));
    Type("MouseUpDownEdit_SelectedPoint_PositionX", QStringLiteral("-0.45"));
    EXPECT_EQ(before, FileBytes(W->FileName())); // not at once
    // Nothing is saved while the warp list has the focus.
    Find<QComboBox>("ComboBox_WarpName")->setFocus();
    // Longer than the 100 ms of the autosave, so it had its chance to write and held back because
    // of the focus.
    QTest::qWait(150);
    EXPECT_EQ(before, FileBytes(W->FileName()));
    // With the focus off the warp list the held-back save goes through. The long limit is for slow
    // machines; the wait ends as soon as the warp is no longer dirty.
    Find<QComboBox>("ComboBox_WarpMeshType")->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!W->IsDirty(), 2000);
    // A second configuration is read from the file, so the comparison sees what is on disk and not
    // the values in memory. Both typed values must be in it.
    TZRL_WarpConfiguration copy(nullptr, W->FileName(), wtWarp);
    EXPECT_EQ((TD3DVector{-0.45f, -0.3f, 0}), copy.LeftLine()->DestPosition);
}

TEST_F(WarpEditor, TheMouseOnThePreviewDragsACorner) {
    OpenFrame();
    QWidget* box = Frame->PaintBox();
    const QSizeF size = box->size();
    // The handle is found by projecting the corner itself, so the test does not depend on the size
    // the layout gives the preview.
    const QPoint from = PreviewPixel(W->BottomLine()->DestPosition, size.toSize());
    const QPoint to = PreviewPixel({0.4f, -0.4f, 0}, size.toSize());
    QTest::mouseMove(box, from);
    QTest::mousePress(box, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), box->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    QTest::mouseRelease(box, Qt::LeftButton, {}, to);
    // The press alone has to select the corner; no selection was made before it.
    EXPECT_EQ(W->BottomLine(), W->Selected_WarpPoint());
    // The tolerance takes up the rounding of both mouse positions to whole pixels.
    EXPECT_NEAR(0.4f, W->BottomLine()->DestPosition.x, 0.005f);
    EXPECT_NEAR(-0.4f, W->BottomLine()->DestPosition.y, 0.005f);
    EXPECT_TRUE(Find<QGroupBox>("GroupBox_Selected_Point_Line")->isVisible());
    EXPECT_EQ(QString::number(W->BottomLine()->DestPosition.x, 'f', 6),
              Text("MouseUpDownEdit_SelectedPoint_PositionX"));
}

TEST_F(WarpEditor, HoveringAHandleChangesNothingOfTheWarp) {
    OpenFrame();
    QWidget* box = Frame->PaintBox();
    const QPoint corner = PreviewPixel(W->TopLine()->DestPosition, box->size());
    QTest::mouseMove(box, corner);
    EXPECT_TRUE(W->TopLine()->MouseOver[wptPosition]);
    // Hovering changes nothing of the warp: its file is not written again.
    const QByteArray file = FileBytes(W->FileName());
    // The time is compared as well as the bytes, since a file written again with the same content
    // would look unchanged by its bytes alone.
    const QDateTime written = QFileInfo(W->FileName()).lastModified();
    QTest::qWait(150);
    EXPECT_EQ(file, FileBytes(W->FileName()));
    EXPECT_EQ(written, QFileInfo(W->FileName()).lastModified());
}

TEST_F(WarpEditor, SwitchingTheWarpSavesTheOldOneAndNamesTheNew) {
    OpenFrame();
    auto headRecord = std::make_unique<TZRL_SingleAdapterPresentationConfiguration>();
    TZRL_SingleAdapterPresentationConfiguration* head = headRecord.get();
    QString nameOut;
    int events = 0;
    Frame->SetAssignedMultiheadHead(head);
    Frame->WarpNameOUT = &nameOut;
    Frame->WarpNameChangeEvent = [&](QObject*) { ++events; };
    W->TopLine()->DestPosition = {-0.4f, 0.4f, 0};
    // The point is changed directly on the warp, past the controls, so the flag that makes it
    // worth saving is set by hand.
    W->SetIsDirty(true);
    auto* names = Find<QComboBox>("ComboBox_WarpName");
    names->setCurrentIndex(names->findText(QStringLiteral("Other")));
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is emitted here to stand for the click.
    Q_EMIT names->activated(names->currentIndex());
    EXPECT_EQ(QStringLiteral("Other"), Frame->AssignedWarpConfiguration()->Name());
    EXPECT_EQ(QStringLiteral("Other"), nameOut);
    EXPECT_EQ(QStringLiteral("Other"), head->WarpName);
    // Setting the index and the signal together must count as one change, not two.
    EXPECT_EQ(1, events);
    // No time was given to the autosave, so the switch itself must have saved the old warp.
    EXPECT_FALSE(W->IsDirty());
    TZRL_WarpConfiguration saved(nullptr, W->FileName(), wtWarp);
    EXPECT_EQ((TD3DVector{-0.4f, 0.4f, 0}), saved.TopLine()->DestPosition);
}

// "Save as" of a warp: a written copy in the warp folder is edited from
// then on; one that cannot be written (a full disk) is told, and the editor
// stays on the warp it showed.
TEST_F(WarpEditor, SaveAsEditsTheCopyOnlyWhenItWasWritten) {
    OpenFrame();
    // The failing case comes first: no "Copy" exists yet, so a file found afterwards could only be
    // a leftover of the failed write, and the editor is still on "Stage".
    const struct {
        const char* Case;
        rlim_t FileSizeLimit; // 0: none
        bool Saved;
    } cases[] = {{"the disk is full", 64, false}, {"the disk takes it", 0, true}};
    test::TBoxRecorder boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        boxes.Clear();
        // Starts as the opposite of what is expected, so the check cannot pass on the starting
        // value.
        bool saved = !c.Saved;
        {
            // The limit lives only in this block and is gone before the checks; the case with 0
            // creates none at all.
            std::optional<test::TFileSizeLimit> limit;
            if (c.FileSizeLimit > 0)
                limit.emplace(c.FileSizeLimit);
            saved = Frame->SaveWarpAs(Path_Warp() + QStringLiteral("/Copy"));
        }
        EXPECT_EQ(saved, c.Saved);
        EXPECT_EQ(boxes.Captions,
                  c.Saved ? QStringList{} : QStringList{QStringLiteral("Saving the warp failed")});
        EXPECT_EQ(Frame->AssignedWarpConfiguration()->Name(),
                  c.Saved ? QStringLiteral("Copy") : QStringLiteral("Stage"));
        EXPECT_EQ(QFileInfo::exists(Path_Warp() + QStringLiteral("/Copy") + W->Ending().Ending), c.Saved);
    }
}

TEST_F(WarpEditor, CornerResetAsksNamingTheCorner) {
    OpenFrame();
    // Static, so that the hook's lambda can use both without a capture. They outlive the test,
    // hence the clearing before use.
    static QStringList asked;
    static int answer;
    asked.clear();
    SetMessageBoxHook([](const QString& Text, const QString&, uint32_t, int) {
        asked << Text;
        return answer;
    });
    // No comes first and must leave the point at 0.3; Yes then puts it back to its default of 0.5.
    for (int a : {IDNO, IDYES}) {
        answer = a;
        W->RightLine()->DestPosition = {0.3f, 0.3f, 0};
        W->SetSelected_WarpPoint(W->RightLine());
        Frame->SetAssignedWarpConfiguration(W);
        Find<QPushButton>("Button_EdgePoint_Reset")->click();
        EXPECT_EQ(a == IDYES ? 0.5f : 0.3f, W->RightLine()->DestPosition.x);
    }
    // One question for each click. The check is fatal because asked[0] is read next.
    ASSERT_EQ(2, asked.size());
    EXPECT_EQ(QStringLiteral("Really reset top-right warp point?\r\nAll values will be set to default..."),
              asked[0]);
    SetMessageBoxHook(nullptr);
}

// ---- Dialog ----------------------------------------------------------------------------

TEST(WarpEditorCaption, NamesTheEditedSide) {
    // The right side is missing from this table; the dialog test below checks it by the window
    // title.
    const struct {
        TZRL_WarpEditorEditingMode Mode;
        const char* Caption;
    } cases[] = {{weemStandardWarp, "Warp editor"},
                 {weemSoftedgeWarp_Left, "Softedge-warp editor (LEFT side)"},
                 {weemSoftedgeWarp_Top, "Softedge-warp editor (TOP side)"},
                 {weemSoftedgeWarp_Bottom, "Softedge-warp editor (BOTTOM side)"}};
    for (const auto& c : cases)
        EXPECT_EQ(QLatin1String(c.Caption), WarpEditorCaption(c.Mode));
}

class WarpEditorDialogTest : public WarpEditor {
protected:
    // Runs Action on the dialog once it shows.
    // A dialog the action left open is closed with the close box.
    static void OnDialog(std::function<void(TForm_ZRL_Warp_Editor*)> Action) {
        // Execute blocks until the dialog closes, so the action is queued before it and runs from
        // the dialog's own event loop. Whatever the action refers to must live until Execute
        // returns.
        QTimer::singleShot(0, [Action] {
            auto* form = qobject_cast<TForm_ZRL_Warp_Editor*>(QApplication::activeModalWidget());
            ASSERT_NE(nullptr, form);
            // Closes the dialog by its destructor, so also when the action returns early from a
            // failed check; otherwise Execute would wait for ever. A dialog already closed by Exit
            // is left alone.
            struct TClose {
                TForm_ZRL_Warp_Editor* F;
                ~TClose() {
                    if (F->isVisible())
                        F->hide();
                }
            } close{form};
            form->activateWindow();
            // Fields take the keyboard focus only in an active window, and activation may come
            // later than the request, so it gets up to a second.
            if (!form->isActiveWindow() && !QTest::qWaitForWindowActive(form, 1000))
                ADD_FAILURE() << "the dialog did not become active";
            Action(form);
        });
    }
    static void TypeInto(TForm_ZRL_Warp_Editor* Form, const char* Field, const QString& Text) {
        auto* e = Form->findChild<TMouseUpDownEdit*>(QLatin1String(Field));
        ASSERT_NE(nullptr, e);
        e->setFocus();
        EXPECT_TRUE(e->hasFocus()) << Field;
        e->setText(Text);
        if (e->OnChange)
            e->OnChange(e);
    }
};

TEST_F(WarpEditorDialogTest, ExitKeepsTheEditAndACancelPutsTheFileBack) {
    const QByteArray original = FileBytes(W->FileName());
    struct Case {
        const char* Name;
        bool Exit;
    };
    // The cancelled run comes first and must restore the file, so the run with Exit starts from
    // the same original bytes.
    for (const Case c : {Case{"cancel", false}, Case{"exit", true}}) {
        SCOPED_TRACE(c.Name);
        W->SetSelected_WarpPoint(W->TopLine());
        QString nameOut;
        OnDialog([&](TForm_ZRL_Warp_Editor* form) {
            EXPECT_EQ(QStringLiteral("Softedge-warp editor (RIGHT side)"), form->windowTitle());
            TypeInto(form, "MouseUpDownEdit_SelectedPoint_PositionX", QStringLiteral("-0.35"));
            // The autosave writes the edit before the dialog closes.
            for (int i = 0; i < 200 && FileBytes(W->FileName()) == original; ++i)
                QTest::qWait(10);
            // The polling above lasts at most 200 times 10 ms. The edit must have reached the disk
            // here, or the cancel would have nothing to put back.
            EXPECT_NE(original, FileBytes(W->FileName()));
            if (c.Exit)
                form->findChild<QPushButton*>(QStringLiteral("Button_Exit"))->click();
            else
                form->hide();
        });
        const bool result =
            WarpEditorDialog().Execute(W, nameOut, nullptr, 1, {}, false, weemSoftedgeWarp_Right);
        EXPECT_EQ(c.Exit, result);
        // The point in memory and the one read from the file must agree: -0.35 after Exit, the
        // original -0.5 after a cancel.
        EXPECT_EQ(c.Exit ? -0.35f : -0.5f, W->TopLine()->DestPosition.x);
        TZRL_WarpConfiguration onDisk(nullptr, W->FileName(), wtWarp);
        EXPECT_EQ(c.Exit ? -0.35f : -0.5f, onDisk.TopLine()->DestPosition.x);
        if (!c.Exit) {
            EXPECT_EQ(original, FileBytes(W->FileName()));
        }
    }
    EXPECT_EQ(weemSoftedgeWarp_Right, W->Editor_Mode);
}

TEST_F(WarpEditorDialogTest, TheNextOpeningUsesTheLastRectangle) {
    QRect moved;
    OnDialog([&](TForm_ZRL_Warp_Editor* form) {
        form->setGeometry(form->geometry().translated(17, 11));
        // Read back from the form instead of computed, since the window system may place the
        // window differently from what was asked.
        moved = form->geometry();
        form->findChild<QPushButton*>(QStringLiteral("Button_Exit"))->click();
    });
    QString nameOut;
    EXPECT_TRUE(WarpEditorDialog().Execute(W, nameOut, nullptr, -1, {}, true, weemStandardWarp));
    EXPECT_EQ(moved, WarpEditorDialog().mBoundsRect);
    // Without a warp the call must return false at once: no action is queued here that could close
    // a dialog.
    EXPECT_FALSE(WarpEditorDialog().Execute(nullptr, nameOut, nullptr, -1, {}, true, weemStandardWarp));
}

} // namespace
} // namespace marlith
