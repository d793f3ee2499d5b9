// The view, area, selection and track-size actions of the main window.

#include "editor/forms/mainwindow/MainActions_View.h"

#include "core/Globale_Definitionen_Texts.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace marlith {

namespace viewactions {
// Turns the operator's view commands into numbers for the timeline control that the Timeline hook
// supplies. The zooms work out a start and a visible length and hand both to SetPositionBereich;
// the area actions move AreaStart and AreaStop, where equal values mean that no area is marked.
// Command selection and track heights go out through further hooks. A false result means a guard
// stopped the action before it changed anything, and BindViewActions relies on that result to
// decide whether the action is offered to the Repeat hook.
constexpr int64_t MaxPos = std::numeric_limits<int64_t>::max();
// Halves to the even neighbour (the default rounding mode).
int64_t RoundEven(double V) {
    // 2.5 becomes 2 and 3.5 becomes 4. The value must fit into 64 bits, because the cast is
    // undefined beyond that.
    return int64_t(std::nearbyint(V));
}
} // namespace viewactions

using namespace viewactions;

// qobject_cast yields null for a null pointer, so no focused control gives false. Subclasses match
// too, for example a tree view through QAbstractItemView.
bool ActiveControlTakesMouseWheel(QWidget* Focus) {
    return qobject_cast<QAbstractItemView*>(Focus) || qobject_cast<QAbstractSpinBox*>(Focus) ||
           qobject_cast<QComboBox*>(Focus) || qobject_cast<QTextEdit*>(Focus) ||
           qobject_cast<QPlainTextEdit*>(Focus);
}

// The hook replaces the core's counter completely when it is set. The area, selection and track
// actions ask this first; the zooms, the locator scroll and the wheel also run while busy.
bool TMainViewActions::Busy() const {
    return Hooks.Busy ? Hooks.Busy() : IsBusy();
}

// The share of the visible length left free on each side of a zoomed range. Zoom_Selected can take
// it three times per side, so it has to stay below one sixth or the divisor there reaches zero.
float TMainViewActions::Faktor(TMehrSpurControlView* C) const {
    return Hooks.ScrollFaktor ? Hooks.ScrollFaktor(C) : 0.1f;
}

// Without a hook one millisecond is 10000 position units, so MS(100) is 1000000.
int64_t TMainViewActions::MS(int64_t Value) const {
    return Hooks.MSToPosition ? Hooks.MSToPosition(Value) : Value * 10000;
}

// Dereferences C, so callers test the timeline for null first.
bool TMainViewActions::Locked(TMehrSpurControlView* C) const {
    return C->SpurBearbeitungsModus() == SBM_Locked;
}

bool TMainViewActions::Zoom_Bereich() {
    TMehrSpurControlView* c = Timeline();
    // An empty area has no length to fit and would give a visible length of 0.
    if (!c || c->AreaStop() == c->AreaStart())
        return false;
    const double f = Faktor(c);
    // The area fills what remains after a margin on both sides. With a factor of 0.1 an area from
    // 1000 to 9000 gives 8000 / 0.8 = 10000 visible units, starting at 1000 - 1000 = 0.
    const int64_t bereich = RoundEven(double(c->AreaStop() - c->AreaStart()) / (1.0 - 2.0 * f));
    c->SetPositionBereich(c->AreaStart() - RoundEven(double(bereich) * f), bereich);
    c->Invalidate_Tracks(false, false, nullptr, false);
    return true;
}

bool TMainViewActions::Zoom_all() {
    TMehrSpurControlView* c = Timeline();
    if (!c)
        return false;
    // Asks for the largest length there is, starting at 0; the end of the project is not looked up
    // here.
    c->SetPositionBereich(0, MaxPos);
    c->Invalidate_Tracks(false, false, nullptr, false);
    return true;
}

