#pragma once

// The normalize and fade settings of the wave editor's edit commands, each a
// controller with its values and a form made for each Execute, with user
// presets in "FadeSettings.INI" of the configuration folder (one section per
// dialog).

#include "ui/forms/Form_KTRDialog.h"

#include <memory>

class QPushButton;
class QRadioButton;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace marlith {

class TZRLIniFile;

class TNormalizeSettingsDialog {
public:
    bool MaxValueSelected = false;
    int Promille = 1000;
    int MaxValue = 32767;
    // The value the command uses: MaxValue when MaxValueSelected, else Promille.
    int SelectedValue = 1000;
    // True when closed with OK; the fields then hold the choice.
    bool Execute();
};

class TFadeSettingsDialog {
public:
    int FromPromille = 1000;
    int ToPromille = 1000;
    bool Execute();
};

// The one controller of each for the whole program: its values carry over
// from one command to the next.
TNormalizeSettingsDialog& NormalizeSettingsDialog();
TFadeSettingsDialog& FadeSettingsDialog();

// The preset file "FadeSettings.INI" in the configuration folder.
QString FadeSettingsFileName();

class TForm_NormalizeSettingsDialog : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_NormalizeSettingsDialog(QWidget* Parent = nullptr);
    ~TForm_NormalizeSettingsDialog() override;

    // Right button: the current mode and value become preset N (1..5); left
    // button: preset N is taken into the form.
    void SavePreset(int N);
    void LoadPreset(int N);
    QString PresetCaption(int N) const;

    QRadioButton* RadioButton_MaxValue = nullptr;
    QRadioButton* RadioButton_Permille = nullptr;
    QSpinBox* SpinEdit_MaxValue = nullptr;
    QSpinBox* SpinEdit_Permille = nullptr;
    QPushButton* SpeedButton_User[5] = {};
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QString SettingsFile;
    std::unique_ptr<TZRLIniFile> IniFile;

    bool MoveDialogToCursor() const override { return false; }
    bool NoSizeRestoring() const override { return true; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

class TForm_FadeSettingsDialog : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_FadeSettingsDialog(QWidget* Parent = nullptr);
    ~TForm_FadeSettingsDialog() override;

    // Preset N (1..6).
    void SavePreset(int N);
    void LoadPreset(int N);
    QString PresetCaption(int N) const;

    QSpinBox* SpinEdit_FromPromille = nullptr;
    QSpinBox* SpinEdit_ToPromille = nullptr;
    QPushButton* SpeedButton_User[6] = {};
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QString SettingsFile;
    std::unique_ptr<TZRLIniFile> IniFile;

    bool MoveDialogToCursor() const override { return false; }
    bool NoSizeRestoring() const override { return true; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

} // namespace marlith

namespace marlith {

class TFormWaveEditor;

// Picks the output (or input) device of the wave editor's player (or
// recorder) from the sound devices; "-1" is the system's default device.
class TWaveDeviceDialog {
public:
    explicit TWaveDeviceDialog(bool Output) : FOutput(Output) {}
    // True when closed with OK; FDevID then holds the choice.
    bool Execute(QWidget* Parent = nullptr);
    int FDevID = 0;

private:
    bool FOutput;
};

// The wave editor's properties: the buffers and devices of the player and
// the recorder, the wave clipboard file, whether the vertical zoom bar
// shows, and the facts of the active file.
class TWaveEditor_PropertiesDialog {
public:
    TFormWaveEditor* Form_WaveEditor = nullptr;
    // False without a window or when cancelled; OK applies the settings.
    bool Execute();
};

class TForm_WaveEditor_PropertiesDialog : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_WaveEditor_PropertiesDialog(TWaveEditor_PropertiesDialog* AProperties,
                                               QWidget* Parent = nullptr);
    ~TForm_WaveEditor_PropertiesDialog() override;

    TWaveEditor_PropertiesDialog* Properties;
    QTabWidget* Pages = nullptr;
    QSpinBox* SpinEdit_NumOutputBuffers = nullptr;
    QSpinBox* SpinEdit_OutputBufferSize = nullptr;
    QSpinBox* SpinEdit_OutputBufferSizeMS = nullptr;
    QSpinBox* SpinEdit_NumInputBuffers = nullptr;
    QSpinBox* SpinEdit_InputBufferSize = nullptr;
    QSpinBox* SpinEdit_InputBufferSizeMS = nullptr;
    QSpinBox* SpinEdit_WavePlayerDevID = nullptr;
    QSpinBox* SpinEdit_WaveRecorderDevID = nullptr;
    QPushButton* Button_SelectWavePlayerDevID = nullptr;
    QPushButton* Button_SelectWaveRecorderDevID = nullptr;
    QLineEdit* Edit_ClipboardFile = nullptr;
    QCheckBox* CheckBox_Show_VerticalZoom = nullptr;
    QWidget* Page_ActualWavefile = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Cancel = nullptr;

    bool MoveDialogToCursor() const override { return false; }
    bool NoSizeRestoring() const override { return true; }
};

} // namespace marlith
