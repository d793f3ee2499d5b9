/*
 * Finds control markers by position, index or ID and carries out what they ask for when playback
 * passes them or a jump lands on them. The lookups read the marker list under the command-list
 * lock, and many leave the marker they found in a shared last-found state, which the jump-here
 * methods read next, so a lookup has to come before those. A playback pass works in two phases: it
 * first turns the passed markers into a list of steps under the lock, then leaves the lock and
 * runs the steps through the media manager and the replaceable hooks. The rest loads and publishes
 * the action images, stores the enabled setting, edits comments and builds the marker list as
 * HTML.
 */
#include "control/Control_Manager.h"

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QFile>
#include <cmath>
#include <utility>
#include <vector>

namespace marlith {

namespace ctlmgr {

// Indexed by TControlEvent, so the order must follow the enum: entry 0 belongs to SSE_Idle and
// entry 8, the ID_PLAY picture, to SSE_GotoIDAndStart.
const char* const ImageResources[ControlEventCount] = {
    "BM_SS_PLAY",       "BM_SS_PAUSE",         "BM_SS_STOP",         "BM_SS_GOTOZEROANDPAUSE", "BM_SS_GOTOZEROANDSTOP",
    "BM_SS_GOTOZEROANDSTART", "BM_SS_GOTO_ID_PAUSE", "BM_SS_GOTO_ID_STOP", "BM_SS_GOTO_ID_PLAY", "BM_SS_EXECUTE_CMD"};

void Log(const QString& Text) { LogMessage(Text, true, QStringLiteral("Control manager"), false); }

// Holds the command-list lock for a scope.
class TListLock {
public:
    // A null manager counts as not granted, so callers can pass the result of Commands() unchecked
    // and test Granted() alone before they touch the list.
    TListLock(TCommandListmanager* M, bool Exclusive) : fM(M), fExclusive(Exclusive) {
        fGranted = fM && fM->Enter_CS_CommandListManager(fExclusive);
    }
    ~TListLock() { Release(); }
    TListLock(const TListLock&) = delete;
    TListLock& operator=(const TListLock&) = delete;
    bool Granted() const { return fGranted; }
    // Clearing the flag keeps the destructor from leaving the lock a second time after an early
    // release. The mode passed on leaving is the one used on entering.
    void Release() {
        if (fGranted)
            fM->Leave_CS_CommandListManager(fExclusive);
        fGranted = false;
    }

private:
    TCommandListmanager* fM;
    bool fExclusive;
    bool fGranted = false;
};

// A decimal ID; 2147483647 and anything else counts as not numeric.
bool NumericID(const QString& ID, int64_t& N) {
    // toInt works in 32 bits, so "3000000000" is not numeric, while " 12 " gives 12 after trimming
    // and "-3" is accepted. N is written only on success.
    bool ok = false;
    const int v = ID.trimmed().toInt(&ok);
    if (!ok || v == 2147483647)
        return false;
    N = v;
    return true;
}

// Gives null for a null pointer and for a command of another class, so one test covers both.
TControlCommand* AsMarker(TCustomCommand* C) { return dynamic_cast<TControlCommand*>(C); }

// Takes the values out of the marker so that they can be used after the list lock is left, when
// the marker itself may already be gone. Valid stays false when C is null or not a control marker.
TControlManager::TMarkerCopy CopyOf(TCustomCommand* C) {
    TControlManager::TMarkerCopy m;
    if (auto* c = AsMarker(C)) {
        m.Valid = true;
        m.OnContinue_WaitForReady = c->OnContinue_WaitForReady();
        m.OnContinue_SyncToVideoEnd = c->OnContinue_SyncToVideoEnd();
        m.OnGotoFrom_SyncToVideoEnd = c->OnGotoFrom_SyncToVideoEnd();
        m.OnContinue_SyncToVideoEnd_OfPlayerAtAddress = c->OnContinue_SyncToVideoEnd_OfPlayerAtAddress();
        m.OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress = c->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress();
        m.OnJumpHere = c->OnJumpHereExecuteCommand();
    }
    return m;
}

// Text for the HTML list: markup characters escaped, line breaks as <br>,
// double quotes as single ones.
QString HtmlText(const QString& Text) { return TextToHTMLLine(Text); }

} // namespace ctlmgr

using namespace ctlmgr;

// ---------------------------------------------------------------------------
// Default hooks

void TControlManagerHooks::PausePlaying(TGlobalMediaManager& G) { G.SetStatus(msPaused); }
void TControlManagerHooks::StopPlaying(TGlobalMediaManager& G) { G.SetStatus(msStopped); }
bool TControlManagerHooks::NETClientIdentified() { return MediaManagerHost().NETClientIdentified(); }

bool TControlManagerHooks::ExecuteRemoteText(const QString& Text, int64_t BasePosition, int32_t BaseChannel) {
    TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager();
    if (!m)
        return false;
    // The base position and channel apply to one execution only. Resetting them in a destructor
    // covers each way out of the function, including an exception; the values -1 and 0 are also
    // what callers pass when a text has no base.
    struct TReset {
        TZRL_RemoteCommands_Manager* M;
        ~TReset() {
            M->BasePlayPositionForNextExecute = -1;
            M->BaseChannelNr = 0;
        }
    } reset{m};
    m->BasePlayPositionForNextExecute = BasePosition;
    m->BaseChannelNr = BaseChannel;
    return m->ExecuteCommand(Text, TRemoteCommandOrigin::ControlTrack);
}

// ---------------------------------------------------------------------------

TControlManager::TControlManager(TGlobalMediaManager* Media) : FMedia(Media), FHooks(&FDefaultHooks) {
    // ARGB32 gives each picture an alpha channel, which the loop below needs: a pixel whose colour
    // bits are all zero is rewritten as 0, which also sets its alpha to zero. A picture that
    // failed to load has height 0 and skips the loop.
    for (int i = 0; i < ControlEventCount; ++i) {
        FActionImages[size_t(i)] =
            QImage(QStringLiteral(":/control/%1.xpm").arg(QLatin1String(ImageResources[i])))
                .convertToFormat(QImage::Format_ARGB32);
        // Black is the transparent colour of the pictures.
        QImage& img = FActionImages[size_t(i)];
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == 0)
                    img.setPixel(x, y, 0);
    }
    // Must follow the loading loop. From here on the painting code reads the images through a
    // pointer into this object.
    UpdateImagelist();
    if (TZRL_RemoteCommands_Manager* r = RemoteCommands_Manager())
        BindRemoteCommands_ControlManager(*r, this);
}

