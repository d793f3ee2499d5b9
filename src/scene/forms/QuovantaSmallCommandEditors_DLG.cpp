/*
 * Provides the edit dialogs for four scene commands: loading a modifier image, setting a light's
 * mode, setting a fog's mode and assigning shader subtracks. An editor object creates its form and
 * serves as the link between that form and the commands, while the form holds the widgets plus a
 * few pending values that Alles_Anzeigen draws. For the first three commands the editor fills the
 * form from the command and later writes back the values that differ, group by group, depending on
 * the group's "selected" box. After a write-back the devices at the command's address are flagged
 * so that the scene picks up the change. The editors are reachable by name between the Initialize
 * and Finalize calls at the end, and they must be unregistered before they are destroyed.
 */
#include "scene/forms/QuovantaSmallCommandEditors_DLG.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_ModifierLoadObjectCommand.h"
#include "scene/Quovanta_ModifierTables.h"
#include "scene/Quovanta_ShaderCommands.h"
#include "scene/forms/SceneEditorControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

namespace marlith {

namespace smalleditors {

// These pointers own the editors. They stay empty until Initialize_QuovantaSmallCommandEditors_DLG
// fills them, and the registry gets raw pointers to the same objects, so resetting one while its
// name is still registered would leave a dangling entry.
std::unique_ptr<TQuovantaModifierLoadObjectCommandEditor> ModifierEditor;
std::unique_ptr<TQuovantaLightSetModeCommandEditor> LightEditor;
std::unique_ptr<TQuovantaFogSetModeCommandEditor> FogEditor;
std::unique_ptr<TQuovantaShaderSetParametersCommandEditor> ShaderEditor;
// The same constants serve for registering and unregistering, which keeps the two sides from
// drifting apart.
const QString ModifierEditorName = QStringLiteral("TQuovantaModifierLoadObjectCommandEditor");
const QString LightEditorName = QStringLiteral("TQuovantaLightSetModeCommandEditor");
const QString FogEditorName = QStringLiteral("TQuovantaFogSetModeCommandEditor");
const QString ShaderEditorName = QStringLiteral("TQuovantaShaderSetParametersCommandEditor");
// Largest offset, in either direction, between a light's address and the object it is connected
// to, as the spin box accepts it: -299 to 299.
constexpr int32_t LightConnectionRange = 299;

// Checked downcast through the program's own class information. It yields null both for a null
// command and for one of an unrelated class, so callers need a single null test before they use
// the result. The static_cast is valid because InheritsFrom has been asked first.
template <class T> T* As(TCustomCommand* C) {
    return C && C->CommandClass()->InheritsFrom(T::Class()) ? static_cast<T*>(C) : nullptr;
}

// The object name is set along with the creation so that the widget can be looked up by name. The
// parent owns the box, as with the other helpers here, so callers keep plain pointers.
QComboBox* DropDown(const QString& Name, QWidget* Parent) {
    auto* c = new QComboBox(Parent);
    c->setObjectName(Name);
    return c;
}

QListWidget* Choice(const QString& Name, QWidget* Parent) {
    auto* l = new QListWidget(Parent);
    l->setObjectName(Name);
    return l;
}

// Rebuilds the list and selects Current without telling listeners, since clear, addItem and
// setCurrentIndex would otherwise emit index changes while the box is half filled. Names is called
// with an index, so a lookup function fits. A Current outside 0 to Count - 1 selects nothing: with
// Count 3, a value of 3 gives index -1 and a blank box, which the write-back then treats as "leave
// the command alone".
template <class TList> void Refill(QComboBox* Box, const TList& Names, int Count, int Current) {
    const QSignalBlocker block(Box);
    Box->clear();
    for (int i = 0; i < Count; ++i)
        Box->addItem(Names(i));
    Box->setCurrentIndex(Current >= 0 && Current < Count ? Current : -1);
}

// The same contract for list widgets, except that the number of entries comes from the array's
// type. An out-of-range Current leaves no row selected, and currentRow() then reports -1.
template <size_t N> void Refill(QListWidget* List, const std::array<QString, N>& Names, int Current) {
    const QSignalBlocker block(List);
    List->clear();
    for (const QString& n : Names)
        List->addItem(n);
    List->setCurrentRow(Current >= 0 && Current < int(N) ? Current : -1);
}

// A group box with a row layout and its apply-to-selected box at the top
// right.
QGroupBox* SmallGroup(const QString& Name, const QString& Caption, QWidget* Parent, QGridLayout*& Grid) {
    // Grid is an output: it is replaced by the new group's layout. Callers reuse one variable for
    // several groups, so the widgets of a group must be added before the next SmallGroup call, or
    // they land in the wrong box.
    auto* g = new QGroupBox(Caption, Parent);
    g->setObjectName(Name);
    Grid = new QGridLayout(g);
    return g;
}

} // namespace smalleditors

using namespace smalleditors;

// ===================== modifier image load command =====================

TForm_QuovantaModifierLoadObjectCommandEditor::TForm_QuovantaModifierLoadObjectCommandEditor(QWidget* Owner)
    : TForm_CustomCommandEditor(Owner) {
    setObjectName(QStringLiteral("Form_QuovantaModifierLoadObjectCommandEditor"));
    setWindowTitle(QStringLiteral("Edit load-modifier-images command"));
    // AddPage hands the new page back through its second argument, so the page pointer may be read
    // after this call and not before.
    QVBoxLayout* layout = AddPage(QStringLiteral("Modifier parameters"), TabSheet_ModifierParameters);
    QWidget* page = TabSheet_ModifierParameters;
    page->setObjectName(QStringLiteral("TabSheet_ModifierParameters"));
    QGridLayout* grid = nullptr;

    QGroupBox* file = SmallGroup(QStringLiteral("GroupBox_ModifierImagefile"), QStringLiteral("Image:"), page, grid);
    Edit_ModifierImagefile = new QLineEdit(file);
    Edit_ModifierImagefile->setObjectName(QStringLiteral("Edit_ModifierImagefile"));
    Edit_ModifierImagefile->setToolTip(
        QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here..."));
    Button_BrowseModifierImagefile0 = new QPushButton(QStringLiteral("browse..."), file);
    Button_BrowseModifierImagefile0->setObjectName(QStringLiteral("Button_BrowseModifierImagefile0"));
    // Push buttons in a QDialog are auto-default, so without this Enter in the file name box could
    // press "browse..." and open the file dialog.
    Button_BrowseModifierImagefile0->setAutoDefault(false);
    CheckBox_Selected_ModifierImagefile = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_ModifierImagefile"), file);
    grid->addWidget(Edit_ModifierImagefile, 0, 0);
    grid->addWidget(Button_BrowseModifierImagefile0, 0, 1);
    grid->addWidget(CheckBox_Selected_ModifierImagefile, 0, 2, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(0, 1);
    layout->addWidget(file);
    connect(Button_BrowseModifierImagefile0, &QPushButton::clicked, this, [this] { Button_BrowseModifierImagefile0Click(); });
    // editingFinished fires on Enter and on loss of focus, not on each keystroke, so a half-typed
    // path is not checked against the disk. A dropped file is routed to the same handler below and
    // passes the same test.
    connect(Edit_ModifierImagefile, &QLineEdit::editingFinished, this, [this] { Edit_ModifierImagefileExit(); });
    RegisterFileDropEdit(Edit_ModifierImagefile, [this] { Edit_ModifierImagefileExit(); });

    QGroupBox* target =
        SmallGroup(QStringLiteral("GroupBox_ModifierImageTarget"), QStringLiteral("Target  / source-data:"), page, grid);
    ComboBox_ModifierImage_Target = DropDown(QStringLiteral("ComboBox_ModifierImage_Target"), target);
    ComboBox_ModifierImage_SourceData = DropDown(QStringLiteral("ComboBox_ModifierImage_SourceData"), target);
    CheckBox_Selected_Target = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_Target"), target);
    grid->addWidget(new QLabel(QStringLiteral("Target:"), target), 0, 0);
    grid->addWidget(ComboBox_ModifierImage_Target, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Source:"), target), 1, 0);
    grid->addWidget(ComboBox_ModifierImage_SourceData, 1, 1);
    grid->addWidget(CheckBox_Selected_Target, 0, 2, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    layout->addWidget(target);

    QGroupBox* addressing = SmallGroup(QStringLiteral("GroupBox_Target"), QStringLiteral("Addressing:"), page, grid);
    ComboBox_ModifierImageAddressingX = DropDown(QStringLiteral("ComboBox_ModifierImageAddressingX"), addressing);
    ComboBox_ModifierImageAddressingY = DropDown(QStringLiteral("ComboBox_ModifierImageAddressingY"), addressing);
    CheckBox_Selected_Addressing = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_Addressing"), addressing);
    grid->addWidget(new QLabel(QStringLiteral("X-addressing:"), addressing), 0, 0);
    grid->addWidget(ComboBox_ModifierImageAddressingX, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Y-addressing:"), addressing), 1, 0);
    grid->addWidget(ComboBox_ModifierImageAddressingY, 1, 1);
    grid->addWidget(CheckBox_Selected_Addressing, 0, 2, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    layout->addWidget(addressing);
    layout->addStretch(1);
}

// Redraws the file name from FileNameModifierImage. The combo boxes are left out because they hold
// their own pending choice: DoUpdateEditorFromCommand fills them and DoUpdateToCommand reads them
// directly. The text is replaced when it differs by more than letter case, so a redraw does not
// disturb the cursor while the box already shows the same path.
void TForm_QuovantaModifierLoadObjectCommandEditor::Alles_Anzeigen() {
    TForm_CustomCommandEditor::Alles_Anzeigen();
    if (Edit_ModifierImagefile->text().compare(FileNameModifierImage, Qt::CaseInsensitive) != 0)
        Edit_ModifierImagefile->setText(FileNameModifierImage);
}

void TForm_QuovantaModifierLoadObjectCommandEditor::Button_BrowseModifierImagefile0Click() {
    // The file dialog runs its own event loop, so the stay-on-top update is held off for exactly
    // that time. It is switched back on before the cancel test, so that the early return cannot
    // leave it disabled.
    SetDisableStayOnTopUpdate(true);
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open image"), FileNameModifierImage,
        QStringLiteral("Images (*.bmp *.jpg *.jpeg *.png *.tga *.tif *.tiff *.dds *.gif);;All files (*)"));
    SetDisableStayOnTopUpdate(false);
    // An empty result means the dialog was cancelled, and the pending file name stays as it was.
    if (chosen.isEmpty())
        return;
    FileNameModifierImage = chosen;
    Alles_Anzeigen();
}

// Takes over a typed or dropped path. Empty text is accepted and clears the image; anything else
// must be an existing file that IsImageFile recognises. A refused entry is overwritten with the
// last accepted name, so the box does not keep showing a path that would not be written to the
// command.
void TForm_QuovantaModifierLoadObjectCommandEditor::Edit_ModifierImagefileExit() {
    const QString text = Edit_ModifierImagefile->text().trimmed();
    if (text.isEmpty() || (QFileInfo(text).isFile() && IsImageFile(text))) {
        // The trimmed text is stored, and the redraw then brings the box in line: " a.png "
        // differs from "a.png", so the blanks disappear from the display as well.
        FileNameModifierImage = text;
        Alles_Anzeigen();
    } else {
        Edit_ModifierImagefile->setText(FileNameModifierImage);
    }
}

TForm_CustomCommandEditor* TQuovantaModifierLoadObjectCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_QuovantaModifierLoadObjectCommandEditor(Owner);
}

// Loads the form from its current command. The cast relies on CreateEditorForm having built this
// very form type. With no form, no command or a command of another class, the form keeps what it
// shows.
void TQuovantaModifierLoadObjectCommandEditor::DoUpdateEditorFromCommand() {
    TCustomCommandEditor::DoUpdateEditorFromCommand();
    auto* f = static_cast<TForm_QuovantaModifierLoadObjectCommandEditor*>(EditorForm);
    TQuovantaModifierLoadObjectCommand* c = f ? As<TQuovantaModifierLoadObjectCommand>(f->Command()) : nullptr;
    if (!c)
        return;
    // The field must be set before the closing Alles_Anzeigen call, which copies it into the line
    // edit.
    f->FileNameModifierImage = c->ModifierImageFile();
    Refill(f->ComboBox_ModifierImage_Target, QuovantaModifierTargetText, QuovantaModifierTargetCount,
           c->ModifierTarget());
    Refill(f->ComboBox_ModifierImage_SourceData, QuovantaModifierSourceText, QuovantaModifierSourceCount,
           c->ModifierSource());
    // Axis 0 is X and axis 1 is Y; the write-back uses the same numbering.
    Refill(f->ComboBox_ModifierImageAddressingX, QuovantaImageAddressingText, QuovantaImageAddressingCount,
           c->GetImageAddressing(0));
    Refill(f->ComboBox_ModifierImageAddressingY, QuovantaImageAddressingText, QuovantaImageAddressingCount,
           c->GetImageAddressing(1));
    f->Alles_Anzeigen();
}

namespace smalleditors {

// A changed modifier command: its device lets go of the image it shows and
// takes its command again, and the object at the same address recomputes
// its vertices. Only under the renderer's rendering lock; when the lock is
// not granted the command keeps its values and the devices stay as they
// are for this pass.
void DropModifierDeviceImage(int32_t Address) {
    // Looks up everything that can be missing before it asks for the lock. The lock request is the
    // last operand, so a missing manager, modifier device or renderer returns without having taken
    // anything.
    TQuovantaManager* manager = ProgramQuovantaManager();
    TQuovanta_ModifierDevice* modifier = manager ? manager->GetQuovanta_ModifierDevice(Address) : nullptr;
    TZRL_D3D_Renderer* renderer = manager ? manager->Renderer() : nullptr;
    if (!modifier || !renderer || !renderer->EnterCriticalSection_Rendering(10000))
        return;
    // From here on the guard holds the lock that was just granted, so it is released on every way
    // out of the function.
    TZRL_RenderingLockGuard lock(*renderer);
    const bool wasEnabled = modifier->Enabled();
    // Puts the device back to its earlier enabled state when the scope ends. Because restore is
    // declared after lock, it is destroyed first, so SetEnabled still runs under the rendering
    // lock. Swapping the two declarations would break that. A device that was disabled beforehand
    // stays disabled.
    struct TRestore {
        TQuovanta_ModifierDevice* Device;
        bool Enabled;
        ~TRestore() { Device->SetEnabled(Enabled); }
    } restore{modifier, wasEnabled};
    // Switching the device off is what makes it let go of its image. The two flags then ask for a
    // fresh take-over of the command once it is enabled again.
    modifier->SetEnabled(false);
    modifier->NeedsUpdate_Object = true;
    modifier->NeedsUpdate_Device = true;
    // The address may have no object device; the modifier's own reset is complete without one.
    if (TQuovanta_ObjectDevice* object = manager->GetQuovanta_ObjectDevice(Address)) {
        object->RequestVertexDataRecalc();
        object->NeedsUpdate_CompleteStatus = true;
    }
}

} // namespace smalleditors

// Writes the form's values to one command. Each group is handled on its own: IsCommandToUpdate
// decides from the group's "selected" box and the command class whether this command takes part,
// and a value is set when it really differs. In each branch SomeParameterChanged_Check comes
// before the setter, while the command still holds its old value; keep that order when adding a
// parameter.
void TQuovantaModifierLoadObjectCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = static_cast<TForm_QuovantaModifierLoadObjectCommandEditor*>(EditorForm);
    TQuovantaModifierLoadObjectCommand* c = As<TQuovantaModifierLoadObjectCommand>(ACommand);
    if (!f || !c)
        return;
    const TCommandClass cls = TQuovantaModifierLoadObjectCommand::Class();
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_ModifierImagefile->isChecked(), cls) &&
        c->ModifierImageFile() != f->FileNameModifierImage) {
        SomeParameterChanged_Check(ACommand, QString(), false, true);
        c->SetModifierImageFile(f->FileNameModifierImage);
    }
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_Target->isChecked(), cls)) {
        // An index of -1 means the box is blank, as Refill leaves it for a value outside the list.
        // Such a blank must not be written, so the command keeps its value.
        const int target = f->ComboBox_ModifierImage_Target->currentIndex();
        if (target >= 0 && target != c->ModifierTarget()) {
            SomeParameterChanged_Check(ACommand, QString(), false, true);
            c->SetModifierTarget(target);
        }
        const int source = f->ComboBox_ModifierImage_SourceData->currentIndex();
        if (source >= 0 && source != c->ModifierSource()) {
            SomeParameterChanged_Check(ACommand, QString(), false, true);
            c->SetModifierSource(source);
        }
    }
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_Addressing->isChecked(), cls)) {
        // The position in the array is the axis number handed to the command, so X has to stay
        // first.
        const int wanted[] = {f->ComboBox_ModifierImageAddressingX->currentIndex(),
                              f->ComboBox_ModifierImageAddressingY->currentIndex()};
        for (int i = 0; i < 2; ++i)
            if (wanted[i] >= 0 && wanted[i] != c->GetImageAddressing(i)) {
                SomeParameterChanged_Check(ACommand, QString(), false, true);
                c->SetImageAddressing(i, wanted[i]);
            }
    }
    // Runs after the three groups, so several changed values cost a single reset of the device. An
    // unchanged command does not touch the renderer at all.
    if (FSomeParameterChanged)
        DropModifierDeviceImage(c->Address());
}

