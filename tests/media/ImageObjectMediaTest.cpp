// An image object's media descriptions through the video engine: whether
// video and audio levels count as something to show.

#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/objects/ZRL_D3D_Image.h"

#include "support/WallClock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace marlith;

// Gives one image a row's media object as its next values and asks whether that counts as data. A
// video stream counts only with a source name, as in the first two rows; an audio stream on the
// live clock counts without one, even beside a video that has no source.
TEST(ImageObjectMedia, VideoWithoutASourceShowsNothingLiveAudioDoes) {
    TZRL_RendererHostHooks hooks;
    hooks.ProgramNotReady = [] { return false; };
    hooks.ShutdownInProgress = [] { return false; };
    SetRendererHostHooks(hooks);
    test::TWallClock clock;
    auto renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &clock);
    // The callback returns null, so no video object comes out of this manager.
    renderer->FVideoObjectsManager = std::make_unique<TGlobal_VideoObjectsManager>(
        nullptr, [](TGlobal_VideoObjectsManager*, int32_t) { return nullptr; }, nullptr);
    TQuovanta_CompleteObjectDeviceStatus objectStatus;
    TQuovanta_CompleteSceneDeviceStatus sceneStatus;
    // The drawer's objects leave the renderer's list as they go: the
    // drawer goes before the renderer, as in the program.
    auto drawer = std::make_unique<TZRL_Object_Drawer>(renderer.get(), 8, &objectStatus, &sceneStatus);
    TZRL_D3D_Image& image = *drawer->ScreenImage();

    struct TRow {
        const char* What;
        bool VideoLevel;
        // -1 marks a stream the row does not have; 0 is the first stream.
        int32_t VideoStream, AudioStream;
        bool LiveClock;
        QString Source;
        bool HasData;
    };
    const TRow rows[] = {
        {"video, no source", true, 0, -1, false, QString(), false},
        {"video with source", true, 0, -1, false, QStringLiteral("/media/clip.mkv"), true},
        {"live audio only", false, -1, 0, true, QString(), true},
        {"audio, not live", false, -1, 0, false, QString(), false},
        {"video no source, live audio", true, 0, 0, true, QString(), true},
    };
    for (const TRow& row : rows) {
        TZRL_StreamingMediaDataObject media;
        media.SetVideoSourceIndex(row.VideoStream);
        media.SetAudioSourceIndex(row.AudioStream);
        media.UseLiveClock = row.LiveClock;
        // Without a name the setter is not called at all, so the object keeps its initial source.
        if (!row.Source.isEmpty())
            media.SetSourceName(row.Source);
        TZRL_D3D_ImageValues values = Image_Nil_Values;
        values.VideoPlayback[0] = row.VideoLevel;
        values.StreamingMediaDataObject_PTR = &media;
        image.SetNext_Values(values);
        EXPECT_EQ(image.Has_AssignedData(), row.HasData) << row.What;
        // The values carry the address of media, which ends with this pass of the loop. The nil
        // values replace them first, so the image is not left with a dangling pointer.
        image.SetNext_Values(Image_Nil_Values);
    }
    drawer.reset();
    renderer.reset();
    // The hooks are shared by the whole process; empty ones keep these lambdas from answering in
    // later tests.
    SetRendererHostHooks({});
}
