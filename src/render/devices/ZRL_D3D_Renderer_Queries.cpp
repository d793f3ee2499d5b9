// Adapter, mode and device queries of the renderer.

#include "render/devices/ZRL_D3D_Renderer.h"

#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <exception>

namespace marlith {

void TZRL_D3D_Renderer::GetSupportedAdapters(int32_t Index, TZRL_DirectX_AdapterDescription& Result) const {
    if (Index >= 0 && Index < SupportedAdaptersCount())
        Result = FSupportedAdapters[static_cast<size_t>(Index)];
}

D3DDISPLAYMODE TZRL_D3D_Renderer::GetSupportedFullscreenModes(int32_t Index) const {
    if (!FUsed_Adapter || Index < 0 || Index >= static_cast<int32_t>(FUsed_Adapter->DisplayModes.size()))
        return {};
    return FUsed_Adapter->DisplayModes[static_cast<size_t>(Index)];
}

int32_t TZRL_D3D_Renderer::FullscreenModesCount() const {
    return FUsed_Adapter ? static_cast<int32_t>(FUsed_Adapter->DisplayModes.size()) : 0;
}

D3DFORMAT TZRL_D3D_Renderer::GetSupportedFullscreenFormats(int32_t Index) const {
    if (Index < 0 || Index >= static_cast<int32_t>(FSupportedFullscreenFormats.size()))
        return D3DFMT_UNKNOWN;
    return FSupportedFullscreenFormats[static_cast<size_t>(Index)];
}

D3DFORMAT TZRL_D3D_Renderer::GetSupportedZBufferFormats(int32_t Index) const {
    if (Index < 0 || Index >= static_cast<int32_t>(FSupportedZBufferFormats.size()))
        return D3DFMT_UNKNOWN;
    return FSupportedZBufferFormats[static_cast<size_t>(Index)];
}

TZRL_D3DMultiSamplingType TZRL_D3D_Renderer::GetSupportedMultiSamplingTypes(int32_t Index) const {
    if (Index < 0 || Index >= static_cast<int32_t>(FSupportedMultiSamplingTypes.size()))
        return {};
    const auto& p = FSupportedMultiSamplingTypes[static_cast<size_t>(Index)];
    return {p.first, p.second};
}

const TZRL_DXGIAdapterInfos* TZRL_D3D_Renderer::GetDXGI_AdapterInfos(int32_t Index) const {
    if (Index < 0 || Index >= GetDXGI_AdapterCount())
        return nullptr;
    return &FDXGI_AdapterInfos[static_cast<size_t>(Index)];
}

uint32_t TZRL_D3D_Renderer::GetDXGI_FormatList(int32_t Index) const {
    if (Index < 0 || Index >= GetDXGI_FormatCount())
        return 0;
    return FDXGI_FormatList[static_cast<size_t>(Index)];
}

bool TZRL_D3D_Renderer::D3D9_DeviceIfReady() const {
    return FRenderer_Initialized && !FNeedsTo_Initialize && OutputDevice();
}

bool TZRL_D3D_Renderer::ActuallyUsingMultiheadMode() const {
    return FUseMultiheadMode && (FRenderFullscreen || FWindowedMultihead);
}

bool TZRL_D3D_Renderer::ActuallyUsingD3DMultiheadMode() const {
    return FUseMultiheadMode && FRenderFullscreen && FUsingFullscreenMultiheadMode;
}

QRect TZRL_D3D_Renderer::RenderingScreenDesktopRect() const {
    if (FRenderFullscreen)
        return FRenderingScreenDesktopRect;
    const auto window = RenderWindow();
    return window ? window->ClientRectOnScreen() : QRect();
}

bool TZRL_D3D_Renderer::MouseInRenderScreen(const QPoint& MausPos) const {
    const auto window = RenderWindow();
    if (FRenderFullscreen) {
        if (window && window->Bounds().contains(MausPos))
            return true;
        for (const auto& head : FAdapterDeviceWindows)
            if (head && head->Bounds().contains(MausPos))
                return true;
        return false;
    }
    if (!window)
        return false;
    // The client rectangle with its right and bottom edges.
    const QRect client = window->ClientRectOnScreen();
    return MausPos.x() >= client.left() && MausPos.x() <= client.left() + client.width() &&
           MausPos.y() >= client.top() && MausPos.y() <= client.top() + client.height();
}

bool TZRL_D3D_Renderer::SetFullscreenModeFromDescription(const QString& Descr) {
    try {
        uint32_t width = 0, height = 0, rate = 0;
        if (!ParseFullscreenModeDescription(Descr, width, height, rate))
            return false;
        SetUsed_FullscreenMode_Width(width);
        SetUsed_FullscreenMode_Height(height);
        SelectNearestFullscreenMode();
        if (rate > 0)
            SetUsed_FullscreenMode_RefreshRate(rate);
        return true;
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("SetFullscreenModeFromDescription exception: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TZRL_D3D_Renderer::Multibuffer_PresetIndexToValues(int32_t Index, int64_t& TotalLength,
                                                        int64_t& PositionOffset) {
    return MultibufferPresetValues(Index, TotalLength, PositionOffset);
}

void TZRL_D3D_Renderer::Multibuffer_PresetListToStrings(QStringList& List) {
    List << MultibufferPresetTexts();
}

void TZRL_D3D_Renderer::NvAPI_Check3DVision_Status() {
    // No stereo driver: without a stereo handle the check only says "off".
    if (!NvAPI_Initialized || !FRenderer_Initialized || FNeedsTo_Initialize || NeedsAdjustGlobalViewPort())
        return;
    if (!NvAPI_StereoHandle)
        NvAPI_3DVision_ON = false;
}

void TZRL_D3D_Renderer::Stereo3D_UpdateActiveValues() {
    // Without a stereo driver and without a preset the values stay at rest;
    // the head layout fills them from the rendered preset.
}

QString TZRL_D3D_Renderer::GetAdaptersDescription(int32_t Index) const {
    return AdapterDescriptionText(FSupportedAdapters, Index);
}

QString TZRL_D3D_Renderer::GetFullscreenModesDescription(int32_t Index, bool ShowIndex, bool ShowFormat, bool ShowHz,
                                                         int32_t HeadIndex) const {
    TZRL_FullscreenModeTextInput in;
    static const std::vector<D3DDISPLAYMODE> none;
    in.Modes = FUsed_Adapter ? &FUsed_Adapter->DisplayModes : &none;
    in.Current = FCurrentDisplayMode;
    in.UsedRefreshRate = FUsed_FullscreenMode_RefreshRate;
    // The head windows show their own screens' rates.
    for (const auto& a : FSupportedAdapters)
        if (a.DevCaps.NumberOfAdaptersInGroup == 0 &&
            in.HeadWindowRates.size() < FAdapterDeviceWindows.size())
            in.HeadWindowRates.push_back(a.DisplayMode_Normal.RefreshRate);
    return FullscreenModeDescriptionText(in, Index, ShowIndex, ShowFormat, ShowHz, HeadIndex);
}

void TZRL_D3D_Renderer::Apply_FullscreenWidthHeight_FromIndex(int32_t Index) {
    if (!FUsed_Adapter || Index < 0 || Index >= static_cast<int32_t>(FUsed_Adapter->DisplayModes.size()))
        return;
    const D3DDISPLAYMODE& m = FUsed_Adapter->DisplayModes[static_cast<size_t>(Index)];
    if (m.Width == FUsed_FullscreenMode_Width && m.Height == FUsed_FullscreenMode_Height)
        return;
    FUsed_FullscreenMode_Width = m.Width;
    FUsed_FullscreenMode_Height = m.Height;
    FUsed_FullscreenModeIndex = Index;
    if (FRenderer_Initialized && FRenderFullscreen)
        ForceReInitialize(QStringLiteral("Apply fullscreen from Indexlist"));
}

float TZRL_D3D_Renderer::GetAspectRatio_Monitor() const {
    const uint32_t h = FCurrentDisplayMode.Height == 0 ? 1 : FCurrentDisplayMode.Height;
    return static_cast<float>(FCurrentDisplayMode.Width) / static_cast<float>(h);
}

bool TZRL_D3D_Renderer::GetFreezeScreenActuallyIsON() const {
    return FFreezeScreenInProgress && !FEndedFreezeScreenByEndFreezeCommand;
}

bool TZRL_D3D_Renderer::IsSupportedFormatCheck(D3DFORMAT aFormat, uint32_t aUsage,
                                               D3DRESOURCETYPE aResourceType) const {
    const auto device = RenderDevice();
    return device && device->CheckDeviceFormat(aUsage, aResourceType, aFormat) == S_OK;
}

bool TZRL_D3D_Renderer::IsConvertableTextureFormat(D3DFORMAT aSourceTextureFormat,
                                                   D3DFORMAT aDestTextureFormat) const {
    const auto device = RenderDevice();
    return device && SUCCEEDED(device->CheckDeviceFormatConversion(aSourceTextureFormat, aDestTextureFormat));
}

} // namespace marlith
