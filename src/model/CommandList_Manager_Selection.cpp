// The selection and group lists as far as the command-list manager keeps
// them up to date: selecting and unselecting one command, the rebuild of the
// selection and group lists in the update pass, and the selection hint.

#include "model/CommandList_Manager.h"
#include "model/CommandList_Manager_Access.h"

#include <algorithm>
#include <climits>
#include <exception>

namespace marlith {

namespace {

std::atomic<bool> SelectionRecalcSelectedRunning{false};
std::atomic<bool> SelectionRecalcGroupRunning{false};
std::atomic<bool> SelectionRecalcUsedFilesRunning{false};

} // namespace

void TCommandListmanager::Select(TCustomCommand* ACommand) {
    if (!ACommand || ACommand->FSelected)
        return;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    if (!MultiSelect) {
        for (int32_t i = 0; i < FSelectedCommandsList->Count(); ++i)
            if (TCustomCommand* c = FSelectedCommandsList->GetCommand(i); c && c->FSelected) {
                c->FSelected = false;
                if (UpdateCommands_Mode())
                    c->Refresh();
            }
        FSelectedCommandsList->Clear();
        FSelectedAreasList->Clear();
        FSelectedCommand.store(nullptr);
    }
    FNeedsRecalcSelectedList.store(true);
    ACommand->FSelected = true;
    ACommand->Refresh();
    SetSelectedCommand(ACommand);
    NeedsUpdate_HinweisText.store(true);
}

void TCommandListmanager::UnSelect(TCustomCommand* ACommand) {
    if (!ACommand || !ACommand->FSelected)
        return;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    FNeedsRecalcSelectedList.store(true);
    ACommand->FSelected = false;
    TCustomCommand* self = ACommand;
    FSelectedCommand.compare_exchange_strong(self, nullptr);
    ACommand->Refresh();
    NeedsUpdate_HinweisText.store(true);
}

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

bool TCommandListmanager::SelectedCommandsAvail() const {
    return FSelectedCommandsList->RawCount() > 0;
}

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

bool TCommandListmanager::IsSelectedAGroup() {
    return SelectedCommandsCount() >= 2 && !CanGroup();
}

bool TCommandListmanager::CheckWhichCommandListsContainsSelectedCommands(bool ForcedUpdate) {
    if (!ForcedUpdate && !UpdateCommands_Mode()) {
        FNeedsRecalcSelectedAreasList.store(true);
        return false;
    }
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return false;
    CommandListManager_Log(QStringLiteral("Checking selected commands list..."), false);
    TCommandListSearchStruct s;
    for (TCommandList* list = FindFirstCommandList(s); list; list = FindNextCommandList(s))
        list->SetContainsSelectedCommands(false);
    for (int32_t i = 0; i < FSelectedCommandsList->Count(); ++i)
        if (TCustomCommand* c = FSelectedCommandsList->GetCommand(i))
            if (TCommandList* list = c->FParentCommandList)
                list->SetContainsSelectedCommands(true);
    if (TMehrSpurControlView* view = MehrSpurControl()) {
        view->ContainsSelectedCommandsUpdate();
        if (view->IsMehrSpurControl())
            view->NeedsUpdateBothScrollbars(true);
    }
    CommandListManager_Log(QStringLiteral("Checking selected commands list...OK"), false);
    return true;
}

void TCommandListmanager::RecalcSelectedLists() {
    if (!FNeedsRecalcSelectedList.load() && !FNeedsRecalcSelectedAreasList.load())
        return;
    TCommandListRunningFlag running(SelectionRecalcSelectedRunning);
    if (!running.Owned())
        return;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    if (FNeedsRecalcSelectedList.exchange(false)) {
        FNeedsRecalcSelectedAreasList.store(false);
        CommandListManager_Log(QStringLiteral("Recalculating SelectedLists(+areas)..."), true);
        FSelectedCommandsList->Clear();
        FSelectedAreasList->Clear();
        int32_t count = 0;
        for (TCustomCommand* c = BaseUniqueCommand(); c; c = c->FNextUniqueCommandPtr) {
            ++count;
            if (c->CommandDeleted() || !c->FSelected)
                continue;
            CommandListManager_Log(QStringLiteral("Recalculating SelectedLists(+areas)...Add command[") +
                                       c->CommandDescription(false) + QStringLiteral("]"),
                                   false, true);
            FSelectedCommandsList->Add(c, false);
            FSelectedAreasList->AddArea(c->MinPosition(), c->MaxPosition());
        }
        FCommandsCount.store(count);
        FNeedsRecalcCommandsCount.store(false);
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
        bool again = true;
        while (again) {
            again = false;
            FGroupedCommandList->Clear();
            minID = INT_MAX;
            maxID = 0;
            int32_t count = 0;
            for (TCustomCommand* c = BaseUniqueCommand(); c; c = c->FNextUniqueCommandPtr) {
                ++count;
                if (c->CommandDeleted() || c->GroupIDCount() == 0)
                    continue;
                CommandListManager_Log(QStringLiteral("Recalculating GroupLists...Add command[") +
                                           c->CommandDescription(false) + QStringLiteral("]"),
                                       false, true);
                FGroupedCommandList->Add(c);
                for (int32_t id : c->FGroupIDs) {
                    minID = std::min(minID, id);
                    maxID = std::max(maxID, id);
                }
            }
            FCommandsCount.store(count);
            CommandListManager_Log(
                QStringLiteral("Recalculating GroupLists...Number of Group-IDs in use: %1 (Min: %2, Max: %3)")
                    .arg(FGroupedCommandList->Count())
                    .arg(minID)
                    .arg(maxID),
                true);
            for (int32_t i = FGroupedCommandList->Count() - 1; i >= 0; --i) {
                TSingleCommandList* sub = FGroupedCommandList->GetCriteriaCommandList(i);
                if (!sub || sub->Count() != 1)
                    continue;
                TCustomCommand* c = sub->GetCommand(0);
                const int32_t id = c->TopGroupID();
                c->RemoveGroupID(id);
                FGroupedCommandList->Delete(i);
                CommandListManager_Log(
                    QStringLiteral("Recalculating GroupLists...Removed unused Group-ID[%1] @Index[%2]...")
                        .arg(id)
                        .arg(i),
                    false);
                if (c->GroupIDCount() > 0)
                    again = true;
            }
            if (again)
                CommandListManager_Log(
                    QStringLiteral(
                        "Recalculating GroupLists...Removing unused Group-ID(s) and forcing another run..."),
                    true);
        }
        CommandListManager_Log(
            QStringLiteral("Recalculating GroupLists...OK (Min-ID: %1  Max-ID: %2)").arg(minID).arg(maxID),
            true);
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("RecalcGroupList exception: ") + QString::fromUtf8(e.what()));
    }
    FNeedsRecalcGroupList.store(false);
    NeedsUpdate_HinweisText.store(true);
}

