#include "app/QuovantaManagerSeed.h"
#include "audio/DirectSoundManager.h"
#include "audio/WaveMixer.h"
#include "control/Control_Manager.h"
#include "devices/DMX_Manager.h"
#include "devices/DVex_Manager.h"
#include "devices/RS232_Manager.h"
#include "devices/forms/DMX_SpurControl.h"

#include "core/Global_Log.h"
#include "model/clock/GlobalMedia_Manager.h"

#include "render/devices/ZRL_D3D_Renderer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace marlith::app {

TQuovantaManagerSeed::TQuovantaManagerSeed(bool Enabled) : FEnabled(Enabled) {
    TOutputRenderer::THooks hooks;
    hooks.OutputEnabled = [this] { return FEnabled.load(); };
    hooks.TransportPlaying = [] {
        const TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->Status() == msPlaying;
    };
    hooks.SetTransportPlaying = [](bool Play) {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->SetStatus(Play ? msPlaying : msPaused);
    };
    FRenderer = std::make_unique<TOutputRenderer>(Enabled, std::move(hooks));
    if (!Enabled)
        GlobalLog(QStringLiteral("Quovanta: no windows on this display - output stays off"));
    // The idle pass of the output, on the main thread: its own timer until
    // the media manager's idle passes reach it, which then drive it alone
    // (the timer would wake the main thread once more for each of them).
    FIdleTimer.setInterval(50);
    QObject::connect(&FIdleTimer, &QTimer::timeout, this, [this] { IdleAction(nullptr, -1); });
    FIdleTimer.start();
}

TQuovantaManagerSeed::~TQuovantaManagerSeed() {
    FIdleTimer.stop();
    FRenderer.reset();
}

void TQuovantaManagerSeed::SetEnabled(bool Value) {
    if (Value == FEnabled.load())
        return;
    QWindow* window = FRenderer->Window();
    if (Value && !window) {
        GlobalLog(QStringLiteral("Quovanta: no windows on this display - output stays off"));
        return;
    }
    FEnabled.store(Value);
    if (!Value) {
        FRenderer->ResetAll();
        if (window)
            window->hide();
        GlobalLog(QStringLiteral("Quovanta: output disabled"));
        return;
    }
    window->show();
    FRenderer->ReInitialize(QStringLiteral("Quovanta: output enabled"));
    GlobalLog(QStringLiteral("Quovanta: output enabled"));
}

void SetFlagsKeepingVisibility(QWindow& Window, Qt::WindowFlags Flags) {
    if (Window.flags() == Flags)
        return;
    const bool visible = Window.isVisible();
    Window.setFlags(Flags);
    if (visible && !Window.isVisible())
        Window.show();
}

void TQuovantaManagerSeed::SetFullScreen(bool Value) {
    QWindow* window = FRenderer->Window();
    TZRL_D3D_Renderer* r = FRenderer->Renderer();
    if (!window || !r || FSettingFullScreen || Value == r->FullScreen())
        return;
    FSettingFullScreen = true;
    r->FRenderFullscreen_NextTime = Value;
    const bool enabled = FEnabled.load();
    // The frame loop must not present into a window that is being moved.
    r->EnterCriticalSection_Complete();
    r->SetFullScreen(Value);
    if (Value) {
        // The program's windows on the output's screen would stand in its
        // way; they come back with the windowed output.
        FHiddenForFullScreen.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow() && !w->parentWidget() && w->isVisible() && w->screen() == window->screen()) {
                FHiddenForFullScreen.emplace_back(w);
                w->hide();
            }
        FWindowedLook = {window->flags(), window->windowStates(), window->geometry()};
        if (window->windowStates() != Qt::WindowNoState)
            window->setWindowStates(Qt::WindowNoState);
        SetFlagsKeepingVisibility(*window, window->flags() | Qt::FramelessWindowHint);
        if (!window->isVisible())
            window->show();
        window->raise();
        window->requestActivate();
        window->requestUpdate();
    } else {
        SetFlagsKeepingVisibility(*window, FWindowedLook.Flags);
        if (FWindowedLook.Geometry.isValid())
            window->setGeometry(FWindowedLook.Geometry);
        window->setWindowStates(FWindowedLook.States);
        for (const QPointer<QWidget>& w : FHiddenForFullScreen)
            if (w)
                w->show();
        FHiddenForFullScreen.clear();
    }
    if (enabled)
        r->ForceReInitialize(Value ? QStringLiteral("quovanta manager: Switching to fullscreen mode")
                                   : QStringLiteral("quovanta manager: Switching to windowed mode"),
                             false, false, false, 0);
    r->LeaveCriticalSection_Complete();
    FSettingFullScreen = false;
    // The switch happens now, not at the next idle pass: the renderer lays
    // the window over its screen.
    if (enabled && r->NeedsTo_Initialize())
        r->Renderer_Initialize();
}

