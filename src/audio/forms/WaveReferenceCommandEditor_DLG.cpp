/*
 * Edits a wave clip through a form that works on its own copy of the clip's streaming media data,
 * plus wave file name, fades and volumes. DoUpdateEditorFromCommand fills this working state, the
 * input handlers change it, and DoUpdateToCommand writes back what differs and what
 * IsCommandToUpdate lets through. FFilling is set while the display writes the two grids, so that
 * their itemChanged signals are not taken for input. The volumes exist twice, as VolumeL and
 * VolumeR and as the channel mixer's first two diagonal factors, and the code on both sides
 * carries changes from one to the other.
 */
#include "audio/forms/WaveReferenceCommandEditor_DLG.h"

#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/MessageBox.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_DSFilterConfiguration_FileSource_Frame.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace marlith {

namespace {

// Owned here; the registry works with the raw pointer until Finalize unregisters it.
std::unique_ptr<TWaveReferenceCommandEditor> WaveReferenceEditorInstance;
const QString WaveReferenceEditorName = QStringLiteral("TWaveReferenceCommandEditor");
// Length of both sides of the factor matrix, inputs by outputs, and the upper limit for the rows
// and columns of the mixer grid.
constexpr int32_t ClipDlg_MixerSize = TZRL_StreamingMediaDataObject::AudioChannelMixerCount;
const QString ClipDlg_FileHint =
    QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here...");

// Checked downcast: null for a null command and for one that is no wave reference command.
TWaveReferenceCommand* ClipDlg_AsClip(TCustomCommand* C) {
    return C && C->CommandClass()->InheritsFrom(TWaveReferenceCommand::Class())
               ? static_cast<TWaveReferenceCommand*>(C)
               : nullptr;
}

QCheckBox* ClipDlg_NewSelected(const QString& Name, QWidget* Parent) {
    auto* b = new QCheckBox(QStringLiteral(" "), Parent);
    b->setObjectName(Name);
    b->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
    return b;
}

QGroupBox* ClipDlg_NewGroup(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* g = new QGroupBox(Caption, Parent);
    g->setObjectName(Name);
    return g;
}

TMouseUpDownEdit* ClipDlg_NewEdit(const QString& Name, const QString& Text, QWidget* Parent) {
    auto* e = new TMouseUpDownEdit(Parent);
    e->setObjectName(Name);
    e->setText(Text);
    return e;
}

// A number with "." whatever the locale; "nan", "inf" and a number no float
// holds do not read: the volumes, factors and the rate end up as floats in
// the mixer, whose every sample they would spoil.
bool ClipDlg_ParseDot(const QString& Text, double& Value) {
    bool ok = false;
    const double v = QLocale::c().toDouble(Text.trimmed(), &ok);
    // Written as a negated comparison so that NaN is refused too: each comparison with NaN is
    // false, and the negation turns that into a refusal. Infinity fails because it is greater than
    // the largest float.
    if (!ok || !(std::fabs(v) <= std::numeric_limits<float>::max()))
        return false;
    // Written on success only. Callers preset Value with the number in force and can then use it
    // whatever the result.
    Value = v;
    return true;
}

// Text for the change descriptions; without a media manager it is the bare position number.
QString ClipDlg_TimeText(int64_t Position) {
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm ? gmm->PositionToTimeStr(Position, true) : QString::number(Position);
}

// Index counts from 1, since row 0 and column 0 of the grid hold the captions. 4 gives "4 LFE",
// while 7 has no name and gives "7".
QString ClipDlg_MixerHeader(int Index) {
    static const char* const Names[] = {"1 Left", "2 Right",    "3 Center",
                                        "4 LFE",  "5 S/R-Left", "6 S/R-Right"};
    return Index >= 1 && Index <= 6 ? QString::fromLatin1(Names[Index - 1]) : QString::number(Index);
}

// Without a mixer two outputs are assumed, so the grid still offers left and right.
int32_t ClipDlg_MixerOutputChannels() {
    const TWaveMixer* m = GlobalWaveMixer.load();
    return m ? m->Channels() : 2;
}

// Channel count of the selected audio stream, or 0 when there is no media informator or no
// information on the stream. A negative source index, meaning none chosen, is read as stream 0.
int32_t ClipDlg_SelectedAudioChannels(TZRL_StreamingMediaDataObject& D) {
    TZRL_MediaInformator* info = D.MediaInformator();
    if (!info)
        return 0;
    TZRL_MediaStreamInfos* s = info->GetAudioStreamInfos(std::max(D.AudioSourceIndex(), 0));
    if (!s)
        return 0;
    // The check and the reading share one lock, so the count belongs to the stream information
    // just checked. Both must stay between Lock and UnLock.
    s->Lock();
    s->CheckStreamInfos();
    const int32_t n = s->AudioChannelCount();
    s->UnLock();
    return n;
}

// Compares the whole factor block byte by byte, including factors the grid does not show for the
// current stream. Two mixers are the same only if their factors are stored identically.
bool ClipDlg_SameMixer(const TZRL_StreamingMediaDataObject& A, const TZRL_StreamingMediaDataObject& B) {
    return std::memcmp(A.AudioChannelMixer_FactorsPointer(), B.AudioChannelMixer_FactorsPointer(),
                       TZRL_StreamingMediaDataObject::AudioChannelMixer_FactorsSize) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The window

TForm_WaveReferenceCommandEditor::TForm_WaveReferenceCommandEditor(QWidget* Owner)
    : TForm_VolumeCommandEditor(Owner) {
    // The base constructor has already built the parameters page with the volume group; here that
    // page is renamed and extended, and the other pages are added behind it.
    setWindowTitle(QStringLiteral("Edit wave-reference-command"));
    setAcceptDrops(true);
    PageControl_Editor->setTabText(PageControl_Editor->indexOf(TabSheet_Parameters),
                                   QStringLiteral("WAVE-file"));

    // The wave file below the volume group.
    auto* wavePage = static_cast<QVBoxLayout*>(TabSheet_Parameters->layout());
    auto* waveGroup = ClipDlg_NewGroup(QStringLiteral("GroupBox_WaveFileToPlay"), QStringLiteral("Wave-file"),
                                       TabSheet_Parameters);
    auto* waveRow = new QHBoxLayout(waveGroup);
    Edit_WaveFile = new QLineEdit(waveGroup);
    Edit_WaveFile->setObjectName(QStringLiteral("Edit_WaveFile"));
    Edit_WaveFile->setToolTip(ClipDlg_FileHint);
    Button_BrowseWaveFile = new QPushButton(QStringLiteral("Browse..."), waveGroup);
    Button_BrowseWaveFile->setObjectName(QStringLiteral("Button_BrowseWaveFile"));
    CheckBox_Selected_WaveFile = ClipDlg_NewSelected(QStringLiteral("CheckBox_Selected_WaveFile"), waveGroup);
    waveRow->addWidget(Edit_WaveFile, 1);
    waveRow->addWidget(Button_BrowseWaveFile);
    waveRow->addWidget(CheckBox_Selected_WaveFile);
    wavePage->addWidget(waveGroup);

    // Source.
    QVBoxLayout* source = AddPage(QStringLiteral("Source"), TabSheet_streaminMEDIA_Source);
    TabSheet_streaminMEDIA_Source->setObjectName(QStringLiteral("TabSheet_streaminMEDIA_Source"));
    auto* fileGroup = ClipDlg_NewGroup(QStringLiteral("GroupBox_StreaminMediaSource_FileName"),
                                       QStringLiteral("Filename"), TabSheet_streaminMEDIA_Source);
    auto* fileRow = new QHBoxLayout(fileGroup);
    Edit_StreamingMediaSource_File = new QLineEdit(fileGroup);
    Edit_StreamingMediaSource_File->setObjectName(QStringLiteral("Edit_StreamingMediaSource_File"));
    Edit_StreamingMediaSource_File->setToolTip(ClipDlg_FileHint);
    Button_StreamingMediaSource_File_Browse = new QPushButton(QStringLiteral("..."), fileGroup);
    Button_StreamingMediaSource_File_Browse->setObjectName(
        QStringLiteral("Button_StreamingMediaSource_File_Browse"));
    CheckBox_Selected_StreamingMedia_Source_File =
        ClipDlg_NewSelected(QStringLiteral("CheckBox_Selected_StreamingMedia_Source_File"), fileGroup);
    fileRow->addWidget(Edit_StreamingMediaSource_File, 1);
    fileRow->addWidget(Button_StreamingMediaSource_File_Browse);
    fileRow->addWidget(CheckBox_Selected_StreamingMedia_Source_File);
    source->addWidget(fileGroup);
    // Builds the group for one kind of stream. The list and the apply box are handed back through
    // references to the form's members, which are therefore set before the signals are connected
    // further down.
    auto streamGroup = [this](const QString& Name, const QString& Caption, const QString& List,
                              const QString& Box, QListWidget*& ListBox, QCheckBox*& Selected) {
        auto* g = ClipDlg_NewGroup(Name, Caption, TabSheet_streaminMEDIA_Source);
        auto* row = new QHBoxLayout(g);
        ListBox = new QListWidget(g);
        ListBox->setObjectName(List);
        Selected = ClipDlg_NewSelected(Box, g);
        row->addWidget(ListBox, 1);
        row->addWidget(Selected, 0, Qt::AlignTop);
        return g;
    };
    source->addWidget(streamGroup(QStringLiteral("GroupBox_StreamingMedia_Settings_Video"),
                                  QStringLiteral("Video streams"), QStringLiteral("ListBox_VideoStreamID"),
                                  QStringLiteral("CheckBox_Selected_VideoStreamID"), ListBox_VideoStreamID,
                                  CheckBox_Selected_VideoStreamID));
    source->addWidget(streamGroup(QStringLiteral("GroupBox_StreamingMedia_Settings_Audio"),
                                  QStringLiteral("Audio streams"), QStringLiteral("ListBox_AudioStreamID"),
                                  QStringLiteral("CheckBox_Selected_AudioStreamID"), ListBox_AudioStreamID,
                                  CheckBox_Selected_AudioStreamID));

    // Output.
    QVBoxLayout* output = AddPage(QStringLiteral("Output"), TabSheet_streamingMediaFile_Audio);
    TabSheet_streamingMediaFile_Audio->setObjectName(QStringLiteral("TabSheet_streamingMediaFile_Audio"));
    auto* mixerGroup = ClipDlg_NewGroup(QStringLiteral("GroupBox_AudioChannelMixer"),
                                        QStringLiteral("Channel mixer"), TabSheet_streamingMediaFile_Audio);
    auto* mixerGrid = new QGridLayout(mixerGroup);
    StringGrid_AudioChannelMixer = new QTableWidget(mixerGroup);
    StringGrid_AudioChannelMixer->setObjectName(QStringLiteral("StringGrid_AudioChannelMixer"));
    // The captions are ordinary cells in row 0 and column 0, written by ShowMixerGrid, so the
    // table's own headers are hidden.
    StringGrid_AudioChannelMixer->horizontalHeader()->hide();
    StringGrid_AudioChannelMixer->verticalHeader()->hide();
    SpeedButton_AudioChannelMixer_OneToOne = new QPushButton(QStringLiteral("1:1"), mixerGroup);
    SpeedButton_AudioChannelMixer_OneToOne->setObjectName(
        QStringLiteral("SpeedButton_AudioChannelMixer_OneToOne"));
    SpeedButton_AudioChannelMixer_DownMix_Stereo_Default =
        new QPushButton(QStringLiteral("Stereo downmix"), mixerGroup);
    SpeedButton_AudioChannelMixer_DownMix_Stereo_Default->setObjectName(
        QStringLiteral("SpeedButton_AudioChannelMixer_DownMix_Stereo_Default"));
    CheckBox_Selected_AudioChannelMixer =
        ClipDlg_NewSelected(QStringLiteral("CheckBox_Selected_AudioChannelMixer"), mixerGroup);
    mixerGrid->addWidget(StringGrid_AudioChannelMixer, 0, 0, 3, 1);
    mixerGrid->addWidget(SpeedButton_AudioChannelMixer_OneToOne, 0, 1);
    mixerGrid->addWidget(SpeedButton_AudioChannelMixer_DownMix_Stereo_Default, 1, 1);
    mixerGrid->addWidget(CheckBox_Selected_AudioChannelMixer, 2, 1, Qt::AlignTop);
    output->addWidget(mixerGroup, 1);
    auto* masterGroup = ClipDlg_NewGroup(QStringLiteral("GroupBox1"), QStringLiteral("Volume"),
                                         TabSheet_streamingMediaFile_Audio);
    masterGroup->setToolTip(QStringLiteral("Master volume (for all used waveplayers)"));
    auto* masterRow = new QHBoxLayout(masterGroup);
    MouseUpDownEdit_StreamingMedia_AudioMasterVolume =
        ClipDlg_NewEdit(QStringLiteral("MouseUpDownEdit_StreamingMedia_AudioMasterVolume"),
                        QStringLiteral("1.0000"), masterGroup);
    CheckBox_Selected_StreamingMedia_AudioMasterVolume = ClipDlg_NewSelected(
        QStringLiteral("CheckBox_Selected_StreamingMedia_AudioMasterVolume"), masterGroup);
    masterRow->addWidget(MouseUpDownEdit_StreamingMedia_AudioMasterVolume, 1);
    masterRow->addWidget(CheckBox_Selected_StreamingMedia_AudioMasterVolume);
    output->addWidget(masterGroup);
    auto* playerGroup =
        ClipDlg_NewGroup(QStringLiteral("GroupBox_WaveplayerAssignment"),
                         QStringLiteral("Waveplayer assignment"), TabSheet_streamingMediaFile_Audio);
    playerGroup->setToolTip(QStringLiteral("Assignment by volume-factor (0 = unused)"));
    auto* playerRow = new QHBoxLayout(playerGroup);
    // Fixed size: row 0 takes the captions and row 1 one volume factor for each of the four wave
    // players.
    StringGrid_WaveplayerAssignment = new QTableWidget(2, 4, playerGroup);
    StringGrid_WaveplayerAssignment->setObjectName(QStringLiteral("StringGrid_WaveplayerAssignment"));
    StringGrid_WaveplayerAssignment->horizontalHeader()->hide();
    StringGrid_WaveplayerAssignment->verticalHeader()->hide();
    CheckBox_Selected_WaveplayerAssignment =
        ClipDlg_NewSelected(QStringLiteral("CheckBox_Selected_WaveplayerAssignment"), playerGroup);
    playerRow->addWidget(StringGrid_WaveplayerAssignment, 1);
    playerRow->addWidget(CheckBox_Selected_WaveplayerAssignment, 0, Qt::AlignTop);
    output->addWidget(playerGroup);

    // Playback.
    QVBoxLayout* playback = AddPage(QStringLiteral("Playback"), TabSheet_streamingMEDIA_PLaybackSettings);
    TabSheet_streamingMEDIA_PLaybackSettings->setObjectName(
        QStringLiteral("TabSheet_streamingMEDIA_PLaybackSettings"));
    // Builds one row of the playback page and sets the edit and box members through the
    // references. An empty MaxLabel leaves out the "(Max)" label, as for the fades and the rate.
    auto row = [this, playback](const QString& Group, const QString& Caption, TMouseUpDownEdit*& Edit,
                                const QString& EditName, const QString& Text, QCheckBox*& Selected,
                                const QString& SelectedName, const QString& MaxLabel) {
        auto* g = ClipDlg_NewGroup(Group, Caption, TabSheet_streamingMEDIA_PLaybackSettings);
        auto* r = new QHBoxLayout(g);
        Edit = ClipDlg_NewEdit(EditName, Text, g);
        r->addWidget(Edit, 1);
        if (!MaxLabel.isEmpty()) {
            auto* l = new QLabel(QStringLiteral("(Max)"), g);
            l->setObjectName(MaxLabel);
            r->addWidget(l);
        }
        Selected = ClipDlg_NewSelected(SelectedName, g);
        r->addWidget(Selected);
        playback->addWidget(g);
    };
    const QString zero = QStringLiteral("00:00:00.000");
    row(QStringLiteral("GroupBox4"), QStringLiteral("START at (Play file from)"),
        MouseUpDownEdit_StreamingMedia_PlayfromPosition,
        QStringLiteral("MouseUpDownEdit_StreamingMedia_PlayfromPosition"), zero,
        CheckBox_Selected_StreamingMedia_PlayfromPosition,
        QStringLiteral("CheckBox_Selected_StreamingMedia_PlayfromPosition"),
        QStringLiteral("Label_VideoPlayfromPositionMax_Image"));
    row(QStringLiteral("GroupBox5"), QStringLiteral("STOP playback at"),
        MouseUpDownEdit_StreamingMedia_PlayToPosition,
        QStringLiteral("MouseUpDownEdit_StreamingMedia_PlayToPosition"), zero,
        CheckBox_Selected_StreamingMedia_PlayToPosition,
        QStringLiteral("CheckBox_Selected_StreamingMedia_PlayToPosition"),
        QStringLiteral("Label_VideoPlayfromPositionMax_Mask"));
    row(QStringLiteral("GroupBox_FadeIn"), QStringLiteral("Fade-IN"), Edit_FadeIN,
        QStringLiteral("Edit_FadeIN"), zero, CheckBox_Selected_FadeIn,
        QStringLiteral("CheckBox_Selected_FadeIn"), QString());
    row(QStringLiteral("GroupBox_FadeOut"), QStringLiteral("Fade-OUT"), Edit_FadeOut,
        QStringLiteral("Edit_FadeOut"), zero, CheckBox_Selected_FadeOut,
        QStringLiteral("CheckBox_Selected_FadeOut"), QString());
    row(QStringLiteral("GroupBox6"), QStringLiteral("Playback rate"),
        MouseUpDownEdit_StreamingMedia_PlaybackRate,
        QStringLiteral("MouseUpDownEdit_StreamingMedia_PlaybackRate"), QStringLiteral("1.0000"),
        CheckBox_Selected_StreamingMedia_PlaybackRate,
        QStringLiteral("CheckBox_Selected_StreamingMedia_PlaybackRate"), QString());
    Edit_FadeIN->SetStepsPixel(10);
    Edit_FadeOut->SetStepsPixel(10);

    // Codecs: the file-source frame with its apply-to-selected and reset boxes.
    QVBoxLayout* codecs = AddPage(QStringLiteral("Codecs"), PageControl_StreamingMediaFile_FilterSettings);
    PageControl_StreamingMediaFile_FilterSettings->setObjectName(
        QStringLiteral("PageControl_StreamingMediaFile_FilterSettings"));
    Frame_ZRL_DSFilterConfiguration_FileSource =
        new TFrame_ZRL_DSFilterConfiguration_FileSource(PageControl_StreamingMediaFile_FilterSettings);
    CheckBox_Selected_StreamingMediaFile_FiltersSource =
        Frame_ZRL_DSFilterConfiguration_FileSource->CheckBox_Selected_StreamingMediaFile_FiltersSource;
    CheckBox_Selected_ResetUpdate = Frame_ZRL_DSFilterConfiguration_FileSource->CheckBox_Selected_ResetUpdate;
    codecs->addWidget(Frame_ZRL_DSFilterConfiguration_FileSource, 1);

    // Kept as a replaceable function, so that a file can be supplied without opening the dialog.
    // An empty result means that nothing was picked.
    OpenStreamingMediaDialog = [this](const QString& Current) {
        return QFileDialog::getOpenFileName(this, QString(), Current);
    };

    connect(Button_BrowseWaveFile, &QPushButton::clicked, this, [this] { Button_BrowseWaveFileClick(); });
    connect(Button_StreamingMediaSource_File_Browse, &QPushButton::clicked, this,
            [this] { Button_BrowseWaveFileClick(); });
    // Both file fields use one handler; e is captured by value because the handler reads, and on a
    // bad name resets, the field it came from.
    for (QLineEdit* e : {Edit_WaveFile, Edit_StreamingMediaSource_File}) {
        connect(e, &QLineEdit::editingFinished, this, [this, e] { Edit_WaveFileExit(e); });
        // A file dropped from the explorer is taken; a double click shows
        // the file there.
        RegisterFileDropEdit(e, [this, e] { Edit_WaveFileExit(e); });
    }
    // Leaving the field passes true and each change passes false: a half-typed time must not bring
    // up a message, but one left behind in the field must.
    Edit_FadeIN->OnExit = [this](QObject*) { Edit_FadeINExit(true); };
    Edit_FadeIN->OnChange = [this](QObject*) { Edit_FadeINExit(false); };
    Edit_FadeOut->OnExit = [this](QObject*) { Edit_FadeOutExit(true); };
    Edit_FadeOut->OnChange = [this](QObject*) { Edit_FadeOutExit(false); };
    connect(ListBox_AudioStreamID, &QListWidget::itemClicked, this, [this] { ListBox_AudioStreamIDClick(); });
    // The numeric edits take typed text only while they have the focus; the
    // texts the display writes are not read back.
    auto numeric = [this](TMouseUpDownEdit* Edit, void (TForm_WaveReferenceCommandEditor::*Handler)()) {
        // hasFocus is false while the window is inactive, even if the edit would get the keys once
        // it is active again; the comparison with the window's focus widget covers that case.
        Edit->OnChange = [this, Edit, Handler](QObject*) {
            if (Edit->hasFocus() || Edit->window()->focusWidget() == Edit)
                (this->*Handler)();
        };
        Edit->OnExit = Edit->OnChange;
    };
    numeric(MouseUpDownEdit_StreamingMedia_AudioMasterVolume,
            &TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit);
    numeric(MouseUpDownEdit_StreamingMedia_PlaybackRate,
            &TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_PlaybackRateExit);
    numeric(MouseUpDownEdit_StreamingMedia_PlayfromPosition,
            &TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_PlayfromPositionExit);
    numeric(MouseUpDownEdit_StreamingMedia_PlayToPosition,
            &TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_PlayToPositionExit);
    // The handlers take the column first and then the row, the other way round from QTableWidget's
    // own calls.
    connect(StringGrid_AudioChannelMixer, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        if (!FFilling)
            StringGrid_AudioChannelMixerSetEditText(Item->column(), Item->row(), Item->text());
    });
    connect(StringGrid_WaveplayerAssignment, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* Item) {
                if (!FFilling)
                    StringGrid_WaveplayerAssignmentSetEditText(Item->column(), Item->row(), Item->text());
            });
    connect(SpeedButton_AudioChannelMixer_OneToOne, &QPushButton::clicked, this,
            [this] { SpeedButton_AudioChannelMixer_OneToOneClick(); });
    connect(SpeedButton_AudioChannelMixer_DownMix_Stereo_Default, &QPushButton::clicked, this,
            [this] { SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick(); });
}

