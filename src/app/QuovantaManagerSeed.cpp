#include "app/QuovantaManagerSeed.h"
#include "app/CaptureInputWiring.h"
#include "app/OutputRenderer.h"
#include "audio/DirectSoundManager.h"
#include "audio/WaveMixer.h"
#include "audio/WavePeakDataSet.h"
#include "control/Control_Manager.h"
#include "devices/DMX_Manager.h"
#include "devices/DVex_Manager.h"
#include "devices/RS232_Manager.h"
#include "interactivity/ZRL_CaptureInputCommands.h"
#include "devices/forms/DMX_SpurControl.h"

#include "audio/ZRL_AudioStreamReaderManager.h"
#include "core/Global_Log.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_GlobalDeviceSettings.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "ui/WindowFramework.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <vector>
#include <algorithm>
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
    // While the scene output is on and full screen the show is live: the
    // devices stay open through a stop, so the next start has no device to
    // open first.
    manager->Hooks.OutputEnabledAndFullScreen = [] {
        const TQuovantaManager* scene = ProgramQuovantaManager();
        return scene && scene->Enabled() && scene->FullScreen();
    };
    return manager;
}

std::unique_ptr<TMediaWaveMixer> TProgramMediaManagerFactory::CreateWaveMixer(TMediaDirectSoundManager* DirectSoundManager) {
    auto mixer = std::make_unique<TWaveMixer>(DirectSoundManager);
    // The tracks are not mixed, and the sound players rest, while the
    // program starts up or closes.
    mixer->Hooks.ApplicationNotReady = [] { return ProgramNotReady(); };
    // Serial data rides in the right channel only when the D-VEX manager
    // has a serial device on port 2 or 3.
    mixer->MixingHooks.SerialPortAssigned = [](int32_t Port) {
        TDVexManager* m = GlobalDVexManager();
        TRS232Manager* rs = m ? m->GetRS232Manager(Port) : nullptr;
        return rs && rs->ComNr() != 0;
    };
    // The sound of the load commands' media: after the wave tracks, the
    // stream-update pass (which holds the command lists) loads a reader for
    // each command that plays audio near the position, on an address whose
    // object device is switched on.
    mixer->MixingHooks.ObjectDeviceEnabled = [](int32_t Address) {
        TQuovantaManager* manager = ProgramQuovantaManager();
        TQuovanta_ObjectDevice* device = manager ? manager->GetQuovanta_ObjectDevice(Address) : nullptr;
        return device && device->Enabled();
    };
    // An object's clip sound is metered on the object device's own rings,
    // one per player, which its track's header shows.
    mixer->MixingHooks.ObjectDevicePeakDataSet = [](int32_t Address, int32_t WavePlayerNr) -> TWavePeakDataSet* {
        TQuovantaManager* manager = ProgramQuovantaManager();
        TQuovanta_ObjectDevice* device = manager ? manager->GetQuovanta_ObjectDevice(Address) : nullptr;
        return device ? device->GetPeakDataSet(WavePlayerNr) : nullptr;
    };
    mixer->MixingHooks.UpdateObjectStreams = [](TZRL_AudioStreamReaderManager& Readers, TCommandListmanager& Lists,
                                                int64_t From, int64_t To, int64_t Stamp) {
        TCommandListmanager* commands = &Lists;
        TQuovantaManager* manager = ProgramQuovantaManager();
        if (!manager)
            return;
        const TSpurControlClass track = QuovantaObjectSpurControlClass();
        for (int32_t a = 0; a < TMediaQuovantaManager::DeviceCount; ++a) {
            TCommandList* list = commands->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), a, false);
            if (!list)
                continue;
            TQuovanta_ObjectDevice* device = manager->GetQuovanta_ObjectDevice(a);
            const bool enabled = device && device->Enabled();
            const int32_t firstIndex = list->IndexOfFirstCommandBehindPosition(From, 0, -1) - 1;
            const int32_t lastIndex =
                std::max(list->IndexOfFirstCommandBehindPosition(To, list->GetCommandCount(), -1) + 1, firstIndex);
            for (int32_t i = std::max(0, firstIndex); i <= lastIndex && i < list->GetCommandCount(); ++i) {
                auto* load = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(i));
                if (!load)
                    continue;
                TZRL_StreamingMediaDataObject* data = load->StreamingMediaDataObject();
                // Only a command that shows on a visible head plays its sound.
                const bool loadIt = enabled && device->LoadsOnVisibleHeads(load) && data && load->StreamAudio() && !data->SourceName().isEmpty() &&
                                    !data->UseLiveClock && !data->Start_TriggeredByCommand &&
                                    load->Settings().IndexObjectToDraw == 0 && load->GetMinPosition() < To &&
                                    load->GetMaxPosition() > From;
                Readers.AddOrUpdateStream(loadIt, track, a, load->CommandGUID(), data, nullptr, 0, 0, Stamp);
            }
        }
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

std::unique_ptr<TMediaOwnedManager> TProgramMediaManagerFactory::CreateCaptureInputCommandsManager() {
    return CreateProgramCaptureInputCommandsManager();
}

std::unique_ptr<TMediaQuovantaManager> TProgramMediaManagerFactory::CreateQuovantaManager() {
    InstallProgramRendererComponents();
    auto manager = std::make_unique<TQuovantaManager>();
    // The global device's display settings start as the renderer's values,
    // so the first project activated changes nothing it did not set itself.
    if (auto* settings = DisplaySettingsOf(&manager->GetQuovanta_GlobalDevice()->Settings()))
        GlobalDeviceSettingsInForce(*settings, manager->Renderer(), manager.get());
    // The offscreen platform has no windows to draw into.
    const QString platform = QGuiApplication::platformName();
    const bool windows = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    if (!windows)
        GlobalLog(QStringLiteral("Quovanta: no windows on this display - output stays off"));
    AttachProgramOutput(*manager, windows);
    // Fullscreen hides the program's windows on the output's screen and the
    // windowed output shows them again. The renderer hides them once more
    // each time it lays out a fullscreen output: the windows hidden before
    // stay in the list, so the windowed output shows them all again.
    auto hidden = std::make_shared<std::vector<QPointer<QWidget>>>();
    manager->HideWindowsForFullScreen = [hidden](QWindow* Output) {
        std::erase_if(*hidden, [](const QPointer<QWidget>& w) { return w.isNull(); });
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow() && !w->parentWidget() && w->isVisible() && w->screen() == Output->screen()) {
                if (std::find(hidden->begin(), hidden->end(), w) == hidden->end())
                    hidden->emplace_back(w);
                w->hide();
            }
    };
    // A client of the show network freezes its output on jumps while it
    // follows its server; camera changes repaint the timeline's tracks.
    manager->ShowNetClientFollowsServer = [] {
        const TKTRLANClientEngine* client = KTRLANClientInstance();
        return client && client->IsConnectedAndInSlaveMode();
    };
    manager->InvalidateEditorTracksHook = [] {
        if (TMehrSpurControlView* control = ShowModelServices().MediaManagerMehrSpurControl())
            control->Invalidate_Tracks();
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
