#pragma once

// The mesh normals view: for every vertex a short green line along its
// normal; for vertices with a tangent frame also the tangent (blue) and
// the binormal (red), each starting where the normal ends. The factor sets
// the lines' length (factor x 0.05 mesh units) and their brightness.

#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <vector>

namespace marlith {

class TZRL_D3D_Renderer;
class TZRL_ShaderRendering_EffectTechnique;

// The vertex layout of a mesh: the 48-byte vertex or the 72-byte one with
// tangent and binormal.
enum TZRL_VertexDataClassType : uint8_t { vdcNone, vdcD3DVertex, vdc3DMeshVertexNTB };

struct TZRL_MeshNormalsPass {
    D3DCOLORVALUE Color{};
    D3DCOLOR Ambient = 0;          // packed: alpha and the pass's channel, each clamped to 255
    std::vector<TD3DVector> Lines; // start and end of each line
};

// The passes of the view (normals, then tangents and binormals for the
// 72-byte vertex); none for vdcNone or no vertices.
std::vector<TZRL_MeshNormalsPass> ZRL_MeshNormalLines(const uint8_t* Vertices, uint32_t Count,
                                                      TZRL_VertexDataClassType Class, float aFactor);

// Draws the view on Device with the transforms of Renderer (world, view,
// projection; identity without one) and sets the technique's ambient and
// specular colours when one is given. S_FALSE when nothing was drawn.
HRESULT ZRL_RenderMeshNormals(TZRL_D3D_Renderer* Renderer, gl::TRenderDevice& Device, const uint8_t* Vertices,
                              uint32_t Count, TZRL_VertexDataClassType Class,
                              TZRL_ShaderRendering_EffectTechnique* CurrentShaderEffect, float aFactor);

} // namespace marlith
