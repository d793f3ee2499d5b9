#pragma once

// The configuration frame of one element role (a capture device, a crossbar,
// an additional element): which element of the role's category, its
// preferred video input and output pad, the output pad's format and the
// output stream configuration (input and output size, frame time) fitted to
// what the format allows. The configuration is the model; the display is
// rebuilt from it.

#include "media/ZRL_streamingMEDIA_PinHelpers.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace marlith {

class TMouseUpDownEdit;
class TZRL_DShowFilterConfiguration;
class TZRL_FilterCatalogue;
class TZRL_SysDevEnum;

class TFrame_ZRL_DSFilterConfiguration : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_ZRL_DSFilterConfiguration(QWidget* AOwner = nullptr);
    ~TFrame_ZRL_DSFilterConfiguration() override;

    TZRL_DShowFilterConfiguration* Assigned_Configuration() const { return FAssigned_Configuration; }
    // Shows the configuration; the same one again keeps the display while
    // its category and element are unchanged.
    void SetAssigned_Configuration(TZRL_DShowFilterConfiguration* Value);
    // Shows the configuration, always rebuilding the display.
    void Update_Assigned_Configuration(TZRL_DShowFilterConfiguration* aConfiguration);

    // Where the frame's enumerator takes its elements from: the manager's
    // catalogue unless set before the first assignment.
    void SetCatalogue(TZRL_FilterCatalogue* Value) { FCatalogue = Value; }

    // Each change is announced before (IsBeforeAction true) and after it
    // with its text ("Change capture filter configuration profile" ...).
    std::function<void(const QString& Change, bool IsBeforeAction)> OnAnnounce;

    void ComboBox_FilterClick();
    void ComboBox_PreferredVideoInputPinClick();
    void ComboBox_PreferredVideoOutputPinClick();
    void ComboBox_PreferredVideoOutPin_MediaFormatIndexClick();
    void Button_ClearFilterClick();
    // The stream edits' exit event: acts only for an edit that still has
    // the focus (Enter), not when the focus left.
    void MouseUpDownEdit_VideoOutput_StreamConfig_Exit(QObject* Sender);
    void FillMediaFormats();
    void ShowStreamConfig();

    // The list's text: the selected entry, else the text shown without one.
    QString FilterListText() const;
    const TZRL_VideoStreamConfigCaps& VideoOutStreamConfigCaps() const { return FVideoOutStreamConfigCaps; }

    QGroupBox* GroupBox_Filter = nullptr;
    QCheckBox* CheckBox_Selected_Configuration = nullptr;
    QPushButton* Button_ClearFilter = nullptr;
    QComboBox* ComboBox_Filter = nullptr;
    QPushButton* Button_CodecConfigDialog_Capture = nullptr;
    QGroupBox* GroupBox_PreferredVideoInputPin = nullptr;
    QComboBox* ComboBox_PreferredVideoInputPin = nullptr;
    QGroupBox* GroupBox_PreferredVideoOutputPin = nullptr;
    QComboBox* ComboBox_PreferredVideoOutputPin = nullptr;
    QGroupBox* GroupBox_PreferredVideoOutputPin_Mediaformat = nullptr;
    QComboBox* ComboBox_PreferredVideoOutPin_MediaFormatIndex = nullptr;
    QGroupBox* GroupBox_PreferredVideoOutputPin_StreamConfig = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed = nullptr;
    QLabel* Label_VideoOutput_StreamConfig_InputSizeMin = nullptr;
    QLabel* Label_VideoOutput_StreamConfig_InputSizeMax = nullptr;
    QLabel* Label_VideoOutput_StreamConfig_OutputSizeMin = nullptr;
    QLabel* Label_VideoOutput_StreamConfig_OutputSizeMax = nullptr;
    QLabel* Label_VideoOutput_StreamConfig_FrameSpeedMin = nullptr;
    QLabel* Label_VideoOutput_StreamConfig_FrameSpeedMax = nullptr;

private:
    void Announce(const QString& Change, bool IsBeforeAction);
    bool EnsureDevEnum();

    TZRL_DShowFilterConfiguration* FAssigned_Configuration = nullptr;
    int32_t FLastCategoryIndex = -2;
    int32_t FLastFilterIntex = -2;
    bool FUpdateConfiguration = false;
    TZRL_FilterCatalogue* FCatalogue = nullptr;
    std::unique_ptr<TZRL_SysDevEnum> DevEnum;
    TZRL_VideoStreamConfigCaps FVideoOutStreamConfigCaps;
    TZRL_MediaType VideoOutMediatype;
};

} // namespace marlith
