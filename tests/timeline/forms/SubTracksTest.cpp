// Sub-track tracks as the operator uses them: commands inserted at the mouse
// into one track or a group of selected tracks, and the visibility of each
// sub-track kept in the project file.

#include "timeline/forms/CustomSubTracksSpurControl.h"
#include "timeline/forms/MehrSpurControl.h"

#include "TimelineFixture.h"
#include "support/PictureCompare.h"
#include "core/Datei_SectionItem.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/SubTrack_Commands.h"
#include "timeline/MehrSpurControlHost.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace marlith::test {

namespace subtracktest {

// Four fake tracks with three sub-tracks each stand in a real timeline, and the tests press,
// hover, save and paint them. The command classes name the fake track class and give the rows
// their themes, and SetUp registers both before it adds tracks. Each track's address equals its
// index in Tracks, so command counts per address tell which tracks an action reached. Row
// positions are taken from the sub-track settings, which have to be calculated again after a
// change of height.
TSpurControlClass FakeSubTrackTrackClass() {
    // The static object gives the same pointer on every call, so the tracks, the command classes
    // and the creator registration all mean the same class.
    static const TSpurControlClassFacts Info("TFakeSubTracksSpurControl", CustomSubTracksSpurControlClass(), 0, 9,
                                             "Fake");
    return &Info;
}

// Set-value classes of the fake track: Colour:R and Colour:G share theme 1,
// Move:X has theme 2.
template <int Id> class TThemeCommand : public TCustomSubTrackFadeValuesCommand {
public:
    using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
    static TCommandClass Class();
    // One value per command, so index 0 is the only one SetValue may use here.
    int32_t Num_Values() const override { return 1; }
    int32_t BelongsToSubtrackTheme_ID(bool) const override { return Id < 3 ? 1 : 2; }
    bool Simulated() const override { return true; }
};

template <int Id> TCommandClass TThemeCommand<Id>::Class() {
    // Id starts at 1, so the empty entry at 0 is only a filler. The array has to be static because
    // the lambda below captures nothing and still reads it.
    static const char* const names[] = {"", "Colour:R", "Colour:G", "Move:X"};
    // Each Id is its own instantiation with its own static Info, so the three classes differ by
    // pointer and by number (721, 722, 723) although they share one class name.
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TThemeCommand<Id>>(
        "TThemeCommand", TCustomSubTrackFadeValuesCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 720 + Id;
            F.CommandName = names[Id];
            F.SpurControlClass = FakeSubTrackTrackClass();
            F.MAXAddress = 9;
            F.HasSubTrackCell = true;
        });
    return &Info;
}

// The order sets the rows: 0 is Colour:R, 1 is Colour:G, 2 is Move:X. The tests use these row
// numbers directly, so a change here moves what they click and expect.
std::vector<TCommandClass> FakeOrder() {
    return {TThemeCommand<1>::Class(), TThemeCommand<2>::Class(), TThemeCommand<3>::Class()};
}

class TFakeSubTracksTrack : public TCustomSubTracksSpurControl {
public:
    TFakeSubTracksTrack(TMehrSpurControl* T, QWidget* P) : TCustomSubTracksSpurControl(T, P, FakeOrder(), FakeOrder()) {}
    TSpurControlClass SpurControlClass() const override { return FakeSubTrackTrackClass(); }
    // The switch only stores a flag, so a test can read from Enabled what the enable button did.
    void Enable_Track(bool Value) override { Enabled = Value; }
    bool GetTrackEnabled() const override { return Enabled; }
    bool Enabled = false;
};

class TSubTrackHost : public TMehrSpurControlHost {
public:
    bool SingleModeActive() const override { return Single; }
    // Menus are recorded by name and not opened, so a right click cannot block the test in a
    // popup.
    void ShowPopupMenu(const QString& Name, QWidget*, QPoint) override { Menus << Name; }
    bool Single = false;
    QStringList Menus;
};

} // namespace subtracktest
using namespace subtracktest;

