/*
 * Checks how file names and URLs are told apart by their text, how the tables of file types are
 * laid out, and how stored Windows paths become POSIX paths. Most tests walk a local table of
 * cases and pass each name to the function in question, so the files named there need not exist.
 * The table test instead reads rows by index, which ties it to the order in which the type groups
 * are joined. Only the test of file fields and links touches the disk, below the test home.
 */
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/WindowsPath.h"
#include "CoreTestFiles.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace marlith;

namespace {


} // namespace

// The ending is cut at the last dot, but only behind the last slash: "/a.b/c" has none, as its dot
// belongs to a folder. Case is kept, so ".MP4" stays upper case. For a URL the file name is the
// whole URL, while the ending is still cut out of it.
TEST(FileTypes, EndingsOfPathsAndUrls) {
    struct Case {
        const char* Name;
        const char* Ext;
        const char* FileName;
    } cases[] = {
        {"/media/Clip.MP4", ".MP4", "Clip.MP4"},
        {"/media/Clip", "", "Clip"},
        {"/a.b/c", "", "c"},
        {"Show.KTR_Project_Gorran_Backup_3", ".KTR_Project_Gorran_Backup_3",
         "Show.KTR_Project_Gorran_Backup_3"},
        {"/shows/My Show.KTR_Macro", ".KTR_Macro", "My Show.KTR_Macro"},
        {"http://host/stream.sdp", ".sdp", "http://host/stream.sdp"},
        {"http://host:8080/media/clip.wmv", ".wmv", "http://host:8080/media/clip.wmv"},
        {"rtsp://host/live", "", "rtsp://host/live"},
        {"file:///home/show/intro.avi", ".avi", "file:///home/show/intro.avi"},
        {"", "", ""},
    };
    // The expectations do not stop the loop, and the streamed name tells which row failed.
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileExtAny(QString::fromLatin1(c.Name)), QString::fromLatin1(c.Ext)) << c.Name;
        EXPECT_EQ(ExtractFileNameAny(QString::fromLatin1(c.Name)), QString::fromLatin1(c.FileName)) << c.Name;
    }
}

