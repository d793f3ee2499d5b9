#pragma once

// The load-object editor's pages of the media description's elements and
// devices: the codecs of a file source, the capture device, its inputs
// (the "crossbar"), an additional video element and the capture graph's
// clock; on the audio and file pages the wave-player volumes and the
// stream lists. They work on the editor's own copy of the edited command's
// media description (New_StreamingMediaData); the update pass writes what
// differs into the edited command and, where an apply-to-selected box is
// ticked, into the other selected load commands.

#include "platform/gst/GstPlatform.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QWidget;

namespace marlith {

class ILoadObjectEditorView;
class TForm_QuovantaObjectLoadObjectCommandEditor;
class TFrame_ZRL_DSFilterConfiguration;
class TFrame_ZRL_DSFilterConfiguration_FileSource;
class TQuovantaObjectLoadObjectCommand;
class TZRL_DShowFilterConfiguration;
class TZRL_StreamingMediaDataObject;
struct TLoadObjectTransferHost;
struct TLoadObjectTransferResult;
struct TLoadObjectWorkingCopy;

// The wave players a media description's sound can play on.
inline constexpr int32_t LoadObjectWavePlayerCount = 4;

class TLoadObjectMediaPages : public QObject {
    Q_OBJECT
public:
    // Adds the pages and controls to the form's streaming-media page.
    explicit TLoadObjectMediaPages(TForm_QuovantaObjectLoadObjectCommandEditor& Form);
    ~TLoadObjectMediaPages() override;

    // The working description becomes a copy of the command's.
    void Load(TQuovantaObjectLoadObjectCommand& Command);
    // Shows the working description; a source name or source type changed
    // on the form's other controls is taken over first.
    void Show();
    // The one-shot requests of the codec page serve one update pass.
    void AfterUpdate();

    // Handlers (public so that tests run them as the controls do).
    // Row 1 of the grid: the volume of wave player Column; a text that is
    // no number keeps the volume.
    void StringGrid_WaveplayerAssignmentSetEditText(int Column, int Row, const QString& Text);
    void ListBox_VideoStreamIDClick();
    void ListBox_AudioStreamIDClick();
    // Has the edited command make its waveform overview (again).
    void Button_AudioGraphicData_CreateOrRefreshClick();
    void CheckBox_UseReferenceClockClick();
    // The settings of the capture device (the running player's element,
    // else one made from the configuration).
    void Button_CodecConfigDialog_CaptureClick();
    // The settings of the additional video element.
    void Button_ConfigDialog_AdditionalVideoFilterClick();
    // "Add filter...": an element picked in the program's filter
    // configurator is appended to the description's element configurations.
    void Button_AddFilterConfigurationClick();

    // Whether the tab of a media sub-page (or of its scroll area) shows.
    bool PageShown(QWidget* Page) const;
    // The tab of a media sub-page; -1 when it is none.
    int TabIndex(QWidget* Page) const;

    std::unique_ptr<TZRL_StreamingMediaDataObject> New_StreamingMediaData;
    // One-shot requests to the update pass: the codec data of the media
    // description are to be reset, or updated (the file changed).
    bool StreamingMediaFile_ResetConfig = false;
    bool StreamingMediaFile_UpdateConfig = false;

    QTableWidget* StringGrid_WaveplayerAssignment = nullptr;
    QListWidget* ListBox_VideoStreamID = nullptr;
    QListWidget* ListBox_AudioStreamID = nullptr;
    QPushButton* Button_AudioGraphicData_CreateOrRefresh = nullptr;
    QWidget* TabSheet_streamingMEDIA_MediaFile_Codecs = nullptr;
    QWidget* TabSheet_streamingMEDIA_LiveCaptureDevice_Device = nullptr;
    QWidget* TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar = nullptr;
    QWidget* TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter = nullptr;
    QWidget* TabSheet_streamingMEDIA_LiveCaptureDevice_Settings = nullptr;
    TFrame_ZRL_DSFilterConfiguration_FileSource* Frame_ZRL_DSFilterConfiguration_FileSource = nullptr;
    TFrame_ZRL_DSFilterConfiguration* Frame_ZRL_DSFilterConfiguration_CaptureDevice = nullptr;
    TFrame_ZRL_DSFilterConfiguration* Frame_ZRL_DSFilterConfiguration_Crossbar = nullptr;
    TFrame_ZRL_DSFilterConfiguration* Frame_ZRL_DSFilterConfiguration_AdditionalVideoFilter = nullptr;
    QPushButton* Button_ConfigDialog_AdditionalVideoFilter = nullptr;
    // The description's further element configurations, one line each.
    QListWidget* ListBox_FilterConfigurations = nullptr;
    QPushButton* Button_AddFilterConfiguration = nullptr;
    QCheckBox* CheckBox_UseReferenceClock = nullptr;
    // The inputs of the capture device, for the operator's information.
    QListWidget* ListBox_CrossbarInputs = nullptr;

    // The settings dialog of an element: true when left with OK. Replaced
    // in tests.
    std::function<bool(const gst::TElementPtr& Element, QWidget* Owner)> ShowFilterSettings;
    // The inputs of the configured capture device. Replaced in tests.
    std::function<QStringList(TZRL_DShowFilterConfiguration* Device)> CaptureInputs;

private:
    void CreateCodecPage(QTabWidget* Pages);
    void CreateCaptureDevicePage(QTabWidget* Pages);
    void CreateCrossbarPage(QTabWidget* Pages);
    void CreateFilterPage(QTabWidget* Pages);
    void CreateStreamLists();
    void CreateWaveplayerGrid();
    // A click in the video (Video) or audio stream list: a listed stream
    // becomes the chosen one.
    void ChooseStream(bool Video);
    // The source chosen on the form reaches the working description.
    void FollowSource();
    // The capture frames show the working description's configurations
    // (Capture) or none.
    void AssignCaptureFrames(bool Capture);
    void ShowStreamLists();
    void ShowWaveplayerGrid();
    void ShowCapturePages();
    void ShowCrossbarInputs();
    void ShowFilterConfigurations();
    // Reloads the players whose used video decoder is the working
    // description's first used video element, so that changed settings
    // take effect.
    void ReloadPlayersOfUsedVideoFilter();

    TForm_QuovantaObjectLoadObjectCommandEditor& FForm;
    bool FShowing = false;
};

namespace loadobjectmediapages {
// A media sub-page holding one element-role frame, added to Pages.
TFrame_ZRL_DSFilterConfiguration* AddFramePage(QTabWidget* Pages, const QString& PageName, const QString& Caption,
                                               const QString& FrameName, QWidget*& Page);
} // namespace loadobjectmediapages

// Sets the categories of the three capture configurations (capture source,
// crossbar, additional element) of a description that becomes a capture
// source.
void LoadObjectSetCaptureCategories(TZRL_StreamingMediaDataObject& Media);

// Writes what differs of these pages' values into Command: the wave-player
// volumes, the chosen streams and the preferred codecs of a file source,
// the clock and the three element configurations of a capture source, and
// the reset or update of the command's codec data. The plain values the
// form keeps in Copy (source, streams taken) are already written.
void TransferLoadObjectMediaPages(const TLoadObjectTransferHost& Host, const ILoadObjectEditorView& View,
                                  const TLoadObjectWorkingCopy& Copy, TZRL_StreamingMediaDataObject& Working,
                                  bool ResetConfig, bool UpdateConfig, TQuovantaObjectLoadObjectCommand& Command,
                                  bool IsEdited, TLoadObjectTransferResult& Result);

} // namespace marlith
