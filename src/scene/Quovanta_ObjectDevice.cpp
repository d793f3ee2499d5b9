// The object device's image side: which load command of its address is in
// force at the play position, what its drawer loads and shows, whether the
// object is drawn, and the object's entry for the web server.

#include "scene/Quovanta_Devices.h"

#include "audio/WaveMixer.h"
#include "audio/WavePeakDataSet.h"
#include "core/Global_StartupManager.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_PermanentObjectsManager.h"
#include "scene/Quovanta_ImageCache.h"
#include "scene/Quovanta_LoadObjectCommand.h"

#include <exception>
#include <vector>

namespace marlith {

namespace {

using TLoadCommand = TQuovantaObjectLoadObjectCommand;

// Picks the load command in force at the play position and turns its settings into the values the
// drawer's image is to load. Update_Object runs once per frame and goes through Update_Image and
// Update_Image_Body to HandOver, which passes the values to the screen image for the loader to
// pick up later. FCommandRefs_CS guards the command pointers and the image lists and is taken
// before the drawer's access area. BeginFrame has to clear the counters before the next pass does
// any work. Commands that go away are taken out through the reset methods, and the hooks at the
// end connect the commands to the devices.
TLoadCommand* AsLoadCommand(TCustomCommand* Command) {
    return dynamic_cast<TLoadCommand*>(Command);
}

TZRL_Bitmap* BitmapOf(TImageDatei* Image) {
    return Image ? Image->Image() : nullptr;
}

// The two numberings differ after 0: the value 1 means the world's ratio for slot 0 but the ratio
// of the image for a mask. A type must therefore be read with the enumeration that belongs to its
// slot.
enum : uint8_t { iartOriginal, iartOfWorldBase, iartQuadratic, iartUserDefined };
enum : uint8_t { martOriginal, martOfImage, martOfWorldBase, martQuadratic, martUserDefined };

// The object status the device starts from: the renderer's initial record
// with the full colour and alpha of an object that no colour fade changes
// (the fades write it once they are evaluated).
TQuovanta_ObjectDeviceStatus DefaultObjectStatus() {
    TQuovanta_ObjectDeviceStatus s = MakeInitialObjectDeviceStatus();
    // Update_Object does not draw an object whose four colour values are all 0, so an object
    // without fades needs these ones to appear.
    s.AmbientColor = {1.0f, 1.0f, 1.0f, 1.0f};
    return s;
}

} // namespace

// The values handed over last and the images they name. The device holds
// its own reference to every image of a hand-over until the drawer's image
// has caught up with a later one, so an image the command gives back is
// never freed under the loader.
struct TQuovanta_ObjectDevice::TImpl {
    // The record last built by HandOver. Its bitmaps are plain pointers; for the device's own
    // image they stay valid through the references in Held.
    TZRL_D3D_ImageValues Values = DefaultImageValues;
    // References that belong to Values, one entry for each AddReference call. An image used in two
    // slots is entered twice and released twice.
    std::vector<TImageDatei*> Held;
    // References of earlier hand-overs, which the loader may still be reading. They are released
    // once LoaderCaughtUp answers true, or when the drawer is gone.
    std::vector<TImageDatei*> Pending;
};

// A caller may supply the once-per-frame counter of the image step. Without one the pointer leads
// to the device's own counter, so BeginFrame and Update_Image use it without a null test.
TQuovanta_ObjectDevice::TQuovanta_ObjectDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings,
                                               std::atomic<int32_t>* ImagePrepared,
                                               std::atomic<int32_t>* DevicePrepared,
                                               TDeviceSelectionChangedEvent OnSelectedChange)
    : TCustom_Device(AAddress, CustomSettings, DevicePrepared, std::move(OnSelectedChange)),
      FImagePrepared(ImagePrepared ? ImagePrepared : &FOwnImagePrepared), FImpl(std::make_unique<TImpl>()) {
    FOwnAddress = AAddress;
    Status.Address = AAddress;
    Status.S = DefaultObjectStatus();
    D3DMatrixIdentity(Status.Actual_WorldMatrix_Basic);
    D3DMatrixIdentity(Status.Actual_WorldMatrix);
    SceneStatus = MakeInitialCompleteSceneDeviceStatus();
    // Both indexes at the device's own address mean that it shows its own image; HandOver compares
    // against this address to choose between its two branches.
    FActual_IndexObjectToDraw_Soll = FActual_IndexObjectToDraw_Ist = AAddress;
    FKTR_WEB_Server_Command_ID = QStringLiteral("D[") + QString::number(AAddress) + QLatin1Char(']');
    for (auto& set : FPeakData)
        set = std::make_unique<TWavePeakDataSet>();
    // Entries for kinds not listed here stay null, which is why InteractivityValue_Reset tests
    // each one before using it.
    for (const int32_t kind : {ivct_Object_RGB, ivct_Object_A, ivct_Object_Position, ivct_Object_Rotation,
                               ivct_Object_Scaling, ivct_Shader})
        FInteractivityValues[size_t(kind)] = std::make_unique<TZRL_InteractivityValueClass>(
            InteractivityValueClassTypeValueCount(kind), AAddress, TZRL_InteractivityValueClassType(kind));
    // Gives readers of the published status a defined record before a first frame has published
    // one.
    FPublishedStatus = Status.S;
}

TQuovanta_ObjectDevice::~TQuovanta_ObjectDevice() {
    ReleaseAutoscrollerClock();
    // The drawer has to go before the image references are given back, since its image may still
    // read the bitmaps behind them.
    DetachRenderer();
    for (TImageDatei*& image : FImpl->Held)
        ReleaseImageDatei(image, this);
    for (TImageDatei*& image : FImpl->Pending)
        ReleaseImageDatei(image, this);
}

void TQuovanta_ObjectDevice::InteractivityValue_Reset() {
    for (const auto& value : FInteractivityValues)
        if (value)
            value->ResetInput(0);
}

void TQuovanta_ObjectDevice::Log(const char* Operation, const QString& Message) const {
    RendererLog(QStringLiteral("TQuovanta_ObjectDevice.") + QString::fromLatin1(Operation) +
                QStringLiteral("(Address[") + QString::number(Address()) + QStringLiteral("]) exception: ") + Message);
}

// Detaching first makes a second call replace the drawer, and a null renderer just leaves the
// device without one. The drawer is given the addresses of Status and SceneStatus, both members of
// this device, so it must not outlive the device.
void TQuovanta_ObjectDevice::AttachRenderer(TZRL_D3D_Renderer* Renderer) {
    DetachRenderer();
    if (Renderer)
        FQuovantaDrawer = std::make_unique<TZRL_Object_Drawer>(Renderer, Address(), &Status, &SceneStatus);
}

// Joins Held to Pending so that one loop gives back the references of the current and the earlier
// hand-overs. No LoaderCaughtUp test is needed here, as the drawer is destroyed before the first
// release.
void TQuovanta_ObjectDevice::DetachRenderer() {
    std::lock_guard refs(FCommandRefs_CS);
    FQuovantaDrawer.reset();
    // Without the drawer nothing reads the images any more.
    for (TImageDatei* image : FImpl->Held)
        FImpl->Pending.push_back(image);
    FImpl->Held.clear();
    for (TImageDatei*& image : FImpl->Pending)
        ReleaseImageDatei(image, this);
    FImpl->Pending.clear();
}

namespace {

// Runs Work on the drawer's shown image inside the drawer's access area, so
// the loader cannot free the image meanwhile; nothing without a drawer, an
// image, or the area within a short wait.
template <typename F>
void WithScreenImage(TZRL_Object_Drawer* Drawer, F&& Work) {
    // Leave may only follow a successful Enter, hence the early return. Callers get no sign that
    // Work did not run.
    if (!Drawer || !Drawer->ObjectAccessArea_Enter(250))
        return;
    if (TZRL_D3D_Image* image = Drawer->ScreenImage())
        Work(*image);
    Drawer->ObjectAccessArea_Leave();
}

} // namespace

// An empty answer can mean an empty text, but also that there is no drawer or image or that the
// access area stayed occupied.
QString TQuovanta_ObjectDevice::GetSurfaceFont_TextData() const {
    QString text;
    WithScreenImage(FQuovantaDrawer.get(), [&](TZRL_D3D_Image& Image) { text = Image.SurfaceFont_TextData(); });
    return text;
}

// Changes only the image shown now. The device keeps no copy, so the next hand-over of the own
// image brings the text of the command again.
void TQuovanta_ObjectDevice::SetSurfaceFont_TextData(const QString& Value) {
    WithScreenImage(FQuovantaDrawer.get(), [&](TZRL_D3D_Image& Image) { Image.SetSurfaceFont_TextData(Value); });
}

// The reference leads to the live record, which HandOver and EmptyScreenImage rewrite while
// FCommandRefs_CS is held.
const TZRL_D3D_ImageValues& TQuovanta_ObjectDevice::Actual_ImageValues() const {
    return FImpl->Values;
}

