// The start-up and shutdown order of the whole program.

#include "app/ControlTrackWiring.h"
#include "app/ProgramForms.h"
#include "app/ProgramUnits.h"
#include "app/QuovantaManagerSeed.h"
#include "app/ShowModelWiring.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/forms/Form_Info.h"
#include "core/forms/Globale_Definitionen_Widgets.h"
#include "editor/forms/Form_MehrspurEditor.h"
#include "editor/forms/MainApplicationEvents.h"
#include "model/GlobalMedia_Manager.h"
#include "ui/ApplicationStyles.h"
#include "ui/UiSettings.h"
#include "ui/forms/AboutMarlith2_DLG.h"
#include "ui/forms/KTR_ThemeManager.h"
#include "ui/forms/WindowFramework_Install.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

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

// A termination request of the system closes the main window as the
// operator would, so the program shuts down in its usual order.
int TerminationPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(TerminationPipe[1], &c, 1);
}

void InstallTerminationHandler(app::TProgramForms& Forms) {
    if (::pipe(TerminationPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(TerminationPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [&Forms, notifier] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(TerminationPipe[0], &c, 1);
        notifier->setEnabled(false);
        GlobalLog(QStringLiteral("Termination requested by the system"));
        if (Forms.FormMehrspurEditor)
            Forms.FormMehrspurEditor->close();
        else
            QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}

// The standard layout until the window manager stores arrangements: the main
// window over the upper part of the primary screen, the log below it.
void ArrangeWindowsStandard(app::TProgramForms& Forms) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int mainHeight = area.height() * 7 / 10;
    Forms.FormMehrspurEditor->setGeometry(area.x(), area.y(), area.width(), mainHeight);
    Forms.FormInfos->setGeometry(area.x(), area.y() + mainHeight, area.width(), area.height() - mainHeight);
}

// The arrangement the last run left (window configuration -1): until the
// window manager stores arrangements, the stored bounds of the main windows
// over the standard layout, fitted to this start's monitors.
void RestoreStoredArrangement(app::TProgramForms& Forms) {
    ArrangeWindowsStandard(Forms);
    Forms.RestoreFormBounds();
}

// The first instance's work after all windows exist.
void ArrangeFormsAfterStartup(app::TProgramForms& Forms) {
    // An arrangement stored by a window manager of this version or later is
    // restored; an older one is replaced by the standard layout.
    if (GlobalSettings_StoredWindowArrangementUsable())
        RestoreStoredArrangement(Forms);
    else
        ArrangeWindowsStandard(Forms);
    GlobalSettings_WriteInteger(QLatin1String(GlobalSettingsSection), QStringLiteral("Windowmanager-Version"),
                                WindowManagerVersion);
    for (QWidget* w : Forms.ArrangedForms())
        w->show();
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
    CreateThemeManager();

    GlobalLog(QStringLiteral("Creating forms..."));
    app::TProgramForms& forms = app::ProgramForms();
    forms.CreateForms();
    app::InstallControlTrackWiring(forms);
    GlobalLog(QStringLiteral("Creating forms...OK"));
    // The file types marked for linking are linked to the program at every start.
    EnsureGlobalRegistryManager()->LinkToApplication_Marlith2_CompatibleFileTypes(false);

    ArrangeFormsAfterStartup(forms);
    InstallTerminationHandler(forms);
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
    forms.StoreFormBounds();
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
