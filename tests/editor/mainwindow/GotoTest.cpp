// The goto actions on a fake control track and media manager.

#include "control/ZRL_RemoteCommands_Targets.h"
#include "editor/forms/mainwindow/MainActions_Goto.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace marlith;

namespace {

// Control commands by start position with their IDs and jump-here texts.
class TFakeControlTrack final : public TRemoteCommandsControlManager {
public:
    struct TCommand {
        QString ID;
        QString OnJumpHere;
    };
    std::map<int64_t, TCommand> Commands;
    // Looks strictly after From, so a command exactly at the locator is not its own next one. With
    // none left it returns From and marks the search as failed.
    int64_t GetNextPosition(int64_t From, int32_t) override {
        auto it = Commands.upper_bound(From);
        return Found(it == Commands.end() ? std::nullopt : std::optional(it->first), From);
    }
    // Steps back from the first command after From, so one exactly at From counts as the previous:
    // 900 gives 900 and 600 gives 500. Before 100 there is nothing to step back to, and From comes
    // back as not found.
    int64_t GetPrevPosition(int64_t From, int32_t) override {
        auto it = Commands.upper_bound(From);
        if (it == Commands.begin())
            return Found(std::nullopt, From);
        return Found(std::prev(it)->first, From);
    }
    int64_t GetNextPositionByID(int64_t From) override { return From; }
    int64_t GetPrevPositionByID(int64_t From) override { return From; }
    int64_t PositionOfCommandNo(int32_t) override { return 0; }
    // The map is keyed by position, so an ID has to be searched one by one, and the earliest
    // command wins if two share it. A miss returns 0, which is also a valid position, so
    // LastPositionFound has to be asked to tell them apart.
    int64_t PositionOfCommandWithID(const QString& ID) override {
        for (const auto& [pos, c] : Commands)
            if (c.ID == ID)
                return Found(pos, 0);
        return Found(std::nullopt, 0);
    }
    bool LastPositionFound() const override { return FFound; }
    // Checks that the position exists before indexing, because operator[] on a map would insert an
    // empty command there and later searches would find it.
    QString LastCommandFound_OnJumpHere() override {
        return FFound && Commands.count(FLast) ? Commands[FLast].OnJumpHere : QString();
    }

private:
    // Remembers the outcome for the two queries above, which always speak of the latest search
    // that came through here. The fixed-answer lookups bypass it and leave the old outcome
    // standing.
    int64_t Found(std::optional<int64_t> P, int64_t Else) {
        FFound = P.has_value();
        FLast = P.value_or(Else);
        return FLast;
    }
    bool FFound = false;
    int64_t FLast = 0;
};

struct TGotoRig {
    TGotoRig() {
        auto& h = G.Hooks;
        h.ProjectOpen = [] { return true; };
        h.AreaStart = [this] { return AreaStart; };
        h.AreaStop = [this] { return AreaStop; };
        h.PlayPosition = [this] { return Position; };
        h.SetPlayPosition = [this](int64_t P) {
            Position = P;
            ++Jumps;
        };
        h.CheckForFreezeScreen = [this] { ++Freezes; };
        // Returning true means the jump was taken over and the caller must not move the locator
        // itself; the target is kept in Deferred. False lets the jump go ahead at once.
        h.DeferJumpToVideoEnd = [this](int64_t D) {
            if (!LoopVideoRunning)
                return false;
            Deferred = D;
            return true;
        };
        h.ControlManager = [this] { return &Track; };
        h.RunRemoteText = [this](const QString& T) { Ran += T; };
        h.ParameterString = [this] { return Param; };
        h.SetParameterString = [this](const QString& S) { Param = S; };
        // The IDs do not follow the order of the positions, so a lookup that mixed up ID and index
        // would land elsewhere. Only the command at 500 has a text to run.
        Track.Commands = {{100, {"7", ""}}, {500, {"12", "Play"}}, {900, {"3", ""}}};
    }
    TMainGoto G;
    TFakeControlTrack Track;
    int64_t AreaStart = 0, AreaStop = 0, Position = 0;
    int Jumps = 0, Freezes = 0;
    bool LoopVideoRunning = false;
    std::optional<int64_t> Deferred;
    QString Param, Ran;
};

} // namespace

