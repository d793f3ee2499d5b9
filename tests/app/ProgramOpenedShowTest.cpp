// A show that the program cannot take as it is written, opened from the
// menu as the operator does: what the open left out or changed is told
// where the operator looks, the project is marked modified exactly when the
// open changed it, and a save does not quietly write the changed show over
// the file it came from.

#include "core/MessageBox.h"
#include "core/SearchPath_Manager.h"
#include "editor/forms/tools/Form_HintText.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace marlith {
namespace programopenedshow {

using test::TBoxAnswers;
using test::TProgramHarness;
using test::TShownBox;

constexpr int64_t Second = 10000000;

QByteArray FileBytes(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString FileText(const QString& File) {
    const QByteArray bytes = FileBytes(File);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

class TProgramOpenedShowTest : public test::TProgramTest {
protected:
    // The hint the main window gave the operator last.
    QString Hint() const {
        TFormHintText* h = Main->HintWindow();
        return h ? h->NextHintText() + QLatin1Char('\n') + h->ActualHintText() : QString();
    }
    void Save() { Main->Actions().Action(QStringLiteral("Action_Project_Saveproject"))->trigger(); }
    // The file of the show Name in Folder.
    static QString ProjectFile(const QString& Folder, const char* Name) {
        return Folder + QLatin1Char('/') + QLatin1String(Name) + QStringLiteral(".KTR_Project_Quovanta_Veldt");
    }
    // Writes Project, a show of a global track and an object track with the
    // one command Command, and opens it from the menu (as OpenShow).
    void OpenPictureShow(const QString& Project, const QStringList& Command, TCommandListmanager*& Commands) {
        OpenShow(Project,
                 {{QStringLiteral("TQuovantaGlobalSpurControl"), 40}, {QStringLiteral("TQuovantaObjectSpurControl"), 60}},
                 {Command}, Commands);
    }
    // The media files the open show's commands use.
    QStringList UsedFiles(TCommandListmanager* Commands) const {
        QStringList names;
        TCommandsSearchStruct walk;
        if (Commands->InitCommandsAccess(walk, false)) {
            for (int32_t k = 0; k < Commands->CommandsCount(); ++k)
                if (TCustomCommand* c = Commands->Commands(k, walk))
                    c->UsedFileNamesToStringList(names);
            Commands->ReleaseCommandsAccess(walk, false);
        }
        return names;
    }
};

// A track of a kind the program does not load (DMX) or does not know at
// all, in a show without any of its commands: the open says that saving
// removes it, and the save asks before it writes the show without the track
// over its file. No keeps the file as it was; Yes saves, and the show, whole
// again, saves unasked from then on.
TEST_F(TProgramOpenedShowTest, SavingOverAShowWithATrackThatWasNotLoadedAsksFirst) {
    const QString folder = ShowFolder(QStringLiteral("tracks-not-loaded"));
    const QString question = QStringLiteral("Incompatible commands within projectfile detected");
    struct TCase {
        const char* Type;
        const char* Told;
    };
    const TCase cases[] = {
        {"TDMXSpurControl", "1 DMX track"},
        {"TNoSuchSpurControl", "1 track this program cannot show"},
    };
    int answer = IDNO;
    TBoxAnswers answers([&](TFormKTRDialogWithTimeOut& Box, const TShownBox&) -> QPushButton* {
        return answer == IDYES ? Box.Button_YesOK : Box.Button_NoCancel;
    });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        const QString project = folder + QLatin1Char('/') + QLatin1String(c.Type) +
                                QStringLiteral(".KTR_Project_Quovanta_Veldt");
        TCommandListmanager* commands = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenShow(project,
                                         {{QStringLiteral("TQuovantaGlobalSpurControl"), 40},
                                          {QLatin1String(c.Type), 60},
                                          {QStringLiteral("TQuovantaObjectSpurControl"), 60}},
                                         {TProgramHarness::PictureLoadCommand(QString(), 0, 100, Second, Second)},
                                         commands));
        TMehrSpurProjekt* show = Main->ActiveProjekt();
        ASSERT_NE(show, nullptr);
        EXPECT_FALSE(show->FileDirty()) << "the open changed nothing the file holds";
        EXPECT_TRUE(Hint().contains(QLatin1String(c.Told)) && Hint().contains(QStringLiteral("removes them")))
            << Hint().toStdString();
        const QByteArray written = FileBytes(project);

        answer = IDNO;
        answers.Shown.clear();
        Save();
        const TShownBox* asked = answers.Find(question);
        ASSERT_NE(asked, nullptr) << "the save wrote over the show without asking: " << answers.ShownText().toStdString();
        EXPECT_TRUE(asked->Text.contains(QLatin1String(c.Told))) << asked->Text.toStdString();
        EXPECT_EQ(FileBytes(project), written) << "answered No, the file was written over";

        answer = IDYES;
        answers.Shown.clear();
        Save();
        EXPECT_NE(answers.Find(question), nullptr);
        const QString saved = FileText(project);
        EXPECT_TRUE(saved.contains(QStringLiteral("TrackCount=2"))) << saved.left(200).toStdString();
        EXPECT_FALSE(saved.contains(QLatin1String(c.Type)));
        EXPECT_TRUE(saved.contains(QStringLiteral("CommandCount=1")));

        answers.Shown.clear();
        Save();
        EXPECT_TRUE(answers.Shown.empty()) << answers.ShownText().toStdString();
        ASSERT_TRUE(Main->Close_ActiveSheet());
    }
}

// A picture the show names in a folder that is gone, found beside the
// show: the open takes the found file, tells the operator which one it
// took, and marks the project modified, so that closing asks (No leaves
// the file as it was). A show whose picture is where it names it opens
// unmodified and tells nothing of the kind.
TEST_F(TProgramOpenedShowTest, APictureFoundElsewhereIsToldAndMarksTheShowModified) {
    const QString folder = ShowFolder(QStringLiteral("found-elsewhere"));
    const QString picture = TProgramHarness::PlainPicture(folder + QStringLiteral("/Stage.png"), qRgb(200, 40, 0));
    ASSERT_FALSE(picture.isEmpty());
    const QString gone = QStringLiteral("/nowhere/gone/Stage.png");
    struct TCase {
        const char* Name;
        QString Named;
        bool Moved;
    };
    const TCase cases[] = {{"Where", picture, false}, {"Moved", gone, true}};
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_NoCancel; });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString project = ProjectFile(folder, c.Name);
        TCommandListmanager* commands = nullptr;
        answers.Shown.clear();
        ASSERT_NO_FATAL_FAILURE(
            OpenPictureShow(project, TProgramHarness::PictureLoadCommand(c.Named, 0, 100, Second, Second), commands));
        TMehrSpurProjekt* show = Main->ActiveProjekt();
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(UsedFiles(commands), QStringList{picture});
        EXPECT_EQ(show->FileDirty(), c.Moved);
        const QString told = gone + QStringLiteral(" -> ") + picture;
        EXPECT_EQ(Hint().contains(told), c.Moved) << Hint().toStdString();
        EXPECT_EQ(Hint().contains(QStringLiteral("1 media file was not where the project names it")), c.Moved)
            << Hint().toStdString();

        const QByteArray written = FileBytes(project);
        ASSERT_TRUE(Main->Close_ActiveSheet());
        EXPECT_EQ(answers.Saw(QStringLiteral("Do you want to save changes before closing?")), c.Moved)
            << answers.ShownText().toStdString();
        EXPECT_EQ(FileBytes(project), written);
    }
}