class SubTracksTest : public ::testing::Test {
protected:
    void SetUp() override {
        FixTimelineLook();
        SetCommandListAccessManagerForTesting(&AccessManager);
        Manager = std::make_unique<TCommandListmanager>(&Project);
        // Command classes and the creator have to be known before AddTrack below, which is given
        // only the track class.
        RegisterSubTrackCommandClasses(FakeOrder(), nullptr);
        RegisterSpurControlCreator(FakeSubTrackTrackClass(),
                                   [](TMehrSpurControl* T, QWidget* P) { return new TFakeSubTracksTrack(T, P); });
        SetMehrSpurControlHost(&Host);
        Sheet = std::make_unique<QWidget>();
        Sheet->resize(900, 400);
        // Sheet takes the control in, so Control and the pointers in Tracks are valid only as long
        // as Sheet lives.
        Control = new TMehrSpurControl(Sheet.get());
        Control->SetCommandListManager(Manager.get());
        Project.Timeline = Control;
        for (int32_t a = 0; a < 4; ++a) {
            auto* t = static_cast<TFakeSubTracksTrack*>(Control->AddTrack(-1, FakeSubTrackTrackClass(), false, false));
            // Addresses 0 to 3 follow the order of creation; the loops over addresses in the tests
            // use the same number as index into Tracks.
            t->SetAddress(a);
            Tracks.push_back(t);
        }
        Sheet->show();
        QApplication::processEvents();
        Control->Range().SetMaxPosition(1000000000000);
        Control->SetPositionBereich(0, 100000000);
        Control->Range().CalcSamplesPerPixel();
        Control->IdleAction(10000);
        for (TFakeSubTracksTrack* t : Tracks) {
            // The height is set before the rows are calculated, because the tests take their mouse
            // points from GetSubTrackY and need the rows of the final height.
            t->SetSpurHeight(90);
            t->Calculate_SubTrackSettings(true, true);
        }
    }
    void TearDown() override {
        // The sheet goes first because its control works with the manager, and the manager goes
        // while its access manager is still set. The global hooks are cleared last, so nothing
        // keeps pointing at members of this fixture.
        Sheet.reset();
        Manager.reset();
        SetMehrSpurControlHost(nullptr);
        UnregisterSpurControlCreator(FakeSubTrackTrackClass());
        SetCommandListAccessManagerForTesting(nullptr);
    }
    int32_t CountAt(TCommandClass C, int32_t Address) {
        // A list that is not there counts as 0, so a test may ask for tracks that have never been
        // given a command.
        TCommandList* list = Manager->GetCommandList(C, Address, false);
        return list ? list->GetCommandCount() : 0;
    }
    // A left press in the first sub-track of Track at pixel x 200.
    TMehrSpurmodus PressInFirstRow(TFakeSubTracksTrack* Track) {
        // Position and button are written into the track and the next mode is asked for directly,
        // without a mouse event. The point lies 5 pixels below the top of row 0, which is Colour:R
        // while that row is visible.
        Track->MausPos = QPoint(200, Track->SubTrackSettings()->GetSubTrackY(0) + 5);
        Track->MausKeys = MausKeys_LeftButton;
        return Track->CalcNextMehrSpurModus();
    }

    TSyncThreadAccessManager AccessManager;
    TTestProject Project;
    std::unique_ptr<TCommandListmanager> Manager;
    TSubTrackHost Host;
    std::unique_ptr<QWidget> Sheet;
    TMehrSpurControl* Control = nullptr;
    std::vector<TFakeSubTracksTrack*> Tracks;
};

