/*
 * Builds an editor panel for one value of a fade command and plots that value's course over the
 * time range the time bar shows. The plot widget holds no view state: it forwards painting, drags
 * and double clicks to the frame, while wheel turns reach the frame's own wheelEvent. These
 * handlers change the vertical position, the user scale, the fitted pixel scale or the time bar
 * and then request a repaint, which evaluates the command list anew. The command has to be
 * assigned before SetAssigned_ValueIndex, because the value's default is read from it there.
 */
#include "editors/forms/Frame_CustomSubtrackValue_Edit.h"

#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/SubTrack_Commands.h"
#include "model/commands/SubTrack_FadeEvaluation.h"
#include "timeline/ScrollZoomBar.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace marlith {

namespace {

// The plot's drawing surface: paints through the frame and hands drags and
// double clicks to it.
class TSimulationPaintBox final : public QWidget {
public:
    TSimulationPaintBox(TFrame_CustomSubtrackValueEdit* Frame, QWidget* Parent) : QWidget(Parent), FFrame(Frame) {
        setObjectName(QStringLiteral("PaintBox_Simulation"));
        setMinimumHeight(30);
        // With tracking on, moves arrive without a pressed button too, and mouseMoveEvent uses
        // them to drop a stale capture.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        FFrame->PaintSimulation(p, width(), height());
    }
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton) {
            FHasCapture = true;
            FLast = Event->position().toPoint();
        }
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        if (!(Event->buttons() & Qt::LeftButton)) {
            FHasCapture = false;
            return;
        }
        const QPoint p = Event->position().toPoint();
        // The second press of a double click arrives as mouseDoubleClickEvent, so a drag can begin
        // without a recorded start point. The first move then only sets that point, and the plot
        // doesn't jump by the distance from an old one.
        if (!FHasCapture) {
            FHasCapture = true;
            FLast = p;
            return;
        }
        // Passes on the movement since the last event, not since the press: from (100, 50) to
        // (110, 45) gives 10 and -5.
        FFrame->SimulationDrag(p.x() - FLast.x(), p.y() - FLast.y());
        FLast = p;
    }
    void mouseReleaseEvent(QMouseEvent*) override { FHasCapture = false; }
    void mouseDoubleClickEvent(QMouseEvent*) override { FFrame->PaintBox_SimulationDblClick(); }

private:
    TFrame_CustomSubtrackValueEdit* FFrame;
    bool FHasCapture = false;
    QPoint FLast;
};

// Uses the C locale so that ReadViewerNumber can read the text back whatever the system's decimal
// sign is; 1.5 becomes 1.5000000.
QString ViewerText(double Value) {
    return QLocale::c().toString(Value, 'f', 7);
}

// Writes Value only on success, so half-typed or empty text leaves the caller's number as it was.
// Infinity and NaN are refused because they would spoil each coordinate computed from them.
bool ReadViewerNumber(const QString& Text, double& Value) {
    bool ok = false;
    const double d = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok || !std::isfinite(d))
        return false;
    Value = d;
    return true;
}

} // namespace

