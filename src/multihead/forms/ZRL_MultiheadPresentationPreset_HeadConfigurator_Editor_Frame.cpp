/*
 * Builds and runs the form that edits one head of a multihead preset, writing user input straight
 * into the head record that FAssigned points to. Build creates the controls once;
 * SetAssigned_SingleAdapterPresentationConfiguration then loads a head into them, and the handlers
 * below write single fields back. The numeric offset and colour edits share one table that pairs a
 * control with a record field. Handlers record a change in FChanged or FChangedDynamic and report
 * it through OnChanged. Names of warps and masks are looked up in the renderer's managers, and the
 * edit buttons open separate editors whose results come back through the ...NameChanged methods.
 */
#include "multihead/forms/ZRL_MultiheadPresentationPreset_HeadConfigurator_Editor_Frame.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "multihead/ZRL_SoftedgeMask.h"
#include "multihead/ZRL_SoftedgeMask_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "multihead/forms/ZRL_Multihead_EditorNumbers.h"
#include "multihead/forms/ZRL_SoftedgeMask_Editor_Dialog.h"
#include "multihead/forms/ZRL_Warp_Editor_Dialog.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Texts.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace marlith {

namespace {

using THead = TZRL_SingleAdapterPresentationConfiguration;
using TCM = TZRL_ColormanagementShaderStatus;

// Indexed by the area value itself, so the order has to match TZRL_ViewportSoftedgeArea. The texts
// serve as captions and also as the tail of object names such as CheckBox_Softedge_DrawMask_Left,
// so translating them would rename controls.
const char* const SideNames[ZRL_ViewportSoftedgeAreaCount] = {"Center", "Left", "Right", "Top", "Bottom"};
// The sides in the order of the form: Left, Top, Right, Bottom.
constexpr TZRL_ViewportSoftedgeArea FormSides[] = {vsaLeft, vsaTop, vsaRight, vsaBottom};

// The combo index is cast straight to the enum and back, so the order here is the order of the
// enum values. A new entry also needs the count of 9 in the assignment method raised, or the list
// would be refilled on each assignment.
const char* const ViewportAdjustmentTexts[] = {"Centered",       "Left / Top",        "Centered / Top",
                                               "Right / Top",    "Left / Centered",   "Right / Centered",
                                               "Left / Bottom",  "Centered / Bottom", "Right / Bottom"};
// Indexed by TZRL_Renderer_HeadEyeType, under the same rule as the adjustment texts; the count
// checked on assignment is 3.
const char* const EyeTypeTexts[] = {"Mono", "Left eye", "Right eye"};
// Position equals the CalculationMode value that is stored in the head's colour management.
const char* const ColorModeTexts[] = {"OFF", "Global only", "Local only", "Mixed (def.)"};

// Kept as a constant because DescriptionExit builds the tooltip anew from this hint plus the
// entered text.
const QString DescriptionHint =
    QStringLiteral("Description for this head - click mouse here to show this text in center of this head(s)");
const QString ResetHint = QStringLiteral("(Double-click to reset to default-value)");

// What a numeric edit shows and writes.
enum class TEditKind { Offset, CorrectionMask, ManualCorrection, Color };

// One row per numeric edit that maps directly to a float of the head record. The manual correction
// and mask correction edits of the sides are not in the table; they are kept in arrays by side.
struct TNumericEdit {
    const char* Name;
    // Decides the tooltip, the number of digits shown and what a double-click does. Color below is
    // dereferenced for the Color kind only, which is why the offset rows can leave it null.
    TEditKind Kind;
    // Offsets and colour management: the record field.
    float& (*Field)(THead&);
    // Colour management: the field of the defaults a double-click restores.
    float TCM::*Color;
    TZRL_ViewportSoftedgeArea Side;
    int Column; // panel: 0 view plane, 1 zoom, 2 viewing angle, 3 cam pos., 4 cam dir., 5 colour
};

// A lambda without captures converts to the plain function pointer in Field. It returns a
// reference, so the same entry serves for reading and for writing the field.
#define HEAD_FIELD(expr) [](THead& H) -> float& { return H.expr; }
// The adjacent literals join to the object name: CM("Gamma", "R", GammaCorrectionFactor_R) gives
// MouseUpDownEdit_ColorManagement_Gamma_R. The field is named once and yields both the accessor
// into the head and the member pointer into the defaults.
#define CM(Q, C, field)                                                                                       \
    {"MouseUpDownEdit_ColorManagement_" Q "_" C, TEditKind::Color, HEAD_FIELD(ColorManagement.field),          \
     &TCM::field, vsaCenter, 5}

// The row order is part of the contract. The setters address the edits by number: 0-1 view plane,
// 2-3 zoom, 4 viewing angle, 5-7 camera position, 8-10 camera direction. Colour starts at 11 with
// five quantities of four channels each, in the order Global, R, G, B, and the three correction
// factors come last. Inserting a row before the end means adjusting those indexes and the grid
// placement in Build.
const TNumericEdit NumericEditTable[] = {
    {"MouseUpDownEdit_Offset_ViewPlanePosition_X", TEditKind::Offset, HEAD_FIELD(Offset_ViewPlanePosition.X),
     nullptr, vsaCenter, 0},
    {"MouseUpDownEdit_Offset_ViewPlanePosition_Y", TEditKind::Offset, HEAD_FIELD(Offset_ViewPlanePosition.Y),
     nullptr, vsaCenter, 0},
    {"MouseUpDownEdit_Offset_ViewZoom_X", TEditKind::Offset, HEAD_FIELD(Offset_ViewZoom.X), nullptr, vsaCenter, 1},
    {"MouseUpDownEdit_Offset_ViewZoom_Y", TEditKind::Offset, HEAD_FIELD(Offset_ViewZoom.Y), nullptr, vsaCenter, 1},
    {"MouseUpDownEdit_ViewingAngleOffset", TEditKind::Offset, HEAD_FIELD(Offset_CamViewingAngle), nullptr,
     vsaCenter, 2},
    {"MouseUpDownEdit_Offset_CamPosition_X", TEditKind::Offset, HEAD_FIELD(Offset_CamPosition.x), nullptr,
     vsaCenter, 3},
    {"MouseUpDownEdit_Offset_CamPosition_Y", TEditKind::Offset, HEAD_FIELD(Offset_CamPosition.y), nullptr,
     vsaCenter, 3},
    {"MouseUpDownEdit_Offset_CamPosition_Z", TEditKind::Offset, HEAD_FIELD(Offset_CamPosition.z), nullptr,
     vsaCenter, 3},
    {"MouseUpDownEdit_Offset_CamDirection_X", TEditKind::Offset, HEAD_FIELD(Offset_CamDirection.x), nullptr,
     vsaCenter, 4},
    {"MouseUpDownEdit_Offset_CamDirection_Y", TEditKind::Offset, HEAD_FIELD(Offset_CamDirection.y), nullptr,
     vsaCenter, 4},
    {"MouseUpDownEdit_Offset_CamDirection_Z", TEditKind::Offset, HEAD_FIELD(Offset_CamDirection.z), nullptr,
     vsaCenter, 4},
    CM("Brightness", "Global", Brightness_Master),
    CM("Brightness", "R", Brightness_R),
    CM("Brightness", "G", Brightness_G),
    CM("Brightness", "B", Brightness_B),
    CM("Contrast", "Global", Contrast_Master),
    CM("Contrast", "R", Contrast_R),
    CM("Contrast", "G", Contrast_G),
    CM("Contrast", "B", Contrast_B),
    CM("ContrastKnee", "Global", ContrastKnee_Master),
    CM("ContrastKnee", "R", ContrastKnee_R),
    CM("ContrastKnee", "G", ContrastKnee_G),
    CM("ContrastKnee", "B", ContrastKnee_B),
    CM("Gamma", "Global", GammaCorrectionFactor_Master),
    CM("Gamma", "R", GammaCorrectionFactor_R),
    CM("Gamma", "G", GammaCorrectionFactor_G),
    CM("Gamma", "B", GammaCorrectionFactor_B),
    CM("Invertion", "Global", Invertion_Master),
    CM("Invertion", "R", Invertion_R),
    CM("Invertion", "G", Invertion_G),
    CM("Invertion", "B", Invertion_B),
    {"MouseUpDownEdit_ColorManagement_CorrectionFactor_GB", TEditKind::Color,
     HEAD_FIELD(ColorManagement.SoftedgeColorCorrection_GB_EffectFactor), &TCM::SoftedgeColorCorrection_GB_EffectFactor,
     vsaCenter, 5},
    {"MouseUpDownEdit_ColorManagement_CorrectionFactor_RB", TEditKind::Color,
     HEAD_FIELD(ColorManagement.SoftedgeColorCorrection_RB_EffectFactor), &TCM::SoftedgeColorCorrection_RB_EffectFactor,
     vsaCenter, 5},
    {"MouseUpDownEdit_ColorManagement_CorrectionFactor_GR", TEditKind::Color,
     HEAD_FIELD(ColorManagement.SoftedgeColorCorrection_GR_EffectFactor), &TCM::SoftedgeColorCorrection_GR_EffectFactor,
     vsaCenter, 5},
};
#undef CM
#undef HEAD_FIELD

// Number of table rows, and so the number of entries in FTableEdits. Loops over the table stop
// here because the side edits have no row.
constexpr size_t SideEditsStart = std::size(NumericEditTable);

// Null when the renderer offers no warp component, so callers have to test the result. It is
// fetched anew for each use and not stored in the frame.
TZRL_WarpConfiguration_Manager* WarpManager() {
    TZRL_WarpRendererComponent* warps = RendererWarpComponent(RendererInstance().get());
    return warps ? &warps->Manager() : nullptr;
}

// Callers treat a null manager as "no masks available" and go on without one.
TZRL_SoftedgeMaskConfiguration_Manager* MaskManager() { return RendererSoftedgeMaskManager(RendererInstance().get()); }

// The preset's overlap that a side's manual correction adds to.
double SideOverlap(const THead& Head, TZRL_ViewportSoftedgeArea Side) {
    // A head outside a preset has no overlap, so its manual offset is then the whole position.
    if (!Head.AssignedConfiguration)
        return 0;
    const TZRL_PointSingle o = Head.AssignedConfiguration->Resulting_SoftedgeOverlapping();
    // Left and right edges overlap horizontally and take X, top and bottom take Y. Widened to
    // double so that adding and subtracting the manual part is done in double before the result is
    // cut to float.
    return (Side == vsaLeft || Side == vsaRight) ? double(o.X) : double(o.Y);
}

// Names go into the head's network text between ";": one inside a name
// would shift every later field.
bool ValidListName(const QString& Name) { return !Name.contains(QLatin1Char(';')); }

} // namespace

