// The show on the program's output window on the X display: the window
// "Screen" that the running program made, with its caption buttons, clicks,
// camera keys, Escape and cursor hiding; and a show of a picture followed by
// a video clip, started with Space in the main window, whose output grabbed
// from the screen matches the picture and the clip's frames at the play
// position a web page on the program's web server reads while it plays and
// after jumps while it is paused, and whose sound in the PipeWire null sink
// is the program's offline mix of the show; a clip that is away for a
// moment while the show loops.

#include "app/OutputRenderer.h"
#include "app/ProgramScreenTarget.h"
#include "control/KTR_WebServer.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/Global_Log.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "media/ZRL_VideoOnTexture_Player.h"
#include "media/ZRL_VideoRenderFilter.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "scene/forms/Form_QuovantaOutput.h"
#include "support/MediaClips.h"
#include "support/OfflineMix.h"
#include "support/ProgramFixture.h"
#include "support/StartLogo.h"
#include "support/ProgramProcess.h"
#include "support/SinkRecording.h"
#include "support/WavFile.h"
#include "support/XTestInput.h"
#include "ui/forms/controls/ZRL_Components.h"
#include "audio/WaveMixer.h"
#include "audio/ZRL_AudioStreamReader.h"
#include "audio/ZRL_AudioStreamReaderManager.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace marlith {
namespace programvideoshow {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int ClipW = 640, ClipH = 360, ClipFrames = 150;

class TProgramVideoShowTest : public test::TProgramTest {
protected:
    void SetUp() override {
        test::TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        Manager = Harness.Program().QuovantaManager();
        ASSERT_NE(Manager, nullptr);
        Renderer = Manager->Renderer();
        Output = app::ProgramOutputForm();
        ASSERT_NE(Output, nullptr) << "no output window on this display";
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000))
            << "the program's renderer did not initialise";
    }
    // The tests' clock and cursor hooks read the tests' own locals, which are
    // gone before the program ends (and runs the window's idle steps once
    // more).
    void TearDown() override {
        if (Output) {
            Output->Clock = nullptr;
            Output->CursorPos = nullptr;
        }
        test::TProgramTest::TearDown();
    }
    TZRLSpeedButton* Button(const char* Name) const { return Output->Button(QLatin1String(Name)); }
    // A show of one empty object track, opened from the menu.
    void OpenEmptyShow() {
        const QString project = ShowFolder(QStringLiteral("empty")) + QStringLiteral("/Empty.KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 20 * Second,
                                                      {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {}));
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    }

    TQuovantaManager* Manager = nullptr;
    TZRL_D3D_Renderer* Renderer = nullptr;
    TFormQuovantaOutput* Output = nullptr;
};

TEST_F(TProgramVideoShowTest, TheOutputWindowIsTheScreenFormTheRendererDrawsInto) {
    ASSERT_NO_FATAL_FAILURE(OpenEmptyShow());
    EXPECT_EQ(Output->windowTitle(), QStringLiteral("Screen"));
    EXPECT_EQ(Output->objectName(), QStringLiteral("FormQuovantaOutput"));
    // The manager places the form's window; the renderer draws into the
    // surface inside it.
    EXPECT_EQ(Manager->OutputWindow(), Output->windowHandle());
    EXPECT_TRUE(Output->isVisible());
    const QRect client = Output->geometry();
    EXPECT_EQ(Renderer->FRenderWindowClientWidth.load(), client.width());
    EXPECT_EQ(Renderer->FRenderWindowClientHeight.load(), client.height());
    // The window's own commands come through the main window's screen menu.
    QAction* stayOnTop = Main->Actions().Action(QStringLiteral("Action_quovanta_StayonTop"));
    ASSERT_NE(stayOnTop, nullptr);
    const bool before = Output->StayOnTop();
    stayOnTop->trigger();
    EXPECT_EQ(Output->StayOnTop(), !before);
    stayOnTop->trigger();
    EXPECT_EQ(Output->StayOnTop(), before);
}

// The screen menu's marks and captions show the output window's and the
// renderer's state, whoever changed it.
TEST_F(TProgramVideoShowTest, TheScreenMenuShowsTheOutputWindowsAndTheRenderersState) {
    ASSERT_NO_FATAL_FAILURE(OpenEmptyShow());
    const auto action = [&](const char* Name) { return Main->Actions().Action(QLatin1String(Name)); };
    QAction* stayOnTop = action("Action_quovanta_StayonTop");
    QAction* fullDesktop = action("Action_quovanta_MaximizeToDesktop");
    QAction* black = action("Action_quovanta_Toggle_BlackScreen");
    QAction* brightness = action("Action_quovanta_BrightnessFullscreen");
    QAction* camera = action("Action_quovanta_ActualCamera");
    QAction* synced = action("Action_quovanta_ActualCamera_EnabledSyncronizedToProject");
    QAction* allDefault = action("Action_quovanta_AllCamerasDefault");
    ASSERT_TRUE(stayOnTop && fullDesktop && black && brightness && camera && synced && allDefault);
    const auto shows = [](const std::function<bool()>& Holds) { return TProgramHarness::RunUntil(Holds, 5000); };

    // Full desktop can be chosen while the output window is shown.
    ASSERT_TRUE(Output->isVisible());
    EXPECT_TRUE(shows([&] { return fullDesktop->isEnabled(); }));
    // Switched on the output window itself (its own menu, a remote
    // command), not through the entry, which would mark itself.
    const bool onTop = Output->StayOnTop();
    for (const bool on : {!onTop, onTop}) {
        Output->SetStayOnTop(on);
        EXPECT_TRUE(shows([&] { return stayOnTop->isChecked() == on; })) << "stay on top " << on;
    }
    for (const bool on : {true, false}) {
        Renderer->SetBlendOutScreen(on);
        EXPECT_TRUE(shows([&] { return black->isChecked() == on; })) << "black screen " << on;
    }
    Renderer->SetBrightness_FullScreen(300);
    EXPECT_TRUE(shows([&] { return brightness->text() == QStringLiteral("Fullscreen Brightness (300)"); }))
        << brightness->text().toStdString();
    Renderer->SetBrightness_FullScreen(app::TProgramScreenTarget::DefaultBrightness);
    EXPECT_TRUE(shows([&] { return brightness->text() == QStringLiteral("Fullscreen Brightness (255)"); }))
        << brightness->text().toStdString();
    // No camera of the show is free: the active one follows the project.
    EXPECT_TRUE(shows([&] { return camera->text().startsWith(QStringLiteral("Actual camera [")); }))
        << camera->text().toStdString();
    EXPECT_TRUE(synced->isChecked());
    EXPECT_TRUE(allDefault->isChecked());
}

