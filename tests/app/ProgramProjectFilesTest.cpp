// Project files in the running program on the X display, as the operator
// meets them: a damaged file opened from the menu says what it lost and is
// not written over by a save that nobody answers; a file that is no project
// is not read when nobody answers; D-VEX and DMX tracks are neither offered
// nor loaded, and the project says so; the locator field takes typed times;
// a show of megabytes opens whole, is looked up from several threads at
// once and saves whole; a window arrangement that cannot be saved is told
// and leaves its slot as it was.

#include "ProgramSavedProject.h"
#include "audio/WaveCommands.h"
#include "control/Control_Commands.h"
#include "control/forms/Control_SpurControl.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HeldProgramLocks.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "core/forms/Globale_Definitionen_Widgets.h"
#include "editor/forms/mainwindow/MainTimeFields.h"
#include "editor/forms/tools/ConfigurateTracks.h"
#include "editor/forms/tools/Form_HintText.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "editor/forms/windows/WindowManager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/commands/SubTrack_Commands.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/Undo_Manager.h"
#include "model/project/forms/Export_CopyProject_DLG.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramFixture.h"
#include "support/WavFile.h"
#include "ui/forms/KTRDialogMessage.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace marlith {
namespace programprojectfiles {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;

using test::TBoxAnswers;
using test::TShownBox;

QByteArray FileBytes(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteBytes(const QString& File, const QByteArray& Bytes) {
    QFile f(File);
    return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size();
}

// The section of a control command at address 0 from Guid seconds on, for
// Duration (100-ns units).
QStringList Cue(int32_t Guid, int64_t Duration = 0) {
    return {QStringLiteral("Type=9"), QStringLiteral("CommandGUID=%1").arg(Guid), QStringLiteral("Address=0"),
            QStringLiteral("StartTime=%1").arg(Guid * Second), QStringLiteral("Duration=%1").arg(Duration)};
}

QByteArray Utf16(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

class TProgramProjectFilesTest : public test::TProgramTest {
protected:
    // The hint the main window gave the operator last (the hint window keeps
    // it).
    QString Hint() const {
        TFormHintText* h = Main->HintWindow();
        return h ? h->NextHintText() + QLatin1Char('\n') + h->ActualHintText() : QString();
    }
    void Save() { Main->Actions().Action(QStringLiteral("Action_Project_Saveproject"))->trigger(); }
    // Count commands of every class the program knows in the open show
    // Lists, in runs of RunLength of a class, class after class, a tenth of
    // a second apart at the class's first address, half as long where they
    // have a length; Set gives each its own values (K: its number).
    static void AddCommandsOfEveryClass(TCommandListmanager* Lists, int32_t Count, int32_t RunLength,
                                        const std::function<void(TCustomCommand&, int32_t K)>& Set) {
        std::vector<TCommandClass> classes;
        for (int32_t i = 0; i < RegisteredCommandClassCount(); ++i)
            if (TCommandClass c = RegisteredCommandClass(i))
                classes.push_back(c);
        ASSERT_GT(classes.size(), size_t(20));
        ASSERT_TRUE(Lists->Enter_CS_CommandListManager(true));
        for (int32_t k = 0; k < Count; ++k) {
            TCommandClass cls = classes[size_t(k / RunLength) % classes.size()];
            TCustomCommand* c = cls->Create(Lists);
            if (!c) {
                ADD_FAILURE() << "no command of " << cls->ClassNameChars();
                break;
            }
            c->SetAddress(cls->MINAddress());
            c->SetStartZeit(int64_t(k) * (Second / 10));
            if (!cls->Dauer_IsFixed())
                c->SetDauer(Second / 20);
            Set(*c, k);
        }
        Lists->Leave_CS_CommandListManager(true);
        CommandsEdited(Lists);
    }
    // "Save project as..." with Name given in the file dialog; returns once
    // the save has ended.
    void SaveAs(const QString& Name) {
        QAction* saveAs = Main->Actions().Action(QStringLiteral("Action_Project_SaveProjectAs"));
        ASSERT_NE(saveAs, nullptr);
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        Main->SaveDialogHook = [Name](const QString&, const QString&, int&) { return Name; };
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return saveAs->isEnabled(); }, 5000));
        saveAs->trigger();
        Main->SaveDialogHook = nullptr;
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !gmm->GetIsBusyLoadingOrSaving(); }, 30000));
    }
    // "Copy project..." from the menu: once the dialog lists the files,
    // Setup fills it in, the copy runs with "Copy files..." and the dialog
    // closes. Listed: the names the dialog listed.
    void CopyProjectFromMenu(const std::function<void(TFrame_Export_CopyProject&)>& Setup,
                             QStringList& Listed) {
        QAction* copy = Main->Actions().Action(QStringLiteral("Action_Project_Export_CopyProject"));
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return copy->isEnabled(); }, 5000));
        bool returned = false, copied = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TForm_Export_CopyProject*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog->Frame_Export_CopyProject->Entries().empty())
                return;
            watch.stop();
            TFrame_Export_CopyProject* frame = dialog->Frame_Export_CopyProject;
            for (const TCopyProjectEntry& e : frame->Entries())
                Listed << QFileInfo(e.FileName).fileName();
            Setup(*frame);
            dialog->Button_OK->click();
            copied = true;
            dialog->close();
        });
        watch.start(50);
        QTimer::singleShot(0, [&] {
            copy->trigger();
            returned = true;
        });
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return returned; }, 60000));
        ASSERT_TRUE(copied) << "the copy dialog did not come up";
    }
};

// A show cut off while it was copied, with garbage in one command section:
// the program opens what it can, tells which sections were lost, and a save
// left to itself goes under a new name; the damaged file stays as it was.
TEST_F(TProgramProjectFilesTest, ADamagedShowSaysWhatItLostAndIsNotSavedOver) {
    const QString folder = ShowFolder(QStringLiteral("damaged"));
    const QString project = folder + QStringLiteral("/Gala.KTR_Project_Quovanta_Veldt");
    std::vector<QStringList> commands;
    for (int32_t i = 0; i < 6; ++i)
        commands.push_back(TProgramHarness::PictureLoadCommand(QString(), i, 100 + i, i * Second, Second));
    commands[2] = {QStringLiteral("Type=zz"), QStringLiteral("\x01\x02garbage")};
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TQuovantaGlobalSpurControl"), 40},
                                                   {QStringLiteral("TQuovantaObjectSpurControl"), 60}},
                                                  commands));
    // The copy broke off inside the fifth command's lines.
    const QByteArray whole = FileBytes(project);
    const qsizetype cut = whole.indexOf(Utf16(QStringLiteral("CommandGUID=104")));
    ASSERT_GT(cut, 0);
    ASSERT_TRUE(WriteBytes(project, whole.left(cut + 2 * 13)));
    const QByteArray damaged = FileBytes(project);

    // Nobody answers: each box is left to what it gives unattended.
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox& Seen) -> QPushButton* {
        if (Seen.Unattended == IDYES)
            return Box.Button_YesOK;
        if (Seen.Unattended == IDNO)
            return Box.Button_NoCancel;
        return Box.Button_YesOK; // OK
    });
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return answers.Find(QStringLiteral("Damaged project file")); }, 10000))
        << "the operator was not told that the file is damaged";
    const QString told = answers.Find(QStringLiteral("Damaged project file"))->Text;
    for (const char* part : {"2 of 6 commands could not be read", "Command_2", "Command_5", "cut off"})
        EXPECT_TRUE(told.contains(QLatin1String(part))) << part << " missing from: " << told.toStdString();
    EXPECT_TRUE(Hint().contains(QStringLiteral("is damaged"))) << Hint().toStdString();
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->LoadReport().CommandsLoaded, 4);

    // The save asks; left alone it keeps the damaged file and writes the
    // project beside it.
    Save();
    const TShownBox* asked = answers.Find(QStringLiteral("Project opened from a damaged file"));
    ASSERT_NE(asked, nullptr) << "the save did not ask before writing over the damaged file";
    EXPECT_EQ(asked->Unattended, IDYES);
    const QString recovered = folder + QStringLiteral("/Gala (recovered).KTR_Project_Quovanta_Veldt");
    EXPECT_TRUE(asked->Text.contains(recovered)) << asked->Text.toStdString();
    EXPECT_EQ(FileBytes(project), damaged) << "the damaged file was written over";
    ASSERT_TRUE(QFile::exists(recovered));
    EXPECT_EQ(show->ProjektDateiName(), recovered);
    const QString saved = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(FileBytes(recovered).constData()), FileBytes(recovered).size() / 2);
    EXPECT_TRUE(saved.contains(QStringLiteral("CommandCount=4"))) << saved.left(400).toStdString();

    // Saved under its new name, the project is whole: the next save asks
    // nothing.
    const size_t boxes = answers.Shown.size();
    Save();
    EXPECT_EQ(answers.Shown.size(), boxes);
}

