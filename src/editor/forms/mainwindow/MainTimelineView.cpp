/*
 * Supplies the texts of the edit-mode and time displays and carries out the zoom and scroll
 * commands on the current timeline. The zoom commands only work out a new visible width and leave
 * the rest to Zoom_To, which takes the lock, picks the point that stays in place and sets the
 * range. The scroll commands work out a position and go through ScrollTo, which also reports the
 * action name. The command methods return false when they changed nothing, for example without a
 * timeline.
 */
#include "editor/forms/mainwindow/MainTimelineView.h"

#include "timeline/MehrSpur_Modes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace marlith {

// An unknown format falls back to entry 1, hours:minutes:seconds; a value of 7, for example, gives
// "H:M:S.T". The table is static, so the returned reference stays valid.
const TZeitFormatName& ZeitFormatNames(uint8_t ZeitFormat) {
    static const std::array<TZeitFormatName, 3> names = {{{"samples", "smpls"},
                                                          {"Hours:Minutes:Seconds.Thousands", "H:M:S.T"},
                                                          {"miliseconds", "ms"}}};
    return names[ZeitFormat < names.size() ? ZeitFormat : 1];
}

// A mode without a case of its own gets the image of the lock action. A new edit mode therefore
// needs an entry here, or the display shows it like a locked one.
QString EditModeImageActionName(TSBMModus Mode) {
    switch (Mode) {
    case SBM_Locked:
    case SBM_Normal:
        return QString();
    case SBM_MarkArea:
        return QStringLiteral("Action_Area_CreateWithTheMouse");
    case SBM_SelectRect:
        return QStringLiteral("Action_Commands_Select_WithinMouseRectangle");
    case SBM_PasteClipboard:
        return QStringLiteral("Action_Edit_Paste");
    case SBM_StretchSelectedCommands:
        return QStringLiteral("Action_EditMode_Function_StretchSelectedCommands");
    case SBM_InsertWaveSample:
        return QStringLiteral("Action_EditMode_Wave_InsertSample");
    case SBM_InsertWaveVolumePoints:
        return QStringLiteral("Action_EditMode_Wave_InsertVolumePoints");
    case SBM_InsertDVEXFadeCommands:
        return QStringLiteral("Action_EditMode_DVEX_InsertFadeCommands");
    case SBM_InsertDVEXFadeCommandsWithTransport:
        return QStringLiteral("Action_EditMode_DVEX_InsertFadeCommandsWithTransport");
    case SBM_InsertDVEXFlashCommands:
        return QStringLiteral("Action_EditMode_DVEX_InsertFlashCommands");
    case SBM_InsertDVEXTransportCommands:
        return QStringLiteral("Action_EditMode_DVEX_InsertSlideTransportCommands");
    case SBM_InsertDVEXShutterCommands:
        return QStringLiteral("Action_EditMode_DVEX_InsertShutterCommands");
    case SBM_InsertDVEXStandbyCommands:
        return QStringLiteral("Action_EditMode_DVEX_InsertStandbyCommands");
    case SBM_InsertDVEXRelaisCommands:
        return QStringLiteral("Action_EditMode_DVEX_InsertRelaisCommands");
    case SBM_InsertDVEXRS232Commands:
        return QStringLiteral("Action_EditMode_DVEX_InsertRS232commands");
    case SBM_InsertDVEXIRCommands:
        return QStringLiteral("Action_EditMode_DVEX_InsertIRcommands");
    case SBM_InsertSubTrackCommands_Single:
        return QStringLiteral("Action_EditMode_quovanta_InsertSingleCommand");
    case SBM_InsertSubtrackCommands_Group:
        return QStringLiteral("Action_EditMode_quovanta_InsertGroupOfCommands");
    case SBM_InsertSubtrackCommands_Complete:
        return QStringLiteral("Action_EditMode_quovanta_InsertCompleteStatusOfCommands");
    case SBM_InsertDMXCommands_Single:
        return QStringLiteral("Action_EditMode_DMX_InsertFadeCommands");
    default:
        return QStringLiteral("Action_EditMode_Lock");
    }
}

// LastMode is read and written, so the caller must keep it between calls. After SBM_MarkArea, a
// call with SBM_Normal offers the way back to SBM_MarkArea in its hint. SBM_Locked is remembered
// in the same way. For a network client only the caption differs; the hint still names the edit
// mode.
TEditModeDisplay BuildEditModeDisplay(TSBMModus Mode, TSBMModus& LastMode, const QString& ShortCutText,
                                      bool NETClient, const QString& Privileges) {
    TEditModeDisplay d;
    d.Caption = NETClient ? QStringLiteral("KTR-NET Client mode [") + Privileges + QStringLiteral(" privileges]")
                          : QString::fromLatin1(SBMDescription(Mode).Descr);
    // Either ImageIndex or ImageAction is filled, never both: with an action name the index stays
    // at -1.
    if (Mode == SBM_Locked)
        d.ImageIndex = ImageIndex_EditModeLocked;
    else if (Mode == SBM_Normal)
        d.ImageIndex = ImageIndex_EditModeNormal;
    else
        d.ImageAction = EditModeImageActionName(Mode);
    const QString crlf = QStringLiteral("\r\n");
    if (Mode == SBM_Normal) {
        d.Hint = QStringLiteral("Actual edit-mode:") + QString::fromLatin1(SBMDescription(SBM_Normal).Descr) + crlf +
                 QStringLiteral("Click to activate ") + QString::fromLatin1(SBMDescription(LastMode).Descr) +
                 QStringLiteral(" [") + ShortCutText + QStringLiteral("]");
    } else {
        LastMode = Mode;
        d.Hint = QStringLiteral("Actual edit-mode:") + QString::fromLatin1(SBMDescription(Mode).Descr) + crlf +
                 QStringLiteral("Click to activate Unlocked/Normal mode [") + ShortCutText + QStringLiteral("]");
    }
    return d;
}

