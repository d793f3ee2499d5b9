/*
 * Plays an audio CD or a media file through the device from CreateMediaPlayerDevice and shows its
 * position, remaining time and tracks in a tool window. SwitchMediaPlayer opens or closes the
 * device for the current page and starts or stops a one-second timer, whose running state doubles
 * as the on/off flag. Buttons, the track list and edited time fields mostly end in
 * SeekMediaPlayer, which moves the device and refreshes the display at once. MediaPlayer_TrackList
 * holds the track starts in milliseconds, counted from 0, while the device counts tracks from 1.
 * RecordingStarted and RecordingStopped let playback follow a recording when the sync button is
 * down.
 */
#include "wave/forms/Form_MediaPlayer.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_Texts.h"
#include "platform/os/CdromDrive.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlith {

namespace {

// The constructor reads its settings from this section and FormWillBeClosed writes them there;
// both must use the same section and key names, or the stored drive and file are not found again.
const QString MediaPlayerSection = QStringLiteral("MediaPlayer");
// Stands in the track list and as the combo box's placeholder, and its length sets the combo box's
// minimum width.
const QString NoCDDriveText = QStringLiteral("No CD drive found");

void LogMediaPlayerWindow(const QString& Text) {
    GlobalLog(Text, true, false, QString::fromLatin1(MediaPlayerLogSource));
}

// Adds a button at the end of the layout, so the order of the calls in the constructor is the
// order on screen. Parent owns the button.
QToolButton* NewMediaButton(QWidget* Parent, QLayout* Layout, const char* Name, const QString& Text,
                            const QString& Hint) {
    auto* b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    Layout->addWidget(b);
    return b;
}

// Adds a black time or track field, preceded by a label unless Label is empty. Parent owns both
// widgets, and the returned pointer is kept so that the timer can write to the field.
TMouseUpDownEdit* NewMediaEdit(QWidget* Parent, QLayout* Layout, const QString& Label, const char* Name,
                               const QString& Hint, const QString& Text) {
    if (!Label.isEmpty())
        Layout->addWidget(new QLabel(Label, Parent));
    auto* e = new TMouseUpDownEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setToolTip(Hint);
    e->setText(Text);
    e->DontUpdateTextIfFocused = true;
    e->setStyleSheet(QStringLiteral("background: black; color: white;"));
    Layout->addWidget(e);
    return e;
}

// True for the modes in which the device has a medium it can position. Open and NotReady fall
// outside, so seeking, track skipping and the time display are skipped in them.
bool Ready(TMediaPlayerMode M) {
    return M == TMediaPlayerMode::Stopped || M == TMediaPlayerMode::Playing || M == TMediaPlayerMode::Paused;
}

} // namespace

