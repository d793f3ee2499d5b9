#include "core/SearchPath_Manager.h"

#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <sys/stat.h>

namespace marlith {

namespace search_path_detail {

constexpr int SearchVkEscape = 0x1B;
constexpr int64_t RebuildIntervalMS = 300'000;
constexpr int NETReceiveTimeOutMS = 10'000;

bool IsSep(QChar C) {
    return C == QLatin1Char('/') || C == QLatin1Char('\\');
}

// The name after the last "/", "\" or drive colon.
QString NamePart(const QString& Path) {
    for (qsizetype i = Path.size() - 1; i >= 0; --i)
        if (IsSep(Path.at(i)) || Path.at(i) == QLatin1Char(':'))
            return Path.mid(i + 1);
    return Path;
}

// Everything up to and including the last "/" or "\".
QString FolderPart(const QString& Path) {
    for (qsizetype i = Path.size() - 1; i >= 0; --i)
        if (IsSep(Path.at(i)))
            return Path.left(i + 1);
    return QString();
}

QString WithSlash(QString Folder) {
    if (!Folder.isEmpty() && !IsSep(Folder.back()))
        Folder += QLatin1Char('/');
    return Folder;
}

bool Exists(const QString& Name) {
    return !Name.isEmpty() && FileExistsFollowLink(Name);
}

// The search-path file was written by older versions in UTF-16 or in the
// 8-bit code page; it is written in UTF-8.
QString DecodePathFile(const QByteArray& Data) {
    if (Data.startsWith("\xFF\xFE") || Data.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(Data.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE);
        return decoder(Data.mid(2));
    }
    QByteArray body = Data;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(body);
    if (!utf8.hasError())
        return text;
    return DecodeWindows1252(body.constData(), body.size());
}

} // namespace search_path_detail

using namespace search_path_detail;

QString SearchPathFileName() {
    return Path_Configuration() + QLatin1Char('/') + QLatin1String(ProgramFolderName) +
           QStringLiteral("_SearchPathes.txt");
}

QString OldSearchPathFileName() {
    return Path_Program() + QLatin1Char('/') + QLatin1String(ProgramFolderName) +
           QStringLiteral("_SearchPathes.txt");
}

bool TSearchPathManager::TFolderOrder::operator()(const QString& A, const QString& B) const {
    const int c = QString::compare(A, B, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : QString::compare(A, B, Qt::CaseSensitive) < 0;
}

TSearchPathManager::TSearchPathManager(TClock Clock) : FClock(std::move(Clock)) {
    if (!FClock)
        FClock = [] { return ProgramClockMS(); };
    const QString fileName = SearchPathFileName();
    try {
        const QString old = OldSearchPathFileName();
        if (QFileInfo::exists(old) && !QFileInfo::exists(fileName)) {
            QDir().mkpath(Path_Configuration());
            if (!QFile::rename(old, fileName))
                throw std::runtime_error(QFile(old).errorString().toStdString());
        }
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("Moving old searchpath file to new config folder exception: ") +
                  QString::fromUtf8(e.what()));
    }
    if (!QFileInfo::exists(fileName)) {
        QDir().mkpath(Path_Configuration());
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly))
            GlobalLog(QStringLiteral("Creating searchpath file in config folder exception: ") + f.errorString());
    }
    LoadPathList();
    FFirstSearchPath = WithSlash(Path_Program());
}

TSearchPathManager::~TSearchPathManager() = default;

void TSearchPathManager::Log(const QString& Text, bool WriteToFile) const {
    CallLogHook(Text, WriteToFile, QStringLiteral("KTR Searchpath manager"), false);
}

bool TSearchPathManager::EscapePressed() const {
    return (GetAsyncKeyStateIfActive(SearchVkEscape) & 0x8000) != 0;
}

void TSearchPathManager::SetHooks(const TSearchPathHooks& Hooks) {
    std::lock_guard guard(FHooksLock);
    FHooks = Hooks;
}

TSearchPathHooks TSearchPathManager::Hooks() const {
    std::lock_guard guard(FHooksLock);
    return FHooks;
}

