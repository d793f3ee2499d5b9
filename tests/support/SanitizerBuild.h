#pragma once

// Which sanitizer this test build runs under (GCC names it by a macro,
// clang by a feature): MARLITH_TEST_ADDRESS_SANITIZER,
// MARLITH_TEST_THREAD_SANITIZER.

#if defined(__SANITIZE_ADDRESS__)
#define MARLITH_TEST_ADDRESS_SANITIZER 1
#elif defined(__SANITIZE_THREAD__)
#define MARLITH_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARLITH_TEST_ADDRESS_SANITIZER 1
#elif __has_feature(thread_sanitizer)
#define MARLITH_TEST_THREAD_SANITIZER 1
#endif
#endif

#include <algorithm>
#include <cstdint>

namespace marlith::test {

// Sanitizer builds run everything several times slower (their test time
// limits grow by the same factors): what another thread or process does is
// waited for that much longer, and a real-time thread (a decoder, a player)
// may fall that much further behind.
constexpr int SanitizerWaitFactor() {
#if defined(MARLITH_TEST_THREAD_SANITIZER)
    return 4;
#elif defined(MARLITH_TEST_ADDRESS_SANITIZER)
    return 2;
#else
    return 1;
#endif
}

// A wait of MS milliseconds for what another thread or process does, as
// long as this build needs for it.
constexpr int SanitizerScaledMS(int MS) {
    return int(std::min<int64_t>(int64_t(MS) * SanitizerWaitFactor(), INT32_MAX));
}

} // namespace marlith::test
