/*
 * Builds the editor page for a capture-input command list and carries data between that list and
 * its boxes. Loading binds the form to the edited command's list, copies the list settings into
 * pending tags and gives each element a frame. Edits in a frame only leave marks, and edits of the
 * list settings change the tags. The write-back pass then adds a requested element, writes the
 * differing settings, writes the changed elements and last deletes the marked ones. The two reset
 * buttons act at once, outside that pass. One editor object is registered at startup and withdrawn
 * at shutdown.
 */
#include "interactivity/forms/QuovantaSetCaptureCommandsCommandEditor_DLG.h"

#include "core/Global_StartupManager.h"
#include "core/FieldNumbers.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/MessageBox.h"
#include "interactivity/ZRL_CaptureInputCommands.h"
#include "scene/Quovanta_InteractivityCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace marlith {

namespace {

// Owns the one editor object. CommandEditor_Register gets a plain pointer to it, so it has to live
// until CommandEditor_Unregister has run.
std::unique_ptr<TQuovantaSetCaptureCommandsCommandEditor> CaptureEditorInstance;

QString CaptureEditorRefusedCaption() {
    return QStringLiteral("Value not changed");
}

// Shared by AssignElement and the refusal path of Element_DoUpdate, so a decimal that is put back
// after a bad entry looks just as it did when the element was loaded.
QString DecimalText(float Value) {
    return FloatToStrDot(Value, true, 5);
}

// Value is written only on success, which lets callers pass the element's own field and still find
// the old number there after a failure. Empty text, letters and numbers beyond the int range all
// fail: " 12 " gives 12, while "3000000000" returns false.
bool ReadInt(const QLineEdit* Edit, int32_t& Value) {
    bool ok = false;
    const int v = Edit->text().trimmed().toInt(&ok);
    if (ok)
        Value = v;
    return ok;
}

bool ReadDecimal(const QLineEdit* Edit, float& Value) {
    return StrDotToFloat(Edit->text(), Value);
}

// Milliseconds: a plain number, a number with "ms", or a clock time.
bool ReadMS(const QLineEdit* Edit, int32_t& Value) {
    // The three notations are tried in a fixed order: the "ms" ending first, then a colon, then
    // the plain number. A text with both a colon and "ms", such as "0:01ms", therefore takes the
    // first branch and fails, because "0:01" is no integer. Value stays untouched on every failing
    // path.
    QString t = Edit->text().trimmed();
    bool ok = false;
    if (t.endsWith(QLatin1String("ms"), Qt::CaseInsensitive)) {
        // Removes the two letters of the unit; the second trim then drops a space before it, so
        // "250 ms" becomes "250 " and is read as 250. Upper case "MS" works as well.
        t.chop(2);
        const int v = t.trimmed().toInt(&ok);
        if (ok)
            Value = v;
        return ok;
    }
    if (t.contains(QLatin1Char(':'))) {
        int64_t position = 0;
        if (!TForm_CustomCommandEditor::StrToPosition(t, position))
            return false;
        // Dividing by 10000 turns the position into milliseconds, so a position of 15000000 gives
        // 1500 ms. The division drops any remainder below one millisecond.
        const int64_t ms = position / 10000;
        // The check is made on the 64-bit number, before the cast. A clock time above 2147483647
        // ms, a little under 25 days, is refused here instead of wrapping round to a wrong 32-bit
        // value.
        if (ms < std::numeric_limits<int32_t>::min() || ms > std::numeric_limits<int32_t>::max())
            return false;
        Value = int32_t(ms);
        return true;
    }
    const int v = t.toInt(&ok);
    if (ok)
        Value = v;
    return ok;
}

// Returns null when the command is null, is of another class, or holds a list of another type.
// Callers treat null as "no list", and DoUpdateToCommand then writes nothing to a list.
TZRL_CaptureInputCommandList* ListOf(TCustomCommand* Command) {
    auto* c = dynamic_cast<TQuovantaGlobalSetCaptureCommandsCommand*>(Command);
    return c ? dynamic_cast<TZRL_CaptureInputCommandList*>(c->CaptureInputCommandList()) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// One element

TFrame_QuovantaSetCaptureCommands_ElementEditor::TFrame_QuovantaSetCaptureCommands_ElementEditor(QWidget* Owner)
    : QWidget(Owner) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GroupBox_ElementContent = new QGroupBox(QStringLiteral("Command[0]"), this);
    outer->addWidget(GroupBox_ElementContent);
    auto* grid = new QGridLayout(GroupBox_ElementContent);
    int row = 0, column = 0;
    // Places a label and its box side by side and moves on. A row has twelve columns, so it takes
    // six pairs, and the boxes appear in the order in which they are created below. The 42 boxes
    // fill rows 0 to 6 and leave row at 7 and column at 0.
    const auto place = [&](const char* Label, QWidget* Box, const char* Hint) {
        if (Hint)
            Box->setToolTip(QString::fromUtf8(Hint));
        grid->addWidget(new QLabel(QString::fromUtf8(Label), GroupBox_ElementContent), row, column);
        grid->addWidget(Box, row, column + 1);
        column += 2;
        if (column >= 12) {
            column = 0;
            ++row;
        }
    };
    const auto edit = [&](const char* Label, const char* Hint) {
        auto* e = new QLineEdit(GroupBox_ElementContent);
        // The signals used here and in the two helpers below come from the operator:
        // editingFinished, clicked and activated are not sent by setText, setChecked or
        // setCurrentIndex. AssignElement can therefore fill the boxes without marking the element
        // as changed. Signals such as textChanged, toggled or currentIndexChanged would mark it on
        // every load.
        connect(e, &QLineEdit::editingFinished, this, [this] { Element_SetNeedsUpdate(); });
        place(Label, e, Hint);
        return e;
    };
    const auto check = [&](const char* Label, const char* Hint) {
        auto* b = new QCheckBox(GroupBox_ElementContent);
        connect(b, &QCheckBox::clicked, this, [this] { Element_SetNeedsUpdate(); });
        place(Label, b, Hint);
        return b;
    };
    // The position of an entry is what counts, not its text: AssignElement selects by the enum
    // value, and Element_DoUpdate casts the index back to the enum. The names must therefore stand
    // in the order of the enum's values.
    const auto combo = [&](const char* Label, const char* Hint, const char* const* Names, int Count) {
        auto* c = new QComboBox(GroupBox_ElementContent);
        c->clear();
        for (int i = 0; i < Count; ++i)
            c->addItem(QString::fromUtf8(Names[i]));
        connect(c, &QComboBox::activated, this, [this] { Element_SetNeedsUpdate(); });
        place(Label, c, Hint);
        return c;
    };
    MouseUpDownEdit_ID = edit("ID:", "ID of input object must match these to trigger/start");
    MouseUpDownEdit_MinPixels = edit("Min-Pixels:", "Number of scanned pixels must be within these limits");
    MouseUpDownEdit_MaxPixels = edit("Max-Pixels:", "Number of scanned pixels must be within these limits");
    const char* startMin = "Object postion at which command ist started (triggered) - Minimum position";
    const char* startMax = "Object postion at which command ist started (triggered) - Maximum position)";
    MouseUpDownEdit_Position_X = edit("Start X:", startMin);
    MouseUpDownEdit_Position_Y = edit("Min Y:", startMin);
    // Despite their names, the two Radius boxes hold the upper corner of the start area, not a
    // radius. They are tied to FInput_StartPosition_Max, and the two boxes before them to
    // FInput_StartPosition_Min.
    MouseUpDownEdit_Position_Radius_X = edit("Start X:", startMax);
    MouseUpDownEdit_Position_Radius_Y = edit("Max Y:", startMax);
    const char* minSize = "Minimum input size: Size of scanned object must be greater than these values";
    const char* maxSize = "Maximum input size: Size of scanned object must be smaller than these values";
    MouseUpDownEdit_MinSize_X = edit("Size X:", minSize);
    MouseUpDownEdit_MinSize_Y = edit("Min Y:", minSize);
    MouseUpDownEdit_MaxSize_X = edit("Size X:", maxSize);
    MouseUpDownEdit_MaxSize_Y = edit("Max Y:", maxSize);
    MouseUpDownEdit_Lifetime = edit("Life:", "Lifetime (in ms) must be exceeded before the command can be re-triggered");
    const char* areaMin = "Motion-processing area limit - minimum input position";
    const char* areaMax = "Motion-processing area limit - maximum input position";
    MouseUpDownEdit_Input_AreaMin_x = edit("Lim.X:", areaMin);
    MouseUpDownEdit_Input_AreaMin_y = edit("Min Y:", areaMin);
    MouseUpDownEdit_Input_AreaMax_x = edit("Lim.X:", areaMax);
    MouseUpDownEdit_Input_AreaMax_y = edit("Max Y:", areaMax);
    CheckBox_Reassignable = check("A.R.", "Allow reassignment of another input before lifetime ends");
    CheckBox_IgnoreInputAge = check("I.A.", "Ignore Age of input (so any new input (with same ID) can be re-assigned "
                                            "to this command without waiting for lifetime/trigger to end)");
    MouseUpDownEdit_Command_Address = edit("Address:", "Address of the quovanta-track to use");
    MouseUpDownEdit_Command_InputVarToAdd = edit("+V.I:", "Index of the input variable to add to the address");
    MouseUpDownEdit_Command_InputVarMax = edit("V.I.max:", "Maximum value for the indexed variable");
    ComboBox_Command_InputVarOp =
        combo("V.I.Op:", "Operation to execute on indexed variable", IntVarOperationTypeNames, IntVarOperationTypeCount);
    MouseUpDownEdit_Command_ResultVar = edit("=V.R:", "Index of the result-variable to store the caclulated address");
    MouseUpDownEdit_Command_ResultVarToAdd = edit("+V.R:", "Index of a result-variable to add to the address");
    Edit_Trigger_ExecuteCommands = edit("Execute:", "Commands to execute at begin (trigger)");
    Edit_Trigger_ExecuteCommandsAtLifeEnd = edit("Ex@End:", "Commands to execute at end of life");
    CheckBox_Trigger = check("Trigger:", "Trigger (start) a stream at given address (Stream must be set to start by "
                                         "trigger command)");
    MouseUpDownEdit_Trigger_Offset = edit("Delay:", "Offset (delay) for the stream-start (in ms)");
    MouseUpDownEdit_Trigger_ReTriggerDelay = edit("Re-trig:", "Re-trigger delay (a minimum pause between 2 trigger events)");
    CheckBox_StopTrigger = check("Stop@no input:", "Stop the stream at input\u00B4s end");
    MouseUpDownEdit_StopTrigger_Delay = edit("Delay:", "Delay (offset) for stopping the stream (in ms)");
    MouseUpDownEdit_StopTrigger_FadeOut = edit("Fade:", "Fade-out time (in ms)");
    ComboBox_MotionInputCommandType = combo("Motion:", "Capture-input parameter to use...",
                                            CaptureMotionInputCommandTypeNames, CaptureMotionInputCommandTypeCount);
    ComboBox_MotionOutputCommandType = combo("-->", "Parameter to affect on quovanta-track at address...",
                                             CaptureMotionOutputCommandTypeNames, CaptureMotionOutputCommandTypeCount);
    static const char* const calcNames[] = {"Abs", "Add", "Mul"};
    ComboBox_InteractivityValueCalcType =
        combo("Op:", "Operation: How to mix track-data with interactive data", calcNames, 3);
    MouseUpDownEdit_MotionCommandOffsetMS = edit("Delay:", "Delay (offset) for the motion commands (in ms)");
    // The labels of these six boxes are pieces of a formula that reads across the row: OUT.X =
    // (Add.X + (Fac.X * (Offs.X and the input. The order of the calls matters, and so does their
    // start at column 0, which holds because 36 boxes come before them. Adding a box further up
    // would break the formula over two rows.
    MouseUpDownEdit_MotionOffsetX = edit("OUT.X = (Add.X:", "Offset to add to the rest");
    MouseUpDownEdit_MotionFactorX = edit("+ (Fac.X:", "Factor to multiplicate the input with");
    MouseUpDownEdit_MotionFactorOffsetX = edit("* (Offs.X:", "Offset to add to the input position before multiplication");
    MouseUpDownEdit_MotionOffsetY = edit("OUT.Y = (Add.Y:", "Offset to add to the rest");
    MouseUpDownEdit_MotionFactorY = edit("+ (Fac.Y:", "Factor to multiplicate the input with");
    MouseUpDownEdit_MotionFactorOffsetY = edit("* (Offs.Y:", "Offset to add to the input position before multiplication");
    // DoUpdateToCommand hands the state of this box to IsCommandToUpdate for the frame's own
    // element, both for changes and for a deletion. It starts disabled, and nothing in the
    // constructor enables it. Row + 1 puts it below the field rows.
    CheckBox_Selected_Element = new QCheckBox(GroupBox_ElementContent);
    CheckBox_Selected_Element->setObjectName(QStringLiteral("CheckBox_Selected_Element"));
    CheckBox_Selected_Element->setToolTip(QStringLiteral("Change this parameter(s) for all selected commands"));
    CheckBox_Selected_Element->setEnabled(false);
    grid->addWidget(CheckBox_Selected_Element, row + 1, 0);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // The disabled title must remain the first action of the widget, since AssignElement writes
    // the current "Command[n]" caption into actions().first(). An action added before it would
    // have its text overwritten.
    auto* title = new QAction(this);
    title->setEnabled(false);
    addAction(title);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    auto* del = new QAction(QStringLiteral("Delete this element"), this);
    // The list element is not removed from within this menu. DoUpdateToCommand does that during a
    // write-back, for frames that report MarkedForDeletion.
    connect(del, &QAction::triggered, this, [this] { MI_DeletethiselementClick(); });
    addAction(del);
    title->setText(GroupBox_ElementContent->title());
}

QString TFrame_QuovantaSetCaptureCommands_ElementEditor::Caption() const {
    return GroupBox_ElementContent->title();
}

// Reading the mark also clears it, so a second call returns false until the operator edits again.
// Ask for it only when the change will really be written, otherwise the edit is lost.
bool TFrame_QuovantaSetCaptureCommands_ElementEditor::ContentChanged() {
    const bool changed = FContentChanged;
    FContentChanged = false;
    return changed;
}

// Binds the frame to one list element, or to none, and shows its values. Frames are reused for
// other elements, so the caption and both marks are reset before the null check. With a null
// element the boxes keep their earlier texts, and Element_DoUpdate then returns without writing.
void TFrame_QuovantaSetCaptureCommands_ElementEditor::AssignElement(int32_t Number, TZRL_CaptureInputCommand* Element) {
    // A plain pointer through which Element_DoUpdate later writes. After elements have been
    // deleted from the list the frames have to be assigned again, which RebuildElementFrames does.
    FAssigned_Element = Element;
    GroupBox_ElementContent->setTitle(QStringLiteral("Command[") + QString::number(Number) + QLatin1Char(']'));
    if (!actions().isEmpty())
        actions().first()->setText(GroupBox_ElementContent->title());
    FContentChanged = false;
    FMarkedForDeletion = false;
    if (!Element)
        return;
    const TZRL_CaptureInputCommand& c = *Element;
    MouseUpDownEdit_ID->setText(QString::number(c.FInput_ID));
    MouseUpDownEdit_MinPixels->setText(DecimalText(c.FInput_MinPixels));
    MouseUpDownEdit_MaxPixels->setText(DecimalText(c.FInput_MaxPixels));
    MouseUpDownEdit_Position_X->setText(DecimalText(c.FInput_StartPosition_Min.x));
    MouseUpDownEdit_Position_Y->setText(DecimalText(c.FInput_StartPosition_Min.y));
    MouseUpDownEdit_Position_Radius_X->setText(DecimalText(c.FInput_StartPosition_Max.x));
    MouseUpDownEdit_Position_Radius_Y->setText(DecimalText(c.FInput_StartPosition_Max.y));
    MouseUpDownEdit_MinSize_X->setText(DecimalText(c.FInput_MinSize.x));
    MouseUpDownEdit_MinSize_Y->setText(DecimalText(c.FInput_MinSize.y));
    MouseUpDownEdit_MaxSize_X->setText(DecimalText(c.FInput_MaxSize.x));
    MouseUpDownEdit_MaxSize_Y->setText(DecimalText(c.FInput_MaxSize.y));
    MouseUpDownEdit_Lifetime->setText(QString::number(c.FInput_LifetimeMS));
    MouseUpDownEdit_Input_AreaMin_x->setText(DecimalText(c.FInput_AreaMin.x));
    MouseUpDownEdit_Input_AreaMin_y->setText(DecimalText(c.FInput_AreaMin.y));
    MouseUpDownEdit_Input_AreaMax_x->setText(DecimalText(c.FInput_AreaMax.x));
    MouseUpDownEdit_Input_AreaMax_y->setText(DecimalText(c.FInput_AreaMax.y));
    CheckBox_Reassignable->setChecked(c.FInput_ReAssignableBeforeDeath);
    CheckBox_IgnoreInputAge->setChecked(c.FMotionCommandIgnore_InputLifetime);
    MouseUpDownEdit_Command_Address->setText(QString::number(c.FCommandAddress));
    MouseUpDownEdit_Command_InputVarToAdd->setText(QString::number(c.FCommandInputVarNr));
    MouseUpDownEdit_Command_InputVarMax->setText(QString::number(c.FCommandInputVarMax));
    ComboBox_Command_InputVarOp->setCurrentIndex(c.FCommandInputVarOperation);
    MouseUpDownEdit_Command_ResultVar->setText(QString::number(c.FCommandResultVarNr));
    MouseUpDownEdit_Command_ResultVarToAdd->setText(QString::number(c.FCommandResultVarNrToAdd));
    Edit_Trigger_ExecuteCommands->setText(c.FExecuteString);
    Edit_Trigger_ExecuteCommandsAtLifeEnd->setText(c.FExecuteAtLifeEndString);
    CheckBox_Trigger->setChecked(c.FTrigger);
    MouseUpDownEdit_Trigger_Offset->setText(QString::number(c.FTriggerCommandOffsetMS));
    MouseUpDownEdit_Trigger_ReTriggerDelay->setText(QString::number(c.FTriggerCommandReTriggerDelayMS));
    CheckBox_StopTrigger->setChecked(c.FStopTrigger);
    MouseUpDownEdit_StopTrigger_Delay->setText(QString::number(c.FStopTriggerDelayMS));
    MouseUpDownEdit_StopTrigger_FadeOut->setText(QString::number(c.FStopTriggerFadeOutMS));
    ComboBox_MotionInputCommandType->setCurrentIndex(c.FMotionInputCommandType);
    ComboBox_MotionOutputCommandType->setCurrentIndex(c.FMotionOutputCommandType);
    ComboBox_InteractivityValueCalcType->setCurrentIndex(c.FMotionCommandInteractivityCalcType);
    MouseUpDownEdit_MotionCommandOffsetMS->setText(QString::number(c.FMotionCommandOffsetMS));
    MouseUpDownEdit_MotionOffsetX->setText(DecimalText(c.FMotionOffsetX));
    MouseUpDownEdit_MotionOffsetY->setText(DecimalText(c.FMotionOffsetY));
    MouseUpDownEdit_MotionFactorX->setText(DecimalText(c.FMotionFactorX));
    MouseUpDownEdit_MotionFactorY->setText(DecimalText(c.FMotionFactorY));
    MouseUpDownEdit_MotionFactorOffsetX->setText(DecimalText(c.FMotionFactorOffsetX));
    MouseUpDownEdit_MotionFactorOffsetY->setText(DecimalText(c.FMotionFactorOffsetY));
}

// Writes each box into the bound element and collects one line for each refused text. The result
// is true only if an element is bound and nothing was refused. With no element bound it is false
// while the list of refusals is empty, so the caller has nothing to report.
bool TFrame_QuovantaSetCaptureCommands_ElementEditor::Element_DoUpdate() {
    FRefused.clear();
    if (!FAssigned_Element)
        return false;
    TZRL_CaptureInputCommand& c = *FAssigned_Element;
    // A text that is no number is refused by itself: its field keeps its
    // value, the box shows it again, and the boxes after it are still read
    // (the element's change mark is gone, so nothing typed may be dropped).
    const auto refuse = [this](QLineEdit* Edit, const char* What, const QString& Kept) {
        // The message is built before the box is reset, because afterwards the typed text is gone.
        // With an input ID of 7 and "abc" in the box, the line reads: 'abc' is no input ID: it
        // stays at 7.
        FRefused << QStringLiteral("'") + Edit->text().trimmed() + QStringLiteral("' is no ") + QLatin1String(What) +
                        QStringLiteral(": it stays at ") + Kept + QLatin1Char('.');
        Edit->setText(Kept);
    };
    const auto integer = [&](QLineEdit* Edit, const char* What, int32_t& Value) {
        if (!ReadInt(Edit, Value))
            refuse(Edit, What, QString::number(Value));
    };
    const auto decimal = [&](QLineEdit* Edit, const char* What, float& Value) {
        if (!ReadDecimal(Edit, Value))
            refuse(Edit, What, DecimalText(Value));
    };
    // Accepts the notations of ReadMS. An accepted text is left in the box as typed, so "250 ms"
    // stands there until AssignElement shows the plain 250; a refused one is replaced by the plain
    // number at once.
    const auto ms = [&](QLineEdit* Edit, const char* What, int32_t& Value) {
        if (!ReadMS(Edit, Value))
            refuse(Edit, What, QString::number(Value));
    };
    integer(MouseUpDownEdit_ID, "input ID", c.FInput_ID);
    decimal(MouseUpDownEdit_MinPixels, "minimum of pixels", c.FInput_MinPixels);
    decimal(MouseUpDownEdit_MaxPixels, "maximum of pixels", c.FInput_MaxPixels);
    decimal(MouseUpDownEdit_Position_X, "start minimum X", c.FInput_StartPosition_Min.x);
    decimal(MouseUpDownEdit_Position_Y, "start minimum Y", c.FInput_StartPosition_Min.y);
    decimal(MouseUpDownEdit_Position_Radius_X, "start maximum X", c.FInput_StartPosition_Max.x);
    decimal(MouseUpDownEdit_Position_Radius_Y, "start maximum Y", c.FInput_StartPosition_Max.y);
    decimal(MouseUpDownEdit_MinSize_X, "minimum size X", c.FInput_MinSize.x);
    decimal(MouseUpDownEdit_MinSize_Y, "minimum size Y", c.FInput_MinSize.y);
    decimal(MouseUpDownEdit_MaxSize_X, "maximum size X", c.FInput_MaxSize.x);
    decimal(MouseUpDownEdit_MaxSize_Y, "maximum size Y", c.FInput_MaxSize.y);
    decimal(MouseUpDownEdit_Input_AreaMin_x, "area minimum X", c.FInput_AreaMin.x);
    decimal(MouseUpDownEdit_Input_AreaMin_y, "area minimum Y", c.FInput_AreaMin.y);
    decimal(MouseUpDownEdit_Input_AreaMax_x, "area maximum X", c.FInput_AreaMax.x);
    decimal(MouseUpDownEdit_Input_AreaMax_y, "area maximum Y", c.FInput_AreaMax.y);
    ms(MouseUpDownEdit_Lifetime, "lifetime in ms", c.FInput_LifetimeMS);
    c.FInput_ReAssignableBeforeDeath = CheckBox_Reassignable->isChecked();
    c.FExecuteString = Edit_Trigger_ExecuteCommands->text();
    c.FExecuteAtLifeEndString = Edit_Trigger_ExecuteCommandsAtLifeEnd->text();
    // Read through a local copy so that the element's field receives only the limited number.
    // Typing -5 is a valid integer and is not refused, but it is stored as 0. A text that is no
    // number leaves the copy, and so the stored address, at its old value.
    int32_t address = c.FCommandAddress;
    integer(MouseUpDownEdit_Command_Address, "address", address);
    // Addresses start at 0.
    c.FCommandAddress = std::max(address, 0);
    integer(MouseUpDownEdit_Command_InputVarToAdd, "input variable index", c.FCommandInputVarNr);
    integer(MouseUpDownEdit_Command_InputVarMax, "input variable maximum", c.FCommandInputVarMax);
    // A combo box without a selection reports index -1. The clamp turns that into 0 before the
    // cast, so the enum does not receive a negative value; the three combo boxes further down are
    // handled in the same way.
    c.FCommandInputVarOperation =
        static_cast<TZRL_IntVarOperationType>(std::clamp(ComboBox_Command_InputVarOp->currentIndex(), 0, 3));
    integer(MouseUpDownEdit_Command_ResultVar, "result variable index", c.FCommandResultVarNr);
    integer(MouseUpDownEdit_Command_ResultVarToAdd, "result variable index to add", c.FCommandResultVarNrToAdd);
    c.FTrigger = CheckBox_Trigger->isChecked();
    ms(MouseUpDownEdit_Trigger_Offset, "trigger delay in ms", c.FTriggerCommandOffsetMS);
    ms(MouseUpDownEdit_Trigger_ReTriggerDelay, "re-trigger delay in ms", c.FTriggerCommandReTriggerDelayMS);
    c.FStopTrigger = CheckBox_StopTrigger->isChecked();
    ms(MouseUpDownEdit_StopTrigger_Delay, "stop delay in ms", c.FStopTriggerDelayMS);
    ms(MouseUpDownEdit_StopTrigger_FadeOut, "stop fade-out in ms", c.FStopTriggerFadeOutMS);
    c.FMotionInputCommandType = static_cast<TZRL_CaptureMotionInputCommandType>(
        std::clamp(ComboBox_MotionInputCommandType->currentIndex(), 0, CaptureMotionInputCommandTypeCount - 1));
    c.FMotionOutputCommandType = static_cast<TZRL_CaptureMotionOutputCommandType>(
        std::clamp(ComboBox_MotionOutputCommandType->currentIndex(), 0, CaptureMotionOutputCommandTypeCount - 1));
    c.FMotionCommandInteractivityCalcType = static_cast<TZRL_InteractivityValueCalcType>(
        std::clamp(ComboBox_InteractivityValueCalcType->currentIndex(), 0, InteractivityValueCalcTypeCount - 1));
    integer(MouseUpDownEdit_MotionCommandOffsetMS, "motion delay in ms", c.FMotionCommandOffsetMS);
    c.FMotionCommandIgnore_InputLifetime = CheckBox_IgnoreInputAge->isChecked();
    decimal(MouseUpDownEdit_MotionOffsetX, "motion add X", c.FMotionOffsetX);
    decimal(MouseUpDownEdit_MotionOffsetY, "motion add Y", c.FMotionOffsetY);
    decimal(MouseUpDownEdit_MotionFactorX, "motion factor X", c.FMotionFactorX);
    decimal(MouseUpDownEdit_MotionFactorY, "motion factor Y", c.FMotionFactorY);
    decimal(MouseUpDownEdit_MotionFactorOffsetX, "motion offset X", c.FMotionFactorOffsetX);
    decimal(MouseUpDownEdit_MotionFactorOffsetY, "motion offset Y", c.FMotionFactorOffsetY);
    return FRefused.isEmpty();
}

// ---------------------------------------------------------------------------
// The form

namespace {

// The list of the command frames scrolls up and down through the commands;
// it asks for the width of a whole frame, so that the editor opens wide
// enough to show every field of a command without scrolling sideways.
class TCommandsListScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The stock hint of QScrollArea is capped at a size derived from the font, which is narrower
    // than a wide frame. This takes the larger width and always reserves room for the vertical
    // scroll bar. With a list 1400 pixels wide, a border of 1 and a bar of 16, it asks for 1400 +
    // 2 + 16 = 1418. The height is left as it is.
    QSize sizeHint() const override {
        QSize hint = QScrollArea::sizeHint();
        if (const QWidget* list = widget())
            hint.setWidth(std::max(hint.width(), list->width() + 2 * frameWidth() +
                                                     verticalScrollBar()->sizeHint().width()));
        return hint;
    }
};

} // namespace

