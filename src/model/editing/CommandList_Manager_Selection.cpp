// The selection and the groups: selecting (a member of a group selects its
// top group), selecting all or an area, deleting the selection, building and
// dissolving groups, the rebuild of the selection and group lists in the
// update pass, and the selection hint.

#include "core/MessageBox.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"

#include <algorithm>
#include <unordered_map>
#include <climits>
#include <exception>

namespace marlith {

namespace {

// These flags belong to the whole program, not to one manager. A rebuild that finds its flag taken
// returns at once and leaves the manager's own needs-recalc flag set, so the work is still due at
// a later call.
std::atomic<bool> SelectionRecalcSelectedRunning{false};
std::atomic<bool> SelectionRecalcGroupRunning{false};
std::atomic<bool> SelectionRecalcUsedFilesRunning{false};

} // namespace

// Marks the command and its top group as selected but does not touch the selection list; that
// follows from the FSelected marks in RecalcSelectedLists. Null, deleted and already selected
// commands are ignored, which also ends any repetition for the members of a group.
void TCommandListmanager::Select(TCustomCommand* ACommand) {
    if (!ACommand || ACommand->FSelected || ACommand->CommandDeleted())
        return;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    // Must come before the new mark is set, or the new command would be cleared together with the
    // old selection.
    if (!MultiSelect)
        UnSelectAll();
    // Set ahead of the marks below: the selection list no longer matches FSelected from here on.
    FNeedsRecalcSelectedList.store(true);
    ACommand->FSelected = true;
    ACommand->Refresh();
    // A member of a group selects its whole top group.
    if (!ShowModelServices().SingleModeActive() && ACommand->TopGroupID() != -1) {
        // The members come from the sorted group list, which FindFirstGroupedCommand rebuilds
        // first when it is out of date. ACommand itself can be among them; marking it twice does
        // no harm.
        TSortedCommandListSearchStruct s;
        for (TCustomCommand* c = FindFirstGroupedCommand(ACommand, s, false); c;
             c = FindNextGroupedCommand(s)) {
            if (c->CommandDeleted())
                continue;
            c->FSelected = true;
            if (UpdateCommands_Mode())
                c->Refresh();
        }
    }
    SetSelectedCommand(ACommand);
    NeedsUpdate_HinweisText.store(true);
}

// The counterpart of Select: taking one member out takes out its whole top group, so a group is
// not left half selected.
void TCommandListmanager::UnSelect(TCustomCommand* ACommand) {
    if (!ACommand || !ACommand->FSelected)
        return;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    FNeedsRecalcSelectedList.store(true);
    ACommand->FSelected = false;
    // A copy is needed because compare_exchange_strong writes the value it found into its first
    // argument when the comparison fails; with ACommand itself, the lines below would work on a
    // different command. The exchange clears FSelectedCommand only if it still names this command.
    TCustomCommand* self = ACommand;
    FSelectedCommand.compare_exchange_strong(self, nullptr);
    ACommand->Refresh();
    if (!ShowModelServices().SingleModeActive() && ACommand->TopGroupID() != -1) {
        TSortedCommandListSearchStruct s;
        for (TCustomCommand* c = FindFirstGroupedCommand(ACommand, s, false); c;
             c = FindNextGroupedCommand(s)) {
            c->FSelected = false;
            TCustomCommand* member = c;
            FSelectedCommand.compare_exchange_strong(member, nullptr);
            c->Refresh();
        }
    }
    NeedsUpdate_HinweisText.store(true);
}

void TCommandListmanager::UnSelectAll() {
    // Brings the list up to date with the marks. The loop below clears FSelected only for listed
    // commands, so one selected since the last rebuild would otherwise keep its mark.
    UpdateLists(false, true);
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    // Repeated now that access is held, as the selection may have changed between the first call
    // and the grant.
    UpdateLists(false, true);
    if (FSelectedCommandsList->Count() > 0) {
        for (int32_t i = 0; i < FSelectedCommandsList->Count(); ++i)
            if (TCustomCommand* c = FSelectedCommandsList->GetCommand(i); c && c->FSelected) {
                c->FSelected = false;
                if (UpdateCommands_Mode())
                    c->Refresh();
            }
        // Emptied directly instead of being marked for a rebuild: with all marks cleared, the
        // empty lists are already the right result.
        FSelectedCommandsList->Clear();
        FSelectedAreasList->Clear();
        // Forced, because outside the update mode an unforced call would only note the work for
        // later and the tracks would go on showing a selection.
        CheckWhichCommandListsContainsSelectedCommands(true);
        NeedsUpdate_HinweisText.store(true);
    }
    FSelectedCommand.store(nullptr);
}

// With tracks selected in the view, takes the commands of those tracks, narrowed to CommandType if
// given. With no track selected it goes through the whole command chain.
void TCommandListmanager::SelectAll(TCommandClass CommandType) {
    TMehrSpurControlView* view = MehrSpurControl();
    if (!view || !view->IsMehrSpurControl())
        return;
    {
        TCommandListAccessGuard access(this, true);
        if (!access.Granted())
            return;
        UpdateLists(false, true);
        // Select empties the selection whenever MultiSelect is off, so it is switched on before
        // commands are added one after another. It stays on afterwards.
        MultiSelect = true;
        if (view->ExistsAnySelectedTrack()) {
            // Collected first and selected afterwards, so the search over the lists is finished
            // before selecting sets off its own updates and group searches.
            std::vector<TCustomCommand*> commands;
            TCommandListSearchStruct s;
            for (TCommandList* list = FindFirstCommandList(s); list; list = FindNextCommandList(s)) {
                if (!view->ExistsSelectedTrackOfClassAndAddress(list->CommandClass()->SpurControlClass(),
                                                                list->CommandAddress()))
                    continue;
                // Asks for exactly this class; derived classes do not match, unlike in
                // FindNextSelectedCommand.
                if (CommandType && list->CommandClass() != CommandType)
                    continue;
                for (int32_t i = 0; i < list->GetCommandCount(); ++i)
                    commands.push_back(list->GetCommand(i));
            }
            for (TCustomCommand* c : commands)
                c->SetSelected(true);
        } else {
            for (TCustomCommand* c = BaseUniqueCommand(); c; c = c->FNextUniqueCommandPtr)
                if (!c->CommandDeleted())
                    c->SetSelected(true);
        }
    }
    NeedsUpdate_HinweisText.store(true);
}

// Replaces the selection by the commands that begin to take effect within the area, limited to the
// selected tracks if there are any.
void TCommandListmanager::SelectAllInArea(int64_t APosLeft, int64_t APosRight) {
    TMehrSpurControlView* view = MehrSpurControl();
    if (!view || !view->IsMehrSpurControl())
        return;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    // Needed explicitly, because with MultiSelect on nothing else removes the previous selection.
    UnSelectAll();
    MultiSelect = true;
    const bool tracksSelected = view->ExistsAnySelectedTrack();
    std::vector<TCustomCommand*> commands;
    TCommandListSearchStruct s;
    for (TCommandList* list = FindFirstCommandList(s); list; list = FindNextCommandList(s)) {
        if (tracksSelected && !view->ExistsSelectedTrackOfClassAndAddress(
                                  list->CommandClass()->SpurControlClass(), list->CommandAddress()))
            continue;
        // From the first command behind the one in effect at APosLeft up to
        // the one in effect at APosRight.
        const int32_t a = list->IndexOfLastCommandInPosition(APosLeft, -1);
        const int32_t b = list->IndexOfLastCommandInPosition(APosRight, -1);
        // The command already in effect at APosLeft is left out. With commands starting at 0,
        // 1000, 2000 and 3000 and an area of 1500 .. 3200, a is 1 and b is 3, so indices 2 and 3
        // are taken. If a equals b, nothing in this list begins inside the area.
        for (int32_t i = a + 1; i <= b; ++i)
            if (TCustomCommand* c = list->GetCommand(i))
                commands.push_back(c);
    }
    for (TCustomCommand* c : commands)
        c->SetSelected(true);
    NeedsUpdate_HinweisText.store(true);
}

// Asks if wanted, records the undo steps, then deletes. A locked view, an empty selection, refused
// access or any answer but OK leaves everything as it is.
void TCommandListmanager::DeleteAllSelected(bool RequestDLG, bool UndoMerken) {
    TMehrSpurControlView* view = MehrSpurControl();
    if (!view || !view->IsMehrSpurControl() || view->SpurBearbeitungsModus() == SBM_Locked)
        return;
    if (SelectedCommandsCount() == 0)
        return;
    {
        // Only tries whether access can be had, so that no question is asked in vain. The block
        // ends before the question, because access held while the message box runs the event loop
        // would block others for as long as it stays open.
        TCommandListAccessGuard shared(this, false);
        if (!shared.Granted())
            return;
    }
    // An unanswered question does not delete. The question runs the event
    // loop: a remote command may close the project (and free this manager)
    // before it is answered; then nothing is left to delete.
    if (RequestDLG) {
        // Must be taken before the question. Afterwards it is tested before any member is touched,
        // since with an expired token this object no longer exists.
        const std::weak_ptr<const void> alive = AliveToken();
        const int answer = KTRMessageBox(QStringLiteral("All selected commands will be removed!"),
                                         QStringLiteral("Are you sure?"),
                                         MB_OKCANCEL | MB_ICONWARNING | MessageBoxSafeAnswer(IDCANCEL),
                                         DefaultMessageBoxTimeOutMS);
        if (alive.expired() || answer != IDOK)
            return;
    }
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    TCommandListUpdateSuspension suspension(this, true);
    ClearCommandsInProgress(nullptr);
    // The selection may have changed while the question was open, so the list is brought up to
    // date under the access now held.
    UpdateLists(false, true);
    const QString text = QStringLiteral("Delete all selected commands");
    if (UndoMerken) {
        // Both undo records are taken while the commands still exist. The second one describes the
        // state after the action by passing SaveAsDeleted as true instead of waiting for the loop
        // below.
        Merken(text, true, true, false);
        Merken(text, false, true, true);
    }
    // A copy of the pointers, so that the loop does not depend on the selection list staying
    // unchanged while commands are being deleted.
    std::vector<TCustomCommand*> selected;
    for (int32_t i = 0; i < FSelectedCommandsList->Count(); ++i)
        if (TCustomCommand* c = FSelectedCommandsList->GetCommand(i))
            selected.push_back(c);
    for (TCustomCommand* c : selected)
        c->DeleteCommand();
    FSelectedCommandsList->Clear();
    FSelectedAreasList->Clear();
    NeedsUpdate_HinweisText.store(true);
}

// Passes the undo record to the project; a manager without a project records nothing.
void TCommandListmanager::Merken(const QString& Infos, bool IsBeforeAction, bool SetDirty,
                                 bool SaveAsDeleted) {
    if (ParentMehrSpurProjekt)
        ParentMehrSpurProjekt->UndoManager_Merken(Infos, IsBeforeAction, SetDirty, SaveAsDeleted);
}

// Starts a search over the selection; a null CommandClass finds commands of any class. A pending
// rebuild is done here, before the first index is used, and not in the later steps.
TCustomCommand* TCommandListmanager::FindFirstSelectedCommand(TCommandClass CommandClass,
                                                              TSelCommandSearchStruct& SearchStruct) {
    SearchStruct.SearchCommandClass = CommandClass;
    SearchStruct.SearchIndex = 0;
    if (FNeedsRecalcSelectedList.load())
        UpdateLists(false, false);
    return FindNextSelectedCommand(SearchStruct);
}

// Takes access for this one step only, so nothing is held between calls. The position is a plain
// index into the selection list: a caller that changes the list during the search may miss
// commands or meet one twice.
TCustomCommand* TCommandListmanager::FindNextSelectedCommand(TSelCommandSearchStruct& SearchStruct) {
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return nullptr;
    while (SearchStruct.SearchIndex >= 0 && SearchStruct.SearchIndex < FSelectedCommandsList->Count()) {
        // The index moves on before the class is tested, so the next call continues behind this
        // command whether it matched or not.
        TCustomCommand* c = FSelectedCommandsList->GetCommand(SearchStruct.SearchIndex++);
        if (c && (!SearchStruct.SearchCommandClass ||
                  c->CommandClass()->InheritsFrom(SearchStruct.SearchCommandClass)))
            return c;
    }
    return nullptr;
}

// Runs Fold over the selected commands, beginning with Start. An empty selection or refused access
// returns Start unchanged, so callers cannot tell these cases from a result equal to it.
template <class F> int64_t TCommandListmanager::FoldSelectedCommands(int64_t Start, F Fold) {
    // Counted before access is taken, because SelectedCommandsCount may first bring the list up to
    // date.
    const int32_t n = SelectedCommandsCount();
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return Start;
    int64_t result = Start;
    for (int32_t i = 0; i < n; ++i)
        if (const TCustomCommand* c = FSelectedCommandsList->GetCommand(i))
            result = Fold(result, c);
    return result;
}

// Default is also a lower bound: with 500 given and the selection ending at 300, the result is
// 500.
int64_t TCommandListmanager::SelectedCommands_MaxPosition(int64_t Default) {
    return FoldSelectedCommands(
        Default, [](int64_t r, const TCustomCommand* c) { return std::max(r, c->MaxPosition()); });
}

// Start is also an upper bound, so it has to be large to have no influence: with 10000 given and
// commands from 12000 on, the result is 10000.
int64_t TCommandListmanager::SelectedCommands_MinPosition(int64_t Start) {
    return FoldSelectedCommands(
        Start, [](int64_t r, const TCustomCommand* c) { return std::min(r, c->MinPosition()); });
}

int64_t TCommandListmanager::SelectedCommands_MinStartZeit(int64_t Start) {
    return FoldSelectedCommands(
        Start, [](int64_t r, const TCustomCommand* c) { return std::min(r, c->StartZeit()); });
}

// Stores indices in the command chain instead of pointers, so the list fits only a chain with the
// same commands in the same order. Entries are appended; what List already holds stays.
void TCommandListmanager::SaveSelectedState(std::vector<int32_t>& List) {
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return;
    TCustomCommand* last = nullptr;
    int32_t index = 0;
    for (TCustomCommand* c = Commands(0, last); c; c = Commands(++index, last))
        if (c->FSelected)
            List.push_back(index);
}

void TCommandListmanager::RestoreSelectedState(const std::vector<int32_t>& List) {
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    // The commands not deleted, in chain order: a position is an index here.
    std::vector<TCustomCommand*> commands;
    TCustomCommand* last = nullptr;
    int32_t index = 0;
    for (TCustomCommand* c = Commands(0, last); c; c = Commands(++index, last))
        commands.push_back(c);
    for (int32_t position : List) {
        // A chain that has become shorter is tolerated: with 4 commands, a stored index of 5 is
        // passed over.
        if (position < 0 || position >= static_cast<int32_t>(commands.size()))
            continue;
        // Caught for each command, so that one failure does not end the restoring of the rest.
        try {
            TCustomCommand* c = commands[static_cast<size_t>(position)];
            if (!c->CommandDeleted())
                c->SetSelected(true);
        } catch (const std::exception& e) {
            CommandListManager_Log(QStringLiteral("RestoreSelectedState exception: ") +
                                   QString::fromUtf8(e.what()));
        }
    }
}

// Does a pending rebuild first, so the count agrees with the marks. A result of 0 can also mean
// that access was refused.
int32_t TCommandListmanager::SelectedCommandsCount() {
    if (FNeedsRecalcSelectedList.load())
        UpdateLists(false, false);
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return 0;
    return static_cast<int32_t>(FSelectedCommandsList->Count());
}

TCustomCommand* TCommandListmanager::SelectedCommands(int32_t Index) {
    if (FNeedsRecalcSelectedList.load())
        UpdateLists(false, false);
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return nullptr;
    return FSelectedCommandsList->GetCommand(Index);
}

// Neither rebuilds nor takes access: it answers from the list as last built, and may lag behind a
// selection change until the next rebuild.
bool TCommandListmanager::SelectedCommandsAvail() const {
    return FSelectedCommandsList->RawCount() > 0;
}

// True for at least two commands that do not already share one top group. Top groups 3, 3, 5 can
// be grouped and 3, 3, 3 cannot; if the first command is in no group, the answer is true without
// looking at the others.
bool TCommandListmanager::CanGroup() {
    const int32_t n = SelectedCommandsCount();
    if (n < 2)
        return false;
    const TCustomCommand* first = SelectedCommands(0);
    if (!first || first->TopGroupID() == -1)
        return true;
    for (int32_t i = 1; i < n; ++i)
        if (const TCustomCommand* c = SelectedCommands(i); c && c->TopGroupID() != first->TopGroupID())
            return true;
    return false;
}

// Complements CanGroup: two or more commands that cannot be grouped all have the same top group.
bool TCommandListmanager::IsSelectedAGroup() {
    return SelectedCommandsCount() >= 2 && !CanGroup();
}

// Gives the selected commands a common new group ID. The parameter Merken hides the method of the
// same name, hence the calls through this.
void TCommandListmanager::BuildGroup(bool Merken, const QString& Undo_Descr) {
    if (!CanGroup())
        return;
    const QString text = Undo_Descr.isEmpty() ? QStringLiteral("Grouped selected commands") : Undo_Descr;
    {
        TCommandListAccessGuard access(this, true);
        if (!access.Granted()) {
            NeedsUpdate_HinweisText.store(true);
            return;
        }
        // The group is built from the list and not from the marks, so the list must be current
        // before it is recorded and walked.
        UpdateLists(false, true);
        if (Merken) {
            // The commands a running drop created close their own edit first.
            if (FCurrentUndoCommandsList->Count() > 0) {
                this->Merken(text + QStringLiteral(" [Save new commands]"), false, true, false);
                FCurrentUndoCommandsList->Clear();
            }
            // Has to precede AddGroupID: this is the state an undo returns to.
            this->Merken(text, true, true, false);
        }
        // The smallest ID no command uses.
        std::vector<int32_t> used;
        TCommandListSearchStruct s;
        for (TCommandList* list = FindFirstCommandList(s); list; list = FindNextCommandList(s))
            for (int32_t i = 0; i < list->GetCommandCount(); ++i)
                if (const TCustomCommand* c = list->GetCommand(i))
                    used.insert(used.end(), c->FGroupIDs.begin(), c->FGroupIDs.end());
        // The search below goes upwards once and depends on the order. Each ID appears once for
        // every command carrying it, so duplicates are normal.
        std::sort(used.begin(), used.end());
        int32_t id = 0;
        // For IDs 0, 0, 1, 3 the first 0 raises id to 1, the second is below it and changes
        // nothing, 1 raises it to 2, and 3 is greater, so the gap at 2 is used. Without any IDs
        // the result is 0.
        for (int32_t u : used)
            if (u == id)
                ++id;
            else if (u > id)
                break;
        for (int32_t i = 0; i < FSelectedCommandsList->Count(); ++i)
            if (TCustomCommand* c = FSelectedCommandsList->GetCommand(i))
                c->AddGroupID(id);
    }
    if (Merken) {
        // The lists are brought up to date with the new group before the state after the action is
        // recorded.
        UpdateLists(false, true);
        this->Merken(text, false, true, false);
    }
    NeedsUpdate_HinweisText.store(true);
}

// Removes only the top group of the selection; groups further inside remain. TotalUnGroup removes
// them all.
void TCommandListmanager::UnGroup() {
    TCommandsSearchStruct s;
    if (InitCommandsAccess(s, true)) {
        if (CanUnGroup()) {
            const QString text = QStringLiteral("Ungrouped selected commands");
            Merken(text, true, true, false);
            const TCustomCommand* first = FSelectedCommandsList->GetCommand(0);
            // Read once before the loop: removing the ID changes the first command's top group,
            // and the others would then be asked to drop the wrong one.
            const int32_t id = first ? first->TopGroupID() : -1;
            if (id != -1)
                for (int32_t i = 0; i < FSelectedCommandsList->Count(); ++i)
                    if (TCustomCommand* c = FSelectedCommandsList->GetCommand(i))
                        c->RemoveGroupID(id);
            UpdateLists(false, true);
            Merken(text, false, true, false);
        }
        // Access from InitCommandsAccess is not ended by a scope, so every path on which it was
        // granted has to reach this call.
        ReleaseCommandsAccess(s, true);
    }
    NeedsUpdate_HinweisText.store(true);
}

void TCommandListmanager::TotalUnGroup() {
    TCommandsSearchStruct s;
    if (!InitCommandsAccess(s, true))
        return;
    const QString text = QStringLiteral("Total-ungrouped selected commands (with subgroups)");
    Merken(text, true, true, false);
    for (int32_t i = 0; i < FSelectedCommandsList->Count(); ++i)
        if (TCustomCommand* c = FSelectedCommandsList->GetCommand(i); c && !c->FGroupIDs.empty()) {
            // Clears the stack directly, without RemoveGroupID, so the change tag of the parent
            // list and the mark for the group rebuild are set by hand here and below.
            c->FGroupIDs.clear();
            c->IncParentListChangedTag();
        }
    FNeedsRecalcGroupList.store(true);
    UpdateLists(false, true);
    Merken(text, false, true, false);
    NeedsUpdate_HinweisText.store(true);
    ReleaseCommandsAccess(s, true);
}

// Determines the lowest and highest group ID in use. OnlySelected takes effect only in update
// mode; otherwise all commands are covered. An empty selection returns false and leaves both
// values as the caller passed them.
bool TCommandListmanager::GetMinMaxGroupIDs(int32_t& Min_GroupID, int32_t& Max_GroupID, bool OnlySelected) {
    if (UpdateCommands_Mode() && OnlySelected) {
        CommandListManager_Log(QStringLiteral("GetMinMaxGroupIDs(Selected)..."), true);
        const int32_t n = SelectedCommandsCount();
        if (n == 0) {
            CommandListManager_Log(
                QStringLiteral("GetMinMaxGroupIDs(Selected): %1 .. %2 OK (no selected commands)")
                    .arg(Min_GroupID)
                    .arg(Max_GroupID),
                true);
            return false;
        }
        // Opposite extremes, so that the first ID found replaces them. If no command has an ID
        // they remain, and a Min above Max tells the caller that there are no groups, although the
        // result is true.
        Min_GroupID = INT_MAX;
        Max_GroupID = 0;
        for (int32_t i = 0; i < n; ++i)
            if (const TCustomCommand* c = SelectedCommands(i))
                for (int32_t id : c->FGroupIDs) {
                    Min_GroupID = std::min(Min_GroupID, id);
                    Max_GroupID = std::max(Max_GroupID, id);
                }
        CommandListManager_Log(
            QStringLiteral("GetMinMaxGroupIDs(Selected): %1 .. %2 OK").arg(Min_GroupID).arg(Max_GroupID),
            true);
        return true;
    }
    CommandListManager_Log(QStringLiteral("GetMinMaxGroupIDs(All)..."), true);
    Min_GroupID = INT_MAX;
    Max_GroupID = 0;
    {
        TCommandListAccessGuard access(this, false);
        // Refused access gives the same INT_MAX and 0 as a chain without groups.
        if (access.Granted())
            for (const TCustomCommand* c = BaseUniqueCommand(); c; c = c->FNextUniqueCommandPtr)
                for (int32_t id : c->FGroupIDs) {
                    Min_GroupID = std::min(Min_GroupID, id);
                    Max_GroupID = std::max(Max_GroupID, id);
                }
    }
    CommandListManager_Log(
        QStringLiteral("GetMinMaxGroupIDs(All): %1 .. %2").arg(Min_GroupID).arg(Max_GroupID), true);
    return true;
}

// Begins a search over the commands sharing aCommand's top group. The struct carries the place in
// the list to FindNextGroupedCommand. A command in no group finds nothing unless
// FindUngroupedCommands is set.
TCustomCommand*
TCommandListmanager::FindFirstGroupedCommand(TCustomCommand* aCommand,
                                             TSortedCommandListSearchStruct& aCommandGroupSearchStruct,
                                             bool FindUngroupedCommands) {
    aCommandGroupSearchStruct.FoundCommand = nullptr;
    // Done before the search begins, because a rebuild empties the list that the struct's place
    // refers to.
    if (FNeedsRecalcGroupList.load())
        RecalcGroupList();
    if (!aCommand || !(FindUngroupedCommands || aCommand->TopGroupID() != -1))
        return nullptr;
    if (!FGroupedCommandList->FindFirst(aCommand, aCommandGroupSearchStruct))
        return nullptr;
    return aCommandGroupSearchStruct.FoundCommand;
}

// Does not look at the rebuild flag: rebuilding between two steps would invalidate the running
// search.
TCustomCommand*
TCommandListmanager::FindNextGroupedCommand(TSortedCommandListSearchStruct& aCommandGroupSearchStruct) {
    if (!FGroupedCommandList->FindNext(aCommandGroupSearchStruct))
        return nullptr;
    return aCommandGroupSearchStruct.FoundCommand;
}

// Returns the first command of the group at Index as its representative. While a rebuild is due it
// answers nullptr instead of rebuilding or giving an outdated group.
TCustomCommand* TCommandListmanager::GroupedCommand(int32_t Index) {
    TCommandListAccessGuard access(this, false);
    if (!access.Granted() || FNeedsRecalcGroupList.load())
        return nullptr;
    TSingleCommandList* sub = FGroupedCommandList->GetCriteriaCommandList(Index);
    return sub ? sub->GetCommand(0) : nullptr;
}

bool TCommandListmanager::CheckWhichCommandListsContainsSelectedCommands(bool ForcedUpdate) {
    // Outside the update mode the request is only noted; RecalcSelectedLists picks the flag up and
    // then calls this method with ForcedUpdate.
    if (!ForcedUpdate && !UpdateCommands_Mode()) {
        FNeedsRecalcSelectedAreasList.store(true);
        return false;
    }
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return false;
    CommandListManager_Log(QStringLiteral("Checking selected commands list..."), false);
    TCommandListSearchStruct s;
    // All lists are reset first and the right ones set afterwards; that way a list whose last
    // selected command was unselected loses its mark without being searched for.
    for (TCommandList* list = FindFirstCommandList(s); list; list = FindNextCommandList(s))
        list->SetContainsSelectedCommands(false);
    for (int32_t i = 0; i < FSelectedCommandsList->Count(); ++i)
        if (TCustomCommand* c = FSelectedCommandsList->GetCommand(i))
            if (TCommandList* list = c->FParentCommandList)
                list->SetContainsSelectedCommands(true);
    // The view is told last, when every list carries its final mark.
    if (TMehrSpurControlView* view = MehrSpurControl()) {
        view->ContainsSelectedCommandsUpdate();
        if (view->IsMehrSpurControl())
            view->NeedsUpdateBothScrollbars(true);
    }
    CommandListManager_Log(QStringLiteral("Checking selected commands list...OK"), false);
    return true;
}

// Rebuilds what the two flags ask for. A changed selection means walking the whole chain and
// redoing both lists; changed areas alone need only a walk over the commands already listed.
void TCommandListmanager::RecalcSelectedLists() {
    if (!FNeedsRecalcSelectedList.load() && !FNeedsRecalcSelectedAreasList.load())
        return;
    TCommandListRunningFlag running(SelectionRecalcSelectedRunning);
    if (!running.Owned())
        return;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    // Cleared before the walk, so that a selection change arriving during it sets the flag again
    // and leads to another rebuild.
    if (FNeedsRecalcSelectedList.exchange(false)) {
        // The areas are rebuilt along with the selection below, so a separate request for them is
        // already met.
        FNeedsRecalcSelectedAreasList.store(false);
        CommandListManager_Log(QStringLiteral("Recalculating SelectedLists(+areas)..."), true);
        FSelectedCommandsList->Clear();
        FSelectedAreasList->Clear();
        int32_t count = 0;
        ForEachCommandAhead(ChainSnapshot(), [&](TCustomCommand* c) {
            // Counted before the filter: FCommandsCount covers every command of the snapshot, not
            // just the selected ones.
            ++count;
            if (c->CommandDeleted() || !c->FSelected)
                return;
            CommandListManager_Log(QStringLiteral("Recalculating SelectedLists(+areas)...Add command[") +
                                       c->CommandDescription(false) + QStringLiteral("]"),
                                   false, true);
            FSelectedCommandsList->Add(c, false);
            FSelectedAreasList->AddArea(c->MinPosition(), c->MaxPosition());
        });
        FCommandsCount.store(count);
        FNeedsRecalcCommandsCount.store(false);
        // Commands were added in chain order, which need not be the list's order; the sort is left
        // out where the order already holds.
        if (FSelectedCommandsList->NeedsToSort())
            FSelectedCommandsList->Sort();
        CheckWhichCommandListsContainsSelectedCommands(true);
        CommandListManager_Log(
            QStringLiteral("Recalculating SelectedLists(+areas) for %1selected commands...OK")
                .arg(FSelectedCommandsList->Count()),
            true);
    } else if (FNeedsRecalcSelectedAreasList.exchange(false)) {
        CommandListManager_Log(QStringLiteral("Recalculating Selected-areas for %1selected commands...")
                                   .arg(FSelectedCommandsList->Count()),
                               true);
        // The selected commands are the same but may have moved, so their areas are collected anew
        // from the present positions.
        FSelectedAreasList->Clear();
        for (int32_t i = 0; i < FSelectedCommandsList->Count(); ++i)
            if (TCustomCommand* c = FSelectedCommandsList->GetCommand(i)) {
                CommandListManager_Log(QStringLiteral("Recalculating Selected-areas...Add command[") +
                                           c->CommandDescription(false) + QStringLiteral("]"),
                                       false);
                FSelectedAreasList->AddArea(c->MinPosition(), c->MaxPosition());
            }
        CheckWhichCommandListsContainsSelectedCommands(true);
        CommandListManager_Log(QStringLiteral("Recalculating Selected-areas...OK"), true);
    }
}

// Works in two stages: groups with a single member are dissolved until none is left, then the
// sorted group list is built from the remaining IDs. The order matters, as otherwise the list
// would contain groups that no longer exist.
void TCommandListmanager::RecalcGroupList() {
    if (!FNeedsRecalcGroupList.load())
        return;
    TCommandListRunningFlag running(SelectionRecalcGroupRunning);
    if (!running.Owned())
        return;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    int32_t minID = INT_MAX;
    int32_t maxID = 0;
    try {
        CommandListManager_Log(QStringLiteral("Recalculating GroupLists..."), true);
        // First every group's members, counted over the whole stack of each
        // command (an outer group's members are also the members of its inner
        // groups), then the groups of one dissolve. Dropping an ID changes no
        // other group's count, so the result is the same in whatever order the
        // commands stand; the loop only ends what a damaged stack with one ID
        // twice leaves.
        int32_t pass = 0;
        for (bool again = true; again;) {
            again = false;
            // Counted afresh in each pass, because the IDs removed in the previous one are no
            // longer valid counts.
            std::unordered_map<int32_t, int32_t> members;
            ForEachCommandAhead(ChainSnapshot(), [&](const TCustomCommand* c) {
                if (c->CommandDeleted())
                    return;
                // An ID counts once per command, at its first place in the stack: a stack of 4, 7,
                // 4 adds one to 4 and one to 7. Counting the second 4 would make a lone command
                // look like a group of two.
                for (size_t k = 0; k < c->FGroupIDs.size(); ++k)
                    if (std::find(c->FGroupIDs.begin(), c->FGroupIDs.begin() + std::ptrdiff_t(k),
                                  c->FGroupIDs[k]) == c->FGroupIDs.begin() + std::ptrdiff_t(k))
                        ++members[c->FGroupIDs[k]];
            });
            if (pass++ > 0)
                CommandListManager_Log(
                    QStringLiteral(
                        "Recalculating GroupLists...Removing unused Group-ID(s) and forcing another run..."),
                    true);
            // Without any group there is nothing to dissolve.
            static const std::vector<TCustomCommand*> noCommands;
            // With no IDs at all the walk goes over the empty list and the loop ends after this
            // pass.
            const std::vector<TCustomCommand*>& walk = members.empty() ? noCommands : ChainSnapshot();
            int32_t index = -1;
            for (TCustomCommand* c : walk) {
                ++index;
                if (c->CommandDeleted())
                    continue;
                // A copy, since RemoveGroupID changes the stack that would otherwise be iterated.
                const std::vector<int32_t> ids = c->FGroupIDs;
                for (int32_t id : ids) {
                    // With command A in group 3 and command B in groups 3 and 5, the counts are 2
                    // and 1: B loses 5, and 3 stays for both. The following pass finds nothing
                    // more and ends the loop.
                    if (members[id] != 1)
                        continue;
                    c->RemoveGroupID(id);
                    again = true;
                    CommandListManager_Log(
                        QStringLiteral("Recalculating GroupLists...Removed unused Group-ID[%1] @Index[%2]...")
                            .arg(id)
                            .arg(index),
                        false);
                }
            }
        }
        FGroupedCommandList->Clear();
        int32_t count = 0;
        ForEachCommandAhead(ChainSnapshot(), [&](TCustomCommand* c) {
            ++count;
            // Deleted commands were not counted as members above either, so they must not appear
            // in the list.
            if (c->CommandDeleted() || c->GroupIDCount() == 0)
                return;
            CommandListManager_Log(QStringLiteral("Recalculating GroupLists...Add command[") +
                                       c->CommandDescription(false) + QStringLiteral("]"),
                                   false, true);
            FGroupedCommandList->Add(c);
            // Takes in the whole stack, so the logged range includes the inner groups and not only
            // the top ones.
            for (int32_t id : c->FGroupIDs) {
                minID = std::min(minID, id);
                maxID = std::max(maxID, id);
            }
        });
        FCommandsCount.store(count);
        CommandListManager_Log(
            QStringLiteral("Recalculating GroupLists...Number of Group-IDs in use: %1 (Min: %2, Max: %3)")
                .arg(FGroupedCommandList->Count())
                .arg(minID)
                .arg(maxID),
            true);
        CommandListManager_Log(
            QStringLiteral("Recalculating GroupLists...OK (Min-ID: %1  Max-ID: %2)").arg(minID).arg(maxID),
            true);
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("RecalcGroupList exception: ") + QString::fromUtf8(e.what()));
    }
    // Cleared at the end and also after an exception, so a failed rebuild is not repeated until
    // something marks the list again.
    FNeedsRecalcGroupList.store(false);
    NeedsUpdate_HinweisText.store(true);
}

