/*
 * Brackets the life of the process: the first StartupManager_Enter registers the main thread,
 * tries for the instance lock and creates the open-files event, and the last StartupManager_Leave
 * tears it all down. Calls to the two must be paired, since a counter decides when the shutdown
 * runs. The shared state also keeps the command line, from which HandOverCommandLineFiles builds
 * file names, queues them in the global registry and signals the event.
 */
#include "core/Global_StartupManager.h"

#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/MainThread.h"
#include "platform/os/SingleInstance.h"
#include "platform/os/ThreadUtils.h"

#include <QDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace marlith {

std::atomic<bool> ApplicationTerminating{false};
std::atomic<bool> ApplicationInactive{true};
std::atomic<bool> StartupFinished{false};

namespace {

// A null Mutex marks the process as not set up, both before the first Enter and after the
// shutdown.
struct TStartupState {
    std::unique_ptr<os::TInstanceLock> Mutex;
    std::unique_ptr<os::TCrossProcessEvent> OpenFilesEvent;
    bool FirstInstance = false;
    int EnterCount = 0;
    QString LockError;
    QStringList Params;
    std::vector<TFinalShutdownProc> FinalSteps;
};

TStartupState& Startup() {
    static TStartupState State;
    return State;
}

// The calling thread becomes the main thread, so the first Enter has to come from it.
void ProcessSetUp(TStartupState& st) {
    RegisterMainThread();
    os::SetCurrentThreadName(QStringLiteral("KTR MainThread"));
    st.Mutex = std::make_unique<os::TInstanceLock>(QString::fromLatin1(ApplicationRunningMutexName));
    switch (st.Mutex->TryAcquire(100)) {
    case os::TInstanceLock::TResult::Acquired:
        st.FirstInstance = true;
        break;
    case os::TInstanceLock::TResult::HeldByOther:
        st.FirstInstance = false;
        break;
    // Counts as not first, like a lock held elsewhere; only the error text tells the two apart.
    case os::TInstanceLock::TResult::Failed:
        st.FirstInstance = false;
        st.LockError = st.Mutex->ErrorText();
        break;
    }
    // Created whatever the lock said, because a second instance needs the event to signal its
    // files.
    st.OpenFilesEvent = std::make_unique<os::TCrossProcessEvent>(QString::fromLatin1(ApplicationOpenFilesEventName));
}

void FinalShutdown(TStartupState& st) {
    FinalizeGlobals();
    // Steps run in the order they were added. None may add another, as growing the vector would
    // upset this loop.
    for (TFinalShutdownProc proc : st.FinalSteps)
        proc();
    // Released only after the steps, so a program started meanwhile still finds the lock taken.
    // The log closes last and can take lines from everything before it.
    if (st.Mutex)
        st.Mutex->Release();
    st.OpenFilesEvent.reset();
    st.Mutex.reset();
    CloseLogFile();
}

} // namespace

QString MediaStatusNames(TMediaStatus Status) {
    switch (Status) {
    case msClosed:
        return QStringLiteral("Closed");
    case msStopped:
        return QStringLiteral("Stopped");
    case msPaused:
        return QStringLiteral("Paused");
    case msPlaying:
        return QStringLiteral("Playing");
    case msRecording:
        return QStringLiteral("Recording");
    }
    // Reached only by a value outside the listed ones.
    return QString();
}

bool StartupManager_Enter(const QString& UnitName) {
    Q_UNUSED(UnitName);
    TStartupState& st = Startup();
    if (!st.Mutex)
        ProcessSetUp(st);
    ++st.EnterCount;
    return st.FirstInstance;
}

bool StartupManager_Leave(const QString& UnitName) {
    Q_UNUSED(UnitName);
    TStartupState& st = Startup();
    // Set by the first Leave already, not just by the one that shuts down.
    ApplicationTerminating.store(true);
    const bool first = st.FirstInstance;
    // Two Enters need two Leaves: 2, 1, 0, then the shutdown. A surplus Leave stops at the first
    // test.
    if (st.EnterCount > 0 && --st.EnterCount == 0)
        FinalShutdown(st);
    return first;
}

bool IsFirstInstance() { return Startup().FirstInstance; }

QString StartupManager_InstanceLockError() { return Startup().LockError; }

// Null before the set-up and after the shutdown; the state keeps ownership.
os::TCrossProcessEvent* OpenFilesEvent() { return Startup().OpenFilesEvent.get(); }

void SetCommandLineParameters(const QStringList& Params) { Startup().Params = Params; }

const QStringList& CommandLineParameters() { return Startup().Params; }

// Puts names split at blanks together again: "My" and "Songs/a.mp3" become "My Songs/a.mp3". Words
// after the last ending give no name.
QStringList JoinCommandLineFileNames(const QStringList& Params) {
    QStringList names;
    QString text;
    for (const QString& p : Params) {
        // A switch begins with "."; a relative path ("./", "../") does too
        // but names a file.
        const bool relativePath = p.startsWith(QStringLiteral("./")) || p.startsWith(QStringLiteral("../")) ||
                                  p.startsWith(QStringLiteral(".\\")) || p.startsWith(QStringLiteral("..\\"));
        if (p.startsWith(QLatin1Char('.')) && !relativePath)
            continue;
        // The word ends a name when its last path part has an ending.
        const QString last = p.mid(std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\'))) + 1);
        // Only the last path part counts, so "dir.d/My" does not end a name. Without a separator
        // the search gives -1 and the part is the whole word.
        if (last.contains(QLatin1Char('.')) && last != QLatin1String(".") && last != QLatin1String("..")) {
            text += p;
            names.append(text);
            text.clear();
        } else {
            text += p + QLatin1Char(' ');
        }
    }
    return names;
}

void HandOverCommandLineFiles(bool SecondInstance) {
    TStartupState& st = Startup();
    if (st.Params.isEmpty())
        return;
    const QStringList names = JoinCommandLineFileNames(st.Params);
    if (names.isEmpty())
        return;
    TGlobalRegistryManager* registry = EnsureGlobalRegistryManager();
    // The running instance has its own working folder: names go over whole.
    for (const QString& name : names)
        registry->AddCommandToExecute(QDir::cleanPath(QDir::current().absoluteFilePath(name)));
    if (SecondInstance)
        FreeGlobalRegistryManager();
    // Comes after the names are queued, so whoever wakes up finds them there.
    if (st.OpenFilesEvent)
        st.OpenFilesEvent->Signal();
}

void StartupManager_AddFinalShutdownStep(TFinalShutdownProc Proc) { Startup().FinalSteps.push_back(Proc); }

} // namespace marlith
