// The program started in this process as a display client of a show server
// on loopback: it fetches the server's project into its download folder,
// opens it in its main window with the clip the project plays (fetched as
// the project opens), takes a newer clip on a forced update, and closes the
// project when the server closes it.

#include "app/Program.h"
#include "audio/WaveCommands.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Versions_Manager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/Undo_Manager.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/SimpleTCP.h"
#include "network/shownet/ScriptedShowServer.h"
#include "support/ProgramHarness.h"
#include "support/SanitizerBuild.h"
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
    // The server's show: a generated clip and a project that plays it. The
    // project exists only on the server (taken into its memory and removed
    // from the disk).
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
    ASSERT_TRUE(QFile::remove(project));

    // The program follows the server.
    TKTRLANClientEngine* client = Harness.Program().ShowNetClient();
    ASSERT_NE(client, nullptr);
    // Its settings are read at its first idle pass; the server is set after.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return client->Initialized(); }, 30000));
    client->SetHostText(QStringLiteral("127.0.0.1"));
    client->SetPortText(QString::number(server.Command.serverPort()));
    client->ApplyPort();
    client->SetEnabled(true);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return client->SocketConnected() && server.Peer; }, 30000));
    // Identified as long as the test runs (a slow build takes longer than
    // the 30 s a client waits for the next identification).
    server.KeepIdentifying();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return client->Identified() && client->IsConnectedAndInSlaveModeAndNotDisabledByServer() &&
                   server.StreamPeer && client->StreamSocket()->Connected();
        },
        30000));

    // The server names its project: the client fetches it and opens it.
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
    // The clip the project plays was fetched while the project opened (no
    // forced update asked for it), and the clip plays the downloaded copy.
    // A build under a sanitizer may stay busy opening for longer than the
    // client waits for the server's next identification: the client then
    // connects anew and asks for the clip again once the project is open.
    const int clipWait = test::SanitizerWaitFactor() == 1 ? 0 : 30000;
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return ReadAll(localClip) == server.Files[clip]; }, clipWait))
        << server.Requests.join(QLatin1Char('|')).toStdString();
    TCommandListmanager* commands = Harness.Program().MediaManager()->CommandListManager();
    ASSERT_NE(commands, nullptr);
    TCommandList* clips = commands->GetCommandList(TWaveReferenceCommand::Class(), 0, false);
    auto* wave = clips && clips->GetCommandCount() > 0 ? dynamic_cast<TWaveReferenceCommand*>(clips->GetCommand(0))
                                                       : nullptr;
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->StreamingMediaDataObject()->SourceName(), localClip);

    // A forced update walks the project's commands: the server's newer clip
    // replaces the downloaded one.
    QByteArray newer = server.Files[clip];
    for (qsizetype i = 44; i < newer.size(); ++i)
        newer[i] = char(newer[i] ^ 0x15);
    server.Files[clip] = newer;
    server.InfoTime = (QDateTime::currentMSecsSinceEpoch() + 3600 * 1000) * 10000 + 116444736000000000LL;
    server.SendText(QStringLiteral("^ForceClientFilesUpdate°"));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return ReadAll(localClip) == newer; }, 30000))
        << server.Requests.join(QLatin1Char('|')).toStdString();

    // The server closes the project: so does the client.
    server.SendText(QStringLiteral("^CloseProjectName=") + QFileInfo(project).fileName() + KTRNETEndTag());
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Main->ActiveProjekt() == nullptr; }, 30000));
    client->SetEnabled(false);
}

// The server's newer version of its project replaces the copy the display
// client has open. Edits the operator made here to that copy are no
// server's: they go into a recovery copy beside the project first, and the
// log says where. The server's version alone gets no copy.
TEST_F(TProgramDisplayClientTest, TheServersNewerProjectKeepsTheEditsMadeHereInARecoveryCopy) {
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    TKTRLANClientEngine* client = Harness.Program().ShowNetClient();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return client->Initialized(); }, 30000));
    client->SetHostText(QStringLiteral("127.0.0.1"));
    client->SetPortText(QString::number(server.Command.serverPort()));
    client->ApplyPort();
    client->SetEnabled(true);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return client->SocketConnected() && server.Peer; }, 30000));
    server.KeepIdentifying();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return client->Identified() && client->IsConnectedAndInSlaveModeAndNotDisabledByServer() &&
                   server.StreamPeer && client->StreamSocket()->Connected();
        },
        30000));
    // The server's project of a control track, Length long, in its memory;
    // asked for by the client's name of it too (a server finds its files by
    // their bare names).
    const auto serve = [&](const QString& Project, int64_t Length) {
        if (!TProgramHarness::WriteProjectFile(Project, Length, {{QStringLiteral("TControlSpurControl"), 50}}, {}))
            return false;
        server.Files[Project] = ReadAll(Project);
        server.Files[TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(Project, true, false)] =
            server.Files[Project];
        return QFile::remove(Project);
    };
    struct TCase {
        const char* Name;
        bool EditedHere;
    };
    const TCase cases[] = {
        {"Edited here", true},
        {"As served", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString project = Folder + QLatin1Char('/') + QLatin1String(c.Name) +
                                QStringLiteral(".KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(serve(project, 60 * Second));
        const QString local = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(project, true, false);
        ASSERT_FALSE(local.isEmpty());
        const int64_t fileTime = QDateTime::currentMSecsSinceEpoch() * 10000 + 116444736000000000LL;
        server.SendText(QStringLiteral("^SendProjectName=%1;%2;%3;").arg(server.Files[project].size()).arg(fileTime).arg(0) +
                        project + KTRNETEndTag());
        TMehrSpurProjekt* show = nullptr;
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                show = Main->ActiveProjekt();
                return show && show->ProjectFileName() == local && !Main->SheetOpening();
            },
            60000))
            << server.Requests.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(show->KTR_NET_Client_Mode());
        const int32_t opened = show->ProjectID();
        if (c.EditedHere) {
            // An edit of the operator: recorded for undo, as every edit is.
            TUndo_Manager* undo = show->UndoManager();
            ASSERT_NE(undo, nullptr);
            const int32_t steps = undo->UndoCount();
            undo->Merken(QStringLiteral("Edit on the display client"), true, true, false);
            undo->Merken(QStringLiteral("Edit on the display client"), false, true, false);
            ASSERT_GT(undo->UndoCount(), steps) << "the edit was not recorded";
        }
        ASSERT_EQ(show->FileDirty(), c.EditedHere);

        // The server's newer version comes and replaces the open copy.
        ASSERT_TRUE(serve(project, 90 * Second));
        server.SendText(QStringLiteral("^ForceFileUpload=") + project + KTRNETEndTag());
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                const TMehrSpurProjekt* p = Main->ActiveProjekt();
                return p && p->ProjectFileName() == local && p->ProjectID() != opened && !Main->SheetOpening();
            },
            60000))
            << server.Requests.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ReadAll(local), server.Files[project]);
        const QString recovery = TVersions_Manager::BackupFileName(local, 0);
        EXPECT_EQ(QFileInfo(recovery).isFile(), c.EditedHere);
        const QString kept = QStringLiteral("the changes of ") + local + QStringLiteral(" are kept in ") + recovery;
        EXPECT_EQ(test::ReadUtf16File(LogFileName()).contains(kept), c.EditedHere)
            << "the log does not say where the edits are";
        if (c.EditedHere) {
            EXPECT_NE(ReadAll(recovery), server.Files[project]) << "the copy is the server's version";
        }
    }
    client->SetEnabled(false);
}

} // namespace programdisplayclient
} // namespace marlith
