/*
 * Runs the warp editor as a modal window around one editor frame and settles what happens to the
 * edits when it closes. ZRL_WarpConfiguration_Edit is the way in: it sets the preview brightness,
 * hands the work to the shared dialog object and releases the warp's render meshes afterwards.
 * Execute builds a new window for each opening, fills its frame, waits for the operator and rolls
 * the saved warps back unless the result is mrOk. Only the window rectangle lives on between two
 * openings.
 */
#include "multihead/forms/ZRL_Warp_Editor_Dialog.h"

#include "multihead/ZRL_Multihead_Renderer.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "multihead/forms/ZRL_Warp_Editor_Frame.h"

#include <exception>

namespace marlith {

// The frame reports its Exit button by a signal, which becomes the modal result mrOk; that value
// is what Execute later tells apart from every other way of closing.
TForm_ZRL_Warp_Editor::TForm_ZRL_Warp_Editor(QWidget* Owner)
    : TForm_ZRL_BezierEditorBase(QStringLiteral("Form_ZRL_Warp_Editor"), Owner) {
    setWindowTitle(QStringLiteral("Warp editor"));
    QFont f(QStringLiteral("MS Shell Dlg 2"));
    f.setPixelSize(11);
    setFont(f);
    FFrame = new TFrame_ZRL_WarpEditor(this);
    // The base window gets the same frame through its own pointer, so FFrame and FEditorFrame must
    // go on naming one object.
    FEditorFrame = FFrame;
    FFrame->setMinimumSize(797, 572);
    setCentralWidget(FFrame);
    // The preview fills what the settings column leaves: at this size it
    // shows a 16:9 head landscape, as it is, and the column whole.
    resize(1700, 760);
    connect(FFrame, &TFrame_ZRL_WarpEditor::ExitClicked, this, [this] { SetModalResult(mrOk); });
}

// Any mode that is not one of the four sides, including a value added later, falls to the plain
// title.
QString WarpEditorCaption(TZRL_WarpEditorEditingMode Mode) {
    switch (Mode) {
    case weemSoftedgeWarp_Left:
        return QStringLiteral("Softedge-warp editor (LEFT side)");
    case weemSoftedgeWarp_Right:
        return QStringLiteral("Softedge-warp editor (RIGHT side)");
    case weemSoftedgeWarp_Top:
        return QStringLiteral("Softedge-warp editor (TOP side)");
    case weemSoftedgeWarp_Bottom:
        return QStringLiteral("Softedge-warp editor (BOTTOM side)");
    default:
        return QStringLiteral("Warp editor");
    }
}

bool TZRL_WarpEditorDialog::Execute(TZRL_WarpConfiguration* WarpConfiguration, QString& WarpNameOUT,
                                    TZRL_SingleAdapterPresentationConfiguration* AssignedMultiheadHead,
                                    int32_t HeadID, std::function<void(QObject*)> OnNameChangeEvent,
                                    bool EditorRequestsHeadContent, TZRL_WarpEditorEditingMode Editor_Mode) {
    // Without a warp no window is opened, and the answer is the same false as for a cancelled
    // edit.
    if (!WarpConfiguration)
        return false;
    TForm_ZRL_Warp_Editor* form = nullptr;
    bool ok = false;
    try {
        form = new TForm_ZRL_Warp_Editor(ZRL_EditorDialogOwner());
        // A default QRect has left 0 and right -1, so the first opening skips this and keeps the
        // size set by the constructor.
        if (mBoundsRect.right() > mBoundsRect.left())
            form->setGeometry(mBoundsRect);
        form->setWindowTitle(WarpEditorCaption(Editor_Mode));
        TFrame_ZRL_WarpEditor* frame = form->Frame_ZRL_WarpEditor();
        frame->SetAssignedWarpConfiguration(WarpConfiguration);
        frame->SetAssignedMultiheadHead(AssignedMultiheadHead);
        frame->SetAssignedHeadID(HeadID);
        // The frame keeps a bare pointer to the caller's string, which therefore has to live until
        // the form is deleted below.
        frame->WarpNameOUT = &WarpNameOUT;
        frame->WarpNameChangeEvent = std::move(OnNameChangeEvent);
        WarpConfiguration->Editor_ContentUpdateRequested = EditorRequestsHeadContent;
        WarpConfiguration->Editor_Mode = Editor_Mode;
        ok = form->ShowModal() == mrOk;
        // Any other way out puts the saved warps back as they were.
        if (!ok)
            frame->RestoreOriginals();
        // The rectangle is kept after a cancel too, but not when an exception left the block
        // earlier.
        mBoundsRect = form->geometry();
    } catch (const std::exception&) {
        ok = false;
    }
    // Reached on both paths; if the constructor threw, form is still null and the delete does
    // nothing.
    delete form;
    return ok;
}

TZRL_WarpEditorDialog& WarpEditorDialog() {
    static TZRL_WarpEditorDialog Dialog;
    return Dialog;
}

bool ZRL_WarpConfiguration_Edit(TZRL_WarpConfiguration& Warp, QString& WarpName,
                                TZRL_SingleAdapterPresentationConfiguration* Assigned_SingleAdapterPresentationConfiguration,
                                int32_t HeadID, std::function<void(QObject*)> WarpNameChangeEvent,
                                bool EditorRequestsHeadContent, TZRL_WarpEditorEditingMode Editor_Mode) {
    // Set before the dialog opens, because the frame fills its brightness slider from this value:
    // 0.3 shows as 30.
    if (!EditorRequestsHeadContent)
        Warp.Editor_ScreenBrightness = 0.3f;
    const bool result =
        WarpEditorDialog().Execute(&Warp, WarpName, Assigned_SingleAdapterPresentationConfiguration, HeadID,
                                   std::move(WarpNameChangeEvent), EditorRequestsHeadContent, Editor_Mode);
    // The editor's meshes (and the output's, rebuilt on the next frame) go.
    TZRL_WarpConfiguration_Manager* manager = Warp.Assigned_Manager();
    // A warp without a manager, or a manager without a renderer, leaves null here and the mesh
    // release is skipped.
    TZRL_MultiheadRenderer* renderer = manager ? manager->Assigned_Renderer() : nullptr;
    auto* source = renderer && renderer->D3D_Renderer()
                       ? dynamic_cast<TZRL_Multihead_WarpSource*>(renderer->D3D_Renderer()->WarpAndMaskSource)
                       : nullptr;
    if (source)
        source->ViewOf(Warp).ResetDelete();
    return result;
}

} // namespace marlith
