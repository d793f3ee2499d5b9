#include "export/AudioVideoExportWriter.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace marlith {

QString ExportTechniqueExtension(TExportTechnique Technique) {
    switch (Technique) {
    case TExportTechnique::DS_MPG: return QStringLiteral(".mpg");
    case TExportTechnique::DS_WMV: return QStringLiteral(".wmv");
    case TExportTechnique::DS_WMA: return QStringLiteral(".wma");
    case TExportTechnique::DS_MP3: return QStringLiteral(".mp3");
    case TExportTechnique::DS_WAV: return QStringLiteral(".wav");
    default: return QStringLiteral(".avi");
    }
}

bool ExportTechniqueCarriesVideo(TExportTechnique Technique) {
    return Technique == TExportTechnique::DS_AVI || Technique == TExportTechnique::DS_MPG ||
           Technique == TExportTechnique::DS_WMV || Technique == TExportTechnique::VfW;
}

TAudioVideoExportWriter::TAudioVideoExportWriter() = default;

TAudioVideoExportWriter::~TAudioVideoExportWriter() {
    Abort();
}

bool TAudioVideoExportWriter::Fail(QString& Log, const QString& Text) {
    Log += QStringLiteral("\r\n") + Text;
    return false;
}

namespace {
// A chain of new elements behind From, added to the pipeline; the last one,
// or nullptr (with the failing name in Missing) when one cannot be made or
// linked.
gst::TElementPtr Chain(gst::TPipeline& Pipeline, gst::TElementPtr From, const QStringList& Factories,
                       QString& Missing,
                       const std::function<void(const QString&, const gst::TElementPtr&)>& Configure = {}) {
    for (const QString& f : Factories) {
        QString factory = f, caps;
        const qsizetype colon = f.indexOf(QLatin1Char('|'));
        if (colon > 0) {
            factory = f.left(colon);
            caps = f.mid(colon + 1);
        }
        gst::TElementPtr e = gst::CreateElement(factory);
        if (!e || !Pipeline.AddElement(e)) {
            Missing = factory;
            return nullptr;
        }
        if (!caps.isEmpty())
            gst::SetElementProperty(e, QStringLiteral("caps"), caps);
        if (Configure)
            Configure(factory, e);
        // A queue behind an encoder holds what the muxer does not take yet
        // (it waits for the other stream), so that the encoder keeps taking
        // pictures while the run still has to deliver the sound the muxer
        // waits for. Encoded data is small: no bound.
        if (factory == QLatin1String("queue"))
            for (const char* limit : {"max-size-buffers", "max-size-bytes", "max-size-time"})
                gst::SetElementProperty(e, QString::fromLatin1(limit), QStringLiteral("0"));
        if (!gst::LinkPads(gst::ElementPad(From, QStringLiteral("src")), gst::ElementPad(e, QStringLiteral("sink")),
                           false)) {
            Missing = factory;
            return nullptr;
        }
        From = e;
    }
    return From;
}

// The first of Names the element has, set to Value; empty when none.
QString SetFirst(const gst::TElementPtr& E, std::initializer_list<const char*> Names, const QString& Value) {
    for (const char* n : Names)
        if (gst::SetElementProperty(E, QString::fromLatin1(n), Value))
            return QString::fromLatin1(n);
    return {};
}

// Links a stream's last element to a request pad of the muxer; with Caps,
// only when the muxer takes them (raw sound goes in as it is, so a format
// the container cannot hold is refused here, not once data flows).
bool LinkToMuxer(const gst::TElementPtr& From, const gst::TElementPtr& Muxer, bool Video,
                 const QString& Caps = QString()) {
    gst::TPadPtr src = gst::ElementPad(From, QStringLiteral("src"));
    static const char* const videoNames[] = {"video_%u", "video_0", "sink_%u", "sink_%d"};
    static const char* const audioNames[] = {"audio_%u", "audio_0", "sink_%u", "sink_%d"};
    for (const char* name : Video ? videoNames : audioNames) {
        gst::TPadPtr sink = gst::ElementRequestPad(Muxer, QString::fromLatin1(name));
        if (sink)
            return (Caps.isEmpty() || gst::PadAcceptCaps(sink, Caps)) && gst::LinkPads(src, sink, false);
    }
    return false;
}
} // namespace