// The frame starts hidden because it has no head to show; assigning one makes it visible.
TFrame_Multihead_HeadPreset_Editor::TFrame_Multihead_HeadPreset_Editor(QWidget* Owner) : QFrame(Owner) {
    setObjectName(QStringLiteral("Frame_Multihead_HeadPreset_Editor"));
    Build();
    setVisible(false);
}

// All numbers that the frame itself puts into an edit while loading go through here. It uses the
// edit's own SetText, which honours DontUpdateTextIfFocused, and not the setText of the line edit.
void TFrame_Multihead_HeadPreset_Editor::ShowNumber(TMouseUpDownEdit* Edit, float Value, int Digits) {
    // A focused edit keeps what is being typed.
    Edit->SetText(FloatToStrDot(Value, false, Digits));
}

// Linear search over all numeric edits, those of the sides included. Gives null for an unknown
// name.
TMouseUpDownEdit* TFrame_Multihead_HeadPreset_Editor::NumericEdit(const QString& Name) const {
    for (TMouseUpDownEdit* e : NumericEdits)
        if (e->objectName() == Name)
            return e;
    return nullptr;
}

// Runs once, from the constructor, before any head is assigned; the handlers connected here
// therefore test FAssigned first. The alignment, eye and colour mode lists stay empty until a head
// is loaded.
void TFrame_Multihead_HeadPreset_Editor::Build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GroupBox_Preset = new QGroupBox(QStringLiteral("Head 0"), this);
    GroupBox_Preset->setObjectName(QStringLiteral("GroupBox_Preset"));
    outer->addWidget(GroupBox_Preset);
    auto* box = new QVBoxLayout(GroupBox_Preset);
    box->setContentsMargins(4, 2, 4, 4);
    box->setSpacing(2);

    Edit_HeadNameDescription = new QLineEdit(GroupBox_Preset);
    Edit_HeadNameDescription->setObjectName(QStringLiteral("Edit_HeadNameDescription"));
    Edit_HeadNameDescription->setToolTip(DescriptionHint);
    // The filter catches focus changes and the Return key, which switch the description display on
    // and off and store the text.
    Edit_HeadNameDescription->installEventFilter(this);
    box->addWidget(Edit_HeadNameDescription);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    box->addLayout(row);
    // Every box made here gets a QGridLayout, which the grid helper below relies on.
    auto panel = [this](const char* Name, const QString& Caption) {
        auto* g = new QGroupBox(Caption, GroupBox_Preset);
        g->setObjectName(QLatin1String(Name));
        auto* grid = new QGridLayout(g);
        grid->setContentsMargins(3, 1, 3, 2);
        grid->setHorizontalSpacing(3);
        grid->setVerticalSpacing(1);
        return g;
    };
    // The cast is unchecked, so this may be used only on widgets made by panel(). The small view
    // plane, zoom and angle widgets carry a QHBoxLayout and are cast separately.
    auto grid = [](QWidget* W) { return static_cast<QGridLayout*>(W->layout()); };
    // Creates an edit with the common behaviour and enters it in NumericEdits. Table edits are
    // additionally entered in FTableEdits by the caller, side edits in their arrays.
    auto numeric = [this](QWidget* Parent, const QString& Name, const QString& Hint) {
        auto* e = new TMouseUpDownEdit(Parent);
        e->setObjectName(Name);
        e->SetStepsPixel(10);
        e->DontUpdateTextIfFocused = true;
        e->setToolTip(Hint);
        // Sized for a sign, three digits and seven decimals, the longest precision the form asks
        // for (colour values use 7 digits).
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-000.0000000")) + 8);
        e->setMaximumWidth(e->minimumWidth() + 8);
        // The handler ignores an edit without focus, so texts set while a head is loaded do not
        // flow back into the record.
        e->OnChange = [this](QObject* S) { MouseUpDownEdit_Exit(static_cast<TMouseUpDownEdit*>(S)); };
        e->OnDblClick = [this](QObject* S) { MouseUpDownEdit_DblClick(static_cast<TMouseUpDownEdit*>(S)); };
        NumericEdits.push_back(e);
        return e;
    };

    // 1. Alignment, eye, black switch.
    QGroupBox* p1 = panel("Panel1", QStringLiteral("Alignment"));
    ComboBox_ViewportAdjustment = new QComboBox(p1);
    ComboBox_ViewportAdjustment->setObjectName(QStringLiteral("ComboBox_ViewportAdjustment"));
    ComboBox_ViewportAdjustment->setToolTip(QStringLiteral("Viewport-alignment for this head, if borders are drawn"));
    ComboBox_EyeType = new QComboBox(p1);
    ComboBox_EyeType->setObjectName(QStringLiteral("ComboBox_EyeType"));
    ComboBox_EyeType->setToolTip(QStringLiteral("Head\u00b4s eye type"));
    SpeedButton_BlackHead = new QToolButton(p1);
    SpeedButton_BlackHead->setObjectName(QStringLiteral("SpeedButton_BlackHead"));
    SpeedButton_BlackHead->setText(QStringLiteral("BLACK (OFF)"));
    SpeedButton_BlackHead->setToolTip(
        QStringLiteral("Temporarily darken / disable this head (Right-click to toggle all other heads)"));
    SpeedButton_BlackHead->setCheckable(true);
    SpeedButton_BlackHead->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Mouse clicks are taken over by eventFilter, which needs to tell the left button from the
    // right; no clicked signal is connected.
    SpeedButton_BlackHead->installEventFilter(this);
    grid(p1)->addWidget(ComboBox_ViewportAdjustment, 0, 0);
    grid(p1)->addWidget(ComboBox_EyeType, 1, 0);
    grid(p1)->addWidget(SpeedButton_BlackHead, 2, 0);
    row->addWidget(p1);
    // The activated signal comes from user choices only, not from setCurrentIndex, so loading a
    // head does not trigger this handler or report a change.
    connect(ComboBox_ViewportAdjustment, &QComboBox::activated, this, [this](int Index) {
        if (!FAssigned || Index < 0)
            return;
        FAssigned->ViewportAdjustment = TZRL_SingleAdapterPresentationConfiguration_ViewportAdjustment(Index);
        NotifyChanged(ComboBox_ViewportAdjustment);
    });
    connect(ComboBox_EyeType, &QComboBox::activated, this, [this](int Index) {
        if (!FAssigned || Index < 0)
            return;
        FAssigned->EyeType = TZRL_Renderer_HeadEyeType(Index);
        NotifyChanged(ComboBox_EyeType);
    });

    // 2. Soft-edge sides.
    auto* softedge = panel("Panel_Softedge", QStringLiteral(" Softedge  (Position, correction, mask)"));
    Panel_Softedge = softedge;
    softedge->setToolTip(QStringLiteral("Softedge settings"));
    // Grid row of the current side. It runs in form order (Left 0, Top 1, Right 2, Bottom 3) while
    // the control arrays are indexed by the area value, so the two must not be mixed up.
    int r = 0;
    for (TZRL_ViewportSoftedgeArea s : FormSides) {
        const QString side = QLatin1String(SideNames[s]);
        auto* check = new QCheckBox(side, softedge);
        check->setObjectName(QStringLiteral("CheckBox_Softedge_DrawMask_") + side);
        check->setToolTip(QStringLiteral("Enable softedge mask drawing"));
        CheckBox_Softedge_DrawMask[s] = check;
        MouseUpDownEdit_SoftedgeManualCorrection[s] =
            numeric(softedge, QStringLiteral("MouseUpDownEdit_SoftedgeManualCorrection_") + side,
                    QStringLiteral("Manual softedge position correction (") + side + QLatin1Char(')'));
        MouseUpDownEdit_Softedge_CorrectionMask[s] =
            numeric(softedge, QStringLiteral("MouseUpDownEdit_Softedge_CorrectionMask_") + side,
                    QStringLiteral("Softedge mask correction offset"));
        auto* mask = new QComboBox(softedge);
        mask->setEditable(true);
        mask->setObjectName(QStringLiteral("ComboBox_SoftedgeMask_") + side);
        mask->setToolTip(QStringLiteral("Softedge mask for ") + side.toLower());
        mask->setEditText(QStringLiteral("Default"));
        mask->setMinimumContentsLength(8);
        ComboBox_SoftedgeMask[s] = mask;
        auto* edit = new QPushButton(QStringLiteral("Edit"), softedge);
        edit->setObjectName(QStringLiteral("Button_SoftedgeMask_") + side + QStringLiteral("_Edit"));
        Button_SoftedgeMask_Edit[s] = edit;
        grid(softedge)->addWidget(check, r, 0);
        grid(softedge)->addWidget(MouseUpDownEdit_SoftedgeManualCorrection[s], r, 1);
        grid(softedge)->addWidget(MouseUpDownEdit_Softedge_CorrectionMask[s], r, 2);
        grid(softedge)->addWidget(mask, r, 3);
        grid(softedge)->addWidget(edit, r, 4);
        ++r;
        // The clicked signal is not emitted by setChecked, so showing a head's state leaves the
        // record alone. The false tells the handler that this is a mask box and not a mask warp
        // box.
        connect(check, &QCheckBox::clicked, this, [this, check] { SideCheckBoxClick(check, false); });
        connect(mask, &QComboBox::activated, this, [this, mask] { MaskNameEntered(mask); });
        // Both the inner line edit and the box are watched: eventFilter maps either one to the box
        // when focus leaves, but refills the list only for a press on the box itself.
        mask->lineEdit()->installEventFilter(this);
        mask->installEventFilter(this);
        connect(edit, &QPushButton::clicked, this, [this, edit] { Button_SoftedgeMask_EditClick(edit); });
    }
    // Center has no mask, position or edit button, only this box and a brightness value, and takes
    // the row after the four sides.
    auto* center = new QCheckBox(QStringLiteral("Center"), softedge);
    center->setObjectName(QStringLiteral("CheckBox_Softedge_DrawMask_Center"));
    center->setToolTip(QStringLiteral("Brighten up center-area, where no softedge-masks are (experimental!!)"));
    CheckBox_Softedge_DrawMask[vsaCenter] = center;
    SpinEdit_Softedge_CorrectionCenter = new QSpinBox(softedge);
    SpinEdit_Softedge_CorrectionCenter->setObjectName(QStringLiteral("SpinEdit_Softedge_CorrectionCenter"));
    SpinEdit_Softedge_CorrectionCenter->setRange(-255, 255);
    SpinEdit_Softedge_CorrectionCenter->setToolTip(
        QStringLiteral("Adjust center-brightness for this head (relative to main center-brightness)"));
    grid(softedge)->addWidget(center, r, 0);
    grid(softedge)->addWidget(SpinEdit_Softedge_CorrectionCenter, r, 1);
    row->addWidget(softedge);
    connect(center, &QCheckBox::clicked, this, [this, center] { SideCheckBoxClick(center, false); });
    // Unlike the combo signals, valueChanged is also sent by setValue. The focus test keeps a
    // freshly loaded head from being overwritten with the rounded value, for instance 12.4 with
    // 12, and from being reported as changed.
    connect(SpinEdit_Softedge_CorrectionCenter, &QSpinBox::valueChanged, this, [this](int Value) {
        if (!FAssigned || !SpinEdit_Softedge_CorrectionCenter->hasFocus())
            return;
        FAssigned->SoftedgeCorrection[vsaCenter] = float(Value);
        NotifyChanged(SpinEdit_Softedge_CorrectionCenter);
    });

    // 3. Warp and mask warps.
    QGroupBox* p2 = panel("Panel2", QStringLiteral("Warp / Softedge mask warp"));
    CheckBox_Warp_Enable = new QCheckBox(QStringLiteral("Enable warp"), p2);
    CheckBox_Warp_Enable->setObjectName(QStringLiteral("CheckBox_Warp_Enable"));
    CheckBox_Warp_Enable->setToolTip(QStringLiteral("Enable warp for this head"));
    ComboBox_Warp_Name = new QComboBox(p2);
    ComboBox_Warp_Name->setEditable(true);
    ComboBox_Warp_Name->setObjectName(QStringLiteral("ComboBox_Warp_Name"));
    ComboBox_Warp_Name->setToolTip(QStringLiteral("Select Warp for this head"));
    ComboBox_Warp_Name->setMinimumContentsLength(15);
    Button_Warp_Edit = new QPushButton(QStringLiteral("Edit"), p2);
    Button_Warp_Edit->setObjectName(QStringLiteral("Button_Warp_Edit"));
    grid(p2)->addWidget(CheckBox_Warp_Enable, 0, 0);
    grid(p2)->addWidget(ComboBox_Warp_Name, 0, 1);
    grid(p2)->addWidget(Button_Warp_Edit, 0, 2);
    // The record is written only when the box has the focus, but the dependent controls follow the
    // box in either case, since they read its checked state.
    connect(CheckBox_Warp_Enable, &QCheckBox::clicked, this, [this] {
        if (FAssigned && CheckBox_Warp_Enable->hasFocus()) {
            FAssigned->WarpEnabled = CheckBox_Warp_Enable->isChecked();
            NotifyChanged(CheckBox_Warp_Enable);
        }
        if (FAssigned)
            UpdateComponentsEnabledState();
    });
    connect(ComboBox_Warp_Name, &QComboBox::activated, this, [this] { WarpNameEntered(ComboBox_Warp_Name); });
    ComboBox_Warp_Name->lineEdit()->installEventFilter(this);
    ComboBox_Warp_Name->installEventFilter(this);
    connect(Button_Warp_Edit, &QPushButton::clicked, this, [this] { Button_Warp_EditClick(); });
    // Row 0 holds the head's own warp, so the sides start at 1.
    r = 1;
    for (TZRL_ViewportSoftedgeArea s : FormSides) {
        const QString side = QLatin1String(SideNames[s]);
        auto* check = new QCheckBox(side, p2);
        check->setObjectName(QStringLiteral("CheckBox_SoftedgeMaskWarp_") + side);
        check->setToolTip(QStringLiteral("Enable softedge mask warping (Warp and Softedge must be enabled)"));
        CheckBox_SoftedgeMaskWarp[s] = check;
        auto* name = new QComboBox(p2);
        name->setEditable(true);
        name->setObjectName(QStringLiteral("ComboBox_SoftedgeMaskWarp_") + side);
        name->setToolTip(QStringLiteral("Softedge mask warping for ") + side.toLower());
        name->setEditText(QStringLiteral("Default"));
        // Room for the default names ("Mask H10_Bottom").
        name->setMinimumContentsLength(15);
        ComboBox_SoftedgeMaskWarp[s] = name;
        auto* edit = new QPushButton(QStringLiteral("Edit"), p2);
        edit->setObjectName(QStringLiteral("Button_SoftedgeMaskWarping_") + side + QStringLiteral("_Edit"));
        Button_SoftedgeMaskWarping_Edit[s] = edit;
        grid(p2)->addWidget(check, r, 0);
        grid(p2)->addWidget(name, r, 1);
        grid(p2)->addWidget(edit, r, 2);
        ++r;
        connect(check, &QCheckBox::clicked, this, [this, check] { SideCheckBoxClick(check, true); });
        connect(name, &QComboBox::activated, this, [this, name] { WarpNameEntered(name); });
        name->lineEdit()->installEventFilter(this);
        name->installEventFilter(this);
        // Same handler as for the mask edit buttons; it tells the two groups apart by comparing
        // the button pointer with both arrays.
        connect(edit, &QPushButton::clicked, this, [this, edit] { Button_SoftedgeMask_EditClick(edit); });
    }
    row->addWidget(p2);

    // 4.-7. Offsets and colour management, from the edit table.
    QGroupBox* p4 = panel("Panel_Position_Zoom_ViewingAngle", QStringLiteral(" Position / Zoom "));
    auto* viewPlane = new QWidget(p4);
    viewPlane->setObjectName(QStringLiteral("Panel_Offset_ViewPlanePosition"));
    viewPlane->setToolTip(QStringLiteral("Viewplane position"));
    Panel_Offset_ViewPlanePosition = viewPlane;
    auto* zoom = new QWidget(p4);
    zoom->setObjectName(QStringLiteral("Panel_Offset_ViewPlaneZoom"));
    zoom->setToolTip(QStringLiteral("Viewplane zoomfactor (X = width, Y = height)"));
    Panel_Offset_ViewPlaneZoom = zoom;
    auto* angle = new QWidget(p4);
    angle->setObjectName(QStringLiteral("Panel_ViewingAngle"));
    // These three hold their edits side by side, so each gets a horizontal layout in place of the
    // grid.
    for (QWidget* w : {viewPlane, zoom, angle}) {
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
    }
    static_cast<QHBoxLayout*>(angle->layout())->addWidget(new QLabel(QStringLiteral("Cam. VA-offset:"), angle));
    grid(p4)->addWidget(viewPlane, 0, 0);
    grid(p4)->addWidget(zoom, 1, 0);
    grid(p4)->addWidget(angle, 2, 0);
    QGroupBox* camPos = panel("Panel_Offset_CamPosition", QStringLiteral(" Cam. pos. "));
    camPos->setToolTip(QStringLiteral("3D Camera position"));
    QGroupBox* camDir = panel("Panel_Offset_CamDirection", QStringLiteral(" Cam. dir. "));
    camDir->setToolTip(QStringLiteral("3D camera direction"));
    QGroupBox* color = panel("Panel3", QStringLiteral("Brightness / Contrast / C.Knee / Gamma / Invertion"));
    // Same channel order as the colour rows of the table, since a row number there is the index
    // modulo 4.
    const char* const rowLabels[] = {"Global:", "Red:", "Green:", "Blue:"};
    for (int i = 0; i < 4; ++i)
        grid(color)->addWidget(new QLabel(QLatin1String(rowLabels[i]), color), i, 0);
    // colorIndex counts the quantity edits and factorIndex the three correction factors after
    // them. Example: Contrast R is colour edit 5, so it goes to row 5 % 4 = 1 and column 1 + 5 / 4
    // = 2, beside the label "Red:".
    int colorIndex = 0, factorIndex = 0;
    int camPosRow = 0, camDirRow = 0;
    for (const TNumericEdit& def : NumericEditTable) {
        QWidget* parent = def.Column == 0   ? viewPlane
                          : def.Column == 1 ? zoom
                          : def.Column == 2 ? angle
                          : def.Column == 3 ? static_cast<QWidget*>(camPos)
                          : def.Column == 4 ? static_cast<QWidget*>(camDir)
                                            : static_cast<QWidget*>(color);
        // The viewing angle panel has no tooltip of its own to hand down, so its edit gets a text
        // here; the other offset edits repeat that of their panel.
        const QString hint = def.Kind == TEditKind::Color ? ResetHint
                             : def.Column == 2           ? QStringLiteral("Camera viewing angle offset")
                                                         : parent->toolTip();
        TMouseUpDownEdit* e = numeric(parent, QLatin1String(def.Name), hint);
        // Appended in table order, which makes FTableEdits[i] the control of NumericEditTable[i].
        // The setters, the colour refresh and the write-back depend on this pairing.
        FTableEdits.push_back(e);
        if (def.Column <= 2)
            static_cast<QHBoxLayout*>(parent->layout())->addWidget(e);
        else if (def.Column == 3)
            grid(camPos)->addWidget(e, camPosRow++, 0);
        else if (def.Column == 4)
            grid(camDir)->addWidget(e, camDirRow++, 0);
        else if (colorIndex < 20) {
            // Five quantities across, four channels down.
            grid(color)->addWidget(e, colorIndex % 4, 1 + colorIndex / 4);
            ++colorIndex;
        } else {
            // The last two characters of the name serve as the label. The factors share row 4 as
            // label and edit pairs: GB in columns 1 and 2, RB in 3 and 4, GR in 5 and 6.
            const QString label = QString::fromLatin1(def.Name).right(2);
            grid(color)->addWidget(new QLabel(label, color), 4, 1 + 2 * factorIndex, Qt::AlignRight);
            grid(color)->addWidget(e, 4, 2 + 2 * factorIndex);
            ++factorIndex;
        }
    }
    ComboBox_ColorManagement_Mode = new QComboBox(color);
    ComboBox_ColorManagement_Mode->setObjectName(QStringLiteral("ComboBox_ColorManagement_Mode"));
    ComboBox_ColorManagement_Mode->setToolTip(QStringLiteral("Operation mode"));
    grid(color)->addWidget(ComboBox_ColorManagement_Mode, 5, 1, 1, 2);
    connect(ComboBox_ColorManagement_Mode, &QComboBox::activated, this, [this](int Index) {
        if (!FAssigned || Index < 0)
            return;
        FAssigned->ColorManagement.CalculationMode = TZRL_ColormanagementShaderStatus_CalculationMode(Index);
        NotifyChanged(ComboBox_ColorManagement_Mode);
    });
    row->addWidget(p4);
    row->addWidget(camPos);
    row->addWidget(camDir);
    row->addWidget(color);
    row->addStretch(1);
    box->addStretch(1);
}

