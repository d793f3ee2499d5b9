#include "app/OutputRenderer.h"

#include "audio/ZRL_AudioStreamReader.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "media/ZRL_VideoOnTexture_PoolPlayer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RenderWindow_Qt.h"
#include "scene/Quovanta_Manager.h"
#include "ui/forms/Progress_Dlg.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <string_view>

namespace marlith::app {

void InstallProgramRendererComponents() {
    // The renderer makes its multi-head presets (with their masks) and its
    // warp manager with itself, so that each head is drawn through its warp
    // and blended by its masks.
    if (TZRL_RendererComponentFactories factories = RendererComponentFactories(); !factories.PresetManager) {
        InstallMultiheadRendererFactory(factories);
        SetRendererComponentFactories(std::move(factories));
    }
    if (TZRL_RendererComponentFactories factories = RendererComponentFactories(); !factories.VideoEngine) {
        // The loop players' sound: a reader in manual control beside each of
        // their two video players, as a reader of the object track at the
        // player's address.
        TZRL_VideoEngineServices services;
        services.AudioReaderFactory = [](int32_t Address, int32_t ID, TZRL_StreamingMediaDataObject* Description) {
            constexpr int ObjectTrackClass = 6;
            static_assert(std::string_view(RegisteredSpurControlClassNames[ObjectTrackClass]) ==
                          "TQuovantaObjectSpurControl");
            return std::unique_ptr<IZRL_LoopAudioReader>(std::make_unique<TZRL_LoopAudioStreamReader>(
                GetCustomSpurControlClass(ObjectTrackClass), Address, ID, Description));
        };
        InstallVideoEngineRendererFactory(factories, std::move(services));
        SetRendererComponentFactories(std::move(factories));
    }
}

void AttachProgramOutput(TQuovantaManager& Manager, bool Windows) {
    TZRL_D3D_Renderer& r = *Manager.Renderer();
    r.ApplicationMinimizedHook = [] { return QGuiApplication::applicationState() == Qt::ApplicationHidden; };
    r.PrimaryMouseButtonHeldHook = [] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive &&
               (QGuiApplication::mouseButtons() & Qt::LeftButton);
    };
    r.FollowsShowNetServerHook = [] {
        const TKTRLANClientEngine* c = KTRLANClientInstance();
        return c && c->IsConnectedAndInSlaveMode();
    };
    // A load command for named heads draws on a head when the rendered
    // preset's head of that index has one of the named IDs.
    Manager.IsHeadInList = [R = &r](int32_t Head, const std::vector<int32_t>& Heads) {
        if (TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = RendererPresetManager(R))
            return presets->IsHeadInList(Head, &Heads);
        return Heads.empty() || std::find(Heads.begin(), Heads.end(), Head) != Heads.end();
    };
    // While the program's progress window shows, the output's busy text
    // gives its progress.
    Manager.ProgressWindowState = [](int64_t& Position, int64_t& Maximum) {
        TProgressDialog* dialog = KTRProgressDialog();
        if (!dialog || !dialog->Showing())
            return false;
        Position = dialog->Progress();
        Maximum = dialog->MaxProgress();
        return true;
    };
    if (!Windows)
        return;
    auto window = std::make_unique<QWindow>();
    window->setTitle(QStringLiteral("Screen"));
    window->resize(640, 360);
    window->show();
    // Drawn into from the start, so that the renderer's idle pass knows its
    // window before the screen is switched on.
    r.SetRenderWindow(std::make_shared<TZRL_QtRenderWindow>(window.get()));
    r.HelperWindowFactory = QtHeadWindowFactory();
    Manager.AdoptOutputForm(std::move(window));
}

} // namespace marlith::app
