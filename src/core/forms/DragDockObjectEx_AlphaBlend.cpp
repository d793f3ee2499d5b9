#include "core/forms/DragDockObjectEx_AlphaBlend.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <atomic>

namespace marlith {

namespace {
std::atomic<const TDockSiteSource*> DragDockSites{nullptr};
}

void SetDockSiteSource(const TDockSiteSource* Source) {
    DragDockSites.store(Source);
}

const TDockSiteSource* DockSiteSource() {
    return DragDockSites.load();
}

TDragDockObjectEx_AlphaBlend::TDragDockObjectEx_AlphaBlend(QWidget* Form, const QString& Caption,
                                                           const QPoint& Cursor)
    : FPOriginalForm(Form), FCaption(Caption) {
    // The drag starts floating, with the window's own rectangle.
    FDockRect = Form->frameGeometry();
    // A docked window (one with a parent) measures from its parent's corner.
    const QPoint reference = Form->isWindow() ? Form->frameGeometry().topLeft()
                                              : Form->parentWidget()->mapToGlobal(QPoint(0, 0));
    FMouseToTopLeftOfFormOffset = Cursor - reference;
    // Never activated, click-through, always on top.
    FForm = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                                                   Qt::WindowDoesNotAcceptFocus | Qt::FramelessWindowHint);
    FForm->setObjectName(QStringLiteral("ToolsDragFrame"));
    FForm->setWindowTitle(FCaption + QStringLiteral(" (@Tools drag)"));
    FForm->setAttribute(Qt::WA_ShowWithoutActivating);
    FForm->setAttribute(Qt::WA_TransparentForMouseEvents);
    FForm->setFocusPolicy(Qt::NoFocus);
    FForm->setWindowOpacity(AlphaBlendValue / 255.0);
    // The frame draws its caption and a single border itself, so that its
    // bounds are exactly the rectangle it stands for.
    FForm->setStyleSheet(QStringLiteral("#ToolsDragFrame { border: 1px solid palette(dark); }"));
    auto* layout = new QVBoxLayout(FForm.get());
    layout->setContentsMargins(4, 2, 4, 2);
    // The caption never widens the frame beyond the dock rectangle.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    auto* caption = new QLabel(FForm->windowTitle(), FForm.get());
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    caption->setMinimumWidth(0);
    layout->addWidget(caption, 0, Qt::AlignTop);
}

TDragDockObjectEx_AlphaBlend::~TDragDockObjectEx_AlphaBlend() = default;

std::unique_ptr<TDragDockObjectEx_AlphaBlend> TDragDockObjectEx_AlphaBlend::StartFormDock(QObject* Sender,
                                                                                          const QPoint& Cursor) {
    // A form docked as a page of another window is still a form.
    auto* form = qobject_cast<QWidget*>(Sender);
    if (!form || !(form->isWindow() || form->inherits("QMainWindow")))
        return nullptr;
    return std::make_unique<TDragDockObjectEx_AlphaBlend>(form, form->windowTitle(), Cursor);
}

void TDragDockObjectEx_AlphaBlend::DragMove(const QPoint& Cursor) {
    QRect rect;
    QObject* target = nullptr;
    if (const TDockSiteSource* sites = DockSiteSource())
        target = sites->DockTargetAt(Cursor, rect);
    FDragTarget = target;
    if (target)
        FDockRect = rect;
    else if (FPOriginalForm)
        FDockRect.setSize(FPOriginalForm->frameGeometry().size());
    DrawDragDockImage(Cursor);
}

void TDragDockObjectEx_AlphaBlend::DrawDragDockImage(const QPoint& Cursor) {
    if (!FDragTarget) {
        // Floating: the frame's corner keeps the grab offset to the cursor.
        const QPoint p = Cursor - FMouseToTopLeftOfFormOffset;
        FForm->setGeometry(QRect(p, FDockRect.size()));
        mDragTarget = nullptr;
    } else if (FDragTarget != mDragTarget || FForm->geometry() != FDockRect) {
        mDragTarget = FDragTarget;
        FForm->setGeometry(FDockRect);
    }
    if (!FForm->isVisible()) {
        FForm->show();
        FForm->update();
    }
}

QRect TDragDockObjectEx_AlphaBlend::EndDrag() {
    // A floating drop lands where the frame was shown.
    if (!FDragTarget && FForm->isVisible())
        FDockRect = FForm->geometry();
    FForm->hide();
    return FDockRect;
}

} // namespace marlith