void TCommandListmanager::RecalcCommandsWithUsedFilesList() {
    if (!FNeedsRecalcCommandsWithUsedFilesList.load())
        return;
    TCommandListRunningFlag running(SelectionRecalcUsedFilesRunning);
    if (!running.Owned())
        return;
    // Cleared before the rebuild, so that a mark set while it runs remains for the next call.
    FNeedsRecalcCommandsWithUsedFilesList.store(false);
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    RebuildUsedFilesLists();
}

// Composes caption, hint and image for the group action from the present selection and passes them
// on. Other methods only set NeedsUpdate_HinweisText, so several changes between two updates cost
// one composition.
void TCommandListmanager::Ausgabe_Hinweistext() {
    // The order of the conditions matters: outside the update mode the exchange is not reached and
    // the request stays set.
    if (!UpdateCommands_Mode() || !NeedsUpdate_HinweisText.exchange(false))
        return;
    QString text = QStringLiteral(" nothing selected...");
    QString tail = QStringLiteral(" Not enough commands selected to build a group...");
    int image = 261;
    const int32_t n = SelectedCommandsCount();
    if (n > 0) {
        bool subGroups = false;
        bool groups = false;
        for (int32_t i = 0; i < n; ++i)
            if (const TCustomCommand* c = SelectedCommands(i)) {
                groups = groups || c->GroupIDCount() > 0;
                // More than one ID on a command means that a group lies within another.
                subGroups = subGroups || c->GroupIDCount() > 1;
            }
        if (IsSelectedAGroup()) {
            // Index 295 to 297 for 2 to 4 commands and 298 for any larger group.
            image = n <= 4 ? 293 + n : 298;
            tail = QStringLiteral(" Click to ungroup selected group [G]");
            text = QStringLiteral("Group of %1 commands selected").arg(n);
            if (subGroups)
                text += QStringLiteral("\r\n (Sub-Groups inside)");
        } else {
            // Index 262 to 265 for 1 to 4 commands and 266 above that.
            image = n <= 4 ? 261 + n : 266;
            // A single command keeps the initial text saying that there are not enough commands
            // for a group.
            if (n > 1)
                tail = QStringLiteral(" Click to build a group of selected commands [G]");
            text = QStringLiteral("%1 commands selected").arg(n);
            if (groups)
                text += QStringLiteral("\r\n (Groups inside)");
        }
    }
    // Works on a copy, because replace changes the string in place and the hint below still needs
    // the line breaks.
    fHinweisCaption = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    fHinweisHint = text + QStringLiteral("\r\n") + tail;
    fHinweisImageIndex = image;
    ShowModelServices().SetGroupActionDisplay(fHinweisCaption, fHinweisHint, fHinweisImageIndex);
}

} // namespace marlith
