// The "Filters and codecs" page: the media elements the filter registry
// found, the operator's list of elements never to use (handed over on OK,
// "Set" or "Refresh") and the default source, audio and video elements
// (acting at once). A double-click on a name opens that element's settings.

#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/forms/ZRL_ElementSettings_DLG.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace marlith {

namespace {

// Keeps the list's order and drops the numbers stored beside the names, as the memos and combo
// boxes work by name alone.
QStringList NamesOf(const TZRL_NamedIndexList& List) {
    QStringList names;
    for (int32_t i = 0; i < List.Count(); ++i)
        names << List.Name(i);
    return names;
}

// Builds one of the three editable lists for a default element; Parent owns it. The entries come
// later, in ShowFilterLists.
QComboBox* DefaultFilterList(QWidget* Parent, const char* Name, const QString& Hint) {
    auto* list = new QComboBox(Parent);
    list->setObjectName(QLatin1String(Name));
    // The registry accepts any name.
    list->setEditable(true);
    // A typed name is kept in the edit field but not added to the entries, which stay those found
    // by the registry.
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setToolTip(Hint);
    return list;
}

// Makes a memo that holds one element name per line. Without wrapping, a long name stays on one
// visible line, so what the operator sees matches the text blocks the handlers below go through.
QPlainTextEdit* FilterMemo(QWidget* Parent, const char* Name, bool ReadOnly) {
    auto* memo = new QPlainTextEdit(Parent);
    memo->setObjectName(QLatin1String(Name));
    memo->setReadOnly(ReadOnly);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return memo;
}

} // namespace

// The dialog's hook wins over the global manager, even when it returns null. The result can
// therefore be null, and each caller tests it before use.
TGlobal_streamingMEDIAObjectsManager* TForm_GlobalSettingsDLG::FilterRegistry() const {
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    return h.FilterRegistry ? h.FilterRegistry() : GlobalStreamingMediaObjectsManager();
}