bool TMainViewActions::Zoom_Selected(bool FromOperator) {
    TMehrSpurControlView* c = Timeline();
    // A missing MainWindowVisible hook counts as visible.
    if (!c || (Hooks.MainWindowVisible && !Hooks.MainWindowVisible()))
        return false;
    const int64_t p = c->Position();
    const int64_t e = p + c->Bereich();
    int64_t s = 0, m = 0;
    bool skip = false;
    // After an undo or redo the view stays put if the current command already shows. The four
    // tests cover a command that spans the view, lies inside it, starts in it or ends in it. With
    // a view of 100 to 200, 50 to 250 and 150 to 300 are skipped, while 20 to 60 is not.
    if (!FromOperator && Hooks.CurrentCommand && Hooks.CurrentCommand(c, s, m))
        skip = (s < p && e < m) || (s >= p && m <= e) || (p <= s && s <= e) || (p <= m && m <= e);
    int64_t first = 0, last = 0;
    if (!skip && Hooks.SelectedExtent && Hooks.SelectedExtent(c, first, last)) {
        // The operator gets a tight fit, with one margin per side; an undo or redo step gets
        // three. With a factor of 0.1 the selection fills about 80 or 40 percent of the view.
        const double factor = FromOperator ? 1.0 : 3.0;
        const double f = Faktor(c);
        int64_t bereich;
        // A selection above 100 ms is fitted but treated as at least one second long, so 500 ms
        // are zoomed like 1000 ms. A shorter one, even of length 0, keeps the current visible
        // length, raised to one second if needed, which prevents an extreme zoom.
        if (last - first > MS(100))
            bereich = RoundEven(double(std::max(last - first, MS(1000))) / (1.0 - 2.0 * factor * f));
        else
            bereich = std::max(MS(1000), c->Bereich());
        const int64_t position = first - RoundEven(double(bereich) * factor * f);
        // An undo or redo step moves the view only if the selection sticks out of it on either
        // side; the operator's zoom is applied regardless.
        if (FromOperator || first < p || last > e)
            c->SetPositionBereich(position, bereich);
    }
    // Runs even when the horizontal position was left alone, since the command's track may still
    // be out of view vertically.
    if (Hooks.ScrollInViewCommandTrack)
        Hooks.ScrollInViewCommandTrack(c);
    if (FromOperator)
        c->Invalidate_Tracks(false, false, nullptr, false);
    return true;
}

bool TMainViewActions::Scroll_Locator() {
    TMehrSpurControlView* c = Timeline();
    if (!c)
        return false;
    // The play position takes precedence over the locator when the hook is set.
    const int64_t play = Hooks.PlayPosition ? Hooks.PlayPosition() : c->Locator();
    // Half the visible length before the position puts it in the middle: 5000 with 1000 visible
    // gives 4500. Near the start the result is negative and is passed on as it is.
    c->SetPosition(play - c->Bereich() / 2);
    return true;
}

bool TMainViewActions::Area_UnMark() {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c)
        return false;
    // Collapsing the stop onto the start removes the area; the start keeps its place.
    c->SetAreaStop(c->AreaStart());
    return true;
}

bool TMainViewActions::Area_MarkAll() {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c)
        return false;
    c->SetAreaStart(0);
    c->SetAreaStop(MaxPos);
    return true;
}

bool TMainViewActions::Area_OverSelectedCommands() {
    TMehrSpurControlView* c = Timeline();
    int64_t first = 0, last = 0;
    if (Busy() || !c || !Hooks.SelectedExtent || !Hooks.SelectedExtent(c, first, last))
        return false;
    // Going through 0 keeps the start from lying behind the stop at any step. Moving an area from
    // 5000..6000 to 1000..2000 would otherwise set the stop to 2000 while the start is still 5000.
    c->SetAreaStart(0);
    c->SetAreaStop(last);
    c->SetAreaStart(first);
    return true;
}

bool TMainViewActions::Area_StartToZero() {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c)
        return false;
    // The stop stays, so with no area marked this creates one from 0 up to the old position.
    c->SetAreaStart(0);
    return true;
}

bool TMainViewActions::Area_StopToEnd() {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c)
        return false;
    c->SetAreaStop(MaxPos);
    return true;
}

bool TMainViewActions::Area_StartToLocator() {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c)
        return false;
    // Without an area the stop first goes to the far end, so the result runs from the locator
    // onwards. An existing area keeps its stop.
    if (c->AreaStart() == c->AreaStop())
        c->SetAreaStop(MaxPos);
    c->SetAreaStart(c->Locator());
    return true;
}

bool TMainViewActions::Area_EndToLocator() {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c)
        return false;
    // The mirror case: without an area the result runs from 0 to the locator.
    if (c->AreaStart() == c->AreaStop())
        c->SetAreaStart(0);
    c->SetAreaStop(c->Locator());
    return true;
}

bool TMainViewActions::Select_None() {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c || (Hooks.Loading && Hooks.Loading()))
        return false;
    // The action counts as done even without the hook, so it still becomes the one to repeat.
    // Unlike Select_All, it is allowed while the timeline is locked.
    if (Hooks.UnSelectAll)
        Hooks.UnSelectAll(c);
    return true;
}

bool TMainViewActions::Select_All() {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c || (Hooks.Loading && Hooks.Loading()) || Locked(c))
        return false;
    if (Hooks.SelectAll)
        Hooks.SelectAll(c);
    return true;
}

