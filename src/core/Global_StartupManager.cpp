#include "core/Global_StartupManager.h"

#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/MainThread.h"
#include "core/WindowsPath.h"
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
    case os::TInstanceLock::TResult::Failed:
        st.FirstInstance = false;
        st.LockError = st.Mutex->ErrorText();
        break;
    }
    st.OpenFilesEvent = std::make_unique<os::TCrossProcessEvent>(QString::fromLatin1(ApplicationOpenFilesEventName));
}

void FinalShutdown(TStartupState& st) {
    FinalizeGlobals();
    for (TFinalShutdownProc proc : st.FinalSteps)
        proc();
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
    ApplicationTerminating.store(true);
    const bool first = st.FirstInstance;
    if (st.EnterCount > 0 && --st.EnterCount == 0)
        FinalShutdown(st);
    return first;
}

bool IsFirstInstance() { return Startup().FirstInstance; }

QString StartupManager_InstanceLockError() { return Startup().LockError; }

os::TCrossProcessEvent* OpenFilesEvent() { return Startup().OpenFilesEvent.get(); }

void SetCommandLineParameters(const QStringList& Params) { Startup().Params = Params; }

const QStringList& CommandLineParameters() { return Startup().Params; }

bool IsProgramSwitch(const QString& Word) {
    static const char* const whole[] = {".SILENT_START", ".NO_CPU_INFOS", ".SCREEN_ONLY", ".SCREEN_MAXIMIZE",
                                        ".SCREEN_HIDE"};
    for (const char* w : whole)
        if (Word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return Word.startsWith(QStringLiteral(".SCREEN_ONLY="), Qt::CaseInsensitive) ||
           Word.startsWith(QStringLiteral(".SCREEN_HIDE="), Qt::CaseInsensitive);
}

namespace {
// A word ends a file name when the last part of its path holds a "." that
// is not only the leading dot of a hidden name: "./My" and "../x/Show" go on
// with the next word, "Show.mp", ".hidden.mp" and "2.mp" end it.
bool StartupWordEndsFileName(const QString& Word) {
    const qsizetype slash = std::max(Word.lastIndexOf(QLatin1Char('/')), Word.lastIndexOf(QLatin1Char('\\')));
    const QStringView last = QStringView(Word).mid(slash + 1);
    qsizetype lead = 0;
    while (lead < last.size() && last.at(lead) == QLatin1Char('.'))
        ++lead;
    return last.mid(lead).contains(QLatin1Char('.'));
}
} // namespace

QStringList JoinCommandLineFileNames(const QStringList& Params) {
    QStringList names;
    QString text;
    for (const QString& p : Params) {
        if (IsProgramSwitch(p))
            continue;
        if (StartupWordEndsFileName(p)) {
            text += p;
            names.append(text);
            text.clear();
        } else {
            text += p + QLatin1Char(' ');
        }
    }
    return names;
}

QString CommandLineFileNameAbsolute(const QString& Name, const QString& WorkingFolder) {
    // URLs and paths stored by the Windows program stay as they are.
    if (Name.contains(QStringLiteral("://")) || IsWindowsPath(Name))
        return Name;
    if (QDir::isAbsolutePath(Name))
        return QDir::cleanPath(Name);
    return QDir::cleanPath(QDir(WorkingFolder).absoluteFilePath(Name));
}

bool StartupManager_ListenForHandOver() {
    os::TCrossProcessEvent* ev = Startup().OpenFilesEvent.get();
    if (!ev || !Startup().FirstInstance)
        return false;
    const bool listening = ev->Listen();
    GlobalLog(listening ? QStringLiteral("Listening for files handed over by further instances")
                        : QStringLiteral("Cannot listen for files handed over by further instances: ") +
                              ev->SocketPath());
    return listening;
}

void HandOverCommandLineFiles(bool SecondInstance) {
    TStartupState& st = Startup();
    QStringList names = JoinCommandLineFileNames(st.Params);
    // The sender's working folder gives relative names their meaning.
    const QString here = QDir::currentPath();
    for (QString& name : names)
        name = CommandLineFileNameAbsolute(name, here);
    if (!names.isEmpty()) {
        TGlobalRegistryManager* registry = EnsureGlobalRegistryManager();
        for (const QString& name : names)
            registry->AddCommandToExecute(name);
        if (SecondInstance)
            FreeGlobalRegistryManager();
    }
    // The first instance looks at the queue once at the end of its start-up,
    // whether or not a signal came: entries queued before it listened wait
    // there.
    if (st.OpenFilesEvent && (!names.isEmpty() || !SecondInstance))
        st.OpenFilesEvent->Signal();
}

void StartupManager_AddFinalShutdownStep(TFinalShutdownProc Proc) { Startup().FinalSteps.push_back(Proc); }

} // namespace marlith
