// The control manager on the real media manager (test clock, no worker):
// markers passed while playing, the lookups, the jump-here texts, the
// comment at a position and the HTML list for browsers. The main window and
// the freeze screen are fakes that record what they were asked.

#include "control/Control_Manager.h"
#include "control/RemoteCommandsTestSupport.h"
#include "core/CoreLogCapture.h"
#include "core/Datei_SectionItem.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/MediaManagerFakes.h"
#include "model/ModelFakes.h"

#include <QFile>
#include <QTemporaryDir>

using namespace marlith;
using namespace marlith::test;

namespace ctlmgrtest {

// One second in ticks of 100 ns; 5 * CS is logged as 0:00:05.000. Fractions are written as
// integers, such as 15 * CS / 10 for 1.5 s, so positions compare exactly.
constexpr int64_t CS = 10'000'000;

// Writes each request into Calls in the order it arrives, so a test can check the whole sequence
// of a pass as one list. Pausing and stopping also go on to the base class and really act on the
// media manager. Start, scroll, freeze and remote text are only recorded.
class TRecordingHooks final : public TControlManagerHooks {
public:
    void PausePlaying(TGlobalMediaManager& G) override {
        Calls << QStringLiteral("pause");
        TControlManagerHooks::PausePlaying(G);
    }
    void StopPlaying(TGlobalMediaManager& G) override {
        Calls << QStringLiteral("stop");
        TControlManagerHooks::StopPlaying(G);
    }
    // Nothing is started here: "start=1" or "start=0" in Calls is the only trace of the request.
    void SetStartPlaying(bool Value) override { Calls << QStringLiteral("start=%1").arg(Value); }
    void ScrollTimelineTo(int64_t Position) override { Calls << QStringLiteral("scroll %1").arg(Position); }
    bool GlobalFreezeScreenEnabled() override { return GlobalFreeze; }
    void BeginGlobalFreezeScreen(int32_t Mode, int32_t TimeOut, int32_t Fade, int32_t Enable) override {
        Calls << QStringLiteral("freeze %1 %2 %3 %4").arg(Mode).arg(TimeOut).arg(Fade).arg(Enable);
    }
    bool NETClientIdentified() override { return NetIdentified; }
    // Base and Channel are the position and channel the text is run for. A marker's own text has
    // the marker's position, a jump-here text has -1.
    bool ExecuteRemoteText(const QString& Text, int64_t Base, int32_t Channel) override {
        Calls << QStringLiteral("text %1 %2 %3").arg(Text).arg(Base).arg(Channel);
        // The callback runs after the call is recorded, so the entry is there even if the callback
        // takes the project apart.
        if (OnText)
            OnText(Text);
        return true;
    }
    QStringList Calls;
    // Both switches start off, so a test has to ask for the global freeze or for a network client
    // explicitly.
    bool GlobalFreeze = false;
    bool NetIdentified = false;
    std::function<void(const QString&)> OnText;
};

// Puts a TControlManager on the media manager of the base fixture. Here Manager is that media
// manager, and the command lists are in Commands. A test places markers with Marker, sets the
// transport with Playing and calls ExecControlEventAtPos with the start and end of a stretch of
// the timeline; the outcome is read from Hooks.Calls, the play position and the log.
class ControlManagerOnMedia : public MediaManagerTest {
protected:
    void SetUp() override {
        MediaManagerTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterControlCommandClasses();
        Project.Timeline = &ModelTimeline;
        Commands = std::make_unique<TCommandListmanager>(&Project);
        // Timeline comes from the base fixture and is not ModelTimeline. Its project is pointed at
        // the new command lists first; then the timeline is detached and assigned again, so the
        // assignment takes place with the lists present.
        Timeline.FProjekt.FManager = Commands.get();
        Manager->AssignMehrSpurControl(nullptr);
        AssignTimeline();
        Control = std::make_unique<TControlManager>(Manager.get());
        // The hooks are in place before the control manager is enabled, so nothing can run through
        // the default ones.
        Control->SetHooks(&Hooks);
        Control->SetEnabled(true);
    }
    // Taken down from the top: the control manager works on the media manager and goes first, then
    // the timeline is detached before the command lists behind it are freed. The base fixture ends
    // last because Manager is needed until then.
    void TearDown() override {
        Control.reset();
        Manager->AssignMehrSpurControl(nullptr);
        Commands.reset();
        SetShowModelServices(nullptr);
        MediaManagerTest::TearDown();
    }
    // The marker stays with Commands, so the pointer is dead once Commands is reset or its
    // commands are deleted. The start may be shifted when markers of several channels share a
    // position, so a test that needs an exact position must check StartZeit.
    TControlCommand* Marker(int64_t Start, int32_t Forward = SSE_Idle, const QString& Goto = QString(),
                            int32_t Channel = 0) {
        auto* c = NewCommand<TControlCommand>(Commands.get());
        c->SetAddress(0);
        c->SetChannelNr(Channel);
        c->SetStartZeit(Start);
        c->SetAction_Vorwards(Forward);
        c->SetGotoID_Vorwards(Goto);
        // Sorts the marker into the lists at once, so passes and lookups find it without a further
        // call from the test.
        Commands->UpdateLists(true, true);
        return c;
    }
    // Brings the transport to a known state before a pass, since an earlier pass may have left it
    // paused, stopped or elsewhere. A rate of -1 plays backwards and 0 stands still. Calls is
    // cleared last, so it then holds only what the pass asks for.
    void Playing(int64_t At, double Rate = 1.0) {
        Manager->SetPlayPosition(At);
        Manager->SetStatus(msPlaying);
        Manager->SetPlaybackRate(Rate);
        Hooks.Calls.clear();
    }

