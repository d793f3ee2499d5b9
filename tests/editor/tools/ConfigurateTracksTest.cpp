// The tracks configurator on a stand-in timeline: where a new track goes,
// what "Remove" removes with and without a selection or a type, and which
// tracks it keeps as they hold commands no other track shows, the type
// switch on real check boxes, a locked timeline and a refused lock.

#include "core/MessageBox.h"
#include "editor/forms/tools/ConfigurateTracks.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace marlith;

namespace {

// A class is identified by the address of its facts, so the track, the hooks and the expectations
// must all use these two objects and not copies of them.
const TSpurControlClassFacts WaveClass("TWaveSpurControl", nullptr, 0, 99, "Wave");
const TSpurControlClassFacts ControlClass("TControlSpurControl", nullptr, 0, 99, "Control");

// A track reduced to its class, address and two flags. The flags are public, so a test sets
// selection and commands directly.
class TConfTrack final : public TSpurControlView {
public:
    TConfTrack(TSpurControlClass C, int32_t A) : FClass(C), FAddress(A) {}
    TSpurControlClass SpurControlClass() const override { return FClass; }
    int32_t Address() const override { return FAddress; }
    void Enable_Track(bool) override {}
    bool TrackSelected() const override { return FSelected; }
    void SetTrackSelected(bool V) override { FSelected = V; }
    // Answers for the track's own address alone. Two tracks with the same address and the flag set
    // therefore show the same commands, which the tests of removal build on.
    bool ContainsCommands(int32_t A) const override { return FContains && A == FAddress; }
    TSpurControlClass FClass;
    int32_t FAddress;
    bool FSelected = false;
    bool FContains = false;
};

// Keeps the tracks in a vector from top to bottom, where the index is the track number. Redrawing,
// scrolling and layout calls do nothing; adding, removing and selecting work on the vector, so the
// tests can read the outcome from it.
class TConfTimeline final : public TMehrSpurControlView {
public:
    void InvalidateArea_TracksOfClassAndAddress(int64_t, int64_t, TSpurControlClass, int32_t,
                                                TCommandClass) override {}
    void Invalidate_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void Invalidate_HeaderPanelsOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void NeedsUpdateBothScrollbars(bool) override {}
    void ContainsSelectedCommandsUpdate() override {}
    TSpurControlView* TrackOfClassAndAddress(TSpurControlClass, int32_t, bool) override { return nullptr; }
    void SetActualSpurControl(TSpurControlView*) override {}
    bool Visible() const override { return true; }
    void SetVisible(bool) override {}
    void RelayoutTrackPanels() override {}
    TSBMModus SpurBearbeitungsModus() const override { return Mode; }
    int32_t GetTrackCount() const override { return int32_t(Tracks.size()); }
    TSpurControlView* GetTrack(int32_t I) const override {
        return I >= 0 && I < GetTrackCount() ? Tracks[size_t(I)].get() : nullptr;
    }
    int32_t SelectedTrackCount() override {
        int32_t n = 0;
        for (auto& t : Tracks)
            n += t->FSelected;
        return n;
    }
    // Index counts down on selected tracks alone, because the && skips the decrement for the
    // others. With tracks 1 and 3 selected, Index 1 passes track 1 and returns track 3. Past the
    // last selected one the result is null.
    TSpurControlView* SelectedTrack(int32_t Index) override {
        for (auto& t : Tracks)
            if (t->FSelected && Index-- == 0)
                return t.get();
        return nullptr;
    }
    // Below track Nr (behind the last one when past the end), with the next
    // free address of the class.
    TSpurControlView* AddTrack(int32_t Nr, TSpurControlClass C, bool, bool) override {
        // Stored before the position is limited, so a test sees the number the form asked for,
        // even one past the end.
        AddedAt = Nr;
        // One above the highest address of the class, or 0 for its first track. Gaps are not
        // filled: addresses 0 and 2 would give 3.
        int32_t address = 0;
        for (auto& t : Tracks)
            if (t->FClass == C)
                address = std::max(address, t->FAddress + 1);
        // With three tracks, Nr 1 inserts at index 2 and Nr 3 appends at index 3. The vector holds
        // pointers, so tracks already handed out stay where they are when others move.
        const size_t at = Nr < GetTrackCount() ? size_t(Nr + 1) : Tracks.size();
        Tracks.insert(Tracks.begin() + ptrdiff_t(at), std::make_unique<TConfTrack>(C, address));
        return Tracks[at].get();
    }
    bool RemoveTrack(int32_t Nr) override {
        if (Nr < 0 || Nr >= GetTrackCount())
            return false;
        // Destroys the track, and those below move up by one number. A caller that removes several
        // has to allow for that shift.
        Tracks.erase(Tracks.begin() + Nr);
        return true;
    }
    // Appends with the address as given and does not look for duplicates; the tests use this to
    // put two tracks on wave address 1.
    void Add(TSpurControlClass C, int32_t A, bool Selected = false) {
        Tracks.push_back(std::make_unique<TConfTrack>(C, A));
        Tracks.back()->FSelected = Selected;
    }
    // "W0" for wave address 0, "C2" for control address 2.
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (auto& t : Tracks)
            n.push_back((t->FClass == &WaveClass ? "W" : "C") + std::to_string(t->FAddress));
        return n;
    }
    std::vector<std::unique_ptr<TConfTrack>> Tracks;
    TSBMModus Mode = SBM_Normal;
    int32_t AddedAt = -99;
};

