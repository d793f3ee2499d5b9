#pragma once

// The main window's view of the active timeline: the edit-mode, area and
// locator displays with their hints, and the zoom and scroll commands. The
// timeline is reached through its model interface, so the displays and
// commands work the same on the real multitrack control and on a stand-in.

#include "model/commands/ShowModel_Interfaces.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace marlith {

// The long and short names of the program-wide time formats.
struct TZeitFormatName {
    const char* Long;
    const char* Short;
};
const TZeitFormatName& ZeitFormatNames(uint8_t ZeitFormat);

// Image index of the edit-mode display for the modes with their own picture.
inline constexpr int ImageIndex_EditModeLocked = 82;
inline constexpr int ImageIndex_EditModeNormal = 83;

// The name of the action whose image the edit-mode display takes for Mode
// (empty for the two modes with fixed images).
QString EditModeImageActionName(TSBMModus Mode);

// Caption and hint of the edit-mode display.
struct TEditModeDisplay {
    QString Caption;
    QString Hint;
    // Fixed image index, or -1 when the image is that of ImageAction.
    int ImageIndex = -1;
    QString ImageAction;
};
// Mode is the timeline's edit mode; LastMode is updated as the display
// remembers the last mode other than SBM_Normal. NETClient with Privileges
// gives the show-network client caption.
TEditModeDisplay BuildEditModeDisplay(TSBMModus Mode, TSBMModus& LastMode, const QString& ShortCutText,
                                      bool NETClient, const QString& Privileges);

// The hints of the time displays for the time format named LongName.
struct TTimeDisplayHints {
    QString Locator;
    QString AreaStartBase;
    QString AreaEndBase;
    QString GridOffset;
    QString GridLength;
};
TTimeDisplayHints BuildTimeDisplayHints(const QString& LongName);

// The invalid values the idle update compares the fields against after a
// format change: they differ from every real value.
inline constexpr int64_t GridOffsetTagInvalid = -1;
inline constexpr double GridLengthTagInvalid = -1.0;
inline constexpr double XFineTagInvalid = -1.0;
double YFineTagInvalid();

// What the zoom and scroll commands ask of the rest of the program.
struct TTimelineCommandHooks {
    // The shared command-list lock of the control's project; false when it
    // was refused (the command then does nothing). Empty: always granted.
    std::function<bool(TMehrSpurControlView*)> EnterLock;
    std::function<void(TMehrSpurControlView*)> LeaveLock;
    // The selected command's start and end; false without a selection.
    std::function<bool(TMehrSpurControlView*, int64_t& Start, int64_t& End)> SelectedCommand;
    // Milliseconds as a position.
    std::function<int64_t(int64_t MS)> MSToPosition;
    // A scroll command moved the view: the repeat action takes it over.
    std::function<void(const QString& ActionName)> ScrollDone;
    // A line for the program's log.
    std::function<void(const QString&)> Log;
};

class TMainTimelineCommands {
public:
    // Control: the window's current timeline (nullptr without).
    explicit TMainTimelineCommands(std::function<TMehrSpurControlView*()> Control);

    TTimelineCommandHooks Hooks;

    // The one zoom operation: the new visible width W, anchored at the
    // mouse when asked; true when the range was set.
    bool Zoom_To(int64_t W, bool MouseAnchor);
    bool Zoom_1To(int32_t X);
    bool Zoom_ToMS(int64_t MS, bool MouseAnchor);
    // AboutMouse: from a shortcut or the mouse wheel.
    bool Zoom_In(bool AboutMouse);
    bool Zoom_Out(bool AboutMouse);

    // The scroll commands; true when they moved the view (and the repeat
    // action took the command over).
    bool Scroll_Anfang();
    bool Scroll_Ende();
    bool Scroll_AreaStart();
    bool Scroll_AreaStop();

    // The position the view scrolls to at the project's end: the largest
    // position the scroll bar then limits.
    static constexpr int64_t ScrollEndPosition = 9223372036854775LL;

private:
    TMehrSpurControlView* Control() const { return FControl ? FControl() : nullptr; }
    bool ScrollTo(const char* ActionName, int64_t Position);
    std::function<TMehrSpurControlView*()> FControl;
};

} // namespace marlith
