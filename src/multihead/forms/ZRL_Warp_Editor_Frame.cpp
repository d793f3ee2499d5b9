/*
 * Builds the warp editor's column of controls and keeps it in step with one assigned warp.
 * SetAssignedWarpConfiguration copies the selected point under the rendering lock and fills the
 * widgets from the copies, with WithinAssignment set so that the filling is not taken for input.
 * In the other direction a control's handler writes its value into the warp, marks it dirty, has
 * it recalculated and then repaints or refills. Changes to the file go through SaveWarp, which
 * remembers the original first, so that RestoreOriginals can undo the whole session. Switching to
 * another warp ends in SwitchTo, which passes the new name on to the head and the caller.
 */
#include "multihead/forms/ZRL_Warp_Editor_Frame.h"

#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_Multihead_Renderer.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "ui/forms/controls/ZRL_Components_Dialogs.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <optional>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

// The prefix lets these entries be found among the other lines of the renderer log.
void WarpEditor_Log(const QString& Text) {
    RendererLog(QStringLiteral("KTR Warp editor: ") + Text);
}

} // namespace

// One pointer for each control that is used again after Build. The widgets belong to their Qt
// parents, so deleting this struct frees none of them.
struct TFrame_ZRL_WarpEditor::TControls {
    QComboBox* ComboBox_WarpName;
    QPushButton *Button_Save, *Button_LoadFrom, *Button_ResetPoints, *Button_SaveAs;
    TMouseUpDownEdit *MouseUpDownEdit_View_Zoom, *MouseUpDownEdit_View_XPos, *MouseUpDownEdit_View_YPos;
    QCheckBox* CheckBox_Preview_EditorView;
    QPushButton *Button_CaptureContent, *Button_EditorViewDefault;
    TMouseUpDownEdit *MouseUpDownEdit_Warp_Zoom, *MouseUpDownEdit_Warp_PositionX,
        *MouseUpDownEdit_Warp_PositionY;
    TMouseUpDownEdit *MouseUpDownEdit_Warp_KeystoneX, *MouseUpDownEdit_Warp_KeystoneY,
        *MouseUpDownEdit_Warp_KeystoneZ, *MouseUpDownEdit_Warp_Stretch;
    QCheckBox* CheckBox_Preview_WarpView;
    QComboBox* ComboBox_WarpMeshType;
    TMouseUpDownEdit *MouseUpDownEdit_ResolutionX, *MouseUpDownEdit_ResolutionY;
    QCheckBox* CheckBox_UseDepthBuffer;
    QToolButton *SpeedButton_Select_TopLeft, *SpeedButton_Select_BottomLeft, *SpeedButton_Select_BottomRight,
        *SpeedButton_Select_TopRight, *SpeedButton_Select_FirstInner;
    QPushButton *Button_PrevPoint, *Button_NextPoint, *Button_DeleteSelectedPoint;
    QGroupBox *GroupBox_Selected_Point_Line, *GroupBox_Selected_Point_Additional,
        *GroupBox_Selected_Point_Tex;
    // These labels are kept because FillControls sets them bold to show which element of the point
    // is being edited.
    QLabel *Label_Position, *Label_CVPrev, *Label_CVNext;
    TMouseUpDownEdit *PosX, *PosY, *PosZ, *PrevX, *PrevY, *PrevZ, *NextX, *NextY, *NextZ, *LineFactor,
        *PrevLength, *NextLength;
    QCheckBox *Linked, *PrevLinear, *PrevFixed, *NextLinear, *NextFixed, *SameLength;
    QPushButton* Button_EdgePoint_Reset;
    QLabel *Label_AdditionPoint_SourcePosition, *Label_AdditionPoint_DestPosition,
        *Label_AdditionPoint_LeftBorder, *Label_AdditionPoint_UpperBorder, *Label_AdditionPoint_LowerBorder,
        *Label_AdditionPoint_RightBorder;
    TMouseUpDownEdit *SrcX, *SrcY, *SrcZ, *DstX, *DstY, *DstZ, *BorderLeft, *BorderTop, *BorderBottom,
        *BorderRight;
    QCheckBox *Smooth, *CheckBox_AdditionalPoint_RelativeMovement;
    QLabel *Label_Tex_Position, *Label_Tex_CVPrev, *Label_Tex_CVNext;
    TMouseUpDownEdit *TexX, *TexY, *TexPrevX, *TexPrevY, *TexPrevLength, *TexNextX, *TexNextY, *TexNextLength;
    QCheckBox *TexPrevLinear, *TexPrevFixed, *TexNextLinear, *TexNextFixed;
    QToolButton* SpeedButton_TextureWarpMode;
    QPushButton* Button_TexPoint_Reset;
    QPushButton* Button_Exit;
};

// The braces zero every pointer before Build fills them in. No warp is assigned yet, so the
// handlers connected in Build have to cope with a null warp.
TFrame_ZRL_WarpEditor::TFrame_ZRL_WarpEditor(QWidget* Owner)
    : TFrame_ZRL_BezierEditorBase(Owner), C(new TControls{}) {
    setObjectName(QStringLiteral("Frame_ZRL_WarpEditor"));
    Build();
}

// Only the table of pointers goes here; the widgets are deleted afterwards by the QWidget
// destructor.
TFrame_ZRL_WarpEditor::~TFrame_ZRL_WarpEditor() {
    delete C;
}

