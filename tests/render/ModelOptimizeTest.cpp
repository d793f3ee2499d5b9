// The optimisation of a 3D model's mesh: the vertex-cache order lowers the
// misses of a post-transform cache on a mesh whose faces come in random
// order, keeping every face; compaction drops faces with a repeated corner
// and vertices no face uses (or leaves the vertices when told); attribute
// sorting lays the faces out material by material.

#include "render/objects/ZRL_D3D_Image_Model.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace marlith;

namespace {

// An N x N grid of quads in the plane z = 0 with its faces shuffled.
std::string ShuffledGrid(int N) {
    std::string s = "xof 0303txt 0032\nMesh Grid {\n " + std::to_string((N + 1) * (N + 1)) + ";\n";
    for (int y = 0; y <= N; ++y)
        for (int x = 0; x <= N; ++x)
            s += " " + std::to_string(x) + ".0;" + std::to_string(y) + ".0;0.0;" +
                 (y == N && x == N ? ";\n" : ",\n");
    std::vector<std::array<int, 3>> faces;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            // Vertices were written row by row, so a cell's first corner is y * (N + 1) + x. With
            // N = 24, the cell x = 1, y = 1 has a = 26, b = 27, c = 51 and d = 52. Both triangles
            // share the edge b-c and wind the same way.
            const int a = y * (N + 1) + x, b = a + 1, c = a + N + 1, d = c + 1;
            faces.push_back({a, b, c});
            faces.push_back({b, d, c});
        }
    // The fixed seed repeats the order from run to run, but std::shuffle may order differently in
    // another standard library, so the cache test compares a ratio and no exact miss counts.
    std::mt19937 random(7);
    std::shuffle(faces.begin(), faces.end(), random);
    s += " " + std::to_string(faces.size()) + ";\n";
    // The last face closes the list with a second semicolon where the others have a comma.
    for (size_t i = 0; i < faces.size(); ++i)
        s += " 3;" + std::to_string(faces[i][0]) + "," + std::to_string(faces[i][1]) + "," +
             std::to_string(faces[i][2]) + ";" + (i + 1 < faces.size() ? ",\n" : ";\n");
    return s + "}\n";
}

// Misses per face of a first-in first-out cache of Size vertices.
double MissesPerFace(const TZRL_ModelMesh& Mesh, size_t Size) {
    std::deque<uint32_t> cache;
    int misses = 0;
    for (uint32_t index : Mesh.Indices) {
        // A hit leaves the queue untouched; moving the vertex to the back would model a
        // least-recently-used cache instead.
        if (std::find(cache.begin(), cache.end(), index) != cache.end())
            continue;
        ++misses;
        cache.push_back(index);
        if (cache.size() > Size)
            cache.pop_front();
    }
    // The result lies between 0 and 3, as a face has three corners to miss. The mesh needs at
    // least one face, or this divides 0 by 0.
    return double(misses) / Mesh.NumFaces();
}

// The faces as sets of corner positions (independent of vertex order).
std::multiset<std::set<std::tuple<float, float, float>>> Faces(TZRL_ModelMesh& Mesh) {
    // The outer multiset counts equal faces, so losing one of two identical faces still shows. The
    // inner set forgets the corner order, so winding is not compared.
    std::multiset<std::set<std::tuple<float, float, float>>> faces;
    for (uint32_t f = 0; f < Mesh.NumFaces(); ++f) {
        std::set<std::tuple<float, float, float>> corners;
        for (int k = 0; k < 3; ++k) {
            // Positions stand in for indices because an optimised mesh may number its vertices
            // differently.
            const TD3DVector& p = Mesh.Pos(Mesh.Indices[size_t(f) * 3 + size_t(k)]);
            corners.insert({p.x, p.y, p.z});
        }
        faces.insert(corners);
    }
    return faces;
}

class ModelOptimize : public ::testing::Test {
protected:
    QString Write(const std::string& Text) {
        const QString file = Dir.path() + QStringLiteral("/model%1.x").arg(++Files);
        QFile f(file);
        // An ASSERT cannot stand here, since it returns without a value and this method returns
        // the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text.data(), qint64(Text.size()));
        // Leaving the method destroys f, which flushes and closes the file before a test reads it.
        return file;
    }
    QTemporaryDir Dir;
    int Files = 0;
};

} // namespace

