#pragma once

// Fakes of the editing tests: command classes on an edit track, tracks that
// map 1000 positions to one pixel and keep the mouse like the timeline's
// tracks, a timeline with active and selected tracks, and the fixture.

#include "ModelFakes.h"

#include <ostream>
#include <set>
#include <utility>

namespace marlith::test {

// Track classes of the editing tests: addresses 0..7 each.
TSpurControlClass FakeEditTrackClass();
TSpurControlClass FakeOtherTrackClass();

// On the edit track, addresses 0..7.
class TEditCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
    bool CanSnapToItself() override { return SnapsToItself; }
    bool SnapsToItself = false;
};
class TEditDerivedCommand : public TEditCommand {
public:
    using TEditCommand::TEditCommand;
    static TCommandClass Class();
};
class TEditFixedCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
};
// On the other track class.
class TEditOtherCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
};
// Records whether the manager's updates ran while it was moved.
class TEditProbeCommand : public TEditCommand {
public:
    using TEditCommand::TEditCommand;
    static TCommandClass Class();
    void MoveStartZeit(int64_t Delta) override;
    std::vector<bool> UpdatesRunning;
};

inline constexpr int64_t EditPositionsPerPixel = 1000;

class TEditTimeline;

// A track: pixel = position / 1000. The mouse helpers set what the
// timeline's track sets before it asks a command.
class TEditTrack : public TSpurControlView {
public:
    TEditTrack(TEditTimeline* ATimeline, TSpurControlClass AClass, int32_t AAddress)
        : fTimeline(ATimeline), fClass(AClass), fAddress(AAddress) {}
    TSpurControlClass SpurControlClass() const override { return fClass; }
    int32_t Address() const override { return fAddress; }
    void Enable_Track(bool Value) override { Enabled = Value; }
    TMehrSpurControlView* MSControl() const override;
    int32_t TrackIndex() const override;
    void SetDefaultCursor(int32_t Cursor) override { this->Cursor = Cursor; }
    int32_t PositionToPixel(int64_t Position, bool) const override {
        return static_cast<int32_t>(Position / EditPositionsPerPixel);
    }
    int64_t PixelToPosition(int32_t Pixel, bool) const override {
        return int64_t(Pixel) * EditPositionsPerPixel;
    }
    int32_t ClientHeight() const override { return 40; }
    bool CalcDeltaX(TCustomCommand* ACommand, int64_t BasePos, int64_t& DeltaX, int64_t NewBasePos,
                    bool SnapExcludeSelected, bool SnapExcludeCommandsInProgress) override;
    void SetMausPosXToBasePos(int64_t BasePos, bool MoveMouse) override {
        MausPos.setX(PositionToPixel(BasePos, true));
        CursorMoves += MoveMouse ? 1 : 0;
    }
    void PaintCommandsInProgressMarker(TCommandsInProgressAction Action, const QRect& PaintRect,
                                       QPainter*) override {
        Markers.push_back({Action, PaintRect});
    }
    int32_t UsedCommandListCount() const override { return static_cast<int32_t>(ListClasses.size()); }
    TCommandList* UsedCommandList(int32_t Index, int32_t Address) const override;

    // A button goes down at pixel x (no move yet; the drag starts afresh).
    void Press(int32_t X, uint32_t Keys);
    // The mouse moves to pixel x with the button held.
    void MoveTo(int32_t X);
    // The button goes up: the edit mode ends.
    void Release();

    bool Enabled = false;
    int32_t Cursor = 0;
    int CursorMoves = 0;
    // The command classes whose lists the track shows.
    std::vector<TCommandClass> ListClasses;
    // The in-progress markers drawn.
    std::vector<std::pair<TCommandsInProgressAction, QRect>> Markers;

private:
    TEditTimeline* fTimeline;
    TSpurControlClass fClass;
    int32_t fAddress;
    bool fDragStarted = false;
    int64_t fDragOffset = 0;
};

