/*
 * Editor layers for sub-track commands: a stretch box beside the duration, and on top of it a page
 * for fade commands with channel, interpolation, curve and one frame per value. Loading copies the
 * command into the form's working fields and sizes the frames and value vectors alike; typing
 * changes only those working copies, and the update pass writes whatever differs to the edited
 * command and the ticked selected ones. Displays raise the DisableUpdateToProject flag so that
 * texts set by code are not taken for input. The two editor objects are created and registered at
 * start-up, and unregistered before they are freed.
 */
#include "editors/forms/CustomSubTrackCommandEditor_DLG.h"

#include "core/Global_StartupManager.h"
#include "core/FieldNumbers.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "editors/forms/Frame_CustomSubtrackValue_Edit.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/SubTrack_Commands.h"
#include "model/commands/CommandList_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "timeline/ScrollZoomBar.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "ui/forms/controls/mbOfficeColorDialog.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <QEvent>
#include <memory>

namespace marlith {

namespace {

// These pointers own the editors; the editor table is handed only the raw pointers, so an instance
// must be unregistered before it is reset.
std::unique_ptr<TCustomSubTrackCommandEditor> SubTrackEditorInstance;
std::unique_ptr<TCustomSubtrackFadeValuesCommandEditor> FadeValuesEditorInstance;
// The same key is needed for registering and unregistering, so each name is kept in one place.
const QString SubTrackEditorName = QStringLiteral("TCustomSubTrackCommandEditor");
const QString FadeValuesEditorName = QStringLiteral("TCustomSubtrackFadeValuesCommandEditor");

// Checked downcast on the command's own class information: nullptr for no command as well as for
// one of another class, so callers need a single test.
TCustomSubTrackFadeValuesCommand* AsFadeValues(TCustomCommand* C) {
    return C && C->CommandClass()->InheritsFrom(TCustomSubTrackFadeValuesCommand::Class())
               ? static_cast<TCustomSubTrackFadeValuesCommand*>(C)
               : nullptr;
}

// A float field's text read with "." whatever the locale; a number no float
// holds does not read (as a float it would be endless).
bool ReadFloat(const QString& Text, float& Value) {
    return StrDotToFloat(Text, Value);
}

// Seven fixed decimals for the edit fields: 0.5 becomes "0.5000000". Small values lose digits
// here, so a text written by a display must not be read back as input.
QString FieldText(double Value) {
    return QString::number(Value, 'f', 7);
}

// The digits at the end of the name of the value frame that holds Control.
int32_t FrameIndexOf(QObject* Control) {
    // Climbs from the sender through its parents to the enclosing value frame, so one handler can
    // serve the fields of all frames. The number is what RebuildFrames put at the end of the
    // frame's name: "Frame_CustomSubtrackValueEdit12" gives 12.
    for (QObject* o = Control; o; o = o->parent())
        if (auto* f = qobject_cast<TFrame_CustomSubtrackValueEdit*>(o)) {
            const QString name = f->objectName();
            int i = name.size();
            while (i > 0 && name.at(i - 1).isDigit())
                --i;
            // A name without digits at its end leaves an empty text, which does not convert, so
            // the caller gets -1 just as for a control outside any value frame.
            bool ok = false;
            const int32_t index = name.mid(i).toInt(&ok);
            return ok ? index : -1;
        }
    return -1;
}

// Floats compared as doubles; a NaN on either side counts as different.
bool FloatsDiffer(float A, float B) {
    // There is no tolerance: the smallest difference between two floats counts as a change.
    return std::isnan(A) || std::isnan(B) || double(A) != double(B);
}

} // namespace

// Short text for undo descriptions and tooltips. Seven decimals hide the float's rounding noise
// (0.1f prints as "0.1000000"), then the zeros at the end go: "0.1000000" gives "0.1" and
// "2.0000000" gives "2".
QString EditorFloatText(double Value) {
    QString s = QString::number(Value, 'f', 7);
    if (s.contains(QLatin1Char('.'))) {
        // The loop stops at the decimal point at the latest, so "100.0000000" ends as "100" and
        // keeps the zeros of its whole part. Texts without a point, such as "inf", are left alone.
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A tiny negative number such as -0.00000001 prints as "-0.0000000" and is cut to "-0"; it is
    // shown as plain zero.
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// ---------------------------------------------------------------------------
// Sub-track layer

TForm_CustomSubTrackCommandEditor::TForm_CustomSubTrackCommandEditor(QWidget* Owner)
    : TForm_CustomCommandEditor(Owner) {
    setWindowTitle(QStringLiteral("Edit subtrack command"));
    // The box is made a child of the widget that holds the duration field, because it has to join
    // that widget's layout.
    CheckBox_StretchToNext = new QCheckBox(QStringLiteral("Stretch"), Edit_Dauer->parentWidget());
    CheckBox_StretchToNext->setObjectName(QStringLiteral("CheckBox_StretchToNext"));
    CheckBox_StretchToNext->setToolTip(QStringLiteral("Stretch to next command\u00b4s startposition"));
    // Inserted before the last item of the row, which therefore stays at the end. When the parent
    // has no horizontal layout the box exists but is not placed in one.
    if (auto* row = qobject_cast<QHBoxLayout*>(Edit_Dauer->parentWidget()->layout()))
        row->insertWidget(row->count() - 1, CheckBox_StretchToNext);
    // clicked comes from the operator only, not from setChecked, so loading or displaying a
    // command cannot start an update pass through this box.
    connect(CheckBox_StretchToNext, &QCheckBox::clicked, this, [this] { CheckBox_StretchToNextClick(); });
}

// Shows the command's own stretch state, as there is no working copy of it: the box itself is what
// DoUpdateToCommand reads. For no command, or one of another class, the box stays as it was.
void TForm_CustomSubTrackCommandEditor::Alles_Anzeigen() {
    TForm_CustomCommandEditor::Alles_Anzeigen();
    auto* c = Command() && Command()->CommandClass()->InheritsFrom(TCustomSubTrackCommand::Class())
                  ? static_cast<TCustomSubTrackCommand*>(Command())
                  : nullptr;
    // With the focus on it, the box may hold a click that has not been written yet; overwriting it
    // here would lose that click.
    if (c && !CheckBox_StretchToNext->hasFocus())
        CheckBox_StretchToNext->setChecked(c->StretchToNext());
}

// Writes first and displays afterwards. The other way round, a display could put the command's old
// state back into the box before the pass reads it.
void TForm_CustomSubTrackCommandEditor::CheckBox_StretchToNextClick() {
    if (Editor())
        Editor()->UpdateToCommands();
    Alles_Anzeigen();
}

// The load and write methods below cast EditorForm to this form type without a check, so an editor
// derived from this one must create a form derived from it too.
TForm_CustomCommandEditor* TCustomSubTrackCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_CustomSubTrackCommandEditor(Owner);
}

void TCustomSubTrackCommandEditor::DoUpdateEditorFromCommand() {
    TCustomCommandEditor::DoUpdateEditorFromCommand();
    auto* f = static_cast<TForm_CustomSubTrackCommandEditor*>(EditorForm);
    TCustomCommand* c = f ? f->Command() : nullptr;
    // Unlike the display, a load sets the box even while it has the focus: the state must belong
    // to the command just loaded.
    if (c && c->CommandClass()->InheritsFrom(TCustomSubTrackCommand::Class()))
        f->CheckBox_StretchToNext->setChecked(static_cast<TCustomSubTrackCommand*>(c)->StretchToNext());
}

// Stretching counts as part of the duration, so the duration's apply-to-selected box also decides
// whether it reaches the other selected commands.
void TCustomSubTrackCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = static_cast<TForm_CustomSubTrackCommandEditor*>(EditorForm);
    if (!f || !ACommand)
        return;
    // The class is tested again because IsCommandToUpdate accepts the edited command whatever its
    // class; the cast below needs a sub-track command.
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_Duration->isChecked(), TCustomSubTrackCommand::Class()) &&
        ACommand->CommandClass()->InheritsFrom(TCustomSubTrackCommand::Class())) {
        auto* c = static_cast<TCustomSubTrackCommand*>(ACommand);
        const bool stretch = f->CheckBox_StretchToNext->isChecked();
        // Only a real difference is announced, so a pass over unchanged commands adds nothing to
        // the undo step.
        if (stretch != c->StretchToNext()) {
            SomeParameterChanged_Check(ACommand,
                                       stretch ? QStringLiteral("StretchToNext[ON]") : QStringLiteral("StretchToNext[OFF]"),
                                       false, true);
            c->SetStretchToNext(stretch);
        }
    }
}

