#pragma once

// Live clock streams: free-running clocks, independent of the play position,
// that advance with the program clock at their own speed rate. Live streams,
// fades and text animations of the scene run on them, remote commands and
// interactivity read them, and the show network keeps a client's clocks in
// step with its server's. Each stream hands out reference-counted slave
// clocks, keyed by an ID text, with a status, speed rate and base position of
// their own that travel over the show network as a short text.
//
// Any thread reads positions; each stream guards its clock values (and those
// of its slaves) with one lock and its slave list with another, never holding
// the list lock while it takes the clock lock.

#include "core/Global_StartupManager.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace marlith {

class TLiveClockStream;
class TLiveClockStream_Slave;

// The time base of the streams: a program clock in milliseconds and the
// position units per millisecond.
struct TLiveClockTimeBase {
    int64_t (*ClockMS)() = nullptr;
    int32_t SampleRateForMS = 10000;
};

// Where a slave's status goes when it changes: the show network sends it to
// the clients. Default: nowhere (false).
class TLiveClockSlaveSender {
public:
    virtual ~TLiveClockSlaveSender() = default;
    virtual bool SendLiveClockSlaveStatus(int32_t StreamAddress, const QString& SlaveID,
                                          const QString& StatusText) = 0;
};
void SetLiveClockSlaveSender(TLiveClockSlaveSender* Sender);

// The clock values of one stream, shared by the stream and its slaves so a
// slave that outlives its stream keeps a working clock.
struct TLiveClockStreamState {
    explicit TLiveClockStreamState(const TLiveClockTimeBase& Base) : TimeBase(Base) {}
    int64_t Position();
    // Under FGetSet_CS.
    int64_t PositionLocked() const;

    TLiveClockTimeBase TimeBase;
    mutable std::recursive_mutex FGetSet_CS;
    int64_t FPosition = 0;
    int64_t FTimeGetTimeDynamicBasePosition = 0;
    int64_t FTimeGetTimeOffset = 0;
    double FSpeedRate = 1.0;
};

class TLiveClockStream_Slave {
public:
    TLiveClockStream_Slave(std::shared_ptr<TLiveClockStreamState> Clock, int32_t StreamAddress, QString ID);
    TLiveClockStream_Slave(const TLiveClockStream_Slave&) = delete;
    TLiveClockStream_Slave& operator=(const TLiveClockStream_Slave&) = delete;

    const QString& ID() const { return FID; }
    int32_t RefCount() const { return FRefCount.load(); }
    void RefCount_Inc() { FRefCount.fetch_add(1); }
    int32_t RefCount_Dec() { return FRefCount.fetch_sub(1) - 1; }

    // While playing: base + (stream position − offset) × speed; otherwise
    // the position where it stopped.
    int64_t GetPosition() const;
    double SpeedRate() const;
    void SetSpeedRate(double Value);
    TMediaStatus Status() const;
    void SetStatus(TMediaStatus Value);

    // "status;speed;base;offset" with "." as the decimal separator.
    QString KTRNET_Sync_SendStr() const;
    bool KTRNET_Sync_SendStatus();
    // Sends when more than a second passed since the last periodic send.
    bool KTRNET_Sync_SendStatus_Periodically();
    // Takes four ";" fields off SendStr: status, speed, base, offset. A field
    // that does not parse, a status outside 0..4 or a speed that is not
    // finite keeps its value. True.
    bool KTRNET_Sync_ProcessStr(QString& SendStr);

    int64_t BasePosition() const;
    int64_t Offset() const;

private:
    // Under the clock lock: the position now, and starting over from it.
    int64_t PositionLocked() const;
    void RebaseLocked();

    std::shared_ptr<TLiveClockStreamState> FClock;
    int32_t FStreamAddress;
    QString FID;
    std::atomic<int32_t> FRefCount{0};
    TMediaStatus FStatus = msStopped;
    double FSpeedRate = 0.0;
    int64_t FPosition = 0;
    int64_t FBasePosition = 0;
    int64_t FOffset = 0;
    int64_t FLastTime_KTRNET_Sync_SendStatus_Periodically = 0;
};

class TLiveClockStream {
public:
    TLiveClockStream(int32_t Address, const TLiveClockTimeBase& TimeBase);
    ~TLiveClockStream();
    TLiveClockStream(const TLiveClockStream&) = delete;
    TLiveClockStream& operator=(const TLiveClockStream&) = delete;

    int32_t Address() const { return FAddress; }
    int64_t GetPosition() { return FClock->Position(); }
    void SetPosition(int64_t Value);
    double SpeedRate() const;
    // The position continues from where it stands, without a jump.
    void SetSpeedRate(double Value);

    // Kept for the show-network client.
    std::atomic<int64_t> ClientMode_ResynctoNormalSpeedTimeOut{0};
    std::atomic<double> ClientMode_ServerSpeedRate{1.0};

    // The slave of ID, made and listed when missing; its count goes up.
    bool SlaveClockStream_Add(const QString& ID, std::shared_ptr<TLiveClockStream_Slave>& StreamSlave);
    // The listed slave of ID with its count up; false (and none) otherwise.
    bool SlaveClockStream_Get(const QString& ID, std::shared_ptr<TLiveClockStream_Slave>& StreamSlave);
    // Drops one count and the caller's reference; at 0 the slave leaves the
    // list (true when it was listed).
    bool SlaveClockStream_Release(std::shared_ptr<TLiveClockStream_Slave>& StreamSlave);
    int32_t SlaveCount() const;

    // Takes the slave ID off SendStr and lets that slave process the rest;
    // false for a slave that is not listed.
    bool KTRNET_SyncLiveClockSlaves_Process(QString& SendStr);

    const std::shared_ptr<TLiveClockStreamState>& Clock() const { return FClock; }

private:
    int32_t FAddress;
    std::shared_ptr<TLiveClockStreamState> FClock;
    mutable std::mutex FSlaveAddRemove_CS;
    std::map<QString, std::shared_ptr<TLiveClockStream_Slave>> FSlaveClockStreamList;
};

class TLiveClockStreamManager {
public:
    static constexpr int32_t LiveClockStreamCount = 2;

    explicit TLiveClockStreamManager(const TLiveClockTimeBase& TimeBase);
    ~TLiveClockStreamManager();

    // Stream 0 is the master; nullptr outside 0..1.
    TLiveClockStream* GetLiveClockStream(int32_t Address) const;
    int32_t GetLiveClockStreamCount() const { return LiveClockStreamCount; }
    // Takes "^SendLiveClockSlaveStatus°" with its parameters off the front
    // of SendStr: false when SendStr does not start with it. A stream index
    // outside the streams is taken and changes nothing.
    bool KTRNET_SyncLiveClockSlaves_Process(QString& SendStr);

private:
    std::array<std::unique_ptr<TLiveClockStream>, LiveClockStreamCount> FLiveClockStreams;
};

// The keyword of a slave's status on the show network.
QString LiveClockSlaveStatusKeyword();

} // namespace marlith
