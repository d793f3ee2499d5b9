// The LAN adapter device against a small adapter box on 127.0.0.1 that
// speaks the line protocol, with the real remote-command interpreter behind
// it and the program clock injected: the greeting check, inputs mapped by the
// preset to commands under the interpreter's rules, whole lines only and a
// bounded line buffer, pings, time-outs and reconnects, timecode both ways,
// and the manager's settings and inputs preset files.

#include "control/RemoteCommandsTestSupport.h"
#include "control/ZRL_RemoteCommands_LANAdapters.h"
#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/MessageBox.h"
#include "network/links/ZRL_LAN_Adapter_Manager.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

using namespace marlith;
using marlith::test::RemoteCommandsTest;

namespace {

// Polls Condition and runs the event loop for about a millisecond between tries. The sockets of
// the device and of the box share this thread, so nothing would arrive while the test merely
// slept. A condition that already holds returns true without running the loop, and the limit is
// stretched by the test environment's scale.
bool WaitFor(const std::function<bool()>& Condition, int TimeOutMS = 5000) {
    TimeOutMS = marlith::test::ScaledTimeOutMS(TimeOutMS);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!Condition()) {
        if (elapsed.elapsed() > TimeOutMS)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A little while of the event loop, for things that must not happen.
void Settle(int MS = 50) {
    // Time passes inside WaitFor so that socket events are still delivered; a plain sleep would
    // prove nothing about what did not happen.
    QElapsedTimer elapsed;
    elapsed.start();
    WaitFor([&] { return elapsed.elapsed() >= MS; });
}

// An adapter box: greets every connection and records what it receives.
class TFakeAdapterBox {
public:
    // Listens on a port the system picks, so runs side by side do not collide; Port() tells the
    // device which one. An empty greeting makes a box that accepts connections and stays silent.
    explicit TFakeAdapterBox(QByteArray Greeting = QByteArray(LANAdapterGreeting))
        : FGreeting(std::move(Greeting)) {
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                ++Connections;
                Socket = s;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { Received += s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, [this, s] {
                    ++Disconnects;
                    // After a reconnect Socket may already be the newer connection; the late end
                    // of the old one must not clear it.
                    if (Socket == s)
                        Socket = nullptr;
                });
                if (!FGreeting.isEmpty())
                    s->write(FGreeting);
            }
        });
    }
    QString Port() const { return QString::number(FServer.serverPort()); }
    void Write(const QByteArray& Data) {
        // A failed assertion here leaves only this helper, and the calling test goes on.
        ASSERT_NE(Socket, nullptr);
        Socket->write(Data);
        Socket->flush();
    }
    void Close() {
        if (Socket)
            Socket->disconnectFromHost();
    }
    // Waits for Text among the received bytes, then forgets them.
    bool Got(const QByteArray& Text) {
        // Received is cleared even when Text did not come, and bytes that arrived after Text go
        // with it. Each call therefore looks only at what came since the last one, so a second
        // ping cannot be mistaken for the first.
        const bool found = WaitFor([&] { return Received.contains(Text); });
        Received.clear();
        return found;
    }

    QTcpServer FServer;
    QByteArray FGreeting;
    QTcpSocket* Socket = nullptr;
    QByteArray Received;
    int Connections = 0;
    int Disconnects = 0;
};

// The media manager's side of timecode, scripted.
class TTimecodeHooks : public TLANAdapterHooks {
public:
    // Takes the place of the installed hooks: commands are handed on to them, while timecode is
    // only recorded, and Playing and Position feed the sending side. FCommands is borrowed, and
    // the test puts it back before this object goes.
    explicit TTimecodeHooks(TLANAdapterHooks* Commands) : FCommands(Commands) {}
    bool ExecuteCommand(const QString& Text, bool* Repeatable) override {
        return FCommands->ExecuteCommand(Text, Repeatable);
    }
    bool ProcessTimeCode(int64_t Position, TMediaTimeCodeDevice&, bool SetPositionOnly) override {
        // The flag is kept beside the position because it tells a running timecode from a mere
        // jump to a position.
        Positions.push_back({Position, SetPositionOnly});
        return true;
    }
    bool ProcessFreeTimeCode(int64_t Value, TMediaTimeCodeDevice&, bool) override {
        FreeValues.push_back(Value);
        return true;
    }
    bool IsPlaying() override { return Playing; }
    int64_t PlayPosition() override { return Position; }

    TLANAdapterHooks* FCommands;
    std::vector<std::pair<int64_t, bool>> Positions;
    std::vector<int64_t> FreeValues;
    bool Playing = false;
    int64_t Position = 0;
};

