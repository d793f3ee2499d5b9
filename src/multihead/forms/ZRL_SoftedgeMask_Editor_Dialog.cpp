#include "multihead/forms/ZRL_SoftedgeMask_Editor_Dialog.h"

#include "multihead/ZRL_SoftedgeMask.h"
#include "multihead/forms/ZRL_SoftedgeMask_Editor_Frame.h"
#include "ui/forms/controls/ZRL_TransparentPanel.h"

#include <QApplication>
#include <QWheelEvent>
#include <exception>

namespace marlith {

TForm_ZRL_SoftedgeMask_Editor::TForm_ZRL_SoftedgeMask_Editor(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_ZRL_SoftedgeMask_Editor"), Owner) {
    setWindowTitle(QStringLiteral("Softedge mask editor"));
    FFrame = new TFrame_ZRL_SoftedgeMaskEditor(this);
    setCentralWidget(FFrame);
    resize(994, 787);
    connect(FFrame, &TFrame_ZRL_SoftedgeMaskEditor::ExitClicked, this, [this] { SetModalResult(mrOk); });
}

void TForm_ZRL_SoftedgeMask_Editor::wheelEvent(QWheelEvent* Event) {
    bool handled = false;
    if (FFrame)
        FFrame->FrameMouseWheel(Event->angleDelta().y(), handled);
    Event->setAccepted(handled);
}

void TForm_ZRL_SoftedgeMask_Editor::IdleAction(int64_t IdleTime) {
    TFormKTRDialog::IdleAction(IdleTime);
    if (isVisible() && FFrame && FFrame->Tag != 1) {
        FFrame->Tag = 1;
        FFrame->Paint();
    }
}

bool TZRL_SoftedgeMaskEditorDialog::Execute(
    TZRL_SoftedgeMaskConfiguration* SoftedgeMaskConfiguration, QString& SoftedgeMaskNameOUT,
    TZRL_SingleAdapterPresentationConfiguration* AssignedMultiheadHead, int32_t HeadID,
    TZRL_ViewportSoftedgeArea SoftedgeArea, std::function<void(QObject*)> OnNameChangeEvent) {
    if (!SoftedgeMaskConfiguration)
        return false;
    TForm_ZRL_SoftedgeMask_Editor* form = nullptr;
    bool ok = false;
    try {
        QWidget* owner = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("MainForm"))
                owner = w;
        form = new TForm_ZRL_SoftedgeMask_Editor(owner);
        TFrame_ZRL_SoftedgeMaskEditor* frame = form->Frame_ZRL_SoftedgeMaskEditor();
        frame->SetAssignedSoftedgeMaskConfiguration(SoftedgeMaskConfiguration);
        frame->SetAssignedMultiheadHead(AssignedMultiheadHead);
        frame->SetAssignedHeadID(HeadID);
        frame->SetAssignedSoftedgeArea(SoftedgeArea);
        frame->SoftedgeMaskNameOUT = &SoftedgeMaskNameOUT;
        frame->SoftedgeMaskNameChangeEvent = std::move(OnNameChangeEvent);
        ok = form->ShowModal() == mrOk;
        if (!ok)
            frame->RestoreOriginals();
    } catch (const std::exception&) {
        ok = false;
    }
    delete form;
    return ok;
}

TZRL_SoftedgeMaskEditorDialog& SoftedgeMaskEditorDialog() {
    static TZRL_SoftedgeMaskEditorDialog Dialog;
    return Dialog;
}

} // namespace marlith
