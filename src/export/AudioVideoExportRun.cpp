#include "export/AudioVideoExportRun.h"

#include "audio/WaveMixer.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/MessageBox.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace marlith {

namespace {
constexpr int64_t Second = 10000000; // 100-ns units

QString ResultText(int32_t Code) {
    const QString hex = QString::number(uint32_t(Code), 16).toUpper();
    return Code >= 0 ? QStringLiteral("OK (") + hex + QStringLiteral(")")
                     : QStringLiteral("ERROR (") + hex + QStringLiteral(" unknown/no description)");
}

// Runs Restore when the scope ends, however it ends.
struct TRestore {
    std::function<void()> Restore;
    ~TRestore() {
        if (Restore)
            Restore();
    }
};
} // namespace

bool AVExportAlignedVideoSize(const QString& Text, int32_t& Width, int32_t& Height) {
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,5})\\s*[xX×*]\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = re.match(Text);
    if (!m.hasMatch())
        return false;
    const int32_t w = m.captured(1).toInt(), h = m.captured(2).toInt();
    if (w < 1 || h < 1)
        return false;
    Width = (w + 15) / 16 * 16;
    Height = (h + 15) / 16 * 16;
    return true;
}

TAudioVideoExportRun::TAudioVideoExportRun(TWaveMixer& AMixer, TAVExportFrameSource* Frames,
                                           TAVExportRunHooks AHooks)
    : Mixer(AMixer), FrameSource(Frames), Hooks(std::move(AHooks)) {
    const TTrackbounceHooks d = DefaultTrackbounceHooks();
    auto fill = [](auto& Mine, const auto& Default) {
        if (!Mine)
            Mine = Default;
    };
    fill(Hooks.Media.MediaStatus, d.MediaStatus);
    fill(Hooks.Media.SetMediaStatus, d.SetMediaStatus);
    fill(Hooks.Media.GetPlayPosition, d.GetPlayPosition);
    fill(Hooks.Media.SetPlayPosition, d.SetPlayPosition);
    fill(Hooks.Media.IsOnline_SoundSystem, d.IsOnline_SoundSystem);
    fill(Hooks.Media.SetIsOnline_SoundSystem, d.SetIsOnline_SoundSystem);
    fill(Hooks.Media.ProjectWaveMixerSettings, d.ProjectWaveMixerSettings);
    fill(Hooks.Media.MSToTimeStr, d.MSToTimeStr);
    fill(Hooks.Media.ProjectCommandLists, d.ProjectCommandLists);
    fill(Hooks.Media.EscPressed, d.EscPressed);
    if (!Hooks.ClockMS)
        Hooks.ClockMS = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    if (!Hooks.Sleep)
        Hooks.Sleep = [](int MS) { QThread::msleep(unsigned(std::max(0, MS))); };
    if (!Hooks.Ask)
        Hooks.Ask = [](const QString& Text, const QString& Caption, int Unanswered) {
            return KTRMessageBox(Text, Caption, MB_YESNO | MB_ICONQUESTION | MessageBoxSafeAnswer(Unanswered),
                                 DefaultMessageBoxTimeOutMS);
        };
}

void TAudioVideoExportRun::Inform(const QString& Text) {
    FLog += Text;
    LogMessage(Text.trimmed(), true, QStringLiteral("Audio/Video export dialog"), false);
    if (Hooks.Information)
        Hooks.Information(Text);
}

void TAudioVideoExportRun::Fail(const QString& Text, TAudioVideoExportWriter& Writer) {
    const QString reason = Writer.TakeError();
    Inform(reason.isEmpty() ? Text : Text + QStringLiteral(" - ") + reason);
    FFailed = true;
}

void TAudioVideoExportRun::CheckForEscape() {
    if (!FUserBreak.load() && Hooks.Media.EscPressed && Hooks.Media.EscPressed() &&
        // Unanswered, nothing is broken off.
        Hooks.Ask(QStringLiteral("Do you want to cancel the trackbouncing?"), QStringLiteral("ESC pressed"), IDNO) ==
            IDYES)
        FUserBreak.store(true);
}

