// The program's hooks after its start: every hook still empty is one that
// tests/fixtures/app/UnwiredHooks.tsv leaves empty on purpose, with its
// reason, and every entry there names a hook that is still empty.

#include "core/ProgramHooks.h"
#include "support/ProgramFixture.h"

#include <QFile>

#include <map>

#include <gtest/gtest.h>

namespace marlith {
namespace programhookcensus {

// Hook -> reason, from the fixture.
std::map<QString, QString> UnwiredHooksFixture() {
    std::map<QString, QString> rows;
    QFile f(QStringLiteral(MARLITH_FIXTURES_DIR "/app/UnwiredHooks.tsv"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The function returns a value, so it can't use the fatal ASSERT macros; it records the
        // failure and hands back an empty map, and the caller's checks still run.
        ADD_FAILURE() << "no fixture " << f.fileName().toStdString();
        return rows;
    }
    // Empty parts are kept by the split, so the newline ending the last row yields one more, empty
    // line, which is skipped below.
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        // A row with a second tab has three fields and is refused. Only the reason is trimmed for
        // this check; a stray space beside a hook's name stays in the key and keeps it from
        // matching.
        if (fields.size() != 2 || fields[0].isEmpty() || fields[1].trimmed().isEmpty()) {
            ADD_FAILURE() << "a fixture line needs a hook and its reason: " << line.toStdString();
            continue;
        }
        // On a duplicate, emplace leaves the first reason in place.
        if (!rows.emplace(fields[0], fields[1]).second)
            ADD_FAILURE() << "listed twice: " << fields[0].toStdString();
    }
    return rows;
}

using THookCensusTest = test::TProgramTest;

TEST_F(THookCensusTest, EveryEmptyHookIsLeftEmptyOnPurpose) {
    const std::map<QString, QString> onPurpose = UnwiredHooksFixture();
    const QStringList registered = RegisteredHooks();
    const QStringList empty = EmptyHooks();
    // With no hooks registered, the search for forgotten ones could pass without having examined
    // anything.
    ASSERT_FALSE(registered.isEmpty());

    QStringList forgotten;
    for (const QString& hook : empty)
        if (!onPurpose.count(hook))
            forgotten << hook;
    EXPECT_TRUE(forgotten.isEmpty()) << "hooks the program leaves empty without a listed reason:\n  "
                                     << forgotten.join(QStringLiteral("\n  ")).toStdString();

    QStringList stale;
    for (const auto& [hook, reason] : onPurpose)
        if (!registered.contains(hook))
            stale << hook + QStringLiteral(" (no such hook)");
        else if (!empty.contains(hook))
            stale << hook + QStringLiteral(" (installed now)");
    EXPECT_TRUE(stale.isEmpty()) << "fixture entries to remove:\n  " << stale.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace programhookcensus
} // namespace marlith
