/*
 * Shows which elements the last pipeline of a file or URL source used, beside the preferred ones,
 * and turns the operator's choices into preferences. SetAssigned_StreamingMediaData stores the
 * description and calls UpdateAssignedData, which refills the lists and buttons from its
 * informator. A choice in a list goes through SelectFilterForConfiguration, which writes one
 * preferred configuration, drops the used elements, requests an update and redraws. Two file-wide
 * flags stop nested redraws across frames, while UpdatingData blocks re-entry within one frame.
 * The three free functions at the top compare and transfer the five preferences between
 * informators without needing a frame.
 */
#include "media/forms/ZRL_DSFilterConfiguration_FileSource_Frame.h"

#include "core/Globale_Definitionen_Texts.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_ElementSettings.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_ElementSettings_DLG.h"
#include "media/forms/ZRL_FilterComboBoxes.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlith {

namespace {

// Shared by every frame of this class: the display is being rebuilt, and a
// description is being assigned.
bool UpdateAssignedDataGuard = false;
// Both flags are plain bools without locking, which fits widgets, since Qt allows them on the GUI
// thread only. Being file-wide, they also drop calls that reach a second frame while the first one
// is still busy.
bool SetAssignedGuard = false;

// Tooltip shared by the six "S" buttons.
const QString ConfigHint =
    QStringLiteral("Display Decoder configuration dialog (To change PC-GLOBAL codec settings)");
const QString SelectedHint = QStringLiteral("Change this configuration! for all selected commands");
// The entry carries the object -1, and that number, not this text, is what later leads to the
// reset branch of SelectFilterForConfiguration.
const QString ResetEntry = QStringLiteral("    (Reset Preferred filter)");

// The object name is set so that the button can be found by name. Its parent here is provisional,
// because DecoderPanel moves the button into its panel.
QPushButton* ConfigButton(QWidget* Parent, const char* Name) {
    auto* b = new QPushButton(QStringLiteral("S"), Parent);
    b->setObjectName(QLatin1String(Name));
    b->setToolTip(ConfigHint);
    b->setFixedWidth(24);
    return b;
}

// With this size policy the width hint comes from the minimum contents length instead of the
// longest entry, so a long element name cannot force the frame wider.
QComboBox* FilterList(QWidget* Parent, const char* Name) {
    auto* list = new QComboBox(Parent);
    list->setObjectName(QLatin1String(Name));
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return list;
}

QCheckBox* SelectedBox(QWidget* Parent, const char* Name) {
    auto* box = new QCheckBox(QStringLiteral(" "), Parent);
    box->setObjectName(QLatin1String(Name));
    box->setToolTip(SelectedHint);
    return box;
}

// One panel: a caption, then two rows of list and "S" button.
QWidget* DecoderPanel(QWidget* Parent, const char* Name, const QString& Caption, QComboBox* First,
                      QPushButton* FirstButton, QComboBox* Second, QPushButton* SecondButton) {
    auto* panel = new QWidget(Parent);
    panel->setObjectName(QLatin1String(Name));
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(new QLabel(Caption, panel));
    // Lists and buttons were created as children of the group box. They are moved to the panel
    // here so that hiding the panel hides its rows too. The list takes the spare width and the
    // button keeps its fixed one.
    for (auto [list, button] : {std::pair{First, FirstButton}, std::pair{Second, SecondButton}}) {
        auto* row = new QHBoxLayout;
        list->setParent(panel);
        button->setParent(panel);
        row->addWidget(list, 1);
        row->addWidget(button);
        rows->addLayout(row);
    }
    return panel;
}

// The preferred entry, its reset entry and the used entry (selected).
void AddPreferredAndUsed(QComboBox* List, TZRL_DShowFilterConfiguration* Preferred,
                         const QString& PreferredCaption, PZRL_DSFilterID Used, bool UsedAlwaysPlain) {
    // A preference without a name counts as none, so neither its entry nor the reset entry appears
    // and there is nothing to reset.
    if (Preferred && !Preferred->FilterName().isEmpty()) {
        AddToComboBox(List, PreferredCaption + Preferred->FilterName(), Preferred->FilterIndex());
        AddToComboBox(List, ResetEntry, -1);
    }
    // The object decides what a later choice means. -1 leads to a reset unless the entry's text
    // resolves to an element by name. With A preferred and A used, the last entry is "- Used
    // (=Pref): A" with the enumeration index; with A preferred and B used it is "- Used: B" with
    // -1. UsedAlwaysPlain suppresses the "(=Pref)" form.
    if (!Used)
        AddToComboBox(List, QStringLiteral("None"), -1);
    else if (!UsedAlwaysPlain && Preferred && TextEquals(Used->Name, Preferred->FilterName()))
        AddToComboBox(List, QStringLiteral("- Used (=Pref): ") + Used->Name, Used->DevEnumIndex);
    else
        AddToComboBox(List, QStringLiteral("- Used: ") + Used->Name, -1);
    // Selects the used entry, which is the last one at this moment. Callers must therefore append
    // the fitting elements afterwards. With a preference the list holds preferred, reset and used,
    // so index 2 is selected; without one it is index 0.
    List->setCurrentIndex(List->count() - 1);
}

// Names which of the informator's three used lists an index refers to.
enum class TUsedKind { Source, Video, Audio };

// The used element at Index of a kind; nullptr when the list is shorter.
PZRL_DSFilterID UsedFilterAt(TZRL_MediaInformator* Info, TUsedKind Kind, int32_t Index) {
    // Covers a description without informator, so callers can ask for any position and need to
    // test just the result.
    if (!Info || Index < 0)
        return nullptr;
    // Each case compares the index with its own count before fetching. With one source element,
    // index 0 returns it and index 1 gives nullptr, which the display shows as "None".
    switch (Kind) {
    case TUsedKind::Source:
        return Index < Info->UsedFiltersCount_Source() ? Info->GetUsedFilters_Source(Index) : nullptr;
    case TUsedKind::Video:
        return Index < Info->UsedFiltersCount_Video() ? Info->GetUsedFilters_Video(Index) : nullptr;
    case TUsedKind::Audio:
        return Index < Info->UsedFiltersCount_Audio() ? Info->GetUsedFilters_Audio(Index) : nullptr;
    }
    return nullptr;
}

// Appends the elements that accept the media type the used element carries. Without a used element
// there is no type to match, so the list stays as it is.
void AddCompatible(QComboBox* List, TGlobal_streamingMEDIAObjectsManager* M, PZRL_DSFilterID Used) {
    if (!Used || !M)
        return;
    TZRL_NamedIndexList items;
    M->AddCompatibleFiltersForMediaMajortype_ToStrings(items, Used->MajorType, Used->SubType, false);
    AddToComboBox(List, items);
}

} // namespace

