#include "core/ProgramHooks.h"

#include <map>
#include <mutex>

namespace marlith {

// The list is a chain through the entries themselves: a hook that is made
// (in a struct on any thread, or as a file-level hook before main) only
// links itself in, without allocating. Both are constant-initialised, so a
// hook made before main finds them ready.
struct THookRegistryAccess {
    static constinit std::mutex Lock;
    static constinit THookEntry* First;

    static void Link(THookEntry* E) {
        std::lock_guard<std::mutex> lock(Lock);
        E->FNext = First;
        if (First)
            First->FPrev = E;
        First = E;
    }
    static void Unlink(THookEntry* E) {
        std::lock_guard<std::mutex> lock(Lock);
        if (E->FPrev)
            E->FPrev->FNext = E->FNext;
        else if (First == E)
            First = E->FNext;
        if (E->FNext)
            E->FNext->FPrev = E->FPrev;
        E->FPrev = E->FNext = nullptr;
    }
    // Name -> installed somewhere, over every entry listed now.
    static std::map<QString, bool> States() {
        std::map<QString, bool> states;
        std::lock_guard<std::mutex> lock(Lock);
        for (const THookEntry* e = First; e; e = e->FNext) {
            auto [it, added] = states.emplace(e->FullName(), false);
            it->second = it->second || e->Installed();
        }
        return states;
    }
};

constinit std::mutex THookRegistryAccess::Lock;
constinit THookEntry* THookRegistryAccess::First = nullptr;

THookEntry::THookEntry(const char* Owner, const char* Name, TProbe Probe)
    : FOwner(Owner), FName(Name), FProbe(Probe) {
    // Listed last: what the registry reads is set by then.
    THookRegistryAccess::Link(this);
}

THookEntry::~THookEntry() {
    THookRegistryAccess::Unlink(this);
}

QString THookEntry::FullName() const {
    return QString::fromLatin1(FOwner) + QLatin1Char('.') + QString::fromLatin1(FName);
}

THostHooks::THostHooks(const char* Owner, THookEntry::TProbe HostInstalled,
                       std::initializer_list<std::pair<const char*, bool>> Methods) {
    FEntries.reserve(Methods.size());
    for (const auto& [name, declared] : Methods)
        FEntries.emplace_back(Owner, name, HostInstalled, declared);
}

QStringList RegisteredHooks() {
    QStringList names;
    for (const auto& [name, installed] : THookRegistryAccess::States())
        names << name;
    return names;
}

QStringList EmptyHooks() {
    QStringList names;
    for (const auto& [name, installed] : THookRegistryAccess::States())
        if (!installed)
            names << name;
    return names;
}

} // namespace marlith
