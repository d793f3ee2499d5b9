/*
 * Turns a mesh's vertices into coloured line lists that show its normals and, where present, its
 * tangents and binormals, and draws them. The geometry step needs no device and yields one pass
 * per kind of line. The drawing step asks it for the passes first, creates a line program and a
 * vertex layout for this one call, draws pass by pass and releases both again. Nothing is kept
 * between calls, so each call pays for the creation anew.
 */
#include "render/frame/ZRL_D3D_Renderer_MeshNormals.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace marlith {

namespace mesh_normals {

// The explicit locations are a contract with ZRL_RenderMeshNormals, which sets uniform 0 (matrix)
// here and uniform 1 (colour) in the fragment shader by number, and feeds the position at
// attribute 0.
const char* const LineVertexShader = R"(#version 450 core
layout(location = 0) in vec3 aPosition;
layout(location = 0) uniform mat4 uWorldViewProj;
void main() {
    gl_Position = uWorldViewProj * vec4(aPosition, 1.0);
}
)";
const char* const LineFragmentShader = R"(#version 450 core
layout(location = 1) uniform vec4 uColor;
layout(location = 0) out vec4 oColor;
void main() {
    oColor = uColor;
}
)";

// A colour factor as a byte: rounded half to even, kept within 0..255 so
// that a factor above 1 cannot spill into the neighbouring byte.
uint32_t Byte(float V) {
    // Clamping happens on the signed value, before the cast, so a negative factor gives 0 and not
    // a huge unsigned number. 0.25 gives 63.75, rounded to 64; 2.0 gives 510, kept at 255.
    return static_cast<uint32_t>(std::clamp<long>(std::lrint(V * 255.0f), 0, 255));
}

} // namespace mesh_normals

// Walks the whole vertex buffer once per kind of line. Vertices must hold Count vertices in the
// layout that Class names, since the walker reads them in place without a size check.
std::vector<TZRL_MeshNormalsPass> ZRL_MeshNormalLines(const uint8_t* Vertices, uint32_t Count,
                                                      TZRL_VertexDataClassType Class, float aFactor) {
    using namespace mesh_normals;
    std::vector<TZRL_MeshNormalsPass> passes;
    if (Class == vdcNone || Count == 0 || !Vertices)
        return passes;
    std::unique_ptr<TZRL_VertexDataClass_D3D_Vertex> walker =
        Class == vdc3DMeshVertexNTB ? std::make_unique<TZRL_VertexDataClass_D3D_3DMeshVertex_NTB>()
                                    : std::make_unique<TZRL_VertexDataClass_D3D_Vertex>();
    // Both the normal and the line that follows it are scaled by L: a factor of 2 draws a unit
    // normal 0.1 mesh units long.
    const float L = aFactor * 0.05f;
    const uint32_t alpha = Byte(aFactor * 0.25f) << 24;
    const int kinds = Class == vdc3DMeshVertexNTB ? 3 : 1;
    for (int kind = 0; kind < kinds; ++kind) {
        TZRL_MeshNormalsPass pass;
        switch (kind) {
        case 0:
            pass.Color = {0, aFactor, 0, aFactor * 0.25f};
            // With a factor of 1 the alpha byte is 64, so the three kinds pack to 0x4000FF00,
            // 0x400000FF and 0x40FF0000.
            pass.Ambient = alpha | (Byte(aFactor) << 8);
            break;
        case 1:
            pass.Color = {0, 0, aFactor, aFactor * 0.25f};
            pass.Ambient = alpha | Byte(aFactor);
            break;
        default:
            pass.Color = {aFactor, 0, 0, aFactor * 0.25f};
            pass.Ambient = alpha | (Byte(aFactor) << 16);
            break;
        }
        pass.Lines.reserve(size_t(Count) * 2);
        // The previous pass left the walker behind the last vertex, so each pass starts again at
        // the first. The const_cast only satisfies the setter; the loop just reads.
        walker->SetDataPointer(const_cast<uint8_t*>(Vertices));
        for (uint32_t i = 0; i < Count; ++i) {
            const TD3DVector p = *walker->Pos();
            const TD3DVector n = *walker->Normal();
            const TD3DVector s{p.x + n.x * L, p.y + n.y * L, p.z + n.z * L};
            // The normal runs from the vertex p to s. Tangent and binormal start at s, so all
            // kinds need s, but only the first uses p as a line end.
            if (kind == 0) {
                pass.Lines.push_back(p);
                pass.Lines.push_back(s);
            } else {
                const TD3DVector d = kind == 1 ? *walker->Tangent() : *walker->BiNormal();
                pass.Lines.push_back(s);
                pass.Lines.push_back(TD3DVector{s.x + d.x * L, s.y + d.y * L, s.z + d.z * L});
            }
            walker->IncDataPointer(1);
        }
        passes.push_back(std::move(pass));
    }
    return passes;
}

