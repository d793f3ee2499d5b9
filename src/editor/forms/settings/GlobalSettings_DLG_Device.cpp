// The "Device" and "Multihead" sub-pages of "Screen": how the renderer
// reaches the display. The adapter and render-API choices act at once; the
// formats and multisampling wait in the dialog object as pending values,
// and every other switch reaches the renderer on OK or "Set". The renderer
// itself decides which change needs a new device.

#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Adapters.h"
#include "platform/gl/GLFormatNames.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace marlith {

namespace {

// The render APIs offered, with their captions.
struct TRenderApiItem {
    // Travels as item data of the combo box, and SetRenderAPI receives this number instead of the
    // row. The rows can change places, but an entry with the value 0 has to remain, because
    // RefreshDevicePage falls back to it.
    int Value;
    const char* Caption;
};
// Both kinds run on the OpenGL device; the values stay as stored.
constexpr TRenderApiItem RenderApiItems[] = {{0, "OpenGL 4.5 (default)"},
                                             {1, "OpenGL 4.5, device released when minimised"}};

// The switches the page shows: object name, caption, the renderer's value,
// its setter and what "Def." of its group sets (-1: no default).
struct TDeviceSwitch {
    const char* Name;
    const char* Caption;
    // Read directly to show the switch and to see whether it has changed; a change made by the
    // operator goes through Set.
    std::atomic<bool> TZRL_D3D_Renderer::*Value;
    void (TZRL_D3D_Renderer::*Set)(bool);
    // Consulted for the device switches. The "Def." button of the output group checks its boxes
    // outright, which agrees with the 1 in each of its rows.
    int Default;
};
// Row i belongs to CheckBox_DeviceSwitch[i] in building, loading and applying. A new row needs a
// place in that array too.
const TDeviceSwitch DeviceSwitches[] = {
    {"CheckBox_Quovanta_ClipOutput", "Clip output to device (windowed mode only)",
     &TZRL_D3D_Renderer::FClipOutputToDevice, &TZRL_D3D_Renderer::SetClipOutputToDevice, 0},
    {"CheckBox_Quovanta_BigBackbuffer", "Big backbuffer (windowed mode only)",
     &TZRL_D3D_Renderer::FUseFullDesktopSizedBackbuffer, &TZRL_D3D_Renderer::SetUseFullDesktopSizedBackbuffer,
     1},
    {"CheckBox_Quovanta_Disable_DriverManagement_Ex", "Disable driver management",
     &TZRL_D3D_Renderer::FUseDisableDriverManagementEx, &TZRL_D3D_Renderer::SetUseDisableDriverManagementEx,
     1},
    {"CheckBox_Quovanta_UseOverlay", "Use overlay", &TZRL_D3D_Renderer::FDirect3DEx_UseOverlay,
     &TZRL_D3D_Renderer::SetDirect3DEx_UseOverlay, 0},
    {"CheckBox_Quovanta_ForceSoftwareVertexProcessing", "Software vertex processing",
     &TZRL_D3D_Renderer::FForceSoftwareVertexProcessing, &TZRL_D3D_Renderer::SetForceSoftwareVertexProcessing,
     0},
};
// Indexes of the output switches in OutputSwitches.
const TDeviceSwitch OutputSwitches[] = {
    {"CheckBox_EnableVSync", "V-sync (Wait for vertical-refresh before updating the screen)",
     &TZRL_D3D_Renderer::FVSync, &TZRL_D3D_Renderer::SetVSync, 1},
    {"CheckBox_Quovanta_Triplebuffering", "Triple buffering (Better performance@V-Sync on)",
     &TZRL_D3D_Renderer::FTriplebuffering, &TZRL_D3D_Renderer::SetTriplebuffering, 1},
    {"CheckBox_Quovanta_SetRefreshRate", "Set fullscreen refresh-rate:",
     &TZRL_D3D_Renderer::FChangeFullscreenRefreshRate, &TZRL_D3D_Renderer::SetChangeFullscreenRefreshRate, 1},
};

// The texture-format lists in page order: the renderer's supported formats
// of that kind (its last format choice), its wanted format and the dialog's
// pending one.
struct TTextureFormatList {
    // Applied to the renderer's FFormats. The position of a format in this array is also its row
    // in the combo box, so the click handler can turn a row number straight back into a format.
    TZRL_D3DFORMAT_ARRAY TZRL_TextureFormatChoice::*Supported;
    std::atomic<D3DFORMAT> TZRL_D3D_Renderer::*Wanted;
    void (TZRL_D3D_Renderer::*SetWanted)(D3DFORMAT);
    // A member of the dialog object, not of this form. The combo box handler writes it,
    // RefreshDevicePage selects by it, and ApplyDevicePage compares it with Wanted.
    D3DFORMAT TGlobalSettingsDLG::*Pending;
};
// The row order is shared with textureLists in BuildDevicePage and with ComboBox_TextureFormats.
// If the rows are moved in one of them alone, a list shows and sets the format of another kind.
const TTextureFormatList TextureFormatLists[] = {
    {&TZRL_TextureFormatChoice::RenderTargets, &TZRL_D3D_Renderer::FTextureFormat_Wanted_RenderTargets,
     &TZRL_D3D_Renderer::SetTextureFormat_Wanted_RenderTargets, &TGlobalSettingsDLG::NewTextureFormat_RenderTargets},
    {&TZRL_TextureFormatChoice::ARGB, &TZRL_D3D_Renderer::FTextureFormat_Wanted_ARGB,
     &TZRL_D3D_Renderer::SetTextureFormat_Wanted_ARGB, &TGlobalSettingsDLG::NewTextureFormat_Wanted_ARGB},
    {&TZRL_TextureFormatChoice::RGB, &TZRL_D3D_Renderer::FTextureFormat_Wanted_RGB,
     &TZRL_D3D_Renderer::SetTextureFormat_Wanted_RGB, &TGlobalSettingsDLG::NewTextureFormat_Wanted_RGB},
    {&TZRL_TextureFormatChoice::ARGB_Compressed, &TZRL_D3D_Renderer::FTextureFormat_Wanted_ARGB_Compressed,
     &TZRL_D3D_Renderer::SetTextureFormat_Wanted_ARGB_Compressed,
     &TGlobalSettingsDLG::NewTextureFormat_Wanted_ARGB_Compresed},
    {&TZRL_TextureFormatChoice::RGB_Compressed, &TZRL_D3D_Renderer::FTextureFormat_Wanted_RGB_Compressed,
     &TZRL_D3D_Renderer::SetTextureFormat_Wanted_RGB_Compressed,
     &TGlobalSettingsDLG::NewTextureFormat_Wanted_RGB_Compresed},
    {&TZRL_TextureFormatChoice::BumpMapping, &TZRL_D3D_Renderer::FTextureFormat_Wanted_BumpMapping,
     &TZRL_D3D_Renderer::SetTextureFormat_Wanted_BumpMapping,
     &TGlobalSettingsDLG::NewTextureFormat_Wanted_BumpMapping},
    {&TZRL_TextureFormatChoice::BumpMappingLuminance,
     &TZRL_D3D_Renderer::FTextureFormat_Wanted_BumpMappingLuminance,
     &TZRL_D3D_Renderer::SetTextureFormat_Wanted_BumpMappingLuminance,
     &TGlobalSettingsDLG::NewTextureFormat_Wanted_BumpMappingLuminance},
};

// A format as the OpenGL device holds it, with the program's own format
// code (stored and logged) after it.
QString FormatItemText(D3DFORMAT Format) {
    // An empty name means that the format has no OpenGL counterpart to show; the entry then
    // consists of the program's own code without brackets.
    const QString gl = gl::GLInternalFormatName(Format);
    return gl.isEmpty() ? D3DFormatToStr(Format) : gl + QStringLiteral(" (") + D3DFormatToStr(Format) + QLatin1Char(')');
}

// The output formats of the outputs list: the swap-chain codes the device
// presents in.
QString OutputFormatItemText(uint32_t Format) {
    QString gl;
    // Several codes share one OpenGL name: 28 and 87 both give GL_RGBA8. The DXGI name added in
    // brackets keeps such entries apart in the list. A code not handled here is shown by its DXGI
    // name alone.
    switch (Format) {
    case 28: // R8G8B8A8_UNORM
    case 87: // B8G8R8A8_UNORM
    case 88: // B8G8R8X8_UNORM
        gl = QStringLiteral("GL_RGBA8");
        break;
    case 29: // the sRGB forms of the three
    case 91:
    case 93:
        gl = QStringLiteral("GL_SRGB8_ALPHA8");
        break;
    case 10: // R16G16B16A16_FLOAT
        gl = QStringLiteral("GL_RGBA16F");
        break;
    case 24: // R10G10B10A2_UNORM
        gl = QStringLiteral("GL_RGB10_A2");
        break;
    default:
        break;
    }
    return gl.isEmpty() ? DXGIFormatToStr(Format) : gl + QStringLiteral(" (") + DXGIFormatToStr(Format) + QLatin1Char(')');
}

QString AdapterText(const TZRL_DirectX_AdapterDescription& A) {
    return A.Description + QStringLiteral(" [") + A.DeviceName + QLatin1Char(']');
}

// Puts a caption in column 0 and an empty list in column 1; column 2 stays free for the "Def."
// buttons and the level label. Parent owns both widgets, and the Refresh routines supply the
// items.
QComboBox* DeviceList(QWidget* Parent, QGridLayout* Grid, int Row, const char* Name, const QString& Caption) {
    auto* list = new QComboBox(Parent);
    list->setObjectName(QLatin1String(Name));
    Grid->addWidget(new QLabel(Caption, Parent), Row, 0);
    Grid->addWidget(list, Row, 1);
    return list;
}

// The button is neither placed in a layout nor connected here; both are left to the caller.
QPushButton* DefaultButton(QWidget* Parent, const char* Name) {
    auto* b = new QPushButton(QStringLiteral("Def."), Parent);
    b->setObjectName(QLatin1String(Name));
    return b;
}

} // namespace

