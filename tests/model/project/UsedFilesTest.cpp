// The used files of a project: one entry per file, folder watches on local
// folders, moved files found by name, and changed files reloaded.

#include "support/TestEnv.h"
#include "model/ModelFakes.h"

#include "core/Globale_Definitionen_Drives.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace marlith;
using namespace marlith::test;

// A command that plays the files it is given and records its reloads.
class TUsingFilesCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    // The descriptor is a function-local static, so it is built on the first call and every caller
    // gets the same address.
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TUsingFilesCommand>(
            "TUsingFilesCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
            [](TCommandClassFacts& F) {
                F.CommandName = "UsingFiles";
                F.MAXAddress = 15;
            });
        return &Info;
    }
    // The command's names are appended to what the list already holds, duplicates included, and
    // the result is true only if this command contributed at least one name.
    bool UsedFileNamesToStringList(QStringList& AStringList) override {
        AStringList += Files;
        return !Files.isEmpty();
    }
    // Records the command itself, so a test can check both how often and in which order commands
    // reload. Reloads must be set before this runs; Uses() does that.
    void UsedFilesWereUpdated() override { Reloads->push_back(this); }
    QStringList Files;
    std::vector<TCustomCommand*>* Reloads = nullptr;
};

class UsedFilesTest : public TModelTest {
protected:
    // The base set-up comes first because the lines after it use Manager. The used-files clock
    // then reads Now, so time on that clock passes only when a test adds to it.
    void SetUp() override {
        TModelTest::SetUp();
        Manager->SetUsedFilesClockForTesting([this] { return Now; });
        TUsedFilesMediaState media;
        // InEffect is read when the manager calls, not here, so a test may fill it after SetUp.
        // Whatever the passed vector held is replaced.
        media.CommandsInEffect = [this](std::vector<TCustomCommand*>& C) { C = InEffect; };
        Manager->SetUsedFilesMediaState(media);
    }
    TUsingFilesCommand* Uses(QStringList Files) {
        // The first argument grows with the number of commands: 0 for the first, 1000 for the
        // second, 2000 for the third.
        auto* c = Add<TUsingFilesCommand>(int64_t(Commands.size()) * 1000, 100);
        c->Files = std::move(Files);
        c->Reloads = &Reloads;
        Commands.push_back(c);
        return c;
    }
    void Rebuild() {
        Manager->ForceRecalcCommandsWithUsedFilesList();
        Manager->RecalcCommandsWithUsedFilesList();
    }
    // Writes a file below the temporary folder, creating its folders as needed, and returns the
    // full path. Opening with WriteOnly truncates, so a second call with the same name replaces
    // the content. The file is closed when f goes out of scope, before the caller uses it.
    QString File(const QString& Rel, const QByteArray& Content = "x") {
        const QString name = Dir.path() + "/" + Rel;
        QDir().mkpath(QFileInfo(name).path());
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Content);
        return name;
    }
    // Idle passes 10 ms apart until Condition holds (bounded).
    bool IdleUntil(const std::function<bool()>& Condition) {
        // Each try runs an idle pass before asking Condition, with the clock moved on first: 1000,
        // 1011, 1022 and so on.
        return WaitFor([&] {
            Now += 11;
            Manager->IdleAction(Now);
            return Condition();
        });
    }

    QTemporaryDir Dir;
    int64_t Now = 1000;
    std::vector<TUsingFilesCommand*> Commands;
    std::vector<TCustomCommand*> InEffect;
    std::vector<TCustomCommand*> Reloads;
};

// Both commands name the clip, so two commands are counted but the clip is listed once. The
// network name is expected ahead of it, and only the local media folder appears among the watches,
// with a trailing slash.
TEST_F(UsedFilesTest, OneEntryAndOneWatchPerFileNetworkNamesUnwatched) {
    const QString clip = File("media/clip.avi");
    Uses({clip});
    Uses({clip, QStringLiteral("//server/share/b.avi")});
    Rebuild();
    EXPECT_EQ(Manager->CommandsWithUsedFilesCount(), 2);
    EXPECT_EQ(Manager->UsedFilesList(), QStringList({QStringLiteral("//server/share/b.avi"), clip}));
    const auto folders = Manager->UsedFoldersWatchState();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].first, Dir.path() + "/media/");
    EXPECT_EQ(folders[0].second, 1);
}

// The search rewrites its argument on success and leaves it as it was on failure. Both stored
// files are called clip.avi, so the rest of the path decides: c/show gives b, while A/show, which
// differs from a only in case, gives a.
TEST_F(UsedFilesTest, MovedFileIsFoundByTheClosestStoredName) {
    const QString a = File("a/show/clip.avi");
    const QString b = File("b/show/clip.avi");
    Uses({a, b});
    Rebuild();
    QString asked = Dir.path() + "/c/show/clip.avi";
    ASSERT_TRUE(Manager->SearchFileNameInUsedFiles(asked));
    EXPECT_EQ(asked, b);
    QString exact = Dir.path() + "/A/show/clip.avi";
    ASSERT_TRUE(Manager->SearchFileNameInUsedFiles(exact));
    EXPECT_EQ(exact, a);
    // A stored file that is gone is never offered.
    QFile::remove(b);
    // File a still exists under the same name, yet the search is expected to fail rather than fall
    // back to it.
    QString again = Dir.path() + "/c/show/clip.avi";
    EXPECT_FALSE(Manager->SearchFileNameInUsedFiles(again));
    EXPECT_EQ(again, Dir.path() + "/c/show/clip.avi");
}

