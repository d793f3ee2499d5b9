// 3D models read from hand-written X files: the mesh keeps positions,
// winding, normals and texture coordinates as the file writes them;
// coordinates are generated, corrected and scaled by the load options; the
// 72-byte layout gets a tangent frame; material textures are looked for at
// the model's folder.

#include "render/objects/ZRL_D3D_Image_Model.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace marlith {
namespace {

// A quad in the plane z = 0.25 .. 1 (one z per corner), two clockwise
// triangles, one normal, coordinates 0..1 with v = 0 at the top, one
// material naming a texture two folders up.
const char* QuadX = R"(xof 0303txt 0032
Material Red {
 1.0;0.0;0.0;1.0;;
 10.0;
 0.5;0.5;0.5;;
 0.0;0.0;0.0;;
 TextureFilename { "..\\..\\tex\\a.png"; }
}
Frame Root {
 FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }
 Mesh Quad {
  4;
  -1.0;-1.0;0.25;, -1.0;1.0;0.5;, 1.0;1.0;0.75;, 1.0;-1.0;1.0;;
  2;
  3;0,1,2;, 3;0,2,3;;
  MeshNormals { 1; 0.0;0.0;-1.0;; 2; 3;0,0,0;, 3;0,0,0;; }
  MeshTextureCoords { 4; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;; }
  MeshMaterialList { 1; 2; 0, 0;; { Red } }
 }
}
)";

// A mesh with the given corners (x, y, z) and level-0 coordinates (u, v; none
// when Uvs is empty), faces 0-1-2 and 0-2-3.
std::string QuadWith(const std::vector<std::array<float, 3>>& Corners,
                     const std::vector<std::array<float, 2>>& Uvs) {
    // The count is fixed at 4, so Corners must hold four entries, and Uvs four or none. The text
    // carries no normals and no material, which leaves the reader to supply the normals itself.
    std::string s = "xof 0303txt 0032\nMesh M {\n 4;\n";
    // Entries are parted by ";," and the last one closes the list with ";;", hence the look ahead
    // at i + 1. std::to_string writes six decimals, which is finer than the values the tests pass
    // in.
    for (size_t i = 0; i < Corners.size(); ++i)
        s += " " + std::to_string(Corners[i][0]) + ";" + std::to_string(Corners[i][1]) + ";" +
             std::to_string(Corners[i][2]) + (i + 1 < Corners.size() ? ";,\n" : ";;\n");
    s += " 2;\n 3;0,1,2;, 3;0,2,3;;\n";
    // With no coordinates the whole block is left out instead of being written with a count of 0,
    // so the reader sees a mesh that has no level 0 at all.
    if (!Uvs.empty()) {
        s += " MeshTextureCoords {\n 4;\n";
        for (size_t i = 0; i < Uvs.size(); ++i)
            s += " " + std::to_string(Uvs[i][0]) + ";" + std::to_string(Uvs[i][1]) +
                 (i + 1 < Uvs.size() ? ";,\n" : ";;\n");
        s += " }\n";
    }
    return s + "}\n";
}