    QTemporaryDir Dir;
    TFakeTimeline ModelTimeline;
    TFakeProject Project;
    TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Commands;
    std::unique_ptr<TControlManager> Control;
    // Declared after Control and therefore destroyed before it, while Control keeps a pointer to
    // it; this is why TearDown has to reset Control itself.
    TRecordingHooks Hooks;
};

} // namespace ctlmgrtest

using namespace ctlmgrtest;

TEST_F(ControlManagerOnMedia, ForwardAndBackwardPassesUseTheirOwnActionsAndBoundaries) {
    auto* a = Marker(1 * CS, SSE_ExecRemoteCommand, QStringLiteral(".A"));
    auto* b = Marker(15 * CS / 10, SSE_ExecRemoteCommand, QStringLiteral(".B"));
    auto* c = Marker(2 * CS, SSE_ExecRemoteCommand, QStringLiteral(".C"));
    for (TControlCommand* m : {a, b, c}) {
        m->SetAction_Backwards(SSE_ExecRemoteCommand);
        m->SetGotoID_Backwards(QStringLiteral("back") + m->GotoID_Vorwards());
    }
    TLogMark log;
    Playing(1 * CS);
    // The start of a pass is excluded and its end included: from 1 s to 2 s, .B at 1.5 s and .C at
    // 2 s run, but .A at 1 s does not. Passes that follow each other thus run a marker on their
    // common border once.
    EXPECT_TRUE(Control->ExecControlEventAtPos(1 * CS, 2 * CS));
    EXPECT_EQ(Hooks.Calls, (QStringList{QStringLiteral("text .B 15000000 0"), QStringLiteral("text .C 20000000 0")}));
    EXPECT_TRUE(log.Since().contains(QStringLiteral(" >> Exec remote-command[.B]")));

    Playing(2 * CS, -1.0);
    // Makes sure the negative rate was accepted; otherwise the pass below would be tested as a
    // forward one.
    ASSERT_LT(Manager->GetPlaybackRate(), 0.0);
    // Backwards the borders are the same in the direction of play: the marker at 2 s, where the
    // pass starts, is left out and the one at 1 s is included. Within the pass the texts still run
    // in rising time order, back.A before back.B.
    EXPECT_TRUE(Control->ExecControlEventAtPos(2 * CS, 1 * CS));
    EXPECT_EQ(Hooks.Calls,
              (QStringList{QStringLiteral("text back.A 10000000 0"), QStringLiteral("text back.B 15000000 0")}));
    EXPECT_TRUE(log.Since().contains(QStringLiteral(" << Exec remote-command[back.A]")));

    Playing(1 * CS, 0.0);
    // At rate 0 there is no direction to choose an action by, so the pass reports false and runs
    // nothing.
    EXPECT_FALSE(Control->ExecControlEventAtPos(1 * CS, 2 * CS));
    EXPECT_TRUE(Hooks.Calls.isEmpty());
}

