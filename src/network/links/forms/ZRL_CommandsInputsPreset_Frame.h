#pragma once

// The frame "Remote-commands manager": shows and edits one inputs preset of
// the remote-commands manager (the TCP/IP server and client windows place it
// on their "Input commands" tab), switches between presets by name, saves a
// modified preset and deletes presets.

#include <QWidget>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QMenu;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace marlith {

class TZRL_RemoteCommand_Input;
class TZRL_RemoteCommand_InputsPreset;
class TZRL_RemoteCommands_Manager;

using TZRL_CommandsInputsPresetNameChangedNotifyEvent =
    std::function<void(QObject* Sender, const QString& aPresetName)>;
using TZRL_CommandsInputsPresetNameToBeDeletedNotifyEvent = std::function<bool(const QString& aPresetName)>;

class TFrame_ZRL_CommandsInputsPreset : public QWidget {
    Q_OBJECT
public:
    // Manager: the owner of the presets (nullptr: the program's).
    explicit TFrame_ZRL_CommandsInputsPreset(QWidget* Parent = nullptr,
                                             TZRL_RemoteCommands_Manager* Manager = nullptr);
    ~TFrame_ZRL_CommandsInputsPreset() override;

    TZRL_RemoteCommand_InputsPreset* Assigned_CommandsInputsPreset() const { return FAssigned_CommandsInputsPreset; }
    // Stores the preset and rebuilds both lists at once.
    void SetAssigned_CommandsInputsPreset(TZRL_RemoteCommand_InputsPreset* Value);
    void SetOnPresetNameChanged(TZRL_CommandsInputsPresetNameChangedNotifyEvent Event) {
        FOnPresetNameChanged = std::move(Event);
    }
    void SetOnAllowDeletion(TZRL_CommandsInputsPresetNameToBeDeletedNotifyEvent Event) {
        FOnAllowDeletion = std::move(Event);
    }
    bool ChangedData() const { return FChangedData; }
    // The owner goes: no more calls to it (closing moves the focus out of the
    // name box).
    void DetachOwner();
    // Drops the preset when the manager no longer has it (deleted through
    // another window); true when it did.
    bool ForgetPresetIfDeleted();

    // Both lists are rebuilt by the next idle pass.
    void UpdateInputs();
    void IdleAction(int64_t IdleTime);
    // Saves a modified preset under its name; false (the operator told when
    // TellFailure, the changes kept marked) when it could not be written.
    bool SaveCurrentPresetIfModified(bool TellFailure = true);

    void AddInput();
    void DeleteInput();
    void SavePreset();
    void MI_DeleteThisPresetClick();
    void SetEditMode(bool On);
    // A double click on a line (Column -1: outside any column).
    void DoubleClickLine(int Row, int Column);
    // The input of a list line (nullptr when none).
    TZRL_RemoteCommand_Input* InputOfRow(int Row) const;

    QGroupBox* GroupBox_LAN_Adapter_Inputs_Manager = nullptr;
    QWidget* Panel_Top = nullptr;
    QComboBox* ComboBox_PresetName = nullptr;
    QPushButton* BitBtn_Add = nullptr;
    QPushButton* BitBtn_Remove = nullptr;
    QCheckBox* CheckBox_EditInputs = nullptr;
    QPushButton* BitBtn_Save = nullptr;
    QCheckBox* CheckBox_ChangedData = nullptr;
    QTreeView* VirtualStringTree_InputsPreset = nullptr;
    QStandardItemModel* InputsModel = nullptr;
    QMenu* PopupMenu_DeletePreset = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void RefreshLists();
    void RebuildInputList();
    TZRL_RemoteCommands_Manager* Manager() const;
    // Lets the operator pick a command and adds it to the input's command.
    void ChooseCommandFor(TZRL_RemoteCommand_Input* Input);
    void ItemChanged(QStandardItem* Item);
    void NameBoxLeft();
    void NameChosen(int Index);
    void NameEntered();
    void StartEditing(int Row, int Column);
    // Saves the assigned preset under Name; the changed mark goes only with
    // a save that succeeded.
    bool SaveAssignedPreset(const QString& Name, bool TellFailure);
    // Saves a modified preset before another is chosen; false (the name box
    // back on the preset) when it could not be saved.
    bool SaveBeforeSwitching();

    TZRL_RemoteCommands_Manager* FManager;
    TZRL_RemoteCommand_InputsPreset* FAssigned_CommandsInputsPreset = nullptr;
    bool FChangedData = false;
    bool NeedsUpdateInputPresets = false;
    bool NeedsUpdateInputCommands = false;
    bool NeedsRedrawInputs = true;
    int32_t mLastChangeTAG = -1;
    bool FRebuilding = false;
    TZRL_CommandsInputsPresetNameChangedNotifyEvent FOnPresetNameChanged;
    TZRL_CommandsInputsPresetNameToBeDeletedNotifyEvent FOnAllowDeletion;
};

} // namespace marlith
