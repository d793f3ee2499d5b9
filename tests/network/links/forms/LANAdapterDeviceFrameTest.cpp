// The page of one LAN adapter bound to a real device: incoming lines with
// their repeat count, the connection history (errors, time-outs), the
// timecode modes, the free timecode's first offset, and the firmware update
// against a box on 127.0.0.1.

#include "core/MessageBox.h"
#include "network/links/ZRL_LAN_Adapter_Manager.h"
#include "network/links/forms/ZRL_LAN_Adapter_Device_Frame.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// The tests call the device's events and idle pass directly or let a local socket trigger them,
// then read the result from the frame's lists and edits, or the other way round for the settings.
class LANAdapterDeviceFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Frame.SetAssigned_LAN_AdapterDevice(&Device);
        Frame.show();
    }
    QString Entry(QComboBox* Box, int Index) { return Box->itemText(Index); }
    // The entry without its time of day.
    QString Data(QComboBox* Box, int Index) { return Entry(Box, Index).section(QStringLiteral("  "), 1); }

    // Declared before Frame, so it is destroyed after it: the frame is given the device's address
    // in SetUp().
    TZRL_LAN_Adapter_Device Device{0, nullptr};
    TFrame_KTR_LAN_Adapter_Device Frame;
};

} // namespace

TEST_F(LANAdapterDeviceFrameTest, RepeatedLinesShowOnceWithTheirCount) {
    QStringList web;
    // Collects what goes to the web channel as address and line in one text. The expected
    // "0IR_DevA:input=1 " shows address 0 and the line break turned into a space.
    Frame.WebChannelLine = [&](int32_t Address, const QString& Line) {
        web << QString::number(Address) + Line;
    };
    for (const char* line : {"IR_DevA:input=1\n", "IR_DevA:input=1\n", "ir_deva:INPUT=1\n", "MIDI:note=60\n"})
        Device.OnAdapter_ClientRead(&Device, QByteArray(line));
    QComboBox* in = Frame.ComboBox_Adapter_Incoming;
    // The three infrared lines differ in case at most and share one entry, which reads (2) after
    // the third arrival. The MIDI line came last and stands at index 0.
    ASSERT_EQ(in->count(), 2);
    EXPECT_EQ(Data(in, 0), QStringLiteral("MIDI:note=60\n"));
    EXPECT_TRUE(Entry(in, 1).startsWith(QStringLiteral(" (2) "))) << Entry(in, 1).toStdString();
    EXPECT_EQ(web.first(), QStringLiteral("0IR_DevA:input=1 "));
    // A text waited for is found in the lines.
    Frame.SetScanForReadedDataIn(QStringLiteral("writebank:"));
    // The text to wait for is set before the line arrives. What is found is the whole line with
    // its line break, not just the part searched for.
    Device.OnAdapter_ClientRead(&Device, QByteArray("DataFlash:writebank:OK\n"));
    EXPECT_TRUE(Frame.ScanForReadedDataSuccess());
    EXPECT_EQ(Frame.ScanForReadedDataFound(), QStringLiteral("DataFlash:writebank:OK\n"));
    // The list keeps the newest 51 entries.
    for (int i = 0; i < 60; ++i)
        Device.OnAdapter_ClientRead(&Device, QByteArray::number(i) + "\n");
    // Three entries were there and 60 different numbers follow, which would make 63 without the
    // limit.
    EXPECT_EQ(in->count(), 51);
}

TEST_F(LANAdapterDeviceFrameTest, ConnectionHistory) {
    QComboBox* status = Frame.ComboBox_Adapter_Status;
    Device.OnAdapter_ClientConnected(&Device);
    Device.OnAdapter_ClientError(&Device, 1, 10061, QStringLiteral("Connection refused"));
    Device.OnAdapter_ClientDisconnected(&Device);
    // Three events leave two entries: the disconnect that follows an error adds none, so the
    // reason for the loss stays on top.
    ASSERT_EQ(status->count(), 2);
    EXPECT_EQ(Data(status, 0), QStringLiteral("Connection refused"));
    EXPECT_EQ(Data(status, 1), QStringLiteral("Connected"));
    // Without an error a disconnect is noted.
    Device.OnAdapter_ClientConnected(&Device);
    Device.OnAdapter_ClientDisconnected(&Device);
    EXPECT_EQ(Data(status, 0), QStringLiteral("Disconnected"));
}