TControlManager::~TControlManager() {
    if (TZRL_RemoteCommands_Manager* r = RemoteCommands_Manager())
        BindRemoteCommands_ControlManager(*r, nullptr);
    // The published images are withdrawn only if they are this manager's own. If another manager
    // has installed its set in the meantime, that set stays in place.
    if (ControlActionImage(0) == &FActionImages[0])
        SetControlActionImages(nullptr);
}

// The pointer is kept, not the object, so the hooks must outlive their use here. Null brings back
// the default hooks, which is why FHooks is used elsewhere without a null test.
void TControlManager::SetHooks(TControlManagerHooks* Hooks) { FHooks = Hooks ? Hooks : &FDefaultHooks; }

// An action outside 0..9 gives a shared null image, so the returned reference is valid for any
// input.
const QImage& TControlManager::ActionImage(int32_t Action) const {
    static const QImage none;
    return Action >= 0 && Action < ControlEventCount ? FActionImages[size_t(Action)] : none;
}

void TControlManager::UpdateImagelist() { SetControlActionImages(&FActionImages); }

void TControlManager::SetEnabled(bool Value) {
    if (FSettings.Enabled != Value)
        FSettings.Enabled = Value;
}

void TControlManager::SetSettings(const TControlManagerSettings& Value) { SetEnabled(Value.Enabled); }

void TControlManager::SaveValues(TSectionItemDatei& D) {
    D.WriteBoolean(QStringLiteral("ControlSettings"), QStringLiteral("Enabled"), FSettings.Enabled);
}

// A file without the entry leaves the manager enabled, since the default passed is true.
void TControlManager::LoadValues(TSectionItemDatei& D) {
    SetEnabled(D.ReadBoolean(QStringLiteral("ControlSettings"), QStringLiteral("Enabled"), true));
}

// A manager built without its own media manager looks up the global one at each call, so the
// result can change between calls and can be null.
TGlobalMediaManager* TControlManager::Media() const { return FMedia ? FMedia : GlobalMediaManager(); }

// Null while no project is open. The callers hand that null on to TListLock, which then refuses
// the lock.
TCommandListmanager* TControlManager::Commands() const {
    TGlobalMediaManager* g = Media();
    if (!g || !g->MehrSpurProjekt())
        return nullptr;
    return g->CommandListManager();
}

// An empty list is reported as null, so callers with a list may rely on at least one command;
// PositionOfCommandNo needs this for its CommandCount() - 1. Call it with the lock held.
TCommandList* TControlManager::List(TCommandListmanager* M) const {
    if (!M)
        return nullptr;
    TCommandList* l = M->GetCommandList(TControlCommand::Class(), FAddress, false);
    return l && l->CommandCount() > 0 ? l : nullptr;
}

// The position and ID lookups call this first, so that a failed lookup leaves nothing found
// instead of the marker of an earlier one. The returned position alone does not tell success from
// failure.
void TControlManager::ClearFound() {
    FLastPositionFound = false;
    FLastCommandFound = nullptr;
}

void TControlManager::Found(TCustomCommand* C) {
    FLastPositionFound = C != nullptr;
    FLastCommandFound = C;
}

// ---------------------------------------------------------------------------
// Lookups

TCustomCommand* TControlManager::CommandAtPosIn(TCommandList* L, int64_t Pos, int32_t Channel, bool FindFirst) {
    // Expects the caller to hold the list lock; it takes none itself, so that methods already
    // inside the lock can use it.
    ClearFound();
    if (!L)
        return nullptr;
    // Any negative channel is reduced to -1, the value used here for a search over all channels.
    int32_t i = L->IndexOfLastCommandInPosition(Pos, Channel >= 0 ? Channel : -1);
    // Before the first marker the index is negative. With FindFirst the first marker is taken
    // instead, so the result may then start after Pos.
    if (i < 0 && FindFirst)
        i = 0;
    TCustomCommand* c = nullptr;
    if (Channel >= 0 && L->CommandsByChannelInUse())
        c = L->GetCommandsByChannel(Channel, i);
    // Reached when no channel was asked for, when the list keeps no channel lists, or when the
    // channel gave nothing; the index is then read against the whole list.
    if (!c)
        c = L->GetCommand(i);
    Found(c);
    return c;
}