TFormMediaPlayer::TFormMediaPlayer(QWidget* Owner)
    : TFormKTRToolsWindow(QStringLiteral("FormMediaPlayer"), Owner) {
    LogMediaPlayerWindow(QStringLiteral("Creating Mediaplayer window"));
    setWindowTitle(QStringLiteral("Media-Player"));
    setProperty("Tag", 500);
    // Created before the widgets because the handlers connected below go straight to FMediaPlayer
    // without a null check.
    FMediaPlayer = CreateMediaPlayerDevice();

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("Panel_MediaPlayer"));
    content->setMinimumSize(279, 124);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 2);

    auto* oben = new QWidget(content);
    oben->setObjectName(QStringLiteral("Panel_Oben"));
    auto* top = new QHBoxLayout(oben);
    top->setContentsMargins(0, 0, 0, 0);
    SpeedButton_MediaPlayer_Backward = NewMediaButton(oben, top, "SpeedButton_MediaPlayer_Backward",
                                                      QStringLiteral("<<"), QStringLiteral("step backward"));
    SpeedButton_MediaPlayer_Vorward = NewMediaButton(oben, top, "SpeedButton_MediaPlayer_Vorward",
                                                     QStringLiteral(">>"), QStringLiteral("step vorward"));
    // Qt sends pressed, released and clicked again on every repeat while an auto-repeating button
    // is held, so holding one of these gives a series of steps. The direction is captured by
    // value, as the loop variable is gone when the click comes.
    for (QToolButton* b : {SpeedButton_MediaPlayer_Backward, SpeedButton_MediaPlayer_Vorward}) {
        b->setAutoRepeat(true);
        const int direction = b == SpeedButton_MediaPlayer_Backward ? -1 : 1;
        connect(b, &QToolButton::pressed, this, [this] { StepButtonPressed(); });
        connect(b, &QToolButton::clicked, this, [this, direction] { StepButtonClicked(direction); });
        // On the final release Qt emits released before clicked. The zero timer puts
        // StepButtonReleased behind that last click, so playback restarts after the final step has
        // been made. The second isDown test drops the call if the button was pressed again in the
        // meantime.
        connect(b, &QToolButton::released, this, [this, b] {
            if (!b->isDown()) // auto-repeat releases between repeats while held
                QTimer::singleShot(0, this, [this, b] {
                    if (!b->isDown())
                        StepButtonReleased();
                });
        });
    }
    SpeedButton_MediaPlayer_TrackBack =
        NewMediaButton(oben, top, "SpeedButton_MediaPlayer_TrackBack", QStringLiteral("|<"),
                       QStringLiteral("previous title"));
    SpeedButton_MediaPlayerOnOff =
        NewMediaButton(oben, top, "SpeedButton_MediaPlayerOnOff", QStringLiteral("OFF"),
                       QStringLiteral("Switch Media-player ON or OFF"));
    // Being checkable, the button has already flipped when clicked arrives, and Down is the new
    // state. SwitchMediaPlayer sets it back if the player cannot be switched on; setChecked emits
    // no clicked, so that does not call the handler again.
    SpeedButton_MediaPlayerOnOff->setCheckable(true);
    SpeedButton_MediaPlayer_TrackNext = NewMediaButton(oben, top, "SpeedButton_MediaPlayer_TrackNext",
                                                       QStringLiteral(">|"), QStringLiteral("next title"));
    SpeedButton_MediaPlayer_Eject = NewMediaButton(oben, top, "SpeedButton_MediaPlayer_Eject",
                                                   QStringLiteral("Eject"), QStringLiteral("Eject"));
    SpeedButton_MediaPlayer_Play = NewMediaButton(oben, top, "SpeedButton_MediaPlayer_Play",
                                                  QStringLiteral("Play"), QStringLiteral("start playback"));
    SpeedButton_MediaPlayer_Pause = NewMediaButton(oben, top, "SpeedButton_MediaPlayer_Pause",
                                                   QStringLiteral("Pause"), QStringLiteral("pause playback"));
    SpeedButton_MediaPlayer_Stop = NewMediaButton(oben, top, "SpeedButton_MediaPlayer_Stop",
                                                  QStringLiteral("Stop"), QStringLiteral("stop playback"));
    // Exclusive, so that one of the three stays down: pressing one lifts the others, and clicking
    // the one that is down leaves it down.
    auto* transport = new QButtonGroup(this);
    transport->setExclusive(true);
    for (QToolButton* b :
         {SpeedButton_MediaPlayer_Play, SpeedButton_MediaPlayer_Pause, SpeedButton_MediaPlayer_Stop}) {
        b->setCheckable(true);
        transport->addButton(b);
    }
    SpeedButton_MediaPlayer_Stop->setChecked(true);
    SpeedButton_SnycMediaPlayer = NewMediaButton(
        oben, top, "SpeedButton_SnycMediaPlayer", QStringLiteral("Sync."),
        QStringLiteral("Start / Stop MediaPlayer if recording in wave-editor is started / stopped."));
    SpeedButton_SnycMediaPlayer->setCheckable(true);
    top->addStretch(1);
    layout->addWidget(oben);

    connect(SpeedButton_MediaPlayerOnOff, &QToolButton::clicked, this,
            [this](bool Down) { SwitchMediaPlayer(Down); });
    connect(SpeedButton_MediaPlayer_Play, &QToolButton::clicked, this, [this] {
        DeviceReady();
        const TMediaPlayerMode m = FMediaPlayer->Mode();
        if (m == TMediaPlayerMode::Stopped || m == TMediaPlayerMode::Paused)
            FMediaPlayer->Resume();
        // Read back from the device instead of assumed: if Resume did not lead to playing, the
        // flag stays false and the step buttons will not restart playback later.
        MediaPlayerPlaying = FMediaPlayer->Mode() == TMediaPlayerMode::Playing;
        // Refreshes the buttons and times now; otherwise they could lag by up to a second, until
        // the next tick.
        Timer_MediaPlayerTimer();
    });
    connect(SpeedButton_MediaPlayer_Pause, &QToolButton::clicked, this, [this] {
        DeviceReady();
        const TMediaPlayerMode m = FMediaPlayer->Mode();
        if (m == TMediaPlayerMode::Stopped || m == TMediaPlayerMode::Playing)
            FMediaPlayer->Pause();
        // Cleared so that a step made while paused does not end in Play when the button is let go.
        MediaPlayerPlaying = false;
        Timer_MediaPlayerTimer();
    });
    connect(SpeedButton_MediaPlayer_Stop, &QToolButton::clicked, this, [this] {
        const TMediaPlayerMode m = FMediaPlayer->Mode();
        if (m == TMediaPlayerMode::Playing || m == TMediaPlayerMode::Paused)
            FMediaPlayer->Stop();
        MediaPlayerPlaying = false;
        Timer_MediaPlayerTimer();
    });
    connect(SpeedButton_MediaPlayer_TrackBack, &QToolButton::clicked, this, [this] { SkipTrack(false); });
    connect(SpeedButton_MediaPlayer_TrackNext, &QToolButton::clicked, this, [this] { SkipTrack(true); });
    // Works as a toggle: with the door open it closes it, otherwise it ejects. Playback or pause
    // is ended first, and the mode is read again after that Stop. Nothing happens while the player
    // is off or the device is not ready.
    connect(SpeedButton_MediaPlayer_Eject, &QToolButton::clicked, this, [this] {
        if (!Timer_MediaPlayer->isActive())
            return;
        TMediaPlayerMode m = FMediaPlayer->Mode();
        if (m == TMediaPlayerMode::NotReady)
            return;
        if (Ready(m))
            FMediaPlayer->Stop();
        if (FMediaPlayer->Mode() == TMediaPlayerMode::Open)
            FMediaPlayer->CloseDoor();
        else
            FMediaPlayer->Eject();
    });

    PageControl_MediaPlayer = new QTabWidget(content);
    PageControl_MediaPlayer->setObjectName(QStringLiteral("PageControl_MediaPlayer"));
    TabSheet_AudioCD = new QWidget(PageControl_MediaPlayer);
    TabSheet_AudioCD->setObjectName(QStringLiteral("TabSheet_AudioCD"));
    auto* cd = new QVBoxLayout(TabSheet_AudioCD);
    auto* cdRow = new QHBoxLayout;
    MouseUpDownEdit_TrackNr =
        NewMediaEdit(TabSheet_AudioCD, cdRow, QStringLiteral("Track:"), "MouseUpDownEdit_TrackNr",
                     QStringLiteral("Number of actual track / title"), QStringLiteral("00"));
    MouseUpDownEdit_TitlePosition =
        NewMediaEdit(TabSheet_AudioCD, cdRow, QStringLiteral("Time:"), "MouseUpDownEdit_TitlePosition",
                     QStringLiteral("Position in actual title"), QStringLiteral("00:00:0"));
    MouseUpDownEdit_TitleRest =
        NewMediaEdit(TabSheet_AudioCD, cdRow, QStringLiteral("Rem.:"), "MouseUpDownEdit_TitleRest",
                     QStringLiteral("Remaining time of actual title"), QStringLiteral("00:00:0"));
    ComboBox_CDROMDrive = new QComboBox(TabSheet_AudioCD);
    ComboBox_CDROMDrive->setObjectName(QStringLiteral("ComboBox_CDROMDrive"));
    ComboBox_CDROMDrive->setToolTip(QStringLiteral("Available CD-ROM drives"));
    // As wide as its longest entry, and never narrower than the text shown
    // when there is none.
    ComboBox_CDROMDrive->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboBox_CDROMDrive->setMinimumContentsLength(int(NoCDDriveText.size()));
    cdRow->addWidget(ComboBox_CDROMDrive);
    cd->addLayout(cdRow);
    ListBox_AudioTracks = new QListWidget(TabSheet_AudioCD);
    ListBox_AudioTracks->setObjectName(QStringLiteral("ListBox_AudioTracks"));
    ListBox_AudioTracks->setToolTip(QStringLiteral("list of tracks (Number, start-position, duration)"));
    ListBox_AudioTracks->setStyleSheet(QStringLiteral("background: black; color: white;"));
    cd->addWidget(ListBox_AudioTracks);
    PageControl_MediaPlayer->addTab(TabSheet_AudioCD, QStringLiteral("Audio-CD"));
    TabSheet_MediaFile = new QWidget(PageControl_MediaPlayer);
    TabSheet_MediaFile->setObjectName(QStringLiteral("TabSheet_MediaFile"));
    auto* file = new QHBoxLayout(TabSheet_MediaFile);
    Edit_MediaFile = new QLineEdit(TabSheet_MediaFile);
    Edit_MediaFile->setObjectName(QStringLiteral("Edit_MediaFile"));
    // The name comes from the stored setting or the Browse button, not from typing.
    Edit_MediaFile->setReadOnly(true);
    file->addWidget(Edit_MediaFile, 1);
    Button_BrowseMediaFile = new QPushButton(QStringLiteral("Browse..."), TabSheet_MediaFile);
    Button_BrowseMediaFile->setObjectName(QStringLiteral("Button_BrowseMediaFile"));
    file->addWidget(Button_BrowseMediaFile);
    PageControl_MediaPlayer->addTab(TabSheet_MediaFile, QStringLiteral("Media-file"));
    layout->addWidget(PageControl_MediaPlayer, 1);
    // Connected after both pages were added, because the first addTab already emits
    // currentChanged, and the handler asks MediaPlayerOn, whose timer is created further down.
    connect(PageControl_MediaPlayer, &QTabWidget::currentChanged, this, [this](int Index) {
        // The page cannot change while the device plays.
        if (FMediaPlayer->Mode() == TMediaPlayerMode::Playing) {
            // Without the blocker, setting the page back would emit currentChanged and enter this
            // handler again.
            const QSignalBlocker block(PageControl_MediaPlayer);
            PageControl_MediaPlayer->setCurrentIndex(FLastPage);
            return;
        }
        // Remembered only for accepted changes, so a refused one has a page to return to.
        FLastPage = Index;
        if (MediaPlayerOn()) {
            // Off and on again reopens the device for the page now shown, a drive or a file. If
            // that page has neither, the second call leaves the player off.
            SwitchMediaPlayer(false);
            SwitchMediaPlayer(true);
        }
    });
    connect(Button_BrowseMediaFile, &QPushButton::clicked, this, [this] {
        // An empty name means the dialog was cancelled or no AskMediaFileName is set; the current
        // file and the player state then stay as they are.
        const QString name = AskMediaFileName ? AskMediaFileName(Edit_MediaFile->text()) : QString();
        if (name.isEmpty())
            return;
        // Must come before the switch, since SwitchMediaPlayer takes the name from this field.
        Edit_MediaFile->setText(name);
        SwitchMediaPlayer(true);
    });
    connect(ListBox_AudioTracks, &QListWidget::itemClicked, this, [this] {
        // Rows count from 0 and device tracks from 1, so row 2 seeks to track 3. The size test
        // also covers the row that says no drive was found: the track list is empty then, and a
        // click on it does nothing.
        const int i = ListBox_AudioTracks->currentRow();
        if (i >= 0 && i < MediaPlayer_TrackList.size())
            SeekMediaPlayer(FMediaPlayer->TrackPosition(i + 1));
    });

    auto* mitte = new QWidget(content);
    mitte->setObjectName(QStringLiteral("Panel_Mitte"));
    auto* mid = new QHBoxLayout(mitte);
    mid->setContentsMargins(0, 0, 0, 0);
    MouseUpDownEdit_Position =
        NewMediaEdit(mitte, mid, QStringLiteral("Time:"), "MouseUpDownEdit_Position",
                     QStringLiteral("absolute playback position"), QStringLiteral("OFF"));
    MouseUpDownEdit_Rest =
        NewMediaEdit(mitte, mid, QStringLiteral("Remaining:"), "MouseUpDownEdit_Rest",
                     QStringLiteral("Remaining total playback-time"), QStringLiteral("OFF"));
    mid->addWidget(new QLabel(QStringLiteral(" Total: "), mitte));
    Panel_TotalTracks = new QLabel(QStringLiteral("00"), mitte);
    Panel_TotalTracks->setObjectName(QStringLiteral("Panel_TotalTracks"));
    Panel_TotalTracks->setToolTip(QStringLiteral("Total number of tracks"));
    Panel_TotalTracks->setStyleSheet(QStringLiteral("background: black; color: white;"));
    mid->addWidget(Panel_TotalTracks);
    layout->addWidget(mitte);
    for (TMouseUpDownEdit* e : {MouseUpDownEdit_TrackNr, MouseUpDownEdit_TitlePosition,
                                MouseUpDownEdit_TitleRest, MouseUpDownEdit_Position, MouseUpDownEdit_Rest})
        e->OnExit = [this, e](QObject*) { PositionEditExit(e); };
    setCentralWidget(content);

    // Not started here: SwitchMediaPlayer does that, and MediaPlayerOn reports the player as on
    // while it runs.
    Timer_MediaPlayer = new QTimer(this);
    Timer_MediaPlayer->setObjectName(QStringLiteral("Timer_MediaPlayer"));
    Timer_MediaPlayer->setInterval(1000);
    connect(Timer_MediaPlayer, &QTimer::timeout, this, [this] { Timer_MediaPlayerTimer(); });

    // Kept in a std::function, so the file dialog can be replaced without touching the Browse
    // handler.
    AskMediaFileName = [this](const QString& Current) {
        return QFileDialog::getOpenFileName(this, QString(), Current);
    };

    // The CD drives of the system, and the stored choices.
    ComboBox_CDROMDrive->addItems(os::CdromDrives());
    ComboBox_CDROMDrive->setPlaceholderText(NoCDDriveText);
    if (ComboBox_CDROMDrive->count() == 0)
        ListBox_AudioTracks->addItem(NoCDDriveText);
    // The stored value is an index, not a drive name. It is -1 if the window was closed with no
    // drive, and may be too large if drives have gone since; in both cases the selection is left
    // alone.
    const int driveNr = GlobalSettings_ReadInteger(MediaPlayerSection, QStringLiteral("CD-ROM_DriveNr"), 0);
    if (driveNr >= 0 && driveNr < ComboBox_CDROMDrive->count())
        ComboBox_CDROMDrive->setCurrentIndex(driveNr);
    Edit_MediaFile->setText(
        GlobalSettings_ReadString(MediaPlayerSection, QStringLiteral("MediaFile"), QString()));
    LogMediaPlayerWindow(QStringLiteral("Creating Mediaplayer window OK"));
}