// A damaged show whose save goes under the new name beside it, where the
// file cannot be written (a folder holds the place of its saving file): the
// show keeps the damaged file's name and stays modified, the damaged file
// stays as it was, and the next save asks again.
TEST_F(TProgramProjectFilesTest, ADamagedShowWhoseNewNameCannotBeWrittenKeepsItsName) {
    const QString folder = ShowFolder(QStringLiteral("damagedblocked"));
    const QString project = folder + QStringLiteral("/Gala.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(
        project, 60 * Second, {{QStringLiteral("TControlSpurControl"), 40}},
        {{QStringLiteral("Type=9"), QStringLiteral("CommandGUID=40"), QStringLiteral("Address=0"),
          QStringLiteral("StartTime=0"), QStringLiteral("Duration=0")}}));
    // Cut off inside its last line.
    const QByteArray whole = FileBytes(project);
    ASSERT_TRUE(WriteBytes(project, whole.left(whole.size() - 6)));
    const QByteArray damaged = FileBytes(project);
    const QString recovered = folder + QStringLiteral("/Gala (recovered).KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(QDir().mkpath(recovered + QStringLiteral("_Backup_Actual/taken")));
    // Yes to each box: the save goes under the new name.
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    ASSERT_EQ(show->DamagedFileName(), project);
    show->SetFileDirty(true);
    const auto asked = [&] {
        return std::count_if(answers.Shown.begin(), answers.Shown.end(), [](const TShownBox& B) {
            return B.Caption == QLatin1String("Project opened from a damaged file");
        });
    };
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        Save();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !gmm->GetIsBusyLoadingOrSaving(); }, 30000));
        EXPECT_EQ(asked(), save) << "the save did not ask before writing over the damaged file";
        EXPECT_EQ(show->ProjektDateiName(), project) << "the show is named after a file that was not written";
        EXPECT_TRUE(show->FileDirty());
        EXPECT_FALSE(QFileInfo(recovered).isFile());
        EXPECT_EQ(FileBytes(project), damaged) << "the damaged file was written over";
        EXPECT_TRUE(Hint().contains(QStringLiteral("Not saved"))) << Hint().toStdString();
    }
    show->SetFileDirty(false);
}

// Times no command can have (a negative start or duration, one past the
// last position) are repaired and told: the show opens with every command,
// each at the nearest time it can have, says which values it changed, and
// a save left to itself does not write over the file.
TEST_F(TProgramProjectFilesTest, TimesNoCommandCanHaveAreRepairedAndTold) {
    const QString folder = ShowFolder(QStringLiteral("badtimes"));
    const QString project = folder + QStringLiteral("/Times.KTR_Project_Quovanta_Veldt");
    // Picture loads: their durations are their own (a control cue's is 0).
    const auto cue = [](int32_t Guid, const QString& Start, const QString& Duration) {
        return QStringList{QStringLiteral("Type=13"),
                           QStringLiteral("CommandGUID=%1").arg(Guid),
                           QStringLiteral("Address=0"),
                           QStringLiteral("StartTime=") + Start,
                           QStringLiteral("Duration=") + Duration,
                           QStringLiteral("PreloadTime=0")};
    };
    struct TCase {
        int32_t Guid;
        QString Start, Duration;
        int64_t StartAfter, DurationAfter;
    };
    const std::vector<TCase> cases{
        {40, QStringLiteral("10000000"), QStringLiteral("5000000"), Second, Second / 2},
        {41, QStringLiteral("20000000"), QStringLiteral("-5000000"), 2 * Second, 0},
        {42, QStringLiteral("-30000000"), QStringLiteral("5000000"), 0, Second / 2},
        {43, QStringLiteral("40000000"), QStringLiteral("9223372036854775000"), 4 * Second,
         MaxCommandPosition},
    };
    std::vector<QStringList> commands;
    for (const TCase& c : cases)
        commands.push_back(cue(c.Guid, c.Start, c.Duration));
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(
        project, 60 * Second, {{QStringLiteral("TQuovantaObjectSpurControl"), 60}}, commands));
    const QByteArray written = FileBytes(project);
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox& Seen) -> QPushButton* {
        if (Seen.Caption == QLatin1String("Project opened from a damaged file"))
            return Box.Button_IgnoreCancel; // the operator does not save
        return Box.Button_YesOK;
    });
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return answers.Find(QStringLiteral("Damaged project file")); }, 10000))
        << "the operator was not told; boxes: " << answers.ShownText().toStdString();
    const QString told = answers.Find(QStringLiteral("Damaged project file"))->Text;
    for (const char* part : {"Command_1: Duration", "Command_2: StartTime", "Command_3: Duration"})
        EXPECT_TRUE(told.contains(QLatin1String(part))) << part << " missing from: " << told.toStdString();
    EXPECT_FALSE(told.contains(QLatin1String("Command_0"))) << told.toStdString();
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->LoadReport().CommandsLoaded, 4);
    EXPECT_EQ(show->LoadReport().ValuesDamaged, 3);
    EXPECT_EQ(show->DamagedFileName(), project);
    TCommandListmanager* lists = show->CommandListManager();
    ASSERT_NE(lists, nullptr);
    for (const TCase& c : cases) {
        TCustomCommand* command = lists->CommandOfGUID(c.Guid);
        ASSERT_NE(command, nullptr) << c.Guid;
        EXPECT_EQ(command->StartZeit(), c.StartAfter) << c.Guid;
        EXPECT_EQ(command->Dauer(), c.DurationAfter) << c.Guid;
    }
    Save();
    EXPECT_NE(answers.Find(QStringLiteral("Project opened from a damaged file")), nullptr);
    EXPECT_EQ(FileBytes(project), written);
}

// A show whose wave clips are of 24 bits: the open tells the operator that
// only 16-bit wave files can be used once it has given back its locks (the
// program suite fails a question under one), and the clips refused in one
// open are told in one box, not in one box each.
TEST_F(TProgramProjectFilesTest, WaveClipsOf24BitsAreToldOnceWithoutLocks) {
    const QString folder = ShowFolder(QStringLiteral("wide24"));
    std::vector<QStringList> clips;
    for (int i = 0; i < 3; ++i) {
        const QString wide = folder + QStringLiteral("/wide%1.wav").arg(i);
        ASSERT_TRUE(test::WriteWavFile(wide, QByteArray(44100 * 2 * 3, '\0'), 2, 44100, 24));
        QStringList clip = TProgramHarness::WaveClipCommand(wide, i * 4 * Second, 2 * Second);
        clip.replaceInStrings(QStringLiteral("CommandGUID=31"), QStringLiteral("CommandGUID=%1").arg(31 + i));
        clips.push_back(clip);
    }
    const QString project = folder + QStringLiteral("/Wide.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TWaveSpurControl"), 80}}, clips));
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    const QString told = QStringLiteral("Only 16bit wave files in PCM format can be used.");
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return answers.Saw(told); }, 10000))
        << "the operator was not told; boxes: " << answers.ShownText().toStdString();
    // What is posted shows once the open's events have all run.
    TProgramHarness::RunUntil([] { return false; }, 500);
    const auto count = std::count_if(answers.Shown.begin(), answers.Shown.end(),
                                     [&](const TShownBox& B) { return B.Text == told; });
    EXPECT_EQ(count, 1) << answers.ShownText().toStdString();
    EXPECT_EQ(answers.Find(QStringLiteral("Wrong WAVE-format"))->Text, told);
    // Which clips went without their files: one box names them all.
    const auto named = std::count_if(answers.Shown.begin(), answers.Shown.end(), [](const TShownBox& B) {
        return B.Caption == QStringLiteral("Wave-file");
    });
    EXPECT_EQ(named, 1) << answers.ShownText().toStdString();
    if (const TShownBox* box = answers.Find(QStringLiteral("Wave-file"))) {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(
                box->Text.contains(QStringLiteral("wide%1.wav] could not be found/created/opened").arg(i)))
                << box->Text.toStdString();
    }
}