TForm_WaveReferenceCommandEditor::~TForm_WaveReferenceCommandEditor() = default;

// Shows the complete working state. The volumes, the wave file and the fades do not need the media
// copy; the remaining pages are left as they are until New_StreamingMediaData exists.
void TForm_WaveReferenceCommandEditor::Alles_Anzeigen() {
    TForm_VolumeCommandEditor::Alles_Anzeigen();
    Edit_WaveFile->setText(WaveDateiName);
    Edit_FadeIN->SetText(PositionToStr(FadeIn));
    Edit_FadeOut->SetText(PositionToStr(FadeOut));
    TZRL_StreamingMediaDataObject* d = New_StreamingMediaData.get();
    if (!d)
        return;
    FFilling = true;
    // The source name and the codec frame are set again only when SourceTabTag asks for it or the
    // shown name differs in more than upper and lower case. An ordinary redraw, such as after a
    // changed rate, thus does not assign the frame anew.
    if (SourceTabTag ||
        Edit_StreamingMediaSource_File->text().compare(d->SourceName(), Qt::CaseInsensitive) != 0) {
        SourceTabTag = false;
        Edit_StreamingMediaSource_File->setText(d->SourceName());
        Frame_ZRL_DSFilterConfiguration_FileSource->SetAssigned_StreamingMediaData(d);
    }
    // Clearing the list loses the current row, so it is set again after each filling; an index
    // outside the list, such as -1, selects nothing. The form listens to itemClicked, which
    // setCurrentRow does not emit, so filling does not run ListBox_AudioStreamIDClick.
    auto fillList = [](QListWidget* List, const QStringList& Items, int32_t Selected) {
        List->clear();
        List->addItems(Items);
        List->setCurrentRow(Selected >= 0 && Selected < Items.size() ? Selected : -1);
    };
    QStringList video, audio;
    d->PopulateStringsWithVideoStreamInfos(video);
    d->PopulateStringsWithAudioStreamInfos(audio);
    fillList(ListBox_VideoStreamID, video, d->VideoSourceIndex());
    fillList(ListBox_AudioStreamID, audio, d->AudioSourceIndex());
    ShowMixerGrid();
    ShowWaveplayerGrid();
    MouseUpDownEdit_StreamingMedia_PlaybackRate->SetText(FloatToStrDot(float(d->PlaybackRate()), false, 7));
    MouseUpDownEdit_StreamingMedia_AudioMasterVolume->SetText(
        FloatToStrDot(float(d->AudioMasterVolumeFactor()), false, 7));
    MouseUpDownEdit_StreamingMedia_PlayfromPosition->SetText(PositionToStr(d->PlayFromPos()));
    MouseUpDownEdit_StreamingMedia_PlayToPosition->SetText(PositionToStr(d->PlayToPos()));
    FFilling = false;
}