// The flag is set before the callback, so a listener that looks at it already sees the change.
// Sender may be null: numeric edits, and a right click on the black button, report without naming
// a control, so listeners must accept that.
void TFrame_Multihead_HeadPreset_Editor::NotifyChanged(QObject* Sender) {
    FChanged = true;
    if (OnChanged)
        OnChanged(Sender);
}

// ----- properties -----

void TFrame_Multihead_HeadPreset_Editor::SetHeadDescription(const QString& Value) {
    // Like the setters that follow, this writes the record and the control but sets no change flag
    // and calls no listener. That makes it usable for loading; a caller acting for the user has to
    // report the change itself.
    if (!FAssigned)
        return;
    FAssigned->HeadDescription = Value;
    // Text being typed is not replaced under the cursor.
    if (!Edit_HeadNameDescription->hasFocus())
        Edit_HeadNameDescription->setText(Value);
}

// The edit is shown in highlight colours while the head displays its description. Both states take
// their colours from the frame's palette and not from the edit's, since the latter has already
// been altered by an earlier call.
void TFrame_Multihead_HeadPreset_Editor::SetShowHeadDescription(bool Value) {
    if (!FAssigned)
        return;
    FAssigned->ShowHeadDescription = Value;
    QPalette p = Edit_HeadNameDescription->palette();
    const QPalette app = palette();
    p.setColor(QPalette::Base, Value ? app.color(QPalette::Highlight) : app.color(QPalette::Base));
    p.setColor(QPalette::Text, Value ? app.color(QPalette::HighlightedText) : app.color(QPalette::Text));
    Edit_HeadNameDescription->setPalette(p);
}

