#pragma once

// Commands found under a program lock and told of something once the lock
// is left: telling may ask the operator (a load command's reload looks for
// a missing file), and no lock is held across a question.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace marlith {

class TCommandListmanager;
class TCustomCommand;

class TCommandsToTell {
public:
    // Notes Command (under the lock that keeps it alive); nullptr, a deleted
    // command and one noted before are left out.
    void Note(TCustomCommand* Command);
    bool Empty() const { return FNoted.empty(); }
    // Calls Tell for each noted command, in the order noted, with no lock
    // held by this call. Each is found again by its GUID in its command-list
    // manager first: a question asked while an earlier one was told runs
    // the event loop, which may have deleted the command or closed its show
    // (then it is skipped). A command that had no manager is told as noted.
    void TellEach(const std::function<void(TCustomCommand*)>& Tell) const;

private:
    struct TNoted {
        TCustomCommand* Command;
        TCommandListmanager* Owner;
        std::weak_ptr<const void> OwnerAlive;
        int32_t GUID;
    };
    std::vector<TNoted> FNoted;
};

} // namespace marlith
