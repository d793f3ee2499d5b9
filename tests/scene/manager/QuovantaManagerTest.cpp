// The scene manager with its real renderer (frame loop and worker pool
// running) on the platform's recording render device: switching the screen,
// following the transport, the devices of an address, the project's values
// and the display settings read from settings files of several versions.

#include "../SceneTestSupport.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/objects/ZRL_D3D_Image_Prepare.h"
#include "scene/Quovanta_Commands.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_ShaderCommands.h"
#include "scene/ZRL_RenderPrepareHelperThreadManager.h"
#include "support/RecordingVideoPlayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::scenetest;

namespace {

// Test and manager share the fake device, monitors, window and screen saver through shared
// pointers, so a test can script or inspect them before, while and after a manager uses them. A
// test calls Make for its manager; the fixture creates none by itself.
class QuovantaManagerTest : public ::testing::Test {
protected:
    // The hooks and the monitor list are global and have to be in place before Make creates a
    // manager.
    QuovantaManagerTest() {
        TZRL_RendererHostHooks hooks;
        // Read anew at each call, so a test makes the program look closing by setting
        // ApplicationInactive and back again by clearing it.
        hooks.ProgramNotReady = [] { return ApplicationInactive.load(); };
        hooks.SyncAccess = [](bool, std::atomic<int32_t>&, bool, uint32_t) { return true; };
        SetRendererHostHooks(hooks);
        Screens->List = {FakeMonitor({0, 0, 1920, 1080}, "DP-1")};
        SetMonitorProvider(Screens);
        ApplicationInactive.store(false);
    }
    // The manager's threads still use the hooks and monitors, so it goes first. Members are
    // destroyed after this body; without the reset the hooks would be withdrawn under a running
    // manager.
    ~QuovantaManagerTest() override {
        Manager.reset();
        ApplicationInactive.store(true);
        SetMonitorProvider(nullptr);
        SetRendererHostHooks({});
    }

    // The old manager is destroyed before the new one is built; assigning a new one straight away
    // would have both alive for a moment, since make_unique runs first. The reference returned is
    // good until the next Make or Manager.reset().
    TQuovantaManager& Make(int32_t Cores = 4) {
        Manager.reset();
        TQuovantaManagerOptions options;
        options.NumCores = Cores;
        options.ScreenSaver = Saver;
        // Each render window and device asked for is the fixture's one object, so a script set on
        // Device also holds for a device created again after switching off and on.
        options.RenderWindowFactory = [this](QWindow*) { return Window; };
        options.PrepareRenderer = [this](TZRL_D3D_Renderer& R) {
            R.RenderDeviceFactory = [this](QString&) { return Device; };
            R.RequestWindowManagerRestoreHook = [this] { ++Restores; };
            if (AlsoPrepare)
                AlsoPrepare(R);
        };
        Manager = std::make_unique<TQuovantaManager>(std::move(options));
        return *Manager;
    }

    std::shared_ptr<gl::TFakeRenderDevice> Device = std::make_shared<gl::TFakeRenderDevice>();
    std::shared_ptr<TFakeMonitors> Screens = std::make_shared<TFakeMonitors>();
    std::shared_ptr<TFakeRenderWindow> Window = std::make_shared<TFakeRenderWindow>();
    std::shared_ptr<TRecordingScreenSaver> Saver = std::make_shared<TRecordingScreenSaver>();
    // Has to be set before Make, which runs it while the renderer is being prepared.
    std::function<void(TZRL_D3D_Renderer&)> AlsoPrepare;
    QWindow Output;
    int Restores = 0;
    TSceneLogCapture Log;
    // The lambdas in its options refer to this fixture, so it must not outlive the members above;
    // the destructor body sees to that.
    std::unique_ptr<TQuovantaManager> Manager;
};

TEST_F(QuovantaManagerTest, TheScreenIsOnOnlyWhenTheRendererCameUp) {
    struct TCase {
        const char* Name;
        bool OutputWindow;
        bool FinishInitialization;
        bool ProgramClosing;
        bool Enabled;
    };
    // Each of the first three rows lacks one condition, and the last has them all. It has to stay
    // last, because the checks after the loop go on with its manager, whose screen is on.
    const TCase cases[] = {
        {"before the initialisation is finished", true, false, false, false},
        {"without an output window", false, true, false, false},
        {"while the program closes", true, true, true, false},
        {"windowed", true, true, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TQuovantaManager& m = Make();
        if (c.OutputWindow)
            m.SetOutputForm(&Output);
        // Drops the messages from building the manager, so the checks below see just those of the
        // switch.
        Log.Clear();
        ApplicationInactive.store(c.ProgramClosing);
        // Before the initialisation is finished SetEnabled(true) must be refused outright;
        // afterwards the stored setting does the switching.
        if (c.FinishInitialization)
            m.Finished_Initialization(); // switches the screen on as the settings say (on)
        else
            m.SetEnabled(true);
        ApplicationInactive.store(false);
        EXPECT_EQ(m.Enabled(), c.Enabled);
        EXPECT_EQ(m.GetSettings().Enabled, c.Enabled);
        EXPECT_EQ(m.Renderer()->Renderer_Initialized(), c.Enabled);
        EXPECT_EQ(Log.Contains(QStringLiteral("Renderer_Initialize: Windowed... OK")), c.Enabled);
        // Before the initialisation nothing happens at all; later the
        // request is logged whichever branch ran.
        EXPECT_EQ(Log.Contains(QStringLiteral("Initializing Screen...")), c.FinishInitialization);
        EXPECT_EQ(Log.Contains(QStringLiteral("Initializing Screen OK")), c.FinishInitialization);
    }

    // Off again: the device goes, the window hides.
    ASSERT_TRUE(Manager->Enabled());
    EXPECT_TRUE(Output.isVisible());
    Manager->SetEnabled(false);
    EXPECT_FALSE(Manager->Enabled());
    EXPECT_FALSE(Manager->Renderer()->Renderer_Initialized());
    EXPECT_FALSE(Output.isVisible());
    EXPECT_TRUE(Log.Contains(QStringLiteral("Disabling Screen OK")));
    // Switching off must not use the manager up: the same one comes on again.
    Manager->SetEnabled(true);
    EXPECT_TRUE(Manager->Enabled());
}

TEST_F(QuovantaManagerTest, AFailedFullscreenStartFallsBackToTheWindowAndStaysOff) {
    TQuovantaManager& m = Make();
    m.SetOutputForm(&Output);
    // A windowed start that works comes first, so the failure below is due to the scripted device
    // and not to the setup.
    m.Finished_Initialization();
    ASSERT_TRUE(m.Enabled());
    m.SetEnabled(false);
    // Forgets the calls of the windowed start, so an Inhibit found later belongs to the failed
    // one.
    Saver->Calls.clear();

    // From here the device refuses its window surface. The script is still in force when
    // SetSettings asks for the screen further down.
    Device->ScriptResult(QStringLiteral("CreateWindowSurface"), D3DERR_NOTAVAILABLE, 1000);
    m.SetFullScreen(true);
    m.SetEnabled(true);
    EXPECT_FALSE(m.Enabled());
    EXPECT_FALSE(m.FullScreen());
    EXPECT_FALSE(m.Renderer()->FullScreen());
    EXPECT_GE(Restores, 1) << "the saved window arrangement is asked back";
    EXPECT_FALSE(Saver->Calls.contains(QStringLiteral("Inhibit")));

    // A project's settings that want the screen on leave it off when it
    // cannot come on: the outcome is kept, not the wish.
    TQuovantaManagerSettings settings = m.GetSettings();
    settings.Enabled = true;
    m.SetSettings(settings);
    EXPECT_FALSE(m.Enabled());
    EXPECT_FALSE(m.GetSettings().Enabled);
}

TEST_F(QuovantaManagerTest, EachStatusChangeHoldsOrReleasesTheScreenSaverAndSetsTheText) {
    struct TCase {
        TMediaStatus From, To;
        bool FullScreen;
        QStringList Calls;
        const char* Text;
    };
    const QString in = QStringLiteral("Inhibit"), out = QStringLiteral("UnInhibit");
    // Leaving msStopped takes the screen saver's hold once and returning to it releases the hold;
    // changes between paused and playing find it held already and make no call. Playing has an
    // empty text.
    const TCase cases[] = {
        {msStopped, msPaused, false, {in}, "Paused"},
        {msStopped, msPlaying, false, {in}, ""},
        {msPaused, msStopped, false, {out}, "Stopped"},
        {msPaused, msPlaying, false, {}, ""},
        {msPlaying, msStopped, false, {out}, "Stopped"},
        {msPlaying, msPaused, false, {}, "Paused"},
        // In fullscreen the screen saver is off already.
        {msStopped, msPaused, true, {}, "Paused"},
        {msPlaying, msStopped, true, {}, "Stopped"},
    };
    TQuovantaManager& m = Make();
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + " -> " + std::to_string(c.To));
        // Each row starts from windowed and stopped, so a hold left by the row before is released
        // first. Fullscreen is set before the From status, since it decides whether reaching that
        // status calls the screen saver at all.
        m.SetFullScreen(false);
        m.SetStatus(msStopped);
        m.SetFullScreen(c.FullScreen);
        if (c.From == msPlaying)
            m.SetStatus(msPlaying);
        else if (c.From == msPaused)
            m.SetStatus(msPaused);
        ASSERT_EQ(m.Status(), c.From);
        // The way to the From status may have called Inhibit itself; that does not count.
        Saver->Calls.clear();
        m.SetStatus(c.To);
        EXPECT_EQ(m.Status(), c.To);
        EXPECT_EQ(Saver->Calls, c.Calls);
        EXPECT_EQ(m.Renderer()->StatusStr(), QString::fromLatin1(c.Text));
    }

