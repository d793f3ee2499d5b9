#pragma once

// The window "Audio / Video export...": technique, file, encoders, video
// size and rate, the streams to include and the area; "GO..." runs the
// export (TAudioVideoExportRun) and shows its progress, "BREAK" and closing
// the window end a run. Its choices live in the global settings' section
// "AVI_Trackbouncing"; encoders are kept by their element names.

#include "export/AudioVideoExportRun.h"
#include "export/forms/TrackbounceToWave_DLG.h"
#include "ui/forms/Form_KTRDialog.h"

#include <QPointer>
#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace marlith {

inline constexpr const char* AVExportSettingsSection = "AVI_Trackbouncing";

// The technique's number in the settings: 0 "AVI (1.0)", 1 "AVI (2.0)",
// 2 "WMV", 3 "WMA", 4 "MPG", 5 "MP3", 6 (and any other number) "WAV".
int32_t AVExportTechniqueSettingNumber(TExportTechnique Technique);
TExportTechnique AVExportTechniqueFromSettingNumber(int32_t Number);
// The encoders one technique offers (element names, sorted): those whose
// output its writer takes. AVI takes every encoder; MPG audio and video the
// MPEG and H.264 ones; MP3 the encoders of MPEG layer 3; WAV those that put
// out plain PCM (its header describes PCM). AVI (1.0) shows the AVI lists;
// WMV and WMA choose none.
struct TAVExportEncoderLists {
    QStringList AudioAVI, AudioMPG, AudioMP3, AudioWAV, VideoAVI, VideoMPG;
    // The list of a technique and kind (empty for one that chooses none).
    const QStringList& Of(TExportTechnique Technique, bool Video) const;
};
TAVExportEncoderLists AVExportEncoderLists();
// MPG's muxers (element names, sorted): muxers that take MPEG or H.264
// video; and the file sinks: sinks of files.
QStringList AVExportMpgMuxers();
QStringList AVExportFileSinks();
// The first entry of a technique's list, naming no encoder: empty for MP3's
// sound, which needs one.
QString AVExportNoneEncoderText(TExportTechnique Technique, bool Video);
// An encoder as stored: an element name; a stored number (older settings
// kept list positions, which name nothing once the list changes) reads as
// none.
QString AVExportStoredEncoder(const QString& Stored);

class TForm_TrackbounceToAVI_DLG;

// What the window uses of the program: the timeline's area and the mixer
// (as the wave export), and the frames of the renderer.
struct TTrackbounceToAVIDialogHooks {
    TTrackbounceDialogHooks Area;
    std::function<std::unique_ptr<TAVExportFrameSource>(bool ContentOnly, bool PreferBackbuffer)> Frames;
    TAVExportRunHooks Run;
    // The renderer's stretch of the screen content to the output (empty:
    // the program's renderer).
    std::function<bool()> StretchOutput;
    std::function<void(bool)> SetStretchOutput;
};

// Opens the export window (one at a time).
class TTrackbounceToAVIDialog {
public:
    explicit TTrackbounceToAVIDialog(TTrackbounceToAVIDialogHooks Hooks = {});
    // False when the window exists already or the program is not ready.
    bool Execute();
    // The open window, nullptr when none.
    static TForm_TrackbounceToAVI_DLG* Form();

private:
    TTrackbounceToAVIDialogHooks Hooks;
};

class TForm_TrackbounceToAVI_DLG : public TFormKTRDialog {
    Q_OBJECT
public:
    TForm_TrackbounceToAVI_DLG(TTrackbounceToAVIDialogHooks Hooks, int64_t AreaStart, int64_t AreaStop,
                               QWidget* Parent = nullptr);
    ~TForm_TrackbounceToAVI_DLG() override;

    TExportTechnique Technique() const;
    void SetTechnique(TExportTechnique Technique);
    // Puts the video size from ComboBox_VideoSize into FVideoWidth and
    // FVideoHeight (aligned to 16 when CheckBox_AlignVideoSize is checked).
    bool AssignVideoSize();
    // Adds a line to the information list and the program's log (a text
    // starting with "\r\n" starts a new line).
    void AddToInformations(const QString& Text, bool Clear = false);
    void Button_OKClick();
    // Builds the pipeline of the current choices without running it (the
    // encoders connected to the program's source, the muxer and the file
    // sink) and tells the outcome in the information list: "Test
    // connection: OK" or where it failed. Runs when an encoder, muxer or
    // file sink is chosen; true when the pipeline could be built.
    bool TestConnection();
    void Button_CANCELClick();
    bool IsProcessing() const { return FRun && FRun->Processing(); }
    TAVExportResult LastResult() const { return FLastResult; }
    QString LastFileName() const { return FLastFileName; }

