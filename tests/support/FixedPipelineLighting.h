#pragma once

// The fixed pipeline's per-vertex lighting evaluated on the CPU: the
// reference that lit image objects drawn on the GL device are compared with.

#include "render/devices/ZRL_Renderer_Types_Records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace marlith::test {

using TVec = std::array<double, 3>;

inline TVec Sub(const TVec& A, const TVec& B) {
    return {A[0] - B[0], A[1] - B[1], A[2] - B[2]};
}
inline double Dot(const TVec& A, const TVec& B) {
    return A[0] * B[0] + A[1] * B[1] + A[2] * B[2];
}
inline TVec Normalised(const TVec& A) {
    const double l = std::sqrt(Dot(A, A));
    return l > 0 ? TVec{A[0] / l, A[1] / l, A[2] / l} : A;
}

// The fixed pipeline's vertex colour: emissive + material ambient times the
// device's ambient light + for each light its attenuation and spot factor
// times (material ambient times light ambient + material diffuse times
// light diffuse times N.L), saturated. Positions and directions in view
// space.
struct TCpuLight {
    TZRL_D3D_LightType Type = ltPoint;
    TVec Position{}, Direction{0, 0, 1};
    std::array<float, 3> Ambient{}, Diffuse{};
    double Range = 0, A0 = 1, A1 = 0, A2 = 0, Theta = 0, Phi = 0, Falloff = 1;
};
struct TCpuMaterial {
    std::array<float, 3> Ambient{}, Diffuse{}, Emissive{};
};

inline std::array<float, 3> LitColour(const TVec& P, const TVec& N, const TCpuMaterial& M,
                                      const std::array<float, 3>& GlobalAmbient,
                                      const std::vector<TCpuLight>& Lights) {
    std::array<double, 3> c{};
    for (size_t k = 0; k < 3; ++k)
        c[k] = M.Emissive[k] + M.Ambient[k] * GlobalAmbient[k];
    for (const TCpuLight& l : Lights) {
        TVec L;
        double factor = 1.0;
        if (l.Type == ltDirectional) {
            L = Normalised({-l.Direction[0], -l.Direction[1], -l.Direction[2]});
        } else {
            const TVec toLight = Sub(l.Position, P);
            const double d = std::sqrt(Dot(toLight, toLight));
            if (d > l.Range)
                continue;
            L = Normalised(toLight);
            factor = 1.0 / (l.A0 + l.A1 * d + l.A2 * d * d);
            if (l.Type == ltSpot) {
                const double rho = -Dot(L, Normalised(l.Direction));
                const double inner = std::cos(l.Theta / 2), outer = std::cos(l.Phi / 2);
                if (rho <= outer)
                    factor = 0;
                else if (rho < inner)
                    factor *= std::pow((rho - outer) / (inner - outer), l.Falloff);
            }
        }
        const double nl = std::max(0.0, Dot(N, L));
        for (size_t k = 0; k < 3; ++k)
            c[k] += factor * (M.Ambient[k] * l.Ambient[k] + M.Diffuse[k] * l.Diffuse[k] * nl);
    }
    return {float(std::clamp(c[0], 0.0, 1.0)), float(std::clamp(c[1], 0.0, 1.0)),
            float(std::clamp(c[2], 0.0, 1.0))};
}

} // namespace marlith::test