// ---------------------------------------------------------------------------
// Fade-values layer

TForm_CustomSubtrackFadeValuesCommandEditor::TForm_CustomSubtrackFadeValuesCommandEditor(QWidget* Owner)
    : TForm_CustomSubTrackCommandEditor(Owner) {
    setWindowTitle(QStringLiteral("Edit Subtrack fade command"));
    setMinimumHeight(300);
    QVBoxLayout* page = AddPage(QStringLiteral("Parameters"), TabSheet_SubtrackCommandParameters);
    TabSheet_SubtrackCommandParameters->setObjectName(QStringLiteral("TabSheet_SubtrackCommandParameters"));
    // Every box made here must be given a name beginning with "CheckBox_Selected_":
    // ResetApplyToSelected finds the boxes by that prefix and would leave any other one ticked.
    auto selectedBox = [](const QString& Name, QWidget* Parent) {
        auto* b = new QCheckBox(Parent);
        b->setObjectName(Name);
        b->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
        return b;
    };
    auto* top = new QWidget(TabSheet_SubtrackCommandParameters);
    top->setObjectName(QStringLiteral("Panel_Ebene3"));
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);

    GroupBox_Channel = new QGroupBox(QStringLiteral("Channel"), top);
    GroupBox_Channel->setObjectName(QStringLiteral("GroupBox_Channel"));
    auto* channelRow = new QHBoxLayout(GroupBox_Channel);
    SpinEdit_ChannelNr = new QSpinBox(GroupBox_Channel);
    SpinEdit_ChannelNr->setObjectName(QStringLiteral("SpinEdit_ChannelNr"));
    SpinEdit_ChannelNr->setRange(0, 100);
    CheckBox_Selected_ControlState_Channel =
        selectedBox(QStringLiteral("CheckBox_Selected_ControlState_Channel"), GroupBox_Channel);
    channelRow->addWidget(SpinEdit_ChannelNr);
    channelRow->addWidget(CheckBox_Selected_ControlState_Channel, 0, Qt::AlignTop | Qt::AlignRight);

    auto* typeBox = new QGroupBox(QStringLiteral("Interpolation type"), top);
    typeBox->setObjectName(QStringLiteral("GroupBox_InterpolationType"));
    auto* typeRow = new QHBoxLayout(typeBox);
    ComboBox_Interpolation_Type = new QComboBox(typeBox);
    ComboBox_Interpolation_Type->setObjectName(QStringLiteral("ComboBox_Interpolation_Type"));
    CheckBox_Selected_Interpolation = selectedBox(QStringLiteral("CheckBox_Selected_Interpolation"), typeBox);
    typeRow->addWidget(ComboBox_Interpolation_Type);
    typeRow->addWidget(CheckBox_Selected_Interpolation, 0, Qt::AlignTop | Qt::AlignRight);

    auto* factorBox = new QGroupBox(QStringLiteral("Interpolation factor"), top);
    factorBox->setObjectName(QStringLiteral("GroupBox1"));
    auto* factorRow = new QHBoxLayout(factorBox);
    MouseUpDownEdit_InterpolationFactor = new TMouseUpDownEdit(factorBox);
    MouseUpDownEdit_InterpolationFactor->setObjectName(QStringLiteral("MouseUpDownEdit_InterpolationFactor"));
    MouseUpDownEdit_InterpolationFactor->SetStepsPixel(10);
    Button_DefaultValue_Interpolation = new QPushButton(QStringLiteral("D"), factorBox);
    Button_DefaultValue_Interpolation->setObjectName(QStringLiteral("Button_DefaultValue_Interpolation"));
    Button_DefaultValue_Interpolation->setToolTip(QStringLiteral("Reset to default-value"));
    CheckBox_Selected_Interpolationfactor =
        selectedBox(QStringLiteral("CheckBox_Selected_Interpolationfactor"), factorBox);
    factorRow->addWidget(MouseUpDownEdit_InterpolationFactor);
    factorRow->addWidget(Button_DefaultValue_Interpolation);
    factorRow->addWidget(CheckBox_Selected_Interpolationfactor, 0, Qt::AlignTop | Qt::AlignRight);
    topRow->addWidget(GroupBox_Channel);
    topRow->addWidget(typeBox);
    topRow->addWidget(factorBox);
    page->addWidget(top);

    auto* simulation = new QWidget(TabSheet_SubtrackCommandParameters);
    simulation->setObjectName(QStringLiteral("Panel_SimulationControls"));
    auto* simulationRow = new QHBoxLayout(simulation);
    simulationRow->setContentsMargins(0, 0, 0, 0);
    ZRLPanel_Color = new QWidget(simulation);
    ZRLPanel_Color->setObjectName(QStringLiteral("ZRLPanel_Color"));
    ZRLPanel_Color->setToolTip(QStringLiteral("Color (Click to edit per color-dialog)..."));
    ZRLPanel_Color->setFixedSize(40, 20);
    // A plain widget paints no background of its own as a child; without this the colour
    // UpdateColorPanel puts into the palette would not be seen.
    ZRLPanel_Color->setAutoFillBackground(true);
    // A plain widget has no click signal, so eventFilter turns the mouse release on it into
    // Panel_ColorClick.
    ZRLPanel_Color->installEventFilter(this);
    // Hidden until UpdateColorPanel finds a colour command with three value frames.
    ZRLPanel_Color->hide();
    SpeedButton_ValueSimulation_StartPos = new QToolButton(simulation);
    SpeedButton_ValueSimulation_StartPos->setObjectName(QStringLiteral("SpeedButton_ValueSimulation_StartPos"));
    SpeedButton_ValueSimulation_StartPos->setAutoRaise(true);
    ScrollZoomBar_Simulation_Scale_X = new TScrollZoomBar(simulation);
    ScrollZoomBar_Simulation_Scale_X->setObjectName(QStringLiteral("ScrollZoomBar_Simulation_Scale_X"));
    ScrollZoomBar_Simulation_Scale_X->Range().SampleRate = 10000000;
    SpeedButton_ValueSimulation_EndPos = new QToolButton(simulation);
    SpeedButton_ValueSimulation_EndPos->setObjectName(QStringLiteral("SpeedButton_ValueSimulation_EndPos"));
    SpeedButton_ValueSimulation_EndPos->setAutoRaise(true);
    simulationRow->addWidget(ZRLPanel_Color);
    simulationRow->addWidget(SpeedButton_ValueSimulation_StartPos);
    simulationRow->addWidget(ScrollZoomBar_Simulation_Scale_X, 1);
    simulationRow->addWidget(SpeedButton_ValueSimulation_EndPos);
    page->addWidget(simulation);
    {
        // Limits, position and width of the visible span all lead to the same refresh, because the
        // plots and the two time texts depend on them together.
        TScrollZoomBarRange& range = ScrollZoomBar_Simulation_Scale_X->Range();
        auto changed = [this](void*, int64_t, int64_t) { UpdateSimulations(); };
        range.OnMinChanged = changed;
        range.OnMaxChanged = changed;
        range.OnPositionChanged = changed;
        range.OnBereichChanged = changed;
    }
    ScrollZoomBar_Simulation_Scale_X->installEventFilter(this);

    ZRL_TransparentPanel_Content_Values = new QWidget(TabSheet_SubtrackCommandParameters);
    ZRL_TransparentPanel_Content_Values->setObjectName(QStringLiteral("ZRL_TransparentPanel_Content_Values"));
    FValuesLayout = new QVBoxLayout(ZRL_TransparentPanel_Content_Values);
    FValuesLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch factor gives the spare height of the page to the value frames.
    page->addWidget(ZRL_TransparentPanel_Content_Values, 1);

    GroupBox_Curve = new QGroupBox(QStringLiteral("Curve"), TabSheet_SubtrackCommandParameters);
    GroupBox_Curve->setObjectName(QStringLiteral("GroupBox_Curve"));
    auto* curveRow = new QHBoxLayout(GroupBox_Curve);
    Edit_Curve = new QLineEdit(GroupBox_Curve);
    Edit_Curve->setObjectName(QStringLiteral("Edit_Curve"));
    CheckBox_Selected_CurveName = selectedBox(QStringLiteral("CheckBox_Selected_CurveName"), GroupBox_Curve);
    curveRow->addWidget(Edit_Curve);
    curveRow->addWidget(CheckBox_Selected_CurveName, 0, Qt::AlignTop | Qt::AlignRight);
    GroupBox_Curve->hide();
    page->addWidget(GroupBox_Curve);

    MouseUpDownEdit_InterpolationFactor->OnChange = [this](QObject*) { MouseUpDownEdit_InterpolationFactorChange(); };
    connect(Button_DefaultValue_Interpolation, &QPushButton::clicked, this,
            [this] { Button_ValueDefaultClick(Button_DefaultValue_Interpolation); });
    // activated is sent for the operator's choice, not for setCurrentIndex, so a load does not ask
    // for a refresh here. The chosen mode is not copied into a working field; the update pass
    // reads it from the box.
    connect(ComboBox_Interpolation_Type, &QComboBox::activated, this, [this] { Force_Alles_Anzeigen(); });
    // Checked when editing ends (Return or loss of focus) and not at each key, since a half-typed
    // file name would be refused and replaced.
    connect(Edit_Curve, &QLineEdit::editingFinished, this, [this] { Edit_CurveExit(); });
    RegisterFileDropEdit(Edit_Curve, [this] { Edit_CurveExit(); });
}

