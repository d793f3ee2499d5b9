#pragma once

// The desktop's volume control, started from the wave editor's "Mixer"
// button. The command line is a setting (section "FormWaveEditor", key
// "MixerCommand"); without one the first program found of "pavucontrol" and
// "x-terminal-emulator -e alsamixer" is used. The command is split into a
// program and its arguments and started without a shell.

#include <QString>
#include <QStringList>

namespace marlith {

// The command lines tried, in order: the configured one alone, or the two
// defaults.
QStringList VolumeControlCandidates(const QString& Configured);

// The program (found on PATH or given with a path) and arguments of the first
// candidate whose program exists; false when none does.
bool ResolveVolumeControl(const QStringList& Candidates, QString& Program, QStringList& Arguments);

// Starts the volume control detached. False with ErrorText when no program
// was found or it did not start.
bool StartVolumeControl(QString& ErrorText);

} // namespace marlith
