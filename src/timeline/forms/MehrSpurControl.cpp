/*
 * Runs the multitrack timeline widget: it creates, orders, finds, repaints and removes tracks, and
 * keeps the bars around them aligned with the track area. A registry pairs each track class with
 * the function that builds its widget, and AddTrack goes through it. FSpurPanelsList is the state
 * most methods share; its order is the order on screen from top to bottom, and CheckTrackList has
 * to follow a change so that each track's own index agrees with it. After such a change EvResize
 * sums the panel heights and LayoutChildren fits the top bar to the tracks. Repaint requests from
 * other threads wait in a locked queue for the idle pass.
 */
#include "timeline/forms/MehrSpurControl.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "timeline/forms/VerticalWindowBar.h"
#include "ui/forms/controls/Frame_AudioSamplePeakDataViewer.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace marlith {

namespace {

// Entries are matched by class pointer. Creator may be empty: such a class can still be found by
// name, but AddTrack refuses to make a track of it.
struct TSpurControlRegistryEntry {
    TSpurControlClass Class;
    TSpurControlCreator Creator;
};

// Built on the first call, so a registration made while static objects of other source files are
// still being initialised already finds a usable list.
std::vector<TSpurControlRegistryEntry>& SpurControlRegistry() {
    static std::vector<TSpurControlRegistryEntry> r{
        {CustomSpurControlClass(),
         [](TMehrSpurControl* T, QWidget* P) { return new TCustomSpurControl(T, P); }}};
    return r;
}

// Deferred repaint requests of other threads: class and address.
} // namespace

// One mutex shared by the deferred requests of all timelines, created on first use, which C++
// makes thread-safe. It stands outside the unnamed namespace, so other source files can take the
// same lock.
std::mutex& DeferredRequestsLockOf() {
    static std::mutex m;
    return m;
}

namespace {

// Identifies what a track shows, not the widget: address 3 gives "3" followed by the class name.
// Two views of the same class and address share a key, and the track search uses this to return
// such a pair once.
QString KeyOfTrack(const TCustomSpurControl* T) {
    return QString::number(T->Address()) +
           (T->SpurControlClass() ? T->SpurControlClass()->ClassName() : QString());
}

bool ExactClass(const TCustomSpurControl* T, TSpurControlClass C) {
    return T && C && T->SpurControlClass() == C;
}

// Accepts C and classes derived from it, where ExactClass demands C itself. A null track or class
// gives false in both, so callers can pass the result of Tracks() without testing it.
bool ClassOrDescendant(const TCustomSpurControl* T, TSpurControlClass C) {
    return T && C && T->SpurControlClass() && T->SpurControlClass()->InheritsFrom(C);
}

} // namespace

// ---------------------------------------------------------------------------
// Registry of track widget classes

void RegisterSpurControlCreator(TSpurControlClass SpurClass, TSpurControlCreator Creator) {
    // A null class is ignored. Registering a class again replaces its creator in place, so the
    // list keeps one entry per class and the lookups can stop at the first match.
    if (!SpurClass)
        return;
    RegisterSpurControlClass(SpurClass);
    for (TSpurControlRegistryEntry& e : SpurControlRegistry())
        if (e.Class == SpurClass) {
            e.Creator = std::move(Creator);
            return;
        }
    SpurControlRegistry().push_back({SpurClass, std::move(Creator)});
}

// The entry of the base class stays even when its removal is asked for. A class that is not
// registered changes nothing.
void UnregisterSpurControlCreator(TSpurControlClass SpurClass) {
    auto& r = SpurControlRegistry();
    r.erase(std::remove_if(r.begin(), r.end(),
                           [&](const TSpurControlRegistryEntry& e) {
                               return e.Class == SpurClass && SpurClass != CustomSpurControlClass();
                           }),
            r.end());
}

TSpurControlClass SpurControlClassByName(const QString& Name) {
    for (const TSpurControlRegistryEntry& e : SpurControlRegistry())
        if (e.Class->ClassName() == Name)
            return e.Class;
    return nullptr;
}

bool SpurControlClassAddable(TSpurControlClass SpurClass) {
    for (const TSpurControlRegistryEntry& e : SpurControlRegistry())
        if (e.Class == SpurClass)
            return bool(e.Creator);
    return false;
}

