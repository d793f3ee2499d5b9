// The scene manager's frame: the object addresses that hold commands, the
// renderer's prepare, shadow-map, render and finished handlers, the passes
// over the used object devices on the render-prepare worker pool and the
// order in which the objects are drawn.

#include "scene/Quovanta_Manager.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/HighPerformanceTimer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/SubTrack_Commands.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Commands.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_InteractivityCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "scene/Quovanta_ShaderCommands.h"
#include "scene/ZRL_RenderPrepareHelperThreadManager.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>

namespace marlith {

namespace {

using TLoadCommand = TQuovantaObjectLoadObjectCommand;

bool DrawsIntoRenderTarget(const TQuovanta_ObjectDevice& D) {
    return D.Status.S.SetParametersStatus.Rendertarget_RelativeDevice != 0;
}

int32_t RenderTargetNr(const TQuovanta_ObjectDevice& D) {
    return D.Status.S.SetParametersStatus.Rendertarget_RelativeDevice_Nr;
}

// The exact key of the draw order after the render-target rules: lower draw
// order, greater depth (far before near), lower alpha, lower colour alpha,
// lower address.
int CompareDrawKey(const TQuovanta_ObjectDevice& A, const TQuovanta_ObjectDevice& B) {
    const auto& a = A.Status.S;
    const auto& b = B.Status.S;
    if (a.SetParametersStatus.DrawOrder != b.SetParametersStatus.DrawOrder)
        return a.SetParametersStatus.DrawOrder < b.SetParametersStatus.DrawOrder ? -1 : 1;
    if (a.Center.z != b.Center.z)
        return a.Center.z > b.Center.z ? -1 : 1;
    if (a.Alpha != b.Alpha)
        return a.Alpha < b.Alpha ? -1 : 1;
    if (a.AmbientColor.a != b.AmbientColor.a)
        return a.AmbientColor.a < b.AmbientColor.a ? -1 : 1;
    if (A.Address() != B.Address())
        return A.Address() < B.Address() ? -1 : 1;
    return 0;
}

// The pass loop every participant runs: it takes the next index from the
// shared counter until the list is exhausted, so each element is handled
// once, by whichever participant takes its index first.
// A worker is woken for every this many items of a pass. Waking one, and
// the objects' records then moving between cores for the frame thread's
// later steps, costs more than the per-object updates of a hundred objects
// whose commands did not change: a show of about a hundred objects is
// prepared on the frame thread alone.
constexpr int32_t PrepareItemsPerParticipant = 128;

template <class F> void TakeIndices(std::atomic<int32_t>& Counter, size_t Count, F&& Work) {
    for (;;) {
        const int32_t i = Counter.fetch_add(1) + 1;
        if (i >= int32_t(Count))
            return;
        Work(size_t(i));
    }
}

// The command lists the object pass reads at each address, with the
// values a fade of the list reads (0: no fade list).
struct TObjectPassList {
    TCommandClass Class;
    int32_t Values;
};
const std::vector<TObjectPassList>& ObjectPassLists() {
    static std::vector<TObjectPassList> lists{
        {TLoadCommand::Class(), 0},
        {TQuovantaObjectSetParametersCommand::Class(), 0},
        {TQuovantaInteractivitySettingsCommand::Class(), 0},
        {TQuovantaObjectFadeColorRGBCommand::Class(), 3},
        {TQuovantaObjectFadeColorACommand::Class(), 1},
        {TQuovantaObjectFadePositionCommand::Class(), 3},
        {TQuovantaObjectFadeRotationCommand::Class(), 3},
        {TQuovantaObjectFadeScaleCommand::Class(), 3},
        {TQuovantastreamingMEDIAVideoOffsetCommand::Class(), 1},
        {TQuovantaObjectFadeParametersCommand::Class(), QuovantaObjectFadeParametersCount},
        {TQuovantaShaderFadeAllValuesCommand::Class(), QuovantaShaderFadeAllValuesCount}};
    static const bool checked = [] {
        // The values are read only from commands of a fade class.
        for (TObjectPassList& l : lists)
            if (!l.Class || !l.Class->InheritsFrom(TCustomSubTrackFadeValuesCommand::Class()))
                l.Values = 0;
        return true;
    }();
    (void)checked;
    return lists;
}

// Microseconds as milliseconds with two decimals (cut, not rounded) and at
// least two places before the point: 630 -> "00.63".
struct TMillisecondsText {
    char Text[32];
    explicit TMillisecondsText(int64_t Microseconds) {
        const long long us = std::max<int64_t>(Microseconds, 0);
        std::snprintf(Text, sizeof Text, "%02lld.%02lld", us / 1000, us % 1000 / 10);
    }
};

// The frame's timing line, written into one buffer: the frame thread
// writes it every frame.
QString PrepareTimingLine(int Prepared, int Used, int ThreadLoops, int Threads, const std::array<int64_t, 6>& Steps,
                          int64_t Total) {
    char line[384];
    const int n = std::snprintf(
        line, sizeof line,
        "\nPrepared %.2d of %.2d objects,  Threadjobs: %.4d on %d threads,  Timing: O: %sms B: %sms W: %sms C: "
        "%sms S: %sms +P: %sms Total: %sms",
        Prepared, Used, ThreadLoops, Threads, TMillisecondsText(Steps[0]).Text, TMillisecondsText(Steps[1]).Text,
        TMillisecondsText(Steps[2]).Text, TMillisecondsText(Steps[3]).Text, TMillisecondsText(Steps[4]).Text,
        TMillisecondsText(Steps[5]).Text, TMillisecondsText(Total).Text);
    return QString::fromLatin1(line, std::clamp(n, 0, int(sizeof line) - 1));
}

TCommandListmanager* ShowCommandListManager() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm ? gmm->CommandListManager() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The used addresses

void TQuovantaManager::CalculateUsedDevicesList(bool ForcedUpdate) {
    TSyncThreadAccessManager* access = CommandListAccessManager();
    if (!access || !access->SyncAccess(true, FThreadIndex, false, {}, 0))
        return;
    {
        std::lock_guard used(FUsedDeviceListAccess);
        // The frame never waits for a load: let-goes and resets a load held
        // off are tried again on each frame until the load lets go, an
        // address's let-go before its reset.
        std::erase_if(FPendingLetGoes,
                      [this](int32_t Address) { return FQuovanta_ObjectDevice[size_t(Address)]->TryLetCommandsGo(); });
        std::erase_if(FPendingDeviceResets,
                      [this](int32_t Address) { return !LetGoWaits(Address) && ResetDevicesOfAddress(Address); });
        bool changed = false;
        TCommandListmanager* clm = ShowCommandListManager();
        if (GlobalMediaManager())
            changed = FActual_CommandListManager != clm || (clm && clm->CommandsAddressesChanged_Reset());
        if (ForcedUpdate || changed) {
            try {
                FActual_CommandListManager = clm;
                Log(QStringLiteral("Updating used devices..."));
                std::swap(FOldUsedDevicesList, FUsedDevicesList);
                FUsedDevicesList.clear();
                if (clm) {
                    Log(QStringLiteral("Calculating used devices..."));
                    const TSpurControlClass track = QuovantaObjectSpurControlClass();
                    GlobalMediaManager()->CollectedAddressesInfosForTrackType_CollectUsedFor(track);
                    if (const TCollectedAddressesInfos* infos = CollectedAddressesInfosPTR(track)) {
                        Log(QStringLiteral("Calculating used devices OK (") + QString::number(infos->Addresses.size()) +
                            QStringLiteral(" device(s) in use)"));
                        for (const int32_t address : infos->Addresses) {
                            if (address < 0 || address >= DeviceCount)
                                continue;
                            FUsedDevicesList.push_back(address);
                            std::erase(FOldUsedDevicesList, address);
                            std::erase(FLeftDevicesList, address);
                            ResetDevicesOfAddress_OrLater(address);
                        }
                    }
                }
                // Addresses without commands any more let their images go.
                for (const int32_t address : FOldUsedDevicesList) {
                    TQuovanta_ObjectDevice& object = *FQuovanta_ObjectDevice[size_t(address)];
                    if (object.TryLetCommandsGo())
                        std::erase(FPendingLetGoes, address);
                    else if (!LetGoWaits(address))
                        FPendingLetGoes.push_back(address);
                    ResetDevicesOfAddress_OrLater(address);
                    object.SetNeedsDisplayDevSettings(true);
                    if (std::find(FLeftDevicesList.begin(), FLeftDevicesList.end(), address) == FLeftDevicesList.end())
                        FLeftDevicesList.push_back(address);
                }
            } catch (const std::exception& e) {
                Log(QStringLiteral("CalculateUsedDevicesList error: ") + QString::fromUtf8(e.what()));
            }
            FOldUsedDevicesList.clear();
            Log(QStringLiteral("Updating used devices OK"));
        }
    }
    access->SyncAccess(false, FThreadIndex, false);
}

bool TQuovantaManager::LetGoWaits(int32_t Address) const {
    return std::find(FPendingLetGoes.begin(), FPendingLetGoes.end(), Address) != FPendingLetGoes.end();
}

void TQuovantaManager::ResetDevicesOfAddress_OrLater(int32_t Address) {
    if (!LetGoWaits(Address) && ResetDevicesOfAddress(Address))
        std::erase(FPendingDeviceResets, Address);
    else if (std::find(FPendingDeviceResets.begin(), FPendingDeviceResets.end(), Address) ==
             FPendingDeviceResets.end())
        FPendingDeviceResets.push_back(Address);
}

bool TQuovantaManager::ResetDevicesOfAddress(int32_t Address) {
    const size_t k = size_t(Address);
    TQuovanta_ObjectDevice& object = *FQuovanta_ObjectDevice[k];
    // The object first: while its load holds the access area nothing of the
    // address changes, so the frame goes on with the address as it was (an
    // object being loaded is passed by as ever).
    if (!object.TryReset_Actuals(false))
        return false;
    FQuovanta_MaskCoordsDevice[k]->Status = InitialMaskCoordsDeviceStatus;
    FQuovanta_ModifierDevice[k]->Status = InitialModifierDeviceStatus;
    FQuovanta_LightDevice[k]->Status = InitialLightDeviceStatus;
    FQuovanta_FogDevice[k]->Status = InitialFogDeviceStatus;
    for (TCustom_Device* d : std::initializer_list<TCustom_Device*>{
             FQuovanta_MaskCoordsDevice[k].get(), FQuovanta_SceneDevice[k].get(), FQuovanta_ModifierDevice[k].get(),
             FQuovanta_LightDevice[k].get(), FQuovanta_FogDevice[k].get()}) {
        d->NeedsUpdate_Device.store(true);
        d->NeedsUpdate_Object.store(true);
    }
    object.Reset_Status(true);
    object.NeedsUpdate_CompleteStatus.store(true);
    object.NeedsUpdate_SetParameters.store(true);
    object.NeedsUpdate_Device.store(true);
    object.NeedsUpdate_Object.store(true);
    return true;
}

TQuovanta_ObjectDevice* TQuovantaManager::GetUsed_ObjectDevice(int32_t Index) {
    std::lock_guard used(FUsedDeviceListAccess);
    if (Index < 0 || Index >= int32_t(FUsedDevicesList.size()))
        return nullptr;
    return FQuovanta_ObjectDevice[size_t(FUsedDevicesList[size_t(Index)])].get();
}

int32_t TQuovantaManager::Used_ObjectDevices_Count() {
    std::lock_guard used(FUsedDeviceListAccess);
    return int32_t(FUsedDevicesList.size());
}

std::vector<int32_t> TQuovantaManager::UsedDeviceAddresses() {
    std::lock_guard used(FUsedDeviceListAccess);
    return FUsedDevicesList;
}

bool TQuovantaManager::FindLiveStreamBaseTimeInUseAndSyncToIt(int32_t aAddress, int64_t aStartZeit,
                                                              int64_t aPlayPosition, int64_t& aLiveStreamBaseTime) {
    std::lock_guard used(FUsedDeviceListAccess);
    for (const int32_t address : FUsedDevicesList) {
        if (address == aAddress)
            continue;
        const TQuovanta_ObjectDevice& d = *FQuovanta_ObjectDevice[size_t(address)];
        const int64_t base = d.LiveStreamBaseTime(), start = d.LiveStreamStartZeit();
        const TCustomCommand* command = d.Actual_LoadObjectCommand();
        if (base < 0 || start < 0 || start != aStartZeit || !command)
            continue;
        if (aPlayPosition < command->GetMinPosition() || aPlayPosition > command->GetMaxPosition())
            continue;
        aLiveStreamBaseTime = base;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Draw order

int TQuovantaManager::CompareDrawOrder(const TQuovanta_ObjectDevice* A, const TQuovanta_ObjectDevice* B) {
    if (A == B)
        return 0;
    const bool a = DrawsIntoRenderTarget(*A), b = DrawsIntoRenderTarget(*B);
    if (a != b)
        return a ? -1 : 1;
    if (a && b) {
        if (RenderTargetNr(*A) == B->Address())
            return -1;
        if (RenderTargetNr(*B) == A->Address())
            return 1;
    }
    return CompareDrawKey(*A, *B);
}

void TQuovantaManager::SortDrawList(std::vector<TQuovanta_ObjectDevice*>& List) {
    const auto byKey = [](const TQuovanta_ObjectDevice* A, const TQuovanta_ObjectDevice* B) {
        return CompareDrawKey(*A, *B) < 0;
    };
    std::vector<TQuovanta_ObjectDevice*> producers, others;
    for (TQuovanta_ObjectDevice* d : List)
        (DrawsIntoRenderTarget(*d) ? producers : others).push_back(d);
    std::stable_sort(producers.begin(), producers.end(), byKey);
    std::stable_sort(others.begin(), others.end(), byKey);
    // Producers in key order, each taken only once no other remaining
    // producer draws into its target; a cycle takes the first remaining.
    List.clear();
    while (!producers.empty()) {
        size_t pick = 0;
        for (size_t i = 0; i < producers.size(); ++i) {
            const int32_t own = producers[i]->Address();
            const bool waits = std::any_of(producers.begin(), producers.end(), [&](const TQuovanta_ObjectDevice* P) {
                return P != producers[i] && RenderTargetNr(*P) == own;
            });
            if (!waits) {
                pick = i;
                break;
            }
        }
        List.push_back(producers[pick]);
        producers.erase(producers.begin() + std::ptrdiff_t(pick));
    }
    List.insert(List.end(), others.begin(), others.end());
}

// ---------------------------------------------------------------------------
// Busy text and timing line

QString TQuovantaManager::NextBusyText(const QString& Current, bool ProgressShowing, int64_t Position,
                                       int64_t Maximum) {
    if (ProgressShowing) {
        const double percent = Maximum > 0 ? double(Position) / double(Maximum) * 100.0 : 0.0;
        return QStringLiteral("loading (") + FloatToStrDot(float(percent), true, 2) + QStringLiteral("%)...");
    }
    if (Current.isEmpty() || Current.size() > 20)
        return QStringLiteral("busy");
    return Current + QLatin1Char('.');
}

QString TQuovantaManager::PrepareFrameTimeStr() const {
    std::lock_guard lock(FPrepareFrameTimeStr_CS);
    return FPrepareFrameTimeStr;
}

// ---------------------------------------------------------------------------
// The passes

void TQuovantaManager::RunPass(void (TQuovantaManager::*Step)(), size_t Items) {
    FRenderHelperThreadManager->Execute_MultithreadedItems(
        [this, Step] { (this->*Step)(); }, [this] { FRenderPrepareHelperCurrentIndex.store(-1); }, Items,
        PrepareItemsPerParticipant, FUseMultithreadingForThisFrame, false, nullptr, ZRL_RenderPrepare_Infinite);
}

void TQuovantaManager::FetchFrameCommands(TCommandListmanager* Commands) {
    // The object pass follows, object by object, a chain of pointers per
    // command list (the list, its command array, the command, its values)
    // that the rest of the frame has pushed out of the cache. Taken one
    // after the other, each link waits for memory; taken here a link at a
    // time over all used objects, the loads of one stage do not wait for
    // each other.
    FFrameCommandLists.clear();
    FFrameFadeCommands.clear();
    FFrameLoadCommands.clear();
    for (const int32_t address : FUsedDevicesList) {
        const TQuovanta_ObjectDevice* device = FQuovanta_ObjectDevice[size_t(address)].get();
        device->FetchForFrame(0);
        for (const TObjectPassList& kind : ObjectPassLists())
            if (TCommandList* list = Commands->GetCommandList(kind.Class, address, false)) {
                QuovantaFetchLines(list, sizeof(TCommandList));
                FFrameCommandLists.push_back({list, kind.Values});
            }
    }
    for (int32_t stage = 1; stage < TQuovanta_ObjectDevice::FrameFetchStages; ++stage)
        for (const int32_t address : FUsedDevicesList)
            FQuovanta_ObjectDevice[size_t(address)]->FetchForFrame(stage);
    // The first command of each list: at a show's usual density the one in
    // force or its neighbour in the same array line. A fade command is
    // fetched as far as its own record goes (its values lie apart, fetched
    // below); the others further, their settings behind the common part.
    const TCommandClass loadClass = TLoadCommand::Class();
    for (const auto& [list, values] : FFrameCommandLists)
        if (const TCustomCommand* command = list->GetCommand(0)) {
            QuovantaFetchLines(command, values > 0 ? sizeof(TCustomSubTrackFadeValuesCommand) : 512);
            if (values > 0)
                FFrameFadeCommands.push_back(
                    {static_cast<const TCustomSubTrackFadeValuesCommand*>(command), values});
            else if (list->CommandClass() == loadClass)
                FFrameLoadCommands.push_back(command);
        }
    for (const auto& [command, values] : FFrameFadeCommands)
        QuovantaFetchLines(command->AddressOfValues(), size_t(values) * sizeof(float));
    // A load command's media record tells whether the object follows the
    // live clock.
    for (const TCustomCommand* command : FFrameLoadCommands)
        if (const auto* load = dynamic_cast<const TLoadCommand*>(command))
            __builtin_prefetch(load->StreamingMediaDataObject());
}

void TQuovantaManager::PrepareWork_Object() {
    if (ProgramStartingOrClosing())
        return;
    TakeIndices(FRenderPrepareHelperCurrentIndex, FUsedDevicesList.size(), [this](size_t i) {
        TQuovanta_ObjectDevice& d = *FQuovanta_ObjectDevice[size_t(FUsedDevicesList[i])];
        const bool drawn = d.Update_Object(FFramePlayPosition);
        if (!drawn)
            d.Actual_DrawingIndex.store(-1);
        const bool prepare = d.Actual_LoadObjectCommand() != nullptr;
        if (drawn || prepare) {
            std::lock_guard add(FDrawListAddInternal);
            if (drawn)
                FDrawList_ObjectDevices.push_back(&d);
            if (prepare)
                FPrepareList_ObjectDevices.push_back(&d);
        }
    });
}

void TQuovantaManager::PrepareWork_DeviceBasics() {
    if (ProgramStartingOrClosing())
        return;
    TakeIndices(FRenderPrepareHelperCurrentIndex, FUsedDevicesList.size(), [this](size_t i) {
        FQuovanta_ObjectDevice[size_t(FUsedDevicesList[i])]->Update_DeviceBasics(FFramePlayPosition);
    });
}

void TQuovantaManager::PrepareWork_Device() {
    if (ProgramStartingOrClosing())
        return;
    TakeIndices(FRenderPrepareHelperCurrentIndex, FPrepareList_ObjectDevices.size(), [this](size_t i) {
        TQuovanta_ObjectDevice& d = *FPrepareList_ObjectDevices[i];
        d.Update_Device(FFramePlayPosition);
        if (TZRL_Object_Drawer* drawer = d.QuovantaDrawer())
            drawer->PrepareDrawing();
    });
}

void TQuovantaManager::PublishUsedStatuses() {
    for (const int32_t address : FUsedDevicesList)
        FQuovanta_ObjectDevice[size_t(address)]->PublishStatus();
}

void TQuovantaManager::PrepareWork_ResetStatus() {
    if (ApplicationTerminating.load())
        return;
    TakeIndices(FRenderPrepareHelperCurrentIndex, FUsedDevicesList.size(), [this](size_t i) {
        FQuovanta_ObjectDevice[size_t(FUsedDevicesList[i])]->Reset_Status(false);
    });
}

// ---------------------------------------------------------------------------
// The renderer's handlers

void TQuovantaManager::DoPrepareScene() {
    TZRL_D3D_Renderer& r = *FRenderer;
    FFramePrepared = false;
    FFrameHasCommandListAccess = false;
    FFrameLeaveActualValuesCS = false;
    FCurrentFrameCompletetlyRendered.store(false);
    FWaitingTimeForCommandListAccess = 2000;
    // The position the frame loop took for this frame.
    FFramePlayPosition = r.FActualPlayPosition;
    for (const int32_t address : FLeftDevicesList)
        FQuovanta_ObjectDevice[size_t(address)]->ReleaseFinishedImages();
    TGlobalMediaManager* gmm = GlobalMediaManager();
    TSyncThreadAccessManager* access = CommandListAccessManager();
    const bool ready = gmm && gmm->HasFinished_Initialization() && gmm->GetUpdateDevices() && access;
    if (ready && access->SyncAccess(true, FThreadIndex, false, {}, FWaitingTimeForCommandListAccess)) {
        FFrameLeaveActualValuesCS = true;
        TCommandListmanager* clm = gmm->CommandListManager();
        if (!gmm->GetUpdateDevices()) {
            r.SetBusyLoadingStr(QStringLiteral("busy updating devices..."));
            return;
        }
        if (!clm) {
            r.SetBusyLoadingStr(QString());
            CalculateUsedDevicesList(false);
            return;
        }
        if (!clm->AllowCommandsAccess_Mode()) {
            r.SetBusyLoadingStr(QStringLiteral("busy updating commands..."));
            return;
        }
        THighPerformanceTimer total(true);
        // Microseconds of the steps O, B, W, C, S and of pass 3 (+P).
        std::array<int64_t, 6> timing{};
        FRenderHelperThreadManager->ResetInfo_NumThreadLoops();
        FFramePrepared = true;
        FFrameHasCommandListAccess = true;
        FDrawDeviceListAccess.lock();
        CalculateUsedDevicesList(false);
        FUseMultithreadingForThisFrame = r.FUseMultithreading.load();
        FDrawList_ObjectDevices.clear();
        FPrepareList_ObjectDevices.clear();
        if (FQuovanta_GlobalDevice)
            FQuovanta_GlobalDevice->Update_Device(FFramePlayPosition);
        const auto step = [&](size_t Step, auto&& Action) {
            const int64_t from = total.ElapsedMikroseconds();
            Action();
            timing[Step] = total.ElapsedMikroseconds() - from;
        };
        // The used list changes only on this thread (above): the passes
        // read it without the lock, which the workers' image updates take.
        step(0, [&] {
            FetchFrameCommands(clm);
            RunPass(&TQuovantaManager::PrepareWork_Object, FUsedDevicesList.size());
        });
        step(1, [&] {
            // The devices that share each address, fetched together before
            // this pass and the camera step update them one after the other.
            for (const int32_t address : FUsedDevicesList) {
                const size_t k = size_t(address);
                QuovantaFetchLines(FQuovanta_SceneDevice[k].get(), 256);
                QuovantaFetchLines(FQuovanta_MaskCoordsDevice[k].get(), 256);
                QuovantaFetchLines(FQuovanta_LightDevice[k].get(), 256);
                QuovantaFetchLines(FQuovanta_FogDevice[k].get(), 256);
                QuovantaFetchLines(FQuovanta_ModifierDevice[k].get(), 256);
            }
            RunPass(&TQuovantaManager::PrepareWork_DeviceBasics, FUsedDevicesList.size());
        });
        step(2, [&] {
            for (const int32_t address : FUsedDevicesList)
                FQuovanta_ObjectDevice[size_t(address)]->Update_WorldMatrix(FFramePlayPosition);
        });
        step(3, [&] {
            for (TQuovanta_ObjectDevice* d : FPrepareList_ObjectDevices)
                d->Update_Scene(FFramePlayPosition, true, false);
        });
        // What the passes so far made of each object is what the others
        // read from here on: pass 3 reads the published records only.
        PublishUsedStatuses();
        // Pass 3 runs on the workers while the frame thread sorts the draw
        // list after its own share.
        const int64_t pass3 = total.ElapsedMikroseconds();
        TZRL_RenderPrepareHelperPerTaskData* pending = nullptr;
        FRenderHelperThreadManager->Execute_MultithreadedItems(
            [this] { PrepareWork_Device(); }, [this] { FRenderPrepareHelperCurrentIndex.store(-1); },
            FPrepareList_ObjectDevices.size(), PrepareItemsPerParticipant, FUseMultithreadingForThisFrame, true,
            &pending, ZRL_RenderPrepare_Infinite);
        step(4, [&] { SortDrawList(FDrawList_ObjectDevices); });
        if (pending)
            FRenderHelperThreadManager->Wait_ForEventTaskData(&pending, ZRL_RenderPrepare_Infinite);
        timing[5] = total.ElapsedMikroseconds() - pass3;
        PublishUsedStatuses();
        FCurrentFrameCompletetlyRendered.store(true);
        r.SetBusyLoadingStr(QString());
        const QString line = PrepareTimingLine(int(FPrepareList_ObjectDevices.size()), int(FUsedDevicesList.size()),
                                               FRenderHelperThreadManager->Info_NumThreadLoops(),
                                               FRenderHelperThreadManager->RenderPrepareHelperThreadCount_Used(),
                                               timing, total.ElapsedMikroseconds());
        std::lock_guard lock(FPrepareFrameTimeStr_CS);
        FPrepareFrameTimeStr = line;
        r.PrepareFrameTimeStr = line;
        return;
    }
    // No frame this time: the busy text moves on.
    if (!FDisplay_PlayStatus)
        return;
    int64_t position = 0, maximum = 0;
    const bool progress = ProgressWindowState && ProgressWindowState(position, maximum);
    r.SetBusyLoadingStr(NextBusyText(r.BusyLoadingStr(), progress, position, maximum));
}

bool TQuovantaManager::DrawsOnCurrentHead(TQuovanta_ObjectDevice& Device, bool AllowRenderTargets) const {
    const auto* command = dynamic_cast<const TLoadCommand*>(Device.Actual_LoadObjectCommand());
    if (!command || command->CommandDeleted() || FFramePlayPosition < command->StartZeit())
        return false;
    const int32_t head = FRenderer->FCurrentSwapChainNr.load();
    const std::vector<int32_t>& heads = command->Settings().LoadOnHeadsList;
    const bool inList = IsHeadInList ? IsHeadInList(head, heads)
                                     : heads.empty() || std::find(heads.begin(), heads.end(), head) != heads.end();
    if (inList)
        return true;
    return AllowRenderTargets && head == 0 && DrawsIntoRenderTarget(Device) && RenderTargetNr(Device) >= 0;
}

void TQuovantaManager::DoRenderScene() {
    if (!FFramePrepared)
        return;
    for (size_t i = 0; i < FDrawList_ObjectDevices.size(); ++i) {
        TQuovanta_ObjectDevice& d = *FDrawList_ObjectDevices[i];
        if (!DrawsOnCurrentHead(d, true))
            continue;
        d.Actual_DrawingIndex.store(int32_t(i));
        if (TZRL_Object_Drawer* drawer = d.QuovantaDrawer())
            drawer->Draw();
    }
}

void TQuovantaManager::DoRenderShadowMaps() {
    if (!FFramePrepared)
        return;
    for (size_t i = 0; i < FDrawList_ObjectDevices.size(); ++i) {
        TQuovanta_ObjectDevice& d = *FDrawList_ObjectDevices[i];
        if (!DrawsOnCurrentHead(d, false))
            continue;
        // The object receives a shadow from the last switched-on light that
        // casts shadows and whose own object renders with a shader.
        const TZRL_LightsArray& lights = d.Status.S.SetParametersStatus.UsedLights;
        bool shadowed = false;
        for (int32_t l = std::min(lights.LightsCount, 8) - 1; l >= 0 && !shadowed; --l) {
            const TZRL_LightConnection& c = lights.Lights[size_t(l)];
            if (!c.ReceivesShadows || c.Nr < 0 || c.Nr >= DeviceCount)
                continue;
            if (!FQuovanta_LightDevice[size_t(c.Nr)]->Status.CastsShadows)
                continue;
            const auto* loaded =
                dynamic_cast<const TLoadCommand*>(FQuovanta_ObjectDevice[size_t(c.Nr)]->Actual_LoadObjectCommand_Loaded());
            shadowed = loaded && loaded->Settings().ShaderRendering;
        }
        if (!shadowed)
            continue;
        d.Actual_DrawingIndex.store(int32_t(i));
        d.Draw();
    }
}

void TQuovantaManager::DoFinishedRendering() {
    if (FFramePrepared) {
        FFramePrepared = false;
        RunPass(&TQuovantaManager::PrepareWork_ResetStatus, FUsedDevicesList.size());
        FAll_StatusChanged_Vars.ZeroFill();
    }
    if (FFrameHasCommandListAccess) {
        FFrameHasCommandListAccess = false;
        FDrawDeviceListAccess.unlock();
    }
    if (FFrameLeaveActualValuesCS) {
        FFrameLeaveActualValuesCS = false;
        if (TSyncThreadAccessManager* access = CommandListAccessManager())
            access->SyncAccess(false, FThreadIndex, false);
    }
}

} // namespace marlith
