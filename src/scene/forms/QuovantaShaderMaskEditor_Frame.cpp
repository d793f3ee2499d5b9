/*
 * Edits one shader mask record in place, through a pointer that the owner sets with
 * SetAssigned_ShaderMask_ImageData. The constructor builds a texture page and a render-state page
 * and connects the controls. User input goes through Change, which checks that a record may be
 * edited, applies a small function to it and then tells the owner through OnKindChanged and
 * OnRefresh. ShowRecord goes the other way and copies the record into the controls, with signals
 * blocked where they would count as input. The frame does not call ShowRecord itself, so the owner
 * has to do so after assigning or changing a record.
 */
#include "scene/forms/QuovantaShaderMaskEditor_Frame.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_Transfer.h"
#include "scene/forms/SceneEditorControls.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace marlith {

namespace {

// Shared tooltip of the mask file and alpha file edits.
const QString MaskFrameFileHint =
    QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here...");

// Adds the rows in table order. For most of these combos the position of an entry is the number
// stored in the record, so reordering a table changes what stored records mean.
template <size_t N, typename TRow>
void MaskFrameFill(QComboBox* Combo, const std::array<TRow, N>& Table) {
    for (const TRow& r : Table)
        Combo->addItem(r.Descr);
}

// Shows a stored index without setting off handlers. A combo with the focus is left alone so that
// a refresh does not disturb the user's choice. An index past the end shows no selection: 12 in a
// list of 8 becomes -1.
void MaskFrameShowIndex(QComboBox* Combo, int Index) {
    if (Combo->hasFocus())
        return;
    const QSignalBlocker block(Combo);
    Combo->setCurrentIndex(Index < Combo->count() ? Index : -1);
}

// The frame's handlers listen to clicked, which setChecked does not emit; the blocker silences
// toggled as well.
void MaskFrameShowCheck(QCheckBox* Box, bool On) {
    const QSignalBlocker block(Box);
    Box->setChecked(On);
}

// A group with a grid and its apply-to-selected box in the top right.
QGroupBox* MaskFrameGroup(const QString& Name, const QString& Caption, const QString& Box, QWidget* Parent, QGridLayout*& Grid,
                     int BoxColumn) {
    auto* g = new QGroupBox(Caption, Parent);
    g->setObjectName(Name);
    // Handed back through the reference, so the caller's grid pointer now means this group.
    Grid = new QGridLayout(g);
    // BoxColumn must lie to the right of the columns the group fills in row 0, or the box would
    // share a cell with another control.
    Grid->addWidget(SceneEditorSelectedBox(Box, g), 0, BoxColumn, Qt::AlignTop | Qt::AlignRight);
    return g;
}

QComboBox* MaskFrameCombo(const QString& Name, QWidget* Parent) {
    auto* c = new QComboBox(Parent);
    c->setObjectName(Name);
    return c;
}

} // namespace

