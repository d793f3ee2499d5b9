// The show-network server window as a user sees it (offscreen): enabling
// it, a client connecting and getting its row, the row's fields reaching the
// client's item and the "ALL" switches.

#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/HighPerformanceTimer.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"
#include "network/shownet/KTR_LAN_ServerHost.h"
#include "network/links/SimpleTCP.h"
#include "network/shownet/forms/Form_KTR_LAN_Server_ClientHeadConfigurator.h"
#include "network/shownet/forms/Form_KTR_NETServer.h"
#include "network/shownet/forms/Frame_KTR_LAN_Server.h"
#include "network/shownet/forms/Frame_KTR_LAN_ServerConnection.h"

#include <QPointer>
#include <QPushButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace marlith;

namespace {

std::atomic<int64_t> ServerWindowClockNs{0};
int64_t ServerWindowClockCounter() {
    return ServerWindowClockNs.load();
}

uint16_t ServerWindowFreePortPair() {
    for (int tries = 0; tries < 50; ++tries) {
        QTcpServer a, b, c;
        if (a.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0) && a.serverPort() < 65534 &&
            b.listen(QHostAddress(QStringLiteral("127.0.0.1")), uint16_t(a.serverPort() + 1)) &&
            c.listen(QHostAddress(QStringLiteral("127.0.0.1")), uint16_t(a.serverPort() + 2)))
            return a.serverPort();
    }
    return 0;
}

class KTRNETServerWindow_ : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureProgramClock();
        ServerWindowClockNs = THighPerformanceTimer::ReadCounter() + 1'000'000'000LL;
        SetCounterSourceForTesting(&ServerWindowClockCounter);
        ToolWindowsLocked = false;
        const QString section = QString::fromLatin1(KTRLANServerSettingsSection);
        // Each test starts from a disabled server on the loopback address.
        GlobalSettings_WriteBool(section, QStringLiteral("Enabled"), false);
        GlobalSettings_WriteString(section, QStringLiteral("BindAddress"), QStringLiteral("127.0.0.1"));
        for (const char* local : {"LocalMultihead", "LocalAllHeads", "LocalSimulate", "LocalPreviewMode"})
            GlobalSettings_WriteBool(section, QLatin1String(local), false);
        GlobalSettings_WriteString(section, QStringLiteral("LocalHeads"), QString());
        Form = std::make_unique<TForm_KTR_NETServer>();
        Form->resize(1200, 300);
        Form->show();
        Pass(0);
    }
    void TearDown() override {
        Form.reset();
        SetCounterSourceForTesting(nullptr);
    }
    void Pass(int64_t StepMS) {
        ServerWindowClockNs += StepMS * 1'000'000;
        QApplication::processEvents();
        Form->IdleAction(ProgramClockMS());
    }
    bool PassUntil(const std::function<bool()>& Condition) {
        QElapsedTimer t;
        t.start();
        while (!Condition()) {
            if (t.elapsed() > 10000)
                return false;
            Pass(5);
        }
        return true;
    }
    TFrame_KTRLANServer* F() const { return Form->Frame(); }
    TKTRLANServerClientsListItem* Item(int Index) const {
        return Form->Engine().DefinedClients()->GetKTRLANServerClientsListItem(Index);
    }
    // Enabled on a free port pair, with one peer connected and shown.
    void EnableAndConnect(QTcpSocket& Peer) {
        const uint16_t port = ServerWindowFreePortPair();
        ASSERT_NE(port, 0);
        F()->ComboBox_Port->setEditText(QString::number(port));
        F()->Edit_PortExit();
        F()->CheckBox_ServerEnabled->click();
        ASSERT_TRUE(Form->IsEnabled());
        ASSERT_TRUE(Form->Engine().CommandServer()->Listen());
        EXPECT_EQ(Form->Engine().StreamPort(), port + 1);
        Peer.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        ASSERT_TRUE(
            PassUntil([&] { return Item(0) && F()->RowOf(Item(0)) && Form->IsAnyClientConnected(); }));
    }

    std::unique_ptr<TForm_KTR_NETServer> Form;
};

} // namespace

