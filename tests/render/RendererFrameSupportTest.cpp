// Frame support of the renderer: the presentation watchdog against a fake
// output window, the option tables' capability marks, the input speed ramps.

#include "RenderTestSupport.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"

#include <QMetaObject>
#include <gtest/gtest.h>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// Exercises four separate parts of the renderer without a real display: the presentation watchdog,
// the marking of option tables, the input speed ramps and the texture memory text. For the
// watchdog, a fake window records what is done to it, while hooks let the renderer read the
// application's state from the fixture. A test makes a check due by setting a flag, runs the
// watchdog and then looks at the window, the log and whether the flag is still set. The other
// tests call the renderer's functions directly and compare the resulting values.
class TWatchedWindow final : public TZRL_RenderWindow {
public:
    QRect FBounds{0, 0, 800, 600};
    bool FMinimized = false;
    int Raised = 0, Restored = 0, Activated = 0;
    uintptr_t Handle() const override { return 0x3001; }
    QRect Bounds() const override { return FBounds; }
    QRect ClientRectOnScreen() const override { return FBounds; }
    bool Visible() const override { return true; }
    bool Minimized() const override { return FMinimized; }
    bool Borderless() const override { return true; }
    void SetBorderless(bool) override {}
    void SetBounds(const QRect& B) override { FBounds = B; }
    void SetVisible(bool) override {}
    void Repaint() override {}
    void RestoreNormal() override {
        ++Restored;
        FMinimized = false;
    }
    void NotifyApplicationActivated() override { ++Activated; }
    void BringToForeground() override { ++Raised; }
};

class RendererWatchdogTest : public ::testing::Test {
protected:
    // The renderer is put into a ready fullscreen state by hand. The hooks read the fixture's
    // members at the time of the call, so a test changes the situation by assigning Active,
    // ShowLocked or HeldKey, without installing a hook again.
    void SetUp() override {
        Renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &Clock);
        Renderer->SetRenderWindow(Window);
        Renderer->FRenderer_Initialized = true;
        Renderer->FRenderFullscreen = true;
        TZRL_DirectX_AdapterDescription a;
        // The monitor begins at x = 1920 while the fake window starts at 0, 0 with 800 x 600, so
        // the window is on the wrong monitor until something moves it.
        a.MonitorBounds = {1920, 0, 1280, 720};
        Renderer->FSupportedAdapters = {a};
        Renderer->FUsed_AdapterIndex = 0;
        Renderer->ApplicationActiveHook = [this] { return Active; };
        Renderer->ApplicationMinimizedHook = [this] { return AppMinimized; };
        Renderer->RestoreApplicationHook = [this] {
            AppMinimized = false;
            Active = true;
        };
        Renderer->ShowLockedOrNetworkClientHook = [this] { return ShowLocked; };
        Renderer->GetAsyncKeyStateIfActiveHook = [this](int Key) { return Key == HeldKey; };
        Renderer->HideMouseCursorHook = [this] { ++CursorHidden; };
    }
    void TearDown() override {
        // The flag was set without a real initialisation, so it is taken back before the
        // destructor runs. The renderer is destroyed here, while the members its hooks refer to
        // still exist.
        Renderer->FRenderer_Initialized = false;
        Renderer.reset();
    }

    TTestClock Clock;
    std::shared_ptr<TWatchedWindow> Window = std::make_shared<TWatchedWindow>();
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    bool Active = true, AppMinimized = false, ShowLocked = false;
    // The hook compares for equality, so a HeldKey of 0 stands for no key held.
    int HeldKey = 0, CursorHidden = 0;
};

