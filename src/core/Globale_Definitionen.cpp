#include "core/Globale_Definitionen.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "platform/os/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <mutex>

namespace marlith {

QDateTime ProgramStartTime;
std::atomic<int64_t> ProgramRunningTimeMS{0};
QString WindowsVersionText;
std::atomic<bool> SilentStart{false};
std::atomic<bool> ShowCPUInfos{true};

namespace {

struct TGlobalFolders {
    QString Documents, Projects, Macros, MacrosClipboard, Screenshots, Export, Logs, Images, InstalledMacros,
        Themes, ConfigurationRoot, Configuration, Presets, Temp, Warp, SoftedgeMask, Multihead,
        ReservedResources, KTRNETAdapter, InputPresets, Program, Styles, FileTitle;
};

TGlobalFolders GlobalFolders;
bool GlobalsInitializedFlag = false;
int GlobaleDefinitionenUnitCount = 0;

QString DocumentsFolder() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath() + QStringLiteral("/Documents");
    return QDir::cleanPath(docs);
}

void ComputeFolders(TGlobalFolders& f) {
    f.Documents = DocumentsFolder();
    const QString ktr = f.Documents + QStringLiteral("/KTR");
    f.Projects = ktr + QStringLiteral("/Projects");
    f.Macros = ktr + QStringLiteral("/Macros");
    f.MacrosClipboard = ktr + QStringLiteral("/Macros/Clipboard");
    f.Screenshots = ktr + QStringLiteral("/Screenshots");
    f.Export = ktr + QStringLiteral("/Export");
    f.Logs = ktr + QStringLiteral("/Logs");
    f.Images = ktr + QStringLiteral("/Images");
    f.InstalledMacros = ktr + QStringLiteral("/Macros");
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
    QString exe = QCoreApplication::applicationFilePath();
    if (exe.isEmpty())
        exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QFileInfo exeInfo(exe);
    f.Program = exeInfo.absolutePath();
    f.FileTitle = exeInfo.completeBaseName();
    if (f.FileTitle.isEmpty())
        f.FileTitle = QStringLiteral("marlith2");
    f.Styles = f.Program + QStringLiteral("/Styles");
}

// Until InitializeGlobals ran (tests of single units, a second instance),
// the folders are computed on demand from the documents folder.
const TGlobalFolders& Folders() {
    if (!GlobalsInitializedFlag && GlobalFolders.Documents.isEmpty())
        ComputeFolders(GlobalFolders);
    return GlobalFolders;
}

} // namespace

QString Path_Documents() { return Folders().Documents; }
QString Path_Projects() { return Folders().Projects; }
QString Path_Macros() { return Folders().Macros; }
QString Path_MacrosClipboard() { return Folders().MacrosClipboard; }
QString Path_Screenshots() { return Folders().Screenshots; }
QString Path_Export() { return Folders().Export; }
QString Path_Logs() { return Folders().Logs; }
QString Path_Images() { return Folders().Images; }
QString Path_InstalledMacros() { return Folders().InstalledMacros; }
QString Path_Themes() { return Folders().Themes; }
QString Path_ConfigurationRoot() { return Folders().ConfigurationRoot; }
QString Path_Configuration() { return Folders().Configuration; }
QString Path_Presets() { return Folders().Presets; }
QString Path_Temp() { return Folders().Temp; }
QString Path_Warp() { return Folders().Warp; }
QString Path_SoftedgeMask() { return Folders().SoftedgeMask; }
QString Path_Multihead() { return Folders().Multihead; }
QString Path_ReservedResources() { return Folders().ReservedResources; }
QString Path_KTRNETAdapter() { return Folders().KTRNETAdapter; }
QString Path_InputPresets() { return Folders().InputPresets; }
QString Path_Program() { return Folders().Program; }
QString Path_Styles() { return Folders().Styles; }
QString ProgramFileTitle() { return Folders().FileTitle; }

QString DefaultPath_Configuration() {
    TGlobalFolders f;
    ComputeFolders(f);
    return f.Configuration;
}

bool GlobalsInitialized() { return GlobalsInitializedFlag; }

void InitializeGlobals() {
    if (GlobalsInitializedFlag)
        return;
    GlobalsInitializedFlag = true;

    SetLogHook(&LogMessage);
    ProgramStartTime = QDateTime::currentDateTime();
    ProgramRunningTimeMS.store(0);
    EnsureProgramClock();

    ComputeFolders(GlobalFolders);
    const TGlobalFolders& f = GlobalFolders;
    QDir dir;
    for (const QString& p : {f.Projects, f.Macros, f.MacrosClipboard, f.Screenshots, f.Export, f.Logs, f.Themes})
        dir.mkpath(p);
    for (const QString& p : {f.Configuration, f.Presets, f.Temp, f.Warp, f.SoftedgeMask, f.Multihead,
                             f.ReservedResources, f.KTRNETAdapter, f.InputPresets})
        dir.mkpath(p);

    WindowsVersionText = os::OperatingSystemText();

    // The settings file learns whether it exists (first start) without
    // being read yet; the first access opens it.
    GlobalSettings_Open(false);

    // Command-line switches, compared whole and ignoring case.
    for (const QString& p : CommandLineParameters()) {
        if (p.compare(QLatin1String(".SILENT_START"), Qt::CaseInsensitive) == 0)
            SilentStart.store(true);
        else if (p.compare(QLatin1String(".NO_CPU_INFOS"), Qt::CaseInsensitive) == 0)
            ShowCPUInfos.store(false);
        else if (p.compare(QLatin1String(".SCREEN_ONLY"), Qt::CaseInsensitive) == 0)
            SilentStart.store(true);
    }
}

void FinalizeGlobals() {
    if (!GlobalsInitializedFlag)
        return;
    GlobalsInitializedFlag = false;
    // Frees the settings file object, which stores the settings.
    GlobalSettings_Close();
}

void Initialize_Globale_Definitionen() {
    if (++GlobaleDefinitionenUnitCount != 1)
        return;
    if (StartupManager_Enter(QStringLiteral("Globale_Definitionen")))
        InitializeGlobals();
}

void Finalize_Globale_Definitionen() {
    if (--GlobaleDefinitionenUnitCount != 0)
        return;
    if (IsFirstInstance())
        FinalizeGlobals();
    StartupManager_Leave(QStringLiteral("Globale_Definitionen"));
}

} // namespace marlith