TEST_F(KTRNETServerWindow_, ConnectingClientGetsARowShowingItsState) {
    EXPECT_FALSE(Form->Engine().CommandServer()->Listen());
    QTcpSocket peer;
    EnableAndConnect(peer);
    TFrame_KTRLANServerConnection* row = F()->RowOf(Item(0));
    Pass(0);
    EXPECT_EQ(row->Edit_Host_IP->text(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(row->CheckBox_Connected->isChecked());
    EXPECT_FALSE(row->Edit_Host_IP->isEnabled()); // not editable while connected
    EXPECT_TRUE(F()->CheckBox_ServerConnected->isChecked());
    EXPECT_TRUE(F()->Label_Status->text().contains(QStringLiteral("Client connected [127.0.0.1:")));

    // A capture server on the command port + 2 shows as connected.
    EXPECT_EQ(F()->Label_CaptureServerInputTimeout->text(), QStringLiteral("[00:00:00.000]"));
    QTcpSocket capture;
    capture.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), uint16_t(Form->Engine().CommandPort() + 2));
    ASSERT_TRUE(PassUntil([&] { return F()->CheckBox_CaptureServerConnected->isChecked(); }));

    // Disabling the server stops listening and drops the client.
    F()->CheckBox_ServerEnabled->click();
    EXPECT_FALSE(Form->Engine().CommandServer()->Listen());
    ASSERT_TRUE(PassUntil([&] { return !row->CheckBox_Connected->isChecked(); }));
}

TEST_F(KTRNETServerWindow_, RowFieldsReachTheItem) {
    QTcpSocket peer;
    EnableAndConnect(peer);
    TKTRLANServerClientsListItem* item = Item(0);
    TFrame_KTRLANServerConnection* row = F()->RowOf(item);
    struct TCase {
        const char* Name;
        std::function<void(TFrame_KTRLANServerConnection&)> Edit;
        std::function<bool(const TKTRLANServerClientsListItem&)> Holds;
    } cases[] = {
        {"delay",
         [](auto& R) {
             R.MouseUpDownEdit_Delay->setText(QStringLiteral("40"));
             R.UpdateToListItem();
         },
         [](const auto& I) { return I.DelayMS() == 40; }},
        {"delay that is no number",
         [](auto& R) {
             R.MouseUpDownEdit_Delay->setText(QStringLiteral("abc"));
             R.UpdateToListItem();
         },
         [](const auto& I) { return I.DelayMS() == 0; }},
        {"clock rate beyond its range",
         [](auto& R) {
             R.MouseUpDownEdit_PCClockSpeed->setText(QStringLiteral("1.5"));
             R.UpdateToListItem();
         },
         [](const auto& I) { return I.PCClockSpeed() == 1.2; }},
        {"black screen box", [](auto& R) { R.CheckBox_BlackScreen->click(); },
         [](const auto& I) { return I.BlackScreenMode() && I.FForceBlackScreenMode; }},
        {"refresh rate -1 refused",
         [](auto& R) {
             R.MouseUpDownEdit_FullscreenRefreshrate->setText(QStringLiteral("-1"));
             R.MouseUpDownEdit_FullscreenRefreshrateExit();
         },
         [](const auto& I) { return I.FForceFullscreenRefreshrate.isEmpty(); }},
        {"refresh rate 0 stored",
         [](auto& R) {
             R.MouseUpDownEdit_FullscreenRefreshrate->setText(QStringLiteral("0"));
             R.MouseUpDownEdit_FullscreenRefreshrateExit();
         },
         [](const auto& I) { return I.FForceFullscreenRefreshrate == QLatin1String("0"); }},
        {"resolution without an index before its colon",
         [](auto& R) {
             R.ComboBox_ClientFullscreenReolution->clear();
             R.ComboBox_ClientFullscreenReolution->addItems(
                 {QStringLiteral(":1920x1080"), QStringLiteral("1280")});
             R.ComboBox_ClientFullscreenReolution->setCurrentIndex(0);
             R.ComboBox_ClientFullscreenReolutionClick();
             R.ComboBox_ClientFullscreenReolution->setCurrentIndex(1);
             R.ComboBox_ClientFullscreenReolutionClick();
         },
         [](const auto& I) { return I.FForceFullscreenResolutionIndex == -1; }},
        {"reload toggles",
         [](auto& R) {
             R.Button_ClientReloadObjectsClick();
             R.Button_ClientReloadObjectsClick();
         },
         [](const auto& I) { return !I.FForceClientReloadObjectsNextTime; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Edit(*row);
        EXPECT_TRUE(c.Holds(*item));
    }
    // A refresh shows the item's values again.
    Pass(0);
    EXPECT_EQ(row->MouseUpDownEdit_PCClockSpeed->text(), QStringLiteral("1.2000000"));
    EXPECT_EQ(row->MouseUpDownEdit_Delay->text(), QStringLiteral("0"));
}

TEST_F(KTRNETServerWindow_, AllSwitchesActOnlyForTheUsersClick) {
    F()->Button_Client_AddClick();
    F()->Button_Client_AddClick();
    Pass(0);
    ASSERT_EQ(Form->Engine().DefinedClients()->ClientsCount(), 2);
    QCheckBox* all = F()->CheckBox_ALL_BlackScreenMode;
    // Changed by code, without the focus: no client changes.
    all->setChecked(true);
    F()->AllSwitchClicked(all);
    EXPECT_FALSE(Item(0)->BlackScreenMode());
    Form->activateWindow();
    all->setFocus(Qt::MouseFocusReason);
    if (!all->hasFocus())
        GTEST_SKIP() << "the offscreen platform gave no focus";
    all->click();
    all->click(); // off, then on again
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Item(i)->BlackScreenMode(), all->isChecked());
        EXPECT_EQ(F()->RowOf(Item(i))->CheckBox_BlackScreen->isChecked(), all->isChecked());
    }
    // Deleting takes the selected rows that are not connected.
    F()->RowOf(Item(1))->CheckBox_Selected->click();
    F()->Button_DeleteSelectedClick();
    EXPECT_EQ(Form->Engine().DefinedClients()->ClientsCount(), 1);
    Pass(0);
}

