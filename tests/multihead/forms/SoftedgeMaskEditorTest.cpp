// The soft-edge mask editor, offscreen: the limits of typed positions, the
// channel buttons, the reset, switching masks for a head's side, the info
// captions of the preview, and what Exit and a cancel leave in the file.

#include "core/MessageBox.h"
#include "multihead/PresetTestSupport.h"
#include "multihead/ZRL_SoftedgeMask.h"
#include "multihead/ZRL_SoftedgeMask_Manager.h"
#include "multihead/forms/ZRL_SoftedgeMask_Editor_Dialog.h"
#include "multihead/forms/ZRL_SoftedgeMask_Editor_Frame.h"
#include "support/BoxRecorder.h"
#include "support/FileSizeLimit.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "ui/forms/controls/ZRL_TransparentPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace marlith::test {
namespace {

// Returns an empty array if the file cannot be opened, so callers compare contents without
// handling errors.
QByteArray Bytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixture with two masks, "Wide" and "Narrow", in an emptied mask folder. The tests edit "Narrow";
// "Wide" is there to be switched to. The frame is opened by each test that needs it.
class SoftedgeMaskEditor : public TWithPresetManager<> {
protected:
    std::unique_ptr<TZRL_SoftedgeMaskConfiguration_Manager> Masks;
    // Not owned: the mask belongs to Masks and is valid only until that manager is reset.
    TZRL_SoftedgeMaskConfiguration* M = nullptr;
    std::unique_ptr<TFrame_ZRL_SoftedgeMaskEditor> Frame;

    void SetUp() override {
        TWithPresetManager<>::SetUp();
        SetMessageBoxHook(nullptr);
        // Emptied before the mask manager is created, so masks saved by an earlier test cannot
        // turn up in this one.
        QDir(Path_SoftedgeMask()).removeRecursively();
        QDir().mkpath(Path_SoftedgeMask());
        Masks = std::make_unique<TZRL_SoftedgeMaskConfiguration_Manager>(&Renderer, Manager.get());
        Masks->GetSoftedgeMaskByName(QStringLiteral("Wide"));
        M = Masks->GetSoftedgeMaskByName(QStringLiteral("Narrow"));
        ASSERT_NE(nullptr, M);
    }
    void TearDown() override {
        // The order matters: the frame refers to a mask, and the mask manager was built on the
        // renderer and the preset manager of the base fixture. Each goes before what it depends
        // on.
        Frame.reset();
        Masks.reset();
        TWithPresetManager<>::TearDown();
    }
    void OpenFrame() {
        Frame = std::make_unique<TFrame_ZRL_SoftedgeMaskEditor>();
        Frame->resize(900, 700);
        Frame->SetAssignedSoftedgeMaskConfiguration(M);
        Frame->show();
        Frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    }
    template <class T> T* Find(const char* Name) {
        // A control that is not found is reported by name, and the caller gets null.
        T* c = Frame->findChild<T*>(QLatin1String(Name));
        EXPECT_NE(nullptr, c) << Name;
        return c;
    }
    // Enters the text as a whole and then calls the change handler directly, so the handler does
    // not see half-typed texts such as the "-" of "-0.2". The focus comes first, as for a real
    // entry.
    void Type(const char* Field, const QString& Text) {
        auto* e = Find<TMouseUpDownEdit>(Field);
        e->setFocus();
        EXPECT_TRUE(e->hasFocus()) << Field;
        e->setText(Text);
        if (e->OnChange)
            e->OnChange(e);
    }
};

// "Save as" of a soft-edge mask: a written copy is edited from then on;
// one that cannot be written (a full disk) is told, and the editor stays on
// the mask it showed.
TEST_F(SoftedgeMaskEditor, SaveAsEditsTheCopyOnlyWhenItWasWritten) {
    OpenFrame();
    // The failing save comes first, while the editor still shows "Narrow"; that name must stay.
    // The second save switches the editor to "Copy".
    const struct {
        const char* Case;
        rlim_t FileSizeLimit; // 0: none
        bool Saved;
    } cases[] = {{"the disk is full", 64, false}, {"the disk takes it", 0, true}};
    test::TBoxRecorder boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        boxes.Clear();
        // Starts with the wrong answer, so the check passes only if SaveMaskAs really returned the
        // expected one.
        bool saved = !c.Saved;
        {
            // An optional lets the limit exist only in the row that needs it; it is lifted at the
            // end of the block, before the checks.
            std::optional<TFileSizeLimit> limit;
            if (c.FileSizeLimit > 0)
                limit.emplace(c.FileSizeLimit);
            saved = Frame->SaveMaskAs(Path_SoftedgeMask() + QStringLiteral("/Copy"));
        }
        EXPECT_EQ(saved, c.Saved);
        EXPECT_EQ(boxes.Captions,
                  c.Saved ? QStringList{} : QStringList{QStringLiteral("Saving the softedge mask failed")});
        EXPECT_EQ(Frame->AssignedSoftedgeMaskConfiguration()->Name(),
                  c.Saved ? QStringLiteral("Copy") : QStringLiteral("Narrow"));
    }
}

