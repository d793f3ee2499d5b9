// The copy-project dialog as a user works it: the list and its byte counts,
// the checks, the destination rules and a copy with its final report.

#include "core/Global_Settings.h"
#include "core/MessageBox.h"
#include "model/project/forms/Export_CopyProject_DLG.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// The message box hook is a plain function pointer and cannot carry state, so what it records and
// answers lives in these globals. They outlast a single test and need resetting.
QStringList CopyDlgAsked;
uint32_t CopyDlgLastFlags = 0;
int CopyDlgAnswer = IDYES;
// Stands in for the message box: it stores "Caption: Text", so tests can match on the caption, and
// gives the same answer to every question until CopyDlgAnswer is changed.
int CopyDlgMessageBox(const QString& Text, const QString& Caption, uint32_t Flags, int) {
    CopyDlgAsked << Caption + QStringLiteral(": ") + Text;
    CopyDlgLastFlags = Flags;
    return CopyDlgAnswer;
}

class CopyProjectDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        CopyDlgAsked.clear();
        CopyDlgAnswer = IDYES;
        SetMessageBoxHook(&CopyDlgMessageBox);
        Stick = Dir.path() + "/stick";
        // The sizes are chosen for the byte counts: 2048 + 4096 = 6144 bytes, shown as 6 KB.
        Project = Make(Stick + "/Shows/Show" + CopyProjectEnding(), QByteArray(2048, 'p'));
        Clip = Make(Stick + "/Media/a.mp4", QByteArray(4096, 'a'));
        Frame.SetCache(nullptr, false);
        // Stick is the only mount point, and the clip's path below it is kept in the copy:
        // stick/Media/a.mp4 ends up as Media/a.mp4 beside the copied project.
        Frame.SetMountPoints(std::make_shared<TFixedMountPoints>(QStringList{Stick}));
        // A copy stores its destination in the settings, so the value is emptied to keep one test
        // from filling in the field of the next.
        GlobalSettings_WriteString(CopyProjectSettingsSection, "Destination", "");
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }
    // Creates the folders and the file and returns the name it was given. The file is closed on
    // return, so its full size is visible to the dialog.
    QString Make(const QString& Name, const QByteArray& Content) {
        QDir().mkpath(QFileInfo(Name).path());
        QFile f(Name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Content);
        return Name;
    }
    QTemporaryDir Dir;
    QString Stick, Project, Clip;
    TFrame_Export_CopyProject Frame;
};

} // namespace

// The labels show the number of files and then their size. Unchecking the 2 KB project leaves "1 =
// 4 KB", and the label must follow each change without a further call.
TEST_F(CopyProjectDlgTest, ListCountsAndChecks) {
    Frame.InitializeFromNames(Project, {Project, Clip});
    QTreeWidget* tree = Frame.TVirtualStringTree_FilesToCopy;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(Frame.Panel_TotalBytes->text(), "Total: 2 = 6 KB");
    EXPECT_EQ(Frame.Panel_BytesToCopy->text(), "To copy: 2 = 6 KB");
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QFileInfo(Project).fileName());
    EXPECT_EQ(tree->topLevelItem(1)->text(2), Stick + "/Media");
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "4 KB");
    EXPECT_TRUE(Frame.Edit_Destination->text().endsWith("/Copy of Show" + CopyProjectEnding()));
    EXPECT_TRUE(Frame.CheckBox_OverwriteAll->isChecked());

    tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Frame.Panel_BytesToCopy->text(), "To copy: 1 = 4 KB");
    Frame.Button_Unselect_all->click();
    EXPECT_EQ(Frame.Panel_BytesToCopy->text(), "To copy: 0 = 0 KB");
    Frame.Button_Source_SelectAll->click();
    // Compares the exact byte count, which the rounded KB text could hide.
    EXPECT_EQ(Frame.BytesToCopy, 6144);
}

TEST_F(CopyProjectDlgTest, CopyAsksForAMissingFolderAndReportsSuccess) {
    Frame.InitializeFromNames(Project, {Project, Clip});
    const QString dest = Dir.path() + "/new/place";
    Frame.Edit_Destination->setText(dest + "/*.*");
    // The folder does not exist: the wildcard falls back to the export folder.
    Frame.Edit_DestinationExit();
    EXPECT_TRUE(Frame.Edit_Destination->text().endsWith("/Copy of Show" + CopyProjectEnding()));

    Frame.Edit_Destination->setText(dest + "/Carried.txt");
    // Dropped so that the indexes below count only the questions of this copy.
    CopyDlgAsked.clear();
    EXPECT_TRUE(Frame.CopyFiles());
    // The folder was created after the question, the ending changed after the next.
    ASSERT_GE(CopyDlgAsked.size(), 3);
    EXPECT_TRUE(CopyDlgAsked[0].startsWith("Create new directory?"));
    EXPECT_TRUE(CopyDlgAsked[1].startsWith("Destination has no compatible file-ending"));
    EXPECT_EQ(CopyDlgAsked.last(), "Copying files: Files were copied succesfully!");
    EXPECT_TRUE(QFileInfo::exists(dest + "/Carried" + CopyProjectEnding()));
    EXPECT_TRUE(QFileInfo::exists(dest + "/Media/a.mp4"));
    // The stored destination is the final one, with the corrected ending, not the Carried.txt that
    // was typed.
    EXPECT_EQ(GlobalSettings_ReadString(CopyProjectSettingsSection, "Destination", ""),
              dest + "/Carried" + CopyProjectEnding());

    // An existing destination project is only overwritten after OK.
    CopyDlgAnswer = IDCANCEL;
    CopyDlgAsked.clear();
    // The folder exists and the ending fits by now, so the overwrite question is the only one
    // left. Comparing the whole list also shows that a refusal ends the run without a final
    // report.
    EXPECT_FALSE(Frame.CopyFiles());
    EXPECT_EQ(CopyDlgAsked, QStringList({"Overwrite and proceed?: Destination project already exists"}));
}

