// The client's replay of the server's edit steps on real projects and their
// real undo managers: a server project records edits, its step files reach
// the client's undo folder, and the client's messages and idle steps bring
// the client project to the server's state.

#include "model/ProjektFakes.h"
#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "core/Versions_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/Undo_Manager.h"
#include "network/shownet/KTRLANClientHostFake.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ClientDownload.h"
#include "network/shownet/KTR_LAN_ClientInterpreter.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace marlith {
namespace {

std::mutex NELogLock;
QStringList NELogLines;
void NELogHook(const QString& Text, bool, const QString&, bool) {
    const std::lock_guard<std::mutex> lock(NELogLock);
    NELogLines << Text;
}

class KTRLANClientNETEditTest : public test::TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        FOldHook = GetLogHook();
        NELogLines.clear();
        SetLogHook(&NELogHook);
        SetKTRNET_ClientProjectsPath(Folder(QStringLiteral("download")));
        Server = NewProjekt(Folder(QStringLiteral("server")) + QStringLiteral("/Gala.mp"), Timeline);
        Client = std::make_unique<TKTRLANClientEngine>();
        Client->SetHost(&HostFake);
        Interpreter = std::make_unique<TKTRLANClientInterpreter>(*Client, nullptr);
        Download = std::make_unique<TKTRLANClientDownload>(*Client, *Interpreter);
    }
    void TearDown() override {
        Download.reset();
        Interpreter.reset();
        Client.reset();
        HostFake.Project = nullptr;
        ClientTimeline.FProjekt = nullptr;
        ClientProjekt.reset();
        Server.reset();
        SetLogHook(FOldHook);
        TProjektTest::TearDown();
    }

    // The client's copy of the show in Folder, written to disk, with the
    // server's step files so far.
    void OpenClientProject(const QString& Folder) {
        ClientProjekt = NewProjekt(Folder + QStringLiteral("/Gala.mp"), ClientTimeline);
        QFile f(ClientProjekt->ProjectFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("project");
        f.close();
        HostFake.Project = ClientProjekt.get();
        HostFake.ProjectFile = ClientProjekt->ProjectFileName();
        HostFake.Opened = {HostFake.ProjectFile};
        CopyServerSteps();
    }
    void CopyServerSteps() {
        TUndo_Manager* server = Server->UndoManager();
        TUndo_Manager* client = ClientProjekt->UndoManager();
        for (int slot = 0; slot < server->EndungsIndex(); ++slot) {
            QFile::remove(client->SlotFileName(slot));
            ASSERT_TRUE(QFile::copy(server->SlotFileName(slot), client->SlotFileName(slot)));
        }
    }
    // An edit on the server: a control command added; its GUID.
    int32_t ServerAdds(int64_t Start, const QString& Text) {
        TCommandListmanager* m = Server->CommandListManager();
        auto* c = NewCommand<test::TFakeControlCommand>(m);
        c->SetAddress(0);
        c->SetStartZeit(Start);
        c->SetDauer(1000000);
        c->FText = Text;
        c->FNumber = static_cast<int32_t>(Text.size());
        c->SetComment(QStringLiteral("added ") + Text);
        m->Select(c);
        Server->UndoManager()->Merken(QStringLiteral("Add"), true, false, true);
        Server->UndoManager()->Merken(QStringLiteral("Add"), false, true, false);
        m->UnSelect(c);
        return c->CommandGUID();
    }
    bool ClientHas(int32_t Guid) {
        ClientProjekt->CommandListManager()->UpdateLists(true, true);
        return ClientProjekt->CommandListManager()->CommandOfGUID(Guid) != nullptr;
    }
    static qsizetype LogIndex(const QString& Part) {
        const std::lock_guard<std::mutex> lock(NELogLock);
        for (qsizetype i = 0; i < NELogLines.size(); ++i)
            if (NELogLines.at(i).contains(Part))
                return i;
        return -1;
    }
    void Message(const char* Keyword, const QString& Param) {
        QString p = Param;
        ASSERT_TRUE(Download->HandleMessage(QString::fromLatin1(Keyword), p));
    }
    // The server's execute message for the steps its undo manager holds now.
    void ExecuteServerSteps() {
        TUndo_Manager* u = Server->UndoManager();
        Message("^SendNETEditExecute=", QStringLiteral("Gala.mp;0;%1;%2;%3;0")
                                            .arg(u->UndoCount())
                                            .arg(u->EndungsIndex() - 1)
                                            .arg(u->NETEdit_NrEditings()));
    }
    // The base level the server answers with (no edits at the base).
    QString BaseLevel(int64_t Stamp) const {
        TUndo_Manager* u = Server->UndoManager();
        const int32_t ring = u->RingSize();
        return QStringLiteral("Gala.mp;%1;%2;0;0;%3;%4;0")
            .arg(Stamp)
            .arg(u->NETEdit_NrEditings())
            .arg((u->EndungsIndex() + ring - 1) % ring)
            .arg(u->UndoCount());
    }
    // The idle steps until the base-level request is out.
    void RequestBaseLevel() {
        Download->NETEditStep(ProgramClockMS());
        ASSERT_NE(Download->FNETEditNeedsRestoreBaseLevelIndexTimeOut, 0);
    }

    test::TKTRLANClientHostFake HostFake;
    test::TFakeMehrSpurControl ClientTimeline;
    std::unique_ptr<TMehrSpurProjekt> Server;
    std::unique_ptr<TMehrSpurProjekt> ClientProjekt;
    std::unique_ptr<TKTRLANClientEngine> Client;
    std::unique_ptr<TKTRLANClientInterpreter> Interpreter;
    std::unique_ptr<TKTRLANClientDownload> Download;
    TLogHookProc FOldHook = nullptr;
};

