#pragma once

// Where the six faces of a cube map lie in one picture: a horizontal strip
// (6:1, faces +X, -X, +Y, -Y, +Z, -Z from left to right) or the usual
// horizontal cross (4:3: +Y above and -Y below +Z, -X left of it, +X and -Z
// to its right).

#include <QPoint>
#include <array>
#include <cstdint>

namespace marlith {

struct TZRL_CubeMapLayout {
    bool Valid = false;
    bool Strip = false;
    int32_t Edge = 0;
    // The upper-left corner of each face (+X, -X, +Y, -Y, +Z, -Z).
    std::array<QPoint, 6> Origins{};
};

// The layout of a Width x Height picture; the strip is tested first, sizes
// with a remainder pass (integer divisions). Invalid when neither fits.
TZRL_CubeMapLayout ZRL_CubeMapLayoutOf(int32_t Width, int32_t Height);

} // namespace marlith