    // The status it has already: nothing changes, not even the text.
    m.SetFullScreen(false);
    m.SetStatus(msPaused);
    // A text that none of the statuses produces. Setting msPaused once more would replace it with
    // Paused if the setter did not stop early.
    m.Renderer()->SetStatusStr(QStringLiteral("kept"));
    Saver->Calls.clear();
    m.SetStatus(msPaused);
    EXPECT_EQ(m.Renderer()->StatusStr(), QStringLiteral("kept"));
    EXPECT_TRUE(Saver->Calls.isEmpty());

    // Without the play status on the output the text stays empty.
    m.SetDisplay_PlayStatus(false);
    // The status changes as usual with the display off; switching the display on again then shows
    // the current status at once, without another change.
    m.SetStatus(msStopped);
    EXPECT_EQ(m.Renderer()->StatusStr(), QString());
    m.SetDisplay_PlayStatus(true);
    EXPECT_EQ(m.Renderer()->StatusStr(), QStringLiteral("Stopped"));

    // A refusing service is logged and changes nothing else.
    Saver->Refuse = true;
    // The new status has to stand although the service refuses the call.
    m.SetStatus(msPaused);
    EXPECT_EQ(m.Status(), msPaused);
    EXPECT_TRUE(Log.Contains(QStringLiteral("Failed to disable screensaver.")));
    m.SetStatus(msStopped);
    EXPECT_TRUE(Log.Contains(QStringLiteral("Failed to restore screensaver state: refused")));
}

TEST_F(QuovantaManagerTest, ThePlayPositionReachesTheFrameLoopAlsoWhileTheScreenIsOff) {
    TQuovantaManager& m = Make();
    ASSERT_FALSE(m.Enabled());
    // Positions count 10,000 to the millisecond, and the conversion cuts off: 123,456,789 / 10,000
    // = 12,345.6789 gives 12,345.
    m.SetPlayPosition(123'456'789);
    EXPECT_EQ(m.PlayPosition(), 123'456'789);
    EXPECT_EQ(m.PlayPositionMS(), 12'345);
    // The frame loop takes position and stop state through this hook; calling it here shows what a
    // frame would be given.
    const auto stopped = m.Renderer()->FrameMediaStateHook();
    EXPECT_EQ(stopped.PlayPosition, 123'456'789);
    EXPECT_TRUE(stopped.Stopped);
    m.SetStatus(msPlaying);
    EXPECT_FALSE(m.Renderer()->FrameMediaStateHook().Stopped);
}

TEST_F(QuovantaManagerTest, ThePlayPositionMovesTheVideoEngineOnAndItsPlayersWhenItChanged) {
    // The renderer's video engine with players that record what it asks.
    std::vector<int32_t> frameCalls;
    // Only borrowed: the renderer owns the engine, and the pointer is stale once the manager is
    // gone.
    TGlobal_VideoObjectsManager* videos = nullptr;
    // The function holds references to this test's locals, so it serves the one Make below and
    // must not be run after the test.
    AlsoPrepare = [&](TZRL_D3D_Renderer& R) {
        auto engine = std::make_unique<TGlobal_VideoObjectsManager>(
            nullptr,
            [&](TGlobal_VideoObjectsManager*, int32_t ID) {
                return std::make_unique<test::TRecordingVideoPlayer>(ID, &frameCalls);
            },
            nullptr);
        // Taken before the move; the engine itself stays where it is when its unique_ptr changes
        // hands.
        videos = engine.get();
        R.FVideoObjectsManager = std::move(engine);
    };
    TQuovantaManager& m = Make();
    ASSERT_NE(videos, nullptr);
    TZRL_StreamingMediaDataObject clip;
    clip.SetSourceName(QStringLiteral("/media/clip.mkv"));
    // The cast relies on the factory above, which creates players of this one type.
    auto* player = static_cast<test::TRecordingVideoPlayer*>(
        videos->StartVideoOnTexturePlayer(&clip, {}, 3, nullptr, false, QString()));
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->Loaded());

    // The screen is off: the position reaches the engine all the same. A
    // player works its stream position out again only when it moved.
    ASSERT_FALSE(m.Enabled());
    // PositionCalcs is a running total: 5,000,000 counts 1, the same again stays 1, 7,500,000
    // makes 2, and the jump back to 0 makes 3, as going backwards is a move too.
    const struct {
        int64_t Position;
        int PositionCalcs;
    } steps[] = {{5'000'000, 1}, {5'000'000, 1}, {7'500'000, 2}, {0, 3}, {0, 3}};
    for (const auto& s : steps) {
        m.SetPlayPosition(s.Position);
        EXPECT_EQ(player->PositionCalcs, s.PositionCalcs) << "after " << s.Position;
    }
    EXPECT_EQ(m.Renderer()->FrameMediaStateHook().PlayPosition, 0);
    // The engine and its players go before the clip they were given.
    Manager.reset();
}

