#pragma once

// "Select heads to show": how many heads the renderer outputs (0 = all heads
// of the current preset) and which head of the current preset each output
// position shows. Nothing reaches the preset manager before OK.

#include "ui/forms/Form_KTRDialog.h"

#include <vector>

class QPushButton;
class QScrollArea;
class QSpinBox;
class QWidget;

namespace marlith {

class TFrame_RenderMultihead_SelectHeadToShow;
class TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;

class TForm_RenderMultihead_HeadsToShow : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_RenderMultihead_HeadsToShow(QWidget* Owner = nullptr);
    ~TForm_RenderMultihead_HeadsToShow() override;

    // Shows the manager's stored list (creates the selectors).
    void Assign(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Manager);
    // Stores the selectors' heads into the manager and raises its change tag.
    void StoreResult();

    const std::vector<TFrame_RenderMultihead_SelectHeadToShow*>& HeadsToShow() const { return FHeadsToShow; }

    QSpinBox* SpinEdit_NumHeads = nullptr;
    QScrollArea* ScrollBox_Heads = nullptr;
    QWidget* Panel_Heads = nullptr;
    QPushButton* Button_OK = nullptr;

private:
    void SpinEdit_NumHeadsChange();

    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* FPresetManager = nullptr; // not owned
    std::vector<TFrame_RenderMultihead_SelectHeadToShow*> FHeadsToShow;
};

class TRenderMultihead_HeadsToShow_Dialog {
public:
    // True when the operator confirmed with OK and the list was stored.
    bool Execute(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* PresetManager);
};

// The preset manager's hook: runs the dialog for Manager.
bool RenderMultihead_ExecuteHeadsToShowDialog(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager& Manager);

} // namespace marlith