int BoxAnswer = IDNO;
// The hook is a plain function without a context of its own, so the answer it gives sits in a
// global that a test sets beforehand.
int AnswerBox(const QString&, const QString&, uint32_t, int) {
    return BoxAnswer;
}

// Joins the remote-command interpreter from the base fixture to a real adapter manager. What ran
// shows in Calls, what no command took shows in Unconsumed, and the device's messages in Hints.
// Time on the device is Now, which moves only through Idle, so waits of many seconds are tested
// without waiting. Real time matters only for socket delivery.
class LANAdapterTest : public RemoteCommandsTest {
protected:
    void SetUp() override {
        RemoteCommandsTest::SetUp();
        // The manager reads its settings when it is built, so leftovers of an earlier test must be
        // gone before that, and the preset folder must be empty.
        for (int i = 0; i < 4; ++i)
            GlobalSettings_GetIniFile()->EraseSection(QLatin1String(LANAdapterSettingsSection) +
                                                      QString::number(i));
        GlobalSettings_GetIniFile()->EraseSection(QLatin1String(LANAdapterSettingsSection));
        QDir(Path_KTRNETAdapter()).removeRecursively();
        QDir().mkpath(Path_KTRNETAdapter());
        Record(QStringLiteral(".START"));
        Record(QStringLiteral(".STOP"));
        // Recorded as well, so that a system command that slipped through would show up in Calls
        // instead of passing unnoticed.
        Record(QStringLiteral(".SHUTDOWN_SYSTEM"));
        Adapters = std::make_unique<TZRL_LAN_Adapter_Manager>();
        InstallRemoteCommands_LANAdapters(M.get(), Adapters.get());
        SetMessageBoxHook(&AnswerBox);
    }
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        // The interpreter lets go of the adapters before they are destroyed, and the base fixture,
        // which owns the interpreter, is taken down last.
        UninstallRemoteCommands_LANAdapters(M.get());
        Adapters.reset();
        RemoteCommandsTest::TearDown();
    }
    // Device 0 of the manager, on Box, watched.
    TZRL_LAN_Adapter_Device* Connect(TFakeAdapterBox& Box) {
        TZRL_LAN_Adapter_Device* d = Adapters->GetAdapter(0);
        // The clock is injected before SetActive, so the times the device notes while connecting
        // are on the same scale as those Idle passes in.
        d->Clock = [this] { return Now; };
        d->OnAdapter_ClientHintOutput = [this](QObject*, const QString& Hint) { Hints << Hint; };
        d->OnAdapter_ClientRead = [this](QObject*, const QByteArray& Data) { Unconsumed << Data; };
        d->SetAdapterHostIP(QStringLiteral("127.0.0.1"));
        d->SetAdapterPort(Box.Port());
        d->SetActive(true);
        // This only waits until the box has accepted; the greeting may still be on its way.
        // ConnectGreeted waits for that too.
        EXPECT_TRUE(WaitFor([&] { return Box.Connections > 0; }));
        return d;
    }
    // Connected, with the greeting through.
    TZRL_LAN_Adapter_Device* ConnectGreeted(TFakeAdapterBox& Box) {
        TZRL_LAN_Adapter_Device* d = Connect(Box);
        // The greeting is no command, so it comes out through the read event; its arrival there
        // shows that it has been handled. It is then forgotten, so tests see only their own lines.
        EXPECT_TRUE(WaitFor([&] { return !Unconsumed.isEmpty(); }));
        Unconsumed.clear();
        return d;
    }
    // Sets the clock and runs one idle pass at that time. Callers write Now + n, and since Now
    // keeps the new value, the steps of a test add up.
    void Idle(TZRL_LAN_Adapter_Device* D, int64_t At) {
        Now = At;
        D->IdleAction(nullptr, Now);
    }
    TZRL_LAN_Adapter_InputsPreset* PresetWith(TZRL_LAN_Adapter_Device* D,
                                              const QStringList& InputsAndCommands) {
        D->SetInputPresetName(QStringLiteral("Box"));
        TZRL_LAN_Adapter_InputsPreset* p = D->Assigned_InputsPreset();
        // A new preset name starts as a copy of the current preset, so its inputs are dropped
        // before the given pairs are added.
        p->SetInputsCount(0);
        // The list alternates input and command; a last entry without a partner is left out.
        for (int i = 0; i + 1 < InputsAndCommands.size(); i += 2) {
            TZRL_LAN_Adapter_Input* in = p->AddInput();
            in->InputString = InputsAndCommands[i];
            in->OutputCommand = InputsAndCommands[i + 1];
        }
        return p;
    }
    bool HintSeen(const QString& Text) const {
        for (const QString& h : Hints)
            if (h.endsWith(Text))
                return true;
        return false;
    }

    std::unique_ptr<TZRL_LAN_Adapter_Manager> Adapters;
    int64_t Now = 1000;
    QStringList Hints;
    QList<QByteArray> Unconsumed;
};

} // namespace