TAVExportResult TAudioVideoExportRun::Execute(const TAVExportRunSettings& Settings) {
    TAVExportRunSettings S = Settings;
    TExportWriterSettings& W = S.Writer;
    const bool video = W.Video && ExportTechniqueCarriesVideo(W.Technique) && FrameSource;
    // A WMV file always has a sound stream, silent without sound.
    const bool audioIncluded = W.Audio;
    const bool audioProduced = audioIncluded || W.Technique == TExportTechnique::DS_WMV;
    W.Video = video;
    if (FProcessing || (!video && !audioIncluded))
        return TAVExportResult::NotStarted;
    FProcessing = true;
    FUserBreak.store(false);
    FFailed = false;
    FLog.clear();
    TRestore processing{[this] { FProcessing = false; }};

    // The technique decides the file's ending.
    {
        QFileInfo info(W.FileName);
        const QString base = info.suffix().isEmpty() ? W.FileName
                                                     : W.FileName.left(W.FileName.size() - info.suffix().size() - 1);
        W.FileName = base + ExportTechniqueExtension(W.Technique);
    }
    const QString target = W.FileName;
    if (QFileInfo::exists(target)) {
        if (Hooks.Ask(QStringLiteral("File:\r\n") + target + QStringLiteral("\r\nalready exists, overwrite?"),
                      QStringLiteral("Warning..."), IDNO) != IDYES)
            return TAVExportResult::NotStarted;
        if (!QFileInfo(target).isWritable()) {
            Inform(QStringLiteral("\r\n") + target +
                   QStringLiteral(" could not be deleted - select another filename or manually delete..."));
            return TAVExportResult::NotStarted;
        }
    }
    const int64_t duration = S.AreaStop - S.AreaStart;
    if (duration < 1)
        return TAVExportResult::NotStarted;
    // The file is written beside the target and takes its place only when
    // complete: a run that breaks or fails leaves the target as it was.
    W.FileName = target + QStringLiteral(".part");
    QFile::remove(W.FileName);
    TRestore partial{[&] { QFile::remove(W.FileName); }};

    // The project the run exports: one closed while the run keeps the windows
    // answering (a remote command) fails the run instead of leaving the rest
    // of the file silent or taken from another project.
    const TCommandListmanager* project = Hooks.Media.ProjectCommandLists();

    // From here on everything changed is put back however the run ends: the
    // play position at the area start, sound and renderer online, the mixer
    // with the project's settings.
    const bool oldPeaks = Mixer.EnablePeakData();
    const TZRL_AudioChannelMixingMode oldMode = Mixer.GetAudioChannelModeForWavePlayerNr(0);
    const TZRL_AudioBitsPerSampleFormat oldBits = Mixer.BitsPerSampleFormat();
    std::array<int32_t, WaveMixerTrackCount> oldRouting{};
    for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
        oldRouting[size_t(a)] = Mixer.GetWavePlayerNrForAddress(a);
    bool frameByFrame = false;
    TRestore restore{[&] {
        if (FrameSource) {
            if (frameByFrame)
                FrameSource->SetFrameByFrame(false);
            FrameSource->SetPresenting(true);
        }
        Mixer.SetEnablePeakData(oldPeaks);
        Mixer.SetAudioChannelModeForWavePlayerNr(0, oldMode);
        if (Mixer.BitsPerSampleFormat() != oldBits)
            Mixer.SetBitsPerSampleFormat(oldBits);
        if (const std::optional<TWaveMixerSettings> s = Hooks.Media.ProjectWaveMixerSettings())
            Mixer.SetSettings(*s);
        else
            for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
                Mixer.SetWavePlayerNrForAddress(a, oldRouting[size_t(a)]);
        Hooks.Media.SetIsOnline_SoundSystem(true);
        Hooks.Media.SetPlayPosition(S.AreaStart);
    }};
    Hooks.Media.SetMediaStatus(msStopped);
    Hooks.Media.SetPlayPosition(S.AreaStart);

    if (S.SampleFormat && *S.SampleFormat != Mixer.BitsPerSampleFormat())
        Mixer.SetBitsPerSampleFormat(*S.SampleFormat);
    // The sound: the mixer's format, down-mixed to two channels when it has
    // more; one block of the buffer length.
    const TWaveFormat mixFormat = Mixer.WaveFormatEx();
    const TWaveFormat exportFormat = mixFormat.Channels > 2 ? Mixer.ChannelDownMixWaveFormatEx(2) : mixFormat;
    const int32_t mixAlign = std::max(mixFormat.BlockAlign(), 1);
    const int32_t exportAlign = std::max(exportFormat.BlockAlign(), 1);
    const int64_t blockFrames =
        std::max<int64_t>(1, int64_t(S.AudioBufferMS) * mixFormat.SampleRate / 1000);
    FMixBuffer.assign(size_t(blockFrames * mixAlign), 0);
    FExportBuffer.assign(size_t(blockFrames * exportAlign), 0);
    W.AudioFormat = TZRL_WaveFormatExtensible::FromWaveFormat(exportFormat);
    W.AudioBufferSeconds = std::max(1.0f, float(S.AudioBufferMS + 100) / 1000.0f);

    TAudioVideoExportWriter writer;
    QString log = QStringLiteral("\r\nBuilding the export pipeline...");
    if (!writer.Build(W, log)) {
        Inform(log + QStringLiteral("\r\n-> break, please retry with different settings..."));
        return TAVExportResult::Failed;
    }
    Inform(log);
    // The run waits for the pipeline to ask for data in short steps, so that
    // one that stopped on an error (a full disk) ends the run at once.
    writer.Source().SetWaitBoundMS(AVExportDeliverStepMS);

    // The mixer is driven by the run: every address on player A, the sound
    // system offline, no level meters.
    for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
        Mixer.SetWavePlayerNrForAddress(a, 0);
    if (S.ChannelMixingMode)
        Mixer.SetAudioChannelModeForWavePlayerNr(0, *S.ChannelMixingMode);
    Hooks.Media.SetIsOnline_SoundSystem(false);
    Mixer.SetEnablePeakData(false);
    Mixer.SetPlayPosition(S.AreaStart);
    FAudioPositionF = double(S.AreaStart);
    FAudioPosition = audioProduced ? S.AreaStart : S.AreaStop;
    FVideoPosition = video ? S.AreaStart : S.AreaStop;
    FFrames = FAudioBlocks = FAudioBytes = FVideoBytes = 0;
    FLastFrameNr = FLastFramePosition = -1;
    FFirstBlock = true;
    FStartMS = Hooks.ClockMS();

    QString error;
    if (!writer.Start(&error)) {
        Inform(QStringLiteral("\r\nStarting the export pipeline FAILED ") + error);
        return TAVExportResult::Failed;
    }
    if (video) {
        FrameSource->SetPresenting(S.Preview);
        FrameSource->SetFrameByFrame(true);
        frameByFrame = true;
        FrameSource->SetPlayPosition(S.AreaStart);
        FrameSource->Release();
    }
    Inform(QStringLiteral("\r\n Press ESC to break..."));

    for (;;) {
        bool did = false;
        if (audioProduced && !FUserBreak.load() && !FFailed && FAudioPosition < S.AreaStop &&
            (!video || FAudioPosition <= FVideoPosition))
            did |= AudioStep(S, writer);
        // Frames at start + k / fps while that lies before the stop.
        if (video && !FUserBreak.load() && !FFailed && FVideoPosition < S.AreaStop &&
            (!audioProduced || FVideoPosition <= FAudioPosition))
            did |= VideoStep(S, writer);
        if (Hooks.ProcessMessages)
            Hooks.ProcessMessages();
        CheckForEscape();
        if (!FFailed && Hooks.Media.ProjectCommandLists() != project) {
            Inform(QStringLiteral("\r\nThe project was closed during the export"));
            FFailed = true;
        }
        if (did && Hooks.Progress) {
            TAVExportProgress p;
            p.AudioFraction = double(std::min(FAudioPosition, S.AreaStop) - S.AreaStart) / double(duration);
            p.VideoFraction = double(std::min(FVideoPosition, S.AreaStop) - S.AreaStart) / double(duration);
            p.Frames = FFrames;
            p.AudioBlocks = FAudioBlocks;
            p.ElapsedMS = std::max<int64_t>(1, Hooks.ClockMS() - FStartMS);
            p.Text = QStringLiteral("Time needed: ") + Hooks.Media.MSToTimeStr(p.ElapsedMS) +
                     QStringLiteral("\r\nTotal Kbytes: ") + QString::number((FAudioBytes + FVideoBytes) / 1024) +
                     QStringLiteral("\r\nPress ESC to break...");
            Hooks.Progress(p);
        }
        if (!did || FUserBreak.load() || FFailed)
            break;
    }

    if (FUserBreak.load() || FFailed) {
        writer.Abort();
        Inform(FFailed ? QStringLiteral("\r\n Export failed!") : QStringLiteral("\r\n User-break!"));
        return FFailed ? TAVExportResult::Failed : TAVExportResult::UserBreak;
    }
    if (!writer.Finish(AVExportFrameTimeOutMS, &error)) {
        Inform(QStringLiteral("\r\n Completing the file failed: ") + error);
        return TAVExportResult::Failed;
    }
    // rename() puts the new file in the old one's place in one step: there
    // is no moment without a target file.
    if (std::rename(QFile::encodeName(W.FileName).constData(), QFile::encodeName(target).constData()) != 0) {
        Inform(QStringLiteral("\r\n") + target +
               QStringLiteral(" could not be deleted - select another filename or manually delete..."));
        return TAVExportResult::Failed;
    }
    Inform(QStringLiteral("\r\n FINISHED OK"));
    return TAVExportResult::Finished;
}

