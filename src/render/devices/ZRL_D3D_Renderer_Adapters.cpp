/*
 * Turns the desktop's monitor list and the render device's data into plain records and texts, and
 * holds no state apart from two constant tables. The monitor list feeds two views: in one each
 * monitor is an adapter of a single group, in the other each monitor is an output of one adapter.
 * The adapter view goes on to the adapter choice, which relies on the group sizes and desktop
 * rectangles filled in when the list is built. Device flags and present parameters are worked out
 * purely from their arguments. The text functions check their index first, so an index outside the
 * list yields a text instead of an access.
 */
#include "render/devices/ZRL_D3D_Renderer_Adapters.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <algorithm>
#include <array>

namespace marlith {

namespace {

// Sizes are clamped at 0 before the cast, because the width of an invalid rectangle can be
// negative and would wrap to a huge unsigned value. A depth of 30 bits or more picks the
// 10-bit-per-channel format, so 24 and 32 differ: 24 gives X8R8G8B8, 32 gives A2R10G10B10.
D3DDISPLAYMODE AdapterModeOfMonitor(const TMonitorInfo& Monitor) {
    D3DDISPLAYMODE m;
    m.Width = static_cast<uint32_t>(std::max(Monitor.Bounds.width(), 0));
    m.Height = static_cast<uint32_t>(std::max(Monitor.Bounds.height(), 0));
    m.RefreshRate = Monitor.RefreshRate;
    m.Format = Monitor.Depth >= 30 ? D3DFMT_A2R10G10B10 : D3DFMT_X8R8G8B8;
    return m;
}

// TotalLength and PositionOffset are in milliseconds, as the texts show: "4s" goes with 4000. In
// each preset the offset is smaller than the length.
struct TAdapterMultibufferPreset {
    const char* Text;
    int64_t TotalLength;
    int64_t PositionOffset;
};

// The position in this table is the preset index shared by MultibufferPresetTexts and
// MultibufferPresetValues. Inserting or reordering entries changes what an index kept elsewhere
// selects. The array size is spelled out, so it has to be raised along with a new entry.
constexpr std::array<TAdapterMultibufferPreset, 9> AdapterMultibufferPresets{{
    {"100ms, Vorwards only [RAM < 1GB])", 100, 40},
    {"300ms, Vorwards only [RAM < 1GB])", 300, 100},
    {"600ms, Vorwards only [RAM < 1GB])", 600, 200},
    {"1s, very slow backwards [RAM <= 1GB])", 1000, 333},
    {"4s, slow backwards [RAM >= 1GB])", 4000, 1500},
    {"9s, backwards [RAM >= 2GB])", 9000, 3000},
    {"12s, faster backwards [RAM > 2GB])", 12000, 4000},
    {"20s, full backwards [RAM > 2GB])", 20000, 10000},
    {"60s, full+ backwards [RAM > 3GB]", 60000, 20000},
}};

} // namespace

// The list is built on the first call and then shared, so the returned reference stays valid after
// the call and callers need no copy.
const TZRL_D3DFORMAT_ARRAY& AdapterDisplayModeFormats() {
    static const TZRL_D3DFORMAT_ARRAY formats{
        D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8, D3DFMT_A8R8G8B8,    D3DFMT_A2R10G10B10,    D3DFMT_A2B10G10R10,
        D3DFMT_R8G8B8,   D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5,    D3DFMT_X1R5G5B5,       D3DFMT_A16B16G16R16,
        D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F};
    return formats;
}

// The position in the monitor list becomes ID, Monitor and AdapterOrdinalInGroup alike, so the
// result must keep the order of Monitors. No monitors give an empty vector.
std::vector<TZRL_DirectX_AdapterDescription> AdaptersFromMonitors(const TMonitorList& Monitors,
                                                                   const gl::TRenderDeviceInfo& Device) {
    std::vector<TZRL_DirectX_AdapterDescription> adapters;
    const auto count = static_cast<uint32_t>(Monitors.size());
    for (uint32_t i = 0; i < count; ++i) {
        const TMonitorInfo& mon = Monitors[i];
        TZRL_DirectX_AdapterDescription a;
        a.ID = static_cast<int32_t>(i);
        a.DeviceName = mon.Name;
        // The separator is added only when the monitor has a description; otherwise the text would
        // end in a dangling " - ".
        a.Description = mon.Description.isEmpty() ? Device.Renderer : Device.Renderer + QStringLiteral(" - ") + mon.Description;
        a.Driver = Device.Version;
        a.Monitor = static_cast<int32_t>(i);
        a.MonitorBounds = mon.Bounds;
        // ChooseAdapter tests the window's centre against this rectangle, so an invalid work area
        // is replaced by the full bounds to keep the monitor selectable.
        a.MonitorDesktopRect = mon.WorkArea.isValid() ? mon.WorkArea : mon.Bounds;
        a.DisplayMode_Normal = AdapterModeOfMonitor(mon);
        SetCapsFromGLLimits(a.DevCaps, Device.MaxTextureWidth, Device.MaxTextureHeight, Device.MaxAnisotropy);
        a.DevCaps.MasterAdapterOrdinal = 0;
        a.DevCaps.AdapterOrdinalInGroup = i;
        // Only the master carries the group size: three monitors give 3, 0, 0. ChooseAdapter finds
        // the group by looking for a size of at least 2, which therefore leads to adapter 0. A
        // single monitor gives 1 and so does not count as a group.
        a.DevCaps.NumberOfAdaptersInGroup = i == 0 ? count : 0;
        // The mode list: the current mode, under its own format only.
        a.DisplayModes.push_back(a.DisplayMode_Normal);
        a.DisplayModesCount = 1;
        adapters.push_back(a);
    }
    return adapters;
}

// Duplicates are found by comparing whole texts, so "60Hz" is not hidden by "160Hz". The desktop
// entry does not suppress an equal rate: a desktop at 60 with one mode at 60 gives two entries,
// the "unchanged" one and "60Hz".
QStringList AvailableRefreshRates(const TZRL_DirectX_AdapterDescription& Adapter, uint32_t DesktopRate) {
    QStringList list{QStringLiteral("unchanged (Desktop: %1Hz)").arg(DesktopRate)};
    QStringList rates;
    for (const D3DDISPLAYMODE& m : Adapter.DisplayModes) {
        const QString t = QString::number(m.RefreshRate) + QStringLiteral("Hz");
        if (!rates.contains(t))
            rates << t;
    }
    list << rates;
    return list;
}

// Only neighbours are compared, so a format can occur again: modes in formats A, A, B, A give A,
// B, A. The empty check must come first, since back() on an empty vector is undefined.
TZRL_D3DFORMAT_ARRAY FullscreenFormatsOf(const std::vector<D3DDISPLAYMODE>& Modes) {
    TZRL_D3DFORMAT_ARRAY formats;
    for (const D3DDISPLAYMODE& m : Modes)
        if (formats.empty() || formats.back() != m.Format)
            formats.push_back(m.Format);
    return formats;
}

// Works in stages: the wanted index, then a multihead group, then the window's position, and last
// a range check. Without auto-selection, or in enumeration mode, only the first and last apply and
// Chosen stays false.
TZRL_AdapterChoice ChooseAdapter(const std::vector<TZRL_DirectX_AdapterDescription>& Adapters,
                                 const TZRL_AdapterChoiceInput& Input) {
    TZRL_AdapterChoice r;
    r.Index = Input.Wanted;
    const QPoint centre(Input.WindowBounds.left() + Input.WindowBounds.width() / 2,
                        Input.WindowBounds.top() + Input.WindowBounds.height() / 2);
    const auto count = static_cast<int32_t>(Adapters.size());
    if (Input.AutoSelect && !Input.EnumerationMode) {
        // The first adapter with a group of two or more heads is taken, else the wanted one.
        // Chosen becomes true only if the preset has at least as many heads as that group. With a
        // group of 3, a preset of 2 heads fails (2 >= 3) and the window's position decides; a
        // preset of 3 heads settles on the group.
        if (Input.FullscreenD3DMultihead && Input.PresetHeads > 1) {
            int32_t group = -1;
            for (int32_t i = 0; i < count; ++i)
                if (Adapters[static_cast<size_t>(i)].DevCaps.NumberOfAdaptersInGroup >= 2) {
                    group = i;
                    break;
                }
            r.Index = group >= 0 ? group : Input.Wanted;
            // The range check has to precede the access, because Wanted comes unchecked from the
            // input.
            if (r.Index >= 0 && r.Index < count)
                r.Chosen = static_cast<uint32_t>(Input.PresetHeads) >=
                           Adapters[static_cast<size_t>(r.Index)].DevCaps.NumberOfAdaptersInGroup;
        }
        // The first rectangle holding the centre wins if several overlap. When none holds it, for
        // example with the centre on a taskbar outside the work area, Index keeps its earlier
        // value, yet Chosen is still set.
        if (!r.Chosen) {
            for (int32_t i = 0; i < count; ++i)
                if (Adapters[static_cast<size_t>(i)].MonitorDesktopRect.contains(centre)) {
                    r.Index = i;
                    break;
                }
            r.Chosen = true;
        }
    }
    // An empty list also ends here with index 0, so the caller has to know that the list has
    // entries before using the result.
    if (r.Index < 0 || r.Index >= count)
        r.Index = 0;
    return r;
}

// Preserved FPU state and multithreading are set in every case, 0x2 | 0x4 = 0x6. Hardware vertex
// processing brings the pure device along and gives 0x56, while mixed processing gives 0x86
// without it. A fullscreen adapter group adds 0x200, so the hardware case becomes 0x256.
uint32_t DeviceBehaviourFlags(bool Fullscreen, bool AdapterGroup, bool SoftwareVertexProcessing,
                              bool DisableDriverManagementEx) {
    uint32_t flags = Fullscreen && AdapterGroup ? uint32_t{D3DCREATE_ADAPTERGROUP_DEVICE} : 0u;
    flags |= D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED;
    flags |= SoftwareVertexProcessing ? D3DCREATE_MIXED_VERTEXPROCESSING
                                      : D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    if (DisableDriverManagementEx)
        flags |= D3DCREATE_DISABLE_DRIVER_MANAGEMENT_EX;
    return flags;
}

// The back-buffer size comes from the first case that applies: independent size, fullscreen mode,
// desktop-sized buffer, client size. OverlayKept is written on each call, so its incoming value
// does not matter.
D3DPRESENT_PARAMETERS BuildPresentParameters(const TZRL_PresentParametersInput& In, bool& OverlayKept) {
    D3DPRESENT_PARAMETERS p;
    // Both dimensions must be positive; if one is 0, the independent size is ignored and the next
    // case decides.
    const bool independent = In.IndependentSize && In.IndependentWidth > 0 && In.IndependentHeight > 0;
    if (independent) {
        p.BackBufferWidth = static_cast<uint32_t>(In.IndependentWidth);
        p.BackBufferHeight = static_cast<uint32_t>(In.IndependentHeight);
    } else if (In.Fullscreen) {
        p.BackBufferWidth = In.ModeWidth;
        p.BackBufferHeight = In.ModeHeight;
    } else if (In.FullDesktopSizedBackbuffer && In.ClientWidth > 0 && In.ClientHeight > 0) {
        // Each dimension takes the larger value on its own: a 1920x1080 desktop and a 2560x600
        // client give 2560x1080. If the screen maximizes to the desktop, a whole desktop of
        // 3840x1080 then raises this to 3840x1080.
        p.BackBufferWidth = std::max(In.DesktopModeWidth, static_cast<uint32_t>(In.ClientWidth));
        p.BackBufferHeight = std::max(In.DesktopModeHeight, static_cast<uint32_t>(In.ClientHeight));
        if (In.ScreenMaximizesToDesktop) {
            p.BackBufferWidth = std::max(p.BackBufferWidth, static_cast<uint32_t>(std::max(In.WholeDesktop.width(), 0)));
            p.BackBufferHeight =
                std::max(p.BackBufferHeight, static_cast<uint32_t>(std::max(In.WholeDesktop.height(), 0)));
        }
    } else {
        p.BackBufferWidth = static_cast<uint32_t>(std::max(In.ClientWidth, 0));
        p.BackBufferHeight = static_cast<uint32_t>(std::max(In.ClientHeight, 0));
    }
    // In Direct3D 9 an unknown format asks for the current display format, which is allowed for
    // windowed output only, so fullscreen has to name one.
    p.BackBufferFormat = In.Fullscreen ? In.FullscreenFormat : D3DFMT_UNKNOWN;
    p.BackBufferCount = In.Fullscreen && In.Triplebuffering ? 2 : 1;
    // With a render-target texture the samples belong to a separate multisample surface, so the
    // back buffer's own multisample fields are left alone.
    if (!In.BackbufferRenderTargetTexture) {
        p.MultiSampleType = In.MultiSampleType;
        p.MultiSampleQuality = In.MultiSampleQuality;
    }
    OverlayKept = In.OverlayWanted && In.OverlayPossible;
    p.SwapEffect = OverlayKept ? D3DSWAPEFFECT_OVERLAY : D3DSWAPEFFECT_DISCARD;
    p.Windowed = !In.Fullscreen;
    p.Flags = !In.Fullscreen && In.ClipOutputToDevice ? uint32_t{D3DPRESENTFLAG_DEVICECLIP} : 0u;
    p.FullScreen_RefreshRateInHz = In.Fullscreen && In.ChangeFullscreenRefreshRate ? In.FullscreenRefreshRate : 0;
    // The condition groups as (!VSync || FrameByFrame), so frame-by-frame output presents
    // immediately even with VSync on.
    p.PresentationInterval =
        !In.VSync || In.FrameByFrame ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
    return p;
}

QString AdapterDescriptionText(const std::vector<TZRL_DirectX_AdapterDescription>& Adapters, int32_t Index) {
    // The size is cast to a signed type because a comparison with size_t would turn -1 into a huge
    // number and reject the autoselect entry.
    if (Index < -1 || Index >= static_cast<int32_t>(Adapters.size()))
        return QStringLiteral("Invalid index");
    if (Index == -1)
        return QStringLiteral("Autoselect device");
    const TZRL_DirectX_AdapterDescription& a = Adapters[static_cast<size_t>(Index)];
    // The head count is the stored group size, so adapters other than the master show "Heads: 0".
    return QString::number(Index) + QStringLiteral(": ") + a.DeviceName + QStringLiteral("  [Heads: ") +
           QString::number(a.DevCaps.NumberOfAdaptersInGroup) + QStringLiteral(", Master: ") +
           QString::number(a.DevCaps.MasterAdapterOrdinal) + QStringLiteral(", Group-ID: ") +
           QString::number(a.DevCaps.AdapterOrdinalInGroup) + QStringLiteral("]  ") + a.Description +
           QStringLiteral("  (") + a.Driver + QLatin1Char(')');
}

// Index -1 describes the current mode and other valid indexes a list entry. A null Modes counts as
// an empty list, which leaves -1 as the only valid index.
QString FullscreenModeDescriptionText(const TZRL_FullscreenModeTextInput& In, int32_t Index, bool ShowIndex,
                                      bool ShowFormat, bool ShowHz, int32_t HeadIndex) {
    const int32_t count = In.Modes ? static_cast<int32_t>(In.Modes->size()) : 0;
    if (Index < -1 || Index >= count)
        return QStringLiteral("Invalid index");
    const auto hz = [](uint32_t Rate) { return QStringLiteral("@") + QString::number(Rate) + QStringLiteral("Hz"); };
    QString t;
    if (Index == -1) {
        t = QString::number(In.Current.Width) + QLatin1Char('x') + QString::number(In.Current.Height);
        if (ShowFormat)
            t += QLatin1Char(' ') + D3DFormatToStr(In.Current.Format);
        if (ShowHz) {
            // Heads count from 1. For HeadIndex 0 the subtraction wraps to a huge value, which is
            // harmless because HeadIndex >= 1 is tested before head is used.
            const auto head = static_cast<size_t>(HeadIndex - 1);
            if (HeadIndex >= 1 && head < In.HeadWindowRates.size() && In.HeadWindowRates[head] > 0) {
                t += hz(In.HeadWindowRates[head]);
            } else if (In.UsedRefreshRate > 0) {
                // A differing real rate is appended: with 60 in use and a current mode of 59, the
                // text is "1920x1080@60Hz -> 59Hz".
                t += hz(In.UsedRefreshRate);
                if (In.Current.RefreshRate != In.UsedRefreshRate)
                    t += QStringLiteral(" -> ") + QString::number(In.Current.RefreshRate) + QStringLiteral("Hz");
            } else {
                t += hz(In.Current.RefreshRate);
            }
        }
        return t;
    }
    const D3DDISPLAYMODE& m = (*In.Modes)[static_cast<size_t>(Index)];
    if (ShowIndex)
        t = QString::number(Index) + QStringLiteral(": ");
    t += QString::number(m.Width) + QLatin1Char('x') + QString::number(m.Height);
    if (ShowFormat)
        t += QLatin1Char(' ') + D3DFormatToStr(m.Format);
    if (ShowHz)
        t += hz(In.UsedRefreshRate > 0 ? In.UsedRefreshRate : In.Current.RefreshRate);
    return t;
}

// Takes the first three digit runs, whatever stands between them: "1920x1080@60Hz" gives 1920,
// 1080, 60. The text must therefore have no index or format name: "3: 1920x1080" would give 3,
// 1920, 1080.
bool ParseFullscreenModeDescription(const QString& Text, uint32_t& Width, uint32_t& Height,
                                    uint32_t& RefreshRate) {
    uint32_t values[3] = {0, 0, 0};
    int found = 0;
    qsizetype i = 0;
    while (found < 3 && i < Text.size()) {
        while (i < Text.size() && !Text[i].isDigit())
            ++i;
        if (i >= Text.size())
            break;
        uint64_t v = 0;
        while (i < Text.size() && Text[i].isDigit()) {
            // Saturates at the 32-bit maximum after every digit. As v never exceeds that, v * 10 +
            // 9 always fits in 64 bits, and a very long number cannot wrap to a small one.
            v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(Text[i].digitValue()), 0xFFFFFFFFu);
            ++i;
        }
        values[found++] = static_cast<uint32_t>(v);
    }
    // The outputs are written only after this test, so the caller's values survive a failure.
    if (found < 2)
        return false;
    Width = values[0];
    Height = values[1];
    RefreshRate = found > 2 ? values[2] : 0;
    return true;
}