// A show of some megabytes: opened from the menu, every command is in its
// list and found at its play position by readers on several threads at
// once; saved from the menu, the file holds every command again as it was
// read.
TEST_F(TProgramProjectFilesTest, ALargeShowOpensWhole_IsLookedUpFromSeveralThreadsAndSavesWhole) {
    const QString project =
        ShowFolder(QStringLiteral("large")) + QStringLiteral("/Large.KTR_Project_Quovanta_Veldt");
    constexpr int32_t Count = 12000;
    constexpr int64_t Spacing = Second / 10;
    const auto guid = [](int32_t I) { return 40 + I; };
    std::vector<QStringList> commands;
    for (int32_t i = 0; i < Count; ++i)
        commands.push_back({QStringLiteral("Type=9"), QStringLiteral("CommandGUID=%1").arg(guid(i)),
                            QStringLiteral("Comment=cue %1 of the long show").arg(i),
                            QStringLiteral("Address=0"), QStringLiteral("StartTime=%1").arg(i * Spacing),
                            QStringLiteral("Duration=%1").arg(Spacing / 2)});
    TCommandListmanager* lists = nullptr;
    OpenShow(project, {{QStringLiteral("TControlSpurControl"), 50}}, commands, lists,
             Count * Spacing + Second);
    ASSERT_NE(lists, nullptr);
    ASSERT_GT(FileBytes(project).size(), 2 << 20) << "the show is meant to span several pieces of a save";
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->LoadReport().CommandsLoaded, Count);
    EXPECT_EQ(lists->CommandsCount(), Count);
    TCustomCommand* first = lists->CommandOfGUID(guid(0));
    ASSERT_NE(first, nullptr);
    TCommandList* list = lists->GetCommandListForCommand(first, false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->CommandCount(), Count);

    // Each reader walks the show from its own place, forwards in steps of a
    // frame (the same command or the next, as during playback) and now and
    // then jumps.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&, r] {
            std::mt19937 random(uint32_t(r + 1));
            int64_t position = r * (Count / 3) * Spacing;
            for (int k = 0; k < 20000; ++k) {
                position = k % 500 == 0 ? int64_t(random() % uint32_t(Count)) * Spacing + Spacing / 3
                                        : (position + Spacing / 4) % (Count * Spacing);
                const TCustomCommand* c = list->LastCommandInPosition(position);
                if (!c || c->CommandGUID() != guid(int32_t(position / Spacing)))
                    wrong.fetch_add(1);
            }
        });
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0) << "commands found at the wrong play positions";

    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    const QDateTime before = QFileInfo(project).lastModified();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return QDateTime::currentDateTime() > before; }, 2000));
    Save();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return !gmm->GetIsBusyLoadingOrSaving() && QFileInfo(project).lastModified() != before; },
        30000))
        << "the project was not saved";
    const QString saved = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(FileBytes(project).constData()), FileBytes(project).size() / 2);
    std::map<int32_t, int64_t> starts;
    int32_t current = -1;
    for (const QString& line : test::SplitCrLfLines(saved)) {
        if (line.startsWith(QLatin1Char('[')))
            current = -1;
        else if (line.startsWith(QLatin1String("CommandGUID=")))
            current = line.mid(12).toInt();
        else if (current >= 0 && line.startsWith(QLatin1String("StartTime=")))
            starts[current] = line.mid(10).toLongLong();
    }
    ASSERT_EQ(int32_t(starts.size()), Count);
    for (int32_t i = 0; i < Count; ++i)
        ASSERT_EQ(starts[guid(i)], i * Spacing) << "command " << guid(i);
    EXPECT_TRUE(saved.contains(QStringLiteral("CommandCount=%1").arg(Count)));
    EXPECT_TRUE(saved.contains(QStringLiteral("Comment=cue %1 of the long show").arg(Count - 1)));
    EXPECT_EQ(FileBytes(project), FileBytes(project + QStringLiteral("_Backup_Actual")));
}

// A show with commands of every class the program knows, saved from the
// menu with the commands' sections built on several threads and again on
// the saving thread alone: the two files are the same byte for byte but
// for the time of the save. The runs of the class whose sections are
// written on the saving thread only are written there.
TEST_F(TProgramProjectFilesTest, AShowOfEveryCommandClassSavesTheSameOnSeveralThreadsAsOnOne) {
    const QString project =
        ShowFolder(QStringLiteral("every-class")) + QStringLiteral("/Every.KTR_Project_Quovanta_Veldt");
    TCommandListmanager* lists = nullptr;
    OpenShow(project, {{QStringLiteral("TControlSpurControl"), 4}}, {}, lists, 3600 * Second);
    ASSERT_NE(lists, nullptr);
    // Runs of seven commands of a class, class after class.
    constexpr int32_t Count = 3000;
    ASSERT_NO_FATAL_FAILURE(AddCommandsOfEveryClass(lists, Count, 7, [](TCustomCommand& C, int32_t K) {
        if (K % 5 == 0)
            C.SetComment(QStringLiteral("cue %1\r\nsecond line = more").arg(K));
    }));
    ASSERT_EQ(lists->CommandsCount(), Count);
    const auto saved = [&](int Workers) {
        SetProjektSaveWorkersForTesting(Workers);
        Save();
        SetProjektSaveWorkersForTesting(-1);
        const QByteArray bytes = FileBytes(project);
        QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        text.remove(QRegularExpression(QStringLiteral("ProjectLastSaveDateTime=[0-9]+\r\n")));
        return test::SplitCrLfLines(text);
    };
    const QStringList threaded = saved(4);
    const int64_t pieces = ProjektSavePiecesForTesting();
    const QStringList plain = saved(0);
    EXPECT_EQ(ProjektSavePiecesForTesting(), 0);
    EXPECT_GT(pieces, 0) << "no commands were written on other threads";
    EXPECT_LT(pieces, (Count + 255) / 256) << "every batch was written on other threads";
    ASSERT_TRUE(plain.contains(QStringLiteral("CommandCount=%1").arg(Count)));
    ASSERT_EQ(threaded.size(), plain.size());
    for (qsizetype i = 0; i < plain.size(); ++i)
        ASSERT_EQ(threaded[i], plain[i]) << "line " << i;
    for (int32_t i = 0; i < RegisteredCommandClassCount(); ++i)
        if (TCommandClass cls = RegisteredCommandClass(i)) {
            EXPECT_TRUE(plain.contains(QStringLiteral("Type=%1").arg(cls->CommandClass_GUID())))
                << cls->ClassNameChars();
        }
}

