// The media pages' "Codecs" page: the elements that read, split and decode
// a file or URL source, shown by the media layer's frame over the editor's
// working description (the preferred elements are kept by its informator).

#include "scene/forms/QuovantaLoadObject_MediaPages.h"

#include "media/forms/ZRL_DSFilterConfiguration_FileSource_Frame.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace marlith {

void TLoadObjectMediaPages::CreateCodecPage(QTabWidget* Pages) {
    TabSheet_streamingMEDIA_MediaFile_Codecs = new QWidget(Pages);
    TabSheet_streamingMEDIA_MediaFile_Codecs->setObjectName(QStringLiteral("TabSheet_streamingMEDIA_MediaFile_Codecs"));
    auto* layout = new QVBoxLayout(TabSheet_streamingMEDIA_MediaFile_Codecs);
    Frame_ZRL_DSFilterConfiguration_FileSource =
        new TFrame_ZRL_DSFilterConfiguration_FileSource(TabSheet_streamingMEDIA_MediaFile_Codecs);
    Frame_ZRL_DSFilterConfiguration_FileSource->setObjectName(QStringLiteral("Frame_ZRL_DSFilterConfiguration_FileSource"));
    // The frame's settings dialogs go through the page's, so that tests
    // and the program show the same one.
    Frame_ZRL_DSFilterConfiguration_FileSource->ShowFilterSettings = [this](const gst::TElementPtr& Element,
                                                                              QWidget* Owner) {
        return ShowFilterSettings && ShowFilterSettings(Element, Owner);
    };
    layout->addWidget(Frame_ZRL_DSFilterConfiguration_FileSource, 1);
    Pages->addTab(TabSheet_streamingMEDIA_MediaFile_Codecs, QStringLiteral("Codecs"));
}

} // namespace marlith
