// The wave editor's transport: the player plays the active file from the
// locator, the recorder records into it at the locator, the level meter shows
// either, and the locator follows the running position.

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/MessageBox.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "wave/WaveDatei_Manager.h"
#include "wave/WavePlayer.h"
#include "wave/WaveRecorder.h"
#include "wave/forms/Form_WaveEditor.h"
#include "wave/forms/WaveAussteuerungControl.h"
#include "wave/forms/WaveEditControl.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace marlith {

namespace {

const QString TransportSection = QStringLiteral("FormWaveEditor");

void LogTransport(const QString& Text) {
    GlobalLog(Text, true, false, QString::fromLatin1(WaveEditorLogSource));
}

} // namespace

void TFormWaveEditor::CreateWaveDevices() {
    LogTransport(QStringLiteral("Creating Wave editor player..."));
    WavePlayer = new TWaveplayer(this);
    WavePlayer->FillWaveDataBlockProc = [this](TWaveplayer*, void* Data, int Size, int& Samples, int& Bytes,
                                               bool& Loopen) {
        WavePlayer_FillDataBlock(Data, Size, Samples, Bytes, Loopen);
    };
    WavePlayer->OnStopPlaying = [this](TWaveplayer*) { WavePlayer_StopPlaying(); };
    LogTransport(QStringLiteral("Creating Wave editor recorder..."));
    WaveRecorder = new TWaveRecorder(this);
    WaveRecorder->FlushWaveDataBlockProc = [this](TWaveRecorder*, void* Data, int& Size) {
        WaveRecorder_FlushDataBlock(Data, Size);
    };
    WaveRecorder->PausedWaveDataBlockProc = [this](TWaveRecorder*, void* Data, int& Size) {
        WaveRecorder_PausedDataBlock(Data, Size);
    };
    WaveRecorder->OnStopRecording = [this](TWaveRecorder*) { WaveRecorder_WritesFailed(); };
}

void TFormWaveEditor::WaveRecorder_WritesFailed() {
    // The recorder gave up because its blocks could no longer be written.
    SpeedButton_StopClick(false);
    QString name;
    {
        std::lock_guard lock(FRecordedLock);
        name = FDeviceDateiName;
    }
    TWaveDatei* w = FDeviceDatei.load();
    QString text;
    if (!name.isEmpty() && QFileInfo::exists(name) && w && w->IsOpen())
        text =
            QStringLiteral("The recording stopped: the file [%1] could not be written (is the disk full?). "
                           "What was recorded up to then stays in the file, which now lasts %2.")
                .arg(name, w->Sample_to_StrZeit(w->WaveDateiSamples()));
    else
        text =
            QStringLiteral("The recording stopped: the file [%1] could not be written or is no longer there "
                           "(is its folder gone?).")
                .arg(name);
    LogTransport(text);
    // Told once the recorder's lock is given back.
    QTimer::singleShot(0, this, [text] {
        KTRMessageBox(text, QStringLiteral("Error recording"), MB_OK | MB_ICONERROR,
                      DefaultMessageBoxTimeOutMS);
    });
}

void TFormWaveEditor::ReadDeviceSettings() {
    auto read = [](const QString& Key, int Default) {
        return GlobalSettings_ReadInteger(TransportSection, Key, Default);
    };
    WavePlayer->SetBlockAnzahl(read(QStringLiteral("WavePlayer_BlockAnzahl"), WavePlayer->BlockAnzahl()));
    WavePlayer->SetBlockSize(read(QStringLiteral("WavePlayer_BlockSize"), WavePlayer->BlockSize()));
    WavePlayer->SetBlockSizeMS(read(QStringLiteral("WavePlayer_BlockSizeMS"), WavePlayer->BlockSizeMS()));
    WavePlayer->SetDevID(uint32_t(read(QStringLiteral("WavePlayer_DevID"), int(WavePlayer->DevID()))));
    WaveRecorder->SetBlockAnzahl(
        read(QStringLiteral("WaveRecorder_BlockAnzahl"), WaveRecorder->BlockAnzahl()));
    WaveRecorder->SetBlockSize(read(QStringLiteral("WaveRecorder_BlockSize"), WaveRecorder->BlockSize()));
    WaveRecorder->SetBlockSizeMS(
        read(QStringLiteral("WaveRecorder_BlockSizeMS"), WaveRecorder->BlockSizeMS()));
    WaveRecorder->SetDevID(uint32_t(read(QStringLiteral("WaveRecorder_DevID"), int(WaveRecorder->DevID()))));
}