// The hooks capture this object, so it must outlive the form that gets them and must not be moved.
// The tests declare it before the form, which destroys it after the form.
struct TConfFixture {
    TConfTimeline Tl;
    std::vector<QString> Log;
    bool Refuse = false;
    int Held = 0;
    TConfigurateTracksHooks Hooks() {
        TConfigurateTracksHooks h;
        h.Control = [this] { return &Tl; };
        // A name other than these two gives null, which is how the form learns that a type cannot
        // be added here.
        h.ClassByName = [](const QString& N) -> TSpurControlClass {
            if (N == QLatin1String("TWaveSpurControl"))
                return &WaveClass;
            if (N == QLatin1String("TControlSpurControl"))
                return &ControlClass;
            return nullptr;
        };
        // A refusal returns before Held is raised, so it needs no LeaveLock. Held being 0 after an
        // action means that each lock taken was given back.
        h.EnterLock = [this](TMehrSpurControlView*) {
            if (Refuse)
                return false;
            ++Held;
            return true;
        };
        h.LeaveLock = [this](TMehrSpurControlView*) { --Held; };
        h.Log = [this](const QString& L) { Log.push_back(L); };
        return h;
    }
};

using Names = std::vector<std::string>;

// A click on the box's indicator, as the user makes it.
void ClickBox(QCheckBox* Box) {
    // A check box reacts on its indicator and label, not on its whole width. The centre of a wide
    // box can miss both, so the click goes to the left edge at half height.
    QTest::mouseClick(Box, Qt::LeftButton, Qt::NoModifier, QPoint(6, Box->height() / 2));
}

} // namespace

TEST(ConfigurateTracks, AddPlacesTheTrackBelowTheLastOfItsType) {
    TConfFixture f;
    f.Tl.Add(&WaveClass, 0);
    f.Tl.Add(&WaveClass, 1);
    f.Tl.Add(&ControlClass, 2);
    TForm_ConfigurateTracks form(f.Hooks());
    form.CurrentSpurControlClass = &WaveClass;
    form.Add_Track();
    // The last wave is track 1, so the new one is inserted at index 2 and gets address 2. The
    // control track moves down and keeps its address.
    EXPECT_EQ(f.Tl.AddedAt, 1);
    EXPECT_EQ(f.Tl.Names(), (Names{"W0", "W1", "W2", "C2"}));
    // No track of the type yet: below the last track.
    TConfFixture g;
    g.Tl.Add(&WaveClass, 0);
    g.Tl.Add(&WaveClass, 1);
    TForm_ConfigurateTracks form2(g.Hooks());
    form2.CurrentSpurControlClass = &ControlClass;
    form2.Add_Track();
    // There are tracks 0 and 1, so 2 is a position past the end and the timeline appends.
    EXPECT_EQ(g.Tl.AddedAt, 2);
    EXPECT_EQ(g.Tl.Names(), (Names{"W0", "W1", "C0"}));
    EXPECT_TRUE(form2.Button_Remove->isEnabled());
    // Below the last selected track; the other tracks lose their selection.
    g.Tl.Tracks[0]->FSelected = true;
    // The selection outranks the type: the control track C0 is at index 2, yet the new C1 goes
    // below the selected W0 at index 0.
    form2.Add_Track();
    EXPECT_EQ(g.Tl.AddedAt, 0);
    EXPECT_EQ(g.Tl.Names(), (Names{"W0", "C1", "W1", "C0"}));
    // Neither W0 nor the new track is left selected, so another Add would go by the type again.
    EXPECT_EQ(g.Tl.SelectedTrackCount(), 0);
    EXPECT_EQ(g.Held, 0);
}