TCustomCommand* TControlManager::CommandAtPos(int64_t Pos, int32_t Channel, bool FindFirstCommandBeforeIt) {
    ClearFound();
    TCommandListmanager* m = Commands();
    TListLock lock(m, false);
    if (!lock.Granted())
        return nullptr;
    return CommandAtPosIn(List(m), Pos, Channel, FindFirstCommandBeforeIt);
}

// Indexes beyond the end are pulled back to the last command: with 5 commands, index 9 reads
// number 4. A negative index, a missing list or a missing command gives the current play position,
// with nothing marked as found.
int64_t TControlManager::PositionOfCommandNo(int32_t Index) {
    ClearFound();
    TGlobalMediaManager* g = Media();
    const int64_t play = g ? g->GetPlayPosition() : 0;
    TCommandListmanager* m = Commands();
    TListLock lock(m, false);
    TCommandList* l = lock.Granted() ? List(m) : nullptr;
    if (Index < 0 || !l)
        return play;
    TCustomCommand* c = l->GetCommand(std::min(Index, l->CommandCount() - 1));
    if (!c)
        return play;
    Found(c);
    return c->StartZeit();
}

// IDs need not be unique: among markers with the same ID the one nearest to the play position
// wins. With "A" at 1000 and at 9000 and playback at 6000, the distances are 5000 and 3000, so
// 9000 is returned. If nothing matches, the result is the play position itself, so callers that
// must know have to look at FLastPositionFound.
int64_t TControlManager::PositionOfCommandWithIDIn(TCommandList* L, const QString& ID) {
    ClearFound();
    TGlobalMediaManager* g = Media();
    const int64_t play = g ? g->GetPlayPosition() : 0;
    if (ID.isEmpty() || !L)
        return play;
    TCustomCommand* best = nullptr;
    int64_t bestDistance = 0;
    for (int32_t i = 0; i < L->CommandCount(); ++i) {
        auto* c = AsMarker(L->GetCommand(i));
        if (!c || !TextEquals(c->ID(), ID))
            continue;
        const int64_t d = std::llabs(c->StartZeit() - play);
        // The strict comparison keeps the marker that comes first in the list when two are equally
        // far away.
        if (!best || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    if (!best)
        return play;
    Found(best);
    return best->StartZeit();
}

int64_t TControlManager::PositionOfCommandWithID(const QString& ID) {
    ClearFound();
    TCommandListmanager* m = Commands();
    TListLock lock(m, false);
    return PositionOfCommandWithIDIn(lock.Granted() ? List(m) : nullptr, ID);
}

// With markers at 1000 and 2000 on one channel, 500 leads to 1000 and 1000 leads to 2000. From
// 2000 there is no later marker, so Pos comes back and nothing is marked as found.
int64_t TControlManager::GetNextPosition(int64_t Pos, int32_t Channel) {
    ClearFound();
    TCommandListmanager* m = Commands();
    TListLock lock(m, false);
    TCommandList* l = lock.Granted() ? List(m) : nullptr;
    TCustomCommand* c = CommandAtPosIn(l, Pos, Channel, true);
    ClearFound();
    // A marker that starts after Pos is already the answer, the case before the first marker.
    // Otherwise the step goes to the next one on the found marker's own channel, also when the
    // search covered all channels. A non-null c implies a non-null l.
    if (c && Pos >= c->StartZeit())
        c = l->GetCommandsByChannel(c->ChannelNr(), c->ChannelbasedCommandList_Index() + 1);
    if (!c)
        return Pos;
    Found(c);
    return c->StartZeit();
}

// With markers at 1000 and 2000 on one channel, 1500 leads back to 1000, the start of the marker
// it lies in. Exactly on 2000 the step goes to the marker before, again 1000; on 1000 there is
// none and Pos is returned.
int64_t TControlManager::GetPrevPosition(int64_t Pos, int32_t Channel) {
    ClearFound();
    TCommandListmanager* m = Commands();
    TListLock lock(m, false);
    TCommandList* l = lock.Granted() ? List(m) : nullptr;
    TCustomCommand* c = CommandAtPosIn(l, Pos, Channel, false);
    ClearFound();
    if (c && Pos == c->StartZeit()) {
        const int32_t i = c->ChannelbasedCommandList_Index();
        c = i > 0 ? l->GetCommandsByChannel(c->ChannelNr(), i - 1) : nullptr;
    }
    if (!c)
        return Pos;
    Found(c);
    return c->StartZeit();
}

// Steps by the number in the ID, not by place on the time line: from a marker "12" it looks for
// "13", or for "11" going back, wherever that marker lies. The target is searched as plain decimal
// text, so "007" leads on to "8". Needs the list lock held.
int64_t TControlManager::NextPrevByIDIn(TCommandList* L, int64_t Pos, bool Next) {
    ClearFound();
    if (!L)
        return Pos;
    int32_t i = std::max(L->IndexOfLastCommandInPosition(Pos, -1), 0);
    TCustomCommand* first = L->GetCommand(i);
    // Ahead of the first marker there is no ID to count from, so that marker is taken as the
    // target in both directions.
    if (i == 0 && first && first->StartZeit() > Pos) {
        Found(first);
        return first->StartZeit();
    }
    // Going forward, only the marker at Pos is tried and the loop ends if its ID is not numeric.
    // Going back, markers without a numeric ID are skipped until an earlier one has a number to
    // count from.
    for (; i >= 0; --i) {
        auto* c = AsMarker(L->GetCommand(i));
        int64_t n = 0;
        if (c && NumericID(c->ID(), n))
            return PositionOfCommandWithIDIn(L, QString::number(Next ? n + 1 : n - 1));
        if (Next)
            break;
    }
    return Pos;
}

int64_t TControlManager::GetNextPositionByID(int64_t Pos) {
    ClearFound();
    TCommandListmanager* m = Commands();
    TListLock lock(m, false);
    return NextPrevByIDIn(lock.Granted() ? List(m) : nullptr, Pos, true);
}

int64_t TControlManager::GetPrevPositionByID(int64_t Pos) {
    ClearFound();
    TCommandListmanager* m = Commands();
    TListLock lock(m, false);
    return NextPrevByIDIn(lock.Granted() ? List(m) : nullptr, Pos, false);
}

// The three continue values are overwritten each time, so a marker without these options clears
// what an earlier marker had set. An invalid copy changes nothing.
void TControlManager::ApplyContinueOptions(const TMarkerCopy& M, bool /*Always*/) {
    TGlobalMediaManager* g = Media();
    if (!g || !M.Valid)
        return;
    g->SetOnContinue_WaitForReady(M.OnContinue_WaitForReady);
    g->SetOnContinue_SyncToVideoEnd(M.OnContinue_SyncToVideoEnd);
    g->SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(M.OnContinue_SyncToVideoEnd_OfPlayerAtAddress);
    // A goto-from request stays until the jump it waits for is made.
    if (M.OnGotoFrom_SyncToVideoEnd)
        g->SetOnGotoFrom_SyncToVideoEnd(true);
    g->SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(M.OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress);
}

// Starting overrides the test for a stopped show. A jump that is about to restart playback has
// just stopped it, and without the flag its text could be held back by that stop.
bool TControlManager::RunJumpHere(const TMarkerCopy& M, bool Starting) {
    TGlobalMediaManager* g = Media();
    if (!g || !M.Valid || M.OnJumpHere.isEmpty())
        return false;
    // The text is held back only if the show is stopped and its next start mode is stopped too.
    if (!Starting && g->Status() == msStopped && g->NextStartPlaybackTime_Mode() == msStopped)
        return false;
    return FHooks->ExecuteRemoteText(M.OnJumpHere, -1, 0);
}

// Hands the text to the caller instead of running it. The continue options of the found marker are
// applied in any case, even when the show is stopped and the returned text is therefore empty.
QString TControlManager::LastCommandFound_OnJumpHere() {
    const TMarkerCopy m = CopyOf(FLastPositionFound ? FLastCommandFound : nullptr);
    ApplyContinueOptions(m, true);
    TGlobalMediaManager* g = Media();
    if (!g || !m.Valid || (g->Status() == msStopped && g->NextStartPlaybackTime_Mode() == msStopped))
        return QString();
    return m.OnJumpHere;
}

bool TControlManager::LastCommandFound_Execute_OnJumpHereExecuteCommand() {
    const TMarkerCopy m = CopyOf(FLastPositionFound ? FLastCommandFound : nullptr);
    if (!m.Valid)
        return false;
    ApplyContinueOptions(m, true);
    return RunJumpHere(m);
}

// Runs the text only; unlike the last-found variant it leaves the continue options of the media
// manager as they are.
bool TControlManager::Execute_OnJumpHereExecuteCommand(TCustomCommand* aCommand) {
    return RunJumpHere(CopyOf(aCommand));
}

// The index counts over the whole list, all channels together, and is the same number that the
// HTML list uses in its row ids. Without a list it is -1.
int32_t TControlManager::GetControlCommandsIndex(int64_t Pos) {
    TCommandListmanager* m = Commands();
    TListLock lock(m, false);
    TCommandList* l = lock.Granted() ? List(m) : nullptr;
    return l ? l->IndexOfLastCommandInPosition(Pos, -1) : -1;
}

QString TControlManager::GetCommentAtPos(int64_t Pos) {
    TCommandListmanager* m = Commands();
    TListLock lock(m, false);
    TCommandList* l = lock.Granted() ? List(m) : nullptr;
    if (!l)
        return QString();
    TCustomCommand* c = l->GetCommand(l->IndexOfLastCommandInPosition(Pos, -1));
    return c ? c->Comment() : QString();
}

void TControlManager::SetCommentAtPos(int64_t Pos, const QString& Wert) {
    TCommandListmanager* m = Commands();
    if (!m)
        return;
    const QString undoText = QStringLiteral("Control manager changed comment of control-command");
    TCommandListProject* p = m->MehrSpurProjekt();
    {
        // First look, with the shared lock: if there is no marker to edit, the method ends before
        // an undo entry is made. The lock is left before the undo manager is called.
        TListLock lock(m, false);
        TCommandList* l = lock.Granted() ? List(m) : nullptr;
        if (!l || !l->GetCommand(l->IndexOfLastCommandInPosition(Pos, -1)))
            return;
    }
    if (p)
        p->UndoManager_Merken(undoText, true, true, false);
    TCustomCommand* changed = nullptr;
    {
        // An edit: exclusive, so that no reader sees the text half written.
        TListLock lock(m, true);
        // The marker is looked up again, because the list may have changed while no lock was held;
        // the pointer from the first look must not be reused.
        TCommandList* l = lock.Granted() ? List(m) : nullptr;
        if (l)
            changed = l->GetCommand(l->IndexOfLastCommandInPosition(Pos, -1));
        if (changed)
            changed->SetComment(Wert);
    }
    // Second half of the undo pair, told apart by the first flag. It also runs if the second
    // lookup came up empty, so the call above does not stay without its partner.
    if (p)
        p->UndoManager_Merken(undoText, false, true, false);
    if (changed)
        changed->Refresh();
}

// Only asks, without acting: it tests the last marker at or before Locator and its forward action.
// With a marker at 1000, moving from 900 to 1100 reports its action, while moving from 1000 to
// 1100 gives SSE_Idle, because the marker was already reached.
TControlEvent TControlManager::ControlEventAtPos(int64_t OldLocator, int64_t Locator) {
    if (!Enabled())
        return SSE_Idle;
    TCommandListmanager* m = Commands();
    TListLock lock(m, false);
    TCommandList* l = lock.Granted() ? List(m) : nullptr;
    if (!l)
        return SSE_Idle;
    auto* c = AsMarker(l->GetCommand(l->IndexOfLastCommandInPosition(Locator, -1)));
    if (c && OldLocator < c->StartZeit() && c->Action_Vorwards() >= 0 && c->Action_Vorwards() < ControlEventCount)
        return TControlEvent(c->Action_Vorwards());
    return SSE_Idle;
}

// Asks for the list directly instead of through List(), so a list whose last marker was deleted
// still reports its tag.
int32_t TControlManager::GetLastChangedTag() {
    TCommandListmanager* m = Commands();
    if (!m)
        return 0;
    TCommandList* l = m->GetCommandList(TControlCommand::Class(), FAddress, false);
    return l ? l->LastChangedTag() : 0;
}

// ---------------------------------------------------------------------------
// Playback

namespace ctlmgr {

// One thing to do after the list lock was left, in the order decided.
struct TStep {
    enum TKind { Options, Freeze, Pause, Stop, GotoZero, GotoID, Remote, JumpHere, LogLine } Kind;
    // The marker data is held by value, because steps run after the lock was left and must not
    // refer to commands in the list.
    explicit TStep(TKind K, TControlManager::TMarkerCopy M = {}) : Kind(K), Marker(std::move(M)) {}
    TControlManager::TMarkerCopy Marker;
    int32_t Action = 0;
    int64_t Position = 0;
    int32_t Channel = 0;
    QString Text;
    int32_t FreezeMode = 0, FreezeTimeOut = -1, FreezeFade = -1, FreezeEnable = 0;
};

} // namespace ctlmgr

// Position is the old and Position2 the new play position. The result is true when a passed marker
// asked for a pause, stop, goto or remote text, also when a goto found no marker with its ID. It
// stays false for a jump-here text, and nothing is done at all on an identified network client.
bool TControlManager::ExecControlEventAtPos(int64_t Position, int64_t Position2) {
    TGlobalMediaManager* g = Media();
    if (!Enabled() || !g || !g->MehrSpurProjekt() || FHooks->NETClientIdentified())
        return false;
    TCommandListmanager* m = Commands();
    bool result = false;
    std::vector<TStep> steps;
    {
        TListLock lock(m, false);
        TCommandList* l = lock.Granted() ? List(m) : nullptr;
        if (!l)
            return false;
        // Equal positions stand for a jump that landed there. The marker must start exactly at
        // that position; one that merely began earlier does not run its text.
        if (Position == Position2) {
            auto* c = AsMarker(l->GetCommand(l->IndexOfLastCommandInPosition(Position2, -1)));
            if (c && c->StartZeit() == Position2 && !c->OnJumpHereExecuteCommand().isEmpty()) {
                TStep s(TStep::JumpHere, CopyOf(c));
                s.Text = c->OnJumpHereExecuteCommand();
                steps.push_back(s);
            }
        } else {
            const double rate = g->GetPlaybackRate();
            int32_t first, last;
            if (rate >= 0) {
                // The old position itself is excluded, so a marker does not fire twice in
                // consecutive passes. With markers at 1000, 2000 and 3000, going from 1000 to 2000
                // gives first = 1 and last = 1, only the marker at 2000.
                first = l->IndexOfLastCommandInPosition(Position, -1) + 1;
                last = l->IndexOfLastCommandInPosition(Position2, -1);
            } else {
                // A marker at the new position is passed backwards as well.
                first = l->IndexOfLastCommandInPosition(Position2 - 1, -1) + 1;
                // Going back from 3000 to 2000 with markers at 1000, 2000 and 3000, the range is 1
                // to 2. The exact test in the loop then drops the marker at 3000, which is the
                // position being left.
                last = l->IndexOfLastCommandInPosition(Position, -1);
            }
            bool freezeDone = false;
            bool moved = false;
            // Where a pause or stop holds the show: at its own marker, so
            // that a later marker at the same position is never passed
            // again (-1: not held).
            int64_t heldAt = -1;
            const bool forward = rate >= 0;
            for (int32_t i = std::max(first, 0); i <= last; ++i) {
                auto* c = AsMarker(l->GetCommand(i));
                if (!c)
                    continue;
                const int64_t start = c->StartZeit();
                // The direction of the rate and of the movement must agree. A rate of 0, or a move
                // against the rate, passes no marker.
                const bool passed = (rate > 0 && Position < Position2 && Position < start && start <= Position2) ||
                                    (rate < 0 && Position2 < Position && Position2 <= start && start < Position);
                if (!passed)
                    continue;
                QString line = g->PositionToTimeStr(Position2, false) + QStringLiteral(" (") +
                               g->PositionToTimeStr(Position2 - FHooks->OldLocator(Position), false) +
                               QStringLiteral(") Exec control-command[") + g->PositionToTimeStr(start, false) +
                               QStringLiteral(", Address=%1, Channel=%2]:").arg(c->Address()).arg(c->ChannelNr());
                // Queued for each passed marker, even if its action is skipped. As the steps run
                // in order, the options of the last passed marker win, unless a jump target sets
                // its own afterwards.
                steps.push_back(TStep(TStep::Options, CopyOf(c)));
                // Once a marker has queued a freeze, the markers after it in this pass add only
                // their options and a log line.
                if (!FIgnoreActionNextRun && !freezeDone) {
                    line += forward ? QStringLiteral(" >>") : QStringLiteral(" <<");
                    const int32_t a = forward ? c->Action_Vorwards() : c->Action_Backwards();
                    const QString gt = forward ? c->GotoID_Vorwards() : c->GotoID_Backwards();
                    // The local copy decides whether to freeze: fsemAutoIfGlobal acts as OFF while
                    // the global setting is off. The step below still passes on the mode stored in
                    // the marker.
                    int32_t e = c->FreezeScreenEnabledMode();
                    if (e == fsemAutoIfGlobal && !FHooks->GlobalFreezeScreenEnabled())
                        e = fsemOFF;
                    // The range test relies on the enum order, in which the six jump actions lie
                    // side by side. In an auto mode a pause starts no freeze but a goto does;
                    // fsemON starts one for any action, even SSE_Idle.
                    if (((e == fsemAutoIfGlobal || e == fsemAuto) && a >= SSE_GotoZeroAndPause &&
                         a <= SSE_GotoIDAndStart) ||
                        e == fsemON) {
                        freezeDone = true;
                        line += QStringLiteral(" FS");
                        TStep s(TStep::Freeze);
                        s.FreezeMode = c->FreezeScreenMode();
                        s.FreezeTimeOut = c->FreezeScreenTimeOutMS();
                        s.FreezeFade = c->FreezeScreenFadeDurationMS();
                        s.FreezeEnable = c->FreezeScreenEnabledMode();
                        // Queued ahead of the action, so the freeze has begun before the jump
                        // moves the picture.
                        steps.push_back(s);
                    }
                    // After the first transport move only the texts of the
                    // markers at the position the show is held at still run,
                    // in their order.
                    if (!moved || (start == heldAt && a == SSE_ExecRemoteCommand)) {
                        // The kind starts as LogLine to mean "nothing to do". An idle action, or a
                        // goto whose ID is missing, leaves it so, and the step is then not queued.
                        TStep s(TStep::LogLine);
                        s.Position = start;
                        s.Channel = c->ChannelNr();
                        s.Action = a;
                        switch (a) {
                        case SSE_Pause:
                            line += QStringLiteral(" Pause");
                            s.Kind = TStep::Pause;
                            result = moved = true;
                            heldAt = start;
                            break;
                        case SSE_Stop:
                            line += QStringLiteral(" Stop");
                            s.Kind = TStep::Stop;
                            result = moved = true;
                            heldAt = start;
                            break;
                        case SSE_GotoZeroAndPause:
                            line += QStringLiteral(" Goto zero and pause");
                            s.Kind = TStep::GotoZero;
                            // A goto leaves heldAt at -1, so unlike after a pause or stop, no
                            // texts of later markers are run in this pass.
                            result = moved = true;
                            break;
                        case SSE_GotoZeroAndStop:
                            line += QStringLiteral(" Goto zero and stop");
                            s.Kind = TStep::GotoZero;
                            result = moved = true;
                            break;
                        case SSE_GotoZeroAndStart:
                            line += QStringLiteral(" Goto zero and start");
                            s.Kind = TStep::GotoZero;
                            result = moved = true;
                            break;
                        case SSE_GotoIDAndPause:
                        case SSE_GotoIDAndStop:
                        case SSE_GotoIDAndStart: {
                            result = true;
                            // The variant without locking is used because the lock is already held
                            // here. On failure it returns the play position, so only the found
                            // flag tells whether there is a target.
                            const int64_t p = PositionOfCommandWithIDIn(l, gt);
                            if (FLastPositionFound) {
                                // Ordered like the enum values from SSE_GotoIDAndPause on:
                                // SSE_GotoIDAndStart minus SSE_GotoIDAndPause is 2, which gives
                                // "start".
                                static const char* const how[3] = {"pause", "stop", "start"};
                                line += QStringLiteral(" Goto ID[") + gt + QStringLiteral("] and ") +
                                        QLatin1String(how[a - SSE_GotoIDAndPause]);
                                s.Kind = TStep::GotoID;
                                s.Position = p;
                                s.Marker = CopyOf(FLastCommandFound);
                                moved = true;
                            } else {
                                // No marker has the ID: the show plays on,
                                // and the log says why.
                                line += QStringLiteral(" Goto ID[") + gt + QStringLiteral("]: no marker has this ID");
                            }
                            break;
                        }
                        case SSE_ExecRemoteCommand:
                            line += QStringLiteral(" Exec remote-command[") + gt + QStringLiteral("]");
                            s.Kind = TStep::Remote;
                            s.Text = gt;
                            s.Position = (start >= std::min(Position, Position2) && start <= std::max(Position, Position2))
                                             ? start
                                             : -1;
                            result = true;
                            break;
                        default:
                            break;
                        }
                        if (s.Kind != TStep::LogLine)
                            steps.push_back(s);
                    }
                }
                // Cleared by the first marker passed, not by the call, so a pass without markers
                // keeps the request and only one marker's action is suppressed.
                FIgnoreActionNextRun = false;
                // The log text comes last among the steps of its marker, so it is written after
                // the marker's actions have run.
                TStep logStep(TStep::LogLine);
                logStep.Text = line;
                steps.push_back(logStep);
            }
        }
    }
    // The decisions stand; the transport and the texts act without the list
    // lock, so that a text may edit or close the project.
    TMediaProjekt* project = g->MehrSpurProjekt();
    // Runs in the order decided, which matters for options, freeze and transport. Leaving the loop
    // early drops the steps that remain, including their log lines.
    for (const TStep& s : steps) {
        switch (s.Kind) {
        case TStep::Options:
            ApplyContinueOptions(s.Marker, true);
            break;
        case TStep::Freeze:
            FHooks->BeginGlobalFreezeScreen(s.FreezeMode, s.FreezeTimeOut, s.FreezeFade, s.FreezeEnable);
            break;
        case TStep::Pause:
        case TStep::Stop:
            if (s.Kind == TStep::Pause)
                FHooks->PausePlaying(*g);
            else
                FHooks->StopPlaying(*g);
            // Playback has already run past the marker, so the position is set back to it: with a
            // marker at 2000 and a pass from 1990 to 2030, the show stands at 2000, not 2030.
            g->SetPlayPosition(s.Position);
            FHooks->SetStartPlaying(false);
            break;
        case TStep::GotoZero:
            // All three variants stop before moving to zero. Pausing is then added for one of
            // them, and the start variant only requests a start through the hook.
            FHooks->StopPlaying(*g);
            g->SetPlayPosition(0);
            FHooks->ScrollTimelineTo(0);
            if (s.Action == SSE_GotoZeroAndPause)
                FHooks->PausePlaying(*g);
            FHooks->SetStartPlaying(s.Action == SSE_GotoZeroAndStart);
            break;
        case TStep::GotoID:
            if (s.Action == SSE_GotoIDAndPause)
                FHooks->PausePlaying(*g);
            else
                FHooks->StopPlaying(*g);
            g->SetPlayPosition(s.Position);
            FHooks->SetStartPlaying(s.Action == SSE_GotoIDAndStart);
            // Comes after the options of the passed marker, so those of the jump target take
            // effect.
            ApplyContinueOptions(s.Marker, true);
            // Stopped for the jump, the show starts again from the target
            // (once the renderer is ready), as a remote jump that plays on
            // does: its jump-here text runs as well.
            RunJumpHere(s.Marker, s.Action == SSE_GotoIDAndStart);
            break;
        case TStep::Remote:
            // Reading the flag also clears it, so it drops a single remote text and the next one
            // runs again.
            if (std::exchange(FTestDropMarkerCommand, false))
                break;
            // The marker's own start and channel are the base for the text, not the position
            // playback has reached by now.
            FHooks->ExecuteRemoteText(s.Text, s.Position, s.Position >= 0 ? s.Channel : 0);
            break;
        case TStep::JumpHere:
            FHooks->ExecuteRemoteText(s.Text, -1, 0);
            break;
        case TStep::LogLine:
            Log(s.Text);
            break;
        }
        // A text that closed or replaced the project ends the pass.
        if ((s.Kind == TStep::Remote || s.Kind == TStep::JumpHere || s.Kind == TStep::GotoID) &&
            (g->MehrSpurProjekt() != project || g->CommandListManager() != m))
            break;
    }
    return result;
}

// ---------------------------------------------------------------------------

QString TControlManager::GetControlCommandsStringList(bool /*CommentsOnly*/) {
    QString out = QStringLiteral("<ControlCommandsList>");
    TGlobalMediaManager* g = Media();
    TCommandListmanager* m = Commands();
    TListLock lock(m, false);
    TCommandList* l = lock.Granted() ? List(m) : nullptr;
    // The row number is the index in the whole list, so skipped commands leave gaps in the
    // numbering. Without a project or markers the result is just the empty outer element.
    for (int32_t i = 0; g && l && i < l->CommandCount(); ++i) {
        auto* c = AsMarker(l->GetCommand(i));
        if (!c)
            continue;
        const QString n = QString::number(i);
        const QString cl = QStringLiteral("ctccl%1").arg(c->ChannelNr());
        QString st = QStringLiteral(" style='background-color:transparent;'");
        if (c->IDColor() != ControlColorNone) {
            // Red is in the lowest byte: a value of 0xFF8000 is split into 0x00, 0x80 and 0xFF and
            // becomes rgb(0,128,255).
            const TColor rgb = ColorToRGBValue(c->IDColor());
            st = QStringLiteral(" style='background-color:rgb(%1,%2,%3);'")
                     .arg(rgb & 0xFF)
                     .arg((rgb >> 8) & 0xFF)
                     .arg((rgb >> 16) & 0xFF);
        }
        // This text and the next hold only fixed words and a number, so they go into the page
        // without HtmlText, which the texts entered in markers do pass through.
        const QString gf = c->OnGotoFrom_SyncToVideoEnd()
                               ? QStringLiteral("On goto from here: Sync to looping video end at address[%1]")
                                     .arg(c->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress())
                               : QString();
        const QString cf = c->OnContinue_SyncToVideoEnd()
                               ? QStringLiteral("On start from here: Sync to looping video end at address[%1]")
                                     .arg(c->OnContinue_SyncToVideoEnd_OfPlayerAtAddress())
                               : QString();
        // Each marker yields four table rows, all carrying the class of its channel. Their element
        // ids end in the row number, which is also the argument of the click handler.
        out += QStringLiteral("<tr class='") + cl + QStringLiteral("'><td></td><td colspan='3'>") +
               QStringLiteral("<div class='ctcdivNextctcTime' id='ctcdivNextctcTime") + n + QStringLiteral("'></div>") +
               QStringLiteral("<div class='ctcKTRWebClientCommand'>") + HtmlText(c->WebClientCommand()) +
               QStringLiteral("</div></td></tr>");
        out += QStringLiteral("<tr class='") + cl + QStringLiteral(" ctcrow'") + st + QStringLiteral(" id='ctctr") + n +
               QStringLiteral("' onclick='ctcclick(") + n + QStringLiteral(")'>") +
               QStringLiteral("<td class='ctcnumber'>") + n + QStringLiteral("</td><td class='ctctime'>") +
               HtmlText(g->PositionToTimeStr(c->StartZeit(), false)) + QStringLiteral("</td><td class='ctccomment'>") +
               HtmlText(c->Comment()) + QStringLiteral("</td><td class='ctcid'>") + HtmlText(c->ID()) +
               QStringLiteral("</td></tr>");
        out += QStringLiteral("<tr class='") + cl + QStringLiteral("'><td></td><td colspan='3'>") +
               QStringLiteral("<div class='ctcdiv' id='ctcdiv") + n + QStringLiteral("'></div></td></tr>");
        out += QStringLiteral("<tr class='") + cl + QStringLiteral("'><td></td><td colspan='3'>") +
               QStringLiteral("<div class='ctcdivCommands' id='ctcdivOnPassing") + n + QStringLiteral("'>") +
               HtmlText(ControlActionText(c, false, true)) + QStringLiteral("</div>") +
               QStringLiteral("<div class='ctcdivCommands' id='ctcdivOnJumpHere") + n + QStringLiteral("'>") +
               HtmlText(c->OnJumpHereExecuteCommand()) + QStringLiteral("</div>") +
               QStringLiteral("<div class='ctcdivCommands' id='ctcdivOnGotoJump") + n + QStringLiteral("'>") + gf +
               QStringLiteral("</div>") + QStringLiteral("<div class='ctcdivCommands' id='ctcdivOnContinue") + n +
               QStringLiteral("'>") + cf + QStringLiteral("</div></td></tr>");
    }
    return out + QStringLiteral("</ControlCommandsList>");
}

// ---------------------------------------------------------------------------

TControlManager* GlobalControlManager() {
    // Null without a media manager, and also when its control manager is of another class.
    TGlobalMediaManager* g = GlobalMediaManager();
    return g ? dynamic_cast<TControlManager*>(g->ControlManager()) : nullptr;
}

std::unique_ptr<TMediaOwnedManager> CreateControlManager() {
    // The lookups ask for their list by the marker class, so the classes are registered before a
    // manager exists that could use them.
    RegisterControlCommandClasses();
    return std::make_unique<TControlManager>();
}

} // namespace marlith
