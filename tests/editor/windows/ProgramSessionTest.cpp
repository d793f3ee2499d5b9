// The program and a fake power manager on a private D-Bus: the sleep
// inhibitor is held while the program runs, a resume re-initialises the
// renderer and a system shutdown ends the session through the close.

#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/windows/ProgramSession.h"
#include "platform/os/LogindSession.h"
#include "support/TestEnv.h"
#include "ui/WindowFramework.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

using namespace marlith;
using marlith::test::WaitFor;

namespace {

// The power manager's inhibitors: it keeps the read end of a pipe per lock;
// the lock is held while the program keeps the write end open.
class TFakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // One granted lock: the three texts are kept as the caller passed them. The list owner also
    // owns ReadEnd, which stays open until the fake is destroyed.
    struct TLock {
        QString What, Who, Mode;
        int ReadEnd = -1;
    };
    // In the order of the Inhibit() calls. A released lock keeps its entry, so the size counts
    // grants, and only Held() tells whether a lock is still in force.
    std::vector<TLock> Locks;
    ~TFakeLogind() override {
        for (const TLock& l : Locks)
            ::close(l.ReadEnd);
    }
    // Looks at the first entry with this What only. An unknown What counts as not held.
    bool Held(const QString& What) const {
        for (const TLock& l : Locks)
            if (l.What == What) {
                pollfd p{l.ReadEnd, POLLIN, 0};
                // Nothing is written to the pipe, so with the write end open poll() times out at
                // once and returns 0. When the last write end is closed it reports a hang-up and
                // returns 1, which means released.
                return ::poll(&p, 1, 0) == 0;
            }
        return false;
    }
public Q_SLOTS:
    // Hands the write end to the caller and keeps the read end. If no pipe can be made, the reply
    // carries an invalid descriptor and no lock is recorded.
    QDBusUnixFileDescriptor Inhibit(const QString& What, const QString& Who, const QString& Why, const QString& Mode) {
        Q_UNUSED(Why);
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        Locks.push_back({What, Who, Mode, fds[0]});
        // QDBusUnixFileDescriptor duplicates the descriptor it is given, so the original is closed
        // right after. Left open, it would keep the pipe alive in the fake itself and Held() would
        // stay true after the program let go.
        QDBusUnixFileDescriptor fd(fds[1]);
        ::close(fds[1]);
        return fd;
    }
};

// Each test gets its own bus daemon, also those that only use signals or EndSession(). The two
// session flags are global to the process, so they are reset before and after each test.
class ProgramSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        SessionEnding.store(false);
        CloseRequested.store(false);
        Daemon.setProgram(QStringLiteral("dbus-daemon"));
        // With --nofork the daemon stays the process that QProcess started, so kill() reaches it.
        // The address goes to descriptor 1, standard output, where SetUp() reads it.
        Daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                             QStringLiteral("--address=unix:tmpdir=") + marlith::test::TestHome()});
        Daemon.start();
        ASSERT_TRUE(Daemon.waitForStarted(10000));
        // The address counts as ready only when a whole line has arrived; trimmed() then drops the
        // line break, which would spoil the address for connectToBus().
        ASSERT_TRUE(WaitFor([&] { return Daemon.canReadLine(); }, 10000));
        Address = QString::fromUtf8(Daemon.readLine()).trimmed();
    }
    void TearDown() override {
        // Qt keeps connections by name for the whole process. Without this a later connectToBus()
        // with the same name would get the old connection to a daemon that is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        Daemon.kill();
        Daemon.waitForFinished(5000);
        SessionEnding.store(false);
        CloseRequested.store(false);
    }
    // Broadcasts one of the manager's signals with its single bool. The connection named
    // "fake-logind" has to be open already, because it is looked up by name here.
    void Emit(const char* Signal, bool Value) {
        QDBusMessage m = QDBusMessage::createSignal(QLatin1String(os::TLogindSession::Path),
                                                    QLatin1String(os::TLogindSession::Interface), QLatin1String(Signal));
        m << Value;
        ASSERT_TRUE(QDBusConnection(QStringLiteral("fake-logind")).send(m));
    }
    QProcess Daemon;
    QString Address;
};

