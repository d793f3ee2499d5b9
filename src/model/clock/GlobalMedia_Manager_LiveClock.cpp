/*
 * Computes live clock positions on demand: a stream stores a base position, the program-clock
 * reading taken with it and a speed rate, and no timer runs between reads. A slave does the same
 * one level up, using its stream's position as its time source. Changes of speed fold the elapsed
 * time into the base before the new value is stored. A stream and its slaves share one state
 * object and its lock, while the slave list has a lock of its own. Incoming network text passes
 * from manager to stream to slave, and each level cuts its own fields off the front. Outgoing
 * status goes through one process-wide sender after the clock lock is released.
 */
#include "model/clock/GlobalMedia_Manager_LiveClock.h"

#include "core/FloatText.h"
#include "core/MessageText.h"

#include <cmath>

namespace marlith {

namespace {

// Plain pointer without ownership: whoever installs a sender keeps it alive as long as slaves may
// send. While it is null, a send returns false.
std::atomic<TLiveClockSlaveSender*> InstalledSlaveSender{nullptr};

// Turns elapsed milliseconds into position units: 1000 ms at rate 1.5 with 10000 units per ms
// gives 15000000. The product is formed in double, so the range has to be tested before the cast.
int64_t RoundedSpan(int64_t Elapsed, double Rate, int32_t PerMS) {
    const double v = std::nearbyint(static_cast<double>(Elapsed) * Rate * PerMS);
    // NaN is the one value unequal to itself, so a NaN rate contributes no movement.
    if (!(v == v))
        return 0;
    // Casting a double outside the int64 range is undefined behaviour. The limit sits just under
    // INT64_MAX, about 9.223e18, so the cast below is reached with values that fit.
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

QString SpeedText(double Value) {
    return FloatToGeneralText(Value);
}

} // namespace

void SetLiveClockSlaveSender(TLiveClockSlaveSender* Sender) {
    InstalledSlaveSender.store(Sender);
}

QString LiveClockSlaveStatusKeyword() {
    return QStringLiteral(u"^SendLiveClockSlaveStatus\u00B0");
}

// ---- Stream clock ----------------------------------------------------------

int64_t TLiveClockStreamState::PositionLocked() const {
    // Base 50000, 20 ms since the offset, rate 2 and 10000 units per ms give 50000 + 400000 =
    // 450000.
    return FTimeGetTimeDynamicBasePosition +
           RoundedSpan(TimeBase.ClockMS() - FTimeGetTimeOffset, FSpeedRate, TimeBase.SampleRateForMS);
}

int64_t TLiveClockStreamState::Position() {
    std::lock_guard lock(FGetSet_CS);
    return PositionLocked();
}

TLiveClockStream::TLiveClockStream(int32_t Address, const TLiveClockTimeBase& TimeBase)
    : FAddress(Address), FClock(std::make_shared<TLiveClockStreamState>(TimeBase)) {
    // Starting from the current reading makes a new stream begin at position 0 instead of at the
    // age of the program clock.
    FClock->FTimeGetTimeOffset = TimeBase.ClockMS();
}

TLiveClockStream::~TLiveClockStream() = default;

void TLiveClockStream::SetPosition(int64_t Value) {
    // Base and offset change under one lock, so no reader can combine the new base with the old
    // offset. Playing slaves measure against this position and therefore move with the jump,
    // scaled by their own speed.
    std::lock_guard lock(FClock->FGetSet_CS);
    FClock->FPosition = Value;
    FClock->FTimeGetTimeDynamicBasePosition = Value;
    FClock->FTimeGetTimeOffset = FClock->TimeBase.ClockMS();
}

double TLiveClockStream::SpeedRate() const {
    std::lock_guard lock(FClock->FGetSet_CS);
    return FClock->FSpeedRate;
}

void TLiveClockStream::SetSpeedRate(double Value) {
    std::lock_guard lock(FClock->FGetSet_CS);
    // Must come first, because PositionLocked still needs the old rate and the old offset. With
    // base 0 and 100 ms elapsed at rate 2 and 10000 units per ms, the new base is 2000000, and the
    // new rate applies from there.
    FClock->FTimeGetTimeDynamicBasePosition = FClock->PositionLocked();
    FClock->FSpeedRate = Value;
    FClock->FTimeGetTimeOffset = FClock->TimeBase.ClockMS();
}

bool TLiveClockStream::SlaveClockStream_Add(const QString& ID, std::shared_ptr<TLiveClockStream_Slave>& StreamSlave) {
    std::lock_guard lock(FSlaveAddRemove_CS);
    // The index operator inserts an empty pointer for an unknown ID, which is filled right below.
    auto& slot = FSlaveClockStreamList[ID];
    if (!slot)
        slot = std::make_shared<TLiveClockStream_Slave>(FClock, FAddress, ID);
    // Counted while the list is locked, so a release on another thread cannot drop the slave
    // between lookup and count. Each successful add or get needs a matching release.
    slot->RefCount_Inc();
    StreamSlave = slot;
    return true;
}

bool TLiveClockStream::SlaveClockStream_Get(const QString& ID, std::shared_ptr<TLiveClockStream_Slave>& StreamSlave) {
    std::lock_guard lock(FSlaveAddRemove_CS);
    auto it = FSlaveClockStreamList.find(ID);
    if (it == FSlaveClockStreamList.end()) {
        StreamSlave.reset();
        return false;
    }
    it->second->RefCount_Inc();
    StreamSlave = it->second;
    return true;
}

bool TLiveClockStream::SlaveClockStream_Release(std::shared_ptr<TLiveClockStream_Slave>& StreamSlave) {
    if (!StreamSlave)
        return false;
    bool removed = false;
    {
        std::lock_guard lock(FSlaveAddRemove_CS);
        // Counting down under the list lock keeps an add or get from picking up a slave that has
        // just reached 0 and is about to be erased.
        if (StreamSlave->RefCount_Dec() <= 0) {
            auto it = FSlaveClockStreamList.find(StreamSlave->ID());
            // The ID may have been listed again with a different slave object in the meantime;
            // that newer entry has to stay.
            if (it != FSlaveClockStreamList.end() && it->second == StreamSlave) {
                FSlaveClockStreamList.erase(it);
                removed = true;
            }
        }
    }
    // Dropped outside the list lock, so a slave that loses its last reference here is destroyed
    // without holding up the list.
    StreamSlave.reset();
    return removed;
}

int32_t TLiveClockStream::SlaveCount() const {
    std::lock_guard lock(FSlaveAddRemove_CS);
    return static_cast<int32_t>(FSlaveClockStreamList.size());
}

// Expects the text after the manager has cut off the keyword and the stream index, so the slave ID
// comes first.
bool TLiveClockStream::KTRNET_SyncLiveClockSlaves_Process(QString& SendStr) {
    const QString id = ExtractFieldText(SendStr, QStringLiteral(";"), true);
    std::shared_ptr<TLiveClockStream_Slave> slave;
    // The list lock is not held while the slave takes the clock lock.
    if (!SlaveClockStream_Get(id, slave))
        return false;
    const bool result = slave->KTRNET_Sync_ProcessStr(SendStr);
    // Gives back the count taken by the lookup. If the other holders let go meanwhile, this is the
    // call that takes the slave off the list.
    SlaveClockStream_Release(slave);
    return result;
}

// ---- Slaves ----------------------------------------------------------------

TLiveClockStream_Slave::TLiveClockStream_Slave(std::shared_ptr<TLiveClockStreamState> Clock, int32_t StreamAddress,
                                               QString ID)
    : FClock(std::move(Clock)), FStreamAddress(StreamAddress), FID(std::move(ID)) {}

int64_t TLiveClockStream_Slave::PositionLocked() const {
    if (FStatus != msPlaying)
        return FPosition;
    // Base 1000, offset 20000, stream position 50000 and speed 0.5 give 1000 + 15000 = 16000. A
    // span that is not finite or does not fit in int64 counts as 0, which leaves the base
    // position.
    const double span = std::nearbyint(static_cast<double>(FClock->PositionLocked() - FOffset) * FSpeedRate);
    return FBasePosition + (std::isfinite(span) && std::fabs(span) < 9.2e18 ? static_cast<int64_t>(span) : 0);
}

// Call it before changing status or speed, as the position is worked out from both. The position
// has to be computed before base and offset are overwritten.
void TLiveClockStream_Slave::RebaseLocked() {
    FPosition = PositionLocked();
    FBasePosition = FPosition;
    FOffset = FClock->PositionLocked();
}

int64_t TLiveClockStream_Slave::GetPosition() const {
    std::lock_guard lock(FClock->FGetSet_CS);
    return PositionLocked();
}

double TLiveClockStream_Slave::SpeedRate() const {
    std::lock_guard lock(FClock->FGetSet_CS);
    return FSpeedRate;
}

TMediaStatus TLiveClockStream_Slave::Status() const {
    std::lock_guard lock(FClock->FGetSet_CS);
    return FStatus;
}

int64_t TLiveClockStream_Slave::BasePosition() const {
    std::lock_guard lock(FClock->FGetSet_CS);
    return FBasePosition;
}

int64_t TLiveClockStream_Slave::Offset() const {
    std::lock_guard lock(FClock->FGetSet_CS);
    return FOffset;
}

void TLiveClockStream_Slave::SetSpeedRate(double Value) {
    {
        // The block ends before the send, so the sender is called without the clock lock. An
        // unchanged value returns early and sends nothing.
        std::lock_guard lock(FClock->FGetSet_CS);
        if (Value == FSpeedRate)
            return;
        // The position goes on from where it stands at the new speed.
        RebaseLocked();
        FSpeedRate = Value;
    }
    KTRNET_Sync_SendStatus();
}

void TLiveClockStream_Slave::SetStatus(TMediaStatus Value) {
    {
        // The rebase still sees the old status: leaving play freezes the computed position, and
        // entering play starts from the stored one with a span of 0.
        std::lock_guard lock(FClock->FGetSet_CS);
        if (Value == FStatus)
            return;
        // Leaving or entering play keeps the position where it stands.
        RebaseLocked();
        FStatus = Value;
    }
    KTRNET_Sync_SendStatus();
}

// One lock across all four values keeps them a matching set. The offset is a position of the
// stream, so a receiver arrives at the same slave position when its own stream agrees with this
// one.
QString TLiveClockStream_Slave::KTRNET_Sync_SendStr() const {
    std::lock_guard lock(FClock->FGetSet_CS);
    return QString::number(static_cast<int>(FStatus)) + QLatin1Char(';') + SpeedText(FSpeedRate) + QLatin1Char(';') +
           QString::number(FBasePosition) + QLatin1Char(';') + QString::number(FOffset);
}

bool TLiveClockStream_Slave::KTRNET_Sync_SendStatus() {
    // Loaded once, so the null test and the call use the same pointer even if another sender is
    // installed in between.
    TLiveClockSlaveSender* sender = InstalledSlaveSender.load();
    return sender != nullptr && sender->SendLiveClockSlaveStatus(FStreamAddress, FID, KTRNET_Sync_SendStr());
}

bool TLiveClockStream_Slave::KTRNET_Sync_SendStatus_Periodically() {
    const int64_t now = FClock->TimeBase.ClockMS();
    {
        // Test and time stamp share one lock, so of two threads calling together one sends. The
        // stamp is set before the send, so a failed send is also not repeated until more than 1000
        // ms have passed.
        std::lock_guard lock(FClock->FGetSet_CS);
        if (now - FLastTime_KTRNET_Sync_SendStatus_Periodically <= 1000)
            return false;
        FLastTime_KTRNET_Sync_SendStatus_Periodically = now;
    }
    return KTRNET_Sync_SendStatus();
}

bool TLiveClockStream_Slave::KTRNET_Sync_ProcessStr(QString& SendStr) {
    std::lock_guard lock(FClock->FGetSet_CS);
    // All four fields are cut off before any is checked, so a bad field does not shift the ones
    // behind it.
    const QString statusText = ExtractFieldText(SendStr, QStringLiteral(";"), true);
    const QString speedText = ExtractFieldText(SendStr, QStringLiteral(";"), true);
    const QString baseText = ExtractFieldText(SendStr, QStringLiteral(";"), true);
    const QString offsetText = ExtractFieldText(SendStr, QStringLiteral(";"), true);
    bool ok = false;
    const int status = statusText.trimmed().toInt(&ok);
    if (ok && status >= msClosed && status <= msRecording)
        FStatus = static_cast<TMediaStatus>(status);
    double speed = 0;
    if (GeneralTextToFloat(speedText.trimmed(), speed, false, false) && std::isfinite(speed))
        FSpeedRate = speed;
    const qlonglong base = baseText.trimmed().toLongLong(&ok);
    if (ok)
        FBasePosition = base;
    const qlonglong offset = offsetText.trimmed().toLongLong(&ok);
    if (ok)
        FOffset = offset;
    // A slave that is not playing reports its stored position, which has to follow the received
    // base. Nothing is sent from here, so a received status is not echoed back.
    if (FStatus != msPlaying)
        FPosition = FBasePosition;
    return true;
}

// ---- Manager ---------------------------------------------------------------

TLiveClockStreamManager::TLiveClockStreamManager(const TLiveClockTimeBase& TimeBase) {
    // Every slot is filled here, so an address within range yields a stream.
    for (int32_t i = 0; i < LiveClockStreamCount; ++i)
        FLiveClockStreams[static_cast<size_t>(i)] = std::make_unique<TLiveClockStream>(i, TimeBase);
}

TLiveClockStreamManager::~TLiveClockStreamManager() = default;

TLiveClockStream* TLiveClockStreamManager::GetLiveClockStream(int32_t Address) const {
    if (Address < 0 || Address >= LiveClockStreamCount)
        return nullptr;
    return FLiveClockStreams[static_cast<size_t>(Address)].get();
}

bool TLiveClockStreamManager::KTRNET_SyncLiveClockSlaves_Process(QString& SendStr) {
    QString params;
    if (!ExtractMessageText(LiveClockSlaveStatusKeyword(), SendStr, params, true))
        return false;
    bool ok = false;
    const int index = ExtractFieldText(params, QStringLiteral(";"), true).trimmed().toInt(&ok);
    // A failed conversion yields 0, so without this test an unreadable index would address stream
    // 0. The message counts as taken even when the index or the slave is unknown.
    if (ok)
        if (TLiveClockStream* stream = GetLiveClockStream(index))
            stream->KTRNET_SyncLiveClockSlaves_Process(params);
    return true;
}

} // namespace marlith