// Needs a working copy, which Alles_Anzeigen has checked, and FFilling set, or each cell written
// here would come back as an edit. The same holds for ShowWaveplayerGrid.
void TForm_WaveReferenceCommandEditor::ShowMixerGrid() {
    TZRL_StreamingMediaDataObject& d = *New_StreamingMediaData;
    // One row more than the stream has inputs, for the captions: stereo gives 3. At least 2 rows
    // remain, so an unknown stream with 0 channels still shows the first input.
    const int rows = std::clamp(ClipDlg_SelectedAudioChannels(d) + 1, 2, ClipDlg_MixerSize);
    // Counted in the same way for the outputs: a mixer with two channels gives 3 columns.
    const int cols = std::clamp(ClipDlg_MixerOutputChannels() + 1, 2, ClipDlg_MixerSize);
    QTableWidget* g = StringGrid_AudioChannelMixer;
    g->setRowCount(rows);
    g->setColumnCount(cols);
    // The table takes ownership of the new item and deletes the one it replaces, so repeated
    // redraws do not pile up items. Pointers to cells must not be kept across a redraw.
    auto set = [g](int Row, int Col, const QString& Text, bool Editable) {
        auto* item = new QTableWidgetItem(Text);
        if (!Editable)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        g->setItem(Row, Col, item);
    };
    set(0, 0, QStringLiteral("In \\ Out"), false);
    for (int c = 1; c < cols; ++c)
        set(0, c, ClipDlg_MixerHeader(c), false);
    // The cell at row r and column c shows the factor from input r - 1 to output c - 1, so row 3,
    // column 1 is the centre's share in the left output.
    for (int r = 1; r < rows; ++r) {
        set(r, 0, ClipDlg_MixerHeader(r), false);
        for (int c = 1; c < cols; ++c)
            set(r, c, FloatToStrDot(d.GetAudioChannelMixer_Factor(r - 1, c - 1), true, 5, true), true);
    }
}

