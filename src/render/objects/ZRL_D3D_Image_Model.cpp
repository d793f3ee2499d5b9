/*
 * Loads a model file through Assimp into one interleaved vertex array with 32-bit indices, reworks
 * it, puts it on the device and draws it. Load3DModel runs the steps in a fixed order: read,
 * adjacency, texture coordinates and scale, tangent frame, optimisation, then the copy from Worker
 * to Initial that the vertex buffer is made from. The stride is set before reading, since reader
 * and accessors take the layout from it. A later change to Worker is flagged in WorkerChanged, and
 * DrawMeshModel uploads Worker when it finds the flag. Release3DModel frees what the load made.
 */
#include "render/objects/ZRL_D3D_Image_Model.h"

#include "core/WindowsPath.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Image_DrawWork.h"

#include <QFileInfo>
#include <QImage>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace marlith {

// ---------------------------------------------------------------------------
// The mesh record.

namespace {

// A vertex is position and normal (24 bytes), in the 72-byte layout also tangent and binormal (24
// more), then three coordinate pairs of 8 bytes. That makes 24 + 24 = 48 or 48 + 24 = 72.
uint32_t TexOffset(uint32_t Stride) { return Stride == 72 ? 48 : 24; }

// Does no range check: Vertex must be below NumVertices(). The reference points into the vector,
// so it must not be used after the data is resized.
template <typename T> T& At(std::vector<uint8_t>& Data, uint32_t Stride, uint32_t Vertex, uint32_t Offset) {
    return *reinterpret_cast<T*>(Data.data() + size_t(Vertex) * Stride + Offset);
}

} // namespace

TD3DVector& TZRL_ModelMesh::Pos(uint32_t Vertex) { return At<TD3DVector>(Worker, Stride, Vertex, 0); }
const TD3DVector& TZRL_ModelMesh::Pos(uint32_t Vertex) const {
    return *reinterpret_cast<const TD3DVector*>(Worker.data() + size_t(Vertex) * Stride);
}
TD3DVector& TZRL_ModelMesh::Normal(uint32_t Vertex) { return At<TD3DVector>(Worker, Stride, Vertex, 12); }
// Tangent and binormal exist in the 72-byte layout alone; with 48 bytes their offsets fall into
// the texture coordinates.
TD3DVector& TZRL_ModelMesh::Tangent(uint32_t Vertex) { return At<TD3DVector>(Worker, Stride, Vertex, 24); }
TD3DVector& TZRL_ModelMesh::BiNormal(uint32_t Vertex) { return At<TD3DVector>(Worker, Stride, Vertex, 36); }
TZRL_D3D_TexCoord& TZRL_ModelMesh::Tex(uint32_t Vertex, int32_t Level) {
    return At<TZRL_D3D_TexCoord>(Worker, Stride, Vertex, TexOffset(Stride) + 8 * uint32_t(Level));
}
// Reads Initial, with the same offsets as Tex uses for Worker. Initial is filled near the end of
// loading, so it is no source before that.
TZRL_D3D_TexCoord TZRL_ModelMesh::InitialTex(uint32_t Vertex, int32_t Level) const {
    TZRL_D3D_TexCoord c{};
    std::memcpy(&c, Initial.data() + size_t(Vertex) * Stride + TexOffset(Stride) + 8 * uint32_t(Level), sizeof(c));
    return c;
}

// ---------------------------------------------------------------------------
// Reading.