bool TAudioVideoExportRun::AudioStep(const TAVExportRunSettings& S, TAudioVideoExportWriter& Writer) {
    const int64_t remaining = Mixer.PositionToSample(S.AreaStop - FAudioPosition, 0);
    if (remaining < 1) {
        FAudioPosition = S.AreaStop;
        return false;
    }
    const TWaveFormat mixFormat = Mixer.WaveFormatEx();
    const int32_t mixAlign = std::max(mixFormat.BlockAlign(), 1);
    const TZRL_WaveFormatExtensible& out = Writer.Source().AudioFormat();
    const int32_t exportAlign = std::max<int32_t>(out.nBlockAlign, 1);
    const int64_t frames = std::min<int64_t>(remaining, int64_t(FMixBuffer.size()) / mixAlign);
    int32_t filled = 0;
    if (S.Writer.Audio) {
        // The block is mixed again from its start while it comes back
        // incomplete; one that stays incomplete fails the run rather than
        // leaving a gap in the sound.
        const int64_t blockStart = FAudioPosition;
        const int64_t firstTry = Hooks.ClockMS();
        for (int attempt = 0;; ++attempt) {
            if (attempt > 0)
                Mixer.SetPlayPosition(blockStart);
            Mixer.ResetFillWaveDataSuccessfull(0);
            int32_t bytes = 0;
            bool loop = false;
            filled = 0;
            Mixer.FillWaveDataBlock(nullptr, FMixBuffer.data(), int32_t(frames * mixAlign), 0.0f, 0.0f, filled, bytes,
                                    loop, FFirstBlock || attempt > 0, true, false);
            if (Mixer.GetFillWaveDataSuccessfull(0) && filled == frames)
                break;
            if (Hooks.ClockMS() - firstTry >= AVExportRefillMS) {
                Inform(QStringLiteral("\r\nThe sound at ") + Hooks.Media.MSToTimeStr((blockStart - S.AreaStart) / 10000) +
                       QStringLiteral(" could not be mixed completely"));
                FFailed = true;
                return false;
            }
            Hooks.Sleep(10);
        }
        FFirstBlock = false;
        if (mixFormat.Channels > 2)
            Mixer.ChannelDownMix(2, filled, FMixBuffer.data(), FExportBuffer.data());
        else
            std::memcpy(FExportBuffer.data(), FMixBuffer.data(), size_t(filled) * size_t(mixAlign));
    } else {
        filled = int32_t(frames);
        std::fill(FExportBuffer.begin(), FExportBuffer.begin() + ptrdiff_t(frames * exportAlign), uint8_t(0));
    }
    const int64_t bytes = int64_t(filled) * exportAlign;
    const int64_t t0 = FAudioPosition - S.AreaStart;
    const int64_t t1 = int64_t(double(t0) + double(filled) * double(Second) / double(mixFormat.SampleRate));
    if (Deliver(Writer, FExportBuffer.data(), bytes, bytes, false, t0, t1))
        FAudioBytes += bytes;
    ++FAudioBlocks;
    FAudioPositionF += double(filled) * double(Second) / double(mixFormat.SampleRate);
    FAudioPosition = int64_t(FAudioPositionF);
    return true;
}

