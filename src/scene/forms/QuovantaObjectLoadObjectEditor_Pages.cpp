// The load-object editor's pages besides Basics, Type and Image texture:
// mesh processing, the two mask pages (one panel that moves to the active
// one), the media page's channel mixer, the shader page with its masks and
// channel assignment, and the eye swapping of stereo output.

#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"

#include "audio/DirectSoundManager.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/Quovanta_ImageCache.h"
#include "render/devices/ZRL_D3D_Renderer_Adapters.h"
#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "scene/forms/QuovantaShaderMaskEditor_Frame.h"
#include "scene/forms/SceneEditorControls.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace marlith {

namespace {

// Builds pages of the load-object editor and carries values between their controls and Copy, the
// settings under edit. The Create methods make the controls and connect them to handlers; a
// handler checks the input, stores it in Copy and often asks for a refresh through
// Force_Alles_Anzeigen. ShowMorePages goes the other way and writes Copy into the controls, with
// helpers that skip a focused one. FShowing marks a running show-all pass, and handlers that test
// it return at once. MaskStage names the slot the shared mask panel edits, and FShaderRenderingTag
// tells the next pass whether to read the effect again.
constexpr int LoadPagesMixerSize = TZRL_StreamingMediaDataObject::AudioChannelMixerCount;

// One option box of the mesh page: its flag (tangent-frame flags below
// 0x1000, optimisation flags above) and caption.
struct TLoadPagesMeshOption {
    // Passed on as the check box's name; the handlers tell the boxes apart by the flag stored on
    // them, not by this text.
    const char* Name;
    const char* Caption;
    // A single bit, whose size also picks the word it is kept in. Up to LoadPagesComputeFlags it
    // belongs to New_Mesh_PostProcessing_Compute, above that to New_Mesh_PostProcessing_Optimize,
    // so 0x200 is stored in the first and 0x00400000 in the second.
    uint32_t Flag;
};
// The order here is the order on the page, since CreateMeshPage places the boxes in sequence. Ten
// entries are compute flags and seven are optimise flags. An eleventh compute entry would start
// grid row 5, which the first threshold edit already takes, so the Row values of that table would
// have to move with it.
constexpr TLoadPagesMeshOption LoadPagesMeshOptions[] = {
    {"CheckBox_MeshPostProcessing_Options_Wrap_U", "Wrap U", 0x01},
    {"CheckBox_MeshPostProcessing_Options_Wrap_V", "Wrap V", 0x02},
    {"CheckBox_MeshPostProcessing_Options_Dont_Normalize_Partials", "Dont normalize partials", 0x04},
    {"CheckBox_MeshPostProcessing_Options_Dont_Orthogonalize", "Dont orthogonalize", 0x08},
    {"CheckBox_MeshPostProcessing_Options_Orthogonalize_From_V", "Orthogonalize from V", 0x10},
    {"CheckBox_MeshPostProcessing_Options_Orthogonalize_From_U", "Orthogonalize from U", 0x20},
    {"CheckBox_MeshPostProcessing_Options_Weight_By_Area", "Weigth by area", 0x40},
    {"CheckBox_MeshPostProcessing_Options_Weight_Equal", "Weight  equal", 0x80},
    {"CheckBox_MeshPostProcessing_Options_Wind_ClockWise", "Wind clockwise", 0x100},
    {"CheckBox_MeshPostProcessing_Options_Calculate_Normals", "Calculate normals", 0x200},
    {"CheckBox_MeshPostProcessing_OptimizeMesh_DeviceIndependant", "Device independant", 0x00400000},
    {"CheckBox_MeshPostProcessing_OptimizeMesh_Compact", "Compact", 0x01000000},
    {"CheckBox_MeshPostProcessing_OptimizeMesh_AttrSort", "Attribute sort", 0x02000000},
    {"CheckBox_MeshPostProcessing_OptimizeMesh_VertexCache", "Vertex cache", 0x04000000},
    {"CheckBox_MeshPostProcessing_OptimizeMesh_StripeReOrder", "Stripe reorder", 0x08000000},
    {"CheckBox_MeshPostProcessing_OptimizeMesh_IgnoreVerts", "Faces only", 0x10000000},
    {"CheckBox_MeshPostProcessing_OptimizeMesh_DoNotSplit", "Dont split (while attribute sorting)", 0x20000000},
};
// Used as an upper bound in comparisons, not as a mask to combine with. That works because a table
// entry holds one bit, and the bit lies either inside the lower twelve or well above them.
constexpr uint32_t LoadPagesComputeFlags = 0xFFF;

// The apply boxes that are cleared when the mask panel moves to the other mask page. They are
// looked up by object name, so a renamed box drops out of the clearing without any message, and a
// new apply box has to be added here to take part in it.
const char* const LoadPagesMaskApplyBoxes[] = {"CheckBox_Selected_MaskFile",          "CheckBox_Selected_MaskAspectRatio",
                                      "CheckBox_Selected_MaskCompressed",    "CheckBox_Selected_MaskAlphaSourcefile",
                                      "CheckBox_Selected_MaskAlphaChannel",  "CheckBox_Selected_MaskTexture",
                                      "CheckBox_Selected_MaskMipmapCount"};

// The combo belongs to Parent by Qt's ownership rule, so callers keep a plain pointer and do not
// delete it. The object name is what findChild and code working by widget name can find it with.
QComboBox* LoadPagesCombo(const QString& Name, QWidget* Parent) {
    auto* c = new QComboBox(Parent);
    c->setObjectName(Name);
    return c;
}

// Shows a stored index without disturbing the user. An index past the last item gives no
// selection: with 7 items, 6 is selected but 9 becomes -1. A negative index such as -1 passes the
// comparison and also clears the selection, which callers use for a value that has no entry.
void LoadPagesShowIndex(QComboBox* Combo, int Index) {
    // A combo with the focus may be in use, so a refresh must not change the choice under the
    // user's hands. It catches up at a later pass, once the focus has gone elsewhere.
    if (Combo->hasFocus())
        return;
    const QSignalBlocker block(Combo);
    Combo->setCurrentIndex(Index < Combo->count() ? Index : -1);
}

// The names of the techniques an effect source declares.
QStringList LoadPagesTechniqueNames(const QString& File) {
    // An empty file name or a source that cannot be loaded ends in an empty list rather than an
    // error, and ShowMorePages then leaves the technique combo empty.
    QStringList lines;
    if (File.isEmpty() || !LoadShaderLines(File, lines))
        return {};
    // Matches a declaration at the start of a line, with nothing but blanks before it.
    // "technique10 Blur" gives Blur, while "// technique Old" gives nothing because the slashes
    // come first. The match is case-sensitive and works line by line, so a name on the line after
    // the keyword is not found. Being static, the pattern is built once.
    static const QRegularExpression technique(QStringLiteral("^\\s*technique(?:10|11)?\\s+(\\w+)"));
    QStringList names;
    for (const QString& l : lines)
        if (const QRegularExpressionMatch m = technique.match(l); m.hasMatch())
            names << m.captured(1);
    // Names come in source order and duplicates are kept. The selection is made by text with
    // findText, which takes the first match.
    return names;
}

} // namespace

// ----- the model files of the "3D-Model" kind -----

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateModelFiles(QWidget* Page, QVBoxLayout* Layout) {
    // LoadGroup hands the grid of the group it has just made back through this pointer. After the
    // next LoadGroup call it points at the next group's grid, so the widgets of one group must be
    // placed before the following group is created.
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox15"), QStringLiteral("File"), Page, grid,
                                               QStringLiteral("CheckBox_Selected_3DModel_File"), 2);
    QPushButton* browse = loadobjecteditor::LoadFileEdit(g, grid, QStringLiteral("Edit_3DModel_File"),
                                                         QStringLiteral("Button_Browse_3DModel_File"), Edit_3DModel_File);
    Layout->addWidget(g);
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_BlendModels"), QStringLiteral("Blend models"), Page, grid,
                                    QStringLiteral("CheckBox_Selected_3DModel_Blend_Count"), 2);
    SpinEdit_3DModel_Blend_Count = new QSpinBox(g);
    SpinEdit_3DModel_Blend_Count->setObjectName(QStringLiteral("SpinEdit_3DModel_Blend_Count"));
    // The range is the only check of the number here: a typed value above LoadObjectBlendModelsMax
    // or below zero cannot leave the spin box.
    SpinEdit_3DModel_Blend_Count->setRange(0, LoadObjectBlendModelsMax);
    grid->addWidget(new QLabel(QStringLiteral("number"), g), 0, 0);
    grid->addWidget(SpinEdit_3DModel_Blend_Count, 0, 1);
    Layout->addWidget(g);
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_3DModel_Blend_0"), QStringLiteral("Blend model[0]"), Page, grid,
                                    QStringLiteral("CheckBox_Selected_3DModel_Blend_0"), 2);
    QPushButton* blendBrowse =
        loadobjecteditor::LoadFileEdit(g, grid, QStringLiteral("Edit_3DModel_Blend_0"), QStringLiteral("Button1"), Edit_3DModel_Blend_0);
    Layout->addWidget(g);
    // Kept in a member, so the two browse buttons share one dialog and test the member before they
    // call it. The stay-on-top update is switched off while the modal dialog is open and on again
    // before the return; the two calls must stay paired around the dialog. A cancelled dialog
    // gives an empty string.
    Open3DModelDialog = [this](const QString& Current) {
        SetDisableStayOnTopUpdate(true);
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open 3D model"), Current);
        SetDisableStayOnTopUpdate(false);
        return chosen;
    };
    // Typing, browsing and dropping a main model file all end in Edit_3DModel_FileExit, so the
    // check of the name and the storing in Copy are in one place.
    connect(Edit_3DModel_File, &QLineEdit::editingFinished, this, [this] { Edit_3DModel_FileExit(); });
    connect(browse, &QPushButton::clicked, this, [this] { Button_Browse_3DModel_FileClick(); });
    connect(blendBrowse, &QPushButton::clicked, this, [this] { Button_Browse_3DModel_Blend_0Click(); });
    RegisterFileDropEdit(Edit_3DModel_File, [this] { Edit_3DModel_FileExit(); });
    // The first blend model is read by the update; a dropped file only
    // fills its edit.
    RegisterFileDropEdit(Edit_3DModel_Blend_0, [] {});
    // The first blend model's group shows while there is one.
    connect(SpinEdit_3DModel_Blend_Count, &QSpinBox::valueChanged, this, [this] {
        // valueChanged is raised by setValue from code as well as by the user. Without the test, a
        // count written during a show-all pass would start another pass inside the running one.
        if (!FShowing)
            Force_Alles_Anzeigen();
    });
}

// Takes the trimmed text into Copy when it passes as a model file name. The refresh follows only
// for an accepted name.
void TForm_QuovantaObjectLoadObjectCommandEditor::Edit_3DModel_FileExit() {
    const QString text = Edit_3DModel_File->text().trimmed();
    if (IsValid3DModelFileName(text, false)) {
        Copy.New_ThreeDeeModelFile = text;
        Force_Alles_Anzeigen();
    } else {
        // A refused name is replaced by the last accepted one, so the edit and Copy agree again.
        // The mask file edits behave differently: they leave refused text standing.
        Edit_3DModel_File->setText(Copy.New_ThreeDeeModelFile);
    }
}

// Opens the dialog at the current file. A missing dialog function and a cancelled dialog both give
// an empty string and change nothing.
void TForm_QuovantaObjectLoadObjectCommandEditor::Button_Browse_3DModel_FileClick() {
    const QString chosen = Open3DModelDialog ? Open3DModelDialog(Copy.New_ThreeDeeModelFile) : QString();
    if (chosen.isEmpty())
        return;
    // The choice goes into the edit and then through the same check as typed text. setText does
    // not raise editingFinished, so the handler has to be called by hand; a refused file ends with
    // the edit back at the old name.
    Edit_3DModel_File->setText(chosen);
    Edit_3DModel_FileExit();
}

// The blend model's own button: it sets the blend model, never the main
// model file.
void TForm_QuovantaObjectLoadObjectCommandEditor::Button_Browse_3DModel_Blend_0Click() {
    // The starting path comes from the edit, not from Copy, because this name is not stored in
    // Copy by the button.
    const QString chosen = Open3DModelDialog ? Open3DModelDialog(Edit_3DModel_Blend_0->text()) : QString();
    if (chosen.isEmpty() || !IsValid3DModelFileName(chosen, false))
        return;
    Edit_3DModel_Blend_0->setText(chosen);
    // A chosen model needs a count of at least one to be in use, and the change of the spin box
    // then triggers the refresh that shows its group. A count of 0 becomes 1, while 3 stays 3.
    if (SpinEdit_3DModel_Blend_Count->value() < 1)
        SpinEdit_3DModel_Blend_Count->setValue(1);
}

// ----- Mesh Processing -----

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateMeshPage() {
    QVBoxLayout* layout = AddPage(QStringLiteral("Mesh Processing"), TabSheet_MeshProcessing);
    TabSheet_MeshProcessing->setObjectName(QStringLiteral("TabSheet_MeshProcessing"));
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MeshPostProcessing"), QStringLiteral("Mesh processing"),
                             TabSheet_MeshProcessing, grid, QStringLiteral("CheckBox_Selected_ThreedeeModel_Normals"), 1);
    CheckBox_MeshPostProcessing_Enable = loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_MeshPostProcessing_Enable"),
                                                   QStringLiteral("Enable (include tangents && binormals to vertexes)"), g);
    grid->addWidget(CheckBox_MeshPostProcessing_Enable, 0, 0);
    QGridLayout* compute = nullptr;
    QGroupBox* c = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MeshPostProcessing_CopmuteTangenFrameEx"),
                             QStringLiteral("Compute tangents, binormals, (normals)"), g, compute);
    QGridLayout* optimize = nullptr;
    QGroupBox* o = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MeshPostProcessing_OptimizeMesh"), QStringLiteral("Optimize"), g, optimize);
    // Separate counters let both groups fill two columns from one mixed table: box n goes to row n
    // / 2, column n % 2. The tenth compute box has nc = 9 and lands in row 4, column 1, which
    // leaves row 5 free for the first threshold. The seven optimise boxes take rows 0 to 3.
    int nc = 0, no = 0;
    for (const TLoadPagesMeshOption& m : LoadPagesMeshOptions) {
        const bool isCompute = m.Flag <= LoadPagesComputeFlags;
        QCheckBox* b = loadobjecteditor::LoadCheck(QLatin1String(m.Name), QLatin1String(m.Caption), isCompute ? c : o);
        // The bit travels with the widget as a dynamic property. The click handler and
        // ShowMorePages read it back, so neither needs the table or a fixed box order. It is
        // stored as an unsigned value and read with toUInt, which keeps high bits such as
        // 0x20000000 intact.
        b->setProperty("MeshFlag", uint32_t(m.Flag));
        if (isCompute)
            compute->addWidget(b, nc / 2, nc % 2), ++nc;
        else
            optimize->addWidget(b, no / 2, no % 2), ++no;
        MeshProcessingBoxes.push_back(b);
        // clicked is raised by the user's click but not by setChecked, so setting a box from code
        // through setChecked does not count as a choice. The box pointer is captured by value
        // because b changes with the next turn of the loop.
        connect(b, &QCheckBox::clicked, this, [this, b] { CheckBox_MeshPostProcessing_Click(b); });
    }
    // The thresholds of the tangent frame, the adjacency and the normals.
    const struct {
        const char* Name;
        const char* Caption;
        // Null where the group does not exist yet. The adjacency and the other group are made
        // after this table, so the loop below fills in their grid and parent by index.
        QGridLayout* Grid;
        QWidget* Group;
        // Counts rows inside the row's own grid. The compute thresholds start at 5, below the five
        // rows of check boxes; the other two edits are alone in their groups and use row 0.
        int Row;
    } values[] = {
        {"MouseUpDownEdit_NormalEdgeThreshold", "NormalEdgeThreshold", compute, c, 5},
        {"MouseUpDownEdit_SingularPointThreshold", "SingularPointThreshold", compute, c, 6},
        {"MouseUpDownEdit_PartialEdgeThreshold", "PartialEdgeThreshold", compute, c, 7},
        {"MouseUpDownEdit_MeshPostProcessing_GenerateAdjacency_Epsilon", "Epsilon (0 = OFF)", nullptr, nullptr, 0},
        {"MouseUpDownEdit_MeshPostProcessing_CalcNormals_LengthFactor", "Normal scaling (0 = OFF)", nullptr, nullptr, 0},
    };
    QGridLayout* adjacency = nullptr;
    QGroupBox* a = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MeshPostProcessing_GenerateAdjacency"),
                                               QStringLiteral("Generate adjacency"), g, adjacency);
    QGridLayout* others = nullptr;
    QGroupBox* k = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MeshPostProcessing_KTRFunctions"), QStringLiteral("Others"),
                                               g, others);
    // The index ties five things together: the table row, LoadObjectMeshValue,
    // LoadObjectMeshDefault, the edit's place in MeshValueEdits and the handlers' argument.
    // Reordering the table alone would show one value under another's caption, and the table must
    // have at least LoadObjectMeshValueCount rows.
    for (int32_t i = 0; i < LoadObjectMeshValueCount; ++i) {
        // Rows 0 to 2 bring their own grid. Row 3, the epsilon, goes to the adjacency group and
        // row 4, the normal scaling, to the group of the others.
        QGridLayout* into = values[i].Grid ? values[i].Grid : i == 3 ? adjacency : others;
        QWidget* group = values[i].Group ? values[i].Group : i == 3 ? static_cast<QWidget*>(a) : k;
        TMouseUpDownEdit* e = SceneEditorValueField(QLatin1String(values[i].Name), group);
        e->setToolTip(QLatin1String(values[i].Caption) + QStringLiteral(" (Double-click to set default value)"));
        into->addWidget(new QLabel(QLatin1String(values[i].Caption), group), values[i].Row, 0);
        into->addWidget(e, values[i].Row, 1);
        MeshValueEdits[size_t(i)] = e;
        connect(e, &QLineEdit::editingFinished, this, [this, i] { MeshValueExit(i); });
        // The double click restores the value's default, as the tool tip promises. i is captured
        // by value, since it has moved on long before the click comes.
        e->OnDblClick = [this, i](QObject*) { MeshValueDefault(i); };
    }
    QGridLayout* presets = nullptr;
    QGroupBox* pr = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MeshPostProcessing_Presets"), QStringLiteral("Preset"), g,
                                                presets);
    // Left empty here. FillMeshPresets puts the names in, and it is also run after a preset was
    // saved.
    ComboBox_MeshProcessing_Presets = LoadPagesCombo(QStringLiteral("ComboBox_MeshProcessing_Presets"), pr);
    auto* saveAs = new QPushButton(QStringLiteral("Save..."), pr);
    saveAs->setObjectName(QStringLiteral("Button_MeshProcessing_Preset_SaveAs"));
    // In a dialog an auto-default button can be pressed by the Return key. Switching that off
    // keeps Return in a value edit from opening the save dialog.
    saveAs->setAutoDefault(false);
    presets->addWidget(ComboBox_MeshProcessing_Presets, 0, 0);
    presets->addWidget(saveAs, 0, 1);
    presets->setColumnStretch(0, 1);
    grid->addWidget(c, 1, 0, 1, 2);
    grid->addWidget(a, 2, 0);
    grid->addWidget(k, 2, 1);
    grid->addWidget(o, 3, 0, 1, 2);
    grid->addWidget(pr, 4, 0, 1, 2);
    layout->addWidget(g);
    layout->addStretch(1);
    // The presets live in the program's own key store.
    constexpr const char* PresetKey = "LoadObjectEditor";
    constexpr const char* PresetEntry = "MeshProcessingPresets";
    // Reads the stored lines, one preset to a line. Without a registry manager, or with no stored
    // value, it gives an empty list, so callers treat "nothing saved yet" and "cannot read" alike.
    ReadMeshPresets = [=] {
        QString value;
        TGlobalRegistryManager* r = GlobalRegistryManager();
        if (!r || !r->ReadValueFromMarlith2Key(QLatin1String(PresetKey), QLatin1String(PresetEntry), value))
            return QStringList();
        // Blank lines are dropped, so an empty stored value yields no presets instead of one
        // nameless preset.
        return value.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    // Writes the whole list as one value, replacing what was stored before. The result is false
    // when there is no manager or the write fails, and the save button turns that into its error
    // message.
    WriteMeshPresets = [=](const QStringList& Lines) {
        TGlobalRegistryManager* r = EnsureGlobalRegistryManager();
        return r && r->WriteValueToMarlith2Key(QLatin1String(PresetKey), QLatin1String(PresetEntry),
                                               Lines.join(QLatin1Char('\n')));
    };
    // A cancelled input gives an empty name, which the save handler takes as a request to do
    // nothing. As with the file dialog, the stay-on-top update is off only while the box is open.
    AskMeshPresetName = [this] {
        SetDisableStayOnTopUpdate(true);
        const QString name = QInputDialog::getText(this, QStringLiteral("Save mesh-processing preset"), QStringLiteral("Name:"));
        SetDisableStayOnTopUpdate(false);
        return name;
    };
    // activated reports choices by the user and not index changes from code, so filling the combo
    // or selecting the saved name does not apply a preset.
    connect(ComboBox_MeshProcessing_Presets, &QComboBox::activated, this, [this] { ComboBox_MeshProcessing_PresetsSelect(); });
    connect(saveAs, &QPushButton::clicked, this, [this] { Button_MeshProcessing_Preset_SaveAsClick(); });
    connect(CheckBox_MeshPostProcessing_Enable, &QCheckBox::clicked, this, [this](bool On) {
        if (FShowing)
            return;
        Copy.New_Mesh_PostProcessing_Enable_Tangents_Binormals = On;
        Force_Alles_Anzeigen();
    });
}