// The timer stops first, so that no tick can query a device that is already closed.
TFormMediaPlayer::~TFormMediaPlayer() {
    Timer_MediaPlayer->stop();
    FMediaPlayer->Close();
}

// The early return keeps a repeated call from writing the settings again. They are written before
// the base class does its own closing work.
void TFormMediaPlayer::FormWillBeClosed() {
    if (FormWillBeClosedCalled())
        return;
    GlobalSettings_WriteInteger(MediaPlayerSection, QStringLiteral("CD-ROM_DriveNr"),
                                ComboBox_CDROMDrive->currentIndex());
    GlobalSettings_WriteString(MediaPlayerSection, QStringLiteral("MediaFile"), Edit_MediaFile->text());
    TFormKTRToolsWindow::FormWillBeClosed();
}

// Tells that the player was switched on, not that it can play: with an empty or open drive the
// timer runs on and waits for a disc.
bool TFormMediaPlayer::MediaPlayerOn() const {
    return Timer_MediaPlayer->isActive();
}

bool TFormMediaPlayer::DeviceReady() {
    return Ready(FMediaPlayer->Mode());
}

// Switches the player on for the current page, or off. On is the wish and the local on the
// outcome: no drive or no file name turns a wish for on into off. A failed OpenCD or OpenFile does
// not; the timer then runs and shows the device's state. Rekursion makes a nested call return at
// once, and must be reset on the way out.
void TFormMediaPlayer::SwitchMediaPlayer(bool On) {
    if (Rekursion)
        return;
    Rekursion = true;
    // Closing first means that switching on while already on reopens the device. The Browse button
    // and the handling of an inserted disc rely on this.
    FMediaPlayer->Close();
    bool on = On;
    if (On) {
        MediaPlayer_TrackList.clear();
        ListBox_AudioTracks->clear();
        if (PageControl_MediaPlayer->currentWidget() == TabSheet_AudioCD) {
            // Without a drive the player stays off and says why.
            if (ComboBox_CDROMDrive->currentIndex() < 0)
                on = false;
            else if (FMediaPlayer->OpenCD(ComboBox_CDROMDrive->currentText())) {
                const TMediaPlayerMode m = FMediaPlayer->Mode();
                // Without a readable disc the list stays empty. Timer_MediaPlayerTimer calls this
                // method again once an opened drive is ready.
                if (m != TMediaPlayerMode::NotReady && m != TMediaPlayerMode::Open) {
                    const int tracks = FMediaPlayer->Tracks();
                    for (int i = 1; i <= tracks; ++i) {
                        const int64_t start = FMediaPlayer->TrackPosition(i);
                        // A track ends where the next begins, the last one at the end of the
                        // medium. With starts 0 and 180000 and a length of 400000, track 1 lasts
                        // 180000 ms and track 2 lasts 220000 ms.
                        const int64_t next =
                            i < tracks ? FMediaPlayer->TrackPosition(i + 1) : FMediaPlayer->Length();
                        ListBox_AudioTracks->addItem(
                            QStringLiteral("%1 - [ %2  -  %3 ]")
                                .arg(i)
                                .arg(MSToTimeStr_HMS(start), MSToTimeStr_MS(next - start)));
                        MediaPlayer_TrackList.append(start);
                    }
                }
            }
        } else {
            const QString name = Edit_MediaFile->text();
            if (name.isEmpty())
                on = false;
            else if (FMediaPlayer->OpenFile(name))
                MediaPlayer_TrackList.append(0);
        }
    }
    if (on) {
        Timer_MediaPlayer->start();
        SpeedButton_MediaPlayerOnOff->setText(QStringLiteral("ON"));
        SpeedButton_MediaPlayerOnOff->setChecked(true);
        Panel_TotalTracks->setText(QString::number(FMediaPlayer->Tracks()));
    } else {
        Timer_MediaPlayer->stop();
        ListBox_AudioTracks->clear();
        MediaPlayer_TrackList.clear();
        if (FMediaPlayer->Mode() == TMediaPlayerMode::Playing)
            FMediaPlayer->Stop();
        FMediaPlayer->Close();
        // Needed even if the user did not switch off: a click that asked for on has already pushed
        // the button down.
        SpeedButton_MediaPlayerOnOff->setChecked(false);
        SpeedButton_MediaPlayerOnOff->setText(QStringLiteral("OFF"));
        MouseUpDownEdit_Position->SetText(QStringLiteral("OFF"));
        MouseUpDownEdit_Rest->SetText(QStringLiteral("OFF"));
        Panel_TotalTracks->setText(QStringLiteral("--"));
        MediaPlayerPlaying = false;
        // The list was cleared above, so the notice has to be put back.
        if (PageControl_MediaPlayer->currentWidget() == TabSheet_AudioCD && ComboBox_CDROMDrive->count() == 0)
            ListBox_AudioTracks->addItem(NoCDDriveText);
    }
    Rekursion = false;
}