TEST_F(LANAdapterDeviceFrameTest, MidiModesAndTheFirstFreeOffset) {
    // "Send" unchecks "Read", opens MMC and the offset, which then edits the
    // send offset.
    Frame.CheckBox_SyncToTimeCode->setChecked(true);
    // setChecked() emits toggled but not clicked, so the tests call the click handler themselves
    // after setting a box.
    Frame.CheckBox_SyncToTimeCodeClick();
    EXPECT_TRUE(Device.EnableTimeCodeReading());
    Frame.CheckBox_Send_Timecode->setChecked(true);
    Frame.CheckBox_Send_TimecodeClick();
    EXPECT_FALSE(Frame.CheckBox_SyncToTimeCode->isChecked());
    EXPECT_FALSE(Device.EnableTimeCodeReading());
    // The controls are enabled and disabled in the idle pass, so their state is checked after it.
    Frame.IdleAction(nullptr, 0);
    EXPECT_TRUE(Frame.CheckBox_SendTimecode_FullMessage->isEnabled());
    EXPECT_TRUE(Frame.MouseUpDownEdit_Timecode_Offset->isEnabled());
    EXPECT_FALSE(Frame.MouseUpDownEdit_Timecode_Tolerancy->isEnabled());
    Frame.MouseUpDownEdit_Timecode_Offset->setText(QStringLiteral("-250"));
    Frame.MouseUpDownEdit_Timecode_OffsetChange();
    // One edit serves both offsets. With "Send" checked the -250 goes to the send offset and the
    // reading offset keeps its 0.
    EXPECT_EQ(Device.TimeCodeSendOffsetTime(), -250);
    EXPECT_EQ(Device.TimeCodeOffsetTime(), 0);

    // A hexadecimal digit or a leading $ makes the text hexadecimal even with the box unchecked:
    // "7F" gives 127 and "$10" gives 16, while "100" stays 100. The box decides how the stored
    // value is shown again, as "$7F" or "127".
    struct {
        const char* Typed;
        bool Hex;
        int64_t Stored;
        const char* Shown;
    } const cases[] = {{"7F", true, 127, "$7F"},
                       {"7F", false, 127, "127"},
                       {"100", false, 100, "100"},
                       {"$10", false, 16, "16"}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Typed);
        Frame.CheckBox_FreeTimecode_PreOffset_Hexadecimal->setChecked(t.Hex);
        Frame.CheckBox_FreeTimecode_PreOffset_HexadecimalClick();
        Frame.MouseUpDownEdit_FreeTimecode_PreOffset->setText(QString::fromLatin1(t.Typed));
        // Leaving the edit reads the text, stores the value and rewrites the text in the chosen
        // notation.
        Frame.MouseUpDownEdit_FreeTimecode_PreOffsetExit();
        EXPECT_EQ(Device.FreeTimeCodePreOffset(), t.Stored);
        EXPECT_EQ(Frame.MouseUpDownEdit_FreeTimecode_PreOffset->text(), QString::fromLatin1(t.Shown));
    }

    // The free timecode's factor: a text that reads as no number, an endless
    // one or one no float holds keeps the factor.
    Frame.MouseUpDownEdit_FreeTimecode_Factor->setText(QStringLiteral("0.5"));
    Frame.MouseUpDownEdit_FreeTimecode_FactorChange();
    EXPECT_EQ(Device.FreeTimeCodeMultiplicator(), 0.5f);
    // "1e39" is a valid double but lies above the largest float, about 3.4e38, so a check for a
    // readable, finite double would not be enough.
    for (const char* text : {"x", "nan", "inf", "-inf", "1e39"}) {
        Frame.MouseUpDownEdit_FreeTimecode_Factor->setText(QLatin1String(text));
        Frame.MouseUpDownEdit_FreeTimecode_FactorChange();
        EXPECT_EQ(Device.FreeTimeCodeMultiplicator(), 0.5f) << text;
    }
}

