#pragma once

// Media clips made at test time with GStreamer: test pictures and tones,
// H.264 video (4:2:0, so every decoder takes it) in several containers.

#include <QByteArray>
#include <QString>

namespace marlith::test {

enum class TClipContainer { Matroska, Avi, Mp4 };

struct TClipRecipe {
    TClipContainer Container = TClipContainer::Matroska;
    bool Video = true;
    bool Audio = true; // Matroska: Vorbis; AVI: 16-bit PCM; MP4: none
    int Frames = 25;   // at 25 frames/s
    int Width = 160;
    int Height = 120;
};

// Writes the clip; false with the reason in Error.
bool MakeMediaClip(const QString& FileName, const TClipRecipe& Recipe, QString* Error = nullptr);

// A 25 frames/s clip whose every frame shows its index as a bar code:
// BarCodeBits vertical bars of equal width over the whole picture, the most
// significant bit on the left, white for 1 and black for 0. H.264 (I420) in
// Matroska, encoded at a fine quantizer so the bars stay clean. With ToneHz
// above 0 the clip also sounds a stereo sine of that pitch at a third of
// full scale (44.1 kHz, Vorbis) for the same time; with SoundFile (a wave
// file) the clip sounds that instead.
inline constexpr int BarCodeBits = 8;
bool MakeBarCodeClip(const QString& FileName, int Frames, int Width, int Height, QString* Error = nullptr,
                     double ToneHz = 0, const QString& SoundFile = {});
// The index a picture of bars shows, from a row of luminance or grey values
// (0..255) across the picture's width; -1 when a bar is neither light nor
// dark.
int ReadBarCode(const unsigned char* Row, int Width, int Step);

// A 25 frames/s clip in two halves of Frames / 2 frames: the first half
// shows FirstColour and sounds a sine of FirstHz, the second SecondColour and
// SecondHz (stereo, 44.1 kHz, Vorbis). H.264 (I420) in Matroska.
struct TTwoPartClipRecipe {
    int Frames = 150;
    int Width = 160;
    int Height = 120;
    unsigned FirstColour = 0xFF0000, SecondColour = 0x0000FF; // 0xRRGGBB
    double FirstHz = 440, SecondHz = 1320;
    double Amplitude = 0.3;
};
bool MakeTwoPartClip(const QString& FileName, const TTwoPartClipRecipe& Recipe, QString* Error = nullptr);

enum class TAudioClipKind { Wav, Flac, Vorbis };

// White noise (every frame distinct) of Channels x Rate in Format
// ("S16LE", "S24LE", "F32LE"; Vorbis ignores it), Seconds long.
struct TAudioClipRecipe {
    TAudioClipKind Kind = TAudioClipKind::Wav;
    int Channels = 2;
    int Rate = 44100;
    QString Format = QStringLiteral("S16LE");
    int Seconds = 8;
};
bool MakeAudioClip(const QString& FileName, const TAudioClipRecipe& Recipe, QString* Error = nullptr);

// The interleaved PCM of a WAV file's data chunk; false when the file is no
// plain WAV file.
bool ReadWavData(const QString& FileName, QByteArray& Data, int* Channels = nullptr, int* Rate = nullptr,
                 int* BitsPerSample = nullptr);
// Decodes any audio file to PCM of Format ("S16LE", "S24LE", "S32LE",
// "F32LE", "U8") with GStreamer's own decoder, as a reference.
bool DecodeAudioReference(const QString& FileName, const QString& Format, QByteArray& Data, QString* Error = nullptr);

} // namespace marlith::test
