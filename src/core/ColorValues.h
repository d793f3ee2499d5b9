#pragma once

#include <cstdint>

namespace marlith {

// "No colour" among colour values (0x00BBGGRR otherwise).
inline constexpr uint32_t clNone = 0x1FFFFFFF;

} // namespace marlith