// Gives null both for an unknown class and for one with an empty creator. The base entry uses
// SpurPanel as the Qt parent, so a widget made by it is deleted together with its panel.
TCustomSpurControl* CreateRegisteredSpurControl(TSpurControlClass SpurClass, TMehrSpurControl* Timeline,
                                                QWidget* SpurPanel) {
    for (const TSpurControlRegistryEntry& e : SpurControlRegistry())
        if (e.Class == SpurClass && e.Creator)
            return e.Creator(Timeline, SpurPanel);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Construction

TMehrSpurControl::TMehrSpurControl(QWidget* AOwner) : TBaseCustomMehrSpurControl(AOwner), FRange(this) {
    if (!AOwner)
        KTRMessageBox(QStringLiteral("AOwner is no TWinControl"), QStringLiteral("Internal Error"), MB_OK);
    FHeaderPanelWidth = 150;
    // The tracks cover the control only as far as they reach; below the
    // last one the control shows its own background.
    setAutoFillBackground(true);
    setMinimumSize(1, 1);
    FSpurBearbeitungsModus = SBM_Normal;

    // Scales the bar height with the screen resolution: 34 pixels at 96 dpi, and at 144 dpi the
    // factor 1.5 gives 51.
    const double scale = double(logicalDpiY()) / 96.0;
    // This panel and the vertical bar are children of AOwner, beside this control and not inside
    // it. Qt therefore does not delete them along with the control; the destructor has to.
    FScrollBarPanel = new QWidget(AOwner);
    FScrollBarPanel->setFixedHeight(int(std::lround(34 * scale)));
    auto* top = new QHBoxLayout(FScrollBarPanel);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    auto* bumper = new QFrame(FScrollBarPanel);
    bumper->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bumper->setLineWidth(1);
    bumper->setFixedWidth(FHeaderPanelWidth + 5);
    FScrollBarLeftBumper = bumper;
    auto* bumperLayout = new QVBoxLayout(bumper);
    bumperLayout->setContentsMargins(1, 1, 1, 1);
    bumperLayout->setSpacing(1);
    FMainVolumeRegler = new TVolumeRegler(bumper);
    FMainVolumeRegler->SetMinValue(0);
    FMainVolumeRegler->SetMaxValue(200);
    FMainVolumeRegler->SetStandardValue(100);
    FMainVolumeRegler->UpdateValue(100);
    FMainVolumeRegler->setFixedHeight(10);
    // Attached after the range and start value are set, so setting them up cannot call
    // MainVolumeReglerChanged while the control is still half built.
    FMainVolumeRegler->OnValueChanged = [this](QObject*, bool) { MainVolumeReglerChanged(); };
    bumperLayout->addWidget(FMainVolumeRegler);
    // The meters are placed by EvResizeLeftBumper whenever the panel or the
    // set of shown meters changes.
    FMeterPanel = new QWidget(bumper);
    FMeterPanel->installEventFilter(this);
    const char* captions[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        auto* m = new TFrame_AudioSamplePeakDataViewer(FMeterPanel);
        if (m->Label_Info)
            m->Label_Info->setText(QString::fromLatin1(captions[i]));
        m->setToolTip(QStringLiteral("Waveplayer[%1]").arg(QLatin1String(captions[i])));
        m->setVisible(i == 0);
        m->installEventFilter(this);
        FMainWaveAussteuerung[size_t(i)] = m;
    }
    bumperLayout->addWidget(FMeterPanel, 1);
    top->addWidget(bumper);
    FScrollBar = new TScrollZoomBereichBar(FScrollBarPanel);
    top->addWidget(FScrollBar);
    top->addStretch(1);
    FRange.SetScrollBar(&FScrollBar->Range());
    FScrollBar->ColorBereich = 0xFF00FF;

    FMehrSpurPanel = new TMehrSpurPanel(this);
    FVTrackBar = new TVerticalWindowBar(AOwner);
    FVTrackBar->AdjustControlWindowHeightIfResized = false;
    FVTrackBar->GrowControlWindowToBar = false;
    FVTrackBar->SetControlWindow(FMehrSpurPanel);
    // The bar reports a new top or height and the panel's own methods apply it, so scrolling by
    // the bar takes the same path as other moves of the panel.
    FVTrackBar->OnChangeTop = [this](int32_t v) { FMehrSpurPanel->DoSetze_Top(v); };
    FVTrackBar->OnChangeHeight = [this](int32_t v) { FMehrSpurPanel->Setze_Height(v); };
    FVTrackBar->setFixedWidth(14);
    FVTrackBar->OnOwnPainting = [this](TVerticalWindowBar*, QPainter& Canvas) { VTrackBarOwnPainting(Canvas); };
    FVTrackBar->OnGetHintText = [this](TVerticalWindowBar*, int32_t Y) { VTrackBarGetHintText(Y); };

    FProjektSettings = std::make_unique<TProjektSettingsClass>();
    FProjektSettings->FMehrSpurControl = this;
    FRange.FNeedsOnLocatorChanged = true;
    FRange.FNeedsPaintScrolltrack = true;
    FRange.FUpdateLocatorWindow_Enabled = true;
    FScroll.Scroll_LastCall_Bereich = FRange.Bereich();

    // An owner that already has a layout is left as it is, and whoever built that layout has to
    // place the bars. Otherwise the top bar spans both columns, with the tracks and the vertical
    // bar side by side below it.
    if (AOwner && !AOwner->layout()) {
        auto* grid = new QGridLayout(AOwner);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        grid->addWidget(FScrollBarPanel, 0, 0, 1, 2);
        grid->addWidget(this, 1, 0);
        grid->addWidget(FVTrackBar, 1, 1);
    }
}

TMehrSpurControl::~TMehrSpurControl() {
    // The global manager is detached only if it still refers to this timeline; another one may
    // have been assigned since and must stay.
    if (TGlobalMediaManager* gmm = GlobalMediaManager(); gmm && gmm->MehrSpurControl() == this)
        gmm->AssignMehrSpurControl(nullptr);
    MausSpurControl = nullptr;
    FActualSpurControl = nullptr;
    PopupSpur = nullptr;
    // Tracks are deleted here, last one first, and not left to Qt. Members of this class are
    // destroyed before the QWidget base deletes its children, so a track living that long could
    // reach a timeline whose list and range are already gone.
    for (auto it = FSpurPanelsList.rbegin(); it != FSpurPanelsList.rend(); ++it)
        delete *it;
    FSpurPanelsList.clear();
    // Has to come before FScrollBarPanel is deleted: the range refers to an object inside
    // FScrollBar, which is a child of that panel.
    FRange.SetScrollBar(nullptr);
    // The meters go with the top bar; their events no longer place them.
    FMeterPanel = nullptr;
    FVTrackBar->OnOwnPainting = nullptr;
    FVTrackBar->OnGetHintText = nullptr;
    delete FVTrackBar;
    delete FScrollBarPanel;
}

// The manager of the assigned project takes precedence; FCommandListManager counts only while no
// project is set.
TCommandListmanager* TMehrSpurControl::CommandListManager() const {
    if (FMehrSpurProjekt)
        return FMehrSpurProjekt->CommandListManager();
    return FCommandListManager;
}

int32_t TMehrSpurControl::MultitrackPanelTop() const {
    return FMehrSpurPanel ? FMehrSpurPanel->y() : 0;
}

bool TMehrSpurControl::GridOff() const {
    return !MehrSpurControlHost().GridChecked();
}

TMediaProjekt* TMehrSpurControl::Projekt() const {
    return FMehrSpurProjekt;
}

TFrame_AudioSamplePeakDataViewer* TMehrSpurControl::MainWaveAussteuerung(int32_t Index) const {
    return Index >= 0 && Index < 4 ? FMainWaveAussteuerung[size_t(Index)] : nullptr;
}

void TMehrSpurControl::SetPositionBereich(int64_t APosition, int64_t ABereich) {
    FRange.SetPositionBereich(APosition, ABereich);
}

void TMehrSpurControl::ZoomToPositionBereich(int64_t APosition, int64_t ABereich) {
    FRange.ZoomToPositionBereich(APosition, ABereich);
}

void TMehrSpurControl::CopyFromGMM() {
    if (FProjektSettings)
        FProjektSettings->CopyFromGMM(false);
    TracksDisplaySettings();
}

bool TMehrSpurControl::Activate() {
    return FProjektSettings && FProjektSettings->Activate(false);
}

// ---------------------------------------------------------------------------
// Track list

TSpurPanel* TMehrSpurControl::TrackPanels(int32_t Index) const {
    // An index out of range gives null, here and in Tracks(). AddTrack relies on that when it asks
    // for the track above index 0.
    return Index >= 0 && Index < GetTrackCount() ? FSpurPanelsList[size_t(Index)] : nullptr;
}

TCustomSpurControl* TMehrSpurControl::Tracks(int32_t Index) const {
    TSpurPanel* p = TrackPanels(Index);
    return p ? p->SpurControl() : nullptr;
}

int32_t TMehrSpurControl::IndexOfTrack(const TSpurPanel* ATrack) const {
    const auto it = std::find(FSpurPanelsList.begin(), FSpurPanelsList.end(), ATrack);
    return it == FSpurPanelsList.end() ? -1 : int32_t(it - FSpurPanelsList.begin());
}

// Adds a track and returns it, or null if it is refused. Nr is the index of the track to insert
// after, cut to the last one if too large; a negative Nr means after the last track of the same
// class, or at the end if there is none. The steps depend on each other: the position comes first
// because the address is derived from the track above, and enabling comes after the address so
// that it acts on the final one.
TCustomSpurControl* TMehrSpurControl::AddTrack(int32_t Nr, TSpurControlClass SpurControlClass, bool ScrollIn,
                                               bool EnableTrack) {
    if (!SpurControlClass)
        return nullptr;
    if (!SpurControlClassAddable(SpurControlClass)) {
        LogMultitrackMessage(QStringLiteral("Adding track of class %1 refused: this timeline adds no %2 tracks")
                                 .arg(SpurControlClass->ClassName(), SpurControlClass->SpurTypeDescription()));
        return nullptr;
    }
    const bool wasVisible = !isHidden();
    // Painting is held back while list, indices and geometry disagree. Each way out of the method
    // from here on has to switch it on again, or the timeline stays frozen.
    setUpdatesEnabled(false);
    auto* panel = new TSpurPanel(FMehrSpurPanel);
    TCustomSpurControl* track = panel->CreateSpur(SpurControlClass);
    if (!track) {
        delete panel;
        setUpdatesEnabled(wasVisible || true);
        return nullptr;
    }
    panel->resize(panel->width(),
                  std::max(MinTrackPanelHeight, track->PredefinedTrackHeight(int(pth_Standard))));
    int32_t highest = 0;
    if (Nr < 0) {
        // Runs from the bottom up, so the first hit is the lowest track of the class. With tracks
        // A0, B0, A1, B1 and class A, Nr becomes 2 and highest 1. The loop goes on after the hit
        // because a higher address may sit further up.
        for (int32_t i = GetTrackCount() - 1; i >= 0; --i) {
            TCustomSpurControl* t = Tracks(i);
            if (ExactClass(t, SpurControlClass)) {
                if (Nr < 0)
                    Nr = i;
                highest = std::max(highest, t->Address());
            }
        }
    }
    if (Nr < 0 || FSpurPanelsList.empty()) {
        // Lies below the existing tracks, so a later sort by position keeps the new panel last and
        // renumbering is enough here.
        panel->move(0, FMehrSpurPanel->height() + GetTrackCount());
        FSpurPanelsList.push_back(panel);
        CheckTrackList(false);
    } else {
        Nr = std::min(Nr, GetTrackCount() - 1);
        // One pixel below the top of track Nr is enough to sort in right behind it. With tops at
        // 0, 60 and 100 and Nr = 1, the new panel gets 61 and ends up at index 2; EvResize sets
        // the real positions later.
        panel->move(0, TrackPanels(Nr)->y() + 1);
        FSpurPanelsList.push_back(panel);
        CheckTrackList(true);
    }
    const int32_t index = IndexOfTrack(panel);
    int32_t address = 0;
    // Numbering continues from the track above only if that has the same class; otherwise 0 is the
    // first proposal. When the caller gave Nr, highest is still 0, so the proposal is simply the
    // address above plus one.
    if (TCustomSpurControl* above = Tracks(index - 1); ExactClass(above, SpurControlClass))
        address = std::max(above->Address(), highest) + 1;
    // The new track takes an address no other track of its class shows
    // while one is free: one already shown would put that track's commands
    // on the new track too, and what is placed on either would land on
    // both. With none free it is one more view of its address (as a second
    // locator track). Past the class's last address nothing more fits.
    const int32_t minAddress = SpurControlClass->MinAddress();
    // A class whose highest address lies below its lowest counts as having one address, which
    // keeps the size of the vector below positive.
    const int32_t maxAddress = std::max(minAddress, SpurControlClass->MaxAddress());
    std::vector<bool> used(size_t(maxAddress - minAddress + 1), false);
    // Starts one below the range, so that with no address in use the first choice, highestUsed +
    // 1, is the lowest address.
    int32_t highestUsed = minAddress - 1;
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (TCustomSpurControl* t = Tracks(i); t != track && ExactClass(t, SpurControlClass) &&
                                               t->Address() >= minAddress && t->Address() <= maxAddress) {
            used[size_t(t->Address() - minAddress)] = true;
            highestUsed = std::max(highestUsed, t->Address());
        }
    const auto free = [&](int32_t A) {
        return A >= minAddress && A <= maxAddress && !used[size_t(A - minAddress)];
    };
    // A project being opened sets each track's address from its file
    // afterwards: there only an address past the last refuses the track.
    if (address <= maxAddress && !free(address) && !ShowModelServices().IsProjectLoading()) {
        // The number after the highest used one is preferred, then the lowest gap. With addresses
        // 0 to 3 and 0, 1 and 3 taken, 4 is out of range and the loop settles on 2. With all four
        // taken chosen stays at 4, so the proposed address is kept and the track becomes a second
        // view of it.
        int32_t chosen = free(highestUsed + 1) ? highestUsed + 1 : maxAddress + 1;
        for (int32_t a = minAddress; chosen > maxAddress && a <= maxAddress; ++a)
            if (free(a))
                chosen = a;
        if (chosen <= maxAddress)
            address = chosen;
    }
    if (address > maxAddress) {
        // Taken off again before it reached any device: the track whose
        // address it had until now keeps its selection and enabled state.
        FSpurPanelsList.erase(FSpurPanelsList.begin() + index);
        delete panel;
        CheckTrackList(false);
        setUpdatesEnabled(true);
        LogMultitrackMessage(QStringLiteral("Adding track of class %1 refused: its address would be past the last, %2")
                                 .arg(SpurControlClass->ClassName())
                                 .arg(maxAddress));
        return nullptr;
    }
    track->SetAddress(address);
    LogMultitrackMessage(QStringLiteral("Adding track[%1] of class %2 @%3 ...")
                             .arg(Nr)
                             .arg(SpurControlClass->ClassName())
                             .arg(address));
    panel->show();
    FMehrSpurPanel->Merker_Height = 0;
    setUpdatesEnabled(true);
    EvResize();
    if (ScrollIn) {
        // Scrolls up by just what is missing at the bottom: in a control 500 pixels high, a panel
        // ending at 560 gives -60. A panel that already ends inside the control causes no
        // scrolling.
        const QPoint bottom = panel->mapTo(this, QPoint(0, panel->height()));
        if (bottom.y() > height())
            ScrollVertical(height() - bottom.y());
    }
    if (EnableTrack)
        track->Enable_Track(true);
    if (FMehrSpurProjekt)
        FMehrSpurProjekt->SetFileDirty(true);
    return track;
}

TCustomSpurControl* TMehrSpurControl::AddTrack(int32_t Nr, const QString& SpurControlClassName, bool ScrollIn,
                                               bool EnableTrack) {
    return AddTrack(Nr, SpurControlClassByName(SpurControlClassName), ScrollIn, EnableTrack);
}

// The address stored in the section, 0 if the key is absent, is only checked against the range of
// the class, so an unusable section creates no track. The track itself gets the address that
// AddTrack chooses.
TSpurControlView* TMehrSpurControl::CreateAndAddTrack(int32_t Nr, const QString& SpurControlClassName,
                                                      const QString& SectionStr, TSectionItemDatei& ZielDatei,
                                                      bool ScrollIn, bool EnableTrack) {
    const TSpurControlClass cls = SpurControlClassByName(SpurControlClassName);
    if (!cls)
        return nullptr;
    const int64_t address = ZielDatei.ReadInteger(SectionStr, QStringLiteral("Address"), 0);
    if (address < cls->MinAddress() || address > cls->MaxAddress())
        return nullptr;
    return AddTrack(Nr, cls, ScrollIn, EnableTrack);
}

// Returns false for an index out of range. The remembered pointers to the track are cleared and
// the panel leaves the list before or right at its deletion, because EvResize walks the list
// straight afterwards and would otherwise touch a dead panel. A search begun with FindFirstTrack
// also holds track pointers, which are not cleared here, so it must not go on across a removal.
bool TMehrSpurControl::RemoveTrack(int32_t Nr) {
    TSpurPanel* panel = TrackPanels(Nr);
    if (!panel)
        return false;
    setUpdatesEnabled(false);
    TCustomSpurControl* track = panel->SpurControl();
    if (track) {
        track->SetTrackSelected(false);
        // A track whose address still holds commands is not disabled, so taking away its view
        // leaves the enabled state as it was.
        if (!track->ContainsCommands(track->Address()))
            track->Enable_Track(false);
        if (MausSpurControl == track)
            MausSpurControl = nullptr;
        if (FActualSpurControl == track)
            FActualSpurControl = nullptr;
        if (PopupSpur == track)
            PopupSpur = nullptr;
    }
    FSpurPanelsList.erase(FSpurPanelsList.begin() + Nr);
    delete panel;
    FMehrSpurPanel->Merker_Height = 0;
    EvResize();
    FMehrSpurPanel->Setze_Top(FMehrSpurPanel->y(), false);
    if (FMehrSpurProjekt)
        FMehrSpurProjekt->SetFileDirty(true);
    setUpdatesEnabled(true);
    CheckTrackList(true);
    return true;
}

// Writes each track's list index into the track. With ReSort the list is first put in the order of
// the panels' tops, and panels with equal tops keep their former order. FindNextTrack counts from
// these indices, so a stale one would start its search at the wrong place.
void TMehrSpurControl::CheckTrackList(bool ReSort) {
    if (ReSort) {
        std::vector<std::pair<TSpurPanel*, int32_t>> order;
        for (int32_t i = 0; i < GetTrackCount(); ++i)
            order.emplace_back(FSpurPanelsList[size_t(i)], i);
        std::stable_sort(order.begin(), order.end(), [](const auto& A, const auto& B) {
            return A.first->y() != B.first->y() ? A.first->y() < B.first->y() : A.second < B.second;
        });
        for (size_t i = 0; i < order.size(); ++i)
            FSpurPanelsList[i] = order[i].first;
    }
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (TCustomSpurControl* t = Tracks(i))
            t->SetTrackIndex(i);
}

// Also rebuilds SelectedTrackList, from top to bottom, on each call. Pointers in that list are
// good until a track is removed or the selection changes.
int32_t TMehrSpurControl::SelectedTrackCount() {
    SelectedTrackList.clear();
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (Tracks(i)->TrackSelected())
            SelectedTrackList.push_back(Tracks(i));
    return int32_t(SelectedTrackList.size());
}

// Collects the selection anew for each call, so an index refers to the selection of this moment. A
// loop that deselects tracks while counting upwards would skip some.
TCustomSpurControl* TMehrSpurControl::SelectedTrack(int32_t Index) {
    const int32_t count = SelectedTrackCount();
    return Index >= 0 && Index < count ? SelectedTrackList[size_t(Index)] : nullptr;
}

// Returns the first match from the top when several tracks show the address. If none exists and
// CreateIfNotExist is set, one is made, provided the class is not null and the address lies in its
// range.
TSpurControlView* TMehrSpurControl::TrackOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address,
                                                           bool CreateIfNotExist) {
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (ExactClass(Tracks(i), SpurClass) && Tracks(i)->Address() == Address)
            return Tracks(i);
    if (!CreateIfNotExist || !SpurClass || Address < SpurClass->MinAddress() ||
        Address > SpurClass->MaxAddress())
        return nullptr;
    TCustomSpurControl* t = AddTrack(-1, SpurClass, false, false);
    if (!t)
        return nullptr;
    // AddTrack picked an address of its own, which is why it was told not to enable the track. The
    // wanted address is set first, so that enabling does not act on the other one.
    t->SetAddress(Address);
    t->Enable_Track(true);
    t->DisplaySettings();
    return t;
}