// Order is bottom left, top left, top right, bottom right, so faces 0-1-2 and 0-2-3 run clockwise
// for a viewer at -z. The z extent is zero.
const std::vector<std::array<float, 3>> Square{{{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}};

// The reader takes a path, so each text goes through a real file. GoogleTest builds a new fixture
// for each test, and with it a new folder.
class ModelLoad : public ::testing::Test {
public:
    QString Write(const std::string& Text, const QString& Name = QStringLiteral("model.x")) {
        const QString path = Dir.path() + QLatin1Char('/') + Name;
        // The file is closed and its buffer flushed when f goes out of scope at the return, so a
        // caller can open the returned path at once. WriteOnly truncates: a second text under the
        // same name leaves no tail of the first.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text.data(), qint64(Text.size()));
        return path;
    }
    // The stride has to be set before the read, because the reader lays out the vertex bytes by
    // it. A failed read is reported with EXPECT, as ASSERT cannot be used in a function that
    // returns a value; the test then goes on with whatever mesh it got, so tests check NumVertices
    // before relying on it.
    TZRL_ModelMesh Read(const std::string& Text, uint32_t Stride = 48) {
        TZRL_ModelMesh mesh;
        mesh.Stride = Stride;
        QString error;
        EXPECT_TRUE(ZRL_ReadXModel(Write(Text), mesh, error)) << error.toStdString();
        return mesh;
    }
    // Removes the folder and the written files when the fixture is destroyed.
    QTemporaryDir Dir;
};

TEST_F(ModelLoad, TheMeshIsTheFilesPositionsWindingNormalsCoordinatesAndMaterial) {
    // Both vertex layouts must give the same answers, so every check below goes through the
    // accessors and not through fixed byte offsets.
    for (const uint32_t stride : {48u, 72u}) {
        SCOPED_TRACE(stride);
        TZRL_ModelMesh mesh = Read(QuadX, stride);
        ASSERT_EQ(mesh.NumVertices(), 4u);
        ASSERT_EQ(mesh.Worker.size(), size_t(4 * stride));
        ASSERT_EQ(mesh.NumFaces(), 2u);
        const std::array<TD3DVector, 4> pos{{{-1, -1, 0.25f}, {-1, 1, 0.5f}, {1, 1, 0.75f}, {1, -1, 1}}};
        const std::array<std::array<float, 2>, 4> uv{{{0, 1}, {0, 0}, {1, 0}, {1, 1}}};
        // Every written corner is found with its coordinates, and the faces
        // run through the corners in the written order.
        std::array<uint32_t, 4> at{};
        // The reader may store the vertices in another order than the file. at[c] records where
        // written corner c ended up, and the index check below is expressed through it.
        for (size_t c = 0; c < 4; ++c) {
            bool found = false;
            // Positions are compared exactly, which works because -1, 0.25, 0.5, 0.75 and 1 have
            // exact float values.
            for (uint32_t v = 0; v < 4; ++v)
                if (mesh.Pos(v) == pos[c]) {
                    at[c] = v;
                    found = true;
                    EXPECT_FLOAT_EQ(mesh.Tex(v, 0).u, uv[c][0]);
                    EXPECT_FLOAT_EQ(mesh.Tex(v, 0).v, uv[c][1]);
                    EXPECT_EQ(mesh.Normal(v), (TD3DVector{0, 0, -1}));
                }
            EXPECT_TRUE(found) << "corner " << c;
        }
        // This fixes the starting corner of each face as well as its winding: a face stored as 1,
        // 2, 0 would fail although it turns the same way.
        EXPECT_EQ(mesh.Indices, (std::vector<uint32_t>{at[0], at[1], at[2], at[0], at[2], at[3]}));
        // The file writes one set of coordinates, which becomes level 0; levels 1 and 2 are
        // flagged as still to be filled.
        EXPECT_EQ(mesh.MissingLevel, (std::array<bool, 3>{false, true, true}));
        ASSERT_EQ(mesh.Materials.size(), 1u);
        // QuadX is a raw string, so the file really holds doubled backslashes. The expected name
        // has single ones: the reader resolves the escape but leaves the relative path as it is.
        EXPECT_EQ(mesh.Materials[0].TextureFileName, QStringLiteral("..\\..\\tex\\a.png"));
        EXPECT_FLOAT_EQ(mesh.Materials[0].Material.Diffuse.r, 1.0f);
        EXPECT_FLOAT_EQ(mesh.Materials[0].Material.Diffuse.g, 0.0f);
        EXPECT_FLOAT_EQ(mesh.Materials[0].Material.Power, 10.0f);
        ASSERT_EQ(mesh.Subsets.size(), 1u);
        // The adjacency checked next has three entries per face, for its edges first-second,
        // second-third and third-first. The diagonal is the third edge of face 0 and the first
        // edge of face 1, so entry 2 names face 1 and entry 3 names face 0; 0xFFFFFFFF marks an
        // edge without a neighbour.
        EXPECT_EQ(mesh.Subsets[0].FaceCount, 2u);
        // The two faces share the diagonal.
        EXPECT_EQ(ZRL_ModelAdjacency(mesh, 0.0f), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 1u, 0u,
                                                                         0xFFFFFFFFu, 0xFFFFFFFFu}));
    }
}

TEST_F(ModelLoad, AFileThatIsNoModelIsRefusedWithItsReason) {
    TZRL_ModelMesh mesh;
    QString error;
    EXPECT_FALSE(ZRL_ReadXModel(Write("xof 0303txt 0032\nthis is not a mesh {", QStringLiteral("bad.x")), mesh,
                                error));
    EXPECT_FALSE(error.isEmpty());
    // Here error still holds the reason from the call above, so the return value is what gets
    // checked.
    EXPECT_FALSE(ZRL_ReadXModel(Dir.path() + QStringLiteral("/missing.x"), mesh, error));
}