TEST_F(QuovantaManagerTest, TheSixDevicesOfAnAddressShareItsEntry) {
    TQuovantaManager& m = Make();
    // Named through one device and read through the six, which works only if they look at one
    // shared entry and keep no copy.
    m.GetQuovanta_ObjectDevice(7)->SetDevName(QStringLiteral("Stage left"));
    const std::vector<TCustom_Device*> seven = {m.GetQuovanta_SceneDevice(7), m.GetQuovanta_ObjectDevice(7),
                                                m.GetQuovanta_MaskCoordsDevice(7), m.GetQuovanta_ModifierDevice(7),
                                                m.GetQuovanta_LightDevice(7), m.GetQuovanta_FogDevice(7)};
    for (TCustom_Device* d : seven) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->DevName(), QStringLiteral("Stage left")) << d->SectionName().toStdString();
        EXPECT_EQ(d->Address(), 7);
    }
    EXPECT_EQ(m.GetQuovanta_LightDevice(8)->DevName(), QString());
    EXPECT_EQ(m.GetSettings().ObjectDeviceCustomSettings[7].DevName, QStringLiteral("Stage left"));
    EXPECT_EQ(m.GetQuovanta_ObjectDevice(7)->SectionName(), QStringLiteral("Quovanta_ObjectDevice_7"));
    // Addresses run from 0 to 299; these are the nearest values outside on either side.
    for (const int32_t outside : {-1, 300}) {
        EXPECT_EQ(m.GetQuovanta_SceneDevice(outside), nullptr);
        EXPECT_EQ(m.GetQuovanta_ObjectDevice(outside), nullptr);
        EXPECT_EQ(m.GetQuovanta_MaskCoordsDevice(outside), nullptr);
        EXPECT_EQ(m.GetQuovanta_ModifierDevice(outside), nullptr);
        EXPECT_EQ(m.GetQuovanta_LightDevice(outside), nullptr);
        EXPECT_EQ(m.GetQuovanta_FogDevice(outside), nullptr);
    }
    EXPECT_EQ(m.Quovanta_ActiveSceneDevice(), m.GetQuovanta_SceneDevice(0));
}

// The media manager reaches each device of an address through the manager's
// view of it: a view's flags are its own device's, and outside the addresses
// there is none.
TEST_F(QuovantaManagerTest, TheMediaManagersViewsReachTheDevicesOfTheirAddress) {
    TQuovantaManager& m = Make();
    TMediaQuovantaManager& media = m;
    // Plain function pointers, so the lambdas in the table may capture nothing and must return
    // exactly the pointer type named here. Where the call gives a pointer to a derived device, the
    // lambda spells the base type out, as a deduced return type would not match.
    struct TKind {
        const char* Name;
        TMediaQuovantaDevice* (*View)(TMediaQuovantaManager&, int32_t);
        TCustom_Device* (*Device)(TQuovantaManager&, int32_t);
    };
    const TKind kinds[] = {
        {"object", [](TMediaQuovantaManager& M, int32_t A) -> TMediaQuovantaDevice* { return M.ObjectDevice(A); },
         [](TQuovantaManager& M, int32_t A) -> TCustom_Device* { return M.GetQuovanta_ObjectDevice(A); }},
        {"modifier", [](TMediaQuovantaManager& M, int32_t A) -> TMediaQuovantaDevice* { return M.ModifierDevice(A); },
         [](TQuovantaManager& M, int32_t A) -> TCustom_Device* { return M.GetQuovanta_ModifierDevice(A); }},
        {"mask", [](TMediaQuovantaManager& M, int32_t A) { return M.MaskCoordsDevice(A); },
         [](TQuovantaManager& M, int32_t A) -> TCustom_Device* { return M.GetQuovanta_MaskCoordsDevice(A); }},
        {"scene", [](TMediaQuovantaManager& M, int32_t A) { return M.SceneDevice(A); },
         [](TQuovantaManager& M, int32_t A) -> TCustom_Device* { return M.GetQuovanta_SceneDevice(A); }},
        {"light", [](TMediaQuovantaManager& M, int32_t A) { return M.LightDevice(A); },
         [](TQuovantaManager& M, int32_t A) -> TCustom_Device* { return M.GetQuovanta_LightDevice(A); }},
        {"fog", [](TMediaQuovantaManager& M, int32_t A) { return M.FogDevice(A); },
         [](TQuovantaManager& M, int32_t A) -> TCustom_Device* { return M.GetQuovanta_FogDevice(A); }},
    };
    for (const TKind& k : kinds) {
        SCOPED_TRACE(k.Name);
        for (const int32_t outside : {-1, 300}) {
            EXPECT_EQ(k.View(media, outside), nullptr);
        }
        for (const int32_t address : {0, 7, 299}) {
            TMediaQuovantaDevice* view = k.View(media, address);
            ASSERT_NE(view, nullptr);
            TCustom_Device* own = k.Device(m, address);
            // Always another address than the one tested: 8 for address 7, and 7 for 0 and 299. A
            // view that set the flag on more than its own device would show there.
            TCustom_Device* neighbour = k.Device(m, address == 7 ? 8 : 7);
            own->NeedsUpdate_Device.store(false);
            own->NeedsUpdate_Object.store(false);
            neighbour->NeedsUpdate_Device.store(false);
            view->SetNeedsUpdate_Device(true);
            view->SetNeedsUpdate_Object(true);
            EXPECT_TRUE(own->NeedsUpdate_Device.load()) << address;
            EXPECT_TRUE(own->NeedsUpdate_Object.load()) << address;
            EXPECT_FALSE(neighbour->NeedsUpdate_Device.load()) << address;
        }
    }
    // The commands in force as the devices hold them, none in a new manager.
    EXPECT_EQ(media.ObjectDevice(7)->ActualLoadObjectCommand(), nullptr);
    EXPECT_EQ(media.ModifierDevice(7)->ActualModifierLoadImageCommand(), nullptr);
    // The object's own flags of the value passes.
    TQuovanta_ObjectDevice* object = m.GetQuovanta_ObjectDevice(7);
    object->NeedsUpdate_SetParameters.store(false);
    object->NeedsUpdate_CompleteStatus.store(false);
    media.ObjectDevice(7)->SetNeedsUpdate_SetParameters(true);
    media.ObjectDevice(7)->SetNeedsUpdate_CompleteStatus(true);
    EXPECT_TRUE(object->NeedsUpdate_SetParameters.load());
    EXPECT_TRUE(object->NeedsUpdate_CompleteStatus.load());
}

