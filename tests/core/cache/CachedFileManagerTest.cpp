/*
 * Exercises a file cache that keeps a list of its entries in an INI-like file beside the cached
 * files: loading and saving it, adding, evicting and moving entries, the lock, and the questions
 * put to the operator. The fixture gives each test a fresh temporary folder and a manager with
 * fixed free space and a simple file filter. Questions go through a message box hook, which notes
 * the text in the fixture's log and returns the answer set there, so a test sets Ask.Answer before
 * the call that may ask. With Probe set, the hook also tries from a second thread whether the
 * manager's lock is free during the question.
 */
#include "../CoreTestFiles.h"
#include "core/CachedFile_Manager.h"
#include "core/Datei_SectionItem.h"
#include "core/MessageBox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace {

// Questions asked so far and the answer to give.
struct TAskLog {
    QStringList Texts;
    int Answer = IDNO;
    // When set, each question checks that a loader thread gets this
    // manager meanwhile (its lock is free while the question waits).
    TCachedFileAccessManager* Probe = nullptr;
    // Texts of the questions during which the second thread could not get the lock; expected to
    // stay empty.
    QStringList LockedDuring;
    // Loaders still waiting for the lock when their question was answered;
    // joined once the lock is given back.
    std::vector<std::thread> Waiting;
    // Call this only after the call that asked has returned. Joining inside the hook could wait
    // for ever, because the lock may be held further up the same call stack. The threads have to
    // be joined at some point, as destroying a joinable std::thread ends the program.
    void JoinWaiting() {
        for (std::thread& t : Waiting)
            t.join();
        Waiting.clear();
    }
};
// The hook is a plain function and finds the running test's log through this pointer. While it is
// null, questions are answered with No.
TAskLog* CurrentAsk = nullptr;
int RecordingMessageBox(const QString& Text, const QString&, uint32_t, int) {
    if (!CurrentAsk)
        return IDNO;
    CurrentAsk->Texts << Text;
    if (TCachedFileAccessManager* m = CurrentAsk->Probe) {
        // Shared ownership, because the thread may outlive this call when the lock is held.
        auto got = std::make_shared<std::atomic<bool>>(false);
        std::thread loader([m, got] {
            m->GetFileInfosCount();
            *got = true;
        });
        // Five seconds are the limit for calling the lock held. When it is free the loop ends
        // after a few milliseconds, so only a failing case takes the full time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!*got && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (*got) {
            loader.join();
        } else {
            CurrentAsk->LockedDuring << Text;
            // It gets the lock once the question is answered and whoever
            // holds the lock has given it back.
            CurrentAsk->Waiting.push_back(std::move(loader));
        }
    }
    return CurrentAsk->Answer;
}

// Reports 2^50 bytes free, so the real disk of the machine does not start an eviction, and refuses
// files ending in .no to have an unusable kind at hand.
class TestManager : public TCachedFileAccessManager {
public:
    using TCachedFileAccessManager::TCachedFileAccessManager;
    int64_t FreeBytes_Location() override { return int64_t(1) << 50; }
    bool IsUsableFile(const QString& FileName) override { return !FileName.endsWith(QStringLiteral(".no")); }
};

class CachedFileManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        CurrentAsk = &Ask;
        SetMessageBoxHook(&RecordingMessageBox);
    }
    // The log is a member of the fixture and goes with it, so neither the hook nor the pointer may
    // stay behind.
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        CurrentAsk = nullptr;
    }
    // The result ends in a slash, so file names can be appended directly and it can be compared
    // with CacheLocation().
    QString Folder(const QString& Name) {
        const QString f = Dir.path() + QLatin1Char('/') + Name + QLatin1Char('/');
        QDir().mkpath(f);
        return f;
    }
    // Prefix marks the files that belong to this cache. Setting the location can already ask a
    // question, so the log has to be in place before.
    std::unique_ptr<TestManager> MakeManager(const QString& Location, const QString& Prefix = "KTR_CT_") {
        auto m = std::make_unique<TestManager>(QStringLiteral("TestCache"), Prefix);
        m->SetCacheLocation(Location);
        return m;
    }
    // A sparse file of Size bytes, last read at Accessed.
    static void MakeFile(const QString& Name, int64_t Size, const QDateTime& Accessed = QDateTime()) {
        // Writing an empty file first discards what an earlier call left under this name. The
        // resize below then sets the length without writing data, which makes files of 2 GB
        // affordable here.
        WriteTestFile(Name, QByteArray());
        QFile f(Name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(Size));
        if (Accessed.isValid()) {
            // Eviction goes by the access time, so tests that depend on the order set it
            // explicitly. A failed ASSERT leaves only this helper, not the test that called it.
            ASSERT_TRUE(f.setFileTime(Accessed, QFileDevice::FileAccessTime));
        }
    }
    // A list file as an older program writes it: UTF-16LE, CR LF.
    static void WriteListFile(const QString& Name, const QStringList& Lines) {
        const QString text = QStringLiteral("[KTR-FileSettings]\r\nIs-WideStringFile=1\r\n") + Lines.join("\r\n") + "\r\n";
        // The bytes are taken as they lie in memory, without a byte order mark, so the result is
        // UTF-16LE on a little-endian machine.
        QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        WriteTestFile(Name, bytes);
    }
    // Empty lines are dropped, so a section's keys follow its heading directly.
    static QStringList ListFileLines(const QString& Name) {
        const QByteArray raw = ReadTestFile(Name);
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
        return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    QTemporaryDir Dir;
    TAskLog Ask;
};

// The list has F0, F1, F2 and F4. F1 is skipped because its file does not exist, and reading ends
// at the missing F3, so F4 is not loaded although its file exists. NumberOfEntrys=4 does not
// change that, and two entries remain.
TEST_F(CachedFileManager, ListFileReadsToFirstGapSkipsVanishedAndWritesEveryKey) {
    const QString loc = Folder("cache");
    const QString a = loc + "KTR_CT_a.bmp", c = loc + "KTR_CT_c.bmp", late = loc + "KTR_CT_late.bmp";
    MakeFile(a, 10);
    MakeFile(c, 30);
    MakeFile(late, 40);
    WriteListFile(loc + "TestCache.ini",
                  {"[Global]", "Version=109", "MaxMBytesToStore=1234", "MinMBytesToKeepFree=55", "NumberOfEntrys=4",
                   "[F0]", "File=" + a, "NumAccess=7", "LastAccess=45000.5", "LastUpdate=45001.25", "Descr=first",
                   "CachedFilename=/media/a.avi", "SizeCachedFile=999", "[F1]", "File=" + loc + "KTR_CT_gone.bmp",
                   "NumAccess=3", "[F2]", "File=" + c, "NumAccess=2", "[F4]", "File=" + late});
    auto m = MakeManager(loc);
    m->Load();
    ASSERT_EQ(m->GetFileInfosCount(), 2);
    EXPECT_EQ(m->MaxMBytesToStore(), 1234u);
    EXPECT_EQ(m->MinMBytesToKeepFree(), 55u);
    TCachedFileInfos* e = m->GetFileInfos(a);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->NumAccess(), 7);
    EXPECT_EQ(e->Description(), "first");
    EXPECT_EQ(e->SourceFileName(), "/media/a.avi");
    EXPECT_EQ(e->SourceFile_Size(), 999);
    // Times are stored as days since 30 December 1899: 45000 is 15 March 2023 and the half day is
    // 12:00.
    EXPECT_EQ(e->LastAccess(), QDateTime(QDate(2023, 3, 15), QTime(12, 0)));
    // The skipped F1 leaves no hole: the entry from F2 moves up to index 1.
    EXPECT_EQ(m->GetFileInfos_ByIndex(1)->FileName(), c);
    EXPECT_EQ(m->GetFileInfos(late, false) ? 1 : 0, 1); // added now, not loaded
    EXPECT_EQ(m->GetFileInfos(late)->NumAccess(), 0);

    // Set by hand, so the save does not depend on whether the calls above marked the list as
    // changed.
    m->NeedsToSave = true;
    m->Save();
    const QStringList lines = ListFileLines(loc + "TestCache.ini");
    const int f0 = int(lines.indexOf("[F0]"));
    ASSERT_GE(f0, 0);
    QStringList keys;
    for (int i = f0 + 1; i < lines.size() && !lines[i].startsWith('['); ++i)
        keys << lines[i].section('=', 0, 0);
    // The order is compared too. The time pairs have L before H, but the size has H before L.
    EXPECT_EQ(keys, QStringList({"File", "NumAccess", "LastAccess", "LastUpdate", "Descr", "CachedFilename",
                                 "SizeCachedFile", "File_CreateL", "File_CreateH", "File_AccessL", "File_AccessH",
                                 "File_WriteL", "File_WriteH", "File_SizeH", "File_SizeL"}));
    EXPECT_TRUE(lines.contains("Version=109"));
    EXPECT_TRUE(lines.contains("NumberOfEntrys=3"));
    // The three entries are numbered anew as F0 to F2. A gap in the numbers would hide the entries
    // behind it at the next load.
    EXPECT_TRUE(lines.contains("[F2]"));
}

