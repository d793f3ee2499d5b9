// Every input that once made a fuzz target fail is kept in regressions/ in
// the folder of its target, and replayed here by the normal test run, with
// the seeds the fuzz script starts each target from.

#include "FuzzEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace marlith::fuzz;

namespace {

QString FuzzInputsDir(const char* Kind) {
    return QStringLiteral(MARLITH_FUZZ_DIR "/") + QLatin1String(Kind);
}

} // namespace

TEST(FuzzRegressions, EveryKeptInputRunsThroughItsTarget) {
    PrepareFuzzProcess();
    for (const char* kind : {"regressions", "seeds"}) {
        SCOPED_TRACE(kind);
        const QDir root(FuzzInputsDir(kind));
        ASSERT_TRUE(root.exists());
        for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            EXPECT_NE(FindFuzzTarget(folder.toLatin1().constData()), nullptr)
                << "no target for " << folder.toStdString();
        int inputs = 0;
        for (const TFuzzTarget& target : FuzzTargets()) {
            QDirIterator it(root.filePath(QLatin1String(target.Name)), QDir::Files);
            while (it.hasNext()) {
                const QString file = it.next();
                SCOPED_TRACE(file.toStdString());
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                const QByteArray bytes = f.readAll();
                EXPECT_EQ(target.Entry(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0);
                ++inputs;
            }
        }
        EXPECT_GT(inputs, 0);
    }
}
