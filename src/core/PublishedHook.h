#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace marlith {

// A hook (a std::function) that one thread may set while another thread
// calls it: each setting is published as a whole new function object, and a
// call runs on the one it loaded, which stays alive for the call even when
// the hook is set again meanwhile. Reads and calls look like std::function's.
template <class Signature> class TPublishedHook;

template <class R, class... Args> class TPublishedHook<R(Args...)> {
public:
    using TFunction = std::function<R(Args...)>;

    TPublishedHook() = default;
    TPublishedHook(const TPublishedHook& Other) : FFunction(Other.FFunction.load()) {}
    TPublishedHook& operator=(const TPublishedHook& Other) {
        FFunction.store(Other.FFunction.load());
        return *this;
    }
    TPublishedHook& operator=(std::nullptr_t) {
        FFunction.store(nullptr);
        return *this;
    }
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TPublishedHook> &&
                                                !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
    TPublishedHook& operator=(F&& Function) {
        TFunction f(std::forward<F>(Function));
        FFunction.store(f ? std::make_shared<const TFunction>(std::move(f)) : nullptr);
        return *this;
    }

    // The function set now (nullptr: none); the caller's copy keeps it alive.
    std::shared_ptr<const TFunction> Load() const { return FFunction.load(); }
    explicit operator bool() const { return FFunction.load() != nullptr; }
    // Calls the function set now; none set throws std::bad_function_call.
    R operator()(Args... A) const {
        const std::shared_ptr<const TFunction> f = FFunction.load();
        if (!f)
            throw std::bad_function_call();
        return (*f)(std::forward<Args>(A)...);
    }

private:
    std::atomic<std::shared_ptr<const TFunction>> FFunction;
};

} // namespace marlith
