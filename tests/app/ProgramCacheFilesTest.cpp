// The running program's texture cache on the X display: two pictures whose
// paths differ only in where the folder ends get a cache file each, and each
// object shows its own picture in the output window; a cache file removed
// behind the program's back is made again when the show opens next.

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/CachedFile_Manager.h"
#include "core/Global_Log.h"
#include "core/MainThread.h"
#include "core/forms/Frame_CacheFile_Manager.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "ui/forms/KTRDialogMessage.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_ImageCache.h"
#include "support/ProgramOutputFixture.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <future>

namespace marlith {
namespace programcachefiles {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;
constexpr int32_t AddressA = 3, AddressB = 5;

class TProgramCacheFilesTest : public test::TProgramOutputTest {
protected:
    // The texture cache's picture files.
    static QStringList CacheFiles() {
        const QDir dir(TextureCacheManager ? TextureCacheManager->CacheLocation() : QString());
        return dir.entryList({QStringLiteral("KTR_CI_*.raw")}, QDir::Files);
    }
    // Opens the show and stands past the load commands' start until both
    // objects are loaded.
    void OpenAndLoad(const QString& Project, const std::vector<QStringList>& Commands) {
        TCommandListmanager* commands = nullptr;
        ASSERT_NO_FATAL_FAILURE(
            OpenShow(Project, {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, Commands, commands));
        {
            // A left and B right, each at 0.3 of its size.
            TCommandListAccessGuard access(commands, true, 10000);
            ASSERT_TRUE(access.Granted());
            AddCommand<TQuovantaObjectFadePositionCommand>(commands, AddressA, 0, 0, {-0.4f, 0.0f, 0.0f});
            AddCommand<TQuovantaObjectFadePositionCommand>(commands, AddressB, 0, 0, {0.4f, 0.0f, 0.0f});
            for (int32_t a : {AddressA, AddressB})
                AddCommand<TQuovantaObjectFadeScaleCommand>(commands, a, 0, 0, {0.3f, 0.3f, 1.0f});
            CommandsEdited(commands);
        }
        for (int32_t a : {AddressA, AddressB})
            Scene->GetQuovanta_ObjectDevice(a)->SetEnabled(true);
        Harness.Program().MediaManager()->SetPlayPosition(Second / 2);
        TZRL_D3D_Image* a = Scene->GetQuovanta_ObjectDevice(AddressA)->QuovantaDrawer()->ScreenImage();
        TZRL_D3D_Image* b = Scene->GetQuovanta_ObjectDevice(AddressB)->QuovantaDrawer()->ScreenImage();
        test::EndStartLogo(*Renderer);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                return a->ObjectLoaded() && b->ObjectLoaded() &&
                       Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle;
            },
            40000))
            << "the objects were not loaded: " << a->ObjectLoaded() << b->ObjectLoaded();
    }
    static constexpr QRgb Red = qRgb(200, 40, 40), Blue = qRgb(40, 60, 200), Green = qRgb(40, 190, 60);
    // Shows a red picture on A and a blue one on B from a show of that name
    // in a folder of its own; A's picture file in A.
    void ShowRedAndBlue(const QString& FolderName, const QString& ProjectName, QString& A) {
        const QString folder = ShowFolder(FolderName);
        A = TProgramHarness::PlainPicture(folder + QStringLiteral("/a.png"), Red);
        const QString b = TProgramHarness::PlainPicture(folder + QStringLiteral("/b.png"), Blue);
        ASSERT_FALSE(A.isEmpty() || b.isEmpty());
        ASSERT_NO_FATAL_FAILURE(OpenAndLoad(folder + QLatin1Char('/') + ProjectName +
                                                QStringLiteral(".KTR_Project_Quovanta_Veldt"),
                                            {TProgramHarness::PictureLoadCommand(A, AddressA, 51, 0, 20 * Second),
                                             TProgramHarness::PictureLoadCommand(b, AddressB, 52, 0, 20 * Second)}));
        QString report;
        ASSERT_TRUE(OutputShows([&](const QImage&, QString* R) { return ShowsBoth(Red, Blue, R); }, report))
            << report.toStdString();
    }
    // File gets a plain picture of Colour, written later than the one loaded.
    static void RepaintLater(const QString& File, QRgb Colour) {
        ASSERT_EQ(TProgramHarness::PlainPicture(File, Colour), File);
        QFile touched(File);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    // Whether the output shows A's colour left of the middle and B's right
    // of it, where the objects stand.
    bool ShowsBoth(QRgb A, QRgb B, QString* Report) {
        const QImage img = GrabOutput();
        if (img.width() < 64 || img.height() < 64)
            return false;
        const double W = img.width(), H = img.height();
        const double perUnitX = W / double(Renderer->FAspectRatio_Screen_Corrected.load());
        for (const auto& [x, want, what] : {std::tuple{-0.4, A, "A"}, std::tuple{0.4, B, "B"}}) {
            const QPoint at(int(std::lround(W / 2 + x * perUnitX)), int(std::lround(H / 2)));
            const QRgb got = img.pixel(at);
            if (std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                          std::abs(qBlue(got) - qBlue(want))}) > 6) {
                if (Report)
                    *Report = QStringLiteral("object %1 at %2,%3 shows %4, its picture is %5")
                                  .arg(QLatin1String(what))
                                  .arg(at.x())
                                  .arg(at.y())
                                  .arg(QString::number(got & 0xFFFFFF, 16), QString::number(want & 0xFFFFFF, 16));
                return false;
            }
        }
        return true;
    }
};