// What the operator does in a row marks the row as holding the operator's
// settings (so it is never dropped for another peer) only when a setting
// changed: selecting it for deleting, or entering the value it had, does
// not.
TEST_F(KTRNETServerWindow_, OnlyAChangedSettingMarksARowAsTheOperators) {
    struct TCase {
        const char* Name;
        std::function<void(TFrame_KTRLANServerConnection&)> Do;
        bool Marked;
    } cases[] = {
        {"selected for deleting", [](auto& R) { R.CheckBox_Selected->click(); }, false},
        {"the delay it had entered again",
         [](auto& R) {
             R.MouseUpDownEdit_Delay->setText(QStringLiteral("0"));
             R.UpdateToListItem();
         },
         false},
        {"a delay typed", [](auto& R) {
             R.MouseUpDownEdit_Delay->setText(QStringLiteral("40"));
             R.UpdateToListItem();
         },
         true},
        {"fullscreen switched on", [](auto& R) { R.CheckBox_Fullscreen->click(); }, true},
        {"disabled", [](auto& R) { R.CheckBox_Enabled->click(); }, true},
    };
    int index = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        F()->Button_Client_AddClick();
        Pass(0);
        TKTRLANServerClientsListItem* item = Item(index++);
        ASSERT_NE(item, nullptr);
        TFrame_KTRLANServerConnection* row = F()->RowOf(item);
        ASSERT_NE(row, nullptr);
        c.Do(*row);
        EXPECT_EQ(item->SetByOperator(), c.Marked);
    }
}

// A client item that goes while the window shows its row (a row dropped to
// make room for a new peer) takes the row along at once: the row's controls, used before the next idle pass,
// reach no freed item.
TEST_F(KTRNETServerWindow_, ARowGoesWithItsItemAtOnce) {
    F()->Button_Client_AddClick();
    F()->Button_Client_AddClick();
    Pass(0);
    TKTRLANServerClientsList* list = Form->Engine().DefinedClients();
    ASSERT_EQ(list->ClientsCount(), 2);
    TKTRLANServerClientsListItem* going = Item(1);
    QPointer<TFrame_KTRLANServerConnection> row = F()->RowOf(going);
    ASSERT_FALSE(row.isNull());
    ASSERT_TRUE(list->Delete(1));
    EXPECT_EQ(F()->RowOf(going), nullptr);
    ASSERT_FALSE(row.isNull()) << "the row is freed after the event that let its item go";
    EXPECT_EQ(row->KTRLANServerClientsListItem(), nullptr);
    // The row's controls do nothing now.
    row->MouseUpDownEdit_Delay->setText(QStringLiteral("40"));
    row->UpdateToListItem();
    row->CheckBox_Fullscreen->click();
    row->Button_ClientReloadObjectsClick();
    row->Autocalc_PCClock_Speedrate_Measurement();
    row->UpdateFromListItem();
    EXPECT_EQ(Item(0)->DelayMS(), 0) << "the other row's item took the edit";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Pass(0);
    EXPECT_TRUE(row.isNull());
    EXPECT_NE(F()->RowOf(Item(0)), nullptr);
}

