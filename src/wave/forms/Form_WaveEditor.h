#pragma once

// The wave editor: one window with a tab per open wave file, each tab holding
// a wave edit control and its area bar, the locator and area time texts and
// the file's size and free disk space. The window is where the wave file
// manager opens a wave file that is not open yet, so every wave file of the
// program is owned by the edit control of its tab.

#include "model/project/ProjektSettings.h"  // TPlayMode
#include "timeline/MehrSpurRange.h" // TScrollMode
#include "ui/forms/Form_Editor.h"

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

class QLabel;
class QScrollBar;
class QToolButton;

namespace marlith {

class TMouseUpDownEdit;
class TScrollZoomBereichBar;
class TWaveAussteuerungControl;
class TWaveDatei;
class TWaveEditControl;
class TWaveplayer;
class TWaveRecorder;

// What the record transport does beside the recorder; each may be missing.
struct TWaveEditorRecordHooks {
    // Frees a sound device that the show's output holds (device index).
    std::function<void(uint32_t DevID)> FreeSoundDevice;
    // A recording started or stopped: the media player window follows
    // when its "Sync." button is down.
    std::function<void()> RecordingStarted;
    std::function<void()> RecordingStopped;
};

class TFormWaveEditor : public TForm_Editor {
    Q_OBJECT
public:
    explicit TFormWaveEditor(QWidget* Owner = nullptr);
    ~TFormWaveEditor() override;

    // The edit control of the active tab; false when no tab is open.
    bool AssignedWaveEditControl(TWaveEditControl*& Control);
    // Opens a tab for a wave file, creating the file (after asking for its
    // format) when it cannot be opened; none when the tab existed already
    // (it is then active) or the file could neither be opened nor created.
    TDateiSheet* Sheet_Open(const QString& DName) override;
    // Close the tab (the active one, or that of a file name) unless its file
    // is still referenced: the wave clips that use it hold it by pointer.
    bool Close_ActiveSheet() override;
    bool Sheet_Close(const QString& DName) override;
    // Closes the tab showing that file (letter case ignored).
    bool Close_File(const QString& DName);
    void Verbinde() override;
    void IdleAction(int64_t IdleTime) override;
    void FormWillBeClosed() override;
    // Stops playing and recording; a recording that ran also stops the
    // media player it started ("Sync.").
    void Stop_All();
    // Moves the locator by a time (player stopped).
    void Spulen(int32_t MS);
    bool HasArea();
    bool CanPaste();
    void Aktualisiere_ZeitAnzeigen();
    // Opens dropped wave files; nothing when any of them is not one.
    void ProcessDroppedFiles(const QStringList& Files);
    // The menu items of the file part.
    void Menu_OpenWaveFile();
    void Menu_Closeall();
    void Menu_Reopen();
    void Menu_Graphicrefresh();

    // ----- the zoom, scroll, area and edit commands on the active tab -----
    // Shows n samples, anchored at the locator, else the area start, else
    // the area stop when that lies in the view, else at the view's centre.
    void Zoom_Samples(int32_t N);
    void Zoom_PixelsPerSample(int32_t P);
    void Zoom_Milliseconds(int32_t MS);
    void ZoomIn();
    void ZoomOut();
    void Zoom_alles();
    // The marked area with a free margin of ScrollFaktor on each side.
    void Zoom_Bereich();
    void Scroll_Locator();
    void Scroll_Anfang();
    void Scroll_Ende();
    void Scroll_MarkedSampleStart();
    void Scroll_MarkedSampleStop();
    void Area_MarkNew();
    void Area_MarkAll();
    void Area_Unmark();
    void Area_StartToZero();
    void Area_EndToEndOfFile();
    void Area_StartToLocator();
    void Area_EndToLocator();
    void Area_GraphicRefresh();
    // The edits, each after its confirmation.
    void Edit_Delete();
    void Edit_Silence();
    // Through the wave clipboard file.
    void Edit_Cut();
    void Edit_Copy();
    enum TPasteKind { PasteInsert, PasteOverwrite, PasteMixIn };
    void Edit_Paste(TPasteKind Kind);
    // Normalise and fade the area with the values of their dialogs.
    void Edit_Normalize(int Promille, bool PromilleAsMaxValue);
    void Edit_Fade(int FromPromille, int ToPromille);
    // The same after the normalize or fade dialog ended with OK.
    void Menu_AreaNormalize();
    void Menu_AreaFade();
    // "Settings...": the properties dialog.
    void Menu_Properties();
    // Every tab shows the display method (bars or lines) of the active one.
    void Update_Darstellungsmethode();
    // The vertical zoom bar follows the active view; "Maximum", "Fit to
    // Display" and "Normal" set it.
    void WaveEdit_VerticalZoomChange();
    void VerticalZoom_Maximum();
    void VerticalZoom_FitToDisplay();
    void VerticalZoom_Normal();
    // Sets the enabled states of the window menu's items.
    void PopupMenu_WaveEditorPopup();

    TScrollMode ScrollMode() const { return FScrollMode; }
    void SetScrollMode(TScrollMode Value) { FScrollMode = Value; }
    TPlayMode PlayMode() const { return FPlayMode; }
    void SetPlayMode(TPlayMode Value);