// A hook, when set, takes the place of the global renderer even if it returns null. The raw
// pointer keeps nothing alive, so the handlers fetch it anew for each event and test it instead of
// storing it.
TZRL_D3D_Renderer* TForm_GlobalSettingsDLG::Renderer() const {
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    return h.Renderer ? h.Renderer() : RendererInstance().get();
}

// Builds both sub-pages and wires their handlers, but leaves the lists empty and the boxes at Qt's
// defaults. LoadDevicePage brings in the values. Both tab sheets must exist before this runs.
void TForm_GlobalSettingsDLG::BuildDevicePage() {
    QWidget* page =
        PageControl_Quovanta_Settings->findChild<QWidget*>(QStringLiteral("TabSheet_Quovanta_Devices"));
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    auto* api = new QGroupBox(QStringLiteral("Render API"), page);
    ComboBox_Quovanta_RenderAPI = new QComboBox(api);
    ComboBox_Quovanta_RenderAPI->setObjectName(QStringLiteral("ComboBox_Quovanta_RenderAPI"));
    (new QVBoxLayout(api))->addWidget(ComboBox_Quovanta_RenderAPI);
    left->addWidget(api);
    // Acts on the renderer at once. The refresh afterwards shows what the renderer reports as its
    // API, which need not be the row just clicked.
    connect(ComboBox_Quovanta_RenderAPI, &QComboBox::activated, this, [this] {
        if (TZRL_D3D_Renderer* r = Renderer(); r && ComboBox_Quovanta_RenderAPI->currentIndex() >= 0) {
            r->SetRenderAPI(ComboBox_Quovanta_RenderAPI->currentData().toInt());
            ImmediateChanged(igDevice);
        }
        RefreshDevicePage();
    });

    auto* d3d9 = new QGroupBox(QStringLiteral("Adapter (OpenGL device)"), page);
    auto* d3d9Layout = new QVBoxLayout(d3d9);
    ComboBox_Quovanta_BaseAdapter = new QComboBox(d3d9);
    ComboBox_Quovanta_BaseAdapter->setObjectName(QStringLiteral("ComboBox_Quovanta_BaseAdapter"));
    d3d9Layout->addWidget(ComboBox_Quovanta_BaseAdapter);
    CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode =
        new QCheckBox(QStringLiteral("Autoselect adapter"), d3d9);
    CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode->setObjectName(
        QStringLiteral("CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode"));
    d3d9Layout->addWidget(CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode);
    for (size_t i = 0; i < std::size(DeviceSwitches); ++i) {
        auto* box = new QCheckBox(QLatin1String(DeviceSwitches[i].Caption), d3d9);
        box->setObjectName(QLatin1String(DeviceSwitches[i].Name));
        d3d9Layout->addWidget(box);
        CheckBox_DeviceSwitch[i] = box;
    }
    Button_Quovanta_Settings_D3D9 = DefaultButton(d3d9, "Button_Quovanta_Settings_D3D9");
    d3d9Layout->addWidget(Button_Quovanta_Settings_D3D9, 0, Qt::AlignRight);
    left->addWidget(d3d9);
    connect(ComboBox_Quovanta_BaseAdapter, &QComboBox::activated, this,
            [this] { ComboBox_Quovanta_BaseAdapterClick(); });
    // The clicked signal comes from the operator and not from setChecked. Loading the page or
    // pressing "Def." can therefore change the box without forcing a re-initialisation.
    connect(CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode, &QCheckBox::clicked, this, [this] {
        TZRL_D3D_Renderer* r = Renderer();
        if (!r)
            return;
        const bool on = CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode->isChecked();
        r->FAutoSelect_Adapter.store(on);
        ImmediateChanged(igDevice);
        // Switching on requests a re-initialisation. The call that follows finds the box checked,
        // so it leaves the adapter index alone and just refreshes the lists. Switching off stores
        // the flag and sets no adapter here.
        if (on) {
            r->ForceReInitialize(QStringLiteral("Update autoselect adapter"));
            ComboBox_Quovanta_BaseAdapterClick();
        }
    });
    // Changes the boxes and nothing else; the renderer gets these values when ApplyDevicePage
    // runs.
    connect(Button_Quovanta_Settings_D3D9, &QPushButton::clicked, this, [this] {
        CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode->setChecked(true);
        for (size_t i = 0; i < std::size(DeviceSwitches); ++i)
            CheckBox_DeviceSwitch[i]->setChecked(DeviceSwitches[i].Default != 0);
    });

    // The output choices as the renderer maps them onto its OpenGL device:
    // one adapter, an output per monitor, the formats it keeps and each
    // output's current mode. A choice applies the whole dialog.
    auto* d3d11 = new QGroupBox(QStringLiteral("Outputs"), page);
    auto* d3d11Grid = new QGridLayout(d3d11);
    ComboBox_Quovanta_DXGI_Adapter =
        DeviceList(d3d11, d3d11Grid, 0, "ComboBox_Quovanta_DXGI_Adapter", QStringLiteral("Adapter:"));
    ComboBox_Quovanta_DXGI_AdapterOutput =
        DeviceList(d3d11, d3d11Grid, 1, "ComboBox_Quovanta_DXGI_AdapterOutput", QStringLiteral("Output:"));
    ComboBox_Quovanta_DXGI_Format =
        DeviceList(d3d11, d3d11Grid, 2, "ComboBox_Quovanta_DXGI_Format", QStringLiteral("Format:"));
    ComboBox_Quovanta_DXGI_FullscreenResolution =
        DeviceList(d3d11, d3d11Grid, 3, "ComboBox_Quovanta_DXGI_FullscreenResolution",
                   QStringLiteral("Fullscreen resolution:"));
    // The lists depend on one another: the outputs belong to the adapter, and the resolutions to
    // the output and the format. They are therefore rebuilt after the choice has been applied,
    // from the indexes the renderer then holds.
    for (QComboBox* list : {ComboBox_Quovanta_DXGI_Adapter, ComboBox_Quovanta_DXGI_AdapterOutput,
                            ComboBox_Quovanta_DXGI_Format, ComboBox_Quovanta_DXGI_FullscreenResolution})
        connect(list, &QComboBox::activated, this, [this] {
            FDialog->ApplySettings();
            RefreshDevicePage();
        });
    left->addWidget(d3d11);
    left->addStretch(1);

    auto* formats = new QGroupBox(QStringLiteral("Formats"), page);
    auto* grid = new QGridLayout(formats);
    ComboBox_Quovanta_Fullscreen_Multisampling = DeviceList(
        formats, grid, 0, "ComboBox_Quovanta_Fullscreen_Multisampling", QStringLiteral("Multisampling:"));
    ComboBox_Quovanta_Fullscreen_MultisamplingQuality =
        DeviceList(formats, grid, 1, "ComboBox_Quovanta_Fullscreen_MultisamplingQuality",
                   QStringLiteral("Multisampling Quality:"));
    Label_MultisamplingLevels = new QLabel(formats);
    grid->addWidget(Label_MultisamplingLevels, 1, 2);
    Button_Default_Multisampling = DefaultButton(formats, "Button_Default_Multisampling");
    grid->addWidget(Button_Default_Multisampling, 0, 2);
    ComboBox_Quovanta_Fullscreen_BackbufferFormat = DeviceList(
        formats, grid, 2, "ComboBox_Quovanta_Fullscreen_BackbufferFormat", QStringLiteral("Backbuffer:"));
    ComboBox_Quovanta_Fullscreen_ZBufferFormat = DeviceList(
        formats, grid, 3, "ComboBox_Quovanta_Fullscreen_ZBufferFormat", QStringLiteral("Depth-Stencil:"));
    Button_Default_BufferFormats = DefaultButton(formats, "Button_Default_BufferFormats");
    grid->addWidget(Button_Default_BufferFormats, 2, 2);
    // The texture formats the renderer's device supports; a choice waits
    // for the next apply like the buffer formats.
    const char* const textureLists[7][2] = {
        {"ComboBox_Quovanta_RenderTargetTextureFormat", "Backbuffer-Texture (BT):"},
        {"ComboBox_Quovanta_TextureFormatWanted_ARGB", "ARGB:"},
        {"ComboBox_Quovanta_TextureFormatWanted_RGB", "RGB:"},
        {"ComboBox_Quovanta_TextureFormatWanted_ARGB_Compressed", "if compressed"},
        {"ComboBox_Quovanta_TextureFormatWanted_RGB_Compressed", "if compressed"},
        {"ComboBox_Quovanta_TextureFormatWanted_Bump", "Bump:"},
        {"ComboBox_Quovanta_TextureFormatWanted_BumpLuminance", "Bump+Luminance:"},
    };
    // The four lists above occupy the grid rows 0 to 3, so list i goes into row 4 + i: the
    // backbuffer texture into row 4 and the last bump format into row 10.
    for (int i = 0; i < 7; ++i) {
        QComboBox* list =
            DeviceList(formats, grid, 4 + i, textureLists[i][0], QLatin1String(textureLists[i][1]));
        ComboBox_TextureFormats[size_t(i)] = list;
        // The loop variable is captured by value, since the handler runs long after the loop has
        // ended. Nothing reaches the renderer here; the choice is just noted in the dialog.
        connect(list, &QComboBox::activated, this, [this, i](int Index) {
            TZRL_D3D_Renderer* r = Renderer();
            if (!r || Index < 0)
                return;
            // The renderer's list is read at the time of the click and may differ in length from
            // the one the combo box was filled from, hence the range check before the row is used
            // as an index.
            const TZRL_D3DFORMAT_ARRAY& supported = r->FFormats.*TextureFormatLists[size_t(i)].Supported;
            if (size_t(Index) < supported.size())
                FDialog->*TextureFormatLists[size_t(i)].Pending = supported[size_t(Index)];
        });
    }
    Button_Default_TextureFormats = DefaultButton(formats, "Button_Default_TextureFormats");
    // "Def.": the first (the device's most preferred) format of each list.
    connect(Button_Default_TextureFormats, &QPushButton::clicked, this, [this] {
        for (QComboBox* list : ComboBox_TextureFormats)
            if (list->count() > 0) {
                // setCurrentIndex does not send activated, so the signal is sent by hand; without
                // it the list would show the first format while the pending value stayed at the
                // old one. An empty list is skipped and its pending value kept.
                list->setCurrentIndex(0);
                Q_EMIT list->activated(0);
            }
    });
    grid->addWidget(Button_Default_TextureFormats, 4, 2);
    right->addWidget(formats);
    // Stores the sample type, the first half of the pair. The refresh is needed because the second
    // half, the highest quality, decides how many entries the quality list offers.
    connect(ComboBox_Quovanta_Fullscreen_Multisampling, &QComboBox::activated, this, [this](int Index) {
        if (TZRL_D3D_Renderer* r = Renderer();
            r && Index >= 0 && size_t(Index) < r->FSupportedMultiSamplingTypes.size())
            FDialog->NewMultisamplingType = r->FSupportedMultiSamplingTypes[size_t(Index)].first;
        RefreshDevicePage();
    });
    // The quality list is filled from 0 upwards without gaps, so the row number is itself the
    // quality value.
    connect(ComboBox_Quovanta_Fullscreen_MultisamplingQuality, &QComboBox::activated, this,
            [this](int Index) {
                if (Index >= 0)
                    FDialog->NewMultisamplingQuality = uint32_t(Index);
                RefreshDevicePage();
            });
    connect(ComboBox_Quovanta_Fullscreen_BackbufferFormat, &QComboBox::activated, this, [this](int Index) {
        if (TZRL_D3D_Renderer* r = Renderer();
            r && Index >= 0 && size_t(Index) < r->FSupportedFullscreenFormats.size())
            FDialog->NewBackbufferFormat = r->FSupportedFullscreenFormats[size_t(Index)];
        RefreshDevicePage();
    });
    connect(ComboBox_Quovanta_Fullscreen_ZBufferFormat, &QComboBox::activated, this, [this](int Index) {
        if (TZRL_D3D_Renderer* r = Renderer();
            r && Index >= 0 && size_t(Index) < r->FSupportedZBufferFormats.size())
            FDialog->NewZBufferFormat = r->FSupportedZBufferFormats[size_t(Index)];
        RefreshDevicePage();
    });
    // Sets the pending values without looking into the supported types. If the renderer does not
    // list four samples, the refresh leaves the list without a selection.
    connect(Button_Default_Multisampling, &QPushButton::clicked, this, [this] {
        FDialog->NewMultisamplingType = D3DMULTISAMPLE_4_SAMPLES;
        FDialog->NewMultisamplingQuality = 0;
        RefreshDevicePage();
    });
    // Takes the first format of each list the renderer supplies. A pending format is kept when its
    // list is empty, and with no renderer both stay as they are.
    connect(Button_Default_BufferFormats, &QPushButton::clicked, this, [this] {
        if (TZRL_D3D_Renderer* r = Renderer()) {
            if (!r->FSupportedFullscreenFormats.empty())
                FDialog->NewBackbufferFormat = r->FSupportedFullscreenFormats.front();
            if (!r->FSupportedZBufferFormats.empty())
                FDialog->NewZBufferFormat = r->FSupportedZBufferFormats.front();
        }
        RefreshDevicePage();
    });

    auto* output = new QGroupBox(QStringLiteral("Output"), page);
    auto* outputLayout = new QGridLayout(output);
    // Switch i lands in grid row i. The refresh-rate switch must stay at index 2, since the spin
    // box and its "Hz" label are placed in row 2 and the code below refers to
    // CheckBox_OutputSwitch[2].
    for (size_t i = 0; i < std::size(OutputSwitches); ++i) {
        auto* box = new QCheckBox(QLatin1String(OutputSwitches[i].Caption), output);
        box->setObjectName(QLatin1String(OutputSwitches[i].Name));
        outputLayout->addWidget(box, int(i), 0);
        CheckBox_OutputSwitch[i] = box;
    }
    SpinEdit_Quovanta_Fullscreen_RefreshRate = new QSpinBox(output);
    SpinEdit_Quovanta_Fullscreen_RefreshRate->setObjectName(
        QStringLiteral("SpinEdit_Quovanta_Fullscreen_RefreshRate"));
    SpinEdit_Quovanta_Fullscreen_RefreshRate->setRange(0, 200);
    outputLayout->addWidget(SpinEdit_Quovanta_Fullscreen_RefreshRate, 2, 1);
    outputLayout->addWidget(new QLabel(QStringLiteral("Hz"), output), 2, 2);
    Button_Default_AdapterOutputSettings = DefaultButton(output, "Button_Default_AdapterOutputSettings");
    outputLayout->addWidget(Button_Default_AdapterOutputSettings, 3, 2);
    right->addWidget(output);
    right->addStretch(1);
    // Uses toggled instead of clicked, so the spin box follows the check box also when code
    // changes it, as "Def." does.
    connect(CheckBox_OutputSwitch[2], &QCheckBox::toggled, SpinEdit_Quovanta_Fullscreen_RefreshRate,
            &QWidget::setEnabled);
    connect(Button_Default_AdapterOutputSettings, &QPushButton::clicked, this, [this] {
        for (QCheckBox* box : CheckBox_OutputSwitch)
            box->setChecked(true);
        TZRL_D3D_Renderer* r = Renderer();
        // The proposed rate is that of the normal display mode of the adapter in use. With no
        // renderer, or an index outside the adapter list, the boxes are still checked and the rate
        // is left as it was.
        const int adapter = r ? r->Used_AdapterIndex() : -1;
        if (r && adapter >= 0 && adapter < r->SupportedAdaptersCount()) {
            TZRL_DirectX_AdapterDescription a;
            r->GetSupportedAdapters(adapter, a);
            SpinEdit_Quovanta_Fullscreen_RefreshRate->setValue(int(a.DisplayMode_Normal.RefreshRate));
        }
    });

    // "Multihead"
    QWidget* multihead =
        PageControl_Quovanta_Settings->findChild<QWidget*>(QStringLiteral("TabSheet_Multihead"));
    auto* mhLayout = new QVBoxLayout(multihead);
    CheckBox_MultiheadMode = new QCheckBox(QStringLiteral("Enable Multihead"), multihead);
    CheckBox_MultiheadMode->setObjectName(QStringLiteral("CheckBox_MultiheadMode"));
    CheckBox_D3D_Multihead = new QCheckBox(QStringLiteral("D3D-Multihead"), multihead);
    CheckBox_D3D_Multihead->setObjectName(QStringLiteral("CheckBox_D3D_Multihead"));
    CheckBox_D3D_Multihead->setEnabled(false);
    mhLayout->addWidget(CheckBox_MultiheadMode);
    mhLayout->addWidget(CheckBox_D3D_Multihead);
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    // The editor is optional. Without one a stretch takes its space and keeps the two check boxes
    // at the top of the page.
    if (h.MultiheadEditor)
        MultiheadEditor = h.MultiheadEditor(multihead);
    if (MultiheadEditor)
        mhLayout->addWidget(MultiheadEditor->Widget(), 1);
    else
        mhLayout->addStretch(1);
}