TEST_F(ControlManagerOnMedia, TheFirstTransportMoveWinsAndAFreezeSilencesTheRestOfThePass) {
    auto* pause = Marker(2 * CS, SSE_Pause);
    auto* go = Marker(3 * CS, SSE_GotoIDAndStart, QStringLiteral("9"));
    // The target exists, so the goto could be carried out; that the position stays at 2 s shows it
    // was dropped because the pause came first.
    Marker(10 * CS)->SetID(QStringLiteral("9"));
    pause->SetFreezeScreenEnabledMode(fsemAuto);
    go->SetFreezeScreenEnabledMode(fsemAuto);
    go->SetOnContinue_WaitForReady(true);
    Playing(1 * CS);
    EXPECT_TRUE(Control->ExecControlEventAtPos(1 * CS, 4 * CS));
    // The last number is the enable mode, 1 for fsemAuto and 2 for fsemON. The -1 values are the
    // unset time-out and fade, passed on as they are. Here the freeze follows the pause, while
    // with ON below it comes before it.
    EXPECT_EQ(Hooks.Calls, (QStringList{QStringLiteral("pause"), QStringLiteral("start=0"),
                                        QStringLiteral("freeze 0 -1 -1 1")}));
    // The show is held at the marker itself, neither at the start of the pass, 1 s, nor at its
    // end, 4 s.
    EXPECT_EQ(Manager->GetPlayPosition(), 2 * CS);
    EXPECT_TRUE(Manager->OnContinue_WaitForReady()) << "the later marker still gives its options";

    // After a freeze no later marker of the pass acts; ON freezes a pause too.
    auto* on = Marker(5 * CS, SSE_Pause);
    on->SetFreezeScreenEnabledMode(fsemON);
    Marker(6 * CS, SSE_Stop);
    Playing(4 * CS);
    EXPECT_TRUE(Control->ExecControlEventAtPos(4 * CS, 7 * CS));
    EXPECT_EQ(Hooks.Calls, (QStringList{QStringLiteral("freeze 0 -1 -1 2"), QStringLiteral("pause"),
                                        QStringLiteral("start=0")}));

    // Global freeze off: the automatic-if-global mode never freezes.
    auto* global = Marker(8 * CS, SSE_GotoZeroAndStart);
    global->SetFreezeScreenEnabledMode(fsemAutoIfGlobal);
    Playing(7 * CS);
    // Each pass in this test starts at or after the end of the one before, so the earlier markers
    // cannot act again.
    EXPECT_TRUE(Control->ExecControlEventAtPos(7 * CS, 9 * CS));
    EXPECT_EQ(Hooks.Calls, (QStringList{QStringLiteral("stop"), QStringLiteral("scroll 0"),
                                        QStringLiteral("start=1")}));
    EXPECT_EQ(Manager->GetPlayPosition(), 0);
}