void TFormWaveEditor::WriteDeviceSettings() {
    auto write = [](const QString& Key, int Value) {
        GlobalSettings_WriteInteger(TransportSection, Key, Value);
    };
    write(QStringLiteral("WavePlayer_BlockAnzahl"), WavePlayer->BlockAnzahl());
    write(QStringLiteral("WavePlayer_BlockSize"), WavePlayer->BlockSize());
    write(QStringLiteral("WavePlayer_BlockSizeMS"), WavePlayer->BlockSizeMS());
    write(QStringLiteral("WavePlayer_DevID"), int(WavePlayer->DevID()));
    write(QStringLiteral("WaveRecorder_BlockAnzahl"), WaveRecorder->BlockAnzahl());
    write(QStringLiteral("WaveRecorder_BlockSize"), WaveRecorder->BlockSize());
    write(QStringLiteral("WaveRecorder_BlockSizeMS"), WaveRecorder->BlockSizeMS());
    write(QStringLiteral("WaveRecorder_DevID"), int(WaveRecorder->DevID()));
}

void TFormWaveEditor::SnapshotForDevices() {
    TWaveEditControl* c = nullptr;
    FDeviceDatei = AssignedWaveEditControl(c) ? &c->WaveDatei() : nullptr;
    {
        std::lock_guard lock(FRecordedLock);
        FDeviceDateiName = c ? c->WaveDatei().WaveDateiName() : QString();
    }
    if (c) {
        FAreaStart = c->MarkedSampleStart();
        FAreaStop = c->MarkedSampleStop();
    }
    FPlayModeForDevices = int(FPlayMode);
}

void TFormWaveEditor::Close_WaveDevices() {
    SpeedButton_StopClick(false);
    WaveRecorder->CloseDev();
}

void TFormWaveEditor::Initialize_WaveDevice() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    const int spuren = c->WaveDatei().IsStereo() ? 2 : 1;
    const int rate = int(c->WaveDatei().SampleRate());
    if (FAufnahmeModus)
        WaveRecorder->Initialize(WaveRecorder->DevID(), spuren, rate);
    else
        WavePlayer->Initialize(WavePlayer->DevID(), spuren, rate);
}

void TFormWaveEditor::SetAufnahmeModus(bool Value) {
    if (!WavePlayer || !WaveRecorder)
        return;
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    Close_WaveDevices();
    FAufnahmeModus = Value;
    Initialize_WaveDevice();
    const QColor locator = Value ? QColor(255, 0, 0) : QColor(0, 255, 0);
    c->SetColorLocator(locator);
    if (auto* bar = qobject_cast<TScrollZoomBereichBar*>(c->ScrollZoomBar()))
        bar->ColorLocator = Value ? 0x0000FF : 0x00FF00; // red or green
    const QSignalBlocker block(SpeedButton_Record);
    SpeedButton_Record->setChecked(Value);
}

void TFormWaveEditor::SpeedButton_RecordClick(bool Down) {
    if (!WavePlayer || !WaveRecorder)
        return;
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    if (!Down) {
        SetAufnahmeModus(false);
        return;
    }
    const int answer = KTRMessageBox(
        QStringLiteral("You are now entering the record mode. Place locator at the end of file?"),
        QStringLiteral("Confirm action..."), MB_YESNOCANCEL | MB_ICONQUESTION, 20000);
    if (answer == IDCANCEL) {
        const QSignalBlocker block(SpeedButton_Record);
        SpeedButton_Record->setChecked(false);
        return;
    }
    SetAufnahmeModus(true);
    if (answer == IDYES)
        c->SetLocator(1073741823);
    SpeedButton_PauseClick(); // armed: the meter shows the input, nothing is written
}

