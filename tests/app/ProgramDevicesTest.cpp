// The program's device windows worked as the operator works them: the D-VEX
// device settings opened with F12, the D-VEX standby keys, the wave
// editor's "Mixer" button starting the desktop's volume control, and the
// media player's audio CD page with and without a drive.

#include "app/ProgramForms.h"
#include "core/Datei_SectionItem.h"
#include "core/Global_Settings.h"
#include "core/HighPerformanceTimer.h"
#include "devices/DVex_Device.h"
#include "devices/DVex_Manager.h"
#include "devices/forms/DVex_DeviceSettingsDLG.h"
#include "editor/forms/mainwindow/MainActions_DVEX.h"
#include "export/forms/TrackbounceToWave_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/BoxRecorder.h"
#include "support/SinkRecording.h"
#include "support/WaveExportDialog.h"
#include "support/PictureCompare.h"
#include "ProgramAtStartFixture.h"
#include "support/ProgramFixture.h"
#include "wave/MediaPlayerDevice.h"
#include "wave/VolumeControlProgram.h"
#include "wave/forms/Form_MediaPlayer.h"
#include "wave/forms/Form_WaveEditor.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QCheckBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace marlith {
namespace programdevices {

using test::TProgramAtStartTest;
using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

// Writes an executable script.
bool WriteScript(const QString& Path, const QString& Body) {
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(("#!/bin/sh\n" + Body + "\n").toUtf8());
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Sets PATH for the scope of a test.
struct TPathScope {
    QByteArray Old = qgetenv("PATH");
    explicit TPathScope(const QString& Path) { qputenv("PATH", Path.toLocal8Bit()); }
    ~TPathScope() { qputenv("PATH", Old); }
};

// A 16-bit 44.1 kHz stereo wave file of Frames frames of silence.
bool WriteSilentWave(const QString& Path, int32_t Frames) {
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const uint32_t data = uint32_t(Frames) * 4;
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF");
    u32(36 + data);
    f.write("WAVEfmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    f.write("data");
    u32(data);
    f.write(QByteArray(int(data), '\0'));
    return true;
}

class TProgramDevicesTest : public test::TProgramTest {
protected:
    // A show of one minute with Tracks, written as Name in the devices
    // folder and opened from the menu as the operator opens it.
    void OpenDevicesShow(const QString& Name, const std::vector<TProgramHarness::TProjectTrack>& Tracks = {}) {
        const QString project = ShowFolder(QStringLiteral("devices")) + QLatin1Char('/') + Name;
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second, Tracks, {}));
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    }
};

TEST(VolumeControlProgram, TheFirstProgramFoundRunsWithItsArguments) {
    QTemporaryDir bin;
    ASSERT_TRUE(WriteScript(bin.filePath(QStringLiteral("x-terminal-emulator")), QString()));
    ASSERT_TRUE(WriteScript(bin.filePath(QStringLiteral("mixer tool")), QString()));
    TPathScope path(bin.path());
    const struct {
        const char* Configured;
        bool Found;
        const char* Program; // file name in bin
        QStringList Arguments;
    } cases[] = {
        // pavucontrol is not there: the terminal with alsamixer.
        {"", true, "x-terminal-emulator", {QStringLiteral("-e"), QStringLiteral("alsamixer")}},
        {"x-terminal-emulator -e \"alsa mixer\"", true, "x-terminal-emulator", {QStringLiteral("-e"), QStringLiteral("alsa mixer")}},
        {"\"mixer tool\" --tab=3", true, "mixer tool", {QStringLiteral("--tab=3")}},
        {"no-such-mixer", false, "", {}},
        {"/nonexistent/pavucontrol", false, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Configured);
        QString program;
        QStringList arguments;
        const bool found =
            ResolveVolumeControl(VolumeControlCandidates(QString::fromUtf8(c.Configured)), program, arguments);
        EXPECT_EQ(found, c.Found);
        if (found) {
            EXPECT_EQ(program, bin.filePath(QLatin1String(c.Program)));
            EXPECT_EQ(arguments, c.Arguments);
        }
    }
}

// The wave editor's "Mixer" starts the volume control found on PATH, as a
// program of its own (no shell between).
TEST_F(TProgramDevicesTest, TheWaveEditorsMixerButtonStartsTheVolumeControl) {
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("started"));
    ASSERT_TRUE(WriteScript(bin.filePath(QStringLiteral("pavucontrol")),
                            QStringLiteral("echo \"$0 $#\" > '%1'").arg(marker)));
    TPathScope path(bin.path() + QStringLiteral(":/usr/bin:/bin"));
    GlobalSettings_WriteString(QStringLiteral("FormWaveEditor"), QStringLiteral("MixerCommand"), QString());