// A command inserted with the "Actual" values asks the installed hooks for
// what the devices of its address show: each class gets the run of singles
// its fades write (the global device for the global track's classes), the
// object's as the frame published it; nothing for a class that fades no
// device status, more values than the run holds or an address outside.
TEST_F(QuovantaManagerTest, TheActualValuesOfANewCommandAreWhatTheDevicesOfItsAddressShow) {
    TQuovantaManager& m = Make();
    constexpr int32_t A = 7;
    using TBlock = std::function<float*(TQuovantaManager&)>;
    // Block gives the address of the first float of a run in the device's status, and the Count
    // floats from there on are treated as an array. For object colour these are r, g and b,
    // starting at AmbientColor.r; object alpha is a run of one at AmbientColor.a.
    struct TCase {
        const char* Name;
        TCommandClass Class;
        int32_t Address;
        int32_t Count;
        TBlock Block;
    };
    // Object rows write to Status.S, the working state. What the hook returns comes from the
    // published copy, so the loop publishes after writing.
    const auto object = [](float* (*Of)(TQuovanta_ObjectDeviceStatus&)) {
        return [Of](TQuovantaManager& M) { return Of(M.GetQuovanta_ObjectDevice(A)->Status.S); };
    };
    const TCase cases[] = {
        {"background colour", TQuovantaGlobalFadeBackgroundColorCommand::Class(), 0, 3,
         [](TQuovantaManager& M) { return &M.GetQuovanta_GlobalDevice()->Status.S.Background_Color.r; }},
        {"background alpha", TQuovantaGlobalFadeBackgroundAlphaCommand::Class(), 0, 1,
         [](TQuovantaManager& M) { return &M.GetQuovanta_GlobalDevice()->Status.S.Background_Color.a; }},
        {"backbuffer blur", TQuovantaGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::Class(), 0, 1,
         [](TQuovantaManager& M) {
             return &M.GetQuovanta_GlobalDevice()->Status.S.DrawBackbufferTextureToBackbuffer_BlurFactor;
         }},
        {"object colour", TQuovantaObjectFadeColorRGBCommand::Class(), A, 3,
         object([](TQuovanta_ObjectDeviceStatus& S) { return &S.AmbientColor.r; })},
        {"object alpha", TQuovantaObjectFadeColorACommand::Class(), A, 1,
         object([](TQuovanta_ObjectDeviceStatus& S) { return &S.AmbientColor.a; })},
        {"object parameters", TQuovantaObjectFadeParametersCommand::Class(), A, QuovantaObjectFadeParametersCount,
         object([](TQuovanta_ObjectDeviceStatus& S) { return &S.FadeParametersStatus.DiffuseColor.r; })},
        {"object position", TQuovantaObjectFadePositionCommand::Class(), A, 3,
         object([](TQuovanta_ObjectDeviceStatus& S) { return &S.Pos.x; })},
        {"object rotation", TQuovantaObjectFadeRotationCommand::Class(), A, 3,
         object([](TQuovanta_ObjectDeviceStatus& S) { return &S.Rotation.x; })},
        {"object scale", TQuovantaObjectFadeScaleCommand::Class(), A, 3,
         object([](TQuovanta_ObjectDeviceStatus& S) { return &S.Scale.x; })},
        {"shader values", TQuovantaShaderFadeAllValuesCommand::Class(), A, QuovantaShaderFadeAllValuesCount,
         object([](TQuovanta_ObjectDeviceStatus& S) { return S.ShaderFadeParameterStatus.fShaderVariable.data(); })},
        {"mask position", TQuovantaMaskCoordsFadePositionCommand::Class(), A, 2,
         [](TQuovantaManager& M) { return &M.GetQuovanta_MaskCoordsDevice(A)->Status.Pos.u; }},
        {"mask rotation", TQuovantaMaskCoordsFadeRotationCommand::Class(), A, 1,
         [](TQuovantaManager& M) { return &M.GetQuovanta_MaskCoordsDevice(A)->Status.Rotation; }},
        {"mask scale", TQuovantaMaskCoordsFadeScaleCommand::Class(), A, 2,
         [](TQuovantaManager& M) { return &M.GetQuovanta_MaskCoordsDevice(A)->Status.Scale.u; }},
        {"modifier factor", TQuovantaModifierFadeEffectFactorCommand::Class(), A, 1,
         [](TQuovantaManager& M) { return &M.GetQuovanta_ModifierDevice(A)->Status.EffectFactor; }},
        {"modifier offset", TQuovantaModifierFadeEffectOffsetCommand::Class(), A, 1,
         [](TQuovantaManager& M) { return &M.GetQuovanta_ModifierDevice(A)->Status.EffectOffset; }},
        {"modifier position", TQuovantaModifierFadePositionCommand::Class(), A, 2,
         [](TQuovantaManager& M) { return &M.GetQuovanta_ModifierDevice(A)->Status.Pos.u; }},
        {"modifier rotation", TQuovantaModifierFadeRotationCommand::Class(), A, 1,
         [](TQuovantaManager& M) { return &M.GetQuovanta_ModifierDevice(A)->Status.Rotation; }},
        {"modifier scale", TQuovantaModifierFadeScaleCommand::Class(), A, 2,
         [](TQuovantaManager& M) { return &M.GetQuovanta_ModifierDevice(A)->Status.Scale.u; }},
        {"light colour", TQuovantaLightFadeColorCommand::Class(), A, 3,
         [](TQuovantaManager& M) { return &M.GetQuovanta_LightDevice(A)->Status.DiffuseColor.r; }},
        {"light parameters", TQuovantaLightFadeParametersCommand::Class(), A, QuovantaLightFadeParametersCount,
         [](TQuovantaManager& M) { return &M.GetQuovanta_LightDevice(A)->Status.Range; }},
        {"light position", TQuovantaLightFadePositionCommand::Class(), A, 3,
         [](TQuovantaManager& M) { return &M.GetQuovanta_LightDevice(A)->Status.Position.x; }},
        {"light direction", TQuovantaLightFadeRotationCommand::Class(), A, 3,
         [](TQuovantaManager& M) { return &M.GetQuovanta_LightDevice(A)->Status.Direction.x; }},
        {"fog colour", TQuovantaFogFadeColorCommand::Class(), A, 3,
         [](TQuovantaManager& M) { return &M.GetQuovanta_FogDevice(A)->Status.Color.r; }},
        {"fog parameters", TQuovantaFogFadeParametersCommand::Class(), A, 3,
         [](TQuovantaManager& M) { return &M.GetQuovanta_FogDevice(A)->Status.Density; }},
        {"camera position", TQuovantaSceneCameraFadePositionCommand::Class(), A, 3,
         [](TQuovantaManager& M) { return &M.GetQuovanta_SceneDevice(A)->Status.S.Camera.Camera.Pos.x; }},
        {"camera rotation", TQuovantaSceneCameraFadeRotationCommand::Class(), A, 3,
         [](TQuovantaManager& M) { return &M.GetQuovanta_SceneDevice(A)->Status.S.Camera.Camera.Rotation.x; }},
        {"scene parameters", TQuovantaSceneFadeParametersCommand::Class(), A, 3,
         [](TQuovantaManager& M) { return &M.GetQuovanta_SceneDevice(A)->Status.S.FadeParametersStatus.ViewingAngle; }},
    };
    TQuovantaCommandHooks& hooks = QuovantaCommandHooks();
    // Row n writes n * 100 + i: the background colour gets 100, 101 and 102, the background alpha
    // 200. A hook that read a neighbouring block or started one float off would return other
    // numbers.
    float row = 1.0f;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Values of this row only, so that a run read from another block
        // shows.
        {
            // The frame loop is running and updates the same status, so its updates are held while
            // the row is written and published.
            ASSERT_TRUE(m.HoldFrameUpdates(std::chrono::milliseconds(5000)));
            float* block = c.Block(m);
            for (int32_t i = 0; i < c.Count; ++i)
                block[i] = row * 100.0f + float(i);
            // Needed for the object rows, whose values are read as published; for the others it
            // changes nothing that is checked.
            m.GetQuovanta_ObjectDevice(A)->PublishStatus();
            m.LetFrameUpdatesGo();
        }
        // One slot more than asked for, filled with -1, shows a write past the count. It also
        // gives the Count + 1 request below room in the buffer.
        std::vector<float> shown(size_t(c.Count) + 1, -1.0f);
        ASSERT_TRUE(hooks.CurrentDeviceValues(c.Class, c.Address, shown.data(), c.Count));
        for (int32_t i = 0; i < c.Count; ++i)
            EXPECT_FLOAT_EQ(shown[size_t(i)], row * 100.0f + float(i)) << "value " << i;
        EXPECT_FLOAT_EQ(shown[size_t(c.Count)], -1.0f) << "written past the count";
        // Asking for one value too many must be refused and not cut down to the run's length.
        EXPECT_FALSE(hooks.CurrentDeviceValues(c.Class, c.Address, shown.data(), c.Count + 1)) << "beyond the run";
        EXPECT_FALSE(hooks.CurrentDeviceValues(c.Class, 300, shown.data(), c.Count)) << "outside the addresses";
        row += 1.0f;
    }
    float value = 0.0f;
    EXPECT_FALSE(hooks.CurrentDeviceValues(TQuovantaAudioVolumeCommand::Class(), A, &value, 1))
        << "a class that fades no device status";

    // The set-parameters record, as the frame published it.
    TQuovanta_ObjectDevice* d = m.GetQuovanta_ObjectDevice(A);
    d->Status.S.SetParametersStatus.DrawOrder = 23;
    TZRL_SetParametersStatus p;
    // The call succeeds before the new value is published and gives the record of the last
    // publishing; 23 appears only after PublishStatus.
    ASSERT_TRUE(hooks.CurrentSetParametersStatus(A, p));
    EXPECT_NE(p.DrawOrder, 23) << "not published yet";
    d->PublishStatus();
    ASSERT_TRUE(hooks.CurrentSetParametersStatus(A, p));
    EXPECT_EQ(p.DrawOrder, 23);
    EXPECT_FALSE(hooks.CurrentSetParametersStatus(300, p));
}