TEST_F(ProgramSessionTest, SleepIsInhibitedAResumeReinitialisesAndAShutdownEndsTheSession) {
    QDBusConnection service = QDBusConnection::connectToBus(Address, QStringLiteral("fake-logind"));
    ASSERT_TRUE(service.isConnected());
    TFakeLogind logind;
    // ExportAllSlots makes Inhibit() callable over the bus, under the interface named in
    // Q_CLASSINFO. Object and service name are in place before the session starts, so its first
    // call finds them.
    ASSERT_TRUE(service.registerObject(QLatin1String(os::TLogindSession::Path), &logind, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QLatin1String(os::TLogindSession::Service)));

    // Declared before the program and the session, because the callbacks below hold references to
    // these locals and must not outlive them.
    QStringList lines, reasons, order;
    bool outputEnabled = true;
    TProgramSession program;
    program.Log = [&](const QString& L) { lines << L; };
    // A fixed clock, so the log lines can be compared whole: 1 March 2026, 20:15 gives the prefix
    // "01.03.2026 20:15:00".
    program.Now = [] { return QDateTime(QDate(2026, 3, 1), QTime(20, 15, 0)); };
    program.OutputEnabled = [&] { return outputEnabled; };
    program.ReInitializeRenderer = [&](const QString& R) { reasons << R; };
    program.WriteRecoveryCopies = [&] { order << QStringLiteral("recovery"); };
    program.CloseMainWindow = [&] {
        order << QStringLiteral("close");
        return true;
    };
    // A second connection to the same daemon, so calls and signals really travel over the bus
    // instead of being short-cut within one connection.
    os::TLogindSession session(QDBusConnection::connectToBus(Address, QStringLiteral("program")), QStringLiteral("Marlith2"));
    // Connected before Start(), so that no change of the inhibitor reported from then on is
    // missed.
    QObject::connect(&session, &os::TLogindSession::SleepPrepared, &program, &TProgramSession::SleepPrepared);
    QObject::connect(&session, &os::TLogindSession::ShutdownPrepared, &program, &TProgramSession::ShutdownPrepared);
    QObject::connect(&session, &os::TLogindSession::InhibitorChanged, &program, &TProgramSession::SleepInhibited);
    ASSERT_TRUE(session.Start());

    // The replies with the descriptors arrive through the event loop, so both locks are waited for
    // before the list is indexed.
    ASSERT_TRUE(WaitFor([&] { return session.SleepInhibited() && session.ShutdownDelayed(); }));
    ASSERT_EQ(logind.Locks.size(), 2u);
    EXPECT_EQ(logind.Locks[0].What, QStringLiteral("sleep"));
    EXPECT_EQ(logind.Locks[0].Mode, QStringLiteral("block"));
    EXPECT_EQ(logind.Locks[0].Who, QStringLiteral("Marlith2"));
    EXPECT_EQ(logind.Locks[1].What, QStringLiteral("shutdown"));
    EXPECT_EQ(logind.Locks[1].Mode, QStringLiteral("delay"));
    EXPECT_TRUE(logind.Held(QStringLiteral("sleep")));
    EXPECT_TRUE(lines.contains(QStringLiteral("01.03.2026 20:15:00 wm_POWERBROADCAST(PBT_APMQUERYSUSPEND) -> BROADCAST_QUERY_DENY")));

    // Sent back to back: the bus keeps the order of one sender's messages, so once the resume has
    // shown its effect the suspend has been handled too. One reason in the list means that the
    // suspend itself did not re-initialise anything.
    Emit("PrepareForSleep", true);
    Emit("PrepareForSleep", false);
    ASSERT_TRUE(WaitFor([&] { return !reasons.isEmpty(); }));
    EXPECT_EQ(reasons, QStringList{QStringLiteral("wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC)")});
    EXPECT_TRUE(lines.contains(QStringLiteral("01.03.2026 20:15:00 wm_POWERBROADCAST(PBT_APMSUSPEND)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("01.03.2026 20:15:00 wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC)")));
    // With the output off a resume only logs.
    outputEnabled = false;
    Emit("PrepareForSleep", false);
    // The first resume already left one such line, so the second is recognised by the count
    // reaching 2. Waiting for the log first makes the unchanged number of reasons meaningful.
    ASSERT_TRUE(WaitFor([&] { return lines.count(QStringLiteral("01.03.2026 20:15:00 wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC)")) == 2; }));
    EXPECT_EQ(reasons.size(), 1);

    Emit("PrepareForShutdown", true);
    ASSERT_TRUE(WaitFor([&] { return !order.isEmpty(); }));
    // The recovery copies have to come before the close.
    EXPECT_EQ(order, (QStringList{QStringLiteral("recovery"), QStringLiteral("close")}));
    EXPECT_TRUE(SessionEnding.load());
    EXPECT_TRUE(lines.contains(QStringLiteral("PrepareForShutdown received -> Initiating shutdown sequence...")));
    // The sleep lock stays held until the program ends; the shutdown delay
    // ends when the program lets it go.
    session.ReleaseShutdownDelay();
    EXPECT_TRUE(WaitFor([&] { return !logind.Held(QStringLiteral("shutdown")); }));
    EXPECT_TRUE(logind.Held(QStringLiteral("sleep")));
}

TEST_F(ProgramSessionTest, ACloseRefusedWhileStartingIsAskedAgain) {
    int asked = 0;
    TProgramSession program;
    program.Log = [](const QString&) {};
    // Refuses twice and agrees the third time: asked becomes 1, 2 and 3, and only 3 gives true.
    // The repeats have to come from the event loop that WaitFor() runs.
    program.CloseMainWindow = [&] { return ++asked >= 3; };
    program.EndSession(QStringLiteral("SIGTERM received"));
    EXPECT_TRUE(WaitFor([&] { return asked >= 3; }));
    EXPECT_TRUE(SessionEnding.load());
    // Once only.
    program.EndSession(QStringLiteral("SIGHUP received"));
    // The close was accepted at the third question, so a second reason to end must not ask a
    // fourth time.
    EXPECT_EQ(asked, 3);
}

// Each signal the system or a terminal sends to end the program ends the
// session through the close without questions, the recovery copies first,
// and the log says which signal it was.
TEST_F(ProgramSessionTest, EachEndingSignalEndsTheSessionThroughTheClose) {
    const struct {
        int Signal;
        const char* Logged;
    } cases[] = {
        {SIGTERM, "SIGTERM received -> Initiating shutdown sequence..."},
        {SIGHUP, "SIGHUP received -> Initiating shutdown sequence..."},
        {SIGINT, "SIGINT received -> Initiating shutdown sequence..."},
    };
    // A session ends once only, so each signal gets a new one. The flags are cleared as well, or
    // SessionEnding left from the previous pass would satisfy the last check by itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Logged);
        SessionEnding.store(false);
        CloseRequested.store(false);
        QStringList lines, order;
        TProgramSession session;
        session.Log = [&](const QString& Text) { lines.append(Text); };
        session.WriteRecoveryCopies = [&] { order.append(QStringLiteral("recovery")); };
        session.CloseMainWindow = [&] {
            order.append(QStringLiteral("close"));
            return true;
        };
        // Must succeed before the raise: the default action of these three signals would end the
        // test process.
        ASSERT_TRUE(session.InstallSignalHandlers());
        ASSERT_EQ(std::raise(c.Signal), 0);
        // raise() returns when the handler has run, but the session's end may follow from the
        // event loop, so it is waited for.
        EXPECT_TRUE(WaitFor([&] { return session.SessionEnded(); }));
        EXPECT_EQ(order, (QStringList{QStringLiteral("recovery"), QStringLiteral("close")}));
        EXPECT_TRUE(lines.contains(QLatin1String(c.Logged))) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(SessionEnding.load());
    }
}

} // namespace

#include "ProgramSessionTest.moc"