// Takes the renderer's state into the widgets and the pending values, discarding choices that were
// not applied. With no renderer the page is greyed out and the pending values stay untouched.
void TForm_GlobalSettingsDLG::LoadDevicePage() {
    TZRL_D3D_Renderer* r = Renderer();
    QWidget* page =
        PageControl_Quovanta_Settings->findChild<QWidget*>(QStringLiteral("TabSheet_Quovanta_Devices"));
    page->setEnabled(r != nullptr);
    CheckBox_MultiheadMode->setEnabled(r != nullptr);
    if (MultiheadEditor && !r)
        MultiheadEditor->Widget()->setEnabled(false);
    if (!r)
        return;
    // The pending values start from the renderer's.
    FDialog->NewBackbufferFormat = r->FUsed_FullscreenMode_Format.load();
    // The pending values have to be set before RefreshDevicePage runs below, because the format
    // and multisampling lists select their rows by them.
    FDialog->NewZBufferFormat = r->FUsed_ZBufferFormat.load();
    FDialog->NewMultisamplingType = r->FUsed_MultisamplingType.load();
    FDialog->NewMultisamplingQuality = r->FUsed_MultisamplingQuality.load();
    // Starts from the wanted formats, the same values ApplyDevicePage compares with later, so a
    // list the operator does not touch causes no setter call.
    for (const TTextureFormatList& t : TextureFormatLists)
        FDialog->*t.Pending = (r->*t.Wanted).load();
    for (size_t i = 0; i < std::size(DeviceSwitches); ++i)
        CheckBox_DeviceSwitch[i]->setChecked((r->*DeviceSwitches[i].Value).load());
    CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode->setChecked(r->FAutoSelect_Adapter.load());
    RefreshDevicePage();
    for (size_t i = 0; i < std::size(OutputSwitches); ++i)
        CheckBox_OutputSwitch[i]->setChecked((r->*OutputSwitches[i].Value).load());
    // Vertical sync is the scene manager's (it remembers and stores it).
    if (const std::optional<int32_t> vsync = SceneValue("VSync"))
        CheckBox_OutputSwitch[0]->setChecked(*vsync != 0);
    // Set explicitly because toggled is not sent when setChecked leaves the state as it was; the
    // spin box could otherwise keep a wrong enabled state after loading.
    SpinEdit_Quovanta_Fullscreen_RefreshRate->setEnabled(CheckBox_OutputSwitch[2]->isChecked());
    SpinEdit_Quovanta_Fullscreen_RefreshRate->setValue(int(r->FUsed_FullscreenMode_RefreshRate.load()));
    CheckBox_MultiheadMode->setChecked(r->FUseMultiheadMode.load());
    CheckBox_D3D_Multihead->setChecked(r->FUseD3DMultiheadMode.load());
    // Load runs after the renderer's values are shown, and its result decides whether the editor
    // can be used.
    if (MultiheadEditor)
        MultiheadEditor->Widget()->setEnabled(MultiheadEditor->Load());
}