bool TMainViewActions::Select_RightOfLocator() {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c || (Hooks.Loading && Hooks.Loading()) || Locked(c))
        return false;
    // The scroll bar's maximum serves as the right end of the range.
    if (Hooks.SelectAllInArea)
        Hooks.SelectAllInArea(c, c->Locator(), c->ScrollBarMax());
    return true;
}

bool TMainViewActions::Select_RectangleWithMouse() {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c || (Hooks.Loading && Hooks.Loading()) || Locked(c))
        return false;
    // Only switches the mode; nothing is selected yet. Locked is a value of this same mode, so
    // without the guard above this call would overwrite the lock.
    c->SetSpurBearbeitungsModus(SBM_SelectRect);
    return true;
}

bool TMainViewActions::Select_CommandsInArea() {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c || (Hooks.Loading && Hooks.Loading()))
        return false;
    if (Hooks.SelectAllInArea)
        Hooks.SelectAllInArea(c, c->AreaStart(), c->AreaStop());
    return true;
}

bool TMainViewActions::Tracks_Select(bool Value) {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c)
        return false;
    // Tracks that come back as null are skipped. The repaint follows once after the loop instead
    // of once per track.
    for (int32_t i = 0; i < c->GetTrackCount(); ++i)
        if (TSpurControlView* t = c->GetTrack(i))
            t->SetTrackSelected(Value);
    c->Invalidate_Tracks(false, false, nullptr, false);
    return true;
}

bool TMainViewActions::ChangeSelectedOrAllTracksHeight(TTrackSize Size, int32_t* Anchor) {
    TMehrSpurControlView* c = Timeline();
    if (Busy() || !c || !Hooks.TrackPlaces)
        return false;
    int32_t clientHeight = 0;
    // The hook also fills clientHeight, so the middle can only be worked out after this call.
    const std::vector<TTrackPlace> places = Hooks.TrackPlaces(c, clientHeight);
    if (places.empty())
        return false;
    // If at least one track is selected, only selected ones are resized and considered as anchor;
    // otherwise all of them are.
    const bool anySelected = std::any_of(places.begin(), places.end(), [](const TTrackPlace& p) { return p.Selected; });
    const int32_t middle = clientHeight / 2;
    int32_t anchor = -1;
    int64_t best = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < places.size(); ++i) {
        if (anySelected && !places[i].Selected)
            continue;
        // The anchor is the track nearest the middle of the window. With a height of 600 and track
        // middles at 100, 280 and 340 the distances are 200, 20 and 40, so index 1 wins.
        // Subtracting in 64 bits avoids overflow.
        const int64_t d = std::llabs(int64_t(places[i].Middle) - middle);
        // The first of equally near tracks wins.
        if (d < best) {
            best = d;
            anchor = int32_t(i);
        }
    }
    // The control is hidden while heights change one by one, then returns to its earlier state, so
    // a timeline that was hidden stays hidden.
    const bool visible = c->Visible();
    c->SetVisible(false);
    for (size_t i = 0; i < places.size(); ++i)
        if ((!anySelected || places[i].Selected) && Hooks.SetTrackSize)
            Hooks.SetTrackSize(c, int32_t(i), Size);
    // Must follow the size changes, because the layout is recomputed from the new heights. The
    // anchor is valid here: the list is not empty and at least one track qualified.
    if (Hooks.RelayoutTracks)
        Hooks.RelayoutTracks(c, anchor);
    c->SetVisible(visible);
    // Written only on success; the early returns leave the caller's variable untouched.
    if (Anchor)
        *Anchor = anchor;
    return true;
}

bool TMainViewActions::MouseWheel(int32_t Delta, TWheelKeys Keys, bool OverTimeline) {
    TMehrSpurControlView* c = Timeline();
    if (!c || !OverTimeline)
        return false;
    Delta = std::clamp(Delta, -1000, 1000);
    // With Alt the wheel is reported as handled although nothing moves.
    if (Keys.Alt)
        return true;
    // A horizontal wheel takes this branch whatever Ctrl and Shift say. A notch of 120 is 40
    // pixels, so at 500 samples per pixel the view moves back by 20000. The integer division drops
    // deltas below 3.
    if (Keys.Horizontal || (Keys.Shift && !Keys.Ctrl)) {
        const double spp = Hooks.SamplesPerPixel ? Hooks.SamplesPerPixel(c) : 0.0;
        c->SetPosition(c->Position() - RoundEven(spp * double(Delta / 3)));
    } else if (Keys.Ctrl && Keys.Shift) {
        // Turning down enlarges the tracks by 1.2 and turning up divides by the same factor, so
        // opposite notches cancel out.
        if (Hooks.ZoomTrackHeights)
            Hooks.ZoomTrackHeights(c, Delta < 0 ? 1.2 : 1.0 / 1.2);
    } else if (Keys.Ctrl) {
        if (Hooks.Zoom)
            Hooks.Zoom(Delta < 0);
    } else {
        c->ScrollVertical(Delta / 3);
    }
    return true;
}