TForm_QuovantaSetCaptureCommandsCommandEditor::TForm_QuovantaSetCaptureCommandsCommandEditor(QWidget* Owner)
    : TForm_CustomCommandEditor(Owner) {
    setWindowTitle(QStringLiteral("Edit Capture commands command"));
    QWidget* page = nullptr;
    QVBoxLayout* layout = AddPage(QStringLiteral("Capture-input commands"), page);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Number of Variables:"), page);
    top->addWidget(label);
    MouseUpDownEdit_NumVariables = new QLineEdit(page);
    MouseUpDownEdit_NumVariables->setToolTip(QStringLiteral("Number of variables (each V.I and V.R)"));
    top->addWidget(MouseUpDownEdit_NumVariables);
    Button_Add_Element = new QPushButton(QStringLiteral("Add command"), page);
    top->addWidget(Button_Add_Element);
    Button_ResetDynamicData = new QPushButton(QStringLiteral("Reset client data"), page);
    Button_ResetDynamicData->setToolTip(QStringLiteral(
        "Try this if KTR-NET clients are connected and trigger-commands do not work properly anymore"));
    top->addWidget(Button_ResetDynamicData);
    CheckBox_ZEROVarsOnActivation = new QCheckBox(QStringLiteral("ZERO values on activation"), page);
    CheckBox_ZEROVarsOnActivation->setToolTip(QStringLiteral("Set all variables to zero when command is activated"));
    top->addWidget(CheckBox_ZEROVarsOnActivation);
    Button_Zero = new QPushButton(QStringLiteral("Zero"), page);
    Button_Zero->setToolTip(QStringLiteral("Zero variables now..."));
    top->addWidget(Button_Zero);
    top->addStretch(1);
    layout->addLayout(top);
    ZRL_TransparentScrollBox_CaptureCommandsList = new TCommandsListScrollArea(page);
    ZRL_TransparentScrollBox_CaptureCommandsList->setObjectName(QStringLiteral("ZRL_TransparentScrollBox_CaptureCommandsList"));
    // Created without a parent because setWidget on the next line makes the scroll area its owner.
    // The panel has no layout: the frames are its children and are positioned by hand.
    ZRL_TransparentPanel_SetCaptureCommandsList_FramesParent = new QWidget;
    ZRL_TransparentScrollBox_CaptureCommandsList->setWidget(ZRL_TransparentPanel_SetCaptureCommandsList_FramesParent);
    // With automatic resizing off, the panel keeps the size it is given. AddElementFrame and
    // RebuildElementFrames must therefore resize it whenever the number of frames changes, or the
    // scroll range would no longer match the list.
    ZRL_TransparentScrollBox_CaptureCommandsList->setWidgetResizable(false);
    layout->addWidget(ZRL_TransparentScrollBox_CaptureCommandsList, 1);

    connect(MouseUpDownEdit_NumVariables, &QLineEdit::editingFinished, this,
            [this] { MouseUpDownEdit_NumVariablesExit(); });
    connect(Button_Add_Element, &QPushButton::clicked, this, [this] { Button_Add_ElementClick(); });
    connect(Button_ResetDynamicData, &QPushButton::clicked, this, [this] { Button_ResetDynamicDataClick(); });
    connect(CheckBox_ZEROVarsOnActivation, &QCheckBox::clicked, this, [this] { CheckBox_ZEROVarsOnActivationClick(); });
    connect(Button_Zero, &QPushButton::clicked, this, [this] { Button_ZeroClick(); });
}

