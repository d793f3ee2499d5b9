#include "core/Global_StartupManager.h"
#include "core/MessageBox.h"
#include "core/Versions_Manager.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace marlith;

TEST(CommandLine, WordsJoinIntoFileNames) {
    struct Case {
        QStringList Params;
        QStringList Expected;
    } cases[] = {
        {{"My", "Show.mp"}, {"My Show.mp"}},
        {{"C:\\My", "Show", "2.mp", "extra"}, {"C:\\My Show 2.mp"}},
        {{"a.mp", "b.mp"}, {"a.mp", "b.mp"}},
        {{}, {}},
        {{"noext"}, {}},
        {{".SILENT_START", "/shows/Gala.mp"}, {"/shows/Gala.mp"}},
        {{"./Show.mp", ".NO_CPU_INFOS", "../My", "Gala.mp"}, {"./Show.mp", "../My Gala.mp"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinCommandLineFileNames(c.Params), c.Expected)
            << c.Params.join(QLatin1Char('|')).toStdString();
}

TEST(CommandLine, MediaStatusNames) {
    EXPECT_EQ(MediaStatusNames(msClosed), QStringLiteral("Closed"));
    EXPECT_EQ(MediaStatusNames(msStopped), QStringLiteral("Stopped"));
    EXPECT_EQ(MediaStatusNames(msPaused), QStringLiteral("Paused"));
    EXPECT_EQ(MediaStatusNames(msPlaying), QStringLiteral("Playing"));
    EXPECT_EQ(MediaStatusNames(msRecording), QStringLiteral("Recording"));
}

TEST(VersionsManager, RotatesNumberedBackups) {
    const QString dir = test::TestHome() + QStringLiteral("/versions");
    QDir().mkpath(dir);
    const QString f = dir + QStringLiteral("/Gala.mp");
    auto write = [](const QString& name, const QByteArray& content) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    auto read = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };

    TVersions_Manager vm(false);
    EXPECT_EQ(vm.MaxVersions(), 2);
    EXPECT_FALSE(vm.Save(f)); // a missing file touches nothing

    for (const char* gen : {"v1", "v2", "v3", "v4"}) {
        write(f, gen);
        EXPECT_TRUE(vm.Save(f));
        EXPECT_FALSE(QFile::exists(f));
    }
    EXPECT_EQ(read(f + QStringLiteral("_Backup_0")), QByteArray("v4"));
    EXPECT_EQ(read(f + QStringLiteral("_Backup_1")), QByteArray("v3"));
    EXPECT_EQ(read(f + QStringLiteral("_Backup_2")), QByteArray("v2"));
    EXPECT_FALSE(QFile::exists(f + QStringLiteral("_Backup_3")));

    vm.SetMaxVersions(0);
    write(f, "v5");
    EXPECT_TRUE(vm.Save(f));
    EXPECT_EQ(read(f + QStringLiteral("_Backup_0")), QByteArray("v5"));

    vm.SetMaxVersions(99);
    EXPECT_EQ(vm.MaxVersions(), 9);
    EXPECT_EQ(TVersions_Manager::BackupFileName(dir + QStringLiteral("/noext"), 3),
              dir + QStringLiteral("/noext_Backup_3"));
}

TEST(MessageBoxDefaults, EveryButtonSetAnswersItsDefault) {
    struct Case {
        uint32_t Flags;
        int Default;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT},
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_OK | MB_DEFBUTTON2, IDOK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageBoxDefaultResult(c.Flags), c.Default) << std::hex << c.Flags;
        EXPECT_EQ(KTRMessageBox(QStringLiteral("Question?"), QStringLiteral("Caption"), c.Flags, 10),
                  c.Default);
    }
}

TEST(MessageBoxDefaults, NamedSafeAnswerWinsWhenNobodyAnswers) {
    struct Case {
        uint32_t Flags;
        int Unattended;
    } cases[] = {
        {MB_YESNO | MessageBoxSafeAnswer(IDNO), IDNO},
        {MB_YESNOCANCEL | MessageBoxSafeAnswer(IDCANCEL), IDCANCEL},
        {MB_OKCANCEL | MessageBoxSafeAnswer(IDCANCEL), IDCANCEL},
        // A safe answer that is not a button of the set is ignored.
        {MB_YESNO | MessageBoxSafeAnswer(IDCANCEL), IDYES},
        {MB_OK | MessageBoxSafeAnswer(IDNO), IDOK},
        // Set bits are tested in order: 7 has the Retry/Cancel bits.
        {7, IDRETRY},
        {6 | MessageBoxSafeAnswer(IDNO), IDNO},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageBoxUnattendedResult(c.Flags), c.Unattended) << std::hex << c.Flags;
        EXPECT_EQ(KTRMessageBox(QStringLiteral("Delete?"), QStringLiteral("Caption"), c.Flags, 10),
                  c.Unattended);
    }
}
