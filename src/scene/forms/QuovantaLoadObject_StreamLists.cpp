// The media pages' stream lists (File page) and wave-player grid (Audio
// page): which of the file's video and audio streams plays, and the
// volume of the sound on each of the four wave players.

#include "scene/forms/QuovantaLoadObject_MediaPages.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"
#include "scene/forms/SceneEditorControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace marlith {

namespace {

// One label per wave player. If LoadObjectWavePlayerCount grows, a label must be added here, or
// the new column gets a null pointer as its header.
const char* const WavePlayerHeaders[LoadObjectWavePlayerCount] = {"[A]-Main", "[B]", "[C]", "[D]"};

// The fixed height is two text lines, the horizontal scroll bar, the frame on both sides and 6
// pixels of slack. With a line spacing of 16, a bar of 14 and a frame of 1 that is 32 + 14 + 2 + 6
// = 54.
QListWidget* StreamList(const QString& Name, QWidget* Parent) {
    auto* list = new QListWidget(Parent);
    list->setObjectName(Name);
    // Two streams show at once; a file rarely has more of one kind.
    list->setFixedHeight(list->fontMetrics().lineSpacing() * 2 + list->horizontalScrollBar()->sizeHint().height() +
                         2 * list->frameWidth() + 6);
    return list;
}

// Rebuilds the list only when its texts differ, so that a repeated show of the same file does not
// throw away items and scroll position. A Selected outside the items clears the selection: with
// two streams, index 2 or -1 both end as row -1.
void FillStreamList(QListWidget* List, const QStringList& Items, int32_t Selected) {
    // Signals stay blocked until the function returns, so filling and selecting are not reported
    // as if the operator had done them.
    const QSignalBlocker block(List);
    // The counts are compared first; the lambda runs only when they are equal, which guarantees
    // that item(i) exists for each i.
    if (List->count() != Items.size() || [&] {
            for (int i = 0; i < Items.size(); ++i)
                if (List->item(i)->text() != Items[i])
                    return true;
            return false;
        }()) {
        List->clear();
        List->addItems(Items);
    }
    List->setCurrentRow(Selected >= 0 && Selected < Items.size() ? Selected : -1);
}

} // namespace