TEST_F(TProgramVideoShowTest, TheCaptionButtonsFollowTheRendererAndThePresets) {
    int64_t now = 100000;
    Output->Clock = [&] { return now; };
    const QPoint nearBar = Output->mapToGlobal(QPoint(Output->width() - 20, 10));
    QPoint cursor = nearBar;
    Output->CursorPos = [&] { return cursor; };

    // The refresh rate: the desktop's in brackets while none is set; chosen
    // from the menu (listed from the last rate to the first), the rate.
    // (The display of the test services has modes of its own: the window
    // reads the rates of a 60 Hz desktop with a 100 Hz mode instead.)
    Output->DesktopRefreshRate = [] { return 60u; };
    Output->RefreshRates = [] {
        return QStringList{QStringLiteral("unchanged (Desktop: 60Hz)"), QStringLiteral("60Hz"), QStringLiteral("100Hz")};
    };
    Renderer->FUsed_FullscreenMode_RefreshRate.store(0);
    TZRLSpeedButton* refresh = Button("ZRLSpeedButton_RefreshRate");
    ASSERT_NE(refresh, nullptr);
    refresh->setProperty("Tag", qlonglong(-1));
    Output->IdleActionForced(now);
    EXPECT_EQ(refresh->text(), QStringLiteral("(60Hz)"));
    Output->PreparePopup(QStringLiteral("PopupMenu_FullscreenRefreshrates"));
    QMenu* rates = Output->Menu(QStringLiteral("PopupMenu_FullscreenRefreshrates"));
    ASSERT_NE(rates, nullptr);
    QStringList listed;
    for (QAction* a : rates->actions())
        listed << a->text();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("100Hz"), QStringLiteral("60Hz"),
                                   QStringLiteral("unchanged (Desktop: 60Hz)")}));
    rates->actions().front()->trigger();
    EXPECT_EQ(Renderer->FUsed_FullscreenMode_RefreshRate.load(), 100u);
    now += 300;
    Output->IdleActionForced(now);
    EXPECT_EQ(refresh->text(), QStringLiteral("100Hz"));
    Renderer->SetUsed_FullscreenMode_RefreshRate(0);

    // Anti-aliasing off: the button up, the hint says so.
    TZRLSpeedButton* aa = Button("ZRLSpeedButton_AntiAliasing_Enabled");
    Renderer->FUsed_MultisamplingType.store(D3DMULTISAMPLE_NONE);
    Renderer->FUsed_MultisamplingQuality.store(0);
    now += 300;
    Output->IdleActionForced(now);
    EXPECT_EQ(aa->toolTip(), QStringLiteral("Antialiasing: OFF"));
    EXPECT_FALSE(aa->GetDown());

    // The bar shows near the top right corner and stays 2 s after the
    // pointer left it (not over the render area).
    EXPECT_TRUE(Output->CaptionButtons()->isVisible());
    const int64_t seen = now;
    cursor = Output->mapToGlobal(QPoint(Output->width() + 200, Output->height() + 200));
    now = seen + 1000;
    Output->IdleActionForced(now);
    EXPECT_TRUE(Output->CaptionButtons()->isVisible()) << "1 s after the pointer left";
    now = seen + 2000;
    Output->IdleActionForced(now);
    EXPECT_FALSE(Output->CaptionButtons()->isVisible()) << "2 s after the pointer left";

    // A rendered preset in LAN server mode leaves the multi-head buttons
    // inert.
    auto* component = dynamic_cast<TZRL_MultiheadRendererComponent*>(Renderer->FAdapterConfigurator.get());
    ASSERT_NE(component, nullptr);
    TZRL_MultiAdapterPresentationConfiguration_Preset* rendered = component->Manager().CurrentPreset_Rendered();
    ASSERT_NE(rendered, nullptr);
    const bool multihead = Renderer->FUseMultiheadMode.load();
    rendered->SetKTRLANServerMode(true);
    Button("ZRLSpeedButton_EnableMultiheadMode")->Click();
    EXPECT_EQ(Renderer->FUseMultiheadMode.load(), multihead);
    Button("ZRLSpeedButton_Select_MultiheadMode")->Click();
    EXPECT_FALSE(Output->Menu(QStringLiteral("PopupMenu_quovanta_MultiheadPresets"))->isVisible());
    rendered->SetKTRLANServerMode(false);
    Button("ZRLSpeedButton_EnableMultiheadMode")->Click();
    EXPECT_EQ(Renderer->FUseMultiheadMode.load(), !multihead);
    Renderer->SetUseMultiheadMode(multihead);

    // The preset menu lists the presets, the current one checked.
    Output->PreparePopup(QStringLiteral("PopupMenu_quovanta_MultiheadPresets"));
    QMenu* presets = Output->Menu(QStringLiteral("PopupMenu_quovanta_MultiheadPresets"));
    int checked = 0, items = 0;
    for (QAction* a : presets->actions()) {
        if (a->isSeparator())
            break;
        ++items;
        checked += a->isChecked() && a->text() == component->Manager().CurrentPreset()->Name();
    }
    EXPECT_EQ(items, component->Manager().PresetsCount());
    EXPECT_EQ(checked, 1);
}

