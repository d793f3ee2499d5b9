#pragma once

// The soft-edge mask editor as a modal window for one side of one head.
// Closing with "Exit" keeps the edits; closing any other way puts every
// mask the editor saved back as it was when opened.

#include "multihead/forms/ZRL_BezierEditor_Frame.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QString>
#include <functional>

namespace marlith {

class TFrame_ZRL_SoftedgeMaskEditor;
class TZRL_SoftedgeMaskConfiguration;
struct TZRL_SingleAdapterPresentationConfiguration;

class TForm_ZRL_SoftedgeMask_Editor : public TForm_ZRL_BezierEditorBase {
    Q_OBJECT
public:
    explicit TForm_ZRL_SoftedgeMask_Editor(QWidget* Owner = nullptr);
    TFrame_ZRL_SoftedgeMaskEditor* Frame_ZRL_SoftedgeMaskEditor() const { return FFrame; }

private:
    TFrame_ZRL_SoftedgeMaskEditor* FFrame;
};

class TZRL_SoftedgeMaskEditorDialog {
public:
    // True exactly when the dialog was closed with "Exit".
    // SoftedgeMaskNameOUT gets the name of every mask the operator switches to.
    bool Execute(TZRL_SoftedgeMaskConfiguration* SoftedgeMaskConfiguration, QString& SoftedgeMaskNameOUT,
                 TZRL_SingleAdapterPresentationConfiguration* AssignedMultiheadHead, int32_t HeadID,
                 TZRL_ViewportSoftedgeArea SoftedgeArea, std::function<void(QObject*)> OnNameChangeEvent);
};

// The program's one soft-edge mask editor dialog.
TZRL_SoftedgeMaskEditorDialog& SoftedgeMaskEditorDialog();

// Edits a mask in the dialog, then hands its blend texture back to the
// renderer (the next frame makes it again from the edited curve). True
// when the operator closed with "Exit".
bool ZRL_SoftedgeMaskConfiguration_Edit(TZRL_SoftedgeMaskConfiguration& Mask, QString& SoftedgeMaskName,
                                        TZRL_SingleAdapterPresentationConfiguration* AssignedMultiheadHead,
                                        int32_t HeadID, TZRL_ViewportSoftedgeArea SoftedgeArea,
                                        std::function<void(QObject*)> OnNameChangeEvent);

} // namespace marlith