bool ZRL_ReadXModel(const QString& FileName, TZRL_ModelMesh& Mesh, QString& Error, uint32_t Optimize) {
    // The importer owns the scene, so what is needed is copied into the mesh before the function
    // ends. A file refused while reading or post-processing leaves the mesh as it was; a refusal
    // further down, for a bad corner or no triangles, leaves it partly filled, and the caller has
    // to discard it. Error is set on each false return.
    Assimp::Importer importer;
    // Node transforms are applied to the vertices (one mesh per material
    // results); identical corners are shared again, as the file writes them.
    // A mesh without normals gets smooth ones from its faces (lighting has
    // nothing to work with on zero normals).
    unsigned int steps = aiProcess_GenSmoothNormals | aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                         aiProcess_PreTransformVertices | aiProcess_SortByPType;
    // The vertex-cache orders: faces reordered for the post-transform cache,
    // vertices in the order the faces first use them.
    if (Optimize & (ZRL_MeshOpt_VertexCache | ZRL_MeshOpt_StripReorder))
        steps |= aiProcess_ImproveCacheLocality;
    // The file as read, before any step: the X reader leaves out a corner
    // that names a vertex beyond the mesh's, so a face with fewer than three
    // corners is a damaged file, which is refused rather than drawn with
    // faces missing.
    const aiScene* scene = importer.ReadFile(FileName.toStdString(), 0);
    if (scene && scene->mRootNode)
        for (uint32_t m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh& src = *scene->mMeshes[m];
            for (uint32_t f = 0; f < src.mNumFaces; ++f)
                if (src.mFaces[f].mNumIndices < 3) {
                    Error = QStringLiteral("face %1 of mesh %2 names a vertex the mesh does not have")
                                .arg(f)
                                .arg(m);
                    return false;
                }
        }
    if (scene && scene->mRootNode)
        scene = importer.ApplyPostProcessing(steps);
    if (!scene || !scene->mRootNode) {
        Error = QString::fromUtf8(importer.GetErrorString());
        if (Error.isEmpty())
            Error = QStringLiteral("not a model file");
        return false;
    }
    // The X reader hands the data over in right-handed form: z negated,
    // faces turned round and v counted from the bottom. All three are put
    // back so that the mesh is the file's.
    Mesh.Worker.clear();
    Mesh.Indices.clear();
    Mesh.Subsets.clear();
    Mesh.Materials.clear();
    Mesh.MissingLevel = {true, true, true};
    // A level counts as present as soon as one mesh has it. Another mesh without it then keeps
    // coordinates of 0, and ZRL_ModelTexCoordsAndScale does not fill them as missing.
    for (uint32_t m = 0; m < scene->mNumMeshes; ++m)
        for (int k = 0; k < 3; ++k)
            if (scene->mMeshes[m]->HasTextureCoords(uint32_t(k)))
                Mesh.MissingLevel[size_t(k)] = false;
    for (uint32_t m = 0; m < scene->mNumMaterials; ++m) {
        const aiMaterial& src = *scene->mMaterials[m];
        TZRL_ModelMaterial mat;
        aiColor4D c(0, 0, 0, 0);
        // Diffuse keeps the file's alpha, specular and emissive get 1. A property the file lacks
        // leaves the default of TZRL_ModelMaterial.
        if (src.Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
            mat.Material.Diffuse = D3DCOLORVALUE{c.r, c.g, c.b, c.a};
        c = aiColor4D(0, 0, 0, 0);
        if (src.Get(AI_MATKEY_COLOR_SPECULAR, c) == AI_SUCCESS)
            mat.Material.Specular = D3DCOLORVALUE{c.r, c.g, c.b, 1.0f};
        c = aiColor4D(0, 0, 0, 0);
        if (src.Get(AI_MATKEY_COLOR_EMISSIVE, c) == AI_SUCCESS)
            mat.Material.Emissive = D3DCOLORVALUE{c.r, c.g, c.b, 1.0f};
        float power = 0.0f;
        if (src.Get(AI_MATKEY_SHININESS, power) == AI_SUCCESS)
            mat.Material.Power = power;
        aiString texture;
        if (src.GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS)
            mat.TextureFileName = QString::fromUtf8(texture.C_Str());
        Mesh.Materials.push_back(mat);
    }
    const uint32_t texOffset = TexOffset(Mesh.Stride);
    for (uint32_t m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh& src = *scene->mMeshes[m];
        if (!(src.mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            continue;
        // The triangle meshes share one vertex array, so the corner numbers of each are moved up
        // by the vertices already there: with 24 before it, corner 5 becomes 29. New vertices
        // start as zero bytes, which is what missing normals and coordinates go on holding.
        const uint32_t base = Mesh.NumVertices();
        Mesh.Worker.resize(size_t(base + src.mNumVertices) * Mesh.Stride, 0);
        for (uint32_t i = 0; i < src.mNumVertices; ++i) {
            const uint32_t v = base + i;
            const aiVector3D& p = src.mVertices[i];
            // Negating z mirrors the mesh back to left-handed form. The corner order below is
            // reversed along with it; one without the other would turn the front faces into back
            // faces.
            Mesh.Pos(v) = TD3DVector{p.x, p.y, -p.z};
            if (src.HasNormals()) {
                const aiVector3D& n = src.mNormals[i];
                Mesh.Normal(v) = TD3DVector{n.x, n.y, -n.z};
            }
            for (uint32_t k = 0; k < 3; ++k)
                if (src.HasTextureCoords(k)) {
                    float* t = reinterpret_cast<float*>(Mesh.Worker.data() + size_t(v) * Mesh.Stride + texOffset +
                                                        8 * k);
                    t[0] = src.mTextureCoords[k][i].x;
                    t[1] = 1.0f - src.mTextureCoords[k][i].y;
                }
        }
        TZRL_ModelSubset subset;
        subset.Material = src.mMaterialIndex;
        subset.FaceStart = Mesh.NumFaces();
        for (uint32_t f = 0; f < src.mNumFaces; ++f) {
            const aiFace& face = src.mFaces[f];
            if (face.mNumIndices != 3)
                continue;
            // Every later step reads the corners' vertices.
            if (face.mIndices[0] >= src.mNumVertices || face.mIndices[1] >= src.mNumVertices ||
                face.mIndices[2] >= src.mNumVertices) {
                Error = QStringLiteral("face %1 of mesh %2 names a vertex the mesh does not have").arg(f).arg(m);
                return false;
            }
            Mesh.Indices.insert(Mesh.Indices.end(),
                                {base + face.mIndices[2], base + face.mIndices[1], base + face.mIndices[0]});
            ++subset.FaceCount;
        }
        if (subset.FaceCount > 0)
            Mesh.Subsets.push_back(subset);
    }
    if (Mesh.NumFaces() == 0) {
        Error = QStringLiteral("the file holds no triangles");
        return false;
    }
    // Subsets in material order, as drawing asks for them by material.
    std::stable_sort(Mesh.Subsets.begin(), Mesh.Subsets.end(),
                     [](const TZRL_ModelSubset& A, const TZRL_ModelSubset& B) { return A.Material < B.Material; });
    return true;
}

// ---------------------------------------------------------------------------
// Optimisation.

bool ZRL_ModelOptimize(TZRL_ModelMesh& Mesh, uint32_t Optimize) {
    // IgnoreVerts alone starts nothing. Worker is packed but Initial is not, so this has to run
    // before Initial is filled and before the device buffers are made.
    constexpr uint32_t any = ZRL_MeshOpt_Compact | ZRL_MeshOpt_AttrSort | ZRL_MeshOpt_VertexCache |
                             ZRL_MeshOpt_StripReorder;
    if (!(Optimize & any) || Mesh.Stride == 0)
        return false;
    const bool sortByMaterial =
        Optimize & (ZRL_MeshOpt_AttrSort | ZRL_MeshOpt_VertexCache | ZRL_MeshOpt_StripReorder);
    // The faces to keep, with their materials.
    struct TFace {
        // Order is the face's number before the change. The subsets are in material order, which
        // can differ from the order in the index array, and Order restores the latter when no
        // sorting is asked for.
        uint32_t Material, Order;
        std::array<uint32_t, 3> Corners;
    };
    std::vector<TFace> faces;
    faces.reserve(Mesh.NumFaces());
    for (const TZRL_ModelSubset& subset : Mesh.Subsets)
        for (uint32_t f = subset.FaceStart; f < subset.FaceStart + subset.FaceCount && f < Mesh.NumFaces(); ++f) {
            // Faces that name a vertex twice have no area and are dropped.
            const uint32_t* c = Mesh.Indices.data() + size_t(f) * 3;
            if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
                continue;
            faces.push_back({subset.Material, f, {c[0], c[1], c[2]}});
        }
    // The stable sort keeps the faces of one material in the sequence they came in, and with it
    // the order made for the vertex cache.
    if (sortByMaterial)
        std::stable_sort(faces.begin(), faces.end(),
                         [](const TFace& A, const TFace& B) { return A.Material < B.Material; });
    else
        std::sort(faces.begin(), faces.end(), [](const TFace& A, const TFace& B) { return A.Order < B.Order; });
    // Vertices no face uses go, the others keep their order.
    const uint32_t vertices = Mesh.NumVertices();
    // UINT32_MAX stands for unused. The first round marks used vertices with 0, the second gives
    // them new numbers in ascending order: with 0, 2 and 4 in use of five vertices, 2 becomes 1
    // and 4 becomes 2, and three vertices are copied.
    std::vector<uint32_t> remap(vertices, UINT32_MAX);
    if (Optimize & ZRL_MeshOpt_IgnoreVerts) {
        for (uint32_t v = 0; v < vertices; ++v)
            remap[v] = v;
    } else {
        for (const TFace& f : faces)
            for (uint32_t c : f.Corners)
                if (c < vertices)
                    remap[c] = 0;
        uint32_t next = 0;
        std::vector<uint8_t> kept;
        kept.reserve(Mesh.Worker.size());
        for (uint32_t v = 0; v < vertices; ++v)
            if (remap[v] != UINT32_MAX) {
                remap[v] = next++;
                kept.insert(kept.end(), Mesh.Worker.begin() + ptrdiff_t(size_t(v) * Mesh.Stride),
                            Mesh.Worker.begin() + ptrdiff_t(size_t(v + 1) * Mesh.Stride));
            }
        Mesh.Worker.swap(kept);
    }
    // The index buffer and one subset per run of a material.
    Mesh.Indices.clear();
    std::vector<TZRL_ModelSubset> subsets;
    for (const TFace& f : faces) {
        // The start is read off the index array before the face's own indices are added. Without
        // sorting, one material can get several subsets.
        if (subsets.empty() || subsets.back().Material != f.Material)
            subsets.push_back({f.Material, uint32_t(Mesh.Indices.size() / 3), 0});
        for (uint32_t c : f.Corners)
            Mesh.Indices.push_back(c < vertices ? remap[c] : 0);
        ++subsets.back().FaceCount;
    }
    Mesh.Subsets.swap(subsets);
    // Faces and vertices have new numbers, so the adjacency from before no longer fits and is
    // worked out again, for exactly equal positions.
    Mesh.Adjacency = ZRL_ModelAdjacency(Mesh, 0.0f);
    return true;
}

// ---------------------------------------------------------------------------
// Texture coordinates and scale.

bool TZRL_ModelTexCoordOptions::Wanted(const std::array<bool, 3>& Missing) const {
    if (AutoScale)
        return true;
    for (size_t k = 0; k < 3; ++k)
        if (CalcOp[k] != tcoNone || AutoCorrect[k] || Missing[k])
            return true;
    return false;
}

// Changes Worker in place in two passes. The bounds of the whole mesh come first, because the
// second pass overwrites the very positions and coordinates they are taken from. It has to run
// before the tangent frame, which is derived from level 0.
void ZRL_ModelTexCoordsAndScale(TZRL_ModelMesh& Mesh, const TZRL_ModelTexCoordOptions& Options) {
    const uint32_t n = Mesh.NumVertices();
    if (n == 0 || !Options.Wanted(Mesh.MissingLevel))
        return;
    // a. Bounds of positions and of the coordinates of each level.
    TD3DVector lo = Mesh.Pos(0), hi = lo;
    std::array<TZRL_D3D_TexCoord, 3> tlo{}, thi{};
    for (int k = 0; k < 3; ++k)
        tlo[size_t(k)] = thi[size_t(k)] = Mesh.Tex(0, k);
    for (uint32_t i = 0; i < n; ++i) {
        const TD3DVector p = Mesh.Pos(i);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        for (int k = 0; k < 3; ++k) {
            const TZRL_D3D_TexCoord t = Mesh.Tex(i, k);
            auto& l = tlo[size_t(k)];
            auto& h = thi[size_t(k)];
            l.u = std::min(l.u, t.u);
            l.v = std::min(l.v, t.v);
            h.u = std::max(h.u, t.u);
            h.v = std::max(h.v, t.v);
        }
    }
    // b. The largest extent.
    const float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    // c. Per level the whole-number shift of a range of at most one unit.
    const auto shiftOf = [](float Lo, float Hi) {
        // Moves a range lying elsewhere in a repeated texture back near 0 by whole units, which
        // leaves the picture unchanged under wrapping. From 3.2 to 3.9 the shift is 3, giving 0.2
        // to 0.9. A range wider than 1 is left alone.
        if (Hi - Lo > 1.0f)
            return 0.0f;
        float s = std::trunc(Lo);
        // trunc rounds towards 0, so a negative range needs one more: -0.7 to -0.2 gives 0 - 1 =
        // -1, and subtracting that yields 0.3 to 0.8.
        if (Hi <= 0.0f && Hi > Lo)
            s -= 1.0f;
        return s;
    };
    std::array<TZRL_D3D_TexCoord, 3> shift{};
    for (size_t k = 0; k < 3; ++k) {
        shift[k].u = shiftOf(tlo[k].u, thi[k].u);
        shift[k].v = shiftOf(tlo[k].v, thi[k].v);
    }
    // An axis without extent maps to 0.
    const auto ratio = [](float Value, float Lo, float Hi) { return Hi > Lo ? (Value - Lo) / (Hi - Lo) : 0.0f; };
    // d. and e. Per vertex and level, then the scale.
    for (uint32_t i = 0; i < n; ++i) {
        TD3DVector& p = Mesh.Pos(i);
        const float rx = ratio(p.x, lo.x, hi.x), ry = ratio(p.y, lo.y, hi.y), rz = ratio(p.z, lo.z, hi.z);
        for (int k = 0; k < 3; ++k) {
            TZRL_D3D_TexCoord& t = Mesh.Tex(i, k);
            // A projection asked for wins over a missing level, and that over the correction;
            // continue goes on to the next level. v is turned round because it runs downwards:
            // with tcoXY the highest y gets 0.
            switch (Options.CalcOp[size_t(k)]) {
            case tcoXY:
                t.u = rx;
                t.v = 1.0f - ry;
                continue;
            case tcoXZ:
                t.u = rx;
                t.v = 1.0f - rz;
                continue;
            case tcoYZ:
                t.u = ry;
                t.v = 1.0f - rz;
                continue;
            case tcoNone:
                break;
            }
            if (Mesh.MissingLevel[size_t(k)]) {
                if (k == 0) {
                    t.u = rx;
                    t.v = 1.0f - ry;
                } else {
                    // Levels run upwards, so level 0 of this vertex already has its final value
                    // when it is copied.
                    t = Mesh.Tex(i, 0);
                }
            } else if (Options.AutoCorrect[size_t(k)]) {
                t.u -= shift[size_t(k)].u;
                t.v -= shift[size_t(k)].v;
            }
        }
        // The largest extent becomes 1 and the proportions stay: 4 x 2 x 1 gives 1 x 0.5 x 0.25.
        // The mesh is not moved to the origin, and one without extent is left as it is.
        if (Options.AutoScale && extent != 0.0f)
            p = TD3DVector{p.x / extent, p.y / extent, p.z / extent};
    }
}

// ---------------------------------------------------------------------------
// Adjacency and tangent frame.

std::vector<uint32_t> ZRL_ModelAdjacency(const TZRL_ModelMesh& Mesh, float Epsilon) {
    // Gives three entries per face: entry 3f + e is the face across the edge from corner e to the
    // next corner, or 0xFFFFFFFF for none. Vertices that differ just in normal or texture
    // coordinates sit at one position, so edges are compared by position, not by index.
    const uint32_t n = Mesh.NumVertices();
    // Each vertex stands for the first one at its (rounded) position.
    std::vector<uint32_t> rep(n);
    std::map<std::tuple<float, float, float>, uint32_t> seen;
    const auto key = [&](const TD3DVector& P) {
        // A positive Epsilon rounds positions to a grid: with 0.01, both 0.996 and 1.004 become
        // 100. Neighbours on two sides of a grid step, such as 1.004 and 1.006, stay apart.
        if (Epsilon <= 0.0f)
            return std::make_tuple(P.x, P.y, P.z);
        return std::make_tuple(std::round(P.x / Epsilon), std::round(P.y / Epsilon), std::round(P.z / Epsilon));
    };
    for (uint32_t i = 0; i < n; ++i)
        rep[i] = seen.emplace(key(Mesh.Pos(i)), i).first->second;
    const uint32_t faces = Mesh.NumFaces();
    std::vector<uint32_t> adjacency(size_t(faces) * 3, 0xFFFFFFFFu);
    std::map<std::pair<uint32_t, uint32_t>, std::vector<std::pair<uint32_t, uint32_t>>> edges;
    for (uint32_t f = 0; f < faces; ++f)
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t a = rep[Mesh.Indices[f * 3 + e]], b = rep[Mesh.Indices[f * 3 + (e + 1) % 3]];
            edges[{std::min(a, b), std::max(a, b)}].push_back({f, e});
        }
    for (const auto& [edge, users] : edges) {
        // An edge with one face is a border, and one with three or more has no single neighbour;
        // both keep 0xFFFFFFFF. If face 0 has the edge as its edge 1 and face 3 as its edge 2,
        // entry 1 becomes 3 and entry 11 becomes 0.
        if (users.size() != 2)
            continue;
        adjacency[users[0].first * 3 + users[0].second] = users[1].first;
        adjacency[users[1].first * 3 + users[1].second] = users[0].first;
    }
    return adjacency;
}

namespace {

TD3DVector Sub(const TD3DVector& A, const TD3DVector& B) { return {A.x - B.x, A.y - B.y, A.z - B.z}; }
TD3DVector Add(const TD3DVector& A, const TD3DVector& B) { return {A.x + B.x, A.y + B.y, A.z + B.z}; }
TD3DVector Scale(const TD3DVector& A, float S) { return {A.x * S, A.y * S, A.z * S}; }
float Dot(const TD3DVector& A, const TD3DVector& B) { return A.x * B.x + A.y * B.y + A.z * B.z; }
TD3DVector Cross(const TD3DVector& A, const TD3DVector& B) {
    return {A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x};
}
TD3DVector Normalised(const TD3DVector& A, const TD3DVector& Fallback) {
    const float l = std::sqrt(Dot(A, A));
    return l > 1e-12f ? Scale(A, 1.0f / l) : Fallback;
}

} // namespace

// Replaces the file's normals with ones from the faces and adds tangent and binormal.
// Contributions are summed per vertex first and brought to unit length afterwards. Texture level 0
// must have its final coordinates. The 48-byte layout has no room for the frame, so such a mesh is
// left as it is.
void ZRL_ModelTangentFrame(TZRL_ModelMesh& Mesh, float LengthFactor) {
    if (Mesh.Stride != 72)
        return;
    const uint32_t n = Mesh.NumVertices();
    std::vector<TD3DVector> normal(n, TD3DVector{0, 0, 0}), tangent(n, TD3DVector{0, 0, 0}),
        binormal(n, TD3DVector{0, 0, 0});
    for (uint32_t f = 0; f < Mesh.NumFaces(); ++f) {
        const uint32_t i0 = Mesh.Indices[f * 3], i1 = Mesh.Indices[f * 3 + 1], i2 = Mesh.Indices[f * 3 + 2];
        const TD3DVector e1 = Sub(Mesh.Pos(i1), Mesh.Pos(i0)), e2 = Sub(Mesh.Pos(i2), Mesh.Pos(i0));
        // Clockwise front faces: this cross product points to the viewer.
        const TD3DVector faceNormal = Cross(e1, e2);
        const TZRL_D3D_TexCoord t0 = Mesh.Tex(i0, 0), t1 = Mesh.Tex(i1, 0), t2 = Mesh.Tex(i2, 0);
        const float du1 = t1.u - t0.u, dv1 = t1.v - t0.v, du2 = t2.u - t0.u, dv2 = t2.v - t0.v;
        // Twice the face's signed area in texture space. Near 0 the mapping has no usable
        // direction, and the face adds nothing to tangent and binormal, though its normal still
        // counts.
        const float det = du1 * dv2 - du2 * dv1;
        TD3DVector t{0, 0, 0}, b{0, 0, 0};
        if (std::fabs(det) > 1e-12f) {
            const float r = 1.0f / det;
            // Solves e1 = du1 * t + dv1 * b and e2 = du2 * t + dv2 * b. With du1 = dv2 = 1 and du2
            // = dv1 = 0, t is e1 and b is e2.
            t = Scale(Sub(Scale(e1, dv2), Scale(e2, dv1)), r);
            b = Scale(Sub(Scale(e2, du1), Scale(e1, du2)), r);
        }
        for (uint32_t i : {i0, i1, i2}) {
            // The cross product is not brought to unit length, so larger faces weigh more in the
            // shared normal.
            normal[i] = Add(normal[i], faceNormal);
            tangent[i] = Add(tangent[i], t);
            binormal[i] = Add(binormal[i], b);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        // If the faces' normals cancel out, the normal the mesh came with is used, and (0, 0, -1)
        // if that has no length either.
        const TD3DVector nn = Normalised(normal[i], Normalised(Mesh.Normal(i), TD3DVector{0, 0, -1}));
        // Tangent and binormal made perpendicular to the normal (and the
        // binormal to the tangent); a vertex without a usable mapping gets
        // any perpendicular pair.
        const TD3DVector anyAxis = std::fabs(nn.x) < 0.9f ? TD3DVector{1, 0, 0} : TD3DVector{0, 1, 0};
        TD3DVector t = Normalised(Sub(tangent[i], Scale(nn, Dot(nn, tangent[i]))),
                                  Normalised(Sub(anyAxis, Scale(nn, Dot(nn, anyAxis))), anyAxis));
        // The binormal keeps the side its own sum points to, so mirrored mappings stay mirrored;
        // the cross product steps in just where that sum gives no direction.
        TD3DVector b = Sub(binormal[i], Add(Scale(nn, Dot(nn, binormal[i])), Scale(t, Dot(t, binormal[i]))));
        b = Normalised(b, Cross(nn, t));
        // A LengthFactor of 0 means unit length; another value scales the normal alone.
        Mesh.Normal(i) = LengthFactor != 0.0f ? Scale(nn, LengthFactor) : nn;
        Mesh.Tangent(i) = t;
        Mesh.BiNormal(i) = b;
    }
}

// ---------------------------------------------------------------------------
// Material texture paths.

QStringList ZRL_ModelTextureTries(const QString& ModelFile, const QString& StoredName) {
    // Lists the paths in the order Load3DModel tries them. For the model D:\show\models\ship.x and
    // the stored name ..\tex\hull.png they are the stored name, D:\show\tex\hull.png and twice
    // D:\show\models\hull.png. A model path without a separator gives the stored name alone.
    QStringList tries{StoredName};
    const auto isSeparator = [](QChar C) { return C == QLatin1Char('\\') || C == QLatin1Char('/'); };
    qsizetype cut = ModelFile.size() - 1;
    while (cut >= 0 && !isSeparator(ModelFile[cut]))
        --cut;
    if (cut < 0)
        return tries;
    const QChar separator = ModelFile[cut];
    // 2. Relative to the model's folder.
    QString folder = ModelFile.left(cut);
    QString rest = StoredName;
    // Each leading .. takes one folder off the end. When there are more of them than folders, the
    // folder becomes empty and the path starts at the separator.
    while (rest.size() >= 3 && rest.startsWith(QStringLiteral("..")) && isSeparator(rest[2])) {
        rest.remove(0, 3);
        qsizetype up = folder.size() - 1;
        while (up >= 0 && !isSeparator(folder[up]))
            --up;
        folder = up >= 0 ? folder.left(up) : QString();
    }
    if (folder.isEmpty() || !isSeparator(folder.back()))
        folder += separator;
    tries << folder + rest;
    // 3. and 4. The model's folder and the name without its folders.
    qsizetype last = StoredName.size() - 1;
    while (last >= 0 && !isSeparator(StoredName[last]))
        --last;
    const QString own = ModelFile.left(cut + 1) + StoredName.mid(last + 1);
    // The same path stands third and fourth: Load3DModel asks for a full mip chain in the first
    // three tries and for a single level in the fourth, so a picture whose chain cannot be made
    // still gets a chance.
    tries << own << own;
    return tries;
}

// ---------------------------------------------------------------------------
// Loading and releasing on the image object.

namespace {

// A texture from a picture file (nil: not readable); FullChain asks for the
// mip levels down to 1 x 1.
gl::TTextureHandle TextureFromFile(gl::TRenderDevice& Device, const QString& Path, bool FullChain) {
    QImage image;
    if (Path.isEmpty() || !image.load(WindowsPathToPosix(Path)) || image.isNull())
        return {};
    // On little-endian machines this has the byte order of D3DFMT_A8R8G8B8 in memory, so the rows
    // can go to the device unchanged.
    image = image.convertToFormat(QImage::Format_ARGB32);
    gl::TTextureDesc desc;
    desc.Width = uint32_t(image.width());
    desc.Height = uint32_t(image.height());
    desc.Levels = FullChain ? 0 : 1;
    desc.Format = D3DFMT_A8R8G8B8;
    gl::TTextureHandle texture;
    if (FAILED(Device.CreateTexture(desc, texture)))
        return {};
    const gl::TRect rect{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    // Level 0 is filled before the smaller levels are generated from it. If either step fails the
    // texture is released here, as no handle to it is returned.
    if (FAILED(Device.UpdateSurface(gl::TSurfaceRef{texture, 0, 0}, rect, image.constBits(),
                                    uint32_t(image.bytesPerLine()))) ||
        (FullChain && FAILED(Device.GenerateMipSubLevels(texture)))) {
        Device.ReleaseTexture(texture);
        return {};
    }
    return texture;
}

void LogStep(const QString& Step, HRESULT Result) {
    if (FAILED(Result))
        RendererLog(Step + QStringLiteral(": FAILED[0x") + QString::number(uint32_t(Result), 16).toUpper() +
                    QStringLiteral(": ") + DXErrorToStr(Result) + QStringLiteral("]"));
}

} // namespace

HRESULT TZRL_D3D_Image::Load3DModel(const TZRL_D3D_ImageValues& Values, QString& Info) {
    const QString file = Values.ThreeDeeModelFile;
    const QString localFile = WindowsPathToPosix(file);
    // 1. The load-log line.
    Info += QStringLiteral("\r\n 3D-Model [") + QFileInfo(localFile).fileName() + QStringLiteral("]");
    // The old model goes before anything can fail, so a failed read leaves the object without a
    // model rather than with the previous one.
    Release3DModel();
    TZRL_D3D_Renderer* renderer = FAssigned_Renderer;
    const std::shared_ptr<gl::TRenderDevice> device = renderer ? renderer->RenderDevice() : nullptr;
    if (!device)
        return E_FAIL;
    // 2. Layout.
    const TMesh_PostProcessing_Options& post = Values.Mesh_PostProcessingData;
    auto mesh = std::make_shared<TZRL_ModelMesh>();
    mesh->Stride = post.Enable_Tangents_Binormals ? 72 : 48;
    // 3. and 4. The file, and the texture levels it lacks.
    QString error;
    // The optimisation belongs to the tangent frame's processing.
    const uint32_t optimize =
        post.Enable_Tangents_Binormals ? uint32_t(post.Mesh_PostProcessing_Optimize) : 0u;
    if (!ZRL_ReadXModel(localFile, *mesh, error, optimize)) {
        const QString step = QStringLiteral("LoadObject->3D-Model->D3DXLoadMeshFromXW(") + file + QStringLiteral(")");
        LogStep(step, E_FAIL);
        Info += QStringLiteral("\r\n ERROR: LoadObject->3D-Model->D3DXLoadMeshFromXW(): ") + error;
        return E_FAIL;
    }
    // 6. Adjacency (the reader's own unless the tangent frame asks for an
    // epsilon).
    mesh->Adjacency =
        ZRL_ModelAdjacency(*mesh, post.Enable_Tangents_Binormals ? post.Mesh_PostProcessing_AdjacencyEpsilon : 0.0f);
    // 7. Texture coordinates and scale.
    TZRL_ModelTexCoordOptions tex;
    tex.CalcOp = Values.ThreeDeeModelTexCalcOp;
    tex.AutoCorrect = Values.ThreeDeeModelAutoCorrectTexCoords;
    tex.AutoScale = Values.ThreeDeeModelAutoScale;
    ZRL_ModelTexCoordsAndScale(*mesh, tex);
    // 8. and 9. Tangent frame and normal length.
    if (post.Enable_Tangents_Binormals)
        ZRL_ModelTangentFrame(*mesh, post.Mesh_PostProcessing_LengthFactor);
    // 10. Optimisation.
    if (optimize != 0 && ZRL_ModelOptimize(*mesh, optimize))
        LogStep(QStringLiteral("3D-Model->OptimizeInplace"), D3D_OK);
    // 11. and 12. The final mesh.
    mesh->Initial = mesh->Worker;
    // 13. and 14. Device buffers.
    FModel = mesh;
    // FModel is set already, so a buffer made before a failure is still freed by Release3DModel.
    const HRESULT hr = CreateModelBuffers(*mesh);
    if (FAILED(hr))
        return hr;
    // 15. Material textures. One that cannot be found leaves its slot empty
    // and the model loads all the same.
    mesh->Textures.assign(mesh->Materials.size(), gl::TTextureHandle{});
    if (Values.ThreeDeeModelLoadOwnTextures) {
        for (size_t m = 0; m < mesh->Materials.size(); ++m) {
            const QString stored = mesh->Materials[m].TextureFileName;
            if (stored.isEmpty())
                continue;
            const QStringList tries = ZRL_ModelTextureTries(file, stored);
            for (qsizetype t = 0; t < tries.size() && !mesh->Textures[m]; ++t) {
                if (t > 0)
                    mesh->TexturePath = tries[t];
                mesh->Textures[m] = TextureFromFile(*device, tries[t], t + 1 < 4);
            }
            if (!mesh->Textures[m])
                RendererLog(QStringLiteral("3D-Model [") + QFileInfo(localFile).fileName() +
                            QStringLiteral("]: texture not found: ") + stored);
        }
    }
    return D3D_OK;
}

HRESULT TZRL_D3D_Image::CreateModelBuffers(TZRL_ModelMesh& Mesh) {
    const auto device = FAssigned_Renderer ? FAssigned_Renderer->RenderDevice() : nullptr;
    if (!device)
        return E_FAIL;
    // Written whole at creation, so no wait for a buffer in use arises.
    gl::TBufferDesc vb;
    vb.Kind = gl::TBufferKind::Vertex;
    vb.Size = uint32_t(Mesh.Initial.size());
    HRESULT hr = device->CreateBuffer(vb, Mesh.Initial.data(), Mesh.VertexBuffer);
    LogStep(QStringLiteral("3D-Model->CreateVertexbuffer for Model_VRAM"), hr);
    if (SUCCEEDED(hr)) {
        gl::TBufferDesc ib;
        ib.Kind = gl::TBufferKind::Index;
        // Indices are 32 bits wide, matching the D3DFMT_INDEX32 that DrawMeshModel binds them
        // with.
        ib.Size = uint32_t(Mesh.Indices.size() * sizeof(uint32_t));
        hr = device->CreateBuffer(ib, Mesh.Indices.data(), Mesh.IndexBuffer);
        LogStep(QStringLiteral("3D-Model->CreateIndexbuffer for Model_VRAM)"), hr);
    }
    return hr;
}

void TZRL_D3D_Image::Release3DModel() {
    if (!FModel)
        return;
    ReleaseBuffer(FModel->VertexBuffer);
    ReleaseBuffer(FModel->IndexBuffer);
    for (auto& t : FModel->Textures)
        ReleaseTexture(t);
    FModel.reset();
}

// ---------------------------------------------------------------------------
// Drawing.

HRESULT TZRL_D3D_Image::DrawMeshModel(TDrawWork& W, bool WithTextures) {
    // The copied pointer keeps the mesh record alive until the draw ends. The change flag below is
    // cleared before the upload, so a change flagged meanwhile is not lost but uploaded at the
    // next draw.
    const std::shared_ptr<TZRL_ModelMesh> mesh = FModel;
    if (!mesh || !mesh->VertexBuffer)
        return E_FAIL;
    gl::TRenderDevice& d = *W.Device;
    // Coordinates the mask stage wrote since the last draw.
    if (mesh->WorkerChanged.Value.exchange(false))
        CheckDXResult(d.UpdateBuffer(mesh->VertexBuffer, 0, uint32_t(mesh->Worker.size()), mesh->Worker.data()), false,
                      false, QStringLiteral("3D-Model->UpdateBuffer(Worker -> Model_VRAM)"));
    if (WithTextures) {
        // The textures are the ones the image object holds for its levels; the effect gets
        // CommitChanges after they are set.
        for (uint32_t level = 0; level < 3; ++level)
            d.SetTexture(level, UsedTextureForTexLevel[level]);
        if (W.Technique && W.Technique->BaseEffect())
            W.Technique->BaseEffect()->CommitChanges();
    }
    d.SetVertexLayout(ZRL_MeshVertexLayout(W.Device, mesh->Stride));
    d.SetVertexBuffer(0, mesh->VertexBuffer, 0, mesh->Stride);
    HRESULT hr;
    if (mesh->IndexBuffer) {
        d.SetIndexBuffer(mesh->IndexBuffer, D3DFMT_INDEX32);
        hr = d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, mesh->NumFaces());
        d.SetIndexBuffer({}, D3DFMT_INDEX32);
    } else {
        hr = d.DrawPrimitive(D3DPT_TRIANGLELIST, 0, mesh->NumFaces());
    }
    if (SUCCEEDED(hr))
        W.Renderer->TotalTrianglesCount += int32_t(mesh->NumFaces());
    return hr;
}

} // namespace marlith