    TFormWaveEditor* editor = Harness.Program().Forms()->FormWaveEditor;
    ASSERT_NE(editor, nullptr);
    const QString wave = ShowFolder(QStringLiteral("devices")) + QStringLiteral("/mixer.wav");
    ASSERT_TRUE(WriteSilentWave(wave, 4410));
    editor->Sheet_Open(wave);
    ASSERT_TRUE(editor->SpeedButton_CallWindowsMixer->isEnabled());
    EXPECT_EQ(editor->SpeedButton_CallWindowsMixer->text(), QStringLiteral("Mixer"));
    editor->SpeedButton_CallWindowsMixer->click();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return QFile::exists(marker) && QFile(marker).size() > 0; }, 10000));
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), (bin.filePath(QStringLiteral("pavucontrol")) + QStringLiteral(" 0")).toUtf8());
    // The tab goes again, so the next start does not reopen the file.
    EXPECT_TRUE(editor->Close_File(wave));
}

// F12 opens the D-VEX device settings for device 0 on the program's own
// manager, which detects nothing.
TEST_F(TProgramDevicesTest, F12OpensTheDeviceSettingsOnTheRealManager) {
    ASSERT_NO_FATAL_FAILURE(OpenDevicesShow(QStringLiteral("dvex.mp"), {{QStringLiteral("TDVEXSpurControl"), 80}}));
    TDVexManager* manager = GlobalDVexManager();
    ASSERT_NE(manager, nullptr);
    TDVEXDeviceSettingsDLG* dlg = DVEXDeviceSettingsDLG();
    ASSERT_NE(dlg, nullptr);

    QAction* entry = Entry("Action_Modes_DVEX_DVEXDevSettings");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("D-VEX-device-settings..."));
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::Key_F12));

    int shown = 0;
    dlg->OnShown = [&](TForm_DVEXDeviceSettingsDLG& Form) {
        ++shown;
        EXPECT_TRUE(Form.isVisible());
        EXPECT_EQ(Form.MouseUpDownEdit_DevNo->text(), QStringLiteral("0"));
        EXPECT_EQ(Form.Edit_DevType->text(), QStringLiteral("no device found"));
        for (QGroupBox* g : {Form.GroupBox_SystemReturn, Form.GroupBox_GetTrayPosition, Form.GroupBox_GetKeys,
                             Form.GroupBox_GetSystemStatus, Form.GroupBox_GetSystemReport})
            EXPECT_FALSE(g->isVisibleTo(Form.TabSheet_Info)) << g->title().toStdString();
        const int download = Form.PageControl_Main->indexOf(Form.TabSheet_Download);
        EXPECT_FALSE(Form.PageControl_Main->isTabVisible(download));
        // The dialog as the operator sees it without a device
        // (MARLITH_WRITE_REFERENCES=1 writes the reference instead).
        const QString referenceFile = QStringLiteral(MARLITH_FIXTURES_DIR "/app/dvex_settings_no_device.png");
        const QImage picture = Form.grab().toImage();
        if (std::getenv("MARLITH_WRITE_REFERENCES")) {
            EXPECT_TRUE(picture.save(referenceFile));
        } else {
            QString report;
            EXPECT_TRUE(test::PicturesMatch(picture, QImage(referenceFile), QStringLiteral("dvex_settings_no_device"),
                                            &report))
                << report.toStdString();
        }

        // A download-set type stored for the device's address offers the
        // download, which fails here.
        const int32_t address = manager->GetvDVEXAddressForDevNr(0);
        manager->SetDevTypeForVDVEXAddress(address, TDVEXDevTyp(8));
        Form.DisplayActualDeviceSettings();
        EXPECT_TRUE(Form.PageControl_Main->isTabVisible(download));
        Form.PageControl_Main->setCurrentIndex(download);
        Form.Button_Download->click();
        EXPECT_EQ(Form.Label_DownloadInfo->text(), QStringLiteral("ERROR while downloading"));
        manager->SetDevTypeForVDVEXAddress(address, TDVEXDevTyp(0));

        // The address steps stop at the last address; a text that is no
        // address is refused and told, the address looked up before comes
        // back.
        const struct {
            const char* From;
            bool Up;
            const char* To;
            bool Told;
        } steps[] = {{"A31", true, "A31", false}, {"A30", true, "A31", false}, {"A0", false, "A0", false},
                     {"A5", false, "A4", false},  {"x", true, "A4", true}};
        test::TBoxRecorder boxes;
        for (const auto& s : steps) {
            boxes.Clear();
            Form.MouseUpDownEdit_MasterVDVexAddress->setText(QLatin1String(s.From));
            (s.Up ? Form.Button_NextVDVexAddress : Form.Button_PrevVDVexAddress)->click();
            EXPECT_EQ(Form.MouseUpDownEdit_MasterVDVexAddress->text(), QLatin1String(s.To)) << s.From;
            EXPECT_EQ(boxes.Captions, s.Told ? QStringList{QStringLiteral("D-VEX-device settings")} : QStringList())
                << s.From;
        }
        // Typed and entered as the operator does.
        boxes.Clear();
        Form.MouseUpDownEdit_MasterVDVexAddress->selectAll();
        QTest::keyClicks(Form.MouseUpDownEdit_MasterVDVexAddress, QStringLiteral("Q9"));
        QTest::keyClick(Form.MouseUpDownEdit_MasterVDVexAddress, Qt::Key_Return);
        EXPECT_EQ(Form.MouseUpDownEdit_MasterVDVexAddress->text(), QStringLiteral("A4"));
        EXPECT_EQ(boxes.Texts.size(), 1);
        EXPECT_TRUE(boxes.Texts.join(QString()).contains(QStringLiteral("\"Q9\" is no D-VEX-address")))
            << boxes.Texts.join(QString()).toStdString();
        Form.Button_Exit->click();
    };
    entry->trigger();
    dlg->OnShown = nullptr;
    EXPECT_EQ(shown, 1);
}