class TEditTimeline : public TMehrSpurControlView {
public:
    void InvalidateArea_TracksOfClassAndAddress(int64_t X1, int64_t X2, TSpurControlClass, int32_t,
                                                TCommandClass) override {
        ++AreaRepaints;
        LastArea = {std::min(X1, X2), std::max(X1, X2)};
    }
    void Invalidate_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void Invalidate_HeaderPanelsOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void NeedsUpdateBothScrollbars(bool) override {}
    void ContainsSelectedCommandsUpdate() override {}
    TSpurControlView* TrackOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address,
                                             bool CreateIfNotExist) override;
    TSpurControlView* AddTrack(int32_t Nr, TSpurControlClass SpurClass, bool ScrollIn,
                               bool EnableTrack) override;
    void SetActualSpurControl(TSpurControlView* Track) override {
        ActualTrack = static_cast<TEditTrack*>(Track);
    }
    bool Visible() const override { return true; }
    void SetVisible(bool) override {}
    void RelayoutTrackPanels() override {}
    int64_t Locator() const override { return FLocator; }
    TSpurControlView* ActualSpurControl() const override { return ActualTrack; }
    int32_t GetTrackCount() const override { return static_cast<int32_t>(Tracks.size()); }
    TSpurControlView* GetTrack(int32_t Index) const override;
    bool ExistsAnySelectedTrack() const override { return !SelectedTracks.empty(); }
    bool ExistsSelectedTrackOfClassAndAddress(TSpurControlClass TrackClass, int32_t Address) const override {
        return SelectedTracks.count({TrackClass, Address}) > 0;
    }
    int32_t AddressOfTrackAtMausPos(TSpurControlClass ASpurClass, int32_t Default) const override {
        return MouseTrack && MouseTrack->SpurControlClass() == ASpurClass ? MouseTrack->Address() : Default;
    }
    void UpdateTracks() override { ++TrackUpdates; }
    void Invalidate_Tracks(bool, bool, const QRect*, bool) override { ++AllTrackRepaints; }
    TSBMModus SpurBearbeitungsModus() const override { return Mode; }
    QString Actual_DragDropFileName() const override { return DragDropFileName; }

    // Adds a track of the class at the address showing the lists of the
    // command classes.
    TEditTrack* Add(TSpurControlClass Class, int32_t Address, std::vector<TCommandClass> ListClasses);

    TCommandListmanager* Manager = nullptr;
    std::vector<std::unique_ptr<TEditTrack>> Tracks;
    TEditTrack* ActualTrack = nullptr;
    // The track under the mouse (nullptr: none).
    TEditTrack* MouseTrack = nullptr;
    int64_t FLocator = 0;
    std::set<std::pair<TSpurControlClass, int32_t>> SelectedTracks;
    TSBMModus Mode = SBM_Normal;
    QString DragDropFileName;
    int AreaRepaints = 0;
    std::pair<int64_t, int64_t> LastArea{0, 0};
    int TrackUpdates = 0;
    int AllTrackRepaints = 0;
};

// The effective start, duration and address of a command.
struct TPlace {
    int64_t Start;
    int64_t Dauer;
    int32_t Address;
    friend bool operator==(const TPlace&, const TPlace&) = default;
    friend void PrintTo(const TPlace& P, std::ostream* os) {
        *os << P.Start << "+" << P.Dauer << "@" << P.Address;
    }
};

// The fixture: the edit timeline is the project's and the media manager's
// timeline; a track of the edit class at address 0 is active.
class TEditTest : public TModelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh manager for the next case of a table.
    void Fresh();
    static TPlace PlaceOf(const TCustomCommand* c) { return {c->StartZeit(), c->Dauer(), c->Address()}; }
    // Selects exactly the commands (multi-select, single mode on so that
    // groups do not come along), leaving MultiSelect and single mode as they
    // were.
    void SelectOnly(std::initializer_list<TCustomCommand*> Commands);

    TEditTimeline Edit;
    TEditTrack* Track0 = nullptr;
};

} // namespace marlith::test