// A show whose stored length ends before its last command: the open
// lengthens it to one minute past that command, tells the operator so and
// marks the project modified, so that closing asks (No leaves the file as
// it was). A show long enough keeps its length and opens unmodified.
TEST_F(TProgramOpenedShowTest, AShowShorterThanItsCommandsIsLengthenedToldAndMarkedModified) {
    const QString folder = ShowFolder(QStringLiteral("lengthened"));
    struct TCase {
        const char* Name;
        int64_t Length;
        int64_t Opened;
        bool Lengthened;
    };
    // The command runs from 10 s to 110 s.
    const TCase cases[] = {{"LongEnough", 600 * Second, 600 * Second, false},
                           {"Short", 10 * Second, 170 * Second, true}};
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_NoCancel; });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString project = ProjectFile(folder, c.Name);
        TCommandListmanager* commands = nullptr;
        answers.Shown.clear();
        ASSERT_NO_FATAL_FAILURE(OpenShow(project,
                                         {{QStringLiteral("TQuovantaGlobalSpurControl"), 40},
                                          {QStringLiteral("TQuovantaObjectSpurControl"), 60}},
                                         {TProgramHarness::PictureLoadCommand(QString(), 0, 100, 10 * Second,
                                                                              100 * Second)},
                                         commands, c.Length));
        TMehrSpurProjekt* show = Main->ActiveProjekt();
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(show->ProjektLength(), c.Opened);
        EXPECT_EQ(show->FileDirty(), c.Lengthened);
        EXPECT_EQ(Hint().contains(QStringLiteral("has commands past its end")), c.Lengthened) << Hint().toStdString();
        EXPECT_EQ(Hint().contains(QStringLiteral("it was lengthened to")), c.Lengthened) << Hint().toStdString();

        const QByteArray written = FileBytes(project);
        ASSERT_TRUE(Main->Close_ActiveSheet());
        EXPECT_EQ(answers.Saw(QStringLiteral("Do you want to save changes before closing?")), c.Lengthened)
            << answers.ShownText().toStdString();
        EXPECT_EQ(FileBytes(project), written);
    }
}

