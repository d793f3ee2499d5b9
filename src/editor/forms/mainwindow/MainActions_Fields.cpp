// Mouse gestures on the main window's time fields.

#include "editor/forms/mainwindow/MainActions_Fields.h"

#include "core/Globale_Definitionen.h"
#include "editor/forms/mainwindow/MainActions_Modes.h"

#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

namespace marlith {

// One event filter turns two mouse gestures into hook calls: the constructor installs it on the
// fields, and eventFilter hands each gesture to one of the two free functions. The time format is
// shared, program-wide state, so it is stored first, before the active control is cleared and the
// displays are rewritten in the new format. A hook that is not set is skipped.
void ChangeZeitAnzeigeFormat(const TFieldGestureHooks& Hooks) {
    TimeFormat.store(NextZeitFormat(TimeFormat.load()));
    if (Hooks.ClearActiveControl)
        Hooks.ClearActiveControl();
    if (Hooks.RewriteTimeDisplays)
        Hooks.RewriteTimeDisplays();
}

bool Grid_ChangeValue_FromMouseUpEvent(Qt::MouseButton Button, const TFieldGestureHooks& Hooks) {
    if (Button != Qt::RightButton)
        return false;
    if (Hooks.OpenProjectSettings)
        Hooks.OpenProjectSettings(QStringLiteral("Editor"));
    if (Hooks.RepaintTracks)
        Hooks.RepaintTracks();
    return true;
}

TMainFieldGestures::TMainFieldGestures(QWidget* LocatorField, std::initializer_list<QWidget*> GridFields,
                                       QObject* Parent)
    : QObject(Parent), FLocatorField(LocatorField), FGridFields(GridFields) {
    if (FLocatorField)
        FLocatorField->installEventFilter(this);
    // Null entries are tolerated: they get no filter and can never equal a watched object later.
    for (QWidget* w : FGridFields)
        if (w)
            w->installEventFilter(this);
}

bool TMainFieldGestures::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FLocatorField && Event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        ChangeZeitAnzeigeFormat(Hooks);
        // Consumes the double click, so the field's own handling of it does not run.
        return true;
    }
    if (Event->type() == QEvent::MouseButtonRelease &&
        std::find(FGridFields.begin(), FGridFields.end(), Watched) != FGridFields.end())
        Grid_ChangeValue_FromMouseUpEvent(static_cast<QMouseEvent*>(Event)->button(), Hooks);
    // A release on a grid field is passed on too, whichever button it was, so the field still
    // handles it itself.
    return false;
}

} // namespace marlith
