#pragma once

// The mouse wheel on the scrolling pages of the multi-head editor.

#include <QScrollArea>
#include <QScrollBar>

namespace marlith {

// The scroll bar a wheel turn moves: the vertical one with no key or mouse
// button held, the horizontal one with Shift alone; none when that bar is
// hidden or any other key is held.
inline QScrollBar* MultiheadWheelScrollBar(QScrollArea* Area, Qt::KeyboardModifiers Shift, Qt::MouseButtons Buttons) {
    const Qt::KeyboardModifiers keys = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (Buttons != Qt::NoButton)
        return nullptr;
    if (keys == Qt::NoModifier && Area->verticalScrollBar()->isVisible())
        return Area->verticalScrollBar();
    if (keys == Qt::ShiftModifier && Area->horizontalScrollBar()->isVisible())
        return Area->horizontalScrollBar();
    return nullptr;
}

} // namespace marlith
