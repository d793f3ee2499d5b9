#pragma once

// The audio stream readers the wave mixer needs at the moment, one per
// command (the clips of the wave tracks, the video objects' sound), kept in
// a list sorted by the command ID as decimal text. The mixer thread adds and
// updates them in its stream-update pass and then drops every reader that
// pass did not touch; while it mixes it holds the shared lock and walks the
// readers. Deleting a command removes its reader; a new project empties
// the list. Readers are freed outside the lock (except in DeleteStream);
// freeing one waits for its thread.

#include "core/Globale_Definitionen_AccessSection.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace marlith {

class TZRL_AudioStreamReader;
class TZRL_StreamingMediaDataObject;
class TCommandList;
class TSpurControlClassInfo;
using TSpurControlClass = const TSpurControlClassInfo*;

// The volume curve of a reader without volume points: 21 channels at 1.0.
const std::array<float, 21>& DefaultAudioStreamVolumeCurve();

// The log line of the manager; source "KTR Audiostream-Manager" when none.
void AudioStreamManagerLog(const QString& Text, const QString& Source = QString());

class TZRL_AudioStreamReaderManager {
public:
    TZRL_AudioStreamReaderManager();
    // Frees every reader; clears the published manager when it is this one.
    ~TZRL_AudioStreamReaderManager();
    TZRL_AudioStreamReaderManager(const TZRL_AudioStreamReaderManager&) = delete;
    TZRL_AudioStreamReaderManager& operator=(const TZRL_AudioStreamReaderManager&) = delete;

    // Shared (or exclusive) hold of the list for a walk with GetStream;
    // false when not taken within WaitTime ms.
    bool LockStreams(uint32_t WaitTime, bool LockForWriting);
    void UnlockStreams(bool LockForWriting);
    // The reader at Index of the sorted list; nullptr outside 0..count-1.
    TZRL_AudioStreamReader* GetStream(int32_t Index);
    int32_t GetStreamCount();

    // The reader of the command, created when there is none, updated when
    // there is; nullptr (and the reader marked for release) when LoadIt is
    // false or the description has no source or no audio stream.
    TZRL_AudioStreamReader* AddOrUpdateStream(bool LoadIt, TSpurControlClass TrackType, int32_t Address,
                                              int32_t aCommandGUID,
                                              TZRL_StreamingMediaDataObject* Commands_StreamingMediaDataObject,
                                              TCommandList* aVolumePointsCommandList, int64_t aFadeInTime,
                                              int64_t aFadeOutTime, int64_t CurrentUpdateStreamTime);
    void DeleteStream(int32_t aCommandGUID);
    // A clip's description is about to be freed (its command is destroyed,
    // for instance with its project): every reader that follows it lets go
    // of it and is freed by the next release pass.
    void ForgetMediaData(const TZRL_StreamingMediaDataObject* Data);
    void UnloadAllStreams();
    // Frees every reader marked for release, without audio, or whose stamp
    // differs from Value while (CheckPosFrom == CheckPosTo or its clip lies
    // outside CheckPosFrom..CheckPosTo).
    void CheckUpdateStreamTimeAndRemoveNonNeededStreams(int64_t Value, int64_t CheckPosFrom, int64_t CheckPosTo);
    bool RemoveStreamFromList(TZRL_AudioStreamReader* Reader);

private:
    using TEntry = std::pair<QString, std::unique_ptr<TZRL_AudioStreamReader>>;
    // Index of the key in the sorted list, or where it would go (negative:
    // -(position + 1)).
    int32_t Find(const QString& Key) const;
    static void FreeReaders(std::vector<std::unique_ptr<TZRL_AudioStreamReader>>& Readers);
    // Takes the readers of Forgotten that are still in the list out of it
    // and ends them (ForgetMediaData's second half).
    void RemoveForgottenReaders(const std::vector<const TZRL_AudioStreamReader*>& Forgotten);
    TZRLMultiReadSingleWriteAccessSection FStreams_Mutex;
    std::vector<TEntry> FStreamList;
};

// The mixer's manager, published while it lives (nullptr when none).
TZRL_AudioStreamReaderManager* PublishedAudioStreamReaderManager();
void PublishAudioStreamReaderManager(TZRL_AudioStreamReaderManager* Manager);

} // namespace marlith