TEST_F(QuovantaManagerTest, TheProjectsValuesReadBackAndAStrangeCameraKeepsTheActiveScene) {
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.prj"));
    {
        TQuovantaManager& m = Make();
        // Three kinds of value leave their defaults: the active scene, a name, and a flag at the
        // last address, 299.
        m.SetQuovanta_ActiveSceneDevice(m.GetQuovanta_SceneDevice(12));
        m.GetQuovanta_ObjectDevice(3)->SetDevName(QStringLiteral("Spot"));
        m.GetQuovanta_FogDevice(299)->SetEnabled(true);
        TSectionItemDatei file;
        file.SetDateiName(saved);
        ASSERT_TRUE(file.PrepareWriting());
        m.SaveValues(file);
        file.ResetMode();
        ASSERT_TRUE(file.LastSaveSucceeded());
    }
    {
        // Make has destroyed the saving manager, so what is found here comes from the file.
        TQuovantaManager& m = Make();
        // Taken before loading, as the load has to raise it by exactly one for the changed camera.
        const int32_t tag = m.CameraModeChangedTag();
        TSectionItemDatei file;
        file.SetDateiName(saved);
        ASSERT_TRUE(file.PrepareReading());
        m.LoadValues(file);
        file.ResetMode();
        EXPECT_EQ(m.Quovanta_ActiveSceneDevice(), m.GetQuovanta_SceneDevice(12));
        EXPECT_EQ(m.CameraModeChangedTag(), tag + 1);
        EXPECT_EQ(m.GetQuovanta_ObjectDevice(3)->DevName(), QStringLiteral("Spot"));
        EXPECT_TRUE(m.GetQuovanta_FogDevice(299)->Enabled());
        EXPECT_FALSE(m.GetQuovanta_FogDevice(298)->Enabled());
    }
    for (const int32_t camera : {300, -1}) {
        SCOPED_TRACE(camera);
        const QString strange = dir.filePath(QStringLiteral("camera.prj"));
        {
            TSectionItemDatei file;
            file.SetDateiName(strange);
            ASSERT_TRUE(file.PrepareWriting());
            // The file holds this one key, with a camera just outside 0 to 299.
            file.WriteInteger(QStringLiteral("Quovanta_Manager"), QStringLiteral("ActualCamera"), camera);
            file.ResetMode();
        }
        TQuovantaManager& m = Make();
        // Scene 5 and not the 0 of a new manager, so a load that fell back to the first scene
        // would be noticed.
        m.SetQuovanta_ActiveSceneDevice(m.GetQuovanta_SceneDevice(5));
        TSectionItemDatei file;
        file.SetDateiName(strange);
        ASSERT_TRUE(file.PrepareReading());
        m.LoadValues(file);
        file.ResetMode();
        EXPECT_EQ(m.Quovanta_ActiveSceneDevice(), m.GetQuovanta_SceneDevice(5));
    }
}

