#pragma once

// The 3D model of an image object: a mesh read from an X file (positions,
// winding and texture coordinates as the file writes them, node transforms
// applied), brought into one of the two mesh vertex layouts (48 bytes:
// position, normal, three coordinate pairs; 72 bytes: position, normal,
// tangent, binormal, three coordinate pairs), with generated or corrected
// texture coordinates, scaling, tangent frame, the device buffers drawing
// uses and one texture per material.

#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "render/objects/ZRL_D3D_Object.h"

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlith {

// A material of the file: its colours and the texture file it names (as
// stored, usually a Windows path; empty: none).
struct TZRL_ModelMaterial {
    TZRL_Material Material{};
    QString TextureFileName;
};

// The faces of one material, in index-buffer order.
struct TZRL_ModelSubset {
    uint32_t Material = 0;
    uint32_t FaceStart = 0;
    uint32_t FaceCount = 0;
};

struct TZRL_ModelMesh {
    uint32_t Stride = 48;
    // The final mesh (after all steps) and the working copy the per-frame
    // texture-coordinate work writes into.
    std::vector<uint8_t> Initial, Worker;
    std::vector<uint32_t> Indices;
    // Three neighbour faces per face (0xFFFFFFFF: none).
    std::vector<uint32_t> Adjacency;
    std::vector<TZRL_ModelSubset> Subsets;
    std::vector<TZRL_ModelMaterial> Materials;
    // One texture per material (nil where none could be had) and the last
    // path tried for a material texture.
    std::vector<gl::TTextureHandle> Textures;
    QString TexturePath;
    // Texture levels the file does not give.
    std::array<bool, 3> MissingLevel{};
    gl::TBufferHandle VertexBuffer, IndexBuffer;

    uint32_t NumVertices() const { return Stride ? uint32_t(Worker.size() / Stride) : 0; }
    uint32_t NumFaces() const { return uint32_t(Indices.size() / 3); }
    // Field access on the working copy.
    TD3DVector& Pos(uint32_t Vertex);
    const TD3DVector& Pos(uint32_t Vertex) const;
    TD3DVector& Normal(uint32_t Vertex);
    TD3DVector& Tangent(uint32_t Vertex); // 72-byte layout only
    TD3DVector& BiNormal(uint32_t Vertex); // 72-byte layout only
    TZRL_D3D_TexCoord& Tex(uint32_t Vertex, int32_t Level);
    // Level's coordinates of the final mesh as loaded.
    TZRL_D3D_TexCoord InitialTex(uint32_t Vertex, int32_t Level) const;
    // The working copy changed since the vertex buffer was written: drawing
    // writes it again (a copied mesh takes the mark with it).
    struct TChangeMark {
        std::atomic<bool> Value{false};
        TChangeMark() = default;
        TChangeMark(const TChangeMark& Other) : Value(Other.Value.load()) {}
        TChangeMark& operator=(const TChangeMark& Other) {
            Value.store(Other.Value.load());
            return *this;
        }
    } WorkerChanged;
};

// The mesh optimisation flags a load command stores.
inline constexpr uint32_t ZRL_MeshOpt_Compact = 0x01000000;
inline constexpr uint32_t ZRL_MeshOpt_AttrSort = 0x02000000;
inline constexpr uint32_t ZRL_MeshOpt_VertexCache = 0x04000000;
inline constexpr uint32_t ZRL_MeshOpt_StripReorder = 0x08000000;
inline constexpr uint32_t ZRL_MeshOpt_IgnoreVerts = 0x10000000;

// Reads an X file into Mesh (vertices in the working copy, in the layout of
// Mesh.Stride); false with Error when the file cannot be read or holds no
// triangles. With the vertex-cache or strip-reorder optimisation flags the
// reader orders each material's faces (and their vertices) for the vertex
// cache.
bool ZRL_ReadXModel(const QString& FileName, TZRL_ModelMesh& Mesh, QString& Error, uint32_t Optimize = 0);

// The optimisation of the working mesh after its tangent frame: every
// optimisation drops faces with a repeated corner and (unless told to leave
// the vertices) vertices no face uses; attribute sorting (also implied by
// the vertex-cache orders) lays the faces out material by material, one
// subset each. The adjacency is made again. False when Optimize asks for
// nothing.
bool ZRL_ModelOptimize(TZRL_ModelMesh& Mesh, uint32_t Optimize);

// What the texture-coordinate and scale step does.
struct TZRL_ModelTexCoordOptions {
    TZRLTexCalcOpArray CalcOp{};
    std::array<bool, 3> AutoCorrect{};
    bool AutoScale = false;
    // Whether the step runs at all.
    bool Wanted(const std::array<bool, 3>& Missing) const;
};
// Generates, corrects and scales the working copy's coordinates: a
// calculated level maps the bounding box onto 0..1 (v = 1 at the bottom), a
// missing level 0 is mapped from x and y and missing levels 1 and 2 copy
// level 0, corrected levels move a range of at most one unit into 0..1 by
// a whole number, auto scale divides positions by the largest extent. An
// axis without extent maps to u = 0 (v = 1) rather than dividing by zero.
void ZRL_ModelTexCoordsAndScale(TZRL_ModelMesh& Mesh, const TZRL_ModelTexCoordOptions& Options);

// Neighbour faces across each edge; vertices closer than Epsilon per axis
// count as one.
std::vector<uint32_t> ZRL_ModelAdjacency(const TZRL_ModelMesh& Mesh, float Epsilon);

// Normals, tangents (along growing u) and binormals (along growing v) of the
// 72-byte layout from the faces and level-0 coordinates; with LengthFactor
// not 0 the normals get that length.
void ZRL_ModelTangentFrame(TZRL_ModelMesh& Mesh, float LengthFactor);

// The paths a material texture is looked for at, in order: the name as
// stored; then, when the model's name has a folder part, the name relative
// to the model's folder (each leading "..\" one folder up), and the model's
// folder with the name's last component. The last is tried twice (once
// with a full mip chain, once with one level).
QStringList ZRL_ModelTextureTries(const QString& ModelFile, const QString& StoredName);

} // namespace marlith