TForm_QuovantaSetCaptureCommandsCommandEditor::~TForm_QuovantaSetCaptureCommandsCommandEditor() {
    // Deletes the frames while the panel that is their Qt parent still exists. A deleted child
    // takes itself out of its parent, so the panel does not delete it a second time. Empty slots
    // are harmless, as deleting null does nothing.
    for (auto it = CaptureInputCommandsFrames.rbegin(); it != CaptureInputCommandsFrames.rend(); ++it)
        delete *it;
    CaptureInputCommandsFrames.clear();
}

void TForm_QuovantaSetCaptureCommandsCommandEditor::AfterUpdateToCommands() {
    TForm_CustomCommandEditor::AfterUpdateToCommands();
    // Drops a request to add an element that no command took up during the pass. Left set, it
    // would add an element in a later, unrelated pass.
    AddElementCommandTriggered = false;
}

// Changes only the pending count; the list receives it in DoUpdateToCommand. Both ends of the
// range are valid, so 0 is accepted as well as CaptureInputListMaxVariables itself.
void TForm_QuovantaSetCaptureCommandsCommandEditor::MouseUpDownEdit_NumVariablesExit() {
    bool ok = false;
    // Kept as a copy because the box is overwritten before the message is put together, and the
    // message has to quote what was typed.
    const QString text = MouseUpDownEdit_NumVariables->text().trimmed();
    const int n = text.toInt(&ok);
    if (ok && n >= 0 && n <= CaptureInputListMaxVariables) {
        NumVariables_Tag = n;
        return;
    }
    // A text that is no count keeps the pending value, shows it again and
    // is told (posted: the box does not open inside the field's own focus
    // change).
    MouseUpDownEdit_NumVariables->setText(QString::number(NumVariables_Tag));
    KTRMessageBoxWithoutLocks(QStringLiteral("'") + text + QStringLiteral("' is no number of variables (0 to ") +
                                  QString::number(CaptureInputListMaxVariables) + QStringLiteral("): it stays at ") +
                                  QString::number(NumVariables_Tag) + QLatin1Char('.'),
                              CaptureEditorRefusedCaption(), MB_OK | MB_ICONWARNING, DefaultMessageBoxTimeOutMS, true);
}

