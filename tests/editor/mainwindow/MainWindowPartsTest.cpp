// The main window's parts on an open project, offscreen: the timeline's
// context menus open through the window, the header entries change the
// clicked track's selection, the faders move the show only under the
// user's mouse, and the tool panels' mirrored menus and held buttons.

#include "editor/EditorFixture.h"
#include "audio/WaveCommands.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Popups.h"
#include "editor/forms/mainwindow/MainActions_Transport.h"
#include "editor/forms/mainwindow/MainActions_Volume.h"
#include "editor/forms/mainwindow/MainActions_Window.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "timeline/MehrSpurControlHost.h"
#include "ui/forms/WindowFramework_Install.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"

#include <QAction>
#include <QLineEdit>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::editortest;

namespace {

// A track reduced to its class and its selection flag, which is all the header entries need. The
// class facts are held by pointer and have to outlive the track.
class TPartsTrack final : public TSpurControlView {
public:
    explicit TPartsTrack(TSpurControlClass Class) : FClass(Class) {}
    TSpurControlClass SpurControlClass() const override { return FClass; }
    int32_t Address() const override { return 0; }
    void Enable_Track(bool) override {}
    bool TrackSelected() const override { return Selected; }
    void SetTrackSelected(bool V) override { Selected = V; }
    bool Selected = false;

private:
    TSpurControlClass FClass;
};

class MainWindowPartsTest : public TMainWindowFixture {
protected:
    // Looks the parts up through the window at each call, so it may be used only while Main
    // exists.
    TMainWindowParts& Parts() { return *TMainWindowParts::Of(*Main); }
    // Finds a panel button by the action it shows, since the buttons have no name the test could
    // rely on. Gives nullptr when no button has that action, so callers assert first.
    QToolButton* ButtonOf(const char* Action) {
        QAction* a = Main->Actions().Action(QLatin1String(Action));
        for (QToolButton* b : Main->findChildren<QToolButton*>())
            if (b->defaultAction() == a)
                return b;
        return nullptr;
    }
    // A drag of the fader to the place of Value.
    static void DragTo(TSchiebeRegler* F, int Value) {
        const QPoint middle(F->width() / 2, F->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, middle, F->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(F, &press);
        // With a range of 0 to 1000 and a width of 200, the value 250 gives the fraction 0.25 and
        // the place x = 50.
        const double fraction = double(Value - F->MinValue()) / double(F->MaxValue() - F->MinValue());
        const QPoint start(int(std::lround(fraction * F->width())), F->height() / 2);
        // As in Qt's own move events, no button caused the move, but the left one is reported as
        // held.
        QMouseEvent move(QEvent::MouseMove, start, F->mapToGlobal(start), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(F, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, start, F->mapToGlobal(start), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(F, &release);
    }

};

TEST_F(MainWindowPartsTest, TheTimelinesMenuRequestsOpenTheWindowsMenus) {
    ASSERT_NE(OpenProject(), nullptr);
    QWidget anchor;
    // The request goes through the global host to the window, which finds the menu under the same
    // name with "PopupMenu_" in front and remembers the widget it was opened for.
    MehrSpurControlHost().ShowPopupMenu(QStringLiteral("HeaderPanel_WaveSpur"), &anchor, QPoint(10, 10));
    QMenu* menu = Main->PopupMenus().Menu(QStringLiteral("PopupMenu_HeaderPanel_WaveSpur"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(Main->PopupMenus().PopupComponent(menu), &anchor);
    // Hidden again because the loop below expects every menu of the table to be closed.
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
    Main.reset();
    EXPECT_NE(&MehrSpurControlHost(), host);
}

TEST_F(MainWindowPartsTest, HeaderEntriesActOnTheClickedTracksSelection) {
    TFakeTimeline* timeline = OpenProject();
    ASSERT_NE(timeline, nullptr);
    TSpurControlClassFacts wave("TWaveSpurControl", nullptr, 0, 100, "Wave");
    TSpurControlClassFacts dmx("TDMXSpurControl", nullptr, 0, 100, "DMX");
    TPartsTrack w1(&wave), w2(&wave), d1(&dmx);
    // The timeline gets pointers to local tracks, with the DMX track between the wave tracks so
    // that a filter by class has something to skip.
    timeline->FTracks = {&w1, &d1, &w2};
    TPartsTrack* clicked = &w1;
    // Replaces the search for the track under the menu. The variable is captured by reference, so
    // setting clicked later changes the answer without a new hook.
    Parts().HeaderMenus.Hooks.TrackOfEntry = [&clicked](QAction*) -> TSpurControlView* { return clicked; };

    struct TCase {
        const char* Entry;
        bool ClickedBefore;
        bool W1, D1, W2;
    };
    // The new state is the opposite of the clicked track's old one and is given to the whole
    // group. For "all tracks" with w1 selected before, the three end unselected rather than each
    // being flipped; the wave entry leaves d1 as it was.
    const TCase cases[] = {
        {"(un)select track", false, true, false, false},
        {"(un)select track", true, false, false, false},
        {"(un)select all tracks", false, true, true, true},
        {"(un)select all tracks", true, false, false, false},
        {"(un)select all wave-tracks", false, true, false, true},
    };
    for (const TCase& c : cases) {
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
        // The program counts as busy only inside this block; w1 was unselected before, so a toggle
        // that slipped through would show as true.
        TBusyScope busy;
        Main->PopupMenus().Entry(QStringLiteral("PopupMenu_HeaderPanel_WaveSpur"), QStringLiteral("(un)select track"))
            ->trigger();
    }
    EXPECT_FALSE(w1.Selected);
    // The tracks are local and end with this test, so the timeline must let go of them first.
    timeline->FTracks.clear();
}

TEST_F(MainWindowPartsTest, FadersMoveTheShowOnlyUnderTheUsersMouse) {
    ASSERT_NE(OpenProject(), nullptr);
    TMainTopBarFaders* faders = Parts().Faders();
    ASSERT_NE(faders, nullptr);
    std::vector<double> rates;
    bool button = true;
    // Stands in for the real mouse state: the two codes count as held for as long as button is
    // true, whatever events the test sends.
    Main->Transport().Hooks.KeyDown = [&button](int Key) { return button && (Key == 0x01 || Key == 0x02); };
    Main->Transport().Hooks.SetPlaybackRate = [&rates](double R) { rates.push_back(R); };

    // A value set in code is a display only.
    faders->Speed()->SetValue(500);
    EXPECT_TRUE(rates.empty());

    DragTo(faders->Speed(), 0);
    // Makes sure the drag landed on 0 before the rate is judged, so a wrong place is not mistaken
    // for a wrong rate.
    ASSERT_EQ(faders->Speed()->Value(), 0);
    ASSERT_FALSE(rates.empty());
    EXPECT_EQ(rates.back(), 0.0);

    // Without a mouse button held a change does not reach the show either.
    button = false;
    rates.clear();
    // The same drag with the same events as before; only the hook's answer differs, so it alone
    // decides whether the rate is passed on.
    DragTo(faders->Speed(), faders->Speed()->MaxValue());
    EXPECT_TRUE(rates.empty());

    // The playback-volume label's double click mutes from 100 and shows it.
    Main->VolumeSpeed().Hooks.GetVolume = [this] { return Media->GetVolume(); };
    Media->SetVolume(100);
    QTest::mouseDClick(faders->PlaybackVolumeLabel(), Qt::LeftButton);
    EXPECT_EQ(Media->GetVolume(), 0);
    EXPECT_EQ(faders->PlaybackVolume()->Value(), 0);
    EXPECT_EQ(faders->PlaybackVolumeLabel()->text(), QStringLiteral("Volume: 0%"));
    // The second double click brings back the 100 from before the mute, not some fixed step up
    // from 0.
    QTest::mouseDClick(faders->PlaybackVolumeLabel(), Qt::LeftButton);
    EXPECT_EQ(Media->GetVolume(), 100);
}

TEST_F(MainWindowPartsTest, ToolPanelButtonsMirrorMenusAndRepeatWhileHeld) {
    ASSERT_NE(OpenProject(), nullptr);
    QToolButton* zoom = ButtonOf("Action_Tracks_Zoom_DoLastZoom");
    ASSERT_NE(zoom, nullptr);
    // Checked before the name, because the next line goes through the pointer.
    ASSERT_NE(zoom->menu(), nullptr);
    EXPECT_EQ(zoom->menu()->objectName(), QStringLiteral("PopupMenu_Tracks_ZoomFunctions"));
    // Filled again at every opening.
    for (int i = 0; i < 2; ++i) {
        // Raising the signal by hand runs the filling code without opening a menu, which would
        // wait for input.
        Q_EMIT zoom->menu()->aboutToShow();
        EXPECT_TRUE(zoom->menu()->actions().contains(Main->Actions().Action(QStringLiteral("Action_View_Zoom_10s"))));
        // The button's own action is left out of its drop-down. The second pass shows that
        // refilling keeps to this as well.
        EXPECT_FALSE(zoom->menu()->actions().contains(zoom->defaultAction()));
    }
    QMenu* saveAs = Parts().MirroredMenu(QStringLiteral("PopupMenu_Project_SaveAs"));
    ASSERT_NE(saveAs, nullptr);
    Q_EMIT saveAs->aboutToShow();
    // The separator counts as an action too: five entries, of which index 3 is the line.
    ASSERT_EQ(saveAs->actions().size(), 5);
    EXPECT_TRUE(saveAs->actions().at(3)->isSeparator());

    // The repeat button runs the zoom it last took over.
    int runs = 0;
    QAction* last = Main->Actions().Action(QStringLiteral("Action_View_Zoom_1min"));
    // The counter takes the place of the real zoom, so the runs can be counted and the view stays
    // put.
    Main->Actions().Bind(last->objectName(), [&runs] { ++runs; });
    last->setEnabled(true);
    zoom->defaultAction()->setEnabled(true);
    QTest::mousePress(zoom, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(bool(Main->Periodically_Timed_Event));
    // Called by hand in place of the timer. Two calls give exactly two runs, so the press itself
    // only sets up the repeat and runs nothing.
    Main->Periodically_Timed_Event(Main.get());
    Main->Periodically_Timed_Event(Main.get());
    EXPECT_EQ(runs, 2);
    QTest::mouseRelease(zoom, Qt::LeftButton, {}, QPoint(3, 3));
    // Releasing has to empty the event, or the zoom would go on with no button held.
    EXPECT_FALSE(bool(Main->Periodically_Timed_Event));

    // The codec scan runs from its action.
    EXPECT_TRUE(Main->Actions().IsBound(QStringLiteral("Action_EditMode_Function_CheckFiltergraphs")));
}

} // namespace

namespace {

// The scene manager, renderer and output window as the screen actions see
// them.
class TFakeScreen final : public TMainScreenTarget {
public:
    bool Enabled() const override { return On; }
    void SetEnabled(bool V) override { On = V; }
    bool FullScreen() const override { return Full; }
    void SetFullScreen(bool V) override { Full = V; }
    int32_t ActiveSceneDevice() const override { return Active; }
    void SetActiveSceneDevice(int32_t V) override { Active = V; }
    bool FreeCameraMode(int32_t A) const override { return Free.count(A) > 0; }
    // Acts on whichever scene is active at the moment of the call. The address goes into the log,
    // so a test can see whether the caller switched scenes first.
    void ActiveCameraToFreeCameraMode() override {
        Free.insert(Active);
        Calls.push_back("free@" + std::to_string(Active));
    }
    void ActiveCameraToShowPosition() override {
        Free.erase(Active);
        Calls.push_back("sync@" + std::to_string(Active));
    }
    bool UserCameraControlActive() const override { return User; }
    void SetUserCameraControlActive(bool V) override { User = V; }
    int64_t GlobalFreezeScreenTimeOutMS() const override { return 9000; }
    int64_t GlobalFreezeScreenFadeDurationMS() const override { return FreezeFade; }
    void SetGlobalFreezeScreenFadeDurationMS(int64_t V) override { FreezeFade = V; }
    bool FreezeScreenInProgress() const override { return Freezing; }
    TRemoteCommandsFreezeMode FreezeScreenMode() const override { return Mode; }
    // Only records the freeze; no timer runs, so it lasts until EndFreezeScreen or until a test
    // changes the field.
    void BeginFreezeScreen(int64_t TimeOut, int64_t Fade, TRemoteCommandsFreezeMode M) override {
        Freezing = true;
        Mode = M;
        Calls.push_back("begin " + std::to_string(TimeOut) + " " + std::to_string(Fade));
    }
    // The mode given here shows up only as the ending " now" in the log; the Mode field keeps the
    // value of the last begin.
    void EndFreezeScreen(int64_t Fade, TRemoteCommandsFreezeMode M) override {
        Freezing = false;
        Calls.push_back("end " + std::to_string(Fade) + (M == TRemoteCommandsFreezeMode::Immediate ? " now" : ""));
    }
    // Device 7 differs from device 40 in the second value, which the camera menu shows as "(Camera
    // free)".
    std::vector<TCameraDevice> UsedObjectDevices() const override { return {{7, true, true}, {40, false, true}}; }
    // The second name contains "&", which Qt menus take as the mark of a hot key.
    QStringList WarpNames() const override { return {QStringLiteral("Dome"), QStringLiteral("Rock&Roll")}; }
    QString GlobalWarpName() const override { return Warp; }
    void SetGlobalWarpName(const QString& N) override { Warp = N; }

    bool On = true, Full = false, User = false, Freezing = false;
    int32_t Active = 2;
    int64_t FreezeFade = 2000;
    TRemoteCommandsFreezeMode Mode = TRemoteCommandsFreezeMode::WaitUntilLoaded;
    std::set<int32_t> Free;
    std::vector<std::string> Calls;
    // In lower case on purpose, unlike "Dome" in the list, so that a comparison by case would find
    // no match.
    QString Warp = QStringLiteral("dome");
};

TEST_F(MainWindowPartsTest, ScreenSwitchesFreezeAndTheActiveCameraField) {
    TFakeScreen screen;
    // The parts keep a bare pointer to this local object, so it is taken back at the end of the
    // test.
    Parts().Screen.Target = &screen;
    auto run = [this](const char* Name) { Main->Actions().Action(QLatin1String(Name))->trigger(); };

    // Fullscreen only while the output is on; the hidden toggle always.
    screen.On = false;
    run("Action_quovanta_Fullscreen");
    EXPECT_FALSE(screen.Full);
    run("Action_quovanta_ToggleFullscreen");
    EXPECT_TRUE(screen.Full);
    EXPECT_EQ(Main->Actions().ShortCutOwner(QKeySequence(Qt::ALT | Qt::Key_Return)),
              Main->Actions().Action(QStringLiteral("Action_quovanta_ToggleFullscreen")));

    // Freeze twice ends the manual freeze; a timed one is left alone.
    run("Action_quovanta_Toggle_FreezeScreen");
    run("Action_quovanta_Toggle_FreezeScreen");
    screen.Freezing = true;
    // Set again because the first press stored its own mode in the field; without this line the
    // third press would meet a manual freeze.
    screen.Mode = TRemoteCommandsFreezeMode::WaitUntilLoaded;
    run("Action_quovanta_Toggle_FreezeScreen");
    // Three presses but two entries: the third left the timed freeze alone. The numbers 9000 and
    // 2000 are the fake's own timeout and fade.
    EXPECT_EQ(screen.Calls, (std::vector<std::string>{"begin 9000 2000", "end 2000 now"}));

    // The active-camera field acts at every keystroke: 3 and 30 are
    // cameras, 300 is out of range and puts the address back.
    QLineEdit* field = Parts().ActualCameraField();
    ASSERT_NE(field, nullptr);
    Main->activateWindow();
    QApplication::setActiveWindow(Main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    struct TCase {
        const char* Typed;
        int32_t Active;
        const char* Shown;
    };
    // The cases build on each other. "300" passes 3 and 30 before it is refused, so 30 remains.
    // After "12", the text "x" is no number: it stays in the field and the camera stays 12. "-1"
    // is a number out of range, so the field goes back to 12.
    for (const TCase& c : {TCase{"300", 30, "30"}, TCase{"12", 12, "12"}, TCase{"x", 12, "x"}, TCase{"-1", 12, "12"}}) {
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, QLatin1String(c.Typed));
        EXPECT_EQ(screen.Active, c.Active) << c.Typed;
        EXPECT_EQ(field->text(), QLatin1String(c.Shown)) << c.Typed;
    }
    // A value set in code is no choice of the user.
    field->setText(QStringLiteral("7"));
    EXPECT_EQ(screen.Active, 12);

    // The camera button's drop-down lists the cameras by address; choosing
    // one makes it the active scene.
    QMenu* cameras = Main->findChild<QMenu*>(QStringLiteral("PopupMenu_Screen_Cameras"));
    ASSERT_NE(cameras, nullptr);
    // The list is built as the menu opens; without the signal it could lack the cameras.
    Q_EMIT cameras->aboutToShow();
    QStringList captions;
    for (QAction* a : cameras->actions())
        captions << a->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("  Dev[7] (Camera free)"))) << captions.join('|').toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("  Dev[40]")));
    for (QAction* a : cameras->actions())
        if (a->text() == QLatin1String("  Dev[40]"))
            a->trigger();
    EXPECT_EQ(screen.Active, 40);

    // The freeze fade field sets the fade of the next freeze.
    Parts().FreezeScreenFadeField()->setFocus();
    Parts().FreezeScreenFadeField()->clear();
    // As with the camera field, the value may pass through 5 and 50 on the way; what counts is
    // that 500 stands at the end.
    QTest::keyClicks(Parts().FreezeScreenFadeField(), QStringLiteral("500"));
    EXPECT_EQ(screen.FreezeFade, 500);
    Parts().Screen.Target = nullptr;
}

TEST_F(MainWindowPartsTest, SceneHeaderCameraItemsActOnTheirSceneAndRestoreTheActiveOne) {
    ASSERT_NE(OpenProject(), nullptr);
    TFakeScreen screen;
    Parts().Screen.Target = &screen;
    TSpurControlClassFacts sceneClass("TQuovantaSpurControl", nullptr, 0, 299, "Quovanta");
    class TSceneTrack final : public TSpurControlView {
    public:
        explicit TSceneTrack(TSpurControlClass C) : FClass(C) {}
        TSpurControlClass SpurControlClass() const override { return FClass; }
        // Differs from the fake's active scene 2, so the log tells work on the header's own scene
        // from work on the active one.
        int32_t Address() const override { return 5; }
        void Enable_Track(bool) override {}

    private:
        TSpurControlClass FClass;
    } track(&sceneClass);
    Parts().SceneHeaderTrack = [&track]() -> TSpurControlView* { return &track; };
    QMenu* menu = Main->PopupMenus().Menu(QStringLiteral("PopupMenu_HeaderPanel_QuovantaSpur"));
    auto entry = [this](const char* Caption) {
        return Main->PopupMenus().Entry(QStringLiteral("PopupMenu_HeaderPanel_QuovantaSpur"), QLatin1String(Caption));
    };

    // Brings captions, checks and enabled states up to date without showing the menu, so it is
    // called again after each change before they are read.
    Main->PopupMenus().Prepare(menu);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("- quovanta-track[5]-header -"));
    // Counted from the end of the menu, so entries added after it would shift this index.
    QAction* actual = menu->actions().at(menu->actions().size() - 5);
    // The number in brackets is the scene active now. It appears because that is 2 while the
    // header belongs to 5.
    EXPECT_EQ(actual->text(), QStringLiteral("Actual camera [2] [synced to project]"));
    EXPECT_TRUE(actual->isEnabled());
    EXPECT_TRUE(entry(HeaderCameraSynced)->isChecked());

    // "Camera free" runs on scene 5, then scene 2 is active again.
    entry(HeaderCameraFree)->trigger();
    // "free@5" proves that scene 5 was active during the call, and the next check that 2 was put
    // back afterwards.
    EXPECT_EQ(screen.Calls, (std::vector<std::string>{"free@5"}));
    EXPECT_EQ(screen.Active, 2);
    EXPECT_TRUE(screen.User);
    Main->PopupMenus().Prepare(menu);
    EXPECT_TRUE(entry(HeaderCameraFree)->isChecked());
    EXPECT_FALSE(entry(HeaderCameraSynced)->isChecked());

    entry(HeaderCameraSynced)->trigger();
    EXPECT_EQ(screen.Calls.back(), "sync@5");
    EXPECT_EQ(screen.Active, 2);

    // While the output is off only "Actual camera" acts.
    screen.On = false;
    entry(HeaderCameraFree)->trigger();
    // Still the two entries from before, free@5 and sync@5: with the output off, the click reached
    // no camera.
    EXPECT_EQ(screen.Calls.size(), 2u);
    actual->trigger();
    EXPECT_EQ(screen.Active, 5);
    Main->PopupMenus().Prepare(menu);
    // Once the header's scene is itself the active one, the number drops out of the caption, and
    // the entry is checked and disabled as there is nothing left to choose.
    EXPECT_EQ(actual->text(), QStringLiteral("Actual camera [synced to project]"));
    EXPECT_TRUE(actual->isChecked());
    EXPECT_FALSE(actual->isEnabled());

    // The warp presets: the global one checked whatever its case; a "&" of
    // a name survives the menu's hot keys.
    QMenu warps;
    Parts().Screen.AddWarpPresetSubMenuItems(&warps);
    ASSERT_EQ(warps.actions().size(), 2);
    EXPECT_TRUE(warps.actions().at(0)->isChecked());
    // The whole name must arrive at the target, with neither a lost nor a doubled "&".
    warps.actions().at(1)->trigger();
    EXPECT_EQ(screen.Warp, QStringLiteral("Rock&Roll"));
    // Takes the caption as the menu holds it, not the plain name, so any marks the menu added have
    // to be removed on the way.
    Parts().Screen.WarpPresetClicked(warps.actions().at(0)->text());
    EXPECT_EQ(screen.Warp, QStringLiteral("Dome"));
    Parts().Screen.Target = nullptr;
}

} // namespace

namespace {

TEST_F(MainWindowPartsTest, InformationBoxWidensLeftwardsWhileDroppedDown) {
    Main->resize(900, 500);
    // Gives the event loop a turn, so the layout has followed the new size before the box is
    // placed.
    QTest::qWait(1);
    TInformationsComboBox* box = Parts().InformationsBox();
    ASSERT_NE(box, nullptr);
    box->addItems({QStringLiteral("Wavemixer: stopped"), QStringLiteral("second")});
    box->PlaceOverPanel();
    // Remembered after placing and before opening; the box has to return to exactly this
    // rectangle.
    const QRect placed = box->geometry();
    box->showPopup();
    EXPECT_EQ(box->mapTo(Main.get(), QPoint(0, 0)).x(), 0);
    // The left edge moves to the window's border while the right edge stays, so the added width is
    // all on the left.
    EXPECT_EQ(box->geometry().right(), placed.right());
    box->setCurrentIndex(1);
    Main->activateWindow();
    QApplication::setActiveWindow(Main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    box->setFocus();
    // Without the focus here, the last check would pass even if closing the list did not give it
    // up.
    ASSERT_TRUE(box->hasFocus());
    box->hidePopup();
    EXPECT_EQ(box->geometry(), placed);
    // The choice is read through the class, not through this box, and has to survive the closing.
    EXPECT_EQ(TInformationsComboBox::ChosenIndex(), 1);
    // The keys go back to the window.
    EXPECT_FALSE(box->hasFocus());
}

TEST_F(MainWindowPartsTest, SelectingTheCommandsInProgressLeavesTheOthersAndRestoresSingleMode) {
    // Done before the project is opened and the first wave command is made from it.
    RegisterWaveCommandClasses();
    ASSERT_NE(OpenProject(), nullptr);
    TCommandListmanager* m = Main->ActiveProjekt()->CommandListManager();
    std::vector<TWaveReferenceCommand*> clips;
    for (int i = 0; i < 3; ++i) {
        auto* c = NewCommand<TWaveReferenceCommand>(m);
        c->SetAddress(1);
        // The clips start at 0, 20000000 and 40000000 and last 10000000 each, so they never
        // overlap on their shared address.
        c->SetStartZeit(int64_t(i) * 20000000);
        c->SetDauer(10000000);
        clips.push_back(c);
    }
    m->UpdateLists(false, true);
    m->UnSelectAll();
    m->ClearCommandsInProgress(clips[0]);
    // The third clip is left out of the list; it would show an action that selects everything.
    m->AddCommandInProgress(clips[0], cipaMoveCommand, false);
    m->AddCommandInProgress(clips[1], cipaMoveCommand, false);
    QAction* single = Main->Actions().Action(QStringLiteral("Action_Modes_SingleMode"));
    // Selecting two clips needs more than single mode allows, so the action has to put the mode
    // back; the test compares with this value and not with a fixed one.
    const bool singleBefore = single->isChecked();
    QAction* select = Main->Actions().Action(QStringLiteral("Action_Commands_Select_AllInProgress"));
    {
        TBusyScope busy;
        select->trigger();
    }
    // While the program is busy the action selects nothing, which also proves that the later
    // selection comes from the second trigger.
    EXPECT_FALSE(clips[0]->Selected());
    select->trigger();
    EXPECT_TRUE(clips[0]->Selected());
    EXPECT_TRUE(clips[1]->Selected());
    EXPECT_FALSE(clips[2]->Selected());
    EXPECT_EQ(single->isChecked(), singleBefore);
    EXPECT_FALSE(m->MultiSelect);
}

} // namespace

namespace {

TEST_F(MainWindowPartsTest, AnImageQueuedFromSeveralThreadsWaitsOnce) {
    struct TImage : TReloadableImage {
        void Reload() override {}
    };
    // Two objects of the same type, so an image can be recognised as already waiting only by its
    // identity.
    auto image = std::make_shared<TImage>();
    auto other = std::make_shared<TImage>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, image, other, t] {
            // Eight calls in all: seven queue image, and the last one of thread 3 queues other.
            // Pointers and thread number are captured by value, because the loop goes on while the
            // threads run.
            for (int i = 0; i < 2; ++i)
                Main->QueueImageToUpdate(t == 3 && i == 1 ? other : image);
        });
    // Joined before counting, so all the calls are finished and the count can no longer change.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(Main->ImagesToUpdateCount(), 2);
}

} // namespace

