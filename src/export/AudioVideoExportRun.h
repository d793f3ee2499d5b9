#pragma once

// The audio/video export run: the project's area rendered offline frame by
// frame and mixed offline by the wave mixer's player A, both handed to the
// writer of one technique. The run works on the main thread, keeps the
// window answering between its steps, can be broken (ESC, BREAK, closing the
// window, a renderer that delivers nothing for 60 s, a pipeline that takes
// nothing for 60 s unless the operator decides to wait on) and puts the
// program's playback state back however it ends.

#include "export/AudioVideoExportWriter.h"
#include "export/TrackbounceToWave.h"

#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace marlith {

class TWaveMixer;

// One captured picture: rows of Pitch bytes, top row first.
struct TAVExportFrame {
    std::vector<uint8_t> Data;
    int32_t Pitch = 0;
    int32_t Height = 0;
};

// What the run needs of the renderer, frame by frame.
class TAVExportFrameSource {
public:
    virtual ~TAVExportFrameSource() = default;
    // On: the renderer waits after each frame until it is released.
    virtual void SetFrameByFrame(bool On) = 0;
    // Whether frames are shown on the output as well.
    virtual void SetPresenting(bool On) = 0;
    // The scenes' play position for the next frame.
    virtual void SetPlayPosition(int64_t Position) = 0;
    // Waits at most TimeoutMS for a rendered frame; true with its number,
    // the play position it shows and whether it is complete.
    virtual bool WaitForFrame(int TimeoutMS, int64_t& FrameNr, int64_t& Position, bool& Complete) = 0;
    // Copies the frame just rendered at Size in the source format; false
    // when it could not be read.
    virtual bool Capture(const QSize& Size, uint32_t Format, TAVExportFrame& Frame) = 0;
    // Lets the renderer go on to its next frame.
    virtual void Release() = 0;
};

struct TAVExportRunSettings {
    TExportWriterSettings Writer; // technique, file, streams, encoders, rate, size, formats
    int64_t AreaStart = 0;
    int64_t AreaStop = 0;
    // The length of one sound block.
    int32_t AudioBufferMS = 1000;
    bool Preview = true;
    // The channel mixing mode of wave player A during the run (none: as it
    // is); the player's own comes back however the run ends.
    std::optional<TZRL_AudioChannelMixingMode> ChannelMixingMode;
    // The mixer's sample format during the run, which is the file's (none:
    // the project's); the project's comes back however the run ends.
    std::optional<TZRL_AudioBitsPerSampleFormat> SampleFormat;
};

// The run's state shown by the window after each pass.
struct TAVExportProgress {
    double AudioFraction = 0.0, VideoFraction = 0.0;
    int64_t Frames = 0, AudioBlocks = 0;
    int64_t ElapsedMS = 0;
    QString Text;
};

struct TAVExportRunHooks {
    // The media manager's part (play position, status, sound system, the
    // project's mixer settings); empty members come from the program.
    TTrackbounceHooks Media;
    // The program clock in ms (its default: the steady clock).
    std::function<int64_t()> ClockMS;
    std::function<void(int MS)> Sleep;
    // Keeps the windows answering (after every pass).
    std::function<void()> ProcessMessages;
    // Yes/No questions (IDYES answers yes); Unanswered is what a question
    // nobody answers gives. Default the program's message box with its 20-s
    // time-out, which answers Unanswered on a time-out.
    std::function<int(const QString& Text, const QString& Caption, int Unanswered)> Ask;
    std::function<void(const TAVExportProgress&)> Progress;
    // One information line (a text starting "\r\n" starts a new line).
    std::function<void(const QString&)> Information;
};

enum class TAVExportResult { NotStarted, Finished, UserBreak, Failed };

// The time a frame may take before the run gives up on the renderer, and
// the time the pipeline may take no data before the run asks whether to go
// on.
inline constexpr int AVExportFrameTimeOutMS = 60000;
// The step in which the run waits for the pipeline to ask for data.
inline constexpr int AVExportDeliverStepMS = 1000;
// The time in which a sound block may be mixed again when incomplete.
inline constexpr int AVExportRefillMS = 10000;

class TAudioVideoExportRun {
public:
    TAudioVideoExportRun(TWaveMixer& Mixer, TAVExportFrameSource* Frames, TAVExportRunHooks Hooks = {});

    TAVExportResult Execute(const TAVExportRunSettings& Settings);
    // Ends the run after its current step (BREAK, closing the window).
    void Break() { FUserBreak.store(true); }
    bool UserBreak() const { return FUserBreak.load(); }
    bool Processing() const { return FProcessing; }
    const QString& Log() const { return FLog; }

    int64_t FramesDelivered() const { return FFrames; }
    int64_t AudioBytesDelivered() const { return FAudioBytes; }

private:
    void Inform(const QString& Text);
    bool AudioStep(const TAVExportRunSettings& S, TAudioVideoExportWriter& Writer);
    bool VideoStep(const TAVExportRunSettings& S, TAudioVideoExportWriter& Writer);
    // Hands one sound block or frame to the writer; false when it was not
    // taken (the run then fails or breaks, never goes on without it).
    bool Deliver(TAudioVideoExportWriter& Writer, const uint8_t* Data, int64_t Size, int64_t Stride,
                 bool Video, int64_t TimeStart, int64_t TimeEnd);
    void CheckForEscape();
    // Ends the run as failed with Text and the pipeline's own reason.
    void Fail(const QString& Text, TAudioVideoExportWriter& Writer);

    TWaveMixer& Mixer;
    TAVExportFrameSource* FrameSource;
    TAVExportRunHooks Hooks;
    std::atomic<bool> FUserBreak{false};
    bool FProcessing = false;
    bool FFailed = false;
    QString FLog;
    // The run's state.
    double FAudioPositionF = 0.0;
    int64_t FAudioPosition = 0, FVideoPosition = 0;
    int64_t FFrames = 0, FAudioBlocks = 0, FAudioBytes = 0, FVideoBytes = 0;
    int64_t FLastFrameNr = -1, FLastFramePosition = -1;
    int64_t FStartMS = 0;
    bool FFirstBlock = true;
    std::vector<uint8_t> FMixBuffer, FExportBuffer;
    TAVExportFrame FFrame;
};

// The video size: width and height rounded up to a multiple of 16 (encoders
// work in blocks of 16 × 16), from a text "W x H" or "WxH"; false for text
// that is no size.
bool AVExportAlignedVideoSize(const QString& Text, int32_t& Width, int32_t& Height);

} // namespace marlith
