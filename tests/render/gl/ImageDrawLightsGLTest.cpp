// Image objects lit by the fixed-function effect on llvmpipe: a finely
// divided picture grid under eight lights of every kind, drawn by the
// renderer's scene pass, against the fixed pipeline's lighting equation
// evaluated on the CPU at the grid's vertices.

#include "ImageDrawGLFixture.h"
#include "support/FixedPipelineLighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace marlith;
using namespace marlith::test;
using namespace marlith::test::imagedraw;

namespace {

// The picture on a grid of 8 x 8 cells, so that the lighting varies across
// it.
class ImageDrawLightsGL : public ImageDrawGL {
public:
    void SetUp() override {
        AdjustValues = [](TZRL_D3D_ImageValues& V) { V.NumSubQuadersPerTextureX = V.NumSubQuadersPerTextureY = 8; };
        ImageDrawGL::SetUp();
    }
};

TEST_F(ImageDrawLightsGL, EightLightsOfEveryKindLightTheGridAsTheFixedPipelineSays) {
    // The grid's extent in world units, and the side its normals face.
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f, nz = 0;
    for (const auto& t : Image().FObjectTriangleList)
        for (const auto& v : t.V) {
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
            y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
            ASSERT_NEAR(std::fabs(v.nz), std::hypot(v.nx, v.ny, v.nz), 1e-4) << "a flat grid's normals lie along z";
            nz = v.nz;
        }
    ASSERT_LT(x0, x1);
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, w = x1 - x0;
    // The lights stand on the side the picture faces.
    const double front = nz < 0 ? -1.0 : 1.0;
    const double pi = std::numbers::pi;

    // Material: a tinted ambient colour, a diffuse colour and a faint glow;
    // a dim ambient light in the scene.
    ObjectStatus.S.AmbientColor = D3DCOLORVALUE{0.9f, 0.8f, 0.7f, 1.0f};
    ObjectStatus.S.FadeParametersStatus.DiffuseColor = D3DCOLORVALUE{0.8f, 0.9f, 1.0f, 1.0f};
    ObjectStatus.S.FadeParametersStatus.EmissiveColor = D3DCOLORVALUE{0.05f, 0.0f, 0.1f, 0.0f};
    ObjectStatus.S.FadeParametersStatus.SpecularColor = D3DCOLORVALUE{0, 0, 0, 0};
    ObjectStatus.S.FadeParametersStatus.SpecularPower = 0;
    SceneStatus.S.SceneAmbientLight = D3DCOLORVALUE{0.2f, 0.2f, 0.2f, 1.0f};
    const TCpuMaterial material{{0.9f, 0.8f, 0.7f}, {0.8f, 0.9f, 1.0f}, {0.05f, 0.0f, 0.1f}};
    const TRgb globalAmbient{0.2f, 0.2f, 0.2f};

    // Eight lights: points near and far (one whose range ends on the grid),
    // spots with soft and hard edges, directional lights straight and at an
    // angle, and a light of ambient colour only.
    std::vector<TCpuLight> cpu(8);
    auto point = [&](TCpuLight& L, double X, double Y, double Z) {
        L.Type = ltPoint;
        L.Position = {X, Y, front * Z};
    };
    point(cpu[0], cx - w / 4, cy + w / 4, w / 2);
    cpu[0].Diffuse = {0.5f, 0.4f, 0.3f};
    cpu[0].Range = 100 * w;
    cpu[0].A1 = 0.5 / w;
    point(cpu[1], cx + w / 3, cy - w / 3, w / 8);
    cpu[1].Diffuse = {0.0f, 0.6f, 0.2f};
    cpu[1].Range = w / 2; // ends inside the grid
    cpu[2].Type = ltSpot;
    cpu[2].Position = {cx + w / 4, cy + w / 4, front * w / 2};
    cpu[2].Direction = {0, 0, -front};
    cpu[2].Diffuse = {0.6f, 0.2f, 0.2f};
    cpu[2].Range = 100 * w;
    cpu[2].Theta = 20 * pi / 180, cpu[2].Phi = 60 * pi / 180, cpu[2].Falloff = 1;
    cpu[3] = cpu[2];
    cpu[3].Position = {cx - w / 4, cy - w / 4, front * w / 3};
    cpu[3].Diffuse = {0.1f, 0.1f, 0.7f};
    cpu[3].Theta = 40 * pi / 180, cpu[3].Phi = 80 * pi / 180, cpu[3].Falloff = 2;
    cpu[4].Type = ltDirectional;
    cpu[4].Direction = {0, 0, -front};
    cpu[4].Diffuse = {0.1f, 0.1f, 0.1f};
    cpu[5].Type = ltDirectional;
    cpu[5].Diffuse = {0.2f, 0.15f, 0.0f};
    point(cpu[6], cx, cy, w);
    cpu[6].Ambient = {0.1f, 0.05f, 0.0f};
    cpu[6].Range = 100 * w;
    point(cpu[7], cx, cy - w / 2, w / 4);
    cpu[7].Diffuse = {0.3f, 0.3f, 0.3f};
    cpu[7].Range = 100 * w;
    cpu[7].A0 = 0.5, cpu[7].A2 = 4 / (w * w);

    std::array<TQuovanta_CompleteLightDeviceStatus, 8> devices{};
    auto& used = Params().UsedLights;
    used.LightsCount = 8;
    for (size_t i = 0; i < 8; ++i) {
        const TCpuLight& c = cpu[i];
        TQuovanta_LightDeviceStatus& S = devices[i].S;
        S.ConnectedToObject_Nr = -1;
        S.LightType = c.Type;
        S.Position = {float(c.Position[0]), float(c.Position[1]), float(c.Position[2])};
        S.DiffuseColor = D3DCOLORVALUE{c.Diffuse[0], c.Diffuse[1], c.Diffuse[2], 1.0f};
        S.AmbientColor = D3DCOLORVALUE{c.Ambient[0], c.Ambient[1], c.Ambient[2], 0.0f};
        S.Range = float(c.Range);
        S.Attenuation0 = float(c.A0), S.Attenuation1 = float(c.A1), S.Attenuation2 = float(c.A2);
        S.Theta = float(c.Theta * 180 / pi), S.Phi = float(c.Phi * 180 / pi), S.Falloff = float(c.Falloff);
        // Lights that face the picture: turned half round about y when the
        // picture faces -z (the devices' direction starts along +z).
        S.Direction = {0.0f, front < 0 ? 0.0f : 180.0f, 0.0f};
        Devices.Lights[int32_t(20 + i)] = &devices[i];
        used.Lights[i] = {0, int32_t(20 + i), false, false};
    }
    // The tilted directional light: 30 degrees about x from the straight one.
    devices[5].S.Direction.x = 30.0f;
    PrepareAgain();
    // Its direction as the light placement turned it (the preparation's
    // tests check the turning).
    const TD3DVector tilted = Image().FLight[5].LightDataD3D.Direction;
    cpu[5].Direction = {tilted.x, tilted.y, tilted.z};
    ASSERT_GT(std::fabs(tilted.y), 0.3f) << "the directional light is tilted";
    for (size_t i = 0; i < 8; ++i) {
        if (cpu[i].Type != ltPoint) {
            ASSERT_GT(-front * Image().FLight[i].LightDataD3D.Direction.z, 0.0f) << "light " << i << " faces the picture";
        }
    }

    const QImage img = Frame();
    const TZRL_ObjectDrawer_PerHeadDrawData& head = Drawer->GetPerHeadData(0);
    const TD3DMatrix& proj = head.Actual_Camera_Projection_Matrix[0];
    int compared = 0;
    double worst = 0;
    std::string worstAt;
    // Next to each corner of each triangle, the pixel whose centre lies
    // inside the triangle: the vertex colours interpolated there (the
    // projection is affine, so screen-space weights are the device's).
    const auto screen = [&](const TZRL_D3D_Vertex& V) {
        return std::array<double, 2>{(V.x * proj.m[0][0] + proj.m[3][0] + 1) / 2 * Size,
                                     (1 - (V.y * proj.m[1][1] + proj.m[3][1])) / 2 * Size};
    };
    for (const auto& t : Image().FObjectTriangleList) {
        std::array<std::array<double, 2>, 3> s;
        std::array<TRgb, 3> lit;
        for (size_t i = 0; i < 3; ++i) {
            const TZRL_D3D_Vertex& v = t.V[i];
            s[i] = screen(v);
            lit[i] = LitColour({v.x, v.y, v.z}, Normalised({v.nx, v.ny, v.nz}), material, globalAmbient, cpu);
        }
        const double area = (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - (s[2][0] - s[0][0]) * (s[1][1] - s[0][1]);
        if (std::fabs(area) < 1)
            continue;
        const auto weights = [&](double X, double Y) {
            std::array<double, 3> b;
            for (size_t i = 0; i < 3; ++i) {
                const auto& p = s[(i + 1) % 3];
                const auto& q = s[(i + 2) % 3];
                b[i] = ((q[0] - p[0]) * (Y - p[1]) - (X - p[0]) * (q[1] - p[1])) / area;
            }
            return b;
        };
        for (size_t i = 0; i < 3; ++i)
            for (const auto& [dx, dy] : {std::pair{0.5, 0.5}, std::pair{-0.5, 0.5}, std::pair{0.5, -0.5},
                                         std::pair{-0.5, -0.5}}) {
                const double X = s[i][0] + dx, Y = s[i][1] + dy;
                const auto b = weights(X, Y);
                if (b[0] < 0 || b[1] < 0 || b[2] < 0)
                    continue;
                const int ix = int(std::floor(X)), iy = int(std::floor(Y));
                if (ix < 0 || iy < 0 || ix >= Size || iy >= Size)
                    continue;
                const double u = b[0] * t.V[0].tu + b[1] * t.V[1].tu + b[2] * t.V[2].tu;
                const double vv = b[0] * t.V[0].tv + b[1] * t.V[1].tv + b[2] * t.V[2].tv;
                // Pixels next to a quarter line show the neighbour's texels.
                if (std::fabs(u - 0.5) < 2.0 / Size || std::fabs(vv - 0.5) < 2.0 / Size)
                    continue;
                const TRgb texel = Quantised(Quarters[size_t((vv >= 0.5 ? 2 : 0) + (u >= 0.5 ? 1 : 0))]);
                const QRgb got = img.pixel(ix, iy);
                const TRgb gotRgb{qRed(got) / 255.0f, qGreen(got) / 255.0f, qBlue(got) / 255.0f};
                for (size_t k = 0; k < 3; ++k) {
                    const double want = (b[0] * lit[0][k] + b[1] * lit[1][k] + b[2] * lit[2][k]) * texel[k];
                    const double diff = std::fabs(gotRgb[k] - want);
                    if (diff > worst) {
                        worst = diff;
                        worstAt = "pixel " + std::to_string(ix) + "," + std::to_string(iy) + " channel " +
                                  std::to_string(k) + ": " + std::to_string(gotRgb[k]) + " for " + std::to_string(want);
                    }
                }
                ++compared;
                break;
            }
    }
    ASSERT_GT(compared, 100);
    EXPECT_LT(worst, 2.5 / 255) << worstAt;
}

} // namespace