TEST_F(ModelOptimize, TheVertexCacheOrderLowersCacheMissesAndKeepsEveryFace) {
    const QString file = Write(ShuffledGrid(24));
    for (uint32_t flag : {ZRL_MeshOpt_VertexCache, ZRL_MeshOpt_StripReorder}) {
        SCOPED_TRACE(flag);
        TZRL_ModelMesh plain, ordered;
        QString error;
        ASSERT_TRUE(ZRL_ReadXModel(file, plain, error)) << error.toStdString();
        ASSERT_TRUE(ZRL_ReadXModel(file, ordered, error, flag)) << error.toStdString();
        EXPECT_TRUE(ZRL_ModelOptimize(ordered, flag));
        ASSERT_EQ(ordered.NumFaces(), plain.NumFaces());
        EXPECT_EQ(Faces(ordered), Faces(plain));
        const double before = MissesPerFace(plain, 12), after = MissesPerFace(ordered, 12);
        // At least a fifth of the misses must go: 2.0 misses per face before would need less than
        // 1.6 after.
        EXPECT_LT(after, 0.8 * before) << before << " -> " << after;
        EXPECT_EQ(ordered.Adjacency.size(), size_t(ordered.NumFaces()) * 3);
    }
}

TEST_F(ModelOptimize, CompactionDropsRepeatedCornersAndUnusedVerticesUnlessTheVerticesAreLeft) {
    // Five vertices (the fourth one unused, its x 9) and a face with a
    // repeated corner.
    const auto fill = [](TZRL_ModelMesh& m) {
        m.Stride = 48;
        m.Worker.assign(5 * 48, 0);
        // This gives (0,0), (1,1), (2,0), (9,1) and (4,0). The x of 9 marks the unused vertex, so
        // it can be recognised even after renumbering.
        for (uint32_t v = 0; v < 5; ++v)
            m.Pos(v) = TD3DVector{v == 3 ? 9.0f : float(v), float(v % 2), 0.0f};
        // The third face repeats corner 1. Its vertices 1 and 4 also belong to the second face, so
        // dropping it frees no further vertex and only vertex 3 goes.
        m.Indices = {0, 1, 2, 1, 4, 2, 1, 1, 4};
        m.Subsets = {{0, 0, 3}};
    };
    struct Row {
        const char* Rule;
        uint32_t Flags;
        uint32_t Faces, Vertices;
    };
    for (const Row& r : {Row{"compact: both go", ZRL_MeshOpt_Compact, 2, 4},
                         Row{"compact leaving the vertices", ZRL_MeshOpt_Compact | ZRL_MeshOpt_IgnoreVerts, 2, 5},
                         Row{"nothing asked: nothing changes", 0, 3, 5}}) {
        TZRL_ModelMesh m;
        fill(m);
        // The return value must be false when no flag is given and true for both compacting rows.
        EXPECT_EQ(ZRL_ModelOptimize(m, r.Flags), r.Flags != 0) << r.Rule;
        EXPECT_EQ(m.NumFaces(), r.Faces) << r.Rule;
        EXPECT_EQ(m.NumVertices(), r.Vertices) << r.Rule;
        // Removing a vertex requires renumbering the indices: with four vertices left, an old
        // index of 4 would fail here.
        for (uint32_t index : m.Indices)
            EXPECT_LT(index, m.NumVertices()) << r.Rule;
        // The row count in the loop condition limits this check to the case that removes vertices;
        // in the others the marked vertex stays.
        for (uint32_t v = 0; v < m.NumVertices() && r.Vertices == 4; ++v)
            EXPECT_NE(m.Pos(v).x, 9.0f) << "the unused vertex went";
    }
}

TEST_F(ModelOptimize, AttributeSortingLaysTheFacesOutMaterialByMaterial) {
    // Faces of two materials taking turns.
    const QString file = Write(
        "xof 0303txt 0032\n"
        "Material A { 1.0;0.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n"
        "Material B { 0.0;1.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n"
        "Mesh M {\n 6;\n 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;1.0;0.0;, 2.0;0.0;0.0;, 2.0;1.0;0.0;;\n"
        " 4;\n 3;0,1,2;, 3;1,3,2;, 3;1,4,3;, 3;4,5,3;;\n"
        " MeshMaterialList { 2; 4; 0, 1, 0, 1;; { A } { B } }\n}\n");
    TZRL_ModelMesh mesh;
    QString error;
    ASSERT_TRUE(ZRL_ReadXModel(file, mesh, error)) << error.toStdString();
    ASSERT_TRUE(ZRL_ModelOptimize(mesh, ZRL_MeshOpt_AttrSort));
    ASSERT_EQ(mesh.Subsets.size(), 2u);
    // Running sum of the face counts. The subsets must start at 0 and 2 with two faces each,
    // leaving no gap or overlap, and the sum must end at 4, the mesh's face count.
    uint32_t next = 0;
    for (size_t i = 0; i < mesh.Subsets.size(); ++i) {
        EXPECT_EQ(mesh.Subsets[i].Material, uint32_t(i));
        EXPECT_EQ(mesh.Subsets[i].FaceStart, next);
        EXPECT_EQ(mesh.Subsets[i].FaceCount, 2u);
        next += mesh.Subsets[i].FaceCount;
    }
    EXPECT_EQ(next, mesh.NumFaces());
}
