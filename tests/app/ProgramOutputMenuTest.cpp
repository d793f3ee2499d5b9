// The Screen menu's output entries in the running program on the X display:
// "Info-text", "Keep aspect ratio", "Stretch to screen" and "D3D-Multihead"
// switch their owners (the renderer and the scene manager) and back, their
// marks follow the owners however they were switched, the information text
// shows on the output and goes again, and "VR: Reset eyes" resets the eyes
// of an active VR head set and is disabled, saying why, while none is;
// switching the screen off ends a running VR session and on again starts
// it anew; after a quit of the VR runtime, a restart of the output starts
// VR again. A
// change of the screens leaves the windows alone while the output holds its
// screen in real fullscreen.

#include "app/WindowManagerWiring.h"
#include "core/Monitors.h"
#include "editor/forms/mainwindow/MainActions_Update.h"
#include "editor/forms/windows/WindowManager.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "render/devices/KTR_OpenVR.h"
#include "support/ProgramOutputFixture.h"
#include "ui/WindowFramework.h"

#include <QAction>
#include <QImage>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace marlith {
namespace programoutputmenu {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

// Pixels of the top quarter where two pictures differ clearly in a colour
// channel (all of them when the sizes differ). The information text starts
// at the top left; the start-up logo in the middle and the play status at
// the bottom lie outside.
int DifferingTopPixels(const QImage& A, const QImage& B) {
    if (A.size() != B.size() || A.isNull())
        return A.width() * A.height() + 1;
    int n = 0;
    for (int y = 0; y < A.height() / 4; ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 40 || std::abs(qGreen(a) - qGreen(b)) > 40 ||
                std::abs(qBlue(a) - qBlue(b)) > 40)
                ++n;
        }
    return n;
}

// Opens the stand-in VR library a second time to read what the renderer
// asked of it and to hand the renderer events of the VR runtime.
class TFakeVR {
public:
    TFakeVR() : FHandle(dlopen(FAKE_OPENVR_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~TFakeVR() {
        if (FHandle)
            dlclose(FHandle);
    }
    TFakeVR(const TFakeVR&) = delete;
    TFakeVR& operator=(const TFakeVR&) = delete;
    bool Loaded() const { return FHandle != nullptr; }
    void Reset() { reinterpret_cast<void (*)(uint8_t, uint32_t)>(dlsym(FHandle, "FakeVR_Reset"))(1, 0); }
    int ResetCalls() { return reinterpret_cast<int (*)()>(dlsym(FHandle, "FakeVR_ResetCalls"))(); }
    // Sessions the renderer ended (its unload call into the library).
    int UnloadCalls() { return reinterpret_cast<int (*)()>(dlsym(FHandle, "FakeVR_UnloadCalls"))(); }
    void PushEvent(uint32_t Type) {
        reinterpret_cast<void (*)(uint32_t)>(dlsym(FHandle, "FakeVR_PushEvent"))(Type);
    }

private:
    void* FHandle;
};

class TProgramOutputMenuTest : public test::TProgramOutputTest {
protected:
    // The output ready and a show open: the screen entries are enabled only
    // while a project is open.
    void SetUp() override {
        TProgramOutputTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(ShowOutput());
        const QString project = ShowFolder(QStringLiteral("outputmenu")) + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                      {{QStringLiteral("TControlSpurControl"), 40}}, {}));
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    }
    // The menu-bar entry of Name once the idle update enabled it.
    QAction* EnabledEntry(const char* Name) {
        QAction* entry = Entry(Name);
        EXPECT_NE(entry, nullptr) << "no menu entry " << Name;
        if (!entry)
            return nullptr;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return entry->isEnabled(); }, 10000)) << Name << " stays disabled";
        return entry->isEnabled() ? entry : nullptr;
    }
    static bool MarkShows(QAction* Entry, bool On) {
        return TProgramHarness::RunUntil([&] { return Entry->isCheckable() && Entry->isChecked() == On; }, 5000);
    }
    // The VR preset rendered in windowed multi-head with the stand-in as
    // the VR library; Manager is set once the head layout started VR.
    void StartVR(TFakeVR& VR, TKTR_OpenVR_Manager*& Manager) {
        ASSERT_TRUE(VR.Loaded()) << dlerror();
        VR.Reset();
        TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = RendererPresetManager(Renderer);
        ASSERT_NE(presets, nullptr);
        bool found = false;
        for (int32_t i = 0; i < presets->PresetsCount() && !found; ++i)
            if (presets->GetPresets(i)->Name() == QLatin1String("KTR VR (Alpha)")) {
                presets->SetCurrentPreset(presets->GetPresets(i));
                found = true;
            }
        ASSERT_TRUE(found) << "no VR preset";
        Renderer->SetUseMultiheadMode(true);
        Renderer->SetWindowedMultihead(true);
        Renderer->ChangeOpenVR_LibraryPath(QStringLiteral(FAKE_OPENVR_PATH));
        Manager = Renderer->OpenVR_Manager();
        ASSERT_NE(Manager, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Manager->Active(); }, 20000))
            << "VR did not start";
    }
};

