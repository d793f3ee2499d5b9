#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace marlith {

struct TFileTypeDescr;

namespace os {
class TKeyStore;
class TXdgFileLinks;
} // namespace os

// The registry roots the program knows. HKEY_CURRENT_USER is the user's
// key store, HKEY_LOCAL_MACHINE a read-only store that an installation may
// place below the system configuration folders ($XDG_CONFIG_DIRS, normally
// /etc/xdg) as "KTR Team Holvar/Marlith2_Registry.ini"; HKEY_CLASSES_ROOT has
// no values of its own here (file-type links are XDG files).
enum class TRegistryRootKey { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// The first part of every file class name the program writes.
inline constexpr const char* FileTypeClassPrefix = "KTR_Team_Holvar";
// The per-user key of the maker and the queue below it.
inline constexpr const char* Marlith2MakerKey = "\\Software\\KTR Team Holvar\\";
inline constexpr const char* FilesToOpenKey = "\\Software\\KTR Team Holvar\\Marlith2_FilesToOpen";
// Which process queued each entry (same value names as the queue).
inline constexpr const char* FilesToOpenOriginKey =
    "\\Software\\KTR Team Holvar\\Marlith2_FilesToOpen_Origin";
// The store file and the lock file named after the registry mutex, both in
// the configuration folder.
inline constexpr const char* RegistryStoreFileName = "Marlith2_Registry.ini";
inline constexpr const char* RegistryLockFileName = "KTR_GlobalRegistryManager_Mutex.lock";

// The per-user store shared by every instance of the program: the queue of
// files and commands to open, the maker's values, and the links of the file
// types to the program. Every operation holds the cross-process lock (at most
// 100 s; without it the operation does nothing and answers false); the lock
// is re-entrant for the thread that holds it.
class TGlobalRegistryManager {
public:
    // StoreFolder: where the store lives (the configuration folder).
    // DataHome: where the file-type links go (empty: $XDG_DATA_HOME).
    explicit TGlobalRegistryManager(const QString& StoreFolder, const QString& DataHome = QString());
    ~TGlobalRegistryManager();
    TGlobalRegistryManager(const TGlobalRegistryManager&) = delete;
    TGlobalRegistryManager& operator=(const TGlobalRegistryManager&) = delete;

    // ---- The files-to-open queue (first in, first out) ----

    // Queues a command line (a file name, or a remote command beginning with
    // ".") under the value name "<process id>_<counter>", records that this
    // process queued it, and signals the open-files event. False for an empty
    // text or when the store cannot be written.
    bool AddCommandToExecute(const QString& ACommandString);
    // Takes the oldest entry (leaves it queued with OnlyCheckDontDelete).
    // QueuedByThisProcess tells whether this very process queued it (only
    // such an entry may run as a remote command).
    bool GetNextCommandToExecute(QString& ACommandString, bool OnlyCheckDontDelete = false,
                                 bool* QueuedByThisProcess = nullptr);
    // Takes every entry in queue order; true when at least one was taken.
    bool GetAllCommandsToExecute(QStringList& ACommandStringList);

    // ---- File-type links ----

    // A row with an ending, linkable and not a header.
    static bool IsLinkableFileType(const TFileTypeDescr& AFileTypeDescr);
    // Whether the ending is linked to this program. Fills the two fields below.
    bool IsLinkedToApplication(const TFileTypeDescr& AFileTypeDescr);
    // Links the ending when the row's LinkedToApplication is set, else removes
    // a link of ours. True only when a link was written.
    bool LinkToApplication(const TFileTypeDescr& AFileTypeDescr);
    // Walks the known file types: links the rows whose flag is set, or (with
    // OnlyUnlinkOthers) unlinks those whose flag is clear.
    void LinkToApplication_Marlith2_CompatibleFileTypes(bool OnlyUnlinkOthers);

    // The MIME type of the ending and the open command last found by
    // IsLinkedToApplication.
    QString IsLinkedToApplication_ReadStringValue;
    QString IsLinkedToApplication_ReadStringValue_OutReaded;

    // ---- Values ----

    // Reads one string value of a key under a root.
    bool ReadKey(const QString& aKey, const QString& aValueName, QString& ValueContent,
                 TRegistryRootKey aRootKey);
    // Values of the maker's key "\Software\KTR Team Holvar\" + SubKey. Reading
    // does not create the key; Value is empty when the value is missing.
    bool ReadValueFromMarlith2Key(const QString& SubKey, const QString& Entry, QString& Value);
    bool WriteValueToMarlith2Key(const QString& SubKey, const QString& Entry, const QString& Value);

    QString StoreFileName() const;
    os::TXdgFileLinks& FileLinks();

private:
    std::unique_ptr<os::TKeyStore> FStore;
    std::unique_ptr<os::TXdgFileLinks> FLinks;
};

// What the running instance does with a queued entry.
enum class TQueuedCommandKind { OpenFile, RemoteCommand, Refused };
// A text beginning with "." is a remote command only when this process queued
// it (the remote-command front ends); from another process it is refused
// (and logged). Everything else is a file to open.
TQueuedCommandKind ClassifyQueuedCommand(const QString& Text, bool QueuedByThisProcess);
// Takes the next entry and classifies it; false when the queue is empty.
bool TakeNextQueuedCommand(TGlobalRegistryManager& Registry, QString& Text, TQueuedCommandKind& Kind);

// The one manager of the process; created on demand.
TGlobalRegistryManager* GlobalRegistryManager();
TGlobalRegistryManager* EnsureGlobalRegistryManager();
void FreeGlobalRegistryManager();

void Initialize_GlobalRegistry_Manager();
void Finalize_GlobalRegistry_Manager();

} // namespace marlith
