#pragma once

// The global settings dialog: one non-modal, stay-on-top window in which the
// operator sees and changes the program-wide settings. The dialog keeps
// almost nothing itself: opening it copies the owners' values (wave mixer,
// media manager, search-path manager, program core, main window) into the
// controls, and OK or "Set" hands them back. Some controls act at once
// (sound devices, channel modes and matrices, waveform-cache drives). The
// dialog stores only its size and the pages last shown, in the section
// "GlobalSettingsDialog" of the global settings file.

#include "audio/Audio_Types.h"
#include "platform/gl/RenderTypes.h"
#include "ui/forms/Standard_DLG.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace marlith {

class TCachedFileAccessManager;
class TFrame_CacheFileManager;
class TFormKTRBaseClass;
class TFrame_KTR_ColorBox;
class TGlobalMediaManager;
class TGlobal_streamingMEDIAObjectsManager;
class TKTR_ThemeManager;
class TMouseUpDownEdit;
struct TZRL_ColormanagementShaderStatus;
class TZRL_RemoteCommands_Manager;
class TZRL_D3D_Renderer;
class TGlobalRegistryManager;
class TSearchPathManager;
class TWaveMixer;
class TForm_GlobalSettingsDLG;
struct TGlobalSettingsImmediateValues;

inline constexpr const char* GlobalSettingsDialogSection = "GlobalSettingsDialog";
inline constexpr const char* GlobalSettingsDialogLogSource = "Global settings dialog";

// The main window's presenter mode: its two switches and the remote-command
// texts of the keys left, right, dot, page up and page down.
struct TGlobalSettingsPresenter {
    bool PresenterMode = false;
    bool AlwaysToggleESCF5 = false;
    std::array<QString, 5> Keys;
};

// The multi-head preset editor on the "Multihead" page. The editor lives in
// a library above the dialog; the program hands it in through the hooks.
class TGlobalSettingsMultiheadEditor {
public:
    virtual ~TGlobalSettingsMultiheadEditor() = default;
    // The editor's frame (owned by the page once placed).
    virtual QWidget* Widget() = 0;
    // Binds the editor to the renderer's presets, follows its current
    // preset and clears the change mark; false when the presets cannot be
    // edited here (show-network server mode, no renderer).
    virtual bool Load() = 0;
    virtual void IdleAction(int64_t IdleTime) = 0;
    // OK and Set: saves the current preset when the editor changed it.
    virtual void ApplyOK() = 0;
    // Cancel: the current preset, the output and the preset files go back
    // to what they were when the editor was loaded or last applied.
    virtual void Cancel() {}
};

// Where the dialog finds the owners of its settings. Every empty member
// takes the program's own owner (or does nothing when the program has none).
struct TGlobalSettingsDialogHooks {
    // The program is shutting down: Execute does nothing.
    std::function<bool()> ShuttingDown;
    std::function<TGlobalMediaManager*()> MediaManager;
    std::function<TWaveMixer*()> Mixer;
    std::function<TSearchPathManager*()> SearchPath;
    std::function<TGlobalRegistryManager*()> Registry;
    // The descriptions of the sound devices in device order.
    std::function<QStringList()> SoundDevices;
    // Releases every sound device (players, streams, device objects).
    std::function<void()> ReleaseSoundDevices;
    // What wave player n really plays on, and its speaker layout.
    std::function<QString(int32_t Player)> PlayerDeviceInfo;
    std::function<QString(int32_t Player)> PlayerSpeakerInfo;
    // The main window's presenter settings.
    std::function<TGlobalSettingsPresenter()> Presenter;
    std::function<void(const TGlobalSettingsPresenter&)> SetPresenter;
    // The remote-command menu: the base string of the chosen command, empty
    // when none was chosen (default: the remote-command interpreter's menu).
    std::function<QString()> SelectRemoteCommand;
    // The main window shows its positions in the (new) time format.
    std::function<void()> RefreshTimeDisplays;
    // Where the folder dialog of the search path starts when it has no folder yet.
    std::function<QString()> ProjectsFolder;
    // The file cache of a caching page: 0 file informations, 1 screen
    // textures, 2 waveform overviews (nullptr: the page is disabled).
    std::function<TCachedFileAccessManager*(int Page)> CacheManager;
    // The media element registry (default: the program's).
    std::function<TGlobal_streamingMEDIAObjectsManager*()> FilterRegistry;
    // The renderer (default: the program's, while it lives).
    std::function<TZRL_D3D_Renderer*()> Renderer;
    // The scene manager's display settings by the name of its property
    // ("HideMouseInFullscreen", "GlobalFreezeScreenMode", ...; switches as 0
    // and 1). A control bound to the manager takes the renderer's value when
    // the manager gives none, and stays disabled when neither has it.
    std::function<std::optional<int32_t>(const QString& Property)> SceneValue;
    std::function<void(const QString& Property, int32_t Value)> SetSceneValue;
    // The live colour-management record of the output (none: the page stays
    // disabled).
    std::function<TZRL_ColormanagementShaderStatus*()> ColorManagement;
    // The remote-command interpreter (default: the program's).
    std::function<TZRL_RemoteCommands_Manager*()> RemoteCommands;
    // The theme manager (default: the program's); its host reaches the main
    // window, the hint window and the transparency values.
    std::function<TKTR_ThemeManager*()> Themes;
    // The names of the window styles, sorted (default: the style manager's).
    std::function<QStringList()> StyleNames;
    // The theme file to save to, asked with Start as the proposed name;
    // empty when the operator cancelled (default: a file dialog).
    std::function<QString(const QString& Start)> SaveThemeFileName;
    // The hint window stays visible (while its transparency is being set).
    std::function<void(bool)> SetHintWindowStayVisible;
    // The window that owns the form (the main window).
    std::function<QWidget*()> Owner;
    // Makes the multi-head preset editor for the "Multihead" page (none:
    // the page keeps only its switches).
    std::function<std::unique_ptr<TGlobalSettingsMultiheadEditor>(QWidget* Parent)> MultiheadEditor;
};