// Handles two mouse events that the watched widgets offer no handler for here, and takes them by
// returning true. Everything else must go on to the base filter, which serves its own registered
// controls.
bool TForm_CustomSubtrackFadeValuesCommandEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ZRLPanel_Color && Event->type() == QEvent::MouseButtonRelease) {
        Panel_ColorClick();
        return true;
    }
    if (Watched == ScrollZoomBar_Simulation_Scale_X && Event->type() == QEvent::MouseButtonDblClick) {
        ScrollZoomBar_Simulation_Scale_XDblClick();
        return true;
    }
    return TForm_CustomSubTrackCommandEditor::eventFilter(Watched, Event);
}

// Paints the three values as red, green and blue. It reads the texts of the fields and not the
// working values, so a caller must have the fields up to date first.
void TForm_CustomSubtrackFadeValuesCommandEditor::UpdateColorPanel() {
    if (!FColorCommand || FrameCount() != 3) {
        ZRLPanel_Color->hide();
        return;
    }
    int rgb[3] = {0, 0, 0};
    for (int32_t i = 0; i < 3; ++i) {
        bool ok = false;
        // Maps 0..1 to 0..255 with rounding and limits: 0.25 gives 63.75 and so 64, and 1.2 gives
        // 306, held at 255. A text that is no finite number counts as 0, so half-typed input
        // cannot disturb the other two parts.
        const double v = QLocale::c().toDouble(Frame_Value[size_t(i)]->MouseUpDownEdit_Value->text().trimmed(), &ok);
        rgb[i] = ok && std::isfinite(v) ? int(std::clamp<double>(std::nearbyint(v * 255.0), 0.0, 255.0)) : 0;
    }
    QPalette pal = ZRLPanel_Color->palette();
    pal.setColor(QPalette::Window, QColor(rgb[0], rgb[1], rgb[2]));
    ZRLPanel_Color->setPalette(pal);
    ZRLPanel_Color->show();
}