// A show with commands of every class the program knows, their values set
// apart from their defaults (every value of a set-value command, a control
// marker's texts and settings), saved, opened again from the menu and saved
// once more: the second file is the first line for line, so every class
// reads back what it wrote.
TEST_F(TProgramProjectFilesTest, AShowOfEveryCommandClassReadsBackWhatItSaved) {
    const QString project =
        ShowFolder(QStringLiteral("every-class-back")) + QStringLiteral("/Back.KTR_Project_Quovanta_Veldt");
    TCommandListmanager* lists = nullptr;
    OpenShow(project, {{QStringLiteral("TControlSpurControl"), 4}}, {}, lists, 3600 * Second);
    ASSERT_NE(lists, nullptr);
    constexpr int32_t Count = 600;
    int32_t fades = 0, markers = 0;
    ASSERT_NO_FATAL_FAILURE(AddCommandsOfEveryClass(lists, Count, 3, [&](TCustomCommand& C, int32_t k) {
        TCustomCommand* c = &C;
        if (k % 4 == 0)
            c->SetComment(QStringLiteral("cue %1 = note").arg(k));
        if (auto* v = dynamic_cast<TWaveVolumeCommand*>(c)) {
            // A volume point's values follow its volumes, which it stores too.
            ++fades;
            v->SetVolumeL((k * 37) % WaveCommandVolume_MAX);
            v->SetVolumeR((k * 53) % WaveCommandVolume_MAX);
        } else if (auto* f = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(c)) {
            ++fades;
            for (int32_t i = 0; i < f->Num_Values(); ++i) {
                // Within the value's range, and within one that has room
                // for the steps (some ranges span every float).
                const float low = std::max(f->MinValue(i), -100.0f), high = std::min(f->MaxValue(i), 100.0f);
                f->SetValue(i, low + (high - low) * float((i * 7 + k) % 11) / 10.0f);
                f->SetValue_Tangent_Prev(i, float((i + k) % 5) / 8.0f);
                f->SetValue_Tangent_Next(i, -float((i + 2 * k) % 5) / 8.0f);
            }
        }
        if (auto* m = dynamic_cast<TControlCommand*>(c)) {
            ++markers;
            m->SetID(QStringLiteral("Cue %1").arg(k));
            m->SetGotoID_Vorwards(QStringLiteral("Cue %1").arg(k + 3));
            m->SetAction_Vorwards(k % ControlEventCount);
            m->SetOnContinue_WaitForReady(k % 2 == 0);
            m->SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(k % 7 - 1);
            m->SetFreezeScreenTimeOutMS(k * 10 - 1);
            m->SetFreezeScreenMode(k % 3);
        }
    }));
    ASSERT_GT(fades, 0);
    ASSERT_GT(markers, 0);
    ASSERT_EQ(lists->CommandsCount(), Count);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    const auto saved = [&](const QString& File) {
        Save();
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !gmm->GetIsBusyLoadingOrSaving(); }, 30000));
        const QByteArray bytes = FileBytes(File);
        QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        text.remove(QRegularExpression(QStringLiteral("ProjectLastSaveDateTime=[0-9]+\r\n")));
        return test::SplitCrLfLines(text);
    };
    const QStringList first = saved(project);
    ASSERT_TRUE(first.contains(QStringLiteral("CommandCount=%1").arg(Count)));
    ASSERT_TRUE(std::any_of(first.begin(), first.end(),
                            [](const QString& Line) { return Line.startsWith(QLatin1String("ID=Cue ")); }));

    // A copy of the file, of the same name in another folder, opened from
    // the menu, every box left to what it gives unattended.
    const QString copy = ShowFolder(QStringLiteral("every-class-back-copy")) +
                         QStringLiteral("/Back.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(WriteBytes(copy, FileBytes(project)));
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox& Seen) -> QPushButton* {
        return Seen.Unattended == IDNO ? Box.Button_NoCancel : Box.Button_YesOK;
    });
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(copy, error)) << error.toStdString();
    TCommandListmanager* reread = gmm->CommandListManager();
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->CommandsCount(), Count);
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->LoadReport().CommandsLoaded, Count);
    EXPECT_EQ(show->LoadReport().ValuesDamaged, 0)
        << show->LoadReport().DamagedValues.join(u'|').toStdString();
    ASSERT_EQ(show->ProjektDateiName(), copy);
    const QStringList second = saved(copy);
    ASSERT_EQ(second.size(), first.size());
    // The section and class of a line, for the message.
    const auto where = [&](qsizetype Line) {
        QString section, type;
        for (qsizetype k = Line; k >= 0 && section.isEmpty(); --k) {
            if (first[k].startsWith(QLatin1String("Type=")))
                type = first[k];
            if (first[k].startsWith(QLatin1Char('[')))
                section = first[k];
        }
        return (section + QLatin1Char(' ') + type).toStdString();
    };
    for (qsizetype i = 0; i < first.size(); ++i)
        ASSERT_EQ(second[i], first[i]) << "line " << i << " in " << where(i);
}

// A file without the project header: nobody answering the question reads
// nothing, and the empty project is not saved over the file unasked.
TEST_F(TProgramProjectFilesTest, AFileThatIsNoProjectIsNotReadOrSavedOverUnasked) {
    const QString project =
        ShowFolder(QStringLiteral("noproject")) + QStringLiteral("/notes.KTR_Project_Quovanta_Veldt");
    const QByteArray notes = "Shopping list\r\nCommand_0\r\nmilk\r\n";
    ASSERT_TRUE(WriteBytes(project, notes));
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox& Seen) -> QPushButton* {
        if (Seen.Caption == QLatin1String("Project opened from a damaged file"))
            return Box.Button_IgnoreCancel; // Cancel: the operator does not save
        return Seen.Unattended == IDNO ? Box.Button_NoCancel : Box.Button_YesOK;
    });
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    const TShownBox* question = answers.Find(QStringLiteral("Confirm action"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->Unattended, IDNO) << "a question nobody answers would read the file";
    ASSERT_NE(Main->ActiveProjekt(), nullptr);
    EXPECT_EQ(Main->ActiveProjekt()->LoadReport().CommandsLoaded, 0);

    Save();
    EXPECT_NE(answers.Find(QStringLiteral("Project opened from a damaged file")), nullptr);
    EXPECT_EQ(FileBytes(project), notes);
}

// A backup copy saved from the menu goes to the show's own file: the show's
// open tab is closed first, and its "save changes?" comes while the save
// holds none of the program's locks (the program suite fails a question
// under one). Answered No, the show's edits are dropped, and Yes to
// overwriting puts the backup's commands into the show's file.
TEST_F(TProgramProjectFilesTest, SavingABackupClosesTheOpenShowOfItsNameAskingWithoutLocks) {
    const QString folder = ShowFolder(QStringLiteral("backupsave"));
    const QString show = folder + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
    const QString backup = show + QStringLiteral("_Backup_Actual");
    const std::vector<TProgramHarness::TProjectTrack> tracks{{QStringLiteral("TControlSpurControl"), 40}};
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(backup, 60 * Second, tracks, {Cue(1), Cue(2), Cue(3)}));
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox& Seen) -> QPushButton* {
        if (Seen.Text.startsWith(QLatin1String("Do you want to save changes before closing?")))
            return Box.Button_NoCancel;
        if (Seen.Caption == QLatin1String("Project already exists!"))
            return Box.Button_YesOK;
        return Seen.Unattended == IDNO ? Box.Button_NoCancel : Box.Button_YesOK;
    });
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(show, tracks, {Cue(7)}, commands));
    TMehrSpurProjekt* edited = Main->ActiveProjekt();
    ASSERT_NE(edited, nullptr);
    edited->SetFileDirty(true);
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(backup, error)) << error.toStdString();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return Main->ActiveProjekt() && Main->ActiveProjekt()->ProjektDateiName() == backup; }, 10000));
    ASSERT_EQ(Main->ProjektSheetCount(), 2);

    Save();
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !gmm->GetIsBusyLoadingOrSaving(); }, 30000));
    const auto asked = std::find_if(answers.Shown.begin(), answers.Shown.end(), [](const TShownBox& B) {
        return B.Text.startsWith(QLatin1String("Do you want to save changes before closing?"));
    });
    EXPECT_NE(asked, answers.Shown.end()) << "the show's tab closed without asking about its changes";
    EXPECT_EQ(Main->ProjektSheetCount(), 1);
    ASSERT_NE(Main->ActiveProjekt(), nullptr);
    EXPECT_EQ(Main->ActiveProjekt()->ProjektDateiName(), show);
    const QByteArray bytes = FileBytes(show);
    const QString saved =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    EXPECT_TRUE(saved.contains(QStringLiteral("CommandCount=3"))) << saved.left(600).toStdString();
}

