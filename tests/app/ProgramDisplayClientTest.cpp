// The program started in this process as a display client of a show server
// on loopback: it fetches the server's project into its download folder,
// opens it in its main window with the clip the project plays (fetched as
// the project opens), takes a newer clip on a forced update, and closes the
// project when the server closes it.

#include "ProgramShowNetFixture.h"
#include "app/Program.h"
#include "app/ProgramForms.h"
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
#include "network/shownet/KTR_LAN_ClientDownload.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/SimpleTCP.h"
#include "network/shownet/ScriptedShowServer.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramHarness.h"
#include "support/SanitizerBuild.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"
#include "ui/WindowFramework.h"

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

    // The program follows Server, kept identifying; nullptr (with a failure
    // noted) when it did not come so far.
    TKTRLANClientEngine* FollowServer(test::TScriptedShowServer& Server) {
        TKTRLANClientEngine* client = test::ConnectShowNetClientSocket(Harness, Server);
        if (!client)
            return nullptr;
        Server.KeepIdentifying();
        if (!TProgramHarness::RunUntil(
                [&] {
                    return client->Identified() && client->IsConnectedAndInSlaveModeAndNotDisabledByServer() &&
                           Server.StreamPeer && client->StreamSocket()->Connected();
                },
                30000)) {
            ADD_FAILURE() << "the program does not follow the show server";
            return nullptr;
        }
        return client;
    }
    // The server's project of a control track, Length long, in its memory;
    // asked for by the client's name of it too (a server finds its files by
    // their bare names).
    static bool Serve(test::TScriptedShowServer& Server, const QString& Project, int64_t Length) {
        if (!TProgramHarness::WriteProjectFile(Project, Length, {{QStringLiteral("TControlSpurControl"), 50}}, {}))
            return false;
        Server.Files[Project] = ReadAll(Project);
        Server.Files[TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(Project, true, false)] =
            Server.Files[Project];
        return QFile::remove(Project);
    }
    // The server names Project: the client fetches and opens it as its
    // copy; that copy, or nullptr (with a failure noted).
    TMehrSpurProjekt* OpenServed(test::TScriptedShowServer& Server, const QString& Project) {
        const QString local = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(Project, true, false);
        const int64_t fileTime = QDateTime::currentMSecsSinceEpoch() * 10000 + 116444736000000000LL;
        Server.SendText(QStringLiteral("^SendProjectName=%1;%2;%3;").arg(Server.Files[Project].size()).arg(fileTime).arg(0) +
                        Project + KTRNETEndTag());
        TMehrSpurProjekt* show = nullptr;
        if (local.isEmpty() || !TProgramHarness::RunUntil(
                                   [&] {
                                       show = Main->ActiveProjekt();
                                       return show && show->ProjectFileName() == local && !Main->SheetOpening();
                                   },
                                   60000)) {
            ADD_FAILURE() << "the client did not open the server's project: "
                          << Server.Requests.join(QLatin1Char('|')).toStdString();
            return nullptr;
        }
        EXPECT_TRUE(show->KTR_NET_Client_Mode());
        return show;
    }
    // No recovery copy of Local can be written: every backup name beside it
    // is a folder that is not empty.
    static void BlockRecoveryCopies(const QString& Local) {
        for (int n = 0; n <= 10; ++n) {
            const QString blocker = TVersions_Manager::BackupFileName(Local, n);
            ASSERT_TRUE(QDir().mkpath(blocker));
            QFile inside(blocker + QStringLiteral("/keep"));
            ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        }
    }
    static void UnblockRecoveryCopies(const QString& Local) {
        for (int n = 0; n <= 10; ++n)
            QDir(TVersions_Manager::BackupFileName(Local, n)).removeRecursively();
    }
    // The shared editing's base level of the project Bare in another saved
    // version than the client's copy Show.
    static QString OtherVersionsBaseLevel(const QString& Bare, TMehrSpurProjekt* Show) {
        return QStringLiteral("^SendNETEditBaseLevelIndex=") + Bare + QLatin1Char(';') +
               QString::number(Show->ProjectLastSaveDateTime() + 1) + QStringLiteral(";1;0;0;1;1;0") + KTRNETEndTag();
    }
    // An edit of the operator on Show: recorded for undo, as every edit is.
    static void EditHere(TMehrSpurProjekt* Show) {
        TUndo_Manager* undo = Show->UndoManager();
        ASSERT_NE(undo, nullptr);
        const int32_t steps = undo->UndoCount();
        undo->Merken(QStringLiteral("Edit on the display client"), true, true, false);
        undo->Merken(QStringLiteral("Edit on the display client"), false, true, false);
        ASSERT_GT(undo->UndoCount(), steps) << "the edit was not recorded";
        ASSERT_TRUE(Show->FileDirty());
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
    TKTRLANClientEngine* client = FollowServer(server);
    ASSERT_NE(client, nullptr);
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
        ASSERT_TRUE(Serve(server, project, 60 * Second));
        TMehrSpurProjekt* show = OpenServed(server, project);
        ASSERT_NE(show, nullptr);
        const QString local = show->ProjectFileName();
        const int32_t opened = show->ProjectID();
        if (c.EditedHere) {
            ASSERT_NO_FATAL_FAILURE(EditHere(show));
        }
        ASSERT_EQ(show->FileDirty(), c.EditedHere);

        // The server's newer version comes and replaces the open copy.
        ASSERT_TRUE(Serve(server, project, 90 * Second));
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

// The server's newer version of the project the display client has open,
// while the operator's edits in that copy cannot be kept in a recovery copy:
// the copy's close is refused, so the copy stays open with its edits and its
// file stays as it was (the server's version does not replace it behind the
// operator's back). The next project checks do not fetch the server's
// version again, the failed recovery copy is told once, and a forced upload
// of the project ends as failed.
TEST_F(TProgramDisplayClientTest, TheServersNewerProjectLeavesAnOpenCopyWhoseEditsCannotBeKept) {
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    TKTRLANClientEngine* client = FollowServer(server);
    ASSERT_NE(client, nullptr);
    TKTRLANClientDownload* download = app::ProgramShowNetClientDownload();
    ASSERT_NE(download, nullptr);
    const QString project = Folder + QStringLiteral("/Kept here.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(Serve(server, project, 60 * Second));
    TMehrSpurProjekt* show = OpenServed(server, project);
    ASSERT_NE(show, nullptr);
    const QString local = show->ProjectFileName();
    const QByteArray opened = ReadAll(local);
    const int32_t id = show->ProjectID();
    ASSERT_NO_FATAL_FAILURE(EditHere(show));
    test::TBoxAnswers answers(
        [](TFormKTRDialogWithTimeOut& Box, const test::TShownBox&) { return Box.Button_YesOK; });
    ASSERT_NO_FATAL_FAILURE(BlockRecoveryCopies(local));
    const auto requests = [&] {
        return server.Requests.count(QStringLiteral("File ") + project) +
               server.Requests.count(QStringLiteral("File ") + local);
    };
    const auto log = [] { return test::ReadUtf16File(LogFileName()); };

    // The server saved a newer version and names it at its next check.
    ASSERT_TRUE(Serve(server, project, 90 * Second));
    const int64_t fileTime = (QDateTime::currentMSecsSinceEpoch() + 60000) * 10000 + 116444736000000000LL;
    const QString check = QStringLiteral("^SendProjectName=%1;%2;%3;")
                              .arg(server.Files[project].size())
                              .arg(fileTime)
                              .arg(show->ProjectLastSaveDateTime() + 1) +
                          project + KTRNETEndTag();
    // (Past the pause the first download left.)
    download->FDownloadFileNextTimeToRequestFromPos = 0;
    const qsizetype fetched = requests();
    server.SendText(check);
    // The download ends: refused, or (what must not happen) over the copy.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return requests() > fetched &&
                   (log().contains(QStringLiteral("Project not replaced: ") + local) || ReadAll(local) != opened);
        },
        30000))
        << server.Requests.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ReadAll(local), opened) << "the open copy's file was replaced";
    EXPECT_EQ(Main->ActiveProjekt(), show);
    EXPECT_EQ(show->ProjectID(), id);
    EXPECT_TRUE(show->FileDirty());
    EXPECT_EQ(requests(), fetched + 1);

    // The server's next checks (past the pause a download leaves) fetch
    // nothing.
    download->FDownloadFileNextTimeToRequestFromPos = 0;
    server.SendText(check);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return download->FDownloadInformation.contains(QStringLiteral("not replaced")); }, 20000))
        << download->FDownloadInformation.toStdString();
    server.SendText(check);
    TProgramHarness::RunFor(1000);
    EXPECT_EQ(requests(), fetched + 1) << server.Requests.join(QLatin1Char('|')).toStdString();

    // The server orders the project's upload: the download ends as failed.
    server.SendText(QStringLiteral("^ForceFileUpload=") + project + KTRNETEndTag());
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return log().contains(QStringLiteral("Receive file form server FAILED (File not found) for: ")) &&
                   !client->ReceiveFileFromServer_InProgress;
        },
        30000))
        << server.Requests.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(requests(), fetched + 2);
    EXPECT_EQ(ReadAll(local), opened);
    EXPECT_EQ(Main->ActiveProjekt(), show);
    int failures = 0;
    for (const test::TShownBox& b : answers.Shown)
        failures += b.Text.contains(QStringLiteral("Saving failed for: ")) ? 1 : 0;
    EXPECT_EQ(failures, 1) << answers.ShownText().toStdString();

    client->SetEnabled(false);
    UnblockRecoveryCopies(local);
    CloseWithoutConfirmation.store(true);
    Main->Project_Close();
    CloseWithoutConfirmation.store(false);
}