TEST_F(RendererWatchdogTest, HeldModifiersKeepItAway) {
    // Set once for all four keys: a held key postpones the check without using it up, so the flag
    // must still be set on the next turn.
    Renderer->FNeedsCheck_ScreenWindowPositioning = true;
    for (int key : {int(Qt::Key_Shift), int(Qt::Key_Control), int(Qt::Key_Alt), int(Qt::Key_Escape)}) {
        HeldKey = key;
        EXPECT_FALSE(Renderer->PresentationWatchdog(QStringLiteral("IdleAction: ")));
        EXPECT_EQ(Window->FBounds, QRect(0, 0, 800, 600));
        EXPECT_TRUE(Renderer->FNeedsCheck_ScreenWindowPositioning);
    }
}

TEST_F(RendererWatchdogTest, AFullscreenWindowOnTheWrongMonitorIsMovedWithItsLogLine) {
    TLogCapture log;
    Renderer->FNeedsCheck_ScreenWindowPositioning = true;
    EXPECT_TRUE(Renderer->PresentationWatchdog(QStringLiteral("IdleAction: ")));
    EXPECT_EQ(Window->FBounds, QRect(1920, 0, 1280, 720));
    EXPECT_TRUE(log.Contains(QStringLiteral("IdleAction: Moving Screen window to correct fullscreen-monitor...")));
    EXPECT_EQ(CursorHidden, 1);
    EXPECT_FALSE(Renderer->FNeedsCheck_ScreenWindowPositioning);
    EXPECT_TRUE(log.Texts().filter(QStringLiteral("IdleAction: NeedsCheck_ScreenWindowPositioning.")).size() == 1);

    // On its monitor but not covering it: adjusted.
    Window->FBounds = {1930, 10, 640, 480};
    // The first pass cleared the flag, so the check has to be made due again. The window now spans
    // x = 1930 to 2570, inside the monitor's 1920 to 3200, which makes this a matter of size and
    // not of the wrong monitor.
    Renderer->FNeedsCheck_ScreenWindowPositioning = true;
    EXPECT_TRUE(Renderer->PresentationWatchdog(QStringLiteral("IdleAction: ")));
    EXPECT_EQ(Window->FBounds, QRect(1920, 0, 1280, 720));
    EXPECT_TRUE(log.Contains(QStringLiteral("IdleAction: Adjusting Screen window size to fullscreen-monitor...")));
    // Nothing due: nothing done.
    EXPECT_FALSE(Renderer->PresentationWatchdog(QStringLiteral("IdleAction: ")));
}

TEST_F(RendererWatchdogTest, AMinimisedApplicationWithoutTheShowLockStaysMinimised) {
    Active = false;
    AppMinimized = true;
    EXPECT_FALSE(Renderer->PresentationWatchdog(QStringLiteral("IdleAction: ")));
    EXPECT_TRUE(AppMinimized);
    EXPECT_EQ(Window->Raised, 0);
    // With the show locked it is restored and the screen brought to front.
    ShowLocked = true;
    Active = false;
    Renderer->PresentationWatchdog(QStringLiteral("IdleAction: "));
    // Apart from the test itself only the restore hook writes AppMinimized, so false here proves
    // that the hook was called.
    EXPECT_FALSE(AppMinimized);
}

TEST_F(RendererWatchdogTest, ADeviceCheckThatCannotGetTheRenderingLockStaysDue) {
    Renderer->FNeedsCheck_ScreenWindowPositioning = true;
    // The window already covers its monitor, so no move is needed and the pass gets as far as the
    // check that wants the rendering lock.
    Window->FBounds = {1920, 0, 1280, 720};
    TLogCapture log;
    std::atomic<bool> held{false}, release{false};
    // The lock has to be held by another thread for the watchdog to find it taken. held is set
    // only after Enter has returned, and the test waits for it before calling the watchdog. The
    // same thread leaves the lock again once release is set.
    std::thread frame([&] {
        Renderer->Renderer_Rendering_Mutex->Enter(1000);
        held = true;
        while (!release)
            std::this_thread::yield();
        Renderer->Renderer_Rendering_Mutex->Leave();
    });
    while (!held)
        std::this_thread::yield();
    // The wait is bounded (the test clock jumps to its end at once).
    Renderer->PresentationWatchdog(QStringLiteral("IdleAction: "));
    EXPECT_TRUE(Renderer->FNeedsCheck_ScreenWindowPositioning);
    EXPECT_TRUE(log.Contains(
        QStringLiteral("IdleAction: NeedsCheck_ScreenWindowPositioning: rendering lock not available, checking later")));
    release = true;
    // Joining guarantees that the lock has been left before the second pass asks for it.
    frame.join();
    Renderer->PresentationWatchdog(QStringLiteral("IdleAction: "));
    EXPECT_FALSE(Renderer->FNeedsCheck_ScreenWindowPositioning);
}

