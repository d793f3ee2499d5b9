// The information layer's texts from fixed counters, times and states, and
// the status texts read while other threads write them.

#include "RenderTestSupport.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "render/frame/ZRL_D3D_Renderer_InfoTexts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace marlith {
namespace {

// Feeds fixed numbers and hand-filled structs to free text functions and compares the complete
// strings, so spacing, line breaks and padding are all part of what is checked. The number cases
// come first because the statistics lines show the same padding and grouping. The struct tests set
// only some fields and leave the others at their defaults, which therefore show up in the expected
// texts too. The last test needs a live renderer: one thread keeps writing two texts while the
// test thread reads them.
TEST(RendererInfoTexts, NumbersArePaddedAndGrouped) {
    struct TCase {
        int64_t Value;
        int Digits;
        const char* Text;
    };
    // Digits is a minimum width, not a limit: 1234 with 3 digits keeps all four and becomes
    // "1.234". Padding zeros are grouped like other digits, so 12 with 7 digits is 0000012 and
    // then "0.000.012". A minus sign does not count towards the width, hence "-042".
    const TCase cases[] = {{5, 3, "005"},          {0, 2, "00"},          {1234, 3, "1.234"},
                           {12, 7, "0.000.012"},   {1234567, 7, "1.234.567"}, {999, 3, "999"},
                           {1000000000, 3, "1.000.000.000"}, {-42, 3, "-042"}};
    for (const auto& c : cases)
        EXPECT_EQ(ZRL_InfoCountText(c.Value, c.Digits), QLatin1String(c.Text)) << c.Value;
    EXPECT_EQ(ZRL_InfoRateText(59.94), QStringLiteral("059.94"));
    EXPECT_EQ(ZRL_InfoRateText(120.5), QStringLiteral("120.50"));
    // 3723045 ms is 3600000 (1 h) + 120000 (2 min) + 3000 (3 s) + 45 ms. The hour is not padded,
    // the other parts are.
    EXPECT_EQ(ZRL_PlayPositionText(3723045), QStringLiteral("1:02:03.045"));
}

TEST(RendererInfoTexts, StatisticsFollowTheirLayout) {
    TZRL_InfoStatistics s;
    s.Objects = 12;
    s.Triangles = 34567;
    s.Textures = 7;
    s.Vertexbuffers = 1;
    s.Stateblocks = 2;
    s.CamerasOrViews = 3;
    s.Lights = 4;
    // Triangle counts are padded to seven digits, so 1200 appears as "0.001.200", while the number
    // of lights gets two digits and the other counters three.
    s.LitTriangles = 1200;
    s.Masks = 5;
    s.Modifiers = 6;
    s.Normals = 1002;
    s.Sorted = 0;
    s.DrawOrderList = QStringLiteral("1,2");
    s.RendertargetsSet = QStringLiteral("BT");
    s.RendertargetsBlurred = QStringLiteral("BT");
    s.TexMemInfo = QStringLiteral("TexMem: 512MB");
    s.IdleFrequency = QStringLiteral("50");
    s.AverageFPS = 59.94;
    s.MinFPS = 58;
    s.MaxFPS = 61.25;
    s.TimeForNextFrame = QStringLiteral("W: 3ms");
    // Both times are given in microseconds and shown in milliseconds with one decimal: 2345
    // becomes "2.3ms" and 16666 is rounded up to "16.7ms".
    s.DrawingSceneUS = 2345;
    s.DrawingSceneTotalUS = 16666;
    EXPECT_EQ(ZRL_InfoStatisticsText(s),
              QString::fromUtf8("Objects: 012  Triangles: 0.034.567  Textures: 007  Vertexbuffers: 001  "
                                "Stateblocks: 002  Cameras/Views: 003\n"
                                "Lights: 04 on 0.001.200 triangles  Masks: 005  Modifiers: 006  Normals: 1.002  "
                                "Sorted: 000\n"
                                "Draworder [1,2]\nRT\u00B4s [BT]  Blurred-RT\u00B4s [BT]\n"
                                "TexMem: 512MB\n"
                                "UPS: 50  FPS: 059.94 (Min: 058.00  Max: 061.25) W: 3ms RT: 2.3ms  FT: 16.7ms"));
    // Nothing drawn: only the object count on the first line; raster sync.
    TZRL_InfoStatistics empty;
    empty.RasterSync = true;
    empty.RasterOffset = 3;
    empty.ScanLine = 42;
    empty.InVBlank = true;
    const QString t = ZRL_InfoStatisticsText(empty);
    // The line break directly after "000" proves that zero counters are left out of the first
    // line, whereas the lights line is written even with nothing lit.
    EXPECT_TRUE(t.startsWith(QStringLiteral("Objects: 000\nLights: 00 on"))) << t.toStdString();
    EXPECT_TRUE(t.endsWith(QStringLiteral(" SVR[O:03  SL:042 @Blank]"))) << t.toStdString();
}

TEST(RendererInfoTexts, DeviceAndLoadingLines) {
    // VSync and the window state are not set here, so "VSync Windowed" in the expected text comes
    // from the struct's defaults. A changed default breaks this test.
    TZRL_InfoDevice d;
    d.RenderAPIName = QStringLiteral("D3D9EX");
    d.AdapterName = QStringLiteral("llvmpipe");
    d.BackbufferWidth = 1280;
    d.BackbufferHeight = 720;
    d.UsedWidth = 1280;
    d.UsedHeight = 700;
    d.DisplayModeText = QStringLiteral("X8R8G8B8");
    d.RefreshRate = 60;
    d.BackbufferTextureFormat = QStringLiteral("A8R8G8B8");
    d.MultisampleName = QStringLiteral("4_SAMPLES");
    d.MultisampleQuality = 2;
    d.Brightness = 200;
    d.Multihead = true;
    d.SoftedgeOffset = 0.25f;
    d.AspectText = QStringLiteral("1.7778");
    EXPECT_EQ(ZRL_InfoDeviceText(d),
              QStringLiteral("D3D9EX llvmpipe 1280x720 X8R8G8B8 @60Hz (Used: 1280x700) BT@A8R8G8B8 4_SAMPLES[2] "
                             "VSync Windowed\nBrightness: 200\nSoftedge mask-brightness: 0.2500000\n"
                             "Aspect ratio: (1.7778)"));

    struct TCase {
        int Mode;
        float Factor;
        const char* Line;
    };
    // In rfmImmediate the factor picks the wording: 0.5 is still fading and shows the fade time
    // with the factor, 1.0 has finished and shows the stand time. Manual mode shows neither time.
    // Each line starts with its own line break because it continues a text above it.
    const TCase freezes[] = {
        {frmFreezeUntilManualOFF, 1.0f, "\nFREEZE SCREEN @Manual mode"},
        {rfmImmediate, 0.5f, "\nFREEZE SCREEN @Fade mode (800ms fade time) (fading: 0.500)"},
        {rfmImmediate, 1.0f, "\nFREEZE SCREEN @Stand mode (100ms stand time)"},
        {rfmWaitUntilLoaded, 1.0f, "\nFREEZE SCREEN @Stand mode (100ms stand time) (Wait for objects loaded)"},
    };
    for (const auto& c : freezes) {
        TZRL_InfoLoading l;
        l.FreezeInProgress = true;
        l.FreezeMode = c.Mode;
        l.FreezeFactor = c.Factor;
        l.FreezeFadeMS = 800;
        l.FreezeStandMS = 100;
        EXPECT_EQ(ZRL_InfoLoadingText(l), QLatin1String(c.Line));
    }
    // A fresh struct has no freeze in progress, so no freeze line may appear between the counters
    // and the camera lines.
    TZRL_InfoLoading l;
    l.ObjectsToLoad = 3;
    l.ToPrepare = 1;
    l.BlendOutAlpha = 0.5f;
    l.BlendOutDuration = 1000;
    l.FreeCameras = QStringLiteral("#5");
    l.UserCameraAddress = 5;
    EXPECT_EQ(ZRL_InfoLoadingText(l),
              QStringLiteral("\nObjects to load: 3\nTo prepare: 1\nBLACK SCREEN mode (0.500  in 1000ms)\n\n"
                             "Free cameras: #5\nUser-Controlled-Camera: 5"));
}

// The status and busy texts are written by other threads while the frame
// thread reads them: every read gives one whole text that was written.
TEST(RendererInfoTexts, StatusTextsAreReadWholeWhileWritten) {
    test::TTestClock clock;
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    const QString a = QStringLiteral("Playing scene one"), b = QStringLiteral("Stopped");
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            // The two setters get opposite texts that swap on each pass, so both values keep
            // changing under the reader.
            renderer.SetStatusStr(i % 2 ? a : b);
            renderer.SetBusyLoadingStr(i % 2 ? b : a);
        }
    });
    bool whole = true;
    for (int i = 0; i < 20000 && whole; ++i) {
        const QString s = renderer.StatusStr(), l = renderer.BusyLoadingStr();
        // An empty text is accepted because the first read may come before the writer's first
        // pass. Anything else must equal one of the two texts completely; a mixture ends the loop
        // at once.
        whole = (s.isEmpty() || s == a || s == b) && (l.isEmpty() || l == a || l == b);
    }
    // The writer loops until this flag is set, so it must come before the join. The join in turn
    // must come before the captured locals and the renderer go out of scope.
    stop = true;
    writer.join();
    EXPECT_TRUE(whole);
}

} // namespace
} // namespace marlith