TEST_F(ControlManagerOnMedia, TextsRunBeforeALaterStopAndContinuePlaybackSkipsOneMarker) {
    Marker(2 * CS, SSE_ExecRemoteCommand, QStringLiteral(".X"));
    Marker(3 * CS, SSE_Stop);
    Playing(1 * CS);
    EXPECT_TRUE(Control->ExecControlEventAtPos(1 * CS, 4 * CS));
    // The text at 2 s has run by the time the stop at 3 s takes effect, and the show then rests at
    // 3 s.
    EXPECT_EQ(Hooks.Calls, (QStringList{QStringLiteral("text .X 20000000 0"), QStringLiteral("stop"),
                                        QStringLiteral("start=0")}));
    EXPECT_EQ(Manager->GetPlayPosition(), 3 * CS);

    Marker(5 * CS, SSE_Stop);
    Marker(6 * CS, SSE_Stop);
    // Used up by the next marker passed: from 4 s to 5.5 s the stop at 5 s is skipped and the flag
    // goes back to false, so the stop at 6 s works in the following pass.
    Control->SetIgnoreActionNextRun(true);
    TLogMark log;
    Playing(4 * CS);
    Control->ExecControlEventAtPos(4 * CS, 55 * CS / 10);
    EXPECT_TRUE(Hooks.Calls.isEmpty());
    EXPECT_FALSE(Control->IgnoreActionNextRun());
    // The skipped marker is still logged with its position, but without the ">>" part that names
    // an executed action.
    EXPECT_TRUE(log.Since().contains(QStringLiteral("Exec control-command[0:00:05.000, Address=0, Channel=0]:")));
    EXPECT_FALSE(log.Since().contains(QStringLiteral("]: >>")));
    EXPECT_TRUE(Control->ExecControlEventAtPos(55 * CS / 10, 65 * CS / 10));
    EXPECT_EQ(Manager->GetPlayPosition(), 6 * CS);

    // Nothing on a client that follows its show-network server.
    Hooks.NetIdentified = true;
    Marker(8 * CS, SSE_Stop);
    Playing(7 * CS);
    // The stop at 8 s lies inside the pass and would act otherwise; the false result shows that
    // the pass was refused as a whole.
    EXPECT_FALSE(Control->ExecControlEventAtPos(7 * CS, 9 * CS));
    EXPECT_TRUE(Hooks.Calls.isEmpty());
}

// Markers at one position run in their channels' order whichever channel
// holds the pause or stop: the show is held at that position, so a text of a
// later channel there would never be passed again. A goto leaves the
// position, and a later marker beyond the held one waits for the next pass.
TEST_F(ControlManagerOnMedia, TextsAtThePositionAPauseOrStopHoldsStillRun) {
    struct Case {
        int32_t Action;
        QStringList Calls;
        // Where the show must rest after the pass: the marker's own 5 s for pause and stop, 0 for
        // the goto.
        int64_t HeldAt;
    };
    const Case cases[] = {
        {SSE_Pause,
         {QStringLiteral("text .A 50000000 0"), QStringLiteral("pause"), QStringLiteral("start=0"),
          QStringLiteral("text .C 50000000 2"), QStringLiteral("text .D 50000000 3")},
         5 * CS},
        {SSE_Stop,
         {QStringLiteral("text .A 50000000 0"), QStringLiteral("stop"), QStringLiteral("start=0"),
          QStringLiteral("text .C 50000000 2"), QStringLiteral("text .D 50000000 3")},
         5 * CS},
        {SSE_GotoZeroAndStop,
         {QStringLiteral("text .A 50000000 0"), QStringLiteral("stop"), QStringLiteral("scroll 0"),
          QStringLiteral("start=0")},
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Action);
        // Each case builds its own markers, so those of the case before must go first or they
        // would run too.
        Commands->DeleteAllCommands(true);
        // Channels 0 and 2 have a marker before: the timeline keeps markers
        // of one position apart only where their places in their channels
        // match, and these four stay at 5 s exactly.
        Marker(1 * CS, SSE_Idle, QString(), 0);
        Marker(1 * CS, SSE_Idle, QString(), 2);
        // The acting marker is in channel 1, with a text before it in channel 0 and two after it
        // in channels 2 and 3, so both sides of it are checked. A braced list is evaluated from
        // left to right, so the markers are created in channel order.
        const std::vector<TControlCommand*> atFive{
            Marker(5 * CS, SSE_ExecRemoteCommand, QStringLiteral(".A"), 0), Marker(5 * CS, k.Action, QString(), 1),
            Marker(5 * CS, SSE_ExecRemoteCommand, QStringLiteral(".C"), 2),
            Marker(5 * CS, SSE_ExecRemoteCommand, QStringLiteral(".D"), 3)};
        // Without this a freeze could start and silence the texts that follow, which would hide
        // what is tested here.
        atFive[1]->SetFreezeScreenEnabledMode(fsemOFF);
        Marker(6 * CS, SSE_ExecRemoteCommand, QStringLiteral(".E"), 0);
        for (TControlCommand* m : atFive)
            ASSERT_EQ(m->StartZeit(), 5 * CS) << "channel " << m->ChannelNr();
        Playing(4 * CS);
        EXPECT_TRUE(Control->ExecControlEventAtPos(4 * CS, 7 * CS));
        // For pause and stop .C and .D follow the transport calls, while .E at 6 s is missing
        // because it lies beyond the held position. After the goto to zero none of the three runs.
        EXPECT_EQ(Hooks.Calls, k.Calls);
        EXPECT_EQ(Manager->GetPlayPosition(), k.HeldAt);
        if (k.HeldAt != 5 * CS)
            continue;
        // Played on from the held position: only the marker beyond it.
        Playing(5 * CS);
        // The start of the pass is excluded, so the four markers at 5 s do not run a second time
        // and only .E is left.
        EXPECT_TRUE(Control->ExecControlEventAtPos(5 * CS, 7 * CS));
        EXPECT_EQ(Hooks.Calls, QStringList{QStringLiteral("text .E 60000000 0")});
    }
}

