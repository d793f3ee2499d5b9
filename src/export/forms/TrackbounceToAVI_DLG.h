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
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace marlith {

inline constexpr const char* AVExportSettingsSection = "AVI_Trackbouncing";
// The widest and highest picture the window exports (a typing error of a
// digit more would ask for frames of a gigabyte).
inline constexpr int32_t AVExportMaxVideoSide = 8192;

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
// The output formats of Encoder that the technique's file takes, as caps
// texts to choose from: the formats of the encoder's source pads that take
// sound of Rate and Channels (for sound), narrowed to what the technique's
// multiplexer takes (Muxer for MPG, empty: its default), one entry per
// value where a format lists several. The size, frame rate, sample rate and
// channels follow the export and are no part of an entry.
QStringList AVExportStreamFormats(TExportTechnique Technique, bool Video, const QString& Encoder,
                                  const QString& Muxer, int32_t Rate, int32_t Channels);
// The first entry of a technique's list, naming no encoder: what the file
// then gets (uncompressed, unchanged, or the writer's default encoder of
// MPG, WMV and WMA); empty for MP3's sound, which needs one.
QString AVExportNoneEncoderText(TExportTechnique Technique, bool Video);
// An encoder as stored: an element name; a stored number (older settings
// kept list positions, which name nothing once the list changes) reads as
// none.
QString AVExportStoredEncoder(const QString& Stored);
// The sample format of a position of the sample-format list: none for
// "Project" (0), then int16, int24, int32 and float32.
std::optional<TZRL_AudioBitsPerSampleFormat> AVExportSampleFormat(int32_t Index);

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
    // FVideoHeight (aligned to 16 when CheckBox_AlignVideoSize is checked);
    // false for a text that is no size or one wider or higher than
    // AVExportMaxVideoSide.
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
    // The chosen encoder's output formats (caps texts; the first entry
    // leaves the format to the encoder), shown while there are any.
    QComboBox* ComboBox_DS_VideoStreamConfig = nullptr;
    QComboBox* ComboBox_DS_AudioStreamConfig = nullptr;
    // Fills the output formats of the chosen encoder of that kind and
    // selects the format chosen for the technique before.
    void UpdateStreamConfigList(bool Video);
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
    // The file's sample rate (Hz), the mixer's when the window first opens;
    // disabled for WAV and MP3, which keep the mixer's rate.
    QLineEdit* MouseUpDownEdit_Audio_Samplerate = nullptr;
    // Checked: wave player A mixes its channels as ComboBox_Audio_ChannelMixingMode
    // says ("1:1", "User matrix", "Stereo downmix") during the run.
    QCheckBox* CheckBox_AdjustAudioSettings = nullptr;
    QComboBox* ComboBox_Audio_ChannelMixingMode = nullptr;
    // Checked "Adjust": the sample format the mixer delivers and the file
    // holds ("Project", "int16", "int24", "int32", "float32").
    QComboBox* ComboBox_Audio_SampleFormat = nullptr;
    // The area to export as time texts. Finishing an edit moves the
    // timeline's area ("From" its start, "To" its stop, "Length" the stop
    // behind the start); a text that is no time, an end not after the start
    // or an area beyond the project is refused with a line in the
    // information list. The timeline's area shows here once a second while
    // none of them is being edited.
    QLineEdit* MouseUpDownEdit_Area_From = nullptr;
    QLineEdit* MouseUpDownEdit_Area_To = nullptr;
    QLineEdit* MouseUpDownEdit_Area_Length = nullptr;
    // Checked: the timeline gets the area it had when the window opened back
    // when the window goes; unchecked it keeps the export's.
    QCheckBox* CheckBox_RestoreAreaAfterwards = nullptr;
    QListWidget* ListBox_EscapeInfo = nullptr;
    QProgressBar* ProgressBar_Audio = nullptr;
    QProgressBar* ProgressBar_Video = nullptr;
    QLabel* Label_CurrentAction = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_CANCEL = nullptr;

    int32_t FVideoWidth = 0, FVideoHeight = 0;
    int64_t Position_Start = 0, Position_Stop = 0;
    // The timeline's area when the window opened.
    int64_t Merker_AreaStart = 0, Merker_AreaStop = 0;
    // Takes the timeline's area (the whole project when it is empty) into
    // Position_Start and Position_Stop and the edits, unless an edit has
    // the focus.
    void UpdateAreaEdits();

    // Why the window's choices cannot be exported (empty: they can): an area
    // that ends before it starts, a file without a name or in a folder that
    // does not exist, a sample rate, buffer length, quality, key-frame
    // interval or bit rate that is no number in its range.
    QString RefusedSettings(bool Video, bool Audio) const;

protected:
    void closeEvent(QCloseEvent* Event) override;
    // ESC during a run asks whether to break it off, as BREAK does.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void ReadSettings();
    void WriteSettings();
    void TechniqueChanged();
    void EnableSettings(bool Enabled);
    void ShowArea();
    QString AreaTimeStr(int64_t Position) const;
    // The edit's text as a position; false for a text that is no time.
    static bool AreaPosition(const QLineEdit* Edit, int64_t& Position);
    void AreaEdited(QLineEdit* Edit);
    void TakeTimelineArea();
    // The run's settings from the window's choices (video size assigned).
    TAVExportRunSettings RunSettings(bool Video, bool Audio);

    TTrackbounceToAVIDialogHooks Hooks;
    std::unique_ptr<TAudioVideoExportRun> FRun;
    TAVExportResult FLastResult = TAVExportResult::NotStarted;
    QString FLastFileName;
    // The encoder chosen per technique (element names), kept while the
    // technique changes.
    std::map<int32_t, QString> FVideoEncoders, FAudioEncoders;
    // The output format chosen per technique (caps texts).
    std::map<int32_t, QString> FVideoFormats, FAudioFormats;
    // The sample rate and channels the sound reaches the encoder with.
    int32_t EncoderSampleRate() const;
    int32_t EncoderChannels() const;
    // The technique lists, built once per opening.
    TAVExportEncoderLists FEncoderLists;
    bool FInitializing = true;
    // The renderer's stretch when the window opened.
    bool mStretchOutput = false;
    int32_t FShownTechnique = -1;
    // A WAV or MP3 file keeps the mixer's rate: while such a technique is
    // chosen the rate edit shows that rate, and the operator's own rate is
    // kept aside for the other techniques (and the settings).
    void ShowTheFilesSampleRate();
    bool FShowsTheMixersRate = false;
    QString FOwnSampleRate;
};

} // namespace marlith