// The dialog object: one per program, made at start-up; the form is made by
// the first Execute and lives until the program ends.
class TGlobalSettingsDLG {
public:
    explicit TGlobalSettingsDLG(TGlobalSettingsDialogHooks Hooks = {});
    ~TGlobalSettingsDLG();
    TGlobalSettingsDLG(const TGlobalSettingsDLG&) = delete;
    TGlobalSettingsDLG& operator=(const TGlobalSettingsDLG&) = delete;

    // Loads every setting into the window and shows it, on the main page
    // named Name_Main_TabSheet and the screen page named
    // Name_Quovanta_Settings_TabSheet (empty: the pages remembered). Always
    // false; does nothing while another Execute runs or the program shuts down.
    bool Execute(const QString& Name_Main_TabSheet = QString(),
                 const QString& Name_Quovanta_Settings_TabSheet = QString());
    // Hands every applied control's value to its owner and stores the
    // dialog's own keys. An entry that cannot be taken (see the form's
    // CheckInput) is told and nothing is applied: false.
    bool ApplySettings();
    // The main window applied a new application style: the style list shows
    // it (nothing while the form does not exist).
    void ApplicationStyleChanged();

    TForm_GlobalSettingsDLG* Form() const { return Form_GlobalSettingsDLG.data(); }
    const TGlobalSettingsDialogHooks& Hooks() const { return FHooks; }

    // The owners, through the hooks.
    TGlobalMediaManager* MediaManager() const;
    TWaveMixer* Mixer() const;
    TSearchPathManager* SearchPath() const;
    TGlobalRegistryManager* Registry() const;

    // Wave player (0..3 = A..D) whose channel matrix the sound page shows.
    int32_t CurrentWaveplayerMatrixIndex = 0;
    bool Refresh_AudioGraphiData = false;
    bool Refresh_CachedThumbnails = false;
    bool Refresh_CachedTextures = false;
    bool FSelectName_Rekursion = false;
    // Device values that wait for the next apply: formats and multisampling.
    D3DFORMAT NewBackbufferFormat = 0;
    D3DFORMAT NewZBufferFormat = 0;
    D3DFORMAT NewTextureFormat_RenderTargets = 0;
    D3DFORMAT NewTextureFormat_Wanted_ARGB = 0;
    D3DFORMAT NewTextureFormat_Wanted_RGB = 0;
    D3DFORMAT NewTextureFormat_Wanted_ARGB_Compresed = 0;
    D3DFORMAT NewTextureFormat_Wanted_RGB_Compresed = 0;
    D3DFORMAT NewTextureFormat_Wanted_BumpMapping = 0;
    D3DFORMAT NewTextureFormat_Wanted_BumpMappingLuminance = 0;
    D3DMULTISAMPLE_TYPE NewMultisamplingType = D3DMULTISAMPLE_NONE;
    uint32_t NewMultisamplingQuality = 0;
    // The unused-filter list was edited: the next apply hands it over.
    bool UnusedFiltersChanged = false;

private:
    void LoadSettings(bool Showing, const QString& MainPage, const QString& ScreenPage);