// Pictures the show names as they were written on another computer: in
// another letter case, with a Windows drive and backslashes, or by folders
// of which two hold a picture of the name. The open takes the file the
// whole name means, tells which one it took and marks the project
// modified, so that closing asks (No leaves the file as it was).
TEST_F(TProgramOpenedShowTest, APictureNamedAsOnAnotherComputerIsFoundByItsWholeName) {
    const QString folder = ShowFolder(QStringLiteral("found-by-name"));
    const QString show = folder + QStringLiteral("/show");
    for (const char* sub : {"/show/a/Megagala", "/show/b/Gala", "/show/old", "/elsewhere"})
        ASSERT_TRUE(QDir().mkpath(folder + QLatin1String(sub)));
    const QString beside = TProgramHarness::PlainPicture(show + QStringLiteral("/Stage.png"), qRgb(200, 40, 0));
    const QString gala = TProgramHarness::PlainPicture(show + QStringLiteral("/b/Gala/Front.png"), qRgb(0, 200, 0));
    const QString outside =
        TProgramHarness::PlainPicture(folder + QStringLiteral("/elsewhere/Back.png"), qRgb(0, 0, 200));
    // Of the same names, in folders the names do not mean.
    ASSERT_FALSE(TProgramHarness::PlainPicture(show + QStringLiteral("/a/Megagala/Front.png"), qRgb(9, 9, 9)).isEmpty());
    ASSERT_FALSE(TProgramHarness::PlainPicture(show + QStringLiteral("/old/Back.png"), qRgb(9, 9, 9)).isEmpty());
    ASSERT_FALSE(beside.isEmpty() || gala.isEmpty() || outside.isEmpty());
    struct TCase {
        const char* Name;
        QString Named;
        QString Found;
    };
    const TCase cases[] = {
        {"LetterCase", show + QStringLiteral("/stage.PNG"), beside},
        {"Folders", QStringLiteral("D:\\Shows\\Gala\\Front.png"), gala},
        {"Drive", QStringLiteral("C:") + QString(outside).replace(QLatin1Char('/'), QLatin1Char('\\')), outside},
    };
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_NoCancel; });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString project = ProjectFile(show, c.Name);
        TCommandListmanager* commands = nullptr;
        answers.Shown.clear();
        ASSERT_NO_FATAL_FAILURE(
            OpenPictureShow(project, TProgramHarness::PictureLoadCommand(c.Named, 0, 100, Second, Second), commands));
        TMehrSpurProjekt* opened = Main->ActiveProjekt();
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(UsedFiles(commands), QStringList{c.Found});
        EXPECT_TRUE(opened->FileDirty()) << "the show names another file now";
        EXPECT_TRUE(Hint().contains(c.Named + QStringLiteral(" -> ") + c.Found)) << Hint().toStdString();

        const QByteArray written = FileBytes(project);
        ASSERT_TRUE(Main->Close_ActiveSheet());
        EXPECT_TRUE(answers.Saw(QStringLiteral("Do you want to save changes before closing?")))
            << answers.ShownText().toStdString();
        EXPECT_EQ(FileBytes(project), written);
    }
}

