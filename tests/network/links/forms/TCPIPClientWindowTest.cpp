// The TCP/IP client window against socat listeners on 127.0.0.1 (offscreen).

#include "core/MessageBox.h"
#include "network/links/SimpleTCP.h"
#include "network/links/forms/Form_KTR_TCPIP_Client.h"
#include "network/links/forms/Frame_KTR_TCPIP_Client.h"
#include "network/links/forms/KTR_TCPIP_TextPages.h"
#include "network/links/forms/ZRL_CommandsInputsPreset_Frame.h"

#include "TCPIPTestSupport.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace marlith;
using namespace marlith::tcpiptest;

namespace tcpipclienttest {

// Each entry is caption, text and time-out joined by '|', so one comparison checks all three. The
// list is global because the hook is a plain function that knows no fixture; SetUp empties it.
QStringList Boxes;
int RecordBox(const QString& Text, const QString& Caption, uint32_t, int TimeOutMS) {
    Boxes.append(Caption + QLatin1Char('|') + Text + QLatin1Char('|') + QString::number(TimeOutMS));
    return 1;
}

class TCPIPClientWindow : public TCPIPWindowTest {
protected:
    void SetUp() override {
        TCPIPWindowTest::SetUp();
        // GTEST_SKIP in the base class leaves only that SetUp. Without this check the code below
        // would go on although the clock, the settings and M were not prepared.
        if (IsSkipped())
            return;
        Boxes.clear();
        SetMessageBoxHook(&RecordBox);
        auto ini = GlobalSettings_GetIniFile();
        ini->EraseSection(QString::fromLatin1(KTRTCPIPClientGlobalSection));
        // The settings outlive a window, so the sections of clients 0 to 2, the numbers used here,
        // are emptied to keep one test's host or preset out of the next.
        for (const QString& name : {QStringLiteral("Frame_KTR_TCPIPClient"), QStringLiteral("Frame_KTR_TCPIPClient1"),
                                    QStringLiteral("Frame_KTR_TCPIPClient2")})
            ini->EraseSection(name + QStringLiteral("_Settings"));
    }
    void TearDown() override {
        // The window was given a raw pointer to M, so it goes first, while M, the message box hook
        // and the test clock are still in place. After a skip Form is null and the reset does
        // nothing.
        Form.reset();
        SetMessageBoxHook(nullptr);
        TCPIPWindowTest::TearDown();
    }
    // Client 0 has no number in its section name: N = 0 gives Frame_KTR_TCPIPClient_Settings, N =
    // 2 gives Frame_KTR_TCPIPClient2_Settings. The tests call this before Open, so that the window
    // finds the values when it is built.
    static void Client(int N, const QString& Host, uint16_t Port, bool Enabled) {
        const QString section = (N == 0 ? QStringLiteral("Frame_KTR_TCPIPClient")
                                        : QStringLiteral("Frame_KTR_TCPIPClient") + QString::number(N)) +
                                QStringLiteral("_Settings");
        auto ini = GlobalSettings_GetIniFile();
        ini->WriteString(section, QStringLiteral("Host"), Host);
        ini->WriteInteger(section, QStringLiteral("Port"), Port);
        ini->WriteBool(section, QStringLiteral("Enabled"), Enabled);
    }
    void Open(int Clients) {
        GlobalSettings_GetIniFile()->WriteInteger(QString::fromLatin1(KTRTCPIPClientGlobalSection),
                                                  QStringLiteral("ClientsCount"), Clients);
        Form = std::make_unique<TFormKTRTCPIPClient>(nullptr, M.get());
        Form->show();
        Pass();
    }
    // The order matters: the clock moves first, then waiting socket events are delivered, and the
    // idle action sees the new time and the results of those events. With StepMS = 0 the program
    // clock stands still, so no timed retry becomes due by waiting.
    void Pass(int64_t StepMS = 0) {
        Advance(StepMS);
        QApplication::processEvents();
        Form->IdleAction(Now());
    }
    QString Tab(int I) const { return Form->PageControl_Adapters->tabText(I); }
    std::unique_ptr<TFormKTRTCPIPClient> Form;
};

// Without socat's fork option a listener serves one connection and ends. reuseaddr lets a new
// listener take the same port soon after an old one, which the reconnection test needs.
std::unique_ptr<TSocatPeer> Listener(uint16_t Port) {
    auto p = std::make_unique<TSocatPeer>(QStringLiteral("TCP-LISTEN:") + QString::number(Port) +
                                          QStringLiteral(",bind=127.0.0.1,reuseaddr"));
    return p;
}

} // namespace tcpipclienttest