// Makes the once-per-frame steps run again. A step adds 1 to its counter and works only if the
// counter was 0 before, so the first caller in a frame does the work and later ones get the stored
// result. Without this call Update_Object would go on answering DrawObject and never look for a
// new command.
void TQuovanta_ObjectDevice::BeginFrame() {
    FUpdate_Object_Prepared.store(0);
    FUpdate_SetParameters_Prepared.store(0);
    FUpdate_Status_Prepared.store(0);
    FUpdate_FadeParameters_Prepared.store(0);
    FImagePrepared->store(0);
}

void TQuovanta_ObjectDevice::Reset_Actuals(bool OnlyCommandrelated) {
    (void)ResetActuals_Within(OnlyCommandrelated, ZRL_WaitInfinite);
}

// A time-out of 0 refers to the drawer's access area; the call still waits for the command lock.
bool TQuovanta_ObjectDevice::TryReset_Actuals(bool OnlyCommandrelated) {
    return ResetActuals_Within(OnlyCommandrelated, 0);
}

bool TQuovanta_ObjectDevice::ResetActuals_Within(bool OnlyCommandrelated, int64_t TimeOut) {
    // The command references first, then the drawer's area: the order every
    // other path takes them in.
    std::lock_guard refs(FCommandRefs_CS);
    // The loader prepares the drawer's image from the status inside the
    // drawer's access area: the status is reset inside it too.
    TZRL_Object_Drawer* drawer = FQuovantaDrawer.get();
    const bool entered = drawer && drawer->ObjectAccessArea_Enter(TimeOut);
    // Nothing has been changed up to here, so after a false result the device is as it was and the
    // caller can try again later. Without a drawer there is no area to enter and the reset goes
    // ahead.
    if (drawer && !entered)
        return false;
    Status.S = DefaultObjectStatus();
    if (entered)
        drawer->ObjectAccessArea_Leave();
    FInteractivityLimits = {};
    FActual_LoadObjectCommand_AtLocator = nullptr;
    FActual_LoadObjectCommand = nullptr;
    FActual_LoadObjectCommand_Loaded = nullptr;
    FHTTPServer_MerkerTheCommand = nullptr;
    FImpl->Values.StreamingMediaDataObject_PTR = nullptr;
    FImpl->Values.Statistics_Pointer = nullptr;
    if (FQuovantaDrawer)
        if (TZRL_D3D_Image* image = FQuovantaDrawer->ScreenImage())
            image->ResetStatisticPointers();
    // With OnlyCommandrelated the choice of the object to draw is kept. Otherwise the device
    // returns to its own image, and the ID of -1 says that no other object's image is shown, which
    // keeps step 10 of Update_Image_Body from acting.
    if (!OnlyCommandrelated) {
        FActual_IndexObjectToDraw_Soll = FActual_IndexObjectToDraw_Ist = Address();
        FActualObjectID_ObjectToDraw = -1;
    }
    // A device no longer in use is not published by the frame any more:
    // readers see its reset record.
    PublishStatus();
    return true;
}

// Makes the device forget a command before that command goes. The command must still exist during
// the call, because it is cast and asked for its medium. What happens depends on whether one of
// the three command pointers names it: if so the device is reset and its image emptied, if not
// only the medium's traces in the drawer are removed.
void TQuovanta_ObjectDevice::Reset_StreamingMediaDataObject(TCustomCommand* RefCommand) {
    if (!RefCommand)
        return;
    std::lock_guard refs(FCommandRefs_CS);
    const bool inForce = RefCommand == FActual_LoadObjectCommand || RefCommand == FActual_LoadObjectCommand_Loaded ||
                         RefCommand == FActual_LoadObjectCommand_AtLocator;
    // Cleared even if the command is no longer in force. A new command could be created at the
    // same memory address, and Update_Image_Body would then take it for the one already entered.
    if (FHTTPServer_MerkerTheCommand == RefCommand)
        FHTTPServer_MerkerTheCommand = nullptr;
    TZRL_Object_Drawer* drawer = FQuovantaDrawer.get();
    if (!inForce) {
        // The device moved on, but its image may still hold (or be loading)
        // values of the command: they go before its description does.
        TQuovantaObjectLoadObjectCommand* load = AsLoadCommand(RefCommand);
        if (drawer && load && drawer->Forget_StreamingMediaDataObject(load->StreamingMediaDataObject()))
            NeedsUpdate_Object.store(true);
        return;
    }
    // The area is held around all three steps, and Reset_Actuals enters it a second time on the
    // same thread. The loader therefore cannot start on a half-reset device, for example after the
    // status is reset but before the image is emptied.
    const bool entered = drawer && drawer->ObjectAccessArea_Enter(ZRL_WaitInfinite);
    Reset_Actuals(false);
    EmptyScreenImage();
    if (drawer)
        drawer->Reset_StreamingMediaDataObject(AsLoadCommand(RefCommand)
                                                   ? AsLoadCommand(RefCommand)->StreamingMediaDataObject()
                                                   : nullptr);
    if (entered)
        drawer->ObjectAccessArea_Leave();
    NeedsUpdate_Object.store(true);
}

// False means that the loader held the drawer's area and nothing was changed, so the caller has to
// try again. True also covers a device that had nothing to let go.
bool TQuovanta_ObjectDevice::TryLetCommandsGo() {
    // The command references first, then the drawer's area, as everywhere.
    std::lock_guard refs(FCommandRefs_CS);
    // The loader reads the status and the image's values inside the drawer's
    // access area and may hold it for a whole load: the let-go is made
    // inside the area, entered without waiting, or not at all.
    TZRL_Object_Drawer* drawer = FQuovantaDrawer.get();
    if (drawer && !drawer->ObjectAccessArea_Enter(0))
        return false;
    // A reset of the device may have cleared its commands already: what it
    // handed over is let go all the same.
    TZRL_D3D_Image* image = drawer ? drawer->ScreenImage() : nullptr;
    if (FActual_LoadObjectCommand_AtLocator || FActual_LoadObjectCommand || FActual_LoadObjectCommand_Loaded ||
        !FImpl->Held.empty() || (image && image->Has_AssignedData())) {
        // The area is this thread's (it is re-entrant): the reset enters it
        // at once.
        (void)ResetActuals_Within(false, 0);
        EmptyScreenImage();
        NeedsUpdate_Object.store(true);
    }
    if (drawer)
        drawer->ObjectAccessArea_Leave();
    return true;
}

// The caller must hold FCommandRefs_CS, since the lists and Values have no lock of their own. The
// references are only moved to Pending here, not released, because the loader may be in the middle
// of reading the bitmaps. ImageToDraw is left alone, and step 10 of Update_Image_Body depends on
// that.
void TQuovanta_ObjectDevice::EmptyScreenImage() {
    // The images of the last hand-over wait until the loader let go of them.
    for (TImageDatei* image : FImpl->Held)
        FImpl->Pending.push_back(image);
    FImpl->Held.clear();
    FImpl->Values.Image = {};
    FImpl->Values.ZImage = nullptr;
    FImpl->Values.ShaderMasks.clear();
    FImpl->Values.StreamingMediaDataObject_PTR = nullptr;
    FImpl->Values.Statistics_Pointer = nullptr;
    if (!FQuovantaDrawer)
        return;
    TZRL_D3D_Image* image = FQuovantaDrawer->ScreenImage();
    // HandOver can come here again and again while no command is in force; the test avoids
    // assigning nil to an image that is already empty.
    if (image && image->Has_AssignedData())
        image->Assign_Nil();
}

// Does nothing while the loader is behind. The references then wait for a later call or for the
// end of Update_Image_Body, which makes the same test.
void TQuovanta_ObjectDevice::ReleaseFinishedImages() {
    std::lock_guard refs(FCommandRefs_CS);
    if (FImpl->Pending.empty())
        return;
    // The loader has reached the values handed over last (to the own image
    // and to a permanent one shown now): the earlier images are no longer
    // read.
    if (!LoaderCaughtUp())
        return;
    for (TImageDatei*& held : FImpl->Pending)
        ReleaseImageDatei(held, this);
    FImpl->Pending.clear();
}

