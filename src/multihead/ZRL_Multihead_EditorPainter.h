#pragma once

// What the warp and soft-edge mask editor views draw with: lines and
// triangles of model positions projected on the processor through the
// editor's transforms and drawn with the renderer's 2D programs, and the
// eleven handle pictures (16 x 16, black, that is transparent, around white
// marks), made once per device.

#include "multihead/ZRL_Warp_Rendering.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace marlith {

enum TZRL_EditorHandlePicture : uint8_t {
    hpRund,
    hpTopLeft,
    hpTopRight,
    hpBottomRight,
    hpBottomLeft,
    hpKreuz1,
    hpKreuz2,
    hpAncorTop,
    hpAncorBottom,
    hpAncorLeft,
    hpAncorRight,
    hpCount
};

// A colour from its four parts (0 to 1).
D3DCOLOR ZRL_EditorColour(float R, float G, float B, float A);

// The handle pictures of one device. The device is held weakly: a renderer
// that made a new device, or went, leaves pictures whose textures went with
// the old device, and those are only forgotten.
class TZRL_EditorHandlePictures {
public:
    ~TZRL_EditorHandlePictures() { Release(); }
    // Makes any missing picture on Device (a new device drops the old ones).
    void Prepare(const std::shared_ptr<gl::TRenderDevice>& Device);
    gl::TTextureHandle operator[](TZRL_EditorHandlePicture K) const {
        return size_t(K) < FTextures.size() ? FTextures[K] : gl::TTextureHandle{};
    }
    void Release();

private:
    std::weak_ptr<gl::TRenderDevice> FDevice;
    std::vector<gl::TTextureHandle> FTextures;
};

class TZRL_EditorPainter {
public:
    TZRL_EditorPainter(TZRL_D3D_Renderer& R, const TD3DMatrix& M, const gl::TViewport& V);
    void SetMatrix(const TD3DMatrix& M) { FM = M; }
    bool Project(const TD3DVector& P, TD3DVector& Pixel) const { return ProjectToViewportPixel(P, FM, FV, Pixel); }
    // A line strip through model positions; a point behind the eye fails it.
    HRESULT Strip(std::initializer_list<TD3DVector> Points, D3DCOLOR C) {
        return Strip(std::vector<TD3DVector>(Points), C);
    }
    HRESULT Strip(const std::vector<TD3DVector>& Points, D3DCOLOR C);
    // Pixel vertices as they are.
    HRESULT Pixels(D3DPRIMITIVETYPE Type, const std::vector<TD3DTLVertex>& V, gl::TTextureHandle Texture);
    // A handle picture centred on the pixel of model position At: 16 pixels
    // wide at scale 1 whatever the zoom, tinted by C; E_FAIL (no handle)
    // behind the eye.
    HRESULT Handle(const TD3DVector& At, gl::TTextureHandle Texture, D3DCOLOR C, float Scale);

private:
    TZRL_D3D_Renderer& FR;
    TD3DMatrix FM;
    gl::TViewport FV;
    gl::TBlendState FBlend;
};

class TZRL_SoftedgeMaskConfiguration;

// The editor view of a mask: its editor zoom (at least 0.1 from 0 in the
// matrix) and pan.
TZRL_EditorViewMatrices SoftedgeMask_EditorMatrices(const TZRL_SoftedgeMaskConfiguration& Mask);
// The current curve of a mask as the editor draws it: 1001 points from its
// start (factor 0) to its end (factor 1).
std::vector<TD3DVector> ZRL_SoftedgeMask_CurveStrip(const TZRL_SoftedgeMaskConfiguration& Mask);
// Draws the editor view of a mask into the device's current target and
// viewport: outline, curve, control lines and handles.
HRESULT ZRL_SoftedgeMask_RenderEditor(TZRL_SoftedgeMaskConfiguration& Mask, TZRL_EditorHandlePictures& Pictures,
                                      TZRL_D3D_Renderer& Renderer, gl::TRenderDevice& Device);

} // namespace marlith
