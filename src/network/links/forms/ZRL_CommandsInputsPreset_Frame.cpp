#include "network/links/forms/ZRL_CommandsInputsPreset_Frame.h"

#include "control/ZRL_RemoteCommands_InputsPreset.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Texts.h"
#include "network/links/forms/ZRL_InputsPreset_SaveFailure.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

namespace marlith {

namespace inputsframe {

constexpr int InputRole = Qt::UserRole + 1;

QString EditHint() {
    return QStringList({QStringLiteral("Checked:"), QStringLiteral(" - Click on selected line to edit"),
                        QStringLiteral(" - Double click on a line to add new command from menu"),
                        QStringLiteral("Unchecked"),
                        QStringLiteral(" - Double click on a line to execute it\u00B4s command(s)")})
        .join(QStringLiteral("\r\n"));
}

} // namespace inputsframe

TFrame_ZRL_CommandsInputsPreset::TFrame_ZRL_CommandsInputsPreset(QWidget* Parent,
                                                                 TZRL_RemoteCommands_Manager* Manager)
    : QWidget(Parent), FManager(Manager) {
    setObjectName(QStringLiteral("Frame_ZRL_CommandsInputsPreset"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GroupBox_LAN_Adapter_Inputs_Manager = new QGroupBox(QStringLiteral("Remote-commands manager"), this);
    outer->addWidget(GroupBox_LAN_Adapter_Inputs_Manager);
    auto* body = new QVBoxLayout(GroupBox_LAN_Adapter_Inputs_Manager);

    Panel_Top = new QWidget(GroupBox_LAN_Adapter_Inputs_Manager);
    auto* top = new QVBoxLayout(Panel_Top);
    top->setContentsMargins(4, 0, 4, 0);
    ComboBox_PresetName = new QComboBox(Panel_Top);
    ComboBox_PresetName->setObjectName(QStringLiteral("ComboBox_PresetName"));
    ComboBox_PresetName->setEditable(true);
    ComboBox_PresetName->setInsertPolicy(QComboBox::NoInsert);
    ComboBox_PresetName->setToolTip(QStringLiteral("Name of the current preset"));
    ComboBox_PresetName->setContextMenuPolicy(Qt::CustomContextMenu);
    ComboBox_PresetName->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    top->addWidget(ComboBox_PresetName);
    auto* buttons = new QHBoxLayout;
    BitBtn_Add = new QPushButton(QStringLiteral("Add"), Panel_Top);
    BitBtn_Remove = new QPushButton(QStringLiteral("Remove"), Panel_Top);
    CheckBox_EditInputs = new QCheckBox(QStringLiteral("Edit"), Panel_Top);
    CheckBox_EditInputs->setToolTip(inputsframe::EditHint());
    BitBtn_Save = new QPushButton(QStringLiteral("Save"), Panel_Top);
    CheckBox_ChangedData = new QCheckBox(QStringLiteral("modified"), Panel_Top);
    CheckBox_ChangedData->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(BitBtn_Add), static_cast<QWidget*>(BitBtn_Remove),
                       static_cast<QWidget*>(CheckBox_EditInputs), static_cast<QWidget*>(BitBtn_Save),
                       static_cast<QWidget*>(CheckBox_ChangedData)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    top->addLayout(buttons);
    body->addWidget(Panel_Top);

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
    VirtualStringTree_InputsPreset->header()->resizeSection(0, 150);
    VirtualStringTree_InputsPreset->header()->resizeSection(1, 150);
    body->addWidget(VirtualStringTree_InputsPreset, 1);

    PopupMenu_DeletePreset = new QMenu(this);
    PopupMenu_DeletePreset->addAction(QStringLiteral("Delete this preset"), this,
                                      [this] { MI_DeleteThisPresetClick(); });

    SetEditMode(false);
    connect(BitBtn_Add, &QPushButton::clicked, this, [this] { AddInput(); });
    connect(BitBtn_Remove, &QPushButton::clicked, this, [this] { DeleteInput(); });
    connect(BitBtn_Save, &QPushButton::clicked, this, [this] { SavePreset(); });
    connect(CheckBox_EditInputs, &QCheckBox::toggled, this, [this](bool On) { SetEditMode(On); });
    connect(InputsModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* I) { ItemChanged(I); });
    connect(VirtualStringTree_InputsPreset, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& I) { DoubleClickLine(I.row(), I.column()); });
    connect(ComboBox_PresetName, &QComboBox::activated, this, [this](int I) { NameChosen(I); });
    const auto showMenu = [this](const QPoint&) { PopupMenu_DeletePreset->popup(QCursor::pos()); };
    connect(ComboBox_PresetName, &QWidget::customContextMenuRequested, this, showMenu);
    connect(ComboBox_PresetName->lineEdit(), &QWidget::customContextMenuRequested, this, showMenu);
    ComboBox_PresetName->lineEdit()->installEventFilter(this);
    ComboBox_PresetName->installEventFilter(this);
}

TFrame_ZRL_CommandsInputsPreset::~TFrame_ZRL_CommandsInputsPreset() {
    DetachOwner();
    // The window is going: a failed save is logged, no question opens while
    // the widgets are taken down.
    SaveCurrentPresetIfModified(false);
}

void TFrame_ZRL_CommandsInputsPreset::DetachOwner() {
    FOnPresetNameChanged = nullptr;
    FOnAllowDeletion = nullptr;
    ComboBox_PresetName->lineEdit()->removeEventFilter(this);
    ComboBox_PresetName->removeEventFilter(this);
}

TZRL_RemoteCommands_Manager* TFrame_ZRL_CommandsInputsPreset::Manager() const {
    return FManager ? FManager : RemoteCommands_Manager();
}

void TFrame_ZRL_CommandsInputsPreset::SetAssigned_CommandsInputsPreset(TZRL_RemoteCommand_InputsPreset* Value) {
    FAssigned_CommandsInputsPreset = Value;
    NeedsUpdateInputPresets = true;
    NeedsUpdateInputCommands = true;
    RefreshLists();
}

void TFrame_ZRL_CommandsInputsPreset::UpdateInputs() {
    NeedsUpdateInputPresets = true;
    NeedsUpdateInputCommands = true;
}

void TFrame_ZRL_CommandsInputsPreset::RefreshLists() {
    if (NeedsUpdateInputPresets && !ComboBox_PresetName->view()->isVisible()) {
        NeedsUpdateInputPresets = false;
        const QSignalBlocker block(ComboBox_PresetName);
        ComboBox_PresetName->clear();
        if (TZRL_RemoteCommands_Manager* m = Manager())
            for (int i = 0; i < m->InputPresetsCount(); ++i)
                ComboBox_PresetName->addItem(m->GetInputPreset(i)->PresetName());
        ComboBox_PresetName->setCurrentIndex(-1);
        ComboBox_PresetName->setEditText(FAssigned_CommandsInputsPreset ? FAssigned_CommandsInputsPreset->PresetName()
                                                                        : QString());
    }
    if (NeedsUpdateInputCommands) {
        NeedsUpdateInputCommands = false;
        RebuildInputList();
    }
}

void TFrame_ZRL_CommandsInputsPreset::RebuildInputList() {
    FRebuilding = true;
    VirtualStringTree_InputsPreset->setUpdatesEnabled(false);
    InputsModel->removeRows(0, InputsModel->rowCount());
    if (TZRL_RemoteCommand_InputsPreset* p = FAssigned_CommandsInputsPreset) {
        mLastChangeTAG = p->LastChangeTAG();
        // The last input first.
        for (int i = p->InputsCount() - 1; i >= 0; --i) {
            TZRL_RemoteCommand_Input* in = p->GetInputs(i);
            QList<QStandardItem*> row{new QStandardItem(in->OutputCommand()), new QStandardItem(in->InputString()),
                                      new QStandardItem(in->OutputCommandName())};
            for (QStandardItem* item : row) {
                item->setData(QVariant::fromValue(static_cast<void*>(in)), inputsframe::InputRole);
                item->setEditable(CheckBox_EditInputs->isChecked());
            }
            InputsModel->appendRow(row);
        }
    }
    VirtualStringTree_InputsPreset->setUpdatesEnabled(true);
    FRebuilding = false;
}

TZRL_RemoteCommand_Input* TFrame_ZRL_CommandsInputsPreset::InputOfRow(int Row) const {
    const QStandardItem* item = InputsModel->item(Row, 0);
    if (!item || !FAssigned_CommandsInputsPreset)
        return nullptr;
    auto* in = static_cast<TZRL_RemoteCommand_Input*>(item->data(inputsframe::InputRole).value<void*>());
    // Only inputs the preset still has.
    for (int i = 0; i < FAssigned_CommandsInputsPreset->InputsCount(); ++i)
        if (FAssigned_CommandsInputsPreset->GetInputs(i) == in)
            return in;
    return nullptr;
}

bool TFrame_ZRL_CommandsInputsPreset::ForgetPresetIfDeleted() {
    if (!FAssigned_CommandsInputsPreset)
        return false;
    if (TZRL_RemoteCommands_Manager* m = Manager())
        for (int i = 0; i < m->InputPresetsCount(); ++i)
            if (m->GetInputPreset(i) == FAssigned_CommandsInputsPreset)
                return false;
    FAssigned_CommandsInputsPreset = nullptr;
    FChangedData = false;
    RebuildInputList();
    UpdateInputs();
    return true;
}

void TFrame_ZRL_CommandsInputsPreset::IdleAction(int64_t /*IdleTime*/) {
    try {
        ForgetPresetIfDeleted();
        CheckBox_ChangedData->setChecked(FChangedData);
        if (NeedsRedrawInputs && FAssigned_CommandsInputsPreset) {
            NeedsRedrawInputs = false;
            VirtualStringTree_InputsPreset->viewport()->update();
        }
        // Any change of the preset, also by another frame, rebuilds the list.
        if (FAssigned_CommandsInputsPreset && FAssigned_CommandsInputsPreset->LastChangeTAG() != mLastChangeTAG) {
            mLastChangeTAG = FAssigned_CommandsInputsPreset->LastChangeTAG();
            UpdateInputs();
        }
        RefreshLists();
    } catch (const std::exception& E) {
        GlobalLog(QStringLiteral("TFrame_ZRL_CommandsInputsPreset.IdleAction exception: ") +
                      QString::fromLocal8Bit(E.what()));
    }
}

void TFrame_ZRL_CommandsInputsPreset::SetEditMode(bool On) {
    if (CheckBox_EditInputs->isChecked() != On)
        CheckBox_EditInputs->setChecked(On);
    BitBtn_Add->setEnabled(On);
    BitBtn_Remove->setEnabled(On);
    BitBtn_Save->setEnabled(On);
    VirtualStringTree_InputsPreset->setEditTriggers(
        On ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
           : QAbstractItemView::NoEditTriggers);
    const QSignalBlocker block(InputsModel);
    for (int r = 0; r < InputsModel->rowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            InputsModel->item(r, c)->setEditable(On);
}

void TFrame_ZRL_CommandsInputsPreset::ItemChanged(QStandardItem* Item) {
    if (FRebuilding || !CheckBox_EditInputs->isChecked())
        return;
    TZRL_RemoteCommand_Input* in = InputOfRow(Item->row());
    if (!in)
        return;
    const QString text = Item->text();
    switch (Item->column()) {
    case 0:
        in->SetOutputCommand(text);
        break;
    case 1:
        in->SetInputString(text);
        break;
    case 2:
        in->SetOutputCommandName(text);
        break;
    default:
        return;
    }
    if (FAssigned_CommandsInputsPreset) {
        FChangedData = true;
        FAssigned_CommandsInputsPreset->IncLastChangeTAG();
    }
}

void TFrame_ZRL_CommandsInputsPreset::ChooseCommandFor(TZRL_RemoteCommand_Input* Input) {
    TZRL_RemoteCommands_Manager* m = Manager();
    if (!m || !Input)
        return;
    try {
        TZRL_RemoteCommand_CustomCommand* cmd = m->ShowCommandSelector();
        if (!cmd)
            return;
        QString command = Input->OutputCommand();
        if (command.contains(QLatin1String("unassigned")))
            command.clear();
        command = command.isEmpty() ? cmd->CommandBaseString() : command + QLatin1Char(' ') + cmd->CommandBaseString();
        Input->SetOutputCommand(command);
        Input->SetOutputCommandName(cmd->CommandDescr());
        FChangedData = true;
        if (FAssigned_CommandsInputsPreset)
            FAssigned_CommandsInputsPreset->IncLastChangeTAG();
    } catch (const std::exception&) {
        // The selection step is cancelled.
    }
}

void TFrame_ZRL_CommandsInputsPreset::StartEditing(int Row, int Column) {
    const QModelIndex index = InputsModel->index(Row, Column < 0 ? 0 : Column);
    VirtualStringTree_InputsPreset->setCurrentIndex(index);
    VirtualStringTree_InputsPreset->edit(index);
}

void TFrame_ZRL_CommandsInputsPreset::AddInput() {
    TZRL_RemoteCommand_InputsPreset* p = FAssigned_CommandsInputsPreset;
    if (!p)
        return;
    TZRL_RemoteCommand_Input* in = p->AddInput();
    FChangedData = true;
    RebuildInputList();
    if (!CheckBox_EditInputs->isChecked())
        return;
    VirtualStringTree_InputsPreset->setCurrentIndex(InputsModel->index(0, 0));
    VirtualStringTree_InputsPreset->scrollTo(InputsModel->index(0, 0));
    ChooseCommandFor(in);
    RebuildInputList();
    VirtualStringTree_InputsPreset->selectionModel()->select(
        InputsModel->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    StartEditing(0, 0);
}

void TFrame_ZRL_CommandsInputsPreset::DeleteInput() {
    TZRL_RemoteCommand_InputsPreset* p = FAssigned_CommandsInputsPreset;
    if (!p)
        return;
    bool any = false;
    for (const QModelIndex& index : VirtualStringTree_InputsPreset->selectionModel()->selectedRows()) {
        TZRL_RemoteCommand_Input* in = InputOfRow(index.row());
        if (in && p->DeleteInput(in))
            any = true;
    }
    if (any) {
        FChangedData = true;
        RebuildInputList();
    }
}

void TFrame_ZRL_CommandsInputsPreset::DoubleClickLine(int Row, int Column) {
    TZRL_RemoteCommand_Input* in = InputOfRow(Row);
    if (!in)
        return;
    if (!CheckBox_EditInputs->isChecked()) {
        if (TZRL_RemoteCommands_Manager* m = Manager())
            m->ExecuteCommand(in->OutputCommand(), TRemoteCommandOrigin::LocalUI, nullptr, false, true);
        return;
    }
    if (Column == 1) {
        if (in->InputString().contains(QLatin1String("unassigned"))) {
            in->SetInputString(QString());
            FChangedData = true;
            FAssigned_CommandsInputsPreset->IncLastChangeTAG();
            RebuildInputList();
        }
        StartEditing(Row, 1);
        return;
    }
    if (Column <= 0) {
        ChooseCommandFor(in);
        RebuildInputList();
        StartEditing(Row, 0);
    }
}

bool TFrame_ZRL_CommandsInputsPreset::SaveAssignedPreset(const QString& Name, bool TellFailure) {
    TZRL_RemoteCommand_InputsPreset* p = FAssigned_CommandsInputsPreset;
    if (p->SaveToFile(Name)) {
        FChangedData = false;
        return true;
    }
    // The changes stay marked, so that the next save (or closing the
    // window) writes them once the file can be written.
    TellInputsPresetNotSaved(QStringLiteral("Remote-commands manager"), p->PresetName(), p->FilePath(),
                             TellFailure);
    return false;
}

bool TFrame_ZRL_CommandsInputsPreset::SaveCurrentPresetIfModified(bool TellFailure) {
    if (!FChangedData || !FAssigned_CommandsInputsPreset ||
        FAssigned_CommandsInputsPreset->PresetName().isEmpty())
        return true;
    return SaveAssignedPreset(FAssigned_CommandsInputsPreset->PresetName(), TellFailure);
}

void TFrame_ZRL_CommandsInputsPreset::SavePreset() {
    if (!FAssigned_CommandsInputsPreset)
        return;
    SaveAssignedPreset(ComboBox_PresetName->currentText(), true);
    NeedsUpdateInputPresets = true;
}

void TFrame_ZRL_CommandsInputsPreset::MI_DeleteThisPresetClick() {
    TZRL_RemoteCommand_InputsPreset* p = FAssigned_CommandsInputsPreset;
    TZRL_RemoteCommands_Manager* m = Manager();
    if (!p || !m || !FOnAllowDeletion || !FOnAllowDeletion(p->PresetName()))
        return;
    const QString name = p->PresetName();
    FAssigned_CommandsInputsPreset = nullptr;
    FChangedData = false;
    m->DeleteInputPreset(name);
    RebuildInputList();
    ComboBox_PresetName->setEditText(QStringLiteral("unnamed"));
    if (FOnPresetNameChanged)
        FOnPresetNameChanged(this, QStringLiteral("unnamed"));
    UpdateInputs();
}

bool TFrame_ZRL_CommandsInputsPreset::SaveBeforeSwitching() {
    if (SaveCurrentPresetIfModified())
        return true;
    // The preset whose changes could not be saved stays assigned: switching
    // would leave them without their mark.
    const QSignalBlocker block(ComboBox_PresetName);
    ComboBox_PresetName->setEditText(FAssigned_CommandsInputsPreset->PresetName());
    return false;
}

void TFrame_ZRL_CommandsInputsPreset::NameBoxLeft() {
    if (!SaveBeforeSwitching())
        return;
    const QString text = ComboBox_PresetName->currentText();
    if (text.isEmpty())
        return;
    if (FAssigned_CommandsInputsPreset && TextEquals(text, FAssigned_CommandsInputsPreset->PresetName()))
        return;
    if (FOnPresetNameChanged)
        FOnPresetNameChanged(this, text);
    UpdateInputs();
}

void TFrame_ZRL_CommandsInputsPreset::NameChosen(int Index) {
    if (!SaveBeforeSwitching())
        return;
    const QString text = ComboBox_PresetName->itemText(Index);
    if (Index < 0 || (FAssigned_CommandsInputsPreset && text == FAssigned_CommandsInputsPreset->PresetName()))
        return;
    if (FOnPresetNameChanged)
        FOnPresetNameChanged(this, text);
    UpdateInputs();
}

void TFrame_ZRL_CommandsInputsPreset::NameEntered() {
    if (!SaveBeforeSwitching())
        return;
    if (FOnPresetNameChanged)
        FOnPresetNameChanged(this, ComboBox_PresetName->currentText());
    UpdateInputs();
}

bool TFrame_ZRL_CommandsInputsPreset::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ComboBox_PresetName->lineEdit() || Watched == ComboBox_PresetName) {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
                NameEntered();
                return key != Qt::Key_Tab;
            }
        } else if (Event->type() == QEvent::FocusOut && Watched == ComboBox_PresetName->lineEdit()) {
            NameBoxLeft();
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

} // namespace marlith