TEST_F(KTRLANClientNETEditTest, ChangedEditingsResetFirstThenTheServersStepsExecute) {
    const int32_t a = ServerAdds(10000000, QStringLiteral("A"));
    OpenClientProject(Folder(QStringLiteral("download")));
    RequestBaseLevel();
    Message("^SendNETEditBaseLevelIndex=", BaseLevel(ClientProjekt->ProjectLastSaveDateTime()));
    EXPECT_EQ(Download->FNETEditNeedsRestoreBaseLevelIndexTimeOut, 0);
    EXPECT_TRUE(Download->FNETEditNeedsResetToZeroIndex);
    Download->NETEditStep(ProgramClockMS());
    EXPECT_TRUE(ClientHas(a)) << NELogLines.join(QLatin1Char('\n')).toStdString();
    const qsizetype reset = LogIndex(QStringLiteral("NET-Editing: Reset to initial index[0, 0]...OK"));
    const qsizetype execute = LogIndex(QStringLiteral("NET-Edit: executing server edit steps (2, 1)"));
    EXPECT_GE(reset, 0);
    EXPECT_GT(execute, reset);
    // Nothing new: the next idle steps execute nothing.
    NELogLines.clear();
    Download->NETEditStep(ProgramClockMS());
    EXPECT_LT(LogIndex(QStringLiteral("executing server edit steps")), 0);

    // A second edit arrives as a step message with its step files.
    const int32_t b = ServerAdds(20000000, QStringLiteral("B"));
    CopyServerSteps();
    ExecuteServerSteps();
    Download->NETEditStep(ProgramClockMS());
    EXPECT_TRUE(ClientHas(a));
    EXPECT_TRUE(ClientHas(b));
}

// An edit beyond the client's project end: the project grows to a minute
// after the new command, as the server's did.
TEST_F(KTRLANClientNETEditTest, TheProjectGrowsWithAServerEditBeyondItsEnd) {
    constexpr int64_t Minute = 60 * 10000000LL;
    const int64_t start = 20 * Minute;
    const int32_t late = ServerAdds(start, QStringLiteral("Late"));
    OpenClientProject(Folder(QStringLiteral("download")));
    ASSERT_LT(ClientProjekt->ProjektLength(), start);
    RequestBaseLevel();
    Message("^SendNETEditBaseLevelIndex=", BaseLevel(ClientProjekt->ProjectLastSaveDateTime()));
    Download->NETEditStep(ProgramClockMS());
    EXPECT_EQ(ClientProjekt->ProjektLength(), start + 1000000 + Minute);
    EXPECT_TRUE(ClientHas(late));
}

TEST_F(KTRLANClientNETEditTest, EqualIndexAndEndingIndexAheadExecuteTwice) {
    ServerAdds(10000000, QStringLiteral("A"));
    OpenClientProject(Folder(QStringLiteral("download")));
    RequestBaseLevel();
    Message("^SendNETEditBaseLevelIndex=", BaseLevel(0));
    Download->NETEditStep(ProgramClockMS());
    NELogLines.clear();
    Message("^SendNETEditExecute=", QStringLiteral("Gala.mp;0;4;4;1;0"));
    Download->NETEditStep(ProgramClockMS());
    const qsizetype first = LogIndex(QStringLiteral("executing server edit steps (6, 5)"));
    const qsizetype second = LogIndex(QStringLiteral("executing server edit steps (4, 4)"));
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_EQ(ClientProjekt->UndoManager()->NETEdit_CurrentIndex(), 4);
    EXPECT_EQ(ClientProjekt->UndoManager()->NETEdit_CurrentEndingIndex(), 4);
}

