/*
 * Runs the program's global start and shutdown inside a test home and checks the folders, copied
 * files, settings and switches they leave behind. A test first lays out what a start would find,
 * such as factory files, an earlier configuration or a settings file, then calls InitializeGlobals
 * and looks at the paths and flags. FinalizeGlobals comes before checks of the settings file on
 * disk. The flags, paths and command line are global to the process, so a second start within a
 * test sees what the first one left.
 */
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "CoreLogCapture.h"
#include "CoreTestFiles.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace marlith;

namespace {



// Every folder and file below Root with a digest of its content (the log
// folder aside: each run writes its own log).
QMap<QString, QByteArray> Tree(const QString& Root) {
    // Keyed by relative path and sorted by QMap, so two snapshots compare equal whatever order the
    // folders were read in.
    QMap<QString, QByteArray> tree;
    // Hidden entries have to be asked for, or a stray dot file would go unnoticed.
    QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(Root).relativeFilePath(path);
        // The prefix drops the log folder itself as well as everything in it. It is relative to
        // Root, so it only fits when Root is the documents folder.
        if (rel.startsWith(QStringLiteral("KTR/Logs")))
            continue;
        // Folders get a marker that no hex digest can equal, so an added empty folder or a file
        // replaced by a folder shows as a difference.
        tree.insert(rel, it.fileInfo().isDir()
                             ? QByteArray("<dir>")
                             : QCryptographicHash::hash(test::ReadTestFile(path), QCryptographicHash::Sha256).toHex());
    }
    return tree;
}

// Only builds the path; the folder comes into being when a test writes a file into it.
QString ProgramDir() {
    return test::TestHome() + QStringLiteral("/program");
}


} // namespace

// Covers the whole first start, then repeats it on the result to show that starting and closing
// again alters no byte outside the log folder.
TEST(GlobalInit, FirstStartCreatesAndCopiesSecondStartChangesNothing) {
    // Has to come before InitializeGlobals, which looks for the factory files beside the program
    // file.
    SetProgramFileForTesting(ProgramDir() + QStringLiteral("/marlith2"));
    test::WriteTestFile(ProgramDir() + QStringLiteral("/Configuration/Devices.ini"), "factory devices");
    test::WriteTestFile(ProgramDir() + QStringLiteral("/Presets/Warp/Factory.KTR_Warp"), "warp");
    // The old endings have a space after "KTR" where the new ones have an underscore. The file in
    // Sub checks that renaming reaches nested folders too.
    test::WriteTestFile(ProgramDir() + QStringLiteral("/Presets/Multihead/Old.KTR MultiHeadPreset"), "old ending");
    test::WriteTestFile(ProgramDir() + QStringLiteral("/Presets/Warp/Sub/a.KTR Warp"), "old warp");

    InitializeGlobals();
    const QString docs = test::TestHome() + QStringLiteral("/Documents");
    EXPECT_EQ(Path_Configuration(), docs + QStringLiteral("/KTR/Marlith2/Configuration"));
    for (const QString& p :
         {Path_Projects(), Path_Macros(), Path_MacrosClipboard(), Path_Screenshots(), Path_Export(),
          Path_Logs(), Path_Themes(), Path_Configuration(), Path_Presets(), Path_Temp(), Path_Warp(),
          Path_SoftedgeMask(), Path_Multihead(), Path_ReservedResources(), Path_KTRNETAdapter(),
          Path_InputPresets()})
        EXPECT_TRUE(QFileInfo(p).isDir()) << p.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path_Images())); // set, not created
    EXPECT_FALSE(QFileInfo::exists(Path_Styles()));  // beside the program file: never created
    EXPECT_EQ(ClipboardMacroFileName(), docs + QStringLiteral("/KTR/Macros/Clipboard/Clipboard.KTR_Macro"));
    // Still true after the start, so later code can see that this was a first run.
    EXPECT_TRUE(SettingsFileMissing.load());

    // The factory configuration and presets were copied; old endings renamed.
    EXPECT_EQ(test::ReadTestFile(Path_Configuration() + QStringLiteral("/Devices.ini")), QByteArray("factory devices"));
    EXPECT_EQ(test::ReadTestFile(Path_Warp() + QStringLiteral("/Factory.KTR_Warp")), QByteArray("warp"));
    EXPECT_EQ(test::ReadTestFile(Path_Multihead() + QStringLiteral("/Old.KTR_MultiHeadPreset")),
              QByteArray("old ending"));
    // The old name must be gone, otherwise the preset would be there twice.
    EXPECT_FALSE(QFile::exists(Path_Multihead() + QStringLiteral("/Old.KTR MultiHeadPreset")));
    EXPECT_EQ(test::ReadTestFile(Path_Warp() + QStringLiteral("/Sub/a.KTR_Warp")), QByteArray("old warp"));
    FinalizeGlobals();
    // Shutdown has written the settings file, which is the sign by which the next start knows it
    // is not the first.
    EXPECT_TRUE(QFile::exists(GlobalSettings_FileName()));

    // A second start copies nothing more (the settings file exists now) and
    // leaves every folder and file as it was.
    const QMap<QString, QByteArray> before = Tree(docs);
    // Lies in the program folder, outside the tree being compared, so it can only cause a
    // difference if the second start copies it.
    test::WriteTestFile(ProgramDir() + QStringLiteral("/Configuration/Later.ini"), "later");
    SettingsFileMissing.store(false); // what a new process finds out for itself
    InitializeGlobals();
    EXPECT_FALSE(SettingsFileMissing.load());
    FinalizeGlobals();
    // Taken after FinalizeGlobals, so the settings file must also be written back byte for byte
    // the same.
    EXPECT_EQ(Tree(docs), before);
}

