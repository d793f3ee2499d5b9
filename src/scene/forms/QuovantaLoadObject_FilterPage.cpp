// The media pages' "Additional filter (optinal)" page: a video element put
// behind the capture device (a deinterlacer, a colour converter ...), with
// the "S" button for its settings; below it the description's further
// element configurations with "Add filter...".

#include "scene/forms/QuovantaLoadObject_MediaPages.h"

#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/forms/ZRL_DSFilterConfiguration_Frame.h"
#include "media/forms/ZRL_DirectShowFilterConfigurator_Dialog.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace marlith {

// Builds the page from top to bottom as the filter frame, the row with the "S" button, the group
// of further configurations and the closing stretch. The widgets made here are the ones
// ShowCapturePages and ShowFilterConfigurations fill later, so this has to run before the first
// Show.
void TLoadObjectMediaPages::CreateFilterPage(QTabWidget* Pages) {
    Frame_ZRL_DSFilterConfiguration_AdditionalVideoFilter = loadobjectmediapages::AddFramePage(
        Pages, QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter"),
        QStringLiteral("Additional filter (optinal)"), QStringLiteral("Frame_ZRL_DSFilterConfiguration_AdditionalVideoFilter"),
        TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter);
    // The page's own "S" button stands in for the frame's.
    Frame_ZRL_DSFilterConfiguration_AdditionalVideoFilter->Button_CodecConfigDialog_Capture->hide();
    // Relies on AddFramePage giving the page a QVBoxLayout; another layout type there would make
    // this cast null.
    auto* layout = qobject_cast<QVBoxLayout*>(TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter->layout());
    Button_ConfigDialog_AdditionalVideoFilter = new QPushButton(QStringLiteral("S"), TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter);
    Button_ConfigDialog_AdditionalVideoFilter->setObjectName(QStringLiteral("Button_ConfigDialog_AdditionalVideoFilter"));
    Button_ConfigDialog_AdditionalVideoFilter->setToolTip(
        QStringLiteral("Display Decoder configuration dialog (To change PC-GLOBAL codec settings)"));
    // The width follows the font: the letter's own advance plus 16 pixels for the button's border.
    Button_ConfigDialog_AdditionalVideoFilter->setFixedWidth(
        Button_ConfigDialog_AdditionalVideoFilter->fontMetrics().horizontalAdvance(QStringLiteral("S")) + 16);
    // In a dialog a push button is auto-default, so Enter could press it; this turns that off.
    Button_ConfigDialog_AdditionalVideoFilter->setAutoDefault(false);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(Button_ConfigDialog_AdditionalVideoFilter);
    // The layout holds the frame and the stretch at this point, so count() - 1 is 1 and the row
    // lands between them. The group inserted further down then finds three items and goes to index
    // 2, again above the stretch.
    layout->insertLayout(layout->count() - 1, row);
    connect(Button_ConfigDialog_AdditionalVideoFilter, &QPushButton::clicked, this,
            [this] { Button_ConfigDialog_AdditionalVideoFilterClick(); });

    auto* further = new QGroupBox(QStringLiteral("Further filter configurations"),
                                  TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter);
    further->setObjectName(QStringLiteral("GroupBox_FilterConfigurations"));
    auto* furtherLayout = new QVBoxLayout(further);
    ListBox_FilterConfigurations = new QListWidget(further);
    ListBox_FilterConfigurations->setObjectName(QStringLiteral("ListBox_FilterConfigurations"));
    furtherLayout->addWidget(ListBox_FilterConfigurations);
    Button_AddFilterConfiguration = new QPushButton(QStringLiteral("Add filter..."), further);
    Button_AddFilterConfiguration->setObjectName(QStringLiteral("Button_AddFilterConfiguration"));
    Button_AddFilterConfiguration->setToolTip(QStringLiteral("Select and configurate a filter to add"));
    Button_AddFilterConfiguration->setAutoDefault(false);
    auto* addRow = new QHBoxLayout();
    addRow->addStretch(1);
    addRow->addWidget(Button_AddFilterConfiguration);
    furtherLayout->addLayout(addRow);
    layout->insertWidget(layout->count() - 1, further);
    connect(Button_AddFilterConfiguration, &QPushButton::clicked, this, [this] { Button_AddFilterConfigurationClick(); });
}

// Adds one configuration chosen in the configurator dialog. The limit is tested before the dialog
// opens, so a full description never asks the user for a filter it can't take.
void TLoadObjectMediaPages::Button_AddFilterConfigurationClick() {
    if (!New_StreamingMediaData ||
        New_StreamingMediaData->FilterConfigurationCount() >= TZRL_StreamingMediaDataObject::MaxStoredFilterConfigurations)
        return;
    // The chosen configuration is read from the global dialog form after Execute returns, so that
    // form must still exist then; a cancelled dialog changes nothing.
    if (!TForm_StandardDLG_DSFilterConfigurator::Execute(nullptr, &FForm) || !Form_StandardDLG_DSFilterConfigurator)
        return;
    New_StreamingMediaData->AddFilterConfiguration(Form_StandardDLG_DSFilterConfigurator->FilterConfigurator());
    ShowFilterConfigurations();
}

// Rebuilds the text lines from the working description and compares them with what the list shows.
// Without a description there are no lines and the list ends up empty.
void TLoadObjectMediaPages::ShowFilterConfigurations() {
    QStringList lines;
    TZRL_StreamingMediaDataObject* d = New_StreamingMediaData.get();
    for (int32_t i = 0; d && i < d->FilterConfigurationCount(); ++i)
        if (TZRL_DShowFilterConfiguration* c = d->GetFilterConfiguration(i)) {
            // The description is preferred and the filter name is the fallback. At index 0, an
            // empty description, the name "videoflip" and the category "Effects" give "1.
            // videoflip (Effects)". The number is the position plus one, so a null entry at index
            // 1 leaves "1." followed by "3.".
            const QString name = c->FilterNameDescr().isEmpty() ? c->FilterName() : c->FilterNameDescr();
            lines << QString::number(i + 1) + QStringLiteral(". ") + name + QStringLiteral(" (") + c->CategoryName() +
                         QStringLiteral(")");
        }
    QStringList shown;
    for (int i = 0; i < ListBox_FilterConfigurations->count(); ++i)
        shown << ListBox_FilterConfigurations->item(i)->text();
    // ShowCapturePages calls this on every refresh. Refilling only on a difference keeps the
    // user's selected row and scroll position when nothing has changed.
    if (shown != lines) {
        ListBox_FilterConfigurations->clear();
        ListBox_FilterConfigurations->addItems(lines);
    }
}

// Opens the settings of the additional filter. It does nothing without a named filter or without a
// dialog function.
void TLoadObjectMediaPages::Button_ConfigDialog_AdditionalVideoFilterClick() {
    TZRL_DShowFilterConfiguration* extra = New_StreamingMediaData ? New_StreamingMediaData->AdditionalVideoFilterConfig() : nullptr;
    if (!extra || extra->FilterName().isEmpty() || !ShowFilterSettings)
        return;
    gst::TElementPtr element;
    // A filter that can't be made into an element ends the click here, without a dialog.
    if (!extra->GetBaseFilterFromFilterName(element) || !element)
        return;
    if (ShowFilterSettings(element, &FForm))
        ReloadPlayersOfUsedVideoFilter();
}

} // namespace marlith