namespace {

TEST_F(MainWindowPartsTest, ZoomToACommandsStartOrEndShowsTenSecondsAroundIt) {
    RegisterWaveCommandClasses();
    TFakeTimeline* timeline = OpenProject();
    ASSERT_NE(timeline, nullptr);
    constexpr int64_t Second = 10000000;
    TCommandListmanager* m = Main->ActiveProjekt()->CommandListManager();
    auto* clip = NewCommand<TWaveReferenceCommand>(m);
    clip->SetAddress(1);
    // The clip runs from 100 to 120 seconds, far enough from 0 that a window of ten seconds fits
    // around either end.
    clip->SetStartZeit(100 * Second);
    clip->SetDauer(20 * Second);
    m->UpdateLists(false, true);
    auto zoom = [this](const char* Caption) {
        Main->PopupMenus().Entry(QStringLiteral("PopupMenu_WaveReferenceCommand"), QLatin1String(Caption))->trigger();
    };
    // A range and a position that neither zoom would produce, so a view left alone can be told
    // from a moved one.
    timeline->FBereich = 60 * Second;
    timeline->FViewPosition = 0;
    // Without a current command nothing moves.
    zoom("Zoom to end");
    EXPECT_EQ(timeline->FBereich, 60 * Second);
    EXPECT_EQ(timeline->FViewPosition, 0);

    m->SetActualCommand(clip);
    zoom("Zoom to end");
    EXPECT_EQ(timeline->FBereich, 10 * Second);
    // The edge sits in the middle of the ten seconds: end 120 minus 5 gives 115, and below, start
    // 100 minus 5 gives 95.
    EXPECT_EQ(timeline->FViewPosition, 115 * Second);
    zoom("Zoom to start");
    // The range is the same as after the first zoom: it is set to ten seconds and not narrowed
    // further each time.
    EXPECT_EQ(timeline->FBereich, 10 * Second);
    EXPECT_EQ(timeline->FViewPosition, 95 * Second);
}

} // namespace
