#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

namespace marlith {

// The fixed folder name of the program below "KTR" (configuration root).
inline constexpr const char* ProgramFolderName = "Marlith2";

// Program folders, set once by InitializeGlobals. Each folder is a POSIX path
// without a trailing "/". Until InitializeGlobals ran (tests of single units,
// a second instance) they are computed from the user's folders on demand.
QString Path_Documents();
QString Path_Projects();
QString Path_Macros();
QString Path_MacrosClipboard();
QString Path_Screenshots();
QString Path_Export();
QString Path_Logs();
QString Path_Images();
QString Path_InstalledMacros();
QString Path_Themes();
QString Path_ConfigurationRoot();
QString Path_Configuration();
QString Path_Presets();
QString Path_Temp();
QString Path_Warp();
QString Path_SoftedgeMask();
QString Path_Multihead();
QString Path_ReservedResources();
QString Path_KTRNETAdapter();
QString Path_InputPresets();
QString Path_Program();
QString Path_Styles();
// The Windows folder; there is none on Linux (empty).
QString Path_Windows();
// The folder for projects received over the show network (set by
// CheckClientProjectsPath; stored as "Path_ClientProjects"). Ends in "/".
QString Path_ClientProjects();
// Path_MacrosClipboard + "/Clipboard" + the macro ending.
QString ClipboardMacroFileName();
// File name of the program without folder and ending.
QString ProgramFileTitle();

// The folders of the first-start copy: a configuration left by an earlier
// installation (~/.config/KTR/Marlith2), and the factory configuration and
// presets beside the program file.
QString Path_OldConfigurationRoot();
QString Path_FactoryConfiguration();
QString Path_FactoryPresets();

// The configuration folder derived from the user's documents folder, computed
// without InitializeGlobals (a second instance needs it to hand over files).
QString DefaultPath_Configuration();

// The program's identity and start.
extern QDateTime ProgramStartTime;
extern std::atomic<int64_t> ProgramRunningTimeMS;
// The operating-system text of the log's first lines.
extern QString WindowsVersionText;
// The process privilege level text and whether it is not limited.
extern QString ProcessPrivilegeLevel;
extern std::atomic<bool> ProcessPrivilegeNotLimited;
// Windows version flags; always false on Linux.
extern std::atomic<bool> IsVistaOrLater;
extern std::atomic<bool> IsWindows7OrLater;
extern std::atomic<bool> IsWindows81OrLater;
// Command-line switches.
extern std::atomic<bool> SilentStart;
extern std::atomic<bool> ShowCPUInfos;

// Mirrors of global settings (section "Global Settings"), read at start and
// written back at shutdown.
extern std::atomic<bool> LockToolWindowsAtStartup; // "Lock_ToolsWindows_AtStartup"
extern std::atomic<bool> ToolWindowsLocked;        // "Lock_ToolsWindows"
extern std::atomic<uint8_t> TimeFormat;            // "TimeFormat", a TZeitFormat (default 1)

// The tool-window lock password ("Lock_ToolsWindows_Password"), kept and
// stored only as a salted hash. An older settings file with the password in
// clear is converted when read.
QString ToolWindowLockPasswordHash();
// Sets a new password (empty: no password).
void SetToolWindowLockPassword(const QString& Password);
// Whether Password unlocks the tool windows (no password set: only the empty
// text).
bool VerifyToolWindowLockPassword(const QString& Password);

// The folder that will be used for projects received over the show network:
// Path with "/" appended, created when missing; when it cannot be created, the
// default folder (documents folder + "/KTR-NET Projects/"). A stored Windows
// path is converted first. A changed folder is stored as "Path_ClientProjects".
QString CheckClientProjectsPath(const QString& Path);

// Copies every file below Source into the same place below Target, creating
// folders and never overwriting a file that exists. True when Source held at
// least one file (whatever the copies gave).
bool CopyFolderTree(const QString& Source, const QString& Target);

// Removes the first "/.." and the folder before it: "/A/B/../C" gives "/A/C".
QString CollapseParentFolderReference(const QString& Path);

// The program's mouse cursors: number and resource name.
struct TProgramCursor {
    int Number;
    const char* Resource;
};
// The 62 rows, numbers 101 to 170.
const TProgramCursor* ProgramCursorTable(int& Count);

// The parts of the start-up that belong to the window framework: installed by
// the user interface before the units start; each may be missing.
struct TGlobalsWindowHooks {
    void (*ShowSplash)() = nullptr;         // start-up splash window (not when SilentStart)
    void (*LoadProgramCursors)() = nullptr; // registers the cursors of ProgramCursorTable
    void (*LoadStatusBitmaps)() = nullptr;
    void (*CreateThemeManager)() = nullptr; // reads the themes in Path_Themes
    void (*FreeThemeManager)() = nullptr;
};
void SetGlobalsWindowHooks(const TGlobalsWindowHooks& Hooks);

// Sets up the program-wide state once per process (first instance only);
// later calls return at once.
void InitializeGlobals();
// Writes the mirrored settings back and releases the state; runs only after
// InitializeGlobals (which may then run again).
void FinalizeGlobals();
bool GlobalsInitialized();

// The unit gate of the global definitions.
void Initialize_Globale_Definitionen();
void Finalize_Globale_Definitionen();

// Tests: the program file whose folder holds the factory configuration.
// Empty restores the real one.
void SetProgramFileForTesting(const QString& FileName);

} // namespace marlith