// ===================== light set-mode command =====================

TForm_QuovantaLightSetModeCommandEditor::TForm_QuovantaLightSetModeCommandEditor(QWidget* Owner)
    : TForm_CustomSubTrackCommandEditor(Owner) {
    setObjectName(QStringLiteral("Form_QuovantaLightSetModeCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Set-mode command"));
    QWidget* page = nullptr;
    // page is null until this call fills it in, so the object name can be set only afterwards.
    QVBoxLayout* layout = AddPage(QStringLiteral("Light parameters"), page);
    page->setObjectName(QStringLiteral("TabSheet_SubtrackCommandParameters"));
    QGridLayout* grid = nullptr;

    QGroupBox* shadow = SmallGroup(QStringLiteral("GroupBox_CastsShadows"), QStringLiteral("Shadow"), page, grid);
    CheckBox_CastsShadows = new QCheckBox(QStringLiteral("light casts shadows"), shadow);
    CheckBox_CastsShadows->setObjectName(QStringLiteral("CheckBox_CastsShadows"));
    CheckBox_Selected_CastsShadows = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_CastsShadows"), shadow);
    grid->addWidget(CheckBox_CastsShadows, 0, 0);
    grid->addWidget(CheckBox_Selected_CastsShadows, 0, 1, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(0, 1);
    layout->addWidget(shadow);

    QGroupBox* connected =
        SmallGroup(QStringLiteral("GroupBox_ConnectedToObject"), QStringLiteral("Connected to object"), page, grid);
    CheckBox_LightConnected = new QCheckBox(QStringLiteral("to"), connected);
    CheckBox_LightConnected->setObjectName(QStringLiteral("CheckBox_LightConnected"));
    SpinEdit_ConnectedToObject = new QSpinBox(connected);
    SpinEdit_ConnectedToObject->setObjectName(QStringLiteral("SpinEdit_ConnectedToObject"));
    // QSpinBox limits whatever is set or typed to this range. The "not connected" marker is
    // therefore kept out of the spin box and shown through the check box instead.
    SpinEdit_ConnectedToObject->setRange(-LightConnectionRange, LightConnectionRange);
    Label_LightConnectionInfo = new QLabel(connected);
    Label_LightConnectionInfo->setObjectName(QStringLiteral("Label_LightConnectionInfo"));
    CheckBox_Selected_ConnectedToObject_Relative =
        SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_ConnectedToObject_Relative"), connected);
    CheckBox_Selected_ConnectedToObject_Relative->setText(QStringLiteral("relative"));
    CheckBox_Selected_ConnectedToObject_Absolute =
        SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_ConnectedToObject_Absolute"), connected);
    CheckBox_Selected_ConnectedToObject_Absolute->setText(QStringLiteral("absolute"));
    grid->addWidget(CheckBox_LightConnected, 0, 0);
    grid->addWidget(SpinEdit_ConnectedToObject, 0, 1);
    grid->addWidget(Label_LightConnectionInfo, 0, 2);
    grid->addWidget(CheckBox_Selected_ConnectedToObject_Relative, 0, 3, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(CheckBox_Selected_ConnectedToObject_Absolute, 1, 3, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(2, 1);
    layout->addWidget(connected);

    QGroupBox* type = SmallGroup(QStringLiteral("GroupBox_LightType"), QStringLiteral("Light-type"), page, grid);
    ListBox_LightType = Choice(QStringLiteral("ListBox_LightType"), type);
    // Room for about four text lines plus 8 pixels for the frame: with a font 16 pixels high that
    // is 72 pixels.
    ListBox_LightType->setMaximumHeight(ListBox_LightType->fontMetrics().height() * 4 + 8);
    CheckBox_Selected_LightType = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_LightType"), type);
    grid->addWidget(ListBox_LightType, 0, 0);
    grid->addWidget(CheckBox_Selected_LightType, 0, 1, Qt::AlignTop | Qt::AlignRight);
    layout->addWidget(type);
    layout->addStretch(1);

    // clicked is sent for user actions and not for setChecked, so redrawing the form does not call
    // these handlers. The spin box differs: valueChanged is also sent for setValue, which is why
    // Alles_Anzeigen blocks its signals.
    connect(CheckBox_LightConnected, &QCheckBox::clicked, this, [this] { CheckBox_LightConnectedClick(); });
    connect(CheckBox_CastsShadows, &QCheckBox::clicked, this, [this] { CheckBox_LightConnectedClick(); });
    connect(SpinEdit_ConnectedToObject, &QSpinBox::valueChanged, this, [this] { SpinEdit_ConnectedToObjectChange(); });
    // The two connection boxes exclude each other; the shadow's box shares
    // the relative box's handler.
    auto relativeClick = [this] { CheckBox_Selected_ConnectedToObject_Absolute->setChecked(false); };
    // Unticking the partner box from code does not emit clicked, so the two handlers cannot keep
    // triggering each other. Both boxes may be off, and then the connection is not copied to other
    // selected commands.
    connect(CheckBox_Selected_ConnectedToObject_Relative, &QCheckBox::clicked, this, relativeClick);
    connect(CheckBox_Selected_CastsShadows, &QCheckBox::clicked, this, relativeClick);
    connect(CheckBox_Selected_ConnectedToObject_Absolute, &QCheckBox::clicked, this,
            [this] { CheckBox_Selected_ConnectedToObject_Relative->setChecked(false); });
}

// Draws the connection from ConnectedToObject, which is the value that counts; the check box, spin
// box and label are derived from it. FShowing makes the change handlers return early, so that
// drawing a value does not write it back.
void TForm_QuovantaLightSetModeCommandEditor::Alles_Anzeigen() {
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen();
    FShowing = true;
    const bool connected = ConnectedToObject != QuovantaNotConnected;
    {
        // The blockers live in their own scope and let the widgets' signals through again as soon
        // as the three are consistent.
        const QSignalBlocker b1(CheckBox_LightConnected);
        const QSignalBlocker b2(SpinEdit_ConnectedToObject);
        CheckBox_LightConnected->setChecked(connected);
        SpinEdit_ConnectedToObject->setEnabled(connected);
        // Without a connection the spin box is disabled and shows 0, a neutral stand-by in place
        // of the marker value.
        SpinEdit_ConnectedToObject->setValue(connected ? ConnectedToObject : 0);
    }
    // The offset is relative to the edited command's address: at address 12 an offset of -2 shows
    // "= device[10]".
    Label_LightConnectionInfo->setText(connected ? QStringLiteral("= device[%1]").arg(Command_Address + ConnectedToObject)
                                                 : QStringLiteral(" not connected"));
    FShowing = false;
}

// Reads the connection back from the widgets after a click. Since an unconnected light shows 0,
// ticking the box starts with offset 0, the light's own address. An offset of 5 that is unticked
// and ticked again comes back as 0, because the redraw in between has cleared the spin box.
void TForm_QuovantaLightSetModeCommandEditor::CheckBox_LightConnectedClick() {
    if (DisableUpdateToProject() || FShowing)
        return;
    ConnectedToObject = CheckBox_LightConnected->isChecked() ? SpinEdit_ConnectedToObject->value() : QuovantaNotConnected;
    Alles_Anzeigen();
}

void TForm_QuovantaLightSetModeCommandEditor::SpinEdit_ConnectedToObjectChange() {
    if (DisableUpdateToProject() || FShowing)
        return;
    // Without the tick the number has no meaning as an offset, so the "not connected" state is
    // kept.
    if (CheckBox_LightConnected->isChecked())
        ConnectedToObject = SpinEdit_ConnectedToObject->value();
    Alles_Anzeigen();
}

TForm_CustomCommandEditor* TQuovantaLightSetModeCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_QuovantaLightSetModeCommandEditor(Owner);
}

// Loads the light form. List and shadow box are filled directly, while the connection goes through
// ConnectedToObject and is drawn by the final Alles_Anzeigen call, so that call must come after
// the assignment.
void TQuovantaLightSetModeCommandEditor::DoUpdateEditorFromCommand() {
    TCustomSubTrackCommandEditor::DoUpdateEditorFromCommand();
    auto* f = static_cast<TForm_QuovantaLightSetModeCommandEditor*>(EditorForm);
    TQuovantaLightSetParametersCommand* c = f ? As<TQuovantaLightSetParametersCommand>(f->Command()) : nullptr;
    if (!c)
        return;
    Refill(f->ListBox_LightType, LightTypeNames, c->LightType());
    {
        const QSignalBlocker block(f->CheckBox_CastsShadows);
        f->CheckBox_CastsShadows->setChecked(c->CastsShadows());
    }
    f->ConnectedToObject = c->ConnectedToObject();
    f->Alles_Anzeigen();
}

// Writes light type, shadow and connection to one light command, each when its group takes part
// and the value differs. The connection can go over in two ways: as the same offset for each
// light, or converted so that the lights share one target object.
void TQuovantaLightSetModeCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = static_cast<TForm_QuovantaLightSetModeCommandEditor*>(EditorForm);
    TQuovantaLightSetParametersCommand* c = As<TQuovantaLightSetParametersCommand>(ACommand);
    if (!f || !c)
        return;
    const TCommandClass cls = TQuovantaLightSetParametersCommand::Class();
    // currentRow is -1 when no type is selected; the test for type >= 0 below keeps that from
    // reaching the command.
    const int type = f->ListBox_LightType->currentRow();
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_LightType->isChecked(), cls) && type >= 0 &&
        type != c->LightType()) {
        SomeParameterChanged_Check(ACommand, QString(), false, true);
        c->SetLightType(type);
    }
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_CastsShadows->isChecked(), cls) &&
        f->CheckBox_CastsShadows->isChecked() != c->CastsShadows()) {
        SomeParameterChanged_Check(ACommand, QString(), false, true);
        c->SetCastsShadows(f->CheckBox_CastsShadows->isChecked());
    }
    // Absolute: every light points at the edited light's object; "not
    // connected" is no address and goes over unchanged.
    const int32_t wanted = f->ConnectedToObject;
    // Turns the edited light's offset into one that reaches the same object from this command's
    // address. With the edited light at 10 and offset 3 the target is 13; a light at 12 gets 10 +
    // 3 - 12 = 1, and 12 + 1 is 13 again. For the edited light itself the result equals wanted.
    const int32_t absolute =
        wanted == QuovantaNotConnected ? QuovantaNotConnected : f->Command_Address + wanted - c->Address();
    // The absolute way is tried first, and the relative one is considered when the absolute one
    // does not apply to this command. A command thus gets at most one connection value per pass,
    // even if the value is already right.
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_ConnectedToObject_Absolute->isChecked(), cls)) {
        if (c->ConnectedToObject() != absolute) {
            SomeParameterChanged_Check(ACommand, QString(), false, true);
            c->SetConnectedToObject(absolute);
        }
    } else if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_ConnectedToObject_Relative->isChecked(), cls) &&
               c->ConnectedToObject() != wanted) {
        SomeParameterChanged_Check(ACommand, QString(), false, true);
        c->SetConnectedToObject(wanted);
    }
    if (TQuovantaManager* manager = ProgramQuovantaManager())
        if (TQuovanta_LightDevice* light = manager->GetQuovanta_LightDevice(c->Address()))
            light->NeedsUpdate_Device = FSomeParameterChanged;
}