// Works the shown device settings with Steps, then closes them with EXIT, or
// without it when a failed step left entries waiting for ASSIGN.
void WorkAndClose(TForm_DVEXDeviceSettingsDLG& Form, const std::function<void()>& Steps) {
    Steps();
    if (Form.Button_Exit->isEnabled())
        Form.Button_Exit->click();
    else
        Form.reject();
}

// ASSIGN of the device settings opened with F12, with entries typed as the
// operator types them: a value the device takes goes in as typed; an entry
// that is no value keeps the device's value and one the device limits takes
// the limit, and both are told.
TEST_F(TProgramDevicesTest, F12AssignTellsTheEntriesNotTakenAsTyped) {
    ASSERT_NO_FATAL_FAILURE(OpenDevicesShow(QStringLiteral("dvex.mp")));
    TDVexManager* manager = GlobalDVexManager();
    ASSERT_NE(manager, nullptr);
    TDVEXDevice* device = manager->GetDVEXDevive(0);
    TDVEXDeviceSettingsDLG* dlg = DVEXDeviceSettingsDLG();
    ASSERT_NE(dlg, nullptr);
    QAction* entry = Entry("Action_Modes_DVEX_DVEXDevSettings");
    ASSERT_NE(entry, nullptr);

    using TField = QLineEdit* TForm_DVEXDeviceSettingsDLG::*;
    const struct {
        TField Field;
        const char* Typed;
        int32_t (*Stored)(TDVexManager&, TDVEXDevice&);
        int32_t Expected; // -1: the value before
        const char* Told; // "" when nothing is told
    } cases[] = {
        {&TForm_DVEXDeviceSettingsDLG::Edit_TransportTime, "3.5s",
         [](TDVexManager&, TDVEXDevice& D) { return D.TransportTimeMS(); }, 3500, ""},
        {&TForm_DVEXDeviceSettingsDLG::Edit_TransportTime, "soon",
         [](TDVexManager&, TDVEXDevice& D) { return D.TransportTimeMS(); }, -1,
         "Transport duration: \"soon\" (kept 3.50s)"},
        {&TForm_DVEXDeviceSettingsDLG::Edit_Afterglow, "12s",
         [](TDVexManager&, TDVEXDevice& D) { return D.AfterglowTimeMS(); }, 10000,
         "Afterglow-duration: 12.00s -> 10.00s"},
        {&TForm_DVEXDeviceSettingsDLG::Edit_Output, "150%",
         [](TDVexManager&, TDVEXDevice& D) { return D.Output(); }, 100, "Maximum output: 150% -> 100%"},
        {&TForm_DVEXDeviceSettingsDLG::Edit_Output, "45%",
         [](TDVexManager&, TDVEXDevice& D) { return D.Output(); }, 45, ""},
        {&TForm_DVEXDeviceSettingsDLG::Edit_TraySize, "5",
         [](TDVexManager&, TDVEXDevice& D) { return D.TraySize(); }, 10, "Tray size: 5 -> 10"},
        {&TForm_DVEXDeviceSettingsDLG::Edit_TraySize, "full",
         [](TDVexManager&, TDVEXDevice& D) { return D.TraySize(); }, -1, "Tray size: \"full\" (kept 10)"},
        {&TForm_DVEXDeviceSettingsDLG::Edit_AssignedAddress, "A7",
         [](TDVexManager& M, TDVEXDevice&) { return M.GetvDVEXAddressForDevNr(0); }, 7, ""},
        // The devices take the first 16 addresses only.
        {&TForm_DVEXDeviceSettingsDLG::Edit_AssignedAddress, "A20",
         [](TDVexManager& M, TDVEXDevice&) { return M.GetvDVEXAddressForDevNr(0); }, 0,
         "Assigned D-VEX-address: A20 -> A0"},
        {&TForm_DVEXDeviceSettingsDLG::Edit_AssignedAddress, "Q3",
         [](TDVexManager& M, TDVEXDevice&) { return M.GetvDVEXAddressForDevNr(0); }, -1,
         "Assigned D-VEX-address: \"Q3\" (kept A0)"},
    };
    test::TBoxRecorder boxes;
    int shown = 0;
    dlg->OnShown = [&](TForm_DVEXDeviceSettingsDLG& Form) {
        ++shown;
        WorkAndClose(Form, [&] {
            for (const auto& c : cases) {
                SCOPED_TRACE(c.Typed);
                boxes.Clear();
                const int32_t before = c.Stored(*manager, *device);
                QLineEdit* edit = Form.*c.Field;
                edit->selectAll();
                QTest::keyClicks(edit, QLatin1String(c.Typed));
                ASSERT_EQ(edit->text(), QLatin1String(c.Typed));
                ASSERT_TRUE(Form.Button_Assign->isEnabled());
                Form.Button_Assign->click();
                EXPECT_EQ(c.Stored(*manager, *device), c.Expected < 0 ? before : c.Expected);
                EXPECT_TRUE(Form.Button_Exit->isEnabled());
                if (*c.Told) {
                    ASSERT_EQ(boxes.Captions, QStringList{QStringLiteral("D-VEX-device settings")});
                    EXPECT_TRUE(boxes.Texts[0].contains(QLatin1String(c.Told)))
                        << boxes.Texts[0].toStdString();
                } else {
                    EXPECT_TRUE(boxes.Captions.isEmpty())
                        << boxes.Texts.join(QStringLiteral(" | ")).toStdString();
                }
            }
        });
    };
    entry->trigger();
    dlg->OnShown = nullptr;
    EXPECT_EQ(shown, 1);
}