void TFormWaveEditor::SpeedButton_StartClick() {
    if (!WavePlayer || !WaveRecorder)
        return;
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    if (FAufnahmeModus) {
        if (RecordHooks.FreeSoundDevice)
            RecordHooks.FreeSoundDevice(WaveRecorder->DevID());
        if (WaveRecorder->Status() != msRecording) {
            SnapshotForDevices();
            FileSamplePosition = c->Locator();
            SampleOffset = c->Locator() - WaveRecorder->RecordPosition();
            c->WaveDatei().CloseTempGrafikFiles();
        }
        WaveRecorder->SetStatus(msRecording);
        if (WaveRecorder->Status() == msRecording && RecordHooks.RecordingStarted)
            RecordHooks.RecordingStarted();
    } else {
        if (RecordHooks.FreeSoundDevice)
            RecordHooks.FreeSoundDevice(WavePlayer->DevID());
        const TMediaStatus s = WavePlayer->Status();
        if (s == msClosed || s == msStopped) {
            SnapshotForDevices();
            FileSamplePosition = c->Locator();
            SampleOffset = c->Locator();
        }
        WavePlayer->SetStatus(msPlaying);
    }
    Update_TransportButtons();
}

void TFormWaveEditor::SpeedButton_PauseClick() {
    if (!WavePlayer || !WaveRecorder)
        return;
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    if (FAufnahmeModus) {
        if (RecordHooks.FreeSoundDevice)
            RecordHooks.FreeSoundDevice(WaveRecorder->DevID());
        const TMediaStatus s = WaveRecorder->Status();
        if (s == msClosed || s == msStopped || s == msPaused) {
            SnapshotForDevices();
            FileSamplePosition = c->Locator();
            SampleOffset = c->Locator();
        }
        WaveRecorder->SetStatus(msPaused);
    } else {
        if (WavePlayer->Status() == msPaused)
            return;
        if (RecordHooks.FreeSoundDevice)
            RecordHooks.FreeSoundDevice(WavePlayer->DevID());
        const TMediaStatus s = WavePlayer->Status();
        if (s == msClosed || s == msStopped) {
            SnapshotForDevices();
            FileSamplePosition = c->Locator();
            SampleOffset = c->Locator();
        }
        WavePlayer->SetStatus(msPaused);
    }
    Update_TransportButtons();
}

void TFormWaveEditor::SpeedButton_StopClick(bool FromUser) {
    if (!WavePlayer || !WaveRecorder)
        return;
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    if (FAufnahmeModus) {
        const bool wasRecording = WaveRecorder->Status() == msRecording;
        WaveRecorder->SetStatus(msStopped);
        if (FromUser && wasRecording)
            SetAufnahmeModus(false);
        if (wasRecording && RecordHooks.RecordingStopped)
            RecordHooks.RecordingStopped();
    } else {
        WavePlayer->SetStatus(msStopped);
    }
    c->WaveDatei().OpenTempGrafikFiles(false);
    Update_TransportButtons();
}

void TFormWaveEditor::StartStop() {
    if (!WavePlayer || !WaveRecorder)
        return;
    const bool running =
        FAufnahmeModus ? WaveRecorder->Status() == msRecording : WavePlayer->Status() == msPlaying;
    if (running)
        SpeedButton_StopClick(true);
    else
        SpeedButton_StartClick();
}

void TFormWaveEditor::Stop_All() {
    if (DateiSheetCount() == 0 || !WavePlayer || !WaveRecorder)
        return;
    // A recording stopped here (the program's end, a tab closed, an edit)
    // stops the media player it started with "Sync." as a stop by the
    // operator does; the stop logic below no longer sees it recording.
    const bool wasRecording = WaveRecorder->Status() == msRecording;
    WaveRecorder->SetStatus(msStopped);
    WavePlayer->SetStatus(msStopped);
    SpeedButton_StopClick(true);
    if (wasRecording && RecordHooks.RecordingStopped)
        RecordHooks.RecordingStopped();
}

void TFormWaveEditor::SetPlayMode(TPlayMode Value) {
    const bool wasPlaying = WavePlayer && WavePlayer->Status() == msPlaying;
    SpeedButton_StopClick(false);
    FPlayMode = Value;
    FPlayModeForDevices = int(Value);
    if (wasPlaying)
        SpeedButton_StartClick();
}

