#include "CoreTestFiles.h"
#include "core/Globale_Definitionen.h"
#include "core/SearchPath_Manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::test;

struct SearchPathFixture : ::testing::Test {
    QTemporaryDir Root;
    int64_t Now = 1000;
    std::unique_ptr<TSearchPathManager> M;

    void SetUp() override {
        QFile::remove(SearchPathFileName());
        M = std::make_unique<TSearchPathManager>([this] { return Now; });
        // These tests look at what a build leaves, also on a slow machine.
        M->SetMainThreadWaitMS(SearchIndexOtherThreadWaitMS);
        // The program folder would otherwise be indexed first.
        M->SetFirstSearchPath(Root.path() + "/first/x.kpr");
        QDir().mkpath(Root.path() + "/first");
        M->SetSearchPath(Root.path() + "/media");
    }
    QString P(const QString& Rel) const { return Root.path() + "/" + Rel; }
    bool Search(QString& Name, bool CanRekurse = true) { return M->SearchFile(Name, CanRekurse, false, false, false); }
};

TEST_F(SearchPathFixture, NamesThatNeedNoSearchComeBackUnchanged) {
    for (const QString& url : {QStringLiteral("http://host/clip.avi"), QStringLiteral("//server/share/clip.avi")}) {
        QString name = url;
        EXPECT_TRUE(Search(name));
        EXPECT_EQ(name, url);
    }
    M->SetDisabled(true);
    QString missing = P("nowhere/clip.avi");
    EXPECT_TRUE(Search(missing));
    EXPECT_EQ(missing, P("nowhere/clip.avi"));
    EXPECT_EQ(M->RebuildCount(), 0);
}

TEST_F(SearchPathFixture, EmptyIndexIsBuiltOnceEvenWithoutRekurse) {
    WriteTestFile(P("media/a/other.avi"));
    QString name = P("gone/clip.avi");
    EXPECT_FALSE(Search(name, false));
    EXPECT_EQ(name, P("gone/clip.avi"));
    EXPECT_EQ(M->RebuildCount(), 1);
    EXPECT_TRUE(M->IndexedFolders().contains(P("media/a/")));
}

TEST_F(SearchPathFixture, CandidateSharingTheLongestTrailingPathWins) {
    WriteTestFile(P("media/show2/clip.avi"));
    WriteTestFile(P("media/show1/media/clip.avi"));
    WriteTestFile(P("media/aaa/clip.avi"));
    // Folder names count whole: "Megagala" (indexed first) does not end in
    // "Gala".
    WriteTestFile(P("media/a/Megagala/front.avi"));
    WriteTestFile(P("media/b/Gala/front.avi"));
    struct Case {
        QString Named;
        QString Found;
    } cases[] = {
        {QStringLiteral("X:\\show1\\media\\clip.avi"), P("media/show1/media/clip.avi")},
        {QStringLiteral("X:\\elsewhere\\show2\\clip.avi"), P("media/show2/clip.avi")},
        {QStringLiteral("D:\\Shows\\Gala\\front.avi"), P("media/b/Gala/front.avi")},
        {QStringLiteral("/gone/gala/Front.avi"), P("media/b/Gala/front.avi")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Named.toStdString());
        QString name = c.Named;
        ASSERT_TRUE(Search(name));
        EXPECT_EQ(name, c.Found);
    }
}

// A file of one name in several search paths, with nothing in the name
// that tells them apart, is taken from the path listed first.
TEST_F(SearchPathFixture, TheSearchPathListedFirstWins) {
    WriteTestFile(P("zeta/clip.avi"));
    WriteTestFile(P("alpha/sub/clip.avi"));
    const QStringList orders[] = {{P("zeta"), P("alpha")}, {P("alpha"), P("zeta")}};
    for (const QStringList& order : orders) {
        SCOPED_TRACE(order.join(' ').toStdString());
        M->SetSearchPath(order.join('\n'));
        QString name = QStringLiteral("X:\\clip.avi");
        ASSERT_TRUE(Search(name));
        EXPECT_TRUE(name.startsWith(order.front() + '/')) << name.toStdString();
    }
}