// The five "ON" boxes of the device settings opened with F12 each sit right
// beside the parameter whose option they switch: the one the operator sees
// beside a parameter, checked and assigned, switches that option and no
// other.
TEST_F(TProgramDevicesTest, F12EachOnBoxSwitchesTheOptionOfTheParameterBesideIt) {
    ASSERT_NO_FATAL_FAILURE(OpenDevicesShow(QStringLiteral("dvex.mp")));
    TDVexManager* manager = GlobalDVexManager();
    ASSERT_NE(manager, nullptr);
    TDVEXDevice* device = manager->GetDVEXDevive(0);
    using F = TForm_DVEXDeviceSettingsDLG;
    const struct {
        int32_t Parameter;
        const char* Name;
    } options[] = {{F::pbAutoFocus, "Autofocus"},
                   {F::pbHighLight, "Highlight"},
                   {F::pbAutoShutter, "Autoshutter"},
                   {F::pbBlockKeys, "Block keys"},
                   {F::pbBlockFocus, "Block focus"}};
    auto state = [device] {
        return std::vector<bool>{device->AutoFocus(), device->HighLight(), device->AutoShutter(),
                                 device->BlockKeys(), device->BlockFocus()};
    };
    TDVEXDeviceSettingsDLG* dlg = DVEXDeviceSettingsDLG();
    ASSERT_NE(dlg, nullptr);
    int shown = 0;
    dlg->OnShown = [&](TForm_DVEXDeviceSettingsDLG& Form) {
        ++shown;
        WorkAndClose(Form, [&] {
            QWidget* group = Form.ParameterBoxes[F::pbAutoFocus]->parentWidget();
            for (size_t i = 0; i < std::size(options); ++i) {
                SCOPED_TRACE(options[i].Name);
                QCheckBox* parameter = Form.ParameterBoxes[size_t(options[i].Parameter)];
                EXPECT_TRUE(parameter->text().startsWith(QLatin1String(options[i].Name)));
                // The nearest box to the right of the parameter, on its line.
                QCheckBox* beside = nullptr;
                const QRect p = parameter->geometry();
                for (QCheckBox* b : group->findChildren<QCheckBox*>()) {
                    const QRect r = b->geometry();
                    if (b != parameter && r.left() >= p.right() && r.top() < p.bottom() && r.bottom() > p.top() &&
                        (!beside || r.left() < beside->geometry().left()))
                        beside = b;
                }
                ASSERT_NE(beside, nullptr);
                ASSERT_EQ(beside->text(), QStringLiteral("ON"));
                for (QCheckBox* b : Form.OptionBoxes)
                    b->setChecked(false);
                beside->click();
                Form.Button_Assign->click();
                std::vector<bool> expected(std::size(options), false);
                expected[i] = true;
                EXPECT_EQ(state(), expected);
            }
        });
    };
    Entry("Action_Modes_DVEX_DVEXDevSettings")->trigger();
    dlg->OnShown = nullptr;
    EXPECT_EQ(shown, 1);
}