// Rebuilds the lists from the renderer and the pending values. It leaves the check boxes and the
// refresh rate alone, so switches the operator has set but not yet applied survive a refresh.
void TForm_GlobalSettingsDLG::RefreshDevicePage() {
    TZRL_D3D_Renderer* r = Renderer();
    if (!r || FDeviceRefreshRekursion)
        return;
    // Blocks a nested call while the lists are half built. There is no return between here and the
    // reset at the end; one added in between would have to clear the flag, or the page would stop
    // refreshing.
    FDeviceRefreshRekursion = true;
    if (ComboBox_Quovanta_RenderAPI->count() == 0)
        for (const TRenderApiItem& item : RenderApiItems)
            ComboBox_Quovanta_RenderAPI->addItem(QLatin1String(item.Caption), item.Value);
    // A value that is not among the offered APIs gives -1, and the entry with the value 0 is shown
    // in its place.
    const int api = ComboBox_Quovanta_RenderAPI->findData(int(r->RenderAPI()));
    ComboBox_Quovanta_RenderAPI->setCurrentIndex(api >= 0 ? api : ComboBox_Quovanta_RenderAPI->findData(0));

    // Clearing and refilling sends no activated signal, so none of the handlers connected in
    // BuildDevicePage takes this for a choice by the operator.
    ComboBox_Quovanta_BaseAdapter->clear();
    for (int32_t i = 0; i < r->SupportedAdaptersCount(); ++i) {
        TZRL_DirectX_AdapterDescription a;
        r->GetSupportedAdapters(i, a);
        ComboBox_Quovanta_BaseAdapter->addItem(AdapterText(a));
    }
    const int adapter = r->Used_AdapterIndex();
    // An index beyond the list clears the selection: index 2 with two adapters gives -1. The
    // tooltip is composed after this, since it quotes the text of the selected row.
    ComboBox_Quovanta_BaseAdapter->setCurrentIndex(adapter < ComboBox_Quovanta_BaseAdapter->count() ? adapter
                                                                                                    : -1);
    ComboBox_Quovanta_BaseAdapter->setToolTip(
        QStringLiteral("Select the adapter (Monitor) you want to use for rendering\nCurrent:\n  ") +
        ComboBox_Quovanta_BaseAdapter->currentText());

    // Selects the first row that holds the wanted format, even if the format occurs again further
    // down. With no match the list shows no selection, and the pending value is not changed.
    auto fillFormats = [](QComboBox* List, const TZRL_D3DFORMAT_ARRAY& Formats, D3DFORMAT Selected) {
        List->clear();
        int selected = -1;
        for (size_t i = 0; i < Formats.size(); ++i) {
            List->addItem(FormatItemText(Formats[i]));
            if (Formats[i] == Selected && selected < 0)
                selected = int(i);
        }
        List->setCurrentIndex(selected);
    };
    fillFormats(ComboBox_Quovanta_Fullscreen_BackbufferFormat, r->FSupportedFullscreenFormats,
                FDialog->NewBackbufferFormat);
    fillFormats(ComboBox_Quovanta_Fullscreen_ZBufferFormat, r->FSupportedZBufferFormats,
                FDialog->NewZBufferFormat);

    ComboBox_Quovanta_Fullscreen_Multisampling->clear();
    int type = -1;
    uint32_t highest = 0;
    for (size_t i = 0; i < r->FSupportedMultiSamplingTypes.size(); ++i) {
        const auto& [t, quality] = r->FSupportedMultiSamplingTypes[i];
        ComboBox_Quovanta_Fullscreen_Multisampling->addItem(MultiSampleTypeToStr(uint32_t(t), false));
        // Besides the row, this notes the highest quality of the pending type, which the quality
        // list below needs. If the type is not found, type stays -1 and the quality list remains
        // empty.
        if (t == FDialog->NewMultisamplingType && type < 0) {
            type = int(i);
            highest = quality;
        }
    }
    ComboBox_Quovanta_Fullscreen_Multisampling->setCurrentIndex(type);
    ComboBox_Quovanta_Fullscreen_MultisamplingQuality->clear();
    // The upper end is included: a highest quality of 3 gives the four entries 0 to 3.
    if (type >= 0)
        for (uint32_t q = 0; q <= highest; ++q)
            ComboBox_Quovanta_Fullscreen_MultisamplingQuality->addItem(QString::number(q));
    // The pending quality may come from another sample type. A pending 5 against the entries 0 to
    // 3 fails 5 < 4 and shows no selection, while the pending value itself stays 5.
    ComboBox_Quovanta_Fullscreen_MultisamplingQuality->setCurrentIndex(
        int(FDialog->NewMultisamplingQuality) < ComboBox_Quovanta_Fullscreen_MultisamplingQuality->count()
            ? int(FDialog->NewMultisamplingQuality)
            : -1);
    // This number belongs to the type the renderer uses now, so it can differ from the length of
    // the quality list, which follows the pending type.
    Label_MultisamplingLevels->setText(QStringLiteral("(") +
                                       QString::number(r->FUsed_MultisamplingMaxQuality.load()) +
                                       QStringLiteral(" Levels)"));
    RefreshDXGILists();
    for (size_t i = 0; i < std::size(TextureFormatLists); ++i)
        fillFormats(ComboBox_TextureFormats[i], r->FFormats.*TextureFormatLists[i].Supported,
                    FDialog->*TextureFormatLists[i].Pending);
    FDeviceRefreshRekursion = false;
}