TSpurPanel* TMehrSpurControl::TrackPanelOfClassAndAddress(TSpurControlClass SpurClass,
                                                          int32_t Address) const {
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (ExactClass(Tracks(i), SpurClass) && Tracks(i)->Address() == Address)
            return TrackPanels(i);
    return nullptr;
}

bool TMehrSpurControl::ExistsTrackOfClassAndAddress(TSpurControlClass ASpurClass, int32_t AAddress) const {
    return TrackPanelOfClassAndAddress(ASpurClass, AAddress) != nullptr;
}

bool TMehrSpurControl::ExistsSelectedTrackOfClassAndAddress(TSpurControlClass ASpurClass,
                                                            int32_t AAddress) const {
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (ExactClass(Tracks(i), ASpurClass) && Tracks(i)->Address() == AAddress &&
            Tracks(i)->TrackSelected())
            return true;
    return false;
}

bool TMehrSpurControl::ExistsAnySelectedTrack() const {
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (Tracks(i)->TrackSelected())
            return true;
    return false;
}

// Returns the first track whose bottom edge lies below YPos, or -1 under the last track. With the
// panel scrolled to -30, YPos 50 becomes 80; of two tracks 60 high the first ends at 60 and the
// second at 120, so the result is 1. A position above the first track gives 0.
int32_t TMehrSpurControl::NumberOfTrackAtYPos(int32_t YPos) const {
    const int32_t y = YPos - MultitrackPanelTop();
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (TrackPanels(i)->y() + TrackPanels(i)->height() > y)
            return i;
    return -1;
}

