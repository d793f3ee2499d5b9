/*
 * Makes small test clips by composing GStreamer pipeline descriptions as text and running them to
 * their end, and reads back what clips hold. The clips with pictures name their muxer "mux", and
 * the sound branch joins it through "mux.". Where exact pictures or samples matter, raw files are
 * written first, closed, fed to the encoders and then removed. ReadBarCode reverses the bars that
 * MakeBarCodeClip draws, and DecodeAudioReference turns a clip into a WAV file that ReadWavData
 * takes apart.
 */
#include "support/MediaClips.h"

#include "platform/gst/GstPlatform.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace marlith::test {

bool MakeMediaClip(const QString& FileName, const TClipRecipe& Recipe, QString* Error) {
    const char* mux = Recipe.Container == TClipContainer::Matroska ? "matroskamux"
                      : Recipe.Container == TClipContainer::Avi    ? "avimux"
                                                                 : "mp4mux";
    QString d = QStringLiteral("%1 name=mux ! filesink location=\"%2\" ").arg(QLatin1String(mux), FileName);
    if (Recipe.Video)
        d += QStringLiteral("videotestsrc num-buffers=%1 pattern=ball ! "
                            "video/x-raw,format=I420,width=%2,height=%3,framerate=25/1 ! "
                            "x264enc key-int-max=5 bframes=0 ! video/x-h264,profile=constrained-baseline ! "
                            "h264parse ! mux. ")
                 .arg(Recipe.Frames)
                 .arg(Recipe.Width)
                 .arg(Recipe.Height);
    // An MP4 clip gets no sound, even when the recipe asks for it. One buffer per picture keeps
    // both tracks equally long: 25 frames give 25 * 1764 = 44100 samples, one second.
    if (Recipe.Audio && Recipe.Container != TClipContainer::Mp4) {
        // 1764 samples at 44.1 kHz per frame of 25 frames/s.
        d += QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=1764 ! "
                            "audio/x-raw,rate=44100,channels=2 ! audioconvert ! ")
                 .arg(Recipe.Frames);
        d += Recipe.Container == TClipContainer::Matroska ? QStringLiteral("vorbisenc ! mux. ")
                                                        : QStringLiteral("audio/x-raw,format=S16LE ! mux. ");
    }
    return gst::RunPipelineToEnd(d, 30000, Error);
}

// Draws each frame's number as BarCodeBits vertical bars, the highest bit on the left; the
// patterns repeat after 2^BarCodeBits frames. A SoundFile takes precedence over ToneHz, and with
// neither the clip has no sound track. Width and Height should be even, because a chroma plane is
// counted as half the width by half the height.
bool MakeBarCodeClip(const QString& FileName, int Frames, int Width, int Height, QString* Error, double ToneHz,
                     const QString& SoundFile) {
    // The raw pictures first, then the encoder reads them as a stream.
    const QString raw = FileName + QStringLiteral(".i420");
    {
        // The enclosing block ends before the pipeline runs, so that f is closed and its buffered
        // data is in the file by then.
        QFile f(raw);
        if (!f.open(QIODevice::WriteOnly)) {
            if (Error)
                *Error = QStringLiteral("cannot write ") + raw;
            return false;
        }
        const int chroma = (Width / 2) * (Height / 2);
        // 128 is neutral chroma, so the bars stay grey; the loops below overwrite just the luma
        // plane.
        QByteArray picture(Width * Height + 2 * chroma, char(128));
        for (int n = 0; n < Frames; ++n) {
            for (int x = 0; x < Width; ++x) {
                // With 8 bits and a width of 80, for example, the bit is 7 - x / 10: columns 0 to
                // 9 show bit 7 and columns 70 to 79 show bit 0.
                const int bit = BarCodeBits - 1 - x * BarCodeBits / Width;
                const char y = (n >> bit) & 1 ? char(235) : char(16);
                for (int row = 0; row < Height; ++row)
                    picture[row * Width + x] = y;
            }
            f.write(picture);
        }
    }
    QString d = QStringLiteral("filesrc location=\"%1\" ! rawvideoparse format=i420 width=%2 height=%3 framerate=25/1 ! "
                               "x264enc pass=quant quantizer=12 key-int-max=10 bframes=0 ! "
                               "video/x-h264,profile=constrained-baseline ! h264parse ! matroskamux name=mux ! "
                               "filesink location=\"%4\"")
                    .arg(raw)
                    .arg(Width)
                    .arg(Height)
                    .arg(FileName);
    if (!SoundFile.isEmpty())
        d += QStringLiteral(" filesrc location=\"%1\" ! wavparse ! audioconvert ! vorbisenc ! mux.").arg(SoundFile);
    else if (ToneHz > 0)
        // One buffer of 1764 samples per frame: the sound lasts as long.
        d += QStringLiteral(" audiotestsrc wave=sine freq=%1 volume=0.333 num-buffers=%2 samplesperbuffer=1764 ! "
                            "audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ! mux.")
                 .arg(ToneHz)
                 .arg(Frames);
    const bool ok = gst::RunPipelineToEnd(d, 60000, Error);
    // Removed whether the pipeline succeeded or not; ok keeps the result for the caller.
    QFile::remove(raw);
    return ok;
}

