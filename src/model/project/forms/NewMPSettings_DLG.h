#pragma once

// The question a new project asks: how many tracks of each kind it gets.

#include "ui/forms/Form_KTRDialog.h"

#include <cstdint>

class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace marlith {

struct TNewMPSettings;

// The form ("Tracks"): one group per track kind with its number; the D-VEX
// and DMX groups are hidden. The OK button has the first focus.
class TForm_NewMPSettingsDLG : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_NewMPSettingsDLG(QWidget* Owner = nullptr);
    ~TForm_NewMPSettingsDLG() override;

    QGroupBox* GroupBox_AnzDVEXTracks = nullptr;
    QLabel* Label_Number_DVEXTracks = nullptr;
    QSpinBox* SpinEdit_NDVEXTracks = nullptr;
    QGroupBox* GroupBox_AnzWaveTracks = nullptr;
    QLabel* Image_Track_Wave = nullptr;
    QLabel* Label_Number_WaveTracks = nullptr;
    QSpinBox* SpinEdit_NAudioTracks = nullptr;
    QGroupBox* GroupBox_AnzControlTracks = nullptr;
    QLabel* Image_Track_Control = nullptr;
    QLabel* Label_Number_ControlTracks = nullptr;
    QSpinBox* SpinEdit_NControlTrack = nullptr;
    QWidget* Panel_Quovanta = nullptr;
    QGroupBox* GroupBox_AnzQuovantaObjectTracks = nullptr;
    QLabel* Image_Track_QuovantaObject = nullptr;
    QLabel* Label_Number_QuovantaObjectTracks = nullptr;
    QSpinBox* SpinEdit_NQuovantaObjectTracks = nullptr;
    QGroupBox* GroupBox_AnzDMXTracks = nullptr;
    QLabel* Image_Track_DMX = nullptr;
    QLabel* Label_Number_DMXTracks = nullptr;
    QSpinBox* SpinEdit_NDMXTracks = nullptr;
    QWidget* Panel_OK_CANCEL = nullptr;
    QPushButton* Button_OK = nullptr;

    // Sets the ranges, start values and range texts, hides the D-VEX and
    // DMX groups and fits the height to end with the OK panel.
    void FormCreate();
    // The OK button gets the focus.
    void FormShow();

protected:
    void showEvent(QShowEvent* Event) override;
};

// Shows the form and keeps the answers; one object for the whole program.
class TNewMPSettingsDLG {
public:
    int32_t AnzNewWaveTracks = 0;
    int32_t AnzNewDVEXTracks = 0;
    int32_t AnzNewDMXTracks = 0;
    int32_t AnzNewQuovantaObjectTracks = 0;
    int32_t AnzNewControlTracks = 0;

    // True when the user confirmed with OK; the fields then hold the
    // answers. Any other end keeps the fields as they were.
    bool Execute();
    // The answers as the project takes them.
    void CopyTo(TNewMPSettings& Settings) const;
};

// The program's object (nullptr before the unit starts).
TNewMPSettingsDLG* NewMPSettingsDLG();

// Creates the object and installs it as the project's new-project question.
void Initialize_NewMPSettings_DLG();
void Finalize_NewMPSettings_DLG();

} // namespace marlith