int32_t TMehrSpurControl::AddressOfTrackAtMausPos(TSpurControlClass ASpurClass, int32_t Default) const {
    TCustomSpurControl* t = nullptr;
    if (ASpurClass && ASpurClass->InheritsFrom(CustomSpurControlClass()) && FindTrackAtMouse(t) &&
        ClassOrDescendant(t, ASpurClass))
        return t->Address();
    return Default;
}

// The two indices may come in either order and are cut to the existing tracks. Equal or
// neighbouring indices give true without a look at the classes; otherwise both end tracks are
// tested along with those between them, so 2 and 5 test tracks 2 to 5.
bool TMehrSpurControl::NoOtherTrackTypeBetween(int32_t TrackIndex1, int32_t TrackIndex2,
                                               TSpurControlClass SpurClass,
                                               bool TrueExact_FalseInherited) const {
    const int32_t last = std::max(GetTrackCount() - 1, 0);
    int32_t a = std::clamp(std::min(TrackIndex1, TrackIndex2), 0, last);
    int32_t b = std::clamp(std::max(TrackIndex1, TrackIndex2), 0, last);
    if (b - a <= 1)
        return true;
    for (int32_t i = a; i <= b; ++i) {
        const TCustomSpurControl* t = Tracks(i);
        if (TrueExact_FalseInherited ? !ExactClass(t, SpurClass) : !ClassOrDescendant(t, SpurClass))
            return false;
    }
    return true;
}

