#include "wave/MediaPlayerDevice.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "platform/os/CdromDrive.h"
#include "platform/gst/GstPlatform.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace marlith {

namespace {

TMediaPlayerDeviceFactory& Factory() {
    static TMediaPlayerDeviceFactory f;
    return f;
}

void LogMediaPlayer(const QString& Text) {
    GlobalLog(Text, true, false, QStringLiteral("KTR Media-Player"));
}

// The element that reads audio CDs: a setting, by default the paranoia
// reader of the system's drives.
QString CDSourceFactory() {
    const QString f = GlobalSettings_ReadString(QStringLiteral("MediaPlayer"), QStringLiteral("CDSourceElement"),
                                                QStringLiteral("cdparanoiasrc"))
                          .trimmed();
    // Only an element name: the text goes into a pipeline description.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return name.match(f).hasMatch() ? f : QStringLiteral("cdparanoiasrc");
}

// A playbin on the file. Stop holds the position; the end of the stream
// counts as stopped.
class TGstMediaPlayerDevice final : public TMediaPlayerDevice {
public:
    explicit TGstMediaPlayerDevice(QString AudioSink) : FAudioSink(std::move(AudioSink)) {}
    ~TGstMediaPlayerDevice() override { Close(); }

    bool OpenFile(const QString& FileName) override {
        Close();
        FDrive.clear();
        if (!QFileInfo(FileName).isFile() || !gst::InitializeGStreamer())
            return false;
        QString launch =
            QStringLiteral("playbin uri=\"%1\" video-sink=fakesink")
                .arg(
                    QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()).toString(QUrl::FullyEncoded));
        if (!FAudioSink.isEmpty())
            launch += QStringLiteral(" audio-sink=\"%1\"").arg(FAudioSink);
        QString error;
        FPipeline = gst::TPipeline::FromLaunch(launch, &error);
        if (!FPipeline || !FPipeline->SetStateAndWait(gst::TPipelineState::Paused, 10000)) {
            LogMediaPlayer(QStringLiteral("Media file does not open: ") + FileName + QStringLiteral(" ") +
                           error);
            FPipeline.reset();
            return false;
        }
        FMode = TMediaPlayerMode::Stopped;
        const int64_t ns = gst::PipelineDurationNS(*FPipeline);
        FLength = ns > 0 ? ns / 1000000 : 0;
        return true;
    }
    // The disc plays as one stream (the source's continuous mode), so
    // positions count from the start of the first track.
    bool OpenCD(const QString& Drive) override {
        Close();
        FDrive = Drive;
        if (QFileInfo(Drive).isFile() == false) {
            switch (os::CdromStatus(Drive)) {
            case os::TCdromDriveStatus::TrayOpen:
            case os::TCdromDriveStatus::NoDisc:
                FMode = TMediaPlayerMode::Open;
                return true;
            case os::TCdromDriveStatus::NotReady:
                return true;
            case os::TCdromDriveStatus::NoInfo:
                LogMediaPlayer(QStringLiteral("No CD drive: ") + Drive);
                return false;
            case os::TCdromDriveStatus::DiscOK:
                break;
            }
        }
        if (!gst::InitializeGStreamer())
            return false;
        const QString source = CDSourceFactory();
        QString launch = QStringLiteral("%1 name=cdsource mode=continuous ! audioconvert ! audioresample ! ")
                             .arg(source);
        launch += FAudioSink.isEmpty() ? QStringLiteral("autoaudiosink") : FAudioSink;
        QString error;
        FPipeline = gst::TPipeline::FromLaunch(launch, &error);
        gst::TElementPtr src = FPipeline ? FPipeline->ElementByName(QStringLiteral("cdsource")) : nullptr;
        if (!src || !gst::SetElementProperty(src, QStringLiteral("device"), Drive) ||
            !FPipeline->SetStateAndWait(gst::TPipelineState::Paused, 10000)) {
            LogMediaPlayer(QStringLiteral("Audio CD does not open: ") + Drive + QStringLiteral(" ") + error);
            FPipeline.reset();
            return true; // the drive is there, the disc is not readable: not ready
        }
        std::vector<int64_t> starts;
        gst::PipelineQueryTrackStartsNS(*FPipeline, starts);
        for (int64_t ns : starts)
            FTrackStarts.push_back(ns / 1000000);
        const int64_t ns = gst::PipelineDurationNS(*FPipeline);
        FLength = ns > 0 ? ns / 1000000 : 0;
        FMode = TMediaPlayerMode::Stopped;
        return true;
    }
    void Close() override {
        if (FPipeline)
            FPipeline->SetStateAndWait(gst::TPipelineState::Null, 5000);
        FPipeline.reset();
        FMode = TMediaPlayerMode::NotReady;
        FLength = 0;
        FLastPosition = 0;
        FTrackStarts.clear();
    }
    TMediaPlayerMode Mode() override {
        if (FPipeline && FMode == TMediaPlayerMode::Playing && FLength > 0 && Position() >= FLength) {
            FPipeline->SetStateAndWait(gst::TPipelineState::Paused, 2000);
            FMode = TMediaPlayerMode::Stopped;
        }
        return FMode;
    }
    void Play() override { Resume(); }
    void Resume() override {
        if (!FPipeline)
            return;
        if (FLength > 0 && Position() >= FLength)
            SetPosition(0);
        if (FPipeline->SetStateAndWait(gst::TPipelineState::Playing, 5000))
            FMode = TMediaPlayerMode::Playing;
    }
    void Pause() override {
        if (FPipeline && FPipeline->SetStateAndWait(gst::TPipelineState::Paused, 5000))
            FMode = TMediaPlayerMode::Paused;
    }
    void Stop() override {
        if (FPipeline && FPipeline->SetStateAndWait(gst::TPipelineState::Paused, 5000))
            FMode = TMediaPlayerMode::Stopped;
    }
    int64_t Position() override {
        int64_t ns = 0;
        if (!FPipeline || !gst::PipelineQueryPositionNS(*FPipeline, ns))
            return FLastPosition;
        FLastPosition = std::max<int64_t>(0, ns / 1000000);
        return FLastPosition;
    }
    void SetPosition(int64_t MS) override {
        if (!FPipeline)
            return;
        MS = std::clamp<int64_t>(MS, 0, std::max<int64_t>(0, FLength));
        // The CD source seeks only before it first played (a later seek
        // finds no current track and aborts the process): a disc is opened
        // afresh and seeks from its first preroll.
        if (!FTrackStarts.empty() &&
            (!FPipeline->SetStateAndWait(gst::TPipelineState::Null, 5000) ||
             !FPipeline->SetStateAndWait(gst::TPipelineState::Paused, 10000))) {
            LogMediaPlayer(QStringLiteral("Audio CD does not seek: ") + FDrive);
            return;
        }
        gst::PipelineSeek(*FPipeline, MS * 1000000, false, 0);
        gst::PipelineWaitState(*FPipeline, 2000);
        FLastPosition = MS;
        if (!FTrackStarts.empty() && FMode == TMediaPlayerMode::Playing)
            FPipeline->SetStateAndWait(gst::TPipelineState::Playing, 5000);
    }
    int64_t Length() override { return FLength; }
    int Tracks() override {
        if (!FTrackStarts.empty())
            return int(FTrackStarts.size());
        return FPipeline ? 1 : 0;
    }
    int64_t TrackPosition(int Track) override {
        if (!FTrackStarts.empty())
            return Track >= 1 && Track <= int(FTrackStarts.size()) ? FTrackStarts[size_t(Track - 1)] : FLength;
        return Track == 1 ? 0 : FLength;
    }
    void Eject() override {
        if (FDrive.isEmpty())
            return;
        const QString drive = FDrive;
        Close();
        FDrive = drive;
        if (os::CdromEject(drive))
            FMode = TMediaPlayerMode::Open;
    }
    void CloseDoor() override {
        if (FDrive.isEmpty() || !os::CdromCloseTray(FDrive))
            return;
        FMode = TMediaPlayerMode::NotReady;
    }

private:
    QString FAudioSink;
    std::unique_ptr<gst::TPipeline> FPipeline;
    TMediaPlayerMode FMode = TMediaPlayerMode::NotReady;
    int64_t FLength = 0;
    int64_t FLastPosition = 0;
    // The CD drive (or disc image) last opened, and its tracks' starts in ms.
    QString FDrive;
    std::vector<int64_t> FTrackStarts;
};

} // namespace

std::unique_ptr<TMediaPlayerDevice> CreateGstMediaPlayerDevice(const QString& AudioSink) {
    return std::make_unique<TGstMediaPlayerDevice>(AudioSink);
}

void SetMediaPlayerDeviceFactory(TMediaPlayerDeviceFactory F) {
    Factory() = std::move(F);
}

std::unique_ptr<TMediaPlayerDevice> CreateMediaPlayerDevice() {
    if (Factory())
        return Factory()();
    return CreateGstMediaPlayerDevice();
}

} // namespace marlith