TEST_F(QuovantaManagerTest, CoresNotToUseAreClampedAndSetThePoolsUsedWorkers) {
    struct TCase {
        int32_t Value, Stored, UsedWorkers;
    };
    TQuovantaManager& m = Make(8);
    ASSERT_EQ(m.RenderHelperThreadManager()->RenderPrepareHelperThreadCount(), 7);
    EXPECT_EQ(m.RenderHelperThreadManager()->RenderPrepareHelperThreadCount_Used(), 7) << "the standard leaves one core";
    // The pool has one worker fewer than cores, and the used number is the cores left over, at
    // most those workers. With 8 cores: -5 is stored as 0 and leaves 8, cut to 7; 1000 becomes 8
    // and leaves none; 3 leaves 5.
    for (const TCase c : {TCase{-5, 0, 7}, TCase{1000, 8, 0}, TCase{3, 3, 5}}) {
        SCOPED_TRACE(c.Value);
        m.SetUseMultithreading_nCoresNOTtoUse(c.Value);
        EXPECT_EQ(m.UseMultithreading_nCoresNOTtoUse(), c.Stored);
        EXPECT_EQ(m.RenderHelperThreadManager()->RenderPrepareHelperThreadCount_Used(), c.UsedWorkers);
    }
    // The renderer's render objects work on the same pool.
    EXPECT_EQ(&m.Renderer()->RenderPrepareHelperPool(),
              static_cast<IZRL_RenderPrepareHelperPool*>(m.RenderHelperThreadManager()));
}

// Watches the log for the renderer's shutdown and counts the pool's workers
// at that moment.
std::atomic<TZRL_RenderPrepareHelperThreadManager*> WatchedPool{nullptr};
// -1 stands for a shutdown that was not seen, to tell it apart from the 0 workers expected. It is
// atomic because log messages may come from other threads.
std::atomic<int> WorkersWhenTheRendererWent{-1};
TLogHookProc HookBeforeWatch = nullptr;

// A log hook is a plain function pointer and cannot capture, hence the globals above. The text is
// passed on to the earlier hook so that the logging installed before goes on as usual.
void WatchRendererShutdown(const QString& Text, bool WriteToFile, const QString& Source, bool ProcessMessages) {
    if (Text.contains(QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer)...")))
        if (TZRL_RenderPrepareHelperThreadManager* pool = WatchedPool.load())
            WorkersWhenTheRendererWent.store(int(pool->WorkerThreadIDs().size()));
    if (HookBeforeWatch)
        HookBeforeWatch(Text, WriteToFile, Source, ProcessMessages);
}

// The pool's workers ask the manager for its renderer's priority: at the
// manager's shutdown they have ended before the renderer goes.
TEST_F(QuovantaManagerTest, ThePoolsWorkersEndBeforeTheRendererGoes) {
    TQuovantaManager& m = Make(8);
    TZRL_RenderPrepareHelperThreadManager* pool = m.RenderHelperThreadManager();
    // Eight cores give seven workers; with none running the 0 at the end would mean nothing.
    ASSERT_EQ(pool->WorkerThreadIDs().size(), 7u);
    WorkersWhenTheRendererWent.store(-1);
    WatchedPool.store(pool);
    // Saved before the new hook goes in, because the watcher calls it from the first message on.
    HookBeforeWatch = GetLogHook();
    SetLogHook(&WatchRendererShutdown);
    // The pool object itself must still exist when the renderer logs its shutdown, since the
    // watcher asks it for its workers; only its threads have to be gone.
    Manager.reset();
    SetLogHook(HookBeforeWatch);
    WatchedPool.store(nullptr);
    EXPECT_EQ(WorkersWhenTheRendererWent.load(), 0) << "-1: the renderer's shutdown was not seen";
}

// The object loader prepares a loaded object under the frame's device-list
// lock, which the frame keeps from its first status update to its status
// reset: the manager's device directory waits for it, runs the preparation
// once it has it, and gives up after the time asked for.
TEST_F(QuovantaManagerTest, TheLoaderWaitsForTheFramesDeviceUpdatesAndGivesUpInTime) {
    TQuovantaManager& m = Make(2);
    IZRL_ImageDeviceDirectory* devices = ImageDeviceDirectory();
    ASSERT_NE(devices, nullptr);
    // This thread plays the frame: it takes the lock without waiting and keeps it until
    // LetFrameUpdatesGo.
    ASSERT_TRUE(m.HoldFrameUpdates(std::chrono::milliseconds(0)));
    std::atomic<bool> ran{false}, held{true}, waiting{false};
    // The loader works on another thread, so the call is made from one and joined at once. held
    // starts as true and ran as false, so giving up has to change the first and leave the second.
    std::thread([&] {
        held = devices->WithFrameUpdatesHeld(std::chrono::milliseconds(30), [&] { ran = true; });
    }).join();
    EXPECT_FALSE(held.load()) << "the frame still holds its updates";
    EXPECT_FALSE(ran.load());

    std::thread loader([&] {
        waiting = true;
        // A minute is far beyond what the test needs, so a slow machine does not turn the wait
        // into giving up.
        held = devices->WithFrameUpdatesHeld(std::chrono::seconds(60), [&] { ran = true; });
    });
    // waiting says only that the thread has started; the short sleep gives it time to reach the
    // lock. The check after it holds whatever the timing, since the lock is still held here.
    while (!waiting.load())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ran.load());
    m.LetFrameUpdatesGo();
    loader.join();
    EXPECT_TRUE(held.load());
    EXPECT_TRUE(ran.load());
    // The preparation let go again: the frame takes its lock at once.
    ASSERT_TRUE(m.HoldFrameUpdates(std::chrono::milliseconds(0)));
    m.LetFrameUpdatesGo();
}

