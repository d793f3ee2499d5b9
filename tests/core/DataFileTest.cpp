#include "core/DataFile.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace marlith;

namespace {

// Counts how many data files of this kind are alive.
std::atomic<int> LiveDataFiles{0};

class TCountedDataFile : public TDataFile {
public:
    explicit TCountedDataFile(TDataFileList* Owner) : TDataFile(Owner) { ++LiveDataFiles; }
    ~TCountedDataFile() override { --LiveDataFiles; }
};

TDataFile* CreateCounted(TDataFileList* Owner) {
    return new TCountedDataFile(Owner);
}

class TCountedList : public TDataFileList {
public:
    TCountedList() { DataFileClass = &CreateCounted; }
    ~TCountedList() override { FreeAllDataFiles(); }
    bool IsSupportedFile(const QString& FileName) const override {
        return FileName.endsWith(QStringLiteral(".crv"), Qt::CaseInsensitive);
    }
};

} // namespace

TEST(DataFileList, EntriesInCreationOrderAndIndexesChecked) {
    TDataFileList list;
    EXPECT_EQ(list.GetDataFileCount(), 0);
    EXPECT_EQ(list.FindDataFile(QStringLiteral("x")), nullptr);
    auto* a = new TDataFile(&list);
    auto* b = new TDataFile(&list);
    EXPECT_EQ(list.GetDataFileCount(), 2);
    EXPECT_EQ(list.GetDataFile(0), a);
    EXPECT_EQ(list.GetDataFile(1), b);
    EXPECT_EQ(list.GetDataFile(-1), nullptr);
    EXPECT_EQ(list.GetDataFile(2), nullptr);
    // Adding again changes nothing and tells the existing index.
    EXPECT_EQ(list.AddDataFile(b), 1);
    EXPECT_EQ(list.GetDataFileCount(), 2);
    EXPECT_EQ(a->ParentFileList(), &list);
    // A destroyed data file leaves its list.
    delete a;
    EXPECT_EQ(list.GetDataFileCount(), 1);
    EXPECT_EQ(list.GetDataFile(0), b);
    EXPECT_EQ(list.RemoveDataFile(a), -1);
    EXPECT_FALSE(list.IsSupportedFile(QStringLiteral("a.crv")));
}

TEST(DataFileList, FindFoldsOnlyAsciiLetters) {
    TDataFileList list;
    auto* f = new TDataFile(&list);
    f->SetDataFileName(QStringLiteral("/shows/Kurve_Ä.crv"));
    EXPECT_EQ(list.FindDataFile(QStringLiteral("/SHOWS/kurve_Ä.CRV")), f);
    // Letters outside A-Z are not folded.
    EXPECT_EQ(list.FindDataFile(QStringLiteral("/shows/Kurve_ä.crv")), nullptr);
    EXPECT_EQ(list.FindDataFile(QStringLiteral("/shows/Kurve_Ä.crv ")), nullptr);
}

TEST(DataFile, NameIsReplacedOnlyWhenItDiffers) {
    TDataFileList list;
    auto* f = new TDataFile(&list);
    const QString name = QString::fromLatin1("/a/Song.wav");
    f->SetDataFileName(name);
    const QString same = QString::fromLatin1("/a/Song.wav");
    f->SetDataFileName(same);
    // The stored text is still the first one (shared data, not the copy).
    EXPECT_TRUE(f->DataFileName().isSharedWith(name));
    f->SetDataFileName(QStringLiteral("/a/SONG.wav"));
    EXPECT_EQ(f->DataFileName(), QStringLiteral("/a/SONG.wav"));
}

TEST(DataFile, ReferencesAreCountedPerRegistration) {
    TCountedList list;
    LiveDataFiles = 0;
    TDataFile* f = list.CreateDataFile();
    ASSERT_EQ(LiveDataFiles, 1);
    int user1 = 0, user2 = 0;
    EXPECT_TRUE(f->CanClose());
    EXPECT_EQ(f->AddReference(&user1), 0);
    EXPECT_EQ(f->AddReference(&user1), 1);
    EXPECT_EQ(f->AddReference(&user2), 2);
    EXPECT_EQ(f->ReferenceCount(), 3);
    EXPECT_EQ(f->GetReference(2), &user2);
    EXPECT_THROW(f->GetReference(3), std::out_of_range);
    EXPECT_THROW(f->GetReference(-1), std::out_of_range);
    EXPECT_EQ(f->RemoveReference(&user1), 0);
    EXPECT_FALSE(f->CanClose());
    EXPECT_EQ(f->RemoveReference(&user1), 0);
    EXPECT_EQ(f->RemoveReference(&user1), -1);
    // Release by the last user frees the data file and takes it out of the list.
    f->Release(&user2);
    EXPECT_EQ(LiveDataFiles, 0);
    EXPECT_EQ(list.GetDataFileCount(), 0);
}

TEST(DataFile, ReleaseByAStrangerFreesAnUnusedDataFile) {
    TCountedList list;
    LiveDataFiles = 0;
    TDataFile* f = list.CreateDataFile();
    int user = 0, stranger = 0;
    f->AddReference(&user);
    f->Release(&stranger);
    EXPECT_EQ(LiveDataFiles, 1); // still used
    f->RemoveReference(&user);
    f->Release(&stranger);
    EXPECT_EQ(LiveDataFiles, 0);
    EXPECT_EQ(list.GetDataFileCount(), 0);
}

TEST(DataFileList, DestroyingTheListFreesReferencedDataFiles) {
    LiveDataFiles = 0;
    {
        TCountedList list;
        int user = 0;
        list.CreateDataFile()->AddReference(&user);
        list.CreateDataFile();
        EXPECT_EQ(LiveDataFiles, 2);
        EXPECT_TRUE(list.IsSupportedFile(QStringLiteral("x.CRV")));
    }
    EXPECT_EQ(LiveDataFiles, 0);
}

// Many threads take and let go of one data file through the list, as managers
// do (look up and add a reference under the list's lock). Each data file is
// freed exactly once, never while another user holds it.
TEST(DataFile, ConcurrentTakeAndReleaseNeverFreesAUsedFile) {
    TCountedList list;
    LiveDataFiles = 0;
    constexpr int threads = 4;
    constexpr int rounds = 4000;
    std::atomic<int> created{0};
    auto worker = [&](int id) {
        for (int i = 0; i < rounds; ++i) {
            TDataFile* f = nullptr;
            {
                auto lock = list.LockAccess();
                f = list.FindDataFile(QStringLiteral("shared.crv"));
                if (!f) {
                    f = list.CreateDataFile();
                    f->SetDataFileName(QStringLiteral("shared.crv"));
                    ++created;
                }
                f->AddReference(&id);
            }
            EXPECT_EQ(f->DataFileName(), QStringLiteral("shared.crv"));
            f->Release(&id);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(worker, t);
    for (std::thread& t : pool)
        t.join();
    EXPECT_EQ(LiveDataFiles, 0);
    EXPECT_EQ(list.GetDataFileCount(), 0);
    EXPECT_GE(created.load(), 1);
}
