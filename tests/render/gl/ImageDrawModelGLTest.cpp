// A 3D model object drawn by the renderer's scene pass on llvmpipe: a
// hand-written X file, loaded by the object loader in either mesh layout,
// shows the object's picture through the file's texture coordinates where a
// projection on the CPU puts its faces, and the background elsewhere.
// Material textures are found beside the model; one that is missing leaves
// its slot empty and the model loads all the same.

#include "ImageDrawGLFixture.h"
#include "render/objects/ZRL_D3D_Image_Model.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// The quad's screen pixel at picture coordinates (U, V) of its first face
// (corners 0, 1, 2: U + V at most 1 there).
QPoint PixelAt(float U, float V) {
    const float a = V, c = U, b = 1.0f - a - c;
    const float x = a * Corners[0].x + b * Corners[1].x + c * Corners[2].x;
    const float y = a * Corners[0].y + b * Corners[1].y + c * Corners[2].y;
    return QPoint(int((x + 1.0f) * Size / 2.0f), int((1.0f - y) * Size / 2.0f));
}

TEST_F(ImageDrawModelGL, AMaskFollowsItsCoordinatesOverTheModelsMesh) {
    // A model without its own textures shows the object's picture and
    // masks; the mask is black on its left half, white on its right.
    const QString file = Dir.path() + QStringLiteral("/quad.x");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const std::string text = ModelText();
    f.write(text.data(), qint64(text.size()));
    f.close();
    AdjustValues = [file](TZRL_D3D_ImageValues& V) {
        V.LayoutType = qvlt3DModel;
        V.ThreeDeeModelFile = file;
        V.ThreeDeeModelLoadOwnTextures = false;
        V.ThreeDeeModelAutoScale = false;
    };
    QImage mask(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            mask.setPixel(x, y, x < 32 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    Load(&mask);
    ASSERT_TRUE(Image().FModel);
    const TZRL_ModelMesh& mesh = *Image().FModel;
    // Mask coordinates of a model: (u - pos.u - 0.5) and (v + pos.v - 0.5)
    // turned by -rotation, over the scale, about the middle.
    struct Row {
        const char* Rule;
        TZRL_D3D_TexCoord Pos, Scale;
        float Rotation;
        std::function<TZRL_D3D_TexCoord(float, float)> Expected;
        bool MaskedAt06; // the picture at (0.6, 0.25) darkened
    };
    const Row rows[] = {
        {"unmoved: the loaded coordinates", {0, 0}, {1, 1}, 0, [](float U, float V) { return TZRL_D3D_TexCoord{U, V}; },
         false},
        {"moved right by a quarter", {0.25f, 0}, {1, 1}, 0,
         [](float U, float V) { return TZRL_D3D_TexCoord{U - 0.25f, V}; }, true},
        {"scaled twice", {0, 0}, {2, 2}, 0,
         [](float U, float V) { return TZRL_D3D_TexCoord{(U - 0.5f) / 2 + 0.5f, (V - 0.5f) / 2 + 0.5f}; }, false},
        {"turned by 90 degrees", {0, 0}, {1, 1}, 90.0f,
         [](float U, float V) { return TZRL_D3D_TexCoord{V, 1.0f - U}; }, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Rule);
        TQuovanta_MaskCoordsDeviceStatus& m = ObjectStatus.Actual_MaskCoordsDeviceStatus[1];
        m.Pos = r.Pos;
        m.Scale = r.Scale;
        m.Rotation = r.Rotation;
        m.StatusChanged_MaskCoordsDevice = true;
        Image().FNeedsFullPrepare = true;
        Image().PrepareDrawing(false);
        // In front of an identity camera: clip space is the object space.
        for (auto& c : Drawer->GetPerHeadData(0).Actual_Camera_View_Matrix)
            D3DMatrixIdentity(c);
        for (auto& c : Drawer->GetPerHeadData(0).Actual_Camera_Projection_Matrix)
            D3DMatrixIdentity(c);
        for (uint32_t v = 0; v < mesh.NumVertices(); ++v) {
            const TZRL_D3D_TexCoord loaded = mesh.InitialTex(v, 1);
            const TZRL_D3D_TexCoord want = r.Expected(loaded.u, loaded.v);
            TZRL_D3D_TexCoord got = const_cast<TZRL_ModelMesh&>(mesh).Tex(v, 1);
            EXPECT_NEAR(got.u, want.u, 1e-5f) << "vertex " << v;
            EXPECT_NEAR(got.v, want.v, 1e-5f) << "vertex " << v;
        }
        // Drawing takes the new coordinates: the mask's black half lies
        // over (0.6, 0.25) only when moved or turned there.
        const QImage img = ModelFrame();
        const QRgb at = img.pixel(PixelAt(0.6f, 0.25f));
        const TRgb picture = Quantised(Quarters[1]);
        if (r.MaskedAt06)
            EXPECT_LT(qRed(at) + qGreen(at) + qBlue(at), 12) << std::hex << at;
        else
            EXPECT_NEAR(qGreen(at) / 255.0f, picture[1], 3.01f / 255) << std::hex << at;
    }
}

// The pixels of After that differ from Before, by whether they got lighter
// or darker (the sum of the three channels).
struct TChangedPixels {
    int Lighter = 0, Darker = 0;
};
TChangedPixels ChangedPixels(const QImage& Before, const QImage& After) {
    TChangedPixels changed;
    for (int y = 0; y < std::min(Before.height(), After.height()); ++y)
        for (int x = 0; x < std::min(Before.width(), After.width()); ++x) {
            const QRgb a = Before.pixel(x, y), b = After.pixel(x, y);
            if (a == b)
                continue;
            const bool brighter = qRed(b) + qGreen(b) + qBlue(b) > qRed(a) + qGreen(a) + qBlue(a);
            (brighter ? changed.Lighter : changed.Darker) += 1;
        }
    return changed;
}

TEST_F(ImageDrawModelGL, ASelectedModelShowsItsWireframe) {
    LoadModel(false);
    TZRL_OverlaySelection selection;
    selection.ShowObjectStatusInformations = true;
    ZRL_PublishOverlaySelection(selection);
    const QImage plain = ModelFrame();
    selection.SelectedObjects.set(Address, true);
    selection.ActuallySelectedObject = -1; // steady: v = 0.75, a = 0.25
    ZRL_PublishOverlaySelection(selection);
    const QImage selected = ModelFrame();
    ZRL_PublishOverlaySelection({});
    // The wire lies on the faces' edges: over the quad's outline and its
    // diagonal, lighter than the picture below (ONE / INVSRCALPHA).
    const TChangedPixels changed = ChangedPixels(plain, selected);
    EXPECT_GT(changed.Lighter, Size) << "no wireframe over the model";
    EXPECT_EQ(changed.Darker, 0);
}

// With Alt held on the scene manager's selected object the model shows its
// normals instead of its wireframe: the quad faces the camera, so its
// normals run towards it and the wire over its edges is gone.
TEST_F(ImageDrawModelGL, WithAltHeldTheSelectedModelShowsItsNormalsInsteadOfItsWireframe) {
    LoadModel(false);
    TZRL_OverlaySelection selection;
    selection.ShowObjectStatusInformations = true;
    selection.SelectedObjects.set(Address, true);
    selection.ActuallySelectedObject = Address;
    ZRL_PublishOverlaySelection(selection);
    const QImage wire = ModelFrame();
    selection.AltHeld = true;
    ZRL_PublishOverlaySelection(selection);
    const QImage normals = ModelFrame();
    ZRL_PublishOverlaySelection({});
    const TChangedPixels changed = ChangedPixels(wire, normals);
    EXPECT_GT(changed.Darker, Size) << "the wireframe is still drawn";
    EXPECT_EQ(changed.Lighter, 0);
}

TEST_F(ImageDrawModelGL, UnloadingGivesTheModelBack) {
    LoadModel(false);
    Image().UnloadObject(true);
    EXPECT_FALSE(Image().FModel);
    EXPECT_FALSE(Image().ObjectLoaded());
}

} // namespace