// "Copy project..." of a modified show whose picture cannot be written to
// the destination: the report counts the file that was not copied, warns,
// and says that the copy holds the show as it was last saved; the show is
// not saved behind the operator's back.
TEST_F(TProgramProjectFilesTest, CopyProjectReportsTheFilesNotCopiedAndTheUnsavedChanges) {
    const QString folder = ShowFolder(QStringLiteral("copyreport"));
    const QString picture =
        TProgramHarness::PlainPicture(folder + QStringLiteral("/slide.png"), qRgba(20, 120, 200, 255));
    ASSERT_FALSE(picture.isEmpty());
    const QString project = folder + QStringLiteral("/Tour.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(
        project, 60 * Second, {{QStringLiteral("TQuovantaObjectSpurControl"), 60}},
        {TProgramHarness::PictureLoadCommand(picture, 0, 70, Second, 10 * Second)}));
    const QByteArray saved = FileBytes(project);
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    show->SetFileDirty(true);

    // The picture's place in the destination is taken by a folder.
    const QString destFolder = ShowFolder(QStringLiteral("copyreport_dest"));
    const QString destProject = destFolder + QStringLiteral("/Carried.KTR_Project_Quovanta_Veldt");
    QString targetFolder, targetFile;
    ASSERT_TRUE(CopyProjectTarget(picture, destProject, destFolder + QLatin1Char('/'), TMountPointSource(),
                                  targetFolder, targetFile, error))
        << error.toStdString();
    ASSERT_TRUE(QDir().mkpath(targetFile));

    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });
    QStringList listed;
    ASSERT_NO_FATAL_FAILURE(CopyProjectFromMenu(
        [&](TFrame_Export_CopyProject& Frame) {
            Frame.Edit_Destination->setText(destProject);
            Frame.CheckBox_OverwriteAll->setChecked(true);
            Frame.CheckBox_IgnoreErrors->setChecked(true);
        },
        listed));
    EXPECT_EQ(listed,
              QStringList({QStringLiteral("slide.png"), QStringLiteral("Tour.KTR_Project_Quovanta_Veldt")}));

    const TShownBox* report = answers.Find(QStringLiteral("Copying files"));
    ASSERT_NE(report, nullptr) << "the copy gave no report";
    for (const char* part : {"Not all files were copied!", "Copied: 1", "Errors: 1",
                             "Skipped (source missing or target kept): 0", "The project has unsaved changes",
                             "the copy holds the project as it was last saved"})
        EXPECT_TRUE(report->Text.contains(QLatin1String(part)))
            << part << " missing from: " << report->Text.toStdString();
    EXPECT_FALSE(report->Text.contains(QStringLiteral("succesfully"))) << report->Text.toStdString();
    EXPECT_EQ(FileBytes(destProject), saved) << "the copy holds the show as last saved";
    EXPECT_EQ(FileBytes(project), saved) << "the show was saved behind the operator's back";
    EXPECT_TRUE(show->FileDirty());
    // The show is left modified: the close question would come at the
    // fixture's end.
    show->SetFileDirty(false);
}

// "Save project as..." of a modified show: a place that cannot take the file
// (a file where its folder would be) is told, and the show keeps its own name and stays
// modified, so that the next save goes to its own file; a new name in
// another folder takes the show whole; a name that is taken asks, and the
// file written over is kept as its backup.
TEST_F(TProgramProjectFilesTest, SaveAsToAPlaceThatCannotTakeItKeepsTheShowsNameAndChanges) {
    const QString folder = ShowFolder(QStringLiteral("saveas"));
    const QString project = folder + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox& Seen) -> QPushButton* {
        if (Seen.Caption == QLatin1String("Project already exists!"))
            return Box.Button_YesOK;
        return Seen.Unattended == IDNO ? Box.Button_NoCancel : Box.Button_YesOK;
    });
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        OpenShow(project, {{QStringLiteral("TControlSpurControl"), 40}}, {Cue(1), Cue(2)}, commands));
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    const QByteArray saved = FileBytes(project);
    show->SetFileDirty(true);

    // Its folder's place is taken by a file.
    ASSERT_TRUE(WriteBytes(folder + QStringLiteral("/gone"), "not a folder"));
    const QString nowhere = folder + QStringLiteral("/gone/Show.KTR_Project_Quovanta_Veldt");
    ASSERT_NO_FATAL_FAILURE(SaveAs(nowhere));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_EQ(show->ProjektDateiName(), project) << "the show is named after a file that was not written";
    EXPECT_TRUE(show->FileDirty()) << "the show's changes were marked saved";
    EXPECT_TRUE(Hint().contains(QStringLiteral("Not saved as ") + nowhere)) << Hint().toStdString();
    EXPECT_EQ(FileBytes(project), saved);
    ASSERT_NE(Main->ActiveProjekt(), nullptr);
    EXPECT_EQ(Main->ActiveProjekt(), show);

    // Another folder: the show goes there whole and is saved.
    const QString moved =
        ShowFolder(QStringLiteral("saveas_moved")) + QStringLiteral("/Moved.KTR_Project_Quovanta_Veldt");
    ASSERT_NO_FATAL_FAILURE(SaveAs(moved));
    EXPECT_EQ(show->ProjektDateiName(), moved);
    EXPECT_FALSE(show->FileDirty());
    const test::TSavedProject copy = test::TSavedProject::Read(moved);
    EXPECT_EQ(copy.Commands.size(), 2u);
    EXPECT_EQ(copy.Value(QStringLiteral("Project_Globals"), QStringLiteral("CommandCount")),
              QStringLiteral("2"));
    EXPECT_EQ(FileBytes(project), saved);

    // Back onto the first file, which is taken: asked, and the file written
    // over stays as its newest backup.
    show->SetFileDirty(true);
    ASSERT_NO_FATAL_FAILURE(SaveAs(project));
    EXPECT_NE(answers.Find(QStringLiteral("Project already exists!")), nullptr);
    EXPECT_EQ(show->ProjektDateiName(), project);
    EXPECT_FALSE(show->FileDirty());
    EXPECT_EQ(FileBytes(project + QStringLiteral("_Backup_0")), saved);
    EXPECT_EQ(test::TSavedProject::Read(project).Commands.size(), 2u);
}

// "Exit" with a modified show while it plays: the exit question answered
// OK, then the show's save question answered Cancel, or Yes with a save
// that cannot be written (a file where the show's folder was). Either way
// the program stays open with the show open, modified and playing, and a
// failed save says so; the show's file is not written.
TEST_F(TProgramProjectFilesTest, ExitWithAModifiedShowThatIsCancelledOrCannotBeSavedKeepsEverything) {
    const QString folder = ShowFolder(QStringLiteral("exitunsaved"));
    const QString project = folder + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(project, {{QStringLiteral("TControlSpurControl"), 40}}, {}, commands));
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    TApplicationClose* close = InstalledApplicationClose();
    ASSERT_NE(close, nullptr);
    QAction* exit = TProgramHarness::MenuEntry(Main->menuBar(), Main->Actions().Action(QStringLiteral("Action_Project_Exit")));
    ASSERT_NE(exit, nullptr);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    const QByteArray saved = FileBytes(project);
    struct TCase {
        const char* Name;
        bool SaveAnsweredYes;
    };
    for (const TCase& c : {TCase{"the save question answered Cancel", false},
                           TCase{"a save that cannot be written", true}}) {
        SCOPED_TRACE(c.Name);
        if (c.SaveAnsweredYes) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
            ASSERT_TRUE(WriteBytes(folder, "not a folder"));
        }
        show->SetFileDirty(true);
        gmm->SetStatus(msPlaying);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000));
        TBoxAnswers answers([&](TFormKTRDialogWithTimeOut& Box, const TShownBox& Seen) -> QPushButton* {
            if (Seen.Text == TApplicationClose::ExitQuestionText())
                return Box.Button_YesOK;
            if (Seen.Text.startsWith(QLatin1String("Do you want to save changes")))
                return c.SaveAnsweredYes ? Box.Button_YesOK : Box.Button_IgnoreCancel;
            return Box.Button_YesOK;
        });
        exit->trigger();
        TProgramHarness::RunFor(200);
        ASSERT_TRUE(answers.Saw(QStringLiteral("Do you want to save changes"))) << answers.ShownText().toStdString();
        EXPECT_EQ(answers.Saw(QStringLiteral("Saving failed for")), c.SaveAnsweredYes)
            << answers.ShownText().toStdString();
        EXPECT_FALSE(close->ShutdownDone());
        EXPECT_FALSE(ApplicationTerminating.load());
        EXPECT_TRUE(Main->isVisible());
        EXPECT_EQ(Main->ActiveProjekt(), show);
        EXPECT_TRUE(show->FileDirty());
        EXPECT_EQ(gmm->Status(), msPlaying);
        if (!c.SaveAnsweredYes) {
            EXPECT_EQ(FileBytes(project), saved);
        }
    }
    gmm->SetStatus(msStopped);
    // The folder back, so that the program's own end finds its place.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    show->SetFileDirty(false);
}

