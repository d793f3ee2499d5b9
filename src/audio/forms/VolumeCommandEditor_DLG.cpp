/*
 * Edits the left and right volume of a wave volume command through a text field, step buttons and
 * a fader per side, which share one pair of working values on the form. An input handler changes
 * VolumeL or VolumeR and calls Alles_Anzeigen, which clamps both and writes them to the controls;
 * FShowing keeps the faders' signals from counting as input meanwhile. The editor object copies
 * the command's volumes into the form and, on an update, writes back those that differ and that
 * IsCommandToUpdate lets through.
 */
#include "audio/forms/VolumeCommandEditor_DLG.h"

#include "audio/WaveCommands.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/MessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace marlith {

namespace {

// Owned here, while the registry is given the raw pointer; it has to be unregistered before the
// instance is reset.
std::unique_ptr<TVolumeCommandEditor> VolumeEditorInstance;
const QString VolumeEditorName = QStringLiteral("TVolumeCommandEditor");
constexpr int32_t VolumeMax = 1024;

// Checked downcast: null for a null command and for one of another class, so callers need to test
// just the result.
TWaveVolumeCommand* AsVolume(TCustomCommand* C) {
    return C && C->CommandClass()->InheritsFrom(TWaveVolumeCommand::Class()) ? static_cast<TWaveVolumeCommand*>(C)
                                                                            : nullptr;
}

} // namespace

TForm_VolumeCommandEditor::TForm_VolumeCommandEditor(QWidget* Owner) : TForm_CustomCommandEditor(Owner) {
    setWindowTitle(QStringLiteral("Edit volume-command"));
    QVBoxLayout* page = AddPage(QStringLiteral("Parameters"), TabSheet_Parameters);
    TabSheet_Parameters->setObjectName(QStringLiteral("TabSheet_Parameters"));
    auto* group = new QGroupBox(QStringLiteral("Volume"), TabSheet_Parameters);
    group->setObjectName(QStringLiteral("GroupBox_Volume"));
    // Two columns, left and right volume: caption, the dB field with its
    // apply-to-selected box beside it (as the position field has its own),
    // the step buttons side by side and the fader below, centred in the
    // column; the box that moves both volumes together under both.
    auto* grid = new QGridLayout(group);
    auto selected = [group](const QString& Name) {
        auto* b = new QCheckBox(group);
        b->setObjectName(Name);
        b->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
        return b;
    };
    // Made before side runs, since side puts them into its rows.
    CheckBox_Selected_VLeft = selected(QStringLiteral("CheckBox_Selected_VLeft"));
    CheckBox_Selected_VRight = selected(QStringLiteral("CheckBox_Selected_VRight"));
    // Builds one column and stores its controls in the members of that side. The object names end
    // in L or R, as in Edit_VolumeL.
    auto side = [this, group, grid](bool Left) {
        const QString s = Left ? QStringLiteral("L") : QStringLiteral("R");
        const int col = Left ? 0 : 1;
        auto* label = new QLabel(Left ? QStringLiteral("Left") : QStringLiteral("Right"), group);
        label->setObjectName(Left ? QStringLiteral("Label1") : QStringLiteral("Label2"));
        auto* edit = new QLineEdit(group);
        edit->setObjectName(QStringLiteral("Edit_Volume") + s);
        auto* editRow = new QHBoxLayout;
        editRow->addWidget(edit, 1);
        editRow->addWidget(Left ? CheckBox_Selected_VLeft : CheckBox_Selected_VRight);
        auto* spin = new QWidget(group);
        spin->setObjectName(QStringLiteral("SpinButton_Volume") + s);
        auto* spinRow = new QHBoxLayout(spin);
        spinRow->setContentsMargins(0, 0, 0, 0);
        auto* up = new QToolButton(spin);
        up->setObjectName(QStringLiteral("Up"));
        up->setArrowType(Qt::UpArrow);
        auto* down = new QToolButton(spin);
        down->setObjectName(QStringLiteral("Down"));
        down->setArrowType(Qt::DownArrow);
        spinRow->addWidget(up);
        spinRow->addWidget(down);
        auto* bar = new QSlider(Qt::Vertical, group);
        bar->setObjectName(QStringLiteral("TrackBar_Volume") + s);
        bar->setRange(0, VolumeMax);
        // 1024 / 32 puts a tick at every 32nd volume step.
        bar->setTickInterval(VolumeMax / 32);
        bar->setTickPosition(QSlider::TicksBothSides);
        grid->addWidget(label, 0, col);
        grid->addLayout(editRow, 1, col);
        grid->addWidget(spin, 2, col, Qt::AlignHCenter);
        grid->addWidget(bar, 3, col, Qt::AlignHCenter);
        connect(edit, &QLineEdit::editingFinished, this, [this, Left] { Left ? Edit_VolumeLExit() : Edit_VolumeRExit(); });
        connect(up, &QToolButton::clicked, this, [this, Left] { Step(Left, 1); });
        connect(down, &QToolButton::clicked, this, [this, Left] { Step(Left, -1); });
        // valueChanged is emitted for setValue as well as for the operator's drag, which is why
        // TrackBarChange looks at FShowing.
        connect(bar, &QSlider::valueChanged, this, [this, Left] { TrackBarChange(Left); });
        (Left ? Edit_VolumeL : Edit_VolumeR) = edit;
        (Left ? SpinButton_VolumeL : SpinButton_VolumeR) = spin;
        (Left ? TrackBar_VolumeL : TrackBar_VolumeR) = bar;
    };
    side(true);
    side(false);
    grid->setRowStretch(3, 1);
    CheckBox_VolumeLR = new QCheckBox(QStringLiteral("Left and right together"), group);
    CheckBox_VolumeLR->setObjectName(QStringLiteral("CheckBox_VolumeLR"));
    CheckBox_VolumeLR->setToolTip(QStringLiteral("Move left and right volume together"));
    grid->addWidget(CheckBox_VolumeLR, 4, 0, 1, 2, Qt::AlignHCenter);
    page->addWidget(group, 1);
}