// Lays out the page and connects it; the names are filled in by ShowFilterLists. The connections
// come last, when the memos and combo boxes they refer to exist.
void TForm_GlobalSettingsDLG::BuildFiltersPage() {
    QWidget* page = TabSheet_DirectShow_Settings;
    auto* grid = new QGridLayout(page);

    auto* available = new QGroupBox(QStringLiteral("Available filters"), page);
    auto* availableLayout = new QVBoxLayout(available);
    auto* availableButtons = new QHBoxLayout;
    Button_Refresh_FilterList = new QPushButton(QStringLiteral("Refresh"), available);
    Button_Refresh_FilterList->setObjectName(QStringLiteral("Button_Refresh_FilterList"));
    Button_Refresh_FilterList->setToolTip(
        QStringLiteral("Re-read filters/codecs from system (Restarting program is recommended if system "
                       "filter/codec configuration "
                       "changed)"));
    Button_AddSelectedAvailableFiltersToUnusedFilters = new QPushButton(QStringLiteral("->"), available);
    Button_AddSelectedAvailableFiltersToUnusedFilters->setObjectName(
        QStringLiteral("Button_AddSelectedAvailableFiltersToUnusedFilters"));
    Button_AddSelectedAvailableFiltersToUnusedFilters->setToolTip(
        QStringLiteral("Add selected filter(s) to unused filters"));
    availableButtons->addWidget(Button_Refresh_FilterList);
    availableButtons->addStretch(1);
    availableButtons->addWidget(Button_AddSelectedAvailableFiltersToUnusedFilters);
    availableLayout->addLayout(availableButtons);
    // Read-only still lets the operator select text and place the caret, which the "->" button and
    // the double-click depend on.
    Memo_AvailableFilters = FilterMemo(available, "Memo_AvailableFilters", true);
    availableLayout->addWidget(Memo_AvailableFilters, 1);

    auto* unused = new QGroupBox(QStringLiteral("Unused filters"), page);
    unused->setToolTip(QStringLiteral("Add filtername here if this filters causes problems"));
    auto* unusedLayout = new QVBoxLayout(unused);
    Memo_UnusedFilters = FilterMemo(unused, "Memo_UnusedFilters", false);
    unusedLayout->addWidget(Memo_UnusedFilters, 1);

    auto* source = new QGroupBox(QStringLiteral("Default source filter"), page);
    ComboBox_Default_Sourcefilter = DefaultFilterList(source, "ComboBox_Default_Sourcefilter",
                                                      QStringLiteral("Always use selected filter as source"));
    (new QVBoxLayout(source))->addWidget(ComboBox_Default_Sourcefilter);

    auto* sources = new QGroupBox(QStringLiteral("Available source-filters"), page);
    auto* sourcesLayout = new QVBoxLayout(sources);
    Button_AddSelectedSourceFiltersToUnusedFilters = new QPushButton(QStringLiteral("^"), sources);
    Button_AddSelectedSourceFiltersToUnusedFilters->setObjectName(
        QStringLiteral("Button_AddSelectedSourceFiltersToUnusedFilters"));
    sourcesLayout->addWidget(Button_AddSelectedSourceFiltersToUnusedFilters, 0, Qt::AlignRight);
    Memo_AvailableSourceFilters = FilterMemo(sources, "Memo_AvailableSourceFilters", true);
    sourcesLayout->addWidget(Memo_AvailableSourceFilters, 1);

    auto* codecs = new QWidget(page);
    auto* codecsLayout = new QHBoxLayout(codecs);
    codecsLayout->setContentsMargins(0, 0, 0, 0);
    auto* video = new QGroupBox(QStringLiteral("Default video-decoder"), codecs);
    ComboBox_Default_VideoCodec = DefaultFilterList(
        video, "ComboBox_Default_VideoCodec", QStringLiteral("Use selected codec as default video decoder"));
    (new QVBoxLayout(video))->addWidget(ComboBox_Default_VideoCodec);
    auto* audio = new QGroupBox(QStringLiteral("Default audio-decoder"), codecs);
    ComboBox_Default_AudioCodec = DefaultFilterList(
        audio, "ComboBox_Default_AudioCodec", QStringLiteral("Use selected codec as default audio decoder"));
    (new QVBoxLayout(audio))->addWidget(ComboBox_Default_AudioCodec);
    // Both halves keep the same width.
    codecsLayout->addWidget(video, 1);
    codecsLayout->addWidget(audio, 1);

    // The available elements take the left column over rows 0 and 1, and the decoders the full
    // width of row 3. Only rows 1 and 2 stretch, so extra height goes to the memos and not to the
    // combo boxes.
    grid->addWidget(available, 0, 0, 2, 1);
    grid->addWidget(source, 0, 1);
    grid->addWidget(unused, 1, 1);
    grid->addWidget(sources, 2, 1);
    grid->addWidget(codecs, 3, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setRowStretch(2, 1);

    // Marks the list for ApplyFilters. Names added by the two arrow buttons count as well, since
    // appending text also sends textChanged; the guard leaves out the text that ShowFilterLists
    // puts in.
    connect(Memo_UnusedFilters, &QPlainTextEdit::textChanged, this, [this] {
        if (!FFiltersFilling)
            FDialog->UnusedFiltersChanged = true;
    });
    // Hands the edited list over and reads the elements anew. The flag is cleared afterwards, so a
    // later OK doesn't repeat the same slow round for a list the registry already has.
    connect(Button_Refresh_FilterList, &QPushButton::clicked, this, [this] {
        ImmediateChanged(igUnusedFilters);
        ShowFilterLists(true);
        FDialog->UnusedFiltersChanged = false;
    });
    connect(Button_AddSelectedAvailableFiltersToUnusedFilters, &QPushButton::clicked, this,
            [this] { Button_AddSelectedFiltersToUnusedFiltersClick(Memo_AvailableFilters); });
    connect(Button_AddSelectedSourceFiltersToUnusedFilters, &QPushButton::clicked, this,
            [this] { Button_AddSelectedFiltersToUnusedFiltersClick(Memo_AvailableSourceFilters); });
    // Each choice (and leaving the list) hands the name to the registry.
    for (QComboBox* list :
         {ComboBox_Default_Sourcefilter, ComboBox_Default_AudioCodec, ComboBox_Default_VideoCodec}) {
        // Qt sends activated for a choice from the list, but not for a typed name without an
        // entry.
        connect(list, &QComboBox::activated, this, [this, list] { DefaultFilterChosen(list); });
        // Catches the typed names: FiltersEvent hands the text over when the edit field loses the
        // focus.
        list->lineEdit()->installEventFilter(this);
    }
    // The double-click reaches the memos' viewports.
    for (QPlainTextEdit* memo : {Memo_AvailableFilters, Memo_UnusedFilters, Memo_AvailableSourceFilters})
        memo->viewport()->installEventFilter(this);
}

// Fills the page from the registry. With HandOver set, the operator's list goes to the registry
// first and the elements are read again, so the lists below already reflect it. Without a registry
// the page is disabled and keeps its contents.
void TForm_GlobalSettingsDLG::ShowFilterLists(bool HandOver) {
    TGlobal_streamingMEDIAObjectsManager* registry = FilterRegistry();
    TabSheet_DirectShow_Settings->setEnabled(registry != nullptr);
    if (!registry)
        return;
    if (HandOver) {
        // The memo has to be read before it is refilled further down, or the operator's edits
        // would be lost.
        QStringList unused = Memo_UnusedFilters->toPlainText().split(QLatin1Char('\n'));
        // Blank lines are no names: a memo with "a", an empty line and "b" gives the two entries
        // "a" and "b". Spaces around a name are kept.
        unused.removeAll(QString());
        registry->SetUnusedFilters(unused);
        // Comes after SetUnusedFilters, so that the registry reads the elements with the new list
        // already in place.
        registry->UpdateFromDirectShow(true);
    }
    // The registry is up to date at this point, and a dialog closing with OK needs no new
    // contents.
    if (FClosingWithOK)
        return;
    // Keeps the memo's textChanged from marking the list as edited, and DefaultFilterChosen from
    // taking a half-filled combo box for a choice.
    FFiltersFilling = true;
    Memo_AvailableFilters->setPlainText(
        NamesOf(registry->SortedFilterNAMEs_DSFilters()).join(QLatin1Char('\n')));
    Memo_UnusedFilters->setPlainText(registry->UnusedFilters().join(QLatin1Char('\n')));
    const QStringList sources = NamesOf(registry->SourceFilters_DSFilters());
    Memo_AvailableSourceFilters->setPlainText(sources.join(QLatin1Char('\n')));
    ComboBox_Default_Sourcefilter->clear();
    ComboBox_Default_AudioCodec->clear();
    ComboBox_Default_VideoCodec->clear();
    ComboBox_Default_Sourcefilter->addItems(sources);
    TZRL_NamedIndexList audio;
    registry->AddCompatibleFiltersForMediaMajortype_ToStrings(audio, MEDIATYPE_Audio, TGUID{}, false);
    ComboBox_Default_AudioCodec->addItems(NamesOf(audio));
    TZRL_NamedIndexList video;
    registry->AddCompatibleFiltersForMediaMajortype_ToStrings(video, MEDIATYPE_Video, TGUID{}, false);
    ComboBox_Default_VideoCodec->addItems(NamesOf(video));
    // Set after the entries, because Qt selects the first entry when an empty combo box is filled.
    // An editable box also shows a name that is not among its entries, so a default whose element
    // is not listed stays visible.
    ComboBox_Default_Sourcefilter->setCurrentText(registry->Default_SourceCodecName());
    ComboBox_Default_AudioCodec->setCurrentText(registry->Default_AudioCodecName());
    ComboBox_Default_VideoCodec->setCurrentText(registry->Default_VideoCodecName());
    FFiltersFilling = false;
}

// Appends each line touched by the selection to the unused list, whole even if only partly
// selected. A name already there is added again. The new text sends textChanged, so the registry
// gets the names through ApplyFilters or "Refresh".
void TForm_GlobalSettingsDLG::Button_AddSelectedFiltersToUnusedFiltersClick(QPlainTextEdit* Source) {
    const QTextCursor cursor = Source->textCursor();
    const int selStart = cursor.selectionStart();
    const int selLength = cursor.selectionEnd() - cursor.selectionStart();
    QStringList lines;
    for (QTextBlock b = Source->document()->begin(); b.isValid(); b = b.next()) {
        // A line's range runs to the start of the next line.
        const int start = b.position();
        // The block length includes the line end. With the lines "aac", "mp3" and "vp9" the ranges
        // are 0-4, 4-8 and 8-12. A selection from 1 to 6 takes the first two; one from 0 to 4 ends
        // where "mp3" starts and takes only "aac".
        const int end = start + b.length();
        if (selStart < end && start < selStart + selLength)
            lines << b.text();
    }
    for (const QString& line : lines)
        Memo_UnusedFilters->appendPlainText(line);
}

// Passes the shown name to the registry, on a choice as well as each time the edit field loses the
// focus, so it may repeat the name already set.
void TForm_GlobalSettingsDLG::DefaultFilterChosen(QComboBox* List) {
    TGlobal_streamingMEDIAObjectsManager* registry = FilterRegistry();
    if (!registry || FFiltersFilling)
        return;
    const QString name = List->currentText();
    // Runs before the setter, while the registry still has its former default.
    ImmediateChanged(igDefaultFilters);
    if (List == ComboBox_Default_Sourcefilter)
        registry->SetDefault_SourceCodec(name);
    else if (List == ComboBox_Default_AudioCodec)
        registry->SetDefault_AudioCodec(name);
    else if (List == ComboBox_Default_VideoCodec)
        registry->SetDefault_VideoCodec(name);
}

// Opens the settings of the element named in the caret's line. Returns false if there is no
// registry, the line is empty or the name is unknown; otherwise it returns what the settings
// dialog returns.
bool TForm_GlobalSettingsDLG::TryOpenFilterConfigDLG(QPlainTextEdit* Memo) {
    TGlobal_streamingMEDIAObjectsManager* registry = FilterRegistry();
    if (!registry || !Memo)
        return false;
    // The line at the caret: the first whose range (to the start of the next
    // line) ends after it. Only that line is tried.
    const int caret = Memo->textCursor().position();
    QString line;
    // With "aac" and "mp3" the ranges end at 4 and 8. A caret at 3, behind "aac", still gives
    // "aac", and one at 4 gives "mp3". At the end of the text, at 7, the last line is found too,
    // as its length counts one position more than its letters.
    for (QTextBlock b = Memo->document()->begin(); b.isValid(); b = b.next())
        if (b.position() + b.length() > caret) {
            line = b.text();
            break;
        }
    if (line.isEmpty())
        return false;
    gst::TElementPtr filter;
    TGUID clsid;
    int32_t index = -1;
    // The unused list is free text, so a name without an element is an ordinary case here and
    // simply opens nothing.
    if (!registry->FindFilterGUIDAndIndexByName_DSFilters(line, filter, clsid, index) || !filter)
        return false;
    return TForm_ZRL_ElementSettingsDLG::Execute(filter, this);
}

// Watches the memos' viewports for double-clicks and the combo boxes' edit fields for the loss of
// focus. Every path returns false, so the watched controls still handle their events themselves.
bool TForm_GlobalSettingsDLG::FiltersEvent(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick) {
        for (QPlainTextEdit* memo : {Memo_AvailableFilters, Memo_UnusedFilters, Memo_AvailableSourceFilters})
            if (memo && Watched == memo->viewport()) {
                // The memo places the caret first; the settings open after
                // the click is done, outside the event's handling.
                QMetaObject::invokeMethod(this, [this, memo] { TryOpenFilterConfigDLG(memo); }, Qt::QueuedConnection);
                return false;
            }
        return false;
    }
    if (Event->type() != QEvent::FocusOut)
        return false;
    for (QComboBox* list :
         {ComboBox_Default_Sourcefilter, ComboBox_Default_AudioCodec, ComboBox_Default_VideoCodec})
        if (list && Watched == list->lineEdit())
            DefaultFilterChosen(list);
    return false;
}

// Does the costly new reading only if the unused list was edited since it was last handed over.
// The default elements need nothing here, as DefaultFilterChosen has already passed them on.
void TForm_GlobalSettingsDLG::ApplyFilters() {
    if (!FDialog->UnusedFiltersChanged)
        return;
    FDialog->UnusedFiltersChanged = false;
    // The refill inside runs under FFiltersFilling, so the flag cleared above stays cleared.
    ShowFilterLists(true);
}

} // namespace marlith