// "Save project as..." to a place that cannot take the file keeps the
// show's undo steps: undo still takes back the edit made before. A save as
// that is written starts the new file's own history.
TEST_F(TProgramProjectFilesTest, AFailedSaveAsKeepsTheUndoSteps) {
    const QString folder = ShowFolder(QStringLiteral("saveasundo"));
    const QString project = folder + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        OpenShow(project, {{QStringLiteral("TControlSpurControl"), 40}}, {Cue(1, Second / 2), Cue(2, Second / 2)},
                 commands));
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    TUndo_Manager* undo = show->UndoManager();
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(UnlockedTrack<TControlSpurControl>(), nullptr);
    const auto deleted = [&] {
        TCustomCommand* c = commands->CommandOfGUID(2);
        return !c || c->CommandDeleted();
    };
    {
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        commands->UnSelectAll();
        ASSERT_NE(commands->CommandOfGUID(2), nullptr);
        commands->CommandOfGUID(2)->SetSelected(true);
    }
    QAction* remove = Entry("Action_Edit_Delete");
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return remove->isEnabled(); }, 5000));
    remove->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(deleted, 5000)) << "the command was not deleted";
    const int32_t steps = undo->UndoCount();
    ASSERT_GT(steps, 0);

    ASSERT_TRUE(WriteBytes(folder + QStringLiteral("/gone"), "not a folder"));
    const QString nowhere = folder + QStringLiteral("/gone/Show.KTR_Project_Quovanta_Veldt");
    ASSERT_NO_FATAL_FAILURE(SaveAs(nowhere));
    ASSERT_EQ(show->ProjektDateiName(), project);
    EXPECT_EQ(undo->UndoCount(), steps) << "the failed save as dropped the undo steps";
    QAction* undoEntry = Entry("Action_Edit_Undo");
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return undoEntry->isEnabled(); }, 5000))
        << "nothing to undo after the failed save as";
    undoEntry->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !deleted(); }, 10000))
        << "undo did not bring the deleted command back";

    const QString moved =
        ShowFolder(QStringLiteral("saveasundo_moved")) + QStringLiteral("/Moved.KTR_Project_Quovanta_Veldt");
    show->SetFileDirty(true);
    ASSERT_NO_FATAL_FAILURE(SaveAs(moved));
    EXPECT_EQ(show->ProjektDateiName(), moved);
    EXPECT_FALSE(show->FileDirty());
    EXPECT_EQ(undo->TotalUndoCount(), 0);
}

// A save that cannot keep the previous file as its backup (each backup's
// place taken by a folder) still saves, and tells the operator that the
// previous file is not kept.
TEST_F(TProgramProjectFilesTest, ASaveThatCannotKeepTheBackupTellsSo) {
    const QString project =
        ShowFolder(QStringLiteral("nobackup")) + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(project, {{QStringLiteral("TControlSpurControl"), 40}}, {}, commands));
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    const QByteArray before = FileBytes(project);
    for (int n = 0; n <= 9; ++n)
        ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("_Backup_%1/taken").arg(n)));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "the backup can be made" : "no backup can be made");
        if (kept) {
            for (int n = 0; n <= 9; ++n)
                ASSERT_TRUE(QDir(project + QStringLiteral("_Backup_%1").arg(n)).removeRecursively());
        }
        show->SetFileDirty(true);
        Save();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !gmm->GetIsBusyLoadingOrSaving(); }, 30000));
        EXPECT_FALSE(show->FileDirty());
        EXPECT_NE(FileBytes(project), before) << "the show was not saved";
        EXPECT_EQ(show->LastSaveKeptNoBackup(), !kept);
        EXPECT_EQ(Hint().contains(QStringLiteral("no backup of the previous file could be made")), !kept)
            << Hint().toStdString();
        EXPECT_EQ(QFileInfo(project + QStringLiteral("_Backup_0")).isFile(), kept);
    }
}

// "Copy project..." of a show whose two pictures of one name come from two
// sticks, both landing on one place of the destination: neither overwrites
// the other, and the copy opened from the menu uses its own two pictures;
// the show copied from still names the originals.
TEST_F(TProgramProjectFilesTest, CopyProjectKeepsFilesOfOneNameApartAndTheCopyUsesItsOwnFiles) {
    const QString folder = ShowFolder(QStringLiteral("copynames"));
    const QString stickA = folder + QStringLiteral("/stickA"), stickB = folder + QStringLiteral("/stickB");
    ASSERT_TRUE(QDir().mkpath(stickA + QStringLiteral("/Show")) &&
                QDir().mkpath(stickB + QStringLiteral("/Show")));
    const QString red =
        TProgramHarness::PlainPicture(stickA + QStringLiteral("/Show/slide.png"), qRgba(200, 20, 20, 255));
    const QString blue =
        TProgramHarness::PlainPicture(stickB + QStringLiteral("/Show/slide.png"), qRgba(20, 20, 200, 255));
    ASSERT_FALSE(red.isEmpty() || blue.isEmpty());
    const QString project = folder + QStringLiteral("/Tour.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(
        project, 60 * Second, {{QStringLiteral("TQuovantaObjectSpurControl"), 60}},
        {TProgramHarness::PictureLoadCommand(red, 0, 70, Second, 10 * Second),
         TProgramHarness::PictureLoadCommand(blue, 1, 71, 20 * Second, 10 * Second)}));
    const QByteArray saved = FileBytes(project);
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    ASSERT_NE(Main->ActiveProjekt(), nullptr);

    const QString destFolder = ShowFolder(QStringLiteral("copynames_dest"));
    const QString destProject = destFolder + QStringLiteral("/Carried.KTR_Project_Quovanta_Veldt");
    QStringList listed;
    ASSERT_NO_FATAL_FAILURE(CopyProjectFromMenu(
        [&](TFrame_Export_CopyProject& Frame) {
            Frame.SetMountPoints(std::make_shared<TFixedMountPoints>(QStringList{stickA, stickB}));
            Frame.Edit_Destination->setText(destProject);
            Frame.CheckBox_OverwriteAll->setChecked(true);
            Frame.CheckBox_IgnoreErrors->setChecked(false);
        },
        listed));
    EXPECT_EQ(listed, QStringList({QStringLiteral("slide.png"), QStringLiteral("slide.png"),
                                   QStringLiteral("Tour.KTR_Project_Quovanta_Veldt")}));
    const TShownBox* report = answers.Find(QStringLiteral("Copying files"));
    ASSERT_NE(report, nullptr) << "the copy gave no report; boxes: " << answers.ShownText().toStdString();
    EXPECT_TRUE(report->Text.contains(QStringLiteral("succesfully"))) << report->Text.toStdString();
    EXPECT_TRUE(report->Text.contains(QStringLiteral("1 file(s) were copied under a numbered name")))
        << report->Text.toStdString();
    const QString redCopy = destFolder + QStringLiteral("/Show/slide.png");
    const QString blueCopy = destFolder + QStringLiteral("/Show/slide (2).png");
    EXPECT_EQ(FileBytes(redCopy), FileBytes(red));
    EXPECT_EQ(FileBytes(blueCopy), FileBytes(blue));
    EXPECT_EQ(FileBytes(project), saved) << "the show copied from was changed";

    // The copy opens with its own pictures, each where its command had it.
    ASSERT_TRUE(Harness.OpenProjectFromMenu(destProject, error)) << error.toStdString();
    TMehrSpurProjekt* copy = Main->ActiveProjekt();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->ProjektDateiName(), destProject);
    EXPECT_EQ(CollectProjectFileNames(*copy), QStringList({destProject, blueCopy, redCopy}));
    TCommandListmanager* lists = copy->CommandListManager();
    ASSERT_NE(lists, nullptr);
    for (const auto& [guid, file] : {std::pair{70, redCopy}, std::pair{71, blueCopy}}) {
        TCustomCommand* c = lists->CommandOfGUID(guid);
        ASSERT_NE(c, nullptr) << guid;
        QStringList used;
        c->UsedFileNamesToStringList(used);
        EXPECT_EQ(used, QStringList{file}) << guid;
    }
    EXPECT_FALSE(copy->FileDirty()) << "the copy found its files elsewhere";
}