// Creates the groups from top to bottom and connects the events last. That order matters, since
// the event part finds the edits and check boxes with findChildren and would miss any control
// created after it.
void TFrame_ZRL_WarpEditor::Build() {
    TControls& c = *C;
    // Warp selector.
    c.ComboBox_WarpName = BuildNameGroup(c, "GroupBox_WarpSelector", QStringLiteral("Warp"),
                                         QStringLiteral("Warp name:"), "ComboBox_WarpName");

    // Editor view.
    QGroupBox* g = AddGroup("GroupBox_View", QStringLiteral("Editor view"));
    c.MouseUpDownEdit_View_Zoom = AddEdit(g, QStringLiteral("Zoom:"), "MouseUpDownEdit_View_Zoom");
    c.CheckBox_Preview_EditorView = AddCheck(g, QStringLiteral("Preview:"), "CheckBox_Preview_EditorView", 1);
    c.MouseUpDownEdit_View_XPos = AddEdit(g, QStringLiteral("Panning X:"), "MouseUpDownEdit_View_XPos");
    c.MouseUpDownEdit_View_YPos = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_View_YPos", 1);
    TrackBar_GridBrightness = AddTrackBar(g, QStringLiteral("Grid brightness:"), "TrackBar_GridBrightness");
    TrackBar_ContentBrightness =
        AddTrackBar(g, QStringLiteral("Content brightness:"), "TrackBar_ContentBrightness");
    c.Button_CaptureContent = AddButton(g, QStringLiteral("C"), "Button_CaptureContent",
                                        QStringLiteral("Capture actual frame from Screen/head"));
    c.Button_EditorViewDefault = AddButton(g, QStringLiteral("Default"), "Button_EditorViewDefault",
                                           QStringLiteral("Reset to default editor-view"));

    // Warp view.
    g = AddGroup("GroupBox_WarpView", QStringLiteral("Warp view"));
    c.MouseUpDownEdit_Warp_Zoom = AddEdit(g, QStringLiteral("Zoom:"), "MouseUpDownEdit_Warp_Zoom");
    c.CheckBox_Preview_WarpView = AddCheck(g, QStringLiteral("Preview:"), "CheckBox_Preview_WarpView", 1);
    c.MouseUpDownEdit_Warp_PositionX =
        AddEdit(g, QStringLiteral("Position X:"), "MouseUpDownEdit_Warp_PositionX");
    c.MouseUpDownEdit_Warp_PositionY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_Warp_PositionY", 1);
    c.MouseUpDownEdit_Warp_KeystoneX =
        AddEdit(g, QStringLiteral("Keystone (Rot.) X:"), "MouseUpDownEdit_Warp_KeystoneX");
    c.MouseUpDownEdit_Warp_KeystoneY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_Warp_KeystoneY", 1);
    c.MouseUpDownEdit_Warp_KeystoneZ = AddEdit(g, QStringLiteral("Z:"), "MouseUpDownEdit_Warp_KeystoneZ");
    c.MouseUpDownEdit_Warp_Stretch =
        AddEdit(g, QStringLiteral("Stretch:"), "MouseUpDownEdit_Warp_Stretch", 1);

    // Mesh settings.
    g = AddGroup("GroupBox_Warp_MainSettings", QStringLiteral("Mesh settings"));
    // The mesh type row is placed by hand because a combo box has no Add helper here; the label
    // takes column 0 and the box the three columns after it.
    GridOf(g)->addWidget(new QLabel(QStringLiteral("Mesh type:"), g), 0, 0);
    c.ComboBox_WarpMeshType = new QComboBox(g);
    c.ComboBox_WarpMeshType->setObjectName(QStringLiteral("ComboBox_WarpMeshType"));
    GridOf(g)->addWidget(c.ComboBox_WarpMeshType, 0, 1, 1, 3);
    c.MouseUpDownEdit_ResolutionX =
        AddEdit(g, QStringLiteral("Mesh resolution X:"), "MouseUpDownEdit_ResolutionX");
    c.MouseUpDownEdit_ResolutionY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_ResolutionY", 1);
    // The two resolution fields get a number before a warp is assigned. No handler is attached
    // yet, so this text changes nothing.
    c.MouseUpDownEdit_ResolutionX->setText(QStringLiteral("40"));
    c.MouseUpDownEdit_ResolutionY->setText(QStringLiteral("40"));
    c.CheckBox_UseDepthBuffer = new QCheckBox(QStringLiteral("Z-buffer"), g);
    c.CheckBox_UseDepthBuffer->setObjectName(QStringLiteral("CheckBox_UseDepthBuffer"));
    c.CheckBox_UseDepthBuffer->setToolTip(
        QStringLiteral("Render this warp using a depth-buffer (useful only for 3D-warps)"));
    // rowCount is one past the last row, so the box opens a new row below the resolution fields.
    GridOf(g)->addWidget(c.CheckBox_UseDepthBuffer, GridOf(g)->rowCount(), 0, 1, 2);

    // Point selection.
    g = AddGroup("GroupBox_PointSelection", QStringLiteral("Selected Point"));
    AddHintLabel(g, QStringLiteral("Insert pt. = DBLCK"),
                 QStringLiteral("Left double-click inserts a new warp point"));
    AddHintLabel(g, QStringLiteral("+ CTRL = inner pt."),
                 QStringLiteral("Hold down CONTROL while double-clicking to insert a new INNER-point"));
    AddHintLabel(g, QStringLiteral("+ SHIFT = line pt."),
                 QStringLiteral("Hold down SHIFT while double-clicking to insert a new LINE-point"));
    // The point buttons sit in a widget of their own with a horizontal layout, so that their
    // widths do not stretch the four grid columns of the group.
    auto* buttons = new QWidget(g);
    buttons->setLayout(new QHBoxLayout);
    buttons->layout()->setContentsMargins(0, 0, 0, 0);
    GridOf(g)->addWidget(buttons, GridOf(g)->rowCount(), 0, 1, 4);
    c.SpeedButton_Select_TopLeft = AddToggle(buttons, QStringLiteral("TL"), "SpeedButton_Select_TopLeft",
                                             QStringLiteral("Select point: Top-Left"));
    c.SpeedButton_Select_BottomLeft =
        AddToggle(buttons, QStringLiteral("BL"), "SpeedButton_Select_BottomLeft",
                  QStringLiteral("Select point: Bottom-Left"));
    c.SpeedButton_Select_BottomRight =
        AddToggle(buttons, QStringLiteral("BR"), "SpeedButton_Select_BottomRight",
                  QStringLiteral("Select point: Bottom-Right"));
    c.SpeedButton_Select_TopRight = AddToggle(buttons, QStringLiteral("TR"), "SpeedButton_Select_TopRight",
                                              QStringLiteral("Select point: Top-Right"));
    // The five toggles serve as buttons and as display: a click selects the point, and the next
    // fill checks the one that matches the selection.
    c.SpeedButton_Select_FirstInner =
        AddToggle(buttons, QStringLiteral("FI"), "SpeedButton_Select_FirstInner",
                  QStringLiteral("Select point: First inner point"));
    c.Button_PrevPoint = AddButton(buttons, QStringLiteral("Prev"), "Button_PrevPoint",
                                   QStringLiteral("Select previous connected point"));
    c.Button_NextPoint = AddButton(buttons, QStringLiteral("Next"), "Button_NextPoint",
                                   QStringLiteral("Select next connected point"));
    c.Button_DeleteSelectedPoint =
        AddButton(buttons, QStringLiteral("Delete"), "Button_DeleteSelectedPoint",
                  QStringLiteral("Delete selected warp-point (Double-click on point)"));

    // Selected line point.
    g = BuildLinePointGroup(c);
    // The group builder has already put its controls into the table at this point, which is why
    // SameLength can be used here.
    c.SameLength->setToolTip(QStringLiteral("Same length for both control-vectors"));
    c.Button_EdgePoint_Reset = AddButton(g, QStringLiteral("D E F A U L T"), "Button_EdgePoint_Reset",
                                         QStringLiteral("Reset this point to its default values"));

    // Selected inner point.
    g = c.GroupBox_Selected_Point_Additional =
        AddGroup("GroupBox_Selected_Point_Additional", QStringLiteral("Selected inner-point"));
    c.SrcX = AddEdit(g, QStringLiteral("Source-Position X:"),
                     "MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionX", 0,
                     &c.Label_AdditionPoint_SourcePosition, "Label_AdditionPoint_SourcePosition");
    c.SrcY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionY", 1);
    QLabel* srcZLabel = nullptr;
    c.SrcZ = AddEdit(g, QStringLiteral("Z:"), "MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionZ", 0,
                     &srcZLabel);
    // The source Z of an inner point is shown but cannot be entered, so the field and its label
    // are greyed together.
    c.SrcZ->setEnabled(false);
    srcZLabel->setEnabled(false);
    c.DstX = AddEdit(g, QStringLiteral("Dest-Position X:"),
                     "MouseUpDownEdit_SelectedAdditionalPoint_DestPositionX", 0,
                     &c.Label_AdditionPoint_DestPosition, "Label_AdditionPoint_DestPosition");
    c.DstY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_SelectedAdditionalPoint_DestPositionY", 1);
    c.DstZ = AddEdit(g, QStringLiteral("Z:"), "MouseUpDownEdit_SelectedAdditionalPoint_DestPositionZ");
    c.BorderLeft =
        AddEdit(g, QStringLiteral("Left border:"), "MouseUpDownEdit_SelectedAdditionalPoint_BorderLeft", 0,
                &c.Label_AdditionPoint_LeftBorder, "Label_AdditionPoint_LeftBorder");
    c.Smooth = AddCheck(g, QStringLiteral("Smooth:"), "CheckBox_SelectedAdditionalPoint_Smooth", 1);
    c.BorderTop =
        AddEdit(g, QStringLiteral("Upper border:"), "MouseUpDownEdit_SelectedAdditionalPoint_BorderTop", 0,
                &c.Label_AdditionPoint_UpperBorder, "Label_AdditionPoint_UpperBorder");
    c.BorderBottom =
        AddEdit(g, QStringLiteral("Lower border:"), "MouseUpDownEdit_SelectedAdditionalPoint_BorderBottom", 0,
                &c.Label_AdditionPoint_LowerBorder, "Label_AdditionPoint_LowerBorder");
    c.BorderRight =
        AddEdit(g, QStringLiteral("Right border:"), "MouseUpDownEdit_SelectedAdditionalPoint_BorderRight", 1,
                &c.Label_AdditionPoint_RightBorder, "Label_AdditionPoint_RightBorder");
    // This box is an editor mode and no value of the point, so it gets its own handler below and
    // is left out of the general one.
    c.CheckBox_AdditionalPoint_RelativeMovement =
        new QCheckBox(QStringLiteral(" (Move warp-point completely, SHIFT)"), g);
    c.CheckBox_AdditionalPoint_RelativeMovement->setObjectName(
        QStringLiteral("CheckBox_AdditionalPoint_RelativeMovement"));
    c.CheckBox_AdditionalPoint_RelativeMovement->setToolTip(
        QStringLiteral("If Soure-Position is moved, all other positions are moved relative (Hold down SHIFT "
                       "to use this)..."));
    GridOf(g)->addWidget(new QLabel(QStringLiteral("Relative-mode:"), g), GridOf(g)->rowCount(), 0);
    // Adding the label has already opened the new row, so the box must step back by one: with rows
    // 0 to 5 the label goes to row 6, rowCount becomes 7, and 7 - 1 puts the box beside it.
    GridOf(g)->addWidget(c.CheckBox_AdditionalPoint_RelativeMovement, GridOf(g)->rowCount() - 1, 1, 1, 3);

    // Texture point of the selected corner.
    g = c.GroupBox_Selected_Point_Tex =
        AddGroup("GroupBox_Selected_Point_Tex", QStringLiteral("Texture-warp @ selected edge-point"));
    c.TexX = AddEdit(g, QStringLiteral("Position X:"), "MouseUpDownEdit_SelectedTexPoint_PositionX", 0,
                     &c.Label_Tex_Position, "Label_Tex_Position");
    c.TexY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_SelectedTexPoint_PositionY", 1);
    c.TexPrevX = AddEdit(g, QStringLiteral("PREV-Vector X:"), "MouseUpDownEdit_SelectedTexPoint_PrevX", 0,
                         &c.Label_Tex_CVPrev, "Label_Tex_CVPrev");
    c.TexPrevY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_SelectedTexPoint_PrevY", 1);
    c.TexPrevLength = AddEdit(g, QStringLiteral("Length:"), "MouseUpDownEdit_SelectedTexPoint_PrevLength");
    c.TexPrevLinear = AddCheck(g, QStringLiteral("Lin."), "CheckBox_SelectedTexPoint_Prev_Linear", 1);
    c.TexPrevFixed = AddCheck(g, QStringLiteral("Fix."), "CheckBox_SelectedTexPoint_Prev_Fixed");
    c.TexNextX = AddEdit(g, QStringLiteral("NEXT-Vector X:"), "MouseUpDownEdit_SelectedTexPoint_NextX", 0,
                         &c.Label_Tex_CVNext, "Label_Tex_CVNext");
    c.TexNextY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_SelectedTexPoint_NextY", 1);
    c.TexNextLength = AddEdit(g, QStringLiteral("Length:"), "MouseUpDownEdit_SelectedTexPoint_NextLength");
    c.TexNextLinear = AddCheck(g, QStringLiteral("Lin."), "CheckBox_SelectedTexPoint_Next_Linear", 1);
    c.TexNextFixed = AddCheck(g, QStringLiteral("Fix."), "CheckBox_SelectedTexPoint_Next_Fixed");
    // The mode toggle and the reset button of the texture group share one full-width row, as the
    // point buttons do above.
    auto* texButtons = new QWidget(g);
    texButtons->setLayout(new QHBoxLayout);
    texButtons->layout()->setContentsMargins(0, 0, 0, 0);
    GridOf(g)->addWidget(texButtons, GridOf(g)->rowCount(), 0, 1, 4);
    c.SpeedButton_TextureWarpMode =
        AddToggle(texButtons, QStringLiteral("TEX-warp"), "SpeedButton_TextureWarpMode",
                  QStringLiteral("Texture-warp mode (For edge points only)"));
    c.Button_TexPoint_Reset = AddButton(texButtons, QStringLiteral("D E F A U L T"), "Button_TexPoint_Reset",
                                        QStringLiteral("Texture-warp mode (For edge points only)"));

    // The stretch takes up the spare height, which keeps the Exit panel at the bottom of the
    // column whichever point groups are shown.
    Column()->addStretch(1);
    auto* ok = new QWidget(this);
    ok->setObjectName(QStringLiteral("Panel_OKCancel"));
    ok->setLayout(new QHBoxLayout);
    Column()->addWidget(ok);
    c.Button_Exit = AddButton(ok, QStringLiteral("Exit"), "Button_Exit");
    c.Button_Exit->setDefault(true);

    // ---- Events -------------------------------------------------------------------
    for (TMouseUpDownEdit* e : findChildren<TMouseUpDownEdit*>()) {
        // The two resolution fields are applied when they are left, since a half-typed number
        // would otherwise rebuild the mesh with a wrong size. All other edits act on each change,
        // and one handler tells them apart by the sender.
        if (e == c.MouseUpDownEdit_ResolutionX || e == c.MouseUpDownEdit_ResolutionY)
            e->OnExit = [this](QObject*) { MouseUpDownEdit_ResolutionExit(); };
        else
            e->OnChange = [this](QObject* Sender) { MouseUpDownEdit_Exit(Sender); };
    }
    // The signal clicked comes only from the operator, not from setChecked, so filling the boxes
    // does not come back as input.
    for (QCheckBox* b : findChildren<QCheckBox*>())
        if (b != c.CheckBox_AdditionalPoint_RelativeMovement)
            connect(b, &QCheckBox::clicked, this, [this, b] { MouseUpDownEdit_Exit(b); });
    connect(c.CheckBox_AdditionalPoint_RelativeMovement, &QCheckBox::clicked, this, [this](bool Checked) {
        // Changes how later moves of an inner point behave, not the warp's own data, so the warp
        // is not marked dirty.
        if (FAssignedWarpConfiguration && !WithinAssignment)
            FAssignedWarpConfiguration->Editor_AdditionalPoint_AdjustPositionMode = Checked;
    });
    // The signal activated is sent for a choice by the operator and not when code sets the index,
    // so refilling the list does not switch warps.
    connect(c.ComboBox_WarpName, qOverload<int>(&QComboBox::activated), this,
            [this] { ComboBox_WarpNameSelect(); });
    connect(c.ComboBox_WarpMeshType, qOverload<int>(&QComboBox::activated), this, [this](int Index) {
        if (!FAssignedWarpConfiguration || Index < 0)
            return;
        // The frame loop builds the mesh by the blend type.
        if (!LockForRefill())
            return;
        // The list index is used directly as the enum value. The three entries added in
        // SetAssignedWarpConfiguration must therefore stay in the order of TZRL_MeshCalcType.
        FAssignedWarpConfiguration->SetWarpCalcType(TZRL_MeshCalcType(Index));
        FAssignedWarpConfiguration->SetIsDirty(true);
        FAssignedWarpConfiguration->ForceRecalcAll(true);
        // The lock is given back before painting, so that it covers the change of the warp alone.
        UnlockForRefill();
        Paint();
    });
    // Passing the button itself as sender lets one handler serve all seven ways of changing the
    // selection.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             c.SpeedButton_Select_TopLeft, c.SpeedButton_Select_BottomLeft, c.SpeedButton_Select_BottomRight,
             c.SpeedButton_Select_TopRight, c.SpeedButton_Select_FirstInner, c.Button_PrevPoint,
             c.Button_NextPoint})
        connect(b, &QAbstractButton::clicked, this, [this, b] { Button_SelectPoint_Click(b); });
    connect(c.Button_DeleteSelectedPoint, &QPushButton::clicked, this, [this] {
        TZRL_WarpConfiguration* w = FAssignedWarpConfiguration;
        if (!w || WithinAssignment || !w->Selected_WarpPoint())
            return;
        // Deleting changes the selection as well, so the fill after it is needed to show the right
        // point groups and to check the right toggle.
        w->DeleteSelectedWarpPoint();
        Paint();
        Refill();
    });
    connect(c.Button_ResetPoints, &QPushButton::clicked, this, [this] {
        if (!FAssignedWarpConfiguration)
            return;
        // Asked first because the reset takes away every added point at once, which no single undo
        // step here would bring back.
        if (AskYes(QStringLiteral("Confirm reset"),
                   QStringLiteral("Really reset warp?\r\nAll additional points will be deleted..."))) {
            FAssignedWarpConfiguration->ClearPoints();
            DataChanged();
        }
    });
    // Both reset buttons share one handler, and the sender decides whether the point itself or its
    // texture point is reset.
    connect(c.Button_EdgePoint_Reset, &QPushButton::clicked, this,
            [this] { Button_Point_ResetClick(C->Button_EdgePoint_Reset); });
    connect(c.Button_TexPoint_Reset, &QPushButton::clicked, this,
            [this] { Button_Point_ResetClick(C->Button_TexPoint_Reset); });
    connect(c.SpeedButton_TextureWarpMode, &QToolButton::clicked, this, [this] {
        if (!FAssignedWarpConfiguration || WithinAssignment)
            return;
        // The flag on the warp is the truth, not the checked state of the button; the refill then
        // sets the button and the bold labels from it.
        FAssignedWarpConfiguration->Editor_InTexMode = !FAssignedWarpConfiguration->Editor_InTexMode;
        Paint();
        Refill();
    });
    connect(c.Button_CaptureContent, &QPushButton::clicked, this, [this] {
        if (!FAssignedWarpConfiguration || WithinAssignment)
            return;
        // Only a request is stored here; no picture is captured in this handler itself.
        FAssignedWarpConfiguration->Editor_ContentUpdateRequested = true;
        Paint();
    });
    connect(c.Button_EditorViewDefault, &QPushButton::clicked, this, [this] {
        if (!FAssignedWarpConfiguration || WithinAssignment)
            return;
        // Zoom 1 with no panning is the neutral view. These values concern the editor window
        // alone, so the warp is not marked dirty.
        FAssignedWarpConfiguration->SetEditorView_Zoom(1);
        FAssignedWarpConfiguration->SetEditorView_PanX(0);
        FAssignedWarpConfiguration->SetEditorView_PanY(0);
        Paint();
        Refill();
    });
    // Unlike clicked, valueChanged is also sent when FillControls moves the slider. Without the
    // WithinAssignment test each fill would write back, paint and fill again.
    connect(TrackBar_GridBrightness, &QSlider::valueChanged, this, [this](int Value) {
        if (!FAssignedWarpConfiguration || WithinAssignment)
            return;
        // The slider counts in hundredths: position 30 is stored as 0.3, and FillControls turns it
        // back into 30.
        FAssignedWarpConfiguration->Editor_GridBrightness = float(Value) / 100;
        Paint();
        Refill();
    });
    connect(TrackBar_ContentBrightness, &QSlider::valueChanged, this, [this](int Value) {
        if (!FAssignedWarpConfiguration || WithinAssignment)
            return;
        FAssignedWarpConfiguration->Editor_ScreenBrightness = float(Value) / 100;
        Paint();
        Refill();
    });
    // The button writes the file even when the warp is not dirty, unlike Exit and the autosave.
    connect(c.Button_Save, &QPushButton::clicked, this, [this] {
        if (FAssignedWarpConfiguration)
            SaveWarp(FAssignedWarpConfiguration);
    });
    connect(c.Button_LoadFrom, &QPushButton::clicked, this, [this] { Button_LoadFromClick(); });
    connect(c.Button_SaveAs, &QPushButton::clicked, this, [this] { Button_SaveAsClick(); });
    connect(c.Button_Exit, &QPushButton::clicked, this, [this] {
        // Unsaved edits are written before the signal goes out, because the receiver closes the
        // window on it and Exit means that the edits are kept.
        if (FAssignedWarpConfiguration && FAssignedWarpConfiguration->IsDirty())
            SaveWarp(FAssignedWarpConfiguration);
        Q_EMIT ExitClicked();
    });
}

