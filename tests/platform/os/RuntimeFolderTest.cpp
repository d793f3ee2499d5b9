// The runtime folder of the single-instance lock: the session's folder when
// there is one, otherwise the user's own folder in the temp folder, never a
// folder that someone else can enter or has replaced by a link.

#include "platform/os/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlith::os {
namespace {

mode_t ModeOf(const QString& Path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? (st.st_mode & 0777) : mode_t(-1);
}

// Sets (or clears) an environment variable for one scope.
class TEnvScope {
public:
    TEnvScope(const char* Name, const QByteArray& Value) : FName(Name), FHad(qEnvironmentVariableIsSet(Name)) {
        FOld = qgetenv(Name);
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    ~TEnvScope() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

TEST(TRuntimeFolderTest, WithoutTheSessionFolderEachUserHasAPrivateOne) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const TEnvScope tmp("TMPDIR", QFile::encodeName(temp.path()));
    const QString own = temp.path() + QStringLiteral("/marlith2-") + QString::number(::getuid());
    {
        const TEnvScope runtime("XDG_RUNTIME_DIR", QByteArray());
        EXPECT_EQ(RuntimeFolder(), QDir::cleanPath(own));
        EXPECT_EQ(ModeOf(own), mode_t(0700));
        // Left open by an earlier run: closed again.
        ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
        EXPECT_EQ(RuntimeFolder(), QDir::cleanPath(own));
        EXPECT_EQ(ModeOf(own), mode_t(0700));
    }
    {
        // A session folder that does not exist counts as none.
        const TEnvScope runtime("XDG_RUNTIME_DIR", QFile::encodeName(temp.path() + QStringLiteral("/gone")));
        EXPECT_EQ(RuntimeFolder(), QDir::cleanPath(own));
    }
    const TEnvScope runtime("XDG_RUNTIME_DIR", QFile::encodeName(temp.path()));
    EXPECT_EQ(RuntimeFolder(), QDir::cleanPath(temp.path()));
}

TEST(TRuntimeFolderTest, ALinkOrAFileInItsPlaceIsNotUsed) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString elsewhere = temp.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString link = temp.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(elsewhere, link));
    EXPECT_FALSE(PrivateFolderOfUser(link));
    const QString file = temp.path() + QStringLiteral("/file");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(PrivateFolderOfUser(file));
    EXPECT_TRUE(PrivateFolderOfUser(temp.path() + QStringLiteral("/new")));

    // The user's own place taken by a link: a private folder of this run.
    const TEnvScope tmp("TMPDIR", QFile::encodeName(temp.path()));
    const TEnvScope runtime("XDG_RUNTIME_DIR", QByteArray());
    ASSERT_TRUE(QFile::link(elsewhere, temp.path() + QStringLiteral("/marlith2-") + QString::number(::getuid())));
    const QString chosen = RuntimeFolder();
    EXPECT_TRUE(chosen.startsWith(temp.path() + QStringLiteral("/marlith2-"))) << chosen.toStdString();
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    EXPECT_FALSE(QFileInfo(chosen).isSymLink());
    EXPECT_EQ(ModeOf(chosen), mode_t(0700));
}

} // namespace
} // namespace marlith::os