// Column c belongs to wave player c. The captions lose their editable flag; the factors in row 1
// keep the default flags and can be typed over.
void TForm_WaveReferenceCommandEditor::ShowWaveplayerGrid() {
    QTableWidget* g = StringGrid_WaveplayerAssignment;
    static const char* const Headers[] = {"[A]-Main", "[B]", "[C]", "[D]"};
    for (int c = 0; c < 4; ++c) {
        auto* header = new QTableWidgetItem(QString::fromLatin1(Headers[c]));
        header->setFlags(header->flags() & ~Qt::ItemIsEditable);
        g->setItem(0, c, header);
        g->setItem(1, c,
                   new QTableWidgetItem(
                       QString::number(New_StreamingMediaData->GetAudioMasterVolumeForWavePlayerNr(c))));
    }
}

// The picked file goes into the working copy; the clip itself is changed in DoUpdateToCommand. A
// cancelled choice or a name that is not accepted leaves everything as it was.
void TForm_WaveReferenceCommandEditor::Button_BrowseWaveFileClick() {
    if (!New_StreamingMediaData || !OpenStreamingMediaDialog)
        return;
    const QString picked = OpenStreamingMediaDialog(New_StreamingMediaData->SourceName());
    if (picked.isEmpty() || !IsValidStreamingMediaFileName(picked, true))
        return;
    New_StreamingMediaData->SetSourceName(picked);
    Alles_Anzeigen();
}

