// Edits of selected commands on the timeline of the program started in this
// process: a selection of clips scaled by an edge with the right button
// keeps its clips and their fades in proportion, stops at a neighbour that stays and at the start
// of the show, and one undo gives back the project as it was saved before;
// a cut taken back by undo saves the same project as before the cut; a
// paste lands on the track clicked in paste mode, or is refused and told
// when that track cannot hold what the clipboard holds.

#include "audio/forms/WaveSpurControl.h"
#include "control/forms/Control_SpurControl.h"
#include "core/MessageBox.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/Undo_Manager.h"
#include "timeline/MehrSpurControlHost.h"
#include "audio/WaveCommands.h"
#include "support/ProgramFixture.h"
#include "support/WavFile.h"

#include "ProgramSavedProject.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace marlith {
namespace programtimelineedits {

using test::TProgramHarness;
using test::TSavedProject;

constexpr int64_t Second = 10'000'000; // 100-ns units
// Ten minutes, as a new show is long: the edits here leave the length as
// it is.
constexpr int64_t ShowLength = 600 * Second;

// The section of a control command at address 0 from Start for Duration
// seconds.
QStringList ControlCommand(int32_t GUID, int64_t Start, int64_t Duration) {
    return {QStringLiteral("Type=9"), QStringLiteral("CommandGUID=%1").arg(GUID), QStringLiteral("Address=0"),
            QStringLiteral("StartTime=%1").arg(Start * Second), QStringLiteral("Duration=%1").arg(Duration * Second)};
}

// Keeps the pointer's own events from the track while a test steps the
// track's edit mode itself (the track moves the pointer onto the edge it
// took, and that move, with no button down, would end the mode).
class TPointerHeld : public QObject {
public:
    explicit TPointerHeld(QWidget* Track) : FTrack(Track) { FTrack->installEventFilter(this); }
    ~TPointerHeld() override { FTrack->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Enter:
        case QEvent::Leave:
            return true;
        default:
            return false;
        }
    }

private:
    QWidget* FTrack;
};

