/*
 * Lets the user set up a wave export and runs it while the dialog is still open. Execute loads the
 * form with the stored choices, and the form's OK handler does the export itself, so mrOk means a
 * finished run and not just a confirmed choice. During the run events are still pumped, and
 * CANCEL, ESC and close requests reach it only as flags that it polls. The file dialog's FileName
 * is the name that counts, and the edit follows it. Hooks supply project, mixer and files; where
 * the mixer or files hook is empty, the global object is used.
 */
#include "export/forms/TrackbounceToWave_DLG.h"

#include "audio/WaveMixer.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ui/DialogTransparency.h"
#include "ui/forms/Progress_Dlg.h"
#include "ui/forms/RefreshWindows.h"
#include "ui/forms/controls/ZRL_Components_Dialogs.h"
#include "wave/WaveDatei_Manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <array>

namespace marlith {

namespace {

// Asks the hook again on each call and keeps nothing, so the result can differ between calls and
// may be null. That is why the callers test it each time instead of relying on an earlier check.
TWaveMixer* DialogMixer(const TTrackbounceDialogHooks& H) {
    return H.Mixer ? H.Mixer() : GlobalWaveMixer.load();
}

TGlobalWaveDateiManager* DialogFiles(const TTrackbounceDialogHooks& H) {
    return H.Files ? H.Files() : GlobalWaveDateiManager.load();
}

QString DialogTimeStr(const TTrackbounceDialogHooks& H, int64_t Position) {
    if (H.PositionToTimeStr)
        return H.PositionToTimeStr(Position);
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        return gmm->PositionToTimeStr(Position, false);
    // Last resort without hook and media manager. The integer division drops the remainder:
    // position 25009999 becomes 2500.
    return MSToTimeStr_HMS(Position / 10000);
}

QGroupBox* NewGroup(QWidget* Parent, const char* Name, const QString& Caption,
                    const QString& Hint = QString()) {
    // The parent owns the box, so the returned pointer is never deleted by hand and stays valid as
    // long as the parent lives.
    auto* g = new QGroupBox(Caption, Parent);
    g->setObjectName(QLatin1String(Name));
    if (!Hint.isEmpty())
        g->setToolTip(Hint);
    return g;
}

} // namespace

// ------------------------------------------------------------ the settings

TTrackbounceToWaveDialog::TTrackbounceToWaveDialog(TTrackbounceDialogHooks AHooks)
    : Hooks(std::move(AHooks)) {
    const TTrackbounceSettings s = ReadTrackbounceSettings();
    TrackbounceFile = s.TrackbounceFile;
    MergeDataMethod = s.MergeDataMethod;
    EnableLastBitEncoding = s.EnableLastBitEncoding;
    CloseWaveFileAfterwards = s.CloseWaveFileAfterwards;
}

TTrackbounceToWaveDialog::~TTrackbounceToWaveDialog() {
    // The values are matched by position. The last two are both bool, so swapping them would still
    // compile and exchange the two settings. This also runs after a cancelled dialog; Execute
    // changes the fields only after mrOk, so a cancel writes back the values from before.
    WriteTrackbounceSettings(
        {TrackbounceFile, MergeDataMethod, EnableLastBitEncoding, CloseWaveFileAfterwards});
}

bool TTrackbounceToWaveDialog::Execute() {
    // An empty Ready hook counts as not ready, unlike an empty ProjectOpen, which lets the export
    // go on.
    if (!Hooks.Ready || !Hooks.Ready())
        return false;
    if (!DialogMixer(Hooks) || !DialogFiles(Hooks)) {
        LogMessage(QStringLiteral("WAVE export: no wave mixer or wave file manager"), true,
                   QStringLiteral("Trackbouncing"), false);
        return false;
    }
    int64_t start = Hooks.AreaStart ? Hooks.AreaStart() : 0;
    int64_t stop = Hooks.AreaStop ? Hooks.AreaStop() : 0;
    // No area: the whole project.
    if (start == stop) {
        // Equal ends such as 5000 and 5000 become 0 and the project's length. SetArea passes the
        // new range on, so the timeline's area agrees with the range the form shows. It stays set
        // even when the dialog is cancelled afterwards.
        start = 0;
        stop = Hooks.ProjectLength ? Hooks.ProjectLength() : 0;
        if (Hooks.SetArea)
            Hooks.SetArea(start, stop);
    }
    // Created for this use and released afterwards in every case.
    auto form = std::make_unique<TForm_TrackbounceToWave_Dialog>(Hooks, start, stop);
    // Must come before SetMethod: the name check decides which method buttons are enabled, and
    // SetMethod falls back to "Create new file" for a disabled one. A stored append method is
    // therefore kept only if this file can be appended to.
    form->SetWaveFileName(TrackbounceFile);
    switch (MergeDataMethod) {
    case tbmCreateNewFile:
        form->SetMethod(form->RadioButton_CreateNewFile);
        break;
    case tbmAppendToWaveFile:
        form->SetMethod(form->RadioButton_AppendToWaveFile);
        break;
    case tbmOverwriteWaveData:
        form->SetMethod(form->RadioButton_OverwriteWaveData);
        break;
    default:
        // A stored value that is none of the three methods leaves all buttons unchecked.
        form->SetMethod(nullptr);
        break;
    }
    form->CheckBox_CloseFileAfterwards->setChecked(CloseWaveFileAfterwards);
    form->CheckBox_EnableLastBitEncoding->setChecked(EnableLastBitEncoding);
    if (form->ShowModal() != mrOk)
        return false;
    // Reached only after a finished export. If no button is checked, MergeDataMethod keeps its
    // former value.
    if (form->RadioButton_CreateNewFile->isChecked())
        MergeDataMethod = tbmCreateNewFile;
    else if (form->RadioButton_AppendToWaveFile->isChecked())
        MergeDataMethod = tbmAppendToWaveFile;
    else if (form->RadioButton_OverwriteWaveData->isChecked())
        MergeDataMethod = tbmOverwriteWaveData;
    // Read back from the form because the run itself may have replaced the name through
    // FileNameTaken.
    TrackbounceFile = form->WaveFileName();
    CloseWaveFileAfterwards = form->CheckBox_CloseFileAfterwards->isChecked();
    EnableLastBitEncoding = form->CheckBox_EnableLastBitEncoding->isChecked();
    return true;
}

// ----------------------------------------------------------------- the form

TForm_TrackbounceToWave_Dialog::TForm_TrackbounceToWave_Dialog(const TTrackbounceDialogHooks& AHooks,
                                                               int64_t AreaStart, int64_t AreaStop,
                                                               QWidget* Parent)
    : TFormKTRDialog(QStringLiteral("Form_TrackbounceToWave_Dialog"), Parent,
                     Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      Hooks(AHooks), FAreaStart(AreaStart), FAreaStop(AreaStop) {
    setWindowTitle(QStringLiteral("WAVE-export..."));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    GroupBox1 = NewGroup(central, "GroupBox1", QStringLiteral("Destination wave-file"),
                         QStringLiteral("Enter the name of the wave-file you want to trackbounce to..."));
    Edit_WaveFile = new QLineEdit(GroupBox1);
    Edit_WaveFile->setObjectName(QStringLiteral("Edit_WaveFile"));
    Edit_WaveFile->setMinimumWidth(360);
    Edit_WaveFile->installEventFilter(this);
    Button_BrowseWaveFile = new QPushButton(QStringLiteral("Browse..."), GroupBox1);
    Button_BrowseWaveFile->setObjectName(QStringLiteral("Button_BrowseWaveFile"));
    auto* fileRow = new QHBoxLayout(GroupBox1);
    fileRow->addWidget(Edit_WaveFile, 1);
    fileRow->addWidget(Button_BrowseWaveFile);
    layout->addWidget(GroupBox1);

    GroupBox2 = NewGroup(central, "GroupBox2", QStringLiteral("Method"));
    auto radio = [this](const char* Name, const QString& Caption, const QString& Hint) {
        auto* r = new QRadioButton(Caption, GroupBox2);
        r->setObjectName(QLatin1String(Name));
        r->setToolTip(Hint);
        // SetMethod decides what is checked (it may leave all three unchecked).
        r->setAutoExclusive(false);
        // Without auto-exclusion a click toggles the button, so clicking the checked one would
        // uncheck it. The handler calls SetMethod, which checks it again and clears the others.
        // clicked is not emitted by setChecked, so this does not call itself.
        connect(r, &QRadioButton::clicked, this, [this, r] { RadioButton_ChangeMethodClick(r); });
        return r;
    };
    RadioButton_CreateNewFile =
        radio("RadioButton_CreateNewFile", QStringLiteral("Create new file / Rewrite file"),
              QStringLiteral("Create a new file / delete existing file befor starting!"));
    RadioButton_OverwriteWaveData =
        radio("RadioButton_OverwriteWaveData",
              QStringLiteral("Overwrite wave data of existing file from area-start position"),
              QStringLiteral("Wave-data of the selected file will be overwritten, beginning at the "
                             "area-start (From) position"));
    RadioButton_AppendToWaveFile =
        radio("RadioButton_AppendToWaveFile", QStringLiteral("Append to existing file"),
              QStringLiteral("Append data to the wave-file, old data is not overwritten"));
    auto* methods = new QVBoxLayout(GroupBox2);
    methods->addWidget(RadioButton_CreateNewFile);
    methods->addWidget(RadioButton_OverwriteWaveData);
    methods->addWidget(RadioButton_AppendToWaveFile);
    layout->addWidget(GroupBox2);

    Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* areaRow = new QHBoxLayout(Panel1);
    areaRow->setContentsMargins(0, 0, 0, 0);
    auto areaGroup = [&](const char* Name, const QString& Caption, const QString& Hint,
                         const char* LabelName) {
        QGroupBox* g = NewGroup(Panel1, Name, Caption, Hint);
        // The text is only a placeholder; FormCreate replaces it with the real position.
        auto* l = new QLabel(QStringLiteral("00:00:00.000"), g);
        l->setObjectName(QLatin1String(LabelName));
        (new QVBoxLayout(g))->addWidget(l);
        areaRow->addWidget(g);
        // Returns box and label together, so that one std::tie fills both members.
        return std::pair{g, l};
    };
    std::tie(GroupBox3, Label_FromPos) =
        areaGroup("GroupBox3", QStringLiteral("From"), QStringLiteral("Startposition for trackbouncing"),
                  "Label_FromPos");
    std::tie(GroupBox4, Label_ToPos) = areaGroup(
        "GroupBox4", QStringLiteral("To"), QStringLiteral("Endposition of trackbouncing"), "Label_ToPos");
    std::tie(GroupBox5, Label_Length) =
        areaGroup("GroupBox5", QStringLiteral("= Length"), QStringLiteral("Resulting length of the area"),
                  "Label_Length");
    layout->addWidget(Panel1);

    GroupBox6 = NewGroup(central, "GroupBox6", QStringLiteral("LBE (D-VEX Last Bit Encoding)"));
    CheckBox_EnableLastBitEncoding =
        new QCheckBox(QStringLiteral("Encode D-VEX-data to the last bit of the wave-file"), GroupBox6);
    CheckBox_EnableLastBitEncoding->setObjectName(QStringLiteral("CheckBox_EnableLastBitEncoding"));
    (new QVBoxLayout(GroupBox6))->addWidget(CheckBox_EnableLastBitEncoding);
    layout->addWidget(GroupBox6);

    Panel2 = new QWidget(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Button_CANCEL = new QPushButton(QStringLiteral("CANCEL"), Panel2);
    Button_CANCEL->setObjectName(QStringLiteral("Button_CANCEL"));
    Button_OK = new QPushButton(QStringLiteral("OK"), Panel2);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    CheckBox_CloseFileAfterwards =
        new QCheckBox(QStringLiteral("Close wave-file after trackbouncing"), Panel2);
    CheckBox_CloseFileAfterwards->setObjectName(QStringLiteral("CheckBox_CloseFileAfterwards"));
    auto* buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(CheckBox_CloseFileAfterwards);
    buttons->addStretch(1);
    buttons->addWidget(Button_CANCEL);
    buttons->addWidget(Button_OK);
    layout->addWidget(Panel2);
    setCentralWidget(central);

    connect(Button_BrowseWaveFile, &QPushButton::clicked, this, [this] { Button_BrowseWaveFileClick(); });
    connect(Edit_WaveFile, &QLineEdit::editingFinished, this, [this] { Edit_WaveFileExit(); });
    connect(Button_CANCEL, &QPushButton::clicked, this, [this] { Button_CANCELClick(); });
    connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });

    // Has to run after the labels exist, since it fills them, and before the size is fixed, so
    // that sizeHint counts the final texts. It also creates the file dialog that SetWaveFileName
    // and WaveFileName use without a null test.
    FormCreate();
    adjustSize();
    setFixedSize(sizeHint());
    CenterOnScreen();
}

TForm_TrackbounceToWave_Dialog::~TForm_TrackbounceToWave_Dialog() = default;

void TForm_TrackbounceToWave_Dialog::FormCreate() {
    const int alpha = int(Transparency_Dialogs());
    // 255 and above leave the window opaque. Below that the floating-point divisor matters: 204
    // gives 0.8, while an integer division would give 0.
    if (alpha < 255)
        setWindowOpacity(alpha / 255.0);
    WaveFileDialog = std::make_unique<TZRLOpenDialog>(this);
    WaveFileDialog->DefaultExt = QStringLiteral("WAV");
    WaveFileDialog->Filter = QStringLiteral("Wave files (*.WAV)|*.WAV");
    Label_FromPos->setText(DialogTimeStr(Hooks, FAreaStart));
    Label_ToPos->setText(DialogTimeStr(Hooks, FAreaStop));
    Label_Length->setText(DialogTimeStr(Hooks, FAreaStop - FAreaStart));
}

void TForm_TrackbounceToWave_Dialog::CenterOnScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centers within the available area, which leaves out task bars. With an area of 1920 x
        // 1040 at the origin the center is (959, 519), so a 500 x 400 window goes to (709, 319).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

int TForm_TrackbounceToWave_Dialog::ShowModal() {
    // Centers again on each showing, because the window may have been moved since it was built.
    CenterOnScreen();
    return TFormKTRDialog::ShowModal();
}

bool TForm_TrackbounceToWave_Dialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Edit_WaveFile && Event->type() == QEvent::MouseButtonDblClick) {
        Button_BrowseWaveFileClick();
        // Consumes the double-click, so the edit does not select a word as well.
        return true;
    }
    return TFormKTRDialog::eventFilter(Watched, Event);
}

