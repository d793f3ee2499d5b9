/*
 * Builds and runs the side panel of the softedge mask editor: it lays out the controls, copies the
 * assigned mask's state into them, and writes user input back into the mask.
 * SetAssignedSoftedgeMaskConfiguration fills the controls through FillControls, while edits and
 * check boxes come back through MouseUpDownEdit_Exit, which picks the mask field by the sender.
 * WithinAssignment separates the two directions, so that filling a control is not taken for a user
 * edit. Code that touches what the frame loop reads holds the rendering lock of the mask manager's
 * renderer. Changed masks are saved through SaveMask, which first records the original so that
 * RestoreOriginals can put it back.
 */
#include "multihead/forms/ZRL_SoftedgeMask_Editor_Frame.h"

#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_Renderer.h"
#include "multihead/ZRL_Multihead_EditorPainter.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "multihead/ZRL_SoftedgeMask.h"
#include "multihead/ZRL_SoftedgeMask_Manager.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "ui/forms/controls/ZRL_Components_Dialogs.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "ui/forms/controls/ZRL_TransparentPanel.h"

#include <QEvent>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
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
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

void SoftedgeMaskEditor_Log(const QString& Text) {
    RendererLog(QStringLiteral("KTR Softedge mask editor: ") + Text);
}

} // namespace

// Mask is dereferenced without a check, so the caller has to pass an existing mask.
void ClearAllPoints(TZRL_SoftedgeMaskConfiguration* Mask) {
    Mask->ClearPoints(true);
}

// Holds plain pointers to the widgets and owns none of them: their Qt parents do. Build fills the
// struct once, and the handlers compare Sender with these pointers to find out which control was
// used, so a pointer must not be redirected to another widget later.
struct TFrame_ZRL_SoftedgeMaskEditor::TControls {
    QComboBox* ComboBox_SoftedgeMaskName;
    QPushButton *Button_Save, *Button_LoadFrom, *Button_ResetPoints, *Button_SaveAs;
    TMouseUpDownEdit *View_Zoom, *View_XPos, *View_YPos;
    QCheckBox* CheckBox_Preview_EditorView;
    QPushButton* Button_EditorViewDefault;
    QComboBox* ComboBox_SoftedgeMaskType;
    QToolButton *Mode_RGBALinked, *Mode_A, *Mode_R, *Mode_G, *Mode_B;
    QPushButton *Button_PrevPoint, *Button_NextPoint, *Button_Select_End, *Button_Select_Start,
        *Button_DeleteSelectedPoint;
    QGroupBox *GroupBox_Selected_Point_Line, *GroupBox_Selected_Point_Additional;
    QLabel *Label_Position, *Label_CVPrev, *Label_CVNext;
    TMouseUpDownEdit *PosX, *PosY, *PosZ, *PrevX, *PrevY, *PrevZ, *NextX, *NextY, *NextZ, *LineFactor,
        *PrevLength, *NextLength;
    QCheckBox *Linked, *PrevLinear, *PrevFixed, *NextLinear, *NextFixed, *SameLength;
    QLabel *Label_Source, *Label_Dest, *Label_Left, *Label_Upper, *Label_Lower, *Label_Right;
    TMouseUpDownEdit *SrcX, *SrcY, *SrcZ, *DstX, *DstY, *DstZ, *BorderLeft, *BorderTop, *BorderBottom,
        *BorderRight;
    QCheckBox *Smooth, *RelativeMovement;
    QLabel *Panel_Info_OpaqueOuterSide, *Panel_Info_TransparentInnerSide;
    QPushButton* Button_Exit;
};

// The braces in new TControls{} set every pointer to null, which PlaceInfoPanels relies on if a
// resize arrives before the labels exist. Build has to run before the first PlaceInfoPanels call.
// The event filter on the panel is needed because the captions sit inside the panel, and its size
// can change without a call to resizeEvent of this frame.
TFrame_ZRL_SoftedgeMaskEditor::TFrame_ZRL_SoftedgeMaskEditor(QWidget* Owner)
    : TFrame_ZRL_BezierEditorBase(Owner), C(new TControls{}) {
    setObjectName(QStringLiteral("Frame_ZRL_SoftedgeMaskEditor"));
    Build();
    PlaceInfoPanels();
    if (QWidget* panel = EditorPanel())
        panel->installEventFilter(this);
}

// Frees only the pointer struct. The widgets it names are children in the Qt object tree and are
// destroyed with their parents.
TFrame_ZRL_SoftedgeMaskEditor::~TFrame_ZRL_SoftedgeMaskEditor() {
    delete C;
}

