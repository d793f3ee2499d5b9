/*
 * Finds an external mixer program and launches it. The starting function reads the command
 * setting, has it turned into a list of command lines, and takes the first one whose program can
 * be found. That program runs detached, with the null device as its input. Failures come back as
 * text in ErrorText, which stays untouched on success.
 */
#include "wave/VolumeControlProgram.h"

#include "core/Global_Settings.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace marlith {

QStringList VolumeControlCandidates(const QString& Configured) {
    // A configured command that cannot be found does not fall back to the defaults.
    if (!Configured.trimmed().isEmpty())
        return {Configured.trimmed()};
    return {QStringLiteral("pavucontrol"), QStringLiteral("x-terminal-emulator -e alsamixer")};
}

bool ResolveVolumeControl(const QStringList& Candidates, QString& Program, QStringList& Arguments) {
    for (const QString& line : Candidates) {
        QStringList parts = QProcess::splitCommand(line);
        if (parts.isEmpty())
            continue;
        const QString name = parts.takeFirst();
        QString found;
        // A name with a slash is tested as a file, relative to the current directory unless
        // absolute, and is not searched for.
        if (name.contains(QLatin1Char('/'))) {
            const QFileInfo info(name);
            if (info.isFile() && info.isExecutable())
                found = info.absoluteFilePath();
        } else {
            found = QStandardPaths::findExecutable(name);
        }
        if (found.isEmpty())
            continue;
        // The outputs are written only on a match, so a false result leaves them unchanged.
        Program = found;
        Arguments = parts;
        return true;
    }
    return false;
}

bool StartVolumeControl(QString& ErrorText) {
    const QStringList candidates = VolumeControlCandidates(
        GlobalSettings_ReadString(QStringLiteral("FormWaveEditor"), QStringLiteral("MixerCommand"), QString()));
    QString program;
    QStringList arguments;
    if (!ResolveVolumeControl(candidates, program, arguments)) {
        ErrorText = QStringLiteral("No volume control program found (tried: ") +
                    candidates.join(QStringLiteral(", ")) + QStringLiteral(").");
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        ErrorText = QStringLiteral("The volume control program could not be started: ") + program;
        return false;
    }
    return true;
}

} // namespace marlith
