#pragma once

// Mouse gestures on the main window's time fields: a double click on the
// locator field switches the program-wide time display format, a right
// button released on a grid field opens the project settings on their
// editor page.

#include <QObject>
#include <functional>

class QWidget;

namespace marlith {

struct TFieldGestureHooks {
    // The focused field lets go so the new format is written everywhere.
    std::function<void()> ClearActiveControl;
    // Rewrites every time display (with new hints).
    std::function<void()> RewriteTimeDisplays;
    std::function<void(const QString& Page)> OpenProjectSettings;
    std::function<void()> RepaintTracks;
};

// The format becomes the next one (samples, h:m:s, milliseconds, back to
// samples); the displays are rewritten.
void ChangeZeitAnzeigeFormat(const TFieldGestureHooks& Hooks);
// True when Button was the right one and the settings were asked for.
bool Grid_ChangeValue_FromMouseUpEvent(Qt::MouseButton Button, const TFieldGestureHooks& Hooks);

// Watches the locator field and the grid fields for those gestures.
class TMainFieldGestures : public QObject {
public:
    TMainFieldGestures(QWidget* LocatorField, std::initializer_list<QWidget*> GridFields, QObject* Parent);
    TFieldGestureHooks Hooks;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget* FLocatorField;
    std::vector<QWidget*> FGridFields;
};

} // namespace marlith