TEST_F(QuovantaManagerTest, SettingsFromAnotherAddressLeaveEachDeviceAtItsOwn) {
    TQuovantaManager& m = Make(2);
    TQuovantaManagerSettings settings = m.GetSettings();
    // Records that name address 0 (as a default record does), or another.
    settings.ObjectDeviceCustomSettings[7].FAddress = 0;
    settings.ObjectDeviceCustomSettings[12].FAddress = 7;
    settings.ObjectDeviceCustomSettings[12].DevName = QStringLiteral("twelve");
    m.SetSettings(settings);
    for (const int32_t address : {0, 7, 12}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(m.GetQuovanta_ObjectDevice(address)->Address(), address);
        EXPECT_EQ(m.GetSettings().ObjectDeviceCustomSettings[size_t(address)].FAddress, address);
    }
    EXPECT_EQ(m.GetQuovanta_ObjectDevice(12)->DevName(), QStringLiteral("twelve")) << "the rest of the record is taken";
}

// The display settings as settings files of several versions left them.
class QuovantaManagerSettingsTest : public QuovantaManagerTest {
protected:
    // Closed before the file is removed, so the settings are read anew from what the test writes.
    void SetUp() override {
        GlobalSettings_Close();
        QDir().mkpath(Path_Configuration());
        QFile::remove(GlobalSettings_FileName());
    }
    // Runs before the fixture's destructor. The manager goes first and the settings are closed
    // next, so nothing they still write can bring the file back after its removal.
    void TearDown() override {
        Manager.reset();
        GlobalSettings_Close();
        QFile::remove(GlobalSettings_FileName());
    }
    // The frame rates, time-out, picture sizes and core count written here differ from the
    // defaults, so the checks can tell a value that was read from one put in its place. Without
    // the section the version is the one value in the file.
    static void WriteSettingsFile(int Version, bool WithSection) {
        QFile file(GlobalSettings_FileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray text = "[Global Settings]\r\nSoftware-Version=" + QByteArray::number(Version) + "\r\n";
        if (WithSection)
            text += "[Quovanta_Manager]\r\n"
                    "RenderFPS_Limit=45\r\n"
                    "StoppedModeFPS=5\r\n"
                    "GlobalFreezeScreenTimeOutMS=777\r\n"
                    "GlobalFreezeScreenMode=3\r\n"
                    "MaxImageWidth=0\r\n"
                    "MaxImageHeight=4096\r\n"
                    "UseMultithreading_nCoresNOTtoUse=2\r\n";
        file.write(text);
    }
};

TEST_F(QuovantaManagerSettingsTest, OlderVersionsAreReadAsFarAsTheyGo) {
    struct TCase {
        const char* Name;
        int Version;
        bool WithSection;
        int32_t Cores;
        int32_t RenderFPS_Limit, StoppedModeFPS, FreezeTimeOut, MaxWidth, MaxHeight, CoresNotToUse;
        bool UseMultithreading;
    };
    // Version 439 ignores the stored 45 and gets 30, version 500 keeps the 45 but loses the stored
    // 5, 4096 and 2 to the standard values, and 530 keeps them, with the width 0 raised to 1.
    const TCase cases[] = {
        // Before 4.40 the frame limit was not stored; before 5.13 the
        // standard settings replace what was read (the freeze time-out has
        // no standard value and stays).
        {"version 439", 439, true, 4, 30, 1, 777, 8160, 8160, 1, true},
        {"version 500", 500, true, 4, 45, 1, 777, 8160, 8160, 1, true},
        {"version 530", 530, true, 4, 45, 5, 777, 1, 4096, 2, true},
        // Without the section the keys' defaults hold: multithreading is on
        // also on one core, where the standard would switch it off.
        {"no section", 530, false, 1, 30, 1, 1000, 8160, 8160, 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The old manager and the settings it used have to go before the file is replaced, or the
        // next Make could still meet the values of the row before.
        Manager.reset();
        GlobalSettings_Close();
        WriteSettingsFile(c.Version, c.WithSection);
        // Before Make, since the manager reads its settings while it is built and the message
        // about the width comes then.
        Log.Clear();
        TQuovantaManager& m = Make(c.Cores);
        EXPECT_EQ(m.Renderer()->FRenderFPS_Limit.load(), c.RenderFPS_Limit);
        EXPECT_EQ(m.Renderer()->FStoppedModeFPS.load(), c.StoppedModeFPS);
        EXPECT_EQ(m.GlobalFreezeScreenTimeOutMS(), c.FreezeTimeOut);
        EXPECT_EQ(m.GlobalFreezeScreenMode(), rfmWaitUntilLoaded);
        EXPECT_EQ(m.MaxPictureWidth(), c.MaxWidth);
        EXPECT_EQ(m.MaxPictureHeight(), c.MaxHeight);
        EXPECT_EQ(m.UseMultithreading_nCoresNOTtoUse(), c.CoresNotToUse);
        EXPECT_EQ(m.UseMultithreading(), c.UseMultithreading);
        EXPECT_TRUE(m.NoBordersIfMaximized()) << "on unless the settings say otherwise";
        // A stored 0 is taken as 1 and logged (the standard settings may
        // replace it afterwards).
        EXPECT_EQ(Log.Contains(QStringLiteral("Quovanta_Manager: stored MaxImageWidth 0 is below 1 - 1 is used")),
                  c.WithSection);
    }
}

TEST_F(QuovantaManagerSettingsTest, ShutdownWritesTheSettingsTheNextStartReads) {
    // Version 530 without the section: values start at their defaults, and the standard settings
    // do not replace them as in files before 5.13.
    WriteSettingsFile(530, false);
    {
        TQuovantaManager& m = Make();
        m.SetOutputForm(&Output);
        m.Finished_Initialization();
        ASSERT_TRUE(m.Enabled());
        m.Renderer()->SetRenderFPS_Limit(60);
        m.SetGlobalFreezeScreenTimeOutMS(2500);
        // The pointer leads to the manager's own record, so the change is made in place and no
        // setter runs.
        m.ColormanagementShaderStatusPTR()->Contrast_G = 0.75f;
        m.SetMaxPictureWidth(0);
        m.SetNoBordersIfMaximized(false);
        // Writes the settings and switches the screen off. What is stored for Enabled is the state
        // before, so the next start can come on again; the false given as the default below makes
        // a missing key fail the check.
        m.Before_ShutDown();
        EXPECT_FALSE(m.Enabled());
        EXPECT_TRUE(GlobalSettings_ReadBool(QStringLiteral("Quovanta_Manager"), QStringLiteral("Enabled"), false));
    }
    // Without closing, the next manager could be served from the settings in memory and the file
    // would not be tested.
    Manager.reset();
    GlobalSettings_Close();
    TQuovantaManager& m = Make();
    EXPECT_EQ(m.Renderer()->FRenderFPS_Limit.load(), 60);
    EXPECT_EQ(m.GlobalFreezeScreenTimeOutMS(), 2500);
    EXPECT_FLOAT_EQ(m.ColormanagementShaderStatus().Contrast_G, 0.75f);
    EXPECT_EQ(m.MaxPictureWidth(), 1) << "the setter stores at least 1";
    EXPECT_FALSE(m.NoBordersIfMaximized()) << "the stored switch";
}

} // namespace

namespace {

TEST_F(QuovantaManagerSettingsTest, TheRenderersFormatsAndSwitchesSurviveARestart) {
    // A value the renderer holds, how it is changed and the value given.
    struct TCase {
        const char* Key;
        std::function<int64_t(TZRL_D3D_Renderer&)> Get;
        std::function<void(TZRL_D3D_Renderer&, int64_t)> Set;
        int64_t Value;
    };
    using R = TZRL_D3D_Renderer;
    // Builds a row from pointers to members: Field is read directly and Set is called on the
    // renderer given to the row's functions. The pointers are copied into the lambdas, as the
    // parameters end with this call.
    auto format = [](std::atomic<D3DFORMAT> R::*Field, void (R::*Set)(D3DFORMAT), D3DFORMAT Value,
                     const char* Key) {
        return TCase{Key, [Field](R& r) { return int64_t((r.*Field).load()); },
                     [Set](R& r, int64_t v) { (r.*Set)(D3DFORMAT(v)); }, int64_t(Value)};
    };
    const TCase cases[] = {
        format(&R::FTextureFormat_Wanted_RGB, &R::SetTextureFormat_Wanted_RGB, D3DFMT_X8R8G8B8, "TEXFMT_RGB"),
        format(&R::FTextureFormat_Wanted_ARGB, &R::SetTextureFormat_Wanted_ARGB, D3DFMT_A8R8G8B8, "TEXFMT_ARGB"),
        format(&R::FTextureFormat_Wanted_BumpMapping, &R::SetTextureFormat_Wanted_BumpMapping, D3DFMT_V8U8,
               "TEXFMT_Bump"),
        format(&R::FTextureFormat_Wanted_BumpMappingLuminance, &R::SetTextureFormat_Wanted_BumpMappingLuminance,
               D3DFMT_X8L8V8U8, "TEXFMT_BumpLuminance"),
        format(&R::FTextureFormat_Wanted_RGB_Compressed, &R::SetTextureFormat_Wanted_RGB_Compressed, D3DFMT_DXT1,
               "TEXFMT_RGB_Compressed"),
        format(&R::FTextureFormat_Wanted_ARGB_Compressed, &R::SetTextureFormat_Wanted_ARGB_Compressed,
               D3DFMT_DXT5, "TEXFMT_ARGB_Compressed"),
        format(&R::FTextureFormat_Wanted_RenderTargets, &R::SetTextureFormat_Wanted_RenderTargets,
               D3DFMT_A16B16G16R16F, "TEXFMT_RenderTargets"),
        {"UseQueryEvent", [](R& r) { return int64_t(r.FUseQueryEvent.load()); },
         [](R& r, int64_t v) { r.FUseQueryEvent.store(v != 0); }, 0},
        {"ShowMultiheadBordersInWindowedMode",
         [](R& r) { return int64_t(r.FShowMultiheadBordersInWindowedMode.load()); },
         [](R& r, int64_t v) { r.FShowMultiheadBordersInWindowedMode.store(v != 0); }, 0},
        {"FullscreenMode_Format", [](R& r) { return int64_t(r.FUsed_FullscreenMode_Format.load()); },
         [](R& r, int64_t v) { r.SetUsed_FullscreenMode_Format(D3DFORMAT(v)); }, int64_t(D3DFMT_A2R10G10B10)},
        {"ZBuffer_Format", [](R& r) { return int64_t(r.FUsed_ZBufferFormat.load()); },
         [](R& r, int64_t v) { r.SetUsed_ZBufferFormat(D3DFORMAT(v)); }, int64_t(D3DFMT_D16)},
    };
    WriteSettingsFile(530, false);
    {
        TQuovantaManager& m = Make();
        for (const TCase& c : cases) {
            // A value equal to the standard would come back even if nothing had been stored.
            ASSERT_NE(c.Get(*m.Renderer()), c.Value) << c.Key << ": the value must differ from the standard";
            c.Set(*m.Renderer(), c.Value);
        }
        m.Before_ShutDown();
        // -1 is the answer for a missing key and no row's value, so a key that was not written
        // fails, also for the switches that are stored as 0.
        for (const TCase& c : cases)
            EXPECT_EQ(GlobalSettings_ReadInteger(QStringLiteral("Quovanta_Manager"), QLatin1String(c.Key), -1),
                      int(c.Value))
                << c.Key;
    }
    Manager.reset();
    GlobalSettings_Close();
    TQuovantaManager& m = Make();
    m.SetOutputForm(&Output);
    // The screen is brought up before the check, so the values also have to survive the renderer's
    // start on the device.
    m.Finished_Initialization();
    for (const TCase& c : cases)
        EXPECT_EQ(c.Get(*m.Renderer()), c.Value) << c.Key;
}

} // namespace