void TForm_VolumeCommandEditor::Alles_Anzeigen() {
    TForm_CustomCommandEditor::Alles_Anzeigen();
    // setValue emits valueChanged at once. Without the flag, setting the left bar would enter
    // TrackBarChange and start this method again in the middle of the display.
    FShowing = true;
    // The step and fader handlers add without a check, so the range is kept here: 1024 stepped up
    // to 1025 comes back to 1024. When both sides move together, one that has reached its limit
    // stays there while the other goes on, and the distance between them shrinks.
    VolumeL = std::clamp(VolumeL, 0, VolumeMax);
    VolumeR = std::clamp(VolumeR, 0, VolumeMax);
    Edit_VolumeL->setText(VolumeToDBStr(VolumeL));
    Edit_VolumeR->setText(VolumeToDBStr(VolumeR));
    TrackBar_VolumeL->setValue(VolumeL);
    TrackBar_VolumeR->setValue(VolumeR);
    FShowing = false;
}

void TForm_VolumeCommandEditor::Edit_VolumeLExit() {
    ReadVolumeText(true);
}

void TForm_VolumeCommandEditor::Edit_VolumeRExit() {
    ReadVolumeText(false);
}

// A dB text ("-6 dB", "-6.5"; "-inf" is silence) becomes the working
// volume. A text that is no number is refused: the volume stays as it was,
// the field shows it again and the operator is told (a typing slip must not
// silence the point).
void TForm_VolumeCommandEditor::ReadVolumeText(bool Left) {
    QLineEdit* edit = Left ? Edit_VolumeL : Edit_VolumeR;
    int32_t& volume = Left ? VolumeL : VolumeR;
    const QString text = edit->text();
    // The field left as it shows the volume changes nothing.
    if (text == VolumeToDBStr(std::clamp(volume, 0, VolumeMax)))
        return;
    QString number = text;
    // Cuts off the unit and what follows it: "-6 dB" becomes "-6" once trimmed.
    if (const qsizetype at = number.indexOf(QStringLiteral("dB")); at >= 0)
        number.truncate(at);
    number = number.trimmed();
    bool ok = false;
    // The parsed value only decides whether the text is a number; DBStrToVolume makes the volume
    // from the same text.
    const double db = QLocale::c().toDouble(number, &ok);
    // Tested before the number check, because silence has no finite dB value and would be refused
    // there.
    if (number.startsWith(QLatin1String("-inf"), Qt::CaseInsensitive)) {
        volume = 0;
    } else if (ok && std::isfinite(db)) {
        // Preset with the volume in force, so the conversion starts from a defined value.
        int read = volume;
        DBStrToVolume(number, read);
        volume = read;
    } else {
        // Redrawn before the message, so the field already shows the volume in force; text was
        // copied earlier and still holds what was typed. In the message, arg works on the last
        // literal alone, so a "%1" in the typed text is not replaced.
        Alles_Anzeigen();
        // Posted: the box does not open inside the field's own focus change.
        KTRMessageBoxWithoutLocks(QStringLiteral("'") + text +
                                      QStringLiteral("' is no volume in dB. The %1 volume stays at %2.")
                                          .arg(Left ? QStringLiteral("left") : QStringLiteral("right"),
                                               VolumeToDBStr(std::clamp(volume, 0, VolumeMax))),
                                  QStringLiteral("Volume not changed"), MB_OK | MB_ICONWARNING,
                                  DefaultMessageBoxTimeOutMS, true);
        return;
    }
    Alles_Anzeigen();
}

