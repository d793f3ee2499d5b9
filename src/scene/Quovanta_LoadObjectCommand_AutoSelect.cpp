// The load-object command's hint text and its auto-select ("ASC" in the
// log): when the operator drags a load command's start, end or whole, the
// fade, parameter and shader commands under it on its object track, their
// groups and the load commands those pull along are collected into the
// command-list manager's commands in progress, which the manager's drag then
// moves or scales.

#include "scene/Quovanta_LoadObjectCommand.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/CommandList_Manager_Containers.h"
#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_ImageCache.h"
#include "scene/Quovanta_Manager.h"

#include <exception>
#include <set>
#include <utility>

namespace marlith {

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Half a millisecond: how far a command may reach past a load command and
// still belong to it.
constexpr int64_t ASCTolerance = 5000;
// Added to the program clock at the start of a run. Executer compares the clock with it on entry,
// so a track scan already under way is finished before the limit takes effect.
constexpr int64_t ASCTimeOutMS = 10000;
constexpr int VK_SHIFT_KEY = 0x10;
constexpr int VK_ESCAPE_KEY = 0x1B;

using TTrackKey = std::pair<TSpurControlClass, int32_t>;

// One auto-select run at a time, for the whole program.
struct TAutoSelectState {
    // The dragged edge of the whole run. BuildCommandsInProgressList folds scaling and fade-area
    // modes into start, end or whole; msmIdle means nothing is collected.
    TMehrSpurmodus Mode = msmIdle;
    int64_t StartTime = 0;
    int64_t Deadline = 0;
    // The run ran out of time: it searches no further.
    bool DeadlineExpired = false;
    // The time-out box is shown once the run let go of the command lists.
    bool TimeOutBoxPending = false;
    // Tracks the run may touch, as pairs of control class and address. Filled before the first
    // command is visited and emptied afterwards; Allowed refuses everything while it is empty.
    std::set<TTrackKey> AllowedTracks;
    bool Continue = true;
    // GroupMode is off in single mode and keeps the search on the load command's own track.
    // FreeMode is off while Shift is held and keeps load commands from being pulled in through
    // groups.
    bool GroupMode = true;
    bool FreeMode = true;
    // The Prev fields hold the inputs of the last completed update. UpdateCommandsInProgressList
    // compares against them, so that idle calls with unchanged input do not rebuild the list.
    bool PrevSingleMode = false;
    TMehrSpurmodus PrevMode = msmIdle;
    bool PrevGroupMode = true;
    bool PrevFreeMode = true;
    // Lets the next update pass the unchanged-input test. It stays set until an update runs
    // through to its end.
    bool ForceRebuild = false;
    // Blocks a nested UpdateCommandsInProgressList while one is running, since both would work on
    // this one shared state.
    bool InUpdate = false;
    // Read for the address in ExamineTrackFor's error log, so that an error deep in the recursion
    // is logged under the command that started the run.
    TQuovantaObjectLoadObjectCommand* Base = nullptr;
    // The kind the executer examines with.
    TMehrSpurmodus Kind = msmIdle;
};
TAutoSelectState ASC;

// Bit 0x8000 is the "down right now" bit of the key state; the other bits are masked out so that
// an earlier press does not count.
bool ShiftHeld() { return (GetAsyncKeyStateIfActive(VK_SHIFT_KEY) & 0x8000) != 0; }

// False for good once Escape was seen during the run.
bool ContinueTest() {
    // Takes any non-zero key state, not just the bit ShiftHeld tests. The result is latched in
    // ASC.Continue, so the loops and recursion levels that ask later stop too, even after the key
    // is released.
    if (ASC.Continue && GetAsyncKeyStateIfActive(VK_ESCAPE_KEY) != 0)
        ASC.Continue = false;
    return ASC.Continue;
}

// The class belongs to the key because tracks of different kinds may carry the same address
// number.
TTrackKey KeyOf(const TCustomCommand* C) { return {C->SpurControlClass(), C->Address()}; }
bool Allowed(const TCustomCommand* C) { return ASC.AllowedTracks.count(KeyOf(C)) != 0; }

// Modes other than the three basic ones give cipaNull, which ExamineCandidate treats as "do not
// take this command".
TCommandsInProgressAction ActionOf(TMehrSpurmodus Kind) {
    switch (Kind) {
    case msmMoveStartZeit:
        return cipaMoveStartZeit;
    case msmMoveDauer:
        return cipaMoveDauer;
    case msmMoveCommand:
        return cipaMoveCommand;
    default:
        return cipaNull;
    }
}

// The inverse of ActionOf. ExamineCandidate uses it to turn the chosen action into the kind with
// which a pulled-in load command is searched next.
TMehrSpurmodus KindOf(TCommandsInProgressAction Action) {
    switch (Action) {
    case cipaMoveStartZeit:
        return msmMoveStartZeit;
    case cipaMoveDauer:
        return msmMoveDauer;
    case cipaMoveCommand:
        return msmMoveCommand;
    default:
        return msmIdle;
    }
}

void LogASC(const TCustomCommand* C, const char* Where, const std::exception& E) {
    QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand(Address[") + QString::number(C->Address()) +
                      QStringLiteral("]).") + QString::fromLatin1(Where) + QStringLiteral(" exception: ") +
                      QString::fromUtf8(E.what()));
}

void Executer(TQuovantaObjectLoadObjectCommand* L, TMehrSpurmodus K, bool AddBase);

// Decides whether candidate C goes along with reference R, and with which action. F1 and F2 are
// the inner ends of the start and end areas of the load command being examined. Force waives most
// of the position tests for commands the caller has already chosen; Recurse also searches the
// track of a load command taken here. Returns the kind of the action, or msmIdle when C is
// refused.
TMehrSpurmodus ExamineCandidate(TCustomCommand* C, TCustomCommand* R, int64_t F1, int64_t F2, bool Recurse,
                                bool Force) {
    TCommandListmanager* m = C->ParentCommandListManager();
    if (!m || !Allowed(C) || !C->CommandInProgressContinue() || !ContinueTest())
        return msmIdle;
    const int64_t T = ASCTolerance;
    auto* rLoad = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(R);
    // With a load command as reference, the candidate has to fit between that command's
    // neighbours. If the previous one ends at 1,000,000 and the next begins at 5,000,000, a
    // candidate must begin at 1,005,000 or later and end by 5,005,000. Without a neighbour, or
    // with another kind of reference, that side is open. Force does not waive this test.
    int64_t lo2 = 0, hi2 = MaxCommandPosition;
    if (rLoad) {
        if (TCustomCommand* p = rLoad->CommandAtRelativePos(-1, true))
            lo2 = p->GetMaxPosition() + T;
        if (TCustomCommand* n = rLoad->CommandAtRelativePos(1, true))
            hi2 = n->GetMinPosition() + T;
    }
    if (C->GetMinPosition() < lo2 || C->GetMaxPosition() > hi2)
        return msmIdle;
    TCommandsInProgressAction action = cipaNull;
    bool searchArea = false;
    const TMehrSpurmodus K = ASC.Kind;
    if (auto* cLoad = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(C)) {
        searchArea = true;
        if (!Force) {
            // Against a load command any real overlap counts. Against another command the overlap
            // must reach 5000 into it: for a reference from 100,000 to 200,000 a load command
            // starting at 198,000 is refused, because 198,000 is above 195,000.
            const bool overlap = rLoad ? (C->GetMinPosition() < R->GetMaxPosition() &&
                                          C->GetMaxPosition() > R->GetMinPosition())
                                       : (C->GetMinPosition() <= R->GetMaxPosition() - T &&
                                          C->GetMaxPosition() >= R->GetMinPosition() + T);
            if (!overlap)
                return msmIdle;
        }
        if (rLoad) {
            if (C->StartZeit() >= rLoad->ASC_Position_MoveDauer() ||
                C->GetMaxPosition() <= rLoad->ASC_Position_MoveStartZeit())
                action = cipaMoveStartZeit;
            else
                action = ActionOf(ASC.Mode);
        } else {
            // The reference's place relative to this load command's own two area positions decides
            // what moves. With a1 = 20 and a2 = 80, a reference from 10 to 50 moves the start, one
            // from 50 to 90 moves the end, and one from 10 to 90 or from 30 to 60 moves the whole
            // command. The run's own kind plays no part here.
            const int64_t a1 = cLoad->ASC_Position_MoveStartZeit();
            const int64_t a2 = cLoad->ASC_Position_MoveDauer();
            const bool after = R->GetMinPosition() > a1;
            const bool reaches = R->GetMaxPosition() >= a2;
            action = after ? (reaches ? cipaMoveDauer : cipaMoveCommand) : (reaches ? cipaMoveCommand : cipaMoveStartZeit);
        }
    } else if (C->CommandClass()->InheritsFrom(TQuovantaCustomLoadObjectCommand::Class())) {
        // Another kind of load command must lie inside the reference.
        if (!(C->GetMaxPosition() - T <= R->GetMaxPosition() && C->GetMinPosition() + T >= R->GetMinPosition()))
            return msmIdle;
        // The dragged edge decides between moving and stretching. For a start drag with F1 =
        // 2,000,000, a command from 500,000 to 1,500,000 lies wholly in the start area and moves
        // as a whole, while one from 500,000 to 3,000,000 has just its start moved. The end drag
        // mirrors this at F2.
        switch (K) {
        case msmMoveStartZeit:
            if (!Force && C->GetMinPosition() > F1)
                return msmIdle;
            action = C->GetMaxPosition() <= F1 ? cipaMoveCommand : cipaMoveStartZeit;
            break;
        case msmMoveDauer:
            if (!Force && C->GetMaxPosition() < F2)
                return msmIdle;
            action = C->StartZeit() >= F2 ? cipaMoveCommand : cipaMoveDauer;
            break;
        case msmMoveCommand:
            action = cipaMoveCommand;
            break;
        default:
            break;
        }
    } else {
        // Fades, parameters, shaders and the like need to touch the reference, with 5000 of slack
        // on both sides.
        if (!Force && !(C->GetMinPosition() - T <= R->GetMaxPosition() && C->GetMaxPosition() + T >= R->GetMinPosition()))
            return msmIdle;
        // A command wholly on the dragged side of F1 or F2 moves as a whole, and one lying across
        // the boundary has the matching edge moved. One wholly on the far side keeps cipaNull and
        // is refused, unless Force takes it as a whole move.
        switch (K) {
        case msmMoveStartZeit:
            if (C->GetMaxPosition() <= F1)
                action = cipaMoveCommand;
            else if (C->GetMinPosition() <= F1)
                action = cipaMoveStartZeit;
            else if (Force)
                action = cipaMoveCommand;
            break;
        case msmMoveDauer:
            if (C->GetMinPosition() >= F2)
                action = cipaMoveCommand;
            else if (C->GetMaxPosition() >= F2)
                action = cipaMoveDauer;
            else if (Force)
                action = cipaMoveCommand;
            break;
        case msmMoveCommand:
            action = cipaMoveCommand;
            break;
        default:
            break;
        }
    }
    if (action == cipaNull)
        return msmIdle;
    const TMehrSpurmodus result = KindOf(action);
    // The add has to stay on the left of the &&: it must run for every class, while the class test
    // merely limits what counts as newly added to object load commands. Swapped, fades and shaders
    // would not be entered at all.
    const bool added = m->AddCommandInProgress(C, action, searchArea) &&
                       C->CommandClass()->InheritsFrom(TQuovantaObjectLoadObjectCommand::Class());
    if (added || Force) {
        // Ties a fade to its load command. The group loop in ExamineTrackFor skips group members
        // that already carry a reference, so a fade keeps the one it got first.
        if (TCommandsInProgressObject* o = C->CommandInProgressObject();
            o && rLoad && C->CommandClass()->InheritsFrom(TQuovantaCustomFadeValuesCommand::Class()))
            o->ReferenceCommand = R;
        if (Recurse)
            if (auto* cLoad = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(C)) {
                // Executer overwrites ASC.Kind with the kind of the load command it searches.
                // Without restoring it, the remaining candidates of the outer track would be
                // judged by the inner command's kind.
                const TMehrSpurmodus saved = ASC.Kind;
                Executer(cLoad, result, false);
                ASC.Kind = saved;
            }
    }
    // Returned also when the manager did not add the command, so the caller still follows its
    // group.
    return result;
}

// Scans the other object command lists at the load command's address for commands belonging to it,
// hands them to ExamineCandidate, then follows their groups to other tracks. Load commands found
// that way re-enter through Executer, which makes the search recursive.
void ExamineTrackFor(TQuovantaObjectLoadObjectCommand* L) {
    try {
        if (!Allowed(L) || !ContinueTest())
            return;
        TCommandListmanager* m = L->ParentCommandListManager();
        if (!m)
            return;
        const int64_t T = ASCTolerance;
        // The inner ends of the start and end areas. In units of 100 ns, a load command from 0 to
        // 100,000,000 with a start area of 20,000,000 and an end area of 30,000,000 gives f1 =
        // 20,000,000 and f2 = 70,000,000.
        const int64_t f1 = L->StartZeit() + L->ASCTime_MoveStartZeit();
        const int64_t f2 = L->GetMaxPosition() - L->ASCTime_MoveDauer();
        // The search window is the load command's own span, widened by the tolerance at both ends.
        int64_t lo = L->GetMinPosition() - T;
        int64_t hi = L->GetMaxPosition() + T;
        // A previous command ending inside the slack takes it back. If this command starts at
        // 1,000,000 and the previous ends at 998,000, lo rises from 995,000 to min(1,003,000,
        // 1,000,000) = 1,000,000.
        if (TCustomCommand* p = L->CommandAtRelativePos(-1, true); p && p->GetMaxPosition() >= lo)
            lo = std::min(p->GetMaxPosition() + T, L->GetMinPosition());
        if (TCustomCommand* n = L->CommandAtRelativePos(1, true); n && n->GetMinPosition() <= hi)
            hi = std::max(n->GetMinPosition() + T, L->GetMaxPosition());
        // Commands must end at or after endBound and begin at or before startBound. As long as
        // both equal the window's edges they exclude nothing further.
        int64_t endBound = lo;
        int64_t startBound = hi;
        // When just one edge of the load command moves, commands away from that edge have to stay
        // put. With a start position of 20,000,000, startBound becomes 20,005,000 and a fade
        // beginning at 30,000,000 is left out. With an end position of 70,000,000, endBound
        // becomes 69,995,000 and a fade ending at 50,000,000 is left out. This relies on the load
        // command being in the list before its track is examined.
        if (const TCommandsInProgressObject* o = L->CommandInProgressObject()) {
            if (o->Action == cipaMoveStartZeit) {
                startBound = std::min(startBound, L->ASC_Position_MoveStartZeit() + T);
                // Keeps the bound short of the opposite area when the two areas meet or cross, so
                // that a start drag does not collect commands beginning in the end area. The end
                // branch does the same in mirror image.
                if (startBound >= L->ASC_Position_MoveDauer())
                    startBound = L->ASC_Position_MoveDauer() - 1;
            } else if (o->Action == cipaMoveDauer) {
                endBound = std::max(endBound, L->ASC_Position_MoveDauer() - T);
                if (L->ASC_Position_MoveStartZeit() >= endBound)
                    endBound = L->ASC_Position_MoveStartZeit() + 1;
            }
        }
        if (!ContinueTest())
            return;
        const TCommandClass loadClass = TQuovantaObjectLoadObjectCommand::Class();
        // The load class is left out because load commands are entered by Executer or reached
        // through groups, not by lying on the same track.
        for (TCommandClass cls : QuovantaObjectCommandClassList()) {
            if (!cls || cls == loadClass)
                continue;
            TCommandList* list = m->GetCommandList(cls, L->Address(), false);
            if (!list)
                continue;
            // The two indices merely narrow the scan; the position test inside the loop decides.
            // The lower one is raised to 0 when no command is found, and the loop also checks the
            // count, so an empty list gives no pass.
            const int32_t from = std::max(0, list->IndexOfLastCommandInPosition(lo, -1));
            const int32_t to = list->IndexOfFirstCommandBehindPosition(hi, list->GetCommandCount() - 1, -1);
            for (int32_t i = from; i <= to && i < list->GetCommandCount(); ++i) {
                TCustomCommand* c = list->GetCommand(i);
                if (!c || c->CommandDeleted() || !c->CommandInProgressContinue())
                    continue;
                if (!(c->GetMinPosition() > lo && c->GetMaxPosition() <= hi && c->GetMaxPosition() >= endBound &&
                      c->GetMinPosition() <= startBound))
                    continue;
                // Force is set because the window test above has already chosen the command.
                // Recurse is off, as the classes scanned here do not include the load class.
                const TMehrSpurmodus r = ExamineCandidate(c, L, f1, f2, false, true);
                if (r == msmIdle || !ASC.GroupMode)
                    continue;
                // A command that was taken brings its group along, whatever track the members are
                // on, as long as ExamineCandidate accepts them and their track is allowed.
                TSortedCommandListSearchStruct search;
                for (TCustomCommand* g = m->FindFirstGroupedCommand(c, search, false); g;
                     g = m->FindNextGroupedCommand(search)) {
                    if (g == c || g->CommandDeleted())
                        continue;
                    const bool gIsLoad = g->CommandClass()->InheritsFrom(loadClass);
                    const TCommandsInProgressObject* go = g->CommandInProgressObject();
                    // With Shift held, load commands in the group stay out. A member whose entry
                    // already has a reference was tied to a load command earlier and is not judged
                    // again.
                    if ((ASC.FreeMode || !gIsLoad) && (!go || !go->ReferenceCommand))
                        ExamineCandidate(g, L, f1, f2, gIsLoad, true);
                    // A group member of another kind on an object track may lie over a load
                    // command outside the group. That load command is pulled along too, but not
                    // with Shift held.
                    if (!ASC.FreeMode || gIsLoad || g->SpurControlClass() != QuovantaObjectSpurControlClass())
                        continue;
                    TCommandList* loads = m->GetCommandList(loadClass, g->Address(), false);
                    if (!loads)
                        continue;
                    const int32_t a = std::max(0, loads->IndexOfLastCommandInPosition(g->GetMinPosition(), -1));
                    const int32_t b =
                        loads->IndexOfFirstCommandBehindPosition(g->GetMaxPosition(), loads->GetCommandCount() - 1, -1);
                    for (int32_t k = a; k <= b && k < loads->GetCommandCount(); ++k) {
                        TCustomCommand* c2 = loads->GetCommand(k);
                        // Members of the same top group are skipped because the group loop itself
                        // comes to them, and L because it is the command being examined.
                        if (!c2 || c2 == L || c2->CommandDeleted() || !c2->CommandInProgressContinue() ||
                            c2->TopGroupID() == g->TopGroupID())
                            continue;
                        // A coarse filter that lets mere touching through. ExamineCandidate,
                        // called without Force, then demands the overlap of at least 5000 and
                        // picks the edge from the load command's own areas; f1 and f2 are not used
                        // for it.
                        if (c2->StartZeit() <= g->GetMaxPosition() && c2->GetMaxPosition() >= g->GetMinPosition() - T)
                            ExamineCandidate(c2, g, f1, f2, true, false);
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        // Caught per track: an error ends the search of this load command, while the callers up
        // the recursion carry on with theirs.
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand(Address[") +
                          QString::number(ASC.Base ? ASC.Base->Address() : L->Address()) +
                          QStringLiteral("]).BuildCommandsInProgressList_Executer.ExamineTrackFor exception: ") +
                          QString::fromUtf8(e.what()));
    }
}

// The entry for one load command, called for selected commands and again for load commands pulled
// in. With AddBase it enters L itself; the recursive call passes false because ExamineCandidate
// has entered L already.
void Executer(TQuovantaObjectLoadObjectCommand* L, TMehrSpurmodus K, bool AddBase) {
    if ((K != msmMoveStartZeit && K != msmMoveDauer && K != msmMoveCommand) || !Allowed(L))
        return;
    // After the time-out each further call returns at once, so the recursion unwinds without
    // starting new track scans. What was collected until then stays in the list.
    if (ASC.DeadlineExpired)
        return;
    if (ProgramClockMS() >= ASC.Deadline) {
        ASC.DeadlineExpired = true;
        ASC.TimeOutBoxPending = true;
        return;
    }
    TCommandListmanager* m = L->ParentCommandListManager();
    if (!m)
        return;
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return;
    // Must come before ExamineTrackFor, which reads the action of L's entry to narrow its bounds.
    if (AddBase)
        m->AddCommandInProgress(L, ActionOf(K), true);
    // A load command already entered as a whole move outranks a start or end kind: its commands
    // have to move with it as a whole, or they would be stretched while it merely shifts.
    if (const TCommandsInProgressObject* o = L->CommandInProgressObject(); o && o->Action == cipaMoveCommand)
        K = msmMoveCommand;
    // ExamineCandidate reads the kind from here, so it has to be set before the scan begins.
    ASC.Kind = K;
    ExamineTrackFor(L);
}

} // namespace

TMehrSpurmodus TQuovantaObjectLoadObjectCommand::AutoSelectMode() { return ASC.Mode; }

void TQuovantaObjectLoadObjectCommand::ForceAutoSelectRebuild() { ASC.ForceRebuild = true; }

void TQuovantaObjectLoadObjectCommand::IdleAction(int64_t /*IdleTime*/) {
    try {
        TCommandListmanager* m = ParentCommandListManager();
        // Passing msmIdle makes the update ask the current track control for the mode of the
        // mouse.
        if (!CommandDeleted() && m && m->AllowCommandsAccess_Mode())
            UpdateCommandsInProgressList(this, msmIdle);
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand.IdleAction exception: ") +
                          QString::fromUtf8(e.what()));
    }
}

// Brings the list up to date with the drag mode, single mode and the Shift key. Returns true when
// a build was started, and false when nothing had changed, the list was just cleared or an error
// occurred.
bool TQuovantaObjectLoadObjectCommand::UpdateCommandsInProgressList(TQuovantaObjectLoadObjectCommand* aBaseCommand,
                                                                     TMehrSpurmodus aMehrSpurModus) {
    if (ASC.InUpdate || !aBaseCommand)
        return false;
    ASC.InUpdate = true;
    // Resets the flag on each way out, including the early returns. It is declared after the
    // re-entry test, so a refused nested call does not clear the outer call's flag.
    struct TClear {
        ~TClear() { ASC.InUpdate = false; }
    } clear;
    bool result = false;
    TCommandListmanager* m = aBaseCommand->ParentCommandListManager();
    if (!m)
        return false;
    try {
        TCommandListAccessGuard access(m, false);
        if (!access.Granted())
            return false;
        // A command that neither owns the list nor is the current one has no claim to it. The Prev
        // fields stay as they are on this way out.
        if (!m->IsCommandsInProgressOwner(aBaseCommand) && m->ActualCommand() != aBaseCommand) {
            m->ClearCommandsInProgress(nullptr);
            return false;
        }
        const bool single = ShowModelServices().SingleModeActive();
        const bool group = !single;
        const bool free = !ShiftHeld();
        TMehrSpurmodus mode = aMehrSpurModus;
        if (mode == msmIdle)
            if (TMehrSpurControlView* tl = ShowModelServices().MediaManagerMehrSpurControl())
                if (TSpurControlView* t = tl->ActualSpurControl())
                    mode = t->GetMehrSpurModus();
        // Example: during a start drag the first call builds the list and later ones return here,
        // until Shift is pressed or the mode changes.
        if (!ASC.ForceRebuild && single == ASC.PrevSingleMode && mode == ASC.PrevMode && group == ASC.PrevGroupMode &&
            free == ASC.PrevFreeMode)
            return false;
        if (ShowModelServices().IsMacroLoading()) {
            m->ClearCommandsInProgress(nullptr);
        } else if ((ASC.ForceRebuild || mode != msmIdle) && (free || group)) {
            BuildCommandsInProgressList(aBaseCommand, mode);
            result = true;
        } else if (!free && !group) {
            m->ClearCommandsInProgress(nullptr);
        }
        // Reached when no exception left the block. After an error the force flag and the old
        // inputs remain, so the next call tries again.
        ASC.ForceRebuild = false;
        ASC.PrevSingleMode = single;
        ASC.PrevMode = mode;
        ASC.PrevGroupMode = group;
        ASC.PrevFreeMode = free;
    } catch (const std::exception& e) {
        LogASC(aBaseCommand, "UpdateCommandsInProgressList/ASC", e);
        result = false;
    }
    return result;
}

// One complete run: clear the list, fix the allowed tracks and the mode, visit the base and the
// other selected commands, then set permissions and position limits for what was collected. The
// order matters, because the visits read the state set before them and the last passes need the
// complete list.
void TQuovantaObjectLoadObjectCommand::BuildCommandsInProgressList(TQuovantaObjectLoadObjectCommand* aBaseCommand,
                                                                    TMehrSpurmodus aMehrSpurModus) {
    if (!aBaseCommand)
        return;
    TCommandListmanager* m = aBaseCommand->ParentCommandListManager();
    if (!m)
        return;
    {
        TCommandListAccessGuard access(m, false);
        if (!access.Granted())
            return;
        QuovantaTrack_Log(QStringLiteral("Auto selecting commands (ESC to cancel)..."));
        m->UpdateLists(false, false);
        ASC.Base = aBaseCommand;
        ASC.StartTime = ProgramClockMS();
        ASC.Deadline = ASC.StartTime + ASCTimeOutMS;
        ASC.DeadlineExpired = false;
        ASC.TimeOutBoxPending = false;
        try {
            m->ClearCommandsInProgress(aBaseCommand);
            ASC.AllowedTracks.clear();
            ASC.Continue = true;
            // The base command's own track is allowed wherever the mouse is; with no object track
            // under the mouse it remains the sole one.
            ASC.AllowedTracks.insert(KeyOf(aBaseCommand));
            if (TMehrSpurControlView* tl = ShowModelServices().MediaManagerMehrSpurControl()) {
                int32_t x = -1;
                TSpurControlView* under = tl->TrackAtMouse(x);
                if (under && under->SpurControlClass() &&
                    under->SpurControlClass()->InheritsFrom(QuovantaObjectSpurControlClass())) {
                    // The track under the mouse sets the scope: over a selected track the selected
                    // ones are allowed, over an unselected one the unselected ones.
                    const bool selected = under->TrackSelected();
                    for (int32_t i = 0; i < tl->GetTrackCount(); ++i)
                        if (TSpurControlView* t = tl->GetTrack(i); t && t->TrackSelected() == selected)
                            ASC.AllowedTracks.insert({t->SpurControlClass(), t->Address()});
                }
            }
            ASC.GroupMode = !ShowModelServices().SingleModeActive();
            ASC.FreeMode = !ShiftHeld();
            ASC.Mode = msmIdle;
            // With an unselected base the mode stays msmIdle, and the run ends with nothing
            // collected.
            if (aBaseCommand->Selected()) {
                switch (aMehrSpurModus) {
                case msmMoveStartZeit:
                case msmMoveDauer:
                case msmMoveCommand:
                    ASC.Mode = aMehrSpurModus;
                    break;
                // Scaling needs the same commands as moving the whole, and the fade-area modes
                // below need those of their edge, so three kinds suffice for the search.
                case msmScaleCommand:
                    ASC.Mode = msmMoveCommand;
                    break;
                case msmQuovantaObjectLoadObject_Adjust_FadeInArea:
                case msmQuovantaObjectLoadObject_Scale_FadeInArea_Start:
                case msmQuovantaObjectLoadObject_Scale_FadeInArea_End:
                    ASC.Mode = msmMoveStartZeit;
                    break;
                case msmQuovantaObjectLoadObject_Adjust_FadeOutArea:
                case msmQuovantaObjectLoadObject_Scale_FadeoutArea_Start:
                case msmQuovantaObjectLoadObject_Scale_FadeoutArea_End:
                    ASC.Mode = msmMoveDauer;
                    break;
                default:
                    break;
                }
            }
            if (ASC.Mode != msmIdle) {
                // Sorts one selected command into the run: load commands are searched with their
                // tracks, fades lead to their load command, and others are taken directly.
                const auto visit = [&](TCustomCommand* c) {
                    if (!Allowed(c))
                        return;
                    if (auto* load = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(c)) {
                        Executer(load, ASC.Mode, true);
                        return;
                    }
                    if (auto* q = dynamic_cast<TQuovantaCustomFadeValuesCommand*>(c)) {
                        TQuovantaObjectLoadObjectCommand* ref = nullptr;
                        if (q->FindReferenceLoadObjectCommand(ref, -1, false, false, 0, 0, nullptr) && ref &&
                            ref->CommandInProgressContinue()) {
                            // A selected fade stands for the half of its load command it lies in.
                            // For a load command from 0 to 100,000,000 the middle is 50,000,000: a
                            // fade from 10,000,000 to 20,000,000 means the start, one beginning at
                            // 60,000,000 the end, and one across the middle keeps the run's mode.
                            const int64_t middle = ref->StartZeit() + ref->Dauer() / 2;
                            TMehrSpurmodus kind = ASC.Mode;
                            if (c->GetMaxPosition() < middle)
                                kind = msmMoveStartZeit;
                            else if (c->StartZeit() > middle)
                                kind = msmMoveDauer;
                            Executer(ref, kind, true);
                            return;
                        }
                    }
                    // Commands without a load command follow as a whole when they lie on the
                    // dragged side: a start drag takes those beginning before the base, an end
                    // drag those beginning after it.
                    const bool take = ASC.Mode == msmMoveCommand ||
                                      (ASC.Mode == msmMoveStartZeit && c->StartZeit() < aBaseCommand->StartZeit()) ||
                                      (ASC.Mode == msmMoveDauer && c->StartZeit() > aBaseCommand->StartZeit());
                    if (take)
                        m->AddCommandInProgress(c, cipaMoveCommand, false);
                };
                // The base goes first, so it is entered with the run's own mode before other
                // selected commands can pull it in with a different action. The loop below then
                // skips it.
                visit(aBaseCommand);
                TSelCommandSearchStruct search;
                for (TCustomCommand* c = m->FindFirstSelectedCommand(nullptr, search); c && ContinueTest();
                     c = m->FindNextSelectedCommand(search))
                    if (c != aBaseCommand && !c->CommandDeleted())
                        visit(c);
            }
        } catch (const std::exception& e) {
            LogASC(aBaseCommand, "BuildCommandsInProgressList/ASC", e);
        }
        ASC.AllowedTracks.clear();
        // The permissions and limits of the collected commands are set also
        // after Escape: without them the next drag would move commands past
        // their neighbours.
        try {
            // Every entry is first barred from changing its address, so the next pass has to deal
            // with just the exceptions.
            for (int32_t i = 0; i < m->CommandsInProgressCount(); ++i)
                m->SetCommandsInProgressMoveAddressAllowed(i, false);
            for (int32_t i = 0; i < m->CommandsInProgressCount(); ++i) {
                TCustomCommand* c = m->CommandsInProgress(i);
                auto* q = dynamic_cast<TQuovantaCustomFadeValuesCommand*>(c);
                if (!q)
                    continue;
                TQuovantaObjectLoadObjectCommand* ref = nullptr;
                const bool found = q->FindReferenceLoadObjectCommand(ref, -1, false, false, 0, 0, nullptr) && ref;
                const TCommandsInProgressObject* ro = found ? ref->CommandInProgressObject() : nullptr;
                // A fade may change its address when it has no load command, when that command is
                // not in the list, or when it moves as a whole. A fade whose load command has
                // merely one edge dragged stays on its track, since the load command stays there
                // too.
                if (!found || !ro || ro->Action == cipaMoveCommand)
                    m->SetCommandsInProgressMoveAddressAllowed(i, true);
            }
            // Runs last, when the list is complete and the address permissions are set, and fills
            // each entry's position limits.
            for (int32_t i = 0; i < m->CommandsInProgressCount(); ++i)
                if (TCustomCommand* c = m->CommandsInProgress(i))
                    if (TCommandsInProgressObject* o = c->CommandInProgressObject())
                        c->CalcCheckPositionData(o->CheckPositionData);
        } catch (const std::exception& e) {
            LogASC(aBaseCommand, "BuildCommandsInProgressList/ASC", e);
        }
    }
    const int64_t elapsed = ProgramClockMS() - ASC.StartTime;
    QuovantaTrack_Log((ASC.Continue ? QStringLiteral("ASC finished OK...") : QStringLiteral("ASC canceled...")) +
                      QStringLiteral("  (") + QString::number(elapsed) + QStringLiteral("ms)"));
    // Shown once the callers (the idle update and the drag hold the command
    // lists around the run) have let go of the locks, so that the rest of
    // the program is not held up while the box waits.
    if (ASC.TimeOutBoxPending) {
        ASC.TimeOutBoxPending = false;
        KTRMessageBoxWithoutLocks(QStringLiteral("Needed too long! (Endless recursive call?!)"),
                                  QStringLiteral("BuildCommandsInProgress failed"), MB_OK, 20000);
    }
}

// ---------------------------------------------------------------------------
// The hint

namespace {

// The settings store these as plain numbers, so the order must not change. The same number means
// different things in the two lists: 1 is the world's ratio for the image but the image's ratio
// for a mask, and 2 is quadratic for the image but the world's ratio for a mask.
enum : uint8_t { iartOriginal, iartOfWorldBase, iartQuadratic, iartUserDefined };
enum : uint8_t { martOriginal, martOfImage, martOfWorldBase, martQuadratic, martUserDefined };

QString Ratio(double V) { return FloatToStrDot(float(V), true, 7); }

QString TextureSizeName(int32_t Index) {
    // An index outside the table gives an empty name, so a bad setting still leaves a readable
    // hint.
    return Index >= 0 && Index < int32_t(TextureFieldSizeTable.size()) ? TextureFieldSizeTable[size_t(Index)].Descr
                                                                      : QString();
}

// How many textures the renderer's device draws at once (8 without one).
int32_t SimultaneousTextures() {
    TQuovantaManager* q = ProgramQuovantaManager();
    TZRL_D3D_Renderer* r = q ? q->Renderer() : nullptr;
    // At least 1, so that the image itself counts as drawable even if the device reports 0 units.
    if (std::shared_ptr<gl::TRenderDevice> device = r ? r->RenderDevice() : nullptr)
        return int32_t(std::max<uint32_t>(1, device->Info().MaxTextureUnits));
    return 8;
}

// The lines of a slot's alpha image and alpha method; Kind is "Image" or
// "Mask". A mask names its alpha image only when its picture is loaded; the
// size is that of the loaded picture.
QString AlphaLines(const TZRL_BitmapProperties& Infos, const TZRL_Bitmap* Bitmap, bool NeedsBitmap,
                   const char* Kind, const char* Modulated) {
    QString text;
    // For the image, the alpha file is named even while the picture is not loaded; the size is
    // added once a loaded picture carries an alpha file itself.
    if (!Infos.AlphaFileName.isEmpty() && (Bitmap || !NeedsBitmap)) {
        text += CRLF + QStringLiteral("  Alpha-image: ") + ExtractFileNameAny(Infos.AlphaFileName);
        if (Bitmap && !Bitmap->Properties().AlphaFileName.isEmpty())
            text += QStringLiteral(" (Size: %1x%2)").arg(Bitmap->Width()).arg(Bitmap->Height());
        if (Infos.ModulateAlphaImageWithRGB)
            text += CRLF + QStringLiteral("  ") + QString::fromLatin1(Modulated);
    }
    text += CRLF + QStringLiteral("  ") + AlphaCalcMethodText(Infos.ImageAlphaCalcMethod);
    if (Infos.ImageAlphaZeroIfNeighborPixelZero)
        text += CRLF + QStringLiteral("  ") + QString::fromLatin1(Kind) +
                QStringLiteral(" alpha is zero if any neighboring pixel is zero");
    return text;
}

} // namespace

// Each line begins with its line break instead of ending with one, so the text can be appended to
// what precedes it and ends without an empty line.
QString TQuovantaObjectLoadObjectCommand::SummaryLines() const {
    const TZRL_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
    const QString sourceName = media ? media->SourceName() : QString();
    QString text;
    if (FSettings.CurvilinearProjection == 1)
        text += CRLF + QStringLiteral("Force CurvilinearProjection ON");
    else if (FSettings.CurvilinearProjection == 2)
        text += CRLF + QStringLiteral("Force CurvilinearProjection OFF");
    if (FSettings.ImageForm != misXYZImageXYZ && FSettings.ImageForm >= 0 &&
        FSettings.ImageForm < int32_t(ModifierImageSourceTable.size()))
        text += CRLF + QStringLiteral("Form: ") + ModifierImageSourceTable[size_t(FSettings.ImageForm)].Descr;

    // The image: its video, its picture with the scaling, or its file.
    const TQuovantaObjectLoadObject_ImageSlot& image = FSettings.ImageData[0];
    const TZRL_Bitmap* bitmap = FImages[0] ? FImages[0]->Image() : nullptr;
    text += CRLF + QStringLiteral("Image: ");
    // Video playback takes precedence: the picture is not described even if one is loaded. With
    // neither, just the file name appears and the size, aspect and border lines are left out.
    const bool video = image.VideoPlayback;
    if (video) {
        text += CRLF + QStringLiteral("  Show video: ") + sourceName;
    } else if (bitmap) {
        text += bitmap->ImageDescr(true, QString());
        text += FSettings.ImageTouchFromOutside ? QStringLiteral("  BIG scaling (Touch from outside)")
                                                : QStringLiteral("  SMALL scaling (Touch from inside)");
        if (image.ImageMipmapCount > 0)
            text += QStringLiteral("  Mipmaps: ") + QString::number(image.ImageMipmapCount);
    } else {
        text += ExtractFileNameAny(image.ImageInfos.RGBFileName);
    }
    if (video || bitmap) {
        text += CRLF + QStringLiteral("  Texture-field size: ") + TextureSizeName(image.ImageTextureSize_Index);
        if (FSettings.NumSubQuadratsPerTextureX > 1)
            text += CRLF + QStringLiteral("  X-sub-quaders: ") + QString::number(FSettings.NumSubQuadratsPerTextureX);
        if (FSettings.NumSubQuadratsPerTextureY > 1)
            text += CRLF + QStringLiteral("  Y-sub-quaders: ") + QString::number(FSettings.NumSubQuadratsPerTextureY);
        const QString aspect = CRLF + QStringLiteral("  Aspect ratio: ");
        switch (image.ImageAspectRatioType) {
        case iartOriginal:
            // A video has no picture to measure here, so its ratio is given as 1.
            text += aspect + (video || !bitmap ? QStringLiteral("1") : Ratio(bitmap->AspectRatio())) +
                    QStringLiteral(" (unchanged)");
            break;
        case iartOfWorldBase:
            text += aspect + FloatToStrDot(FSettings.ImageWorldAspectRatio, false, 7) + QStringLiteral(" (world)");
            break;
        case iartQuadratic:
            text += aspect + QStringLiteral("1 (quadratic)");
            break;
        case iartUserDefined:
            text += aspect + Ratio(image.ImageAspectRatio) + QStringLiteral(" (used defined)");
            break;
        default:
            break;
        }
        // One border line is written. Mirrored RGB borders come first, so mirrored alpha borders
        // are not mentioned when both are set.
        if (image.ImageInfos.MirrorBordersRGB)
            text += CRLF + QStringLiteral("  Mirror-borders-RGB: ON");
        else if (image.ImageInfos.MirrorBordersAlpha)
            text += CRLF + QStringLiteral("  Mirror-borders-Alpha: ON");
        else
            text += CRLF + QStringLiteral("  Borders: ON (Black)");
        text += AlphaLines(image.ImageInfos, bitmap, false, "Image", "Image is modulated with alpha-image");
    }

    // The two masks; a mask the device cannot draw with the image is marked.
    const int32_t textures = SimultaneousTextures();
    // The image takes the first texture, so mask i needs i + 1 of them. On a device with 2, mask 1
    // is unmarked (1 < 2) and mask 2 gets the "! " (2 < 2 is false).
    for (int32_t i = 1; i <= 2; ++i) {
        const TQuovantaObjectLoadObject_ImageSlot& mask = FSettings.ImageData[size_t(i)];
        const TZRL_Bitmap* maskBitmap = FImages[size_t(i)] ? FImages[size_t(i)]->Image() : nullptr;
        text += CRLF + (i < textures ? QString() : QStringLiteral("! ")) + QStringLiteral("Mask %1: ").arg(i);
        if (maskBitmap)
            text += maskBitmap->ImageDescr(true, QString());
        if (mask.VideoPlayback)
            text += CRLF + QStringLiteral("  Show video: ") + sourceName;
        // A mask with neither picture nor video ends with its heading line.
        if (!maskBitmap && !mask.VideoPlayback)
            continue;
        text += CRLF + QStringLiteral("  MaskSize: ") + TextureSizeName(mask.ImageTextureSize_Index);
        if (mask.ImageMipmapCount > 0)
            text += CRLF + QStringLiteral("  Mipmaps: ") + QString::number(mask.ImageMipmapCount);
        const QString aspect = CRLF + QStringLiteral("  Aspect ratio: ");
        switch (mask.ImageAspectRatioType) {
        case martOriginal:
            text += aspect + (mask.VideoPlayback || !maskBitmap ? QStringLiteral("1") : Ratio(maskBitmap->OriginalAspectRatio())) +
                    QStringLiteral(" (unchanged)");
            break;
        case martOfImage:
            text += aspect + (mask.VideoPlayback || !maskBitmap ? QStringLiteral("1") : Ratio(maskBitmap->AspectRatio())) +
                    QStringLiteral(" (of image)");
            break;
        case martOfWorldBase:
            text += aspect + Ratio(FSettings.ImageWorldAspectRatio) + QStringLiteral(" (of project)");
            break;
        case martQuadratic:
            text += aspect + QStringLiteral("1 (quadratic)");
            break;
        case martUserDefined:
            text += aspect + Ratio(mask.ImageAspectRatio) + QStringLiteral(" (used defined)");
            break;
        default:
            break;
        }
        text += AlphaLines(mask.ImageInfos, maskBitmap, true, "Mask", "Mask is modulated with alpha-mask");
    }
    return text;
}

// Builds the hint from the requested levels in fixed order: first names the value being dragged,
// middle describes the whole command, last adds the base class's closing text. An idle mode gives
// an empty hint.
QString TQuovantaObjectLoadObjectCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    QString result;
    if (AMode == msmIdle)
        return result;
    try {
        TZRL_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
        const bool streams = StreamVideo() || StreamAudio();
        const auto time = [](int64_t P) { return ShowModelServices().PositionToTimeStr(P); };
        const auto number = [](double V) { return FloatToStrDot(float(V), true, 7); };
        struct TLine {
            TMehrSpurmodus Mode;
            const char* Text;
            QString Value;
            bool Present;
        };
        // One table serves both levels: the first picks the line whose mode is being dragged, the
        // middle lists those present. Streaming lines need video or audio, the volume line audio.
        const std::vector<TLine> lines = {
            {msmQuovantaObjectLoadObjectMovePreloadTime, "Preload-time: ", time(PreloadTime()), true},
            {msmQuovantaObjectLoadObject_Adjust_FadeInArea, "Fade-in area: ", time(ASCTime_MoveStartZeit()), true},
            {msmQuovantaObjectLoadObject_Adjust_FadeOutArea, "Fade-out area: ", time(ASCTime_MoveDauer()), true},
            {msmQuovantaObjectLoadObject_Move_StreamingMedia_PlayfromPosition, "streamingMEDIA - Play from postion: ",
             time(media->PlayFromPos()), streams},
            {msmQuovantaObjectLoadObject_Move_StreamingMedia_PlaytoPosition, "streamingMEDIA - Play to postion: ",
             time(media->PlayToPos()), streams},
            {msmQuovantaObjectLoadObject_Move_StreamingMedia_Playbackrate, "streamingMEDIA - Playback rate: ",
             number(media->PlaybackRate()), streams},
            {msmQuovantaObjectLoadObject_Move_StreamingMedia_Volume, "streamingMEDIA - Volume: ",
             number(media->AudioMasterVolumeFactor()), StreamAudio()},
        };
        if (Level.Contains(gmdlFirst)) {
            result = TQuovantaCustomLoadObjectCommand::GetModeDescription(AMode, {gmdlFirst});
            for (const TLine& l : lines)
                if (l.Present && l.Mode == AMode)
                    result += QString::fromLatin1(l.Text) + l.Value + CRLF;
        }
        if (Level.Contains(gmdlMiddle)) {
            result += TQuovantaCustomLoadObjectCommand::GetModeDescription(AMode, {gmdlMiddle});
            // A non-zero index means the command draws the object of another address, given
            // relative to its own. Its own times and images are then left out.
            if (FSettings.IndexObjectToDraw != 0) {
                result += CRLF + QStringLiteral("Draw object of ") +
                          RelativeDeviceAddressToString(Address(), FSettings.IndexObjectToDraw, 0);
            } else {
                for (const TLine& l : lines)
                    if (l.Present)
                        result += CRLF + QString::fromLatin1(l.Text) + l.Value;
                // The summary begins with the projection line.
                result += SummaryLines();
            }
        }
        if (Level.Contains(gmdlLast))
            result += TQuovantaCustomLoadObjectCommand::GetModeDescription(AMode, {gmdlLast});
    } catch (const std::exception& e) {
        // The text gathered before the error is still returned.
        LogASC(this, "GetModeDescription", e);
    }
    return result;
}

} // namespace marlith
