#include "ui/forms/Form_KTR.h"

#include "ui/WindowFramework.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

namespace marlith {

TFormKTR::TFormKTR(const QString& Name, QWidget* Owner, Qt::WindowFlags Flags)
    : TFormKTRBaseClass(Name, Owner, Flags) {
    OldBoundsRect = geometry();
    SetAcceptOLEDragDrop(true);
}

TFormKTR::~TFormKTR() {
    if (!FormWillBeClosed_Called)
        TFormKTR::FormWillBeClosed();
}

void TFormKTR::FormWillBeClosed() {
    FormWillBeClosed_Called = true;
    DisableShadow();
}

TMonitorList TFormKTR::Monitors() const {
    return FTestMonitors.empty() ? CurrentMonitors() : FTestMonitors;
}

QRect TFormKTR::GetMaximizeRect(const QRect& Rect, bool UseGivenRect, bool WholeDesktop) const {
    const bool desktop = WholeDesktop || !isVisible() || (windowState() & Qt::WindowMinimized);
    return marlith::GetMaximizeRect(Monitors(), UseGivenRect ? Rect : geometry(), desktop,
                                    FAllowMonitorRectMaximum);
}

void TFormKTR::SetUseDesktopRect(bool Value) {
    if (Value == FUseDesktopRect)
        return;
    FUseDesktopRect = Value;
    NeedsCheckBoundsRect = true;
}

void TFormKTR::SetUseFitClientRectToDesktopRect(bool Value) {
    if (Value == FUseFitClientRectToDesktopRect)
        return;
    FUseFitClientRectToDesktopRect = Value;
    QueueFramelessUpdate();
}

void TFormKTR::changeEvent(QEvent* Event) {
    TFormKTRBaseClass::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange)
        QueueFramelessUpdate();
}

void TFormKTR::QueueFramelessUpdate() {
    if (FIsRenderedWindow || !isWindow() || FFramelessUpdateQueued)
        return;
    FFramelessUpdateQueued = true;
    QTimer::singleShot(0, this, [this] {
        FFramelessUpdateQueued = false;
        UpdateFramelessWhileMaximized();
    });
}

void TFormKTR::UpdateFramelessWhileMaximized() {
    const Qt::WindowStates state = windowState();
    const bool wanted = FUseFitClientRectToDesktopRect && (state & Qt::WindowMaximized) &&
                        !(state & (Qt::WindowFullScreen | Qt::WindowMinimized));
    if (wanted == FFramelessWhileMaximized)
        return;
    // A window without a frame of its own is left as it is.
    if (wanted && (windowFlags() & Qt::FramelessWindowHint))
        return;
    FFramelessWhileMaximized = wanted;
    const bool visible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, wanted);
    setWindowState(state);
    if (visible)
        show();
}

void TFormKTR::SetDontEraseBackground(bool Value) {
    if (Value == FDontEraseBackground)
        return;
    FDontEraseBackground = Value;
    setAttribute(Qt::WA_OpaquePaintEvent, Value);
    if (!Value)
        update();
}

void TFormKTR::NoteBoundsChanged() {
    if (FInBoundsCheck || ProgramNotReady())
        return;
    if (isWindow() && ApplicationActive.load() && !(windowState() & Qt::WindowMinimized)) {
        NeedsCheckBoundsRect = true;
        uint8_t none = 0;
        WindowManagerRequest.compare_exchange_strong(none, 1);
        OldBoundsRect = geometry();
    }
}

void TFormKTR::moveEvent(QMoveEvent* Event) {
    TFormKTRBaseClass::moveEvent(Event);
    NoteBoundsChanged();
}

void TFormKTR::resizeEvent(QResizeEvent* Event) {
    TFormKTRBaseClass::resizeEvent(Event);
    NoteBoundsChanged();
}

void TFormKTR::keyPressEvent(QKeyEvent* Event) {
    // Keys with Alt belong to the main editor window's menus and actions.
    TFormKTRBaseClass* main = MainEditorWindow();
    if ((Event->modifiers() & Qt::AltModifier) && main && main != this) {
        QKeyEvent copy(Event->type(), Event->key(), Event->modifiers(), Event->text(), Event->isAutoRepeat(),
                       ushort(Event->count()));
        QCoreApplication::sendEvent(main, &copy);
        if (copy.isAccepted())
            return;
    }
    TFormKTRBaseClass::keyPressEvent(Event);
}

bool TFormKTR::FormCloseQuery() {
    if (SessionEnding.load() || CloseWithoutConfirmation.load() || CloseQueryAccepted.load())
        return true;
    if (!IsBusy() && !ProgramNotReady() && MainEditorWindow() && MainEditorWindow() != this) {
        FIsHiddenByWindowManager = true;
        hide();
    }
    return false;
}

void TFormKTR::closeEvent(QCloseEvent* Event) {
    if (FormCloseQuery())
        Event->accept();
    else
        Event->ignore();
}

void TFormKTR::IdleAction(int64_t IdleTime) {
    TFormKTRBaseClass::IdleAction(IdleTime);
    try {
        if (IdleTime - FNextIdleTime < 500)
            return;
        FNextIdleTime = IdleTime;
        if (!isVisible() || ProgramNotReady())
            return;
        if (NeedsAutoSetTabOrder()) {
            SortTabOrderByPosition(this);
            SetNeedsAutoSetTabOrder(false);
        }
        if (!isWindow() || !NeedsCheckBoundsRect || (QGuiApplication::mouseButtons() & Qt::LeftButton))
            return;
        NeedsCheckBoundsRect = false;
        const QRect area = GetMaximizeRect(QRect(), false, FUseDesktopRect);
        if (area.isEmpty())
            return;
        FInBoundsCheck = true;
        if (windowState() & Qt::WindowMaximized) {
            if (FUseDesktopRect && geometry() != area) {
                IsFirstTimeMaximized = false;
                setGeometry(area);
                show();
            }
        } else {
            QRect r = FitRectIntoArea(geometry(), area);
            if (windowState() == Qt::WindowNoState && !FIsRenderedWindow)
                AdjustWindowRectHook(r, QRect(r));
            if (r != geometry())
                setGeometry(r);
        }
        FInBoundsCheck = false;
        OldBoundsRect = geometry();
    } catch (const std::exception& e) {
        FInBoundsCheck = false;
        WindowManagerLog(QStringLiteral("TFormKTR.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace marlith

#include "moc_Form_KTR.cpp"
