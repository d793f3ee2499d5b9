/*
 * Holds the program-wide state: folder paths, start switches, time format and tool-window lock.
 * Path getters read one shared folder set under a lock and compute it on first use, so they work
 * even before start-up has run. InitializeGlobals then creates folders, copies a first
 * configuration, reads the settings and calls the window hooks, in an order where later steps rely
 * on earlier ones. FinalizeGlobals writes the changeable values back and closes the settings. A
 * counted pair of entry points at the end makes sure only the outermost calls start and stop all
 * this.
 */
#include "core/Globale_Definitionen.h"

#include "core/FindFile.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_System.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/PasswordHash.h"
#include "core/WindowsPath.h"
#include "platform/os/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <mutex>

namespace marlith {

QDateTime ProgramStartTime;
std::atomic<int64_t> ProgramRunningTimeMS{0};
QString WindowsVersionText;
QString ProcessPrivilegeLevel;
std::atomic<bool> ProcessPrivilegeNotLimited{false};
std::atomic<bool> IsVistaOrLater{false};
std::atomic<bool> IsWindows7OrLater{false};
std::atomic<bool> IsWindows81OrLater{false};
std::atomic<bool> SilentStart{false};
std::atomic<bool> ShowCPUInfos{true};
std::atomic<bool> LockToolWindowsAtStartup{false};
std::atomic<bool> ToolWindowsLocked{false};
std::atomic<uint8_t> TimeFormat{ZeitFormatHMSHS};

namespace {

// GlobalsFolder picks a field by member pointer, so a new folder needs a field here, a line in
// ComputeFolders and a getter. ClientProjects is the one field ComputeFolders does not fill: it
// comes from the settings or from CheckClientProjectsPath.
struct TGlobalFolders {
    QString Documents, Projects, Macros, MacrosClipboard, Screenshots, Export, Logs, Images, InstalledMacros,
        Themes, ConfigurationRoot, Configuration, Presets, Temp, Warp, SoftedgeMask, Multihead,
        ReservedResources, KTRNETAdapter, InputPresets, Program, Styles, FileTitle, ClipboardMacro,
        OldConfigurationRoot, FactoryConfiguration, FactoryPresets, ClientProjects;
};

// The folders change only in InitializeGlobals and CheckClientProjectsPath
// (main thread); readers on other threads take copies under the lock.
std::mutex GlobalFoldersLock;
TGlobalFolders GlobalFolders;
// Guarded by GlobalFoldersLock. While it is false, the next path getter computes the whole set
// again.
bool GlobalFoldersComputed = false;
bool GlobalsInitializedFlag = false;
// Counts nested Initialize and Finalize calls: work is done on the step from 0 to 1 and on the
// step back to 0.
int GlobaleDefinitionenUnitCount = 0;
QString GlobalsProgramFileForTesting;
TGlobalsWindowHooks GlobalsWindowHooks;

// Guards only the hash below and is separate from the folder lock. It is not recursive, so code
// holding it must not call the hash getter or setter.
std::mutex ToolWindowPasswordLock;
QString ToolWindowPasswordHash;

const QString& GlobalsSection() {
    static const QString Section = QLatin1String(GlobalSettingsSection);
    return Section;
}

// The numbers have gaps, so a row's index cannot be worked out from its number: 107 is at index 6,
// but 110 follows at index 7. Search the rows for a number instead.
const TProgramCursor GlobalsCursorTable[] = {
    {101, "CR_DragMove"},
    {102, "CR_DragCopy"},
    {103, "CR_DragSelectTrack"},
    {104, "CR_DragMoveTrack"},
    {105, "CR_PasteClipboard"},
    {106, "CR_Null"},
    {107, "CR_Locked"},
    {110, "CR_SelectRect"},
    {111, "CR_MarkArea"},
    {120, "CR_MoveX"},
    {121, "CR_MoveXY"},
    {122, "CR_MoveY"},
    {123, "CR_MoveStartPosition"},
    {124, "CR_MoveDuration"},
    {125, "CR_InsertCustom"},
    {130, "CR_MoveSample"},
    {131, "CR_InsertVolumePoint"},
    {132, "CR_MoveVolumePoint"},
    {133, "CR_AutoFadeDown"},
    {134, "CR_MovePlayFromPosition"},
    {135, "CR_MoveFadeIn"},
    {136, "CR_MoveFadeOut"},
    {140, "CR_MoveFadeCommandSpecial"},
    {141, "CR_MoveFadeCommand"},
    {142, "CR_InsertDVEXTransportCommand"},
    {143, "CR_InsertDVEXLampCommandWithTransport"},
    {144, "CR_InsertDVEXLampCommand"},
    {145, "CR_MoveSlideNr"},
    {146, "CR_MoveSlideCommand"},
    {147, "CR_InsertDVEXShutterCommands"},
    {148, "CR_MoveShutterCommand"},
    {149, "CR_InsertDVEXFlashCommands"},
    {150, "CR_MoveFlashCommand"},
    {151, "CR_MovePeriod"},
    {152, "CR_InsertControlCommands"},
    {153, "CR_InsertDVEXRELAISCOMMAND"},
    {154, "CR_CHANGERELAISSTATE"},
    {155, "CR_InsertDVEXStandbyCommands"},
    {156, "CR_INSERTDMX512COMMAND"},
    {157, "CR_INSERTRS232COMMAND"},
    {158, "CR_INSERTIRCOMMAND"},
    {160, "CR_QUOVANTA_EDIT4PARAMS_ALL"},
    {161, "CR_QUOVANTA_EDIT4PARAMS_SECOND"},
    {162, "CR_QUOVANTA_EDIT4PARAMS_FIRST"},
    {163, "CR_QUOVANTA_EDIT4PARAMS_THIRD"},
    {164, "CR_QUOVANTA_MovePreloadTime"},
    {165, "cr_QuovantaObjectLoadObject_MoveASCTime_MoveStartZeit"},
    {166, "cr_QuovantaObjectLoadObject_MoveASCTime_MoveDauer"},
    {167, "cr_InsertQuovantaSingleCommand"},
    {168, "cr_InsertQuovantaGroupOfCommands"},
    {169, "cr_InsertQuovantaCompleteCommands"},
    {170, "CR_QUOVANTA_EDIT4PARAMS_FOURTH"},
};

// The cleaned path normally has no trailing slash, so ComputeFolders can append "/KTR" without
// doubling it.
QString GlobalsDocumentsFolder() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath() + QStringLiteral("/Documents");
    return QDir::cleanPath(docs);
}

// A name set for testing wins. Qt gives an empty path while no application object exists, and then
// the Linux link to the running program supplies it, so paths can be asked for very early.
QString GlobalsProgramFile() {
    if (!GlobalsProgramFileForTesting.isEmpty())
        return GlobalsProgramFileForTesting;
    QString exe = QCoreApplication::applicationFilePath();
    if (exe.isEmpty())
        exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe;
}

// Only builds strings and creates nothing on disk. GlobalsFolder and InitializeGlobals call it
// with GlobalFoldersLock held, so it must not use the Path_ getters, which would lock the same
// mutex again. With documents in /home/u/Documents, Projects becomes
// /home/u/Documents/KTR/Projects.
void ComputeFolders(TGlobalFolders& f) {
    f.Documents = GlobalsDocumentsFolder();
    const QString ktr = f.Documents + QStringLiteral("/KTR");
    f.Projects = ktr + QStringLiteral("/Projects");
    f.Macros = ktr + QStringLiteral("/Macros");
    f.MacrosClipboard = ktr + QStringLiteral("/Macros/Clipboard");
    f.Screenshots = ktr + QStringLiteral("/Screenshots");
    f.Export = ktr + QStringLiteral("/Export");
    f.Logs = ktr + QStringLiteral("/Logs");
    f.Images = ktr + QStringLiteral("/Images");
    // By default the same folder as Macros; InitializeGlobals may replace it with a folder named
    // in the machine-wide key.
    f.InstalledMacros = ktr + QStringLiteral("/Macros");
    // Builds on MacrosClipboard, so that field must be set first. The same holds for the folders
    // below that start from ConfigurationRoot, Presets or Program.
    f.ClipboardMacro = f.MacrosClipboard + QStringLiteral("/Clipboard") + MacroFileType().Ending;
    f.Themes = ktr + QStringLiteral("/Themes");
    f.ConfigurationRoot = ktr + QLatin1Char('/') + QLatin1String(ProgramFolderName);
    f.Configuration = f.ConfigurationRoot + QStringLiteral("/Configuration");
    f.Presets = f.ConfigurationRoot + QStringLiteral("/Presets");
    f.Temp = f.ConfigurationRoot + QStringLiteral("/Temp");
    f.Warp = f.Presets + QStringLiteral("/Warp");
    f.SoftedgeMask = f.Presets + QStringLiteral("/SoftedgeMask");
    f.Multihead = f.Presets + QStringLiteral("/Multihead");
    f.ReservedResources = f.Presets + QStringLiteral("/Reserved Resources");
    f.KTRNETAdapter = f.Presets + QStringLiteral("/KTR-NET Adapter");
    f.InputPresets = f.Presets + QStringLiteral("/InputPresets");
    const QFileInfo exeInfo(GlobalsProgramFile());
    f.Program = exeInfo.absolutePath();
    // Cuts only the last suffix, so "tool.v2.bin" gives "tool.v2". The fixed title below covers an
    // empty name.
    f.FileTitle = exeInfo.completeBaseName();
    if (f.FileTitle.isEmpty())
        f.FileTitle = QStringLiteral("marlith2");
    f.Styles = f.Program + QStringLiteral("/Styles");
    f.OldConfigurationRoot =
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
        QStringLiteral("/KTR/") + QLatin1String(ProgramFolderName);
    f.FactoryConfiguration = f.Program + QStringLiteral("/Configuration");
    f.FactoryPresets = f.Program + QStringLiteral("/Presets");
}

// The result is copied while the lock is held, so a later folder change cannot disturb the
// caller's string. Never call this, or a Path_ getter, with GlobalFoldersLock already held: the
// mutex is not recursive.
template <typename TMember> QString GlobalsFolder(TMember Member) {
    std::lock_guard guard(GlobalFoldersLock);
    if (!GlobalFoldersComputed) {
        ComputeFolders(GlobalFolders);
        GlobalFoldersComputed = true;
    }
    return GlobalFolders.*Member;
}

// Ends in a slash, the form CheckClientProjectsPath gives to other paths. It takes the folder lock
// through Path_Documents.
QString GlobalsDefaultClientProjectsPath() {
    return Path_Documents() + QStringLiteral("/KTR-NET Projects/");
}

// Missing parent folders are created too. False means the folder is still not there, for example
// when a plain file has that name.
bool GlobalsFolderExistsOrCreated(const QString& Folder) {
    return QFileInfo(Folder).isDir() || QDir().mkpath(Folder);
}

// Gives preset files of the older endings the new endings, in the folder and
// every folder below it. A failed rename is ignored.
void GlobalsRenameOldPresetEndings(const QString& Folder, const QString& OldEnding,
                                   const QString& NewEnding) {
    TFindFile find;
    find.SetDirectory(Folder);
    find.SetRecurse(true);
    find.SetFilter(QLatin1Char('*') + OldEnding);
    find.Execute();
    for (const QString& file : find.FileList()) {
        // The cut below relies on a matching ending, so each name is checked here, ignoring case,
        // whatever the filter let through.
        if (!file.endsWith(OldEnding, Qt::CaseInsensitive))
            continue;
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        // The cut removes the dot as well, so NewEnding must bring its own. QFile::rename does not
        // replace an existing file, so a preset that already has the new name stays as it is and
        // the old file remains.
        QFile::rename(file, file.left(dot) + NewEnding);
    }
}

// A folder named by the machine-wide program key replaces a default folder
// when it exists.
void GlobalsReadInstalledFolder(TGlobalRegistryManager& Registry, const QString& ValueName, QString& Folder) {
    // Folder is both the default and the result: it keeps its value when the registry entry is
    // absent or does not name an existing folder.
    QString value;
    const QString key = QStringLiteral("\\SOFTWARE\\KTR Team Holvar\\") + QLatin1String(ProgramFolderName);
    if (!Registry.ReadKey(key, ValueName, value, TRegistryRootKey::HKEY_LOCAL_MACHINE))
        return;
    // The stored value is in Windows form, so it is converted and a parent reference folded before
    // the disk is asked about it.
    const QString path = CollapseParentFolderReference(WindowsPathToPosix(value));
    if (!path.isEmpty() && QFileInfo(path).isDir())
        Folder = QDir::cleanPath(path);
}

// Each current value serves as the default for its own read, so a missing entry changes nothing.
void GlobalsReadToolWindowLock() {
    LockToolWindowsAtStartup.store(GlobalSettings_ReadBool(
        GlobalsSection(), QStringLiteral("Lock_ToolsWindows_AtStartup"), LockToolWindowsAtStartup.load()));
    // The start-up option wins: when it is set, the stored lock state is not read at all and the
    // windows start locked.
    ToolWindowsLocked.store(LockToolWindowsAtStartup.load() ||
                            GlobalSettings_ReadBool(GlobalsSection(), QStringLiteral("Lock_ToolsWindows"),
                                                    ToolWindowsLocked.load()));
    const QString stored = GlobalSettings_ReadString(
        GlobalsSection(), QStringLiteral("Lock_ToolsWindows_Password"), ToolWindowLockPasswordHash());
    // An empty entry is taken over as it is and not hashed. Any other text that is not in hash
    // form goes to the conversion branch.
    if (stored.isEmpty() || IsPasswordHash(stored)) {
        // Locked in this branch only, because the two functions called in the other branch take
        // the same lock themselves.
        std::lock_guard guard(ToolWindowPasswordLock);
        ToolWindowPasswordHash = stored;
    } else {
        // An older settings file kept the password in clear: from now on
        // only its hash is kept and stored.
        SetToolWindowLockPassword(stored);
        GlobalSettings_WriteString(GlobalsSection(), QStringLiteral("Lock_ToolsWindows_Password"),
                                   ToolWindowLockPasswordHash());
        GlobalLog(QStringLiteral("Tool-window lock password converted to a salted hash"));
    }
}

} // namespace