    TGlobalSettingsDialogHooks FHooks;
    QPointer<TForm_GlobalSettingsDLG> Form_GlobalSettingsDLG;
};

// The program's dialog (nullptr before InstallGlobalSettingsDLG).
TGlobalSettingsDLG* GlobalSettingsDLG();
void InstallGlobalSettingsDLG(TGlobalSettingsDLG* Dialog);

// Logs Text with the dialog's source tag.
void LogSettingsDialogMessage(const QString& Text);

// The window "Global settings".
class TForm_GlobalSettingsDLG : public TForm_StandardDLG {
    Q_OBJECT
public:
    explicit TForm_GlobalSettingsDLG(TGlobalSettingsDLG* Dialog, QWidget* Owner = nullptr);
    ~TForm_GlobalSettingsDLG() override;

    bool NoSizeRestoring() const override { return true; }
    void IdleAction(int64_t IdleTime) override;

    // Brings the main page (or the screen page) with that object name to the
    // front; false when there is none (or it is hidden).
    bool SelectMainPage(const QString& Name);
    bool SelectScreenPage(const QString& Name);
    QWidget* ActiveMainPage() const;
    // The size that shows every tab and every page whole, within the screen.
    QSize ContentSize() const;

    // ----- the pages -----
    QScrollArea* ScrollBox_Content = nullptr;
    QTabWidget* PageControl_GlobalSettings = nullptr;
    QWidget* TabSheet_FileAssociations = nullptr;
    QWidget* TabSheet_SearchPath = nullptr;
    QWidget* TabSheet_FileCaching = nullptr;
    QWidget* TabSheet_EditorSettings_UndoBackup = nullptr;
    QWidget* TabSheet_QuovantaSettings = nullptr;
    QWidget* TabSheet_Sound = nullptr;
    QWidget* TabSheet_DVEXSettings = nullptr;
    QWidget* TabSheet_DirectShow_Settings = nullptr;
    QWidget* TabSheet_System = nullptr;
    QWidget* TabSheet_EditorSettings_Appearance = nullptr;
    QWidget* TabSheet_EditorSettings_Presenter = nullptr;
    QTabWidget* PageControl_Quovanta_Settings = nullptr;
    QTabWidget* PageControl_Caching = nullptr;
    QPushButton* Button_Set = nullptr;

    // ----- "Sound" -----
    QTabWidget* PageControl_Sound = nullptr;
    QPushButton* Button_RefreshAudioDevices = nullptr;
    std::array<QComboBox*, 4> ComboBox_WaveDevices{};
    std::array<QComboBox*, 4> ComboBox_WaveDevices_Mode{};
    std::array<QLabel*, 4> Label_SoundDeviceInfo{};
    std::array<QLabel*, 4> Label_SoundDeviceInfo_OutputMode{};
    std::array<QWidget*, 4> TabSheet_Matrix{};
    QWidget* Panel_MatrixMixing = nullptr;
    QToolButton* SpeedButton_AudioChannelMixer_OneToOne = nullptr;
    QToolButton* SpeedButton_AudioChannelMixer_DownMix_Stereo_Default = nullptr;
    QTableWidget* StringGrid_AudioChannelMixer = nullptr;

    // Refills the device lists and labels; Reset releases the devices first.
    void ShowAudioDevices(bool Reset);
    // The refresh button (Sender nullptr) or a device list's choice.
    void Button_RefreshAudioDevicesClick(QComboBox* Sender);
    void ComboBox_WaveDevices_Mode_Select();
    void PageControl_SoundChange();
    void StringGrid_AudioChannelMixerSetEditText(int Col, int Row, const QString& Text);
    void SpeedButton_AudioChannelMixer_OneToOneClick();
    void SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick();
    bool FNeedsUpdate_UpdateAudioDevicesList = false;