// Moves one side by Delta, or both with the together box checked: 500 and 300 stepped up become
// 501 and 301. Alles_Anzeigen then applies the limits.
void TForm_VolumeCommandEditor::Step(bool Left, int Delta) {
    (Left ? VolumeL : VolumeR) += Delta;
    if (CheckBox_VolumeLR->isChecked())
        (Left ? VolumeR : VolumeL) += Delta;
    Alles_Anzeigen();
}

void TForm_VolumeCommandEditor::TrackBar_VolumeLChange() {
    TrackBarChange(true);
}

void TForm_VolumeCommandEditor::TrackBar_VolumeRChange() {
    TrackBarChange(false);
}

// Works with the fader's distance from the working value, so that the other side moves by the same
// amount and does not jump to the same volume. With 500 left and 300 right, a left fader moved to
// 520 gives a difference of 20, and the linked right side goes to 320.
void TForm_VolumeCommandEditor::TrackBarChange(bool Left) {
    if (FShowing)
        return;
    int32_t& own = Left ? VolumeL : VolumeR;
    const int32_t diff = (Left ? TrackBar_VolumeL : TrackBar_VolumeR)->value() - own;
    own += diff;
    if (CheckBox_VolumeLR->isChecked())
        (Left ? VolumeR : VolumeL) += diff;
    Alles_Anzeigen();
}

TForm_CustomCommandEditor* TVolumeCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_VolumeCommandEditor(Owner);
}

// The working volumes are set before the base method runs, so that a display made there already
// has them. If the form's command is no volume command, the form keeps the volumes it had.
void TVolumeCommandEditor::DoUpdateEditorFromCommand() {
    auto* f = static_cast<TForm_VolumeCommandEditor*>(EditorForm);
    if (TWaveVolumeCommand* c = f ? AsVolume(f->Command()) : nullptr) {
        f->VolumeL = c->VolumeL();
        f->VolumeR = c->VolumeR();
    }
    TCustomCommandEditor::DoUpdateEditorFromCommand();
}

// Each side has its own apply box and is compared on its own, so a changed left volume leaves the
// right one of the other selected commands alone.
void TVolumeCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    auto* f = static_cast<TForm_VolumeCommandEditor*>(EditorForm);
    if (TWaveVolumeCommand* c = f ? AsVolume(ACommand) : nullptr) {
        const TCommandClass cls = TWaveVolumeCommand::Class();
        if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_VLeft->isChecked(), cls) && c->VolumeL() != f->VolumeL) {
            // Reported before the setter runs, while the command still holds its old volume.
            SomeParameterChanged_Check(ACommand, QStringLiteral("Volume-L"), false, true);
            c->SetVolumeL(f->VolumeL);
        }
        if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_VRight->isChecked(), cls) && c->VolumeR() != f->VolumeR) {
            SomeParameterChanged_Check(ACommand, QStringLiteral("Volume-R"), false, true);
            c->SetVolumeR(f->VolumeR);
        }
    }
    TCustomCommandEditor::DoUpdateToCommand(ACommand);
}

// The instance is created before its pointer is registered. When StartupManager_Enter refuses,
// nothing is created or registered.
void Initialize_VolumeCommandEditor_DLG() {
    if (!StartupManager_Enter(QStringLiteral("VolumeCommandEditor_DLG")))
        return;
    VolumeEditorInstance = std::make_unique<TVolumeCommandEditor>();
    CommandEditor_Register(VolumeEditorName, VolumeEditorInstance.get());
}

// Undoes Initialize in reverse: the registry lets go of the pointer before the editor is
// destroyed.
void Finalize_VolumeCommandEditor_DLG() {
    CommandEditor_Unregister(VolumeEditorName);
    VolumeEditorInstance.reset();
    StartupManager_Leave(QStringLiteral("VolumeCommandEditor_DLG"));
}

} // namespace marlith