TEST_F(SubTracksTest, GroupInsertionFillsTheThemeOnEverySelectedTrack) {
    // Track 2 is left out on purpose: it lies between selected tracks, so filling a range of
    // tracks instead of the selected ones would show up.
    for (int32_t a : {0, 1, 3})
        Tracks[size_t(a)]->SetTrackSelected(true);
    Control->SetSpurBearbeitungsModus(SBM_InsertSubtrackCommands_Group);
    // The press both inserts and goes straight on to moving, so the operator can drag the new
    // command without a second click.
    EXPECT_EQ(PressInFirstRow(Tracks[1]), msmMoveCommand);
    for (int32_t a : {0, 1, 3}) {
        EXPECT_EQ(CountAt(TThemeCommand<1>::Class(), a), 1) << a;
        EXPECT_EQ(CountAt(TThemeCommand<2>::Class(), a), 1) << a;
        EXPECT_EQ(CountAt(TThemeCommand<3>::Class(), a), 0) << a;
    }
    EXPECT_EQ(CountAt(TThemeCommand<1>::Class(), 2), 0);
    TCustomCommand* current = Manager->ActualCommand();
    ASSERT_NE(current, nullptr);
    // Six commands are created, but the current one is the one under the mouse: address 1 and the
    // class of the clicked row.
    EXPECT_EQ(current->Address(), 1);
    EXPECT_EQ(current->CommandClass(), TThemeCommand<1>::Class());
}

TEST_F(SubTracksTest, SingleModeStopsAfterTheClickedTrackAndACoveredPlaceTakesNothing) {
    for (TFakeSubTracksTrack* t : Tracks)
        t->SetTrackSelected(true);
    // Every track is selected, so only the single mode can keep the insertion on the clicked
    // track.
    Host.Single = true;
    Control->SetSpurBearbeitungsModus(SBM_InsertSubTrackCommands_Single);
    PressInFirstRow(Tracks[2]);
    for (int32_t a = 0; a < 4; ++a)
        EXPECT_EQ(CountAt(TThemeCommand<1>::Class(), a), a == 2 ? 1 : 0) << a;
    // Single insertion creates the clicked sub-track's command only; Colour:G stays empty although
    // it shares the theme.
    EXPECT_EQ(CountAt(TThemeCommand<2>::Class(), 2), 0);
    // The new command covers the place: a second command is not created.
    TCustomCommand* first = Manager->GetCommandList(TThemeCommand<1>::Class(), 2, false)->GetCommand(0);
    // One second of length makes sure that StartZeit() + 10 lies inside the command and not beyond
    // its end.
    first->SetDauer(10000000);
    // The press left the track moving the new command. That is ended, and the lists are brought up
    // to date, before the same place is tried again.
    Tracks[2]->SetMehrSpurModus(msmIdle);
    Manager->UpdateLists(true, true);
    EXPECT_EQ(Tracks[2]->CreateCommandAtPosition(TThemeCommand<1>::Class(), 2, first->StartZeit() + 10, false, false,
                                                 false, ivDefault, false, nullptr, nullptr),
              nullptr);
}

TEST_F(SubTracksTest, VisibilityIsKeptPerSubTrackAndAMissingKeyKeepsTheCurrentState) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TFakeSubTracksTrack* t = Tracks[0];
    // The file therefore holds row 0 visible, row 1 hidden and row 2 visible.
    t->SetSubTrackVisible(1, false);
    TSectionItemDatei file;
    file.SetDateiName(dir.path() + QStringLiteral("/track.ini"));
    file.SetMode(pdmWriting);
    t->WriteData(file, QStringLiteral("Track"));
    // The file passes through idle between writing and reading, so the writing is finished before
    // LoadData asks for the keys.
    file.SetMode(pdmIdle);
    file.SetMode(pdmReading);
    TFakeSubTracksTrack* other = Tracks[3];
    // Row 2 is hidden here but visible in the file, so only a key that was really read can turn it
    // on again.
    other->SetSubTrackVisible(2, false);
    other->LoadData(file, QStringLiteral("Track"));
    EXPECT_TRUE(other->GetSubTrackVisible(0));
    EXPECT_FALSE(other->GetSubTrackVisible(1));
    // "Visible2" was written visible by the first track.
    EXPECT_TRUE(other->GetSubTrackVisible(2));
    // A section without the keys keeps every sub-track as it is.
    other->SetSubTrackVisible(0, false);
    other->LoadData(file, QStringLiteral("Nothing"));
    EXPECT_FALSE(other->GetSubTrackVisible(0));
    EXPECT_FALSE(other->GetSubTrackVisible(1));
    EXPECT_TRUE(other->GetSubTrackVisible(2));
    file.SetMode(pdmIdle);
    // Rows 0 and 1 are hidden by now, so the standard height has room for row 2 alone.
    EXPECT_EQ(other->SubTrackPredefinedTrackHeight(pth_Standard), 32); // one visible row
}