    // ----- "Associations", "Search-path", "Caching" -----
    QTreeWidget* VirtualStringTree_LinkedFileTypes = nullptr;
    QPlainTextEdit* Memo_SearchPath = nullptr;
    QPushButton* Button_AddPath = nullptr;
    QListWidget* CheckListBox_AudioGraphicDataSources = nullptr;
    QPushButton* Button_AudioGraphicDataSources_ScanDrives = nullptr;
    QPushButton* Button_AudioGraphicDataSources_Default = nullptr;
    bool FNeeds_Update_Associations = false;
    // Builds the file-type tree from the program's table of file types.
    void BuildFileTypeTree();
    // Writes the item's check state to its row's link flag and links or
    // unlinks the type.
    void ApplyFileTypeLink(QTreeWidgetItem* Item);
    // Appends the folder of FileName to the search path.
    void AddSearchPathOfFile(const QString& FileName);
    void ShowDrivesList();
    // Binds the shown cache page to its cache (re-read once after each load).
    void ShowCachePage();
    std::array<TFrame_CacheFileManager*, 3> Frame_CacheFileManager{};
    void CheckListBox_AudioGraphicDataSourcesClickCheck();

    // ----- "Editor / Tools", "System", "Presenter", "D-VEX" -----
    QSpinBox* SpinEdit_UndoSteps = nullptr;
    QSpinBox* SpinEdit_BackupVersions = nullptr;
    QCheckBox* CheckBox_Tools_LockedAtStartup = nullptr;
    QGroupBox* RadioGroup_Timeformat = nullptr;
    std::array<QRadioButton*, 3> RadioGroup_Timeformat_Items{};
    QSpinBox* SpinEdit_UpdatePlayback_FreqeqncyMS = nullptr;
    QSpinBox* SpinEdit_QueueIdleAction_FreqeqncyMS = nullptr;
    QLineEdit* MouseUpDownEdit_PCClockSpeedRate = nullptr;
    QCheckBox* CheckBox_Modes_PresenterMode = nullptr;
    QCheckBox* CheckBox_PresenterModeAlwaysToggleESCF5 = nullptr;
    // LEFT, RIGHT, DOT, PGUP, PGDN.
    std::array<QLineEdit*, 5> LabeledEdit_PresenterMode{};
    int TimeFormatIndex() const;
    // A presenter key's double-click: the chosen command is added to its text.
    void LabeledEdit_PresenterMode_ExecOn_XYZ_ShowCommandSelector(QLineEdit* Edit);

    // ----- "Theme / Appearance" -----
    QComboBox* ComboBox_Themes = nullptr;
    QPushButton* Button_Theme_Save = nullptr;
    QCheckBox* CheckBox_WindowShadows = nullptr;
    QCheckBox* CheckBox_HintShadow = nullptr;
    // Global rounding, alpha, width; hint-window width, alpha, rounding.
    std::array<QSlider*, 6> TrackBar_Shadow{};
    std::array<QLabel*, 6> Label_Shadow{};
    QComboBox* scComboBox_ApplicationStyle = nullptr;
    QSlider* TrackBar_Transparency_Dialogs = nullptr;
    QSlider* TrackBar_Transparency_HintWindow = nullptr;
    std::array<QLabel*, 14> Label_Color{};
    std::array<TFrame_KTR_ColorBox*, 14> Frame_KTR_ColorBox{};
    // Shows every appearance value (the active theme name is kept).
    void ShowAppearanceValues();
    void SelectActiveThemeInList();
    void ApplicationStyleChanged();
    void ComboBox_ThemesSelect();
    // Saves the current settings as the theme FileName (none when empty)
    // and lists the themes again; a theme that could not be written is told.
    void Button_Theme_SaveClick(const QString& FileName);
    void TrackBar_ShadowChange(int Index);
    void TrackBar_TransparencyChange(bool HintWindowBar);
    void ColorPickerButton_DropChanged(int Index);
    void scComboBox_ApplicationStyleClick();

    // ----- "Filters and codecs" -----
    QPlainTextEdit* Memo_AvailableFilters = nullptr;
    QPlainTextEdit* Memo_UnusedFilters = nullptr;
    QPlainTextEdit* Memo_AvailableSourceFilters = nullptr;
    QPushButton* Button_AddSelectedAvailableFiltersToUnusedFilters = nullptr;
    QPushButton* Button_AddSelectedSourceFiltersToUnusedFilters = nullptr;
    QPushButton* Button_Refresh_FilterList = nullptr;
    QComboBox* ComboBox_Default_Sourcefilter = nullptr;
    QComboBox* ComboBox_Default_AudioCodec = nullptr;
    QComboBox* ComboBox_Default_VideoCodec = nullptr;
    // Fills the lists from the registry; HandOver first gives it the unused
    // list and lets it read the elements again.
    void ShowFilterLists(bool HandOver);
    // Appends the lines of Source that the selection touches to the unused list.
    void Button_AddSelectedFiltersToUnusedFiltersClick(QPlainTextEdit* Source);
    void DefaultFilterChosen(QComboBox* List);
    // Opens the settings of the element named on the memo's line at the
    // caret; false when that line names none (or the dialog was cancelled).
    bool TryOpenFilterConfigDLG(QPlainTextEdit* Memo);