// Values are held between 180 and 400, so 100 becomes 180. The headers are resized before
// LayoutChildren, since that reads where the tracks begin.
void TMehrSpurControl::SetHeaderPanelWidth(int32_t Value) {
    FHeaderPanelWidth = std::clamp(Value, 180, 400);
    setUpdatesEnabled(false);
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (QWidget* h = Tracks(i)->HeaderPanel())
            h->setFixedWidth(FHeaderPanelWidth);
    FScrollBarLeftBumper->setFixedWidth(FHeaderPanelWidth + 4);
    LayoutChildren();
    UpdateLocatorWindow(1);
    setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------
// Track search

bool TMehrSpurControl::FindTrackAtMouse(TCustomSpurControl*& FoundSpurControl) const {
    return FindTrackAtPoint(QCursor::pos(), FoundSpurControl);
}

// FoundSpurControl is null whenever the result is false. A disabled panel counts as no track.
bool TMehrSpurControl::FindTrackAtPoint(QPoint ScreenPos, TCustomSpurControl*& FoundSpurControl) const {
    FoundSpurControl = nullptr;
    // The track panel can be taller than this control and reach beyond its edges. Without this
    // test a point outside the visible part could still hit a track scrolled out of view.
    if (!rect().contains(mapFromGlobal(ScreenPos)))
        return false;
    QWidget* w = FMehrSpurPanel->childAt(FMehrSpurPanel->mapFromGlobal(ScreenPos));
    // The hit may be a widget deep inside a track, so the loop climbs to the direct child of the
    // track panel, which is the level of TSpurPanel.
    while (w && w->parentWidget() != FMehrSpurPanel)
        w = w->parentWidget();
    auto* panel = qobject_cast<TSpurPanel*>(w);
    if (!panel || !panel->isEnabled() || !panel->SpurControl())
        return false;
    FoundSpurControl = panel->SpurControl();
    return true;
}

// Starts a search whose whole state lives in D. With IncludeBaseTrack the base track itself is the
// first result, without a test of its class or selection; otherwise its key is marked as seen and
// the first result comes from FindNextTrack. A failed start, including one by an exception, closes
// D here. After a successful start the caller ends the search with FindTrackClose, as
// FindNextTrack leaves D open when it runs out.
bool TMehrSpurControl::FindFirstTrack(TCustomSpurControl* FindBaseTrack, TSpurControlClass FindTrackSpurClass,
                                      TFindTrackData& D, bool IncludeBaseTrack, bool OnlySelected,
                                      bool FindNearestFirst, bool OnlyUnselected) {
    bool result = false;
    try {
        D.FoundAtLeastOneTrack = D.FoundAnotherTrack = D.NoMoreTracks = false;
        D.BaseTrack = D.ActualTrack = FindBaseTrack;
        D.TrackType = FindTrackSpurClass;
        D.IncludeBaseTrack = IncludeBaseTrack;
        D.OnlySelected = OnlySelected;
        D.FindNearestFirst = FindNearestFirst;
        D.OnlyUnselected = OnlyUnselected;
        D.LastFoundSpurNr = D.SpurNr = FindBaseTrack ? FindBaseTrack->TrackIndex() : -1;
        D.Delta = 0;
        D.AddressesFound = std::make_unique<QStringList>();
        if (FindBaseTrack) {
            if (IncludeBaseTrack) {
                result = true;
            } else {
                D.AddressesFound->append(KeyOfTrack(FindBaseTrack));
                result = FindNextTrack(D, false);
            }
        }
    } catch (...) {
        result = false;
    }
    if (!result)
        FindTrackClose(D);
    return result;
}

// Moves D on to the next fitting track and puts it in D.ActualTrack. Tracks already returned are
// recognised by class and address, so a second view of the same address is passed over. A closed D
// gives false.
bool TMehrSpurControl::FindNextTrack(TFindTrackData& D, bool Restart) {
    if (!D.BaseTrack || !D.AddressesFound)
        return false;
    // With OnlySelected, a search that began on an unselected base track ends after that one
    // result.
    if (D.IncludeBaseTrack && D.OnlySelected && D.ActualTrack && !D.ActualTrack->TrackSelected())
        return false;
    const int32_t count = GetTrackCount();
    const int32_t base = D.BaseTrack->TrackIndex();
    if (count == 0 || base < 0)
        return false;
    const bool anySelected = ExistsAnySelectedTrack();
    for (;;) {
        while (!D.NoMoreTracks) {
            D.FoundAnotherTrack = false;
            if (D.FindNearestFirst) {
                do {
                    // Delta runs 1, -1, 2, -2 and so on. With base 2 of 5 tracks the order is 3,
                    // 1, 4, 0; the next Delta, 3, leaves the list on both sides and ends the pass.
                    // Where just one side has run out, the inner loop skips its indices.
                    if (D.Delta <= 0) {
                        D.Delta = 1 - D.Delta;
                        if (base - D.Delta < 0 && base + D.Delta >= count)
                            D.NoMoreTracks = true;
                    } else {
                        D.Delta = -D.Delta;
                    }
                    D.SpurNr = base + D.Delta;
                } while ((D.SpurNr < 0 || D.SpurNr >= count) && !D.NoMoreTracks);
                if (D.SpurNr < 0 || D.SpurNr >= count)
                    break;
            } else {
                // Goes down the list and wraps round to the top, ending the pass on arrival at the
                // base: base 2 of 4 tracks visits 3, 0, 1, 2.
                D.SpurNr = (D.SpurNr + 1) % count;
                if (D.SpurNr == base)
                    D.NoMoreTracks = true;
            }
            TCustomSpurControl* t = Tracks(D.SpurNr);
            if (!ClassOrDescendant(t, D.TrackType) || D.AddressesFound->contains(KeyOfTrack(t)))
                continue;
            bool found = t->TrackSelected() || t == D.BaseTrack;
            // An unselected track counts only if OnlySelected is off and an unbroken block of the
            // base track's exact class reaches from it to the base. With OnlyUnselected, it
            // further requires that no track at all is selected.
            if (!found && !D.OnlySelected && (!D.OnlyUnselected || !anySelected) &&
                NoOtherTrackTypeBetween(D.SpurNr, base, D.BaseTrack->SpurControlClass(), true))
                found = true;
            if (!found)
                continue;
            D.FoundAtLeastOneTrack = true;
            // Becomes false when a restarted search comes back to the track it returned last,
            // which tells the caller that there is no other one.
            D.FoundAnotherTrack = D.SpurNr != D.LastFoundSpurNr;
            D.AddressesFound->append(KeyOfTrack(t));
            D.ActualTrack = t;
            D.LastFoundSpurNr = D.SpurNr;
            return true;
        }
        // A new pass needs Restart, a pass that reached its end and at least one earlier find. The
        // seen keys are then cleared, so the same tracks are returned again.
        if (!(Restart && D.NoMoreTracks && D.FoundAtLeastOneTrack))
            return false;
        D.NoMoreTracks = false;
        D.Delta = 0;
        D.AddressesFound->clear();
        D.SpurNr = base;
        if (!D.IncludeBaseTrack)
            D.AddressesFound->append(KeyOfTrack(D.BaseTrack));
    }
}

// Drops the key list and the track pointers. FindNextTrack tests for both, so a call after this
// returns false instead of using an old track.
void TMehrSpurControl::FindTrackClose(TFindTrackData& D) {
    D.BaseTrack = nullptr;
    D.ActualTrack = nullptr;
    D.TrackType = CustomSpurControlClass();
    D.AddressesFound.reset();
}

// ---------------------------------------------------------------------------
// Repaints

void TMehrSpurControl::Invalidate_Tracks(bool RecalcVisibility, bool ForceRebuildBackground,
                                         const QRect* UpdateRect, bool DirectUpdate) {
    // The shared paint resources are renewed before the tracks, whose backgrounds are marked for
    // rebuilding in the loop. That happens for hidden tracks too, or they would appear with the
    // old colours when scrolled in.
    if (ForceRebuildBackground)
        ForceRebuildSpurPaintResources();
    for (int32_t i = GetTrackCount() - 1; i >= 0; --i) {
        TCustomSpurControl* t = Tracks(i);
        // Has to precede the IsTrackVisible test below, which would otherwise go by the visibility
        // from before the scroll or resize.
        if (RecalcVisibility)
            t->NeedsUpdateIsTrackVisible();
        if (ForceRebuildBackground)
            t->ForceRebuildBackground();
        if (!t->IsTrackVisible())
            continue;
        // While the commands may not be accessed the track cannot be painted from them, so its
        // repaint is put off to the idle action and not lost.
        if (!t->CommandsMayBeAccessed()) {
            t->ForceInvalidateInIdleAction();
            continue;
        }
        // A partial update applies to the track area alone; the header is repainted only along
        // with the whole track.
        if (!UpdateRect && t->HeaderPanel())
            t->HeaderPanel()->update();
        if (UpdateRect)
            t->update(*UpdateRect);
        else
            t->update();
        if (DirectUpdate)
            t->repaint();
    }
}

void TMehrSpurControl::Invalidate_TracksOfClass(TSpurControlClass SpurClass) {
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (ExactClass(Tracks(i), SpurClass))
            Tracks(i)->Invalidate();
}

void TMehrSpurControl::Invalidate_TracksOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address) {
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (ExactClass(Tracks(i), SpurClass) && Tracks(i)->Address() == Address)
            Tracks(i)->Invalidate();
}