// Takes the name from whichever field was left or had a file dropped on it. A name that is not
// accepted is replaced by the source name in force, without a message.
void TForm_WaveReferenceCommandEditor::Edit_WaveFileExit(QLineEdit* Edit) {
    if (!New_StreamingMediaData)
        return;
    const QString name = Edit->text().trimmed();
    if (IsValidStreamingMediaFileName(name, true)) {
        New_StreamingMediaData->SetSourceName(name);
        Alles_Anzeigen();
    } else {
        Edit->setText(New_StreamingMediaData->SourceName());
    }
}

// Posted: the box does not open inside the field's own focus change.
void TForm_WaveReferenceCommandEditor::TellRefused(const QString& Text, const QString& What, const QString& Kept) {
    KTRMessageBoxWithoutLocks(QStringLiteral("'") + Text.trimmed() + QStringLiteral("' is no ") + What +
                                  QStringLiteral(". It stays at ") + Kept + QLatin1Char('.'),
                              QStringLiteral("Value not changed"), MB_OK | MB_ICONWARNING, DefaultMessageBoxTimeOutMS,
                              true);
}

// StrToPosition writes straight into FadeIn, so a readable time counts from the moment it is
// typed. An unreadable one is passed over during typing; on leaving, the field shows FadeIn again
// and the operator is told.
void TForm_WaveReferenceCommandEditor::Edit_FadeINExit(bool Leaving) {
    const QString text = Edit_FadeIN->text();
    if (StrToPosition(text, FadeIn) || !Leaving)
        return;
    // The redraw overwrites the field, which is why the typed text was copied first: the message
    // quotes it.
    Alles_Anzeigen();
    TellRefused(text, QStringLiteral("fade-in time"), PositionToStr(FadeIn));
}

// Works as Edit_FadeINExit does, with FadeOut as the target.
void TForm_WaveReferenceCommandEditor::Edit_FadeOutExit(bool Leaving) {
    const QString text = Edit_FadeOut->text();
    if (StrToPosition(text, FadeOut) || !Leaving)
        return;
    Alles_Anzeigen();
    TellRefused(text, QStringLiteral("fade-out time"), PositionToStr(FadeOut));
}

// The list row is used directly as the audio source index, so it is checked against the
// informator's current stream count first. The redraw is needed because the new stream's channel
// count decides how many rows the mixer grid has.
void TForm_WaveReferenceCommandEditor::ListBox_AudioStreamIDClick() {
    TZRL_StreamingMediaDataObject* d = New_StreamingMediaData.get();
    const int row = ListBox_AudioStreamID->currentRow();
    if (!d || row < 0 || !d->MediaInformator() || row >= d->MediaInformator()->AudioStreamCount())
        return;
    d->SetAudioSourceIndex(row);
    Alles_Anzeigen();
}

// An unreadable text leaves v at the factor in force, which is then simply set again, and the
// redraw puts its text back into the field.
void TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit() {
    if (!New_StreamingMediaData)
        return;
    double v = New_StreamingMediaData->AudioMasterVolumeFactor();
    ClipDlg_ParseDot(MouseUpDownEdit_StreamingMedia_AudioMasterVolume->text(), v);
    New_StreamingMediaData->SetAudioMasterVolumeFactor(v);
    Alles_Anzeigen();
}