// Shows the order of precedence: a file already in the new configuration wins over the earlier
// one, and an earlier configuration takes the place of the factory one. The presets are handled
// apart from this and still come from the program folder.
TEST(GlobalInit, EarlierConfigurationIsTakenOverWithoutOverwriting) {
    SetProgramFileForTesting(ProgramDir() + QStringLiteral("/marlith2"));
    test::WriteTestFile(ProgramDir() + QStringLiteral("/Configuration/Factory.ini"), "factory");
    test::WriteTestFile(ProgramDir() + QStringLiteral("/Presets/InputPresets/p.KTR_CommandInputPreset"), "preset");
    const QString old = Path_OldConfigurationRoot();
    EXPECT_EQ(old, test::TestHome() + QStringLiteral("/config/KTR/Marlith2"));
    test::WriteTestFile(old + QStringLiteral("/Configuration/Devices.ini"), "earlier");
    test::WriteTestFile(old + QStringLiteral("/Configuration/Keep.ini"), "earlier");
    // Written before the start, so the new configuration folder already exists. That must not stop
    // the takeover, which decides file by file: Keep.ini stays and Devices.ini is added.
    test::WriteTestFile(Path_Configuration() + QStringLiteral("/Keep.ini"), "mine");

    InitializeGlobals();
    EXPECT_EQ(test::ReadTestFile(Path_Configuration() + QStringLiteral("/Devices.ini")), QByteArray("earlier"));
    EXPECT_EQ(test::ReadTestFile(Path_Configuration() + QStringLiteral("/Keep.ini")), QByteArray("mine"));
    // Factory.ini exists in neither configuration, so its absence shows that the factory files
    // were left out altogether, not just skipped on a name clash.
    EXPECT_FALSE(QFile::exists(Path_Configuration() + QStringLiteral("/Factory.ini")));
    EXPECT_EQ(test::ReadTestFile(Path_InputPresets() + QStringLiteral("/p.KTR_CommandInputPreset")),
              QByteArray("preset"));
    FinalizeGlobals();
}

// Follows the lock password from clear text in an old file, through its hash in memory, to the
// stored hash and back.
TEST(GlobalInit, SwitchesMirrorsAndTheHashedLockPassword) {
    // An older settings file kept the tool-window password in clear.
    test::WriteTestFile(Path_Configuration() + QLatin1Char('/') + ProgramFileTitle() + QStringLiteral(".INI"),
          "[Global Settings]\r\nLock_ToolsWindows_AtStartup=1\r\nLock_ToolsWindows_Password=opensesame\r\n"
          "TimeFormat=2\r\n");
    // Set before the start, which turns them into flags. The mixed case of the two switches shows
    // that case does not matter.
    SetCommandLineParameters(
        {QStringLiteral(".screen_only"), QStringLiteral(".NO_CPU_INFOS"), QStringLiteral("x.mp")});
    InitializeGlobals();
    InitializeGlobals(); // a second call changes nothing
    EXPECT_TRUE(SilentStart.load());
    EXPECT_FALSE(ShowCPUInfos.load());
    EXPECT_TRUE(LockToolWindowsAtStartup.load());
    // The start-up setting also takes effect at once: the tool windows are locked, not merely
    // marked for locking.
    EXPECT_TRUE(ToolWindowsLocked.load());
    EXPECT_EQ(TimeFormat.load(), 2);
    EXPECT_TRUE(VerifyToolWindowLockPassword(QStringLiteral("opensesame")));
    // Differs in the case of the last letter only, so the comparison must be exact.
    EXPECT_FALSE(VerifyToolWindowLockPassword(QStringLiteral("opensesamE")));
    EXPECT_FALSE(ToolWindowLockPasswordHash().contains(QStringLiteral("opensesame")));
    EXPECT_EQ(ProcessPrivilegeLevel, QStringLiteral("Not available on Linux"));
    EXPECT_FALSE(ProcessPrivilegeNotLimited.load());

    SetToolWindowLockPassword(QStringLiteral("new one"));
    FinalizeGlobals();
    const QByteArray stored = test::ReadTestFile(GlobalSettings_FileName());
    // Both the old clear text and the new password must be absent, so closing has to replace the
    // old line and not add a second one.
    EXPECT_FALSE(stored.contains("opensesame"));
    EXPECT_FALSE(stored.contains("new one"));
    EXPECT_TRUE(stored.contains("Lock_ToolsWindows_Password=pbkdf2-sha256$"));
    // This key was not in the file written above, so shutdown stores settings beyond those it has
    // read.
    EXPECT_TRUE(stored.contains("LinkToApplication.KTR_Macro=1"));
    EXPECT_TRUE(stored.contains("TimeFormat=2"));

    // The hash read back still verifies.
    InitializeGlobals();
    EXPECT_TRUE(VerifyToolWindowLockPassword(QStringLiteral("new one")));
    FinalizeGlobals();
}