// ===================== fog set-mode command =====================

TForm_QuovantaFogSetModeCommandEditor::TForm_QuovantaFogSetModeCommandEditor(QWidget* Owner)
    : TForm_CustomSubTrackCommandEditor(Owner) {
    setObjectName(QStringLiteral("Form_QuovantaFogSetModeCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Set-mode command"));
    QWidget* page = nullptr;
    QVBoxLayout* layout = AddPage(QStringLiteral("Fog parameters"), page);
    page->setObjectName(QStringLiteral("TabSheet_SubtrackCommandParameters"));
    QGridLayout* grid = nullptr;
    // Kept as a member, unlike the type group, because DoUpdateEditorFromCommand sets the tooltip
    // on it later.
    GroupBox_RangeFog = SmallGroup(QStringLiteral("GroupBox_RangeFog"), QStringLiteral("Range-fog"), page, grid);
    CheckBox_RangeFog = new QCheckBox(QStringLiteral("Enable range-fog"), GroupBox_RangeFog);
    CheckBox_RangeFog->setObjectName(QStringLiteral("CheckBox_RangeFog"));
    CheckBox_Selected_RangeFog = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_RangeFog"), GroupBox_RangeFog);
    grid->addWidget(CheckBox_RangeFog, 0, 0);
    grid->addWidget(CheckBox_Selected_RangeFog, 0, 1, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(0, 1);
    layout->addWidget(GroupBox_RangeFog);
    QGroupBox* type = SmallGroup(QStringLiteral("GroupBox_FogType"), QStringLiteral("Fog-type"), page, grid);
    ListBox_FogType = Choice(QStringLiteral("ListBox_FogType"), type);
    // Sized like the light list but for about five lines: 88 pixels with a font 16 pixels high.
    ListBox_FogType->setMaximumHeight(ListBox_FogType->fontMetrics().height() * 5 + 8);
    CheckBox_Selected_FogType = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_FogType"), type);
    grid->addWidget(ListBox_FogType, 0, 0);
    grid->addWidget(CheckBox_Selected_FogType, 0, 1, Qt::AlignTop | Qt::AlignRight);
    layout->addWidget(type);
    layout->addStretch(1);
}

TForm_CustomCommandEditor* TQuovantaFogSetModeCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_QuovantaFogSetModeCommandEditor(Owner);
}

