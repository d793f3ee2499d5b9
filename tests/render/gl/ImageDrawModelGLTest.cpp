// A 3D model object drawn by the renderer's scene pass on llvmpipe: a
// hand-written X file, loaded by the object loader in either mesh layout,
// shows the object's picture through the file's texture coordinates where a
// projection on the CPU puts its faces, and the background elsewhere.
// Material textures are found beside the model; one that is missing leaves
// its slot empty and the model loads all the same.

#include "ImageDrawGLFixture.h"
#include "render/objects/ZRL_D3D_Image_Model.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;
using namespace marlith::test::imagedraw;

namespace {

// A convex quad in clip space (clockwise on screen), corners bottom left,
// top left, top right, bottom right, with the picture's corners as
// coordinates; two materials, the second without a file on disk.
struct TCorner {
    float x, y, u, v;
};
const std::array<TCorner, 4> Corners{{{-0.6f, -0.4f, 0, 1}, {-0.3f, 0.7f, 0, 0}, {0.8f, 0.5f, 1, 0}, {0.5f, -0.6f, 1, 1}}};

std::string ModelText() {
    std::string s = "xof 0303txt 0032\n"
                    "Material Painted { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; "
                    "TextureFilename { \"maps\\\\painted.png\"; } }\n"
                    "Material Lost { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; "
                    "TextureFilename { \"..\\\\lost.png\"; } }\n"
                    "Mesh Quad {\n 4;\n";
    for (size_t i = 0; i < 4; ++i)
        s += " " + std::to_string(Corners[i].x) + ";" + std::to_string(Corners[i].y) + ";0.0;" +
             (i < 3 ? ",\n" : ";\n");
    s += " 2;\n 3;0,1,2;, 3;0,2,3;;\n MeshTextureCoords {\n 4;\n";
    for (size_t i = 0; i < 4; ++i)
        s += " " + std::to_string(Corners[i].u) + ";" + std::to_string(Corners[i].v) + ";" + (i < 3 ? ",\n" : ";\n");
    s += " }\n MeshMaterialList { 2; 2; 0, 1;; { Painted } { Lost } }\n}\n";
    return s;
}

class ImageDrawModelGL : public ImageDrawGL {
public:
    void LoadModel(bool Wide, bool Scale = false) {
        const QString modelFolder = Dir.path() + QStringLiteral("/models");
        ASSERT_TRUE(QDir().mkpath(modelFolder));
        const QString file = modelFolder + QStringLiteral("/quad.x");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string text = ModelText();
        f.write(text.data(), qint64(text.size()));
        f.close();
        // The first material's texture lies beside the model (found by its
        // name without folders).
        QImage painted(4, 4, QImage::Format_ARGB32);
        painted.fill(qRgb(10, 200, 30));
        ASSERT_TRUE(painted.save(modelFolder + QStringLiteral("/painted.png"), "PNG"));
        AdjustValues = [file, Wide, Scale](TZRL_D3D_ImageValues& V) {
            V.LayoutType = qvlt3DModel;
            V.ThreeDeeModelAutoScale = Scale;
            V.ThreeDeeModelFile = file;
            V.ThreeDeeModelLoadOwnTextures = true;
            V.Mesh_PostProcessingData.Enable_Tangents_Binormals = Wide;
            V.Mesh_PostProcessingData.Mesh_PostProcessing_LengthFactor = 1.0f;
        };
        Load();
        ASSERT_EQ(Image().FLayoutType, qvlt3DModel);
        ASSERT_TRUE(Image().FModel);
        // In front of an identity camera: clip space is the object space.
        for (auto& m : Drawer->GetPerHeadData(0).Actual_Camera_View_Matrix)
            D3DMatrixIdentity(m);
        for (auto& m : Drawer->GetPerHeadData(0).Actual_Camera_Projection_Matrix)
            D3DMatrixIdentity(m);
    }
    QImage ModelFrame() {
        D3DMatrixTranslation(ObjectStatus.Actual_WorldMatrix, 0, 0, 0.5f);
        return Frame();
    }
};

// Barycentric weights of P in the triangle A, B, C (2D).
std::array<float, 3> Weights(const TCorner& A, const TCorner& B, const TCorner& C, float X, float Y) {
    const float d = (B.y - C.y) * (A.x - C.x) + (C.x - B.x) * (A.y - C.y);
    const float a = ((B.y - C.y) * (X - C.x) + (C.x - B.x) * (Y - C.y)) / d;
    const float b = ((C.y - A.y) * (X - C.x) + (A.x - C.x) * (Y - C.y)) / d;
    return {a, b, 1 - a - b};
}

TEST_F(ImageDrawModelGL, AModelShowsThePictureWhereACpuProjectionPutsItsFaces) {
    // The model in both layouts, as written and scaled to its largest
    // extent (1.4 across x).
    const struct {
        bool Wide, Scale;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        const bool wide = c.Wide;
        SCOPED_TRACE(wide ? "72-byte layout, scaled" : "48-byte layout");
        LoadModel(wide, c.Scale);
        std::array<TCorner, 4> corners = Corners;
        for (TCorner& k : corners)
            if (c.Scale) {
                k.x /= 1.4f;
                k.y /= 1.4f;
            }
        const TZRL_ModelMesh& mesh = *Image().FModel;
        EXPECT_EQ(mesh.Stride, wide ? 72u : 48u);
        EXPECT_EQ(Image().FTriangleListCount, 0) << "a model has no grid";
        const int32_t before = Renderer->TotalTrianglesCount;
        const QImage img = ModelFrame();
        EXPECT_EQ(Renderer->TotalTrianglesCount - before, 2);
        int inside = 0, outside = 0;
        for (int py = 2; py < Size; py += 6)
            for (int px = 2; px < Size; px += 6) {
                const float x = (px + 0.5f) / (Size / 2.0f) - 1.0f, y = 1.0f - (py + 0.5f) / (Size / 2.0f);
                TRgb want = Background;
                bool sure = true, covered = false;
                for (const auto& tri : {std::array<size_t, 3>{0, 1, 2}, std::array<size_t, 3>{0, 2, 3}}) {
                    const auto w = Weights(corners[tri[0]], corners[tri[1]], corners[tri[2]], x, y);
                    const float lowest = std::min({w[0], w[1], w[2]});
                    if (lowest > -0.03f && lowest < 0.03f)
                        sure = false; // on an edge
                    if (lowest < 0.0f)
                        continue;
                    covered = true;
                    const float u = w[0] * corners[tri[0]].u + w[1] * corners[tri[1]].u + w[2] * corners[tri[2]].u;
                    const float v = w[0] * corners[tri[0]].v + w[1] * corners[tri[1]].v + w[2] * corners[tri[2]].v;
                    if (std::fabs(u - 0.5f) < 0.04f || std::fabs(v - 0.5f) < 0.04f)
                        sure = false; // between two quarters of the picture
                    want = Quantised(Quarters[size_t((v >= 0.5f ? 2 : 0) + (u >= 0.5f ? 1 : 0))]);
                }
                if (!sure)
                    continue;
                (covered ? inside : outside) += 1;
                const QRgb got = img.pixel(px, py);
                EXPECT_NEAR(qRed(got) / 255.0f, want[0], 2.01f / 255) << px << "," << py;
                EXPECT_NEAR(qGreen(got) / 255.0f, want[1], 2.01f / 255) << px << "," << py;
                EXPECT_NEAR(qBlue(got) / 255.0f, want[2], 2.01f / 255) << px << "," << py;
            }
        EXPECT_GT(inside, c.Scale ? 200 : 300);
        EXPECT_GT(outside, 300);
        // The found texture is loaded, the lost one leaves its slot empty.
        ASSERT_EQ(mesh.Textures.size(), 2u);
        EXPECT_TRUE(mesh.Textures[0]);
        EXPECT_FALSE(mesh.Textures[1]);
    }
}

TEST_F(ImageDrawModelGL, UnloadingGivesTheModelBack) {
    LoadModel(false);
    Image().UnloadObject(true);
    EXPECT_FALSE(Image().FModel);
    EXPECT_FALSE(Image().ObjectLoaded());
}

} // namespace