QWidget* TFrame_ZRL_WarpEditor::NameList() const {
    return C->ComboBox_WarpName;
}

// Takes the renderer's lock before the warp is read or changed. Without a manager or renderer
// there is no frame loop to keep out, and the answer is true. After false the caller must neither
// touch the warp nor unlock. A warp has to be assigned.
bool TFrame_ZRL_WarpEditor::LockForRefill() {
    TZRL_WarpConfiguration_Manager* m = FAssignedWarpConfiguration->Assigned_Manager();
    TZRL_MultiheadRenderer* r = m ? m->Assigned_Renderer() : nullptr;
    return !r || r->EnterCriticalSection_Rendering(10000);
}

// Finds the renderer through the assigned warp again instead of remembering it. The assignment
// must therefore not change between lock and unlock, or another renderer's lock would be given
// back.
void TFrame_ZRL_WarpEditor::UnlockForRefill() {
    TZRL_WarpConfiguration_Manager* m = FAssignedWarpConfiguration->Assigned_Manager();
    if (TZRL_MultiheadRenderer* r = m ? m->Assigned_Renderer() : nullptr)
        r->LeaveCriticalSection_Rendering();
}

// Fills the whole frame from a warp; Refill-type calls with the same warp are normal use. With
// null it only stores. If the lock cannot be had, the warp is assigned all the same but the
// controls keep what they showed.
void TFrame_ZRL_WarpEditor::SetAssignedWarpConfiguration(TZRL_WarpConfiguration* Value) {
    // The old value is put back at the end, so that a call from within another assignment does not
    // switch the handlers on too early.
    const bool within = WithinAssignment;
    WithinAssignment = true;
    // Stored before the lock is taken, because LockForRefill and UnlockForRefill both reach the
    // renderer through this field.
    FAssignedWarpConfiguration = Value;
    // The mesh types are the same for every warp, so the list is filled once and found complete
    // from then on.
    if (C->ComboBox_WarpMeshType->count() != 3) {
        C->ComboBox_WarpMeshType->clear();
        C->ComboBox_WarpMeshType->addItems({QStringLiteral("Constant (Default)"),
                                            QStringLiteral("Constant soft"), QStringLiteral("Progressive")});
    }
    if (Value && LockForRefill()) {
        // The selected point and its texture point are copied under the
        // rendering lock (the render thread recalculates the points while it
        // builds a mesh); the fields are filled from the copies after it, so
        // the output's frames never wait for the widgets.
        std::optional<TZRL_WarpBezierPoint> point;
        // An empty optional stands for no selected point or no texture point, and is passed on
        // below as a null pointer.
        std::optional<TZRL_WarpBezierTexPoint> tex;
        try {
            // The list of names is built under the lock too, while the name shown in it is chosen
            // later in FillControls.
            FillNameList();
            if (const TZRL_WarpBezierPoint* s = Value->Selected_WarpPoint())
                point = *s;
            if (const TZRL_WarpBezierTexPoint* t = Value->Selected_WarpTexPoint())
                tex = *t;
        } catch (const std::exception& e) {
            WarpEditor_Log(QString::fromLocal8Bit(e.what()));
        }
        // Stands after the catch, so the lock is given back even when copying failed.
        UnlockForRefill();
        try {
            // After a failed copy this still runs with whatever was copied, and a missing point
            // simply hides its groups.
            FillControls(point ? &*point : nullptr, tex ? &*tex : nullptr);
        } catch (const std::exception& e) {
            WarpEditor_Log(QString::fromLocal8Bit(e.what()));
        }
    }
    WithinAssignment = within;
}