using namespace tcpipclienttest;

TEST_F(TCPIPClientWindow, TargetsReconnectionAndCaptions) {
    const QList<uint16_t> ports = FreePorts(3);
    const uint16_t p1 = ports[0], p2 = ports[1], down = ports[2];
    auto l1 = Listener(p1);
    auto l2 = Listener(p2);
    // The listeners must be ready before the window opens: a first attempt that is refused is
    // repeated only after 5 s of program clock, and Pass(0) does not move that clock.
    ASSERT_TRUE(l1->WaitListening() && l2->WaitListening());
    Client(0, QStringLiteral("127.0.0.1"), p1, true);
    Client(1, QStringLiteral("127.0.0.1"), p2, true);
    Client(2, QStringLiteral("127.0.0.1"), down, true);
    Open(3);
    ASSERT_EQ(Form->AdaptersCount(), 3);
    ASSERT_TRUE(WaitFor([&] { return Form->GetAdapter(0)->Active() && Form->GetAdapter(1)->Active(); },
                        [&] { Pass(0); }));
    const auto errors = [&](int I) {
        return Form->GetAdapter(I)->Pages()->Memo_Log->toPlainText().count(QStringLiteral("Error (Socket"));
    };
    ASSERT_TRUE(WaitFor([&] { return errors(2) > 0; }));
    EXPECT_FALSE(Form->GetAdapter(2)->Active());

    // The leading list picks the clients: [1,2] reaches client 1, while client 2 has no
    // connection. [x] reaches neither listener, and text without a list goes to client 0 but not
    // to client 1. A stray PLAY from the [x] line would stand before STOP in the first listener's
    // bytes.
    Form->SendData(QStringLiteral("[1,2]PLAY"));
    Form->SendData(QStringLiteral("[x]PLAY"));
    Form->SendData(QStringLiteral("STOP"));
    ASSERT_TRUE(WaitFor([&] {
        l1->Poll();
        l2->Poll();
        return l1->Received.size() >= 4 && l2->Received.size() >= 4;
    }));
    EXPECT_EQ(l1->Received, QByteArray("STOP"));
    EXPECT_EQ(l2->Received, QByteArray("PLAY"));

    Pass(500);
    // Two clients are on, yet the title says Connecting, because client 2 is still trying a port
    // where nobody listens.
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("TCP/IP Client (Connecting)"));
    EXPECT_EQ(Tab(0), QStringLiteral("Main-client[0] (ON)"));
    EXPECT_EQ(Tab(1), QStringLiteral("Client[1] (ON)"));
    EXPECT_EQ(Tab(2), QStringLiteral("Client[2] (Connecting)"));

    // A dropped listener is tried again every 5 s.
    TFrame_KTR_TCPIPClient* c0 = Form->GetAdapter(0);
    l1->Stop();
    ASSERT_TRUE(WaitFor([&] { return !c0->Active(); }));
    const int before = errors(0);
    // At a standing clock this pass makes the next attempt, which fails as nobody listens. The 5 s
    // count from there: after 4900 ms the client must still be off although a listener is back,
    // and 100 ms more make the full 5000.
    Pass(0);
    ASSERT_TRUE(WaitFor([&] { return errors(0) > before; }));
    l1 = Listener(p1);
    ASSERT_TRUE(l1->WaitListening());
    Pass(4900);
    QApplication::processEvents();
    EXPECT_FALSE(c0->Active());
    Pass(100);
    EXPECT_TRUE(WaitFor([&] { return c0->Active(); }));
}

