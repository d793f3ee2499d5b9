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
#include "render/objects/ZRL_D3D_Object.h"
#include "support/WallClock.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

class ImageObjectLoadGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Cache = std::make_unique<TTextureCacheScope>(Dir.path() + QStringLiteral("/cache"));
        TZRL_RendererHostHooks hooks;
        hooks.ProgramNotReady = [] { return false; };
        hooks.ShutdownInProgress = [] { return false; };
        SetRendererHostHooks(hooks);
        QString error;
        Device = gl::CreateGLRenderDevice({}, error);
        ASSERT_TRUE(Device) << error.toStdString();
        Renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &Clock);
        Renderer->SetRenderDevice(Device);
        Renderer->FRenderer_Initialized = true;
        Renderer->FD3DResoureReleaseManagerThread->Start();
        Drawer = std::make_unique<TZRL_Object_Drawer>(Renderer.get(), 7, &ObjectStatus, &SceneStatus);
    }
    void TearDown() override {
        Drawer.reset();
        if (Renderer) {
            Renderer->FD3DResoureReleaseManagerThread->WaitForAllReleased(5000);
            Renderer->FRenderer_Initialized = false;
            Renderer.reset();
        }
        SetRendererHostHooks({});
        Cache.reset();
    }
    TZRL_D3D_Image& Image() { return *Drawer->ScreenImage(); }

    // A picture whose every pixel differs from its neighbours.
    QString Picture(int W, int H, const QString& Name) {
        QImage img(W, H, QImage::Format_ARGB32);
        for (int y = 0; y < H; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < W; ++x)
                line[x] = qRgba(x & 0xFF, y & 0xFF, ((x >> 8) & 0xF) | (((y >> 8) & 0xF) << 4), 255);
        }
        const QString path = Dir.path() + QLatin1Char('/') + Name;
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    static TZRL_D3D_ImageValues PictureValues(TZRL_Bitmap* Source, int32_t Square) {
        TZRL_D3D_ImageValues v = Image_Nil_Values;
        v.LayoutType = qvltImage;
        v.Image[0] = Source;
        v.ImageTextureSize_Square[0] = Square;
        v.ImageMipmapCount[0] = 1;
        v.NumSubQuadersPerTextureX = v.NumSubQuadersPerTextureY = 1;
        return v;
    }
    // Runs Work on a thread with its own GL context, as the object loader
    // thread does.
    void OnLoaderThread(const std::function<void()>& Work) {
        std::thread loader([&] {
            gl::TContextHandle context;
            ASSERT_EQ(Device->CreateContext(QStringLiteral("Loader"), context), D3D_OK);
            ASSERT_EQ(Device->MakeCurrent(context), D3D_OK);
            Work();
            Device->Finish();
            Device->MakeCurrent({});
            Device->ReleaseContext(context);
        });
        loader.join();
    }
    bool LoadOnLoaderThread() {
        bool result = false;
        OnLoaderThread([&] { result = Image().LoadObject(); });
        return result;
    }
    void SetMaxPrimitiveCount(uint32_t Count) {
        TZRL_DeviceCaps caps = Renderer->FUsed_Adapter_3DDevice_Description.value_or(TZRL_DeviceCaps{});
        caps.MaxPrimitiveCount = Count;
        Renderer->FUsed_Adapter_3DDevice_Description = caps;
    }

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
    TZRL_BitmapProperties props;
    props.RGBFileName = Picture(4000, 3000, QStringLiteral("large.png"));
    TZRL_Bitmap source;
    source.AssignImage(props);
    ASSERT_TRUE(source.Ready());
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
    EXPECT_EQ(image.FTextureUsedSizeX, 1022);
    EXPECT_EQ(image.FNumTexturesX, 4);
    EXPECT_EQ(image.FNumTexturesY, 3);
    ASSERT_EQ(image.FTextureCount, 12);
    ASSERT_EQ(image.FTextures[0].size(), 12u);
    EXPECT_EQ(image.FTriangleListCount, 24);
    EXPECT_EQ(image.FObjectTriangleList.size(), 24u);
    EXPECT_TRUE(statistics.Updated);

    // Tile (tx, ty) holds the prepared picture from (tx, ty) x 1022 + (1, 1)
    // on, the two border texels included; what lies beyond the picture is
    // cleared.
    ASSERT_TRUE(source.EnterImageAccessArea(nullptr));
    std::vector<uint32_t> texels(1024 * 1024);
    int mismatches = 0;
    OnLoaderThread([&] {
        for (int ty = 0; ty < 3; ++ty)
            for (int tx = 0; tx < 4; ++tx) {
                const gl::TTextureHandle texture = image.FTextures[0][size_t(ty * 4 + tx)];
                gl::TTextureDesc desc;
                ASSERT_EQ(Device->GetTextureDesc(texture, desc), D3D_OK);
                ASSERT_EQ(desc.Width, 1024u);
                ASSERT_EQ(Device->ReadSurface(gl::TSurfaceRef{texture, 0, 0}, gl::TRect{0, 0, 1024, 1024},
                                              texels.data(), 1024 * 4),
                          D3D_OK);
                for (int y = 0; y < 1024; ++y)
                    for (int x = 0; x < 1024; ++x) {
                        const int sx = tx * 1022 + 1 + x, sy = ty * 1022 + 1 + y;
                        const uint32_t expected = sx < 4002 && sy < 3002 ? source.ImagePixelColorAt(sx, sy) : 0u;
                        const uint32_t got = texels[size_t(y) * 1024 + size_t(x)];
                        if (got != expected && ++mismatches <= 5)
                            ADD_FAILURE() << "tile " << tx << "," << ty << " texel " << x << "," << y << ": "
                                          << std::hex << got << " != " << expected;
                    }
            }
    });
    source.LeaveImageAccessArea();
    EXPECT_EQ(mismatches, 0);

    const QStringList loads = log.Texts().filter(QStringLiteral("Loading OK "));
    ASSERT_EQ(loads.size(), 1) << log.Texts().join(QLatin1Char('\n')).toStdString();
    const QString text = loads.first();
    EXPECT_TRUE(text.contains(QStringLiteral(": Loading Dev[7]@Position: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n Stage 0: Image[4000x3000] @Texture[1024x1024]) large.png")));
    EXPECT_TRUE(text.contains(QStringLiteral("ms  (Textures: 12  Triangles: 24)")));
}

