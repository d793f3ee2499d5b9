#pragma once

// Adapters, display modes and present parameters of the output. The screens
// of the desktop are the adapters: all of them form one group whose master
// is adapter 0, and each lists its current mode only (fullscreen output is a
// borderless window on the screen, without a mode switch). The graphics
// interface lists (per adapter its outputs and their modes per format) are
// built from the same screens.

#include "core/Monitors.h"
#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace marlith {

// The formats whose modes a screen lists, in enumeration order.
const TZRL_D3DFORMAT_ARRAY& AdapterDisplayModeFormats();

// One adapter per monitor; Device names the driver in the descriptions.
std::vector<TZRL_DirectX_AdapterDescription> AdaptersFromMonitors(const TMonitorList& Monitors,
                                                                   const gl::TRenderDeviceInfo& Device);

// Refresh-rate choices: "unchanged (Desktop: <rate>Hz)" first, then every
// rate of the adapter's modes once ("<rate>Hz").
QStringList AvailableRefreshRates(const TZRL_DirectX_AdapterDescription& Adapter, uint32_t DesktopRate);

// The fullscreen formats: the formats of the mode list in order of
// occurrence, a format added whenever it differs from the one added last.
TZRL_D3DFORMAT_ARRAY FullscreenFormatsOf(const std::vector<D3DDISPLAYMODE>& Modes);

struct TZRL_AdapterChoiceInput {
    bool AutoSelect = true;
    bool EnumerationMode = false;
    // Fullscreen over several heads on one device.
    bool FullscreenD3DMultihead = false;
    int32_t PresetHeads = 1;
    int32_t Wanted = 0; // the adapter the settings want
    QRect WindowBounds; // the render window's frame in desktop coordinates
};
struct TZRL_AdapterChoice {
    int32_t Index = 0;
    bool Chosen = false; // chosen from the window's position
};
// The adapter the output uses: with auto-selection the one whose work area
// holds the window's centre, else the wanted one; out of range gives 0.
TZRL_AdapterChoice ChooseAdapter(const std::vector<TZRL_DirectX_AdapterDescription>& Adapters,
                                 const TZRL_AdapterChoiceInput& Input);

// Behaviour flags of the device (kept in the logs and compared between
// runs: a change releases the swap chains).
enum : uint32_t {
    D3DCREATE_FPU_PRESERVE = 0x2,
    D3DCREATE_MULTITHREADED = 0x4,
    D3DCREATE_PUREDEVICE = 0x10,
    D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    D3DCREATE_MIXED_VERTEXPROCESSING = 0x80,
    D3DCREATE_ADAPTERGROUP_DEVICE = 0x200,
    D3DCREATE_DISABLE_DRIVER_MANAGEMENT_EX = 0x400,
};
enum : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_OVERLAY = 4 };
enum : uint32_t { D3DPRESENTFLAG_DEVICECLIP = 4 };
uint32_t DeviceBehaviourFlags(bool Fullscreen, bool AdapterGroup, bool SoftwareVertexProcessing,
                              bool DisableDriverManagementEx);

struct TZRL_PresentParametersInput {
    bool Fullscreen = false;
    bool IndependentSize = false;
    int32_t IndependentWidth = 0, IndependentHeight = 0;
    uint32_t ModeWidth = 0, ModeHeight = 0; // the fullscreen mode in use
    D3DFORMAT FullscreenFormat = D3DFMT_X8R8G8B8;
    uint32_t FullscreenRefreshRate = 0;
    bool ChangeFullscreenRefreshRate = false;
    bool FullDesktopSizedBackbuffer = false;
    bool ScreenMaximizesToDesktop = false;
    int32_t ClientWidth = 0, ClientHeight = 0; // remembered client size
    uint32_t DesktopModeWidth = 0, DesktopModeHeight = 0; // current mode of the adapter
    QRect WholeDesktop;                                   // all monitors
    bool Triplebuffering = false;
    bool BackbufferRenderTargetTexture = false;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    uint32_t MultiSampleQuality = 0;
    bool OverlayWanted = false, OverlayPossible = false;
    bool ClipOutputToDevice = false;
    bool VSync = false, FrameByFrame = false;
};
// The parameters of the run; OverlayKept tells whether the overlay wish
// survives (it is dropped for good when it cannot be had).
D3DPRESENT_PARAMETERS BuildPresentParameters(const TZRL_PresentParametersInput& Input, bool& OverlayKept);