// The IR data of an IR adapter's page in the device settings opened with
// F12, typed into the grid as the operator types: a number is taken (a
// length above 127 as 127), a text that is no number is refused - the cell
// keeps what it held - and told.
TEST_F(TProgramDevicesTest, F12IRDataRefusesATextThatIsNoNumber) {
    ASSERT_NO_FATAL_FAILURE(OpenDevicesShow(QStringLiteral("dvex.mp")));
    TDVexManager* manager = GlobalDVexManager();
    ASSERT_NE(manager, nullptr);
    const int32_t address = manager->GetvDVEXAddressForDevNr(0);
    const struct {
        int Row;
        const char* Typed;
        const char* Shown;
        bool Told;
    } entries[] = {
        {2, "12", "12", false}, {2, "abc", "12", true}, {2, "200", "127", false},
        {1, "1", "1", false},   {1, "on", "1", true},   {2, "7x", "127", true},
    };
    test::TBoxRecorder boxes;
    TDVEXDeviceSettingsDLG* dlg = DVEXDeviceSettingsDLG();
    ASSERT_NE(dlg, nullptr);
    int shown = 0;
    dlg->OnShown = [&](TForm_DVEXDeviceSettingsDLG& Form) {
        ++shown;
        manager->SetDevTypeForVDVEXAddress(address, IR_Adapter_Master);
        Form.DisplayActualDeviceSettings();
        WorkAndClose(Form, [&] {
            const int page = Form.PageControl_Main->indexOf(Form.TabSheet_IR);
            ASSERT_TRUE(Form.PageControl_Main->isTabVisible(page));
            Form.PageControl_Main->setCurrentIndex(page);
            Form.DisplayIRData();
            QTableWidget* grid = Form.StringGrid_IRData;
            for (const auto& e : entries) {
                SCOPED_TRACE(e.Typed);
                boxes.Clear();
                grid->setCurrentCell(e.Row, 1);
                grid->setFocus();
                QTest::keyClick(grid, Qt::Key_F2);
                QLineEdit* editor = grid->viewport()->findChild<QLineEdit*>();
                ASSERT_NE(editor, nullptr);
                editor->selectAll();
                QTest::keyClicks(editor, QLatin1String(e.Typed));
                QTest::keyClick(editor, Qt::Key_Return);
                // The edit ends with its editor gone; a refusal is told then.
                EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !grid->viewport()->findChild<QLineEdit*>(); }, 5000));
                if (e.Told)
                    TProgramHarness::RunUntil([&] { return !boxes.Captions.isEmpty(); }, 5000);
                ASSERT_NE(grid->item(e.Row, 1), nullptr);
                EXPECT_EQ(grid->item(e.Row, 1)->text(), QLatin1String(e.Shown));
                EXPECT_EQ(boxes.Captions.size(), e.Told ? 1 : 0) << boxes.Texts.join(QStringLiteral(" | ")).toStdString();
                if (e.Told) {
                    EXPECT_TRUE(boxes.Texts.join(QString()).contains(QLatin1String(e.Typed)));
                }
            }
            // The pulse taken from the grid is the one shown.
            ASSERT_TRUE(Form.TakeIRDataFromGrid());
            EXPECT_EQ(Form.IR_ParametersCount, 1);
            EXPECT_EQ(Form.IR_Parameters[0], uint8_t(128 + 127));
        });
        manager->SetDevTypeForVDVEXAddress(address, TDVEXDevTyp(0));
    };
    Entry("Action_Modes_DVEX_DVEXDevSettings")->trigger();
    dlg->OnShown = nullptr;
    EXPECT_EQ(shown, 1);
}