class TProgramTimelineEditsTest : public test::TProgramTest {
protected:
    // A show of one control track with the commands A (101, 2-4 s),
    // B (102, 6-8 s) and C (103, 12-14 s), opened and unlocked.
    void OpenThreeCommands(const QString& Name) {
        Project = ShowFolder(Name) + QStringLiteral("/Edits.KTR_Project_Quovanta_Veldt");
        OpenShow(Project, {{QStringLiteral("TControlSpurControl"), 60}},
                 {ControlCommand(101, 2, 2), ControlCommand(102, 6, 2), ControlCommand(103, 12, 2)}, Commands,
                 ShowLength);
        ASSERT_NE(Commands, nullptr);
        Track = UnlockedTrack<TControlSpurControl>();
        ASSERT_NE(Track, nullptr);
        Timeline()->SetPositionBereich(0, 20 * Second);
        TProgramHarness::RunFor(200);
        ASSERT_NE(Command(101), nullptr);
        ASSERT_NE(Command(102), nullptr);
        ASSERT_NE(Command(103), nullptr);
    }
    // A show of one wave track with the clips A (101, 2-4 s), B (102, 6-8 s)
    // and C (103, 12-14 s) of a 20 s tone, each with a fade-in of 0.4 s and
    // a fade-out of 0.6 s, opened and unlocked.
    void OpenThreeClips(const QString& Name) {
        const QString folder = ShowFolder(Name);
        const QString tone = folder + QStringLiteral("/tone.wav");
        std::vector<double> samples(size_t(20 * 8000));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.2 * std::sin(2.0 * M_PI * 440.0 * double(i) / 8000.0);
        ASSERT_TRUE(test::WriteStereoToneWav(tone, samples, 8000));
        Project = folder + QStringLiteral("/Clips.KTR_Project_Quovanta_Veldt");
        std::vector<QStringList> clips;
        for (const auto& [guid, start] : {std::pair{101, 2}, std::pair{102, 6}, std::pair{103, 12}}) {
            QStringList lines = TProgramHarness::WaveClipCommand(tone, start * Second, 2 * Second);
            lines.replaceInStrings(QStringLiteral("CommandGUID=31"), QStringLiteral("CommandGUID=%1").arg(guid));
            clips.push_back(lines);
        }
        // With the empty track behind it that an edit on the last track
        // adds.
        OpenShow(Project,
                 {{QStringLiteral("TWaveSpurControl"), 80, 0}, {QStringLiteral("TWaveSpurControl"), 32, 1},
                  {QStringLiteral("TControlSpurControl"), 40}},
                 clips, Commands, ShowLength);
        ASSERT_NE(Commands, nullptr);
        ASSERT_NE(UnlockedTrack<TControlSpurControl>(), nullptr);
        for (TWaveSpurControl* t : Main->findChildren<TWaveSpurControl*>())
            if (t->Address() == 0)
                WaveTrack = t;
        ASSERT_NE(WaveTrack, nullptr);
        Timeline()->SetPositionBereich(0, 20 * Second);
        TProgramHarness::RunFor(200);
        TCommandListAccessGuard access(Commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        for (const int32_t guid : {101, 102, 103}) {
            auto* clip = dynamic_cast<TWaveReferenceCommand*>(Command(guid));
            ASSERT_NE(clip, nullptr);
            ASSERT_EQ(clip->Dauer(), 2 * Second);
            clip->SetFadeIn(4 * Second / 10);
            clip->SetFadeOut(6 * Second / 10);
        }
        CommandsEdited(Commands);
    }
    TWaveReferenceCommand* Clip(int32_t GUID) { return dynamic_cast<TWaveReferenceCommand*>(Command(GUID)); }
    TCustomCommand* Command(int32_t GUID) { return Commands->CommandOfGUID(GUID); }
    // Snapping switched off from the Modes menu: a drag goes where the
    // mouse goes.
    void SnapOff() {
        QAction* snap = Enabled("Action_Modes_SwapSnapMode");
        ASSERT_NE(snap, nullptr);
        if (ShowModelServices().SnapModeChecked())
            snap->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([] { return !ShowModelServices().SnapModeChecked(); }, 5000));
    }
    void SelectOnly(std::initializer_list<int32_t> GUIDs) {
        TCommandListAccessGuard access(Commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        Commands->UnSelectAll();
        const bool multi = Commands->MultiSelect;
        Commands->MultiSelect = true;
        for (const int32_t g : GUIDs)
            Command(g)->SetSelected(true);
        Commands->MultiSelect = multi;
    }
    // The menu entry of Name once the window's update pass has it enabled.
    QAction* Enabled(const char* Name) {
        QAction* a = Entry(Name);
        EXPECT_NE(a, nullptr) << Name;
        EXPECT_TRUE(a && TProgramHarness::RunUntil([&] { return a->isEnabled(); }, 5000)) << Name << " stays disabled";
        return a;
    }
    // The project saved from the menu, read back.
    TSavedProject SaveFromMenu() {
        return test::SaveFromMenuAndRead(Entry("Action_Project_Saveproject"), Harness.Program().MediaManager(),
                                         Project);
    }
    static std::string Text(const std::vector<QStringList>& Commands) {
        QStringList lines;
        for (const QStringList& c : Commands)
            lines << c.join(QLatin1Char(' '));
        return lines.join(QLatin1Char('\n')).toStdString();
    }
    // What the two saves hold is the same, but for the save stamps.
    static void ExpectSameProject(const TSavedProject& Before, const TSavedProject& After) {
        EXPECT_EQ(After.Commands, Before.Commands) << "before:\n"
                                                   << Text(Before.Commands) << "\nafter:\n"
                                                   << Text(After.Commands);
        const auto a = After.SectionsWithoutSaveStamps();
        const auto b = Before.SectionsWithoutSaveStamps();
        for (const auto& [name, lines] : a)
            if (!b.count(name) || b.at(name) != lines)
                ADD_FAILURE() << "section " << name.toStdString() << " after: " << lines.join(QLatin1Char(' ')).toStdString()
                              << " before: " << (b.count(name) ? b.at(name).join(QLatin1Char(' ')).toStdString() : "none");
        for (const auto& [name, lines] : b)
            if (!a.count(name))
                ADD_FAILURE() << "section " << name.toStdString() << " gone";
    }
    // The pixel of Position on the track, in its middle row.
    static QPoint At(TCustomSpurControl* Track, int64_t Position) {
        return QPoint(Track->PositionToPixel(Position, false), Track->height() / 2);
    }
    // The right button pressed on the edge of C at Edge, then the mouse
    // moved to To in Steps steps and let go, each step handed to the track
    // as a mouse move of the running mode is.
    void ScaleByEdge(TCustomSpurControl* Track, TCustomCommand* C, int64_t Edge, int64_t To, int Steps) {
        TPointerHeld held(Track);
        {
            TCommandListAccessGuard access(Commands, true, 10000);
            ASSERT_TRUE(access.Granted());
            Commands->SetActualCommand(C);
        }
        // Pressed just inside the edge.
        const int inside = Edge == C->StartZeit() ? 1 : -1;
        Track->MausPos = At(Track, Edge) + QPoint(inside, 0);
        Track->MausKeys = MausKeys_RightButton;
        Track->MausMoved = false;
        Track->CalcDeltaX_MausToAnkerOffset = INT64_MAX;
        ASSERT_NE(C->CalcCommandMehrSpurModus(Track, ScanAllModi), msmIdle);
        ASSERT_EQ(Track->GetMehrSpurModus(), msmScaleCommand);
        for (int step = 0; step <= Steps; ++step) {
            Track->MausPosOld = Track->MausPos;
            Track->MausPos = At(Track, Edge + (To - Edge) * step / Steps) + QPoint(step == 0 ? 2 * inside : 0, 0);
            Track->MausMoved = true;
            Track->ActualCommandMehrSpurModusVerarbeitung();
        }
        Track->MausKeys = 0;
        Track->SetMehrSpurModus(msmIdle);
        TProgramHarness::RunFor(100);
    }

    // The left button pressed in the middle of C, then the mouse moved by
    // Pixels in Steps steps and let go, each step handed to the track as a
    // mouse move of the running mode is.
    void MoveByMouse(TCustomSpurControl* Track, TCustomCommand* C, int Pixels, int Steps) {
        TPointerHeld held(Track);
        {
            TCommandListAccessGuard access(Commands, true, 10000);
            ASSERT_TRUE(access.Granted());
            Commands->SetActualCommand(C);
        }
        const QPoint from = At(Track, C->StartZeit() + C->Dauer() / 2);
        Track->MausPos = from;
        Track->MausKeys = MausKeys_LeftButton;
        Track->MausMoved = false;
        Track->CalcDeltaX_MausToAnkerOffset = INT64_MAX;
        ASSERT_EQ(C->CalcCommandMehrSpurModus(Track, ScanAllModi), msmMoveCommand);
        ASSERT_EQ(Track->GetMehrSpurModus(), msmMoveCommand);
        const int toward = Pixels < 0 ? -1 : 1;
        for (int step = 0; step <= Steps; ++step) {
            Track->MausPosOld = Track->MausPos;
            Track->MausPos = from + QPoint(step == 0 ? toward : Pixels * step / Steps, 0);
            Track->MausMoved = true;
            Track->ActualCommandMehrSpurModusVerarbeitung();
        }
        Track->MausKeys = 0;
        Track->SetMehrSpurModus(msmIdle);
        TProgramHarness::RunFor(100);
    }

    QString Project;
    TCommandListmanager* Commands = nullptr;
    TControlSpurControl* Track = nullptr;
    TWaveSpurControl* WaveTrack = nullptr;
};

// Clips scaled by an edge with the right button: A and B selected keep
// their proportions (B's gap to A, its length and their fades scale with
// A's length), stop before C, which stays, and at the start of the show; C
// alone lengthened and shortened keeps its fades in proportion. One undo
// gives back the project as saved before each.
TEST_F(TProgramTimelineEditsTest, AScaledSelectionKeepsItsProportionsAndStopsWhereItMust) {
    ASSERT_NO_FATAL_FAILURE(OpenThreeClips(QStringLiteral("timelinescale")));
    ASSERT_NO_FATAL_FAILURE(SnapOff());
    TWaveReferenceCommand* a = Clip(101);
    TWaveReferenceCommand* b = Clip(102);
    TWaveReferenceCommand* c = Clip(103);
    const auto fadesScaledBy = [](const TWaveReferenceCommand* Clip, double Factor) {
        EXPECT_NEAR(double(Clip->FadeIn()), 0.4 * double(Second) * Factor, 2.0);
        EXPECT_NEAR(double(Clip->FadeOut()), 0.6 * double(Second) * Factor, 2.0);
    };
    struct {
        const char* Name;
        std::initializer_list<int32_t> Selection;
        TWaveReferenceCommand* Dragged;
        int64_t Edge;
        int64_t To;
        std::function<void()> Expect;
    } const cases[] = {
        // The end of B dragged from 8 s to 17 s, past the start of C: one
        // factor for both, from A's start, which stays.
        {"the end into the neighbour that stays", {101, 102}, b, 8 * Second, 17 * Second,
         [&] {
             EXPECT_EQ(a->StartZeit(), 2 * Second);
             ASSERT_GT(b->MaxPosition(), 8 * Second) << "the drag scaled nothing";
             EXPECT_LE(b->MaxPosition(), c->StartZeit()) << "B runs into C";
             const double factor = double(a->Dauer()) / double(2 * Second);
             EXPECT_NEAR(double(b->StartZeit() - a->StartZeit()), 2.0 * double(a->Dauer()), 2.0);
             EXPECT_NEAR(double(b->Dauer()), double(a->Dauer()), 2.0);
             fadesScaledBy(a, factor);
             fadesScaledBy(b, factor);
         }},
        // The start of B dragged from 6 s to 1 s: A, before it, moves along
        // and would go 3 s before the start of the show. The drag stops
        // where A reaches 0: A keeps its length, fades and gap to B.
        {"A moved along before the start of the show", {101, 102}, b, 6 * Second, 1 * Second,
         [&] {
             EXPECT_EQ(a->StartZeit(), 0);
             EXPECT_EQ(a->Dauer(), 2 * Second);
             fadesScaledBy(a, 1.0);
             EXPECT_EQ(b->StartZeit(), 4 * Second);
             EXPECT_EQ(b->MaxPosition(), 8 * Second);
             fadesScaledBy(b, 2.0);
         }},
        // C alone, its end dragged from 14 s to 18 s and to 12.5 s.
        {"C three times as long", {103}, c, 14 * Second, 18 * Second,
         [&] {
             EXPECT_EQ(c->StartZeit(), 12 * Second);
             // Where the mouse's pixel puts the end.
             EXPECT_NEAR(double(c->Dauer()), double(6 * Second), double(Second) / 10);
             fadesScaledBy(c, double(c->Dauer()) / double(2 * Second));
         }},
        {"C a quarter as long", {103}, c, 14 * Second, 12 * Second + Second / 2,
         [&] {
             EXPECT_EQ(c->StartZeit(), 12 * Second);
             // Where the mouse's pixel puts the end.
             EXPECT_NEAR(double(c->Dauer()), double(Second / 2), double(Second) / 10);
             fadesScaledBy(c, double(c->Dauer()) / double(2 * Second));
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        SelectOnly(k.Selection);
        const TSavedProject before = SaveFromMenu();
        const size_t steps = Main->ActiveProjekt()->UndoManager()->UndoMenuItems().size();
        ASSERT_NO_FATAL_FAILURE(ScaleByEdge(WaveTrack, k.Dragged, k.Edge, k.To, 6));
        ASSERT_GT(Main->ActiveProjekt()->UndoManager()->UndoMenuItems().size(), steps) << "the scaling left no step";
        EXPECT_GE(a->StartZeit(), 0);
        EXPECT_LE(a->MaxPosition(), b->StartZeit()) << "A runs into B";
        EXPECT_LE(b->MaxPosition(), c->StartZeit()) << "B runs into C";
        k.Expect();

        Enabled("Action_Edit_Undo")->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                return a->StartZeit() == 2 * Second && b->StartZeit() == 6 * Second && b->Dauer() == 2 * Second &&
                       c->Dauer() == 2 * Second;
            },
            5000))
            << "the undo did not give the places back";
        ExpectSameProject(before, SaveFromMenu());
    }
}

