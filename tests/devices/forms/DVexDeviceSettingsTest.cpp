// The D-VEX device settings dialog offscreen: a device's values shown and
// assigned back, the standard values of an undetected device, the
// parameters of disabled boxes, and the IR pulses through an ".IRC" file.

#include "core/Datei_SectionItem.h"
#include "core/MessageBox.h"
#include "devices/DVex_Manager.h"
#include "devices/forms/DVex_DeviceSettingsDLG.h"
#include "support/BoxRecorder.h"
#include "support/FileSizeLimit.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace marlith::test {

// Runs the settings dialog against a manager with no device behind it and compares three places:
// the device object, the dialog's edits and the files. Device setters followed by
// DisplayActualDeviceSettings fill the edits, while TransferValuesToProject and
// Button_LoadValuesClick carry values the other way. Message boxes go to a recorder or a hook and
// the file choice to a callback, so no test waits for a user. The serial paths, the box hook and
// the chooser are set outside the fixture, so whatever sets them also takes them back. The dialog
// is built on the manager and has to go before it.
class DVexDeviceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The paths lead nowhere, so that no port of the test machine is taken for a device; the
        // dialog then reports "no device found". They are in place before the dialog is built.
        for (int n = 1; n <= 9; ++n)
            SetRS232DevicePathForComNr(n, QStringLiteral("/nonexistent/dvex%1").arg(n));
        Form = std::make_unique<TForm_DVEXDeviceSettingsDLG>(Manager);
        Dev = Manager.GetDVEXDevive(0);
    }
    void TearDown() override {
        // The dialog goes while the manager it was built on is still there.
        Form.reset();
        for (int n = 1; n <= 9; ++n)
            SetRS232DevicePathForComNr(n, QString());
    }
    using F = TForm_DVEXDeviceSettingsDLG;
    TDVexManager Manager;
    // Borrowed from Manager, so it is not deleted here.
    TDVEXDevice* Dev = nullptr;
    std::unique_ptr<TForm_DVEXDeviceSettingsDLG> Form;
};

TEST_F(DVexDeviceSettingsTest, ValuesShowAndAssignBack) {
    Dev->SetDevName(QStringLiteral("Left"));
    Dev->SetTransportTimeMS(1000);
    Dev->SetOutput(70);
    Form->DisplayActualDeviceSettings();
    EXPECT_EQ(Form->Edit_Name->text(), QStringLiteral("Left"));
    EXPECT_EQ(Form->Edit_TransportTime->text(), QStringLiteral("1.00s"));
    EXPECT_EQ(Form->Edit_Output->text(), QStringLiteral("70%"));
    EXPECT_EQ(Form->Edit_AssignedAddress->text(), QStringLiteral("A0"));
    EXPECT_EQ(Form->Edit_DevType->text(), QStringLiteral("no device found"));
    // Filling the edits from the device does not count as a change by the user, so there is
    // nothing to assign yet.
    EXPECT_FALSE(Form->Button_Assign->isEnabled());

    Form->Edit_TransportTime->setText(QStringLiteral("25.00s")); // clamped by the device
    EXPECT_TRUE(Form->Button_Assign->isEnabled());
    // A pending change swaps the two buttons: Assign comes on and Exit goes off until the values
    // have been transferred.
    EXPECT_FALSE(Form->Button_Exit->isEnabled());
    Form->Edit_Afterglow->setText(QStringLiteral("not a time"));
    // The number is picked out of the surrounding words, so this entry is taken as 120 and not
    // reported.
    Form->Edit_TraySize->setText(QStringLiteral("tray 120 slides"));
    Form->Edit_AssignedAddress->setText(QStringLiteral("A6"));
    // A checked box that is disabled adds nothing.
    Form->ParameterBoxes[F::pbRS232]->setChecked(true);
    Form->ParameterBoxes[F::pbStandby]->setChecked(true);
    // Has to exist before the transfer, which opens a box about the two entries it could not take
    // as typed.
    TBoxRecorder boxes;
    Form->TransferValuesToProject(false);
    // The entry that is no time and the time the device limits are told.
    ASSERT_EQ(boxes.Captions, QStringList{QStringLiteral("D-VEX-device settings")});
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("Afterglow-duration: \"not a time\" (kept 0.80s)")))
        << boxes.Texts[0].toStdString();
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("Transport duration: 25.00s -> 10.00s")))
        << boxes.Texts[0].toStdString();
    // The first two were taken as typed and the last two were not touched, so the box must not
    // mention them.
    for (const char* taken : {"Tray size", "Assigned D-VEX-address", "Maximum output", "Random offset"})
        EXPECT_FALSE(boxes.Texts[0].contains(QLatin1String(taken))) << taken;
    EXPECT_EQ(Dev->TransportTimeMS(), 10000);
    // The unreadable entry leaves the 800 ms the device had, which is the 0.80s named in the box.
    EXPECT_EQ(Dev->AfterglowTimeMS(), 800);
    EXPECT_EQ(Dev->TraySize(), 120);
    EXPECT_EQ(Manager.GetvDVEXAddressForDevNr(0), 6);
    // Standby is the bit added by the box ticked above. The RS232 box was ticked as well but has
    // no bit here, and the other three were not touched by the test.
    EXPECT_EQ(Dev->UpdateParameterList(), DVEXParameterBit(ppBrightness) | DVEXParameterBit(ppSlideNr) |
                                              DVEXParameterBit(ppShutter) | DVEXParameterBit(ppStandby));
    EXPECT_TRUE(Form->Button_Exit->isEnabled());
    // The edits are filled again after the transfer and show the limited 10000 ms instead of the
    // typed 25.00s.
    EXPECT_EQ(Form->Edit_TransportTime->text(), QStringLiteral("10.00s"));
}