void TFrame_Multihead_HeadPreset_Editor::SetViewportAdjustment(
    TZRL_SingleAdapterPresentationConfiguration_ViewportAdjustment Value) {
    if (!FAssigned)
        return;
    FAssigned->ViewportAdjustment = Value;
    // Needs the list to be filled already: on an empty combo box the index would not take and
    // nothing would be selected.
    ComboBox_ViewportAdjustment->setCurrentIndex(int(Value));
}

void TFrame_Multihead_HeadPreset_Editor::SetEyeType(TZRL_Renderer_HeadEyeType Value) {
    if (!FAssigned)
        return;
    FAssigned->EyeType = Value;
    ComboBox_EyeType->setCurrentIndex(int(Value));
}

void TFrame_Multihead_HeadPreset_Editor::SetBlackHead(bool Value) {
    if (!FAssigned)
        return;
    FAssigned->BlackHead = Value;
    // setChecked keeps the button in step with the record, as eventFilter stops Qt from toggling
    // it on a mouse click.
    SpeedButton_BlackHead->setChecked(Value);
}

void TFrame_Multihead_HeadPreset_Editor::SetOffset_ViewPlanePosition(const TZRL_PointSingle& Value) {
    if (!FAssigned)
        return;
    FAssigned->Offset_ViewPlanePosition = Value;
    // Fixed positions in NumericEditTable: 0 is X and 1 is Y of the view plane.
    ShowNumber(FTableEdits[0], Value.X);
    ShowNumber(FTableEdits[1], Value.Y);
}

