// An image object loads a still picture on a real GL device: the picture is
// cut into tiles whose textures read back with the picture's pixels, the
// load writes one load text, and the load protocol decides between an
// update-only load and a full load, aborts on a newer update and reports
// what failed.

#include "../RenderTestSupport.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Image_Grid.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "support/PictureObjects.h"
#include "support/WallClock.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// Fixture for one object at address 7 on a real GL device. A test hands values to Image() with
// SetNext_Values, runs the load through LoadOnLoaderThread, then checks the object's fields, the
// log texts and the texels read back. The test body stays on the main thread, while loads and
// surface reads go through OnLoaderThread, which supplies a thread with a GL context.
class ImageObjectLoadGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // The cache folder sits inside Dir, so the validity check on Dir has to come first and the
        // scope has to end before Dir removes its tree.
        Cache = std::make_unique<TTextureCacheScope>(Dir.path() + QStringLiteral("/cache"));
        TZRL_RendererHostHooks hooks;
        // The hooks describe a program that is up and not closing, and they are installed before
        // the device, renderer and drawer exist, so these find them from their first call on.
        hooks.ProgramNotReady = [] { return false; };
        hooks.ShutdownInProgress = [] { return false; };
        SetRendererHostHooks(hooks);
        QString error;
        Device = gl::CreateGLRenderDevice({}, error);
        ASSERT_TRUE(Device) << error.toStdString();
        Renderer = LoaderTestRenderer(Clock, Device);
        Drawer = std::make_unique<TZRL_Object_Drawer>(Renderer.get(), 7, &ObjectStatus, &SceneStatus);
    }
    void TearDown() override {
        // The drawer goes first because it was built on the raw renderer pointer. The renderer may
        // be null here: a fatal failure in SetUp, for instance when no GL device can be created,
        // skips the test body but still runs TearDown.
        Drawer.reset();
        if (Renderer) {
            // Released resources are handed to a thread of the renderer, so its queue gets up to
            // 5000 to empty before the renderer that owns it is destroyed.
            Renderer->FD3DResoureReleaseManagerThread->WaitForAllReleased(5000);
            Renderer->FRenderer_Initialized = false;
            Renderer.reset();
        }
        // The hooks are cleared only after drawer and renderer are gone, so that whatever their
        // destruction still asks gets an answer.
        SetRendererHostHooks({});
        Cache.reset();
    }
    TZRL_D3D_Image& Image() { return *Drawer->ScreenImage(); }

    // A picture whose every pixel differs from its neighbours.
    QString Picture(int W, int H, const QString& Name) {
        QImage img(W, H, QImage::Format_ARGB32);
        for (int y = 0; y < H; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            // Red and green take the low eight bits of x and y, and blue takes bits 8 to 11 of
            // both, so positions stay unique up to 4096 x 4096. Pixel (1022, 2044) is 0x3FE,
            // 0x7FC: red 0xFE, green 0xFC, blue 0x73. A tile copied from the wrong place therefore
            // shows up even when it is off by exactly 256 pixels.
            for (int x = 0; x < W; ++x)
                line[x] = qRgba(x & 0xFF, y & 0xFF, ((x >> 8) & 0xF) | (((y >> 8) & 0xF) << 4), 255);
        }
        const QString path = Dir.path() + QLatin1Char('/') + Name;
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    static TZRL_D3D_ImageValues PictureValues(TZRL_Bitmap* Source, int32_t Square) {
        TZRL_D3D_ImageValues v = test::StillPictureValues(Source, Square, 1);
        return v;
    }
    // Runs Work on a thread with its own GL context, as the object loader
    // thread does.
    void OnLoaderThread(const std::function<void()>& Work) { RunOnLoaderThread(Device, Work); }
    // The result is written through a reference from the other thread, so this relies on
    // OnLoaderThread returning only after the work has ended. False means that LoadObject reported
    // a failed or aborted load.
    bool LoadOnLoaderThread() {
        bool result = false;
        OnLoaderThread([&] { result = Image().LoadObject(); });
        return result;
    }
    // Changes one limit and keeps the rest: the current description is copied, or a default one is
    // taken if none is set, and the changed copy is stored back. The limit stays until it is set
    // again, so a test that lowers it has to restore it.
    void SetMaxPrimitiveCount(uint32_t Count) {
        TZRL_DeviceCaps caps = Renderer->FUsed_Adapter_3DDevice_Description.value_or(TZRL_DeviceCaps{});
        caps.MaxPrimitiveCount = Count;
        Renderer->FUsed_Adapter_3DDevice_Description = caps;
    }

    // The order of the members matters, as they are destroyed from last to first. The drawer holds
    // pointers to both status records and to the renderer, the renderer was made from the clock
    // and the device, and the cache lies in Dir, so each is declared before what uses it.
    QTemporaryDir Dir;
    std::unique_ptr<TTextureCacheScope> Cache;
    TWallClock Clock;
    std::shared_ptr<gl::TRenderDevice> Device;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    TQuovanta_CompleteObjectDeviceStatus ObjectStatus;
    TQuovanta_CompleteSceneDeviceStatus SceneStatus;
    std::unique_ptr<TZRL_Object_Drawer> Drawer;
};

} // namespace