// Fills the list of names only when its Tag is not 1, since asking the manager to update its names
// on each refill would be needless work. SwitchTo and SaveWarpAs set the Tag to 0 when the list
// has to be read again.
void TFrame_ZRL_WarpEditor::FillNameList() {
    TControls& c = *C;
    TZRL_WarpConfiguration& w = *FAssignedWarpConfiguration;
    if (c.ComboBox_WarpName->property("Tag").toInt() == 1)
        return;
    c.ComboBox_WarpName->setProperty("Tag", 1);
    c.ComboBox_WarpName->clear();
    if (TZRL_WarpConfiguration_Manager* m = w.Assigned_Manager()) {
        // Soft-edge warps and head warps have separate lists in the manager. The type of the
        // assigned warp picks one, and the update, the count and the names must all use the same
        // one.
        const bool edge = w.WarpType() == wtSoftedgeMaskWarp;
        if (edge)
            m->UpdateAvailableSoftedgeWarpNames();
        else
            m->UpdateAvailableWarpNames();
        const int n = edge ? m->AvailableSoftedgeWarpCount() : m->AvailableWarpCount();
        for (int i = 0; i < n; ++i)
            c.ComboBox_WarpName->addItem(edge ? m->GetAvailableSoftedgeWarpName(i) : m->GetAvailableWarpName(i));
    }
}

