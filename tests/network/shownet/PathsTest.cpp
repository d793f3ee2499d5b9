// Mapping the server's file names into the client's folders.

#include "core/Globale_Definitionen.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/NetworkTestLog.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

using TMgr = TKTR_LANConnectionManager;

// Each test gets its own temporary download folder. The projects path and the undo folder callback
// are global settings, so they are reset on both sides of a test.
class KTRNETPaths : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Temp.isValid());
        // Only the path is set; the folder itself doesn't exist until a test or the mapping
        // creates it.
        Download = Temp.path() + QStringLiteral("/KTR-NET Projects");
        // Passed with a slash at the end, while the getter is expected to return the path without
        // it.
        SetKTRNET_ClientProjectsPath(Download + QLatin1Char('/'));
        SetKTRNETUndoFolderProc(nullptr);
    }
    void TearDown() override {
        SetKTRNETUndoFolderProc(nullptr);
        // An empty path brings back the default folder below the documents.
        SetKTRNET_ClientProjectsPath(QString());
    }

    QTemporaryDir Temp;
    QString Download;
    test::TCapturedLog Log;
};

} // namespace

TEST_F(KTRNETPaths, DownloadFolderSetting) {
    EXPECT_EQ(KTRNET_ClientProjectsPath(), Download);
    SetKTRNET_ClientProjectsPath(QString());
    EXPECT_EQ(KTRNET_ClientProjectsPath(), Path_Documents() + QStringLiteral("/KTR-NET Projects"));
}

// A drive or root becomes a folder of its own, so the way back can be read from the path:
// "D:\Show\a.png" becomes "[_D_]/Show/a.png" and returns as "D:/Show/a.png", with forward slashes.
TEST_F(KTRNETPaths, FilesOfTheServerRoundTrip) {
    struct TRow {
        const char* Server;
        QString Client;
        QString Back; // AdjustFileNameFromKTRNETPath of Client
    };
    const QString d = Download;
    const TRow rows[] = {
        // Other files keep their folders below a drive folder.
        {"/srv/Show/Media/clip.avi", d + "/[_ROOT_]/srv/Show/Media/clip.avi", "/srv/Show/Media/clip.avi"},
        {"D:\\Show\\Media\\clip.avi", d + "/[_D_]/Show/Media/clip.avi", "D:/Show/Media/clip.avi"},
        {"D:/Show/a.png", d + "/[_D_]/Show/a.png", "D:/Show/a.png"},
        {"/a.png", d + "/[_ROOT_]/a.png", "/a.png"},
        // Already a KTR-NET path: re-rooted at this client's folder.
        {"/home/other/KTR-NET Projects/[_D_]/Show/a.png", d + "/[_D_]/Show/a.png", "D:/Show/a.png"},
        // Projects (backups too) go straight into the download folder.
        {"/srv/Show/Gala.KTR_Project_Quovanta_Veldt", d + "/Gala.KTR_Project_Quovanta_Veldt",
         d + "/Gala.KTR_Project_Quovanta_Veldt"},
        {"D:\\Show\\Gala.KTR_Project_Gorran_Backup_2", d + "/Gala.KTR_Project_Gorran_Backup_2",
         d + "/Gala.KTR_Project_Gorran_Backup_2"},
        // Warp files and soft-edge masks into their configuration folders.
        {"/srv/cfg/Left.KTR_Warp", Path_Warp() + "/Left.KTR_Warp", Path_Warp() + "/Left.KTR_Warp"},
        {"/srv/cfg/Left.KTR_Softedge_warp", Path_Warp() + "/Left.KTR_Softedge_warp",
         Path_Warp() + "/Left.KTR_Softedge_warp"},
        {"C:\\cfg\\Blend.KTR_Softedge_mask", Path_SoftedgeMask() + "/Blend.KTR_Softedge_mask",
         Path_SoftedgeMask() + "/Blend.KTR_Softedge_mask"},
    };
    for (const TRow& r : rows) {
        const QString server = QString::fromUtf8(r.Server);
        // The first flag also maps names without a drive or root, the second creates missing
        // folders. Both are off, so this test leaves the disk alone.
        const QString client = TMgr::AdjustFileNameToKTRNETPath(server, false, false);
        EXPECT_EQ(client, r.Client) << r.Server;
        // Projects, warp files and masks lose their server folder on the way in. Their client path
        // holds no drive folder, and the way back returns it unchanged.
        EXPECT_EQ(TMgr::AdjustFileNameFromKTRNETPath(client), r.Back) << r.Server;
        // Mapping a mapped name again changes nothing.
        EXPECT_EQ(TMgr::AdjustFileNameToKTRNETPath(client, false, false), client) << r.Server;
    }
    // A successful mapping logs nothing; lines appear when a name is refused.
    EXPECT_TRUE(Log.Lines.isEmpty()) << Log.Lines.join(QLatin1Char('\n')).toStdString();
}