// Creates the groups from top to bottom and connects the signals last, because findChildren only
// sees widgets that already exist. The save, load and reset buttons and the line point fields are
// not created here directly: they come from the helpers that receive c, so those calls must stay
// ahead of the connections.
void TFrame_ZRL_SoftedgeMaskEditor::Build() {
    TControls& c = *C;
    c.ComboBox_SoftedgeMaskName = BuildNameGroup(c, "GroupBox_SoftedgeMaskSelector", QStringLiteral("Mask"),
                                                 QStringLiteral("Mask name:"), "ComboBox_SoftedgeMaskName");

    QGroupBox* g = AddGroup("GroupBox_View", QStringLiteral("Editor view"));
    c.View_Zoom = AddEdit(g, QStringLiteral("Zoom:"), "MouseUpDownEdit_View_Zoom");
    c.CheckBox_Preview_EditorView = AddCheck(g, QStringLiteral("Preview:"), "CheckBox_Preview_EditorView", 1);
    c.View_XPos = AddEdit(g, QStringLiteral("Panning X:"), "MouseUpDownEdit_View_XPos");
    c.View_YPos = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_View_YPos", 1);
    TrackBar_GridBrightness = AddTrackBar(g, QStringLiteral("Line brightness:"), "TrackBar_GridBrightness");
    TrackBar_ContentBrightness =
        AddTrackBar(g, QStringLiteral("Content brightness:"), "TrackBar_ContentBrightness");
    auto* capture = AddButton(g, QStringLiteral("C"), "Button_CaptureContent",
                              QStringLiteral("Capture actual frame from Screen/head"));
    connect(capture, &QPushButton::clicked, this, [this] {
        if (!FAssignedSoftedgeMaskConfiguration || WithinAssignment)
            return;
        // Only a request flag is set here; the Paint that follows gives the drawing code the
        // occasion to act on it.
        FAssignedSoftedgeMaskConfiguration->Editor_ContentUpdateRequested = true;
        Paint();
    });
    c.Button_EditorViewDefault = AddButton(g, QStringLiteral("Default"), "Button_EditorViewDefault",
                                           QStringLiteral("Reset to default editor-view"));

    g = AddGroup("GroupBox_SoftedgeMask_MainSettings", QStringLiteral("Main settings"));
    GridOf(g)->addWidget(new QLabel(QStringLiteral("Mask type:"), g), 0, 0);
    c.ComboBox_SoftedgeMaskType = new QComboBox(g);
    c.ComboBox_SoftedgeMaskType->setObjectName(QStringLiteral("ComboBox_SoftedgeMaskType"));
    GridOf(g)->addWidget(c.ComboBox_SoftedgeMaskType, 0, 1, 1, 3);
    AddEdit(g, QStringLiteral("Resolution:"), "MouseUpDownEdit_ResolutionX")->setText(QStringLiteral("40"));
    auto* modes = new QWidget(g);
    modes->setLayout(new QHBoxLayout);
    modes->layout()->setContentsMargins(0, 0, 0, 0);
    // Adding the label at rowCount() creates a new row, so rowCount() - 1 in the next line means
    // that same row. With 2 rows present, the label goes to row 2, the count becomes 3, and the
    // mode buttons land in row 3 - 1 = 2. Swapping the two lines would break this.
    GridOf(g)->addWidget(new QLabel(QStringLiteral("Mode:"), g), GridOf(g)->rowCount(), 0);
    GridOf(g)->addWidget(modes, GridOf(g)->rowCount() - 1, 1, 1, 3);
    const QString single = QStringLiteral("Single channel control - select channel to view&edit");
    c.Mode_RGBALinked =
        AddToggle(modes, QStringLiteral("GREY"), "SpeedButton_Mode_RGBALinked",
                  QStringLiteral("If down, only greyscale is used (all color-channels have same values)"));
    c.Mode_A = AddToggle(modes, QStringLiteral("A"), "SpeedButton_Mode_A", single);
    // The A button is hidden and disabled but stays in the button group, so that FillControls can
    // still check it for a mask in mode smemA and thereby release the other four.
    c.Mode_A->setVisible(false);
    c.Mode_A->setEnabled(false);
    c.Mode_R = AddToggle(modes, QStringLiteral("R"), "SpeedButton_Mode_R", single);
    c.Mode_G = AddToggle(modes, QStringLiteral("G"), "SpeedButton_Mode_G", single);
    c.Mode_B = AddToggle(modes, QStringLiteral("B"), "SpeedButton_Mode_B", single);
    // The group is exclusive: checking one button unchecks the rest. FillControls depends on this,
    // as it only ever checks the button of the current mode and never clears the others.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QToolButton* b : {c.Mode_RGBALinked, c.Mode_A, c.Mode_R, c.Mode_G, c.Mode_B})
        group->addButton(b);
    c.Mode_RGBALinked->setChecked(true);

    g = AddGroup("GroupBox_PointSelection", QStringLiteral("Selected Point"));
    AddHintLabel(g, QStringLiteral("DBLCK = insert pt."),
                 QStringLiteral("Left double-click inserts a new warp point"));
    AddHintLabel(g, QStringLiteral("+ CTRL = inner pt."),
                 QStringLiteral("Hold down CONTROL while double-clicking to insert a new INNER-point"));
    AddHintLabel(g, QStringLiteral("+ SHIFT = line pt."),
                 QStringLiteral("Hold down SHIFT while double-clicking to insert a new LINE-point"));
    auto* buttons = new QWidget(g);
    buttons->setLayout(new QHBoxLayout);
    buttons->layout()->setContentsMargins(0, 0, 0, 0);
    GridOf(g)->addWidget(buttons, GridOf(g)->rowCount(), 0, 1, 4);
    c.Button_PrevPoint = AddButton(buttons, QStringLiteral("Prev"), "Button_PrevPoint");
    c.Button_NextPoint = AddButton(buttons, QStringLiteral("Next"), "Button_NextPoint");
    c.Button_Select_End =
        AddButton(buttons, QStringLiteral("1"), "Button_Select_End", QStringLiteral("Select point: End"));
    c.Button_Select_Start =
        AddButton(buttons, QStringLiteral("0"), "Button_Select_Start", QStringLiteral("Select point: Start"));
    c.Button_DeleteSelectedPoint =
        AddButton(buttons, QStringLiteral("Delete"), "Button_DeleteSelectedPoint",
                  QStringLiteral("Delete selected warp-point (Double-click on point)"));

    BuildLinePointGroup(c);

    g = c.GroupBox_Selected_Point_Additional =
        AddGroup("GroupBox_Selected_Point_Additional", QStringLiteral("Selected inner-point"));
    c.SrcX = AddEdit(g, QStringLiteral("Source-Position X:"),
                     "MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionX", 0, &c.Label_Source,
                     "Label_AdditionPoint_SourcePosition");
    c.SrcY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionY", 1);
    QLabel* srcZLabel = nullptr;
    c.SrcZ = AddEdit(g, QStringLiteral("Z:"), "MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionZ", 0,
                     &srcZLabel);
    c.SrcZ->setEnabled(false);
    srcZLabel->setEnabled(false);
    c.DstX = AddEdit(g, QStringLiteral("Dest-Position X:"),
                     "MouseUpDownEdit_SelectedAdditionalPoint_DestPositionX", 0, &c.Label_Dest,
                     "Label_AdditionPoint_DestPosition");
    c.DstY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_SelectedAdditionalPoint_DestPositionY", 1);
    c.DstZ = AddEdit(g, QStringLiteral("Z:"), "MouseUpDownEdit_SelectedAdditionalPoint_DestPositionZ");
    c.BorderLeft =
        AddEdit(g, QStringLiteral("Left border:"), "MouseUpDownEdit_SelectedAdditionalPoint_BorderLeft", 0,
                &c.Label_Left, "Label_AdditionPoint_LeftBorder");
    c.Smooth = AddCheck(g, QStringLiteral("Smooth:"), "CheckBox_SelectedAdditionalPoint_Smooth", 1);
    c.BorderTop =
        AddEdit(g, QStringLiteral("Upper border:"), "MouseUpDownEdit_SelectedAdditionalPoint_BorderTop", 0,
                &c.Label_Upper, "Label_AdditionPoint_UpperBorder");
    c.BorderBottom =
        AddEdit(g, QStringLiteral("Lower border:"), "MouseUpDownEdit_SelectedAdditionalPoint_BorderBottom", 0,
                &c.Label_Lower, "Label_AdditionPoint_LowerBorder");
    c.BorderRight =
        AddEdit(g, QStringLiteral("Right border:"), "MouseUpDownEdit_SelectedAdditionalPoint_BorderRight", 1,
                &c.Label_Right, "Label_AdditionPoint_RightBorder");
    c.RelativeMovement = new QCheckBox(QStringLiteral(" (Move point completely, SHIFT)"), g);
    c.RelativeMovement->setObjectName(QStringLiteral("CheckBox_AdditionalPoint_RelativeMovement"));
    GridOf(g)->addWidget(new QLabel(QStringLiteral("Relative-mode:"), g), GridOf(g)->rowCount(), 0);
    GridOf(g)->addWidget(c.RelativeMovement, GridOf(g)->rowCount() - 1, 1, 1, 3);

    Column()->addStretch(1);
    auto* ok = new QWidget(this);
    ok->setObjectName(QStringLiteral("Panel_OKCancel"));
    ok->setLayout(new QHBoxLayout);
    Column()->addWidget(ok);
    c.Button_Exit = AddButton(ok, QStringLiteral("Exit"), "Button_Exit");

    // The two captions of the preview.
    c.Panel_Info_OpaqueOuterSide = new QLabel(QStringLiteral("Opaque / Outer side"), EditorPanel());
    c.Panel_Info_OpaqueOuterSide->setObjectName(QStringLiteral("Panel_Info_OpaqueOuterSide"));
    c.Panel_Info_TransparentInnerSide = new QLabel(QStringLiteral("Transparent / Inner side"), EditorPanel());
    c.Panel_Info_TransparentInnerSide->setObjectName(QStringLiteral("Panel_Info_TransparentInnerSide"));
    for (QLabel* l : {c.Panel_Info_OpaqueOuterSide, c.Panel_Info_TransparentInnerSide}) {
        l->setFixedSize(136, 17);
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
        l->raise();
    }

    // ---- Events -------------------------------------------------------------------
    for (TMouseUpDownEdit* e : findChildren<TMouseUpDownEdit*>())
        if (e->objectName() != QStringLiteral("MouseUpDownEdit_ResolutionX"))
            e->OnChange = [this](QObject* Sender) { MouseUpDownEdit_Exit(Sender); };
    // Every check box created so far is wired here, including those made by the helpers, so a new
    // one needs no connection of its own but does need a branch for its sender in
    // MouseUpDownEdit_Exit. The clicked signal is not emitted by setChecked, so filling the
    // controls does not trigger it.
    for (QCheckBox* b : findChildren<QCheckBox*>())
        if (b != c.RelativeMovement)
            connect(b, &QCheckBox::clicked, this, [this, b] { MouseUpDownEdit_Exit(b); });
    // Relative mode is an option of the editor and not part of a point. It is therefore stored
    // directly, without marking the mask as changed, recalculating or repainting.
    connect(c.RelativeMovement, &QCheckBox::clicked, this, [this](bool Checked) {
        if (FAssignedSoftedgeMaskConfiguration && !WithinAssignment)
            FAssignedSoftedgeMaskConfiguration->Editor_AdditionalPoint_AdjustPositionMode = Checked;
    });
    // The activated signal is sent only when the user picks an entry, not when code changes the
    // current index, so FillControls can select names without starting a mask change.
    connect(c.ComboBox_SoftedgeMaskName, qOverload<int>(&QComboBox::activated), this,
            [this] { ComboBox_SoftedgeMaskNameSelect(); });
    connect(c.ComboBox_SoftedgeMaskType, qOverload<int>(&QComboBox::activated), this, [this](int Index) {
        TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
        if (!m || Index < 0)
            return;
        // The list index is used directly as the enum value, and FillControls casts it back the
        // same way. The order of the entries added in SetAssignedSoftedgeMaskConfiguration must
        // therefore match the values of TZRL_MeshCalcType.
        m->SetSoftedgeMaskType(TZRL_MeshCalcType(Index));
        // The changed mark makes SaveForAutosave and the Exit button write the mask, and the
        // recalculation has to come before Paint, so that the preview shows the new type.
        m->SetIsDirty(true);
        m->ForceRecalcAll(true);
        Paint();
    });
    for (QToolButton* b : {c.Mode_RGBALinked, c.Mode_A, c.Mode_R, c.Mode_G, c.Mode_B})
        connect(b, &QToolButton::clicked, this, [this, b] { SpeedButton_Mode_RGBAClick(b); });
    for (QPushButton* b :
         {c.Button_PrevPoint, c.Button_NextPoint, c.Button_Select_End, c.Button_Select_Start})
        connect(b, &QPushButton::clicked, this, [this, b] { Button_SelectPoint_Click(b); });
    connect(c.Button_DeleteSelectedPoint, &QPushButton::clicked, this, [this] {
        TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
        if (!m || WithinAssignment || !m->Selected_SoftedgeMaskPoint())
            return;
        m->DeleteSelectedSoftedgeMaskPoint();
        Paint();
        Refill();
    });
    connect(c.Button_ResetPoints, &QPushButton::clicked, this, [this] {
        TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
        if (!m || !AskYes(QStringLiteral("Confirm reset"),
                          QStringLiteral("Really reset warp?\r\nAll additional points will be deleted...")))
            return;
        // The type list advises against the constant type in this editor, so a reset moves such a
        // mask to the half constant one. This happens before ClearPoints, so the points are reset
        // with the new type already in place. Other types are kept.
        if (m->SoftedgeMaskType() == mctConstantWeighted)
            m->SetSoftedgeMaskType(mctHalfConstantWeighted);
        m->ClearPoints(true);
        DataChanged();
    });
    connect(c.Button_EditorViewDefault, &QPushButton::clicked, this, [this] {
        TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
        if (!m || WithinAssignment)
            return;
        m->SetEditorView_Zoom(1);
        m->SetEditorView_PanX(0);
        m->SetEditorView_PanY(0);
        Paint();
        Refill();
    });
    // Unlike clicked, valueChanged is also emitted when code calls setValue. Without the
    // WithinAssignment test, filling the slider would write its value straight back and repaint.
    // The slider works in hundredths: position 75 is stored as 0.75.
    connect(TrackBar_GridBrightness, &QSlider::valueChanged, this, [this](int Value) {
        if (!FAssignedSoftedgeMaskConfiguration || WithinAssignment)
            return;
        FAssignedSoftedgeMaskConfiguration->Editor_GridBrightness = float(Value) / 100;
        Paint();
        Refill();
    });
    connect(TrackBar_ContentBrightness, &QSlider::valueChanged, this, [this](int Value) {
        if (!FAssignedSoftedgeMaskConfiguration || WithinAssignment)
            return;
        FAssignedSoftedgeMaskConfiguration->Editor_ScreenBrightness = float(Value) / 100;
        Paint();
        Refill();
    });
    // The Save button writes even an unchanged mask, whereas Exit and the autosave only write one
    // that is dirty.
    connect(c.Button_Save, &QPushButton::clicked, this, [this] {
        if (FAssignedSoftedgeMaskConfiguration)
            SaveMask(FAssignedSoftedgeMaskConfiguration->FileName());
    });
    connect(c.Button_LoadFrom, &QPushButton::clicked, this, [this] { Button_LoadFromClick(); });
    connect(c.Button_SaveAs, &QPushButton::clicked, this, [this] { Button_SaveAsClick(); });
    // Pending changes are written before ExitClicked is emitted, so whoever reacts to the signal
    // finds the mask already handed to Save.
    connect(c.Button_Exit, &QPushButton::clicked, this, [this] {
        if (FAssignedSoftedgeMaskConfiguration && FAssignedSoftedgeMaskConfiguration->IsDirty())
            SaveMask(FAssignedSoftedgeMaskConfiguration->Name());
        Q_EMIT ExitClicked();
    });
}