void ApplyVideoEncoding(const gst::TElementPtr& Encoder, const QString& Factory, const TExportVideoEncoding& Encoding,
                        double FPS, QString& Log) {
    const auto outcome = [](const QString& Property) {
        return Property.isEmpty() ? QStringLiteral("not offered") : QStringLiteral("OK");
    };
    // libav's encoders count bits per second, the others kbit/s.
    const bool libav = Factory.startsWith(QLatin1String("avenc_"));
    if (Encoding.BitrateKbps > 0) {
        int64_t kbps = Encoding.BitrateKbps;
        // mpeg2enc ends the whole process when its decoder buffer holds
        // less than four frames: the buffer grows with the rate (twice the
        // least, 20 to 4000 kB), and the rate stays within what the largest
        // buffer holds.
        if (Factory == QLatin1String("mpeg2enc")) {
            const double fps = std::max(FPS, 0.01);
            kbps = std::min<int64_t>({kbps, 40000, int64_t(4000.0 * fps)});
            const int64_t bufferKB = std::clamp<int64_t>(int64_t(std::ceil(double(kbps) / fps)), 20, 4000);
            gst::SetElementProperty(Encoder, QStringLiteral("bufsize"), QString::number(bufferKB));
        }
        const int64_t value = libav ? kbps * 1000 : kbps;
        Log += QStringLiteral("\r\nSet video bit rate to ") + QString::number(kbps) +
               QStringLiteral(" kbit/s: ") +
               outcome(SetFirst(Encoder, {"bitrate", "target-bitrate"}, QString::number(value)));
    }
    if (Encoding.Quality >= 0) {
        // Quality 100 is the finest quantiser, 0 the coarsest, each in the
        // encoder's own scale. libav's encoders take it as their coarsest
        // quantiser (2 to 31), which their rate control keeps to; x264's
        // takes a constant quantiser only in its quantiser pass.
        const int32_t q = std::clamp(Encoding.Quality, 0, 100);
        QString property;
        if (libav) {
            property = SetFirst(Encoder, {"qmax"}, QString::number(2 + (100 - q) * 29 / 100));
        } else if (Factory == QLatin1String("x264enc")) {
            gst::SetElementProperty(Encoder, QStringLiteral("pass"), QStringLiteral("quant"));
            property = SetFirst(Encoder, {"quantizer"}, QString::number((100 - q) * 50 / 100));
        } else {
            property = SetFirst(Encoder, {"quantisation"}, QString::number(1 + (100 - q) * 30 / 100));
            if (property.isEmpty())
                property = SetFirst(Encoder, {"quality"}, QString::number(q));
        }
        Log += QStringLiteral("\r\nSet video encoding quality to ") + QString::number(q) + QStringLiteral("%: ") +
               outcome(property);
    }
    if (Encoding.KeyFrameInterval > 0) {
        // mpeg2enc's groups of pictures hold at most 250 frames.
        const int32_t k = Factory == QLatin1String("mpeg2enc") ? std::min(Encoding.KeyFrameInterval, 250)
                                                               : Encoding.KeyFrameInterval;
        Log += QStringLiteral("\r\nSet keyframe rate to ") + QString::number(k) + QStringLiteral(": ") +
               outcome(SetFirst(Encoder, {"gop-size", "key-int-max", "max-gop-size", "keyframe-max-dist"},
                                QString::number(k)));
    }
}