// The digits are joined as text, so 1 and 2 make ID 12 and lead to 500, where the command's own
// text is run as well. ID 44 belongs to no command: the locator stays and Jumps remains 1, yet the
// typed text is cleared so that the next ID starts afresh.
TEST(GotoTest, TypedIDJumpsToItsCommandAndIsClearedEitherWay) {
    TGotoRig r;
    r.G.AddIDDigit(1);
    r.G.AddIDDigit(2);
    EXPECT_EQ(r.Param, QStringLiteral("12"));
    r.G.GotoID();
    EXPECT_EQ(r.Position, 500);
    EXPECT_EQ(r.Freezes, 1);
    EXPECT_EQ(r.Ran, QStringLiteral("Play"));
    EXPECT_TRUE(r.Param.isEmpty());

    r.G.AddIDDigit(4);
    r.G.AddIDDigit(4);
    r.G.GotoID();
    EXPECT_EQ(r.Position, 500);
    EXPECT_EQ(r.Jumps, 1);
    EXPECT_TRUE(r.Param.isEmpty());
}

// With start and end both 0 there is no area, and neither action moves. Freezes then reaches 2 for
// the two real jumps, so a refused one does not ask for the freeze screen.
TEST(GotoTest, AreaAndControlCommandJumpsNeedSomewhereToGo) {
    TGotoRig r;
    r.Position = 300;
    r.G.GotoAreaStart();
    r.G.GotoAreaEnd();
    EXPECT_EQ(r.Jumps, 0);
    r.AreaStart = 200;
    r.AreaStop = 800;
    r.G.GotoAreaEnd();
    EXPECT_EQ(r.Position, 800);
    r.G.GotoAreaStart();
    EXPECT_EQ(r.Position, 200);
    EXPECT_EQ(r.Freezes, 2);

    // Stands on the last command, so there is no next one and the locator has to stay.
    r.Position = 900;
    r.G.GotoNextControlCommand();
    EXPECT_EQ(r.Position, 900);
    r.G.GotoPrevControlCommand();
    EXPECT_EQ(r.Position, 900); // the current command is where the locator stands
    r.Position = 600;
    r.G.GotoPrevControlCommand();
    EXPECT_EQ(r.Position, 500);
    r.G.GotoNextControlCommand();
    EXPECT_EQ(r.Position, 900);
    r.G.Goto0();
    EXPECT_EQ(r.Position, 0);
}

// While the loop video runs, only the target is worked out, here 100 as the first command after 0.
// Neither the move nor the freeze check happens yet.
TEST(GotoTest, AJumpWaitsForTheLoopVideoAndAFreeCameraKeepsTheKeys) {
    TGotoRig r;
    r.LoopVideoRunning = true;
    r.G.GotoNextControlCommand();
    EXPECT_EQ(r.Deferred, 100);
    EXPECT_EQ(r.Position, 0);
    EXPECT_EQ(r.Freezes, 0);

    r.LoopVideoRunning = false;
    // All three hooks together block the jump: free camera, left button down and this action's own
    // shortcut held. Letting go of the button alone is enough for the same call to jump to 100.
    r.G.Hooks.FreeCameraMode = [] { return true; };
    r.G.Hooks.LeftButtonDown = [] { return true; };
    r.G.Hooks.ShortcutHeld = [](const QString& N) { return N == QStringLiteral("Action_Goto_NextControlCommand"); };
    r.G.GotoNextControlCommand();
    EXPECT_EQ(r.Position, 0);
    r.G.Hooks.LeftButtonDown = [] { return false; };
    r.G.GotoNextControlCommand();
    EXPECT_EQ(r.Position, 100);
}
