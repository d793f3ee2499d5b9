// The page of one LAN adapter bound to a real device: incoming lines with
// their repeat count, the connection history (errors, time-outs), the
// timecode modes and the free timecode's first offset.

#include "network/ZRL_LAN_Adapter_Manager.h"
#include "network/forms/ZRL_LAN_Adapter_Device_Frame.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

class LANAdapterDeviceFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Frame.SetAssigned_LAN_AdapterDevice(&Device);
        Frame.show();
    }
    QString Entry(QComboBox* Box, int Index) { return Box->itemText(Index); }
    // The entry without its time of day.
    QString Data(QComboBox* Box, int Index) { return Entry(Box, Index).section(QStringLiteral("  "), 1); }

    TZRL_LAN_Adapter_Device Device{0, nullptr};
    TFrame_KTR_LAN_Adapter_Device Frame;
};

} // namespace

TEST_F(LANAdapterDeviceFrameTest, RepeatedLinesShowOnceWithTheirCount) {
    QStringList web;
    Frame.WebChannelLine = [&](int32_t Address, const QString& Line) { web << QString::number(Address) + Line; };
    for (const char* line : {"IR_DevA:input=1\n", "IR_DevA:input=1\n", "ir_deva:INPUT=1\n", "MIDI:note=60\n"})
        Device.OnAdapter_ClientRead(&Device, QByteArray(line));
    QComboBox* in = Frame.ComboBox_Adapter_Incoming;
    ASSERT_EQ(in->count(), 2);
    EXPECT_EQ(Data(in, 0), QStringLiteral("MIDI:note=60\n"));
    EXPECT_TRUE(Entry(in, 1).startsWith(QStringLiteral(" (2) "))) << Entry(in, 1).toStdString();
    EXPECT_EQ(web.first(), QStringLiteral("0IR_DevA:input=1 "));
    // A text waited for is found in the lines.
    Frame.SetScanForReadedDataIn(QStringLiteral("writebank:"));
    Device.OnAdapter_ClientRead(&Device, QByteArray("DataFlash:writebank:OK\n"));
    EXPECT_TRUE(Frame.ScanForReadedDataSuccess());
    EXPECT_EQ(Frame.ScanForReadedDataFound(), QStringLiteral("DataFlash:writebank:OK\n"));
    // The list keeps the newest 51 entries.
    for (int i = 0; i < 60; ++i)
        Device.OnAdapter_ClientRead(&Device, QByteArray::number(i) + "\n");
    EXPECT_EQ(in->count(), 51);
}

TEST_F(LANAdapterDeviceFrameTest, ConnectionHistory) {
    QComboBox* status = Frame.ComboBox_Adapter_Status;
    Device.OnAdapter_ClientConnected(&Device);
    Device.OnAdapter_ClientError(&Device, 1, 10061, QStringLiteral("Connection refused"));
    Device.OnAdapter_ClientDisconnected(&Device);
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
    Frame.CheckBox_SyncToTimeCodeClick();
    EXPECT_TRUE(Device.EnableTimeCodeReading());
    Frame.CheckBox_Send_Timecode->setChecked(true);
    Frame.CheckBox_Send_TimecodeClick();
    EXPECT_FALSE(Frame.CheckBox_SyncToTimeCode->isChecked());
    EXPECT_FALSE(Device.EnableTimeCodeReading());
    Frame.IdleAction(nullptr, 0);
    EXPECT_TRUE(Frame.CheckBox_SendTimecode_FullMessage->isEnabled());
    EXPECT_TRUE(Frame.MouseUpDownEdit_Timecode_Offset->isEnabled());
    EXPECT_FALSE(Frame.MouseUpDownEdit_Timecode_Tolerancy->isEnabled());
    Frame.MouseUpDownEdit_Timecode_Offset->setText(QStringLiteral("-250"));
    Frame.MouseUpDownEdit_Timecode_OffsetChange();
    EXPECT_EQ(Device.TimeCodeSendOffsetTime(), -250);
    EXPECT_EQ(Device.TimeCodeOffsetTime(), 0);

    struct {
        const char* Typed;
        bool Hex;
        int64_t Stored;
        const char* Shown;
    } const cases[] = {{"7F", true, 127, "$7F"}, {"7F", false, 127, "127"}, {"100", false, 100, "100"},
                       {"$10", false, 16, "16"}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Typed);
        Frame.CheckBox_FreeTimecode_PreOffset_Hexadecimal->setChecked(t.Hex);
        Frame.CheckBox_FreeTimecode_PreOffset_HexadecimalClick();
        Frame.MouseUpDownEdit_FreeTimecode_PreOffset->setText(QString::fromLatin1(t.Typed));
        Frame.MouseUpDownEdit_FreeTimecode_PreOffsetExit();
        EXPECT_EQ(Device.FreeTimeCodePreOffset(), t.Stored);
        EXPECT_EQ(Frame.MouseUpDownEdit_FreeTimecode_PreOffset->text(), QString::fromLatin1(t.Shown));
    }
}

TEST_F(LANAdapterDeviceFrameTest, ATimeoutIsNotedOnce) {
    // The device marks a time-out when its ping goes unanswered; simulated
    // here through its idle pass on an unreachable box.
    Device.SetAdapterHostIP(QStringLiteral("127.0.0.1"));
    Device.SetAdapterPort(QStringLiteral("1"));
    Device.SetActive(true);
    Device.IdleAction(nullptr, 100000);
    Device.SetConnectionCheckedTime(1);
    Device.IdleAction(nullptr, 100001);
    if (!Device.DisconnectedCausedByTimeout())
        GTEST_SKIP() << "the connection failed before the ping";
    Frame.IdleAction(nullptr, 0);
    Frame.IdleAction(nullptr, 0);
    int notes = 0;
    for (int i = 0; i < Frame.ComboBox_Adapter_Status->count(); ++i)
        notes += Frame.ComboBox_Adapter_Status->itemText(i).endsWith(QStringLiteral("Connection timed out!...")) ? 1 : 0;
    EXPECT_EQ(notes, 1);
    Device.SetActive(false);
}
