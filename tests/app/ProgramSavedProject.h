#pragma once

// A project file as the program saved it, read back by sections: the tests
// compare what a save wrote with what an earlier save wrote.

#include "support/TestEnv.h"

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

} // namespace marlith::test
