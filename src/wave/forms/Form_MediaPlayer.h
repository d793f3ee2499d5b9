#pragma once

// The media player tool window: plays a media file (or the tracks of an
// audio CD) with transport, step and track buttons and the position texts.
// Its "Sync." button lets the wave editor start and stop it together with a
// recording.

#include "ui/forms/Form_KTR_ToolsWindow.h"
#include "wave/MediaPlayerDevice.h"

#include <QList>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class QToolButton;

namespace marlith {

class TMouseUpDownEdit;

class TFormMediaPlayer : public TFormKTRToolsWindow {
    Q_OBJECT
public:
    explicit TFormMediaPlayer(QWidget* Owner = nullptr);
    ~TFormMediaPlayer() override;

    void FormWillBeClosed() override;
    // Switches the player on (opening the source of the current page) or off.
    void SwitchMediaPlayer(bool On);
    void SeekMediaPlayer(int64_t MS);
    void SkipTrack(bool Forwards);
    // Refreshes the transport group and the position texts.
    void Timer_MediaPlayerTimer();
    int GetTrackIndex() const;
    // The record transport of the wave editor: start when stopped or
    // paused, stop when playing; only while "Sync." is down.
    void RecordingStarted();
    void RecordingStopped();

    TMediaPlayerDevice& MediaPlayer() { return *FMediaPlayer; }
    bool MediaPlayerOn() const;
    // The file question of "Browse..." (a file dialog unless replaced).
    std::function<QString(const QString& Current)> AskMediaFileName;

    QToolButton* SpeedButton_MediaPlayer_Backward = nullptr;
    QToolButton* SpeedButton_MediaPlayer_Vorward = nullptr;
    QToolButton* SpeedButton_MediaPlayer_TrackBack = nullptr;
    QToolButton* SpeedButton_MediaPlayerOnOff = nullptr;
    QToolButton* SpeedButton_MediaPlayer_TrackNext = nullptr;
    QToolButton* SpeedButton_MediaPlayer_Eject = nullptr;
    QToolButton* SpeedButton_MediaPlayer_Play = nullptr;
    QToolButton* SpeedButton_MediaPlayer_Pause = nullptr;
    QToolButton* SpeedButton_MediaPlayer_Stop = nullptr;
    QToolButton* SpeedButton_SnycMediaPlayer = nullptr;
    QTabWidget* PageControl_MediaPlayer = nullptr;
    QWidget* TabSheet_AudioCD = nullptr;
    QWidget* TabSheet_MediaFile = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_TrackNr = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_TitlePosition = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_TitleRest = nullptr;
    QComboBox* ComboBox_CDROMDrive = nullptr;
    QListWidget* ListBox_AudioTracks = nullptr;
    QLineEdit* Edit_MediaFile = nullptr;
    QPushButton* Button_BrowseMediaFile = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Position = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Rest = nullptr;
    QLabel* Panel_TotalTracks = nullptr;
    QTimer* Timer_MediaPlayer = nullptr;

private:
    bool DeviceReady();
    void StepButtonPressed();
    void StepButtonClicked(int Direction);
    void StepButtonReleased();
    void PositionEditExit(TMouseUpDownEdit* Edit);

    std::unique_ptr<TMediaPlayerDevice> FMediaPlayer;
    bool Rekursion = false;
    bool MediaPlayerOpen = false;
    bool MediaPlayerPlaying = false;
    int BackwardVorwardButtonDownCount = 0;
    QList<int64_t> MediaPlayer_TrackList;
    int FLastPage = 0;
};

inline constexpr const char* MediaPlayerLogSource = "KTR Media-Player";

} // namespace marlith