    // ----- "Screen": "Device" and "Multihead" -----
    QComboBox* ComboBox_Quovanta_RenderAPI = nullptr;
    QComboBox* ComboBox_Quovanta_BaseAdapter = nullptr;
    QCheckBox* CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode = nullptr;
    // Clip output, big backbuffer, driver management, overlay, software
    // vertex processing.
    std::array<QCheckBox*, 5> CheckBox_DeviceSwitch{};
    QPushButton* Button_Quovanta_Settings_D3D9 = nullptr;
    QComboBox* ComboBox_Quovanta_DXGI_Adapter = nullptr;
    QComboBox* ComboBox_Quovanta_DXGI_AdapterOutput = nullptr;
    QComboBox* ComboBox_Quovanta_DXGI_Format = nullptr;
    QComboBox* ComboBox_Quovanta_DXGI_FullscreenResolution = nullptr;
    QComboBox* ComboBox_Quovanta_Fullscreen_Multisampling = nullptr;
    QComboBox* ComboBox_Quovanta_Fullscreen_MultisamplingQuality = nullptr;
    QLabel* Label_MultisamplingLevels = nullptr;
    QPushButton* Button_Default_Multisampling = nullptr;
    QComboBox* ComboBox_Quovanta_Fullscreen_BackbufferFormat = nullptr;
    QComboBox* ComboBox_Quovanta_Fullscreen_ZBufferFormat = nullptr;
    QPushButton* Button_Default_BufferFormats = nullptr;
    // Render targets, then ARGB, RGB, ARGB and RGB compressed, bump, bump
    // with luminance.
    std::array<QComboBox*, 7> ComboBox_TextureFormats{};
    QPushButton* Button_Default_TextureFormats = nullptr;
    // V-sync, triple buffering, set refresh rate.
    std::array<QCheckBox*, 3> CheckBox_OutputSwitch{};
    QSpinBox* SpinEdit_Quovanta_Fullscreen_RefreshRate = nullptr;
    QPushButton* Button_Default_AdapterOutputSettings = nullptr;
    QCheckBox* CheckBox_MultiheadMode = nullptr;
    QCheckBox* CheckBox_D3D_Multihead = nullptr;
    std::unique_ptr<TGlobalSettingsMultiheadEditor> MultiheadEditor;
    // Fills every list of the device page and selects the current or
    // pending value.
    void RefreshDevicePage();
    void ComboBox_Quovanta_BaseAdapterClick();
    // The Direct3D 11 adapter, output, format and mode lists.
    void RefreshDXGILists();

    // ----- "Screen": "Performance" and "View" -----
    QComboBox* ComboBox_Quovanta_RenderPriority = nullptr;
    QComboBox* ComboBox_Quovanta_ObjectLoaderPriority = nullptr;
    QSpinBox* SpinEdit_GlobalFreezeScreen_FadeTime = nullptr;
    QComboBox* ComboBox_GlobalFreezeScreen_Mode = nullptr;
    QCheckBox* CheckBox_ShowIDString = nullptr;
    std::array<QSpinBox*, 2> SpinEdit_VideoLoader{};
    // The check box or number field of that object name on the two pages.
    QWidget* ScreenValueControl(const char* Name) const;
    // "Def." of a group of the two pages (only sets controls).
    void ScreenGroupDefaults(int Group);
    // A control shows something other than what the last load or apply put
    // there: a refocus leaves the page alone.
    bool EditsPending() const;
    // The entries a control cannot refuse by itself: the clock rate must be
    // a number above 0 ("." decimals), and a folder added to the search path
    // must exist (folders kept from before stay, reachable or not). The
    // first entry that fails is told and shown; false then.
    bool CheckInput();

