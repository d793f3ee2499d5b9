// Copying a project with its files into another folder: the destination
// rules, the refusal of targets outside the destination, the overwrite rules
// and a cancel that leaves no part of a file behind.

#include "core/Globale_Definitionen_FileTypes.h"
#include "model/project/Export_CopyProject.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

class CopyProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Stick = Dir.path() + "/stick";
        Dest = Dir.path() + "/dest";
        QDir().mkpath(Stick);
        QDir().mkpath(Dest);
    }
    QString Make(const QString& Name, const QByteArray& Content) {
        QDir().mkpath(QFileInfo(Name).path());
        QFile f(Name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Content);
        return Name;
    }
    static QByteArray Hash(const QString& Name) {
        QFile f(Name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    TCopyProjectEntry Entry(const QString& Name) {
        const QFileInfo fi(Name);
        TCopyProjectEntry e;
        e.FileName = Name;
        e.Exists = fi.isFile();
        e.Size = fi.size();
        e.LastWrite = fi.lastModified().toUTC();
        return e;
    }
    QString DestProject() const { return Dest + "/Copy of Show" + CopyProjectEnding(); }
    // A project file as the program writes it (UTF-16LE, CR LF) or as older
    // programs did (8-bit, CR), one command section naming each file.
    QString MakeProject(const QString& Name, const QStringList& Files, bool Wide = true) {
        const QString eol = Wide ? "\r\n" : "\r";
        QString text = "[KTR-FileSettings]" + eol + "Is-WideStringFile=" + (Wide ? "1" : "0") + eol;
        for (int i = 0; i < Files.size(); ++i)
            text += QString("[Command_%1]").arg(i) + eol + "Type=13" + eol + "ImageFile=" + Files[i] + eol +
                    "Comment=" + Files[i] + " as a comment" + eol;
        return Make(Name, Wide ? QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)
                               : text.toLatin1());
    }
    // The ImageFile values of a project file written by MakeProject.
    static QStringList ImageFiles(const QString& Name) {
        QFile f(Name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const bool wide = bytes.size() > 1 && bytes.at(1) == '\0';
        const QString text =
            wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
                 : QString::fromLatin1(bytes);
        QStringList files;
        for (const QString& line : text.split(QRegularExpression("\r\n|\r|\n")))
            if (line.startsWith("ImageFile="))
                files << line.mid(10);
        return files;
    }

    QTemporaryDir Dir;
    QString Stick, Dest;
};

} // namespace

TEST_F(CopyProjectTest, SourcesKeepTheirFoldersBelowTheirMountPoint) {
    const TFixedMountPoints mounts({Stick, Dir.path() + "/srv/share"});
    struct Case {
        QString Source, Target;
    } cases[] = {
        {Stick + "/Media/Clips/a.mp4", Dest + "/Media/Clips/a.mp4"},
        {Dir.path() + "/srv/share/img/b.png", Dest + "/img/b.png"},
        {Stick + "/c.wav", Dest + "/c.wav"},
        // Already below the destination: stays where it is.
        {Dest + "/Media/d.png", Dest + "/Media/d.png"},
        // The project file lands on the destination name, whatever its own.
        {Stick + "/Shows/Show" + CopyProjectEnding(), DestProject()},
    };
    for (const Case& c : cases) {
        QString folder, file, error;
        ASSERT_TRUE(CopyProjectTarget(c.Source, DestProject(), Dest + "/", mounts, folder, file, error)) << error.toStdString();
        EXPECT_EQ(file, c.Target);
        EXPECT_EQ(folder, QFileInfo(c.Target).path());
    }
}

TEST_F(CopyProjectTest, TargetsOutsideTheDestinationAreRefused) {
    const TFixedMountPoints mounts({Stick});
    const QString outside = Dir.path() + "/outside";
    QDir().mkpath(outside);
    // A link inside the destination that leads out of it.
    ASSERT_TRUE(QFile::link(outside, Dest + "/Media"));
    for (const QString& source : {Stick + "/a/../../../x/f.bin", Stick + "/Media/f.bin"}) {
        QString folder, file, error;
        EXPECT_FALSE(CopyProjectTarget(source, DestProject(), Dest + "/", mounts, folder, file, error)) << source.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }

    // In a run they count as errors and nothing is written outside.
    const QString linked = Make(Stick + "/Media/f.bin", "payload");
    const QString climbing = Make(Dir.path() + "/x/g.bin", "payload");
    const QString named = Stick + "/a/../../x/g.bin";
    QDir().mkpath(Stick + "/a");
    ASSERT_TRUE(QFileInfo::exists(named));
    const TCopyProjectResult r =
        RunCopyProject({Entry(linked), Entry(named)}, DestProject(), true, true, mounts, {});
    EXPECT_EQ(r.Errors, 2);
    EXPECT_EQ(r.Copied, 0);
    EXPECT_FALSE(QFileInfo::exists(outside + "/f.bin"));
    EXPECT_EQ(QDir(outside).entryList(QDir::Files).size(), 0);
    EXPECT_EQ(QDir(Dir.path() + "/x").entryList(QDir::Files), QStringList({"g.bin"}));
    EXPECT_EQ(QFileInfo(climbing).size(), 7);
}