void TCommandListmanager::RecalcCommandsWithUsedFilesList() {
    if (!FNeedsRecalcCommandsWithUsedFilesList.load())
        return;
    TCommandListRunningFlag running(SelectionRecalcUsedFilesRunning);
    if (!running.Owned())
        return;
    FNeedsRecalcCommandsWithUsedFilesList.store(false);
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    FCommandsWithUsedFilesList->Clear();
    for (TCustomCommand* c = BaseUniqueCommand(); c; c = c->FNextUniqueCommandPtr) {
        QStringList files;
        if (!c->CommandDeleted() && c->UsedFileNamesToStringList(files))
            FCommandsWithUsedFilesList->Add(c, false);
    }
    if (FCommandsWithUsedFilesList->NeedsToSort())
        FCommandsWithUsedFilesList->Sort();
}

void TCommandListmanager::Ausgabe_Hinweistext() {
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
                subGroups = subGroups || c->GroupIDCount() > 1;
            }
        if (IsSelectedAGroup()) {
            image = n <= 4 ? 293 + n : 298;
            tail = QStringLiteral(" Click to ungroup selected group [G]");
            text = QStringLiteral("Group of %1 commands selected").arg(n);
            if (subGroups)
                text += QStringLiteral("\r\n (Sub-Groups inside)");
        } else {
            image = n <= 4 ? 261 + n : 266;
            if (n > 1)
                tail = QStringLiteral(" Click to build a group of selected commands [G]");
            text = QStringLiteral("%1 commands selected").arg(n);
            if (groups)
                text += QStringLiteral("\r\n (Groups inside)");
        }
    }
    fHinweisCaption = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    fHinweisHint = text + QStringLiteral("\r\n") + tail;
    fHinweisImageIndex = image;
    ShowModelServices().SetGroupActionDisplay(fHinweisCaption, fHinweisHint, fHinweisImageIndex);
}

} // namespace marlith