void TFrame_ZRL_SoftedgeMaskEditor::resizeEvent(QResizeEvent* Event) {
    TFrame_ZRL_BezierEditorBase::resizeEvent(Event);
    PlaceInfoPanels();
}

// The base class handles the event first and its result is returned unchanged, so placing the
// captions never swallows an event. Only a resize of the editor panel itself moves them.
bool TFrame_ZRL_SoftedgeMaskEditor::eventFilter(QObject* Watched, QEvent* Event) {
    const bool done = TFrame_ZRL_BezierEditorBase::eventFilter(Watched, Event);
    if (Watched == EditorPanel() && Event->type() == QEvent::Resize)
        PlaceInfoPanels();
    return done;
}

// Pins one caption to the upper right corner of the panel and the other to the lower left. It may
// be called at any time: without a panel, or before Build has created the labels, it does nothing.
void TFrame_ZRL_SoftedgeMaskEditor::PlaceInfoPanels() {
    QWidget* panel = EditorPanel();
    if (!panel || !C->Panel_Info_OpaqueOuterSide)
        return;
    // The layout of the frame settles the panel's size first.
    if (layout())
        layout()->activate();
    // Both captions keep a distance of one pixel from the edges. With labels of 136 x 17 in a
    // panel of 800 x 600, the outer one goes to x = 800 - 136 - 1 = 663, y = 1, and the inner one
    // to x = 1, y = 600 - 17 - 1 = 582.
    C->Panel_Info_OpaqueOuterSide->move(panel->width() - C->Panel_Info_OpaqueOuterSide->width() - 1, 1);
    C->Panel_Info_TransparentInnerSide->move(1, panel->height() -
                                                    C->Panel_Info_TransparentInnerSide->height() - 1);
    C->Panel_Info_OpaqueOuterSide->update();
    C->Panel_Info_TransparentInnerSide->update();
}