TTimeDisplayHints BuildTimeDisplayHints(const QString& LongName) {
    const QString crlf = QStringLiteral("\r\n");
    const QString t = QStringLiteral(" in ") + LongName + QStringLiteral(" (Doubleclick to change format)") + crlf +
                      QStringLiteral("(Place mouse over any digit and move it up/down to change the value)");
    // The Shift line belongs to the two area hints only. These are base texts, to which the area
    // length is added when they are shown.
    const QString a = t + crlf + QStringLiteral("(Hold down SHIFT to move the entire area)");
    TTimeDisplayHints h;
    h.Locator = QStringLiteral("Locatorposition") + t;
    h.AreaStartBase = QStringLiteral("Start of marked area") + a;
    h.AreaEndBase = QStringLiteral("End of marked area") + a;
    h.GridOffset = QStringLiteral("GRID offset (base-position)") + t;
    h.GridLength = QStringLiteral("GRID distance") + t;
    return h;
}

// Infinity equals no finite factor, yet unlike NaN it equals itself, so comparing the mark with
// itself still works.
double YFineTagInvalid() {
    return std::numeric_limits<double>::infinity();
}

// The function is stored and asked again by each command, so a change of the active timeline takes
// effect without a new object.
TMainTimelineCommands::TMainTimelineCommands(std::function<TMehrSpurControlView*()> Control)
    : FControl(std::move(Control)) {}

namespace {
// A zoom that the range change itself asks for while a zoom runs does
// nothing; one flag for the whole program.
bool ZoomToRunning = false;

// Clears the flag on every way out of Zoom_To. It may only be created after the flag was found
// clear, since an inner guard would clear it while the outer zoom still runs.
struct TZoomReentryGuard {
    TZoomReentryGuard() { ZoomToRunning = true; }
    ~TZoomReentryGuard() { ZoomToRunning = false; }
};

// Both ends count: from 100 with width 50, the positions 100 and 150 are inside, so a point on the
// right edge can still be the anchor.
bool InClosedInterval(int64_t P, int64_t From, int64_t Width) {
    return P >= From && P <= From + Width;
}
} // namespace

// Sets the visible width to W and keeps one point at the same place on screen. The first one
// available is taken: the mouse, the locator, the selected command's start or end, the area's
// start or end. Apart from the mouse, a point counts only while it is visible. If none is, the
// middle of the view stays in place.
bool TMainTimelineCommands::Zoom_To(int64_t W, bool MouseAnchor) {
    if (ZoomToRunning)
        return false;
    TZoomReentryGuard reentry;
    TMehrSpurControlView* c = Control();
    if (!c)
        return false;
    const int64_t pos = c->Position();
    const int64_t bereich = c->Bereich();
    // A visible width of 0 would be a division by zero further down, and an unchanged width needs
    // no lock.
    if (bereich <= 0 || W <= 0 || W == bereich)
        return false;
    if (Hooks.EnterLock && !Hooks.EnterLock(c)) {
        if (Hooks.Log)
            Hooks.Log(QStringLiteral("Zoom: command-list access refused, zoom not changed"));
        return false;
    }
    // Created only once the lock is held, so the refusal above releases nothing. Its destructor
    // runs on return, after the range was set and before the reentry flag is cleared. Without
    // EnterLock nothing was taken, and LeaveLock is not called.
    struct TLeave {
        TMainTimelineCommands* Self;
        TMehrSpurControlView* C;
        ~TLeave() {
            if (Self->Hooks.EnterLock && Self->Hooks.LeaveLock)
                Self->Hooks.LeaveLock(C);
        }
    } leave{this, c};

    bool anchored = false;
    int64_t p = 0;
    if (MouseAnchor) {
        int32_t x = -1;
        if (TSpurControlView* track = c->TrackAtMouse(x)) {
            // With -1 the track has given no pixel, so its own stored mouse position is used.
            if (x == -1)
                x = track->MausPos.x();
            p = track->PixelToPosition(x, true);
            anchored = true;
        }
    }
    if (!anchored && InClosedInterval(c->Locator(), pos, bereich)) {
        p = c->Locator();
        anchored = true;
    }
    if (!anchored && Hooks.SelectedCommand) {
        int64_t start = 0, end = 0;
        if (Hooks.SelectedCommand(c, start, end)) {
            if (InClosedInterval(start, pos, bereich)) {
                p = start;
                anchored = true;
            } else if (InClosedInterval(end, pos, bereich)) {
                p = end;
                anchored = true;
            }
        }
    }
    const int64_t a = c->AreaStart(), b = c->AreaStop();
    // Equal ends mean that no area is marked.
    if (!anchored && a != b) {
        if (InClosedInterval(a, pos, bereich)) {
            p = a;
            anchored = true;
        } else if (InClosedInterval(b, pos, bereich)) {
            p = b;
            anchored = true;
        }
    }
    int64_t newPos;
    if (anchored) {
        // f is the anchor's share of the visible width. With position 1000, width 1000, anchor
        // 1250 and W 800, f is 0.25 and the new position 1250 - 200 = 1050; the anchor is again a
        // quarter of the way in.
        const double f = double(p - pos) / double(bereich);
        newPos = int64_t(std::llround(double(p) - double(W) * f));
    } else {
        // Keeps the middle: position 1000 and width 1000 with W 800 give 1100, and both ranges are
        // centred on 1500.
        newPos = pos + bereich / 2 - W / 2;
    }
    c->SetPositionBereich(newPos, W);
    return true;
}