// The order is a contract: TakePreferredFilterConfigurations addresses the entries by position, so
// a change here must be made there as well. Audio is at 3 and the additional video element at 4,
// unlike the order on screen.
std::array<TZRL_DShowFilterConfiguration*, 5> PreferredFilterConfigurations(TZRL_MediaInformator& I) {
    return {I.Preferred_Source(), I.Preferred_Splitter(), I.Preferred_Codec_Video(), I.Preferred_Codec_Audio(),
            I.Preferred_Additional_VideoFilter()};
}

// Compares position by position. If either pointer is null, the pair differs unless both are null;
// otherwise SameDataAs decides by content, so two separate objects with equal data count as the
// same.
bool PreferredFilterConfigurationsDiffer(TZRL_MediaInformator& Mine, TZRL_MediaInformator& Wanted) {
    const auto mine = PreferredFilterConfigurations(Mine);
    const auto wanted = PreferredFilterConfigurations(Wanted);
    // Just the wanted side's request counts. A pending update on Mine alone does not make the two
    // differ, so swapping the arguments can change the answer.
    bool differs = Wanted.NeedsUpdateData();
    for (size_t i = 0; i < mine.size(); ++i)
        differs |= !mine[i] || !wanted[i] ? mine[i] != wanted[i] : !mine[i]->SameDataAs(wanted[i]);
    return differs;
}