// Just sets a flag on the visible tracks; nothing is painted by this call.
void TMehrSpurControl::Invalidate_HeaderPanelsOfClassAndAddress(TSpurControlClass SpurClass,
                                                                int32_t Address) {
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (ExactClass(Tracks(i), SpurClass) && Tracks(i)->Address() == Address &&
            Tracks(i)->IsTrackVisible())
            Tracks(i)->RedrawHeaderPanel = true;
}

// A null class means all classes and a negative address all addresses, and unlike the methods
// above a given class includes those derived from it. The two positions may come in either order:
// 900 and 400 are passed on as 400 to 900.
void TMehrSpurControl::InvalidateArea_TracksOfClassAndAddress(int64_t X1, int64_t X2,
                                                              TSpurControlClass SpurClass, int32_t Address,
                                                              TCommandClass CommandClass) {
    for (int32_t i = 0; i < GetTrackCount(); ++i) {
        TCustomSpurControl* t = Tracks(i);
        if ((!SpurClass || ClassOrDescendant(t, SpurClass)) && (Address < 0 || t->Address() == Address) &&
            t->IsTrackVisible())
            t->NeuZeichnen(std::min(X1, X2), std::max(X1, X2), CommandClass);
    }
}

void TMehrSpurControl::ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass SpurClass,
                                                                           int32_t Address) {
    // Any thread: the request waits for the idle pass, which walks the
    // tracks on the main thread.
    std::lock_guard guard(DeferredRequestsLockOf());
    // Queue entry and flag are set under one lock, so a reader holding it sees both or neither.
    // Equal requests are not merged.
    FDeferredRequests.emplace_back(SpurClass, Address);
    FForceInvalidateInIdleAction = true;
}

