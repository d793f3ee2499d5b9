#pragma once

// The time fields of the main window's bottom bar: the locator, the marked
// area's start and end, the grid offset and distance, the X-fine step and
// the Y-fine factor, with their copy-and-paste menu. Typed times go to the
// timeline, the play position and the project settings at once.

#include "model/commands/ShowModel_Interfaces.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace marlith {

class TMouseUpDownEdit;

struct TTimeFieldHooks {
    // The window's timeline; nullptr without project.
    std::function<TMehrSpurControlView*()> Control;
    std::function<QString(int64_t)> PositionToTimeStr;
    std::function<int64_t(const QString&)> TimeStrToPosition;
    // The position of a time text in any of the time formats; false when
    // the text is no time.
    std::function<bool(const QString&, int64_t&)> TryTimeStrToPosition;
    // Tells the operator why a typed time was not taken.
    std::function<void(const QString&)> SayRefused;
    std::function<double(const QString&)> TimeStrToPositionD;
    std::function<int64_t()> PlayPosition;
    std::function<void(int64_t)> SetPlayPosition;
    std::function<bool()> Playing;
    std::function<void(bool Play)> SetPlaying;
    std::function<void(double)> SetGrid_Length;
    std::function<void(int64_t)> SetGrid_Offset;
    std::function<void(double)> SetXFine_Length;
    std::function<double()> YFine;
    std::function<void(double)> SetYFine;
    std::function<void()> RepaintTracks;
    // Key and button state (injectable).
    std::function<bool()> ShiftDown;
    std::function<bool()> LeftButtonDown;
};

// The position of a time typed into a time field, read in the time format
// Format (a TZeitFormat) the fields show: "0:01:12.500" in any format, a
// number with "ms" as milliseconds, a plain number as the format counts
// (position units, seconds in the hours:minutes:seconds format,
// milliseconds in the milliseconds format). False, Position unchanged, for
// a text that is no time.
bool TypedTimeToPosition(const QString& Text, uint8_t Format, int UnitsPerSecond, int64_t& Position);

class TMainTimeFields : public QObject {
    Q_OBJECT
public:
    // The fields go into the four panels of the bottom bar (each with a
    // horizontal layout).
    TMainTimeFields(QWidget* LocatorAndAreaPanel, QWidget* GridPanel, QWidget* XFinePanel, QWidget* YFinePanel,
                    TTimeFieldHooks Hooks, QObject* Parent = nullptr);

    TMouseUpDownEdit* MouseUpDownEdit_ZeitAnzeige = nullptr;
    TMouseUpDownEdit* Edit_Anzeige_AreaStart = nullptr;
    TMouseUpDownEdit* Edit_Anzeige_AreaEnd = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Grid_Offset = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Grid_Length = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_XFine = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_YFine = nullptr;
    QString Edit_Anzeige_AreaStart_BaseHint;
    QString Edit_Anzeige_AreaEnd_BaseHint;
    QWidget* Panel_LocatorAndAreaInfo = nullptr;

    // The area fields show the timeline's area with the length in the hint.
    void AreaAnzeige();
    // The locator field shows the play position (written only when the
    // text changes other than in letter case, and not while the operator
    // types into it).
    void LocatorAnzeige();
    // The time typed into the locator field moves the locator (Return or
    // leaving the field): a text that is no time is refused with a message,
    // and the locator stays where it is.
    void TakeTypedLocator();
    // New hints for the time format named LongName (FullUpdate), then both
    // displays again.
    void Aktualisiere_ZeitAnzeigen(bool FullUpdate, const QString& LongName);

    // The copy-and-paste menu of the fields and its three entries.
    QMenu* PopupMenu_CopyAndPaste_Anzeigen = nullptr;
    QAction* Copy = nullptr;
    QAction* Paste = nullptr;
    QAction* CopyLocatorposition = nullptr;
    // Runs the field's change handler as if the user had typed its text.
    void TakeOver(TMouseUpDownEdit* Field);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FieldChanged(TMouseUpDownEdit* Field);
    // The play position at a stepped or typed locator time (paused first
    // while playing).
    void MoveLocatorTo(int64_t Position);
    void ShowMenu(TMouseUpDownEdit* Field, const QPoint& Pos);
    TTimeFieldHooks FHooks;
    TMouseUpDownEdit* FMenuField = nullptr;
    // A step changed the locator field's text (its change report follows).
    bool FLocatorStepped = false;
};

} // namespace marlith