TEST_F(LANAdapterTest, InputsRunTheirMappedCommandsAndOtherLinesRunUnderTheInterpretersRules) {
    TFakeAdapterBox box;
    TZRL_LAN_Adapter_Device* d = Connect(box);
    // The line ends belong to the input strings. The second input spans two lines, so the device
    // has to collect lines until the whole of it has come.
    PresetWith(d, {QStringLiteral("IR_DevA:input=0A1\n"), QStringLiteral(".STOP"),
                   QStringLiteral("Digital_Input_Port1=1\nDigital_Input_Port2=1\n"), QStringLiteral(".START"),
                   QStringLiteral("IR_DevA:input=666\n"), QStringLiteral(".SHUTDOWN_SYSTEM")});
    // The greeting is a line like any other: unknown as a command, passed on.
    ASSERT_TRUE(WaitFor([&] { return !Unconsumed.isEmpty(); }));
    EXPECT_EQ(Unconsumed.takeFirst(), QByteArray(LANAdapterGreeting));

    struct {
        const char* Name;
        QByteArray Sent;
        QStringList Calls;
    } const cases[] = {
        // A non-repeatable input reported three times at once runs once.
        {"infrared three times",
         "IR_DevA:input=0A1\r\nIR_DevA:input=0A1\rIR_DevA:input=0A1\n",
         {".STOP|.STOP"}},
        {"two digital lines build up", "Digital_Input_Port1=1\nDigital_Input_Port2=1\n", {".START|.START"}},
        {"a command line", ".STOP\n", {".STOP|.STOP"}},
        // Mapped or sent, a system command is refused from the adapters.
        {"mapped system command", "IR_DevA:input=666\n", {}},
        {"system command line", ".SHUTDOWN_SYSTEM\n", {}},
        {"a line split over two reads runs once whole", "", {".START|.START"}},
    };
    // The clock stands still through all these cases, so no quiet time passes between them. An
    // empty Sent marks the row in which one line is sent in two parts.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        Calls.clear();
        if (t.Sent.isEmpty()) {
            box.Write(".ST");
            Settle();
            // The first half alone must run nothing, although a pause follows it.
            EXPECT_TRUE(Calls.isEmpty());
            box.Write("ART\n");
        } else {
            box.Write(t.Sent);
        }
        // A fixed wait instead of WaitFor, because a second, unwanted run must have time to show
        // itself too.
        Settle(100);
        EXPECT_EQ(Calls, t.Calls);
    }
    // After 500 ms without input the same infrared code runs again.
    Idle(d, Now + 600);
    Calls.clear();
    // 600 ms have passed on the injected clock, which is more than the 500 ms of quiet the input
    // needs.
    box.Write("IR_DevA:input=0A1\n");
    ASSERT_TRUE(WaitFor([&] { return !Calls.isEmpty(); }));
    EXPECT_EQ(Calls, QStringList{".STOP|.STOP"});
    // A digital line whose value is 0 releases what was collected.
    Calls.clear();
    // The 0 throws away the collected Port1 line, so the Port2 line that follows stands alone and
    // does not complete the two-line input.
    box.Write("Digital_Input_Port1=1\nDigital_Input_Port1=0\nDigital_Input_Port2=1\n");
    Settle(100);
    EXPECT_TRUE(Calls.isEmpty());
    // Unknown text reaches the read event; commands do not.
    Unconsumed.clear();
    box.Write("hello box\n.STOP\n");
    // Lines are handled in order, so once the second one has run, the first has been dealt with as
    // well and the list can be compared.
    ASSERT_TRUE(WaitFor([&] { return Calls.contains(QStringLiteral(".STOP|.STOP")); }));
    EXPECT_EQ(Unconsumed, QList<QByteArray>{"hello box\n"});
}

