#include "core/GlobalRegistry_Manager.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "platform/os/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <memory>

namespace marlith {

namespace {

std::unique_ptr<TGlobalRegistryManager> RegistryManagerInstance;

// One entry per line; the few characters that would break a line are escaped.
QString EscapeEntry(QString Text) {
    Text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    Text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    Text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return Text;
}

QString UnescapeEntry(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < Text.size()) {
            const QChar n = Text.at(++i);
            out += n == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                   : n == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                           : n;
        } else {
            out += c;
        }
    }
    return out;
}

// Holds the cross-process lock for one operation (at most 100 s).
class TRegistryLock {
public:
    explicit TRegistryLock(const QString& FileName) : FLock(FileName) {
        FLock.setStaleLockTime(0);
        FHeld = FLock.tryLock(100'000);
    }
    bool Held() const { return FHeld; }

private:
    QLockFile FLock;
    bool FHeld = false;
};

} // namespace

TGlobalRegistryManager::TGlobalRegistryManager(const QString& StoreFolder)
    : FQueueFile(StoreFolder + QStringLiteral("/Marlith2_FilesToOpen.queue")),
      FLockFile(StoreFolder + QStringLiteral("/KTR_GlobalRegistryManager_Mutex.lock")) {
    QDir().mkpath(StoreFolder);
}

TGlobalRegistryManager::~TGlobalRegistryManager() = default;

bool TGlobalRegistryManager::ReadQueue(QStringList& Entries) const {
    Entries.clear();
    QFile f(FQueueFile);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(f.readAll());
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        Entries.append(UnescapeEntry(line));
    return true;
}

bool TGlobalRegistryManager::WriteQueue(const QStringList& Entries) const {
    QSaveFile f(FQueueFile);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const QString& e : Entries)
        f.write((EscapeEntry(e) + QLatin1Char('\n')).toUtf8());
    return f.commit();
}

bool TGlobalRegistryManager::AddCommandToExecute(const QString& ACommandString) {
    if (ACommandString.isEmpty())
        return false;
    {
        TRegistryLock lock(FLockFile);
        if (!lock.Held())
            return false;
        QStringList entries;
        if (!ReadQueue(entries))
            return false;
        entries.append(ACommandString);
        if (!WriteQueue(entries))
            return false;
    }
    if (os::TCrossProcessEvent* ev = OpenFilesEvent())
        ev->Signal();
    return true;
}

bool TGlobalRegistryManager::GetNextCommandToExecute(QString& ACommandString, bool OnlyCheckDontDelete) {
    TRegistryLock lock(FLockFile);
    if (!lock.Held())
        return false;
    QStringList entries;
    if (!ReadQueue(entries) || entries.isEmpty())
        return false;
    ACommandString = entries.takeFirst();
    if (!OnlyCheckDontDelete && !WriteQueue(entries))
        return false;
    return true;
}

bool TGlobalRegistryManager::GetAllCommandsToExecute(QStringList& ACommandStringList) {
    TRegistryLock lock(FLockFile);
    if (!lock.Held())
        return false;
    QStringList entries;
    if (!ReadQueue(entries) || entries.isEmpty())
        return false;
    if (!WriteQueue({}))
        return false;
    ACommandStringList.append(entries);
    return true;
}

TGlobalRegistryManager* GlobalRegistryManager() { return RegistryManagerInstance.get(); }

TGlobalRegistryManager* EnsureGlobalRegistryManager() {
    if (!RegistryManagerInstance)
        RegistryManagerInstance = std::make_unique<TGlobalRegistryManager>(
            GlobalsInitialized() ? Path_Configuration() : DefaultPath_Configuration());
    return RegistryManagerInstance.get();
}

void FreeGlobalRegistryManager() { RegistryManagerInstance.reset(); }

void Initialize_GlobalRegistry_Manager() {
    if (StartupManager_Enter(QStringLiteral("GlobalRegistry_Manager")))
        EnsureGlobalRegistryManager();
}

void Finalize_GlobalRegistry_Manager() {
    if (IsFirstInstance())
        FreeGlobalRegistryManager();
    StartupManager_Leave(QStringLiteral("GlobalRegistry_Manager"));
}

} // namespace marlith