// Follows the same pattern as the master volume: "1.25" sets that rate, while "fast" sets the old
// rate again and restores the field.
void TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_PlaybackRateExit() {
    if (!New_StreamingMediaData)
        return;
    double v = New_StreamingMediaData->PlaybackRate();
    ClipDlg_ParseDot(MouseUpDownEdit_StreamingMedia_PlaybackRate->text(), v);
    New_StreamingMediaData->SetPlaybackRate(v);
    Alles_Anzeigen();
}

// The position is set only if the text can be read, but the redraw runs in both cases. It brings a
// readable entry into the standard form and replaces an unreadable one.
void TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_PlayfromPositionExit() {
    if (!New_StreamingMediaData)
        return;
    int64_t p = New_StreamingMediaData->PlayFromPos();
    if (StrToPosition(MouseUpDownEdit_StreamingMedia_PlayfromPosition->text(), p))
        New_StreamingMediaData->SetPlayFromPos(p);
    Alles_Anzeigen();
}

// The stop position is handled like the start position; no check here compares the two.
void TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_PlayToPositionExit() {
    if (!New_StreamingMediaData)
        return;
    int64_t p = New_StreamingMediaData->PlayToPos();
    if (StrToPosition(MouseUpDownEdit_StreamingMedia_PlayToPosition->text(), p))
        New_StreamingMediaData->SetPlayToPos(p);
    Alles_Anzeigen();
}

// Column and Row are grid coordinates with the captions at 0, so the factor indexes are one less:
// row 2, column 1 is input 1 to output 0. Changes in the caption row and column are ignored.
void TForm_WaveReferenceCommandEditor::StringGrid_AudioChannelMixerSetEditText(int Column, int Row,
                                                                               const QString& Text) {
    TZRL_StreamingMediaDataObject* d = New_StreamingMediaData.get();
    if (!d || Column < 1 || Row < 1 || Column > ClipDlg_MixerSize || Row > ClipDlg_MixerSize)
        return;
    // Preset with the factor in force. If the text cannot be read, f still has this value for
    // restoring the cell and for the message.
    double f = d->GetAudioChannelMixer_Factor(Row - 1, Column - 1);
    if (!ClipDlg_ParseDot(Text, f)) {
        // The cell shows the factor in force again.
        if (QTableWidgetItem* cell = StringGrid_AudioChannelMixer->item(Row, Column)) {
            // setText emits itemChanged; without the flag the restored text would run this handler
            // a second time. Just this cell is written, since a full redraw would replace, and so
            // delete, the item whose change is being reported.
            FFilling = true;
            cell->setText(FloatToStrDot(float(f), true, 5, true));
            FFilling = false;
        }
        TellRefused(Text, QStringLiteral("mixer factor (with \".\" as decimal separator)"),
                    FloatToStrDot(float(f), true, 5, true));
        return;
    }
    // Cells (1, 1) and (2, 2) are also the clip's left and right volume and take the form's values
    // along: a factor of 0.5 gives half of WaveCommandVolume_MAX, cut to a whole number. The other
    // cells have no volume of their own.
    d->SetAudioChannelMixer_Factor(Row - 1, Column - 1, float(f));
    if (Column == 1 && Row == 1)
        VolumeL = int32_t(f * WaveCommandVolume_MAX);
    else if (Column == 2 && Row == 2)
        VolumeR = int32_t(f * WaveCommandVolume_MAX);
}

// Row 1 holds the factors and the column is the wave player's number, 0 for A to 3 for D. Unlike
// the mixer grid there is no caption column, so the column is used without an offset.
void TForm_WaveReferenceCommandEditor::StringGrid_WaveplayerAssignmentSetEditText(int Column, int Row,
                                                                                  const QString& Text) {
    TZRL_StreamingMediaDataObject* d = New_StreamingMediaData.get();
    if (!d || Row != 1 || Column < 0 || Column > 3)
        return;
    double v = d->GetAudioMasterVolumeForWavePlayerNr(Column);
    if (!ClipDlg_ParseDot(Text, v)) {
        if (QTableWidgetItem* cell = StringGrid_WaveplayerAssignment->item(Row, Column)) {
            // Keeps the restored text from being taken for a new entry, as in the mixer grid.
            FFilling = true;
            cell->setText(QString::number(v));
            FFilling = false;
        }
        TellRefused(Text, QStringLiteral("wave player volume factor (with \".\" as decimal separator)"),
                    QString::number(v));
        return;
    }
    d->SetAudioMasterVolumeForWavePlayerNr(Column, float(v));
}

// Writes the whole matrix and not just the cells on show, so that a stream with more channels
// chosen later is passed through 1:1 as well.
void TForm_WaveReferenceCommandEditor::SpeedButton_AudioChannelMixer_OneToOneClick() {
    TZRL_StreamingMediaDataObject* d = New_StreamingMediaData.get();
    if (!d)
        return;
    for (int32_t i = 0; i < ClipDlg_MixerSize; ++i)
        for (int32_t o = 0; o < ClipDlg_MixerSize; ++o)
            d->SetAudioChannelMixer_Factor(i, o, i == o ? 1.0f : 0.0f);
    // Has to come before the redraw, which shows VolumeL and VolumeR in the volume fields.
    VolumesFromMixer();
    Alles_Anzeigen();
}

// The clip's volumes are the mixer's first two diagonal factors.
void TForm_WaveReferenceCommandEditor::VolumesFromMixer() {
    // A factor of 1.0 gives WaveCommandVolume_MAX; the cast drops any fraction. The working copy
    // must exist, which both button handlers check before they call this.
    VolumeL = int32_t(New_StreamingMediaData->GetAudioChannelMixer_Factor(0, 0) * WaveCommandVolume_MAX);
    VolumeR = int32_t(New_StreamingMediaData->GetAudioChannelMixer_Factor(1, 1) * WaveCommandVolume_MAX);
}

// Centre and LFE go to both front outputs at 0.8; every other input to the
// left or right output by its parity.
void TForm_WaveReferenceCommandEditor::SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick() {
    TZRL_StreamingMediaDataObject* d = New_StreamingMediaData.get();
    if (!d)
        return;
    // Cleared first, because the loop below writes only the cells that take part in the downmix
    // and older factors would otherwise still be heard.
    for (int32_t i = 0; i < ClipDlg_MixerSize; ++i)
        for (int32_t o = 0; o < ClipDlg_MixerSize; ++o)
            d->SetAudioChannelMixer_Factor(i, o, 0.0f);
    for (int32_t i = 0; i < ClipDlg_MixerSize; ++i) {
        // Inputs count from 0 here, so 2 and 3 are the channels the grid calls "3 Center" and "4
        // LFE".
        if (i == 2 || i == 3) {
            d->SetAudioChannelMixer_Factor(i, 0, 0.8f);
            d->SetAudioChannelMixer_Factor(i, 1, 0.8f);
        } else {
            // Even inputs go left and odd ones right: input 4, "5 S/R-Left", to output 0 and input
            // 5, "6 S/R-Right", to output 1.
            d->SetAudioChannelMixer_Factor(i, i % 2, 1.0f);
        }
    }
    // Inputs 0 and 1 got 1.0 on the diagonal, so both volumes come out as WaveCommandVolume_MAX.
    VolumesFromMixer();
    Alles_Anzeigen();
}

