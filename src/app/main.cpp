// The start-up and shutdown order of the whole program.

#include "app/ControlTrackWiring.h"
#include "app/DVexTrackWiring.h"
#include "audio/forms/WaveSpurControl.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "app/ProgramForms.h"
#include "app/ProgramUnits.h"
#include "app/QuovantaManagerSeed.h"
#include "app/ShowModelWiring.h"
#include "app/ThemeWiring.h"
#include "app/WindowManagerWiring.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/forms/Form_Info.h"
#include "core/forms/Globale_Definitionen_Widgets.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainApplicationEvents.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ui/ApplicationStyles.h"
#include "ui/UiSettings.h"
#include "ui/forms/AboutMarlith2_DLG.h"
#include "ui/forms/KTR_ThemeManager.h"
#include "ui/forms/WindowFramework_Install.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>

using namespace marlith;

namespace {

QStringList ParametersOf(int argc, char** argv) {
    QStringList params;
    for (int i = 1; i < argc; ++i)
        params.append(QString::fromLocal8Bit(argv[i]));
    return params;
}

// The first instance's work before any window exists: the system check (an
// unusable system ends the program here) and the global media manager, whose
// start completes with the first idle pass.
void PreFormStartup() {
    TGlobalMediaManager::CheckSystemSettings(true);
    QCoreApplication::setApplicationName(QStringLiteral("KTR_Marlith2"));
    static app::TProgramMediaManagerFactory factory;
    SetMediaManagerFactory(&factory);
    SetGlobalMediaManager(new TGlobalMediaManager(false));
}

// The first instance's work after all windows exist.
void ArrangeFormsAfterStartup(app::TProgramForms& Forms) {
    app::InstallWindowManager(Forms);
    app::ArrangeWindowsAtStartup(Forms);
    app::CompleteWindowAndThemeMenus(Forms);
    Forms.FormMehrspurEditor->raise();
    Forms.FormMehrspurEditor->Initialize_AfterStartup();
}

int RunFirstInstance(int argc, char** argv) {
    TLoggingApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    InstallCoreWindowHooks();
    app::InitializeUnits();
    // Further instances may hand over files from now on; what they queue is
    // looked at once start-up is complete.
    StartupManager_ListenForHandOver();
    PreFormStartup();
    app::InstallShowModelWiring();
    // Project tabs get their multitrack control from the timeline.
    InstallMehrSpurControlFactory();
    // The window framework and the window style come before any window.
    UseGlobalSettingsForUi();
    InstallWindowFramework();
    InitializeApplicationStyles(Path_Styles());
    ShowStartupSplash();
    CreateThemeManager(&app::ProgramThemeHost());

    GlobalLog(QStringLiteral("Creating forms..."));
    app::TProgramForms& forms = app::ProgramForms();
    forms.CreateForms();
    app::InstallControlTrackWiring(forms);
    app::InstallDVexTrackWiring(forms);
    // Projects with wave tracks and scene tracks open with them.
    TWaveSpurControl::RegisterClass();
    RegisterQuovantaSpurControlClasses();
    GlobalLog(QStringLiteral("Creating forms...OK"));
    // The file types marked for linking are linked to the program at every start.
    EnsureGlobalRegistryManager()->LinkToApplication_Marlith2_CompatibleFileTypes(false);

    ArrangeFormsAfterStartup(forms);
    HandOverCommandLineFiles(false);
    const int rc = app.exec();
    FreeThemeManager();
    FreeStartupSplash();

    // Normally the main window's close freed the media manager.
    if (TGlobalMediaManager* gmm = GlobalMediaManager()) {
        gmm->Before_ShutDown();
        delete gmm;
    }

    app::RemoveShowModelWiring();
    app::RemoveWindowManager();
    forms.DestroyForms();
    StartupManager_Leave(QStringLiteral("Application"));
    app::FinalizeUnits();
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("KTR Team Holvar"));
    QCoreApplication::setApplicationName(QStringLiteral("KTR_Marlith2"));
    SetCommandLineParameters(ParametersOf(argc, argv));

    const bool first = StartupManager_Enter(QStringLiteral("Application"));
    if (!first) {
        const QString lockError = StartupManager_InstanceLockError();
        if (!lockError.isEmpty()) {
            std::fprintf(stderr, "marlith2: cannot start: %s\n", qPrintable(lockError));
            StartupManager_Leave(QStringLiteral("Application"));
            return 2;
        }
        QCoreApplication app(argc, argv);
        HandOverCommandLineFiles(true);
        StartupManager_Leave(QStringLiteral("Application"));
        return 0;
    }
    return RunFirstInstance(argc, argv);
}