// The getters from here on return copies. Before InitializeGlobals they give the computed
// defaults.
QString Path_Documents() {
    return GlobalsFolder(&TGlobalFolders::Documents);
}
QString Path_Projects() {
    return GlobalsFolder(&TGlobalFolders::Projects);
}
QString Path_Macros() {
    return GlobalsFolder(&TGlobalFolders::Macros);
}
QString Path_MacrosClipboard() {
    return GlobalsFolder(&TGlobalFolders::MacrosClipboard);
}
QString Path_Screenshots() {
    return GlobalsFolder(&TGlobalFolders::Screenshots);
}
QString Path_Export() {
    return GlobalsFolder(&TGlobalFolders::Export);
}
QString Path_Logs() {
    return GlobalsFolder(&TGlobalFolders::Logs);
}
QString Path_Images() {
    return GlobalsFolder(&TGlobalFolders::Images);
}
QString Path_InstalledMacros() {
    return GlobalsFolder(&TGlobalFolders::InstalledMacros);
}
QString Path_Themes() {
    return GlobalsFolder(&TGlobalFolders::Themes);
}
QString Path_ConfigurationRoot() {
    return GlobalsFolder(&TGlobalFolders::ConfigurationRoot);
}
QString Path_Configuration() {
    return GlobalsFolder(&TGlobalFolders::Configuration);
}
QString Path_Presets() {
    return GlobalsFolder(&TGlobalFolders::Presets);
}
QString Path_Temp() {
    return GlobalsFolder(&TGlobalFolders::Temp);
}
QString Path_Warp() {
    return GlobalsFolder(&TGlobalFolders::Warp);
}
QString Path_SoftedgeMask() {
    return GlobalsFolder(&TGlobalFolders::SoftedgeMask);
}
QString Path_Multihead() {
    return GlobalsFolder(&TGlobalFolders::Multihead);
}
QString Path_ReservedResources() {
    return GlobalsFolder(&TGlobalFolders::ReservedResources);
}
QString Path_KTRNETAdapter() {
    return GlobalsFolder(&TGlobalFolders::KTRNETAdapter);
}
QString Path_InputPresets() {
    return GlobalsFolder(&TGlobalFolders::InputPresets);
}
QString Path_Program() {
    return GlobalsFolder(&TGlobalFolders::Program);
}
QString Path_Styles() {
    return GlobalsFolder(&TGlobalFolders::Styles);
}
// Empty on this platform, so callers must not build a file name on it.
QString Path_Windows() {
    return QString();
}
// Empty until InitializeGlobals loads the stored value or CheckClientProjectsPath accepts one. A
// loaded value has not been checked against the disk.
QString Path_ClientProjects() {
    return GlobalsFolder(&TGlobalFolders::ClientProjects);
}
QString ClipboardMacroFileName() {
    return GlobalsFolder(&TGlobalFolders::ClipboardMacro);
}
QString ProgramFileTitle() {
    return GlobalsFolder(&TGlobalFolders::FileTitle);
}
QString Path_OldConfigurationRoot() {
    return GlobalsFolder(&TGlobalFolders::OldConfigurationRoot);
}
QString Path_FactoryConfiguration() {
    return GlobalsFolder(&TGlobalFolders::FactoryConfiguration);
}
QString Path_FactoryPresets() {
    return GlobalsFolder(&TGlobalFolders::FactoryPresets);
}

