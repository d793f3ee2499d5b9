#pragma once

// The project settings dialog: one modeless window for the whole program that
// shows and edits the settings object of one project. Edits are made on a
// working copy; "Set" and "OK" write them into the edited object and
// activate it, "Cancel" writes nothing. The selected pages are kept in the
// global settings.

#include "ui/forms/Form_KTRDialog.h"

#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QSize;

namespace marlith {

class TFrame_TransparencyControl;
class TFrame_ZRL_D3D_Renderer_ReservedResourcesManager;
class TZRLReservedTextureOrSurfaceList;
class TMehrSpurControlView;
class TMediaProjekt;
class TMouseUpDownEdit;
class TProjektSettingsClass;
class TQuovanta_GlobalDeviceDisplaySettings;
class TForm_ProjektSettingsDialog;

// The display values of the renderer that the dialog previews live.
struct TProjektScreenValues {
    double AspectRatio_Screen = 16.0 / 9.0;
    double AspectRatio_Project = 16.0 / 9.0;
    bool AutoCalcAspectRatio = false;
    // The view touches the screen from inside.
    bool ExpandView = false;
};

// What the dialog asks of the engines and the main window. Empty members take
// the program's defaults (the global media manager and its wave mixer).
struct TProjektSettingsDialogHooks {
    // The device description of the mixer's wave player 0..3.
    std::function<QString(int Player)> WavePlayerDescription;
    // The volume factors of the running mixer's settings; false without a
    // mixer (the grid then shows the edited object's factors).
    std::function<bool(std::array<double, 4>& Factors)> RunningVolumeFactors;
    // Stops the wave mixer before the settings are written.
    std::function<void()> StopWaveMixer;
    // Activates the written settings; true when something was activated.
    std::function<bool(TProjektSettingsClass* Settings)> Activate;
    // After an activation: take the values in force back, refresh the main
    // window's title, mark the project modified (Differed) and refresh the
    // timeline's tracks and the command lists.
    std::function<void(TProjektSettingsClass* Settings, bool Differed)> Activated;
    // A position (100-ns units) as text.
    std::function<QString(int64_t Position)> PositionToTimeStr;
    // Milliseconds as the media manager's time text.
    std::function<QString(int64_t MS)> MSToTimeStr;
    // The media manager's current project and its playback status.
    std::function<TMediaProjekt*()> CurrentProject;
    std::function<int()> PlaybackStatus;
    std::function<void(int Status)> SetPlaybackStatus;
    // The settings object of the active timeline (for a refill on refocus).
    std::function<TProjektSettingsClass*()> ActiveProjektSettings;
    // The image times of the media manager's global settings and the length
    // values of its current project ("Def." buttons).
    std::function<void(int32_t& FadeTime, int32_t& ShowTime)> GlobalImageTimes;
    std::function<void(bool& Fit, int64_t& MaxLengthMS)> CurrentVideoLength;
    // The file names the project uses and its command summary (count,
    // command name, track-type text, address) for the information pages.
    std::function<QStringList(TProjektSettingsClass* Settings)> UsedFileNames;
    struct TCommandRow {
        int64_t Count = 0;
        QString CommandName;
        QString SpurTypInfo;
        int32_t Address = 0;
    };
    std::function<std::vector<TCommandRow>()> CommandSummary;
    // Runs the copy-project function on the edited project (Files: the
    // lines of the "Files" page).
    std::function<void(TProjektSettingsClass* Settings, const QStringList& Files)> CopyProject;
    // The renderer's display values; false without a renderer (the values
    // are then shown disabled).
    std::function<bool(TProjektScreenValues& Values)> ScreenValues;
    // The renderer's setters (it clamps the ratios to 0.01..100).
    std::function<void(double Value)> SetAspectRatio_Screen;
    std::function<void(double Value)> SetAspectRatio_World;
    std::function<void(bool Value)> SetAutoCalcAspectRatio;
    std::function<void(bool Value)> SetExpandView;
    // Initialises the renderer when it is initialised and a setting asks
    // for a new initialisation.
    std::function<void()> InitializeRendererIfNeeded;
    // Asks the renderer for a new initialisation (the reserved resources
    // changed).
    std::function<void(const QString& Reason)> ForceReInitializeRenderer;
    // The size of the renderer's used viewport ("Same as screen"); empty
    // without a renderer.
    std::function<QSize()> UsedViewportSize;
    // The program clock in ms (the idle comparison's throttle).
    std::function<int64_t()> ProgramClock;
    // The window's owner (the main form); nullptr in tests.
    std::function<QWidget*()> Owner;
};

// The program's one project settings dialog.
class TProjektSettingsDialog {
public:
    // Global settings section and keys of the remembered pages.
    static constexpr const char* SettingsSection = "CFG_ProjectSettingsDialog";