TEST_F(UsedFilesTest, ChangedFileReloadsItsCommandsOnceCommandsInEffectFirst) {
    const QString clip = File("media/clip.avi");
    const QString other = File("other/still.png");
    // The command in effect is added last, so the expected reload order cannot come from the order
    // of adding.
    auto* later = Uses({clip});
    auto* untouched = Uses({other});
    auto* inEffect = Uses({clip});
    InEffect = {inEffect};
    Rebuild();
    // An idle pass runs before the file changes, and both folders must be listed by then.
    Now += 20;
    Manager->IdleAction(Now);
    ASSERT_EQ(Manager->UsedFoldersWatchState().size(), 2u);

    // The content grows from 1 byte to 15, so the file differs in size and not only in its time
    // stamp.
    File("media/clip.avi", "changed content");
    ASSERT_TRUE(IdleUntil([&] { return Reloads.size() >= 2; })) << Reloads.size();
    EXPECT_EQ(Reloads, (std::vector<TCustomCommand*>{inEffect, later}));
    EXPECT_FALSE(Manager->ScanForChangedFilesInProgress());
    // Five more passes move the clock on by 55; a repeated reload would show up as a third entry.
    for (int i = 0; i < 5; ++i)
        Manager->IdleAction(Now += 11);
    EXPECT_EQ(Reloads.size(), 2u);
    (void)untouched;
}

// The watch has to be in place before the folder goes, hence the check in between. Only the
// request for a rebuild is tested, read straight after the idle pass that raised it.
TEST_F(UsedFilesTest, DeletedWatchedFolderAsksForARebuild) {
    const QString clip = File("gone/clip.avi");
    Uses({clip});
    Rebuild();
    Manager->IdleAction(Now += 20);
    ASSERT_EQ(Manager->UsedFoldersWatchState().at(0).second, 1);
    ASSERT_TRUE(QDir(Dir.path() + "/gone").removeRecursively());
    EXPECT_TRUE(IdleUntil([&] { return Manager->FNeedsRecalcCommandsWithUsedFilesList.load(); }));
}

TEST_F(UsedFilesTest, RepaintRequestsNameTheTrackClass) {
    std::vector<TSpurControlClass> tracks;
    Manager->OnRePaintAreaInTracks = [&](int64_t, int64_t, TSpurControlClass T, int32_t, TCommandClass) {
        tracks.push_back(T);
    };
    // A null command class is reported as CustomSpurControlClass(), while a fake command's class
    // is reported as its own track class.
    Manager->RePaintAreaInTracks(0, 10, nullptr, 0);
    Manager->RePaintAreaInTracks(0, 10, TFakeControlCommand::Class(), 1);
    EXPECT_EQ(tracks, (std::vector<TSpurControlClass>{CustomSpurControlClass(), FakeControlTrackClass()}));
}

// A deletion while the show plays rebuilds the lists in its lock's leave:
// what asks the file system about the used files and their folders (a
// network mount that answers slowly, here one that waits for the test)
// happens after the lock is let go, so readers such as the mixer's refills
// get in meanwhile.
TEST_F(UsedFilesTest, TheFileSystemIsAskedAboutUsedFilesOutsideTheListsLock) {
    Uses({File("media/kept.avi")});
    TUsingFilesCommand* gone = Uses({File("media/gone.avi")});
    Rebuild();
    ASSERT_EQ(Manager->UsedFilesList().size(), 2);

    // Two signals order the threads: asked tells the test that the rebuild has reached the mount
    // table, answer lets the rebuild go on.
    std::promise<void> asked, answer;
    std::shared_future<void> answered = answer.get_future().share();
    std::atomic<bool> first{true};
    // Installed after Rebuild(), so the first call to be held up belongs to the deletion.
    SetMountTableSourceForTesting([&] {
        // Only the first call signals and waits, because setting a promise twice throws. Later
        // calls answer at once.
        if (first.exchange(false)) {
            asked.set_value();
            answered.wait_for(std::chrono::seconds(60));
        }
        TMountEntry root;
        root.MountPoint = QStringLiteral("/");
        root.Kind = dkFixed;
        return std::vector<TMountEntry>{root};
    });
    // The deletion needs its own thread, since this one plays the reader while the deletion is
    // held up.
    std::thread deleter([&] { gone->DeleteCommand(); });
    const bool reached = asked.get_future().wait_for(std::chrono::milliseconds(ScaledTimeOutMS(10000))) ==
                         std::future_status::ready;
    EXPECT_TRUE(reached) << "the rebuild did not look at the folders";
    bool readerGotIn = false;
    // Entering proves something only while the rebuild is waiting, so reached is checked first.
    if (reached && Manager->Enter_CS_CommandListManager(false, nullptr, 100)) {
        readerGotIn = true;
        Manager->Leave_CS_CommandListManager(false, nullptr);
    }
    // The answer must come before the join, or the join would sit out the 60-second wait.
    answer.set_value();
    deleter.join();
    // The source refers to locals of this test, so it is removed before they go, and only after
    // the thread that calls it has ended.
    SetMountTableSourceForTesting(nullptr);
    EXPECT_TRUE(readerGotIn) << "the lists were held while the file system was asked";
    EXPECT_EQ(Manager->UsedFilesList(), QStringList{Dir.path() + "/media/kept.avi"});
    // Both files lay in the media folder, so its watch stays for the one that is left.
    EXPECT_EQ(Manager->UsedFoldersWatchState().size(), 1u);
}