void TQuovantaManagerSeed::Finished_Initialization() {
    FRenderer->Finished_Initialization();
}

void TQuovantaManagerSeed::Before_ShutDown() {
    FIdleTimer.stop();
    FRenderer->ResetAll();
}

void TQuovantaManagerSeed::IdleAction(QObject*, int64_t IdleTime) {
    if (IdleTime >= 0 && FIdleTimer.isActive())
        FIdleTimer.stop();
    if (FEnabled.load())
        FRenderer->IdleAction(IdleTime < 0 ? 4294967295u : static_cast<uint32_t>(IdleTime));
}

bool TQuovantaManagerSeed::RendererAnyObjectLoadingOrBusy() {
    return FRenderer->AnyObjectLoadingOrBusy();
}

TQuovantaManagerSeed* ProgramSceneManager() {
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm ? dynamic_cast<TQuovantaManagerSeed*>(gmm->QuovantaManager()) : nullptr;
}

bool TQuovantaManagerSeed::BeginGlobalFreezeScreenIfEnabled() {
    GlobalLog(QStringLiteral("Global freeze screen not available yet"));
    return false;
}

bool TQuovantaManagerSeed::GlobalFreezeScreenEnabled() const {
    return false;
}

void TQuovantaManagerSeed::BeginGlobalFreezeScreen(int32_t Mode, int32_t TimeOutMS, int32_t FadeDurationMS,
                                                   int32_t EnableMode) {
    GlobalLog(QStringLiteral("Global freeze screen not available yet (mode ") + QString::number(Mode) +
              QStringLiteral(", time-out ") + QString::number(TimeOutMS) + QStringLiteral(" ms, fade ") +
              QString::number(FadeDurationMS) + QStringLiteral(" ms, enable mode ") + QString::number(EnableMode) +
              QLatin1Char(')'));
}

void TQuovantaManagerSeed::BreakSlowSpeedRenderingWait() {
    FRenderer->BreakSlowSpeedRenderingWait();
}

std::unique_ptr<TMediaDirectSoundManager> TProgramMediaManagerFactory::CreateDirectSoundManager() {
    auto manager = std::make_unique<TDirectSoundManager>();
    // The devices are listed once an output exists; the program itself
    // stands for it (a sound device needs no window on this system).
    manager->SetOutputForm(QCoreApplication::instance());
    manager->Hooks.MediaBusyOrStartPending = [] {
        const TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && (gmm->GetIsBusyLoadingOrSaving() || gmm->NextStartPlaybackTime() != 0);
    };
    return manager;
}

std::unique_ptr<TMediaWaveMixer> TProgramMediaManagerFactory::CreateWaveMixer(TMediaDirectSoundManager* DirectSoundManager) {
    auto mixer = std::make_unique<TWaveMixer>(DirectSoundManager);
    // Serial data rides in the right channel only when the D-VEX manager
    // has a serial device on port 2 or 3.
    mixer->MixingHooks.SerialPortAssigned = [](int32_t Port) {
        TDVexManager* m = GlobalDVexManager();
        TRS232Manager* rs = m ? m->GetRS232Manager(Port) : nullptr;
        return rs && rs->ComNr() != 0;
    };
    return mixer;
}

std::unique_ptr<TMediaOwnedManager> TProgramMediaManagerFactory::CreateControlManager() {
    return marlith::CreateControlManager();
}

std::unique_ptr<TMediaDVexManager> TProgramMediaManagerFactory::CreateDVexManager() {
    return std::make_unique<TDVexManager>();
}

std::unique_ptr<TMediaOwnedManager> TProgramMediaManagerFactory::CreateDMXManager() {
    // The DMX track class comes with its manager, so that its name is known;
    // the timeline adds no track of it and the manager sends nothing.
    TDMXSpurControl::RegisterClass();
    auto manager = std::make_unique<TDMXManager>();
    manager->Finished_Initialization();
    return manager;
}

std::unique_ptr<TMediaQuovantaManager> TProgramMediaManagerFactory::CreateQuovantaManager() {
    // The offscreen platform has no windows to draw into.
    const QString platform = QGuiApplication::platformName();
    const bool windows = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    return std::make_unique<TQuovantaManagerSeed>(windows);
}

} // namespace marlith::app
