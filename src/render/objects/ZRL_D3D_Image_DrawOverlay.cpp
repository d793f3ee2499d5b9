// The overlay of an object the operator works with, drawn after the object
// while the output shows object status information: a pulsing wireframe of
// a selected object, the object's coordinate cross and, when a light
// command of the object's address is selected and under the play position,
// a marker of that light (its range along its direction, a cross at its
// position, and a sphere or cones for its extent). It reads the selection
// the main thread published, never the command lists.

#include "render/objects/ZRL_D3D_Image_DrawWork.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/frame/ZRL_D3D_Renderer_MeshNormals.h"
#include "render/objects/ZRL_D3D_Image_Model.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

namespace marlith {

namespace {

// A moved by A first, then by B (row vectors).
TD3DMatrix OverlayThen(const TD3DMatrix& A, const TD3DMatrix& B) {
    TD3DMatrix o;
    return D3DMatrixMultiply(o, B, A);
}

TD3DMatrix OverlayTranslation(const TD3DVector& V) {
    TD3DMatrix m;
    return D3DMatrixTranslation(m, V.x, V.y, V.z);
}

TZRL_D3D_Vertex OverlayVertex(float X, float Y, float Z) {
    TZRL_D3D_Vertex v{};
    v.x = X;
    v.y = Y;
    v.z = Z;
    v.nz = -1.0f;
    return v;
}

// A sphere of Radius around the origin, Slices around and Stacks from pole
// to pole, as a triangle list.
std::vector<TZRL_D3D_Vertex> OverlaySphere(float Radius, int Slices, int Stacks) {
    std::vector<TZRL_D3D_Vertex> t;
    t.reserve(size_t(Slices * Stacks * 6));
    const auto at = [&](int Slice, int Stack) {
        const double theta = std::numbers::pi * double(Stack) / double(Stacks);
        const double phi = 2.0 * std::numbers::pi * double(Slice) / double(Slices);
        return OverlayVertex(float(Radius * std::sin(theta) * std::cos(phi)),
                             float(Radius * std::sin(theta) * std::sin(phi)), float(Radius * std::cos(theta)));
    };
    for (int st = 0; st < Stacks; ++st)
        for (int sl = 0; sl < Slices; ++sl) {
            const TZRL_D3D_Vertex a = at(sl, st), b = at(sl + 1, st), c = at(sl, st + 1), d = at(sl + 1, st + 1);
            t.insert(t.end(), {a, b, c, b, d, c});
        }
    return t;
}

// A cylinder along z from -Length / 2 (Radius1) to Length / 2 (Radius2),
// its mantle as a triangle list of Slices segments.
std::vector<TZRL_D3D_Vertex> OverlayCylinder(float Radius1, float Radius2, float Length, int Slices) {
    std::vector<TZRL_D3D_Vertex> t;
    t.reserve(size_t(Slices * 6));
    const auto at = [&](int Slice, float Radius, float Z) {
        const double phi = 2.0 * std::numbers::pi * double(Slice) / double(Slices);
        return OverlayVertex(float(Radius * std::cos(phi)), float(Radius * std::sin(phi)), Z);
    };
    for (int sl = 0; sl < Slices; ++sl) {
        const TZRL_D3D_Vertex a = at(sl, Radius1, -Length / 2), b = at(sl + 1, Radius1, -Length / 2),
                              c = at(sl, Radius2, Length / 2), d = at(sl + 1, Radius2, Length / 2);
        t.insert(t.end(), {a, b, c, b, d, c});
    }
    return t;
}

std::mutex OverlaySelectionLock;
TZRL_OverlaySelection OverlaySelectionPublished;
std::atomic<bool> OverlayShownFlag{false};

} // namespace

void ZRL_PublishOverlaySelection(const TZRL_OverlaySelection& Selection) {
    std::lock_guard lock(OverlaySelectionLock);
    OverlaySelectionPublished = Selection;
    OverlayShownFlag.store(Selection.ShowObjectStatusInformations);
}

TZRL_OverlaySelection ZRL_PublishedOverlaySelection() {
    std::lock_guard lock(OverlaySelectionLock);
    return OverlaySelectionPublished;
}

bool ZRL_OverlayShown() {
    return OverlayShownFlag.load();
}

bool TZRL_D3D_Image::IsSelectedLightOfObject(TDrawWork& W) {
    if (W.OverlayLight)
        return true;
    const TZRL_OverlaySelection selection = ZRL_PublishedOverlaySelection();
    const int32_t address = W.Drawer->Address();
    if (!selection.LightCommandSelected || selection.LightCommandAddress != address)
        return false;
    // The play position (milliseconds) must lie in the command's range
    // (100 ns units; an end below 0 is open).
    const int64_t position = W.Renderer->FActualPlayPositionMS.load() * 10000;
    if (position < selection.LightCommandStart ||
        (selection.LightCommandEnd >= 0 && position >= selection.LightCommandEnd))
        return false;
    IZRL_ImageDeviceDirectory* devices = ImageDeviceDirectory();
    W.OverlayLight = devices ? devices->LightDevice(address) : nullptr;
    return W.OverlayLight != nullptr;
}

bool TZRL_D3D_Image::OverlayWanted(TDrawWork& W) {
    const int32_t address = W.Drawer->Address();
    if (address < 0)
        return false;
    const TZRL_OverlaySelection selection = ZRL_PublishedOverlaySelection();
    return IsSelectedLightOfObject(W) || (address < 300 && selection.SelectedObjects.test(size_t(address))) ||
           W.Renderer->FPickActualAddress.load() == address;
}

void TZRL_D3D_Image::DrawOverlay(TDrawWork& W) {
    TZRL_D3D_Renderer& r = *W.Renderer;
    gl::TRenderDevice& d = *W.Device;
    TZRL_ShaderRendering_EffectTechnique* T = ZRL_FixedFunctionTechnique(&r);
    if (!T)
        return;
    const int32_t address = W.Drawer->Address();
    const TZRL_OverlaySelection selection = ZRL_PublishedOverlaySelection();
    const bool objectSelected = address >= 0 && address < 300 && selection.SelectedObjects.test(size_t(address));
    const bool light = IsSelectedLightOfObject(W);
    const TZRL_TechniqueLock lock(T);
    if (!T->GetEffect(true))
        return;
    TZRL_ShaderRendering_Effect& fx = *T->BaseEffect();
    const TD3DMatrix keptWorld = r.FDeviceWorldMatrix;
    // 1. Additive-over blending, no depth, wireframe, no texture.
    gl::TBlendState blend;
    blend.Enable = true;
    blend.Src = D3DBLEND_ONE;
    blend.Dest = D3DBLEND_INVSRCALPHA;
    d.SetBlendState(blend);
    gl::TDepthStencilState noDepth;
    noDepth.DepthEnable = false;
    noDepth.DepthWrite = false;
    d.SetDepthStencilState(noDepth);
    gl::TRasterizerState wire;
    wire.Cull = D3DCULL_NONE;
    wire.Fill = D3DFILL_WIREFRAME;
    d.SetRasterizerState(wire);
    for (uint32_t s = 0; s < 16; ++s)
        d.SetTexture(s, {});
    // 2. The selected object pulses (500 ms time base); others are steady.
    const double now = double(r.RenderTime_FrameBegin_MS);
    double v = 0.75, a = 0.25, e = light ? 1.0 : 0.5;
    if (selection.ActuallySelectedObject == address) {
        v = (std::sin(now / 500.0) + 1.0) / 2.0;
        a = v;
        e = (v + 1.0) / 2.0;
    }
    // 3./4. The colour is the material's ambient colour with lights, fog,
    // specular, alpha test and texture stages off.
    const auto setColour = [&](float R, float G, float B, float A) {
        const D3DCOLORVALUE c{R, G, B, A};
        W.Drawer->TheMaterial.Ambient = W.Drawer->TheMaterial.Diffuse = c;
        fx.SetValue(fx.GetParameterByName(QStringLiteral("vAmbientColor")), &c, 16);
        fx.SetValue(fx.GetParameterByName(QStringLiteral("vMaterialColor")), &c, 16);
    };
    const int32_t zero = 0;
    for (const char* name : {"iFogType", "iNumLights", "bSpecular", "bAlphaTestEnable", "iColorOpType[0]"})
        fx.SetValue(fx.GetParameterByName(QString::fromLatin1(name)), &zero, 4);
    // The marks show their own colours: no glow, full ambient light.
    const D3DCOLORVALUE noGlow{0, 0, 0, 0}, fullAmbient{1, 1, 1, 1};
    fx.SetValue(fx.GetParameterByName(QStringLiteral("vEmissiveColor")), &noGlow, 16);
    fx.SetValue(fx.GetParameterByName(QStringLiteral("vGlobalAmbient")), &fullAmbient, 16);
    W.Drawer->TheMaterial.Emissive = W.Drawer->TheMaterial.Specular = D3DCOLORVALUE{0, 0, 0, 0};
    W.Drawer->TheMaterial.Power = 0.0f;
    setColour(float(v), float(v), float(v), float(a));
    uint32_t passes = 0;
    if (FAILED(fx.Begin(&passes)))
        return;
    if (FAILED(fx.BeginPass(0))) {
        fx.End();
        return;
    }
    const auto commit = [&] {
        SetCameraAndViewportParameters(T, true);
        fx.CommitChanges();
    };
    commit();
    W.Device->SetVertexLayout(ZRL_ObjectVertexLayout(W.Device));
    // 6. The selected object's geometry as a wireframe; with Alt held on
    // the scene manager's selected object a model shows its normals and a
    // text its letters' normals instead, scaled by v.
    if (objectSelected) {
        const bool normals = selection.AltHeld && selection.ActuallySelectedObject == address;
        if (FLayoutType == qvltImage && FVertexListCount > 0) {
            SubmitQuick(W, false);
        } else if (FLayoutType == qvlt3DModel && FModel) {
            const std::shared_ptr<TZRL_ModelMesh> mesh = FModel;
            if (normals && mesh->VertexBuffer)
                ZRL_RenderMeshNormals(&r, d, mesh->Worker.data(), mesh->NumVertices(),
                                      mesh->Stride == 72 ? vdc3DMeshVertexNTB : vdcD3DVertex, T, float(v));
            else
                DrawMeshModel(W, false);
            // The marks below are drawn from object vertices.
            W.Device->SetVertexLayout(ZRL_ObjectVertexLayout(W.Device));
        } else if (FLayoutType == qvltText) {
            DrawSurfaceFontText(W, false, normals, float(v));
        }
    }
    // 7. p: the marker's pulse (250 ms time base).
    const float p = float((std::sin(now / 250.0) + 1.0) / 2.0);
    (void)e;
    // 8. The coordinate cross: x red, y green, z blue.
    const auto drawCross = [&](float Scale, float Alpha) {
        for (int axis = 0; axis < 3; ++axis) {
            const size_t first = size_t(axis) * 501;
            if (r.CoordCrossVertexes.size() < first + 501)
                break;
            setColour(axis == 0 ? p * Scale : 0.0f, axis == 1 ? p * Scale : 0.0f, axis == 2 ? p * Scale : 0.0f, Alpha);
            commit();
            std::vector<TZRL_D3D_Vertex> strip(501);
            for (size_t k = 0; k < 501; ++k) {
                const TD3DTLVertex& c = r.CoordCrossVertexes[first + k];
                strip[k] = OverlayVertex(c.sx, c.sy, c.sz);
            }
            CheckDXResult(d.DrawPrimitiveUP(D3DPT_LINESTRIP, 500, strip.data(), uint32_t(sizeof(TZRL_D3D_Vertex))),
                          false, false, QStringLiteral("DrawPrimitiveUP(CoordCross)"));
        }
    };
    r.FDeviceWorldMatrix = W.Status->Actual_BaseCenterpointTranslationWorldMatrix;
    drawCross(1.0f, 0.0f);
    // 9. to 12. The light marker.
    if (W.OverlayLight) {
        TQuovanta_CompleteLightDeviceStatus& L = *W.OverlayLight;
        TD3DMatrix world;
        TD3DVector position, direction;
        {
            std::lock_guard actualsLock(LightDeviceActualsLock());
            world = L.Actual_LightWorlMatrix;
            position = L.Actual_LightPosition;
            direction = L.Actual_LightDirection;
        }
        const TQuovanta_LightDeviceStatus& S = L.S;
        r.FDeviceWorldMatrix = world;
        setColour(p, p, p, 0.0f);
        commit();
        TD3DVector s, t;
        D3DVec3TransformCoordAffine(s, position, world);
        D3DVec3TransformCoordAffine(
            t, TD3DVector{position.x + direction.x, position.y + direction.y, position.z + direction.z}, world);
        std::vector<TZRL_D3D_Vertex> line(101);
        for (size_t k = 0; k <= 100; ++k) {
            const float f = float(k) / 100.0f * S.Range;
            line[k] = OverlayVertex(s.x + f * (t.x - s.x), s.y + f * (t.y - s.y), s.z + f * (t.z - s.z));
            TD3DTLVertex& kept = r.LightRangeAndDirectionVertexes.size() > k ? r.LightRangeAndDirectionVertexes[k]
                                                                              : r.LightRangeAndDirectionVertexes.emplace_back();
            kept.sx = line[k].x;
            kept.sy = line[k].y;
            kept.sz = line[k].z;
        }
        CheckDXResult(d.DrawPrimitiveUP(D3DPT_LINESTRIP, 100, line.data(), uint32_t(sizeof(TZRL_D3D_Vertex))), false,
                      false, QStringLiteral("DrawPrimitiveUP(LightRangeAndDirection)"));
        // 10. A small cross at the light.
        const TD3DMatrix atLight = OverlayThen(world, OverlayTranslation(position));
        r.FDeviceWorldMatrix = atLight;
        drawCross(0.5f, 0.05f);
        const auto drawMesh = [&](const std::vector<TZRL_D3D_Vertex>& Mesh, const char* What) {
            if (Mesh.empty()) {
                CheckDXResult(E_OUTOFMEMORY, false, false, QString::fromLatin1(What));
                return;
            }
            CheckDXResult(d.DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(Mesh.size() / 3), Mesh.data(),
                                            uint32_t(sizeof(TZRL_D3D_Vertex))),
                          false, false, QString::fromLatin1(What));
        };
        if (S.LightType == ltPoint) {
            // 11. The range as a sphere around the light.
            setColour(S.DiffuseColor.r * 0.2f * p, S.DiffuseColor.g * 0.2f * p, S.DiffuseColor.b * 0.2f * p, 0.0f);
            commit();
            drawMesh(OverlaySphere(S.Range, 50, 50), "D3DXCreateSphere.DrawSubset(0)");
        } else if (S.LightType == ltSpot) {
            // 12. Cones of the inner and outer angle, their tip at the
            // light, along the light's direction angles.
            TD3DMatrix rx, ry, rz;
            D3DMatrixRotationX(rx, -S.Direction.x * float(std::numbers::pi) / 180.0f);
            D3DMatrixRotationY(ry, -S.Direction.y * float(std::numbers::pi) / 180.0f);
            D3DMatrixRotationZ(rz, S.Direction.z * float(std::numbers::pi) / 180.0f);
            const TD3DMatrix cone =
                OverlayThen(OverlayThen(OverlayTranslation(TD3DVector{0, 0, S.Range / 2}), OverlayThen(OverlayThen(rx, ry), rz)),
                            OverlayTranslation(position));
            r.FDeviceWorldMatrix = cone;
            const auto radius = [&](float Angle) { return Angle * float(std::numbers::pi) / 360.0f * S.Range; };
            setColour(S.DiffuseColor.r * 0.5f * p, S.DiffuseColor.g * 0.5f * p, S.DiffuseColor.b * 0.5f * p, 0.1f * p);
            commit();
            drawMesh(OverlayCylinder(0.0f, radius(S.Theta), S.Range, 100), "Merker_LightDevice_Mesh.DrawSubset(0)");
            if (S.Phi != S.Theta) {
                setColour(S.DiffuseColor.r * 0.1f * p, S.DiffuseColor.g * 0.1f * p, S.DiffuseColor.b * 0.1f * p,
                          0.01f * p);
                commit();
                drawMesh(OverlayCylinder(0.0f, radius(S.Phi), S.Range, 100), "Merker_LightDevice_Mesh.DrawSubset(0)");
            }
        }
    }
    // 13. Cleanup.
    fx.EndPass();
    fx.End();
    wire.Fill = D3DFILL_SOLID;
    d.SetRasterizerState(wire);
    r.FDeviceWorldMatrix = keptWorld;
    // The record's material comes back with the next recording.
    FRenderStateBlock_Modified = true;
}

} // namespace marlith