// On a bad index both outputs keep the caller's values.
bool MultibufferPresetValues(int32_t Index, int64_t& TotalLength, int64_t& PositionOffset) {
    if (Index < 0 || Index >= static_cast<int32_t>(AdapterMultibufferPresets.size()))
        return false;
    TotalLength = AdapterMultibufferPresets[static_cast<size_t>(Index)].TotalLength;
    PositionOffset = AdapterMultibufferPresets[static_cast<size_t>(Index)].PositionOffset;
    return true;
}

// The order equals the table order, so a row chosen from this list can be passed to
// MultibufferPresetValues as it is.
QStringList MultibufferPresetTexts() {
    QStringList list;
    for (const auto& p : AdapterMultibufferPresets)
        list << QString::fromLatin1(p.Text);
    return list;
}

TZRL_DXGIAdapterOutputInfos TZRL_DXGIAdapterInfos::GetOutput(int32_t Index) const {
    if (Index < 0 || Index >= OutputCount())
        return {};
    return FDXGI_AdapterOutputs[static_cast<size_t>(Index)];
}

QString DXGIOutputDescriptionStr(const TZRL_DXGIAdapterOutputInfos& Output) {
    if (!Output.HasOutput)
        return QStringLiteral("no description");
    const QRect& r = Output.DesktopCoordinates;
    // The name is cut to 32 characters. The position may be negative, for example "Pos: -1920, 0"
    // for a monitor left of the origin.
    return Output.DeviceName.left(32) + QStringLiteral(" Size: ") + QString::number(r.width()) +
           QLatin1Char('x') + QString::number(r.height()) + QStringLiteral(" Pos: ") + QString::number(r.left()) +
           QStringLiteral(", ") + QString::number(r.top());
}

