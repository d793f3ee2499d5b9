#pragma once

#include <QString>
#include <QStringList>

namespace marlith {

// The per-user store shared by every instance of the program: the queue of
// files and commands to open. Every operation holds the cross-process lock
// "KTR_GlobalRegistryManager_Mutex".
class TGlobalRegistryManager {
public:
    // StoreFolder: where the queue lives (the configuration folder).
    explicit TGlobalRegistryManager(const QString& StoreFolder);
    ~TGlobalRegistryManager();
    TGlobalRegistryManager(const TGlobalRegistryManager&) = delete;
    TGlobalRegistryManager& operator=(const TGlobalRegistryManager&) = delete;

    // Queues a command line (a file name, or a remote command beginning with
    // ".") and signals the open-files event. False for an empty text or when
    // the queue cannot be written.
    bool AddCommandToExecute(const QString& ACommandString);
    // Takes the oldest entry (leaves it queued with OnlyCheckDontDelete).
    bool GetNextCommandToExecute(QString& ACommandString, bool OnlyCheckDontDelete = false);
    // Takes every entry in queue order; true when at least one was taken.
    bool GetAllCommandsToExecute(QStringList& ACommandStringList);

    QString QueueFileName() const { return FQueueFile; }

private:
    bool ReadQueue(QStringList& Entries) const;
    bool WriteQueue(const QStringList& Entries) const;

    QString FQueueFile;
    QString FLockFile;
};

// The one manager of the process; created on demand.
TGlobalRegistryManager* GlobalRegistryManager();
TGlobalRegistryManager* EnsureGlobalRegistryManager();
void FreeGlobalRegistryManager();

void Initialize_GlobalRegistry_Manager();
void Finalize_GlobalRegistry_Manager();

} // namespace marlith