TEST_F(CopyProjectTest, DestinationTextsAndTheNameList) {
    const QString project = "/shows/Show" + CopyProjectEnding();
    EXPECT_EQ(ResolveWildcardDestination(Dest + "/*.*", project, "/export"),
              Dest + "/Copy of Show" + CopyProjectEnding());
    EXPECT_EQ(ResolveWildcardDestination(Dir.path() + "/missing/*.*", project, "/export"),
              "/export/Copy of Show" + CopyProjectEnding());
    EXPECT_EQ(ResolveWildcardDestination(Dest + "/Mine" + CopyProjectEnding(), project, "/export"),
              Dest + "/Mine" + CopyProjectEnding());

    // Sorted without regard to case, a name given twice once, the empty
    // name dropped; two names that differ in case only are two files.
    EXPECT_EQ(SortedUniqueFileNames(project, {"/m/B.png", "", "/m/a.mp4", "/m/b.PNG", "/m/B.png"}),
              QStringList({"/m/a.mp4", "/m/B.png", "/m/b.PNG", project}));
}

TEST_F(CopyProjectTest, RunCopiesCheckedFilesAndCountsEveryNode) {
    const TFixedMountPoints mounts({Stick});
    const QString project = Make(Stick + "/Shows/Show" + CopyProjectEnding(), "project");
    const QString a = Make(Stick + "/Media/a.mp4", QByteArray(3000, 'a'));
    const QString b = Make(Stick + "/Media/b.png", "bbb");
    const QString missing = Stick + "/Media/gone.wav";
    const QByteArray hashA = Hash(a);
    std::vector<TCopyProjectEntry> entries{Entry(a), Entry(b), Entry(missing), Entry(project)};
    entries[1].Checked = false;
    QStringList started;
    TCopyProjectCallbacks cb;
    cb.FileStarted = [&](int N, int Count, const QString&, const QString& Target) {
        started << QString("%1/%2 %3").arg(N).arg(Count).arg(QFileInfo(Target).fileName());
    };
    const TCopyProjectResult r = RunCopyProject(entries, DestProject(), true, true, mounts, cb);
    EXPECT_EQ(started, QStringList({"1/4 a.mp4", "4/4 " + QFileInfo(DestProject()).fileName()}));
    EXPECT_EQ(r.Copied, 2);
    EXPECT_EQ(r.Skipped, 1);
    EXPECT_FALSE(r.Canceled);
    EXPECT_EQ(r.BytesCopied, 3000 + 7);
    EXPECT_EQ(Hash(Dest + "/Media/a.mp4"), hashA);
    EXPECT_EQ(Hash(a), hashA);
    EXPECT_FALSE(QFileInfo::exists(Dest + "/Media/b.png"));
    EXPECT_TRUE(QFileInfo::exists(DestProject()));
    EXPECT_EQ(QFileInfo(Dest + "/Media/a.mp4").lastModified(), QFileInfo(a).lastModified());
}

TEST_F(CopyProjectTest, OverwriteRules) {
    const TFixedMountPoints mounts({Stick});
    const QString a = Make(Stick + "/a.bin", "new content");
    struct Case {
        bool OverwriteAll;
        bool Identical;
        bool Answer;
        int Asked;
        QByteArray After;
    } cases[] = {
        {true, false, false, 0, "new content"},  // overwrite all: no question
        {false, true, false, 0, "new content"},  // identical target: silently
        {false, false, true, 1, "new content"},  // different, yes
        {false, false, false, 1, "old"},         // different, no: kept
    };
    for (const Case& c : cases) {
        const QString target = Dest + "/a.bin";
        QFile::remove(target);
        if (c.Identical) {
            ASSERT_TRUE(QFile::copy(a, target));
            QFile t(target);
            ASSERT_TRUE(t.open(QIODevice::ReadWrite));
            t.setFileTime(QFileInfo(a).lastModified(), QFileDevice::FileModificationTime);
        } else {
            Make(target, "old");
        }
        int asked = 0;
        TCopyProjectCallbacks cb;
        cb.AskOverwrite = [&](const QString&, const QString&) {
            ++asked;
            return c.Answer;
        };
        RunCopyProject({Entry(a)}, DestProject(), c.OverwriteAll, true, mounts, cb);
        EXPECT_EQ(asked, c.Asked) << c.OverwriteAll << c.Identical << c.Answer;
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::ReadOnly));
        EXPECT_EQ(t.readAll(), c.After);
    }
}