// A held button's repeats run its command once; once the button is quiet it
// runs again, however many other lines the box sends meanwhile.
TEST_F(LANAdapterTest, AnInputRunsAgainWhenItWasQuietWhileOtherLinesFlow) {
    TFakeAdapterBox box;
    TZRL_LAN_Adapter_Device* d = ConnectGreeted(box);
    PresetWith(d, {QStringLiteral("IR_DevA:input=0A1\n"), QStringLiteral(".STOP")});
    Idle(d, Now + 20);
    struct {
        const char* Name;
        QByteArray Between;
    } const cases[] = {
        {"the button held", "IR_DevA:input=0A1\n"},
        {"answers to pings", "KTR_LAN_Adapter:OK\n"},
        {"time code", "MIDI:mtc=00:00:01:00\n"},
        {"another input", "IR_DevA:input=0B2\n"},
    };
    // The idle pass before this loop sends a ping at 1020. The ping answers of the second case
    // begin at 3220, 2.2 s later and within the 5 s a ping may stay unanswered, so the order of
    // the cases matters.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        Idle(d, Now + 600);
        Calls.clear();
        box.Write("IR_DevA:input=0A1\n");
        // The 600 ms step before the press makes the input quiet for long enough, whatever the
        // case before it sent, so this first press must run.
        ASSERT_TRUE(WaitFor([&] { return !Calls.isEmpty(); }));
        EXPECT_EQ(Calls, QStringList{".STOP|.STOP"});
        // A line every 100 ms for a second.
        for (int i = 0; i < 10; ++i) {
            // With the press at T, these lines go out at T to T + 900 and the clock ends at T +
            // 1000. A held button was then last heard 100 ms ago and stays blocked; any other line
            // leaves it quiet for 1000 ms, so it may run again.
            box.Write(t.Between);
            Settle();
            Idle(d, Now + 100);
        }
        const bool held = t.Between.startsWith("IR_DevA:input=0A1");
        // During the whole second the command ran just for the first press.
        EXPECT_EQ(Calls.size(), 1);
        Calls.clear();
        box.Write("IR_DevA:input=0A1\n");
        Settle(100);
        if (held)
            EXPECT_TRUE(Calls.isEmpty()) << "a held button ran its command again";
        else
            EXPECT_EQ(Calls, QStringList{".STOP|.STOP"}) << "the input did not run again";
    }
}

TEST_F(LANAdapterTest, AConnectionWithoutTheGreetingIsClosedBeforeAnyLineRuns) {
    struct {
        const char* Name;
        QByteArray Greeting;
    } const cases[] = {{"a command instead", ".START\n.START\n.START\n.START\n.START\n.START\n"},
                       {"silence", ""}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        // Each case has its own box on its own port, and device 0 is pointed at it by Connect.
        TFakeAdapterBox box(t.Greeting);
        Calls.clear();
        TZRL_LAN_Adapter_Device* d = Connect(box);
        Settle();
        // The silent box sends nothing that could be judged, so only this wait running out can end
        // its connection.
        Idle(d, Now + TZRL_LAN_Adapter_Device::GreetingWaitMS);
        ASSERT_TRUE(WaitFor([&] { return box.Disconnects > 0; }));
        // Six valid commands were sent in the greeting's place, and none of them may have run by
        // the time the connection closed.
        EXPECT_TRUE(Calls.isEmpty());
        EXPECT_FALSE(d->Connected());
        // The device is stopped while its box still exists, so it does not try to reconnect and
        // starts afresh in the next case.
        d->SetActive(false);
    }
}

TEST_F(LANAdapterTest, PingsTimeOutsLostPeersAndReconnects) {
    TFakeAdapterBox box;
    TZRL_LAN_Adapter_Device* d = ConnectGreeted(box);
    // The first idle pass after the greeting sends a ping without waiting for the 10 s interval.
    Idle(d, Now);
    ASSERT_TRUE(box.Got(LANAdapterPing));
    EXPECT_TRUE(HintSeen(QStringLiteral("Sended Ping OK")));
    // Answered after 4.9 s: the connection stays; the next ping 10 s after.
    Idle(d, Now + 4900);
    box.Write("KTR_LAN_Adapter:OK\n");
    // The time going back to 0 shows that the answer was taken in. Without this wait the clock
    // could pass the limit before the answer had been read.
    ASSERT_TRUE(WaitFor([&] { return d->ConnectionCheckedTime() == 0; }));
    // Exactly 5 s after the ping, when an unanswered one would end the connection.
    Idle(d, Now + 100);
    EXPECT_TRUE(d->Connected());
    // The interval counts from the last ping, not from its answer: pinged at 1000, answered at
    // 5900, and pinged again at 11000.
    Idle(d, Now + 5000);
    ASSERT_TRUE(box.Got(LANAdapterPing));
    // Unanswered for 5 s: the device lets go and comes back 10 s later.
    Idle(d, Now + 5000);
    EXPECT_TRUE(HintSeen(
        QStringLiteral("Connection timeout -> Disconnecting (waiting for 10s before reconnecting)...")));
    EXPECT_TRUE(d->DisconnectedCausedByTimeout());
    ASSERT_TRUE(WaitFor([&] { return box.Disconnects == 1; }));
    // One millisecond short of the 10 s wait, so the box must still have seen a single connection;
    // the next pass, 1 ms later, completes the wait.
    Idle(d, Now + 9999);
    Settle();
    EXPECT_EQ(box.Connections, 1);
    Idle(d, Now + 1);
    EXPECT_TRUE(HintSeen(QStringLiteral("Connecting...")));
    ASSERT_TRUE(WaitFor([&] { return box.Connections == 2 && box.Socket; }));

    // The box goes away: reported, and connected again on the next pass.
    ASSERT_TRUE(WaitFor([&] { return !d->DisconnectedCausedByTimeout(); }));
    // Earlier messages are dropped so that the one checked below must come from this closing.
    Hints.clear();
    bool reported = false;
    d->OnAdapter_ClientDisconnected = [&](QObject*) { reported = true; };
    box.Close();
    ASSERT_TRUE(WaitFor([&] { return reported; }));
    EXPECT_TRUE(HintSeen(QStringLiteral("Connection closed by the adapter")));
    EXPECT_FALSE(d->Connected());
    // 600 ms are enough here: the 10 s wait applies after a time-out, not when the other side
    // closed the connection.
    Idle(d, Now + 600);
    ASSERT_TRUE(WaitFor([&] { return box.Connections == 3; }));
}