void TSearchPathManager::LoadPathList() {
    FPathList.clear();
    QFile f(SearchPathFileName());
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QString text = DecodePathFile(f.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.isEmpty() && !FPathList.contains(line))
            FPathList.append(line);
    }
}

void TSearchPathManager::SavePathList() {
    QDir().mkpath(Path_Configuration());
    QSaveFile f(SearchPathFileName());
    if (f.open(QIODevice::WriteOnly)) {
        for (const QString& line : FPathList)
            f.write((line + QLatin1Char('\n')).toUtf8());
        if (f.commit())
            return;
    }
    Log(QStringLiteral("Saving searchpath file failed: ") + f.errorString(), true);
}

QString TSearchPathManager::SearchPath() const {
    std::lock_guard guard(FCSSearching);
    return FPathList.join(QLatin1Char('\n'));
}

void TSearchPathManager::SetSearchPath(const QString& Value) {
    std::lock_guard guard(FCSSearching);
    FPathList.clear();
    for (QString line : Value.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.isEmpty() && !FPathList.contains(line))
            FPathList.append(line);
    }
    SavePathList();
    ClearSearchCache(true);
}

QString TSearchPathManager::FirstSearchPath() const {
    std::lock_guard guard(FCSSearching);
    return FFirstSearchPath;
}

void TSearchPathManager::SetFirstSearchPath(const QString& FileName) {
    std::lock_guard guard(FCSSearching);
    const QString folder = FolderPart(FileName);
    if (QString::compare(folder, FFirstSearchPath, Qt::CaseInsensitive) == 0)
        return;
    FFirstSearchPath = folder.isEmpty() ? WithSlash(Path_Program()) : folder;
    ClearSearchCache(true);
}

void TSearchPathManager::ClearSearchCache(bool Complete) {
    std::lock_guard guard(FCSSearching);
    FSessionCache.clear();
    if (Complete)
        CompleteSearchPathList.clear();
}

void TSearchPathManager::ReplaceInSessionlist(const QString& SourceFileName, const QString& DestFileName) {
    std::lock_guard guard(FCSSearching);
    auto it = FSessionCache.find(SourceFileName.toLower());
    if (it != FSessionCache.end())
        it->second = DestFileName;
}

void TSearchPathManager::SetDisabled(bool Value) {
    if (Value) {
        FDisabledCounter.fetch_add(1);
        return;
    }
    int32_t current = FDisabledCounter.load();
    while (current > 0 && !FDisabledCounter.compare_exchange_weak(current, current - 1)) {
    }
}

QStringList TSearchPathManager::IndexedFolders() const {
    std::lock_guard guard(FCSSearching);
    QStringList folders;
    for (const auto& entry : CompleteSearchPathList)
        folders.append(entry.second.Folder);
    return folders;
}

