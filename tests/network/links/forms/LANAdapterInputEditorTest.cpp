// The input editor of a LAN adapter's inputs preset on a real device: while
// it is open the device matches no input and its read event records what the
// box sends (digital lines build up, an infrared code replaces them); OK
// writes the text without CR, Cancel leaves the input, and the device gets
// its read event back.

#include "network/links/ZRL_LAN_Adapter_Manager.h"
#include "network/links/forms/ZRL_LAN_Adapter_InputEditor_Dialog.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace marlith;

TEST(LANAdapterInputEditorTest, RecordsWhatTheBoxSendsAndGivesTheDeviceBack) {
    TZRL_LAN_Adapter_Device device(0, nullptr);
    int before = 0;
    device.OnAdapter_ClientRead = [&](QObject*, const QByteArray&) { ++before; };
    TZRL_LAN_Adapter_Input input;
    input.InputString = QStringLiteral("old");
    TLAN_Adapter_InputEditor_Dialog editor;
    struct {
        const char* Name;
        QList<QByteArray> Received;
        bool Ok;
        QString Result;
    } const cases[] = {
        {"two digital lines build up",
         {"Digital_Input_Port1=1\r\n", "KTR_LAN_Adapter:OK\n", "Digital_Input_Port2=1\n", "hello\n"},
         true,
         "Digital_Input_Port1=1\nDigital_Input_Port2=1\n"},
        {"an infrared code replaces them",
         {"Digital_Input_Port1=1\n", "IR_DevA:input=0A1\n", "Data_IO_Socket\n"},
         true,
         "IR_DevA:input=0A1\n"},
        {"cancelled", {"MIDI:note=60\n"}, false, "IR_DevA:input=0A1\n"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        bool editing = false, again = true;
        editor.OnShown = [&](TForm_LAN_Adapter_InputEditor_Dialog& Form) {
            editing = device.Editing();
            again = editor.Execute(&device, &input);
            EXPECT_EQ(Form.Memo_InputString->toPlainText(), input.InputString);
            Form.CheckBox_Record->setChecked(true);
            Form.CheckBox_RecordClick();
            EXPECT_FALSE(Form.CheckBox_Edit->isChecked());
            EXPECT_TRUE(Form.Memo_InputString->isReadOnly());
            Form.Button_ClearClick();
            for (const QByteArray& data : t.Received)
                device.Adapter_ClientRead(data);
            (t.Ok ? Form.Button_OK : Form.Button_CANCEL)->click();
        };
        EXPECT_EQ(editor.Execute(&device, &input), t.Ok);
        EXPECT_TRUE(editing);
        EXPECT_FALSE(again);
        EXPECT_EQ(input.InputString, t.Result);
        EXPECT_FALSE(device.Editing());
    }
    // The read event is the device's own again.
    device.Adapter_ClientRead("hello\n");
    EXPECT_EQ(before, 1);
}

// A box that keeps sending digital lines while Record is on fills the text
// up to its limit: the newest whole lines stay.
TEST(LANAdapterInputEditorTest, ARecordedSequenceKeepsItsNewestLinesUpToTheLimit) {
    TZRL_LAN_Adapter_Device device(0, nullptr);
    TZRL_LAN_Adapter_Input input;
    TLAN_Adapter_InputEditor_Dialog editor;
    QString text;
    editor.OnShown = [&](TForm_LAN_Adapter_InputEditor_Dialog& Form) {
        Form.CheckBox_Record->setChecked(true);
        Form.CheckBox_RecordClick();
        Form.Button_ClearClick();
        for (int i = 0; i < 200; ++i)
            device.Adapter_ClientRead(QByteArray("Digital_Input_Port") + QByteArray::number(i) + "=" +
                                      QByteArray(1000, '1') + "\n");
        text = Form.Memo_InputString->toPlainText();
        Form.Button_CANCEL->click();
    };
    EXPECT_FALSE(editor.Execute(&device, &input));
    EXPECT_LE(text.size(), TForm_LAN_Adapter_InputEditor_Dialog::RecordedTextLimit);
    EXPECT_GT(text.size(), TForm_LAN_Adapter_InputEditor_Dialog::RecordedTextLimit - 1030);
    EXPECT_TRUE(text.startsWith(QLatin1String("Digital_Input_Port"))) << text.left(40).toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1String("Digital_Input_Port199=") + QString(1000, QLatin1Char('1')) +
                              QLatin1Char('\n')));
}

TEST(LANAdapterInputEditorTest, LeavingTheMemoKeepsOneTrailingLineBreak) {
    TForm_LAN_Adapter_InputEditor_Dialog form;
    struct {
        const char* Text;
        const char* Left;
    } const cases[] = {{"a\n\n\n\n", "a\n\n"}, {"a\nb\n", "a\nb\n"}, {"\n\n", "\n\n"}};
    for (const auto& t : cases) {
        form.Memo_InputString->setPlainText(QString::fromLatin1(t.Text));
        form.Memo_InputStringExit();
        EXPECT_EQ(form.Memo_InputString->toPlainText(), QString::fromLatin1(t.Left)) << t.Text;
    }
}