TEST_F(SubTracksTest, TheHeaderNamesTheSubTrackAndItsCommands) {
    TFakeSubTracksTrack* t = Tracks[0];
    // Five pixels right of the start of the caption column; further left the header answers with
    // the hint of the whole track, as the hover test shows.
    const int32_t x = t->SubTrackInfoSectionXPos() + 5;
    const QString empty = t->HeaderPanelHint(x, t->SubTrackSettings()->GetSubTrackY(2) + 3);
    EXPECT_TRUE(empty.startsWith(QStringLiteral("Move:X")));
    EXPECT_TRUE(empty.endsWith(QStringLiteral(" (No commands into this subtrack)")));
}

namespace subtracktest {

// A press and a release the way the window system sends them.
void SendButton(QWidget* W, QEvent::Type Type, Qt::MouseButton Button, QPoint At) {
    // In a release event the released button no longer counts as held, while a press already
    // includes its own button.
    const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Button);
    QMouseEvent e(Type, QPointF(At), QPointF(W->mapToGlobal(At)), Button, held, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}
// The default point lies inside even the smallest buttons used here, which are 12 by 16 pixels.
void Click(QWidget* W, Qt::MouseButton Button = Qt::LeftButton, QPoint At = QPoint(3, 3)) {
    SendButton(W, QEvent::MouseButtonPress, Button, At);
    SendButton(W, QEvent::MouseButtonRelease, Button, At);
}

} // namespace subtracktest

TEST_F(SubTracksTest, HoveringTheHeaderShowsTheHintOfTheSubTrack) {
    TFakeSubTracksTrack* t = Tracks[0];
    t->HeaderPanelHintText = QStringLiteral("Status lines");
    auto* c = static_cast<TCustomSubTrackFadeValuesCommand*>(TThemeCommand<1>::Class()->Create(Manager.get()));
    c->SetAddress(0);
    c->SetStartZeit(10000000);
    // The lists are brought up to date before the hover, so that the hint finds the new command
    // and counts it.
    Manager->UpdateLists(true, true);
    QWidget* header = t->HeaderPanel();
    const int32_t column = t->SubTrackInfoSectionXPos() + 5;
    const TSubTrackSettings& s = *t->SubTrackSettings();
    struct TCase {
        QPoint At;
        QString Start, End;
    };
    // The third case uses the height of the Move:X row but x 4, left of the caption column: there
    // the row does not matter and the text of the whole header shows.
    for (const TCase& k : {TCase{{column, s.GetSubTrackY(0) + 3}, QStringLiteral("Colour:R"),
                                 QStringLiteral(" (1 commands into this subtrack)")},
                           TCase{{column, s.GetSubTrackY(2) + 3}, QStringLiteral("Move:X"),
                                 QStringLiteral(" (No commands into this subtrack)")},
                           TCase{{4, s.GetSubTrackY(2) + 3}, QStringLiteral("Status lines"), QString()}}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(k.At), QPointF(header->mapToGlobal(k.At)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header, &move);
        EXPECT_TRUE(header->toolTip().startsWith(k.Start)) << header->toolTip().toStdString();
        EXPECT_TRUE(header->toolTip().endsWith(k.End)) << header->toolTip().toStdString();
    }
    // A track type may word the left part itself, seeing the keys held.
    t->OnHeaderPanel_LeftArea_GetHint = [](QString& Hint, int32_t Address, int32_t, int32_t,
                                           Qt::KeyboardModifiers Shift) {
        Hint = QStringLiteral("Device %1%2").arg(Address).arg(Shift & Qt::ShiftModifier ? " +Shift" : "");
    };
    const QPoint left(4, 5);
    QMouseEvent move(QEvent::MouseMove, QPointF(left), QPointF(header->mapToGlobal(left)), Qt::NoButton, Qt::NoButton,
                     Qt::ShiftModifier);
    QApplication::sendEvent(header, &move);
    EXPECT_EQ(header->toolTip(), QStringLiteral("Device 0 +Shift"));
}