// Each entry inverts its owner's state and a second time puts it back; the
// mark follows, also when the owner is switched without the menu.
TEST_F(TProgramOutputMenuTest, EachEntrySwitchesItsOwnerAndBackAndItsMarkFollows) {
    struct TCase {
        const char* Action;
        std::function<bool()> State;
        std::function<void(bool)> SetOwner;
    };
    TQuovantaManager* scene = Scene;
    TZRL_D3D_Renderer* r = Renderer;
    const TCase cases[] = {
        {"Action_quovanta_Informations", [r] { return r->InfoMode.load(); }, [r](bool V) { r->InfoMode.store(V); }},
        {"Action_Screen_KeepAspectRatio", [scene] { return scene->KeepAspectRatioInWindowMode(); },
         [scene](bool V) { scene->SetKeepAspectRatioInWindowMode(V); }},
        // The manager hands stretching on to the renderer's viewport.
        {"Action_Screen_StretchToScreen",
         [scene, r] {
             EXPECT_EQ(scene->StretchOutputToScreen(), r->FStretchOutput.load());
             return scene->StretchOutputToScreen();
         },
         [scene](bool V) { scene->SetStretchOutputToScreen(V); }},
        {"Action_quovanta_D3DMultihead", [r] { return r->FUseD3DMultiheadMode.load(); },
         [r](bool V) { r->SetUseD3DMultiheadMode(V); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Action);
        QAction* entry = EnabledEntry(c.Action);
        ASSERT_NE(entry, nullptr);
        const bool was = c.State();
        EXPECT_TRUE(MarkShows(entry, was)) << "the mark does not show the owner's state at first";

        entry->trigger();
        EXPECT_EQ(c.State(), !was) << "the entry did not switch its owner";
        EXPECT_TRUE(MarkShows(entry, !was));
        entry->trigger();
        EXPECT_EQ(c.State(), was) << "the second time did not switch it back";
        EXPECT_TRUE(MarkShows(entry, was));

        c.SetOwner(!was);
        EXPECT_TRUE(MarkShows(entry, !was)) << "switched by its owner, the mark stayed";
        c.SetOwner(was);
        EXPECT_TRUE(MarkShows(entry, was));
    }
}

// "Info-text" lays the information text over the output and takes it off
// again: the output shows what it showed before.
TEST_F(TProgramOutputMenuTest, InfoTextShowsOnTheOutputAndGoesAgain) {
    ASSERT_FALSE(Renderer->InfoMode.load());
    // The output as it shows without the text, once the renderer has drawn
    // for a while.
    test::EndStartLogo(*Renderer);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; },
                                          40000));
    const QImage plain = GrabOutput();
    QAction* entry = EnabledEntry("Action_quovanta_Informations");
    ASSERT_NE(entry, nullptr);

    entry->trigger();
    int differing = 0;
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (differing = DifferingTopPixels(GrabOutput(), plain)) > 200; },
                                          10000))
        << "the information text did not show: " << differing << " pixels changed";
    EXPECT_TRUE(MarkShows(entry, true));

    entry->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (differing = DifferingTopPixels(GrabOutput(), plain)) == 0; },
                                          10000))
        << "the information text stayed: " << differing << " pixels differ";
    EXPECT_TRUE(MarkShows(entry, false));
}

