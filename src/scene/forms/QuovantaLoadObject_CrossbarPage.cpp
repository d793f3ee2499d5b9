// The media pages' "Crossbar (optional)" page. A routing switch in front of
// a capture device has no element of its own here: the frame offers the
// crossbar role's elements (none are installed as a rule), and below it
// the page lists the inputs the capture device itself offers (a
// video4linux device's tuner and sockets); other devices list none.

#include "scene/forms/QuovantaLoadObject_MediaPages.h"

#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_DSFilterConfiguration_Frame.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"

#include <QPushButton>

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
    ListBox_CrossbarInputs->setSelectionMode(QAbstractItemView::NoSelection);
    ListBox_CrossbarInputs->setMinimumHeight(ListBox_CrossbarInputs->fontMetrics().lineSpacing() * 3 + 8);
    grid->addWidget(ListBox_CrossbarInputs, 0, 0);
    // Above the stretch that ends the page.
    layout->insertWidget(layout->count() - 1, g);
}

void TLoadObjectMediaPages::ShowCrossbarInputs() {
    TZRL_StreamingMediaDataObject& d = *New_StreamingMediaData;
    TZRL_DShowFilterConfiguration* device = d.CaptureDeviceConfig();
    const QString name = d.SourceType() == smstCaptureDevice && device ? device->FilterName() : QString();
    // The device is asked again only when another one is chosen.
    if (ListBox_CrossbarInputs->property("DeviceName").toString() == name && ListBox_CrossbarInputs->property("Asked").toBool())
        return;
    ListBox_CrossbarInputs->setProperty("DeviceName", name);
    ListBox_CrossbarInputs->setProperty("Asked", true);
    ListBox_CrossbarInputs->clear();
    if (!name.isEmpty() && CaptureInputs)
        ListBox_CrossbarInputs->addItems(CaptureInputs(device));
}

} // namespace marlith