TEST_F(DVexDeviceSettingsTest, StandardValuesOfAnUndetectedDevice) {
    // The opposite of the standard value, so the ticked box below can only come from the button
    // and not from the device.
    Dev->SetRandomAccess(false);
    Form->DisplayActualDeviceSettings();
    Form->Button_SetDefaultValuesClick();
    EXPECT_EQ(Form->Edit_TransportTime->text(), QStringLiteral("0.80s"));
    EXPECT_EQ(Form->Edit_TraySize->text(), QStringLiteral("80"));
    EXPECT_EQ(Form->Edit_RandomOffset->text(), QStringLiteral("0.10s"));
    EXPECT_EQ(Form->Edit_Afterglow->text(), QStringLiteral("0.80s"));
    EXPECT_EQ(Form->Edit_Output->text(), QStringLiteral("100%"));
    EXPECT_TRUE(Form->CheckBox_RandomAccess->isChecked());
    EXPECT_TRUE(Form->CheckBox_RoundTray->isChecked());
    for (int b : {F::pbShutter, F::pbBrightness, F::pbSlideNr})
        EXPECT_TRUE(Form->ParameterBoxes[size_t(b)]->isChecked()) << b;
    for (int b : {F::pbStandby, F::pbRelais})
        EXPECT_FALSE(Form->ParameterBoxes[size_t(b)]->isChecked()) << b;
    // Standard values are pending like typed ones: they reach the device through Assign.
    EXPECT_TRUE(Form->Button_Assign->isEnabled());
    EXPECT_FALSE(Dev->RandomAccess()) << "only shown until assigned";
}