void TFrame_Multihead_HeadPreset_Editor::SetOffset_ViewZoom(const TZRL_PointSingle& Value) {
    if (!FAssigned)
        return;
    FAssigned->Offset_ViewZoom = Value;
    ShowNumber(FTableEdits[2], Value.X);
    ShowNumber(FTableEdits[3], Value.Y);
}

void TFrame_Multihead_HeadPreset_Editor::SetOffset_CamPosition(const TD3DVector& Value) {
    if (!FAssigned)
        return;
    FAssigned->Offset_CamPosition = Value;
    // Entries 5 to 7; 4 is the viewing angle, which has no setter and is shown directly during
    // assignment.
    ShowNumber(FTableEdits[5], Value.x);
    ShowNumber(FTableEdits[6], Value.y);
    ShowNumber(FTableEdits[7], Value.z);
}

void TFrame_Multihead_HeadPreset_Editor::SetOffset_CamDirection(const TD3DVector& Value) {
    if (!FAssigned)
        return;
    FAssigned->Offset_CamDirection = Value;
    ShowNumber(FTableEdits[8], Value.x);
    ShowNumber(FTableEdits[9], Value.y);
    ShowNumber(FTableEdits[10], Value.z);
}

// ----- assignment -----

void TFrame_Multihead_HeadPreset_Editor::SetAssigned_SingleAdapterPresentationConfiguration(THead* Value) {
    // Pointer and place are replaced together, also for null, because FindAssignedAgain is called
    // after an editor has run and must not work from the previous head.
    FAssigned = Value;
    FAssignedPlace.Assign(Value);
    // The destructor runs on both ways out of this method, the early return for null included.
    // Whatever was flagged while the controls were being filled is dropped, so a newly assigned
    // head starts as unchanged.
    struct TClearFlags {
        TFrame_Multihead_HeadPreset_Editor* F;
        ~TClearFlags() {
            F->FChanged = false;
            F->FChangedDynamic = false;
        }
    } clear{this};
    // The lists are filled on the first assignment, even a null one, and before the setters select
    // an entry in them.
    if (ComboBox_ViewportAdjustment->count() != 9) {
        ComboBox_ViewportAdjustment->clear();
        for (const char* t : ViewportAdjustmentTexts)
            ComboBox_ViewportAdjustment->addItem(QLatin1String(t));
    }
    if (ComboBox_EyeType->count() != 3) {
        ComboBox_EyeType->clear();
        for (const char* t : EyeTypeTexts)
            ComboBox_EyeType->addItem(QLatin1String(t));
    }
    // Without a head the form is hidden and the controls keep their last contents.
    setVisible(Value != nullptr);
    if (!Value)
        return;
    THead& h = *Value;
    SetHeadDescription(h.HeadDescription);
    SetShowHeadDescription(h.ShowHeadDescription);
    SetViewportAdjustment(h.ViewportAdjustment);
    SetEyeType(h.EyeType);
    SetBlackHead(h.BlackHead);
    SetOffset_ViewPlanePosition(h.Offset_ViewPlanePosition);
    SetOffset_ViewZoom(h.Offset_ViewZoom);
    SetOffset_CamDirection(h.Offset_CamDirection);
    SetOffset_CamPosition(h.Offset_CamPosition);
    // The record holds a float, the spin box whole numbers from -255 to 255. With the usual
    // rounding mode halves go to the even number, so 2.5 shows as 2; values beyond the range show
    // as its limit, while the record keeps the exact value.
    SpinEdit_Softedge_CorrectionCenter->setValue(int(std::nearbyint(h.SoftedgeCorrection[vsaCenter])));
    for (TZRL_ViewportSoftedgeArea s : {vsaLeft, vsaRight, vsaTop, vsaBottom})
        ShowNumber(MouseUpDownEdit_Softedge_CorrectionMask[s], h.SoftedgeCorrection[s]);
    // The edit shows the resulting position, overlap plus manual part: 0.2 from the preset and
    // 0.05 by hand show as 0.25. The tooltip lists the two parts, because they cannot be told from
    // the sum. MouseUpDownEdit_Exit does the reverse.
    for (TZRL_ViewportSoftedgeArea s : {vsaLeft, vsaRight, vsaTop, vsaBottom}) {
        const double o = SideOverlap(h, s);
        const double m = h.SoftedgeManualOffset[s];
        ShowNumber(MouseUpDownEdit_SoftedgeManualCorrection[s], float(o + m));
        MouseUpDownEdit_SoftedgeManualCorrection[s]->setToolTip(
            QStringLiteral("Softedge position (") + QLatin1String(SideNames[s]) +
            QStringLiteral(")\r\n  - Overlapping: ") + FloatToStrDot(float(o), false, 5) +
            QStringLiteral("\r\n  - Manual offset: ") + FloatToStrDot(float(m), false, 5) +
            QStringLiteral("  (Double-click to reset)"));
    }
    for (TZRL_ViewportSoftedgeArea s : {vsaLeft, vsaRight, vsaTop, vsaBottom})
        ComboBox_SoftedgeMask[s]->setEditText(h.SoftedgeMaskName[s]);
    // The boxes must be set before UpdateComponentsEnabledState at the end, which reads them and
    // not the record.
    for (TZRL_ViewportSoftedgeArea s : {vsaLeft, vsaRight, vsaTop, vsaBottom, vsaCenter})
        CheckBox_Softedge_DrawMask[s]->setChecked(h.Resulting_SoftedgeArea[s]);
    CheckBox_Warp_Enable->setChecked(h.WarpEnabled);
    // An empty name is replaced in the record itself, not just in the box. Merely showing a head
    // can therefore alter it, and this is not flagged as a change.
    if (h.WarpName.isEmpty())
        h.WarpName = Renderer_DefaultWarpName(h.HeadID);
    ComboBox_Warp_Name->setEditText(h.WarpName);
    for (TZRL_ViewportSoftedgeArea s : {vsaLeft, vsaRight, vsaTop, vsaBottom})
        CheckBox_SoftedgeMaskWarp[s]->setChecked(h.SoftedgeMaskWarpEnabled[s]);
    for (TZRL_ViewportSoftedgeArea s : {vsaLeft, vsaRight, vsaTop, vsaBottom}) {
        // Same rule as for the warp name, with a default built from the head's number and the
        // side.
        if (h.SoftedgeMaskWarpName[s].isEmpty())
            h.SoftedgeMaskWarpName[s] = Renderer_DefaultSoftedgeMaskName(QString(), h.HeadID, s);
        ComboBox_SoftedgeMaskWarp[s]->setEditText(h.SoftedgeMaskWarpName[s]);
    }
    ShowNumber(FTableEdits[4], h.Offset_CamViewingAngle);
    UpdateColorManagementControls();
    UpdateComponentsEnabledState();
}