// The show plays while C is lengthened by its end and the step undone and
// redone: the clip and its fades are as before the edit after the undo,
// as after it after the redo, and the project saved once the show stopped
// is the one saved before it played.
TEST_F(TProgramTimelineEditsTest, AnEditWhileTheShowPlaysIsUndoneAndRedoneExactly) {
    ASSERT_NO_FATAL_FAILURE(OpenThreeClips(QStringLiteral("timelineplaying")));
    ASSERT_NO_FATAL_FAILURE(SnapOff());
    TWaveReferenceCommand* c = Clip(103);
    SelectOnly({103});
    const TSavedProject before = SaveFromMenu();
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    Enabled("Action_Playback_Start_NoIcon")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000));

    ASSERT_NO_FATAL_FAILURE(ScaleByEdge(WaveTrack, c, 14 * Second, 18 * Second, 6));
    ASSERT_GT(c->Dauer(), 5 * Second) << "the drag scaled nothing";
    const int64_t dauer = c->Dauer();
    const int64_t fadeIn = c->FadeIn();
    const int64_t fadeOut = c->FadeOut();
    EXPECT_GT(fadeOut, 6 * Second / 10);
    ASSERT_EQ(gmm->Status(), msPlaying) << "the edit stopped the show";

    Enabled("Action_Edit_Undo")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return c->Dauer() == 2 * Second; }, 5000));
    EXPECT_EQ(c->StartZeit(), 12 * Second);
    EXPECT_EQ(c->FadeIn(), 4 * Second / 10);
    EXPECT_EQ(c->FadeOut(), 6 * Second / 10);
    Enabled("Action_Edit_Redo")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return c->Dauer() == dauer; }, 5000));
    EXPECT_EQ(c->FadeIn(), fadeIn);
    EXPECT_EQ(c->FadeOut(), fadeOut);
    Enabled("Action_Edit_Undo")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return c->Dauer() == 2 * Second; }, 5000));
    EXPECT_EQ(gmm->Status(), msPlaying);

    Enabled("Action_Playback_Stop_NoIcon")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() != msPlaying; }, 10000));
    ExpectSameProject(before, SaveFromMenu());
}