// Does nothing when the file page or its vertical layout is not found; the list pointers then stay
// null. The page must therefore have been built by the form before this runs.
void TLoadObjectMediaPages::CreateStreamLists() {
    QWidget* page = FForm.findChild<QWidget*>(QStringLiteral("TabSheet_streamingMEDIA_MediaFile_File"));
    auto* layout = page ? qobject_cast<QVBoxLayout*>(page->layout()) : nullptr;
    if (!layout)
        return;
    auto* row = new QHBoxLayout();
    // Builds one group with its apply-to-selected box and its list. The object names passed in are
    // the ones the transfer uses to find the box.
    auto group = [&](const char* Name, const QString& Caption, const char* Box, const char* List) {
        QGridLayout* grid = nullptr;
        QGroupBox* g = loadobjecteditor::LoadGroup(QLatin1String(Name), Caption, page, grid, QLatin1String(Box), 1);
        QListWidget* list = StreamList(QLatin1String(List), g);
        // The list takes rows 0 and 1 of the first column, which leaves row 2 free for the button
        // under the audio list.
        grid->addWidget(list, 0, 0, 2, 1);
        grid->setColumnStretch(0, 1);
        row->addWidget(g, 1);
        return list;
    };
    ListBox_VideoStreamID = group("GroupBox_StreamingMedia_Settings_Video", QStringLiteral("Video streams"),
                                  "CheckBox_Selected_VideoStreamID", "ListBox_VideoStreamID");
    ListBox_AudioStreamID = group("GroupBox_StreamingMedia_Settings_Audio", QStringLiteral("Audio streams"),
                                  "CheckBox_Selected_AudioStreamID", "ListBox_AudioStreamID");
    // The waveform overview of the sound, made (or made again) on request.
    if (auto* audio = qobject_cast<QGridLayout*>(ListBox_AudioStreamID->parentWidget()->layout())) {
        Button_AudioGraphicData_CreateOrRefresh =
            new QPushButton(QStringLiteral("(Re)Create audio graphic data"), ListBox_AudioStreamID->parentWidget());
        Button_AudioGraphicData_CreateOrRefresh->setObjectName(QStringLiteral("Button_AudioGraphicData_CreateOrRefresh"));
        // In a dialog an auto-default button would be pressed by the Enter key, which here would
        // start the waveform creation unasked.
        Button_AudioGraphicData_CreateOrRefresh->setAutoDefault(false);
        Button_AudioGraphicData_CreateOrRefresh->setToolTip(
            QStringLiteral("Create (or recreate) audio graphic data, no matter if this file is not on the list of "
                           "allowed drives..."));
        audio->addWidget(Button_AudioGraphicData_CreateOrRefresh, 2, 0, 1, 2);
        connect(Button_AudioGraphicData_CreateOrRefresh, &QPushButton::clicked, this,
                [this] { Button_AudioGraphicData_CreateOrRefreshClick(); });
    }
    // Below the file name; the page scrolls now that it holds more than a
    // small window shows.
    layout->insertLayout(1, row);
    QTabWidget* pages = FForm.PageControl_streamingMEDIA_Settings;
    // The page is a direct tab only until it is wrapped below; -1 means there is no such tab, and
    // the wrapping is left out.
    const int index = pages->indexOf(page);
    if (index >= 0) {
        // The caption belongs to the tab and is lost with it, so it is read before the tab is
        // removed. removeTab does not delete the page.
        const QString caption = pages->tabText(index);
        pages->removeTab(index);
        auto* scroll = new QScrollArea(pages);
        // From here on the tab holds the scroll area and not the page, so a search for the page
        // among the tabs has to allow for this wrapper.
        scroll->setObjectName(page->objectName() + QStringLiteral("_Scroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The scroll area takes ownership of the page, and findChild on the form still reaches the
        // controls in it.
        scroll->setWidget(page);
        // Put back at the old index, so the order of the tabs is unchanged.
        pages->insertTab(index, scroll, caption);
    }
    // itemClicked comes from the mouse and not from setCurrentRow, so showing the lists does not
    // choose a stream.
    connect(ListBox_VideoStreamID, &QListWidget::itemClicked, this, [this] { ListBox_VideoStreamIDClick(); });
    connect(ListBox_AudioStreamID, &QListWidget::itemClicked, this, [this] { ListBox_AudioStreamIDClick(); });
}

// Row 0 holds the player labels and row 1 the volumes, one column per wave player. Nothing is
// created when the audio page or its layout is missing.
void TLoadObjectMediaPages::CreateWaveplayerGrid() {
    QWidget* page = FForm.findChild<QWidget*>(QStringLiteral("TabSheet_streamingMediaFile_Audio"));
    auto* layout = page ? qobject_cast<QVBoxLayout*>(page->layout()) : nullptr;
    if (!layout)
        return;
    QGridLayout* grid = nullptr;
    QGroupBox* g = loadobjecteditor::LoadGroup(QStringLiteral("GroupBox_WaveplayerAssignment"),
                                               QStringLiteral("Waveplayer assignment"), page, grid,
                                               QStringLiteral("CheckBox_Selected_WaveplayerAssignment"), 1);
    g->setToolTip(QStringLiteral("Assignment by volume-factor (0 = unused)"));
    StringGrid_WaveplayerAssignment = new QTableWidget(2, LoadObjectWavePlayerCount, g);
    StringGrid_WaveplayerAssignment->setObjectName(QStringLiteral("StringGrid_WaveplayerAssignment"));
    StringGrid_WaveplayerAssignment->horizontalHeader()->hide();
    StringGrid_WaveplayerAssignment->verticalHeader()->hide();
    const int rowHeight = StringGrid_WaveplayerAssignment->fontMetrics().lineSpacing() + 8;
    StringGrid_WaveplayerAssignment->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Exactly two rows plus 4 pixels for the frame: a line spacing of 16 gives rows of 24 and a
    // height of 52. The scroll bars are off, so a smaller height would cut off the volumes.
    StringGrid_WaveplayerAssignment->setFixedHeight(2 * rowHeight + 4);
    StringGrid_WaveplayerAssignment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < LoadObjectWavePlayerCount; ++c) {
        auto* header = new QTableWidgetItem(QString::fromLatin1(WavePlayerHeaders[c]));
        // Row 1 keeps the default flags and stays editable.
        header->setFlags(header->flags() & ~Qt::ItemIsEditable);
        StringGrid_WaveplayerAssignment->setItem(0, c, header);
        StringGrid_WaveplayerAssignment->setItem(1, c, new QTableWidgetItem());
    }
    StringGrid_WaveplayerAssignment->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    StringGrid_WaveplayerAssignment->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->addWidget(StringGrid_WaveplayerAssignment, 0, 0);
    grid->setColumnStretch(0, 1);
    // Beside the master volume, so that the channel mixer keeps its room.
    auto* row = new QHBoxLayout();
    // The master volume group is taken out of the page's layout and set into the shared row, one
    // part wide against two for the grid. If it is not found, the grid has the row to itself.
    if (QGroupBox* volume = page->findChild<QGroupBox*>(QStringLiteral("GroupBox1"))) {
        layout->removeWidget(volume);
        row->addWidget(volume, 1);
    }
    row->addWidget(g, 2);
    layout->addLayout(row);
    // itemChanged also reports texts set by code, so FShowing keeps a running show from being read
    // back as typing.
    connect(StringGrid_WaveplayerAssignment, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        if (!FShowing)
            StringGrid_WaveplayerAssignmentSetEditText(Item->column(), Item->row(), Item->text());
    });
}

