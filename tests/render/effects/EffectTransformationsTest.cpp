// The standard matrices the renderer sets on an effect from a fixture
// world, view and projection.

#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"

#include "support/TestEnv.h"

#include <QFile>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <cstring>

using namespace marlith;
using namespace marlith::gl;

namespace {

// Checks the matrices that CheckEffectTransformations writes into an effect, on a fake device and
// without compiling a shader. The host hands the manager that device and reports it ready, while a
// compile callback declares the parameters and a technique. The test puts three fixture matrices
// into a device status, lets the renderer set them, then reads the values back by name and
// compares them with results computed through glm. It does so once for the plain names and once
// for those ending in _Additional.
class TMatrixHost : public TZRL_EffectManagerHost {
public:
    std::shared_ptr<TRenderDevice> Device = std::make_shared<TFakeRenderDevice>();
    std::shared_ptr<TRenderDevice> EffectDevice() override { return Device; }
    bool EffectRendererInitialized() override { return true; }
    bool EffectDeviceIfReady() override { return true; }
};

const char* MatrixNames[] = {"matWorld",        "matWorldIT",      "matView",          "matViewIT",
                             "matWorldView",    "matWorldViewIT",  "matProjection",    "matProjectionIT",
                             "matWorldViewProj", "matWorldViewProjIT"};

// The off-diagonal elements are not symmetric, so a missing or doubled transpose shows up in the
// comparison. A changes the diagonal and the translation row: 0.5 gives a diagonal of 1.5, 1.5,
// 1.5, 1 and a translation of 0.5, -0.5, 0.5. The three values of A used below give invertible
// matrices, which the inverse needs.
TD3DMatrix Fixture(float A) {
    TD3DMatrix m;
    float v[16] = {1 + A, 0.1f, 0, 0, 0.2f, 2 - A, 0.3f, 0, 0, 0.4f, 1.5f, 0, A, -A, 0.5f, 1};
    std::memcpy(&m.m[0][0], v, sizeof v);
    return m;
}

// The mathematical matrix of a stored one (element r, c at [c][r]).
glm::mat4 RowsOf(const TD3DMatrix& M) {
    glm::mat4 g; // g[c][r] = M.m[r][c]
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            g[c][r] = M.m[r][c];
    return g;
}

TEST(EffectTransformations, TheTenMatricesOfTheFixtureAndTheAdditionalSet) {
    TMatrixHost host;
    // The callback ignores the source it is given and fills the description itself: 20 parameters
    // of 4 x 4, ten per suffix, and technique T with a single pass. The text written to the file
    // below therefore has no influence on the parameters.
    TZRL_ShaderRendering_Effect_Manager manager(&host, [](const TEffectSource&, TEffectDesc& Desc, QString&) {
        for (const char* suffix : {"", "_Additional"})
            for (const char* n : MatrixNames) {
                TEffectParameterDesc p;
                p.Name = std::string(n) + suffix;
                p.Rows = p.Columns = 4;
                Desc.Parameters.push_back(p);
            }
        Desc.Techniques.push_back({"T", {TEffectPassDesc{}}});
        return S_OK;
    });
    const QString file = test::TestHome() + QStringLiteral("/matrices.fx");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("technique T {}\n");
    f.close();
    auto* t = manager.GetEffectTechnique(file, QStringLiteral("T"), 0, true);
    ASSERT_TRUE(t);
    TZRL_D3D_Renderer renderer(nullptr);
    TQuovanta_CompleteObjectDeviceStatus status;
    status.Actual_WorldMatrix = Fixture(0.5f);
    status.Actual_ViewMatrix = Fixture(-0.25f);
    status.Actual_ProjectionMatrix = Fixture(1.0f);
    const glm::mat4 W = RowsOf(status.Actual_WorldMatrix), V = RowsOf(status.Actual_ViewMatrix),
                    P = RowsOf(status.Actual_ProjectionMatrix);
    // Row vectors: W·V applies W first. A parameter set with
    // SetMatrixTranspose receives the transpose of the value.
    const glm::mat4 WV = W * V, WVP = WV * P;
    auto it = [](const glm::mat4& M) { return glm::transpose(glm::inverse(M)); };
    // The order must follow MatrixNames, because the loop uses one index for both arrays. In the
    // entries built with it() the two transposes cancel, so the store is expected to hold the
    // plain inverse.
    const glm::mat4 expected[10] = {glm::transpose(W), W, glm::transpose(V), glm::transpose(it(V)),
                                    glm::transpose(WV), glm::transpose(it(WV)), glm::transpose(P),
                                    glm::transpose(it(P)), glm::transpose(WVP), glm::transpose(it(WVP))};
    // The two sets live under different names, so values left by the first pass cannot satisfy the
    // second.
    for (bool additional : {false, true}) {
        ASSERT_TRUE(t->GetEffect(false)) << t->BaseEffect()->EffectErrorMessage().toStdString();
        EXPECT_EQ(renderer.CheckEffectTransformations(t, false, &status, additional), D3D_OK);
        auto& fx = *t->BaseEffect();
        fx.Lock();
        for (int i = 0; i < 10; ++i) {
            const std::string name = std::string(MatrixNames[i]) + (additional ? "_Additional" : "");
            float got[16] = {};
            // 64 bytes are the 16 floats of one matrix.
            ASSERT_EQ(fx.GetValue(fx.GetParameterByName(QString::fromStdString(name)), got, 64), D3D_OK);
            // The store holds the matrix rows as given to SetMatrix.
            TD3DMatrix g;
            std::memcpy(&g.m[0][0], got, 64);
            const glm::mat4 gm = RowsOf(g);
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    EXPECT_NEAR(gm[c][r], expected[i][c][r], 1e-4) << name << " " << r << "," << c;
        }
        fx.Unlock();
    }
    // Without an effect nothing is set.
    EXPECT_EQ(renderer.CheckEffectTransformations(nullptr, true, nullptr, false), E_FAIL);
}

} // namespace