// The timeline adds no D-VEX or DMX track: "Configure tracks" does not offer
// them, and a show that holds such tracks and commands opens without them
// and says what it did not load.
// A window arrangement saved from the Windows menu whose file cannot be
// written: the operator names it, is told in the program's own box that it
// was not saved, and the slot's entries keep their old caption, the
// activating one still disabled.
TEST_F(TProgramProjectFilesTest, AWindowArrangementThatCannotBeSavedIsToldAndItsSlotStaysUnstored) {
    QAction* save = Entry("Action_WindowManager_Save_User1");
    ASSERT_NE(save, nullptr);
    QAction* activate = Main->Actions().Action(QStringLiteral("Action_WindowManager_Activate_User1"));
    ASSERT_NE(activate, nullptr);
    ASSERT_FALSE(activate->isEnabled()) << "the slot was stored before the test";
    const QString captionBefore = activate->text();
    // The arrangement's temporary file cannot be made: a folder is in its
    // place.
    const QString file = TWindowManager::ConfigurationFileName(Path_Configuration(), 1);
    QFile::remove(file);
    const QString blocker = file + QStringLiteral(".tmp");
    ASSERT_TRUE(QDir().mkpath(blocker + QStringLiteral("/blocked")));

    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });
    bool named = false, returned = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || named)
            return;
        named = true;
        dialog->setTextValue(QStringLiteral("Rehearsal"));
        dialog->accept();
    });
    watch.start(50);
    QTimer::singleShot(0, [&] {
        save->trigger();
        returned = true;
    });
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return returned; }, 30000));
    ASSERT_TRUE(named) << "the arrangement's name was not asked for";
    // The box may come once the save has let go of the playback lock.
    TProgramHarness::RunUntil([&] { return !answers.Shown.empty(); }, 10000);
    const TShownBox* told = answers.Find(QStringLiteral("Saving window-arrangement failed"));
    ASSERT_NE(told, nullptr) << "the operator was not told; boxes: " << answers.ShownText().toStdString();
    EXPECT_TRUE(told->Text.contains(QStringLiteral("[Rehearsal]"))) << told->Text.toStdString();
    EXPECT_TRUE(told->Text.contains(file)) << told->Text.toStdString();
    EXPECT_EQ(answers.Shown.size(), 1u) << answers.ShownText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(activate->isEnabled());
    EXPECT_EQ(activate->text(), captionBefore);
    EXPECT_FALSE(GlobalSettings_GetIniFile()->ReadBool(TWindowManager::SectionName(1),
                                                       QStringLiteral("Stored"), false));
    EXPECT_TRUE(QDir(blocker).removeRecursively());
}

TEST_F(TProgramProjectFilesTest, DVexAndDmxTracksAreNeitherOfferedNorLoadedAndTheShowSaysSo) {
    const QString project =
        ShowFolder(QStringLiteral("devices")) + QStringLiteral("/Lights.KTR_Project_Quovanta_Veldt");
    const auto command = [](int Type, int32_t Guid) {
        return QStringList{QStringLiteral("Type=%1").arg(Type), QStringLiteral("CommandGUID=%1").arg(Guid),
                           QStringLiteral("Address=0"), QStringLiteral("StartTime=0"),
                           QStringLiteral("Duration=10000000")};
    };
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(project,
                                     {{QStringLiteral("TControlSpurControl"), 40},
                                      {QStringLiteral("TDVEXSpurControl"), 60},
                                      {QStringLiteral("TDMXSpurControl"), 60}},
                                     {command(5, 31), command(88, 32), command(9, 33)}, commands));
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(timeline->GetTrackCount(), 1);
    EXPECT_EQ(commands->CommandsCount(), 1);
    for (const char* part :
         {"1 D-VEX track", "1 DMX track", "1 D-VEX command", "1 DMX command", "not loaded"})
        EXPECT_TRUE(Hint().contains(QLatin1String(part)))
            << part << " missing from: " << Hint().toStdString();
    EXPECT_EQ(answers.Find(QStringLiteral("Damaged project file")), nullptr) << "the file is not damaged";

    // "Configure tracks" shows both kinds but offers neither.
    ASSERT_NE(UnlockedTrack<TCustomSpurControl>(), nullptr);
    QAction* configure = Entry("Action_Tracks_Configure");
    ASSERT_NE(configure, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return configure->isEnabled(); }, 5000));
    configure->trigger();
    auto* form = OpenWindow<TForm_ConfigurateTracks>();
    ASSERT_NE(form, nullptr) << "\"Configure tracks\" did not open";
    for (int i = 0; i < TForm_ConfigurateTracks::TypeCount; ++i) {
        const QString caption = form->TypeBox(i)->text();
        const bool device = caption == QLatin1String("D-VEX track") || caption == QLatin1String("DMX track");
        EXPECT_EQ(form->TypeBox(i)->isEnabled(), !device) << caption.toStdString();
    }
    // Clicked all the same, the box chooses nothing and nothing is added.
    for (int i : {2, 3}) {
        QTest::mouseClick(form->TypeBox(i), Qt::LeftButton);
        EXPECT_FALSE(form->Button_Add->isEnabled());
        form->Add_Track();
    }
    EXPECT_EQ(timeline->GetTrackCount(), 1);
    EXPECT_EQ(timeline->AddTrack(-1, QStringLiteral("TDMXSpurControl"), false, false), nullptr);
    EXPECT_EQ(timeline->AddTrack(-1, QStringLiteral("TDVEXSpurControl"), false, false), nullptr);
    form->close();
}

// The locator field takes a typed time in the current format with Return,
// however long the operator takes to type it; a text that is no time is
// refused with a message and the locator stays.
TEST_F(TProgramProjectFilesTest, TheLocatorFieldTakesTypedTimes) {
    const QString project =
        ShowFolder(QStringLiteral("locator")) + QStringLiteral("/Locator.KTR_Project_Quovanta_Veldt");
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        OpenShow(project, {{QStringLiteral("TControlSpurControl"), 40}}, {}, commands, 120 * Second));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TMouseUpDownEdit* field = Main->TimeFields().MouseUpDownEdit_ZeitAnzeige;
    ASSERT_NE(field, nullptr);
    gmm->SetPlayPosition(3 * Second);
    ASSERT_TRUE(
        TProgramHarness::RunUntil([&] { return field->text() == QLatin1String("0:00:03.000"); }, 5000))
        << field->text().toStdString();

    // Types as the operator does: a key, the program's idle passes, the
    // next key; then Return.
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    const auto type = [&](const QString& Text) {
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return field->hasFocus(); }, 5000));
        field->selectAll();
        for (const QChar c : Text) {
            QTest::keyClick(field, c.toLatin1());
            const int64_t passes = Main->FinishedIdleActions;
            ASSERT_TRUE(
                TProgramHarness::RunUntil([&] { return Main->FinishedIdleActions > passes + 1; }, 5000));
        }
        QTest::keyClick(field, Qt::Key_Return);
    };
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("0:01:12.500")));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetPlayPosition() == 725 * Second / 10; }, 5000))
        << "the locator is at " << gmm->GetPlayPosition();
    EXPECT_TRUE(
        TProgramHarness::RunUntil([&] { return field->text() == QLatin1String("0:01:12.500"); }, 5000))
        << field->text().toStdString();

    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("12ab")));
    EXPECT_TRUE(
        TProgramHarness::RunUntil([&] { return Hint().contains(QStringLiteral("is no time")); }, 5000))
        << Hint().toStdString();
    EXPECT_EQ(gmm->GetPlayPosition(), 725 * Second / 10) << "a refused text moved the locator";
    EXPECT_TRUE(
        TProgramHarness::RunUntil([&] { return field->text() == QLatin1String("0:01:12.500"); }, 5000))
        << field->text().toStdString();

    // The double-click switches the program-wide time format, as the
    // field's hint says; the locator stays.
    const QString hms = field->text();
    QTest::mouseDClick(field, Qt::LeftButton);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return field->text() != hms; }, 5000));
    EXPECT_EQ(gmm->GetPlayPosition(), 725 * Second / 10);
    // Round the three formats back to the one the program started with.
    for (int i = 0; i < 2; ++i) {
        const QString before = field->text();
        QTest::mouseDClick(field, Qt::LeftButton);
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return field->text() != before; }, 5000));
    }
    EXPECT_EQ(field->text(), hms);
}

// The questions asked while a show's commands are read: the reading stops,
// gives every program lock back and asks; the answer then ends the open or
// lets the reading go on where it stopped.
class TProgramOpenQuestionsTest : public TProgramProjectFilesTest {
protected:
    static constexpr int32_t Count = 300;
    static std::vector<QStringList> ControlCommands() {
        std::vector<QStringList> commands;
        for (int32_t i = 0; i < Count; ++i)
            commands.push_back({QStringLiteral("Type=9"), QStringLiteral("CommandGUID=%1").arg(40 + i),
                                QStringLiteral("Address=0"), QStringLiteral("StartTime=%1").arg(i * Second),
                                QStringLiteral("Duration=%1").arg(Second / 2)});
        return commands;
    }
    // Opens Project from the menu with Answers answering; returns once the
    // open is over (the show open or its tab closed again).
    void OpenAnswered(const QString& Project, TBoxAnswers& Answers) {
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        QAction* open = Main->Actions().Action(QStringLiteral("Action_Project_Openproject"));
        ASSERT_NE(open, nullptr);
        Main->OpenDialogHook = [Project](const QString&, const QString&) { return Project; };
        open->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                return !Answers.Shown.empty() && !MehrSpurProjekt_OpenRunning() && !Main->SheetOpening() &&
                       !gmm->GetIsBusyLoadingOrSaving();
            },
            30000))
            << "the open did not end after its question";
    }
    bool ShowIsOpen(const QString& Project) const {
        TMehrSpurProjekt* show = Main->ActiveProjekt();
        return show && show->ProjektDateiName() == Project;
    }
};