// Applies one click to the flag word and then redraws the group from the result. The return for a
// running show pass, a null box or a box without a flag stands before the counter is raised, so
// the counter stays balanced.
void TForm_QuovantaObjectLoadObjectCommandEditor::CheckBox_MeshPostProcessing_Click(QCheckBox* Box) {
    if (FShowing || !Box || !Box->property("MeshFlag").isValid())
        return;
    // Counts how deep the handler is nested. Should an update of the boxes lead back in here, the
    // inner calls change their flags but leave the refresh to the outermost one.
    ++FMeshClickNesting;
    const uint32_t flag = Box->property("MeshFlag").toUInt();
    // A reference, so the assignment below changes the chosen word in Copy itself. Wrap U with
    // 0x01 picks the compute word; Compact with 0x01000000 picks the optimise word.
    uint32_t& flags = flag <= LoadPagesComputeFlags ? Copy.New_Mesh_PostProcessing_Compute : Copy.New_Mesh_PostProcessing_Optimize;
    // The helper gets the whole word and not just the bit, because setting one flag can clear
    // others that exclude it. The clicked box is therefore not the only one that may need a new
    // state.
    flags = MeshProcessingFlagsWith(flags, flag, Box->isChecked());
    // The boxes of the flags the exclusion cleared follow at once.
    for (QCheckBox* b : MeshProcessingBoxes) {
        const uint32_t f = b->property("MeshFlag").toUInt();
        // The word is chosen anew for each box by that box's own flag, since the list holds boxes
        // of both groups.
        const uint32_t set = f <= LoadPagesComputeFlags ? Copy.New_Mesh_PostProcessing_Compute : Copy.New_Mesh_PostProcessing_Optimize;
        loadobjecteditor::LoadShowCheck(b, (set & f) != 0);
    }
    if (FMeshClickNesting == 1)
        Force_Alles_Anzeigen();
    // Lowered after the refresh, so a click handler reached from within the refresh still counts
    // as nested and does not ask for a second one.
    --FMeshClickNesting;
}

void TForm_QuovantaObjectLoadObjectCommandEditor::MeshValueExit(int32_t Index) {
    // The index is tested before it is used on MeshValueEdits, and text written during a show pass
    // is not stored as if it had been typed.
    if (FShowing || Index < 0 || Index >= LoadObjectMeshValueCount)
        return;
    // A text that is no number gives the default, not the value before.
    LoadObjectMeshValue(Copy, Index) =
        LoadObjectEditorFloat(MeshValueEdits[size_t(Index)]->text(), LoadObjectMeshDefault(Index));
    // Runs after a failed number as well, so once the edit has lost the focus it shows the default
    // that was stored in its place.
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::MeshValueDefault(int32_t Index) {
    if (Index < 0 || Index >= LoadObjectMeshValueCount)
        return;
    TMouseUpDownEdit* e = MeshValueEdits[size_t(Index)];
    // Has to come first. Losing the focus can raise editingFinished, which stores the edit's old
    // text through MeshValueExit; the default assigned afterwards then wins. The refresh also
    // leaves a focused edit alone, so with the focus still in place it would not bring the edit up
    // to date.
    e->clearFocus();
    LoadObjectMeshValue(Copy, Index) = LoadObjectMeshDefault(Index);
    // Written directly, so the edit shows the default at once whatever the refresh decides to
    // skip.
    e->SetText(FloatToStrDot(LoadObjectMeshDefault(Index), false, 7));
    Force_Alles_Anzeigen();
}

// Rebuilds the list from the store and selects the preset named Select. An empty Select leaves no
// entry chosen.
void TForm_QuovantaObjectLoadObjectCommandEditor::FillMeshPresets(const QString& Select) {
    // Keeps listeners to index changes quiet while clear and addItem move the current index.
    const QSignalBlocker block(ComboBox_MeshProcessing_Presets);
    ComboBox_MeshProcessing_Presets->clear();
    for (const TLoadObjectMeshPreset& p : LoadObjectMeshPresets(ReadMeshPresets ? ReadMeshPresets() : QStringList()))
        ComboBox_MeshProcessing_Presets->addItem(p.Name);
    // MatchFixedString compares without regard to case, so "smooth" finds an entry "Smooth". A
    // name that is not in the list gives -1 and thus no selection.
    ComboBox_MeshProcessing_Presets->setCurrentIndex(
        Select.isEmpty() ? -1 : ComboBox_MeshProcessing_Presets->findText(Select, Qt::MatchFixedString));
}

void TForm_QuovantaObjectLoadObjectCommandEditor::ComboBox_MeshProcessing_PresetsSelect() {
    const int index = ComboBox_MeshProcessing_Presets->currentIndex();
    // The list is read again instead of being kept from the filling. Its order comes from the same
    // function as in FillMeshPresets, so the combo's index fits as long as the store is unchanged;
    // a list that has become shorter is caught by the size test below.
    const std::vector<TLoadObjectMeshPreset> list = LoadObjectMeshPresets(ReadMeshPresets ? ReadMeshPresets() : QStringList());
    if (FShowing || index < 0 || size_t(index) >= list.size())
        return;
    ApplyLoadObjectMeshPreset(list[size_t(index)], Copy);
    // The edits show the preset's values, also the one that has the focus.
    for (TMouseUpDownEdit* e : MeshValueEdits)
        e->clearFocus();
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Button_MeshProcessing_Preset_SaveAsClick() {
    // "|" separates the stored values, so a name holds none.
    const QString name =
        (AskMeshPresetName ? AskMeshPresetName() : QString()).replace(QLatin1Char('|'), QLatin1Char(' ')).trimmed();
    // Blanks alone are trimmed away before this test, so a name of spaces counts as cancelled.
    // Both store functions are needed, because saving reads the present list before it writes the
    // new one.
    if (name.isEmpty() || !ReadMeshPresets || !WriteMeshPresets)
        return;
    // Read, merge, write: the stored list is fetched, the current values of Copy are added under
    // the name, and the whole list goes back. The order matters, as writing without the fresh read
    // would drop presets saved in the meantime.
    if (!WriteMeshPresets(LoadObjectMeshPresetsWith(ReadMeshPresets(), LoadObjectMeshPresetOf(Copy, name)))) {
        KTRMessageBox(QStringLiteral("The mesh-processing preset [") + name +
                          QStringLiteral("] could not be saved."),
                      QStringLiteral("Saving the preset failed"), MB_OK | MB_ICONERROR,
                      DefaultMessageBoxTimeOutMS);
        // Leaves before the combo is filled again, so it does not offer or select the preset that
        // was not saved.
        return;
    }
    FillMeshPresets(name);
}

// Shows the mesh tab for models and text, the two layouts tested here, and only while the image
// tab is visible. It reads that tab's visibility as its condition, so ShowMorePages must set the
// texture tabs first and call this afterwards; the other way round the mesh tab would follow the
// state of the pass before.
void TForm_QuovantaObjectLoadObjectCommandEditor::PageControl_LayoutTypeChange() {
    const int image = PageControl_Editor->indexOf(TabSheet_LoadImage_Image);
    const int mesh = PageControl_Editor->indexOf(TabSheet_MeshProcessing);
    PageControl_Editor->setTabVisible(mesh, PageControl_Editor->isTabVisible(image) &&
                                                (Copy.New_LayoutType == qvlt3DModel || Copy.New_LayoutType == qvltText));
}

// ----- the mask pages -----

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateMaskPages() {
    // Both tabs exist from the start, but only one panel of controls is built for them. AddPage
    // gives the new page back through its second argument, which the panel's move between the
    // pages relies on.
    AddPage(QStringLiteral("Mask[1] texture"), TabSheet_LoadImage_Mask_1);
    TabSheet_LoadImage_Mask_1->setObjectName(QStringLiteral("TabSheet_LoadImage_Mask_1"));
    AddPage(QStringLiteral("Mask[2] texture"), TabSheet_LoadImage_Mask_2);
    TabSheet_LoadImage_Mask_2->setObjectName(QStringLiteral("TabSheet_LoadImage_Mask_2"));
    // Starts on the first mask page. Later PageControl_LoadObject_ObjectDataSettingsChange moves
    // the same widget, so the pointers to its controls stay valid whichever mask is shown.
    Panel_LoadImage_MaskData = new QWidget(TabSheet_LoadImage_Mask_1);
    Panel_LoadImage_MaskData->setObjectName(QStringLiteral("Panel_LoadImage_MaskData"));
    QVBoxLayout* l = nullptr;
    {
        // The panel's groups scroll when the window is lower than they are.
        auto* outer = new QVBoxLayout(Panel_LoadImage_MaskData);
        outer->setContentsMargins(0, 0, 0, 0);
        l = loadobjecteditor::LoadScrollContent(Panel_LoadImage_MaskData, outer,
                                                QStringLiteral("ScrollBox_MaskTexture"),
                                                QStringLiteral("ZRL_TransparentPanel_MaskTexture_All"));
        l->setContentsMargins(0, 0, 0, 0);
    }
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_Maskfile"), QStringLiteral("File to show"), Panel_LoadImage_MaskData,
                             grid, QStringLiteral("CheckBox_Selected_MaskFile"), 2);
    Edit_Maskfile = new QLineEdit(g);
    Edit_Maskfile->setObjectName(QStringLiteral("Edit_Maskfile"));
    Edit_Maskfile->setToolTip(
        QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here..."));
    auto* browseMask = new QPushButton(QStringLiteral("..."), g);
    browseMask->setObjectName(QStringLiteral("Button_BrowseMaskFile"));
    browseMask->setAutoDefault(false);
    grid->addWidget(Edit_Maskfile, 0, 0);
    grid->addWidget(browseMask, 0, 1);
    grid->setColumnStretch(0, 1);
    l->addWidget(g);
    connect(browseMask, &QPushButton::clicked, this, [this] { Button_BrowseMaskFileClick(); });
    connect(Edit_Maskfile, &QLineEdit::editingFinished, this, [this] { Edit_MaskfileExit(); });
    // A dropped file takes the same way as a typed name and is checked there.
    RegisterFileDropEdit(Edit_Maskfile, [this] { Edit_MaskfileExit(); });

    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MaskType"), QStringLiteral("Type"), Panel_LoadImage_MaskData, grid);
    // The three boxes act as one choice and report their position as a number: 0 for an image
    // file, 1 for a video, 2 for a render target. MaskTypeClick depends on that order.
    CreateKindBoxes(grid, g, {"CheckBox_MaskfileIsImage", "CheckBox_MaskfileIsVideo", "CheckBox_MaskIsRendertarget"},
                    {&CheckBox_MaskfileIsImage, &CheckBox_MaskfileIsVideo, &CheckBox_MaskIsRendertarget},
                    &TForm_QuovantaObjectLoadObjectCommandEditor::MaskTypeClick);
    l->addWidget(g);

    auto* row = new QHBoxLayout();
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MaskSize"), QStringLiteral("Mask-size"), Panel_LoadImage_MaskData, grid,
                  QStringLiteral("CheckBox_Selected_MaskTexture"), 1);
    ComboBox_MaskSize = LoadPagesCombo(QStringLiteral("ComboBox_MaskSize"), g);
    // Items follow TextureFieldSizeTable one to one, because the combo's index itself is stored as
    // ImageTextureSize_Index. Leaving out or sorting entries here would change the meaning of
    // stored settings.
    for (const TZRL_D3DParameter& p : TextureFieldSizeTable)
        ComboBox_MaskSize->addItem(p.Descr);
    grid->addWidget(ComboBox_MaskSize, 0, 0);
    row->addWidget(g, 1);
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MipmapLevels_Mask"), QStringLiteral("Mipmap levels"), Panel_LoadImage_MaskData,
                  grid, QStringLiteral("CheckBox_Selected_MaskMipmapCount"), 1);
    SpinEdit_MaskMipmapCount = new QSpinBox(g);
    SpinEdit_MaskMipmapCount->setObjectName(QStringLiteral("SpinEdit_MaskMipmapCount"));
    // A wide first range. ShowMorePages narrows the maximum to what the selected size allows.
    SpinEdit_MaskMipmapCount->setRange(0, TextureFieldSizeCount);
    grid->addWidget(SpinEdit_MaskMipmapCount, 0, 0);
    // The group holds only the small spin box: wide enough for its caption.
    g->setMinimumWidth(g->fontMetrics().horizontalAdvance(g->title()) +
                       4 * g->fontMetrics().averageCharWidth());
    row->addWidget(g);
    l->addLayout(row);
    connect(ComboBox_MaskSize, &QComboBox::activated, this, [this] { ComboBox_MaskSizeChange(); });
    // Unlike a combo's activated signal, valueChanged also reports values set by code, which is
    // why this handler tests FShowing.
    connect(SpinEdit_MaskMipmapCount, &QSpinBox::valueChanged, this, [this](int V) {
        if (FShowing)
            return;
        // Slot 0 belongs to the image texture and slots 1 and 2 to the masks, so MaskStage serves
        // directly as the array index.
        Copy.New_ImageData[size_t(Copy.MaskStage)].ImageMipmapCount = V;
        Force_Alles_Anzeigen();
    });

    row = new QHBoxLayout();
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MaskAlphaChannel"), QStringLiteral("Alpha- / texture-type"),
                  Panel_LoadImage_MaskData, grid, QStringLiteral("CheckBox_Selected_MaskAlphaChannel"), 1);
    ComboBox_MaskAlphaCalcMethod = LoadPagesCombo(QStringLiteral("ComboBox_MaskAlphaCalcMethod"), g);
    // The names must stand in the order of TAlphaCalcMethod, since the chosen index is cast to
    // that type without a lookup.
    for (const QString& n : LoadObjectAlphaCalcNames)
        ComboBox_MaskAlphaCalcMethod->addItem(n);
    grid->addWidget(ComboBox_MaskAlphaCalcMethod, 0, 0);
    grid->setColumnStretch(0, 1);
    row->addWidget(g, 1);
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MaskTextureCompression"), QStringLiteral("Texture compression"),
                  Panel_LoadImage_MaskData, grid, QStringLiteral("CheckBox_Selected_MaskCompressed"), 1);
    CheckBox_MaskTexture_Compressed =
        loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_MaskTexture_Compressed"), QStringLiteral("Use compressed format"), g);
    grid->addWidget(CheckBox_MaskTexture_Compressed, 0, 0);
    row->addWidget(g);
    l->addLayout(row);
    connect(ComboBox_MaskAlphaCalcMethod, &QComboBox::activated, this, [this](int I) {
        if (FShowing || I < 0)
            return;
        Copy.New_ImageData[size_t(Copy.MaskStage)].ImageInfos.ImageAlphaCalcMethod = TAlphaCalcMethod(I);
        Force_Alles_Anzeigen();
    });
    // Stores the tick in the slot without asking for a refresh; the next pass reads it from there.
    connect(CheckBox_MaskTexture_Compressed, &QCheckBox::clicked, this,
            [this](bool On) { Copy.New_ImageData[size_t(Copy.MaskStage)].UseTextureCompression = On; });

    // Must run after the type, size, mipmap and alpha groups are made, because it finds them by
    // object name and adds further controls to their grids.
    CreateMaskPanelMore(l);
    Panel_Settings_Mask_Rendertarget = new QWidget(Panel_LoadImage_MaskData);
    Panel_Settings_Mask_Rendertarget->setObjectName(QStringLiteral("Panel_Settings_Mask_Rendertarget"));
    auto* formatsGrid = new QGridLayout(Panel_Settings_Mask_Rendertarget);
    formatsGrid->setContentsMargins(0, 0, 0, 0);
    // The last argument selects the mask's set of format lists, and cell 0 lets them start in the
    // upper left corner of this grid.
    CreateRendertargetFormats(Panel_Settings_Mask_Rendertarget, formatsGrid, 0, true);
    l->addWidget(Panel_Settings_Mask_Rendertarget);
    l->addStretch(1);
    TabSheet_LoadImage_Mask_1->layout()->addWidget(Panel_LoadImage_MaskData);
    // The signal belongs to the editor's main tabs, so the handler is called for other pages too
    // and has to sort those out itself.
    connect(PageControl_Editor, &QTabWidget::currentChanged, this, [this] { PageControl_LoadObject_ObjectDataSettingsChange(); });
}

// Brings the shared panel to the mask page that was opened. The steps depend on their order: old
// apply ticks go, the new slot is chosen, the panel moves, and then the refresh fills it from that
// slot.
void TForm_QuovantaObjectLoadObjectCommandEditor::PageControl_LoadObject_ObjectDataSettingsChange() {
    QWidget* page = PageControl_Editor->currentWidget();
    if (page != TabSheet_LoadImage_Mask_1 && page != TabSheet_LoadImage_Mask_2)
        return;
    // The apply choice never carries over from one mask to the other.
    for (const char* name : LoadPagesMaskApplyBoxes)
        if (QCheckBox* b = Panel_LoadImage_MaskData->findChild<QCheckBox*>(QLatin1String(name)))
            b->setChecked(false);
    // Set before the refresh, since the show methods and the panel's handlers take their slot from
    // it. With the old number in place the second page would show and edit the first mask.
    Copy.MaskStage = page == TabSheet_LoadImage_Mask_2 ? 2 : 1;
    // Adding a widget to a layout on another page makes that page its new parent and takes it out
    // of its former place. Nothing has to be created or deleted, and the test skips the move when
    // the panel is already there.
    if (Panel_LoadImage_MaskData->parentWidget() != page)
        page->layout()->addWidget(Panel_LoadImage_MaskData);
    Force_Alles_Anzeigen();
}