TEST_F(CopyProjectTest, CancelMidFileLeavesNoPartialTarget) {
    const TFixedMountPoints mounts({Stick});
    const QString big = Make(Stick + "/big.bin", QByteArray(5 << 20, 'z'));
    const QString second = Make(Stick + "/second.bin", "s");
    const QByteArray hash = Hash(big);
    TCopyProjectCallbacks cb;
    cb.Progress = [](int64_t Done) { return Done < (2 << 20); };
    const TCopyProjectResult r = RunCopyProject({Entry(big), Entry(second)}, DestProject(), true, true, mounts, cb);
    EXPECT_TRUE(r.Canceled);
    EXPECT_EQ(r.Copied, 0);
    EXPECT_EQ(QDir(Dest).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(Hash(big), hash);

    // A cancelled overwrite keeps the old target whole.
    Make(Dest + "/big.bin", "old");
    QString error;
    EXPECT_EQ(CopyFileChunked(big, Dest + "/big.bin", [](int64_t) { return false; }, error),
              TCopyFileResult::Canceled);
    QFile t(Dest + "/big.bin");
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(Dest).entryList(QDir::Files | QDir::Hidden), QStringList({"big.bin"}));
}

TEST_F(CopyProjectTest, AFailedCopyAsksAndNoEndsTheRun) {
    const TFixedMountPoints mounts({Stick});
    const QString a = Make(Stick + "/a.bin", "a");
    const QString b = Make(Stick + "/b.bin", "b");
    // A folder where the file should go makes the copy fail.
    QDir().mkpath(Dest + "/a.bin");
    int asked = 0;
    TCopyProjectCallbacks cb;
    cb.AskContinueAfterError = [&](const QString&) {
        ++asked;
        return false;
    };
    TCopyProjectResult r = RunCopyProject({Entry(a), Entry(b)}, DestProject(), true, false, mounts, cb);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(r.Canceled);
    EXPECT_EQ(r.Errors, 1);
    EXPECT_FALSE(QFileInfo::exists(Dest + "/b.bin"));
    // Ignoring errors goes on without asking.
    r = RunCopyProject({Entry(a), Entry(b)}, DestProject(), true, true, mounts, cb);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(r.Canceled);
    EXPECT_TRUE(QFileInfo::exists(Dest + "/b.bin"));
}

