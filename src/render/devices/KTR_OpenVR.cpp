/*
 * Binds a VR helper library at run time, drives it for the renderer, and shuts it down when the VR
 * runtime quits. One process-wide record holds the library handle and its entry points; managers
 * reach it under their own lock first and the library lock second, and no path here takes them the
 * other way round. Init_VR loads and starts the library, the per-frame calls then go through the
 * entry points, and Release_VR or the destructor unloads it. The renderer's functions at the end
 * poll events and switch the library path, taking the rendering lock before they release an active
 * connection.
 */
#include "render/devices/KTR_OpenVR.h"

#include "core/Global_Log.h"
#include "core/ZRL_Sync.h"
#include "render/devices/KTR_OpenVR_Exports.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QDir>
#include <QFileInfo>
#include <cfenv>
#include <dlfcn.h>
#include <exception>

namespace marlith {

namespace {

// The library state shared by every manager.
struct TKTR_OpenVR_Library {
    // Recursive because SetKTR_OpenVR_LibraryPath calls KTR_OpenVR_Dll_Unload while already
    // holding it.
    std::recursive_mutex Lock;
    QString Path;
    // Can be set while Loaded is still false: a library that opened but lacks an export keeps its
    // handle, and the next load attempt goes straight to the lookups.
    void* Handle = nullptr;
    // True only after all eleven entry points were found. Callers test this, directly or through
    // Active, before using any of the pointers below.
    bool Loaded = false;
    TKTR_OpenVR_Init Init = nullptr;
    TKTR_OpenVR_Unload Unload = nullptr;
    TKTR_OpenVR_CompositorSubmitEyes SubmitEyes = nullptr;
    TKTR_OpenVR_CompositorSubmitEye SubmitEyeLeft = nullptr;
    TKTR_OpenVR_CompositorSubmitEye SubmitEyeRight = nullptr;
    TKTR_OpenVR_ProcessMessages ProcessMessages = nullptr;
    TKTR_OpenVR_ProcessMessage ProcessMessage = nullptr;
    TKTR_OpenVR_UpdateWantedSize UpdateWantedSize = nullptr;
    TKTR_OpenVR_GetEyeProjectionMatrixes GetEyeProjectionMatrixes = nullptr;
    TKTR_OpenVR_GetEyeViewMatrixes GetEyeViewMatrixes = nullptr;
    TKTR_OpenVR_ResetEyeMatrixes ResetEyeMatrixes = nullptr;
};

TKTR_OpenVR_Library& VRLib() {
    // Built on the first call; C++ guarantees that this happens once even when threads race here.
    static TKTR_OpenVR_Library lib;
    return lib;
}

const QString VRManagerLogSource = QStringLiteral("KTR OpenVR Manager");

// Keeps the floating-point exception mask of the caller over a library call
// that may change it.
class TFPUMaskKeeper {
public:
    // fegetexcept gives the set of exceptions that currently trap, 0 when none does.
    TFPUMaskKeeper() : FExcept(fegetexcept()) {}
    ~TFPUMaskKeeper() {
        // feenableexcept only adds to the enabled set, so everything is switched off first;
        // otherwise traps that the library enabled would stay on.
        fedisableexcept(FE_ALL_EXCEPT);
        if (FExcept > 0)
            feenableexcept(FExcept);
    }

private:
    int FExcept;
};

// Finds one export and casts it to the type of Entry. On failure Entry is null and Status names
// the missing export, so a chain of calls that stops at the first false leaves that name in
// Status.
template <typename T>
bool VRLookUp(void* Handle, const char* Name, T& Entry, QString& Status) {
    Entry = reinterpret_cast<T>(dlsym(Handle, Name));
    if (!Entry)
        Status = QStringLiteral("GetProcAddress[") + QLatin1String(Name) + QStringLiteral("] failed");
    return Entry != nullptr;
}

} // namespace

void SetKTR_OpenVR_LibraryPath(const QString& FullPath) {
    auto& lib = VRLib();
    std::lock_guard<std::recursive_mutex> lock(lib.Lock);
    // The old library must go before the path changes, since a later load reuses an open handle
    // without looking at the path. Setting the same path again leaves a running library alone.
    if (lib.Path != FullPath && lib.Handle)
        KTR_OpenVR_Dll_Unload();
    lib.Path = FullPath;
}

QString KTR_OpenVR_LibraryPath() {
    auto& lib = VRLib();
    std::lock_guard<std::recursive_mutex> lock(lib.Lock);
    return lib.Path;
}

bool KTR_OpenVR_Dll_Loaded() {
    auto& lib = VRLib();
    std::lock_guard<std::recursive_mutex> lock(lib.Lock);
    return lib.Loaded;
}

bool KTR_OpenVR_Dll_Load(QString& Status) {
    auto& lib = VRLib();
    std::lock_guard<std::recursive_mutex> lock(lib.Lock);
    if (lib.Loaded) {
        Status = QStringLiteral("OK");
        return true;
    }
    // Opening a library runs its initialisers, which may alter the floating-point traps; the
    // destructor restores them on every way out, the early returns included.
    TFPUMaskKeeper keepMask;
    try {
        // Only a configured full path is loaded: a bare name would be looked
        // up along the library search path.
        const QString path = lib.Path;
        // A relative path such as "libs/vr.so" fails here just as an empty one does, before dlopen
        // sees it.
        if (path.isEmpty() || !QFileInfo(path).isAbsolute()) {
            Status = QStringLiteral("LoadLibrary(") + path + QStringLiteral(") failed: ") +
                     QStringLiteral("no full path of the VR library configured");
            return false;
        }
        if (!lib.Handle) {
            // RTLD_NOW resolves the library's undefined functions at once, so a missing dependency
            // fails here and not in the middle of a frame. RTLD_LOCAL keeps its symbols from
            // serving libraries loaded later.
            lib.Handle = dlopen(QFile::encodeName(QDir::cleanPath(path)).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!lib.Handle) {
                // dlerror clears its message when read, so it is called once and the result kept.
                const char* err = dlerror();
                Status = QStringLiteral("LoadLibrary(") + path + QStringLiteral(") failed: ") +
                         QString::fromLocal8Bit(err ? err : "unknown error");
                return false;
            }
        }
        void* h = lib.Handle;
        if (!VRLookUp(h, "KTR_OpenVR_Init", lib.Init, Status) ||
            !VRLookUp(h, "KTR_OpenVR_Unload", lib.Unload, Status) ||
            !VRLookUp(h, "KTR_OpenVR_CompositorSubmitEyes", lib.SubmitEyes, Status) ||
            !VRLookUp(h, "KTR_OpenVR_CompositorSubmitEye_Left", lib.SubmitEyeLeft, Status) ||
            !VRLookUp(h, "KTR_OpenVR_CompositorSubmitEye_Right", lib.SubmitEyeRight, Status) ||
            !VRLookUp(h, "KTR_OpenVR_ProcessMessages", lib.ProcessMessages, Status) ||
            !VRLookUp(h, "KTR_OpenVR_ProcessMessage", lib.ProcessMessage, Status) ||
            !VRLookUp(h, "KTR_OpenVR_UpdateWantedSize", lib.UpdateWantedSize, Status) ||
            !VRLookUp(h, "KTR_OpenVR_GetEyeProjectionMatrixes", lib.GetEyeProjectionMatrixes, Status) ||
            !VRLookUp(h, "KTR_OpenVR_GetEyeViewMatrixes", lib.GetEyeViewMatrixes, Status) ||
            !VRLookUp(h, "KTR_OpenVR_ResetEyeMatrixes", lib.ResetEyeMatrixes, Status))
            return false;
        // Set last, so that a partly filled set of entry points never counts as loaded.
        lib.Loaded = true;
        Status = QStringLiteral("OK");
        return true;
    } catch (const std::exception& E) {
        Status = QString::fromUtf8(E.what());
        GlobalLog(QStringLiteral("KTR_OpenVR_Dll_Load exception: ") + Status);
        return false;
    }
}

// Calls the library's own shutdown, closes it and marks it as not loaded. Does no more than reset
// the state when nothing is open, so callers need not check first.
void KTR_OpenVR_Dll_Unload() {
    auto& lib = VRLib();
    std::lock_guard<std::recursive_mutex> lock(lib.Lock);
    try {
        if (lib.Handle) {
            // Must run before dlclose, because the function's code lives in the library. It is
            // null when an earlier load stopped before finding it.
            if (lib.Unload)
                lib.Unload();
            lib.Init = nullptr;
            lib.Unload = nullptr;
            dlclose(lib.Handle);
        }
    } catch (const std::exception& E) {
        GlobalLog(QStringLiteral("KTR_OpenVR_Dll_Unload exception: ") + QString::fromUtf8(E.what()));
    }
    // Outside the try block, so the state is reset after an exception too. The other entry points
    // keep their old addresses; Loaded being false is what keeps callers away from them.
    lib.Loaded = false;
    lib.Handle = nullptr;
}

QString KTR_OpenVR_EventName(uint32_t EventType, bool& Quit) {
    // Only these three types end the connection. For example, 701 has a name below but leaves Quit
    // false, while an unlisted type such as 999 gives an empty name and Quit false.
    Quit = EventType == 700 || EventType == 703 || EventType == 704;
    switch (EventType) {
    case 103: return QStringLiteral("VREvent_TrackedDeviceUserInteractionStarted");
    case 104: return QStringLiteral("VREvent_TrackedDeviceUserInteractionEnded");
    case 105: return QStringLiteral("VREvent_IpdChanged");
    case 106: return QStringLiteral("VREvent_EnterStandbyMode");
    case 107: return QStringLiteral("VREvent_LeaveStandbyMode");
    case 404: return QStringLiteral("VREvent_SceneApplicationChanged");
    case 700: return QStringLiteral("VREvent_Quit");
    case 701: return QStringLiteral("VREvent_ProcessQuit");
    case 702: return QStringLiteral("VREvent_QuitAborted_UserPrompt");
    case 703: return QStringLiteral("VREvent_QuitAcknowledged");
    case 704: return QStringLiteral("VREvent_DriverRequestedQuit");
    case 1306: return QStringLiteral("VREvent_ProcessConnected");
    case 1307: return QStringLiteral("VREvent_ProcessDisconnected");
    default: return QString();
    }
}

// A null Clock selects the program's clock. A clock passed in is not deleted here, so it must
// outlive the manager.
TKTR_OpenVR_Manager::TKTR_OpenVR_Manager(TZRLClock* Clock)
    : FClock(Clock ? Clock : &ZRLProgramClock()), FLastHintStr(QStringLiteral("Created")) {}

// The library is shared, so destroying one manager unloads it for the others as well; their Active
// then answers false.
TKTR_OpenVR_Manager::~TKTR_OpenVR_Manager() {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    KTR_OpenVR_Dll_Unload();
    FKTR_OpenVR_InitError = nullptr;
}

int64_t TKTR_OpenVR_Manager::NowUS() { return FClock->NowMicroseconds(); }

// Takes no lock itself: Init_VR, its caller, already holds FAccessCS, which guards FLastHintStr.
void TKTR_OpenVR_Manager::Hint(const QString& Text) {
    FLastHintStr = Text;
    RendererLog(Text, false, VRManagerLogSource);
}

QString TKTR_OpenVR_Manager::LastHintStr() {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    return FLastHintStr;
}

// Active means loaded, with an error pointer from Init, and the value behind it 0. The value is
// read anew on each call, so a change made by the library shows at once.
bool TKTR_OpenVR_Manager::Active() {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    const bool loaded = KTR_OpenVR_Dll_Loaded();
    const bool active = loaded && FKTR_OpenVR_InitError && *FKTR_OpenVR_InitError == 0;
    // Without the library the pointer is stale and is dropped. While the library is loaded it is
    // kept even for a non-zero value, so that KTR_OpenVR_InitError can still report it.
    if (!active && !loaded)
        FKTR_OpenVR_InitError = nullptr;
    return active;
}

uint32_t TKTR_OpenVR_Manager::KTR_OpenVR_InitError() {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    if (KTR_OpenVR_Dll_Loaded() && FKTR_OpenVR_InitError)
        return *FKTR_OpenVR_InitError;
    return 1;
}

bool TKTR_OpenVR_Manager::OpenVRQuited() {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    return FOpenVRQuited;
}

void TKTR_OpenVR_Manager::SetOpenVRQuited(bool Value) {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    FOpenVRQuited = Value;
}

// Starts the connection, or answers true at once when it is already active. A load failure leaves
// its reason in the last hint; a failed start unloads the library again, so the next call begins
// from loading.
bool TKTR_OpenVR_Manager::Init_VR() {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    if (Active())
        return true;
    QString status;
    if (!KTR_OpenVR_Dll_Load(status)) {
        Hint(QStringLiteral("KTR OpenVR Manager: Loading KTR_OpenVR_DLL error: ") + status);
        return false;
    }
    Hint(QStringLiteral("KTR OpenVR Manager loaded."));
    FKTR_OpenVR_InitError = nullptr;
    KTR_OpenVR_D3D9FullscreenDeviceIndex = -2;
    // Init receives the address of the pointer, not of a number: the library stores there where
    // its error value lives. It also gets the addresses of the wanted eye size fields.
    const bool started = VRLib().Init(&FKTR_OpenVR_InitError, &KTR_OpenVR_WantedWidth, &KTR_OpenVR_WantedHeight) != 0;
    if (started) {
        Hint(QStringLiteral("KTR OpenVR Manager: Initialing OpenVR OK (") + QString::number(KTR_OpenVR_InitError()) +
             QStringLiteral(")"));
        // Lets the first frame fetch fresh view matrices.
        FUpdateEyeViewMatrixes_CalledForThisFrame = false;
        UpdateEyeProjectionMatrixes(0.1f, 100.0f);
        return true;
    }
    // The error value has to be read before the unload; afterwards KTR_OpenVR_InitError would
    // answer 1 whatever the cause.
    Hint(QStringLiteral("KTR OpenVR Manager: Initialing OpenVR FAILED (") + QString::number(KTR_OpenVR_InitError()) +
         QStringLiteral(")"));
    KTR_OpenVR_Dll_Unload();
    FKTR_OpenVR_InitError = nullptr;
    return false;
}

// Ends the connection and always answers true, also when nothing was loaded. SetQuited false
// leaves the quit flag as it was; it does not clear it.
bool TKTR_OpenVR_Manager::Release_VR(bool SetQuited) {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    KTR_OpenVR_Dll_Unload();
    FKTR_OpenVR_InitError = nullptr;
    if (SetQuited)
        FOpenVRQuited = true;
    return true;
}

bool TKTR_OpenVR_Manager::ProcessMessages() {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    // Active has just seen the value 0, so a 1 found here was set during the library's
    // ProcessMessages call, and the library is then unloaded. The return value is false either
    // way; callers see the release through Active.
    if (Active() && VRLib().ProcessMessages() != 0 && FKTR_OpenVR_InitError && *FKTR_OpenVR_InitError == 1) {
        KTR_OpenVR_Dll_Unload();
        FKTR_OpenVR_InitError = nullptr;
    }
    return false;
}

// Fetches one event. False means that there was none or that VR is not active, which lets a caller
// loop until false.
bool TKTR_OpenVR_Manager::ProcessMessage(uint32_t& EventType) {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    if (!Active())
        return false;
    return VRLib().ProcessMessage(&EventType) != 0;
}

bool TKTR_OpenVR_Manager::UpdateWantedSize(uint32_t CompareToWidth, uint32_t CompareToHeight) {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    if (!Active())
        return false;
    uint32_t w = 0, h = 0;
    if (VRLib().UpdateWantedSize(&w, &h) == 0)
        return false;
    // True when the library's size changed or when the caller's size differs from the stored one.
    // With 2000 x 2000 stored and reported again, a caller still at 1024 x 768 gets true on each
    // call until it passes 2000 x 2000.
    if (w != KTR_OpenVR_WantedWidth || h != KTR_OpenVR_WantedHeight || KTR_OpenVR_WantedWidth != CompareToWidth ||
        KTR_OpenVR_WantedHeight != CompareToHeight) {
        KTR_OpenVR_WantedWidth = w;
        KTR_OpenVR_WantedHeight = h;
        return true;
    }
    return false;
}

bool TKTR_OpenVR_Manager::UpdateEyeProjectionMatrixes(float NearPlane, float FarPlane) {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    if (!Active())
        return false;
    return VRLib().GetEyeProjectionMatrixes(KTR_OpenVR_ProjectionMatrix_LeftEye.data(),
                                            KTR_OpenVR_ProjectionMatrix_RightEye.data(), NearPlane, FarPlane) != 0;
}

// Works in two steps per frame. A call with the reset flag only re-arms the fetch, notes the time
// and answers false; the next call without it fetches the matrices, and further calls answer true
// without asking the library until the next reset.
bool TKTR_OpenVR_Manager::UpdateEyeViewMatrixes(bool Reset_UpdateEyeViewMatrixes_CalledForThisFrame,
                                                const float* fPredictedSecondsToPhotonsFromNow) {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    if (!Active())
        return false;
    if (Reset_UpdateEyeViewMatrixes_CalledForThisFrame) {
        FUpdateEyeViewMatrixes_CalledForThisFrame = false;
        FMikroSeconds_UpdateEyeMatrixes_Reset = NowUS();
        return false;
    }
    if (FUpdateEyeViewMatrixes_CalledForThisFrame)
        return true;
    // Set before the library is asked, so it is asked at most once between two resets, whatever it
    // answers.
    FUpdateEyeViewMatrixes_CalledForThisFrame = true;
    FMikroSeconds_UpdateEyeMatrixes = NowUS();
    return VRLib().GetEyeViewMatrixes(KTR_OpenVR_ViewMatrix_LeftEye.data(), KTR_OpenVR_ViewMatrix_RightEye.data(),
                                      fPredictedSecondsToPhotonsFromNow ? *fPredictedSecondsToPhotonsFromNow
                                                                        : 0.0f) != 0;
}

bool TKTR_OpenVR_Manager::ResetEyeViewMatrixes() {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    // Needs only a loaded library, not an active connection, as do the submit calls below.
    return KTR_OpenVR_Dll_Loaded() && VRLib().ResetEyeMatrixes() != 0;
}

// Hands both eye textures over and measures how old the view matrices were by then. Gives 1 when
// no library is loaded, else the library's own result.
uint32_t TKTR_OpenVR_Manager::SubmitEyes(uint32_t pLeftEyeTexture, uint32_t pRightEyeTexture) {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    if (!KTR_OpenVR_Dll_Loaded())
        return 1;
    const uint32_t result = VRLib().SubmitEyes(pLeftEyeTexture, pRightEyeTexture);
    FMikroSeconds_Submit = NowUS();
    // The difference is taken in 64-bit integers before the conversion, since a float could not
    // hold large clock values exactly. For example, 11000 microseconds become 0.011 seconds.
    FSeconds_FromUpdateEyeMatrixes_ToSubmit =
        static_cast<float>(FMikroSeconds_Submit - FMikroSeconds_UpdateEyeMatrixes) / 1000000.0f;
    return result;
}

uint32_t TKTR_OpenVR_Manager::SubmitEye(uint32_t pEyeTexture, bool IsLeftEye) {
    std::lock_guard<std::recursive_mutex> lock(FAccessCS);
    if (!KTR_OpenVR_Dll_Loaded())
        return 1;
    return IsLeftEye ? VRLib().SubmitEyeLeft(pEyeTexture) : VRLib().SubmitEyeRight(pEyeTexture);
}

// ---- The renderer's side -------------------------------------------------------

TKTR_OpenVR_Manager* TZRL_D3D_Renderer::OpenVR_Manager() const {
    // Gives nullptr when the renderer holds no component or one of another type, so callers must
    // check.
    return dynamic_cast<TKTR_OpenVR_Manager*>(FKTR_OpenVR_Manager.get());
}

// Drains the pending events, then either checks the wanted size or, after a quit event, releases
// VR and stops playback.
void TZRL_D3D_Renderer::OpenVR_PollEvents() {
    TKTR_OpenVR_Manager* vr = OpenVR_Manager();
    if (!vr || !vr->Active())
        return;
    bool quit = false;
    uint32_t eventType = 0;
    // Bounded: a library that keeps answering cannot hold the main thread.
    for (int i = 0; i < 1000 && vr->Active() && vr->ProcessMessage(eventType); ++i) {
        bool isQuit = false;
        const QString name = KTR_OpenVR_EventName(eventType, isQuit);
        // Once set it stays set, while the loop goes on to log the events queued behind the quit.
        quit = quit || isQuit;
        RendererLogMessage(QStringLiteral("KTR OpenVR event: ") +
                           (name.isEmpty() ? QStringLiteral("VREvent[") + QString::number(eventType) +
                                                 QStringLiteral("]")
                                           : name));
    }
    if (!quit) {
        // Compares with the size the renderer uses now, so the request repeats on later polls
        // until the viewport has taken the new size.
        if (vr->UpdateWantedSize(static_cast<uint32_t>(FVirtualHead_Width.load()),
                                 static_cast<uint32_t>(FVirtualHead_Height.load()))) {
            RendererLogMessage(QStringLiteral("KTR OpenVR wanted size changed to[") +
                               QString::number(vr->KTR_OpenVR_WantedWidth) + QStringLiteral(" x ") +
                               QString::number(vr->KTR_OpenVR_WantedHeight) + QStringLiteral("]"));
            SetNeedsAdjustGlobalViewPort(true);
        }
        return;
    }
    if (!EnterCriticalSection_Rendering(-1))
        return;
    TZRL_RenderingLockGuard guard(*this);
    RendererLogMessage(QStringLiteral("KTR OpenVR: Releasing VR..."));
    // Done under the rendering lock because the frame loop submits to the library under it. The
    // argument true records that the runtime quit.
    vr->Release_VR(true);
    SetNeedsAdjustGlobalViewPort(true);
    RendererLogMessage(QStringLiteral("KTR OpenVR: Releasing VR -> Playback STOP..."));
    // The hook is optional and runs with the rendering lock still held.
    if (StopPlaybackHook)
        StopPlaybackHook();
    RendererLogMessage(QStringLiteral("KTR OpenVR: Releasing VR...OK"));
}

// Switches to another library path. An unchanged path returns early, so it neither ends a running
// connection nor clears the quit flag.
void TZRL_D3D_Renderer::ChangeOpenVR_LibraryPath(const QString& FullPath) {
    if (FullPath == KTR_OpenVR_LibraryPath())
        return;
    TKTR_OpenVR_Manager* vr = OpenVR_Manager();
    if (vr && vr->Active()) {
        // The frame loop submits to the library under the rendering lock.
        if (!EnterCriticalSection_Rendering(-1))
            return;
        TZRL_RenderingLockGuard guard(*this);
        // Releasing through the manager also drops its error pointer, which points into the old
        // library; the path is changed only afterwards.
        vr->Release_VR(false);
        SetKTR_OpenVR_LibraryPath(FullPath);
    } else {
        SetKTR_OpenVR_LibraryPath(FullPath);
    }
    // A quit reported under the old path must not count against the new one.
    if (vr)
        vr->SetOpenVRQuited(false);
    SetNeedsAdjustGlobalViewPort(true);
}

} // namespace marlith