bool MakeTwoPartClip(const QString& FileName, const TTwoPartClipRecipe& Recipe, QString* Error) {
    const QString video = FileName + QStringLiteral(".i420"), audio = FileName + QStringLiteral(".pcm");
    auto cannotWrite = [Error](const QString& Name) {
        if (Error)
            *Error = QStringLiteral("cannot write ") + Name;
        return false;
    };
    {
        // Studio-range BT.601, as the decoder's conversion expects it.
        auto picture = [&Recipe](unsigned Rgb) {
            // White (0xFFFFFF) becomes Y 235 with both chroma values 128; pure red (0xFF0000)
            // becomes Y 82, U 90, V 240. A part has one colour, so each plane is a single fill.
            const double r = (Rgb >> 16) & 0xFF, g = (Rgb >> 8) & 0xFF, b = Rgb & 0xFF;
            const int w = Recipe.Width, h = Recipe.Height, chroma = (w / 2) * (h / 2);
            QByteArray p(w * h + 2 * chroma, Qt::Uninitialized);
            std::memset(p.data(), int(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b)), size_t(w * h));
            std::memset(p.data() + w * h, int(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b)), size_t(chroma));
            std::memset(p.data() + w * h + chroma, int(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b)),
                        size_t(chroma));
            return p;
        };
        QFile f(video);
        if (!f.open(QIODevice::WriteOnly))
            return cannotWrite(video);
        const QByteArray first = picture(Recipe.FirstColour), second = picture(Recipe.SecondColour);
        // Integer halving gives an odd frame to the second part: of 5 frames, 2 show the first
        // colour and 3 the second.
        for (int n = 0; n < Recipe.Frames; ++n)
            f.write(n < Recipe.Frames / 2 ? first : second);
    }
    {
        QFile f(audio);
        if (!f.open(QIODevice::WriteOnly))
            return cannotWrite(audio);
        constexpr int Rate = 44100;
        // Widened before multiplying, since an int would overflow from 48696 frames on. 50 frames
        // give 88200 sample pairs and a half of 44100, so the tone changes after 1 s, together
        // with the picture.
        const int64_t frames = int64_t(Recipe.Frames) * Rate / 25, half = frames / 2;
        QByteArray pcm(qsizetype(frames * 4), Qt::Uninitialized);
        auto* s = reinterpret_cast<int16_t*>(pcm.data());
        for (int64_t i = 0; i < frames; ++i) {
            const double hz = i < half ? Recipe.FirstHz : Recipe.SecondHz;
            // Time restarts at the half, so the second tone begins at phase zero like the first.
            const double t = double(i < half ? i : i - half) / Rate;
            // Both channels get the same sample. Amplitude must not exceed 1, or the product
            // leaves the 16-bit range.
            s[2 * i] = s[2 * i + 1] = int16_t(std::lround(32767 * Recipe.Amplitude * std::sin(2 * M_PI * hz * t)));
        }
        f.write(pcm);
    }
    const QString d = QStringLiteral("filesrc location=\"%1\" ! rawvideoparse format=i420 width=%2 height=%3 framerate=25/1 ! "
                                     "x264enc pass=quant quantizer=12 key-int-max=10 bframes=0 ! "
                                     "video/x-h264,profile=constrained-baseline ! h264parse ! matroskamux name=mux ! "
                                     "filesink location=\"%4\" "
                                     "filesrc location=\"%5\" ! rawaudioparse format=pcm pcm-format=s16le sample-rate=44100 "
                                     "num-channels=2 ! audioconvert ! vorbisenc ! mux.")
                          .arg(video)
                          .arg(Recipe.Width)
                          .arg(Recipe.Height)
                          .arg(FileName, audio);
    const bool ok = gst::RunPipelineToEnd(d, 60000, Error);
    QFile::remove(video);
    QFile::remove(audio);
    return ok;
}

