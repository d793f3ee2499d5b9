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
};

// The fixed-function technique of the renderer's effect manager (nil
// without one).
TZRL_ShaderRendering_EffectTechnique* ZRL_FixedFunctionTechnique(TZRL_D3D_Renderer* Renderer);

} // namespace marlith
