/*
 * Builds the settings page for a whole multi-head preset and connects its controls to the preset's
 * getters and setters. A user's change runs from a control's handler, mostly through Apply, into
 * the preset and then to the owner through the Changed flag and OnChanged. The way back is Fill,
 * which copies the preset into the controls while a guard shared by all instances stops the
 * handlers from writing. Fill also clears the Changed flags, so a handler that refills the page
 * has to raise Changed afterwards. Which controls can be used is decided after the values are
 * shown, because that step reads several check boxes rather than the preset.
 */
#include "multihead/forms/ZRL_MultiheadPresentationPreset_MainConfigurator_Editor_Frame.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/forms/ZRL_Multihead_EditorNumbers.h"
#include "multihead/forms/ZRL_Multihead_EditorScrolling.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "ui/forms/WindowRoutines.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <exception>

namespace marlith {

// The position in this table is also the item index in both ratio pickers, so the order here is
// the order on screen. Fill tests for 9 items and PickAspectRatio accepts 0 to 8; both have to
// change along with the table's size. The texts are only shown: picking "1.777 (16:9)" writes the
// quotient 16.0 / 9.0, not 1.777.
const TMultiheadAspectRatio MultiheadAspectRatios[9] = {
    {1, "1     (1:1 Quadratic)"}, {1.25, "1.25  (5:4)"}, {4.0 / 3.0, "1.333 (4:3)"},
    {1.5, "1.5   (3:2)"},        {1.6, "1.6   (16:10)"}, {16.0 / 9.0, "1.777 (16:9)"},
    {2, "2     (2:1)"},          {7.0 / 3.0, "2.333 (21:9)"}, {3, "3     (3:1)"}};

namespace {

// The position of a text is cast to the preset's mode when the user picks it, and the mode is cast
// back to a position in Fill. The order must therefore match the values of the mode enumeration.
const char* const ModeTexts[] = {"Manual: Directly configurate heads", "Automatic: Left -> Right (Top -> Down)",
                                 "Automatic: Right -> Left (Bottom -> Up)"};

// Shared by every instance: while one fills, no handler writes back.
bool SetAssigned_PresentationConfiguration_Rekursion = false;

// A numeric edit of the page: 10 pixels per step.
TMouseUpDownEdit* NumberEdit(QWidget* Parent, const char* Name, const char* Hint = nullptr) {
    // The parent widget owns the new edit. No handler is attached yet, so a text set while the
    // page is being built reaches no preset.
    auto* e = new TMouseUpDownEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->SetStepsPixel(10);
    if (Hint)
        e->setToolTip(QLatin1String(Hint));
    return e;
}

QCheckBox* CheckBox(QWidget* Parent, const char* Name, const QString& Caption, const char* Hint = nullptr) {
    auto* b = new QCheckBox(Caption, Parent);
    b->setObjectName(QLatin1String(Name));
    if (Hint)
        b->setToolTip(QLatin1String(Hint));
    return b;
}

QLabel* Label(QWidget* Parent, const QString& Caption, const char* Hint = nullptr) {
    auto* l = new QLabel(Caption, Parent);
    if (Hint)
        l->setToolTip(QLatin1String(Hint));
    return l;
}

// A fill leaves a focused edit alone so that it never disturbs typing.
void ShowNumber(TMouseUpDownEdit* Edit, float Value) {
    // Only Fill calls this, with the guard up, so a change event raised by setting the text is not
    // written back to the preset. A focused edit can go on showing a text that differs from the
    // stored value until a later fill finds it without the focus.
    if (!Edit->hasFocus())
        Edit->setText(FloatToStrDot(Value, false, 7));
}

} // namespace

// Creates the groups from top to bottom, connects each group's controls once they exist, and fills
// the page at the very end. Start values are set before the matching handler is connected, so they
// trigger nothing.
TFrame_Multihead_MainConfigurator_Editor::TFrame_Multihead_MainConfigurator_Editor(QWidget* Owner) : QFrame(Owner) {
    setObjectName(QStringLiteral("Frame_Multihead_MainConfigurator_Editor"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollBox_Contents = new QScrollArea(this);
    ScrollBox_Contents->setObjectName(QStringLiteral("ScrollBox_Contents"));
    ScrollBox_Contents->setFrameShape(QFrame::NoFrame);
    // The panel follows the size of the viewport, down to its own minimum size. Scroll bars appear
    // only when the viewport gets smaller than that minimum, which IdleAction sets.
    ScrollBox_Contents->setWidgetResizable(true);
    outer->addWidget(ScrollBox_Contents);
    Panel_Elements = new QWidget;
    Panel_Elements->setObjectName(QStringLiteral("Panel_Elements"));
    // The panel is created without a parent because the scroll area takes ownership of it here.
    ScrollBox_Contents->setWidget(Panel_Elements);
    // The page scrolls by its own wheel rule, not the scroll area's.
    ScrollBox_Contents->viewport()->installEventFilter(this);
    auto* panel = new QVBoxLayout(Panel_Elements);

    // Makes a captioned group with an empty grid layout already installed. The caller adds the
    // group to the page itself, which is why one group can be given a stretch factor.
    auto group = [this](const char* Name, const QString& Caption) {
        auto* g = new QGroupBox(Caption, Panel_Elements);
        g->setObjectName(QLatin1String(Name));
        new QGridLayout(g);
        return g;
    };
    // The unchecked cast holds because the widgets passed in come from the group helper above,
    // which gives each one a QGridLayout. A widget with another layout, or none, must not be
    // passed.
    auto grid = [](QWidget* W) { return static_cast<QGridLayout*>(W->layout()); };

    // Main settings.
    QGroupBox* main = group("GroupBox_Main", QStringLiteral("Main settings"));
    SpinEdit_NumberOfHeads = new QSpinBox(main);
    SpinEdit_NumberOfHeads->setObjectName(QStringLiteral("SpinEdit_NumberOfHeads"));
    // The spin box clamps what it is given. A preset with 120 heads would be shown as 100, and the
    // guard in Fill keeps that clamped number from being written back.
    SpinEdit_NumberOfHeads->setRange(1, 100);
    SpinEdit_NumberOfHeads->setValue(2);
    SpinEdit_NumberOfLines = new QSpinBox(main);
    SpinEdit_NumberOfLines->setObjectName(QStringLiteral("SpinEdit_NumberOfLines"));
    SpinEdit_NumberOfLines->setRange(1, 10);
    ComboBox_PresetMode = new QComboBox(main);
    ComboBox_PresetMode->setObjectName(QStringLiteral("ComboBox_PresetMode"));
    grid(main)->addWidget(Label(main, QStringLiteral("Heads:"), "Set number of heads"), 0, 0);
    grid(main)->addWidget(SpinEdit_NumberOfHeads, 0, 1);
    grid(main)->addWidget(Label(main, QStringLiteral("Lines:"), "Set number of heads"), 0, 2);
    grid(main)->addWidget(SpinEdit_NumberOfLines, 0, 3);
    grid(main)->addWidget(Label(main, QStringLiteral("Arrange:")), 1, 0);
    grid(main)->addWidget(ComboBox_PresetMode, 1, 1, 1, 3);
    grid(main)->setColumnStretch(4, 1);
    panel->addWidget(main);
    // valueChanged also fires when Fill sets the number, unlike the clicked and activated signals
    // used elsewhere, so the Ignored test is essential here. The new count is compared with the
    // stored one first, and an equal count neither writes nor raises Changed.
    connect(SpinEdit_NumberOfHeads, &QSpinBox::valueChanged, this, [this](int V) {
        if (TPreset* p = Preset(); p && !Ignored())
            Apply(V != p->AdaptersCount(), [V](TPreset& P) { P.SetAdaptersCount(V); });
    });
    connect(SpinEdit_NumberOfLines, &QSpinBox::valueChanged, this, [this](int V) {
        if (TPreset* p = Preset(); p && !Ignored())
            Apply(V != p->NumLines(), [V](TPreset& P) { P.SetNumLines(V); });
    });
    // activated comes from a choice made by the user and not from setCurrentIndex, so showing a
    // preset's mode in Fill does not set the mode again.
    connect(ComboBox_PresetMode, &QComboBox::activated, this, [this](int Index) {
        // Every selection writes, also the arrangement already set.
        if (Preset() && !Ignored() && Index >= 0)
            Apply(true, [Index](TPreset& P) {
                P.SetMode(TZRL_MultiAdapterPresentationConfiguration_Preset_Mode(Index));
            });
    });

    // Aspect ratios and the expanded view.
    QGroupBox* ar = group("GroupBox_Preset_AspectRatio_Settings", QStringLiteral("Aspectratio"));
    // Builds one ratio row and hands the three controls back through references to the frame's
    // members. Both rows must therefore be made before the connections further down use those
    // members. The text 4:3 stays visible until Fill has a preset whose number it can show.
    auto arRow = [&](int Row, const char* Edit, const char* Picker, const char* Box, TMouseUpDownEdit*& EditOut,
                     QComboBox*& PickerOut, QCheckBox*& BoxOut) {
        EditOut = NumberEdit(ar, Edit);
        EditOut->setText(QStringLiteral("4:3"));
        PickerOut = new QComboBox(ar);
        PickerOut->setObjectName(QLatin1String(Picker));
        BoxOut = CheckBox(ar, Box, QStringLiteral("= current project"), "Always use AR of the current project");
        grid(ar)->addWidget(EditOut, Row, 1);
        grid(ar)->addWidget(PickerOut, Row, 2);
        grid(ar)->addWidget(BoxOut, Row, 3);
    };
    Label_Screen = Label(ar, QStringLiteral("Screen:"));
    grid(ar)->addWidget(Label_Screen, 0, 0);
    arRow(0, "MouseUpDownEdit_AR_Screen", "ComboBox_AR_Screen_Presets", "CheckBox_AR_Screen_From_Project",
          MouseUpDownEdit_AR_Screen, ComboBox_AR_Screen_Presets, CheckBox_AR_Screen_From_Project);
    grid(ar)->addWidget(Label(ar, QStringLiteral("Head:")), 1, 0);
    arRow(1, "MouseUpDownEdit_AR_Head", "ComboBox_AR_Head_Presets", "CheckBox_AR_Head_From_Project",
          MouseUpDownEdit_AR_Head, ComboBox_AR_Head_Presets, CheckBox_AR_Head_From_Project);
    Label_ExpandView = Label(ar, QStringLiteral("Expand:"));
    CheckBox_ExpandView = CheckBox(ar, "CheckBox_ExpandView", QStringLiteral("view"),
                                   "If checked, zoom view to touch screen borders from outside, parts outside the "
                                   "projects default-view will become visible");
    CheckBox_ExpandViewFromProject = CheckBox(ar, "CheckBox_ExpandViewFromProject", QStringLiteral("= current project"),
                                              "Use expand view of current project");
    grid(ar)->addWidget(Label_ExpandView, 2, 0);
    grid(ar)->addWidget(CheckBox_ExpandView, 2, 1);
    grid(ar)->addWidget(CheckBox_ExpandViewFromProject, 2, 3);
    grid(ar)->setColumnStretch(4, 1);
    panel->addWidget(ar);
    // The screen ratio counts when the edit is left; the head ratio at once.
    MouseUpDownEdit_AR_Screen->OnExit = [this](QObject*) { ApplyScreenAspectRatio(); };
    // Takes effect on every change of the text, so a readable number counts while the user is
    // still typing. Text that cannot be read as a number leaves the stored ratio alone.
    MouseUpDownEdit_AR_Head->OnChange = [this](QObject*) { ApplyHeadAspectRatio(); };
    connect(ComboBox_AR_Screen_Presets, &QComboBox::activated, this,
            [this] { PickAspectRatio(ComboBox_AR_Screen_Presets, MouseUpDownEdit_AR_Screen); });
    connect(ComboBox_AR_Head_Presets, &QComboBox::activated, this,
            [this] { PickAspectRatio(ComboBox_AR_Head_Presets, MouseUpDownEdit_AR_Head); });
    // Both boxes share one handler, and the captured box tells which of the two preset properties
    // is meant. Apply is not used because the preset has to be updated and the page refilled
    // between the write and the notification.
    for (QCheckBox* box : {CheckBox_AR_Screen_From_Project, CheckBox_AR_Head_From_Project})
        connect(box, &QCheckBox::clicked, this, [this, box](bool On) {
            TPreset* p = Preset();
            if (!p || Ignored())
                return;
            const bool screen = box == CheckBox_AR_Screen_From_Project;
            if (On == (screen ? p->Aspectratio_Preset_From_Project() : p->Aspectratio_Head_From_Project()))
                return;
            screen ? p->SetAspectratio_Preset_From_Project(On) : p->SetAspectratio_Head_From_Project(On);
            p->Update_Preset();
            // Taking the ratio from the project can change other values shown, so the whole page
            // is refilled. The refill ends by clearing the Changed flags, so SetChanged has to
            // follow it; in the opposite order the owner would later find Changed false.
            SetAssigned_PresentationConfiguration(FAssigned);
            SetChanged(true);
        });
    BindCheckBox(CheckBox_ExpandView, &TPreset::ExpandView, &TPreset::SetExpandView);
    BindCheckBox(CheckBox_ExpandViewFromProject, &TPreset::ExpandView_From_Project, &TPreset::SetExpandView_From_Project);

    // Head positioning.
    QGroupBox* positioning = group("GroupBox_Preset_Overlapping_Settings", QStringLiteral("Head positioning"));
    MouseUpDownEdit_OverlappingFactorX = NumberEdit(positioning, "MouseUpDownEdit_OverlappingFactorX");
    MouseUpDownEdit_OverlappingFactorY = NumberEdit(positioning, "MouseUpDownEdit_OverlappingFactorY");
    CheckBox_Autocalc_Overlapping = CheckBox(positioning, "CheckBox_Autocalc_Overlapping", QStringLiteral("Auto"),
                                             "Calculate the overlapping based on the screen AR in relation to head AR");
    CheckBox_FitAspectratio = CheckBox(positioning, "CheckBox_FitAspectratio", QStringLiteral("Limit 1"),
                                       "Auto adjust zoom If positioning gets > 1");
    grid(positioning)->addWidget(Label(positioning, QStringLiteral("X:")), 0, 0);
    grid(positioning)->addWidget(MouseUpDownEdit_OverlappingFactorX, 0, 1);
    grid(positioning)->addWidget(Label(positioning, QStringLiteral("Y:")), 0, 2);
    grid(positioning)->addWidget(MouseUpDownEdit_OverlappingFactorY, 0, 3);
    grid(positioning)->addWidget(CheckBox_Autocalc_Overlapping, 0, 4);
    grid(positioning)->addWidget(CheckBox_FitAspectratio, 0, 5);
    grid(positioning)->setColumnStretch(6, 1);
    panel->addWidget(positioning);
    // X and Y are independent here, with no linear box to link them, so each edit replaces only
    // its own half of the stored point.
    BindPairComponents(MouseUpDownEdit_OverlappingFactorX, MouseUpDownEdit_OverlappingFactorY,
                       {&TPreset::AutoOffset_ViewPlanePosition, &TPreset::SetAutoOffset_ViewPlanePosition});
    BindCheckBox(CheckBox_Autocalc_Overlapping, &TPreset::Automatic_ViewPlanePosition,
                 &TPreset::SetAutomatic_ViewPlanePosition);
    BindCheckBox(CheckBox_FitAspectratio, &TPreset::FitAspectRatioCF, &TPreset::SetFitAspectRatioCF);

    // Soft-edges: the switch sits in the group's caption line.
    GroupBox_Preset_Softedge_Settings = group("GroupBox_Preset_Softedge_Settings", QStringLiteral("Softedge    "));
    QGroupBox* softedge = GroupBox_Preset_Softedge_Settings;
    CheckBox_PresetSoftedged = CheckBox(softedge, "CheckBox_PresetSoftedged", QStringLiteral(" "),
                                        "Draw softedge-masks in overlapping areas");
    // The box is placed by hand and is not in the grid, so the layout does not move it. Its x
    // position is the width of the caption word plus 8: with a text width of 60 pixels it sits at
    // 68. It also has to stay outside Panel_Softedge, because that panel is disabled when the
    // switch is off and the user could then not switch it on again.
    CheckBox_PresetSoftedged->move(softedge->fontMetrics().horizontalAdvance(QStringLiteral("Softedge ")) + 8, 0);
    Panel_Softedge = new QWidget(softedge);
    Panel_Softedge->setObjectName(QStringLiteral("Panel_Softedge"));
    grid(softedge)->addWidget(Panel_Softedge, 0, 0);
    auto* rows = new QGridLayout(Panel_Softedge);
    rows->setContentsMargins(0, 0, 0, 0);
    MouseUpDownEdit_SoftedgeOverlappingFactorX = NumberEdit(Panel_Softedge, "MouseUpDownEdit_SoftedgeOverlappingFactorX");
    MouseUpDownEdit_SoftedgeOverlappingFactorY = NumberEdit(Panel_Softedge, "MouseUpDownEdit_SoftedgeOverlappingFactorY");
    CheckBox_Autocalc_Softedge_Overlapping =
        CheckBox(Panel_Softedge, "CheckBox_Autocalc_Softedge_Overlapping", QStringLiteral("Auto"),
                 "Draw Softedge masks in overlapping areas");
    MouseUpDownEdit_SoftedgeCorrectionFactor = NumberEdit(Panel_Softedge, "MouseUpDownEdit_SoftedgeCorrectionFactor",
                                                          "Softedge mask-overlapping correction-factor");
    MouseUpDownEdit_SoftedgeCorrectionFactorY =
        NumberEdit(Panel_Softedge, "MouseUpDownEdit_SoftedgeCorrectionFactorY",
                   "Softedge mask-overlapping correction-factor for MULTILINE in Y-direction");
    SpinEdit_Softedge_CenterBrightness = new QSpinBox(Panel_Softedge);
    SpinEdit_Softedge_CenterBrightness->setObjectName(QStringLiteral("SpinEdit_Softedge_CenterBrightness"));
    SpinEdit_Softedge_CenterBrightness->setRange(0, 255);
    SpinEdit_Softedge_CenterBrightness->setToolTip(
        QStringLiteral("Increases the base-brightness for all NON-overlapping areas"));
    rows->addWidget(Label(Panel_Softedge, QStringLiteral("Factor X:"), "Main softedge overlapping factor"), 0, 0);
    rows->addWidget(MouseUpDownEdit_SoftedgeOverlappingFactorX, 0, 1);
    rows->addWidget(Label(Panel_Softedge, QStringLiteral("Y:"), "Main softedge overlapping factor"), 0, 2);
    rows->addWidget(MouseUpDownEdit_SoftedgeOverlappingFactorY, 0, 3);
    rows->addWidget(CheckBox_Autocalc_Softedge_Overlapping, 0, 4);
    rows->addWidget(Label(Panel_Softedge, QStringLiteral("Correction:")), 1, 0);
    rows->addWidget(MouseUpDownEdit_SoftedgeCorrectionFactor, 1, 1);
    rows->addWidget(Label(Panel_Softedge, QStringLiteral("Y:")), 1, 2);
    rows->addWidget(MouseUpDownEdit_SoftedgeCorrectionFactorY, 1, 3);
    rows->addWidget(Label(Panel_Softedge, QStringLiteral("Center:")), 1, 4);
    rows->addWidget(SpinEdit_Softedge_CenterBrightness, 1, 5);
    rows->setColumnStretch(6, 1);
    panel->addWidget(softedge);
    BindCheckBox(CheckBox_PresetSoftedged, &TPreset::DrawSoftedgeMasks, &TPreset::SetDrawSoftedgeMasks);
    BindPairComponents(MouseUpDownEdit_SoftedgeOverlappingFactorX, MouseUpDownEdit_SoftedgeOverlappingFactorY,
                       {&TPreset::Resulting_SoftedgeOverlapping, &TPreset::SetResulting_SoftedgeOverlapping});
    // Apply writes and notifies but does not refresh the page, so the two factor edits are locked
    // or released right here. This happens even when there is no preset to write to.
    connect(CheckBox_Autocalc_Softedge_Overlapping, &QCheckBox::clicked, this, [this](bool On) {
        if (Ignored())
            return;
        if (TPreset* p = Preset())
            Apply(On != p->Automatic_SoftedgeMaskCalculation(),
                  [On](TPreset& P) { P.SetAutomatic_SoftedgeMaskCalculation(On); });
        // Automatic factors are not typed in.
        MouseUpDownEdit_SoftedgeOverlappingFactorX->setEnabled(!On);
        MouseUpDownEdit_SoftedgeOverlappingFactorY->setEnabled(!On);
    });
    BindNumber(MouseUpDownEdit_SoftedgeCorrectionFactor, &TPreset::SoftedgeCorrectionOffset,
               &TPreset::SetSoftedgeCorrectionOffset);
    BindNumber(MouseUpDownEdit_SoftedgeCorrectionFactorY, &TPreset::SoftedgeCorrectionOffsetY,
               &TPreset::SetSoftedgeCorrectionOffsetY);
    // Like the head count, this signal also fires while Fill sets the value, and the guard is what
    // separates a user's change from a display update.
    connect(SpinEdit_Softedge_CenterBrightness, &QSpinBox::valueChanged, this, [this](int V) {
        if (TPreset* p = Preset(); p && !Ignored())
            Apply(V != p->SoftedgeCorrectionOffsetCenterBrightness(),
                  [V](TPreset& P) { P.SetSoftedgeCorrectionOffsetCenterBrightness(V); });
    });

    // Extra overrides.
    QGroupBox* extra = group("GroupBox_Preset_ExtraSettings", QStringLiteral("Extra overrides"));
    CheckBox_Enable_UserViewportZoomCorrectionFactor =
        CheckBox(extra, "CheckBox_Enable_UserViewportZoomCorrectionFactor", QStringLiteral("Zoom (T):"),
                 "Enable TOTAL zoom-factor override");
    MouseUpDownEdit_UserZoomFactorX = NumberEdit(extra, "MouseUpDownEdit_UserZoomFactorX", "Adjust zoom-factor (X)");
    MouseUpDownEdit_UserZoomFactorY = NumberEdit(extra, "MouseUpDownEdit_UserZoomFactorY", "Adjust zoom-factor (Y)");
    CheckBox_UserZoomYsameAsX = CheckBox(extra, "CheckBox_UserZoomYsameAsX", QStringLiteral("Linear (X = Y)"),
                                         "Same value for X and Y (Don\u00B4t stretch)");
    CheckBox_Enable_UserViewportPositionOffset = CheckBox(extra, "CheckBox_Enable_UserViewportPositionOffset",
                                                          QStringLiteral("Position:"), "Enable position-override");
    MouseUpDownEdit_UserViewportPositionOffsetX =
        NumberEdit(extra, "MouseUpDownEdit_UserViewportPositionOffsetX", "Adjust X-position");
    MouseUpDownEdit_UserViewportPositionOffsetY =
        NumberEdit(extra, "MouseUpDownEdit_UserViewportPositionOffsetY", "Adjust Y-position");
    CheckBox_Enable_UserPerHeadZoomCorrectionFactor =
        CheckBox(extra, "CheckBox_Enable_UserPerHeadZoomCorrectionFactor", QStringLiteral("Zoom (H):"),
                 "Enable per-HEAD zoom-factor override (for display borders...)");
    MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX =
        NumberEdit(extra, "MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX");
    MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY =
        NumberEdit(extra, "MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY");
    CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX =
        CheckBox(extra, "CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX", QStringLiteral("Linear (X = Y)"));
    CheckBox_Enable_UserCameraViewingAngle = CheckBox(extra, "CheckBox_Enable_UserCameraViewingAngle",
                                                      QStringLiteral("Camera:"),
                                                      "Enable override default camera viewing angle ");
    MouseUpDownEdit_UserCameraViewingAngle =
        NumberEdit(extra, "MouseUpDownEdit_UserCameraViewingAngle", "Camera viewing angle multiplicator");
    CheckBox_Enable_UserWorldScaling =
        CheckBox(extra, "CheckBox_Enable_UserWorldScaling", QStringLiteral("World:"), "Enable world scaling");
    MouseUpDownEdit_UserWorldScaling =
        NumberEdit(extra, "MouseUpDownEdit_UserWorldScaling", "User world scaling factor");
    // Lays out one override row: the enable box, the X edit, then optionally the Y edit with its
    // label and the linear box. Null for Y or Linear leaves those columns empty, as in the camera
    // and world rows, which hold a single value.
    auto extraRow = [&](int Row, QCheckBox* Enable, TMouseUpDownEdit* X, TMouseUpDownEdit* Y, QCheckBox* Linear) {
        grid(extra)->addWidget(Enable, Row, 0);
        grid(extra)->addWidget(X, Row, 1);
        if (Y) {
            grid(extra)->addWidget(Label(extra, QStringLiteral("Y:")), Row, 2);
            grid(extra)->addWidget(Y, Row, 3);
        }
        if (Linear)
            grid(extra)->addWidget(Linear, Row, 4);
    };
    extraRow(0, CheckBox_Enable_UserViewportZoomCorrectionFactor, MouseUpDownEdit_UserZoomFactorX,
             MouseUpDownEdit_UserZoomFactorY, CheckBox_UserZoomYsameAsX);
    extraRow(1, CheckBox_Enable_UserViewportPositionOffset, MouseUpDownEdit_UserViewportPositionOffsetX,
             MouseUpDownEdit_UserViewportPositionOffsetY, nullptr);
    extraRow(2, CheckBox_Enable_UserPerHeadZoomCorrectionFactor, MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX,
             MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY, CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX);
    extraRow(3, CheckBox_Enable_UserCameraViewingAngle, MouseUpDownEdit_UserCameraViewingAngle, nullptr, nullptr);
    extraRow(4, CheckBox_Enable_UserWorldScaling, MouseUpDownEdit_UserWorldScaling, nullptr, nullptr);
    grid(extra)->setColumnStretch(5, 1);
    panel->addWidget(extra);
    // Each pair joins the getter and setter of a whole X/Y point, so that the edits and the linear
    // box of a row work on the same property. These are locals of the constructor; the handlers
    // keep their own copies, which stay valid after it returns.
    const TPair zoom{&TPreset::UserViewportZoomFactor, &TPreset::SetUserViewportZoomFactor};
    const TPair perHeadZoom{&TPreset::UserPerHeadZoomFactor, &TPreset::SetUserPerHeadZoomFactor};
    const TPair position{&TPreset::UserViewportPositionOffset, &TPreset::SetUserViewportPositionOffset};
    BindCheckBox(CheckBox_Enable_UserViewportZoomCorrectionFactor, &TPreset::Enable_UserViewportZoomFactor,
                 &TPreset::SetEnable_UserViewportZoomFactor);
    BindPair(MouseUpDownEdit_UserZoomFactorX, MouseUpDownEdit_UserZoomFactorY, CheckBox_UserZoomYsameAsX, zoom);
    // The linear box is given the preset's enable flag as a condition, so it does nothing while
    // the zoom override is off in the preset.
    BindLinear(CheckBox_UserZoomYsameAsX, MouseUpDownEdit_UserZoomFactorY, &TPreset::Enable_UserViewportZoomFactor,
               zoom);
    BindCheckBox(CheckBox_Enable_UserViewportPositionOffset, &TPreset::Enable_UserViewportPositionOffset,
                 &TPreset::SetEnable_UserViewportPositionOffset);
    // Null instead of a linear box: a position has no linked mode, so changing X never carries
    // over to Y.
    BindPair(MouseUpDownEdit_UserViewportPositionOffsetX, MouseUpDownEdit_UserViewportPositionOffsetY, nullptr,
             position);
    BindCheckBox(CheckBox_Enable_UserPerHeadZoomCorrectionFactor, &TPreset::Enable_UserPerHeadZoomFactor,
                 &TPreset::SetEnable_UserPerHeadZoomFactor);
    BindPair(MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX, MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY,
             CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX, perHeadZoom);
    BindLinear(CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX, MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY,
               &TPreset::Enable_UserPerHeadZoomFactor, perHeadZoom);
    BindCheckBox(CheckBox_Enable_UserCameraViewingAngle, &TPreset::Enable_UserCameraViewingAngle,
                 &TPreset::SetEnable_UserCameraViewingAngle);
    BindNumber(MouseUpDownEdit_UserCameraViewingAngle, &TPreset::UserCameraViewingAngle,
               &TPreset::SetUserCameraViewingAngle);
    BindCheckBox(CheckBox_Enable_UserWorldScaling, &TPreset::Enable_UserWorldScaling,
                 &TPreset::SetEnable_UserWorldScaling);
    BindNumber(MouseUpDownEdit_UserWorldScaling, &TPreset::UserWorldScaling, &TPreset::SetUserWorldScaling);

    // Description.
    QGroupBox* description = group("GroupBox_Preset_Description", QStringLiteral("Description"));
    Memo_PresetDescription = new QPlainTextEdit(description);
    Memo_PresetDescription->setObjectName(QStringLiteral("Memo_PresetDescription"));
    grid(description)->addWidget(Memo_PresetDescription, 0, 0);
    panel->addWidget(description, 1);
    // Filling the memo raises textChanged too, so the guard is needed here as well. Without a
    // preset the memo holds only a notice, and typing over it is ignored.
    connect(Memo_PresetDescription, &QPlainTextEdit::textChanged, this, [this] {
        TPreset* p = Preset();
        if (!p || Ignored())
            return;
        // The preset keeps a list of lines and the memo one text, so the lines are joined for the
        // comparison and split again for the write: "a\nb" becomes the two lines a and b. An empty
        // list and a list with one empty line both join to an empty text, so an empty memo counts
        // as unchanged for either.
        const QString text = Memo_PresetDescription->toPlainText();
        Apply(!TextEquals(p->Description().join(QLatin1Char('\n')), text),
              [text](TPreset& P) { P.SetDescription(text.split(QLatin1Char('\n'))); });
    });
    // Comes last because it touches controls from all the groups and would meet null pointers any
    // earlier. It also puts the items into the ratio pickers, which are still empty at this point.
    Fill();
}

bool TFrame_Multihead_MainConfigurator_Editor::Ignored() const { return SetAssigned_PresentationConfiguration_Rekursion; }

// Raises OnChanged each time true is set, even if the flag was already set, so two edits in a row
// give two events. Setting false is silent.
void TFrame_Multihead_MainConfigurator_Editor::SetChanged(bool Value) {
    FChanged = Value;
    if (FChanged && OnChanged)
        OnChanged(this);
}

// Uses the same OnChanged event as the other flag, so a receiver has to look at both flags to tell
// the two kinds of change apart.
void TFrame_Multihead_MainConfigurator_Editor::SetChangedDynamic(bool Value) {
    FChangedDynamic = Value;
    if (Value && OnChanged)
        OnChanged(this);
}

// The common way into the preset for most handlers. The caller works out beforehand whether the
// value differs, and for an equal value nothing is written and no event is raised. Write is run
// before this returns and is not kept, so callers may pass a lambda that captures their locals by
// reference. The controls are not refilled afterwards.
void TFrame_Multihead_MainConfigurator_Editor::Apply(bool Different, const std::function<void(TPreset&)>& Write) {
    TPreset* p = Preset();
    if (!p || !Different)
        return;
    try {
        Write(*p);
    } catch (const std::exception& E) {
        RendererLog(QStringLiteral("TFrame_Multihead_MainConfigurator_Editor exception: ") + QString::fromUtf8(E.what()));
    }
    // Reached after a failed write too: the exception is logged and goes no further, and the owner
    // is still told about a change.
    SetChanged(true);
}

// Works from clicked, which a user's click raises and setChecked does not, so filling the page
// does not come through here. The getter and setter are moved into the handler and live as long as
// the connection.
void TFrame_Multihead_MainConfigurator_Editor::BindCheckBox(QCheckBox* Box, std::function<bool(const TPreset&)> Get,
                                                            std::function<void(TPreset&, bool)> Set) {
    connect(Box, &QCheckBox::clicked, this, [this, Get = std::move(Get), Set = std::move(Set)](bool On) {
        if (TPreset* p = Preset(); p && !Ignored())
            Apply(On != Get(*p), [&](TPreset& P) { Set(P, On); });
    });
}

// Stores a number on each change of the text. Empty or half-typed text that does not read as a
// number is passed over, so the preset keeps its last good value in the meantime.
void TFrame_Multihead_MainConfigurator_Editor::BindNumber(TMouseUpDownEdit* Edit,
                                                          std::function<float(const TPreset&)> Get,
                                                          std::function<void(TPreset&, float)> Set) {
    Edit->OnChange = [this, Edit, Get = std::move(Get), Set = std::move(Set)](QObject*) {
        TPreset* p = Preset();
        double v = 0;
        // The typed double against the stored Single widened to double.
        if (p && !Ignored() && MultiheadEditorNumber(Edit->text(), v))
            Apply(v != double(Get(*p)), [&](TPreset& P) { Set(P, float(v)); });
    };
}

// For points whose halves are edited separately. The handler reads only its own edit, so
// unreadable text in the other one does not block it. The point is fetched afresh each time and
// written back whole: with (0.2, 0.3) stored, typing 0.5 into X writes (0.5, 0.3).
void TFrame_Multihead_MainConfigurator_Editor::BindPairComponents(TMouseUpDownEdit* X, TMouseUpDownEdit* Y,
                                                                  const TPair& Pair) {
    for (TMouseUpDownEdit* edit : {X, Y})
        edit->OnChange = [this, edit, isX = edit == X, Pair](QObject*) {
            TPreset* p = Preset();
            double v = 0;
            if (!p || Ignored() || !MultiheadEditorNumber(edit->text(), v))
                return;
            TZRL_PointSingle value = Pair.Get(*p);
            // A reference into the local copy, so assigning to it changes the value that is handed
            // to the setter below.
            float& component = isX ? value.X : value.Y;
            if (v == double(component))
                return;
            component = float(v);
            Apply(true, [&](TPreset& P) { Pair.Set(P, value); });
        };
}

// For points that may have a linear box, where X can drive Y. Both edits read X first, so
// unreadable text in X holds back a change of Y as well. Linear may be null, and then X and Y stay
// separate.
void TFrame_Multihead_MainConfigurator_Editor::BindPair(TMouseUpDownEdit* X, TMouseUpDownEdit* Y, QCheckBox* Linear,
                                                        const TPair& Pair) {
    for (TMouseUpDownEdit* edit : {X, Y})
        edit->OnChange = [this, edit, X, Y, Linear, Pair](QObject*) {
            TPreset* p = Preset();
            if (!p || Ignored())
                return;
            double x = 0, y = 0;
            if (!MultiheadEditorNumber(X->text(), x))
                return;
            TZRL_PointSingle value = Pair.Get(*p);
            // With X unchanged, the event matters only if Y holds a readable new number. With (2,
            // 3) stored, typing 4 into Y passes this test and (2, 4) is written; an event with the
            // texts still 2 and 3 ends here.
            if (x == double(value.X)) {
                if (!MultiheadEditorNumber(Y->text(), y) || y == double(value.Y))
                    return;
            }
            if (edit == X) {
                value.X = float(x);
                // In linear mode the new X is written to both halves at once: with (1.5, 1.5)
                // stored, typing 2 writes (2, 2). This is why UpdateComponentsEnabledState locks
                // the Y edit while the box is checked.
                if (Linear && Linear->isChecked())
                    value.Y = float(x);
            } else {
                if (!MultiheadEditorNumber(Y->text(), y))
                    return;
                // An event from the Y edit changes only Y; a differing text in X is left for X's
                // own event.
                value.Y = float(y);
            }
            Apply(true, [&](TPreset& P) { Pair.Set(P, value); });
        };
}

// Reacts to a click on the linear box. The box has no property of its own in the preset: checking
// it is stored only by making Y equal to X, so (1.5, 2) becomes (1.5, 1.5).
void TFrame_Multihead_MainConfigurator_Editor::BindLinear(QCheckBox* Linear, TMouseUpDownEdit* Y,
                                                          std::function<bool(const TPreset&)> Enabled,
                                                          const TPair& Pair) {
    connect(Linear, &QCheckBox::clicked, this, [this, Linear, Y, Enabled = std::move(Enabled), Pair] {
        TPreset* p = Preset();
        if (!p || Ignored() || !Enabled(*p))
            return;
        if (Linear->isChecked()) {
            TZRL_PointSingle value = Pair.Get(*p);
            value.Y = value.X;
            Pair.Set(*p, value);
        } else {
            // Unchecking stores nothing, so X and Y are still equal at the refill below. The box
            // stays unchecked there because FillLinear leaves it alone while it has the focus, and
            // the Y edit then remains open for a different value.
            Y->setEnabled(true);
        }
        SetAssigned_PresentationConfiguration(FAssigned);
        SetChanged(true);
    });
}

// Called when the user leaves the screen ratio edit and when a ratio is picked from the list.
// Leaving the edit with an unchanged or unreadable text writes nothing.
void TFrame_Multihead_MainConfigurator_Editor::ApplyScreenAspectRatio() {
    TPreset* p = Preset();
    double v = 0;
    // The stored Single is compared widened to double.
    if (p && !Ignored() && MultiheadEditorNumber(MouseUpDownEdit_AR_Screen->text(), v))
        Apply(v != double(p->Aspectratio_Preset()), [v](TPreset& P) { P.SetAspectratio_Preset(float(v)); });
}

void TFrame_Multihead_MainConfigurator_Editor::ApplyHeadAspectRatio() {
    TPreset* p = Preset();
    double v = 0;
    if (p && !Ignored() && MultiheadEditorNumber(MouseUpDownEdit_AR_Head->text(), v))
        Apply(v != double(p->Aspectratio_Head()), [v](TPreset& P) { P.SetAspectratio_Head(float(v)); });
}

// Copies the chosen ratio into the edit and lets the edit's normal route store it. Index 5, for
// example, puts 16.0 / 9.0, rounded to a Single, into the edit as text.
void TFrame_Multihead_MainConfigurator_Editor::PickAspectRatio(QComboBox* Picker, TMouseUpDownEdit* Edit) {
    const int i = Picker->currentIndex();
    // An index of -1 means that nothing is selected, and 8 is the last row of the ratio table.
    if (Ignored() || i < 0 || i > 8)
        return;
    Picker->setToolTip(Picker->currentText());
    Edit->setText(FloatToStrDot(float(MultiheadAspectRatios[i].Value), false, 7));
    // The screen edit stores its value only on leaving, which setting a text does not cause, so it
    // is applied by hand. The head edit needs no such call because it is wired to OnChange.
    if (Edit == MouseUpDownEdit_AR_Screen)
        ApplyScreenAspectRatio();
}

// Keeps the address of the caller's preset pointer, not the preset itself. Passing the address
// already held is how the handlers refill the page.
void TFrame_Multihead_MainConfigurator_Editor::SetAssigned_PresentationConfiguration(TPreset** Value) {
    // While any instance is filling, the call is dropped, not postponed: the new address is not
    // stored either. This also keeps a handler that fires during a fill from starting another one.
    if (SetAssigned_PresentationConfiguration_Rekursion)
        return;
    FAssigned = Value;
    Fill();
}

// The linear state is worked out from the numbers: (1.5, 1.5) checks the box and (1.5, 2) clears
// it. It is left alone while one of the three controls has the focus; otherwise typing an X that
// happens to match Y would check the box and lock the Y edit.
void TFrame_Multihead_MainConfigurator_Editor::FillLinear(QCheckBox* Linear, TMouseUpDownEdit* X,
                                                          TMouseUpDownEdit* Y, const TZRL_PointSingle& Value) {
    if (!Linear->hasFocus() && !X->hasFocus() && !Y->hasFocus())
        Linear->setChecked(Value.X == Value.Y);
}

// Shows the assigned preset, or a notice if there is none. Numeric edits and the linear boxes
// respect the keyboard focus; the other controls are simply overwritten.
void TFrame_Multihead_MainConfigurator_Editor::Fill() {
    // The old state is remembered instead of assuming false, because a frame constructed while
    // another one fills runs this inside that fill. Resetting to false would let the outer fill's
    // remaining controls write back.
    const bool previous = SetAssigned_PresentationConfiguration_Rekursion;
    SetAssigned_PresentationConfiguration_Rekursion = true;
    // Also after a failure the marks are cleared and the guard given back.
    struct TEnd {
        TFrame_Multihead_MainConfigurator_Editor* F;
        bool Previous;
        // Runs on every way out, including the early return without a preset. The object is
        // declared before the try block, so the guard is still up while an exception is logged.
        ~TEnd() {
            F->FChanged = false;
            F->FChangedDynamic = false;
            SetAssigned_PresentationConfiguration_Rekursion = Previous;
        }
    } end{this, previous};
    try {
        // The items are added once, and the head picker's count stands for both pickers because
        // they are always filled together.
        if (ComboBox_AR_Head_Presets->count() != 9) {
            for (QComboBox* picker : {ComboBox_AR_Screen_Presets, ComboBox_AR_Head_Presets}) {
                picker->clear();
                for (const TMultiheadAspectRatio& a : MultiheadAspectRatios)
                    picker->addItem(QLatin1String(a.Text));
                // Adding the first item to an empty combo box selects it. Without this reset the
                // pickers would show 1:1 as if it had been chosen, whatever the preset's ratio is.
                picker->setCurrentIndex(-1);
            }
        }
        TPreset* p = Preset();
        // Without a preset only the memo changes; the other controls keep the contents and the
        // enabled state they had before.
        if (!p) {
            Memo_PresetDescription->setPlainText(QStringLiteral("no assigned Configuration"));
            update();
            return;
        }
        if (ComboBox_PresetMode->count() == 0)
            for (const char* t : ModeTexts)
                ComboBox_PresetMode->addItem(QLatin1String(t));
        const QString description = p->Description().join(QLatin1Char('\n'));
        // Setting the text moves the cursor to the start and drops the undo history, so it is done
        // only when the text really differs. A refill during typing then leaves the memo
        // undisturbed.
        if (Memo_PresetDescription->toPlainText() != description)
            Memo_PresetDescription->setPlainText(description);
        SpinEdit_NumberOfHeads->setValue(p->AdaptersCount());
        ComboBox_PresetMode->setCurrentIndex(int(p->Mode()));
        ShowNumber(MouseUpDownEdit_AR_Screen, p->Aspectratio_Preset());
        ShowNumber(MouseUpDownEdit_AR_Head, p->Aspectratio_Head());
        CheckBox_AR_Screen_From_Project->setChecked(p->Aspectratio_Preset_From_Project());
        CheckBox_AR_Head_From_Project->setChecked(p->Aspectratio_Head_From_Project());
        CheckBox_FitAspectratio->setChecked(p->FitAspectRatioCF());
        CheckBox_ExpandView->setChecked(p->ExpandView());
        CheckBox_ExpandViewFromProject->setChecked(p->ExpandView_From_Project());
        CheckBox_Autocalc_Overlapping->setChecked(p->Automatic_ViewPlanePosition());
        ShowNumber(MouseUpDownEdit_OverlappingFactorX, p->AutoOffset_ViewPlanePosition().X);
        ShowNumber(MouseUpDownEdit_OverlappingFactorY, p->AutoOffset_ViewPlanePosition().Y);
        CheckBox_Enable_UserCameraViewingAngle->setChecked(p->Enable_UserCameraViewingAngle());
        ShowNumber(MouseUpDownEdit_UserCameraViewingAngle, p->UserCameraViewingAngle());
        CheckBox_Enable_UserWorldScaling->setChecked(p->Enable_UserWorldScaling());
        ShowNumber(MouseUpDownEdit_UserWorldScaling, p->UserWorldScaling());
        const TZRL_PointSingle zoom = p->UserViewportZoomFactor();
        ShowNumber(MouseUpDownEdit_UserZoomFactorX, zoom.X);
        ShowNumber(MouseUpDownEdit_UserZoomFactorY, zoom.Y);
        FillLinear(CheckBox_UserZoomYsameAsX, MouseUpDownEdit_UserZoomFactorX, MouseUpDownEdit_UserZoomFactorY, zoom);
        CheckBox_Enable_UserViewportZoomCorrectionFactor->setChecked(p->Enable_UserViewportZoomFactor());
        const TZRL_PointSingle perHead = p->UserPerHeadZoomFactor();
        ShowNumber(MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX, perHead.X);
        ShowNumber(MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY, perHead.Y);
        FillLinear(CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX, MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX,
                   MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY, perHead);
        CheckBox_Enable_UserPerHeadZoomCorrectionFactor->setChecked(p->Enable_UserPerHeadZoomFactor());
        ShowNumber(MouseUpDownEdit_UserViewportPositionOffsetX, p->UserViewportPositionOffset().X);
        ShowNumber(MouseUpDownEdit_UserViewportPositionOffsetY, p->UserViewportPositionOffset().Y);
        CheckBox_Enable_UserViewportPositionOffset->setChecked(p->Enable_UserViewportPositionOffset());
        CheckBox_PresetSoftedged->setChecked(p->DrawSoftedgeMasks());
        CheckBox_Autocalc_Softedge_Overlapping->setChecked(p->Automatic_SoftedgeMaskCalculation());
        ShowNumber(MouseUpDownEdit_SoftedgeOverlappingFactorX, p->Resulting_SoftedgeOverlapping().X);
        ShowNumber(MouseUpDownEdit_SoftedgeOverlappingFactorY, p->Resulting_SoftedgeOverlapping().Y);
        ShowNumber(MouseUpDownEdit_SoftedgeCorrectionFactor, p->SoftedgeCorrectionOffset());
        ShowNumber(MouseUpDownEdit_SoftedgeCorrectionFactorY, p->SoftedgeCorrectionOffsetY());
        SpinEdit_Softedge_CenterBrightness->setValue(p->SoftedgeCorrectionOffsetCenterBrightness());
        SpinEdit_NumberOfLines->setValue(p->NumLines());
        // Both boxes show the renderer's world aspect ratio.
        QString caption = QStringLiteral("= current project");
        // The ratio is added in brackets only while a renderer exists; without one the boxes keep
        // the plain caption.
        if (const TZRL_RendererRef r = RendererInstance())
            caption += QStringLiteral(" (") + FloatToStrDot(r->AspectRatio_World(), false, 7) + QStringLiteral(")");
        CheckBox_AR_Screen_From_Project->setText(caption);
        CheckBox_AR_Head_From_Project->setText(caption);
        // Must follow the controls above, since it reads check boxes that have only now been set.
        // Run earlier, it would judge by the boxes of the preset shown before.
        UpdateComponentsEnabledState();
    } catch (const std::exception& E) {
        RendererLog(QStringLiteral("TFrame_Multihead_MainConfigurator_Editor exception: ") + QString::fromUtf8(E.what()));
    }
    update();
}

// Decides which controls can be used, partly from the boxes and partly from the preset, so both
// have to agree when it is called. Without a preset the present state is kept.
void TFrame_Multihead_MainConfigurator_Editor::UpdateComponentsEnabledState() {
    TPreset* p = Preset();
    if (!p)
        return;
    const bool direct = p->Mode() == pmDirect;
    CheckBox_ExpandView->setEnabled(!CheckBox_ExpandViewFromProject->isChecked());
    Label_ExpandView->setEnabled(CheckBox_ExpandView->isEnabled());
    // These controls are usable in every mode. The list's type is spelled out because it mixes
    // labels, boxes and a spin box, from which no common pointer type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{
             CheckBox_ExpandViewFromProject, Label_Screen, CheckBox_AR_Screen_From_Project,
             CheckBox_AR_Head_From_Project, SpinEdit_NumberOfLines, CheckBox_Enable_UserViewportZoomCorrectionFactor,
             CheckBox_Enable_UserPerHeadZoomCorrectionFactor, CheckBox_Enable_UserViewportPositionOffset})
        w->setEnabled(true);
    // Limiting the position to 1 is offered only while the positions are calculated automatically.
    CheckBox_FitAspectratio->setEnabled(p->Automatic_ViewPlanePosition());
    const bool screen = !CheckBox_AR_Screen_From_Project->isChecked();
    const bool head = !CheckBox_AR_Head_From_Project->isChecked();
    MouseUpDownEdit_AR_Screen->setEnabled(screen);
    ComboBox_AR_Screen_Presets->setEnabled(screen);
    MouseUpDownEdit_AR_Head->setEnabled(head);
    ComboBox_AR_Head_Presets->setEnabled(head);
    CheckBox_Autocalc_Overlapping->setEnabled(!direct);
    const bool zoom = CheckBox_Enable_UserViewportZoomCorrectionFactor->isChecked();
    MouseUpDownEdit_UserZoomFactorX->setEnabled(zoom);
    CheckBox_UserZoomYsameAsX->setEnabled(zoom);
    // Y can be typed only when the override is on and X does not drive it. With the linear box
    // checked, a change of X writes Y as well.
    MouseUpDownEdit_UserZoomFactorY->setEnabled(zoom && !CheckBox_UserZoomYsameAsX->isChecked());
    const bool perHead = CheckBox_Enable_UserPerHeadZoomCorrectionFactor->isChecked();
    MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX->setEnabled(perHead);
    CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX->setEnabled(perHead);
    MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY->setEnabled(
        perHead && !CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX->isChecked());
    MouseUpDownEdit_UserViewportPositionOffsetX->setEnabled(p->Enable_UserViewportPositionOffset());
    MouseUpDownEdit_UserViewportPositionOffsetY->setEnabled(p->Enable_UserViewportPositionOffset());
    const bool softedge = CheckBox_PresetSoftedged->isChecked();
    // Disabling the panel disables everything inside it, while the switch in the caption line
    // stays usable. The children still get their own state below, because some of them remain
    // locked when the panel is on.
    Panel_Softedge->setEnabled(softedge);
    const bool softedgeFactors = softedge && !CheckBox_Autocalc_Softedge_Overlapping->isChecked();
    MouseUpDownEdit_SoftedgeOverlappingFactorX->setEnabled(softedgeFactors);
    MouseUpDownEdit_SoftedgeOverlappingFactorY->setEnabled(softedgeFactors);
    // Automatic calculation can be chosen only outside the direct mode, and the same holds for the
    // automatic positioning box above.
    CheckBox_Autocalc_Softedge_Overlapping->setEnabled(softedge && !direct);
    MouseUpDownEdit_SoftedgeCorrectionFactor->setEnabled(softedge);
    MouseUpDownEdit_SoftedgeCorrectionFactorY->setEnabled(softedge);
    SpinEdit_Softedge_CenterBrightness->setEnabled(softedge);
    // With automatic positioning over several lines one factor stays free:
    // X when the screen is at least as wide as a head, else Y (compared in
    // double precision).
    const bool manual = !CheckBox_Autocalc_Overlapping->isChecked();
    const bool lines = p->NumLines() > 1;
    const double screenAR = p->Aspectratio_Preset(), headAR = p->Aspectratio_Head();
    // The two comparisons are opposites, so automatic positioning over several lines frees exactly
    // one edit. Screen 1.778 with head 1.333 frees X, and the reverse frees Y. Equal ratios of 1.5
    // free X, as 1.5 is at least 1.499999; the small margin keeps rounding noise from tipping that
    // case to Y. Manual positioning frees both, automatic with a single line frees neither, and
    // the direct mode locks both.
    MouseUpDownEdit_OverlappingFactorX->setEnabled(!direct && (manual || (lines && screenAR >= headAR - 0.000001)));
    MouseUpDownEdit_OverlappingFactorY->setEnabled(!direct && (manual || (lines && headAR - 0.000001 > screenAR)));
}

void TFrame_Multihead_MainConfigurator_Editor::IdleAction(int64_t) {
    try {
        // Below this size the panel no longer shrinks with the viewport and the scroll area shows
        // its bars instead. Repeating the call with the same numbers changes nothing, so it can
        // run on every idle step.
        Panel_Elements->setMinimumSize(371, 450);
    } catch (const std::exception& E) {
        RendererLog(QStringLiteral("TFrame_Multihead_MainConfigurator_Editor.IdleAction exception: ") +
                    QString::fromUtf8(E.what()));
    }
}

// Scrolls the page and returns true only if the bar really moved. The result is false when the
// active control uses the wheel itself, when no bar applies, or when the bar is already at its
// end.
bool TFrame_Multihead_MainConfigurator_Editor::FrameMouseWheel(Qt::KeyboardModifiers Shift, Qt::MouseButtons Buttons,
                                                               int WheelDelta) {
    if (ActiveControlTakesMouseWheel())
        return false;
    QScrollBar* bar = MultiheadWheelScrollBar(ScrollBox_Contents, Shift, Buttons);
    if (!bar)
        return false;
    const int before = bar->value();
    // A usual wheel notch of 120 moves the bar by 20, and a positive delta scrolls up. The
    // whole-number division turns deltas smaller than 6 into no movement. The bar clamps the value
    // to its range, which is why the position is compared again afterwards.
    bar->setValue(before - WheelDelta / 6);
    return bar->value() != before;
}

bool TFrame_Multihead_MainConfigurator_Editor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ScrollBox_Contents->viewport() && Event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(Event);
        // Never the scroll area's own step.
        FrameMouseWheel(wheel->modifiers(), wheel->buttons(), wheel->angleDelta().y());
        // The event is consumed even if nothing moved, so the scroll area does not add a step of
        // its own at the end of the page.
        return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

// Handles wheel events that reach the frame itself and not the viewport. If the page did not move,
// the base class gets the event, which leaves it unaccepted so that a parent widget can scroll
// instead.
void TFrame_Multihead_MainConfigurator_Editor::wheelEvent(QWheelEvent* Event) {
    if (FrameMouseWheel(Event->modifiers(), Event->buttons(), Event->angleDelta().y()))
        Event->accept();
    else
        QFrame::wheelEvent(Event);
}

} // namespace marlith