void TForm_CustomSubtrackFadeValuesCommandEditor::Panel_ColorClick() {
    if (!FColorCommand || FrameCount() != 3)
        return;
    // Stays set for as long as the dialog is open and must be taken back afterwards, or the form's
    // stay-on-top handling would remain switched off.
    SetDisableStayOnTopUpdate(true);
    TmbOfficeColorDialog dialog(this);
    // The dialog works on the three edit fields themselves, in the order red, green, blue; the
    // panel is then repainted from their texts.
    dialog.Execute(Frame_Value[0]->MouseUpDownEdit_Value, Frame_Value[1]->MouseUpDownEdit_Value,
                   Frame_Value[2]->MouseUpDownEdit_Value);
    SetDisableStayOnTopUpdate(false);
    UpdateColorPanel();
}

// Brings the two time texts and all plots in line with the scroll bar. Without a media manager the
// positions appear as plain numbers instead of times.
void TForm_CustomSubtrackFadeValuesCommandEditor::UpdateSimulations() {
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    auto timeText = [gmm](int64_t P) { return gmm ? gmm->PositionToTimeStr(P, false) : QString::number(P); };
    SpeedButton_ValueSimulation_StartPos->setText(timeText(ScrollZoomBar_Simulation_Scale_X->Min()));
    SpeedButton_ValueSimulation_EndPos->setText(timeText(ScrollZoomBar_Simulation_Scale_X->Max()));
    for (TFrame_CustomSubtrackValueEdit* frame : Frame_Value)
        frame->RepaintSimulation();
}

namespace {
// The margin around a command in the plots: a fifth of its duration, at
// least 100 ms.
int64_t SimulationMargin(const TCustomCommand* C) {
    // A command of 2 s (20,000,000 units) gets a margin of 400 ms; one of 100 ms would get only 20
    // ms and is raised to the lower limit of 100 ms.
    return std::max<int64_t>(C->Dauer() / 5, 100 * 10000);
}
} // namespace