// Loads the fog form from its command and leaves the form untouched if there is none of the right
// class. Fog type and range-fog live in the widgets alone, so no pending field has to be set
// before the redraw.
void TQuovantaFogSetModeCommandEditor::DoUpdateEditorFromCommand() {
    TCustomSubTrackCommandEditor::DoUpdateEditorFromCommand();
    auto* f = static_cast<TForm_QuovantaFogSetModeCommandEditor*>(EditorForm);
    TQuovantaFogSetParametersCommand* c = f ? As<TQuovantaFogSetParametersCommand>(f->Command()) : nullptr;
    if (!c)
        return;
    Refill(f->ListBox_FogType, FogTypeNames, c->FogType());
    {
        // Setting the box from the command is not a user's edit, so listeners are not told about
        // it.
        const QSignalBlocker block(f->CheckBox_RangeFog);
        f->CheckBox_RangeFog->setChecked(c->RangeFog());
    }
    f->GroupBox_RangeFog->setToolTip(
        QStringLiteral("In range-based fog, the distance of an abject (vertex) from the viewer is used to compute fog "
                       "effects,\r\nnot the depth of the object (that is, the z-coordinate) in the scene."));
    f->Alles_Anzeigen();
}

// Follows the light editor's pattern: type and range-fog are checked separately, and a missing
// list selection (-1) leaves the command's type unchanged.
void TQuovantaFogSetModeCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = static_cast<TForm_QuovantaFogSetModeCommandEditor*>(EditorForm);
    TQuovantaFogSetParametersCommand* c = As<TQuovantaFogSetParametersCommand>(ACommand);
    if (!f || !c)
        return;
    const TCommandClass cls = TQuovantaFogSetParametersCommand::Class();
    const int type = f->ListBox_FogType->currentRow();
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_FogType->isChecked(), cls) && type >= 0 &&
        type != c->FogType()) {
        SomeParameterChanged_Check(ACommand, QString(), false, true);
        c->SetFogType(type);
    }
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_RangeFog->isChecked(), cls) &&
        f->CheckBox_RangeFog->isChecked() != c->RangeFog()) {
        SomeParameterChanged_Check(ACommand, QString(), false, true);
        c->SetRangeFog(f->CheckBox_RangeFog->isChecked());
    }
    if (TQuovantaManager* manager = ProgramQuovantaManager())
        if (TQuovanta_FogDevice* fog = manager->GetQuovanta_FogDevice(c->Address()))
            fog->NeedsUpdate_Device = FSomeParameterChanged;
}