// The virtual screen's present does not wait for a refresh: a playing show
// still draws one frame per refresh period, not as many as the rasteriser
// manages. Counted in frames over about a second of the program clock.
TEST_F(TProgramVideoShowTest, APlayingShowDrawsOneFramePerRefreshPeriod) {
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenEmptyShow());
    ASSERT_TRUE(Manager->VSync());
    ASSERT_TRUE(Manager->RenderSleepTime_Always_ON());
    gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 5000));
    TProgramHarness::RunFor(500);
    const int64_t firstFrame = Renderer->RenderFrameNr.load();
    const int64_t from = Renderer->Clock().NowMicroseconds();
    TProgramHarness::RunFor(1000);
    const int64_t frames = Renderer->RenderFrameNr.load() - firstFrame;
    const int64_t elapsed = Renderer->Clock().NowMicroseconds() - from;
    gmm->SetStatus(msStopped);
    const double period = double(Renderer->FCurrentRefreshIntervall.load()) * 1000.0;
    const int64_t most = int64_t(double(elapsed) / period) + 2;
    EXPECT_GT(frames, 0) << "the show was not drawn";
    EXPECT_LE(frames, most) << "frames drawn in " << elapsed << " us at a refresh period of " << period << " us";
}

// A playing show's frame is seen once presented: its video frames are the
// show's at that moment, the frame loop's own measured latency after the
// position the frame took. A standing show's frames show its position as it
// is.
TEST_F(TProgramVideoShowTest, APlayingFramesVideoIsChosenForTheMomentTheFrameIsSeen) {
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenEmptyShow());
    gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Manager->Status() == msPlaying; }, 5000));
    const int64_t drawn = Renderer->RenderFrameNr.load();
    ASSERT_TRUE(
        TProgramHarness::RunUntil([&] { return Renderer->RenderFrameNr.load() >= drawn + 20; }, 10000))
        << "the playing show was not drawn";
    const int64_t latency = Renderer->FPresentLatencyUS.load();
    const int64_t lead = Renderer->FrameMediaState().PresentationLead;
    EXPECT_GT(latency, 0) << "the frame loop measured no latency";
    // The latency is smoothed over frames: the lead of one frame lies near it.
    EXPECT_NEAR(double(lead), double(latency) * 10.0, double(latency) * 10.0 / 2 + 10000.0);
    gmm->SetStatus(msPaused);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Manager->Status() == msPaused; }, 5000));
    const int64_t paused = Renderer->RenderFrameNr.load();
    ASSERT_TRUE(
        TProgramHarness::RunUntil([&] { return Renderer->RenderFrameNr.load() >= paused + 2; }, 10000))
        << "the paused show was not drawn";
    EXPECT_EQ(Renderer->FrameMediaState().PresentationLead, 0) << "a paused frame shows the position as it is";
    gmm->SetStatus(msStopped);
}

