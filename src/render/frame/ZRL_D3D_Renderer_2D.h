#pragma once

// The renderer's 2D drawing: pre-transformed vertices (pixel positions of
// the render target) through a small program set. The vertex stage maps
// pixels orthographically into the current viewport; the fragment stage
// combines the diffuse colour with texture stage 0 (MODULATE) when a
// texture is bound. GL pixel centres lie at .5, so vertices carry no -0.5
// offset and textures map 1:1.

#include "render/devices/ZRL_D3D_Renderer.h"

#include <QString>

namespace marlith {

// The 2D info font, installed by the font subsystem through the renderer's
// OverlayFont factory; without it text output answers E_NOINTERFACE.
class TZRL_InfoFont : public TZRL_RendererComponent {
public:
    virtual bool Initialized() const = 0;
    virtual HRESULT DrawText(const QString& Text, int32_t X, int32_t Y, D3DCOLOR Color, uint32_t Flags) = 0;
    virtual float LastTextHeight() const = 0;
};

// The logo quad of a head picture: centred, 5 pixels above its bottom edge.
// A screen-space vertex of the 2D passes at (X, Y) with texture coordinates
// (Tu, Tv).
TD3DTLVertex ZRL_ScreenVertex(float X, float Y, float Tu, float Tv, D3DCOLOR Diffuse = 0xFFFFFFFFu);
void ZRL_LogoVertexes(const TZRL_Renderer_Viewport& Picture, int32_t BitmapWidth, int32_t BitmapHeight,
                      const gl::TRect& SourceRect, gl::TRect& DestRect, TD3DTLVertex (&Quad)[4]);
// The fill colour of a head: alpha Round(AlphaFactor * 255), grey
// Round(WhiteFactor * 255) (ties to even).
D3DCOLOR ZRL_ViewPortFillColor(float WhiteFactor, float AlphaFactor);

// The vertices of the full-texture quad: 48 bytes, three texture pairs.
struct TZRL_FullTextureVertex {
    float sx, sy, sz, rhw;
    D3DCOLOR diffuse, specular;
    float tu0, tv0, tu1, tv1, tu2, tv2;
};
static_assert(sizeof(TZRL_FullTextureVertex) == 48);

} // namespace marlith