TEST_F(ImageObjectLoadGL, ALargePictureReadsBackFromItsTwelveTiles) {
    // The source is declared before the load and lives through the whole test, because the values
    // carry only a pointer to it. The same holds for the statistics record below.
    TZRL_Bitmap source;
    ASSERT_TRUE(test::ReadPictureBitmap(Picture(4000, 3000, QStringLiteral("large.png")), source));
    ASSERT_EQ(source.TotalWidth(), 4002); // the prepared form carries a one-pixel border
    ASSERT_EQ(source.TotalHeight(), 3002);
    TLoadObjectStatistics statistics;
    TZRL_D3D_ImageValues values = PictureValues(&source, 1024);
    values.Statistics_Pointer = &statistics;
    Image().SetNext_Values(values);
    ASSERT_TRUE(Image().Has_AssignedData());

    TLogCapture log;
    ASSERT_TRUE(LoadOnLoaderThread());
    TZRL_D3D_Image& image = Image();
    EXPECT_TRUE(image.ObjectLoaded());
    EXPECT_EQ(image.FWidth, 4000);
    EXPECT_EQ(image.FHeight, 3000);
    // Each tile gives one texel on each side to the border, so 1024 leaves 1022 for the picture.
    // 4000 / 1022 is 3.9 and 3000 / 1022 is 2.9, which round up to 4 x 3 tiles.
    EXPECT_EQ(image.FTextureUsedSizeX, 1022);
    EXPECT_EQ(image.FNumTexturesX, 4);
    EXPECT_EQ(image.FNumTexturesY, 3);
    ASSERT_EQ(image.FTextureCount, 12);
    ASSERT_EQ(image.FTextures[0].size(), 12u);
    // Each of the 12 tiles is one quad of two triangles, which makes 24.
    EXPECT_EQ(image.FTriangleListCount, 24);
    EXPECT_EQ(image.FObjectTriangleList.size(), 24u);
    // The buffers drawing fills: one vertex more than the list holds.
    EXPECT_EQ(image.FHWVertexBufferToDrawDataSize, 73u * 48u);
    // 24 triangles of three vertices make 72. The buffer size checked above is (72 + 1) vertices
    // of 48 bytes, 3504 in all.
    EXPECT_EQ(image.FHWVertexBufferNumVertices, 72u);
    EXPECT_FALSE(image.FTransformedVertexBufferVBuff.IsNil());
    EXPECT_FALSE(image.FHWVertexBufferToDrawVBuff_Static.IsNil());
    EXPECT_TRUE(statistics.Updated);

    // Tile (tx, ty) holds the prepared picture from (tx, ty) x 1022 on: one
    // border texel before the tile's first pixel (the source's own border or
    // the previous tile's last pixel), its 1022 pixels and one after them;
    // what lies beyond the picture is cleared.
    ASSERT_TRUE(source.EnterImageAccessArea(nullptr));
    // One buffer serves all tiles, as each read fills it completely. The source stays entered
    // while its pixels are compared; a fatal assertion inside the lambda leaves only the lambda,
    // so the matching leave call after it is still reached.
    std::vector<uint32_t> texels(1024 * 1024);
    int mismatches = 0;
    OnLoaderThread([&] {
        for (int ty = 0; ty < 3; ++ty)
            for (int tx = 0; tx < 4; ++tx) {
                // Tiles are stored row by row, so tile (3, 2) is at index 2 * 4 + 3 = 11.
                const gl::TTextureHandle texture = image.FTextures[0][size_t(ty * 4 + tx)];
                gl::TTextureDesc desc;
                ASSERT_EQ(Device->GetTextureDesc(texture, desc), D3D_OK);
                ASSERT_EQ(desc.Width, 1024u);
                ASSERT_EQ(Device->ReadSurface(gl::TSurfaceRef{texture, 0, 0}, gl::TRect{0, 0, 1024, 1024},
                                              texels.data(), 1024 * 4),
                          D3D_OK);
                for (int y = 0; y < 1024; ++y)
                    for (int x = 0; x < 1024; ++x) {
                        // Neighbouring tiles overlap by two texels because the step is 1022 and
                        // the width 1024: texel 1022 of tile 0 and texel 0 of tile 1 both come
                        // from column 1022 of the prepared form.
                        const int sx = tx * 1022 + x, sy = ty * 1022 + y;
                        // The last tile is only partly filled. In tile (3, 2) the columns start at
                        // 3066, so texels from x = 936 on lie past 4002, and the rows start at
                        // 2044, so texels from y = 958 on lie past 3002. Those have to be zero.
                        const uint32_t expected = sx < 4002 && sy < 3002 ? source.ImagePixelColorAt(sx, sy) : 0u;
                        const uint32_t got = texels[size_t(y) * 1024 + size_t(x)];
                        // The count goes up only for a mismatch, and only the first five are
                        // printed, so a badly wrong tile doesn't flood the output with a million
                        // lines; the total is checked after the loop.
                        if (got != expected && ++mismatches <= 5)
                            ADD_FAILURE() << "tile " << tx << "," << ty << " texel " << x << "," << y << ": "
                                          << std::hex << got << " != " << expected;
                    }
            }
    });
    source.LeaveImageAccessArea();
    EXPECT_EQ(mismatches, 0);

    // The full load is expected to write a single text that holds all its stages, so the later
    // checks look for parts of that one string. It names the picture size without the border and
    // the texture size with it.
    const QStringList loads = log.Texts().filter(QStringLiteral("Loading OK "));
    ASSERT_EQ(loads.size(), 1) << log.Texts().join(QLatin1Char('\n')).toStdString();
    const QString text = loads.first();
    EXPECT_TRUE(text.contains(QStringLiteral(": Loading Dev[7]@Position: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n Stage 0: Image[4000x3000] @Texture[1024x1024]) large.png")));
    EXPECT_TRUE(text.contains(QStringLiteral("ms  (Textures: 12  Triangles: 24)")));
}

