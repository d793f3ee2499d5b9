// The curve import's folder dialog: it starts in the folder of the last
// project, the import writes the curves into the folders chosen on OK, and
// Cancel keeps the folders and writes nothing.

#include "core/MessageBox.h"
#include "devices/Import_Manager.h"
#include "devices/forms/ImportML1Curves_DLG.h"
#include "model/commands/Curve_Manager.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// Kept at namespace scope because the hook below is passed as a plain function pointer and cannot
// capture a test's local variable.
int MessageCount = 0;

// Stands in for the message box: it counts the call and answers IDOK at once, so nothing waits for
// a user. A count of 0 after the import therefore means that no message went through the hook.
int CountMessage(const QString&, const QString&, uint32_t, int) {
    ++MessageCount;
    return IDOK;
}

// Writes a file of exactly ML1CurveFileSize bytes, each with the value 128. The ASSERT macros need
// a function that returns void, and a failed one leaves only this helper, not the test that called
// it.
void WriteML1File(const QString& FileName) {
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(QByteArray(ML1CurveFileSize, char(128))), ML1CurveFileSize);
}

} // namespace

TEST(ML1CurveImportDialog, ImportsIntoTheChosenFoldersAndCancelKeepsThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.path() + QStringLiteral("/ml1/");
    const QString other = dir.path() + QStringLiteral("/other/");
    const QString dest = dir.path() + QStringLiteral("/shows/");
    for (const QString& d : {source, other, dest})
        QDir().mkpath(d);
    WriteML1File(source + QStringLiteral("KTR.BLE"));
    WriteML1File(source + QStringLiteral("KTR.BLI"));
    MessageCount = 0;
    SetMessageBoxHook(&CountMessage);
    TCurveManagerHooks hooks;
    hooks.FileNotFound = [](QString&) { return true; };
    SetCurveManagerHooks(std::move(hooks));

    Initialize_ImportML1Curve_DLG();
    TML1_CurveImport_DLG* d = ML1_CurveImport_DLG();
    ASSERT_NE(d, nullptr);
    // Names a project file that is never created; only its folder matters. From
    // ".../shows/show.mproj" the dialog is expected to offer ".../shows/" as the destination.
    d->LastProjectFileName = [dest] { return dest + QStringLiteral("show.mproj"); };
    // Runs while Import() has the dialog open. The click on OK at its end is what lets the import
    // go on without a user.
    d->OnShown = [&](TForm_ML1_CurveImport_DLG& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Import Marlith1 fade and blink curves"));
        EXPECT_TRUE(form.Edit_SourcePath->isReadOnly());
        EXPECT_EQ(form.Edit_SourcePath->text(), QString());
        EXPECT_EQ(form.Edit_DestPath->text(), dest);
        // What picking "KTR.BLE" leaves in the edit: the edit keeps what the
        // browse put there, and OK takes its folder part.
        form.Edit_SourcePath->setText(source + QStringLiteral("KTR.BLE"));
        form.Button_OK->click();
    };
    EXPECT_TRUE(TImportML1Curves().Import());
    EXPECT_EQ(d->SourcePath, source);
    EXPECT_EQ(d->DestPath, dest);
    EXPECT_EQ(MessageCount, 0);
    // The files are counted only after the curve manager is finalized, so curves it still writes
    // at that point are included.
    Finalize_Curve_Manager();
    QStringList written = QDir(dest).entryList({QStringLiteral("*.CRV")}, QDir::Files);
    EXPECT_EQ(written.size(), 27);

    // The second run uses the same dialog object, so the source edit now starts with the folder
    // accepted before instead of empty. Both edits are then changed to a third folder, to show
    // that Cancel drops edited text.
    d->OnShown = [&](TForm_ML1_CurveImport_DLG& form) {
        EXPECT_EQ(form.Edit_SourcePath->text(), source);
        form.Edit_SourcePath->setText(other);
        form.Edit_DestPath->setText(other);
        form.Button_CANCEL->click();
    };
    // Import() returns true after Cancel as well. The return value does not tell the two runs
    // apart; the kept paths and the empty folder do.
    EXPECT_TRUE(TImportML1Curves().Import());
    EXPECT_EQ(d->SourcePath, source);
    EXPECT_EQ(d->DestPath, dest);
    EXPECT_TRUE(QDir(other).entryList(QDir::Files).isEmpty());

    // The callbacks stored in the dialog capture this test's locals by reference, so none of them
    // may run after the test ends. The message hook and the curve hooks are global and are reset
    // for the tests that follow.
    Finalize_ImportML1Curve_DLG();
    Finalize_Curve_Manager();
    SetCurveManagerHooks({});
    SetMessageBoxHook(nullptr);
}
