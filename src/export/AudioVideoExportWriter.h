#pragma once

// The writer of one audio/video export run: one pipeline without a clock
// per run, the program's source (two appsrc elements) → encoders → muxer →
// file. AVI (both kinds) go through avimux, MPG through mpegpsmux, WMV and
// WMA through asfmux, MP3 and WAV end in the program's own writer. Encoders
// are named by their element names.

#include "export/ZRL_DS_WaveDestFilter.h"
#include "export/ZRL_DSquovantaStreamingSource.h"

#include <QRect>
#include <QString>
#include <memory>

namespace marlith {

enum class TExportTechnique : uint8_t { DS_AVI, DS_MPG, DS_WMV, DS_WMA, DS_MP3, DS_WAV, VfW };

// ".avi", ".mpg", ".wmv", ".wma", ".mp3", ".wav", ".avi".
QString ExportTechniqueExtension(TExportTechnique Technique);
// Whether the technique's file can hold video.
bool ExportTechniqueCarriesVideo(TExportTechnique Technique);

// How the video encoder encodes; -1 or 0 leave the encoder's own default.
struct TExportVideoEncoding {
    // 0 (smallest file) to 100 (best picture).
    int32_t Quality = -1;
    // The most frames from one key frame to the next.
    int32_t KeyFrameInterval = -1;
    // The bit rate aimed at, kbit/s.
    int32_t BitrateKbps = 0;
};

// Sets what the encoder element Factory understands of Encoding (at FPS
// frames per second), in its own properties and units; each setting is logged with its outcome ("OK", or
// "not offered" when the encoder has no such property).
void ApplyVideoEncoding(const gst::TElementPtr& Encoder, const QString& Factory, const TExportVideoEncoding& Encoding,
                        double FPS, QString& Log);

struct TExportWriterSettings {
    TExportTechnique Technique = TExportTechnique::DS_AVI;
    QString FileName;
    bool Video = true;
    bool Audio = true;
    // Element names; empty: the technique's default (uncompressed where the
    // container takes raw data).
    QString VideoEncoder;
    QString AudioEncoder;
    TExportVideoEncoding VideoEncoding;
    // The encoders' output formats (caps texts of one structure; empty: as
    // the encoder and the muxer agree).
    QString VideoStreamFormat;
    QString AudioStreamFormat;
    // MPG: the muxer and the file sink (element names; empty: mpegpsmux and
    // filesink).
    QString Muxer;
    QString FileSink;
    // The file's sample rate (Hz); 0: the mixer's. WAV and MP3 keep the
    // mixer's (their writer describes the mixed sound).
    int32_t AudioSampleRate = 0;
    double FPS = 25.0;
    QRect VideoRect;
    uint32_t SourceFormat = ExportFormat_X8R8G8B8;
    TZRL_WaveFormatExtensible AudioFormat;
    float AudioBufferSeconds = 1.0f;
};

class TAudioVideoExportWriter {
public:
    TAudioVideoExportWriter();
    ~TAudioVideoExportWriter();

    // Builds the pipeline; false with the reason in Log (each step is logged
    // there as it goes).
    bool Build(const TExportWriterSettings& Settings, QString& Log);
    // Runs the pipeline; false with the reason.
    bool Start(QString* Error);
    TZRL_quovantaStreamingSourceFilter& Source() { return *FSource; }
    // After the last data: ends the streams, waits for the file to be
    // complete and closes it. False with the reason.
    bool Finish(int TimeoutMS, QString* Error);
    // Stops at once (a break); the file stays as far as it got.
    void Abort();
    // The pipeline's first error, taken off its bus (empty when none).
    QString TakeError();

private:
    bool Fail(QString& Log, const QString& Text);
    TExportWriterSettings FSettings;
    std::unique_ptr<gst::TPipeline> FPipeline;
    std::unique_ptr<TZRL_quovantaStreamingSourceFilter> FSource;
    std::unique_ptr<TZRL_DS_DestFilter> FDest;
    bool FStarted = false;
};

} // namespace marlith