QString TForm_TrackbounceToWave_Dialog::WaveFileName() const {
    return WaveFileDialog->FileName;
}

void TForm_TrackbounceToWave_Dialog::SetWaveFileName(const QString& FileName) {
    const TWaveMixer* mixer = DialogMixer(Hooks);
    // Without a mixer the check still runs, with rate 0 and start sample 0.
    const int32_t rate = mixer ? mixer->SampleRate() : 0;
    const int64_t startSample = mixer ? mixer->PositionToSample(FAreaStart, 0) : 0;
    const TTrackbounceAvailability a = CheckTrackbounceFile(FileName, rate, startSample);
    RadioButton_AppendToWaveFile->setEnabled(a.Append);
    RadioButton_OverwriteWaveData->setEnabled(a.Overwrite);
    // A checked method that the new file does not allow would stay checked although disabled, and
    // the run would use it. The choice moves to "Create new file" instead.
    if ((RadioButton_AppendToWaveFile->isChecked() && !a.Append) ||
        (RadioButton_OverwriteWaveData->isChecked() && !a.Overwrite))
        SetMethod(RadioButton_CreateNewFile);
    WaveFileDialog->FileName = FileName;
    // setText does not emit editingFinished, so this does not lead back here through
    // Edit_WaveFileExit.
    Edit_WaveFile->setText(FileName);
    Button_OK->setEnabled(a.OK);
}