TEST(ConfigurateTracks, RemoveBySelectionAndType) {
    struct TCase {
        const char* Name;
        bool SelectBothWaves;
        TSpurControlClass Type;
        Names After;
    };
    // Selection and type narrow each other: with waves selected and type control nothing matches,
    // and C0 is not taken instead. Without a selection one track goes, the last of the type or the
    // last of all.
    const std::vector<TCase> cases = {
        {"two selected waves, type control: nothing", true, &ControlClass, {"W0", "W1", "W2", "C0"}},
        {"two selected waves, no type: both", true, nullptr, {"W2", "C0"}},
        {"no selection, no type: the last track", false, nullptr, {"W0", "W1", "W2"}},
        {"no selection, type wave: only the lowest wave", false, &WaveClass, {"W0", "W1", "C0"}},
    };
    for (const TCase& c : cases) {
        // No track here holds commands, so the rule that protects them does not affect these
        // cases.
        TConfFixture f;
        f.Tl.Add(&WaveClass, 0, c.SelectBothWaves);
        f.Tl.Add(&WaveClass, 1, c.SelectBothWaves);
        f.Tl.Add(&WaveClass, 2);
        f.Tl.Add(&ControlClass, 0);
        TForm_ConfigurateTracks form(f.Hooks());
        form.CurrentSpurControlClass = c.Type;
        form.Remove_Track();
        EXPECT_EQ(f.Tl.Names(), c.After) << c.Name;
        EXPECT_TRUE(form.Button_Remove->isEnabled()) << c.Name;
    }
}

// What the configurator told in message boxes.
std::vector<QString> ConfTold;
// Takes the place of the real message box and answers at once, so Remove_Track does not wait for a
// click. It is a free function without a context argument, hence the global list it writes to.
int ConfTell(const QString& Text, const QString&, uint32_t, int) {
    ConfTold.push_back(Text);
    return IDOK;
}

// A track holding commands goes only while another track that stays shows
// the same commands; else it stays, and the operator is told.
TEST(ConfigurateTracks, RemoveKeepsATrackWhoseCommandsNoOtherTrackShows) {
    struct TCase {
        const char* Name;
        std::vector<int> Selected; // indices of W0, W1, W1, W2, C0
        TSpurControlClass Type;
        Names After;
        bool Told;
    };
    // The two W1 tracks show why the other track has to stay: with one selected the other still
    // shows the commands, with both selected neither can count on the other. A kept track does not
    // stop the rest, so W2 goes while W0 stays.
    const std::vector<TCase> cases = {
        {"the selected W0 holds commands: kept", {0}, nullptr, {"W0", "W1", "W1", "W2", "C0"}, true},
        {"one W1 of two selected: the other shows them", {1}, nullptr, {"W0", "W1", "W2", "C0"}, false},
        {"both W1 selected: both kept", {1, 2}, nullptr, {"W0", "W1", "W1", "W2", "C0"}, true},
        {"W0 and W2 selected: the empty W2 goes", {0, 3}, nullptr, {"W0", "W1", "W1", "C0"}, true},
        {"no selection, type wave: the empty lowest wave goes", {}, &WaveClass, {"W0", "W1", "W1", "C0"}, false},
        {"no selection, no type: the last track holds commands", {}, nullptr, {"W0", "W1", "W1", "W2", "C0"},
         true},
    };
    // The hook is shared by the whole program, so the one found here is put back at the end.
    const TMessageBoxHookProc before = GetMessageBoxHook();
    SetMessageBoxHook(&ConfTell);
    for (const TCase& c : cases) {
        TConfFixture f;
        f.Tl.Add(&WaveClass, 0);
        f.Tl.Add(&WaveClass, 1);
        f.Tl.Add(&WaveClass, 1);
        f.Tl.Add(&WaveClass, 2);
        f.Tl.Add(&ControlClass, 0);
        // All but index 3, so W2 is the one track that can go without a look at the others.
        for (int i : {0, 1, 2, 4})
            f.Tl.Tracks[size_t(i)]->FContains = true;
        for (int i : c.Selected)
            f.Tl.Tracks[size_t(i)]->FSelected = true;
        TForm_ConfigurateTracks form(f.Hooks());
        form.CurrentSpurControlClass = c.Type;
        ConfTold.clear();
        form.Remove_Track();
        EXPECT_EQ(f.Tl.Names(), c.After) << c.Name;
        // One message per call at most, even where both W1 tracks are kept.
        EXPECT_EQ(ConfTold.size(), c.Told ? 1u : 0u) << c.Name;
        EXPECT_EQ(f.Held, 0) << c.Name;
    }
    SetMessageBoxHook(before);
}

