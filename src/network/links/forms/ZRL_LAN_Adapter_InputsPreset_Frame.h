#pragma once

// The inputs list at the bottom of every LAN adapter page: picks, creates,
// renames, saves and deletes the device's inputs preset by name and edits
// its inputs. The list and the preset names are rebuilt in the idle pass.

#include "network/links/forms/ZRL_LAN_Adapter_InputEditor_Dialog.h"

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QMenu;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace marlith {

class TZRL_LAN_Adapter_Device;
class TZRL_LAN_Adapter_Input;
class TZRL_LAN_Adapter_InputsPreset;

class TFrame_LAN_Adapter_InputsPreset : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_LAN_Adapter_InputsPreset(QWidget* Owner = nullptr);
    ~TFrame_LAN_Adapter_InputsPreset() override;

    TZRL_LAN_Adapter_Device* Assigned_LAN_AdapterDevice() const { return FAssigned_LAN_AdapterDevice; }
    void SetAssigned_LAN_AdapterDevice(TZRL_LAN_Adapter_Device* Value);
    bool ChangedData() const { return FChangedData; }

    void UpdateAll();
    void UpdateInputs() { NeedsUpdateInputs = true; }
    void UpdatePresetsList() { NeedsUpdateInputPresets = true; }
    // Saves a modified preset under its name; false (the operator told when
    // TellFailure, the changes kept marked) when it could not be written.
    bool SaveCurrentPresetIfModified(bool TellFailure = true);
    void IdleAction(QObject* Sender, int64_t IdleTime);

    void BitBtn_AddClick();
    void BitBtn_RemoveClick();
    void BitBtn_SaveClick();
    void CheckBox_EditInputsClick();
    // A double click on a row (Column -1: outside the columns).
    void DoubleClickRow(int Row, int Column);
    void ComboBox_PresetNameExit();
    void ComboBox_PresetNameSelect(int Index);
    void ComboBox_PresetNameEnter();
    void MI_ScanForNewPresetsClick() { NeedsUpdateInputPresets = true; }
    // Copies a preset file from outside the adapter presets folder into it
    // (an existing file of that name is kept) and selects that preset.
    void MI_ImportPresetClick();
    void MI_DeleteThisPresetClick();
    // The input of a list row (nullptr when the preset no longer has it).
    TZRL_LAN_Adapter_Input* InputOfRow(int Row) const;

    // The open dialog of "Import preset"; starts with the given file name
    // and returns the chosen file, empty when cancelled.
    std::function<QString(const QString& FileName)> OpenDialog_Presets;
    TLAN_Adapter_InputEditor_Dialog InputEditor;

    QGroupBox* GroupBox_LAN_Adapter_Inputs_Manager = nullptr;
    QComboBox* ComboBox_PresetName = nullptr;
    QCheckBox* CheckBox_EditInputs = nullptr;
    QPushButton* BitBtn_Add = nullptr;
    QPushButton* BitBtn_Remove = nullptr;
    QPushButton* BitBtn_Save = nullptr;
    QCheckBox* CheckBox_ChangedData = nullptr;
    QTreeView* VirtualStringTree_InputsPreset = nullptr;
    QStandardItemModel* InputsModel = nullptr;
    QMenu* PopupMenu_DeletePreset = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TZRL_LAN_Adapter_InputsPreset* Preset() const;
    void RebuildInputs();
    void ChooseCommandFor(TZRL_LAN_Adapter_Input* Input, bool KeepName);
    void ItemChanged(QStandardItem* Item);
    void StartEditing(int Row, int Column);
    void TakePresetName(const QString& Name);
    // Saves the device's preset under Name; the changed mark goes only with
    // a save that succeeded.
    bool SaveAssignedPreset(const QString& Name, bool TellFailure);
    // Saves a modified preset before another is chosen; false (the name box
    // back on the preset) when it could not be saved.
    bool SaveBeforeSwitching();

    TZRL_LAN_Adapter_Device* FAssigned_LAN_AdapterDevice = nullptr;
    bool FChangedData = false;
    bool NeedsUpdateInputs = false;
    bool NeedsUpdateInputPresets = false;
    bool FRebuilding = false;
    bool FTellingSaveFailure = false;
};

} // namespace marlith
