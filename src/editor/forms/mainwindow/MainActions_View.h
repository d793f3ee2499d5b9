#pragma once

// The operator's ways of looking at and marking the timeline of the open
// project: fixed and fitted zooms, scrolling to the locator, the marked
// area, selecting commands and tracks, track heights and the mouse wheel.
// The numbers are decided here; the timeline draws.

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace marlith {

class TMainActionRegistry;

// The focused control scrolls itself with the wheel (lists, trees, number
// and text fields): the timeline then leaves the wheel alone.
bool ActiveControlTakesMouseWheel(QWidget* Focus);
class TMehrSpurControlView;

// One track as the height actions see it: whether it is selected and the
// vertical middle of its panel in the timeline's client coordinates.
struct TTrackPlace {
    bool Selected = false;
    int32_t Middle = 0;
};

// The predefined track heights.
enum TTrackSize : uint8_t { tsMinimum, tsStandard, tsBig };

// The wheel's modifier keys.
struct TWheelKeys {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
    bool Horizontal = false;
};

struct TViewHooks {
    std::function<TMehrSpurControlView*()> Timeline;
    // Empty: the core's busy counter.
    std::function<bool()> Busy;
    std::function<bool()> MainWindowVisible;
    // A project or a macro is loading.
    std::function<bool()> Loading;
    std::function<float(TMehrSpurControlView*)> ScrollFaktor;
    std::function<int64_t(int64_t MS)> MSToPosition;
    std::function<int64_t()> PlayPosition;
    // The selection's smallest start and largest end; false without one.
    std::function<bool(TMehrSpurControlView*, int64_t& Start, int64_t& End)> SelectedExtent;
    // The current command's start and end position; false without one.
    std::function<bool(TMehrSpurControlView*, int64_t& Start, int64_t& End)> CurrentCommand;
    // Brings the track of the selected (or else the current) command into view.
    std::function<void(TMehrSpurControlView*)> ScrollInViewCommandTrack;
    // The command selection of the manager.
    std::function<void(TMehrSpurControlView*)> UnSelectAll;
    std::function<void(TMehrSpurControlView*)> SelectAll;
    std::function<void(TMehrSpurControlView*, int64_t From, int64_t To)> SelectAllInArea;
    // The tracks for the height actions, in timeline order, with the
    // client height; SetTrackSize changes one track's height; Relayout
    // recomputes the panel and scrolls track Anchor into view.
    std::function<std::vector<TTrackPlace>(TMehrSpurControlView*, int32_t& ClientHeight)> TrackPlaces;
    std::function<void(TMehrSpurControlView*, int32_t Index, TTrackSize Size)> SetTrackSize;
    std::function<void(TMehrSpurControlView*, int32_t Anchor)> RelayoutTracks;
    // The wheel over the timeline: samples per pixel, the zoom keys and the
    // track panel's height zoom.
    std::function<double(TMehrSpurControlView*)> SamplesPerPixel;
    std::function<void(bool In)> Zoom;
    std::function<void(TMehrSpurControlView*, double Factor)> ZoomTrackHeights;
    // A family's repeat action takes over the named action.
    std::function<void(const char* Repeat, const char* Source)> Repeat;
};

class TMainViewActions {
public:
    TViewHooks Hooks;

    bool Zoom_Bereich();
    bool Zoom_all();
    // FromOperator false: called after an undo or redo step.
    bool Zoom_Selected(bool FromOperator);
    bool Scroll_Locator();

    bool Area_UnMark();
    bool Area_MarkAll();
    bool Area_OverSelectedCommands();
    bool Area_StartToZero();
    bool Area_StopToEnd();
    bool Area_StartToLocator();
    bool Area_EndToLocator();

    bool Select_None();
    bool Select_All();
    bool Select_RightOfLocator();
    bool Select_RectangleWithMouse();
    bool Select_CommandsInArea();

    bool Tracks_Select(bool Value);
    // Returns true when it ran; the anchor track is the result's index.
    bool ChangeSelectedOrAllTracksHeight(TTrackSize Size, int32_t* Anchor = nullptr);

    // The main window's wheel over the timeline: true when it acted
    // (handled). Delta is Qt's angle delta (120 a notch).
    bool MouseWheel(int32_t Delta, TWheelKeys Keys, bool OverTimeline);

private:
    TMehrSpurControlView* Timeline() const { return Hooks.Timeline ? Hooks.Timeline() : nullptr; }
    bool Busy() const;
    float Faktor(TMehrSpurControlView* C) const;
    int64_t MS(int64_t Value) const;
    bool Locked(TMehrSpurControlView* C) const;
};

// Binds the view, area, selection and track-size actions of the registry;
// each makes its family's repeat action take it over.
void BindViewActions(TMainActionRegistry& Actions, TMainViewActions& View);

} // namespace marlith