// Each row pairs a name with one predicate, so the same name can appear in several rows with
// different answers. Endings match in any case, as "/media/clip.WAV" and "/p/Wall.ktr_warp" show.
// A further ending hides a curve file ("soft.crv.bak") but not a warp file
// ("Wall.KTR_Softedge_warp.bak").
TEST(FileTypes, TestsOnPosixPathsAndUrls) {
    using TTest = bool (*)(const QString&);
    struct Case {
        const char* Name;
        // A plain function pointer, so a predicate with a second parameter, such as IsProjectFile,
        // does not fit in this table.
        TTest Test;
        // Printed on failure, since the pointer itself would not tell which predicate gave the
        // wrong answer.
        const char* TestName;
        // For the drive tests, the host decides for file URLs: none or "localhost" is local,
        // "server" is not. A bare name is no drive path ("clip.avi") and a bare "x" is no
        // non-drive path either, so do not replace one predicate by the negation of the other.
        bool Expected;
    } cases[] = {
        {"/media/Clip.MP4", &IsVideoFile, "video", true},
        {"/media/Clip.MP4", &IsStreamingMediaFile, "streaming", true},
        {"/media/Clip", &IsVideoFile, "video", false},
        {"/media/Clip", &IsStreamingMediaFile, "streaming", false},
        {"/media/clip.WAV", &IsSoundFile, "sound", true},
        {"/media/clip.wav", &IsWaveAudioFile, "wave", true},
        {"/media/clip.wav", &IsStreamingMediaFile, "streaming", true},
        {"/media/clip.mp3", &IsMP3File, "mp3", true},
        {"/media/clip.mpeg3", &IsMP3File, "mp3", true},
        {"/media/clip.ogg", &IsMP3File, "mp3", false},
        {"/media/clip.wma", &IsWindowsMediaFile, "wm", true},
        {"/media/clip.avi", &IsWindowsMediaFile, "wm", false},
        {"http://host/live/clip.wmv", &IsVideoFile, "video", true},
        {"http://host/stream.sdp", &IsStreamingMediaFile, "streaming", true},
        {"/fx/glow.fx", &IsShaderFile, "shader", true},
        {"/fx/glow.fx", &IsTextOrShaderFile, "text or shader", true},
        {"/cfg/notes.TXT", &IsTextOrShaderFile, "text or shader", true},
        {"/models/box.x", &Is3DModelFile, "3d", true},
        {"/curves/soft.CRV", &IsCurveFile, "curve", true},
        {"/curves/soft.crv.bak", &IsCurveFile, "curve", false},
        {"/img/Photo.jpg", &IsImageFile, "image", true},
        {"/img/Photo.PNG", &IsImageFile, "image", true},
        {"/img/Photo.mp4", &IsImageFile, "image", false},
        {"", &IsVideoFile, "video", false},
        {"Name.U01", &IsExtensionStartingWithU, "undo", true},
        {"Name.u", &IsExtensionStartingWithU, "undo", false},
        {"/p/Wall.KTR_Softedge_warp.bak", &IsWarpFile, "warp", true},
        {"/p/Wall.ktr_warp", &IsWarpFile, "warp", true},
        {"/p/Mask.KTR_Softedge_mask", &IsSoftedgeMaskFile, "mask", true},
        {"/p/Mask.KTR_Softedge_mask", &IsWarpFile, "warp", false},
        // Local files are drive paths, on this system as in stored Windows names.
        {"/media/Clip.MP4", &IsNonDrivePath, "non-drive", false},
        {"/m", &IsDrivePath, "drive", true},
        {"/", &IsDrivePath, "drive", true},
        {"file:///media/clip.avi", &IsNonDrivePath, "non-drive", false},
        {"FILE://localhost/media/clip.avi", &IsDrivePath, "drive", true},
        {"file://server/share/clip.avi", &IsNonDrivePath, "non-drive", true},
        {"C:\\Shows\\clip.avi", &IsNonDrivePath, "non-drive", false},
        {"d:/clip.avi", &IsDrivePath, "drive", true},
        {"//server/share/clip.avi", &IsNonDrivePath, "non-drive", true},
        {"\\\\server\\share\\clip.avi", &IsNonDrivePath, "non-drive", true},
        {"http://host/clip.avi", &IsNonDrivePath, "non-drive", true},
        {"1:clip", &IsDrivePath, "drive", false},
        {"clip.avi", &IsDrivePath, "drive", false},
        {"x", &IsNonDrivePath, "non-drive", false},
        {"http://host/x.nsv:8000/", &IsWMStreamURL, "stream", true},
        {"/media/x.nsv:8000/", &IsWMStreamURL, "stream", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Test(QString::fromLatin1(c.Name)), c.Expected) << c.TestName << ": " << c.Name;
}

// One row holds the answers of all five questions for a name, so contradictions between them show
// up side by side. A project backup counts as a project only when backups are asked for, and it is
// read-only whatever project type it belongs to.
TEST(FileTypes, ProjectsBackupsAndReadOnly) {
    struct Case {
        const char* Name;
        bool Project;
        bool ProjectWithBackups;
        // Means backups of projects only: "Show.KTR_Macro_Backup_9" is expected to give false
        // here.
        bool Backup;
        // True for the backups and also for the plain ".KTR_Project_Gorran" ending, which is no
        // backup.
        bool ReadOnly;
        // The answer with backups left out, so "Show.KTR_Project_Gorran_Backup_3" is unknown here
        // although its project type is known.
        bool Known;
    } cases[] = {
        {"/s/Show.KTR_Project_Gorran_Backup_3", false, true, true, true, false},
        {"/s/Show.KTR_Project_Gorran", true, true, false, true, true},
        {"/s/Show.KTR_Project_Quovanta_Veldt", true, true, false, false, true},
        {"/s/Show.ktr_project_quovanta_pellam", true, true, false, false, true},
        {"/s/Show.KTR_Project_Quovanta_Orbin_Backup_Actual", false, true, true, true, false},
        {"/s/Show.KTR_Macro", false, false, false, false, true},
        {"/s/Show.KTR_Macro_Backup_9", false, false, false, false, false},
        {"/s/Show.mp4", false, false, false, false, true},
        {"/s/Show.doc", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const QString n = QString::fromLatin1(c.Name);
        EXPECT_EQ(IsProjectFile(n, false), c.Project) << c.Name;
        EXPECT_EQ(IsProjectFile(n, true), c.ProjectWithBackups) << c.Name;
        EXPECT_EQ(IsProjectBackupFile(n), c.Backup) << c.Name;
        EXPECT_EQ(IsReadOnlyProjectFile(n), c.ReadOnly) << c.Name;
        EXPECT_EQ(IsKnownFileType(n, false), c.Known) << c.Name;
    }
    // The same macro backup that the table expects to be unknown becomes known once the second
    // argument lets backups in.
    EXPECT_TRUE(IsKnownFileType(QStringLiteral("/s/Show.KTR_Macro_Backup_9"), true));
    EXPECT_EQ(ProjectFileType().Ending, QStringLiteral(".KTR_Project_Quovanta_Veldt"));
}

TEST(FileTypes, TableLayout) {
    const TFileTypeDescrArray& backups = MacroBackupFileTypes();
    // Must stop the test on a mismatch, because the rows up to index 11 are read next.
    ASSERT_EQ(backups.size(), 12);
    EXPECT_EQ(backups[0].Ending, QStringLiteral(".KTR_Macro_Backup_Actual"));
    EXPECT_EQ(backups[0].Descr, QStringLiteral("Backups of KTR Macro"));
    EXPECT_TRUE(backups[0].Attributes.Contains(ftaIsContainer));
    // Rows 0 and 1 share one ending and differ in description and attributes, so a search by
    // ending alone cannot tell the container row from the backup row.
    EXPECT_EQ(backups[1].Ending, backups[0].Ending);
    EXPECT_EQ(backups[1].Descr, QStringLiteral("Backup copy of KTR Macro"));
    // Two rows come before the numbered backups, so backup n stands at index n + 2: backup 9 is
    // row 11.
    EXPECT_EQ(backups[11].Ending, QStringLiteral(".KTR_Macro_Backup_9"));
    EXPECT_EQ(backups[11].Descr, QStringLiteral("Backup 9 of KTR Macro"));
    EXPECT_EQ(backups[11].Icon_Name, QStringLiteral("KTR_MACRO_BACKUP"));
    EXPECT_EQ(backups[11].Treelevel, 1);
    EXPECT_FALSE(backups[11].InExplorerFilterlist);
    EXPECT_TRUE(backups[11].Attributes.Contains(ftaReadOnly));
    EXPECT_FALSE(backups[11].Attributes.Contains(ftaIsContainer));

    // Known types: the five projects first, Gorran marked read-only.
    const TFileTypeDescrArray& known = KnownFileTypes();
    // The sum follows the groups in order: 5 projects, 60 project backup rows (12 for each of the
    // 5), the macro type, its 12 backup rows and the curve type.
    ASSERT_GT(known.size(), 5 + 60 + 1 + 12 + 1);
    EXPECT_EQ(known[4].Ending, QStringLiteral(".KTR_Project_Gorran"));
    EXPECT_TRUE(known[4].Attributes.Contains(ftaReadOnly));
    // The mark has to be in the project table as well as in the joined table, since callers can
    // read either.
    EXPECT_TRUE(ProjectFileTypes()[4].Attributes.Contains(ftaReadOnly));
    EXPECT_FALSE(known[0].Attributes.Contains(ftaReadOnly));
    EXPECT_EQ(known[5].Ending, QStringLiteral(".KTR_Project_Quovanta_Veldt_Backup_Actual"));
    // Index 65 is the first row behind the projects and their backups. A sixth project type would
    // move this and the later indexes.
    EXPECT_EQ(known[5 + 60].Ending, QStringLiteral(".KTR_Macro"));
    // Index 78: the macro row at 65 and its 12 backup rows fill 65 to 77.
    EXPECT_EQ(known[5 + 60 + 13].Ending, QStringLiteral(".crv"));
    EXPECT_EQ(known[5 + 60 + 14].Descr, QStringLiteral("Sound file (.WAV)"));
    EXPECT_EQ(known[5 + 60 + 15].Descr, QStringLiteral("Image-files"));

    EXPECT_EQ(VideoFileTypes().size(), 46);
    EXPECT_EQ(VideoFileTypes()[32].Descr, QStringLiteral("SD-VIDEO  (.SDV)"));
    EXPECT_EQ(AudioFileTypes().size(), 17);
    // The video and audio rows plus one row of its own, 64 in total.
    EXPECT_EQ(StreamingMediaFileTypes().size(), 1 + 46 + 17);
    EXPECT_EQ(WindowsMediaFileTypes().size(), 8);
    EXPECT_EQ(MP3FileTypes().size(), 2);
    // The image group follows the decoders of the image library.
    ASSERT_FALSE(QImageReader::supportedImageFormats().isEmpty());
    // One row more than there are formats. The count depends on the image plugins installed, so it
    // is computed and not written as a number.
    EXPECT_EQ(ImageFileTypes().size(), QImageReader::supportedImageFormats().size() + 1);
    // Starts at 1 because row 0 is not held to the plain image attribute.
    for (int i = 1; i < ImageFileTypes().size(); ++i)
        EXPECT_EQ(ImageFileTypes()[i].Attributes, TFileTypeAttributes{ftaIsImage});
    // An unknown name gives index 0, not a negative value, so a caller cannot recognise a missing
    // icon by its sign.
    EXPECT_EQ(IconIndexOfResourceName(QStringLiteral("NO_SUCH_ICON")), 0);
}

TEST(FileTypes, ValidFileFieldsAndLinks) {
    const QString dir = test::TestHome() + QStringLiteral("/files");
    const QString image = dir + QStringLiteral("/pic.png");
    const QString text = dir + QStringLiteral("/notes.txt");
    // Both files are made by the same call without content of their own, so the name is what sets
    // them apart in the checks below.
    test::WriteTestFile(image);
    test::WriteTestFile(text);
    ASSERT_TRUE(QFile::link(image, dir + QStringLiteral("/link.png")));
    // A symbolic link may point to a target that does not exist, so this call succeeds and leaves
    // a dangling link.
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/gone.png"), dir + QStringLiteral("/broken.png")));

    // An empty name passes even though the second argument asks for an existing file.
    EXPECT_TRUE(IsValidImageFileName(QString(), true));
    EXPECT_FALSE(IsValidImageFileName(dir + QStringLiteral("/missing.png"), true));
    // With the second argument false the ending is enough, and the same missing file is accepted.
    EXPECT_TRUE(IsValidImageFileName(dir + QStringLiteral("/missing.png"), false));
    EXPECT_TRUE(IsValidImageFileName(image, true));
    EXPECT_FALSE(IsValidImageFileName(text, true));
    EXPECT_TRUE(IsValidImageFileName(dir + QStringLiteral("/link.png"), true));
    // The link itself is there and has an image ending; it fails because its target is what must
    // exist.
    EXPECT_FALSE(IsValidImageFileName(dir + QStringLiteral("/broken.png"), true));
    EXPECT_FALSE(FileExistsFollowLink(dir)); // a folder is no file
    EXPECT_TRUE(IsEmptyOrExistingFile(QString()));
}

// The drive letter is dropped and backslashes become slashes, so "C:\Shows" and "D:\Shows" would
// both end up as "/Shows". The two leading backslashes of a share shrink to one slash, and a bare
// "C:" becomes the root. Names without Windows marks come back unchanged.
TEST(WindowsPaths, ConvertedToPosix) {
    struct Case {
        const char* Stored;
        const char* Posix;
        // A relative name counts as a Windows path through its backslash alone, as in
        // "Sub\clip.avi".
        bool IsWindows;
    } cases[] = {
        {"C:\\Shows\\Gala\\clip.avi", "/Shows/Gala/clip.avi", true},
        {"d:\\Media", "/Media", true},
        {"C:", "/", true},
        {"\\\\server\\share\\x.mp4", "/server/share/x.mp4", true},
        {"Sub\\clip.avi", "Sub/clip.avi", true},
        {"/home/show/clip.avi", "/home/show/clip.avi", false},
        {"http://host/clip.wmv", "http://host/clip.wmv", false},
        {"clip.avi", "clip.avi", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowsPathToPosix(QString::fromLatin1(c.Stored)), QString::fromLatin1(c.Posix))
            << c.Stored;
        EXPECT_EQ(IsWindowsPath(QString::fromLatin1(c.Stored)), c.IsWindows) << c.Stored;
    }
    // A converted stored path is told apart like any other.
    EXPECT_TRUE(IsVideoFile(WindowsPathToPosix(QStringLiteral("C:\\Media\\Clip.MP4"))));
    // Converts to "/a.b/c", where the dot lies in a folder name. Comparing with QString() accepts
    // any empty string, as Qt treats null and empty as equal here.
    EXPECT_EQ(ExtractFileExtAny(WindowsPathToPosix(QStringLiteral("D:\\a.b\\c"))), QString());
}