// Fills the four output lists from the general to the particular and stops at the first level with
// no valid choice. It relies on RefreshDevicePage having checked that there is a renderer.
void TForm_GlobalSettingsDLG::RefreshDXGILists() {
    TZRL_D3D_Renderer* r = Renderer();
    // Turns an index that does not fit the list into "no selection": 3 in a list of three entries
    // gives -1, as does a negative one. The list must be filled before this is called.
    auto select = [](QComboBox* List, int32_t Index) {
        List->setCurrentIndex(Index >= 0 && Index < List->count() ? Index : -1);
    };
    // All four are emptied first, because the early returns below would otherwise leave outputs or
    // resolutions of an earlier choice standing.
    for (QComboBox* list : {ComboBox_Quovanta_DXGI_Adapter, ComboBox_Quovanta_DXGI_AdapterOutput,
                            ComboBox_Quovanta_DXGI_Format, ComboBox_Quovanta_DXGI_FullscreenResolution})
        list->clear();
    // A position in FDXGI_FormatList, not a format code. The same position also picks the mode
    // list of the output further down.
    const int32_t format = r->FDXGI_FormatToUse.load();
    for (const uint32_t f : r->FDXGI_FormatList)
        ComboBox_Quovanta_DXGI_Format->addItem(OutputFormatItemText(f));
    select(ComboBox_Quovanta_DXGI_Format, format);
    // The outputs are listed only for the render kind that chooses its
    // output itself; for the others the group stands greyed out rather than
    // offering empty lists.
    if (QWidget* group = ComboBox_Quovanta_DXGI_Adapter->parentWidget())
        group->setEnabled(!r->FDXGI_AdapterInfos.empty());
    const int32_t adapter = r->FDXGI_AdapterToUse.load();
    for (const TZRL_DXGIAdapterInfos& a : r->FDXGI_AdapterInfos)
        ComboBox_Quovanta_DXGI_Adapter->addItem(a.Description());
    select(ComboBox_Quovanta_DXGI_Adapter, adapter);
    // Without a valid adapter there is nothing to list below it; outputs and resolutions stay
    // empty.
    if (adapter < 0 || size_t(adapter) >= r->FDXGI_AdapterInfos.size())
        return;
    const TZRL_DXGIAdapterInfos& a = r->FDXGI_AdapterInfos[size_t(adapter)];
    for (int32_t i = 0; i < a.OutputCount(); ++i)
        ComboBox_Quovanta_DXGI_AdapterOutput->addItem(DXGIOutputDescriptionStr(a.GetOutput(i)));
    const int32_t output = r->FDXGI_AdapterOuputToUse.load();
    select(ComboBox_Quovanta_DXGI_AdapterOutput, output);
    // The resolutions need both a valid output and a valid format, as the modes are kept per
    // format of an output.
    if (output < 0 || output >= a.OutputCount() || format < 0 || size_t(format) >= r->FDXGI_FormatList.size())
        return;
    // Held in a local of its own because modes refers into it and is used until the end of the
    // function.
    const TZRL_DXGIAdapterOutputInfos o = a.GetOutput(output);
    // The output may carry fewer mode lists than there are formats. For a format beyond them the
    // resolution list stays empty.
    if (size_t(format) >= o.FormatModeList.size())
        return;
    const TZRL_DXGIAdapterOutputModeListForFormat& modes = o.FormatModeList[size_t(format)];
    for (size_t i = 0; i < modes.ModeList.size(); ++i)
        ComboBox_Quovanta_DXGI_FullscreenResolution->addItem(DXGIModeListItemDescription(modes, int32_t(i)));
    select(ComboBox_Quovanta_DXGI_FullscreenResolution, r->FDXGI_AdapterOuputFormatModeToUse.load());
}

