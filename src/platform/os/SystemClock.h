#pragma once

// Setting the computer's clock. The show-network client sets it to its
// server's clock when the two differ by seconds; setting it needs the right
// CAP_SYS_TIME. Tests install a recording setter; the real one is never
// called by them.

#include <QDateTime>
#include <QString>

namespace marlith {

class TSystemClockSetter {
public:
    virtual ~TSystemClockSetter() = default;
    // True when this process may set the clock; otherwise Reason tells why.
    virtual bool EnableSetTimePrivilege(QString& Reason) = 0;
    // Sets the clock to Value (a local or UTC date-time); false with the
    // reason when the system refuses.
    virtual bool SetSystemTime(const QDateTime& Value, QString& Reason) = 0;
};

// The system's setter: capget for CAP_SYS_TIME, clock_settime(CLOCK_REALTIME).
class TRealSystemClockSetter final : public TSystemClockSetter {
public:
    bool EnableSetTimePrivilege(QString& Reason) override;
    bool SetSystemTime(const QDateTime& Value, QString& Reason) override;
};

// The installed setter (the real one until another is installed; nullptr
// restores it). Main thread. Returns the one installed before (nullptr: the
// real one).
TSystemClockSetter& SystemClockSetter();
TSystemClockSetter* SetSystemClockSetter(TSystemClockSetter* Setter);

} // namespace marlith
