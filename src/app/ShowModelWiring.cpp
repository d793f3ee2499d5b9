#include "app/ShowModelWiring.h"

#include "app/ProgramForms.h"
#include "app/QuovantaManagerSeed.h"
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "audio/WavePlayer_Interface.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/FileNotFound_DLG.h"
#include "core/Global_StartupManager.h"
#include "devices/Import_Manager.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/SearchPath_Manager.h"
#include "core/forms/Form_FileNotFoundDLG.h"
#include "core/forms/Form_SearchPathDLG.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/settings/Frame_ReservedResourcesManager.h"
#include "editor/forms/settings/ProjektSettings_DLG.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_streamingMEDIA_Base.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_GlobalDeviceSettings.h"
#include "scene/Quovanta_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/project/ProjektSettings_GlobalDevice.h"
#include "model/project/forms/Export_CopyProject_DLG.h"
#include "multihead/ZRL_Multihead_Renderer.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "wave/WaveDatei_Manager.h"
#include "wave/forms/Form_WaveEditor.h"
#include "wave/forms/WaveEditControl.h"

#include <QApplication>

#include <vector>

namespace marlith::app {

namespace {

// The renderers whose complete lock the calling thread took through the show
// model's services, the last one last (the renderer counts its holds per
// thread as well).
thread_local std::vector<TZRL_D3D_Renderer*> CompleteLockRenderers;

class TMediaManagerShowModelServices final : public TMainWindowShowModelServices {
public:
    bool ImportML1DiaSchau(TMehrSpurProjekt* Projekt, const QString& SourceFileName) override {
        return TImportML1DiaSchau().Import(Projekt, SourceFileName);
    }
    bool IsProjectLoading() const override {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->GetIsProjectLoading();
    }
    void Reset_Actuals(bool OnlyCommandrelated) override {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->Reset_Actuals(OnlyCommandrelated);
    }
    // The thumbnail of a saved project or macro: the output's picture as it
    // stands. The save holds the command lists meanwhile, and waiting there
    // for a fresh frame (up to 3 s on a slow renderer) would stall it and
    // leave no thumbnail when none came.
    void MakeAScreenShot(const QString& FileName) override {
        if (TQuovantaManager* manager = ProgramQuovantaManager())
            manager->MakeAScreenShot(FileName, 0, false);
    }
    int64_t PlayPosition() const override {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm ? gmm->GetPlayPosition() : 0;
    }
    void FreeReleasedStreamingMediaObjects(bool All) override {
        if (TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager())
            m->FreeReleasedStreamingMediaObjects(All);
    }
    // A commands block read into the open project parks the output's object
    // loader and frame thread for the whole read (the renderer's complete
    // lock, taken before the playback and command-list locks and given back
    // after them). The leave goes to the renderer that was entered, and only
    // once per enter.
    void Renderer_EnterCriticalSection_Complete() override {
        TQuovantaManager* scene = ProgramQuovantaManager();
        TZRL_D3D_Renderer* renderer = scene ? scene->Renderer() : nullptr;
        if (renderer)
            renderer->EnterCriticalSection_Complete();
        CompleteLockRenderers.push_back(renderer);
    }
    void Renderer_LeaveCriticalSection_Complete() override {
        if (CompleteLockRenderers.empty())
            return;
        TZRL_D3D_Renderer* renderer = CompleteLockRenderers.back();
        CompleteLockRenderers.pop_back();
        if (renderer)
            renderer->LeaveCriticalSection_Complete();
    }

    // ----- show network client -----
    // A project opened while the client is enabled runs as the server's copy:
    // its files are looked up in the download folder and fetched from the
    // server when missing.
    bool NETClientEnabled() const override { return KTRLANClientEnabled(); }
    bool NETClientIdentified() const override { return KTRLANClientIdentified(); }
    void Request_DevicesONOFFStatus() override {
        if (TKTRLANClientEngine* c = KTRLANClientInstance())
            c->Request_DevicesONOFFStatus();
    }

