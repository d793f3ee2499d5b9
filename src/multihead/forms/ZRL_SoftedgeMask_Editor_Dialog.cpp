/*
 * Runs the mask editor window modally and turns the way it closed into a bool. The free function
 * goes through the shared dialog object, whose Execute builds a new window for each call, hands
 * its frame the mask, head and side, and blocks until it closes. Unless the result is mrOk, the
 * frame puts the masks back before the window is deleted.
 */
#include "multihead/forms/ZRL_SoftedgeMask_Editor_Dialog.h"

#include "multihead/ZRL_SoftedgeMask.h"
#include "multihead/forms/ZRL_SoftedgeMask_Editor_Frame.h"
#include "ui/forms/controls/ZRL_TransparentPanel.h"

#include <exception>

namespace marlith {

TForm_ZRL_SoftedgeMask_Editor::TForm_ZRL_SoftedgeMask_Editor(QWidget* Owner)
    : TForm_ZRL_BezierEditorBase(QStringLiteral("Form_ZRL_SoftedgeMask_Editor"), Owner) {
    setWindowTitle(QStringLiteral("Softedge mask editor"));
    FFrame = new TFrame_ZRL_SoftedgeMaskEditor(this);
    // The base class reaches the same frame through this pointer; the window owns it as its
    // central widget.
    FEditorFrame = FFrame;
    setCentralWidget(FFrame);
    resize(994, 787);
    connect(FFrame, &TFrame_ZRL_SoftedgeMaskEditor::ExitClicked, this, [this] { SetModalResult(mrOk); });
}

bool TZRL_SoftedgeMaskEditorDialog::Execute(
    TZRL_SoftedgeMaskConfiguration* SoftedgeMaskConfiguration, QString& SoftedgeMaskNameOUT,
    TZRL_SingleAdapterPresentationConfiguration* AssignedMultiheadHead, int32_t HeadID,
    TZRL_ViewportSoftedgeArea SoftedgeArea, std::function<void(QObject*)> OnNameChangeEvent) {
    if (!SoftedgeMaskConfiguration)
        return false;
    // Declared outside the try so the delete below also runs after a caught exception; it is still
    // null if construction threw, which delete accepts.
    TForm_ZRL_SoftedgeMask_Editor* form = nullptr;
    bool ok = false;
    try {
        form = new TForm_ZRL_SoftedgeMask_Editor(ZRL_EditorDialogOwner());
        TFrame_ZRL_SoftedgeMaskEditor* frame = form->Frame_ZRL_SoftedgeMaskEditor();
        frame->SetAssignedSoftedgeMaskConfiguration(SoftedgeMaskConfiguration);
        frame->SetAssignedMultiheadHead(AssignedMultiheadHead);
        frame->SetAssignedHeadID(HeadID);
        frame->SetAssignedSoftedgeArea(SoftedgeArea);
        // The frame keeps the address of the caller's string, so that string must outlive the
        // modal run.
        frame->SoftedgeMaskNameOUT = &SoftedgeMaskNameOUT;
        frame->SoftedgeMaskNameChangeEvent = std::move(OnNameChangeEvent);
        ok = form->ShowModal() == mrOk;
        if (!ok)
            frame->RestoreOriginals();
    } catch (const std::exception&) {
        // The caller sees a failure as false, just like a cancel.
        ok = false;
    }
    delete form;
    return ok;
}

TZRL_SoftedgeMaskEditorDialog& SoftedgeMaskEditorDialog() {
    static TZRL_SoftedgeMaskEditorDialog Dialog;
    return Dialog;
}

bool ZRL_SoftedgeMaskConfiguration_Edit(TZRL_SoftedgeMaskConfiguration& Mask, QString& SoftedgeMaskName,
                                        TZRL_SingleAdapterPresentationConfiguration* AssignedMultiheadHead,
                                        int32_t HeadID, TZRL_ViewportSoftedgeArea SoftedgeArea,
                                        std::function<void(QObject*)> OnNameChangeEvent) {
    const bool result = SoftedgeMaskEditorDialog().Execute(&Mask, SoftedgeMaskName, AssignedMultiheadHead, HeadID,
                                                           SoftedgeArea, std::move(OnNameChangeEvent));
    // Done after a cancel too, because restoring can also change the curve.
    Mask.ReleaseSoftedgeMaskTexture();
    return result;
}

} // namespace marlith
