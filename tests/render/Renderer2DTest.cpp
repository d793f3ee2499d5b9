// The 2D drawing's arithmetic: text lines, the head fill colour and the
// logo's place.

#include "RenderTestSupport.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// Draws nothing and keeps the position of each line; Ready lets a test play a font that is not
// usable yet.
class TRecordingInfoFont final : public TZRL_InfoFont {
public:
    bool Initialized() const override { return Ready; }
    HRESULT DrawText(const QString&, int32_t X, int32_t Y, D3DCOLOR, uint32_t) override {
        Lines.push_back(QPoint(X, Y));
        return S_OK;
    }
    // The fraction is deliberate: the expected lines at 40, 57 and 74 show a step of 17, so 17.75
    // is cut, not rounded to 18.
    float LastTextHeight() const override { return 17.75f; }
    bool Ready = true;
    std::vector<QPoint> Lines;
};

TEST(Renderer2D, TextLinesFollowEachOtherByTheFontHeight) {
    TTestClock clock;
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    renderer.InfoStr_ZRLFont.reset();
    EXPECT_EQ(renderer.ASCII_TextOut(QStringLiteral("x"), true, 20, 40, 0, 0), E_NOINTERFACE);
    EXPECT_EQ(renderer.InfoStr_TextOutPos, QPoint(0, 0));

    auto font = std::make_unique<TRecordingInfoFont>();
    TRecordingInfoFont* f = font.get();
    renderer.InfoStr_ZRLFont = std::move(font);
    EXPECT_EQ(renderer.ASCII_TextOut(QStringLiteral("a"), true, 20, 40, 0, 0), S_OK);
    // Position -1, -1 continues below the previous line at the same x.
    renderer.ASCII_TextOut(QStringLiteral("b"), true, -1, -1, 0, 0);
    renderer.ASCII_TextOut(QStringLiteral("c"), true, -1, -1, 0, 0);
    EXPECT_EQ(f->Lines, (std::vector<QPoint>{QPoint(20, 40), QPoint(20, 57), QPoint(20, 74)}));
    // A font that is not ready gives the same error as no font, and the 5, 5 is not taken over:
    // the next position stays at 74 + 17 = 91.
    f->Ready = false;
    EXPECT_EQ(renderer.ASCII_TextOut(QStringLiteral("d"), true, 5, 5, 0, 0), E_NOINTERFACE);
    EXPECT_EQ(renderer.InfoStr_TextOutPos, QPoint(20, 91));
}

TEST(Renderer2D, FillColourRoundsToEven) {
    // The first argument fills the colour channels, the second the alpha byte: 0.5 * 255 = 127.5
    // becomes the even 128, and 0.25 * 255 = 63.75 becomes 64.
    const D3DCOLOR c = ZRL_ViewPortFillColor(0.5f, 0.25f);
    EXPECT_EQ(c >> 24, 64u);
    EXPECT_EQ((c >> 16) & 0xFF, 128u);
    EXPECT_EQ(c & 0xFF, 128u);
    EXPECT_EQ(ZRL_ViewPortFillColor(1.0f, 1.0f), 0xFFFFFFFFu);
}

TEST(Renderer2D, LogoSitsCentredAboveTheBottomEdge) {
    TZRL_Renderer_Viewport head;
    Renderer_Viewport_SetWidth(head, 1920);
    Renderer_Viewport_SetHeight(head, 1080);
    gl::TRect dest;
    TD3DTLVertex quad[4];
    // Horizontally 1920 / 2 - 60 = 900. Vertically 5 pixels stay free below the logo: 1080 - 5 -
    // 120 = 955. The texture coordinate is measured against a width of 256, not against the 120
    // pixels of the image.
    ZRL_LogoVertexes(head, 120, 120, gl::TRect{0, 0, 120, 120}, dest, quad);
    EXPECT_EQ(dest, (gl::TRect{900, 955, 1020, 1075}));
    EXPECT_FLOAT_EQ(quad[3].tu, 120.0f / 256.0f);
    EXPECT_FLOAT_EQ(quad[3].sx, 1020.0f);
    EXPECT_FLOAT_EQ(quad[0].sy, 955.0f);
}

} // namespace