// Collects a requested vertex recalculation before it looks at the counter, so even a repeated
// call within a frame picks it up. The exchange reads and clears the request in one step, and a
// request that arrives just afterwards stays for the next pass. The remaining work is done by the
// first call of the frame; later calls answer the stored DrawObject.
bool TQuovanta_ObjectDevice::Update_Object(int64_t APosition) {
    TZRL_Object_Drawer* drawer = FQuovantaDrawer.get();
    // A recalculation asked since the last pass (under the frame's lock,
    // which keeps the preparation out): kept for this frame's preparation.
    if (FVertexDataRecalcRequested.exchange(false, std::memory_order_acq_rel))
        Status.NeedsRecalcVertexData = true;
    // The pass's own once-per-frame counter.
    if (FUpdate_Object_Prepared.fetch_add(1) != 0)
        return drawer && drawer->DrawObject.load();
    bool drawn = drawer && drawer->DrawObject.load();
    try {
        // The command is settled before the parameter, status and fade steps run, and the colour
        // test comes last so that it sees the values the fades have written.
        drawn = Update_Image(APosition, false);
        Update_SetParameters(APosition);
        Update_Status(APosition);
        Update_FadeParameters(APosition);
        // An object whose colour and alpha are all 0 is not drawn.
        const D3DCOLORVALUE& c = Status.S.AmbientColor;
        // One value above 0 is enough to be drawn: black with alpha 1 passes, and so does white
        // with alpha 0. The test is written as "not greater" so that negative values and NaN count
        // as 0.
        if (drawn && !(c.r > 0.0f || c.g > 0.0f || c.b > 0.0f || c.a > 0.0f))
            drawn = false;
        // Update_Image has already stored its own answer, which knows nothing of the colour test,
        // so the final result has to be stored over it.
        if (drawer)
            drawer->DrawObject.store(drawn);
    } catch (const std::exception& e) {
        Log("Update_Object", QString::fromUtf8(e.what()));
        // After a failure the frame goes by DrawObject, which Update_Image may already have
        // renewed in this same pass.
        drawn = drawer && drawer->DrawObject.load();
    }
    return drawn;
}

bool TQuovanta_ObjectDevice::Update_Image(int64_t APosition, bool Mode_CheckForAlreadyLoadedObjects) {
    TZRL_Object_Drawer* drawer = FQuovantaDrawer.get();
    // In check mode the counter is neither tested nor raised, so a check runs in addition to the
    // frame's pass and does not use it up.
    if (!Mode_CheckForAlreadyLoadedObjects && FImagePrepared->fetch_add(1) != 0)
        return drawer && drawer->DrawObject.load();
    bool result = drawer && drawer->DrawObject.load();
    std::lock_guard refs(FCommandRefs_CS);
    try {
        // If the body throws, result keeps the value read before the call, so the object stays
        // drawn or hidden as it was.
        result = Update_Image_Body(APosition, Mode_CheckForAlreadyLoadedObjects, result);
    } catch (const std::exception& e) {
        Log("Update_Image", QString::fromUtf8(e.what()));
    }
    if (drawer)
        drawer->DrawObject.store(result);
    // Stored after the body has run, because UpdateLiveStreamBaseTime still needs the position of
    // the previous pass to tell whether the play position has just entered the command.
    Update_Image_OldPosition = APosition;
    return result;
}

bool TQuovanta_ObjectDevice::Update_Image_Body(int64_t APosition, bool CheckMode, bool Result) {
    // A list manager function in the environment replaces the global manager, even if it answers
    // null. With no manager at all the earlier draw state is returned unchanged.
    TCommandListmanager* clm = nullptr;
    if (FEnvironment.CommandListManager)
        clm = FEnvironment.CommandListManager();
    else if (TGlobalMediaManager* gmm = GlobalMediaManager())
        clm = gmm->CommandListManager();
    if (!clm)
        return Result;
    // 1. The last command starting at or before the position, in force up
    // to its preload time after its end.
    TLoadCommand* candidate = nullptr;
    if (TCommandList* list = clm->GetCommandList(TLoadCommand::Class(), FOwnAddress, false);
        list && list->CommandCount() > 0) {
        const int32_t index = list->IndexOfLastCommandInPosition(APosition, -1);
        candidate = index >= 0 ? AsLoadCommand(list->GetCommand(index)) : nullptr;
        // With a start of 1000, a duration of 500 and a preload time of 200 the command stays in
        // force up to and including 1700. Only the last command at the position is considered; if
        // it is deleted or has run out, no earlier one takes its place.
        if (candidate && (candidate->CommandDeleted() ||
                          APosition > candidate->StartZeit() + candidate->Dauer() + candidate->PreloadTime()))
            candidate = nullptr;
    }
    // 3. The live clock's base time of a live stream.
    UpdateLiveStreamBaseTime(candidate, APosition);
    // 4. The reload decision.
    bool commandChanged = false;
    if (NeedsUpdate_Object.load() || candidate != FActual_LoadObjectCommand_AtLocator || CheckMode) {
        // The command is remembered before the head filter is applied. If the filtered one were
        // compared, a command for hidden heads would differ from the candidate in every frame and
        // cause a reload each time. A change of the visible heads alone therefore needs
        // NeedsUpdate_Object to take effect.
        FActual_LoadObjectCommand_AtLocator = candidate;
        // Cleared only after UpdateLiveStreamBaseTime has read the flag and before HandOver runs,
        // since HandOver sets it again when another object's image is not ready. Check mode leaves
        // it set so that the frame's own pass still sees the request.
        if (!CheckMode)
            NeedsUpdate_Object.store(false);
        // 5. Head filter: a command for heads none of which is visible is
        // not in force.
        TLoadCommand* command = candidate && LoadsOnVisibleHeads(candidate) ? candidate : nullptr;
        if (command != FActual_LoadObjectCommand) {
            FActual_LoadObjectCommand = command;
            commandChanged = true;
        }
        try {
            // 6. A permanent object shows the image the renderer keeps
            // under its reference ID; any other its own.
            UsePermanentImage(command);
            // 7.
            Status.S.ShaderSetParameterStatus = command ? command->Settings().ShaderSetParametersStatus
                                                        : InitialObjectDeviceStatus.ShaderSetParameterStatus;
            SetNeedsDisplayDevSettings(true);
            // HandOver sets an ID again only if it takes over another object's image, so the old
            // one must not survive a change to the own image.
            FActualObjectID_ObjectToDraw = -1;
            // 8. The object whose image is shown.
            const int32_t own = Address();
            int32_t soll = own;
            if (command && command->Settings().IndexObjectToDraw != 0) {
                // IndexObjectToDraw is an offset from the own address, and 0 means the own image.
                // Address 5 with offset 3 shows object 8; with offset -7 the sum is -2, which is
                // out of range, and the device stays with object 5. The sum is formed in 64 bits
                // so that a large offset cannot overflow.
                const int64_t sum = int64_t(own) + command->Settings().IndexObjectToDraw;
                if (sum >= 0 && sum <= QuovantaObjectAddress_MAX)
                    soll = int32_t(sum);
            }
            FActual_IndexObjectToDraw_Soll = soll;
            FActual_IndexObjectToDraw_Ist = (soll >= 0 && soll <= QuovantaObjectAddress_MAX) ? soll : own;
            // 9.
            HandOver(APosition);
        } catch (...) {
            // Set on the failing way out too; otherwise the later steps and passes would go on
            // working with the previous command although another is in force. The exception then
            // goes on to Update_Image, which logs it.
            FActual_LoadObjectCommand_Loaded = FActual_LoadObjectCommand.load();
            throw;
        }
        FActual_LoadObjectCommand_Loaded = FActual_LoadObjectCommand.load();
    }
    TLoadCommand* loaded = AsLoadCommand(FActual_LoadObjectCommand_Loaded);
    // Fetched only now, because UsePermanentImage may have exchanged the screen image for a
    // permanent one or back.
    TZRL_D3D_Image* screen = FQuovantaDrawer ? FQuovantaDrawer->ScreenImage() : nullptr;
    // 10. Another object's image that was not loaded yet, or changed.
    if (loaded && screen && FActualObjectID_ObjectToDraw >= 0 && FImpl->Values.ImageToDraw) {
        TZRL_D3D_Image* other = FImpl->Values.ImageToDraw;
        // Follows reloads of the other object without a new hand-over by the command. If ID 12 was
        // noted and the other image is now loaded as 13, the kept values are handed over again and
        // 13 is noted. The same happens with an unchanged ID if the own screen image has no data.
        if ((other->ActualObjectID() != FActualObjectID_ObjectToDraw || !screen->Has_AssignedData()) &&
            other->ObjectLoaded()) {
            FActualObjectID_ObjectToDraw = other->ActualObjectID();
            screen->LoadTimeStamp.store(loaded->StartZeit());
            screen->SetNext_Values(FImpl->Values);
        } else if ((other->ActualObjectID() != FActualObjectID_ObjectToDraw || screen->Has_AssignedData()) &&
                   !other->ObjectLoaded()) {
            FActualObjectID_ObjectToDraw = other->ActualObjectID();
            // The other object has lost its image, so this one is emptied as well. ImageToDraw and
            // the noted ID remain, which lets the first case pick the image up again as soon as it
            // is loaded.
            EmptyScreenImage();
        }
    }
    // 11. Drawn: inside the command (the preload span does not count) with
    // something to show.
    bool drawn = false;
    // Both ends count: with a start of 1000 and a duration of 500 the object is drawn at 1500 but
    // not at 1501, even if the command stays loaded for its preload time.
    if (Enabled() && loaded && loaded->Settings().DrawObject && APosition >= loaded->StartZeit() &&
        APosition <= loaded->StartZeit() + loaded->Dauer() && screen && screen->Has_AssignedData()) {
        const TQuovantaObjectLoadObject_ImageSlot& slot0 = loaded->Settings().ImageData[0];
        // A model or text layout counts as something to show. The image layout needs a video, a
        // render target or an image in slot 0, or another object's image; masks in slots 1 and 2
        // alone do not make it visible.
        drawn = loaded->Settings().LayoutType != qvltImage || slot0.VideoPlayback || slot0.RenderTarget ||
                loaded->Image(0) != nullptr || FImpl->Values.ImageToDraw != nullptr;
        // Data is assigned but the loader has not finished. The object is left out of this frame
        // and the renderer counts it as still missing.
        if (drawn && !screen->ObjectLoaded()) {
            drawn = false;
            if (TZRL_D3D_Renderer* r = screen->Assigned_Renderer())
                r->IncObjectsToDrawWhichAreNotLoadedYet();
        }
    }
    // 12. A new command, or none, starts the autoscroller's clock afresh.
    if (commandChanged || !loaded)
        ReleaseAutoscrollerClock();
    // 13. The web entry.
    if (!ApplicationInactive.load() && !ApplicationTerminating.load()) {
        // The end is GetMaxPosition here and not the start plus the duration as in the draw test,
        // so the web entry and the drawing can end at different positions.
        FHTTPServer_ObjectLoadedAndWithinDrawArea =
            loaded && APosition >= loaded->StartZeit() && APosition <= loaded->GetMaxPosition();
        const int32_t objectID = screen ? screen->ActualObjectID() : -1;
        const TCommandList* list = loaded ? loaded->CurrentCommandList() : nullptr;
        const int32_t listTag = list ? list->LastChangedTag() : -1;
        // The entry's texts are built only if something they depend on has changed since the last
        // time: the area, the command, the loaded object or the list's change tag. The tag catches
        // edits inside a command that stays the same. A missing image or list is noted as -1.
        if (FHTTPServer_ObjectLoadedAndWithinDrawArea != FHTTPServer_MerkerForObjectLoadedAndWithinDrawArea ||
            FActual_LoadObjectCommand_Loaded != FHTTPServer_MerkerTheCommand || objectID != FHTTPServer_MerkerObjectID ||
            listTag != FHTTPServer_MerkerListChangedTag) {
            FHTTPServer_MerkerForObjectLoadedAndWithinDrawArea = FHTTPServer_ObjectLoadedAndWithinDrawArea;
            FHTTPServer_MerkerTheCommand = FActual_LoadObjectCommand_Loaded;
            FHTTPServer_MerkerObjectID = objectID;
            FHTTPServer_MerkerListChangedTag = listTag;
            UpdateWebEntry(APosition);
        }
    }
    // The same release as in ReleaseFinishedImages, done here under the command lock that
    // Update_Image already holds.
    if (!FImpl->Pending.empty() && LoaderCaughtUp()) {
        for (TImageDatei*& held : FImpl->Pending)
            ReleaseImageDatei(held, this);
        FImpl->Pending.clear();
    }
    return drawn;
}

