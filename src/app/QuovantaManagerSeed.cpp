#include "app/QuovantaManagerSeed.h"
#include "app/OutputRenderer.h"
#include "audio/DirectSoundManager.h"
#include "audio/WaveMixer.h"
#include "control/Control_Manager.h"
#include "devices/DMX_Manager.h"
#include "devices/DVex_Manager.h"
#include "devices/RS232_Manager.h"
#include "devices/forms/DMX_SpurControl.h"

#include "core/Global_Log.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <vector>
namespace marlith::app {

TQuovantaManager* ProgramSceneManager() {
    return ProgramQuovantaManager();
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
    InstallProgramRendererComponents();
    auto manager = std::make_unique<TQuovantaManager>();
    // The offscreen platform has no windows to draw into.
    const QString platform = QGuiApplication::platformName();
    const bool windows = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    if (!windows)
        GlobalLog(QStringLiteral("Quovanta: no windows on this display - output stays off"));
    AttachProgramOutput(*manager, windows);
    // Fullscreen hides the program's windows on the output's screen and the
    // windowed output shows them again.
    auto hidden = std::make_shared<std::vector<QPointer<QWidget>>>();
    manager->HideWindowsForFullScreen = [hidden](QWindow* Output) {
        hidden->clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow() && !w->parentWidget() && w->isVisible() && w->screen() == Output->screen()) {
                hidden->emplace_back(w);
                w->hide();
            }
    };
    manager->ShowWindowsAfterFullScreen = [hidden] {
        for (const QPointer<QWidget>& w : *hidden)
            if (w)
                w->show();
        hidden->clear();
    };
    return manager;
}

} // namespace marlith::app