TEST(ConfigurateTracks, RefusedLockChangesNothingAndIsLogged) {
    TConfFixture f;
    f.Tl.Add(&WaveClass, 0);
    f.Refuse = true;
    TForm_ConfigurateTracks form(f.Hooks());
    form.CurrentSpurControlClass = &WaveClass;
    form.Add_Track();
    form.Remove_Track();
    EXPECT_EQ(f.Tl.Names(), (Names{"W0"}));
    // One entry for each refused action, the add and the remove.
    EXPECT_EQ(f.Log.size(), 2u);
}

TEST(ConfigurateTracks, WindowOpensUnlessLockedAndComesBackFreshAfterClose) {
    TConfFixture f;
    f.Tl.Mode = SBM_Locked;
    TConfigurateTracksDLG dlg(f.Hooks());
    EXPECT_FALSE(dlg.Execute());
    EXPECT_FALSE(dlg.FormShowing());

    f.Tl.Mode = SBM_Normal;
    ASSERT_TRUE(dlg.Execute());
    ASSERT_TRUE(dlg.FormShowing());
    TForm_ConfigurateTracks* form = dlg.Form_ConfigurateTracks();
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // Adding needs a type, and a new window starts with none chosen.
    EXPECT_FALSE(form->Button_Add->isEnabled());
    form->activateWindow();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    // A click on an unchecked box chooses that type alone.
    QCheckBox* wave = form->TypeBox(1);
    // Control is clicked first so that the click on wave has something to clear; otherwise the
    // boxes being exclusive would not show.
    QCheckBox* control = form->TypeBox(4);
    ClickBox(control);
    ClickBox(wave);
    EXPECT_TRUE(wave->isChecked());
    EXPECT_FALSE(control->isChecked());
    EXPECT_EQ(form->CurrentSpurControlClass, &WaveClass);
    EXPECT_TRUE(form->Button_Add->isEnabled());
    // A type the timeline adds no tracks of (no class here) is not offered.
    QCheckBox* dvex = form->TypeBox(2);
    EXPECT_FALSE(dvex->isEnabled());
    ClickBox(dvex);
    EXPECT_EQ(form->CurrentSpurControlClass, &WaveClass);
    // A click on the checked box leaves no type chosen.
    ClickBox(wave);
    // Unlike radio buttons the boxes can all be off, and then Add is disabled again.
    EXPECT_FALSE(wave->isChecked());
    EXPECT_EQ(form->CurrentSpurControlClass, nullptr);
    EXPECT_FALSE(form->Button_Add->isEnabled());
    // Executing again shows the same window.
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Form_ConfigurateTracks(), form);
    // Shown again with a type chosen, that type can still be added.
    ClickBox(wave);
    ASSERT_EQ(form->CurrentSpurControlClass, &WaveClass);
    EXPECT_TRUE(dlg.Execute());
    EXPECT_TRUE(wave->isChecked());
    EXPECT_TRUE(form->Button_Add->isEnabled()) << "the chosen type shows checked but cannot be added";
    // OK closes and frees it; the next one is new with no type chosen.
    QTest::mouseClick(form->Button_OK, Qt::LeftButton);
    // The closed form is freed by a deferred delete, which needs an event loop to run. The test
    // has none here, so it delivers these events itself. The pointers form, wave, control and dvex
    // must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dlg.FormShowing());
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Form_ConfigurateTracks()->CurrentSpurControlClass, nullptr);
    EXPECT_FALSE(dlg.Form_ConfigurateTracks()->TypeBox(1)->isChecked());
}
