/*
 * Keeps each noted command as a pointer plus its manager, that manager's liveness token and the
 * GUID, and resolves the entry afresh at the moment of telling.
 */
#include "model/commands/CommandList_Manager_Tell.h"

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"

#include <algorithm>

namespace marlith {

void TCommandsToTell::Note(TCustomCommand* Command) {
    if (!Command || Command->CommandDeleted())
        return;
    if (std::any_of(FNoted.begin(), FNoted.end(), [&](const TNoted& N) { return N.Command == Command; }))
        return;
    TCommandListmanager* owner = Command->ParentCommandListManager();
    FNoted.push_back(
        {Command, owner, owner ? owner->AliveToken() : std::weak_ptr<const void>(), Command->CommandGUID()});
}

void TCommandsToTell::TellEach(const std::function<void(TCustomCommand*)>& Tell) const {
    for (const TNoted& n : FNoted) {
        TCustomCommand* command = n.Command;
        if (n.Owner) {
            // Owner is a plain pointer, so the token is tested before the lookup goes through it.
            if (n.OwnerAlive.expired())
                continue;
            command = n.Owner->CommandOfGUID(n.GUID);
        }
        // The lookup may yield null.
        if (command && !command->CommandDeleted())
            Tell(command);
    }
}

} // namespace marlith