// "Load values" of the device settings opened with F12 from the project the
// program has open (its projects hold no D-VEX settings) or from a file that
// is not there: refused and told, the device keeps its settings; a file
// with D-VEX settings gives them to the device.
TEST_F(TProgramDevicesTest, F12LoadValuesTakesOnlyAFileWithDVexSettings) {
    const QString folder = ShowFolder(QStringLiteral("devices"));
    const QString project = folder + QStringLiteral("/dvex.mp");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second, {}, {}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TDVexManager* manager = GlobalDVexManager();
    ASSERT_NE(manager, nullptr);
    TDVEXDevice* device = manager->GetDVEXDevive(0);
    const QString older = folder + QStringLiteral("/older.mp");
    {
        TSectionItemDatei f;
        f.SetDateiName(older);
        f.SetMode(pdmWriting);
        f.WriteInteger(device->SectionName(), QStringLiteral("TraySize"), 140);
        f.SetMode(pdmIdle);
    }
    const struct {
        QString File;
        const char* Told; // "" when loaded
        int32_t TraySize;
    } cases[] = {
        {project, "The file holds no D-VEX settings", 120},
        {folder + QStringLiteral("/missing.mp"), "The file cannot be read", 120},
        {older, "", 140},
    };
    TDVEXDeviceSettingsDLG* dlg = DVEXDeviceSettingsDLG();
    ASSERT_NE(dlg, nullptr);
    test::TBoxRecorder boxes; // answers the confirmation with "Yes"
    int shown = 0;
    dlg->OnShown = [&](TForm_DVEXDeviceSettingsDLG& Form) {
        ++shown;
        device->SetTraySize(120);
        Form.DisplayActualDeviceSettings();
        WorkAndClose(Form, [&] {
            for (const auto& c : cases) {
                SCOPED_TRACE(c.File.toStdString());
                boxes.Clear();
                TForm_DVEXDeviceSettingsDLG::SetProjectFileChooser([&c] { return c.File; });
                Form.Button_LoadValues->click();
                ASSERT_FALSE(boxes.Captions.isEmpty());
                EXPECT_EQ(boxes.Captions[0],
                          QStringLiteral("Confirm loading of D-VEX settings for all devices..."));
                if (*c.Told) {
                    ASSERT_EQ(boxes.Captions.size(), 2);
                    EXPECT_EQ(boxes.Captions[1], QStringLiteral("Loading of D-VEX settings"));
                    EXPECT_TRUE(boxes.Texts[1].startsWith(QLatin1String(c.Told)))
                        << boxes.Texts[1].toStdString();
                } else {
                    EXPECT_EQ(boxes.Captions.size(), 1)
                        << boxes.Texts.join(QStringLiteral(" | ")).toStdString();
                }
                EXPECT_EQ(device->TraySize(), c.TraySize);
                EXPECT_EQ(Form.Edit_TraySize->text(), QString::number(c.TraySize));
            }
        });
        TForm_DVEXDeviceSettingsDLG::SetProjectFileChooser(nullptr);
    };
    Entry("Action_Modes_DVEX_DVEXDevSettings")->trigger();
    dlg->OnShown = nullptr;
    EXPECT_EQ(shown, 1);
}

// F10 switches the D-VEX projector to standby with its magazine sent to
// slide 0; F9 switches standby alone, the magazine stays where it is.
// Leaving standby moves no magazine.
TEST_F(TProgramDevicesTest, F10SendsTheMagazinesToSlideZeroAsStandbyStarts) {
    ASSERT_NO_FATAL_FAILURE(OpenDevicesShow(QStringLiteral("standby.mp"), {{QStringLiteral("TDVEXSpurControl"), 80}}));
    TDVexManager* manager = GlobalDVexManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_FALSE(manager->GlobalStandbyMode());
    TDVEXDevice* projector = manager->GetDVEXDevive(0);
    ASSERT_NE(projector, nullptr);
    projector->SetEnabled(true);
    ASSERT_TRUE(ActivateMain());
    QAction* zero = Entry("Action_Modes_DVEX_StandbyZero");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->shortcut(), QKeySequence(Qt::Key_F10));

    struct TCase {
        const char* Name;
        Qt::Key Key;
        bool Standby;
        int32_t Slide; // afterwards
    };
    for (const TCase& c : {TCase{"F9 on", Qt::Key_F9, true, 7}, TCase{"F9 off", Qt::Key_F9, false, 7},
                           TCase{"F10 on", Qt::Key_F10, true, 0}, TCase{"F10 off", Qt::Key_F10, false, 0},
                           TCase{"F9 on after F10", Qt::Key_F9, true, 7}, TCase{"F9 off again", Qt::Key_F9, false, 7}}) {
        SCOPED_TRACE(c.Name);
        // The projector stands at slide 7 before each switch on.
        if (!manager->GlobalStandbyMode())
            projector->SetSlideNr(7);
        projector->NeedsUpdateOfParameter.fill(false);
        // A switch of its own (the switch takes one a second; the program's
        // clock counts from its start, which may be less than a second ago).
        Main->DVEX().AllowedNextTime_DVEXStandbyToggle = ProgramClockMS() - 10000;
        QTest::keyClick(Main->windowHandle(), c.Key);
        EXPECT_EQ(manager->GlobalStandbyMode(), c.Standby);
        EXPECT_EQ(projector->SlideNr(), c.Slide);
        // A magazine that moves is sent its new slide.
        EXPECT_EQ(projector->NeedsUpdateOfParameter[ppSlideNr], c.Standby && c.Slide == 0);
    }
}