namespace {

// What an "original" render target's aspect ratio is made of: the output's
// size and the global device's default size of render targets.
struct TRendertargetSizes {
    // These defaults apply when there is no renderer and no DefaultRendertargetSize function. The
    // output height of 0 then rules out the backbuffer's ratio, which leaves 1920 by 1080, about
    // 1.78.
    int32_t ViewportWidth = 0, ViewportHeight = 0;
    bool DefaultOfBackbuffer = true;
    int32_t DefaultWidth = 1920, DefaultHeight = 1080;
};

// A height below 1 gives 0 instead of a division by zero. 0 is also the answer for a missing
// medium or bitmap, so it stands for a ratio that could not be found.
float Ratio(int32_t Width, int32_t Height) {
    return Height < 1 ? 0.0f : float(double(Width) / double(Height));
}

// Slot 0's aspect ratio by its type.
float ImageAspectRatioOfSlot0(const TLoadCommand& C, TZRL_Bitmap* Bitmap, float WorldAspectRatio,
                              const TRendertargetSizes& Sizes) {
    const TQuovantaObjectLoadObject_ImageSlot& slot = C.Settings().ImageData[0];
    // The three fixed types answer at once. "Original" and unknown values go on to the content of
    // the slot, where video comes before a render target and a render target before a bitmap.
    switch (slot.ImageAspectRatioType) {
    case iartOfWorldBase:
        return WorldAspectRatio;
    case iartQuadratic:
        return 1.0f;
    case iartUserDefined:
        return slot.ImageAspectRatio;
    default:
        break;
    }
    if (slot.VideoPlayback)
        return C.StreamingMediaDataObject() ? float(C.StreamingMediaDataObject()->VideoAspectRatio()) : 0.0f;
    if (slot.RenderTarget) {
        // A default-size target takes the output's ratio if the global default follows the
        // backbuffer, otherwise the ratio of the default size. A target with its own size uses the
        // output only if it asks for the backbuffer size. In both cases an output without height,
        // such as one not yet opened, leads to the fixed size: 1920 by 1080 or the command's
        // maximum image size.
        if (slot.RenderTarget_DefaultSize)
            return Sizes.DefaultOfBackbuffer && Sizes.ViewportHeight > 0
                       ? Ratio(Sizes.ViewportWidth, Sizes.ViewportHeight)
                       : Ratio(Sizes.DefaultWidth, Sizes.DefaultHeight);
        return slot.RenderTarget_BackbufferSize && Sizes.ViewportHeight > 0
                   ? Ratio(Sizes.ViewportWidth, Sizes.ViewportHeight)
                   : Ratio(C.Settings().MaxImageWidth, C.Settings().MaxImageHeight);
    }
    return Bitmap ? float(Bitmap->AspectRatio()) : 0.0f;
}

// A mask's aspect ratio by its type; VideoPlayback and Bitmap are what
// "original" looks at.
float MaskAspectRatio(uint8_t Type, float UserValue, bool VideoPlayback, TZRL_Bitmap* Bitmap, const TLoadCommand& C,
                      float Slot0Ratio, float WorldAspectRatio) {
    // In contrast to slot 0, an unknown type gives 0 and is not treated as "original", and a
    // render target has no case of its own. Slot0Ratio must have been worked out before, since a
    // mask can take it over.
    switch (Type) {
    case martOriginal:
        if (VideoPlayback)
            return C.StreamingMediaDataObject() ? float(C.StreamingMediaDataObject()->VideoAspectRatio()) : 0.0f;
        return Bitmap ? float(Bitmap->OriginalAspectRatio()) : 0.0f;
    case martOfImage:
        return Slot0Ratio;
    case martOfWorldBase:
        return WorldAspectRatio;
    case martQuadratic:
        return 1.0f;
    case martUserDefined:
        return UserValue;
    default:
        return 0.0f;
    }
}

// Index 9 gives 512. The clamp keeps the shift in range: -1 gives 1, and 20 gives 32768 just as 15
// does.
int32_t PowerOfTwo(int32_t Index) {
    return 1 << std::clamp(Index, 0, 15);
}

} // namespace