// A list of version 108 is given up instead of converted: its entries go, the files with this
// cache's prefix are deleted and a new list with version 109 is written. The prefix limits the
// deletion, so files of a cache with another prefix and foreign files in the same folder stay.
TEST_F(CachedFileManager, OlderListDeletesOnlyThisCachesFiles) {
    const QString loc = Folder("cache");
    for (const char* n : {"KTR_CT_mine.bmp", "KTR_CI_texture.bmp", "holiday.avi"})
        MakeFile(loc + n, 5);
    WriteListFile(loc + "TestCache.ini", {"[Global]", "Version=108", "[F0]", "File=" + loc + "KTR_CT_mine.bmp"});
    auto m = MakeManager(loc);
    m->Load();
    EXPECT_EQ(m->GetFileInfosCount(), 0);
    EXPECT_FALSE(QFile::exists(loc + "KTR_CT_mine.bmp"));
    EXPECT_TRUE(QFile::exists(loc + "KTR_CI_texture.bmp"));
    EXPECT_TRUE(QFile::exists(loc + "holiday.avi"));
    EXPECT_TRUE(ListFileLines(loc + "TestCache.ini").contains("Version=109"));
}

// Caches may share a folder as long as their prefixes differ. With equal prefixes one of them
// could delete the other's files, since its own files are recognised by the prefix. The refused
// cache ends up at another location and the message names the cache that is already there.
TEST_F(CachedFileManager, SecondCacheWithThePrefixIsRefusedTheFolder) {
    const QString loc = Folder("shared");
    auto first = MakeManager(loc);
    auto second = std::make_unique<TestManager>(QStringLiteral("OtherCache"), QStringLiteral("KTR_CT_"));
    second->SetCacheLocation(loc);
    EXPECT_NE(second->CacheLocation(), loc);
    ASSERT_EQ(Ask.Texts.size(), 1);
    EXPECT_TRUE(Ask.Texts[0].contains("TestCache"));
    auto textures = std::make_unique<TestManager>(QStringLiteral("Textures"), QStringLiteral("KTR_CI_"));
    textures->SetCacheLocation(loc);
    EXPECT_EQ(textures->CacheLocation(), loc);
}

// The alias is a symbolic link to the folder in use. Comparing only the path texts would take it
// for a new place and start moving the cache onto itself.
TEST_F(CachedFileManager, SameFolderByAnotherNameChangesNothing) {
    const QString loc = Folder("cache");
    ASSERT_TRUE(QFile::link(Dir.path() + "/cache", Dir.path() + "/alias"));
    auto m = MakeManager(loc);
    m->SetCacheLocation(Dir.path() + "/alias");
    EXPECT_EQ(m->CacheLocation(), loc);
    m->SetCacheLocation(Dir.path() + "/cache/");
    EXPECT_EQ(m->CacheLocation(), loc);
    EXPECT_TRUE(Ask.Texts.isEmpty());
}

// Without force an unusable file gives null and leaves no entry behind. With it the entry is made,
// but the file lies outside the cache folder and so does not count as a cached file.
TEST_F(CachedFileManager, UsableFilesOnlyUnlessForced) {
    auto m = MakeManager(Folder("cache"));
    const QString file = Dir.path() + "/clip.no";
    MakeFile(file, 3);
    EXPECT_EQ(m->GetFileInfos(file), nullptr);
    EXPECT_EQ(m->GetFileInfosCount(), 0);
    TCachedFileInfos* e = m->GetFileInfos(file, true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->File_Size(), 3);
    EXPECT_FALSE(e->File_IsCachedFile());
}