void TForm_TrackbounceToWave_Dialog::SetMethod(QRadioButton* Button) {
    // isEnabled is also false while the surrounding group box is disabled. During a run each
    // button therefore counts as disabled, and a call then would select "Create new file".
    if (Button && !Button->isEnabled())
        Button = RadioButton_CreateNewFile;
    RadioButton_CreateNewFile->setChecked(Button == RadioButton_CreateNewFile);
    RadioButton_AppendToWaveFile->setChecked(Button == RadioButton_AppendToWaveFile &&
                                             RadioButton_AppendToWaveFile->isEnabled());
    RadioButton_OverwriteWaveData->setChecked(Button == RadioButton_OverwriteWaveData &&
                                              RadioButton_OverwriteWaveData->isEnabled());
}

void TForm_TrackbounceToWave_Dialog::Button_BrowseWaveFileClick() {
    if (WaveFileDialog->Execute(this))
        SetWaveFileName(WaveFileDialog->FileName);
}

void TForm_TrackbounceToWave_Dialog::Edit_WaveFileExit() {
    // editingFinished comes on Enter as well as on loss of focus. The comparison keeps an
    // unchanged name from being checked again.
    if (Edit_WaveFile->text() != WaveFileDialog->FileName)
        SetWaveFileName(Edit_WaveFile->text());
}

