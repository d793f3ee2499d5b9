#include "core/GlobalRegistry_Manager.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "platform/os/KeyStore.h"
#include "platform/os/SingleInstance.h"
#include "platform/os/XdgFileLinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <memory>

namespace marlith {

namespace {

// Every operation waits at most this long for the store's lock.
constexpr int RegistryLockTimeOutMS = 100'000;
constexpr qint64 RegistryMachineStoreMaxSize = 1024 * 1024;

std::unique_ptr<TGlobalRegistryManager> RegistryManagerInstance;

// Identifies this process in the queue's origin records; unlike a process id
// it is never reused by a later process.
const QString& RegistryProcessToken() {
    static const QString Token = QString::number(QCoreApplication::applicationPid()) + QLatin1Char(':') +
                                 QUuid::createUuid().toString(QUuid::WithoutBraces);
    return Token;
}

QString RegistryMakerKey(const QString& SubKey) {
    return QLatin1String(Marlith2MakerKey) + SubKey;
}

QString RegistryExecutable() {
    const QString exe = QCoreApplication::applicationFilePath();
    return exe.isEmpty() ? Path_Program() + QLatin1Char('/') + ProgramFileTitle() : exe;
}

QString RegistryMachineStoreFile() {
    // The system configuration folders only: the user's own folder (the first
    // entry) is not machine-wide.
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QString& d : dirs) {
        if (QDir::cleanPath(d) == QDir::cleanPath(user))
            continue;
        const QString f = d + QStringLiteral("/KTR Team Holvar/") + QLatin1String(RegistryStoreFileName);
        if (QFileInfo(f).isFile())
            return f;
    }
    return QString();
}

} // namespace

TGlobalRegistryManager::TGlobalRegistryManager(const QString& StoreFolder, const QString& DataHome)
    : FStore(std::make_unique<os::TKeyStore>(
          StoreFolder + QLatin1Char('/') + QLatin1String(RegistryStoreFileName),
          StoreFolder + QLatin1Char('/') + QLatin1String(RegistryLockFileName))),
      FLinks(std::make_unique<os::TXdgFileLinks>(QStringLiteral("ktr_team_holvar-marlith2"),
                                                 QStringLiteral("KTR Marlith 2"), RegistryExecutable(),
                                                 DataHome)) {
    QDir().mkpath(StoreFolder);
}

TGlobalRegistryManager::~TGlobalRegistryManager() = default;

QString TGlobalRegistryManager::StoreFileName() const {
    return FStore->FileName();
}

os::TXdgFileLinks& TGlobalRegistryManager::FileLinks() {
    return *FLinks;
}

// ---- Queue -----------------------------------------------------------------------

bool TGlobalRegistryManager::AddCommandToExecute(const QString& ACommandString) {
    if (ACommandString.isEmpty())
        return false;
    const QString queueKey = QLatin1String(FilesToOpenKey);
    const QString originKey = QLatin1String(FilesToOpenOriginKey);
    const bool written = FStore->Update(
        [&](os::TKeyStoreData& data) {
            const QString pid = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_');
            int counter = 0;
            while (data.ValueExists(queueKey, pid + QString::number(counter)))
                ++counter;
            const QString name = pid + QString::number(counter);
            // New values go to the end: the key's order is the queue's order.
            data.WriteValue(queueKey, name, ACommandString);
            data.WriteValue(originKey, name, RegistryProcessToken());
            return true;
        },
        RegistryLockTimeOutMS);
    if (!written)
        return false;
    if (os::TCrossProcessEvent* ev = OpenFilesEvent())
        ev->Signal();
    return true;
}

