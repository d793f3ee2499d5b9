// Cutting a line of remote commands into single commands, and the parameter
// fields of the handlers.

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"

namespace marlith {

namespace {

struct TRemoteCommandsBracketCount {
    int Open = 0;
    int Close = 0;
    void Add(QChar C) {
        if (C == QLatin1Char('<'))
            ++Open;
        else if (C == QLatin1Char('>'))
            ++Close;
    }
    bool Balanced() const { return Open == Close; }
};

} // namespace

QStringList TZRL_RemoteCommands_Manager::SplitLineIntoCommands(const QString& Line) {
    const QChar blank = QLatin1Char(' ');
    const QChar point = QLatin1Char('.');
    QStringList commands;
    // Works on a view with a moving start, so that a long line with many
    // commands is cut in one pass.
    QStringView line(Line);
    while (!line.isEmpty()) {
        qsizetype lead = 0;
        while (lead < line.size() && line.at(lead) == blank)
            ++lead;
        line = line.mid(lead);
        if (line.isEmpty())
            break;
        const qsizetype n = line.size();
        const bool startsWithPoint = line.at(0) == point;

        // Find the "." that begins the next command: one outside every
        // "<" ... ">" pair. The first character counts as well, so that a line
        // that begins with "<" is protected like any other.
        TRemoteCommandsBracketCount count;
        count.Add(line.at(0));
        qsizetype doubleBlank = -1;
        qsizetype stop = -1;
        for (qsizetype i = 1; i < n; ++i) {
            const QChar c = line.at(i);
            if (c == point && count.Balanced()) {
                stop = i;
                break;
            }
            count.Add(c);
            if (startsWithPoint && doubleBlank < 0 && c == blank && i + 1 < n && line.at(i + 1) == blank)
                doubleBlank = i;
        }

        qsizetype end = n;
        if (stop < 0) {
            end = n;
        } else if (line.at(stop - 1) == blank) {
            // ".START .STOP": the command ends before the blanks.
            end = stop;
            while (end > 0 && line.at(end - 1) == blank)
                --end;
        } else if (doubleBlank >= 0) {
            // A point inside a value that follows a double blank: the double
            // blank ended the command.
            end = doubleBlank;
        } else {
            // A point inside a value ("00:00:01.500", "show.exe"): the command
            // runs to the next blank outside the brackets.
            for (qsizetype i = stop; i < n; ++i) {
                const QChar c = line.at(i);
                if (c == blank && count.Balanced()) {
                    end = i;
                    break;
                }
                count.Add(c);
            }
        }

        QString command = line.left(end).toString();
        line = line.mid(end);
        TRemoteCommandsBracketCount inCommand;
        for (const QChar c : command)
            inCommand.Add(c);
        if (!inCommand.Balanced())
            GlobalLog(QStringLiteral(
                          "Wrong command format: Each \"<\" must be closed with \">\" (Number of \"<\": ") +
                          QString::number(inCommand.Open) + QStringLiteral("  \">\": ") +
                          QString::number(inCommand.Close) + QLatin1Char(')'),
                      true, false, QLatin1String(RemoteCommandsLogSource));
        if (inCommand.Open + inCommand.Close > 0) {
            command.remove(QLatin1Char('<'));
            command.remove(QLatin1Char('>'));
        }
        commands.append(command);
    }
    return commands;
}

QString TZRL_RemoteCommands_Manager::ExtractToNextSpacer(QString& InputStr, const QString& Spacer) {
    // The same field rule as the show network's messages.
    return TKTR_LANConnectionManager::ExtractToNextSpacer_Ext(InputStr, Spacer, true);
}

} // namespace marlith