void BindViewActions(TMainActionRegistry& Actions, TMainViewActions& View) {
    TMainViewActions* v = &View;
    // The bindings keep this pointer, so View must outlive them. The names are kept as bare
    // pointers as well, which works because they are string literals.
    auto bind = [&Actions, v](const char* Name, const char* Repeat, const char* Takes, bool (TMainViewActions::*Fn)()) {
        const char* takes = Takes ? Takes : Name;
        Actions.Bind(QLatin1String(Name), [v, Fn, Repeat, takes] {
            // A refused action leaves the family's repeat action as it was.
            if ((v->*Fn)() && Repeat && v->Hooks.Repeat)
                v->Hooks.Repeat(Repeat, takes);
        });
    };
    const char* zoom = "Action_Tracks_Zoom_DoLastZoom";
    const char* scroll = "Action_Tracks_Scroll_DoLastScroll";
    const char* area = "Action_Tracks_Area_DoLastArea";
    const char* size = "Action_Tracks_Size_DoLastSize";
    const char* tracks = "Action_Tracks_Select_DoLastSelect";
    const char* commands = "Action_Edit_Commands_Select_DoLastSelect";
    bind("Action_View_Zoom_Area", zoom, nullptr, &TMainViewActions::Zoom_Bereich);
    bind("Action_View_Zoom_All", zoom, nullptr, &TMainViewActions::Zoom_all);
    // Bound by hand because Zoom_Selected takes an argument, which the member pointer type of bind
    // does not allow.
    Actions.Bind(QStringLiteral("Action_View_Zoom_Selected"), [v, zoom] {
        if (v->Zoom_Selected(true) && v->Hooks.Repeat)
            v->Hooks.Repeat(zoom, "Action_View_Zoom_Selected");
    });
    bind("Action_View_Scroll_Locator", scroll, nullptr, &TMainViewActions::Scroll_Locator);
    // The third argument names a different action for the repeat to take over; null means the
    // bound action itself.
    bind("Action_Area_Remove", area, "Action_Area_CreateWithTheMouse", &TMainViewActions::Area_UnMark);
    bind("Action_Area_EntireProject", area, nullptr, &TMainViewActions::Area_MarkAll);
    bind("Action_Area_OverSelectedCommands", area, nullptr, &TMainViewActions::Area_OverSelectedCommands);
    bind("Action_Area_StartTo0", area, nullptr, &TMainViewActions::Area_StartToZero);
    bind("Action_Area_EndToEndOfProject", area, nullptr, &TMainViewActions::Area_StopToEnd);
    bind("Action_Area_StartToLocator", area, nullptr, &TMainViewActions::Area_StartToLocator);
    bind("Action_Area_EndToLocator", area, "Action_Area_StartToLocator", &TMainViewActions::Area_EndToLocator);
    bind("Action_Commands_Select_None", commands, nullptr, &TMainViewActions::Select_None);
    bind("Action_Commands_Select_All", commands, nullptr, &TMainViewActions::Select_All);
    bind("Action_Commands_Select_WithinMouseRectangle", commands, nullptr, &TMainViewActions::Select_RectangleWithMouse);
    bind("Action_Commands_Select_RightOfLocator", commands, nullptr, &TMainViewActions::Select_RightOfLocator);
    bind("Action_Commands_Select_AllWithinMarkedArea", commands, nullptr, &TMainViewActions::Select_CommandsInArea);
    auto sized = [&Actions, v, size](const char* Name, TTrackSize S) {
        Actions.Bind(QLatin1String(Name), [v, size, Name, S] {
            if (v->ChangeSelectedOrAllTracksHeight(S) && v->Hooks.Repeat)
                v->Hooks.Repeat(size, Name);
        });
    };
    sized("Action_Tracks_Size_Small", tsMinimum);
    sized("Action_Tracks_Size_Normal", tsStandard);
    sized("Action_Tracks_Size_Big", tsBig);
    // Both track selections name their opposite for the repeat, so clearing offers selecting all
    // and the other way round.
    Actions.Bind(QStringLiteral("Action_Tracks_Select_None"), [v, tracks] {
        if (v->Tracks_Select(false) && v->Hooks.Repeat)
            v->Hooks.Repeat(tracks, "Action_Tracks_Select_All");
    });
    Actions.Bind(QStringLiteral("Action_Tracks_Select_All"), [v, tracks] {
        if (v->Tracks_Select(true) && v->Hooks.Repeat)
            v->Hooks.Repeat(tracks, "Action_Tracks_Select_None");
    });
}

} // namespace marlith
