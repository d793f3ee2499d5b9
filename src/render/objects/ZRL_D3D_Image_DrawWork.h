#pragma once

// The working state of one draw of an image object, shared by the drawing
// files; it lives for one call of Draw only.

#include "render/objects/ZRL_D3D_Image.h"

#include <array>
#include <memory>

namespace marlith {

class TZRL_D3D_Renderer;
class TZRL_ShaderRendering_EffectTechnique;

struct TZRL_D3D_Image::TDrawWork {
    TZRL_D3D_Renderer* Renderer = nullptr;
    std::shared_ptr<gl::TRenderDevice> Device;
    TZRL_Object_Drawer* Drawer = nullptr;
    TQuovanta_CompleteObjectDeviceStatus* Status = nullptr;
    TValuesPtr Values;
    int32_t Eye = 0;
    TZRL_D3D_RenderStage Stage = rsRenderContent;
    std::array<int32_t, 3> LevelEye{};
    // Target and its depth buffer; the text naming it in the logs.
    gl::TSurfaceRef Target, TargetDepth;
    QString InfoString = QStringLiteral("!0!");
    bool TargetIsOtherObject = false;
    uint32_t TargetWidth = 0, TargetHeight = 0;
    std::array<bool, 16> TexSet{};
    // The textures of the sampler stages for this draw.
    std::array<gl::TTextureHandle, 16> StageTextures{};
    bool DrawFlag = true, NeedsClear = false, TargetBound = false;
    float AspectFactor = 1.0f;
    bool SecondCameraSet = false;
    int64_t StartMicroseconds = 0;
    QString FirstDrawText;
    // The technique the geometry goes through: the object's own effect or
    // the fixed-function one; and whether it is the object's own.
    TZRL_ShaderRendering_EffectTechnique* Technique = nullptr;
    bool OwnEffect = false;
    HRESULT Result = D3D_OK;
    // The states were applied (the exit restores the fill mode on them).
    bool Applied = false;
    // A stage asked for an update and ended the draw.
    bool Ended = false;
    // The blend and depth states the record put on the device for this
    // draw (the pass loop restores them).
    gl::TBlendState AppliedBlend;
    gl::TDepthStencilState AppliedDepth;
    // The draw's target was bound once (its clear is done); the viewport it
    // is drawn with.
    bool TargetFirstCallDone = false;
    gl::TViewport TargetViewport{};
    // The pass loop: passes drawn so far, the pass prepared before, the
    // shader target of the current and the previous pass, the next free
    // target for kept results, the light slot and cube face of a shadow
    // pass; the transforms and viewports saved when the passes began.
    int32_t DrawnPasses = 0, PrevPass = -1, TargetIndex = -1, PrevTargetIndex = -1, NextFreeIndex = 2;
    int32_t PassLightNr = 0, PassLightFace = 0;
    bool PassIntoShaderTarget = false;
    TD3DMatrix SavedView{}, SavedProjection{}, SavedWorld{};
    gl::TViewport SavedViewport{}, ShaderViewport{};
    // A shader target or shadow map was bound: the exit goes back to the
    // output.
    bool TargetMovedAway = false;
    // Samplers that replace the record's on a stage for the current pass.
    std::array<gl::TSamplerHandle, 16> StageSamplers{};
    // The light device of a selected light command of this address (the
    // overlay's marker).
    TQuovanta_CompleteLightDeviceStatus* OverlayLight = nullptr;
};

// The fixed-function technique of the renderer's effect manager (nil
// without one).
TZRL_ShaderRendering_EffectTechnique* ZRL_FixedFunctionTechnique(TZRL_D3D_Renderer* Renderer);

// Holds a technique's lock for a scope.
class TZRL_TechniqueLock {
public:
    explicit TZRL_TechniqueLock(TZRL_ShaderRendering_EffectTechnique* T);
    ~TZRL_TechniqueLock();
    TZRL_TechniqueLock(const TZRL_TechniqueLock&) = delete;
    TZRL_TechniqueLock& operator=(const TZRL_TechniqueLock&) = delete;

private:
    TZRL_ShaderRendering_EffectTechnique* FTechnique;
};

// The drawer's address as the logs and info strings name it.
inline QString ZRL_DrawerAddressText(const TZRL_Object_Drawer* Drawer) {
    return QString::number(Drawer ? Drawer->Address() : -1);
}

// The layout of the object vertices (position, normal, three coordinate
// pairs; 48 bytes) on Device, made once and kept while the device lives.
gl::TVertexLayoutHandle ZRL_ObjectVertexLayout(const std::shared_ptr<gl::TRenderDevice>& Device);
// The layout of the 48- or 72-byte mesh vertex on Device, made once per
// stride and kept while the device lives.
gl::TVertexLayoutHandle ZRL_MeshVertexLayout(const std::shared_ptr<gl::TRenderDevice>& Device, uint32_t Stride);

} // namespace marlith
