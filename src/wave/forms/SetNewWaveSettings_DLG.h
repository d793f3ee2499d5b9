#pragma once

#include "ui/forms/Form_KTRDialog.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace marlith {

// The question for the format of a new wave file: channels and sample rate.
// A controller is made for each question; Execute shows the form modally.
class TSetNewWaveSettingsDialog {
public:
    TSetNewWaveSettingsDialog() = default;

    int Spuren() const { return FSpuren; }
    void SetSpuren(int Value) { FSpuren = Value; }
    int SampleRate() const { return FSampleRate; }
    void SetSampleRate(int Value) { FSampleRate = Value; }

    // True when the form was closed with OK; Spuren and SampleRate then hold
    // the choice.
    bool Execute();

private:
    int FSpuren = 0;
    int FSampleRate = 0;
};

// The form of the question ("new Wave-file properties"): a dialog of the
// window framework that stays on top, opens centred on the screen and has a
// fixed dialog border.
class TForm_SetNewWaveSettingsDialog : public TFormKTRDialog {
    Q_OBJECT
public:
    TForm_SetNewWaveSettingsDialog(int* ASpuren, int* ASampleRate, QWidget* Parent = nullptr);
    ~TForm_SetNewWaveSettingsDialog() override;

    // The selected item of each group (-1 none) and its text.
    int TracksItemIndex() const;
    int SamplerateItemIndex() const;
    void SetTracksItemIndex(int Index);
    void SetSamplerateItemIndex(int Index);
    QString SamplerateItemText(int Index) const;

    bool MoveDialogToCursor() const override { return false; }
    bool NoSizeRestoring() const override { return true; }
    int ShowModal() override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void CenterOnScreen();
    void OKBtnClick();

    int* pSpuren;
    int* pSampleRate;
    QGroupBox* RadioGroup_Tracks = nullptr;
    QGroupBox* RadioGroup_Samplerate = nullptr;
    QButtonGroup* TracksButtons = nullptr;
    QButtonGroup* SamplerateButtons = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

// The dialog transparency shared by all dialogs (0..255, 255 opaque); without
// a procedure the window framework's shared value (Transparency_Dialogs) is
// used.
using TDialogTransparencyProc = int (*)();
void SetNewWaveSettingsTransparencyProc(TDialogTransparencyProc Proc);

// Installs the question as the wave file model's new-file question.
void Initialize_SetNewWaveSettings_DLG();
void Finalize_SetNewWaveSettings_DLG();

} // namespace marlith