TEST_F(KTRLANClientNETEditTest, AnotherVersionIsClosedAndOnlyADownloadedCopyDeleted) {
    struct TCase {
        const char* What;
        const char* Folder;
        bool CloseRefused;
        bool Deleted;
    };
    const TCase cases[] = {
        {"a downloaded copy", "download", false, true},
        {"a project of the same name elsewhere", "own", false, false},
        {"a downloaded copy whose close was refused", "download", true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        OpenClientProject(Folder(QString::fromLatin1(c.Folder)));
        const QString file = ClientProjekt->ProjectFileName();
        NELogLines.clear();
        HostFake.Calls.clear();
        HostFake.CloseRefused = c.CloseRefused;
        Message("^SendNETEditBaseLevelIndex=", BaseLevel(ClientProjekt->ProjectLastSaveDateTime() + 1));
        EXPECT_GE(LogIndex(QStringLiteral("] -> Closing + Deleting...")), 0);
        EXPECT_TRUE(HostFake.Calls.contains(QStringLiteral("Close ") + file));
        EXPECT_EQ(QFileInfo::exists(file), !c.Deleted);
        EXPECT_EQ(LogIndex(QStringLiteral(" -> Deleting Project OK")) >= 0, c.Deleted);
        EXPECT_EQ(LogIndex(QStringLiteral(" -> Project stays open, not deleted")) >= 0, c.CloseRefused);
        HostFake.CloseRefused = false;
        HostFake.Project = nullptr;
        ClientTimeline.FProjekt = nullptr;
        ClientProjekt.reset();
    }
}

// A project of another version whose close is refused (its edits could not
// be kept) is not closed again at each of the server's answers: only once
// the project or the server's version changed. The base level is asked for
// again 5 s later, not at the next idle pass.
TEST_F(KTRLANClientNETEditTest, AnotherVersionWhoseCloseWasRefusedIsClosedAgainOnlyAfterAChange) {
    OpenClientProject(Folder(QStringLiteral("download")));
    const QString file = ClientProjekt->ProjectFileName();
    const int64_t other = ClientProjekt->ProjectLastSaveDateTime() + 1;
    HostFake.CloseRefused = true;
    const QString close = QStringLiteral("Close ") + file;
    struct TStep {
        const char* What;
        int64_t Stamp;
        bool ChangeHere; // the project's dirty flag turns
        int Closes;      // the closes asked for so far
    };
    const TStep steps[] = {
        {"the server's first answer", other, false, 1},
        {"the same answer again", other, false, 1},
        {"and again", other, false, 1},
        {"the project changed here", other, true, 2},
        {"the server's version changed", other + 1, false, 3},
        {"the same again", other + 1, false, 3},
    };
    for (const TStep& st : steps) {
        SCOPED_TRACE(st.What);
        if (st.ChangeHere)
            ClientProjekt->SetFileDirty(!ClientProjekt->FileDirty());
        Message("^SendNETEditBaseLevelIndex=", BaseLevel(st.Stamp));
        EXPECT_EQ(HostFake.Calls.count(close), st.Closes) << HostFake.Calls.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(QFileInfo::exists(file));
        // The next request waits: none goes out at the next idle passes.
        const int64_t now = ProgramClockMS();
        const int64_t asked = Download->FNETEditNeedsRestoreBaseLevelIndexTimeOut;
        EXPECT_GE(asked, now + 4000);
        Download->NETEditStep(now);
        EXPECT_EQ(Download->FNETEditNeedsRestoreBaseLevelIndexTimeOut, asked);
        // Once the wait passed, the base level is asked for again.
        Download->NETEditStep(asked);
        EXPECT_EQ(Download->FNETEditNeedsRestoreBaseLevelIndexTimeOut, asked + 1000);
    }
    HostFake.CloseRefused = false;
}

// The server's steps overwrite the commands they touch in the client's
// project: edits made in it here (a project opened before this program
// followed the server) go into a recovery copy before the first step, once;
// a project without such edits gets no copy, nor with later steps. Edits
// the operator makes here between the server's steps go into a copy before
// the next step.
TEST_F(KTRLANClientNETEditTest, OwnEditsGoIntoARecoveryCopyBeforeTheFirstOfTheServersSteps) {
    const int32_t a = ServerAdds(10000000, QStringLiteral("A"));
    struct TCase {
        const char* What;
        bool EditedHere;
        bool EditedBetweenSteps;
    };
    const TCase cases[] = {
        {"edited here", true, false},
        {"as it was opened", false, false},
        {"edited here between the server's steps", false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        OpenClientProject(Folder(QStringLiteral("download")));
        const QString file = ClientProjekt->ProjectFileName();
        const QString recovery = TVersions_Manager::BackupFileName(file, 0);
        QFile::remove(recovery);
        QFile::remove(TVersions_Manager::BackupFileName(file, 1));
        int32_t own = -1;
        if (c.EditedHere) {
            TCommandListmanager* m = ClientProjekt->CommandListManager();
            auto* command = NewCommand<test::TFakeControlCommand>(m);
            command->SetAddress(0);
            command->SetStartZeit(30000000);
            command->SetDauer(1000000);
            own = command->CommandGUID();
            ClientProjekt->SetFileDirty(true);
            ASSERT_TRUE(ClientHas(own));
        }
        NELogLines.clear();
        RequestBaseLevel();
        Message("^SendNETEditBaseLevelIndex=", BaseLevel(ClientProjekt->ProjectLastSaveDateTime()));
        Download->NETEditStep(ProgramClockMS());
        EXPECT_TRUE(ClientHas(a)) << NELogLines.join(QLatin1Char('\n')).toStdString();
        const QString kept = QStringLiteral("the changes of ") + file + QStringLiteral(" are kept in ") + recovery;
        EXPECT_EQ(LogIndex(kept) >= 0, c.EditedHere) << NELogLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(QFileInfo(recovery).isFile(), c.EditedHere);
        if (c.EditedBetweenSteps) {
            // An edit of the operator, recorded for undo as every edit is.
            TUndo_Manager* undo = ClientProjekt->UndoManager();
            const int32_t steps = undo->UndoCount();
            undo->Merken(QStringLiteral("Edit here"), true, true, false);
            undo->Merken(QStringLiteral("Edit here"), false, true, false);
            ASSERT_GT(undo->UndoCount(), steps);
        }
        {
            // The next step of the server: the project was seen already.
            NELogLines.clear();
            const int32_t b = ServerAdds(20000000, QStringLiteral("B"));
            CopyServerSteps();
            ExecuteServerSteps();
            Download->NETEditStep(ProgramClockMS());
            EXPECT_TRUE(ClientHas(b));
            EXPECT_EQ(QFileInfo(recovery).isFile(), c.EditedHere || c.EditedBetweenSteps);
            EXPECT_EQ(LogIndex(kept) >= 0, c.EditedBetweenSteps) << NELogLines.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(QFileInfo(TVersions_Manager::BackupFileName(file, 1)).exists());
        }
        HostFake.Project = nullptr;
        ClientTimeline.FProjekt = nullptr;
        ClientProjekt.reset();
    }
}

TEST_F(KTRLANClientNETEditTest, AStepWhileLoadingAsksForTheBaseLevelAgain) {
    OpenClientProject(Folder(QStringLiteral("download")));
    RequestBaseLevel();
    Message("^SendNETEditBaseLevelIndex=", BaseLevel(0));
    HostFake.Loading = true;
    Message("^SendNETEditExecute=", QStringLiteral("Gala.mp;0;2;1;1;0"));
    EXPECT_GE(LogIndex(QStringLiteral("Processing of NET-Editing execute-index actually not possible, requesting new update...")), 0);
    EXPECT_TRUE(Download->FNETEditNeedsRestoreBaseLevelIndex);
    // Nothing runs while loading; afterwards the base level is asked for,
    // again every 1000 ms until answered.
    Download->NETEditStep(ProgramClockMS());
    EXPECT_EQ(Download->FNETEditNeedsRestoreBaseLevelIndexTimeOut, 0);
    HostFake.Loading = false;
    const int64_t now = ProgramClockMS();
    Download->NETEditStep(now);
    EXPECT_EQ(Download->FNETEditNeedsRestoreBaseLevelIndexTimeOut, now + 1000);
    Download->NETEditStep(now + 1000); // timed out: asked again
    EXPECT_EQ(Download->FNETEditNeedsRestoreBaseLevelIndexTimeOut, now + 2000);
}

} // namespace
} // namespace marlith