    explicit TProjektSettingsDialog(TProjektSettingsDialogHooks Hooks = {});
    ~TProjektSettingsDialog();
    TProjektSettingsDialog(const TProjektSettingsDialog&) = delete;
    TProjektSettingsDialog& operator=(const TProjektSettingsDialog&) = delete;

    // Fills the window from the settings object, selects the front page when
    // one is given and shows the window without waiting. The dialog applies
    // its changes itself, so the answer is always false.
    bool Execute(TProjektSettingsClass* ProjektSettings, const QString& FrontPage);

    TForm_ProjektSettingsDialog* Form_ProjektSettingsDialog() const { return FForm.data(); }
    const TProjektSettingsDialogHooks& Hooks() const { return FHooks; }
    void WritePageIndices();

    int32_t Index_SettingsPage = 0;
    int32_t Index_DefaultsPage = 0;
    int32_t Index_InformationPage = 0;
    int32_t Index_ScreenPage = 0;

private:
    TProjektSettingsDialogHooks FHooks;
    QPointer<TForm_ProjektSettingsDialog> FForm;
};

// The window of the dialog.
class TForm_ProjektSettingsDialog : public TFormKTRDialog {
    Q_OBJECT
public:
    // Pages of the main page control in index order.
    enum : int {
        PageScreen,
        PageClock,
        PageSound,
        PageDVEX,
        PageDMX,
        PageDefaults,
        PageKTRNET,
        PageInformation,
        PageCount
    };

    TForm_ProjektSettingsDialog(TProjektSettingsDialog* Dialog, QWidget* Owner = nullptr);
    ~TForm_ProjektSettingsDialog() override;

    // Fills the window from the settings object (see the dialog's Execute).
    void Fill(TProjektSettingsClass* Settings, const QString& FrontPage, bool JustCreated);
    // Writes everything into the edited settings object and activates it.
    // False when an entry was refused (see CheckInput): nothing is written
    // and the window stays open on it.
    bool ApplySettings();
    // The playback rates must read as numbers ("." decimals), the minimum
    // at most 0 and the maximum at least 1; the first that fails is told
    // and shown.
    bool CheckInput();
    // Closes without writing anything.
    void Cancel();
    // Closing the window any other way (its close button) also takes back
    // what the previews put on the renderer.
    bool FormClose() override;

    void IdleAction(int64_t IdleTime) override;
    void DialogRefocused();
    // The settings of the project the program shows now, or nullptr.
    TProjektSettingsClass* ActiveProjektSettings() const;
    bool NoSizeRestoring() const override { return true; }

    // The settings shown, or nullptr once they are freed with their
    // project.
    TProjektSettingsClass* AssignedProjektSettings() const {
        return FAssignedAlive.expired() ? nullptr : FAssignedProjektSettings;
    }
    TProjektSettingsClass* WorkingCopy() const { return FIProjectSettings.get(); }
    bool Executing() const { return FExecuting; }

