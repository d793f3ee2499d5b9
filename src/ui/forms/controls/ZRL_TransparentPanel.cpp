#include "ui/forms/controls/ZRL_TransparentPanel.h"

#include "ui/ZRLSysColorHooks.h"
#include "ui/forms/controls/ControlPaint.h"

#include <QPainter>
#include <QSplitterHandle>

namespace marlith {

namespace {

class TZRL_TransparentSplitterHandle : public QSplitterHandle {
public:
    TZRL_TransparentSplitterHandle(Qt::Orientation Orientation, TZRL_TransparentSplitter* Parent)
        : QSplitterHandle(Orientation, Parent), FOwner(Parent) {}

protected:
    void paintEvent(QPaintEvent* Event) override {
        QSplitterHandle::paintEvent(Event);
        QPainter p(this);
        if (FOwner && FOwner->Border()) {
            p.setPen(QColorOfTColor(SystemColor(COLOR_BTNSHADOW)));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        if (FOwner && FOwner->OnPaint)
            FOwner->OnPaint(this, p);
    }

private:
    TZRL_TransparentSplitter* FOwner;
};

} // namespace

TZRL_TransparentPanel::TZRL_TransparentPanel(QWidget* Parent) : QFrame(Parent) {
    setAutoFillBackground(true);
}

TZRL_TransparentPanel::~TZRL_TransparentPanel() = default;

void TZRL_TransparentPanel::SetIgnore_WM_ERASEBKGND(bool Value) {
    FIgnore_WM_ERASEBKGND = Value;
    setAutoFillBackground(!Value);
    update();
}

void TZRL_TransparentPanel::SetBorder(bool Value) {
    Fborder = Value;
    if (isVisible())
        update();
}

TZRL_TransparentScrollBox::TZRL_TransparentScrollBox(QWidget* Parent) : QScrollArea(Parent) {}

TZRL_TransparentScrollBox::~TZRL_TransparentScrollBox() = default;

TZRL_TransparentSplitter::TZRL_TransparentSplitter(Qt::Orientation Orientation, QWidget* Parent)
    : QSplitter(Orientation, Parent) {}

TZRL_TransparentSplitter::~TZRL_TransparentSplitter() = default;

void TZRL_TransparentSplitter::SetBorder(bool Value) {
    Fborder = Value;
    for (int i = 0; i < count(); ++i)
        if (QSplitterHandle* h = handle(i))
            h->update();
}

QSplitterHandle* TZRL_TransparentSplitter::createHandle() {
    return new TZRL_TransparentSplitterHandle(orientation(), this);
}

} // namespace marlith

#include "moc_ZRL_TransparentPanel.cpp"
