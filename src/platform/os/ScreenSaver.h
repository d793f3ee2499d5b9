#pragma once

// Keeps the desktop's screen saver and display sleep off while the output
// shows a show. The session's org.freedesktop.ScreenSaver service takes an
// inhibition per caller and drops it on UnInhibit (or when the caller's bus
// connection ends). Without a session bus, or without the service, there is
// no screen saver to hold off: every call does nothing and succeeds.

#include <QString>
#include <cstdint>
#include <memory>

namespace marlith::os {

class IScreenSaverInhibitor {
public:
    virtual ~IScreenSaverInhibitor() = default;
    // Holds the screen saver and display sleep off; a second call while
    // held keeps the one inhibition. False with the reason when refused.
    virtual bool Inhibit(const QString& Reason, QString& ErrorText) = 0;
    // Lets them go again (nothing when none is held). False with the reason
    // when refused.
    virtual bool UnInhibit(QString& ErrorText) = 0;
    virtual bool Inhibited() const = 0;
};

// Whether the session bus can be found without starting one: its address is
// given, or the user's bus socket lies in the runtime folder. Without either,
// the D-Bus library would start a bus of its own through the X display
// (autolaunch), forking a launcher out of a process whose show threads run.
bool SessionBusKnown(const QString& Address, const QString& RuntimeDir);

// Over the session D-Bus (QtDBus). Application names the program to the
// desktop.
class TDBusScreenSaverInhibitor final : public IScreenSaverInhibitor {
public:
    explicit TDBusScreenSaverInhibitor(const QString& Application);
    ~TDBusScreenSaverInhibitor() override;
    bool Inhibit(const QString& Reason, QString& ErrorText) override;
    bool UnInhibit(QString& ErrorText) override;
    bool Inhibited() const override { return FCookie != 0; }
    // Whether a session bus with the screen-saver service answers.
    bool Available() const;

private:
    QString FApplication;
    uint32_t FCookie = 0;
};

} // namespace marlith::os