// A path written on Windows names the file kept under the same folders
// here, also outside every search path and before another of its name in
// them.
TEST_F(SearchPathFixture, AWindowsPathTakesTheFileUnderTheSameFolders) {
    WriteTestFile(P("elsewhere/Gala/clip.avi"));
    WriteTestFile(P("media/Gala/clip.avi"));
    QString name = QStringLiteral("C:") + QString(P("elsewhere/Gala/clip.avi")).replace('/', '\\');
    ASSERT_TRUE(Search(name));
    EXPECT_EQ(name, P("elsewhere/Gala/clip.avi"));
}

// While a project loads, a file found under another name (another letter
// case counts: it is another path) is handed on, so that the project is
// marked changed; a file where the project names it is not.
TEST_F(SearchPathFixture, AFileFoundUnderAnotherNameWhileLoadingIsHandedOn) {
    WriteTestFile(P("media/sub/Clip.avi"));
    QStringList handed;
    TSearchPathHooks hooks;
    hooks.IsProjectLoading = [] { return true; };
    hooks.ProjectModifiedWhileLoading = [&](const QString& Requested, const QString& Found) {
        handed << Requested + " -> " + Found;
    };
    M->SetHooks(hooks);
    struct Case {
        QString Named;
        bool Handed;
    } cases[] = {
        {P("media/sub/Clip.avi"), false},
        {P("media/sub/clip.AVI"), true},
        {QStringLiteral("X:\\gone\\Clip.avi"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Named.toStdString());
        handed.clear();
        QString name = c.Named;
        ASSERT_TRUE(Search(name));
        EXPECT_EQ(name, P("media/sub/Clip.avi"));
        EXPECT_EQ(handed, c.Handed ? QStringList{c.Named + " -> " + name} : QStringList{});
    }
    M->SetHooks({});
}

TEST_F(SearchPathFixture, NameInAnotherLetterCaseIsFound) {
    WriteTestFile(P("media/sub/clip.avi"));
    QString name = QStringLiteral("E:\\Show\\Clip.AVI");
    ASSERT_TRUE(Search(name));
    EXPECT_EQ(name, P("media/sub/clip.avi"));
}

TEST_F(SearchPathFixture, FailingSearchesRebuildAtMostEveryFiveMinutes) {
    // Also past 2^32 ms of running time, where a 32-bit limit wraps.
    for (int64_t start : {int64_t(1000), int64_t(1) << 32}) {
        SCOPED_TRACE(start);
        M->ClearSearchCache(true);
        M->SetNext_AllowedUpdateTime(0);
        const int before = M->RebuildCount();
        Now = start;
        WriteTestFile(P("media/x.avi"));
        QString a = P("gone/a.avi");
        EXPECT_FALSE(Search(a));
        EXPECT_EQ(M->RebuildCount(), before + 1);
        Now = start + 299'000;
        QString b = P("gone/b.avi");
        EXPECT_FALSE(Search(b));
        EXPECT_EQ(M->RebuildCount(), before + 1);
        Now = start + 300'000;
        QString c = P("gone/c.avi");
        EXPECT_FALSE(Search(c));
        EXPECT_EQ(M->RebuildCount(), before + 2);
    }
}

// The folder of each project opened joins the index, but a flood of
// opens in ever new folders never rebuilds it sooner than every five
// minutes.
TEST_F(SearchPathFixture, AnotherFirstFolderJoinsTheIndexWithoutARebuild) {
    WriteTestFile(P("media/x.avi"));
    QString name = P("gone/a.avi");
    Search(name);
    ASSERT_EQ(M->RebuildCount(), 1);
    M->SetFirstSearchPath(Root.path() + "/FIRST/other.kpr");
    EXPECT_FALSE(M->IndexedFolders().isEmpty());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString folder = QStringLiteral("show%1/").arg(i);
        WriteTestFile(P(folder + "clip.avi"));
        M->SetFirstSearchPath(P(folder + "show.kpr"));
        QString clip = QStringLiteral("X:\\old\\clip.avi");
        EXPECT_TRUE(Search(clip));
        EXPECT_EQ(clip, P(folder + "clip.avi"));
        QString missing = P("gone/b.avi");
        EXPECT_FALSE(Search(missing));
    }
    EXPECT_EQ(M->RebuildCount(), 1);
    EXPECT_TRUE(M->IndexedFolders().contains(P("media/")));
}