bool TAudioVideoExportWriter::Build(const TExportWriterSettings& Settings, QString& Log) {
    Abort();
    FSettings = Settings;
    const TExportTechnique t = Settings.Technique;
    const bool video = Settings.Video && ExportTechniqueCarriesVideo(t);
    // A WMV file always gets a sound stream (silent without sound).
    const bool audio = Settings.Audio || t == TExportTechnique::DS_WMV;
    if (!video && !audio)
        return Fail(Log, QStringLiteral("Neither audio nor video to export"));
    FPipeline = std::make_unique<gst::TPipeline>(QStringLiteral("AV export"));
    int32_t result = 0;
    FSource = std::make_unique<TZRL_quovantaStreamingSourceFilter>(result);
    if (result != 0 || !FPipeline->IsValid())
        return Fail(Log, QStringLiteral("Add KTR sourcefilter: ERROR"));
    FSource->SetVideoSourceFormat(Settings.SourceFormat);
    FSource->SetVideoRect(Settings.VideoRect);
    FSource->VideoPin().SetAvgTimePerFrame(std::llround(10000000.0 / std::max(Settings.FPS, 0.01)));
    FSource->SetAudioBufferSizeInSeconds(Settings.AudioBufferSeconds);
    FSource->SetAudioFormat(Settings.AudioFormat);

    gst::TElementPtr muxer, sink;
    if (t == TExportTechnique::DS_WAV || t == TExportTechnique::DS_MP3) {
        FDest = std::make_unique<TZRL_DS_DestFilter>(result);
        FDest->SetFilterMode(t == TExportTechnique::DS_WAV ? fmWAV : fmMP3);
        if (result != 0 || !FPipeline->AddElement(FDest->Element()))
            return Fail(Log, QStringLiteral("Add [KTR Destination filter]: ERROR"));
    } else {
        const QString mux = t == TExportTechnique::DS_MPG ? (Settings.Muxer.isEmpty() ? QStringLiteral("mpegpsmux") : Settings.Muxer)
                            : (t == TExportTechnique::DS_WMV || t == TExportTechnique::DS_WMA)
                                ? QStringLiteral("asfmux")
                                : QStringLiteral("avimux");
        muxer = gst::CreateElement(mux, QStringLiteral("Multiplexer"));
        const QString sinkName =
            t == TExportTechnique::DS_MPG && !Settings.FileSink.isEmpty() ? Settings.FileSink : QStringLiteral("filesink");
        sink = gst::CreateElement(sinkName, QStringLiteral("File sink"));
        if (!muxer || !sink || !FPipeline->AddElement(muxer) || !FPipeline->AddElement(sink))
            return Fail(Log, QStringLiteral("Add multiplexer: ERROR (") + mux + QStringLiteral(")"));
        if (!gst::SetElementProperty(sink, QStringLiteral("location"), Settings.FileName))
            return Fail(Log, QStringLiteral("Set output filename: ERROR (") + sinkName + QStringLiteral(" takes no file)"));
        // asfmux pads its last packet so that ffmpeg's reader drops the
        // pictures in it; small packets keep that padding short enough.
        if (mux == QLatin1String("asfmux"))
            gst::SetElementProperty(muxer, QStringLiteral("packet-size"), QStringLiteral("1000"));
        if (!gst::LinkPads(gst::ElementPad(muxer, QStringLiteral("src")), gst::ElementPad(sink, QStringLiteral("sink")),
                           false))
            return Fail(Log, QStringLiteral("Connect muxer to file sink: ERROR"));
    }
    Log += QStringLiteral("\r\nAdd KTR sourcefilter: OK");

    QString missing;
    if (video) {
        QString encoder = Settings.VideoEncoder;
        // mjpegtools' encoder: libav's MPEG video encoders refuse the time
        // base GStreamer hands them.
        if (encoder.isEmpty() && t == TExportTechnique::DS_MPG)
            encoder = QStringLiteral("mpeg2enc");
        if (encoder.isEmpty() && t == TExportTechnique::DS_WMV)
            encoder = QStringLiteral("avenc_wmv2");
        QStringList chain;
        if (!encoder.isEmpty()) {
            chain << QStringLiteral("videoconvert");
            // x264enc picks 4:4:4 from RGB, which few players decode.
            if (encoder == QLatin1String("x264enc"))
                chain << QStringLiteral("capsfilter|video/x-raw,format=I420");
            chain << encoder;
            // mpeg2enc announces MPEG-1 whatever it writes: its format
            // property makes the MPEG version instead.
            if (!Settings.VideoStreamFormat.isEmpty() && encoder != QLatin1String("mpeg2enc"))
                chain << QStringLiteral("capsfilter|") + Settings.VideoStreamFormat;
            chain << QStringLiteral("queue");
        }
        if (!FPipeline->AddElement(FSource->VideoPin().Element()))
            return Fail(Log, QStringLiteral("Render video stream: ERROR"));
        QString encodingLog;
        gst::TElementPtr last =
            Chain(*FPipeline, FSource->VideoPin().Element(), chain, missing,
                  [&](const QString& Factory, const gst::TElementPtr& E) {
                      if (Factory != encoder)
                          return;
                      ApplyVideoEncoding(E, Factory, Settings.VideoEncoding, Settings.FPS, encodingLog);
                      if (Factory == QLatin1String("mpeg2enc") && !Settings.VideoStreamFormat.isEmpty())
                          gst::SetElementProperty(
                              E, QStringLiteral("format"),
                              Settings.VideoStreamFormat.contains(QLatin1String("mpegversion=(int)2"))
                                  ? QStringLiteral("3")   // generic MPEG-2
                                  : QStringLiteral("0")); // generic MPEG-1
                  });
        Log += encodingLog;
        // asfmux writes the times as they come: the encoder's own offset
        // would put the pictures hours after the sound.
        if (last && !encoder.isEmpty())
            gst::RebaseTimesToRunningTime(last);
        if (!last || !LinkToMuxer(last, muxer, true))
            return Fail(Log, QStringLiteral("Render video stream[") + encoder + QStringLiteral("]: ERROR ") + missing);
        Log += QStringLiteral("\r\nRender video stream[") + encoder + QStringLiteral("]: OK");
    }
    if (audio) {
        QString encoder = Settings.AudioEncoder;
        if (encoder.isEmpty() && t == TExportTechnique::DS_MPG)
            encoder = QStringLiteral("avenc_mp2");
        if (encoder.isEmpty() && (t == TExportTechnique::DS_WMV || t == TExportTechnique::DS_WMA))
            encoder = QStringLiteral("avenc_wmav2");
        // The MP3 file needs an encoder.
        if (encoder.isEmpty() && t == TExportTechnique::DS_MP3)
            return Fail(Log, QStringLiteral("Render audio stream: ERROR (no audio encoder)"));
        QStringList chain;
        const bool resampled = !FDest && Settings.AudioSampleRate > 0 &&
                               Settings.AudioSampleRate != int32_t(Settings.AudioFormat.nSamplesPerSec);
        // Unencoded sound keeps the mixer's sample format; only its rate
        // may change.
        TZRL_WaveFormatExtensible raw = FSource->AudioFormat();
        if (resampled)
            raw.nSamplesPerSec = uint32_t(Settings.AudioSampleRate);
        if (!encoder.isEmpty() || resampled) {
            // Lossy encoders take only their own rates (MP3 none of 40 kHz).
            chain << QStringLiteral("audioconvert") << QStringLiteral("audioresample");
            if (resampled)
                chain << QStringLiteral("capsfilter|") +
                             (encoder.isEmpty() ? raw.Caps()
                                                : QStringLiteral("audio/x-raw,rate=%1").arg(Settings.AudioSampleRate));
            if (!encoder.isEmpty()) {
                chain << encoder;
                if (!Settings.AudioStreamFormat.isEmpty())
                    chain << QStringLiteral("capsfilter|") + Settings.AudioStreamFormat;
                chain << QStringLiteral("queue");
            }
        }
        if (!FPipeline->AddElement(FSource->AudioPin().Element()))
            return Fail(Log, QStringLiteral("Render audio stream: ERROR"));
        gst::TElementPtr last = Chain(*FPipeline, FSource->AudioPin().Element(), chain, missing);
        if (last && !encoder.isEmpty())
            gst::RebaseTimesToRunningTime(last);
        bool linked = false;
        if (last)
            linked = FDest ? gst::LinkPads(gst::ElementPad(last, QStringLiteral("src")),
                                           gst::ElementPad(FDest->Element(), QStringLiteral("sink")), false)
                           : LinkToMuxer(last, muxer, false, encoder.isEmpty() ? raw.Caps() : QString());
        if (!linked && last && encoder.isEmpty() && !FDest)
            missing = QStringLiteral("(the multiplexer takes no ") + raw.Caps() + QStringLiteral(")");
        if (!linked)
            return Fail(Log, QStringLiteral("Render audio stream[") + encoder + QStringLiteral("]: ERROR ") + missing);
        Log += QStringLiteral("\r\nRender audio stream[") + encoder + QStringLiteral("]: OK");
    }
    if (FDest) {
        QString error;
        if (!FDest->StartStreaming(Settings.FileName, FSource->AudioFormat().FormatBlock(), &error))
            return Fail(Log, QStringLiteral("Setting output filename: ERROR (") + error + QStringLiteral(")"));
    }
    // No clock: the pipeline encodes as fast as the run delivers.
    gst::PipelineUseNoClock(*FPipeline);
    Log += QStringLiteral("\r\nSet clock: OK");
    return true;
}

