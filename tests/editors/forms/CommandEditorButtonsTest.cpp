// The frame's own buttons and edit boxes over a real project: undo and redo
// from the open editor (which reloads its command), the transparency slider,
// files dropped onto a registered edit box; and the fade-values editor's
// colour swatch, its time bar that only grows, and the value plot painted
// into an image.

#include "ProjektFakes.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "editors/forms/CustomSubTrackCommandEditor_DLG.h"
#include "editors/forms/Frame_CustomSubtrackValue_Edit.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/commands/SubTrack_Commands.h"
#include "model/project/Undo_Manager.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "ui/DialogTransparency.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// Drives the command editor windows over a real project and checks that edits, undo steps, file
// drops and plots end up in the command, the form or a painted image as expected. Each fixture
// builds a project first and then an editor on top of it; ShowEditor opens the form for one
// command, and the tests work on the form's own widgets. The plot tests paint into an image
// instead of reading the screen. Several checks depend on keyboard focus, so the form has to be
// the active window before they start. Teardown runs in the opposite order, editor before project,
// and the shared dialog transparency is put back. Times are whole numbers with 10000000 to the
// second, so 100 ms is 1000000.
constexpr int64_t Second = 10000000;

// Returns null when Execute leaves no form, which callers catch with ASSERT_NE. A window that does
// not become active within 500 ms is recorded as a failure, but the form is still returned and the
// test goes on.
TForm_CustomCommandEditor* ShowEditor(TCustomCommandEditor& Editor, TCustomCommand* Command) {
    Editor.Execute(Command);
    TForm_CustomCommandEditor* f = Editor.EditorForm;
    if (f) {
        f->Alles_Anzeigen();
        f->activateWindow();
        QApplication::processEvents();
        if (!f->isActiveWindow() && !QTest::qWaitForWindowActive(f, 500))
            ADD_FAILURE() << "the editor window did not become active";
    }
    return f;
}

// Two fake commands of 2 s each at address 0, starting at 0 s and 10 s, so an edit of the first
// has a neighbour in the same list.
class CommandEditorButtonsTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/Buttons.mp"), Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
        Editor = std::make_unique<TCustomCommandEditor>();
        for (int i = 0; i < 2; ++i) {
            C[i] = NewCommand<TFakeControlCommand>(M);
            C[i]->SetAddress(0);
            C[i]->SetStartZeit(i * 10 * Second);
            C[i]->SetDauer(2 * Second);
        }
        // Runs once after both commands have their address, start and duration, so the lists are
        // built from the final times.
        M->UpdateLists(false, true);
    }
    void TearDown() override {
        // The editor goes first because its form may still be open on a command of this project.
        Editor.reset();
        Projekt.reset();
        // The setting is shared by the dialogs and outlives the fixture; the slider test leaves it
        // at 64, which would otherwise carry over into the next test.
        SetTransparency_Dialogs(255);
        TProjektTest::TearDown();
    }
    // Closes the running undo step before typing, so two calls in a row give two steps: after 5 s
    // and 7 s, one undo lands on 5 s and not on 0. Setting the text is enough to bring the new
    // start into the command; no further call follows.
    void TypeStart(TForm_CustomCommandEditor* F, const QString& Text) {
        F->UndoRedo_DoneAction();
        F->Edit_StartZeit->setFocus();
        F->Edit_StartZeit->setText(Text);
    }

    // M and Undo point into Projekt and are valid only from SetUp until Projekt is reset.
    std::unique_ptr<TMehrSpurProjekt> Projekt;
    TCommandListmanager* M = nullptr;
    TUndo_Manager* Undo = nullptr;
    std::unique_ptr<TCustomCommandEditor> Editor;
    TCustomCommand* C[2] = {};
};