// The system's folders are never indexed, and a deep tree only so far.
TEST_F(SearchPathFixture, SystemFoldersAreNeverIndexedAndDepthIsBounded) {
    for (const char* f : {"/", "/proc", "/proc/1", "/sys/class", "/dev", "/run/user", "//proc/"})
        EXPECT_TRUE(IsSystemFolderForSearch(QString::fromLatin1(f))) << f;
    for (const char* f : {"/home/show", "/procedures", "/media/run"})
        EXPECT_FALSE(IsSystemFolderForSearch(QString::fromLatin1(f))) << f;
    QString deep = P("media");
    for (int i = 0; i < SearchIndexMaxDepth + 3; ++i)
        deep += QStringLiteral("/lvl%1").arg(i);
    WriteTestFile(deep + "/deep.avi");
    // A project opened from the root, and a link into /proc below a path.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc"), P("media/proc")));
    M->SetFirstSearchPath(QStringLiteral("/show.kpr"));
    QString name = P("gone/deep.avi");
    EXPECT_FALSE(Search(name));
    const QStringList folders = M->IndexedFolders();
    EXPECT_FALSE(folders.contains(QStringLiteral("/")));
    EXPECT_TRUE(folders.filter(QStringLiteral("/proc")).isEmpty()) << folders.join(' ').toStdString();
    EXPECT_TRUE(folders.contains(P("media/")));
    EXPECT_EQ(folders.filter(QStringLiteral("/lvl")).size(), SearchIndexMaxDepth);
}

TEST_F(SearchPathFixture, LinkLoopIsIndexedOnce) {
    WriteTestFile(P("media/a/x.avi"));
    ASSERT_TRUE(QFile::link(P("media"), P("media/a/loop")));
    ASSERT_TRUE(QFile::link(P("media/a"), P("media/twin")));
    QString name = P("gone/missing.avi");
    EXPECT_FALSE(Search(name));
    const QStringList folders = M->IndexedFolders();
    EXPECT_EQ(folders.filter(QStringLiteral("/media/")).size(), 2) << folders.join(' ').toStdString();
}

// A file fetched from the show server takes as long as the server does:
// meanwhile another thread's use of the manager does not wait for it, and
// the fetched file is the answer.
TEST_F(SearchPathFixture, AFetchFromTheServerKeepsNoOtherThreadWaiting) {
    std::vector<std::thread> waiting;
    bool otherGotThrough = false;
    int fetches = 0;
    TSearchPathHooks hooks;
    hooks.ReceiveFileFromServer = [&](QString& FileName, int, bool, bool) {
        ++fetches;
        auto got = std::make_shared<std::atomic<bool>>(false);
        std::thread other([this, got] {
            (void)M->FirstSearchPath();
            *got = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!*got && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        otherGotThrough = *got;
        if (*got)
            other.join();
        else
            waiting.push_back(std::move(other)); // it gets in once the search has returned
        FileName = P("fetched/clip.avi");
        WriteTestFile(FileName);
        return true;
    };
    M->SetHooks(hooks);
    QString name = P("server-only/clip.avi");
    EXPECT_TRUE(M->SearchFile(name, true, false, false, true));
    for (std::thread& t : waiting)
        t.join();
    EXPECT_TRUE(otherGotThrough) << "another thread waited for the fetch";
    EXPECT_EQ(name, P("fetched/clip.avi"));
    EXPECT_EQ(fetches, 1);
    M->SetHooks({});
}

TEST(SearchPathFile, ReadInEachStoredEncoding) {
    const QString umlaut = QString::fromUtf8("/Shows/Gr\xC3\xBC\xC3\x9F" "e");
    struct Case {
        const char* Label;
        QByteArray Content;
    } cases[] = {
        {"utf-8", umlaut.toUtf8() + "\n/b\n"},
        {"utf-16", QByteArray("\xFF\xFE", 2) +
                       QByteArray(reinterpret_cast<const char*>((umlaut + "\r\n/b").utf16()), (umlaut.size() + 4) * 2)},
        {"8-bit", umlaut.toLatin1() + "\r\n/b\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        QDir().mkpath(Path_Configuration());
        QFile::remove(SearchPathFileName());
        WriteTestFile(SearchPathFileName(), c.Content);
        TSearchPathManager m;
        EXPECT_EQ(m.SearchPath(), umlaut + "\n/b");
    }
    TSearchPathManager m;
    m.SetSearchPath(umlaut);
    EXPECT_EQ(ReadTestFile(SearchPathFileName()), umlaut.toUtf8() + "\n");
}

