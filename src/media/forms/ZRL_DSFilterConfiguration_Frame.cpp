/*
 * Edits one capture element configuration: the element itself, its video input and output pins,
 * the output format, and the sizes and frame time within the range the device reports.
 * SetAssigned_Configuration fills the lists from top to bottom, since each stage depends on the
 * one before: category, element, pins, formats, stream ranges. The handlers write the operator's
 * choice into the same configuration, refresh what depends on it and call Announce before and
 * after the change. Two file-wide flags keep redraws from nesting, and most handlers return at
 * once while a display is being rebuilt.
 */
#include "media/forms/ZRL_DSFilterConfiguration_Frame.h"

#include "core/Globale_Definitionen_Texts.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/forms/ZRL_FilterComboBoxes.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

namespace marlith {

namespace {

// Shared by every frame of this class: a display is being rebuilt, and the
// stream configuration is being shown.
bool DisplayGuard = false;
// Separate from DisplayGuard because ShowStreamConfig is also called while that one is set, and
// would otherwise never run during an assignment.
bool StreamConfigGuard = false;

// Crossbar pads carry analog video.
constexpr TGUID MEDIATYPE_AnalogVideo = {
    0x0482DDE1, 0x7817, 0x11CF, {0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65}};

// The object name lets the list be found by name among the frame's children.
QComboBox* NamedList(QWidget* Parent, const char* Name) {
    auto* list = new QComboBox(Parent);
    list->setObjectName(QLatin1String(Name));
    return list;
}

// Returns the group box and hands the new list back through the reference parameter, so that one
// call sets both members. The group is kept as well because it is hidden when its list is empty.
QGroupBox* ListGroup(QWidget* Parent, const char* Name, const QString& Caption, QComboBox*& List,
                     const char* ListName) {
    auto* group = new QGroupBox(Caption, Parent);
    group->setObjectName(QLatin1String(Name));
    List = NamedList(group, ListName);
    (new QVBoxLayout(group))->addWidget(List);
    return group;
}

// The texts passed in are placeholders until ShowStreamConfig writes the real range.
QLabel* RangeLabel(QWidget* Parent, const char* Name, const char* Text) {
    auto* label = new QLabel(QLatin1String(Text), Parent);
    label->setObjectName(QLatin1String(Name));
    return label;
}

// The exit handler is attached at the end of the constructor, once the five edits exist, because
// it reads them together.
TMouseUpDownEdit* StreamEdit(QWidget* Parent, const char* Name) {
    auto* edit = new TMouseUpDownEdit(Parent);
    edit->setObjectName(QLatin1String(Name));
    return edit;
}

void FillFromList(QComboBox* List, const TZRL_NamedIndexList& Items) {
    AddToComboBox(List, Items);
}

// The entry carrying the object, the first one; none when absent.
void SelectObject(QComboBox* List, int32_t Object) {
    // An absent object leaves no entry selected, so the list shows its placeholder text instead of
    // a value the configuration does not hold.
    List->setCurrentIndex(IndexOfComboBoxObject(List, Object));
}

QString SizeText(const TZRL_CapsSize& Size) {
    return SizeToStr(QSize(Size.cx, Size.cy));
}

} // namespace

// Creates the groups from top to bottom in the order in which the choices depend on each other,
// and connects the handlers last. Qt's parent ownership deletes the widgets with the frame.
TFrame_ZRL_DSFilterConfiguration::TFrame_ZRL_DSFilterConfiguration(QWidget* AOwner) : QWidget(AOwner) {
    setObjectName(QStringLiteral("Frame_ZRL_DSFilterConfiguration"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    GroupBox_Filter = new QGroupBox(QStringLiteral("Filter"), this);
    GroupBox_Filter->setObjectName(QStringLiteral("GroupBox_Filter"));
    auto* filterRow = new QHBoxLayout(GroupBox_Filter);
    CheckBox_Selected_Configuration = new QCheckBox(QStringLiteral(" "), GroupBox_Filter);
    CheckBox_Selected_Configuration->setObjectName(QStringLiteral("CheckBox_Selected_Configuration"));
    CheckBox_Selected_Configuration->setToolTip(
        QStringLiteral("Change this configuration! for all selected commands"));
    Button_ClearFilter = new QPushButton(QStringLiteral("C"), GroupBox_Filter);
    Button_ClearFilter->setObjectName(QStringLiteral("Button_ClearFilter"));
    Button_ClearFilter->setFixedWidth(24);
    ComboBox_Filter = NamedList(GroupBox_Filter, "ComboBox_Filter");
    Button_CodecConfigDialog_Capture = new QPushButton(QStringLiteral("S"), GroupBox_Filter);
    Button_CodecConfigDialog_Capture->setObjectName(QStringLiteral("Button_CodecConfigDialog_Capture"));
    Button_CodecConfigDialog_Capture->setToolTip(
        QStringLiteral("Display Decoder configuration dialog (To change PC-GLOBAL codec settings)"));
    Button_CodecConfigDialog_Capture->setFixedWidth(24);
    Button_CodecConfigDialog_Capture->setEnabled(false);
    filterRow->addWidget(CheckBox_Selected_Configuration);
    filterRow->addWidget(Button_ClearFilter);
    filterRow->addWidget(ComboBox_Filter, 1);
    filterRow->addWidget(Button_CodecConfigDialog_Capture);
    layout->addWidget(GroupBox_Filter);

    GroupBox_PreferredVideoInputPin =
        ListGroup(this, "GroupBox_PreferredVideoInputPin", QStringLiteral("Video Input Pin"),
                  ComboBox_PreferredVideoInputPin, "ComboBox_PreferredVideoInputPin");
    GroupBox_PreferredVideoOutputPin =
        ListGroup(this, "GroupBox_PreferredVideoOutputPin", QStringLiteral("Video Output Pin"),
                  ComboBox_PreferredVideoOutputPin, "ComboBox_PreferredVideoOutputPin");
    GroupBox_PreferredVideoOutputPin_Mediaformat = ListGroup(
        this, "GroupBox_PreferredVideoOutputPin_Mediaformat", QStringLiteral("Video Output Pin Mediaformat"),
        ComboBox_PreferredVideoOutPin_MediaFormatIndex, "ComboBox_PreferredVideoOutPin_MediaFormatIndex");
    layout->addWidget(GroupBox_PreferredVideoInputPin);
    layout->addWidget(GroupBox_PreferredVideoOutputPin);
    layout->addWidget(GroupBox_PreferredVideoOutputPin_Mediaformat);

    GroupBox_PreferredVideoOutputPin_StreamConfig = new QGroupBox(QStringLiteral("Configuration"), this);
    GroupBox_PreferredVideoOutputPin_StreamConfig->setObjectName(
        QStringLiteral("GroupBox_PreferredVideoOutputPin_StreamConfig"));
    auto* grid = new QGridLayout(GroupBox_PreferredVideoOutputPin_StreamConfig);
    // Row 0 holds the captions, row 1 the edits, row 2 the minimum and row 3 the maximum.
    // sizeColumn relies on these numbers. The labels get their parent when the layout takes them.
    grid->addWidget(new QLabel(QStringLiteral("Set to:")), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Min:")), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Max:")), 3, 0);
    QWidget* g = GroupBox_PreferredVideoOutputPin_StreamConfig;
    MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX =
        StreamEdit(g, "MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX");
    MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY =
        StreamEdit(g, "MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY");
    MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX =
        StreamEdit(g, "MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX");
    MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY =
        StreamEdit(g, "MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY");
    MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed =
        StreamEdit(g, "MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed");
    Label_VideoOutput_StreamConfig_InputSizeMin =
        RangeLabel(g, "Label_VideoOutput_StreamConfig_InputSizeMin", "0x0");
    Label_VideoOutput_StreamConfig_InputSizeMax =
        RangeLabel(g, "Label_VideoOutput_StreamConfig_InputSizeMax", "0x0");
    Label_VideoOutput_StreamConfig_OutputSizeMin =
        RangeLabel(g, "Label_VideoOutput_StreamConfig_OutputSizeMin", "0x0");
    Label_VideoOutput_StreamConfig_OutputSizeMax =
        RangeLabel(g, "Label_VideoOutput_StreamConfig_OutputSizeMax", "0x0");
    Label_VideoOutput_StreamConfig_FrameSpeedMin =
        RangeLabel(g, "Label_VideoOutput_StreamConfig_FrameSpeedMin", "0");
    Label_VideoOutput_StreamConfig_FrameSpeedMax =
        RangeLabel(g, "Label_VideoOutput_StreamConfig_FrameSpeedMax", "0");
    // Builds one column of the grid. A null Y marks a column with a single value, which then shows
    // "ms" instead of the "x" between width and height; the frame time uses this form.
    auto sizeColumn = [&](int Column, const QString& Caption, TMouseUpDownEdit* X, TMouseUpDownEdit* Y,
                          QLabel* Min, QLabel* Max) {
        grid->addWidget(new QLabel(Caption), 0, Column);
        auto* row = new QHBoxLayout;
        row->addWidget(X);
        row->addWidget(new QLabel(Y ? QStringLiteral("x") : QStringLiteral("ms")));
        if (Y)
            row->addWidget(Y);
        grid->addLayout(row, 1, Column);
        grid->addWidget(Min, 2, Column);
        grid->addWidget(Max, 3, Column);
    };
    sizeColumn(1, QStringLiteral("Input size"), MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX,
               MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY,
               Label_VideoOutput_StreamConfig_InputSizeMin, Label_VideoOutput_StreamConfig_InputSizeMax);
    sizeColumn(2, QStringLiteral("Output size"), MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX,
               MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY,
               Label_VideoOutput_StreamConfig_OutputSizeMin, Label_VideoOutput_StreamConfig_OutputSizeMax);
    sizeColumn(3, QStringLiteral("Framespeed"), MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed, nullptr,
               Label_VideoOutput_StreamConfig_FrameSpeedMin, Label_VideoOutput_StreamConfig_FrameSpeedMax);
    layout->addWidget(GroupBox_PreferredVideoOutputPin_StreamConfig);
    layout->addStretch(1);

    // The activated signal comes from a choice by the user and not from setCurrentIndex or clear,
    // so filling the lists does not run the handlers.
    connect(ComboBox_Filter, &QComboBox::activated, this, [this] { ComboBox_FilterClick(); });
    connect(ComboBox_PreferredVideoInputPin, &QComboBox::activated, this,
            [this] { ComboBox_PreferredVideoInputPinClick(); });
    connect(ComboBox_PreferredVideoOutputPin, &QComboBox::activated, this,
            [this] { ComboBox_PreferredVideoOutputPinClick(); });
    connect(ComboBox_PreferredVideoOutPin_MediaFormatIndex, &QComboBox::activated, this,
            [this] { ComboBox_PreferredVideoOutPin_MediaFormatIndexClick(); });
    connect(Button_ClearFilter, &QPushButton::clicked, this, [this] { Button_ClearFilterClick(); });
    // One handler serves the five edits, because their values are checked and stored together.
    for (TMouseUpDownEdit* e : {MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX,
                                MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY,
                                MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX,
                                MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY,
                                MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed})
        e->OnExit = [this](QObject* Sender) { MouseUpDownEdit_VideoOutput_StreamConfig_Exit(Sender); };
}

TFrame_ZRL_DSFilterConfiguration::~TFrame_ZRL_DSFilterConfiguration() = default;

// Handlers call this in pairs with the same text, true before the change and false after it, so
// that a listener can record the state on both sides. Without a listener it does nothing.
void TFrame_ZRL_DSFilterConfiguration::Announce(const QString& Change, bool IsBeforeAction) {
    if (OnAnnounce)
        OnAnnounce(Change, IsBeforeAction);
}

// Creates the device enumeration when it is first needed. A failed attempt stores nothing, so a
// later call can succeed once a manager exists.
bool TFrame_ZRL_DSFilterConfiguration::EnsureDevEnum() {
    if (DevEnum)
        return true;
    // A catalogue already held by the frame takes precedence; the global manager's is used just
    // when there is none.
    TZRL_FilterCatalogue* catalogue = FCatalogue;
    if (!catalogue)
        if (TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager())
            catalogue = &m->Catalogue();
    if (!catalogue)
        return false;
    FCatalogue = catalogue;
    // The category given here is a starting point. SetAssigned_Configuration switches the
    // enumeration to the category of its configuration afterwards.
    DevEnum = std::make_unique<TZRL_SysDevEnum>(CLSID_LegacyAmFilterCategory, *catalogue);
    return true;
}

// Gives what the operator sees in the list: the selected entry or, when nothing is selected, the
// placeholder with its hint or missing device name.
QString TFrame_ZRL_DSFilterConfiguration::FilterListText() const {
    return ComboBox_Filter->currentIndex() >= 0 ? ComboBox_Filter->currentText()
                                                : ComboBox_Filter->placeholderText();
}

// Forces a full rebuild even if the same configuration with the same indices is already shown. If
// a running rebuild drops the call, the flag stays set and the next assignment rebuilds in full.
void TFrame_ZRL_DSFilterConfiguration::Update_Assigned_Configuration(
    TZRL_DShowFilterConfiguration* aConfiguration) {
    FUpdateConfiguration = true;
    SetAssigned_Configuration(aConfiguration);
}

// Stores the configuration and refills the display stage by stage, stopping where a stage cannot
// be filled. The frame does not own the configuration, so it must stay alive until another one or
// nullptr is assigned.
void TFrame_ZRL_DSFilterConfiguration::SetAssigned_Configuration(TZRL_DShowFilterConfiguration* Value) {
    if (DisplayGuard)
        return;
    DisplayGuard = true;
    // Clears the flag on each return and on exceptions. It is declared after the test above, so a
    // call that is turned away does not release the flag of the rebuild still running.
    struct TClear {
        ~TClear() { DisplayGuard = false; }
    } clear;
    // Skips the rebuild when the same configuration is shown with an unchanged category and
    // element. An empty list means the earlier attempt found nothing, so that case is tried again.
    // Other changes, such as a new pin, go unnoticed here and need FUpdateConfiguration.
    if (!FUpdateConfiguration && Value && Value == FAssigned_Configuration &&
        Value->CategoryIndex() == FLastCategoryIndex && Value->FilterIndex() == FLastFilterIntex &&
        ComboBox_Filter->count() > 0)
        return;
    FUpdateConfiguration = false;
    FAssigned_Configuration = Value;
    // -2 means that nothing is shown. -1 would not do, because it is an ordinary index for a
    // configuration without an element.
    FLastCategoryIndex = -2;
    FLastFilterIntex = -2;
    // Cleared before the null test, so that assigning nullptr does not leave the previous
    // configuration's entries behind.
    for (QComboBox* list : {ComboBox_Filter, ComboBox_PreferredVideoInputPin,
                            ComboBox_PreferredVideoOutputPin, ComboBox_PreferredVideoOutPin_MediaFormatIndex})
        list->clear();
    TZRL_DShowFilterConfiguration* c = Value;
    if (!c)
        return;
    // Remembered before the enumeration is tried, since the method can still return early below.
    FLastCategoryIndex = c->CategoryIndex();
    FLastFilterIntex = c->FilterIndex();
    // Visible while no entry is selected. An empty name asks for a choice; a stored name means the
    // element was configured but is not found now, so the operator still sees which device is
    // missing.
    ComboBox_Filter->setPlaceholderText(c->FilterName().isEmpty()
                                            ? QStringLiteral("select filter...")
                                            : QStringLiteral("DEVICE NOT EXISTS: ") + c->FilterName());
    // Without an enumeration or a matching category the four lists stay empty, and the placeholder
    // set above is what remains to be seen.
    if (!EnsureDevEnum() || !DS_SelectConfigurationCategory(DevEnum.get(), c))
        return;
    TZRL_NamedIndexList filters;
    // The general element category is narrowed to elements with uncompressed video in and out,
    // which needs the global manager; without it the list stays empty. Other categories are listed
    // by the enumeration itself.
    if (DevEnum->CategoryCLSID() == CLSID_LegacyAmFilterCategory) {
        if (TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager())
            m->AddUncompressedVideoInOutFiltersToStrings(DevEnum.get(), &filters);
    } else {
        DS_AddDevEnumFiltersToStrings(DevEnum.get(), &filters);
    }
    FillFromList(ComboBox_Filter, filters);
    // Searches for the configured element among those present now, instead of relying on the
    // stored index.
    const int32_t index = DS_FindConfigurationFilterIndex(DevEnum.get(), c);
    // Compares the object of the entry and not its row, because a narrowed list can have gaps:
    // element 7 may stand in row 2.
    for (int i = 0; i < ComboBox_Filter->count(); ++i)
        if (ComboBoxObject(ComboBox_Filter, i) == index && index >= 0)
            ComboBox_Filter->setCurrentIndex(i);
    // Qt selects the first entry when an empty combo box is filled. Undoing this brings back the
    // placeholder; otherwise a missing device would look like the first one in the list.
    if (index < 0)
        ComboBox_Filter->setCurrentIndex(-1);
    // Read again because the lookup received the configuration and the index may have moved. The
    // comparison at the next assignment must use the current value.
    FLastFilterIntex = c->FilterIndex();

    ComboBox_PreferredVideoInputPin->setPlaceholderText(QStringLiteral("select video input-pin..."));
    ComboBox_PreferredVideoOutputPin->setPlaceholderText(QStringLiteral("select video output-pin..."));
    // Both calls add to the same two lists, so pins for digital and for analog video are offered
    // together. This lets a crossbar, whose pads carry analog video, be configured too.
    TZRL_NamedIndexList in, out;
    DS_AddConfigurationPinsToStrings(DevEnum.get(), c, &in, &out, &MEDIATYPE_Video);
    DS_AddConfigurationPinsToStrings(DevEnum.get(), c, &in, &out, &MEDIATYPE_AnalogVideo);
    FillFromList(ComboBox_PreferredVideoInputPin, in);
    FillFromList(ComboBox_PreferredVideoOutputPin, out);
    // Selected after filling, as the search needs the entries. A stored pin the element no longer
    // has leaves the list without selection.
    SelectObject(ComboBox_PreferredVideoInputPin, c->PinIndex_PreferredVideoIn());
    SelectObject(ComboBox_PreferredVideoOutputPin, c->PinIndex_PreferredVideoOut());
    // A group without a pin to choose is hidden. For example, a camera with output pins alone
    // shows no input group.
    GroupBox_PreferredVideoInputPin->setVisible(ComboBox_PreferredVideoInputPin->count() > 0);
    GroupBox_PreferredVideoOutputPin->setVisible(ComboBox_PreferredVideoOutputPin->count() > 0);
    // Formats come before the stream ranges. ShowStreamConfig may also adjust the stored sizes and
    // frame time, so it runs as the last stage.
    FillMediaFormats();
    ShowStreamConfig();
}

// Refills the formats for the configured output pin. Called on assignment and again when the
// operator picks another output pin, since the formats depend on it.
void TFrame_ZRL_DSFilterConfiguration::FillMediaFormats() {
    ComboBox_PreferredVideoOutPin_MediaFormatIndex->clear();
    TZRL_NamedIndexList formats;
    DS_AddConfigurationStreamCapsToStrings(DevEnum.get(), FAssigned_Configuration, &formats);
    FillFromList(ComboBox_PreferredVideoOutPin_MediaFormatIndex, formats);
    if (FAssigned_Configuration)
        SelectObject(ComboBox_PreferredVideoOutPin_MediaFormatIndex,
                     FAssigned_Configuration->MediaFormatIndex_PreferredVideoOut());
    // Decided by the number of entries, so the group returns by itself when another pin does offer
    // formats.
    GroupBox_PreferredVideoOutputPin_Mediaformat->setVisible(
        ComboBox_PreferredVideoOutPin_MediaFormatIndex->count() > 0);
}

// Reads the ranges of the chosen pin and format, shows them, fits the stored values to them and
// fills the edits. It can therefore change the configuration and not just the display.
void TFrame_ZRL_DSFilterConfiguration::ShowStreamConfig() {
    if (StreamConfigGuard)
        return;
    StreamConfigGuard = true;
    struct TClear {
        ~TClear() { StreamConfigGuard = false; }
    } clear;
    TZRL_DShowFilterConfiguration* c = FAssigned_Configuration;
    // Zeroed first, so that a failed read shows zeros and hides the group instead of keeping the
    // ranges of the previous device.
    FVideoOutStreamConfigCaps = {};
    const bool read =
        c && DS_GetConfigurationStreamCaps(DevEnum.get(), c, FVideoOutStreamConfigCaps, VideoOutMediatype);
    const TZRL_VideoStreamConfigCaps& caps = FVideoOutStreamConfigCaps;
    // One positive width or height among the four sizes is enough to show the group. Frame
    // intervals alone do not count.
    GroupBox_PreferredVideoOutputPin_StreamConfig->setVisible(
        caps.MinCroppingSize.cx > 0 || caps.MinCroppingSize.cy > 0 || caps.MaxCroppingSize.cx > 0 ||
        caps.MaxCroppingSize.cy > 0 || caps.MinOutputSize.cx > 0 || caps.MinOutputSize.cy > 0 ||
        caps.MaxOutputSize.cx > 0 || caps.MaxOutputSize.cy > 0);
    Label_VideoOutput_StreamConfig_InputSizeMin->setText(SizeText(caps.MinCroppingSize));
    Label_VideoOutput_StreamConfig_InputSizeMax->setText(SizeText(caps.MaxCroppingSize));
    Label_VideoOutput_StreamConfig_OutputSizeMin->setText(SizeText(caps.MinOutputSize));
    Label_VideoOutput_StreamConfig_OutputSizeMax->setText(SizeText(caps.MaxOutputSize));
    // The intervals are in units of 100 ns, so dividing by 10000 gives whole milliseconds, rounded
    // down: 333333 is shown as 33.
    Label_VideoOutput_StreamConfig_FrameSpeedMin->setText(QString::number(caps.MinFrameInterval / 10000));
    Label_VideoOutput_StreamConfig_FrameSpeedMax->setText(QString::number(caps.MaxFrameInterval / 10000));
    if (!c)
        return;
    // Without a capability block there is nothing to fit to: the stored
    // values stay.
    if (read)
        DS_FitConfigurationToStreamCaps(c, caps);
    // Collected after the fitting, so the edits show the adjusted values. The frame time is
    // converted to milliseconds like its limits.
    const std::pair<TMouseUpDownEdit*, int32_t> values[] = {
        {MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX, c->MediaFormatPreferredVideoOut_SourceX()},
        {MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY, c->MediaFormatPreferredVideoOut_SourceY()},
        {MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX, c->MediaFormatPreferredVideoOut_DestX()},
        {MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY, c->MediaFormatPreferredVideoOut_DestY()},
        {MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed,
         c->MediaFormatPreferredVideoOut_Frametime() / 10000}};
    // The edit with the focus is left alone, so that a refresh does not overwrite what the
    // operator is typing.
    for (const auto& [edit, value] : values)
        if (!edit->hasFocus())
            edit->SetText(QString::number(value));
}

// Stores the chosen element in the configuration and rebuilds the rest of the display, because
// pins, formats and ranges belong to the element.
void TFrame_ZRL_DSFilterConfiguration::ComboBox_FilterClick() {
    TZRL_DShowFilterConfiguration* c = FAssigned_Configuration;
    if (!c || DisplayGuard || !DevEnum)
        return;
    const int item = ComboBox_Filter->currentIndex();
    const int32_t object = ComboBoxObject(ComboBox_Filter, item);
    // Choosing the current element again is not a change, so it is neither announced nor followed
    // by a rebuild.
    if (item < 0 || object == c->FilterIndex())
        return;
    const QString text = ComboBox_Filter->itemText(item);
    TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager();
    const QString change = QStringLiteral("Change capture filter configuration profile");
    // The text must contain the words after position 3, which leaves room for a leading number: in
    // "0.  X Network Provider" they are found at 5. If they are absent, indexOf gives -1 and the
    // test fails.
    if (text.indexOf(QLatin1String(" Network Provider")) > 3 && m) {
        Announce(change, true);
        // For these entries the object counts within the network provider enumeration, so
        // category, identifier and name must come from there and not from DevEnum.
        TZRL_SysDevEnum& providers = m->DevEnum_BDANetworkProvider();
        c->BeginUpdate();
        c->SetFilterIndex(object);
        // A provider brings its category along. A negative object clears identifier and names but
        // leaves the category as it was.
        if (object >= 0) {
            const int32_t category = providers.SelectedCategory();
            c->SetCategoryCLSID(providers.CategoryCLSID());
            c->SetCategoryIndex(category);
            c->SetCategoryName(providers.CategoryName(category));
            c->SetFilterCLSID(providers.FilterCLSID(object));
            c->SetFilterName(providers.FilterName(object));
            c->SetFilterNameDescr(text);
        } else {
            c->SetFilterCLSID(TGUID{});
            c->SetFilterName(QString());
            c->SetFilterNameDescr(QString());
        }
        c->EndUpdate();
    } else if (object >= 0 && object < DevEnum->CountFilters()) {
        // Announced inside the branches, after the entry has proved usable. An entry out of range
        // thus returns without leaving a listener with an unfinished pair.
        Announce(change, true);
        c->BeginUpdate();
        c->SetFilterIndex(object);
        // The category is not written here, because the list was filled from the category the
        // configuration already has. The description keeps the entry's full text, while the name
        // comes from the enumeration.
        c->SetFilterCLSID(DevEnum->FilterCLSID(object));
        c->SetFilterName(DevEnum->FilterName(object));
        c->SetFilterNameDescr(text);
        c->EndUpdate();
    } else {
        return;
    }
    // Requests the full rebuild explicitly, so it does not depend on the comparison with the
    // remembered indices.
    FUpdateConfiguration = true;
    SetAssigned_Configuration(c);
    // Sent after the rebuild, so that the listener also sees the values ShowStreamConfig may have
    // fitted to the new element.
    Announce(change, false);
}

// Stores the input pin alone. Unlike a change of the output pin, it does not refill the formats or
// the stream ranges.
void TFrame_ZRL_DSFilterConfiguration::ComboBox_PreferredVideoInputPinClick() {
    TZRL_DShowFilterConfiguration* c = FAssigned_Configuration;
    if (!c || DisplayGuard)
        return;
    const int32_t object =
        ComboBoxObject(ComboBox_PreferredVideoInputPin, ComboBox_PreferredVideoInputPin->currentIndex());
    // Prevents an announced change that would leave the configuration as it was.
    if (object == c->PinIndex_PreferredVideoIn())
        return;
    const QString change = QStringLiteral("Change capture filter input pin");
    Announce(change, true);
    c->SetPinIndex_PreferredVideoIn(object);
    Announce(change, false);
}

// Stores the output pin and refreshes the two stages that depend on it, without rebuilding the
// element and pin lists.
void TFrame_ZRL_DSFilterConfiguration::ComboBox_PreferredVideoOutputPinClick() {
    TZRL_DShowFilterConfiguration* c = FAssigned_Configuration;
    if (!c || DisplayGuard)
        return;
    const int32_t object =
        ComboBoxObject(ComboBox_PreferredVideoOutputPin, ComboBox_PreferredVideoOutputPin->currentIndex());
    if (object == c->PinIndex_PreferredVideoOut())
        return;
    const QString change = QStringLiteral("Change capture filter output pin");
    Announce(change, true);
    // Must precede the two refreshes, which read the pin from the configuration and not from the
    // list.
    c->SetPinIndex_PreferredVideoOut(object);
    FillMediaFormats();
    ShowStreamConfig();
    Announce(change, false);
}

// Stores the format and reads the ranges again, since they can differ from one format to the next.
void TFrame_ZRL_DSFilterConfiguration::ComboBox_PreferredVideoOutPin_MediaFormatIndexClick() {
    TZRL_DShowFilterConfiguration* c = FAssigned_Configuration;
    if (!c || DisplayGuard)
        return;
    QComboBox* list = ComboBox_PreferredVideoOutPin_MediaFormatIndex;
    const int32_t object = ComboBoxObject(list, list->currentIndex());
    if (object == c->MediaFormatIndex_PreferredVideoOut())
        return;
    const QString change = QStringLiteral("Change capture filter output format");
    Announce(change, true);
    c->SetMediaFormatIndex_PreferredVideoOut(object);
    // May also change the stored sizes and frame time to fit the new format. It runs before the
    // closing announcement so that this belongs to the same change.
    ShowStreamConfig();
    Announce(change, false);
}

// Removes the chosen element but keeps the category, so the rebuilt list offers the same kind of
// devices again.
void TFrame_ZRL_DSFilterConfiguration::Button_ClearFilterClick() {
    TZRL_DShowFilterConfiguration* c = FAssigned_Configuration;
    if (!c || DisplayGuard || !DevEnum)
        return;
    const QString change = QStringLiteral("Reset capture filter configuration");
    Announce(change, true);
    // Does not trigger ComboBox_FilterClick, since Qt emits activated for choices by the user
    // alone.
    ComboBox_Filter->setCurrentIndex(-1);
    c->BeginUpdate();
    // With an empty name the rebuild shows "select filter..." and not the text for a missing
    // device.
    c->SetFilterIndex(-1);
    c->SetFilterNameDescr(QString());
    c->SetFilterName(QString());
    c->EndUpdate();
    FUpdateConfiguration = true;
    SetAssigned_Configuration(c);
    Announce(change, false);
}

// Stores the five stream values as one change when an edit is left. The frame time is multiplied
// in 64 bits before it is clamped: 40 ms becomes 400000, while 300000 ms would be 3000000000 and
// is cut to 2147483647.
void TFrame_ZRL_DSFilterConfiguration::MouseUpDownEdit_VideoOutput_StreamConfig_Exit(QObject* Sender) {
    TZRL_DShowFilterConfiguration* c = FAssigned_Configuration;
    auto* sender = qobject_cast<TMouseUpDownEdit*>(Sender);
    // Accepts the call just while the sending edit still has the focus, so a late or repeated
    // report stores nothing.
    if (!c || !sender || !sender->hasFocus())
        return;
    // Text that is no whole number (letters, an empty edit) is ignored:
    // nothing is stored until every edit holds one.
    int64_t values[5];
    // The order matches the values and current arrays as well as the setters below; position 4 is
    // the frame time, which gets its own conversion.
    TMouseUpDownEdit* edits[5] = {MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX,
                                  MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY,
                                  MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX,
                                  MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY,
                                  MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed};
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        // Surrounding blanks are allowed, so " 640 " is read as 640. A number beyond 32 bits fails
        // like letters do and ends the method.
        values[i] = edits[i]->GetText().trimmed().toInt(&ok);
        if (!ok)
            return;
    }
    // The frame time is stored in 100-ns units in 32 bits.
    values[4] = std::clamp<int64_t>(values[4] * 10000, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max());
    // Compared in the stored unit: the typed frame time has already been converted from
    // milliseconds, so like is compared with like.
    const int32_t current[5] = {
        c->MediaFormatPreferredVideoOut_SourceX(), c->MediaFormatPreferredVideoOut_SourceY(),
        c->MediaFormatPreferredVideoOut_DestX(), c->MediaFormatPreferredVideoOut_DestY(),
        c->MediaFormatPreferredVideoOut_Frametime()};
    bool differs = false;
    for (int i = 0; i < 5; ++i)
        differs = differs || values[i] != current[i];
    // Moving through the edits without a difference causes no announcement.
    if (!differs)
        return;
    const QString change = QStringLiteral("Change capture filter settings");
    Announce(change, true);
    // Groups the setters, so that the five values and the fitting below count as one change.
    c->BeginUpdate();
    c->SetMediaFormatPreferredVideoOut_SourceX(int32_t(values[0]));
    c->SetMediaFormatPreferredVideoOut_SourceY(int32_t(values[1]));
    c->SetMediaFormatPreferredVideoOut_DestX(int32_t(values[2]));
    c->SetMediaFormatPreferredVideoOut_DestY(int32_t(values[3]));
    c->SetMediaFormatPreferredVideoOut_Frametime(int32_t(values[4]));
    // isVisibleTo tells whether the group itself was hidden, even while the frame is not on
    // screen. A hidden group means there are no size ranges, and fitting to zeros would spoil the
    // typed values.
    if (GroupBox_PreferredVideoOutputPin_StreamConfig->isVisibleTo(this))
        DS_FitConfigurationToStreamCaps(c, FVideoOutStreamConfigCaps);
    // Comes after the fitting, so that the end of the update already finds values within the
    // device's range.
    c->EndUpdate();
    Announce(change, false);
}

} // namespace marlith

#include "moc_ZRL_DSFilterConfiguration_Frame.cpp"
