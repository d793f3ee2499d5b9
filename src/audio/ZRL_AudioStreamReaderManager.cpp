#include "audio/ZRL_AudioStreamReaderManager.h"

#include "audio/ZRL_AudioStreamReader.h"
#include "core/Global_Log.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <vector>

namespace marlith {

namespace readermanager_detail {

// The longest the manager waits for its list; a wait that runs out is
// logged and the operation skipped.
constexpr uint32_t ListWaitMS = 10000;

std::atomic<TZRL_AudioStreamReaderManager*> Published{nullptr};

bool Closing() { return StreamingMediaDataHooks().ProgramIsShuttingDown(); }

// Holds the list shared or exclusive for one scope.
class TListHold {
public:
    TListHold(TZRLMultiReadSingleWriteAccessSection& Lock, bool Write, const char* What) : FLock(Lock), FWrite(Write) {
        FHeld = Write ? Lock.EnterForWriting(ListWaitMS) : Lock.Enter(ListWaitMS);
        if (!FHeld)
            AudioStreamManagerLog(QStringLiteral("AudioStreamReaderManager.") + QLatin1String(What) +
                                  QStringLiteral(": the reader list was not free within ") +
                                  QString::number(ListWaitMS) + QStringLiteral("ms"));
    }
    ~TListHold() { Release(); }
    TListHold(const TListHold&) = delete;
    TListHold& operator=(const TListHold&) = delete;
    bool Held() const { return FHeld; }
    void Release() {
        if (!FHeld)
            return;
        FHeld = false;
        if (FWrite)
            FLock.LeaveFromWriting();
        else
            FLock.Leave();
    }

private:
    TZRLMultiReadSingleWriteAccessSection& FLock;
    const bool FWrite;
    bool FHeld;
};

} // namespace readermanager_detail

using namespace readermanager_detail;

const std::array<float, 21>& DefaultAudioStreamVolumeCurve() {
    static const std::array<float, 21> curve = [] {
        std::array<float, 21> c{};
        c.fill(1.0f);
        return c;
    }();
    return curve;
}

void AudioStreamManagerLog(const QString& Text, const QString& Source) {
    LogMessage(Text, true, Source.isEmpty() ? QStringLiteral("KTR Audiostream-Manager") : Source, false);
}

TZRL_AudioStreamReaderManager* PublishedAudioStreamReaderManager() { return Published.load(); }
void PublishAudioStreamReaderManager(TZRL_AudioStreamReaderManager* Manager) {
    // Descriptions freed by their commands (a load-object command's clip)
    // are let go by the published manager's readers before they go.
    SetStreamingMediaDataReleasedHandler([](const TZRL_StreamingMediaDataObject* Data) {
        if (TZRL_AudioStreamReaderManager* m = Published.load())
            m->ForgetMediaData(Data);
    });
    Published.store(Manager);
}

TZRL_AudioStreamReaderManager::TZRL_AudioStreamReaderManager() = default;

TZRL_AudioStreamReaderManager::~TZRL_AudioStreamReaderManager() {
    UnloadAllStreams();
    TZRL_AudioStreamReaderManager* self = this;
    Published.compare_exchange_strong(self, nullptr);
}

bool TZRL_AudioStreamReaderManager::LockStreams(uint32_t WaitTime, bool LockForWriting) {
    return LockForWriting ? FStreams_Mutex.EnterForWriting(WaitTime) : FStreams_Mutex.Enter(WaitTime);
}

void TZRL_AudioStreamReaderManager::UnlockStreams(bool LockForWriting) {
    if (LockForWriting)
        FStreams_Mutex.LeaveFromWriting();
    else
        FStreams_Mutex.Leave();
}

int32_t TZRL_AudioStreamReaderManager::Find(const QString& Key) const {
    int32_t lo = 0, hi = int32_t(FStreamList.size()) - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const int c = FStreamList[size_t(mid)].first.compare(Key, Qt::CaseInsensitive);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -(lo + 1);
}

TZRL_AudioStreamReader* TZRL_AudioStreamReaderManager::GetStream(int32_t Index) {
    TListHold hold(FStreams_Mutex, false, "GetStream");
    if (!hold.Held() || Index < 0 || Index >= int32_t(FStreamList.size()))
        return nullptr;
    return FStreamList[size_t(Index)].second.get();
}

int32_t TZRL_AudioStreamReaderManager::GetStreamCount() {
    TListHold hold(FStreams_Mutex, false, "GetStreamCount");
    return hold.Held() ? int32_t(FStreamList.size()) : 0;
}

TZRL_AudioStreamReader* TZRL_AudioStreamReaderManager::AddOrUpdateStream(
    bool LoadIt, TSpurControlClass TrackType, int32_t Address, int32_t aCommandGUID,
    TZRL_StreamingMediaDataObject* Commands_StreamingMediaDataObject, TCommandList* aVolumePointsCommandList,
    int64_t aFadeInTime, int64_t aFadeOutTime, int64_t CurrentUpdateStreamTime) {
    if (Closing())
        return nullptr;
    const QString key = QString::number(aCommandGUID);
    TZRL_StreamingMediaDataObject* data = Commands_StreamingMediaDataObject;
    if (!LoadIt || !data || data->SourceName().isEmpty() || data->AudioSourceIndex() < 0) {
        TListHold hold(FStreams_Mutex, false, "AddOrUpdateStream");
        const int32_t i = hold.Held() ? Find(key) : -1;
        if (i >= 0)
            FStreamList[size_t(i)].second->SetToBeReleased(true);
        return nullptr;
    }
    std::unique_ptr<TZRL_AudioStreamReader> surplus;
    TZRL_AudioStreamReader* result = nullptr;
    try {
        TListHold hold(FStreams_Mutex, false, "AddOrUpdateStream");
        if (!hold.Held())
            return nullptr;
        const int32_t i = Find(key);
        // A reader of the same command number that follows another clip
        // (a command of another project, a clip since deleted) is not this
        // clip's: it is replaced below, never fed this clip's description.
        if (i >= 0 && FStreamList[size_t(i)].second->FollowsData(data)) {
            TZRL_AudioStreamReader* r = FStreamList[size_t(i)].second.get();
            if (r->VolumePointsCommandList() != aVolumePointsCommandList)
                r->SetVolumePointsCommandList(aVolumePointsCommandList);
            if (r->FadeInTime() != aFadeInTime)
                r->SetFadeInTime(aFadeInTime);
            if (r->FadeOutTime() != aFadeOutTime)
                r->SetFadeOutTime(aFadeOutTime);
            if (r->AssignedTrackType() != TrackType)
                r->SetAssignedTrackType(TrackType);
            if (r->AssignedAddress() != Address)
                r->SetAssignedAddress(Address);
            if (!r->OwnMediaData()->SameDataAs(data, false, true, true, true))
                r->TriggerUpdateStreamingMediaDataObject();
            r->SetAssignedUpdateStreamTime(CurrentUpdateStreamTime);
            return r;
        }
        auto reader = std::make_unique<TZRL_AudioStreamReader>(this, TrackType, Address, aCommandGUID, data, false,
                                                               QString(), 0);
        reader->SetVolumePointsCommandList(aVolumePointsCommandList);
        reader->SetFadeInTime(aFadeInTime);
        reader->SetFadeOutTime(aFadeOutTime);
        reader->SetAssignedUpdateStreamTime(CurrentUpdateStreamTime);
        // The section lets a reader ask to write; another thread may have
        // added the same command meanwhile, so look again.
        TListHold write(FStreams_Mutex, true, "AddOrUpdateStream");
        if (!write.Held()) {
            surplus = std::move(reader);
        } else if (const int32_t j = Find(key); j >= 0 && FStreamList[size_t(j)].second->FollowsData(data)) {
            result = FStreamList[size_t(j)].second.get();
            result->SetAssignedUpdateStreamTime(CurrentUpdateStreamTime);
            surplus = std::move(reader);
        } else if (j >= 0) {
            result = reader.get();
            surplus = std::move(FStreamList[size_t(j)].second);
            FStreamList[size_t(j)].second = std::move(reader);
        } else {
            result = reader.get();
            FStreamList.insert(FStreamList.begin() + (-j - 1), TEntry(key, std::move(reader)));
        }
    } catch (const std::exception& e) {
        AudioStreamManagerLog(QStringLiteral("AudioStreamReaderManager.AddOrUpdateStream exception: ") +
                              QString::fromUtf8(e.what()));
        result = nullptr;
    }
    surplus.reset(); // outside the lock: freeing waits for the reader's thread
    return result;
}

void TZRL_AudioStreamReaderManager::FreeReaders(std::vector<std::unique_ptr<TZRL_AudioStreamReader>>& Readers) {
    while (!Readers.empty()) {
        std::unique_ptr<TZRL_AudioStreamReader> r = std::move(Readers.back());
        Readers.pop_back();
        try {
            r.reset();
        } catch (const std::exception& e) {
            AudioStreamManagerLog(QString::fromUtf8(e.what()));
        }
    }
}

void TZRL_AudioStreamReaderManager::CheckUpdateStreamTimeAndRemoveNonNeededStreams(int64_t Value, int64_t CheckPosFrom,
                                                                                   int64_t CheckPosTo) {
    if (Closing())
        return;
    std::vector<std::unique_ptr<TZRL_AudioStreamReader>> removed;
    {
        TListHold hold(FStreams_Mutex, true, "CheckUpdateStreamTimeAndRemoveNonNeededStreams");
        if (!hold.Held())
            return;
        for (int32_t i = int32_t(FStreamList.size()) - 1; i >= 0; --i) {
            TZRL_AudioStreamReader* r = FStreamList[size_t(i)].second.get();
            TZRL_StreamingMediaDataObject* own = r->OwnMediaData();
            const bool stale = r->AssignedUpdateStreamTime() != Value &&
                               (CheckPosFrom == CheckPosTo || own->EndPos() < CheckPosFrom || CheckPosTo < own->StartPos());
            if (r->ToBeReleased() || own->AudioSourceIndex() < 0 || stale) {
                removed.push_back(std::move(FStreamList[size_t(i)].second));
                FStreamList.erase(FStreamList.begin() + i);
            }
        }
    }
    // Freed last collected first, outside the lock.
    FreeReaders(removed);
}

void TZRL_AudioStreamReaderManager::DeleteStream(int32_t aCommandGUID) {
    // Unlinked under the lock, ended outside it: a reader's thread takes its
    // time to finish, and the mixing passes must not wait for it.
    std::vector<std::unique_ptr<TZRL_AudioStreamReader>> removed;
    {
        TListHold hold(FStreams_Mutex, true, "DeleteStream");
        if (!hold.Held())
            return;
        const int32_t i = Find(QString::number(aCommandGUID));
        if (i < 0)
            return;
        removed.push_back(std::move(FStreamList[size_t(i)].second));
        FStreamList.erase(FStreamList.begin() + i);
    }
    FreeReaders(removed);
}

void TZRL_AudioStreamReaderManager::ForgetMediaData(const TZRL_StreamingMediaDataObject* Data) {
    if (!Data)
        return;
    // A freed clip asks this under the command lists' lock, while a refill
    // may hold the reader list and wait for the command lists: the readers
    // that followed the description let go of it at once, with the list
    // only read. They leave the list (so that a later clip under the same
    // command number gets a reader of its own) and end once the calling
    // thread has let the command lists go: ending a reader's thread takes
    // longer than a refill waits for the lists.
    std::vector<const TZRL_AudioStreamReader*> forgotten;
    {
        TListHold hold(FStreams_Mutex, false, "ForgetMediaData");
        if (!hold.Held())
            return;
        for (const TEntry& e : FStreamList)
            if (e.second->ForgetAssignedData(Data))
                forgotten.push_back(e.second.get());
    }
    if (forgotten.empty())
        return;
    TCommandListmanager::AfterExclusiveAccess([forgotten] {
        if (TZRL_AudioStreamReaderManager* m = Published.load())
            m->RemoveForgottenReaders(forgotten);
    });
}

void TZRL_AudioStreamReaderManager::RemoveForgottenReaders(const std::vector<const TZRL_AudioStreamReader*>& Forgotten) {
    std::vector<std::unique_ptr<TZRL_AudioStreamReader>> removed;
    {
        TListHold hold(FStreams_Mutex, true, "ForgetMediaData");
        if (!hold.Held())
            return;
        // Only pointers compared: a forgotten reader the mixer's release
        // pass freed meanwhile is not in the list any more.
        for (size_t i = FStreamList.size(); i-- > 0;) {
            TZRL_AudioStreamReader* r = FStreamList[i].second.get();
            if (std::find(Forgotten.begin(), Forgotten.end(), r) != Forgotten.end() && r->ToBeReleased()) {
                removed.push_back(std::move(FStreamList[i].second));
                FStreamList.erase(FStreamList.begin() + std::ptrdiff_t(i));
            }
        }
    }
    FreeReaders(removed);
}

void TZRL_AudioStreamReaderManager::UnloadAllStreams() {
    std::vector<std::unique_ptr<TZRL_AudioStreamReader>> removed;
    {
        TListHold hold(FStreams_Mutex, true, "UnloadAllStreams");
        if (!hold.Held())
            return;
        for (int32_t i = int32_t(FStreamList.size()) - 1; i >= 0; --i)
            removed.push_back(std::move(FStreamList[size_t(i)].second));
        FStreamList.clear();
    }
    FreeReaders(removed);
}

bool TZRL_AudioStreamReaderManager::RemoveStreamFromList(TZRL_AudioStreamReader* Reader) {
    if (!Reader)
        return false;
    TListHold hold(FStreams_Mutex, true, "RemoveStreamFromList");
    if (!hold.Held())
        return false;
    const int32_t i = Find(QString::number(Reader->AssignedGUID()));
    if (i < 0 || FStreamList[size_t(i)].second.get() != Reader)
        return false;
    // The caller owns the reader from now on.
    (void)FStreamList[size_t(i)].second.release();
    FStreamList.erase(FStreamList.begin() + i);
    return true;
}

} // namespace marlith