QWidget* TFrame_ZRL_SoftedgeMaskEditor::NameList() const {
    return C->ComboBox_SoftedgeMaskName;
}

// Takes the rendering lock of the renderer behind the assigned mask. Without a manager or renderer
// there is nothing to lock and the result is true, so the controls can still be filled. False
// means that the lock was not obtained; the caller must then neither touch the shared data nor
// call UnlockForRefill. A mask has to be assigned.
bool TFrame_ZRL_SoftedgeMaskEditor::LockForRefill() {
    TZRL_SoftedgeMaskConfiguration_Manager* m = FAssignedSoftedgeMaskConfiguration->Assigned_Manager();
    TZRL_MultiheadRenderer* r = m ? m->Assigned_Renderer() : nullptr;
    return !r || r->EnterCriticalSection_Rendering(10000);
}

// Counterpart of a successful LockForRefill. It finds the renderer again through the assigned
// mask, so FAssignedSoftedgeMaskConfiguration must not be exchanged between the two calls, or
// another renderer's lock could be released.
void TFrame_ZRL_SoftedgeMaskEditor::UnlockForRefill() {
    TZRL_SoftedgeMaskConfiguration_Manager* m = FAssignedSoftedgeMaskConfiguration->Assigned_Manager();
    if (TZRL_MultiheadRenderer* r = m ? m->Assigned_Renderer() : nullptr)
        r->LeaveCriticalSection_Rendering();
}