TEST_F(TProgramVideoShowTest, ClicksKeysAndTheCursorOverTheOutput) {
    int64_t now = 500000;
    Output->Clock = [&] { return now; };
    const QPoint centre = Output->mapToGlobal(Output->rect().center());
    QPoint cursor = centre;
    Output->CursorPos = [&] { return cursor; };
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenEmptyShow());

    // Left held and right clicked: play and pause, but not within 200 ms of
    // the window's activation.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(Output, &activate);
    EXPECT_EQ(Output->ActivationTime(), now);
    const TMediaStatus status = gmm->Status();
    now += 150;
    Output->HandleMousePress(Qt::LeftButton, Qt::LeftButton, centre);
    EXPECT_FALSE(Output->HandleMouseRelease(Qt::RightButton, Qt::LeftButton, centre));
    EXPECT_EQ(gmm->Status(), status) << "a click within 200 ms of the activation";
    Output->HandleMouseRelease(Qt::LeftButton, Qt::NoButton, centre);
    now += 100;
    Output->HandleMousePress(Qt::LeftButton, Qt::LeftButton, centre);
    EXPECT_TRUE(Output->HandleMouseRelease(Qt::RightButton, Qt::LeftButton, centre));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 5000));
    EXPECT_TRUE(Output->HandleMouseRelease(Qt::RightButton, Qt::LeftButton, centre));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPaused; }, 5000));
    Output->HandleMouseRelease(Qt::LeftButton, Qt::NoButton, centre);
    gmm->SetStatus(msStopped);

    // The camera keys give the renderer's input controllers their targets;
    // releasing the key brings the target back to 0.
    struct TKey {
        int Key;
        TZRLInputController* Controller;
        float Target;
    } keys[] = {
        {Qt::Key_Left, &Renderer->PositionX_Input, -10.0f}, {Qt::Key_Right, &Renderer->PositionX_Input, 10.0f},
        {Qt::Key_Up, &Renderer->PositionZ_Input, 10.0f},    {Qt::Key_Down, &Renderer->PositionZ_Input, -10.0f},
        {Qt::Key_Shift, &Renderer->PositionY_Input, 10.0f}, {Qt::Key_Control, &Renderer->PositionY_Input, -10.0f},
        {Qt::Key_PageDown, &Renderer->RotationZ_Input, -50.0f}, {Qt::Key_Delete, &Renderer->RotationZ_Input, 50.0f},
    };
    Manager->SetUserCameraControlActive(true);
    for (const TKey& k : keys) {
        EXPECT_TRUE(Output->HandleKey(k.Key, true)) << k.Key;
        EXPECT_EQ(k.Controller->VDestination, k.Target) << k.Key;
        EXPECT_TRUE(Output->HandleKey(k.Key, false)) << k.Key;
        EXPECT_EQ(k.Controller->VDestination, 0.0f) << k.Key;
    }
    EXPECT_FALSE(Output->HandleKey(Qt::Key_A, true));
    Manager->SetUserCameraControlActive(false);
    EXPECT_FALSE(Output->HandleKey(Qt::Key_Left, true)) << "without the user's camera control";
    Manager->SetUserCameraControlActive(true);

    // The cursor over the output hides after 3 s at rest and comes back on
    // a move of 3 px.
    Manager->SetMouseHidingDelay(3000);
    Renderer->SetHideCursor(true);
    Output->CheckCursorVisibility(true);
    now += 2999;
    Output->CheckCursorVisibility(false);
    EXPECT_FALSE(Output->CursorHidden());
    now += 2;
    Output->CheckCursorVisibility(false);
    EXPECT_TRUE(Output->CursorHidden());
    EXPECT_EQ(Output->RenderSurface()->cursor().shape(), Qt::BlankCursor);
    cursor += QPoint(3, 0);
    Output->CheckCursorVisibility(false);
    EXPECT_FALSE(Output->CursorHidden());
    EXPECT_NE(Output->RenderSurface()->cursor().shape(), Qt::BlankCursor);
    Renderer->SetHideCursor(false);
}

// Escape pressed over the fullscreen output gives the operator the windowed
// output back, where it was.
TEST_F(TProgramVideoShowTest, EscapeOverTheFullscreenOutputGivesTheWindowBack) {
    test::TXDisplayInput x;
    ASSERT_TRUE(x.Usable()) << "no X display";
    const uint32_t window = uint32_t(Output->winId());
    QRect windowed;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !(windowed = x.WindowRect(window)).isEmpty(); }, 10000));
    const QRect screen = Output->screen()->geometry();
    Manager->SetFullScreen(true);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return Renderer->FActuallyFullScreen.load() && x.WindowRect(window) == screen; }, 10000));
    x.Focus(window);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Output->isActiveWindow(); }, 5000));
    ASSERT_TRUE(x.Keys({XK_Escape}));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !Manager->FullScreen() && x.WindowRect(window) == windowed; },
                                          10000))
        << "the output lies at " << x.WindowRect(window).x() << "," << x.WindowRect(window).y() << " "
        << x.WindowRect(window).width() << "x" << x.WindowRect(window).height();
}

// ---------------------------------------------------------------------------
// The video show

// A smooth picture (so that scaling it gives the same colours here and on
// the output): red across, green down, blue from the centre.
QImage ShowPicture() {
    QImage picture(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const double d = std::hypot(x - 960.0, y - 540.0) / 1101.0;
            picture.setPixel(x, y, qRgb(40 + x * 170 / 1920, 30 + y * 180 / 1080, int(200 - 150 * d)));
        }
    return picture;
}

// The bars of clip frame N.
QImage BarCodePicture(int N, int W, int H) {
    QImage bars(W, H, QImage::Format_RGB32);
    for (int x = 0; x < W; ++x) {
        const int bit = test::BarCodeBits - 1 - x * test::BarCodeBits / W;
        const QRgb c = (N >> bit) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        for (int y = 0; y < H; ++y)
            bars.setPixel(x, y, c);
    }
    return bars;
}

// The share of pixels of Got inside Area (shrunk by 2 px against edge
// filtering) within 8 per channel of Want scaled into Area.
double MatchingShare(const QImage& Got, const QRect& Area, const QImage& Want, QString* Worst) {
    const QRect inner = Area.adjusted(2, 2, -2, -2).intersected(Got.rect());
    if (inner.isEmpty())
        return 0;
    const QImage ref = Want.scaled(Area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int64_t ok = 0, all = 0;
    int worst = -1;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb g = Got.pixel(x, y), w = ref.pixel(x - Area.left(), y - Area.top());
            const int d = std::max({std::abs(qRed(g) - qRed(w)), std::abs(qGreen(g) - qGreen(w)),
                                    std::abs(qBlue(g) - qBlue(w))});
            ok += d <= 8;
            ++all;
            if (d > worst && Worst) {
                worst = d;
                *Worst = QStringLiteral("worst %1 at %2,%3: %4 for %5")
                             .arg(d)
                             .arg(x)
                             .arg(y)
                             .arg(QString::number(g & 0xFFFFFF, 16), QString::number(w & 0xFFFFFF, 16));
            }
        }
    return double(ok) / double(all);
}

