#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>

namespace marlith {

// The fixed folder name of the program below "KTR" (configuration root).
inline constexpr const char* ProgramFolderName = "Marlith2";

// Program folders, set once by InitializeGlobals. Each folder is a POSIX path
// without a trailing "/".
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
// File name of the program without folder and ending.
QString ProgramFileTitle();

// The folders derived from the user's documents folder, computed without
// InitializeGlobals (a second instance needs them to hand over its files).
QString DefaultPath_Configuration();

extern QDateTime ProgramStartTime;
extern std::atomic<int64_t> ProgramRunningTimeMS;
// The operating-system text of the log's first lines.
extern QString WindowsVersionText;
// Command-line switches.
extern std::atomic<bool> SilentStart;
extern std::atomic<bool> ShowCPUInfos;

// Sets up the program-wide state once per process (first instance only);
// later calls return at once.
void InitializeGlobals();
// Releases it at shutdown; runs only after InitializeGlobals.
void FinalizeGlobals();
bool GlobalsInitialized();

// The unit gate of the global definitions.
void Initialize_Globale_Definitionen();
void Finalize_Globale_Definitionen();

} // namespace marlith