// With snapping on, B dragged with the left button to a few pixels short
// of A's end lands with its start on A's end exactly, and dragged on to a
// few pixels short of C's start lands with its end on C's start exactly;
// an undo of each gives back the project saved before it.
TEST_F(TProgramTimelineEditsTest, AMovedClipLandsOnTheSnapPointExactly) {
    ASSERT_NO_FATAL_FAILURE(OpenThreeClips(QStringLiteral("timelinesnap")));
    QAction* snap = Enabled("Action_Modes_SwapSnapMode");
    ASSERT_NE(snap, nullptr);
    if (!ShowModelServices().SnapModeChecked())
        snap->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return ShowModelServices().SnapModeChecked(); }, 5000));
    TWaveReferenceCommand* a = Clip(101);
    TWaveReferenceCommand* b = Clip(102);
    TWaveReferenceCommand* c = Clip(103);
    const auto pixel = [&](int64_t Position) { return WaveTrack->PositionToPixel(Position, false); };
    struct {
        const char* Name;
        int Pixels;
        std::function<int64_t()> Landed;
        int64_t On;
    } const cases[] = {
        {"its start onto A's end", pixel(4 * Second) - pixel(6 * Second) + 3, [&] { return b->StartZeit(); },
         4 * Second},
        {"its end onto C's start", pixel(12 * Second) - pixel(8 * Second) - 3, [&] { return b->MaxPosition(); },
         12 * Second},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        SelectOnly({102});
        const TSavedProject before = SaveFromMenu();
        ASSERT_NO_FATAL_FAILURE(MoveByMouse(WaveTrack, b, k.Pixels, 4));
        EXPECT_EQ(k.Landed(), k.On);
        EXPECT_EQ(b->Dauer(), 2 * Second);
        EXPECT_EQ(a->StartZeit(), 2 * Second);
        EXPECT_EQ(c->StartZeit(), 12 * Second);
        Enabled("Action_Edit_Undo")->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return b->StartZeit() == 6 * Second; }, 5000));
        ExpectSameProject(before, SaveFromMenu());
    }
}