TEST_F(ImageObjectLoadGL, ASquareNoLargerThanItsBorderLoadsAtTheNextSizeThatHoldsPicture) {
    // 10 x 6 at a square of 2 (the border's own size): tiles of 4 texels
    // holding 2 pixels each.
    TZRL_Bitmap source;
    ASSERT_TRUE(test::ReadPictureBitmap(Picture(10, 6, QStringLiteral("tiny.png")), source));
    Image().SetNext_Values(PictureValues(&source, 2));
    ASSERT_TRUE(LoadOnLoaderThread());
    TZRL_D3D_Image& image = Image();
    EXPECT_TRUE(image.ObjectLoaded());
    // With one border texel on each side, a square of 2 has no room for a pixel and the next size,
    // 4, has room for 2. 10 / 2 and 6 / 2 then give 5 x 3 tiles, 15 in all.
    EXPECT_EQ(image.FTextureSizeX, 4);
    EXPECT_EQ(image.FTextureUsedSizeX, 2);
    EXPECT_EQ(image.FNumTexturesX, 5);
    EXPECT_EQ(image.FNumTexturesY, 3);
    EXPECT_EQ(image.FTextureCount, 15);
}

// Checks block-compressed tiles in two ways: first through whole object loads at two square sizes,
// then by a direct transfer into a texture that already holds other data. The compressed source is
// prepared once and shared by both.
TEST_F(ImageObjectLoadGL, ABlockCompressedPictureReadsBackWholeAtItsEdges) {
    // 1024 x 768, 1026 x 770 with the border: the last block row and column
    // of the prepared form are partial. A smooth bright picture, so that
    // every block decodes close to it and a lost or empty block does not.
    QImage img(1024, 768, QImage::Format_ARGB32);
    // Red runs from 120 to 247 and green from 120 to 215, changing by at most one between
    // neighbours, so four by four texels fit a block's few colours closely. The zero block that a
    // lost one would leave decodes to black, far outside the tolerance used below.
    for (int y = 0; y < 768; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < 1024; ++x)
            line[x] = qRgba(120 + x / 8, 120 + y / 8, 200, 255);
    }
    const QString path = Dir.path() + QStringLiteral("/dxt.png");
    ASSERT_TRUE(img.save(path, "PNG"));
    TZRL_BitmapProperties props;
    props.RGBFileName = path;
    props.Format = D3DFMT_DXT1;
    props.MirrorBordersRGB = true;
    TZRL_Bitmap source;
    source.AssignImage(props);
    ASSERT_TRUE(source.Ready());
    ASSERT_EQ(source.TotalWidth(), 1026);
    ASSERT_EQ(source.TotalHeight(), 770);

    struct TCase {
        const char* Name;
        int32_t Square;
        int32_t TilesX, TilesY;
    };
    // A square of 2048 leaves 2040 pixels, which hold the whole picture. A square of 512 leaves
    // 504, and 1024 / 504 = 2.03 and 768 / 504 = 1.5 round up to 3 x 2 tiles.
    for (const TCase& c : {TCase{"one texture", 2048, 1, 1}, TCase{"tiles of 504", 512, 3, 2}}) {
        SCOPED_TRACE(c.Name);
        TZRL_D3D_ImageValues values = PictureValues(&source, c.Square);
        values.TextureFormat[0] = D3DFMT_DXT1;
        Image().SetNext_Values(values);
        // The object is used for both cases, so the second load must not be answered from what the
        // first one left in place.
        Image().FForceFullReload = true;
        ASSERT_TRUE(LoadOnLoaderThread());
        TZRL_D3D_Image& image = Image();
        ASSERT_EQ(image.FNumTexturesX, c.TilesX);
        ASSERT_EQ(image.FNumTexturesY, c.TilesY);
        const int32_t used = image.FTextureUsedSizeX, size = c.Square;
        // Compressed tiles give up 8 texels rather than 2, the width of two blocks, so the used
        // size stays a multiple of 4 and the tiles advance by whole blocks.
        EXPECT_EQ(used, size - 8);
        // A tile holds whole blocks from the block holding the texel half its
        // border before its first pixel (or from the prepared form's first
        // block): texel (x, y) of tile (tx, ty) is that start plus (x, y) in
        // the prepared form, whose picture starts at (1, 1).
        const uint32_t pitch = uint32_t(size / 4) * 8;
        // A DXT1 block packs 4 x 4 texels into 8 bytes, so a square of 512 has 128 block rows of
        // 1024 bytes each. The pitch counts bytes per block row, not per texel row.
        std::vector<uint8_t> blocks(size_t(pitch) * size_t(size / 4));
        int mismatches = 0, margins = 0;
        OnLoaderThread([&] {
            for (int ty = 0; ty < c.TilesY; ++ty)
                for (int tx = 0; tx < c.TilesX; ++tx) {
                    const gl::TTextureHandle texture = image.FTextures[0][size_t(ty * c.TilesX + tx)];
                    ASSERT_EQ(Device->ReadSurface(gl::TSurfaceRef{texture, 0, 0}, gl::TRect{0, 0, size, size},
                                                  blocks.data(), pitch),
                              D3D_OK);
                    QImage texels;
                    ASSERT_TRUE(ZRL_DecodeSurfaceToARGB32(blocks.data(), pitch, size / 4, D3DFMT_DXT1, size, size,
                                                          texels));
                    for (int y = 0; y < size; ++y)
                        for (int x = 0; x < size; ++x) {
                            const int sx = TileSourceStart(tx * used, 1, 8, true) + x;
                            const int sy = TileSourceStart(ty * used, 1, 8, true) + y;
                            const QRgb got = texels.pixel(x, y);
                            // Blocks are whole even where the picture isn't: 1026 texels need 257
                            // blocks, which reach to 1028, and 770 need 193, which reach to 772.
                            // Only texels past those limits can be expected to be empty.
                            if (sx >= 1028 || sy >= 772) {
                                // Beyond the last block: cleared.
                                const uint8_t* b = blocks.data() + size_t(y / 4) * pitch + size_t(x / 4) * 8;
                                // The raw bytes are tested instead of the decoded colour, since a
                                // block with stale data could still decode to black.
                                if (std::any_of(b, b + 8, [](uint8_t v) { return v != 0; }) && ++margins <= 5)
                                    ADD_FAILURE() << "tile " << tx << "," << ty << " margin texel " << x << "," << y;
                                continue;
                            }
                            // Inside the last blocks lie the border and the filler of partial
                            // blocks, which have no counterpart in img. Only positions 1 to 1024
                            // and 1 to 768 are picture pixels, shifted by the one-pixel border.
                            if (sx < 1 || sy < 1 || sx > 1024 || sy > 768)
                                continue;
                            const QRgb want = img.pixel(sx - 1, sy - 1);
                            // DXT1 keeps its end colours in 5, 6 and 5 bits and interpolates
                            // between them, so an exact match can't be asked for. A difference of
                            // up to 12 per channel passes.
                            if ((std::abs(qRed(got) - qRed(want)) > 12 || std::abs(qGreen(got) - qGreen(want)) > 12 ||
                                 std::abs(qBlue(got) - qBlue(want)) > 12) &&
                                ++mismatches <= 5)
                                ADD_FAILURE() << "tile " << tx << "," << ty << " texel " << x << "," << y << ": "
                                              << std::hex << got << " != " << want;
                        }
                }
        });
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(margins, 0);
    }
    // Empties the object before the next part works on the renderer directly. The result isn't
    // checked, as the load has no picture to bring in.
    Image().SetNext_Values(Image_Nil_Values);
    Image().FForceFullReload = true;
    LoadOnLoaderThread();

    // A texture that held something else before (as one taken again from
    // the resource cache does) gets the picture's blocks up to its partial
    // edge blocks and zero blocks beyond, although the picture spans two
    // tiles of the image source.
    TZRL_BitmapTileDevice tiles(1024, 1024);
    ASSERT_TRUE(source.EnterImageAccessArea(&tiles));
    OnLoaderThread([&] {
        gl::TTextureDesc td;
        td.Width = td.Height = 2048;
        td.Format = D3DFMT_DXT1;
        gl::TTextureHandle texture;
        ASSERT_EQ(Device->CreateTexture(td, texture), D3D_OK);
        const uint32_t pitch = 512 * 8;
        // The filler is nonzero in every byte, so a block that the transfer leaves untouched can
        // be told from a cleared one. The same buffer later takes the blocks read back.
        std::vector<uint8_t> blocks(size_t(pitch) * 512, 0xA5);
        ASSERT_EQ(Device->UpdateSurface(gl::TSurfaceRef{texture}, gl::TRect{0, 0, 2048, 2048}, blocks.data(), pitch),
                  D3D_OK);
        EXPECT_TRUE(Renderer->TransferSurfaceData(texture, &source, false, 0, 0, -1, 0, 0, true));
        ASSERT_EQ(Device->ReadSurface(gl::TSurfaceRef{texture}, gl::TRect{0, 0, 2048, 2048}, blocks.data(), pitch),
                  D3D_OK);
        QImage texels;
        ASSERT_TRUE(ZRL_DecodeSurfaceToARGB32(blocks.data(), pitch, 512, D3DFMT_DXT1, 2048, 2048, texels));
        // The first four points are the picture's corners, moved by the border. Column 1024 lies
        // in block 256 and row 768 in block 192, the partial last ones, so these points show
        // whether the edge blocks arrived.
        for (const auto& [x, y] : {std::pair{1, 1}, std::pair{1024, 1}, std::pair{1, 768}, std::pair{1024, 768},
                                   std::pair{1023, 700}}) {
            const QRgb got = texels.pixel(x, y), want = img.pixel(x - 1, y - 1);
            EXPECT_LE(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)), 24)
                << x << "," << y << ": " << std::hex << got << " != " << want;
        }
        int stale = 0;
        for (int by = 0; by < 512; ++by)
            for (int bx = 0; bx < 512; ++bx) {
                // The first 257 x 193 blocks belong to the picture and its border; every block
                // outside them was filled with the old pattern and now has to be zero.
                if (bx < 257 && by < 193)
                    continue;
                const uint8_t* b = blocks.data() + size_t(by) * pitch + size_t(bx) * 8;
                stale += std::any_of(b, b + 8, [](uint8_t v) { return v != 0; }) ? 1 : 0;
            }
        EXPECT_EQ(stale, 0);
        Device->ReleaseTexture(texture);
    });
    source.LeaveImageAccessArea();
    // Counts the loads' own entries as well as the one made here: a way out of a load that forgot
    // to leave the source would show up as a remaining thread.
    EXPECT_EQ(source.ThreadsInside(), 0);
}

