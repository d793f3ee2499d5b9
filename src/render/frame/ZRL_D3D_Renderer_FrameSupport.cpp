// Smaller renderer methods the frame loop, the idle action and the drawers
// rely on: the presentation watchdog, the standard matrices of an effect,
// the texture-memory text, the option tables' capability marks, the input
// speed ramps and a plain event call.

#include "core/Globale_Definitionen_Texts.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/objects/ZRL_Bitmap_Class.h"

#include <Qt>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <sys/sysinfo.h>

namespace marlith {

namespace frame_support {

// A matrix of the program's layout has the bytes of the glm matrix working
// on column vectors, so the row-vector product A · B is glm's B * A.
glm::mat4 ToGlm(const TD3DMatrix& M) {
    glm::mat4 g;
    std::memcpy(&g[0][0], &M.m[0][0], sizeof(float) * 16);
    return g;
}
TD3DMatrix FromGlm(const glm::mat4& G) {
    TD3DMatrix m;
    std::memcpy(&m.m[0][0], &G[0][0], sizeof(float) * 16);
    return m;
}
// Swapping the factors keeps the program's reading order: Product(W, V) applies W to a row vector
// first and V second.
TD3DMatrix Product(const TD3DMatrix& A, const TD3DMatrix& B) { return FromGlm(ToGlm(B) * ToGlm(A)); }
// The layout change is a transposition, and the inverse of a transpose is the transpose of the
// inverse, so the factors need no swap here. The matrix must be invertible: glm divides by the
// determinant without testing it.
TD3DMatrix Inverse(const TD3DMatrix& A) { return FromGlm(glm::inverse(ToGlm(A))); }
TD3DMatrix Transposed(const TD3DMatrix& A) { return FromGlm(glm::transpose(ToGlm(A))); }

} // namespace frame_support

// Turns the GL limits into the capability bits that CheckAvailableParamStrings later compares with
// the option tables. Apart from the texture sizes and the anisotropic filters, the values are
// fixed.
void SetCapsFromGLLimits(TZRL_DeviceCaps& Caps, uint32_t MaxTextureWidth, uint32_t MaxTextureHeight,
                         float MaxAnisotropy) {
    Caps.MaxTextureWidth = MaxTextureWidth;
    Caps.MaxTextureHeight = MaxTextureHeight;
    // Picture files are measured against the device's limit before decoding.
    ZRL_Bitmap_SetLargestTexture(std::min(MaxTextureWidth, MaxTextureHeight));
    Caps.AlphaCmpCaps = Caps.ZCmpCaps = 0xFF;   // the eight comparisons
    Caps.SrcBlendCaps = Caps.DestBlendCaps = 0x7FF; // ZERO .. SRC_ALPHA_SATURATE
    // Point and linear minification, magnification and mip filters.
    Caps.TextureFilterCaps = 0x100 | 0x200 | 0x1000000 | 0x2000000 | 0x10000 | 0x20000;
    // A limit of 1.0 means plain isotropic sampling, so the two extra filter bits are added only
    // above it.
    if (MaxAnisotropy > 1.0f)
        Caps.TextureFilterCaps |= 0x400 | 0x4000000;
    Caps.TextureAddressCaps = 0x1 | 0x2 | 0x4 | 0x8 | 0x10; // wrap, mirror, clamp, border, mirror once
    Caps.TextureOpCaps = 0xFFFFFF; // all 24 operations
}

// Works in two stages: it first brings a minimized or inactive application back, then, once the
// application is active, checks the window's state and place. The result is true only when the
// second stage restored, moved or resized the window.
bool TZRL_D3D_Renderer::PresentationWatchdog(const QString& LogPrefix) {
    auto log = [&](const QString& Text) { RendererLogMessage(LogPrefix + Text); };
    // The local shared pointer keeps the window alive to the end of this pass, even if
    // FRenderWindow is replaced meanwhile.
    const std::shared_ptr<TZRL_RenderWindow> window = FRenderWindow;
    if (!Renderer_Initialized() || FRenderer_Initializing || !window || !window->IsForm())
        return false;
    // The operator holding a modifier or Escape is moving away from the
    // output: leave it alone.
    if (GetAsyncKeyStateIfActiveHook)
        for (int key : {int(Qt::Key_Shift), int(Qt::Key_Control), int(Qt::Key_Alt), int(Qt::Key_Escape)})
            if (GetAsyncKeyStateIfActiveHook(key))
                return false;
    // Without its hook the application counts as active, and below as not minimized, so a program
    // that installs no hooks gets no activation attempts.
    auto active = [&] { return ApplicationActiveHook ? ApplicationActiveHook() : true; };
    auto minimized = [&] { return ApplicationMinimizedHook && ApplicationMinimizedHook(); };
    const bool fullscreen = FRenderFullscreen;
    if (!fullscreen) {
        if (!active() && minimized() && ForegroundWindowOfMainThreadHook && ForegroundWindowOfMainThreadHook()) {
            log(QStringLiteral("Presentation watchdog: Restoring/activating iconic application..."));
            if (RestoreApplicationHook)
                RestoreApplicationHook();
            window->BringToForeground();
        }
    } else if (ShowLockedOrNetworkClientHook && ShowLockedOrNetworkClientHook()) {
        if (minimized()) {
            log(QStringLiteral("Presentation watchdog: Restoring application..."));
            if (RestoreApplicationHook)
                RestoreApplicationHook();
        }
        // An open modal dialog blocks the activation, because bringing the output to the front
        // could cover the dialog the operator has to answer.
        const bool modal = ModalDialogShowingHook && ModalDialogShowingHook();
        if (!modal && !active() && window->Visible()) {
            if (window->Minimized() || !window->NormalState()) {
                log(QStringLiteral("Presentation watchdog: Restoring iconized Screen..."));
                window->NotifyApplicationActivated();
                window->RestoreNormal();
            }
            log(QStringLiteral("Presentation watchdog: Activating application (Bringing Screen to front)..."));
            window->BringToForeground();
        }
    }

    bool moved = false;
    // The active state is asked again since the steps above may have changed it. Leaving here
    // keeps FNeedsCheck_ScreenWindowPositioning set, so a due check waits until the application is
    // active and its window visible.
    if (!active() || !window->Visible() || !(FNeedsCheck_ScreenWindowPositioning || window->Minimized()))
        return false;
    if (fullscreen) {
        if (window->Minimized() || !window->NormalState()) {
            log(QStringLiteral("Restoring iconized Screen..."));
            window->RestoreNormal();
            moved = true;
        }
        const int32_t index = FUsed_AdapterIndex;
        // An index outside the adapter list gives no monitor to compare with, so the window keeps
        // its place.
        if (index >= 0 && size_t(index) < FSupportedAdapters.size()) {
            const QRect monitor = FSupportedAdapters[size_t(index)].MonitorBounds;
            const QRect bounds = window->Bounds();
            // The window's centre decides which monitor it is on. With a monitor of 1920x1080 at
            // (0, 0), a window of 800x600 at (1800, 100) has its centre near x = 2199 and is
            // moved; a centred window of the wrong size takes the next branch.
            if (monitor.isValid() && !monitor.contains(bounds.center())) {
                log(QStringLiteral("Moving Screen window to correct fullscreen-monitor..."));
                window->SetBounds(monitor);
                moved = true;
            } else if (monitor.isValid() && bounds != monitor) {
                log(QStringLiteral("Adjusting Screen window size to fullscreen-monitor..."));
                window->SetBounds(monitor);
                moved = true;
            }
        }
    }
    if (moved && HideMouseCursorHook)
        HideMouseCursorHook();
    if (FNeedsCheck_ScreenWindowPositioning) {
        // Not inside a frame: the rendering lock, waited for within a bound;
        // without it the check stays due for the next pass.
        if (!Renderer_Rendering_Mutex || !Renderer_Rendering_Mutex->Enter(FWatchdogLockWaitMS)) {
            log(QStringLiteral("NeedsCheck_ScreenWindowPositioning: rendering lock not available, checking later"));
            return moved;
        }
        // The lock is held from here to Leave below. A return added in between would have to
        // release it first.
        window->NotifyApplicationActivated();
        FPresentResult = 0;
        const auto device = RenderDevice();
        // A renderer without a device is recorded as a lost device, so FCheckDeviceStateResult
        // holds a fresh value either way.
        const HRESULT state = device ? device->ResetStatus() : D3DERR_DEVICELOST;
        log(QStringLiteral("NeedsCheck_ScreenWindowPositioning.CheckDeviceState = ") + DXErrorToStr(state));
        FCheckDeviceStateResult = state;
        Renderer_Rendering_Mutex->Leave();
    }
    FNeedsCheck_ScreenWindowPositioning = false;
    return moved;
}

// Hands ten matrices to the effect, built from Used_Status when given and from the renderer's
// device matrices otherwise. Each setter overwrites the result, so the caller gets that of
// CommitChanges or, without a commit, of the last matrix; E_FAIL means there was no effect to set.
HRESULT TZRL_D3D_Renderer::CheckEffectTransformations(TZRL_ShaderRendering_EffectTechnique* UsedEffect,
                                                       bool DoCommitChanges,
                                                       const TQuovanta_CompleteObjectDeviceStatus* Used_Status,
                                                       bool UseAdditionalSet) {
    using namespace frame_support;
    HRESULT result = E_FAIL;
    if (!UsedEffect || !UsedEffect->GetEffect(false))
        return result;
    TZRL_ShaderRendering_Effect& fx = *UsedEffect->BaseEffect();
    const TD3DMatrix& W = Used_Status ? Used_Status->Actual_WorldMatrix : FDeviceWorldMatrix;
    const TD3DMatrix& V = Used_Status ? Used_Status->Actual_ViewMatrix : FDeviceViewMatrix;
    const TD3DMatrix& P = Used_Status ? Used_Status->Actual_ProjectionMatrix : FDeviceProjectionMatrix;
    // World comes first, then view, then projection, as row vectors are multiplied from the left.
    const TD3DMatrix WV = Product(W, V), WVP = Product(WV, P);
    const char* suffix = UseAdditionalSet ? "_Additional" : "";
    // The suffix selects the second parameter set: "matView" becomes "matView_Additional". A
    // parameter the effect does not declare yields handle 0, and the setter is still called with
    // it.
    auto handle = [&](const char* Name) {
        const TZRL_ShaderParameter* p = fx.StandardParameter((std::string(Name) + suffix).c_str());
        return p ? EffectHandleOf(*p) : TZRL_EffectHandle(0);
    };
    auto setT = [&](const char* Name, const TD3DMatrix& M) {
        result = fx.SetMatrixTranspose(handle(Name), &M.m[0][0]);
    };
    // The effect stays locked over all matrices and the commit, so that another user of this lock
    // does not meet a half-updated set. There must be no return before Unlock.
    fx.Lock();
    setT("matWorld", W);
    // Kept as W itself: effect files rely on this parameter as it is.
    result = fx.SetMatrix(handle("matWorldIT"), &W.m[0][0]);
    setT("matView", V);
    // The transposed inverse is the form that carries normals: it keeps them perpendicular to
    // their surface under uneven scaling.
    setT("matViewIT", Transposed(Inverse(V)));
    setT("matWorldView", WV);
    setT("matWorldViewIT", Transposed(Inverse(WV)));
    setT("matProjection", P);
    setT("matProjectionIT", Transposed(Inverse(P)));
    setT("matWorldViewProj", WVP);
    setT("matWorldViewProjIT", Transposed(Inverse(WVP)));
    if (DoCommitChanges)
        result = fx.CommitChanges();
    fx.Unlock();
    return result;
}

bool TZRL_D3D_Renderer::UpdateTexMemInfos() {
    const auto device = RenderDevice();
    struct sysinfo info {};
    // On failure both the number and the text are cleared, so that no values of an earlier call
    // stay on display.
    if (!Renderer_Initialized() || !device || sysinfo(&info) != 0) {
        AvailableTextureMemory = 0;
        TexMemInfoDescr.clear();
        return false;
    }
    const uint64_t vram = device->AvailableVideoMemory();
    // The 32-bit field saturates instead of wrapping: 8 GB of video memory is stored as
    // 4294967295, while the text below is made from the full value and shows 8192 MB.
    AvailableTextureMemory = static_cast<uint32_t>(std::min<uint64_t>(vram, UINT32_MAX));
    // sysinfo counts memory in blocks of mem_unit bytes; a unit of zero is taken as single bytes.
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    const int64_t mb = 1024 * 1024;
    TexMemInfoDescr = QStringLiteral("VRAM available: ") + IntToDottedStrPadded(int64_t(vram / mb), 4) +
                      QStringLiteral(" MB") + QStringLiteral("  RAM: ") +
                      IntToDottedStrPadded(int64_t(uint64_t(info.freeram) * unit / mb), 4) + QStringLiteral(" of ") +
                      IntToDottedStrPadded(int64_t(uint64_t(info.totalram) * unit / mb), 4) + QStringLiteral(" MB");
    return true;
}

namespace frame_support {

// A row is supported when it shares at least one bit with Caps, so a row whose CapsVal is 0 is
// marked unsupported. The mark replaces the first character of the description, which therefore
// has to be a spare one; an empty description stays empty.
template <size_t Count>
void MarkRows(std::array<TZRL_D3DParameter, Count>& Table, uint32_t Caps) {
    for (auto& row : Table) {
        row.Supported = (uint32_t(row.CapsVal) & Caps) != 0;
        if (!row.Descr.isEmpty())
            row.Descr[0] = row.Supported ? QLatin1Char(' ') : QLatin1Char('!');
    }
}

} // namespace frame_support

// Refreshes the marks of the option tables from the adapter in use; without an adapter description
// the tables keep their marks. It can run repeatedly, as each mark overwrites the last one.
void TZRL_D3D_Renderer::CheckAvailableParamStrings() {
    using namespace frame_support;
    if (!FUsed_Adapter_3DDevice_Description)
        return;
    const TZRL_DeviceCaps& caps = *FUsed_Adapter_3DDevice_Description;
    // Sizes are compared with the width limit alone. At a limit of 4096 the row for 4096 gets a
    // blank and the row for 8192 an exclamation mark.
    for (auto& row : TextureFieldSizeTable) {
        row.Supported = row.Param > 0 && uint32_t(row.Param) <= caps.MaxTextureWidth;
        if (!row.Descr.isEmpty())
            row.Descr[0] = row.Supported ? QLatin1Char(' ') : QLatin1Char('!');
    }
    MarkRows(AlphaFuncTable, caps.AlphaCmpCaps);
    MarkRows(DepthFuncTable, caps.ZCmpCaps);
    MarkRows(BlendFuncSourceTable, caps.SrcBlendCaps);
    MarkRows(BlendFuncDestTable, caps.DestBlendCaps);
    // The three filter tables share one capability word; the bits in each row's CapsVal tell them
    // apart.
    MarkRows(TexFilterMINTable, caps.TextureFilterCaps);
    MarkRows(TexFilterMAGTable, caps.TextureFilterCaps);
    MarkRows(TexFilterMIPTable, caps.TextureFilterCaps);
    MarkRows(TexAddressTable, caps.TextureAddressCaps);
    MarkRows(TexOpTable, caps.TextureOpCaps);
    for (auto& row : TexArgTable) {
        row.Supported = true;
        if (!row.Descr.isEmpty())
            row.Descr[0] = QLatin1Char(' ');
    }
}

void TZRL_D3D_Renderer::Init_InputController(TZRLInputController& Controller, float aVDestination, float aVMax,
                                             int32_t aAnpassungsDauerBeschleunigung,
                                             int32_t aAnpassungsDauerVerzoegerung, int32_t aZeitBisZurDeAktivierung) {
    // A changed target speed starts the ramp's elapsed time again; the current speed V is kept, so
    // the motion goes on from where it is.
    if (aVDestination != Controller.VDestination)
        Controller.BisherigeDauer_Aktion = 0;
    // The limit has to be positive and set before the next line, because std::clamp needs its
    // lower bound not to exceed the upper one.
    Controller.VMax = std::fabs(aVMax);
    Controller.VDestination = std::clamp(aVDestination, -Controller.VMax, Controller.VMax);
    Controller.AnpassungsDauerBeschleunigung = aAnpassungsDauerBeschleunigung <= 0 ? 1 : aAnpassungsDauerBeschleunigung;
    Controller.AnpassungsDauerVerzoegerung = aAnpassungsDauerVerzoegerung <= 0 ? 1 : aAnpassungsDauerVerzoegerung;
    Controller.ZeitBisZurDeAktivierung = aZeitBisZurDeAktivierung;
}

// Changes only the target and keeps limit, ramp times and switch-off time. After a reset VMax is 0
// and clamps every target to 0, so the longer overload has to run first.
void TZRL_D3D_Renderer::Init_InputController(TZRLInputController& Controller, float aVDestination) {
    if (aVDestination != Controller.VDestination)
        Controller.BisherigeDauer_Aktion = 0;
    Controller.VDestination = std::clamp(aVDestination, -Controller.VMax, Controller.VMax);
}

void TZRL_D3D_Renderer::Reset_AllInputControllers() {
    for (TZRLInputController* c :
         {&PositionX_Input, &PositionY_Input, &PositionZ_Input, &RotationX_Input, &RotationY_Input, &RotationZ_Input})
        *c = TZRLInputController{0, 0, 0, 0, 0, 0, 0};
}

// Advances the speed by TimeStep milliseconds and returns the distance covered. Each step closes a
// growing share of the remaining gap: from 0 to 10 with a ramp of 100 and steps of 25 the speeds
// are 2.5, 6.25, 9.0625 and 10.
float TZRL_D3D_Renderer::Update_InputController(TZRLInputController& C, int32_t TimeStep) {
    if (TimeStep == 0)
        return 0.0f;
    C.BisherigeDauer_Aktion += TimeStep;
    // Magnitudes decide between the two ramp times, so a reversal from 5 to -5 uses the
    // deceleration time. The lower bound of 1 covers controllers whose times are still zero after
    // a reset.
    const int32_t ramp = std::max<int32_t>(
        1, std::fabs(C.V) < std::fabs(C.VDestination) ? C.AnpassungsDauerBeschleunigung : C.AnpassungsDauerVerzoegerung);
    if (C.BisherigeDauer_Aktion < ramp)
        C.V = C.V + (C.VDestination - C.V) * float(C.BisherigeDauer_Aktion) / float(ramp);
    else
        C.V = C.VDestination;
    // When the time runs out the target becomes 0 and a new ramp begins with the next update; this
    // step still returns the distance at the present speed. A time of 0 or less at the start means
    // no automatic switch-off.
    if (C.ZeitBisZurDeAktivierung > 0) {
        C.ZeitBisZurDeAktivierung -= TimeStep;
        if (C.ZeitBisZurDeAktivierung <= 0) {
            C.VDestination = 0.0f;
            C.BisherigeDauer_Aktion = 0;
        }
    }
    return float(TimeStep) / 1000.0f * C.V;
}

// The event runs at once in the calling thread, under whatever locks the caller holds; an empty
// function is skipped.
void TZRL_D3D_Renderer::CallEvent_SyncronizedToRenderer(const std::function<void(void* Sender)>& aEvent,
                                                        void* aSender) {
    if (aEvent)
        aEvent(aSender);
}

} // namespace marlith
