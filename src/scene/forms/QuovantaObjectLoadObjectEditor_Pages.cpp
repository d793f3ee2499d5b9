// The load-object editor's pages besides Basics, Type and Image texture:
// mesh processing, the two mask pages (one panel that moves to the active
// one), the media page's channel mixer, the shader page with its masks and
// channel assignment, and the eye swapping of stereo output.

#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"

#include "audio/DirectSoundManager.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "scene/forms/QuovantaShaderMaskEditor_Frame.h"
#include "scene/forms/SceneEditorControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

constexpr int LoadPagesMixerSize = TZRL_StreamingMediaDataObject::AudioChannelMixerCount;

// One option box of the mesh page: its flag (tangent-frame flags below
// 0x1000, optimisation flags above) and caption.
struct TLoadPagesMeshOption {
    const char* Name;
    const char* Caption;
    uint32_t Flag;
};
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
constexpr uint32_t LoadPagesComputeFlags = 0xFFF;

const char* const LoadPagesMaskApplyBoxes[] = {"CheckBox_Selected_MaskFile",          "CheckBox_Selected_MaskAspectRatio",
                                      "CheckBox_Selected_MaskCompressed",    "CheckBox_Selected_MaskAlphaSourcefile",
                                      "CheckBox_Selected_MaskAlphaChannel",  "CheckBox_Selected_MaskTexture",
                                      "CheckBox_Selected_MaskMipmapCount"};

QCheckBox* LoadPagesCheck(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* b = new QCheckBox(Caption, Parent);
    b->setObjectName(Name);
    return b;
}

QComboBox* LoadPagesCombo(const QString& Name, QWidget* Parent) {
    auto* c = new QComboBox(Parent);
    c->setObjectName(Name);
    return c;
}

void LoadPagesShowIndex(QComboBox* Combo, int Index) {
    if (Combo->hasFocus())
        return;
    const QSignalBlocker block(Combo);
    Combo->setCurrentIndex(Index < Combo->count() ? Index : -1);
}

// The names of the techniques an effect source declares.
QStringList LoadPagesTechniqueNames(const QString& File) {
    QStringList lines;
    if (File.isEmpty() || !LoadShaderLines(File, lines))
        return {};
    static const QRegularExpression technique(QStringLiteral("^\\s*technique(?:10|11)?\\s+(\\w+)"));
    QStringList names;
    for (const QString& l : lines)
        if (const QRegularExpressionMatch m = technique.match(l); m.hasMatch())
            names << m.captured(1);
    return names;
}

} // namespace