// Loads a render target four times under different device settings, then checks that a size taken
// from the viewport follows it and that a failed load leaves no companion surface behind.
TEST_F(ImageObjectLoadGL, ARenderTargetLevelGetsItsCompanionsAndFollowsTheViewport) {
    Renderer->SetBackbufferViewport(gl::TViewport{0, 0, 640, 360, 0.0f, 1.0f});
    Renderer->FUsed_MultisamplingType = D3DMULTISAMPLE_4_SAMPLES;
    // The device has no D15S1 depth buffer: the first supported one is used.
    Renderer->FSupportedZBufferFormats = {D3DFMT_D15S1, D3DFMT_D24S8};
    auto targetValues = [](int32_t W, int32_t H, bool Backbuffer) {
        TZRL_D3D_ImageValues v = Image_Nil_Values;
        v.LayoutType = qvltImage;
        v.RenderTarget[0] = true;
        v.ImageRendertargetNonSquare_Width = W;
        v.ImageRendertargetNonSquare_Height = H;
        v.ImageRenderTarget_BackbufferSize = Backbuffer;
        // No case expects 300, so a load that took its size from the square instead of the width,
        // height or viewport would be noticed in the cases that want those sizes.
        v.ImageTextureSize_Square[0] = 300;
        v.ImageMipmapCount[0] = 1;
        v.NumSubQuadersPerTextureX = v.NumSubQuadersPerTextureY = 2;
        v.RenderTarget_MotionBlurTextureFormat[0] = D3DFMT_A16B16G16R16F;
        v.RenderTarget_DepthBufferFormat[0] = D3DFMT_D15S1;
        return v;
    };
    TZRL_D3D_Image& image = Image();
    // Uses EXPECT because a fatal assertion can't be used in a lambda that returns a value; on
    // failure the caller gets an unfilled description, and its own checks fail too.
    auto desc = [&](const gl::TSurfaceRef& S) {
        gl::TTextureDesc d;
        EXPECT_EQ(Device->GetTextureDesc(S.Texture, d), D3D_OK);
        return d;
    };

    struct TCase {
        const char* Name;
        int32_t W, H;
        bool Backbuffer, Pow2Device, Multisampled;
        uint32_t WantW, WantH;
    };
    // The second case keeps 320 x 200 in its values and still wants 640 x 360, which shows that
    // the backbuffer flag wins over the given size.
    for (const TCase& c : {TCase{"own size", 320, 200, false, false, true, 320, 200},
                           TCase{"backbuffer size", 320, 200, true, false, true, 640, 360},
                           TCase{"power-of-two device", 320, 200, false, true, true, 256, 256},
                           TCase{"without multisampling", 320, 200, false, false, false, 320, 200}}) {
        SCOPED_TRACE(c.Name);
        Renderer->FUsed_MultisamplingType = c.Multisampled ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE;
        TZRL_DeviceCaps caps = Renderer->FUsed_Adapter_3DDevice_Description.value_or(TZRL_DeviceCaps{});
        caps.TexturePow2 = c.Pow2Device;
        Renderer->FUsed_Adapter_3DDevice_Description = caps;
        image.SetNext_Values(targetValues(c.W, c.H, c.Backbuffer));
        // The first and last cases have identical values and differ only in the renderer's
        // multisampling. Without the forced reload, the last could pass as an update-only load.
        image.FForceFullReload = true;
        TLogCapture log;
        ASSERT_TRUE(LoadOnLoaderThread()) << log.Texts().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(image.FTextures[0].size(), 1u);
        // One texture cut into 2 x 2 sub-quads of two triangles each makes 8.
        EXPECT_EQ(image.FTriangleListCount, 8);
        const gl::TTextureDesc target = desc(gl::TSurfaceRef{image.FTextures[0][0]});
        EXPECT_EQ(target.Width, c.WantW);
        EXPECT_EQ(target.Height, c.WantH);
        EXPECT_TRUE(target.Usage & D3DUSAGE_RENDERTARGET);
        // The target surface is the object's own texture and not a copy, so what is drawn into it
        // can be sampled from that texture directly.
        EXPECT_EQ(image.FRendertargetSurface[0][0].Texture, image.FTextures[0][0]);
        const D3DMULTISAMPLE_TYPE samples = c.Multisampled ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE;
        if (c.Multisampled) {
            ASSERT_FALSE(image.FRendertargetSurfaceMultiSampled[0][0].IsNil());
            const gl::TTextureDesc ms = desc(image.FRendertargetSurfaceMultiSampled[0][0]);
            EXPECT_EQ(ms.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
            EXPECT_EQ(ms.Width, c.WantW);
        } else {
            EXPECT_TRUE(image.FRendertargetSurfaceMultiSampled[0][0].IsNil());
        }
        ASSERT_FALSE(image.FRendertargetMotionBlurSurface[0][0].IsNil());
        EXPECT_EQ(desc(image.FRendertargetMotionBlurSurface[0][0]).Format, D3DFMT_A16B16G16R16F);
        ASSERT_FALSE(image.FRendertargetDepthBufferSurface[0][0].IsNil());
        const gl::TTextureDesc depth = desc(image.FRendertargetDepthBufferSurface[0][0]);
        EXPECT_EQ(depth.Format, D3DFMT_D24S8);
        // The depth buffer has to match the sample type of the surface it is used with, so it
        // follows the multisampled companion when there is one and is plain otherwise.
        EXPECT_EQ(depth.MultiSampleType, samples);
        EXPECT_EQ(log.Texts().filter(QStringLiteral("Object: RendertargetDepthbuffer[0] format changed from D15S1 to D24S8")).size(), 1);
        EXPECT_EQ(log.Texts().filter(QStringLiteral("\n Stage 0:  Rendertarget[%1x%2]").arg(c.WantW).arg(c.WantH)).size(), 1)
            << log.Texts().join(QLatin1Char('\n')).toStdString();
        // Drawn into directly, a target taken from the resource cache starts
        // cleared, not with what an earlier owner drew (a multisampled one
        // is drawn into its companion, which starts cleared).
        if (c.Multisampled)
            continue;
        // Filled with a nonzero value first, so that a read that wrote nothing can't pass as a
        // cleared target.
        std::vector<uint32_t> texels(size_t(c.WantW) * c.WantH, 0xFFu);
        OnLoaderThread([&] {
            ASSERT_EQ(Device->ReadSurface(gl::TSurfaceRef{image.FTextures[0][0]},
                                          gl::TRect{0, 0, int32_t(c.WantW), int32_t(c.WantH)}, texels.data(), c.WantW * 4),
                      D3D_OK);
        });
        EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](uint32_t v) { return v == 0; }))
            << std::hex << texels[0];
    }
    Renderer->FUsed_Adapter_3DDevice_Description.reset();

    // Sized from the backbuffer: a new viewport size asks for a new load,
    // and the load follows it.
    image.SetNext_Values(targetValues(0, 0, true));
    image.FForceFullReload = true;
    ASSERT_TRUE(LoadOnLoaderThread());
    EXPECT_FALSE(image.NeedsToLoadObject_BecauseViewportSizeChanged());
    Renderer->SetBackbufferViewport(gl::TViewport{0, 0, 800, 450, 0.0f, 1.0f});
    // The size at load time is compared with the current viewport: right after the load both are
    // 640 x 360 and nothing is due, and at 800 x 450 the general question must answer yes as well.
    EXPECT_TRUE(image.NeedsToLoadObject_BecauseViewportSizeChanged());
    EXPECT_TRUE(image.NeedsToLoadObject());
    ASSERT_TRUE(LoadOnLoaderThread());
    EXPECT_EQ(desc(gl::TSurfaceRef{image.FTextures[0][0]}).Width, 800u);
    EXPECT_FALSE(image.NeedsToLoadObject_BecauseViewportSizeChanged());

    // A target without size fails the load; the unload gives every
    // companion back.
    {
        TLogCapture log;
        // Neither a size nor the backbuffer flag is given here. The square of 300 is still set,
        // and the expected failure shows that it doesn't stand in for the missing size.
        image.SetNext_Values(targetValues(0, 0, false));
        EXPECT_FALSE(LoadOnLoaderThread());
        EXPECT_EQ(log.Texts().filter(QStringLiteral("the render target has no size")).size(), 1);
    }
    EXPECT_TRUE(image.FRendertargetSurface[0][0].IsNil());
    EXPECT_TRUE(image.FRendertargetSurfaceMultiSampled[0][0].IsNil());
    EXPECT_TRUE(image.FRendertargetMotionBlurSurface[0][0].IsNil());
    EXPECT_TRUE(image.FRendertargetMotionBlurTexture[0][0].IsNil());
    EXPECT_TRUE(image.FRendertargetDepthBufferSurface[0][0].IsNil());
}