// Works on a local set, so it neither takes the folder lock nor changes the shared folders.
QString DefaultPath_Configuration() {
    TGlobalFolders f;
    ComputeFolders(f);
    return f.Configuration;
}

// Clearing the flag makes the next getter compute everything again. That also puts the macro and
// image folders back to their defaults, dropping folders taken from the registry, while
// ClientProjects stays. An empty name returns to the real program file.
void SetProgramFileForTesting(const QString& FileName) {
    std::lock_guard guard(GlobalFoldersLock);
    GlobalsProgramFileForTesting = FileName;
    GlobalFoldersComputed = false;
}

// The table is static: the pointer stays valid for the whole run and the caller must not free it.
const TProgramCursor* ProgramCursorTable(int& Count) {
    Count = int(std::size(GlobalsCursorTable));
    return GlobalsCursorTable;
}

// Set the hooks before InitializeGlobals, which calls each one once at its place in the start and
// skips those left empty.
void SetGlobalsWindowHooks(const TGlobalsWindowHooks& Hooks) {
    GlobalsWindowHooks = Hooks;
}

QString ToolWindowLockPasswordHash() {
    std::lock_guard guard(ToolWindowPasswordLock);
    return ToolWindowPasswordHash;
}

// The hash is made before locking, so readers do not wait for it. Only memory changes here;
// FinalizeGlobals writes the hash to the settings.
void SetToolWindowLockPassword(const QString& Password) {
    const QString hash = MakePasswordHash(Password);
    std::lock_guard guard(ToolWindowPasswordLock);
    ToolWindowPasswordHash = hash;
}