TEST_F(TProgramCacheFilesTest, PicturesOfLikeNamesShowTheirOwnAndARemovedCacheFileIsMadeAgain) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    const QString folder = ShowFolder(QStringLiteral("cache"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a")) && QDir().mkpath(folder + QStringLiteral("/ab")));
    const QRgb red = qRgb(200, 40, 40), blue = qRgb(40, 60, 200);
    const QString a = TProgramHarness::PlainPicture(folder + QStringLiteral("/a/bc.png"), red);
    const QString b = TProgramHarness::PlainPicture(folder + QStringLiteral("/ab/c.png"), blue);
    ASSERT_FALSE(a.isEmpty() || b.isEmpty());
    const QString project = folder + QStringLiteral("/Cache.KTR_Project_Quovanta_Veldt");
    const std::vector<QStringList> commands{TProgramHarness::PictureLoadCommand(a, AddressA, 51, 0, 20 * Second),
                                            TProgramHarness::PictureLoadCommand(b, AddressB, 52, 0, 20 * Second)};
    ASSERT_NO_FATAL_FAILURE(OpenAndLoad(project, commands));
    QString report;
    EXPECT_TRUE(OutputShows([&](const QImage&, QString* R) { return ShowsBoth(red, blue, R); }, report))
        << report.toStdString();
    const QStringList files = CacheFiles();
    EXPECT_EQ(files.size(), 2) << files.join(QStringLiteral(" ")).toStdString();

    // While the show is open, the texture cache's page of "Global settings"
    // deletes none of its files, even when asked.
    ASSERT_NE(Entry("Action_Project_GlobalSettings"), nullptr);
    Entry("Action_Project_GlobalSettings")->trigger();
    TForm_GlobalSettingsDLG* settings = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return (settings = OpenWindow<TForm_GlobalSettingsDLG>()) != nullptr; }, 10000));
    ASSERT_TRUE(settings->SelectMainPage(QStringLiteral("TabSheet_FileCaching")));
    // The texture cache's page, as the operator picks it.
    settings->PageControl_Caching->setCurrentIndex(0);
    settings->PageControl_Caching->setCurrentIndex(1);
    TFrame_CacheFileManager* page = settings->Frame_CacheFileManager[1];
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return page->Manager() == TextureCacheManager; }, 10000));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return page->VirtualStringTree_CachedFiles->model()->rowCount() > 0; },
                                          10000));
    page->VirtualStringTree_CachedFiles->selectAll();
    page->PopupMenu_FileListPopup();
    EXPECT_FALSE(page->MI_DeleteselectedItems->isEnabled()) << "\"Delete\" is offered while the show is open";
    // Asked all the same (a "Really delete" question would be answered Yes).
    QTimer yes;
    QObject::connect(&yes, &QTimer::timeout, [] {
        if (TFormKTRDialogWithTimeOut* box = TKTRDialogWithTimeOut::ActiveBox(); box && box->isVisible())
            box->Button_YesOK->click();
    });
    yes.start(10);
    page->DeleteSelectedItems();
    EXPECT_EQ(CacheFiles(), files);
    settings->close();

    // Removed behind the program's back, the cache files are made again
    // when the show opens next, and the pictures are the same.
    QAction* close = Entry("Action_CloseProject");
    ASSERT_NE(close, nullptr);
    close->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return Harness.Program().MediaManager()->CommandListManager() == nullptr; }, 30000));
    for (const QString& f : files)
        ASSERT_TRUE(QFile::remove(QDir(TextureCacheManager->CacheLocation()).filePath(f)));
    ASSERT_NO_FATAL_FAILURE(OpenAndLoad(project, commands));
    EXPECT_TRUE(OutputShows([&](const QImage&, QString* R) { return ShowsBoth(red, blue, R); }, report))
        << report.toStdString();
    EXPECT_EQ(CacheFiles(), files);
}

