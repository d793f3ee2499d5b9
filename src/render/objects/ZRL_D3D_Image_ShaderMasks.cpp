/*
 * Builds the textures of an image object's shader masks, one slot per mask, from a picture, a
 * video or a render target. Old textures are released first, then each mask gets its format and
 * size settled and becomes either a cube map or a flat texture. Cube masks ask the layout function
 * where the six faces lie in the picture and copy them one by one. Pictures are read only between
 * entering and leaving their access area. Video textures are handed to the caller through a list.
 */
#include "render/objects/ZRL_D3D_Image_ShaderMasks.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Image_LoadSupport.h"
#include "render/objects/ZRL_D3D_Image_Sizing.h"

namespace marlith {

// Integer division tolerates a few surplus pixels: 1539 x 256 still counts as a 6:1 strip with
// edge 256. Any other shape returns with Valid unset.
TZRL_CubeMapLayout ZRL_CubeMapLayoutOf(int32_t Width, int32_t Height) {
    TZRL_CubeMapLayout l;
    if (Width <= 0 || Height <= 0)
        return l;
    if (Width / 6 == Height) {
        l.Valid = l.Strip = true;
        l.Edge = Height;
        for (int32_t f = 0; f < 6; ++f)
            l.Origins[size_t(f)] = QPoint(f * Height, 0);
        return l;
    }
    // A 4:3 cross of 1024 x 768 gives a = c = 256. The a > 0 test rejects pictures too small to
    // hold a face, where both quotients would be 0 and equal.
    const int32_t a = Width / 4, c = Height / 3;
    if (a == c && a > 0) {
        l.Valid = true;
        l.Edge = a;
        // The index is the cube face number, in the usual order +X, -X, +Y, -Y, +Z, -Z; the loader
        // uses it directly as the face to fill, so reordering would swap sides.
        l.Origins = {QPoint(2 * a, c), QPoint(0, c), QPoint(a, 0), QPoint(a, 2 * c), QPoint(a, c), QPoint(3 * a, c)};
    }
    return l;
}

// The result is false without a device, when a picture refuses access or when a cube face fails to
// copy. A wrong cube shape or a texture that can't be created leaves its slot empty without
// changing the result, and later masks are still handled.
bool TZRL_D3D_Image::LoadShaderMasks(const TZRL_D3D_ImageValues& Values,
                                     std::vector<gl::TTextureHandle>& VideoTextures) {
    TZRL_D3D_Renderer* renderer = FAssigned_Renderer;
    const std::shared_ptr<gl::TRenderDevice> device = renderer ? renderer->RenderDevice() : nullptr;
    // Leaving here touches nothing, so the textures of the previous load stay in their slots.
    if (!device)
        return false;
    const TLevelDeviceLimits limits = LevelDeviceLimits(*renderer);
    const size_t n = Values.ShaderMasks.size();
    // 1. Every mask texture of the last load goes.
    for (auto& t : FShaderMask_Texture)
        ReleaseTexture(t);
    for (auto& t : FShaderMask_Cubemap)
        ReleaseTexture(t);
    // The assigns overwrite the handles, so the releases above must come first. All four lists get
    // length n because the loop indexes them with the same j.
    FShaderMask_Texture.assign(n, gl::TTextureHandle{});
    FShaderMask_Cubemap.assign(n, gl::TTextureHandle{});
    FShaderMask_Surface_Cleared.assign(n, true);
    FShaderMask_SurfaceDesc.assign(n, D3DSURFACE_DESC{});
    const auto media = Media().MediaFacts(Values.StreamingMediaDataObject_PTR);
    const QString where = QStringLiteral("TZRL_D3D_Image.LoadObject(Address[") + QString::number(Address()) +
                          QStringLiteral("]).LoadCubamap@Shadermask[");
    // The picture's access area (with the image source's error flag); false
    // when it was refused.
    const auto enterImage = [&](TZRL_Bitmap* Image) {
        // Created on first use and kept in the object, so later pictures share it.
        if (!FTileDevice)
            FTileDevice =
                std::make_unique<TZRL_BitmapTileDevice>(uint32_t(limits.MaxTexture), uint32_t(limits.MaxTexture));
        bool sourceError = false;
        const bool entered = Image->EnterImageAccessArea(FTileDevice.get(), &sourceError);
        // An area entered with a source error is left at once; a false result therefore means that
        // the caller has nothing to leave.
        if (entered && sourceError)
            Image->LeaveImageAccessArea();
        return entered && !sourceError;
    };
    bool ok = true;
    for (size_t j = 0; j < n; ++j) {
        const TZRL_ShaderMaskData& m = Values.ShaderMasks[j];
        D3DSURFACE_DESC& desc = FShaderMask_SurfaceDesc[j];
        // The mask's own format wins, then the picture's, then A8R8G8B8.
        const D3DFORMAT format =
            m.Format != D3DFMT_UNKNOWN ? m.Format : m.Image ? m.Image->Properties().Format : D3DFMT_A8R8G8B8;
        int32_t square = m.ImageTextureSize_Square;
        PrepareTextureDesc(desc, square, m.ImageMipmapCount, 1, format, m.RenderTarget || m.VideoPlayback,
                           limits.MaxTexture);
        if (!limits.Restricted) {
            const auto take = [&](int32_t W, int32_t H) {
                desc.Width = uint32_t(std::max(1, W));
                desc.Height = uint32_t(std::max(1, H));
            };
            if (m.ImageTextureSizeX > 0 && m.ImageTextureSizeY > 0)
                take(m.ImageTextureSizeX, m.ImageTextureSizeY);
            // Without a square size, a side still below 2 makes the content decide. An explicit 1
            // x 512 on a plain 800 x 600 picture mask ends as 800 x 600.
            if (m.ImageTextureSize_Square < 2 && (desc.Width < 2 || desc.Height < 2)) {
                if (m.RenderTarget)
                    take(FTextureSizeX, FTextureSizeY);
                else if (m.VideoPlayback && Values.StreamingMediaDataObject_PTR && media.VideoWidth > 0 &&
                         media.VideoHeight > 0)
                    take(media.VideoWidth, media.VideoHeight);
                else if (m.Image)
                    take(m.Image->Width(), m.Image->Height());
            }
        }
        if (m.Cubemap && m.Image) {
            // A picture of the wrong shape leaves this mask without a cube
            // map; the masks after it are made all the same.
            const TZRL_CubeMapLayout layout = ZRL_CubeMapLayoutOf(int32_t(desc.Width), int32_t(desc.Height));
            if (!layout.Valid) {
                RendererLogMessage(where + QString::number(j) +
                                       QStringLiteral("] error: Source-Image has wrong aspect ratio (4:3 or 6:1 "
                                                      "supported)"),
                                   true);
                continue;
            }
            // desc refers to the stored description, which now holds the size of one face: 1024 x
            // 768 becomes 256 x 256.
            desc.Width = desc.Height = uint32_t(layout.Edge);
            gl::TTextureDesc cube;
            cube.Kind = gl::TTextureKind::TextureCube;
            cube.Width = cube.Height = uint32_t(layout.Edge);
            // Negative counts become 0. Only a count of exactly 1 skips generating the lower
            // levels after the faces are filled.
            cube.Levels = uint32_t(std::max(0, m.ImageMipmapCount));
            cube.Format = format;
            const HRESULT hr = device->CreateTexture(cube, FShaderMask_Cubemap[j]);
            if (FAILED(hr)) {
                RendererLog(QStringLiteral("D3DDev.CreateCubeTexture(") + QString::number(m.ImageTextureSizeX) +
                            QStringLiteral("): FAILED[0x") + QString::number(uint32_t(hr), 16).toUpper() +
                            QStringLiteral(": ") + DXErrorToStr(hr) + QStringLiteral("]"));
                FShaderMask_Cubemap[j] = {};
                continue;
            }
            if (!enterImage(m.Image)) {
                ok = false;
                RendererLogMessage(where + QString::number(j) + QStringLiteral("] error: EnterImageAccessArea failed"),
                                   true);
                continue;
            }
            // Constructed only after a successful entry, and it must outlive the face copies
            // below, which read the picture.
            const TImageAreaScope area(m.Image);
            bool filled = true;
            for (uint32_t f = 0; f < 6; ++f) {
                // The face's surface holds a reference of its own, which the
                // transfer gives back; (1, 1) skips the picture's border.
                device->AddRefTexture(FShaderMask_Cubemap[j]);
                TZRL_Renderer_Surface face;
                face.Surface9 = gl::TSurfaceRef{FShaderMask_Cubemap[j], 0, f};
                const QPoint at = layout.Origins[f];
                // With the 1024 x 768 cross, face 0 starts at (512, 256) and is read from (513,
                // 257).
                if (!renderer->TransferSurfaceData(face, m.Image, at.x() + 1, at.y() + 1, -1, 0, 0, true)) {
                    ok = filled = false;
                    RendererLogMessage(where + QString::number(j) + QStringLiteral("] error: TransferSurfaceData@face[") +
                                           QString::number(f) + QStringLiteral("] failed"),
                                       true);
                    // Ends only the face loop; filled then stops the lower levels from being
                    // generated out of an incomplete cube.
                    break;
                }
            }
            // The lower levels follow the faces.
            if (filled && cube.Levels != 1)
                device->GenerateMipSubLevels(FShaderMask_Cubemap[j]);
            continue;
        }
        if (!m.VideoPlayback && !m.RenderTarget && !m.Image)
            continue;
        if (!CreateOrReuseTexture(FShaderMask_Texture[j], desc, m.ImageMipmapCount))
            continue;
        // A picture takes precedence: a mask that also has the video or render target flag is
        // filled from it, and its texture isn't added to VideoTextures.
        if (m.Image) {
            if (!enterImage(m.Image)) {
                ok = false;
                RendererLog(QStringLiteral("TZRL_D3D_Image[") + QString::number(Address()) +
                            QStringLiteral("]: the image source of shader mask %1 refused access").arg(j));
                continue;
            }
            const TImageAreaScope area(m.Image);
            renderer->TransferSurfaceData(FShaderMask_Texture[j], m.Image, m.ImageMipmapCount > 0, 1, 1, -1, 0, 0,
                                          true);
        } else if (m.VideoPlayback) {
            VideoTextures.push_back(FShaderMask_Texture[j]);
        } else {
            // Only a render target without picture or video gets here; every other slot keeps the
            // true set at the start.
            FShaderMask_Surface_Cleared[j] = false;
        }
    }
    return ok;
}

} // namespace marlith