// The WAVE export with last-bit encoding takes the D-VEX manager along: it
// asks every device to send its used parameters again from the area's
// start (the manager sends nothing here, so the marks stay).
TEST_F(TProgramDevicesTest, TheWaveExportWithLastBitEncodingHasTheDVexDevicesSendTheirParametersAgain) {
    const QString folder = ShowFolder(QStringLiteral("lbe"));
    const QString project = folder + QStringLiteral("/lbe.mp");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TWaveSpurControl"), 80},
                                                   {QStringLiteral("TDVEXSpurControl"), 80}},
                                                  {}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TDVexManager* manager = GlobalDVexManager();
    ASSERT_NE(manager, nullptr);
    TDVEXDevice* device = manager->GetDVEXDevive(0);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->UpdateParameterList() & ((1u << DVEXParameterCount) - 1), 0u);
    device->NeedsUpdateOfParameter.fill(false);
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    timeline->SetAreaStart(3 * Second);
    timeline->SetAreaStop(4 * Second);

    const QString file = folder + QStringLiteral("/bounce.wav");
    QAction* entry = Entry("Action_Project_Export_WavetracksAsWaveFile");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(test::RunWaveExportFromMenu(
        entry, file, [](TForm_TrackbounceToWave_Dialog& Form) { Form.CheckBox_EnableLastBitEncoding->setChecked(true); },
        30000))
        << "the WAVE export did not run";
    for (int32_t p = 0; p < DVEXParameterCount; ++p)
        EXPECT_EQ(device->NeedsUpdateOfParameter[size_t(p)],
                  DVEXParameterIn(device->UpdateParameterList(), TDVEXParameter(p)))
            << "parameter " << p;
    // The area's second, written whole.
    const test::TStereoFrames frames = test::ReadWav16(file);
    const TMediaWaveMixer* mixer = Harness.Program().MediaManager()->WaveMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_NEAR(double(frames.size()), double(mixer->SampleRate()), mixer->SampleRate() / 100.0);
}

// Without a CD drive the CD page says so and the player stays off.
TEST_F(TProgramAtStartTest, TheCDPageWithoutADriveSaysSo) {
    TFormMediaPlayer* player = Harness.Program().Forms()->FormMediaPlayer;
    ASSERT_NE(player, nullptr);
    if (player->ComboBox_CDROMDrive->count() > 0)
        GTEST_SKIP() << "this machine has a CD drive";
    player->PageControl_MediaPlayer->setCurrentWidget(player->TabSheet_AudioCD);
    EXPECT_EQ(player->ComboBox_CDROMDrive->placeholderText(), QStringLiteral("No CD drive found"));
    ASSERT_EQ(player->ListBox_AudioTracks->count(), 1);
    EXPECT_EQ(player->ListBox_AudioTracks->item(0)->text(), QStringLiteral("No CD drive found"));
    player->SpeedButton_MediaPlayerOnOff->click();
    EXPECT_FALSE(player->SpeedButton_MediaPlayerOnOff->isChecked());
    EXPECT_EQ(player->SpeedButton_MediaPlayerOnOff->text(), QStringLiteral("OFF"));
    EXPECT_EQ(player->ListBox_AudioTracks->item(0)->text(), QStringLiteral("No CD drive found"));
}

// A disc image of two tracks (2 s of silence, 3 s of a 1 kHz tone) read by
// the image-capable CD source, its sound going into a file at the pace a
// sound card takes it (a file sink alone takes the disc as fast as it is
// read, and the position would run ahead of any step a test takes).
class TProgramAudioCDTest : public test::TProgramTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Output = Dir.filePath(QStringLiteral("out.raw"));
        const QString sink =
            QStringLiteral("audio/x-raw,format=S16LE,channels=2,rate=44100 ! filesink sync=true location=%1").arg(Output);
        SetMediaPlayerDeviceFactory([sink] { return CreateGstMediaPlayerDevice(sink); });
        TProgramTest::SetUp();
        GlobalSettings_WriteString(QStringLiteral("MediaPlayer"), QStringLiteral("CDSourceElement"),
                                   QStringLiteral("cdiocddasrc"));
        Cue = WriteDisc();
    }
    void TearDown() override {
        TProgramTest::TearDown();
        SetMediaPlayerDeviceFactory(nullptr);
    }
    QString WriteDisc() {
        QByteArray bin(44100 * 2 * 4, '\0');
        for (int i = 0; i < 44100 * 3; ++i) {
            const int16_t v = int16_t(std::lround(8000 * std::sin(2 * M_PI * 1000 * i / 44100.0)));
            const int16_t frame[2] = {v, v};
            bin.append(reinterpret_cast<const char*>(frame), 4);
        }
        QFile b(Dir.filePath(QStringLiteral("disc.bin")));
        EXPECT_TRUE(b.open(QIODevice::WriteOnly));
        b.write(bin);
        QFile c(Dir.filePath(QStringLiteral("disc.cue")));
        EXPECT_TRUE(c.open(QIODevice::WriteOnly));
        c.write("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n");
        return c.fileName();
    }
    QTemporaryDir Dir;
    QString Output;
    QString Cue;
};