// A file sent inside the command stream: "^SendStringFileInPlace=" count ";"
// name ";", the bytes, a pad byte when the count is odd, the end tag.
QByteArray InPlaceMessage(const QString& Name, const QByteArray& Bytes) {
    QByteArray m = nethelp::TextToUTF16LE(QStringLiteral("^SendStringFileInPlace=%1;").arg(Bytes.size()) + Name +
                                          QLatin1Char(';'));
    m += Bytes;
    if (Bytes.size() % 2)
        m += ';';
    return m + nethelp::TextToUTF16LE(KTRNETEndTag());
}

// The server sends its heads' files inside the command stream. A project
// file sent that way replaces neither the copy the client has open nor the
// backup beside it (which may hold the operator's kept edits); a head's warp
// file arrives as sent.
TEST_F(TProgramDisplayClientTest, AProjectSentInTheCommandStreamReplacesNeitherTheOpenCopyNorItsBackup) {
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    TKTRLANClientEngine* client = FollowServer(server);
    ASSERT_NE(client, nullptr);
    const QString project = Folder + QStringLiteral("/In place.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(Serve(server, project, 60 * Second));
    TMehrSpurProjekt* show = OpenServed(server, project);
    ASSERT_NE(show, nullptr);
    const QString local = show->ProjectFileName();
    const QString backup = TVersions_Manager::BackupFileName(local, 0);
    {
        QFile kept(backup);
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("the operator's kept edits");
    }
    struct TCase {
        const char* What;
        QString Name;
        bool Taken;
    };
    const TCase cases[] = {
        {"the open copy", project, false},
        {"its backup", TVersions_Manager::BackupFileName(project, 0), false},
        {"a head's warp file", Folder + QStringLiteral("/Head 1.KTR_Warp"), true},
    };
    const QByteArray sent("sent in the command stream");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString target = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(c.Name, true, true);
        ASSERT_FALSE(target.isEmpty());
        const QByteArray before = ReadAll(target);
        server.SendRaw(InPlaceMessage(c.Name, sent));
        const QString ok = QStringLiteral("Q-Received file OK (%1 bytes): ").arg(sent.size()) + c.Name;
        const QString refused =
            QStringLiteral("Q-Received file FAILED (a project file is not taken from the command stream): ") + c.Name;
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                const QString log = test::ReadUtf16File(LogFileName());
                return log.contains(ok) || log.contains(refused);
            },
            20000));
        EXPECT_EQ(ReadAll(target), c.Taken ? sent : before) << target.toStdString();
    }
    EXPECT_EQ(Main->ActiveProjekt(), show);
    client->SetEnabled(false);
    QFile::remove(backup);
    CloseWithoutConfirmation.store(true);
    Main->Project_Close();
    CloseWithoutConfirmation.store(false);
}