// Turns the clicked box into the slot's two flags. Kind 1 gives video true and render target
// false, kind 2 the reverse, and kind 0 clears both, which is how an image file is told. The two
// flags can therefore not both be set from here.
void TForm_QuovantaObjectLoadObjectCommandEditor::MaskTypeClick(int32_t Kind) {
    if (FShowing)
        return;
    TQuovantaObjectLoadObject_ImageSlot& slot = Copy.New_ImageData[size_t(Copy.MaskStage)];
    slot.VideoPlayback = Kind == 1;
    slot.RenderTarget = Kind == 2;
    // A video or render target keeps one mipmap and no compression. Going back to an image file
    // leaves those values as they are and does not bring the earlier ones back.
    if (Kind != 0) {
        slot.ImageMipmapCount = 1;
        slot.UseTextureCompression = false;
    }
    // Works on the slots in Copy, so it must come after the flags above have been changed. Before
    // them it would see the former kind of the mask.
    LoadObjectStreamVideoFromSlots(Copy);
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Edit_MaskfileExit() {
    const QString text = Edit_Maskfile->text().trimmed();
    // A name that is no image file is left in the edit and not taken.
    if (IsValidImageFileName(text, false)) {
        Copy.New_ImageData[size_t(Copy.MaskStage)].ImageInfos.RGBFileName = text;
        Force_Alles_Anzeigen();
    }
}

// An index below zero means that nothing is selected, and is not stored as a size.
void TForm_QuovantaObjectLoadObjectCommandEditor::ComboBox_MaskSizeChange() {
    if (FShowing || ComboBox_MaskSize->currentIndex() < 0)
        return;
    Copy.New_ImageData[size_t(Copy.MaskStage)].ImageTextureSize_Index = ComboBox_MaskSize->currentIndex();
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateMaskPanelMore(QVBoxLayout* Layout) {
    // The panel serves as the root of the searches below, so a group of the same name on another
    // page cannot be picked up by mistake.
    QWidget* panel = Panel_LoadImage_MaskData;
    // The render target of the mask may take the image texture's size.
    if (QGroupBox* type = panel->findChild<QGroupBox*>(QStringLiteral("GroupBox_MaskType")))
        if (auto* grid = qobject_cast<QGridLayout*>(type->layout())) {
            // Made only when the group and its grid are found. The connects further down and
            // ShowMaskPanelMore use the box without a test, so the group names searched here must
            // stay equal to those given in CreateMaskPages. The same holds for the other controls
            // added in this way.
            CheckBox_MaskTextureHasImageTexSize = loadobjecteditor::LoadCheck(
                QStringLiteral("CheckBox_MaskTextureHasImageTexSize"), QStringLiteral("Image-texture size"), type);
            // Column 3 is the first free one, as CreateKindBoxes fills columns 0 to 2.
            grid->addWidget(CheckBox_MaskTextureHasImageTexSize, 0, 3);
        }
    // The free size below the size list, the smallest mipmap below the count.
    if (QGroupBox* size = panel->findChild<QGroupBox*>(QStringLiteral("GroupBox_MaskSize")))
        if (auto* grid = qobject_cast<QGridLayout*>(size->layout())) {
            QGridLayout* free = nullptr;
            QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox23"), QStringLiteral("Free size (if width + height > 0)"),
                                                       size, free);
            MouseUpDownEdit_MaskSize_X = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_MaskSize_X"), g);
            MouseUpDownEdit_MaskSize_Y = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_MaskSize_Y"), g);
            free->addWidget(new QLabel(QStringLiteral("Width"), g), 0, 0);
            free->addWidget(MouseUpDownEdit_MaskSize_X, 0, 1);
            free->addWidget(new QLabel(QStringLiteral("Height"), g), 0, 2);
            free->addWidget(MouseUpDownEdit_MaskSize_Y, 0, 3);
            // Row 1 lies below the size combo in row 0 of the same grid.
            grid->addWidget(g, 1, 0);
        }
    if (QGroupBox* mips = panel->findChild<QGroupBox*>(QStringLiteral("GroupBox_MipmapLevels_Mask")))
        if (auto* grid = qobject_cast<QGridLayout*>(mips->layout())) {
            // The text is a placeholder until the first show pass replaces it with
            // LoadObjectMipmapInfo's result.
            Label_MaskMipmapInfos = new QLabel(QStringLiteral("MIPS"), mips);
            Label_MaskMipmapInfos->setObjectName(QStringLiteral("Label_MaskMipmapInfos"));
            Label_MaskMipmapInfos->setToolTip(QStringLiteral("Size of the smallest created mipmap"));
            grid->addWidget(Label_MaskMipmapInfos, 1, 0);
        }
    if (QGroupBox* alpha = panel->findChild<QGroupBox*>(QStringLiteral("GroupBox_MaskAlphaChannel")))
        if (auto* grid = qobject_cast<QGridLayout*>(alpha->layout())) {
            CheckBox_MaskAlphaZeroIfNeighborPixelZero =
                loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_MaskAlphaZeroIfNeighborPixelZero"),
                                            QStringLiteral("A = 0 if neighbor-color 0"), alpha);
            grid->addWidget(CheckBox_MaskAlphaZeroIfNeighborPixelZero, 1, 0);
        }
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("Panel_MaskAspectRatioType"), QStringLiteral("Aspect ratio"), panel,
                                               grid, QStringLiteral("CheckBox_Selected_MaskAspectRatio"), 3);
    RadioGroup_MaskAspectRatio = new QButtonGroup(g);
    RadioGroup_MaskAspectRatio->setObjectName(QStringLiteral("RadioGroup_MaskAspectRatio"));
    // An entry's position is its button id and is stored as ImageAspectRatioType. The user defined
    // ratio is type 4 for a mask but 3 for the image, whose list has no "fit to image", so numbers
    // of the two lists must not be mixed.
    const char* const aspects[] = {"unchanged (original)", "fit to image", "fit to base aspect ratio", "quadratic",
                                   "user defined:"};
    for (int i = 0; i < 5; ++i) {
        auto* r = new QRadioButton(QLatin1String(aspects[i]), g);
        r->setObjectName(QStringLiteral("RadioButton_MaskAspectRatio%1").arg(i));
        RadioGroup_MaskAspectRatio->addButton(r, i);
        // Three to a row: ids 0 to 2 fill row 0, ids 3 and 4 the first two cells of row 1. The
        // cell left over, row 1 column 2, takes the ratio's edit right beside "user defined:".
        grid->addWidget(r, i / 3, i % 3);
    }
    MouseUpDownEdit_MaskAspectRatio = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_MaskAspectRatio"), g);
    MouseUpDownEdit_MaskAspectRatio->setToolTip(QStringLiteral("User defined image aspect-ratio"));
    grid->addWidget(MouseUpDownEdit_MaskAspectRatio, 1, 2);
    Layout->addWidget(g);
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MaskAlphaFile"), QStringLiteral("Alpha-file"), panel, grid,
                                    QStringLiteral("CheckBox_Selected_MaskAlphaSourcefile"), 2);
    QPushButton* browse = loadobjecteditor::LoadFileEdit(g, grid, QStringLiteral("Edit_MaskAlphafile"),
                                                         QStringLiteral("Button_MaskAlphafileBrowse"), Edit_MaskAlphafile);
    CheckBox_MaskAlphafileModulateWithRGB =
        loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_MaskAlphafileModulateWithRGB"), QStringLiteral("Modulate with mask-RGB"),
                                    g, QStringLiteral("Mix the alpha-image into the mask"));
    grid->addWidget(CheckBox_MaskAlphafileModulateWithRGB, 1, 0, 1, 2);
    Layout->addWidget(g);

    // Looks the slot up at the time of the event and not when the handlers are connected, so one
    // set of handlers serves both masks. The clamp keeps the index at 1 or 2: a MaskStage of 0
    // gives slot 1, so the image's slot 0 is not written from this panel.
    const auto slot = [this]() -> TQuovantaObjectLoadObject_ImageSlot& {
        return Copy.New_ImageData[size_t(std::clamp(Copy.MaskStage, 1, 2))];
    };
    connect(CheckBox_MaskTextureHasImageTexSize, &QCheckBox::clicked, this, [this](bool On) {
        if (!FShowing)
            Copy.New_MaskRenderTargetHasImageTexSize[size_t(std::clamp(Copy.MaskStage, 1, 2))] = On;
    });
    // Both size edits share one method, and the flag tells which of the two values was typed.
    connect(MouseUpDownEdit_MaskSize_X, &QLineEdit::editingFinished, this, [this] { MaskSizeExit(true); });
    connect(MouseUpDownEdit_MaskSize_Y, &QLineEdit::editingFinished, this, [this] { MaskSizeExit(false); });
    // idClicked reports clicks by the user. Checking a button from code in ShowMaskPanelMore does
    // not lead here.
    connect(RadioGroup_MaskAspectRatio, &QButtonGroup::idClicked, this, [this, slot](int Id) {
        if (FShowing)
            return;
        slot().ImageAspectRatioType = uint8_t(Id);
        Force_Alles_Anzeigen();
    });
    connect(MouseUpDownEdit_MaskAspectRatio, &QLineEdit::editingFinished, this, [this, slot] {
        // A text that is no number gives 1.
        if (!FShowing)
            slot().ImageAspectRatio = LoadObjectEditorFloat(MouseUpDownEdit_MaskAspectRatio->text(), 1.0f);
        Force_Alles_Anzeigen();
    });
    connect(CheckBox_MaskAlphaZeroIfNeighborPixelZero, &QCheckBox::clicked, this, [this, slot](bool On) {
        if (!FShowing)
            slot().ImageInfos.ImageAlphaZeroIfNeighborPixelZero = On;
    });
    connect(CheckBox_MaskAlphafileModulateWithRGB, &QCheckBox::clicked, this, [this, slot](bool On) {
        if (!FShowing)
            slot().ImageInfos.ModulateAlphaImageWithRGB = On;
    });
    connect(Edit_MaskAlphafile, &QLineEdit::editingFinished, this, [this] { Edit_MaskAlphafileExit(); });
    RegisterFileDropEdit(Edit_MaskAlphafile, [this] { Edit_MaskAlphafileExit(); });
    connect(browse, &QPushButton::clicked, this, [this] { Button_MaskAlphafileBrowseClick(); });
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Button_BrowseMaskFileClick() {
    // A reference into Copy, so the name is changed in the slot that was current when the button
    // was pressed.
    TQuovantaObjectLoadObject_ImageSlot& slot = Copy.New_ImageData[size_t(std::clamp(Copy.MaskStage, 1, 2))];
    const QString chosen = OpenImageDialog ? OpenImageDialog(slot.ImageInfos.RGBFileName) : QString();
    // The chosen name must be a picture's, as a typed one.
    if (chosen.isEmpty() || !IsValidImageFileName(chosen, false))
        return;
    // Goes straight to the slot, without passing through the edit. The refresh then puts the name
    // into the edit if that does not have the focus.
    slot.ImageInfos.RGBFileName = chosen;
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Edit_MaskAlphafileExit() {
    const QString text = Edit_MaskAlphafile->text().trimmed();
    // A name that is no image file is left in the edit and not taken.
    if (FShowing || !IsValidImageFileName(text, false))
        return;
    Copy.New_ImageData[size_t(std::clamp(Copy.MaskStage, 1, 2))].ImageInfos.AlphaFileName = text;
    Force_Alles_Anzeigen();
}

// Takes the chosen path into the slot's AlphaFileName. An empty result, from a cancelled dialog or
// a missing OpenImageDialog, leaves the name as it was.
void TForm_QuovantaObjectLoadObjectCommandEditor::Button_MaskAlphafileBrowseClick() {
    TZRL_BitmapProperties& infos = Copy.New_ImageData[size_t(std::clamp(Copy.MaskStage, 1, 2))].ImageInfos;
    const QString chosen = OpenImageDialog ? OpenImageDialog(infos.AlphaFileName) : QString();
    if (chosen.isEmpty())
        return;
    infos.AlphaFileName = chosen;
    Force_Alles_Anzeigen();
}

// Stores one side of the mask's free size. The text has to be a whole number: "512" is taken,
// while "512px" or "12.5" makes toInt fail and keeps the stored value. No range is tested here.
void TForm_QuovantaObjectLoadObjectCommandEditor::MaskSizeExit(bool Width) {
    if (FShowing)
        return;
    TQuovantaObjectLoadObject_ImageSlot& slot = Copy.New_ImageData[size_t(std::clamp(Copy.MaskStage, 1, 2))];
    bool ok = false;
    const int v = (Width ? MouseUpDownEdit_MaskSize_X : MouseUpDownEdit_MaskSize_Y)->text().trimmed().toInt(&ok);
    if (ok)
        (Width ? slot.ImageTextureSizeX : slot.ImageTextureSizeY) = v;
    // Also follows a failed number, so the edit is set back to the stored size once it has lost
    // the focus.
    Force_Alles_Anzeigen();
}

// Fills the controls that CreateMaskPanelMore adds from the slot MaskStage names. ShowMorePages
// calls it after the size combo and the mipmap count are set, since the label below reads those
// two controls.
void TForm_QuovantaObjectLoadObjectCommandEditor::ShowMaskPanelMore() {
    const TQuovantaObjectLoadObject_ImageSlot& mask = Copy.New_ImageData[size_t(std::clamp(Copy.MaskStage, 1, 2))];
    // Leaves alone an edit that is being typed in, and one that already shows the text. setText
    // does not raise editingFinished, the signal the edits' handlers are connected to, so no
    // blocker is needed here.
    const auto show = [](QLineEdit* Edit, const QString& Text) {
        if (!Edit->hasFocus() && Edit->text() != Text)
            Edit->setText(Text);
    };
    loadobjecteditor::LoadShowCheck(CheckBox_MaskTextureHasImageTexSize,
                                    Copy.New_MaskRenderTargetHasImageTexSize[size_t(std::clamp(Copy.MaskStage, 1, 2))]);
    // The box makes sense for a render target alone, so it is hidden for an image file or a video.
    // The value in Copy stays as it is while hidden.
    CheckBox_MaskTextureHasImageTexSize->setVisible(mask.RenderTarget && !mask.VideoPlayback);
    show(MouseUpDownEdit_MaskSize_X, QString::number(mask.ImageTextureSizeX));
    show(MouseUpDownEdit_MaskSize_Y, QString::number(mask.ImageTextureSizeY));
    // Takes size and count from the controls and not from the slot. The spin box may have limited
    // the count to its maximum, and the label then describes what the user sees.
    Label_MaskMipmapInfos->setText(LoadObjectMipmapInfo(ComboBox_MaskSize->currentIndex(), SpinEdit_MaskMipmapCount->value()));
    // A type without a button gives null and leaves the present choice standing. Types 0 to 4 have
    // buttons here.
    if (QAbstractButton* b = RadioGroup_MaskAspectRatio->button(mask.ImageAspectRatioType); b && !b->hasFocus()) {
        const QSignalBlocker block(RadioGroup_MaskAspectRatio);
        b->setChecked(true);
    }
    // Type 4 is "user defined:", the one choice that uses a typed ratio.
    MouseUpDownEdit_MaskAspectRatio->setEnabled(mask.ImageAspectRatioType == 4);
    // Seven significant digits are shown, about the precision of a float. A ratio of 4/3 appears
    // as 1.333333 and not with the digits that the conversion to double would add.
    show(MouseUpDownEdit_MaskAspectRatio, QString::number(double(mask.ImageAspectRatio), 'g', 7));
    loadobjecteditor::LoadShowCheck(CheckBox_MaskAlphaZeroIfNeighborPixelZero, mask.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
    show(Edit_MaskAlphafile, mask.ImageInfos.AlphaFileName);
    loadobjecteditor::LoadShowCheck(CheckBox_MaskAlphafileModulateWithRGB, mask.ImageInfos.ModulateAlphaImageWithRGB);
}

// Makes the three boxes of a slot's kind and hands them back through pointers to the form's
// members. The caller supplies names and a click method, so the same code can serve more than one
// group of boxes; a member pointer handed in must point to an existing variable.
void TForm_QuovantaObjectLoadObjectCommandEditor::CreateKindBoxes(QGridLayout* Grid, QWidget* Group,
                                                                  const std::array<const char*, 3>& Names,
                                                                  const std::array<QCheckBox**, 3>& Boxes,
                                                                  void (TForm_QuovantaObjectLoadObjectCommandEditor::*Click)(int32_t)) {
    // The position of a caption is the kind number that Click receives, so the order must match
    // the handler's reading of 0, 1 and 2.
    static const char* const Captions[] = {"Imagefile", "Videostream", "Rendertarget"};
    for (int32_t k = 0; k < 3; ++k) {
        QCheckBox* b = loadobjecteditor::LoadCheck(QLatin1String(Names[size_t(k)]), QLatin1String(Captions[k]), Group);
        *Boxes[size_t(k)] = b;
        Grid->addWidget(b, 0, k);
        // k and Click are captured by value, as both are gone when the click comes. The call goes
        // through the member pointer on this form.
        connect(b, &QCheckBox::clicked, this, [this, Click, k] { (this->*Click)(k); });
    }
}

// ----- streamingMEDIA: the channel mixer -----

namespace {

// A page of one of the pages' own page controls; a Scrolled page scrolls
// its groups when the window is low.
QVBoxLayout* LoadPagesSubPage(QTabWidget* Pages, const QString& Name, const QString& Caption, bool Scrolled = false) {
    // The layout returned at the end sits on this widget in both cases, so a caller gets the page
    // with parentWidget() and uses it as the parent of its groups.
    auto* page = new QWidget(Pages);
    page->setObjectName(Name);
    // Without scrolling the page itself is the tab, and the tab control's indexOf finds it
    // directly.
    if (!Scrolled) {
        Pages->addTab(page, Caption);
        return new QVBoxLayout(page);
    }
    // Here the scroll area is the tab and the page lies inside it. The page keeps the plain name
    // and the area gets the ending _Scroll, so a search by name still ends at the page, whereas
    // indexOf on the tab control needs the area.
    auto* scroll = new QScrollArea(Pages);
    scroll->setObjectName(Name + QStringLiteral("_Scroll"));
    // Lets the page grow with the visible area. Without it the page would keep its own size and
    // not use the width of a wide window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    Pages->addTab(scroll, Caption);
    return new QVBoxLayout(page);
}

// A time or number edit with its label in row Row of Grid.
TMouseUpDownEdit* StreamingField(QGridLayout* Grid, int Row, int Column, const QString& Name, const QString& Caption,
                                 QWidget* Parent) {
    // An empty caption makes no label, yet the edit still goes one column to the right of Column.
    TMouseUpDownEdit* e = SceneEditorValueField(Name, Parent);
    if (!Caption.isEmpty())
        Grid->addWidget(new QLabel(Caption, Parent), Row, Column);
    Grid->addWidget(e, Row, Column + 1);
    return e;
}

QSpinBox* StreamingSpin(const QString& Name, int Min, int Max, QWidget* Parent) {
    auto* e = new QSpinBox(Parent);
    e->setObjectName(Name);
    e->setRange(Min, Max);
    return e;
}

// Writes a text only when it differs and the user is not in the edit. Setting an equal text would
// needlessly put the cursor at the end, and the blocker keeps textChanged from reaching listeners.
void StreamingShowText(QLineEdit* Edit, const QString& Text) {
    if (!Edit->hasFocus() && Edit->text() != Text) {
        const QSignalBlocker block(Edit);
        Edit->setText(Text);
    }
}

// The spin box counterpart. The blocker matters more here: setValue raises valueChanged, to which
// the pages' storing handlers are connected, and the preset handler calls this outside a show
// pass, where FShowing does not hold them back.
void StreamingShowValue(QSpinBox* Edit, int Value) {
    if (!Edit->hasFocus() && Edit->value() != Value) {
        const QSignalBlocker block(Edit);
        Edit->setValue(Value);
    }
}

} // namespace

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateStreamingPage() {
    QVBoxLayout* layout = AddPage(QStringLiteral("streamingMEDIA"), TabSheet_StreamingMediaSettings);
    TabSheet_StreamingMediaSettings->setObjectName(QStringLiteral("TabSheet_StreamingMediaSettings"));
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_ObjectType"), QStringLiteral("streaming"),
                                               TabSheet_StreamingMediaSettings, grid,
                                               QStringLiteral("CheckBox_Selected_streamingType"), 3);
    CheckBox_StreamingMedia_PlayVideo = loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_StreamingMedia_PlayVideo"), QStringLiteral("Video"), g);
    CheckBox_StreamingMedia_PlayAudio = loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_StreamingMedia_PlayAudio"), QStringLiteral("Audio"), g);
    CheckBox_StreamingMedia_PlayAudio->setToolTip(QStringLiteral("stream Audio"));
    ComboBox_streaminMedia_SourceType = LoadPagesCombo(QStringLiteral("ComboBox_streaminMedia_SourceType"), g);
    // The index is stored as SourceType, so the order of the two entries carries the meaning.
    // ShowStreamingPage enables the file's edits only for the file type.
    ComboBox_streaminMedia_SourceType->addItems({QStringLiteral("Media file"), QStringLiteral("Live capture")});
    grid->addWidget(CheckBox_StreamingMedia_PlayVideo, 0, 0);
    grid->addWidget(CheckBox_StreamingMedia_PlayAudio, 0, 1);
    grid->addWidget(ComboBox_streaminMedia_SourceType, 0, 2);
    layout->addWidget(g);
    connect(CheckBox_StreamingMedia_PlayVideo, &QCheckBox::clicked, this, [this] { CheckBox_StreamingMedia_PlayVideoClick(); });
    connect(CheckBox_StreamingMedia_PlayAudio, &QCheckBox::clicked, this, [this] { CheckBox_StreamingMedia_PlayAudioClick(); });
    connect(ComboBox_streaminMedia_SourceType, &QComboBox::activated, this, [this] { ComboBox_streaminMedia_SourceTypeChange(); });

    PageControl_streamingMEDIA_Settings = new QTabWidget(TabSheet_StreamingMediaSettings);
    PageControl_streamingMEDIA_Settings->setObjectName(QStringLiteral("PageControl_streamingMEDIA_Settings"));
    layout->addWidget(PageControl_streamingMEDIA_Settings, 1);
    QTabWidget* pages = PageControl_streamingMEDIA_Settings;

    // Audio: the channel mixer and the master volume.
    QVBoxLayout* l = LoadPagesSubPage(pages, QStringLiteral("TabSheet_streamingMediaFile_Audio"), QStringLiteral("Audio"));
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_AudioChannelMixer"), QStringLiteral("Channel mixer"),
                                    l->parentWidget(), grid);
    // Rows are the inputs and columns the outputs, the same order as Factor[Row][Column], so a
    // cell's position can be used on the matrix without turning it.
    StringGrid_AudioChannelMixer = new QTableWidget(LoadPagesMixerSize, LoadPagesMixerSize, g);
    StringGrid_AudioChannelMixer->setObjectName(QStringLiteral("StringGrid_AudioChannelMixer"));
    QStringList inputs, outputs;
    for (int i = 0; i < LoadPagesMixerSize; ++i) {
        inputs << QStringLiteral("In %1").arg(i);
        outputs << QStringLiteral("Out %1").arg(i);
    }
    StringGrid_AudioChannelMixer->setVerticalHeaderLabels(inputs);
    StringGrid_AudioChannelMixer->setHorizontalHeaderLabels(outputs);
    // Wide enough for a two-digit output caption plus 12 pixels, so that the square grid stays
    // narrow.
    StringGrid_AudioChannelMixer->horizontalHeader()->setDefaultSectionSize(
        StringGrid_AudioChannelMixer->fontMetrics().horizontalAdvance(QStringLiteral("Out 10")) + 12);
    auto* oneToOne = new QPushButton(QStringLiteral("1:1"), g);
    oneToOne->setObjectName(QStringLiteral("SpeedButton_AudioChannelMixer_OneToOne"));
    auto* downmix = new QPushButton(QStringLiteral("Stereo downmix"), g);
    downmix->setObjectName(QStringLiteral("SpeedButton_AudioChannelMixer_DownMix_Stereo_Default"));
    grid->addWidget(StringGrid_AudioChannelMixer, 0, 0, 4, 1);
    grid->addWidget(SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_AudioChannelMixer"), g), 0, 1,
                    Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(oneToOne, 1, 1);
    grid->addWidget(downmix, 2, 1);
    l->addWidget(g, 1);
    connect(oneToOne, &QPushButton::clicked, this, [this] { SpeedButton_AudioChannelMixer_OneToOneClick(); });
    connect(downmix, &QPushButton::clicked, this, [this] { SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick(); });
    // itemChanged is raised for changes from code too. The test of FShowing here and the blocker
    // in ShowMixerGrid both keep shown factors from being parsed back from their rounded text.
    connect(StringGrid_AudioChannelMixer, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        if (!FShowing)
            StringGrid_AudioChannelMixerSetEditText(Item->column(), Item->row(), Item->text());
    });
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox1"), QStringLiteral("Volume"), l->parentWidget(), grid,
                                    QStringLiteral("CheckBox_Selected_StreamingMedia_AudioMasterVolume"), 1);
    g->setToolTip(QStringLiteral("Master volume (for all used waveplayers)"));
    // Column -1 with an empty caption is deliberate: StreamingField puts the edit at Column + 1,
    // which is column 0, and makes no label.
    MouseUpDownEdit_StreamingMedia_AudioMasterVolume =
        StreamingField(grid, 0, -1, QStringLiteral("MouseUpDownEdit_StreamingMedia_AudioMasterVolume"), QString(), g);
    l->addWidget(g);
    connect(MouseUpDownEdit_StreamingMedia_AudioMasterVolume, &QLineEdit::editingFinished, this,
            [this] { MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit(); });

    // Video: the multibuffer engine.
    l = LoadPagesSubPage(pages, QStringLiteral("TabSheet_streamingMEDIA_VideoSettings"), QStringLiteral("Video"));
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_streamingMEDIA_Engine_Video"), QStringLiteral("Video engine"),
                                    l->parentWidget(), grid, QStringLiteral("CheckBox_Selected_streamingMEDIA_Engine_Video"), 2);
    CheckBox_streamingMEDIA_Multibuffer_Enable =
        loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_streamingMEDIA_Multibuffer_Enable"), QStringLiteral("Use multibuffer engine"), g);
    CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings = loadobjecteditor::LoadCheck(
        QStringLiteral("CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings"), QStringLiteral("Use project´s settings"), g);
    // Up to 3,600,000 ms, which is one hour. The limit applies to the total length and the step
    // alike.
    SpinEdit_VideoMultibufferEngine_BufferTotalLength =
        StreamingSpin(QStringLiteral("SpinEdit_VideoMultibufferEngine_BufferTotalLength"), 0, 3600000, g);
    SpinEdit_VideoMultibufferEngine_BufferTotalLength->setToolTip(
        QStringLiteral("The overall maximum size of the buffer (may cost lots!! of RAM)"));
    SpinEdit_VideoMultibufferEngine_BufferStepOffset =
        StreamingSpin(QStringLiteral("SpinEdit_VideoMultibufferEngine_BufferStepOffset"), 0, 3600000, g);
    SpinEdit_VideoMultibufferEngine_BufferStepOffset->setToolTip(QStringLiteral("The step-length for backwards-playing"));
    ComboBox_VideoMultibufferEngine_Technique = LoadPagesCombo(QStringLiteral("ComboBox_VideoMultibufferEngine_Technique"), g);
    // The chosen index is stored as FrameBlendingTechnique as it stands, so the names must stay in
    // the order of those numbers.
    ComboBox_VideoMultibufferEngine_Technique->addItems(LoadObjectFrameBlendingNames());
    grid->addWidget(CheckBox_streamingMEDIA_Multibuffer_Enable, 0, 0, 1, 2);
    grid->addWidget(CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings, 1, 0, 1, 2);
    grid->addWidget(SpinEdit_VideoMultibufferEngine_BufferTotalLength, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("ms Total buffersize"), g), 2, 1);
    grid->addWidget(SpinEdit_VideoMultibufferEngine_BufferStepOffset, 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("ms Step length"), g), 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("frame blending technique"), g), 4, 0);
    grid->addWidget(ComboBox_VideoMultibufferEngine_Technique, 4, 1);
    ComboBox_VideoMultibufferEngine_Presets = LoadPagesCombo(QStringLiteral("ComboBox_VideoMultibufferEngine_Presets"), g);
    // The preset's position is handed to MultibufferPresetValues, which has to know the entries in
    // the same order as these texts.
    ComboBox_VideoMultibufferEngine_Presets->addItems(MultibufferPresetTexts());
    grid->addWidget(new QLabel(QStringLiteral("Presets:"), g), 5, 0);
    grid->addWidget(ComboBox_VideoMultibufferEngine_Presets, 5, 1);
    connect(ComboBox_VideoMultibufferEngine_Presets, &QComboBox::activated, this,
            [this] { ComboBox_VideoMultibufferEngine_PresetsClick(); });
    l->addWidget(g);
    l->addStretch(1);
    // No test of FShowing is needed for a clicked signal, as setChecked from a show pass does not
    // raise it.
    connect(CheckBox_streamingMEDIA_Multibuffer_Enable, &QCheckBox::clicked, this, [this](bool On) {
        Copy.New_VideoEngine.On = On;
        Force_Alles_Anzeigen();
    });
    // The refresh is what disables or enables the engine's own controls, since ShowStreamingPage
    // decides that from this flag.
    connect(CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings, &QCheckBox::clicked, this, [this](bool On) {
        Copy.New_VideoEngine.UseGlobalSettings = On;
        Force_Alles_Anzeigen();
    });
    // Lengths are typed in ms and kept in 100-ns units.
    connect(SpinEdit_VideoMultibufferEngine_BufferTotalLength, &QSpinBox::valueChanged, this, [this](int Ms) {
        // The factor turns ms into 100-ns units. Ms is widened to 64 bits before the
        // multiplication, because the largest entry gives 3,600,000 * 10,000 = 36,000,000,000, far
        // more than an int can hold.
        if (!FShowing)
            Copy.New_VideoEngine.BufferLengthTotal = int64_t(Ms) * 10000;
    });
    connect(SpinEdit_VideoMultibufferEngine_BufferStepOffset, &QSpinBox::valueChanged, this, [this](int Ms) {
        if (!FShowing)
            Copy.New_VideoEngine.BufferOffset = int64_t(Ms) * 10000;
    });
    connect(ComboBox_VideoMultibufferEngine_Technique, &QComboBox::activated, this,
            [this](int Index) { Copy.New_VideoEngine.FrameBlendingTechnique = Index; });

    // File: the media file.
    l = LoadPagesSubPage(pages, QStringLiteral("TabSheet_streamingMEDIA_MediaFile_File"), QStringLiteral("File"));
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_StreaminMediaSource_FileName"), QStringLiteral("Filename"),
                                    l->parentWidget(), grid, QStringLiteral("CheckBox_Selected_StreamingMedia_Source_File"), 2);
    Edit_StreamingMediaSource_File = new QLineEdit(g);
    Edit_StreamingMediaSource_File->setObjectName(QStringLiteral("Edit_StreamingMediaSource_File"));
    auto* browse = new QPushButton(QStringLiteral("..."), g);
    browse->setObjectName(QStringLiteral("Button_StreamingMediaSource_File_Browse"));
    grid->addWidget(Edit_StreamingMediaSource_File, 0, 0);
    grid->addWidget(browse, 0, 1);
    grid->setColumnStretch(0, 1);
    l->addWidget(g);
    // The file's positions, rate and start offset.
    g = loadobjecteditor::LoadGroup(QStringLiteral("Panel_StreamingMedia_Settings_Common"), QStringLiteral("Media file"), l->parentWidget(), grid);
    // These four edits are not connected here. The loop at the end of the method connects them
    // together with the edits of the playback page.
    MouseUpDownEdit_StreamingMedia_PlayfromPosition = StreamingField(
        grid, 0, 0, QStringLiteral("MouseUpDownEdit_StreamingMedia_PlayfromPosition"), QStringLiteral("START at (Play file from)"), g);
    MouseUpDownEdit_StreamingMedia_PlayToPosition = StreamingField(
        grid, 1, 0, QStringLiteral("MouseUpDownEdit_StreamingMedia_PlayToPosition"), QStringLiteral("STOP playback at"), g);
    MouseUpDownEdit_StreamingMedia_PlaybackRate = StreamingField(
        grid, 2, 0, QStringLiteral("MouseUpDownEdit_StreamingMedia_PlaybackRate"), QStringLiteral("Playback rate"), g);
    MouseUpDownEdit_StreamingMedia_StartOffsetTime = StreamingField(
        grid, 3, 0, QStringLiteral("MouseUpDownEdit_StreamingMedia_StartOffsetTime"), QStringLiteral("START offset/delay"), g);
    grid->addWidget(SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_StreamingMedia_PlayfromPosition"), g), 0, 2);
    grid->addWidget(SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_StreamingMedia_PlayToPosition"), g), 1, 2);
    grid->addWidget(SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_StreamingMedia_PlaybackRate"), g), 2, 2);
    grid->addWidget(SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_StreamingMedia_StartOffsetTime"), g), 3, 2);
    l->addWidget(g);
    l->addStretch(1);
    connect(Edit_StreamingMediaSource_File, &QLineEdit::editingFinished, this, [this] { Edit_StreamingMediaSource_FileExit(); });
    Edit_StreamingMediaSource_File->setToolTip(
        QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here..."));
    // Dropped files use the same handler as typed text, which ignores a name that equals the
    // stored one.
    RegisterFileDropEdit(Edit_StreamingMediaSource_File, [this] { Edit_StreamingMediaSource_FileExit(); });
    // The choice is written to Copy directly, and the refresh shows it in the edit. Cancelling
    // gives an empty name and changes nothing.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open a streaming media file..."),
                                                          Copy.New_MediaSource.SourceName);
        if (!file.isEmpty()) {
            Copy.New_MediaSource.SourceName = file;
            Force_Alles_Anzeigen();
        }
    });

    // Playback: clock, loop and fades.
    l = LoadPagesSubPage(pages, QStringLiteral("TabSheet_streamingMEDIA_MediaFile_Playback"), QStringLiteral("Playback"), true);
    // The widget inside the scroll area. Taking the area itself as parent would put the group
    // outside the scrolled layout.
    QWidget* pb = l->parentWidget();
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_streamingMEDIA_Clock"), QStringLiteral("Synchronization / Loop"), pb,
                                    grid, QStringLiteral("CheckBox_Selected_streamingMEDIA_Clock"), 4);
    CheckBox_streaminMEDIA_Synctype_Live =
        loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_streaminMEDIA_Synctype_Live"), QStringLiteral("Live (Sync. to own clock)"), g);
    CheckBox_streaminMEDIA_Synctype_Live->setToolTip(
        QStringLiteral("If checked, stream is played in loss of synchronization to the project"));
    grid->addWidget(CheckBox_streaminMEDIA_Synctype_Live, 0, 0, 1, 3);
    MouseUpDownEdit_streamingMEDIA_LiveStream_Delay =
        StreamingField(grid, 1, 0, QStringLiteral("MouseUpDownEdit_streamingMEDIA_LiveStream_Delay"), QStringLiteral("Delay:"), g);
    MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset =
        StreamingField(grid, 2, 0, QStringLiteral("MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset"),
                       QStringLiteral("Duration offset:"), g);
    auto* offsetZero = new QPushButton(QStringLiteral("0"), g);
    offsetZero->setObjectName(QStringLiteral("SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToZero"));
    grid->addWidget(offsetZero, 2, 2);
    MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime = StreamingField(
        grid, 3, 0, QStringLiteral("MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime"), QStringLiteral("Crossfade:"), g);
    auto* crossZero = new QPushButton(QStringLiteral("0"), g);
    crossZero->setObjectName(QStringLiteral("SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToZero"));
    auto* crossFrame = new QPushButton(QStringLiteral("+1 frame"), g);
    crossFrame->setObjectName(QStringLiteral("SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToMinusOneFrame"));
    grid->addWidget(crossZero, 3, 2);
    grid->addWidget(crossFrame, 3, 3);
    SpinEdit_streaminMEDIA_Loop_NumLoops = StreamingSpin(QStringLiteral("SpinEdit_streaminMEDIA_Loop_NumLoops"), -1, 1000000, g);
    SpinEdit_streaminMEDIA_Loop_NumLoops->setToolTip(
        QStringLiteral("-1=loop forever, 0=don´t loop (play once), 1=one loop (play twice), ..."));
    grid->addWidget(SpinEdit_streaminMEDIA_Loop_NumLoops, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("time(s)"), g), 4, 2);
    CheckBox_streamingMEDIA_Start_TriggeredByCommand =
        loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_streamingMEDIA_Start_TriggeredByCommand"), QStringLiteral("Autostart"), g);
    CheckBox_streamingMEDIA_Start_TriggeredByCommand->setToolTip(
        QStringLiteral("Autostart starts the stream directly, otherwise a remote trigger-command does..."));
    grid->addWidget(CheckBox_streamingMEDIA_Start_TriggeredByCommand, 5, 0, 1, 2);
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN =
        StreamingField(grid, 6, 0, QStringLiteral("MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN"), QStringLiteral("Fade in:"), g);
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN->setToolTip(QStringLiteral("-1=always visible, 0=unvisible until start"));
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT =
        StreamingField(grid, 7, 0, QStringLiteral("MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT"), QStringLiteral("Fade out:"), g);
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT->setToolTip(QStringLiteral("-1=stay visible"));
    CheckBox_streamingMEDIA_KTRNETEnabled =
        loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_streamingMEDIA_KTRNETEnabled"), QStringLiteral("KTR-NET enabled"), g);
    CheckBox_streamingMEDIA_KTRNETEnabled->setToolTip(QStringLiteral("Allows to control this live-video by KTR-NET"));
    grid->addWidget(CheckBox_streamingMEDIA_KTRNETEnabled, 8, 0, 1, 3);
    pb->layout()->addWidget(g);
    l->addStretch(1);

    connect(CheckBox_streaminMEDIA_Synctype_Live, &QCheckBox::clicked, this, [this](bool On) {
        Copy.New_Playback.UseLiveClock = On;
        Force_Alles_Anzeigen();
    });
    // The number is stored as shown, with -1 for an endless loop. The refresh is within the test,
    // so a value written during a show pass neither stores nor refreshes.
    connect(SpinEdit_streaminMEDIA_Loop_NumLoops, &QSpinBox::valueChanged, this, [this](int Value) {
        if (!FShowing) {
            Copy.New_Playback.Loop_NumLoops = Value;
            Force_Alles_Anzeigen();
        }
    });
    // The box tells whether the stream starts by itself.
    connect(CheckBox_streamingMEDIA_Start_TriggeredByCommand, &QCheckBox::clicked, this,
            [this](bool On) { Copy.New_Playback.Start_TriggeredByCommand = !On; });
    connect(CheckBox_streamingMEDIA_KTRNETEnabled, &QCheckBox::clicked, this,
            [this](bool On) { Copy.New_Playback.LiveStreamShowInKTRNET = On; });
    // Writes zero to Copy and lets the refresh format it, so the edit shows zero in the same form
    // as other times.
    connect(offsetZero, &QPushButton::clicked, this, [this] {
        Copy.New_Playback.Loop_DurationOffset = 0;
        Force_Alles_Anzeigen();
    });
    connect(crossZero, &QPushButton::clicked, this, [this] {
        Copy.New_Playback.Loop_CrossfadeTime = 0;
        Force_Alles_Anzeigen();
    });
    connect(crossFrame, &QPushButton::clicked, this, [this] { SpeedButton_streamingMEDIA_Loop_CrossfadeTime_OneFrameClick(); });
    // Nine edits share one handler, which tells them apart by the pointer captured here. An edit
    // added to this list also needs its own branch in StreamingMediaTimeExit, otherwise its text
    // is parsed and then dropped.
    for (TMouseUpDownEdit* e :
         {MouseUpDownEdit_streamingMEDIA_LiveStream_Delay, MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset,
          MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime, MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN,
          MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT, MouseUpDownEdit_StreamingMedia_PlayfromPosition,
          MouseUpDownEdit_StreamingMedia_PlayToPosition, MouseUpDownEdit_StreamingMedia_PlaybackRate,
          MouseUpDownEdit_StreamingMedia_StartOffsetTime})
        connect(e, &QLineEdit::editingFinished, this, [this, e] { StreamingMediaTimeExit(e); });
}