    // The handlers the controls call; public so the window can be driven
    // without the mouse.
    void CalcProjectLength();
    void AdjustAllTotalBufferDisplays();
    void SetSampleRateDisplay(int32_t SampleRate);
    void SetAutoFadeVolume(int32_t Value);
    int32_t GetAutoFadeVolume() const;
    void UpdateImageTimeTotal();
    // Limits a numeric entry field to its range (the text as integer; a text
    // that is not a number gives the field's last valid value).
    void CommitIntField(TMouseUpDownEdit* Field);
    void SpeedPresetChosen(int Index);
    // The aspect-ratio previews.
    void ScreenAspectRatioExit();
    void ProjectAspectRatioChange();
    void AspectRatioPresetChosen(QComboBox* List, int Index);
    void TouchFromInsideClick();
    void TouchFromOutsideClick();
    void AutoCalcAspectRatioClick();
    // The size presets of the texture field chosen ("Select...", the edited
    // object's size, 65535 and 4096 squared, then multiples of the field's
    // size less 2 below 4096); the size fields' minimum becomes that step.
    void FillMaxImageSizePresets();
    void MaxImageSizePresetChosen(int Index);
    void MultibufferPresetChosen(int Index);
    void UpdateRendertargetSizeEnabled();
    // Edits made since the window was filled or applied (a refocus then
    // keeps them instead of refilling the window).
    bool EditsPending() const;
    // The nine aspect-ratio presets.
    static constexpr int AspectRatioPresetCount = 9;
    static double AspectRatioPresetValue(int Index);
    static QString AspectRatioPresetName(int Index);

    TProjektSettingsDialog* AssignedProjektSettingsDialog = nullptr;

    QTabWidget* PageControl_Settings = nullptr;
    QTabWidget* PageControl_Screen = nullptr;
    QTabWidget* PageControl_Defaults = nullptr;
    QTabWidget* PageControl_Information = nullptr;
    TFrame_TransparencyControl* Frame_TransparencyControl = nullptr;
    QPushButton* Button_Cancel = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Set = nullptr;

    // "Clock"
    QRadioButton* RadioButton_SyncToSoundcard = nullptr;
    QRadioButton* RadioButton_SyncToPCClock = nullptr;
    TMouseUpDownEdit* Edit_ProjectLength = nullptr;
    TMouseUpDownEdit* Edit_PlaybackrateMin = nullptr;
    TMouseUpDownEdit* Edit_PlaybackrateMax = nullptr;
    QComboBox* ComboBox_SpeedPresets = nullptr;
    TMouseUpDownEdit* Edit_BackwardsSpeed = nullptr;
    TMouseUpDownEdit* Edit_SlowmotionSpeed = nullptr;

    // "Sound"
    TMouseUpDownEdit* Edit_BufferNumber = nullptr;
    TMouseUpDownEdit* Edit_BufferSize = nullptr;
    TMouseUpDownEdit* Edit_BufferSizeMS = nullptr;
    QLabel* Label_BufferTotal = nullptr;
    QComboBox* ComboBox_Channels = nullptr;
    TMouseUpDownEdit* Edit_Channels = nullptr;
    QComboBox* ComboBox_SampleRate = nullptr;
    QLineEdit* Edit_SampleRate = nullptr;
    QComboBox* ComboBox_Samples = nullptr;
    QComboBox* ComboBox_AssignWaveplayer = nullptr;
    // The DMX page: the serial port of the DMX output ("COM-OFF", COM1 ..
    // COM10, each marked when it could be opened); the index is the number.
    QComboBox* ComboBox_DMXComPort = nullptr;
    QTableWidget* StringGrid_WaveplayerAssignment = nullptr;