// ----- the model files of the "3D-Model" kind -----

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateModelFiles(QWidget* Page, QVBoxLayout* Layout) {
    const QString hint =
        QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here...");
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox15"), QStringLiteral("File"), Page, grid,
                                               QStringLiteral("CheckBox_Selected_3DModel_File"), 2);
    Edit_3DModel_File = new QLineEdit(g);
    Edit_3DModel_File->setObjectName(QStringLiteral("Edit_3DModel_File"));
    Edit_3DModel_File->setToolTip(hint);
    auto* browse = new QPushButton(QStringLiteral("..."), g);
    browse->setObjectName(QStringLiteral("Button_Browse_3DModel_File"));
    browse->setAutoDefault(false);
    grid->addWidget(Edit_3DModel_File, 0, 0);
    grid->addWidget(browse, 0, 1);
    grid->setColumnStretch(0, 1);
    Layout->addWidget(g);
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_BlendModels"), QStringLiteral("Blend models"), Page, grid,
                                    QStringLiteral("CheckBox_Selected_3DModel_Blend_Count"), 2);
    SpinEdit_3DModel_Blend_Count = new QSpinBox(g);
    SpinEdit_3DModel_Blend_Count->setObjectName(QStringLiteral("SpinEdit_3DModel_Blend_Count"));
    SpinEdit_3DModel_Blend_Count->setRange(0, 1);
    grid->addWidget(new QLabel(QStringLiteral("number"), g), 0, 0);
    grid->addWidget(SpinEdit_3DModel_Blend_Count, 0, 1);
    Layout->addWidget(g);
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_3DModel_Blend_0"), QStringLiteral("Blend model[0]"), Page, grid,
                                    QStringLiteral("CheckBox_Selected_3DModel_Blend_0"), 2);
    Edit_3DModel_Blend_0 = new QLineEdit(g);
    Edit_3DModel_Blend_0->setObjectName(QStringLiteral("Edit_3DModel_Blend_0"));
    Edit_3DModel_Blend_0->setToolTip(hint);
    auto* blendBrowse = new QPushButton(QStringLiteral("..."), g);
    blendBrowse->setObjectName(QStringLiteral("Button1"));
    blendBrowse->setAutoDefault(false);
    grid->addWidget(Edit_3DModel_Blend_0, 0, 0);
    grid->addWidget(blendBrowse, 0, 1);
    grid->setColumnStretch(0, 1);
    Layout->addWidget(g);
    Open3DModelDialog = [this](const QString& Current) {
        SetDisableStayOnTopUpdate(true);
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open 3D model"), Current);
        SetDisableStayOnTopUpdate(false);
        return chosen;
    };
    connect(Edit_3DModel_File, &QLineEdit::editingFinished, this, [this] { Edit_3DModel_FileExit(); });
    connect(browse, &QPushButton::clicked, this, [this] { Button_Browse_3DModel_FileClick(); });
    connect(blendBrowse, &QPushButton::clicked, this, [this] { Button_Browse_3DModel_Blend_0Click(); });
    RegisterFileDropEdit(Edit_3DModel_File, [this] { Edit_3DModel_FileExit(); });
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Edit_3DModel_FileExit() {
    const QString text = Edit_3DModel_File->text().trimmed();
    if (IsValid3DModelFileName(text, false)) {
        Copy.New_ThreeDeeModelFile = text;
        Force_Alles_Anzeigen();
    } else {
        Edit_3DModel_File->setText(Copy.New_ThreeDeeModelFile);
    }
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Button_Browse_3DModel_FileClick() {
    const QString chosen = Open3DModelDialog ? Open3DModelDialog(Copy.New_ThreeDeeModelFile) : QString();
    if (chosen.isEmpty())
        return;
    Edit_3DModel_File->setText(chosen);
    Edit_3DModel_FileExit();
}

// The blend model's own button: it sets the blend model, never the main
// model file.
void TForm_QuovantaObjectLoadObjectCommandEditor::Button_Browse_3DModel_Blend_0Click() {
    const QString chosen = Open3DModelDialog ? Open3DModelDialog(Edit_3DModel_Blend_0->text()) : QString();
    if (chosen.isEmpty() || !IsValid3DModelFileName(chosen, false))
        return;
    Edit_3DModel_Blend_0->setText(chosen);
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
    CheckBox_MeshPostProcessing_Enable = LoadPagesCheck(QStringLiteral("CheckBox_MeshPostProcessing_Enable"),
                                                   QStringLiteral("Enable (include tangents && binormals to vertexes)"), g);
    grid->addWidget(CheckBox_MeshPostProcessing_Enable, 0, 0);
    QGridLayout* compute = nullptr;
    QGroupBox* c = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MeshPostProcessing_CopmuteTangenFrameEx"),
                             QStringLiteral("Compute tangents, binormals, (normals)"), g, compute);
    QGridLayout* optimize = nullptr;
    QGroupBox* o = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MeshPostProcessing_OptimizeMesh"), QStringLiteral("Optimize"), g, optimize);
    int nc = 0, no = 0;
    for (const TLoadPagesMeshOption& m : LoadPagesMeshOptions) {
        const bool isCompute = m.Flag <= LoadPagesComputeFlags;
        QCheckBox* b = LoadPagesCheck(QLatin1String(m.Name), QLatin1String(m.Caption), isCompute ? c : o);
        b->setProperty("MeshFlag", uint32_t(m.Flag));
        if (isCompute)
            compute->addWidget(b, nc / 2, nc % 2), ++nc;
        else
            optimize->addWidget(b, no / 2, no % 2), ++no;
        MeshProcessingBoxes.push_back(b);
        connect(b, &QCheckBox::clicked, this, [this, b] { CheckBox_MeshPostProcessing_Click(b); });
    }
    grid->addWidget(c, 1, 0, 1, 2);
    grid->addWidget(o, 2, 0, 1, 2);
    layout->addWidget(g);
    layout->addStretch(1);
    connect(CheckBox_MeshPostProcessing_Enable, &QCheckBox::clicked, this, [this](bool On) {
        if (FShowing)
            return;
        Copy.New_Mesh_PostProcessing_Enable_Tangents_Binormals = On;
        Force_Alles_Anzeigen();
    });
}

void TForm_QuovantaObjectLoadObjectCommandEditor::CheckBox_MeshPostProcessing_Click(QCheckBox* Box) {
    if (FShowing || !Box || !Box->property("MeshFlag").isValid())
        return;
    ++FMeshClickNesting;
    const uint32_t flag = Box->property("MeshFlag").toUInt();
    uint32_t& flags = flag <= LoadPagesComputeFlags ? Copy.New_Mesh_PostProcessing_Compute : Copy.New_Mesh_PostProcessing_Optimize;
    flags = MeshProcessingFlagsWith(flags, flag, Box->isChecked());
    // The boxes of the flags the exclusion cleared follow at once.
    for (QCheckBox* b : MeshProcessingBoxes) {
        const uint32_t f = b->property("MeshFlag").toUInt();
        const uint32_t set = f <= LoadPagesComputeFlags ? Copy.New_Mesh_PostProcessing_Compute : Copy.New_Mesh_PostProcessing_Optimize;
        loadobjecteditor::LoadShowCheck(b, (set & f) != 0);
    }
    if (FMeshClickNesting == 1)
        Force_Alles_Anzeigen();
    --FMeshClickNesting;
}