// The name of the download folder is recognised inside the path, and what stands before it is
// dropped. The rest has no drive folder, so "sub/a.png" goes below [_ROOT_] and not straight into
// the folder.
TEST_F(KTRNETPaths, FileBelowTheDownloadFolderKeepsItsRelativeFolder) {
    // A server whose download folder has the same name.
    EXPECT_EQ(TMgr::AdjustFileNameToKTRNETPath(Download + QStringLiteral("/sub/a.png"), false, false),
              Download + QStringLiteral("/[_ROOT_]/sub/a.png"));
}

TEST_F(KTRNETPaths, UndoFilesGoToTheOpenProjectsUndoFolder) {
    const QString undo = Temp.path() + QStringLiteral("/Project/Undo");
    // Without an open project an undo file is an ordinary file.
    EXPECT_EQ(TMgr::AdjustFileNameToKTRNETPath(QStringLiteral("/srv/Show/Undo/Gala.U03"), false, false),
              Download + QStringLiteral("/[_ROOT_]/srv/Show/Undo/Gala.U03"));
    // From here on a project counts as open. The callback is asked for its undo folder, which need
    // not exist for the mapping.
    SetKTRNETUndoFolderProc([undo] { return undo; });
    struct TRow {
        const char* Server;
        const char* Name;
    };
    for (const TRow& r :
         {TRow{"/srv/Show/Undo/Gala.U03", "Gala.U03"}, TRow{"D:\\Show\\Undo\\Gala.u17", "Gala.u17"}}) {
        // Only the file name is kept, and the ending is recognised in upper and lower case.
        const QString client = TMgr::AdjustFileNameToKTRNETPath(QString::fromUtf8(r.Server), false, false);
        EXPECT_EQ(client, undo + QLatin1Char('/') + QLatin1String(r.Name)) << r.Server;
        EXPECT_EQ(TMgr::AdjustFileNameToKTRNETPath(client, false, false), client) << r.Server;
    }
    EXPECT_TRUE(Log.Lines.isEmpty());
}

TEST_F(KTRNETPaths, NamesWithoutDriveOrRootStay) {
    // With the first flag off, relative names, addresses with a scheme and the empty name are
    // handed back as they are.
    for (const char* name : {"clip.avi", "Media/clip.avi", "http://host/x.avi", "rtsp://cam/stream", ""})
        EXPECT_EQ(TMgr::AdjustFileNameToKTRNETPath(QString::fromUtf8(name), false, false),
                  QString::fromUtf8(name))
            << name;
    // Without a drive folder in the path there is nothing to turn back.
    EXPECT_EQ(TMgr::AdjustFileNameFromKTRNETPath(QStringLiteral("/no/marker/a.png")),
              QStringLiteral("/no/marker/a.png"));
    // A single character is a name of the download folder.
    EXPECT_EQ(TMgr::AdjustFileNameToKTRNETPath(QStringLiteral("a"), true, false),
              Download + QStringLiteral("/a"));
}