    // ----- the transport: the player in play mode, the recorder in record mode -----
    void SpeedButton_StartClick();
    void SpeedButton_PauseClick();
    // The stop logic; FromUser (a click on Stop) also leaves record mode
    // when a recording was running.
    void SpeedButton_StopClick(bool FromUser);
    // The record button pressed (Down) or released.
    void SpeedButton_RecordClick(bool Down);
    void SetAufnahmeModus(bool Value);
    bool AufnahmeModus() const { return FAufnahmeModus; }
    // Stops when playing (or recording), else starts.
    void StartStop();
    // Follows the running position with the locator and feeds the meter.
    void PlayingTimer_Event();
    TWaveplayer* WavePlayer = nullptr;
    TWaveRecorder* WaveRecorder = nullptr;
    TWaveAussteuerungControl* WaveAussteuerungControl = nullptr;
    TWaveEditorRecordHooks RecordHooks;
    // File frame that is position 0 of the running device, and the next frame
    // the player reads or the recorder writes.
    std::atomic<int32_t> SampleOffset{0};
    std::atomic<int32_t> FileSamplePosition{0};

    // The file question of "Open / New..." (a file dialog unless replaced):
    // the chosen name, empty when cancelled.
    std::function<QString(const QString& Current)> AskWaveFileName;
    // Whether the show is playing (a typed locator is then ignored).
    std::function<bool()> ShowIsPlaying;
    // Takes a typed time from one of the four time edits.
    void TimeEditExit(TMouseUpDownEdit* Edit);
    // The file name the open dialog starts with.
    QString WAV_FileName;

    // ----- controls -----
    QWidget* Panel_Oben = nullptr;
    QToolButton* SpeedButton_Menu = nullptr;
    QToolButton* SpeedButton_Start = nullptr;
    QToolButton* SpeedButton_Pause = nullptr;
    QToolButton* SpeedButton_Stop = nullptr;
    QToolButton* SpeedButton_Record = nullptr;
    QToolButton* SpeedButton_Darstellungsmethode_umschalten = nullptr;
    QLabel* Label_ActualEditMode = nullptr;
    // Starts the desktop's volume control; a message when there is none.
    QToolButton* SpeedButton_CallWindowsMixer = nullptr;
    void SpeedButton_CallWindowsMixerClick();
    QWidget* Panel_Aussteuerung = nullptr;
    QToolButton* SpeedButton_LR = nullptr;
    QWidget* Panel_VerticalZoom = nullptr;
    QScrollBar* TrackBar_VerticalZoom = nullptr;
    QWidget* Panel_Unten = nullptr;
    QWidget* Panel_LocatorAndArea = nullptr;
    TMouseUpDownEdit* Edit_Locator = nullptr;
    TMouseUpDownEdit* Edit_Bereich = nullptr;
    TMouseUpDownEdit* Edit_AreaStart = nullptr;
    TMouseUpDownEdit* Edit_AreaEnd = nullptr;
    QLabel* Panel_Info = nullptr;
    QLabel* Panel_FileSize = nullptr;
    QLabel* Panel_FreeDiskSpace = nullptr;
    QMenu* PopupMenu_WaveEditor = nullptr;

private:
    void Update_ControlsEnabled();
    // Stops the player and recorder when they work on the file of this
    // control, whose tab is about to close.
    void StopDevicesBeforeClosing(TWaveEditControl* Control);
    // Stops the player and recorder before an edit of the active file.
    void StopDevicesForEdit();
    void CreateCommandMenus();
    void CutOrCopy(bool Cut);
    QAction* MenuItem(const char* Name) const;
    void Update_InfoPanels();
    void ModifyTitel(QString& Text);
    void WaveEdit_MoveLocator();
    void WaveEdit_MoveArea();
    void WaveEdit_BereichChange();
    TWaveEditControl* EditControlOf(QWidget* Sheet) const;

    void CreateWaveDevices();
    void ReadDeviceSettings();
    void WriteDeviceSettings();
    void Close_WaveDevices();
    void Initialize_WaveDevice();
    void WaveEdit_MouseMoveLocator();
    void WavePlayer_FillDataBlock(void* WaveData, int WaveDataSize, int& neueSamples, int& neueBytes,
                                  bool& Loopen);
    void WavePlayer_StopPlaying();
    void WaveRecorder_FlushDataBlock(void* WaveData, int& WaveDataSize);
    // The recorder stopped because its blocks could not be written: the
    // operator is told what the file keeps.
    void WaveRecorder_WritesFailed();
    // Redraws, on the main thread, what the recorder wrote since the last
    // call (queued by name from its data thread).
    Q_INVOKABLE void RedrawRecordedSamples();
    void WaveRecorder_PausedDataBlock(void* WaveData, int& WaveDataSize);
    void Update_TransportButtons();
    // The file and area the device callbacks work on, set on the main thread
    // while the device is stopped or paused.
    void SnapshotForDevices();

    TScrollMode FScrollMode = smNone;
    TPlayMode FPlayMode = pmNormal;
    bool FAufnahmeModus = false;
    bool WaveFileTooSmallForScrolling = false;
    std::atomic<TWaveDatei*> FDeviceDatei{nullptr};
    std::atomic<int32_t> FAreaStart{0};
    std::atomic<int32_t> FAreaStop{0};
    std::atomic<int> FPlayModeForDevices{0};
    // Levels of the armed recorder, handed from its data thread to the idle
    // pass (the meter is fed on the main thread only).
    std::atomic<int> FArmedPeakL{-1};
    std::atomic<int> FArmedPeakR{-1};
    // The samples the recorder wrote that the view has not redrawn yet (none:
    // FRecordedFrom < 0), in FRecordedDatei.
    std::mutex FRecordedLock;
    TWaveDatei* FRecordedDatei = nullptr;
    // The name of FDeviceDatei, for the recorder's data thread.
    QString FDeviceDateiName;
    int64_t FRecordedFrom = -1;
    int64_t FRecordedTo = -1;
    TWaveEditControl* PWaveEditControl = nullptr;
    int64_t NextIdleAction = 0;
    int64_t NextSlowIdleAction = 0;
};

inline constexpr const char* WaveEditorLogSource = "KTR Wave-Editor";

} // namespace marlith
