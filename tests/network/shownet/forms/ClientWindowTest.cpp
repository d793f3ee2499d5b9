// The show-network client window as a user sees it (offscreen).

#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/HighPerformanceTimer.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/forms/Form_KTR_NETClient.h"
#include "network/shownet/forms/Frame_KTR_LAN_Client.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHostAddress>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QWheelEvent>
#include <atomic>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

std::atomic<int64_t> WindowClockNs{0};
int64_t WindowClockCounter() {
    return WindowClockNs.load();
}

class KTRNETClientWindow_ : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureProgramClock();
        WindowClockNs = THighPerformanceTimer::ReadCounter() + 1'000'000'000LL;
        SetCounterSourceForTesting(&WindowClockCounter);
        ToolWindowsLocked = false;
        ProcessPrivilegeNotLimited = true;
        // Each test starts from a disabled client.
        GlobalSettings_WriteBool(QString::fromLatin1(KTRLANClientSettingsSection), QStringLiteral("Enabled"),
                                 false);
        Form = std::make_unique<TForm_KTR_NETClient>();
        Form->resize(320, 160);
        Form->show();
        for (int i = 0; i < 6; ++i)
            Pass(0);
    }
    void TearDown() override {
        Form.reset();
        ToolWindowsLocked = false;
        ProcessPrivilegeNotLimited = true;
        SetCounterSourceForTesting(nullptr);
    }
    void Advance(int64_t MS) { WindowClockNs += MS * 1'000'000; }
    void Pass(int64_t StepMS) {
        Advance(StepMS);
        QApplication::processEvents();
        Form->IdleAction(ProgramClockMS());
    }
    // The caption after the next refresh.
    QString Caption() {
        Pass(2000);
        return Form->windowTitle();
    }
    void EnableTowards(uint16_t Port) {
        TFrame_KTRLANClient* f = Form->Frame();
        f->ComboBox_Host->setEditText(QStringLiteral("127.0.0.1"));
        f->ComboBox_Port->setEditText(QString::number(Port));
        f->Edit_PortExit();
        f->CheckBox_ClientEnabled->click();
    }

    std::unique_ptr<TForm_KTR_NETClient> Form;
};

} // namespace

TEST_F(KTRNETClientWindow_, CaptionFollowsLockEnableConnectionAndPrivileges) {
    ASSERT_TRUE(Form->Frame()->GroupBox_KTRLANClient->isEnabled());
    EXPECT_EQ(Caption(), QStringLiteral("KTR-NET Client"));
    ToolWindowsLocked = true;
    EXPECT_EQ(Caption(), QStringLiteral("KTR-NET Client°"));
    EXPECT_FALSE(Form->BaseContent()->isEnabled());
    ToolWindowsLocked = false;
    Pass(0);
    EXPECT_TRUE(Form->BaseContent()->isEnabled());

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QTcpServer closed;
    closed.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    const uint16_t closedPort = closed.serverPort();
    closed.close();
    EnableTowards(closedPort);
    EXPECT_TRUE(Form->GetIsEnabled());
    EXPECT_EQ(Caption(), QStringLiteral("KTR-NET Client (Connecting...)"));
    ProcessPrivilegeNotLimited = false;
    ProcessPrivilegeLevel = QStringLiteral("Limited");
    EXPECT_EQ(Caption(), QStringLiteral("KTR-NET Client (Connecting...) [WARNING: Limited privileges]"));
    ProcessPrivilegeNotLimited = true;

    // The same user's steps towards a listening server.
    Form->Frame()->CheckBox_ClientEnabled->click();
    EXPECT_EQ(Caption(), QStringLiteral("KTR-NET Client"));
    EnableTowards(server.serverPort());
    QElapsedTimer t;
    t.start();
    while (!Form->GetIsConnectedAndInSlaveMode() && t.elapsed() < 10000)
        Pass(10);
    ASSERT_TRUE(Form->GetIsConnectedAndInSlaveMode());
    EXPECT_EQ(Caption(), QStringLiteral("KTR-NET Client (ON)"));
    EXPECT_TRUE(Form->Frame()->CheckBox_ClientConnected->isChecked());
    EXPECT_FALSE(Form->Frame()->ComboBox_ClientName->isEnabled());
}

TEST_F(KTRNETClientWindow_, ServerDisablingWindowLastsThreeSecondsAfterTheConnect) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    EnableTowards(server.serverPort());
    QElapsedTimer t;
    t.start();
    while (!Form->GetIsConnectedAndInSlaveMode() && t.elapsed() < 10000) {
        QApplication::processEvents();
        Form->IdleAction(ProgramClockMS());
    }
    ASSERT_TRUE(Form->GetIsConnectedAndInSlaveMode());
    EXPECT_FALSE(Form->GetIsIdentified());
    EXPECT_FALSE(Form->GetIsConnectedAndInSlaveModeAndNotDisabledByServer());
    Advance(3000);
    EXPECT_FALSE(Form->GetIsConnectedAndInSlaveModeAndNotDisabledByServer());
    Advance(1);
    EXPECT_TRUE(Form->GetIsConnectedAndInSlaveModeAndNotDisabledByServer());
    EXPECT_FALSE(Form->GetIsConnectedToLocalServer());
    EXPECT_TRUE(KTRLANClientEnabled());
    EXPECT_FALSE(KTRLANClientIdentified());
}

TEST_F(KTRNETClientWindow_, WheelScrollsBySixthsOfItsDelta) {
    QScrollBar* bar = Form->Frame()->ScrollBox_Contents->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GE(bar->maximum(), 60);
    const auto wheel = [&](int Delta) {
        QWheelEvent e(QPointF(10, 10), Form->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, Delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Form.get(), &e);
        return e.isAccepted();
    };
    bar->setValue(50);
    EXPECT_TRUE(wheel(120));
    EXPECT_EQ(bar->value(), 30);
    EXPECT_TRUE(wheel(-60));
    EXPECT_EQ(bar->value(), 40);
    bool handled = false;
    bar->setValue(0);
    Form->Frame()->FrameMouseWheel(Qt::NoModifier, 120, handled);
    EXPECT_FALSE(handled); // at the end of the range
    EXPECT_EQ(bar->value(), 0);
}