// Fits the plot range to a command with its margins. The first time the range is set exactly;
// afterwards it is only widened where the command would stick out, so the operator's zoom survives
// reloads and moves to other commands.
void TForm_CustomSubtrackFadeValuesCommandEditor::SetupSimulationRange(TCustomCommand* C) {
    if (!C)
        return;
    TScrollZoomBar* bar = ScrollZoomBar_Simulation_Scale_X;
    const int64_t m = SimulationMargin(C);
    const int64_t wantedMin = C->MinPosition() - m;
    const int64_t wantedMax = C->MaxPosition() + m;
    const int64_t wantedWidth = C->Dauer() + 2 * m;
    if (FSimulationRangeTag == 0) {
        bar->SetMax(wantedMax);
        bar->SetMin(wantedMin);
        bar->SetPositionBereich(wantedMin, wantedWidth);
    } else {
        if (bar->Max() < wantedMax)
            bar->SetMax(wantedMax);
        if (bar->Min() > wantedMin)
            bar->SetMin(wantedMin);
        // Moves the left edge and keeps the right one: with position 500, width 300 and a wanted
        // start of 400, the end stays at 800 and the width becomes 400.
        if (bar->Position() > wantedMin) {
            const int64_t end = bar->Position() + bar->Bereich();
            bar->SetPositionBereich(wantedMin, end - wantedMin);
        }
        // Runs after the left edge is settled, as the width is counted from the position: at
        // position 400 with a wanted end of 1000 the width grows to 600.
        if (bar->Position() + bar->Bereich() < wantedMin + wantedWidth)
            bar->SetBereich(wantedMin + wantedWidth - bar->Position());
    }
    FSimulationRangeTag = 1;
}

// Switches between two views: the command with its margins, when the limits are wider than that on
// both sides, and otherwise the whole project from 0.
void TForm_CustomSubtrackFadeValuesCommandEditor::ScrollZoomBar_Simulation_Scale_XDblClick() {
    TCustomCommand* c = Command();
    if (!c)
        return;
    TScrollZoomBar* bar = ScrollZoomBar_Simulation_Scale_X;
    const int64_t m = SimulationMargin(c);
    // Only an interim width while the limits change; both branches below set the final one.
    bar->SetBereich(1);
    // Both comparisons are strict. Once the limits lie exactly on the command and its margins they
    // fail, and so the next double click goes to the whole project.
    if (c->MaxPosition() + m < bar->Max() && c->MinPosition() - m > bar->Min()) {
        bar->SetMin(c->MinPosition() - m);
        bar->SetMax(c->MaxPosition() + m);
        bar->SetPositionBereich(c->MinPosition() - m, c->Dauer() + 2 * m);
    } else {
        TCommandListmanager* mgr = c->ParentCommandListManager();
        auto* p = mgr ? dynamic_cast<TMehrSpurProjekt*>(mgr->MehrSpurProjekt()) : nullptr;
        // A command may end after the project's length, so the later of the two counts. Without a
        // project the view ends one margin after the command.
        const int64_t length = p ? std::max<int64_t>(p->ProjektLength(), c->MaxPosition()) : c->MaxPosition() + m;
        bar->SetMin(0);
        bar->SetMax(length);
        bar->SetPositionBereich(0, length);
    }
    UpdateSimulations();
}

// Finds a frame by its number in the name, so it depends on RebuildFrames naming them. Returns
// nullptr for a number without a frame, which callers must test.
TFrame_CustomSubtrackValueEdit* TForm_CustomSubtrackFadeValuesCommandEditor::ValueFrame(int32_t Index) const {
    return findChild<TFrame_CustomSubtrackValueEdit*>(QStringLiteral("Frame_CustomSubtrackValueEdit%1").arg(Index));
}

// Frames beyond Count are freed from the last one down; missing ones are
// created numbered on from the existing ones.
void TForm_CustomSubtrackFadeValuesCommandEditor::RebuildFrames(int32_t Count) {
    const bool rebuild = FrameCount() != Count;
    if (rebuild)
        ZRL_TransparentPanel_Content_Values->hide();
    // Removing from the end keeps the numbers without gaps and equal to the index in Frame_Value:
    // going from five frames to three frees numbers 4 and 3.
    while (FrameCount() > Count) {
        delete Frame_Value.back();
        Frame_Value.pop_back();
    }
    for (int32_t i = FrameCount(); i < Count; ++i) {
        auto* frame = new TFrame_CustomSubtrackValueEdit(ZRL_TransparentPanel_Content_Values);
        frame->setObjectName(QStringLiteral("Frame_CustomSubtrackValueEdit%1").arg(i));
        frame->SetTimeBar(ScrollZoomBar_Simulation_Scale_X, [this] { ScrollZoomBar_Simulation_Scale_XDblClick(); });
        // All fields share one pair of handlers; the change handler works out the frame and the
        // field from the sender.
        for (TMouseUpDownEdit* e : {frame->MouseUpDownEdit_Value, frame->MouseUpDownEdit_ValueTangentPrev,
                                    frame->MouseUpDownEdit_ValueTangentNext}) {
            e->OnChange = [this](QObject* Sender) { MouseUpDownEdit_ValueChange(Sender); };
            e->OnDblClick = [this](QObject* Sender) { Button_ValueDefaultClick(Sender); };
        }
        FValuesLayout->addWidget(frame);
        Frame_Value.push_back(frame);
    }
    // Reserves the least height of every frame, so that the page asks for more room as values are
    // added instead of squeezing the frames.
    ZRL_TransparentPanel_Content_Values->setMinimumHeight(Count * TFrame_CustomSubtrackValueEdit::MinimumFrameHeight);
    ZRL_TransparentPanel_Content_Values->show();
}