TEST_F(KTRNETPaths, WindowsFormsAndForcedNamesMapInsideTheirFolder) {
    const QString d = Download;
    struct TRow {
        const char* Server;
        bool AdjustAnyway;
        QString Client; // empty: refused
    };
    // Network shares go below [_UNC_] with server and share as folders, and the "\\?\" prefix is
    // dropped before the drive is read. Names with a scheme are refused once mapping is forced,
    // and a climbing part is refused even when it isn't.
    const TRow rows[] = {
        {"\\Show\\a.png", false, d + "/[_ROOT_]/Show/a.png"},
        {"\\\\server\\share\\Show\\a.png", false, d + "/[_UNC_]/server/share/Show/a.png"},
        {"//server/share/a.png", false, d + "/[_UNC_]/server/share/a.png"},
        {"\\\\?\\D:\\Show\\a.png", false, d + "/[_D_]/Show/a.png"},
        {"sub/evil.sh", true, d + "/sub/evil.sh"},
        {"sub\\clip.avi", true, d + "/sub/clip.avi"},
        {"http://host/x.avi", true, QString()},
        {"rtsp://cam/stream", true, QString()},
        {"xx://../../../etc/passwd", false, QString()},
        {"http://host/../x.avi", false, QString()},
        {"\\\\server\\..\\..\\etc\\passwd", false, QString()},
        {"\\\\?\\D:\\..\\x.avi", false, QString()},
    };
    for (const TRow& r : rows) {
        // Cleared for each row, so that exactly one line can be expected for a refused name.
        Log.Lines.clear();
        const QString client = TMgr::AdjustFileNameToKTRNETPath(QString::fromUtf8(r.Server), r.AdjustAnyway, true);
        EXPECT_EQ(client, r.Client) << r.Server;
        if (r.Client.isEmpty())
            EXPECT_EQ(Log.Lines.size(), 1) << r.Server;
        else
            EXPECT_TRUE(client.startsWith(d + QLatin1Char('/'))) << r.Server;
    }
    // A path that climbed out of the download folder would end up beside it, in the temporary
    // folder.
    EXPECT_FALSE(QDir(Temp.path() + QStringLiteral("/etc")).exists());
}

TEST_F(KTRNETPaths, LinksLeadingOutOfTheDownloadFolderAreRefused) {
    const QString outside = Temp.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(Download));
    // Makes the folder for drive D lead out of the download folder, so a path that looks correct
    // as text would still write elsewhere.
    ASSERT_TRUE(QFile::link(outside, Download + QStringLiteral("/[_D_]")));
    // The target doesn't exist; a link that leads nowhere has to be refused as well, since writing
    // through it would create the file outside.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim"), Download + QStringLiteral("/Gala.KTR_Project_Gorran")));
    // The first two names pass through the linked folder. The third is a project, which goes
    // straight into the download folder and there meets the link of the same name.
    for (const char* name : {"D:\\Show\\a.png", "D:\\a.png", "D:\\Show\\Gala.KTR_Project_Gorran"}) {
        Log.Lines.clear();
        EXPECT_TRUE(TMgr::AdjustFileNameToKTRNETPath(QString::fromUtf8(name), false, true).isEmpty()) << name;
        EXPECT_EQ(Log.Lines.size(), 1) << name;
    }
    // Folder creation was switched on above, so this shows that nothing was created through the
    // link before the refusal.
    EXPECT_TRUE(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // The guard itself, as the download and synchronisation use it.
    EXPECT_FALSE(KTRNETPeerFileAllowed(Download + QStringLiteral("/[_D_]/x.avi"), QStringLiteral("create")));
    // Deleting is refused as well when the name is a link that leads out.
    EXPECT_FALSE(KTRNETPeerFileAllowed(Download + QStringLiteral("/Gala.KTR_Project_Gorran"), QStringLiteral("delete")));
    // This file lies beside the download folder, without any link involved.
    EXPECT_FALSE(KTRNETPeerFileAllowed(Temp.path() + QStringLiteral("/x.avi"), QStringLiteral("move")));
    // The folders don't exist yet, which is no reason to refuse.
    EXPECT_TRUE(KTRNETPeerFileAllowed(Download + QStringLiteral("/[_E_]/new/x.avi"), QStringLiteral("create")));
    // The warp folder lies outside the download folder but is a permitted destination too.
    EXPECT_TRUE(KTRNETPeerFileAllowed(Path_Warp() + QStringLiteral("/Left.KTR_Warp"), QStringLiteral("create")));
}

