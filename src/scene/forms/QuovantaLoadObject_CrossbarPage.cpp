// The media pages' "Crossbar (optional)" page. A routing switch in front of
// a capture device has no element of its own here: the frame offers the
// crossbar role's elements (none are installed as a rule), and below it
// the page lists the inputs the capture device itself offers (a
// video4linux device's tuner and sockets); other devices list none. The
// row chosen there is the input the capture build switches the device to.

#include "scene/forms/QuovantaLoadObject_MediaPages.h"

#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_DSFilterConfiguration_Frame.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"

#include <QPushButton>
#include <QSignalBlocker>

#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace marlith {

void TLoadObjectMediaPages::CreateCrossbarPage(QTabWidget* Pages) {
    Frame_ZRL_DSFilterConfiguration_Crossbar = loadobjectmediapages::AddFramePage(
        Pages, QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar"), QStringLiteral("Crossbar (optional)"),
        QStringLiteral("Frame_ZRL_DSFilterConfiguration_Crossbar"), TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar);
    // The crossbar role has no settings dialog of its own.
    Frame_ZRL_DSFilterConfiguration_Crossbar->Button_CodecConfigDialog_Capture->hide();
    auto* layout = qobject_cast<QVBoxLayout*>(TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar->layout());
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_CaptureDeviceInputs"),
                                               QStringLiteral("Inputs of the capture device"),
                                               TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar, grid);
    ListBox_CrossbarInputs = new QListWidget(g);
    ListBox_CrossbarInputs->setObjectName(QStringLiteral("ListBox_CrossbarInputs"));
    ListBox_CrossbarInputs->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox_CrossbarInputs->setToolTip(QStringLiteral("The input the capture device is switched to before it captures"));
    // The chosen row is the input the capture build selects on the device.
    connect(ListBox_CrossbarInputs, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (FShowing || !New_StreamingMediaData || Row < 0)
            return;
        if (TZRL_DShowFilterConfiguration* xbar = New_StreamingMediaData->CrossbarConfig())
            xbar->SetPinIndex_PreferredVideoIn(Row);
    });
    ListBox_CrossbarInputs->setMinimumHeight(ListBox_CrossbarInputs->fontMetrics().lineSpacing() * 3 + 8);
    grid->addWidget(ListBox_CrossbarInputs, 0, 0);
    // Above the stretch that ends the page.
    layout->insertWidget(layout->count() - 1, g);
}

void TLoadObjectMediaPages::ShowCrossbarInputs() {
    TZRL_StreamingMediaDataObject& d = *New_StreamingMediaData;
    TZRL_DShowFilterConfiguration* device = d.CaptureDeviceConfig();
    const QString name = d.SourceType() == smstCaptureDevice && device ? device->FilterName() : QString();
    const QSignalBlocker quiet(ListBox_CrossbarInputs);
    // The device is asked again only when another one is chosen.
    if (ListBox_CrossbarInputs->property("DeviceName").toString() != name ||
        !ListBox_CrossbarInputs->property("Asked").toBool()) {
        ListBox_CrossbarInputs->setProperty("DeviceName", name);
        ListBox_CrossbarInputs->setProperty("Asked", true);
        ListBox_CrossbarInputs->clear();
        if (!name.isEmpty() && CaptureInputs)
            ListBox_CrossbarInputs->addItems(CaptureInputs(device));
    }
    // The chosen input shows selected (none chosen: no row).
    TZRL_DShowFilterConfiguration* xbar = d.CrossbarConfig();
    const int chosen = xbar ? xbar->PinIndex_PreferredVideoIn() : -1;
    ListBox_CrossbarInputs->setCurrentRow(chosen >= 0 && chosen < ListBox_CrossbarInputs->count() ? chosen : -1);
}

} // namespace marlith
