#pragma once

// Names and texts of the file cache: short stable ids for cache files derived
// from long source names, identification texts of media files, and the texts
// of drives, sizes and free space.

#include "core/CachedFile_Changes.h"
#include "core/Globale_Definitionen_Namespace.h"
#include "core/Globale_Definitionen_System.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

// The cache file id (AsID) or the shortened path of a source name. An id is
// lower case and fit for a file name; two sources get the same id only when
// both are longer than MaxLength and their shortened forms meet.
QString BuildCachedFileID(const QString& Source, int MaxLength, bool AsID);
// CRC-32 (zlib) of Text in Windows-1252, upper-case hexadecimal.
QString CachedFileCRCText(const QString& Text);

// A byte count in a unit that keeps at most five digits: "99999 bytes",
// "97 KB", up to " TB".
QString BytesToInfoStr(int64_t Bytes);
// Bytes / 1024 with "." every three digits and " KB".
QString SizeKBText(int64_t Bytes);

// Drive texts. A drive is the mounted volume holding a local path (its mount
// point is the root); a stored Windows drive path or a URL names none.
// The drive type number (0 for an empty or non-drive name).
int GetDriveType(const QString& aDrive);
// The volume label, empty when none.
QString GetDriveName(const QString& aDrive);
// The root, the type text (" [FIXED (HD)]" ...) and, WithDriveName, two
// blanks and the label; empty for an empty or non-drive name.
QString GetDriveDescription(const QString& aDrive, bool WithDriveName);
// " [unknown]", " [not existing]", " [REMOVABLE]", " [FIXED (HD)]",
// " [REMOTE]", " [CD-ROM]", " [RAMDISK]".
QString DriveTypeText(int DriveType);
// One line per volume with free space: "*" for the volume of CacheLocation
// (else a blank), the root, ": ", free, "  Size: ", size, "  (n% used)", CR LF.
QString FreeSpace_AllDrivesInfo(const QString& CacheLocation);

// Identification of a media file: FileIDName is its name (on an optical disc
// the volume label + the path below the mount point, the same in any drive);
// FileSizeAndAgeStr "[size created modified]". False when the file does not
// exist or (OnlyForCDROM) it is not on an optical disc.
bool GetFileIdentificationString(const QString& FileName, QString& FileIDName, QString& FileSizeAndAgeStr,
                                 bool FileSizeAndAgeStr_OnlyForCDROM, bool MakeUsableFileName);

// Cache file ids handed out so far: an id another source already holds (two
// long names shortened alike) gets the CRC of the whole source name too, so
// two sources never share a file.
class TCachedFileIDTable {
public:
    QString CreateUniqueCachedFileID(const QString& aSource);
    void Clear();

private:
    std::mutex FLock;
    std::map<QString, QString> FSourceOfID;
};

class TSectionItemDatei;
class TCachedFileAccessManager;

// One entry of a cache: a cached file inside the cache folder (made from
// SourceFileName), or any other file whose size and times the cache holds.
class TCachedFileInfos {
public:
    TCachedFileInfos(const QString& aFileName, TCachedFileAccessManager* aParentManager);
    virtual ~TCachedFileInfos() = default;
    TCachedFileInfos(const TCachedFileInfos&) = delete;
    TCachedFileInfos& operator=(const TCachedFileInfos&) = delete;

    virtual void LoadValues(TSectionItemDatei& Datei, const QString& Section);
    virtual void SaveValues(TSectionItemDatei& Datei, const QString& Section);
    virtual void SetSourceFileName(const QString& Value);
    virtual void RegisterFileAccess();
    // Re-reads the file's data; true when it changed (or Refresh) and was stored.
    virtual bool Update(bool Refresh);

    // Cached files follow the cache folder: their path is the current location.
    void RebaseFileName();
    bool Infos_UpToDate();
    bool AreInfos_UpToDate(const TFileInfoData& GivenFileInfos, bool ForceCompare);
    bool SameByHandleInfosAs(const TFileInfoData& Infos) const;

    TCachedFileAccessManager* ParentManager() const { return FParentManager; }
    int Index() const { return FIndex; }
    const QString& FileName() const { return FFileName; }
    const QString& FileNameWithoutPath() const { return FFileNameWithoutPath; }
    bool File_IsCachedFile() const { return FIsCachedFile; }
    bool File_Exists() const;
    int64_t File_Size() const;
    const QString& SourceFileName() const { return FSourceFileName; }
    bool SourceFile_Exists() const;
    int64_t SourceFile_Size();
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& Value);
    int NumAccess() const { return FNumAccess; }
    const QDateTime& LastAccess() const { return FLastAccess; }
    const QDateTime& LastUpdate() const { return FLastUpdate; }
    const TFileInfoData& FileInfos() const { return FFileInfos; }
    QString DriveName() const;
    // The shell item of the entry's file, made on first use.
    TNamespace* Namespace();
    // "[size created modified]" of the stored data.
    QString InfoStr_File_Size_Age_LastModified() const;

protected:
    friend class TCachedFileAccessManager;
    int FIndex = 0;
    TCachedFileAccessManager* FParentManager;
    bool FSourceFileAvailable = true;
    QString FSourceFileName;
    QString FFileName;
    QString FFileNameWithoutPath;
    int64_t FSourceFileSize = -1;
    int FNumAccess = 0;
    QDateTime FLastAccess;
    QDateTime FLastUpdate;
    QString FDescription;
    bool FIsCachedFile = false;
    TFileInfoData FFileInfos;
    // Program clock (ms) of the last change seen by a change query.
    int64_t FChangedAtMS = INT64_MIN;
    std::unique_ptr<TNamespace> FNamespace;
};