TEST_F(CommandEditorButtonsTest, UndoAndRedoButtonsStepTheProjectAndReloadTheEditor) {
    TForm_CustomCommandEditor* f = ShowEditor(*Editor, C[0]);
    ASSERT_NE(f, nullptr);
    TypeStart(f, QStringLiteral("00:00:05.000"));
    TypeStart(f, QStringLiteral("00:00:07.000"));
    ASSERT_EQ(C[0]->StartZeit(), 7 * Second);

    // The checks ask the form for its command again instead of using C[0], so they hold whichever
    // object the editor has after the step.
    f->scButton_Edit_Undo->click();
    ASSERT_NE(f->Command(), nullptr);
    EXPECT_EQ(f->Command()->StartZeit(), 5 * Second);
    EXPECT_EQ(f->StartZeit, 5 * Second) << "the editor reloads the restored command";
    EXPECT_FALSE(f->DisableUpdateToProject());
    EXPECT_TRUE(CommandEditor_IsOpen());

    f->scButton_Edit_Redo->click();
    ASSERT_NE(f->Command(), nullptr);
    EXPECT_EQ(f->Command()->StartZeit(), 7 * Second);
    EXPECT_EQ(f->StartZeit, 7 * Second);

    // Several steps at once from the menu, never before the opening.
    ASSERT_TRUE(f->UndoRedoSteps(false, 4));
    // Four steps back are asked for after only two typed edits: the start stops at 0, the value
    // from SetUp, and the call still succeeds. Once there, a further request returns false and the
    // editor stays open.
    EXPECT_EQ(f->Command()->StartZeit(), 0);
    EXPECT_FALSE(f->UndoRedoSteps(false, 2)) << "no step before the opening's base step";
    EXPECT_TRUE(CommandEditor_IsOpen());
}

TEST_F(CommandEditorButtonsTest, TheTransparencySliderKeepsToItsRangeAndSwitchesBlending) {
    TForm_CustomCommandEditor* f = ShowEditor(*Editor, C[0]);
    ASSERT_NE(f, nullptr);
    // The slider acts as the source of the setting only while it has the focus; without it the
    // changes below would not be taken over.
    f->TrackBar_Transparency->setFocus();
    QApplication::processEvents();
    struct {
        int Set;
        int Shown;
        bool Blending;
    } const cases[] = {{10, 32, true}, {128, 128, true}, {255, 255, false}, {300, 255, false}};
    // Values outside the range are pulled to its ends, 10 to 32 and 300 to 255. Blending is on
    // below 255 and off at 255, where the window is fully opaque.
    for (const auto& c : cases) {
        f->TrackBar_Transparency->setValue(c.Set);
        f->TrackBar_TransparencyChange();
        EXPECT_EQ(f->TrackBar_Transparency->value(), c.Shown) << c.Set;
        EXPECT_EQ(Transparency_Dialogs(), c.Shown) << c.Set;
        EXPECT_EQ(f->AlphaBlend(), c.Blending) << c.Set;
    }
    // Without the focus the slider only follows the shared setting.
    f->TrackBar_Transparency->clearFocus();
    // Now the change comes from outside: ApplyTransparency has to carry 64 into the slider and
    // into the window's blend value.
    SetTransparency_Dialogs(64);
    f->ApplyTransparency();
    EXPECT_EQ(f->TrackBar_Transparency->value(), 64);
    EXPECT_TRUE(f->AlphaBlend());
    EXPECT_EQ(f->AlphaBlendValue(), 64);
}