void TForm_QuovantaObjectLoadObjectCommandEditor::PageControl_LayoutTypeChange() {
    const int image = PageControl_Editor->indexOf(TabSheet_LoadImage_Image);
    const int mesh = PageControl_Editor->indexOf(TabSheet_MeshProcessing);
    PageControl_Editor->setTabVisible(mesh, PageControl_Editor->isTabVisible(image) &&
                                                (Copy.New_LayoutType == qvlt3DModel || Copy.New_LayoutType == qvltText));
}

// ----- the mask pages -----

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateMaskPages() {
    AddPage(QStringLiteral("Mask[1] texture"), TabSheet_LoadImage_Mask_1);
    TabSheet_LoadImage_Mask_1->setObjectName(QStringLiteral("TabSheet_LoadImage_Mask_1"));
    AddPage(QStringLiteral("Mask[2] texture"), TabSheet_LoadImage_Mask_2);
    TabSheet_LoadImage_Mask_2->setObjectName(QStringLiteral("TabSheet_LoadImage_Mask_2"));
    Panel_LoadImage_MaskData = new QWidget(TabSheet_LoadImage_Mask_1);
    Panel_LoadImage_MaskData->setObjectName(QStringLiteral("Panel_LoadImage_MaskData"));
    auto* l = new QVBoxLayout(Panel_LoadImage_MaskData);
    l->setContentsMargins(0, 0, 0, 0);
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_Maskfile"), QStringLiteral("File to show"), Panel_LoadImage_MaskData,
                             grid, QStringLiteral("CheckBox_Selected_MaskFile"), 2);
    Edit_Maskfile = new QLineEdit(g);
    Edit_Maskfile->setObjectName(QStringLiteral("Edit_Maskfile"));
    Edit_Maskfile->setToolTip(
        QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here..."));
    grid->addWidget(Edit_Maskfile, 0, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    l->addWidget(g);
    connect(Edit_Maskfile, &QLineEdit::editingFinished, this, [this] { Edit_MaskfileExit(); });
    RegisterFileDropEdit(Edit_Maskfile, [this] { Edit_MaskfileExit(); });

    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MaskType"), QStringLiteral("Type"), Panel_LoadImage_MaskData, grid);
    CreateKindBoxes(grid, g, {"CheckBox_MaskfileIsImage", "CheckBox_MaskfileIsVideo", "CheckBox_MaskIsRendertarget"},
                    {&CheckBox_MaskfileIsImage, &CheckBox_MaskfileIsVideo, &CheckBox_MaskIsRendertarget},
                    &TForm_QuovantaObjectLoadObjectCommandEditor::MaskTypeClick);
    l->addWidget(g);

    auto* row = new QHBoxLayout();
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MaskSize"), QStringLiteral("Mask-size"), Panel_LoadImage_MaskData, grid,
                  QStringLiteral("CheckBox_Selected_MaskTexture"), 1);
    ComboBox_MaskSize = LoadPagesCombo(QStringLiteral("ComboBox_MaskSize"), g);
    for (const TZRL_D3DParameter& p : TextureFieldSizeTable)
        ComboBox_MaskSize->addItem(p.Descr);
    grid->addWidget(ComboBox_MaskSize, 0, 0);
    row->addWidget(g, 1);
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MipmapLevels_Mask"), QStringLiteral("Mipmap levels"), Panel_LoadImage_MaskData,
                  grid, QStringLiteral("CheckBox_Selected_MaskMipmapCount"), 1);
    SpinEdit_MaskMipmapCount = new QSpinBox(g);
    SpinEdit_MaskMipmapCount->setObjectName(QStringLiteral("SpinEdit_MaskMipmapCount"));
    SpinEdit_MaskMipmapCount->setRange(0, TextureFieldSizeCount);
    grid->addWidget(SpinEdit_MaskMipmapCount, 0, 0);
    row->addWidget(g);
    l->addLayout(row);
    connect(ComboBox_MaskSize, &QComboBox::activated, this, [this] { ComboBox_MaskSizeChange(); });
    connect(SpinEdit_MaskMipmapCount, &QSpinBox::valueChanged, this, [this](int V) {
        if (FShowing)
            return;
        Copy.New_ImageData[size_t(Copy.MaskStage)].ImageMipmapCount = V;
        Force_Alles_Anzeigen();
    });

    row = new QHBoxLayout();
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MaskAlphaChannel"), QStringLiteral("Alpha- / texture-type"),
                  Panel_LoadImage_MaskData, grid, QStringLiteral("CheckBox_Selected_MaskAlphaChannel"), 1);
    ComboBox_MaskAlphaCalcMethod = LoadPagesCombo(QStringLiteral("ComboBox_MaskAlphaCalcMethod"), g);
    for (const QString& n : LoadObjectAlphaCalcNames)
        ComboBox_MaskAlphaCalcMethod->addItem(n);
    grid->addWidget(ComboBox_MaskAlphaCalcMethod, 0, 0);
    grid->setColumnStretch(0, 1);
    row->addWidget(g, 1);
    g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_MaskTextureCompression"), QStringLiteral("Texture compression"),
                  Panel_LoadImage_MaskData, grid, QStringLiteral("CheckBox_Selected_MaskCompressed"), 1);
    CheckBox_MaskTexture_Compressed =
        LoadPagesCheck(QStringLiteral("CheckBox_MaskTexture_Compressed"), QStringLiteral("Use compressed format"), g);
    grid->addWidget(CheckBox_MaskTexture_Compressed, 0, 0);
    row->addWidget(g);
    l->addLayout(row);
    connect(ComboBox_MaskAlphaCalcMethod, &QComboBox::activated, this, [this](int I) {
        if (FShowing || I < 0)
            return;
        Copy.New_ImageData[size_t(Copy.MaskStage)].ImageInfos.ImageAlphaCalcMethod = TAlphaCalcMethod(I);
        Force_Alles_Anzeigen();
    });
    connect(CheckBox_MaskTexture_Compressed, &QCheckBox::clicked, this,
            [this](bool On) { Copy.New_ImageData[size_t(Copy.MaskStage)].UseTextureCompression = On; });

    g = loadobjecteditor::LoadGroup(QStringLiteral("Panel_Settings_Mask_Rendertarget"), QStringLiteral("Rendertarget"), Panel_LoadImage_MaskData,
                  grid, QStringLiteral("CheckBox_Selected_Mask_Rendertarget"), 1);
    ComboBox_Mask_Rendertarget_Format = LoadPagesCombo(QStringLiteral("ComboBox_Mask_Rendertarget_Format"), g);
    ComboBox_Mask_Rendertarget_Format->addItems(LoadObjectTextureFormatNames());
    grid->addWidget(ComboBox_Mask_Rendertarget_Format, 0, 0);
    grid->setColumnStretch(0, 1);
    l->addWidget(g);
    l->addStretch(1);
    connect(ComboBox_Mask_Rendertarget_Format, &QComboBox::activated, this, [this](int I) {
        if (FShowing || I < 0 || I >= int(RendertargetFormatTable.size()))
            return;
        Copy.New_ImageData[size_t(Copy.MaskStage)].RenderTarget_TextureFormat = RendertargetFormatTable[size_t(I)];
        Force_Alles_Anzeigen();
    });
    TabSheet_LoadImage_Mask_1->layout()->addWidget(Panel_LoadImage_MaskData);
    connect(PageControl_Editor, &QTabWidget::currentChanged, this, [this] { PageControl_LoadObject_ObjectDataSettingsChange(); });
}