    QRadioButton* Button_Teqnique_DS_AVI = nullptr;
    QRadioButton* Button_Teqnique_DS_MPG = nullptr;
    QRadioButton* Button_Teqnique_DS_WMV = nullptr;
    QRadioButton* Button_Teqnique_VfW = nullptr;
    QRadioButton* Button_Teqnique_DS_MP3 = nullptr;
    QRadioButton* Button_Teqnique_DS_WAV = nullptr;
    QRadioButton* Button_Teqnique_DS_WMA = nullptr;
    QLineEdit* Edit_AVI_Filename = nullptr;
    QPushButton* Button_Browse_AVI_Filename = nullptr;
    QCheckBox* CheckBox_IncludeAudio = nullptr;
    QCheckBox* CheckBox_IncludeVideo = nullptr;
    QCheckBox* CheckBox_Preview = nullptr;
    QCheckBox* CheckBox_ContentOnly = nullptr;
    QCheckBox* CheckBox_PreferBackbuffer = nullptr;
    QCheckBox* CheckBox_AlignVideoSize = nullptr;
    // Stretches the screen content to the video size (the renderer's
    // stretch); closing the window gives the renderer its own back.
    QCheckBox* CheckBox_StretchToExtents = nullptr;
    QComboBox* ComboBox_DS_VideoCodec = nullptr;
    QComboBox* ComboBox_DS_AudioCodec = nullptr;
    QComboBox* ComboBox_VideoSize = nullptr;
    QDoubleSpinBox* MouseUpDownEdit_Framerate = nullptr;
    QComboBox* ComboBox_SourceFormat = nullptr;
    // MPG: the muxer and the file sink (element names; the first entry
    // names none: mpegpsmux and filesink).
    QWidget* GroupBox_MPG_FileSinkFilter = nullptr;
    QComboBox* ComboBox_MuxerList = nullptr;
    QComboBox* ComboBox_FileSinkFilterlist = nullptr;
    // The video encoder's quality (0 to 100) and key-frame interval
    // (frames), -1 the encoder's own; WMV's quality and bit rate (kbit/s).
    QLineEdit* MouseUpDownEdit_AMVideoCompression_Quality = nullptr;
    QLineEdit* MouseUpDownEdit_AMVideoCompression_KeyframeInterval = nullptr;
    QWidget* Panel_ASF_Video = nullptr;
    QLineEdit* MouseUpDownEdit_ASF_Video_Quality = nullptr;
    QLineEdit* MouseUpDownEdit_ASF_Video_Bitrate = nullptr;
    QLineEdit* MouseUpDownEdit_AudioBufferSize = nullptr;
    // The file's sample rate (Hz), the mixer's when the window first opens.
    QLineEdit* MouseUpDownEdit_Audio_Samplerate = nullptr;
    // Checked: wave player A mixes its channels as ComboBox_Audio_ChannelMixingMode
    // says ("1:1", "User matrix", "Stereo downmix") during the run.
    QCheckBox* CheckBox_AdjustAudioSettings = nullptr;
    QComboBox* ComboBox_Audio_ChannelMixingMode = nullptr;
    QLabel* Label_Area = nullptr;
    QListWidget* ListBox_EscapeInfo = nullptr;
    QProgressBar* ProgressBar_Audio = nullptr;
    QProgressBar* ProgressBar_Video = nullptr;
    QLabel* Label_CurrentAction = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_CANCEL = nullptr;

    int32_t FVideoWidth = 0, FVideoHeight = 0;
    int64_t Position_Start = 0, Position_Stop = 0;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void ReadSettings();
    void WriteSettings();
    void TechniqueChanged();
    void EnableSettings(bool Enabled);
    // The run's settings from the window's choices (video size assigned).
    TAVExportRunSettings RunSettings(bool Video, bool Audio);

    TTrackbounceToAVIDialogHooks Hooks;
    std::unique_ptr<TAudioVideoExportRun> FRun;
    TAVExportResult FLastResult = TAVExportResult::NotStarted;
    QString FLastFileName;
    // The encoder chosen per technique (element names), kept while the
    // technique changes.
    std::map<int32_t, QString> FVideoEncoders, FAudioEncoders;
    // The technique lists, built once per opening.
    TAVExportEncoderLists FEncoderLists;
    bool FInitializing = true;
    // The renderer's stretch when the window opened.
    bool mStretchOutput = false;
    int32_t FShownTechnique = -1;
};

} // namespace marlith