TEST_F(SubTracksTest, EnableButtonSwapsTheSelectedTracksOfTheClass) {
    Tracks[0]->SetTrackSelected(true);
    Tracks[2]->SetTrackSelected(true);
    auto states = [&] {
        std::vector<bool> e;
        for (TFakeSubTracksTrack* t : Tracks)
            e.push_back(t->Enabled);
        return e;
    };
    ASSERT_NE(Tracks[0]->EnabledButton, nullptr);
    // Tracks 0 and 2 are selected, so a click on the button of one switches both; tracks 1 and 3
    // stay as they are.
    Click(Tracks[0]->EnabledButton);
    EXPECT_EQ(states(), (std::vector<bool>{true, false, true, false}));
    // An unselected track swaps alone.
    Click(Tracks[1]->EnabledButton);
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, false}));
    // The clicked track belongs to the selection, so 0 and 2 go off together, while track 1 keeps
    // the state it got from its own click.
    Click(Tracks[2]->EnabledButton);
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false, false}));

    // The caption column: two thirds of the header, at most 256, never left
    // of the enable button.
    TFakeSubTracksTrack* t = Tracks[3];
    const int32_t buttonRight = t->EnabledButton->x() + t->EnabledButton->width();
    // Width 180 gives 2/3 * 180 = 120. Width 400 would give 266 and is held at 256. Width 60 would
    // give 40, under the button, so the column starts at the button's right edge.
    for (auto [width, x] : {std::pair{180, 120}, {400, 256}, {60, buttonRight}}) {
        t->HeaderPanel()->setFixedWidth(width);
        EXPECT_EQ(t->CalcSubTrackInfoSectionXPos(), x) << width;
    }
}