// ===================== shader set-parameters command =====================

TForm_QuovantaShaderSetParametersCommandEditor::TForm_QuovantaShaderSetParametersCommandEditor(QWidget* Owner)
    : TForm_CustomSubTrackCommandEditor(Owner) {
    setObjectName(QStringLiteral("Form_QuovantaShaderSetParametersCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Set-parameters command"));
    QWidget* page = nullptr;
    QVBoxLayout* layout = AddPage(QStringLiteral("Parameters"), page);
    page->setObjectName(QStringLiteral("TabSheet_SubtrackCommandParameters"));
    auto* columns = new QGridLayout();
    layout->addLayout(columns);
    // Builds one group per subtrack. The index is part of the object names and is also the index
    // into the widget arrays and into ShaderSetParametersStatus, so the three must stay in step.
    for (int32_t i = 0; i < SubtrackCount; ++i) {
        QGridLayout* grid = nullptr;
        const QString n = QString::number(i);
        QGroupBox* g = SmallGroup(QStringLiteral("GroupBox_ShaderSubtrack") + n, QStringLiteral("Shader subtrack ") + n, page, grid);
        ComboBox_ShaderSubtrack_Type[size_t(i)] = DropDown(QStringLiteral("ComboBox_ShaderSubtrack_Type") + n, g);
        ComboBox_ShaderSubtrack_nDims[size_t(i)] = DropDown(QStringLiteral("ComboBox_ShaderSubtrack_nDims") + n, g);
        ComboBox_ShaderSubtrack_nDims[size_t(i)]->setToolTip(QStringLiteral("Number of dimensions (float: 1  Color: 4 ..)"));
        ComboBox_ShaderSubtrack_CalcType[size_t(i)] = DropDown(QStringLiteral("ComboBox_ShaderSubtrack_CalcType") + n, g);
        ComboBox_ShaderSubtrack_CalcType[size_t(i)]->setToolTip(QStringLiteral("Add or multiplicate"));
        CheckBox_Selected_ShaderSubtrack[size_t(i)] =
            SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_ShaderSubtrack") + n, g);
        // These lists are fixed, so they are filled once here and Alles_Anzeigen just moves the
        // selection. The entry's position is the stored value for type and operator, which means
        // that the order of the name tables matters.
        for (const QString& name : ShaderVarNames)
            ComboBox_ShaderSubtrack_Type[size_t(i)]->addItem(name);
        // Dimensions start at 1 while list positions start at 0, so the position is the dimension
        // minus one: four dimensions sit at index 3.
        for (int d = 1; d <= 4; ++d)
            ComboBox_ShaderSubtrack_nDims[size_t(i)]->addItem(QString::number(d));
        for (const QString& op : LoadObjectOperatorNames)
            ComboBox_ShaderSubtrack_CalcType[size_t(i)]->addItem(op);
        auto* dim = new QLabel(QStringLiteral("Dim"), g);
        dim->setToolTip(ComboBox_ShaderSubtrack_nDims[size_t(i)]->toolTip());
        auto* op = new QLabel(QStringLiteral("Op."), g);
        op->setToolTip(QStringLiteral("Operation (Add or multiply)"));
        grid->addWidget(ComboBox_ShaderSubtrack_Type[size_t(i)], 0, 0, 1, 4);
        grid->addWidget(dim, 1, 0);
        grid->addWidget(ComboBox_ShaderSubtrack_nDims[size_t(i)], 1, 1);
        grid->addWidget(op, 1, 2);
        grid->addWidget(ComboBox_ShaderSubtrack_CalcType[size_t(i)], 1, 3);
        grid->addWidget(CheckBox_Selected_ShaderSubtrack[size_t(i)], 0, 4, Qt::AlignTop | Qt::AlignRight);
        // Five groups per column, filled from top to bottom: subtrack 7 goes to row 2 of column 1.
        columns->addWidget(g, i % 5, i / 5);
        // Copies the three boxes of one subtrack into the pending status after any of them was
        // used. The index is captured by value, since the loop variable is gone by the time the
        // handler runs. A box without a selection reports -1, which max turns into 0, so the casts
        // to uint8_t cannot wrap to 255; for the dimension that gives 1.
        auto select = [this, i] {
            if (DisableUpdateToProject())
                return;
            TZRL_ShaderSetParameter& p = ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[size_t(i)];
            p.DestVarID = uint8_t(std::max(0, ComboBox_ShaderSubtrack_Type[size_t(i)]->currentIndex()));
            p.DestVarCalcType = uint8_t(std::max(0, ComboBox_ShaderSubtrack_CalcType[size_t(i)]->currentIndex()));
            p.DestDimensions = uint8_t(std::max(0, ComboBox_ShaderSubtrack_nDims[size_t(i)]->currentIndex()) + 1);
        };
        // activated is sent for a user's choice and not for setCurrentIndex, so filling the boxes
        // does not overwrite the status. All three share the handler because it reads the whole
        // group anyway.
        connect(ComboBox_ShaderSubtrack_Type[size_t(i)], &QComboBox::activated, this, select);
        connect(ComboBox_ShaderSubtrack_nDims[size_t(i)], &QComboBox::activated, this, select);
        connect(ComboBox_ShaderSubtrack_CalcType[size_t(i)], &QComboBox::activated, this, select);
    }
    layout->addStretch(1);
}

