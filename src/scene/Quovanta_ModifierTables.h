#pragma once

// The renderer's tables of modifier image targets, sources and texture
// addressings as the modifier image load command stores and shows them.
// Values are enumeration positions; kept apart from the command headers,
// since the renderer's tables bring its own type declarations.

#include <QString>
#include <cstdint>

namespace marlith {

inline constexpr int32_t QuovantaModifierTargetCount = 16;
inline constexpr int32_t QuovantaModifierSourceCount = 24;
inline constexpr int32_t QuovantaImageAddressingCount = 3;

// The stored identifier of a target or source; -1 outside the tables.
int32_t QuovantaModifierTargetToID(int32_t Target);
int32_t QuovantaModifierSourceToID(int32_t Source);
// The target or source of a stored identifier; -1 for an unknown one.
int32_t QuovantaModifierTargetFromID(int32_t ID);
int32_t QuovantaModifierSourceFromID(int32_t ID);
// The texts of the mode description; empty outside the tables.
QString QuovantaModifierTargetText(int32_t Target);
QString QuovantaModifierSourceText(int32_t Source);
QString QuovantaImageAddressingText(int32_t Addressing);

} // namespace marlith
