#include "core/CachedFile_Manager.h"
#include "core/MessageBox.h"
#include "core/forms/Frame_CacheFile_Manager.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

int FrameAnswerYes(const QString&, const QString&, uint32_t, int) {
    return IDYES;
}
bool ProjectOpen = false;
bool FrameProjectOpen() {
    return ProjectOpen;
}

// Its Update presses the page's Update button again, as a repaint during a
// long update could.
class TReenteringManager : public TCachedFileAccessManager {
public:
    using TCachedFileAccessManager::TCachedFileAccessManager;
    void Update(bool Refresh) override {
        ++Updates;
        if (Frame)
            Frame->Button_UpdateCacheClick();
        TCachedFileAccessManager::Update(Refresh);
    }
    int64_t FreeBytes_Location() override { return int64_t(1) << 40; }
    TFrame_CacheFileManager* Frame = nullptr;
    int Updates = 0;
};

class CacheFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Location = Dir.path() + "/cache/";
        QDir().mkpath(Location);
        SetMessageBoxHook(&FrameAnswerYes);
        SetCacheFrameProjectOpenHook(&FrameProjectOpen);
        ProjectOpen = false;
    }
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        SetCacheFrameProjectOpenHook(nullptr);
    }
    // A cache whose list file holds entries last used at the given day counts.
    std::unique_ptr<TReenteringManager> MakeManager(const QList<QPair<QString, double>>& Entries) {
        QString text = "[KTR-FileSettings]\r\nIs-WideStringFile=1\r\n[Global]\r\nVersion=109\r\n";
        int n = 0;
        for (const auto& [name, day] : Entries) {
            QFile f(Location + name);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("data");
            text += QString("[F%1]\r\nFile=%2\r\nLastAccess=%3\r\nCachedFilename=/media/%4\r\n")
                        .arg(n++)
                        .arg(Location + name)
                        .arg(day)
                        .arg(name);
        }
        QFile list(Location + "FrameCache.ini");
        EXPECT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        list.close();
        auto m = std::make_unique<TReenteringManager>(QStringLiteral("FrameCache"), QStringLiteral("KTR_CT_"));
        m->SetCacheLocation(Location);
        m->Load();
        return m;
    }
    static QString Cell(TFrame_CacheFileManager& Frame, int Row, int Column) {
        return Frame.VirtualStringTree_CachedFiles->model()->index(Row, Column).data().toString();
    }

    QTemporaryDir Dir;
    QString Location;
};

TEST_F(CacheFrame, ShowsEntriesSortedByDateAndNilClears) {
    // 10.12.2024 and 02.01.2025: as texts the older one would sort last.
    auto m = MakeManager({{"KTR_CT_old", 45636.0}, {"KTR_CT_new", 45659.0}});
    TFrame_CacheFileManager frame;
    frame.AssignManager(m.get(), false);
    EXPECT_TRUE(frame.isEnabled());
    EXPECT_EQ(frame.Edit_CacheLocation->text(), Location);
    ASSERT_EQ(frame.VirtualStringTree_CachedFiles->model()->rowCount(), 2);
    EXPECT_EQ(Cell(frame, 0, TFrame_CacheFileManager::ColLastUsage), "02.01.2025 00:00:00");
    EXPECT_EQ(Cell(frame, 0, TFrame_CacheFileManager::ColFile), "KTR_CT_new");
    EXPECT_EQ(Cell(frame, 0, TFrame_CacheFileManager::ColDescription), "File infos");
    frame.HeaderDoubleClick(TFrame_CacheFileManager::ColLastUsage);
    EXPECT_EQ(Cell(frame, 0, TFrame_CacheFileManager::ColFile), "KTR_CT_old");

    frame.AssignManager(nullptr, false);
    EXPECT_FALSE(frame.isEnabled());
    EXPECT_TRUE(frame.Edit_CacheLocation->text().isEmpty());
    EXPECT_EQ(frame.VirtualStringTree_CachedFiles->model()->rowCount(), 0);
}

TEST_F(CacheFrame, UnchangedLocationMovesNothing) {
    auto m = MakeManager({{"KTR_CT_a", 45636.0}});
    TFrame_CacheFileManager frame;
    frame.AssignManager(m.get(), false);
    frame.Edit_CacheLocation->setText(Location + "typed-name.txt");
    frame.Edit_CacheLocationExit();
    EXPECT_EQ(m->CacheLocation(), Location);
    EXPECT_EQ(frame.Edit_CacheLocation->text(), Location);
    EXPECT_TRUE(QFile::exists(Location + "KTR_CT_a"));

    const QString moved = Dir.path() + "/moved/";
    frame.Edit_CacheLocation->setText(moved);
    frame.Edit_CacheLocationExit();
    EXPECT_EQ(m->CacheLocation(), moved);
    EXPECT_TRUE(QFile::exists(moved + "KTR_CT_a"));
    EXPECT_EQ(frame.Edit_CacheLocation->text(), moved);
}

TEST_F(CacheFrame, DeleteIsOffWhileAProjectIsOpen) {
    auto m = MakeManager({{"KTR_CT_a", 45636.0}, {"KTR_CT_b", 45637.0}});
    TFrame_CacheFileManager frame;
    frame.AssignManager(m.get(), false);
    QTreeView* tree = frame.VirtualStringTree_CachedFiles;
    tree->selectionModel()->select(tree->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString selected = Cell(frame, 0, TFrame_CacheFileManager::ColFile);

    ProjectOpen = true;
    frame.PopupMenu_FileListPopup();
    EXPECT_FALSE(frame.MI_DeleteselectedItems->isEnabled());
    frame.DeleteSelectedItems();
    EXPECT_EQ(m->GetFileInfosCount(), 2);

    ProjectOpen = false;
    frame.PopupMenu_FileListPopup();
    EXPECT_TRUE(frame.MI_DeleteselectedItems->isEnabled());
    frame.DeleteSelectedItems();
    EXPECT_EQ(m->GetFileInfosCount(), 1);
    EXPECT_FALSE(QFile::exists(Location + selected));
    EXPECT_EQ(tree->model()->rowCount(), 1);
}

TEST_F(CacheFrame, UpdateIsNotEnteredTwice) {
    auto m = MakeManager({{"KTR_CT_a", 45636.0}});
    TFrame_CacheFileManager frame;
    frame.AssignManager(m.get(), false);
    m->Frame = &frame;
    frame.Button_UpdateCacheClick();
    EXPECT_EQ(m->Updates, 1);
}

} // namespace
