#include "editor/forms/mainwindow/Form_MehrspurEditor.h"

#include "control/Control_Manager.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "editor/forms/tools/ConfigurateTracks.h"
#include "editor/forms/tools/Form_HintText.h"
#include "editor/forms/mainwindow/KeyRouting.h"
#include "editor/forms/mainwindow/MainTimeFields.h"
#include "editor/forms/mainwindow/MainTimelineView.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Update.h"
#include "editor/forms/mainwindow/MainActions_DVEX.h"
#include "editor/forms/mainwindow/MainActions_Drops.h"
#include "editor/forms/mainwindow/MainActions_Edit.h"
#include "editor/forms/mainwindow/MainActions_Modes.h"
#include "editor/forms/mainwindow/MainActions_Popups.h"
#include "editor/forms/mainwindow/MainActions_StreamingMedia.h"
#include "editor/forms/mainwindow/MainActions_Transport.h"
#include "editor/forms/mainwindow/MainActions_View.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "platform/os/SingleInstance.h"
#include "ui/ApplicationStyles.h"
#include "ui/SysInfosSource.h"
#include "ui/WindowFramework.h"
#include "ui/forms/AboutMarlith2_DLG.h"
#include "ui/forms/Progress_Dlg.h"
#include "ui/forms/Sys_Infos_Thread.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <mutex>

