#include "core/GlobalRegistry_Manager.h"
#include "platform/os/KeyStore.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using marlith::test::ReadUtf16File;
using marlith::test::TestHome;
using marlith::test::WaitFor;

namespace {

QString LogFile() { return TestHome() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt"); }
QString StoreFile() {
    return TestHome() + QStringLiteral("/Documents/KTR/Marlith2/Configuration/Marlith2_Registry.ini");
}

// The entries left in the files-to-open queue.
QStringList QueuedEntries() {
    QFile f(StoreFile());
    marlith::os::TKeyStoreData data;
    if (f.open(QIODevice::ReadOnly))
        data.FromText(f.readAll());
    return data.ValueNames(QLatin1String(marlith::FilesToOpenKey));
}

bool LogContains(const QString& Text) { return ReadUtf16File(LogFile()).contains(Text); }

int CountInLog(const QString& Text) { return ReadUtf16File(LogFile()).count(Text); }

// The line the first instance logs once further instances can reach it.
const QString ListeningLine = QStringLiteral("Listening for files handed over by further instances");

void StartInstance(QProcess& P, const QStringList& Args = {}, const QString& Folder = QString()) {
    P.setProgram(QStringLiteral(MARLITH2_EXE));
    P.setArguments(Args);
    if (!Folder.isEmpty())
        P.setWorkingDirectory(Folder);
    P.setProcessChannelMode(QProcess::ForwardedChannels);
    P.start();
    ASSERT_TRUE(P.waitForStarted(10000));
}

void StopInstance(QProcess& P) {
    if (P.state() != QProcess::NotRunning) {
        P.kill();
        P.waitForFinished(10000);
    }
}

} // namespace

TEST(SingleInstance, SecondInstanceHandsOverItsFilesAndAKilledInstanceIsReplaced) {
    const QString folder = TestHome() + QStringLiteral("/shows");
    QDir().mkpath(folder);
    const QString handedOver = QStringLiteral("Open file: ") + folder + QStringLiteral("/My Show.mp");
    QProcess first;
    StartInstance(first);
    // The first instance is still starting: its windows do not exist yet.
    // Its first start in a fresh home scans every media filter first, which
    // takes long on a loaded machine.
    ASSERT_TRUE(WaitFor([] { return LogContains(ListeningLine); }, 120000));

    // Two words joined into one relative file name and a hidden file, both
    // made absolute against the second instance's folder.
    QProcess second;
    StartInstance(second, {QStringLiteral("./My"), QStringLiteral("Show.mp"), QStringLiteral(".hidden.mp")},
                  folder);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return LogContains(handedOver); }, 30000));
    EXPECT_TRUE(WaitFor(
        [&] { return LogContains(QStringLiteral("Open file: ") + folder + QStringLiteral("/.hidden.mp")); },
        20000));
    EXPECT_EQ(first.state(), QProcess::Running);

    // Without arguments a second instance changes nothing.
    const int executedBefore = CountInLog(QStringLiteral("Execute queued command: "));
    QProcess empty;
    StartInstance(empty);
    ASSERT_TRUE(empty.waitForFinished(20000));
    EXPECT_EQ(empty.exitCode(), 0);
    marlith::test::RunEventsFor(500); // give a wrongly signalled instance the time to react
    EXPECT_EQ(CountInLog(QStringLiteral("Execute queued command: ")), executedBefore);
    EXPECT_TRUE(QueuedEntries().isEmpty());

    // The instance dies without cleaning up; the next start takes over.
    StopInstance(first);
    QProcess third;
    StartInstance(third);
    // The killed instance's log becomes the newest backup, the new one starts over.
    const QString backup = LogFile() + QStringLiteral("_Backup_0");
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(backup); }, 30000));
    EXPECT_TRUE(ReadUtf16File(backup).contains(handedOver));
    EXPECT_TRUE(WaitFor([] { return LogContains(QStringLiteral("Creating forms...OK")); }, 30000));
    EXPECT_FALSE(LogContains(handedOver));
    EXPECT_EQ(third.state(), QProcess::Running);
    StopInstance(third);
}