TEST_F(ModelLoad, ADamagedFileIsRefusedWithItsReason) {
    // The head stops after four good vertices, so each case that uses it begins with the face
    // count and is broken from there on.
    const std::string head = "xof 0303txt 0032\nMesh M {\n 4;\n -1;-1;0;, -1;1;0;, 1;1;0;, 1;-1;0;;\n";
    // Valid indices are 0 to 3. The value 9 lies just outside, while 4000000000 fits 32 unsigned
    // bits but not 32 signed ones, and multiplied by a vertex size it would overflow 32 bits.
    const struct {
        const char* Name;
        std::string Text;
    } cases[] = {
        {"an index beyond the vertices", head + " 2;\n 3;0,1,2;, 3;0,2,9;;\n}\n"},
        {"an index far beyond the vertices", head + " 1;\n 3;4000000000,1,2;;\n}\n"},
        {"an empty file", ""},
        {"a file cut off inside its faces", head + " 2;\n 3;0,1,2;, 3;0,2"},
        {"a mesh without faces", head + " 0;\n;\n}\n"},
        {"more coordinates than vertices", head + " 1;\n 3;0,1,2;;\n MeshTextureCoords { 5; 0;0;, 0;0;, 0;0;, 0;0;, 0;0;; }\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Mesh and error are new for each case, so a reason left by an earlier case cannot satisfy
        // the check.
        TZRL_ModelMesh mesh;
        QString error;
        EXPECT_FALSE(ZRL_ReadXModel(Write(c.Text, QStringLiteral("damaged.x")), mesh, error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(ModelLoad, AMeshWithoutNormalsGetsTheNormalsOfItsFaces) {
    // Clockwise faces seen from -z: their normals point there. A tent of two
    // faces folded along y gets normals between the two faces' on its ridge.
    for (const uint32_t stride : {48u, 72u}) {
        SCOPED_TRACE(stride);
        TZRL_ModelMesh mesh = Read(QuadWith(Square, {}), stride);
        ASSERT_EQ(mesh.NumVertices(), 4u);
        for (uint32_t v = 0; v < mesh.NumVertices(); ++v) {
            const TD3DVector n = mesh.Normal(v);
            EXPECT_NEAR(n.x, 0.0f, 1e-5f);
            EXPECT_NEAR(n.y, 0.0f, 1e-5f);
            EXPECT_NEAR(n.z, -1.0f, 1e-5f);
        }
    }
    // The ridge, corners 2 and 3, lies at x = 0 and z = 0, nearer to the viewer than the outer
    // edges at z = 1. Each side has two triangles and slopes at 45 degrees.
    const std::string tent = "xof 0303txt 0032\nMesh T {\n 6;\n -1;-1;1;, -1;1;1;, 0;1;0;, 0;-1;0;, 1;1;1;, "
                             "1;-1;1;;\n 4;\n 3;0,1,2;, 3;0,2,3;, 3;3,2,4;, 3;3,4,5;;\n}\n";
    TZRL_ModelMesh mesh = Read(tent);
    // Six vertices means the ridge corners stay shared by both sides; splitting them per side
    // would give eight and no blended normals.
    ASSERT_EQ(mesh.NumVertices(), 6u);
    // The left side's unit normal is (-s, 0, -s) and the right side's (s, 0, -s), with s about
    // 0.707.
    const float s = std::sqrt(0.5f);
    for (uint32_t v = 0; v < mesh.NumVertices(); ++v) {
        const TD3DVector p = mesh.Pos(v), n = mesh.Normal(v);
        SCOPED_TRACE("vertex at x " + std::to_string(p.x));
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-4f);
        EXPECT_NEAR(n.y, 0.0f, 1e-4f);
        // Corners have x = -1, 0 or 1, so half a unit separates the outer ones, which touch one
        // side, from the ridge.
        if (p.x < -0.5f || p.x > 0.5f) {
            EXPECT_NEAR(n.x, p.x < 0 ? -s : s, 1e-4f);
            EXPECT_NEAR(n.z, -s, 1e-4f);
        } else {
            // On the ridge: turned further to the viewer than either face.
            EXPECT_LT(n.z, -s - 0.1f);
        }
    }
}

TEST_F(ModelLoad, MissingCoordinatesAreMappedFromXAndYWithVOneAtTheBottom) {
    TZRL_ModelMesh mesh = Read(QuadWith(Square, {}));
    EXPECT_EQ(mesh.MissingLevel, (std::array<bool, 3>{true, true, true}));
    // Reading just flags the missing levels; this call fills them, even with default options.
    ZRL_ModelTexCoordsAndScale(mesh, {});
    for (uint32_t v = 0; v < mesh.NumVertices(); ++v) {
        const TD3DVector p = mesh.Pos(v);
        // x runs from -1 to 1, so adding 1 and dividing by the extent 2 gives 0 to 1.
        EXPECT_FLOAT_EQ(mesh.Tex(v, 0).u, (p.x + 1) / 2);
        EXPECT_FLOAT_EQ(mesh.Tex(v, 0).v, 1.0f - (p.y + 1) / 2) << "v = 1 at the bottom";
        for (int level : {1, 2}) {
            EXPECT_EQ(mesh.Tex(v, level).u, mesh.Tex(v, 0).u);
            EXPECT_EQ(mesh.Tex(v, level).v, mesh.Tex(v, 0).v);
        }
    }
}

TEST_F(ModelLoad, CalculatedAndCorrectedCoordinates) {
    // Corners spread over x, y and z; coordinates written per case.
    const std::vector<std::array<float, 3>> box{{{0, 0, 0}, {0, 2, 1}, {4, 2, 2}, {4, 0, 3}}};
    struct TCase {
        const char* Name;
        TZRLTexCalcOp Op;
        bool Correct;
        std::vector<std::array<float, 2>> Written, Expected;
    };
    // Correction shifts by the whole number below the smallest value: 2.3 to 3.1 loses 2 and
    // becomes 0.3 to 1.1, and -0.7 to -0.2 gains 1 and becomes 0.3 to 0.8. The written 9s must be
    // replaced when coordinates are calculated. From y and z, corner 1 at (0, 2, 1) gets u = 2/2 =
    // 1 and v = 1 - 1/3.
    const std::vector<TCase> cases{
        {"2.3..3.1 corrected", tcoNone, true, {{2.3f, 2.3f}, {2.5f, 2.5f}, {3.1f, 3.1f}, {2.7f, 2.7f}},
         {{0.3f, 0.3f}, {0.5f, 0.5f}, {1.1f, 1.1f}, {0.7f, 0.7f}}},
        {"-0.7..-0.2 corrected", tcoNone, true, {{-0.7f, -0.7f}, {-0.5f, -0.5f}, {-0.2f, -0.2f}, {-0.3f, -0.3f}},
         {{0.3f, 0.3f}, {0.5f, 0.5f}, {0.8f, 0.8f}, {0.7f, 0.7f}}},
        {"a span above 1 stays", tcoNone, true, {{0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 2.0f}, {1.5f, 1.5f}},
         {{0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 2.0f}, {1.5f, 1.5f}}},
        {"not corrected", tcoNone, false, {{2.3f, 2.3f}, {2.5f, 2.5f}, {3.1f, 3.1f}, {2.7f, 2.7f}},
         {{2.3f, 2.3f}, {2.5f, 2.5f}, {3.1f, 3.1f}, {2.7f, 2.7f}}},
        {"from x and y", tcoXY, true, {{9, 9}, {9, 9}, {9, 9}, {9, 9}}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
        {"from x and z", tcoXZ, false, {{9, 9}, {9, 9}, {9, 9}, {9, 9}},
         {{0, 1}, {0, 1 - 1 / 3.0f}, {1, 1 - 2 / 3.0f}, {1, 0}}},
        {"from y and z", tcoYZ, false, {{9, 9}, {9, 9}, {9, 9}, {9, 9}},
         {{0, 1}, {1, 1 - 1 / 3.0f}, {1, 1 - 2 / 3.0f}, {0, 0}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TZRL_ModelMesh mesh = Read(QuadWith(box, c.Written));
        TZRL_ModelTexCoordOptions options;
        options.CalcOp[0] = c.Op;
        options.AutoCorrect[0] = c.Correct;
        ZRL_ModelTexCoordsAndScale(mesh, options);
        for (uint32_t v = 0; v < 4; ++v) {
            // The corner's written index from its position.
            size_t corner = 0;
            while (corner < 4 && !(mesh.Pos(v) == TD3DVector{box[corner][0], box[corner][1], box[corner][2]}))
                ++corner;
            // Stops the test before an unmatched position could index past the four expected
            // entries.
            ASSERT_LT(corner, 4u);
            EXPECT_NEAR(mesh.Tex(v, 0).u, c.Expected[corner][0], 1e-5f) << "corner " << corner;
            EXPECT_NEAR(mesh.Tex(v, 0).v, c.Expected[corner][1], 1e-5f) << "corner " << corner;
        }
    }
}

TEST_F(ModelLoad, AutoScaleDividesByTheLargestExtentAndZeroExtentsKeepPositions) {
    TZRL_ModelMesh mesh = Read(QuadWith({{{0, 0, 0}, {0, 2, 0}, {4, 2, 0}, {4, 0, 0}}}, {}));
    TZRL_ModelTexCoordOptions scale;
    scale.AutoScale = true;
    ZRL_ModelTexCoordsAndScale(mesh, scale);
    float maxX = 0, maxY = 0;
    for (uint32_t v = 0; v < 4; ++v) {
        maxX = std::max(maxX, mesh.Pos(v).x);
        maxY = std::max(maxY, mesh.Pos(v).y);
    }
    // The largest extent is 4 and divides both axes, so x = 4 becomes 1 and y = 2 becomes 0.5,
    // keeping the proportions.
    EXPECT_FLOAT_EQ(maxX, 1.0f);
    EXPECT_FLOAT_EQ(maxY, 0.5f);
    // Every corner at one point: the positions stay, and the generated
    // coordinates are numbers (no division by the zero extents).
    const std::array<float, 3> p{1.5f, -2.0f, 3.0f};
    TZRL_ModelMesh point = Read(QuadWith({p, p, p, p}, {}));
    TZRL_ModelTexCoordOptions all;
    all.AutoScale = true;
    // A different pair of axes per level covers x, y and z as zero extents in one run.
    all.CalcOp = {tcoXZ, tcoYZ, tcoXY};
    ZRL_ModelTexCoordsAndScale(point, all);
    for (uint32_t v = 0; v < point.NumVertices(); ++v) {
        EXPECT_EQ(point.Pos(v), (TD3DVector{p[0], p[1], p[2]}));
        for (int level = 0; level < 3; ++level) {
            EXPECT_TRUE(std::isfinite(point.Tex(v, level).u) && std::isfinite(point.Tex(v, level).v));
            // A zero extent counts as offset 0, which gives u = 0 and, with v flipped, 1 - 0 = 1.
            EXPECT_EQ(point.Tex(v, level).u, 0.0f);
            EXPECT_EQ(point.Tex(v, level).v, 1.0f);
        }
    }
}

TEST_F(ModelLoad, TheTangentFrameFollowsTheCoordinatesInTheWideLayout) {
    // u grows with x and v grows downwards (with -y): tangent +x, binormal
    // -y, normal towards the viewer (-z) at the length factor.
    TZRL_ModelMesh mesh = Read(QuadWith(Square, {{{0, 1}, {0, 0}, {1, 0}, {1, 1}}}), 72);
    ZRL_ModelTangentFrame(mesh, 2.0f);
    for (uint32_t v = 0; v < mesh.NumVertices(); ++v) {
        const TD3DVector n = mesh.Normal(v), t = mesh.Tangent(v), b = mesh.BiNormal(v);
        // The factor 2 lengthens the normal alone; tangent and binormal are expected at length 1.
        EXPECT_NEAR(n.z, -2.0f, 1e-5f);
        EXPECT_NEAR(std::hypot(n.x, n.y), 0.0f, 1e-5f);
        EXPECT_NEAR(t.x, 1.0f, 1e-5f);
        EXPECT_NEAR(b.y, -1.0f, 1e-5f);
        // The coordinates stay where the wide layout keeps them.
        const float* raw = reinterpret_cast<const float*>(mesh.Worker.data() + v * 72 + 48);
        EXPECT_EQ(raw[0], mesh.Tex(v, 0).u);
        EXPECT_EQ(raw[1], mesh.Tex(v, 0).v);
    }
}

TEST(ModelTextureTries, TheTexturesNameIsTriedAsStoredThenBesideTheModel) {
    struct TCase {
        QString Model, Stored;
        QStringList Expected;
    };
    // The order is the stored name, the model's folder joined with it, then the folder with the
    // bare file name, listed twice. For car.x in C:\show\models the two ".." climb to C:\, giving
    // C:\tex\a.png. Stored backslashes are kept after a folder written with slashes, and a model
    // without a folder yields the stored name alone. Lists are compared whole, so order and
    // repeats count.
    const std::vector<TCase> cases{
        {QStringLiteral("C:\\show\\models\\car.x"), QStringLiteral("..\\..\\tex\\a.png"),
         {QStringLiteral("..\\..\\tex\\a.png"), QStringLiteral("C:\\tex\\a.png"),
          QStringLiteral("C:\\show\\models\\a.png"), QStringLiteral("C:\\show\\models\\a.png")}},
        {QStringLiteral("/shows/models/car.x"), QStringLiteral("maps\\wood.jpg"),
         {QStringLiteral("maps\\wood.jpg"), QStringLiteral("/shows/models/maps\\wood.jpg"),
          QStringLiteral("/shows/models/wood.jpg"), QStringLiteral("/shows/models/wood.jpg")}},
        {QStringLiteral("car.x"), QStringLiteral("a.png"), {QStringLiteral("a.png")}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ZRL_ModelTextureTries(c.Model, c.Stored), c.Expected) << c.Model.toStdString();
}

} // namespace
} // namespace marlith
