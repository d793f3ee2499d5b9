/*
 * Builds a tabbed window for the drawing state of one object command and carries the edits to that
 * command and to selected ones. Loading copies the command's state into NewSetParametersStatus;
 * the control handlers change this copy, and DoUpdateToCommand later compares it with one command
 * at a time, announcing a difference before writing it. Links to other devices are offsets from a
 * command's own address, so they can be passed on as the same offset or as the same absolute
 * device. FShowing marks the phases in which the window fills its own controls. The modifier and
 * light lists keep their edits as row texts until the transfer parses them.
 */
#include "scene/forms/QuovantaObjectSetParametersEditor_DLG.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "scene/forms/SceneEditorControls.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace marlith {

namespace setparameterseditor {

// Owned here from Initialize to Finalize. The command-editor registry gets the bare pointer, so
// the registration has to end before this object is destroyed.
std::unique_ptr<TQuovantaObjectSetParametersCommandEditor> EditorInstance;
const QString EditorName = QStringLiteral("TQuovantaObjectSetParametersCommandEditor");
// While set, these limits replace those of the running render device, so the lists can be filled
// without a device at all.
std::optional<TSetParametersDeviceLimits> LimitsOverride;
// The link value for "no link". It differs from 0, which is a real link to the command's own
// address, so code must compare with NoDevice and not test for zero.
constexpr int32_t NoDevice = QuovantaNotConnected;
// Highest device address. It also bounds the offsets of the link spin edits and the rows of the
// available lists: from address 0 the farthest device is +299, from address 299 it is -299.
constexpr int32_t LastDeviceAddress = 299;

const QString SelectedHint = QStringLiteral("Change this parameter for all selected commands");

} // namespace setparameterseditor

using namespace setparameterseditor;

// Walks from the media manager through the scene manager and its renderer to the render device. A
// null at one of these steps, or a manager of another type, ends in default-constructed limits, so
// the window can also be filled before a device exists.
TSetParametersDeviceLimits SetParametersCurrentDeviceLimits() {
    // The override is asked first, so none of the global objects below is touched while it is set.
    if (LimitsOverride)
        return *LimitsOverride;
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    auto* manager = gmm ? dynamic_cast<TQuovantaManager*>(gmm->QuovantaManager()) : nullptr;
    TZRL_D3D_Renderer* renderer = manager ? manager->Renderer() : nullptr;
    // The shared pointer lives for the whole if statement and so keeps the device alive while its
    // info is read.
    if (std::shared_ptr<gl::TRenderDevice> device = renderer ? renderer->RenderDevice() : nullptr)
        return SetParametersDeviceLimitsOf(device->Info());
    return {};
}

namespace setparameterseditor {

// Checks the command's class through the program's own class objects and then casts statically.
// Null and commands of another class give null, which both the loading and the transfer take as
// "nothing to do here".
TQuovantaObjectSetParametersCommand* AsSetParameters(TCustomCommand* C) {
    return C && C->CommandClass()->InheritsFrom(TQuovantaObjectSetParametersCommand::Class())
               ? static_cast<TQuovantaObjectSetParametersCommand*>(C)
               : nullptr;
}

// Makes an apply-to-selected box. A single box has no caption and the general hint; the boxes of
// an absolute/relative pair pass their own hint and a caption such as "abs.", because the two have
// to be told apart.
QCheckBox* SelectedBox(const QString& Name, QWidget* Parent, const QString& Hint = SelectedHint,
                       const QString& Caption = QString()) {
    auto* box = new QCheckBox(Caption, Parent);
    box->setObjectName(Name);
    box->setToolTip(Hint);
    return box;
}

// Min and Max are hard limits: Qt clamps a value set from code into this range as well, so a range
// narrower than the stored values would show a different number from the one in the command.
QSpinBox* Spin(const QString& Name, QWidget* Parent, int Min, int Max) {
    auto* spin = new QSpinBox(Parent);
    spin->setObjectName(Name);
    spin->setRange(Min, Max);
    return spin;
}

QListWidget* List(const QString& Name, QWidget* Parent) {
    auto* list = new QListWidget(Parent);
    list->setObjectName(Name);
    return list;
}

QComboBox* Combo(const QString& Name, QWidget* Parent, const QString& Hint = QString()) {
    auto* combo = new QComboBox(Parent);
    combo->setObjectName(Name);
    combo->setToolTip(Hint);
    return combo;
}

// In a dialog, Qt lets an auto-default button react to the Enter key. That is switched off here,
// since Enter pressed after typing a number would otherwise reset the group to its default values.
QPushButton* DefaultButton(const QString& Name, QWidget* Parent, const QString& Caption = QStringLiteral("Default")) {
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    b->setAutoDefault(false);
    return b;
}

// Puts one entry per table row into the box, so the entry's index equals the row's index, and that
// index is what the status stores: value 2 shows the third row. Reordering a table would change
// the meaning of stored values. Qt makes the first entry of an empty combo box current by itself,
// so a SelectItem has to follow to show the real value.
template <size_t N> void FillTable(QComboBox* Box, const std::array<TZRL_D3DParameter, N>& Table) {
    const QSignalBlocker block(Box);
    Box->clear();
    for (const TZRL_D3DParameter& row : Table)
        Box->addItem(row.Descr);
}
template <size_t N> void FillTable(QComboBox* Box, const std::array<TZRL_D3DParameter2, N>& Table) {
    const QSignalBlocker block(Box);
    Box->clear();
    for (const TZRL_D3DParameter2& row : Table)
        Box->addItem(row.Descr);
}
// The list form of the same rule: row number and stored value are equal. The blocker keeps the row
// change caused by clear() away from the handlers that write into the working copy.
template <size_t N> void FillTable(QListWidget* Box, const std::array<TZRL_D3DParameter, N>& Table) {
    const QSignalBlocker block(Box);
    Box->clear();
    for (const TZRL_D3DParameter& row : Table)
        Box->addItem(row.Descr);
}

// A value outside the list clears the selection instead of picking a wrong row. With signals
// blocked the selection is not taken for a user's choice, so the stored value stays as it is even
// when no row can show it.
void SelectRow(QListWidget* List, int Row) {
    const QSignalBlocker block(List);
    List->setCurrentRow(Row >= 0 && Row < List->count() ? Row : -1);
}

// An index outside the box leaves it without a current entry. ReadStage skips such a box, so a
// value that no table row stands for survives the showing and reading back of a stage.
void SelectItem(QComboBox* Box, int Index) {
    const QSignalBlocker block(Box);
    Box->setCurrentIndex(Index >= 0 && Index < Box->count() ? Index : -1);
}

// Fills a spin edit without telling its handler. A focused one is left alone, because handlers
// redraw the window after a keystroke and setting the value then would rewrite the text and move
// the cursor under the user's hands.
void ShowSpin(QSpinBox* Spin, int Value) {
    if (Spin->hasFocus())
        return;
    const QSignalBlocker block(Spin);
    Spin->setValue(Value);
}

// setChecked never emits clicked, the signal the handlers of this window listen to; the blocker
// also keeps toggled quiet.
void ShowCheck(QCheckBox* Box, bool Value) {
    const QSignalBlocker block(Box);
    Box->setChecked(Value);
}

// Target is an absolute address and is shown unchecked, so "= device[-2]" is possible. Callers
// that care test it with OutOfRange and add their own remark.
QString DeviceText(int32_t Target) {
    return QStringLiteral("= device[%1]").arg(Target);
}

// Valid absolute addresses run from 0 to 299, both included. It takes the sum of own address and
// offset, not the offset alone, which may well be negative.
bool OutOfRange(int32_t Target) {
    return Target < 0 || Target > LastDeviceAddress;
}

// The leading number of a list row ("-3 = device[7] CS").
bool LeadingNumber(const QString& Row, int32_t& Value) {
    bool ok = false;
    const int v = ExtractNumberText(Row).toInt(&ok);
    // Value is written only when a number was found. The transfer passes the address field of the
    // working copy directly, so a light row without a number keeps the address it had.
    if (ok)
        Value = v;
    return ok;
}

// Builds the row text that LeadingNumber reads back, so the offset has to come first. Own address
// 10 and offset -3 give "-3 = device[7]"; the part after the equals sign is there for the user and
// is not evaluated again.
QString LinkRow(int32_t Own, int32_t Relative) {
    return QStringLiteral("%1 = device[%2]").arg(Relative).arg(Own + Relative);
}

// At most one box of an absolute/relative pair is ticked.
void PairBoxes(QCheckBox* A, QCheckBox* B) {
    // The handlers hang on clicked, which setChecked does not emit, so clearing the partner does
    // not call the other handler in turn. Both boxes may be off; the value then is not meant for
    // the selected commands.
    QObject::connect(A, &QCheckBox::clicked, B, [A, B] {
        if (A->isChecked())
            B->setChecked(false);
    });
    QObject::connect(B, &QCheckBox::clicked, A, [A, B] {
        if (B->isChecked())
            A->setChecked(false);
    });
}

} // namespace setparameterseditor

using namespace setparameterseditor;

// Turns the device's numbers into limits of at least 1, so the window can count on one anisotropy
// level and one texture. An anisotropy of 15.9 is rounded down to 15; a reported 0 becomes 1 for
// both values.
TSetParametersDeviceLimits SetParametersDeviceLimitsOf(const gl::TRenderDeviceInfo& Info) {
    TSetParametersDeviceLimits limits;
    limits.MaxAnisotropy = std::max(1, int(std::floor(Info.MaxAnisotropy)));
    limits.MaxSimultaneousTextures = int(std::max<uint32_t>(1, Info.MaxTextureUnits));
    return limits;
}

// An empty optional gives the decision back to the real device. The new limits reach the lists
// when a command is loaded the next time, since FillLists gets them there.
void TQuovantaObjectSetParametersCommandEditor::SetDeviceInfoOverride(std::optional<TSetParametersDeviceLimits> Limits) {
    LimitsOverride = Limits;
}

// ---------------------------------------------------------------------------
// The window