namespace marlith {

namespace {
TFormMehrspurEditor* MainFormInstance = nullptr;
// Guards MainFormInstance against the window going while another thread's
// log line is handed to it.
std::mutex MainFormInstanceLock;
} // namespace

bool MainWindowExistsGuarded() {
    std::lock_guard guard(MainFormInstanceLock);
    return MainFormInstance != nullptr;
}

TFormMehrspurEditor::TFormMehrspurEditor(QWidget* Parent)
    : TForm_Editor(QStringLiteral("FormMehrspurEditor"), Parent) {
    {
        std::lock_guard guard(MainFormInstanceLock);
        MainFormInstance = this;
    }
    SetMainEditorWindow(this);
    setWindowTitle(QStringLiteral("KTR Marlith 2"));
    TitelVorspann = windowTitle();
    resize(1280, 800);
    Panel_BaseContent->setEnabled(true);

    ReadMainSettings();
    CreateActions();
    BuildMenusAndBars();
    InstallTimelineParts();

    statusBar()->setObjectName(QStringLiteral("StatusBar_Infos"));
    FStatusPanelHint = new QLabel(statusBar());
    FStatusPanelHint->setObjectName(QStringLiteral("StatusPanel_Hint"));
    statusBar()->addWidget(FStatusPanelHint, 1);

    // The page shown while no project is open.
    TabSheet_NoProjectLoaded = new QWidget(PageControl_Dateien);
    TabSheet_NoProjectLoaded->setObjectName(QStringLiteral("TabSheet_NoProjectLoaded"));
    auto* label = new QLabel(TabSheet_NoProjectLoaded);
    label->setObjectName(QStringLiteral("Label_VersionInfo"));
    label->setText(QStringLiteral("\nKTR Marlith 2\nVersion: 5.30\nCompilation date: ") +
                   QStringLiteral(__DATE__));
    // A right-click on the page (or its labels, which pass the click on)
    // opens the window's popup menu.
    auto* popupLabel = new QLabel(QStringLiteral("Right-click to open popup-menu..."), TabSheet_NoProjectLoaded);
    popupLabel->setObjectName(QStringLiteral("Label_PopupMenuInfo"));
    auto* layout = new QVBoxLayout(TabSheet_NoProjectLoaded);
    layout->addStretch(1);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addWidget(popupLabel, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    {
        const QSignalBlocker block(PageControl_Dateien);
        PageControl_Dateien->addTab(TabSheet_NoProjectLoaded, QStringLiteral("No project loaded..."));
    }
    PageControl_Dateien->tabBar()->installEventFilter(this);
    OnModifyTitel = [this](QObject*, QString& Text) { ModifyTitel(Text); };

    SetLogDisplayHook(&MainWindowLogDisplay);
    SetMediaManagerHost(this);
    if (TZRL_RemoteCommands_Manager* manager = RemoteCommands_Manager())
        BindRemoteCommands_MainWindow(*manager, this);
}

TFormMehrspurEditor::~TFormMehrspurEditor() {
    // First of all: no thread hands this window a log line any more.
    {
        std::lock_guard guard(MainFormInstanceLock);
        if (MainFormInstance == this)
            MainFormInstance = nullptr;
    }
    if (FAboutToBlock)
        disconnect(FAboutToBlock);
    if (FPacedPaint)
        TImmediatePaints::SetPaintWaiting(nullptr);
    // The tab page control of the base editor retitles itself as its tabs
    // go, down to ~TForm_Editor: this window's part of the title is gone.
    OnModifyTitel = nullptr;
    // Projects go before their tabs (and so before their controls).
    for (int i = DateiSheetCount() - 1; i >= 0; --i) {
        TDateiSheet* sheet = DateiSheet(i);
        if (!sheet)
            continue;
        if (TMehrSpurProjekt* projekt = ProjektOfSheet(sheet)) {
            ForgetSheetProjekt(sheet);
            delete projekt;
        }
        PageControl_Dateien->removeTab(PageControl_Dateien->indexOf(sheet));
        delete sheet;
    }
    if (TZRL_RemoteCommands_Manager* manager = RemoteCommands_Manager()) {
        BindRemoteCommands_MainWindowActions(*manager, nullptr);
        BindRemoteCommands_MainWindow(*manager, nullptr);
    }
    if (&MediaManagerHost() == this)
        SetMediaManagerHost(nullptr);
    SetLogDisplayHook(nullptr);
    RefreshHook.store(nullptr);
}

TFormMehrspurEditor* TFormMehrspurEditor::Instance() {
    std::lock_guard guard(MainFormInstanceLock);
    return MainFormInstance;
}

void TFormMehrspurEditor::Initialize_AfterStartup() {
    LogEditorMessage(QStringLiteral("Initialize_AfterStartup..."));
    CompleteMenus();
    if (os::TCrossProcessEvent* ev = OpenFilesEvent())
        ev->Listen();
    ApplicationInactive.store(false);
    // The first pass runs when the event loop is idle; it completes the
    // media manager's start and reports done, which lets the worker queue
    // the following passes.
    InstallRoadTwo();
    QTimer::singleShot(0, this, &TFormMehrspurEditor::ApplicationEventsIdle_MainthreadOnly);
    LogEditorMessage(QStringLiteral("Initialize_AfterStartup...OK"));
}

bool TFormMehrspurEditor::CheckRegistryForApplicationCommands(bool CheckOnly) {
    if (!GlobalMediaManager() || FInCheckRegistry || !StartupFinished.load() ||
        !GlobalMediaManager()->HasFinished_Initialization() || ApplicationTerminating.load() ||
        ApplicationInactive.load())
        return false;
    os::TCrossProcessEvent* ev = OpenFilesEvent();
    if (!ev || !ev->IsSignalled())
        return false;
    if (CheckOnly)
        return true;
    FInCheckRegistry = true;
    bool ran = false;
    QString text;
    TQueuedCommandKind kind = TQueuedCommandKind::OpenFile;
    if (TakeNextQueuedCommand(*EnsureGlobalRegistryManager(), text, kind)) {
        GlobalLog(QStringLiteral("Execute queued command: ") + text);
        // Another process hands over files only; a remote command runs only
        // when a front end of this process queued it.
        if (kind == TQueuedCommandKind::OpenFile)
            OpenQueuedFile(text);
        else if (kind == TQueuedCommandKind::RemoteCommand)
            Execute_RemoteCommandString(text);
        ran = true;
    } else {
        ev->Reset();
    }
    FInCheckRegistry = false;
    return ran;
}

void TFormMehrspurEditor::Execute_RemoteCommandString(const QString& Text) {
    // The interpreter keeps its own texts in process; a remote command found
    // in the files-to-open queue has no known front end.
    if (TZRL_RemoteCommands_Manager* manager = RemoteCommands_Manager())
        manager->ExecuteCommand(Text, TRemoteCommandOrigin::QueueThisProcess);
    else
        GlobalLog(QStringLiteral("Remote command not available: ") + Text);
}

void TFormMehrspurEditor::ActivateApplication() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

bool TFormMehrspurEditor::event(QEvent* Event) {
    if (Event->type() == QEvent::StatusTip) {
        ApplicationEventsHint(static_cast<QStatusTipEvent*>(Event)->tip());
        return true;
    }
    // The window's widgets are painted and flushed to the display at most
    // once a screen refresh: a repaint asked for sooner waits for it, and
    // what is asked for meanwhile is painted with it.
    if (Event->type() == QEvent::UpdateRequest) {
        const QScreen* s = screen();
        FPaintPacing.SetIntervalMS(TPaintPacing::IntervalForRefreshRate(s ? s->refreshRate() : 0.0));
        const int64_t now = ProgramClockMS();
        int64_t delay = 0;
        if (!FPaintPacing.Due(now, delay)) {
            if (!FPacedPaint) {
                FPacedPaint = new QTimer(this);
                FPacedPaint->setSingleShot(true);
                FPacedPaint->setTimerType(Qt::PreciseTimer);
                const auto paint = [this] {
                    FPacedPaint->stop();
                    QEvent update(QEvent::UpdateRequest);
                    QCoreApplication::sendEvent(this, &update);
                };
                connect(FPacedPaint, &QTimer::timeout, this, paint);
                TImmediatePaints::SetPaintWaiting([this, paint] {
                    if (FPacedPaint->isActive())
                        paint();
                });
            }
            if (!FPacedPaint->isActive())
                FPacedPaint->start(int(delay));
            return true;
        }
        FPaintPacing.Painted(now);
        if (FPacedPaint)
            FPacedPaint->stop();
    }
    return TForm_Editor::event(Event);
}

void TFormMehrspurEditor::showEvent(QShowEvent* Event) {
    FVisibleForHints.store(true);
    TForm_Editor::showEvent(Event);
}

void TFormMehrspurEditor::hideEvent(QHideEvent* Event) {
    FVisibleForHints.store(false);
    TForm_Editor::hideEvent(Event);
}

void TFormMehrspurEditor::closeEvent(QCloseEvent* Event) {
    // The program's close asks first; a bare window closes without asking.
    TApplicationClose* close = InstalledApplicationClose();
    if (close && !close->CloseQuery()) {
        Event->ignore();
        return;
    }
    // Closing was asked for from inside a dialog's or message box's loop
    // (the end of the session, a remote command): the shutdown would free
    // what the code after that loop still reads (the warp the warp editor
    // puts back on Cancel). Each waiting dialog takes its safe answer, and
    // the close comes again once the loops have returned.
    if (ModalLoopRunning() && FModalCloseRetries < MaxModalCloseRetries) {
        if (FModalCloseRetries++ == 0)
            LogEditorMessage(QStringLiteral("Closing: waiting for the open dialogs to end first"));
        EndModalLoops();
        Event->ignore();
        QTimer::singleShot(ModalCloseRetryMS, this, [this] { this->close(); });
        return;
    }
    if (FModalCloseRetries >= MaxModalCloseRetries)
        LogEditorMessage(QStringLiteral("Closing: a dialog did not end; shutting down inside it"));
    FClosing = true;
    if (close) {
        close->Shutdown();
    } else {
        TApplicationClose bare;
        AddMainWindowShutdownSteps(bare, *this, nullptr);
        bare.Shutdown();
    }
    Event->accept();
    // The windows were asked: they close now instead of hiding.
    CloseQueryAccepted.store(true);
    QApplication::closeAllWindows();
    QApplication::quit();
}

bool TFormMehrspurEditor::NETClientIdentified() const {
    return KTRLANClientIdentified();
}

bool TFormMehrspurEditor::NETClientWindowEnabled() const {
    return KTRLANClientEnabled();
}

int64_t TFormMehrspurEditor::CalcTimeUntilNextLoopVideoEndsMS(int32_t PlayerAddress) {
    return NextLoopVideoEndHook ? NextLoopVideoEndHook(PlayerAddress, nullptr) : 0;
}

int64_t TFormMehrspurEditor::LoopVideoStreamEndPosition(int32_t PlayerAddress) {
    int64_t end = -1;
    if (!NextLoopVideoEndHook || NextLoopVideoEndHook(PlayerAddress, &end) <= 0)
        return -1;
    return end;
}

void TFormMehrspurEditor::ExecuteOnJumpHereOfLastFoundControlCommand() {
    if (TControlManager* control = GlobalControlManager())
        control->LastCommandFound_Execute_OnJumpHereExecuteCommand();
}

} // namespace marlith

#include "moc_Form_MehrspurEditor.cpp"
