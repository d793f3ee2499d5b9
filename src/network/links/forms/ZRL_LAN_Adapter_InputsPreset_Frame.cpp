#include "network/links/forms/ZRL_LAN_Adapter_InputsPreset_Frame.h"

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "network/links/ZRL_LAN_Adapter_Manager.h"
#include "network/links/forms/ZRL_InputsPreset_SaveFailure.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

namespace marlith {

namespace {

constexpr int InputRole = Qt::UserRole + 1;

QString EditHint() {
    return QStringLiteral("Checked:\r\n - Click on selected line to edit\r\n"
                          " - Double click on a line to add new command from menu\r\nUnchecked\r\n"
                          " - Double click on a line to execute it\u00B4s command(s)");
}

// Tells the frame when a cell editor opens; the device matches no input
// while one is open.
class TInputsEditDelegate : public QStyledItemDelegate {
public:
    TInputsEditDelegate(QObject* Parent, std::function<void()> Started)
        : QStyledItemDelegate(Parent), FStarted(std::move(Started)) {}
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override {
        FStarted();
        return QStyledItemDelegate::createEditor(Parent, Option, Index);
    }

private:
    std::function<void()> FStarted;
};

} // namespace

TFrame_LAN_Adapter_InputsPreset::TFrame_LAN_Adapter_InputsPreset(QWidget* Owner) : QWidget(Owner) {
    setObjectName(QStringLiteral("Frame_LAN_Adapter_InputsPreset"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GroupBox_LAN_Adapter_Inputs_Manager = new QGroupBox(QStringLiteral("Remote-commands manager"), this);
    outer->addWidget(GroupBox_LAN_Adapter_Inputs_Manager);
    auto* body = new QVBoxLayout(GroupBox_LAN_Adapter_Inputs_Manager);

    ComboBox_PresetName = new QComboBox(GroupBox_LAN_Adapter_Inputs_Manager);
    ComboBox_PresetName->setObjectName(QStringLiteral("ComboBox_PresetName"));
    ComboBox_PresetName->setEditable(true);
    ComboBox_PresetName->setInsertPolicy(QComboBox::NoInsert);
    ComboBox_PresetName->setToolTip(QStringLiteral("Name of the current preset"));
    ComboBox_PresetName->setContextMenuPolicy(Qt::CustomContextMenu);
    ComboBox_PresetName->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    body->addWidget(ComboBox_PresetName);

    auto* buttons = new QHBoxLayout;
    CheckBox_EditInputs = new QCheckBox(QStringLiteral("Edit"), GroupBox_LAN_Adapter_Inputs_Manager);
    CheckBox_EditInputs->setToolTip(EditHint());
    BitBtn_Add = new QPushButton(QStringLiteral("Add"), GroupBox_LAN_Adapter_Inputs_Manager);
    BitBtn_Remove = new QPushButton(QStringLiteral("Remove"), GroupBox_LAN_Adapter_Inputs_Manager);
    BitBtn_Save = new QPushButton(QStringLiteral("Save"), GroupBox_LAN_Adapter_Inputs_Manager);
    CheckBox_ChangedData = new QCheckBox(QStringLiteral("modified"), GroupBox_LAN_Adapter_Inputs_Manager);
    CheckBox_ChangedData->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(CheckBox_EditInputs), static_cast<QWidget*>(BitBtn_Add),
                       static_cast<QWidget*>(BitBtn_Remove), static_cast<QWidget*>(BitBtn_Save),
                       static_cast<QWidget*>(CheckBox_ChangedData)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    body->addLayout(buttons);

    InputsModel = new QStandardItemModel(0, 3, this);
    InputsModel->setHorizontalHeaderLabels(
        {QStringLiteral("Command"), QStringLiteral("Input"), QStringLiteral("Description")});
    VirtualStringTree_InputsPreset = new QTreeView(GroupBox_LAN_Adapter_Inputs_Manager);
    VirtualStringTree_InputsPreset->setObjectName(QStringLiteral("VirtualStringTree_InputsPreset"));
    VirtualStringTree_InputsPreset->setModel(InputsModel);
    VirtualStringTree_InputsPreset->setRootIsDecorated(false);
    VirtualStringTree_InputsPreset->setUniformRowHeights(true);
    VirtualStringTree_InputsPreset->setSelectionBehavior(QAbstractItemView::SelectRows);
    VirtualStringTree_InputsPreset->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VirtualStringTree_InputsPreset->setSortingEnabled(true);
    VirtualStringTree_InputsPreset->setDragDropMode(QAbstractItemView::InternalMove);
    VirtualStringTree_InputsPreset->setDefaultDropAction(Qt::MoveAction);
    body->addWidget(VirtualStringTree_InputsPreset, 1);
    auto* delegate = new TInputsEditDelegate(VirtualStringTree_InputsPreset, [this] {
        if (FAssigned_LAN_AdapterDevice)
            FAssigned_LAN_AdapterDevice->SetEditing(true);
    });
    VirtualStringTree_InputsPreset->setItemDelegate(delegate);
    // Ended or cancelled: received input is matched again.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] {
        if (FAssigned_LAN_AdapterDevice)
            FAssigned_LAN_AdapterDevice->SetEditing(false);
    });

    PopupMenu_DeletePreset = new QMenu(this);
    PopupMenu_DeletePreset->addAction(QStringLiteral("Update presets list"), this,
                                      [this] { MI_ScanForNewPresetsClick(); });
    PopupMenu_DeletePreset->addAction(QStringLiteral("Import preset"), this,
                                      [this] { MI_ImportPresetClick(); });
    PopupMenu_DeletePreset->addSeparator();
    PopupMenu_DeletePreset->addAction(QStringLiteral("Delete this preset"), this,
                                      [this] { MI_DeleteThisPresetClick(); });

    OpenDialog_Presets = [this](const QString& FileName) {
        const QString ext = QString::fromLatin1(LANAdapterPresetExtension);
        return QFileDialog::getOpenFileName(this, QString(), QDir(Path_KTRNETAdapter()).filePath(FileName),
                                            QStringLiteral("KTR LAN adapter inputs preset (*") + ext +
                                                QLatin1Char(')'));
    };

    CheckBox_EditInputsClick();
    connect(BitBtn_Add, &QPushButton::clicked, this, [this] { BitBtn_AddClick(); });
    connect(BitBtn_Remove, &QPushButton::clicked, this, [this] { BitBtn_RemoveClick(); });
    connect(BitBtn_Save, &QPushButton::clicked, this, [this] { BitBtn_SaveClick(); });
    connect(CheckBox_EditInputs, &QCheckBox::toggled, this, [this] { CheckBox_EditInputsClick(); });
    connect(InputsModel, &QStandardItemModel::itemChanged, this,
            [this](QStandardItem* I) { ItemChanged(I); });
    connect(VirtualStringTree_InputsPreset, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& I) { DoubleClickRow(I.row(), I.column()); });
    connect(ComboBox_PresetName, &QComboBox::activated, this,
            [this](int I) { ComboBox_PresetNameSelect(I); });
    const auto showMenu = [this](const QPoint&) { PopupMenu_DeletePreset->popup(QCursor::pos()); };
    connect(ComboBox_PresetName, &QWidget::customContextMenuRequested, this, showMenu);
    connect(ComboBox_PresetName->lineEdit(), &QWidget::customContextMenuRequested, this, showMenu);
    ComboBox_PresetName->lineEdit()->installEventFilter(this);
}