void TForm_QuovantaSetCaptureCommandsCommandEditor::CheckBox_ZEROVarsOnActivationClick() {
    // Pending in the same way as the variable count: the list's own setting changes when
    // DoUpdateToCommand finds that the two differ.
    ZeroVars_Tag = CheckBox_ZEROVarsOnActivation->isChecked();
}

// Takes effect immediately and needs no write-back. The bound list and the manager are reset
// independently of each other, so a missing list does not keep the manager from being reset, nor
// the other way round.
void TForm_QuovantaSetCaptureCommandsCommandEditor::Button_ResetDynamicDataClick() {
    if (Assigned_CaptureInputCommandList)
        Assigned_CaptureInputCommandList->ResetClientData();
    if (TZRL_CaptureInputCommandsManager* m = CaptureInputCommandsManager())
        m->Reset_ClientData();
}

void TForm_QuovantaSetCaptureCommandsCommandEditor::Button_ZeroClick() {
    if (Assigned_CaptureInputCommandList)
        Assigned_CaptureInputCommandList->ZERO_VarsNow();
}

// Creates the frame for the element at Index, which must already be in the list, and puts it into
// that slot. The slot must not hold a frame yet, as its pointer is simply overwritten. Used for an
// element just added and by RebuildElementFrames for slots that have no frame.
void TForm_QuovantaSetCaptureCommandsCommandEditor::AddElementFrame(int32_t Index) {
    TZRL_CaptureInputCommandList* L = Assigned_CaptureInputCommandList;
    // The number only counts up and is not taken back when a frame is deleted, so object names
    // stay unique within the form. It is not the element's index.
    ++NextInteractivityFrameNameNr;
    auto* frame = new TFrame_QuovantaSetCaptureCommands_ElementEditor(ZRL_TransparentPanel_SetCaptureCommandsList_FramesParent);
    frame->setObjectName(QStringLiteral("InteractivityCommandsFrames_") + QString::number(NextInteractivityFrameNameNr));
    if (Index >= int32_t(CaptureInputCommandsFrames.size()))
        CaptureInputCommandsFrames.resize(size_t(Index) + 1, nullptr);
    CaptureInputCommandsFrames[size_t(Index)] = frame;
    frame->AssignElement(Index, L ? L->Commands(Index) : nullptr);
    // A new widget has no useful height before this call, and the position, the panel size and the
    // scroll step below are all computed from it.
    frame->adjustSize();
    // Frames are stacked by index, on the premise that they are all equally high. With a height of
    // 200, the frame at index 2 starts at 401 and ends at 601; three frames make the panel 602
    // high, which leaves one pixel above and one below.
    frame->move(0, Index * frame->height() + 1);
    // Needed because a child created after its parent has become visible stays hidden until it is
    // shown.
    frame->show();
    mInteractivityCommandsFrames_Height = frame->height();
    const int count = L ? L->Count() : 0;
    ZRL_TransparentPanel_SetCaptureCommandsList_FramesParent->resize(frame->width(), mInteractivityCommandsFrames_Height * count + 2);
    // One step of the scroll bar moves the list by the height of one frame, that is by one
    // command.
    if (CaptureInputCommandsFrames.front())
        ZRL_TransparentScrollBox_CaptureCommandsList->verticalScrollBar()->setSingleStep(
            CaptureInputCommandsFrames.front()->height());
    ZRL_TransparentScrollBox_CaptureCommandsList->updateGeometry();
}