// One file cache: a folder, the sorted list of its entries, the list file
// "<location><name>.ini" and two limits. Public operations take the manager
// lock (re-entrant); Enter_Access_CS/Leave_Access_CS hold it over several
// calls, which callers need while they use an entry they were given.
// The manager also answers the show model's changed-file queries.
class TCachedFileAccessManager : public TCachedFileChangeSource {
public:
    TCachedFileAccessManager(const QString& aName, const QString& aCacheFilePrefix);
    ~TCachedFileAccessManager() override;
    TCachedFileAccessManager(const TCachedFileAccessManager&) = delete;
    TCachedFileAccessManager& operator=(const TCachedFileAccessManager&) = delete;

    virtual void ClearCache();
    virtual void LoadSettings();
    virtual void SaveSettings();
    virtual int Version() const { return 109; }
    // Refreshes every entry from its file (under the lock; not re-entered).
    virtual void Update(bool Refresh);
    virtual bool IsUsableFile(const QString& FileName);
    // Free bytes on the volume of the cache folder.
    virtual int64_t FreeBytes_Location();

    void Enter_Access_CS() { FAccess_CS.lock(); }
    void Leave_Access_CS() { FAccess_CS.unlock(); }
    // Enter_Access_CS when the lock is free or freed within TimeOutMS.
    bool TryEnter_Access_CS(int TimeOutMS);

    void Load();
    void Save();
    TCachedFileInfos* GetFileInfos(const QString& aFileName, bool ForceUseable = false);
    TCachedFileInfos* GetFileInfos_ByIndex(int Index);
    int GetFileInfosCount();
    void RegisterFileAccess(const QString& aCachedFileName, const QString& NewSourceFileOrDescription,
                            const QString& NewDescription);
    // Removes an entry (deleting its file when it is a cached one); the
    // caller holds the lock. CachedFileInfos becomes nullptr.
    void DeleteFileInfos(TCachedFileInfos*& CachedFileInfos, int aIndex);
    TFileInfoData GetByHandleFileInfos(const QString& aFileName);
    bool UpdateByHandleFileInfos(const QString& aFileName, TFileInfoData& aFileInfos);
    // Enforces the limits (Save does it first); a question about the size
    // is asked without the manager lock.
    void ManageCacheSize();
    QString CreateUniqueCachedFileID(const QString& aSource);

    const QString& Name() const { return FName; }
    const QString& CacheFilePrefix() const { return FCacheFilePrefix; }
    QString CacheLocation();
    void SetCacheLocation(const QString& Value);
    QString CacheListFileName();
    TCachedFileInfos* ActualCachedFileInfos() const { return FActualCachedFileInfos; }
    uint64_t MaxMBytesToStore() const { return FMaxMBytesToStore; }
    void SetMaxMBytesToStore(uint64_t Value);
    uint64_t MinMBytesToKeepFree() const { return FMinMBytesToKeepFree; }
    void SetMinMBytesToKeepFree(uint64_t Value);
    int64_t CachedBytes_Total();
    QString FreeSpace_LocationInfo();
    QString FreeSpace_AllDrivesInfo();
    bool NeedsToSave = false;

    // The default folder of a manager: the program's temporary folder +
    // "KTR/" + name + "/".
    static QString DefaultLocation(const QString& aName);

    // TCachedFileChangeSource
    void Remember(const QString& FileName) override;
    bool FileChanged(const QString& FileName, int64_t SinceMS, int64_t NowMS) override;

protected:
    virtual std::unique_ptr<TCachedFileInfos> NewElement(const QString& aFileName);

private:
    using TEntryList = std::vector<std::unique_ptr<TCachedFileInfos>>;
    int FindIndex(const QString& aFileName, bool& Found) const;
    TCachedFileInfos* AddFileInfos(const QString& aFileName);
    bool DeleteEntry(TCachedFileInfos*& CachedFileInfos, int aIndex);
    void SortList();
    void UpdateCacheFileListIndexes();
    void UpdateCacheListFileName();
    void FreeAllEntries();
    void DeleteCacheFilesIn(const QString& Folder);
    // Another live cache with this prefix that uses Folder, else empty.
    QString OtherCacheIn(const QString& Folder) const;
    // SetCacheLocation; with PostRefusal a folder that cannot be used is told
    // from the event loop (the caller may hold the manager lock).
    void ChangeCacheLocation(const QString& Value, bool PostRefusal);
    // Guard holds the manager lock; it is given back while a question waits.
    void MoveCacheData(const QString& OldLocation, const QString& OldListFileName,
                       std::unique_lock<std::recursive_mutex>& Guard);

    std::recursive_mutex FAccess_CS;
    QString FName;
    QString FCacheFilePrefix;
    QString FCacheLocation;
    TEntryList FCachedFileList;
    bool NeedsUpdateCacheFileListIndexes = false;
    TCachedFileInfos* FActualCachedFileInfos = nullptr;
    uint64_t FMaxMBytesToStore = 2000;
    uint64_t FMinMBytesToKeepFree = 200;
    std::unique_ptr<TSectionItemDatei> FFileListDatei;
    bool Update_Rekursion = false;
    TCachedFileIDTable FIDTable;
};

// The general cache ("CachedFiles", prefix "KTR_CT_"), created by
// Initialize_CachedFile_Manager in the first instance; nullptr otherwise.
extern TCachedFileAccessManager* CachedFilesManager;
void Initialize_CachedFile_Manager();
void Finalize_CachedFile_Manager();

} // namespace marlith