// Moves playback to MS, counted from the start of the medium. The device is stopped for the move
// and resumed only if it was playing, so a seek from pause ends in stop. Ignored unless the device
// is ready.
void TFormMediaPlayer::SeekMediaPlayer(int64_t MS) {
    if (!DeviceReady())
        return;
    const bool playing = FMediaPlayer->Mode() == TMediaPlayerMode::Playing;
    FMediaPlayer->Stop();
    FMediaPlayer->SetPosition(MS);
    if (playing)
        FMediaPlayer->Resume();
    Timer_MediaPlayerTimer();
}

// Finds the current track as the last one starting at or before the position, which needs starts
// in ascending order. Forwards does nothing on the last track.
void TFormMediaPlayer::SkipTrack(bool Forwards) {
    if (!DeviceReady() || FMediaPlayer->Tracks() <= 0)
        return;
    const int64_t p = FMediaPlayer->Position();
    const int tracks = FMediaPlayer->Tracks();
    int t = 1;
    for (int i = 1; i <= tracks; ++i)
        if (FMediaPlayer->TrackPosition(i) <= p)
            t = i;
    // Backwards goes to the previous track only within the first 500 ms of the current one, and
    // otherwise to its beginning. With track 2 starting at 180000, position 180300 leads to track
    // 1, while 181000 leads back to 180000. Track 1 has no predecessor and is restarted.
    if (Forwards) {
        if (t < tracks)
            SeekMediaPlayer(FMediaPlayer->TrackPosition(t + 1));
    } else if (p < FMediaPlayer->TrackPosition(t) + 500 && t > 1) {
        SeekMediaPlayer(FMediaPlayer->TrackPosition(t - 1));
    } else {
        SeekMediaPlayer(FMediaPlayer->TrackPosition(t));
    }
}