// Brings the frames in line with the bound list: surplus frames are deleted from the end, the rest
// are bound anew and missing ones are created. Binding anew clears the marks and overwrites the
// boxes, so anything typed but not yet written is lost. Without a list the count is 0 and all
// frames go.
void TForm_QuovantaSetCaptureCommandsCommandEditor::RebuildElementFrames() {
    TZRL_CaptureInputCommandList* L = Assigned_CaptureInputCommandList;
    const int32_t count = L ? L->Count() : 0;
    while (int32_t(CaptureInputCommandsFrames.size()) > count) {
        delete CaptureInputCommandsFrames.back();
        CaptureInputCommandsFrames.pop_back();
    }
    for (int32_t i = 0; i < count; ++i) {
        if (i < int32_t(CaptureInputCommandsFrames.size()) && CaptureInputCommandsFrames[size_t(i)]) {
            TFrame_QuovantaSetCaptureCommands_ElementEditor* frame = CaptureInputCommandsFrames[size_t(i)];
            frame->AssignElement(i, L->Commands(i));
            frame->move(0, i * frame->height() + 1);
            frame->show();
            mInteractivityCommandsFrames_Height = frame->height();
        } else {
            AddElementFrame(i);
        }
    }
    // With no frames there is no width to take over, so 100 is used. The height is then 0 * the
    // last known frame height + 2 = 2, whatever that height was.
    const int width = CaptureInputCommandsFrames.empty() ? 100 : CaptureInputCommandsFrames.front()->width();
    ZRL_TransparentPanel_SetCaptureCommandsList_FramesParent->resize(width, count * mInteractivityCommandsFrames_Height + 2);
    // The list asks for the frames' width anew.
    ZRL_TransparentScrollBox_CaptureCommandsList->updateGeometry();
}

