#pragma once

#include "export/TrackbounceToWave.h"
#include "ui/forms/Form_KTRDialog.h"

#include <functional>
#include <memory>

class QCheckBox;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace marlith {

class TWaveMixer;
class TGlobalWaveDateiManager;
class TZRLOpenDialog;

// What the wave export dialog uses of the main window and the engines.
struct TTrackbounceDialogHooks {
    // The media manager is stopped and a timeline is assigned to it.
    std::function<bool()> Ready;
    // A project is open (empty: taken as open). A dialog whose project was
    // closed meanwhile (a remote command) exports nothing.
    std::function<bool()> ProjectOpen;
    // The timeline's area and the project's length.
    std::function<int64_t()> AreaStart;
    std::function<int64_t()> AreaStop;
    std::function<void(int64_t Start, int64_t Stop)> SetArea;
    std::function<int64_t()> ProjectLength;
    // A position as text in the global position format (not shortened).
    std::function<QString(int64_t Position)> PositionToTimeStr;
    // The mixer and the wave file manager (default: the program's).
    std::function<TWaveMixer*()> Mixer;
    std::function<TGlobalWaveDateiManager*()> Files;
    // What the run uses (see TTrackbounceHooks; empty members take the
    // program's defaults).
    TTrackbounceHooks Run;
};

// The export's settings between the dialog and the global settings: read
// when created, written back when freed. Execute shows the dialog; the
// export runs in its OK button.
class TTrackbounceToWaveDialog {
public:
    explicit TTrackbounceToWaveDialog(TTrackbounceDialogHooks Hooks = {});
    ~TTrackbounceToWaveDialog();
    TTrackbounceToWaveDialog(const TTrackbounceToWaveDialog&) = delete;
    TTrackbounceToWaveDialog& operator=(const TTrackbounceToWaveDialog&) = delete;

    QString TrackbounceFile;
    int32_t MergeDataMethod = tbmCreateNewFile;
    bool EnableLastBitEncoding = false;
    bool CloseWaveFileAfterwards = false;

    // True when the dialog closed with OK (the export ran to its end).
    bool Execute();

private:
    TTrackbounceDialogHooks Hooks;
};

// The window "WAVE-export...".
class TForm_TrackbounceToWave_Dialog : public TFormKTRDialog {
    Q_OBJECT
public:
    TForm_TrackbounceToWave_Dialog(const TTrackbounceDialogHooks& Hooks, int64_t AreaStart, int64_t AreaStop,
                                   QWidget* Parent = nullptr);
    ~TForm_TrackbounceToWave_Dialog() override;

    // Checks the name and offers what it allows; shows it in the edit and
    // the file dialog.
    void SetWaveFileName(const QString& FileName);
    // Checks that method (append and overwrite only while enabled, else
    // "Create new file / Rewrite file") and unchecks the others; nullptr
    // unchecks all three.
    void SetMethod(QRadioButton* Button);
    // The name in the file dialog (what the run writes to).
    QString WaveFileName() const;

    bool MoveDialogToCursor() const override { return false; }
    bool NoSizeRestoring() const override { return true; }
    int ShowModal() override;

    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* Edit_WaveFile = nullptr;
    QPushButton* Button_BrowseWaveFile = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* RadioButton_CreateNewFile = nullptr;
    QRadioButton* RadioButton_OverwriteWaveData = nullptr;
    QRadioButton* RadioButton_AppendToWaveFile = nullptr;
    QWidget* Panel1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QLabel* Label_FromPos = nullptr;
    QLabel* Label_ToPos = nullptr;
    QLabel* Label_Length = nullptr;
    QGroupBox* GroupBox6 = nullptr;
    QCheckBox* CheckBox_EnableLastBitEncoding = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* Button_CANCEL = nullptr;
    QPushButton* Button_OK = nullptr;
    QCheckBox* CheckBox_CloseFileAfterwards = nullptr;
    std::unique_ptr<TZRLOpenDialog> WaveFileDialog;

    // An export is running from the OK button.
    bool Running() const { return FRunning; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Closing the window during an export breaks the export off; the window
    // stays until it returned.
    bool FormClose() override;
    // ESC during an export asks whether to cancel it.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void FormCreate();
    void CenterOnScreen();
    void Button_BrowseWaveFileClick();
    void Edit_WaveFileExit();
    void RadioButton_ChangeMethodClick(QRadioButton* Button);
    void Button_OKClick();
    // During an export: asks whether to cancel it; else closes the dialog.
    void Button_CANCELClick();

    TTrackbounceDialogHooks Hooks;
    int64_t FAreaStart = 0;
    int64_t FAreaStop = 0;
    bool FRunning = false;
    // Taken by the running export: ESC (asks first) and a break (none).
    bool FEscPressed = false;
    bool FBreak = false;
};

} // namespace marlith
