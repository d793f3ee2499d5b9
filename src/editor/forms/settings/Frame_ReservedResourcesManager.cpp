/*
 * Edits a list of video memory reservations on a private copy. The frame shows one tree row per
 * list entry, and each row holds the address of its entry, so list and tree have to change
 * together. Adding, removing, editing, the assistant and loading a file change the copy and set
 * FShouldReInitRenderer; the assigned list is written only by
 * Update_Assigned_ReservedTextureOrSurfaceList. Two modal dialogs supply values: one edits a
 * single entry, the other refills the whole copy for three classes of video. Both ask the
 * installed hooks at the moment they need an answer.
 */
#include "editor/forms/settings/Frame_ReservedResourcesManager.h"

#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "render/devices/ZRL_ReservedTextureOrSurfaceList.h"
#include "ui/forms/controls/ZRL_Components_Dialogs.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace marlith {

namespace {

// The one set of hooks behind both the setter and the getter. As a function-local static it is
// built at the first call, so installing hooks does not depend on the order in which other static
// objects are initialised.
TReservedResourcesEditorHooks& EditorHooks() {
    static TReservedResourcesEditorHooks hooks;
    return hooks;
}

// Data role under which column 0 of a tree row keeps the address of its list entry, stored as a
// quintptr.
constexpr int ItemRole = Qt::UserRole + 1;
constexpr int32_t DefaultNumber = 2;
// The type list's codes: formats 0 and 1, and the video entry.
constexpr int32_t TypeCodeVideo = 4;

// An unlisted format gives an empty string, which leaves the Type column blank.
QString FormatName(TZRLPixelFormatType Format) {
    switch (Format) {
    case pftARGB:
        return QStringLiteral("ARGB");
    case pftRGB:
        return QStringLiteral("RGB");
    case pftBump:
        return QStringLiteral("Bump");
    case pftBumpLuminance:
        return QStringLiteral("BumpLuminance");
    }
    return QString();
}

// A whole number in Min..Max, or false.
bool ParseInt(const QString& Text, int64_t Min, int64_t Max, int64_t& Value) {
    bool ok = false;
    const qlonglong v = Text.trimmed().toLongLong(&ok);
    // Value is written only on success, so a caller's variable keeps its content for an empty
    // text, for letters, for a number too large for 64 bits and for one outside the range.
    if (!ok || v < Min || v > Max)
        return false;
    Value = v;
    return true;
}

TMouseUpDownEdit* NumberField(QWidget* Parent, const char* Name, int32_t Value) {
    auto* e = new TMouseUpDownEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->SetText(QString::number(Value));
    return e;
}

// Never refuses, unlike ParseInt: a number outside the range moves to the nearer end and a text
// that is no number gives Min. With 0..3, "9" gives 3, "-4" gives 0 and "abc" gives 0.
int32_t FieldValue(const TMouseUpDownEdit* Field, int32_t Min, int32_t Max) {
    bool ok = false;
    const qlonglong v = Field->text().trimmed().toLongLong(&ok);
    return ok ? int32_t(std::clamp<qlonglong>(v, Min, Max)) : Min;
}

// The "OK" (default) and "CANCEL" buttons at the right below the dialog's
// groups.
void AddOKAndCancel(QWidget* Parent, QVBoxLayout* Layout, QPushButton*& OK, QPushButton*& Cancel) {
    auto* buttons = new QHBoxLayout();
    OK = new QPushButton(QStringLiteral("OK"), Parent);
    OK->setObjectName(QStringLiteral("Button_OK"));
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("CANCEL"), Parent);
    Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->addStretch(1);
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    Layout->addLayout(buttons);
}

} // namespace

// Replaces all hooks together; a member left empty in Hooks also removes the one installed before.
void SetReservedResourcesEditorHooks(TReservedResourcesEditorHooks Hooks) {
    EditorHooks() = std::move(Hooks);
}

// The reference is to the live set, not to a snapshot, so hooks installed later show through it.
// Members may be empty and must be tested before a call, because calling an empty std::function
// throws std::bad_function_call.
const TReservedResourcesEditorHooks& ReservedResourcesEditorHooks() {
    return EditorHooks();
}

// ---------------------------------------------------------------------------
// The frame

TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::TFrame_ZRL_D3D_Renderer_ReservedResourcesManager(QWidget* Parent)
    : QWidget(Parent), FOwn_ReservedTextureOrSurfaceList(std::make_unique<TZRLReservedTextureOrSurfaceList>()) {
    setObjectName(QStringLiteral("Frame_ZRL_D3D_Renderer_ReservedResourcesManager"));
    auto* layout = new QVBoxLayout(this);
    auto* actions = new QGroupBox(QStringLiteral("Actions"), this);
    auto* al = new QHBoxLayout(actions);
    // Captures the action row's box and layout, so the order of the calls below is the order of
    // the buttons from left to right.
    auto button = [&](const char* Name, const char* Caption, const char* Hint) {
        auto* b = new QPushButton(QLatin1String(Caption), actions);
        b->setObjectName(QLatin1String(Name));
        b->setToolTip(QLatin1String(Hint));
        al->addWidget(b);
        return b;
    };
    Button_Add = button("Button_Add", "Add", "Add new item to list");
    Button_Remove = button("Button_Remove", "Remove", "Delete selected item(s)");
    Button_Assistent = button("Button_Assistent", "Assistent",
                              "Use an assistent to quickly reserve resources for video-playback");
    Button_Load = button("Button_Load", "Load", "Load list from file");
    Button_Save = button("Button_Save", "Save", "Save list to file");
    al->addStretch(1);
    Label_Total = new QLabel(actions);
    Label_Total->setObjectName(QStringLiteral("Label_Total"));
    Label_Total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    al->addWidget(Label_Total);
    layout->addWidget(actions);

    auto* listGroup = new QGroupBox(QStringLiteral("List of reserved resources"), this);
    auto* ll = new QVBoxLayout(listGroup);
    VST_List = new QTreeWidget(listGroup);
    VST_List->setObjectName(QStringLiteral("VST_List"));
    VST_List->setColumnCount(4);
    VST_List->setHeaderLabels(
        {QStringLiteral("Number"), QStringLiteral("Size"), QStringLiteral("Type"), QStringLiteral("Description")});
    VST_List->setRootIsDecorated(false);
    VST_List->setAllColumnsShowFocus(true);
    // Several rows can be selected at once; RemoveClick works on the whole selection, while a
    // double-click edits just the current row.
    VST_List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VST_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells are not edited in place. Changes go through the entry editor, which checks them before
    // they reach the list.
    VST_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VST_List->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; "
                                           "border-bottom: 1px solid #d0d0d0; }"));
    VST_List->setColumnWidth(1, 70);
    VST_List->setColumnWidth(2, 90);
    VST_List->setColumnWidth(3, 300);
    ll->addWidget(VST_List);
    layout->addWidget(listGroup, 1);

    OpenDialog = new TZRLOpenDialog(this);
    SaveDialog = new TZRLSaveDialog(this);
    const QString folder = Path_ReservedResources();
    // The folder is created up front so that both file dialogs have an existing place to start in;
    // mkpath also succeeds when it is already there.
    QDir().mkpath(folder);
    const QString ending = ReservedResourcesListFileType().Ending;
    const QString filter = QStringLiteral("Reserved resources |*") + ending;
    OpenDialog->Title = QStringLiteral("Load resourcelist");
    SaveDialog->Title = QStringLiteral("Save resourcelist");
    for (TZRLFileDialog* d : {static_cast<TZRLFileDialog*>(OpenDialog), static_cast<TZRLFileDialog*>(SaveDialog)}) {
        d->Filter = filter;
        // mid(1) drops the first character of the ending, so ".abc" would become "abc", while the
        // filter needs the whole ending behind its "*".
        d->DefaultExt = ending.mid(1);
        d->InitialDir = folder;
        d->FileName = QDir(folder).filePath(QStringLiteral("unnamed"));
    }

    connect(Button_Add, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(Button_Remove, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(Button_Assistent, &QPushButton::clicked, this, [this] { AssistentClick(); });
    connect(Button_Load, &QPushButton::clicked, this, [this] { LoadClick(); });
    connect(Button_Save, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(VST_List, &QTreeWidget::itemDoubleClicked, this, [this] { TreeDoubleClick(); });
    // The working copy is still new here; this call gives Label_Total its first text.
    FillTree();
}

// Defined here and not in the header because the unique_ptr must see the complete list class to
// delete it, and the header only forward-declares that class.
TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::~TFrame_ZRL_D3D_Renderer_ReservedResourcesManager() = default;

void TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::SetAssigned_ReservedTextureOrSurfaceList(
    TZRLReservedTextureOrSurfaceList* List) {
    // Assigning the same list again is no reload: edits in the working copy and the re-init flag
    // survive it. To drop edits, a different list or nil has to be assigned first.
    if (List == FAssigned_ReservedTextureOrSurfaceList)
        return;
    // Only the pointer is kept. The list still belongs to the caller and has to outlive its
    // assignment here, since Update_Assigned_ReservedTextureOrSurfaceList writes through it.
    FAssigned_ReservedTextureOrSurfaceList = List;
    FShouldReInitRenderer = false;
    FOwn_ReservedTextureOrSurfaceList->CopyDataFrom(List);
    FillTree();
}

// Does nothing without an assigned list, and leaves an equal one unwritten. FShouldReInitRenderer
// is not touched, so the caller can still read it after the write.
void TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::Update_Assigned_ReservedTextureOrSurfaceList() {
    TZRLReservedTextureOrSurfaceList* list = FAssigned_ReservedTextureOrSurfaceList;
    if (list && !list->SameDataAs(FOwn_ReservedTextureOrSurfaceList.get()))
        list->CopyDataFrom(FOwn_ReservedTextureOrSurfaceList.get());
}

// The division drops the remainder: 1'048'575 bytes show as 0 MB and 3'000'000 bytes as 2 MB.
QString TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::TotalText(uint64_t Bytes) {
    return QStringLiteral("Total: ") + IntToDottedStr(int64_t(Bytes / 1'048'576)) + QStringLiteral(" MB");
}

void TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::UpdateTotal() {
    Label_Total->setText(TotalText(FOwn_ReservedTextureOrSurfaceList->GetTotalBytes64()));
}

// Rewrites the four columns of one row from the entry whose address the row holds. The address
// must therefore be stored in the row before this is called; a row that does not exist, or one
// without an address, is left alone.
void TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::SetNodeTexts(int Row) {
    QTreeWidgetItem* node = VST_List->topLevelItem(Row);
    auto* entry = node ? reinterpret_cast<TZRLReservedTextureOrSurfaceListItem*>(
                             node->data(0, ItemRole).value<quintptr>())
                       : nullptr;
    if (!entry)
        return;
    node->setText(0, QString::number(entry->Number));
    node->setText(1, QString::number(entry->Size));
    // The video mark goes before the format: for a video entry FormatType is not shown, whatever
    // it holds.
    node->setText(2, entry->IsVideoConverter ? QStringLiteral("Video") : FormatName(entry->FormatType));
    node->setText(3, entry->GetDescription());
}

// Rebuilds all rows from the working copy. It must run after anything that replaces or deletes
// entries behind the tree's back, including changes made through OwnList(), because old rows would
// still hold addresses of entries that may be gone. Selection and current row are lost with the
// old rows.
void TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::FillTree() {
    VST_List->clear();
    TZRLReservedTextureOrSurfaceList& list = *FOwn_ReservedTextureOrSurfaceList;
    const int32_t count = list.GetItemCount();
    for (int32_t i = 0; i < count; ++i) {
        auto* node = new QTreeWidgetItem(VST_List);
        // The item's constructor has already appended it to the tree, which was cleared above, so
        // row i and list entry i match and SetNodeTexts(i) finds this node.
        node->setData(0, ItemRole, QVariant::fromValue(quintptr(list.GetItem(i))));
        SetNodeTexts(i);
    }
    UpdateTotal();
}

// Appends a new entry and its row without a refill, which keeps the selection. Size is not set
// here, so the new row shows the one NewElement gives.
void TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::AddClick() {
    TZRLReservedTextureOrSurfaceListItem* entry = FOwn_ReservedTextureOrSurfaceList->NewElement();
    entry->Number = DefaultNumber;
    entry->IsVideoConverter = false;
    entry->FormatType = pftARGB;
    auto* node = new QTreeWidgetItem(VST_List);
    node->setData(0, ItemRole, QVariant::fromValue(quintptr(entry)));
    // The new node was appended last, so its row is the count less one: with three rows already
    // present it is row 3.
    SetNodeTexts(VST_List->topLevelItemCount() - 1);
    UpdateTotal();
    FShouldReInitRenderer = true;
}

void TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::RemoveClick() {
    if (!VST_List->currentItem())
        return;
    TZRLReservedTextureOrSurfaceList& list = *FOwn_ReservedTextureOrSurfaceList;
    // selectedItems returns a list of its own, so deleting nodes inside the loop does not disturb
    // the iteration.
    const QList<QTreeWidgetItem*> selected = VST_List->selectedItems();
    for (QTreeWidgetItem* node : selected) {
        const quintptr entry = node->data(0, ItemRole).value<quintptr>();
        // The entry is looked up by its address and not by the row's position, because each
        // removal shifts the positions behind it. The address is only compared here, never
        // followed.
        for (int32_t i = list.GetItemCount() - 1; i >= 0; --i)
            if (quintptr(list.GetItem(i)) == entry) {
                list.RemoveElement(i);
                break;
            }
        // Deleting the item also takes it out of the tree. The entry went first, and nothing reads
        // the node's stored address between the two steps.
        delete node;
    }
    UpdateTotal();
    FShouldReInitRenderer = true;
}

void TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::TreeDoubleClick() {
    QTreeWidgetItem* node = VST_List->currentItem();
    if (!node)
        return;
    auto* entry = reinterpret_cast<TZRLReservedTextureOrSurfaceListItem*>(node->data(0, ItemRole).value<quintptr>());
    // The editor writes straight into the entry and answers false when it was cancelled, so a
    // false answer needs no new texts and must not raise the flag.
    if (!ZRL_D3D_Renderer_ReservedResources_ItemEditor().Execute(entry))
        return;
    // Edited values keep the entry at its place, so refreshing this row and the total is enough.
    SetNodeTexts(VST_List->indexOfTopLevelItem(node));
    UpdateTotal();
    FShouldReInitRenderer = true;
}

void TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::AssistentClick() {
    if (!ReservedResourcesManager_NewProjectSettingsDialog().Execute(FOwn_ReservedTextureOrSurfaceList.get()))
        return;
    // The assistant has emptied and refilled the list, so the rows still point to the earlier
    // entries; nothing may read them before this refill.
    FillTree();
    FShouldReInitRenderer = true;
}

bool TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::LoadList(const QString& FileName) {
    // Read into a list of its own: a file that cannot be read leaves the
    // working copy as it was.
    TZRLReservedTextureOrSurfaceList loaded;
    if (!loaded.LoadFromFile(FileName)) {
        KTRMessageBox(QStringLiteral("The list of reserved resources could not be read from:\r\n") + FileName +
                          QStringLiteral("\r\n\r\nThe list stays as it was."),
                      QStringLiteral("Loading failed"), MB_OK | MB_ICONERROR);
        return false;
    }
    // Reached only after a complete read. The copy takes the data over because the loaded list is
    // destroyed at the end of this method.
    FOwn_ReservedTextureOrSurfaceList->CopyDataFrom(&loaded);
    FillTree();
    FShouldReInitRenderer = true;
    return true;
}

bool TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::SaveList(const QString& FileName) {
    return FOwn_ReservedTextureOrSurfaceList->SaveToFile(FileName);
}

void TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::LoadClick() {
    if (!OpenDialog->Execute(window()))
        return;
    // Each dialog passes its chosen name on to the other, so a Save that follows a Load proposes
    // the same file, and the other way round in SaveClick.
    SaveDialog->FileName = OpenDialog->FileName;
    LoadList(OpenDialog->FileName);
}

void TFrame_ZRL_D3D_Renderer_ReservedResourcesManager::SaveClick() {
    if (!SaveDialog->Execute(window()))
        return;
    OpenDialog->FileName = SaveDialog->FileName;
    SaveList(SaveDialog->FileName);
}

// ---------------------------------------------------------------------------
// The entry editor

TForm_ZRL_D3D_Renderer_ReservedResources_ItemEditor::TForm_ZRL_D3D_Renderer_ReservedResources_ItemEditor(
    QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_ZRL_D3D_Renderer_ReservedResources_ItemEditor"), Owner) {
    setWindowTitle(QStringLiteral("Edit resource properties"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* gNumber = new QGroupBox(QStringLiteral("Number"), central);
    Edit_Number = NumberField(gNumber, "Edit_Number", 0);
    (new QHBoxLayout(gNumber))->addWidget(Edit_Number);
    auto* gSize = new QGroupBox(QStringLiteral("Size"), central);
    ComboBox_Size = new QComboBox(gSize);
    ComboBox_Size->setObjectName(QStringLiteral("ComboBox_Size"));
    // The listed sizes are suggestions. Other numbers may be typed, which is why the text and not
    // the current index is read, and why ParseValues has to check and round it.
    ComboBox_Size->setEditable(true);
    ComboBox_Size->addItems({QStringLiteral("256"), QStringLiteral("512"), QStringLiteral("1024"),
                             QStringLiteral("2048"), QStringLiteral("4096")});
    (new QHBoxLayout(gSize))->addWidget(ComboBox_Size);
    auto* gType = new QGroupBox(QStringLiteral("Type"), central);
    ComboBox_Type = new QComboBox(gType);
    ComboBox_Type->setObjectName(QStringLiteral("ComboBox_Type"));
    // Each row carries its code as item data, so the meaning of a row does not depend on its
    // position. Execute finds the row by this code and converts the code back on OK.
    ComboBox_Type->addItem(QStringLiteral("ARGB"), int(pftARGB));
    ComboBox_Type->addItem(QStringLiteral("RGB"), int(pftRGB));
    ComboBox_Type->addItem(QStringLiteral("Video"), TypeCodeVideo);
    (new QHBoxLayout(gType))->addWidget(ComboBox_Type);
    Label_Error = new QLabel(central);
    Label_Error->setObjectName(QStringLiteral("Label_Error"));
    Label_Error->setStyleSheet(QStringLiteral("color: #c00000"));
    Label_Error->hide();
    layout->addWidget(gNumber);
    layout->addWidget(gSize);
    layout->addWidget(gType);
    layout->addWidget(Label_Error);
    AddOKAndCancel(central, layout, Button_OK, Button_Cancel);
    setCentralWidget(central);
    // OK does not close the form directly: OKClick sets the modal result only when both texts can
    // be used.
    connect(Button_OK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(Button_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// Static, so that OKClick can test the texts and Execute can turn the same texts into values by
// the same rules. The number is tested first; when both are faulty, Error names the number.
bool TForm_ZRL_D3D_Renderer_ReservedResources_ItemEditor::ParseValues(const QString& NumberText,
                                                                       const QString& SizeText,
                                                                       int32_t MaxTextureSize, int32_t& Number,
                                                                       int32_t& Size, QString& Error) {
    int64_t number = 0;
    int64_t size = 0;
    if (!ParseInt(NumberText, 0, ReservedTextureOrSurfaceMaxNumber, number)) {
        Error = QStringLiteral("Number: a whole number from 0 to ") + QString::number(ReservedTextureOrSurfaceMaxNumber);
        return false;
    }
    if (!ParseInt(SizeText, 1, ReservedTextureOrSurfaceMaxSize, size)) {
        Error = QStringLiteral("Size: a whole number from 1 to ") + QString::number(ReservedTextureOrSurfaceMaxSize);
        return false;
    }
    // The next power of two, at least 2.
    int64_t power = 2;
    while (power < size)
        power *= 2;
    // The limit comes after the rounding. "600" becomes 1024, "1024" stays and "1" becomes 2;
    // "5000" becomes 8192, and with a limit of 4096 it ends at 4096. With a limit of 0 the rounded
    // size stands.
    if (MaxTextureSize > 0 && power > MaxTextureSize)
        power = MaxTextureSize;
    Number = int32_t(number);
    Size = int32_t(power);
    return true;
}

// Decides only whether the form may close. The parsed values are dropped, and Execute parses the
// texts again after the form has closed. A refused text keeps the form open with the reason in
// red.
void TForm_ZRL_D3D_Renderer_ReservedResources_ItemEditor::OKClick() {
    int32_t number = 0;
    int32_t size = 0;
    QString error;
    // Without an installed hook the limit passed on is 0, which ParseValues takes as no limit.
    const auto& maxSize = ReservedResourcesEditorHooks().MaxTextureSize;
    if (!ParseValues(Edit_Number->text(), ComboBox_Size->currentText(), maxSize ? maxSize() : 0, number, size,
                     error)) {
        Label_Error->setText(error);
        Label_Error->show();
        return;
    }
    Label_Error->hide();
    SetModalResult(mrOk);
}

// Fills the form from the entry, shows it and writes back after OK. The entry is not touched while
// the form is open, so Cancel has nothing to undo.
bool TZRL_D3D_Renderer_ReservedResources_ItemEditor::Execute(TZRLReservedTextureOrSurfaceListItem* Entry) {
    if (!Entry)
        return false;
    TForm_ZRL_D3D_Renderer_ReservedResources_ItemEditor form;
    form.Edit_Number->SetText(QString::number(Entry->Number));
    form.ComboBox_Size->setEditText(QString::number(Entry->Size));
    // The list offers ARGB, RGB and Video. For another format the row stays -1, which shows no
    // type as chosen.
    int typeRow = -1;
    if (Entry->IsVideoConverter)
        typeRow = form.ComboBox_Type->findData(TypeCodeVideo);
    else if (Entry->FormatType == pftARGB || Entry->FormatType == pftRGB)
        typeRow = form.ComboBox_Type->findData(int(Entry->FormatType));
    form.ComboBox_Type->setCurrentIndex(typeRow);
    if (form.ShowModal() != mrOk)
        return false;
    int32_t number = 0;
    int32_t size = 0;
    QString error;
    const auto& maxSize = ReservedResourcesEditorHooks().MaxTextureSize;
    if (!TForm_ZRL_D3D_Renderer_ReservedResources_ItemEditor::ParseValues(
            form.Edit_Number->text(), form.ComboBox_Size->currentText(), maxSize ? maxSize() : 0, number, size,
            error))
        return false;
    Entry->Number = number;
    Entry->Size = size;
    // With no type chosen, the type stays as it was: a Bump entry whose number is edited from 2 to
    // 5 remains a Bump entry.
    if (form.ComboBox_Type->currentIndex() >= 0) {
        const int code = form.ComboBox_Type->currentData().toInt();
        // Codes up to 3 are read as pixel formats and higher ones as the video entry, here
        // TypeCodeVideo. FormatType keeps its former value when the entry becomes a video.
        Entry->IsVideoConverter = code > 3;
        if (!Entry->IsVideoConverter)
            Entry->FormatType = TZRLPixelFormatType(code);
    }
    return true;
}

TZRL_D3D_Renderer_ReservedResources_ItemEditor& ZRL_D3D_Renderer_ReservedResources_ItemEditor() {
    static TZRL_D3D_Renderer_ReservedResources_ItemEditor editor;
    return editor;
}

// ---------------------------------------------------------------------------
// The video assistant

namespace {
// One row of the assistant: the field's object name, the box caption and the largest count, which
// serves both the tooltip and the limit applied on reading.
struct TAssistantGroup {
    const char* Name;
    const char* Caption;
    int32_t Max;
};
// The order is fixed: the constructor pairs these rows with Edit_High, Edit_Standard and Edit_Low,
// and the three getters take their maximum by index 0, 1 and 2.
const TAssistantGroup AssistantGroups[] = {
    {"Edit_High", "HIGH-resolution videos (Size: 2048..1025 pixels)", 3},
    {"Edit_Standard", "STANDARD-resolution videos (Size: 1024..513 pixels)", 6},
    {"Edit_Low", "LOW-resolution videos (Size: 512..257 pixels)", 6},
};
} // namespace

TForm_ReservedResourcesManager_NewProjectSettingsDialog::TForm_ReservedResourcesManager_NewProjectSettingsDialog(
    QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_ReservedResourcesManager_NewProjectSettingsDialog"), Owner) {
    setWindowTitle(QStringLiteral("Reserve resources for VIDEO"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    // Addresses of the members, so the loop can store each new field in its own one. The array
    // must have as many elements as AssistantGroups, whose size ends the loop.
    TMouseUpDownEdit** fields[] = {&Edit_High, &Edit_Standard, &Edit_Low};
    for (size_t i = 0; i < std::size(AssistantGroups); ++i) {
        auto* g = new QGroupBox(QLatin1String(AssistantGroups[i].Caption), central);
        auto* gl = new QHBoxLayout(g);
        gl->addWidget(new QLabel(QStringLiteral("Number of videos to reserve resources for "), g));
        *fields[i] = NumberField(g, AssistantGroups[i].Name, 0);
        (*fields[i])->setToolTip(QStringLiteral("0..") + QString::number(AssistantGroups[i].Max));
        gl->addWidget(*fields[i]);
        layout->addWidget(g);
    }
    auto* note = new QPlainTextEdit(central);
    note->setReadOnly(true);
    note->setPlainText(QStringLiteral("Reserving (=Pre-loading) resources for video-playback\n"
                                      "- makes video-loading faster,\n"
                                      "- but permanently needs Video-RAM.\n"
                                      "Change settings any time within the project-settings."));
    note->setMaximumHeight(90);
    layout->addWidget(note);
    AddOKAndCancel(central, layout, Button_OK, Button_Cancel);
    setCentralWidget(central);
    // OK closes without a check, because the getters force each text into its range.
    connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(Button_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// Reads the field at the moment of the call, so the form must still exist; typing "9" into the
// first group gives 3.
int32_t TForm_ReservedResourcesManager_NewProjectSettingsDialog::High() const {
    return FieldValue(Edit_High, 0, AssistantGroups[0].Max);
}

int32_t TForm_ReservedResourcesManager_NewProjectSettingsDialog::Standard() const {
    return FieldValue(Edit_Standard, 0, AssistantGroups[1].Max);
}

int32_t TForm_ReservedResourcesManager_NewProjectSettingsDialog::Low() const {
    return FieldValue(Edit_Low, 0, AssistantGroups[2].Max);
}

void TReservedResourcesManager_NewProjectSettingsDialog::FillForVideos(TZRLReservedTextureOrSurfaceList& List,
                                                                       int32_t High, int32_t Standard, int32_t Low) {
    List.ClearList();
    // Pairs each count with the upper edge of its class, so a 1100 pixel video in the HIGH group
    // gets resources of size 2048.
    const std::pair<int32_t, int32_t> groups[] = {{High, 2048}, {Standard, 1024}, {Low, 512}};
    for (const auto& [count, size] : groups) {
        // A count of 0 or less adds no entries. Counts 2, 0 and 6 give four entries: video and
        // ARGB 2 x 2048, then video and ARGB 6 x 512.
        if (count <= 0)
            continue;
        TZRLReservedTextureOrSurfaceListItem* video = List.NewElement();
        video->Number = count;
        video->Size = size;
        video->IsVideoConverter = true;
        TZRLReservedTextureOrSurfaceListItem* texture = List.NewElement();
        texture->Number = count;
        texture->Size = size;
        texture->IsVideoConverter = false;
        texture->FormatType = pftARGB;
    }
}

bool TReservedResourcesManager_NewProjectSettingsDialog::Execute(TZRLReservedTextureOrSurfaceList* List) {
    const auto& players = ReservedResourcesEditorHooks().VideoPlayersCount;
    // The hook is tested before it is called. All refusals come before the form exists and leave
    // the list untouched.
    if (!List || !players || players() <= 0)
        return false;
    TForm_ReservedResourcesManager_NewProjectSettingsDialog form;
    form.raise();
    form.Button_OK->setFocus();
    if (form.ShowModal() != mrOk)
        return false;
    // The fields start at 0 and are not filled from the list, and the refill replaces what the
    // list held. OK with three zeros therefore leaves an empty list.
    FillForVideos(*List, form.High(), form.Standard(), form.Low());
    return true;
}

TReservedResourcesManager_NewProjectSettingsDialog& ReservedResourcesManager_NewProjectSettingsDialog() {
    static TReservedResourcesManager_NewProjectSettingsDialog assistant;
    return assistant;
}

} // namespace marlith