// The files take 9 MiB. A limit of 7 removes old (2020), then few, which shares its date with many
// but has 1 access against 3. A limit of 5 removes many, then small, which shares date and
// accesses with big but is smaller. The user's file is the oldest and counts towards the total,
// yet it stays because the cache does not own it.
TEST_F(CachedFileManager, EvictsOldestThenFewerAccessesThenSmallerAndKeepsPlainEntries) {
    const QString loc = Folder("cache");
    auto m = MakeManager(loc);
    constexpr int64_t MiB = 1048576;
    struct File {
        QString Name;
        bool Cached;
        int64_t MiBs;
        QDateTime Accessed;
        int Accesses;
    } files[] = {
        {"user.avi", false, 3, QDateTime(QDate(2019, 1, 1), QTime(0, 0)), 0},
        {"KTR_CT_old", true, 1, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), 5},
        {"KTR_CT_few", true, 1, QDateTime(QDate(2021, 1, 1), QTime(0, 0)), 1},
        {"KTR_CT_many", true, 1, QDateTime(QDate(2021, 1, 1), QTime(0, 0)), 3},
        {"KTR_CT_small", true, 1, QDateTime(QDate(2022, 1, 1), QTime(0, 0)), 0},
        {"KTR_CT_big", true, 2, QDateTime(QDate(2022, 1, 1), QTime(0, 0)), 0},
    };
    for (const File& f : files) {
        const QString name = (f.Cached ? loc : Dir.path() + "/") + f.Name;
        MakeFile(name, f.MiBs * MiB, f.Accessed);
        TCachedFileInfos* e = m->GetFileInfos(name);
        ASSERT_NE(e, nullptr);
        e->SetSourceFileName("/media/" + f.Name);
        for (int i = 0; i < f.Accesses; ++i)
            e->RegisterFileAccess();
    }
    ASSERT_EQ(m->CachedBytes_Total(), 9 * MiB);
    // Entries are indexed in the order of their full file names, not as they were added, so the
    // expected lists below are sorted.
    auto remaining = [&] {
        QStringList names;
        for (int i = 0; i < m->GetFileInfosCount(); ++i)
            names << m->GetFileInfos_ByIndex(i)->FileNameWithoutPath();
        return names;
    };
    // No keeps the limit, and files are removed until the total fits. A total equal to the limit
    // is enough. Each of the two runs asks once.
    Ask.Answer = IDNO;
    m->SetMaxMBytesToStore(7);
    m->ManageCacheSize();
    EXPECT_EQ(remaining(), QStringList({"KTR_CT_big", "KTR_CT_many", "KTR_CT_small", "user.avi"}));
    m->SetMaxMBytesToStore(5);
    m->ManageCacheSize();
    EXPECT_EQ(remaining(), QStringList({"KTR_CT_big", "user.avi"}));
    EXPECT_FALSE(QFile::exists(loc + "KTR_CT_small"));
    EXPECT_TRUE(QFile::exists(Dir.path() + "/user.avi"));
    EXPECT_EQ(Ask.Texts.size(), 2);
}

// 2000 MiB is the limit a new manager starts with, and a cache that just fills it raises no
// question. Yes raises the limit instead of deleting: both 2100 and 2150 MiB lead to 2200, so some
// room is left above the current use.
TEST_F(CachedFileManager, LimitQuestionYesFitsTheLimit) {
    constexpr int64_t MiB = 1048576;
    struct Case {
        int64_t UsedMiB;
        bool Asked;
        uint64_t Limit;
    } cases[] = {{2000, false, 2000}, {2100, true, 2200}, {2150, true, 2200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.UsedMiB);
        const QString loc = Folder("limit" + QString::number(c.UsedMiB));
        auto m = MakeManager(loc);
        // Only the length is set, so these gigabytes need hardly any disk space on file systems
        // with sparse files.
        MakeFile(loc + "KTR_CT_big", c.UsedMiB * MiB);
        m->RegisterFileAccess(loc + "KTR_CT_big", "/media/big.avi", QString());
        Ask.Texts.clear();
        Ask.Answer = IDYES;
        m->ManageCacheSize();
        EXPECT_EQ(!Ask.Texts.isEmpty(), c.Asked);
        EXPECT_EQ(m->MaxMBytesToStore(), c.Limit);
        EXPECT_TRUE(QFile::exists(loc + "KTR_CT_big"));
    }
}