// The final report counts what was not copied and warns then; a project with
// unsaved changes is told that the copy holds it as last saved.
TEST_F(CopyProjectDlgTest, TheReportCountsFilesNotCopiedAndTellsOfUnsavedChanges) {
    struct TCase {
        const char* What;
        bool MissingSource;  // a used file that does not exist
        bool TargetIsFolder; // the clip's target cannot be written
        bool Modified;
        QStringList Expected; // parts of the report
        bool ExpectWarning;
    };
    // The counts include the project. With the missing source there are three names: project and
    // clip are copied, one is skipped. With the blocked target there are two: the project is
    // copied and the clip is an error.
    const TCase cases[] = {
        {"everything copied", false, false, false, {"Files were copied succesfully!"}, false},
        {"a missing source is skipped",
         true,
         false,
         false,
         {"Not all files were copied!", "Copied: 2", "Errors: 0", "Skipped (source missing or target kept): 1"},
         true},
        {"a target that cannot be written is an error",
         false,
         true,
         false,
         {"Not all files were copied!", "Copied: 1", "Errors: 1", "Skipped (source missing or target kept): 0"},
         true},
        {"unsaved changes are not in the copy",
         false,
         false,
         true,
         {"Files were copied succesfully!", "The project has unsaved changes",
          "the copy holds the project as it was last saved"},
         true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        QStringList names{Project, Clip};
        if (c.MissingSource)
            names << Stick + "/Media/gone.mp4";
        Frame.InitializeFromNames(Project, names);
        // One frame serves all cases, so both boxes are set again for each.
        Frame.CheckBox_OverwriteAll->setChecked(true);
        Frame.CheckBox_IgnoreErrors->setChecked(true);
        // Each case gets its own folder, report0 to report3, so files from an earlier case are not
        // in the way. It is created beforehand, which leaves no missing folder to ask about.
        const QString dest = Dir.path() + QStringLiteral("/report%1").arg(n++);
        ASSERT_TRUE(QDir().mkpath(dest));
        if (c.TargetIsFolder) {
            // A folder that already has the clip's target name keeps a file from being written
            // there, without depending on access rights.
            ASSERT_TRUE(QDir().mkpath(dest + "/Media/a.mp4"));
        }
        Frame.Edit_Destination->setText(dest + "/Carried" + CopyProjectEnding());
        CopyDlgAsked.clear();
        // Reset so that the icon checked below cannot be left over from the case before.
        CopyDlgLastFlags = 0;
        // The result is true even when files were skipped or failed; only the report tells the
        // difference.
        EXPECT_TRUE(Frame.CopyFiles(c.Modified));
        ASSERT_FALSE(CopyDlgAsked.isEmpty());
        const QString report = CopyDlgAsked.last();
        EXPECT_TRUE(report.startsWith("Copying files: " + c.Expected.first())) << report.toStdString();
        for (const QString& part : c.Expected)
            EXPECT_TRUE(report.contains(part)) << part.toStdString() << " missing from: " << report.toStdString();
        if (!c.ExpectWarning) {
            // An exact match, so a clean copy may not add counts or a note about unsaved changes.
            EXPECT_EQ(report, "Copying files: Files were copied succesfully!");
        }
        // The mask keeps only the icon bits of the flags, so the choice of buttons does not affect
        // the comparison.
        EXPECT_EQ(CopyDlgLastFlags & 0xF0u, c.ExpectWarning ? uint32_t(MB_ICONWARNING) : uint32_t(MB_ICONINFORMATION));
        EXPECT_TRUE(QFileInfo::exists(dest + "/Carried" + CopyProjectEnding()));
    }
}

TEST_F(CopyProjectDlgTest, TheDialogKeepsItsWindowOpenAfterCopying) {
    // The form brings its own frame, so the fixture's cache setting does not reach it and is
    // repeated below.
    TForm_Export_CopyProject form;
    EXPECT_EQ(form.windowTitle(), "Export: Copy project...");
    EXPECT_EQ(form.Button_OK->text(), "Copy files...");
    EXPECT_EQ(form.Button_Cancel->text(), "EXIT");
    form.Frame_Export_CopyProject->SetCache(nullptr, false);
    form.Frame_Export_CopyProject->InitializeFromNames(Project, {Project});
    form.Frame_Export_CopyProject->Edit_Destination->setText("");
    // The result starts as mrOk, so finding mrNone afterwards proves that the click reset it. A
    // modal form closes once its result is something other than mrNone.
    form.SetModalResult(mrOk);
    form.Button_OK->click();
    EXPECT_EQ(form.ModalResult(), mrNone);
}