// Runs without the rendering lock, with WithinAssignment set by the caller. The live selected
// point is therefore used for comparing pointers only, and each value of a point comes from Point
// or Tex, which are null when nothing is selected.
void TFrame_ZRL_WarpEditor::FillControls(const TZRL_WarpBezierPoint* Point, const TZRL_WarpBezierTexPoint* Tex) {
    TControls& c = *C;
    TZRL_WarpConfiguration& w = *FAssignedWarpConfiguration;
    c.CheckBox_AdditionalPoint_RelativeMovement->setChecked(w.Editor_AdditionalPoint_AdjustPositionMode);
    // Rounded to the nearest step instead of cut off: a brightness of 0.296 puts the slider at 30,
    // not 29.
    TrackBar_GridBrightness->setValue(int(std::lround(w.Editor_GridBrightness * 100)));
    TrackBar_ContentBrightness->setValue(int(std::lround(w.Editor_ScreenBrightness * 100)));

    // The edited element's label in bold. The selected point is compared by
    // identity and read from its copy.
    const TZRL_WarpBezierPoint* s = w.Selected_WarpPoint();
    const TZRL_WarpPointSelectionType e = w.Selected_WarpPointType();
    // Labels and types are matched by position: entry i of this array belongs to entry i of
    // innerTypes, so both must be changed together.
    QWidget* innerLabels[] = {c.Label_AdditionPoint_SourcePosition, c.Label_AdditionPoint_DestPosition,
                              c.Label_AdditionPoint_LeftBorder,     c.Label_AdditionPoint_RightBorder,
                              c.Label_AdditionPoint_UpperBorder,    c.Label_AdditionPoint_LowerBorder};
    const TZRL_WarpPointSelectionType innerTypes[] = {wptPosition,   wptDestPosition, wptLeftAncor,
                                                      wptRightAncor, wptTopAncor,     wptBottomAncor};
    // With no point to show, every mark is cleared, so that no bold label is left over from the
    // last selection.
    if (!s || !Point) {
        for (QWidget* l :
             {static_cast<QWidget*>(c.GroupBox_Selected_Point_Line),
              static_cast<QWidget*>(c.GroupBox_Selected_Point_Tex), static_cast<QWidget*>(c.Label_Position),
              static_cast<QWidget*>(c.Label_CVPrev), static_cast<QWidget*>(c.Label_CVNext),
              static_cast<QWidget*>(c.Label_Tex_Position), static_cast<QWidget*>(c.Label_Tex_CVPrev),
              static_cast<QWidget*>(c.Label_Tex_CVNext)})
            SetBold(l, false);
        for (QWidget* l : innerLabels)
            SetBold(l, false);
    } else if (Point->PointType == wptAdditionalPoint) {
        // The labels change only when the selected element is one of the six. With wptLeftAncor
        // the match is at i = 2, so the left border turns bold and the other five turn normal; any
        // other type leaves them as they were.
        for (int i = 0; i < 6; ++i)
            if (e == innerTypes[i])
                for (int k = 0; k < 6; ++k)
                    SetBold(innerLabels[k], k == i);
    } else if (w.Editor_InTexMode && Tex) {
        // In texture mode the same element types mean the texture point, so the bold marks move to
        // that group and the line group is cleared.
        SetBold(c.GroupBox_Selected_Point_Tex, true);
        for (QWidget* l :
             {static_cast<QWidget*>(c.GroupBox_Selected_Point_Line), static_cast<QWidget*>(c.Label_Position),
              static_cast<QWidget*>(c.Label_CVPrev), static_cast<QWidget*>(c.Label_CVNext)})
            SetBold(l, false);
        SetBold(c.Label_Tex_Position, e == wptDestPosition);
        SetBold(c.Label_Tex_CVPrev, e == wptCVPrev);
        SetBold(c.Label_Tex_CVNext, e == wptCVNext);
    } else {
        SetBold(c.GroupBox_Selected_Point_Line, true);
        for (QWidget* l :
             {static_cast<QWidget*>(c.GroupBox_Selected_Point_Tex),
              static_cast<QWidget*>(c.Label_Tex_Position), static_cast<QWidget*>(c.Label_Tex_CVPrev),
              static_cast<QWidget*>(c.Label_Tex_CVNext)})
            SetBold(l, false);
        // An element type outside these three leaves the labels of the line point as they are; the
        // group title has been set bold in any case.
        if (e == wptPosition || e == wptCVPrev || e == wptCVNext) {
            SetBold(c.Label_Position, e == wptPosition);
            SetBold(c.Label_CVPrev, e == wptCVPrev);
            SetBold(c.Label_CVNext, e == wptCVNext);
        }
    }

    // The warp list (filled under the lock).
    SelectName(c.ComboBox_WarpName, w.Name());

    // Settings.
    if (!c.ComboBox_WarpMeshType->hasFocus())
        c.ComboBox_WarpMeshType->setCurrentIndex(int(w.WarpCalcType()));
    // From here on the fields show the warp as it is, including values its setters may have
    // changed from what was typed.
    c.CheckBox_UseDepthBuffer->setChecked(w.UseDepthBuffer());
    ShowInteger(c.MouseUpDownEdit_ResolutionX, w.GridResolutionX());
    ShowInteger(c.MouseUpDownEdit_ResolutionY, w.GridResolutionY());
    c.CheckBox_Preview_EditorView->setChecked(w.Preview_EditorView());
    ShowValue(c.MouseUpDownEdit_View_Zoom, w.EditorView_Zoom());
    ShowValue(c.MouseUpDownEdit_View_XPos, w.EditorView_PanX());
    ShowValue(c.MouseUpDownEdit_View_YPos, w.EditorView_PanY());
    c.CheckBox_Preview_WarpView->setChecked(w.Preview_WarpView());
    ShowValue(c.MouseUpDownEdit_Warp_Zoom, w.WarpView_Zoom());
    ShowValue(c.MouseUpDownEdit_Warp_Stretch, w.WarpView_Stretch());
    ShowValue(c.MouseUpDownEdit_Warp_PositionX, w.WarpView_PanX());
    ShowValue(c.MouseUpDownEdit_Warp_PositionY, w.WarpView_PanY());
    ShowValue(c.MouseUpDownEdit_Warp_KeystoneX, w.WarpView_KeyStoneX());
    ShowValue(c.MouseUpDownEdit_Warp_KeystoneY, w.WarpView_KeyStoneY());
    ShowValue(c.MouseUpDownEdit_Warp_KeystoneZ, w.WarpView_KeyStoneZ());

    // Point buttons.
    c.SpeedButton_Select_TopLeft->setChecked(s && s == w.TopLine());
    // Each corner is held as the start of a side, going round clockwise: top is top-left, right is
    // top-right, bottom is bottom-right and left is bottom-left. The test for s keeps a toggle
    // unchecked when nothing is selected, even if the other pointer is null too.
    c.SpeedButton_Select_TopRight->setChecked(s && s == w.RightLine());
    c.SpeedButton_Select_BottomRight->setChecked(s && s == w.BottomLine());
    c.SpeedButton_Select_BottomLeft->setChecked(s && s == w.LeftLine());
    c.SpeedButton_Select_FirstInner->setChecked(s && s == w.FirstAdditionalPoint());

    // The selected point's groups.
    const bool line = s && Point && Point->PointType != wptAdditionalPoint;
    c.GroupBox_Selected_Point_Line->setVisible(line);
    // A texture point counts only together with a shown line point; for an inner point t is null
    // and the texture group is hidden.
    const TZRL_WarpBezierTexPoint* t = line ? Tex : nullptr;
    if (line) {
        ShowLinePoint(c, Point, true);
    }
    c.GroupBox_Selected_Point_Tex->setVisible(t != nullptr);
    c.SpeedButton_TextureWarpMode->setEnabled(t != nullptr);
    c.SpeedButton_TextureWarpMode->setChecked(t && w.Editor_InTexMode);
    if (t) {
        // The texture group stands below the line group.
        QVBoxLayout* col = Column();
        // Moves the texture group only when it stands above the line group. The index is read
        // again after the removal because taking it out shifts the rest: with texture at 3 and
        // line at 5, the line group drops to 4 and the texture group goes in at 5.
        if (col->indexOf(c.GroupBox_Selected_Point_Tex) < col->indexOf(c.GroupBox_Selected_Point_Line)) {
            col->removeWidget(c.GroupBox_Selected_Point_Tex);
            col->insertWidget(col->indexOf(c.GroupBox_Selected_Point_Line) + 1,
                              c.GroupBox_Selected_Point_Tex);
        }
        ShowValue(c.TexX, t->DestPosition.x);
        ShowValue(c.TexY, t->DestPosition.y);
        ShowValue(c.TexPrevX, t->ControlVectorPrev.x);
        ShowValue(c.TexPrevY, t->ControlVectorPrev.y);
        ShowValue(c.TexPrevLength, t->ControlVectorPrevLength);
        c.TexPrevLinear->setChecked(t->ControlVectorPrevLengthLinear);
        c.TexPrevFixed->setChecked(t->ControlVectorPrevLengthFixed);
        // A length can be typed only while it is fixed; otherwise the field just displays the
        // current length.
        c.TexPrevLength->setEnabled(t->ControlVectorPrevLengthFixed);
        ShowValue(c.TexNextX, t->ControlVectorNext.x);
        ShowValue(c.TexNextY, t->ControlVectorNext.y);
        ShowValue(c.TexNextLength, t->ControlVectorNextLength);
        c.TexNextLinear->setChecked(t->ControlVectorNextLengthLinear);
        c.TexNextFixed->setChecked(t->ControlVectorNextLengthFixed);
        c.TexNextLength->setEnabled(t->ControlVectorNextLengthFixed);
    }
    // Hiding the group is enough when no inner point is selected: its fields keep old values,
    // which nobody can see or edit until the next fill.
    const bool inner = s && Point && Point->PointType == wptAdditionalPoint;
    c.GroupBox_Selected_Point_Additional->setVisible(inner);
    if (inner) {
        ShowAdditionalPoint(c, Point, Point->CalcType == wapctSmooth);
    }
}

