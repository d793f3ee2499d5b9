#include "wave/MediaPlayerDevice.h"

#include "core/Global_Log.h"
#include "platform/gst/GstPlatform.h"

#include <QFileInfo>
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

// A playbin on the file. Stop holds the position; the end of the stream
// counts as stopped.
class TGstMediaPlayerDevice final : public TMediaPlayerDevice {
public:
    explicit TGstMediaPlayerDevice(QString AudioSink) : FAudioSink(std::move(AudioSink)) {}
    ~TGstMediaPlayerDevice() override { Close(); }

    bool OpenFile(const QString& FileName) override {
        Close();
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
    bool OpenCD(const QString& Drive) override {
        Close();
        LogMediaPlayer(QStringLiteral("Audio CD not available: ") + Drive);
        return false;
    }
    void Close() override {
        if (FPipeline)
            FPipeline->SetStateAndWait(gst::TPipelineState::Null, 5000);
        FPipeline.reset();
        FMode = TMediaPlayerMode::NotReady;
        FLength = 0;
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
        gst::PipelineSeek(*FPipeline, MS * 1000000, false, 0);
        gst::PipelineWaitState(*FPipeline, 2000);
        FLastPosition = MS;
    }
    int64_t Length() override { return FLength; }
    int Tracks() override { return FPipeline ? 1 : 0; }
    int64_t TrackPosition(int Track) override { return Track == 1 ? 0 : FLength; }
    void Eject() override {}
    void CloseDoor() override {}

private:
    QString FAudioSink;
    std::unique_ptr<gst::TPipeline> FPipeline;
    TMediaPlayerMode FMode = TMediaPlayerMode::NotReady;
    int64_t FLength = 0;
    int64_t FLastPosition = 0;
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