// Uses repaint, which paints before it returns, where update would wait for the event loop.
void TMehrSpurControl::UpdateTracks() {
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (Tracks(i)->IsTrackVisible())
            Tracks(i)->repaint();
}

void TMehrSpurControl::TracksDisplaySettings() {
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        if (Tracks(i)->IsTrackVisible()) {
            Tracks(i)->DisplayStatus();
            Tracks(i)->DisplaySettings();
        }
}

void TMehrSpurControl::ContainsSelectedCommandsUpdate() {
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        Tracks(i)->ContainsSelectedCommands(true);
    NeedsUpdateBothScrollbars(true);
}

// Raises flags only, so many changes in a row cost little and the bars are worked out later.
void TMehrSpurControl::NeedsUpdateBothScrollbars(bool NeedsUpdatePrivateData) {
    FRange.FNeedsUpdateHorizontalScrollZoomBar = true;
    if (NeedsUpdatePrivateData)
        FRange.NeedsUpdateHorizontalScrollZoomBar_PrivateData();
    FNeedsUpdateVerticalScrollbar = true;
}

void TMehrSpurControl::RepaintTracksRange(int64_t From, int64_t To) {
    InvalidateArea_TracksOfClassAndAddress(From, To, nullptr, -1, nullptr);
}

// Without tracks the result is -1, not 0, so ClientWidthPixels can tell a missing track from one
// of zero width.
int32_t TMehrSpurControl::FirstTrackClientWidth() const {
    return GetTrackCount() > 0 ? Tracks(0)->width() : -1;
}