// Takes one control's value into the warp. The sender is compared with each known control in turn,
// so exactly the matching field is written and the rest of the warp stays untouched. Controls of a
// group that does not fit the selected point match nothing.
void TFrame_ZRL_WarpEditor::MouseUpDownEdit_Exit(QObject* Sender) {
    TZRL_WarpConfiguration* w = FAssignedWarpConfiguration;
    if (!w || WithinAssignment)
        return;
    auto* edit = qobject_cast<TMouseUpDownEdit*>(Sender);
    // An edit counts only while it has the focus, so text set by code is not taken for typing.
    // Check boxes pass without focus, since their handler is called by a real click only.
    if (!(edit && edit->hasFocus()) && !qobject_cast<QCheckBox*>(Sender))
        return;
    TControls& c = *C;
    // The frame loop reads what changes here: under the rendering lock,
    // given back before DataChanged (whose autosave writes to disk).
    TEditLock lock(*this);
    if (!lock.Held())
        return;
    try {
        // Collects whether the warp itself was changed; a change of the editor's view leaves it
        // false.
        bool mark = false;
        // For plain fields of a point. FieldValue also gets the old value, and the field is
        // written only for the matching sender.
        auto num = [&](TMouseUpDownEdit* e, float& Field) {
            if (Sender == e) {
                Field = FieldValue(e, Field);
                mark = true;
            }
        };
        auto chk = [&](QCheckBox* b, bool& Field) {
            if (Sender == b) {
                Field = b->isChecked();
                mark = true;
            }
        };
        // For values of the warp that have a setter: the setter is passed as a member pointer, and
        // Mark says whether the value belongs to the warp or only to the editor's view.
        auto prop = [&](TMouseUpDownEdit* e, float Old, auto Set, bool Mark) {
            if (Sender == e) {
                (w->*Set)(FieldValue(e, Old));
                mark = mark || Mark;
            }
        };
        // Editor view: no change of the warp itself.
        if (Sender == c.CheckBox_Preview_EditorView)
            w->SetPreview_EditorView(c.CheckBox_Preview_EditorView->isChecked());
        // View zoom and panning pass false: they move the picture in the editor and need neither
        // saving nor a new mesh.
        prop(c.MouseUpDownEdit_View_Zoom, w->EditorView_Zoom(), &TZRL_WarpConfiguration::SetEditorView_Zoom,
             false);
        prop(c.MouseUpDownEdit_View_XPos, w->EditorView_PanX(), &TZRL_WarpConfiguration::SetEditorView_PanX,
             false);
        prop(c.MouseUpDownEdit_View_YPos, w->EditorView_PanY(), &TZRL_WarpConfiguration::SetEditorView_PanY,
             false);
        // Warp settings.
        if (Sender == c.CheckBox_UseDepthBuffer) {
            w->SetUseDepthBuffer(c.CheckBox_UseDepthBuffer->isChecked());
            mark = true;
        }
        // Unlike the preview box of the editor view, this one marks the warp as changed, just as
        // the warp view values below it do.
        if (Sender == c.CheckBox_Preview_WarpView) {
            w->SetPreview_WarpView(c.CheckBox_Preview_WarpView->isChecked());
            mark = true;
        }
        prop(c.MouseUpDownEdit_Warp_Zoom, w->WarpView_Zoom(), &TZRL_WarpConfiguration::SetWarpView_Zoom,
             true);
        prop(c.MouseUpDownEdit_Warp_Stretch, w->WarpView_Stretch(),
             &TZRL_WarpConfiguration::SetWarpView_Stretch, true);
        prop(c.MouseUpDownEdit_Warp_PositionX, w->WarpView_PanX(), &TZRL_WarpConfiguration::SetWarpView_PanX,
             true);
        prop(c.MouseUpDownEdit_Warp_PositionY, w->WarpView_PanY(), &TZRL_WarpConfiguration::SetWarpView_PanY,
             true);
        prop(c.MouseUpDownEdit_Warp_KeystoneX, w->WarpView_KeyStoneX(),
             &TZRL_WarpConfiguration::SetWarpView_KeyStoneX, true);
        prop(c.MouseUpDownEdit_Warp_KeystoneY, w->WarpView_KeyStoneY(),
             &TZRL_WarpConfiguration::SetWarpView_KeyStoneY, true);
        prop(c.MouseUpDownEdit_Warp_KeystoneZ, w->WarpView_KeyStoneZ(),
             &TZRL_WarpConfiguration::SetWarpView_KeyStoneZ, true);

        TZRL_WarpBezierPoint* s = w->Selected_WarpPoint();
        // The type of the live point decides which fields the sender may reach, because corner and
        // line points have vectors and a texture point, while inner points have borders.
        if (s && s->PointType != wptAdditionalPoint) {
            num(c.PosX, s->DestPosition.x);
            num(c.PosY, s->DestPosition.y);
            num(c.PosZ, s->DestPosition.z);
            num(c.LineFactor, s->SourceFactor);
            // The call stands before mark on purpose: written the other way round, a mark already
            // set would skip it and the vectors would not be taken.
            mark = TakeLinePointVectors(c, Sender, s) || mark;
            // The texture values are accepted whenever the point has a texture point, whether or
            // not texture mode is switched on.
            if (TZRL_WarpBezierTexPoint* t = w->Selected_WarpTexPoint()) {
                num(c.TexX, t->DestPosition.x);
                num(c.TexY, t->DestPosition.y);
                num(c.TexPrevX, t->ControlVectorPrev.x);
                num(c.TexPrevY, t->ControlVectorPrev.y);
                num(c.TexPrevLength, t->ControlVectorPrevLength);
                chk(c.TexPrevLinear, t->ControlVectorPrevLengthLinear);
                chk(c.TexPrevFixed, t->ControlVectorPrevLengthFixed);
                num(c.TexNextX, t->ControlVectorNext.x);
                num(c.TexNextY, t->ControlVectorNext.y);
                num(c.TexNextLength, t->ControlVectorNextLength);
                chk(c.TexNextLinear, t->ControlVectorNextLengthLinear);
                chk(c.TexNextFixed, t->ControlVectorNextLengthFixed);
            }
        } else if (s) {
            mark = TakeAdditionalPoint(c, Sender, s, wapctSmooth, wapctLinear) || mark;
        }
        // Dirty makes the next save write the file, and the recalculation makes the new values
        // reach the mesh; a change needs both.
        if (mark) {
            w->SetIsDirty(true);
            w->ForceRecalcAll(true);
        }
        lock.Release();
        // Also called when only the view was changed, since the preview has to follow that too.
        // The autosave then skips a warp that is not dirty.
        DataChanged();
    } catch (const std::exception&) {
    }
}