// Switches the editor to another mask and shows its state. Null is accepted and just leaves the
// frame without a mask. The earlier value of WithinAssignment is put back at the end and not
// simply set to false, so a call from within another assignment does not end the outer one too
// soon.
void TFrame_ZRL_SoftedgeMaskEditor::SetAssignedSoftedgeMaskConfiguration(
    TZRL_SoftedgeMaskConfiguration* Value) {
    const bool within = WithinAssignment;
    WithinAssignment = true;
    FAssignedSoftedgeMaskConfiguration = Value;
    // The type list is filled on the first call only: after that it has three entries and the test
    // fails.
    if (C->ComboBox_SoftedgeMaskType->count() < 2) {
        C->ComboBox_SoftedgeMaskType->clear();
        C->ComboBox_SoftedgeMaskType->addItems({QStringLiteral("Constant (DONT use this here!)"),
                                                QStringLiteral("Constant soft (Default)"),
                                                QStringLiteral("Progressive")});
    }
    // If the lock cannot be had, the mask is assigned all the same, but the controls keep what
    // they showed before.
    if (Value && LockForRefill()) {
        try {
            FillControls();
        } catch (const std::exception& e) {
            // The exception is logged and goes no further, so that the lock is given back and
            // WithinAssignment is restored below. The controls may then be only partly filled.
            SoftedgeMaskEditor_Log(QString::fromLocal8Bit(e.what()));
        }
        UnlockForRefill();
    }
    WithinAssignment = within;
}

// Copies the mask's state into the controls, never the other way. It needs an assigned mask, and
// WithinAssignment has to be set while it runs, because the sliders report their new values even
// when code sets them.
void TFrame_ZRL_SoftedgeMaskEditor::FillControls() {
    TControls& c = *C;
    TZRL_SoftedgeMaskConfiguration& m = *FAssignedSoftedgeMaskConfiguration;
    c.RelativeMovement->setChecked(m.Editor_AdditionalPoint_AdjustPositionMode);
    // Rounding matters here: a product that falls just below a whole number would lose a step if
    // it were truncated. A stored 0.75 is shown as 75.
    TrackBar_GridBrightness->setValue(int(std::lround(m.Editor_GridBrightness * 100)));
    TrackBar_ContentBrightness->setValue(int(std::lround(m.Editor_ScreenBrightness * 100)));

    TZRL_SoftedgeMaskBezierPoint* s = m.Selected_SoftedgeMaskPoint();
    const TZRL_SoftedgeMaskPointSelectionType e = m.Selected_SoftedgeMaskPointType();
    QWidget* inner[] = {c.Label_Source, c.Label_Dest,  c.Label_Left,
                        c.Label_Right,  c.Label_Upper, c.Label_Lower};
    // Runs parallel to the labels in inner: the same index must mean the same part of the point in
    // both arrays, so entries have to be added or reordered in pairs.
    const TZRL_SoftedgeMaskPointSelectionType innerTypes[] = {mptPosition,   mptDestPosition, mptLeftAncor,
                                                              mptRightAncor, mptTopAncor,     mptBottomAncor};
    if (!s) {
        for (QWidget* l : {c.Label_Position, c.Label_CVPrev, c.Label_CVNext})
            SetBold(l, false);
        for (QWidget* l : inner)
            SetBold(l, false);
    } else if (s->PointType == mptAdditionalPoint) {
        // The bold label shows which part of the inner point is selected. For mptLeftAncor, i is
        // 2, so Label_Left becomes bold and the other five normal. A selection type that is not in
        // the list leaves the labels as they were.
        for (int i = 0; i < 6; ++i)
            if (e == innerTypes[i])
                for (int k = 0; k < 6; ++k)
                    SetBold(inner[k], k == i);
    } else if (e == mptPosition || e == mptCVPrev || e == mptCVNext) {
        SetBold(c.Label_Position, e == mptPosition);
        SetBold(c.Label_CVPrev, e == mptCVPrev);
        SetBold(c.Label_CVNext, e == mptCVNext);
    }

    // The Tag property records whether the name list is up to date. A property that was never set
    // reads as 0, so the first fill builds the list; later ones skip that work until a handler
    // that may have changed the available masks sets the Tag back to 0.
    if (c.ComboBox_SoftedgeMaskName->property("Tag").toInt() != 1) {
        c.ComboBox_SoftedgeMaskName->setProperty("Tag", 1);
        c.ComboBox_SoftedgeMaskName->clear();
        if (TZRL_SoftedgeMaskConfiguration_Manager* mm = m.Assigned_Manager()) {
            QStringList list;
            mm->AddAvailableSoftedgeMasksToStrings(&list, true, true);
            c.ComboBox_SoftedgeMaskName->addItems(list);
        }
    }
    SelectName(c.ComboBox_SoftedgeMaskName, m.Name());

    // While the user is in the type list, its entry is left alone, so a refill does not change the
    // choice under the user's hands.
    if (!c.ComboBox_SoftedgeMaskType->hasFocus())
        c.ComboBox_SoftedgeMaskType->setCurrentIndex(int(m.SoftedgeMaskType()));
    c.CheckBox_Preview_EditorView->setChecked(m.Preview_EditorView());
    ShowValue(c.View_Zoom, m.EditorView_Zoom());
    ShowValue(c.View_XPos, m.EditorView_PanX());
    ShowValue(c.View_YPos, m.EditorView_PanY());

    switch (m.SoftedgeMaskEditorMode()) {
    case smemRGBA:
        c.Mode_RGBALinked->setChecked(true);
        break;
    case smemA:
        c.Mode_A->setChecked(true);
        break;
    case smemR:
        c.Mode_R->setChecked(true);
        break;
    case smemG:
        c.Mode_G->setChecked(true);
        break;
    case smemB:
        c.Mode_B->setChecked(true);
        break;
    }

    // Start, end and in-line points share the line group; only mptAdditionalPoint uses the other
    // one. Without a selection both groups are hidden.
    const bool line = s && s->PointType != mptAdditionalPoint;
    c.GroupBox_Selected_Point_Line->setVisible(line);
    if (line) {
        ShowLinePoint(c, s, false);
    }
    const bool innerPoint = s && s->PointType == mptAdditionalPoint;
    c.GroupBox_Selected_Point_Additional->setVisible(innerPoint);
    if (innerPoint) {
        ShowAdditionalPoint(c, s, s->CalcType == mapctSmooth);
    }
}