// Checks against a copy of the hash, so the lock is free during the comparison.
bool VerifyToolWindowLockPassword(const QString& Password) {
    return VerifyPasswordHash(Password, ToolWindowLockPasswordHash());
}

// Folds only the first "/.." together with the element before it; later ones stay. For
// "/opt/ktr/../Macros" the match is at 8 and the slash before "ktr" at 4, so "/opt" and "/Macros"
// are joined to "/opt/Macros".
QString CollapseParentFolderReference(const QString& Path) {
    const qsizetype at = Path.indexOf(QStringLiteral("/.."));
    if (at <= 0)
        return Path; // none, or "/.." at the root with nothing above it
    // Only a whole ".." element counts ("/..x" is a name).
    const qsizetype after = at + 3;
    if (after < Path.size() && Path.at(after) != QLatin1Char('/'))
        return Path;
    const qsizetype parent = Path.lastIndexOf(QLatin1Char('/'), at - 1);
    const QString tail = Path.mid(after); // empty or "/..."
    // A relative path whose first element is folded away: "ktr/../Macros" gives "Macros" and
    // "ktr/.." gives ".". The tail's slash is dropped, or the result would become absolute.
    if (parent < 0) {
        const QString rest = tail.mid(1);
        return rest.isEmpty() ? QStringLiteral(".") : rest;
    }
    const QString result = Path.left(parent) + tail;
    // "/opt/.." leaves nothing on either side, which means the root folder.
    return result.isEmpty() ? QStringLiteral("/") : result;
}

