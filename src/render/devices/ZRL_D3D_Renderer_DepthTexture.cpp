/*
 * Keeps one depth texture per renderer and refreshes it from a depth buffer on request.
 * GetSetDepthTexture finds the surface, has MakeDepthTexture build a texture when the kept one
 * does not fit, copies the depths and binds the result. The texture, the surface it was made for
 * and its device form one state: Unload clears all three together, and they are set again when a
 * new texture succeeds.
 */
#include "render/devices/ZRL_D3D_Renderer_DepthTexture.h"

#include "render/devices/ZRL_D3D_Renderer.h"

#include <algorithm>
#include <vector>

namespace marlith {

TZRLDepthTextureHackObject::TZRLDepthTextureHackObject(TZRL_D3D_Renderer* Assigned_Renderer)
    : FAssigned_Renderer(Assigned_Renderer) {}

TZRLDepthTextureHackObject::~TZRLDepthTextureHackObject() { Unload(); }

// May be called repeatedly; with no texture it just clears the members again.
void TZRLDepthTextureHackObject::Unload() {
    if (!m_pTexture.IsNil() && FAssigned_Renderer) {
        const auto device = FAssigned_Renderer->RenderDevice();
        // A texture of a device the renderer no longer uses went with it.
        if (device && FTextureDevice.Is(device.get()))
            FAssigned_Renderer->ReleaseTexture(m_pTexture, 0);
    }
    m_pTexture = {};
    m_registeredDSS = {};
    FTextureDevice.Reset();
}

HRESULT TZRLDepthTextureHackObject::MakeDepthTexture(const std::shared_ptr<gl::TRenderDevice>& Device,
                                                     const gl::TSurfaceRef& Source) {
    const auto& formats = FAssigned_Renderer->FFormats.DepthTextures;
    if (formats.empty())
        return E_FAIL;
    gl::TTextureDesc source;
    if (Source.IsNil() || FAILED(Device->GetTextureDesc(Source.Texture, source)))
        return E_FAIL;
    // The size is that of the surface's mip level, at least 1: a 1024 x 512 texture at level 10
    // gives 1 x 1.
    const uint32_t w = std::max<uint32_t>(source.Width >> Source.Level, 1),
                   h = std::max<uint32_t>(source.Height >> Source.Level, 1);
    if (w == 0 || h == 0)
        return E_FAIL;
    // Comes after the argument checks, so a bad source leaves the old texture in place. It also
    // forgets the registered surface, which the caller therefore records after success.
    Unload();
    // The depth buffer's own format first: a copy between depth buffers
    // needs equal formats here; then the supported ones in their order,
    // the first one the device makes (the driver formats of other
    // platforms are listed but not made).
    std::vector<D3DFORMAT> candidates;
    if (std::find(formats.begin(), formats.end(), source.Format) != formats.end())
        candidates.push_back(source.Format);
    candidates.insert(candidates.end(), formats.begin(), formats.end());
    HRESULT hr = E_FAIL;
    for (const D3DFORMAT format : candidates) {
        if (format == D3DFMT_UNKNOWN)
            continue;
        gl::TTextureDesc desc;
        desc.Width = w;
        desc.Height = h;
        desc.Levels = 1;
        desc.Format = format;
        desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        hr = Device->CreateTexture(desc, m_pTexture);
        if (SUCCEEDED(hr)) {
            FTextureDevice = gl::TDeviceRef(Device);
            return hr;
        }
        m_pTexture = {};
    }
    return hr;
}

HRESULT TZRLDepthTextureHackObject::GetSetDepthTexture(int32_t Stage, const gl::TSurfaceRef* DepthStencilSurface) {
    HRESULT result = E_FAIL;
    m_isRESZ = FAssigned_Renderer->m_isRESZ;
    if (FAssigned_Renderer->FFormats.DepthTextures.empty())
        return E_FAIL;
    const auto device = FAssigned_Renderer->RenderDevice();
    if (!device)
        return E_FAIL;
    const gl::TSurfaceRef surface =
        DepthStencilSurface ? *DepthStencilSurface : FAssigned_Renderer->CurrentDepthStencilSurface();
    if (surface.IsNil())
        return E_FAIL;
    // The device is compared as well, because a handle made by an earlier device means nothing to
    // the present one.
    if (!(surface == m_registeredDSS) || m_pTexture.IsNil() || !FTextureDevice.Is(device.get())) {
        if (FAILED(MakeDepthTexture(device, surface)))
            return E_FAIL;
        m_registeredDSS = surface;
    }
    // The copy leaves the depth buffer bound as it was.
    result = device->StretchRect(surface, nullptr, gl::TSurfaceRef{m_pTexture, 0, 0}, nullptr, D3DTEXF_POINT);
    // Counts the copy even if the binding below fails. A negative Stage refreshes the texture
    // without binding it.
    if (SUCCEEDED(result))
        ++CopiesMade;
    if (SUCCEEDED(result) && Stage >= 0)
        result = device->SetTexture(static_cast<uint32_t>(Stage), m_pTexture);
    return result;
}

TZRLDepthTextureHackObject& TZRL_D3D_Renderer::DepthTexture() {
    // Made on first use. The object holds a plain pointer back to the renderer that owns it.
    if (!FDepthTexture)
        FDepthTexture = std::make_unique<TZRLDepthTextureHackObject>(this);
    return *FDepthTexture;
}

} // namespace marlith