TForm_QuovantaObjectSetParametersCommandEditor::TForm_QuovantaObjectSetParametersCommandEditor(QWidget* Owner)
    : TForm_CustomSubTrackCommandEditor(Owner) {
    // The pages are built one after the other with the same local variables: page, pageWidget, b,
    // g, row and grid stand for whatever was made last. Helpers such as radioGroup, stateRow and
    // flagRow take pageWidget by reference, so they have to be called after the AddPage of the
    // page they belong to. These helpers run only inside the constructor; the connected handlers
    // run later and capture by value.
    setObjectName(QStringLiteral("Form_QuovantaObjectSetParametersCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Set-parameters command"));
    setMinimumSize(370, 394);
    // Disabling the parent widget also disables the controls beside the edit, as Qt hands the
    // state down to the children.
    Edit_Dauer->parentWidget()->setEnabled(false);

    // The object name is more than decoration: DoUpdateEditorFromCommand looks two of these groups
    // up by name to set their tool tips.
    auto group = [](const QString& Name, const QString& Caption, QWidget* Parent) {
        auto* g = new QGroupBox(Caption, Parent);
        g->setObjectName(Name);
        return g;
    };
    // One link group: spin edit, info label, default button and the pair of
    // apply-to-selected boxes.
    auto linkGroup = [&](QVBoxLayout* Page, QWidget* PageWidget, const QString& GroupName, const QString& Caption,
                         const QString& SpinName, const QString& LabelName, const QString& ButtonName,
                         const QString& BoxName, QSpinBox*& SpinOut, QLabel*& LabelOut, QCheckBox*& AbsOut,
                         QCheckBox*& RelOut, QPushButton*& ButtonOut) {
        QGroupBox* g = group(GroupName, Caption, PageWidget);
        auto* grid = new QGridLayout(g);
        grid->addWidget(new QLabel(QStringLiteral("Relative address:"), g), 0, 0);
        // The range covers every offset between two valid addresses. An offset that leads out of
        // 0..299 from the command's own address can still be typed; the label beside the edit then
        // says so.
        SpinOut = Spin(SpinName, g, -LastDeviceAddress, LastDeviceAddress);
        grid->addWidget(SpinOut, 0, 1);
        LabelOut = new QLabel(g);
        LabelOut->setObjectName(LabelName);
        grid->addWidget(LabelOut, 0, 2);
        ButtonOut = DefaultButton(ButtonName, g);
        grid->addWidget(ButtonOut, 0, 3);
        AbsOut = SelectedBox(BoxName + QStringLiteral("_Absolute"), g,
                             QStringLiteral("Set absolute destination address for all selected commands"),
                             QStringLiteral("abs."));
        RelOut = SelectedBox(BoxName + QStringLiteral("_Relative"), g,
                             QStringLiteral("Set relative address for all selected commands"), QStringLiteral("rel."));
        grid->addWidget(AbsOut, 0, 4, Qt::AlignTop | Qt::AlignRight);
        grid->addWidget(RelOut, 1, 4, Qt::AlignTop | Qt::AlignRight);
        grid->setColumnStretch(2, 1);
        PairBoxes(AbsOut, RelOut);
        Page->addWidget(g);
        // The grid is returned so that the caller can add a second row. Columns 0 and 1 of row 1
        // are free for this, while column 4 of that row already holds the "rel." box.
        return grid;
    };
    // Ties a check box to a flag of the working copy through a pointer to member. The window is
    // redrawn afterwards because other controls may depend on the flag, as the alpha-testing
    // switch depends on the automatic one.
    auto boolChanged = [this](QCheckBox* Box, bool TZRL_SetParametersStatus::*Field) {
        connect(Box, &QCheckBox::clicked, this, [this, Box, Field] {
            NewSetParametersStatus.*Field = Box->isChecked();
            Force_Alles_Anzeigen();
        });
    };
    // The row number itself is the stored value, matching the order in which FillLists adds the
    // rows. Row -1 means that nothing is selected, for instance after the list was emptied, and
    // must not be stored as a value.
    auto listChanged = [this](QListWidget* List, int32_t TZRL_SetParametersStatus::*Field) {
        connect(List, &QListWidget::currentRowChanged, this, [this, Field](int Row) {
            if (Row >= 0)
                NewSetParametersStatus.*Field = Row;
        });
    };
    // Copy moves the default values of one group into the working copy, leaving the other groups
    // as edited. The redraw then shows them; the command itself changes only with the next
    // transfer.
    auto defaults = [this](QPushButton* Button, std::function<void(TZRL_SetParametersStatus&)> Copy) {
        connect(Button, &QPushButton::clicked, this, [this, Copy] {
            Copy(NewSetParametersStatus);
            Alles_Anzeigen();
        });
    };
    // The Default buttons take their values from this object. Their handlers capture it by value,
    // because they run long after this local variable is gone.
    const TZRL_SetParametersStatus D; // the default object state

    // ----- Connections -----
    QWidget* pageWidget = nullptr;
    QVBoxLayout* page = AddPage(QStringLiteral("Connections"), pageWidget);
    pageWidget->setObjectName(QStringLiteral("TabSheet_Connection"));
    // Receives the Default button of the group built last. The matching defaults() call has to
    // come before the next group is built, or the reset would be wired to the wrong button.
    QPushButton* b = nullptr;
    QGridLayout* objectGrid = linkGroup(
        page, pageWidget, QStringLiteral("GroupBox_TrackConnection"), QStringLiteral("Object-coordinates connection"),
        QStringLiteral("SpinEdit_ConnectToObject"), QStringLiteral("Label_ConnectToObjectInfo"),
        QStringLiteral("Button_ConnectToTrackDefaultValues"), QStringLiteral("CheckBox_Selected_ConnectedToTrack"),
        SpinEdit_ConnectToObject, Label_ConnectToObjectInfo, CheckBox_Selected_ConnectedToTrack_Absolute,
        CheckBox_Selected_ConnectedToTrack_Relative, b);
    defaults(b, [D](TZRL_SetParametersStatus& S) { S.ConnectedToObject = D.ConnectedToObject; });
    // The spin edit cannot express "no link": it is disabled and shows 0 then, and 0 is a real
    // offset meaning the object itself. The state therefore needs a box of its own.
    CheckBox_ConnectToObject_Used = new QCheckBox(QStringLiteral("Connected"), SpinEdit_ConnectToObject->parentWidget());
    CheckBox_ConnectToObject_Used->setObjectName(QStringLiteral("CheckBox_ConnectToObject_Used"));
    CheckBox_ConnectToObject_Used->setToolTip(QStringLiteral("Check, if you want to connect this object to another one..."));
    objectGrid->addWidget(CheckBox_ConnectToObject_Used, 1, 0);
    linkGroup(page, pageWidget, QStringLiteral("GroupBox_SceneConnection"), QStringLiteral("Object is part of scene"),
              QStringLiteral("SpinEdit_ConnectToScene"), QStringLiteral("Label_ConnectToSceneInfo"),
              QStringLiteral("Button_Default_ConnectToScene"), QStringLiteral("CheckBox_Selected_ConnectedToScene"),
              SpinEdit_ConnectToScene, Label_ConnectToSceneInfo, CheckBox_Selected_ConnectedToScene_Absolute,
              CheckBox_Selected_ConnectedToScene_Relative, b);
    defaults(b, [D](TZRL_SetParametersStatus& S) { S.ConnectedToScene = D.ConnectedToScene; });
    linkGroup(page, pageWidget, QStringLiteral("GroupBox_ConnectedShaderUsesScene"),
              QStringLiteral("Shader uses additional scene"), QStringLiteral("SpinEdit_ConnectedShaderUsesScene"),
              QStringLiteral("Label_ConnectedShaderUsesSceneInfo"), QStringLiteral("Button_Default_ConnectedShaderUsesScene"),
              QStringLiteral("CheckBox_Selected_ConnectedShaderUsesScene"), SpinEdit_ConnectedShaderUsesScene,
              Label_ConnectedShaderUsesSceneInfo, CheckBox_Selected_ConnectedShaderUsesScene_Absolute,
              CheckBox_Selected_ConnectedShaderUsesScene_Relative, b);
    defaults(b, [D](TZRL_SetParametersStatus& S) { S.ConnectedShaderUsesScene = D.ConnectedShaderUsesScene; });
    QGridLayout* rtGrid = linkGroup(
        page, pageWidget, QStringLiteral("GroupBox_Rendertarget_Object"), QStringLiteral("Draw to Rendertarget of object"),
        QStringLiteral("SpinEdit_Rendertarget_Object"), QStringLiteral("Label_ConnectToRendertargetInfo"),
        QStringLiteral("Button_Default_RendertargetObject"), QStringLiteral("CheckBox_Selected_Rendertarget_Object"),
        SpinEdit_Rendertarget_Object, Label_ConnectToRendertargetInfo, CheckBox_Selected_Rendertarget_Object_Absolute,
        CheckBox_Selected_Rendertarget_Object_Relative, b);
    SpinEdit_Rendertarget_Object->setToolTip(QStringLiteral("Relative address of device to render to (0 = Screen)"));
    // Device and texture level form one setting, since the level says which texture of that device
    // is drawn into; they are reset together and also written together by DoUpdateToCommand.
    defaults(b, [D](TZRL_SetParametersStatus& S) {
        S.Rendertarget_RelativeDevice = D.Rendertarget_RelativeDevice;
        S.Rendertarget_RelativeDevice_Nr = D.Rendertarget_RelativeDevice_Nr;
        S.Rendertarget_TextureLevel = D.Rendertarget_TextureLevel;
    });
    rtGrid->addWidget(new QLabel(QStringLiteral("Texture level:"), SpinEdit_Rendertarget_Object->parentWidget()), 1, 0);
    SpinEdit_Rendertarget_TexLevel = Spin(QStringLiteral("SpinEdit_Rendertarget_TexLevel"),
                                          SpinEdit_Rendertarget_Object->parentWidget(), 0, 2);
    SpinEdit_Rendertarget_TexLevel->setToolTip(
        QStringLiteral("0 = Image, 1 = mask1 (This level must be set to rendertarget in the referenced object)"));
    rtGrid->addWidget(SpinEdit_Rendertarget_TexLevel, 1, 1);
    CheckBox_Rendertarget_FitBaseAspectRatio =
        new QCheckBox(QStringLiteral("Fit base aspect ratio to rendertarget"), pageWidget);
    CheckBox_Rendertarget_FitBaseAspectRatio->setObjectName(QStringLiteral("CheckBox_Rendertarget_FitBaseAspectRatio"));
    CheckBox_Rendertarget_FitBaseAspectRatio->setToolTip(QStringLiteral(
        "Try to fit own load-object commands base aspect ratio to referenced rendertarget (if there is one...)"));
    page->addWidget(CheckBox_Rendertarget_FitBaseAspectRatio);
    page->addStretch(1);

    // The link spin edits write while the user types, never while a command
    // is loaded or the values are shown.
    auto linkSpin = [this](QSpinBox* SpinBox, int32_t TZRL_SetParametersStatus::*Field) {
        connect(SpinBox, &QSpinBox::valueChanged, this, [this, SpinBox, Field](int Value) {
            // Three cases must not write: a command being loaded, the window showing its values,
            // and a field just emptied, where the spin edit would report a number the user did not
            // type. After an accepted value the redraw updates the label: with own address 10,
            // typing -3 shows "= device[7]".
            if (DisableUpdateToProject() || FShowing || SpinBox->text().isEmpty())
                return;
            NewSetParametersStatus.*Field = Value;
            Force_Alles_Anzeigen();
        });
    };
    linkSpin(SpinEdit_ConnectToObject, &TZRL_SetParametersStatus::ConnectedToObject);
    linkSpin(SpinEdit_ConnectToScene, &TZRL_SetParametersStatus::ConnectedToScene);
    linkSpin(SpinEdit_ConnectedShaderUsesScene, &TZRL_SetParametersStatus::ConnectedShaderUsesScene);
    linkSpin(SpinEdit_Rendertarget_Object, &TZRL_SetParametersStatus::Rendertarget_RelativeDevice);
    linkSpin(SpinEdit_Rendertarget_TexLevel, &TZRL_SetParametersStatus::Rendertarget_TextureLevel);
    connect(CheckBox_ConnectToObject_Used, &QCheckBox::clicked, this, [this] {
        if (DisableUpdateToProject())
            return;
        // Ticking takes over the number in the spin edit, which is 0 after an unconnected state
        // was shown, so the link first points at the object itself and the user then picks the
        // target. Unticking stores NoDevice. The redraw enables or disables the spin edit to
        // match.
        NewSetParametersStatus.ConnectedToObject =
            CheckBox_ConnectToObject_Used->isChecked() ? SpinEdit_ConnectToObject->value() : NoDevice;
        Force_Alles_Anzeigen();
    });

    // ----- Drawing -----
    page = AddPage(QStringLiteral("Drawing"), pageWidget);
    pageWidget->setObjectName(QStringLiteral("TabSheet_DrawOrder"));
    QGroupBox* g = group(QStringLiteral("GroupBox_DrawOrder"),
                         QStringLiteral("Draw order   (Tracks with lower value are drawn first)"), pageWidget);
    auto* row = new QHBoxLayout(g);
    SpinEdit_DrawOrder = Spin(QStringLiteral("SpinEdit_DrawOrder"), g, -1000000, 1000000);
    b = DefaultButton(QStringLiteral("Button_DrawOrderDefaultValue"), g, QStringLiteral("0"));
    defaults(b, [D](TZRL_SetParametersStatus& S) { S.DrawOrder = D.DrawOrder; });
    CheckBox_Selected_DrawOrder_Absolute = SelectedBox(QStringLiteral("CheckBox_Selected_DrawOrder_Absolute"), g,
                                                       QStringLiteral("Set this draw order for all selected commands"),
                                                       QStringLiteral("abs."));
    CheckBox_Selected_DrawOrder_Relative = SelectedBox(QStringLiteral("CheckBox_Selected_DrawOrder_Relative"), g,
                                                       QStringLiteral("Change draw order relative for all selected commands"),
                                                       QStringLiteral("rel."));
    PairBoxes(CheckBox_Selected_DrawOrder_Absolute, CheckBox_Selected_DrawOrder_Relative);
    row->addWidget(SpinEdit_DrawOrder, 1);
    row->addWidget(b);
    row->addWidget(CheckBox_Selected_DrawOrder_Absolute, 0, Qt::AlignTop | Qt::AlignRight);
    row->addWidget(CheckBox_Selected_DrawOrder_Relative, 0, Qt::AlignTop | Qt::AlignRight);
    page->addWidget(g);
    // The signal's number is not passed on; the slot needs the text as well and reads both from
    // the spin edit.
    connect(SpinEdit_DrawOrder, &QSpinBox::valueChanged, this, [this] { SpinEdit_DrawOrderChange(); });
    auto radioGroup = [&](const QString& Name, const QString& Caption, QButtonGroup*& Items, QCheckBox*& Box,
                          const QString& BoxName, int32_t Count) {
        // The ids 0 to Count - 1 are the numeric values of the enum that the handlers cast back
        // to, so the name table has to follow the enum's order. The buttons have no captions yet;
        // FillLists sets them.
        QGroupBox* rg = group(Name, Caption, pageWidget);
        auto* grid = new QGridLayout(rg);
        Items = new QButtonGroup(rg);
        for (int32_t i = 0; i < Count; ++i) {
            auto* radio = new QRadioButton(rg);
            Items->addButton(radio, i);
            grid->addWidget(radio, i, 0);
        }
        Box = SelectedBox(BoxName, rg);
        grid->addWidget(Box, 0, 1, Qt::AlignTop | Qt::AlignRight);
        grid->setColumnStretch(0, 1);
        page->addWidget(rg);
        return rg;
    };
    RadioGroup_DrawingMethod = radioGroup(QStringLiteral("RadioGroup_DrawingMethod"), QStringLiteral("Drawing method"),
                                          RadioGroup_DrawingMethod_Items, CheckBox_Selected_DrawMethod,
                                          QStringLiteral("CheckBox_Selected_DrawMethod"), int32_t(DrawMethodNames.size()));
    RadioGroup_DrawingFillMode = radioGroup(QStringLiteral("RadioGroup_DrawingFillMode"), QStringLiteral("Fillmode"),
                                            RadioGroup_DrawingFillMode_Items, CheckBox_Selected_DrawingFillMode,
                                            QStringLiteral("CheckBox_Selected_DrawingFillMode"),
                                            int32_t(DrawFillModeNames.size()));
    // idClicked is emitted for a user's click and not for setChecked, so Alles_Anzeigen can tick
    // the right button without a signal blocker and without writing the value back.
    connect(RadioGroup_DrawingMethod_Items, &QButtonGroup::idClicked, this,
            [this](int Id) { NewSetParametersStatus.DrawMethod = TDrawMethod(Id); });
    connect(RadioGroup_DrawingFillMode_Items, &QButtonGroup::idClicked, this,
            [this](int Id) { NewSetParametersStatus.DrawFillMode = TDrawFillMode(Id); });
    g = group(QStringLiteral("GroupBox1"), QStringLiteral("Rendertarget clearing"), pageWidget);
    row = new QHBoxLayout(g);
    CheckBox_ClearRendertargetEnabled = new QCheckBox(QStringLiteral("Clear rendertarget(s) each frame (Default: ON)"), g);
    CheckBox_ClearRendertargetEnabled->setObjectName(QStringLiteral("CheckBox_ClearRendertargetEnabled"));
    CheckBox_ClearRendertargetEnabled->setToolTip(QStringLiteral(
        "If object has rendertarget(s): Clear it before drawing to (if any object draws to it at all)"));
    CheckBox_Selected_ClearRendertargetEnabled = SelectedBox(QStringLiteral("CheckBox_Selected_ClearRendertargetEnabled"), g);
    row->addWidget(CheckBox_ClearRendertargetEnabled, 1);
    row->addWidget(CheckBox_Selected_ClearRendertargetEnabled, 0, Qt::AlignTop | Qt::AlignRight);
    page->addWidget(g);
    page->addStretch(1);
    boolChanged(CheckBox_ClearRendertargetEnabled, &TZRL_SetParametersStatus::ClearRendertargetEnabled);

    // ----- Rotation order -----
    page = AddPage(QStringLiteral("Rotation order"), pageWidget);
    pageWidget->setObjectName(QStringLiteral("TabSheet_RotationOrder"));
    row = new QHBoxLayout();
    ListBox_RotationOrder = List(QStringLiteral("ListBox_RotationOrder"), pageWidget);
    b = DefaultButton(QStringLiteral("Button_RotationOrderDefaultValues"), pageWidget);
    defaults(b, [D](TZRL_SetParametersStatus& S) { S.RotationOrder = D.RotationOrder; });
    CheckBox_Selected_RotationOrder = SelectedBox(QStringLiteral("CheckBox_Selected_RotationOrder"), pageWidget);
    row->addWidget(ListBox_RotationOrder, 1);
    row->addWidget(b, 0, Qt::AlignTop);
    row->addWidget(CheckBox_Selected_RotationOrder, 0, Qt::AlignTop | Qt::AlignRight);
    page->addLayout(row);
    // Works like listChanged but has its own handler because the field is an enum and not an
    // int32_t. The row is cast straight to the enum, so RotationOrderNames has to list the names
    // in enum order.
    connect(ListBox_RotationOrder, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (Row >= 0)
            NewSetParametersStatus.RotationOrder = TRotationOrder(Row);
    });

    // The first row of a state page: the switch, its Default button and
    // the page's apply-to-selected box.
    auto stateRow = [&](QGridLayout* Grid, QCheckBox*& Flag, const QString& Name, const QString& Caption,
                        const QString& ButtonName, QCheckBox*& Box, const QString& BoxName) {
        // Fills row 0 of the grid; the caller continues at row 1. The switch and the apply box
        // come back through the reference parameters, while the button is returned so that the
        // caller can attach the default values of its own page.
        Flag = new QCheckBox(Caption, pageWidget);
        Flag->setObjectName(Name);
        QPushButton* button = DefaultButton(ButtonName, pageWidget);
        Box = SelectedBox(BoxName, pageWidget);
        Grid->addWidget(Flag, 0, 0);
        Grid->addWidget(button, 0, 1);
        Grid->addWidget(Box, 0, 2, Qt::AlignTop | Qt::AlignRight);
        return button;
    };

    // ----- Depth -----
    page = AddPage(QStringLiteral("Depth"), pageWidget);
    pageWidget->setObjectName(QStringLiteral("TabSheet_DepthTesting"));
    auto* grid = new QGridLayout();
    b = stateRow(grid, CheckBox_DepthTesting, QStringLiteral("CheckBox_DepthTesting"),
                 QStringLiteral("Depth-testing enabled"), QStringLiteral("Button_DepthTestingDefaultValues"),
                 CheckBox_Selected_Depth, QStringLiteral("CheckBox_Selected_Depth"));
    // The reset also covers ClearRendertargetEnabled, although its check box sits on the Drawing
    // page.
    defaults(b, [D](TZRL_SetParametersStatus& S) {
        S.ClearRendertargetEnabled = D.ClearRendertargetEnabled;
        S.DepthTestEnabled = D.DepthTestEnabled;
        S.ZBufferReadOnly = D.ZBufferReadOnly;
        S.ZBufferClearbefore = D.ZBufferClearbefore;
        S.ZBufferClearValue = D.ZBufferClearValue;
        S.DepthFunc = D.DepthFunc;
    });
    grid->addWidget(new QLabel(QStringLiteral("Depth function"), pageWidget), 1, 0);
    ListBox_DepthFunction = List(QStringLiteral("ListBox_DepthFunction"), pageWidget);
    grid->addWidget(ListBox_DepthFunction, 2, 0, 1, 3);
    page->addLayout(grid);
    g = group(QStringLiteral("GroupBox_ZBufferOptions"), QStringLiteral("Z-buffer options"), pageWidget);
    auto* zgrid = new QGridLayout(g);
    CheckBox_ZBufferReadOnly = new QCheckBox(QStringLiteral("Don\u00b4t modify z-buffer"), g);
    CheckBox_ZBufferReadOnly->setObjectName(QStringLiteral("CheckBox_ZBufferReadOnly"));
    CheckBox_ZBufferClearBefore = new QCheckBox(QStringLiteral("Clear z-buffer before drawing"), g);
    CheckBox_ZBufferClearBefore->setObjectName(QStringLiteral("CheckBox_ZBufferClearBefore"));
    MouseUpDownEdit_ZBufferClearValue = new TMouseUpDownEdit(g);
    MouseUpDownEdit_ZBufferClearValue->setObjectName(QStringLiteral("MouseUpDownEdit_ZBufferClearValue"));
    zgrid->addWidget(CheckBox_ZBufferReadOnly, 0, 0, 1, 2);
    zgrid->addWidget(CheckBox_ZBufferClearBefore, 1, 0, 1, 2);
    zgrid->addWidget(new QLabel(QStringLiteral("clear value (0..1)"), g), 2, 0);
    zgrid->addWidget(MouseUpDownEdit_ZBufferClearValue, 2, 1);
    page->addWidget(g);
    boolChanged(CheckBox_DepthTesting, &TZRL_SetParametersStatus::DepthTestEnabled);
    boolChanged(CheckBox_ZBufferReadOnly, &TZRL_SetParametersStatus::ZBufferReadOnly);
    boolChanged(CheckBox_ZBufferClearBefore, &TZRL_SetParametersStatus::ZBufferClearbefore);
    listChanged(ListBox_DepthFunction, &TZRL_SetParametersStatus::DepthFunc);
    // The guard keeps text that Alles_Anzeigen puts into the edit from being read back as if it
    // had been typed. Text that SceneEditorReadFloat rejects, such as a half-typed number, leaves
    // the last good value in the working copy.
    MouseUpDownEdit_ZBufferClearValue->OnChange = [this](QObject*) {
        if (FShowing)
            return;
        float v = 0;
        if (SceneEditorReadFloat(MouseUpDownEdit_ZBufferClearValue->text(), v))
            NewSetParametersStatus.ZBufferClearValue = v;
    };

    // ----- Alpha -----
    page = AddPage(QStringLiteral("Alpha"), pageWidget);
    pageWidget->setObjectName(QStringLiteral("TabSheet_AlphaTest"));
    grid = new QGridLayout();
    b = stateRow(grid, CheckBox_AlphaTesting, QStringLiteral("CheckBox_AlphaTesting"),
                 QStringLiteral("Alpha-testing enabled"), QStringLiteral("Button_AlphaTestingDefaultValues"),
                 CheckBox_Selected_AlphaTesting, QStringLiteral("CheckBox_Selected_AlphaTesting"));
    // While this box is ticked, Alles_Anzeigen disables the manual alpha-testing switch. Its value
    // is kept, so it is there again when the automatic mode is turned off.
    CheckBox_AutoAlphaTesting = new QCheckBox(QStringLiteral("Automatic Alpha testing"), pageWidget);
    CheckBox_AutoAlphaTesting->setObjectName(QStringLiteral("CheckBox_AutoAlphaTesting"));
    CheckBox_AutoAlphaTesting->setToolTip(
        QStringLiteral("Enable Alpha-testing, if (ALPHA-channel <> 0), disable it if (ALPHA = 0)"));
    defaults(b, [D](TZRL_SetParametersStatus& S) {
        S.AlphaTestEnabled = D.AlphaTestEnabled;
        S.AlphaFunc = D.AlphaFunc;
        S.AutoAlphaTestEnabled = D.AutoAlphaTestEnabled;
    });
    grid->addWidget(CheckBox_AutoAlphaTesting, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Alpha function"), pageWidget), 2, 0);
    ListBox_AlphaFunction = List(QStringLiteral("ListBox_AlphaFunction"), pageWidget);
    grid->addWidget(ListBox_AlphaFunction, 3, 0, 1, 3);
    page->addLayout(grid);
    boolChanged(CheckBox_AlphaTesting, &TZRL_SetParametersStatus::AlphaTestEnabled);
    boolChanged(CheckBox_AutoAlphaTesting, &TZRL_SetParametersStatus::AutoAlphaTestEnabled);
    listChanged(ListBox_AlphaFunction, &TZRL_SetParametersStatus::AlphaFunc);

    // ----- Image and mask textures -----
    auto stagePage = [&](const QString& Caption, const QString& PageName, const QString& P, TStageControls& C) {
        // Builds the same set of groups for the image page and the mask page; P is the part that
        // differs in the object names, and C receives the controls. The image page stands for
        // texture stage 0. The mask page serves two stages with one set of controls, so which
        // stage it edits depends on the mask combo box.
        page = AddPage(Caption, pageWidget);
        pageWidget->setObjectName(PageName);
        const QString stageName = P == QLatin1String("Image") ? QStringLiteral("Image") : QStringLiteral("Mask");
        if (stageName == QLatin1String("Mask")) {
            auto* stageRow = new QHBoxLayout();
            stageRow->addWidget(new QLabel(QStringLiteral("Stage:"), pageWidget));
            ComboBox_MaskNumber = Combo(QStringLiteral("ComboBox_MaskNumber"), pageWidget);
            stageRow->addWidget(ComboBox_MaskNumber, 1);
            page->addLayout(stageRow);
        }
        QGroupBox* filter = group(QStringLiteral("GroupBox_") + P + QStringLiteral("Filter"),
                                  QStringLiteral("Texture-filter"), pageWidget);
        auto* fg = new QGridLayout(filter);
        C.FilterMIN = Combo(QStringLiteral("ComboBox_") + P + QStringLiteral("FilterMIN"), filter,
                            QStringLiteral("Filter-method used if one pixel of the mask is smaller than one pixel of "
                                           "the screen (minimization)"));
        C.FilterMAG = Combo(QStringLiteral("ComboBox_") + P + QStringLiteral("FilterMAG"), filter,
                            QStringLiteral("Filter-method used if one pixel of the mask is greater than one pixel of "
                                           "the screen (magnification)"));
        C.FilterMIP = Combo(QStringLiteral("ComboBox_") + P + QStringLiteral("FilterMIP"), filter,
                            QStringLiteral("Mipmapping-method used if mipmaps are available"));
        // A first range only; FillLists raises the upper end when the device offers more than 16.
        C.MaxAnisotropy = Spin(QStringLiteral("SpinEdit_") + P + QStringLiteral("MaxAnisotropy"), filter, 1, 16);
        C.Selected_TexFilter = SelectedBox(QStringLiteral("CheckBox_Selected_") + P + QStringLiteral("TexFilter"), filter);
        QPushButton* fd = DefaultButton(QStringLiteral("Button_") + P + QStringLiteral("TextureFilterDefaultValues"), filter);
        fg->addWidget(new QLabel(QStringLiteral("MIN"), filter), 0, 0);
        fg->addWidget(C.FilterMIN, 0, 1);
        fg->addWidget(new QLabel(QStringLiteral("MAG"), filter), 1, 0);
        fg->addWidget(C.FilterMAG, 1, 1);
        fg->addWidget(new QLabel(QStringLiteral("MIP"), filter), 2, 0);
        fg->addWidget(C.FilterMIP, 2, 1);
        fg->addWidget(new QLabel(QStringLiteral("Max. anisotropy"), filter), 3, 0);
        fg->addWidget(C.MaxAnisotropy, 3, 1);
        fg->addWidget(fd, 0, 2);
        fg->addWidget(C.Selected_TexFilter, 0, 3, Qt::AlignTop | Qt::AlignRight);
        fg->setColumnStretch(1, 1);
        page->addWidget(filter);
        QGroupBox* addressing = group(QStringLiteral("GroupBox_") + P + QStringLiteral("Addressing"),
                                      QStringLiteral("Texture-addressing"), pageWidget);
        auto* ag = new QGridLayout(addressing);
        C.AddressingU = Combo(QStringLiteral("ComboBox_") + P + QStringLiteral("TextureAddressingU"), addressing);
        C.AddressingV = Combo(QStringLiteral("ComboBox_") + P + QStringLiteral("TextureAddressingV"), addressing);
        C.Selected_TexAddressing =
            SelectedBox(QStringLiteral("CheckBox_Selected_") + P + QStringLiteral("TexAddressing"), addressing);
        QPushButton* ad = DefaultButton(P == QLatin1String("Image") ? QStringLiteral("Button1")
                                                                    : QStringLiteral("Button_MaskTextureAddressingDefaultValues"),
                                        addressing);
        ag->addWidget(new QLabel(QStringLiteral("U (X)"), addressing), 0, 0);
        ag->addWidget(C.AddressingU, 0, 1);
        ag->addWidget(new QLabel(QStringLiteral("V (Y)"), addressing), 1, 0);
        ag->addWidget(C.AddressingV, 1, 1);
        ag->addWidget(ad, 0, 2);
        ag->addWidget(C.Selected_TexAddressing, 0, 3, Qt::AlignTop | Qt::AlignRight);
        ag->setColumnStretch(1, 1);
        page->addWidget(addressing);
        QGroupBox* operation = group(QStringLiteral("GroupBox_") + P + QStringLiteral("Operation"),
                                     QStringLiteral("Texture-operation"), pageWidget);
        auto* og = new QGridLayout(operation);
        // Pairs the name part of a combo box with the member that holds it. The captions below run
        // in the same order and share the index: entry 3 is AlphaOp, gets the caption "alpha op."
        // and sits in grid row 3. A new entry has to go into both arrays, and the loop bound of 6
        // has to follow.
        const std::pair<const char*, QComboBox* TStageControls::*> ops[] = {
            {"ColorOp", &TStageControls::ColorOp},     {"ColorArg1", &TStageControls::ColorArg1},
            {"ColorArg2", &TStageControls::ColorArg2}, {"AlphaOp", &TStageControls::AlphaOp},
            {"AlphaArg1", &TStageControls::AlphaArg1}, {"AlphaArg2", &TStageControls::AlphaArg2}};
        const char* captions[] = {"color op.", "color arg. 1", "color arg. 2", "alpha op.", "alpha arg. 1", "alpha arg. 2"};
        for (int i = 0; i < 6; ++i) {
            C.*(ops[i].second) = Combo(QStringLiteral("ComboBox_") + P + QLatin1String(ops[i].first), operation);
            og->addWidget(new QLabel(QLatin1String(captions[i]), operation), i, 0);
            og->addWidget(C.*(ops[i].second), i, 1);
        }
        C.Selected_TexOperation =
            SelectedBox(QStringLiteral("CheckBox_Selected_") + P + QStringLiteral("TexOperation"), operation);
        QPushButton* od = DefaultButton(QStringLiteral("Button_") + P + QStringLiteral("TextureOperationDefaultValues"),
                                        operation);
        og->addWidget(od, 0, 2);
        og->addWidget(C.Selected_TexOperation, 0, 3, Qt::AlignTop | Qt::AlignRight);
        og->setColumnStretch(1, 1);
        page->addWidget(operation);
        QGroupBox* gen = group(QStringLiteral("GroupBox_") + P + QStringLiteral("AutoTexCoordGen"),
                               QStringLiteral("Auto. texture-coordinate-generation"), pageWidget);
        auto* gg = new QHBoxLayout(gen);
        C.AutoTexCoordGen = Combo(QStringLiteral("ComboBox_") + P + QStringLiteral("_AutoTexCoordGen"), gen);
        C.Selected_AutoTexCoordGen =
            SelectedBox(QStringLiteral("CheckBox_Selected_") + P + QStringLiteral("_AutoTexCoordGen"), gen);
        gg->addWidget(C.AutoTexCoordGen, 1);
        gg->addWidget(C.Selected_AutoTexCoordGen, 0, Qt::AlignTop | Qt::AlignRight);
        page->addWidget(gen);
        QGroupBox* coords = group(QStringLiteral("GroupBox_") + P + QStringLiteral("CoordinateDevice"),
                                  P == QLatin1String("Image") ? QStringLiteral("Stage 0 coordinates")
                                                              : QStringLiteral("Coordinates"),
                                  pageWidget);
        auto* cg = new QGridLayout(coords);
        C.CoordinateDevice = new QCheckBox(QStringLiteral("Used"), coords);
        C.CoordinateDevice->setObjectName(QStringLiteral("CheckBox_") + P + QStringLiteral("CoordinateDevice"));
        C.CoordinateDeviceToUse =
            Spin(QStringLiteral("SpinEdit_") + P + QStringLiteral("CoordinateDeviceToUse"), coords, -LastDeviceAddress,
                 LastDeviceAddress);
        C.CoordinateDeviceToUse->setToolTip(
            QStringLiteral("Select the relative address of the device to use the mask-coordinates from"));
        C.CoordinateDeviceInfo = new QLabel(coords);
        C.CoordinateDeviceInfo->setObjectName(QStringLiteral("Label_") + P + QStringLiteral("CoordinateDeviceInfo"));
        const QString pairName = QStringLiteral("CheckBox_Selected_") + P + QStringLiteral("CoordinateDeviceToUse");
        C.Selected_CoordinateDeviceToUse_Absolute =
            SelectedBox(pairName + QStringLiteral("_Absolute"), coords,
                        QStringLiteral("Set absolute destination address for all selected commands"), QStringLiteral("abs."));
        C.Selected_CoordinateDeviceToUse_Relative = SelectedBox(
            pairName + QStringLiteral("_Relative"), coords, QStringLiteral("Set relative address for all selected commands"),
            QStringLiteral("rel."));
        PairBoxes(C.Selected_CoordinateDeviceToUse_Absolute, C.Selected_CoordinateDeviceToUse_Relative);
        cg->addWidget(C.CoordinateDevice, 0, 0);
        cg->addWidget(C.CoordinateDeviceToUse, 0, 1);
        cg->addWidget(C.CoordinateDeviceInfo, 0, 2);
        cg->addWidget(C.Selected_CoordinateDeviceToUse_Absolute, 0, 3, Qt::AlignTop | Qt::AlignRight);
        cg->addWidget(C.Selected_CoordinateDeviceToUse_Relative, 1, 3, Qt::AlignTop | Qt::AlignRight);
        cg->setColumnStretch(2, 1);
        page->addWidget(coords);
        page->addStretch(1);

        // C refers to the form's own member Image or Mask, so this pointer stays valid as long as
        // the form does and can be captured by handlers that outlive the call.
        TStageControls* controls = &C;
        const bool image = P == QLatin1String("Image");
        // Asked when a handler runs and not when it is connected, because MaskStage changes with
        // the mask combo box. It is the index into the per-stage arrays: 0 for the image, 1 or 2
        // for the mask now shown.
        auto stageOf = [this, image] { return image ? 0 : MaskStage; };
        connect(fd, &QPushButton::clicked, this, [this, D, stageOf] {
            const size_t s = size_t(stageOf());
            NewSetParametersStatus.TexFilterMIN[s] = D.TexFilterMIN[s];
            NewSetParametersStatus.TexFilterMAG[s] = D.TexFilterMAG[s];
            NewSetParametersStatus.MaxAnisotropy[s] = D.MaxAnisotropy[s];
            Alles_Anzeigen();
        });
        // Resets the addressing of the stage shown at the moment of the click. With the second
        // mask selected, index 2 of the arrays changes and the first mask keeps its values.
        connect(ad, &QPushButton::clicked, this, [this, D, stageOf] {
            const size_t s = size_t(stageOf());
            NewSetParametersStatus.TexAddressU[s] = D.TexAddressU[s];
            NewSetParametersStatus.TexAddressV[s] = D.TexAddressV[s];
            Alles_Anzeigen();
        });
        connect(od, &QPushButton::clicked, this, [this, D, stageOf] {
            const size_t s = size_t(stageOf());
            auto& N = NewSetParametersStatus;
            N.TexColorOp[s] = D.TexColorOp[s];
            N.TexColorArg1[s] = D.TexColorArg1[s];
            N.TexColorArg2[s] = D.TexColorArg2[s];
            N.TexAlphaOp[s] = D.TexAlphaOp[s];
            N.TexAlphaArg1[s] = D.TexAlphaArg1[s];
            N.TexAlphaArg2[s] = D.TexAlphaArg2[s];
            Alles_Anzeigen();
        });
        // activated is emitted when the user picks an entry and not when SelectItem sets one, so
        // showing a stage does not start a read. One handler serves the twelve boxes, as
        // UpdateImageSection reads complete stages anyway.
        for (QComboBox* box : {C.FilterMIN, C.FilterMAG, C.FilterMIP, C.AddressingU, C.AddressingV, C.ColorOp,
                               C.ColorArg1, C.ColorArg2, C.AlphaOp, C.AlphaArg1, C.AlphaArg2, C.AutoTexCoordGen})
            connect(box, &QComboBox::activated, this, [this, box] { UpdateImageSection(box); });
        // Stores the number without a redraw, since no label or other control depends on it. The
        // cast is harmless because the range starts at 1.
        connect(C.MaxAnisotropy, &QSpinBox::valueChanged, this, [this, stageOf, controls](int Value) {
            if (!FShowing && !DisableUpdateToProject())
                NewSetParametersStatus.MaxAnisotropy[size_t(stageOf())] = uint32_t(Value);
            (void)controls;
        });
        connect(C.CoordinateDeviceToUse, &QSpinBox::valueChanged, this, [this, stageOf, controls](int Value) {
            // An emptied field is ignored as in linkSpin, so deleting the old number before typing
            // a new one does not store a link in between.
            if (FShowing || DisableUpdateToProject() || controls->CoordinateDeviceToUse->text().isEmpty())
                return;
            NewSetParametersStatus.UsedMaskCoords[size_t(stageOf())] = Value;
            Force_Alles_Anzeigen();
        });
        connect(C.CoordinateDevice, &QCheckBox::clicked, this, [this, stageOf, controls] {
            if (DisableUpdateToProject())
                return;
            // The same switch as for the object connection: ticked takes the number from the spin
            // edit, unticked stores NoDevice for this stage.
            NewSetParametersStatus.UsedMaskCoords[size_t(stageOf())] =
                controls->CoordinateDevice->isChecked() ? controls->CoordinateDeviceToUse->value() : NoDevice;
            Force_Alles_Anzeigen();
        });
    };
    stagePage(QStringLiteral("Image-texture"), QStringLiteral("TabSheet_ImageTextureSettings"), QStringLiteral("Image"),
              Image);
    stagePage(QStringLiteral("Mask-texture(s)"), QStringLiteral("TabSheet_MaskTextureSettings"), QStringLiteral("Mask"),
              Mask);
    // The mask combo box exists only after the mask page was built, so this connection has to stay
    // behind both stagePage calls.
    connect(ComboBox_MaskNumber, &QComboBox::activated, this, [this] { ComboBox_MaskNumberChange(); });

    // ----- Blending -----
    page = AddPage(QStringLiteral("Blending"), pageWidget);
    pageWidget->setObjectName(QStringLiteral("TabSheet_Blending"));
    grid = new QGridLayout();
    b = stateRow(grid, CheckBox_Blending, QStringLiteral("CheckBox_Blending"), QStringLiteral("Blending enabled"),
                 QStringLiteral("Button_BlendingDefaultValues"), CheckBox_Selected_Blending,
                 QStringLiteral("CheckBox_Selected_Blending"));
    // Switch, source and destination are reset as one group, since the two factors have a meaning
    // only as a pair.
    defaults(b, [D](TZRL_SetParametersStatus& S) {
        S.BlendModeEnabled = D.BlendModeEnabled;
        S.BlendSourceFunc = D.BlendSourceFunc;
        S.BlendDestFunc = D.BlendDestFunc;
    });
    grid->addWidget(new QLabel(QStringLiteral("Source"), pageWidget), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Destination"), pageWidget), 1, 1);
    ListBox_BlendFuncSource = List(QStringLiteral("ListBox_BlendFuncSource"), pageWidget);
    ListBox_BlendFuncDest = List(QStringLiteral("ListBox_BlendFuncDest"), pageWidget);
    grid->addWidget(ListBox_BlendFuncSource, 2, 0);
    grid->addWidget(ListBox_BlendFuncDest, 2, 1, 1, 2);
    page->addLayout(grid);
    boolChanged(CheckBox_Blending, &TZRL_SetParametersStatus::BlendModeEnabled);
    listChanged(ListBox_BlendFuncSource, &TZRL_SetParametersStatus::BlendSourceFunc);
    listChanged(ListBox_BlendFuncDest, &TZRL_SetParametersStatus::BlendDestFunc);

    // ----- Modifiers and lights -----
    auto linkListPage = [&](const QString& Caption, const QString& PageName, const QString& P,
                            const QString& AvailableCaption, QListWidget*& Available, QListWidget*& Used,
                            QLabel*& Info, QCheckBox*& Abs, QCheckBox*& Rel) {
        // Builds a page with the possible links on the left and the chosen ones on the right. The
        // buttons change only the rows of the right list; neither the working copy nor the command
        // follows until DoUpdateToCommand parses those rows. The order of the rows is the order in
        // which the links are stored.
        page = AddPage(Caption, pageWidget);
        pageWidget->setObjectName(PageName);
        auto* lg = new QGridLayout();
        lg->addWidget(new QLabel(AvailableCaption, pageWidget), 0, 0);
        Info = new QLabel(pageWidget);
        Info->setObjectName(QStringLiteral("Label_Used") + P + QStringLiteral("Info"));
        lg->addWidget(Info, 0, 2);
        Available = List(QStringLiteral("ListBox_Available") + P, pageWidget);
        Used = List(QStringLiteral("ListBox_Used") + P, pageWidget);
        auto* buttons = new QVBoxLayout();
        const QString prefix = QStringLiteral("BitBtn_") + P;
        auto* use = DefaultButton(prefix + QStringLiteral("_UseSelected"), pageWidget, QStringLiteral("--->"));
        auto* unuse = DefaultButton(prefix + QStringLiteral("_UnUseSelected"), pageWidget, QStringLiteral("<---"));
        auto* up = DefaultButton(P == QLatin1String("Lights") ? prefix + QStringLiteral("_Selected_Up")
                                                              : prefix + QStringLiteral("_SelectedUp"),
                                 pageWidget, QStringLiteral("UP"));
        auto* down = DefaultButton(P == QLatin1String("Lights") ? prefix + QStringLiteral("_Selected_Down")
                                                                : prefix + QStringLiteral("_SelectedDown"),
                                   pageWidget, QStringLiteral("DOWN"));
        for (QPushButton* button : {use, unuse, up, down})
            buttons->addWidget(button);
        buttons->addStretch(1);
        lg->addWidget(Available, 1, 0);
        lg->addLayout(buttons, 1, 1);
        lg->addWidget(Used, 1, 2);
        Abs = SelectedBox(QStringLiteral("CheckBox_Selected_") + P + QStringLiteral("_Absolute"), pageWidget,
                          QStringLiteral("Set absolute destination address for all selected commands"),
                          QStringLiteral("absolute"));
        Rel = SelectedBox(QStringLiteral("CheckBox_Selected_") + P + QStringLiteral("_Relative"), pageWidget,
                          QStringLiteral("Set relative address for all selected commands"), QStringLiteral("relative"));
        PairBoxes(Abs, Rel);
        auto* boxes = new QHBoxLayout();
        boxes->addStretch(1);
        boxes->addWidget(Abs);
        boxes->addWidget(Rel);
        lg->addLayout(boxes, 2, 0, 1, 3);
        page->addLayout(lg, 1);
        // The parameters are references to pointers. The handlers capture these plain copies,
        // which need nothing from this call once it has returned.
        QListWidget* available = Available;
        QListWidget* used = Used;
        connect(use, &QPushButton::clicked, this, [this, available, used] { UseSelected(available, used); });
        connect(available, &QListWidget::itemDoubleClicked, this, [this, available, used] { UseSelected(available, used); });
        connect(unuse, &QPushButton::clicked, this, [this, used] { UnUseSelected(used); });
        connect(used, &QListWidget::itemDoubleClicked, this, [this, used] { UnUseSelected(used); });
        // UP is a step of -1 and DOWN a step of +1 in row numbers, as row 0 is at the top.
        connect(up, &QPushButton::clicked, this, [this, used] { MoveListRow(used, -1); });
        connect(down, &QPushButton::clicked, this, [this, used] { MoveListRow(used, 1); });
    };
    linkListPage(QStringLiteral("Modifiers"), QStringLiteral("TabSheet_Modifiers"), QStringLiteral("Modifiers"),
                 QStringLiteral("Available modifiers:"), ListBox_AvailableModifiers, ListBox_UsedModifiers,
                 Label_UsedModifiersInfo, CheckBox_Selected_Modifiers_Absolute, CheckBox_Selected_Modifiers_Relative);
    linkListPage(QStringLiteral("Lights"), QStringLiteral("TabSheet_Lights"), QStringLiteral("Lights"),
                 QStringLiteral("Available lights:"), ListBox_AvailableLights, ListBox_UsedLights, Label_UsedLightsInfo,
                 CheckBox_Selected_Lights_Absolute, CheckBox_Selected_Lights_Relative);
    // page and pageWidget still stand for the Lights page here, so the shadow buttons and the two
    // flag rows below land on it. A page added in between would take them over.
    auto* shadows = new QHBoxLayout();
    auto* cs = DefaultButton(QStringLiteral("BitBtn_CS"), pageWidget, QStringLiteral("CS"));
    cs->setToolTip(QStringLiteral("Toggle: Object Casts Shadows from selected light"));
    auto* rs = DefaultButton(QStringLiteral("BitBtn_RS"), pageWidget, QStringLiteral("RS"));
    rs->setToolTip(QStringLiteral("Toggle: Object Receives Shadows from selected light"));
    // The text passed is both the mark put into the row and the mark DoUpdateToCommand looks for;
    // the two places have to use the same letters.
    connect(cs, &QPushButton::clicked, this, [this] { BitBtn_CSRS_Click(QStringLiteral("CS")); });
    connect(rs, &QPushButton::clicked, this, [this] { BitBtn_CSRS_Click(QStringLiteral("RS")); });
    shadows->addWidget(cs);
    shadows->addWidget(rs);
    shadows->addStretch(1);
    page->addLayout(shadows);
    auto flagRow = [&](QCheckBox*& Flag, const QString& Name, const QString& Caption, QCheckBox*& Box,
                       const QString& BoxName) {
        // The flags made here have no handler and no immediate copy in NewSetParametersStatus.
        // Loading a command sets the boxes, and the transfer reads their state directly.
        auto* fr = new QHBoxLayout();
        Flag = new QCheckBox(Caption, pageWidget);
        Flag->setObjectName(Name);
        Box = SelectedBox(BoxName, pageWidget);
        fr->addWidget(Flag, 1);
        fr->addWidget(Box, 0, Qt::AlignTop | Qt::AlignRight);
        page->addLayout(fr);
    };
    flagRow(CheckBox_FlatLights, QStringLiteral("CheckBox_FlatLights"), QStringLiteral("Object is flat"),
            CheckBox_Selected_FlatLights, QStringLiteral("CheckBox_Selected_FlatLights"));
    flagRow(CheckBox_CalcNormalVectorType, QStringLiteral("CheckBox_CalcNormalVectorType"),
            QStringLiteral("Light backside of the object"), CheckBox_Selected_CalcNormalVectorsType,
            QStringLiteral("CheckBox_Selected_CalcNormalVectorsType"));

    // ----- Fog -----
    page = AddPage(QStringLiteral("Fog"), pageWidget);
    pageWidget->setObjectName(QStringLiteral("TabSheet1"));
    g = group(QStringLiteral("GroupBox_Fog"), QStringLiteral("Select fog-device to use"), pageWidget);
    grid = new QGridLayout(g);
    CheckBox_FogDevice_Used = new QCheckBox(QStringLiteral("Use fog"), g);
    CheckBox_FogDevice_Used->setObjectName(QStringLiteral("CheckBox_FogDevice_Used"));
    CheckBox_FogDevice_Used->setToolTip(QStringLiteral("Check, if you want to use fog..."));
    SpinEdit_UsedFogDevice = Spin(QStringLiteral("SpinEdit_UsedFogDevice"), g, -LastDeviceAddress, LastDeviceAddress);
    SpinEdit_UsedFogDevice->setToolTip(QStringLiteral("Select a relative address for fog-device to use"));
    Label_FogDeviceInfo = new QLabel(g);
    Label_FogDeviceInfo->setObjectName(QStringLiteral("Label_FogDeviceInfo"));
    CheckBox_Selected_Fog_Absolute = SelectedBox(QStringLiteral("CheckBox_Selected_Fog_Absolute"), g,
                                                 QStringLiteral("Set absolute address to all selected commands"),
                                                 QStringLiteral("abs."));
    CheckBox_Selected_Fog_Relative = SelectedBox(QStringLiteral("CheckBox_Selected_Fog_Relative"), g,
                                                 QStringLiteral("Set relative index to all selected commands"),
                                                 QStringLiteral("rel."));
    PairBoxes(CheckBox_Selected_Fog_Absolute, CheckBox_Selected_Fog_Relative);
    grid->addWidget(CheckBox_FogDevice_Used, 0, 0);
    grid->addWidget(SpinEdit_UsedFogDevice, 0, 1);
    grid->addWidget(Label_FogDeviceInfo, 0, 2);
    grid->addWidget(CheckBox_Selected_Fog_Absolute, 0, 3, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(CheckBox_Selected_Fog_Relative, 1, 3, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(2, 1);
    page->addWidget(g);
    page->addStretch(1);
    // Uses the same guards and redraw as the other links; the label then shows the absolute
    // address of the fog device.
    linkSpin(SpinEdit_UsedFogDevice, &TZRL_SetParametersStatus::UsedFogDevice);
    connect(CheckBox_FogDevice_Used, &QCheckBox::clicked, this, [this] {
        if (DisableUpdateToProject())
            return;
        // Ticking stores the offset in the spin edit, unticking stores NoDevice, which
        // Alles_Anzeigen shows as "= no fog" with the spin edit disabled.
        NewSetParametersStatus.UsedFogDevice =
            CheckBox_FogDevice_Used->isChecked() ? SpinEdit_UsedFogDevice->value() : NoDevice;
        Force_Alles_Anzeigen();
    });
}

// Takes the typed draw order into the working copy and, while the "rel." box is ticked, also sums
// up by how much it moved. The sum is what DoUpdateToCommand adds to the commands, so several
// steps between two passes are not lost.
void TForm_QuovantaObjectSetParametersCommandEditor::SpinEdit_DrawOrderChange() {
    if (FShowing)
        return;
    const QString text = SpinEdit_DrawOrder->text();
    const int value = SpinEdit_DrawOrder->value();
    // The difference has to be taken before the new value is stored below. Typing 12 over 5 can
    // arrive as 1 and then 12: -4 and +11 add up to 7, just the distance from 5 to 12. Text that
    // does not end in a digit, such as a lone minus sign, adds nothing.
    if (CheckBox_Selected_DrawOrder_Relative->isChecked() && !text.isEmpty() && text.back().isDigit())
        DrawOrderRelativeChange += value - NewSetParametersStatus.DrawOrder;
    NewSetParametersStatus.DrawOrder = value;
}

// Clears the summed draw-order change once a pass is over. DoUpdateToCommand handles one command
// per call and leaves the sum alone; clearing it there would give the change to the first command
// and none to the rest, and not clearing it here would add it again in the next pass.
void TForm_QuovantaObjectSetParametersCommandEditor::AfterUpdateToCommands() {
    TForm_CustomSubTrackCommandEditor::AfterUpdateToCommands();
    DrawOrderRelativeChange = 0;
}

// Switches the mask page to the other mask. Entry 0 of the combo box is stage 1 and entry 1 is
// stage 2; without a current entry (-1) the clamp gives stage 1.
void TForm_QuovantaObjectSetParametersCommandEditor::ComboBox_MaskNumberChange() {
    const int32_t stage = std::clamp(ComboBox_MaskNumber->currentIndex() + 1, 1, 2);
    if (stage != MaskStage) {
        MaskStage = stage;
        // The ticks were given for the mask shown until now. Left on, they would send the values
        // of the newly shown mask to the selected commands without the user having asked for it.
        for (QCheckBox* box : {Mask.Selected_CoordinateDeviceToUse_Absolute, Mask.Selected_CoordinateDeviceToUse_Relative,
                               Mask.Selected_TexOperation, Mask.Selected_AutoTexCoordGen, Mask.Selected_TexFilter,
                               Mask.Selected_TexAddressing})
            box->setChecked(false);
    }
    // MaskStage has to be set by now, because the redraw uses it to pick the array index whose
    // values go into the controls.
    Alles_Anzeigen();
}

// The counterpart of ShowStage: copies the controls of one page into one stage of the working
// copy. Stage has to be the stage these controls show at the moment, otherwise the values of one
// mask would overwrite those of the other.
void TForm_QuovantaObjectSetParametersCommandEditor::ReadStage(const TStageControls& C, int32_t Stage) {
    auto& N = NewSetParametersStatus;
    const size_t s = size_t(Stage);
    auto read = [](QComboBox* Box, uint32_t& Field) {
        // A box without a current entry stands for a value that its table does not hold; the
        // stored value is kept then instead of being replaced by a cast -1.
        if (Box->currentIndex() >= 0)
            Field = uint32_t(Box->currentIndex());
    };
    read(C.FilterMIN, N.TexFilterMIN[s]);
    read(C.FilterMAG, N.TexFilterMAG[s]);
    read(C.FilterMIP, N.TexFilterMIP[s]);
    read(C.AddressingU, N.TexAddressU[s]);
    read(C.AddressingV, N.TexAddressV[s]);
    read(C.ColorOp, N.TexColorOp[s]);
    read(C.ColorArg1, N.TexColorArg1[s]);
    read(C.ColorArg2, N.TexColorArg2[s]);
    read(C.AlphaOp, N.TexAlphaOp[s]);
    read(C.AlphaArg1, N.TexAlphaArg1[s]);
    read(C.AlphaArg2, N.TexAlphaArg2[s]);
    read(C.AutoTexCoordGen, N.TexCoordOp[s]);
    N.MaxAnisotropy[s] = uint32_t(C.MaxAnisotropy->value());
    // The spin edit counts only while the box is ticked. Unticked, the 0 it shows must not be
    // stored, since that would link the stage to the object itself.
    N.UsedMaskCoords[s] = C.CoordinateDevice->isChecked() ? C.CoordinateDeviceToUse->value() : NoDevice;
}

// Reads both pages, not just the one the sender is on, which works because both show their stage
// of the working copy. After the redraw the changed box gets its own text as tool tip, so that a
// long entry can be read in a narrow box; a sender that is no combo box changes no tip.
void TForm_QuovantaObjectSetParametersCommandEditor::UpdateImageSection(QObject* Sender) {
    ReadStage(Image, 0);
    ReadStage(Mask, MaskStage);
    Alles_Anzeigen();
    if (auto* box = qobject_cast<QComboBox*>(Sender))
        box->setToolTip(box->currentText());
}

// Toggles a shadow mark in the selected light row. "-3 = device[7]" becomes "-3 = device[7] CS",
// and a second click takes the letters out again. The blank in front of them stays, which does not
// matter, because the transfer looks only for the leading number and the marks. Without a selected
// row nothing happens.
void TForm_QuovantaObjectSetParametersCommandEditor::BitBtn_CSRS_Click(const QString& Tag) {
    QListWidgetItem* item = ListBox_UsedLights->currentItem();
    if (!item)
        return;
    QString text = item->text();
    const int at = text.indexOf(Tag);
    if (at >= 0)
        text.remove(at, Tag.size());
    else
        text += QLatin1Char(' ') + Tag;
    item->setText(text);
}

// Swaps the selected row with its neighbour, Direction being -1 or 1. It does nothing at the ends
// of the list or without a selection; the latter needs its own test, since row -1 plus 1 would be
// the valid row 0.
void TForm_QuovantaObjectSetParametersCommandEditor::MoveListRow(QListWidget* List, int Direction) {
    const int row = List->currentRow();
    const int other = row + Direction;
    if (row < 0 || other < 0 || other >= List->count())
        return;
    // takeItem hands the item over to the caller and insertItem gives it back to the list, so
    // nothing is freed or copied. Selecting the new row lets repeated clicks carry the same item
    // further.
    QListWidgetItem* item = List->takeItem(row);
    List->insertItem(other, item);
    List->setCurrentRow(other);
}

// Appends a copy of the selected row's text. The row stays in the available list, so the same
// device can be added again. Moving the selection on by one lets repeated clicks add neighbouring
// addresses. The maximum number of links is not tested here; the transfer takes only the first
// rows up to it.
void TForm_QuovantaObjectSetParametersCommandEditor::UseSelected(QListWidget* Available, QListWidget* Used) {
    const int row = Available->currentRow();
    if (row < 0)
        return;
    Used->addItem(Available->item(row)->text());
    if (row + 1 < Available->count())
        Available->setCurrentRow(row + 1);
}

void TForm_QuovantaObjectSetParametersCommandEditor::UnUseSelected(QListWidget* Used) {
    const int row = Used->currentRow();
    if (row < 0)
        return;
    // A taken item belongs to the caller, so it has to be deleted here. The row that moves up is
    // selected next, or the new last one: after removing row 2 of three rows, row 1. For a list
    // that has become empty this gives -1, no selection.
    delete Used->takeItem(row);
    Used->setCurrentRow(std::min(row, Used->count() - 1));
}

// Refills the choices from the shared tables and adapts them to the device's limits. It does not
// restore the values shown before, so Alles_Anzeigen has to select the rows and entries
// afterwards. It runs on each loading of a command, as the limits may differ by then.
void TForm_QuovantaObjectSetParametersCommandEditor::FillLists(const TSetParametersDeviceLimits& Limits) {
    FillTable(ListBox_BlendFuncSource, BlendFuncSourceTable);
    FillTable(ListBox_BlendFuncDest, BlendFuncDestTable);
    FillTable(ListBox_DepthFunction, DepthFuncTable);
    FillTable(ListBox_AlphaFunction, AlphaFuncTable);
    {
        // The inner block ends the signal blocker as soon as the list is filled.
        const QSignalBlocker block(ListBox_RotationOrder);
        ListBox_RotationOrder->clear();
        for (const QString& name : RotationOrderNames)
            ListBox_RotationOrder->addItem(name);
    }
    for (TStageControls* c : {&Image, &Mask}) {
        FillTable(c->FilterMIN, TexFilterMINTable);
        FillTable(c->FilterMAG, TexFilterMAGTable);
        FillTable(c->FilterMIP, TexFilterMIPTable);
        FillTable(c->AddressingU, TexAddressTable);
        FillTable(c->AddressingV, TexAddressTable);
        FillTable(c->ColorOp, TexOpTable);
        FillTable(c->AlphaOp, TexOpTable);
        for (QComboBox* arg : {c->ColorArg1, c->ColorArg2, c->AlphaArg1, c->AlphaArg2})
            FillTable(arg, TexArgTable);
        FillTable(c->AutoTexCoordGen, TexCoordOpTable);
        // Changing a range can change the value and emit valueChanged, hence the blocker. With a
        // device limit of 8 the edit still goes up to 16 and the tool tip names 8; with a limit of
        // 32 it goes up to 32.
        const QSignalBlocker block(c->MaxAnisotropy);
        // The device's own limit is shown; 16 stays selectable on every
        // device (the renderer clamps to what the device offers).
        c->MaxAnisotropy->setRange(1, std::max(Limits.MaxAnisotropy, 16));
        c->MaxAnisotropy->setToolTip(QStringLiteral("Anisotropy level for texture-filter (if selected above),\r\n[1 = "
                                                    "disabled, maximum supported by current device = %1]")
                                         .arg(Limits.MaxAnisotropy));
    }
    // Puts the captions on the radio buttons by id. The test for a missing button covers a name
    // table longer than the number of buttons made in the constructor.
    auto radioItems = [](QButtonGroup* Items, const auto& Names) {
        for (size_t i = 0; i < Names.size(); ++i)
            if (QAbstractButton* b = Items->button(int(i)))
                b->setText(Names[i]);
    };
    radioItems(RadioGroup_DrawingMethod_Items, DrawMethodNames);
    radioItems(RadioGroup_DrawingFillMode_Items, DrawFillModeNames);
    const QSignalBlocker block(ComboBox_MaskNumber);
    ComboBox_MaskNumber->clear();
    // A mask beyond the device's texture count is marked but can still be chosen. With one texture
    // the entries read "Mask 1" and "! Mask 2".
    for (int i = 1; i <= 2; ++i)
        ComboBox_MaskNumber->addItem((Limits.MaxSimultaneousTextures < i ? QStringLiteral("! Mask ")
                                                                         : QStringLiteral("Mask ")) +
                                     QString::number(i));
}

// Shows one stage of the working copy in the controls of a page. The helpers block signals, so
// none of this comes back as an edit. A value that no table row stands for leaves its box empty
// and stays unchanged in the copy.
void TForm_QuovantaObjectSetParametersCommandEditor::ShowStage(const TStageControls& C, int32_t Stage) {
    const auto& N = NewSetParametersStatus;
    const size_t s = size_t(Stage);
    SelectItem(C.FilterMIN, int(N.TexFilterMIN[s]));
    SelectItem(C.FilterMAG, int(N.TexFilterMAG[s]));
    SelectItem(C.FilterMIP, int(N.TexFilterMIP[s]));
    SelectItem(C.AddressingU, int(N.TexAddressU[s]));
    SelectItem(C.AddressingV, int(N.TexAddressV[s]));
    SelectItem(C.ColorOp, int(N.TexColorOp[s]));
    SelectItem(C.ColorArg1, int(N.TexColorArg1[s]));
    SelectItem(C.ColorArg2, int(N.TexColorArg2[s]));
    SelectItem(C.AlphaOp, int(N.TexAlphaOp[s]));
    SelectItem(C.AlphaArg1, int(N.TexAlphaArg1[s]));
    SelectItem(C.AlphaArg2, int(N.TexAlphaArg2[s]));
    SelectItem(C.AutoTexCoordGen, int(N.TexCoordOp[s]));
    ShowSpin(C.MaxAnisotropy, int(N.MaxAnisotropy[s]));
    // Without a link the spin edit is disabled and shows 0 as a neutral number. With a link the
    // label gives the absolute address: own address 10 and link 4 show "= device[14]". Without a
    // command there is no own address, and the bare offset is shown.
    const int32_t link = N.UsedMaskCoords[s];
    ShowCheck(C.CoordinateDevice, link != NoDevice);
    C.CoordinateDeviceToUse->setEnabled(link != NoDevice);
    ShowSpin(C.CoordinateDeviceToUse, link != NoDevice ? link : 0);
    C.CoordinateDeviceInfo->setText(link == NoDevice ? QStringLiteral("no device")
                                                     : DeviceText(Command() ? Command()->Address() + link : link));
}

// Redraws the simple controls from the working copy; it stops after the base part when no command
// is being edited. The modifier and light lists are left out on purpose of their content: their
// rows hold edits that exist nowhere else yet, and filling them again from the working copy would
// drop these.
void TForm_QuovantaObjectSetParametersCommandEditor::Alles_Anzeigen() {
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen();
    if (!Command())
        return;
    // Handlers that test this flag ignore changes until it is cleared at the end. It is a plain
    // bool without a counter, so calling this method inside another section that has set it would
    // end that section early.
    FShowing = true;
    const auto& N = NewSetParametersStatus;
    const int32_t own = Command()->Address();
    ShowCheck(CheckBox_Blending, N.BlendModeEnabled);
    ShowCheck(CheckBox_AlphaTesting, N.AlphaTestEnabled);
    ShowCheck(CheckBox_DepthTesting, N.DepthTestEnabled);
    ShowCheck(CheckBox_ClearRendertargetEnabled, N.ClearRendertargetEnabled);
    ShowCheck(CheckBox_ZBufferReadOnly, N.ZBufferReadOnly);
    ShowCheck(CheckBox_ZBufferClearBefore, N.ZBufferClearbefore);
    // Text being typed stays as it is; rewriting it after a redraw would turn an unfinished "0."
    // into another text under the cursor.
    if (!MouseUpDownEdit_ZBufferClearValue->hasFocus())
        MouseUpDownEdit_ZBufferClearValue->SetText(FloatToStrDot(N.ZBufferClearValue, false, 7));
    SelectRow(ListBox_BlendFuncSource, N.BlendSourceFunc);
    SelectRow(ListBox_BlendFuncDest, N.BlendDestFunc);
    SelectRow(ListBox_AlphaFunction, N.AlphaFunc);
    SelectRow(ListBox_DepthFunction, N.DepthFunc);
    ShowSpin(SpinEdit_DrawOrder, N.DrawOrder);
    // An enum value without a button leaves the selection as it was. Ticking one button of the
    // group unticks the others by itself.
    if (QAbstractButton* b = RadioGroup_DrawingMethod_Items->button(int(N.DrawMethod)))
        b->setChecked(true);
    if (QAbstractButton* b = RadioGroup_DrawingFillMode_Items->button(int(N.DrawFillMode)))
        b->setChecked(true);

    // NoDevice and 0 are shown differently. For own address 10, a link of 5 reads "= device[15]",
    // 0 reads "= device[10] Self", and -12 leads to -2 and reads "= wrong address (-2), no
    // connection".
    const bool connected = N.ConnectedToObject != NoDevice;
    ShowCheck(CheckBox_ConnectToObject_Used, connected);
    SpinEdit_ConnectToObject->setEnabled(connected);
    if (!connected) {
        ShowSpin(SpinEdit_ConnectToObject, 0);
        Label_ConnectToObjectInfo->setText(QStringLiteral("= not connected"));
    } else {
        ShowSpin(SpinEdit_ConnectToObject, N.ConnectedToObject);
        const int32_t target = own + N.ConnectedToObject;
        Label_ConnectToObjectInfo->setText(
            N.ConnectedToObject == 0 ? DeviceText(target) + QStringLiteral(" Self")
            : OutOfRange(target)     ? QStringLiteral("= wrong address (%1), no connection").arg(target)
                                     : DeviceText(target));
    }
    // Shows scene links, which have no "not connected" state: offset 0 is the object's own scene,
    // and an address out of range is shown with the fallback. Own address 298 with offset 5 reads
    // "= device[303] Out of range -> Self".
    auto sceneLabel = [own](QLabel* Label, int32_t Value, const QString& Fallback) {
        const int32_t target = own + Value;
        Label->setText(DeviceText(target) + (target == own        ? QStringLiteral(" Self")
                                             : OutOfRange(target) ? QStringLiteral(" Out of range -> ") + Fallback
                                                                  : QString()));
    };
    ShowSpin(SpinEdit_ConnectToScene, N.ConnectedToScene);
    sceneLabel(Label_ConnectToSceneInfo, N.ConnectedToScene, QStringLiteral("Self"));
    ShowSpin(SpinEdit_ConnectedShaderUsesScene, N.ConnectedShaderUsesScene);
    sceneLabel(Label_ConnectedShaderUsesSceneInfo, N.ConnectedShaderUsesScene, QStringLiteral("Self"));
    ShowSpin(SpinEdit_Rendertarget_Object, N.Rendertarget_RelativeDevice);
    ShowSpin(SpinEdit_Rendertarget_TexLevel, N.Rendertarget_TextureLevel);
    {
        // For the render target the own address stands for the screen, so offset 0 reads "Screen"
        // here and not "Self".
        const int32_t target = own + N.Rendertarget_RelativeDevice;
        Label_ConnectToRendertargetInfo->setText(DeviceText(target) +
                                                 (target == own        ? QStringLiteral(" Screen")
                                                  : OutOfRange(target) ? QStringLiteral(" Out of range -> Screen")
                                                                       : QString()));
    }
    ShowCheck(CheckBox_AutoAlphaTesting, N.AutoAlphaTestEnabled);
    SelectRow(ListBox_RotationOrder, int(N.RotationOrder));
    // Fog follows the same pattern as the object connection: NoDevice unticks the box, disables
    // the spin edit and shows 0 in it.
    const bool fog = N.UsedFogDevice != NoDevice;
    ShowCheck(CheckBox_FogDevice_Used, fog);
    SpinEdit_UsedFogDevice->setEnabled(fog);
    ShowSpin(SpinEdit_UsedFogDevice, fog ? N.UsedFogDevice : 0);
    Label_FogDeviceInfo->setText(fog ? DeviceText(own + N.UsedFogDevice) : QStringLiteral("= no fog"));
    ShowStage(Image, 0);
    ShowStage(Mask, MaskStage);
    // Reads the automatic box, so it has to come after that box was set from the working copy
    // above.
    CheckBox_AlphaTesting->setEnabled(!CheckBox_AutoAlphaTesting->isChecked());
    FShowing = false;
}

// ---------------------------------------------------------------------------
// The editor

TForm_CustomCommandEditor* TQuovantaObjectSetParametersCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_QuovantaObjectSetParametersCommandEditor(Owner);
}

// Loads the edited command into the window: takes the working copy, fills the choice lists and
// builds the rows of the modifier and light lists. The simple switches and numbers are mostly left
// to Alles_Anzeigen. Without a form, or with a command of another class, it stops after the base
// part.
void TQuovantaObjectSetParametersCommandEditor::DoUpdateEditorFromCommand() {
    TCustomSubTrackCommandEditor::DoUpdateEditorFromCommand();
    auto* f = static_cast<TForm_QuovantaObjectSetParametersCommandEditor*>(EditorForm);
    TQuovantaObjectSetParametersCommand* c = f ? AsSetParameters(f->Command()) : nullptr;
    if (!c)
        return;
    // Filling lists and changing ranges can emit change signals; with the flag set, the handlers
    // that test it do not take them for edits.
    f->FShowing = true;
    // A full copy, so edits stay in the window until DoUpdateToCommand writes them, and that
    // method can tell a changed value by comparing the two.
    f->NewSetParametersStatus = c->SetParametersStatus;
    // A relative change left over from the command edited before must not be added to the draw
    // orders of the next pass.
    f->DrawOrderRelativeChange = 0;
    // Has to run before the mask entry is selected below, as SelectItem can only choose an entry
    // that exists.
    f->FillLists(SetParametersCurrentDeviceLimits());
    // Both groups are found by the object names given in the constructor, and the result is used
    // directly; a name changed there has to be changed here as well.
    f->findChild<QGroupBox*>(QStringLiteral("GroupBox_TrackConnection"))
        ->setToolTip(QStringLiteral("Enter the address of the object, you want to connect this object to.\r\nThe "
                                    "objects coordinates will be relative the connected objects coordinates."));
    f->findChild<QGroupBox*>(QStringLiteral("GroupBox_SceneConnection"))
        ->setToolTip(QStringLiteral("Select the scene you want to assign this object to.\r\n(This assigns another "
                                    "camera...)"));
    // mMaskTextureStage is the position in the combo box (0 or 1) and is kept by the editor, so
    // the mask looked at last is shown again. MaskStage is the array index one higher: position 1
    // is stage 2.
    f->MaskStage = std::clamp(mMaskTextureStage + 1, 1, 2);
    SelectItem(f->ComboBox_MaskNumber, mMaskTextureStage);

    const int32_t own = c->Address();
    for (QListWidget* list : {f->ListBox_AvailableModifiers, f->ListBox_AvailableLights}) {
        const QSignalBlocker block(list);
        list->clear();
        // Lists 599 offsets from -299 to 299, so offset r is in row r + 299. The rows depend on
        // the command's own address, which is why they are rebuilt for each loaded command.
        for (int32_t i = -LastDeviceAddress; i <= LastDeviceAddress; ++i)
            list->addItem(LinkRow(own, i));
        // Row 299 is offset 0, the command's own address. The selection thus starts in the middle,
        // with near devices on both sides.
        list->setCurrentRow(LastDeviceAddress);
    }
    const TZRL_SetParametersStatus& S = f->NewSetParametersStatus;
    f->ListBox_UsedModifiers->clear();
    // The stored count is limited to the array size before it is used as a loop bound, so a
    // negative or too large count cannot lead outside the array.
    const int32_t modifiers = std::clamp(S.UsedModifiers.ModifiersCount, 0, QuovantaModifiers_MAX);
    for (int32_t k = 0; k < modifiers; ++k)
        f->ListBox_UsedModifiers->addItem(LinkRow(own, S.UsedModifiers.Modifiers[size_t(k)].Address));
    f->Label_UsedModifiersInfo->setText(QStringLiteral("Used modifiers (Max. 10): %1").arg(S.UsedModifiers.ModifiersCount));
    f->ListBox_UsedLights->clear();
    const int32_t lights = std::clamp(S.UsedLights.LightsCount, 0, QuovantaLights_MAX);
    // Builds rows in the form the transfer parses. A light at offset -3 from address 10 that does
    // both kinds of shadow reads "-3 = device[7] CS RS".
    for (int32_t k = 0; k < lights; ++k) {
        const TZRL_LightConnection& l = S.UsedLights.Lights[size_t(k)];
        f->ListBox_UsedLights->addItem(LinkRow(own, l.Address) + (l.CastsShadows ? QStringLiteral(" CS") : QString()) +
                                       (l.ReceivesShadows ? QStringLiteral(" RS") : QString()));
    }
    f->Label_UsedLightsInfo->setText(QStringLiteral("Used Lights (Max. 8): %1").arg(S.UsedLights.LightsCount));
    // These two boxes are set here and not in Alles_Anzeigen. A redraw would otherwise put back
    // the loaded state over a click that has not been transferred yet.
    ShowCheck(f->CheckBox_CalcNormalVectorType, S.UsedLights.InvertNormalVectors);
    ShowCheck(f->CheckBox_FlatLights, S.UsedLights.FlatLights);
    ShowSpin(f->SpinEdit_UsedFogDevice, S.UsedFogDevice);
    f->FShowing = false;
}

// Brings one command up to date with the window; it may be the edited one or another one. S is
// that command's state and N the working copy. A value is written only if its rule applies to this
// command and it differs, so a pass without edits leaves the command untouched and announces
// nothing.
void TQuovantaObjectSetParametersCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = static_cast<TForm_QuovantaObjectSetParametersCommandEditor*>(EditorForm);
    TQuovantaObjectSetParametersCommand* c = AsSetParameters(ACommand);
    if (!f || !c || !f->Command())
        return;
    const TCommandClass cls = TQuovantaObjectSetParametersCommand::Class();
    TZRL_SetParametersStatus& S = c->SetParametersStatus;
    TZRL_SetParametersStatus& N = f->NewSetParametersStatus;
    // The two addresses differ for a command other than the edited one. Links are offsets, so the
    // same number means another device there; absoluteTarget makes up for this.
    const int32_t own = ACommand->Address();
    const int32_t edited = f->Command()->Address();
    const bool isEdited = ACommand == f->Command();
    // Asks whether a value reaches this command, given the tick of its apply box and the command
    // class. The rules below go through this test, so a new field needs a box that belongs to it.
    auto applies = [&](QCheckBox* Box) { return IsCommandToUpdate(ACommand, Box->isChecked(), cls); };
    // Called before the assignment, while the command still holds the old value. A new rule has to
    // keep this order.
    auto announce = [&](const QString& Description) { SomeParameterChanged_Check(ACommand, Description, false, true); };
    // The common rule for plain values. The comparison uses only ==, so it works for flags,
    // numbers and enums alike.
    auto set = [&](QCheckBox* Box, auto& Field, const auto& Value, const QString& Description) {
        if (applies(Box) && !(Field == Value)) {
            announce(Description);
            Field = Value;
        }
    };
    // A NaN on either side counts as a difference, so a NaN in the command is replaced by the
    // working copy's number and not mistaken for an equal value.
    auto setFloat = [&](QCheckBox* Box, float& Field, float Value, const QString& Description) {
        if (applies(Box) && (std::isnan(Field) || std::isnan(Value) || Field != Value)) {
            announce(Description);
            Field = Value;
        }
    };
    // The device the edited command points at, as an offset from ACommand's
    // own address. "No device" stays "no device" on every address.
    auto absoluteTarget = [&](int32_t NewValue) {
        // The edited command at 10 with offset -3 points at device 7. A command at 20 gets 10 - 3
        // - 20 = -13, and 20 - 13 is device 7 again. For the edited command itself both addresses
        // cancel out and the offset stays as typed.
        return NewValue == NoDevice ? NoDevice : edited + NewValue - own;
    };
    auto relativeRule = [&](QCheckBox* Box, int32_t& Field, int32_t NewValue, const QString& Description) {
        // Copies the offset unchanged, so each command points at a device equally far from itself:
        // offset -3 means device 7 for a command at 10 and device 17 for one at 20. The result
        // tells whether something was written, so the caller can leave out the other rule.
        if (applies(Box) && Field != NewValue) {
            announce(Description);
            Field = NewValue;
            return true;
        }
        return false;
    };
    auto absoluteRule = [&](QCheckBox* Box, int32_t& Field, int32_t NewValue, const QString& Description) {
        // Compares with the converted offset, not the typed one; a command that already points at
        // the wanted device is not announced again.
        const int32_t target = absoluteTarget(NewValue);
        if (applies(Box) && Field != target) {
            announce(Description);
            Field = target;
            return true;
        }
        return false;
    };

    // Depth
    set(f->CheckBox_Selected_Depth, S.ClearRendertargetEnabled, N.ClearRendertargetEnabled,
        QStringLiteral("ClearRendertargetEnabled"));
    set(f->CheckBox_Selected_Depth, S.DepthTestEnabled, N.DepthTestEnabled, QStringLiteral("DepthTestEnabled"));
    set(f->CheckBox_Selected_Depth, S.DepthFunc, N.DepthFunc, QStringLiteral("DepthFunc"));
    set(f->CheckBox_Selected_Depth, S.ZBufferReadOnly, N.ZBufferReadOnly, QStringLiteral("ZBufferReadOnly"));
    set(f->CheckBox_Selected_Depth, S.ZBufferClearbefore, N.ZBufferClearbefore, QStringLiteral("ZBufferClearbefore"));
    setFloat(f->CheckBox_Selected_Depth, S.ZBufferClearValue, N.ZBufferClearValue, QStringLiteral("ZBufferClearValue"));
    // Texture stages: the image stage, then the mask stage shown.
    auto stage = [&](const TForm_QuovantaObjectSetParametersCommandEditor::TStageControls& C, int32_t Stage,
                     bool Named) {
        // Transfers one texture stage, with s as the index into both states. It serves both pages;
        // the four texture groups are split over their own apply boxes, so a filter can go to the
        // selected commands without the addressing.
        const size_t s = size_t(Stage);
        // Gives the announcement text: "TexFilterMIN[0]" for the image stage, an empty text when
        // Named is false.
        auto d = [&](const char* Name) {
            return Named ? QLatin1String(Name) + QStringLiteral("[%1]").arg(Stage) : QString();
        };
        if (Named) {
            // The image stage's coordinate device: relative first, then absolute.
            if (!relativeRule(C.Selected_CoordinateDeviceToUse_Relative, S.UsedMaskCoords[s], N.UsedMaskCoords[s],
                              QStringLiteral("UsedMaskCoords[0] (r)")))
                absoluteRule(C.Selected_CoordinateDeviceToUse_Absolute, S.UsedMaskCoords[s], N.UsedMaskCoords[s],
                             QStringLiteral("UsedMaskCoords[0]"));
        } else if (!relativeRule(C.Selected_CoordinateDeviceToUse_Relative, S.UsedMaskCoords[s], N.UsedMaskCoords[s],
                                 QString())) {
            absoluteRule(C.Selected_CoordinateDeviceToUse_Absolute, S.UsedMaskCoords[s], N.UsedMaskCoords[s], QString());
        }
        set(C.Selected_TexFilter, S.TexFilterMIN[s], N.TexFilterMIN[s], d("TexFilterMIN"));
        set(C.Selected_TexFilter, S.TexFilterMAG[s], N.TexFilterMAG[s], d("TexFilterMAG"));
        set(C.Selected_TexFilter, S.MaxAnisotropy[s], N.MaxAnisotropy[s], d("MaxAnisotropy"));
        set(C.Selected_TexFilter, S.TexFilterMIP[s], N.TexFilterMIP[s], d("TexFilterMIP"));
        set(C.Selected_TexAddressing, S.TexAddressU[s], N.TexAddressU[s], d("TexAddressU"));
        set(C.Selected_TexAddressing, S.TexAddressV[s], N.TexAddressV[s], d("TexAddressV"));
        set(C.Selected_TexOperation, S.TexColorOp[s], N.TexColorOp[s], d("TexColorOp"));
        set(C.Selected_TexOperation, S.TexColorArg1[s], N.TexColorArg1[s], d("TexColorArg1"));
        set(C.Selected_TexOperation, S.TexColorArg2[s], N.TexColorArg2[s], d("TexColorArg2"));
        set(C.Selected_TexOperation, S.TexAlphaOp[s], N.TexAlphaOp[s], d("TexAlphaOp"));
        set(C.Selected_TexOperation, S.TexAlphaArg1[s], N.TexAlphaArg1[s], d("TexAlphaArg1"));
        set(C.Selected_TexOperation, S.TexAlphaArg2[s], N.TexAlphaArg2[s], d("TexAlphaArg2"));
        set(C.Selected_AutoTexCoordGen, S.TexCoordOp[s], N.TexCoordOp[s], d("TexCoordOp"));
    };
    stage(f->Image, 0, true);
    // Remembers the combo box position for the next loading; a box without a current entry counts
    // as the first mask.
    mMaskTextureStage = std::max(0, f->ComboBox_MaskNumber->currentIndex());
    if (f->MaskStage == 1 || f->MaskStage == 2)
        stage(f->Mask, f->MaskStage, false);
    // Blending and alpha
    set(f->CheckBox_Selected_Blending, S.BlendModeEnabled, N.BlendModeEnabled, QString());
    set(f->CheckBox_Selected_Blending, S.BlendSourceFunc, N.BlendSourceFunc, QString());
    set(f->CheckBox_Selected_Blending, S.BlendDestFunc, N.BlendDestFunc, QString());
    set(f->CheckBox_Selected_AlphaTesting, S.AutoAlphaTestEnabled, N.AutoAlphaTestEnabled, QString());
    set(f->CheckBox_Selected_AlphaTesting, S.AlphaTestEnabled, N.AlphaTestEnabled, QString());
    set(f->CheckBox_Selected_AlphaTesting, S.AlphaFunc, N.AlphaFunc, QString());
    // Links: absolute first, then relative.
    auto link = [&](QCheckBox* Abs, QCheckBox* Rel, int32_t& Field, int32_t NewValue) {
        // The relative rule runs only if the absolute one wrote nothing, so one link is not
        // written and announced twice. For the edited command both rules come to the same offset,
        // and the order does not matter.
        if (!absoluteRule(Abs, Field, NewValue, QString()))
            relativeRule(Rel, Field, NewValue, QString());
    };
    link(f->CheckBox_Selected_ConnectedToTrack_Absolute, f->CheckBox_Selected_ConnectedToTrack_Relative,
         S.ConnectedToObject, N.ConnectedToObject);
    link(f->CheckBox_Selected_ConnectedToScene_Absolute, f->CheckBox_Selected_ConnectedToScene_Relative,
         S.ConnectedToScene, N.ConnectedToScene);
    link(f->CheckBox_Selected_ConnectedShaderUsesScene_Absolute, f->CheckBox_Selected_ConnectedShaderUsesScene_Relative,
         S.ConnectedShaderUsesScene, N.ConnectedShaderUsesScene);
    // The render target and its level travel together.
    bool targetWritten = false;
    {
        // A difference in either the device or the level writes both with one announcement, so the
        // command never keeps the new device with the old level in between. The device is
        // converted like the other links, while the level is copied as it is.
        const int32_t target = absoluteTarget(N.Rendertarget_RelativeDevice);
        if (applies(f->CheckBox_Selected_Rendertarget_Object_Absolute) &&
            (S.Rendertarget_RelativeDevice != target || S.Rendertarget_TextureLevel != N.Rendertarget_TextureLevel)) {
            announce(QString());
            S.Rendertarget_RelativeDevice = target;
            S.Rendertarget_TextureLevel = N.Rendertarget_TextureLevel;
            targetWritten = true;
        } else if (applies(f->CheckBox_Selected_Rendertarget_Object_Relative) &&
                   (S.Rendertarget_RelativeDevice != N.Rendertarget_RelativeDevice ||
                    S.Rendertarget_TextureLevel != N.Rendertarget_TextureLevel)) {
            announce(QString());
            S.Rendertarget_RelativeDevice = N.Rendertarget_RelativeDevice;
            S.Rendertarget_TextureLevel = N.Rendertarget_TextureLevel;
            targetWritten = true;
        }
    }
    (void)targetWritten; // the base aspect of the object's load command is not fitted here
    set(f->CheckBox_Selected_RotationOrder, S.RotationOrder, N.RotationOrder, QString());
    // Draw order: a relative change typed since the last pass goes once to
    // every set-parameters command of the pass.
    if (f->DrawOrderRelativeChange != 0) {
        // Passing true treats the "rel." box as ticked even if it has been unticked since the
        // change was typed. With a change of +3, the edited command goes from 5 to 8 and a
        // selected one from 20 to 23, so the distances between them stay. AfterUpdateToCommands
        // clears the change later.
        if (IsCommandToUpdate(ACommand, true, cls)) {
            announce(QString());
            S.DrawOrder += f->DrawOrderRelativeChange;
        }
    } else {
        set(f->CheckBox_Selected_DrawOrder_Absolute, S.DrawOrder, N.DrawOrder, QString());
    }
    set(f->CheckBox_Selected_DrawMethod, S.DrawMethod, N.DrawMethod, QString());
    set(f->CheckBox_Selected_DrawingFillMode, S.DrawFillMode, N.DrawFillMode, QString());

    // Modifier and light lists, taken from the used lists first.
    auto listTransfer = [&](QCheckBox* Abs, QCheckBox* Rel, QListWidget* Rows, int32_t Max, int32_t& Count,
                            int32_t& NewCount, auto Entry, auto NewEntry) {
        using TEntry = std::decay_t<decltype(Entry(0))>;
        // Tells the two kinds of list apart at compile time, so that the shadow flags are touched
        // only for the entry type that has them.
        constexpr bool Lights = std::is_same_v<TEntry, TZRL_LightConnection>;
        // When neither box's rule applies, the rows are not even parsed and the working copy keeps
        // its earlier list.
        if (!applies(Abs) && !applies(Rel))
            return;
        // Rows past the maximum are ignored; the list widget may hold more than the array can
        // take.
        NewCount = std::min(Rows->count(), Max);
        for (int32_t k = 0; k < NewCount; ++k) {
            // The rows are read into the working copy first and then compared with the command.
            // Parsing them again for the next command of the pass gives the same wanted values.
            const QString row = Rows->item(k)->text();
            TEntry& wanted = NewEntry(k);
            // A light row without a number keeps its address; modifier rows
            // are always written by this window.
            if (!LeadingNumber(row, wanted.Address) && !Lights)
                throw std::invalid_argument(("'" + row + "' is not a valid integer value").toStdString());
            if constexpr (Lights) {
                // The rest of the row is built from lower-case text and numbers, so these capital
                // letters can only come from the marks.
                wanted.CastsShadows = row.contains(QStringLiteral("CS"));
                wanted.ReceivesShadows = row.contains(QStringLiteral("RS"));
            }
        }
        // After a change of the count, the entries in use are written even where the address is
        // equal, since those past the old count held nothing valid. A smaller count leaves the
        // entries behind it in place, unused.
        bool countChanged = false;
        if (Count != NewCount) {
            announce(QString());
            Count = NewCount;
            countChanged = true;
        }
        for (int32_t k = 0; k < NewCount; ++k) {
            TEntry& entry = Entry(k);
            const TEntry& wanted = NewEntry(k);
            const int32_t target = absoluteTarget(wanted.Address);
            // The boxes are read directly here because the test at the top has already let this
            // command through. Absolute converts the offset as for the other links. The edited
            // command takes its own typed offset even if neither box is ticked, which is what
            // isEdited is for.
            if (Abs->isChecked() && (countChanged || entry.Address != target)) {
                announce(QString());
                entry.Address = target;
            } else if ((Rel->isChecked() || isEdited) && (countChanged || entry.Address != wanted.Address)) {
                announce(QString());
                entry.Address = wanted.Address;
            }
            if constexpr (Lights) {
                // The shadow flags do not depend on an address, so they are the same for absolute
                // and relative and need no further look at the boxes.
                if (entry.CastsShadows != wanted.CastsShadows) {
                    announce(QString());
                    entry.CastsShadows = wanted.CastsShadows;
                }
                if (entry.ReceivesShadows != wanted.ReceivesShadows) {
                    announce(QString());
                    entry.ReceivesShadows = wanted.ReceivesShadows;
                }
            }
        }
    };
    // Both accessors return references: listTransfer writes the parsed rows through the second and
    // the command's entries through the first.
    listTransfer(
        f->CheckBox_Selected_Modifiers_Absolute, f->CheckBox_Selected_Modifiers_Relative, f->ListBox_UsedModifiers,
        QuovantaModifiers_MAX, S.UsedModifiers.ModifiersCount, N.UsedModifiers.ModifiersCount,
        [&](int32_t k) -> TZRL_DeviceConnection& { return S.UsedModifiers.Modifiers[size_t(k)]; },
        [&](int32_t k) -> TZRL_DeviceConnection& { return N.UsedModifiers.Modifiers[size_t(k)]; });
    // The same steps for lights; here the entry type also turns on the handling of the shadow
    // marks.
    listTransfer(
        f->CheckBox_Selected_Lights_Absolute, f->CheckBox_Selected_Lights_Relative, f->ListBox_UsedLights,
        QuovantaLights_MAX, S.UsedLights.LightsCount, N.UsedLights.LightsCount,
        [&](int32_t k) -> TZRL_LightConnection& { return S.UsedLights.Lights[size_t(k)]; },
        [&](int32_t k) -> TZRL_LightConnection& { return N.UsedLights.Lights[size_t(k)]; });
    // The wanted value comes straight from the check box, as a click on it does not reach the
    // working copy. The same holds for the flat-object flag below.
    if (applies(f->CheckBox_Selected_CalcNormalVectorsType) &&
        S.UsedLights.InvertNormalVectors != f->CheckBox_CalcNormalVectorType->isChecked()) {
        announce(QString());
        S.UsedLights.InvertNormalVectors = f->CheckBox_CalcNormalVectorType->isChecked();
    }
    if (applies(f->CheckBox_Selected_FlatLights) && S.UsedLights.FlatLights != f->CheckBox_FlatLights->isChecked()) {
        announce(QString());
        S.UsedLights.FlatLights = f->CheckBox_FlatLights->isChecked();
    }
    // Follows the rule of the other links. NoDevice passes through absoluteTarget unchanged, so
    // switching fog off works for commands at other addresses too.
    if (!absoluteRule(f->CheckBox_Selected_Fog_Absolute, S.UsedFogDevice, N.UsedFogDevice, QString()))
        relativeRule(f->CheckBox_Selected_Fog_Relative, S.UsedFogDevice, N.UsedFogDevice, QString());
}

// Creates the editor and makes it known under its name, unless the startup manager refuses the
// entry. The starting values are set before the registration, so the editor is complete when it
// can first be found.
void Initialize_QuovantaObjectSetParametersEditor_DLG() {
    if (!StartupManager_Enter(QStringLiteral("QuovantaObjectSetParametersEditor_DLG")))
        return;
    EditorInstance = std::make_unique<TQuovantaObjectSetParametersCommandEditor>();
    EditorInstance->mMaskTextureStage = 0;
    EditorInstance->mPageControlPageIndex = 1;
    CommandEditor_Register(EditorName, EditorInstance.get());
}

// Undoes the start in reverse order. The registry holds a bare pointer to the editor, so it has to
// let go of it before reset() destroys the object.
void Finalize_QuovantaObjectSetParametersEditor_DLG() {
    CommandEditor_Unregister(EditorName);
    EditorInstance.reset();
    StartupManager_Leave(QStringLiteral("QuovantaObjectSetParametersEditor_DLG"));
}

} // namespace marlith
