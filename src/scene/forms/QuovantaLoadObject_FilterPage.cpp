// The media pages' "Additional filter (optinal)" page: a video element put
// behind the capture device (a deinterlacer, a colour converter ...), with
// the "S" button for its settings.

#include "scene/forms/QuovantaLoadObject_MediaPages.h"

#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_DSFilterConfiguration_Frame.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace marlith {

void TLoadObjectMediaPages::CreateFilterPage(QTabWidget* Pages) {
    Frame_ZRL_DSFilterConfiguration_AdditionalVideoFilter = loadobjectmediapages::AddFramePage(
        Pages, QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter"),
        QStringLiteral("Additional filter (optinal)"), QStringLiteral("Frame_ZRL_DSFilterConfiguration_AdditionalVideoFilter"),
        TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter);
    // The page's own "S" button stands in for the frame's.
    Frame_ZRL_DSFilterConfiguration_AdditionalVideoFilter->Button_CodecConfigDialog_Capture->hide();
    auto* layout = qobject_cast<QVBoxLayout*>(TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter->layout());
    Button_ConfigDialog_AdditionalVideoFilter = new QPushButton(QStringLiteral("S"), TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter);
    Button_ConfigDialog_AdditionalVideoFilter->setObjectName(QStringLiteral("Button_ConfigDialog_AdditionalVideoFilter"));
    Button_ConfigDialog_AdditionalVideoFilter->setToolTip(
        QStringLiteral("Display Decoder configuration dialog (To change PC-GLOBAL codec settings)"));
    Button_ConfigDialog_AdditionalVideoFilter->setFixedWidth(
        Button_ConfigDialog_AdditionalVideoFilter->fontMetrics().horizontalAdvance(QStringLiteral("S")) + 16);
    Button_ConfigDialog_AdditionalVideoFilter->setAutoDefault(false);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(Button_ConfigDialog_AdditionalVideoFilter);
    layout->insertLayout(layout->count() - 1, row);
    connect(Button_ConfigDialog_AdditionalVideoFilter, &QPushButton::clicked, this,
            [this] { Button_ConfigDialog_AdditionalVideoFilterClick(); });
}

void TLoadObjectMediaPages::Button_ConfigDialog_AdditionalVideoFilterClick() {
    TZRL_DShowFilterConfiguration* extra = New_StreamingMediaData ? New_StreamingMediaData->AdditionalVideoFilterConfig() : nullptr;
    if (!extra || extra->FilterName().isEmpty() || !ShowFilterSettings)
        return;
    gst::TElementPtr element;
    if (!extra->GetBaseFilterFromFilterName(element) || !element)
        return;
    if (ShowFilterSettings(element, &FForm))
        ReloadPlayersOfUsedVideoFilter();
}

} // namespace marlith