TEST_F(KTRNETServerWindow_, PortAndUploadBufferBoxes) {
    struct TCase {
        const char* Text;
        int Bytes;
    } buffers[] = {{"0", 1024}, {"-5", 1024}, {"64", 65536}, {"abc", 65536}};
    for (const TCase& c : buffers) {
        SCOPED_TRACE(c.Text);
        F()->MouseUpDownEdit_Buffersize_DataTransferSocket->setText(QString::fromLatin1(c.Text));
        F()->MouseUpDownEdit_Buffersize_DataTransferSocketExit();
        EXPECT_EQ(Form->Engine().Buffersize_DataUploads(), c.Bytes);
        // Uploads go out in chunks of that size.
        EXPECT_EQ(Form->Engine().StreamServer()->SendBufferSize(), c.Bytes);
    }
    // The highest port whose file-transfer and capture ports (one and two
    // above) are ports too; a higher one, or no number, keeps the ports.
    F()->ComboBox_Port->setEditText(QStringLiteral("65533"));
    F()->Edit_PortExit();
    EXPECT_EQ(Form->Engine().CommandPort(), 65533);
    EXPECT_EQ(Form->Engine().StreamPort(), 65534);
    for (const char* text : {"65535", "port"}) {
        SCOPED_TRACE(text);
        F()->ComboBox_Port->setEditText(QString::fromLatin1(text));
        F()->Edit_PortExit();
        EXPECT_EQ(Form->Engine().CommandPort(), 65533);
        EXPECT_EQ(Form->Engine().StreamPort(), 65534);
        EXPECT_EQ(F()->ComboBox_Port->currentText(), QStringLiteral("65533"));
    }
}

TEST_F(KTRNETServerWindow_, HeadConfiguratorFollowsTheHeadCount) {
    TKTRLANServerClientsList list(nullptr);
    TKTRLANServerClientsListItem* item = list.UpdateOrAddClient(nullptr, false, 0);
    item->SetHeadsCount(3);
    item->SetHeadsNr(0, 2);
    item->SetHeadsNr(1, 5);
    item->SetHeadsNr(2, 7);
    TForm_KTR_LAN_Server_ClientHeadConfigurator dialog;
    dialog.SetListItem(item);
    dialog.Init();
    ASSERT_EQ(dialog.HeadEditors().size(), 3u);
    EXPECT_EQ(dialog.HeadEditors()[2]->title(), QStringLiteral("Client-head [2]"));
    EXPECT_EQ(dialog.HeadEditors()[2]->SpinEdit_AssignedHead->value(), 7);
    EXPECT_EQ(dialog.Label_ModeDescription->text(), QStringLiteral("3-head (2, 5, 7)"));

    dialog.SpinEdit_NumHeads->setValue(1);
    EXPECT_EQ(item->GetHeadsCount(), 1);
    EXPECT_EQ(dialog.HeadEditors().size(), 1u);
    dialog.SpinEdit_NumHeads->setValue(3);
    ASSERT_EQ(dialog.HeadEditors().size(), 3u);
    EXPECT_EQ(dialog.HeadEditors()[0]->SpinEdit_AssignedHead->value(), 2);
    EXPECT_EQ(dialog.HeadEditors()[1]->SpinEdit_AssignedHead->value(), 0);

    // A head assigned anew is pushed to the client with the next pass.
    item->FNextSendMultiheadConfigurationTime = 12345;
    dialog.HeadEditors()[1]->SpinEdit_AssignedHead->setValue(4);
    EXPECT_EQ(item->GetHeadsNr(1), 4);
    EXPECT_EQ(item->FNextSendMultiheadConfigurationTime, 0);
    EXPECT_EQ(item->GetHeadsModeDescr(true), QStringLiteral("2, 4, 0"));
}

namespace {
// Records what the server asks of this computer's screen.
class TLocalScreenHost final : public TKTRLANServerHost {
public:
    void ApplyLocalScreen(const TKTRLANServerLocalScreen& Screen, const TKTRLANServerLocalScreen& Previous) override {
        Applied.push_back(Screen);
        Previously.push_back(Previous);
    }
    std::vector<TKTRLANServerLocalScreen> Applied, Previously;
};
} // namespace