TEST_F(DVexDeviceSettingsTest, IRPulsesGoThroughTheCommandFile) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/a.IRC");
    Form->DisplayActualDeviceSettings();
    Form->DisplayIRData();
    Form->SpinEdit_Modulation->setValue(88);
    // 88 * 300 ns is a period of 26.4 us, and 1 / 26.4 us gives 37878.8 Hz.
    EXPECT_EQ(Form->Label_ModulationInfo->text(), QStringLiteral("* 300ns  (= 37878.8Hz)"));
    QTableWidget* g = Form->StringGrid_IRData;
    // Row comes before column: row 1 holds a pulse's state, row 2 its duration, and the pulses
    // start at column 1. The table takes ownership of the new item and deletes the one it
    // replaces.
    auto put = [g](int R, int C, const char* T) { g->setItem(R, C, new QTableWidgetItem(QLatin1String(T))); };
    put(1, 1, "1");
    put(2, 1, "10");
    put(1, 2, "0");
    put(2, 2, "20");
    put(2, 3, "");
    // Column 0 is counted too: 1 + 2 pulses + 1 empty column = 4.
    EXPECT_EQ(g->columnCount(), 4) << "two pulses and the empty column";
    put(1, 2, "7"); // a state above 1 becomes 1
    EXPECT_EQ(g->item(1, 2)->text(), QStringLiteral("1"));
    put(1, 2, "0");
    Form->Edit_IRDescription->setText(QStringLiteral("Vol+"));
    ASSERT_TRUE(Form->SaveIRCommand(file));

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // 12 bytes before the pulses, one byte for each of the 2 pulses, 4 more bytes, and "Vol+" at
    // two bytes a character: 26 in all.
    ASSERT_EQ(bytes.size(), 4 * 3 + 2 + 4 + 4 * 2);
    // The state is the top bit and the duration the lower seven: state 1 with duration 10 gives
    // 128 + 10 = 138, while state 0 with 20 stays 20.
    EXPECT_EQ(uint8_t(bytes[12]), 138);
    EXPECT_EQ(uint8_t(bytes[13]), 20);

    // A second dialog starts without the pulses typed above, so what it shows must come from the
    // file.
    TForm_DVEXDeviceSettingsDLG other(Manager);
    ASSERT_TRUE(other.LoadIRCommand(file));
    EXPECT_EQ(other.IR_Modulation, 88);
    EXPECT_EQ(other.IR_ParametersCount, 2);
    EXPECT_EQ(other.Edit_IRDescription->text(), QStringLiteral("Vol+"));
    EXPECT_EQ(other.StringGrid_IRData->item(2, 2)->text(), QStringLiteral("20"));

    // More pulses than the editor holds: refused.
    TDVEXIRCommandData big;
    big.Modulation = 1;
    big.Pulses.assign(301, 5);
    // Writing 301 pulses succeeds, so the refusal below belongs to the dialog's loading and not to
    // the file function.
    ASSERT_TRUE(SaveDVEXIRCommandFile(file, big));
    EXPECT_FALSE(other.LoadIRCommand(file));
}

namespace dvexsettingstest {
// Kept outside the tests because the hook is a plain function and cannot capture; a test sets it
// before the box opens.
int Answer = IDNO;
int AnswerBox(const QString&, const QString&, uint32_t, int) {
    return Answer;
}
} // namespace dvexsettingstest

// "Save..." of an IR command that cannot be written: the operator is told,
// and the file that was there keeps what it held.
TEST_F(DVexDeviceSettingsTest, AnIRCommandThatCannotBeWrittenIsToldAndLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString kept = dir.path() + QStringLiteral("/kept.IRC");
    TDVEXIRCommandData old;
    old.Modulation = 5;
    // At one byte a pulse, 200 pulses alone exceed the 64 bytes allowed in the first case, so the
    // write fails partway.
    old.Pulses.assign(200, 7);
    old.Description = QStringLiteral("Power");
    ASSERT_TRUE(SaveDVEXIRCommandFile(kept, old));
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    ASSERT_TRUE(Form->LoadIRCommand(kept));
    // Makes the content to be saved differ from the file, so a save that got through would show in
    // the comparison.
    Form->Edit_IRDescription->setText(QStringLiteral("Power off"));

    const struct {
        const char* Fault;
        QString Target;
        rlim_t FileSizeLimit; // 0: none
    } cases[] = {
        {"the disk is full", kept, 64},
        {"its folder is a file", kept + QStringLiteral("/inside.IRC"), 0},
    };
    TBoxRecorder boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fault);
        boxes.Clear();
        bool saved = true;
        {
            // Lives just around the save, so the limit does not reach the checks that follow. In
            // the second case it stays empty.
            std::optional<TFileSizeLimit> limit;
            if (c.FileSizeLimit > 0)
                limit.emplace(c.FileSizeLimit);
            saved = Form->SaveIRCommandAs(c.Target);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Saving IR-command failed")});
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        // Compared first because a wrong length reads more easily in a failure than two byte
        // dumps.
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after, before);
        f.close();
    }
    // A failed save must not leave a second, half-written file beside the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.IRC")});
}