// One thread adds entries while the other walks the list, so both must go through the lock.
// Exactly 200 entries at the end show that none was lost or added twice.
TEST_F(CachedFileManager, UpdateWalksWhileLoadersAdd) {
    const QString loc = Folder("cache");
    auto m = MakeManager(loc);
    for (int i = 0; i < 200; ++i)
        MakeFile(loc + "KTR_CT_" + QString::number(i), 1);
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < 200; ++i)
            m->GetFileInfos(loc + "KTR_CT_" + QString::number(i));
        done = true;
    });
    // A short pause after each walk: the walk takes the lock again at once,
    // and a lock that is not fair could keep the loader out for minutes
    // (as a slow sanitizer build showed); the program walks the cache when
    // the cache window asks, never back to back.
    while (!done) {
        m->Update(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The join has to come before the count and before the locals captured by reference go out of
    // scope.
    loader.join();
    EXPECT_EQ(m->GetFileInfosCount(), 200);
}

// The lock is taken within the time when it is free or freed meanwhile, and
// not while another thread keeps it; the caller's own hold takes it again.
TEST_F(CachedFileManager, TryEnterTakesTheLockOnlyWhenNoOtherThreadKeepsIt) {
    auto m = MakeManager(Folder("cache"));
    ASSERT_TRUE(m->TryEnter_Access_CS(0));
    // The lock can be taken again by the thread that holds it, and each successful take needs its
    // own Leave; hence the two calls below.
    EXPECT_TRUE(m->TryEnter_Access_CS(0)) << "the own hold is not taken again";
    m->Leave_Access_CS();
    m->Leave_Access_CS();

    std::atomic<bool> held{false}, letGo{false};
    std::thread other([&] {
        m->Enter_Access_CS();
        held = true;
        while (!letGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m->Leave_Access_CS();
    });
    // Without waiting for held, the try below could come before the other thread has the lock and
    // succeed.
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(m->TryEnter_Access_CS(50));
    letGo = true;
    // The other thread gives the lock up soon after letGo is set, so the ten seconds are only an
    // upper limit for a slow machine.
    const bool taken = m->TryEnter_Access_CS(10000);
    other.join();
    EXPECT_TRUE(taken);
    // Leave is only allowed after a successful take, so the result is kept and checked instead of
    // asserted.
    if (taken)
        m->Leave_Access_CS();
}

// The second argument is the time up to which the caller knows the file, the third the time of the
// query. The change is found at 200. A caller that knows the file up to 0 or 150 is told of it,
// even though it has been reported before, and one that knows it up to 200 is not.
TEST_F(CachedFileManager, AnswersChangedFileQueries) {
    auto m = MakeManager(Folder("cache"));
    SetCachedFileChangeSource(m.get());
    EXPECT_EQ(&CachedFileChangeSource(), m.get());
    const QString file = Dir.path() + "/song.wav";
    MakeFile(file, 10);
    CachedFileChangeSource().Remember(file);
    EXPECT_FALSE(CachedFileChangeSource().FileChanged(file, 0, 100));
    MakeFile(file, 20);
    EXPECT_TRUE(CachedFileChangeSource().FileChanged(file, 0, 200));
    EXPECT_TRUE(CachedFileChangeSource().FileChanged(file, 150, 210)); // another command, same scan
    EXPECT_FALSE(CachedFileChangeSource().FileChanged(file, 200, 300));
    m.reset();
    EXPECT_NE(&CachedFileChangeSource(), nullptr); // back to the table
}

// Moving a cache between folders.
class CachedFileMove : public CachedFileManager {
protected:
    void SetUp() override {
        CachedFileManager::SetUp();
        Old = Folder("old");
        New = Folder("new");
        M = MakeManager(Old);
        for (const char* n : {"KTR_CT_a", "KTR_CT_b", "KTR_CT_c", "KTR_CT_d"}) {
            MakeFile(Old + n, 4);
            M->RegisterFileAccess(Old + n, QStringLiteral("/media/") + n, QString());
        }
        // This name carries the cache's prefix but lies outside its folder, so code that goes by
        // the prefix alone would take the file for its own.
        User = Dir.path() + "/KTR_CT_user.avi";
        MakeFile(User, 4);
        M->GetFileInfos(User, true);
        // The list file has to be on disk before the moves, as the tests look for it in the old
        // and the new folder.
        M->Save();
    }
    QStringList Names() {
        QStringList names;
        for (int i = 0; i < M->GetFileInfosCount(); ++i)
            names << M->GetFileInfos_ByIndex(i)->FileName();
        return names;
    }
    QString Old, New, User;
    // Destroyed after TearDown, when no hook is set, but before the base class removes the
    // temporary folder.
    std::unique_ptr<TestManager> M;
};

// The target already has a list, so that list is loaded and nothing is moved there. The question
// only decides about the old cache: Yes deletes its files and its list, No leaves both.
TEST_F(CachedFileMove, ExistingListInNewFolderIsLoadedEitherAnswer) {
    // No has to come first, because Yes deletes the old files that both rounds check.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        const QString target = Folder("target" + QString::number(answer));
        MakeFile(target + "KTR_CT_z", 2);
        WriteListFile(target + "TestCache.ini", {"[Global]", "Version=109", "[F0]", "File=" + target + "KTR_CT_z"});
        Ask.Texts.clear();
        Ask.Answer = answer;
        M->SetCacheLocation(target);
        ASSERT_EQ(Ask.Texts.size(), 1);
        EXPECT_EQ(Names(), QStringList({target + "KTR_CT_z"}));
        EXPECT_EQ(QFile::exists(Old + "KTR_CT_a"), answer == IDNO);
        EXPECT_EQ(QFile::exists(Old + "TestCache.ini"), answer == IDNO);
        EXPECT_TRUE(QFile::exists(User)); // user media is never a cache file
        if (answer == IDNO) {
            // Back to the old folder for the next round.
            M->SetCacheLocation(Old);
            // Going back finds the list in the old folder and asks again; that question is not
            // part of the next round.
            Ask.Texts.clear();
        }
    }
}

// The entry whose file is gone is dropped without a question. The stray file has the prefix but no
// entry; it does not show up in the list and does not keep the old folder from being removed.
TEST_F(CachedFileMove, MovesFilesDropsHandDeletedEntries) {
    QFile::remove(Old + "KTR_CT_b");
    MakeFile(Old + "KTR_CT_stray", 1);
    M->SetCacheLocation(New);
    EXPECT_TRUE(Ask.Texts.isEmpty());
    // The user's file keeps its path and only its entry comes along. It is first because K sorts
    // before the n of the new folder.
    EXPECT_EQ(Names(), QStringList({User, New + "KTR_CT_a", New + "KTR_CT_c", New + "KTR_CT_d"}));
    for (const char* n : {"KTR_CT_a", "KTR_CT_c", "KTR_CT_d"})
        EXPECT_TRUE(QFile::exists(New + n)) << n;
    EXPECT_TRUE(QFile::exists(New + "TestCache.ini"));
    EXPECT_FALSE(QFileInfo::exists(Old));
    EXPECT_TRUE(QFile::exists(User));
}

// Files are moved in the order of their names: a has arrived when b fails, and Yes ends the move
// there. So b, c and d are still in the old folder, and a is not brought back.
TEST_F(CachedFileMove, YesToAMoveErrorStopsAndKeepsOldFiles) {
    QDir().mkpath(New + "KTR_CT_b"); // a folder where a file must go
    Ask.Answer = IDYES;
    M->SetCacheLocation(New);
    ASSERT_EQ(Ask.Texts.size(), 1);
    EXPECT_TRUE(Ask.Texts[0].startsWith("Error moving: " + Old + "KTR_CT_b"));
    EXPECT_TRUE(QFile::exists(New + "KTR_CT_a"));
    EXPECT_TRUE(QFile::exists(Old + "KTR_CT_b"));
    EXPECT_TRUE(QFile::exists(Old + "KTR_CT_c"));
    EXPECT_TRUE(QFile::exists(Old + "KTR_CT_d"));
}

// A rename does not work between file systems, so the files must be copied and the old ones
// deleted afterwards.
TEST_F(CachedFileMove, ToAnotherVolumeCopies) {
    struct stat tmpStat {}, shmStat {};
    // Equal device numbers mean that the temporary folder is on the same volume, where this path
    // would not be tested.
    if (::stat("/dev/shm", &shmStat) != 0 || ::stat(Dir.path().toLocal8Bit().constData(), &tmpStat) != 0 ||
        shmStat.st_dev == tmpStat.st_dev)
        GTEST_SKIP() << "no second volume";
    QTemporaryDir other(QStringLiteral("/dev/shm/cachemove-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    M->SetCacheLocation(other.path());
    EXPECT_TRUE(QFile::exists(other.path() + "/KTR_CT_a"));
    EXPECT_TRUE(QFile::exists(other.path() + "/TestCache.ini"));
    EXPECT_FALSE(QFile::exists(Old + "KTR_CT_a"));
}

} // namespace

// No question of the cache keeps its lock: the loaders of pictures and
// sound overviews go on using the cache while the operator decides.
TEST_F(CachedFileMove, NoQuestionKeepsTheCacheLocked) {
    constexpr int64_t MiB = 1048576;
    // From here on the hook tests the lock during each question.
    Ask.Probe = M.get();
    struct TCase {
        const char* What;
        int Answer;
        // The steps share one manager and run in the order of the table, each starting at the
        // place where the last one left the cache. Some therefore ask for CacheLocation() instead
        // of using a fixed folder.
        std::function<void()> Run;
    };
    const TCase cases[] = {
        {"a move error", IDNO,
         [&] {
             // A folder under the name of a cached file makes its move fail, as in the test of the
             // move error above.
             QDir().mkpath(New + "KTR_CT_b");
             M->SetCacheLocation(New);
         }},
        {"deleting the old cache", IDYES,
         [&] {
             const QString target = Folder("target");
             WriteListFile(target + "TestCache.ini", {"[Global]", "Version=109"});
             M->SetCacheLocation(target);
         }},
        {"the size limit", IDNO,
         [&] {
             const QString big = M->CacheLocation() + "KTR_CT_big";
             // 2100 MiB is above the 2000 the manager starts with.
             MakeFile(big, 2100 * MiB);
             M->RegisterFileAccess(big, "/media/big.avi", QString());
             M->Save();
         }},
        // The folder went while the program ran and a file took its name: an
        // entry made under the lock finds the folder cannot be made again.
        {"the folder gone when an entry is made", IDNO,
         [&] {
             const QString folder = M->CacheLocation();
             ASSERT_TRUE(QDir(folder).removeRecursively());
             // The location ends in a slash; without it the path can be used as the name of a
             // plain file, which blocks making the folder again.
             WriteTestFile(folder.chopped(1), QByteArray("not a folder"));
             MakeFile(Dir.path() + "/KTR_CT_later.avi", 4);
             M->GetFileInfos(Dir.path() + "/KTR_CT_later.avi", true);
             // Lets pending events run, so that a question put off until the lock is free comes up
             // before the checks.
             QCoreApplication::processEvents();
         }},
        {"a folder that cannot be made", IDNO,
         [&] { M->SetCacheLocation(QStringLiteral("/proc/no-cache-here/")); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Ask.Texts.clear();
        Ask.LockedDuring.clear();
        Ask.Answer = c.Answer;
        c.Run();
        // The step has returned and given the lock back, so waiting loaders can finish now. They
        // must not run on into the next step.
        Ask.JoinWaiting();
        // A step that asks nothing would pass the lock check below without having tested it.
        EXPECT_FALSE(Ask.Texts.isEmpty()) << "nothing was asked";
        EXPECT_TRUE(Ask.LockedDuring.isEmpty()) << Ask.LockedDuring.join('|').toStdString();
    }
}
