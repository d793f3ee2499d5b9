// The output on windows of the running X display: every head window shows
// what its own back buffer holds, and a window that grows inside the back
// buffer keeps its device.

#include "core/Monitors.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RenderWindow_Qt.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"

#include <QElapsedTimer>
#include <atomic>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// Two screens side by side on the one display of the test.
class TWindowsTestScreens final : public TMonitorProvider {
public:
    TMonitorList Monitors() const override {
        TMonitorInfo left, right;
        left.Bounds = left.WorkArea = QRect(0, 0, 640, 480);
        left.Name = QStringLiteral("left");
        right.Bounds = right.WorkArea = QRect(640, 0, 640, 480);
        right.Name = QStringLiteral("right");
        return {left, right};
    }
};

// Lets the display catch up until Done holds (at most 5 s).
bool WindowsTestSettle(const std::function<bool()>& Done) {
    QElapsedTimer timer;
    timer.start();
    while (!Done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return Done();
}

// The colour on the screen at a point (0x1000000 when nothing could be read).
QRgb WindowsTestPixel(const QPoint& At) {
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0, At.x(), At.y(), 1, 1).toImage();
    return image.isNull() ? 0x1000000 : image.pixel(0, 0) & 0xFFFFFF;
}

} // namespace

class RendererWindowsTest : public ::testing::Test {
public:
    RendererWindowsTest() {
        TZRL_RendererHostHooks hooks;
        hooks.ProgramNotReady = [] { return false; };
        hooks.ShutdownInProgress = [] { return false; };
        SetRendererHostHooks(hooks);
        SetMonitorProvider(std::make_shared<TWindowsTestScreens>());
        Output.setGeometry(QRect(20, 20, 400, 300));
        Output.show();
        WindowsTestSettle([&] { return Output.isExposed(); });
        Renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr);
        Renderer->SetRenderWindow(std::make_shared<TZRL_QtRenderWindow>(&Output));
        Renderer->HelperWindowFactory = QtHeadWindowFactory();
        Renderer->FNeedsTo_Initialize = false;
        // No start-up logo: a loop slowed by a busy machine would otherwise
        // draw it over the pictures the tests read.
        Renderer->TimeForInfosToFadeOut = ZRL_LogoFadeIdle;
    }
    ~RendererWindowsTest() override {
        Renderer.reset();
        SetMonitorProvider(nullptr);
        SetRendererHostHooks({});
    }

    // Fills the back buffer of each swap chain with its colour and shows it.
    void PresentColours(const std::vector<D3DCOLOR>& Colours) {
        const auto device = Renderer->OutputDevice();
        const auto gl = device->RenderDevice();
        const auto& chains = device->SwapChains();
        for (size_t i = 0; i < chains.size(); ++i) {
            const gl::TSurfaceRef target{chains[i].BackBuffer, 0, 0};
            ASSERT_EQ(gl->SetRenderTargets(&target, 1, {}), D3D_OK);
            ASSERT_EQ(gl->Clear(D3DCLEAR_TARGET, Colours[i], 1.0f, 0), D3D_OK);
            const gl::TRect used{0, 0, static_cast<int32_t>(chains[i].Width), static_cast<int32_t>(chains[i].Height)};
            ASSERT_EQ(gl->PresentToWindow(chains[i].Surface, target, used, 640, 480, 0), D3D_OK);
        }
        gl->Finish();
    }

    QWindow Output;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
};

TEST_F(RendererWindowsTest, EachHeadWindowShowsItsOwnBackBuffer) {
    Renderer->PresetHeadsHook = [] { return 2; };
    Renderer->FUseMultiheadMode = true;
    Renderer->FUseD3DMultiheadMode = true;
    Renderer->FRenderFullscreen = true;
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    ASSERT_EQ(Renderer->OutputDevice()->SwapChains().size(), 2u);
    // The test draws the frames itself: the frame loop stops drawing.
    ASSERT_TRUE(Renderer->SetRenderer_TimerEnabled(false));
    ASSERT_TRUE(WindowsTestSettle([&] { return Output.geometry() == QRect(0, 0, 640, 480) && Output.isExposed(); }));
    // Frames are presented until the windows are on the screen (as the
    // frame loop would).
    const auto shows = [&] {
        PresentColours({0xFFFF0000, 0xFF0000FF});
        return WindowsTestPixel({320, 240}) == 0xFF0000 && WindowsTestPixel({960, 240}) == 0x0000FF;
    };
    EXPECT_TRUE(WindowsTestSettle(shows)) << std::hex << WindowsTestPixel({320, 240}) << " "
                                          << WindowsTestPixel({960, 240});
}