// True means that files were found in Source, not that each was copied. InitializeGlobals uses
// false, for a missing folder or one without files, to fall back to the factory configuration.
bool CopyFolderTree(const QString& Source, const QString& Target) {
    if (Source.isEmpty() || !QFileInfo(Source).isDir())
        return false;
    TFindFile find;
    find.SetDirectory(Source);
    find.SetRecurse(true);
    find.SetFilter(QStringLiteral("*.*"));
    find.Execute();
    const QDir source(Source);
    for (const QString& file : find.FileList()) {
        // Keeps the layout below Source: "Presets/Warp/a" in the source lands at the same relative
        // place in Target.
        const QString target = Target + QLatin1Char('/') + source.relativeFilePath(file);
        const QString folder = QFileInfo(target).absolutePath();
        // QFile::copy does not create folders, so the target's folder must exist first.
        if (!QFileInfo(folder).isDir())
            QDir().mkpath(folder);
        if (!QFileInfo::exists(target))
            QFile::copy(file, target);
    }
    return !find.FileList().isEmpty();
}

// Returns the folder in use, with a trailing slash. An unusable path is replaced by the default
// within the first pass; if that fails too, the second pass tries the default once more. After a
// second failure the default path is still returned, though it may not exist, and the shared
// folder and settings keep their old values.
QString CheckClientProjectsPath(const QString& Path) {
    QString result = WindowsPathToPosix(Path);
    for (int pass = 0; pass < 2; ++pass) {
        // One form for all paths: without it the same folder with and without a slash would count
        // as a change below.
        if (!result.isEmpty() && !result.endsWith(QLatin1Char('/')))
            result += QLatin1Char('/');
        if (result.isEmpty()) {
            // No folder chosen yet (a fresh home): the default one, made
            // below; nothing failed, so nothing to report.
            result = GlobalsDefaultClientProjectsPath();
        } else if (!GlobalsFolderExistsOrCreated(result)) {
            result = GlobalsDefaultClientProjectsPath();
            GlobalLog(QStringLiteral("Could not create directory for client data -> setting to default [") +
                      result + QLatin1Char(']'));
        }
        if (GlobalsFolderExistsOrCreated(result)) {
            bool changed = false;
            {
                // Held just for the compare and the assignment. The default path above is built
                // from a getter that takes this lock, so it cannot cover the whole loop.
                std::lock_guard guard(GlobalFoldersLock);
                changed = GlobalFolders.ClientProjects != result;
                if (changed)
                    GlobalFolders.ClientProjects = result;
            }
            if (changed)
                GlobalSettings_WriteString(GlobalsSection(), QStringLiteral("Path_ClientProjects"), result);
            return result;
        }
        if (pass == 0) {
            // An empty path sends the second pass straight to the default without logging the
            // first message again.
            result.clear();
        } else {
            GlobalLog(QStringLiteral("ERROR: Could not create directory for client data [") + result +
                      QLatin1Char(']'));
        }
    }
    return result;
}