class TProgramVideoShowPlayTest : public TProgramVideoShowTest {
protected:
    // The image quad of the object at Address in window pixels of a grab of
    // size Size (the default camera shows one unit of height over the
    // window's height).
    QRect QuadOnOutput(int32_t Address, const QSize& Size) {
        TZRL_D3D_Image* image = Manager->GetQuovanta_ObjectDevice(Address)->QuovantaDrawer()->ScreenImage();
        std::array<float, 4> e{1e9f, -1e9f, 1e9f, -1e9f};
        image->Enter_ObjectAccessArea(5000);
        for (const auto& t : image->FObjectTriangleList)
            for (const auto& p : t.V) {
                e[0] = std::min(e[0], p.x), e[1] = std::max(e[1], p.x);
                e[2] = std::min(e[2], p.y), e[3] = std::max(e[3], p.y);
            }
        image->Leave_ObjectAccessArea();
        // Without a finite vertex (no triangles yet, or none placed) the
        // object covers nothing: an empty area, not one far off the output.
        if (!(e[0] <= e[1] && e[2] <= e[3]))
            return {};
        const double W = Size.width(), H = Size.height();
        const double perUnitX = W / double(Renderer->FAspectRatio_Screen_Corrected.load()), perUnitY = H;
        const QPoint tl(int(std::lround(W / 2 + e[0] * perUnitX)), int(std::lround(H / 2 - e[3] * perUnitY)));
        const QPoint br(int(std::lround(W / 2 + e[1] * perUnitX)), int(std::lround(H / 2 - e[2] * perUnitY)));
        return QRect(tl, br - QPoint(1, 1));
    }
    QImage Grab(test::TXDisplayInput& X) {
        const QRect r = X.WindowRect(uint32_t(Output->winId()));
        return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    }
    // The clip frame the output shows (-1: none readable).
    static int ShownFrame(const QImage& Img) {
        if (Img.isNull())
            return -1;
        const QImage row = Img.copy(0, Img.height() / 2, Img.width(), 1).convertToFormat(QImage::Format_Grayscale8);
        return test::ReadBarCode(row.constBits(), row.width(), 1);
    }
    // The statistics lines of the video players (their multibuffers' ranges
    // and read positions), to tell a late decoder from a late texture.
    std::string VideoStatistics() {
        std::string r;
        for (IZRL_PooledVideoPlayer* p :
             dynamic_cast<TGlobal_VideoObjectsManager*>(Renderer->FVideoObjectsManager.get())->ActivePlayers())
            if (auto* v = dynamic_cast<TZRL_VideoOnTexture_Player*>(p); v && v->VideoRenderFilter())
                r += v->VideoRenderFilter()->StatisticsText().toStdString() + "\n";
        return r;
    }
    // A web page on the program's web server, as the operator serves one:
    // the server enabled on loopback (a free port), the page subscribed to
    // the play position once the server offers its channels.
    void OpenWebPage() {
        TKTRWebServer* web = Harness.Program().WebServer();
        ASSERT_NE(web, nullptr);
        TKTRWebServerSettings settings = web->Settings();
        settings.Port = QStringLiteral("0");
        settings.ListenAddress = QStringLiteral("127.0.0.1");
        settings.Enabled = true;
        web->SetSettings(settings);
        // The server follows the stored "Enabled" on an idle pass (every
        // 5 s) and publishes only while it is set: a server started without
        // it is stopped again by the next such pass.
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return web->Active(); }, 15000)) << "the web server did not start";
        // The server offers its channels from its first publish pass on: a
        // subscription before that is refused, and the page tries again.
        QString error;
        bool open = false;
        for (int attempt = 0; attempt < 20 && !open; ++attempt) {
            open = Page.Open(QStringLiteral("127.0.0.1"), web->ServerPort(), {PositionChannel()}, error, 2000);
            if (!open)
                TProgramHarness::RunFor(250);
        }
        ASSERT_TRUE(open) << error.toStdString();
    }
    static QString PositionChannel() { return QStringLiteral("Playposition_long"); }
    // The newest play position the page received (100-ns units), -1 before
    // the first.
    int64_t PagePosition() const {
        int64_t ms = 0;
        const QString text = Page.Last(PositionChannel());
        return !text.isEmpty() && TimeTextToValue(ms, 1000, text, false) ? ms * 10000 : -1;
    }
    // Waits for the next position the page receives; -1 when none came.
    int64_t NextPagePosition() {
        const size_t received = Page.Values(PositionChannel()).size();
        if (!TProgramHarness::RunUntil([&] { return Page.Values(PositionChannel()).size() > received; }, 3000))
            return -1;
        return PagePosition();
    }
    std::string PageShows() const {
        return "the page shows \"" + Page.Last(PositionChannel()).toStdString() + "\"";
    }
    void TearDown() override {
        Page.Close();
        TProgramVideoShowTest::TearDown();
    }

    TQuovantaObjectLoadObjectCommand* Command(int32_t Address) {
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        TCommandList* list =
            gmm && gmm->CommandListManager()
                ? gmm->CommandListManager()->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), Address, false)
                : nullptr;
        return list ? dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(0)) : nullptr;
    }

    test::TWebChannelWatch Page;
};