// Renderer and CurrentShaderEffect may both be null. An empty pass list returns S_FALSE before any
// device object is created.
HRESULT ZRL_RenderMeshNormals(TZRL_D3D_Renderer* Renderer, gl::TRenderDevice& Device, const uint8_t* Vertices,
                              uint32_t Count, TZRL_VertexDataClassType Class,
                              TZRL_ShaderRendering_EffectTechnique* CurrentShaderEffect, float aFactor) {
    using namespace mesh_normals;
    const std::vector<TZRL_MeshNormalsPass> passes = ZRL_MeshNormalLines(Vertices, Count, Class, aFactor);
    if (passes.empty())
        return S_FALSE;
    gl::TProgramHandle program;
    gl::TVertexLayoutHandle layout;
    QString errors;
    HRESULT result = Device.CreateProgram(
        gl::TProgramSource{LineVertexShader, LineFragmentShader, QStringLiteral("Mesh normals")}, program, errors);
    if (FAILED(result))
        return result;
    result = Device.CreateVertexLayout({{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0}}, layout);
    // The program already exists here, so this exit has to release it; the exit above has nothing
    // to release.
    if (FAILED(result)) {
        Device.ReleaseProgram(program);
        return result;
    }
    TD3DMatrix wvp;
    D3DMatrixIdentity(wvp);
    // World and view are combined first, then the projection. Without a renderer the identity
    // stays, and the vertex positions are taken as clip coordinates.
    if (Renderer) {
        TD3DMatrix wv;
        D3DMatrixMultiply(wv, Renderer->FDeviceViewMatrix, Renderer->FDeviceWorldMatrix);
        D3DMatrixMultiply(wvp, Renderer->FDeviceProjectionMatrix, wv);
    }
    Device.SetProgram(program);
    Device.SetUniformMatrix4(program, 0, 1, &wvp.m[0][0], false);
    Device.SetVertexLayout(layout);
    for (const TZRL_MeshNormalsPass& pass : passes) {
        if (CurrentShaderEffect && CurrentShaderEffect->GetEffect(false)) {
            TZRL_ShaderRendering_Effect& fx = *CurrentShaderEffect->BaseEffect();
            const D3DCOLORVALUE zero{0, 0, 0, 0};
            // Nothing between Lock and Unlock may return early, or the effect would stay locked. A
            // parameter the effect lacks is skipped.
            fx.Lock();
            if (const TZRL_ShaderParameter* p = fx.StandardParameter("vAmbientColor"))
                result = fx.SetValue(EffectHandleOf(*p), &pass.Color, sizeof(pass.Color));
            if (const TZRL_ShaderParameter* p = fx.StandardParameter("vSpecularColor"))
                result = fx.SetValue(EffectHandleOf(*p), &zero, sizeof(zero));
            fx.Unlock();
        }
        // Bound again in each pass because the effect calls above run in between; the colour and
        // the draw must reach the line program.
        Device.SetProgram(program);
        Device.SetUniform(program, 1, gl::TUniformType::Vec4, 1, &pass.Color);
        // Two points make one line, so the count is half the points, which equals the vertex
        // count.
        result = Device.DrawPrimitiveUP(D3DPT_LINELIST, static_cast<uint32_t>(pass.Lines.size() / 2),
                                        pass.Lines.data(), sizeof(TD3DVector));
    }
    Device.ReleaseVertexLayout(layout);
    Device.ReleaseProgram(program);
    return result;
}

} // namespace marlith