// When the show opens again, a cache file cut short is refused and made
// again from its picture, and a picture replaced while the show was closed
// is shown anew even when the program kept no file information for it.
TEST_F(TProgramCacheFilesTest, DamagedCacheFileAndPictureReplacedWhileClosedShowTheirPictures) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    const QString folder = ShowFolder(QStringLiteral("damaged"));
    const QRgb red = qRgb(200, 40, 40), blue = qRgb(40, 60, 200), green = qRgb(40, 190, 60);
    const QString a = TProgramHarness::PlainPicture(folder + QStringLiteral("/a.png"), red);
    const QString b = TProgramHarness::PlainPicture(folder + QStringLiteral("/b.png"), blue);
    ASSERT_FALSE(a.isEmpty() || b.isEmpty());
    const QString project = folder + QStringLiteral("/Damaged.KTR_Project_Quovanta_Veldt");
    const std::vector<QStringList> commands{
        TProgramHarness::PictureLoadCommand(a, AddressA, 51, 0, 20 * Second),
        TProgramHarness::PictureLoadCommand(b, AddressB, 52, 0, 20 * Second)};
    ASSERT_NO_FATAL_FAILURE(OpenAndLoad(project, commands));
    QString report;
    ASSERT_TRUE(OutputShows([&](const QImage&, QString* R) { return ShowsBoth(red, blue, R); }, report))
        << report.toStdString();
    // Closes the show and lets go of the pictures no object uses, as at a
    // new start.
    const auto closeAndForget = [&] {
        QAction* close = Entry("Action_CloseProject");
        ASSERT_NE(close, nullptr);
        close->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return Harness.Program().MediaManager()->CommandListManager() == nullptr; }, 30000));
        TGlobalImageDateiManager* images = GlobalImageDateiManager();
        ASSERT_NE(images, nullptr);
        images->ForceFreeUnused_Images();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return !images->ScanRunning() && images->ImageDateiCount() == 0; }, 20000))
            << images->ImageDateiCount() << " pictures kept";
    };
    ASSERT_NO_FATAL_FAILURE(closeAndForget());

    const QDir cache(TextureCacheManager->CacheLocation());
    const auto cacheFileOf = [&](const char* Picture) {
        for (const QString& f : CacheFiles())
            if (f.endsWith(QLatin1String(Picture) + QStringLiteral(".raw")))
                return cache.filePath(f);
        return QString();
    };
    // A's cache file cut in the middle of its lines.
    const QString cacheA = cacheFileOf("a.png");
    ASSERT_FALSE(cacheA.isEmpty());
    QFile cut(cacheA);
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    const qint64 size = cut.size();
    ASSERT_GT(size, 1000);
    ASSERT_TRUE(cut.resize(size / 2));
    cut.close();
    // B's picture replaced, and the file information kept for it lost.
    ASSERT_EQ(TProgramHarness::PlainPicture(b, green), b);
    QFile touched(b);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    ASSERT_NE(CachedFilesManager, nullptr);
    CachedFilesManager->Enter_Access_CS();
    TCachedFileInfos* kept = CachedFilesManager->GetFileInfos(b, true);
    if (kept)
        CachedFilesManager->DeleteFileInfos(kept, -1);
    CachedFilesManager->Leave_Access_CS();

    ASSERT_NO_FATAL_FAILURE(OpenAndLoad(project, commands));
    EXPECT_TRUE(OutputShows([&](const QImage&, QString* R) { return ShowsBoth(red, green, R); }, report))
        << report.toStdString();
    EXPECT_EQ(QFileInfo(cacheA).size(), size);

    // Once more with A's cache file longer than its record says (written
    // over by a larger file, or appended to): refused and made again whole.
    ASSERT_NO_FATAL_FAILURE(closeAndForget());
    QFile longer(cacheA);
    ASSERT_TRUE(longer.open(QIODevice::Append));
    ASSERT_EQ(longer.write(QByteArray(4096, 'x')), 4096);
    longer.close();
    ASSERT_NO_FATAL_FAILURE(OpenAndLoad(project, commands));
    EXPECT_TRUE(OutputShows([&](const QImage&, QString* R) { return ShowsBoth(red, green, R); }, report))
        << report.toStdString();
    EXPECT_EQ(QFileInfo(cacheA).size(), size);
}

