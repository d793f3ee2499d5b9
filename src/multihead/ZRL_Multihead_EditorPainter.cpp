#include "multihead/ZRL_Multihead_EditorPainter.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

QImage HandlePicture(TZRL_EditorHandlePicture Kind) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const auto box = [&](int X, int Y, int W, int H) { p.drawRect(X, Y, W, H); };
    switch (Kind) {
    case hpRund:
        p.setRenderHint(QPainter::Antialiasing);
        p.drawEllipse(QRectF(3, 3, 10, 10));
        break;
    case hpTopLeft: // the mark opens towards the picture
        box(2, 2, 12, 4), box(2, 2, 4, 12);
        break;
    case hpTopRight:
        box(2, 2, 12, 4), box(10, 2, 4, 12);
        break;
    case hpBottomRight:
        box(2, 10, 12, 4), box(10, 2, 4, 12);
        break;
    case hpBottomLeft:
        box(2, 10, 12, 4), box(2, 2, 4, 12);
        break;
    case hpKreuz1: // upright cross: where the point goes
        box(6, 1, 4, 14), box(1, 6, 14, 4);
        break;
    case hpKreuz2: { // diagonal cross: where the point comes from
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 3.5);
        p.setPen(pen);
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    }
    case hpAncorTop:
        box(2, 3, 12, 4), box(6, 7, 4, 6);
        break;
    case hpAncorBottom:
        box(2, 9, 12, 4), box(6, 3, 4, 6);
        break;
    case hpAncorLeft:
        box(3, 2, 4, 12), box(7, 6, 6, 4);
        break;
    case hpAncorRight:
        box(9, 2, 4, 12), box(3, 6, 6, 4);
        break;
    default:
        break;
    }
    return image;
}

} // namespace

D3DCOLOR ZRL_EditorColour(float R, float G, float B, float A) {
    const auto byte = [](float V) { return uint32_t(std::clamp<long>(std::lrint(V * 255.0f), 0, 255)); };
    return (byte(A) << 24) | (byte(R) << 16) | (byte(G) << 8) | byte(B);
}


void TZRL_EditorHandlePictures::Release() {
    if (const std::shared_ptr<gl::TRenderDevice> device = FDevice.lock())
        for (gl::TTextureHandle& t : FTextures)
            if (!t.IsNil())
                device->ReleaseTexture(t);
    FTextures.clear();
    FDevice.reset();
}

void TZRL_EditorHandlePictures::Prepare(const std::shared_ptr<gl::TRenderDevice>& Device) {
    if (!Device)
        return;
    // Compared by owner, so that a new device made where a freed one lay is
    // still a new device.
    if (FDevice.owner_before(Device) || Device.owner_before(FDevice) || FDevice.expired()) {
        Release();
        FDevice = Device;
        FTextures.assign(hpCount, gl::TTextureHandle{});
    }
    for (int k = 0; k < hpCount; ++k) {
        if (!FTextures[size_t(k)].IsNil())
            continue;
        // A picture that cannot be made stays empty (binds nothing) and is
        // tried again next time.
        gl::TTextureDesc desc;
        desc.Width = desc.Height = 16;
        desc.Format = D3DFMT_A8R8G8B8;
        gl::TTextureHandle t;
        if (FAILED(Device->CreateTexture(desc, t)))
            continue;
        const QImage image = HandlePicture(TZRL_EditorHandlePicture(k));
        Device->UpdateSurface(gl::TSurfaceRef{t, 0, 0}, gl::TRect{0, 0, 16, 16}, image.constBits(),
                             uint32_t(image.bytesPerLine()));
        FTextures[size_t(k)] = t;
    }
}

TZRL_EditorPainter::TZRL_EditorPainter(TZRL_D3D_Renderer& R, const TD3DMatrix& M, const gl::TViewport& V)
    : FR(R), FM(M), FV(V) {
    // Premultiplied colours over the picture (ONE, INVSRCALPHA).
    FBlend.Enable = true;
    FBlend.Src = D3DBLEND_ONE;
    FBlend.Dest = D3DBLEND_INVSRCALPHA;
}

HRESULT TZRL_EditorPainter::Strip(const std::vector<TD3DVector>& Points, D3DCOLOR C) {
    std::vector<TD3DTLVertex> v;
    v.reserve(Points.size());
    for (const TD3DVector& p : Points) {
        TD3DVector px;
        if (!Project(p, px))
            return E_FAIL;
        v.push_back(ZRL_ScreenVertex(px.x, px.y, 0, 0, C));
    }
    return Pixels(D3DPT_LINESTRIP, v, {});
}

HRESULT TZRL_EditorPainter::Pixels(D3DPRIMITIVETYPE Type, const std::vector<TD3DTLVertex>& V,
                                   gl::TTextureHandle Texture) {
    const uint32_t n = uint32_t(V.size());
    const uint32_t count = Type == D3DPT_LINESTRIP      ? (n ? n - 1 : 0)
                           : Type == D3DPT_LINELIST     ? n / 2
                           : Type == D3DPT_TRIANGLELIST ? n / 3
                                                        : (n >= 2 ? n - 2 : 0);
    if (count == 0)
        return S_OK;
    return FR.Draw2DPrimitiveUPEx(Type, count, V.data(), 32, Texture, FBlend, 0);
}

HRESULT TZRL_EditorPainter::Handle(const TD3DVector& At, gl::TTextureHandle Texture, D3DCOLOR C, float Scale) {
    TD3DVector px;
    if (!Project(At, px))
        return E_FAIL;
    const float h = 16.0f * Scale / 2;
    return Pixels(D3DPT_TRIANGLESTRIP,
                  {ZRL_ScreenVertex(px.x - h, px.y - h, 0, 0, C), ZRL_ScreenVertex(px.x + h, px.y - h, 1, 0, C),
                   ZRL_ScreenVertex(px.x - h, px.y + h, 0, 1, C), ZRL_ScreenVertex(px.x + h, px.y + h, 1, 1, C)},
                  Texture);
}

} // namespace marlith