// The ends of the line are fixed at x = -0.5 and 0.5 with z = 0, whatever is typed. For a point
// between them the factor follows from the position, x + 0.5 kept within 0 to 1: 0.25 gives 0.75,
// while 0.7 would give 1.2 and is cut to 1. The position itself may go beyond the end.
TEST_F(SoftedgeMaskEditor, TypedPositionsKeepTheEndsAndFactorsInRange) {
    OpenFrame();
    TZRL_SoftedgeMaskBezierPoint* mid = M->InsertCurvePoint(M->StartPoint(), 0.5f, {0, 0, 0});
    struct Case {
        const char* Name;
        TZRL_SoftedgeMaskBezierPoint* Point;
        const char* Field;
        const char* Text;
        float X, Z, Factor; // Factor < 0: not looked at
    };
    // The rows for the middle point build on each other: the factor rows expect x = 0.7 because
    // the row before them left it there.
    const Case cases[] = {
        {"start x", M->StartPoint(), "MouseUpDownEdit_SelectedPoint_PositionX", "0.3", -0.5f, 0, -1},
        {"end x", M->EndPoint(), "MouseUpDownEdit_SelectedPoint_PositionX", "-0.3", 0.5f, 0, -1},
        {"line point x", mid, "MouseUpDownEdit_SelectedPoint_PositionX", "0.25", 0.25f, 0, 0.75f},
        {"line point x beyond the end", mid, "MouseUpDownEdit_SelectedPoint_PositionX", "0.7", 0.7f, 0, 1},
        {"line factor above 1", mid, "MouseUpDownEdit_SelectedPoint_LineFactor", "1.5", 0.7f, 0, 1},
        {"line factor below 0", mid, "MouseUpDownEdit_SelectedPoint_LineFactor", "-0.2", 0.7f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Puts the ends off the line, so the expected z = 0 shows that the editor pulled them
        // back. The middle point starts at 0 and must stay there.
        c.Point->DestPosition.z = 0.2f;
        if (c.Point == mid)
            c.Point->DestPosition.z = 0;
        // The point is selected before the mask is assigned again, so that the edits are filled
        // from this point.
        M->SetSelected_SoftedgeMaskPoint(c.Point);
        Frame->SetAssignedSoftedgeMaskConfiguration(M);
        M->SetIsDirty(false);
        Type(c.Field, QLatin1String(c.Text));
        EXPECT_EQ(c.X, c.Point->DestPosition.x);
        EXPECT_EQ(c.Z, c.Point->DestPosition.z);
        if (c.Factor >= 0) {
            EXPECT_EQ(c.Factor, c.Point->SourceFactor);
        }
        EXPECT_TRUE(M->IsDirty());
    }
    // Start and end are never deleted.
    for (TZRL_SoftedgeMaskBezierPoint* p : {M->StartPoint(), M->EndPoint(), mid}) {
        M->SetSelected_SoftedgeMaskPoint(p);
        // Runs one timer step by hand instead of waiting for it; the delete button must match the
        // selection afterwards.
        Frame->Timer_AutosaveTimer();
        EXPECT_EQ(p == mid, Find<QPushButton>("Button_DeleteSelectedPoint")->isEnabled());
    }
}

TEST_F(SoftedgeMaskEditor, ChannelButtonsSwitchTheCurveWithoutMarkingTheMask) {
    OpenFrame();
    // Gives the switch a selection to drop, since the selected point belongs to the curve of the
    // previous channel. The dirty flag is cleared after this, so only the buttons could raise it.
    M->SetSelected_SoftedgeMaskPoint(M->EndPoint());
    M->SetIsDirty(false);
    Find<QToolButton>("SpeedButton_Mode_R")->click();
    EXPECT_EQ(smemR, M->SoftedgeMaskEditorMode());
    EXPECT_EQ(nullptr, M->Selected_SoftedgeMaskPoint());
    EXPECT_FALSE(M->IsDirty());
    EXPECT_TRUE(Find<QToolButton>("SpeedButton_Mode_R")->isChecked());
    Find<QToolButton>("SpeedButton_Mode_RGBALinked")->click();
    EXPECT_EQ(smemRGBA, M->SoftedgeMaskEditorMode());
}

TEST_F(SoftedgeMaskEditor, ResetTurnsAConstantMaskSoftAndClearsEveryChannel) {
    OpenFrame();
    M->SetSoftedgeMaskType(mctConstantWeighted);
    // The points are inserted into the curve of the current mode, so the mode is switched before
    // each one. Two channels are filled to show that the reset reaches more than the one on
    // display.
    for (TZRL_SoftedgeMaskEditorMode mode : {smemA, smemG}) {
        M->SetSoftedgeMaskEditorMode(mode);
        M->InsertCurvePoint(M->StartPoint(), 0.5f, {0, 0, 0});
    }
    // The reset asks first; this hook answers yes without showing a box.
    SetMessageBoxHook([](const QString&, const QString&, uint32_t, int) { return int(IDYES); });
    Find<QPushButton>("Button_ResetPoints")->click();
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(mctHalfConstantWeighted, M->SoftedgeMaskType());
    for (TZRL_SoftedgeMaskEditorMode mode : {smemA, smemG}) {
        M->SetSoftedgeMaskEditorMode(mode);
        // With the inserted point gone, the start leads straight to the end in each of the two
        // channels.
        EXPECT_EQ(M->EndPoint(), M->StartPoint()->NextPoint) << int(mode);
    }
}

// The chosen name always goes to the output string and raises one event. The rendered preset gets
// it only if there is a valid head and a real side: the centre or head -1 leaves it alone. The
// edited head gets it for its side even without a valid head ID.
TEST_F(SoftedgeMaskEditor, ChoosingAMaskNamesItForTheSideOfTheHead) {
    TZRL_MultiAdapterPresentationConfiguration_Preset* rendered = Manager->CurrentPreset_Rendered();
    ASSERT_NE(nullptr, rendered);
    rendered->SetAdaptersCount(3);
    ASSERT_NE(nullptr, rendered->GetAdapterConfig(2));
    struct Case {
        const char* Name;
        int32_t Head;
        TZRL_ViewportSoftedgeArea Area;
        bool Rendered;
    };
    for (const Case c : {Case{"left of head 2", 2, vsaLeft, true}, Case{"centre", 2, vsaCenter, false},
                         Case{"no head", -1, vsaLeft, false}}) {
        SCOPED_TRACE(c.Name);
        // The rendered preset is shared by the rows, so a "Wide" left by the first would spoil the
        // two that expect none.
        for (auto& n : rendered->GetAdapterConfig(2)->SoftedgeMaskName)
            n.clear();
        OpenFrame();
        auto edited = std::make_unique<TZRL_SingleAdapterPresentationConfiguration>();
        QString nameOut;
        int events = 0;
        Frame->SetAssignedHeadID(c.Head);
        Frame->SetAssignedSoftedgeArea(c.Area);
        Frame->SetAssignedMultiheadHead(edited.get());
        Frame->SoftedgeMaskNameOUT = &nameOut;
        Frame->SoftedgeMaskNameChangeEvent = [&](QObject*) { ++events; };
        auto* names = Find<QComboBox>("ComboBox_SoftedgeMaskName");
        // Each row opens the frame on "Narrow" again, so this is a real change. Setting the index
        // does not emit activated, so the signal is sent by hand.
        names->setCurrentIndex(names->findText(QStringLiteral("Wide")));
        Q_EMIT names->activated(names->currentIndex());
        EXPECT_EQ(QStringLiteral("Wide"), Frame->AssignedSoftedgeMaskConfiguration()->Name());
        EXPECT_EQ(QStringLiteral("Wide"), nameOut);
        EXPECT_EQ(1, events);
        EXPECT_EQ(c.Rendered,
                  rendered->GetAdapterConfig(2)->SoftedgeMaskName[vsaLeft] == QStringLiteral("Wide"));
        // The centre is not a side of the head, so there is no name to look up for it.
        if (c.Area != vsaCenter) {
            EXPECT_EQ(QStringLiteral("Wide"), edited->SoftedgeMaskName[c.Area]);
        }
        // The frame holds pointers to the edited head and the output string, both local to this
        // pass, so it is closed before they go.
        Frame.reset();
    }
}

TEST_F(SoftedgeMaskEditor, TheInfoCaptionsStayInTheirCorners) {
    OpenFrame();
    for (QSize size : {QSize(900, 700), QSize(1200, 800)}) {
        Frame->resize(size);
        QApplication::processEvents();
        QWidget* panel = Frame->EditorPanel();
        auto* outer = Find<QLabel>("Panel_Info_OpaqueOuterSide");
        auto* inner = Find<QLabel>("Panel_Info_TransparentInnerSide");
        // One caption sits at the top right, the other at the bottom left, each one pixel from the
        // edges. On a panel 500 wide the first starts at 500 - 136 - 1 = 363.
        EXPECT_EQ(QPoint(panel->width() - 136 - 1, 1), outer->pos());
        EXPECT_EQ(QPoint(1, panel->height() - 17 - 1), inner->pos());
    }
}

TEST_F(SoftedgeMaskEditor, ExitKeepsTheEditAndACancelPutsTheFileBack) {
    const QByteArray original = Bytes(M->FileName());
    // The cancelled run comes first: it must leave the file as it was, so the second run starts
    // from the same contents. After Exit the original would be gone.
    for (bool exit : {false, true}) {
        SCOPED_TRACE(exit ? "exit" : "cancel");
        M->SetSelected_SoftedgeMaskPoint(M->EndPoint());
        // Queued before Execute, which blocks, and run inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TForm_ZRL_SoftedgeMask_Editor*>(QApplication::activeModalWidget());
            ASSERT_NE(nullptr, form);
            // Hides the dialog on every way out of this function. A failed assertion returns
            // early, and without this the modal run would never end. In the cancel case this is
            // also the close being tested; after Exit the form is already hidden and nothing
            // happens.
            struct TClose {
                QWidget* F;
                ~TClose() {
                    if (F->isVisible())
                        F->hide();
                }
            } close{form};
            form->activateWindow();
            if (!form->isActiveWindow() && !QTest::qWaitForWindowActive(form, 1000))
                ADD_FAILURE() << "the dialog did not become active";
            EXPECT_EQ(QStringLiteral("Softedge mask editor"), form->windowTitle());
            auto* e =
                form->findChild<TMouseUpDownEdit*>(QStringLiteral("MouseUpDownEdit_SelectedPoint_PositionY"));
            ASSERT_NE(nullptr, e);
            e->setFocus();
            e->setText(QStringLiteral("0.125"));
            if (e->OnChange)
                e->OnChange(e);
            // Waits up to 200 times 10 ms for the edit to reach the file by itself. Only then does
            // a cancel have something to put back.
            for (int i = 0; i < 200 && Bytes(M->FileName()) == original; ++i)
                QTest::qWait(10);
            EXPECT_NE(original, Bytes(M->FileName()));
            if (exit)
                form->findChild<QPushButton*>(QStringLiteral("Button_Exit"))->click();
        });
        QString nameOut;
        const bool result = SoftedgeMaskEditorDialog().Execute(M, nameOut, nullptr, 0, vsaRight, {});
        EXPECT_EQ(exit, result);
        const float expected = exit ? 0.125f : 0.5f;
        EXPECT_EQ(expected, M->EndPoint()->DestPosition.y);
        // Reads the file into a separate mask, so the check covers the disk as well as the mask in
        // memory: 0.125 after Exit, 0.5 after a cancel.
        TZRL_SoftedgeMaskConfiguration onDisk(nullptr, M->FileName());
        EXPECT_EQ(expected, onDisk.EndPoint()->DestPosition.y);
        if (!exit) {
            // After a cancel the file must match byte for byte, not just in the edited value.
            EXPECT_EQ(original, Bytes(M->FileName()));
        }
    }
}

} // namespace
} // namespace marlith::test