// Common handler for the number fields and check boxes. It finds the control by comparing Sender,
// changes the matching value under the lock, and calls DataChanged after releasing it.
void TFrame_ZRL_SoftedgeMaskEditor::MouseUpDownEdit_Exit(QObject* Sender) {
    TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
    if (!m || WithinAssignment)
        return;
    auto* edit = qobject_cast<TMouseUpDownEdit*>(Sender);
    // A number field counts only while it has the focus, so a text set by code is not mistaken for
    // input. Check boxes are exempt, as their clicked signal already stands for a user action.
    if (!(edit && edit->hasFocus()) && !qobject_cast<QCheckBox*>(Sender))
        return;
    TControls& c = *C;
    // The frame loop reads what changes here: under the rendering lock,
    // given back before DataChanged (whose autosave writes to disk).
    TEditLock lock(*this);
    // Without the lock the input is dropped and the mask stays untouched.
    if (!lock.Held())
        return;
    try {
        bool mark = false;
        // Handles a field that maps directly to one float. It marks the mask as changed whenever
        // its edit is the sender, even if the number is the same as before.
        auto num = [&](TMouseUpDownEdit* e, float& Field) {
            if (Sender == e) {
                Field = FieldValue(e, Field);
                mark = true;
            }
        };
        // The preview switch, zoom and panning concern the view and not the shape of the mask, so
        // they leave mark unset and cause no recalculation here. DataChanged is still called for
        // them at the end.
        if (Sender == c.CheckBox_Preview_EditorView)
            m->SetPreview_EditorView(c.CheckBox_Preview_EditorView->isChecked());
        if (Sender == c.View_Zoom)
            m->SetEditorView_Zoom(FieldValue(c.View_Zoom, m->EditorView_Zoom()));
        if (Sender == c.View_XPos)
            m->SetEditorView_PanX(FieldValue(c.View_XPos, m->EditorView_PanX()));
        if (Sender == c.View_YPos)
            m->SetEditorView_PanY(FieldValue(c.View_YPos, m->EditorView_PanY()));

        TZRL_SoftedgeMaskBezierPoint* s = m->Selected_SoftedgeMaskPoint();
        if (s && s->PointType != mptAdditionalPoint) {
            if (Sender == c.PosX) {
                // The ends keep their sides; a curve point's factor follows x.
                if (s->PointType == mptStart)
                    s->DestPosition = {-0.5f, s->DestPosition.y, 0};
                else if (s->PointType == mptEnd)
                    s->DestPosition = {0.5f, s->DestPosition.y, 0};
                else {
                    s->DestPosition.x = FieldValue(c.PosX, s->DestPosition.x);
                    // The position runs from -0.5 to 0.5 and the factor from 0 to 1, hence the
                    // added half. An x of 0.25 gives 0.75. An x of 0.7 gives 1.2, which is limited
                    // to 1, while the position itself keeps 0.7.
                    s->SourceFactor = std::clamp(s->DestPosition.x + 0.5f, 0.0f, 1.0f);
                }
                mark = true;
            }
            num(c.PosY, s->DestPosition.y);
            num(c.PosZ, s->DestPosition.z);
            if (Sender == c.LineFactor) {
                // Entered directly, the factor changes without moving the point; only an edit of x
                // ties the two together again.
                s->SourceFactor = std::clamp(FieldValue(c.LineFactor, s->SourceFactor), 0.0f, 1.0f);
                mark = true;
            }
            // The call stands on the left of the || on purpose: with mark first, a value of true
            // would end the evaluation and the vectors would not be taken over. The same holds for
            // the inner point below.
            mark = TakeLinePointVectors(c, Sender, s) || mark;
        } else if (s) {
            mark = TakeAdditionalPoint(c, Sender, s, mapctSmooth, mapctLinear) || mark;
        }
        if (mark) {
            // Both steps happen while the lock is still held, so the recalculation is requested
            // before the frame loop can read the changed point.
            m->SetIsDirty(true);
            m->ForceRecalcAll(true);
        }
        lock.Release();
        DataChanged();
    } catch (const std::exception&) {
    }
}

// Changes the colour channel that is shown and edited. This is a matter of the editor, so the mask
// is not marked as changed.
void TFrame_ZRL_SoftedgeMaskEditor::SpeedButton_Mode_RGBAClick(QObject* Sender) {
    TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
    if (!m)
        return;
    TControls& c = *C;
    if (Sender == c.Mode_RGBALinked)
        m->SetSoftedgeMaskEditorMode(c.Mode_RGBALinked->isChecked() ? smemRGBA : smemA);
    else if (Sender == c.Mode_A)
        m->SetSoftedgeMaskEditorMode(smemA);
    else if (Sender == c.Mode_R)
        m->SetSoftedgeMaskEditorMode(smemR);
    else if (Sender == c.Mode_G)
        m->SetSoftedgeMaskEditorMode(smemG);
    else if (Sender == c.Mode_B)
        m->SetSoftedgeMaskEditorMode(smemB);
    // The selection is dropped after the mode change, so a point picked in the previous mode is
    // not edited in the new one.
    m->UnselectAll();
    m->ForceRecalcAll(true);
    Paint();
    Refill();
}