// Escape during the reading asks "Abort loading ?": Yes leaves the show
// unopened, No reads it whole. The question finds no program lock held.
TEST_F(TProgramOpenQuestionsTest, EscapeAsksWithoutLocksAndTheAnswerAbortsOrGoesOn) {
    static std::atomic<int> escapeQueries{0};
    static std::atomic<int> escapeAt{0};
    // The keyboard: Escape pressed once, at the given query of the open.
    SetAsyncKeyStateHook([](int Key) -> int16_t {
        if (Key != 0x1B || !MehrSpurProjekt_OpenRunning())
            return 0;
        return ++escapeQueries == escapeAt.load() ? int16_t(1) : int16_t(0);
    });
    const bool wasActive = ApplicationActive.exchange(true);
    struct TRestore {
        bool WasActive;
        ~TRestore() {
            SetAsyncKeyStateHook(nullptr);
            InstallCoreWindowHooks();
            ApplicationActive.store(WasActive);
        }
    } restore{wasActive};
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "answered Yes" : "answered No");
        const QString project =
            ShowFolder(abort ? QStringLiteral("escape-yes") : QStringLiteral("escape-no")) +
            QStringLiteral("/Long.KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, Count * Second + Second,
                                                      {{QStringLiteral("TControlSpurControl"), 50}},
                                                      ControlCommands()));
        escapeQueries = 0;
        escapeAt = 60;
        int locksAtQuestion = -1;
        TBoxAnswers answers([&](TFormKTRDialogWithTimeOut& Box, const TShownBox&) {
            locksAtQuestion = ProgramLocksHeldByThisThread();
            return abort ? Box.Button_YesOK : Box.Button_NoCancel;
        });
        ASSERT_NO_FATAL_FAILURE(OpenAnswered(project, answers));
        ASSERT_EQ(answers.Shown.size(), 1u);
        EXPECT_EQ(answers.Shown[0].Caption, QStringLiteral("You pressed ESC"));
        EXPECT_EQ(answers.Shown[0].Text, QStringLiteral("Abort loading ?"));
        EXPECT_EQ(locksAtQuestion, 0) << ProgramLocksHeldText().toStdString();
        if (abort) {
            EXPECT_FALSE(ShowIsOpen(project)) << "an aborted open left the show open";
            continue;
        }
        ASSERT_TRUE(ShowIsOpen(project));
        TMehrSpurProjekt* show = Main->ActiveProjekt();
        EXPECT_EQ(show->LoadReport().CommandsLoaded, Count);
        EXPECT_EQ(show->CommandListManager()->CommandsCount(), Count);
        EXPECT_TRUE(show->DamagedFileName().isEmpty());
    }
}

// A command that cannot be made while the show is read (its making raises,
// as when memory runs out) asks "Continue loading?": Yes reads the rest and
// counts that command lost, No leaves the show unopened. The question finds
// no program lock held.
TEST_F(TProgramOpenQuestionsTest, AReadErrorAsksWithoutLocksAndTheAnswerGoesOnOrAborts) {
    // One kind of the class table, other than the show's own, made for the
    // test by a class whose making fails; the program's classes are bound
    // again at the end.
    std::vector<TCommandClass> bound;
    for (int32_t i = 0; i < RegisteredCommandClassCount(); ++i)
        bound.push_back(RegisteredCommandClass(i));
    std::vector<TCommandClass> unknown;
    for (int32_t i = 0; i < UnknownCommandClassCount(); ++i)
        unknown.push_back(UnknownCommandClass(i));
    int32_t entry = -1;
    for (int32_t i = RegisteredCommandClassTableCount() - 1; i >= 0 && entry < 0; --i)
        if (RegisteredCommandClassTableEntry(i).CommandClass_GUID != 9)
            entry = i;
    ASSERT_GE(entry, 0);
    const TCommandClassTableEntry& kind = RegisteredCommandClassTableEntry(entry);
    // Kept for the process: a class the registry held is never freed.
    static const TCommandClassInfo* failing = nullptr;
    if (!failing || failing->CommandClass_GUID() != kind.CommandClass_GUID) {
        TCommandClassFacts facts = TCustomCommand::Class()->Facts();
        facts.CommandClass_GUID = kind.CommandClass_GUID;
        facts.MINAddress = 0;
        facts.MAXAddress = 0;
        facts.MAXAddressProc = nullptr;
        failing = new TCommandClassInfo(kind.ClassName, TCustomCommand::Class(), facts,
                                        [](const TCommandCreateArgs&) -> TCustomCommand* {
                                            throw std::runtime_error("the command's data could not be read");
                                        });
    }
    struct TRebind {
        const std::vector<TCommandClass>& Bound;
        const std::vector<TCommandClass>& Unknown;
        void To(int32_t Replaced, TCommandClass By) const {
            RegisterCommandClasses();
            for (int32_t i = 0; i < int32_t(Bound.size()); ++i)
                if (TCommandClass c = i == Replaced ? By : Bound[size_t(i)])
                    RegisterCommandClass(c);
            for (TCommandClass c : Unknown)
                if (c)
                    RegisterCommandClass(c);
        }
        ~TRebind() { To(-1, nullptr); }
    } rebind{bound, unknown};
    rebind.To(entry, failing);
    ASSERT_EQ(CommandClassFromID(kind.CommandClass_GUID, nullptr), failing);
    for (const bool goOn : {true, false}) {
        SCOPED_TRACE(goOn ? "answered Yes" : "answered No");
        const QString project = ShowFolder(goOn ? QStringLiteral("error-yes") : QStringLiteral("error-no")) +
                                QStringLiteral("/Error.KTR_Project_Quovanta_Veldt");
        std::vector<QStringList> commands = ControlCommands();
        commands[120] = {QStringLiteral("Type=%1").arg(kind.CommandClass_GUID),
                         QStringLiteral("CommandGUID=9"), QStringLiteral("Address=0"),
                         QStringLiteral("StartTime=0"), QStringLiteral("Duration=10000000")};
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(
            project, Count * Second + Second, {{QStringLiteral("TControlSpurControl"), 50}}, commands));
        int locksAtQuestion = -1;
        TBoxAnswers answers([&](TFormKTRDialogWithTimeOut& Box, const TShownBox& Seen) {
            if (Seen.Caption.startsWith(QLatin1String("Exception while loading command"))) {
                locksAtQuestion = ProgramLocksHeldByThisThread();
                return goOn ? Box.Button_YesOK : Box.Button_NoCancel;
            }
            return Box.Button_YesOK;
        });
        ASSERT_NO_FATAL_FAILURE(OpenAnswered(project, answers));
        const TShownBox* asked = answers.Find(QStringLiteral("Exception while loading command 120"));
        ASSERT_NE(asked, nullptr) << (answers.Shown.empty() ? std::string("no question")
                                                            : answers.Shown[0].Caption.toStdString());
        EXPECT_EQ(asked->Text,
                  QStringLiteral("the command's data could not be read\r\n\r\nContinue loading?"));
        EXPECT_EQ(locksAtQuestion, 0) << ProgramLocksHeldText().toStdString();
        if (!goOn) {
            EXPECT_FALSE(ShowIsOpen(project)) << "an aborted open left the show open";
            continue;
        }
        ASSERT_TRUE(ShowIsOpen(project));
        TMehrSpurProjekt* show = Main->ActiveProjekt();
        EXPECT_EQ(show->LoadReport().CommandsLoaded, Count - 1);
        EXPECT_EQ(show->LoadReport().CommandsLost, 1);
        EXPECT_EQ(show->CommandListManager()->CommandsCount(), Count - 1);
        EXPECT_EQ(show->DamagedFileName(), project) << "the lost command leaves the file marked damaged";
    }
}

} // namespace programprojectfiles
} // namespace marlith