TEST_F(CommandEditorButtonsTest, ADropTakesTheFirstNameOnlyWhenThatFileExists) {
    TForm_CustomCommandEditor* f = ShowEditor(*Editor, C[0]);
    ASSERT_NE(f, nullptr);
    // The form's tab sheet is the parent and so owns the box; the test does not delete it.
    auto* edit = new QLineEdit(f->TabSheet_Basics);
    edit->setObjectName(QStringLiteral("Edit_File"));
    int exits = 0;
    // The callback stands for what runs when the box is left, and counts how often a drop triggers
    // it.
    f->RegisterFileDropEdit(edit, [&exits] { ++exits; });
    const QString folder = Folder(QStringLiteral("drops"));
    const QString a = folder + QStringLiteral("/a.crv");
    const QString b = folder + QStringLiteral("/b.crv");
    for (const QString& name : {a, b}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString missing = folder + QStringLiteral("/missing.crv");
    // Exits is the running total over the cases, not the count for one: the third case stays at 2
    // because the missing first name triggers no callback, although the second name exists.
    struct {
        QStringList Files;
        QString Text;
        int Exits;
    } const cases[] = {
        {{a, b}, a, 1},
        {{b, a}, b, 2},
        {{missing, a}, b, 2}, // the first name does not exist: nothing changes
    };
    for (const auto& c : cases) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& file : c.Files)
            urls << QUrl::fromLocalFile(file);
        mime.setUrls(urls);
        // The drag from the file manager reaches the box and is taken.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Starts from a refused event, so an accepted one afterwards can only come from the box's
        // handling.
        enter.ignore();
        QApplication::sendEvent(edit, &enter);
        EXPECT_TRUE(enter.isAccepted());
        // True means that a registered box took the drop, not that its text changed: the case with
        // the missing file returns true as well.
        EXPECT_TRUE(f->DropFilesOn(edit, &mime, true));
        EXPECT_EQ(edit->text(), c.Text) << c.Files.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(exits, c.Exits);
        EXPECT_TRUE(Editor->FDroppedFileName.isEmpty());
    }
    // An empty list is refused even for the registered box, and the button is refused with a file
    // that exists; the last line shows that the same file on the box is still taken.
    EXPECT_FALSE(Editor->FileDragDropHandler(false, edit, {}));
    EXPECT_FALSE(Editor->FileDragDropHandler(false, f->scButton_OK, {a})) << "only edit boxes take drops";
    EXPECT_TRUE(Editor->FileDragDropHandler(false, edit, {a}));
}

// ---------------------------------------------------------------------------
// The fade-values editor's swatch, time bar and plot.

class TColorFadeEditor : public TCustomSubtrackFadeValuesCommandEditor {
public:
    // Compares class pointers, so ColorClass must be the very address that Class() returns. A null
    // command is never a colour command, and setting ColorClass to null turns the swatch off for
    // the test's commands.
    bool IsColorFadeCommand(TCustomCommand* C) const override { return C && C->CommandClass() == ColorClass; }
    TCommandClass ColorClass = nullptr;
};

// A fade command with three values, each from -100 to 100, which gives the editor three value
// frames to fill.
class TPlotSetValue3 : public TCustomSubTrackFadeValuesCommand {
public:
    using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
    static TCommandClass Class() {
        // Built on the first call and kept, so every call returns the same address; registration
        // and the comparison in IsColorFadeCommand rely on that.
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TPlotSetValue3>(
            "TQuovantaObjectFadeColorRGBCommand", TCustomSubTrackFadeValuesCommand::Class(), [](TCommandClassFacts& F) {
                F.CommandClass_GUID = 14;
                F.CommandName = "Colour:RGB";
                F.MAXAddress = 3;
                F.HasSubTrackCell = true;
            });
        return &Info;
    }
    int32_t Num_Values() const override { return 3; }
    float MinValue(int32_t) const override { return -100.0f; }
    float MaxValue(int32_t) const override { return 100.0f; }
};

class FadeValuesViewTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        // Comes before the project and its commands exist. If it fails, the test body is skipped
        // but TearDown still runs, where resetting the empty pointers does nothing.
        ASSERT_TRUE(RegisterCommandClass(TPlotSetValue3::Class()));
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/Plot.mp"), Timeline);
        M = Projekt->CommandListManager();
        Editor = std::make_unique<TColorFadeEditor>();
        Editor->ColorClass = TPlotSetValue3::Class();
    }
    void TearDown() override {
        Editor.reset();
        Projekt.reset();
        TProjektTest::TearDown();
    }
    // Sets only the first value and refreshes the lists at once, so each command is in place
    // before the next one is added or an editor is opened.
    TPlotSetValue3* Add(int64_t Start, int64_t Dauer, float V0) {
        auto* c = NewCommand<TPlotSetValue3>(M);
        c->SetAddress(0);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        c->SetValue(0, V0);
        M->UpdateLists(false, true);
        return c;
    }
    // The cast is not checked at run time: it relies on this editor creating the fade-values form.
    // A null from ShowEditor stays null.
    TForm_CustomSubtrackFadeValuesCommandEditor* Open(TCustomCommand* C) {
        return static_cast<TForm_CustomSubtrackFadeValuesCommandEditor*>(ShowEditor(*Editor, C));
    }
    std::unique_ptr<TMehrSpurProjekt> Projekt;
    TCommandListmanager* M = nullptr;
    std::unique_ptr<TColorFadeEditor> Editor;
};