TEST_F(RendererWindowsTest, AWindowGrowingInsideTheBackBufferKeepsItsDevice) {
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    const auto device = Renderer->OutputDevice();
    ASSERT_EQ(device->SwapChains().size(), 1u);
    EXPECT_EQ(device->SwapChains()[0].Width, 640u) << "a back buffer the size of the screen";
    // The frame loop stops: it would take the new size itself and adjust
    // the view port before the idle pass looks.
    ASSERT_TRUE(Renderer->SetRenderer_TimerEnabled(false));
    Renderer->SetNeedsAdjustGlobalViewPort(false);
    Output.resize(500, 400);
    ASSERT_TRUE(WindowsTestSettle([&] { return Output.size() == QSize(500, 400); }));
    // The idle pass looks at the window once a second.
    EXPECT_TRUE(WindowsTestSettle([&] {
        Renderer->IdleAction();
        return Renderer->NeedsAdjustGlobalViewPort();
    }));
    EXPECT_FALSE(Renderer->NeedsTo_Initialize());
    EXPECT_EQ(Renderer->OutputDevice(), device);
}

TEST_F(RendererWindowsTest, AGrabShowsTheLastFrameTheLoopDrew) {
    // Frames alternate between two colours, so the grab tells which frame
    // reached the window.
    std::atomic<uint32_t> frames{0};
    std::atomic<D3DCOLOR> last{0};
    Renderer->EvRenderScene = [&](void*) {
        const D3DCOLOR colour = (frames.load() % 2) ? 0xFF00FF00u : 0xFFFF00FFu;
        if (SUCCEEDED(Renderer->RenderDevice()->Clear(D3DCLEAR_TARGET, colour, 1.0f, 0))) {
            last = colour;
            ++frames;
        }
    };
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    ASSERT_TRUE(Renderer->SetRenderer_TimerEnabled(true));
    ASSERT_TRUE(WindowsTestSettle([&] { return frames.load() >= 5; })) << frames.load() << " frames";
    // The loop stops after a whole frame: the window keeps the last one.
    ASSERT_TRUE(Renderer->SetRenderer_TimerEnabled(false));
    const uint32_t drawn = frames.load();
    const QPoint centre = Output.mapToGlobal(QPoint(Output.width() / 2, Output.height() / 2));
    EXPECT_TRUE(WindowsTestSettle([&] { return WindowsTestPixel(centre) == (last.load() & 0xFFFFFF); }))
        << std::hex << WindowsTestPixel(centre) << " after " << std::dec << drawn << " frames";
    EXPECT_EQ(frames.load(), drawn) << "the loop drew on after it was stopped";
}

// The further head window of a fullscreen multi-head output answers the
// mouse as the output's own window does.
TEST_F(RendererWindowsTest, TheHeadWindowsMouseLeavesFullscreenResetsTheInputsAndTogglesPlayback) {
    Renderer->HelperWindowFactory = QtHeadWindowFactory(Renderer.get());
    std::vector<bool> fullscreenAsked;
    int resets = 0;
    bool playing = false;
    Renderer->OutputSetFullScreenHook = [&](bool FullScreen) { fullscreenAsked.push_back(FullScreen); };
    Renderer->ResetAllInputControllersHook = [&] { ++resets; };
    Renderer->TransportPlayingHook = [&] { return playing; };
    Renderer->SetTransportPlayingHook = [&](bool Play) { playing = Play; };
    Renderer->PresetHeadsHook = [] { return 2; };
    Renderer->FUseMultiheadMode = true;
    Renderer->FUseD3DMultiheadMode = true;
    Renderer->FRenderFullscreen = true;
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    ASSERT_EQ(Renderer->FAdapterDeviceWindows.size(), 1u);
    auto* head = dynamic_cast<TZRL_QtRenderWindow*>(Renderer->FAdapterDeviceWindows[0].get());
    ASSERT_NE(head, nullptr);
    QWindow* window = head->Window();
    ASSERT_TRUE(WindowsTestSettle([&] { return window->isExposed(); }));
    const QPointF at(50, 50);
    const auto send = [&](QEvent::Type Type, Qt::MouseButton Button, Qt::MouseButtons Held) {
        QMouseEvent event(Type, at, window->mapToGlobal(at), Button, Held, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    };

    // A plain left click: the inputs are reset on the release.
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(resets, 1);
    // A release without a press here resets nothing.
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(resets, 1);
    // Right click while the left button is held: playback on, then off.
    for (const bool expected : {true, false}) {
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
        send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton);
        EXPECT_EQ(playing, expected);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    }
    // The toggle ended the drag: its release reset nothing.
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(fullscreenAsked.empty());
    // A left double-click leaves fullscreen; a right one does not.
    send(QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(fullscreenAsked.empty());
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(fullscreenAsked, std::vector<bool>{false});
    Renderer->OutputSetFullScreenHook = nullptr;
    Renderer->ResetAllInputControllersHook = nullptr;
    Renderer->TransportPlayingHook = nullptr;
    Renderer->SetTransportPlayingHook = nullptr;
}
