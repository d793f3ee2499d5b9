#include "export/TrackbounceToWave.h"

#include "audio/WaveMixer.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "core/ProgressDialog_Hook.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "wave/WaveDatei_Manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <array>
#include <vector>

namespace marlith {

namespace {

const QString Section() {
    return QLatin1String(TrackbounceSettingsSection);
}

const QString ErrorCaption() {
    return QStringLiteral("Trackbouncing Error");
}

// The virtual-key code of ESC.
constexpr int VK_ESCAPE = 0x1B;

// Runs the given action when the scope ends, however it ends.
template <class F> struct TAtEnd {
    F Fn;
    ~TAtEnd() { Fn(); }
};
template <class F> TAtEnd(F) -> TAtEnd<F>;

} // namespace

// ------------------------------------------------------------------- settings

QString TrackbounceTempFileName(const QString& FileName) {
    const QFileInfo f(FileName);
    return f.dir().filePath(QStringLiteral(".") + f.fileName() + QStringLiteral(".part.wav"));
}

namespace {
// The temporary file with the peak file the wave model made beside it.
void RemoveTrackbounceTempFile(const QString& Name) {
    const QFileInfo f(Name);
    QFile::remove(Name);
    QFile::remove(f.dir().filePath(f.completeBaseName() + QStringLiteral(".WIF")));
}
} // namespace

TTrackbounceSettings ReadTrackbounceSettings() {
    TTrackbounceSettings s;
    s.TrackbounceFile = GlobalSettings_ReadString(Section(), QStringLiteral("FileName"),
                                                  Path_Configuration() + QStringLiteral("/unnamed.wav"));
    s.MergeDataMethod =
        GlobalSettings_ReadInteger(Section(), QStringLiteral("MergeDataMethod"), tbmCreateNewFile);
    s.EnableLastBitEncoding =
        GlobalSettings_ReadBool(Section(), QStringLiteral("EnableLastBitEncoding"), false);
    s.CloseWaveFileAfterwards =
        GlobalSettings_ReadBool(Section(), QStringLiteral("CloseWaveFileAfterwards"), false);
    return s;
}

void WriteTrackbounceSettings(const TTrackbounceSettings& Settings) {
    GlobalSettings_WriteString(Section(), QStringLiteral("FileName"), Settings.TrackbounceFile);
    GlobalSettings_WriteInteger(Section(), QStringLiteral("MergeDataMethod"), Settings.MergeDataMethod);
    GlobalSettings_WriteBool(Section(), QStringLiteral("EnableLastBitEncoding"),
                             Settings.EnableLastBitEncoding);
    GlobalSettings_WriteBool(Section(), QStringLiteral("CloseWaveFileAfterwards"),
                             Settings.CloseWaveFileAfterwards);
}

// ------------------------------------------------------------ the destination

bool TrackbounceHasWaveExtension(const QString& FileName) {
    return FileName.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
}

TTrackbounceAvailability CheckTrackbounceFile(const QString& FileName, int32_t MixerSampleRate,
                                              int64_t AreaStartSample) {
    TTrackbounceAvailability a;
    if (!TrackbounceHasWaveExtension(FileName))
        return a;
    if (!QFileInfo::exists(FileName)) {
        a.OK = true; // a new file will be created
        return a;
    }
    // A look at the file through a wave file object of no list.
    TWaveDatei probe(nullptr);
    probe.SetWaveDateiName(FileName);
    if (probe.WaveDateiName() != FileName)
        return a;
    if (probe.IsStereo() && int64_t(probe.SampleRate()) == int64_t(MixerSampleRate)) {
        a.OK = true;
        a.Append = true;
        a.Overwrite = probe.WaveDateiSamples() >= AreaStartSample;
    } else {
        KTRMessageBox(QStringLiteral("Only stereo wavefiles with the same samplerate as project are allowed, "
                                     "or enter a new filename."),
                      QStringLiteral("Wrong fileformat"), MB_OK | MB_ICONERROR, DefaultMessageBoxTimeOutMS);
    }
    return a;
}

// -------------------------------------------------------------------- hooks

TTrackbounceHooks DefaultTrackbounceHooks() {
    TTrackbounceHooks h;
    h.MediaStatus = [] {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm ? gmm->Status() : msClosed;
    };
    h.SetMediaStatus = [](TMediaStatus Value) {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->SetStatus(Value);
    };
    h.GetPlayPosition = [] {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm ? gmm->GetPlayPosition() : int64_t(0);
    };
    h.SetPlayPosition = [](int64_t Value) {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->SetPlayPosition(Value);
    };
    h.IsOnline_SoundSystem = [] {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->IsOnline_SoundSystem();
    };
    h.SetIsOnline_SoundSystem = [](bool Value) {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->SetIsOnline_SoundSystem(Value);
    };
    h.ProjectWaveMixerSettings = []() -> std::optional<TWaveMixerSettings> {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        TProjektSettingsClass* settings = gmm ? gmm->GetProjectSettingsOfActiveProject() : nullptr;
        if (!settings)
            return std::nullopt;
        return settings->WaveMixerSettings;
    };
    h.MSToTimeStr = [](int64_t MS) {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm ? gmm->MSToTimeStr(MS, false) : MSToTimeStr_HMS(MS);
    };
    h.ProjectCommandLists = []() -> const TCommandListmanager* {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm ? gmm->CommandListManager() : nullptr;
    };
    h.Wait = [](int MS) { QThread::msleep(unsigned(std::max(0, MS))); };
    h.EscPressed = [] { return (GetAsyncKeyStateIfActive(VK_ESCAPE) & 0x8000) != 0; };
    return h;
}

// ---------------------------------------------------------------------- run

TTrackbounceRun::TTrackbounceRun(TWaveMixer& AMixer, TGlobalWaveDateiManager& AFiles,
                                 TTrackbounceHooks AHooks)
    : Mixer(AMixer), Files(AFiles), Hooks(std::move(AHooks)) {
    // What the caller left empty comes from the program.
    const TTrackbounceHooks d = DefaultTrackbounceHooks();
    auto fill = [](auto& Mine, const auto& Default) {
        if (!Mine)
            Mine = Default;
    };
    fill(Hooks.MediaStatus, d.MediaStatus);
    fill(Hooks.SetMediaStatus, d.SetMediaStatus);
    fill(Hooks.GetPlayPosition, d.GetPlayPosition);
    fill(Hooks.SetPlayPosition, d.SetPlayPosition);
    fill(Hooks.IsOnline_SoundSystem, d.IsOnline_SoundSystem);
    fill(Hooks.SetIsOnline_SoundSystem, d.SetIsOnline_SoundSystem);
    fill(Hooks.ProjectWaveMixerSettings, d.ProjectWaveMixerSettings);
    fill(Hooks.MSToTimeStr, d.MSToTimeStr);
    fill(Hooks.ProjectCommandLists, d.ProjectCommandLists);
    fill(Hooks.Wait, d.Wait);
    fill(Hooks.EscPressed, d.EscPressed);
}

void TTrackbounceRun::Report(const QString& Text) const {
    LogMessage(Text, true, QStringLiteral("Trackbouncing"), false);
    KTRMessageBox(Text, ErrorCaption(), MB_OK | MB_ICONERROR, DefaultMessageBoxTimeOutMS);
}

void TTrackbounceRun::WaitForDVEX(int64_t MixPosition, int32_t Frames) {
    if (!Hooks.DVEXFillNextBuffer || !Hooks.DVEXPlayPosition)
        return;
    const int64_t target = MixPosition + Mixer.SampleToPosition(Frames, 0);
    // The D-VEX manager queues its data block by block; a manager that stops
    // advancing (nothing more to send) ends the wait rather than the run.
    for (int i = 0; i < TrackbounceDVEXFillCallsMax && Hooks.DVEXPlayPosition() <= target; ++i) {
        const int64_t before = Hooks.DVEXPlayPosition();
        Hooks.DVEXFillNextBuffer();
        if (Hooks.DVEXPlayPosition() <= before)
            return;
    }
}

TTrackbounceResult TTrackbounceRun::Execute(const QString& FileName, int32_t MergeDataMethod,
                                            bool EnableLastBitEncoding, bool CloseFileAfterwards,
                                            int64_t AreaStart, int64_t AreaStop) {
    FBlocksWritten = 0;
    FLastBlockFrames = 0;
    TBusyScope busy;
    if (!TrackbounceHasWaveExtension(FileName))
        return TTrackbounceResult::NotStarted;
    // The mixer's bytes go into the file unchanged: any other output format
    // would make a file whose samples are wrong.
    const TWaveFormat out = Mixer.WaveFormatEx();
    if (out.Channels != 2 || out.BitsPerSample != 16 || out.IsFloat) {
        Report(QStringLiteral("The WAVE export needs the mixer's output in 16-bit stereo; it is ") +
               Mixer.GetCurrentOutputFormatDescription() +
               QStringLiteral(". Please change the project's mixer settings."));
        return TTrackbounceResult::NotStarted;
    }
    if (QFileInfo::exists(FileName) &&
        KTRMessageBox(QStringLiteral("Do you really want to trackbounce to this file?"),
                      QStringLiteral("The selected file already exists"),
                      MB_YESNO | MB_ICONQUESTION | MessageBoxSafeAnswer(IDNO),
                      DefaultMessageBoxTimeOutMS) != IDYES)
        return TTrackbounceResult::NotStarted;

    // The project the run mixes: one closed while the run keeps the windows
    // answering (a remote command) ends it instead of leaving the rest of the
    // area silent or mixed from another project.
    const TCommandListmanager* project = Hooks.ProjectCommandLists();

    // From here on everything changed below is put back however the run ends.
    const int64_t oldPlayPosition = Hooks.GetPlayPosition();
    const bool oldOnline = Hooks.IsOnline_SoundSystem();
    const bool oldEncode = Mixer.EncodeToLastBitEnabled();
    std::array<int32_t, WaveMixerTrackCount> oldRouting{};
    for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
        oldRouting[size_t(a)] = Mixer.GetWavePlayerNrForAddress(a);
    bool progressShown = false;
    TAtEnd restore{[&] {
        if (progressShown)
            ProgressDialog().Hide();
        // The addresses get their own players back: from the project's mixer
        // settings, or as they were without a project.
        if (const std::optional<TWaveMixerSettings> s = Hooks.ProjectWaveMixerSettings())
            Mixer.SetSettings(*s);
        else
            for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
                Mixer.SetWavePlayerNrForAddress(a, oldRouting[size_t(a)]);
        Hooks.SetIsOnline_SoundSystem(oldOnline);
        Mixer.SetEncodeToLastBitEnabled(oldEncode);
        Hooks.SetPlayPosition(oldPlayPosition);
    }};

    Hooks.SetMediaStatus(msPaused);
    Hooks.SetPlayPosition(AreaStart);
    Hooks.SetIsOnline_SoundSystem(false);
    Hooks.Wait(1000);
    Mixer.SetEncodeToLastBitEnabled(EnableLastBitEncoding);

    // The mix goes into a temporary file beside the target, which replaces
    // the target only when the whole area was written: a cancelled or failed
    // run leaves the old file as it was.
    const int32_t rate = Mixer.SampleRate();
    const QString tempName = TrackbounceTempFileName(FileName);
    TWaveDatei temp(nullptr);
    TAtEnd dropTemp{[&] {
        temp.CloseTempGrafikFiles();
        temp.CloseFiles();
        RemoveTrackbounceTempFile(tempName);
    }};
    RemoveTrackbounceTempFile(tempName);
    int64_t writePosition = 0;
    const bool keepOld = MergeDataMethod != tbmCreateNewFile && QFileInfo::exists(FileName);
    bool opened = false;
    if (keepOld) {
        opened = QFile::copy(FileName, tempName);
        if (opened) {
            temp.SetWaveDateiName(tempName);
            opened = temp.IsOpen();
        }
        if (opened && (temp.Format().nChannels != 2 || temp.SampleRate() != uint32_t(rate) ||
                       temp.Bytes_per_Sample() != 4)) {
            Report(QStringLiteral("The destination wave-file is not 16-bit stereo at ") + QString::number(rate) +
                   QStringLiteral(" Hz: the mix cannot be merged into it"));
            return TTrackbounceResult::Failed;
        }
    } else {
        // A new file begins with a few silent frames, which go before mixing.
        opened = temp.CreateWaveDatei(tempName, 2, rate, true) && temp.IsOpen() &&
                 (temp.WaveDateiSamples() == 0 || temp.DeleteSamples(0, temp.WaveDateiSamples()) > 0);
    }
    if (!opened) {
        Report(QStringLiteral("Could not open destination wave-file"));
        return TTrackbounceResult::Failed;
    }
    if (MergeDataMethod == tbmOverwriteWaveData)
        writePosition = Mixer.PositionToSample(AreaStart, 0);
    else if (MergeDataMethod == tbmAppendToWaveFile)
        writePosition = temp.WaveDateiSamples();
    TWaveDatei* wave = &temp;

    TProgressDialogHook& progress = ProgressDialog();
    const int64_t maxMS = std::max<int64_t>(0, (AreaStop - AreaStart) / 10000);
    progress.SetMaxProgress(maxMS);
    progress.SetProgress(0);
    progress.SetTitel(QStringLiteral("Trackbouncing..."));
    progress.SetText1(QStringLiteral("to file [") + FileName + QStringLiteral("]"));
    progress.SetText2(QString());
    progress.Show();
    progressShown = true;

    Mixer.SetPlayPosition(AreaStart);
    if (Mixer.EncodeToLastBitEnabled()) {
        // The serial-data encoder starts empty at the area's start, where
        // the D-VEX data queued from now on is placed.
        Mixer.InitializeToolsStructures(0);
        if (Hooks.DVEXSetPlayPosition)
            Hooks.DVEXSetPlayPosition(AreaStart);
        if (Hooks.DVEXUpdateEveryUsedParameter)
            Hooks.DVEXUpdateEveryUsedParameter();
    }
    for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
        Mixer.SetWavePlayerNrForAddress(a, 0);

    // The frames of the area at the mixer's rate; player A's mix position
    // follows them block by block (the mixer's own position call reads the
    // first player in use, which need not be A).
    const int64_t totalFrames =
        std::max<int64_t>(0, Mixer.PositionToSample(AreaStop, 0) - Mixer.PositionToSample(AreaStart, 0));
    int64_t framesDone = 0;
    int64_t mixPosition = AreaStart;
    // A block spans its frames in whole position units only when its frame
    // count is a multiple of this quantum (3 frames at 48 kHz, 441 at
    // 44.1 kHz): a span cut to whole units would start the next block on the
    // frame this block ended with, and the file would hold it twice.
    const int64_t quantum = rate / std::gcd<int64_t>(rate, 10000000);
    int64_t blockFrames = TrackbounceBlockBytes / 4;
    if (quantum <= blockFrames)
        blockFrames -= blockFrames % quantum;
    std::vector<uint8_t> block(static_cast<size_t>(TrackbounceBlockBytes));
    bool firstBlock = true;
    bool error = false;
    bool cancelled = false;
    for (;;) {
        const int64_t remaining = totalFrames - framesDone;
        int32_t filled = 0;
        if (remaining > 0) {
            const int32_t budget = int32_t(4 * std::min<int64_t>(remaining, blockFrames));
            if (Mixer.EncodeToLastBitEnabled())
                WaitForDVEX(mixPosition, budget / 2);
            for (int attempt = 0; attempt < TrackbounceFillAttempts; ++attempt) {
                // A fill that failed after taking its frames has moved the mix
                // position on: the retry mixes the same stretch again instead
                // of leaving a gap in the file.
                const bool rewind = attempt > 0 && filled > 0;
                if (rewind)
                    Mixer.SetPlayPosition(mixPosition);
                filled = 0;
                Mixer.ResetFillWaveDataSuccessfull(0);
                int32_t bytes = 0;
                bool loop = false;
                Mixer.FillWaveDataBlock(nullptr, block.data(), budget, 0.0f, 0.0f, filled, bytes, loop,
                                        (firstBlock && attempt == 0) || rewind, true, false);
                if (Mixer.GetFillWaveDataSuccessfull(0))
                    break;
            }
            firstBlock = false;
            if (Hooks.ProjectCommandLists() != project) {
                error = true;
                Report(QStringLiteral("Trackbouncing was aborted: the project was closed. [") + FileName +
                       QStringLiteral("] was not changed"));
            } else if (filled <= 0) {
                error = true;
                Report(QStringLiteral("Trackbouncing was aborted"));
            } else if (writePosition + filled > int64_t(INT32_MAX) ||
                       wave->WriteSamples(int(writePosition), filled, block.data(), budget) != filled) {
                error = true;
                Report(QStringLiteral("Could not write samples to file"));
            } else {
                writePosition += filled;
                framesDone += filled;
                ++FBlocksWritten;
                FLastBlockFrames = filled;
                mixPosition += Mixer.SampleToPosition(filled, 0);
                const int64_t doneMS = (mixPosition - AreaStart) / 10000;
                progress.SetProgress(doneMS);
                progress.SetText2(QStringLiteral("Mix-position [") + Hooks.MSToTimeStr(doneMS) +
                                  QStringLiteral(" / ") + Hooks.MSToTimeStr(maxMS) + QStringLiteral("]"));
            }
            if (Hooks.RefreshWindows)
                Hooks.RefreshWindows();
        }
        if (framesDone >= totalFrames || error || remaining <= 0 || filled <= 0)
            break;
        if (Hooks.BreakRequested && Hooks.BreakRequested()) {
            cancelled = true;
            break;
        }
        if (Hooks.EscPressed() && KTRMessageBox(QStringLiteral("Do you want to cancel the trackbouncing?"),
                                                QStringLiteral("ESC pressed"), MB_YESNO | MB_ICONQUESTION,
                                                DefaultMessageBoxTimeOutMS) == IDYES) {
            cancelled = true;
            break;
        }
    }

    progress.Hide();
    progressShown = false;
    if (error)
        return TTrackbounceResult::Failed;
    if (cancelled) {
        const QString text = QStringLiteral("Trackbouncing cancelled: [") + FileName +
                             QStringLiteral("] was not changed");
        LogMessage(text, true, QStringLiteral("Trackbouncing"), false);
        KTRMessageBox(text, QStringLiteral("Trackbouncing"), MB_OK | MB_ICONINFORMATION,
                      DefaultMessageBoxTimeOutMS);
        return TTrackbounceResult::Cancelled;
    }

    // The complete mix replaces the target; the target's open copy in the
    // wave editor lets go of it first and reads the new file afterwards.
    temp.CloseTempGrafikFiles();
    temp.CloseFiles();
    TWaveDatei* open = Files.FindOpenWaveDatei(FileName);
    if (open)
        open->CloseFiles();
    if (std::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(FileName).constData()) != 0) {
        if (open)
            open->ReOpenFiles();
        Report(QStringLiteral("Could not write samples to file"));
        return TTrackbounceResult::Failed;
    }
    QString name = FileName;
    wave = open ? open : Files.Get_WaveDatei(name, 2, rate, true);
    if (wave) {
        if (open)
            wave->ReOpenFiles();
        if (Hooks.FileNameTaken)
            Hooks.FileNameTaken(wave->WaveDateiName());
        wave->OpenTempGrafikFiles(true);
    }
    if (Hooks.RefreshWaveEditControl)
        Hooks.RefreshWaveEditControl();
    if (CloseFileAfterwards && Hooks.CloseWaveEditorTab)
        Hooks.CloseWaveEditorTab(FileName);
    return TTrackbounceResult::Done;
}

} // namespace marlith
