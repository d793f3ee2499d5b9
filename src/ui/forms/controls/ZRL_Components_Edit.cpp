#include "ui/forms/controls/ZRL_Components_Edit.h"

#include "core/forms/Globale_Definitionen_Widgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace marlith {

TMouseUpDownEdit::TMouseUpDownEdit(QWidget* Parent)
    : TMouseUpDownEdit_Base(Parent), FDrag(MouseUpDownEditStepsPixelForFont(QFontInfo(font()).pointSizeF())) {
    OnEnter = [this](QObject*) { ContentsChanged = false; };
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

TMouseUpDownEdit::~TMouseUpDownEdit() = default;

void TMouseUpDownEdit::SetText(const QString& Value) {
    const bool focused = hasFocus();
    if (focused && DontUpdateTextIfFocused)
        return;
    if (text().compare(Value, Qt::CaseInsensitive) == 0)
        return;
    int caret = 0, selection = 0, oldLength = 0;
    if (focused) {
        caret = hasSelectedText() ? selectionStart() : cursorPosition();
        selection = int(selectedText().size());
        oldLength = int(text().size());
    }
    setText(Value);
    if (focused) {
        if (QApplication::activeWindow())
            setFocus();
        const int p = std::clamp(caret + int(Value.size()) - oldLength, 0, int(Value.size()));
        if (selection > 0)
            setSelection(p, selection);
        else
            setCursorPosition(p);
    }
}

void TMouseUpDownEdit::DefaultMouseUpDown(QObject* Sender, bool MovedUp) {
    if (auto* edit = qobject_cast<QLineEdit*>(Sender))
        SpinDigitAtCaret(edit, MovedUp ? +1 : -1, {}, true);
}

void TMouseUpDownEdit::Step(bool Up) {
    if (OnMouseUpDown)
        OnMouseUpDown(this, Up);
    else
        DefaultMouseUpDown(this, Up);
}

void TMouseUpDownEdit::ReportChange(bool Changed, const QString& OldText) {
    if (!MouseUpDownEditReportsChange(Changed, OldText, text()))
        return;
    ContentsChanged = true;
    setModified(true);
    if (OnChange)
        OnChange(this);
    repaint(); // the new digits show during a continuous drag
}

void TMouseUpDownEdit::focusInEvent(QFocusEvent* Event) {
    TMouseUpDownEdit_Base::focusInEvent(Event);
    const Qt::FocusReason reason = Event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return; // the window came back: the field was not entered
    // The field does not select its text when tabbed into.
    if (hasSelectedText())
        deselect();
    if (OnEnter)
        OnEnter(this);
}

void TMouseUpDownEdit::focusOutEvent(QFocusEvent* Event) {
    TMouseUpDownEdit_Base::focusOutEvent(Event);
    const Qt::FocusReason reason = Event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    if (OnExit)
        OnExit(this);
}

void TMouseUpDownEdit::keyPressEvent(QKeyEvent* Event) {
    const QString old = text();
    if (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down) {
        Step(Event->key() == Qt::Key_Up);
        Event->accept();
        ReportChange(text() != old, old);
        return;
    }
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        // Enter commits; it is never inserted. The window still sees it for
        // its default button.
        if (OnExit)
            OnExit(this);
        Event->ignore();
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        Event->ignore(); // the dialog's cancel; never typed into the field
        return;
    }
    const QString typed = Event->text();
    const bool isCharacter = !typed.isEmpty() && Event->key() != Qt::Key_Delete;
    if (isCharacter) {
        const QChar c = typed.at(0);
        if (!IsMouseUpDownEditChar(c)) {
            Event->accept(); // dropped
            return;
        }
        if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            QString t = text();
            int caret = cursorPosition();
            if (ApplyMouseUpDownEditSign(t, caret, c)) {
                SetText(t);
                setCursorPosition(caret);
            }
            Event->accept();
            ReportChange(text() != old, old);
            return;
        }
    }
    TMouseUpDownEdit_Base::keyPressEvent(Event);
}

void TMouseUpDownEdit::wheelEvent(QWheelEvent* Event) {
    if (!hasFocus()) {
        TMouseUpDownEdit_Base::wheelEvent(Event);
        return;
    }
    const QPoint delta = Event->angleDelta();
    Event->accept();
    if (delta.y() != 0) {
        const QString old = text();
        Step(delta.y() > 0);
        ReportChange(text() != old, old);
    } else if (delta.x() != 0) {
        // A tilt of the wheel moves the caret one character (choosing the
        // digit the next step changes); Qt counts a tilt to the right negative.
        const int key = delta.x() < 0 ? Qt::Key_Right : Qt::Key_Left;
        QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    }
}

void TMouseUpDownEdit::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        const QPoint p = Event->position().toPoint();
        FDrag.Press(p.x(), p.y());
        mCursor = cursor();
        setCursor(Qt::BlankCursor); // the pointer hides while the digits move
        deselect();
    }
    // The edit places the caret at the click: the digit left of it is the
    // one the drag steps.
    TMouseUpDownEdit_Base::mousePressEvent(Event);
}

void TMouseUpDownEdit::mouseMoveEvent(QMouseEvent* Event) {
    if (!FDrag.MausDown()) {
        TMouseUpDownEdit_Base::mouseMoveEvent(Event);
        return;
    }
    const QPoint p = Event->position().toPoint();
    const bool steppedBefore = FDrag.MouseMovedUpDown();
    const TMouseUpDownDrag::TMove move = FDrag.Move(p.x(), p.y(), hasSelectedText());
    if (move == TMouseUpDownDrag::mvSelect) {
        // Once a drag has stepped the edit no longer selects with it (the
        // step took the mouse from the edit's own tracking).
        if (!steppedBefore)
            TMouseUpDownEdit_Base::mouseMoveEvent(Event);
        else
            Event->accept();
        return;
    }
    const QString old = text();
    Step(move == TMouseUpDownDrag::mvStepUp);
    // The pointer goes back into the field, level with its middle.
    const QPoint home = mapToGlobal(QPoint(FDrag.MausX(), height() / 2));
    if (QCursor::pos() != home)
        QCursor::setPos(home);
    Event->accept();
    ReportChange(true, old); // a drag step always counts
}

void TMouseUpDownEdit::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::RightButton && FDrag.MausDown()) {
        Event->accept(); // no context menu during a drag
        return;
    }
    if (Event->button() == Qt::LeftButton && FDrag.MausDown()) {
        const bool stepped = FDrag.Release();
        setCursor(mCursor);
        if (stepped && OnExit)
            OnExit(this); // the owner commits at the end of a drag
    }
    TMouseUpDownEdit_Base::mouseReleaseEvent(Event);
}

void TMouseUpDownEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
    TMouseUpDownEdit_Base::mouseDoubleClickEvent(Event);
    if (Event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
}

void TMouseUpDownEdit::contextMenuEvent(QContextMenuEvent* Event) {
    if (FDrag.MausDown()) {
        Event->accept();
        return;
    }
    TMouseUpDownEdit_Base::contextMenuEvent(Event);
}

} // namespace marlith

#include "moc_ZRL_Components_Edit.cpp"