// ---------------------------------------------------------------------------
// The editor

TForm_CustomCommandEditor* TQuovantaSetCaptureCommandsCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_QuovantaSetCaptureCommandsCommandEditor(Owner);
}

void TQuovantaSetCaptureCommandsCommandEditor::DoUpdateEditorFromCommand() {
    TCustomCommandEditor::DoUpdateEditorFromCommand();
    auto* f = dynamic_cast<TForm_QuovantaSetCaptureCommandsCommandEditor*>(EditorForm);
    if (!f)
        return;
    f->Assigned_Editor = this;
    // Must come before RebuildElementFrames, which reads the list from the form. The tags are
    // loaded from the same list, so a write-back without any edit finds no difference in the
    // settings. If the command has no such list, the page shows 0 variables, an unchecked box and
    // no frames.
    f->Assigned_CaptureInputCommandList = ListOf(f->Command());
    TZRL_CaptureInputCommandList* L = f->Assigned_CaptureInputCommandList;
    f->NumVariables_Tag = L ? L->VariablesCount() : 0;
    f->MouseUpDownEdit_NumVariables->setText(QString::number(f->NumVariables_Tag));
    f->ZeroVars_Tag = L && L->ZERO_VarsOnActivate();
    f->CheckBox_ZEROVarsOnActivation->setChecked(f->ZeroVars_Tag);
    f->RebuildElementFrames();
}

