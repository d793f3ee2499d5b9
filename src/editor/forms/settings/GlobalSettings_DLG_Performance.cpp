// The "Performance" and "View" sub-pages of "Screen": the renderer's frame
// pacing, priorities, texture and video loaders, and what the output shows
// besides the show. All values reach their owners on OK or "Set": the scene
// manager's through its properties (it stores them at shutdown), the rest
// straight into the renderer. Settings whose owner this program does not
// have stay on the page, disabled.

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Settings.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>
#include <optional>

namespace marlith {

namespace {

using TGet = int (*)(const TZRL_D3D_Renderer&);
using TSet = void (*)(TZRL_D3D_Renderer&, int);

// One value of the two pages: a check box (Min == Max == 0) or a number
// field. Scene names the scene manager's property that owns it; Get and Set
// reach the renderer where the manager has none to give. With neither the
// owner is missing here and the control stays disabled. Group: index into
// ScreenGroups.
struct TScreenValue {
    int Group;
    const char* Name;
    const char* Caption;
    // The limits also choose the control, so a number field can't have the range 0 to 0.
    int Min;
    int Max;
    int Step;
    // Used by the group's "Def." button alone; loading never falls back to it. A check box takes
    // any value but 0 as checked.
    int Default;
    // Plain function pointers, which is why the lambdas behind them capture nothing. A row with
    // Set needs Get too, because ApplyPerformancePages compares with the current value before it
    // sets the new one.
    TGet Get;
    TSet Set;
    // Tried before Get. A row with both, such as "UseMultithreading", uses the renderer only when
    // the scene manager gives no value.
    const char* Scene = nullptr;
};

// One box on the "Performance" or "View" page. DefaultButton is the object name of the box's
// "Def." button, not its caption.
struct TScreenGroup {
    bool ViewPage;
    const char* Caption;
    const char* DefaultButton;
};
// The order is fixed by more than the Group numbers in ScreenValues: the code below also addresses
// boxes 0, 3, 4 and 7 directly. Box 3, the video loader, has no rows in ScreenValues and gets its
// fields from VideoLoaderValues.
constexpr TScreenGroup ScreenGroups[] = {
    {false, "Renderer", "Button_QuovantaPerformanceDefault_SleepTimesClick"},
    {false, "FPS in Stopped -mode", "Button_Default_StoppedModeFPS"},
    {false, "Texture loader", "Button_Quovanta_ObjectLoader_DefaultValues"},
    {false, "Video loader", "Button_VideoLoader_DefaultValues"},
    {true, "Miscellaneous settings", "Button_QuovantaPerformanceDefault_AdvancedGraphics"},
    {true, "Screen", "Button_Quovanta_AspectratioDefault"},
    {true, "Black screen fade time (CTRL-B)", "Button_QuovantaDefault_BlendOutFunction"},
    {true, "Freeze screen settings (CTRL-F = manually toggle ON/OFF)",
     "Button_QuovantaDefault_FreezeScreenFunction"},
};

// Reads a renderer field through load() and gives it as int, so that check boxes, numbers and
// flags share one function type.
#define RGET(Field) [](const TZRL_D3D_Renderer& R) { return int(R.Field.load()); }
// Writes the field directly, for values that need no further action in the renderer.
#define RSTORE(Field, Type) [](TZRL_D3D_Renderer& R, int V) { R.Field.store(Type(V)); }
// Goes through the renderer's own setter, for values that have one.
#define RSET(Setter, Type) [](TZRL_D3D_Renderer& R, int V) { R.Setter(Type(V)); }

// The row's position is its index in ScreenValueControls and its place within the box. Some names
// are looked up as text further down, such as "CheckBox_WaitForNextFrame" and its offset field, so
// a renamed row needs its lookups changed as well. Check box captions are read as Latin-1 and
// should stay plain ASCII; number captions are read as UTF-8 and may hold "µ".
const TScreenValue ScreenValues[] = {
    {0, "CheckBox_RenderSleepTime_Always_ON", "Synchronize to refreshrate", 0, 0, 0, 1, nullptr, nullptr,
     "RenderSleepTime_Always_ON"},
    {0, "SpinEdit_Quovanta_RenderSleepTime_Always", "µs  offset", -900000, 0, 1, -1, nullptr, nullptr,
     "RenderSleepTime_Always"},
    {0, "CheckBox_WFG_WaitForGPU", "WFG Wait For GPU", 0, 0, 0, 1, RGET(FWFG_WaitForGPU),
     RSET(SetWFG_WaitForGPU, bool)},
    {0, "SpinEdit_Quovanta_RenderSleepTime_MaxWFG", "µs   offset", -500000, 500000, 1, -1,
     RGET(FRenderSleepTime_MaxWFG), RSET(SetRenderSleepTime_MaxWFG, int32_t)},
    {0, "CheckBox_WaitForNextFrame", "Synchronize to vertical retrace", 0, 0, 0, 0, RGET(FSyncToRasterStatus),
     RSET(SetSyncToRasterStatus, bool)},
    {0, "SpinEdit_WaitForNextFrameOffset", "lines   offset", -10000, 10000, 1, 0,
     RGET(FSyncToRasterStatusOffset), RSTORE(FSyncToRasterStatusOffset, int32_t)},
    {0, "CheckBox_Quovanta_Multithreading", "Multithreading", 0, 0, 0, 1, RGET(FUseMultithreading),
     RSTORE(FUseMultithreading, bool), "UseMultithreading"},
    {0, "SpinEdit_Quovanta_Multithreading_nCoresNOTtoUse", "number of cores NOT to use", 0, 100, 1, 1,
     nullptr, nullptr, "UseMultithreading_nCoresNOTtoUse"},
    {0, "CheckBox_Quovanta_UseTextureCaching", "Texture caching", 0, 0, 0, 1, RGET(FUseTextureCaching),
     RSET(SetUseTextureCaching, bool)},
    {1, "SpinEdit_StoppedMode_FPS", "fps", -1, 20, 1, 1, RGET(FStoppedModeFPS),
     RSET(SetStoppedModeFPS, int32_t)},
    {2, "CheckBox_TransferTexture_EnterCriticalSection_Renderer", "Synchronize to renderer", 0, 0, 0, 1,
     RGET(FTransferTexture_EnterCriticalSection_Rendering),
     RSTORE(FTransferTexture_EnterCriticalSection_Rendering, bool)},
    {2, "SpinEdit_TransferTexture_BlockSize", "pixels block size", 16, 65535, 1, 1024,
     RGET(FTransferTexture_BlockSize), RSET(SetTransferTexture_BlockSize, int32_t)},
    {2, "SpinEdit_TransferTexture_WaitForIdleTime", "ms   waiting time for renderer-idle", -1, 10000, 1, 2,
     RGET(FTransferTexture_WaitForIdleTime), RSTORE(FTransferTexture_WaitForIdleTime, int32_t)},
    {2, "SpinEdit_TransferTexture_SleepAfterTransferTime", "ms   additional waiting time per block", -1, 100,
     1, 1, RGET(FTransferTexture_SleepAfterTransferTime),
     RSTORE(FTransferTexture_SleepAfterTransferTime, int32_t)},
    {4, "CheckBox_HideMouseInFullscreen", "Hide mouse in fullscreen", 0, 0, 0, 1, nullptr, nullptr,
     "HideMouseInFullscreen"},
    {4, "CheckBox_Quovanta_Display_PlayStatus", "Show state infos (PAUSED, STOPPED, volume...)", 0, 0, 0, 1,
     nullptr, nullptr, "Display_PlayStatus"},
    {4, "CheckBox_ShowMultiheadBorders", "Show multihead border rectangles in windowed mode", 0, 0, 0, 1,
     RGET(FShowMultiheadBordersInWindowedMode), RSTORE(FShowMultiheadBordersInWindowedMode, bool)},
    {4, "CheckBox_DoDrawBackBufferRect_UntilTime", "Show backbuffer rectangle for 3s after initialize", 0, 0,
     0, 1, nullptr, nullptr, "DoDrawBackBufferRect_UntilTime"},
    {5, "CheckBox_Screen_StretchOutputToScreen",
     "Stretch output to screen, ignoring aspectratio (No black borders)", 0, 0, 0, 0, RGET(FStretchOutput),
     RSET(SetStretchOutput, bool), "StretchOutputToScreen"},
    {5, "CheckBox_KeepAspectRatioInWindowMode", "Fit Screen to project aspectratio", 0, 0, 0, 1, nullptr,
     nullptr, "KeepAspectRatioInWindowMode"},
    {5, "CheckBox_Screen_FullDesktop", "Full desktop (windowed mode only)", 0, 0, 0, 0, nullptr, nullptr,
     "MaximizeToDesktop"},
    {6, "SpinEdit_BlendOutDurationDefault", "ms (1..60000)", 1, 60000, 500, 1000,
     RGET(FBlendOutDurationDefault), RSET(SetBlendOutDurationDefault, int32_t)},
    {7, "CheckBox_GlobalFreezeScreen_Enabled", "Freeze on position-change commands", 0, 0, 0, 1, nullptr,
     nullptr, "GlobalFreezeScreenEnabled"},
    {7, "CheckBox_GlobalFreezeScreen_EnabledForMouseMoving", "Freeze on mouse-moving locator in editor", 0, 0,
     0, 0, nullptr, nullptr, "GlobalFreezeScreenEnabledForMouseMove"},
    {7, "SpinEdit_GlobalFreezeScreen_StandTime", "ms stand time", 0, 60000, 500, 1000, nullptr, nullptr,
     "GlobalFreezeScreenTimeOutMS"},
    {7, "SpinEdit_GlobalFreezeScreen_FadeTime", "ms fade time", 0, 60000, 500, 1000, nullptr, nullptr,
     "GlobalFreezeScreenFadeDurationMS"},
};

#undef RGET
#undef RSTORE
#undef RSET

// The video loader's two pauses, stored at once by the video engine's keys.
struct TVideoLoaderValue {
    const char* Name;
    const char* Caption;
    // The name under which the pause is kept in the global settings, read in LoadPerformancePages
    // and written in ApplyPerformancePages.
    const char* Key;
};
// In the order of SpinEdit_VideoLoader, which is filled and read by the same index.
constexpr TVideoLoaderValue VideoLoaderValues[] = {
    {"SpinEdit_SleepTime_forVideoThread_PerFrame_InPreloadArea",
     "ms   sleep time per frame while in preload-area (video-thread)",
     "SleepTime_forVideoThread_PerFrame_InPreloadArea"},
    {"SpinEdit_SleepTime_VideoLoaderSerializer",
     "ms   sleep time after loading (=gap for serialized loading)", "SleepTime_VideoLoaderSerializer"},
};
// Serves both pauses, as the value for a key not yet stored and for the "Def." button.
constexpr int VideoLoaderDefault = 100;

// The position is the numeric value of TThreadPriority: the combo index is cast to that type and
// back, so names and enum have to keep the same order.
const char* const PriorityNames[] = {"Idle",   "Lowest",  "Lower",       "Normal",
                                     "Higher", "Highest", "TimeCritical"};

// On a processor with 8 cores this gives "Multithreading  (8 cores found)". Qt reports 1 when it
// can't detect the number, which then reads as a single core.
QString MultithreadingCaption() {
    const int cores = QThread::idealThreadCount();
    return cores <= 1 ? QStringLiteral("Multithreading  (Singlecore CPU found)")
                      : QStringLiteral("Multithreading  (%1 cores found)").arg(cores);
}

} // namespace

// Builds both pages from the tables above. The tab pages have to exist already under the two names
// searched here. Values, the entries of the priority lists and the final enabled states come from
// LoadPerformancePages.
void TForm_GlobalSettingsDLG::BuildPerformancePages() {
    QWidget* performance =
        PageControl_Quovanta_Settings->findChild<QWidget*>(QStringLiteral("TabSheet_Quovanta_Performance"));
    QWidget* view =
        PageControl_Quovanta_Settings->findChild<QWidget*>(QStringLiteral("TabSheet_Quovanta_Viewing"));
    performance->setToolTip(QStringLiteral("Adjust render-settings to optimize drawing-speed"));
    auto* performanceLayout = new QVBoxLayout(performance);
    auto* viewLayout = new QVBoxLayout(view);
    // Both arrays run parallel to ScreenGroups, so a row's Group finds its form and its box
    // directly.
    std::array<QFormLayout*, std::size(ScreenGroups)> forms{};
    std::array<QGroupBox*, std::size(ScreenGroups)> groups{};
    for (size_t g = 0; g < std::size(ScreenGroups); ++g) {
        QWidget* page = ScreenGroups[g].ViewPage ? view : performance;
        auto* box = new QGroupBox(QLatin1String(ScreenGroups[g].Caption), page);
        forms[g] = new QFormLayout(box);
        groups[g] = box;
        (ScreenGroups[g].ViewPage ? viewLayout : performanceLayout)->addWidget(box);
        // Placed inside the loop because the layout shows the boxes in the order they are added;
        // after the loop this box would end up at the bottom.
        if (g == 0) {
            // Priorities sit after the renderer group.
            auto* priorities = new QGroupBox(QStringLiteral("Priorities"), performance);
            priorities->setToolTip(QStringLiteral(
                "Adjust the priority of the render- and object-loader-thread. Higher priority causes higher "
                "frame-rates but also a slower reaction to user-inputs."));
            auto* form = new QFormLayout(priorities);
            ComboBox_Quovanta_RenderPriority = new QComboBox(priorities);
            ComboBox_Quovanta_RenderPriority->setObjectName(
                QStringLiteral("ComboBox_Quovanta_RenderPriority"));
            ComboBox_Quovanta_ObjectLoaderPriority = new QComboBox(priorities);
            ComboBox_Quovanta_ObjectLoaderPriority->setObjectName(
                QStringLiteral("ComboBox_Quovanta_ObjectLoaderPriority"));
            form->addRow(QStringLiteral("Renderer"), ComboBox_Quovanta_RenderPriority);
            form->addRow(QStringLiteral("Object-loader"), ComboBox_Quovanta_ObjectLoaderPriority);
            auto* def = new QPushButton(QStringLiteral("Def."), priorities);
            def->setObjectName(QStringLiteral("Button_QuovantaPerformanceDefault_Prioritys"));
            form->addRow(def);
            // The priorities are not in ScreenValues, so ScreenGroupDefaults doesn't reach them
            // and this button sets them itself. It moves the lists only; the renderer follows in
            // ApplyPerformancePages.
            connect(def, &QPushButton::clicked, this, [this] {
                ComboBox_Quovanta_RenderPriority->setCurrentIndex(int(TThreadPriority::tpHighest));
                ComboBox_Quovanta_ObjectLoaderPriority->setCurrentIndex(int(TThreadPriority::tpHigher));
            });
            performanceLayout->addWidget(priorities);
        }
    }
    // Sized before the loop, as each control is stored at its row's index.
    ScreenValueControls.assign(std::size(ScreenValues), nullptr);
    for (size_t i = 0; i < std::size(ScreenValues); ++i) {
        const TScreenValue& v = ScreenValues[i];
        QWidget* parent = groups[size_t(v.Group)];
        QWidget* control;
        if (v.Min == 0 && v.Max == 0) {
            auto* box = new QCheckBox(QLatin1String(v.Caption), parent);
            forms[size_t(v.Group)]->addRow(box);
            control = box;
        } else {
            auto* spin = new QSpinBox(parent);
            // The field holds every value to these limits. If the renderer had a block size of 8,
            // the field would show 16, and applying would write 16 because it differs.
            spin->setRange(v.Min, v.Max);
            spin->setSingleStep(v.Step);
            forms[size_t(v.Group)]->addRow(spin, new QLabel(QString::fromUtf8(v.Caption), parent));
            control = spin;
        }
        control->setObjectName(QLatin1String(v.Name));
        // A first state only: LoadPerformancePages decides anew for each control, by whether its
        // owner gives a value.
        control->setEnabled(v.Get != nullptr);
        ScreenValueControls[i] = control;
    }
    SpinEdit_GlobalFreezeScreen_FadeTime =
        qobject_cast<QSpinBox*>(ScreenValueControl("SpinEdit_GlobalFreezeScreen_FadeTime"));
    ComboBox_GlobalFreezeScreen_Mode = new QComboBox(groups[7]);
    ComboBox_GlobalFreezeScreen_Mode->setObjectName(QStringLiteral("ComboBox_GlobalFreezeScreen_Mode"));
    // The entry's index is the mode number that is exchanged with the scene manager, so new
    // entries belong at the end.
    ComboBox_GlobalFreezeScreen_Mode->addItems(
        {QStringLiteral("Wait while busy"), QStringLiteral("Immediate"), QStringLiteral("Manually")});
    forms[7]->addRow(ComboBox_GlobalFreezeScreen_Mode, new QLabel(QStringLiteral("Mode"), groups[7]));
    // Added by hand, since its value belongs to the remote commands manager, which the rows of
    // ScreenValues can't reach.
    CheckBox_ShowIDString = new QCheckBox(QStringLiteral("Show ID input string on screen"), groups[4]);
    CheckBox_ShowIDString->setObjectName(QStringLiteral("CheckBox_ShowIDString"));
    forms[4]->addRow(CheckBox_ShowIDString);
    for (size_t i = 0; i < std::size(VideoLoaderValues); ++i) {
        auto* spin = new QSpinBox(groups[3]);
        spin->setObjectName(QLatin1String(VideoLoaderValues[i].Name));
        // The same limits as the clamps used when these pauses are loaded and written.
        spin->setRange(-1, 1000);
        forms[3]->addRow(spin, new QLabel(QLatin1String(VideoLoaderValues[i].Caption), groups[3]));
        SpinEdit_VideoLoader[i] = spin;
    }
    // A second loop, so that each button lands below all rows of its box, including the ones added
    // by hand above.
    for (size_t g = 0; g < std::size(ScreenGroups); ++g) {
        auto* def = new QPushButton(QStringLiteral("Def."), groups[g]);
        def->setObjectName(QLatin1String(ScreenGroups[g].DefaultButton));
        forms[g]->addRow(def);
        connect(def, &QPushButton::clicked, this, [this, g] { ScreenGroupDefaults(int(g)); });
    }
    performanceLayout->addStretch(1);
    viewLayout->addStretch(1);
    // The line offset only counts while the retrace sync is on.
    auto* retrace = qobject_cast<QCheckBox*>(ScreenValueControl("CheckBox_WaitForNextFrame"));
    // The load and the defaults call the same method directly, since toggled is silent when the
    // state doesn't change.
    connect(retrace, &QCheckBox::toggled, this, [this] { UpdateRetraceOffsetEnabled(); });
}

// Finds a control by its row's Name and returns null for an unknown one. Most callers here use the
// result without a test, so they may ask only for names that stand in ScreenValues.
QWidget* TForm_GlobalSettingsDLG::ScreenValueControl(const char* Name) const {
    for (size_t i = 0; i < std::size(ScreenValues); ++i)
        if (qstrcmp(ScreenValues[i].Name, Name) == 0)
            return ScreenValueControls[i];
    return nullptr;
}

// Has to run after anything that enables controls by owner alone. The state has an effect beyond
// the display: a disabled field is passed over by ScreenGroupDefaults and ApplyPerformancePages,
// so the renderer keeps its offset while the sync is off.
void TForm_GlobalSettingsDLG::UpdateRetraceOffsetEnabled() {
    auto* retrace = qobject_cast<QCheckBox*>(ScreenValueControl("CheckBox_WaitForNextFrame"));
    ScreenValueControl("SpinEdit_WaitForNextFrameOffset")->setEnabled(Renderer() && retrace->isChecked());
}

// Puts the defaults into the controls of one box; the owners see them only when the pages are
// applied. Disabled controls keep what they show. For box 6, for example, the one field goes to
// 1000 ms.
void TForm_GlobalSettingsDLG::ScreenGroupDefaults(int Group) {
    for (size_t i = 0; i < std::size(ScreenValues); ++i) {
        const TScreenValue& v = ScreenValues[i];
        if (v.Group != Group || !ScreenValueControls[i]->isEnabled())
            continue;
        int value = v.Default;
        // The only default that depends on the machine: off with a single core, on with two or
        // more.
        if (qstrcmp(v.Name, "CheckBox_Quovanta_Multithreading") == 0)
            value = QThread::idealThreadCount() > 1;
        if (auto* box = qobject_cast<QCheckBox*>(ScreenValueControls[i]))
            box->setChecked(value != 0);
        else if (auto* spin = qobject_cast<QSpinBox*>(ScreenValueControls[i]))
            spin->setValue(value);
    }
    if (Group == 3)
        for (QSpinBox* spin : SpinEdit_VideoLoader)
            spin->setValue(VideoLoaderDefault);
    // The miscellaneous defaults include vertical sync of the device page.
    if (Group == 4)
        CheckBox_OutputSwitch[0]->setChecked(true);
    // Not part of ScreenValues, so the loop above passed it by. It is reset only if the scene
    // manager has a mode to set.
    if (Group == 7 && ComboBox_GlobalFreezeScreen_Mode->isEnabled())
        ComboBox_GlobalFreezeScreen_Mode->setCurrentIndex(int(rfmWaitUntilLoaded));
    UpdateRetraceOffsetEnabled();
}

// Asks the scene manager for a property through the dialog's hook. An empty result means that
// nobody there owns the value, which is different from a value of 0; callers then turn to the
// renderer or disable the control.
std::optional<int32_t> TForm_GlobalSettingsDLG::SceneValue(const char* Property) const {
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    if (!h.SceneValue)
        return std::nullopt;
    return h.SceneValue(QLatin1String(Property));
}

// The counterpart to SceneValue; without the hook the value is dropped. Callers therefore write
// only what SceneValue could read, or test that the control is enabled.
void TForm_GlobalSettingsDLG::SetSceneValue(const char* Property, int32_t Value) const {
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    if (h.SetSceneValue)
        h.SetSceneValue(QLatin1String(Property), Value);
}

// Fills both pages and decides which controls can be used. It has to run before
// ApplyPerformancePages, which treats enabled controls as holding their owner's value and writes
// the video loader pauses in any case.
void TForm_GlobalSettingsDLG::LoadPerformancePages() {
    TZRL_D3D_Renderer* r = Renderer();
    for (size_t i = 0; i < std::size(ScreenValues); ++i) {
        const TScreenValue& v = ScreenValues[i];
        QWidget* control = ScreenValueControls[i];
        // The scene manager comes first and the renderer second. ApplyPerformancePages asks in the
        // same order, so a value returns to where it came from.
        std::optional<int32_t> value = v.Scene ? SceneValue(v.Scene) : std::nullopt;
        if (!value && r && v.Get)
            value = v.Get(*r);
        // Without a value from either owner the control is disabled and keeps its old contents,
        // and applying leaves it out.
        control->setEnabled(value.has_value());
        if (!value)
            continue;
        if (auto* box = qobject_cast<QCheckBox*>(control))
            box->setChecked(*value != 0);
        else if (auto* spin = qobject_cast<QSpinBox*>(control))
            spin->setValue(*value);
    }
    qobject_cast<QCheckBox*>(ScreenValueControl("CheckBox_Quovanta_Multithreading"))
        ->setText(MultithreadingCaption());
    for (QComboBox* list : {ComboBox_Quovanta_RenderPriority, ComboBox_Quovanta_ObjectLoaderPriority}) {
        // Cleared first, because the page can be loaded more than once and the names would pile
        // up.
        list->clear();
        for (const char* name : PriorityNames)
            list->addItem(QLatin1String(name));
        list->setEnabled(r != nullptr);
    }
    if (r) {
        ComboBox_Quovanta_RenderPriority->setCurrentIndex(int(r->FRendererPriority.load()));
        ComboBox_Quovanta_ObjectLoaderPriority->setCurrentIndex(int(r->FObjectLoaderPriority.load()));
    }
    // Stored numbers may lie outside the range: 5000 is shown as 1000 and -7 as -1. A key that is
    // not there gives 100.
    for (size_t i = 0; i < std::size(VideoLoaderValues); ++i)
        SpinEdit_VideoLoader[i]->setValue(std::clamp(
            GlobalSettings_ReadInteger(QLatin1String(GlobalSettingsSection),
                                       QLatin1String(VideoLoaderValues[i].Key), VideoLoaderDefault),
            -1, 1000));
    const std::optional<int32_t> mode = SceneValue("GlobalFreezeScreenMode");
    ComboBox_GlobalFreezeScreen_Mode->setEnabled(mode.has_value());
    // A mode number without an entry, such as 3 or -1, shows the first entry.
    if (mode)
        ComboBox_GlobalFreezeScreen_Mode->setCurrentIndex(
            *mode >= 0 && *mode < ComboBox_GlobalFreezeScreen_Mode->count() ? *mode : 0);
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    TZRL_RemoteCommands_Manager* commands = h.RemoteCommands ? h.RemoteCommands() : RemoteCommands_Manager();
    CheckBox_ShowIDString->setEnabled(commands != nullptr);
    // The manager stores hiding while the box offers showing, hence the negation here and in
    // ApplyPerformancePages. Without a manager the box is unchecked and disabled.
    CheckBox_ShowIDString->setChecked(commands && !commands->HideIDString());
    // Last, because the loop above enables the offset field as soon as the renderer gives a value,
    // whether or not the sync is on.
    UpdateRetraceOffsetEnabled();
}

// Gives the contents of the pages back to their owners. Values from ScreenValues are written only
// if they differ from the owner's current one, so applying an unchanged page triggers none of
// their setters.
void TForm_GlobalSettingsDLG::ApplyPerformancePages() {
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    if (TZRL_RemoteCommands_Manager* commands =
            h.RemoteCommands ? h.RemoteCommands() : RemoteCommands_Manager())
        commands->SetHideIDString(!CheckBox_ShowIDString->isChecked());
    if (ComboBox_GlobalFreezeScreen_Mode->isEnabled() && ComboBox_GlobalFreezeScreen_Mode->currentIndex() >= 0)
        SetSceneValue("GlobalFreezeScreenMode", ComboBox_GlobalFreezeScreen_Mode->currentIndex());
    TZRL_D3D_Renderer* r = Renderer();
    for (size_t i = 0; i < std::size(ScreenValues); ++i) {
        const TScreenValue& v = ScreenValues[i];
        // Disabled means no owner or, for the retrace offset, no effect at present; such contents
        // must not be written.
        if (!ScreenValueControls[i]->isEnabled())
            continue;
        int value = 0;
        if (auto* box = qobject_cast<QCheckBox*>(ScreenValueControls[i]))
            value = box->isChecked();
        else if (auto* spin = qobject_cast<QSpinBox*>(ScreenValueControls[i]))
            value = spin->value();
        // The owner that gave the value takes it back.
        if (const std::optional<int32_t> scene = v.Scene ? SceneValue(v.Scene) : std::nullopt) {
            if (value != *scene)
                SetSceneValue(v.Scene, value);
        } else if (r && v.Set && value != v.Get(*r)) {
            v.Set(*r, value);
        }
    }
    // The frame-rate limit has no control here: its stored values stay.
    if (r) {
        // An index of -1 means that nothing is chosen, and would not be a valid priority after the
        // cast.
        if (ComboBox_Quovanta_RenderPriority->currentIndex() >= 0)
            r->SetRenderPriority(TThreadPriority(ComboBox_Quovanta_RenderPriority->currentIndex()));
        if (ComboBox_Quovanta_ObjectLoaderPriority->currentIndex() >= 0)
            r->SetObjectLoaderPriority(
                TThreadPriority(ComboBox_Quovanta_ObjectLoaderPriority->currentIndex()));
    }
    // The video engine reads its pauses from the settings whenever it waits.
    for (size_t i = 0; i < std::size(VideoLoaderValues); ++i)
        GlobalSettings_WriteInteger(QLatin1String(GlobalSettingsSection),
                                    QLatin1String(VideoLoaderValues[i].Key),
                                    std::clamp(SpinEdit_VideoLoader[i]->value(), -1, 1000));
}

} // namespace marlith