// Must be called with FCommandRefs_CS held. It fills a fresh record from the defaults, so nothing
// of the previous command is left in it, and passes it to the screen image when it is complete. If
// the device shows its own object the values come from the command and its images; otherwise they
// are copied from the other object and partly replaced by the command's settings.
void TQuovanta_ObjectDevice::HandOver(int64_t /*APosition*/) {
    TLoadCommand* command = AsLoadCommand(FActual_LoadObjectCommand);
    TZRL_Object_Drawer* drawer = FQuovantaDrawer.get();
    if (!command || !drawer) {
        EmptyScreenImage();
        return;
    }
    TZRL_D3D_Image* screen = drawer->ScreenImage();
    if (!screen)
        return;
    const TQuovantaLoadObjectSettings& d = command->Settings();
    // a. The heads (and eyes) the object shows on.
    SetPerHeadVisibility(d.MultiheadVisibility);
    TZRL_D3D_Renderer* renderer = screen->Assigned_Renderer();
    TZRL_D3D_ImageValues v = DefaultImageValues;
    std::vector<TImageDatei*> held;
    // Takes a reference for this device before it gives out the bitmap, under the cache's lock if
    // there is a cache. The entry in held is what the later release goes by, so every bitmap put
    // into v from this command has to come through here. A null image stays null, and empty slots
    // can be passed without a test.
    const auto hold = [&](TImageDatei* Image) -> TZRL_Bitmap* {
        if (!Image)
            return nullptr;
        if (TGlobalImageDateiManager* cache = GlobalImageDateiManager()) {
            auto lock = cache->LockAccess();
            Image->AddReference(this);
        } else {
            Image->AddReference(this);
        }
        held.push_back(Image);
        return Image->Image();
    };
    if (FActual_IndexObjectToDraw_Ist == Address()) {
        // b. The own image.
        TZRL_StreamingMediaDataObject* media = command->StreamingMediaDataObject();
        const bool streams = media && (command->StreamVideo() || command->StreamAudio());
        const TQuovantaObjectLoadObject_ImageSlot& slot0 = d.ImageData[0];
        // A medium that streams only audio counts as well, so its object reaches the image even
        // though slot 0 has no picture.
        const bool hasImage = command->Image(0) != nullptr || slot0.RenderTarget || slot0.VideoPlayback || streams;
        if (d.LayoutType != qvltImage || !hasImage) {
            // Decides for commands that have no image content or another layout. A model needs a
            // file, and a text needs either the text itself or a source to read it from. The image
            // layout never passes here, so an image command without content ends with an emptied
            // screen image.
            const bool loadable = (d.LayoutType == qvlt3DModel && !d.ThreeDeeModelFile.isEmpty()) ||
                                  (d.LayoutType == qvltText &&
                                   (!d.SurfaceFont_Text.isEmpty() || !d.SurfaceFont_TextSourceFileNameURL.isEmpty()));
            if (!loadable) {
                EmptyScreenImage();
                return;
            }
        }
        // The renderer's world aspect ratio stands in for a command without
        // its own; the command itself is not written from the frame.
        const float world = d.ImageWorldAspectRatio != 0.0f
                                ? d.ImageWorldAspectRatio
                                : (renderer ? renderer->AspectRatio_World() : 16.0f / 9.0f);
        v.Statistics_Pointer = nullptr;
        v.ImageToDraw = nullptr;
        v.LayoutType = TQuovantaObjectLayoutType(d.LayoutType);
        v.ThreeDeeModelFile = d.ThreeDeeModelFile;
        v.ThreeDeeModelFile_Blend_Count = int32_t(d.ThreeDeeModelFile_Blend.size());
        for (size_t i = 0; i < v.ThreeDeeModelFile_Blend.size() && i < size_t(d.ThreeDeeModelFile_Blend.size()); ++i)
            v.ThreeDeeModelFile_Blend[i] = d.ThreeDeeModelFile_Blend[qsizetype(i)];
        v.ThreeDeeModelLoadOwnTextures = d.ThreeDeeModelLoadOwnTextures;
        v.ThreeDeeModelAutoScale = d.ThreeDeeModelAutoScale;
        for (size_t k = 0; k < 3; ++k) {
            v.ThreeDeeModelTexCalcOp[k] = decltype(v.ThreeDeeModelTexCalcOp)::value_type(d.ThreeDeeModelTexCalcOp[k]);
            v.ThreeDeeModelAutoCorrectTexCoords[k] = d.ThreeDeeModelAutoCorrectTexCoords[k];
        }
        TMesh_PostProcessing_Options& mesh = v.Mesh_PostProcessingData;
        mesh.Enable_Tangents_Binormals = d.Mesh_PostProcessing_Enable_Tangents_Binormals;
        mesh.Mesh_PostProcessing_Optimize = d.Mesh_PostProcessing_Optimize;
        mesh.Mesh_PostProcessing_Compute = d.Mesh_PostProcessing_Compute;
        mesh.Mesh_PostProcessing_PartialEdgeThreshold = d.Mesh_PostProcessing_PartialEdgeThreshold;
        mesh.Mesh_PostProcessing_SingularPointThreshold = d.Mesh_PostProcessing_SingularPointThreshold;
        mesh.Mesh_PostProcessing_NormalEdgeThreshold = d.Mesh_PostProcessing_NormalEdgeThreshold;
        mesh.Mesh_PostProcessing_LengthFactor = d.Mesh_PostProcessing_LengthFactor;
        mesh.Mesh_PostProcessing_AdjacencyEpsilon = d.Mesh_PostProcessing_AdjacencyEpsilon;
        v.SurfaceFontType = TZRL_SurfaceFontType(d.SurfaceFontType);
        v.SurfaceFontScalingType = d.SurfaceFontScalingType;
        v.SurfaceFont3DDepth = d.SurfaceFont3DDepth;
        v.SurfaceFontDeviation = d.SurfaceFontDeviation;
        v.SurfaceFontCharactersOnly = d.SurfaceFontCharactersOnly;
        v.SurfaceFontName = d.SurfaceFontName;
        v.SurfaceFontHeight = d.SurfaceFontHeight;
        v.SurfaceFontPitch = TZRL_FontPitch(d.SurfaceFontPitch);
        v.SurfaceFontStyle = uint8_t(d.SurfaceFontStyle);
        v.SurfaceFontTextAlignment_X = TZRL_SurfaceFontAlignment_X(d.SurfaceFontTextAlignment_X);
        v.SurfaceFontTextAlignment_Y = TZRL_SurfaceFontAlignment_Y(d.SurfaceFontTextAlignment_Y);
        v.SurfaceFont_Text = d.SurfaceFont_Text;
        v.SurfaceFont_TextSourceFileNameURL = d.SurfaceFont_TextSourceFileNameURL;
        v.SurfaceFont_ParserEnabled = d.SurfaceFont_ParserEnabled;
        v.SurfaceFont_XMLParserEnabled = d.SurfaceFont_XMLParserEnabled;
        v.SurfaceFont_XMLTagList = d.SurfaceFont_XMLTagList;
        v.SurfaceFont_MaxLineWidth = d.SurfaceFont_MaxLineWidth;
        v.SurfaceFont_LineSpacing = d.SurfaceFont_LineSpacing;
        v.SurfaceFont_CharacterSpacing = d.SurfaceFont_CharacterSpacing;
        v.SurfaceFont_BlankSpacing = d.SurfaceFont_BlankSpacing;
        v.LoadThumbnail = false;
        v.Appearance = TModifierImageSource(d.ImageForm);
        v.MultiheadVisibility = TZRL_MultiheadVisibility(d.MultiheadVisibility);
        v.ZImage = hold(command->ZImage());
        // The object needs at least one part in each direction, so 0 and negative counts become 1.
        v.NumSubQuadersPerTextureX = std::max(d.NumSubQuadratsPerTextureX, 1);
        v.NumSubQuadersPerTextureY = std::max(d.NumSubQuadratsPerTextureY, 1);
        v.ImageWorldAspectRatio = world;
        v.ImageTouchFromOutside = d.ImageTouchFromOutside;
        v.ShaderRendering = d.ShaderRendering;
        v.ShaderFile = d.ShaderFile;
        v.ShaderTechniqueToUse = d.ShaderTechniqueToUse;
        v.ShaderRendertargetData = d.ShaderRendertargetData;
        v.ShaderLightShadowMap_Load2DMap = d.ShaderLightShadowMap_Load2DMap;
        v.ShaderLightShadowMap_LoadCubeMap = d.ShaderLightShadowMap_LoadCubeMap;
        v.ShaderLightShadowMap_Data = d.ShaderLightShadowMap_Data;
        v.StreamingMediaDataObject_PTR = media;
        v.ImageBordered = slot0.ImageBordered;
        v.CurvilinearProjection = 0;
        std::array<TZRL_Bitmap*, 3> bitmaps{};
        for (int32_t k = 0; k < 3; ++k)
            bitmaps[size_t(k)] = hold(command->Image(k));
        TRendertargetSizes sizes;
        if (renderer) {
            // Without a renderer both sizes stay 0, and the ratio functions then pass over the
            // output size.
            sizes.ViewportWidth = renderer->FRenderWindowClientWidth.load();
            sizes.ViewportHeight = renderer->FRenderWindowClientHeight.load();
        }
        if (FEnvironment.DefaultRendertargetSize)
            FEnvironment.DefaultRendertargetSize(sizes.DefaultOfBackbuffer, sizes.DefaultWidth, sizes.DefaultHeight);
        // Worked out ahead of the loop, because the masks in slots 1 and 2 and the shader masks
        // may refer to it. It needs bitmap 0, so the images have to be held first.
        const float ratio0 = ImageAspectRatioOfSlot0(*command, bitmaps[0], world, sizes);
        for (size_t k = 0; k < 3; ++k) {
            const TQuovantaObjectLoadObject_ImageSlot& slot = d.ImageData[k];
            v.Image[k] = bitmaps[k];
            // The type is read with slot 0's numbering for k = 0 and with the masks' numbering
            // otherwise. If slot 0 has a ratio of 1.5, type 1 in slot 1 gives 1.5, while type 1 in
            // slot 0 itself gives the world's ratio.
            v.ImageAspectRatio[k] = k == 0 ? ratio0
                                           : MaskAspectRatio(slot.ImageAspectRatioType, slot.ImageAspectRatio,
                                                             slot.VideoPlayback, bitmaps[k], *command, ratio0, world);
            v.ImageTextureSize_Square[k] = PowerOfTwo(slot.ImageTextureSize_Index);
            v.ImageTextureSizeX[k] = slot.ImageTextureSizeX;
            v.ImageTextureSizeY[k] = slot.ImageTextureSizeY;
            v.ImageMipmapCount[k] = slot.ImageMipmapCount;
            v.RenderTarget[k] = slot.RenderTarget;
            v.VideoPlayback[k] = slot.VideoPlayback;
            // A format of 0 counts as not chosen and is replaced by 21. An ordinary image passes
            // on the format of its bitmap, and an empty slot keeps the one from
            // DefaultImageValues.
            if (slot.RenderTarget || slot.VideoPlayback)
                v.TextureFormat[k] =
                    D3DFORMAT(slot.RenderTarget_TextureFormat != 0 ? slot.RenderTarget_TextureFormat : 21);
            else if (bitmaps[k])
                v.TextureFormat[k] = bitmaps[k]->Properties().Format;
            v.RenderTarget_MotionBlurTextureFormat[k] = D3DFORMAT(slot.RenderTarget_MotionBlurTextureFormat);
            v.RenderTarget_DepthBufferFormat[k] = D3DFORMAT(slot.RenderTarget_DepthBufferFormat);
            v.Stereo3DSwappedEyes[k] = d.Stereo3DSwappedEyes[k];
        }
        v.ImageRendertargetNonSquare_Width = slot0.ImageTextureSizeX;
        v.ImageRendertargetNonSquare_Height = slot0.ImageTextureSizeY;
        v.ImageRenderTarget_DefaultSize = slot0.RenderTarget_DefaultSize;
        v.ImageRenderTarget_BackbufferSize = slot0.RenderTarget_BackbufferSize;
        // The record has room for the two masks only, so its element 0 belongs to mask 1; the
        // settings' entry for slot 0 is not passed on.
        v.MaskRenderTargetHasImageTexSize = {d.MaskRenderTargetHasImageTexSize[1],
                                             d.MaskRenderTargetHasImageTexSize[2]};
        // Shader masks; "original" of a mask beyond the object's three slots
        // looks at the mask's own image.
        for (size_t n = 0; n < d.ShaderMasks.size(); ++n) {
            const TQuovantaObjectLoadObject_ShaderMask_ImageData& mask = d.ShaderMasks[n];
            TZRL_ShaderMaskData m;
            m.Image = hold(command->ShaderMaskImage(int32_t(n)));
            // Only the ratio looks at the object's slots: shader mask 1 with "original" takes the
            // ratio of the bitmap in slot 1, while mask 3 takes that of its own image. The picture
            // and video flag handed over remain the mask's own in both cases.
            const bool slotVideo = n < 3 ? d.ImageData[n].VideoPlayback : mask.VideoPlayback;
            TZRL_Bitmap* slotBitmap = n < 3 ? bitmaps[n] : m.Image;
            m.ImageAspectRatio = MaskAspectRatio(mask.ImageAspectRatioType, mask.ImageAspectRatio, slotVideo,
                                                 slotBitmap, *command, ratio0, world);
            m.ImageTextureSize_Square = PowerOfTwo(mask.ImageTextureSize_Index);
            m.ImageTextureSizeX = mask.ImageTextureSizeX;
            m.ImageTextureSizeY = mask.ImageTextureSizeY;
            m.ImageMipmapCount = mask.ImageMipmapCount;
            m.VideoPlayback = mask.VideoPlayback;
            m.RenderTarget = mask.RenderTarget;
            m.Cubemap = mask.Cubemap;
            m.Format = mask.ImageInfos.Format;
            m.RenderStatus = mask.BaseRenderStatus;
            v.ShaderMasks.push_back(m);
        }
    } else {
        // c. Another object's image, once that object shows it loaded.
        TQuovanta_ObjectDevice* other =
            FEnvironment.ObjectDevice ? FEnvironment.ObjectDevice(FActual_IndexObjectToDraw_Ist) : nullptr;
        TZRL_Object_Drawer* otherDrawer = other ? other->QuovantaDrawer() : nullptr;
        TZRL_D3D_Image* otherImage = otherDrawer ? otherDrawer->ScreenImage() : nullptr;
        // The other object must be drawn and fully loaded. Until then this one shows nothing, and
        // the flag is set again so that the next pass makes another attempt; without it the
        // unchanged command would not lead here a second time.
        if (!otherImage || !otherDrawer->DrawObject.load() || !otherImage->ObjectLoaded()) {
            EmptyScreenImage();
            NeedsUpdate_Object.store(true);
            return;
        }
        // Starts from the values the other object is to load and then puts this command's shader,
        // head and buffer settings over them. The stream and statistics pointers are cleared, as
        // they belong to the other object.
        if (const auto next = otherImage->Next_Values())
            v = *next;
        v.ImageToDraw = otherImage;
        FActualObjectID_ObjectToDraw = otherImage->ActualObjectID();
        v.StreamingMediaDataObject_PTR = nullptr;
        v.Statistics_Pointer = nullptr;
        v.MultiheadVisibility = TZRL_MultiheadVisibility(d.MultiheadVisibility);
        v.ShaderRendering = d.ShaderRendering;
        v.ShaderFile = d.ShaderFile;
        v.ShaderTechniqueToUse = d.ShaderTechniqueToUse;
        v.ShaderRendertargetData = d.ShaderRendertargetData;
        for (size_t k = 0; k < 3; ++k) {
            v.RenderTarget_MotionBlurTextureFormat[k] = D3DFORMAT(d.ImageData[k].RenderTarget_MotionBlurTextureFormat);
            v.RenderTarget_DepthBufferFormat[k] = D3DFORMAT(d.ImageData[k].RenderTarget_DepthBufferFormat);
        }
        v.ShaderLightShadowMap_Load2DMap = d.ShaderLightShadowMap_Load2DMap;
        v.ShaderLightShadowMap_LoadCubeMap = d.ShaderLightShadowMap_LoadCubeMap;
        v.ShaderLightShadowMap_Data = d.ShaderLightShadowMap_Data;
    }
    for (TImageDatei* image : FImpl->Held)
        FImpl->Pending.push_back(image);
    // Comes after the old entries have moved to Pending, or their references would be lost. For
    // another object's image the new list is empty, because this device takes no references to
    // bitmaps it has only copied.
    FImpl->Held = std::move(held);
    FImpl->Values = v;
    // The time stamp goes first, so that it already fits the new values when the loader finds
    // them.
    screen->LoadTimeStamp.store(command->StartZeit());
    screen->SetNext_Values(v);
    SetNeedsDisplayDevSettings(true);
}