    // "Screen", "Aspect ratio": previewed live on the renderer.
    QGroupBox* GroupBox_ScreenAspectRatio = nullptr;
    TMouseUpDownEdit* Edit_AspectRatioScreen = nullptr;
    QComboBox* ComboBox_AspectRatioScreenPresets = nullptr;
    QCheckBox* CheckBox_AutoCalcAspectRatio = nullptr;
    QWidget* Panel_FixedAspectRatio = nullptr;
    QCheckBox* CheckBox_TouchFromInside = nullptr;
    QCheckBox* CheckBox_TouchFromOutside = nullptr;
    TMouseUpDownEdit* Edit_AspectRatioProject = nullptr;
    QComboBox* ComboBox_AspectRatioProjectPresets = nullptr;
    QGroupBox* GroupBox_NewObjectsScaling = nullptr;
    // "Scaling for new objects": the two boxes are always opposite.
    QCheckBox* CheckBox_NewObjectsTouchFromOutside = nullptr;
    QCheckBox* CheckBox_NewObjectsTouchFromInside = nullptr;
    QPushButton* Button_DefNewObjectsScaling = nullptr;

    // "Screen", "Video"
    QGroupBox* GroupBox_VideoDirectMode = nullptr;
    QCheckBox* CheckBox_Video_SyncToDisplayHz = nullptr;
    QCheckBox* CheckBox_Video_FPSLimiter_Enabled = nullptr;
    TMouseUpDownEdit* Edit_Video_FPSLimiter_FPS = nullptr;
    TMouseUpDownEdit* Edit_Video_AutoSyncToVideo_RenderTime = nullptr;
    TMouseUpDownEdit* Edit_Video_AutoSyncToVideo_CPUUsagePercent = nullptr;
    TMouseUpDownEdit* Edit_Video_AutoSyncToVideo_NumVideos = nullptr;
    QPushButton* Button_DefVideoDirectMode = nullptr;
    QGroupBox* GroupBox_VideoMultibuffer = nullptr;
    QCheckBox* CheckBox_Video_Multibuffer_EnabledByDefault = nullptr;
    // Shown in ms, kept in 100-ns units.
    TMouseUpDownEdit* Edit_Video_Multibuffer_TotalLength = nullptr;
    TMouseUpDownEdit* Edit_Video_Multibuffer_KeepRAMFreeMB = nullptr;
    QComboBox* ComboBox_MultibufferPresets = nullptr;
    QComboBox* ComboBox_FrameBlendingTechnique = nullptr;
    QPushButton* Button_DefVideoMultibuffer = nullptr;
    // "Screen", "Enhanced rendering"
    QGroupBox* GroupBox_EnhancedRendering = nullptr;
    QCheckBox* CheckBox_BackbufferTextureEnabled = nullptr;
    QCheckBox* CheckBox_UseShaders = nullptr;
    QCheckBox* CheckBox_CurvilinearProjection = nullptr;
    // "Screen", "Reserved resources": the frame edits a copy of the
    // project's list.
    QGroupBox* GroupBox_ReservedResources = nullptr;
    TFrame_ZRL_D3D_Renderer_ReservedResourcesManager* Frame_ReservedResources = nullptr;

    // "Defaults", "Screen"
    TMouseUpDownEdit* Edit_ImageFadeTime = nullptr;
    TMouseUpDownEdit* Edit_ImageShowTime = nullptr;
    QLabel* Label_ImageTimeTotal = nullptr;
    QPushButton* Button_DefImageTimes = nullptr;
    QCheckBox* CheckBox_FitCommandLengthToVideo = nullptr;
    TMouseUpDownEdit* Edit_VideoMaxLength = nullptr;
    QPushButton* Button_DefVideoLength = nullptr;
    QGroupBox* GroupBox_MaxImageSize = nullptr;
    TMouseUpDownEdit* Edit_NewImageMAX_Width = nullptr;
    TMouseUpDownEdit* Edit_NewImageMAX_Height = nullptr;
    QComboBox* ComboBox_TextureFieldSize = nullptr;
    QComboBox* ComboBox_MaxImagesizePresets = nullptr;
    QCheckBox* CheckBox_NewImageCOMPRESSED = nullptr;
    QPushButton* Button_DefMaxImageSize = nullptr;
    QGroupBox* GroupBox_RendertargetSize = nullptr;
    QCheckBox* CheckBox_RendertargetSize_OfBackbuffer = nullptr;
    TMouseUpDownEdit* Edit_RendertargetSize_Width = nullptr;
    TMouseUpDownEdit* Edit_RendertargetSize_Height = nullptr;
    QPushButton* Button_DefRendertargetSize = nullptr;

