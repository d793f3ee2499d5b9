// Render-target capture: the output's picture (a head's back-buffer texture
// or the back buffer of the first swap chain) into a picture in memory,
// through a copy surface kept between calls.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace marlith {

namespace capture_detail {

// Raised by CaptureCheck and caught as a std::exception in GetCurrentRenderTargetData, so it does
// not leave that method.
struct TCaptureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns a failed HRESULT into an exception that carries Text, which the handler in
// GetCurrentRenderTargetData appends to its log line. Steps with no device call of their own pass
// E_FAIL to leave by the same way.
void CaptureCheck(HRESULT Result, const QString& Text) {
    if (FAILED(CheckDXResult(Result, false, false, Text)))
        throw TCaptureError(Text.toStdString());
}

// Answers 0 for a format the capture cannot handle. LoadPicture refuses such a destination, and
// the capture uses the same answer to stop when the copy is not 32-bit. For the two YUV formats 2
// is an average: a pair of pixels shares 4 bytes.
uint32_t BytesPerPixel(D3DFORMAT Format) {
    switch (Format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_YUY2:
    case D3DFMT_UYVY:
        return 2;
    default:
        return 0;
    }
}

// Loads Rect of a 32-bit picture (Pitch bytes a row) into Dest, scaled
// without filtering (nearest texel); false for formats it cannot write.
bool LoadPicture(const std::vector<uint8_t>& Source, uint32_t SourcePitch, const gl::TRect& Rect,
                 TZRL_D3D_Renderer::TZRL_CaptureImage& Dest) {
    // Refusing an empty or inverted rectangle here matters because clipping in the caller can
    // produce one, and its negative size would turn into a huge unsigned number in the scaling
    // below. A destination of zero width or height runs no loop body, so the divisions by it are
    // not reached.
    const uint32_t bpp = BytesPerPixel(Dest.Format);
    if (bpp == 0 || Rect.Width() <= 0 || Rect.Height() <= 0)
        return false;
    const bool yuv = Dest.Format == D3DFMT_YUY2 || Dest.Format == D3DFMT_UYVY;
    for (uint32_t y = 0; y < Dest.Height; ++y) {
        // The product is taken in 64 bits so that large pictures do not overflow, and the division
        // rounds down. With Top 10, a source height of 1080 and a destination height of 720, row
        // 719 reads 10 + 1078 = 1088. As y stays below Dest.Height, the result stays below
        // Rect.Bottom.
        const uint32_t sy = static_cast<uint32_t>(Rect.Top) + static_cast<uint32_t>(
                                                                  (uint64_t(y) * uint32_t(Rect.Height())) / Dest.Height);
        uint8_t* out = Dest.Data.data() + size_t(y) * Dest.Pitch;
        for (uint32_t x = 0; x < Dest.Width; ++x) {
            const uint32_t sx = static_cast<uint32_t>(Rect.Left) +
                                static_cast<uint32_t>((uint64_t(x) * uint32_t(Rect.Width())) / Dest.Width);
            const uint8_t* in = Source.data() + size_t(sy) * SourcePitch + size_t(sx) * 4;
            // The packed YUV formats need a colour conversion, the others a plain byte copy. Both
            // read the source as bytes in the order blue, green, red, alpha.
            if (yuv) {
                // Studio-range BT.601: luma per pixel, chroma of the even pixel.
                const int b = in[0], g = in[1], r = in[2];
                const auto clampByte = [](int V) { return static_cast<uint8_t>(std::clamp(V, 0, 255)); };
                // The weights add up to 220, so white gives (220 * 255 + 128) / 256 + 16 = 219 +
                // 16 = 235 and black gives 0 + 16 = 16. The 128 inside the bracket rounds to
                // nearest.
                const uint8_t luma = clampByte((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
                // Two neighbouring pixels share one group of 4 bytes. Pixel 5 belongs to the group
                // at byte 8; its luma goes to byte 10 in YUY2 (Y U Y V) and to byte 11 in UYVY (U
                // Y V Y).
                uint8_t* pair = out + size_t(x / 2) * 4;
                const bool uyvy = Dest.Format == D3DFMT_UYVY;
                pair[uyvy ? (x % 2 ? 3 : 1) : (x % 2 ? 2 : 0)] = luma;
                if (x % 2 == 0) {
                    // The three weights cancel for grey, which leaves the neutral value 128. Pure
                    // blue gives (112 * 255 + 128) / 256 + 128 = 240. The sums can be negative,
                    // hence the signed arithmetic and the clamp before the narrowing to a byte.
                    pair[uyvy ? 0 : 1] = clampByte((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
                    pair[uyvy ? 2 : 3] = clampByte((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
                }
                continue;
            }
            // The destination formats that get here start with the same blue, green, red bytes as
            // the source, so copying the first bpp bytes is the whole conversion. R8G8B8 thereby
            // drops the fourth byte and A8R8G8B8 keeps it as alpha, while X8R8G8B8 has it
            // overwritten with 0xFF.
            std::memcpy(out + size_t(x) * bpp, in, bpp);
            if (Dest.Format == D3DFMT_X8R8G8B8)
                out[x * 4 + 3] = 0xFF;
        }
    }
    return true;
}

} // namespace capture_detail

using namespace capture_detail;

// Picks a source surface and a rectangle in it, copies that into the kept surface, reads the copy
// back and lets LoadPicture scale and convert it. A picture the caller has already set up keeps
// its own size and format; SurfaceFormat then decides just the format of the intermediate copy.
// Without a ready device or the rendering lock the answer is false with no log line, while later
// failures are logged.
bool TZRL_D3D_Renderer::GetCurrentRenderTargetData(TZRL_CaptureImage& SurfaceToUse, const QSize& DestSurfaceSize,
                                                   D3DFORMAT SurfaceFormat, bool ContentOnly, bool PreferBackbuffer,
                                                   bool ReleaseCacheSurfaces) {
    // 1.
    if (!D3D9_DeviceIfReady())
        return false;
    const auto device = RenderDevice();
    if (!device || !EnterCriticalSection_Rendering(-1))
        return false;
    // Declared outside the try block, so it also spans the handler and the release of the kept
    // surface at the end.
    TZRL_RenderingLockGuard lock(*this);
    bool result = false;
    try {
        // 2. Source.
        gl::TSurfaceRef source;
        gl::TRect sourceRect;
        bool haveRect = false, screenSource = false;
        // A negative swap chain number counts as chain 0; cast directly to size_t it would become
        // a huge index.
        const size_t chain = static_cast<size_t>(std::max(FCurrentSwapChainNr.load(), 0));
        // The head texture is used when there is exactly one and the current chain counts as 0.
        // With several heads, a higher chain number, a nil surface or PreferBackbuffer the picture
        // comes from the back buffer instead.
        if (!PreferBackbuffer && FBackbuffer_RenderTargetData.size() == 1 && chain < FBackbuffer_RenderTargetData.size() &&
            !FBackbuffer_RenderTargetData[chain].RenderTargetSurface.IsNil()) {
            source = FBackbuffer_RenderTargetData[chain].RenderTargetSurface.Surface9;
            // The last frame's samples went straight to the screen: the
            // head texture gets them as the head pass would have.
            if (FHeadPictureOnlyOnScreen && !FBackbuffer_RenderTargetMultiSampleSurface.IsNil())
                CaptureCheck(device->StretchRect(
                                 FBackbuffer_RenderTargetMultiSampleSurface.Surface9, nullptr, source,
                                 nullptr, FBackbuffer_RenderTargetMultiSampleSurface_StretchRectOption),
                             QStringLiteral("StretchRect(MultiSampleSurface)"));
            // A layout of 100, 50, 800, 600 becomes the edges 100, 50, 900, 650, the form the
            // clipping and LoadPicture work with.
            const gl::TRect& t = FHeadLayout.FBackBufferTextureTargetRect;
            // The rectangle's fields hold X, Y, W and H.
            sourceRect = gl::TRect{t.Left, t.Top, t.Left + t.Right, t.Top + t.Bottom};
            haveRect = true;
        } else {
            const auto output = OutputDevice();
            if (!output || output->SwapChains().empty())
                CaptureCheck(E_FAIL, QStringLiteral("GetBackbuffer"));
            // Chain 0 is read here whatever the current chain number is. screenSource remembers
            // this choice for the alpha correction after the read.
            source = gl::TSurfaceRef{output->SwapChains()[0].BackBuffer, 0, 0};
            screenSource = true;
            // Otherwise haveRect stays false and the whole back buffer is taken, including what
            // lies outside the rendered picture.
            if (ContentOnly || FBackbuffer_RenderTargetData.empty()) {
                // The render thread publishes the back buffer's size; its
                // own rectangle is not for other threads.
                const QSize used = BackbufferViewportSize();
                sourceRect = gl::TRect{0, 0, used.width(), used.height()};
                haveRect = true;
            }
        }
        // 3.
        gl::TTextureDesc sourceDesc;
        CaptureCheck(device->GetTextureDesc(source.Texture, sourceDesc), QStringLiteral("GetDesc"));
        const gl::TRect whole{0, 0, static_cast<int32_t>(sourceDesc.Width), static_cast<int32_t>(sourceDesc.Height)};
        if (!haveRect)
            sourceRect = whole;
        // Clips to the surface, as LoadPicture indexes the pixels without checking bounds. A
        // published size of 1920 x 1080 on a 1280 x 720 surface becomes 1280 x 720.
        sourceRect = gl::TRect{std::max(sourceRect.Left, 0), std::max(sourceRect.Top, 0),
                               std::min(sourceRect.Right, whole.Right), std::min(sourceRect.Bottom, whole.Bottom)};
        // 4.
        if (SurfaceToUse.IsNil()) {
            SurfaceToUse.Format = SurfaceFormat;
            SurfaceToUse.Width = static_cast<uint32_t>(std::max(DestSurfaceSize.width(), 0));
            SurfaceToUse.Height = static_cast<uint32_t>(std::max(DestSurfaceSize.height(), 0));
            // Rows follow each other without padding: 5 pixels of R8G8B8 take 15 bytes. A format
            // of unknown size counts as one byte a pixel here, and LoadPicture refuses it later.
            SurfaceToUse.Pitch = SurfaceToUse.Width * std::max<uint32_t>(BytesPerPixel(SurfaceFormat), 1);
            SurfaceToUse.Data.assign(size_t(SurfaceToUse.Pitch) * SurfaceToUse.Height, 0);
        }
        // 5.
        D3DFORMAT copyFormat = SurfaceFormat;
        // The copy has to be 32-bit to be read back below; LoadPicture makes the packed formats
        // from it on the CPU.
        if (copyFormat == D3DFMT_R8G8B8 || copyFormat == D3DFMT_YUY2 || copyFormat == D3DFMT_UYVY)
            copyFormat = D3DFMT_X8R8G8B8;
        // 6.
        const D3DFORMAT sf = sourceDesc.Format;
        // Decides whether the copy may change the format. An A8R8G8B8 source wanted as R8G8B8
        // takes the render-target path into an X8R8G8B8 copy. An X8R8G8B8 source with the same
        // wish takes the other path, and the copy keeps the source's format.
        const bool renderTargetPath =
            sourceDesc.MultiSampleType != D3DMULTISAMPLE_NONE || sf == D3DFMT_A8R8G8B8 || sf == D3DFMT_A2B10G10R10 ||
            sf == D3DFMT_A2R10G10B10 || sf == D3DFMT_A16B16G16R16F || sf == D3DFMT_A32B32G32R32F ||
            copyFormat == D3DFMT_A8R8G8B8 || copyFormat == D3DFMT_A2B10G10R10 || copyFormat == D3DFMT_A2R10G10B10;
        const D3DFORMAT keptFormat = renderTargetPath ? copyFormat : sf;
        const QString prefix = renderTargetPath ? QStringLiteral("[StretchRect]") : QStringLiteral("[GetRenderTargetData]");
        const D3DSURFACE_DESC& kept = CurrentRenderTargetSysMemCopySurface_Desc;
        // The surface is reused while the source's size and the wanted copy format stay the same,
        // so repeated captures do not create one each time.
        if (CurrentRenderTargetSysMemCopySurface.IsNil() || kept.Width != sourceDesc.Width ||
            kept.Height != sourceDesc.Height || kept.Format != keptFormat) {
            if (!CurrentRenderTargetSysMemCopySurface.IsNil())
                device->ReleaseTexture(CurrentRenderTargetSysMemCopySurface.Texture);
            // Cleared before the new surface is made: if CreateTexture fails, the member is nil
            // rather than a handle that was already released, and the next call starts afresh.
            CurrentRenderTargetSysMemCopySurface = {};
            gl::TTextureDesc desc;
            desc.Width = sourceDesc.Width;
            desc.Height = sourceDesc.Height;
            desc.Format = keptFormat;
            desc.Usage = renderTargetPath ? uint32_t(D3DUSAGE_RENDERTARGET) : 0u;
            gl::TTextureHandle copy;
            CaptureCheck(device->CreateTexture(desc, copy),
                  prefix + (renderTargetPath ? QStringLiteral("CreateRenderTarget(CurrentRenderTargetSysMemCopySurface)")
                                             : QStringLiteral("CurrentRenderTargetSysMemCopySurface.GetDesc("
                                                              "CurrentRenderTargetSysMemCopySurface_Desc)")));
            CurrentRenderTargetSysMemCopySurface = gl::TSurfaceRef{copy, 0, 0};
            CurrentRenderTargetSysMemCopySurface_Desc =
                D3DSURFACE_DESC{keptFormat, D3DRTYPE_SURFACE, desc.Usage, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0,
                                desc.Width, desc.Height};
        }
        // 7. / 8. The copy, then the load into the caller's picture.
        std::vector<uint8_t> pixels(size_t(sourceDesc.Width) * sourceDesc.Height * 4);
        const uint32_t pitch = sourceDesc.Width * 4;
        if (renderTargetPath) {
            // The same rectangle on both sides keeps every pixel at its place, so sourceRect is
            // valid in the copy as well.
            CaptureCheck(device->StretchRect(source, &sourceRect, CurrentRenderTargetSysMemCopySurface, &sourceRect, D3DTEXF_NONE),
                  prefix + QStringLiteral("StretchRect(CurrentRenderTargetSysMemCopySurface)"));
        } else {
            CaptureCheck(device->StretchRect(source, nullptr, CurrentRenderTargetSysMemCopySurface, nullptr, D3DTEXF_NONE),
                  prefix + QStringLiteral("GetRenderTargetData(CurrentRenderTargetSysMemCopySurface)"));
        }
        // The buffer, its pitch and LoadPicture assume 4 bytes a pixel, so this test has to come
        // before the read. Kept formats other than A8R8G8B8 and X8R8G8B8 end here.
        if (BytesPerPixel(keptFormat) != 4)
            CaptureCheck(E_FAIL, prefix + QStringLiteral("D3DXLoadSurfaceFromSurface(CurrentRenderTargetSysMemCopySurface)"));
        CaptureCheck(device->ReadSurface(CurrentRenderTargetSysMemCopySurface, whole, pixels.data(), pitch),
              prefix + QStringLiteral("D3DXLoadSurfaceFromSurface(CurrentRenderTargetSysMemCopySurface)"));
        // The head pass writes its place opaque; samples resolved straight
        // to the screen carry the scene's alpha there.
        if (screenSource && FHeadPictureOnlyOnScreen && FCurrentSwapChainNr == 0 &&
            (keptFormat == D3DFMT_A8R8G8B8 || keptFormat == D3DFMT_X8R8G8B8)) {
            // Right and Bottom are used as exclusive edges here, unlike the layout rectangle
            // above, whose fields hold a size. The loops clip to the surface because the place on
            // screen may reach beyond it, and set just the fourth byte of each pixel, the alpha.
            const gl::TRect& p = FHeadPlaceOnScreen;
            for (int32_t y = std::max(p.Top, 0); y < std::min<int32_t>(p.Bottom, int32_t(sourceDesc.Height));
                 ++y)
                for (int32_t x = std::max(p.Left, 0);
                     x < std::min<int32_t>(p.Right, int32_t(sourceDesc.Width)); ++x)
                    pixels[size_t(y) * pitch + size_t(x) * 4 + 3] = 0xFF;
        }
        // Both paths load the source rectangle: the copy holds the picture
        // only there (a desktop-sized backbuffer or a head texture larger
        // than its picture), and scaling the whole copy would shrink the
        // picture into a corner of the caller's.
        if (!LoadPicture(pixels, pitch, sourceRect, SurfaceToUse))
            CaptureCheck(E_FAIL, prefix + QStringLiteral("D3DXLoadSurfaceFromSurface(CurrentRenderTargetSysMemCopySurface)"));
        result = true;
    } catch (const std::exception& E) {
        // Catching std::exception also covers a failed allocation of the pixel buffers, not just
        // failed device calls.
        RendererLog(QStringLiteral("GetCurrentRenderTargetData.") + QString::fromUtf8(E.what()));
        result = false;
    }
    // 9.
    if (ReleaseCacheSurfaces && !CurrentRenderTargetSysMemCopySurface.IsNil()) {
        // Reached after a failed capture too, as the handler does not rethrow. Without
        // ReleaseCacheSurfaces the copy stays for the next call.
        device->ReleaseTexture(CurrentRenderTargetSysMemCopySurface.Texture);
        CurrentRenderTargetSysMemCopySurface = {};
        CurrentRenderTargetSysMemCopySurface_Desc = D3DSURFACE_DESC{};
    }
    return result;
}

} // namespace marlith
