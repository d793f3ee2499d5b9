// The program started in this process as a display client of a show server
// on loopback: it fetches the server's project and the clip the project
// plays into its download folder, opens the project in its main window, and
// closes it when the server closes it.

#include "app/Program.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/SimpleTCP.h"
#include "network/shownet/ScriptedShowServer.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace marlith {
namespace programdisplayclient {

using test::TestHome;
using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

QByteArray ReadAll(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program's log (UTF-16LE).
QString ProgramLog() {
    QByteArray b = ReadAll(TProgramHarness::LogFile());
    if (b.startsWith("\xFF\xFE"))
        b.remove(0, 2);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
}

class TProgramDisplayClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        Folder = TestHome() + QStringLiteral("/shows/displayserver");
        ASSERT_TRUE(QDir().mkpath(Folder));
        QString error;
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        Main = Harness.Program().MainWindow();
        ASSERT_NE(Main, nullptr);
    }
    void TearDown() override {
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }

    QString Folder;
    TProgramHarness Harness;
    TFormMehrspurEditor* Main = nullptr;
};

TEST_F(TProgramDisplayClientTest, FetchesOpensAndClosesTheServersProject) {
    // The server's show: a generated clip and a project that plays it. Both
    // exist only on the server: the files are taken into its memory and
    // removed from the disk.
    const QString clip = Folder + QStringLiteral("/tone.wav");
    QByteArray samples(44100 * 4, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = char((i * 37) & 0x3F);
    ASSERT_TRUE(test::WriteWavFile(clip, samples, 2, 44100, 16));
    const QString project = Folder + QStringLiteral("/Display Show.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second, {{QStringLiteral("TWaveSpurControl"), 80}},
                                                  {TProgramHarness::WaveClipCommand(clip, 0, Second)}));
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    server.Files[clip] = ReadAll(clip);
    server.Files[project] = ReadAll(project);
    const QDateTime written = QFileInfo(project).lastModified();
    ASSERT_TRUE(QFile::remove(clip));
    ASSERT_TRUE(QFile::remove(project));

    // The program follows the server.
    TKTRLANClientEngine* client = Harness.Program().ShowNetClient();
    ASSERT_NE(client, nullptr);
    client->SetHostText(QStringLiteral("127.0.0.1"));
    client->SetPortText(QString::number(server.Command.serverPort()));
    client->ApplyPort();
    client->SetEnabled(true);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return client->IsConnectedAndInSlaveModeAndNotDisabledByServer() && server.StreamPeer &&
                   client->StreamSocket()->Connected();
        },
        30000));

    // The server names its project: the client fetches it and opens it, and
    // the clip the project plays comes with it.
    const int64_t fileTime = written.toMSecsSinceEpoch() * 10000 + 116444736000000000LL;
    server.SendText(QStringLiteral("^SendProjectName=%1;%2;%3;").arg(server.Files[project].size()).arg(fileTime).arg(0) +
                    project + KTRNETEndTag());
    const QString localProject = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(project, true, false);
    const QString localClip = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(clip, true, false);
    ASSERT_FALSE(localProject.isEmpty());
    ASSERT_TRUE(localProject.startsWith(KTRNET_ClientProjectsPath()));
    auto open = [&] {
        const TMehrSpurProjekt* p = Main->ActiveProjekt();
        return p && p->ProjectFileName() == localProject && !Main->SheetOpening();
    };
    ASSERT_TRUE(TProgramHarness::RunUntil(open, 60000)) << server.Requests.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ReadAll(localProject), server.Files[project]);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return ReadAll(localClip) == server.Files[clip]; }, 30000))
        << server.Requests.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [] { return ProgramLog().contains(QStringLiteral("Received OK")); }, 10000));

    // The server closes the project: so does the client.
    server.SendText(QStringLiteral("^CloseProjectName=") + QFileInfo(project).fileName() + KTRNETEndTag());
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Main->ActiveProjekt() == nullptr; }, 30000));
    client->SetEnabled(false);
}

} // namespace programdisplayclient
} // namespace marlith