// The machine-wide store is found through XDG_CONFIG_DIRS, which is set before the start and
// removed at the end so that later tests in the process do not see it.
TEST(GlobalInit, InstalledFoldersFromTheMachineStore) {
    const QString home = test::TestHome();
    const QString etc = home + QStringLiteral("/etc-xdg");
    ::setenv("XDG_CONFIG_DIRS", etc.toLocal8Bit().constData(), 1);
    // Only this folder is made. "Shows" is not, so "/Shows/../Media" can only be resolved by
    // editing the text, as the file system would fail on the missing part.
    QDir().mkpath(home + QStringLiteral("/Media"));
    test::WriteTestFile(etc + QStringLiteral("/KTR Team Holvar/Marlith2_Registry.ini"),
          (QStringLiteral("[SOFTWARE\\KTR Team Holvar\\Marlith2]\nKTR Images=") + home +
           QStringLiteral("/Shows/../Media\nKTR Macros=") + home + QStringLiteral("/missing\n"))
              .toUtf8());
    InitializeGlobals();
    EXPECT_EQ(Path_Images(), home + QStringLiteral("/Media"));
    EXPECT_EQ(Path_InstalledMacros(), Path_Macros()); // a missing folder keeps the default
    FinalizeGlobals();
    ::unsetenv("XDG_CONFIG_DIRS");
}

// A call removes one reference at most: "/A/B/../../C" becomes "/A/../C", and a second call would
// be needed for "/C". A ".." with no folder before it stays, and "..x" is an ordinary name.
TEST(GlobalInit, ParentFolderReferences) {
    struct Case {
        const char* Path;
        const char* Expected;
    } cases[] = {
        {"/A/B/../C", "/A/C"}, {"/Shows/../Media", "/Media"},
        {"/A/..", "/"},        {"/A/B/..x/C", "/A/B/..x/C"},
        {"rel/../x", "x"},     {"/..", "/.."},
        {"/A/C", "/A/C"},      {"/A/B/../../C", "/A/../C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollapseParentFolderReference(QString::fromLatin1(c.Path)), QString::fromLatin1(c.Expected))
            << c.Path;
}

// Covers a folder that can be made, the same folder again, no folder at all and one that cannot be
// made. The result ends with a slash in all of them.
TEST(GlobalInit, ClientProjectsFolder) {
    InitializeGlobals();
    // Made after the start, which logs lines of its own, so the log can be expected to be empty
    // below.
    test::TLogCapture log;
    const QString client = test::TestHome() + QStringLiteral("/Client");
    EXPECT_EQ(CheckClientProjectsPath(client), client + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo(client).isDir());
    EXPECT_EQ(Path_ClientProjects(), client + QLatin1Char('/'));
    const QString section = QLatin1String(GlobalSettingsSection);
    EXPECT_EQ(GlobalSettings_ReadString(section, QStringLiteral("Path_ClientProjects"), QString()),
              client + QLatin1Char('/'));
    // The same folder again is not stored again.
    GlobalSettings_WriteString(section, QStringLiteral("Path_ClientProjects"), QStringLiteral("marker"));
    // The marker put into the setting would be overwritten if this call stored the path again. The
    // path now has its final slash and still counts as the same folder.
    EXPECT_EQ(CheckClientProjectsPath(client + QLatin1Char('/')), client + QLatin1Char('/'));
    EXPECT_EQ(GlobalSettings_ReadString(section, QStringLiteral("Path_ClientProjects"), QString()),
              QStringLiteral("marker"));
    EXPECT_TRUE(log.Lines().isEmpty());

    // No folder chosen (a fresh home): the default folder, made, and no
    // complaint about it.
    const QString fallback = Path_Documents() + QStringLiteral("/KTR-NET Projects/");
    // Removes the default folder if it is there, so that finding it afterwards proves the next
    // call made it.
    QDir(fallback).removeRecursively();
    EXPECT_EQ(CheckClientProjectsPath(QString()), fallback);
    EXPECT_TRUE(QFileInfo(fallback).isDir());
    EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join(QLatin1Char('\n')).toStdString();
    // An impossible folder falls back to the default, logged.
    EXPECT_EQ(CheckClientProjectsPath(QStringLiteral("/proc/marlith-test/x")), fallback);
    // The path below /proc cannot be created, even by root, so a line must have been logged.
    // Stopping here matters because last() may not be called on an empty list.
    ASSERT_FALSE(log.Lines().isEmpty());
    EXPECT_EQ(log.Lines().last(),
              QStringLiteral("Global|Could not create directory for client data -> setting to default [") +
                  fallback + QLatin1Char(']'));
    // The fallback also replaces the path kept in memory, so later readers do not get the folder
    // that failed.
    EXPECT_EQ(Path_ClientProjects(), fallback);
    FinalizeGlobals();
}