// Stage 0 is the picture, stage 1 a mask with a picture of its own and stage 2 a mask that is a
// render target. The later loads change only stage 2, first taking its source away and then asking
// for a target of no size.
TEST_F(ImageObjectLoadGL, MaskLevelsTakeTheirPictureOrBecomeRenderTargets) {
    TZRL_Bitmap base;
    ASSERT_TRUE(test::ReadPictureBitmap(Picture(64, 48, QStringLiteral("base.png")), base));
    TZRL_Bitmap mask;
    ASSERT_TRUE(test::ReadPictureBitmap(Picture(40, 24, QStringLiteral("mask.png")), mask));
    Renderer->FUsed_MultisamplingType = D3DMULTISAMPLE_NONE;

    TZRL_D3D_ImageValues values = PictureValues(&base, 64);
    values.Image[1] = &mask;
    values.ImageTextureSize_Square[1] = values.ImageTextureSize_Square[2] = 0; // sizes of their own
    values.ImageMipmapCount[1] = 1;
    values.RenderTarget[2] = true;
    values.ImageTextureSizeX[2] = 40;
    values.ImageTextureSizeY[2] = 30;
    values.ImageMipmapCount[2] = 1;
    values.RenderTarget_DepthBufferFormat[2] = D3DFMT_D24S8;
    TZRL_D3D_Image& image = Image();
    image.SetNext_Values(values);
    TLogCapture log;
    ASSERT_TRUE(LoadOnLoaderThread()) << log.Texts().join(QLatin1Char('\n')).toStdString();
    const QStringList loads = log.Texts().filter(QStringLiteral("Loading OK "));
    ASSERT_EQ(loads.size(), 1);
    EXPECT_TRUE(loads.first().contains(QStringLiteral("\n Stage 1: Image[40x24] @Texture[40x24]) mask.png")))
        << loads.first().toStdString();
    EXPECT_TRUE(loads.first().contains(QStringLiteral("\n Stage 2:  Rendertarget[40x30]")));

    // Mask 1 holds the picture without its border.
    ASSERT_FALSE(image.FMaskTexture[0][0].IsNil());
    // The mask is entered by the test itself, since its prepared pixels are read below; the loads
    // before this have done with it.
    ASSERT_TRUE(mask.EnterImageAccessArea(nullptr));
    std::vector<uint32_t> texels(40 * 24);
    OnLoaderThread([&] {
        ASSERT_EQ(Device->ReadSurface(gl::TSurfaceRef{image.FMaskTexture[0][0]}, gl::TRect{0, 0, 40, 24},
                                      texels.data(), 40 * 4),
                  D3D_OK);
    });
    int mismatches = 0;
    // Unlike the tiles of stage 0, a mask texture has no border, so texel (0, 0) is compared with
    // prepared pixel (1, 1).
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            mismatches += texels[size_t(y) * 40 + size_t(x)] != mask.ImagePixelColorAt(x + 1, y + 1) ? 1 : 0;
    mask.LeaveImageAccessArea();
    EXPECT_EQ(mismatches, 0);
    // Mask 2 is a render target of its own size with its depth buffer.
    ASSERT_FALSE(image.FMaskTexture[0][1].IsNil());
    // The two arrays count differently: FMaskTexture starts at stage 1, so index 1 is stage 2,
    // while FRendertargetSurface is indexed by the stage itself.
    EXPECT_EQ(image.FRendertargetSurface[0][2].Texture, image.FMaskTexture[0][1]);
    EXPECT_FALSE(image.FRendertargetDepthBufferSurface[0][2].IsNil());
    EXPECT_TRUE(image.FRendertargetSurface[0][1].IsNil());

    // A mask without source gives its texture back; a render-target mask
    // without size fails the load.
    values.RenderTarget[2] = false;
    image.SetNext_Values(values);
    ASSERT_TRUE(LoadOnLoaderThread());
    EXPECT_TRUE(image.FMaskTexture[0][1].IsNil());
    EXPECT_TRUE(image.FRendertargetSurface[0][2].IsNil());
    values.RenderTarget[2] = true;
    values.ImageTextureSizeX[2] = values.ImageTextureSizeY[2] = 0;
    image.SetNext_Values(values);
    {
        TLogCapture failed;
        EXPECT_FALSE(LoadOnLoaderThread());
        EXPECT_EQ(failed.Texts().filter(QStringLiteral("the render target of stage 2 has no size")).size(), 1)
            << failed.Texts().join(QLatin1Char('\n')).toStdString();
    }
    // The last load failed, and even so neither source may still count a thread inside.
    EXPECT_EQ(base.ThreadsInside(), 0);
    EXPECT_EQ(mask.ThreadsInside(), 0);
}

