#include "core/Globale_Definitionen_AccessSection.h"

#include "core/Global_Log.h"
#include "platform/os/ThreadUtils.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace marlith {

struct TZRLMultiReadSingleWriteAccessSection::TData {
    // What one thread holds of the section; removed when it holds nothing.
    struct TThreadHold {
        std::thread::id Thread;
        int Reads = 0;
        int Writes = 0;
        // Counted among the active readers (not while writing or waiting to
        // upgrade).
        bool CountedReader = false;
    };

    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<TThreadHold> Holds;
    std::thread::id Writer;
    bool HasWriter = false;
    int ActiveReaders = 0;
    int WaitingWriters = 0;

    TData() { Holds.reserve(8); }

    TThreadHold* Find(std::thread::id Id) {
        for (TThreadHold& h : Holds)
            if (h.Thread == Id)
                return &h;
        return nullptr;
    }

    TThreadHold& FindOrAdd(std::thread::id Id) {
        if (TThreadHold* h = Find(Id))
            return *h;
        Holds.push_back(TThreadHold{Id});
        return Holds.back();
    }

    void RemoveIfEmpty(std::thread::id Id) {
        for (size_t i = 0; i < Holds.size(); ++i) {
            if (Holds[i].Thread == Id && Holds[i].Reads == 0 && Holds[i].Writes == 0) {
                Holds[i] = Holds.back();
                Holds.pop_back();
                return;
            }
        }
    }

    // Waits until Pred holds or the waiting time is over; Infinite waits in
    // slices and logs a long wait once.
    template <class TPred>
    bool Wait(std::unique_lock<std::mutex>& Guard, uint32_t WaitingTime, const char* What, TPred Pred) {
        using TClock = std::chrono::steady_clock;
        const auto start = TClock::now();
        if (WaitingTime != Infinite)
            return Changed.wait_until(Guard, start + std::chrono::milliseconds(WaitingTime), Pred);
        bool logged = false;
        while (!Pred()) {
            Changed.wait_for(Guard, std::chrono::seconds(1));
            if (!logged && TClock::now() - start >= std::chrono::seconds(10)) {
                logged = true;
                Guard.unlock();
                GlobalLog(QStringLiteral("TZRLMultiReadSingleWriteAccessSection: thread @ID[") +
                          QString::number(os::CurrentThreadId()) + QStringLiteral("] still waiting for ") +
                          QLatin1String(What) + QStringLiteral(" after 10000 ms..."));
                Guard.lock();
            }
        }
        return true;
    }
};

TZRLMultiReadSingleWriteAccessSection::TZRLMultiReadSingleWriteAccessSection()
    : FLock(std::make_unique<TData>()) {}

TZRLMultiReadSingleWriteAccessSection::~TZRLMultiReadSingleWriteAccessSection() = default;

bool TZRLMultiReadSingleWriteAccessSection::Enter(uint32_t WaitingTime) {
    TData& d = *FLock;
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock guard(d.Lock);
    if (TData::TThreadHold* h = d.Find(me); h && (h->Reads > 0 || h->Writes > 0)) {
        ++h->Reads;
        return true;
    }
    // A waiting writer holds back new readers.
    if (!d.Wait(guard, WaitingTime, "read access", [&d] { return !d.HasWriter && d.WaitingWriters == 0; }))
        return false;
    TData::TThreadHold& h = d.FindOrAdd(me);
    h.Reads = 1;
    h.CountedReader = true;
    ++d.ActiveReaders;
    return true;
}

void TZRLMultiReadSingleWriteAccessSection::Leave() {
    TData& d = *FLock;
    const std::thread::id me = std::this_thread::get_id();
    bool held = false;
    bool lastReader = false;
    {
        std::lock_guard guard(d.Lock);
        if (TData::TThreadHold* h = d.Find(me); h && h->Reads > 0) {
            held = true;
            if (--h->Reads == 0 && h->CountedReader) {
                h->CountedReader = false;
                lastReader = --d.ActiveReaders == 0;
            }
            d.RemoveIfEmpty(me);
        }
    }
    if (lastReader)
        d.Changed.notify_all();
    if (!held)
        GlobalLog(QStringLiteral("TZRLMultiReadSingleWriteAccessSection.Leave: no read access held"));
}

bool TZRLMultiReadSingleWriteAccessSection::EnterForWriting(uint32_t WaitingTime) {
    TData& d = *FLock;
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock guard(d.Lock);
    if (d.HasWriter && d.Writer == me) {
        ++d.FindOrAdd(me).Writes;
        return true;
    }
    TData::TThreadHold* h = d.Find(me);
    const bool upgrade = h && h->CountedReader;
    if (upgrade) {
        h->CountedReader = false;
        --d.ActiveReaders;
    }
    ++d.WaitingWriters;
    if (upgrade)
        d.Changed.notify_all();
    const bool granted =
        d.Wait(guard, WaitingTime, "write access", [&d] { return !d.HasWriter && d.ActiveReaders == 0; });
    --d.WaitingWriters;
    if (granted) {
        d.HasWriter = true;
        d.Writer = me;
        d.FindOrAdd(me).Writes = 1;
        return true;
    }
    if (upgrade) {
        // The thread read before the call and reads again after it; only
        // another thread's write can delay that.
        d.Wait(guard, Infinite, "its read access back", [&d] { return !d.HasWriter; });
        TData::TThreadHold& again = d.FindOrAdd(me);
        again.CountedReader = true;
        ++d.ActiveReaders;
    }
    guard.unlock();
    d.Changed.notify_all(); // readers held back by this request may go on
    return false;
}

void TZRLMultiReadSingleWriteAccessSection::LeaveFromWriting() {
    TData& d = *FLock;
    const std::thread::id me = std::this_thread::get_id();
    bool held = false;
    bool released = false;
    {
        std::lock_guard guard(d.Lock);
        TData::TThreadHold* h = d.Find(me);
        if (d.HasWriter && d.Writer == me && h && h->Writes > 0) {
            held = true;
            if (--h->Writes == 0) {
                released = true;
                d.HasWriter = false;
                // A thread that still reads goes on reading without a gap.
                if (h->Reads > 0) {
                    h->CountedReader = true;
                    ++d.ActiveReaders;
                }
                d.RemoveIfEmpty(me);
            }
        }
    }
    if (released)
        d.Changed.notify_all();
    if (!held)
        GlobalLog(
            QStringLiteral("TZRLMultiReadSingleWriteAccessSection.LeaveFromWriting: no write access held"));
}

} // namespace marlith