TEST_F(DVexDeviceSettingsTest, LoadValuesTakesAnotherProjectsDevicesOnlyWhenConfirmed) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/other.MP");
    {
        TSectionItemDatei f;
        f.SetDateiName(file);
        f.SetMode(pdmWriting);
        f.WriteInteger(QStringLiteral("DVEX_Manager"), QStringLiteral("DVEXAddressForDevNr0"), 4);
        f.WriteInteger(Dev->SectionName(), QStringLiteral("TraySize"), 140);
        // Ends the writing before the dialog opens the same file.
        f.SetMode(pdmIdle);
    }
    TForm_DVEXDeviceSettingsDLG::SetProjectFileChooser([file] { return file; });
    SetMessageBoxHook(&dvexsettingstest::AnswerBox);
    Form->DisplayActualDeviceSettings();
    // "No" has to come first: the tray is still at 80 then, and after a "Yes" it would be 140
    // whatever the next answer did.
    for (const auto& [answer, tray] : {std::pair{IDNO, 80}, std::pair{IDYES, 140}}) {
        dvexsettingstest::Answer = answer;
        Form->Button_LoadValuesClick();
        EXPECT_EQ(Dev->TraySize(), tray) << answer;
    }
    SetMessageBoxHook(nullptr);
    TForm_DVEXDeviceSettingsDLG::SetProjectFileChooser(nullptr);
    EXPECT_EQ(Manager.GetvDVEXAddressForDevNr(0), 4);
    EXPECT_EQ(Form->Edit_TraySize->text(), QStringLiteral("140"));
}

// "Load values" from a file that cannot be read or that holds no D-VEX
// settings (as the program's own projects): refused and told, the devices
// keep their settings instead of taking the standard values.
TEST_F(DVexDeviceSettingsTest, LoadValuesRefusesAFileWithoutDVexSettings) {
    QTemporaryDir dir;
    const QString other = dir.path() + QStringLiteral("/other.MP");
    {
        TSectionItemDatei f;
        f.SetDateiName(other);
        f.SetMode(pdmWriting);
        f.WriteString(QStringLiteral("Projekt"), QStringLiteral("Version"), QStringLiteral("5.30"));
        f.WriteInteger(QStringLiteral("Globals"), QStringLiteral("TrackCount"), 0);
        f.SetMode(pdmIdle);
    }
    const struct {
        const char* Fault;
        QString File;
        const char* Told;
    } cases[] = {
        {"no D-VEX settings", other, "The file holds no D-VEX settings"},
        {"no such file", dir.path() + QStringLiteral("/missing.MP"), "The file cannot be read"},
        {"a folder", dir.path(), "The file cannot be read"},
    };
    // Name, tray size and address all get values of their own, so a fallback to the standard
    // values, such as a tray of 80, would be noticed.
    Dev->SetDevName(QStringLiteral("Left"));
    Dev->SetTraySize(120);
    ASSERT_TRUE(Manager.SetvDVEXAddressForDevNr(0, 5));
    Form->DisplayActualDeviceSettings();
    TBoxRecorder boxes; // answers the confirmation with "Yes"
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fault);
        boxes.Clear();
        // Holds the case by reference, which is enough because the click below calls it within the
        // same pass.
        TForm_DVEXDeviceSettingsDLG::SetProjectFileChooser([&c] { return c.File; });
        Form->Button_LoadValuesClick();
        // Box 0 is the confirmation and box 1 the refusal. This must stop the test on another
        // count, since the next lines index box 1.
        ASSERT_EQ(boxes.Captions.size(), 2);
        EXPECT_EQ(boxes.Captions[1], QStringLiteral("Loading of D-VEX settings"));
        EXPECT_TRUE(boxes.Texts[1].startsWith(QLatin1String(c.Told))) << boxes.Texts[1].toStdString();
        EXPECT_EQ(Dev->TraySize(), 120);
        EXPECT_EQ(Dev->DevName(), QStringLiteral("Left"));
        EXPECT_EQ(Manager.GetvDVEXAddressForDevNr(0), 5);
        EXPECT_EQ(Form->Edit_TraySize->text(), QStringLiteral("120"));
    }
    TForm_DVEXDeviceSettingsDLG::SetProjectFileChooser(nullptr);
}

} // namespace marlith::test
