// Committing a QSaveFile: the new content takes the old file's place only
// when all of it was written; a full disk (a file size limit) leaves the
// old file and says why.

#include "platform/os/SaveFileCommit.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace marlith::test {

TEST(SaveFileCommitTest, TheNewContentReplacesTheOldOneOnlyWhenAllOfItWasWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    const QByteArray old(300, 'o');
    const QByteArray fresh(300, 'n');
    const struct {
        const char* Case;
        rlim_t FileSizeLimit; // 0: none
        bool Committed;
    } cases[] = {
        {"the disk takes it all", 0, true},
        {"the disk is full after 100 bytes", 100, false},
        {"the disk is full", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
        }
        bool committed = !c.Committed;
        QString error;
        {
            std::optional<TFileSizeLimit> limit;
            if (c.FileSizeLimit > 0)
                limit.emplace(c.FileSizeLimit);
            QSaveFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Buffered: the write itself cannot fail yet.
            ASSERT_EQ(f.write(fresh), fresh.size());
            committed = os::CommitSaveFile(f);
            error = f.errorString();
        }
        EXPECT_EQ(committed, c.Committed);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.Committed ? fresh : old);
        if (!c.Committed) {
            EXPECT_FALSE(error.isEmpty());
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings.ini")})
            << "a temporary file was left";
    }
}

TEST(SaveFileCommitTest, AFileThatIsNotOpenIsNotCommitted) {
    QTemporaryDir dir;
    QSaveFile f(dir.filePath(QStringLiteral("never.ini")));
    EXPECT_FALSE(os::CommitSaveFile(f));
    EXPECT_FALSE(QFile::exists(f.fileName()));
}

} // namespace marlith::test