void TForm_TrackbounceToWave_Dialog::RadioButton_ChangeMethodClick(QRadioButton* Button) {
    SetMethod(Button);
}

void TForm_TrackbounceToWave_Dialog::Button_OKClick() {
    TWaveMixer* mixer = DialogMixer(Hooks);
    TGlobalWaveDateiManager* files = DialogFiles(Hooks);
    // The mixer pumps the message queue while it waits for its streams: the
    // form takes no second click while a run is going.
    if (!mixer || !files || FRunning)
        return;
    if (Hooks.ProjectOpen && !Hooks.ProjectOpen()) {
        KTRMessageBox(QStringLiteral("There is no project to export: the project was closed."),
                      QStringLiteral("Trackbouncing Error"), MB_OK | MB_ICONERROR,
                      DefaultMessageBoxTimeOutMS);
        return;
    }
    // A folder that does not exist is told before the program is paused
    // for the run.
    if (const QString folder = QFileInfo(WaveFileDialog->FileName).path(); !QFileInfo(folder).isDir()) {
        KTRMessageBox(QStringLiteral("The folder of the wave-file does not exist: ") + folder,
                      QStringLiteral("Trackbouncing Error"), MB_OK | MB_ICONERROR, DefaultMessageBoxTimeOutMS);
        return;
    }
    FRunning = true;
    FEscPressed = false;
    // A request left over from an earlier run would otherwise stop the new one at its first poll.
    FBreak = false;
    // Only CANCEL stays usable during the run: it breaks the run off.
    const std::array<QWidget*, 5> settings{GroupBox1, GroupBox2, GroupBox6, CheckBox_CloseFileAfterwards, Button_OK};
    for (QWidget* w : settings)
        w->setEnabled(false);
    // Restores the form on each way out of the function, exceptions included. It is declared
    // before the run object and after the settings array, so it is destroyed after the former and
    // while the array it refers to still exists.
    struct TRunEnd {
        TForm_TrackbounceToWave_Dialog* F;
        const std::array<QWidget*, 5>& Settings;
        ~TRunEnd() {
            for (QWidget* w : Settings)
                w->setEnabled(true);
            F->FRunning = false;
        }
    } runEnd{this, settings};
    int32_t method = tbmCreateNewFile;
    if (RadioButton_AppendToWaveFile->isChecked())
        method = tbmAppendToWaveFile;
    else if (RadioButton_OverwriteWaveData->isChecked())
        method = tbmOverwriteWaveData;
    // A copy, so the wrappers below do not pile up in Hooks.Run when OK is clicked again.
    TTrackbounceHooks run = Hooks.Run;
    // The windows answer after each block, so that CANCEL, ESC, the progress
    // window's close box and the program's close reach the run.
    const std::function<void()> refresh =
        run.RefreshWindows ? run.RefreshWindows : std::function<void()>([] { RefreshWindowsNow(); });
    run.RefreshWindows = [refresh] {
        refresh();
        // Handles waiting events for up to 5 ms per call. The form's handlers can thus run in the
        // middle of the export, which is what FRunning and the disabled controls guard against.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    const std::function<bool()> esc = run.EscPressed ? run.EscPressed : DefaultTrackbounceHooks().EscPressed;
    // A close box clicked during an earlier operation does not count.
    if (TProgressDialog* progress = KTRProgressDialog())
        progress->TakeCancelRequest();
    run.EscPressed = [this, esc] {
        TProgressDialog* progress = KTRProgressDialog();
        // Taken before the return expression: inside it, a pending ESC would skip the call and
        // leave the close request for the next poll.
        const bool closeBox = progress && progress->TakeCancelRequest();
        return std::exchange(FEscPressed, false) || closeBox || (esc && esc());
    };
    const std::function<bool()> breaks = run.BreakRequested;
    run.BreakRequested = [this, breaks] { return FBreak || (breaks && breaks()); };
    run.FileNameTaken = [this](const QString& Name) {
        // Sets both directly and not through SetWaveFileName, so the enabled buttons and the
        // chosen method stay as they are during the run.
        WaveFileDialog->FileName = Name;
        Edit_WaveFile->setText(Name);
    };
    TTrackbounceRun bounce(*mixer, *files, run);
    TTrackbounceResult result = TTrackbounceResult::NotStarted;
    {
        // The program's close breaks the run off and shuts down after it
        // returned.
        const TEventHandlingRun handling([this] { FBreak = true; });
        result = bounce.Execute(WaveFileDialog->FileName, method, CheckBox_EnableLastBitEncoding->isChecked(),
                                CheckBox_CloseFileAfterwards->isChecked(), FAreaStart, FAreaStop);
    }
    // With another result the dialog stays open, and the user can change the settings and start
    // again.
    if (result == TTrackbounceResult::Done)
        SetModalResult(mrOk);
}

void TForm_TrackbounceToWave_Dialog::Button_CANCELClick() {
    if (!FRunning) {
        SetModalResult(mrCancel);
        return;
    }
    // The question is asked from within the run's event handling, so the export stands still until
    // it is answered. Yes only sets the flag; the run ends once it polls BreakRequested.
    if (KTRMessageBox(QStringLiteral("Do you want to cancel the trackbouncing?"),
                      QStringLiteral("You pressed the Cancel button"),
                      MB_YESNO | MB_ICONQUESTION | MessageBoxSafeAnswer(IDNO), DefaultMessageBoxTimeOutMS) == IDYES)
        FBreak = true;
}

bool TForm_TrackbounceToWave_Dialog::FormClose() {
    if (!FRunning)
        return true;
    FBreak = true;
    // Refuses the close because Button_OKClick is still on the stack and goes on using the form.
    return false;
}

void TForm_TrackbounceToWave_Dialog::keyPressEvent(QKeyEvent* Event) {
    if (FRunning && Event->key() == Qt::Key_Escape) {
        // Only notes the key. The run's next poll takes the flag and clears it, so several presses
        // between two polls count as one.
        FEscPressed = true;
        Event->accept();
        return;
    }
    TFormKTRDialog::keyPressEvent(Event);
}

} // namespace marlith

#include "moc_TrackbounceToWave_DLG.cpp"