// While a permanent image is shown, the local image is a different one and may still have a load
// open, so both are asked. A missing image or drawer has nothing left to load and counts as
// finished.
bool TQuovanta_ObjectDevice::LoaderCaughtUp() const {
    if (!FQuovantaDrawer)
        return true;
    TZRL_D3D_Image* local = FQuovantaDrawer->LocalImage();
    TZRL_D3D_Image* screen = FQuovantaDrawer->ScreenImage();
    return (!local || local->IDsEqual()) && (!screen || screen->IDsEqual());
}

// The filter applies only if the command lists heads and the environment can judge them. An empty
// list means no restriction, and without the function the command is treated as visible.
bool TQuovanta_ObjectDevice::LoadsOnVisibleHeads(const TCustomCommand* Command) const {
    const auto* load = dynamic_cast<const TLoadCommand*>(Command);
    if (!load || load->Settings().LoadOnHeadsList.empty() || !FEnvironment.IsAVisibleHeadInList)
        return true;
    return FEnvironment.IsAVisibleHeadInList(load->Settings().LoadOnHeadsList);
}

// An index outside the array gives null, and the two methods below rely on that instead of
// checking the range themselves.
TWavePeakDataSet* TQuovanta_ObjectDevice::GetPeakDataSet(int32_t Index) const {
    return Index >= 0 && Index < int32_t(FPeakData.size()) ? FPeakData[size_t(Index)].get() : nullptr;
}

bool TQuovanta_ObjectDevice::PeakDataInitialized(int32_t WavePlayerNr) const {
    const TWavePeakDataSet* set = GetPeakDataSet(WavePlayerNr);
    return set && set->Data().PEAK_BUFFERSIZE_Samples > 0;
}

// Does nothing if the index has no data set, if there is no global manager, or if its mixer is not
// a TWaveMixer.
void TQuovanta_ObjectDevice::PeakDataUpdateConfiguration(int32_t WavePlayerNr) {
    TWavePeakDataSet* set = GetPeakDataSet(WavePlayerNr);
    TGlobalMediaManager* gmm = GlobalMediaManager();
    if (auto* mixer = set && gmm ? dynamic_cast<TWaveMixer*>(gmm->WaveMixer()) : nullptr)
        mixer->PeakDataUpdateConfiguration(set, true, 40);
}

// -1 means that no base time is set; 0 is a valid time.
void TQuovanta_ObjectDevice::LiveStreamBaseTime_Reset() {
    FMerker_LiveStreamBaseTime.store(-1);
    FMerker_LiveStreamStartZeit.store(-1);
}