TEST_F(FadeValuesViewTest, TheSwatchTakesRedGreenAndBlueFromTheValueFields) {
    TPlotSetValue3* c = Add(0, 2 * Second, 0.0f);
    auto* f = Open(c);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->FrameCount(), 3);
    // Each field is limited to 0 to 1, multiplied by 255 and rounded: 0.5 gives 127.5 and so 128,
    // 0.2 gives 51, 0.998 gives 254.49 and so 254, 0.0019 gives 0.48 and so 0. 2 counts as 1, -1
    // as 0, and text that is no number as 0.
    struct {
        const char* R;
        const char* G;
        const char* B;
        QColor Shown;
    } const cases[] = {
        {"1", "0.5", "0", QColor(255, 128, 0)},
        {"0.2", "2", "-1", QColor(51, 255, 0)},
        {"x", "0.0019", "0.998", QColor(0, 0, 254)},
    };
    for (const auto& k : cases) {
        f->ValueFrame(0)->MouseUpDownEdit_Value->setText(QLatin1String(k.R));
        f->ValueFrame(1)->MouseUpDownEdit_Value->setText(QLatin1String(k.G));
        f->ValueFrame(2)->MouseUpDownEdit_Value->setText(QLatin1String(k.B));
        f->UpdateColorPanel();
        EXPECT_TRUE(f->ZRLPanel_Color->isVisibleTo(f));
        EXPECT_EQ(f->ZRLPanel_Color->palette().color(QPalette::Window), k.Shown) << k.R << " " << k.G << " " << k.B;
    }
    Editor->ColorClass = nullptr;
    // The form is closed and opened again on the same command, so the swatch's visibility is
    // decided anew with the changed ColorClass.
    f->Button_CancelClick();
    f = Open(c);
    EXPECT_FALSE(f->ZRLPanel_Color->isVisibleTo(f)) << "no swatch for other commands";
}

TEST_F(FadeValuesViewTest, TheTimeBarOnlyGrowsWhileCommandsAreSwitched) {
    TPlotSetValue3* wide = Add(10 * Second, 10 * Second, 1.0f);
    TPlotSetValue3* narrow = Add(24 * Second, 1 * Second, 2.0f);
    auto* f = Open(wide);
    ASSERT_NE(f, nullptr);
    TScrollZoomBar* bar = f->ScrollZoomBar_Simulation_Scale_X;
    // Margin: a fifth of the duration, at least 100 ms.
    EXPECT_EQ(bar->Min(), 8 * Second);
    EXPECT_EQ(bar->Max(), 22 * Second);
    EXPECT_EQ(bar->Position(), 8 * Second);
    EXPECT_EQ(bar->Bereich(), 14 * Second);
    // The narrow command lies later: the range grows to take it in, the
    // view's start stays and its end moves on.
    ASSERT_TRUE(Editor->SelectCommandToEdit(-1, narrow->CommandGUID()));
    EXPECT_EQ(bar->Min(), 8 * Second);
    // The narrow command ends at 25 s and a fifth of its 1 s is 0.2 s, hence 25.2 s. Its own lower
    // edge of 23.8 s does not raise the minimum, so the view is 25.2 - 8 = 17.2 s wide.
    EXPECT_EQ(bar->Max(), 25 * Second + 2000000);
    EXPECT_EQ(bar->Position(), 8 * Second);
    EXPECT_EQ(bar->Bereich(), 17 * Second + 2000000);
    // Back on the wide one nothing shrinks.
    ASSERT_TRUE(Editor->SelectCommandToEdit(-1, wide->CommandGUID()));
    EXPECT_EQ(bar->Min(), 8 * Second);
    EXPECT_EQ(bar->Max(), 25 * Second + 2000000);
    EXPECT_EQ(bar->Bereich(), 17 * Second + 2000000);
    // A double click shows the whole project (the command's range is not
    // inside the bar's), a second one the command with its margin.
    f->ScrollZoomBar_Simulation_Scale_XDblClick();
    EXPECT_EQ(bar->Min(), 0);
    EXPECT_GE(bar->Max(), 25 * Second);
    f->ScrollZoomBar_Simulation_Scale_XDblClick();
    // Unlike switching commands, the double click sets the range anew, so the growth to 25.2 s is
    // gone and the values from the opening return.
    EXPECT_EQ(bar->Min(), 8 * Second);
    EXPECT_EQ(bar->Max(), 22 * Second);
    EXPECT_EQ(bar->Position(), 8 * Second);
    EXPECT_EQ(bar->Bereich(), 14 * Second);
}