bool TGlobalRegistryManager::GetNextCommandToExecute(QString& ACommandString, bool OnlyCheckDontDelete,
                                                     bool* QueuedByThisProcess) {
    const QString queueKey = QLatin1String(FilesToOpenKey);
    const QString originKey = QLatin1String(FilesToOpenOriginKey);
    bool found = false;
    QString text, origin;
    auto take = [&](os::TKeyStoreData& data) {
        const QStringList names = data.ValueNames(queueKey);
        if (names.isEmpty())
            return false;
        found = data.ReadValue(queueKey, names.first(), text);
        data.ReadValue(originKey, names.first(), origin);
        if (OnlyCheckDontDelete)
            return false;
        data.DeleteValue(queueKey, names.first());
        data.DeleteValue(originKey, names.first());
        return true;
    };
    bool ok;
    if (OnlyCheckDontDelete) {
        ok = FStore->Read(
            [&](const os::TKeyStoreData& data) {
                os::TKeyStoreData copy = data;
                take(copy);
            },
            RegistryLockTimeOutMS);
    } else {
        ok = FStore->Update(take, RegistryLockTimeOutMS);
    }
    if (!ok || !found)
        return false;
    ACommandString = text;
    if (QueuedByThisProcess)
        *QueuedByThisProcess = origin == RegistryProcessToken();
    return true;
}

bool TGlobalRegistryManager::GetAllCommandsToExecute(QStringList& ACommandStringList) {
    const QString queueKey = QLatin1String(FilesToOpenKey);
    QStringList taken;
    FStore->Update(
        [&](os::TKeyStoreData& data) {
            const QStringList names = data.ValueNames(queueKey);
            if (names.isEmpty())
                return false;
            for (const QString& name : names) {
                QString text;
                if (data.ReadValue(queueKey, name, text))
                    taken.append(text);
            }
            // Every entry goes, readable or not, so none is retried forever.
            data.DeleteKeyTree(queueKey);
            data.DeleteKeyTree(QLatin1String(FilesToOpenOriginKey));
            return true;
        },
        RegistryLockTimeOutMS);
    ACommandStringList.append(taken);
    return !taken.isEmpty();
}

// ---- File-type links ------------------------------------------------------------------

bool TGlobalRegistryManager::IsLinkableFileType(const TFileTypeDescr& AFileTypeDescr) {
    return !AFileTypeDescr.Ending.isEmpty() && AFileTypeDescr.Attributes.Contains(ftaIsLinkable) &&
           !AFileTypeDescr.Attributes.Contains(ftaIsContainer);
}

bool TGlobalRegistryManager::IsLinkedToApplication(const TFileTypeDescr& AFileTypeDescr) {
    os::TKeyStore::THold hold(*FStore, RegistryLockTimeOutMS);
    if (!hold.Held())
        return false;
    IsLinkedToApplication_ReadStringValue.clear();
    IsLinkedToApplication_ReadStringValue_OutReaded.clear();
    if (!IsLinkableFileType(AFileTypeDescr))
        return false;
    return FLinks->IsLinked(AFileTypeDescr.Ending, &IsLinkedToApplication_ReadStringValue,
                            &IsLinkedToApplication_ReadStringValue_OutReaded);
}

bool TGlobalRegistryManager::LinkToApplication(const TFileTypeDescr& AFileTypeDescr) {
    if (!IsLinkableFileType(AFileTypeDescr))
        return false;
    os::TKeyStore::THold hold(*FStore, RegistryLockTimeOutMS);
    if (!hold.Held())
        return false;
    QString error;
    if (AFileTypeDescr.LinkedToApplication) {
        const os::TXdgFileType type{AFileTypeDescr.Ending, AFileTypeDescr.Descr, AFileTypeDescr.Icon_Name};
        if (FLinks->Link(type, &error))
            return true;
        GlobalLog(QStringLiteral("LinkToApplication('") + AFileTypeDescr.Descr +
                  QStringLiteral("') EXCEPTION (") + error + QStringLiteral("): Could not write to [") +
                  FLinks->DesktopFileName() + QStringLiteral("]"));
        return false;
    }
    if (!FLinks->IsLinked(AFileTypeDescr.Ending))
        return false;
    if (!FLinks->Unlink(AFileTypeDescr.Ending, &error))
        GlobalLog(QStringLiteral("LinkToApplication('") + AFileTypeDescr.Descr +
                  QStringLiteral("') EXCEPTION (") + error + QStringLiteral("): Could not delete [") +
                  FLinks->DesktopFileName() + QStringLiteral("\\") + AFileTypeDescr.Ending +
                  QStringLiteral("]"));
    return false;
}

