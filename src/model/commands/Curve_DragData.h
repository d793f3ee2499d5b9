#pragma once

// The drag of a curve from the curve editor onto the timeline's fade
// commands carries the curve's file name as UTF-8 under this type.

namespace marlith {

inline constexpr const char* CurveDragMimeType = "application/x-marlith-curve-name";

} // namespace marlith
