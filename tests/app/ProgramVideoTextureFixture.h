#pragma once

// What the tests of video in image objects of the program started in the
// test's process share: the program's renderer, initialised and drawing at
// the stopped-mode rate of 20 frames/s, its video engine, image values
// that show a media description's video, the description of a clip's
// picture alone, and the bar code a texture shows, read back from the
// program's GL device.

#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "support/MediaClips.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace marlith::test {

class TProgramVideoTextureTest : public TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        Renderer = Harness.Program().Renderer();
        ASSERT_NE(Renderer, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000))
            << "the program's renderer did not initialise";
        Engine = dynamic_cast<TGlobal_VideoObjectsManager*>(Renderer->FVideoObjectsManager.get());
        ASSERT_NE(Engine, nullptr) << "the program's renderer has no video engine";
        // While the show stays stopped the frame loop draws at the
        // stopped-mode rate, here the highest of the settings.
        Renderer->SetStoppedModeFPS(20);
    }
    void TearDown() override {
        FReadContext.Release();
        TProgramTest::TearDown();
    }
    // Image values that show Media's video on a grid of SubQuads x SubQuads.
    static TZRL_D3D_ImageValues VideoValues(TZRL_StreamingMediaDataObject* Media, int32_t SubQuads = 1) {
        TZRL_D3D_ImageValues values = Image_Nil_Values;
        values.LayoutType = qvltImage;
        values.VideoPlayback[0] = true;
        values.StreamingMediaDataObject_PTR = Media;
        values.ImageMipmapCount[0] = 1;
        values.NumSubQuadersPerTextureX = values.NumSubQuadersPerTextureY = SubQuads;
        return values;
    }
    // Source's picture alone, without the multibuffer, until EndPos.
    static void DescribePicture(TZRL_StreamingMediaDataObject& Media, const QString& Source, int64_t EndPos,
                                bool LiveClock) {
        Media.SetSourceName(Source);
        Media.SetVideoSourceIndex(0);
        Media.SetAudioSourceIndex(-1);
        Media.SetEndPos(EndPos);
        Media.SetUnLoadPos(std::max<int64_t>(EndPos, 60 * 10000000LL));
        Media.VideoMultibufferEnginge_UseGlobalSettings = false;
        Media.VideoMultibufferEnginge_ON = false;
        Media.UseLiveClock = LiveClock;
        Media.CheckForUpdate();
        // A stream address is looked at beside the main thread; the show
        // command is made once its streams are known, as after a project
        // open, which reads them from the file.
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Media.MediaInformator()->MediaStreamCount() > 0; }, 30000))
            << "the streams of " << Source.toStdString() << " were not read";
    }
    // The frame number the middle row of a Width x Height texture shows
    // (-1: none readable).
    int ShownFrame(gl::TTextureHandle Texture, int Width, int Height) {
        if (!FReadContext.Acquire(Renderer->RenderDevice(), QStringLiteral("Test read-back")))
            return -2;
        std::vector<uint8_t> raw(size_t(Width) * Height * 4);
        if (Renderer->RenderDevice()->ReadSurface({Texture}, {0, 0, Width, Height}, raw.data(), Width * 4) != D3D_OK)
            return -3;
        return ReadBarCode(raw.data() + size_t(Height / 2) * Width * 4 + 1, Width, 4);
    }

    TZRL_D3D_Renderer* Renderer = nullptr;
    TGlobal_VideoObjectsManager* Engine = nullptr;
    TZRL_ThreadContext FReadContext;
};

} // namespace marlith::test