// Files of one name from two sticks land on one place below the
// destination: the second gets a numbered name, letter case ignored as on
// the sticks a show is carried on, and the copied project names each copy;
// a file already in its place keeps its name.
TEST_F(CopyProjectTest, FilesOfOneNameDoNotOverwriteEachOtherAndTheCopyNamesThem) {
    const QString other = Dir.path() + "/other";
    const TFixedMountPoints mounts({Stick, other});
    const QString a = Make(Stick + "/Media/slide.png", "first");
    const QString b = Make(other + "/Media/slide.png", "second");
    const QString c = Make(other + "/Media/SLIDE.PNG", "third");
    const QString inPlace = Make(Dest + "/Media/slide (2).png", "in place");
    const QString project = MakeProject(Stick + "/Shows/Show" + CopyProjectEnding(), {a, b, c, inPlace});
    const QStringList names = SortedUniqueFileNames(project, {a, b, c, inPlace});
    std::vector<TCopyProjectEntry> entries;
    for (const QString& name : names)
        entries.push_back(Entry(name));
    const TCopyProjectResult r = RunCopyProject(entries, DestProject(), true, true, mounts, {});
    EXPECT_EQ(r.Copied, 5);
    EXPECT_EQ(r.Errors, 0);
    EXPECT_EQ(r.Renamed, 2);
    EXPECT_TRUE(r.PathsNotRewritten.isEmpty()) << r.PathsNotRewritten.toStdString();
    struct Case {
        QString Source, Target;
        QByteArray Content;
    } cases[] = {
        // In the list's order: the other stick's names come first.
        {a, Dest + "/Media/slide (4).png", "first"},
        {b, Dest + "/Media/slide (3).png", "second"},
        {c, Dest + "/Media/SLIDE.PNG", "third"},
        {inPlace, inPlace, "in place"},
    };
    QStringList named;
    for (const Case& k : cases) {
        QFile f(k.Target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << k.Target.toStdString();
        EXPECT_EQ(f.readAll(), k.Content) << k.Target.toStdString();
        named << k.Target;
    }
    EXPECT_EQ(ImageFiles(DestProject()), named);
    // The project copied from stays as it was.
    EXPECT_EQ(ImageFiles(project), QStringList({a, b, c, inPlace}));
    const TCopyProjectReport report = CopyProjectReport(r, false);
    EXPECT_FALSE(report.Warning);
    EXPECT_TRUE(report.Text.contains("2 file(s) were copied under a numbered name"))
        << report.Text.toStdString();
}

// The names of the copied project file: values that are a copied file's
// name change, in the program's UTF-16 files (with a byte-order mark or
// without) and in older 8-bit ones, with every other byte as it was; a
// value naming the file among other text stays.
TEST_F(CopyProjectTest, TheCopiedProjectNamesTheCopiesInEitherTextForm) {
    struct Form {
        const char* Name;
        bool Wide, Mark;
    } forms[] = {
        {"UTF-16", true, false}, {"UTF-16 with a byte-order mark", true, true}, {"8-bit", false, false}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.Name);
        const QString file =
            MakeProject(Dest + "/P" + CopyProjectEnding(), {"/a/x.png", "/b/y.png", "/a/x.png"}, form.Wide);
        if (form.Mark) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = QByteArray("\xFF\xFE", 2) + f.readAll();
            f.close();
            Make(file, bytes);
        }
        QString error;
        ASSERT_TRUE(RewriteCopiedProjectPaths(
            file, {{"/a/x.png", Dest + "/a/x.png"}, {"/c/z.png", "/d/z.png"}}, error))
            << error.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        EXPECT_EQ(bytes.startsWith("\xFF\xFE"), form.Mark);
        if (form.Mark)
            bytes.remove(0, 2);
        EXPECT_EQ(form.Wide, bytes.at(1) == '\0');
        const QString text =
            form.Wide
                ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
                : QString::fromLatin1(bytes);
        QStringList images;
        for (const QString& line : text.split(QRegularExpression("\r\n|\r|\n")))
            if (line.startsWith("ImageFile="))
                images << line.mid(10);
        EXPECT_EQ(images, QStringList({Dest + "/a/x.png", "/b/y.png", Dest + "/a/x.png"}));
        EXPECT_TRUE(text.contains("Comment=/a/x.png as a comment"));
        EXPECT_EQ(text.count(form.Wide ? "\r\n" : "\r"), 14);
    }
    // A copy's name that 8-bit text cannot hold leaves the file as it was.
    const QString old = MakeProject(Dest + "/Old" + CopyProjectEnding(), {"/a/x.png"}, false);
    QString error;
    EXPECT_FALSE(
        RewriteCopiedProjectPaths(old, {{"/a/x.png", Dest + QString::fromUtf8("/a/\u0416.png")}}, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ImageFiles(old), QStringList({"/a/x.png"}));
}

// Copying into the project's own folder leaves the files there in their
// place and the project names them as before; a destination that is the
// project file itself is refused before anything is copied.
TEST_F(CopyProjectTest, CopyingIntoTheProjectsFolderOrOntoItsFile) {
    const TFixedMountPoints mounts({Stick});
    const QString show = Dest + "/Show" + CopyProjectEnding();
    const QString local = Make(Dest + "/Media/a.png", "a");
    const QString away = Make(Stick + "/b.png", "b");
    const QString project = MakeProject(show, {local, away});
    const QByteArray before = Hash(project);
    const std::vector<TCopyProjectEntry> entries{Entry(local), Entry(project), Entry(away)};

    TCopyProjectResult r = RunCopyProject(entries, DestProject(), true, true, mounts, {});
    EXPECT_TRUE(r.Refused.isEmpty());
    EXPECT_EQ(r.Copied, 3);
    EXPECT_EQ(ImageFiles(DestProject()), QStringList({local, Dest + "/b.png"}));
    EXPECT_EQ(Hash(project), before);

    r = RunCopyProject(entries, show, true, true, mounts, {});
    EXPECT_FALSE(r.Refused.isEmpty());
    EXPECT_EQ(r.Copied, 0);
    EXPECT_EQ(Hash(project), before) << "the project's own file was changed";
}
