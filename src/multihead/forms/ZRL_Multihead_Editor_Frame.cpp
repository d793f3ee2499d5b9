/*
 * Edits one multi-head preset on three pages and keeps it in step with a preset manager.
 * FEditedPreset is either the running renderer's current preset itself or, for another manager, a
 * copy owned by this frame (FIsOwnPreset). The controls write straight into it and leave a change
 * mark; IdleAction collects the marks, updates the preset, hands it to the manager and raises
 * Changed or ChangedDynamic for the owner. While FIsUpdatingControls is above zero the stereo
 * handlers ignore events, so a refill is not taken for input. FOriginal and FFilesBefore hold the
 * preset and the file contents that RestoreOriginal puts back.
 */
#include "multihead/forms/ZRL_Multihead_Editor_Frame.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/forms/ZRL_MultiheadPresentationPreset_MainConfigurator_Editor_Frame.h"
#include "multihead/forms/ZRL_MultiheadPresentationPreset_MultiHeadConfigurator_Editor_Frame.h"
#include "multihead/forms/ZRL_Multihead_EditorNumbers.h"
#include "render/devices/KTR_OpenVR.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "ui/forms/controls/ZRL_Components_Dialogs.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

namespace marlith {

namespace {

using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;

// The running renderer's own preset manager (nil without a renderer).
TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* RendererManager() {
    return RendererPresetManager(RendererInstance().get());
}

// One check box of the stereo page with the preset property behind it. A row's index is also its
// index in StereoCheckBoxes, and BuildStereoPage places the boxes by that number, so the order of
// the rows matters.
struct TStereoSwitch {
    const char* Name;
    const char* Caption;
    const char* Hint;
    bool (TPreset::*Get)() const;
    void (TPreset::*Set)(bool);
};
const TStereoSwitch StereoSwitches[] = {
    {"CheckBox_Stereo3D_Enabled", "Enable", "Enable stereoscopic 3D rendering", &TPreset::Stereo3D_Enable,
     &TPreset::SetStereo3D_Enable},
    {"CheckBox_Stereo3D_NV_3DVision_Directmode_Enabled", "Enable", "Enable nVidia 3D Vision Direct mode",
     &TPreset::Stereo3D_Mode_NVidia3DVisionDirectMode, &TPreset::SetStereo3D_Mode_NVidia3DVisionDirectMode},
    {"CheckBox_Stereo3D_Use3DVisionEyeSettings", "Use nVidia eye settings (if active)",
     "Use values from nVidia 3D Vision driver if 3D Vision is ON", &TPreset::Stereo3D_Use_NVidia3DVision_EyeSettings,
     &TPreset::SetStereo3D_Use_NVidia3DVision_EyeSettings},
    {"CheckBox_VR", "Enable", "Enable VR mode (OpenVR / SteamVR)", &TPreset::VR_Enabled, &TPreset::SetVR_Enabled},
    {"CheckBox_VR_Use_HMD_ProjectionMatrix", "Use HMD eye settings for active scene",
     "Use projection matrix from Headset (default), otherwise use 3D-Stereo eye settings",
     &TPreset::VR_UseEyeProjectionFromHMD, &TPreset::SetVR_UseEyeProjectionFromHMD},
};
// Rows 0 to 2 are the stereo and nVidia switches, rows 3 and 4 the VR ones. UpdateStereo3DControls
// reads the two groups from different presets, so a row added before the VR rows has to move this
// number too.
constexpr size_t VRSwitchesStart = 3;

// One number edit with its property; the row index is also the index in StereoEdits. Default is
// what a double-click writes, and NVidia picks the group box, the grid and the refill argument the
// row belongs to.
struct TStereoValue {
    const char* Name;
    const char* Label;
    float (TPreset::*Get)() const;
    void (TPreset::*Set)(float);
    float Default;
    bool NVidia;
};
const TStereoValue StereoValues[] = {
    {"MouseUpDownEdit_Stereo3D_Eye_Separation", "eye separation", &TPreset::Stereo3D_EyeSeparation,
     &TPreset::SetStereo3D_EyeSeparation, 0.035f, false},
    {"MouseUpDownEdit_Stereo3D_Separation_Percent", "% separation", &TPreset::Stereo3D_SeparationPercentage,
     &TPreset::SetStereo3D_SeparationPercentage, 10, false},
    {"MouseUpDownEdit_Stereo3D_Convergence", "convergence", &TPreset::Stereo3D_Convergence,
     &TPreset::SetStereo3D_Convergence, 0, false},
    {"MouseUpDownEdit_Stereo3D_Eye_Separation_NV", "eye separation", &TPreset::Stereo3D_EyeSeparation_NvAPI,
     &TPreset::SetStereo3D_EyeSeparation_NvAPI, 0.035f, true},
    {"MouseUpDownEdit_Stereo3D_Separation_Percent_NV", "% separation", &TPreset::Stereo3D_SeparationPercentage_NvAPI,
     &TPreset::SetStereo3D_SeparationPercentage_NvAPI, 10, true},
    {"MouseUpDownEdit_Stereo3D_Convergence_NV", "convergence", &TPreset::Stereo3D_Convergence_NvAPI,
     &TPreset::SetStereo3D_Convergence_NvAPI, 0, true},
};

// Raises the counter for the life of a scope, early returns and exceptions included. It is a count
// and not a flag because refills nest: UpdateEditorConfiguration takes it to 1,
// UpdateStereo3DControls to 2 and back to 1, and the handlers stay muted until the outer one ends.
struct TCounter {
    std::atomic<int32_t>& C;
    explicit TCounter(std::atomic<int32_t>& Counter) : C(Counter) { C.fetch_add(1); }
    ~TCounter() { C.fetch_sub(1); }
};

} // namespace

TFrame_MultiheadEditor::TFrame_MultiheadEditor(QWidget* Owner) : QFrame(Owner) {
    setObjectName(QStringLiteral("Frame_MultiheadEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* presets = new QGroupBox(QStringLiteral("Preset"), this);
    presets->setObjectName(QStringLiteral("GroupBox_MultiheadPresets"));
    auto* row = new QHBoxLayout(presets);
    ComboBox_Multihead_PresetSelector = new QComboBox(presets);
    ComboBox_Multihead_PresetSelector->setObjectName(QStringLiteral("ComboBox_Multihead_PresetSelector"));
    // The width follows the 24 characters set below and not the longest entry, so a long preset
    // name does not widen the whole frame.
    ComboBox_Multihead_PresetSelector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox_Multihead_PresetSelector->setMinimumContentsLength(24);
    row->addWidget(ComboBox_Multihead_PresetSelector, 1);
    Button_MultiheadPreset_Save = new QPushButton(QStringLiteral("Save"), presets);
    Button_MultiheadPreset_Save->setObjectName(QStringLiteral("Button_MultiheadPreset_Save"));
    Button_MultiheadPreset_Save->setToolTip(QStringLiteral("Updates and activates this preset, then saves it to disk"));
    Button_MultiheadPreset_SaveAs = new QPushButton(QStringLiteral("Save as..."), presets);
    Button_MultiheadPreset_SaveAs->setObjectName(QStringLiteral("Button_MultiheadPreset_SaveAs"));
    Button_MultiheadPreset_SaveAs->setToolTip(
        QStringLiteral("Save active preset to another file (creates new preset)..."));
    Button_MultiheadPreset_Delete = new QPushButton(QStringLiteral("Delete"), presets);
    Button_MultiheadPreset_Delete->setObjectName(QStringLiteral("Button_MultiheadPreset_Delete"));
    row->addWidget(Button_MultiheadPreset_Save);
    row->addWidget(Button_MultiheadPreset_SaveAs);
    row->addWidget(Button_MultiheadPreset_Delete);
    layout->addWidget(presets);
    // The activated signal comes from the operator's choice and not from setCurrentIndex, so
    // rebuilding the list does not load presets. Passing the box as Sender marks the call as such
    // a choice.
    connect(ComboBox_Multihead_PresetSelector, &QComboBox::activated, this,
            [this] { ComboBox_Multihead_PresetSelectorSelect(ComboBox_Multihead_PresetSelector); });
    connect(Button_MultiheadPreset_Save, &QPushButton::clicked, this, [this] { Button_MultiheadPreset_SaveClick(); });
    connect(Button_MultiheadPreset_SaveAs, &QPushButton::clicked, this,
            [this] { Button_MultiheadPreset_SaveAsClick(); });
    connect(Button_MultiheadPreset_Delete, &QPushButton::clicked, this,
            [this] { Button_MultiheadPreset_DeleteClick(); });

    PageControl_PresetConfiguration = new QTabWidget(this);
    PageControl_PresetConfiguration->setObjectName(QStringLiteral("PageControl_PresetConfiguration"));
    Frame_Multihead_MainConfigurator_Editor1 = new TFrame_Multihead_MainConfigurator_Editor;
    Frame_Multihead_MainConfigurator_Editor1->setObjectName(QStringLiteral("Frame_Multihead_MainConfigurator_Editor1"));
    PageControl_PresetConfiguration->addTab(Frame_Multihead_MainConfigurator_Editor1, QStringLiteral("Settings"));
    PageControl_PresetConfiguration->widget(0)->setObjectName(QStringLiteral("TabSheet_Multihead_PresetSettings"));
    Frame_Multihead_HeadList_Editor1 = new TFrame_Multihead_HeadList_Editor;
    PageControl_PresetConfiguration->addTab(Frame_Multihead_HeadList_Editor1, QStringLiteral("Heads"));
    Frame_Multihead_HeadList_Editor1->setObjectName(QStringLiteral("Frame_Multihead_HeadList_Editor1"));
    // Creates TabSheet_3D_Stereo, so it has to run before that page is made the current one.
    BuildStereoPage();
    PageControl_PresetConfiguration->setCurrentWidget(TabSheet_3D_Stereo);
    layout->addWidget(PageControl_PresetConfiguration, 1);
    // A page that was hidden may not have had its final size, so choosing the heads page asks for
    // a new layout in the next idle pass.
    connect(PageControl_PresetConfiguration, &QTabWidget::currentChanged, this, [this] {
        if (PageControl_PresetConfiguration->currentWidget() == Frame_Multihead_HeadList_Editor1)
            Frame_Multihead_HeadList_Editor1->FrameResize();
    });

    // Kept in a function member, so the question can be replaced; an empty result means cancelled.
    // The ending carries its dot, which the filter needs and the default extension does not: an
    // ending ".abc" gives the pattern "*.abc" and the extension "abc".
    AskSaveFileName = [this](const QString& Start) {
        const TFileTypeDescr& type = MultiHeadPresetFileType();
        TZRLSaveDialog dialog(this);
        dialog.Filter = type.Descr + QStringLiteral("|*") + type.Ending;
        dialog.DefaultExt = type.Ending.mid(1).left(100);
        dialog.InitialDir = QFileInfo(Start).absolutePath();
        dialog.FileName = Start;
        return dialog.Execute(window()) ? dialog.FileName : QString();
    };
}

// Unbinding frees an owned copy and takes the address of FEditedPreset away from the sub-frames,
// which as child widgets are destroyed after this frame's own members.
TFrame_MultiheadEditor::~TFrame_MultiheadEditor() { SetAssignedAdapterConfigurator(nullptr); }

// Builds the stereo and VR page from the two tables above. The loops make the controls and connect
// them by row index; the fixed parts, such as default buttons and the library path, are placed by
// hand around them.
void TFrame_MultiheadEditor::BuildStereoPage() {
    TabSheet_3D_Stereo = new QWidget;
    TabSheet_3D_Stereo->setObjectName(QStringLiteral("TabSheet_3D_Stereo"));
    PageControl_PresetConfiguration->addTab(TabSheet_3D_Stereo, QStringLiteral("3D-Stereo / VR"));
    auto* page = new QVBoxLayout(TabSheet_3D_Stereo);
    auto* stereo = new QGroupBox(QStringLiteral("3D-Stereo settings"), TabSheet_3D_Stereo);
    stereo->setObjectName(QStringLiteral("GroupBox_Stereo3D_Settings"));
    auto* stereoLayout = new QVBoxLayout(stereo);
    auto* eyes = new QGroupBox(QStringLiteral("Eye settings"), stereo);
    eyes->setObjectName(QStringLiteral("GroupBox26"));
    auto* nvidia = new QGroupBox(QStringLiteral("nVidia 3D Vision"), stereo);
    nvidia->setObjectName(QStringLiteral("GroupBox25"));
    auto* vr = new QGroupBox(QStringLiteral("VR"), TabSheet_3D_Stereo);
    vr->setObjectName(QStringLiteral("GroupBox_VR_MainSettings"));
    auto* eyesGrid = new QGridLayout(eyes);
    auto* nvGrid = new QGridLayout(nvidia);
    auto* vrGrid = new QGridLayout(vr);

    // One parent per row of StereoSwitches, in the same order; a new row needs an entry here as
    // well.
    QWidget* boxParents[] = {stereo, nvidia, nvidia, vr, vr};
    for (size_t i = 0; i < std::size(StereoSwitches); ++i) {
        const TStereoSwitch& s = StereoSwitches[i];
        auto* box = new QCheckBox(QLatin1String(s.Caption), boxParents[i]);
        box->setObjectName(QLatin1String(s.Name));
        box->setToolTip(QLatin1String(s.Hint));
        StereoCheckBoxes.push_back(box);
        connect(box, &QCheckBox::clicked, this, [this, i, box] {
            // A refill shows the state in force; only the operator's clicks write.
            // The preset and the member function are taken into locals
            // first: GCC's sanitizer build evaluates a member function
            // pointer call's operands inside a lambda against the closure
            // (the wrong object, a capture read at the wrong place).
            TPreset* preset = FEditedPreset;
            if (FIsUpdatingControls.load() > 0 || !preset)
                return;
            const TStereoSwitch& sw = StereoSwitches[i];
            // A box that already agrees with the edited preset writes nothing and leaves no mark,
            // so the idle pass does not hand on an unchanged preset.
            if (box->isChecked() == (preset->*sw.Get)())
                return;
            FStereoMark = true;
            (preset->*sw.Set)(box->isChecked());
        });
    }
    stereoLayout->addWidget(StereoCheckBoxes[0]);
    auto defaultButton = [](QWidget* Parent, const char* Name) {
        auto* b = new QPushButton(QStringLiteral("Def."), Parent);
        b->setObjectName(QLatin1String(Name));
        b->setToolTip(QStringLiteral("Set to default"));
        return b;
    };
    QPushButton* eyeDefault = defaultButton(eyes, "Button_Stereo3D_Quovanta_Default");
    eyesGrid->addWidget(eyeDefault, 0, 0, 3, 1);
    nvGrid->addWidget(StereoCheckBoxes[1], 0, 0, 1, 4);
    QPushButton* nvDefault = defaultButton(nvidia, "Button_Stereo3D_nV3DVision_Default");
    nvGrid->addWidget(nvDefault, 1, 0, 4, 1);
    nvGrid->addWidget(StereoCheckBoxes[2], 1, 1, 1, 2);
    auto* readIn = new QPushButton(QStringLiteral("Read in"), nvidia);
    readIn->setObjectName(QStringLiteral("Button_Stereo3D_nV3DVision_Update"));
    readIn->setToolTip(QStringLiteral("Update currently used 3D Vision values"));
    nvGrid->addWidget(readIn, 2, 3, 3, 1);
    // The nVidia grid starts at row 2 because its two check boxes take rows 0 and 1. Its three
    // edits then land in rows 2 to 4, beside the three rows that the "Read in" button spans.
    int eyeRow = 0, nvRow = 2;
    for (size_t i = 0; i < std::size(StereoValues); ++i) {
        const TStereoValue& v = StereoValues[i];
        QWidget* parent = v.NVidia ? static_cast<QWidget*>(nvidia) : static_cast<QWidget*>(eyes);
        auto* e = new TMouseUpDownEdit(parent);
        e->setObjectName(QLatin1String(v.Name));
        e->SetStepsPixel(10);
        e->DontUpdateTextIfFocused = true;
        e->setToolTip(QStringLiteral("(Double-click to reset to default-value)"));
        e->setText(QStringLiteral("000.0000000"));
        // Row 3 is the nVidia eye separation. It cannot be typed; the "Read in" button copies it
        // from the rendered preset.
        if (i == 3)
            e->setReadOnly(true);
        StereoEdits.push_back(e);
        QGridLayout* grid = v.NVidia ? nvGrid : eyesGrid;
        const int r = v.NVidia ? nvRow++ : eyeRow++;
        grid->addWidget(e, r, 1);
        grid->addWidget(new QLabel(QLatin1String(v.Label), parent), r, 2);
        // Both handlers call the preset through locals (see the stereo
        // switches above).
        e->OnChange = [this, i](QObject*) {
            TPreset* preset = FEditedPreset;
            // Typed numbers count while a renderer is running. The counter check keeps the text
            // set by a refill, which may be rounded, from being written back into the preset.
            if (FIsUpdatingControls.load() > 0 || !preset || !RendererInstance())
                return;
            double value = 0;
            // A text that is no number leaves the property as it was.
            const TStereoValue& v = StereoValues[i];
            if (MultiheadEditorNumber(StereoEdits[i]->text(), value))
                (preset->*v.Set)(float(value));
            FStereoMark = true;
        };
        // Unlike typing, this needs no running renderer. It sets the property and the mark but not
        // the text, which follows with a refill.
        e->OnDblClick = [this, i](QObject*) {
            TPreset* preset = FEditedPreset;
            const TStereoValue& v = StereoValues[i];
            if (!preset)
                return;
            (preset->*v.Set)(v.Default);
            FStereoMark = true;
        };
    }
    stereoLayout->addWidget(eyes);
    stereoLayout->addWidget(nvidia);
    page->addWidget(stereo);

    auto* api = new QComboBox(vr);
    api->setObjectName(QStringLiteral("ComboBox_VR_API"));
    api->addItem(QStringLiteral("OpenVR"));
    api->setCurrentIndex(0);
    // The list has a single entry, so the box is there to show the interface in use and cannot be
    // operated.
    api->setEnabled(false);
    vrGrid->addWidget(StereoCheckBoxes[3], 0, 0);
    vrGrid->addWidget(api, 0, 1);
    QPushButton* vrDefault = defaultButton(vr, "Button_Default_VR_Main");
    vrGrid->addWidget(vrDefault, 1, 0);
    vrGrid->addWidget(StereoCheckBoxes[4], 1, 1);
    auto* libraryLabel = new QLabel(QStringLiteral("VR library"), vr);
    Edit_VR_LibraryPath = new QLineEdit(vr);
    Edit_VR_LibraryPath->setObjectName(QStringLiteral("Edit_VR_LibraryPath"));
    Edit_VR_LibraryPath->setToolTip(
        QStringLiteral("Full path of the VR helper library (KTR_OpenVR_Manager); VR starts only from a full path"));
    Button_VR_LibraryPath_Select = new QPushButton(QStringLiteral("..."), vr);
    Button_VR_LibraryPath_Select->setObjectName(QStringLiteral("Button_VR_LibraryPath_Select"));
    Button_VR_LibraryPath_Select->setToolTip(QStringLiteral("Select the VR helper library..."));
    // In a dialog a push button is an auto-default button, and Enter in the path field could then
    // open the file question instead of just finishing the input.
    Button_VR_LibraryPath_Select->setAutoDefault(false);
    Label_VR_LibraryStatus = new QLabel(vr);
    Label_VR_LibraryStatus->setObjectName(QStringLiteral("Label_VR_LibraryStatus"));
    Label_VR_LibraryStatus->setWordWrap(true);
    vrGrid->addWidget(libraryLabel, 2, 0);
    vrGrid->addWidget(Edit_VR_LibraryPath, 2, 1, 1, 2);
    vrGrid->addWidget(Button_VR_LibraryPath_Select, 2, 3);
    vrGrid->addWidget(Label_VR_LibraryStatus, 3, 0, 1, 4);
    vrGrid->setColumnStretch(2, 1);
    page->addWidget(vr);
    // editingFinished comes on Enter and on leaving the field, so the path may be applied again
    // without having changed.
    connect(Edit_VR_LibraryPath, &QLineEdit::editingFinished, this,
            [this] { ApplyVRLibraryPath(Edit_VR_LibraryPath->text().trimmed()); });
    connect(Button_VR_LibraryPath_Select, &QPushButton::clicked, this, [this] {
        if (!AskVRLibraryFileName)
            return;
        const QString chosen = AskVRLibraryFileName(Edit_VR_LibraryPath->text().trimmed());
        if (chosen.isEmpty())
            return;
        Edit_VR_LibraryPath->setText(chosen);
        // setText does not emit editingFinished, so a chosen file has to be applied explicitly.
        ApplyVRLibraryPath(chosen);
    });
    AskVRLibraryFileName = [this](const QString& Start) {
        TZRLOpenDialog dialog(this);
        dialog.Filter = QStringLiteral("Shared libraries (*.so)|*.so|All files (*)|*");
        // For an empty name absolutePath() would give the working directory, so without a path the
        // start folder is left open.
        dialog.InitialDir = Start.isEmpty() ? QString() : QFileInfo(Start).absolutePath();
        dialog.FileName = Start;
        return dialog.Execute(window()) ? dialog.FileName : QString();
    };
    // Needs the path edit and the status label, so it comes after both are made.
    ShowVRLibraryState();
    page->addStretch(1);

    // The default buttons write their properties, refill their own group at once and leave the
    // mark for IdleAction. The numbers repeat the defaults in StereoValues and have to stay equal
    // to them, or the button and a double-click would give different results.
    connect(eyeDefault, &QPushButton::clicked, this, [this] {
        if (!FEditedPreset)
            return;
        FEditedPreset->SetStereo3D_Convergence(0);
        FEditedPreset->SetStereo3D_SeparationPercentage(10);
        FEditedPreset->SetStereo3D_EyeSeparation(0.035f);
        UpdateStereo3DControls(true, false);
        FStereoMark = true;
    });
    connect(nvDefault, &QPushButton::clicked, this, [this] {
        if (!FEditedPreset)
            return;
        // The nVidia eye separation keeps its value here; the button resets the percentage and the
        // convergence.
        FEditedPreset->SetStereo3D_SeparationPercentage_NvAPI(10);
        FEditedPreset->SetStereo3D_Convergence_NvAPI(0);
        UpdateStereo3DControls(false, true);
        FStereoMark = true;
    });
    connect(readIn, &QPushButton::clicked, this, [this] {
        // The values come from the preset the renderer draws with, which need not be the edited
        // one, so without a renderer's manager the button does nothing.
        TManager* m = RendererManager();
        if (!FEditedPreset || !m)
            return;
        const TPreset* rendered = m->CurrentPreset_Rendered();
        FEditedPreset->SetStereo3D_EyeSeparation_NvAPI(rendered->Stereo3D_EyeSeparation_NvAPI());
        FEditedPreset->SetStereo3D_SeparationPercentage_NvAPI(rendered->Stereo3D_SeparationPercentage_NvAPI());
        FEditedPreset->SetStereo3D_Convergence_NvAPI(rendered->Stereo3D_Convergence_NvAPI());
        UpdateStereo3DControls(false, true);
        FStereoMark = true;
    });
    connect(vrDefault, &QPushButton::clicked, this, [this] {
        if (!FEditedPreset)
            return;
        FEditedPreset->SetVR_UseEyeProjectionFromHMD(true);
        // With both arguments false no number edit is touched, just the check boxes. The VR boxes
        // show the rendered preset, so the new value appears there once it is in force.
        UpdateStereo3DControls(false, false);
        FStereoMark = true;
    });
}

// Binds the frame to a manager or, with null, unbinds it. A change of manager first gives up the
// old edited preset and settles who owns the new one; binding the same manager again keeps that
// object and refreshes its data, the list and the controls.
void TFrame_MultiheadEditor::SetAssignedAdapterConfigurator(TManager* Value) {
    if (Value != FAssignedAdapterConfigurator) {
        FAssignedAdapterConfigurator = Value;
        // A borrowed preset belongs to the renderer's manager and must not be deleted here.
        if (FIsOwnPreset)
            delete FEditedPreset;
        FEditedPreset = nullptr;
        FIsOwnPreset = false;
        if (Value) {
            // With the renderer's manager the current preset is edited in place. With another one
            // the edits go into an own copy, which reaches the manager through SetCurrentPreset.
            if (Value == RendererManager()) {
                FEditedPreset = Value->CurrentPreset();
            } else {
                FIsOwnPreset = true;
                FEditedPreset = new TPreset(Value);
            }
        } else {
            // Neither the sub-frames nor the selector may keep what belongs
            // to the freed copy or the unbound manager.
            ComboBox_Multihead_PresetSelector->clear();
            Frame_Multihead_HeadList_Editor1->SetAssigned_SingleAdapterPresentationConfiguration(nullptr);
            Frame_Multihead_MainConfigurator_Editor1->SetAssigned_PresentationConfiguration(nullptr);
        }
    }
    if (!FAssignedAdapterConfigurator)
        return;
    FEditedPreset->CopyDataFrom(FAssignedAdapterConfigurator->CurrentPreset(), true, true);
    // The list comes first, because building it can refresh or replace FEditedPreset; the second
    // call then hands over and shows the result.
    UpdateMultiAdapterList(true);
    UpdateAssignedConfigurator();
}

// Hands an owned copy to the manager, notes the manager's change tag and refills the controls. A
// borrowed preset needs no handover, since it already is the manager's current one.
void TFrame_MultiheadEditor::UpdateAssignedConfigurator() {
    if (FAssignedAdapterConfigurator) {
        if (FIsOwnPreset) {
            FEditedPreset->Update_Preset();
            FAssignedAdapterConfigurator->SetCurrentPreset(FEditedPreset);
        }
        // Read after SetCurrentPreset, so that IdleAction does not take this handover for a change
        // made elsewhere.
        FLastChangeTAG_FromPreset = FAssignedAdapterConfigurator->CurrentPreset()->LastChangeTAG();
    }
    UpdateEditorConfiguration(false);
}

// Refills all three pages from FEditedPreset. With true an owned copy first takes the manager's
// current data, which drops edits not yet handed over; with false the copy is shown as it stands.
void TFrame_MultiheadEditor::UpdateEditorConfiguration(bool UpdateFromAssignedAdapterConfigurator) {
    TCounter updating(FIsUpdatingControls);
    if (UpdateFromAssignedAdapterConfigurator && FIsOwnPreset && FAssignedAdapterConfigurator)
        FEditedPreset->CopyDataFrom(FAssignedAdapterConfigurator->CurrentPreset(), true, true);
    Frame_Multihead_MainConfigurator_Editor1->SetAssigned_PresentationConfiguration(&FEditedPreset);
    Frame_Multihead_HeadList_Editor1->SetAssigned_SingleAdapterPresentationConfiguration(&FEditedPreset);
    UpdateStereo3DControls(true, true);
}

// Refills the check boxes on each call and the number edits by group, so a button that changed one
// group does not disturb text being typed in the other.
void TFrame_MultiheadEditor::UpdateStereo3DControls(bool UpdateEyeValues, bool UpdateNVidiaValues) {
    TCounter updating(FIsUpdatingControls);
    if (!FEditedPreset)
        return;
    for (size_t i = 0; i < VRSwitchesStart; ++i)
        StereoCheckBoxes[i]->setChecked((FEditedPreset->*StereoSwitches[i].Get)());
    for (size_t i = 0; i < std::size(StereoValues); ++i)
        if (StereoValues[i].NVidia ? UpdateNVidiaValues : UpdateEyeValues)
            StereoEdits[i]->SetText(FloatToStrDot((FEditedPreset->*StereoValues[i].Get)(), false, 7));
    // The VR boxes show the state in force: the rendered preset's.
    const TManager* m = RendererManager();
    const TPreset* rendered = m ? m->CurrentPreset_Rendered() : nullptr;
    for (size_t i = VRSwitchesStart; i < std::size(StereoSwitches); ++i)
        StereoCheckBoxes[i]->setChecked(((rendered ? rendered : FEditedPreset)->*StereoSwitches[i].Get)());
}

// With a renderer the change goes through it, otherwise the path is set directly. In both cases
// the display then reads the path in force back instead of trusting the text that was passed.
void TFrame_MultiheadEditor::ApplyVRLibraryPath(const QString& Path) {
    if (const auto r = RendererInstance())
        r->ChangeOpenVR_LibraryPath(Path);
    else
        SetKTR_OpenVR_LibraryPath(Path);
    ShowVRLibraryState();
}

// Runs in each idle pass, so the controls are written just when their text differs, and a path
// being typed is left alone while the field has the focus.
void TFrame_MultiheadEditor::ShowVRLibraryState() {
    const QString path = KTR_OpenVR_LibraryPath();
    if (!Edit_VR_LibraryPath->hasFocus() && Edit_VR_LibraryPath->text() != path)
        Edit_VR_LibraryPath->setText(path);
    QString status;
    // Three outcomes: no path gives the fixed text, a renderer with a VR manager gives its state
    // or its last hint, and the remaining cases leave the status blank.
    if (path.isEmpty())
        status = QStringLiteral("No VR library set: VR cannot start");
    else if (const auto r = RendererInstance())
        if (TKTR_OpenVR_Manager* vr = r->OpenVR_Manager())
            status = vr->Active() ? QStringLiteral("VR active") : vr->LastHintStr();
    if (Label_VR_LibraryStatus->text() != status)
        Label_VR_LibraryStatus->setText(status);
}

// Reloads the manager's presets and rebuilds the selector. The edited preset is brought in line
// with the manager's current one on the way, so data to be kept must have reached the manager
// before this call.
void TFrame_MultiheadEditor::UpdateMultiAdapterList(bool AdjustItemIndexToCurrentPreset) {
    ComboBox_Multihead_PresetSelector->clear();
    if (!FAssignedAdapterConfigurator)
        return;
    FAssignedAdapterConfigurator->LoadPresets(false);
    if (FEditedPreset && FEditedPreset != FAssignedAdapterConfigurator->CurrentPreset())
        FEditedPreset->CopyDataFrom(FAssignedAdapterConfigurator->CurrentPreset(), true, true);
    // A borrowed pointer is taken anew after loading, so it follows the object that is the
    // manager's current preset now.
    if (!FIsOwnPreset)
        FEditedPreset = FAssignedAdapterConfigurator->CurrentPreset();
    const int32_t count = FAssignedAdapterConfigurator->PresetsCount();
    // Each entry carries its preset's pointer, because skipped null presets shift the rows: with
    // presets 0 and 2 present and 1 null, row 1 stands for preset 2. The pointers belong to the
    // manager, so the list has to be rebuilt whenever the presets are reloaded.
    for (int32_t i = 0; i < count; ++i)
        if (TPreset* p = FAssignedAdapterConfigurator->GetPresets(i))
            ComboBox_Multihead_PresetSelector->addItem(p->Name(), QVariant::fromValue(static_cast<void*>(p)));
    // Index -1 sends the next call into the branch that copies the manager's current preset and
    // selects its name.
    ComboBox_Multihead_PresetSelector->setCurrentIndex(-1);
    ComboBox_Multihead_PresetSelectorSelect(AdjustItemIndexToCurrentPreset ? nullptr
                                                                            : ComboBox_Multihead_PresetSelector);
}

// Handles the operator's choice and the calls made after a rebuild. A choice (Sender set, entry
// found) saves pending edits and loads the entry; without an index the manager's current preset is
// taken. Both paths end in FinishSelection, unless saving the old preset failed.
void TFrame_MultiheadEditor::ComboBox_Multihead_PresetSelectorSelect(QObject* Sender) {
    if (FSelectName_Rekursion || !FEditedPreset)
        return;
    const int index = ComboBox_Multihead_PresetSelector->currentIndex();
    auto* selected =
        index >= 0 ? static_cast<TPreset*>(ComboBox_Multihead_PresetSelector->itemData(index).value<void*>()) : nullptr;
    if (Sender && selected) {
        if (FPresetEdited) {
            QString error;
            // The content has to be noted before Save overwrites the file, or RestoreOriginal
            // could not bring it back.
            RememberFileBefore(FEditedPreset->Filename());
            if (!FEditedPreset->Save(FEditedPreset->Filename(), false, error) && !error.isEmpty()) {
                // The edits stay, with the preset they belong to chosen:
                // loading the other preset would drop them unsaved.
                SelectName(FEditedPreset->Name());
                TellPresetNotSaved(FEditedPreset->Filename(), error);
                return;
            }
            FPresetEdited = false;
        }
        // The data is copied and the pointer kept, so the sub-frames' address stays good and the
        // list entry itself is not edited.
        FEditedPreset->CopyDataFrom(selected, true, false);
        UpdateAssignedConfigurator();
    } else if (index < 0 && FAssignedAdapterConfigurator) {
        FEditedPreset->CopyDataFrom(FAssignedAdapterConfigurator->CurrentPreset(), true, false);
        SelectName(FEditedPreset->Name());
    }
    FinishSelection();
}

// Hands the selected preset straight to the renderer's manager when the preset's own manager is in
// renderer mode and a renderer runs. Otherwise it raises Changed and leaves the rest to the owner.
void TFrame_MultiheadEditor::FinishSelection() {
    TManager* owner = FEditedPreset ? FEditedPreset->Assigned_Manager() : nullptr;
    TManager* renderer = RendererManager();
    if (owner && owner->UpdateToRendererMode() && renderer)
        renderer->SetCurrentPreset(FEditedPreset);
    else
        Changed = true;
}

void TFrame_MultiheadEditor::TellPresetNotSaved(const QString& FileName, const QString& Error) {
    GlobalLog(QStringLiteral("Multihead editor: the preset could not be saved: ") + Error);
    KTRMessageBox(QStringLiteral("The multihead preset could not be saved to:\r\n") + FileName,
                  QStringLiteral("Error saving preset"), MB_OK | MB_ICONERROR, DefaultMessageBoxTimeOutMS);
}

// Chooses the first entry with this name, or none when there is no match. The flag makes the
// selection handler return at once should changing the index lead there, so nothing is loaded or
// saved.
void TFrame_MultiheadEditor::SelectName(const QString& Name) {
    if (FSelectName_Rekursion)
        return;
    FSelectName_Rekursion = true;
    int found = -1;
    for (int i = 0; i < ComboBox_Multihead_PresetSelector->count() && found < 0; ++i)
        if (TextEquals(ComboBox_Multihead_PresetSelector->itemText(i), Name))
            found = i;
    ComboBox_Multihead_PresetSelector->setCurrentIndex(found);
    FSelectName_Rekursion = false;
}

void TFrame_MultiheadEditor::Button_MultiheadPreset_SaveClick() {
    // What is saved is the manager's current preset; edits in an owned copy get there through the
    // handover in IdleAction or UpdateAssignedConfigurator.
    if (FAssignedAdapterConfigurator)
        FAssignedAdapterConfigurator->SaveCurrentPreset(true, true, true);
    UpdateMultiAdapterList(true);
    // Saved on purpose: Cancel goes back to this state, not before it.
    if (FOriginal)
        KeepOriginal();
}

void TFrame_MultiheadEditor::Button_MultiheadPreset_DeleteClick() {
    if (FAssignedAdapterConfigurator && FEditedPreset)
        FAssignedAdapterConfigurator->DeletePreset(FEditedPreset->Filename());
    // Rebuilding the list also moves the edited preset on to whatever is the manager's current one
    // after the deletion.
    UpdateMultiAdapterList(true);
}

// Saves the edited preset under a new name. Nothing is changed until a usable name is found, and a
// failed save puts the old name back.
void TFrame_MultiheadEditor::Button_MultiheadPreset_SaveAsClick() {
    if (!FAssignedAdapterConfigurator || !FEditedPreset || !AskSaveFileName)
        return;
    const QString chosen = AskSaveFileName(FEditedPreset->Filename());
    if (chosen.isEmpty())
        return;
    const QString oldName = FEditedPreset->Name();
    // Only the name is taken: the file goes into the preset folder.
    const QString file = ExtractFileNameAny(chosen);
    // The last dot ends the name, so "KTR Wall.v2.abc" gives "KTR Wall.v2".
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString name = dot >= 0 ? file.left(dot) : file;
    // bare serves just this check: a name that is nothing but the prefix "KTR " or blanks is
    // refused, while an accepted name keeps its prefix.
    QString bare = name;
    if (bare.startsWith(QLatin1String("KTR ")))
        bare = bare.mid(4);
    if (bare.trimmed().isEmpty())
        return;
    FEditedPreset->SetName(name);
    QString error;
    // The name is read back after the setter, so one that ended up empty counts as a failure too.
    // That case has no error text and ends without a message.
    if (FEditedPreset->Name().isEmpty() || !FEditedPreset->Save(QString(), false, error)) {
        // Read while the new name is still set, so the message names the file that failed.
        const QString target = FEditedPreset->Filename();
        FEditedPreset->SetName(oldName);
        if (!error.isEmpty())
            TellPresetNotSaved(target, error);
        return;
    }
    // UpdateMultiAdapterList copies the manager's current preset over an owned copy. Without this
    // step the new name and the edits would be replaced by the old data.
    if (FAssignedAdapterConfigurator->CurrentPreset() != FEditedPreset)
        FAssignedAdapterConfigurator->CurrentPreset()->CopyDataFrom(FEditedPreset, true, false);
    UpdateMultiAdapterList(true);
    UpdateAssignedConfigurator();
    FinishSelection();
    if (FOriginal)
        KeepOriginal();
}

// Drives the frame and has to be called regularly. The sub-frames get their pass in any case;
// after that one of three cases is handled, in this order: edits to the preset, dynamic head
// changes, or a changed tag on the manager's preset.
void TFrame_MultiheadEditor::IdleAction(int64_t IdleTime) {
    try {
        ShowVRLibraryState();
        Frame_Multihead_MainConfigurator_Editor1->IdleAction(IdleTime);
        Frame_Multihead_HeadList_Editor1->IdleAction(IdleTime);
        if (!UpdateToCurrentPresetOfAssignedConfigurator || !FAssignedAdapterConfigurator || !FEditedPreset)
            return;
        const bool mainChanged = Frame_Multihead_MainConfigurator_Editor1->Changed();
        const bool headsChanged = Frame_Multihead_HeadList_Editor1->Changed();
        if (mainChanged || headsChanged || FStereoMark) {
            FPresetEdited = true;
            // Runs before the refill, so the editors show the values it has brought up to date.
            FEditedPreset->Update_Preset();
            // After a change made on the heads page alone nothing is reassigned, so the head
            // editor in use is not refilled under the operator's hands.
            if (mainChanged || FStereoMark) {
                Frame_Multihead_MainConfigurator_Editor1->SetAssigned_PresentationConfiguration(&FEditedPreset);
                Frame_Multihead_HeadList_Editor1->SetAssigned_SingleAdapterPresentationConfiguration(&FEditedPreset);
                // Cleared after the refill, which drops a mark raised by the filling itself.
                Frame_Multihead_MainConfigurator_Editor1->SetChanged(false);
            }
            if (headsChanged)
                Frame_Multihead_HeadList_Editor1->SetChanged(false);
            // The marks are lowered before the handover; if that throws, the exception is logged
            // and the same edit is not tried again in each pass.
            FStereoMark = false;
            FAssignedAdapterConfigurator->SetCurrentPreset(FEditedPreset);
            Changed = true;
        } else if (Frame_Multihead_HeadList_Editor1->ChangedDynamic()) {
            // The scope object clears the flag even when the handover throws. This path does
            // without Update_Preset and without a refill, and raises ChangedDynamic instead of
            // Changed.
            struct TClear {
                TFrame_Multihead_HeadList_Editor* L;
                ~TClear() { L->SetChangedDynamic(false); }
            } clear{Frame_Multihead_HeadList_Editor1};
            FAssignedAdapterConfigurator->SetCurrentPreset(FEditedPreset);
            // The tag differs from the one UpdateAssignedConfigurator noted. Calling it again
            // notes the new tag, so the branch is not entered again until the next change. The
            // handovers above do not note the tag, so a change of it there leads here in a later
            // pass and refills the stereo controls too.
            ChangedDynamic = true;
        } else if (FLastChangeTAG_FromPreset != FAssignedAdapterConfigurator->CurrentPreset()->LastChangeTAG()) {
            UpdateAssignedConfigurator();
        }
    } catch (const std::exception& E) {
        GlobalLog(QStringLiteral("TFrame_MultiheadEditor.IdleAction exception: ") + QString::fromUtf8(E.what()), true,
                  false, QStringLiteral("Global"));
    }
}

// Sets the state that RestoreOriginal goes back to. The remembered files belong to the former
// state and are dropped with it; without a manager there is no original, and RememberFileBefore
// then does nothing.
void TFrame_MultiheadEditor::KeepOriginal() {
    FFilesBefore.clear();
    FOriginal.reset();
    if (!FAssignedAdapterConfigurator)
        return;
    // Not bound to the manager: a copy of the current preset must not count
    // as one of its presets (it holds no renderer state of its own).
    FOriginal = std::make_unique<TPreset>(nullptr);
    FOriginal->CopyDataFrom(FAssignedAdapterConfigurator->CurrentPreset(), true, false);
}

// Notes what a file holds before it is first written. Later calls for the same name are ignored,
// since the file may by then contain the edits. A null array stands for a file that did not exist,
// so an existing empty file is stored as empty but not null.
void TFrame_MultiheadEditor::RememberFileBefore(const QString& FileName) {
    if (!FOriginal || FileName.isEmpty())
        return;
    for (const auto& f : FFilesBefore)
        if (f.first == FileName)
            return;
    QByteArray bytes;
    QFile file(FileName);
    if (file.exists()) {
        // An existing file that cannot be read is not noted; as a null entry it would be removed
        // on restore.
        if (!file.open(QIODevice::ReadOnly))
            return;
        bytes = file.readAll();
        if (bytes.isNull())
            bytes = QByteArray("");
    }
    FFilesBefore.emplace_back(FileName, bytes);
}

// Goes back to the state of KeepOriginal: files, then the manager's preset, then marks and
// controls. False means there was nothing to undo. The original is used up, so another restore
// needs a new KeepOriginal.
bool TFrame_MultiheadEditor::RestoreOriginal() {
    if (!FOriginal || !FAssignedAdapterConfigurator)
        return false;
    bool restored = false;
    // The files first: the list read afterwards shows what they held before.
    for (const auto& [name, bytes] : FFilesBefore) {
        QFile file(name);
        bool ok = true;
        // A file that did not exist before is removed if it is there now; another one is rewritten
        // and counts as restored when all its bytes were written and flushed. A failure is logged
        // and the remaining files are still handled.
        if (bytes.isNull())
            ok = !file.exists() || file.remove();
        else
            ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
                 file.flush();
        if (!ok)
            GlobalLog(QStringLiteral("Multihead editor: cancel could not restore the preset file ") + name);
        restored = true;
    }
    FFilesBefore.clear();
    TPreset* current = FAssignedAdapterConfigurator->CurrentPreset();
    if (current && !current->SameDataAs(FOriginal.get())) {
        FAssignedAdapterConfigurator->SetCurrentPreset(FOriginal.get());
        restored = true;
    }
    FOriginal.reset();
    // Left standing, these marks would make the next idle pass treat the undone edits as new, and
    // choosing another preset would save them.
    FPresetEdited = false;
    FStereoMark = false;
    Frame_Multihead_MainConfigurator_Editor1->SetChanged(false);
    Frame_Multihead_HeadList_Editor1->SetChanged(false);
    Frame_Multihead_HeadList_Editor1->SetChangedDynamic(false);
    Changed = false;
    ChangedDynamic = false;
    if (restored) {
        // The order matters for an owned copy: the list update first copies the restored preset
        // into it, and the second call hands that copy to the manager. The other way round the
        // undone edits would go back in. The selection made on the way can raise Changed again for
        // the owner.
        UpdateMultiAdapterList(true);
        UpdateAssignedConfigurator();
    }
    return restored;
}

void TFrame_MultiheadEditor::focusOutEvent(QFocusEvent* Event) {
    QFrame::focusOutEvent(Event);
    FrameExit();
}

// Saves when one of the two sub-frames still holds a change mark that IdleAction has not
// collected. Both file names are noted beforehand, so RestoreOriginal can undo the save; if they
// are the same, the second call does nothing.
void TFrame_MultiheadEditor::FrameExit() {
    if (FAssignedAdapterConfigurator &&
        (Frame_Multihead_HeadList_Editor1->Changed() || Frame_Multihead_MainConfigurator_Editor1->Changed())) {
        RememberFileBefore(FAssignedAdapterConfigurator->CurrentFileName());
        RememberFileBefore(FAssignedAdapterConfigurator->CurrentPreset()->Filename());
        FAssignedAdapterConfigurator->SaveCurrentPreset(false, true, true);
    }
}

} // namespace marlith