    // "Defaults", "Audio"
    TMouseUpDownEdit* Edit_AFD_FDStart = nullptr;
    TMouseUpDownEdit* Edit_AFD_FDEnd = nullptr;
    TMouseUpDownEdit* Edit_AFD_FUStart = nullptr;
    TMouseUpDownEdit* Edit_AFD_FUEnd = nullptr;
    QSlider* TrackBar_AFDVolume = nullptr;
    QLineEdit* Edit_AFDLevel = nullptr;
    QToolButton* Button_AFDLevelUp = nullptr;
    QToolButton* Button_AFDLevelDown = nullptr;
    QPushButton* Button_DefAFD = nullptr;

    // "KTR-NET"
    QCheckBox* CheckBox_DownloadOnlyFilesUsedInLocalHeads = nullptr;
    QPushButton* Button_DefKTRNET = nullptr;

    // "Information"
    QPlainTextEdit* Memo_Files = nullptr;
    QTableWidget* StringGrid_Commands = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void RestorePreviews();
    void FormCreate();
    QWidget* CreateClockPage();
    QWidget* CreateSoundPage();
    QWidget* CreateScreenPage();
    QWidget* CreateAspectRatioPage(QWidget* Parent);
    void UpdateFixedAspectRatioPanel();
    QWidget* CreateDefaultsPage();
    QWidget* CreateVideoPage(QWidget* Parent);
    QWidget* CreateEnhancedRenderingPage(QWidget* Parent);
    QWidget* CreateImageSizeGroups(QWidget* Parent);
    void FillDisplaySettings(const TQuovanta_GlobalDeviceDisplaySettings& G);
    void ApplyDisplaySettings(TQuovanta_GlobalDeviceDisplaySettings& G);
    void WatchUserEdits();
    const TProjektSettingsDialogHooks& DialogHooks() const;
    QWidget* CreateInformationPage();
    TMouseUpDownEdit* NewIntField(QWidget* Parent, const char* Name, int32_t Min, int32_t Max, int32_t Step);
    void SetIntField(TMouseUpDownEdit* Field, int64_t Value);
    int32_t IntFieldValue(TMouseUpDownEdit* Field) const;
    void FillWaveplayerAssignment();
    void FillInformation();
    void WaveplayerGridEdited(int Row, int Column);
    void ChannelsChanged();
    void SampleRateFieldExit();
    void AFDPositionExit(TMouseUpDownEdit* Field);
    QString TimeText(int64_t Position) const;

    TProjektSettingsClass* FAssignedProjektSettings = nullptr;
    std::weak_ptr<const void> FAssignedAlive;
    std::unique_ptr<TProjektSettingsClass> FIProjectSettings;
    TMediaProjekt* FIMehrSpurProject = nullptr;
    int64_t FNextCompareSettingsTime = 0;
    bool FExecuting = false;
    // Whether there is a renderer to preview on.
    bool FHasRenderer = false;
    // A preview put a value on the renderer that nothing applied yet.
    bool FPreviewShown = false;
    bool FFillingGrid = false;
    bool FEditsPending = false;
    // The edited object's reserved entries as the frame's list.
    std::unique_ptr<TZRLReservedTextureOrSurfaceList> FProjectReservedList;
    int32_t FSampleRate = 0;
};

// The program's dialog (created at start-up in the first instance).
TProjektSettingsDialog* ProjektSettingsDialog();
void InitializeProjektSettingsDialog(TProjektSettingsDialogHooks Hooks = {});
void FinalizeProjektSettingsDialog();

} // namespace marlith
