#include "editor/forms/Form_MehrspurEditor.h"

#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "platform/os/SingleInstance.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <mutex>

namespace marlith {

namespace {

TFormMehrspurEditor* MainFormInstance = nullptr;

std::mutex TempHintLock;
QString PendingTempHint;
bool TempHintChanged = false;

void MainFormLogDisplay(const QString& LineText, bool ProcessMessages) {
    Q_UNUSED(ProcessMessages);
    if (StartupFinished.load() && MainFormInstance)
        MainFormInstance->SetTempHint(LineText);
}

} // namespace

TFormMehrspurEditor::TFormMehrspurEditor(QWidget* Parent) : QMainWindow(Parent) {
    MainFormInstance = this;
    setObjectName(QStringLiteral("FormMehrspurEditor"));
    setWindowTitle(QStringLiteral("KTR Marlith 2"));
    resize(1280, 800);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
    window->addAction(QStringLiteral("&Log"), this, [this] {
        if (FLogWindow) {
            FLogWindow->show();
            FLogWindow->raise();
        }
    });

    auto* central = new QLabel(this);
    central->setAlignment(Qt::AlignCenter);
    setCentralWidget(central);
    statusBar()->showMessage(QString());

    SetLogDisplayHook(&MainFormLogDisplay);

    FIdleTimer = new QTimer(this);
    FIdleTimer->setInterval(10);
    connect(FIdleTimer, &QTimer::timeout, this, &TFormMehrspurEditor::DoIdleAction);
}

TFormMehrspurEditor::~TFormMehrspurEditor() {
    SetLogDisplayHook(nullptr);
    if (MainFormInstance == this)
        MainFormInstance = nullptr;
}

TFormMehrspurEditor* TFormMehrspurEditor::Instance() { return MainFormInstance; }

void TFormMehrspurEditor::Initialize_AfterStartup() {
    if (os::TCrossProcessEvent* ev = OpenFilesEvent())
        ev->Listen();
    ApplicationInactive.store(false);
    FIdleTimer->start();
}

void TFormMehrspurEditor::AddIdleAction(TIdleAction Action) { FIdleActions.push_back(std::move(Action)); }

void TFormMehrspurEditor::DoIdleAction() {
    if (ApplicationTerminating.load())
        return;
    const int64_t now = ProgramClockMS();
    const int64_t idleTime = now - FLastIdleTime;
    FLastIdleTime = now;
    // Start-up is complete with the first idle pass.
    StartupFinished.store(true);
    CheckRegistryForApplicationCommands(false);
    for (const TIdleAction& action : FIdleActions)
        action(idleTime);
    ApplyTempHint();
}

bool TFormMehrspurEditor::CheckRegistryForApplicationCommands(bool CheckOnly) {
    if (FInCheckRegistry || !StartupFinished.load() || ApplicationTerminating.load() || ApplicationInactive.load())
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
    GlobalLog(QStringLiteral("Remote command not available: ") + Text);
}

void TFormMehrspurEditor::OpenQueuedFile(const QString& FileName) {
    GlobalLog(QStringLiteral("Open file: ") + FileName);
}

void TFormMehrspurEditor::SetTempHint(const QString& Text) {
    std::lock_guard guard(TempHintLock);
    PendingTempHint = Text;
    TempHintChanged = true;
}

void TFormMehrspurEditor::ApplyTempHint() {
    QString text;
    {
        std::lock_guard guard(TempHintLock);
        if (!TempHintChanged)
            return;
        TempHintChanged = false;
        text = PendingTempHint;
    }
    statusBar()->showMessage(text, 5000);
}

void TFormMehrspurEditor::closeEvent(QCloseEvent* Event) {
    ApplicationTerminating.store(true);
    FIdleTimer->stop();
    // Entries still queued are dropped: nobody will open them.
    if (TGlobalRegistryManager* reg = GlobalRegistryManager()) {
        QString text;
        while (reg->GetNextCommandToExecute(text, false)) {
        }
    }
    ApplicationInactive.store(true);
    Event->accept();
    QApplication::closeAllWindows();
    QApplication::quit();
}

} // namespace marlith

#include "moc_Form_MehrspurEditor.cpp"