// A UDP client's port takes datagrams from anyone: only its host's run.
TEST_F(TCPIPClientWindow, AUdpClientRunsOnlyTheDatagramsOfItsHost) {
    const uint16_t port = FreePort();
    Client(0, QStringLiteral("127.0.0.1"), port, true);
    GlobalSettings_GetIniFile()->WriteBool(QStringLiteral("Frame_KTR_TCPIPClient_Settings"), QStringLiteral("UDP"),
                                           true);
    Open(1);
    TFrame_KTR_TCPIPClient* c0 = Form->GetAdapter(0);
    ASSERT_TRUE(c0->Client()->UDPSocket());
    ASSERT_TRUE(WaitFor([&] { return c0->Client()->Connected(); }, [&] { Pass(0); }));
    const auto log = [&] { return c0->Pages()->Memo_Log->toPlainText(); };
    struct TCase {
        const char* From;
        bool Runs;
    } cases[] = {{"127.0.0.2", false}, {"127.0.0.1", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.From);
        Calls.clear();
        TSocatPeer peer(QStringLiteral("UDP-SENDTO:127.0.0.1:") + QString::number(port) + QStringLiteral(",bind=") +
                        QLatin1String(c.From));
        ASSERT_TRUE(peer.Started);
        peer.Write(".START\n");
        if (c.Runs) {
            EXPECT_TRUE(WaitFor([&] { return Calls.size() == 1; })) << log().toStdString();
        } else {
            // Waiting for the refusal first gives the empty Calls its meaning: the datagram has
            // been handled by then and is not merely late.
            EXPECT_TRUE(WaitFor([&] {
                return log().contains(QStringLiteral("Refused: datagram from 127.0.0.2 (not the client's host)"));
            })) << log().toStdString();
            EXPECT_TRUE(Calls.isEmpty());
        }
    }
}

TEST_F(TCPIPClientWindow, APresetSharedByTwoClientsIsNotDeleted) {
    Open(2);
    TFrame_KTR_TCPIPClient* c0 = Form->GetAdapter(0);
    TFrame_KTR_TCPIPClient* c1 = Form->GetAdapter(1);
    EXPECT_EQ(c0->InputPresetName(), QStringLiteral("unnamed"));
    c0->Local_InputsPreset()->AddInput()->SetInputString(QStringLiteral("GO"));
    c0->SetInputPresetName(QStringLiteral("Shared"));
    c1->SetInputPresetName(QStringLiteral("shared"));
    // A new name starts as a copy of the client's preset.
    ASSERT_EQ(c0->Local_InputsPreset()->InputsCount(), 1);
    // The two names differ only in case and lead to the same object, so both clients now share one
    // preset.
    EXPECT_EQ(c1->Local_InputsPreset(), c0->Local_InputsPreset());

    c0->Pages()->Frame_ZRL_CommandsInputsPreset1->MI_DeleteThisPresetClick();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], QStringLiteral("Information|Input-Preset [Shared] could not be deleted because it\u00B4s "
                                       "in use by other client(s)...|20000"));
    EXPECT_NE(M->FindOrAddInputPreset(QStringLiteral("Shared"), false, nullptr), nullptr);

    // Client 1 moves to another name, which leaves client 0 as the only user. Deleting then works
    // without a second box and puts client 0 back on the preset unnamed.
    c1->SetInputPresetName(QStringLiteral("Other"));
    c0->Pages()->Frame_ZRL_CommandsInputsPreset1->MI_DeleteThisPresetClick();
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_EQ(M->FindOrAddInputPreset(QStringLiteral("Shared"), false, nullptr), nullptr);
    EXPECT_EQ(c0->InputPresetName(), QStringLiteral("unnamed"));
    EXPECT_EQ(c0->Local_InputsPreset(), M->FindOrAddInputPreset(QStringLiteral("unnamed"), false, nullptr));
}

TEST_F(TCPIPClientWindow, AnEnabledClientWithoutHostStillLoadsItsSettingsAndKeepsThem) {
    const QString section = QStringLiteral("Frame_KTR_TCPIPClient_Settings");
    Client(0, QString(), 6000, true);
    {
        auto ini = GlobalSettings_GetIniFile();
        ini->WriteInteger(section, QStringLiteral("Index_AddChar"), 2);
        ini->WriteString(section, QStringLiteral("InputPreset"), QStringLiteral("Kept"));
    }
    Open(1);
    TFrame_KTR_TCPIPClient* c0 = Form->GetAdapter(0);
    EXPECT_EQ(c0->Pages()->ComboBox_AppendToSendData->currentIndex(), 2);
    EXPECT_EQ(c0->InputPresetName(), QStringLiteral("Kept"));
    EXPECT_EQ(c0->Client()->Port(), 6000);
    // Closing writes the settings back. The defaults passed to the reads below (false and 0)
    // differ from the expected values, so a lost key fails the test.
    Form->FormWillBeClosed();
    EXPECT_TRUE(GlobalSettings_ReadBool(section, QStringLiteral("Enabled"), false));
    EXPECT_EQ(GlobalSettings_GetIniFile()->ReadInteger(section, QStringLiteral("Index_AddChar"), 0), 2);
    EXPECT_EQ(GlobalSettings_GetIniFile()->ReadInteger(QString::fromLatin1(KTRTCPIPClientGlobalSection),
                                                       QStringLiteral("ClientsCount"), 0),
              1);
}