// Writes the working values into the fields and redraws everything that depends on them. The focus
// is not considered for the value fields, so the working copies must already hold what was typed.
void TForm_CustomSubtrackFadeValuesCommandEditor::Alles_Anzeigen() {
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen();
    TCustomSubTrackFadeValuesCommand* c = AsFadeValues(Command());
    if (!c)
        return;
    // The old state is kept and restored, not simply cleared, so that a display inside an already
    // blocked section does not lift the block early. Without the block, texts set here could come
    // back as input: 0.001234567 shows as "0.0012346" and would then change the value.
    const bool old = DisableUpdateToProject();
    SetDisableUpdateToProject(true);
    // The vectors have the size of the last load, while the command may report another count by
    // now; only indexes valid for both are shown.
    const int32_t n = std::min<int32_t>(c->Used_Num_Values(), static_cast<int32_t>(Value.size()));
    for (int32_t i = 0; i < n; ++i)
        if (TFrame_CustomSubtrackValueEdit* frame = ValueFrame(i)) {
            frame->MouseUpDownEdit_Value->SetText(FieldText(Value[size_t(i)]));
            frame->MouseUpDownEdit_ValueTangentPrev->SetText(FieldText(TangentPrev[size_t(i)]));
            frame->MouseUpDownEdit_ValueTangentNext->SetText(FieldText(TangentNext[size_t(i)]));
        }
    Edit_Curve->setText(CurveName);
    MouseUpDownEdit_InterpolationFactor->SetText(FieldText(c->Interpolationfactor()));
    for (TFrame_CustomSubtrackValueEdit* frame : Frame_Value)
        frame->RepaintSimulation();
    UpdateColorPanel();
    SetDisableUpdateToProject(old);
}

// Takes one typed number into the working copy. The command itself is not touched; that is left to
// DoUpdateToCommand.
void TForm_CustomSubtrackFadeValuesCommandEditor::MouseUpDownEdit_ValueChange(QObject* Sender) {
    auto* field = qobject_cast<TMouseUpDownEdit*>(Sender);
    TCustomSubTrackFadeValuesCommand* c = AsFadeValues(Command());
    if (DisableUpdateToProject() || !field || !c)
        return;
    const int32_t i = FrameIndexOf(field);
    if (i < 0 || i >= c->Used_Num_Values() || i >= static_cast<int32_t>(Value.size()))
        return;
    float v = 0;
    // A text that does not read, such as a lone "-" while typing, leaves the last good value in
    // place.
    if (!ReadFloat(field->text(), v))
        return;
    // The field's role is told by its object name, compared in lower case; a field with any other
    // name is ignored.
    const QString name = field->objectName().toLower();
    const size_t k = size_t(i);
    if (name == QLatin1String("mouseupdownedit_valuetangentprev")) {
        TangentPrev[k] = v;
    } else if (name == QLatin1String("mouseupdownedit_valuetangentnext")) {
        TangentNext[k] = v;
    } else if (name == QLatin1String("mouseupdownedit_value")) {
        // A value outside the class limits is held at the limit, also in
        // the field.
        if (v < MinValue[k] || v > MaxValue[k]) {
            // With a limit of 1, an entry of 1.5 turns both the working value and the text into 1.
            // Tangents are taken as typed, without limits.
            v = v < MinValue[k] ? MinValue[k] : MaxValue[k];
            // Blocked so that setting the corrected text does not run this handler a second time
            // from within itself.
            const bool old = DisableUpdateToProject();
            SetDisableUpdateToProject(true);
            field->setText(FieldText(v));
            SetDisableUpdateToProject(old);
        }
        Value[k] = v;
        // Comes after the correction above because the panel reads the field's text.
        UpdateColorPanel();
    }
}

void TForm_CustomSubtrackFadeValuesCommandEditor::MouseUpDownEdit_InterpolationFactorChange() {
    // A text that does not read sets the factor to 1 instead of keeping the last one.
    if (!ReadFloat(MouseUpDownEdit_InterpolationFactor->text(), InterpolationFactor))
        InterpolationFactor = 1.0f;
}

void TForm_CustomSubtrackFadeValuesCommandEditor::Button_ValueDefaultClick(QObject* Sender) {
    if (DisableUpdateToProject())
        return;
    if (Sender == Button_DefaultValue_Interpolation) {
        if (TCustomSubTrackFadeValuesCommand* c = AsFadeValues(Command()))
            c->SetInterpolationfactor(1.0f);
    }
    Alles_Anzeigen();
}

// Empty, or an existing curve file; any other text is put back.
void TForm_CustomSubtrackFadeValuesCommandEditor::Edit_CurveExit() {
    const QString text = Edit_Curve->text();
    if (text.isEmpty() || (IsCurveFile(text) && QFileInfo::exists(text))) {
        CurveName = text;
        Alles_Anzeigen();
    } else {
        // setText does not send editingFinished, so putting the old name back does not run this
        // handler again.
        Edit_Curve->setText(CurveName);
    }
}

TForm_CustomCommandEditor* TCustomSubtrackFadeValuesCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_CustomSubtrackFadeValuesCommandEditor(Owner);
}