// A change of the screens has the window manager restore the arrangement
// while the output is windowed, and leaves the windows alone while the
// output runs in real fullscreen.
TEST_F(TProgramOutputMenuTest, AChangeOfTheScreensLeavesTheWindowsAloneInRealFullscreen) {
    for (const bool fullscreen : {false, true}) {
        SCOPED_TRACE(fullscreen ? "fullscreen" : "windowed");
        Scene->SetFullScreen(fullscreen);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                return Renderer->Renderer_Initialized() && Renderer->FActuallyFullScreen.load() == fullscreen &&
                       WindowManagerRequest.load() == 0;
            },
            30000))
            << "actually fullscreen " << Renderer->FActuallyFullScreen.load() << ", window manager request "
            << int(WindowManagerRequest.load());
        EXPECT_EQ(Main->OutputInRealFullscreen(), fullscreen);
        Main->DisplayChangeEvent();
        EXPECT_EQ(int(WindowManagerRequest.load()), fullscreen ? 0 : 2);
    }
    Scene->SetFullScreen(false);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !Renderer->FActuallyFullScreen.load(); }, 30000));
}

// One monitor of Size, its work area without a 30-pixel panel at the top.
class TOneMonitor final : public TMonitorProvider {
public:
    explicit TOneMonitor(QSize Size) : FSize(Size) {}
    TMonitorList Monitors() const override {
        TMonitorInfo m(QRect(QPoint(0, 0), FSize), QRect(0, 30, FSize.width(), FSize.height() - 30));
        m.Primary = true;
        return {m};
    }

private:
    QSize FSize;
};

// The windowed output stored reaching past the right edge of a full-HD
// monitor; the monitor lowered to 1280 x 720, the change of the screens has
// the arrangement restored, and the output is back at its share of the work
// area, whole inside it.
TEST_F(TProgramOutputMenuTest, AfterAChangeOfTheScreensTheWindowedOutputIsWholeOnTheScreen) {
    struct TRestore {
        ~TRestore() { SetMonitorProvider(nullptr); }
    } restore;
    TWindowManager* wm = app::ProgramWindowManager();
    ASSERT_NE(wm, nullptr);
    ASSERT_FALSE(Renderer->FActuallyFullScreen.load());
    SetMonitorProvider(std::make_shared<TOneMonitor>(QSize(1920, 1080)));
    const QRect stored(1700, 100, 640, 360);
    Output->setGeometry(stored);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Output->geometry() == stored; }, 10000));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return WindowManagerRequest.load() == 0; }, 10000));
    ASSERT_TRUE(wm->SaveWindowSettings(-1));

    SetMonitorProvider(std::make_shared<TOneMonitor>(QSize(1280, 720)));
    const QRect work = CurrentMonitors().front().WorkArea;
    Main->DisplayChangeEvent();
    ASSERT_EQ(int(WindowManagerRequest.load()), 2);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return WindowManagerRequest.load() == 0; }, 10000));
    // 640 of 1920 is a third of the width: 427 of 1280.
    EXPECT_EQ(Output->geometry().width(), 427);
    EXPECT_TRUE(work.contains(Output->geometry()))
        << Output->geometry().x() << "," << Output->geometry().y() << " " << Output->geometry().width() << "x"
        << Output->geometry().height();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return work.contains(OutputRect()); }, 10000))
        << "on the X server: " << OutputRect().x() << "," << OutputRect().y();
}

// Without a VR head set "VR: Reset eyes" cannot act: it is disabled and its
// hint says why. With VR running from the helper library it resets the
// head set's eyes once per click; with VR released it is disabled again.
TEST_F(TProgramOutputMenuTest, VRResetEyesActsOnlyWhileAHeadSetIsActive) {
    QAction* reset = Entry("Action_Screen_VR_Reset_Eyes");
    ASSERT_NE(reset, nullptr);
    const QString reason = TMainActionUpdater::VRResetEyesUnavailableHint();
    auto unavailable = [&] {
        return TProgramHarness::RunUntil(
            [&] { return !reset->isEnabled() && reset->statusTip() == reason && reset->toolTip() == reason; }, 10000);
    };
    EXPECT_TRUE(unavailable()) << "enabled " << reset->isEnabled() << ", hint " << reset->statusTip().toStdString();

    TFakeVR vr;
    TKTR_OpenVR_Manager* manager = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartVR(vr, manager));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return manager->Active() && reset->isEnabled(); }, 20000))
        << "VR active " << manager->Active() << ", entry enabled " << reset->isEnabled();
    EXPECT_EQ(reset->statusTip(), TMainActionUpdater::VRResetEyesHint());

    const int before = vr.ResetCalls();
    reset->trigger();
    EXPECT_EQ(vr.ResetCalls(), before + 1) << "the head set's eyes were not reset";

    // VR released: the entry cannot act any more.
    Renderer->ChangeOpenVR_LibraryPath(QString());
    EXPECT_FALSE(manager->Active());
    EXPECT_TRUE(unavailable()) << "enabled " << reset->isEnabled() << ", hint " << reset->statusTip().toStdString();
    reset->trigger();
    EXPECT_EQ(vr.ResetCalls(), before + 1);
    Renderer->SetUseMultiheadMode(false);
}