TFrame_LAN_Adapter_InputsPreset::~TFrame_LAN_Adapter_InputsPreset() {
    ComboBox_PresetName->lineEdit()->removeEventFilter(this);
    // The window is going: a failed save is logged, no question opens while
    // the widgets are taken down.
    try {
        SaveCurrentPresetIfModified(false);
    } catch (const std::exception& E) {
        GlobalLog(QStringLiteral("TFrame_LAN_Adapter_InputsPreset.Destroy exception: ") +
                  QString::fromLocal8Bit(E.what()));
    }
    if (FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->OnInputPresetNameChanged = nullptr;
}

void TFrame_LAN_Adapter_InputsPreset::SetAssigned_LAN_AdapterDevice(TZRL_LAN_Adapter_Device* Value) {
    if (FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->OnInputPresetNameChanged = nullptr;
    FAssigned_LAN_AdapterDevice = Value;
    if (Value)
        Value->OnInputPresetNameChanged = [this](QObject*) { UpdatePresetsList(); };
    UpdateAll();
}

void TFrame_LAN_Adapter_InputsPreset::UpdateAll() {
    UpdatePresetsList();
    UpdateInputs();
}

TZRL_LAN_Adapter_InputsPreset* TFrame_LAN_Adapter_InputsPreset::Preset() const {
    return FAssigned_LAN_AdapterDevice ? FAssigned_LAN_AdapterDevice->Assigned_InputsPreset() : nullptr;
}

void TFrame_LAN_Adapter_InputsPreset::IdleAction(QObject* /*Sender*/, int64_t /*IdleTime*/) {
    try {
        CheckBox_ChangedData->setChecked(FChangedData);
        if (NeedsUpdateInputs) {
            NeedsUpdateInputs = false;
            RebuildInputs();
        }
        TZRL_LAN_Adapter_InputsPreset* p = Preset();
        if (NeedsUpdateInputPresets && p && !ComboBox_PresetName->view()->isVisible()) {
            NeedsUpdateInputPresets = false;
            const QSignalBlocker block(ComboBox_PresetName);
            ComboBox_PresetName->clear();
            TZRL_LAN_Adapter_Manager* m = FAssigned_LAN_AdapterDevice->Assigned_LAN_Adapter_Manager();
            for (int i = 0; m && i < m->InputPresetsCount(); ++i)
                ComboBox_PresetName->addItem(m->GetInputPreset(i)->PresetName());
            ComboBox_PresetName->setCurrentIndex(-1);
            ComboBox_PresetName->setEditText(FAssigned_LAN_AdapterDevice->InputPresetName());
        }
    } catch (const std::exception& E) {
        GlobalLog(QStringLiteral("TFrame_LAN_Adapter_InputsPreset.IdleAction exception: ") +
                  QString::fromLocal8Bit(E.what()));
    }
}

void TFrame_LAN_Adapter_InputsPreset::RebuildInputs() {
    FRebuilding = true;
    VirtualStringTree_InputsPreset->setSortingEnabled(false);
    InputsModel->removeRows(0, InputsModel->rowCount());
    if (TZRL_LAN_Adapter_InputsPreset* p = Preset()) {
        const bool editable = CheckBox_EditInputs->isChecked();
        // The newest input on top.
        for (int i = p->InputsCount() - 1; i >= 0; --i) {
            TZRL_LAN_Adapter_Input* in = p->GetInputs(i);
            QList<QStandardItem*> row{new QStandardItem(in->OutputCommand),
                                      new QStandardItem(in->InputString),
                                      new QStandardItem(in->OutputCommandName)};
            for (QStandardItem* item : row) {
                item->setData(QVariant::fromValue(static_cast<void*>(in)), InputRole);
                item->setEditable(editable);
                item->setDropEnabled(false);
            }
            InputsModel->appendRow(row);
        }
    }
    FRebuilding = false;
}

TZRL_LAN_Adapter_Input* TFrame_LAN_Adapter_InputsPreset::InputOfRow(int Row) const {
    const QStandardItem* item = InputsModel->item(Row, 0);
    TZRL_LAN_Adapter_InputsPreset* p = Preset();
    if (!item || !p)
        return nullptr;
    auto* in = static_cast<TZRL_LAN_Adapter_Input*>(item->data(InputRole).value<void*>());
    for (int i = 0; i < p->InputsCount(); ++i)
        if (p->GetInputs(i) == in)
            return in;
    return nullptr;
}

void TFrame_LAN_Adapter_InputsPreset::CheckBox_EditInputsClick() {
    const bool on = CheckBox_EditInputs->isChecked();
    BitBtn_Add->setEnabled(on);
    BitBtn_Remove->setEnabled(on);
    BitBtn_Save->setEnabled(on);
    VirtualStringTree_InputsPreset->setEditTriggers(on ? QAbstractItemView::SelectedClicked |
                                                             QAbstractItemView::EditKeyPressed
                                                       : QAbstractItemView::NoEditTriggers);
    const QSignalBlocker block(InputsModel);
    for (int r = 0; r < InputsModel->rowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            InputsModel->item(r, c)->setEditable(on);
}

void TFrame_LAN_Adapter_InputsPreset::ItemChanged(QStandardItem* Item) {
    if (FRebuilding || !CheckBox_EditInputs->isChecked())
        return;
    TZRL_LAN_Adapter_Input* in = InputOfRow(Item->row());
    if (!in)
        return;
    switch (Item->column()) {
    case 0:
        in->OutputCommand = Item->text();
        break;
    case 1:
        in->InputString = Item->text();
        break;
    case 2:
        in->OutputCommandName = Item->text();
        break;
    default:
        return;
    }
    if (FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->SetEditing(false);
    FChangedData = true;
}

void TFrame_LAN_Adapter_InputsPreset::StartEditing(int Row, int Column) {
    const QModelIndex index = InputsModel->index(Row, Column < 0 ? 0 : Column);
    VirtualStringTree_InputsPreset->setCurrentIndex(index);
    VirtualStringTree_InputsPreset->scrollTo(index);
    VirtualStringTree_InputsPreset->edit(index);
}

void TFrame_LAN_Adapter_InputsPreset::ChooseCommandFor(TZRL_LAN_Adapter_Input* Input, bool KeepName) {
    TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager();
    if (!m || !Input)
        return;
    TZRL_RemoteCommand_CustomCommand* cmd = m->ShowCommandSelector();
    if (!cmd)
        return;
    if (Input->OutputCommand.contains(QLatin1String("unassigned")))
        Input->OutputCommand.clear();
    if (Input->OutputCommand.isEmpty()) {
        Input->OutputCommand = cmd->CommandBaseString();
        Input->OutputCommandName = cmd->CommandDescr();
    } else {
        Input->OutputCommand += QLatin1Char(' ') + cmd->CommandBaseString();
        if (!KeepName || Input->OutputCommandName.isEmpty())
            Input->OutputCommandName = cmd->CommandDescr();
    }
    FChangedData = true;
}

void TFrame_LAN_Adapter_InputsPreset::BitBtn_AddClick() {
    TZRL_LAN_Adapter_InputsPreset* p = Preset();
    if (!p)
        return;
    TZRL_LAN_Adapter_Input* in = p->AddInput();
    FChangedData = true;
    NeedsUpdateInputs = false;
    RebuildInputs();
    if (!CheckBox_EditInputs->isChecked())
        return;
    VirtualStringTree_InputsPreset->selectionModel()->select(
        InputsModel->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    VirtualStringTree_InputsPreset->scrollTo(InputsModel->index(0, 0));
    ChooseCommandFor(in, false);
    RebuildInputs();
    StartEditing(0, 0);
}

void TFrame_LAN_Adapter_InputsPreset::BitBtn_RemoveClick() {
    TZRL_LAN_Adapter_InputsPreset* p = Preset();
    if (!p)
        return;
    std::vector<TZRL_LAN_Adapter_Input*> selected;
    for (const QModelIndex& index : VirtualStringTree_InputsPreset->selectionModel()->selectedRows())
        if (TZRL_LAN_Adapter_Input* in = InputOfRow(index.row()))
            selected.push_back(in);
    bool any = false;
    for (TZRL_LAN_Adapter_Input* in : selected)
        any = p->DeleteInput(in) || any;
    if (any) {
        FChangedData = true;
        UpdateInputs();
    }
}

void TFrame_LAN_Adapter_InputsPreset::BitBtn_SaveClick() {
    if (Preset())
        SaveAssignedPreset(ComboBox_PresetName->currentText(), true);
    else
        FChangedData = false;
    UpdateInputs();
}

void TFrame_LAN_Adapter_InputsPreset::DoubleClickRow(int Row, int Column) {
    TZRL_LAN_Adapter_Input* in = InputOfRow(Row);
    if (!in)
        return;
    if (!CheckBox_EditInputs->isChecked()) {
        if (TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager())
            m->ExecuteCommand(in->OutputCommand, TRemoteCommandOrigin::LocalUI, nullptr, false, true);
        return;
    }
    if (Column == 2)
        return;
    if (Column == 1) {
        if (in->InputString.contains(QLatin1String("unassigned"))) {
            in->InputString.clear();
            FChangedData = true;
        }
        if (InputEditor.Execute(FAssigned_LAN_AdapterDevice, in))
            FChangedData = true;
    } else {
        ChooseCommandFor(in, true);
    }
    RebuildInputs();
    StartEditing(Row, Column);
}

bool TFrame_LAN_Adapter_InputsPreset::SaveAssignedPreset(const QString& Name, bool TellFailure) {
    // A save asked for while the operator is told of a failed one (the box
    // takes the focus off the name box) fails as well, without a box of its
    // own.
    if (FTellingSaveFailure)
        return false;
    TZRL_LAN_Adapter_InputsPreset* p = Preset();
    if (p->SaveToFile(Name)) {
        FChangedData = false;
        return true;
    }
    // The changes stay marked, so that the next save (or closing the
    // window) writes them once the file can be written.
    FTellingSaveFailure = true;
    TellInputsPresetNotSaved(QStringLiteral("LAN adapter manager"), p->PresetName(),
                             TZRL_LAN_Adapter_InputsPreset::PresetFilePath(p->PresetName()), TellFailure);
    FTellingSaveFailure = false;
    return false;
}

bool TFrame_LAN_Adapter_InputsPreset::SaveCurrentPresetIfModified(bool TellFailure) {
    if (!FChangedData || !FAssigned_LAN_AdapterDevice)
        return true;
    if (FAssigned_LAN_AdapterDevice->InputPresetName().isEmpty() || !Preset()) {
        FChangedData = false;
        return true;
    }
    return SaveAssignedPreset(FAssigned_LAN_AdapterDevice->InputPresetName(), TellFailure);
}

bool TFrame_LAN_Adapter_InputsPreset::SaveBeforeSwitching() {
    if (SaveCurrentPresetIfModified())
        return true;
    // The preset whose changes could not be saved stays chosen: switching
    // would leave them without their mark.
    const QSignalBlocker block(ComboBox_PresetName);
    ComboBox_PresetName->setEditText(FAssigned_LAN_AdapterDevice->InputPresetName());
    return false;
}

void TFrame_LAN_Adapter_InputsPreset::TakePresetName(const QString& Name) {
    FAssigned_LAN_AdapterDevice->SetInputPresetName(Name);
    UpdateInputs();
}

void TFrame_LAN_Adapter_InputsPreset::ComboBox_PresetNameExit() {
    if (!SaveBeforeSwitching())
        return;
    const QString text = ComboBox_PresetName->currentText();
    if (FAssigned_LAN_AdapterDevice && !text.isEmpty() &&
        !TextEquals(text, FAssigned_LAN_AdapterDevice->InputPresetName()))
        TakePresetName(text);
}

void TFrame_LAN_Adapter_InputsPreset::ComboBox_PresetNameSelect(int Index) {
    if (!SaveBeforeSwitching())
        return;
    if (!FAssigned_LAN_AdapterDevice)
        return;
    const QString text = ComboBox_PresetName->itemText(Index);
    if (Index >= 0 && text != FAssigned_LAN_AdapterDevice->InputPresetName())
        FAssigned_LAN_AdapterDevice->SetInputPresetName(text);
    UpdateInputs();
}

void TFrame_LAN_Adapter_InputsPreset::ComboBox_PresetNameEnter() {
    const QString text = ComboBox_PresetName->currentText();
    if (text.isEmpty() || !FAssigned_LAN_AdapterDevice)
        return;
    if (!SaveBeforeSwitching())
        return;
    TakePresetName(text);
}

void TFrame_LAN_Adapter_InputsPreset::MI_ImportPresetClick() {
    TZRL_LAN_Adapter_Device* d = FAssigned_LAN_AdapterDevice;
    if (!d || !OpenDialog_Presets)
        return;
    const QString file = OpenDialog_Presets(d->InputPresetName());
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists())
        return;
    const QString folder = QDir(Path_KTRNETAdapter()).absolutePath();
    if (info.absolutePath() == folder)
        return;
    const QString target = QDir(folder).filePath(info.fileName());
    if (!QFile::exists(target) && !QFile::copy(info.absoluteFilePath(), target)) {
        // The device keeps its preset: one of the imported name would be
        // made empty and saved over nothing.
        const QString text = QStringLiteral("The inputs preset could not be copied to:\r\n") + target;
        GlobalLog(QStringLiteral("LAN adapter manager: ") + text);
        KTRMessageBox(text, QStringLiteral("Importing the inputs preset failed"), MB_OK | MB_ICONERROR,
                      DefaultMessageBoxTimeOutMS);
        return;
    }
    const QString name = info.completeBaseName();
    if (TZRL_LAN_Adapter_Manager* m = d->Assigned_LAN_Adapter_Manager())
        m->FindOrAddInputPreset(name, nullptr);
    d->SetInputPresetName(name);
    UpdateAll();
}

void TFrame_LAN_Adapter_InputsPreset::MI_DeleteThisPresetClick() {
    TZRL_LAN_Adapter_Device* d = FAssigned_LAN_AdapterDevice;
    if (!d)
        return;
    if (TZRL_LAN_Adapter_Manager* m = d->Assigned_LAN_Adapter_Manager())
        m->DeleteInputPreset(d->InputPresetName());
    UpdateInputs();
}

bool TFrame_LAN_Adapter_InputsPreset::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ComboBox_PresetName->lineEdit()) {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
                ComboBox_PresetNameEnter();
                return key != Qt::Key_Tab;
            }
        } else if (Event->type() == QEvent::FocusOut) {
            ComboBox_PresetNameExit();
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

} // namespace marlith

#include "moc_ZRL_LAN_Adapter_InputsPreset_Frame.cpp"