// The server's shared editing names another version of the project the
// client has open: the client closes its copy and deletes it. A copy the
// operator edited here whose edits no recovery copy could take stays open,
// and so does its file.
TEST_F(TProgramDisplayClientTest, AnOutdatedCopyThatStaysOpenKeepsItsFile) {
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    TKTRLANClientEngine* client = FollowServer(server);
    ASSERT_NE(client, nullptr);
    const QString bare = QStringLiteral("Outdated.KTR_Project_Quovanta_Veldt");
    const QString project = Folder + QLatin1Char('/') + bare;
    ASSERT_TRUE(Serve(server, project, 60 * Second));
    TMehrSpurProjekt* show = OpenServed(server, project);
    ASSERT_NE(show, nullptr);
    const QString local = show->ProjectFileName();
    ASSERT_NO_FATAL_FAILURE(EditHere(show));
    // The operator answers the program's boxes (a failed save shows one).
    test::TBoxAnswers answers(
        [](TFormKTRDialogWithTimeOut& Box, const test::TShownBox&) { return Box.Button_YesOK; });
    ASSERT_NO_FATAL_FAILURE(BlockRecoveryCopies(local));
    // The client asks for the shared editing's base level; the answer names
    // another saved version.
    const QString request = QStringLiteral("^RequestNETEditRestoreBaseLevelIndex°");
    const QString baseLevel = OtherVersionsBaseLevel(bare, show);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            if (server.Requests.contains(request)) {
                server.Requests.removeAll(request);
                server.SendText(baseLevel);
            }
            return test::ReadUtf16File(LogFileName()).contains(QStringLiteral("] -> Closing + Deleting..."));
        },
        30000))
        << "the client did not drop its copy";
    // The drop has run with that line: its close and what became of the file.
    TProgramHarness::RunFor(500);
    const QString log = test::ReadUtf16File(LogFileName());
    EXPECT_TRUE(log.contains(QStringLiteral(" could not be kept in a recovery copy; the project stays open")));
    EXPECT_TRUE(log.contains(QStringLiteral(" -> Project stays open, not deleted [ ") + local));
    EXPECT_EQ(Main->ActiveProjekt(), show);
    EXPECT_TRUE(QFileInfo(local).isFile()) << "the file of the open project was deleted";
    EXPECT_TRUE(answers.Saw(QStringLiteral("Saving failed for: "))) << answers.ShownText().toStdString();
    client->SetEnabled(false);
    UnblockRecoveryCopies(local);
    CloseWithoutConfirmation.store(true);
    Main->Project_Close();
    CloseWithoutConfirmation.store(false);
}