    // ----- "Screen": "Color-management" -----
    QComboBox* ComboBox_ColorManagement_Mode = nullptr;
    QPushButton* Button_Default_Quovanta_Colormanagement = nullptr;
    // The 23 fields in page order with the record value each edits.
    std::vector<std::pair<TMouseUpDownEdit*, float TZRL_ColormanagementShaderStatus::*>>
        ColorManagementFields;
    void ShowColorManagementValues();
    // A field changed or was left: with the focus on it (the operator's
    // change) every field is read back into the live record.
    void ColorManagementFieldChanged(bool Focused);
    // A double-click: that one value back to its default.
    void ColorManagementFieldReset(int Index);
    void ComboBox_ColorManagement_ModeChange();

    // ----- "Cancel" -----
    // The groups of controls that act at once, as the operator changes them.
    enum TImmediateGroup : uint32_t {
        igSoundDevices = 1u << 0,
        igSoundModes = 1u << 1,
        igSoundMatrices = 1u << 2,
        igColorManagement = 1u << 3,
        igDefaultFilters = 1u << 4,
        igUnusedFilters = 1u << 5,
        igFileTypes = 1u << 6,
        igDrives = 1u << 7,
        igAppearance = 1u << 8,
        igDevice = 1u << 9,
    };
    // A control of Groups acted on its owner.
    void ImmediateChanged(uint32_t Groups) { FImmediateChanged |= Groups; }
    // The operator switches the link of the file-type table's row Row: its
    // flag and the system's link are kept first.
    void FileTypeAboutToChange(int Row);
    // Keeps what the controls that act at once reach, as it is now (when
    // the window opens and after each apply), and forgets earlier changes.
    void KeepImmediateValues();
    // "Cancel": every group the operator changed since the values were kept
    // goes back to them; groups left alone are not touched, so that what
    // the program changed meanwhile elsewhere (a theme chosen in the menu)
    // stays.
    void RestoreImmediateValues();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TGlobalSettingsDLG;
    void BuildSoundPage();
    void BuildFilePages();
    void BuildEditorPages();
    void LoadSound(bool Showing);
    void ApplySound();
    void LoadFilePages(bool Showing);
    void ApplyFilePages();
    void LoadEditorPages(bool Showing);
    void LoadSystemPage();
    void ApplyEditorPages();
    void ApplySystemPage();
    void WriteDialogKeys();
    void BuildAppearancePage();
    void BuildFiltersPage();
    void BuildDevicePage();
    void BuildPerformancePages();
    void BuildColorManagementPage();
    TZRL_ColormanagementShaderStatus* ColorManagement() const;
    void LoadPerformancePages();
    void ApplyPerformancePages();
    void UpdateRetraceOffsetEnabled();
    void LoadDevicePage();
    // Formats false: render API, adapter and multi-head; true: the pending
    // formats and every switch of the page.
    void ApplyDevicePage(bool Formats);
    TZRL_D3D_Renderer* Renderer() const;
    std::optional<int32_t> SceneValue(const char* Property) const;
    void SetSceneValue(const char* Property, int32_t Value) const;
    QStringList ControlValues() const;
    bool FiltersEvent(QObject* Watched, QEvent* Event);
    void ApplyFilters();
    TGlobal_streamingMEDIAObjectsManager* FilterRegistry() const;
    void LoadAppearance(bool Showing);
    bool AppearanceEvent(QObject* Watched, QEvent* Event);
    // A single appearance value was changed by hand: no theme applies.
    void LeaveTheme();
    void RepaintTimeline();
    TKTR_ThemeManager* Themes() const;
    TFormKTRBaseClass* HintWindow() const;
    QWidget* AddPage(QTabWidget* Control, const char* Name, const QString& Caption);

    TGlobalSettingsDLG* FDialog;
    bool FFileTypeRekursion = false;
    bool FSoundRekursion = false;
    bool FDrivesFilling = false;
    bool FAppearanceLoading = false;
    bool FFiltersFilling = false;
    bool FDeviceRefreshRekursion = false;
    std::vector<QWidget*> ScreenValueControls;
    // What the controls showed after the last load or apply.
    QStringList FLoadedValues;
    // OK hands the unused filters over without filling the page again.
    bool FClosingWithOK = false;
    // The values kept for "Cancel" and the groups changed since.
    std::shared_ptr<TGlobalSettingsImmediateValues> FImmediateValues;
    uint32_t FImmediateChanged = 0;
    QString FLastSearchPathFolder;
};

} // namespace marlith
