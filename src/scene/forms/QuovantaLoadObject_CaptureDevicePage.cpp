// The media pages' "Capture device" page (the capture source: a camera, a
// capture card, any device of the device monitor's video sources) and the
// capture graph's "Settings" page (the graph's own clock).

#include "scene/forms/QuovantaLoadObject_MediaPages.h"

#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_DSFilterConfiguration_Frame.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace marlith {

namespace loadobjectmediapages {

// Builds a scrolling tab around a filter frame. The frame is the return value and Page receives
// the inner widget, but the widget the tab control knows is the scroll area. Code that needs the
// tab of such a page has to go through TabIndex, since indexOf on Page itself finds nothing.
TFrame_ZRL_DSFilterConfiguration* AddFramePage(QTabWidget* Pages, const QString& PageName, const QString& Caption,
                                               const QString& FrameName, QWidget*& Page) {
    // The frame grows by the groups of a chosen element: the page scrolls.
    auto* scroll = new QScrollArea(Pages);
    scroll->setObjectName(PageName + QStringLiteral("_Scroll"));
    // Lets the page follow the width and height of the viewport; otherwise it would stay at its
    // own size and the stretch below would have no room to fill.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    Page = new QWidget(scroll);
    Page->setObjectName(PageName);
    auto* layout = new QVBoxLayout(Page);
    auto* frame = new TFrame_ZRL_DSFilterConfiguration(Page);
    frame->setObjectName(FrameName);
    layout->addWidget(frame);
    // This stretch is the last item of the layout. The crossbar and filter pages insert their own
    // groups at count() - 1, which is just above it, so it has to stay last.
    layout->addStretch(1);
    scroll->setWidget(Page);
    Pages->addTab(scroll, Caption);
    return frame;
}

} // namespace loadobjectmediapages

void TLoadObjectMediaPages::CreateCaptureDevicePage(QTabWidget* Pages) {
    Frame_ZRL_DSFilterConfiguration_CaptureDevice = loadobjectmediapages::AddFramePage(
        Pages, QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_Device"), QStringLiteral("Capture device"),
        QStringLiteral("Frame_ZRL_DSFilterConfiguration_CaptureDevice"), TabSheet_streamingMEDIA_LiveCaptureDevice_Device);
    connect(Frame_ZRL_DSFilterConfiguration_CaptureDevice->Button_CodecConfigDialog_Capture, &QPushButton::clicked, this,
            [this] { Button_CodecConfigDialog_CaptureClick(); });

    // The page has the tab control as its parent but is not yet one of its tabs. The constructor
    // adds it at the end, and until then TabIndex gives -1 for it.
    TabSheet_streamingMEDIA_LiveCaptureDevice_Settings = new QWidget(Pages);
    TabSheet_streamingMEDIA_LiveCaptureDevice_Settings->setObjectName(
        QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_Settings"));
    auto* layout = new QVBoxLayout(TabSheet_streamingMEDIA_LiveCaptureDevice_Settings);
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_UseRefClock"), QStringLiteral("Graph"),
                                               TabSheet_streamingMEDIA_LiveCaptureDevice_Settings, grid,
                                               QStringLiteral("CheckBox_Selected_UseRefClock"), 1);
    CheckBox_UseReferenceClock = new QCheckBox(QStringLiteral("Use Reference-Clock"), g);
    CheckBox_UseReferenceClock->setObjectName(QStringLiteral("CheckBox_UseReferenceClock"));
    CheckBox_UseReferenceClock->setToolTip(
        QStringLiteral("Uses the graph's own default clock instead of the program's clock. Try this when a "
                       "player seems to hang with a black screen."));
    grid->addWidget(CheckBox_UseReferenceClock, 0, 0);
    grid->setColumnStretch(0, 1);
    layout->addWidget(g);
    layout->addStretch(1);
    // The clicked signal comes from the user's action and not from setChecked, so showing the
    // stored value in the box does not write it back.
    connect(CheckBox_UseReferenceClock, &QCheckBox::clicked, this, [this] { CheckBox_UseReferenceClockClick(); });
    // The tab is added after the crossbar and filter pages, as the last one.
}