// Needs a loaded working description and both lists; neither is tested here.
void TLoadObjectMediaPages::ShowStreamLists() {
    TZRL_StreamingMediaDataObject& d = *New_StreamingMediaData;
    QStringList video, audio;
    d.PopulateStringsWithVideoStreamInfos(video);
    d.PopulateStringsWithAudioStreamInfos(audio);
    FillStreamList(ListBox_VideoStreamID, video, d.VideoSourceIndex());
    FillStreamList(ListBox_AudioStreamID, audio, d.AudioSourceIndex());
    // Only a file source has streams to choose from, and a kind of stream that is not taken cannot
    // be chosen either. The lists are still filled, so the operator sees what the source holds.
    const bool file = d.SourceType() == smstFileNameURL;
    ListBox_VideoStreamID->setEnabled(file && d.StreamVideo());
    ListBox_AudioStreamID->setEnabled(file && d.StreamAudio());
    // The button exists only if the audio group has a grid layout, hence the test.
    if (Button_AudioGraphicData_CreateOrRefresh)
        Button_AudioGraphicData_CreateOrRefresh->setEnabled(d.StreamAudio() && !audio.isEmpty());
}

void TLoadObjectMediaPages::Button_AudioGraphicData_CreateOrRefreshClick() {
    // The one control that acts on the command itself.
    TCustomCommand* c = FForm.Command();
    // The class is checked before the cast because the form may hold no command or one of another
    // class; the click then does nothing.
    if (c && c->CommandClass()->InheritsFrom(TQuovantaObjectLoadObjectCommand::Class()))
        static_cast<TQuovantaObjectLoadObjectCommand*>(c)->AudioGraphicData_ForceCreation(true);
}

// Writes only texts that differ, and leaves the current cell alone while the grid has the focus,
// so that a refresh does not overwrite what is being entered.
void TLoadObjectMediaPages::ShowWaveplayerGrid() {
    // Without this, setText would send the formatted text back through itemChanged and replace the
    // exact volume with the shown one.
    const QSignalBlocker block(StringGrid_WaveplayerAssignment);
    for (int c = 0; c < LoadObjectWavePlayerCount; ++c) {
        QTableWidgetItem* item = StringGrid_WaveplayerAssignment->item(1, c);
        const QString text = FloatToStrDot(New_StreamingMediaData->GetAudioMasterVolumeForWavePlayerNr(c), true, 3);
        if (item && item->text() != text && !(StringGrid_WaveplayerAssignment->hasFocus() &&
                                              StringGrid_WaveplayerAssignment->currentItem() == item))
            item->setText(text);
    }
}

// Edits of the label row, a column outside the players and calls before a description is loaded
// are ignored.
void TLoadObjectMediaPages::StringGrid_WaveplayerAssignmentSetEditText(int Column, int Row, const QString& Text) {
    if (!New_StreamingMediaData || Row != 1 || Column < 0 || Column >= LoadObjectWavePlayerCount)
        return;
    // "nan", "inf" and a number no float holds are no volume: the mixer
    // multiplies every sample by it.
    bool ok = false;
    // The C locale makes the dot the decimal sign whatever the system language, matching the text
    // the grid shows: "0.5" is half volume everywhere.
    const double v = QLocale::c().toDouble(Text.trimmed(), &ok);
    // A comparison with NaN is false and infinity exceeds the limit, so both fall out here. So
    // does 1e39, a valid double above the float maximum of about 3.4e38.
    if (ok && std::fabs(v) <= std::numeric_limits<float>::max())
        New_StreamingMediaData->SetAudioMasterVolumeForWavePlayerNr(Column, float(v));
}

void TLoadObjectMediaPages::ListBox_VideoStreamIDClick() { ChooseStream(true); }

void TLoadObjectMediaPages::ListBox_AudioStreamIDClick() { ChooseStream(false); }

// The row number is used directly as the stream index, so the lists must keep the order of the
// informator's streams. The row is checked against the informator's count, not the list's: with
// two audio streams, rows 0 and 1 pass, while -1 (nothing selected) is refused.
void TLoadObjectMediaPages::ChooseStream(bool Video) {
    TZRL_StreamingMediaDataObject* d = New_StreamingMediaData.get();
    TZRL_MediaInformator* info = d ? d->MediaInformator() : nullptr;
    const int row = (Video ? ListBox_VideoStreamID : ListBox_AudioStreamID)->currentRow();
    if (!info || row < 0 || row >= (Video ? info->VideoStreamCount() : info->AudioStreamCount()))
        return;
    if (Video)
        d->SetVideoSourceIndex(row);
    else
        d->SetAudioSourceIndex(row);
    // Shows the whole form again, so that whatever depends on the chosen stream follows it.
    FForm.Force_Alles_Anzeigen();
}

} // namespace marlith
