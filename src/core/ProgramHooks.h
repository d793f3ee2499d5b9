#pragma once

// The hooks the program installs. A unit that asks something of a higher
// layer declares a hook with a safe empty default (see the architecture);
// the program installs the real answer at start-up. A hook declared as
// THook carries its owner's and its own name and is listed in one registry
// for as long as it lives, so the program can tell which of its hooks are
// still empty once it has started: a forgotten installation shows up in a
// test, not in the field.
//
// THook is used like the std::function it stands for: set from any callable
// or nullptr, tested, called. Copies carry the name (a copy of a hook struct
// is listed while it lives); assigning one hook to another takes over the
// function only. A hook kept in another form (a function pointer, a
// published hook, a host's overridden method) is listed through a
// THookProbe that answers whether it is installed.

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace marlith {

// One listed hook: owner and name are string literals (they outlive it).
// The registry reads only what is set before the entry is listed and the
// installed flag, so it may look while other threads make, set and drop
// hooks.
class THookEntry {
public:
    using TProbe = bool (*)();
    const char* Owner() const { return FOwner; }
    const char* Name() const { return FName; }
    // "Owner.Name"
    QString FullName() const;
    // Set (a probe's entry: set and the probe agrees).
    bool Installed() const { return FInstalled.load(std::memory_order_relaxed) && (!FProbe || FProbe()); }

protected:
    THookEntry(const char* Owner, const char* Name, TProbe Probe = nullptr);
    THookEntry(const THookEntry& Other) : THookEntry(Other.FOwner, Other.FName, Other.FProbe) {
        SetInstalled(Other.FInstalled.load(std::memory_order_relaxed));
    }
    // The names stay; only the function moves between hooks.
    THookEntry& operator=(const THookEntry&) { return *this; }
    ~THookEntry();
    void SetInstalled(bool Value) { FInstalled.store(Value, std::memory_order_relaxed); }

private:
    friend struct THookRegistryAccess;
    const char* FOwner;
    const char* FName;
    TProbe FProbe;
    std::atomic<bool> FInstalled{false};
    THookEntry* FPrev = nullptr;
    THookEntry* FNext = nullptr;
};

template <class Signature> class THook;

template <class R, class... Args> class THook<R(Args...)> final : public THookEntry {
public:
    using TFunction = std::function<R(Args...)>;

    THook(const char* Owner, const char* Name) : THookEntry(Owner, Name) {}
    THook(const THook& Other) : THookEntry(Other), FFunction(Other.FFunction) { Changed(); }
    THook(THook&& Other) noexcept : THookEntry(Other), FFunction(std::move(Other.FFunction)) {
        Changed();
        Other.Changed();
    }
    ~THook() = default;

    THook& operator=(const THook& Other) {
        FFunction = Other.FFunction;
        Changed();
        return *this;
    }
    THook& operator=(THook&& Other) noexcept {
        FFunction = std::move(Other.FFunction);
        Changed();
        Other.Changed();
        return *this;
    }
    THook& operator=(std::nullptr_t) {
        FFunction = nullptr;
        Changed();
        return *this;
    }
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, THook> &&
                                                !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
    THook& operator=(F&& Function) {
        FFunction = std::forward<F>(Function);
        Changed();
        return *this;
    }

    explicit operator bool() const { return static_cast<bool>(FFunction); }
    friend bool operator==(const THook& Hook, std::nullptr_t) { return !Hook.FFunction; }
    // An empty hook throws std::bad_function_call, as std::function does.
    R operator()(Args... A) const { return FFunction(std::forward<Args>(A)...); }

    // The function itself, for code that keeps or passes it on. The
    // conversions hand out the stored function (an empty hook gives an
    // empty function), so a std::function made from a hook never wraps the
    // hook itself.
    const TFunction& Function() const { return FFunction; }
    operator const TFunction&() const& { return FFunction; }
    operator const TFunction&() & { return FFunction; }
    operator TFunction() && {
        TFunction f = std::move(FFunction);
        FFunction = nullptr;
        Changed();
        return f;
    }

private:
    void Changed() { SetInstalled(static_cast<bool>(FFunction)); }
    TFunction FFunction;
};

// A hook held elsewhere, listed under its names: Probe answers whether it
// is installed.
class THookProbe final : public THookEntry {
public:
    // Set: false lists an entry that counts as empty whatever Probe says.
    THookProbe(const char* Owner, const char* Name, TProbe Probe, bool Set = true) : THookEntry(Owner, Name, Probe) {
        SetInstalled(Set);
    }
    THookProbe(const THookProbe& Other) = default;
    THookProbe& operator=(const THookProbe&) = delete;
    ~THookProbe() = default;
};

// The methods of a host interface (a class of virtual methods with safe
// defaults that a higher layer derives from) as hooks: a method counts as
// installed while the host is installed (Installed answers) and the host's
// class declares the method itself. The host's class names its methods
// through HostMethod:
//   const THostHooks ServerHost("TKTRLANServerHost", HostInstalled,
//       {HostMethod<TProgramServerHost>("MediaPlaying", &TProgramServerHost::MediaPlaying), ...});
// &Derived::Method names the base's method (its type says so) when the
// derived class does not declare it.
template <class Derived, class C, class R, class... A>
constexpr std::pair<const char*, bool> HostMethod(const char* Name, R (C::*)(A...)) {
    return {Name, std::is_same_v<C, Derived>};
}
template <class Derived, class C, class R, class... A>
constexpr std::pair<const char*, bool> HostMethod(const char* Name, R (C::*)(A...) const) {
    return {Name, std::is_same_v<C, Derived>};
}

class THostHooks {
public:
    THostHooks(const char* Owner, THookEntry::TProbe HostInstalled,
               std::initializer_list<std::pair<const char*, bool>> Methods);
    THostHooks(const THostHooks&) = delete;
    THostHooks& operator=(const THostHooks&) = delete;

private:
    std::vector<THookProbe> FEntries;
};

// The listed hooks now, as "Owner.Name", sorted, each once. A name counts as
// empty while no hook of that name is installed: copies kept to make others
// from (a struct of defaults that a factory fills in) do not count against
// the hooks made from them.
QStringList RegisteredHooks();
QStringList EmptyHooks();

} // namespace marlith
