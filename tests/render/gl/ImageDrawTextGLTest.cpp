// A text object drawn by the renderer's scene pass on llvmpipe: its letters
// come from its surface font through the fixed-function effect, and a
// letter its font has not built asks for an update of the object.

#include "ImageDrawGLFixture.h"
#include "render/fonts/ZRL_SurfaceFont.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;
using namespace marlith::test::imagedraw;

namespace {

const QString TextFont = QStringLiteral(MARLITH_FIXTURES_DIR "/render/DejaVuSans.ttf");

class ImageDrawTextGL : public ImageDrawGL {
public:
    void LoadText(const QString& Text) {
        AdjustValues = [Text](TZRL_D3D_ImageValues& V) {
            V.LayoutType = qvltText;
            V.SurfaceFontName = TextFont;
            V.SurfaceFontHeight = 16;
            V.SurfaceFontCharactersOnly = true;
            V.SurfaceFont_Text = Text;
            V.SurfaceFontScalingType = 0; // the whole text one unit high
        };
        Load();
        ASSERT_EQ(Image().FLayoutType, qvltText);
        ASSERT_NE(Image().FZRLFont, nullptr);
        // In front of an identity camera: clip space is the object space.
        for (auto& m : Drawer->GetPerHeadData(0).Actual_Camera_View_Matrix)
            D3DMatrixIdentity(m);
        for (auto& m : Drawer->GetPerHeadData(0).Actual_Camera_Projection_Matrix)
            D3DMatrixIdentity(m);
    }
    QImage TextFrame() {
        D3DMatrixTranslation(ObjectStatus.Actual_WorldMatrix, 0, 0, 0.5f);
        return Frame();
    }
    static int WhitePixels(const QImage& Img) {
        int n = 0;
        for (int y = 0; y < Img.height(); ++y)
            for (int x = 0; x < Img.width(); ++x) {
                const QRgb c = Img.pixel(x, y);
                n += qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240 ? 1 : 0;
            }
        return n;
    }
};

TEST_F(ImageDrawTextGL, ATextObjectDrawsItsLettersAndAMissingLetterAsksForAnUpdate) {
    LoadText(QStringLiteral("AB"));
    const int32_t trianglesBefore = Renderer->TotalTrianglesCount;
    const QImage img = TextFrame();
    const uint32_t faces = Image().FZRLFont->LastDraw_NumFaces();
    EXPECT_GT(faces, 0u);
    EXPECT_GE(Renderer->TotalTrianglesCount - trianglesBefore, int32_t(faces));
    EXPECT_GT(WhitePixels(img), 200);
    EXPECT_TRUE(Image().IDsEqual());
    // "Z" is not among the font's letters (only those of the text were
    // built): drawn without it, the object asks to be loaded again.
    Image().SetSurfaceFont_TextData(QStringLiteral("ABZ"));
    EXPECT_GT(WhitePixels(TextFrame()), 200);
    EXPECT_NE(Image().ForcedObjectID(), Image().ActualObjectID());
}

} // namespace