// Needs New_StreamingMediaData to be set, which Show checks before it calls this. It runs after
// FollowSource, so the source type read here already matches the form.
void TLoadObjectMediaPages::ShowCapturePages() {
    TZRL_StreamingMediaDataObject& d = *New_StreamingMediaData;
    const bool capture = d.SourceType() == smstCaptureDevice;
    QTabWidget* pages = FForm.PageControl_streamingMEDIA_Settings;
    // A file shows its codecs, a capture source its device pages.
    pages->setTabVisible(TabIndex(TabSheet_streamingMEDIA_MediaFile_Codecs), !capture);
    for (QWidget* page : {TabSheet_streamingMEDIA_LiveCaptureDevice_Device, TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar,
                          TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter,
                          TabSheet_streamingMEDIA_LiveCaptureDevice_Settings})
        pages->setTabVisible(TabIndex(page), capture);
    // For any other source the frames keep the null configuration that AssignCaptureFrames gave
    // them.
    if (capture) {
        Frame_ZRL_DSFilterConfiguration_CaptureDevice->SetAssigned_Configuration(d.CaptureDeviceConfig());
        Frame_ZRL_DSFilterConfiguration_Crossbar->SetAssigned_Configuration(d.CrossbarConfig());
        Frame_ZRL_DSFilterConfiguration_AdditionalVideoFilter->SetAssigned_Configuration(d.AdditionalVideoFilterConfig());
    }
    TZRL_DShowFilterConfiguration* device = d.CaptureDeviceConfig();
    // The settings button needs a named device, the same condition its click handler tests again
    // before it makes an element.
    Frame_ZRL_DSFilterConfiguration_CaptureDevice->Button_CodecConfigDialog_Capture->setEnabled(
        device && !device->FilterName().isEmpty());
    TZRL_DShowFilterConfiguration* extra = d.AdditionalVideoFilterConfig();
    Button_ConfigDialog_AdditionalVideoFilter->setEnabled(extra && !extra->FilterName().isEmpty());
    ShowFilterConfigurations();
    const TZRL_MediaInformator* info = d.MediaInformator();
    // Without an informator the box shows unchecked.
    loadobjecteditor::LoadShowCheck(CheckBox_UseReferenceClock, info && info->UseRefClock());
}

// Climbs from the page through its parents until one of them is a tab. A page from AddFramePage is
// found at the third step: the page, the scroll area's viewport, then the scroll area itself. The
// codec and settings pages are tabs themselves and match at once. The result is -1 when no
// ancestor is a tab.
int TLoadObjectMediaPages::TabIndex(QWidget* Page) const {
    const QTabWidget* pages = FForm.PageControl_streamingMEDIA_Settings;
    for (QWidget* w = Page; w; w = w->parentWidget())
        if (const int index = pages->indexOf(w); index >= 0)
            return index;
    return -1;
}

// Tells whether the page's tab is visible in the tab bar, not whether it is the current one. An
// index of -1 gives false.
bool TLoadObjectMediaPages::PageShown(QWidget* Page) const {
    return FForm.PageControl_streamingMEDIA_Settings->isTabVisible(TabIndex(Page));
}

// Writes the choice into the working description, then has the form show itself again. With no
// description or no informator the choice is not stored, and the refresh puts the box back to the
// stored state.
void TLoadObjectMediaPages::CheckBox_UseReferenceClockClick() {
    if (TZRL_MediaInformator* info = New_StreamingMediaData ? New_StreamingMediaData->MediaInformator() : nullptr)
        info->SetUseRefClock(CheckBox_UseReferenceClock->isChecked());
    FForm.Force_Alles_Anzeigen();
}

void TLoadObjectMediaPages::Button_CodecConfigDialog_CaptureClick() {
    TZRL_DShowFilterConfiguration* device = New_StreamingMediaData ? New_StreamingMediaData->CaptureDeviceConfig() : nullptr;
    if (!device || device->FilterName().isEmpty() || !ShowFilterSettings)
        return;
    // The settings are kept per element kind and applied to every element
    // of that kind the program makes, so an element made for the dialog
    // stands for the one a running player holds.
    gst::TElementPtr element;
    // Both the result and the element are checked, as the dialog needs a real element to work on.
    if (!device->GetBaseFilterFromCaptureFilterName(element, nullptr) || !element)
        return;
    // Players are reloaded only when the dialog reports true.
    if (ShowFilterSettings(element, &FForm))
        ReloadPlayersOfUsedVideoFilter();
}

} // namespace marlith
