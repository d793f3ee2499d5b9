// The main window's parts on an open project, offscreen: the timeline's
// context menus open through the window, the header entries change the
// clicked track's selection, the faders move the show only under the
// user's mouse, and the tool panels' mirrored menus and held buttons.

#include "EditorFixture.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "editor/forms/Form_MehrspurEditor.h"
#include "editor/forms/MainActions.h"
#include "editor/forms/MainActions_Popups.h"
#include "editor/forms/MainActions_Transport.h"
#include "editor/forms/MainActions_Volume.h"
#include "editor/forms/MainActions_Window.h"
#include "model/CommandList_Manager_ProjektDateiManager.h"
#include "model/CommandList_Manager_Registry.h"
#include "model/GlobalMedia_Manager.h"
#include "timeline/MehrSpurControlHost.h"
#include "ui/forms/WindowFramework_Install.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

using namespace marlith;
using namespace marlith::editortest;

namespace {

// A track that only remembers whether it is selected. It keeps the pointer to its class facts, so
// these must outlive it, and two tracks are of the same class when they share that pointer.
class TPartsTrack final : public TSpurControlView {
public:
    explicit TPartsTrack(TSpurControlClass Class) : FClass(Class) {}
    TSpurControlClass SpurControlClass() const override { return FClass; }
    int32_t Address() const override { return 0; }
    void Enable_Track(bool) override {}
    bool TrackSelected() const override { return Selected; }
    void SetTrackSelected(bool V) override { Selected = V; }
    // Public, so a test can set the starting state and read the result without going through the
    // window.
    bool Selected = false;

private:
    TSpurControlClass FClass;
};

// Shows the real main window over the fake timeline, mixer and media manager without a worker, and
// adds helpers to find tool buttons and to drag faders.
class MainWindowPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallWindowFramework();
        ApplicationInactive.store(false);
        ApplicationTerminating.store(false);
        StartupFinished.store(true);
        // From here on the globals receive addresses of fixture members. All of them have to be
        // set before the window is created further down.
        SetCommandListAccessManagerForTesting(&Access);
        SetPlaybackAccessManagerForTesting(&Access);
        RegisterCommandClasses();
        TGlobalMediaManagerOptions options;
        options.StartWorkerThread = false;
        options.Factory = &MediaFactory;
        Media = std::make_unique<TGlobalMediaManager>(true, options);
        SetGlobalMediaManager(Media.get());
        List = std::make_unique<TGlobalMehrspurProjektDateiManager>();
        SetGlobalMehrspurProjektDateiManager(List.get());
        SetShowModelServices(&Services);
        SetMehrSpurControlFactory(&FakeTimelineFactory);
        Main = std::make_unique<TFormMehrspurEditor>();
        Main->show();
    }
    void TearDown() override {
        // The reverse of the set-up: the window first, then each global before the object it
        // points to. It also works if a test has already closed the window, since resetting an
        // empty pointer does nothing.
        Main.reset();
        SetMehrSpurControlFactory(nullptr);
        SetShowModelServices(nullptr);
        SetGlobalMehrspurProjektDateiManager(nullptr);
        List.reset();
        SetGlobalMediaManager(nullptr);
        Media.reset();
        SetPlaybackAccessManagerForTesting(nullptr);
        SetCommandListAccessManagerForTesting(nullptr);
        StartupFinished.store(false);
    }
    TFakeTimeline* OpenProject() {
        const QString name = Temp.path() + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
        if (!Main->Sheet_Open(name, true))
            return nullptr;
        TMehrSpurControlView* c = nullptr;
        return Main->AssignedMehrSpurControl(c) ? dynamic_cast<TFakeTimeline*>(c) : nullptr;
    }
    // Valid only while Main exists; a reference kept past Main.reset() would dangle.
    TMainWindowParts& Parts() { return *TMainWindowParts::Of(*Main); }
    QToolButton* ButtonOf(const char* Action) {
        // The button is found by the action it carries and not by a name of its own. The first
        // match wins, and null means that no button in the window has this action as its default.
        QAction* a = Main->Actions().Action(QLatin1String(Action));
        for (QToolButton* b : Main->findChildren<QToolButton*>())
            if (b->defaultAction() == a)
                return b;
        return nullptr;
    }
    // A drag of the fader to the place of Value.
    static void DragTo(TSchiebeRegler* F, int Value) {
        // The press lands in the middle whatever the fader shows, and the move then goes to the
        // wanted place.
        const QPoint middle(F->width() / 2, F->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, middle, F->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(F, &press);
        // The place is proportional to the width. For example, with a range of 0 to 1000 and a
        // width of 200, the value 250 gives the fraction 0.25 and x = 50. The range must not be
        // empty, since its length is the divisor.
        const double fraction = double(Value - F->MinValue()) / double(F->MaxValue() - F->MinValue());
        const QPoint start(int(std::lround(fraction * F->width())), F->height() / 2);
        // In Qt a move names no button as its cause but lists the left one as held; without that
        // the fader would see a plain hover and not a drag.
        QMouseEvent move(QEvent::MouseMove, start, F->mapToGlobal(start), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // sendEvent delivers at once, so the fader has handled the whole drag when DragTo returns
        // and no event loop is needed.
        QApplication::sendEvent(F, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, start, F->mapToGlobal(start), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(F, &release);
    }

    // Declared before the objects that receive their addresses, so they are destroyed after them.
    TSyncThreadAccessManager Access;
    TTabsMediaFactory MediaFactory;
    QTemporaryDir Temp;
    TMainWindowShowModelServices Services;
    std::unique_ptr<TGlobalMediaManager> Media;
    std::unique_ptr<TGlobalMehrspurProjektDateiManager> List;
    std::unique_ptr<TFormMehrspurEditor> Main;
};

TEST_F(MainWindowPartsTest, TheTimelinesMenuRequestsOpenTheWindowsMenus) {
    ASSERT_NE(OpenProject(), nullptr);
    QWidget anchor;
    // The timeline passes the short name; the window's menu has the same name with "PopupMenu_" in
    // front.
    MehrSpurControlHost().ShowPopupMenu(QStringLiteral("HeaderPanel_WaveSpur"), &anchor, QPoint(10, 10));
    QMenu* menu = Main->PopupMenus().Menu(QStringLiteral("PopupMenu_HeaderPanel_WaveSpur"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(Main->PopupMenus().PopupComponent(menu), &anchor);
    // Closed again because the loop below expects every menu of the table to be hidden, this one
    // included.
    menu->hide();
    // Without a current command there is no command menu to show.
    MehrSpurControlHost().ShowPopupMenu(QStringLiteral("Command"), &anchor, QPoint(10, 10));
    for (const TPopupMenuDef& d : PopupMenuTable())
        EXPECT_FALSE(Main->PopupMenus().Menu(QLatin1String(d.Name))->isVisible()) << d.Name;

    // The window's modes answer the timeline.
    Main->FScrollMode = smSoft;
    EXPECT_EQ(MehrSpurControlHost().ScrollMode(), smSoft);
    Main->FInsertValuesInterpolationMode = iviHermiteNext;
    EXPECT_EQ(MehrSpurControlHost().InsertValuesInterpolationMode(), iviHermiteNext);

    // A closed window leaves the timeline the defaults.
    TMehrSpurControlHost* host = &MehrSpurControlHost();
    // The old host's address is kept only to be compared, never used to call it. After the window
    // is gone the accessor must return a different object.
    Main.reset();
    EXPECT_NE(&MehrSpurControlHost(), host);
}

TEST_F(MainWindowPartsTest, HeaderEntriesActOnTheClickedTracksSelection) {
    TFakeTimeline* timeline = OpenProject();
    ASSERT_NE(timeline, nullptr);
    // Two classes are enough to tell "all tracks" from "all wave-tracks". The tracks hold pointers
    // to these facts, so the facts are declared first and destroyed last.
    TSpurControlClassFacts wave("TWaveSpurControl", nullptr, 0, 100, "Wave");
    TSpurControlClassFacts dmx("TDMXSpurControl", nullptr, 0, 100, "DMX");
    TPartsTrack w1(&wave), w2(&wave), d1(&dmx);
    // The DMX track stands between the two wave tracks, so an entry for wave tracks has to skip it
    // and still reach the last one.
    timeline->FTracks = {&w1, &d1, &w2};
    TPartsTrack* clicked = &w1;
    // Captures the variable by reference, so the test can change the clicked track later without
    // setting the hook again.
    Parts().HeaderMenus.Hooks.TrackOfEntry = [&clicked](QAction*) -> TSpurControlView* { return clicked; };

    struct TCase {
        const char* Entry;
        bool ClickedBefore;
        bool W1, D1, W2;
    };
    // The new state is the opposite of what the clicked track had, and all tracks concerned get
    // that same state. In the third row w1 starts unselected, so all three become selected; in the
    // last row d1 is not a wave track and stays unselected.
    const TCase cases[] = {
        {"(un)select track", false, true, false, false},
        {"(un)select track", true, false, false, false},
        {"(un)select all tracks", false, true, true, true},
        {"(un)select all tracks", true, false, false, false},
        {"(un)select all wave-tracks", false, true, false, true},
    };
    for (const TCase& c : cases) {
        // Every row starts from a known state, with only the clicked track varying, so no result
        // depends on the row before.
        w1.Selected = c.ClickedBefore;
        w2.Selected = d1.Selected = false;
        QAction* entry = Main->PopupMenus().Entry(QStringLiteral("PopupMenu_HeaderPanel_WaveSpur"),
                                                  QLatin1String(c.Entry));
        ASSERT_NE(entry, nullptr) << c.Entry;
        entry->trigger();
        EXPECT_EQ(w1.Selected, c.W1) << c.Entry << " " << c.ClickedBefore;
        EXPECT_EQ(d1.Selected, c.D1) << c.Entry << " " << c.ClickedBefore;
        EXPECT_EQ(w2.Selected, c.W2) << c.Entry << " " << c.ClickedBefore;
    }

    // No track under the menu, or a busy program: nothing changes.
    clicked = nullptr;
    w1.Selected = false;
    Main->PopupMenus().Entry(QStringLiteral("PopupMenu_HeaderPanel_WaveSpur"), QStringLiteral("(un)select all tracks"))
        ->trigger();
    EXPECT_FALSE(d1.Selected);
    clicked = &w1;
    {
        // The program counts as busy only inside this block. The track is unselected at this
        // point, so an entry that ran anyway would select it and fail the check below.
        TBusyScope busy;
        Main->PopupMenus().Entry(QStringLiteral("PopupMenu_HeaderPanel_WaveSpur"), QStringLiteral("(un)select track"))
            ->trigger();
    }
    EXPECT_FALSE(w1.Selected);
    // The tracks are local to this test while the timeline lives until tear-down, so its pointers
    // have to be dropped here.
    timeline->FTracks.clear();
}

TEST_F(MainWindowPartsTest, FadersMoveTheShowOnlyUnderTheUsersMouse) {
    ASSERT_NE(OpenProject(), nullptr);
    TMainTopBarFaders* faders = Parts().Faders();
    ASSERT_NE(faders, nullptr);
    std::vector<double> rates;
    bool button = true;
    // Replaces the query for the real mouse state, since sent events do not press a real button.
    // Clearing the captured flag makes the same drag look as if no button were held.
    Main->Transport().Hooks.KeyDown = [&button](int Key) { return button && (Key == 0x01 || Key == 0x02); };
    Main->Transport().Hooks.SetPlaybackRate = [&rates](double R) { rates.push_back(R); };

    // A value set in code is a display only.
    faders->Speed()->SetValue(500);
    EXPECT_TRUE(rates.empty());

    DragTo(faders->Speed(), 0);
    ASSERT_EQ(faders->Speed()->Value(), 0);
    ASSERT_FALSE(rates.empty());
    // A drag may report several rates on its way, so only the last one is compared: the value 0
    // has to arrive as the rate 0.0.
    EXPECT_EQ(rates.back(), 0.0);

    // Without a mouse button held a change does not reach the show either.
    button = false;
    // Drops the rates of the first drag, so an empty list afterwards speaks for the second drag
    // alone.
    rates.clear();
    DragTo(faders->Speed(), faders->Speed()->MaxValue());
    EXPECT_TRUE(rates.empty());

    // The playback-volume label's double click mutes from 100 and shows it.
    Main->VolumeSpeed().Hooks.GetVolume = [this] { return Media->GetVolume(); };
    Media->SetVolume(100);
    QTest::mouseDClick(faders->PlaybackVolumeLabel(), Qt::LeftButton);
    EXPECT_EQ(Media->GetVolume(), 0);
    EXPECT_EQ(faders->PlaybackVolume()->Value(), 0);
    EXPECT_EQ(faders->PlaybackVolumeLabel()->text(), QStringLiteral("Volume: 0%"));
    // The second double click goes from 0 back to 100, so the volume from before muting must have
    // been remembered.
    QTest::mouseDClick(faders->PlaybackVolumeLabel(), Qt::LeftButton);
    EXPECT_EQ(Media->GetVolume(), 100);
}

TEST_F(MainWindowPartsTest, ToolPanelButtonsMirrorMenusAndRepeatWhileHeld) {
    ASSERT_NE(OpenProject(), nullptr);
    QToolButton* zoom = ButtonOf("Action_Tracks_Zoom_DoLastZoom");
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(zoom->menu(), nullptr);
    EXPECT_EQ(zoom->menu()->objectName(), QStringLiteral("PopupMenu_Tracks_ZoomFunctions"));
    // Filled again at every opening.
    for (int i = 0; i < 2; ++i) {
        // Emits the signal that fills the menu without opening a popup. The second pass checks
        // that filling an already filled menu still gives the right entries.
        Q_EMIT zoom->menu()->aboutToShow();
        EXPECT_TRUE(zoom->menu()->actions().contains(Main->Actions().Action(QStringLiteral("Action_View_Zoom_10s"))));
        // The button already runs its own action on a click, so the menu beside it must not offer
        // it again.
        EXPECT_FALSE(zoom->menu()->actions().contains(zoom->defaultAction()));
    }
    QMenu* saveAs = Parts().MirroredMenu(QStringLiteral("PopupMenu_Project_SaveAs"));
    ASSERT_NE(saveAs, nullptr);
    Q_EMIT saveAs->aboutToShow();
    // The separator counts as an action, so five means four entries and one separator. The
    // assertion also guards the access to index 3 that follows.
    ASSERT_EQ(saveAs->actions().size(), 5);
    EXPECT_TRUE(saveAs->actions().at(3)->isSeparator());

    // The repeat button runs the zoom it last took over.
    int runs = 0;
    QAction* last = Main->Actions().Action(QStringLiteral("Action_View_Zoom_1min"));
    // Replaces what the action does with a counter, so the test sees each run without depending on
    // the zoom itself.
    Main->Actions().Bind(last->objectName(), [&runs] { ++runs; });
    // A disabled action does not fire when triggered, and a button whose default action is
    // disabled takes no press, so both are enabled explicitly.
    last->setEnabled(true);
    zoom->defaultAction()->setEnabled(true);
    QTest::mousePress(zoom, Qt::LeftButton, {}, QPoint(3, 3));
    // Pressing without releasing installs the periodic event. It must be there before the test
    // calls it, so this is an assertion that ends the test.
    ASSERT_TRUE(bool(Main->Periodically_Timed_Event));
    // Called by hand in place of a timer, so the test does not wait. Two calls give exactly two
    // runs, which also shows that the press itself did not add one.
    Main->Periodically_Timed_Event(Main.get());
    Main->Periodically_Timed_Event(Main.get());
    EXPECT_EQ(runs, 2);
    QTest::mouseRelease(zoom, Qt::LeftButton, {}, QPoint(3, 3));
    // Releasing has to remove the event, or the zoom would go on repeating with no button held.
    EXPECT_FALSE(bool(Main->Periodically_Timed_Event));

    // The codec scan runs from its action.
    EXPECT_TRUE(Main->Actions().IsBound(QStringLiteral("Action_EditMode_Function_CheckFiltergraphs")));
}

} // namespace
