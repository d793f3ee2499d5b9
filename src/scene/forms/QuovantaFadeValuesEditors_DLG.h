#pragma once

// The fade-values editors of the scene tracks: the editor of every Quovanta
// set-value command without an editor of its own (its channel,
// interpolation, factor and curve reach the other selected Quovanta
// fade-value commands, its values those of the same class; RGB colour
// commands get the colour swatch), and the scene fade-parameters editor,
// which is that editor under its own caption.

#include "editors/forms/CustomSubTrackCommandEditor_DLG.h"

namespace marlith {

class TQuovantaFadeValuesCommandEditor : public TCustomSubtrackFadeValuesCommandEditor {
public:
    TCommandClass SelectedFadeValuesClass() const override;
    bool IsColorFadeCommand(TCustomCommand* C) const override;
    // A light-fade value of an object whose effect describes it shows the
    // effect's description; every other value the plain captions.
    void ValueCaptions(TCustomSubTrackFadeValuesCommand* C, int32_t Index, QString& ValueCaption,
                       QString& ViewerCaption) const override;
};

class TQuovantaSceneFadeParametersCommandEditor : public TQuovantaFadeValuesCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
};

void Initialize_QuovantaFadeValuesEditors_DLG();
void Finalize_QuovantaFadeValuesEditors_DLG();

} // namespace marlith
