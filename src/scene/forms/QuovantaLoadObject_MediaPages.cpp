/*
 * Keeps the media pages of the load-object editor in step with a working copy of the command's
 * media description. Load fills that copy from the command, and each Show first brings it in line
 * with the source chosen in the form and then refreshes the grids, lists and pages from it. The
 * frames and click handlers work on the same copy, so a changed source type or file has to be
 * followed before anything is displayed. A flag marks a running Show, so that it can't be entered
 * twice.
 */
#include "scene/forms/QuovantaLoadObject_MediaPages.h"

#include "media/ZRL_ElementSettings.h"
#include "media/ZRL_FilterRegistry.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_DSFilterConfiguration_FileSource_Frame.h"
#include "media/forms/ZRL_DSFilterConfiguration_Frame.h"
#include "media/forms/ZRL_ElementSettings_DLG.h"
#include "platform/gst/GstCaptureInputs.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"

#include <QListWidget>
#include <QScopedValueRollback>
#include <QTabWidget>

namespace marlith {

// The form is the QObject parent as well as the reference used for the tabs, so this object must
// not outlive it.
TLoadObjectMediaPages::TLoadObjectMediaPages(TForm_QuovantaObjectLoadObjectCommandEditor& Form)
    : QObject(&Form), FForm(Form) {
    setObjectName(QStringLiteral("LoadObjectMediaPages"));
    // The dialog and the input query are held as replaceable functions. The handlers look them up
    // when they run and test them for being set, so a function assigned later takes effect on
    // pages already built.
    ShowFilterSettings = [](const gst::TElementPtr& Element, QWidget* Owner) {
        return TForm_ZRL_ElementSettingsDLG::Execute(Element, Owner);
    };
    // Gives an empty list for a missing or unnamed device and for one whose element can't be made.
    // Asking for the inputs means making the element, so ShowCrossbarInputs calls this only when
    // the device name changes.
    CaptureInputs = [](TZRL_DShowFilterConfiguration* Device) {
        gst::TElementPtr element;
        if (!Device || Device->FilterName().isEmpty() || !Device->GetBaseFilterFromCaptureFilterName(element, nullptr))
            return QStringList();
        return gst::CaptureDeviceInputs(element);
    };
    QTabWidget* pages = Form.PageControl_streamingMEDIA_Settings;
    // The calls that add tabs fix their order: Codecs, Capture device, Crossbar, Additional
    // filter, Settings. The settings page is created inside CreateCaptureDevicePage, so adding it
    // has to come after that call.
    CreateWaveplayerGrid();
    CreateStreamLists();
    CreateCodecPage(pages);
    CreateCaptureDevicePage(pages);
    CreateCrossbarPage(pages);
    CreateFilterPage(pages);
    pages->addTab(TabSheet_streamingMEDIA_LiveCaptureDevice_Settings, QStringLiteral("Settings"));
}

// Defined where TZRL_StreamingMediaDataObject is a complete type, which the owning pointer needs
// to delete it.
TLoadObjectMediaPages::~TLoadObjectMediaPages() = default;

// Takes over the command's media description. A command without one leaves the current working
// copy as it is.
void TLoadObjectMediaPages::Load(TQuovantaObjectLoadObjectCommand& Command) {
    TZRL_StreamingMediaDataObject* media = Command.StreamingMediaDataObject();
    if (!media)
        return;
    // An existing working copy is refilled rather than replaced, so the pointer the file source
    // frame holds stays valid.
    if (New_StreamingMediaData)
        New_StreamingMediaData->CopyDataFrom(media, true, true, true);
    else
        New_StreamingMediaData = std::make_unique<TZRL_StreamingMediaDataObject>(media);
    // The frames show the newly loaded configurations from scratch; the
    // capture frames (which ask the devices) only for a capture source.
    Frame_ZRL_DSFilterConfiguration_FileSource->SetAssigned_StreamingMediaData(New_StreamingMediaData.get());
    AssignCaptureFrames(New_StreamingMediaData->SourceType() == smstCaptureDevice);
}

// For a source that is not a capture device the three frames receive null and so hold no
// configuration.
void TLoadObjectMediaPages::AssignCaptureFrames(bool Capture) {
    TZRL_StreamingMediaDataObject& d = *New_StreamingMediaData;
    Frame_ZRL_DSFilterConfiguration_CaptureDevice->Update_Assigned_Configuration(Capture ? d.CaptureDeviceConfig() : nullptr);
    Frame_ZRL_DSFilterConfiguration_Crossbar->Update_Assigned_Configuration(Capture ? d.CrossbarConfig() : nullptr);
    Frame_ZRL_DSFilterConfiguration_AdditionalVideoFilter->Update_Assigned_Configuration(
        Capture ? d.AdditionalVideoFilterConfig() : nullptr);
}

// FollowSource raises the update flag when the file changes, and it stays raised until this clears
// it.
void TLoadObjectMediaPages::AfterUpdate() {
    StreamingMediaFile_ResetConfig = false;
    StreamingMediaFile_UpdateConfig = false;
}

// Copies the form's chosen source into the working description, touching only what differs. It
// needs New_StreamingMediaData to be set.
void TLoadObjectMediaPages::FollowSource() {
    TZRL_StreamingMediaDataObject& d = *New_StreamingMediaData;
    const TLoadObjectMediaSource& m = FForm.Copy.New_MediaSource;
    if (d.SourceType() != m.SourceType) {
        // Type, reset and categories change inside one Lock and UnLock pair; the frames are
        // assigned afterwards, when the configurations have their new categories.
        d.Lock();
        d.SetSourceType(static_cast<TZRL_StreamingMediaSourceType>(m.SourceType));
        d.ResetData(false);
        if (m.SourceType == smstCaptureDevice)
            LoadObjectSetCaptureCategories(d);
        d.UnLock();
        AssignCaptureFrames(m.SourceType == smstCaptureDevice);
    }
    if (m.SourceType == smstFileNameURL && d.SourceName().compare(m.SourceName, Qt::CaseInsensitive) != 0) {
        // A new file: its codec data are to be found again, and its
        // streams are read now for the stream lists.
        StreamingMediaFile_UpdateConfig = true;
        // The reset precedes the new name and streams, so it can't discard them. An empty name is
        // stored too, but no graph is built for it.
        d.ResetData(true);
        d.SetSourceName(m.SourceName);
        d.SetStreamAudio(m.StreamAudio);
        d.SetStreamVideo(m.StreamVideo);
        if (TZRL_MediaInformator* info = d.MediaInformator(); info && !m.SourceName.isEmpty())
            info->BuildRenderGraph(nullptr, m.StreamAudio, m.StreamVideo, false, false);
        Frame_ZRL_DSFilterConfiguration_FileSource->SetAssigned_StreamingMediaData(&d);
    }
    // The streams taken are the form's; a stream taken again starts at the
    // first one of its kind.
    if (d.StreamVideo() != m.StreamVideo)
        d.SetStreamVideo(m.StreamVideo);
    if (d.StreamAudio() != m.StreamAudio)
        d.SetStreamAudio(m.StreamAudio);
}

void TLoadObjectMediaPages::Show() {
    if (!New_StreamingMediaData || FShowing)
        return;
    // Filling the widgets can fire their change signals. While this is true a nested Show returns
    // at once and the crossbar list's handler ignores row changes; the old value comes back on
    // every way out.
    const QScopedValueRollback<bool> showing(FShowing, true);
    FollowSource();
    ShowWaveplayerGrid();
    ShowStreamLists();
    ShowCapturePages();
    ShowCrossbarInputs();
}

// Reloads by the first video filter the informator lists as used; with no informator or an empty
// list nothing happens.
void TLoadObjectMediaPages::ReloadPlayersOfUsedVideoFilter() {
    TZRL_MediaInformator* info = New_StreamingMediaData ? New_StreamingMediaData->MediaInformator() : nullptr;
    if (info && info->UsedFiltersCount_Video() > 0)
        ForceReloadPlayersUsing(info->GetUsedFilters_Video(0));
}

// Gives each capture role its filter category. Index and name are both derived from the same
// category id, so the three stored values agree; a role without a configuration is skipped.
void LoadObjectSetCaptureCategories(TZRL_StreamingMediaDataObject& Media) {
    const std::pair<TZRL_DShowFilterConfiguration*, TGUID> roles[] = {
        {Media.CaptureDeviceConfig(), CLSID_VideoInputDeviceCategory},
        {Media.CrossbarConfig(), AM_KSCATEGORY_CROSSBAR},
        {Media.AdditionalVideoFilterConfig(), CLSID_LegacyAmFilterCategory},
    };
    for (const auto& [config, category] : roles) {
        if (!config)
            continue;
        const int32_t index = FilterCategoryPosition(category);
        config->SetCategoryCLSID(category);
        config->SetCategoryIndex(index);
        config->SetCategoryName(FilterCategoryName(index));
    }
}

} // namespace marlith