int64_t TMehrSpurControl::ProjectLength() const {
    return FMehrSpurProjekt ? FMehrSpurProjekt->ProjektLength() : 0;
}

TScrollMode TMehrSpurControl::ScrollMode() const {
    return MehrSpurControlHost().ScrollMode();
}

bool TMehrSpurControl::IsPlaying() const {
    return MehrSpurControlHost().IsPlaying();
}

// ---------------------------------------------------------------------------
// Layout

QPoint TMehrSpurControl::MapToMultitrackPanel(const QWidget* From, QPoint Pos) const {
    // Qt's mapTo needs the target to be an ancestor of From, so From has to lie inside the track
    // panel.
    return From->mapTo(FMehrSpurPanel, Pos);
}

// Fits the panel to its tracks: heights of 60 and 40 give 101, one pixel more than their sum.
// LayoutChildren comes last because it reads the width and left edge the tracks have received by
// then.
void TMehrSpurControl::EvResize() {
    if (!FMehrSpurPanel)
        return;
    int32_t sum = 0;
    for (int32_t i = 0; i < GetTrackCount(); ++i)
        sum += TrackPanels(i)->height();
    FMehrSpurPanel->Setze_Height(sum + 1, false, false);
    FMehrSpurPanel->Merker_Height = 0;
    FMehrSpurPanel->EvResize();
    if (FMehrSpurPanel->width() != width())
        FMehrSpurPanel->resize(width(), FMehrSpurPanel->height());
    LayoutChildren();
    if (FVTrackBar)
        FVTrackBar->update();
}

void TMehrSpurControl::LayoutChildren() {
    if (!FScrollBar)
        return;
    // The area bar spans exactly the track area so that its pixels and the
    // tracks' pixels are the same positions.
    const int32_t trackWidth =
        GetTrackCount() > 0 ? Tracks(0)->width() : std::max(1, width() - FHeaderPanelWidth - 2);
    const int32_t trackLeft =
        GetTrackCount() > 0 ? Tracks(0)->mapTo(this, QPoint(0, 0)).x() : FHeaderPanelWidth + 2;
    // The space left of the bar equals the left edge of the first track: with tracks from x = 182
    // and 818 wide, the bumper gets 182 and the bar 818. The lower limit of 1 keeps the widths
    // positive in a very small window.
    FScrollBarLeftBumper->setFixedWidth(std::max(1, trackLeft));
    FScrollBar->setFixedWidth(std::max(1, trackWidth));
}

// The width is passed on first, then heights and bars are worked out, and the current top is
// applied again to the new geometry. Visibility is recalculated last, since a taller or lower
// window shows different tracks.
void TMehrSpurControl::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    if (FMehrSpurPanel)
        FMehrSpurPanel->resize(width(), FMehrSpurPanel->height());
    EvResize();
    FMehrSpurPanel->Setze_Top(FMehrSpurPanel->y(), false);
    Invalidate_Tracks(true, false, nullptr, false);
    // The locator line takes the new height on the next idle pass.
    UpdateLocatorWindow(1);
}

// A new window style changes the system colours the track backgrounds and
// paint resources were made of (the texts read theirs at each paint): both
// are made again at the next paint, after the style has set its colours.
void TMehrSpurControl::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange)
        Invalidate_Tracks(false, true, nullptr, false);
}

void TMehrSpurControl::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    EvResize();
}

// ---------------------------------------------------------------------------
// Factory of the model's seam

void InstallMehrSpurControlFactory() {
    // The tab sheet becomes the owner of the new control and the parent of its bars. If it has no
    // layout yet, the constructor gives it one.
    SetMehrSpurControlFactory(
        [](QWidget* TabSheet) -> TMehrSpurControlView* { return new TMehrSpurControl(TabSheet); });
}

} // namespace marlith

namespace marlith {

// Without tracks the width is estimated from the control: 1000 pixels with a header of 180 give
// 820. It is not allowed to fall below 0.
int32_t TMehrSpurControl::ClientWidthPixels() const {
    const int32_t w = FirstTrackClientWidth();
    return w >= 0 ? w : std::max(0, width() - HeaderPanelWidth());
}

// MouseX is relative to the track widget, while the search accepts the whole panel around it, so
// over a part to the left of that widget it is negative. Callers should therefore test the
// returned pointer, not MouseX, for a hit.
TSpurControlView* TMehrSpurControl::TrackAtMouse(int32_t& MouseX) const {
    MouseX = -1;
    TCustomSpurControl* track = nullptr;
    if (!FindTrackAtMouse(track) || !track)
        return nullptr;
    MouseX = track->mapFromGlobal(QCursor::pos()).x();
    return track;
}

// Null when no track is remembered; RemoveTrack also clears it when that track is taken away.
TSpurControlView* TMehrSpurControl::ContextMenuTrack() const {
    return PopupSpur;
}

void TMehrSpurControl::InvalidateBarsAndLocatorWindow() {
    if (FScrollBar)
        FScrollBar->update();
    if (FVTrackBar)
        FVTrackBar->update();
    UpdateLocatorWindow(2);
}

} // namespace marlith
