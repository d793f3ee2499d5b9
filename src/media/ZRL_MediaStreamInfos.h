#pragma once

// One stream of a media source: its number and name, video or audio, its
// media type and the details derived from the media type's format block
// (picture rectangle, aspect ratio, frame rate, audio format) with its
// duration. Only the details and the three GUIDs are stored; the format block
// itself never is.

#include "core/Globale_Typen.h"
#include "media/ZRL_streamingMEDIA_Types.h"

#include <QString>
#include <cstdint>
#include <mutex>

namespace marlith {

class TSectionItemDatei;
class TZRLFileStream;

struct TZRL_MediaStreamDataBlock {
    int32_t FStreamID = 0;
    QString FStreamDescription;
    bool FIsVideo = false;
    bool FIsAudio = false;
    TRect FVideoRect;
    double FVideoAspectRatio = 0.0;
    double FDurationS = 0.0;
    uint32_t FDurationMS = 0;
    int64_t FDuration = 0;
    double FFramerateFPS = 1.0;
    int32_t FAudioChannelCount = 0;
    int32_t FAudioBitsPerSample = 0;
    int32_t FAudioBytesPerSecond = 0;
    bool FAudioIsFloat = false;
};

class TZRL_MediaStreamInfos {
public:
    // Without a source: the defaults (frame rate 1.0, nothing else). With a
    // source: a copy of its stored details, its stream ID included, and of
    // its media type; the views into the format block are derived again.
    explicit TZRL_MediaStreamInfos(int32_t StreamID, const TZRL_MediaStreamInfos* FSource = nullptr);
    ~TZRL_MediaStreamInfos();
    TZRL_MediaStreamInfos(const TZRL_MediaStreamInfos&) = delete;
    TZRL_MediaStreamInfos& operator=(const TZRL_MediaStreamInfos&) = delete;

    // Keeps the object still across several reads (re-entrant).
    void Lock() { FAccessCS.lock(); }
    void UnLock() { FAccessCS.unlock(); }

    // Derives the details from the media type; true when a bitmap info
    // header is known.
    bool CheckStreamInfos();

    // Sets the stream's facts as the graph builder finds them.
    void SetStreamInfo(int32_t StreamID, const QString& Description, bool IsVideo, bool IsAudio);
    void SetMediaType(const TZRL_MediaType& MediaType);
    void SetDuration(int64_t Duration);

    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section, const QString& ItemBase);
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section, const QString& ItemBase);
    void BinaryReadData(TZRLFileStream& Datei);
    void BinaryWriteData(TZRLFileStream& Datei);

    // Stored fields, read without the lock.
    int32_t StreamID() const { return FStoredData.FStreamID; }
    QString StreamDescription() const { return FStoredData.FStreamDescription; }
    bool IsVideo() const { return FStoredData.FIsVideo; }
    bool IsAudio() const { return FStoredData.FIsAudio; }
    double DurationS() const { return FStoredData.FDurationS; }
    uint32_t DurationMS() const { return FStoredData.FDurationMS; }
    int64_t Duration() const { return FStoredData.FDuration; }
    int32_t AudioChannelCount() const { return FStoredData.FAudioChannelCount; }
    int32_t AudioBitsPerSample() const { return FStoredData.FAudioBitsPerSample; }
    bool AudioIsFloat() const { return FStoredData.FAudioIsFloat; }
    int32_t AudioBytesPerSecond() const { return FStoredData.FAudioBytesPerSecond; }

    // Views into the format block (nil until derived).
    const uint8_t* VideoInfoHeader() const { return FMediaInfoPointers.FVideoInfoHeader; }
    const uint8_t* VideoInfoHeader2() const { return FMediaInfoPointers.FVideoInfoHeader2; }
    const uint8_t* MPEG1VideoInfo() const { return FMediaInfoPointers.FMPEG1VideoInfo; }
    const uint8_t* MPEG2VideoInfo() const { return FMediaInfoPointers.FMPEG2VideoInfo; }
    const uint8_t* bmiHeader() const { return FMediaInfoPointers.FbmiHeader; }
    const uint8_t* WaveFormatExtensible() const { return FMediaInfoPointers.FWaveFormatExtensible; }
    const uint8_t* WaveFormatEx() const { return FMediaInfoPointers.FWaveFormatEx; }

    // After CheckStreamInfos, under the lock.
    TZRL_MediaType MediaType();
    TGUID StreamType();
    TGUID StreamSubType();
    double FramerateFPS();
    double AspectRatio();
    TRect VideoRect();
    int64_t AvgTimePerFrame();
    int32_t AudioSampleRate();

private:
    const TZRL_MediaType& MediaTypeChecked();
    void ClearPointers() { FMediaInfoPointers = {}; }

    std::recursive_mutex FAccessCS;
    bool CheckVideoInfos_Rekursion = false;
    TZRL_MediaStreamDataBlock FStoredData;
    TZRL_MediaType FMediaType;
    TZRL_MediaInfoTypePointers FMediaInfoPointers;
};

// The shared empty stream that stands for a missing one; exists while the
// streaming media unit is initialised (nullptr otherwise).
TZRL_MediaStreamInfos* EmptyMediaStreamInfos();
// Installed and removed by that unit gate; the object stays the gate's.
void SetEmptyMediaStreamInfos(TZRL_MediaStreamInfos* Infos);

} // namespace marlith
