#include "core/CachedFile_Manager.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Globale_Definitionen.h"
#include "core/MessageBox.h"
#include "core/ProgressDialog_Hook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <chrono>
#include <thread>

namespace marlith {

TCachedFileAccessManager* CachedFilesManager = nullptr;

namespace cached_access_detail {

const QString LogSource = QStringLiteral("KTR Cache-file-manager");
constexpr int QuestionTimeOutMS = 20000;

void AccessLog(const QString& Text) {
    CallLogHook(Text, true, LogSource, false);
}

// Date-times are stored as a day count from 1899-12-30 (local time).
double DateTimeToDays(const QDateTime& Time) {
    static const QDateTime Epoch(QDate(1899, 12, 30), QTime(0, 0));
    return double(Epoch.msecsTo(Time)) / 86400000.0;
}
QDateTime DaysToDateTime(double Days) {
    static const QDateTime Epoch(QDate(1899, 12, 30), QTime(0, 0));
    return Epoch.addMSecs(int64_t(Days * 86400000.0 + (Days >= 0 ? 0.5 : -0.5)));
}

QString WithSlash(const QString& Folder) {
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

// The folder as the file system names it (symbolic links resolved) when it exists.
QString CanonicalFolder(const QString& Folder) {
    const QString c = QFileInfo(Folder).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(Folder) : c;
}

bool FolderExists(const QString& Folder) {
    return !Folder.isEmpty() && QFileInfo(Folder).isDir();
}

// Moves a file; when renaming fails (another volume) copies it, overwriting,
// and deletes the source. False when the target does not hold the file.
bool MoveOrCopyFile(const QString& Source, const QString& Target) {
    if (QFile::exists(Target) && QFileInfo(Source).canonicalFilePath() != QFileInfo(Target).canonicalFilePath())
        QFile::remove(Target);
    if (QFile::rename(Source, Target))
        return true;
    QFile::remove(Target);
    if (!QFile::copy(Source, Target))
        return false;
    QFile::remove(Source);
    return true;
}

// The live managers, so that two caches with one prefix never share a folder.
std::mutex RegistryLock;
std::vector<TCachedFileAccessManager*> LiveManagers;

bool AskYes(const QString& Text, const QString& Caption) {
    return KTRMessageBox(Text, Caption, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, QuestionTimeOutMS) == IDYES;
}

} // namespace cached_access_detail

using namespace cached_access_detail;

// ---------------------------------------------------------------------------
// TCachedFileInfos

TCachedFileInfos::TCachedFileInfos(const QString& aFileName, TCachedFileAccessManager* aParentManager)
    : FParentManager(aParentManager), FFileName(aFileName) {
    FLastAccess = QDateTime::currentDateTime();
    FLastUpdate = FLastAccess;
    const QString loc = aParentManager->CacheLocation();
    FIsCachedFile = !loc.isEmpty() && aFileName.toLower().startsWith(loc.toLower());
    RebaseFileName();
    aParentManager->NeedsToSave = true;
}

void TCachedFileInfos::RebaseFileName() {
    const int slash = FFileName.lastIndexOf(QLatin1Char('/'));
    FFileNameWithoutPath = FFileName.mid(slash + 1);
    if (FIsCachedFile && !FFileNameWithoutPath.isEmpty())
        FFileName = FParentManager->CacheLocation() + FFileNameWithoutPath;
}

bool TCachedFileInfos::File_Exists() const {
    return !FFileName.isEmpty() && QFileInfo::exists(FFileName);
}

int64_t TCachedFileInfos::File_Size() const {
    return int64_t((uint64_t(FFileInfos.nFileSizeHigh) << 32) | FFileInfos.nFileSizeLow);
}

bool TCachedFileInfos::SourceFile_Exists() const {
    return !FSourceFileName.isEmpty() && QFileInfo::exists(FSourceFileName);
}

int64_t TCachedFileInfos::SourceFile_Size() {
    if (FSourceFileSize >= 0)
        return FSourceFileSize;
    const QFileInfo info(FSourceFileName);
    FSourceFileSize = (!FSourceFileName.isEmpty() && info.isFile()) ? info.size() : 0;
    FParentManager->NeedsToSave = true;
    return FSourceFileSize;
}

void TCachedFileInfos::SetSourceFileName(const QString& Value) {
    if (Value == FSourceFileName)
        return;
    FSourceFileName = Value;
    FSourceFileSize = -1;
    FParentManager->NeedsToSave = true;
}

void TCachedFileInfos::SetDescription(const QString& Value) {
    if (Value == FDescription)
        return;
    FDescription = Value;
    FParentManager->NeedsToSave = true;
}

void TCachedFileInfos::RegisterFileAccess() {
    ++FNumAccess;
    FLastAccess = QDateTime::currentDateTime();
    FParentManager->NeedsToSave = true;
}

bool TCachedFileInfos::SameByHandleInfosAs(const TFileInfoData& Infos) const {
    return FFileInfos.nFileSizeHigh == Infos.nFileSizeHigh && FFileInfos.nFileSizeLow == Infos.nFileSizeLow &&
           FFileInfos.ftLastWriteTime == Infos.ftLastWriteTime && FFileInfos.ftCreationTime == Infos.ftCreationTime;
}

bool TCachedFileInfos::AreInfos_UpToDate(const TFileInfoData& GivenFileInfos, bool ForceCompare) {
    FSourceFileAvailable = File_Exists();
    if (!FSourceFileAvailable && !ForceCompare)
        return true;
    return SameByHandleInfosAs(GivenFileInfos);
}

bool TCachedFileInfos::Infos_UpToDate() {
    TFileInfoData now;
    FSourceFileAvailable = GetFileInfoData(FFileName, now);
    if (!FSourceFileAvailable)
        return true;
    return FFileInfos.nFileSizeHigh == now.nFileSizeHigh && FFileInfos.nFileSizeLow == now.nFileSizeLow &&
           CompareFileTimeTolerant(FFileInfos.ftCreationTime, now.ftCreationTime) == 0 &&
           CompareFileTimeTolerant(FFileInfos.ftLastWriteTime, now.ftLastWriteTime) == 0;
}

bool TCachedFileInfos::Update(bool Refresh) {
    TFileInfoData info;
    if (FFileName.isEmpty() || !GetFileInfoData(FFileName, info)) {
        FSourceFileAvailable = false;
        FSourceFileSize = 0;
        return false;
    }
    const bool same = AreInfos_UpToDate(info, false);
    if (!same)
        FLastUpdate = QDateTime::currentDateTime();
    if (!same || Refresh) {
        FFileInfos = info;
        FSourceFileAvailable = true;
        FSourceFileSize = -1;
        if (!same)
            FParentManager->NeedsToSave = true;
        return true;
    }
    return false;
}

TNamespace* TCachedFileInfos::Namespace() {
    if (!FNamespace && !FFileName.isEmpty())
        FNamespace = TNamespace::CreateFromFileName(FFileName);
    return FNamespace.get();
}

QString TCachedFileInfos::DriveName() const {
    return GetDriveName(FFileName);
}

QString TCachedFileInfos::InfoStr_File_Size_Age_LastModified() const {
    return FileInfoToText(FFileInfos);
}

void TCachedFileInfos::LoadValues(TSectionItemDatei& Datei, const QString& Section) {
    FFileName = Datei.ReadString(Section, QStringLiteral("File"), FFileName);
    FNumAccess = int(Datei.ReadInteger(Section, QStringLiteral("NumAccess"), FNumAccess));
    FLastAccess = DaysToDateTime(Datei.ReadFloat(Section, QStringLiteral("LastAccess"), DateTimeToDays(FLastAccess)));
    FLastUpdate = DaysToDateTime(Datei.ReadFloat(Section, QStringLiteral("LastUpdate"), DateTimeToDays(FLastUpdate)));
    FDescription = Datei.ReadString(Section, QStringLiteral("Descr"), FDescription);
    FSourceFileName = Datei.ReadString(Section, QStringLiteral("CachedFilename"), FSourceFileName);
    FSourceFileSize = Datei.ReadInteger(Section, QStringLiteral("SizeCachedFile"), -1);
    if (FSourceFileSize <= 0 && GlobalSettings_PreviousSoftwareVersion() < 490)
        FSourceFileSize = -1;
    const QString f = QStringLiteral("File_");
    FFileInfos.ftCreationTime = Datei.ReadTFileTime(Section, f + QStringLiteral("Create"), FFileInfos.ftCreationTime);
    FFileInfos.ftLastAccessTime = Datei.ReadTFileTime(Section, f + QStringLiteral("Access"), FFileInfos.ftLastAccessTime);
    FFileInfos.ftLastWriteTime = Datei.ReadTFileTime(Section, f + QStringLiteral("Write"), FFileInfos.ftLastWriteTime);
    FFileInfos.nFileSizeHigh = uint32_t(Datei.ReadInteger(Section, f + QStringLiteral("SizeH"), FFileInfos.nFileSizeHigh));
    FFileInfos.nFileSizeLow = uint32_t(Datei.ReadInteger(Section, f + QStringLiteral("SizeL"), FFileInfos.nFileSizeLow));
    RebaseFileName();
}

void TCachedFileInfos::SaveValues(TSectionItemDatei& Datei, const QString& Section) {
    Datei.WriteString(Section, QStringLiteral("File"), FFileName);
    Datei.WriteInteger(Section, QStringLiteral("NumAccess"), FNumAccess);
    Datei.WriteFloat(Section, QStringLiteral("LastAccess"), DateTimeToDays(FLastAccess));
    Datei.WriteFloat(Section, QStringLiteral("LastUpdate"), DateTimeToDays(FLastUpdate));
    Datei.WriteString(Section, QStringLiteral("Descr"), FDescription);
    Datei.WriteString(Section, QStringLiteral("CachedFilename"), FSourceFileName);
    Datei.WriteInteger(Section, QStringLiteral("SizeCachedFile"), SourceFile_Size());
    const QString f = QStringLiteral("File_");
    Datei.WriteTFileTime(Section, f + QStringLiteral("Create"), FFileInfos.ftCreationTime);
    Datei.WriteTFileTime(Section, f + QStringLiteral("Access"), FFileInfos.ftLastAccessTime);
    Datei.WriteTFileTime(Section, f + QStringLiteral("Write"), FFileInfos.ftLastWriteTime);
    Datei.WriteInteger(Section, f + QStringLiteral("SizeH"), FFileInfos.nFileSizeHigh);
    Datei.WriteInteger(Section, f + QStringLiteral("SizeL"), FFileInfos.nFileSizeLow);
    if (Datei.WriteFailed())
        AccessLog(QStringLiteral("WriteByHandleFileInfos(): write failed"));
}

// ---------------------------------------------------------------------------
// TCachedFileAccessManager

TCachedFileAccessManager::TCachedFileAccessManager(const QString& aName, const QString& aCacheFilePrefix)
    : FName(aName), FCacheFilePrefix(aCacheFilePrefix), FFileListDatei(std::make_unique<TSectionItemDatei>()) {
    FFileListDatei->SetBuffered(true);
    {
        std::lock_guard guard(RegistryLock);
        LiveManagers.push_back(this);
    }
    QString location;
    bool fromKey = false;
    if (TGlobalRegistryManager* reg = GlobalRegistryManager())
        fromKey = reg->ReadValueFromMarlith2Key(aName, QStringLiteral("Cache_Location"), location);
    if (!fromKey)
        location = GlobalSettings_ReadString(aName, QStringLiteral("Cache_Location"), QString());
    SetCacheLocation(location);
    UpdateCacheListFileName();
    NeedsToSave = false;
}

TCachedFileAccessManager::~TCachedFileAccessManager() {
    {
        std::lock_guard guard(RegistryLock);
        std::erase(LiveManagers, this);
    }
    if (&CachedFileChangeSource() == this)
        SetCachedFileChangeSource(nullptr);
    if (StartupFinished.load() && !ApplicationTerminating.load())
        Save();
    std::lock_guard guard(FAccess_CS);
    FreeAllEntries();
}

bool TCachedFileAccessManager::TryEnter_Access_CS(int TimeOutMS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(TimeOutMS, 0));
    while (!FAccess_CS.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

QString TCachedFileAccessManager::DefaultLocation(const QString& aName) {
    return WithSlash(WithSlash(Path_Temp()) + QStringLiteral("KTR/") + aName);
}

std::unique_ptr<TCachedFileInfos> TCachedFileAccessManager::NewElement(const QString& aFileName) {
    return std::make_unique<TCachedFileInfos>(aFileName, this);
}

bool TCachedFileAccessManager::IsUsableFile(const QString&) {
    return true;
}

int64_t TCachedFileAccessManager::FreeBytes_Location() {
    const QStorageInfo info(FCacheLocation);
    return info.isValid() ? info.bytesAvailable() : 0;
}

QString TCachedFileAccessManager::CacheListFileName() {
    return FCacheLocation + FName + QStringLiteral(".ini");
}

void TCachedFileAccessManager::UpdateCacheListFileName() {
    if (FFileListDatei->Mode() != pdmIdle)
        FFileListDatei->ResetMode();
    FFileListDatei->SetDateiName(CacheListFileName());
}

int TCachedFileAccessManager::FindIndex(const QString& aFileName, bool& Found) const {
    auto it = std::lower_bound(FCachedFileList.begin(), FCachedFileList.end(), aFileName,
                               [](const std::unique_ptr<TCachedFileInfos>& E, const QString& Key) {
                                   return QString::compare(E->FFileName, Key, Qt::CaseInsensitive) < 0;
                               });
    Found = it != FCachedFileList.end() && QString::compare((*it)->FFileName, aFileName, Qt::CaseInsensitive) == 0;
    return int(it - FCachedFileList.begin());
}

TCachedFileInfos* TCachedFileAccessManager::AddFileInfos(const QString& aFileName) {
    bool found = false;
    const int at = FindIndex(aFileName, found);
    if (found)
        return FCachedFileList[size_t(at)].get();
    auto entry = NewElement(aFileName);
    TCachedFileInfos* e = entry.get();
    FCachedFileList.insert(FCachedFileList.begin() + at, std::move(entry));
    NeedsUpdateCacheFileListIndexes = true;
    e->FIndex = at;
    FActualCachedFileInfos = e;
    return e;
}

void TCachedFileAccessManager::SortList() {
    std::stable_sort(FCachedFileList.begin(), FCachedFileList.end(),
                     [](const std::unique_ptr<TCachedFileInfos>& A, const std::unique_ptr<TCachedFileInfos>& B) {
                         return QString::compare(A->FFileName, B->FFileName, Qt::CaseInsensitive) < 0;
                     });
    // Duplicates are ignored: the first one stays.
    auto last = std::unique(FCachedFileList.begin(), FCachedFileList.end(),
                            [](const std::unique_ptr<TCachedFileInfos>& A, const std::unique_ptr<TCachedFileInfos>& B) {
                                return QString::compare(A->FFileName, B->FFileName, Qt::CaseInsensitive) == 0;
                            });
    FCachedFileList.erase(last, FCachedFileList.end());
    NeedsUpdateCacheFileListIndexes = true;
}

void TCachedFileAccessManager::UpdateCacheFileListIndexes() {
    for (size_t i = 0; i < FCachedFileList.size(); ++i)
        FCachedFileList[i]->FIndex = int(i);
    NeedsUpdateCacheFileListIndexes = false;
}

TCachedFileInfos* TCachedFileAccessManager::GetFileInfos(const QString& aFileName, bool ForceUseable) {
    std::lock_guard guard(FAccess_CS);
    try {
        if (FActualCachedFileInfos &&
            QString::compare(FActualCachedFileInfos->FFileName, aFileName, Qt::CaseInsensitive) == 0)
            return FActualCachedFileInfos;
        bool found = false;
        const int at = FindIndex(aFileName, found);
        if (found) {
            FActualCachedFileInfos = FCachedFileList[size_t(at)].get();
            return FActualCachedFileInfos;
        }
        if (aFileName.isEmpty() || (!ForceUseable && !IsUsableFile(aFileName)))
            return nullptr;
        TCachedFileInfos* e = AddFileInfos(aFileName);
        e->Update(false);
        return e;
    } catch (const std::exception& ex) {
        AccessLog(QStringLiteral("GetFileInfos(") + aFileName + QStringLiteral(") exception: ") +
                  QString::fromUtf8(ex.what()));
        return nullptr;
    }
}

TCachedFileInfos* TCachedFileAccessManager::GetFileInfos_ByIndex(int Index) {
    std::lock_guard guard(FAccess_CS);
    if (Index < 0 || size_t(Index) >= FCachedFileList.size())
        return nullptr;
    return FCachedFileList[size_t(Index)].get();
}

int TCachedFileAccessManager::GetFileInfosCount() {
    std::lock_guard guard(FAccess_CS);
    return int(FCachedFileList.size());
}

void TCachedFileAccessManager::RegisterFileAccess(const QString& aCachedFileName,
                                                  const QString& NewSourceFileOrDescription,
                                                  const QString& NewDescription) {
    std::lock_guard guard(FAccess_CS);
    TCachedFileInfos* e = GetFileInfos(aCachedFileName, false);
    if (!e)
        return;
    e->RegisterFileAccess();
    if (!NewDescription.isEmpty())
        e->SetDescription(NewDescription);
    if (!NewSourceFileOrDescription.isEmpty())
        e->SetSourceFileName(NewSourceFileOrDescription);
}

bool TCachedFileAccessManager::DeleteEntry(TCachedFileInfos*& CachedFileInfos, int aIndex) {
    if (!CachedFileInfos)
        return false;
    const QString name = CachedFileInfos->FFileName;
    bool fileDeleted = false;
    try {
        int at = -1;
        if (aIndex >= 0 && size_t(aIndex) < FCachedFileList.size() &&
            FCachedFileList[size_t(aIndex)].get() == CachedFileInfos) {
            at = aIndex;
        } else {
            bool found = false;
            const int i = FindIndex(name, found);
            if (found && FCachedFileList[size_t(i)].get() == CachedFileInfos)
                at = i;
        }
        if (at < 0)
            return false;
        if (CachedFileInfos->FIsCachedFile && QFileInfo::exists(name))
            fileDeleted = QFile::remove(name);
        if (FActualCachedFileInfos == CachedFileInfos)
            FActualCachedFileInfos = nullptr;
        FCachedFileList.erase(FCachedFileList.begin() + at);
        NeedsUpdateCacheFileListIndexes = true;
        NeedsToSave = true;
        CachedFileInfos = nullptr;
    } catch (const std::exception& ex) {
        AccessLog(QStringLiteral("TCachedFileAccessManager.DeleteFileInfos(") + name + QStringLiteral(") exception: ") +
                  QString::fromUtf8(ex.what()));
    }
    return fileDeleted;
}

void TCachedFileAccessManager::DeleteFileInfos(TCachedFileInfos*& CachedFileInfos, int aIndex) {
    DeleteEntry(CachedFileInfos, aIndex);
}

TFileInfoData TCachedFileAccessManager::GetByHandleFileInfos(const QString& aFileName) {
    if (aFileName.isEmpty())
        return TFileInfoData{};
    std::lock_guard guard(FAccess_CS);
    TCachedFileInfos* e = GetFileInfos(aFileName, true);
    return e ? e->FFileInfos : TFileInfoData{};
}

bool TCachedFileAccessManager::UpdateByHandleFileInfos(const QString& aFileName, TFileInfoData& aFileInfos) {
    std::lock_guard guard(FAccess_CS);
    TCachedFileInfos* e = GetFileInfos(aFileName, true);
    if (!e)
        return false;
    e->Update(false);
    if (e->SameByHandleInfosAs(aFileInfos))
        return false;
    aFileInfos = e->FFileInfos;
    return true;
}

void TCachedFileAccessManager::Update(bool Refresh) {
    // Loader threads add entries at any time: the walk holds the lock.
    std::lock_guard guard(FAccess_CS);
    if (Update_Rekursion)
        return;
    Update_Rekursion = true;
    FileCheckCounter.fetch_add(1);
    const size_t count = FCachedFileList.size();
    for (size_t i = 0; i < FCachedFileList.size(); ++i) {
        GlobalLog(QStringLiteral("Updating cache (") + QString::number(i + 1) + QStringLiteral(" of ") +
                      QString::number(count) + QLatin1Char(')'),
                  false);
        FCachedFileList[i]->Update(Refresh);
    }
    FileCheckCounter.fetch_sub(1);
    Update_Rekursion = false;
}

QString TCachedFileAccessManager::CreateUniqueCachedFileID(const QString& aSource) {
    return FIDTable.CreateUniqueCachedFileID(aSource);
}

void TCachedFileAccessManager::SetMaxMBytesToStore(uint64_t Value) {
    std::lock_guard guard(FAccess_CS);
    if (Value != FMaxMBytesToStore) {
        FMaxMBytesToStore = Value;
        NeedsToSave = true;
    }
}

void TCachedFileAccessManager::SetMinMBytesToKeepFree(uint64_t Value) {
    std::lock_guard guard(FAccess_CS);
    if (Value != FMinMBytesToKeepFree) {
        FMinMBytesToKeepFree = Value;
        NeedsToSave = true;
    }
}

int64_t TCachedFileAccessManager::CachedBytes_Total() {
    std::lock_guard guard(FAccess_CS);
    int64_t total = 0;
    for (const auto& e : FCachedFileList)
        if (!e->FSourceFileName.isEmpty())
            total += e->File_Size();
    return total;
}

QString TCachedFileAccessManager::FreeSpace_LocationInfo() {
    const QStorageInfo info(CacheLocation());
    if (!info.isValid())
        return QString();
    return info.rootPath() + QStringLiteral(": ") + BytesToInfoStr(info.bytesAvailable()) + QStringLiteral("  Size: ") +
           BytesToInfoStr(info.bytesTotal());
}

QString TCachedFileAccessManager::FreeSpace_AllDrivesInfo() {
    return marlith::FreeSpace_AllDrivesInfo(CacheLocation());
}

void TCachedFileAccessManager::LoadSettings() {
    FMaxMBytesToStore = uint64_t(FFileListDatei->ReadInteger(QStringLiteral("Global"),
                                                             QStringLiteral("MaxMBytesToStore"),
                                                             int64_t(FMaxMBytesToStore)));
    FMinMBytesToKeepFree = uint64_t(FFileListDatei->ReadInteger(QStringLiteral("Global"),
                                                                QStringLiteral("MinMBytesToKeepFree"),
                                                                int64_t(FMinMBytesToKeepFree)));
}

void TCachedFileAccessManager::SaveSettings() {
    FFileListDatei->WriteInteger(QStringLiteral("Global"), QStringLiteral("MaxMBytesToStore"),
                                 int64_t(FMaxMBytesToStore));
    FFileListDatei->WriteInteger(QStringLiteral("Global"), QStringLiteral("MinMBytesToKeepFree"),
                                 int64_t(FMinMBytesToKeepFree));
}

void TCachedFileAccessManager::FreeAllEntries() {
    FActualCachedFileInfos = nullptr;
    FCachedFileList.clear();
    NeedsUpdateCacheFileListIndexes = true;
}

void TCachedFileAccessManager::DeleteCacheFilesIn(const QString& Folder) {
    if (FCacheFilePrefix.isEmpty())
        return;
    const QDir dir(Folder);
    const QStringList names = dir.entryList({FCacheFilePrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString& n : names)
        if (n.startsWith(FCacheFilePrefix, Qt::CaseInsensitive))
            QFile::remove(dir.filePath(n));
}

void TCachedFileAccessManager::ClearCache() {
    std::lock_guard guard(FAccess_CS);
    if (FFileListDatei->Mode() != pdmIdle)
        FFileListDatei->ResetMode();
    QFile::remove(CacheListFileName());
    DeleteCacheFilesIn(FCacheLocation);
    FreeAllEntries();
}

void TCachedFileAccessManager::Load() {
    std::lock_guard guard(FAccess_CS);
    if (!FCachedFileList.empty())
        return;
    AccessLog(FName + QStringLiteral(" loading cache..."));
    UpdateCacheListFileName();
    FFileListDatei->PrepareReading();
    const int64_t version = FFileListDatei->ReadInteger(QStringLiteral("Global"), QStringLiteral("Version"), 0);
    if (version < Version()) {
        FFileListDatei->ResetMode();
        ClearCache();
        LoadSettings();
        NeedsToSave = true;
        Save();
        FFileListDatei->PrepareReading();
    } else {
        LoadSettings();
        NeedsToSave = false;
    }
    const int64_t stored = FFileListDatei->ReadInteger(QStringLiteral("Global"), QStringLiteral("NumberOfEntrys"),
                                                       int64_t(FCachedFileList.capacity()));
    if (stored > 0 && stored < 10000000)
        FCachedFileList.reserve(size_t(stored));
    int count = 0;
    for (;; ++count) {
        if (count % 100 == 0)
            AccessLog(QStringLiteral("KTR ") + FName + QStringLiteral(": loading cache-list [") +
                      QString::number(count) + QLatin1Char(']'));
        const QString section = QLatin1Char('F') + QString::number(count);
        if (!FFileListDatei->FindSection(section, 100, -1))
            break;
        const QString file = FFileListDatei->ReadString(section, QStringLiteral("File"), QString());
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        // Appended unsorted; one sort at the end.
        auto entry = NewElement(file);
        entry->LoadValues(*FFileListDatei, section);
        FCachedFileList.push_back(std::move(entry));
    }
    SortList();
    UpdateCacheFileListIndexes();
    FActualCachedFileInfos = nullptr;
    FFileListDatei->ResetMode();
    NeedsToSave = false;
    AccessLog(QStringLiteral("KTR ") + FName + QStringLiteral(": loading cache-list complete (") +
              QString::number(count) + QStringLiteral(" items)"));
}

void TCachedFileAccessManager::Save() {
    // The limits first: a question about them waits without the lock.
    ManageCacheSize();
    std::lock_guard guard(FAccess_CS);
    GlobalSettings_WriteString(FName, QStringLiteral("Cache_Location"), FCacheLocation);
    if (TGlobalRegistryManager* reg = GlobalRegistryManager())
        reg->WriteValueToMarlith2Key(FName, QStringLiteral("Cache_Location"), FCacheLocation);
    UpdateCacheListFileName();
    if (!NeedsToSave) {
        FFileListDatei->PrepareReading();
        const int64_t version = FFileListDatei->ReadInteger(QStringLiteral("Global"), QStringLiteral("Version"), 0);
        FFileListDatei->ResetMode();
        if (version < Version())
            NeedsToSave = true;
    }
    if (!NeedsToSave)
        return;
    NeedsToSave = false;
    UpdateCacheFileListIndexes();
    if (!FFileListDatei->PrepareWriting()) {
        AccessLog(QStringLiteral("KTR ") + FName + QStringLiteral(": the cache-list cannot be written"));
        NeedsToSave = true;
        return;
    }
    FFileListDatei->WriteInteger(QStringLiteral("Global"), QStringLiteral("Version"), Version());
    SaveSettings();
    FFileListDatei->WriteInteger(QStringLiteral("Global"), QStringLiteral("NumberOfEntrys"),
                                 int64_t(FCachedFileList.size()));
    for (size_t i = 0; i < FCachedFileList.size(); ++i)
        FCachedFileList[i]->SaveValues(*FFileListDatei, QLatin1Char('F') + QString::number(i));
    FFileListDatei->ResetMode();
    if (!FFileListDatei->LastSaveSucceeded()) {
        AccessLog(QStringLiteral("KTR ") + FName + QStringLiteral(": saving the cache-list failed"));
        NeedsToSave = true;
    }
}

void TCachedFileAccessManager::ManageCacheSize() {
    std::unique_lock guard(FAccess_CS);
    constexpr int64_t MiB = 1048576;
    int64_t limit = int64_t(FMaxMBytesToStore) * MiB;
    int64_t keepFree = int64_t(FMinMBytesToKeepFree) * MiB;
    int64_t used = CachedBytes_Total();
    int64_t freeBytes = FreeBytes_Location();
    if (used <= limit && freeBytes >= keepFree)
        return;
    if (used > limit) {
        QString usedText;
        if (used / MiB > 0)
            usedText = QString::number(used / MiB) + QStringLiteral(" MB");
        else if (used / 1024 > 0)
            usedText = QString::number(used / 1024) + QStringLiteral(" KB");
        else
            usedText = QString::number(used) + QStringLiteral(" Bytes");
        const QString text = QStringLiteral("Cache size limit reached!\r\nMaximum set: ") +
                             QString::number(FMaxMBytesToStore) + QStringLiteral(" MB\r\nCurrently used: ") + usedText +
                             QStringLiteral("\r\n\r\nYes = Increase/fit cache-size\r\nNo  = Delete cache-files until "
                                            "limit is reached");
        // The loaders keep the cache while the operator decides; what
        // the answer acts on is measured again after it.
        const QString caption = QStringLiteral("KTR ") + FName + QStringLiteral(" Manager message");
        guard.unlock();
        const bool fit = AskYes(text, caption);
        guard.lock();
        used = CachedBytes_Total();
        freeBytes = FreeBytes_Location();
        limit = int64_t(FMaxMBytesToStore) * MiB;
        keepFree = int64_t(FMinMBytesToKeepFree) * MiB;
        if (fit) {
            if (used > limit)
                SetMaxMBytesToStore(uint64_t(used / 104857600) * 100 + 100);
            return;
        }
        if (used <= limit && freeBytes >= keepFree)
            return;
    }
    UpdateCacheFileListIndexes();
    // Only cached files free anything; plain file-information entries stay.
    std::vector<TCachedFileInfos*> order;
    for (const auto& e : FCachedFileList)
        if (e->FIsCachedFile)
            order.push_back(e.get());
    std::sort(order.begin(), order.end(), [](const TCachedFileInfos* A, const TCachedFileInfos* B) {
        const uint64_t ta = A->FFileInfos.ftLastAccessTime.ToUInt64();
        const uint64_t tb = B->FFileInfos.ftLastAccessTime.ToUInt64();
        if (ta != tb)
            return ta < tb;
        if (A->FNumAccess != B->FNumAccess)
            return A->FNumAccess < B->FNumAccess;
        if (A->File_Size() != B->File_Size())
            return A->File_Size() < B->File_Size();
        return A->FFileName < B->FFileName;
    });
    for (TCachedFileInfos* e : order) {
        if (used <= limit && freeBytes >= keepFree)
            break;
        const int64_t size = e->File_Size();
        const bool counted = !e->FSourceFileName.isEmpty();
        TCachedFileInfos* victim = e;
        if (DeleteEntry(victim, e->FIndex))
            freeBytes += size;
        if (counted && victim == nullptr)
            used -= size;
        if (NeedsUpdateCacheFileListIndexes)
            UpdateCacheFileListIndexes();
    }
}

QString TCachedFileAccessManager::OtherCacheIn(const QString& Folder) const {
    const QString wanted = CanonicalFolder(Folder);
    std::lock_guard guard(RegistryLock);
    for (TCachedFileAccessManager* m : LiveManagers) {
        if (m == this || m->FCacheLocation.isEmpty())
            continue;
        if (QString::compare(m->FCacheFilePrefix, FCacheFilePrefix, Qt::CaseInsensitive) != 0)
            continue;
        if (CanonicalFolder(m->FCacheLocation) == wanted)
            return m->FName;
    }
    return QString();
}

QString TCachedFileAccessManager::CacheLocation() {
    QString location;
    {
        std::lock_guard guard(FAccess_CS);
        if (FolderExists(FCacheLocation))
            return FCacheLocation;
        location = FCacheLocation;
    }
    // Outside this call's lock, but the callers may hold it (an entry made
    // under it asks for the folder): a folder that cannot be made again is
    // told once the event loop turns, after they have given it back.
    ChangeCacheLocation(location, true);
    std::lock_guard guard(FAccess_CS);
    return FCacheLocation;
}

void TCachedFileAccessManager::SetCacheLocation(const QString& Value) {
    ChangeCacheLocation(Value, false);
}

void TCachedFileAccessManager::ChangeCacheLocation(const QString& Value, bool PostRefusal) {
    FileCheckCounter.fetch_add(1);
    std::unique_lock guard(FAccess_CS);
    QString location = Value;
    if (location.startsWith(QStringLiteral("\\\\?\\")))
        location = location.mid(4);
    location = location.isEmpty() ? DefaultLocation(FName) : WithSlash(location);

    const bool oldExists = FolderExists(FCacheLocation);
    if (oldExists && CanonicalFolder(FCacheLocation) == CanonicalFolder(location)) {
        FileCheckCounter.fetch_sub(1);
        return;
    }
    const QString oldLocation = oldExists ? FCacheLocation : QString();
    const QString oldListFile = oldExists ? CacheListFileName() : QString();

    const QString caption = QStringLiteral("Cache-manager[") + FName + QStringLiteral("] error!");
    QString refusal;
    if (!QDir().mkpath(location) || !FolderExists(location)) {
        refusal = QStringLiteral("Error creating directory [") + location + QStringLiteral("]! Please check cache-settings");
    } else {
        // A version reset of one cache would delete the other's files.
        const QString other = OtherCacheIn(location);
        if (!other.isEmpty())
            refusal = QStringLiteral("The directory [") + location + QStringLiteral("] holds the cache ") + other +
                      QStringLiteral("! Please check cache-settings");
    }
    if (!refusal.isEmpty()) {
        const bool fallBack = !Value.isEmpty() && DefaultLocation(FName) != location;
        if (!fallBack && FCacheLocation.isEmpty())
            FCacheLocation = location;
        // The box waits without the lock.
        guard.unlock();
        KTRMessageBoxWithoutLocks(refusal, caption, MB_OK | MB_ICONERROR, QuestionTimeOutMS, PostRefusal);
        FileCheckCounter.fetch_sub(1);
        if (fallBack)
            ChangeCacheLocation(QString(), PostRefusal);
        return;
    }
    FCacheLocation = location;
    UpdateCacheListFileName();
    // Folder names differ by letter case on this system: compared as the file system names them.
    if (oldExists && CanonicalFolder(oldLocation) != CanonicalFolder(location))
        MoveCacheData(oldLocation, oldListFile, guard);
    FileCheckCounter.fetch_sub(1);
}

void TCachedFileAccessManager::MoveCacheData(const QString& OldLocation, const QString& OldListFileName,
                                             std::unique_lock<std::recursive_mutex>& Guard) {
    // A question waits without the lock: the loaders go on using the cache.
    auto ask = [&Guard](const QString& Text, const QString& Caption) {
        Guard.unlock();
        const bool yes = AskYes(Text, Caption);
        Guard.lock();
        return yes;
    };
    const QString newListFile = CacheListFileName();
    const QString backupSuffix = QStringLiteral("_Backup_Actual");
    const bool oldListExists = !OldListFileName.isEmpty() && QFileInfo::exists(OldListFileName);

    if (QFileInfo::exists(newListFile)) {
        // The new folder holds a cache already: its list wins.
        if (!FCachedFileList.empty() || oldListExists) {
            if (ask(QStringLiteral("Delete old cache-data in ") + OldLocation + QStringLiteral(" ?"),
                    QStringLiteral("Confirm deletion"))) {
                for (const auto& e : FCachedFileList) {
                    // Plain entries name user files elsewhere: only cached files go.
                    if (!e->FIsCachedFile || e->FFileNameWithoutPath.isEmpty())
                        continue;
                    const QString old = OldLocation + e->FFileNameWithoutPath;
                    GlobalLog(QStringLiteral("Deleting: ") + old, false);
                    QFile::remove(old);
                }
                if (oldListExists) {
                    QFile::remove(OldListFileName);
                    QFile::remove(OldListFileName + backupSuffix);
                }
                QDir().rmdir(OldLocation);
            }
        }
        FreeAllEntries();
        Load();
        return;
    }
    if (FCachedFileList.empty())
        return;

    if (oldListExists && !MoveOrCopyFile(OldListFileName, newListFile)) {
        AccessLog(QStringLiteral("Moving: ") + OldListFileName + QStringLiteral(" to ") + FCacheLocation +
                  QStringLiteral(" failed"));
        return;
    }
    TProgressDialogHook& progress = ProgressDialog();
    progress.SetTitel(QStringLiteral("Moving cached fils..."));
    progress.SetText1(QString());
    progress.SetText2(QStringLiteral("Press ESC to stop"));
    progress.SetMaxProgress(int64_t(FCachedFileList.size()));
    progress.SetProgress(0);
    progress.Show();
    if (!OldListFileName.isEmpty())
        QFile::remove(OldListFileName + backupSuffix);

    bool aborted = false;
    const int total = int(FCachedFileList.size());
    int position = 0;
    size_t i = 0;
    // Where an entry stands after a question (entries may have come or
    // gone meanwhile); From when it went.
    auto positionOf = [this](const TCachedFileInfos* E, size_t From) {
        for (size_t k = 0; k < FCachedFileList.size(); ++k)
            if (FCachedFileList[k].get() == E)
                return k;
        return std::min(From, FCachedFileList.size());
    };
    const QString newLocation = FCacheLocation.toLower();
    while (i < FCachedFileList.size() && !aborted) {
        TCachedFileInfos* e = FCachedFileList[i].get();
        ++position;
        // Entries in the new folder already (made while a question waited)
        // stay as they are.
        if (!e->FIsCachedFile || e->FFileNameWithoutPath.isEmpty() ||
            e->FFileName.toLower().startsWith(newLocation)) {
            ++i;
            continue;
        }
        progress.SetText1(QString::number(position) + QStringLiteral(" of ") + QString::number(total) +
                          QStringLiteral(") Moving: ") + e->FFileNameWithoutPath);
        progress.SetProgress(position);
        const QString source = OldLocation + e->FFileNameWithoutPath;
        const QString target = FCacheLocation + e->FFileNameWithoutPath;
        if (QFileInfo::exists(source)) {
            AccessLog(QStringLiteral("Moving: ") + e->FFileNameWithoutPath + QStringLiteral(" to ") + FCacheLocation);
            if (!MoveOrCopyFile(source, target)) {
                aborted = ask(QStringLiteral("Error moving: ") + source + QStringLiteral("\r\n to: ") +
                                  target + QStringLiteral("\r\nAbort moving?"),
                              QStringLiteral("File moving error!"));
                i = positionOf(e, i);
                if (i >= FCachedFileList.size() || FCachedFileList[i].get() != e)
                    continue;
            }
            if (!aborted)
                e->FFileName = target;
            ++i;
        } else {
            // Deleted by hand: the entry goes, the next one takes its place.
            TCachedFileInfos* victim = e;
            DeleteEntry(victim, int(i));
            if (victim) {
                AccessLog(QStringLiteral("Deleting unused item from list: ") + e->FFileName);
                const QString name = e->FFileName;
                aborted = ask(QStringLiteral("Exception Deleting unused item from list: ") + name +
                                  QStringLiteral("\r\nAbort moving?"),
                              QStringLiteral("Item delete exception!"));
                i = positionOf(e, i);
                if (i < FCachedFileList.size() && FCachedFileList[i].get() == e)
                    ++i;
            }
        }
    }
    // Moved entries changed their key: sorted again.
    SortList();
    UpdateCacheFileListIndexes();
    if (!aborted) {
        progress.SetTitel(QStringLiteral("Deleting unused cached fils..."));
        progress.SetProgress(0);
        const QDir dir(OldLocation);
        const QStringList names = dir.entryList({FCacheFilePrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
        int n = 0;
        for (const QString& name : names) {
            if (!name.startsWith(FCacheFilePrefix, Qt::CaseInsensitive))
                continue;
            ++n;
            progress.SetText1(QString::number(n) + QStringLiteral(" of ") + QString::number(names.size()) +
                              QStringLiteral(") Moving: ") + name);
            progress.SetProgress(n);
            QFile::remove(dir.filePath(name));
        }
        QDir().rmdir(OldLocation);
    }
    NeedsToSave = !oldListExists;
    progress.Hide();
}

// ---------------------------------------------------------------------------
// The changed-file queries of the show model

void TCachedFileAccessManager::Remember(const QString& FileName) {
    FileCheckCounter.fetch_add(1);
    {
        std::lock_guard guard(FAccess_CS);
        if (TCachedFileInfos* e = GetFileInfos(FileName, true))
            e->Update(true);
    }
    FileCheckCounter.fetch_sub(1);
}

bool TCachedFileAccessManager::FileChanged(const QString& FileName, int64_t SinceMS, int64_t NowMS) {
    FileCheckCounter.fetch_add(1);
    bool changed = false;
    {
        std::lock_guard guard(FAccess_CS);
        bool found = false;
        const int at = FindIndex(FileName, found);
        if (!found) {
            // First sight: noted as it is now, not changed.
            GetFileInfos(FileName, true);
        } else {
            TCachedFileInfos* e = FCachedFileList[size_t(at)].get();
            TFileInfoData info;
            if (GetFileInfoData(FileName, info)) {
                if (e->Update(false)) {
                    e->FChangedAtMS = NowMS;
                    changed = true;
                } else {
                    changed = e->FChangedAtMS > SinceMS;
                }
            }
        }
    }
    FileCheckCounter.fetch_sub(1);
    return changed;
}

// ---------------------------------------------------------------------------

void Initialize_CachedFile_Manager() {
    if (!StartupManager_Enter(QStringLiteral("CachedFileInfosManager")))
        return;
    CachedFilesManager = new TCachedFileAccessManager(QStringLiteral("CachedFiles"), QStringLiteral("KTR_CT_"));
    CachedFilesManager->Load();
    SetCachedFileChangeSource(CachedFilesManager);
}

void Finalize_CachedFile_Manager() {
    if (!CachedFilesManager)
        return;
    SetCachedFileChangeSource(nullptr);
    delete CachedFilesManager;
    CachedFilesManager = nullptr;
    StartupManager_Leave(QStringLiteral("CachedFileInfosManager"));
}

} // namespace marlith