// A picture of one name in two of the operator's search paths, the name
// the show gives telling them no apart: the open takes it from the search
// path listed first.
TEST_F(TProgramOpenedShowTest, APictureInTwoSearchPathsIsTakenFromTheOneListedFirst) {
    TSearchPathManager* spm = SearchPathManager();
    ASSERT_NE(spm, nullptr);
    const QString before = spm->SearchPath();
    const auto restore = qScopeGuard([&] { spm->SetSearchPath(before); });
    const QString folder = ShowFolder(QStringLiteral("search-order"));
    const QString zeta = folder + QStringLiteral("/zeta");
    const QString alpha = folder + QStringLiteral("/alpha");
    for (const QString& f : {zeta, alpha + QStringLiteral("/sub"), folder + QStringLiteral("/show")})
        ASSERT_TRUE(QDir().mkpath(f));
    const QString inZeta = TProgramHarness::PlainPicture(zeta + QStringLiteral("/Stage.png"), qRgb(200, 40, 0));
    const QString inAlpha =
        TProgramHarness::PlainPicture(alpha + QStringLiteral("/sub/Stage.png"), qRgb(0, 40, 200));
    ASSERT_FALSE(inZeta.isEmpty() || inAlpha.isEmpty());
    struct TCase {
        const char* Name;
        QStringList Paths;
        QString Found;
    };
    const TCase cases[] = {{"ZetaFirst", {zeta, alpha}, inZeta}, {"AlphaFirst", {alpha, zeta}, inAlpha}};
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_NoCancel; });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        spm->SetSearchPath(c.Paths.join(QLatin1Char('\n')));
        const QString project = ProjectFile(folder + QStringLiteral("/show"), c.Name);
        TCommandListmanager* commands = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenPictureShow(
            project, TProgramHarness::PictureLoadCommand(QStringLiteral("D:\\Gone\\Stage.png"), 0, 100, Second, Second),
            commands));
        EXPECT_EQ(UsedFiles(commands), QStringList{c.Found});
        ASSERT_TRUE(Main->Close_ActiveSheet());
    }
}

// A show whose values do not read as what they are (a start time, a
// preload time that are no numbers): the open gives them their defaults,
// says which ones in the damaged-file box, and the save asks before it
// writes the defaults over the file; left to itself it saves beside it. A
// show whose values all read opens without a word.
TEST_F(TProgramOpenedShowTest, ValuesThatDoNotReadAreToldAndNotSavedOverTheShow) {
    const QString folder = ShowFolder(QStringLiteral("damaged-values"));
    struct TCase {
        const char* Name;
        QString StartTime;   // the picture command's start time as written
        QString PreloadTime; // and its preload time
        QStringList Told;    // what the box names
    };
    const TCase cases[] = {
        {"Whole", QStringLiteral("20000000"), QStringLiteral("0"), {}},
        {"StartTime", QStringLiteral("2 s"), QStringLiteral("0"), {QStringLiteral("Command_0: StartTime")}},
        {"Both",
         QStringLiteral("#"),
         QStringLiteral("x1"),
         {QStringLiteral("Command_0: StartTime"), QStringLiteral("Command_0: PreloadTime")}},
    };
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox& Seen) -> QPushButton* {
        // Nobody answers: each box gives what it gives unattended.
        return Seen.Unattended == IDNO ? Box.Button_NoCancel : Box.Button_YesOK;
    });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString project = ProjectFile(folder, c.Name);
        QStringList command = TProgramHarness::PictureLoadCommand(QString(), 0, 100, 0, Second);
        command.replaceInStrings(QStringLiteral("StartTime=0"), QStringLiteral("StartTime=") + c.StartTime);
        command.replaceInStrings(QStringLiteral("PreloadTime=0"), QStringLiteral("PreloadTime=") + c.PreloadTime);
        answers.Shown.clear();
        TCommandListmanager* commands = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenPictureShow(project, command, commands));
        TMehrSpurProjekt* show = Main->ActiveProjekt();
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(show->LoadReport().CommandsLoaded, 1);
        const QByteArray written = FileBytes(project);
        if (c.Told.isEmpty()) {
            TProgramHarness::RunFor(200);
            EXPECT_FALSE(answers.Saw(QStringLiteral("Damaged project file"))) << answers.ShownText().toStdString();
            Save();
            EXPECT_TRUE(answers.Shown.empty()) << answers.ShownText().toStdString();
            ASSERT_TRUE(Main->Close_ActiveSheet());
            continue;
        }
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return answers.Find(QStringLiteral("Damaged project file")) != nullptr; }, 10000))
            << "the operator was not told of the values that did not read";
        const QString told = answers.Find(QStringLiteral("Damaged project file"))->Text;
        EXPECT_TRUE(told.contains(QStringLiteral("%1 value").arg(c.Told.size()))) << told.toStdString();
        for (const QString& name : c.Told)
            EXPECT_TRUE(told.contains(name)) << name.toStdString() << " missing from: " << told.toStdString();

        Save();
        EXPECT_NE(answers.Find(QStringLiteral("Project opened from a damaged file")), nullptr)
            << "the save did not ask before writing the defaults over the show";
        EXPECT_EQ(FileBytes(project), written) << "the show was written over";
        EXPECT_EQ(show->ProjektDateiName(),
                  folder + QLatin1Char('/') + QLatin1String(c.Name) +
                      QStringLiteral(" (recovered).KTR_Project_Quovanta_Veldt"));
        ASSERT_TRUE(Main->Close_ActiveSheet());
    }
}

} // namespace programopenedshow
} // namespace marlith