bool TAudioVideoExportRun::Deliver(TAudioVideoExportWriter& Writer, const uint8_t* Data, int64_t Size,
                                   int64_t Stride, bool Video, int64_t TimeStart, int64_t TimeEnd) {
    const QString kind = Video ? QStringLiteral("video") : QStringLiteral("audio");
    // Since when the pipeline has taken nothing, on the run's clock.
    int64_t stalledSince = -1;
    for (;;) {
        const int32_t result = Writer.Source().DeliverNewData(Data, Size, Stride, Video, TimeStart, TimeEnd);
        if (result == 0)
            return true;
        const int32_t pin = (Video ? Writer.Source().VideoPin() : Writer.Source().AudioPin()).LastResult();
        // Data the source refuses, or a pin that reports an error and has
        // stopped taking data, fail the run with the pipeline's reason: going
        // on would leave a gap in the file.
        if (pin != 0 || result != ExportE_PENDING) {
            Fail(QStringLiteral("\r\nDeliver ") + kind + QStringLiteral(" data: ") + ResultText(result) +
                     QStringLiteral(" (Pin: ") + ResultText(pin) + QStringLiteral(")"),
                 Writer);
            return false;
        }
        // The pipeline did not ask for data within the wait: one that
        // stopped on an error fails the run; one that has not asked for the
        // frame time-out lets the operator decide whether to cancel or to
        // hand the same data in again. A question nobody answers fails the
        // run: unattended, the pipeline would be waited for without end.
        if (const QString reason = Writer.TakeError(); !reason.isEmpty()) {
            Inform(QStringLiteral("\r\nDeliver ") + kind + QStringLiteral(" data: ") + ResultText(result) +
                   QStringLiteral(" - ") + reason);
            FFailed = true;
            return false;
        }
        if (stalledSince < 0)
            stalledSince = Hooks.ClockMS() - Writer.Source().WaitBoundMS();
        // The window answers between the steps (BREAK, ESC).
        if (Hooks.ProcessMessages)
            Hooks.ProcessMessages();
        CheckForEscape();
        if (FUserBreak.load())
            return false;
        const int64_t stalledMS = Hooks.ClockMS() - stalledSince;
        if (stalledMS < AVExportFrameTimeOutMS)
            continue;
        stalledSince = -1;
        if (Hooks.Ask(QStringLiteral("Deliver ") + kind + QStringLiteral(" data failed: ") + ResultText(result),
                      QStringLiteral("Do you want to cancel the trackbouncing?"), IDYES) == IDYES) {
            Fail(QStringLiteral("\r\nThe pipeline took no ") + kind + QStringLiteral(" data for ") +
                     Hooks.Media.MSToTimeStr(stalledMS) + QStringLiteral(" (") + ResultText(result) +
                     QStringLiteral(")"),
                 Writer);
            return false;
        }
    }
}

