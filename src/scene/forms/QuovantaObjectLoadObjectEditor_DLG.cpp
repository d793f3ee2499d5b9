/*
 * Builds the window that edits a load-object command and carries values between command and
 * window. Loading fills the working copy Copy from the command, and Alles_Anzeigen then paints the
 * controls from it while FShowing keeps the handlers quiet. The handlers write user input into
 * Copy and repaint; some values, such as the sub-quad counts and the base aspect ratio, stay in
 * their controls. Applying transfers Copy and the controls, looked up by object name, into a
 * command and queues the reloads it needs. These run from the event loop after the update pass.
 * Initialize registers the one editor object and Finalize withdraws it.
 */
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"

#include "media/ZRL_MediaInformator.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"
#include "scene/Quovanta_Manager.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"

#include "core/Global_StartupManager.h"
#include "scene/forms/QuovantaShaderMaskEditor_Frame.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "scene/forms/QuovantaLoadObject_MediaPages.h"
#include "scene/forms/SceneEditorControls.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace marlith {

namespace loadobjecteditor {

// Owns the single editor object. The registry gets only the raw pointer from it, so the object has
// to be unregistered before this pointer is reset.
std::unique_ptr<TQuovantaObjectLoadObjectCommandEditor> LoadObjectEditor;
// Key under which the editor is registered and unregistered; both calls have to use the same text
// or the registry keeps an entry for a deleted object.
const QString LoadObjectEditorName = QStringLiteral("TQuovantaObjectLoadObjectCommandEditor");
const QString FileHint =
    QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here...");
// Largest distance in either direction that the object spin box accepts, so its value runs from
// -299 to 299 with 0 in the middle.
constexpr int32_t DrawRange = 299;

// Checks the class through the command's own class information before the static cast. A null
// command or one of another class gives null, so callers need just one test for both cases.
TQuovantaObjectLoadObjectCommand* AsLoadObject(TCustomCommand* C) {
    return C && C->CommandClass()->InheritsFrom(TQuovantaObjectLoadObjectCommand::Class())
               ? static_cast<TQuovantaObjectLoadObjectCommand*>(C)
               : nullptr;
}

// A group with a grid and its apply-to-selected box at the top right.
QGroupBox* LoadGroup(const QString& Name, const QString& Caption, QWidget* Parent, QGridLayout*& Grid,
                     const QString& BoxName, int BoxColumn) {
    // The group and its box carry object names because the window later finds controls by name. A
    // changed name raises no error: the lookup then reports an unticked box, an empty text or 0.
    auto* g = new QGroupBox(Caption, Parent);
    g->setObjectName(Name);
    // Grid is an output that each call overwrites. A caller that reuses one variable has to put
    // all widgets into the current group before it asks for the next group, or they land in the
    // wrong one.
    Grid = new QGridLayout(g);
    // With an empty box name the group gets no box of its own. The object-to-draw group uses this
    // because it places two boxes, relative and absolute, itself.
    if (!BoxName.isEmpty())
        Grid->addWidget(SceneEditorSelectedBox(BoxName, g), 0, BoxColumn, Qt::AlignTop | Qt::AlignRight);
    return g;
}

// Puts a frameless scroll area into Into and returns the layout of the widget inside it. The
// caller continues with the returned layout; groups added to the old one would stand beside the
// scroll area and not scroll.
QVBoxLayout* LoadScrollContent(QWidget* Parent, QBoxLayout* Into, const QString& ScrollName,
                               const QString& ContentName) {
    auto* scroll = new QScrollArea(Parent);
    scroll->setObjectName(ScrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setObjectName(ContentName);
    scroll->setWidget(content);
    Into->addWidget(scroll);
    return new QVBoxLayout(content);
}

// Shows a value without telling any listener. setChecked emits toggled but not clicked; the
// blocker silences the former, and the handlers in this window listen to clicked, so a repaint is
// not taken for user input.
void LoadShowCheck(QCheckBox* Box, bool Value) {
    const QSignalBlocker block(Box);
    Box->setChecked(Value);
}

QCheckBox* LoadCheck(const QString& Name, const QString& Caption, QWidget* Parent, const QString& Hint) {
    auto* b = new QCheckBox(Caption, Parent);
    b->setObjectName(Name);
    if (!Hint.isEmpty())
        b->setToolTip(Hint);
    return b;
}

// Fills columns 0 and 1 of the first grid row with the edit and its browse button, and gives the
// spare width to the edit. The callers therefore put the apply-to-selected box in column 2. The
// button is returned and the edit comes back through Edit, both still unconnected.
QPushButton* LoadFileEdit(QWidget* Group, QGridLayout* Grid, const QString& EditName, const QString& BrowseName,
                          QLineEdit*& Edit) {
    Edit = new QLineEdit(Group);
    Edit->setObjectName(EditName);
    Edit->setToolTip(FileHint);
    auto* browse = new QPushButton(QStringLiteral("..."), Group);
    browse->setObjectName(BrowseName);
    // Inside a dialog, Enter in a line edit would otherwise press an auto-default button and open
    // the file dialog.
    browse->setAutoDefault(false);
    Grid->addWidget(Edit, 0, 0);
    Grid->addWidget(browse, 0, 1);
    Grid->setColumnStretch(0, 1);
    return browse;
}

} // namespace loadobjecteditor

using namespace loadobjecteditor;

// Creates the pages in tab order and connects the handlers; it loads no command values. The
// controls show a command's values after DoUpdateEditorFromCommand has run.
TForm_QuovantaObjectLoadObjectCommandEditor::TForm_QuovantaObjectLoadObjectCommandEditor(QWidget* Owner)
    : TForm_CustomCommandEditor(Owner) {
    setObjectName(QStringLiteral("Form_QuovantaObjectLoadObjectCommandEditor"));
    setWindowTitle(QStringLiteral("Edit load-object command"));
    QGridLayout* grid = nullptr;

    // ----- Basics -----
    QWidget* page = nullptr;
    QVBoxLayout* layout = AddPage(QStringLiteral("Basics"), page);
    // ActivePage returns this object name to identify the current page, so the page names belong
    // to the lookup interface just like the control names.
    page->setObjectName(QStringLiteral("TabSheet_Basic"));
    QGroupBox* g = LoadGroup(QStringLiteral("GroupBox_MultiheadVisibility"), QStringLiteral("Visibility"), page, grid,
                         QStringLiteral("CheckBox_Selected_MultiheadVisibility"), 1);
    g->setToolTip(QStringLiteral("Multihead visibility: Defines on which head(s) this object will be drawn in Multihead-mode"));
    ComboBox_MultiheadVisibility = new QComboBox(g);
    ComboBox_MultiheadVisibility->setObjectName(QStringLiteral("ComboBox_MultiheadVisibility"));
    // The item index is stored directly as the visibility value and is used again as the index
    // when showing. The order of the names therefore has to match the numeric values.
    for (const QString& n : MultiheadVisibilityNames)
        ComboBox_MultiheadVisibility->addItem(n);
    grid->addWidget(ComboBox_MultiheadVisibility, 0, 0);
    grid->setColumnStretch(0, 1);
    layout->addWidget(g);
    // activated is emitted when the user picks an item, not when the index is set by code, and it
    // also fires when the same item is picked again. Index is narrowed to one byte, hence the test
    // against negative values.
    connect(ComboBox_MultiheadVisibility, &QComboBox::activated, this, [this](int Index) {
        if (!FShowing && Index >= 0)
            Copy.New_MultiheadVisibility = uint8_t(Index);
        Force_Alles_Anzeigen();
    });

    g = LoadGroup(QStringLiteral("GroupBox_HeadsToLoadList"), QStringLiteral("Load-on-Heads list"), page, grid,
              QStringLiteral("CheckBox_Selected_HeadsToLoadList"), 1);
    g->setToolTip(QStringLiteral("Only load this object on clients rendering the at least on head of the list"));
    Edit_HeadsToLoadList = new QLineEdit(g);
    Edit_HeadsToLoadList->setObjectName(QStringLiteral("Edit_HeadsToLoadList"));
    grid->addWidget(Edit_HeadsToLoadList, 0, 0);
    grid->setColumnStretch(0, 1);
    layout->addWidget(g);
    // textEdited reports typing but not setText, so the show-all pass can write the field without
    // this handler running.
    connect(Edit_HeadsToLoadList, &QLineEdit::textEdited, this, [this] { Edit_HeadsToLoadListChange(); });

    g = LoadGroup(QStringLiteral("GroupBox_PreloadTime"), QStringLiteral("Preload-time"), page, grid,
              QStringLiteral("CheckBox_Selected_PreloadTime"), 1);
    g->setToolTip(QStringLiteral("Edit the preload-time of the command (How much time can be used to transfer the image "
                                 "from harddisk to the graphics-card)"));
    MouseUpDownEdit_PreloadTime = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_PreloadTime"), g);
    MouseUpDownEdit_PreloadTime->setText(QStringLiteral("00:00:00.000"));
    grid->addWidget(MouseUpDownEdit_PreloadTime, 0, 0);
    grid->setColumnStretch(0, 1);
    layout->addWidget(g);
    // The time is parsed when editing ends, because a half-typed time such as "00:0" would be
    // rejected or misread on each key press.
    connect(MouseUpDownEdit_PreloadTime, &QLineEdit::editingFinished, this, [this] { MouseUpDownEdit_PreloadTimeExit(); });
    CreateScalingAndCommentColor(page, layout);

    g = LoadGroup(QStringLiteral("GroupBox_ImageWorldAspectRatio"), QStringLiteral("Base aspect ratio"), page, grid,
              QStringLiteral("CheckBox_Selected_ImageWorldAspectRatio"), 1);
    MouseUpDownEdit_ImageWorldAspectRatio = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_ImageWorldAspectRatio"), g);
    MouseUpDownEdit_ImageWorldAspectRatio->setToolTip(QStringLiteral("User defined image aspect-ratio"));
    grid->addWidget(MouseUpDownEdit_ImageWorldAspectRatio, 0, 0);
    grid->setColumnStretch(0, 1);
    {
        auto* buttons = new QHBoxLayout();
        // One row per button: object name, caption and the method to call. A further ratio button
        // needs just one more row here.
        const struct {
            const char* Name;
            const char* Caption;
            void (TForm_QuovantaObjectLoadObjectCommandEditor::*Click)();
        } aspects[] = {
            {"Button_ImageWorldAspectRatio_To_ScreenAR", "Screen",
             &TForm_QuovantaObjectLoadObjectCommandEditor::Button_ImageWorldAspectRatio_To_ScreenARClick},
            {"Button_ImageWorldAspectRatio_To_ProjectAR", "Project",
             &TForm_QuovantaObjectLoadObjectCommandEditor::Button_ImageWorldAspectRatio_To_ProjectARClick},
            {"Button_ImageWorldAspectRatio_To_Rendertarget", "RTarget",
             &TForm_QuovantaObjectLoadObjectCommandEditor::Button_ImageWorldAspectRatio_To_RendertargetClick},
        };
        for (const auto& a : aspects) {
            auto* b = new QPushButton(QLatin1String(a.Caption), g);
            b->setObjectName(QLatin1String(a.Name));
            b->setAutoDefault(false);
            buttons->addWidget(b);
            // The method pointer is copied into the lambda. The table is a local array that is
            // gone when the constructor leaves this block, so a captured reference to the row
            // would dangle at the first click.
            connect(b, &QPushButton::clicked, this, [this, Click = a.Click] { (this->*Click)(); });
        }
        findChild<QPushButton*>(QStringLiteral("Button_ImageWorldAspectRatio_To_Rendertarget"))
            ->setToolTip(QStringLiteral("Set to aspectratio of current rendertarget (or Screen)"));
        buttons->addStretch(1);
        grid->addLayout(buttons, 1, 0, 1, 2);
    }
    layout->addWidget(g);
    layout->addStretch(1);

    // ----- Type -----
    layout = AddPage(QStringLiteral("Type"), page);
    page->setObjectName(QStringLiteral("TabSheet_ObjectParameters"));
    g = LoadGroup(QStringLiteral("GroupBox_DrawObjectOfObjectDevice"), QStringLiteral("Load object of"), page, grid);
    g->setToolTip(QStringLiteral("0 = this object; another value draws the object of the device at that relative address"));
    SpinEdit_IndexObjectToDraw = new QSpinBox(g);
    SpinEdit_IndexObjectToDraw->setObjectName(QStringLiteral("SpinEdit_IndexObjectToDraw"));
    SpinEdit_IndexObjectToDraw->setRange(-DrawRange, DrawRange);
    Label_DrawObject_AbsoluteAddress = new QLabel(QStringLiteral("= device [0]"), g);
    Label_DrawObject_AbsoluteAddress->setObjectName(QStringLiteral("Label_DrawObject_AbsoluteAddress"));
    CheckBox_Selected_IndexObjectToDraw_Relative =
        SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_IndexObjectToDraw_Relative"), g);
    CheckBox_Selected_IndexObjectToDraw_Relative->setToolTip(QStringLiteral("Set relative address for all selected commands"));
    CheckBox_Selected_IndexObjectToDraw_Absolute =
        SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_IndexObjectToDraw_Absolute"), g);
    CheckBox_Selected_IndexObjectToDraw_Absolute->setToolTip(
        QStringLiteral("Set absolute destination address for all selected commands"));
    grid->addWidget(SpinEdit_IndexObjectToDraw, 0, 0);
    grid->addWidget(Label_DrawObject_AbsoluteAddress, 0, 1);
    grid->addWidget(CheckBox_Selected_IndexObjectToDraw_Relative, 0, 2, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(CheckBox_Selected_IndexObjectToDraw_Absolute, 0, 3, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    layout->addWidget(g);
    // valueChanged also fires when code sets the value, which is why the loading code blocks this
    // spin box's signals. The number stays in the spin box; this handler refreshes the address
    // label and repaints without writing to Copy.
    connect(SpinEdit_IndexObjectToDraw, &QSpinBox::valueChanged, this, [this] {
        SpinEdit_IndexObjectToDrawChange();
        Force_Alles_Anzeigen();
    });
    // Relative and absolute exclude each other. Clearing the other box with setChecked emits no
    // clicked signal, so the two handlers do not call each other in turn. Both boxes may be off,
    // and then neither way of addressing is chosen for the selected commands.
    connect(CheckBox_Selected_IndexObjectToDraw_Relative, &QCheckBox::clicked, this,
            [this] { CheckBox_Selected_IndexObjectToDraw_Absolute->setChecked(false); });
    connect(CheckBox_Selected_IndexObjectToDraw_Absolute, &QCheckBox::clicked, this,
            [this] { CheckBox_Selected_IndexObjectToDraw_Relative->setChecked(false); });
    {
        auto* row = new QHBoxLayout();
        QGroupBox* type = LoadGroup(QStringLiteral("GroupBox2"), QStringLiteral("Type"), page, grid,
                                QStringLiteral("CheckBox_Selected_ObjectType"), 1);
        CheckBox_VisibleObject = new QCheckBox(QStringLiteral("Visible"), type);
        CheckBox_VisibleObject->setObjectName(QStringLiteral("CheckBox_VisibleObject"));
        grid->addWidget(CheckBox_VisibleObject, 0, 0);
        QGroupBox* load = LoadGroup(QStringLiteral("GroupBox_LoadPermanent"), QStringLiteral("Load"), page, grid,
                                QStringLiteral("CheckBox_Selected_PermanentObject"), 1);
        CheckBox_PermanentObject = new QCheckBox(QStringLiteral("Perma"), load);
        CheckBox_PermanentObject->setObjectName(QStringLiteral("CheckBox_PermanentObject"));
        CheckBox_PermanentObject->setToolTip(QStringLiteral("Keep object loaded permanently"));
        grid->addWidget(CheckBox_PermanentObject, 0, 0);
        QGroupBox* reference = LoadGroup(QStringLiteral("GroupBox_MasterReferenceName"), QStringLiteral("Reference"), page,
                                     grid, QStringLiteral("CheckBox_Selected_MasterReferenceName"), 1);
        ComboBox_MasterReferenceName = new QComboBox(reference);
        ComboBox_MasterReferenceName->setObjectName(QStringLiteral("ComboBox_MasterReferenceName"));
        ComboBox_MasterReferenceName->setEditable(true);
        grid->addWidget(ComboBox_MasterReferenceName, 0, 0);
        grid->setColumnStretch(0, 1);
        row->addWidget(type);
        row->addWidget(load);
        row->addWidget(reference, 1);
        layout->addLayout(row);
        connect(CheckBox_VisibleObject, &QCheckBox::clicked, this, [this] { CheckBox_VisibleObjectClick(); });
        connect(CheckBox_PermanentObject, &QCheckBox::clicked, this, [this](bool On) {
            Copy.New_Permanent = On;
            Force_Alles_Anzeigen();
        });
        // currentTextChanged fires for typing, for picking an item and for setEditText in the
        // show-all pass. The FShowing test separates the last case from the first two.
        connect(ComboBox_MasterReferenceName, &QComboBox::currentTextChanged, this, [this](const QString& Text) {
            if (!FShowing)
                Copy.New_MasterReferenceName = Text;
        });
    }
    PageControl_LayoutType = new QTabWidget(page);
    PageControl_LayoutType->setObjectName(QStringLiteral("PageControl_LayoutType"));
    // The kind's apply-to-selected box beside the kind pages' tabs.
    PageControl_LayoutType->setCornerWidget(
        SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_LayoutType"), PageControl_LayoutType));
    layout->addWidget(PageControl_LayoutType, 1);
    {
        auto* image = new QWidget(PageControl_LayoutType);
        image->setObjectName(QStringLiteral("TabSheet_Form_Image"));
        auto* l = new QVBoxLayout(image);
        CreateImageKindGroups(image, l);
        l->addStretch(1);
        PageControl_LayoutType->addTab(image, QStringLiteral("Image"));
        auto* text = new QWidget(PageControl_LayoutType);
        text->setObjectName(QStringLiteral("TabSheet_Form_Text"));
        auto* t = new QVBoxLayout(text);
        CreateTextPages(text, t);
        PageControl_LayoutType->addTab(text, QStringLiteral("Text"));
        auto* model = new QWidget(PageControl_LayoutType);
        model->setObjectName(QStringLiteral("TabSheet_Form_3DModel"));
        auto* m = new QVBoxLayout(model);
        m->setContentsMargins(0, 0, 0, 0);
        // The model's groups scroll when the window is lower than they are.
        m = LoadScrollContent(model, m, QStringLiteral("ScrollBox_3DModel"), QStringLiteral("Panel_3DModel"));
        CreateModelFiles(model, m);
        CreateModelOptions(model, m);
        m->addStretch(1);
        PageControl_LayoutType->addTab(model, QStringLiteral("3D-Model"));
        // Page order Image, Text, 3D-Model; kinds image, 3D model, text.
        connect(PageControl_LayoutType, &QTabWidget::currentChanged, this, [this](int Page) {
            // Alles_Anzeigen selects the page by code, which also emits currentChanged; without
            // this test each repaint would count as a change of kind and start another repaint.
            // The connection is made after the three addTab calls because adding the first tab
            // already changes the current index.
            if (!FShowing)
                LayoutTypeChange(Page == 1 ? qvltText : Page == 2 ? qvlt3DModel : qvltImage);
        });
    }

    CreateMeshPage();

    // ----- Image texture -----
    layout = AddPage(QStringLiteral("Image texture"), page);
    page->setObjectName(QStringLiteral("TabSheet_LoadImage_Image"));
    // The page is kept in a member because the local variable page is overwritten by later AddPage
    // calls.
    TabSheet_LoadImage_Image = page;
    layout->setContentsMargins(0, 0, 0, 0);
    layout = LoadScrollContent(page, layout, QStringLiteral("ScrollBox_ImageTexture"),
                               QStringLiteral("ZRL_TransparentPanel_ImageTexture_All"));
    g = LoadGroup(QStringLiteral("GroupBox_Imagefile"), QStringLiteral("Imagefile"), page, grid,
              QStringLiteral("CheckBox_Selected_ImageFile"), 2);
    QPushButton* browse =
        LoadFileEdit(g, grid, QStringLiteral("Edit_Imagefile"), QStringLiteral("Button_BrowseImagefile"), Edit_Imagefile);
    Label_ImageActualInfos = new QLabel(g);
    Label_ImageActualInfos->setObjectName(QStringLiteral("Label_ImageActualInfos"));
    Label_ImageActualInfos->setToolTip(
        QStringLiteral("Actual image-infos: SIZE, TEXTURES (texture-fields), VERTEXES (sum of all points)"));
    grid->addWidget(Label_ImageActualInfos, 1, 0, 1, 2);
    layout->addWidget(g);
    connect(Edit_Imagefile, &QLineEdit::editingFinished, this, [this] { Edit_ImagefileExit(); });
    connect(browse, &QPushButton::clicked, this, [this] { Button_BrowseImagefileClick(); });
    // Gets the same handler as leaving the edit, so a dropped name goes through the same
    // image-file test as a typed one.
    RegisterFileDropEdit(Edit_Imagefile, [this] { Edit_ImagefileExit(); });

    g = LoadGroup(QStringLiteral("GroupBox_ImageType"), QStringLiteral("Type"), page, grid,
              QStringLiteral("CheckBox_Selected_Image_TextureType"), 3);
    // ImageTypeClick reads kind 1 as video, kind 2 as render target and anything else as plain
    // image. The name list and the pointer list therefore have to keep the order image, video,
    // render target.
    CreateKindBoxes(grid, g, {"CheckBox_ImageIsImage", "CheckBox_ImageIsVideo", "CheckBox_ImageIsRendertarget"},
                    {&CheckBox_ImageIsImage, &CheckBox_ImageIsVideo, &CheckBox_ImageIsRendertarget},
                    &TForm_QuovantaObjectLoadObjectCommandEditor::ImageTypeClick);
    layout->addWidget(g);

    g = LoadGroup(QStringLiteral("GroupBox_ImageRendertargetSizeSettings"), QStringLiteral("Rendertarget size settings"),
                  page, grid, QStringLiteral("CheckBox_Selected_RendertargetSizeSettings"), 5);
    {
        const struct {
            const char* Name;
            const char* Caption;
            const char* Hint;
            QCheckBox** Box;
        } sizes[] = {
            {"CheckBox_ImageRendertarget_DefaultSize", "Default size",
             "Size of rendertarget is taken from project-settings (Defaults -> Default rendertarget size)",
             &CheckBox_ImageRendertarget_DefaultSize},
            {"CheckBox_ImageRendertarget_SizeOfBackbuffer", "Screen size", "Size of rendertarget = current size of used screen",
             &CheckBox_ImageRendertarget_SizeOfBackbuffer},
            {"CheckBox_ImageRendertarget_ManualSize", "Manual size:", "", &CheckBox_ImageRendertarget_ManualSize},
        };
        // The row number k is also the kind handed to ImageRendertargetSizeClick: 0 sets the
        // default-size flag, 1 the backbuffer flag and 2 neither, which means manual size.
        // Reordering the table changes what a click does.
        for (int32_t k = 0; k < 3; ++k) {
            QCheckBox* b = LoadCheck(QLatin1String(sizes[k].Name), QLatin1String(sizes[k].Caption), g,
                                     QLatin1String(sizes[k].Hint));
            *sizes[k].Box = b;
            grid->addWidget(b, 0, k);
            connect(b, &QCheckBox::clicked, this, [this, k] { ImageRendertargetSizeClick(k); });
        }
        // Width goes into column 3 and height into column 4, right after the three boxes in
        // columns 0 to 2; the apply-to-selected box stands in column 5. The flag is captured by
        // value, so one handler serves both fields.
        for (const bool width : {true, false}) {
            TMouseUpDownEdit* e = SceneEditorValueField(width ? QStringLiteral("MouseUpDownEdit_ImageRendertarget_ManualSize_X")
                                                              : QStringLiteral("MouseUpDownEdit_ImageRendertarget_ManualSize_Y"),
                                                        g);
            e->setToolTip(width ? QStringLiteral("Rendertarget width") : QStringLiteral("Rendertarget height"));
            (width ? MouseUpDownEdit_ImageRendertarget_ManualSize_X : MouseUpDownEdit_ImageRendertarget_ManualSize_Y) = e;
            grid->addWidget(e, 0, width ? 3 : 4);
            connect(e, &QLineEdit::editingFinished, this, [this, width] { ImageRendertargetManualSizeExit(width); });
        }
    }
    layout->addWidget(g);

    {
        auto* row = new QHBoxLayout();
        g = LoadGroup(QStringLiteral("GroupBox_ImageSize"), QStringLiteral("Max. image-size"), page, grid,
                      QStringLiteral("CheckBox_Selected_MaximageSize"), 6);
        g->setToolTip(QStringLiteral("Reduce the image-size to this value, if X-size is larger, but keep aspect-ratio "
                                     "(so X and Y is reduced)"));
        const char* axes[] = {"X:", "Y:"};
        // Each axis takes three grid columns: X has its label in 0, its field in 1 and its buttons
        // in 2, and Y has 3, 4 and 5. That is why the apply-to-selected box of this group was
        // placed in column 6.
        for (int i = 0; i < 2; ++i) {
            const bool width = i == 0;
            const QString name = width ? QStringLiteral("Width") : QStringLiteral("Height");
            TMouseUpDownEdit* e = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_MaxImage") + name, g);
            // Leaves room for six digits and some margin. The largest size that MaxImageSizeExit
            // accepts, 65535, has five.
            e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
            (width ? MouseUpDownEdit_MaxImageWidth : MouseUpDownEdit_MaxImageHeight) = e;
            auto* up = new QToolButton(g);
            up->setText(QStringLiteral("+"));
            up->setObjectName(QStringLiteral("SpinButton_MaxImage") + name + QStringLiteral("_Up"));
            auto* down = new QToolButton(g);
            down->setText(QStringLiteral("-"));
            down->setObjectName(QStringLiteral("SpinButton_MaxImage") + name + QStringLiteral("_Down"));
            grid->addWidget(new QLabel(QLatin1String(axes[i]), g), 0, i * 3);
            grid->addWidget(e, 0, i * 3 + 1);
            auto* buttons = new QHBoxLayout();
            buttons->addWidget(down);
            buttons->addWidget(up);
            grid->addLayout(buttons, 0, i * 3 + 2);
            connect(up, &QToolButton::clicked, this, [this, width] { StepMaxImageSizeClick(width, true); });
            connect(down, &QToolButton::clicked, this, [this, width] { StepMaxImageSizeClick(width, false); });
            connect(e, &QLineEdit::editingFinished, this, [this, width] { MaxImageSizeExit(width); });
        }
        row->addWidget(g, 1);
        QGroupBox* size = LoadGroup(QStringLiteral("GroupBox_ImageTextureFieldSize"), QStringLiteral("Texture size"), page,
                                    grid, QStringLiteral("CheckBox_Selected_ImageTextures"), 1);
        ComboBox_ImageTextureFieldSize = new QComboBox(size);
        ComboBox_ImageTextureFieldSize->setObjectName(QStringLiteral("ComboBox_ImageTextureFieldSize"));
        ComboBox_ImageTextureFieldSize->addItem(QStringLiteral(" Source"));
        // Entry 0 is the source size, so the loop starts at 1 and the combo index equals the
        // stored ImageTextureSize_Index. Both %1 marks in the text are replaced by the one
        // argument, so index 2 reads " 4 x 4".
        for (int k = 1; k < TextureFieldSizeCount; ++k)
            ComboBox_ImageTextureFieldSize->addItem(QStringLiteral(" %1 x %1").arg(TextureFieldPixels(k)));
        grid->addWidget(ComboBox_ImageTextureFieldSize, 0, 0);
        Label_NumTextureFields = new QLabel(QStringLiteral("T-Fields"), size);
        Label_NumTextureFields->setObjectName(QStringLiteral("Label_NumTextureFields"));
        grid->addWidget(Label_NumTextureFields, 1, 0);
        row->addWidget(size);
        layout->addLayout(row);
        connect(ComboBox_ImageTextureFieldSize, &QComboBox::activated, this, [this] { ComboBox_ImageTextureFieldSizeChange(); });
    }

    g = LoadGroup(QStringLiteral("GroupBox_ImageNumberOfSubQuaders"), QStringLiteral("Vertexes"), page, grid,
              QStringLiteral("CheckBox_Selected_ImageNumberOfSubQuaders"), 4);
    SpinEdit_QuadersPerTexturefieldX = new QSpinBox(g);
    SpinEdit_QuadersPerTexturefieldX->setObjectName(QStringLiteral("SpinEdit_QuadersPerTexturefieldX"));
    SpinEdit_QuadersPerTexturefieldY = new QSpinBox(g);
    SpinEdit_QuadersPerTexturefieldY->setObjectName(QStringLiteral("SpinEdit_QuadersPerTexturefieldY"));
    for (QSpinBox* s : {SpinEdit_QuadersPerTexturefieldX, SpinEdit_QuadersPerTexturefieldY})
        s->setRange(0, TQuovantaObjectLoadObjectCommand::MaxSubQuadrats);
    grid->addWidget(new QLabel(QStringLiteral("X:"), g), 0, 0);
    grid->addWidget(SpinEdit_QuadersPerTexturefieldX, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Y:"), g), 0, 2);
    grid->addWidget(SpinEdit_QuadersPerTexturefieldY, 0, 3);
    Label_ImageVertexes = new QLabel(QStringLiteral("Vertex"), g);
    Label_ImageVertexes->setObjectName(QStringLiteral("Label_ImageVertexes"));
    Label_ImageVertexes->setToolTip(QStringLiteral("Number of vertexes (trinagle-points) used for this object."));
    grid->addWidget(Label_ImageVertexes, 1, 0, 1, 4);
    g->setToolTip(QStringLiteral("Number of sub-quaders per texture-field (Default = 1):\r\nIncrease this values to get "
                                 "smoother lights and morphings,\r\nbut for the cost of performance."));
    layout->addWidget(g);
    // The sub-quad counts live in the spin boxes and are not copied to Copy here. A change just
    // repaints, so that the vertex count shown beside them follows.
    for (QSpinBox* q : {SpinEdit_QuadersPerTexturefieldX, SpinEdit_QuadersPerTexturefieldY})
        connect(q, &QSpinBox::valueChanged, this, [this] {
            if (!FShowing)
                Force_Alles_Anzeigen();
        });

    {
        // Alpha, alpha file and borders of the image.
        auto* row = new QHBoxLayout();
        g = LoadGroup(QStringLiteral("GroupBox_ImageAlphaChannel"), QStringLiteral("Alpha- / texture-type"), page, grid,
                      QStringLiteral("CheckBox_Selected_ImageAlphaChannel"), 1);
        ComboBox_ImageAlphaCalcMethod = new QComboBox(g);
        ComboBox_ImageAlphaCalcMethod->setObjectName(QStringLiteral("ComboBox_ImageAlphaCalcMethod"));
        // The item index is cast straight to TAlphaCalcMethod when the user picks an entry, so the
        // names have to stand in the order of that enumeration.
        for (const QString& n : LoadObjectAlphaCalcNames)
            ComboBox_ImageAlphaCalcMethod->addItem(n);
        CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero = LoadCheck(
            QStringLiteral("CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero"), QStringLiteral("A = 0 if neighbor-color 0"), g);
        grid->addWidget(ComboBox_ImageAlphaCalcMethod, 0, 0);
        grid->addWidget(CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero, 1, 0);
        grid->setColumnStretch(0, 1);
        row->addWidget(g, 1);
        g = LoadGroup(QStringLiteral("GroupBox_ImageBorders"), QStringLiteral("Border-color-mirroring"), page, grid,
                      QStringLiteral("CheckBox_Selected_ImageBorders"), 3);
        g->setToolTip(QStringLiteral(
            "Copy the bottom-line color (RGB, alpha) to the top-line of the image and vice-versa (left / right).\r\n"
            "Standardly all images have a black border.\r\nSelect this feature if you want to transform the image to "
            "a ball or pipe if you don´t want to get a black-line in it."));
        CheckBox_ImageBordered = LoadCheck(QStringLiteral("CheckBox_ImageBordered"), QStringLiteral("Enabled"), g,
                                           QStringLiteral("Border this image (1 pixel black)"));
        CheckBox_ImageMirrorBorderRGB = LoadCheck(QStringLiteral("CheckBox_ImageMirrorBorderRGB"), QStringLiteral("RGB"), g);
        CheckBox_ImageMirrorBorderAlpha = LoadCheck(QStringLiteral("CheckBox_ImageMirrorBorderAlpha"), QStringLiteral("Alpha"), g);
        grid->addWidget(CheckBox_ImageBordered, 0, 0);
        grid->addWidget(CheckBox_ImageMirrorBorderRGB, 0, 1);
        grid->addWidget(CheckBox_ImageMirrorBorderAlpha, 0, 2);
        row->addWidget(g);
        layout->addLayout(row);
        g = LoadGroup(QStringLiteral("GroupBox_ImageAlphaSourcefile"), QStringLiteral("Alpha-file"), page, grid,
                      QStringLiteral("CheckBox_Selected_ImageAlphaSourcefile"), 2);
        QPushButton* alphaBrowse = LoadFileEdit(g, grid, QStringLiteral("Edit_ImageAlphafile"),
                                                QStringLiteral("Button_ImageAlphaFileBrowse"), Edit_ImageAlphafile);
        CheckBox_ImageAlphafileModulateWithRGB =
            LoadCheck(QStringLiteral("CheckBox_ImageAlphafileModulateWithRGB"), QStringLiteral("Modulate with image-RGB"), g,
                      QStringLiteral("Mix the alpha-image into the image"));
        grid->addWidget(CheckBox_ImageAlphafileModulateWithRGB, 1, 0, 1, 2);
        layout->addWidget(g);
        connect(ComboBox_ImageAlphaCalcMethod, &QComboBox::activated, this, [this](int I) {
            if (FShowing || I < 0)
                return;
            Copy.New_ImageData[0].ImageInfos.ImageAlphaCalcMethod = TAlphaCalcMethod(I);
            Force_Alles_Anzeigen();
        });
        // Pairs each box with the bool it controls, by pointer to member, so that one connection
        // loop serves all four. These bools sit in ImageInfos; ImageBordered belongs to the slot
        // itself and is connected separately below.
        const std::pair<QCheckBox*, bool TZRL_BitmapProperties::*> flags[] = {
            {CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero, &TZRL_BitmapProperties::ImageAlphaZeroIfNeighborPixelZero},
            {CheckBox_ImageAlphafileModulateWithRGB, &TZRL_BitmapProperties::ModulateAlphaImageWithRGB},
            {CheckBox_ImageMirrorBorderRGB, &TZRL_BitmapProperties::MirrorBordersRGB},
            {CheckBox_ImageMirrorBorderAlpha, &TZRL_BitmapProperties::MirrorBordersAlpha}};
        for (const auto& [box, field] : flags)
            connect(box, &QCheckBox::clicked, this, [this, field](bool On) { Copy.New_ImageData[0].ImageInfos.*field = On; });
        connect(CheckBox_ImageBordered, &QCheckBox::clicked, this, [this](bool On) { Copy.New_ImageData[0].ImageBordered = On; });
        connect(Edit_ImageAlphafile, &QLineEdit::editingFinished, this, [this] { Edit_ImageAlphafileExit(); });
        RegisterFileDropEdit(Edit_ImageAlphafile, [this] { Edit_ImageAlphafileExit(); });
        connect(alphaBrowse, &QPushButton::clicked, this, [this] {
            // An unset dialog hook gives an empty string and so behaves like a cancelled dialog:
            // the old alpha file name stays.
            const QString chosen = OpenImageDialog ? OpenImageDialog(Copy.New_ImageData[0].ImageInfos.AlphaFileName) : QString();
            if (chosen.isEmpty())
                return;
            Copy.New_ImageData[0].ImageInfos.AlphaFileName = chosen;
            Force_Alles_Anzeigen();
        });
    }
    CreateImageTextureSettings(layout);
    layout->addStretch(1);

    // The dialog sits behind a replaceable function, and the browse handlers look at it at click
    // time. It can therefore be set after they are connected, or be replaced from outside, without
    // touching them.
    OpenImageDialog = [this](const QString& Current) {
        // The modal dialog runs its own event loop, during which the window's timers and updates
        // go on. Stay-on-top updates are suspended for that time, and the matching call below has
        // to follow on the way out, also after a cancel, which returns an empty name.
        SetDisableStayOnTopUpdate(true);
        const QString chosen = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open image"), Current,
            QStringLiteral("Images (*.bmp *.jpg *.jpeg *.png *.tga *.tif *.tiff *.dds *.gif);;All files (*)"));
        SetDisableStayOnTopUpdate(false);
        return chosen;
    };
    CreateMaskPages();
    CreateStreamingPage();
    CreateShaderPage();
    CreateStereoPage();
    // Created last because it receives this window by reference and should find the pages and
    // controls above already built.
    MediaPages = new TLoadObjectMediaPages(*this);
}

namespace loadobjecteditor {

// The window's own control of that name: the shader mask frames hold
// controls of the same names.
template <typename T>
T* OwnChild(const QObject* Form, const QString& Name) {
    // findChildren searches all levels, so a name can match several controls. For each match the
    // loop climbs from its parent to the window and rejects it when a shader mask frame lies on
    // the way; the first match outside the frames wins.
    for (T* w : Form->findChildren<T*>(Name)) {
        bool inFrame = false;
        for (const QObject* p = w->parent(); p && p != Form && !inFrame; p = p->parent())
            inFrame = qobject_cast<const TFrame_SingleShaderMaskEditor*>(p) != nullptr;
        if (!inFrame)
            return w;
    }
    return nullptr;
}

// "Frame.Box": the box inside the named frame; otherwise the window's own.
template <typename T>
T* ViewChild(const QObject* Form, const QString& Name) {
    // For "Mask2.Box" the dot is at 5: left(5) gives the frame name "Mask2" and mid(6) the control
    // name "Box". An unknown frame gives null, the same as an unknown control.
    const int dot = Name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return OwnChild<T>(Form, Name);
    const QObject* frame = Form->findChild<QObject*>(Name.left(dot));
    return frame ? frame->findChild<T*>(Name.mid(dot + 1)) : nullptr;
}

} // namespace loadobjecteditor

// ----- the view over the controls -----

bool TForm_QuovantaObjectLoadObjectCommandEditor::Selected(const QString& BoxName) const {
    // A box that is not found counts as not ticked. A misspelled name therefore shows up as a
    // group that is not applied to the other selected commands, without any message.
    const auto* box = ViewChild<QCheckBox>(this, BoxName);
    return box && box->isChecked();
}

bool TForm_QuovantaObjectLoadObjectCommandEditor::Focused(const QString& ControlName) const {
    const auto* w = ViewChild<QWidget>(this, ControlName);
    return w && w->hasFocus();
}

// Tries line edit, plain text edit and combo box in turn, because the caller knows the name but
// not the widget type. Nothing found gives an empty string, which looks the same as an empty
// field.
QString TForm_QuovantaObjectLoadObjectCommandEditor::Text(const QString& ControlName) const {
    if (const auto* e = ViewChild<QLineEdit>(this, ControlName))
        return e->text();
    if (const auto* m = ViewChild<QPlainTextEdit>(this, ControlName))
        return m->toPlainText();
    if (const auto* c = ViewChild<QComboBox>(this, ControlName))
        return c->currentText();
    return QString();
}

// Gives the object name of the current page, not its caption, so the visible tab texts can change
// without affecting callers. Without a page control or a current page the result is empty.
QString TForm_QuovantaObjectLoadObjectCommandEditor::ActivePage() const {
    const QWidget* page = PageControl_Editor ? PageControl_Editor->currentWidget() : nullptr;
    return page ? page->objectName() : QString();
}

// Returns a spin box's number or, for a combo box, the index of the chosen item, which is -1 when
// none is chosen. An unknown name gives 0, which a caller cannot tell from a real 0.
int32_t TForm_QuovantaObjectLoadObjectCommandEditor::Value(const QString& ControlName) const {
    if (const auto* s = ViewChild<QSpinBox>(this, ControlName))
        return s->value();
    if (const auto* c = ViewChild<QComboBox>(this, ControlName))
        return c->currentIndex();
    return 0;
}

// ----- handlers: they change only the working copy -----

void TForm_QuovantaObjectLoadObjectCommandEditor::Edit_ImagefileExit() {
    const QString text = Edit_Imagefile->text().trimmed();
    // A name that is no image file is left in the edit and not taken.
    if (text.isEmpty() || IsImageFile(text)) {
        // An empty text is accepted as well and clears the image file; blanks alone count as empty
        // because the text was trimmed. A rejected name skips the repaint too, so the user can go
        // on correcting what was typed.
        Copy.New_ImageData[0].ImageInfos.RGBFileName = text;
        Force_Alles_Anzeigen();
    }
}

// Takes the chosen name through the edit and its normal exit handler, so it meets the same test
// and repaint as a typed name. A cancelled dialog or an unset hook leaves edit and copy alone.
void TForm_QuovantaObjectLoadObjectCommandEditor::Button_BrowseImagefileClick() {
    const QString chosen = OpenImageDialog ? OpenImageDialog(Copy.New_ImageData[0].ImageInfos.RGBFileName) : QString();
    if (chosen.isEmpty())
        return;
    Edit_Imagefile->setText(chosen);
    Edit_ImagefileExit();
}

// The three boxes act like radio buttons although they are check boxes. Both flags are computed
// from Kind, so at most one is set, and the repaint sets all three boxes from them. Clicking the
// box that is already ticked thus ticks it again.
void TForm_QuovantaObjectLoadObjectCommandEditor::ImageTypeClick(int32_t Kind) {
    if (FShowing)
        return;
    TQuovantaObjectLoadObject_ImageSlot& slot = Copy.New_ImageData[0];
    slot.VideoPlayback = Kind == 1;
    slot.RenderTarget = Kind == 2;
    // Has to follow the two assignments because it works from the slot flags just set.
    LoadObjectStreamVideoFromSlots(Copy);
    Alles_Anzeigen();
}

// Has no FShowing test of its own; the tab handler checks the flag before calling. A new caller
// that can run during a repaint has to do the same.
void TForm_QuovantaObjectLoadObjectCommandEditor::LayoutTypeChange(int32_t Type) {
    Copy.New_LayoutType = uint8_t(Type);
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::ComboBox_Text_TypeChange() {
    if (FShowing || ComboBox_Text_Type->currentIndex() < 0)
        return;
    // Entry 0 means text drawn as a 2D texture and any other entry a 3D mesh. A combo box without
    // a choice was already turned away above, so -1 cannot end up as a mesh.
    Copy.New_Font.Type = ComboBox_Text_Type->currentIndex() == 0 ? sft2DTexture : sft3DMesh;
    Force_Alles_Anzeigen();
}

// Stores each keystroke as typed, without parsing the list and without a repaint that could
// disturb the typing.
void TForm_QuovantaObjectLoadObjectCommandEditor::Edit_HeadsToLoadListChange() {
    if (!FShowing)
        Copy.New_HeadsToLoadList = Edit_HeadsToLoadList->text();
}

// A text that is no time, or a negative one, leaves Copy unchanged, and the repaint that follows
// works from the old value. Zero is allowed.
void TForm_QuovantaObjectLoadObjectCommandEditor::MouseUpDownEdit_PreloadTimeExit() {
    int64_t position = 0;
    if (StrToPosition(MouseUpDownEdit_PreloadTime->text(), position) && position >= 0)
        Copy.New_PreloadTime = position;
    Force_Alles_Anzeigen();
}

// Adds the relative number to the edited command's own address: at address 5, a value of -2 shows
// device [3] and 0 shows device [5]. The show-all pass calls it as well, because the address can
// differ for another command while the number stays the same.
void TForm_QuovantaObjectLoadObjectCommandEditor::SpinEdit_IndexObjectToDrawChange() {
    Label_DrawObject_AbsoluteAddress->setText(
        QStringLiteral("= device [%1]").arg(Command_Address + SpinEdit_IndexObjectToDraw->value()));
}

// The step is one-way: hiding clears the video and render-target flags in every image slot and the
// stream-video flag, and making the object visible again does not bring them back. The user then
// has to choose the image type anew.
void TForm_QuovantaObjectLoadObjectCommandEditor::CheckBox_VisibleObjectClick() {
    Copy.New_DrawObject = CheckBox_VisibleObject->isChecked();
    // An object that is not drawn plays no video and renders into no target.
    if (!Copy.New_DrawObject) {
        for (TQuovantaObjectLoadObject_ImageSlot& slot : Copy.New_ImageData) {
            slot.VideoPlayback = false;
            slot.RenderTarget = false;
        }
        Copy.New_MediaSource.StreamVideo = false;
    }
    Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::ComboBox_ImageTextureFieldSizeChange() {
    if (FShowing)
        return;
    int index = ComboBox_ImageTextureFieldSize->currentIndex();
    // A 2 x 2 field holds nothing once its border is taken: 4 x 4 instead.
    if (index == 1)
        index = 2;
    // Stores the index, not a size in pixels. After a choice of entry 1 the copy holds 2, and the
    // repaint moves the combo box to that entry so the user sees the replacement.
    Copy.New_ImageData[0].ImageTextureSize_Index = index;
    Alles_Anzeigen();
}

// Steps from the text in the field, not from the stored size, so a number just typed is the
// starting point. Original size, field size, compression and the video or target state go into the
// calculation. If it yields no new size, field and copy stay as they are; otherwise both get the
// same value.
void TForm_QuovantaObjectLoadObjectCommandEditor::StepMaxImageSizeClick(bool Width, bool Up) {
    TMouseUpDownEdit* edit = Width ? MouseUpDownEdit_MaxImageWidth : MouseUpDownEdit_MaxImageHeight;
    const TQuovantaObjectLoadObject_ImageSlot& slot = Copy.New_ImageData[0];
    int32_t value = 0;
    if (!StepMaxImageSize(edit->text(), Up, Width ? Image_OriginalWidth : Image_OriginalHeight,
                          slot.VideoPlayback || slot.RenderTarget, slot.ImageTextureSize_Index, slot.UseTextureCompression,
                          value))
        return;
    edit->setText(QString::number(value));
    LoadObjectMaxImageSize(Copy, Width) = value;
}

// value is a reference into Copy, so the assignment stores the size directly. Whole numbers from 1
// to 65535 are taken. The field is rewritten in either case: " 512 " becomes 512, while "0" or
// "abc" is replaced by the size held before.
void TForm_QuovantaObjectLoadObjectCommandEditor::MaxImageSizeExit(bool Width) {
    TMouseUpDownEdit* edit = Width ? MouseUpDownEdit_MaxImageWidth : MouseUpDownEdit_MaxImageHeight;
    int32_t& value = LoadObjectMaxImageSize(Copy, Width);
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    if (ok && v >= 1 && v <= 65535)
        value = v;
    edit->setText(QString::number(value));
}

// Ignored unless the image is a render target. Kind 2 clears both flags, and that state is what
// the show-all pass displays as manual size and what enables the two size fields.
void TForm_QuovantaObjectLoadObjectCommandEditor::ImageRendertargetSizeClick(int32_t Kind) {
    TQuovantaObjectLoadObject_ImageSlot& slot = Copy.New_ImageData[0];
    if (FShowing || !slot.RenderTarget)
        return;
    // One of the two flags at most; neither is a size of the target's own.
    slot.RenderTarget_DefaultSize = Kind == 0;
    slot.RenderTarget_BackbufferSize = Kind == 1;
    Force_Alles_Anzeigen();
}

// Accepts 0 to 32768; anything else keeps the stored size, which is then written back into the
// field. A stored width can carry a minus sign and is shown without it, whereas the height is
// shown as it is.
void TForm_QuovantaObjectLoadObjectCommandEditor::ImageRendertargetManualSizeExit(bool Width) {
    TMouseUpDownEdit* edit = Width ? MouseUpDownEdit_ImageRendertarget_ManualSize_X : MouseUpDownEdit_ImageRendertarget_ManualSize_Y;
    int32_t& value = Width ? Copy.New_ImageData[0].ImageTextureSizeX : Copy.New_ImageData[0].ImageTextureSizeY;
    bool ok = false;
    const int typed = edit->text().trimmed().toInt(&ok);
    // A text that is no size keeps the size.
    if (ok && typed >= 0 && typed <= 32768)
        value = typed;
    edit->SetText(QString::number(Width ? std::abs(value) : value));
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Edit_ImageAlphafileExit() {
    const QString text = Edit_ImageAlphafile->text().trimmed();
    // A name that is no image file is left in the edit and not taken.
    if (IsValidImageFileName(text, false)) {
        Copy.New_ImageData[0].ImageInfos.AlphaFileName = text;
        Force_Alles_Anzeigen();
    }
}

namespace loadobjecteditor {
// Seven significant digits are about what a float holds, so 16/9 appears as 1.777778. The ratio is
// kept as the text of this field and not in Copy, so the buttons below change nothing but the
// field.
void ShowAspectRatio(TMouseUpDownEdit* Edit, float Ratio) {
    Edit->SetText(QString::number(double(Ratio), 'g', 7));
}
} // namespace loadobjecteditor

// Takes the ratio from a hook that is asked at click time and falls back to 16:9 if none is set.
// The project button works the same way with the other hook.
void TForm_QuovantaObjectLoadObjectCommandEditor::Button_ImageWorldAspectRatio_To_ScreenARClick() {
    ShowAspectRatio(MouseUpDownEdit_ImageWorldAspectRatio, ScreenAspectRatio ? ScreenAspectRatio() : 16.0f / 9.0f);
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Button_ImageWorldAspectRatio_To_ProjectARClick() {
    ShowAspectRatio(MouseUpDownEdit_ImageWorldAspectRatio, WorldAspectRatio ? WorldAspectRatio() : 16.0f / 9.0f);
    Force_Alles_Anzeigen();
}

// The target's ratio needs the command's list manager to be looked up. If the window has no
// load-object command, or the command has no manager, the screen ratio takes its place.
void TForm_QuovantaObjectLoadObjectCommandEditor::Button_ImageWorldAspectRatio_To_RendertargetClick() {
    const float screen = ScreenAspectRatio ? ScreenAspectRatio() : 16.0f / 9.0f;
    TQuovantaObjectLoadObjectCommand* c = AsLoadObject(Command());
    TCommandListmanager* m = c ? c->ParentCommandListManager() : nullptr;
    ShowAspectRatio(MouseUpDownEdit_ImageWorldAspectRatio, m ? LoadObjectRendertargetAspectRatio(*m, *c, screen) : screen);
    Force_Alles_Anzeigen();
}

// Recomputes the field and vertex figures from what the controls currently show. The image size
// comes from the video frame, the manual target size or the maximum size, depending on the kind.
// It therefore has to run after those fields and the original image size are up to date, which is
// why the show-all pass calls it late.
void TForm_QuovantaObjectLoadObjectCommandEditor::UpdateTextureFieldInfos() {
    const TQuovantaObjectLoadObject_ImageSlot& slot = Copy.New_ImageData[0];
    int32_t w = 0, h = 0;
    if (slot.VideoPlayback) {
        // A default QSize is -1 by -1, so without a hook or a valid video the size is clamped to 0
        // by 0 before the calculation.
        const QSize video = VideoFrameSize ? VideoFrameSize() : QSize();
        w = std::max(0, video.width());
        h = std::max(0, video.height());
    } else if (slot.RenderTarget) {
        w = MouseUpDownEdit_ImageRendertarget_ManualSize_X->text().toInt();
        h = MouseUpDownEdit_ImageRendertarget_ManualSize_Y->text().toInt();
    } else {
        w = MouseUpDownEdit_MaxImageWidth->text().toInt();
        h = MouseUpDownEdit_MaxImageHeight->text().toInt();
    }
    const TLoadObjectTextureFieldInfos i = LoadObjectTextureFieldInfos(
        ComboBox_ImageTextureFieldSize->currentIndex(), w, h, Image_OriginalWidth, Image_OriginalHeight,
        slot.VideoPlayback || slot.RenderTarget, SpinEdit_QuadersPerTexturefieldX->value(),
        SpinEdit_QuadersPerTexturefieldY->value());
    const QString size = QStringLiteral("(%1x%2)").arg(i.Width).arg(i.Height);
    // Total first, then columns by rows: eight fields in four columns and two rows read "8 4x2".
    Label_NumTextureFields->setText(QStringLiteral("%1 %2x%3").arg(i.Fields).arg(i.FieldsX).arg(i.FieldsY));
    Label_ImageActualInfos->setText(QStringLiteral("%1,  %2,  %3").arg(size).arg(i.Fields).arg(i.Vertexes));
    Label_ImageVertexes->setText(QStringLiteral("%1 vertexes").arg(i.Vertexes));
    Label_NumTextureFields->setToolTip(QStringLiteral("%1 texture-fields\r\n  ...for an image-size of %2\r\n  ...and an "
                                                      "effective texture-field-size of %3")
                                           .arg(i.Fields)
                                           .arg(size)
                                           .arg(i.FieldSize));
    const QString hint = QStringLiteral("New image size: %1 pixels\r\n  ->%2 texture-fields").arg(size).arg(i.Fields);
    for (QWidget* w2 : std::initializer_list<QWidget*>{MouseUpDownEdit_MaxImageWidth, MouseUpDownEdit_MaxImageHeight,
                                                       findChild<QWidget*>(QStringLiteral("SpinButton_MaxImageWidth_Up")),
                                                       findChild<QWidget*>(QStringLiteral("SpinButton_MaxImageHeight_Up"))})
        if (w2)
            w2->setToolTip(hint);
}

// ----- show-all: the working copy into the controls (focused ones keep
// what is typed) -----

void TForm_QuovantaObjectLoadObjectCommandEditor::Alles_Anzeigen() {
    // The base part runs even when a repaint is already under way; the test behind it stops this
    // class's part from being entered a second time, for example through a signal caused by the
    // repaint.
    TForm_CustomCommandEditor::Alles_Anzeigen();
    if (FShowing)
        return;
    FShowing = true;
    // Clears the flag when the function is left by any path, including an exception. A flag left
    // set would make the handlers ignore the user and turn later repaints away.
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end{FShowing};
    {
        const QSignalBlocker block(ComboBox_MultiheadVisibility);
        ComboBox_MultiheadVisibility->setCurrentIndex(Copy.New_MultiheadVisibility);
    }
    // Writing a text moves the cursor and drops the undo history, so the field is left alone while
    // it has focus or already shows the right list.
    if (!Edit_HeadsToLoadList->hasFocus() && Edit_HeadsToLoadList->text() != Copy.New_HeadsToLoadList)
        Edit_HeadsToLoadList->setText(Copy.New_HeadsToLoadList);
    if (!MouseUpDownEdit_PreloadTime->hasFocus())
        MouseUpDownEdit_PreloadTime->SetText(PositionToStr(Copy.New_PreloadTime));
    LoadShowCheck(CheckBox_VisibleObject, Copy.New_DrawObject);
    LoadShowCheck(CheckBox_PermanentObject, Copy.New_Permanent);
    if (!ComboBox_MasterReferenceName->hasFocus() && ComboBox_MasterReferenceName->currentText() != Copy.New_MasterReferenceName)
        ComboBox_MasterReferenceName->setEditText(Copy.New_MasterReferenceName);
    // The reverse of the mapping in the tab handler: text is page 1, the 3D model page 2, and
    // every other value falls back to the image page. The order of the addTab calls has to fit
    // both places.
    PageControl_LayoutType->setCurrentIndex(Copy.New_LayoutType == qvltText ? 1 : Copy.New_LayoutType == qvlt3DModel ? 2 : 0);
    ShowKindPages();
    const TQuovantaObjectLoadObject_ImageSlot& slot = Copy.New_ImageData[0];
    // The comparison ignores case, so a name that differs from the stored one only in upper and
    // lower case keeps the user's spelling in the field.
    if (!Edit_Imagefile->hasFocus() && Edit_Imagefile->text().compare(slot.ImageInfos.RGBFileName, Qt::CaseInsensitive) != 0)
        Edit_Imagefile->setText(slot.ImageInfos.RGBFileName);
    LoadShowCheck(CheckBox_ImageIsImage, !slot.VideoPlayback && !slot.RenderTarget);
    LoadShowCheck(CheckBox_ImageIsVideo, slot.VideoPlayback);
    LoadShowCheck(CheckBox_ImageIsRendertarget, slot.RenderTarget);
    Edit_Imagefile->setEnabled(!slot.VideoPlayback && !slot.RenderTarget);
    {
        const QSignalBlocker block(ComboBox_ImageTextureFieldSize);
        ComboBox_ImageTextureFieldSize->setCurrentIndex(slot.ImageTextureSize_Index);
    }
    if (!MouseUpDownEdit_MaxImageWidth->hasFocus())
        MouseUpDownEdit_MaxImageWidth->SetText(QString::number(LoadObjectMaxImageSize(Copy, true)));
    if (!MouseUpDownEdit_MaxImageHeight->hasFocus())
        MouseUpDownEdit_MaxImageHeight->SetText(QString::number(LoadObjectMaxImageSize(Copy, false)));
    // The reader is asked for the size, not for the picture. An empty name skips the file access;
    // a file that cannot be read gives an invalid size of -1 by -1, and both cases end as 0 by 0
    // below.
    const QSize original = slot.ImageInfos.RGBFileName.isEmpty() ? QSize()
                                                                  : QImageReader(slot.ImageInfos.RGBFileName).size();
    Image_OriginalWidth = std::max(0, original.width());
    Image_OriginalHeight = std::max(0, original.height());
    // Render-target size, alpha, alpha file and borders.
    LoadShowCheck(CheckBox_ImageRendertarget_DefaultSize, slot.RenderTarget_DefaultSize);
    LoadShowCheck(CheckBox_ImageRendertarget_SizeOfBackbuffer, slot.RenderTarget_BackbufferSize);
    // Manual size has no flag of its own; it is the state in which neither of the other two is
    // set.
    LoadShowCheck(CheckBox_ImageRendertarget_ManualSize, !slot.RenderTarget_DefaultSize && !slot.RenderTarget_BackbufferSize);
    findChild<QWidget*>(QStringLiteral("GroupBox_ImageRendertargetSizeSettings"))->setEnabled(slot.RenderTarget);
    for (TMouseUpDownEdit* e : {MouseUpDownEdit_ImageRendertarget_ManualSize_X, MouseUpDownEdit_ImageRendertarget_ManualSize_Y}) {
        e->setEnabled(!slot.RenderTarget_DefaultSize && !slot.RenderTarget_BackbufferSize);
        if (!e->hasFocus())
            e->SetText(QString::number(e == MouseUpDownEdit_ImageRendertarget_ManualSize_X ? std::abs(slot.ImageTextureSizeX)
                                                                                            : slot.ImageTextureSizeY));
    }
    // While the list is dropped down the index stays untouched, so a repaint does not move the
    // choice under the user's mouse.
    if (!ComboBox_ImageAlphaCalcMethod->view()->isVisible()) {
        const QSignalBlocker block(ComboBox_ImageAlphaCalcMethod);
        ComboBox_ImageAlphaCalcMethod->setCurrentIndex(int(slot.ImageInfos.ImageAlphaCalcMethod));
    }
    LoadShowCheck(CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero, slot.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
    if (!Edit_ImageAlphafile->hasFocus() && Edit_ImageAlphafile->text() != slot.ImageInfos.AlphaFileName)
        Edit_ImageAlphafile->setText(slot.ImageInfos.AlphaFileName);
    LoadShowCheck(CheckBox_ImageAlphafileModulateWithRGB, slot.ImageInfos.ModulateAlphaImageWithRGB);
    LoadShowCheck(CheckBox_ImageBordered, slot.ImageBordered);
    LoadShowCheck(CheckBox_ImageMirrorBorderRGB, slot.ImageInfos.MirrorBordersRGB);
    LoadShowCheck(CheckBox_ImageMirrorBorderAlpha, slot.ImageInfos.MirrorBordersAlpha);
    ShowImageTextureSettings();
    // Needs the size fields, the combo index and the original image size set above, because it
    // reads the controls and not just the copy.
    UpdateTextureFieldInfos();
    SpinEdit_IndexObjectToDrawChange();
    ShowMorePages();
    MediaPages->Show();
}

// ----- reloads after the pass -----

void TForm_QuovantaObjectLoadObjectCommandEditor::AfterUpdateToCommands() {
    // The media pages get their turn after every pass, also when no reload is waiting.
    MediaPages->AfterUpdate();
    if (FPendingReloads.empty())
        return;
    // The pass holds the command-list lock; the reloads take it themselves.
    QTimer::singleShot(0, this, [this] { RunPendingReloads(); });
}

// Works off the reloads that DoUpdateToCommand queued. Swapping the list out first leaves the
// member empty, so entries added while a reload runs are kept for a later call and a second timer
// shot finds nothing to repeat.
void TForm_QuovantaObjectLoadObjectCommandEditor::RunPendingReloads() {
    std::vector<TPendingReload> pending;
    pending.swap(FPendingReloads);
    TCommandListmanager* m = FPendingManager;
    // The event loop ran between queueing and this call, so the manager may be gone. The expired
    // token reveals that without touching the raw pointer, and the queued entries are then
    // dropped.
    if (!m || FPendingManagerAlive.expired())
        return;
    for (const TPendingReload& p : pending) {
        // Commands are looked up again by GUID because one may have been deleted since the pass.
        // An entry without a command is skipped and the rest still run.
        TQuovantaObjectLoadObjectCommand* c = AsLoadObject(m->CommandByGUID(p.GUID));
        if (!c)
            continue;
        // The finishing step runs for each command found, while the spin boxes follow just the
        // edited one. It can leave sub-quad counts other than those entered, so they are read back
        // from the settings, with signals blocked so that this does not count as input.
        if (FinishLoadObjectTransfer(*c, p.Result) && p.IsEdited) {
            const QSignalBlocker bx(SpinEdit_QuadersPerTexturefieldX);
            const QSignalBlocker by(SpinEdit_QuadersPerTexturefieldY);
            SpinEdit_QuadersPerTexturefieldX->setValue(c->Settings().NumSubQuadratsPerTextureX);
            SpinEdit_QuadersPerTexturefieldY->setValue(c->Settings().NumSubQuadratsPerTextureY);
        }
    }
}

// ----- the editor -----

TForm_CustomCommandEditor* TQuovantaObjectLoadObjectCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_QuovantaObjectLoadObjectCommandEditor(Owner);
}

// The tab positions go into the editor object and not into the window, so they remain when the
// window is closed and a new one can start on the same tabs.
void TForm_QuovantaObjectLoadObjectCommandEditor::SavePages() {
    TForm_CustomCommandEditor::SavePages();
    if (auto* e = dynamic_cast<TQuovantaObjectLoadObjectCommandEditor*>(Editor())) {
        e->mPageControl_streamingMEDIA_Settings = PageControl_streamingMEDIA_Settings->currentIndex();
        e->mPageControl_ShaderSettings = PageControl_ShaderSettings->currentIndex();
        e->mPageControl_ShaderSettingsParameterDescriptions = PageControl_ShaderParameterDescriptions->currentIndex();
    }
}

void TForm_QuovantaObjectLoadObjectCommandEditor::RestorePages() {
    TForm_CustomCommandEditor::RestorePages();
    auto* e = dynamic_cast<TQuovantaObjectLoadObjectCommandEditor*>(Editor());
    if (!e)
        return;
    // A stored index is used if the control has such a tab. With three tabs, 0 to 2 are accepted,
    // while -1 or 3 leaves the current tab as it is.
    for (auto [pages, index] : {std::pair{PageControl_streamingMEDIA_Settings, e->mPageControl_streamingMEDIA_Settings},
                                std::pair{PageControl_ShaderSettings, e->mPageControl_ShaderSettings},
                                std::pair{PageControl_ShaderParameterDescriptions, e->mPageControl_ShaderSettingsParameterDescriptions}})
        if (index >= 0 && index < pages->count())
            pages->setCurrentIndex(index);
}

// Loads a command into the window in a fixed order: working copy, media pages, hooks, then the
// controls that keep their own values, and finally the repaint that draws everything else from the
// copy. Without a window or a load-object command it stops after the base part.
void TQuovantaObjectLoadObjectCommandEditor::DoUpdateEditorFromCommand() {
    TCustomCommandEditor::DoUpdateEditorFromCommand();
    auto* f = static_cast<TForm_QuovantaObjectLoadObjectCommandEditor*>(EditorForm);
    TQuovantaObjectLoadObjectCommand* c = f ? AsLoadObject(f->Command()) : nullptr;
    if (!c)
        return;
    LoadObjectWorkingCopyFrom(*c, f->Copy);
    f->MediaPages->Load(*c);
    // Each hook is filled in just if it is still empty, so one that was set earlier stays in
    // force. The functions look up the program's manager at each call, so they follow a renderer
    // that is created or replaced later.
    if (!f->EffectState)
        // The effect as the program's renderer holds it.
        f->EffectState = [](const QString& File) {
            TForm_QuovantaObjectLoadObjectCommandEditor::TEffectState state;
            // Each link of the chain may be absent. The state then keeps its initial values, and
            // Known is not set to true by this function.
            TQuovantaManager* manager = ProgramQuovantaManager();
            TZRL_D3D_Renderer* renderer = manager ? manager->Renderer() : nullptr;
            TZRL_ShaderRendering_Effect_Manager* effects = renderer ? RendererEffectManager(renderer) : nullptr;
            TZRL_ShaderRendering_Effect* effect = nullptr;
            // The effect comes back through the first argument. Both the return value and the
            // pointer are tested before its state is read.
            if (effects && effects->GetBaseEffect(effect, File, true) && effect) {
                state.Known = true;
                state.StateTag = effect->EffectStateChangedTAG();
                // As with Direct3D result codes, a negative number means failure; zero and
                // positive numbers count as success.
                state.Failed = effect->EffectResult() < 0;
                state.Action = effect->EffectActionMessage();
                state.Error = effect->EffectErrorMessage();
            }
            return state;
        };
    if (!f->ScreenAspectRatio)
        f->ScreenAspectRatio = [] {
            TQuovantaManager* manager = ProgramQuovantaManager();
            TZRL_D3D_Renderer* renderer = manager ? manager->Renderer() : nullptr;
            return renderer ? renderer->AspectRatio_Screen() : 16.0f / 9.0f;
        };
    if (!f->WorldAspectRatio)
        f->WorldAspectRatio = [] {
            TQuovantaManager* manager = ProgramQuovantaManager();
            TZRL_D3D_Renderer* renderer = manager ? manager->Renderer() : nullptr;
            return renderer ? renderer->AspectRatio_World() : 16.0f / 9.0f;
        };
    if (!f->CompileEffectWithFlags)
        f->CompileEffectWithFlags = [](const QString& File, uint32_t Flags) {
            TQuovantaManager* manager = ProgramQuovantaManager();
            TZRL_D3D_Renderer* renderer = manager ? manager->Renderer() : nullptr;
            if (TZRL_ShaderRendering_Effect_Manager* effects = renderer ? RendererEffectManager(renderer) : nullptr)
                effects->SetEffectCompilerFlags(File, Flags);
        };
    // The edited command's chosen video stream: its frame duration and size.
    const auto videoStream = [f]() -> TZRL_MediaStreamInfos* {
        // Asks the window for its command at each call, so the hooks built on this follow when
        // another command is loaded. They capture the window's raw pointer, which holds because
        // they are stored in that same window.
        TQuovantaObjectLoadObjectCommand* cmd = AsLoadObject(f->Command());
        TZRL_StreamingMediaDataObject* media = cmd ? cmd->StreamingMediaDataObject() : nullptr;
        TZRL_MediaInformator* info = media ? media->MediaInformator() : nullptr;
        // A negative source index is raised to 0, so the first video stream stands in when none is
        // chosen.
        return info ? info->GetVideoStreamInfos(std::max(0, media->VideoSourceIndex())) : nullptr;
    };
    if (!f->VideoFrameDuration)
        f->VideoFrameDuration = [videoStream]() -> int64_t {
            TZRL_MediaStreamInfos* stream = videoStream();
            return stream ? stream->AvgTimePerFrame() : 0;
        };
    if (!f->VideoFrameSize)
        f->VideoFrameSize = [videoStream] {
            TZRL_MediaStreamInfos* stream = videoStream();
            // Without a stream the rectangle is all zeros and the size becomes 0 by 0. Otherwise
            // width and height are the differences of the edges, so a rectangle that does not
            // start at the origin gives the right size too.
            const TRect r = stream ? stream->VideoRect() : TRect{};
            return QSize(r.Right - r.Left, r.Bottom - r.Top);
        };
    f->Adjust_ShaderMasks_PagesCount();
    f->FillMeshPresets();
    f->FShaderRenderingTag = -1;
    // The controls below hold values that their handlers do not write to Copy, so they are loaded
    // directly from the settings. The flag and the blockers together keep this from being taken as
    // user input and from starting repaints halfway through.
    f->FShowing = true;
    {
        const QSignalBlocker b1(f->SpinEdit_IndexObjectToDraw);
        const QSignalBlocker b4(f->SpinEdit_3DModel_Blend_Count);
        const QSignalBlocker b2(f->SpinEdit_QuadersPerTexturefieldX);
        const QSignalBlocker b3(f->SpinEdit_QuadersPerTexturefieldY);
        f->SpinEdit_IndexObjectToDraw->setValue(c->Settings().IndexObjectToDraw);
        const QStringList& blend = c->Settings().ThreeDeeModelFile_Blend;
        f->SpinEdit_3DModel_Blend_Count->setValue(int(blend.size()));
        // The field shows the first blend file; an empty list clears it, so the name from the
        // previous command does not stay behind.
        f->Edit_3DModel_Blend_0->setText(blend.isEmpty() ? QString() : blend.first());
        f->SpinEdit_QuadersPerTexturefieldX->setValue(c->Settings().NumSubQuadratsPerTextureX);
        f->SpinEdit_QuadersPerTexturefieldY->setValue(c->Settings().NumSubQuadratsPerTextureY);
        f->MouseUpDownEdit_ImageWorldAspectRatio->SetText(
            QString::number(double(c->Settings().ImageWorldAspectRatio), 'g', 7));
    }
    // The flag has to be cleared before the next call, because Alles_Anzeigen returns early while
    // it is set and the window would keep showing the previous command.
    f->FShowing = false;
    f->Alles_Anzeigen();
}

// Writes the window's values into one command, which may be the edited one or another selected
// one. The transfer itself fills a result, and the reloads that follow from it are queued here and
// carried out after the pass.
void TQuovantaObjectLoadObjectCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = static_cast<TForm_QuovantaObjectLoadObjectCommandEditor*>(EditorForm);
    TQuovantaObjectLoadObjectCommand* c = AsLoadObject(ACommand);
    if (!f || !c)
        return;
    // Read right after the base part, before the callbacks below can report changes of their own,
    // so it stands for the base values alone.
    const bool baseChanged = FSomeParameterChanged;
    // Gives the transfer functions their two links to the editor: whether a command takes a group,
    // depending on its box, and where to report a change. The callbacks capture this object and
    // are used within this call.
    const TLoadObjectTransferHost host{
        [this](TCustomCommand* C, bool Box) {
            return IsCommandToUpdate(C, Box, TQuovantaObjectLoadObjectCommand::Class());
        },
        [this](TCustomCommand* C, const QString& Description) { SomeParameterChanged_Check(C, Description, false, true); }};
    // Tells the edited command from the other selected ones; the transfers need the distinction,
    // and the queued entry keeps it for the spin boxes.
    const bool isEdited = ACommand == f->Command();
    TLoadObjectTransferResult result = TransferLoadObjectValues(host, *f, f->Copy, *c, isEdited, f->Command_Address);
    // The media pages are transferred if they hold media data, and after the general values,
    // because both calls add to the same result.
    if (TLoadObjectMediaPages* m = f->MediaPages; m->New_StreamingMediaData)
        TransferLoadObjectMediaPages(host, *f, f->Copy, *m->New_StreamingMediaData, m->StreamingMediaFile_ResetConfig,
                                     m->StreamingMediaFile_UpdateConfig, *c, isEdited, result);
    // A change of the base values alone (position, duration) also has the
    // command reloaded, without the device's image reload.
    result.Changed = result.Changed || baseChanged;
    // A reload already asked for stays asked for. If just the duration changed, the transfer may
    // report nothing, and baseChanged alone makes this true.
    result.Reload = result.Reload || baseChanged;
    // A non-negative OldVertexCount queues the command even if no reload was asked for, because
    // the finishing step has to see that count.
    if (result.Reload || result.OldVertexCount >= 0) {
        // Manager and alive token are stored together and have to belong to each other, since the
        // token is what later decides whether the pointer may be used. Without a manager the token
        // is empty and counts as expired.
        f->FPendingManager = c->ParentCommandListManager();
        f->FPendingManagerAlive =
            f->FPendingManager ? f->FPendingManager->AliveToken() : std::weak_ptr<const void>();
        // Keeps the GUID instead of the command pointer, because the command may be deleted before
        // the timer fires. The result is stored as well, so the later step knows what changed.
        f->FPendingReloads.push_back({c->CommandGUID(), isEdited, result});
    }
}

// Creates and registers the editor if the startup manager lets this unit in; on a refusal nothing
// is created.
void Initialize_QuovantaObjectLoadObjectEditor_DLG() {
    if (!StartupManager_Enter(QStringLiteral("QuovantaObjectLoadObjectEditor_DLG")))
        return;
    LoadObjectEditor = std::make_unique<TQuovantaObjectLoadObjectCommandEditor>();
    CommandEditor_Register(LoadObjectEditorName, LoadObjectEditor.get());
}

// Undoes the start in reverse order. The registry entry goes first, so that it does not point to a
// deleted editor at any moment, and the startup manager is told last.
void Finalize_QuovantaObjectLoadObjectEditor_DLG() {
    CommandEditor_Unregister(LoadObjectEditorName);
    LoadObjectEditor.reset();
    StartupManager_Leave(QStringLiteral("QuovantaObjectLoadObjectEditor_DLG"));
}

} // namespace marlith