TEST_F(KTRNETPaths, EscapingPathsAreRefusedAndLogged) {
    // An undo folder is set so that names pointing at undo files are tested with an open project
    // as well.
    SetKTRNETUndoFolderProc([] { return QDir::tempPath() + QStringLiteral("/none-undo"); });
    const char* const escaping[] = {
        "/srv/..",                      // the file name is ".."
        "/srv/.",                       // "."
        "/srv/Show/",                   // no file name
        "/",                            //
        "D:\\..\\..\\etc\\passwd",      // climbing after the drive
        "D:/Show/../../../etc/passwd",  //
        "/srv/../../etc/passwd",        // climbing after the root
        "/x/[_D_]/../../../etc/passwd", // climbing after a drive folder
        "/x/[_../../_]/evil.sh",        // a drive folder that climbs
        "[_D_]\\..\\..\\evil",          // relative KTR-NET path
        "../../etc/passwd",             // relative names that climb
        "..\\..\\evil.avi",             //
        "Media/../../evil.avi",         //
        "/srv/Show/..",                 // project-less climbing name
        "/srv/Undo/..",                 //
        "D:..",                         //
    };
    for (const char* name : escaping) {
        Log.Lines.clear();
        // Mapping is forced so that the relative names are examined too instead of being handed
        // back unchanged.
        const QString result = TMgr::AdjustFileNameToKTRNETPath(QString::fromUtf8(name), true, true);
        EXPECT_TRUE(result.isEmpty()) << name << " -> " << result.toStdString();
        // Stops here if the count is wrong, because the next line reads the first entry.
        ASSERT_EQ(Log.Lines.size(), 1) << name;
        EXPECT_TRUE(Log.Lines.first().startsWith(QStringLiteral("KTR-NET manager: KTR-NET path refused (")))
            << Log.Lines.first().toStdString();
    }
    // Nothing was created outside the download folder.
    EXPECT_FALSE(QDir(Temp.path() + QStringLiteral("/etc")).exists());
    // Bare names from a peer cannot climb either: the name part is taken.
    for (const char* name : {"/srv/../../x/Gala.KTR_Project_Gorran", "D:\\..\\..\\Left.KTR_Warp",
                             "/../../Blend.KTR_Softedge_mask", "/a/../../Gala.U01"}) {
        // These files go into fixed folders by their name alone. "/a/../../Gala.U01" keeps only
        // "Gala.U01", so its climbing parts are dropped and the name is accepted.
        const QString result = TMgr::AdjustFileNameToKTRNETPath(QString::fromUtf8(name), true, false);
        EXPECT_FALSE(result.contains(QStringLiteral(".."))) << name << " -> " << result.toStdString();
        // Equal to its cleaned form means that no dot parts or doubled slashes are left in the
        // path.
        EXPECT_EQ(QDir::cleanPath(result), result) << name;
    }
}

TEST_F(KTRNETPaths, MissingFoldersAreCreatedOnRequest) {
    const QString client =
        TMgr::AdjustFileNameToKTRNETPath(QStringLiteral("/srv/Show/Media/clip.avi"), false, true);
    // Only the folders are created; the file itself is left to the caller.
    EXPECT_TRUE(QDir(Download + QStringLiteral("/[_ROOT_]/srv/Show/Media")).exists());
    EXPECT_EQ(client, Download + QStringLiteral("/[_ROOT_]/srv/Show/Media/clip.avi"));
    // A folder that cannot be made: a file stands where it should be.
    QFile blocker(Download + QStringLiteral("/[_D_]"));
    // Opening for writing creates the file, which needs the download folder to exist. The mapping
    // above has just created it, so the order of the two parts matters.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        TMgr::AdjustFileNameToKTRNETPath(QStringLiteral("D:\\Show\\a.png"), false, true);
        // Reached only if no exception was thrown, which would let the test pass without having
        // checked anything.
        FAIL() << "no exception";
    } catch (const EKTRNETPathException& e) {
        // The message names the folder that could not be made, without the file name.
        EXPECT_EQ(e.Message(), QStringLiteral("Could not create directory: \n") + Download +
                                   QStringLiteral("/[_D_]/Show"));
    }
}