// A picture, then a video clip with sound, played from the main window: the
// output shows the picture and the clip frame at the play position that a
// web page on the program's web server shows, the sink plays the show's
// offline mix, and jumps while paused show their exact frames.
TEST_F(TProgramVideoShowPlayTest, APictureThenAVideoClipPlayOnTheOutput) {
    test::TXDisplayInput x;
    ASSERT_TRUE(x.Usable()) << "no X display";
    const QString folder = ShowFolder(QStringLiteral("videoshow"));
    const QString pictureFile = folder + QStringLiteral("/stage.png");
    const QImage picture = ShowPicture();
    ASSERT_TRUE(picture.save(pictureFile, "PNG"));
    const QString clip = folder + QStringLiteral("/bars.mkv");
    QString error;
    // The clip's sound: a tone whose pitch wanders, so that the recording
    // matches it at one lag only (a steady tone matches itself a period
    // later), kept low against the sink's resampling.
    const std::vector<double> tone = test::WanderingTone(ClipFrames / 25.0, 441.0, 60.0, 0.25, 3);
    QByteArray toneSamples(qsizetype(tone.size() * 4), Qt::Uninitialized);
    for (size_t f = 0; f < tone.size(); ++f) {
        const auto v = int16_t(std::lround(32767 * tone[f]));
        std::memcpy(toneSamples.data() + f * 4, &v, 2);
        std::memcpy(toneSamples.data() + f * 4 + 2, &v, 2);
    }
    const QString toneFile = folder + QStringLiteral("/tone.wav");
    ASSERT_TRUE(test::WriteWavFile(toneFile, toneSamples, 2, test::SinkRate, 16));
    ASSERT_TRUE(test::MakeBarCodeClip(clip, ClipFrames, ClipW, ClipH, &error, 0, toneFile)) << error.toStdString();

    // Object track 0: the picture from 0 to 3 s; object track 1: the clip
    // from 3 to 9 s (its medium set as the command's editor sets it).
    const auto load = [](int32_t Address, int32_t GUID, int64_t Start, int64_t Duration, const QString& File,
                         int64_t Preload) {
        return QStringList{QStringLiteral("Type=13"),
                           QStringLiteral("CommandGUID=%1").arg(GUID),
                           QStringLiteral("Address=%1").arg(Address),
                           QStringLiteral("StartTime=%1").arg(Start),
                           QStringLiteral("Duration=%1").arg(Duration),
                           QStringLiteral("PreloadTime=%1").arg(Preload),
                           QStringLiteral("ImageFile=") + File};
    };
    const QString project = folder + QStringLiteral("/Video Show.KTR_Project_Quovanta_Veldt");
    // The show's clock runs with the sound card: the PipeWire null sink.
    ASSERT_TRUE(Harness.PlayOnPipeWireSink(error)) << error.toStdString();
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(
        project, 20 * Second,
        {{QStringLiteral("TQuovantaObjectSpurControl"), 80}, {QStringLiteral("TQuovantaObjectSpurControl"), 80}},
        {load(0, 61, 0, 3 * Second, pictureFile, 0), load(1, 62, 3 * Second, 6 * Second, QString(), 2 * Second)}));
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TQuovantaObjectLoadObjectCommand* video = Command(1);
    ASSERT_NE(video, nullptr);
    video->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
    video->StreamingMediaDataObject()->SetSourceName(clip);
    video->SetStreamAudio(true);
    video->SetVideoPlayback(0, true);
    // Between two frames the multibuffer's blending techniques show both
    // mixed; the clip keeps its multibuffer without blending, so that every
    // grab holds one whole frame to compare.
    {
        TZRL_StreamingMediaDataObject* d = video->StreamingMediaDataObject();
        d->VideoMultibufferEnginge_UseGlobalSettings = false;
        d->VideoMultibufferEnginge_ON = true;
        d->VideoMultibufferEnginge_FrameBlendingTechnique = fbtNoBlend;
        // A second of buffer (the editor's field takes 100 ms to 100 s):
        // the decoder runs a quarter of it ahead of the play position. With
        // the default 100 ms it may run only 25 ms ahead, too little for a
        // decoder that shares a loaded machine with the software renderer:
        // the frames then come two to four late.
        d->VideoMultibufferEnginge_BufferLengthTotal = Second;
    }
    video->Reload(false, true);
    for (int32_t a : {0, 1})
        Manager->GetQuovanta_ObjectDevice(a)->SetEnabled(true);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    test::EndStartLogo(*Renderer);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; },
                                          40000));
    // The video conversion's first draws were rehearsed on the renderer's
    // device once the opened project had the effects made, before the show
    // plays.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->FFirstDrawsRehearsals.load() == 1; }, 20000));
    ASSERT_NO_FATAL_FAILURE(OpenWebPage());
    gmm->SetPlayPosition(0);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return Manager->GetQuovanta_ObjectDevice(0)->QuovantaDrawer()->ScreenImage()->ObjectLoaded(); }, 30000))
        << "the picture was not loaded\n" << Get_Log().right(3000).toStdString();


    // Play is pressed in the main window; the pointer then rests away from
    // the output.
    const uint32_t mainWindow = x.FindWindow(Main->windowTitle(), nullptr);
    ASSERT_NE(mainWindow, 0u);
    x.Focus(mainWindow);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Main->isActiveWindow(); }, 5000));
    test::TSinkRecorder recorder;
    const QString soundFile = folder + QStringLiteral("/played.wav");
    ASSERT_TRUE(recorder.Start(soundFile, error)) << error.toStdString();
    ASSERT_TRUE(x.Keys({XK_space}));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 5000))
        << "Space did not start the show";
    x.MoveTo(0, QGuiApplication::primaryScreen()->geometry().height() - 1);

    // While it plays: the picture near 1.0 s, the clip's frames near 4.0
    // and 5.5 s, within a frame of the play positions the page showed just
    // before and received just after the grab.
    for (const int64_t at : {Second, 4 * Second, 11 * Second / 2}) {
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return PagePosition() >= at; }, 20000))
            << PageShows() << ", status " << int(gmm->Status());
        // The grab shows a frame the renderer drew after the position was
        // published: two frames further on.
        const int64_t before = PagePosition();
        const int64_t drawn = Renderer->RenderFrameNr.load();
        ASSERT_TRUE(
            TProgramHarness::RunUntil([&] { return Renderer->RenderFrameNr.load() >= drawn + 2; }, 5000))
            << "no frame drawn after " << double(before) / Second << " s";
        const QImage img = Grab(x);
        const int64_t after = NextPagePosition();
        ASSERT_GE(after, before) << PageShows() << " after the grab";
        QString worst;
        if (at < 3 * Second) {
            const QRect quad = QuadOnOutput(0, img.size());
            const double share = MatchingShare(img, quad, picture, &worst);
            EXPECT_GE(share, 0.995) << "the picture at " << double(before) / Second << " s in " << quad.x() << ","
                                    << quad.y() << " " << quad.width() << "x" << quad.height() << ": "
                                    << worst.toStdString();
            continue;
        }
        const int shown = ShownFrame(img);
        const int first = int((before - 3 * Second) * 25 / Second), last = int((after - 3 * Second) * 25 / Second);
        EXPECT_GE(shown, first - 1) << "at " << double(before) / Second << " s\n" << VideoStatistics();
        EXPECT_LE(shown, last + 1) << "at " << double(after) / Second << " s";
        if (shown >= 0) {
            const QRect quad = QuadOnOutput(1, img.size());
            const double share = MatchingShare(img, quad, BarCodePicture(shown, ClipW, ClipH), &worst);
            EXPECT_GE(share, 0.995) << "clip frame " << shown << " in " << quad.x() << "," << quad.y() << " "
                                    << quad.width() << "x" << quad.height() << " of " << img.width() << "x"
                                    << img.height() << ": " << worst.toStdString();
        }
    }

    // The show plays on to its end at 9 s.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return PagePosition() >= 9 * Second + Second / 2; }, 20000))
        << PageShows();
    TWaveMixer* mixer = Harness.Program().WaveMixer();
    std::string readers;
    for (int32_t i = 0; i < mixer->AudioStreamReaderManager()->GetStreamCount(); ++i)
        if (TZRL_AudioStreamReader* r = mixer->AudioStreamReaderManager()->GetStream(i))
            readers += " [" + std::to_string(r->AssignedAddress()) + " loaded " + std::to_string(r->Loaded()) +
                       " failed " + std::to_string(r->LoadingFailed()) + "]";
    gmm->SetStatus(msPaused);
    const test::TStereoFrames played = recorder.Stop(error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The mixer itself never ran short while it played: no clip block came
    // too late, no refill failed, no sound time was lost.
    EXPECT_EQ(mixer->StarvedClipBlocks(), 0);
    EXPECT_EQ(mixer->DropOuts(), 0);

    // Paused, jumps show their exact frames (the players' info texts tell
    // what a player did when one does not).
    Renderer->InfoMode.store(true);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPaused; }, 5000));
    for (const auto& [position, frame] : {std::pair{4 * Second, 25}, std::pair{548 * Second / 100, 62},
                                          std::pair{352 * Second / 100, 13}}) {
        gmm->SetPlayPosition(position);
        int shown = -1;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (shown = ShownFrame(Grab(x))) == frame; }, 20000))
            << "at " << double(position) / Second << " s the output shows frame " << shown << "\n"
            << dynamic_cast<TGlobal_VideoObjectsManager*>(Renderer->FVideoObjectsManager.get())->ActiveVideosInfoStr().toStdString() ;
    }

    // The sink played the show's sound as the program mixes it offline
    // (stopped, its sound device released: the offline mix is player A's).
    gmm->SetStatus(msStopped);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msStopped; }, 5000));
    mixer->ReleaseSoundDevices();
    const test::TStereoFrames mix = test::MixShowOffline(*mixer, *gmm, 90, 100);
    ASSERT_EQ(mix.size(), size_t(9 * test::SinkRate));
    // The offline mix holds the clip's sound from 3 s on, silence before.
    EXPECT_LT(test::Loudness(mix, 0, size_t(3 * test::SinkRate) - 441), 0.001);
    EXPECT_GT(test::Loudness(mix, size_t(3 * test::SinkRate) + 441, mix.size()), 0.05);
    const size_t from = size_t(test::SinkRate) / 2, to = mix.size() - size_t(test::SinkRate) / 10;
    ASSERT_GT(played.size(), to) << "too short a recording";
    const test::TSinkAlignment at =
        test::AlignRecording(played, mix, from, to, recorder.ServerGaps(), recorder.Witness());
    EXPECT_GE(at.Lag, -test::LostAtStartFrames) << "the show started before the recording";
    EXPECT_TRUE(at.Covered) << "the recording ends before the show's end";
    EXPECT_LT(at.Rms, 0.01) << "lag " << at.Lag << " frames, loudness "
                            << test::Loudness(played, 0, played.size()) << ", readers" << readers;
    EXPECT_EQ(at.Mismatches, 0) << "the recording differs from the mix from frame " << at.FirstMismatch << " to "
                                 << at.FirstMismatchEnd << " (lag " << at.LagBeforeMismatch << " before, "
                                 << at.LagAfterMismatch << " after, rms " << at.Rms << ")";
}