// ACommand decides whether a change may be made and is what SomeParameterChanged_Check is called
// with, but the data always goes to the list bound to the form. Each step leaves its trigger
// cleared, so when the method runs for several commands a change is made once, for the first
// command accepted.
void TQuovantaSetCaptureCommandsCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = dynamic_cast<TForm_QuovantaSetCaptureCommandsCommandEditor*>(EditorForm);
    TZRL_CaptureInputCommandList* L = f ? f->Assigned_CaptureInputCommandList : nullptr;
    if (!L)
        return;
    const TCommandClass cls = TQuovantaGlobalSetCaptureCommandsCommand::Class();
    // The list settings go to the edited command's list only.
    if (f->AddElementCommandTriggered && IsCommandToUpdate(ACommand, false, cls)) {
        SomeParameterChanged_Check(ACommand, QString(), false, true);
        L->Add();
        // The new element is the last one, so its index is Count() - 1: with three elements before
        // the call it gets index 3. The frame starts without a change mark, so the loop over
        // changed elements below passes over it.
        f->AddElementFrame(L->Count() - 1);
        f->AddElementCommandTriggered = false;
    }
    // Once written, the list's count equals the pending one, so this comparison alone keeps later
    // calls in the same pass from writing again. The zero-on-activation setting below works the
    // same way.
    if (L->VariablesCount() != f->NumVariables_Tag && IsCommandToUpdate(ACommand, false, cls)) {
        SomeParameterChanged_Check(ACommand, QString(), false, true);
        L->SetVariablesCount(f->NumVariables_Tag);
    }
    if (L->ZERO_VarsOnActivate() != f->ZeroVars_Tag && IsCommandToUpdate(ACommand, false, cls)) {
        SomeParameterChanged_Check(ACommand, QString(), false, true);
        L->SetZERO_VarsOnActivate(f->ZeroVars_Tag);
    }
    // Changed elements are written before any is deleted: rebuilding the
    // frames after a deletion shows the list again and would drop the
    // changes typed into them.
    QStringList refused;
    for (size_t i = 0; i < f->CaptureInputCommandsFrames.size(); ++i) {
        TFrame_QuovantaSetCaptureCommands_ElementEditor* frame = f->CaptureInputCommandsFrames[i];
        // ContentChanged has to stand last in this condition, because asking for it clears the
        // mark. If it came before IsCommandToUpdate, a command that is not accepted would use up
        // the mark and the edit would reach no element.
        if (frame && IsCommandToUpdate(ACommand, frame->CheckBox_Selected_Element->isChecked(), cls) &&
            frame->ContentChanged()) {
            SomeParameterChanged_Check(ACommand, QString(), false, true);
            if (!frame->Element_DoUpdate())
                for (const QString& line : frame->Refused())
                    refused << frame->Caption() + QStringLiteral(": ") + line;
        }
    }
    // Told once for the whole write-back, posted: the write-back runs under
    // the program's locks and no box waits there.
    if (!refused.isEmpty())
        KTRMessageBoxWithoutLocks(refused.join(QStringLiteral("\r\n")), CaptureEditorRefusedCaption(),
                                  MB_OK | MB_ICONWARNING, DefaultMessageBoxTimeOutMS, true);
    bool deleted = false;
    // Runs from the end so that a deletion does not shift the indexes still to be visited. With
    // elements 1 and 3 marked, 3 goes first and 1 is still at index 1; going upwards, deleting 1
    // would move element 3 to index 2. The frames themselves stay in place until the loop is done.
    for (int32_t i = int32_t(f->CaptureInputCommandsFrames.size()) - 1; i >= 0; --i) {
        TFrame_QuovantaSetCaptureCommands_ElementEditor* frame = f->CaptureInputCommandsFrames[size_t(i)];
        if (frame && frame->MarkedForDeletion() &&
            IsCommandToUpdate(ACommand, frame->CheckBox_Selected_Element->isChecked(), cls)) {
            SomeParameterChanged_Check(ACommand, QString(), false, true);
            L->Delete(i);
            deleted = true;
        }
    }
    // Rebuilt once after the loop, not inside it, since the loop still relies on frame i belonging
    // to index i. Rebuilding also clears the deletion marks, so the next command of the pass does
    // not delete again.
    if (deleted)
        f->RebuildElementFrames();
}