// The indices follow the order of PreferredFilterConfigurations.
void TakePreferredFilterConfigurations(TZRL_MediaInformator& To, TZRL_MediaInformator& From) {
    const auto wanted = PreferredFilterConfigurations(From);
    To.SetPreferred_Source(wanted[0]);
    To.SetPreferred_Splitter(wanted[1]);
    To.SetPreferred_Codec_Video(wanted[2]);
    To.SetPreferred_Codec_Audio(wanted[3]);
    To.SetPreferred_Additional_VideoFilter(wanted[4]);
    // The used elements were found under the old preferences, so they are dropped and an update is
    // requested. Without both steps To would go on reporting elements that need not match what it
    // now prefers.
    To.Reset_UsedFilters(true, true, true);
    To.SetNeedsUpdateData(true);
}

// Builds the widgets first, then the panels that take them over, and connects the signals last, so
// that handlers find the member pointers set. No description is assigned yet, and the handlers
// cope with that by testing for null.
TFrame_ZRL_DSFilterConfiguration_FileSource::TFrame_ZRL_DSFilterConfiguration_FileSource(QWidget* AOwner)
    : QWidget(AOwner) {
    setObjectName(QStringLiteral("Frame_ZRL_DSFilterConfiguration_FileSource"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(QStringLiteral("Filter configuration"), this);
    group->setObjectName(QStringLiteral("GroupBox_StreamingMediaFile_FilterSource"));
    outer->addWidget(group);
    auto* layout = new QVBoxLayout(group);

    // The helpers give these widgets the group box as parent for now. Qt's parent ownership
    // deletes them with the frame, which is why the destructor has nothing to do.
    ComboBox_StreamingMediaFile_FilterSource = FilterList(group, "ComboBox_StreamingMediaFile_FilterSource");
    ComboBox_StreamingMediaFile_FilterSource_Second =
        FilterList(group, "ComboBox_StreamingMediaFile_FilterSource_Second");
    ComboBox_StreamingMediaFile_FilterVideo = FilterList(group, "ComboBox_StreamingMediaFile_FilterVideo");
    ComboBox_StreamingMediaFile_FilterVideo_Second =
        FilterList(group, "ComboBox_StreamingMediaFile_FilterVideo_Second");
    ComboBox_StreamingMediaFile_FilterAudio = FilterList(group, "ComboBox_StreamingMediaFile_FilterAudio");
    ComboBox_StreamingMediaFile_FilterAudio_Second =
        FilterList(group, "ComboBox_StreamingMediaFile_FilterAudio_Second");
    Button_CodecConfigDialog_Reader = ConfigButton(group, "Button_CodecConfigDialog_Reader");
    Button_CodecConfigDialog_Splitter = ConfigButton(group, "Button_CodecConfigDialog_Splitter");
    Button_CodecConfigDialog_VideoDecoder0 = ConfigButton(group, "Button_CodecConfigDialog_VideoDecoder0");
    Button_CodecConfigDialog_VideoDecoder1 = ConfigButton(group, "Button_CodecConfigDialog_VideoDecoder1");
    Button_CodecConfigDialog_AudioDecoder0 = ConfigButton(group, "Button_CodecConfigDialog_AudioDecoder0");
    Button_CodecConfigDialog_AudioDecoder1 = ConfigButton(group, "Button_CodecConfigDialog_AudioDecoder1");

    // Must come after the lists and buttons exist, because DecoderPanel reparents and lays out the
    // pointers it receives.
    Panel_Sourcefilters =
        DecoderPanel(group, "Panel_Sourcefilters", QStringLiteral("Source (Reader / Splitter)"),
                     ComboBox_StreamingMediaFile_FilterSource, Button_CodecConfigDialog_Reader,
                     ComboBox_StreamingMediaFile_FilterSource_Second, Button_CodecConfigDialog_Splitter);
    Panel_VideoDecoders =
        DecoderPanel(group, "Panel_VideoDecoders", QStringLiteral("Video decoder"),
                     ComboBox_StreamingMediaFile_FilterVideo, Button_CodecConfigDialog_VideoDecoder0,
                     ComboBox_StreamingMediaFile_FilterVideo_Second, Button_CodecConfigDialog_VideoDecoder1);
    Panel_AudioDecoders =
        DecoderPanel(group, "Panel_AudioDecoders", QStringLiteral("Audio decoder"),
                     ComboBox_StreamingMediaFile_FilterAudio, Button_CodecConfigDialog_AudioDecoder0,
                     ComboBox_StreamingMediaFile_FilterAudio_Second, Button_CodecConfigDialog_AudioDecoder1);
    CheckBox_Selected_StreamingMediaFile_FiltersSource =
        SelectedBox(group, "CheckBox_Selected_StreamingMediaFile_FiltersSource");
    // The check box sits beside the source panel and not inside it. The video and audio panels go
    // straight into the column, so hiding one of them closes the gap.
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(Panel_Sourcefilters, 1);
    sourceRow->addWidget(CheckBox_Selected_StreamingMediaFile_FiltersSource, 0, Qt::AlignTop);
    layout->addLayout(sourceRow);
    layout->addWidget(Panel_VideoDecoders);
    layout->addWidget(Panel_AudioDecoders);

    auto* main = new QWidget(group);
    main->setObjectName(QStringLiteral("Panel_Main"));
    auto* mainRow = new QHBoxLayout(main);
    mainRow->setContentsMargins(0, 0, 0, 0);
    Button_ResetFilterConfig = new QPushButton(QStringLiteral("Reset"), main);
    Button_ResetFilterConfig->setObjectName(QStringLiteral("Button_ResetFilterConfig"));
    Button_ResetFilterConfig->setToolTip(QStringLiteral("Reset preferred filters and rebuild graph"));
    Button_UpdateFilterConfig = new QPushButton(QStringLiteral("Update"), main);
    Button_UpdateFilterConfig->setObjectName(QStringLiteral("Button_UpdateFilterConfig"));
    Button_UpdateFilterConfig->setToolTip(QStringLiteral("Rebuild graph"));
    CheckBox_Selected_ResetUpdate = SelectedBox(main, "CheckBox_Selected_ResetUpdate");
    mainRow->addWidget(Button_ResetFilterConfig);
    mainRow->addWidget(Button_UpdateFilterConfig);
    mainRow->addStretch(1);
    mainRow->addWidget(CheckBox_Selected_ResetUpdate);
    layout->addWidget(main);
    layout->addStretch(1);

    // The default opens the modal settings dialog. It is a member function object so that a caller
    // can put another one in its place before a button is clicked.
    ShowFilterSettings = [](const gst::TElementPtr& Filter, QWidget* Owner) {
        return TForm_ZRL_ElementSettingsDLG::Execute(Filter, Owner);
    };

    // Ties a list to one preference by a member function pointer instead of a configuration
    // pointer. The description can be exchanged after construction, so the configuration has to be
    // looked up at the moment of the click.
    auto onSelect = [this](QComboBox* List,
                           TZRL_DShowFilterConfiguration* (TZRL_MediaInformator::*Role)() const) {
        // Qt emits activated for a choice by the user and not for setCurrentIndex or clear, so
        // refilling the lists does not start a selection.
        connect(List, &QComboBox::activated, this, [this, List, Role] {
            TZRL_MediaInformator* info =
                FAssigned_StreamingMediaData ? FAssigned_StreamingMediaData->MediaInformator() : nullptr;
            // Without description or informator the configuration is null, and the handler returns
            // false without touching anything.
            SelectFilterForConfiguration(info ? (info->*Role)() : nullptr, List);
        });
    };
    onSelect(ComboBox_StreamingMediaFile_FilterSource, &TZRL_MediaInformator::Preferred_Source);
    onSelect(ComboBox_StreamingMediaFile_FilterSource_Second, &TZRL_MediaInformator::Preferred_Splitter);
    onSelect(ComboBox_StreamingMediaFile_FilterVideo, &TZRL_MediaInformator::Preferred_Codec_Video);
    onSelect(ComboBox_StreamingMediaFile_FilterVideo_Second,
             &TZRL_MediaInformator::Preferred_Additional_VideoFilter);
    onSelect(ComboBox_StreamingMediaFile_FilterAudio, &TZRL_MediaInformator::Preferred_Codec_Audio);
    // The second audio list only shows what was used.
    for (QPushButton* b : {Button_CodecConfigDialog_Reader, Button_CodecConfigDialog_Splitter,
                           Button_CodecConfigDialog_VideoDecoder0, Button_CodecConfigDialog_VideoDecoder1,
                           Button_CodecConfigDialog_AudioDecoder0, Button_CodecConfigDialog_AudioDecoder1})
        connect(b, &QPushButton::clicked, this, [this, b] { Button_CodecConfigDialogClick(b); });
    // Both buttons share one handler. The flag says whether the preferences are cleared as well,
    // or just the used elements.
    connect(Button_ResetFilterConfig, &QPushButton::clicked, this,
            [this] { Button_ResetFilterConfigClick(true); });
    connect(Button_UpdateFilterConfig, &QPushButton::clicked, this,
            [this] { Button_ResetFilterConfigClick(false); });
}

TFrame_ZRL_DSFilterConfiguration_FileSource::~TFrame_ZRL_DSFilterConfiguration_FileSource() = default;

// The frame keeps a plain pointer and never deletes it. Later clicks read through it, so the owner
// has to assign another description or nullptr before destroying this one.
void TFrame_ZRL_DSFilterConfiguration_FileSource::SetAssigned_StreamingMediaData(
    TZRL_StreamingMediaDataObject* Value) {
    if (SetAssignedGuard)
        return;
    SetAssignedGuard = true;
    // The flag is file-wide. If an exception left it set, no frame of this class could be assigned
    // a description again, so it is cleared before rethrowing.
    try {
        // Stored before the redraw, which reads the member. If another redraw is already running,
        // UpdateAssignedData returns at once and the new pointer shows at the next one.
        FAssigned_StreamingMediaData = Value;
        UpdateAssignedData();
    } catch (...) {
        SetAssignedGuard = false;
        throw;
    }
    SetAssignedGuard = false;
}

// Rebuilds the lists, panels and "S" buttons from the assigned description. The used elements are
// looked up once at the start and then serve the lists, where they come before the elements that
// merely fit.
void TFrame_ZRL_DSFilterConfiguration_FileSource::UpdateAssignedData() {
    if (UpdateAssignedDataGuard)
        return;
    UpdateAssignedDataGuard = true;
    // Clears the flag on each way out, early returns and exceptions included. It must stand after
    // the test above: otherwise a nested call that is turned away would release the flag of the
    // outer one.
    struct TClear {
        ~TClear() { UpdateAssignedDataGuard = false; }
    } clear;
    TZRL_StreamingMediaDataObject* d = FAssigned_StreamingMediaData;
    // Capture devices and descriptions without a source name have nothing to configure here. The
    // frame is disabled and returns, leaving the old entries in place but unusable.
    if (!d || d->SourceType() == smstCaptureDevice || d->SourceName().isEmpty()) {
        setEnabled(false);
        return;
    }
    setEnabled(true);
    // Has to run before the used elements are read, since it may bring them up to date. Should it
    // lead back to a frame of this class, the flag set above drops that nested redraw.
    d->CheckForUpdate();
    TZRL_MediaInformator* info = d->MediaInformator();
    if (!info)
        return;
    TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager();
    // Kept for the audio list below, which needs the last source element and not just the first
    // two.
    const int32_t nSource = info->UsedFiltersCount_Source();
    // Position 0 feeds the first list of a panel and position 1 the second. Missing positions are
    // nullptr and appear as "None".
    PZRL_DSFilterID source0 = UsedFilterAt(info, TUsedKind::Source, 0);
    PZRL_DSFilterID source1 = UsedFilterAt(info, TUsedKind::Source, 1);
    PZRL_DSFilterID video0 = UsedFilterAt(info, TUsedKind::Video, 0);
    PZRL_DSFilterID video1 = UsedFilterAt(info, TUsedKind::Video, 1);
    PZRL_DSFilterID audio0 = UsedFilterAt(info, TUsedKind::Audio, 0);
    PZRL_DSFilterID audio1 = UsedFilterAt(info, TUsedKind::Audio, 1);
    const QString preferred = QStringLiteral("- Preferred: ");

    QComboBox* list = ComboBox_StreamingMediaFile_FilterSource;
    // Cleared first, because AddPreferredAndUsed relies on its own entry being the last. What fits
    // the source name is appended after it and leaves the selection alone.
    list->clear();
    AddPreferredAndUsed(list, info->Preferred_Source(), preferred, source0, false);
    if (m) {
        TZRL_NamedIndexList items;
        m->AddSourceFiltersToStrings(items, d->SourceName());
        AddToComboBox(list, items);
    }

    list = ComboBox_StreamingMediaFile_FilterSource_Second;
    list->clear();
    AddPreferredAndUsed(list, info->Preferred_Splitter(), preferred, source1, false);
    if (m) {
        // Elements that take the second source element's media type come first, then the splitters
        // suited to the source name. The two item lists are separate, so the first batch is not
        // added twice.
        if (source1) {
            TZRL_NamedIndexList items;
            m->AddCompatibleFiltersForMediaMajortype_ToStrings(items, source1->MajorType, source1->SubType,
                                                               false);
            AddToComboBox(list, items);
        }
        TZRL_NamedIndexList items;
        m->AddSplitterFiltersToStrings(items, d->SourceName());
        AddToComboBox(list, items);
    }

    const bool hasVideo = d->StreamVideo();
    const bool hasAudio = d->StreamAudio();
    // Emptied even when the stream has no video, so that no entries of the previous description
    // remain in the hidden panel.
    ComboBox_StreamingMediaFile_FilterVideo->clear();
    ComboBox_StreamingMediaFile_FilterVideo_Second->clear();
    if (hasVideo) {
        list = ComboBox_StreamingMediaFile_FilterVideo;
        AddPreferredAndUsed(list, info->Preferred_Codec_Video(), preferred, video0, false);
        AddCompatible(list, m, video0);
        list = ComboBox_StreamingMediaFile_FilterVideo_Second;
        // The last argument keeps the used entry plain: even if the used element is the wanted
        // one, it reads "- Used: " and carries -1.
        AddPreferredAndUsed(list, info->Preferred_Additional_VideoFilter(), QStringLiteral("- Wanted: "),
                            video1, true);
        if (m) {
            TZRL_NamedIndexList items;
            m->AddUncompressedVideoInOutFiltersToStrings(&m->DevEnum_DirectShowFilters(), &items);
            AddToComboBox(list, items);
        }
    }
    ComboBox_StreamingMediaFile_FilterAudio->clear();
    ComboBox_StreamingMediaFile_FilterAudio_Second->clear();
    if (hasAudio) {
        list = ComboBox_StreamingMediaFile_FilterAudio;
        AddPreferredAndUsed(list, info->Preferred_Codec_Audio(), preferred, audio0, false);
        // With a decoder in use, its media type determines what fits.
        if (audio0) {
            AddCompatible(list, m, audio0);
        } else if (m && nSource > 0) {
            // Nothing decoded the audio: what takes audio at all, and what
            // takes what the last source element gave.
            TZRL_NamedIndexList items;
            // The empty subtype goes with the plain audio major type, as no decoder is there to
            // name a more specific one.
            m->AddCompatibleFiltersForMediaMajortype_ToStrings(items, MEDIATYPE_Audio, TGUID{}, false);
            AddToComboBox(list, items);
            // The check for nSource > 0 keeps the index from becoming -1. With three source
            // elements this asks for index 2.
            AddCompatible(list, m, info->GetUsedFilters_Source(nSource - 1));
        }
        list = ComboBox_StreamingMediaFile_FilterAudio_Second;
        // No preference exists for this position, so the list holds "None" or the used element,
        // followed by what fits it.
        AddPreferredAndUsed(list, nullptr, QString(), audio1, true);
        AddCompatible(list, m, audio1);
    }
    Panel_VideoDecoders->setVisible(hasVideo);
    Panel_AudioDecoders->setVisible(hasAudio);

    for (QPushButton* b : {Button_CodecConfigDialog_Reader, Button_CodecConfigDialog_Splitter,
                           Button_CodecConfigDialog_VideoDecoder0, Button_CodecConfigDialog_VideoDecoder1,
                           Button_CodecConfigDialog_AudioDecoder0, Button_CodecConfigDialog_AudioDecoder1}) {
        // Disabled first and enabled again if the used element can be obtained and offers
        // properties, so that the dialog is not opened with nothing to show.
        b->setEnabled(false);
        PZRL_DSFilterID f = UsedFilterOfButton(b);
        if (f && m) {
            gst::TElementPtr filter = m->GetFilterFromZRL_DSFilterID(f);
            b->setEnabled(filter && TZRL_ElementSettings::HasOfferedProperties(filter));
        }
    }
    update();
}

// Used by the redraw to enable a button and by the click to find its element, so both go by the
// same assignment. The element is looked up anew at each call, as the used lists may have changed
// in between.
PZRL_DSFilterID TFrame_ZRL_DSFilterConfiguration_FileSource::UsedFilterOfButton(QPushButton* Button) const {
    TZRL_MediaInformator* info =
        FAssigned_StreamingMediaData ? FAssigned_StreamingMediaData->MediaInformator() : nullptr;
    if (!info)
        return nullptr;
    // Position 0 or 1 matches the row the button stands in. The splitter button asks for source
    // element 1, so a pipeline with a single source element gives nullptr there.
    const std::pair<QPushButton*, std::pair<TUsedKind, int32_t>> buttons[] = {
        {Button_CodecConfigDialog_Reader, {TUsedKind::Source, 0}},
        {Button_CodecConfigDialog_Splitter, {TUsedKind::Source, 1}},
        {Button_CodecConfigDialog_VideoDecoder0, {TUsedKind::Video, 0}},
        {Button_CodecConfigDialog_VideoDecoder1, {TUsedKind::Video, 1}},
        {Button_CodecConfigDialog_AudioDecoder0, {TUsedKind::Audio, 0}},
        {Button_CodecConfigDialog_AudioDecoder1, {TUsedKind::Audio, 1}}};
    for (const auto& [button, used] : buttons)
        if (button == Button)
            return UsedFilterAt(info, used.first, used.second);
    // Reached for a null pointer or a button that is not one of the six.
    return nullptr;
}

// Interprets the chosen entry in three steps: by its text as an element name, then as an indexed
// entry whose object is the element index, and last as a reset when the object is negative. An
// entry that fits none of these changes nothing and gives false.
bool TFrame_ZRL_DSFilterConfiguration_FileSource::SelectFilterForConfiguration(
    TZRL_DShowFilterConfiguration* Configuration, QComboBox* ComboBox) {
    TZRL_StreamingMediaDataObject* d = FAssigned_StreamingMediaData;
    TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager();
    // Rejects choices during this frame's own change and during a redraw of any frame of this
    // class.
    if (UpdatingData || UpdateAssignedDataGuard || !d || !Configuration || !ComboBox || !m)
        return false;
    UpdatingData = true;
    bool changed = false;
    try {
        // Groups the changes to the description. The matching EndUpdate comes after the update
        // request below, so the request belongs to the same group.
        d->BeginUpdate();
        const int item = ComboBox->currentIndex();
        // Text and object are copied now, because the redraw at the end clears the list they come
        // from.
        const QString text = item >= 0 ? ComboBox->itemText(item) : QString();
        const int32_t object = ComboBoxObject(ComboBox, item);
        TZRL_SysDevEnum& devEnum = m->DevEnum_DirectShowFilters();
        // Writes category and element together, since an element index means something only within
        // its category. Name and description both receive the enumeration's name, not the
        // decorated text of the list entry.
        auto choose = [&](int32_t Index, const TGUID& CLSID) {
            const int32_t category = m->CategoryIndex_DevEnum_DirectShowFilters();
            Configuration->BeginUpdate();
            Configuration->SetCategoryIndex(category);
            Configuration->SetCategoryName(devEnum.CategoryName(category));
            Configuration->SetFilterIndex(Index);
            Configuration->SetFilterName(devEnum.FilterName(Index));
            Configuration->SetFilterNameDescr(devEnum.FilterName(Index));
            Configuration->SetFilterCLSID(CLSID);
            Configuration->EndUpdate();
            changed = true;
        };
        gst::TElementPtr filter;
        TGUID clsid;
        int32_t index = -1;
        // The text is tried before the object, so an entry carrying -1 still selects an element if
        // its text resolves to one.
        if (item >= 0 && m->FindFilterGUIDAndIndexByName_DSFilters(text, filter, clsid, index)) {
            // The lookup also hands out an element, but just its class identifier and index are
            // needed, so the reference is released early.
            filter.reset();
            choose(index, clsid);
        } else if (item >= 0 && IsIndexedEntryOfObject(text, object) && devEnum.ValidIndex(object)) {
            // An indexed entry ("3.  name") of the element list: the object
            // is the element's index.
            choose(object, devEnum.FilterCLSID(object));
        } else if (item >= 0 && object < 0) {
            // Reached by entries such as the reset entry and "None". Category and index are set to
            // -1 and the configuration is reset, which leaves the choice of element open again.
            Configuration->BeginUpdate();
            Configuration->SetCategoryIndex(-1);
            Configuration->SetCategoryName(QString());
            Configuration->SetFilterIndex(-1);
            Configuration->Reset();
            Configuration->EndUpdate();
            changed = true;
        }
        // The used elements are dropped only after a real change. An entry without effect does not
        // cause the pipeline to be built again.
        if (changed) {
            d->Reset_UsedFilters(true, true, true);
            d->SetNeedsUpdateData(true);
        }
        d->EndUpdate(true);
        // Runs even without a change: refilling puts the selection back on the used entry, so the
        // list does not go on showing a choice that had no effect.
        UpdateAssignedData();
    } catch (...) {
        // Left set, the flag would make this frame ignore later choices and button clicks.
        UpdatingData = false;
        throw;
    }
    UpdatingData = false;
    return changed;
}

// Does the work of both buttons. With Reset false the preferences stay and just the rebuild is
// requested. It does not call UpdateAssignedData itself.
void TFrame_ZRL_DSFilterConfiguration_FileSource::Button_ResetFilterConfigClick(bool Reset) {
    TZRL_StreamingMediaDataObject* d = FAssigned_StreamingMediaData;
    if (UpdatingData || !d)
        return;
    UpdatingData = true;
    d->BeginUpdate();
    if (Reset) {
        // A description may lack an informator, and an informator may lack single configurations;
        // both are skipped, and the rebuild is still requested.
        if (TZRL_MediaInformator* info = d->MediaInformator())
            for (TZRL_DShowFilterConfiguration* c :
                 {info->Preferred_Source(), info->Preferred_Splitter(), info->Preferred_Codec_Video(),
                  info->Preferred_Additional_VideoFilter(), info->Preferred_Codec_Audio()})
                if (c)
                    c->Reset();
    }
    // Follows the clearing of the preferences and precedes EndUpdate, so that whoever reacts to
    // the end of the update finds both in their new state.
    d->Reset_UsedFilters(true, true, true);
    d->SetNeedsUpdateData(true);
    d->EndUpdate(false);
    UpdatingData = false;
}

// Opens the settings of the used element belonging to the button and, on the video side, reloads
// the players concerned once the operator has accepted.
void TFrame_ZRL_DSFilterConfiguration_FileSource::Button_CodecConfigDialogClick(QPushButton* Sender) {
    TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager();
    PZRL_DSFilterID f = UsedFilterOfButton(Sender);
    // Calling an empty std::function throws, so a missing handler is treated like a missing
    // element.
    if (!f || !m || !ShowFilterSettings)
        return;
    gst::TElementPtr filter = m->GetFilterFromZRL_DSFilterID(f);
    // If the dialog was not left with OK, nothing needs reloading.
    if (!filter || !ShowFilterSettings(filter, this))
        return;
    // Changed decoder settings reach running players only through a reload.
    TZRL_MediaInformator* info = FAssigned_StreamingMediaData->MediaInformator();
    // Reader and splitter count as video side because they feed the video decoder. The two audio
    // buttons do not trigger a reload.
    const bool videoSide =
        Sender == Button_CodecConfigDialog_Reader || Sender == Button_CodecConfigDialog_Splitter ||
        Sender == Button_CodecConfigDialog_VideoDecoder0 || Sender == Button_CodecConfigDialog_VideoDecoder1;
    // Players are found by the first used video element whichever of the four buttons was clicked:
    // after changing the splitter's settings, too, those using video element 0 are reloaded.
    // Without a used video element nothing is reloaded.
    if (videoSide && info && info->UsedFiltersCount_Video() > 0)
        ForceReloadPlayersUsing(info->GetUsedFilters_Video(0));
}

} // namespace marlith

#include "moc_ZRL_DSFilterConfiguration_FileSource_Frame.cpp"