void TSearchPathManager::AddFolderToIndex(const QString& Folder, bool Recurse,
                                          std::vector<std::pair<uint64_t, uint64_t>>& Seen) {
    const QString folder = WithSlash(FolderPart(WithSlash(Folder)));
    // A folder reached again (a link back up the tree, two links to one
    // folder) is indexed once: the walk would not end otherwise.
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    const std::pair<uint64_t, uint64_t> id{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    if (std::find(Seen.begin(), Seen.end(), id) != Seen.end())
        return;
    Seen.push_back(id);
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (CompleteSearchPathList.find(folder) == CompleteSearchPathList.end()) {
        Log(QStringLiteral("Updating searchpath [") + folder + QLatin1Char(']'), true);
        TIndexedFolder indexed;
        indexed.Folder = folder;
        for (const QFileInfo& info : entries)
            indexed.LowerToName.emplace(info.fileName().toLower(), info.fileName());
        CompleteSearchPathList.emplace(folder, std::move(indexed));
    }
    if (!Recurse)
        return;
    for (const QFileInfo& info : entries) {
        if (EscapePressed())
            break;
        if (info.isDir())
            AddFolderToIndex(folder + info.fileName() + QLatin1Char('/'), true, Seen);
    }
}

void TSearchPathManager::RebuildIndex() {
    ClearSearchCache(true);
    FRebuildCount.fetch_add(1);
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    const QStringList roots{FFirstSearchPath,    Path_Warp(),   Path_SoftedgeMask(),   Path_Projects(),
                            Path_Macros(),       Path_InstalledMacros(), Path_Images()};
    for (const QString& root : roots) {
        if (EscapePressed())
            return;
        if (!root.isEmpty() && QFileInfo(root).isDir())
            AddFolderToIndex(WithSlash(root), true, seen);
    }
    for (QString& item : FPathList) {
        if (EscapePressed())
            return;
        item = WithSlash(item);
        if (QFileInfo(item).isDir())
            AddFolderToIndex(item, true, seen);
    }
}

QString TSearchPathManager::FileInIndexedFolder(const TIndexedFolder& Folder, const QString& Name) {
    const QString exact = Folder.Folder + Name;
    if (Exists(exact))
        return exact;
    // Projects written on Windows name files in any letter case.
    auto it = Folder.LowerToName.find(Name.toLower());
    if (it != Folder.LowerToName.end() && Exists(Folder.Folder + it->second))
        return Folder.Folder + it->second;
    return QString();
}

bool TSearchPathManager::SearchFile(QString& FileName, bool CanRekurse, bool SearchInCurrentProjectsFiles,
                                    bool SkipNETSearchIfRecursedSearchInProgress, bool AllowNETSearch) {
    if (Disabled())
        return true;
    if (FileName.isEmpty())
        return false;
    std::lock_guard guard(FCSSearching);
    SearchRekursion.fetch_add(1);
    const TSearchPathHooks hooks = Hooks();
    auto ask = [](const std::function<bool()>& F) { return F && F(); };
    const bool netClientEnabled = ask(hooks.NETClientEnabled);
    const bool clientMode = netClientEnabled && !ask(hooks.NETClientConnectedLocally);
    const bool loading = ask(hooks.IsProjectLoading);

    const QString requested = FileName;
    const QString name = NamePart(FileName);
    bool found = false;
    bool record = false;
    if (Disabled() || name.isEmpty() || !IsDrivePath(FileName))
        found = true;
    else if (AllowNETSearch || clientMode)
        found = false;
    else
        found = Exists(FileName);

    if (!found && !(Disabled() || name.isEmpty() || !IsDrivePath(FileName))) {
        SearchFile_FirstRun = true;
        record = true;
        const bool isProject = IsProjectFile(name, true);
        const bool isU = !isProject && IsExtensionStartingWithU(name);
        const bool isWarp = !isProject && !isU && IsWarpFile(name);
        const bool isMask = !isProject && !isU && !isWarp && IsSoftedgeMaskFile(name);
        bool giveUp = false;

        if (clientMode) {
            FileName = hooks.MapToClientProjects ? hooks.MapToClientProjects(FileName)
                                                 : WithSlash(Path_ClientProjects()) + name;
        }
        if (!loading && SearchInCurrentProjectsFiles) {
            if (isProject) {
                if (!clientMode && hooks.FindOpenProjectTab && hooks.FindOpenProjectTab(FileName))
                    found = true;
            } else if (!isU && !isWarp && !isMask) {
                if (hooks.SearchFileNameInUsedFiles && hooks.SearchFileNameInUsedFiles(FileName))
                    found = true;
            }
        }
        if (!found && Exists(FileName))
            found = true;
        // A file found by now needs no index; everything below acts only on
        // a name still missing.
        {
            if (clientMode && !found) {
                const QString clientFolder = WithSlash(Path_ClientProjects());
                if (QString::compare(FFirstSearchPath, clientFolder, Qt::CaseInsensitive) != 0)
                    SetFirstSearchPath(clientFolder);
                if (isU)
                    giveUp = true;
            }
            if (!found && !giveUp) {
                auto it = FSessionCache.find(requested.toLower());
                if (it != FSessionCache.end()) {
                    if (it->second.isEmpty()) {
                        FileName = requested;
                        record = false;
                    } else {
                        FileName = it->second;
                        found = Exists(FileName);
                    }
                }
            }
            while (!found && !clientMode && !giveUp) {
                QString candidate;
                QStringList candidates;
                for (const auto& entry : CompleteSearchPathList) {
                    if (EscapePressed())
                        break;
                    Log(QStringLiteral("Searching [") + name + QStringLiteral("] in [") + entry.second.Folder +
                            QLatin1Char(']'),
                        false);
                    const QString hit = FileInIndexedFolder(entry.second, name);
                    if (!hit.isEmpty())
                        candidates.append(hit);
                }
                if (candidates.size() == 1) {
                    candidate = candidates.front();
                } else if (candidates.size() > 1) {
                    // The candidate sharing the longest trailing path with the
                    // requested name wins.
                    QString rest = requested.toLower();
                    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
                    while (candidate.isEmpty()) {
                        const qsizetype sep = rest.indexOf(QLatin1Char('/'));
                        if (sep < 0 || EscapePressed())
                            break;
                        rest = rest.mid(sep + 1);
                        for (const QString& c : candidates)
                            if (c.toLower().contains(rest)) {
                                candidate = c;
                                break;
                            }
                    }
                    if (candidate.isEmpty())
                        candidate = candidates.front();
                }
                if (!candidate.isEmpty()) {
                    FileName = candidate;
                    found = true;
                    break;
                }
                if (!CompleteSearchPathList.empty() &&
                    (!CanRekurse || FClock() < FNext_AllowedUpdateTime.load()))
                    break;
                Log(QStringLiteral("Searching [") + name +
                        QStringLiteral("] FAILED -> Rebuild searchpath list and retry..."),
                    true);
                RebuildIndex();
                FNext_AllowedUpdateTime.store(FClock() + RebuildIntervalMS);
                if (!SearchFile_FirstRun)
                    break;
                SearchFile_FirstRun = false;
            }
        }
    }

    if (AllowNETSearch && SearchKTRNETMode() && !FileName.isEmpty() && IsDrivePath(FileName) &&
        (!SkipNETSearchIfRecursedSearchInProgress || SearchRekursion.load() == 1)) {
        if (!found || ask(hooks.UndoNETStepInProgress)) {
            if (hooks.ReceiveFileFromServer)
                found = hooks.ReceiveFileFromServer(FileName, NETReceiveTimeOutMS, false, found);
        }
    }
    if (!found && FileName.isEmpty())
        FileName = requested;
    if (record) {
        FSessionCache[requested.toLower()] = found ? FileName : QString();
        if (found && loading && QString::compare(FileName, requested, Qt::CaseInsensitive) != 0 &&
            hooks.ProjectModifiedWhileLoading)
            hooks.ProjectModifiedWhileLoading();
    }
    SearchRekursion.fetch_sub(1);
    if (!found)
        Log(QStringLiteral("Searching FAILED for [") + requested + QLatin1Char(']'), true);
    else if (FileName != requested)
        Log(QStringLiteral("Searching OK for [") + requested + QStringLiteral("], found in [") + FileName +
                QLatin1Char(']'),
            true);
    return found;
}

QString TSearchPathManager::SearchFile2(QString FileName, bool CanRekurse, bool SearchInCurrentProjectsFiles,
                                        bool SkipNETSearchIfRecursedSearchInProgress, bool AllowNETSearch) {
    SearchFile(FileName, CanRekurse, SearchInCurrentProjectsFiles, SkipNETSearchIfRecursedSearchInProgress,
               AllowNETSearch);
    return FileName;
}

namespace {
std::unique_ptr<TSearchPathManager> SearchPathManagerInstance;
}

TSearchPathManager* SearchPathManager() {
    return SearchPathManagerInstance.get();
}

void Initialize_SearchPath_Manager() {
    InitializeGlobals();
    if (StartupManager_Enter(QString()) && !SearchPathManagerInstance)
        SearchPathManagerInstance = std::make_unique<TSearchPathManager>();
}

void Finalize_SearchPath_Manager() {
    if (IsFirstInstance())
        SearchPathManagerInstance.reset();
    StartupManager_Leave(QString());
}

} // namespace marlith