class ValuePlotTest : public FadeValuesViewTest {
protected:
    // Paints the frame's plot without going through the window. The white fill makes areas that
    // PaintSimulation leaves alone stand out from its own background.
    QImage Paint(TFrame_CustomSubtrackValueEdit* Frame, int W = 200, int H = 60) {
        QImage image(W, H, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        Frame->PaintSimulation(p, W, H);
        return image;
    }
    // Counts clearly red pixels only: half-blended red on white, about (255, 128, 128), is not
    // counted.
    static int RedPixels(const QImage& Image) {
        int n = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x) {
                const QColor c = Image.pixelColor(x, y);
                n += c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    }
};

// The first value goes from 0 through 10 to 4 over three separate commands, and the middle one is
// opened, so its plot has a neighbour on both sides.
TEST_F(ValuePlotTest, ThePlotMatchesItsReferencePicture) {
    Add(0, 2 * Second, 0.0f);
    TPlotSetValue3* c = Add(4 * Second, 4 * Second, 10.0f);
    Add(12 * Second, 2 * Second, 4.0f);
    auto* f = Open(c);
    ASSERT_NE(f, nullptr);
    // A fixed range from 0 to 16 s holds all three commands and keeps the picture independent of
    // the margin the editor picks. The limits are set before the view, so the view lies inside
    // them.
    f->ScrollZoomBar_Simulation_Scale_X->SetMin(0);
    f->ScrollZoomBar_Simulation_Scale_X->SetMax(16 * Second);
    f->ScrollZoomBar_Simulation_Scale_X->SetPositionBereich(0, 16 * Second);
    const QImage image = Paint(f->ValueFrame(0));
    const QString reference = QStringLiteral(MARLITH_FIXTURES_DIR "/editors/value_plot.png");
    // With the variable set, the picture just painted becomes the reference and is then compared
    // with itself, so such a run renews the file rather than testing the plot.
    if (qEnvironmentVariableIsSet("MARLITH_WRITE_REFERENCES"))
        image.save(reference);
    QImage expected(reference);
    ASSERT_FALSE(expected.isNull()) << reference.toStdString();
    expected = expected.convertToFormat(image.format());
    ASSERT_EQ(expected.size(), image.size());
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor a = image.pixelColor(x, y), b = expected.pixelColor(x, y);
            // Adds 1 when the three channel differences together exceed 24: 8 in each channel
            // still passes, 9, 8 and 8 does not.
            differing += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24;
        }
    // Half a percent of the picture may differ, which is 60 of the 12000 pixels at 200 x 60.
    EXPECT_LE(differing, image.width() * image.height() / 200);
    // The fade across the command is red and lies between two markers.
    EXPECT_GT(RedPixels(image), 20);
    // The value rises across the command: higher values are drawn higher.
    EXPECT_LT(f->ValueFrame(0)->Y_PixelScale, 0.0);
}