void TQuovanta_ObjectDevice::UpdateLiveStreamBaseTime(TCustomCommand* Candidate, int64_t APosition) {
    TLoadCommand* command = AsLoadCommand(Candidate);
    TZRL_StreamingMediaDataObject* media = command ? command->StreamingMediaDataObject() : nullptr;
    const auto within = [&](int64_t Position) {
        return Position >= command->StartZeit() && Position <= command->GetMaxPosition();
    };
    // The order of the tests matters: within uses the command pointer, and a medium that was found
    // proves that there is a command.
    if (!media || !media->UseLiveClock || media->Start_TriggeredByCommand || !within(APosition)) {
        // Most objects show no live stream: their marks stay as they are
        // rather than being written again every frame.
        if (FMerker_LiveStreamBaseTime.load(std::memory_order_relaxed) != -1 ||
            FMerker_LiveStreamStartZeit.load(std::memory_order_relaxed) != -1)
            LiveStreamBaseTime_Reset();
        return;
    }
    // The stream keeps its base time while the position stays inside the
    // same command.
    if (!NeedsUpdate_Object.load() && FMerker_LiveStreamBaseTime.load() != -1 && within(Update_Image_OldPosition))
        return;
    // Reached if a new base time is needed. For a command from 1000 to 2000, going from 900 to
    // 1100 starts afresh because the last position lay outside, while going from 1100 to 1200
    // keeps the time already set. A pending NeedsUpdate_Object starts afresh as well.
    FMerker_LiveStreamStartZeit.store(media->StartPos());
    // Objects that show the same stream from the same start stay in step.
    if (FEnvironment.FindLiveStreamBaseTime &&
        FEnvironment.FindLiveStreamBaseTime(Address(), media->StartPos(), APosition, FMerker_LiveStreamBaseTime))
        return;
    // The environment's clock comes first, then stream 0 of the global live clock. If neither
    // exists the base time becomes 0, which still counts as set, so the search is not repeated in
    // every frame.
    int64_t now = 0;
    if (FEnvironment.LiveClockPosition) {
        now = FEnvironment.LiveClockPosition();
    } else if (TGlobalMediaManager* gmm = GlobalMediaManager()) {
        if (TLiveClockStreamManager* clocks = gmm->LiveClockStreamManager())
            if (TLiveClockStream* clock = clocks->GetLiveClockStream(0))
                now = clock->GetPosition();
    }
    FMerker_LiveStreamBaseTime.store(now);
}

// Has to run before HandOver, which writes to whatever the drawer has as its screen image. A null
// command or one that is not permanent returns the drawer to its local image, so a permanent image
// is not overwritten by the next ordinary command.
void TQuovanta_ObjectDevice::UsePermanentImage(TCustomCommand* Command) {
    TZRL_Object_Drawer* drawer = FQuovantaDrawer.get();
    if (!drawer)
        return;
    TLoadCommand* command = AsLoadCommand(Command);
    TZRL_D3D_Renderer* renderer = drawer->Assigned_Renderer();
    TZRL_D3D_Image* shared = nullptr;
    // An object that shows another one's image is left out, even if it is marked permanent, and so
    // is a command with nothing visible to draw.
    if (command && renderer && renderer->FPermanentObjectsManager && command->Settings().IndexObjectToDraw == 0 &&
        command->HasVisibleDataToDraw() && command->Settings().Permanent) {
        shared = dynamic_cast<TZRL_D3D_Image*>(
            renderer->FPermanentObjectsManager->Get_D3DObject(drawer, command->ReferenceIDString()));
    }
    // Also covers a manager that returned nothing or an object of another class: the cast gives
    // null and the local image is used.
    if (shared)
        drawer->SetScreenImage(shared);
    else
        drawer->ScreenImageToLocal();
    if (TZRL_D3D_Image* image = drawer->ScreenImage())
        image->ResetStatisticPointers();
}

void TQuovanta_ObjectDevice::SetPerHeadVisibility(uint8_t MultiheadVisibility) {
    TZRL_Object_Drawer* drawer = FQuovantaDrawer.get();
    TZRL_D3D_Renderer* renderer = drawer ? drawer->Assigned_Renderer() : nullptr;
    // Without several heads there is only head 0, and it is shown whatever eye the command names.
    // Otherwise an object for the right eye would vanish from an ordinary output.
    if (!renderer || !renderer->ActuallyUsingMultiheadMode()) {
        if (drawer)
            drawer->GetPerHeadData(0).DrawObject = true;
        return;
    }
    const TZRL_RenderedPresetValues& preset = renderer->FRenderedPreset;
    // Goes by the larger of the two counts so that no head keeps an old setting. A head beyond the
    // list has no eye type and is treated as not being the right eye: with 2 heads and 1 entry,
    // head 1 shows objects for the left eye.
    const int32_t heads = std::max<int32_t>(preset.FNumHeads, int32_t(preset.Heads.size()));
    for (int32_t h = 0; h < heads; ++h) {
        const bool rightEye =
            size_t(h) < preset.Heads.size() && preset.Heads[size_t(h)].EyeType == etStereo3DRightEye;
        bool show = false;
        switch (MultiheadVisibility) {
        case mvBothEyes:
        case mvDirectBothEyes:
            show = true;
            break;
        case mvLeftEye:
        case mvDirectLeftEye:
            show = !rightEye;
            break;
        case mvRightEye:
        case mvDirectRightEye:
            show = rightEye;
            break;
        // An unknown value leaves show at false and hides the object on all heads.
        default:
            break;
        }
        drawer->GetPerHeadData(h).DrawObject = show;
    }
}

// Collects the texts first and takes FKTR_WEB_Server_CS only for comparing and storing. The
// callback runs after the lock is released, so a listener can fetch the new entry through
// KTR_WEB_Server_GetData, which takes the same lock.
void TQuovanta_ObjectDevice::UpdateWebEntry(int64_t APosition) {
    QString mediaType, comment;
    const QString id = QStringLiteral("D[") + QString::number(Address()) + QLatin1Char(']');
    TLoadCommand* loaded = AsLoadCommand(FActual_LoadObjectCommand_Loaded);
    // Outside the command the entry stays with its ID but has an empty media type and comment.
    const bool listed = loaded && APosition >= loaded->StartZeit() && APosition <= loaded->GetMaxPosition();
    if (listed) {
        const TZRL_D3D_ImageValues& v = FImpl->Values;
        const bool other = v.ImageToDraw != nullptr;
        const TQuovantaLoadObjectSettings& d = loaded->Settings();
        if (d.LayoutType == qvlt3DModel)
            mediaType = QStringLiteral("[3DModel]");
        else if (d.LayoutType == qvltText)
            mediaType = QStringLiteral("[Text]");
        else if (v.Image[0] || v.Image[1] || v.Image[2] || other)
            mediaType = QStringLiteral("[Image]");
        // The parts are appended in a fixed order: a text object whose medium has one audio stream
        // and no video gives "[Text][Audio]" followed by its length.
        if (TZRL_StreamingMediaDataObject* media = loaded->StreamingMediaDataObject()) {
            // What the medium holds, as its streams were found.
            TZRL_MediaInformator* streams = media->MediaInformator();
            if (streams && streams->AudioStreamCount() > 0)
                mediaType += QStringLiteral("[Audio]");
            if (streams && streams->VideoStreamCount() > 0)
                mediaType += QStringLiteral("[Video]");
            // The live mark is left out for an object that shows another one's image.
            if (media->UseLiveClock && media->LiveStreamShowInKTRNET && !other)
                mediaType += QStringLiteral("[Live][Triggered]");
            if (streams && streams->MediaStreamCount() > 0) {
                TZRL_MediaStreamInfos* first = streams->GetMediaStreamInfos(0);
                const int64_t length = first ? first->Duration() : 0;
                TGlobalMediaManager* gmm = GlobalMediaManager();
                // Without a global manager to format the time, the bare length divided by 10000 is
                // written, so 25000000 appears as 2500.
                mediaType += QStringLiteral("[Length=") +
                             (gmm ? gmm->PositionToTimeStr(length) : QString::number(length / 10000)) +
                             QLatin1Char(']');
            }
        }
        comment = loaded->GetComment();
    }
    bool changed = false;
    {
        std::lock_guard lock(FKTR_WEB_Server_CS);
        // Letter case is ignored, so a comment changed only from "intro" to "Intro" neither
        // replaces the entry nor calls the listener.
        const auto differs = [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) != 0; };
        if (FKTR_WEB_Server_CommandInList != listed || differs(FKTR_WEB_Server_Command_ID, id) ||
            differs(FKTR_WEB_Server_Command_MediaType, mediaType) || differs(FKTR_WEB_Server_Command_Comment, comment)) {
            FKTR_WEB_Server_CommandInList = listed;
            FKTR_WEB_Server_Command_ID = id;
            FKTR_WEB_Server_Command_MediaType = mediaType;
            FKTR_WEB_Server_Command_Comment = comment;
            changed = true;
        }
    }
    if (changed && FEnvironment.WebCommandsChanged)
        FEnvironment.WebCommandsChanged();
}