// The reverse of the select handler: it shows ShaderSetParametersStatus in the boxes. The
// dimension is shifted back by one, so a stored 4 selects index 3, and a stored 0 gives -1 and a
// blank box. The conversion to int comes before the subtraction to make that signed result plain.
void TForm_QuovantaShaderSetParametersCommandEditor::Alles_Anzeigen() {
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen();
    for (int32_t i = 0; i < SubtrackCount; ++i) {
        const TZRL_ShaderSetParameter& p = ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[size_t(i)];
        const QSignalBlocker b1(ComboBox_ShaderSubtrack_Type[size_t(i)]);
        const QSignalBlocker b2(ComboBox_ShaderSubtrack_nDims[size_t(i)]);
        const QSignalBlocker b3(ComboBox_ShaderSubtrack_CalcType[size_t(i)]);
        ComboBox_ShaderSubtrack_Type[size_t(i)]->setCurrentIndex(p.DestVarID);
        ComboBox_ShaderSubtrack_nDims[size_t(i)]->setCurrentIndex(int(p.DestDimensions) - 1);
        ComboBox_ShaderSubtrack_CalcType[size_t(i)]->setCurrentIndex(p.DestVarCalcType);
    }
}

TForm_CustomCommandEditor* TQuovantaShaderSetParametersCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_QuovantaShaderSetParametersCommandEditor(Owner);
}