// Refreshes the mode and the colour rows from the record. It is separate from the assignment
// because a double-click on a colour edit needs only this part.
void TFrame_Multihead_HeadPreset_Editor::UpdateColorManagementControls() {
    if (!FAssigned)
        return;
    if (ComboBox_ColorManagement_Mode->count() == 0)
        for (const char* t : ColorModeTexts)
            ComboBox_ColorManagement_Mode->addItem(QLatin1String(t));
    ComboBox_ColorManagement_Mode->setCurrentIndex(int(FAssigned->ColorManagement.CalculationMode));
    // Offset rows are skipped by their kind, so this does not depend on where the colour rows
    // begin. Seven digits are shown.
    for (size_t i = 0; i < SideEditsStart; ++i)
        if (NumericEditTable[i].Kind == TEditKind::Color)
            ShowNumber(FTableEdits[i], NumericEditTable[i].Field(*FAssigned), 7);
}

// Derives what can be used from the preset and from the checked state of the boxes. It has to run
// after a box has changed and after a head is loaded. It changes no record field.
void TFrame_Multihead_HeadPreset_Editor::UpdateComponentsEnabledState() {
    if (!FAssigned)
        return;
    const TZRL_MultiAdapterPresentationConfiguration_Preset* preset = FAssigned->AssignedConfiguration;
    // A head without a preset is treated as direct, which leaves the view plane and zoom edits
    // usable.
    const bool direct = !preset || preset->Mode() == pmDirect;
    for (QWidget* w : {Panel_Offset_ViewPlanePosition, Panel_Offset_ViewPlaneZoom})
        w->setEnabled(direct);
    // With automatic mask calculation the five draw boxes are locked. The edits of a side depend
    // on its box being checked, not on it being enabled, so they stay usable for sides that are
    // checked.
    const bool manualMasks = !preset || !preset->Automatic_SoftedgeMaskCalculation();
    for (QCheckBox* c : CheckBox_Softedge_DrawMask)
        c->setEnabled(manualMasks);
    const bool warp = CheckBox_Warp_Enable->isChecked();
    // The center correction needs its box checked and the head's warp switched off.
    SpinEdit_Softedge_CorrectionCenter->setEnabled(CheckBox_Softedge_DrawMask[vsaCenter]->isChecked() && !warp);
    for (TZRL_ViewportSoftedgeArea s : {vsaLeft, vsaRight, vsaTop, vsaBottom}) {
        const bool drawn = CheckBox_Softedge_DrawMask[s]->isChecked();
        MouseUpDownEdit_SoftedgeManualCorrection[s]->setEnabled(drawn);
        MouseUpDownEdit_Softedge_CorrectionMask[s]->setEnabled(drawn);
        ComboBox_SoftedgeMask[s]->setEnabled(drawn);
        Button_SoftedgeMask_Edit[s]->setEnabled(drawn);
        // A mask warp needs both a drawn mask and the head's warp. Unchecking either locks the
        // controls but leaves the stored setting as it is, so it returns when the condition is met
        // again.
        CheckBox_SoftedgeMaskWarp[s]->setEnabled(drawn && warp);
        ComboBox_SoftedgeMaskWarp[s]->setEnabled(CheckBox_SoftedgeMaskWarp[s]->isEnabled());
        // The name can be chosen while the mask warp is still off, but the editor needs it
        // switched on; the click handler tests the same in the record.
        Button_SoftedgeMaskWarping_Edit[s]->setEnabled(CheckBox_SoftedgeMaskWarp[s]->isEnabled() &&
                                                       CheckBox_SoftedgeMaskWarp[s]->isChecked());
    }
    Button_Warp_Edit->setEnabled(CheckBox_Warp_Enable->isEnabled() && warp);
}

// ----- write-back -----

void TFrame_Multihead_HeadPreset_Editor::MouseUpDownEdit_Exit(TMouseUpDownEdit* Sender) {
    // The focus test separates user input from texts written by the frame, since both can arrive
    // through OnChange.
    if (!FAssigned || !Sender || !Sender->hasFocus())
        return;
    double value = 0;
    // A text that is no (finite) number keeps the record's value.
    if (!MultiheadEditorNumber(Sender->text(), value))
        return;
    // An edit that belongs to neither the table nor the sides leaves this false and reports
    // nothing.
    bool matched = false;
    for (size_t i = 0; i < SideEditsStart; ++i)
        if (FTableEdits[i] == Sender) {
            NumericEditTable[i].Field(*FAssigned) = float(value);
            matched = true;
        }
    // For the manual correction the overlap is taken off again: with an overlap of 0.2, entering
    // 0.3 stores 0.1, and entering 0.15 stores -0.05.
    for (TZRL_ViewportSoftedgeArea s : {vsaLeft, vsaRight, vsaTop, vsaBottom}) {
        if (Sender == MouseUpDownEdit_Softedge_CorrectionMask[s]) {
            FAssigned->SoftedgeCorrection[s] = float(value);
            matched = true;
        } else if (Sender == MouseUpDownEdit_SoftedgeManualCorrection[s]) {
            // The edit shows the resulting position; the record keeps the
            // manual part only.
            FAssigned->SoftedgeManualOffset[s] = float(value - SideOverlap(*FAssigned, s));
            matched = true;
        }
    }
    if (matched)
        NotifyChanged(nullptr);
}

void TFrame_Multihead_HeadPreset_Editor::MouseUpDownEdit_DblClick(TMouseUpDownEdit* Sender) {
    if (!FAssigned || !Sender)
        return;
    for (size_t i = 0; i < SideEditsStart; ++i)
        if (FTableEdits[i] == Sender && NumericEditTable[i].Kind == TEditKind::Color) {
            // The edit has the focus: its change handler stores the default.
            const TCM defaults = DefaultColormanagementShaderStatus();
            NumericEditTable[i].Field(*FAssigned) = defaults.*(NumericEditTable[i].Color);
            UpdateColorManagementControls();
            return;
        }
    // Offset and side edits react only when enabled and focused; the colour edits above have
    // already been dealt with.
    if (!Sender->isEnabled() || !Sender->hasFocus())
        return;
    // Only the manual part is cleared, so the side's position falls back to the preset's overlap
    // and not to zero.
    for (TZRL_ViewportSoftedgeArea s : {vsaLeft, vsaRight, vsaTop, vsaBottom})
        if (Sender == MouseUpDownEdit_SoftedgeManualCorrection[s]) {
            FAssigned->SoftedgeManualOffset[s] = 0;
            NotifyChanged(nullptr);
            return;
        }
    Sender->setText(FloatToStrDot(0, false, 5));
    NotifyChanged(nullptr);
}

// Serves both groups of boxes; MaskWarp selects the array that Sender is compared with. The loop
// runs over all areas because the draw boxes include Center.
void TFrame_Multihead_HeadPreset_Editor::SideCheckBoxClick(QCheckBox* Sender, bool MaskWarp) {
    if (!FAssigned)
        return;
    for (int s = 0; s < ZRL_ViewportSoftedgeAreaCount; ++s) {
        if (!MaskWarp && Sender == CheckBox_Softedge_DrawMask[size_t(s)]) {
            // Only a focused box writes the record; the dependent controls are updated regardless.
            if (Sender->hasFocus()) {
                FAssigned->Resulting_SoftedgeArea[size_t(s)] = Sender->isChecked();
                FChanged = true;
            }
            // Done before the listener is called, so that it finds the record and the form already
            // in agreement.
            UpdateComponentsEnabledState();
            if (Sender->hasFocus() && OnChanged)
                OnChanged(Sender);
            return;
        }
        if (MaskWarp && Sender == CheckBox_SoftedgeMaskWarp[size_t(s)] && Sender->hasFocus()) {
            FAssigned->SoftedgeMaskWarpEnabled[size_t(s)] = Sender->isChecked();
            UpdateComponentsEnabledState();
            NotifyChanged(Sender);
            return;
        }
    }
}