// Turns the track field into an index into MediaPlayer_TrackList. "07" gives 6; "00" or text that
// is no number gives 0; "99" with 12 tracks gives 11. An empty list also gives 0, so callers must
// still check the index against the size.
int TFormMediaPlayer::GetTrackIndex() const {
    const int count = int(MediaPlayer_TrackList.size());
    return std::clamp(MouseUpDownEdit_TrackNr->text().trimmed().toInt() - 1, 0, std::max(0, count - 1));
}

// Halts playback for the time the button is held. SeekMediaPlayer then finds the device not
// playing and does not resume after each step; MediaPlayerPlaying stays true so that
// StepButtonReleased knows to start again.
void TFormMediaPlayer::StepButtonPressed() {
    if (MediaPlayerPlaying)
        FMediaPlayer->Stop();
    BackwardVorwardButtonDownCount = 0;
}

void TFormMediaPlayer::StepButtonClicked(int Direction) {
    const int64_t step = BackwardVorwardButtonDownCount >= 20 ? 2000 : 1000;
    // Relative to the position the device reports now, so repeated clicks add up.
    SeekMediaPlayer(FMediaPlayer->Position() + Direction * step);
    ++BackwardVorwardButtonDownCount;
}

// Counterpart of StepButtonPressed: restarts playback only if the flag says it was running before
// the button went down.
void TFormMediaPlayer::StepButtonReleased() {
    if (MediaPlayerPlaying)
        FMediaPlayer->Play();
}