TEST_F(ImageObjectLoadGL, LoadProtocol) {
    TZRL_BitmapProperties props;
    props.RGBFileName = Picture(64, 48, QStringLiteral("small.png"));
    TZRL_Bitmap source;
    source.AssignImage(props);
    ASSERT_TRUE(source.Ready());
    TZRL_D3D_Image& image = Image();
    auto headLines = [](const TLogCapture& Log) {
        return Log.Texts().filter(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: Loading Dev\\[7\\]@"))).size();
    };

    // A full load, then the same values again: update-only, nothing logged.
    image.SetNext_Values(PictureValues(&source, 32));
    ASSERT_TRUE(LoadOnLoaderThread());
    {
        TLogCapture log;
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
        Renderer->FrameMediaStateHook = [&] {
            image.FForcedObjectID = NewObjectID();
            return TZRL_D3D_Renderer::TZRL_FrameMediaState{};
        };
        EXPECT_FALSE(LoadOnLoaderThread());
        Renderer->FrameMediaStateHook = nullptr;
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
        SetMaxPrimitiveCount(0xFFFFF);
    }
    // A stage that throws (a grid more than one list can hold) is logged once; the
    // load fails without raising.
    {
        TLogCapture log;
        SetMaxPrimitiveCount(0xFFFFFFFFu);
        TZRL_D3D_ImageValues huge = PictureValues(&source, 0);
        huge.NumSubQuadersPerTextureX = huge.NumSubQuadersPerTextureY = 60000;
        image.SetNext_Values(huge);
        EXPECT_FALSE(LoadOnLoaderThread());
        EXPECT_EQ(log.Texts().filter(QStringLiteral("LoadObject(inner) exception: ")).size(), 1)
            << log.Texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(log.Texts().filter(QStringLiteral("Loading FAILED (aborted) ")).size(), 1);
        SetMaxPrimitiveCount(0xFFFFF);
    }
    // No data: exactly the failed line.
    {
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
    EXPECT_EQ(source.ThreadsInside(), 0);
}