// Previous and next start from the selected point and do nothing to the selection when there is
// none. The start and end buttons work without one, which makes them the way in when nothing is
// selected.
void TFrame_ZRL_SoftedgeMaskEditor::Button_SelectPoint_Click(QObject* Sender) {
    TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
    if (!m)
        return;
    TZRL_SoftedgeMaskBezierPoint* s = m->Selected_SoftedgeMaskPoint();
    if (Sender == C->Button_PrevPoint && s)
        m->SetSelected_SoftedgeMaskPoint(s->PrevPoint);
    else if (Sender == C->Button_NextPoint && s)
        m->SetSelected_SoftedgeMaskPoint(s->NextPoint);
    else if (Sender == C->Button_Select_Start)
        m->SetSelected_SoftedgeMaskPoint(m->StartPoint());
    else if (Sender == C->Button_Select_End)
        m->SetSelected_SoftedgeMaskPoint(m->EndPoint());
    Paint();
    Refill();
}

// Remember has to come before Save: once the file is overwritten, the earlier state could no
// longer be taken from it. Saves made while editing should therefore go through this method and
// not call Save directly. A mask must be assigned.
void TFrame_ZRL_SoftedgeMaskEditor::SaveMask(const QString& Name) {
    FOriginals.Remember(FAssignedSoftedgeMaskConfiguration);
    FAssignedSoftedgeMaskConfiguration->Save(Name, true);
}

// Only a changed mask is written (hovering and panning redraw too).
void TFrame_ZRL_SoftedgeMaskEditor::SaveForAutosave() {
    if (FAssignedSoftedgeMaskConfiguration->IsDirty())
        SaveMask(FAssignedSoftedgeMaskConfiguration->Name());
}

// Undoes the editing in two ways. A mask that is dirty but was never saved here still has its old
// state on disk and is reloaded from its file. Masks that went through SaveMask have had their
// files overwritten, so FOriginals puts them back. Finally the manager's change counter is raised,
// even if a mask could not be restored.
void TFrame_ZRL_SoftedgeMaskEditor::RestoreOriginals() {
    TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
    // Holds is asked before Restore runs, while the record of the saved masks is still untouched.
    if (m && m->IsDirty() && !FOriginals.Holds(m))
        m->Load(m->FileName(), true);
    if (!FOriginals.Restore())
        SoftedgeMaskEditor_Log(QStringLiteral("a mask could not be put back as it was"));
    if (m)
        if (TZRL_SoftedgeMaskConfiguration_Manager* mm = m->Assigned_Manager())
            mm->IncLastChangeTAG();
}

// Moves the editor from the current mask to the one picked in the list: save the old one, look up
// the new one, hand it to the output, show it here, then tell the assigned head and the listener.
void TFrame_ZRL_SoftedgeMaskEditor::ComboBox_SoftedgeMaskNameSelect() {
    TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
    const QString name = C->ComboBox_SoftedgeMaskName->currentText();
    // Picking the name that is already shown changes nothing. The recursion flag keeps a selection
    // that is made while the list is being handled from starting a second change.
    if (FSelectName_Rekursion || !m || TextEquals(name, m->Name()))
        return;
    // Changes to the old mask are written while it is still the assigned one, because SaveMask
    // works on FAssignedSoftedgeMaskConfiguration.
    if (m->IsDirty())
        SaveMask(m->FileName());
    TZRL_SoftedgeMaskConfiguration_Manager* mm = m->Assigned_Manager();
    TZRL_SoftedgeMaskConfiguration* next = mm ? mm->GetSoftedgeMaskByName(name) : nullptr;
    // An unknown name ends the change here: the editor and the head stay on the old mask.
    if (!next)
        return;
    // The output picks the new mask up at once.
    // (The frame loop reads the rendered preset's heads: under the
    // rendering lock, and the head looked up under it.)
    if (FAssignedHeadID >= 0 && FAssignedSoftedgeArea != vsaCenter && mm->Assigned_Renderer() &&
        mm->PresetManager() && LockForRefill()) {
        if (auto* rendered = mm->PresetManager()->CurrentPreset_Rendered())
            if (TZRL_SingleAdapterPresentationConfiguration* head =
                    rendered->GetAdapterConfig(FAssignedHeadID)) {
                // Name and pointer have to change together. A pointer left in place would still
                // lead to the old mask, although the name already says otherwise.
                head->SoftedgeMaskName[FAssignedSoftedgeArea] = name;
                head->SoftedgeMaskActuallyAssignedConfiguration[FAssignedSoftedgeArea] = nullptr;
            }
        UnlockForRefill();
    }
    // The Tag must be cleared before the assignment, since FillControls, called from there,
    // rebuilds the name list only when it is not 1.
    C->ComboBox_SoftedgeMaskName->setProperty("Tag", 0);
    SetAssignedSoftedgeMaskConfiguration(next);
    mm->IncLastChangeTAG();
    // The string belongs to the caller and is optional. It is set before
    // SoftedgeMaskNameChangeEvent is called, so a listener already finds the new name in it.
    if (SoftedgeMaskNameOUT)
        *SoftedgeMaskNameOUT = next->Name();
    Paint();
    // The block above changed the preset being rendered; this one changes the head the editor was
    // opened for, which keeps the name in its own configuration. The centre area is left out in
    // both cases.
    if (TZRL_SingleAdapterPresentationConfiguration* head = AssignedMultiheadHead();
        head && FAssignedSoftedgeArea != vsaCenter) {
        head->SoftedgeMaskName[FAssignedSoftedgeArea] = next->Name();
        if (head->AssignedConfiguration)
            head->AssignedConfiguration->Update_Preset();
    }
    if (SoftedgeMaskNameChangeEvent)
        SoftedgeMaskNameChangeEvent(this);
}

// Loads another file into the mask that is already assigned. The object stays the same, so the
// head and the area keep their mask and only its content changes.
void TFrame_ZRL_SoftedgeMaskEditor::Button_LoadFromClick() {
    TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
    if (!m)
        return;
    const TFileTypeDescr& type = SoftedgeMaskFileType();
    TZRLOpenDialog dialog(this);
    dialog.Filter = type.Descr + QStringLiteral("|*") + type.Ending;
    // The file type's ending contains the dot, which the filter needs and the default extension
    // must not have: with an ending of .abc the filter ends in *.abc and the extension is abc.
    dialog.DefaultExt = type.Ending.mid(1);
    dialog.InitialDir = QFileInfo(m->FileName()).absolutePath();
    dialog.FileName = m->FileName();
    if (dialog.Execute(this)) {
        m->Load(dialog.FileName, true);
        DataChanged();
    }
    C->ComboBox_SoftedgeMaskName->setProperty("Tag", 0);
    if (TZRL_SoftedgeMaskConfiguration_Manager* mm = m->Assigned_Manager())
        mm->IncLastChangeTAG();
}