// ---------------------------------------------------------------------------
// The editor

TForm_CustomCommandEditor* TWaveReferenceCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_WaveReferenceCommandEditor(Owner);
}

// Fills the form's working state from the clip after the base method has run. If the form shows no
// clip, or the clip has no media data, the working state is left as it was.
void TWaveReferenceCommandEditor::DoUpdateEditorFromCommand() {
    TCustomCommandEditor::DoUpdateEditorFromCommand();
    auto* f = static_cast<TForm_WaveReferenceCommandEditor*>(EditorForm);
    TWaveReferenceCommand* c = f ? ClipDlg_AsClip(f->Command()) : nullptr;
    if (!c || !c->StreamingMediaDataObject())
        return;
    // Created at the first clip and refilled from then on. The codec frame is given a pointer to
    // this object in Alles_Anzeigen, so replacing the object for each clip would leave the frame
    // with a dangling pointer.
    if (!f->New_StreamingMediaData)
        f->New_StreamingMediaData =
            std::make_unique<TZRL_StreamingMediaDataObject>(c->StreamingMediaDataObject());
    else
        f->New_StreamingMediaData->CopyDataFrom(c->StreamingMediaDataObject(), true, true, true);
    // The inherited faders were built with the volume editor's range. Changing a range can move a
    // fader and so run TrackBarChange; the volumes are read from the clip after this, which
    // overwrites anything that put into them.
    for (QSlider* bar : {f->TrackBar_VolumeL, f->TrackBar_VolumeR}) {
        bar->setMaximum(WaveCommandVolume_MAX);
        bar->setTickInterval(WaveCommandVolume_MAX / 32);
    }
    f->WaveDateiName = c->WaveDateiName();
    f->FadeIn = c->FadeIn();
    f->FadeOut = c->FadeOut();
    f->VolumeL = c->VolumeL();
    f->VolumeR = c->VolumeR();
    // The inherited page with volume and wave file is visible for WAV sources only, whatever the
    // case of the suffix: "take.wav" and "TAKE.WAV" show it, "take.mp3" hides it.
    const bool isWav = QFileInfo(f->New_StreamingMediaData->SourceName())
                           .suffix()
                           .compare(QStringLiteral("WAV"), Qt::CaseInsensitive) == 0;
    f->PageControl_Editor->setTabVisible(f->PageControl_Editor->indexOf(f->TabSheet_Parameters), isWav);
}