void TFormWaveEditor::Spulen(int32_t MS) {
    if (!WavePlayer || !WaveRecorder)
        return;
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    const int64_t step = int64_t(MS) * c->WaveDatei().SampleRate() / 1000;
    auto move = [&] {
        c->SetLocator(int32_t(std::clamp<int64_t>(c->Locator() + step, INT32_MIN, INT32_MAX)));
    };
    if (FAufnahmeModus) {
        const TMediaStatus s = WaveRecorder->Status();
        if (s == msStopped || s == msClosed)
            move();
        return;
    }
    const TMediaStatus s = WavePlayer->Status();
    WavePlayer->SetStatus(msStopped);
    move();
    if (s != msStopped && s != msClosed) {
        SnapshotForDevices();
        FileSamplePosition = c->Locator();
        SampleOffset = c->Locator();
        WavePlayer->SetStatus(s);
    }
}

void TFormWaveEditor::WaveEdit_MouseMoveLocator() {
    if (!WavePlayer || !WaveRecorder)
        return;
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c) || FAufnahmeModus)
        return;
    const TMediaStatus s = WavePlayer->Status();
    if (s != msPaused && s != msPlaying)
        return;
    // Playback jumps to the new locator without running the stop event.
    auto onStop = std::move(WavePlayer->OnStopPlaying);
    WavePlayer->OnStopPlaying = nullptr;
    WavePlayer->SetStatus(msStopped);
    WavePlayer->OnStopPlaying = std::move(onStop);
    SnapshotForDevices();
    FileSamplePosition = c->Locator();
    SampleOffset = c->Locator();
    WavePlayer->SetStatus(s);
}

void TFormWaveEditor::WavePlayer_FillDataBlock(void* WaveData, int WaveDataSize, int& neueSamples,
                                               int& neueBytes, bool& Loopen) {
    neueSamples = 0;
    neueBytes = 0;
    Loopen = false;
    TWaveDatei* w = FDeviceDatei.load();
    if (!w || w->Bytes_per_Sample() == 0)
        return;
    const int bps = w->Bytes_per_Sample();
    int n = WaveDataSize / bps;
    const int32_t start = FAreaStart.load(), stop = FAreaStop.load();
    const bool area = start != stop;
    int32_t pos = FileSamplePosition.load();
    auto readAt = [&](int32_t From, int Count, char* Into) {
        if (Count <= 0 || From < 0)
            return 0;
        return w->ReadSamples(uint32_t(From), uint32_t(Count), Into, Count * bps);
    };
    switch (TPlayMode(FPlayModeForDevices.load())) {
    case pmLoopBereich:
        if (area) {
            if (pos < start && pos + n > start) {
                n = start - pos; // up to the area start
            } else if (SampleOffset.load() < stop && pos + n >= stop) {
                if (pos == start && int64_t(stop - start) * bps <= WaveDataSize)
                    Loopen = true; // the whole area fits: the device repeats this block
                n = stop - pos;
            }
        }
        [[fallthrough]];
    case pmNormal: {
        if (n <= 0)
            return;
        const int got = readAt(pos, n, static_cast<char*>(WaveData));
        neueSamples = got;
        neueBytes = got * bps;
        FileSamplePosition = pos + got;
        break;
    }
    case pmExcludeBereich: {
        char* into = static_cast<char*>(WaveData);
        if (area && pos <= start && pos + n > start && start - pos > 0) {
            const int got = readAt(pos, start - pos, into);
            n -= got;
            into += got * bps;
            neueSamples = got;
            FileSamplePosition = stop + 1;
        }
        if (n > 0) {
            const int got = readAt(FileSamplePosition.load(), n, into);
            neueSamples += got;
            FileSamplePosition = FileSamplePosition.load() + got;
        }
        neueBytes = neueSamples * bps;
        break;
    }
    }
}

