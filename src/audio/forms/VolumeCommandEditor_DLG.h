/*
 * The form holds the working volumes and its controls, while the editor class carries them between
 * form and command. Both are public on the form because the editor reads and writes them directly,
 * as does the wave reference editor, whose form is derived from this one. The display method is
 * virtual, so a step or fader move in a derived form redraws that form's own controls too.
 */
#pragma once

// The editor of the wave track's volume points: the left and right volume
// (0..1024) as dB texts, spin buttons and track bars, optionally moved
// together.

#include "editors/forms/CustomCommandEditor_DLG.h"

class QLabel;
class QSlider;
class QToolButton;

namespace marlith {

class TForm_VolumeCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT
public:
    explicit TForm_VolumeCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;

    void Edit_VolumeLExit();
    void Edit_VolumeRExit();
    void SpinButton_VolumeLDownClick() { Step(true, -1); }
    void SpinButton_VolumeLUpClick() { Step(true, 1); }
    void SpinButton_VolumeRDownClick() { Step(false, -1); }
    void SpinButton_VolumeRUpClick() { Step(false, 1); }
    void TrackBar_VolumeLChange();
    void TrackBar_VolumeRChange();

    QWidget* TabSheet_Parameters = nullptr;
    QLineEdit* Edit_VolumeL = nullptr;
    QLineEdit* Edit_VolumeR = nullptr;
    QWidget* SpinButton_VolumeL = nullptr;
    QWidget* SpinButton_VolumeR = nullptr;
    QSlider* TrackBar_VolumeL = nullptr;
    QSlider* TrackBar_VolumeR = nullptr;
    QCheckBox* CheckBox_VolumeLR = nullptr;
    QCheckBox* CheckBox_Selected_VLeft = nullptr;
    QCheckBox* CheckBox_Selected_VRight = nullptr;

    // Working values, not yet the command's. They can leave the range for a moment after a step,
    // until Alles_Anzeigen clamps them.
    int32_t VolumeL = 0;
    int32_t VolumeR = 0;

private:
    void ReadVolumeText(bool Left);
    void Step(bool Left, int Delta);
    void TrackBarChange(bool Left);
    // True while Alles_Anzeigen writes the controls; TrackBarChange then returns at once.
    bool FShowing = false;
};

class TVolumeCommandEditor : public TCustomCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

void Initialize_VolumeCommandEditor_DLG();
void Finalize_VolumeCommandEditor_DLG();

} // namespace marlith