// Switching the screen off ends the VR session with the device: the VR
// library is told to end it and unloaded, and nothing marks it as a quit of
// the runtime, so switching the screen on starts VR again by itself.
TEST_F(TProgramOutputMenuTest, ScreenOffEndsVRAndScreenOnStartsItAgain) {
    TFakeVR vr;
    TKTR_OpenVR_Manager* manager = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartVR(vr, manager));
    TQuovantaManager* scene = Scene;
    TZRL_D3D_Renderer* r = Renderer;
    QAction* screen = EnabledEntry("Action_quovanta_EnableDisable");
    ASSERT_NE(screen, nullptr);
    const int unloadsBefore = vr.UnloadCalls();

    screen->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !scene->Enabled(); }, 30000)) << "the screen stays on";
    EXPECT_FALSE(manager->Active()) << "VR still runs with the screen off";
    EXPECT_FALSE(KTR_OpenVR_Dll_Loaded()) << "the VR library stays loaded with the screen off";
    EXPECT_EQ(vr.UnloadCalls(), unloadsBefore + 1) << "the VR session was not ended once";
    EXPECT_FALSE(manager->OpenVRQuited()) << "switching the screen off counts as a quit of the VR runtime";

    screen->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return scene->Enabled() && r->Renderer_Initialized() && !r->NeedsTo_Initialize(); }, 30000))
        << "the screen did not come on again";
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return manager->Active(); }, 20000))
        << "VR did not start again with the screen on";
    Renderer->ChangeOpenVR_LibraryPath(QString());
    Renderer->SetUseMultiheadMode(false);
}

// Once the VR runtime has quit, VR stays off through the head layouts that
// follow; restarting the output from the Screen menu, by switching the
// screen off and on or by re-initialising it, starts VR again.
TEST_F(TProgramOutputMenuTest, RestartingTheOutputAfterAVRQuitStartsVRAgain) {
    constexpr uint32_t VREventQuit = 700;
    TFakeVR vr;
    TKTR_OpenVR_Manager* manager = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartVR(vr, manager));
    TQuovantaManager* scene = Scene;
    TZRL_D3D_Renderer* r = Renderer;
    auto initialised = [r] { return r->Renderer_Initialized() && !r->NeedsTo_Initialize(); };
    struct TCase {
        const char* Restart;
        std::function<void()> Run;
    };
    const TCase cases[] = {
        {"screen off and on",
         [&] {
             QAction* screen = EnabledEntry("Action_quovanta_EnableDisable");
             ASSERT_NE(screen, nullptr);
             screen->trigger();
             ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !scene->Enabled(); }, 30000))
                 << "the screen stays on";
             screen->trigger();
             ASSERT_TRUE(TProgramHarness::RunUntil([&] { return scene->Enabled() && initialised(); }, 30000))
                 << "the screen did not come on again";
         }},
        {"re-initialised",
         [&] {
             QAction* entry = EnabledEntry("Action_quovanta_ReInitialize");
             ASSERT_NE(entry, nullptr);
             const int32_t before = r->FGlobal_InitializationsCount.load();
             entry->trigger();
             ASSERT_TRUE(TProgramHarness::RunUntil(
                 [&] { return r->FGlobal_InitializationsCount.load() > before && initialised(); }, 30000))
                 << "the output was not initialised again";
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Restart);
        ASSERT_TRUE(manager->Active());
        vr.PushEvent(VREventQuit);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return !manager->Active() && manager->OpenVRQuited(); }, 10000))
            << "the quit did not end VR";
        // The head layout the quit asked for has run and left VR off.
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !r->NeedsAdjustGlobalViewPort(); }, 10000));
        EXPECT_FALSE(manager->Active()) << "VR started again without a restart of the output";

        ASSERT_NO_FATAL_FAILURE(c.Run());
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return manager->Active(); }, 20000))
            << "VR did not start again; quit mark " << manager->OpenVRQuited();
        EXPECT_FALSE(manager->OpenVRQuited());
    }
    Renderer->ChangeOpenVR_LibraryPath(QString());
    Renderer->SetUseMultiheadMode(false);
}

} // namespace programoutputmenu
} // namespace marlith