void TFormWaveEditor::WavePlayer_StopPlaying() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    const bool area = c->MarkedSampleStart() != c->MarkedSampleStop();
    // The last block has played: the locator follows to where playback
    // ended before the stop is judged, since the idle pass that moves it
    // may not have run since the last block went out.
    PlayingTimer_Event();
    if (FPlayMode != pmLoopBereich || !area) {
        SpeedButton_StopClick(false);
    } else {
        // A loop longer than one block: play the area again from its start.
        WavePlayer->SetStatus(msStopped);
        c->SetLocator(c->MarkedSampleStart());
        if (FScrollMode != smNone &&
            (c->Locator() < c->SamplePos_links() || c->Locator() > c->SamplePos_links() + c->SampleBereich()))
            c->SetSamplePos_links(c->Locator() - c->SampleBereich() / 2);
        SnapshotForDevices();
        FileSamplePosition = c->Locator();
        SampleOffset = c->Locator();
        WavePlayer->SetStatus(msPlaying);
    }
    if (c->Locator() >= c->WaveDatei().WaveDateiSamples())
        c->SetLocator(0);
}

void TFormWaveEditor::WaveRecorder_FlushDataBlock(void* WaveData, int& WaveDataSize) {
    TWaveDatei* w = FDeviceDatei.load();
    if (!w || w->Bytes_per_Sample() == 0) {
        WaveDataSize = 0;
        return;
    }
    // A file taken away while it is recorded (its folder deleted) would
    // still take the blocks and lose them when it is closed: they are
    // retired instead, which stops the recording.
    QString name;
    {
        std::lock_guard lock(FRecordedLock);
        name = FDeviceDateiName;
    }
    if (!QFileInfo::exists(name)) {
        WaveDataSize = 0;
        return;
    }
    const int n = WaveDataSize / w->Bytes_per_Sample();
    const int32_t pos = FileSamplePosition.load();
    const int written = w->WriteSamples(pos, n, WaveData, WaveDataSize);
    if (written > 0) {
        // The view is redrawn on the main thread over what was just written.
        // The range is handed over under a lock of this form, and the call
        // is queued by name: nothing this thread builds is read there.
        bool post = false;
        {
            std::lock_guard lock(FRecordedLock);
            if (FRecordedFrom < 0 || FRecordedDatei != w) {
                post = FRecordedFrom < 0;
                FRecordedDatei = w;
                FRecordedFrom = pos;
                FRecordedTo = int64_t(pos) + written;
            } else {
                FRecordedFrom = std::min<int64_t>(FRecordedFrom, pos);
                FRecordedTo = std::max<int64_t>(FRecordedTo, int64_t(pos) + written);
            }
        }
        if (post)
            QMetaObject::invokeMethod(this, "RedrawRecordedSamples", Qt::QueuedConnection);
    }
    FileSamplePosition = pos + written;
    WaveDataSize = written; // a write that stores nothing (disk full) retires the block
}

void TFormWaveEditor::RedrawRecordedSamples() {
    TWaveDatei* w = nullptr;
    int64_t from = -1, to = -1;
    {
        std::lock_guard lock(FRecordedLock);
        std::swap(w, FRecordedDatei);
        std::swap(from, FRecordedFrom);
        std::swap(to, FRecordedTo);
    }
    TWaveEditControl* c = nullptr;
    if (from >= 0 && AssignedWaveEditControl(c) && &c->WaveDatei() == w)
        c->Neuzeichnen(from, to);
}

void TFormWaveEditor::WaveRecorder_PausedDataBlock(void* WaveData, int& WaveDataSize) {
    TWaveDatei* w = FDeviceDatei.load();
    if (!w)
        return;
    int l = 0, r = 0;
    w->ScanMaxLR(l, r, WaveData, WaveDataSize);
    // Handed to the idle pass, which feeds the meter on the main thread.
    int old = FArmedPeakL.load();
    while (l > old && !FArmedPeakL.compare_exchange_weak(old, l)) {
    }
    old = FArmedPeakR.load();
    while (r > old && !FArmedPeakR.compare_exchange_weak(old, r)) {
    }
}