TEST(RendererOptionTables, RowsAreMarkedByTheCapabilities) {
    // The option tables are global and the renderer rewrites their rows, so copies are kept here
    // and put back at the end. Otherwise the marks would leak into other tests of the same
    // process.
    const auto sizes = TextureFieldSizeTable;
    const auto alpha = AlphaFuncTable;
    const auto ops = TexOpTable;
    const auto args = TexArgTable;
    {
        TZRL_D3D_Renderer renderer(nullptr);
        renderer.CheckAvailableParamStrings(); // no capabilities: nothing
        EXPECT_EQ(TextureFieldSizeTable[15].Descr, sizes[15].Descr);
        TZRL_DeviceCaps caps;
        caps.MaxTextureWidth = 1024;
        caps.AlphaCmpCaps = 0x1 | 0x80; // NEVER and ALWAYS
        caps.TextureOpCaps = 0x8;       // MODULATE
        renderer.FUsed_Adapter_3DDevice_Description = caps;
        renderer.CheckAvailableParamStrings();
    }
    // Row is a reference into the global table, which keeps its marks after the renderer is gone.
    // The first character of Text is the mark: a space for supported, an exclamation mark for not.
    // With a maximum width of 1024, the 1024 row is supported and the 2048 row is not. A null Text
    // skips the comparison of the description.
    struct TRow {
        const TZRL_D3DParameter& Row;
        bool Supported;
        const char* Text;
    };
    const TRow rows[] = {
        {TextureFieldSizeTable[0], true, " Source"},        {TextureFieldSizeTable[10], true, " 1024 x 1024"},
        {TextureFieldSizeTable[11], false, "!2048 x 2048"}, {AlphaFuncTable[0], true, "  NEVER"},
        {AlphaFuncTable[1], true, "  ALWAYS"},              {AlphaFuncTable[2], false, "! LESS"},
        {TexOpTable[3], true, "  MODULATE"},                {TexOpTable[0], false, "! DISABLE"},
        {TexArgTable[15], true, nullptr},
    };
    for (const TRow& r : rows) {
        EXPECT_EQ(r.Row.Supported, r.Supported) << r.Row.Descr.toStdString();
        if (r.Text) {
            EXPECT_EQ(r.Row.Descr, QString::fromLatin1(r.Text));
        }
    }
    // The checks above are EXPECTs, which carry on after a failure, so the tables are restored
    // even when a row is wrong.
    TextureFieldSizeTable = sizes;
    AlphaFuncTable = alpha;
    TexOpTable = ops;
    TexArgTable = args;
}