TEST_F(SubTracksTest, RightClicksAskForTheSubTrackMenus) {
    TFakeSubTracksTrack* t = Tracks[1];
    QWidget* header = t->HeaderPanel();
    QContextMenuEvent onHeader(QContextMenuEvent::Mouse, QPoint(10, 10), header->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(header, &onHeader);
    const QPoint p(300, t->height() / 2);
    // The track first gets a move to the point, as it would from a real mouse, and then the right
    // click.
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(t->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(t, &move);
    Click(t, Qt::RightButton, p);
    // Comparing the whole list also proves that each click asked for one menu and no more, in the
    // order of the clicks.
    EXPECT_EQ(Host.Menus, (QStringList{QStringLiteral("HeaderPanel_QuovantaSpur"), QStringLiteral("QuovantaSpur")}));
}

TEST_F(SubTracksTest, GroupButtonsShowAndHideGroupsOnTheSelectedTracks) {
    // Groups: 0 "Colour" (two sub-tracks), 1 "Move".
    ASSERT_EQ(Tracks[0]->SubTrackSettings()->GetSubTrackGroupCount(), 2);
    std::vector<std::array<TZRLSpeedButtonNoSubClassing*, 3>> buttons;
    for (TFakeSubTracksTrack* t : Tracks) {
        std::array<TZRLSpeedButtonNoSubClassing*, 3> b{};
        for (int32_t g = 0; g < 3; ++g) {
            b[size_t(g)] = new TZRLSpeedButtonNoSubClassing(t->HeaderPanel());
            // Each button has a group index of its own and may go up, so the three switch
            // independently of each other. All start pressed, which matches groups that are all
            // visible.
            b[size_t(g)]->SetGroupIndex(g + 1);
            b[size_t(g)]->SetAllowAllUp(true);
            b[size_t(g)]->SetDown(true);
            b[size_t(g)]->setGeometry(60 + 12 * g, 0, 12, 16);
            b[size_t(g)]->show();
            // The third button names a group the track does not have.
            t->AttachSubtrackGroupButton(b[size_t(g)], g == 2 ? 5 : g);
        }
        buttons.push_back(b);
    }
    Tracks[0]->SetTrackSelected(true);
    Tracks[1]->SetTrackSelected(true);
    // Gives one entry per track in address order, so a single comparison covers the selected
    // tracks 0 and 1 and the untouched tracks 2 and 3.
    auto visible = [&](int32_t Group) {
        std::vector<bool> v;
        for (TFakeSubTracksTrack* t : Tracks)
            v.push_back(t->SubTrackSettings()->GetSubTrackGroupVisibleI(Group));
        return v;
    };
    const std::vector<bool> all{true, true, true, true};
    // A click puts the button up and hides its group on the selected tracks.
    Click(buttons[0][1]);
    EXPECT_EQ(visible(1), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(visible(0), all);
    // This button stands for group 5, which the track does not have, so the click must change
    // nothing.
    Click(buttons[0][2]);
    EXPECT_EQ(visible(1), (std::vector<bool>{false, false, true, true}));
    // A double click shows every group again.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(buttons[1][0]->mapToGlobal(QPoint(3, 3))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The double click goes to the button of group 0 on track 1, yet group 1 comes back on both
    // selected tracks: it acts on all groups, not on the button's own.
    QApplication::sendEvent(buttons[1][0], &dbl);
    EXPECT_EQ(visible(1), all);
    // A right click shows that group only.
    Click(buttons[1][1], Qt::RightButton);
    // Group 1 was clicked, so group 0 is the one that disappears, again on the selected tracks
    // only.
    EXPECT_EQ(visible(0), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(visible(1), all);
}

namespace subtracktest {

// The directory is joined to the path at compile time, so MARLITH_FIXTURES_DIR has to be defined
// as a string literal.
QString SubTrackReferenceFile() { return QStringLiteral(MARLITH_FIXTURES_DIR "/timeline/subtrack_paint.png"); }

// Two fades in the first row (a colour strip from black to white and back to
// grey), the second row hidden so its command shows as a mark in the first.
QImage RenderSubTracks(TCommandListmanager& Manager, TFakeSubTracksTrack* Track) {
    Track->SetSubTrackVisible(1, false);
    // Commands are created for address 0, so the picture is right only for the track with that
    // address, Tracks[0].
    auto add = [&](TCommandClass C, int64_t Start, int64_t Dauer, float Value) {
        auto* c = static_cast<TCustomSubTrackFadeValuesCommand*>(C->Create(&Manager));
        c->SetAddress(0);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        c->SetValue(0, Value);
        return c;
    };
    add(TThemeCommand<1>::Class(), 10000000, 10000000, 1.0f);
    add(TThemeCommand<1>::Class(), 40000000, 20000000, 0.5f);
    add(TThemeCommand<2>::Class(), 70000000, 5000000, 0.25f);
    // A command of length 0 at 2 s in the Move:X row brings the case without a duration into the
    // picture as well.
    add(TThemeCommand<3>::Class(), 20000000, 0, 0.75f);
    // The order matters: the lists take in the new commands, the rows are then calculated for the
    // hidden sub-track, pending events are handled, and only then is the picture taken.
    Manager.UpdateLists(true, true);
    Track->Calculate_SubTrackSettings(true, true);
    QApplication::processEvents();
    return Track->grab().toImage();
}

} // namespace subtracktest

TEST_F(SubTracksTest, PaintedSubTracksMatchTheReference) {
    QString report;
    // The check and the writer below both draw through RenderSubTracks, so the reference shows the
    // same scene. A change to that scene needs a newly written reference.
    EXPECT_TRUE(PicturesMatch(RenderSubTracks(*Manager, Tracks[0]), QImage(SubTrackReferenceFile()),
                              QStringLiteral("subtrack_paint"), &report))
        << report.toStdString();
}

// The DISABLED_ prefix keeps googletest from running this unless disabled tests are asked for. It
// overwrites the reference picture, so it belongs only to a wanted change of the painting.
TEST_F(SubTracksTest, DISABLED_WriteSubTrackReference) {
    const QImage image = RenderSubTracks(*Manager, Tracks[0]);
    // Saving an image does not create directories, so the path is made first.
    QDir().mkpath(QFileInfo(SubTrackReferenceFile()).path());
    ASSERT_TRUE(image.save(SubTrackReferenceFile()));
}

} // namespace marlith::test