// Takes the text of a box over into Field, a reference into the head record, and returns true only
// if the record changed. An unchanged name gives false, which keeps choosing an entry and then
// leaving the box from being reported twice. A refused name puts the stored one back into the box.
// An empty name is accepted.
bool TFrame_Multihead_HeadPreset_Editor::TakeName(QComboBox* Sender, QString& Field) {
    const QString name = Sender->currentText();
    if (name == Field)
        return false;
    if (!ValidListName(name)) {
        Sender->setEditText(Field);
        return false;
    }
    Field = name;
    return true;
}

// Reached from a choice in the list and from leaving the box.
void TFrame_Multihead_HeadPreset_Editor::MaskNameEntered(QComboBox* Sender) {
    if (!FAssigned)
        return;
    for (TZRL_ViewportSoftedgeArea s : {vsaLeft, vsaRight, vsaTop, vsaBottom})
        if (Sender == ComboBox_SoftedgeMask[s] && TakeName(Sender, FAssigned->SoftedgeMaskName[s])) {
            // The head keeps the mask object beside its name, so both must be changed together.
            // Without a manager the pointer becomes null and does not go on pointing to the mask
            // of the former name.
            TZRL_SoftedgeMaskConfiguration_Manager* masks = MaskManager();
            FAssigned->SoftedgeMaskActuallyAssignedConfiguration[s] =
                masks ? masks->GetSoftedgeMaskByName(FAssigned->SoftedgeMaskName[s]) : nullptr;
            NotifyChanged(Sender);
        }
}

void TFrame_Multihead_HeadPreset_Editor::WarpNameEntered(QComboBox* Sender) {
    if (!FAssigned)
        return;
    // Points into the record, so TakeName stores the new name without a further assignment. It
    // stays null for a box that is neither the warp nor a mask warp, and nothing happens then.
    QString* field = nullptr;
    const bool warp = Sender == ComboBox_Warp_Name;
    if (warp)
        field = &FAssigned->WarpName;
    for (TZRL_ViewportSoftedgeArea s : {vsaLeft, vsaRight, vsaTop, vsaBottom})
        if (Sender == ComboBox_SoftedgeMaskWarp[s])
            field = &FAssigned->SoftedgeMaskWarpName[s];
    if (!field || !TakeName(Sender, *field))
        return;
    // The warp found is not kept: for warps the record holds the name only. The two kinds live in
    // separate lists of the manager, hence the two lookups.
    if (TZRL_WarpConfiguration_Manager* warps = WarpManager())
        warp ? warps->GetWarpByName(*field) : warps->GetSoftedgeWarpByName(*field);
    NotifyChanged(Sender);
}

// Called when the box is pressed, so the list reflects the names available at that moment. Without
// a manager the method returns early and the old entries stay.
void TFrame_Multihead_HeadPreset_Editor::FillNameList(QComboBox* Sender) {
    QStringList names;
    if (Sender == ComboBox_Warp_Name || std::find(ComboBox_SoftedgeMaskWarp.begin(), ComboBox_SoftedgeMaskWarp.end(),
                                                  Sender) != ComboBox_SoftedgeMaskWarp.end()) {
        TZRL_WarpConfiguration_Manager* warps = WarpManager();
        if (!warps)
            return;
        const bool warp = Sender == ComboBox_Warp_Name;
        // The manager's lists must be refreshed before they are counted and read, and the count
        // must come from the same kind of list as the names.
        warp ? warps->UpdateAvailableWarpNames() : warps->UpdateAvailableSoftedgeWarpNames();
        const int32_t n = warp ? warps->AvailableWarpCount() : warps->AvailableSoftedgeWarpCount();
        for (int32_t i = 0; i < n; ++i)
            names << (warp ? warps->GetAvailableWarpName(i) : warps->GetAvailableSoftedgeWarpName(i));
    } else {
        TZRL_SoftedgeMaskConfiguration_Manager* masks = MaskManager();
        if (!masks)
            return;
        masks->AddAvailableSoftedgeMasksToStrings(&names, true, true);
    }
    // Clearing the box empties its text, and adding items to an empty box selects the first one.
    // The text is saved and put back, so opening the list does not change the name, even one that
    // is not in the list. The activated signal is not sent by these calls.
    const QString text = Sender->currentText();
    Sender->clear();
    Sender->addItems(names);
    Sender->setEditText(text);
}

// Called on button release from eventFilter. Buttons other than left and right do nothing.
void TFrame_Multihead_HeadPreset_Editor::BlackHeadClick(Qt::MouseButton Button) {
    if (!FAssigned)
        return;
    if (Button == Qt::LeftButton) {
        SetBlackHead(!FAssigned->BlackHead);
        NotifyChanged(SpeedButton_BlackHead);
        return;
    }
    if (Button != Qt::RightButton)
        return;
    // Other heads get the opposite of this head's new state. With no head black, a right click
    // blackens this one and leaves the rest lit; a second one lights it and blackens the rest.
    // Their records are written directly, as this form has no controls for them.
    SetBlackHead(!FAssigned->BlackHead);
    // A right click shows this head alone or blackens it alone.
    if (TZRL_MultiAdapterPresentationConfiguration_Preset* preset = FAssigned->AssignedConfiguration)
        for (int32_t i = 0; i < preset->AdaptersCount(); ++i)
            if (THead* other = preset->GetAdapterConfig(i); other && other->HeadID != FAssigned->HeadID)
                other->BlackHead = !FAssigned->BlackHead;
    NotifyChanged(nullptr);
}

// Entering the edit makes the head display its description. This counts as a dynamic change only
// and leaves FChanged alone, since no text has been altered yet. If the display is already on,
// nothing is reported.
void TFrame_Multihead_HeadPreset_Editor::DescriptionEnter() {
    if (!FAssigned || FAssigned->ShowHeadDescription)
        return;
    SetShowHeadDescription(true);
    FChangedDynamic = true;
    if (OnChanged)
        OnChanged(Edit_HeadNameDescription);
}

void TFrame_Multihead_HeadPreset_Editor::DescriptionExit() {
    if (!FAssigned)
        return;
    // Ends the display that DescriptionEnter switched on, which again is a dynamic change only.
    if (FAssigned->ShowHeadDescription) {
        SetShowHeadDescription(false);
        FChangedDynamic = true;
    }
    // The text is compared first, so walking through the edit without typing does not set
    // FChanged.
    const QString text = Edit_HeadNameDescription->text();
    if (!TextEquals(FAssigned->HeadDescription, text)) {
        FAssigned->HeadDescription = text;
        Edit_HeadNameDescription->setToolTip(DescriptionHint + QStringLiteral("\r\n\r\n") + text);
        FChanged = true;
    }
    // Either flag is enough, including one still set from an earlier edit, so leaving the field
    // can report even when the text is the same.
    if ((FChanged || FChangedDynamic) && OnChanged)
        OnChanged(Edit_HeadNameDescription);
}

// Stores the text on Return while the edit keeps the focus and the display stays on. Leaving the
// edit afterwards finds equal text and does not store it again.
void TFrame_Multihead_HeadPreset_Editor::DescriptionKeyEnter() {
    if (!FAssigned)
        return;
    const QString text = Edit_HeadNameDescription->text();
    if (TextEquals(FAssigned->HeadDescription, text))
        return;
    FAssigned->HeadDescription = text;
    NotifyChanged(Edit_HeadNameDescription);
}