TEST_F(LANAdapterTest, ALineLongerThanTheBufferEndsTheConnection) {
    TFakeAdapterBox box;
    TZRL_LAN_Adapter_Device* d = ConnectGreeted(box);
    // Ten bytes over the limit and no line end, so the text can never become a line and the
    // collector refuses it.
    box.Write(QByteArray(TTextLineCollector::MaxCollectedBytes + 10, 'x'));
    ASSERT_TRUE(WaitFor([&] { return box.Disconnects == 1; }));
    EXPECT_TRUE(HintSeen(
        QStringLiteral("Input line too long -> Disconnecting (waiting for 10s before reconnecting)...")));
    // It waits 10 s before it connects again.
    Idle(d, Now + 9000);
    Settle();
    EXPECT_EQ(box.Connections, 1);
    // 9000 and 1000 ms add up to the full 10 s counted from the disconnect, because the clock did
    // not move before them.
    Idle(d, Now + 1000);
    ASSERT_TRUE(WaitFor([&] { return box.Connections == 2; }));
}

TEST_F(LANAdapterTest, TimecodeIsReadFromLinesAndSentToTheBox) {
    // Wraps the hooks in use now, so mapped commands still reach the interpreter while timecode is
    // recorded here.
    TTimecodeHooks hooks(&LANAdapterHooks());
    SetLANAdapterHooks(&hooks);
    TFakeAdapterBox box;
    TZRL_LAN_Adapter_Device* d = ConnectGreeted(box);
    PresetWith(d, {QStringLiteral("MIDI:note=60\n"), QStringLiteral(".START")});
    d->SetEnableTimeCodeReading(true);
    d->SetFreeTimeCodeBaseString(QStringLiteral("TC="));
    // Each x skips a character and each H takes a hex digit: of "01A2B3" the "01" is passed over
    // and A2B3 is the value.
    d->SetFreeTimeCodeFormatString(QStringLiteral("xxHHHH"));
    d->SetEnableFreeTimeCodeReading(true);
    // The mapped note comes last on purpose: once its command has run, the three timecode lines
    // before it have been handled.
    box.Write("MIDI:mtc=0:00:10.000\nMIDI:mtc-mmc=0:00:05.000\nRS232_Dev1:TC=01A2B3\nMIDI:note=60\n");
    ASSERT_TRUE(WaitFor([&] { return !Calls.isEmpty(); }));
    // Positions count in steps of 100 ns, so 10 s is 100000000. The plain form is a running
    // position; the mmc form only sets one.
    EXPECT_EQ(hooks.Positions, (std::vector<std::pair<int64_t, bool>>{{100000000, false}, {50000000, true}}));
    // A ":" may stand before the milliseconds too.
    box.Write("MIDI:mtc=0:01:02:345\n");
    ASSERT_TRUE(WaitFor([&] { return hooks.Positions.size() == 3; }));
    // 1 min 2.345 s is 62.345 s, times 10000000.
    EXPECT_EQ(hooks.Positions.back().first, 623450000);
    // Taken out again so that the count of two further down still describes the first lines.
    hooks.Positions.pop_back();
    EXPECT_EQ(hooks.FreeValues, std::vector<int64_t>{0xA2B3});
    EXPECT_EQ(d->FreeTimeCodeIncomingTimePosition(), 0xA2B3);
    // Timecode lines also reach the read event.
    EXPECT_EQ(Unconsumed.size(), 5);
    // Another adapter holds the timecode right: ignored here.
    Adapters->SetTimeCodeAllowedForAddress(2, true);
    // Address 2 already holds the right, so this second claim changes nothing and 2 keeps it.
    Adapters->SetTimeCodeAllowedForAddress(1, true);
    EXPECT_FALSE(Adapters->GetTimeCodeAllowedForAddress(0));
    EXPECT_TRUE(Adapters->GetTimeCodeAllowedForAddress(2));
    box.Write("MIDI:mtc=0:00:11.000\n");
    // Waiting for the info text proves that the line was handled; the unchanged number of
    // positions then means ignored, not late.
    ASSERT_TRUE(WaitFor([&] { return d->TimeCodeInfoStr() == QStringLiteral("timecode ignored..."); }));
    EXPECT_EQ(hooks.Positions.size(), 2u);
    // Giving up works whichever address asks: 7 never held the right, yet afterwards address 0 may
    // read again.
    Adapters->SetTimeCodeAllowedForAddress(7, false);
    EXPECT_TRUE(Adapters->GetTimeCodeAllowedForAddress(0));

    // Sending: the request first, then the play position (with its offset).
    d->SetEnableTimeCodeSending(true);
    // Sending and reading exclude each other on a device, so switching one on switches the other
    // off.
    EXPECT_FALSE(d->EnableTimeCodeReading());
    // The offset is in milliseconds, while the play position is in steps of 100 ns.
    d->SetTimeCodeSendOffsetTime(-500);
    hooks.Playing = true;
    hooks.Position = 2000000; // 0.2 s: below 0 with the offset, nothing goes
    Idle(d, Now);             // the ping, then the request
    ASSERT_TRUE(box.Got("MIDI:mtc_enable\n"));
    Idle(d, Now + 1);
    Settle();
    // Got emptied the buffer just before, so any byte here would be a position sent for 0.2 s -
    // 0.5 s = -0.3 s.
    EXPECT_EQ(box.Received, QByteArray());
    hooks.Position = 12340000; // 1.234 s
    Idle(d, Now + 100);
    // 1.234 s less the 0.5 s offset.
    ASSERT_TRUE(box.Got("MIDI:mtc=0:00:00.734\n"));
    hooks.Playing = false;
    hooks.Position = 2000000;
    // When playing stops, the position goes out once more in the form that only sets it. Here a
    // result below zero, again -0.3 s, is sent as 0 instead of being held back.
    Idle(d, Now + 100);
    ASSERT_TRUE(box.Got("MIDI:mtc-mmc=0:00:00.000\n"));
    d->SetEnableTimeCodeSending(false);
    Idle(d, Now + 100);
    ASSERT_TRUE(box.Got("MIDI:mtc_disable\n"));
    // The local hooks end with this test, so the interpreter's own must be back in place before
    // that.
    SetLANAdapterHooks(hooks.FCommands);
}