// Brings one command up to the form's working state: first the clip's own values, then its media
// data inside one update bracket, and last the form itself if something it shows has changed.
// Commands that are no clips or have no media data get just the base method's part.
void TWaveReferenceCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = static_cast<TForm_WaveReferenceCommandEditor*>(EditorForm);
    TWaveReferenceCommand* c = f ? ClipDlg_AsClip(ACommand) : nullptr;
    TZRL_StreamingMediaDataObject* w = f ? f->New_StreamingMediaData.get() : nullptr;
    if (!c || !w || !c->StreamingMediaDataObject())
        return;
    // The clip's volumes are the mixer's first two diagonal factors: the
    // working copy's factors follow a volume changed on the form, or the
    // channel mixer's update below would write the old volume back.
    for (int32_t ch = 0; ch < 2; ++ch) {
        // Compared as whole volumes, in the way a volume is read from a factor. A factor whose
        // product is 512.7 already reads as 512 and keeps its exact value; only a volume that
        // really changed replaces it.
        const int32_t v = ch == 0 ? f->VolumeL : f->VolumeR;
        if (int32_t(w->GetAudioChannelMixer_Factor(ch, ch) * WaveCommandVolume_MAX) != v)
            w->SetAudioChannelMixer_Factor(ch, ch, float(v) / WaveCommandVolume_MAX);
    }
    const TCommandClass cls = TWaveReferenceCommand::Class();
    // The gate for the settings below: true when this command is to be updated and the value
    // differs, and the caller then has to set the value. The change is reported here, before the
    // setter runs. Description is built by the caller even when nothing changes, so it must not
    // have side effects.
    auto apply = [&](QCheckBox* Box, bool Differs, const QString& Description) {
        if (!IsCommandToUpdate(ACommand, Box->isChecked(), cls) || !Differs)
            return false;
        SomeParameterChanged_Check(ACommand, Description, false, true);
        return true;
    };
    const QString name = f->WaveDateiName;
    // Names longer than 10 characters are shortened for the description: "Interview.wav" becomes
    // "Intervi...". The clip gets the full name.
    if (apply(f->CheckBox_Selected_WaveFile, c->WaveDateiName() != name,
              QStringLiteral("Source[") + (name.size() > 10 ? name.left(7) + QStringLiteral("...") : name) +
                  QLatin1Char(']')))
        c->SetWaveDateiName(name);
    if (apply(f->CheckBox_Selected_FadeIn, c->FadeIn() != f->FadeIn,
              QStringLiteral("FadeIn[") + ClipDlg_TimeText(f->FadeIn) + QLatin1Char(']')))
        c->SetFadeIn(f->FadeIn);
    if (apply(f->CheckBox_Selected_FadeOut, c->FadeOut() != f->FadeOut,
              QStringLiteral("FadeOut[") + ClipDlg_TimeText(f->FadeOut) + QLatin1Char(']')))
        c->SetFadeOut(f->FadeOut);
    if (apply(f->CheckBox_Selected_VLeft, c->VolumeL() != f->VolumeL,
              QStringLiteral("VolumeL[") + QString::number(f->VolumeL) + QLatin1Char(']')))
        c->SetVolumeL(f->VolumeL);
    if (apply(f->CheckBox_Selected_VRight, c->VolumeR() != f->VolumeR,
              QStringLiteral("VolumeR[") + QString::number(f->VolumeR) + QLatin1Char(']')))
        c->SetVolumeR(f->VolumeR);

    // From here on the media data itself is changed, with its updates bracketed. There must be no
    // return between BeginUpdate and EndUpdate, or the bracket would stay open.
    TZRL_StreamingMediaDataObject* d = c->StreamingMediaDataObject();
    // Collects whether a change was made that the form has to show again.
    bool refresh = false;
    d->BeginUpdate();
    if (apply(f->CheckBox_Selected_StreamingMedia_Source_File,
              d->SourceName() != w->SourceName() || d->SourceIndex() != w->SourceIndex(),
              QStringLiteral("Source[") + w->SourceName() + QStringLiteral(", ") +
                  QString::number(w->SourceIndex()) + QLatin1Char(']'))) {
        // The source of the clip's media description only: the clip keeps its
        // wave file until the project sets the source from it again.
        d->SetSourceName(w->SourceName());
        d->SetSourceIndex(w->SourceIndex());
        refresh = true;
    }
    if (apply(f->CheckBox_Selected_StreamingMedia_PlayfromPosition, d->PlayFromPos() != w->PlayFromPos(),
              QStringLiteral("PlayFrom[") + ClipDlg_TimeText(w->PlayFromPos()) + QLatin1Char(']'))) {
        // Set through the clip, while the stop position below goes straight to the media data; the
        // comparison reads the media data in both cases.
        c->SetPlayFromPosition(w->PlayFromPos());
        refresh = true;
    }
    if (apply(f->CheckBox_Selected_StreamingMedia_PlayToPosition, d->PlayToPos() != w->PlayToPos(),
              QStringLiteral("PlayTo[") + ClipDlg_TimeText(w->PlayToPos()) + QLatin1Char(']'))) {
        d->SetPlayToPos(w->PlayToPos());
        refresh = true;
    }
    // An exact comparison is enough: the working rate is a copy of the clip's until somebody
    // enters another.
    if (apply(f->CheckBox_Selected_StreamingMedia_PlaybackRate, d->PlaybackRate() != w->PlaybackRate(),
              QStringLiteral("PlaybackRate[") + FloatToStrDot(float(w->PlaybackRate()), true, 7) +
                  QLatin1Char(']'))) {
        d->SetPlaybackRate(w->PlaybackRate());
        refresh = true;
    }
    if (apply(f->CheckBox_Selected_StreamingMedia_AudioMasterVolume,
              d->AudioMasterVolumeFactor() != w->AudioMasterVolumeFactor(),
              QStringLiteral("MasterVolume[") + FloatToStrDot(float(w->AudioMasterVolumeFactor()), true, 7) +
                  QLatin1Char(']'))) {
        d->SetAudioMasterVolumeFactor(w->AudioMasterVolumeFactor());
        refresh = true;
    }
    // The four factors count as one setting with one apply box: if a single one differs, the
    // change is reported once and all four are written.
    bool playersDiffer = false;
    for (int32_t p = 0; p < 4; ++p)
        playersDiffer |=
            d->GetAudioMasterVolumeForWavePlayerNr(p) != w->GetAudioMasterVolumeForWavePlayerNr(p);
    if (apply(f->CheckBox_Selected_WaveplayerAssignment, playersDiffer,
              QStringLiteral("WaveplayerVolume[ABCD]")))
        for (int32_t p = 0; p < 4; ++p)
            d->SetAudioMasterVolumeForWavePlayerNr(p, w->GetAudioMasterVolumeForWavePlayerNr(p));
    // The matrix, too, is taken over as a whole. Because the working factors were brought in line
    // with the volumes at the top, this writes the new volumes on the diagonal and not the ones
    // from before the edit.
    if (apply(f->CheckBox_Selected_AudioChannelMixer, !ClipDlg_SameMixer(*d, *w),
              QStringLiteral("AudioChannelMixer[..]"))) {
        for (int32_t i = 0; i < ClipDlg_MixerSize; ++i)
            for (int32_t o = 0; o < ClipDlg_MixerSize; ++o)
                d->SetAudioChannelMixer_Factor(i, o, w->GetAudioChannelMixer_Factor(i, o));
        refresh = true;
    }
    // Compared by index alone: for other selected clips the same number can stand for a different
    // stream in their own files.
    if (apply(f->CheckBox_Selected_AudioStreamID, d->AudioSourceIndex() != w->AudioSourceIndex(),
              QStringLiteral("AudioSourceIndex[") + QString::number(w->AudioSourceIndex()) +
                  QLatin1Char(']'))) {
        d->SetAudioSourceIndex(w->AudioSourceIndex());
        refresh = true;
    }
    TZRL_MediaInformator* di = d->MediaInformator();
    TZRL_MediaInformator* wi = w->MediaInformator();
    // Codec preferences belong to the media informators, so they can be compared only when both
    // objects have one.
    if (di && wi) {
        if (apply(f->CheckBox_Selected_StreamingMediaFile_FiltersSource, PreferredFilterConfigurationsDiffer(*di, *wi),
                  QStringLiteral("Preferred codec[..]"))) {
            refresh = true;
            // The command shown on the form takes the preferences directly; other selected
            // commands take them only with the reset box checked.
            if (ACommand == f->Command() || f->CheckBox_Selected_ResetUpdate->isChecked())
                TakePreferredFilterConfigurations(*di, *wi);
        }
    }
    // Closes the bracket before the form is looked at, so that the copy below sees the media data
    // in its final state.
    const bool updated = d->EndUpdate(true);
    // Only the command shown on the form may flow back into the working copy. If another selected
    // clip did, its data would replace the edited values before the remaining commands got them.
    if (f->Command() == ACommand) {
        if (updated)
            refresh = true;
        // Reads back what the clip's media data holds now, so the form shows the values in force
        // even where they differ from those entered.
        if (refresh)
            w->CopyDataFrom(d, true, true, true);
    }
    if (refresh)
        f->Alles_Anzeigen();
}

// Creates the editor first and then registers its pointer under the name that Finalize uses to
// remove it. A refusal by StartupManager_Enter leaves both undone.
void Initialize_WaveReferenceCommandEditor_DLG() {
    if (!StartupManager_Enter(QStringLiteral("WaveReferenceCommandEditor_DLG")))
        return;
    WaveReferenceEditorInstance = std::make_unique<TWaveReferenceCommandEditor>();
    CommandEditor_Register(WaveReferenceEditorName, WaveReferenceEditorInstance.get());
}

// Runs in the reverse order of Initialize, so that the registry no longer holds the pointer when
// the editor is destroyed.
void Finalize_WaveReferenceCommandEditor_DLG() {
    CommandEditor_Unregister(WaveReferenceEditorName);
    WaveReferenceEditorInstance.reset();
    StartupManager_Leave(QStringLiteral("WaveReferenceCommandEditor_DLG"));
}

} // namespace marlith
