// Surface data transfer: decoded image tiles are copied into textures in
// blocks, each under the resource-access serialisation so that a running
// frame is not held up; the part of a texture the image does not cover is
// cleared in place.

#include "render/devices/ZRL_D3D_Renderer_Transfer.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/objects/ZRL_TransferImageSource.h"

#include <algorithm>
#include <cstring>

namespace marlith {

bool IsDXTFormat(D3DFORMAT Format) {
    return Format == D3DFMT_DXT1 || Format == D3DFMT_DXT2 || Format == D3DFMT_DXT3 || Format == D3DFMT_DXT4 ||
           Format == D3DFMT_DXT5;
}

std::vector<TZRL_TransferBlock> SurfaceTransferBlocks(const gl::TRect& Source, int32_t DestX, int32_t DestY,
                                                      uint32_t W, uint32_t H, uint32_t BlockSize) {
    std::vector<TZRL_TransferBlock> blocks;
    const auto step = static_cast<int32_t>(std::max<uint32_t>(BlockSize, 16));
    const auto w = static_cast<int32_t>(W), h = static_cast<int32_t>(H);
    for (int32_t y = Source.Top, dy = DestY; y < Source.Bottom; y += step, dy += step) {
        const int32_t bh = std::min({step, Source.Bottom - y, h - dy});
        if (bh <= 0)
            break;
        for (int32_t x = Source.Left, dx = DestX; x < Source.Right; x += step, dx += step) {
            const int32_t bw = std::min({step, Source.Right - x, w - dx});
            if (bw <= 0)
                break;
            blocks.push_back({gl::TRect{x, y, x + bw, y + bh}, dx, dy});
        }
    }
    return blocks;
}

namespace zrl_transfer {

uint32_t LevelExtent(uint32_t Size, uint32_t Level) { return std::max<uint32_t>(Size >> Level, 1); }

uint32_t LevelCount(const gl::TTextureDesc& Desc) {
    if (Desc.Levels != 0)
        return Desc.Levels;
    uint32_t side = std::max(Desc.Width, Desc.Height), levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

} // namespace zrl_transfer

using namespace zrl_transfer;

bool TZRL_D3D_Renderer::TransferSurfaceData(TZRL_Renderer_Surface& DestSurface,
                                            const TZRL_TransferImageSource* SourceBM, int32_t XPosSource,
                                            int32_t YPosSource, int32_t MipLevel, int32_t XPosDest, int32_t YPosDest,
                                            bool AllowClearing) {
    const auto device = RenderDevice();
    bool result = false;
    if (SourceBM && device && !DestSurface.Surface9.IsNil())
        result = TransferSurfaceData_Internal(DestSurface.Surface9, *SourceBM, XPosSource, YPosSource, MipLevel,
                                              XPosDest, YPosDest, AllowClearing);
    // The caller's record is given back directly, whatever the outcome.
    if (device && !DestSurface.Surface9.IsNil())
        device->ReleaseTexture(DestSurface.Surface9.Texture);
    DestSurface.Surface9 = {};
    DestSurface.Surface11 = {};
    return result;
}

bool TZRL_D3D_Renderer::TransferSurfaceData_Internal(const gl::TSurfaceRef& Dest,
                                                     const TZRL_TransferImageSource& Source, int32_t XPosSource,
                                                     int32_t YPosSource, int32_t MipLevel, int32_t XPosDest,
                                                     int32_t YPosDest, bool AllowClearing) {
    const auto device = RenderDevice();
    if (!device)
        return false;
    // 1. The destination.
    gl::TTextureDesc desc;
    if (FAILED(device->GetTextureDesc(Dest.Texture, desc)))
        return false;
    const auto W = static_cast<int32_t>(LevelExtent(desc.Width, Dest.Level));
    const auto H = static_cast<int32_t>(LevelExtent(desc.Height, Dest.Level));
    const gl::TRenderDeviceInfo info = device->Info();
    if (W == 0 || H == 0 || (info.MaxTextureWidth && static_cast<uint32_t>(W) > info.MaxTextureWidth) ||
        (info.MaxTextureHeight && static_cast<uint32_t>(H) > info.MaxTextureHeight))
        return false;
    // 2. The tile holding the first pixel.
    int32_t px = XPosSource + XPosDest, py = YPosSource + YPosDest;
    const TZRL_TransferObject* tile = MipLevel < 0 ? Source.GetImageTransferObject(px, py)
                                                   : Source.GetMipmapTransferObject(MipLevel, px, py);
    if (!tile || !tile->Data)
        return false;
    const auto TW = static_cast<int32_t>(tile->Width), TH = static_cast<int32_t>(tile->Height);
    const bool dxt = IsDXTFormat(tile->Format);
    // The tile's bytes are copied as they are: into a texture whose texels
    // are laid out otherwise (block-compressed against plain, or another
    // size) they would show as garbage.
    if (dxt != IsDXTFormat(desc.Format) ||
        gl::FormatRowPitch(tile->Format, 4) != gl::FormatRowPitch(desc.Format, 4)) {
        RendererLog(QStringLiteral("TransferSurfaceData: the image's format ") + D3DFormatToStr(tile->Format) +
                    QStringLiteral(" differs from the texture's ") + D3DFormatToStr(desc.Format));
        return false;
    }
    if (dxt) {
        // Block-compressed data move in whole blocks: the texture starts at
        // the block that holds the requested source position (tiles begin
        // on block boundaries, so it is in the same tile).
        XPosSource = DXTAlignDown(XPosSource);
        YPosSource = DXTAlignDown(YPosSource);
        XPosDest = DXTAlignDown(XPosDest);
        YPosDest = DXTAlignDown(YPosDest);
        px = XPosSource + XPosDest;
        py = YPosSource + YPosDest;
    }
    // 3., 4. Image and copy size.
    const int32_t IW = MipLevel < 0 ? Source.TotalWidth() : Source.GetMipWidth(MipLevel);
    const int32_t IH = MipLevel < 0 ? Source.TotalHeight() : Source.GetMipHeight(MipLevel);
    const int32_t CW = XPosSource + W > IW ? IW - XPosSource : W;
    const int32_t CH = YPosSource + H > IH ? IH - YPosSource : H;
    // 5. Source rectangle in tile coordinates.
    gl::TRect src;
    src.Left = px - tile->XPos;
    src.Top = py - tile->YPos;
    src.Right = std::min(src.Left + CW, TW);
    src.Bottom = std::min(src.Top + CH, TH);
    src.Left = std::max(src.Left, 0);
    src.Top = std::max(src.Top, 0);
    if (dxt) {
        // A partial block at the picture's right or bottom edge is copied
        // whole: the tile holds it complete.
        src = {DXTAlignDown(src.Left), DXTAlignDown(src.Top), std::min(DXTAlignUp(src.Right), TW),
               std::min(DXTAlignUp(src.Bottom), TH)};
    }
    // 6. Destination rectangle.
    gl::TRect dst{XPosDest, YPosDest, XPosDest + src.Width(), YPosDest + src.Height()};
    if (dst.Right > W) {
        src.Right -= dst.Right - W;
        dst.Right = W;
    }
    if (dst.Bottom > H) {
        src.Bottom -= dst.Bottom - H;
        dst.Bottom = H;
    }
    dst.Left = std::max(dst.Left, 0);
    dst.Top = std::max(dst.Top, 0);
    if (dxt) {
        dst.Left = DXTAlignDown(dst.Left);
        dst.Top = DXTAlignDown(dst.Top);
    }
    // 7. The blocks.
    bool allDone = true;
    for (const TZRL_TransferBlock& b : SurfaceTransferBlocks(src, dst.Left, dst.Top, static_cast<uint32_t>(W),
                                                             static_cast<uint32_t>(H),
                                                             static_cast<uint32_t>(FTransferTexture_BlockSize.load()))) {
        const size_t rowOffset = static_cast<size_t>(dxt ? b.Source.Top / 4 : b.Source.Top) * tile->Pitch;
        const uint8_t* data = tile->Data + rowOffset + gl::FormatRowPitch(tile->Format, static_cast<uint32_t>(b.Source.Left));
        const gl::TRect target{b.DestX, b.DestY, b.DestX + b.Source.Width(), b.DestY + b.Source.Height()};
        EnterCriticalSection_DXResourceAccessSerialization(true, true);
        const HRESULT hr = device->UpdateSurface(Dest, target, data, tile->Pitch);
        LeaveCriticalSection_DXResourceAccessSerialization(true);
        LoadingObjects_BytesTransferred.fetch_add(
            gl::FormatImageSize(desc.Format, static_cast<uint32_t>(b.Source.Width()), static_cast<uint32_t>(b.Source.Height())));
        if (FAILED(hr)) {
            CheckDXResult(hr, false, false, QStringLiteral("TransferSurfaceData.UpdateSurface"));
            allDone = false;
            break;
        }
        LoadingObjects_NumTexturesUpdated.fetch_add(1);
    }
    // 8. Further tiles, from the call that started at (0, 0).
    if (XPosDest != 0 || YPosDest != 0 || !allDone)
        return allDone;
    const int32_t CR = std::min(IW, tile->XPos + TW), CB = std::min(IH, tile->YPos + TH);
    const int32_t WR = std::min(IW, XPosSource + W), WB = std::min(IH, YPosSource + H);
    // The further tiles end where the picture ends, so the margins beyond it
    // are cleared also when the picture spans several tiles: a texture taken
    // again from the resource cache would show its earlier content there.
    const bool clearRight = AllowClearing, clearBottom = AllowClearing;
    if (CR > 0 && CB > 0) {
        if (CR < WR && CB < WB)
            TransferSurfaceData_Internal(Dest, Source, XPosSource, YPosSource, MipLevel, CR - XPosSource,
                                         CB - YPosSource, false);
        if (CR < WR)
            TransferSurfaceData_Internal(Dest, Source, XPosSource, YPosSource, MipLevel, CR - XPosSource, 0, false);
        if (CB < WB)
            TransferSurfaceData_Internal(Dest, Source, XPosSource, YPosSource, MipLevel, 0, CB - YPosSource, false);
    }
    // 9. The margins the image does not reach.
    const bool rightMargin = clearRight && IW < XPosSource + W && XPosSource < IW;
    const bool bottomMargin = clearBottom && IH < YPosSource + H && YPosSource < IH;
    TZRL_Renderer_Surface target;
    target.Surface9 = Dest;
    const D3DSURFACE_DESC surfaceDesc{desc.Format,          D3DRTYPE_SURFACE,        desc.Usage,           D3DPOOL_DEFAULT,
                                      desc.MultiSampleType, desc.MultiSampleQuality, static_cast<uint32_t>(W), static_cast<uint32_t>(H)};
    // The margins of a block-compressed texture begin after the picture's
    // last (possibly partial) block, which holds picture data.
    const int32_t marginX = dxt ? DXTAlignUp(IW - XPosSource) : IW - XPosSource;
    const int32_t marginY = dxt ? DXTAlignUp(IH - YPosSource) : IH - YPosSource;
    if (rightMargin && marginX < W) {
        const gl::TRect r{marginX, 0, W, bottomMargin ? std::min(marginY, H) : H};
        ClearSurfaceRect(target, &r, &surfaceDesc);
    }
    if (bottomMargin) {
        const gl::TRect r{0, marginY, W, H};
        if (r.Width() > 0 && r.Height() > 0)
            ClearSurfaceRect(target, &r, &surfaceDesc);
    }
    return allDone;
}

bool TZRL_D3D_Renderer::TransferSurfaceData(gl::TTextureHandle DestTexture, const TZRL_TransferImageSource* SourceBM,
                                            bool TransferMipMaps, int32_t XPosSource, int32_t YPosSource,
                                            int32_t MipLevel, int32_t XPosDest, int32_t YPosDest, bool AllowClearing) {
    const auto device = RenderDevice();
    if (DestTexture.IsNil() || !SourceBM || !device)
        return false;
    gl::TTextureDesc desc;
    if (FAILED(device->GetTextureDesc(DestTexture, desc)))
        return false;
    const int32_t level = MipLevel + 1;
    const auto levels = static_cast<int32_t>(LevelCount(desc));
    if (level < 0 || level >= levels || SourceBM->HighMipIndex() < level)
        return false;
    // The level's surface holds a reference of its own, which the surface
    // transfer gives back.
    device->AddRefTexture(DestTexture);
    TZRL_Renderer_Surface surface;
    surface.Surface9 = gl::TSurfaceRef{DestTexture, static_cast<uint32_t>(level), 0};
    // A level that could not be copied fails the whole transfer, so that a
    // caller never takes a partly empty texture for a filled one.
    bool result =
        TransferSurfaceData(surface, SourceBM, XPosSource, YPosSource, MipLevel, XPosDest, YPosDest, AllowClearing);
    if (result && TransferMipMaps && XPosDest == 0 && YPosDest == 0 && level + 1 < levels)
        result = TransferSurfaceData(DestTexture, SourceBM, true, XPosSource / 2, YPosSource / 2, MipLevel + 1, 0, 0,
                                     true);
    return result;
}

void TZRL_D3D_Renderer::ClearSurfaceRect(const TZRL_Renderer_Surface& Target, const gl::TRect* Rect,
                                         const D3DSURFACE_DESC* Desc, gl::TRenderDevice* DeviceToUse) {
    std::shared_ptr<gl::TRenderDevice> own;
    gl::TRenderDevice* device = DeviceToUse;
    if (!device) {
        own = RenderDevice();
        device = own.get();
    }
    if (!device || Target.Surface9.IsNil())
        return;
    D3DSURFACE_DESC d;
    if (Desc) {
        d = *Desc;
    } else {
        gl::TTextureDesc td;
        if (FAILED(device->GetTextureDesc(Target.Surface9.Texture, td)))
            return;
        d = D3DSURFACE_DESC{td.Format,          D3DRTYPE_SURFACE, td.Usage,
                            D3DPOOL_DEFAULT,    td.MultiSampleType, td.MultiSampleQuality,
                            LevelExtent(td.Width, Target.Surface9.Level), LevelExtent(td.Height, Target.Surface9.Level)};
    }
    gl::TRect r{0, 0, static_cast<int32_t>(d.Width), static_cast<int32_t>(d.Height)};
    if (!Rect) {
        if (d.Usage & D3DUSAGE_RENDERTARGET) {
            ClearRenderTarget(Target, 0, nullptr, 1.0f, false, DeviceToUse);
            return;
        }
    } else {
        r = *Rect;
    }
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, static_cast<int32_t>(d.Width));
    r.Bottom = std::min(r.Bottom, static_cast<int32_t>(d.Height));
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    const bool dxt = IsDXTFormat(d.Format);
    if (dxt) {
        r.Left = DXTAlignDown(r.Left);
        r.Top = DXTAlignDown(r.Top);
    }
    // In place where the device can; zero blocks uploaded otherwise
    // (block-compressed formats).
    EnterCriticalSection_DXResourceAccessSerialization(true, true);
    HRESULT hr = device->ClearSurfaceRect(Target.Surface9, r);
    LeaveCriticalSection_DXResourceAccessSerialization(true);
    if (SUCCEEDED(hr)) {
        LoadingObjects_BytesTransferred.fetch_add(
            gl::FormatImageSize(d.Format, static_cast<uint32_t>(r.Width()), static_cast<uint32_t>(r.Height())));
        LoadingObjects_NumTexturesUpdated.fetch_add(1);
        return;
    }
    if (hr != D3DERR_NOTAVAILABLE)
        return;
    const auto quad = static_cast<int32_t>(std::max<uint32_t>(ClearSurfaceTransferQuaderSize, 4));
    std::vector<uint8_t> zeros(gl::FormatImageSize(d.Format, static_cast<uint32_t>(quad), static_cast<uint32_t>(quad)), 0);
    const uint32_t pitch = gl::FormatRowPitch(d.Format, static_cast<uint32_t>(quad));
    if (zeros.empty() || pitch == 0)
        return;
    for (int32_t y = r.Top; y < r.Bottom;) {
        int32_t bh = r.Bottom - y;
        if (dxt)
            bh = DXTAlignDown(bh) + 4;
        bh = std::min({bh, quad, static_cast<int32_t>(d.Height) - y});
        if (bh <= 0)
            break;
        for (int32_t x = r.Left; x < r.Right;) {
            int32_t bw = r.Right - x;
            if (dxt)
                bw = DXTAlignDown(bw) + 4;
            bw = std::min({bw, quad, static_cast<int32_t>(d.Width) - x});
            if (bw <= 0)
                break;
            EnterCriticalSection_DXResourceAccessSerialization(true, true);
            hr = device->UpdateSurface(Target.Surface9, gl::TRect{x, y, x + bw, y + bh}, zeros.data(), pitch);
            LeaveCriticalSection_DXResourceAccessSerialization(true);
            LoadingObjects_BytesTransferred.fetch_add(
                gl::FormatImageSize(d.Format, static_cast<uint32_t>(bw), static_cast<uint32_t>(bh)));
            if (FAILED(hr))
                return;
            LoadingObjects_NumTexturesUpdated.fetch_add(1);
            x += bw;
        }
        y += bh;
    }
}

void TZRL_D3D_Renderer::CopyMemoryToVRAM(void* Destination, const void* Source, uint32_t Length) {
    if (!Destination || !Source || Length == 0)
        return;
    const auto block = static_cast<uint32_t>(std::max(FTransferTexture_BlockSize.load(), 16));
    const uint32_t largest = std::min<uint32_t>(block * block, Length);
    auto* dst = static_cast<uint8_t*>(Destination);
    const auto* src = static_cast<const uint8_t*>(Source);
    const uint32_t first = std::min(block, Length);
    std::memcpy(dst, src, first);
    uint32_t done = first;
    if (Length > largest)
        FClock->Sleep(10);
    while (done < Length) {
        const uint32_t piece = std::min(largest, Length - done);
        std::memcpy(dst + done, src + done, piece);
        done += piece;
    }
}

HRESULT TZRL_D3D_Renderer::CopyVertexbufferToVRAM(gl::TBufferHandle Destination, gl::TBufferHandle Source,
                                                  uint32_t Length, bool AddToLogOnSucceeded_LoadObject) {
    const auto device = RenderDevice();
    if (!device || Destination.IsNil() || Source.IsNil())
        return E_FAIL;
    const auto block = static_cast<uint32_t>(std::max(FTransferTexture_BlockSize.load(), 16));
    const uint32_t chunk = 4 * block * block;
    HRESULT hr = D3D_OK;
    for (uint32_t offset = 0; offset < Length && SUCCEEDED(hr); offset += chunk) {
        const uint32_t size = std::min(chunk, Length - offset);
        EnterCriticalSection_DXResourceAccessSerialization(true, true);
        void* from = nullptr;
        hr = device->LockBuffer(Source, offset, size, D3DLOCK_READONLY, &from);
        if (SUCCEEDED(hr)) {
            void* to = nullptr;
            const QString text = QStringLiteral("CopyVertexbufferToVRAM->Lock(") + QString::number(offset) +
                                 QStringLiteral(")");
            hr = CheckDXResult(device->LockBuffer(Destination, offset, size, 0, &to), false, false, text,
                               AddToLogOnSucceeded_LoadObject);
            // A destination still in use by the GPU is retried, a bounded
            // number of times.
            for (int retry = 0; hr == D3DERR_WASSTILLDRAWING && retry < CopyVertexbufferBusyRetries; ++retry) {
                FClock->Sleep(100);
                hr = CheckDXResult(device->LockBuffer(Destination, offset, size, 0, &to), false, false, text,
                                   AddToLogOnSucceeded_LoadObject);
            }
            if (SUCCEEDED(hr)) {
                std::memcpy(to, from, size);
                device->UnlockBuffer(Destination);
            }
            device->UnlockBuffer(Source);
        }
        LeaveCriticalSection_DXResourceAccessSerialization(true);
    }
    RendererLog(QStringLiteral("CopyVertexbufferToVRAM->Writing data...OK"));
    return hr;
}

} // namespace marlith
