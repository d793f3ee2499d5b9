#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace marlith {

// A hook (a std::function) that one thread may set while another thread
// calls it: each setting is published as a whole new function object, and a
// call runs on the one it loaded, which stays alive for the call even when
// the hook is set again meanwhile. Reads and calls look like std::function's.
// The pointer is copied under a lock held only for the copy (never during a
// call); the standard library's atomic shared pointer releases its lock bit
// after a read without ordering, which the thread sanitizer reports against
// the next setting.
template <class Signature> class TPublishedHook;

template <class R, class... Args> class TPublishedHook<R(Args...)> {
public:
    using TFunction = std::function<R(Args...)>;

    TPublishedHook() = default;
    TPublishedHook(const TPublishedHook& Other) : FFunction(Other.Load()) {}
    TPublishedHook& operator=(const TPublishedHook& Other) {
        Store(Other.Load());
        return *this;
    }
    TPublishedHook& operator=(std::nullptr_t) {
        Store(nullptr);
        return *this;
    }
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TPublishedHook> &&
                                                !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
    TPublishedHook& operator=(F&& Function) {
        TFunction f(std::forward<F>(Function));
        Store(f ? std::make_shared<const TFunction>(std::move(f)) : nullptr);
        return *this;
    }

    // The function set now (nullptr: none); the caller's copy keeps it alive.
    std::shared_ptr<const TFunction> Load() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FFunction;
    }
    explicit operator bool() const { return Load() != nullptr; }
    // Calls the function set now; none set throws std::bad_function_call.
    R operator()(Args... A) const {
        const std::shared_ptr<const TFunction> f = Load();
        if (!f)
            throw std::bad_function_call();
        return (*f)(std::forward<Args>(A)...);
    }

private:
    void Store(std::shared_ptr<const TFunction> Function) {
        // The old function is freed outside the lock.
        std::lock_guard<std::mutex> lock(FLock);
        FFunction.swap(Function);
    }

    mutable std::mutex FLock;
    std::shared_ptr<const TFunction> FFunction;
};

} // namespace marlith