// "Reload objects" from the Screen menu reads a picture changed on disk
// again and shows it; the other object keeps its own.
TEST_F(TProgramCacheFilesTest, QuovantaReloadShowsAPictureChangedOnDisk) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    QString a;
    ASSERT_NO_FATAL_FAILURE(ShowRedAndBlue(QStringLiteral("reload"), QStringLiteral("Reload"), a));
    QString report;

    ASSERT_NO_FATAL_FAILURE(RepaintLater(a, Green));
    QAction* reload = Entry("Action_quovanta_Reload");
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->text(), QStringLiteral("Reload objects"));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return reload->isEnabled(); }, 10000));
    reload->trigger();
    EXPECT_TRUE(OutputShows([&](const QImage&, QString* R) { return ShowsBoth(Green, Blue, R); }, report))
        << report.toStdString();
}

// A show's picture rewritten on disk under the same name, announced by a
// peer with ".UPDATE_FILE=": the load command in force on its object reads
// it again and the output shows the new picture; the other object keeps
// its own.
TEST_F(TProgramCacheFilesTest, APictureAnnouncedAsUpdatedByARemoteCommandIsShownAgain) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    TZRL_RemoteCommands_Manager* remote = Harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    QString a;
    ASSERT_NO_FATAL_FAILURE(ShowRedAndBlue(QStringLiteral("updatefile"), QStringLiteral("Update"), a));
    QString report;

    ASSERT_NO_FATAL_FAILURE(RepaintLater(a, Green));
    ASSERT_TRUE(remote->ExecuteCommand(QStringLiteral(".UPDATE_FILE=") + a, TRemoteCommandOrigin::TCPIPServer));
    EXPECT_TRUE(OutputShows([&](const QImage&, QString* R) { return ShowsBoth(Green, Blue, R); }, report))
        << report.toStdString();
}

