// The overlay of object status over an image object on llvmpipe: the
// selected object's wireframe pulsing with a 500 ms time base over the
// picture, the coordinate cross pulsing with 250 ms, a picked object with
// only its cross, and nothing while the output shows no status.

#include "ImageDrawGLFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace marlith;
using namespace marlith::test;
using namespace marlith::test::imagedraw;

namespace {

class ImageDrawOverlayGL : public ImageDrawGL {
public:
    void SetUp() override {
        ImageDrawGL::SetUp();
        // The coordinate cross's vertices come with the helper surfaces.
        Renderer->Check_and_Initialize_Helper_Surfaces();
    }
    void TearDown() override {
        ZRL_PublishOverlaySelection({});
        ImageDrawGL::TearDown();
    }
    // One frame drawn at FrameMS.
    QImage FrameAt(int64_t FrameMS) {
        Renderer->RenderTime_FrameBegin_MS = FrameMS - 40;
        ObjectStatus.Actual_BaseCenterpointTranslationWorldMatrix = Identity();
        return Frame();
    }
    static TD3DMatrix Identity() {
        TD3DMatrix m;
        D3DMatrixIdentity(m);
        return m;
    }
    // Pixels whose colour is Expected(the quarter's colour) within 2/255
    // and differs from the quarter's colour.
    static int Count(const QImage& Img, const std::function<TRgb(const TRgb&)>& Expected) {
        int n = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const TRgb q = Quantised(Quarters[size_t((y >= Size / 2 ? 2 : 0) + (x >= Size / 2 ? 1 : 0))]);
                const TRgb want = Expected(q);
                const QRgb got = Img.pixel(x, y);
                const float g[3] = {qRed(got) / 255.0f, qGreen(got) / 255.0f, qBlue(got) / 255.0f};
                bool match = true, changed = false;
                for (int c = 0; c < 3; ++c) {
                    match = match && std::fabs(g[c] - std::min(want[size_t(c)], 1.0f)) <= 2.01f / 255.0f;
                    changed = changed || std::fabs(g[c] - q[size_t(c)]) > 2.01f / 255.0f;
                }
                n += match && changed ? 1 : 0;
            }
        return n;
    }
};

TEST_F(ImageDrawOverlayGL, TheSelectedObjectPulsesAndAPickedOneShowsOnlyItsCross) {
    constexpr int64_t At = 100540;
    const float v = float((std::sin(double(At) / 500.0) + 1.0) / 2.0);
    const float p = float((std::sin(double(At) / 250.0) + 1.0) / 2.0);
    // The wireframe: (v, v, v, a) over the picture with ONE / INVSRCALPHA.
    const auto wire = [](float V, float A) {
        return [V, A](const TRgb& Q) { return TRgb{V + Q[0] * (1 - A), V + Q[1] * (1 - A), V + Q[2] * (1 - A)}; };
    };
    // The x axis of the cross: red p added.
    const auto crossX = [p](const TRgb& Q) { return TRgb{Q[0] + p, Q[1], Q[2]}; };
    struct TCase {
        const char* Name;
        bool Show, Selected, Actually, Picked;
        std::function<TRgb(const TRgb&)> Wire;
        bool WireExpected, CrossExpected;
    };
    const std::vector<TCase> cases = {
        {"selected and followed: pulsing wireframe", true, true, true, false, wire(v, v), true, true},
        {"selected, another followed: steady wireframe", true, true, false, false, wire(0.75f, 0.25f), true, true},
        {"picked only: the cross, no wireframe", true, false, false, true, wire(0.75f, 0.25f), false, true},
        {"selected while the output shows no status", false, true, true, true, wire(v, v), false, false},
        {"neither selected nor picked", true, false, false, false, wire(0.75f, 0.25f), false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TZRL_OverlaySelection selection;
        selection.ShowObjectStatusInformations = c.Show;
        selection.SelectedObjects.set(Address, c.Selected);
        selection.ActuallySelectedObject = c.Actually ? Address : -1;
        ZRL_PublishOverlaySelection(selection);
        Renderer->SetPickActualAddress(c.Picked ? Address : -1);
        const QImage img = FrameAt(At);
        const int wirePixels = Count(img, c.Wire), crossPixels = Count(img, crossX);
        if (c.WireExpected)
            EXPECT_GT(wirePixels, Size / 2) << wirePixels;
        else
            EXPECT_EQ(wirePixels, 0);
        if (c.CrossExpected)
            EXPECT_GT(crossPixels, Size / 2) << crossPixels;
        else
            EXPECT_EQ(crossPixels, 0);
        // The picture stays under the overlay.
        int unchanged = 0;
        for (int y = 0; y < Size; y += 7)
            for (int x = 0; x < Size; x += 7) {
                const TRgb q = Quantised(Quarters[size_t((y >= Size / 2 ? 2 : 0) + (x >= Size / 2 ? 1 : 0))]);
                unchanged += img.pixel(x, y) == ToRgb(q) ? 1 : 0;
            }
        EXPECT_GT(unchanged, (Size / 7) * (Size / 7) / 2);
    }
    Renderer->SetPickActualAddress(-1);
}

TEST_F(ImageDrawOverlayGL, ASelectedLightCommandOfTheAddressShowsTheLightsMarkerInsideItsRange) {
    constexpr int64_t At = 100540;
    TQuovanta_CompleteLightDeviceStatus light;
    light.S.LightType = ltDirectional;
    light.S.Range = 100.0f;
    light.Actual_LightWorlMatrix = Identity();
    light.Actual_LightPosition = {0.0f, 0.0f, 0.0f};
    light.Actual_LightDirection = {0.0f, 1.0f, 0.0f};
    Devices.Lights[Address] = &light;
    const auto differing = [](const QImage& A, const QImage& B) {
        int n = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                n += A.pixel(x, y) != B.pixel(x, y) ? 1 : 0;
        return n;
    };
    TZRL_OverlaySelection selection;
    selection.ShowObjectStatusInformations = true;
    ZRL_PublishOverlaySelection(selection);
    const QImage plain = FrameAt(At);
    // The object picked: its cross only.
    Renderer->SetPickActualAddress(Address);
    const QImage crossOnly = FrameAt(At);
    Renderer->SetPickActualAddress(-1);
    // A light command of the object's address from 0 to 1 s.
    selection.LightCommandSelected = true;
    selection.LightCommandAddress = Address;
    selection.LightCommandStart = 0;
    selection.LightCommandEnd = 1000 * 10000;
    ZRL_PublishOverlaySelection(selection);
    struct TCase {
        const char* Name;
        int64_t PlayMS;
        int32_t CommandAddress;
        bool Marker;
    };
    for (const TCase& c : std::vector<TCase>{{"inside the command", 500, Address, true},
                                             {"after the command", 1500, Address, false},
                                             {"a light command of another address", 500, Address + 1, false}}) {
        SCOPED_TRACE(c.Name);
        selection.LightCommandAddress = c.CommandAddress;
        ZRL_PublishOverlaySelection(selection);
        Renderer->FActualPlayPositionMS = c.PlayMS;
        const QImage img = FrameAt(At);
        if (c.Marker) {
            // The cross, brighter (e = 1), and the range line and the cross
            // at the light on top.
            EXPECT_GT(differing(img, plain), Size / 2);
            EXPECT_GT(differing(img, crossOnly), 10);
        } else {
            EXPECT_EQ(differing(img, plain), 0);
        }
    }
    Devices.Lights.clear();
}

} // namespace