// A marker's goto lands on the target marker: its jump-here text runs when
// the show pauses or plays on there, not when it stays stopped.
TEST_F(ControlManagerOnMedia, AGotoMarkersTargetRunsItsJumpHereTextUnlessTheShowStops) {
    struct Case {
        int32_t Action;
        // The jump-here text has base -1 and channel 0 and comes after the transport calls, so the
        // show has already moved when it runs.
        QStringList Calls;
    };
    const Case cases[] = {
        {SSE_GotoIDAndPause, {QStringLiteral("pause"), QStringLiteral("start=0"), QStringLiteral("text .J -1 0")}},
        {SSE_GotoIDAndStart, {QStringLiteral("stop"), QStringLiteral("start=1"), QStringLiteral("text .J -1 0")}},
        {SSE_GotoIDAndStop, {QStringLiteral("stop"), QStringLiteral("start=0")}},
    };
    auto* go = Marker(2 * CS, SSE_GotoIDAndStart, QStringLiteral("9"));
    // Keeps freeze requests out of Calls, so the lists hold transport calls and texts only.
    go->SetFreezeScreenEnabledMode(fsemOFF);
    auto* target = Marker(10 * CS);
    target->SetID(QStringLiteral("9"));
    target->SetOnJumpHereExecuteCommand(QStringLiteral(".J"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Action);
        go->SetAction_Vorwards(k.Action);
        // Every round leaves the show at 10 s, so it has to be set back to 1 s to pass the goto
        // marker at 2 s again.
        Playing(1 * CS);
        EXPECT_TRUE(Control->ExecControlEventAtPos(1 * CS, 3 * CS));
        EXPECT_EQ(Hooks.Calls, k.Calls);
        // The stop case reaches the target as well; only the text is left out.
        EXPECT_EQ(Manager->GetPlayPosition(), 10 * CS);
    }
}