// A show's picture rewritten on disk behind the program's back: the scan of
// the changed folder looks at the load commands in force on the objects
// first, before the rest of the show's commands, and the output shows the
// new picture.
TEST_F(TProgramCacheFilesTest, AChangedPictureOfACommandInForceIsFoundFirstAndShown) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    QString a;
    ASSERT_NO_FATAL_FAILURE(ShowRedAndBlue(QStringLiteral("scanfirst"), QStringLiteral("Scan"), a));
    QString report;

    const qsizetype from = Get_Log().size();
    ASSERT_NO_FATAL_FAILURE(RepaintLater(a, Green));
    const QString found = QStringLiteral("Found changed file[") + a + QLatin1Char(']');
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Get_Log().mid(from).contains(found); }, 20000))
        << "the changed picture was not found\n" << Get_Log().mid(from).right(3000).toStdString();
    const QString scan = Get_Log().mid(from);
    const qsizetype inForce = scan.indexOf(QStringLiteral("Scanning for changed files in actual commands (@Locator)..."));
    ASSERT_GE(inForce, 0) << scan.right(3000).toStdString();
    const qsizetype at = scan.indexOf(found, inForce);
    const qsizetype rest = scan.indexOf(QStringLiteral(" commands to go)..."), inForce);
    EXPECT_TRUE(at >= 0 && (rest < 0 || at < rest))
        << "the command in force was not looked at first\n" << scan.right(3000).toStdString();
    EXPECT_TRUE(OutputShows([&](const QImage&, QString* R) { return ShowsBoth(Green, Blue, R); }, report))
        << report.toStdString();
}

// What the picture reads of the next test saw: for each read of the watched
// file, whether another thread got the playback lock for itself meanwhile.
struct TPlaybackDuringReads {
    QString File;
    int Reads = 0;
    int PlaybackFree = 0;
};
TPlaybackDuringReads PlaybackDuringReads;

void SeePlaybackDuringRead(const QString& FileName) {
    if (FileName != PlaybackDuringReads.File)
        return;
    ++PlaybackDuringReads.Reads;
    // As a project's opening or the devices' update takes it.
    const bool free = std::async(std::launch::async, [] {
                          if (!TGlobalMediaManager::EnterCriticalSection_Playback(true, 5000))
                              return false;
                          TGlobalMediaManager::LeaveCriticalSection_Playback(true);
                          return true;
                      }).get();
    PlaybackDuringReads.PlaybackFree += free ? 1 : 0;
}

// "Reload objects" with a picture changed on disk: the object's picture is
// read again while the playback lock is free (a project's opening, the
// devices' update wait for nothing), and the output shows the new picture.
TEST_F(TProgramCacheFilesTest, APictureChangedOnDiskIsReadWithoutThePlaybackLock) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    QString a;
    ASSERT_NO_FATAL_FAILURE(ShowRedAndBlue(QStringLiteral("reloadfree"), QStringLiteral("Reload"), a));
    QString report;

    ASSERT_NO_FATAL_FAILURE(RepaintLater(a, Green));
    QAction* reload = Entry("Action_quovanta_Reload");
    ASSERT_NE(reload, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return reload->isEnabled(); }, 10000));
    PlaybackDuringReads = {a};
    SetPictureFileReadHook(&SeePlaybackDuringRead);
    reload->trigger();
    SetPictureFileReadHook(nullptr);
    EXPECT_GE(PlaybackDuringReads.Reads, 1) << "the changed picture was not read";
    EXPECT_EQ(PlaybackDuringReads.PlaybackFree, PlaybackDuringReads.Reads)
        << "the playback lock was held while the picture was read";
    EXPECT_TRUE(OutputShows([&](const QImage&, QString* R) { return ShowsBoth(Green, Blue, R); }, report))
        << report.toStdString();
}

// What the picture reads of the changed-files scan saw: for each read of the
// changed file on the main thread (the scan's reload), whether another
// thread got the command lists for itself meanwhile.
struct TListsDuringReads {
    QString File;
    TCommandListmanager* Commands = nullptr;
    int Reads = 0;
    int ListsFree = 0;
};
TListsDuringReads ListsDuringReads;