// A clip renamed away while its object is loaded and back a few seconds
// later, as a show's medium may vanish and return: the clip's command keeps
// the streams read from the file, so its player, loaded again, does not
// reload over and over against it (which kept the renderer busy so that the
// show did not start again at its loop's start); the show loops on, and the
// project saved while the clip is away and after it returned holds all its
// lines.
TEST_F(TProgramVideoShowPlayTest, AClipRenamedAwayAndBackLeavesTheShowLoopingAndTheProjectWhole) {
    const QString folder = ShowFolder(QStringLiteral("clipaway"));
    const QString clip = folder + QStringLiteral("/bars.mkv");
    const QString away = clip + QStringLiteral(".away");
    QString error;
    ASSERT_TRUE(test::MakeBarCodeClip(clip, 4 * 25, 320, 180, &error)) << error.toStdString();
    const QString project = folder + QStringLiteral("/Clip Away.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(Harness.PlayOnPipeWireSink(error)) << error.toStdString();
    // A picture beside the clip from 0 to 2 s, the clip from 2 to 6 s
    // (loaded from 1 s on); the loop plays 0 to 8 s.
    const QString picture = TProgramHarness::PlainPicture(folder + QStringLiteral("/stage.png"), qRgb(40, 120, 200));
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(
        project, 20 * Second,
        {{QStringLiteral("TQuovantaObjectSpurControl"), 80}, {QStringLiteral("TQuovantaObjectSpurControl"), 80}},
        {TProgramHarness::PictureLoadCommand(picture, 0, 61, 0, 2 * Second),
         {QStringLiteral("Type=13"), QStringLiteral("CommandGUID=62"), QStringLiteral("Address=1"),
          QStringLiteral("StartTime=%1").arg(2 * Second), QStringLiteral("Duration=%1").arg(4 * Second),
          QStringLiteral("PreloadTime=%1").arg(Second)}}));
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TQuovantaObjectLoadObjectCommand* video = Command(1);
    ASSERT_NE(video, nullptr);
    video->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
    video->StreamingMediaDataObject()->SetSourceName(clip);
    video->SetVideoPlayback(0, true);
    video->Reload(false, true);
    for (int32_t a : {0, 1})
        Manager->GetQuovanta_ObjectDevice(a)->SetEnabled(true);
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    timeline->SetAreaStart(0);
    timeline->SetAreaStop(8 * Second);
    Main->SetPlayModeLoop(true);
    TZRL_MediaInformator* streams = video->StreamingMediaDataObject()->MediaInformator();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return streams->VideoStreamCount() > 0; }, 20000))
        << "the command did not learn the clip's streams";
    const auto projectLines = [&] {
        QFile f(project);
        const QByteArray b = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2)
            .count(QStringLiteral("\r\n"));
    };
    ASSERT_TRUE(Main->Project_Save());
    const qsizetype lines = projectLines();

    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    gmm->SetPlayPosition(0);
    gmm->SetStatus(msPlaying);
    const auto playUntil = [&](int64_t Position) {
        return TProgramHarness::RunUntil([&] { return gmm->GetPlayPosition() >= Position; }, 20000);
    };
    ASSERT_TRUE(playUntil(Second + Second / 2)) << "the show stands at " << double(gmm->GetPlayPosition()) / Second;
    ASSERT_TRUE(QFile::rename(clip, away));
    ASSERT_TRUE(playUntil(4 * Second));
    EXPECT_TRUE(Main->Project_Save()) << "the save while the clip is away failed";
    EXPECT_EQ(projectLines(), lines) << "the save while the clip is away";
    ASSERT_TRUE(QFile::rename(away, clip));
    ASSERT_TRUE(playUntil(5 * Second));
    const auto reloads = [] { return Get_Log().count(QStringLiteral("MediaData differs from command -> RELOADING")); };
    const qsizetype reloadsBefore = reloads();
    ASSERT_TRUE(playUntil(7 * Second + Second / 2));
    EXPECT_LE(reloads() - reloadsBefore, 1) << "the clip's player reloads over and over";
    EXPECT_GT(streams->VideoStreamCount(), 0) << "the command lost the clip's streams";

    // The loop's end at 8 s: the show starts again at 0 and plays.
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return gmm->Status() == msPlaying && gmm->GetPlayPosition() < 2 * Second; }, 10000))
        << "the show did not loop: status " << int(gmm->Status()) << " at "
        << double(gmm->GetPlayPosition()) / Second << " s";
    EXPECT_TRUE(Main->Project_Save());
    EXPECT_EQ(projectLines(), lines) << "the save after the clip returned";
    gmm->SetStatus(msStopped);
}

} // namespace programvideoshow
} // namespace marlith
