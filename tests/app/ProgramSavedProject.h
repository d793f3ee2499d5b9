#pragma once

// A project file as the program saved it, read back by sections: the tests
// compare what a save wrote with what an earlier save wrote.

#include "model/clock/GlobalMedia_Manager.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <vector>

namespace marlith::test {

struct TSavedProject {
    // The sections other than the commands, by name, each its "Key=Value"
    // lines in their order.
    std::map<QString, QStringList> Sections;
    // The command sections' lines, in the file's order.
    std::vector<QStringList> Commands;

    static TSavedProject Read(const QString& File) {
        TSavedProject p;
        QStringList* current = nullptr;
        for (const QString& line : SplitCrLfLines(ReadUtf16File(File))) {
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                const QString name = line.mid(1, line.size() - 2);
                if (name.startsWith(QLatin1String("Command_"))) {
                    p.Commands.emplace_back();
                    current = &p.Commands.back();
                } else {
                    current = &p.Sections[name];
                }
                continue;
            }
            if (current)
                *current << line;
        }
        return p;
    }
    // The value of Key in Section; empty when there is none.
    QString Value(const QString& Section, const QString& Key) const {
        auto it = Sections.find(Section);
        if (it == Sections.end())
            return QString();
        for (const QString& line : it->second)
            if (line.startsWith(Key + QLatin1Char('=')))
                return line.mid(Key.size() + 1);
        return QString();
    }
    // The sections without the lines that every save writes anew (when it
    // was saved, and how many commands it holds).
    std::map<QString, QStringList> SectionsWithoutSaveStamps() const {
        std::map<QString, QStringList> r = Sections;
        for (auto& [name, lines] : r)
            lines.erase(std::remove_if(lines.begin(), lines.end(),
                                       [](const QString& L) {
                                           return L.startsWith(QLatin1String("ProjectLastSaveDateTime=")) ||
                                                  L.startsWith(QLatin1String("CommandCount="));
                                       }),
                        lines.end());
        return r;
    }
};

// Saves the open project Project with the menu's Save entry and reads the
// file back once the save is done.
inline TSavedProject SaveFromMenuAndRead(QAction* Save, TGlobalMediaManager* Media, const QString& Project) {
    EXPECT_NE(Save, nullptr);
    EXPECT_NE(Media, nullptr);
    if (!Save || !Media)
        return {};
    const QDateTime before = QFileInfo(Project).lastModified();
    // Two saves within one tick of the file clock: the second waits.
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return QDateTime::currentDateTime() > before; }, 2000));
    Save->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return !Media->GetIsBusyLoadingOrSaving() && QFileInfo(Project).lastModified() != before; }, 20000))
        << "the project was not saved";
    return TSavedProject::Read(Project);
}

} // namespace marlith::test