bool GlobalsInitialized() {
    return GlobalsInitializedFlag;
}

// Runs once until FinalizeGlobals clears the flag; further calls return at once. The steps depend
// on each other, so check what a step reads before moving it.
void InitializeGlobals() {
    if (GlobalsInitializedFlag)
        return;
    GlobalsInitializedFlag = true;

    SetLogHook(&LogMessage);
    ProgramStartTime = QDateTime::currentDateTime();
    ProgramRunningTimeMS.store(0);
    // The program clock and its high-performance timer start here.
    EnsureProgramClock();

    // Program folders: those below the documents folder always, the
    // configuration folders when missing. Failures leave a folder missing; its
    // users report their own errors.
    {
        // Computed afresh even if an early getter has already done so, while a client folder set
        // before this point is kept.
        std::lock_guard guard(GlobalFoldersLock);
        const QString clientProjects = GlobalFolders.ClientProjects;
        ComputeFolders(GlobalFolders);
        GlobalFolders.ClientProjects = clientProjects;
        GlobalFoldersComputed = true;
    }
    // The lock's block has to end before this, since each getter in the lists takes the lock
    // itself.
    QDir dir;
    for (const QString& p : {Path_Projects(), Path_Macros(), Path_MacrosClipboard(), Path_Screenshots(),
                             Path_Export(), Path_Logs()})
        dir.mkpath(p);
    for (const QString& p : {Path_Themes(), Path_Configuration(), Path_Presets(), Path_Temp(), Path_Warp(),
                             Path_SoftedgeMask(), Path_Multihead(), Path_ReservedResources(),
                             Path_KTRNETAdapter(), Path_InputPresets()})
        if (!QFileInfo(p).isDir())
            dir.mkpath(p);
    // Path_Styles lies beside the program file, which on Linux is a system
    // folder: it is read when it is there and never created.

    QString level;
    ProcessPrivilegeNotLimited.store(GetProcessPrivilegeLevel(level));
    ProcessPrivilegeLevel = level;
    GlobalLog(QStringLiteral("Process privilege level: ") + level);

    WindowsVersionText = os::OperatingSystemText();
    IsVistaOrLater.store(false);
    IsWindows7OrLater.store(false);
    IsWindows81OrLater.store(false);

    // The settings file learns whether it exists (first start) without
    // being read yet; the first access opens it.
    GlobalSettings_Open(false);

    // Command-line switches, compared whole and ignoring case.
    for (const QString& p : CommandLineParameters()) {
        if (TextEquals(p, QStringLiteral(".SILENT_START")))
            SilentStart.store(true);
        else if (TextEquals(p, QStringLiteral(".NO_CPU_INFOS")))
            ShowCPUInfos.store(false);
        else if (TextEquals(p, QStringLiteral(".SCREEN_ONLY")))
            SilentStart.store(true);
    }

    // Comes after the switches are read, because both .SILENT_START and .SCREEN_ONLY suppress the
    // splash.
    if (GlobalsWindowHooks.ShowSplash && !SilentStart.load())
        GlobalsWindowHooks.ShowSplash();
    UpdateHighlightColor();

    BuildFileTypeTables();

    // First start with this configuration folder: take over an earlier
    // installation's configuration, else the factory one, and the factory
    // presets. Existing files are never overwritten.
    if (SettingsFileMissing.load()) {
        // An earlier installation is copied as a whole tree onto the configuration root, while the
        // factory files go only into the Configuration folder below it.
        if (!CopyFolderTree(Path_OldConfigurationRoot(), Path_ConfigurationRoot()))
            CopyFolderTree(Path_FactoryConfiguration(), Path_Configuration());
        // Runs after either copy, so factory presets only fill gaps and presets taken over from an
        // earlier installation win.
        CopyFolderTree(Path_FactoryPresets(), Path_Presets());
    }

    // Placed after the first-start copy so that presets just taken over from an earlier
    // installation get the new endings too.
    GlobalsRenameOldPresetEndings(Path_KTRNETAdapter(), QLatin1String(OldLANAdapterInputPresetEnding),
                                  LANAdapterInputPresetFileType().Ending);
    GlobalsRenameOldPresetEndings(Path_Multihead(), QLatin1String(OldMultiHeadPresetEnding),
                                  MultiHeadPresetFileType().Ending);
    GlobalsRenameOldPresetEndings(Path_Warp(), QLatin1String(OldWarpEnding), WarpFileType().Ending);
    GlobalsRenameOldPresetEndings(Path_SoftedgeMask(), QLatin1String(OldSoftedgeMaskEnding),
                                  SoftedgeMaskFileType().Ending);

    // The first read opens the settings file (after the first-start copy, so
    // a copied settings file is the one read).
    GlobalsReadToolWindowLock();

    // Without a registry manager the default folders stay in force.
    if (TGlobalRegistryManager* registry = EnsureGlobalRegistryManager()) {
        // Local copies carry the values, so the registry and disk checks run without the folder
        // lock; it is taken only to store the results.
        QString macros = Path_InstalledMacros();
        QString images = Path_Images();
        GlobalsReadInstalledFolder(*registry, QStringLiteral("KTR Macros"), macros);
        GlobalsReadInstalledFolder(*registry, QStringLiteral("KTR Images"), images);
        std::lock_guard guard(GlobalFoldersLock);
        GlobalFolders.InstalledMacros = macros;
        GlobalFolders.Images = images;
    }

    if (GlobalsWindowHooks.LoadProgramCursors)
        GlobalsWindowHooks.LoadProgramCursors();
    if (GlobalsWindowHooks.LoadStatusBitmaps)
        GlobalsWindowHooks.LoadStatusBitmaps();

    const int timeFormat =
        GlobalSettings_ReadInteger(GlobalsSection(), QStringLiteral("TimeFormat"), ZeitFormatHMSHS);
    // The range is checked on the full integer before narrowing: 257 cast first would become 1 and
    // could pass for a valid format. A value out of range falls back to ZeitFormatHMSHS.
    TimeFormat.store(uint8_t(
        timeFormat >= ZeitFormatSamples && timeFormat <= ZeitFormatMS ? timeFormat : ZeitFormatHMSHS));
    // Kept as stored, so that the shutdown does not clear the show-network
    // client's folder before the client checked it.
    {
        // Read before locking, because the default argument calls a getter that takes the same
        // lock.
        const QString clientProjects = GlobalSettings_ReadString(
            GlobalsSection(), QStringLiteral("Path_ClientProjects"), Path_ClientProjects());
        std::lock_guard guard(GlobalFoldersLock);
        GlobalFolders.ClientProjects = clientProjects;
    }

    const TFileTypeDescrArray& known = KnownFileTypes();
    // Each row's ending is part of its settings key, so rows without an ending have no key and are
    // skipped. FinalizeGlobals writes the same keys.
    for (int i = 0; i < known.size(); ++i)
        if (!known[i].Ending.isEmpty())
            SetKnownFileTypeLinked(
                i, GlobalSettings_ReadBool(GlobalsSection(),
                                           QStringLiteral("LinkToApplication") + known[i].Ending,
                                           known[i].LinkedToApplication));

    // Comes last, when the folders, settings and file type links are in place.
    if (GlobalsWindowHooks.CreateThemeManager)
        GlobalsWindowHooks.CreateThemeManager();
}

