// The real program ended by the system (SIGTERM): the ordered shutdown is
// logged step by step, the window arrangement and the settings are stored
// and the program ends with exit code 0.

#include "support/StartedProgram.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using marlith::test::ReadUtf16File;
using marlith::test::TestHome;
using marlith::test::WaitFor;

namespace {

QString ReadText(const QString& FileName) {
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

TEST(ProgramShutdown, SigtermRunsTheOrderedShutdownAndStoresTheArrangement) {
    const QString log = TestHome() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt");
    const QString config = TestHome() + QStringLiteral("/Documents/KTR/Marlith2/Configuration/");
    // Another test of this process may have run the program already: start
    // from no log and no stored arrangement, as a first start does.
    QFile::remove(log);
    QFile::remove(config + QStringLiteral("WindowConfiguration-1.ini"));
    marlith::test::TStartedProgram program;
    program.setProgram(QStringLiteral(MARLITH2_EXE));
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    // The first start stores the standard arrangement at once.
    ASSERT_TRUE(WaitFor([&] { return ReadUtf16File(log).contains(QStringLiteral("Saving window positions(-1) OK")); }, 60000))
        << ReadUtf16File(log).toStdString();
    QFile::remove(config + QStringLiteral("WindowConfiguration-1.ini"));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    const QString text = ReadUtf16File(log);
    qsizetype at = 0;
    for (const char* step : {"SIGTERM received -> Initiating shutdown sequence...",
                             "Shutting down... (Closing opened dialogs)...DONE",
                             "KTR windowmanager: Saving window positions(-1) OK",
                             "Shutting down... (Prepare GlobalMEDIA manager)...DONE",
                             "Shutting down... (Prepare streamingMEDIA manager)...DONE",
                             "Shutting down... (Closing opened projects)...DONE",
                             "Shutting down... (Shutdown KTR NET client)...DONE",
                             "Shutting down... (Saving explorer cache)...DONE",
                             "Shutting down... (WillBeClosed: Log)...OK",
                             "Shutting down... (WillBeClosed: KTR-NET Client)...OK",
                             "Shutting down... (Releasing global media manager)...DONE"}) {
        const qsizetype found = text.indexOf(QLatin1String(step), at);
        ASSERT_GE(found, 0) << "missing or out of order: " << step << "\n" << text.toStdString();
        at = found;
    }
    static const QRegularExpression last(
        QStringLiteral(R"(Shutting down\.\.\. good bye\.\.\. tschuess\.\.\. nearly done now \[Took \d{1,3}(\.\d{3})*ms until now\]\.\.\.)"));
    EXPECT_TRUE(last.match(text, at).hasMatch());
    EXPECT_TRUE(text.contains(QStringLiteral("Last entry - EXIT!!!")));

    const QString arrangement = ReadText(config + QStringLiteral("WindowConfiguration-1.ini"));
    EXPECT_TRUE(arrangement.contains(QStringLiteral("[WindowSettingsNr-1]"))) << arrangement.toStdString();
    EXPECT_TRUE(arrangement.contains(QStringLiteral("FormMehrspurEditorStored=1")));
    EXPECT_TRUE(arrangement.contains(QStringLiteral("FormInfosStored=1")));
    // The renderer's output window is arranged with the others.
    EXPECT_TRUE(arrangement.contains(QStringLiteral("FormQuovantaOutputStored=1")));
    EXPECT_TRUE(arrangement.contains(QStringLiteral("FormQuovantaOutputLeft=0.6")));
    const QString settings = ReadText(config + QStringLiteral("marlith2.INI"));
    EXPECT_TRUE(settings.contains(QStringLiteral("Windowmanager-Version=466"))) << settings.toStdString();
}

} // namespace