// Does nothing when StartupManager_Enter returns false. Otherwise the editor is created first and
// then registered under its name, as the registration needs the pointer.
void Initialize_QuovantaSetCaptureCommandsCommandEditor_DLG() {
    if (!StartupManager_Enter(QStringLiteral("QuovantaSetCaptureCommandsCommandEditor_DLG")))
        return;
    CaptureEditorInstance = std::make_unique<TQuovantaSetCaptureCommandsCommandEditor>();
    CommandEditor_Register(QString::fromLatin1(QuovantaSetCaptureCommandsEditorName), CaptureEditorInstance.get());
}

void Finalize_QuovantaSetCaptureCommandsCommandEditor_DLG() {
    // The instance exists only after a completed initialization, so this check keeps
    // StartupManager_Leave paired with a successful Enter and makes a second call do nothing.
    if (!CaptureEditorInstance)
        return;
    // Unregister before the reset: in the reverse order the registry would for a moment hold a
    // pointer to a destroyed editor.
    CommandEditor_Unregister(QString::fromLatin1(QuovantaSetCaptureCommandsEditorName));
    CaptureEditorInstance.reset();
    StartupManager_Leave(QStringLiteral("QuovantaSetCaptureCommandsCommandEditor_DLG"));
}

} // namespace marlith
