#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

namespace marlith {

namespace os {
class TCrossProcessEvent;
}

// Program-wide state flags, written on the main thread and read anywhere.
// The program is ending.
extern std::atomic<bool> ApplicationTerminating;
// Before the main window's after-start-up initialisation and again from its
// confirmed close: play positions, schedule checks, timecode and remote
// commands pause.
extern std::atomic<bool> ApplicationInactive;
// Set by the media manager's first idle pass.
extern std::atomic<bool> StartupFinished;

// The version of the stored window arrangement this program understands.
inline constexpr int WindowManagerVersion = 466;

// The play status of the media manager.
enum TMediaStatus : uint8_t { msClosed, msStopped, msPaused, msPlaying, msRecording };
// "Closed", "Stopped", "Paused", "Playing", "Recording".
QString MediaStatusNames(TMediaStatus Status);

// Names of the cross-process objects of the single-instance rule.
inline constexpr const char* ApplicationRunningMutexName = "Marlith2_ApplicationRunning_Mutex";
inline constexpr const char* ApplicationOpenFilesEventName = "Marlith2_ApplicationOpenFiles_Event";

// The start-up gate: every unit calls Enter with its name while initialising
// and creates its globals only when it answers true (first instance); it
// calls Leave when finalising. The last Leave runs the final shutdown.
bool StartupManager_Enter(const QString& UnitName);
bool StartupManager_Leave(const QString& UnitName);
bool IsFirstInstance();

// Why the instance lock could not be taken (empty when it was taken or held by
// another instance). A failed lock makes the program stop with this text
// rather than silently running as a second instance.
QString StartupManager_InstanceLockError();

// The open-files event: signalled by any instance that queued files, polled
// by the running instance's main window.
os::TCrossProcessEvent* OpenFilesEvent();

// The command line without the program name, as the start saw it.
void SetCommandLineParameters(const QStringList& Params);
const QStringList& CommandLineParameters();

// Joins command-line words into file names: words are joined with blanks up to
// and including a word that contains "."; words after the last such word are
// dropped. Program switches (words beginning with ".") are not file names;
// relative paths ("./Show.mp", "../Show.mp") are. The hand-over makes each
// name absolute against the current folder.
QStringList JoinCommandLineFileNames(const QStringList& Params);

// Queues the command line's file names for the running instance and signals
// the open-files event; does nothing without parameters.
void HandOverCommandLineFiles(bool SecondInstance);

// Runs once when the start-up manager's last Leave brings the count to 0.
// Lower layers add their shutdown work here (in the order they are added).
using TFinalShutdownProc = void (*)();
void StartupManager_AddFinalShutdownStep(TFinalShutdownProc Proc);

} // namespace marlith