TEST_F(LANAdapterDeviceFrameTest, ATimeoutIsNotedOnce) {
    // The device marks a time-out when its ping goes unanswered; simulated
    // here through its idle pass on an unreachable box.
    Device.SetAdapterHostIP(QStringLiteral("127.0.0.1"));
    Device.SetAdapterPort(QStringLiteral("1"));
    Device.SetActive(true);
    Device.IdleAction(nullptr, 100000);
    // Moves the last check back to time 1. The next pass at 100001 then finds it 100000 old and
    // has to take the ping as unanswered.
    Device.SetConnectionCheckedTime(1);
    Device.IdleAction(nullptr, 100001);
    ASSERT_TRUE(Device.DisconnectedCausedByTimeout()) << "the unanswered ping was not noted as a time-out";
    Frame.IdleAction(nullptr, 0);
    // The second pass meets the same time-out and must not note it again.
    Frame.IdleAction(nullptr, 0);
    int notes = 0;
    // The whole list is searched because the failed connection may add entries of its own; the
    // text is compared at its end because the time stands in front.
    for (int i = 0; i < Frame.ComboBox_Adapter_Status->count(); ++i)
        notes +=
            Frame.ComboBox_Adapter_Status->itemText(i).endsWith(QStringLiteral("Connection timed out!..."))
                ? 1
                : 0;
    EXPECT_EQ(notes, 1);
    Device.SetActive(false);
}

namespace {

// Waits without blocking: each round runs an event loop for about a millisecond, so sockets living
// in this thread can work. The condition is tested before the clock, so one that came true in the
// last round still counts. Returns false when the scaled limit has passed.
bool FrameWaitFor(const std::function<bool()>& Condition, int TimeOutMS = 5000) {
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

// A box that takes a firmware: answers the bank command, the data and the
// burn command as Answers say.
class TFirmwareBox {
public:
    TFirmwareBox() {
        // Port 0 lets the system pick a free port; the test reads it back with serverPort().
        Server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = Server.nextPendingConnection();
            s->write(LANAdapterGreeting);
            QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                // TCP keeps no message borders, so the bytes are gathered and each step below
                // waits until its part is complete. The steps are separate ifs, not else branches,
                // because one read may complete several of them.
                Received += s->readAll();
                if (Received.startsWith("DataFlash:writebank=") && !FSentStream && Received.contains('\n')) {
                    FSentStream = true;
                    Header = Received.left(Received.indexOf('\n') + 1);
                    // Cuts off the command line alone; firmware bytes that came with it stay for
                    // the next step.
                    Received.remove(0, Header.size());
                    s->write(StreamAnswer);
                }
                if (FSentStream && !FWritten && Received.size() >= 4) {
                    // The data starts with its length in four bytes, lowest first: 11 bytes are
                    // announced as 0B 00 00 00, and the block is complete at 15. The casts to
                    // uint8_t keep bytes from 80 up from turning negative where char is signed.
                    const int32_t size = int32_t(uint8_t(Received[0]) | uint8_t(Received[1]) << 8 |
                                                 uint8_t(Received[2]) << 16 | uint8_t(Received[3]) << 24);
                    if (Received.size() >= 4 + size) {
                        FWritten = true;
                        Firmware = Received.mid(4, size);
                        // Removing the block leaves the burn command alone in Received, which lets
                        // the test compare Burn exactly.
                        Received.remove(0, 4 + size);
                        s->write("DataFlash:writebank:OK\n");
                    }
                }
                if (FWritten && Received.contains("DataFlash:burnbank=")) {
                    Burn = Received;
                    s->write("DataFlash:burnbank:OK\n");
                }
            });
        });
    }
    QTcpServer Server;
    QByteArray StreamAnswer = "DataFlash:sendstream\n";
    QByteArray Received, Header, Firmware, Burn;
    // FSentStream means that StreamAnswer went out, even if it was a refusal. Neither flag is
    // reset, so one box serves one update.
    bool FSentStream = false, FWritten = false;
};