// X is the number of pixels per position unit: 1200 pixels with X = 4 show 300 units. Values below
// 1 count as 1, and an X larger than the view still leaves a width of 1.
bool TMainTimelineCommands::Zoom_1To(int32_t X) {
    TMehrSpurControlView* c = Control();
    if (!c)
        return false;
    if (X < 1)
        X = 1;
    const int64_t w = std::max<int64_t>(1, c->ClientWidthPixels() / X);
    return Zoom_To(w, true);
}

bool TMainTimelineCommands::Zoom_ToMS(int64_t MS, bool MouseAnchor) {
    if (!Control())
        return false;
    // Without the hook a millisecond counts as 10000 position units, so 5 ms become 50000.
    return Zoom_To(Hooks.MSToPosition ? Hooks.MSToPosition(MS) : MS * 10000, MouseAnchor);
}

bool TMainTimelineCommands::Zoom_In(bool AboutMouse) {
    TMehrSpurControlView* c = Control();
    if (!c)
        return false;
    // One step shows four fifths of the width, 1000 becoming 800. At 2 units 1.6 rounds back to 2,
    // and Zoom_To reports no change.
    return Zoom_To(int64_t(std::llround(double(c->Bereich()) * 0.8)), AboutMouse);
}

bool TMainTimelineCommands::Zoom_Out(bool AboutMouse) {
    TMehrSpurControlView* c = Control();
    if (!c)
        return false;
    // The limit is applied as a double, before rounding, so that a huge width cannot overflow the
    // integer. Zooming out does not exactly undo zooming in: 1000 becomes 800 and then 960.
    const double w = std::min(double(c->Bereich()) * 1.2, 9223372036854776.0);
    // From the closest zooms (a width of 1 or 2 units, where zooming in
    // stops) the fifth rounds away: one unit more at least, so that the
    // wheel zooms back out.
    return Zoom_To(std::max<int64_t>(std::llround(w), c->Bereich() + 1), AboutMouse);
}

// The action is reported only after the view was given its position, and not at all without a
// timeline, so the repeat action takes over no command that did nothing.
bool TMainTimelineCommands::ScrollTo(const char* ActionName, int64_t Position) {
    TMehrSpurControlView* c = Control();
    if (!c)
        return false;
    c->SetPosition(Position);
    if (Hooks.ScrollDone)
        Hooks.ScrollDone(QString::fromLatin1(ActionName));
    return true;
}

bool TMainTimelineCommands::Scroll_Anfang() {
    return ScrollTo("Action_View_Scroll_ScrollTo0", 0);
}

bool TMainTimelineCommands::Scroll_Ende() {
    return ScrollTo("Action_View_Scroll_ScrollToEndOfProject", ScrollEndPosition);
}

bool TMainTimelineCommands::Scroll_AreaStart() {
    TMehrSpurControlView* c = Control();
    // Without a marked area the command fails here, before ScrollTo could hand it to the repeat
    // action.
    if (!c || c->AreaStart() == c->AreaStop())
        return false;
    // Half the visible width is subtracted to bring the area start to the middle: start 5000 and
    // width 2000 give position 4000.
    return ScrollTo("Action_View_Scroll_ScrollToAreaStart", c->AreaStart() - c->Bereich() / 2);
}

bool TMainTimelineCommands::Scroll_AreaStop() {
    TMehrSpurControlView* c = Control();
    if (!c || c->AreaStart() == c->AreaStop())
        return false;
    // Centres the area end in the same way; the width itself does not change.
    return ScrollTo("Action_View_Scroll_ScrolltoAreaEnd", c->AreaStop() - c->Bereich() / 2);
}

} // namespace marlith
