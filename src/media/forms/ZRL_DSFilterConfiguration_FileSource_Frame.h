#pragma once

// The elements of a file or URL source: for the reader, the splitter, the
// video decoder with an additional video element and the audio decoder, the
// element the last pipeline used beside the preferred one and the elements
// that fit, so the operator can prefer one; the "S" buttons open the used
// elements' settings, "Reset" forgets the preferences and "Update" only the
// used elements (the pipeline is built again at the next update check).

#include "media/ZRL_streamingMEDIA_Types.h"
#include "platform/gst/GstPlatform.h"

#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace marlith {

class TZRL_DShowFilterConfiguration;
class TZRL_MediaInformator;
class TZRL_StreamingMediaDataObject;

// The five preferred element configurations of an informator, in the order
// source, splitter, video decoder, audio decoder, additional video element.
std::array<TZRL_DShowFilterConfiguration*, 5> PreferredFilterConfigurations(TZRL_MediaInformator& Informator);
// Whether the preferences of two informators differ (an update of the
// used elements asked for counts as a difference).
bool PreferredFilterConfigurationsDiffer(TZRL_MediaInformator& Mine, TZRL_MediaInformator& Wanted);
// The preferences of From taken over by To, whose used elements are then
// found again.
void TakePreferredFilterConfigurations(TZRL_MediaInformator& To, TZRL_MediaInformator& From);

class TFrame_ZRL_DSFilterConfiguration_FileSource : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_ZRL_DSFilterConfiguration_FileSource(QWidget* AOwner = nullptr);
    ~TFrame_ZRL_DSFilterConfiguration_FileSource() override;

    TZRL_StreamingMediaDataObject* Assigned_StreamingMediaData() const {
        return FAssigned_StreamingMediaData;
    }
    // Stores the description and rebuilds the display; a call made while
    // another frame of this class is assigning is dropped.
    void SetAssigned_StreamingMediaData(TZRL_StreamingMediaDataObject* Value);
    void UpdateAssignedData();
    // The common handler of the selection lists: true when the preference
    // changed.
    bool SelectFilterForConfiguration(TZRL_DShowFilterConfiguration* Configuration, QComboBox* ComboBox);
    // The "Reset" (Reset true) and "Update" buttons.
    void Button_ResetFilterConfigClick(bool Reset);
    // The "S" buttons.
    void Button_CodecConfigDialogClick(QPushButton* Sender);

    QComboBox* ComboBox_StreamingMediaFile_FilterSource = nullptr;
    QComboBox* ComboBox_StreamingMediaFile_FilterSource_Second = nullptr;
    QComboBox* ComboBox_StreamingMediaFile_FilterVideo = nullptr;
    QComboBox* ComboBox_StreamingMediaFile_FilterVideo_Second = nullptr;
    QComboBox* ComboBox_StreamingMediaFile_FilterAudio = nullptr;
    QComboBox* ComboBox_StreamingMediaFile_FilterAudio_Second = nullptr;
    QPushButton* Button_CodecConfigDialog_Reader = nullptr;
    QPushButton* Button_CodecConfigDialog_Splitter = nullptr;
    QPushButton* Button_CodecConfigDialog_VideoDecoder0 = nullptr;
    QPushButton* Button_CodecConfigDialog_VideoDecoder1 = nullptr;
    QPushButton* Button_CodecConfigDialog_AudioDecoder0 = nullptr;
    QPushButton* Button_CodecConfigDialog_AudioDecoder1 = nullptr;
    QPushButton* Button_ResetFilterConfig = nullptr;
    QPushButton* Button_UpdateFilterConfig = nullptr;
    QWidget* Panel_Sourcefilters = nullptr;
    QWidget* Panel_VideoDecoders = nullptr;
    QWidget* Panel_AudioDecoders = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMediaFile_FiltersSource = nullptr;
    QCheckBox* CheckBox_Selected_ResetUpdate = nullptr;

    // The settings of a used element are shown here; replaced in tests.
    // Answers whether the operator left them with OK.
    std::function<bool(const gst::TElementPtr& Filter, QWidget* Owner)> ShowFilterSettings;

private:
    // The element the "S" button stands for; nullptr when the used list is
    // too short.
    PZRL_DSFilterID UsedFilterOfButton(QPushButton* Button) const;

    TZRL_StreamingMediaDataObject* FAssigned_StreamingMediaData = nullptr;
    bool UpdatingData = false;
};

} // namespace marlith
