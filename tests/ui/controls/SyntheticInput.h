#pragma once

// Synthetic mouse, wheel and key events sent straight to a widget.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace marlith::test {

inline void SendMouse(QWidget* W, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button,
                      Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QMouseEvent e(Type, QPointF(Pos), QPointF(W->mapToGlobal(Pos)), Button, Buttons, Modifiers);
    QApplication::sendEvent(W, &e);
}

inline void Press(QWidget* W, QPoint Pos, Qt::MouseButton Button = Qt::LeftButton,
                  Qt::MouseButtons Held = Qt::NoButton, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    SendMouse(W, QEvent::MouseButtonPress, Pos, Button, Held | Button, Modifiers);
}

inline void Move(QWidget* W, QPoint Pos, Qt::MouseButtons Buttons = Qt::LeftButton) {
    SendMouse(W, QEvent::MouseMove, Pos, Qt::NoButton, Buttons);
}

// Remaining: the buttons still held after this release.
inline void Release(QWidget* W, QPoint Pos, Qt::MouseButton Button = Qt::LeftButton,
                    Qt::MouseButtons Remaining = Qt::NoButton) {
    SendMouse(W, QEvent::MouseButtonRelease, Pos, Button, Remaining);
}

inline void DoubleClick(QWidget* W, QPoint Pos) {
    SendMouse(W, QEvent::MouseButtonDblClick, Pos, Qt::LeftButton, Qt::LeftButton);
}

inline void Wheel(QWidget* W, QPoint AngleDelta, QPoint Pos = QPoint(2, 2)) {
    QWheelEvent e(QPointF(Pos), QPointF(W->mapToGlobal(Pos)), QPoint(), AngleDelta, Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(W, &e);
}

inline void Key(QWidget* W, int KeyCode, const QString& Text = QString(),
                Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, KeyCode, Modifiers, Text);
    QApplication::sendEvent(W, &press);
    QKeyEvent release(QEvent::KeyRelease, KeyCode, Modifiers, Text);
    QApplication::sendEvent(W, &release);
}

inline void Enter(QWidget* W) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(W->mapToGlobal(QPoint(1, 1))));
    QApplication::sendEvent(W, &e);
}

inline void Leave(QWidget* W) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(W, &e);
}

// Shows a top-level window and makes it the active one so its widgets can
// take the focus.
inline void ShowActive(QWidget* Window) {
    Window->show();
    QApplication::setActiveWindow(Window);
    Window->activateWindow();
    QApplication::processEvents();
}

} // namespace marlith::test