// Relies on the base class call to update the command and on FSomeParameterChanged to report it.
// What is added here is the effect on the scene: the object at the command's address has to apply
// its parameters again and recompute its vertices. Without a change, or without an object at that
// address, nothing is requested.
void TQuovantaShaderSetParametersCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::DoUpdateToCommand(ACommand);
    if (!FSomeParameterChanged || !ACommand)
        return;
    if (TQuovantaManager* manager = ProgramQuovantaManager())
        if (TQuovanta_ObjectDevice* object = manager->GetQuovanta_ObjectDevice(ACommand->Address())) {
            object->NeedsUpdate_SetParameters = true;
            object->RequestVertexDataRecalc();
        }
}

void Initialize_QuovantaSmallCommandEditors_DLG() {
    // A refusal from the startup manager ends the call before anything is created, so existing
    // editors are not replaced while the registry still points at them.
    if (!StartupManager_Enter(QStringLiteral("QuovantaSmallCommandEditors_DLG")))
        return;
    // All four editors exist before the first one is registered, so the registry receives pointers
    // to finished objects.
    ModifierEditor = std::make_unique<TQuovantaModifierLoadObjectCommandEditor>();
    LightEditor = std::make_unique<TQuovantaLightSetModeCommandEditor>();
    FogEditor = std::make_unique<TQuovantaFogSetModeCommandEditor>();
    ShaderEditor = std::make_unique<TQuovantaShaderSetParametersCommandEditor>();
    CommandEditor_Register(ModifierEditorName, ModifierEditor.get());
    CommandEditor_Register(LightEditorName, LightEditor.get());
    CommandEditor_Register(FogEditorName, FogEditor.get());
    CommandEditor_Register(ShaderEditorName, ShaderEditor.get());
}

// Undoes Initialize in reverse order. The names are withdrawn first and the objects destroyed
// afterwards, so that no lookup can return an editor that is already gone. Leaving the startup
// manager comes last, when nothing of this unit is in use any more.
void Finalize_QuovantaSmallCommandEditors_DLG() {
    CommandEditor_Unregister(ShaderEditorName);
    CommandEditor_Unregister(FogEditorName);
    CommandEditor_Unregister(LightEditorName);
    CommandEditor_Unregister(ModifierEditorName);
    ShaderEditor.reset();
    FogEditor.reset();
    LightEditor.reset();
    ModifierEditor.reset();
    StartupManager_Leave(QStringLiteral("QuovantaSmallCommandEditors_DLG"));
}

} // namespace marlith