    // ----- search paths and the file-not-found dialog -----
    void SearchPaths_SetDisabled(bool Value) override {
        if (TSearchPathManager* spm = SearchPathManager())
            spm->SetDisabled(Value);
    }
    void FileNotFound_ClearCancelledForAll() override {
        if (TFileNotFoundDLG* dlg = FileNotFoundDialog())
            dlg->SetCanceled_All(false);
    }
    void SetFirstSearchPath(const QString& FileName) override {
        if (TSearchPathManager* spm = SearchPathManager())
            spm->SetFirstSearchPath(FileName);
    }
    bool SearchFile(QString& FileName, bool AllowNetwork) override {
        TSearchPathManager* spm = SearchPathManager();
        return spm && spm->SearchFile(FileName, true, true, false, AllowNetwork);
    }
    void SearchKTRNETMode_Disable(bool Disabled) override {
        if (TSearchPathManager* spm = SearchPathManager()) {
            if (Disabled)
                spm->SearchKTRNETMode_Disable();
            else
                spm->SearchKTRNETMode_Enable();
        }
    }
    void FileNotFound_ClearCanceledFilesList() override {
        if (TFileNotFoundDLG* dlg = FileNotFoundDialog())
            dlg->ClearCanceledFilesList();
    }
    // The program's project settings dialog; it applies what the user
    // confirms itself, so the caller has nothing to take over.
    bool ProjektSettingsDialog_Execute(TProjektSettingsClass* Settings, const QString& Page) override {
        TProjektSettingsDialog* dlg = ProjektSettingsDialog();
        return dlg && dlg->Execute(Settings, Page);
    }
    bool FileNotFound_ExecuteProject(QString& FileName, bool CreateTheFile, bool SearchTheFile) override {
        TFileNotFoundDLG* dlg = FileNotFoundDialog();
        return dlg && dlg->Execute(FileName, nullptr, CreateTheFile, SearchTheFile, false, true, true);
    }
};

bool WiringProjectLoading() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm && gmm->GetIsProjectLoading();
}

// What the search paths and the file-not-found dialog ask of the show model.
void InstallMissingFileHooks() {
    if (TSearchPathManager* spm = SearchPathManager()) {
        TSearchPathHooks hooks;
        hooks.IsProjectLoading = &WiringProjectLoading;
        hooks.FindOpenProjectTab = [](QString& FileName) {
            TGlobalMehrspurProjektDateiManager* projects = GlobalMehrspurProjektDateiManager();
            return projects && projects->IsProjectNameOpened(FileName);
        };
        hooks.SearchFileNameInUsedFiles = [](QString& FileName) {
            TGlobalMediaManager* gmm = GlobalMediaManager();
            TCommandListmanager* commands = gmm ? gmm->CommandListManager() : nullptr;
            return commands && commands->SearchFileNameInUsedFiles(FileName);
        };
        hooks.NETClientEnabled = [] { return ShowModelServices().NETClientEnabled(); };
        hooks.ProjectModifiedWhileLoading = [](const QString& Requested, const QString& Found) {
            if (TGlobalMediaManager* gmm = GlobalMediaManager()) {
                gmm->NoteFileFoundElsewhereWhileLoading(Requested, Found);
                gmm->SetIsModifiedWhileLoading(true);
            }
        };
        spm->SetHooks(hooks);
    }
    if (TFileNotFoundDLG* dlg = FileNotFoundDialog()) {
        TFileNotFoundHooks hooks;
        hooks.IsProjectLoading = &WiringProjectLoading;
        hooks.IsMacroLoading = [] {
            TGlobalMediaManager* gmm = GlobalMediaManager();
            return gmm && gmm->IsMacroLoading();
        };
        hooks.IsLoadingCommands = [] {
            TGlobalMediaManager* gmm = GlobalMediaManager();
            auto* projekt = dynamic_cast<TMehrSpurProjekt*>(gmm ? gmm->MehrSpurProjekt() : nullptr);
            return projekt && projekt->IsLoadingCommands();
        };
        hooks.NETClientEnabled = [] { return ShowModelServices().NETClientEnabled(); };
        // "Edit Search-path..." of the (modal) question: the search-path list
        // edited modally over it; confirmed, the question searches again.
        hooks.EditSearchPath = [] {
            TSearchPathManager* spm = SearchPathManager();
            if (!spm)
                return false;
            TForm_SearchPathDLG form(*spm, QApplication::activeModalWidget());
            return form.Execute();
        };
        // A file asked about once the project's reading had given back its
        // locks: the commands naming it take it now, and a file chosen under
        // another name (another letter case too) changes the project.
        hooks.FileFoundLater = [](const QString& OldName, const QString& NewName) {
            TGlobalMediaManager* gmm = GlobalMediaManager();
            TCommandListmanager* commands = gmm ? gmm->CommandListManager() : nullptr;
            if (!commands || commands->UsedFileFoundLater(OldName) == 0 || OldName == NewName)
                return;
            if (TMediaProjekt* projekt = gmm->MehrSpurProjekt())
                projekt->SetProjektChanged();
        };
        // The files still missing once those questions are answered: the
        // commands keep the names the show gave, and the operator reads
        // which files the show goes without.
        hooks.FilesLeftMissing = [](const QStringList& Names) {
            TFormMehrspurEditor* main = ProgramForms().FormMehrspurEditor;
            if (!main || Names.isEmpty())
                return;
            constexpr int MaxNamed = 5;
            QStringList named = Names.mid(0, MaxNamed);
            if (Names.size() > named.size())
                named << QStringLiteral("%1 more").arg(Names.size() - named.size());
            const bool one = Names.size() == 1;
            main->SayToOperator((one ? QStringLiteral("1 media file is still missing (")
                                     : QStringLiteral("%1 media files are still missing (").arg(Names.size())) +
                                named.join(QStringLiteral("; ")) +
                                (one ? QStringLiteral("): the project keeps its name and goes without it.")
                                     : QStringLiteral("): the project keeps their names and goes without them.")));
        };
        dlg->SetHooks(hooks);
    }
    InstallFileNotFoundForm();
    TWaveDateiLookupHooks wave;
    wave.SearchFile = [](QString& FileName) {
        TSearchPathManager* spm = SearchPathManager();
        return spm && spm->SearchFile(FileName, true, true, false, false);
    };
    wave.FileNotFound = [](QString& FileName, bool SearchTheFile) {
        TFileNotFoundDLG* dlg = FileNotFoundDialog();
        return dlg && dlg->Execute(FileName, nullptr, false, SearchTheFile, true, true, false);
    };
    // A wave file that is not open yet opens in a tab of the wave editor,
    // whose edit control owns it; before the window exists it opens on its
    // own (read-only) for the waveforms of the timeline.
    wave.OpenInWaveEditor = [](const QString& FileName) -> TWaveDatei* {
        if (TFormWaveEditor* editor = ProgramForms().FormWaveEditor) {
            editor->Sheet_Open(FileName);
            TWaveEditControl* control = nullptr;
            return editor->AssignedWaveEditControl(control) ? &control->WaveDatei() : nullptr;
        }
        TGlobalWaveDateiManager* manager = GlobalWaveDateiManager.load();
        if (!manager)
            return nullptr;
        auto* file = new TWaveDatei(manager);
        file->SetWaveDateiName(FileName);
        if (file->IsOpen())
            return file;
        delete file;
        return nullptr;
    };
    SetWaveDateiLookupHooks(wave);
}

TMediaManagerShowModelServices WiringServices;

// What the multi-head layout takes from the show model: the media manager,
// whether a project is open and the screen aspect ratio of its display
// settings (the presets that take their ratios from the project).
TMultiheadProjectFacts ProgramMultiheadProjectFacts() {
    TMultiheadProjectFacts facts;
    TGlobalMediaManager* gmm = GlobalMediaManager();
    if (!gmm)
        return facts;
    facts.GlobalMediaManagerExists = true;
    if (!gmm->MehrSpurProjekt())
        return facts;
    TProjektSettingsClass* settings = gmm->GetProjectSettingsOfActiveProject();
    const TQuovanta_GlobalDeviceDisplaySettings* display =
        settings ? DisplaySettingsOf(settings->GlobalDeviceSettings()) : nullptr;
    if (display) {
        facts.ProjectOpen = true;
        facts.AspectRatio_Screen = display->AspectRatio_Screen;
    }
    return facts;
}

// The media sources of a project that runs as show-network client name the
// server's files by their place in the download folder; a file missing
// there is fetched from the server when its source is set (while the
// project opens, or when a replayed edit brings a new clip), not only with
// the server's next forced update.
class TProgramStreamingMediaSourceHooks final : public TStreamingMediaSourceHooks {
public:
    QString AdjustFileNameToKTRNETPath(const QString& FileName) override {
        return TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(FileName, false, false);
    }
    bool FileNotFound(QString& FileName, bool& Canceled) override {
        Canceled = true;
        TSearchPathManager* spm = SearchPathManager();
        if (!spm || !KTRNETClientEnabled())
            return false;
        // The search asks the server when no search folder holds the file.
        QString name = FileName;
        if (!spm->SearchFile(name, true, true, false, true) || !FileExistsFollowLink(name))
            return false;
        FileName = name;
        Canceled = false;
        return true;
    }
};
TProgramStreamingMediaSourceHooks StreamingMediaSourceWiring;

// What a clip's media description asks of the program: changes under the
// locator reach the mixer and the video players, new descriptions take the
// renderer's multibuffer settings and times are written in the program's
// time format.
class TProgramStreamingMediaDataHooks final : public TStreamingMediaDataHooks {
public:
    bool ApplicationIsClosing() override {
        return !StartupFinished.load() || ShowModelServices().MainWindowClosing();
    }
    QString MSToTimeStr(int64_t MS) override {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm ? gmm->MSToTimeStr(MS) : TStreamingMediaDataHooks::MSToTimeStr(MS);
    }
    bool MixerState(int64_t& MixPosition, bool& WantedPaused) override {
        TWaveMixer* mixer = GlobalWaveMixer.load();
        if (!mixer)
            return false;
        MixPosition = mixer->MixPosition();
        WantedPaused = mixer->WantedStatus() == msPaused;
        return true;
    }
    void MixerForceStreamsUpdate() override {
        if (TWaveMixer* mixer = GlobalWaveMixer.load())
            mixer->ForceStreamsUpdate();
    }
    void MixerRequestBufferUpdate() override {
        if (TWaveMixer* mixer = GlobalWaveMixer.load())
            mixer->RequestBufferUpdate();
    }
    void VideoObjectsCheckVideos() override {
        const TZRL_RendererRef r = RendererInstance();
        if (auto* videos = r ? dynamic_cast<TGlobal_VideoObjectsManager*>(r->FVideoObjectsManager.get()) : nullptr)
            videos->CheckVideos();
    }
    void MultibufferDefaults(int64_t& TotalLength, int64_t& PositionOffset,
                             TZRL_FrameBlendingTechnique& Technique) override {
        TStreamingMediaDataHooks::MultibufferDefaults(TotalLength, PositionOffset, Technique);
        if (const TZRL_RendererRef r = RendererInstance()) {
            TotalLength = r->FVideo_Multibuffer_TotalLength.load();
            PositionOffset = r->FVideo_Multibuffer_PositionOffset.load();
            Technique = r->FVideo_Multibuffer_FrameBlendingTechnique.load();
        }
    }
};
TProgramStreamingMediaDataHooks StreamingMediaDataWiring;

// A wave clip that reaches a show-network client in a binary edit or undo
// step names the server's file: the client looks it up in its search paths
// (the server asked when none holds it), as the clips of an opened project.
class TProgramWaveCommandHooks final : public TWaveCommandHooks {
public:
    bool NetworkClientIdentified() override { return ShowModelServices().NETClientIdentified(); }
    bool SearchFile(QString& FileName) override {
        TSearchPathManager* spm = SearchPathManager();
        return spm && spm->SearchFile(FileName, true, true, false, true);
    }
};
TProgramWaveCommandHooks WaveCommandWiring;

// What the project settings dialog takes from the engines of this program.
TProjektSettingsDialogHooks ProjektSettingsDialogWiring() {
    TProjektSettingsDialogHooks hooks;
    hooks.Owner = []() -> QWidget* { return ProgramForms().FormMehrspurEditor; };
    hooks.WavePlayerDescription = [](int Player) {
        TWaveMixer* mixer = GlobalWaveMixer.load();
        TWavePlayer* p = mixer ? mixer->GetWavePlayer(Player) : nullptr;
        return p ? p->Actual_DevDescr() : QString();
    };
    // "Copy project..." of the information page: the program's copy dialog
    // on the edited project.
    hooks.CopyProject = [](TProjektSettingsClass* Settings, const QStringList&) {
        TExport_CopyProjectDialog* dlg = Export_CopyProjectDialog();
        TMehrSpurProjekt* projekt =
            Settings && Settings->FMehrSpurControl ? Settings->FMehrSpurControl->MehrSpurProjekt() : nullptr;
        if (!dlg || !projekt)
            return;
        dlg->ProjectSource = [projekt] { return projekt; };
        dlg->Owner = ProgramForms().FormMehrspurEditor;
        dlg->Execute();
        dlg->ProjectSource = nullptr;
    };
    // The display values previewed live on the renderer of the scene manager.
    auto renderer = []() -> TZRL_D3D_Renderer* {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        auto* sceneManager = gmm ? dynamic_cast<TQuovantaManager*>(gmm->QuovantaManager()) : nullptr;
        return sceneManager ? sceneManager->Renderer() : nullptr;
    };
    hooks.ScreenValues = [renderer](TProjektScreenValues& Values) {
        TZRL_D3D_Renderer* r = renderer();
        if (!r)
            return false;
        Values.AspectRatio_Screen = r->AspectRatio_Screen();
        Values.AspectRatio_Project = r->AspectRatio_World();
        Values.AutoCalcAspectRatio = r->AutoCalcAspectRatio();
        Values.ExpandView = r->ExpandView();
        return true;
    };
    hooks.SetAspectRatio_Screen = [renderer](double Value) {
        if (TZRL_D3D_Renderer* r = renderer())
            r->SetAspectRatio_Screen(float(Value));
    };
    hooks.SetAspectRatio_World = [renderer](double Value) {
        if (TZRL_D3D_Renderer* r = renderer())
            r->SetAspectRatio_World(float(Value));
    };
    hooks.SetAutoCalcAspectRatio = [renderer](bool Value) {
        if (TZRL_D3D_Renderer* r = renderer())
            r->SetAutoCalcAspectRatio(Value);
    };
    hooks.SetExpandView = [renderer](bool Value) {
        if (TZRL_D3D_Renderer* r = renderer())
            r->SetExpandView(Value);
    };
    hooks.InitializeRendererIfNeeded = [renderer] {
        if (TZRL_D3D_Renderer* r = renderer())
            if (r->Renderer_Initialized() && r->NeedsTo_Initialize())
                r->Renderer_Initialize();
    };
    hooks.ForceReInitializeRenderer = [renderer](const QString& Reason) {
        if (TZRL_D3D_Renderer* r = renderer())
            r->ForceReInitialize(Reason);
    };
    hooks.UsedViewportSize = [renderer] {
        TZRL_D3D_Renderer* r = renderer();
        return r ? r->BackbufferViewportSize() : QSize();
    };
    return hooks;
}

// The reserved-resources editors ask the running renderer for its largest
// texture and its video engine for the players the assistant plans for.
TReservedResourcesEditorHooks ReservedResourcesEditorWiring() {
    TReservedResourcesEditorHooks hooks;
    hooks.VideoPlayersCount = []() -> int32_t {
        const TZRL_RendererRef r = RendererInstance();
        auto* videos = r ? dynamic_cast<TGlobal_VideoObjectsManager*>(r->FVideoObjectsManager.get()) : nullptr;
        return videos ? videos->PlayersCount() : 0;
    };
    hooks.MaxTextureSize = []() -> int32_t {
        const TZRL_RendererRef r = RendererInstance();
        if (!r || !r->FUsed_Adapter_3DDevice_Description)
            return 0;
        const TZRL_DeviceCaps& caps = *r->FUsed_Adapter_3DDevice_Description;
        return int32_t(std::min(caps.MaxTextureWidth, caps.MaxTextureHeight));
    };
    return hooks;
}

} // namespace

