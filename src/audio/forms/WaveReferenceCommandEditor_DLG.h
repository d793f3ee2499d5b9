#pragma once

// The editor of the wave track's clips: the volume point's form extended by
// the clip's file, fades, source and stream choice, channel mixer, wave-player
// assignment, master volume, play-from and play-to positions and playback
// rate. The form works on its own copy of the clip's media description; the
// update writes each changed value into the edited clip and, where its
// apply-to-selected box is ticked, into every selected clip.

#include "audio/forms/VolumeCommandEditor_DLG.h"

#include <memory>

class QListWidget;
class QPushButton;
class QTableWidget;

namespace marlith {

class TZRL_StreamingMediaDataObject;
class TFrame_ZRL_DSFilterConfiguration_FileSource;

class TForm_WaveReferenceCommandEditor : public TForm_VolumeCommandEditor {
    Q_OBJECT
public:
    explicit TForm_WaveReferenceCommandEditor(QWidget* Owner = nullptr);
    ~TForm_WaveReferenceCommandEditor() override;
    void Alles_Anzeigen() override;

    void Button_BrowseWaveFileClick();
    // Both file edits.
    void Edit_WaveFileExit(QLineEdit* Edit);
    // The fade times: a text that reads is taken as it is typed; one that
    // does not read keeps the time, and when the field is left (Leaving) it
    // shows the time kept and the operator is told.
    void Edit_FadeINExit(bool Leaving = true);
    void Edit_FadeOutExit(bool Leaving = true);
    void ListBox_AudioStreamIDClick();
    // A text that does not read keeps the value, which the field shows again
    // at once, while it is typed.
    void MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit();
    void MouseUpDownEdit_StreamingMedia_PlaybackRateExit();
    void MouseUpDownEdit_StreamingMedia_PlayfromPositionExit();
    void MouseUpDownEdit_StreamingMedia_PlayToPositionExit();
    // A grid cell's text that is no number keeps the factor; the cell shows
    // it again and the operator is told.
    void StringGrid_AudioChannelMixerSetEditText(int Column, int Row, const QString& Text);
    void StringGrid_WaveplayerAssignmentSetEditText(int Column, int Row, const QString& Text);
    void SpeedButton_AudioChannelMixer_OneToOneClick();
    void SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick();

    // The file dialog of the browse buttons: the picked name, empty when
    // cancelled. Preset to the copy's source name.
    std::function<QString(const QString& Current)> OpenStreamingMediaDialog;

    // ----- the WAVE-file page (the volume form's page) -----
    QLineEdit* Edit_WaveFile = nullptr;
    QPushButton* Button_BrowseWaveFile = nullptr;
    QCheckBox* CheckBox_Selected_WaveFile = nullptr;
    // ----- Source -----
    QWidget* TabSheet_streaminMEDIA_Source = nullptr;
    QLineEdit* Edit_StreamingMediaSource_File = nullptr;
    QPushButton* Button_StreamingMediaSource_File_Browse = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_Source_File = nullptr;
    QListWidget* ListBox_VideoStreamID = nullptr;
    QCheckBox* CheckBox_Selected_VideoStreamID = nullptr;
    QListWidget* ListBox_AudioStreamID = nullptr;
    QCheckBox* CheckBox_Selected_AudioStreamID = nullptr;
    // ----- Output -----
    QWidget* TabSheet_streamingMediaFile_Audio = nullptr;
    QTableWidget* StringGrid_AudioChannelMixer = nullptr;
    QPushButton* SpeedButton_AudioChannelMixer_OneToOne = nullptr;
    QPushButton* SpeedButton_AudioChannelMixer_DownMix_Stereo_Default = nullptr;
    QCheckBox* CheckBox_Selected_AudioChannelMixer = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_AudioMasterVolume = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_AudioMasterVolume = nullptr;
    QTableWidget* StringGrid_WaveplayerAssignment = nullptr;
    QCheckBox* CheckBox_Selected_WaveplayerAssignment = nullptr;
    // ----- Playback -----
    QWidget* TabSheet_streamingMEDIA_PLaybackSettings = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlayfromPosition = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_PlayfromPosition = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlayToPosition = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_PlayToPosition = nullptr;
    TMouseUpDownEdit* Edit_FadeIN = nullptr;
    QCheckBox* CheckBox_Selected_FadeIn = nullptr;
    TMouseUpDownEdit* Edit_FadeOut = nullptr;
    QCheckBox* CheckBox_Selected_FadeOut = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlaybackRate = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_PlaybackRate = nullptr;
    // ----- Codecs -----
    QWidget* PageControl_StreamingMediaFile_FilterSettings = nullptr;
    TFrame_ZRL_DSFilterConfiguration_FileSource* Frame_ZRL_DSFilterConfiguration_FileSource = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMediaFile_FiltersSource = nullptr;
    QCheckBox* CheckBox_Selected_ResetUpdate = nullptr;

    // Working values.
    QString WaveDateiName;
    int64_t FadeIn = 0;
    int64_t FadeOut = 0;
    std::unique_ptr<TZRL_StreamingMediaDataObject> New_StreamingMediaData;
    // Set: the source page shows the copy's source again on the next display.
    bool SourceTabTag = false;

private:
    // The refusal of Text for the field named What, whose value stays Kept.
    void TellRefused(const QString& Text, const QString& What, const QString& Kept);
    void ShowMixerGrid();
    void ShowWaveplayerGrid();
    void VolumesFromMixer();
    bool FFilling = false;
};

class TWaveReferenceCommandEditor : public TCustomCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

void Initialize_WaveReferenceCommandEditor_DLG();
void Finalize_WaveReferenceCommandEditor_DLG();

} // namespace marlith