TFrame_CustomSubtrackValueEdit::TFrame_CustomSubtrackValueEdit(QWidget* Parent) : QWidget(Parent) {
    setMinimumSize(345, MinimumFrameHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    GroupBox_Values = new QGroupBox(QStringLiteral("Value"), this);
    GroupBox_Values->setObjectName(QStringLiteral("GroupBox_Values"));
    auto* grid = new QGridLayout(GroupBox_Values);
    auto field = [this](const QString& Name) {
        auto* e = new TMouseUpDownEdit(GroupBox_Values);
        e->setObjectName(Name);
        e->SetStepsPixel(10);
        return e;
    };
    auto tangentButton = [this](const QString& Name, const QString& Caption) {
        auto* b = new QToolButton(GroupBox_Values);
        b->setObjectName(Name);
        b->setText(Caption);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setEnabled(false);
        return b;
    };
    MouseUpDownEdit_Value = field(QStringLiteral("MouseUpDownEdit_Value"));
    ZRLSpeedButton_TangentAuto_Prev = tangentButton(QStringLiteral("ZRLSpeedButton_TangentAuto_Prev"),
                                                    QStringLiteral("Tangent start"));
    ZRLSpeedButton_TangentAuto_Next = tangentButton(QStringLiteral("ZRLSpeedButton_TangentAuto_Next"),
                                                    QStringLiteral("Tangent end"));
    MouseUpDownEdit_ValueTangentPrev = field(QStringLiteral("MouseUpDownEdit_ValueTangentPrev"));
    MouseUpDownEdit_ValueTangentNext = field(QStringLiteral("MouseUpDownEdit_ValueTangentNext"));
    CheckBox_Selected_Value = new QCheckBox(GroupBox_Values);
    CheckBox_Selected_Value->setObjectName(QStringLiteral("CheckBox_Selected_Value"));
    CheckBox_Selected_Value->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
    grid->addWidget(MouseUpDownEdit_Value, 0, 0, 1, 2);
    grid->addWidget(CheckBox_Selected_Value, 0, 2, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(ZRLSpeedButton_TangentAuto_Prev, 1, 0);
    grid->addWidget(ZRLSpeedButton_TangentAuto_Next, 1, 1);
    grid->addWidget(MouseUpDownEdit_ValueTangentPrev, 2, 0);
    grid->addWidget(MouseUpDownEdit_ValueTangentNext, 2, 1);
    row->addWidget(GroupBox_Values);
    GroupBox_DescriptionAndSimulation = new QGroupBox(QStringLiteral("Viewer"), this);
    GroupBox_DescriptionAndSimulation->setObjectName(QStringLiteral("GroupBox_DescriptionAndSimulation"));
    auto* viewer = new QHBoxLayout(GroupBox_DescriptionAndSimulation);
    viewer->setContentsMargins(4, 2, 4, 2);
    auto* graphic = new QFrame(GroupBox_DescriptionAndSimulation);
    graphic->setObjectName(QStringLiteral("ZRL_TransparentPanel_SimulationGraphic"));
    graphic->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ZRL_TransparentPanel_SimulationGraphic = graphic;
    auto* graphicLayout = new QVBoxLayout(graphic);
    graphicLayout->setContentsMargins(1, 1, 1, 1);
    PaintBox_Simulation = new TSimulationPaintBox(this, graphic);
    graphicLayout->addWidget(PaintBox_Simulation);
    viewer->addWidget(graphic, 1);
    auto* right = new QWidget(GroupBox_DescriptionAndSimulation);
    right->setObjectName(QStringLiteral("Panel_Value_Right"));
    auto* rightGrid = new QGridLayout(right);
    rightGrid->setContentsMargins(0, 0, 0, 0);
    MouseUpDownEdit_Viewer_YPosition = field(QStringLiteral("MouseUpDownEdit_Viewer_YPosition"));
    MouseUpDownEdit_Viewer_YScale = field(QStringLiteral("MouseUpDownEdit_Viewer_YScale"));
    // The field helper creates these two inside the value group, so they are moved to the viewer's
    // panel here.
    for (TMouseUpDownEdit* e : {MouseUpDownEdit_Viewer_YPosition, MouseUpDownEdit_Viewer_YScale}) {
        e->setParent(right);
        e->setMaximumWidth(90);
    }
    rightGrid->addWidget(new QLabel(QStringLiteral("yP"), right), 0, 0);
    rightGrid->addWidget(MouseUpDownEdit_Viewer_YPosition, 0, 1);
    rightGrid->addWidget(new QLabel(QStringLiteral("yS"), right), 1, 0);
    rightGrid->addWidget(MouseUpDownEdit_Viewer_YScale, 1, 1);
    viewer->addWidget(right);
    row->addWidget(GroupBox_DescriptionAndSimulation, 1);

    // Only input in the focused field counts. ShowViewerFields writes to unfocused fields, so its
    // text, rounded to seven decimals, can't replace the more exact number in Y_User_Pos.
    MouseUpDownEdit_Viewer_YPosition->OnChange = [this](QObject*) {
        if (MouseUpDownEdit_Viewer_YPosition->hasFocus() &&
            ReadViewerNumber(MouseUpDownEdit_Viewer_YPosition->text(), Y_User_Pos))
            RepaintSimulation();
    };
    MouseUpDownEdit_Viewer_YScale->OnChange = [this](QObject*) {
        if (MouseUpDownEdit_Viewer_YScale->hasFocus() &&
            ReadViewerNumber(MouseUpDownEdit_Viewer_YScale->text(), Y_UserScale))
            RepaintSimulation();
    };
    MouseUpDownEdit_Viewer_YPosition->OnDblClick = [this](QObject*) {
        Y_User_Pos = 0.0;
        RepaintSimulation();
    };
    MouseUpDownEdit_Viewer_YScale->OnDblClick = [this](QObject*) {
        Y_UserScale = 1.0;
        // The fitted scale is dropped as well, because PaintSimulation by itself only ever moves
        // it towards zero and would not enlarge the curve again.
        Y_PixelScale = NotFitted;
        RepaintSimulation();
    };
    ShowViewerFields();
    hide();
}

// Stores the index even when it is out of range; painting then shows just the background. Only the
// default of this one index is refreshed, and it becomes 0 without a command or when the command
// has no such value.
void TFrame_CustomSubtrackValueEdit::SetAssigned_ValueIndex(int32_t Value) {
    FAssigned_ValueIndex = Value;
    if (Value < 0 || Value >= SimulationValues)
        return;
    Value_Def[size_t(Value)] = FAssigned_Command && Value < FAssigned_Command->Num_Values() && Value < 300
                                   ? FAssigned_Command->DefaultValue(Value)
                                   : 0.0f;
}

// Runs at the start of each paint, so the fields follow wheel and drag changes. A focused field is
// left alone, otherwise a repaint would overwrite what the user is typing.
void TFrame_CustomSubtrackValueEdit::ShowViewerFields() {
    if (!MouseUpDownEdit_Viewer_YScale->hasFocus())
        MouseUpDownEdit_Viewer_YScale->SetText(ViewerText(Y_UserScale));
    if (!MouseUpDownEdit_Viewer_YPosition->hasFocus())
        MouseUpDownEdit_Viewer_YPosition->SetText(ViewerText(Y_User_Pos));
}

void TFrame_CustomSubtrackValueEdit::RepaintSimulation() {
    PaintBox_Simulation->update();
}

// Maps a value to a pixel row, with the middle between start and end level at Y0. The fitted scale
// is negative, so larger values lie higher: with levels 0 and 200, Y0 50, scale -0.4 and user
// scale 1, value 200 lands on row 10 and value 0 on row 90.
double TFrame_CustomSubtrackValueEdit::YOf(double Value, double Y0) const {
    return Y0 + (Value - Value_DeltaToCenter) * Y_PixelScale * Y_UserScale;
}

// Samples the value once per pixel column and joins the samples, in red while the command runs and
// in teal elsewhere. Y_PixelScale outlives the call, so the picture depends on earlier paints
// until a double click resets it.
void TFrame_CustomSubtrackValueEdit::PaintSimulation(QPainter& Canvas, int Width, int Height) {
    ShowViewerFields();
    const QPalette& pal = palette();
    Canvas.fillRect(0, 0, Width, Height, pal.color(QPalette::Dark));
    TCustomSubTrackFadeValuesCommand* c = FAssigned_Command;
    const int32_t k = FAssigned_ValueIndex;
    // The background is already filled, so leaving here still gives a clean empty plot. The width
    // test also protects the division by Width further down.
    if (!c || c->Num_Values() < 0 || k < 0 || Height <= 2 || Width <= 0 || !FTimeBar)
        return;
    // The value arrays hold SimulationValues entries, so further values of a command are neither
    // evaluated nor plotted.
    const int32_t n = std::min(c->Num_Values(), SimulationValues);
    if (k >= n)
        return;
    TCommandList* list = c->ParentCommandList();
    const int32_t channel = c->UsesChannels() ? c->ChannelNr() : -1;
    std::array<float, SimulationValues> target{};
    bool changed = false;
    auto valuesAt = [&](int64_t Position, std::array<float, SimulationValues>& Dest) {
        CalcFadeValueFor_CustomSubTrackSetValueCommand(list, Position, Dest.data(), Value_Def.data(), n, &changed,
                                                       target.data(), nullptr, channel);
    };
    // One time unit before the command begins, so Value_AtStart is the level it starts from. E is
    // kept from falling before S.
    const int64_t S = c->StartZeit() - 1;
    const int64_t E = std::max(S, c->MaxPosition());
    valuesAt(S, Value_AtStart);
    valuesAt(E, Value_AtEnd);
    const size_t kk = size_t(k);
    Value_Delta = double(Value_AtEnd[kk]) - double(Value_AtStart[kk]);
    Value_DeltaToCenter = double(Value_AtStart[kk]) + Value_Delta / 2.0;
    // The user position is kept in unscaled pixels: height 100, position 10 and scale 2 give row
    // 70. SimulationDrag divides by the same scale to match.
    const double y0 = Height / 2.0 + Y_User_Pos * Y_UserScale;
    // Keeps the division below away from zero when start and end are equal or nearly so. The
    // centre was computed from the true difference before this, so a flat curve at 5 stays centred
    // on 5.
    if (std::fabs(Value_Delta) < 1.0)
        Value_Delta = Value_Delta < 0.0 ? -1.0 : 1.0;
    // Fits the change into 80 percent of the height: 100 pixels and a change of 200 give -0.4.
    // Only a value nearer zero replaces the old scale, so a change of 400 shrinks the plot to
    // -0.2, while a later change of 100 keeps that scale.
    const double candidate = -std::fabs(Height * 0.8 / Value_Delta);
    if (candidate > Y_PixelScale)
        Y_PixelScale = candidate;

    const int64_t from = FTimeBar->Position();
    const int64_t to = from + FTimeBar->Bereich();
    // At least one time unit per column, so that x advances even when the range is shorter than
    // the width: 10000 units on 400 pixels give 25, 300 units give 1.
    const int64_t step = std::max<int64_t>(1, (to - from) / Width);
    // Begins one column left of the plot, which gives column 0 a real previous point to connect
    // to.
    int64_t x = from - step;

    Canvas.setRenderHint(QPainter::Antialiasing, true);
    const QColor face = pal.color(QPalette::Button);
    const QColor teal(0, 128, 128);
    QPen guide(face, 0.9);
    Canvas.setPen(guide);
    Canvas.drawLine(QPointF(0, YOf(Value_AtStart[kk], y0)), QPointF(Width, YOf(Value_AtStart[kk], y0)));
    Canvas.drawLine(QPointF(0, YOf(Value_AtEnd[kk], y0)), QPointF(Width, YOf(Value_AtEnd[kk], y0)));
    QPen pen(teal, 0.9);
    auto marker = [&](int Column) {
        Canvas.setPen(guide);
        Canvas.drawLine(QPointF(Column, 0), QPointF(Column, Height));
    };
    QPointF previous, current(-1, y0);
    bool entered = false;
    bool passed = false;
    for (int i = -1; i < Width; ++i) {
        previous = current;
        if (x < S) {
            valuesAt(x, Value_Now);
        } else if (x < E) {
            if (!entered) {
                entered = true;
                if (i >= 0)
                    marker(i);
                // The first column inside the command takes the exact start level instead of a
                // sample that may already lie further along the fade.
                Value_Now = Value_AtStart;
            } else {
                valuesAt(x, Value_Now);
            }
            pen.setColor(Qt::red);
        } else if (!entered) {
            // A command shorter than one column: marked, drawn at its start
            // level here and from its end level on.
            entered = true;
            if (i >= 0)
                marker(i);
            pen.setColor(Qt::red);
            Value_Now = Value_AtStart;
        } else if (!passed) {
            passed = true;
            // A command that ended before the visible range uses column -1 as its entry and column
            // 0 as its end, so column 0 gets no marker. For S 100, E 105 and columns at 85, 110
            // and 135, the markers stand at 110 and 135.
            if (i > 0) {
                marker(i);
                pen.setColor(Qt::red);
            }
            Value_Now = Value_AtEnd;
        } else {
            pen.setColor(teal);
            valuesAt(x, Value_Now);
        }
        current = QPointF(i, YOf(Value_Now[kk], y0));
        if (i > -1) {
            // Set again for each column because marker leaves the guide pen selected.
            Canvas.setPen(pen);
            Canvas.drawLine(previous, current);
        }
        x += step;
    }
}

void TFrame_CustomSubtrackValueEdit::SimulationWheel(int Delta, bool Ctrl) {
    // A usual wheel notch of 120 gives 1.12, one of -120 gives 0.88. With Ctrl the factor applies
    // to the visible time range, so turning up shows more time; without it, the curve is
    // stretched.
    const double factor = 1.0 + Delta * 0.001;
    if (Ctrl) {
        if (FTimeBar)
            FTimeBar->SetBereich(RoundEvenClamped(double(FTimeBar->Bereich()) * factor));
    } else {
        Y_UserScale *= factor;
        // Multiplying could never leave zero again, so the scale is held at a tiny amount that
        // keeps its sign.
        if (std::fabs(Y_UserScale) < 0.00001)
            Y_UserScale = Y_UserScale < 0.0 ? -0.00001 : 0.00001;
    }
    RepaintSimulation();
}

void TFrame_CustomSubtrackValueEdit::PaintBox_SimulationDblClick() {
    Y_User_Pos = 0.0;
    Y_UserScale = 1.0;
    Y_PixelScale = NotFitted;
    if (FOnBarDblClick)
        FOnBarDblClick();
    RepaintSimulation();
}

// Dragging right shows earlier times; down moves the curve down.
void TFrame_CustomSubtrackValueEdit::SimulationDrag(int DX, int DY) {
    if (FTimeBar && DX != 0)
        FTimeBar->SetPosition(FTimeBar->Position() + RoundEvenClamped(FTimeBar->Range().PixelToValue_Bereich(-DX)));
    // Dividing by the scale makes the curve follow the mouse exactly: 10 pixels at scale 2 add 5,
    // which painting turns back into 10. The scale field accepts 0, hence the test.
    if (DY != 0 && Y_UserScale != 0.0)
        Y_User_Pos += DY / Y_UserScale;
    RepaintSimulation();
}

// The plot widget doesn't handle the wheel itself, so Qt passes the event up to this frame. The
// position decides whether it was meant for the plot; elsewhere the base class gets it.
void TFrame_CustomSubtrackValueEdit::wheelEvent(QWheelEvent* Event) {
    QWidget* under = childAt(mapFromGlobal(Event->globalPosition().toPoint()));
    const bool overPlot = under && (under == ZRL_TransparentPanel_SimulationGraphic ||
                                    ZRL_TransparentPanel_SimulationGraphic->isAncestorOf(under));
    if (!overPlot) {
        QWidget::wheelEvent(Event);
        return;
    }
    Event->accept();
    SimulationWheel(Event->angleDelta().y(), Event->modifiers() & Qt::ControlModifier);
}

} // namespace marlith