// Applies both resolution fields together, whichever of them was left, so both must hold a valid
// number.
void TFrame_ZRL_WarpEditor::MouseUpDownEdit_ResolutionExit() {
    TZRL_WarpConfiguration* w = FAssignedWarpConfiguration;
    if (!w)
        return;
    // A text that is no whole number keeps the resolution.
    bool okX = false, okY = false;
    // Spaces around the number are allowed: " 64 " gives 64, while "64.5" or an empty field sets
    // the flag to false and both old values stay.
    const int x = C->MouseUpDownEdit_ResolutionX->text().trimmed().toInt(&okX);
    const int y = C->MouseUpDownEdit_ResolutionY->text().trimmed().toInt(&okY);
    if (!okX || !okY)
        return;
    // The frame loop builds the mesh from the resolution.
    if (!LockForRefill())
        return;
    w->SetGridResolutionX(x);
    w->SetGridResolutionY(y);
    // Marks the warp only; nothing is written here, so the new resolution reaches the file with a
    // later save.
    w->SetIsDirty(true);
    w->ForceRecalcAll(true);
    UnlockForRefill();
    Paint();
}

// Turns a button into a new selection. With nothing selected, Prev and Next match no branch and
// the selection stays as it is. The corner buttons use the same pairing of corner and side as
// FillControls.
void TFrame_ZRL_WarpEditor::Button_SelectPoint_Click(QObject* Sender) {
    TZRL_WarpConfiguration* w = FAssignedWarpConfiguration;
    if (!w)
        return;
    TControls& c = *C;
    TZRL_WarpBezierPoint* s = w->Selected_WarpPoint();
    if (Sender == c.Button_PrevPoint && s)
        w->SetSelected_WarpPoint(s->PrevPoint);
    else if (Sender == c.Button_NextPoint && s)
        w->SetSelected_WarpPoint(s->NextPoint);
    else if (Sender == c.SpeedButton_Select_TopLeft)
        w->SetSelected_WarpPoint(w->TopLine());
    else if (Sender == c.SpeedButton_Select_TopRight)
        w->SetSelected_WarpPoint(w->RightLine());
    else if (Sender == c.SpeedButton_Select_BottomRight)
        w->SetSelected_WarpPoint(w->BottomLine());
    else if (Sender == c.SpeedButton_Select_BottomLeft)
        w->SetSelected_WarpPoint(w->LeftLine());
    else if (Sender == c.SpeedButton_Select_FirstInner)
        w->SetSelected_WarpPoint(w->FirstAdditionalPoint());
    Paint();
    // Needed even when the selection stayed the same, because a click flips a toggle by itself and
    // the fill sets it back to the real state.
    Refill();
}

// Resets the selected corner, or its texture point, after asking. Only the four corners have
// defaults to go back to, so for any other point the loop ends without a match and nothing
// happens.
void TFrame_ZRL_WarpEditor::Button_Point_ResetClick(QObject* Sender) {
    TZRL_WarpConfiguration* w = FAssignedWarpConfiguration;
    if (!w || WithinAssignment)
        return;
    const bool tex = Sender == C->Button_TexPoint_Reset;
    TZRL_WarpBezierPoint* s = w->Selected_WarpPoint();
    // Each row joins a corner with its name for the question and with its two reset methods, so
    // text and action cannot drift apart.
    const struct {
        TZRL_WarpBezierPoint* Corner;
        const char* Name;
        void (TZRL_WarpConfiguration::*Point)();
        void (TZRL_WarpConfiguration::*Tex)();
    } corners[] = {
        {w->TopLine(), "top-left", &TZRL_WarpConfiguration::ResetTopLeftPoint,
         &TZRL_WarpConfiguration::ResetTopLeftTex},
        {w->RightLine(), "top-right", &TZRL_WarpConfiguration::ResetTopRightPoint,
         &TZRL_WarpConfiguration::ResetTopRightTex},
        {w->BottomLine(), "bottom-right", &TZRL_WarpConfiguration::ResetBottomRightPoint,
         &TZRL_WarpConfiguration::ResetBottomRightTex},
        {w->LeftLine(), "bottom-left", &TZRL_WarpConfiguration::ResetBottomLeftPoint,
         &TZRL_WarpConfiguration::ResetBottomLeftTex},
    };
    for (const auto& k : corners) {
        if (s != k.Corner)
            continue;
        // With the top-right corner selected and the texture button pressed, the text asks about
        // the "top-right texture-warp point", and a yes calls ResetTopRightTex.
        const QString text = QStringLiteral("Really reset ") + QLatin1String(k.Name) +
                             (tex ? QStringLiteral(" texture-warp point?") : QStringLiteral(" warp point?")) +
                             QStringLiteral("\r\nAll values will be set to default...");
        if (!AskYes(QStringLiteral("Confirm reset"), text))
            return;
        (w->*(tex ? k.Tex : k.Point))();
        Paint();
        Refill();
        // Leaves after the first match; going on would compare with corner pointers that were read
        // before the reset.
        return;
    }
}

// The pointer is used unchecked, so a caller must pass a warp. Nothing is asked here, unlike with
// the reset button.
void ClearAllPoints(TZRL_WarpConfiguration* Warp) {
    Warp->ClearPoints();
}

// The one way in which the frame writes a warp to its own file. The original has to be remembered
// before Save overwrites it, or RestoreOriginals would have nothing to go back to.
void TFrame_ZRL_WarpEditor::SaveWarp(TZRL_WarpConfiguration* Warp) {
    FOriginals.Remember(Warp);
    Warp->Save(Warp->FileName(), true);
}

// Only a changed warp is written: hovering and panning also count as
// changes of the view and would otherwise rewrite the file unchanged.
void TFrame_ZRL_WarpEditor::SaveForAutosave() {
    if (FAssignedWarpConfiguration->IsDirty())
        SaveWarp(FAssignedWarpConfiguration);
}

// Undoes the session: first the assigned warp's unsaved changes, then every warp that was saved.
// The dialog calls it for any way out other than Exit.
void TFrame_ZRL_WarpEditor::RestoreOriginals() {
    // A change the autosave has not written yet is dropped by reading the
    // file again.
    TZRL_WarpConfiguration* w = FAssignedWarpConfiguration;
    // A warp already held among the originals is left out, because Restore brings it back further
    // than its file could: the file holds what this session last saved.
    if (w && w->IsDirty() && !FOriginals.Holds(w))
        w->Load(w->FileName(), true);
    // A failure is only logged, since the window is closing and the remaining steps should still
    // run.
    if (!FOriginals.Restore())
        WarpEditor_Log(QStringLiteral("a warp could not be put back as it was"));
    // The manager's change tag is counted up after the restore, so the new count stands for the
    // restored state.
    if (w)
        if (TZRL_WarpConfiguration_Manager* m = w->Assigned_Manager())
            m->IncLastChangeTAG();
}

// Makes another warp the edited one and tells everybody who knows the old one by name. Warp must
// not be null; both callers test it first.
void TFrame_ZRL_WarpEditor::SwitchTo(TZRL_WarpConfiguration* Warp, bool Repaint) {
    // Cleared before the assignment, so that the fill inside it reads the names again and a file
    // just written appears in the list.
    C->ComboBox_WarpName->setProperty("Tag", 0);
    SetAssignedWarpConfiguration(Warp);
    if (TZRL_WarpConfiguration_Manager* m = Warp->Assigned_Manager())
        m->IncLastChangeTAG();
    // The caller's string is set before the event at the end is sent, so a handler that reads it
    // finds the new name.
    if (WarpNameOUT)
        *WarpNameOUT = Warp->Name();
    if (Repaint)
        Paint();
    // A soft-edge warp's name goes to its side through the name-change
    // event of the caller; the head's own warp name is set here.
    if (TZRL_SingleAdapterPresentationConfiguration* head = AssignedMultiheadHead();
        head && Warp->WarpType() != wtSoftedgeMaskWarp) {
        // Only an ordinary warp is stored as the head's warp; writing a soft-edge warp's name here
        // would replace the head's own one.
        head->WarpName = Warp->Name();
        if (head->AssignedConfiguration)
            head->AssignedConfiguration->Update_Preset();
    }
    if (WarpNameChangeEvent)
        WarpNameChangeEvent(this);
}