void TGlobalRegistryManager::LinkToApplication_Marlith2_CompatibleFileTypes(bool OnlyUnlinkOthers) {
    os::TKeyStore::THold hold(*FStore, RegistryLockTimeOutMS);
    if (!hold.Held())
        return;
    FLinks->BeginUpdate();
    for (const TFileTypeDescr& row : KnownFileTypes()) {
        if (!IsLinkableFileType(row))
            continue;
        if (row.LinkedToApplication != OnlyUnlinkOthers)
            LinkToApplication(row);
    }
    FLinks->EndUpdate();
}

// ---- Values ---------------------------------------------------------------------------

bool TGlobalRegistryManager::ReadKey(const QString& aKey, const QString& aValueName, QString& ValueContent,
                                     TRegistryRootKey aRootKey) {
    bool found = false;
    auto read = [&](const os::TKeyStoreData& data) {
        found = data.ReadValue(aKey, aValueName, ValueContent);
    };
    switch (aRootKey) {
    case TRegistryRootKey::HKEY_CURRENT_USER:
        return FStore->Read(read, RegistryLockTimeOutMS) && found;
    case TRegistryRootKey::HKEY_LOCAL_MACHINE: {
        // Read-only and written by an installation, so no lock is needed.
        QFile file(RegistryMachineStoreFile());
        if (file.fileName().isEmpty() || file.size() > RegistryMachineStoreMaxSize ||
            !file.open(QIODevice::ReadOnly))
            return false;
        os::TKeyStoreData data;
        data.FromText(file.readAll());
        read(data);
        return found;
    }
    case TRegistryRootKey::HKEY_CLASSES_ROOT:
        return false;
    }
    return false;
}

bool TGlobalRegistryManager::ReadValueFromMarlith2Key(const QString& SubKey, const QString& Entry,
                                                      QString& Value) {
    const QString key = RegistryMakerKey(SubKey);
    bool opened = false;
    const bool ok = FStore->Read(
        [&](const os::TKeyStoreData& data) {
            opened = data.KeyExists(key);
            if (opened && !data.ReadValue(key, Entry, Value))
                Value.clear();
        },
        RegistryLockTimeOutMS);
    return ok && opened;
}

bool TGlobalRegistryManager::WriteValueToMarlith2Key(const QString& SubKey, const QString& Entry,
                                                     const QString& Value) {
    const QString key = RegistryMakerKey(SubKey);
    return FStore->Update(
        [&](os::TKeyStoreData& data) {
            data.WriteValue(key, Entry, Value);
            return true;
        },
        RegistryLockTimeOutMS);
}

// ---- Queued commands -----------------------------------------------------------------

TQueuedCommandKind ClassifyQueuedCommand(const QString& Text, bool QueuedByThisProcess) {
    if (!Text.startsWith(QLatin1Char('.')))
        return TQueuedCommandKind::OpenFile;
    return QueuedByThisProcess ? TQueuedCommandKind::RemoteCommand : TQueuedCommandKind::Refused;
}

bool TakeNextQueuedCommand(TGlobalRegistryManager& Registry, QString& Text, TQueuedCommandKind& Kind) {
    bool own = false;
    if (!Registry.GetNextCommandToExecute(Text, false, &own))
        return false;
    Kind = ClassifyQueuedCommand(Text, own);
    if (Kind == TQueuedCommandKind::Refused)
        GlobalLog(QStringLiteral("Refused remote command queued by another process: ") + Text);
    return true;
}

// ---- The manager of the process ---------------------------------------------------------

TGlobalRegistryManager* GlobalRegistryManager() {
    return RegistryManagerInstance.get();
}

TGlobalRegistryManager* EnsureGlobalRegistryManager() {
    if (!RegistryManagerInstance)
        RegistryManagerInstance = std::make_unique<TGlobalRegistryManager>(
            GlobalsInitialized() ? Path_Configuration() : DefaultPath_Configuration());
    return RegistryManagerInstance.get();
}

void FreeGlobalRegistryManager() {
    RegistryManagerInstance.reset();
}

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
