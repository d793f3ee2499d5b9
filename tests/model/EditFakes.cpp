#include "EditFakes.h"

namespace marlith::test {

TSpurControlClass FakeEditTrackClass() {
    static const TSpurControlClassFacts Info("TEditSpurControl", CustomSpurControlClass(), 0, 7,
                                             "Edit-track");
    return &Info;
}

TSpurControlClass FakeOtherTrackClass() {
    static const TSpurControlClassFacts Info("TOtherSpurControl", CustomSpurControlClass(), 0, 7,
                                             "Other-track");
    return &Info;
}

TCommandClass TEditCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TEditCommand>(
        "TEditCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 601;
            F.CommandName = "Edit";
            F.SpurControlClass = FakeEditTrackClass();
            F.MAXAddress = 7;
        });
    return &Info;
}

TCommandClass TEditDerivedCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TEditDerivedCommand>(
        "TEditDerivedCommand", TEditCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 602;
            F.CommandName = "Edit-derived";
        });
    return &Info;
}

TCommandClass TEditFixedCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TEditFixedCommand>(
        "TEditFixedCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 603;
            F.CommandName = "Edit-fixed";
            F.SpurControlClass = FakeEditTrackClass();
            F.MAXAddress = 7;
            F.Dauer_IsFixed = true;
        });
    return &Info;
}

TCommandClass TEditOtherCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TEditOtherCommand>(
        "TEditOtherCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 604;
            F.CommandName = "Edit-other";
            F.SpurControlClass = FakeOtherTrackClass();
            F.MAXAddress = 7;
        });
    return &Info;
}

TCommandClass TEditProbeCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TEditProbeCommand>(
        "TEditProbeCommand", TEditCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 605;
            F.CommandName = "Edit-probe";
        });
    return &Info;
}

void TEditProbeCommand::MoveStartZeit(int64_t Delta) {
    UpdatesRunning.push_back(ParentCommandListManager()->UpdateCommands_Mode());
    TEditCommand::MoveStartZeit(Delta);
}

// ----- track -----

TMehrSpurControlView* TEditTrack::MSControl() const {
    return fTimeline;
}

int32_t TEditTrack::TrackIndex() const {
    for (size_t i = 0; i < fTimeline->Tracks.size(); ++i)
        if (fTimeline->Tracks[i].get() == this)
            return static_cast<int32_t>(i);
    return -1;
}

bool TEditTrack::CalcDeltaX(TCustomCommand* ACommand, int64_t BasePos, int64_t& DeltaX, int64_t NewBasePos,
                            bool SnapExcludeSelected, bool SnapExcludeCommandsInProgress) {
    if (NewBasePos == -1)
        NewBasePos = BasePos;
    const int64_t mouse = PixelToPosition(MausPos.x(), true);
    if (!fDragStarted) {
        fDragStarted = true;
        fDragOffset = mouse - NewBasePos;
        DeltaX = 0;
        return true;
    }
    DeltaX = mouse - fDragOffset - NewBasePos;
    TCommandListmanager* m = ACommand ? ACommand->ParentCommandListManager() : nullptr;
    if (m && DeltaX != 0)
        DeltaX = m->SnapPos(ACommand, BasePos + DeltaX, BasePos, static_cast<float>(EditPositionsPerPixel),
                            SnapExcludeSelected, SnapExcludeCommandsInProgress, 5) -
                 BasePos;
    if (ACommand)
        DeltaX = ACommand->RasterPosition(BasePos + DeltaX) - BasePos;
    return DeltaX != 0;
}

TCommandList* TEditTrack::UsedCommandList(int32_t Index, int32_t Address) const {
    if (Index < 0 || Index >= UsedCommandListCount() || !fTimeline->Manager)
        return nullptr;
    return fTimeline->Manager->GetCommandList(ListClasses[static_cast<size_t>(Index)], Address, false);
}

void TEditTrack::Press(int32_t X, uint32_t Keys) {
    MausPos = QPoint(X, 20);
    LastMausX = X;
    MausKeys = Keys;
    MausMoved = false;
    fDragStarted = false;
}

void TEditTrack::MoveTo(int32_t X) {
    LastMausX = MausPos.x();
    MausPos.setX(X);
    MausMoved = true;
}

void TEditTrack::Release() {
    SetMehrSpurModus(msmIdle);
    MausKeys = 0;
    MausMoved = false;
    fDragStarted = false;
}

// ----- timeline -----

TSpurControlView* TEditTimeline::TrackOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address,
                                                        bool CreateIfNotExist) {
    for (auto& t : Tracks)
        if (t->SpurControlClass() == SpurClass && t->Address() == Address)
            return t.get();
    if (!CreateIfNotExist || Address < SpurClass->MinAddress() || Address > SpurClass->MaxAddress())
        return nullptr;
    TEditTrack* t = Add(SpurClass, Address, {});
    t->Enable_Track(true);
    return t;
}

TSpurControlView* TEditTimeline::AddTrack(int32_t /*Nr*/, TSpurControlClass SpurClass, bool /*ScrollIn*/,
                                          bool EnableTrack) {
    int32_t address = -1;
    for (auto& t : Tracks)
        if (t->SpurControlClass() == SpurClass)
            address = std::max(address, t->Address());
    ++address;
    if (address > SpurClass->MaxAddress())
        return nullptr;
    TEditTrack* t = Add(SpurClass, address, {});
    t->Enable_Track(EnableTrack);
    return t;
}

TSpurControlView* TEditTimeline::GetTrack(int32_t Index) const {
    if (Index < 0 || Index >= GetTrackCount())
        return nullptr;
    return Tracks[static_cast<size_t>(Index)].get();
}

TEditTrack* TEditTimeline::Add(TSpurControlClass Class, int32_t Address,
                               std::vector<TCommandClass> ListClasses) {
    Tracks.push_back(std::make_unique<TEditTrack>(this, Class, Address));
    Tracks.back()->ListClasses = std::move(ListClasses);
    return Tracks.back().get();
}

// ----- fixture -----

void TEditTest::SetUp() {
    TModelTest::SetUp();
    Project.Timeline = &Edit;
    Edit.Manager = Manager.get();
    Services.MediaTimeline = &Edit;
    Track0 = Edit.Add(FakeEditTrackClass(), 0,
                      {TEditCommand::Class(), TEditDerivedCommand::Class(), TEditFixedCommand::Class(),
                       TEditProbeCommand::Class()});
    Edit.ActualTrack = Track0;
}

void TEditTest::TearDown() {
    Manager.reset();
    Edit.Manager = nullptr;
    TModelTest::TearDown();
}

void TEditTest::Fresh() {
    Manager.reset();
    Manager = std::make_unique<TCommandListmanager>(&Project);
    Edit.Manager = Manager.get();
}

void TEditTest::SelectOnly(std::initializer_list<TCustomCommand*> Commands) {
    const bool multi = Manager->MultiSelect;
    const bool single = Services.SingleMode;
    Manager->UnSelectAll();
    Manager->MultiSelect = true;
    Services.SingleMode = true;
    for (TCustomCommand* c : Commands)
        c->SetSelected(true);
    Manager->MultiSelect = multi;
    Services.SingleMode = single;
}

} // namespace marlith::test