// Seeks to what was entered when a field is left. The title fields count from the start or end of
// the track named in the track field, the other two from the start or end of the whole medium. For
// a track from 180000 to 400000, 10000 ms as title position seeks to 190000, as title remainder to
// 390000.
void TFormMediaPlayer::PositionEditExit(TMouseUpDownEdit* Edit) {
    if (!Edit->isModified())
        return;
    // Cleared before the seek, so leaving the field again without a new change does not repeat it.
    Edit->setModified(false);
    int64_t ms = 0;
    const int k = GetTrackIndex();
    // With an empty list the whole medium serves as the track, from 0 to its length.
    const int64_t trackStart = k < MediaPlayer_TrackList.size() ? MediaPlayer_TrackList[k] : 0;
    const int64_t trackEnd =
        k + 1 < MediaPlayer_TrackList.size() ? MediaPlayer_TrackList[k + 1] : FMediaPlayer->Length();
    if (Edit == MouseUpDownEdit_TrackNr) {
        SeekMediaPlayer(trackStart);
        return;
    }
    if (!TimeTextToMS(ms, Edit->text(), false))
        return; // ignored; the next refresh writes the position again
    if (Edit == MouseUpDownEdit_TitlePosition)
        SeekMediaPlayer(trackStart + ms);
    else if (Edit == MouseUpDownEdit_TitleRest)
        SeekMediaPlayer(trackEnd - ms);
    else if (Edit == MouseUpDownEdit_Position)
        SeekMediaPlayer(ms);
    else if (Edit == MouseUpDownEdit_Rest)
        SeekMediaPlayer(FMediaPlayer->Length() - ms);
}

