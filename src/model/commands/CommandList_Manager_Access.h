#pragma once

// The command-list lock as the units of the command-list manager use it
// inside (not for other subsystems).

#include "core/Global_SyncThreadAccessManager.h"
#include "model/commands/CommandList_Manager.h"

#include <atomic>

namespace marlith {

// The manager whose exclusive access the calling thread holds for one bulk
// operation (see TCommandListBulkHold), else nullptr.
extern constinit thread_local TCommandListmanager* CommandListBulkHolderOfThread;
// The lock's default thread-index cell, used whenever a caller passes none.
// One per thread: it only caches the thread's entry in the access manager.
extern constinit thread_local int32_t CommandListDefaultThreadIndex;
extern constinit std::atomic<TSyncThreadAccessManager*> CommandListTestAccessManager;

// CommandListAccessManager() for the inline reader path.
inline TSyncThreadAccessManager* CommandListAccessManagerInline() {
    TSyncThreadAccessManager* test = CommandListTestAccessManager.load(std::memory_order_acquire);
    return test ? test : GlobalSyncThreadAccessManager();
}

// Enters the lock for the scope; Granted() tells whether access was given.
// Inside a bulk hold of the same manager on the same thread there is nothing
// to enter: the hold already is exclusive.
class TCommandListAccessGuard {
public:
    TCommandListAccessGuard(TCommandListmanager* AManager, bool AExclusive,
                            uint32_t ATimeOut = CommandListAccess_Infinite)
        : fManager(AManager), fExclusive(AExclusive) {
        if (fManager && fManager == CommandListBulkHolderOfThread) {
            fGranted = true;
            fEntered = false;
            return;
        }
        // A reader's steady state inline: no call, lock or system call.
        if (!fExclusive && fManager) {
            TSyncThreadAccessManager* am = CommandListAccessManagerInline();
            if (am && (fReaderEntry = am->EnterSharedFastOwn())) {
                fGranted = fEntered = true;
                fReader = am;
                return;
            }
        }
        fGranted = fManager && fManager->Enter_CS_CommandListManager(fExclusive, nullptr, ATimeOut);
        fEntered = fGranted;
    }
    ~TCommandListAccessGuard() {
        if (!fEntered)
            return;
        if (fReader && fReader->LeaveSharedFastOwn(fReaderEntry))
            return;
        fManager->Leave_CS_CommandListManager(fExclusive, nullptr);
    }
    TCommandListAccessGuard(const TCommandListAccessGuard&) = delete;
    TCommandListAccessGuard& operator=(const TCommandListAccessGuard&) = delete;
    bool Granted() const { return fGranted; }

private:
    TCommandListmanager* fManager;
    TSyncThreadAccessManager* fReader = nullptr;
    TSyncThreadAccessManager::TThreadEntry* fReaderEntry = nullptr;
    bool fExclusive;
    bool fGranted;
    bool fEntered;
};

// Exclusive access for one bulk operation of many small steps (restoring an
// undo step): entered once for the scope, and every access guard of the same
// manager on this thread inside it enters nothing. Nests; Granted() tells
// whether access was given.
class TCommandListBulkHold {
public:
    explicit TCommandListBulkHold(TCommandListmanager* AManager)
        : fManager(AManager), fPrevious(CommandListBulkHolderOfThread) {
        fGranted = fManager && fManager->Enter_CS_CommandListManager(true);
        if (fGranted)
            CommandListBulkHolderOfThread = fManager;
    }
    ~TCommandListBulkHold() {
        if (!fGranted)
            return;
        CommandListBulkHolderOfThread = fPrevious;
        fManager->Leave_CS_CommandListManager(true);
    }
    TCommandListBulkHold(const TCommandListBulkHold&) = delete;
    TCommandListBulkHold& operator=(const TCommandListBulkHold&) = delete;
    bool Granted() const { return fGranted; }

private:
    TCommandListmanager* fManager;
    TCommandListmanager* fPrevious;
    bool fGranted = false;
};

// Exclusive access for freeing shared data: waits however long the readers
// take (logging "<What>: still waiting for ..." every longest wait) and never
// goes on without the lock, so nothing is freed under a reader.
class TCommandListTeardownGuard {
public:
    TCommandListTeardownGuard(TCommandListmanager* AManager, const char* AWhat);
    ~TCommandListTeardownGuard() {
        if (fGranted)
            fManager->Leave_CS_CommandListManager(true, nullptr);
    }
    TCommandListTeardownGuard(const TCommandListTeardownGuard&) = delete;
    TCommandListTeardownGuard& operator=(const TCommandListTeardownGuard&) = delete;

private:
    TCommandListmanager* fManager;
    bool fGranted = false;
};

// Suspends the manager's updates for the scope when Suspend is true (the
// lists are then rebuilt once, when the outermost exclusive hold ends).
// Declare it after the access guard so that updates resume before the hold
// is left.
class TCommandListUpdateSuspension {
public:
    TCommandListUpdateSuspension(TCommandListmanager* AManager, bool Suspend)
        : fManager(Suspend ? AManager : nullptr) {
        if (fManager)
            fManager->SetUpdateCommands_Mode(false);
    }
    ~TCommandListUpdateSuspension() {
        if (fManager)
            fManager->SetUpdateCommands_Mode(true);
    }
    TCommandListUpdateSuspension(const TCommandListUpdateSuspension&) = delete;
    TCommandListUpdateSuspension& operator=(const TCommandListUpdateSuspension&) = delete;

private:
    TCommandListmanager* fManager;
};

// Exclusive access taken directly from the access manager: no leave event
// and no change of the busy state (list sorting, the rebuild). False when it
// was not granted within the manager's longest wait.
bool CommandListDirectExclusiveEnter();
void CommandListDirectExclusiveLeave();

class TCommandListDirectExclusiveGuard {
public:
    TCommandListDirectExclusiveGuard() : fGranted(CommandListDirectExclusiveEnter()) {}
    ~TCommandListDirectExclusiveGuard() {
        if (fGranted)
            CommandListDirectExclusiveLeave();
    }
    TCommandListDirectExclusiveGuard(const TCommandListDirectExclusiveGuard&) = delete;
    TCommandListDirectExclusiveGuard& operator=(const TCommandListDirectExclusiveGuard&) = delete;
    bool Granted() const { return fGranted; }

private:
    bool fGranted;
};

// True while some manager of the process rebuilds its lists.
bool CommandListsBeingRebuilt();

// A unit-wide running flag taken for the duration of a rebuild (cleared also
// when the rebuild raises); Owned() is false when the rebuild already runs.
class TCommandListRunningFlag {
public:
    explicit TCommandListRunningFlag(std::atomic<bool>& AFlag) : fFlag(AFlag) {
        bool expected = false;
        fOwned = fFlag.compare_exchange_strong(expected, true);
    }
    ~TCommandListRunningFlag() {
        if (fOwned)
            fFlag.store(false);
    }
    TCommandListRunningFlag(const TCommandListRunningFlag&) = delete;
    TCommandListRunningFlag& operator=(const TCommandListRunningFlag&) = delete;
    bool Owned() const { return fOwned; }

private:
    std::atomic<bool>& fFlag;
    bool fOwned;
};

} // namespace marlith