// Copies a preset's two lengths into the engine settings. Nothing happens when
// MultibufferPresetValues knows no values for the index, which also covers an empty selection if
// it refuses -1.
void TForm_QuovantaObjectLoadObjectCommandEditor::ComboBox_VideoMultibufferEngine_PresetsClick() {
    int64_t total = 0, offset = 0;
    if (FShowing || !MultibufferPresetValues(ComboBox_VideoMultibufferEngine_Presets->currentIndex(), total, offset))
        return;
    // The preset's lengths in ms, kept in 100-ns units.
    Copy.New_VideoEngine.BufferLengthTotal = total * 10000;
    // A preset step of 40 ms is kept as 400,000 units.
    Copy.New_VideoEngine.BufferOffset = offset * 10000;
    // The spin boxes show ms, so they get the preset's numbers unconverted. Their signals are
    // blocked in the helper; otherwise each would store its value a second time.
    StreamingShowValue(SpinEdit_VideoMultibufferEngine_BufferTotalLength, int(total));
    StreamingShowValue(SpinEdit_VideoMultibufferEngine_BufferStepOffset, int(offset));
    Force_Alles_Anzeigen();
}

// Keeps the stream's video flag and the slots' playback flags consistent. Switching video off
// takes it from the slots, and switching it on makes sure that at least one slot plays it.
void TForm_QuovantaObjectLoadObjectCommandEditor::CheckBox_StreamingMedia_PlayVideoClick() {
    if (FShowing)
        return;
    const bool on = CheckBox_StreamingMedia_PlayVideo->isChecked();
    // Nothing to do when Copy already agrees with the box, so the slots are not touched without a
    // real change.
    if (on == Copy.New_MediaSource.StreamVideo)
        return;
    Copy.New_MediaSource.StreamVideo = on;
    auto& slots = Copy.New_ImageData;
    if (!on) {
        // Goes through the masks as well as the image, since any of them may have been the one
        // that plays the stream.
        for (TQuovantaObjectLoadObject_ImageSlot& slot : slots)
            slot.VideoPlayback = false;
    } else if (std::none_of(slots.begin(), slots.end(), [](const auto& Slot) { return Slot.VideoPlayback; })) {
        // A video stream needs a slot to play on: the image takes it.
        slots[0].VideoPlayback = true;
        // Video and render target exclude each other in a slot, as in MaskTypeClick, so the image
        // gives up being a render target. This branch is reached only if no slot plays video yet;
        // a mask that already does keeps it and the image stays unchanged.
        slots[0].RenderTarget = false;
    }
    Force_Alles_Anzeigen();
}