// Serves a choice in the adapter list as well as the "Autoselect adapter" box when it is switched
// on. In the second case, only the refresh takes effect.
void TForm_GlobalSettingsDLG::ComboBox_Quovanta_BaseAdapterClick() {
    TZRL_D3D_Renderer* r = Renderer();
    if (!r)
        return;
    // With automatic selection the renderer's choice stands.
    if (!CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode->isChecked() &&
        ComboBox_Quovanta_BaseAdapter->currentIndex() >= 0) {
        // The row can be passed on as it is, since RefreshDevicePage adds the adapters in the
        // renderer's own order, starting at 0.
        r->SetUsed_AdapterIndex(ComboBox_Quovanta_BaseAdapter->currentIndex());
        ImmediateChanged(igDevice);
    }
    RefreshDevicePage();
}

// Handles one half of the settings per call. With Formats false it passes on the API, output
// choices, adapter and multihead mode; with true the formats, multisampling, switches and refresh
// rate. Most setters run only when the value differs from the renderer's, so unchanged settings
// are not announced again.
void TForm_GlobalSettingsDLG::ApplyDevicePage(bool Formats) {
    TZRL_D3D_Renderer* r = Renderer();
    if (!r)
        return;
    if (!Formats) {
        if (ComboBox_Quovanta_RenderAPI->currentIndex() >= 0)
            r->SetRenderAPI(ComboBox_Quovanta_RenderAPI->currentData().toInt());
        // Pairs a list with the renderer's index and its setter, so that the four choices can go
        // through one loop, in the order adapter, output, format, resolution.
        struct TDXGIChoice {
            QComboBox* List;
            std::atomic<int32_t> TZRL_D3D_Renderer::*Value;
            void (TZRL_D3D_Renderer::*Set)(int32_t);
        };
        const TDXGIChoice dxgi[] = {
            {ComboBox_Quovanta_DXGI_Adapter, &TZRL_D3D_Renderer::FDXGI_AdapterToUse,
             &TZRL_D3D_Renderer::SetDXGI_AdapterToUse},
            {ComboBox_Quovanta_DXGI_AdapterOutput, &TZRL_D3D_Renderer::FDXGI_AdapterOuputToUse,
             &TZRL_D3D_Renderer::SetDXGI_AdapterOuputToUse},
            {ComboBox_Quovanta_DXGI_Format, &TZRL_D3D_Renderer::FDXGI_FormatToUse,
             &TZRL_D3D_Renderer::SetDXGI_FormatToUse},
            {ComboBox_Quovanta_DXGI_FullscreenResolution, &TZRL_D3D_Renderer::FDXGI_AdapterOuputFormatModeToUse,
             &TZRL_D3D_Renderer::SetDXGI_AdapterOuputFormatModeToUse},
        };
        // A list without a selection is passed over, and the renderer keeps its own index. This
        // also covers the lists that RefreshDXGILists has left empty.
        for (const TDXGIChoice& c : dxgi)
            if (c.List->currentIndex() >= 0 && c.List->currentIndex() != (r->*c.Value).load())
                (r->*c.Set)(c.List->currentIndex());
        // Asks the box and not FAutoSelect_Adapter: after "Def." the box is already checked, while
        // the flag is not stored until the other half of the apply runs.
        if (!CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode->isChecked() &&
            ComboBox_Quovanta_BaseAdapter->currentIndex() >= 0)
            r->SetUsed_AdapterIndex(ComboBox_Quovanta_BaseAdapter->currentIndex());
        r->SetUseMultiheadMode(CheckBox_MultiheadMode->isChecked());
        // D3D multi-head is switched from the output menu and by remote
        // command; the page only shows it and leaves it as it is.
        return;
    }
    if (FDialog->NewBackbufferFormat != r->FUsed_FullscreenMode_Format.load())
        r->SetUsed_FullscreenMode_Format(FDialog->NewBackbufferFormat);
    if (FDialog->NewZBufferFormat != r->FUsed_ZBufferFormat.load())
        r->SetUsed_ZBufferFormat(FDialog->NewZBufferFormat);
    // Compares with the wanted format, the value the setter changes, and not with a format the
    // device may have chosen in its place.
    for (const TTextureFormatList& t : TextureFormatLists)
        if (FDialog->*t.Pending != (r->*t.Wanted).load())
            (r->*t.SetWanted)(FDialog->*t.Pending);
    if (FDialog->NewMultisamplingType != r->FUsed_MultisamplingType.load())
        r->SetUsed_MultisamplingType(FDialog->NewMultisamplingType);
    if (FDialog->NewMultisamplingQuality != r->FUsed_MultisamplingQuality.load())
        r->SetUsed_MultisamplingQuality(FDialog->NewMultisamplingQuality);
    // The switch is taken into a local first: GCC's sanitizer build misreads
    // the index when it is evaluated inside a call through a member function
    // pointer (the same holds for the device switches below).
    for (size_t i = 0; i < std::size(OutputSwitches); ++i) {
        const TDeviceSwitch& s = OutputSwitches[i];
        const bool on = CheckBox_OutputSwitch[i]->isChecked();
        // Index 0 is the V-sync switch. If the scene has a value for it, the change goes there and
        // the renderer's own setter is skipped; without one the switch is treated like the other
        // two.
        if (i == 0)
            if (const std::optional<int32_t> vsync = SceneValue("VSync")) {
                // The stored number is reduced to on or off before comparing, so a checked box
                // against a stored 1 writes nothing.
                if (on != (*vsync != 0))
                    SetSceneValue("VSync", on);
                continue;
            }
        if (on != (r->*s.Value).load())
            (r->*s.Set)(on);
    }
    // Stores the flag without forcing a re-initialisation, unlike a click on the box.
    r->FAutoSelect_Adapter.store(CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode->isChecked());
    // The rate is passed on even when its switch is off. The spin box is limited to 0 to 200, so
    // the conversion to an unsigned number cannot wrap.
    if (uint32_t(SpinEdit_Quovanta_Fullscreen_RefreshRate->value()) !=
        r->FUsed_FullscreenMode_RefreshRate.load())
        r->SetUsed_FullscreenMode_RefreshRate(uint32_t(SpinEdit_Quovanta_Fullscreen_RefreshRate->value()));
    // The switch and the box's state are taken into locals first: GCC's
    // sanitizer build misreads the index when it is evaluated inside a call
    // through a member function pointer.
    for (size_t i = 0; i < std::size(DeviceSwitches); ++i) {
        const TDeviceSwitch& s = DeviceSwitches[i];
        // The box is compared with the renderer's present flag, not with the state at loading, so
        // a switch changed elsewhere in the meantime is set to what the page shows.
        const bool on = CheckBox_DeviceSwitch[i]->isChecked();
        if (on != (r->*s.Value).load())
            (r->*s.Set)(on);
    }
}

} // namespace marlith