// Fills the working copies from the command, base layers first. The order matters: frames and
// vectors get their new size before the loop, and the loaded tangents are noted after it. The
// texts of the value fields are left to Alles_Anzeigen.
void TCustomSubtrackFadeValuesCommandEditor::DoUpdateEditorFromCommand() {
    TCustomSubTrackCommandEditor::DoUpdateEditorFromCommand();
    auto* f = static_cast<TForm_CustomSubtrackFadeValuesCommandEditor*>(EditorForm);
    TCustomSubTrackFadeValuesCommand* c = f ? AsFadeValues(f->Command()) : nullptr;
    if (!c)
        return;
    f->PageControl_Editor->setTabText(f->PageControl_Editor->indexOf(f->TabSheet_SubtrackCommandParameters),
                                      c->CommandName());
    f->GroupBox_Channel->setVisible(c->UsesChannels());
    f->SpinEdit_ChannelNr->setValue(c->ChannelNr());
    // Filled on the first load and kept as long as the count fits. Items stand in mode order, so
    // the index in the box is the mode number itself, which both loading and writing rely on.
    if (f->ComboBox_Interpolation_Type->count() != InterpolationModeCount) {
        f->ComboBox_Interpolation_Type->clear();
        for (int32_t i = 0; i < InterpolationModeCount; ++i)
            f->ComboBox_Interpolation_Type->addItem(QString::number(i) + QStringLiteral(": ") +
                                                    InterpolationShortName(i));
    }
    // While the operator is in the box a reload does not replace the choice.
    if (!f->ComboBox_Interpolation_Type->hasFocus())
        f->ComboBox_Interpolation_Type->setCurrentIndex(c->Interpolation());
    f->InterpolationFactor = c->Interpolationfactor();
    f->CurveName = c->CurveName();
    f->SetupSimulationRange(c);

    // A negative count is treated as no values, since it is used as a size below.
    const int32_t n = std::max<int32_t>(0, c->Used_Num_Values());
    f->RebuildFrames(n);
    // All six vectors and the frames must have the same length, because the loop and the change
    // handler use one index for all of them.
    for (auto* v : {&f->DefaultValue, &f->MinValue, &f->MaxValue, &f->Value, &f->TangentPrev, &f->TangentNext})
        v->resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const size_t k = size_t(i);
        f->Value[k] = c->GetValue(i);
        f->TangentPrev[k] = c->GetValue_Tangent_Prev(i);
        f->TangentNext[k] = c->GetValue_Tangent_Next(i);
        f->DefaultValue[k] = c->DefaultValue(i);
        f->MinValue[k] = c->MinValue(i);
        f->MaxValue[k] = c->MaxValue(i);
        TFrame_CustomSubtrackValueEdit* frame = f->Frame_Value[k];
        frame->SetAssigned_Command(c);
        frame->SetAssigned_ValueIndex(i);
        const QString name = c->Used_Value_Names(i);
        QString valueCaption, viewerCaption;
        ValueCaptions(c, i, valueCaption, viewerCaption);
        frame->GroupBox_Values->setTitle(valueCaption);
        frame->GroupBox_DescriptionAndSimulation->setTitle(viewerCaption);
        // For a value at 0.5 with default 0 and limits 0 and 1 the tip reads, after the name, " =
        // 0.5 (Default: 0 [Min: 0  Max: 1])".
        frame->GroupBox_Values->setToolTip(name + QStringLiteral(" = ") + EditorFloatText(f->Value[k]) +
                                           QStringLiteral(" (Default: ") + EditorFloatText(f->DefaultValue[k]) +
                                           QStringLiteral(" [Min: ") + EditorFloatText(f->MinValue[k]) +
                                           QStringLiteral("  Max: ") + EditorFloatText(f->MaxValue[k]) +
                                           QStringLiteral("])"));
        const int32_t ip = c->Interpolation();
        // Mode 1 presses both buttons, 2 only the one before the value and 3 only the one after
        // it; any other mode leaves both released.
        frame->ZRLSpeedButton_TangentAuto_Prev->setChecked(ip == 1 || ip == 2);
        frame->ZRLSpeedButton_TangentAuto_Next->setChecked(ip == 1 || ip == 3);
        frame->show();
    }
    // Copies of the tangents as loaded. DoUpdateToCommand compares with them to see which tangents
    // were changed in the form, so they must be taken only after the loop has filled the vectors.
    f->LoadedTangentPrev = f->TangentPrev;
    f->LoadedTangentNext = f->TangentNext;
    // Must be set before the panel is updated, which hides itself for anything but a colour
    // command.
    f->FColorCommand = IsColorFadeCommand(c);
    f->UpdateColorPanel();
}

void TCustomSubtrackFadeValuesCommandEditor::ValueCaptions(TCustomSubTrackFadeValuesCommand* C, int32_t Index,
                                                           QString& ValueCaption, QString& ViewerCaption) const {
    ValueCaption = QStringLiteral("   ") + C->Used_Value_Names(Index);
    ViewerCaption = QStringLiteral("Simulation");
}