void SeeListsDuringRead(const QString& FileName) {
    if (FileName != ListsDuringReads.File || !IsMainThread())
        return;
    ++ListsDuringReads.Reads;
    // As an editor's change from another thread takes them; a question
    // asked here would keep that thread waiting while the lists are held.
    TCommandListmanager* commands = ListsDuringReads.Commands;
    const bool free = std::async(std::launch::async, [commands] {
                          if (!commands->Enter_CS_CommandListManager(true, nullptr, 5000))
                              return false;
                          commands->Leave_CS_CommandListManager(true, nullptr);
                          return true;
                      }).get();
    ListsDuringReads.ListsFree += free ? 1 : 0;
}

// A picture changed on disk behind the program's back and found by the
// changed-files scan, both for a command in force and for one later in the
// show: its command reads it again (where a missing file would be asked
// for) with the command lists free.
TEST_F(TProgramCacheFilesTest, AChangedPictureFoundByTheScanIsReadWithTheCommandListsFree) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    const QString folder = ShowFolder(QStringLiteral("scanfree"));
    const QRgb red = qRgb(200, 40, 40), blue = qRgb(40, 60, 200), green = qRgb(40, 190, 60);
    const QString a = TProgramHarness::PlainPicture(folder + QStringLiteral("/a.png"), red);
    const QString b = TProgramHarness::PlainPicture(folder + QStringLiteral("/b.png"), blue);
    const QString later = TProgramHarness::PlainPicture(folder + QStringLiteral("/later.png"), blue);
    ASSERT_FALSE(a.isEmpty() || b.isEmpty() || later.isEmpty());
    ASSERT_NO_FATAL_FAILURE(OpenAndLoad(folder + QStringLiteral("/ScanFree.KTR_Project_Quovanta_Veldt"),
                                        {TProgramHarness::PictureLoadCommand(a, AddressA, 51, 0, 20 * Second),
                                         TProgramHarness::PictureLoadCommand(b, AddressB, 52, 0, 20 * Second),
                                         TProgramHarness::PictureLoadCommand(later, AddressA, 53, 30 * Second,
                                                                             10 * Second)}));
    QString report;
    ASSERT_TRUE(OutputShows([&](const QImage&, QString* R) { return ShowsBoth(red, blue, R); }, report))
        << report.toStdString();
    TCommandListmanager* commands = Harness.Program().MediaManager()->CommandListManager();
    ASSERT_NE(commands, nullptr);

    struct TCase {
        const char* What;
        QString File;
    };
    const TCase cases[] = {{"the command in force", a}, {"a command later in the show", later}};
    int minute = 1;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const qsizetype from = Get_Log().size();
        ASSERT_EQ(TProgramHarness::PlainPicture(c.File, green), c.File);
        QFile touched(c.File);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60 * minute++),
                                        QFileDevice::FileModificationTime));
        touched.close();
        ListsDuringReads = {c.File, commands};
        SetPictureFileReadHook(&SeeListsDuringRead);
        const QString found = QStringLiteral("Found changed file[") + c.File + QLatin1Char(']');
        const bool seen = TProgramHarness::RunUntil(
            [&] { return Get_Log().mid(from).contains(found) && ListsDuringReads.Reads > 0; }, 30000);
        SetPictureFileReadHook(nullptr);
        ASSERT_TRUE(seen) << "the changed picture was not found and read again (" << ListsDuringReads.Reads
                          << " reads)\n"
                          << Get_Log().mid(from).right(3000).toStdString();
        EXPECT_EQ(ListsDuringReads.ListsFree, ListsDuringReads.Reads)
            << "the command lists were held while the changed picture was read again";
    }
    EXPECT_TRUE(OutputShows([&](const QImage&, QString* R) { return ShowsBoth(green, blue, R); }, report))
        << report.toStdString();
}

} // namespace programcachefiles
} // namespace marlith