// Row is one line of pixels, Step the distance in bytes from one pixel to the next. The byte at
// Row itself is the one judged, so a caller picks a colour channel by where Row points.
int ReadBarCode(const unsigned char* Row, int Width, int Step) {
    int value = 0;
    for (int b = 0; b < BarCodeBits; ++b) {
        // Samples the middle of each bar, away from edges that encoding blurs. With 8 bits and a
        // width of 80 these are columns 5, 15 and so on up to 75.
        const int x = (2 * b + 1) * Width / (2 * BarCodeBits);
        const int v = Row[x * Step];
        // A value from 81 to 174 is neither dark nor bright enough, and one such bar makes the
        // whole code unreadable rather than a wrong number.
        if (v > 80 && v < 175)
            return -1;
        // The leftmost bar comes first and ends up as the highest bit, matching the drawing order:
        // dark, bright, bright as the last three bars add 3.
        value = value * 2 + (v >= 175 ? 1 : 0);
    }
    return value;
}

// The length is exact for rates divisible by 100: 2 s at 44100 Hz are 200 buffers of 441 samples.
// The division rounds down otherwise, so 11025 Hz gives 110 samples a buffer and 11000 for each
// second asked for.
bool MakeAudioClip(const QString& FileName, const TAudioClipRecipe& Recipe, QString* Error) {
    // 100 buffers per second of 1/100 s each.
    QString d = QStringLiteral("audiotestsrc wave=white-noise num-buffers=%1 samplesperbuffer=%2 ! "
                       "audio/x-raw,format=F32LE,rate=%3,channels=%4 ! audioconvert ! ")
            .arg(Recipe.Seconds * 100)
            .arg(Recipe.Rate / 100)
            .arg(Recipe.Rate)
            .arg(Recipe.Channels);
    switch (Recipe.Kind) {
    case TAudioClipKind::Wav:
        d += QStringLiteral("audio/x-raw,format=%1 ! wavenc ! ").arg(Recipe.Format);
        break;
    case TAudioClipKind::Flac:
        d += QStringLiteral("audio/x-raw,format=%1 ! flacenc ! ").arg(Recipe.Format);
        break;
    case TAudioClipKind::Vorbis:
        // Recipe.Format has no effect here; audioconvert hands the encoder a sample format that it
        // accepts.
        d += QStringLiteral("vorbisenc ! oggmux ! ");
        break;
    }
    d += QStringLiteral("filesink location=\"%1\"").arg(FileName);
    return gst::RunPipelineToEnd(d, 60000, Error);
}

// Walks the chunks after the 12-byte RIFF header and stops at the first data chunk. The three
// format pointers may be null and are filled only from a "fmt " chunk that comes before the data.
// On false, Data is unchanged.
bool ReadWavData(const QString& FileName, QByteArray& Data, int* Channels, int* Rate, int* BitsPerSample) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = f.readAll();
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE")
        return false;
    auto u32 = [&all](qsizetype At) {
        uint32_t v = 0;
        // Copied because a chunk may start at an unaligned address. The bytes are taken in the
        // host's order, which fits WAV's little-endian fields on a little-endian machine.
        std::memcpy(&v, all.constData() + At, 4);
        return v;
    };
    auto u16 = [&all](qsizetype At) {
        uint16_t v = 0;
        std::memcpy(&v, all.constData() + At, 2);
        return v;
    };
    for (qsizetype at = 12; at + 8 <= all.size();) {
        const QByteArray id = all.mid(at, 4);
        const qsizetype size = qsizetype(u32(at + 4));
        if (id == "fmt " && size >= 16) {
            // Offsets count from the chunk's start, with its 8-byte header: the channel count is
            // at byte 2 of the body, the rate at 4 and the bits per sample at 14.
            if (Channels)
                *Channels = u16(at + 10);
            if (Rate)
                *Rate = int(u32(at + 12));
            if (BitsPerSample)
                *BitsPerSample = u16(at + 22);
        } else if (id == "data") {
            // The size is cut to what the file holds, so a header that claims more yields the
            // bytes that are there.
            Data = all.mid(at + 8, std::min<qsizetype>(size, all.size() - at - 8));
            return true;
        }
        // Chunks are padded to an even length that their size field leaves out: a size of 5 moves
        // on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return false;
}

// Format is a GStreamer raw audio format name and sets the sample layout of the bytes in Data, so
// it should equal the format of the samples they are compared with.
bool DecodeAudioReference(const QString& FileName, const QString& Format, QByteArray& Data, QString* Error) {
    const QString wav = FileName + QStringLiteral(".reference.wav");
    const QString d = QStringLiteral("filesrc location=\"%1\" ! decodebin ! audioconvert ! audio/x-raw,format=%2 ! "
                                     "wavenc ! filesink location=\"%3\"")
                          .arg(FileName, Format, wav);
    if (!gst::RunPipelineToEnd(d, 60000, Error))
        return false;
    return ReadWavData(wav, Data);
}

} // namespace marlith::test