void TFormWaveEditor::Update_TransportButtons() {
    TMediaStatus s = FAufnahmeModus ? WaveRecorder->Status() : WavePlayer->Status();
    const bool running = FAufnahmeModus ? s == msRecording : s == msPlaying;
    for (QToolButton* b : {SpeedButton_Start, SpeedButton_Pause, SpeedButton_Stop})
        b->setCheckable(true);
    SpeedButton_Start->setChecked(running);
    SpeedButton_Pause->setChecked(s == msPaused);
    SpeedButton_Stop->setChecked(s == msClosed || s == msStopped);
}

void TFormWaveEditor::PlayingTimer_Event() {
    if (!isVisible() || !WavePlayer || !WaveRecorder)
        return;
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    TWaveDatei& w = c->WaveDatei();
    const int32_t start = c->MarkedSampleStart(), stop = c->MarkedSampleStop();
    const bool area = start != stop;
    int64_t p;
    if (FAufnahmeModus) {
        p = int64_t(WaveRecorder->RecordPosition()) + SampleOffset.load();
    } else {
        p = int64_t(WavePlayer->PlayPosition()) + SampleOffset.load();
        if (area && FPlayMode == pmExcludeBereich && p > start && c->Locator() <= start) {
            SampleOffset = SampleOffset.load() + (stop - start);
            p = int64_t(WavePlayer->PlayPosition()) + SampleOffset.load();
        } else if (area && FPlayMode == pmLoopBereich && p > start && WavePlayer->BlockLooping()) {
            p = start + (int64_t(WavePlayer->PlayPosition()) + SampleOffset.load() - start) % (stop - start);
        }
    }
    const bool playing = WavePlayer->Status() == msPlaying;
    const bool recording = WaveRecorder->Status() == msRecording;
    if (!playing && !recording) {
        // The armed recorder's input, else rest.
        const int l = FArmedPeakL.exchange(-1), r = FArmedPeakR.exchange(-1);
        WaveAussteuerungControl->Ausschlag(std::max(0, l), std::max(0, r));
        return;
    }
    int l = 0, r = 0;
    if (FAufnahmeModus) {
        l = w.WrittenSamplesMaxValueL();
        r = w.WrittenSamplesMaxValueR();
    } else {
        w.GetPlayedSamplesMaxValues(l, r, c->Locator(), int(std::clamp<int64_t>(p, 0, INT32_MAX)));
    }
    WaveAussteuerungControl->Ausschlag(l, r);

    const int32_t pos = int32_t(std::clamp<int64_t>(p, 0, INT32_MAX));
    const int oldPixel = c->Sample_to_Pixel(c->Locator());
    const int newPixel = c->Sample_to_Pixel(pos);
    const int width = c->width();
    if (oldPixel == newPixel && newPixel <= width) {
        c->SetLocator(pos);
        return;
    }
    if (FAufnahmeModus && p >= w.WaveDateiSamples() - WaveRecorder->BlockSize()) {
        if (FScrollMode == smNone) {
            c->SetLocator(pos);
        } else if (w.WaveDateiBytes() <= 2 * int64_t(WaveRecorder->BlockSize()) ||
                   w.WaveDateiMilliseconds() <= 1000) {
            WaveFileTooSmallForScrolling = true;
            c->SetLocator(pos);
        } else {
            if (WaveFileTooSmallForScrolling) {
                c->SetSampleBereich(int32_t(std::min<int64_t>(w.WaveDateiSamples(), INT32_MAX)));
                WaveFileTooSmallForScrolling = false;
            }
            const int edge = c->Sample_to_Pixel(int64_t(c->SamplePos_links()) + c->SampleBereich());
            c->ScrollSetLocator(newPixel - edge, pos);
            c->SetLocator(pos);
        }
        return;
    }
    switch (FScrollMode) {
    case smPages:
        if (newPixel > width || newPixel < 0)
            c->SetSamplePos_links(pos);
        c->SetLocator(pos);
        break;
    case smSoft:
        if (newPixel > width || newPixel < 0)
            c->SetSamplePos_links(pos - c->SampleBereich() / 2);
        else
            c->ScrollSetLocator(newPixel - oldPixel, pos);
        c->SetLocator(pos);
        break;
    default:
        c->update();
        c->SetLocator(pos);
        break;
    }
}

} // namespace marlith