bool TAudioVideoExportWriter::Start(QString* Error) {
    if (!FPipeline || !FSource)
        return false;
    FSource->Run();
    // The file sink completes its start with the first data, which the run
    // hands in only once the pipeline asks: no wait here.
    if (!gst::PipelineSetStateAsync(*FPipeline, gst::TPipelineState::Playing)) {
        if (Error)
            *Error = gst::PipelineTakeError(*FPipeline);
        FSource->Stop();
        return false;
    }
    FStarted = true;
    return true;
}

bool TAudioVideoExportWriter::Finish(int TimeoutMS, QString* Error) {
    if (!FPipeline || !FStarted)
        return false;
    FSource->EndOfStream();
    QString error;
    const int ended = gst::PipelineWaitEndOfStream(*FPipeline, TimeoutMS, &error);
    FSource->Stop();
    FPipeline->SetStateAndWait(gst::TPipelineState::Null, 10000);
    FStarted = false;
    bool ok = ended == 1;
    if (ended == 0)
        error = QStringLiteral("the file was not completed in time");
    if (FDest && !FDest->StopStreaming(ok ? &error : nullptr))
        ok = false;
    if (!ok && Error)
        *Error = error;
    return ok;
}

void TAudioVideoExportWriter::Abort() {
    if (FSource)
        FSource->Stop();
    if (FPipeline)
        FPipeline->SetStateAndWait(gst::TPipelineState::Null, 10000);
    if (FDest && FStarted)
        FDest->StopStreaming();
    FStarted = false;
}

QString TAudioVideoExportWriter::TakeError() {
    return FPipeline ? gst::PipelineTakeError(*FPipeline) : QString();
}

} // namespace marlith
