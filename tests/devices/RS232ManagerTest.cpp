// The serial port over a pseudo terminal: the program opens the terminal's
// device side through its port number, the test plays the device on the
// other side.

#include "devices/RS232_Manager.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace marlith::test {

namespace rs232test {

// A pseudo terminal whose device side is port ComNr.
struct TPty {
    // openpty makes both ends and returns the path of the device side, which is registered here
    // for ComNr. A TPty must therefore exist before a port with that number is enabled. When
    // openpty fails, Master stays -1 and nothing is registered.
    explicit TPty(int32_t ComNr) {
        char name[256] = {};
        if (::openpty(&Master, &Slave, name, nullptr, nullptr) != 0)
            return;
        Path = QString::fromLocal8Bit(name);
        SetRS232DevicePathForComNr(ComNr, Path);
    }
    ~TPty() {
        // CloseMaster sets Master back to -1, so a test that has already closed it can still let
        // the destructor run. Slave has no such helper: whoever closes it must set it to -1.
        CloseMaster();
        if (Slave >= 0)
            ::close(Slave);
    }
    void CloseMaster() {
        if (Master >= 0)
            ::close(Master);
        Master = -1;
    }
    // Reads until Count bytes came or a second passed.
    std::string ReadBack(size_t Count) {
        std::string s;
        // One read may bring part of the data, so the pieces are joined until Count is reached.
        // The limit of 1000 ms applies to each wait and starts again after each piece. The result
        // can be shorter than Count after a timeout or longer when more bytes were waiting.
        while (s.size() < Count) {
            pollfd p{Master, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                break;
            char buf[512];
            const ssize_t n = ::read(Master, buf, sizeof buf);
            if (n <= 0)
                break;
            s.append(buf, size_t(n));
        }
        return s;
    }
    int Master = -1;
    int Slave = -1;
    QString Path;
};

} // namespace rs232test
using namespace rs232test;

class RS232ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The messages are collected in a list instead of being shown. The function holds this, so
        // TearDown has to take it out before the fixture is gone.
        TRS232Manager::SetPortMessageProcForTesting([this](const QString& Text, const QString& Caption) {
            Messages << Caption + QStringLiteral(": ") + Text;
            return 1;
        });
    }
    void TearDown() override { TRS232Manager::SetPortMessageProcForTesting(nullptr); }
    QStringList Messages;
};

TEST_F(RS232ManagerTest, NamesAndLineSettingsKeepTheirRanges) {
    TRS232Manager port(true);
    EXPECT_EQ(port.StringComNr(), QStringLiteral("COM-OFF"));
    port.SetComNr(3);
    EXPECT_EQ(port.StringComNr(), QStringLiteral("COM3"));
    EXPECT_EQ(port.ManagerName(), QStringLiteral("COM3-manager"));
    struct Case {
        int32_t Value, Parity, Stop;
    };
    for (const Case c : {Case{7, 0, 2}, Case{-1, 0, 2}, Case{3, 3, 2}, Case{1, 1, 1}, Case{5, 0, 2}}) {
        // Both settings start from known values, so a refused value shows as the fallback and not
        // as something left from the case before. Value 7 turns parity 2 into 0 and stop bits 0
        // into 2; value 3 is kept as parity but still gives stop bits 2.
        port.SetParityTyp(2);
        port.SetStopBits(0);
        port.SetParityTyp(c.Value);
        port.SetStopBits(c.Value);
        EXPECT_EQ(port.ParityTyp(), c.Parity) << c.Value;
        EXPECT_EQ(port.StopBits(), c.Stop) << c.Value;
    }
}