// Builds the controls and their connections; the controls show a record only once ShowRecord has
// run. Qt parents own the widgets, so the member pointers need no deletion.
TFrame_SingleShaderMaskEditor::TFrame_SingleShaderMaskEditor(QWidget* Owner) : QWidget(Owner) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(PageControl1);
    // Rewritten by each MaskFrameGroup call, so the widgets of one group have to be added before
    // the next group is made.
    QGridLayout* grid = nullptr;

    // ----- Texture -----
    auto* texture = new QWidget(PageControl1);
    texture->setObjectName(QStringLiteral("TabSheet_TextureData"));
    auto* t = new QVBoxLayout(texture);
    GroupBox_Maskfile = MaskFrameGroup(QStringLiteral("GroupBox_Maskfile"), QStringLiteral("Type"),
                                  QStringLiteral("CheckBox_Selected_MaskFile"), texture, grid, 5);
    Edit_Maskfile = new QLineEdit(GroupBox_Maskfile);
    Edit_Maskfile->setObjectName(QStringLiteral("Edit_Maskfile"));
    Edit_Maskfile->setToolTip(MaskFrameFileHint);
    Button_BrowseMaskFile = new QPushButton(QStringLiteral("..."), GroupBox_Maskfile);
    Button_BrowseMaskFile->setObjectName(QStringLiteral("Button_BrowseMaskFile"));
    // In a dialog, push buttons are auto-default, and Enter in an edit could then press this
    // button and open the file dialog.
    Button_BrowseMaskFile->setAutoDefault(false);
    grid->addWidget(Edit_Maskfile, 0, 0, 1, 4);
    grid->addWidget(Button_BrowseMaskFile, 0, 4);
    // These four boxes behave as one choice. A click flips the box by itself, and it is the next
    // ShowRecord that brings all four in line with the record.
    CheckBox_MaskfileIsImage = new QCheckBox(QStringLiteral("Imagefile"), GroupBox_Maskfile);
    CheckBox_MaskfileIsImage->setObjectName(QStringLiteral("CheckBox_MaskfileIsImage"));
    CheckBox_MaskfileIsVideo = new QCheckBox(QStringLiteral("Videostream"), GroupBox_Maskfile);
    CheckBox_MaskfileIsVideo->setObjectName(QStringLiteral("CheckBox_MaskfileIsVideo"));
    CheckBox_MaskIsRendertarget = new QCheckBox(QStringLiteral("Rendertarget"), GroupBox_Maskfile);
    CheckBox_MaskIsRendertarget->setObjectName(QStringLiteral("CheckBox_MaskIsRendertarget"));
    CheckBox_ShadermaskIsCubemap = new QCheckBox(QStringLiteral("Cubemap"), GroupBox_Maskfile);
    CheckBox_ShadermaskIsCubemap->setObjectName(QStringLiteral("CheckBox_ShadermaskIsCubemap"));
    grid->addWidget(CheckBox_MaskfileIsImage, 1, 0);
    grid->addWidget(CheckBox_MaskfileIsVideo, 1, 1);
    grid->addWidget(CheckBox_MaskIsRendertarget, 1, 2);
    grid->addWidget(CheckBox_ShadermaskIsCubemap, 1, 3);
    grid->setColumnStretch(3, 1);
    t->addWidget(GroupBox_Maskfile);

    // Made without a parent; addLayout below hands it to the page layout.
    auto* row = new QHBoxLayout();
    QGroupBox* g = MaskFrameGroup(QStringLiteral("GroupBox_MaskSize"), QStringLiteral("Mask-size"),
                             QStringLiteral("CheckBox_Selected_MaskTexture"), texture, grid, 4);
    ComboBox_MaskSize = MaskFrameCombo(QStringLiteral("ComboBox_MaskSize"), g);
    // The position in this table is the record's ImageTextureSize_Index.
    MaskFrameFill(ComboBox_MaskSize, TextureFieldSizeTable);
    MouseUpDownEdit_MaskSize_X = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_MaskSize_X"), g);
    MouseUpDownEdit_MaskSize_Y = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_MaskSize_Y"), g);
    grid->addWidget(ComboBox_MaskSize, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Width"), g), 1, 0);
    grid->addWidget(MouseUpDownEdit_MaskSize_X, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Height"), g), 1, 2);
    grid->addWidget(MouseUpDownEdit_MaskSize_Y, 1, 3);
    row->addWidget(g, 1);
    g = MaskFrameGroup(QStringLiteral("GroupBox_MipmapLevels_Mask"), QStringLiteral("Mipmap levels"),
                  QStringLiteral("CheckBox_Selected_MaskMipmapCount"), texture, grid, 1);
    SpinEdit_MaskMipmapCount = new QSpinBox(g);
    SpinEdit_MaskMipmapCount->setObjectName(QStringLiteral("SpinEdit_MaskMipmapCount"));
    // A starting range only. ShowRecord lowers the maximum to suit the chosen size, while the
    // minimum stays 0.
    SpinEdit_MaskMipmapCount->setRange(0, TextureFieldSizeCount);
    Label_MaskMipmapInfos = new QLabel(QStringLiteral("MIPS"), g);
    Label_MaskMipmapInfos->setObjectName(QStringLiteral("Label_MaskMipmapInfos"));
    Label_MaskMipmapInfos->setToolTip(QStringLiteral("Size of the smallest created mipmap"));
    grid->addWidget(SpinEdit_MaskMipmapCount, 0, 0);
    grid->addWidget(Label_MaskMipmapInfos, 1, 0);
    row->addWidget(g);
    t->addLayout(row);

    g = MaskFrameGroup(QStringLiteral("Panel_MaskAspectRatioType"), QStringLiteral("Aspect ratio"),
                  QStringLiteral("CheckBox_Selected_MaskAspectRatio"), texture, grid, 3);
    // The button ids 0..4 are the very numbers stored in ImageAspectRatioType.
    RadioGroup_MaskAspectRatio = new QButtonGroup(g);
    // The order fixes the stored numbers. The user-defined entry must stay at 4, since ShowRecord
    // enables the ratio field for that number.
    const char* const aspects[] = {"unchanged (original)", "fit to image", "fit to base aspect ratio", "quadratic",
                                   "user defined:"};
    for (int i = 0; i < 5; ++i) {
        auto* r = new QRadioButton(QLatin1String(aspects[i]), g);
        RadioGroup_MaskAspectRatio->addButton(r, i);
        // Three buttons to a row: button 4 lands in row 1, column 1.
        grid->addWidget(r, i / 3, i % 3);
    }
    MouseUpDownEdit_MaskAspectRatio = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_MaskAspectRatio"), g);
    MouseUpDownEdit_MaskAspectRatio->setToolTip(QStringLiteral("User defined image aspect-ratio"));
    // Row 1, column 2 is the free cell just right of the user-defined button.
    grid->addWidget(MouseUpDownEdit_MaskAspectRatio, 1, 2);
    t->addWidget(g);

    row = new QHBoxLayout();
    g = MaskFrameGroup(QStringLiteral("GroupBox_MaskAlphaChannel"), QStringLiteral("Alpha- / texture-type"),
                  QStringLiteral("CheckBox_Selected_MaskAlphaChannel"), texture, grid, 1);
    ComboBox_MaskAlphaCalcMethod = MaskFrameCombo(QStringLiteral("ComboBox_MaskAlphaCalcMethod"), g);
    // The chosen position is cast straight to the enum of ImageAlphaCalcMethod, so the names must
    // follow the order of that enum.
    for (const QString& n : LoadObjectAlphaCalcNames)
        ComboBox_MaskAlphaCalcMethod->addItem(n);
    grid->addWidget(ComboBox_MaskAlphaCalcMethod, 0, 0);
    grid->setColumnStretch(0, 1);
    row->addWidget(g, 1);
    g = MaskFrameGroup(QStringLiteral("GroupBox_Mask_Rendertarget"), QStringLiteral("Format"),
                  QStringLiteral("CheckBox_Selected_Mask_Rendertarget"), texture, grid, 1);
    g->setToolTip(QStringLiteral("(if Videostram or Rendertarget)"));
    ComboBox_Mask_Rendertarget_Format = MaskFrameCombo(QStringLiteral("ComboBox_Mask_Rendertarget_Format"), g);
    // The names are matched by position with RendertargetFormatTable, so both lists need the same
    // order.
    ComboBox_Mask_Rendertarget_Format->addItems(LoadObjectTextureFormatNames());
    grid->addWidget(ComboBox_Mask_Rendertarget_Format, 0, 0);
    grid->setColumnStretch(0, 1);
    row->addWidget(g, 1);
    t->addLayout(row);

    row = new QHBoxLayout();
    g = MaskFrameGroup(QStringLiteral("GroupBox_MaskAlphaFile"), QStringLiteral("Alpha-file"),
                  QStringLiteral("CheckBox_Selected_MaskAlphaSourcefile"), texture, grid, 2);
    Edit_MaskAlphafile = new QLineEdit(g);
    Edit_MaskAlphafile->setObjectName(QStringLiteral("Edit_MaskAlphafile"));
    Edit_MaskAlphafile->setToolTip(MaskFrameFileHint);
    CheckBox_MaskAlphafileModulateWithRGB = new QCheckBox(QStringLiteral("Modulate with mask-RGB"), g);
    CheckBox_MaskAlphafileModulateWithRGB->setObjectName(QStringLiteral("CheckBox_MaskAlphafileModulateWithRGB"));
    CheckBox_MaskAlphafileModulateWithRGB->setToolTip(QStringLiteral("Mix the alpha-image into the mask"));
    Button_MaskAlphafileBrowse = new QPushButton(QStringLiteral("..."), g);
    Button_MaskAlphafileBrowse->setObjectName(QStringLiteral("Button_MaskAlphafileBrowse"));
    Button_MaskAlphafileBrowse->setAutoDefault(false);
    grid->addWidget(Edit_MaskAlphafile, 0, 0);
    grid->addWidget(Button_MaskAlphafileBrowse, 0, 1);
    grid->addWidget(CheckBox_MaskAlphafileModulateWithRGB, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    row->addWidget(g, 1);
    g = MaskFrameGroup(QStringLiteral("GroupBox_MaskTextureCompression"), QStringLiteral("Texture compression"),
                  QStringLiteral("CheckBox_Selected_MaskCompressed"), texture, grid, 1);
    CheckBox_MaskTexture_Compressed = new QCheckBox(QStringLiteral("Use compressed format"), g);
    CheckBox_MaskTexture_Compressed->setObjectName(QStringLiteral("CheckBox_MaskTexture_Compressed"));
    grid->addWidget(CheckBox_MaskTexture_Compressed, 0, 0);
    row->addWidget(g);
    t->addLayout(row);
    t->addStretch(1);
    PageControl1->addTab(texture, QStringLiteral("Texture"));

    // ----- Renderstate -----
    auto* state = new QWidget(PageControl1);
    state->setObjectName(QStringLiteral("TabSheet_RenderState"));
    auto* s = new QVBoxLayout(state);
    // Puts the label in Column and the control in the next one. The control must already have its
    // group as parent, because the label takes its parent from it.
    auto labelled = [](QGridLayout* Grid, int Row, int Column, const char* Caption, QWidget* W) {
        Grid->addWidget(new QLabel(QLatin1String(Caption), W->parentWidget()), Row, Column);
        Grid->addWidget(W, Row, Column + 1);
    };
    g = MaskFrameGroup(QStringLiteral("GroupBox_MaskFilter"), QStringLiteral("Texture-filter"),
                  QStringLiteral("CheckBox_Selected_MaskTexFilter"), state, grid, 4);
    g->setToolTip(QStringLiteral("Filter-method used if one pixel of the mask is smaller than one pixel of the screen "
                                 "(minification)"));
    ComboBox_MaskFilterMIN = MaskFrameCombo(QStringLiteral("ComboBox_MaskFilterMIN"), g);
    MaskFrameFill(ComboBox_MaskFilterMIN, TexFilterMINTable);
    ComboBox_MaskFilterMAG = MaskFrameCombo(QStringLiteral("ComboBox_MaskFilterMAG"), g);
    ComboBox_MaskFilterMAG->setToolTip(QStringLiteral(
        "Filter-method used if one pixel of the mask is greater than one pixel of the screen (magnification)"));
    MaskFrameFill(ComboBox_MaskFilterMAG, TexFilterMAGTable);
    ComboBox_MaskFilterMIP = MaskFrameCombo(QStringLiteral("ComboBox_MaskFilterMIP"), g);
    ComboBox_MaskFilterMIP->setToolTip(QStringLiteral("Mipmapping-method used if mipmaps are available"));
    MaskFrameFill(ComboBox_MaskFilterMIP, TexFilterMIPTable);
    SpinEdit_MaskMaxAnisotropy = new QSpinBox(g);
    SpinEdit_MaskMaxAnisotropy->setObjectName(QStringLiteral("SpinEdit_MaskMaxAnisotropy"));
    // The spin box clamps what it is given: a stored 0 shows as 1. ShowRecord blocks its signals,
    // so the clamped number is not written back to the record.
    SpinEdit_MaskMaxAnisotropy->setRange(1, 16);
    // Kept in a local variable because it is needed only here, for the layout and the connection
    // below.
    auto* filterDefaults =
        SceneEditorDefaultButton(QStringLiteral("Button_MaskTextureFilterDefaultValues"), QStringLiteral("Default"), g);
    labelled(grid, 0, 0, "MIN", ComboBox_MaskFilterMIN);
    labelled(grid, 1, 0, "MAG", ComboBox_MaskFilterMAG);
    labelled(grid, 2, 0, "MIP", ComboBox_MaskFilterMIP);
    labelled(grid, 3, 0, "Max. anisotropy", SpinEdit_MaskMaxAnisotropy);
    grid->addWidget(filterDefaults, 3, 2);
    s->addWidget(g);
    g = MaskFrameGroup(QStringLiteral("GroupBox_MaskTextureAddressing"), QStringLiteral("Texture-addressing"),
                  QStringLiteral("CheckBox_Selected_MaskTexAddressing"), state, grid, 4);
    g->setToolTip(QStringLiteral("Texture-addressing-mode"));
    ComboBox_MaskTextureAddressingU = MaskFrameCombo(QStringLiteral("ComboBox_MaskTextureAddressingU"), g);
    ComboBox_MaskTextureAddressingV = MaskFrameCombo(QStringLiteral("ComboBox_MaskTextureAddressingV"), g);
    // U and V are filled from the same table, so one number means the same mode in both
    // directions.
    MaskFrameFill(ComboBox_MaskTextureAddressingU, TexAddressTable);
    MaskFrameFill(ComboBox_MaskTextureAddressingV, TexAddressTable);
    auto* addressDefaults =
        SceneEditorDefaultButton(QStringLiteral("Button_MaskTextureAddressingDefaultValues"), QStringLiteral("Default"), g);
    labelled(grid, 0, 0, "U (X)", ComboBox_MaskTextureAddressingU);
    labelled(grid, 1, 0, "V (Y)", ComboBox_MaskTextureAddressingV);
    grid->addWidget(addressDefaults, 1, 2);
    s->addWidget(g);
    g = MaskFrameGroup(QStringLiteral("GroupBox_MaskTextureOperatione"), QStringLiteral("Texture-operation"),
                  QStringLiteral("CheckBox_Selected_MaskTexOperation"), state, grid, 4);
    ComboBox_MaskColorOp = MaskFrameCombo(QStringLiteral("ComboBox_MaskColorOp"), g);
    ComboBox_MaskAlphaOp = MaskFrameCombo(QStringLiteral("ComboBox_MaskAlphaOp"), g);
    // Colour and alpha operations use one table, as do the four argument combos further down.
    for (QComboBox* c : {ComboBox_MaskColorOp, ComboBox_MaskAlphaOp})
        MaskFrameFill(c, TexOpTable);
    ComboBox_MaskColorArg1 = MaskFrameCombo(QStringLiteral("ComboBox_MaskColorArg1"), g);
    ComboBox_MaskColorArg2 = MaskFrameCombo(QStringLiteral("ComboBox_MaskColorArg2"), g);
    ComboBox_MaskAlphaArg1 = MaskFrameCombo(QStringLiteral("ComboBox_MaskAlphaArg1"), g);
    ComboBox_MaskAlphaArg2 = MaskFrameCombo(QStringLiteral("ComboBox_MaskAlphaArg2"), g);
    for (QComboBox* c : {ComboBox_MaskColorArg1, ComboBox_MaskColorArg2, ComboBox_MaskAlphaArg1, ComboBox_MaskAlphaArg2})
        MaskFrameFill(c, TexArgTable);
    auto* operationDefaults =
        SceneEditorDefaultButton(QStringLiteral("Button_MaskTextureOperationDefaultValues"), QStringLiteral("Default"), g);
    labelled(grid, 0, 0, "color op.", ComboBox_MaskColorOp);
    labelled(grid, 1, 0, "color arg. 1", ComboBox_MaskColorArg1);
    labelled(grid, 2, 0, "color arg. 2", ComboBox_MaskColorArg2);
    labelled(grid, 3, 0, "alpha op.", ComboBox_MaskAlphaOp);
    labelled(grid, 4, 0, "alpha arg. 1", ComboBox_MaskAlphaArg1);
    labelled(grid, 5, 0, "alpha arg. 2", ComboBox_MaskAlphaArg2);
    grid->addWidget(operationDefaults, 5, 2);
    s->addWidget(g);
    g = MaskFrameGroup(QStringLiteral("GroupBox_Mask_AutoTexCoordGen"), QStringLiteral("Auto. texture-coordinate-generation"),
                  QStringLiteral("CheckBox_Selected_Mask_AutoTexCoordGen"), state, grid, 1);
    g->setToolTip(QStringLiteral("Enable automatic calculation of texture-coordinates"));
    ComboBox_Mask_AutoTexCoordGen = MaskFrameCombo(QStringLiteral("ComboBox_Mask_AutoTexCoordGen"), g);
    // This choice is stored as TexCoordOp; none of the three default buttons resets it.
    MaskFrameFill(ComboBox_Mask_AutoTexCoordGen, TexCoordOpTable);
    grid->addWidget(ComboBox_Mask_AutoTexCoordGen, 0, 0);
    grid->setColumnStretch(0, 1);
    s->addWidget(g);
    s->addStretch(1);
    PageControl1->addTab(state, QStringLiteral("Renderstate"));

    // ----- handlers -----
    using R = TQuovantaObjectLoadObject_ShaderMask_ImageData;
    // editingFinished comes on Enter or when the focus leaves, so a path is checked once it is
    // complete and not at each key.
    connect(Edit_Maskfile, &QLineEdit::editingFinished, this, [this] { Edit_MaskfileExit(); });
    connect(Edit_MaskAlphafile, &QLineEdit::editingFinished, this, [this] { Edit_MaskAlphafileExit(); });
    // Held in a replaceable function, so another file chooser can take its place. Cancelling
    // returns an empty string, which BrowseClick takes as no change.
    OpenImageDialog = [this](const QString& Current) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Open image"), Current);
    };
    connect(Button_BrowseMaskFile, &QPushButton::clicked, this, [this] { BrowseClick(false); });
    connect(Button_MaskAlphafileBrowse, &QPushButton::clicked, this, [this] { BrowseClick(true); });
    // clicked reports user clicks but not setChecked, so showing a record does not run the kind
    // handlers.
    connect(CheckBox_MaskfileIsImage, &QCheckBox::clicked, this, [this] { CheckBox_MaskfileIsImageClick(); });
    connect(CheckBox_MaskfileIsVideo, &QCheckBox::clicked, this, [this] { CheckBox_MaskfileIsVideoClick(); });
    connect(CheckBox_MaskIsRendertarget, &QCheckBox::clicked, this, [this] { CheckBox_MaskIsRendertargetClick(); });
    connect(CheckBox_ShadermaskIsCubemap, &QCheckBox::clicked, this, [this] { CheckBox_ShadermaskIsCubemapClick(); });
    // On is the state after the click, so it can be stored as it is.
    connect(CheckBox_MaskAlphafileModulateWithRGB, &QCheckBox::clicked, this,
            [this](bool On) { Change([On](R& r) { r.ImageInfos.ModulateAlphaImageWithRGB = On; }); });
    connect(CheckBox_MaskTexture_Compressed, &QCheckBox::clicked, this,
            [this](bool On) { Change([On](R& r) { r.UseTextureCompression = On; }); });
    connect(MouseUpDownEdit_MaskSize_X, &QLineEdit::editingFinished, this, [this] { MaskSizeExit(true); });
    connect(MouseUpDownEdit_MaskSize_Y, &QLineEdit::editingFinished, this, [this] { MaskSizeExit(false); });
    connect(MouseUpDownEdit_MaskAspectRatio, &QLineEdit::editingFinished, this,
            [this] { MouseUpDownEdit_MaskAspectRatioExit(); });
    // Unlike clicked, valueChanged is also emitted for values set by code, which is why ShowRecord
    // blocks this spin box while filling it.
    connect(SpinEdit_MaskMipmapCount, &QSpinBox::valueChanged, this,
            [this](int V) { Change([V](R& r) { r.ImageMipmapCount = V; }); });
    connect(SpinEdit_MaskMaxAnisotropy, &QSpinBox::valueChanged, this,
            [this](int V) { Change([V](R& r) { r.BaseRenderStatus.MaxAnisotropy = uint32_t(V); }); });
    // idClicked passes the button id, which is the stored aspect type, and stays silent when
    // ShowRecord checks a button.
    connect(RadioGroup_MaskAspectRatio, &QButtonGroup::idClicked, this,
            [this](int Id) { Change([Id](R& r) { r.ImageAspectRatioType = uint8_t(Id); }); });
    // decltype supplies the enum type of the field, so the cast follows if that type changes.
    connect(ComboBox_MaskAlphaCalcMethod, &QComboBox::activated, this,
            [this](int I) { Change([I](R& r) { r.ImageInfos.ImageAlphaCalcMethod = decltype(r.ImageInfos.ImageAlphaCalcMethod)(I); }); });
    // Here the record gets the format number out of the table and not the position in the list.
    // The bound check covers a list with more names than the table has entries; ShowRecord
    // searches the number to find the position again.
    connect(ComboBox_Mask_Rendertarget_Format, &QComboBox::activated, this, [this](int I) {
        if (I >= 0 && I < int(RendertargetFormatTable.size()))
            Change([I](R& r) { r.ImageInfos.Format = D3DFORMAT(RendertargetFormatTable[size_t(I)]); });
    });
    // A unit-wide flag keeps a size choice from running again while it is
    // being shown.
    static bool sizeChoosing = false;
    // The static flag needs no capture and is shared by all frames of this class. Change calls
    // OnRefresh while the flag is set, so a size choice set off by that refresh is dropped.
    connect(ComboBox_MaskSize, &QComboBox::activated, this, [this](int I) {
        if (sizeChoosing)
            return;
        sizeChoosing = true;
        Change([I](R& r) { r.ImageTextureSize_Index = I; });
        sizeChoosing = false;
    });
    // Ties each combo to the render-state field it edits. ShowRecord has a matching list for the
    // other direction, so a new field has to be added to both.
    const std::pair<QComboBox*, uint32_t TZRL_ShaderMaskLevel_SetParametersStatus::*> states[] = {
        {ComboBox_MaskFilterMIN, &TZRL_ShaderMaskLevel_SetParametersStatus::TexFilterMIN},
        {ComboBox_MaskFilterMAG, &TZRL_ShaderMaskLevel_SetParametersStatus::TexFilterMAG},
        {ComboBox_MaskFilterMIP, &TZRL_ShaderMaskLevel_SetParametersStatus::TexFilterMIP},
        {ComboBox_MaskTextureAddressingU, &TZRL_ShaderMaskLevel_SetParametersStatus::TexAddressU},
        {ComboBox_MaskTextureAddressingV, &TZRL_ShaderMaskLevel_SetParametersStatus::TexAddressV},
        {ComboBox_MaskColorOp, &TZRL_ShaderMaskLevel_SetParametersStatus::TexColorOp},
        {ComboBox_MaskColorArg1, &TZRL_ShaderMaskLevel_SetParametersStatus::TexColorArg1},
        {ComboBox_MaskColorArg2, &TZRL_ShaderMaskLevel_SetParametersStatus::TexColorArg2},
        {ComboBox_MaskAlphaOp, &TZRL_ShaderMaskLevel_SetParametersStatus::TexAlphaOp},
        {ComboBox_MaskAlphaArg1, &TZRL_ShaderMaskLevel_SetParametersStatus::TexAlphaArg1},
        {ComboBox_MaskAlphaArg2, &TZRL_ShaderMaskLevel_SetParametersStatus::TexAlphaArg2},
        {ComboBox_Mask_AutoTexCoordGen, &TZRL_ShaderMaskLevel_SetParametersStatus::TexCoordOp},
    };
    // One handler serves the whole list. The member pointer is copied into the lambda because the
    // array ends with the constructor.
    for (const auto& st : states)
        connect(st.first, &QComboBox::activated, this, [this, field = st.second](int I) {
            // A negative index is left out because the field is unsigned: -1 would be stored as
            // 4294967295.
            if (I >= 0)
                Change([field, I](R& r) { r.BaseRenderStatus.*field = uint32_t(I); });
        });
    // The default buttons change the record and not the controls; the new values appear when the
    // owner's refresh shows the record.
    connect(filterDefaults, &QPushButton::clicked, this, [this] { Button_MaskTextureFilterDefaultValuesClick(); });
    connect(addressDefaults, &QPushButton::clicked, this, [this] { Button_MaskTextureAddressingDefaultValuesClick(); });
    connect(operationDefaults, &QPushButton::clicked, this, [this] { Button_MaskTextureOperationDefaultValuesClick(); });
}

// Changes the record being edited. The same pointer again does nothing, so OnRecordAssigned
// reports real changes. The record stays with the caller and must outlive the assignment; null is
// accepted and stops editing.
void TFrame_SingleShaderMaskEditor::SetAssigned_ShaderMask_ImageData(TQuovantaObjectLoadObject_ShaderMask_ImageData* Record) {
    if (Record == FAssigned)
        return;
    // Stored before the callback, so the callback already finds the new record.
    FAssigned = Record;
    if (OnRecordAssigned)
        OnRecordAssigned();
}

// Tells whether input may be written now. A lack of a record is logged, while input arriving
// during the owner's own refresh is refused silently, because that is a normal case.
bool TFrame_SingleShaderMaskEditor::Check_Assigned_ShaderMask_ImageData() {
    if (!FAssigned) {
        GlobalLog(objectName() + QStringLiteral(".Check_Assigned_ShaderMask_ImageData FAILED"));
        return false;
    }
    // Without a WithinShowAll function no refresh can be detected, and input is accepted.
    return !(WithinShowAll && WithinShowAll());
}

// The common way for input to reach the record. Fn runs at once and once at most, so callers may
// capture their local variables by reference.
void TFrame_SingleShaderMaskEditor::Change(const std::function<void(TQuovantaObjectLoadObject_ShaderMask_ImageData&)>& Fn,
                                          bool KindChange) {
    if (!Check_Assigned_ShaderMask_ImageData())
        return;
    // The record is written first, so both callbacks see the new values.
    Fn(*FAssigned);
    // Told before the refresh, so whatever the owner adapts to the new kind is in place when the
    // form is shown again.
    if (KindChange && OnKindChanged)
        OnKindChanged();
    // Called even when Fn left the record as it was, which lets a refused input be replaced by the
    // stored value.
    if (OnRefresh)
        OnRefresh();
}

// Takes over a typed mask file. Spaces around the name are removed before the check, and the
// trimmed text is what gets stored.
void TFrame_SingleShaderMaskEditor::Edit_MaskfileExit() {
    const QString text = Edit_Maskfile->text().trimmed();
    // A name that is no image file stays in the edit and is not taken.
    if (IsValidImageFileName(text, false))
        Change([&](TQuovantaObjectLoadObject_ShaderMask_ImageData& r) { r.ImageInfos.RGBFileName = text; });
}

// Follows the same rule as the mask file: a text that fails the check leaves the record alone and
// stays in the edit.
void TFrame_SingleShaderMaskEditor::Edit_MaskAlphafileExit() {
    const QString text = Edit_MaskAlphafile->text().trimmed();
    if (IsValidImageFileName(text, false))
        Change([&](TQuovantaObjectLoadObject_ShaderMask_ImageData& r) { r.ImageInfos.AlphaFileName = text; });
}

// The kinds exclude each other: an image file has none of the flags.
void TFrame_SingleShaderMaskEditor::CheckBox_MaskfileIsImageClick() {
    // Clears the flags rather than toggling, so clicking the box when the mask is an image already
    // changes nothing in the record.
    Change([](TQuovantaObjectLoadObject_ShaderMask_ImageData& r) { r.VideoPlayback = r.RenderTarget = r.Cubemap = false; },
           true);
}

// Sets the kind and does not toggle it: a second click leaves the video kind on, and ShowRecord
// ticks the box again. The way out is to click another kind.
void TFrame_SingleShaderMaskEditor::CheckBox_MaskfileIsVideoClick() {
    Change([](TQuovantaObjectLoadObject_ShaderMask_ImageData& r) {
        r.VideoPlayback = true;
        r.RenderTarget = r.Cubemap = false;
    }, true);
}

// Works like the video box: it sets its own flag, clears the other two and does not switch off on
// a second click.
void TFrame_SingleShaderMaskEditor::CheckBox_MaskIsRendertargetClick() {
    Change([](TQuovantaObjectLoadObject_ShaderMask_ImageData& r) {
        r.RenderTarget = true;
        r.VideoPlayback = r.Cubemap = false;
    }, true);
}

// Unlike the other kinds this one toggles, and a click is ignored unless the box has the focus.
void TFrame_SingleShaderMaskEditor::CheckBox_ShadermaskIsCubemapClick() {
    if (!CheckBox_ShadermaskIsCubemap->hasFocus())
        return;
    Change([](TQuovantaObjectLoadObject_ShaderMask_ImageData& r) {
        // Switching a cubemap off leaves the three flags false, which is the image kind, so
        // ShowRecord then ticks the image box.
        r.Cubemap = !r.Cubemap;
        r.VideoPlayback = r.RenderTarget = false;
    }, true);
}

// Lets the user pick the mask file or, with Alpha, the alpha file. The check comes first, so no
// dialog opens when the result could not be stored.
void TFrame_SingleShaderMaskEditor::BrowseClick(bool Alpha) {
    if (!Check_Assigned_ShaderMask_ImageData() || !OpenImageDialog)
        return;
    // The path stored now is passed to the dialog function as its current file.
    QString& file = Alpha ? FAssigned->ImageInfos.AlphaFileName : FAssigned->ImageInfos.RGBFileName;
    const QString chosen = OpenImageDialog(file);
    // An empty result means cancelled. Change checks the record again after the dialog has closed,
    // and the field is picked afresh from the record it passes in, not through the reference taken
    // before.
    if (!chosen.isEmpty() && IsValidImageFileName(chosen, false))
        Change([&](TQuovantaObjectLoadObject_ShaderMask_ImageData& r) {
            (Alpha ? r.ImageInfos.AlphaFileName : r.ImageInfos.RGBFileName) = chosen;
        });
}

// Takes over width or height when its edit is finished. The test for a record comes first, so
// leaving a field without one writes no log entry.
void TFrame_SingleShaderMaskEditor::MaskSizeExit(bool Width) {
    if (!FAssigned)
        return;
    bool ok = false;
    // toInt accepts whole numbers only: "256" gives 256 with ok true, while "12x" gives 0 with ok
    // false.
    const int v = (Width ? MouseUpDownEdit_MaskSize_X : MouseUpDownEdit_MaskSize_Y)->text().trimmed().toInt(&ok);
    // Change is called even for text that is no number. The field then keeps its value, but the
    // owner is still asked to refresh.
    Change([&](TQuovantaObjectLoadObject_ShaderMask_ImageData& r) {
        int32_t& field = Width ? r.ImageTextureSizeX : r.ImageTextureSizeY;
        if (ok)
            field = v;
    });
}

// Takes over the user-defined ratio. ShowRecord enables its field for aspect type 4 only, so for
// the other types the stored ratio stays in the record unused by this edit.
void TFrame_SingleShaderMaskEditor::MouseUpDownEdit_MaskAspectRatioExit() {
    Change([this](TQuovantaObjectLoadObject_ShaderMask_ImageData& r) {
        r.ImageAspectRatio = LoadObjectEditorFloat(MouseUpDownEdit_MaskAspectRatio->text(), r.ImageAspectRatio);
    });
}

// The defaults are those of a new mask record: the first mask level of the
// default texture-stage states.
void TFrame_SingleShaderMaskEditor::Button_MaskTextureFilterDefaultValuesClick() {
    // Resets the three filters and the anisotropy; addressing, operations and the coordinate
    // generation keep their values.
    Change([](TQuovantaObjectLoadObject_ShaderMask_ImageData& r) {
        // A copy, so it stays valid after the new record it is taken from is gone.
        const TZRL_ShaderMaskLevel_SetParametersStatus d = NewShaderMaskRecord().BaseRenderStatus;
        r.BaseRenderStatus.TexFilterMIN = d.TexFilterMIN;
        r.BaseRenderStatus.TexFilterMAG = d.TexFilterMAG;
        r.BaseRenderStatus.TexFilterMIP = d.TexFilterMIP;
        r.BaseRenderStatus.MaxAnisotropy = d.MaxAnisotropy;
    });
}

// Resets just the U and V modes, from the same new-record defaults as the filter button.
void TFrame_SingleShaderMaskEditor::Button_MaskTextureAddressingDefaultValuesClick() {
    Change([](TQuovantaObjectLoadObject_ShaderMask_ImageData& r) {
        const TZRL_ShaderMaskLevel_SetParametersStatus d = NewShaderMaskRecord().BaseRenderStatus;
        r.BaseRenderStatus.TexAddressU = d.TexAddressU;
        r.BaseRenderStatus.TexAddressV = d.TexAddressV;
    });
}

// Resets both operations and their four arguments together. The coordinate generation beside them
// is left as it is.
void TFrame_SingleShaderMaskEditor::Button_MaskTextureOperationDefaultValuesClick() {
    Change([](TQuovantaObjectLoadObject_ShaderMask_ImageData& r) {
        const TZRL_ShaderMaskLevel_SetParametersStatus d = NewShaderMaskRecord().BaseRenderStatus;
        r.BaseRenderStatus.TexColorOp = d.TexColorOp;
        r.BaseRenderStatus.TexAlphaOp = d.TexAlphaOp;
        r.BaseRenderStatus.TexColorArg1 = d.TexColorArg1;
        r.BaseRenderStatus.TexColorArg2 = d.TexColorArg2;
        r.BaseRenderStatus.TexAlphaArg1 = d.TexAlphaArg1;
        r.BaseRenderStatus.TexAlphaArg2 = d.TexAlphaArg2;
    });
}

// Copies the record into the controls; without a record they stay as they are. Most controls with
// the focus are skipped so that typing is not overwritten. The order matters in one place: the
// size choice is shown before the mipmap limit and the mipmap text, which read it back from the
// combo.
void TFrame_SingleShaderMaskEditor::ShowRecord(const QString& SourceCaption) {
    if (!FAssigned)
        return;
    const TQuovantaObjectLoadObject_ShaderMask_ImageData& r = *FAssigned;
    // Written only when different, because setText moves the cursor and clears the undo history
    // even for the same text.
    if (!Edit_Maskfile->hasFocus() && Edit_Maskfile->text() != r.ImageInfos.RGBFileName)
        Edit_Maskfile->setText(r.ImageInfos.RGBFileName);
    if (!Edit_MaskAlphafile->hasFocus() && Edit_MaskAlphafile->text() != r.ImageInfos.AlphaFileName)
        Edit_MaskAlphafile->setText(r.ImageInfos.AlphaFileName);
    MaskFrameShowCheck(CheckBox_MaskfileIsVideo, r.VideoPlayback);
    MaskFrameShowCheck(CheckBox_MaskIsRendertarget, r.RenderTarget);
    // The image kind has no flag of its own; it is the case where the three others are off.
    MaskFrameShowCheck(CheckBox_MaskfileIsImage, !r.VideoPlayback && !r.RenderTarget && !r.Cubemap);
    MaskFrameShowCheck(CheckBox_ShadermaskIsCubemap, r.Cubemap);
    GroupBox_Maskfile->setTitle(SourceCaption.isEmpty() ? QStringLiteral("Type") : QStringLiteral("Type ") + SourceCaption);
    // Has to come before the mipmap part below, which takes its limit from this combo.
    MaskFrameShowIndex(ComboBox_MaskSize, r.ImageTextureSize_Index);
    {
        // Both calls below can change the value and emit valueChanged, whose handler would write
        // the shown count into the record.
        const QSignalBlocker block(SpinEdit_MaskMipmapCount);
        // At most one mipmap per halving of the chosen size.
        SpinEdit_MaskMipmapCount->setMaximum(std::max(1, ComboBox_MaskSize->currentIndex() + 1));
        // The value is clamped to the limit just set. With size index 3 the limit is 4, so a
        // stored count of 6 shows as 4 while the record keeps 6. With no size selected the limit
        // is max(1, 0) = 1.
        SpinEdit_MaskMipmapCount->setValue(r.ImageMipmapCount);
    }
    // Uses the controls and not the record, so the text fits the count that is actually shown
    // after clamping.
    Label_MaskMipmapInfos->setText(LoadObjectMipmapInfo(ComboBox_MaskSize->currentIndex(), SpinEdit_MaskMipmapCount->value()));
    if (!MouseUpDownEdit_MaskSize_X->hasFocus())
        MouseUpDownEdit_MaskSize_X->SetText(QString::number(r.ImageTextureSizeX));
    if (!MouseUpDownEdit_MaskSize_Y->hasFocus())
        MouseUpDownEdit_MaskSize_Y->SetText(QString::number(r.ImageTextureSizeY));
    // A type outside 0..4 has no button; button() then gives null and the earlier choice stays
    // checked.
    if (QAbstractButton* b = RadioGroup_MaskAspectRatio->button(r.ImageAspectRatioType)) {
        // Checking a button by code makes the group emit its toggled signals, so the group is
        // blocked and not the button.
        const QSignalBlocker block(RadioGroup_MaskAspectRatio);
        b->setChecked(true);
    }
    // Seven significant digits, about what a float can hold: four thirds is shown as 1.333333.
    if (!MouseUpDownEdit_MaskAspectRatio->hasFocus())
        MouseUpDownEdit_MaskAspectRatio->SetText(QString::number(double(r.ImageAspectRatio), 'g', 7));
    // 4 is the id of the user-defined button; for the other types the ratio can be read but not
    // edited.
    MouseUpDownEdit_MaskAspectRatio->setEnabled(r.ImageAspectRatioType == 4);
    MaskFrameShowIndex(ComboBox_MaskAlphaCalcMethod, int(r.ImageInfos.ImageAlphaCalcMethod));
    MaskFrameShowCheck(CheckBox_MaskAlphafileModulateWithRGB, r.ImageInfos.ModulateAlphaImageWithRGB);
    MaskFrameShowCheck(CheckBox_MaskTexture_Compressed, r.UseTextureCompression);
    // Turns the stored format number back into a list position, the reverse of the combo's
    // handler. A format missing from the table shows no selection.
    const auto format = std::find(RendertargetFormatTable.begin(), RendertargetFormatTable.end(), int32_t(r.ImageInfos.Format));
    MaskFrameShowIndex(ComboBox_Mask_Rendertarget_Format,
              format == RendertargetFormatTable.end() ? -1 : int(format - RendertargetFormatTable.begin()));
    if (!SpinEdit_MaskMaxAnisotropy->hasFocus()) {
        // Blocked because the spin box clamps to 1..16, and the clamped number must not flow back
        // into the record.
        const QSignalBlocker block(SpinEdit_MaskMaxAnisotropy);
        SpinEdit_MaskMaxAnisotropy->setValue(int(r.BaseRenderStatus.MaxAnisotropy));
    }
    const TZRL_ShaderMaskLevel_SetParametersStatus& b = r.BaseRenderStatus;
    // The same twelve pairs as the states list in the constructor, here with the current values in
    // place of the field pointers.
    const std::pair<QComboBox*, uint32_t> items[] = {
        {ComboBox_MaskFilterMIN, b.TexFilterMIN}, {ComboBox_MaskFilterMAG, b.TexFilterMAG},
        {ComboBox_MaskFilterMIP, b.TexFilterMIP}, {ComboBox_MaskTextureAddressingU, b.TexAddressU},
        {ComboBox_MaskTextureAddressingV, b.TexAddressV}, {ComboBox_MaskColorOp, b.TexColorOp},
        {ComboBox_MaskColorArg1, b.TexColorArg1}, {ComboBox_MaskColorArg2, b.TexColorArg2},
        {ComboBox_MaskAlphaOp, b.TexAlphaOp}, {ComboBox_MaskAlphaArg1, b.TexAlphaArg1},
        {ComboBox_MaskAlphaArg2, b.TexAlphaArg2}, {ComboBox_Mask_AutoTexCoordGen, b.TexCoordOp},
    };
    // A number too large for its list shows an empty combo, and the record keeps it until the user
    // picks an entry.
    for (const auto& [combo, value] : items)
        MaskFrameShowIndex(combo, int(value));
}

} // namespace marlith