// Sound needs no slot, so unlike the video box this one only sets its flag and refreshes.
void TForm_QuovantaObjectLoadObjectCommandEditor::CheckBox_StreamingMedia_PlayAudioClick() {
    if (FShowing)
        return;
    Copy.New_MediaSource.StreamAudio = CheckBox_StreamingMedia_PlayAudio->isChecked();
    Force_Alles_Anzeigen();
}

// An index below zero stands for no selection and is not stored as a source type.
void TForm_QuovantaObjectLoadObjectCommandEditor::ComboBox_streaminMedia_SourceTypeChange() {
    const int type = ComboBox_streaminMedia_SourceType->currentIndex();
    if (FShowing || type < 0)
        return;
    Copy.New_MediaSource.SourceType = type;
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Edit_StreamingMediaSource_FileExit() {
    const QString text = Edit_StreamingMediaSource_File->text();
    // Compared without regard to case, so a name that differs from the stored one just in capitals
    // does not count as a change. "clip.AVI" typed over "clip.avi" keeps the stored spelling and
    // causes no refresh.
    if (text.compare(Copy.New_MediaSource.SourceName, Qt::CaseInsensitive) == 0)
        return;
    Copy.New_MediaSource.SourceName = text;
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit() {
    double& v = Copy.New_MediaSource.AudioMasterVolume;
    // The present volume is the fallback, so text that is no number leaves it in place. Parsing
    // works in float although the member is a double, hence the cast of the old value.
    v = LoadObjectEditorFloat(MouseUpDownEdit_StreamingMedia_AudioMasterVolume->text(), float(v));
    Force_Alles_Anzeigen();
}

// Stores the text of whichever of the nine edits was left. Positions are parsed into 100-ns units;
// playback times stay in them, while the file's positions are divided by 10,000 and kept in ms. A
// start at 1.5 s is parsed as 15,000,000 and stored as 1500, and fractions of a millisecond are
// dropped.
void TForm_QuovantaObjectLoadObjectCommandEditor::StreamingMediaTimeExit(TMouseUpDownEdit* Edit) {
    TLoadObjectPlayback& p = Copy.New_Playback;
    TLoadObjectMediaSource& m = Copy.New_MediaSource;
    // The rate is a plain factor and not a time, so it leaves the method before the position
    // parser sees it. Text that is no number keeps the old rate.
    if (Edit == MouseUpDownEdit_StreamingMedia_PlaybackRate) {
        m.PlaybackRate = LoadObjectEditorFloat(Edit->text(), float(m.PlaybackRate));
        Force_Alles_Anzeigen();
        return;
    }
    int64_t position = 0;
    // When the text cannot be read as a position, none of the values changes.
    if (StrToPosition(Edit->text(), position)) {
        // The delay is cut off at zero: a typed negative time becomes 0. The duration offset in
        // the next branch is stored as parsed, sign included.
        if (Edit == MouseUpDownEdit_streamingMEDIA_LiveStream_Delay)
            p.LiveStreamDelayTime = std::max<int64_t>(0, position);
        else if (Edit == MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset)
            p.Loop_DurationOffset = position;
        else if (Edit == MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime)
            p.Loop_CrossfadeTime = position;
        else if (Edit == MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN)
            p.LiveStreamFadeInTime = LoadObjectFadeTime(position);
        else if (Edit == MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT)
            p.LiveStreamFadeOutTime = LoadObjectFadeTime(position);
        // The file's positions are kept in milliseconds.
        else if (Edit == MouseUpDownEdit_StreamingMedia_PlayfromPosition)
            m.PlayFromPosMS = position / 10000;
        else if (Edit == MouseUpDownEdit_StreamingMedia_PlayToPosition)
            m.PlayToPosMS = position / 10000;
        else if (Edit == MouseUpDownEdit_StreamingMedia_StartOffsetTime)
            m.StartOffsetTimeMS = position / 10000;
    }
    // Runs whether or not the text was read, so an edit with unusable text goes back to the stored
    // time once the focus has left it.
    Force_Alles_Anzeigen();
}

// Sets the crossfade to the length of one video frame, replacing the present time and not adding
// to it. At 25 frames per second that is 40 ms, or 400,000 units.
void TForm_QuovantaObjectLoadObjectCommandEditor::SpeedButton_streamingMEDIA_Loop_CrossfadeTime_OneFrameClick() {
    // Without the function, or with no known frame length, the value is 0 and the button does
    // nothing.
    const int64_t frame = VideoFrameDuration ? VideoFrameDuration() : 0;
    if (frame <= 0)
        return;
    // The time passes through the edit's text and the normal handler. The edit is thus up to date
    // even if the refresh skips it, and the stored value is exactly what the shown text says.
    MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime->SetText(PositionToStr(frame));
    StreamingMediaTimeExit(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime);
}

// Writes the media source, playback and engine settings to their controls. Units are turned back
// the way the handlers took them in: 100-ns lengths become ms for the spin boxes, and the file's
// ms become positions for the time edits.
void TForm_QuovantaObjectLoadObjectCommandEditor::ShowStreamingPage() {
    const TLoadObjectMediaSource& m = Copy.New_MediaSource;
    const TLoadObjectPlayback& p = Copy.New_Playback;
    const TLoadObjectVideoEngine& e = Copy.New_VideoEngine;
    loadobjecteditor::LoadShowCheck(CheckBox_StreamingMedia_PlayVideo, m.StreamVideo);
    loadobjecteditor::LoadShowCheck(CheckBox_StreamingMedia_PlayAudio, m.StreamAudio);
    LoadPagesShowIndex(ComboBox_streaminMedia_SourceType, m.SourceType);
    StreamingShowText(Edit_StreamingMediaSource_File, m.SourceName);
    StreamingShowText(MouseUpDownEdit_StreamingMedia_AudioMasterVolume, FloatToStrDot(float(m.AudioMasterVolume), true, 3));
    loadobjecteditor::LoadShowCheck(CheckBox_streamingMEDIA_Multibuffer_Enable, e.On);
    loadobjecteditor::LoadShowCheck(CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings, e.UseGlobalSettings);
    // The project's settings leave the engine's own values unused.
    for (QWidget* w : std::initializer_list<QWidget*>{SpinEdit_VideoMultibufferEngine_BufferTotalLength,
                                                      SpinEdit_VideoMultibufferEngine_BufferStepOffset,
                                                      ComboBox_VideoMultibufferEngine_Presets,
                                                      ComboBox_VideoMultibufferEngine_Technique, CheckBox_streamingMEDIA_Multibuffer_Enable})
        w->setEnabled(!e.UseGlobalSettings);
    // Whole milliseconds are shown and any rest is cut off in the display. The spin box gets the
    // number with its signals blocked, so the finer stored value is not overwritten by the
    // shortened one.
    StreamingShowValue(SpinEdit_VideoMultibufferEngine_BufferTotalLength, int(e.BufferLengthTotal / 10000));
    StreamingShowValue(SpinEdit_VideoMultibufferEngine_BufferStepOffset, int(e.BufferOffset / 10000));
    LoadPagesShowIndex(ComboBox_VideoMultibufferEngine_Technique, e.FrameBlendingTechnique);
    loadobjecteditor::LoadShowCheck(CheckBox_streaminMEDIA_Synctype_Live, p.UseLiveClock);
    StreamingShowText(MouseUpDownEdit_streamingMEDIA_LiveStream_Delay, PositionToStr(p.LiveStreamDelayTime));
    StreamingShowText(MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset, PositionToStr(p.Loop_DurationOffset));
    StreamingShowText(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime, PositionToStr(p.Loop_CrossfadeTime));
    StreamingShowValue(SpinEdit_streaminMEDIA_Loop_NumLoops, p.Loop_NumLoops);
    // Shown inverted, to match the handler: the caption says "Autostart", while the stored flag
    // says that a command starts the stream.
    loadobjecteditor::LoadShowCheck(CheckBox_streamingMEDIA_Start_TriggeredByCommand, !p.Start_TriggeredByCommand);
    StreamingShowText(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN, PositionToStr(p.LiveStreamFadeInTime));
    StreamingShowText(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT, PositionToStr(p.LiveStreamFadeOutTime));
    loadobjecteditor::LoadShowCheck(CheckBox_streamingMEDIA_KTRNETEnabled, p.LiveStreamShowInKTRNET);
    // The file's values mean nothing for a capture device.
    const bool file = m.SourceType == smstFileNameURL;
    // Disabled, not emptied, so the values are back in use when the source is switched to a media
    // file again.
    for (QWidget* w : std::initializer_list<QWidget*>{MouseUpDownEdit_StreamingMedia_PlayfromPosition,
                                                      MouseUpDownEdit_StreamingMedia_PlayToPosition,
                                                      MouseUpDownEdit_StreamingMedia_PlaybackRate,
                                                      MouseUpDownEdit_StreamingMedia_StartOffsetTime, Edit_StreamingMediaSource_File})
        w->setEnabled(file);
    // PositionToStr expects 100-ns units, so the stored 1500 ms goes in as 15,000,000.
    StreamingShowText(MouseUpDownEdit_StreamingMedia_PlayfromPosition, PositionToStr(m.PlayFromPosMS * 10000));
    StreamingShowText(MouseUpDownEdit_StreamingMedia_PlayToPosition, PositionToStr(m.PlayToPosMS * 10000));
    StreamingShowText(MouseUpDownEdit_StreamingMedia_PlaybackRate, FloatToStrDot(float(m.PlaybackRate), true, 3));
    StreamingShowText(MouseUpDownEdit_StreamingMedia_StartOffsetTime, PositionToStr(m.StartOffsetTimeMS * 10000));
}

// Lets the sound manager fill the matrix in Copy in place, which replaces factors typed before.
// The refresh then writes them to the grid.
void TForm_QuovantaObjectLoadObjectCommandEditor::SpeedButton_AudioChannelMixer_OneToOneClick() {
    TDirectSoundManager::AudioChannelMixerFactors_Make_OneToOne(&Copy.New_AudioChannelMixer);
    Force_Alles_Anzeigen();
}

// Works like the 1:1 button, with the manager's stereo downmix as the new matrix.
void TForm_QuovantaObjectLoadObjectCommandEditor::SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick() {
    TDirectSoundManager::AudioChannelMixerFactors_Make_Downmix_Stereo(&Copy.New_AudioChannelMixer);
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::StringGrid_AudioChannelMixerSetEditText(int Column, int Row,
                                                                                        const QString& Text) {
    // The column comes first in the arguments but second in the matrix. Both are tested against
    // the mixer's size before they are used as indexes.
    if (Column < 0 || Row < 0 || Column >= LoadPagesMixerSize || Row >= LoadPagesMixerSize)
        return;
    // A cell that holds no number keeps the factor.
    float& f = Copy.New_AudioChannelMixer.Factor[Row][Column];
    f = LoadObjectEditorFloat(Text, f);
}

// Shows the matrix cell by cell. The cell that is current keeps its text, because the user may be
// typing in it; the others are rewritten only when their text differs.
void TForm_QuovantaObjectLoadObjectCommandEditor::ShowMixerGrid() {
    // Both setItem and setText raise itemChanged, which would otherwise store the rounded text as
    // a new factor.
    const QSignalBlocker block(StringGrid_AudioChannelMixer);
    for (int r = 0; r < LoadPagesMixerSize; ++r)
        for (int c = 0; c < LoadPagesMixerSize; ++c) {
            const QString text = FloatToStrDot(Copy.New_AudioChannelMixer.Factor[r][c], true, 5, true);
            QTableWidgetItem* item = StringGrid_AudioChannelMixer->item(r, c);
            // Cells get their items at the first pass; a fresh table widget has none. The table
            // takes ownership of an item given with setItem, so later passes find and reuse it.
            if (!item)
                StringGrid_AudioChannelMixer->setItem(r, c, new QTableWidgetItem(text));
            else if (item->text() != text && StringGrid_AudioChannelMixer->currentItem() != item)
                item->setText(text);
        }
}

// ----- Shader -----

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateShaderPage() {
    QVBoxLayout* layout = AddPage(QStringLiteral("Shader"), TabSheet_ShaderRendering);
    TabSheet_ShaderRendering->setObjectName(QStringLiteral("TabSheet_ShaderRendering"));
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_ShaderRendering"), QStringLiteral("Shader rendering"),
                             TabSheet_ShaderRendering, grid, QStringLiteral("CheckBox_Selected_ShaderRendering"), 2);
    CheckBox_ShaderRendering = loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_ShaderRendering"), QStringLiteral("Enabled"), g);
    ComboBox_Shaderfile = LoadPagesCombo(QStringLiteral("ComboBox_Shaderfile"), g);
    // Has to come before the connect to lineEdit() below, as a combo that is not editable has no
    // line edit and returns null.
    ComboBox_Shaderfile->setEditable(true);
    ComboBox_ShaderTechniqueToUse = LoadPagesCombo(QStringLiteral("ComboBox_ShaderTechniqueToUse"), g);
    grid->addWidget(CheckBox_ShaderRendering, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Effect file:"), g), 1, 0);
    grid->addWidget(ComboBox_Shaderfile, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Technique:"), g), 2, 0);
    grid->addWidget(ComboBox_ShaderTechniqueToUse, 2, 1, 1, 2);
    Label_EffectAction = new QLabel(QStringLiteral("unloaded"), g);
    Label_EffectAction->setObjectName(QStringLiteral("Label_EffectAction"));
    grid->addWidget(Label_EffectAction, 0, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(g);
    connect(CheckBox_ShaderRendering, &QCheckBox::clicked, this, [this] { CheckBox_ShaderRenderingClick(); });
    // The signal of the inner line edit is used and not one of the combo, so a typed name is taken
    // on Return or when the focus leaves and not at every key.
    connect(ComboBox_Shaderfile->lineEdit(), &QLineEdit::editingFinished, this, [this] { ComboBox_ShaderfileExit(); });
    // A double click on the effect file shows it in the explorer, as on the
    // other file boxes.
    RegisterShowFileInExplorer(ComboBox_Shaderfile);
    connect(ComboBox_ShaderTechniqueToUse, &QComboBox::activated, this, [this] { ComboBox_ShaderTechniqueToUseSelect(); });

    PageControl_ShaderSettings = new QTabWidget(TabSheet_ShaderRendering);
    PageControl_ShaderSettings->setObjectName(QStringLiteral("PageControl_ShaderSettings"));
    layout->addWidget(PageControl_ShaderSettings, 1);

    // Masks: their count and one page per mask.
    auto* masks = new QWidget(PageControl_ShaderSettings);
    masks->setObjectName(QStringLiteral("TabSheet_ShaderMasks"));
    auto* m = new QVBoxLayout(masks);
    auto* countRow = new QHBoxLayout();
    countRow->addWidget(new QLabel(QStringLiteral("Number of masks:"), masks));
    SpinEdit_ShaderMasksCount = new QSpinBox(masks);
    SpinEdit_ShaderMasksCount->setObjectName(QStringLiteral("SpinEdit_ShaderMasksCount"));
    // The upper limit also bounds the records and pages that Adjust_ShaderMasks_PagesCount makes
    // from this number.
    SpinEdit_ShaderMasksCount->setRange(0, QuovantaShaderMask_MAX);
    countRow->addWidget(SpinEdit_ShaderMasksCount);
    countRow->addStretch(1);
    countRow->addWidget(SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_ShaderMasksCount"), masks));
    m->addLayout(countRow);
    PageControl_ShaderMasks = new QTabWidget(masks);
    PageControl_ShaderMasks->setObjectName(QStringLiteral("PageControl_ShaderMasks"));
    m->addWidget(PageControl_ShaderMasks, 1);
    // Must be the first tab added to this control, because Adjust_ShaderMasks_PagesCount writes
    // the number of masks into the caption of tab 0.
    PageControl_ShaderSettings->addTab(masks, QStringLiteral("Masks (0)"));
    connect(SpinEdit_ShaderMasksCount, &QSpinBox::valueChanged, this, [this] { SpinEdit_ShaderMasksCountChange(); });

    // The effect's messages.
    {
        QVBoxLayout* l = LoadPagesSubPage(PageControl_ShaderSettings, QStringLiteral("TabSheet_Status"), QStringLiteral("Status"));
        // Filled by CheckShaderEffectState, which looks at the effect from the idle loop.
        Memo_EffectErrorMessage = new QPlainTextEdit(l->parentWidget());
        Memo_EffectErrorMessage->setObjectName(QStringLiteral("Memo_EffectErrorMessage"));
        Memo_EffectErrorMessage->setReadOnly(true);
        l->addWidget(Memo_EffectErrorMessage);
    }
    // Channels of the shader sub-track.
    auto* channels = new QWidget(PageControl_ShaderSettings);
    channels->setObjectName(QStringLiteral("TabSheet_ShaderSubtrackAssignment"));
    auto* c = new QVBoxLayout(channels);
    auto* autoAssign = new QPushButton(QStringLiteral("Auto assign"), channels);
    autoAssign->setObjectName(QStringLiteral("SpeedButton_ShaderSubtrackAssignment_Auto"));
    c->addWidget(autoAssign, 0, Qt::AlignLeft);
    auto* scroll = new QScrollArea(channels);
    scroll->setObjectName(QStringLiteral("ScrollBox_ShaderSubtrackAssignment"));
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    // The row number is the channel number. It indexes this vector and the
    // ShaderTrackAssignedToShaderVar array alike, so the rows must be appended in order.
    for (int32_t i = 0; i < LoadObjectShaderChannels; ++i) {
        TShaderChannelRow row;
        QGridLayout* rg = nullptr;
        auto* frame = loadobjecteditor::LoadGroup(LoadObjectShaderChannelFrameName(i), QStringLiteral("Channel[%1]").arg(i), list, rg,
                                QStringLiteral("CheckBox_Selected_ShaderSubtrack"), 3);
        row.Frame = frame;
        // Gets no items yet, as they depend on the effect. The names of the three combos repeat in
        // each row, so code reaches them through the row record; a search by name from the page
        // would end at one row only.
        row.Type = LoadPagesCombo(QStringLiteral("ComboBox_ShaderSubtrack_Type"), frame);
        row.CalcType = LoadPagesCombo(QStringLiteral("ComboBox_ShaderSubtrack_CalcType"), frame);
        for (const QString& n : LoadObjectOperatorNames)
            row.CalcType->addItem(n);
        // The entries count from one, so index 0 stands for one dimension. The handler adds 1 and
        // the display subtracts it.
        row.nDims = LoadPagesCombo(QStringLiteral("ComboBox_ShaderSubtrack_nDims"), frame);
        for (const QString& n : LoadObjectCountNames)
            row.nDims->addItem(n);
        rg->addWidget(row.Type, 0, 0);
        rg->addWidget(row.CalcType, 0, 1);
        rg->addWidget(row.nDims, 0, 2);
        rg->setColumnStretch(0, 1);
        rows->addWidget(frame);
        // A choice in any of the three runs the same handler with the row's number, and that
        // handler reads all three combos.
        for (QComboBox* combo : {row.Type, row.CalcType, row.nDims})
            connect(combo, &QComboBox::activated, this, [this, i] { ComboBox_ShaderSubtrackSelect(i); });
        // The record holds pointers only, and the widgets belong to their Qt parents. It can be
        // copied into the vector, and moved as that grows, without touching the controls.
        FShaderSubtrackAssignmentSingleTrackSettings_Frames.push_back(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    c->addWidget(scroll, 1);
    PageControl_ShaderSettings->addTab(channels, QStringLiteral("Subtrack assignment"));

    // The render target of multi-pass techniques and the light's shadow map.
    {
        QVBoxLayout* l =
            LoadPagesSubPage(PageControl_ShaderSettings, QStringLiteral("TabSheet_AdditionalRendertarget"), QStringLiteral("Rendertargets"));
        QWidget* page = l->parentWidget();
        QGridLayout* rg = nullptr;
        QGroupBox* rt = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_ShaderRendertarget0"),
                                                    QStringLiteral("Rendertarget texture (Enabled by multi-pass shader technique)"),
                                                    page, rg, QStringLiteral("CheckBox_Selected_ShaderRendertarget0"), 4);
        // This group has the controls from row 0 on, five rows in total. The shadow map below
        // starts at row 2 instead, to leave rows 0 and 1 for its two check boxes.
        CreateRendertargetControls(rt, rg, 0, QStringLiteral("ShaderRendertarget0"), false);
        l->addWidget(rt);
        l->addStretch(1);

        l = LoadPagesSubPage(PageControl_ShaderSettings, QStringLiteral("TabSheet_ShaderLight"), QStringLiteral("Shadowmap"));
        page = l->parentWidget();
        QGroupBox* sm = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_Shadowmapping"), QStringLiteral("Shadowmap settings"), page,
                                                    rg, QStringLiteral("CheckBox_Selected_ShaderlightShadowmap"), 4);
        CheckBox_ShaderlightShadowmap_2D = loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_ShaderlightShadowmap_2D"),
                                                          QStringLiteral("Load 2Dmap (Parallel- and Spot-light)"), sm);
        CheckBox_ShaderlightShadowmap_Cube = loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_ShaderlightShadowmap_Cube"),
                                                            QStringLiteral("Load Cubemap (Point-light)"), sm);
        rg->addWidget(CheckBox_ShaderlightShadowmap_2D, 0, 0, 1, 4);
        rg->addWidget(CheckBox_ShaderlightShadowmap_Cube, 1, 0, 1, 4);
        CreateRendertargetControls(sm, rg, 2, QStringLiteral("ShaderlightShadowmap"), true);
        l->addWidget(sm);
        l->addStretch(1);

        l = LoadPagesSubPage(PageControl_ShaderSettings, QStringLiteral("TabSheet_Shader_CompilerFlags"), QStringLiteral("Compiler flags"));
        page = l->parentWidget();
        QGroupBox* fl = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_Shader_CompilerFlags"), QStringLiteral("Flags"), page, rg);
        CheckListBox_Shader_CompilerFlags = new QListWidget(fl);
        CheckListBox_Shader_CompilerFlags->setObjectName(QStringLiteral("CheckListBox_Shader_CompilerFlags"));
        for (const TLoadObjectCompilerFlag& flag : LoadObjectCompilerFlags) {
            auto* item = new QListWidgetItem(QLatin1String(flag.Name), CheckListBox_Shader_CompilerFlags);
            // The flag's value travels with the item, so the handlers read it from there and do
            // not depend on the position in the list.
            item->setData(Qt::UserRole, flag.Value);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The state has to be set even though unchecked is wanted: Qt draws a check box only
            // for an item that has a check state.
            item->setCheckState(Qt::Unchecked);
        }
        rg->addWidget(CheckListBox_Shader_CompilerFlags, 0, 0);
        l->addWidget(fl, 1);
        // Connected after the items are made, because setting their data, flags and state would
        // otherwise raise itemChanged and run the handler on a half-filled list.
        connect(CheckListBox_Shader_CompilerFlags, &QListWidget::itemChanged, this,
                [this] { CheckListBox_Shader_CompilerFlagsClickCheck(); });

        // What the effect says of each of its variables, read only.
        l = LoadPagesSubPage(PageControl_ShaderSettings, QStringLiteral("TabSheet_Shader_ParameterComments"),
                             QStringLiteral("Technique variables"));
        PageControl_ShaderParameterDescriptions = new QTabWidget(l->parentWidget());
        PageControl_ShaderParameterDescriptions->setObjectName(QStringLiteral("PageControl_ShaderParameterDescriptions"));
        l->addWidget(PageControl_ShaderParameterDescriptions, 1);
        // Together the groups cover the variables 0 to 54 without a gap: 30 floats, 5 colours and
        // 20 light values. The numbers index both ShaderVarNames and Edit_ParameterInfo, so those
        // arrays must keep this order.
        const struct {
            const char* Caption;
            int32_t First;
            int32_t Count;
        } groups[] = {{"Float[0..9]", 0, 10},       {"Float[10..19]", 10, 10},     {"Float[20..29]", 20, 10},
                      {"Color", 30, 5},             {"Shaderlight[0..9]", 35, 10}, {"Shaderlight[10..19]", 45, 10}};
        for (const auto& group : groups) {
            QVBoxLayout* pl = LoadPagesSubPage(PageControl_ShaderParameterDescriptions,
                                               QStringLiteral("TabSheet_ShaderParameters_%1").arg(group.First),
                                               QLatin1String(group.Caption), true);
            auto* pg = new QGridLayout();
            for (int32_t v = group.First; v < group.First + group.Count; ++v) {
                // The running number is turned into one counted within its kind for the object
                // name. Variable 32 is a colour and becomes ShaderColor_2; variable 47 becomes
                // fShaderlightVar12.
                const bool colour = v >= 30 && v < 35;
                const QString name = v < 30   ? QStringLiteral("Edit_ParameterInfo__fShaderVariable%1").arg(v)
                                     : colour ? QStringLiteral("Edit_ParameterInfo_ShaderColor_%1").arg(v - 30)
                                              : QStringLiteral("Edit_ParameterInfo_fShaderlightVar%1").arg(v - 35);
                auto* e = new QLineEdit(pl->parentWidget());
                e->setObjectName(name);
                e->setReadOnly(true);
                // Stored under the running number, which is how UpdateShaderParameterDescriptions
                // finds the edit for a variable name.
                Edit_ParameterInfo[size_t(v)] = e;
                pg->addWidget(new QLabel(ShaderVarNames[size_t(v)] + (colour ? QString() : QStringLiteral(":")),
                                         pl->parentWidget()),
                              v - group.First, 0);
                pg->addWidget(e, v - group.First, 1);
            }
            pg->setColumnStretch(1, 1);
            pl->addLayout(pg);
            pl->addStretch(1);
        }
        connect(CheckBox_ShaderlightShadowmap_2D, &QCheckBox::clicked, this,
                [this](bool On) { Copy.New_ShaderLightShadowMap_Load2DMap = On; });
        connect(CheckBox_ShaderlightShadowmap_Cube, &QCheckBox::clicked, this,
                [this](bool On) { Copy.New_ShaderLightShadowMap_LoadCubeMap = On; });
    }
    connect(autoAssign, &QPushButton::clicked, this, [this] { SpeedButton_ShaderSubtrackAssignment_AutoClick(); });
    // Comes after the rows are made, since it fills their type combos. False keeps it from
    // assigning channels, so building the page does not alter Copy.
    UpdateShaderSubtrackAssignment(false);
}

// Builds the same set of controls for the technique's render target or for the light's shadow map,
// chosen by ShadowMap. It occupies five rows of Grid from Row on, so the caller keeps those free.
void TForm_QuovantaObjectLoadObjectCommandEditor::CreateRendertargetControls(QWidget* Page, QGridLayout* Grid, int Row,
                                                                            const QString& Prefix, bool ShadowMap) {
    // A reference to the form's own record. The pointers stored through it are what
    // ShowRendertargetControls and ShaderRendertargetChange use later.
    TRendertargetControls& c = ShadowMap ? ShaderlightShadowmap : ShaderRendertarget0;
    const QString sizeName = ShadowMap ? QStringLiteral("ComboBox_ShaderlightShadowmap_Size") : QStringLiteral("ComboBox_ShaderRendertarget0_Size");
    c.SizeType = LoadPagesCombo(ShadowMap ? QStringLiteral("ComboBox_ShaderlightShadowmap_SizeType")
                                          : QStringLiteral("ComboBox_ShaderRendertarget_SizeType"),
                                Page);
    c.SizeType->addItems(LoadObjectRendertargetSizeTypeNames());
    c.Size = LoadPagesCombo(sizeName, Page);
    for (const TZRL_D3DParameter& p : TextureFieldSizeTable)
        c.Size->addItem(p.Descr);
    // The prefix and the kind give the names: MouseUpDownEdit_ShaderRendertarget0_SizeX for the
    // render target, MouseUpDownEdit_ShaderlightShadowmap_Width for the shadow map.
    c.SizeX = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_%1_%2").arg(Prefix, ShadowMap ? QStringLiteral("Width") : QStringLiteral("SizeX")), Page);
    c.SizeY = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_%1_%2").arg(Prefix, ShadowMap ? QStringLiteral("Height") : QStringLiteral("SizeY")), Page);
    c.Format = LoadPagesCombo(QStringLiteral("ComboBox_%1_Format").arg(Prefix), Page);
    // Formats 1..12 of the render-target table, each with its table index.
    const QStringList formats = LoadObjectTextureFormatNames();
    // The first name is left out, so an item's position is one less than its table index: position
    // 0 holds index 1. Readers must therefore use the item's data and not currentIndex.
    for (int i = 1; i < formats.size(); ++i)
        c.Format->addItem(formats[i], i);
    Grid->addWidget(c.SizeType, Row, 0, 1, 2);
    Grid->addWidget(new QLabel(QStringLiteral("Size:"), Page), Row + 1, 0);
    Grid->addWidget(c.Size, Row + 1, 1);
    Grid->addWidget(new QLabel(QStringLiteral("X:"), Page), Row + 2, 0);
    Grid->addWidget(c.SizeX, Row + 2, 1);
    Grid->addWidget(new QLabel(QStringLiteral("Y:"), Page), Row + 3, 0);
    Grid->addWidget(c.SizeY, Row + 3, 1);
    Grid->addWidget(new QLabel(QStringLiteral("Format:"), Page), Row + 4, 0);
    Grid->addWidget(c.Format, Row + 4, 1);
    Grid->setColumnStretch(1, 1);
    // The control itself is handed to the handler, which stores just the value that belongs to it.
    for (QComboBox* combo : {c.SizeType, c.Size, c.Format})
        connect(combo, &QComboBox::activated, this, [this, ShadowMap, combo] { ShaderRendertargetChange(ShadowMap, combo); });
    for (TMouseUpDownEdit* e : {c.SizeX, c.SizeY})
        connect(e, &QLineEdit::editingFinished, this, [this, ShadowMap, e] { ShaderRendertargetChange(ShadowMap, e); });
    // Only the technique's render target can be fitted to the image, so the shadow map gets no
    // such button.
    if (!ShadowMap) {
        auto* fit = new QPushButton(QStringLiteral("Size to image.."), Page);
        fit->setObjectName(QStringLiteral("Button_FitShaderRendertargetSizeToImageSize"));
        fit->setToolTip(QStringLiteral("Set rendertarget size to image size"));
        fit->setAutoDefault(false);
        Grid->addWidget(fit, Row + 1, 2);
        connect(fit, &QPushButton::clicked, this, [this] { Button_FitShaderRendertargetSizeToImageSizeClick(); });
    }
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Button_FitShaderRendertargetSizeToImageSizeClick() {
    // Slot 0 is the image texture, whose size the render target is to take.
    const TQuovantaObjectLoadObject_ImageSlot& slot = Copy.New_ImageData[0];
    TZRL_RendertargettextureData& d = Copy.New_ShaderRendertargetData;
    // The picture the edited command holds, when the image is one.
    const auto* c = Command() && Command()->CommandClass()->InheritsFrom(TQuovantaObjectLoadObjectCommand::Class())
                        ? static_cast<const TQuovantaObjectLoadObjectCommand*>(Command())
                        : nullptr;
    // The command's loaded picture counts only while the edited image is no render target; a
    // render target has no file whose size could be asked for.
    const TImageDatei* image = c && !slot.RenderTarget ? c->Image(0) : nullptr;
    const TZRL_Bitmap* bitmap = image ? image->Image() : nullptr;
    // The loaded picture's own size is preferred, and both sides must be above zero. Otherwise the
    // slot's MaxWidth and MaxHeight are used, so a result is stored even when no picture is
    // loaded.
    if (bitmap && bitmap->OriginalWidth() > 0 && bitmap->OriginalHeight() > 0) {
        d.SizeX = bitmap->OriginalWidth();
        d.SizeY = bitmap->OriginalHeight();
    } else {
        d.SizeX = int32_t(slot.ImageInfos.MaxWidth);
        d.SizeY = int32_t(slot.ImageInfos.MaxHeight);
    }
    Force_Alles_Anzeigen();
}

// Stores the change of one control in the matching record. Sender is compared with the record's
// pointers, and just the branch of that control runs, so a blank selection in another combo has no
// effect.
void TForm_QuovantaObjectLoadObjectCommandEditor::ShaderRendertargetChange(bool ShadowMap, QWidget* Sender) {
    if (FShowing)
        return;
    const TRendertargetControls& c = ShadowMap ? ShaderlightShadowmap : ShaderRendertarget0;
    TZRL_RendertargettextureData& d = ShadowMap ? Copy.New_ShaderLightShadowMap_Data : Copy.New_ShaderRendertargetData;
    if (Sender == c.SizeType && c.SizeType->currentIndex() >= 0) {
        d.SizeType = TZRL_RendertargettextureSizeType(c.SizeType->currentIndex());
    } else if (Sender == c.Size && c.Size->currentIndex() >= 0) {
        // The list offers square sizes, so one entry sets both sides. An entry of 512 pixels gives
        // 512 x 512, and the X and Y edits follow at the refresh.
        d.SizeX = d.SizeY = TextureFieldPixels(c.Size->currentIndex());
    } else if (Sender == c.Format && c.Format->currentIndex() >= 0) {
        // The item's data is its index in RendertargetFormatTable; the position in the combo is
        // one lower, because the first format is not offered.
        d.Format = D3DFORMAT(RendertargetFormatTable[size_t(c.Format->currentData().toInt())]);
    } else if (Sender == c.SizeX || Sender == c.SizeY) {
        TMouseUpDownEdit* e = static_cast<TMouseUpDownEdit*>(Sender);
        // A reference to the side that was typed, used for storing a good number and for restoring
        // the edit after a bad one.
        int32_t& v = Sender == c.SizeX ? d.SizeX : d.SizeY;
        bool ok = false;
        const int32_t typed = e->text().trimmed().toInt(&ok);
        if (ok)
            v = typed;
        else
            e->SetText(QString::number(v));
    }
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::IdleAction(int64_t IdleTime) {
    TForm_CustomCommandEditor::IdleAction(IdleTime);
    // A hidden editor does not ask for the effect's state. The first idle call after it is shown
    // again does, if the waiting time has passed.
    if (!isVisible())
        return;
    const int64_t now = ProgramClockMS();
    // Limits the check to about two per second, however often the idle loop runs. A check at
    // 10,000 ms sets the next one to 10,500 ms at the earliest.
    if (now >= FNextEffectCheck) {
        FNextEffectCheck = now + 500;
        CheckShaderEffectState();
    }
}

// Compares the effect's state tag with the one seen last and updates the status label, the message
// text and the tab caption when it has changed. Being called twice a second, it must do nothing on
// an unchanged state, or the page would refresh without end.
void TForm_QuovantaObjectLoadObjectCommandEditor::CheckShaderEffectState() {
    if (FShowing || !EffectState)
        return;
    const int page = PageControl_Editor->indexOf(TabSheet_ShaderRendering);
    // With shader rendering off or no file chosen there is no effect to ask about, so only the
    // plain caption is set.
    if (!Copy.New_ShaderRendering || Copy.New_ShaderFile.isEmpty()) {
        PageControl_Editor->setTabText(page, QStringLiteral("Shader"));
        return;
    }
    const TEffectState state = EffectState(Copy.New_ShaderFile);
    // An effect that is not known is shown as unloaded. The tag -1 marks that this has been shown,
    // so the texts are set and the refresh asked for once and not at each check.
    if (!state.Known) {
        if (EffectStateChangedTAG != -1) {
            EffectStateChangedTAG = -1;
            Label_EffectAction->setStyleSheet(QString());
            Label_EffectAction->setText(QStringLiteral("unloaded"));
            Memo_EffectErrorMessage->setPlainText(QStringLiteral("unloaded"));
            PageControl_Editor->setTabText(page, QStringLiteral("Shader"));
            Force_Alles_Anzeigen();
        }
        return;
    }
    if (state.StateTag == EffectStateChangedTAG)
        return;
    // Remembered before the refresh, so a check reached during it would find the state already
    // handled.
    EffectStateChangedTAG = state.StateTag;
    // The colour tells failure from success, and the caption of the tab says the same for a user
    // who is on another page.
    Label_EffectAction->setStyleSheet(state.Failed ? QStringLiteral("color: red") : QStringLiteral("color: green"));
    Label_EffectAction->setText(state.Action);
    Memo_EffectErrorMessage->setPlainText(state.Error);
    PageControl_Editor->setTabText(page, state.Failed ? QStringLiteral("Shader (Error!)") : QStringLiteral("Shader (ON)"));
    // The techniques and channels are read again.
    FShaderRenderingTag = -1;
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::CheckListBox_Shader_CompilerFlagsClickCheck() {
    if (FShowing)
        return;
    // Built from zero, so the word is exactly the union of the values of the ticked items.
    uint32_t flags = 0;
    for (int i = 0; i < CheckListBox_Shader_CompilerFlags->count(); ++i) {
        const QListWidgetItem* item = CheckListBox_Shader_CompilerFlags->item(i);
        if (item->checkState() == Qt::Checked)
            flags |= item->data(Qt::UserRole).toUInt();
    }
    Copy.New_ShaderCompilerFlags = flags;
    // Shown again at once, because LoadObjectCompilerFlagShown judges an item by the whole word. A
    // tick can therefore change the display of other items too.
    ShowShaderCompilerFlags();
    // The effect is compiled with the flags at once, so that its messages
    // tell what they do.
    if (CompileEffectWithFlags && Copy.New_ShaderRendering && !Copy.New_ShaderFile.isEmpty())
        CompileEffectWithFlags(Copy.New_ShaderFile, flags);
}

void TForm_QuovantaObjectLoadObjectCommandEditor::ShowShaderCompilerFlags() {
    // Setting a check state raises itemChanged, which runs the click handler, which calls this
    // method again. The blocker breaks that circle.
    const QSignalBlocker block(CheckListBox_Shader_CompilerFlags);
    for (int i = 0; i < CheckListBox_Shader_CompilerFlags->count(); ++i) {
        QListWidgetItem* item = CheckListBox_Shader_CompilerFlags->item(i);
        const bool shown = LoadObjectCompilerFlagShown(Copy.New_ShaderCompilerFlags, item->data(Qt::UserRole).toUInt());
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
}

// Shows one render target record. Sizes, type and format come from Copy; the size combo has no
// stored value of its own and is worked out from the two sides.
void TForm_QuovantaObjectLoadObjectCommandEditor::ShowRendertargetControls(bool ShadowMap) {
    const TRendertargetControls& c = ShadowMap ? ShaderlightShadowmap : ShaderRendertarget0;
    const TZRL_RendertargettextureData& d = ShadowMap ? Copy.New_ShaderLightShadowMap_Data : Copy.New_ShaderRendertargetData;
    LoadPagesShowIndex(c.SizeType, d.SizeType);
    // Stays -1, and so shows no entry, unless both sides are equal and match a table size other
    // than the first entry. 512 x 512 selects the entry of 512 pixels, while 512 x 256 leaves the
    // list blank and shows in the X and Y edits alone.
    int sizeIndex = -1;
    for (int i = 0; i < TextureFieldSizeCount; ++i)
        if (d.SizeX == d.SizeY && TextureFieldPixels(i) == d.SizeX && i > 0)
            sizeIndex = i;
    LoadPagesShowIndex(c.Size, sizeIndex);
    StreamingShowText(c.SizeX, QString::number(d.SizeX));
    StreamingShowText(c.SizeY, QString::number(d.SizeY));
    // A format that is not in the table gives the end position, an index that no item carries.
    // findData then returns -1 and the combo shows nothing; the same happens for the table's first
    // format, which is not offered.
    const auto entry = std::find(RendertargetFormatTable.begin(), RendertargetFormatTable.end(), int32_t(d.Format));
    LoadPagesShowIndex(c.Format, c.Format->findData(int(entry - RendertargetFormatTable.begin())));
    // Sizes are typed only for a manual size.
    for (QWidget* w : std::initializer_list<QWidget*>{c.Size, c.SizeX, c.SizeY})
        w->setEnabled(d.SizeType == rttstManual);
}

void TForm_QuovantaObjectLoadObjectCommandEditor::CheckBox_ShaderRenderingClick() {
    if (FShowing)
        return;
    // The tag steers the next show-all pass: -1 has techniques, channel names and descriptions
    // read again, 2 does the same and also assigns the channels, and 1 means that they are up to
    // date.
    FShaderRenderingTag = -1;
    Copy.New_ShaderRendering = CheckBox_ShaderRendering->isChecked();
    Force_Alles_Anzeigen();
}

// A name that fails the check is not stored, and the effect in use stays. The combo goes back to
// the stored name at a later pass without the focus.
void TForm_QuovantaObjectLoadObjectCommandEditor::ComboBox_ShaderfileExit() {
    const QString text = ComboBox_Shaderfile->currentText().trimmed();
    if (FShowing || !IsValidShaderFileName(text, false))
        return;
    Copy.New_ShaderFile = text;
    // The next show-all pass reads the effect again.
    FShaderRenderingTag = -1;
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::ComboBox_ShaderTechniqueToUseSelect() {
    if (FShowing)
        return;
    // The name is kept and not the index, since the list is rebuilt from the source and a
    // technique may then stand at another place.
    Copy.New_ShaderTechniqueToUse = ComboBox_ShaderTechniqueToUse->currentText();
    // A new technique has its channels assigned at the next show-all pass.
    FShaderRenderingTag = 2;
    Force_Alles_Anzeigen();
}

// Does no work itself: the value 2 asks the refresh that follows to assign the channels, the same
// path a new technique takes.
void TForm_QuovantaObjectLoadObjectCommandEditor::SpeedButton_ShaderSubtrackAssignment_AutoClick() {
    FShaderRenderingTag = 2;
    Force_Alles_Anzeigen();
}

// Stores a row's three choices in the record of the same number. It writes into an existing array
// entry and leaves the display alone, as the combos already show the new choice.
void TForm_QuovantaObjectLoadObjectCommandEditor::ComboBox_ShaderSubtrackSelect(int32_t Row) {
    if (FShowing || Row < 0 || Row >= int32_t(FShaderSubtrackAssignmentSingleTrackSettings_Frames.size()))
        return;
    const TShaderChannelRow& r = FShaderSubtrackAssignmentSingleTrackSettings_Frames[size_t(Row)];
    TZRL_ShaderSetParameter& e = Copy.New_ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[size_t(Row)];
    // A combo without a selection has index -1, which would turn into 255 in a byte. Such a field
    // keeps its old value.
    if (r.Type->currentIndex() >= 0)
        e.DestVarID = uint8_t(r.Type->currentIndex());
    if (r.CalcType->currentIndex() >= 0)
        e.DestVarCalcType = uint8_t(r.CalcType->currentIndex());
    // The first entry, index 0, means one dimension, so one is added. ShowMorePages takes it off
    // again.
    if (r.nDims->currentIndex() >= 0)
        e.DestDimensions = uint8_t(r.nDims->currentIndex() + 1);
}

// Gives the type combos of the channel rows the variable names, with the technique's descriptions
// where the effect can be read. With Assign set it also distributes the channels anew.
void TForm_QuovantaObjectLoadObjectCommandEditor::UpdateShaderSubtrackAssignment(bool Assign) {
    TZRL_ShaderTechniqueParameterDescriptionList descriptions;
    // False when shader rendering is off, no file is set or the descriptions cannot be read. The
    // plain variable names are then used, so the combos are filled in any case.
    const bool read = Copy.New_ShaderRendering && !Copy.New_ShaderFile.isEmpty() &&
                      ReadShaderTechniqueParameterDescriptions(Copy.New_ShaderFile, Copy.New_ShaderTechniqueToUse, descriptions);
    QStringList names;
    // One entry per variable, in the order of ShaderVarNames and without gaps, because the
    // position in the combo is stored as DestVarID.
    for (const QString& v : ShaderVarNames) {
        TZRL_ShaderTechniqueParameterDescription d;
        names << (read && ShaderTechniqueParameterDescriptionList_Find(v, descriptions, d) ? v + QLatin1Char(' ') + d.Description
                                                                                           : v);
    }
    for (const TShaderChannelRow& r : FShaderSubtrackAssignmentSingleTrackSettings_Frames) {
        const QSignalBlocker block(r.Type);
        // clear loses the selection and adding items to an empty combo selects the first one. The
        // saved index is therefore put back, and a saved -1 leaves a new row without a choice.
        const int keep = r.Type->currentIndex();
        r.Type->clear();
        r.Type->addItems(names);
        r.Type->setCurrentIndex(keep);
    }
    if (Assign)
        AutoAssignShaderChannels(read ? &descriptions : nullptr, Copy.New_ShaderSetParametersStatus);
}

// Empties the edits first, so that no description of an earlier technique is left when the method
// leaves early. Needed are shader rendering, a technique name, an existing file and readable
// descriptions.
void TForm_QuovantaObjectLoadObjectCommandEditor::UpdateShaderParameterDescriptions() {
    for (QLineEdit* e : Edit_ParameterInfo)
        e->clear();
    TZRL_ShaderTechniqueParameterDescriptionList descriptions;
    if (!Copy.New_ShaderRendering || Copy.New_ShaderTechniqueToUse.isEmpty() || !QFile::exists(Copy.New_ShaderFile) ||
        !ReadShaderTechniqueParameterDescriptions(Copy.New_ShaderFile, Copy.New_ShaderTechniqueToUse, descriptions))
        return;
    // The same number leads to a variable's name and to its edit. Variables the technique does not
    // describe stay blank.
    for (size_t v = 0; v < ShaderVarNames.size(); ++v) {
        TZRL_ShaderTechniqueParameterDescription d;
        if (ShaderTechniqueParameterDescriptionList_Find(ShaderVarNames[v], descriptions, d))
            Edit_ParameterInfo[v]->setText(d.Description);
    }
}

// The count has to be in Copy before the pages are adjusted, as the adjusting reads it from there.
// The pages in turn must exist before the refresh, which fills each frame.
void TForm_QuovantaObjectLoadObjectCommandEditor::SpinEdit_ShaderMasksCountChange() {
    if (FShowing)
        return;
    Copy.New_ShaderMaskCount = SpinEdit_ShaderMasksCount->value();
    Adjust_ShaderMasks_PagesCount();
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Adjust_ShaderMasks_PagesCount() {
    // Brings the mask records in line with the count first, since the frames created or kept below
    // are given pointers to them at the end.
    AdjustShaderMaskRecords(Copy);
    const int count = Copy.New_ShaderMaskCount;
    PageControl_ShaderSettings->setTabText(0, QStringLiteral("Masks (%1)").arg(count));
    // Surplus pages go from the end, so the remaining ones keep their numbers. Going from 4 masks
    // to 2 removes page 3 and then page 2.
    while (PageControl_ShaderMasks->count() > count) {
        // Moves the display to the first mask before the last page is taken away, so the page
        // being removed is not the current one unless it is the first itself.
        PageControl_ShaderMasks->setCurrentIndex(0);
        QWidget* page = PageControl_ShaderMasks->widget(PageControl_ShaderMasks->count() - 1);
        // The list of frames runs parallel to the tabs. The pointer is dropped before the page is
        // deleted, because the page owns the frame and would leave it dangling.
        ShaderMaskEditorFrames.pop_back();
        PageControl_ShaderMasks->removeTab(PageControl_ShaderMasks->count() - 1);
        // removeTab takes the page out of the control but does not delete it, so that has to be
        // done here. Its frame goes with it.
        delete page;
    }
    while (PageControl_ShaderMasks->count() < count) {
        const int p = PageControl_ShaderMasks->count();
        auto* page = new QWidget(PageControl_ShaderMasks);
        page->setObjectName(QStringLiteral("TabSheet_ShaderMask%1").arg(p));
        auto* l = new QVBoxLayout(page);
        // A child of the page, which is why no separate deletion is needed when the mask is
        // removed.
        auto* frame = new TFrame_SingleShaderMaskEditor(page);
        frame->setObjectName(LoadObjectShaderMaskFrameName(p));
        // The frame reaches the editor only through these callbacks: it asks for a refresh, learns
        // whether a show-all pass is running, reports a changed kind and borrows the image dialog.
        frame->OnRefresh = [this] { Force_Alles_Anzeigen(); };
        frame->WithinShowAll = [this] { return FShowing; };
        frame->OnKindChanged = [this] { LoadObjectStreamVideoFromSlots(Copy); };
        frame->OpenImageDialog = [this](const QString& Current) {
            // The dialog is looked up at each call, so a function set on the editor later is used,
            // and a missing one acts like a cancelled dialog.
            return OpenImageDialog ? OpenImageDialog(Current) : QString();
        };
        // Files dropped on the frame's two file edits are taken; a double
        // click shows the file in the explorer.
        RegisterFileDropEdit(frame->Edit_Maskfile, [frame] { frame->Edit_MaskfileExit(); });
        RegisterFileDropEdit(frame->Edit_MaskAlphafile, [frame] { frame->Edit_MaskAlphafileExit(); });
        l->addWidget(frame);
        PageControl_ShaderMasks->insertTab(p, page, QStringLiteral("Mask[%1]").arg(p));
        PageControl_ShaderMasks->setCurrentIndex(p);
        // Added in the order of the tabs, so frame i, tab i and record i belong together.
        ShaderMaskEditorFrames.push_back(frame);
    }
    // The records may have moved: every frame gets its record again.
    for (size_t i = 0; i < ShaderMaskEditorFrames.size(); ++i)
        ShaderMaskEditorFrames[i]->SetAssigned_ShaderMask_ImageData(&Copy.New_ShaderMasks[i]);
}

// ----- 3D-Stereo -----

// ----- image texture: aspect ratio, mipmaps, compression, render-target formats -----

namespace {
// One render-target format list: the names of a format table, an item's
// index being the table position.
struct TImageFormatList {
    const char* Group;
    const char* Name;
    const char* Caption;
    // Object name of the group's apply box.
    const char* Box;
    // The format values in the order of the combo's items, so an index leads to the value to
    // store. The tables are not copied, merely pointed to.
    const int32_t* Table;
    // Number of entries in Table, used to refuse an index that the table does not have.
    size_t Count;
    // Points to a member of the slot and not to a value, so the same entry works on whichever slot
    // is chosen at run time: slot 0 for the image, MaskStage for a mask.
    int32_t TQuovantaObjectLoadObject_ImageSlot::*Field;
};

// The image's lists and the mask panel's, in the same order: texture,
// motion blur, depth buffer.
const TImageFormatList ImageFormatLists[2][3] = {
    {
        {"GroupBox_Image_Rendertarget", "ComboBox_Image_Rendertarget_Format", "Rendertarget",
         "CheckBox_Selected_Image_Rendertarget", RendertargetFormatTable.data(),
         RendertargetFormatTable.size(), &TQuovantaObjectLoadObject_ImageSlot::RenderTarget_TextureFormat},
        {"GroupBox_Image_Rendertarget_MotionBlur", "ComboBox_Image_Rendertarget_MotionBlur_Format",
         "Rendertarget motion blur", "CheckBox_Selected_Image_Rendertarget_MotionBlur",
         RendertargetFormatTable.data(), RendertargetFormatTable.size(),
         &TQuovantaObjectLoadObject_ImageSlot::RenderTarget_MotionBlurTextureFormat},
        {"GroupBox_Image_Rendertarget_Depth_Buffer", "ComboBox_Image_Rendertarget_Depth_Buffer_Format",
         "Rendertarget depth buffer", "CheckBox_Selected_Image_Rendertarget_Depth_Buffer",
         DepthBufferFormatTable.data(), DepthBufferFormatTable.size(),
         &TQuovantaObjectLoadObject_ImageSlot::RenderTarget_DepthBufferFormat},
    },
    {
        {"GroupBox_Mask_Rendertarget_Format", "ComboBox_Mask_Rendertarget_Format", "Rendertarget",
         "CheckBox_Selected_Mask_Rendertarget", RendertargetFormatTable.data(),
         RendertargetFormatTable.size(), &TQuovantaObjectLoadObject_ImageSlot::RenderTarget_TextureFormat},
        {"GroupBox_Mask_Rendertarget_MotionBlur", "ComboBox_Mask_Rendertarget_MotionBlur_Format",
         "Rendertarget motion blur", "CheckBox_Selected_Mask_Rendertarget_MotionBlur",
         RendertargetFormatTable.data(), RendertargetFormatTable.size(),
         &TQuovantaObjectLoadObject_ImageSlot::RenderTarget_MotionBlurTextureFormat},
        {"GroupBox_Mask_Rendertarget_Depth_Buffer", "ComboBox_Mask_Rendertarget_Depth_Buffer_Format",
         "Rendertarget depth buffer", "CheckBox_Selected_Mask_Rendertarget_Depth_Buffer",
         DepthBufferFormatTable.data(), DepthBufferFormatTable.size(),
         &TQuovantaObjectLoadObject_ImageSlot::RenderTarget_DepthBufferFormat},
    },
};
} // namespace

// Makes the three format groups for the image page or for the mask panel and places them two to a
// row in Into, starting at cell FirstCell.
void TForm_QuovantaObjectLoadObjectCommandEditor::CreateRendertargetFormats(QWidget* Parent,
                                                                            QGridLayout* Into, int FirstCell,
                                                                            bool Mask) {
    // Addresses of the form's members, so the loop can store each new combo in its place. The
    // first index is the Mask flag, read as 0 or 1, and the second follows ImageFormatLists.
    QComboBox** boxes[2][3] = {
        {&ComboBox_Image_Rendertarget_Format, &ComboBox_Image_Rendertarget_MotionBlur_Format,
         &ComboBox_Image_Rendertarget_Depth_Buffer_Format},
        {&ComboBox_Mask_Rendertarget_Format, &ComboBox_Mask_Rendertarget_MotionBlur_Format,
         &ComboBox_Mask_Rendertarget_Depth_Buffer_Format}};
    // In the order texture, motion blur, depth buffer, as in ImageFormatLists. Names and values
    // are paired by position alone, so a different order would store a depth format as a texture
    // format.
    const QStringList names[] = {LoadObjectTextureFormatNames(), LoadObjectMotionBlurFormatNames(),
                                 LoadObjectDepthBufferFormatNames()};
    for (size_t k = 0; k < 3; ++k) {
        const TImageFormatList& f = ImageFormatLists[Mask][k];
        QGridLayout* grid = nullptr;
        QGroupBox* g = loadobjecteditor::LoadGroup(QLatin1String(f.Group), QLatin1String(f.Caption), Parent,
                                                   grid, QLatin1String(f.Box), 1);
        QComboBox* c = LoadPagesCombo(QLatin1String(f.Name), g);
        c->addItems(names[k]);
        grid->addWidget(c, 0, 0);
        grid->setColumnStretch(0, 1);
        *boxes[Mask][k] = c;
        // Cells count from left to right. The image page starts at 1, as compression has cell 0:
        // its groups get row 0 column 1, row 1 column 0 and row 1 column 1. The mask panel starts
        // at 0 and ends at row 1 column 0.
        const int cell = FirstCell + int(k);
        Into->addWidget(g, cell / 2, cell % 2);
        // The list entry is captured as a copy. It holds pointers and a count, and the tables
        // behind them outlive the connection.
        connect(c, &QComboBox::activated, this, [this, f, Mask](int I) {
            if (FShowing || I < 0 || size_t(I) >= f.Count)
                return;
            // Here the combo's position is the table index, without the shift by one of the shader
            // render targets. The mask slot is worked out when the choice is made, so it follows
            // the page that is open.
            Copy.New_ImageData[Mask ? size_t(std::clamp(Copy.MaskStage, 1, 2)) : 0].*f.Field = f.Table[I];
            Force_Alles_Anzeigen();
        });
    }
    Into->setColumnStretch(0, 1);
    Into->setColumnStretch(1, 1);
}

// Shows the stored format values of slot 0 or of the current mask. A value is searched in the
// list's table, because the slot keeps the format itself and not its position.
void TForm_QuovantaObjectLoadObjectCommandEditor::ShowRendertargetFormats(bool Mask) {
    const TQuovantaObjectLoadObject_ImageSlot& slot =
        Copy.New_ImageData[Mask ? size_t(std::clamp(Copy.MaskStage, 1, 2)) : 0];
    QComboBox* const boxes[2][3] = {
        {ComboBox_Image_Rendertarget_Format, ComboBox_Image_Rendertarget_MotionBlur_Format,
         ComboBox_Image_Rendertarget_Depth_Buffer_Format},
        {ComboBox_Mask_Rendertarget_Format, ComboBox_Mask_Rendertarget_MotionBlur_Format,
         ComboBox_Mask_Rendertarget_Depth_Buffer_Format}};
    for (size_t k = 0; k < 3; ++k) {
        const TImageFormatList& f = ImageFormatLists[Mask][k];
        LoadPagesShowIndex(boxes[Mask][k], LoadObjectFormatIndex(f.Table, f.Count, slot.*f.Field));
        // Only a render target has these formats.
        boxes[Mask][k]->setEnabled(slot.RenderTarget);
    }
}

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateImageTextureSettings(QVBoxLayout* Layout) {
    using loadobjecteditor::LoadGroup;
    // The groups are made as children of the page the layout belongs to, so Layout must already be
    // set on a widget.
    QWidget* page = Layout->parentWidget();
    QGridLayout* grid = nullptr;
    auto* row = new QHBoxLayout();
    QGroupBox* g = LoadGroup(QStringLiteral("Panel_AspectRatio"), QStringLiteral("Aspect ratio"), page, grid,
                             QStringLiteral("CheckBox_Selected_ImageAspectRatio"), 2);
    RadioGroup_ImageAspectRatio = new QButtonGroup(g);
    RadioGroup_ImageAspectRatio->setObjectName(QStringLiteral("RadioGroup_ImageAspectRatio"));
    // The position is the button id and the stored ImageAspectRatioType. Type 3 is the user
    // defined ratio here, one less than in the mask's list.
    const char* const aspects[] = {"unchanged (original)", "fit to base aspect ratio", "quadratic", "user defined:"};
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(QLatin1String(aspects[i]), g);
        r->setObjectName(QStringLiteral("RadioButton_ImageAspectRatio%1").arg(i));
        RadioGroup_ImageAspectRatio->addButton(r, i);
        grid->addWidget(r, i / 2, i % 2);
    }
    MouseUpDownEdit_ImageAspectRatio = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_ImageAspectRatio"), g);
    MouseUpDownEdit_ImageAspectRatio->setToolTip(QStringLiteral("User defined image aspect-ratio"));
    // Row 2, column 1 is directly below "user defined:", which has id 3 and so stands at row 1,
    // column 1.
    grid->addWidget(MouseUpDownEdit_ImageAspectRatio, 2, 1);
    row->addWidget(g, 1);
    g = LoadGroup(QStringLiteral("GroupBox_MipmapLevels_Image"), QStringLiteral("Mipmap levels"), page, grid,
                  QStringLiteral("CheckBox_Selected_ImageMipmapCount"), 1);
    SpinEdit_ImageMipmapCount = new QSpinBox(g);
    SpinEdit_ImageMipmapCount->setObjectName(QStringLiteral("SpinEdit_ImageMipmapCount"));
    // Only the first range; ShowImageTextureSettings lowers the maximum to suit the texture size.
    SpinEdit_ImageMipmapCount->setRange(0, TextureFieldSizeCount);
    Label_ImageMipmapInfos = new QLabel(QStringLiteral("MIPS"), g);
    Label_ImageMipmapInfos->setObjectName(QStringLiteral("Label_ImageMipmapInfos"));
    Label_ImageMipmapInfos->setToolTip(QStringLiteral("Size of the smallest created mipmap"));
    grid->addWidget(SpinEdit_ImageMipmapCount, 0, 0);
    grid->addWidget(Label_ImageMipmapInfos, 1, 0);
    row->addWidget(g);
    Layout->addLayout(row);

    // Compression and the three formats two by two, so that the page keeps
    // the window's width.
    auto* formatsGrid = new QGridLayout();
    g = LoadGroup(QStringLiteral("GroupBox_ImageTextureCompression"), QStringLiteral("Texture compression"), page, grid,
                  QStringLiteral("CheckBox_Selected_ImageCompressed"), 1);
    CheckBox_ImageTexture_Compressed =
        loadobjecteditor::LoadCheck(QStringLiteral("CheckBox_ImageTexture_Compressed"), QStringLiteral("Use compressed format"), g);
    grid->addWidget(CheckBox_ImageTexture_Compressed, 0, 0);
    formatsGrid->addWidget(g, 0, 0);
    CreateRendertargetFormats(page, formatsGrid, 1, false);
    Layout->addLayout(formatsGrid);

    connect(RadioGroup_ImageAspectRatio, &QButtonGroup::idClicked, this, [this](int Id) {
        if (FShowing)
            return;
        Copy.New_ImageData[0].ImageAspectRatioType = uint8_t(Id);
        Force_Alles_Anzeigen();
    });
    connect(MouseUpDownEdit_ImageAspectRatio, &QLineEdit::editingFinished, this, [this] {
        // A text that is no number keeps the ratio.
        float& ratio = Copy.New_ImageData[0].ImageAspectRatio;
        ratio = LoadObjectEditorFloat(MouseUpDownEdit_ImageAspectRatio->text(), ratio);
        Force_Alles_Anzeigen();
    });
    // Setting the value from a show pass is kept out twice, by this test and by the blocker around
    // setValue.
    connect(SpinEdit_ImageMipmapCount, &QSpinBox::valueChanged, this, [this](int V) {
        if (FShowing)
            return;
        Copy.New_ImageData[0].ImageMipmapCount = V;
        Force_Alles_Anzeigen();
    });
    connect(CheckBox_ImageTexture_Compressed, &QCheckBox::clicked, this,
            [this](bool On) { Copy.New_ImageData[0].UseTextureCompression = On; });
}

// Fills the image page's settings from slot 0. Count and size controls come before the mipmap
// label, since the label is made from what they show.
void TForm_QuovantaObjectLoadObjectCommandEditor::ShowImageTextureSettings() {
    const TQuovantaObjectLoadObject_ImageSlot& slot = Copy.New_ImageData[0];
    // A type without a button leaves the choice as it is, and a button with the focus is not
    // changed.
    if (QAbstractButton* b = RadioGroup_ImageAspectRatio->button(slot.ImageAspectRatioType); b && !b->hasFocus()) {
        const QSignalBlocker block(RadioGroup_ImageAspectRatio);
        b->setChecked(true);
    }
    // Only type 3, "user defined:", uses the typed ratio.
    MouseUpDownEdit_ImageAspectRatio->setEnabled(slot.ImageAspectRatioType == 3);
    if (!MouseUpDownEdit_ImageAspectRatio->hasFocus())
        MouseUpDownEdit_ImageAspectRatio->SetText(QString::number(double(slot.ImageAspectRatio), 'g', 7));
    {
        // At most one mipmap more than the size's steps down to 1 x 1.
        const QSignalBlocker block(SpinEdit_ImageMipmapCount);
        // The maximum is set before the value, so that the new value is held against the right
        // limit. Size index 9 allows up to 10 mipmaps; index 0, or -1 for no selection, allows 1.
        // A larger stored count is shown as the maximum while Copy keeps its number.
        SpinEdit_ImageMipmapCount->setMaximum(std::max(1, ComboBox_ImageTextureFieldSize->currentIndex() + 1));
        SpinEdit_ImageMipmapCount->setValue(slot.ImageMipmapCount);
    }
    Label_ImageMipmapInfos->setText(
        LoadObjectMipmapInfo(ComboBox_ImageTextureFieldSize->currentIndex(), SpinEdit_ImageMipmapCount->value()));
    loadobjecteditor::LoadShowCheck(CheckBox_ImageTexture_Compressed, slot.UseTextureCompression);
    // A video or a render target is never compressed and has one mipmap.
    const bool image = !slot.VideoPlayback && !slot.RenderTarget;
    CheckBox_ImageTexture_Compressed->setEnabled(image);
    SpinEdit_ImageMipmapCount->setEnabled(image);
    // Shows the three formats last and enables them for a render target, the opposite case to the
    // mipmap count and compression above.
    ShowRendertargetFormats(false);
}

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateStereoPage() {
    // A local pointer is enough: AddPage sets it, and the page is reached later only through its
    // three check boxes.
    QWidget* page = nullptr;
    QVBoxLayout* layout = AddPage(QStringLiteral("3D-Stereo"), page);
    page->setObjectName(QStringLiteral("TabSheet_Stereo3D"));
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_Stereo3D_SwapEyes"), QStringLiteral("Swap eyes"), page, grid,
                             QStringLiteral("CheckBox_Selected_3DStereo_EyeSwapping"), 3);
    const char* const names[] = {"CheckBox_Stereo3D_SwapEye_Image", "CheckBox_Stereo3D_SwapEye_Mask1",
                                 "CheckBox_Stereo3D_SwapEye_Mask2"};
    const char* const captions[] = {"Image (0)", "Mask[1]", "Mask[2]"};
    // The number is the slot the box belongs to: 0 for the image, 1 and 2 for the masks. It
    // indexes the boxes and New_Stereo3DSwappedEyes alike, and is captured by value for the
    // handler.
    for (size_t i = 0; i < 3; ++i) {
        CheckBox_Stereo3D_SwapEye[i] = loadobjecteditor::LoadCheck(QLatin1String(names[i]), QLatin1String(captions[i]), g);
        grid->addWidget(CheckBox_Stereo3D_SwapEye[i], 0, int(i));
        connect(CheckBox_Stereo3D_SwapEye[i], &QCheckBox::clicked, this,
                [this, i](bool On) { Copy.New_Stereo3DSwappedEyes[i] = On; });
    }
    layout->addWidget(g);
    layout->addStretch(1);
}

// ----- the display of these pages -----

void TForm_QuovantaObjectLoadObjectCommandEditor::ShowMorePages() {
    // Zero means that the object draws itself; another number names the object whose view it draws
    // instead.
    const int32_t spin = SpinEdit_IndexObjectToDraw->value();
    // True for an object that is drawn and uses its own content. The texture tabs and the layout
    // kinds are shown in this case only.
    const bool drawsOwn = Copy.New_DrawObject && spin == 0;
    // Captions that tell what the pages hold.
    QString type = QStringLiteral("Type");
    if (!Copy.New_DrawObject)
        type += QStringLiteral(" (Audio)");
    else if (spin != 0)
        type += QStringLiteral(" (Draw[%1])").arg(spin);
    else
        type += Copy.New_LayoutType == qvltText      ? QStringLiteral(" (Text)")
                : Copy.New_LayoutType == qvlt3DModel ? QStringLiteral(" (3D-Model)")
                                                     : QStringLiteral(" (Image)");
    // Found by name, so TabSheet_ObjectParameters must be the name of a page that exists by now.
    QWidget* typePage = findChild<QWidget*>(QStringLiteral("TabSheet_ObjectParameters"));
    PageControl_Editor->setTabText(PageControl_Editor->indexOf(typePage), type);
    const QWidget* slotPages[] = {TabSheet_LoadImage_Image, TabSheet_LoadImage_Mask_1, TabSheet_LoadImage_Mask_2};
    const char* const slotCaptions[] = {"Image texture", "Mask[1] texture", "Mask[2] texture"};
    for (size_t i = 0; i < 3; ++i) {
        const TQuovantaObjectLoadObject_ImageSlot& s = Copy.New_ImageData[i];
        // The letter follows a fixed order: a render target shows (R) even if a file name is still
        // stored, a video (V) comes next, and a file name alone gives (I). An empty slot has no
        // letter.
        const QString kind = s.RenderTarget                        ? QStringLiteral(" (R)")
                             : s.VideoPlayback                     ? QStringLiteral(" (V)")
                             : !s.ImageInfos.RGBFileName.isEmpty() ? QStringLiteral(" (I)")
                                                                   : QString();
        const int index = PageControl_Editor->indexOf(const_cast<QWidget*>(slotPages[i]));
        PageControl_Editor->setTabText(index, QLatin1String(slotCaptions[i]) + kind);
        // Another object's view and an object that is not drawn have no
        // textures of their own.
        PageControl_Editor->setTabVisible(index, drawsOwn);
    }
    // The cast is allowed only after the class test. A missing command, or one of another class,
    // gives null, and the caption below then has no letters.
    const auto* c = Command() && Command()->CommandClass()->InheritsFrom(TQuovantaObjectLoadObjectCommand::Class())
                        ? static_cast<const TQuovantaObjectLoadObjectCommand*>(Command())
                        : nullptr;
    // Taken from the command and not from Copy, so the caption tells what the command streams at
    // present, while the page itself shows the edited choice.
    const bool audio = c && c->StreamAudio();
    const bool video = c && c->StreamVideo();
    PageControl_Editor->setTabText(PageControl_Editor->indexOf(TabSheet_StreamingMediaSettings),
                                   audio || video ? QStringLiteral("streamingMEDIA (%1%2)")
                                                        .arg(audio ? QStringLiteral("A") : QString(),
                                                             video ? QStringLiteral("V") : QString())
                                                  : QStringLiteral("streamingMEDIA"));
    // Depends on drawing alone and not on drawsOwn, so a shader can also be set for an object that
    // draws another one's view.
    PageControl_Editor->setTabVisible(PageControl_Editor->indexOf(TabSheet_ShaderRendering), Copy.New_DrawObject);
    PageControl_Editor->setTabVisible(PageControl_Editor->indexOf(findChild<QWidget*>(QStringLiteral("TabSheet_Basic"))),
                                      Copy.New_DrawObject);
    PageControl_LayoutType->setVisible(drawsOwn);
    // Placed after the loop that shows or hides the texture tabs, because the mesh tab takes its
    // state from the image tab.
    PageControl_LayoutTypeChange();

    // A name that differs only in case is left as typed, and a focused edit is not touched.
    if (!Edit_3DModel_File->hasFocus() &&
        Edit_3DModel_File->text().compare(Copy.New_ThreeDeeModelFile, Qt::CaseInsensitive) != 0)
        Edit_3DModel_File->setText(Copy.New_ThreeDeeModelFile);

    // Mesh processing.
    loadobjecteditor::LoadShowCheck(CheckBox_MeshPostProcessing_Enable, Copy.New_Mesh_PostProcessing_Enable_Tangents_Binormals);
    for (QCheckBox* b : MeshProcessingBoxes) {
        // The box's bit decides which of the two words is asked, as in the click handler. A
        // compute bit looked up in the optimise word would show as off.
        const uint32_t f = b->property("MeshFlag").toUInt();
        loadobjecteditor::LoadShowCheck(b, ((f <= LoadPagesComputeFlags ? Copy.New_Mesh_PostProcessing_Compute : Copy.New_Mesh_PostProcessing_Optimize) &
                          f) != 0);
    }

    for (int32_t i = 0; i < LoadObjectMeshValueCount; ++i)
        StreamingShowText(MeshValueEdits[size_t(i)], FloatToStrDot(LoadObjectMeshValue(Copy, i), true, 7));

    // The mask panel shows slot MaskStage.
    const TQuovantaObjectLoadObject_ImageSlot& mask = Copy.New_ImageData[size_t(std::clamp(Copy.MaskStage, 1, 2))];
    // Left alone while the user types, and set only when the text differs, which spares the cursor
    // a jump to the end.
    if (!Edit_Maskfile->hasFocus() && Edit_Maskfile->text() != mask.ImageInfos.RGBFileName)
        Edit_Maskfile->setText(mask.ImageInfos.RGBFileName);
    // An image file has no flag of its own; it is what remains when the slot is neither a video
    // nor a render target.
    loadobjecteditor::LoadShowCheck(CheckBox_MaskfileIsImage, !mask.VideoPlayback && !mask.RenderTarget);
    loadobjecteditor::LoadShowCheck(CheckBox_MaskfileIsVideo, mask.VideoPlayback);
    loadobjecteditor::LoadShowCheck(CheckBox_MaskIsRendertarget, mask.RenderTarget);
    LoadPagesShowIndex(ComboBox_MaskSize, mask.ImageTextureSize_Index);
    {
        const QSignalBlocker block(SpinEdit_MaskMipmapCount);
        // The limit follows the size combo, which has just been set above, and goes in before the
        // value. With size index 4 a mask can have up to 5 mipmaps.
        SpinEdit_MaskMipmapCount->setMaximum(std::max(1, ComboBox_MaskSize->currentIndex() + 1));
        SpinEdit_MaskMipmapCount->setValue(mask.ImageMipmapCount);
    }
    LoadPagesShowIndex(ComboBox_MaskAlphaCalcMethod, int(mask.ImageInfos.ImageAlphaCalcMethod));
    loadobjecteditor::LoadShowCheck(CheckBox_MaskTexture_Compressed, mask.UseTextureCompression);
    // Needs the size combo and the mipmap count filled, since it makes its label from them.
    ShowMaskPanelMore();
    ShowRendertargetFormats(true);

    ShowMixerGrid();
    ShowStreamingPage();
    ShowRendertargetControls(false);
    ShowRendertargetControls(true);
    ShowShaderCompilerFlags();
    loadobjecteditor::LoadShowCheck(CheckBox_ShaderlightShadowmap_2D, Copy.New_ShaderLightShadowMap_Load2DMap);
    loadobjecteditor::LoadShowCheck(CheckBox_ShaderlightShadowmap_Cube, Copy.New_ShaderLightShadowMap_LoadCubeMap);

    // Shader.
    loadobjecteditor::LoadShowCheck(CheckBox_ShaderRendering, Copy.New_ShaderRendering);
    if (!ComboBox_Shaderfile->hasFocus() && ComboBox_Shaderfile->currentText() != Copy.New_ShaderFile)
        ComboBox_Shaderfile->setEditText(Copy.New_ShaderFile);
    // The effect source is read only when something asked for it. Reading and parsing the file at
    // each refresh would repeat work that gives the same lists.
    if (FShaderRenderingTag != 1) {
        const QSignalBlocker block(ComboBox_ShaderTechniqueToUse);
        ComboBox_ShaderTechniqueToUse->clear();
        ComboBox_ShaderTechniqueToUse->addItems(LoadPagesTechniqueNames(Copy.New_ShaderFile));
        // Channels are assigned anew for the value 2 alone. After -1 the names are refreshed but
        // the user's assignment in Copy stays.
        UpdateShaderSubtrackAssignment(FShaderRenderingTag == 2);
        UpdateShaderParameterDescriptions();
        // Set before the size is fitted below. That step asks for a refresh of its own, and a
        // nested pass then finds the tag at 1 and does not enter this block again.
        FShaderRenderingTag = 1;
        // A technique's render target of a size of its own that is too
        // small to draw into takes the image's size.
        const TZRL_RendertargettextureData& target = Copy.New_ShaderRendertargetData;
        // Applies when the stored technique exists in the source and the size is set by hand with
        // a side below 2. A target of 0 x 0 is fitted, one of 2 x 2 is kept.
        if (Copy.New_ShaderRendering && ComboBox_ShaderTechniqueToUse->findText(Copy.New_ShaderTechniqueToUse) >= 0 &&
            target.SizeType == rttstManual && (target.SizeX < 2 || target.SizeY < 2))
            Button_FitShaderRendertargetSizeToImageSizeClick();
    }
    {
        const QSignalBlocker block(ComboBox_ShaderTechniqueToUse);
        // Done in each pass, outside the block above, so the choice follows Copy even when the
        // list was not rebuilt. A technique the source does not declare gives -1 and a blank
        // combo.
        ComboBox_ShaderTechniqueToUse->setCurrentIndex(ComboBox_ShaderTechniqueToUse->findText(Copy.New_ShaderTechniqueToUse));
    }
    if (!SpinEdit_ShaderMasksCount->hasFocus()) {
        // A count written from Copy must not run the change handler, which would adjust the pages
        // during this pass.
        const QSignalBlocker block(SpinEdit_ShaderMasksCount);
        SpinEdit_ShaderMasksCount->setValue(Copy.New_ShaderMaskCount);
    }
    // Each frame shows the record it was given in Adjust_ShaderMasks_PagesCount, so the pages must
    // match the records before this point.
    for (TFrame_SingleShaderMaskEditor* f : ShaderMaskEditorFrames)
        f->ShowRecord(QString());
    for (size_t i = 0; i < FShaderSubtrackAssignmentSingleTrackSettings_Frames.size(); ++i) {
        const TShaderChannelRow& r = FShaderSubtrackAssignmentSingleTrackSettings_Frames[i];
        // Row i shows channel i. The rows were filled with names in the block above or when the
        // page was made, so the stored ids have entries to select.
        const TZRL_ShaderSetParameter& e = Copy.New_ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i];
        LoadPagesShowIndex(r.Type, e.DestVarID);
        LoadPagesShowIndex(r.CalcType, e.DestVarCalcType);
        // Dimensions count from one and the combo from zero. A stored 0 gives -1 and shows no
        // selection.
        LoadPagesShowIndex(r.nDims, e.DestDimensions - 1);
    }

    for (size_t i = 0; i < 3; ++i)
        loadobjecteditor::LoadShowCheck(CheckBox_Stereo3D_SwapEye[i], Copy.New_Stereo3DSwappedEyes[i]);
}

} // namespace marlith