QString DXGIModeListItemDescription(const TZRL_DXGIAdapterOutputModeListForFormat& List, int32_t Index) {
    QString t = QString::number(Index) + QStringLiteral(": ");
    if (Index < 0 || Index >= static_cast<int32_t>(List.ModeList.size()))
        return t;
    const TZRL_DXGI_MODE_DESC1& m = List.ModeList[static_cast<size_t>(Index)];
    // A zero denominator shows as rate 0 instead of dividing. The quotient is formed in double and
    // narrowed afterwards: 60000 / 1001 gives about 59.94.
    const float rate = m.RefreshDenominator == 0
                           ? 0.0f
                           : static_cast<float>(static_cast<double>(m.RefreshNumerator) / m.RefreshDenominator);
    t += QString::number(m.Width) + QLatin1Char('x') + QString::number(m.Height) + QLatin1Char(' ') +
         FloatToStrZeroPadded(rate, 3, 1) + QStringLiteral("Hz O") + QString::number(m.ScanlineOrdering) +
         QStringLiteral(" S") + QString::number(m.Scaling);
    if (m.Stereo)
        t += QStringLiteral(" 3D");
    return t;
}

std::vector<TZRL_DXGIAdapterInfos> DXGIAdaptersFromMonitors(const TMonitorList& Monitors,
                                                            const gl::TRenderDeviceInfo& Device,
                                                            const std::vector<uint32_t>& FormatList) {
    // The vector is created with its single element and never grows, so the reference stays valid.
    // Without monitors the adapter is still returned, with no outputs.
    std::vector<TZRL_DXGIAdapterInfos> adapters(1);
    TZRL_DXGIAdapterInfos& a = adapters.front();
    a.SetDescription(Device.Renderer);
    for (const TMonitorInfo& mon : Monitors) {
        TZRL_DXGIAdapterOutputInfos o;
        o.HasOutput = true;
        o.DeviceName = mon.Name;
        o.DesktopCoordinates = mon.Bounds;
        // Each format gets its own list with the same single mode: two monitors and three formats
        // give two outputs with three lists each. An empty FormatList leaves outputs without
        // lists.
        for (const uint32_t f : FormatList) {
            TZRL_DXGIAdapterOutputModeListForFormat l;
            l.Format = f;
            TZRL_DXGI_MODE_DESC1 m;
            m.Width = static_cast<uint32_t>(std::max(mon.Bounds.width(), 0));
            m.Height = static_cast<uint32_t>(std::max(mon.Bounds.height(), 0));
            m.RefreshNumerator = mon.RefreshRate;
            // The monitor's rate is a whole number of Hz, so a denominator of 1 represents it
            // exactly.
            m.RefreshDenominator = 1;
            m.Format = f;
            l.ModeList.push_back(m);
            l.ModeCount = 1;
            o.FormatModeList.push_back(l);
        }
        // The count is stored beside the vector and not derived from it, so it must be set after
        // the last push_back.
        o.FormatModeCount = static_cast<uint32_t>(o.FormatModeList.size());
        a.FDXGI_AdapterOutputs.push_back(o);
    }
    return adapters;
}

} // namespace marlith