// The local-screen group acts while the server is enabled: the user's
// clicks reach this computer's screen with its own-screen heads; by code
// they change nothing; disabling the server gives the screen back.
TEST_F(KTRNETServerWindow_, LocalScreenSwitchesReachThisScreenWhileTheServerIsEnabled) {
    TLocalScreenHost host;
    Form->Engine().SetHost(&host);
    Pass(0);
    TFrame_KTRLANServer* f = F();
    for (QWidget* w : std::initializer_list<QWidget*>{f->CheckBox_MultiheadPreview, f->CheckBox_LocalScreen_PreviewMode,
                                                      f->CheckBox_SimulateMultiheadInWindowedMode})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(f->Button_Open_GlobalColorManagement->isEnabled());
    QTcpSocket peer;
    EnableAndConnect(peer);
    Pass(0);
    ASSERT_TRUE(f->CheckBox_MultiheadPreview->isEnabled());
    EXPECT_FALSE(f->CheckBox_SimulateMultiheadInWindowedMode->isEnabled()); // only with "Multihead:"

    // By code: no change reaches the screen.
    host.Applied.clear();
    f->CheckBox_LocalScreen_PreviewMode->setChecked(true);
    Pass(0);
    EXPECT_TRUE(host.Applied.empty());
    EXPECT_FALSE(Form->LocalScreen_PreviewMode());
    f->CheckBox_LocalScreen_PreviewMode->setChecked(false);

    TKTRLANServerClientsListItem* own = Form->Engine().PrivateClient();
    ASSERT_NE(own, nullptr);
    own->SetHeadsCount(1);
    own->SetHeadsNr(0, 1);
    struct TStep {
        const char* Name;
        QCheckBox* Box;
        TKTRLANServerLocalScreen Expected;
    } steps[] = {
        {"Multihead:", f->CheckBox_MultiheadPreview, {true, false, {1}, false, false}},
        {"Simulate", f->CheckBox_SimulateMultiheadInWindowedMode, {true, false, {1}, true, false}},
        {"ALL heads", f->CheckBox_MultiheadPreviewALLHeads, {true, true, {}, true, false}},
        {"Preview mode", f->CheckBox_LocalScreen_PreviewMode, {true, true, {}, true, true}},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Name);
        host.Applied.clear();
        ASSERT_TRUE(s.Box->isEnabled());
        s.Box->click();
        Pass(0);
        ASSERT_EQ(host.Applied.size(), 1u);
        EXPECT_TRUE(host.Applied.back() == s.Expected);
    }
    EXPECT_TRUE(Form->LocalScreen_SimulateMode());
    EXPECT_TRUE(Form->LocalScreen_PreviewMode());
    // Nothing more while nothing changes.
    host.Applied.clear();
    Pass(5);
    EXPECT_TRUE(host.Applied.empty());

    // Off with the server: the screen is told, with what it had before.
    f->CheckBox_ServerEnabled->click();
    Pass(0);
    ASSERT_EQ(host.Applied.size(), 1u);
    EXPECT_TRUE(host.Applied.back() == TKTRLANServerLocalScreen{});
    EXPECT_TRUE(host.Previously.back() == steps[3].Expected);
    EXPECT_FALSE(f->CheckBox_MultiheadPreview->isEnabled());
    EXPECT_FALSE(Form->LocalScreen_SimulateMode());
    Form->Engine().SetHost(nullptr);
}

// The window's base-time forwarder leaves the run state and the trigger
// times unset for the clients' readers.
TEST_F(KTRNETServerWindow_, BaseTimesLeaveTheRunStateUnset) {
    QTcpSocket peer;
    EnableAndConnect(peer);
    // The peer on loopback is not the server's own computer.
    Form->Engine().SetHostText(QStringLiteral("10.255.255.1"));
    Form->Engine().UpdateClientsStatus();
    QByteArray bytes;
    QObject::connect(&peer, &QTcpSocket::readyRead, [&] { bytes += peer.readAll(); });
    Form->Send_LiveStreamBaseTime(4, 100, 200, 1, 2, 3, 5, 6, 1, 0);
    const QString expected =
        QStringLiteral("^SendLiveStreamBaseTime=4;100;200;1;2;3;5;6;1;0;-1;-1;-1;-1;-1;-1;") + QString::fromUtf16(u"\u00B0||\u00B0");
    EXPECT_TRUE(PassUntil([&] {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
            .contains(expected);
    }));
}