// ---- Display texts of adapters and modes ---------------------------------------------------

// "0: <name>  [Heads: n, Master: m, Group-ID: g]  <description>  (<driver>)",
// "Autoselect device" for -1, "Invalid index" outside the list.
QString AdapterDescriptionText(const std::vector<TZRL_DirectX_AdapterDescription>& Adapters, int32_t Index);

struct TZRL_FullscreenModeTextInput {
    const std::vector<D3DDISPLAYMODE>* Modes = nullptr;
    D3DDISPLAYMODE Current;
    uint32_t UsedRefreshRate = 0;
    // The refresh rates of the heads' windows (head 1 is entry 0), 0: none.
    std::vector<uint32_t> HeadWindowRates;
};
QString FullscreenModeDescriptionText(const TZRL_FullscreenModeTextInput& Input, int32_t Index, bool ShowIndex,
                                      bool ShowFormat, bool ShowHz, int32_t HeadIndex);

// Up to three numbers of a mode text: width, height and refresh rate (0
// when missing); false without width and height.
bool ParseFullscreenModeDescription(const QString& Text, uint32_t& Width, uint32_t& Height,
                                    uint32_t& RefreshRate);

// The video multibuffer presets.
bool MultibufferPresetValues(int32_t Index, int64_t& TotalLength, int64_t& PositionOffset);
QStringList MultibufferPresetTexts();

// ---- Graphics-interface adapter information -------------------------------------------------

struct TZRL_DXGI_MODE_DESC1 {
    uint32_t Width = 0, Height = 0;
    uint32_t RefreshNumerator = 0, RefreshDenominator = 1;
    uint32_t Format = 0;
    uint32_t ScanlineOrdering = 1; // progressive
    uint32_t Scaling = 0;
    bool Stereo = false;
};
struct TZRL_DXGIAdapterOutputModeListForFormat {
    uint32_t Format = 0;
    uint32_t ModeCount = 0;
    std::vector<TZRL_DXGI_MODE_DESC1> ModeList;
};
struct TZRL_DXGIAdapterOutputInfos {
    bool HasOutput = false;
    QString DeviceName;
    QRect DesktopCoordinates;
    uint32_t FormatModeCount = 0;
    std::vector<TZRL_DXGIAdapterOutputModeListForFormat> FormatModeList;
};

class TZRL_DXGIAdapterInfos {
public:
    // The description text (at most 128 characters).
    QString Description() const { return FDescription; }
    void SetDescription(const QString& Text) { FDescription = Text.left(128); }
    int32_t OutputCount() const { return static_cast<int32_t>(FDXGI_AdapterOutputs.size()); }
    // A copy of output Index; an empty record outside the list.
    TZRL_DXGIAdapterOutputInfos GetOutput(int32_t Index) const;
    std::vector<TZRL_DXGIAdapterOutputInfos> FDXGI_AdapterOutputs;

private:
    QString FDescription;
};

// "no description" without an output, else
// "<name> Size: <w>x<h> Pos: <left>, <top>".
QString DXGIOutputDescriptionStr(const TZRL_DXGIAdapterOutputInfos& Output);
// "<index>: " and, inside the list, "<w>x<h> <rate 000.0>Hz O<ordering> S<scaling>[ 3D]".
QString DXGIModeListItemDescription(const TZRL_DXGIAdapterOutputModeListForFormat& List, int32_t Index);

// One adapter (the render device) with one output per monitor listing the
// monitor's current mode for every format.
std::vector<TZRL_DXGIAdapterInfos> DXGIAdaptersFromMonitors(const TMonitorList& Monitors,
                                                            const gl::TRenderDeviceInfo& Device,
                                                            const std::vector<uint32_t>& FormatList);

} // namespace marlith