bool TAudioVideoExportRun::VideoStep(const TAVExportRunSettings& S, TAudioVideoExportWriter& Writer) {
    const QRect rect = S.Writer.VideoRect;
    const int64_t deadline = Hooks.ClockMS() + AVExportFrameTimeOutMS;
    bool ready = false;
    while (!ready && !FUserBreak.load() && !FFailed) {
        int64_t nr = -1, position = -1;
        bool complete = false;
        if (FrameSource->WaitForFrame(1000, nr, position, complete) && nr > FLastFrameNr &&
            position > FLastFramePosition && position == FVideoPosition && complete)
            ready = FrameSource->Capture(rect.size(), S.Writer.SourceFormat, FFrame) && FFrame.Height > 0 &&
                    FFrame.Pitch > 0;
        if (ready) {
            FLastFrameNr = nr;
            FLastFramePosition = position;
            break;
        }
        CheckForEscape();
        if (Hooks.ClockMS() >= deadline) {
            Inform(QStringLiteral("\r\nThe renderer delivered no frame for ") +
                   Hooks.Media.MSToTimeStr((FVideoPosition - S.AreaStart) / 10000));
            FFailed = true;
            break;
        }
        // Not this frame: the renderer goes on and is asked again.
        FrameSource->Release();
        Hooks.Sleep(10);
    }
    if (!ready)
        return false;
    const int64_t t0 = FVideoPosition - S.AreaStart;
    ++FFrames;
    FVideoPosition = S.AreaStart + std::llround(double(FFrames) / S.Writer.FPS * double(Second));
    // The next frame renders while this one is delivered.
    FrameSource->SetPlayPosition(FVideoPosition);
    FrameSource->Release();
    // A picture whose data holds fewer rows than it claims is handed in as
    // far as it goes, which the source refuses.
    const int64_t size =
        std::min<int64_t>(int64_t(FFrame.Pitch) * FFrame.Height, int64_t(FFrame.Data.size()));
    if (Deliver(Writer, FFrame.Data.data(), size, FFrame.Pitch, true, t0, FVideoPosition - S.AreaStart))
        FVideoBytes += size;
    FrameSource->SetPresenting(S.Preview);
    return true;
}

} // namespace marlith