// The server answers every request for the shared editing's base level
// with another version of the project the client has open, whose edits no
// recovery copy can take: the copy's close is refused once, and is not tried
// again at each answer while nothing changed; the base level is asked for
// again 5 s later, not at once.
TEST_F(TProgramDisplayClientTest, AnOutdatedCopyThatStaysOpenIsNotClosedAgainAtEachAnswer) {
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    TKTRLANClientEngine* client = FollowServer(server);
    ASSERT_NE(client, nullptr);
    const QString bare = QStringLiteral("Outdated again.KTR_Project_Quovanta_Veldt");
    const QString project = Folder + QLatin1Char('/') + bare;
    ASSERT_TRUE(Serve(server, project, 60 * Second));
    TMehrSpurProjekt* show = OpenServed(server, project);
    ASSERT_NE(show, nullptr);
    const QString local = show->ProjectFileName();
    ASSERT_NO_FATAL_FAILURE(EditHere(show));
    test::TBoxAnswers answers(
        [](TFormKTRDialogWithTimeOut& Box, const test::TShownBox&) { return Box.Button_YesOK; });
    ASSERT_NO_FATAL_FAILURE(BlockRecoveryCopies(local));
    const QString request = QStringLiteral("^RequestNETEditRestoreBaseLevelIndex°");
    const QString baseLevel = OtherVersionsBaseLevel(bare, show);
    int answered = 0;
    const auto answer = [&] {
        while (server.Requests.contains(request)) {
            server.Requests.removeOne(request);
            server.SendText(baseLevel);
            ++answered;
        }
    };
    const QString stays = QStringLiteral(" -> Project stays open, not deleted [ ") + local;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            answer();
            return test::ReadUtf16File(LogFileName()).contains(stays);
        },
        30000))
        << "the client did not try to drop its copy";
    const int before = answered;
    // Three seconds of the server answering whatever the client asks.
    TProgramHarness::RunUntil(
        [&] {
            answer();
            return false;
        },
        3000);
    const QString log = test::ReadUtf16File(LogFileName());
    EXPECT_EQ(log.count(stays), 1);
    EXPECT_EQ(log.count(QStringLiteral("] -> Closing + Deleting...")), 1);
    EXPECT_LE(answered - before, 1) << "the base level was asked for at once after each answer";
    EXPECT_EQ(Main->ActiveProjekt(), show);
    EXPECT_TRUE(QFileInfo(local).isFile());
    client->SetEnabled(false);
    UnblockRecoveryCopies(local);
    CloseWithoutConfirmation.store(true);
    Main->Project_Close();
    CloseWithoutConfirmation.store(false);
}

} // namespace programdisplayclient
} // namespace marlith