TEST_F(RS232ManagerTest, AVirtualPortOnlyKeepsItsStateAndNumberZeroOpensNothing) {
    TRS232Manager virt(true);
    virt.SetComNr(1);
    // No terminal is registered by this test: a virtual port counts as enabled without a handle,
    // and reading and writing report 0 bytes.
    virt.SetEnabled(true);
    EXPECT_TRUE(virt.Enabled());
    EXPECT_EQ(virt.ComHandle(), -1);
    const char data[] = "abc";
    EXPECT_EQ(virt.Write(data, 3, true), 0);
    char buf[4];
    EXPECT_EQ(virt.Read(buf, 4, false), 0);

    // This port is a real one whose number was never set. Enabling it fails quietly, without a
    // message.
    TRS232Manager none(false);
    none.SetEnabled(true);
    EXPECT_FALSE(none.Enabled());
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(RS232ManagerTest, BytesReachTheDeviceAndComeBack) {
    TPty pty(5);
    ASSERT_GE(pty.Master, 0);
    TRS232Manager port(false);
    port.SetBaudRate(115200);
    port.SetComNr(5);
    port.SetEnabled(true);
    ASSERT_TRUE(port.Enabled()) << Messages.join(QLatin1Char('\n')).toStdString();
    // The length is given because the frame starts with a zero byte, where a plain C string would
    // end. The control byte and the byte above 0x7f must pass unchanged as well.
    const std::string frame("\x00\x10\xff\x7e", 4);
    EXPECT_EQ(port.Write(frame.data(), int32_t(frame.size()), true), 4);
    EXPECT_EQ(pty.ReadBack(4), frame);

    // A terminal in its usual mode turns a carriage return into a newline on input. Getting "ok\r"
    // back shows that the port has switched this off.
    ASSERT_EQ(::write(pty.Master, "ok\r", 3), 3);
    // The opening thread's event loop runs meanwhile and must leave the
    // received bytes to the reader.
    ::usleep(20000);
    QCoreApplication::processEvents();
    char buf[8] = {};
    // The buffer has room for 8 bytes, but the result is the number that really came, 3.
    EXPECT_EQ(port.Read(buf, 8, true), 3);
    EXPECT_EQ(std::string(buf, 3), "ok\r");

    // A new number closes the old port and opens the new one.
    TPty other(6);
    // The second terminal is built before this line because the port, being enabled, opens the
    // path of number 6 at once.
    port.SetComNr(6);
    EXPECT_TRUE(port.Enabled());
    EXPECT_EQ(port.Write("x", 1, true), 1);
    EXPECT_EQ(other.ReadBack(1), "x");
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RS232ManagerTest, APortThatCannotOpenIsReportedOnlyWithMessagesOn) {
    SetRS232DevicePathForComNr(9, QStringLiteral("/nonexistent/tty"));
    TRS232Manager port(false);
    port.SetComNr(9);
    // The same failure is tried twice on one port, first silent and then with messages. Comparing
    // the whole list at the end proves that the second try added exactly one entry.
    port.DisplayMessages = false;
    port.SetEnabled(true);
    EXPECT_FALSE(port.Enabled());
    EXPECT_TRUE(Messages.isEmpty());
    port.DisplayMessages = true;
    port.SetEnabled(true);
    EXPECT_FALSE(port.Enabled());
    EXPECT_EQ(Messages, QStringList{QStringLiteral("COM9-manager error: Could not open COM9")});
}

TEST_F(RS232ManagerTest, ADeviceThatGoesAwayIsReportedOnceAndStopsTheOwner) {
    TPty pty(4);
    ASSERT_GE(pty.Master, 0);
    TRS232Manager port(false);
    int stops = 0;
    port.OnEmergencyStop = [&](TRS232Manager* Sender) {
        EXPECT_EQ(Sender, &port);
        ++stops;
    };
    port.SetComNr(4);
    port.SetEnabled(true);
    ASSERT_TRUE(port.Enabled());
    // With the master closed, the terminal has no other side and writes to its device side fail.
    pty.CloseMaster();
    ::close(pty.Slave);
    // The descriptor is closed already. Without the -1 the destructor would close the same number
    // again, which may belong to another open file by then.
    pty.Slave = -1;
    for (int i = 0; i < 5; ++i)
        port.Write("abc", 3, true);
    // Five writes are tried on the lost device, yet the owner is stopped once and one message
    // appears, so the later writes must stay quiet.
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(Messages.size(), 1);
    // The error number at the end comes from the system, so the comparison stops just before it.
    EXPECT_TRUE(Messages[0].startsWith(
        QStringLiteral("COM4-manager error: Write failed: WriteFile error\r GetLastError = ")))
        << Messages[0].toStdString();
    EXPECT_FALSE(port.Enabled());
}

TEST(RS232ManagerTexts, FailureAndSettingsTextsNameTheFlagsInTheirOrder) {
    TRS232QueueState q;
    // The two counts differ so that a swap would show: the output queue is printed first, as 7 /
    // 2. The flags are passed with CE_RXOVER first but come out with CE_BREAK first, so the order
    // is that of the function.
    q.cbOutQue = 7;
    q.cbInQue = 2;
    EXPECT_EQ(
        RS232CommErrorText(QStringLiteral("Write failed"), 5, CE_RXOVER | CE_BREAK | CE_RXPARITY, q),
        QStringLiteral("Write failed\r GetLastError = 5\r CE_BREAK   CE_RXOVER\t   CE_RXPARITY   \r 7 / 2 "
                       "bytes in output / input que."));
    TRS232CommState s;
    s.BaudRate = 115200;
    // The flags word is a bit field: 0x0001 gives fBinary, 0x0010 gives fDTR_CONTROL_ENABLE, and
    // 0x3000 sets both bits of the two-bit RTS field, value 3, which gives fRTS_CONTROL_TOGGLE.
    s.Flags = 0x0001 | 0x0010 | 0x3000;
    s.ByteSize = 8;
    const QString t = RS232CommStateText(s);
    EXPECT_TRUE(t.startsWith(QStringLiteral("GetCommState:\r BaudRate = 115200\r Flags = [fBinary   "
                                            "fDTR_CONTROL_ENABLE fRTS_CONTROL_TOGGLE ]\r XonLim = 0")))
        << t.toStdString();
    EXPECT_TRUE(t.endsWith(QStringLiteral(" EvtChar = 0\r")));
}

} // namespace marlith::test