QStringList BoxTexts;
// The caption and text are joined by a bar, and OK is answered so that the update runs on without
// an operator.
int RecordBox(const QString& Text, const QString& Caption, uint32_t, int) {
    BoxTexts << Caption + QLatin1Char('|') + Text;
    return IDOK;
}

} // namespace

TEST_F(LANAdapterDeviceFrameTest, FirmwareUpdateOverTheDevicesConnection) {
    SetMessageBoxHook(&RecordBox);
    QTemporaryDir dir;
    // The length is given because the second byte is zero, where a constructor without it would
    // stop.
    const QByteArray firmware = QByteArray("\x01\x00\x02firmware", 11);
    struct {
        const char* Name;
        const char* File;
        QByteArray StreamAnswer;
        const char* Result;
    } const cases[] = {
        {"a good file", "box.KTR_LAN_Adapter_Driver1", "DataFlash:sendstream\n",
         "Driver update OK (DataFlash:burnbank:OK\n)"},
        {"a wrong name", "box.bin", "DataFlash:sendstream\n", "Driver update error: Wrong file extension"},
        {"a box that does not take it", "box.KTR_LAN_Adapter_Driver0", "nope\n",
         "Driver update error: DataFlash:sendstream expected (nope\n)"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        BoxTexts.clear();
        TFirmwareBox box;
        // Set before the device connects, since the box sends this answer as soon as the bank
        // command is complete.
        box.StreamAnswer = t.StreamAnswer;
        const QString file = dir.filePath(QLatin1String(t.File));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(firmware);
        f.close();
        // The greeting of this box, not the one the box before left as the
        // last line: a repeated line shows again with its count, so the
        // newest entry changes.
        const QString lastEntry = Entry(Frame.ComboBox_Adapter_Incoming, 0);
        Device.SetAdapterHostIP(QStringLiteral("127.0.0.1"));
        Device.SetAdapterPort(QString::number(box.Server.serverPort()));
        Device.SetActive(true);
        ASSERT_TRUE(FrameWaitFor([&] {
            return Frame.LastReadedData() == QLatin1String(LANAdapterGreeting) &&
                   Entry(Frame.ComboBox_Adapter_Incoming, 0) != lastEntry;
        }));
        Frame.OpenDialog_Update_LAN_Adapter = [&] { return file; };
        // Replaces the frame's waiting. The box runs in this same thread, so a wait without an
        // event loop would keep it from answering.
        Frame.UpdateWait = [](int) {
            QEventLoop loop;
            QTimer::singleShot(1, &loop, &QEventLoop::quit);
            loop.exec();
        };
        EXPECT_EQ(Frame.MI_Update_LAN_AdapterClick(), QString::fromLatin1(t.Result));
        // Must hold after the success and after both failures, so that the device's idle pass is
        // not left switched off.
        EXPECT_TRUE(Device.IdleActionAllowed());
        ASSERT_EQ(BoxTexts.size(), 1);
        if (QByteArray(t.Result).startsWith("Driver update OK")) {
            EXPECT_EQ(box.Header, QByteArray("DataFlash:writebank=1\n"));
            EXPECT_EQ(box.Firmware, firmware);
            EXPECT_EQ(box.Burn, QByteArray("DataFlash:burnbank=1\n"));
        } else if (QByteArray(t.File).endsWith(".bin")) {
            // The device is already connected here, so an empty Received shows that the wrong name
            // was refused before anything was sent.
            EXPECT_TRUE(box.Received.isEmpty());
            EXPECT_EQ(BoxTexts.first(), QStringLiteral("Driver update error|Wrong file extension"));
        }
        // Disconnects while the box still exists; it is destroyed at the end of this round, and
        // the next one listens on its own port.
        Device.SetActive(false);
        Frame.SetScanForReadedDataIn(QString());
    }
    SetMessageBoxHook(nullptr);
}
