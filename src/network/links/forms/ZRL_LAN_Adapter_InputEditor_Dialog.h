#pragma once

// Edits the input string of one input of a LAN adapter's inputs preset, by
// hand or by recording what the box sends: while the dialog is open the
// device matches no input, and with "Record" its input lines fill the text
// (digital and serial lines build up, an infrared code or MIDI note replaces
// it).

#include "ui/forms/Standard_DLG.h"

#include <functional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace marlith {

class TZRL_LAN_Adapter_Device;
class TZRL_LAN_Adapter_Input;

class TForm_LAN_Adapter_InputEditor_Dialog : public TForm_StandardDLG {
    Q_OBJECT
public:
    explicit TForm_LAN_Adapter_InputEditor_Dialog(QWidget* Owner = nullptr);

    void Memo_InputStringExit();
    void CheckBox_EditClick();
    void CheckBox_RecordClick();
    void Button_ClearClick();
    // One line the device passed on while recording.
    void RecordLine(const QByteArray& Data);
    // The most characters a recorded sequence keeps (its newest whole lines).
    static constexpr qsizetype RecordedTextLimit = 65536;

    TZRL_LAN_Adapter_Device* FAssigned_LAN_Adapter_Device = nullptr;
    QPlainTextEdit* Memo_InputString = nullptr;
    QCheckBox* CheckBox_Edit = nullptr;
    QCheckBox* CheckBox_Record = nullptr;
    QPushButton* Button_Clear = nullptr;

private:
    void ApplyModes();
};

class TLAN_Adapter_InputEditor_Dialog {
public:
    // Edits AssignedInput's input string with Device recording; true on OK.
    // False at once while this editor is already open.
    bool Execute(TZRL_LAN_Adapter_Device* Device, TZRL_LAN_Adapter_Input* AssignedInput);
    // Runs once the form shows (tests work the form from here).
    std::function<void(TForm_LAN_Adapter_InputEditor_Dialog& Form)> OnShown;

private:
    bool Execute_Rekursion = false;
};

void Initialize_ZRL_LAN_Adapter_InputEditor_Dialog();
void Finalize_ZRL_LAN_Adapter_InputEditor_Dialog();

} // namespace marlith