// Brings the display in line with the device. It runs every second while the player is on, and is
// also called directly after a button action or a seek.
void TFormMediaPlayer::Timer_MediaPlayerTimer() {
    const TMediaPlayerMode m = FMediaPlayer->Mode();
    if (Ready(m)) {
        // Exactly one of the three conditions holds here. In the exclusive group, unchecking the
        // button that is down has no effect; it comes up when another one is checked.
        SpeedButton_MediaPlayer_Play->setChecked(m == TMediaPlayerMode::Playing);
        SpeedButton_MediaPlayer_Pause->setChecked(m == TMediaPlayerMode::Paused);
        SpeedButton_MediaPlayer_Stop->setChecked(m == TMediaPlayerMode::Stopped);
        const int64_t p = FMediaPlayer->Position();
        const int64_t length = FMediaPlayer->Length();
        // While the field has the focus it is left alone, so a tick does not overwrite what is
        // being typed.
        if (!MouseUpDownEdit_Rest->hasFocus())
            MouseUpDownEdit_Rest->SetText(MSToTimeStr_HMS(length - p));
        MouseUpDownEdit_Position->SetText(MSToTimeStr_HMS(p));
        if (PageControl_MediaPlayer->currentWidget() == TabSheet_AudioCD) {
            if (MediaPlayerOpen) {
                // Cleared before the reopening, so one open door leads to one reload of the track
                // list, not to a reload on each tick.
                MediaPlayerOpen = false;
                SwitchMediaPlayer(true); // a disc was inserted
            }
            if (!MediaPlayer_TrackList.isEmpty()) {
                // The last start at or before the position is the current track; a position before
                // the first start counts as track 1. At 200000 with starts 0 and 180000, k is 1
                // and the title position is 20000.
                int k = 0;
                for (int i = 0; i < MediaPlayer_TrackList.size(); ++i)
                    if (MediaPlayer_TrackList[i] <= p)
                        k = i;
                const int64_t s = MediaPlayer_TrackList[k];
                const int64_t rest =
                    k + 1 < MediaPlayer_TrackList.size() ? MediaPlayer_TrackList[k + 1] - p : length - p;
                if (!MouseUpDownEdit_TrackNr->hasFocus()) {
                    MouseUpDownEdit_TrackNr->SetText(
                        QStringLiteral("%1").arg(k + 1, 2, 10, QLatin1Char('0')));
                    // Selecting a row from code does not emit itemClicked, so following the
                    // playback causes no seek.
                    ListBox_AudioTracks->setCurrentRow(k);
                }
                MouseUpDownEdit_TitlePosition->SetText(MSToTimeStr_HMS(p - s));
                MouseUpDownEdit_TitleRest->SetText(MSToTimeStr_HMS(rest));
            }
        }
    } else if (m == TMediaPlayerMode::Open) {
        MouseUpDownEdit_Position->SetText(QStringLiteral("MEDIA"));
        MouseUpDownEdit_Rest->SetText(QStringLiteral("OPEN"));
        // Remembers that the door was open. The next tick that finds the device ready on the CD
        // page takes this as a new disc.
        MediaPlayerOpen = true;
    } else {
        MouseUpDownEdit_Position->SetText(QStringLiteral("NOT"));
        MouseUpDownEdit_Rest->SetText(QStringLiteral("READY"));
    }
}

// Starts playback along with a recording if the sync button is down and the device is stopped or
// paused. MediaPlayerPlaying is not set here, so the step buttons leave stopping and resuming to
// SeekMediaPlayer in that case.
void TFormMediaPlayer::RecordingStarted() {
    if (!SpeedButton_SnycMediaPlayer->isChecked())
        return;
    const TMediaPlayerMode m = FMediaPlayer->Mode();
    if (m == TMediaPlayerMode::Stopped || m == TMediaPlayerMode::Paused)
        FMediaPlayer->Play();
}

// Stops only a device that is playing; a paused one keeps its pause.
void TFormMediaPlayer::RecordingStopped() {
    if (SpeedButton_SnycMediaPlayer->isChecked() && FMediaPlayer->Mode() == TMediaPlayerMode::Playing)
        FMediaPlayer->Stop();
}

} // namespace marlith