// Does nothing unless InitializeGlobals ran. Clearing the flag lets a later InitializeGlobals do
// the full start again.
void FinalizeGlobals() {
    if (!GlobalsInitializedFlag)
        return;
    GlobalsInitializedFlag = false;

    // Freed while the settings are still open, in reverse of the start, where it was created last.
    if (GlobalsWindowHooks.FreeThemeManager)
        GlobalsWindowHooks.FreeThemeManager();

    for (const TFileTypeDescr& row : KnownFileTypes())
        if (!row.Ending.isEmpty())
            GlobalSettings_WriteBool(GlobalsSection(), QStringLiteral("LinkToApplication") + row.Ending,
                                     row.LinkedToApplication);
    GlobalSettings_WriteString(GlobalsSection(), QStringLiteral("TempPath"), Path_Temp());
    GlobalSettings_WriteInteger(GlobalsSection(), QStringLiteral("TimeFormat"), TimeFormat.load());
    GlobalSettings_WriteString(GlobalsSection(), QStringLiteral("Path_ClientProjects"),
                               Path_ClientProjects());
    GlobalSettings_WriteBool(GlobalsSection(), QStringLiteral("Lock_ToolsWindows_AtStartup"),
                             LockToolWindowsAtStartup.load());
    // The current state is kept across runs: windows locked now are locked at the next start even
    // when the start-up option is off.
    GlobalSettings_WriteBool(GlobalsSection(), QStringLiteral("Lock_ToolsWindows"), ToolWindowsLocked.load());
    GlobalSettings_WriteString(GlobalsSection(), QStringLiteral("Lock_ToolsWindows_Password"),
                               ToolWindowLockPasswordHash());

    // Frees the settings file object, which stores the settings.
    GlobalSettings_Close();
}

// Each call needs one matching Finalize call. With two calls only the first does work, and the
// second of the two Finalize calls ends it.
void Initialize_Globale_Definitionen() {
    if (++GlobaleDefinitionenUnitCount != 1)
        return;
    // When the startup manager returns false, the globals stay uninitialized, and the getters give
    // computed defaults.
    if (StartupManager_Enter(QStringLiteral("Globale_Definitionen")))
        InitializeGlobals();
}

void Finalize_Globale_Definitionen() {
    if (--GlobaleDefinitionenUnitCount != 0)
        return;
    // Only the first instance writes the settings back. Leave is called either way, so each
    // outermost Enter has its counterpart.
    if (IsFirstInstance())
        FinalizeGlobals();
    StartupManager_Leave(QStringLiteral("Globale_Definitionen"));
}

} // namespace marlith