void TFrame_ZRL_SoftedgeMaskEditor::Button_SaveAsClick() {
    TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
    if (!m)
        return;
    // Unsaved changes go to the mask's own file first, even if the dialog is cancelled afterwards.
    // After a successful save, both the old file and the new one contain the edited state.
    if (m->IsDirty())
        SaveMask(m->FileName());
    const TFileTypeDescr& type = SoftedgeMaskFileType();
    TZRLSaveDialog dialog(this);
    dialog.Filter = type.Descr + QStringLiteral("|*") + type.Ending;
    dialog.DefaultExt = type.Ending.mid(1);
    dialog.InitialDir = QFileInfo(m->FileName()).absolutePath();
    dialog.FileName = m->FileName();
    if (dialog.Execute(this))
        SaveMaskAs(dialog.FileName);
}

// Writes the mask to FileName and moves the editor and the head to the new mask. The result only
// says whether the file was written: it is also true when the manager finds no mask for the new
// file and the editor stays on the old one.
bool TFrame_ZRL_SoftedgeMaskEditor::SaveMaskAs(const QString& FileName) {
    TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
    if (!m)
        return false;
    if (!m->Save(FileName, true)) {
        // The editor and the head stay on the mask they show: a file that
        // was not written is not taken up as the new one.
        KTRMessageBox(QStringLiteral("The softedge mask could not be saved to:\r\n") + FileName,
                      QStringLiteral("Saving the softedge mask failed"), MB_OK | MB_ICONERROR,
                      DefaultMessageBoxTimeOutMS);
        return false;
    }
    // The new file may add a name, so the list is rebuilt at the next fill. This has to precede
    // SetAssignedSoftedgeMaskConfiguration below.
    C->ComboBox_SoftedgeMaskName->setProperty("Tag", 0);
    TZRL_SoftedgeMaskConfiguration_Manager* mm = m->Assigned_Manager();
    TZRL_SoftedgeMaskConfiguration* next = mm ? mm->GetSoftedgeMaskByName(FileName) : nullptr;
    if (!next)
        return true;
    SetAssignedSoftedgeMaskConfiguration(next);
    mm->IncLastChangeTAG();
    if (SoftedgeMaskNameOUT)
        *SoftedgeMaskNameOUT = next->Name();
    if (TZRL_SingleAdapterPresentationConfiguration* head = AssignedMultiheadHead();
        head && FAssignedSoftedgeArea != vsaCenter) {
        head->SoftedgeMaskName[FAssignedSoftedgeArea] = next->Name();
        if (head->AssignedConfiguration)
            head->AssignedConfiguration->Update_Preset();
    }
    if (SoftedgeMaskNameChangeEvent)
        SoftedgeMaskNameChangeEvent(this);
    return true;
}

// Passes the input on to the mask and returns its answer. Like the two zoom methods below, it
// expects a mask to be assigned and does not test for it.
bool TFrame_ZRL_SoftedgeMaskEditor::ProcessMouse(const TZRL_EditorMouseInput& Input, uint32_t Msg) {
    return FAssignedSoftedgeMaskConfiguration->ProccessMouseEditing(Input, Msg);
}

float TFrame_ZRL_SoftedgeMaskEditor::EditorZoom() const {
    return FAssignedSoftedgeMaskConfiguration->EditorView_Zoom();
}

void TFrame_ZRL_SoftedgeMaskEditor::SetEditorZoom(float Value) {
    FAssignedSoftedgeMaskConfiguration->SetEditorView_Zoom(Value);
}

// Only in-line and inner points can be deleted; the start and end points are needed to bound the
// line, so the button stays disabled for them. Without a mask or a selection all three buttons are
// disabled.
void TFrame_ZRL_SoftedgeMaskEditor::UpdatePointButtons() {
    TZRL_SoftedgeMaskConfiguration* m = FAssignedSoftedgeMaskConfiguration;
    TZRL_SoftedgeMaskBezierPoint* s = m ? m->Selected_SoftedgeMaskPoint() : nullptr;
    C->Button_NextPoint->setEnabled(s != nullptr);
    C->Button_PrevPoint->setEnabled(s != nullptr);
    C->Button_DeleteSelectedPoint->setEnabled(
        s && (s->PointType == mptPointInLine || s->PointType == mptAdditionalPoint));
}

// Follows the chain from mask to manager to renderer and returns null as soon as one link is
// absent, so callers have to expect null.
TZRL_D3D_Renderer* TFrame_ZRL_SoftedgeMaskEditor::PreviewRenderer() const {
    TZRL_SoftedgeMaskConfiguration_Manager* m = FAssignedSoftedgeMaskConfiguration ? FAssignedSoftedgeMaskConfiguration->Assigned_Manager() : nullptr;
    TZRL_MultiheadRenderer* r = m ? m->Assigned_Renderer() : nullptr;
    return r ? r->D3D_Renderer() : nullptr;
}

// Draws the preview of the assigned mask. Without a mask it returns E_FAIL before anything is
// drawn.
HRESULT TFrame_ZRL_SoftedgeMaskEditor::RenderPreview(TZRL_D3D_Renderer& Renderer, gl::TRenderDevice& Device) {
    if (!FAssignedSoftedgeMaskConfiguration)
        return E_FAIL;
    // The handle pictures are created at the first preview and then kept by the frame, so later
    // frames reuse them.
    if (!FHandlePictures)
        FHandlePictures = std::make_unique<TZRL_EditorHandlePictures>();
    return ZRL_SoftedgeMask_RenderEditor(*FAssignedSoftedgeMaskConfiguration, *FHandlePictures, Renderer, Device);
}

} // namespace marlith