// The selection cut from the Edit menu, then the cut undone from the Edit
// menu: the project saves as it saved before the cut.
TEST_F(TProgramTimelineEditsTest, ACutTakenBackByUndoGivesBackWhatWasThere) {
    ASSERT_NO_FATAL_FAILURE(OpenThreeCommands(QStringLiteral("timelinecut")));
    SelectOnly({101, 103});
    const TSavedProject before = SaveFromMenu();
    ASSERT_EQ(before.Commands.size(), 3u);
    Enabled("Action_Edit_Cut")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !Command(101) && !Command(103); }, 5000))
        << "the cut left the commands";
    EXPECT_NE(Command(102), nullptr);
    EXPECT_EQ(SaveFromMenu().Commands.size(), 1u);
    Enabled("Action_Edit_Undo")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Command(101) && Command(103); }, 5000))
        << "the undo did not give the commands back";
    ExpectSameProject(before, SaveFromMenu());
}

// What the program told the operator in message boxes, answered with OK.
QStringList Told;
int TellAndAnswerOK(const QString& Text, const QString&, uint32_t, int) {
    Told << Text;
    return IDOK;
}

// A and C copied from the Edit menu and pasted from it: a click in paste
// mode on the control track pastes them there at the click, with GUIDs of
// their own and their comments, and an undo gives back the project saved
// before the paste; a click on the wave track, which cannot hold control
// commands, pastes nothing and tells so.
TEST_F(TProgramTimelineEditsTest, APasteLandsAtTheClickOnATrackThatHoldsItOrIsRefused) {
    Project = ShowFolder(QStringLiteral("timelinepaste")) + QStringLiteral("/Paste.KTR_Project_Quovanta_Veldt");
    QStringList a = ControlCommand(101, 2, 2);
    a << QStringLiteral("Comment=first cue");
    QStringList c = ControlCommand(103, 12, 2);
    c << QStringLiteral("Comment=last cue");
    OpenShow(Project, {{QStringLiteral("TWaveSpurControl"), 80}, {QStringLiteral("TControlSpurControl"), 60}},
             {a, ControlCommand(102, 6, 2), c}, Commands, ShowLength);
    ASSERT_NE(Commands, nullptr);
    Track = UnlockedTrack<TControlSpurControl>();
    ASSERT_NE(Track, nullptr);
    auto* wave = UnlockedTrack<TWaveSpurControl>();
    ASSERT_NE(wave, nullptr);
    Timeline()->SetPositionBereich(0, 40 * Second);
    ASSERT_NO_FATAL_FAILURE(SnapOff());
    ASSERT_FALSE(MehrSpurControlHost().GridChecked());
    TProgramHarness::RunFor(200);
    SelectOnly({101, 103});
    Enabled("Action_Edit_Copy")->trigger();
    const TMessageBoxHookProc program = GetMessageBoxHook();
    SetMessageBoxHook(&TellAndAnswerOK);
    struct TRestore {
        TMessageBoxHookProc Hook;
        ~TRestore() { SetMessageBoxHook(Hook); }
    } restore{program};
    Told.clear();

    // On the wave track: refused and told.
    const TSavedProject before = SaveFromMenu();
    const size_t steps = Main->ActiveProjekt()->UndoManager()->UndoMenuItems().size();
    Enabled("Action_Edit_Paste")->trigger();
    ASSERT_EQ(Timeline()->SpurBearbeitungsModus(), SBM_PasteClipboard);
    QTest::mouseClick(wave, Qt::LeftButton, Qt::NoModifier, QPoint(wave->PositionToPixel(20 * Second, false),
                                                                   wave->height() / 2));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !Told.isEmpty(); }, 5000)) << "the refusal was not told";
    EXPECT_TRUE(Told.join(QLatin1Char(' ')).contains(QLatin1String("can be placed on this track")))
        << Told.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Main->ActiveProjekt()->UndoManager()->UndoMenuItems().size(), steps) << "a refused paste left a step";
    ExpectSameProject(before, SaveFromMenu());

    // On the control track at 20 s: there, the earliest at the click.
    Told.clear();
    if (Timeline()->SpurBearbeitungsModus() != SBM_PasteClipboard)
        Enabled("Action_Edit_Paste")->trigger();
    ASSERT_EQ(Timeline()->SpurBearbeitungsModus(), SBM_PasteClipboard);
    const int64_t at = Track->PixelToPosition(Track->PositionToPixel(20 * Second, false), false);
    QTest::mouseClick(Track, Qt::LeftButton, Qt::NoModifier,
                      QPoint(Track->PositionToPixel(20 * Second, false), Track->height() / 2));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Commands->SelectedCommandsCount() == 2 &&
                                                         Commands->CommandsCount() == 5; },
                                          5000))
        << "nothing was pasted";
    EXPECT_TRUE(Told.isEmpty()) << Told.join(QLatin1Char(' ')).toStdString();
    std::vector<TCustomCommand*> pasted;
    for (int32_t i = 0; i < Commands->SelectedCommandsCount(); ++i)
        pasted.push_back(Commands->SelectedCommands(i));
    std::sort(pasted.begin(), pasted.end(),
              [](const TCustomCommand* L, const TCustomCommand* R) { return L->StartZeit() < R->StartZeit(); });
    ASSERT_EQ(pasted.size(), 2u);
    for (const TCustomCommand* p : pasted) {
        EXPECT_GT(p->CommandGUID(), 103) << "a pasted command took a GUID of the show";
        EXPECT_EQ(p->Address(), 0);
        EXPECT_EQ(p->Dauer(), Command(101)->Dauer());
    }
    EXPECT_NE(pasted[0]->CommandGUID(), pasted[1]->CommandGUID());
    EXPECT_NEAR(double(pasted[0]->StartZeit()), double(at), double(Second) / 10);
    EXPECT_EQ(pasted[1]->StartZeit() - pasted[0]->StartZeit(), 10 * Second);
    EXPECT_EQ(pasted[0]->GetComment(), QStringLiteral("first cue"));
    EXPECT_EQ(pasted[1]->GetComment(), QStringLiteral("last cue"));
    EXPECT_EQ(Command(101)->StartZeit(), 2 * Second) << "the copied commands moved";
    EXPECT_EQ(Command(103)->StartZeit(), 12 * Second);

    Timeline()->SetSpurBearbeitungsModus(SBM_Normal);
    Enabled("Action_Edit_Undo")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Commands->CommandsCount() == 3; }, 5000))
        << "the undo left the pasted commands";
    ExpectSameProject(before, SaveFromMenu());
}

} // namespace programtimelineedits
} // namespace marlith