TEST_F(TProgramAudioCDTest, TheTracksOfADiscAreListed) {
    TFormMediaPlayer* player = Harness.Program().Forms()->FormMediaPlayer;
    ASSERT_NE(player, nullptr);
    player->PageControl_MediaPlayer->setCurrentWidget(player->TabSheet_AudioCD);
    player->ComboBox_CDROMDrive->addItem(Cue);
    player->ComboBox_CDROMDrive->setCurrentIndex(player->ComboBox_CDROMDrive->count() - 1);
    player->SpeedButton_MediaPlayerOnOff->click();
    ASSERT_TRUE(player->SpeedButton_MediaPlayerOnOff->isChecked());
    ASSERT_EQ(player->ListBox_AudioTracks->count(), 2);
    EXPECT_EQ(player->ListBox_AudioTracks->item(0)->text(), QStringLiteral("1 - [ 0:00:00  -  00:02 ]"));
    EXPECT_EQ(player->ListBox_AudioTracks->item(1)->text(), QStringLiteral("2 - [ 0:00:02  -  00:03 ]"));
    EXPECT_EQ(player->MediaPlayer().Length(), 5000);
    EXPECT_EQ(player->Panel_TotalTracks->text(), QStringLiteral("2"));
    player->SwitchMediaPlayer(false);
}

// A track chosen in the list plays from its start; the title buttons step
// between tracks as a CD player's do.
TEST_F(TProgramAudioCDTest, AChosenTrackPlaysAndTheTitleButtonsStep) {
    TFormMediaPlayer* player = Harness.Program().Forms()->FormMediaPlayer;
    ASSERT_NE(player, nullptr);
    player->PageControl_MediaPlayer->setCurrentWidget(player->TabSheet_AudioCD);
    player->ComboBox_CDROMDrive->addItem(Cue);
    player->ComboBox_CDROMDrive->setCurrentIndex(player->ComboBox_CDROMDrive->count() - 1);
    player->SpeedButton_MediaPlayerOnOff->click();
    ASSERT_EQ(player->ListBox_AudioTracks->count(), 2);
    TMediaPlayerDevice& device = player->MediaPlayer();

    // Track 2 from the list, then play: its tone reaches the sink.
    player->ListBox_AudioTracks->setCurrentRow(1);
    Q_EMIT player->ListBox_AudioTracks->itemClicked(player->ListBox_AudioTracks->item(1));
    EXPECT_EQ(device.Position(), 2000);
    player->SpeedButton_MediaPlayer_Play->click();
    ASSERT_EQ(device.Mode(), TMediaPlayerMode::Playing);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return device.Position() >= 2600; }, 10000)) << device.Position();
    // "Next title" on the last track stays on it.
    player->SpeedButton_MediaPlayer_TrackNext->click();
    EXPECT_GE(device.Position(), 2600);
    // "Previous title" well into a track goes to its start, and again
    // within half a second of that start one track back.
    // Each step is waited for until the player reports the new position.
    const auto stepsTo = [&](int64_t From, int64_t To) {
        return TProgramHarness::RunUntil(
            [&] {
                const int64_t p = device.Position();
                return p >= From && p < To;
            },
            5000);
    };
    player->SpeedButton_MediaPlayer_TrackBack->click();
    EXPECT_TRUE(stepsTo(2000, 2500)) << device.Position();
    player->SpeedButton_MediaPlayer_TrackBack->click();
    EXPECT_TRUE(stepsTo(0, 500)) << device.Position();
    player->SwitchMediaPlayer(false);

    // What was played since the last seek: the first track's silence, after
    // the tone of the second (written before that seek reopened the sink);
    // the tone itself is checked on a fresh play of track 2.
    player->SpeedButton_MediaPlayerOnOff->click();
    player->ListBox_AudioTracks->setCurrentRow(1);
    Q_EMIT player->ListBox_AudioTracks->itemClicked(player->ListBox_AudioTracks->item(1));
    player->SpeedButton_MediaPlayer_Play->click();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return device.Position() >= 2500; }, 10000));
    player->SwitchMediaPlayer(false);
    QFile out(Output);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray pcm = out.readAll();
    ASSERT_GE(pcm.size(), 44100 * 4 / 4);
    int16_t peak = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        peak = std::max<int16_t>(peak, int16_t(std::abs(int(*reinterpret_cast<const int16_t*>(pcm.constData() + i)))));
    EXPECT_GT(peak, 7000);
    EXPECT_LE(peak, 8001);
}

} // namespace programdevices
} // namespace marlith