// Changes to the warp chosen in the list. Picking the name that is already being edited does
// nothing, so it neither saves nor loads.
void TFrame_ZRL_WarpEditor::ComboBox_WarpNameSelect() {
    TZRL_WarpConfiguration* w = FAssignedWarpConfiguration;
    const QString name = C->ComboBox_WarpName->currentText();
    if (FSelectName_Rekursion || !w || TextEquals(name, w->Name()))
        return;
    // Saved before the switch, because afterwards the frame's save and autosave work on the new
    // warp and would no longer reach these edits.
    if (w->IsDirty())
        SaveWarp(w);
    TZRL_WarpConfiguration_Manager* m = w->Assigned_Manager();
    if (!m)
        return;
    // The name is looked up among warps of the same kind as the current one, matching the list
    // that FillNameList offered.
    TZRL_WarpConfiguration* next =
        w->WarpType() == wtSoftedgeMaskWarp ? m->GetSoftedgeWarpByName(name) : m->GetWarpByName(name);
    // If the manager returns no warp for the name, the editor stays assigned to the old one.
    if (next)
        SwitchTo(next, true);
}

// Reads a chosen file into the warp being edited; the frame stays on the same warp object and does
// not switch to another.
void TFrame_ZRL_WarpEditor::Button_LoadFromClick() {
    TZRL_WarpConfiguration* w = FAssignedWarpConfiguration;
    if (!w)
        return;
    TZRLOpenDialog dialog(this);
    dialog.Filter = w->Ending().Descr + QStringLiteral("|*") + w->Ending().Ending;
    // The dialog wants the extension without its dot, while the filter needs it: an ending ".abc"
    // gives the filter "*.abc" and the default "abc".
    dialog.DefaultExt = w->Ending().Ending.mid(1);
    dialog.InitialDir = QFileInfo(w->FileName()).absolutePath();
    dialog.FileName = w->FileName();
    if (dialog.Execute(this)) {
        w->Load(dialog.FileName, true);
        // Repaints and refills the controls for the loaded points, and gives the autosave its
        // turn.
        DataChanged();
    }
    if (TZRL_WarpConfiguration_Manager* m = w->Assigned_Manager())
        m->IncLastChangeTAG();
}

void TFrame_ZRL_WarpEditor::Button_SaveAsClick() {
    TZRL_WarpConfiguration* w = FAssignedWarpConfiguration;
    if (!w)
        return;
    // The current edits go to the warp's own file first, so after saving under a new name both
    // files hold them. This happens even if the dialog is then cancelled.
    if (w->IsDirty())
        SaveWarp(w);
    TZRLSaveDialog dialog(this);
    dialog.Filter = w->Ending().Descr + QStringLiteral("|*") + w->Ending().Ending;
    dialog.DefaultExt = w->Ending().Ending.mid(1);
    dialog.InitialDir = QFileInfo(w->FileName()).absolutePath();
    dialog.FileName = w->FileName();
    if (dialog.Execute(this))
        SaveWarpAs(dialog.FileName);
}

// Writes the warp to another file and moves the editor over to it if that file lies in the warp
// folder. True means that the file was written, not that the editor has switched.
bool TFrame_ZRL_WarpEditor::SaveWarpAs(const QString& FileName) {
    TZRL_WarpConfiguration* w = FAssignedWarpConfiguration;
    if (!w)
        return false;
    if (!w->Save(FileName, true)) {
        // The editor stays on the warp it shows: a file that was not
        // written is not taken up as the new one.
        KTRMessageBox(QStringLiteral("The warp could not be saved to:\r\n") + FileName,
                      QStringLiteral("Saving the warp failed"), MB_OK | MB_ICONERROR,
                      DefaultMessageBoxTimeOutMS);
        // Nothing but the message has happened up to here: the list, the caller's name and the
        // head still refer to the old warp.
        return false;
    }
    // Compares folders, not file names. A file saved elsewhere is just a copy: the manager is not
    // asked for it and the editor goes on with the warp it had.
    if (QFileInfo(FileName).absolutePath().compare(QDir(Path_Warp()).absolutePath(), Qt::CaseInsensitive) !=
        0)
        return true;
    // Set here as well as in SwitchTo, so the list is read again at the next fill even when no
    // warp is found for the new file.
    C->ComboBox_WarpName->setProperty("Tag", 0);
    TZRL_WarpConfiguration_Manager* m = w->Assigned_Manager();
    TZRL_WarpConfiguration* next = !m ? nullptr
                                   : w->WarpType() == wtSoftedgeMaskWarp
                                       ? m->GetSoftedgeWarpByName(FileName)
                                       : m->GetWarpByName(FileName);
    // No extra paint is asked for, as the new file was written from the very warp that is on the
    // screen.
    if (next)
        SwitchTo(next, false);
    return true;
}

// Hands the mouse message to the warp, which does the picking and dragging itself. A warp must be
// assigned; the two zoom methods below rely on that as well.
bool TFrame_ZRL_WarpEditor::ProcessMouse(const TZRL_EditorMouseInput& Input, uint32_t Msg) {
    return FAssignedWarpConfiguration->ProccessMouseEditing(Input, Msg);
}

float TFrame_ZRL_WarpEditor::EditorZoom() const {
    return FAssignedWarpConfiguration->EditorView_Zoom();
}

void TFrame_ZRL_WarpEditor::SetEditorZoom(float Value) {
    FAssignedWarpConfiguration->SetEditorView_Zoom(Value);
}

// Can be called without a warp; all three buttons are then disabled.
void TFrame_ZRL_WarpEditor::UpdatePointButtons() {
    TZRL_WarpBezierPoint* s =
        FAssignedWarpConfiguration ? FAssignedWarpConfiguration->Selected_WarpPoint() : nullptr;
    C->Button_NextPoint->setEnabled(s != nullptr);
    C->Button_PrevPoint->setEnabled(s != nullptr);
    // Delete is offered only for points that were added, on a line or inside. A corner is neither
    // type, so the button stays disabled and the four sides keep their ends.
    C->Button_DeleteSelectedPoint->setEnabled(
        s && (s->PointType == wptPointInLine || s->PointType == wptAdditionalPoint));
}

// Null at any link of the chain from warp to manager to renderer means that there is nothing to
// draw with, and is passed on as null.
TZRL_D3D_Renderer* TFrame_ZRL_WarpEditor::PreviewRenderer() const {
    TZRL_WarpConfiguration_Manager* m = FAssignedWarpConfiguration ? FAssignedWarpConfiguration->Assigned_Manager() : nullptr;
    TZRL_MultiheadRenderer* r = m ? m->Assigned_Renderer() : nullptr;
    return r ? r->D3D_Renderer() : nullptr;
}

HRESULT TFrame_ZRL_WarpEditor::RenderPreview(TZRL_D3D_Renderer& Renderer, gl::TRenderDevice& Device) {
    // The warp's editor mesh lives beside its output meshes, with the
    // renderer's warp source.
    auto* source = dynamic_cast<TZRL_Multihead_WarpSource*>(Renderer.WarpAndMaskSource);
    // The cast gives null when the renderer has no source or one of another type; the caller then
    // gets a failure code instead of a picture.
    if (!source || !FAssignedWarpConfiguration)
        return E_FAIL;
    // The head's number goes along so that the editor picture can be drawn for the head this frame
    // was opened for.
    return source->ViewOf(*FAssignedWarpConfiguration).RenderEditor(Renderer, Device, FAssignedHeadID);
}

} // namespace marlith
