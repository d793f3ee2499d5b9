// The scene manager's operations around the display that the main window,
// the output window and the remote commands use: the freeze screen,
// screenshots, picking an object with the mouse, the cameras of the active
// scene, the draw order of the object set-parameters commands and the text
// of relative device links.

#include "scene/Quovanta_Manager.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "scene/Quovanta_SetParametersCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace marlith {

namespace {

// These two values steer BeginGlobalFreezeScreenWith: 3 refuses the freeze outright, 0 allows it
// only while FGlobalFreezeScreenEnabled is set, and other values pass without asking that setting.
constexpr int32_t FreezeEnableAutoIfGlobal = 0;
constexpr int32_t FreezeEnableOff = 3;

constexpr uint32_t ScreenReadyTimeOutMS = 3000;

// Takes 64 bits so that the sum of an own address and a relative one can be tested without
// wrapping first.
bool IsDeviceAddress(int64_t Value) {
    return Value >= 0 && Value < TMediaQuovantaManager::DeviceCount;
}

// Every object set-parameters command of addresses 0..299 with a draw
// order other than 0.
void ForEachOrderedSetParametersCommand(TCommandListmanager& Commands,
                                        const std::function<void(TQuovantaObjectSetParametersCommand&)>& Action) {
    // The lists are walked by index while Action runs, so Action may change a command but must not
    // add or remove one. Because commands with draw order 0 are passed over here, they count
    // neither in MaxDrawOrderIn nor in the shift of AutoAdjustDrawOrderIn.
    for (int32_t address = 0; address < TMediaQuovantaManager::DeviceCount; ++address) {
        TCommandList* list = Commands.GetCommandList(TQuovantaObjectSetParametersCommand::Class(), address, false);
        if (!list)
            continue;
        for (int32_t i = 0; i < list->CommandCount(); ++i)
            if (auto* c = dynamic_cast<TQuovantaObjectSetParametersCommand*>(list->GetCommand(i));
                c && c->SetParametersStatus.DrawOrder != 0)
                Action(*c);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Relative device links

QString RelativeDeviceAddressToString(int32_t Own, int32_t Relative, int32_t Form) {
    // QuovantaNotConnected is a marker and not a distance, so it is sorted out before anything is
    // added to Own. For Own 5 and Relative -2 the forms 0 to 4 give "device[3] (relative: -2)",
    // "[3] (relative: -2)", "-2= device[3]", "= device[3]" and "[3]".
    if (Relative == QuovantaNotConnected)
        return QStringLiteral("No connection");
    QString text;
    // Stays 0 for "Self", which therefore passes the range test at the end whatever Own is.
    int64_t absolute = 0;
    if (Relative == 0) {
        text = QStringLiteral("Self");
    } else {
        // Widened before the addition, as two large 32-bit values could overflow.
        absolute = int64_t(Own) + Relative;
        const QString a = QString::number(absolute), r = QString::number(Relative);
        switch (Form) {
        case 0:
            text = QStringLiteral("device[") + a + QStringLiteral("] (relative: ") + r + QLatin1Char(')');
            break;
        case 1:
            text = QLatin1Char('[') + a + QStringLiteral("] (relative: ") + r + QLatin1Char(')');
            break;
        case 2:
            text = r + QStringLiteral("= device[") + a + QLatin1Char(']');
            break;
        case 3:
            text = QStringLiteral("= device[") + a + QLatin1Char(']');
            break;
        case 4:
            text = QLatin1Char('[') + a + QLatin1Char(']');
            break;
        default:
            break;
        }
    }
    // A link that leaves the address range keeps its text and gets a mark: Own 298 with Relative 5
    // in form 4 reads "[303] !".
    if (!IsDeviceAddress(absolute))
        text += QStringLiteral(" !");
    return text;
}

// ---------------------------------------------------------------------------
// Display modes and their menus

void TQuovantaManager::EnumerateD3DAdapter(bool ForFullscreenMode) {
    if (!FOutputForm)
        return;
    TZRL_D3D_Renderer& r = *FRenderer;
    Log(QStringLiteral("Getting Direct3D9 device properties..."));
    // Both states are read before the renderer is touched, since they decide below what is put
    // back and whether it has to start again.
    const bool enabled = Enabled();
    const bool fullscreen = FFullScreen.load();
    // A standard exception from the initialization ends in the log, so the lines that leave
    // enumeration mode and restore the fullscreen state still run.
    try {
        r.EnumerationMode = true;
        r.SetFullScreen(ForFullscreenMode);
        r.Renderer_Initialize();
    } catch (const std::exception& e) {
        Log(QStringLiteral("EnumerateD3DAdapter exception: ") + QString::fromUtf8(e.what()));
    }
    r.EnumerationMode = false;
    r.SetFullScreen(fullscreen);
    // Comes after the mode and the fullscreen state are restored, so the forced initialization
    // works with the normal settings. A disabled manager skips it.
    if (enabled)
        r.ForceReInitialize(QStringLiteral("Forced by adapter enumeration"));
    Log(QStringLiteral("Getting Direct3D9 device properties OK"));
}

// Lists only modes of the pixel format in use. Tag therefore carries the renderer's mode index and
// not the row: if modes 1 and 3 of four match, the entries are named MI_ScreenMode1 and
// MI_ScreenMode2 but have the tags 1 and 3. FullscreenResolutionMenuClick needs that index. Info
// may be null when only the entries are wanted.
std::vector<TQuovantaManager::TMenuEntry> TQuovantaManager::Build_FullscreenResolutionSubMenu(TMenuInfo* Info) const {
    const TZRL_D3D_Renderer& r = *FRenderer;
    const int32_t used = r.FUsed_FullscreenModeIndex.load();
    if (Info)
        Info->Caption =
            QStringLiteral("Fullscreen (") + r.GetFullscreenModesDescription(used, false, false, true, -1) + QLatin1Char(')');
    std::vector<TMenuEntry> entries;
    const D3DFORMAT format = r.FUsed_FullscreenMode_Format.load();
    for (int32_t i = 0; i < r.FullscreenModesCount(); ++i) {
        if (r.GetSupportedFullscreenModes(i).Format != format)
            continue;
        TMenuEntry e;
        e.Caption = r.GetFullscreenModesDescription(i, true, false, false, -1);
        e.Checked = i == used;
        e.Name = QStringLiteral("MI_ScreenMode") + QString::number(entries.size() + 1);
        e.Tag = i;
        entries.push_back(e);
    }
    return entries;
}

// A used rate of 0 stands for "unchanged"; the caption then shows the rate of the current display
// mode instead.
std::vector<TQuovantaManager::TMenuEntry> TQuovantaManager::Build_FullscreenRefreshratesSubMenu(TMenuInfo* Info) const {
    const TZRL_D3D_Renderer& r = *FRenderer;
    const uint32_t used = r.FUsed_FullscreenMode_RefreshRate.load();
    if (Info)
        Info->Caption = used > 0 ? QStringLiteral("Fullscreen refresh rate: ") + QString::number(used) + QStringLiteral("Hz")
                                 : QStringLiteral("Fullscreen refresh rate: unchanged (") +
                                       QString::number(r.FCurrentDisplayMode.RefreshRate) + QStringLiteral("Hz)");
    std::vector<TMenuEntry> entries;
    const QStringList& rates = r.FAvailableRefreshRatesList;
    // Runs backwards, so the "unchanged" entry at the front of the list ends up last in the menu.
    // The index is signed because the loop ends at -1.
    for (qsizetype i = rates.size() - 1; i >= 0; --i) {
        // "60Hz" gives 60; the first entry ("unchanged ...") gives 0.
        QString digits;
        for (const QChar c : rates[i]) {
            if (!c.isDigit())
                break;
            digits += c;
        }
        TMenuEntry e;
        e.Caption = rates[i];
        // An empty digit string converts to 0, the same value as an unset rate, so the "unchanged"
        // entry is the checked one while no rate is chosen.
        e.Tag = digits.toInt();
        e.Checked = uint32_t(e.Tag) == used;
        e.Name = QStringLiteral("MI_ScreenRefreshrate") + QString::number(entries.size() + 1);
        entries.push_back(e);
    }
    return entries;
}

// Makes one entry for each pair of type and quality and numbers them through in Tag. With a first
// type of maximum quality 1 and a second of 0, the tags are 0 and 1 for the first type and 2 for
// the second. AntiAliasingMenuClick finds the pair again by counting the same way, so the order
// and the skipping rule of both loops have to stay identical.
std::vector<TQuovantaManager::TMenuEntry> TQuovantaManager::Build_AntiAliasingModesSubMenu(TMenuInfo* Info) const {
    const TZRL_D3D_Renderer& r = *FRenderer;
    const uint32_t type = uint32_t(r.FUsed_MultisamplingType.load());
    const uint32_t quality = r.FUsed_MultisamplingQuality.load();
    const QString name = MultiSampleTypeToStr(type, false);
    if (Info) {
        if (quality > 0) {
            Info->Caption = QStringLiteral("Antialiasing: ") + name + QString::number(quality);
            Info->Hint = QStringLiteral("Antialiasing: ") + name + QLatin1Char('(') + QString::number(quality) + QLatin1Char(')');
        } else {
            Info->Caption = QStringLiteral("Antialiasing: ") + name;
            Info->Hint = type != 0 ? Info->Caption : QStringLiteral("Antialiasing: OFF");
        }
    }
    std::vector<TMenuEntry> entries;
    for (const auto& [t, maxQuality] : r.FSupportedMultiSamplingTypes) {
        // Values with the top bit set read as negative and are skipped. Without this, a maximum of
        // 0xFFFFFFFF would keep the loop below running for ever, as an unsigned q can't exceed it.
        if (int64_t(int32_t(maxQuality)) < 0)
            continue;
        const QString typeName = MultiSampleTypeToStr(uint32_t(t), false);
        for (uint32_t q = 0; q <= maxQuality; ++q) {
            TMenuEntry e;
            e.Caption = q == 0 ? typeName : typeName + QLatin1Char('(') + QString::number(q) + QLatin1Char(')');
            // Taken before the entry is added, so the first tag is 0.
            e.Tag = int32_t(entries.size());
            e.Checked = uint32_t(t) == type && q == quality;
            entries.push_back(e);
        }
    }
    return entries;
}

// Tag is the mode index stored by Build_FullscreenResolutionSubMenu, not a row number.
void TQuovantaManager::FullscreenResolutionMenuClick(int32_t Tag) {
    FRenderer->Apply_FullscreenWidthHeight_FromIndex(Tag);
}

void TQuovantaManager::FullscreenRefreshrateMenuClick(int32_t Tag) {
    // Negative tags become 0, which means "unchanged"; cast directly, -1 would turn into
    // 4294967295.
    FRenderer->SetUsed_FullscreenMode_RefreshRate(uint32_t(std::max(Tag, 0)));
}

void TQuovantaManager::AntiAliasingMenuClick(int32_t Tag) {
    if (Tag < 0)
        return;
    TZRL_D3D_Renderer& r = *FRenderer;
    // Counts the pairs in the order the menu numbered them. A tag past the last pair runs out of
    // both loops and changes nothing.
    int32_t n = 0;
    for (const auto& [t, maxQuality] : r.FSupportedMultiSamplingTypes) {
        if (int64_t(int32_t(maxQuality)) < 0)
            continue;
        for (uint32_t q = 0; q <= maxQuality; ++q, ++n)
            if (n == Tag) {
                // Choosing the entry already in use calls neither setter.
                if (t != r.FUsed_MultisamplingType.load() || q != r.FUsed_MultisamplingQuality.load()) {
                    r.SetUsed_MultisamplingType(t);
                    r.SetUsed_MultisamplingQuality(q);
                }
                return;
            }
    }
}

// ---------------------------------------------------------------------------
// Freeze screen

bool TQuovantaManager::BeginGlobalFreezeScreenForLocatorMove() {
    // Depends on its own mouse-move setting and an enabled manager; FGlobalFreezeScreenEnabled is
    // not asked. The freeze is begun last, only after both conditions hold.
    return FGlobalFreezeScreenEnabledForMouseMove && FEnabled.load() && BeginGlobalFreeze();
}

bool TQuovantaManager::BeginGlobalFreezeScreenIfEnabled() {
    // The hook may be unset, so it is tested before the call. A true answer starts the freeze even
    // with the global setting off.
    const bool follows = ShowNetClientFollowsServer && ShowNetClientFollowsServer();
    if (!FGlobalFreezeScreenEnabled && !follows)
        return false;
    return BeginGlobalFreeze();
}

bool TQuovantaManager::BeginGlobalFreeze() {
    // The setting stays as it is: only this freeze takes the converted mode.
    TZRL_RendererFreezeScreenMode mode = FGlobalFreezeScreenMode;
    // A freeze that would last until it is ended by hand is replaced here: immediate while
    // playing, otherwise waiting until loaded.
    if (mode == frmFreezeUntilManualOFF)
        mode = FStatus.load() == msPlaying ? rfmImmediate : rfmWaitUntilLoaded;
    // Negative settings are raised to 0 before the cast, since -1 as an unsigned number of
    // milliseconds would be about 49 days.
    FRenderer->BeginFreezeScreen(uint32_t(std::max(FGlobalFreezeScreenTimeOutMS, 0)),
                                 uint32_t(std::max(FGlobalFreezeScreenFadeDurationMS, 0)), mode);
    return true;
}

// Returns false when no freeze was begun. Negative times mean "use the global setting": a time-out
// of -1 with a setting of 5000 gives 5000, and a setting that is itself negative ends as 0. Unlike
// BeginGlobalFreeze, Mode is passed on as it is, so a freeze until manual off is possible here.
bool TQuovantaManager::BeginGlobalFreezeScreenWith(TZRL_RendererFreezeScreenMode Mode, int32_t TimeOutMS,
                                                   int32_t FadeDurationMS, int32_t EnableMode) {
    if (EnableMode == FreezeEnableOff)
        return false;
    if (TimeOutMS < 0)
        TimeOutMS = FGlobalFreezeScreenTimeOutMS;
    if (FadeDurationMS < 0)
        FadeDurationMS = FGlobalFreezeScreenFadeDurationMS;
    if (EnableMode == FreezeEnableAutoIfGlobal && !FGlobalFreezeScreenEnabled)
        return false;
    FRenderer->BeginFreezeScreen(uint32_t(std::max(TimeOutMS, 0)), uint32_t(std::max(FadeDurationMS, 0)), Mode);
    return true;
}

void TQuovantaManager::BeginGlobalFreezeScreen(int32_t Mode, int32_t TimeOutMS, int32_t FadeDurationMS,
                                               int32_t EnableMode) {
    // A plain number may hold anything, so values outside 0 to frmFreezeUntilManualOFF fall back
    // to waiting until loaded. An enumerator above that bound would be treated as unknown too.
    const auto mode = Mode >= 0 && Mode <= frmFreezeUntilManualOFF ? TZRL_RendererFreezeScreenMode(Mode)
                                                                    : rfmWaitUntilLoaded;
    BeginGlobalFreezeScreenWith(mode, TimeOutMS, FadeDurationMS, EnableMode);
}

void TQuovantaManager::EndGlobalFreezeScreen() {
    // Fades with the global duration, even if the freeze was begun with another one.
    FRenderer->EndFreezeScreen(FGlobalFreezeScreenFadeDurationMS, rfmImmediate);
}

// ---------------------------------------------------------------------------
// Screenshots

QString TQuovantaManager::DefaultScreenShotFileName(const QString& Folder, const QString& ProjectFileName,
                                                    const QDateTime& Now) {
    // Only the last extension of the project file is cut: "Gala.final.xyz" contributes
    // "Gala.final". Without a project name that part and its space are left out.
    QString name = Folder + QStringLiteral("/Screenshot");
    if (!ProjectFileName.isEmpty())
        name += QLatin1Char(' ') + QFileInfo(ProjectFileName).completeBaseName();
    // Neither the date nor the time may bring a folder separator or a colon.
    name += QLatin1Char(' ') + Now.toString(QStringLiteral("yyyy-MM-dd HH_mm_ss")) + QStringLiteral(".bmp");
    return name;
}

// Each failure gives a null image, which MakeAScreenShot recognises with isNull.
QImage TQuovantaManager::CaptureOutput(bool ReleaseCacheSurfaces) {
    TZRL_D3D_Renderer& r = *FRenderer;
    if (!FOutputForm || !Enabled() || !r.Renderer_Initialized())
        return {};
    const QSize size = FOutputForm->size();
    if (size.isEmpty())
        return {};
    TZRL_D3D_Renderer::TZRL_CaptureImage image;
    // Each row is read as three bytes per pixel, so a shorter pitch is refused. A width of 101
    // needs 303 bytes; a pitch of 304 with padding is fine.
    if (!r.GetCurrentRenderTargetData(image, size, D3DFMT_R8G8B8, true, true, ReleaseCacheSurfaces) ||
        image.IsNil() || image.Pitch < image.Width * 3)
        return {};
    // The bytes of a 24-bit surface are blue, green, red.
    QImage picture(image.Data.data(), int(image.Width), int(image.Height), int(image.Pitch), QImage::Format_BGR888);
    // The QImage above only refers to the buffer of the local capture, which is gone on return;
    // the copy gives the caller its own pixels.
    return picture.copy();
}

bool TQuovantaManager::MakeAScreenShot(const QString& DestFileName, int32_t /*MaxSize*/, bool WaitForScreenReady) {
    if (ProgramStartingOrClosing() || !Enabled() || !FOutputForm)
        return false;
    TZRL_D3D_Renderer& r = *FRenderer;
    QImage picture;
    if (WaitForScreenReady) {
        // The event is switched on before the wait, and the picture is taken between the end of
        // the wait and RendererUpdated.
        r.SetWaitFor_UpdatedAndWaiting_Event(true);
        if (r.WaitForRendererUpdated(ScreenReadyTimeOutMS, false))
            picture = CaptureOutput(true);
        // This call and the next run after a time-out as well, so the wait setting does not stay
        // on when no picture was taken.
        r.RendererUpdated();
        r.SetWaitFor_UpdatedAndWaiting_Event(false);
    } else {
        picture = CaptureOutput(true);
    }
    // Tested before any name or folder is made, so a failed capture leaves nothing on the disk.
    if (picture.isNull())
        return false;
    QString name = DestFileName;
    if (name.isEmpty()) {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        TMediaProjekt* projekt = gmm ? gmm->MehrSpurProjekt() : nullptr;
        name = DefaultScreenShotFileName(Path_Screenshots(), projekt ? projekt->ProjektDateiName() : QString(),
                                         QDateTime::currentDateTime());
    }
    // JPEG is written straight from the picture: no file beside it is made
    // or deleted.
    const QString suffix = QFileInfo(name).suffix().toLower();
    const bool jpeg = suffix.startsWith(QStringLiteral("jpg")) || suffix == QStringLiteral("jpeg");
    // Names with another suffix or none are turned into BMP names: "a.b.png" and "a.b" become
    // "a.b.bmp" and "a.bmp".
    if (!jpeg && suffix != QStringLiteral("bmp"))
        name = QFileInfo(name).path() + QLatin1Char('/') + QFileInfo(name).completeBaseName() + QStringLiteral(".bmp");
    // The writer does not create missing folders itself.
    QDir().mkpath(QFileInfo(name).absolutePath());
    // The format is named explicitly, because a suffix that merely starts with "jpg" would not
    // tell the writer which one to use.
    QImageWriter writer(name, jpeg ? QByteArrayLiteral("jpeg") : QByteArrayLiteral("bmp"));
    if (jpeg)
        writer.setQuality(95);
    if (!writer.write(picture)) {
        Log(QStringLiteral("Screenshot not saved: ") + name + QStringLiteral(" (") + writer.errorString() +
            QLatin1Char(')'));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Picking

int32_t TQuovantaManager::PickSearchIn(const std::vector<TQuovanta_ObjectDevice*>& DrawList, const QSize& ClientSize,
                                       const QPoint& MausPos, int32_t ActualDeviceAddress) {
    // Finds the object whose center is nearest to the mouse, or the next nearest after
    // ActualDeviceAddress, so that repeated clicks step through the objects. Returns -1 when there
    // is nothing to pick.
    const int32_t halfW = ClientSize.width() / 2, halfH = ClientSize.height() / 2;
    // Sides of 0 or 1 pixel halve to 0 and would be divided by below.
    if (halfW <= 0 || halfH <= 0)
        return -1;
    // Pixels become coordinates from -1 to 1 with y pointing up, to compare with Center. In a
    // client area of 800 x 600 the mouse at (600, 150) gives x = 200 / 400 = 0.5 and y = -(-150 /
    // 300) = 0.5.
    const double x = double(MausPos.x() - halfW) / halfW;
    const double y = -(double(MausPos.y() - halfH) / halfH);
    // A copy: the frame's own list stays as it was drawn.
    std::vector<std::pair<double, TQuovanta_ObjectDevice*>> order;
    order.reserve(DrawList.size());
    for (TQuovanta_ObjectDevice* d : DrawList) {
        if (!d)
            continue;
        const D3DCOLORVALUE& c = d->Status.S.AmbientColor;
        // Only devices with all four components at 0 are left out; black with an alpha other than
        // 0 can still be picked.
        if (c.r == 0.0f && c.g == 0.0f && c.b == 0.0f && c.a == 0.0f)
            continue;
        const TD3DVector& center = d->Status.S.Center;
        // Distances are in these scaled units: at 800 x 600, 0.1 is 40 pixels across but 30 pixels
        // up or down.
        order.emplace_back(std::hypot(x - center.x, y - center.y), d);
    }
    if (order.empty())
        return -1;
    // Objects at the same distance keep their draw list order. That gives stepping a fixed
    // sequence when several share one center.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    if (!IsDeviceAddress(ActualDeviceAddress))
        return order.front().second->Address();
    const auto at = std::find_if(order.begin(), order.end(),
                                 [&](const auto& E) { return E.second->Address() == ActualDeviceAddress; });
    // Sorted as 7, 3, 12, the current address 7 leads to 3, 3 to 12, and 12 back to 7. A current
    // address that isn't among the candidates also starts at 7.
    if (at == order.end() || std::next(at) == order.end())
        return order.front().second->Address();
    return std::next(at)->second->Address();
}

int32_t TQuovantaManager::PickSearch(const QPoint& MausPos, int32_t ActualDeviceAddress) {
    if (!FOutputForm)
        return -1;
    // Held for the whole search, since both the list and the status of its devices are read. It is
    // the lock HoldFrameUpdates takes, but here the wait has no limit.
    std::lock_guard frame(FDrawDeviceListAccess);
    return PickSearchIn(FDrawList_ObjectDevices, FOutputForm->size(), MausPos, ActualDeviceAddress);
}

// After true the caller holds the lock and must release it with LetFrameUpdatesGo on the same
// thread; after false it must not.
bool TQuovantaManager::HoldFrameUpdates(std::chrono::milliseconds Timeout) {
    return FDrawDeviceListAccess.try_lock_for(Timeout);
}

void TQuovantaManager::LetFrameUpdatesGo() {
    FDrawDeviceListAccess.unlock();
}

// WindowBounds has to be in the same coordinates as the geometry of the output form.
bool TQuovantaManager::IsWindowOverScreen(const QRect& WindowBounds) const {
    return FOutputForm && Enabled() && WindowBounds.intersects(FOutputForm->geometry());
}

void TQuovantaManager::Toggle_WindowedMultihead() {
    TZRL_D3D_Renderer& r = *FRenderer;
    // A preset that serves the show network keeps its heads.
    if (TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = RendererPresetManager(&r))
        if (const auto* preset = presets->CurrentPreset_Rendered(); preset && preset->KTRLANServerMode())
            return;
    r.SetWindowedMultihead(!r.FWindowedMultihead.load());
}

// ---------------------------------------------------------------------------
// Cameras

void TQuovantaManager::ChangeCameras(const QString& What, const std::function<void()>& Change) {
    // The hold lasts until the function returns, so Change runs entirely under it. If it can't be
    // had in time, Change is skipped and only logged; callers are not told and carry on with their
    // remaining steps.
    const TFrameUpdatesHold hold(*this, std::chrono::milliseconds(2000));
    if (!hold.Held()) {
        Log(What + QStringLiteral(": the frame did not let the cameras go within 2 s"));
        return;
    }
    Change();
}

// Invalidate_EditorTracks is called after ChangeCameras has returned, so the hook runs without
// this method's hold, and also when the change was skipped.
void TQuovantaManager::ActiveCameraToFreeCameraMode() {
    if (!Enabled() || !FQuovanta_ActiveSceneDevice)
        return;
    ChangeCameras(QStringLiteral("Camera to free mode"),
                  [this] { FQuovanta_ActiveSceneDevice->SetFreeCameraMode(true); });
    Invalidate_EditorTracks();
}

void TQuovantaManager::ActiveCameraToInitialPosition() {
    if (!Enabled() || !FQuovanta_ActiveSceneDevice)
        return;
    ChangeCameras(QStringLiteral("Camera to initial position"), [this] {
        FQuovanta_ActiveSceneDevice->CameraToInitialPosition();
        FQuovanta_ActiveSceneDevice->SetFreeCameraMode(true);
        FRenderer->Reset_AllInputControllers();
    });
    Invalidate_EditorTracks();
}

void TQuovantaManager::ActiveCameraToShowPosition() {
    if (!Enabled())
        return;
    // The scene is read once and that pointer is captured, so the test and the change concern the
    // same device. If its camera is not in free mode, only the editor tracks are invalidated.
    if (TQuovanta_SceneDevice* scene = FQuovanta_ActiveSceneDevice; scene && scene->FreeCameraMode()) {
        // Switching user control off does not touch the camera mode, so it can't undo the change
        // that follows.
        SetUserCameraControlActive(false);
        ChangeCameras(QStringLiteral("Camera to show position"), [this, scene] {
            scene->SetFreeCameraMode(false);
            scene->Status.S.StatusChanged_SceneDevice = true;
            FRenderer->Reset_AllInputControllers();
        });
    }
    Invalidate_EditorTracks();
}

void TQuovantaManager::Cameras_EnableAll() {
    if (!Enabled())
        return;
    SetUserCameraControlActive(false);
    ChangeCameras(QStringLiteral("Enable all cameras"), [this] {
        for (auto& scene : FQuovanta_SceneDevice)
            scene->SetFreeCameraMode(false);
        TQuovanta_SceneDevice* active = FQuovanta_ActiveSceneDevice;
        // Cleared first so that the setter receives a pointer different from the stored one,
        // although the same scene is made active again.
        FQuovanta_ActiveSceneDevice = nullptr;
        SetQuovanta_ActiveSceneDevice(active);
    });
    Invalidate_EditorTracks();
}

bool TQuovantaManager::ActiveCameraHasInitialStatus() const {
    return FQuovanta_ActiveSceneDevice && FQuovanta_ActiveSceneDevice->CameraHasInitialStatus();
}

void TQuovantaManager::SetUserCameraControlActive(bool Value) {
    // Setting the same value again does nothing, so the tag below counts only real changes.
    if (Value == FUserCameraControlActive)
        return;
    FUserCameraControlActive = Value;
    // Switching on takes an active camera that still follows the show into free mode. Switching
    // off does not bring it back; ActiveCameraToShowPosition and Cameras_EnableAll do that
    // themselves.
    if (Value && FQuovanta_ActiveSceneDevice && !FQuovanta_ActiveSceneDevice->FreeCameraMode())
        ActiveCameraToFreeCameraMode();
    IncCameraModeChangedTag();
}

// The count is right only if each add is matched by exactly one remove. Both steps are atomic.
void TQuovantaManager::CamerasInFreeModeAddOrRemove(bool TRUE_Add) {
    if (TRUE_Add)
        FCamerasInFreeMode.fetch_add(1);
    else
        FCamerasInFreeMode.fetch_sub(1);
}

void TQuovantaManager::IncCameraModeChangedTag() {
    FCameraModeChangedTag.fetch_add(1);
}

void TQuovantaManager::Invalidate_EditorTracks() {
    if (InvalidateEditorTracksHook)
        InvalidateEditorTracksHook();
}

// ---------------------------------------------------------------------------
// Draw order

bool TQuovantaManager::MaxDrawOrderIn(TCommandListmanager& Commands, int32_t& MinWithinSelected,
                                      int32_t& MaxWithinUnSelected, int32_t& MaxTotal) {
    // The extremes are start values that the first command of each group replaces. MaxTotal starts
    // at 0 instead and so never gets below it.
    MinWithinSelected = std::numeric_limits<int32_t>::max();
    MaxWithinUnSelected = std::numeric_limits<int32_t>::min();
    MaxTotal = 0;
    bool selected = false, unselected = false;
    ForEachOrderedSetParametersCommand(Commands, [&](TQuovantaObjectSetParametersCommand& C) {
        const int32_t order = C.SetParametersStatus.DrawOrder;
        MaxTotal = std::max(MaxTotal, order);
        if (C.Selected()) {
            MinWithinSelected = std::min(MinWithinSelected, order);
            selected = true;
        } else {
            MaxWithinUnSelected = std::max(MaxWithinUnSelected, order);
            unselected = true;
        }
    });
    // The two limits mean something only if both groups occur; otherwise they are set to 0 so that
    // the extremes don't reach the caller, while MaxTotal stays valid. Selected orders 5 and 20
    // with unselected 12 and 30 give 5, 30 and 30.
    if (selected && unselected)
        return true;
    MinWithinSelected = 0;
    MaxWithinUnSelected = 0;
    return false;
}

void TQuovantaManager::AutoAdjustDrawOrderIn(TCommandListmanager& Commands) {
    // Runs before the orders are read, as both passes below walk these lists.
    Commands.UpdateLists(true, true);
    int32_t minSelected = 0, maxUnselected = 0, maxTotal = 0;
    if (!MaxDrawOrderIn(Commands, minSelected, maxUnselected, maxTotal))
        return;
    // Lifts the lowest selected order to 10 above the highest unselected one. With selected 5 and
    // 20 and an unselected maximum of 30, delta is 35 and the selected become 40 and 55, keeping
    // their distance. If the lowest selected is already 40 or more, delta is 0 or less and nothing
    // moves. 64 bits hold the difference of any two orders.
    const int64_t delta = int64_t(maxUnselected) - minSelected + 10;
    if (delta <= 0)
        return;
    // The sum is capped at the largest 32-bit value instead of wrapping to a negative order.
    ForEachOrderedSetParametersCommand(Commands, [&](TQuovantaObjectSetParametersCommand& C) {
        if (C.Selected())
            C.SetParametersStatus.DrawOrder = int32_t(
                std::min<int64_t>(C.SetParametersStatus.DrawOrder + delta, std::numeric_limits<int32_t>::max()));
    });
}

bool TQuovantaManager::MaxDrawOrderInProject(int32_t& MinWithinSelected, int32_t& MaxWithinUnSelected,
                                             int32_t& MaxTotal) {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    TCommandListmanager* clm = gmm ? gmm->CommandListManager() : nullptr;
    // Without a command list manager, or if it can't be entered, the outputs are set to 0. False
    // can also mean that one of the groups is missing; MaxTotal is then still the real maximum.
    if (!clm || !clm->Enter_CS_CommandListManager(false)) {
        MinWithinSelected = MaxWithinUnSelected = MaxTotal = 0;
        return false;
    }
    // Kept in a local so that the manager is left before returning. Leave must get the same
    // argument as Enter and is called only after a successful Enter.
    const bool result = MaxDrawOrderIn(*clm, MinWithinSelected, MaxWithinUnSelected, MaxTotal);
    clm->Leave_CS_CommandListManager(false);
    return result;
}

void TQuovantaManager::AutoAdjustDrawOrderOfSelectedCommands() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    TCommandListmanager* clm = gmm ? gmm->CommandListManager() : nullptr;
    // Enters with true, where the reading method above passes false; the matching Leave repeats
    // it. If entering fails, the draw orders stay as they are.
    if (!clm || !clm->Enter_CS_CommandListManager(true))
        return;
    AutoAdjustDrawOrderIn(*clm);
    clm->Leave_CS_CommandListManager(true);
}

} // namespace marlith