// The parameters work in both directions: the caller passes in what it knows, has it compared with
// the current entry and gets the current entry back. The result is true if anything differed,
// apart from letter case. A caller that keeps its variables between calls thus learns whether it
// has to send something new.
bool TQuovanta_ObjectDevice::KTR_WEB_Server_GetData(bool& CommandInList, QString& Command_ID,
                                                    QString& Command_MediaType, QString& Command_Commands,
                                                    QString& Command_Comment) {
    std::lock_guard lock(FKTR_WEB_Server_CS);
    const auto same = [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; };
    const bool equal = CommandInList == FKTR_WEB_Server_CommandInList && same(Command_ID, FKTR_WEB_Server_Command_ID) &&
                       same(Command_MediaType, FKTR_WEB_Server_Command_MediaType) &&
                       same(Command_Commands, FKTR_WEB_Server_Command_Commands) &&
                       same(Command_Comment, FKTR_WEB_Server_Command_Comment);
    CommandInList = FKTR_WEB_Server_CommandInList;
    Command_ID = FKTR_WEB_Server_Command_ID;
    Command_MediaType = FKTR_WEB_Server_Command_MediaType;
    Command_Commands = FKTR_WEB_Server_Command_Commands;
    Command_Comment = FKTR_WEB_Server_Command_Comment;
    return !equal;
}

// Does not call WebCommandsChanged; a reader finds the new text at its next
// KTR_WEB_Server_GetData.
void TQuovanta_ObjectDevice::SetKTR_WEB_Server_Command_Commands(const QString& Value) {
    std::lock_guard lock(FKTR_WEB_Server_CS);
    FKTR_WEB_Server_Command_Commands = Value;
}

bool TQuovanta_ObjectDevice::Update_Changed_ImageFiles() {
    // The images of the command in force are taken under the playback lock
    // (without it in 10 s nothing is reloaded) and the device's command
    // lock, each with a reference of this device so that none is freed
    // meanwhile. The files are read again with neither lock held, so the
    // playback and the device's own updates (the output) go on during the
    // read; the outcome is taken under both again, and only while the same
    // command is still in force.
    struct TLeave {
        ~TLeave() { TGlobalMediaManager::LeaveCriticalSection_Playback(false); }
    };
    std::vector<TImageDatei*> images;
    TCustomCommand* inForce = nullptr;
    {
        if (!TGlobalMediaManager::EnterCriticalSection_Playback(false, 10000))
            return false;
        // Declared before the guard below, so on leaving the block the command lock is released
        // first and the playback lock after it. This also holds for the early return.
        TLeave leave;
        std::lock_guard refs(FCommandRefs_CS);
        TLoadCommand* command = AsLoadCommand(FActual_LoadObjectCommand);
        if (!command)
            return false;
        // Kept only for the comparison further down. The command may be gone by the time the files
        // are read, so this pointer must not be followed there.
        inForce = command;
        // An image that stands in two slots is listed twice with a reference for each entry, which
        // matches the release loop at the end.
        for (TImageDatei* image : {command->Image(0), command->Image(1), command->Image(2), command->ZImage()})
            if (BitmapOf(image)) {
                image->AddReference(this);
                images.push_back(image);
            }
    }
    bool changed = false;
    // Reload stands to the left of the || so that it runs for each image. The other way round, the
    // first changed file would keep the remaining ones from being read.
    for (TImageDatei* image : images)
        changed = BitmapOf(image)->Reload() || changed;
    if (changed) {
        if (TGlobalMediaManager::EnterCriticalSection_Playback(false, 10000)) {
            TLeave leave;
            std::lock_guard refs(FCommandRefs_CS);
            // If another command has come into force during the read, the device has moved on from
            // these images and its present picture is left alone.
            if (FActual_LoadObjectCommand.load() == inForce) {
                NeedsUpdate_Object.store(true);
                EmptyScreenImage();
            }
        } else {
            // Without the playback lock only the atomic flag is set, and the next pass does the
            // reload. Emptying the image needs the locks and is left out.
            NeedsUpdate_Object.store(true);
        }
    }
    // Released only now, since the references are what kept the images alive while they were read
    // without a lock.
    for (TImageDatei* image : images)
        ReleaseImageDatei(image, this);
    return changed;
}

void TQuovanta_ObjectDevice::Draw() {
    if (FQuovantaDrawer)
        FQuovantaDrawer->Draw();
}

// ---------------------------------------------------------------------------
// The commands' hooks

TQuovantaObjectDeviceHooks::TQuovantaObjectDeviceHooks(std::function<TQuovanta_ObjectDevice*(int32_t Address)> Device,
                                                       std::function<TZRL_D3D_Renderer*()> Renderer)
    : FDevice(std::move(Device)), FRenderer(std::move(Renderer)) {}

// An ordinary update only sets the flag, and the device rebuilds its values in its next pass.
// ForceReload also asks for new vertex data and makes the image shown now update itself, provided
// it has data. Exceptions are logged here and do not reach the command.
void TQuovantaObjectDeviceHooks::ForceUpdateToDevice(int32_t Address, bool ForceReload) {
    TQuovanta_ObjectDevice* device = FDevice ? FDevice(Address) : nullptr;
    if (!device)
        return;
    try {
        if (ForceReload) {
            device->RequestVertexDataRecalc();
            if (TZRL_Object_Drawer* drawer = device->QuovantaDrawer())
                if (TZRL_D3D_Image* image = drawer->ScreenImage(); image && image->Has_AssignedData())
                    image->Force_UpdateObject(0, true, false);
        }
        device->NeedsUpdate_Object.store(true);
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand(Address[") + QString::number(Address) +
                          QStringLiteral("]).ForceUpdateToDevice exception: ") + QString::fromUtf8(e.what()));
    }
}

// The device at the command's present address is served first, then the other addresses from 0 to
// QuovantaObjectAddress_MAX. Addresses without a device are passed over. The command must stay
// alive until the loop has ended, as each device may ask it for its medium.
void TQuovantaObjectDeviceHooks::LoadObjectCommandReleased(TCustomCommand* Command, int32_t Address) {
    if (!FDevice)
        return;
    // A command that moved between addresses may still be named by the
    // device of its former address.
    if (TQuovanta_ObjectDevice* device = FDevice(Address))
        device->Reset_StreamingMediaDataObject(Command);
    for (int32_t i = 0; i <= QuovantaObjectAddress_MAX; ++i)
        if (i != Address)
            if (TQuovanta_ObjectDevice* device = FDevice(i))
                device->Reset_StreamingMediaDataObject(Command);
}

int32_t TQuovantaObjectDeviceHooks::ImageTextureFormat(uint8_t AlphaCalcMethod, bool Compressed) {
    // A renderer that has not chosen its formats yet answers "unknown":
    // the images then take the default.
    TZRL_D3D_Renderer* r = FRenderer ? FRenderer() : nullptr;
    // A missing renderer is treated like one that has not chosen its formats, so both cases end at
    // the base class's default.
    const D3DFORMAT format =
        r ? r->AlphaCalcMethodToD3DFormat(TAlphaCalcMethod(AlphaCalcMethod), Compressed) : D3DFMT_UNKNOWN;
    return format != D3DFMT_UNKNOWN ? int32_t(format)
                                    : TQuovantaCommandHooks::ImageTextureFormat(AlphaCalcMethod, Compressed);
}

// When the answer is false, Width and Height are left untouched and must not be relied on.
bool TQuovantaObjectDeviceHooks::MaxTextureSize(uint32_t& Width, uint32_t& Height) {
    TZRL_D3D_Renderer* r = FRenderer ? FRenderer() : nullptr;
    if (!r || !r->FUsed_Adapter_3DDevice_Description)
        return false;
    Width = r->FUsed_Adapter_3DDevice_Description->MaxTextureWidth;
    Height = r->FUsed_Adapter_3DDevice_Description->MaxTextureHeight;
    return true;
}

// The ID has to be the reference ID under which UsePermanentImage fetched the object. Without a
// renderer or its manager there is nothing to remove.
void TQuovantaObjectDeviceHooks::RemovePermanentObject(const QString& IDString) {
    TZRL_D3D_Renderer* r = FRenderer ? FRenderer() : nullptr;
    if (r && r->FPermanentObjectsManager)
        r->FPermanentObjectsManager->Remove_D3DObject(IDString);
}

// Falls back on the base class's ratio while there is no renderer, so the caller gets a value in
// either case.
float TQuovantaObjectDeviceHooks::WorldAspectRatio() {
    TZRL_D3D_Renderer* r = FRenderer ? FRenderer() : nullptr;
    return r ? r->AspectRatio_World() : TQuovantaCommandHooks::WorldAspectRatio();
}

} // namespace marlith