TEST_F(LANAdapterTest, ManagerAndDeviceSettingsRoundTrip) {
    const QString section = QLatin1String(LANAdapterSettingsSection);
    struct {
        const char* Stored;
        // A missing, zero or negative count still gives one adapter, so device 0 is there for
        // every caller.
        int Count;
    } const counts[] = {{nullptr, 1}, {"0", 1}, {"-2", 1}, {"3", 3}};
    for (const auto& t : counts) {
        SCOPED_TRACE(t.Stored ? t.Stored : "missing");
        // The old manager goes first, so anything it stores on its way out is erased too and
        // cannot disturb the row.
        Adapters.reset();
        GlobalSettings_GetIniFile()->EraseSection(section);
        if (t.Stored)
            GlobalSettings_WriteString(section, QStringLiteral("AdapterCount"), QLatin1String(t.Stored));
        Adapters = std::make_unique<TZRL_LAN_Adapter_Manager>();
        ASSERT_EQ(Adapters->AdaptersCount(), t.Count);
        for (int i = 0; i < t.Count; ++i)
            EXPECT_EQ(Adapters->GetAdapter(i)->AdapterName(), QStringLiteral("Adapter[%1]").arg(i));
    }
    // The last row left three adapters, so index 1 exists here and again after the reload.
    TZRL_LAN_Adapter_Device* d = Adapters->GetAdapter(1);
    // Writers clamp; the loader takes what it finds.
    d->SetTimeCodeTolerancyTime(50);
    // Values outside the range move to its nearer end: 50 rises to 100, and 900 falls to 500
    // below.
    EXPECT_EQ(d->TimeCodeTolerancyTime(), 100);
    d->SetTimeCodePrerollTime(900);
    EXPECT_EQ(d->TimeCodePrerollTime(), 500);
    d->SetAdapterHostIP(QStringLiteral("10.0.0.7"));
    d->SetAdapterPort(QStringLiteral("5123"));
    // Text that is no number is refused and the port set before stays, as the reload shows.
    d->SetAdapterPort(QStringLiteral("no port"));
    d->SetFreeTimeCodeMultiplicator(0.25f);
    d->SetFreeTimeCodeOffset(-123456);
    d->SetInputPresetName(QStringLiteral("Stage"));
    Adapters.reset();
    // Written straight to the settings while no manager exists, past the setter's clamp. The 50
    // read back below shows that loading does not clamp.
    GlobalSettings_WriteInteger(section + QStringLiteral("1"), QStringLiteral("TimeCodeTolerancyTime"), 50);
    Adapters = std::make_unique<TZRL_LAN_Adapter_Manager>();
    ASSERT_EQ(Adapters->AdaptersCount(), 3);
    d = Adapters->GetAdapter(1);
    EXPECT_EQ(d->AdapterHostIP(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(d->AdapterPort(), QStringLiteral("5123"));
    EXPECT_EQ(d->TimeCodeTolerancyTime(), 50);
    EXPECT_EQ(d->TimeCodePrerollTime(), 500);
    EXPECT_EQ(d->FreeTimeCodeMultiplicator(), 0.25f);
    EXPECT_EQ(d->FreeTimeCodeOffset(), -123456);
    EXPECT_EQ(d->InputPresetName(), QStringLiteral("Stage"));
    EXPECT_FALSE(d->Active());
}

// The log hook is a plain function too, so the lines it is shown are gathered in a global.
QStringList ShownLogLines;
void ShowLogLine(const QString& Line, bool) { ShownLogLines << Line; }

// A preset file that cannot be read is told with its name, and the preset
// keeps what it had.
TEST_F(LANAdapterTest, AnInputsPresetFileThatCannotBeReadIsTold) {
    const QString path = TZRL_LAN_Adapter_InputsPreset::PresetFilePath(QStringLiteral("Blocked"));
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    ShownLogLines.clear();
    SetLogDisplayHook(&ShowLogLine);
    {
        // The inner block ends the preset's life before the checks, because what matters is
        // whether its destructor writes a file.
        TZRL_LAN_Adapter_InputsPreset preset(Adapters.get(), QStringLiteral("Blocked"));
        preset.SetInputsCount(2);
        // An empty name means the preset's own file.
        EXPECT_FALSE(preset.LoadFromFile(QString()));
        EXPECT_TRUE(preset.LoadFailed());
        EXPECT_EQ(preset.InputsCount(), 2);
        // With the folder gone the destructor could write its file, so the missing file below
        // shows that it chose not to after the failed load.
        QDir(path).removeRecursively();
        // What could not be read is not replaced when the preset goes.
    }
    SetLogDisplayHook(nullptr);
    EXPECT_FALSE(QFileInfo::exists(path));
    // Told once, not again when the preset is destroyed.
    EXPECT_EQ(ShownLogLines.filter(QStringLiteral("The inputs preset 'Blocked' could not be read from ") + path).size(), 1)
        << ShownLogLines.join(QLatin1Char('\n')).toStdString();
    // A preset the operator saves is saved again when it goes.
    {
        TZRL_LAN_Adapter_InputsPreset preset(Adapters.get(), QStringLiteral("Blocked"));
        ASSERT_TRUE(QDir().mkpath(path));
        EXPECT_FALSE(preset.LoadFromFile(QString()));
        QDir(path).removeRecursively();
        // A successful save clears the failed state, and with it the ban on writing at the end.
        EXPECT_TRUE(preset.SaveToFile(QString()));
        EXPECT_FALSE(preset.LoadFailed());
        // Removed so that the file found after the block can only have been written by the
        // destructor.
        QFile::remove(path);
    }
    EXPECT_TRUE(QFileInfo(path).isFile());
    QFile::remove(path);
}

TEST_F(LANAdapterTest, InputsPresetsAreFilesSharedByNameRenamedAndDeleted) {
    TZRL_LAN_Adapter_Device* d0 = Adapters->GetAdapter(0);
    // A file claiming three inputs with two written gives a third default one;
    // a recorded input string keeps its lines.
    {
        TSectionItemDatei f;
        f.SetDateiName(TZRL_LAN_Adapter_InputsPreset::PresetFilePath(QStringLiteral("Disk")));
        ASSERT_TRUE(f.PrepareWriting());
        // The count says three but only sections 0 and 1 follow, so the reader has to fill up the
        // third by itself.
        f.WriteInteger(QStringLiteral("Globals"), QStringLiteral("InputsCount"), 3);
        f.WriteText(QStringLiteral("Input_0"), QStringLiteral("InputString"),
                    QStringLiteral("Digital_Input_Port1=1\nDigital_Input_Port2=1\n"));
        f.WriteString(QStringLiteral("Input_1"), QStringLiteral("OutputCommand"), QStringLiteral(".STOP"));
        f.ResetMode();
    }
    // Found in spite of the different case; the device then carries the name as the file spells
    // it.
    d0->SetInputPresetName(QStringLiteral("disk"));
    TZRL_LAN_Adapter_InputsPreset* disk = d0->Assigned_InputsPreset();
    ASSERT_EQ(disk->InputsCount(), 3);
    EXPECT_EQ(d0->InputPresetName(), QStringLiteral("Disk"));
    EXPECT_EQ(disk->GetInputs(0)->InputString,
              QStringLiteral("Digital_Input_Port1=1\nDigital_Input_Port2=1\n"));
    EXPECT_EQ(disk->GetInputs(1)->OutputCommand, QStringLiteral(".STOP"));
    // The number in a default input's text counts from one, so index 2 reads (3).
    EXPECT_EQ(disk->GetInputs(2)->InputString, QStringLiteral("unassigned (3)"));
    // A negative count is ignored and does not empty the preset.
    disk->SetInputsCount(-1);
    EXPECT_EQ(disk->InputsCount(), 3);
    // A name neither loaded nor on disk starts as a copy of the current one.
    d0->SetInputPresetName(QStringLiteral("Copy"));
    TZRL_LAN_Adapter_InputsPreset* copy = d0->Assigned_InputsPreset();
    ASSERT_NE(copy, disk);
    EXPECT_EQ(copy->InputsCount(), 3);
    EXPECT_EQ(copy->GetInputs(1)->OutputCommand, QStringLiteral(".STOP"));
    // Saving under another name renames it for its users; the old file stays.
    copy->SaveToFile(QStringLiteral("Old"));
    copy->SaveToFile(QStringLiteral("Renamed"));
    // The device follows the rename without being told by the test, since it uses the preset that
    // was saved.
    EXPECT_EQ(d0->InputPresetName(), QStringLiteral("Renamed"));
    EXPECT_TRUE(QFile::exists(TZRL_LAN_Adapter_InputsPreset::PresetFilePath(QStringLiteral("Old"))));
    EXPECT_TRUE(QFile::exists(TZRL_LAN_Adapter_InputsPreset::PresetFilePath(QStringLiteral("Renamed"))));
    // A name never leaves the presets folder.
    EXPECT_EQ(QFileInfo(TZRL_LAN_Adapter_InputsPreset::PresetFilePath(QStringLiteral("../../evil"))).dir(),
              QDir(Path_KTRNETAdapter()));

    // Deleting: refused without a Yes, and while two adapters use it.
    Adapters->SetAdaptersCount(2);
    TZRL_LAN_Adapter_Device* d1 = Adapters->GetAdapter(1);
    // Both devices now share one preset by its name, which is what blocks the deletion below.
    d1->SetInputPresetName(QStringLiteral("Renamed"));
    BoxAnswer = IDNO;
    EXPECT_FALSE(Adapters->DeleteInputPreset(QStringLiteral("Renamed")));
    BoxAnswer = IDYES;
    // Even a Yes does not delete a preset two adapters use. Once d1 has moved to another one, the
    // same call succeeds although d0 still uses it.
    EXPECT_FALSE(Adapters->DeleteInputPreset(QStringLiteral("Renamed")));
    d1->SetInputPresetName(QStringLiteral("Disk"));
    bool changed = false;
    d0->OnInputPresetNameChanged = [&](QObject*) { changed = true; };
    EXPECT_TRUE(Adapters->DeleteInputPreset(QStringLiteral("Renamed")));
    EXPECT_FALSE(QFile::exists(TZRL_LAN_Adapter_InputsPreset::PresetFilePath(QStringLiteral("Renamed"))));
    // The remaining user is told of the change and falls back to an empty unnamed preset, so a
    // device is not left without one.
    EXPECT_TRUE(changed);
    EXPECT_EQ(d0->InputPresetName(), QStringLiteral("unnamed preset"));
    ASSERT_NE(d0->Assigned_InputsPreset(), nullptr);
    EXPECT_EQ(d0->Assigned_InputsPreset()->InputsCount(), 0);
}