TEST_F(ValuePlotTest, AFlatValueIsDrawnWithADeltaOfOneAndTheScaleOnlyShrinks) {
    Add(0, 2 * Second, 3.0f);
    TPlotSetValue3* flat = Add(4 * Second, 4 * Second, 3.0f);
    // 103 is above MaxValue; the check below asks only for a delta over 90, which fits a rise from
    // 3 to 103 as well as one to the limit of 100.
    TPlotSetValue3* steep = Add(12 * Second, 2 * Second, 103.0f);
    auto* f = Open(flat);
    ASSERT_NE(f, nullptr);
    TFrame_CustomSubtrackValueEdit* frame = f->ValueFrame(0);
    // Painted at the plot's own size, as the window paints it too.
    const int h = std::max(3, frame->PaintBox_Simulation->height());
    Paint(frame, 200, h);
    // Nothing changes between 3 and 3, so 1 stands in for the delta of 0 that the scale would
    // otherwise be divided by. The scale is negative because image rows count downwards: at a
    // height of 60 it is -48 pixels per unit.
    EXPECT_DOUBLE_EQ(frame->Value_Delta, 1.0);
    EXPECT_DOUBLE_EQ(frame->Value_DeltaToCenter, 3.0);
    EXPECT_DOUBLE_EQ(frame->Y_PixelScale, -0.8 * h) << "80 % of the height for a change of 1";

    // A larger change shrinks the scale; a smaller one later keeps it.
    ASSERT_TRUE(Editor->SelectCommandToEdit(-1, steep->CommandGUID()));
    Paint(frame, 200, h);
    EXPECT_GT(frame->Value_Delta, 90.0);
    const double steepScale = -0.8 * h / frame->Value_Delta;
    EXPECT_DOUBLE_EQ(frame->Y_PixelScale, steepScale);
    ASSERT_TRUE(Editor->SelectCommandToEdit(-1, flat->CommandGUID()));
    Paint(frame, 200, h);
    // The flat command alone would give -0.8 * h again; the smaller steep scale stays, so plots
    // remain comparable while commands are switched.
    EXPECT_DOUBLE_EQ(frame->Y_PixelScale, steepScale);
    // A double click on "yS" fits it again.
    frame->MouseUpDownEdit_Viewer_YScale->OnDblClick(frame->MouseUpDownEdit_Viewer_YScale);
    Paint(frame, 200, h);
    EXPECT_DOUBLE_EQ(frame->Y_PixelScale, -0.8 * h);

    // Nothing but the background without a command or with no height.
    const QRgb background = frame->palette().color(QPalette::Dark).rgb();
    // Two rows are too few for a plot, which is why the height above is at least 3.
    EXPECT_EQ(Paint(frame, 50, 2).pixel(25, 1), background);
    frame->SetAssigned_Command(nullptr);
    EXPECT_EQ(Paint(frame, 50, 30).pixel(25, 15), background);
}

TEST_F(ValuePlotTest, TheWheelZoomsTheValueScaleButNeverToZero) {
    TPlotSetValue3* c = Add(0, 2 * Second, 1.0f);
    auto* f = Open(c);
    ASSERT_NE(f, nullptr);
    TFrame_CustomSubtrackValueEdit* frame = f->ValueFrame(0);
    // The scale is multiplied by 1 + 120 / 1000 = 1.12.
    frame->SimulationWheel(120, false);
    EXPECT_NEAR(frame->Y_UserScale, 1.12, 1e-12);
    for (int i = 0; i < 200; ++i)
        frame->SimulationWheel(-999, false);
    // A turn of -999 multiplies by 0.001, so 1.12 becomes 0.00112 and the next turn would fall
    // below 0.00001, where it is held. The many further turns show that it never reaches zero,
    // from which no factor could bring it back.
    EXPECT_DOUBLE_EQ(frame->Y_UserScale, 0.00001);
    // A negative scale has its own limit and keeps its sign.
    frame->Y_UserScale = -1.0;
    for (int i = 0; i < 200; ++i)
        frame->SimulationWheel(-999, false);
    EXPECT_DOUBLE_EQ(frame->Y_UserScale, -0.00001);
    // With Ctrl the time bar's width changes instead.
    TScrollZoomBar* bar = f->ScrollZoomBar_Simulation_Scale_X;
    const int64_t width = bar->Bereich();
    // The same rule gives 1 - 500 / 1000, half the width, and the value scale stays as it was.
    frame->SimulationWheel(-500, true);
    EXPECT_EQ(bar->Bereich(), width / 2);
    EXPECT_DOUBLE_EQ(frame->Y_UserScale, -0.00001);
}

} // namespace