// Handles three groups: the black button, whose mouse events are consumed; the description edit,
// which is only observed; and the name boxes with their inner line edits.
bool TFrame_Multihead_HeadPreset_Editor::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (Watched == SpeedButton_BlackHead) {
        // Both buttons act on release; the button's pressed state follows
        // the record, not Qt's own toggling.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            return true;
        if (type == QEvent::MouseButtonRelease) {
            BlackHeadClick(static_cast<QMouseEvent*>(Event)->button());
            return true;
        }
        return false;
    }
    // Returns false so that the edit still processes the focus change or key itself; consuming
    // these events would break typing.
    if (Watched == Edit_HeadNameDescription) {
        if (type == QEvent::FocusIn)
            DescriptionEnter();
        else if (type == QEvent::FocusOut)
            DescriptionExit();
        else if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                DescriptionKeyEnter();
        }
        return false;
    }
    // The name boxes: a typed name counts when the box is left.
    QComboBox* combo = qobject_cast<QComboBox*>(Watched);
    // Events of the inner line edit are traced to the box through its parent, because the name
    // methods compare box pointers.
    if (!combo && Watched->parent())
        combo = qobject_cast<QComboBox*>(Watched->parent());
    if (combo && (type == QEvent::FocusOut || type == QEvent::MouseButtonPress)) {
        const bool mask = std::find(ComboBox_SoftedgeMask.begin(), ComboBox_SoftedgeMask.end(), combo) !=
                          ComboBox_SoftedgeMask.end();
        // Boxes outside the mask array are passed on as warp boxes; WarpNameEntered sorts out
        // which one it is. A press inside the text part does not refill the list, only one on the
        // box itself.
        if (type == QEvent::FocusOut)
            mask ? MaskNameEntered(combo) : WarpNameEntered(combo);
        else if (Watched == combo)
            FillNameList(combo);
    }
    return QFrame::eventFilter(Watched, Event);
}

// ----- editors -----

void TFrame_Multihead_HeadPreset_Editor::Button_Warp_EditClick() {
    // The record and not the check box decides, as the record is what the editor works on.
    if (!FAssigned || !FAssigned->WarpEnabled || FAssigned->WarpName.isEmpty())
        return;
    TZRL_WarpConfiguration_Manager* warps = WarpManager();
    TZRL_WarpConfiguration* w = warps ? warps->GetWarpByName(FAssigned->WarpName) : nullptr;
    if (!w)
        return;
    // A member and not a local variable, because WarpNameChanged reads it when the editor reports
    // a change.
    DestWarpName = FAssigned->WarpName;
    const bool edited = ZRL_WarpConfiguration_Edit(
        *w, DestWarpName, FAssigned, FAssigned->HeadID, [this](QObject* S) { WarpNameChanged(S); }, true,
        weemStandardWarp);
    // The editor has run in between, so the old pointer must not be used before the head has been
    // looked up again.
    FindAssignedAgain();
    if (edited)
        WarpNameChanged(this);
}

void TFrame_Multihead_HeadPreset_Editor::Button_SoftedgeMask_EditClick(QPushButton* Sender) {
    if (!FAssigned)
        return;
    // Filled by comparing the button with both arrays. DestComboBox and DestSoftedgeArea are
    // remembered for the callbacks, which have no other way to know the side.
    bool maskWarp = false;
    bool found = false;
    for (TZRL_ViewportSoftedgeArea s : {vsaLeft, vsaRight, vsaTop, vsaBottom}) {
        if (Sender == Button_SoftedgeMask_Edit[s]) {
            DestComboBox = ComboBox_SoftedgeMask[s];
            DestSoftedgeArea = s;
            found = true;
        } else if (Sender == Button_SoftedgeMaskWarping_Edit[s]) {
            DestComboBox = ComboBox_SoftedgeMaskWarp[s];
            DestSoftedgeArea = s;
            maskWarp = true;
            found = true;
        }
    }
    if (!found)
        return;
    const TZRL_ViewportSoftedgeArea s = DestSoftedgeArea;
    if (!maskWarp) {
        if (FAssigned->SoftedgeMaskName[s].isEmpty())
            return;
        DestSoftedgeMaskName = FAssigned->SoftedgeMaskName[s];
        TZRL_SoftedgeMaskConfiguration_Manager* masks = MaskManager();
        // With no manager or no mask of that name the editor is not opened and edited stays false.
        TZRL_SoftedgeMaskConfiguration* k = masks ? masks->GetSoftedgeMaskByName(DestSoftedgeMaskName) : nullptr;
        const bool edited =
            k && ZRL_SoftedgeMaskConfiguration_Edit(*k, DestSoftedgeMaskName, FAssigned, FAssigned->HeadID, s,
                                                    [this](QObject* S) { SoftedgeMaskNameChanged(S); });
        FindAssignedAgain();
        if (edited)
            SoftedgeMaskNameChanged(this);
        return;
    }
    if (!FAssigned->SoftedgeMaskWarpEnabled[s] || FAssigned->SoftedgeMaskWarpName[s].isEmpty())
        return;
    // Tested before the guard object below is made, since its destructor uses the pointer.
    TZRL_WarpConfiguration_Manager* warps = WarpManager();
    if (!warps)
        return;
    DestSoftedgeMaskWarpName = FAssigned->SoftedgeMaskWarpName[s];
    // The mask warp is edited over the head's own warp.
    warps->SetTemporaryMasterWarpForCurrentlyEditedWarp(FAssigned->WarpName);
    // Takes the master warp back on every way out from here, also when no warp is found and the
    // editor does not open. Otherwise the manager would keep this head's warp set after the edit.
    struct TClearMaster {
        TZRL_WarpConfiguration_Manager* W;
        ~TClearMaster() { W->SetTemporaryMasterWarpForCurrentlyEditedWarp(QString()); }
    } clearMaster{warps};
    // Indexed by the side, so it follows the order of the area enum. The first entry stands for
    // Center and is not reached, as only the four sides have a button.
    static constexpr TZRL_WarpEditorEditingMode Modes[ZRL_ViewportSoftedgeAreaCount] = {
        weemStandardWarp, weemSoftedgeWarp_Left, weemSoftedgeWarp_Right, weemSoftedgeWarp_Top,
        weemSoftedgeWarp_Bottom};
    TZRL_WarpConfiguration* w = warps->GetSoftedgeWarpByName(DestSoftedgeMaskWarpName);
    const bool edited = w && ZRL_WarpConfiguration_Edit(
                                 *w, DestSoftedgeMaskWarpName, FAssigned, FAssigned->HeadID,
                                 [this](QObject* S) { SoftedgeMaskWarpNameChanged(S); }, false, Modes[s]);
    FindAssignedAgain();
    if (edited)
        SoftedgeMaskWarpNameChanged(this);
}

// Used both as the editor's callback and after it returns with a change. The head is looked up
// first and may be gone, in which case the name is dropped.
void TFrame_Multihead_HeadPreset_Editor::WarpNameChanged(QObject* Sender) {
    FindAssignedAgain();
    if (!FAssigned)
        return;
    FAssigned->WarpName = DestWarpName;
    ComboBox_Warp_Name->setEditText(DestWarpName);
    NotifyChanged(Sender);
}

void TFrame_Multihead_HeadPreset_Editor::SoftedgeMaskNameChanged(QObject* Sender) {
    FindAssignedAgain();
    if (!FAssigned)
        return;
    FAssigned->SoftedgeMaskName[DestSoftedgeArea] = DestSoftedgeMaskName;
    // The text is set in the box directly, so the name is not taken a second time through
    // MaskNameEntered: on leaving the box it equals the stored one.
    if (DestComboBox)
        DestComboBox->setEditText(DestSoftedgeMaskName);
    NotifyChanged(Sender);
}

// Counterpart for the mask warps. It shares DestSoftedgeArea and DestComboBox with the mask names,
// so these must still be those of the button that opened the editor.
void TFrame_Multihead_HeadPreset_Editor::SoftedgeMaskWarpNameChanged(QObject* Sender) {
    FindAssignedAgain();
    if (!FAssigned)
        return;
    FAssigned->SoftedgeMaskWarpName[DestSoftedgeArea] = DestSoftedgeMaskWarpName;
    if (DestComboBox)
        DestComboBox->setEditText(DestSoftedgeMaskWarpName);
    NotifyChanged(Sender);
}

} // namespace marlith