TEST(RendererInputController, RampsLimitsAndDeactivation) {
    TZRLInputController c;
    // The target 5 is cut to the limit, whose sign is dropped: -2 gives 2.
    TZRL_D3D_Renderer::Init_InputController(c, 5.0f, -2.0f, 1000, 0, 500);
    EXPECT_EQ(c.VMax, 2.0f);
    EXPECT_EQ(c.VDestination, 2.0f); // limited to the speed limit
    // A duration given as 0 is raised to 1, so the ramp has no zero length.
    EXPECT_EQ(c.AnpassungsDauerVerzoegerung, 1);
    // An update with no time passed moves nothing and does not advance the ramp.
    EXPECT_EQ(TZRL_D3D_Renderer::Update_InputController(c, 0), 0.0f);
    EXPECT_EQ(c.BisherigeDauer_Aktion, 0);
    float moved = 0;
    // These 499 steps of 1 ms stop just short of the 500 ms limit, so the target is still 2
    // afterwards. The single step that follows reaches the limit and sets the target to 0.
    for (int i = 0; i < 499; ++i)
        moved += TZRL_D3D_Renderer::Update_InputController(c, 1);
    EXPECT_EQ(c.VDestination, 2.0f);
    EXPECT_GT(c.V, 0.0f);
    TZRL_D3D_Renderer::Update_InputController(c, 1);
    EXPECT_EQ(c.VDestination, 0.0f); // deactivated after 500 ms
    EXPECT_GT(moved, 0.0f);

    TZRLInputController up;
    // With 0 as the last argument the target is not dropped during the 1000 steps, so the ramp can
    // run its full 1000 ms and reach 1.
    TZRL_D3D_Renderer::Init_InputController(up, 1.0f, 1.0f, 1000, 1000, 0);
    for (int i = 0; i < 1000; ++i)
        TZRL_D3D_Renderer::Update_InputController(up, 1);
    EXPECT_NEAR(up.V, 1.0f, 1e-3);
    // A new target restarts the ramp; the target-only form keeps the limit.
    TZRL_D3D_Renderer::Init_InputController(up, -3.0f);
    // The limit applies to the size and keeps the direction: -3 with a limit of 1 becomes -1.
    EXPECT_EQ(up.VDestination, -1.0f);
    EXPECT_EQ(up.BisherigeDauer_Aktion, 0);
    const float step = TZRL_D3D_Renderer::Update_InputController(up, 100);
    EXPECT_LT(up.V, 1.0f); // slowing down towards -1
    EXPECT_NEAR(step, 0.1f * up.V, 1e-6); // the new speed over 0.1 s
}

} // namespace

#include "platform/gl/FakeRenderDevice.h"

#include <QRegularExpression>

namespace {

TEST(RendererTexMemInfos, TextOfVideoAndMainMemoryOnlyWhenInitialised) {
    TZRL_D3D_Renderer renderer(nullptr);
    // Stale values are planted so that the next call can be seen to clear them: it returns false
    // but still resets both the number and the text.
    renderer.AvailableTextureMemory = 7;
    renderer.TexMemInfoDescr = QStringLiteral("old");
    EXPECT_FALSE(renderer.UpdateTexMemInfos());
    EXPECT_EQ(renderer.AvailableTextureMemory.load(), 0u);
    EXPECT_TRUE(renderer.TexMemInfoDescr.isEmpty());

    // A device that does not tell its free video memory.
    renderer.SetRenderDevice(std::make_shared<gl::TFakeRenderDevice>());
    renderer.FRenderer_Initialized = true;
    EXPECT_TRUE(renderer.UpdateTexMemInfos());
    // Taken back before the renderer goes out of scope, since the flag was set without a real
    // initialisation.
    renderer.FRenderer_Initialized = false;
    EXPECT_EQ(renderer.AvailableTextureMemory.load(), 0u);
    // The RAM figures depend on the machine, so only their form is checked: one to three digits
    // and then at least one group of a dot and three digits. 16.384 matches, a bare 512 does not.
    // The video memory is fixed at 0.000 because the fake device reports none.
    const QRegularExpression text(
        QStringLiteral("^VRAM available: 0\\.000 MB  RAM: \\d{1,3}(\\.\\d{3})+ of \\d{1,3}(\\.\\d{3})+ MB$"));
    EXPECT_TRUE(text.match(renderer.TexMemInfoDescr).hasMatch()) << renderer.TexMemInfoDescr.toStdString();
}

} // namespace