// The log line of a passed marker names what it did, a goto to an ID that
// no marker has included (the show plays on).
TEST_F(ControlManagerOnMedia, TheLogLineOfAPassedMarkerNamesItsAction) {
    struct Case {
        int32_t Action;
        const char* Goto;
        const char* Logged;
        // False only for the unknown ID: nothing is asked of the hooks, although the pass still
        // returns true because a marker was passed.
        bool Moved;
    };
    const Case cases[] = {
        {SSE_Pause, "", " >> Pause", true},
        {SSE_Stop, "", " >> Stop", true},
        {SSE_GotoZeroAndPause, "", " >> Goto zero and pause", true},
        {SSE_GotoZeroAndStop, "", " >> Goto zero and stop", true},
        {SSE_GotoZeroAndStart, "", " >> Goto zero and start", true},
        {SSE_GotoIDAndStop, "9", " >> Goto ID[9] and stop", true},
        {SSE_GotoIDAndStart, "nowhere", " >> Goto ID[nowhere]: no marker has this ID", false},
    };
    auto* m = Marker(2 * CS);
    m->SetFreezeScreenEnabledMode(fsemOFF);
    Marker(10 * CS)->SetID(QStringLiteral("9"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Logged);
        m->SetAction_Vorwards(k.Action);
        m->SetGotoID_Vorwards(QLatin1String(k.Goto));
        Playing(1 * CS);
        // A new mark for each case, so a line logged by an earlier case cannot satisfy this one.
        TLogMark log;
        EXPECT_TRUE(Control->ExecControlEventAtPos(1 * CS, 3 * CS));
        EXPECT_TRUE(log.Since().contains(QLatin1String(k.Logged))) << log.Since().toStdString();
        // Calls must be empty exactly when the case does not move the show. This holds because the
        // freeze is off and no case runs a text, so only transport calls can be recorded.
        EXPECT_EQ(Hooks.Calls.isEmpty(), !k.Moved) << Hooks.Calls.join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(ControlManagerOnMedia, ATextThatClosesTheProjectEndsThePass) {
    Marker(2 * CS, SSE_ExecRemoteCommand, QStringLiteral(".CLOSEPROJECT_ACTIVE"));
    Marker(3 * CS, SSE_Stop);
    // Frees the command lists in the middle of the pass, as closing the project from a marker's
    // text does. The timeline is detached first because it refers to the lists. Once the text
    // returns, the pass must not touch a marker or list again, so the stop at 3 s never reaches
    // the hooks.
    Hooks.OnText = [this](const QString&) {
        Manager->AssignMehrSpurControl(nullptr);
        Commands.reset();
    };
    Playing(1 * CS);
    EXPECT_TRUE(Control->ExecControlEventAtPos(1 * CS, 4 * CS));
    EXPECT_EQ(Hooks.Calls, QStringList{QStringLiteral("text .CLOSEPROJECT_ACTIVE 20000000 0")});
}

TEST_F(ControlManagerOnMedia, LookupsByIDNumberAndNeighbour) {
    Marker(10 * CS)->SetID(QStringLiteral("5"));
    Marker(20 * CS)->SetID(QStringLiteral("7"));
    Marker(30 * CS)->SetID(QStringLiteral("5"));
    Marker(40 * CS)->SetID(QStringLiteral("8"));
    Marker(50 * CS)->SetID(QStringLiteral("word"));

    Manager->SetPlayPosition(25 * CS);
    // The ID 5 exists at 10 s and 30 s, and the one nearer to the play position wins: from 25 s
    // the distances are 15 s and 5 s, so 30 s is found. From 20 s both are 10 s away.
    EXPECT_EQ(Control->PositionOfCommandWithID(QStringLiteral("5")), 30 * CS);
    Manager->SetPlayPosition(20 * CS);
    EXPECT_EQ(Control->PositionOfCommandWithID(QStringLiteral("5")), 10 * CS) << "a tie takes the lower index";
    EXPECT_TRUE(Control->LastPositionFound());
    // An unknown ID gives back the current play position, which looks like a valid result; only
    // LastPositionFound tells the two apart.
    EXPECT_EQ(Control->PositionOfCommandWithID(QStringLiteral("nope")), 20 * CS);
    EXPECT_FALSE(Control->LastPositionFound());

    // Goes by the number in the ID and not by time: at 20 s the ID is 7, and the next number, 8,
    // is at 40 s, past the marker with ID 5 at 30 s.
    EXPECT_EQ(Control->GetNextPositionByID(20 * CS), 40 * CS);
    EXPECT_EQ(Control->GetNextPositionByID(55 * CS), 55 * CS) << "a word is no number";
    EXPECT_FALSE(Control->LastPositionFound());
    // Going back from 55 s, the word at 50 s is passed over, 8 at 40 s counts as the current
    // number, and the lower number 7 is at 20 s.
    EXPECT_EQ(Control->GetPrevPositionByID(55 * CS), 20 * CS) << "words are skipped backwards";

    struct Case {
        int64_t From;
        bool Next;
        int64_t Expected;
        bool Found;
    };
    // A marker exactly at the starting point is not its own neighbour: back from 30 s gives 20 s,
    // but from 35 s it gives 30 s. Where no neighbour exists, before the first or after the last
    // marker, the starting point comes back and LastPositionFound is false.
    for (const Case& k : std::vector<Case>{{5 * CS, true, 10 * CS, true},
                                           {50 * CS, true, 50 * CS, false},
                                           {25 * CS, true, 30 * CS, true},
                                           {30 * CS, false, 20 * CS, true},
                                           {35 * CS, false, 30 * CS, true},
                                           {10 * CS, false, 10 * CS, false}}) {
        const int64_t r = k.Next ? Control->GetNextPosition(k.From, 0) : Control->GetPrevPosition(k.From, 0);
        EXPECT_EQ(r, k.Expected) << k.From << (k.Next ? " next" : " prev");
        EXPECT_EQ(Control->LastPositionFound(), k.Found) << k.From;
    }
    // A number beyond the end is taken as the last marker, at 50 s.
    EXPECT_EQ(Control->PositionOfCommandNo(99), 50 * CS);
    // The index counts from 0 and names the last marker at or before the position: at 35 s that is
    // the one at 30 s, index 2.
    EXPECT_EQ(Control->GetControlCommandsIndex(35 * CS), 2);
}

TEST_F(ControlManagerOnMedia, AGotosJumpHereTextRunsAfterTheCurrentText) {
    SetGlobalMediaManager(Manager.get());
    auto R = std::make_unique<TZRL_RemoteCommands_Manager>();
    BindRemoteCommands_ControlManager(*R, Control.get());
    // Without hooks of its own the control manager uses its default ones, so the jump-here text
    // really goes to the remote command manager and not into Calls.
    Control->SetHooks(nullptr);
    QStringList order;
    // Takes the place of the normal volume handler and only notes the texts, so the order in which
    // they ran can be read afterwards.
    ASSERT_TRUE(R->SetCommandHandler(QStringLiteral(".VOLUME_SET="), [&](TZRL_RemoteCommand_CustomCommand&, const QString& T) {
        order << T;
        return true;
    }));
    auto* m = Marker(20 * CS);
    m->SetID(QStringLiteral("5"));
    m->SetOnJumpHereExecuteCommand(QStringLiteral(".VOLUME_SET=50"));
    m->SetOnGotoFrom_SyncToVideoEnd(true);
    Manager->SetStatus(msPaused);
    EXPECT_TRUE(R->ExecuteCommand(QStringLiteral(".GOTO_CONTROLCOMMAND_ID=5 .VOLUME_SET=10"),
                                  TRemoteCommandOrigin::LocalUI));
    R->ExecuteQueuedCommands();
    // The goto stands first in the line, yet the marker's text comes last: it is queued while the
    // line is being worked through, so the 10 of the line runs before the 50 of the marker.
    EXPECT_EQ(order, (QStringList{QStringLiteral(".VOLUME_SET=10"), QStringLiteral(".VOLUME_SET=50")}));
    EXPECT_EQ(Manager->GetPlayPosition(), 20 * CS);
    EXPECT_TRUE(Manager->OnGotoFrom_SyncToVideoEnd());
    // The commands are unbound from Control before R is destroyed, and the global pointer is
    // cleared before the fixture frees the media manager it points to.
    BindRemoteCommands_ControlManager(*R, nullptr);
    R.reset();
    SetGlobalMediaManager(nullptr);
}

TEST_F(ControlManagerOnMedia, TheCommentAtAPositionIsEditedAsOneUndoStep) {
    Marker(10 * CS)->SetComment(QStringLiteral("old"));
    // The comment belongs to the last marker at or before the position, so 15 s finds the one at
    // 10 s and 5 s, before the first marker, gives an empty text.
    EXPECT_EQ(Control->GetCommentAtPos(15 * CS), QStringLiteral("old"));
    EXPECT_TRUE(Control->GetCommentAtPos(5 * CS).isEmpty());
    Control->SetCommentAtPos(15 * CS, QStringLiteral("new"));
    // Writing at 15 s changes the marker at 10 s and does not create a new one.
    EXPECT_EQ(Control->GetCommentAtPos(10 * CS), QStringLiteral("new"));
    // One entry before and one after the change, with the same text, make up a single undo step.
    EXPECT_EQ(Project.UndoSteps, (QStringList{QStringLiteral("before: Control manager changed comment of control-command"),
                                              QStringLiteral("after: Control manager changed comment of control-command")}));
}

TEST_F(ControlManagerOnMedia, TheHTMLListEscapesEveryTextAndMatchesItsGoldenFile) {
    // A project without markers still gives the enclosing element, so a reader of the list always
    // finds it.
    EXPECT_EQ(Control->GetControlCommandsStringList(), QStringLiteral("<ControlCommandsList></ControlCommandsList>"));
    // Every free text of this marker holds characters that mean something in HTML: the goto ID,
    // comment, ID, web command and jump-here text. A field that skips the escaping therefore
    // changes the output.
    auto* a = Marker(1 * CS, SSE_GotoIDAndPause, QStringLiteral("<b>&"));
    a->SetComment(QStringLiteral("Fade \"in\" & <out>"));
    a->SetID(QStringLiteral("a<1>"));
    a->SetWebClientCommand(QStringLiteral("say \"hi\""));
    a->SetOnJumpHereExecuteCommand(QStringLiteral(".X=<1>"));
    a->SetIDColor(0x000000FF);
    auto* b = Marker(2 * CS, SSE_Stop, QString(), 1);
    b->SetOnGotoFrom_SyncToVideoEnd(true);
    b->SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(4);
    b->SetOnContinue_SyncToVideoEnd(true);
    const QString list = Control->GetControlCommandsStringList();
    QFile golden(QStringLiteral(MARLITH_FIXTURES_DIR "/control/ControlCommandsList.html"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    // Only the golden text is trimmed, which allows a line break at the end of the file; the
    // generated list must match without one.
    EXPECT_EQ(list, QString::fromUtf8(golden.readAll()).trimmed());
    // Does not depend on the golden file, so raw markup is still caught if that file was renewed
    // from a wrong output.
    EXPECT_FALSE(list.contains(QStringLiteral("<b>")));
}

TEST_F(ControlManagerOnMedia, MarkerTextsRunAsTextsOfTheShowWithTheMarkersBase) {
    Initialize_ZRL_RemoteCommands_Manager();
    TZRL_RemoteCommands_Manager* R = RemoteCommands_Manager();
    ASSERT_NE(R, nullptr);
    QStringList seen;
    ASSERT_TRUE(R->SetCommandHandler(QStringLiteral(".VOLUME_SET="), [&](TZRL_RemoteCommand_CustomCommand&,
                                                                          const QString& T) {
        // The base position and channel are read inside the handler because they apply only while
        // the marker's text runs; after the pass they are back at -1 and 0.
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(T, RemoteCommandOriginName(R->CurrentOrigin()))
                    .arg(R->BasePlayPositionForNextExecute)
                    .arg(R->BaseChannelNr);
        return true;
    }));
    Control->SetHooks(nullptr);
    // Channel 3 and 2 s are not the resting values, so the handler can see 20000000 and 3 only if
    // the marker passed them on.
    Marker(2 * CS, SSE_ExecRemoteCommand, QStringLiteral(".VOLUME_SET=20"), 3);
    Playing(1 * CS);
    EXPECT_TRUE(Control->ExecControlEventAtPos(1 * CS, 3 * CS));
    EXPECT_EQ(seen, QStringList{QStringLiteral(".VOLUME_SET=20 ControlTrack 20000000 3")});
    EXPECT_EQ(R->BasePlayPositionForNextExecute, -1);
    EXPECT_EQ(R->BaseChannelNr, 0);
    // The handler holds references to local variables of this test, so the global manager has to
    // go before they do.
    Finalize_ZRL_RemoteCommands_Manager();
}