void TForm_QuovantaObjectLoadObjectCommandEditor::PageControl_LoadObject_ObjectDataSettingsChange() {
    QWidget* page = PageControl_Editor->currentWidget();
    if (page != TabSheet_LoadImage_Mask_1 && page != TabSheet_LoadImage_Mask_2)
        return;
    // The apply choice never carries over from one mask to the other.
    for (const char* name : LoadPagesMaskApplyBoxes)
        if (QCheckBox* b = Panel_LoadImage_MaskData->findChild<QCheckBox*>(QLatin1String(name)))
            b->setChecked(false);
    Copy.MaskStage = page == TabSheet_LoadImage_Mask_2 ? 2 : 1;
    if (Panel_LoadImage_MaskData->parentWidget() != page)
        page->layout()->addWidget(Panel_LoadImage_MaskData);
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::MaskTypeClick(int32_t Kind) {
    if (FShowing)
        return;
    TQuovantaObjectLoadObject_ImageSlot& slot = Copy.New_ImageData[size_t(Copy.MaskStage)];
    slot.VideoPlayback = Kind == 1;
    slot.RenderTarget = Kind == 2;
    if (Kind != 0) {
        slot.ImageMipmapCount = 1;
        slot.UseTextureCompression = false;
    }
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

void TForm_QuovantaObjectLoadObjectCommandEditor::ComboBox_MaskSizeChange() {
    if (FShowing || ComboBox_MaskSize->currentIndex() < 0)
        return;
    Copy.New_ImageData[size_t(Copy.MaskStage)].ImageTextureSize_Index = ComboBox_MaskSize->currentIndex();
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateKindBoxes(QGridLayout* Grid, QWidget* Group,
                                                                  const std::array<const char*, 3>& Names,
                                                                  const std::array<QCheckBox**, 3>& Boxes,
                                                                  void (TForm_QuovantaObjectLoadObjectCommandEditor::*Click)(int32_t)) {
    static const char* const Captions[] = {"Imagefile", "Videostream", "Rendertarget"};
    for (int32_t k = 0; k < 3; ++k) {
        QCheckBox* b = LoadPagesCheck(QLatin1String(Names[size_t(k)]), QLatin1String(Captions[k]), Group);
        *Boxes[size_t(k)] = b;
        Grid->addWidget(b, 0, k);
        connect(b, &QCheckBox::clicked, this, [this, Click, k] { (this->*Click)(k); });
    }
}

// ----- streamingMEDIA: the channel mixer -----

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateStreamingPage() {
    QVBoxLayout* layout = AddPage(QStringLiteral("streamingMEDIA"), TabSheet_StreamingMediaSettings);
    TabSheet_StreamingMediaSettings->setObjectName(QStringLiteral("TabSheet_StreamingMediaSettings"));
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_AudioChannelMixer"), QStringLiteral("Channel mixer"),
                             TabSheet_StreamingMediaSettings, grid);
    StringGrid_AudioChannelMixer = new QTableWidget(LoadPagesMixerSize, LoadPagesMixerSize, g);
    StringGrid_AudioChannelMixer->setObjectName(QStringLiteral("StringGrid_AudioChannelMixer"));
    QStringList inputs, outputs;
    for (int i = 0; i < LoadPagesMixerSize; ++i) {
        inputs << QStringLiteral("In %1").arg(i);
        outputs << QStringLiteral("Out %1").arg(i);
    }
    StringGrid_AudioChannelMixer->setVerticalHeaderLabels(inputs);
    StringGrid_AudioChannelMixer->setHorizontalHeaderLabels(outputs);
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
    layout->addWidget(g, 1);
    connect(oneToOne, &QPushButton::clicked, this, [this] { SpeedButton_AudioChannelMixer_OneToOneClick(); });
    connect(downmix, &QPushButton::clicked, this, [this] { SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick(); });
    connect(StringGrid_AudioChannelMixer, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        if (!FShowing)
            StringGrid_AudioChannelMixerSetEditText(Item->column(), Item->row(), Item->text());
    });
}

void TForm_QuovantaObjectLoadObjectCommandEditor::SpeedButton_AudioChannelMixer_OneToOneClick() {
    TDirectSoundManager::AudioChannelMixerFactors_Make_OneToOne(&Copy.New_AudioChannelMixer);
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick() {
    TDirectSoundManager::AudioChannelMixerFactors_Make_Downmix_Stereo(&Copy.New_AudioChannelMixer);
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::StringGrid_AudioChannelMixerSetEditText(int Column, int Row,
                                                                                        const QString& Text) {
    if (Column < 0 || Row < 0 || Column >= LoadPagesMixerSize || Row >= LoadPagesMixerSize)
        return;
    // A cell that holds no number keeps the factor.
    float& f = Copy.New_AudioChannelMixer.Factor[Row][Column];
    f = LoadObjectEditorFloat(Text, f);
}

void TForm_QuovantaObjectLoadObjectCommandEditor::ShowMixerGrid() {
    const QSignalBlocker block(StringGrid_AudioChannelMixer);
    for (int r = 0; r < LoadPagesMixerSize; ++r)
        for (int c = 0; c < LoadPagesMixerSize; ++c) {
            const QString text = FloatToStrDot(Copy.New_AudioChannelMixer.Factor[r][c], true, 5, true);
            QTableWidgetItem* item = StringGrid_AudioChannelMixer->item(r, c);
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
    CheckBox_ShaderRendering = LoadPagesCheck(QStringLiteral("CheckBox_ShaderRendering"), QStringLiteral("Enabled"), g);
    ComboBox_Shaderfile = LoadPagesCombo(QStringLiteral("ComboBox_Shaderfile"), g);
    ComboBox_Shaderfile->setEditable(true);
    ComboBox_ShaderTechniqueToUse = LoadPagesCombo(QStringLiteral("ComboBox_ShaderTechniqueToUse"), g);
    grid->addWidget(CheckBox_ShaderRendering, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Effect file:"), g), 1, 0);
    grid->addWidget(ComboBox_Shaderfile, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Technique:"), g), 2, 0);
    grid->addWidget(ComboBox_ShaderTechniqueToUse, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(g);
    connect(CheckBox_ShaderRendering, &QCheckBox::clicked, this, [this] { CheckBox_ShaderRenderingClick(); });
    connect(ComboBox_Shaderfile->lineEdit(), &QLineEdit::editingFinished, this, [this] { ComboBox_ShaderfileExit(); });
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
    SpinEdit_ShaderMasksCount->setRange(0, QuovantaShaderMask_MAX);
    countRow->addWidget(SpinEdit_ShaderMasksCount);
    countRow->addStretch(1);
    countRow->addWidget(SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_ShaderMasksCount"), masks));
    m->addLayout(countRow);
    PageControl_ShaderMasks = new QTabWidget(masks);
    PageControl_ShaderMasks->setObjectName(QStringLiteral("PageControl_ShaderMasks"));
    m->addWidget(PageControl_ShaderMasks, 1);
    PageControl_ShaderSettings->addTab(masks, QStringLiteral("Masks (0)"));
    connect(SpinEdit_ShaderMasksCount, &QSpinBox::valueChanged, this, [this] { SpinEdit_ShaderMasksCountChange(); });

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
    for (int32_t i = 0; i < LoadObjectShaderChannels; ++i) {
        TShaderChannelRow row;
        QGridLayout* rg = nullptr;
        auto* frame = loadobjecteditor::LoadGroup(LoadObjectShaderChannelFrameName(i), QStringLiteral("Channel[%1]").arg(i), list, rg,
                                QStringLiteral("CheckBox_Selected_ShaderSubtrack"), 3);
        row.Frame = frame;
        row.Type = LoadPagesCombo(QStringLiteral("ComboBox_ShaderSubtrack_Type"), frame);
        row.CalcType = LoadPagesCombo(QStringLiteral("ComboBox_ShaderSubtrack_CalcType"), frame);
        for (const QString& n : LoadObjectOperatorNames)
            row.CalcType->addItem(n);
        row.nDims = LoadPagesCombo(QStringLiteral("ComboBox_ShaderSubtrack_nDims"), frame);
        for (const QString& n : LoadObjectCountNames)
            row.nDims->addItem(n);
        rg->addWidget(row.Type, 0, 0);
        rg->addWidget(row.CalcType, 0, 1);
        rg->addWidget(row.nDims, 0, 2);
        rg->setColumnStretch(0, 1);
        rows->addWidget(frame);
        for (QComboBox* combo : {row.Type, row.CalcType, row.nDims})
            connect(combo, &QComboBox::activated, this, [this, i] { ComboBox_ShaderSubtrackSelect(i); });
        FShaderSubtrackAssignmentSingleTrackSettings_Frames.push_back(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    c->addWidget(scroll, 1);
    PageControl_ShaderSettings->addTab(channels, QStringLiteral("Subtrack assignment"));
    connect(autoAssign, &QPushButton::clicked, this, [this] { SpeedButton_ShaderSubtrackAssignment_AutoClick(); });
    UpdateShaderSubtrackAssignment(false);
}

void TForm_QuovantaObjectLoadObjectCommandEditor::CheckBox_ShaderRenderingClick() {
    if (FShowing)
        return;
    FShaderRenderingTag = -1;
    Copy.New_ShaderRendering = CheckBox_ShaderRendering->isChecked();
    Force_Alles_Anzeigen();
}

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
    Copy.New_ShaderTechniqueToUse = ComboBox_ShaderTechniqueToUse->currentText();
    // A new technique has its channels assigned at the next show-all pass.
    FShaderRenderingTag = 2;
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::SpeedButton_ShaderSubtrackAssignment_AutoClick() {
    FShaderRenderingTag = 2;
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::ComboBox_ShaderSubtrackSelect(int32_t Row) {
    if (FShowing || Row < 0 || Row >= int32_t(FShaderSubtrackAssignmentSingleTrackSettings_Frames.size()))
        return;
    const TShaderChannelRow& r = FShaderSubtrackAssignmentSingleTrackSettings_Frames[size_t(Row)];
    TZRL_ShaderSetParameter& e = Copy.New_ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[size_t(Row)];
    if (r.Type->currentIndex() >= 0)
        e.DestVarID = uint8_t(r.Type->currentIndex());
    if (r.CalcType->currentIndex() >= 0)
        e.DestVarCalcType = uint8_t(r.CalcType->currentIndex());
    if (r.nDims->currentIndex() >= 0)
        e.DestDimensions = uint8_t(r.nDims->currentIndex() + 1);
}

void TForm_QuovantaObjectLoadObjectCommandEditor::UpdateShaderSubtrackAssignment(bool Assign) {
    TZRL_ShaderTechniqueParameterDescriptionList descriptions;
    const bool read = Copy.New_ShaderRendering && !Copy.New_ShaderFile.isEmpty() &&
                      ReadShaderTechniqueParameterDescriptions(Copy.New_ShaderFile, Copy.New_ShaderTechniqueToUse, descriptions);
    QStringList names;
    for (const QString& v : ShaderVarNames) {
        TZRL_ShaderTechniqueParameterDescription d;
        names << (read && ShaderTechniqueParameterDescriptionList_Find(v, descriptions, d) ? v + QLatin1Char(' ') + d.Description
                                                                                           : v);
    }
    for (const TShaderChannelRow& r : FShaderSubtrackAssignmentSingleTrackSettings_Frames) {
        const QSignalBlocker block(r.Type);
        const int keep = r.Type->currentIndex();
        r.Type->clear();
        r.Type->addItems(names);
        r.Type->setCurrentIndex(keep);
    }
    if (Assign)
        AutoAssignShaderChannels(read ? &descriptions : nullptr, Copy.New_ShaderSetParametersStatus);
}

void TForm_QuovantaObjectLoadObjectCommandEditor::SpinEdit_ShaderMasksCountChange() {
    if (FShowing)
        return;
    Copy.New_ShaderMaskCount = SpinEdit_ShaderMasksCount->value();
    Adjust_ShaderMasks_PagesCount();
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Adjust_ShaderMasks_PagesCount() {
    AdjustShaderMaskRecords(Copy);
    const int count = Copy.New_ShaderMaskCount;
    PageControl_ShaderSettings->setTabText(0, QStringLiteral("Masks (%1)").arg(count));
    while (PageControl_ShaderMasks->count() > count) {
        PageControl_ShaderMasks->setCurrentIndex(0);
        QWidget* page = PageControl_ShaderMasks->widget(PageControl_ShaderMasks->count() - 1);
        ShaderMaskEditorFrames.pop_back();
        PageControl_ShaderMasks->removeTab(PageControl_ShaderMasks->count() - 1);
        delete page;
    }
    while (PageControl_ShaderMasks->count() < count) {
        const int p = PageControl_ShaderMasks->count();
        auto* page = new QWidget(PageControl_ShaderMasks);
        page->setObjectName(QStringLiteral("TabSheet_ShaderMask%1").arg(p));
        auto* l = new QVBoxLayout(page);
        auto* frame = new TFrame_SingleShaderMaskEditor(page);
        frame->setObjectName(LoadObjectShaderMaskFrameName(p));
        frame->OnRefresh = [this] { Force_Alles_Anzeigen(); };
        frame->WithinShowAll = [this] { return FShowing; };
        l->addWidget(frame);
        PageControl_ShaderMasks->insertTab(p, page, QStringLiteral("Mask[%1]").arg(p));
        PageControl_ShaderMasks->setCurrentIndex(p);
        ShaderMaskEditorFrames.push_back(frame);
    }
    // The records may have moved: every frame gets its record again.
    for (size_t i = 0; i < ShaderMaskEditorFrames.size(); ++i)
        ShaderMaskEditorFrames[i]->SetAssigned_ShaderMask_ImageData(&Copy.New_ShaderMasks[i]);
}

// ----- 3D-Stereo -----

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateStereoPage() {
    QWidget* page = nullptr;
    QVBoxLayout* layout = AddPage(QStringLiteral("3D-Stereo"), page);
    page->setObjectName(QStringLiteral("TabSheet_Stereo3D"));
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_Stereo3D_SwapEyes"), QStringLiteral("Swap eyes"), page, grid,
                             QStringLiteral("CheckBox_Selected_3DStereo_EyeSwapping"), 3);
    const char* const names[] = {"CheckBox_Stereo3D_SwapEye_Image", "CheckBox_Stereo3D_SwapEye_Mask1",
                                 "CheckBox_Stereo3D_SwapEye_Mask2"};
    const char* const captions[] = {"Image (0)", "Mask[1]", "Mask[2]"};
    for (size_t i = 0; i < 3; ++i) {
        CheckBox_Stereo3D_SwapEye[i] = LoadPagesCheck(QLatin1String(names[i]), QLatin1String(captions[i]), g);
        grid->addWidget(CheckBox_Stereo3D_SwapEye[i], 0, int(i));
        connect(CheckBox_Stereo3D_SwapEye[i], &QCheckBox::clicked, this,
                [this, i](bool On) { Copy.New_Stereo3DSwappedEyes[i] = On; });
    }
    layout->addWidget(g);
    layout->addStretch(1);
}

// ----- the display of these pages -----

void TForm_QuovantaObjectLoadObjectCommandEditor::ShowMorePages() {
    const int32_t spin = SpinEdit_IndexObjectToDraw->value();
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
    QWidget* typePage = findChild<QWidget*>(QStringLiteral("TabSheet_ObjectParameters"));
    PageControl_Editor->setTabText(PageControl_Editor->indexOf(typePage), type);
    const QWidget* slotPages[] = {TabSheet_LoadImage_Image, TabSheet_LoadImage_Mask_1, TabSheet_LoadImage_Mask_2};
    const char* const slotCaptions[] = {"Image texture", "Mask[1] texture", "Mask[2] texture"};
    for (size_t i = 0; i < 3; ++i) {
        const TQuovantaObjectLoadObject_ImageSlot& s = Copy.New_ImageData[i];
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
    const auto* c = Command() && Command()->CommandClass()->InheritsFrom(TQuovantaObjectLoadObjectCommand::Class())
                        ? static_cast<const TQuovantaObjectLoadObjectCommand*>(Command())
                        : nullptr;
    const bool audio = c && c->StreamAudio();
    const bool video = c && c->StreamVideo();
    PageControl_Editor->setTabText(PageControl_Editor->indexOf(TabSheet_StreamingMediaSettings),
                                   audio || video ? QStringLiteral("streamingMEDIA (%1%2)")
                                                        .arg(audio ? QStringLiteral("A") : QString(),
                                                             video ? QStringLiteral("V") : QString())
                                                  : QStringLiteral("streamingMEDIA"));
    PageControl_Editor->setTabVisible(PageControl_Editor->indexOf(TabSheet_ShaderRendering), Copy.New_DrawObject);
    PageControl_Editor->setTabVisible(PageControl_Editor->indexOf(findChild<QWidget*>(QStringLiteral("TabSheet_Basic"))),
                                      Copy.New_DrawObject);
    PageControl_LayoutType->setVisible(drawsOwn);
    PageControl_LayoutTypeChange();

    if (!Edit_3DModel_File->hasFocus() &&
        Edit_3DModel_File->text().compare(Copy.New_ThreeDeeModelFile, Qt::CaseInsensitive) != 0)
        Edit_3DModel_File->setText(Copy.New_ThreeDeeModelFile);

    // Mesh processing.
    loadobjecteditor::LoadShowCheck(CheckBox_MeshPostProcessing_Enable, Copy.New_Mesh_PostProcessing_Enable_Tangents_Binormals);
    for (QCheckBox* b : MeshProcessingBoxes) {
        const uint32_t f = b->property("MeshFlag").toUInt();
        loadobjecteditor::LoadShowCheck(b, ((f <= LoadPagesComputeFlags ? Copy.New_Mesh_PostProcessing_Compute : Copy.New_Mesh_PostProcessing_Optimize) &
                          f) != 0);
    }

    // The mask panel shows slot MaskStage.
    const TQuovantaObjectLoadObject_ImageSlot& mask = Copy.New_ImageData[size_t(std::clamp(Copy.MaskStage, 1, 2))];
    if (!Edit_Maskfile->hasFocus() && Edit_Maskfile->text() != mask.ImageInfos.RGBFileName)
        Edit_Maskfile->setText(mask.ImageInfos.RGBFileName);
    loadobjecteditor::LoadShowCheck(CheckBox_MaskfileIsImage, !mask.VideoPlayback && !mask.RenderTarget);
    loadobjecteditor::LoadShowCheck(CheckBox_MaskfileIsVideo, mask.VideoPlayback);
    loadobjecteditor::LoadShowCheck(CheckBox_MaskIsRendertarget, mask.RenderTarget);
    LoadPagesShowIndex(ComboBox_MaskSize, mask.ImageTextureSize_Index);
    {
        const QSignalBlocker block(SpinEdit_MaskMipmapCount);
        SpinEdit_MaskMipmapCount->setMaximum(std::max(1, ComboBox_MaskSize->currentIndex() + 1));
        SpinEdit_MaskMipmapCount->setValue(mask.ImageMipmapCount);
    }
    LoadPagesShowIndex(ComboBox_MaskAlphaCalcMethod, int(mask.ImageInfos.ImageAlphaCalcMethod));
    loadobjecteditor::LoadShowCheck(CheckBox_MaskTexture_Compressed, mask.UseTextureCompression);
    const auto format =
        std::find(RendertargetFormatTable.begin(), RendertargetFormatTable.end(), mask.RenderTarget_TextureFormat);
    LoadPagesShowIndex(ComboBox_Mask_Rendertarget_Format,
                  format == RendertargetFormatTable.end() ? 0 : int(format - RendertargetFormatTable.begin()));

    ShowMixerGrid();

    // Shader.
    loadobjecteditor::LoadShowCheck(CheckBox_ShaderRendering, Copy.New_ShaderRendering);
    if (!ComboBox_Shaderfile->hasFocus() && ComboBox_Shaderfile->currentText() != Copy.New_ShaderFile)
        ComboBox_Shaderfile->setEditText(Copy.New_ShaderFile);
    if (FShaderRenderingTag != 1) {
        const QSignalBlocker block(ComboBox_ShaderTechniqueToUse);
        ComboBox_ShaderTechniqueToUse->clear();
        ComboBox_ShaderTechniqueToUse->addItems(LoadPagesTechniqueNames(Copy.New_ShaderFile));
        UpdateShaderSubtrackAssignment(FShaderRenderingTag == 2);
        FShaderRenderingTag = 1;
    }
    {
        const QSignalBlocker block(ComboBox_ShaderTechniqueToUse);
        ComboBox_ShaderTechniqueToUse->setCurrentIndex(ComboBox_ShaderTechniqueToUse->findText(Copy.New_ShaderTechniqueToUse));
    }
    if (!SpinEdit_ShaderMasksCount->hasFocus()) {
        const QSignalBlocker block(SpinEdit_ShaderMasksCount);
        SpinEdit_ShaderMasksCount->setValue(Copy.New_ShaderMaskCount);
    }
    for (TFrame_SingleShaderMaskEditor* f : ShaderMaskEditorFrames)
        f->ShowRecord(QString());
    for (size_t i = 0; i < FShaderSubtrackAssignmentSingleTrackSettings_Frames.size(); ++i) {
        const TShaderChannelRow& r = FShaderSubtrackAssignmentSingleTrackSettings_Frames[i];
        const TZRL_ShaderSetParameter& e = Copy.New_ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i];
        LoadPagesShowIndex(r.Type, e.DestVarID);
        LoadPagesShowIndex(r.CalcType, e.DestVarCalcType);
        LoadPagesShowIndex(r.nDims, e.DestDimensions - 1);
    }

    for (size_t i = 0; i < 3; ++i)
        loadobjecteditor::LoadShowCheck(CheckBox_Stereo3D_SwapEye[i], Copy.New_Stereo3DSwappedEyes[i]);
}

} // namespace marlith