void InstallShowModelWiring() {
    SetShowModelServices(&WiringServices);
    InstallGlobalDeviceSettingsDefaults();
    InitializeProjektSettingsDialog(ProjektSettingsDialogWiring());
    SetReservedResourcesEditorHooks(ReservedResourcesEditorWiring());
    InstallMissingFileHooks();
    SetStreamingMediaSourceHooks(&StreamingMediaSourceWiring);
    SetMultiheadProjectFactsHook(&ProgramMultiheadProjectFacts);
    SetStreamingMediaDataHooks(&StreamingMediaDataWiring);
    SetWaveCommandHooks(&WaveCommandWiring);
    TRemoteCommandsHooks hooks = RemoteCommandsHooks();
    // Asked on the network threads: read through the guard that outlives
    // the manager, never through its bare address.
    hooks.MediaStatus = [](TMediaStatus& Status) { return GlobalMediaManager_ReadStatus(Status); };
    // The open project's consent to system commands of its own texts.
    hooks.ProjectAllowsSystemCommands = [] {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->MehrSpurProjekt() && gmm->ProjectSettingsCopy().AllowSystemCommands_ControlTrack;
    };
    // A jump waits for a looping video's end when the media manager is told
    // to: it then jumps itself.
    hooks.TakesOverJump = [](int64_t Target) {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(Target);
    };
    SetRemoteCommandsHooks(hooks);
}

void RemoveShowModelWiring() {
    TRemoteCommandsHooks hooks = RemoteCommandsHooks();
    hooks.MediaStatus = nullptr;
    hooks.ProjectAllowsSystemCommands = nullptr;
    hooks.TakesOverJump = nullptr;
    SetRemoteCommandsHooks(hooks);
    SetWaveDateiLookupHooks({});
    SetStreamingMediaSourceHooks(nullptr);
    SetMultiheadProjectFactsHook(nullptr);
    SetStreamingMediaDataHooks(nullptr);
    SetWaveCommandHooks(nullptr);
    SetFileNotFoundFormFactory(nullptr);
    if (TSearchPathManager* spm = SearchPathManager())
        spm->SetHooks({});
    FinalizeProjektSettingsDialog();
    SetReservedResourcesEditorHooks({});
    RemoveGlobalDeviceSettingsDefaults();
    SetShowModelServices(nullptr);
}

} // namespace marlith::app