// Called for one command at a time, the edited one or a selected one. Each parameter has its own
// box, and is announced and set only when it differs from that command's value.
void TCustomSubtrackFadeValuesCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = static_cast<TForm_CustomSubtrackFadeValuesCommandEditor*>(EditorForm);
    TCustomSubTrackFadeValuesCommand* c = AsFadeValues(ACommand);
    // Nothing of this layer is written while the form is blocked, as during a display the fields
    // are only partly filled.
    if (!f || !c || f->DisableUpdateToProject())
        return;
    const TCommandClass shared = SelectedFadeValuesClass();
    // Commands without channels are left out first, whatever number the spin box holds.
    if (c->UsesChannels() &&
        IsCommandToUpdate(ACommand, f->CheckBox_Selected_ControlState_Channel->isChecked(), shared) &&
        f->SpinEdit_ChannelNr->value() != c->ChannelNr()) {
        const int32_t channel = f->SpinEdit_ChannelNr->value();
        SomeParameterChanged_Check(ACommand, QStringLiteral("Channel[%1]").arg(channel), false, true);
        c->SetChannelNr(channel);
        if (ACommand == f->Command()) {
            f->Command_Channel = channel;
            // The edited command is looked up again after its channel changed. The GUID is used,
            // with -1 for the index, because the place in a channel list may no longer be the
            // same.
            SelectCommandToEdit(-1, f->Command_GUID);
        }
    }
    // The box gives -1 when nothing is chosen; the test below keeps that from being written as a
    // mode.
    const int32_t ip = f->ComboBox_Interpolation_Type->currentIndex();
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_Interpolation->isChecked(), shared) && ip >= 0 &&
        ip != c->Interpolation()) {
        SomeParameterChanged_Check(ACommand, QStringLiteral("Interpolation[%1]").arg(ip), false, true);
        c->SetInterpolation(ip);
    }
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_Interpolationfactor->isChecked(), shared) &&
        FloatsDiffer(c->Interpolationfactor(), f->InterpolationFactor)) {
        SomeParameterChanged_Check(
            ACommand, QStringLiteral("Interpolation Factor[") + EditorFloatText(f->InterpolationFactor) + QLatin1Char(']'),
            false, true);
        c->SetInterpolationfactor(f->InterpolationFactor);
    }
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_CurveName->isChecked(), shared) &&
        c->CurveName() != f->CurveName) {
        SomeParameterChanged_Check(ACommand, QStringLiteral("Curve[") + f->CurveName + QLatin1Char(']'), false, true);
        c->SetCurveName(f->CurveName);
    }
    // Values reach other selected commands only when these are of the
    // edited command's own class.
    const bool valuesApply = ACommand == f->Command() ||
                             (shared && ACommand->CommandClass()->InheritsFrom(shared) &&
                              ACommand->CommandClass() == f->Command_Class);
    if (!valuesApply)
        return;
    // Bounded by the command and by the working vectors, since both are indexed with i.
    for (int32_t i = 0; i < c->Used_Num_Values() && i < static_cast<int32_t>(f->Value.size()); ++i) {
        TFrame_CustomSubtrackValueEdit* frame = f->ValueFrame(i);
        if (!frame)
            continue;
        const size_t k = size_t(i);
        const bool selected = frame->CheckBox_Selected_Value->isChecked();
        // A value's box takes its value to the other selected commands; each
        // keeps its own tangents unless the operator changed them here.
        const bool edited = ACommand == f->Command();
        // Example: a tangent was loaded as 0.2 and is still 0.2, so another selected command keeps
        // its own 0.7. Changed to 0.5 in the form, it is written to that command too if the
        // value's box is ticked. An index without a loaded tangent counts as changed.
        const bool prevChanged = edited || k >= f->LoadedTangentPrev.size() ||
                                 f->TangentPrev[k] != f->LoadedTangentPrev[k];
        const bool nextChanged = edited || k >= f->LoadedTangentNext.size() ||
                                 f->TangentNext[k] != f->LoadedTangentNext[k];
        // The edited command's class is passed here instead of the shared one, since values are
        // matched by index and an index has the same meaning only within one class.
        if (IsCommandToUpdate(ACommand, selected, f->Command_Class) && c->GetValue(i) != f->Value[k]) {
            SomeParameterChanged_Check(ACommand, c->Value_Names(i) + QLatin1Char('[') + EditorFloatText(f->Value[k]) +
                                                     QLatin1Char(']'),
                                       false, true);
            c->SetValue(i, f->Value[k]);
        }
        if (prevChanged && IsCommandToUpdate(ACommand, selected, f->Command_Class) &&
            c->GetValue_Tangent_Prev(i) != f->TangentPrev[k]) {
            SomeParameterChanged_Check(ACommand, c->Value_Names(i) + QStringLiteral(" tangent prev[") +
                                                     EditorFloatText(f->TangentPrev[k]) + QLatin1Char(']'),
                                       false, true);
            c->SetValue_Tangent_Prev(i, f->TangentPrev[k]);
        }
        if (nextChanged && IsCommandToUpdate(ACommand, selected, f->Command_Class) &&
            c->GetValue_Tangent_Next(i) != f->TangentNext[k]) {
            SomeParameterChanged_Check(ACommand, c->Value_Names(i) + QStringLiteral(" tangent next[") +
                                                     EditorFloatText(f->TangentNext[k]) + QLatin1Char(']'),
                                       false, true);
            c->SetValue_Tangent_Next(i, f->TangentNext[k]);
        }
    }
}

// Does its work only when the start-up manager lets the unit in. Both editors exist before they
// are registered, so the table does not hold an empty pointer.
void Initialize_CustomSubTrackCommandEditor_DLG() {
    if (!StartupManager_Enter(QStringLiteral("CustomSubTrackCommandEditor_DLG")))
        return;
    SubTrackEditorInstance = std::make_unique<TCustomSubTrackCommandEditor>();
    FadeValuesEditorInstance = std::make_unique<TCustomSubtrackFadeValuesCommandEditor>();
    CommandEditor_Register(SubTrackEditorName, SubTrackEditorInstance.get());
    CommandEditor_Register(FadeValuesEditorName, FadeValuesEditorInstance.get());
}

// The reverse of the start: the names leave the table before the editors are freed, so no lookup
// can return a freed editor, and the unit signs off last.
void Finalize_CustomSubTrackCommandEditor_DLG() {
    CommandEditor_Unregister(FadeValuesEditorName);
    CommandEditor_Unregister(SubTrackEditorName);
    FadeValuesEditorInstance.reset();
    SubTrackEditorInstance.reset();
    StartupManager_Leave(QStringLiteral("CustomSubTrackCommandEditor_DLG"));
}

} // namespace marlith
