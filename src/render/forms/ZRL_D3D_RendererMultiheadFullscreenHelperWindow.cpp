/*
 * Turns mouse input on a frameless window into calls on the assigned renderer. A press only
 * records or cancels a left drag in LeftMouseButtonDown; the release acts on it, either by
 * restoring the cursor and resetting the input controllers or, for the right button, by flipping
 * the transport state.
 */
#include "render/forms/ZRL_D3D_RendererMultiheadFullscreenHelperWindow.h"

#include "render/devices/ZRL_D3D_Renderer.h"

#include <QApplication>
#include <QMouseEvent>

namespace marlith {

TZRL_D3D_RendererMultiheadFullscreenHelperWindow::TZRL_D3D_RendererMultiheadFullscreenHelperWindow(
    TZRL_D3D_Renderer* Assigned_Renderer, QWidget* Parent)
    : QWidget(Parent, Qt::FramelessWindowHint), FAssigned_Renderer(Assigned_Renderer) {
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
}

void TZRL_D3D_RendererMultiheadFullscreenHelperWindow::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        LeftMouseButtonDown = true;
    } else if (Event->button() == Qt::RightButton && (Event->buttons() & Qt::LeftButton)) {
        // A right press during a left drag ends the drag.
        LeftMouseButtonDown = false;
    }
    Event->accept();
}

void TZRL_D3D_RendererMultiheadFullscreenHelperWindow::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        // An override cursor counts as a drag too, so the cleaning up also runs when a right press
        // has already cleared the flag.
        if (LeftMouseButtonDown || QApplication::overrideCursor()) {
            LeftMouseButtonDown = false;
            // Qt keeps override cursors on a stack and one restore pops one entry, hence the loop
            // until none is left.
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
            unsetCursor();
            if (FAssigned_Renderer && FAssigned_Renderer->ResetAllInputControllersHook)
                FAssigned_Renderer->ResetAllInputControllersHook();
        }
        setToolTip(QString());
    } else if (Event->button() == Qt::RightButton && (Event->buttons() & Qt::LeftButton) && FAssigned_Renderer &&
               FAssigned_Renderer->SetTransportPlayingHook) {
        // Without TransportPlayingHook the state counts as stopped, so the toggle asks for play.
        const bool playing = FAssigned_Renderer->TransportPlayingHook && FAssigned_Renderer->TransportPlayingHook();
        FAssigned_Renderer->SetTransportPlayingHook(!playing);
    }
    Event->accept();
}

void TZRL_D3D_RendererMultiheadFullscreenHelperWindow::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton && FAssigned_Renderer)
        FAssigned_Renderer->HelperWindowDblClick();
    Event->accept();
}

} // namespace marlith

#include "moc_ZRL_D3D_RendererMultiheadFullscreenHelperWindow.cpp"