// Runs a chain of loads on one object, each block starting from the state the one before it left.
// Blocks that change a device limit or a hook put it back before the next begins, so their order
// and their clean-up both matter.
TEST_F(ImageObjectLoadGL, LoadProtocol) {
    TZRL_Bitmap source;
    ASSERT_TRUE(test::ReadPictureBitmap(Picture(64, 48, QStringLiteral("small.png")), source));
    TZRL_D3D_Image& image = Image();
    // Counts texts that begin with a time and then the head of a load of object 7. Failure texts
    // begin with their own words instead and aren't counted, so zero means that no full load was
    // reported.
    auto headLines = [](const TLogCapture& Log) {
        return Log.Texts().filter(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: Loading Dev\\[7\\]@"))).size();
    };

    // A full load, then the same values again: update-only, nothing logged.
    image.SetNext_Values(PictureValues(&source, 32));
    ASSERT_TRUE(LoadOnLoaderThread());
    {
        TLogCapture log;
        // The values are built anew but are equal in content, so this shows that the update-only
        // choice doesn't depend on being handed the same record.
        image.SetNext_Values(PictureValues(&source, 32));
        ASSERT_TRUE(LoadOnLoaderThread());
        EXPECT_TRUE(image.ObjectLoaded());
        EXPECT_EQ(headLines(log), 0) << log.Texts().join(QLatin1Char('\n')).toStdString();
    }
    // Forced full reload of the same values.
    {
        TLogCapture log;
        image.FForceFullReload = true;
        ASSERT_TRUE(LoadOnLoaderThread());
        EXPECT_EQ(headLines(log), 1);
    }
    // A newer update arriving mid-load aborts it.
    {
        TLogCapture log;
        image.FForceFullReload = true;
        // The hook serves as a point in the middle of a load: when the renderer calls it, it gives
        // the object a new forced ID, just as an update arriving from elsewhere would. It then
        // returns a default state. It captures the image by reference, so it is removed once the
        // load is over.
        Renderer->FrameMediaStateHook = [&] {
            image.FForcedObjectID = NewObjectID();
            return TZRL_D3D_Renderer::TZRL_FrameMediaState{};
        };
        EXPECT_FALSE(LoadOnLoaderThread());
        Renderer->FrameMediaStateHook = nullptr;
        // The object was loaded before this block, so an aborted reload also takes the loaded
        // state away.
        EXPECT_FALSE(image.ObjectLoaded());
        EXPECT_EQ(log.Texts().filter(QRegularExpression(QStringLiteral("^Loading FAILED \\(aborted\\) .*Loading Dev\\[7\\]"))).size(), 1)
            << log.Texts().join(QLatin1Char('\n')).toStdString();
    }
    // A device limit of no primitives fails the load at once.
    {
        TLogCapture log;
        SetMaxPrimitiveCount(0);
        image.SetNext_Values(PictureValues(&source, 32));
        EXPECT_FALSE(LoadOnLoaderThread());
        EXPECT_EQ(log.Texts().filter(QStringLiteral("Loading FAILED (aborted) ")).size(), 1);
        // Restored at once, or the loads below would fail on this limit and not for the reason
        // they are meant to show.
        SetMaxPrimitiveCount(0xFFFFF);
    }
    // A stage that throws (a grid more than one list can hold) is logged once; the
    // load fails without raising.
    {
        TLogCapture log;
        // The limit is raised as far as it goes, so that the failure comes from building the grid.
        // 60000 x 60000 sub-quads are 3.6 thousand million, and at two triangles each that is more
        // than 32 bits can count.
        SetMaxPrimitiveCount(0xFFFFFFFFu);
        TZRL_D3D_ImageValues huge = PictureValues(&source, 0);
        huge.NumSubQuadersPerTextureX = huge.NumSubQuadersPerTextureY = 60000;
        image.SetNext_Values(huge);
        EXPECT_FALSE(LoadOnLoaderThread());
        EXPECT_EQ(log.Texts().filter(QStringLiteral("LoadObject(inner) exception: ")).size(), 1)
            << log.Texts().join(QLatin1Char('\n')).toStdString();
        // The exception is caught inside the load: it gives one line of its own and the usual
        // failure text, and the caller sees only false.
        EXPECT_EQ(log.Texts().filter(QStringLiteral("Loading FAILED (aborted) ")).size(), 1);
        SetMaxPrimitiveCount(0xFFFFF);
    }
    // No data: exactly the failed line.
    {
        // The picture is replaced by nil values before any load runs. The flag is then cleared by
        // hand and a new ID forced, so the object has an update to handle and no data to handle it
        // with.
        image.SetNext_Values(PictureValues(&source, 32));
        image.FForceFullReload = true;
        image.SetNext_Values(Image_Nil_Values);
        image.FHas_AssignedData = false;
        image.FForcedObjectID = NewObjectID();
        TLogCapture log;
        EXPECT_FALSE(LoadOnLoaderThread());
        EXPECT_TRUE(log.Contains(QStringLiteral("Loading FAILED (aborted) ")))
            << log.Texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(image.ObjectLoaded());
    }
    // The loads above ended in success, an abort, an exception and a refusal, and each way out
    // must have left the source.
    EXPECT_EQ(source.ThreadsInside(), 0);
}
