#pragma once

#include "control/ZRL_RemoteCommands_Targets.h"
#include "model/GlobalMedia_Manager_Interfaces.h"
#include "ui/forms/Form_Editor.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class QAction;
class QLabel;

namespace marlith {

class TFormHintText;

// The main editor window: menus, the status bar with the passing hint, the
// program's idle pass and the display side of the program's log routine. It
// is the media manager's host: the manager's worker has it run the idle
// passes on the main thread.
class TFormMehrspurEditor : public TForm_Editor, public TMediaManagerHost, public TRemoteCommandsMainWindow {
    Q_OBJECT
public:
    explicit TFormMehrspurEditor(QWidget* Parent = nullptr);
    ~TFormMehrspurEditor() override;

    static TFormMehrspurEditor* Instance();

    // Completes the window once every window exists; the program is active
    // from then on. The first idle pass follows as soon as the event loop
    // is idle; the media manager's worker queues every later one.
    void Initialize_AfterStartup();

    // Windows whose idle action the idle pass runs.
    using TIdleAction = std::function<void(int64_t IdleTime)>;
    void AddIdleAction(TIdleAction Action);
    // The window shown by the menu item Window > Log.
    void SetLogWindow(QWidget* Window) { FLogWindow = Window; }
    // The hint window fed with the application's hints.
    void SetHintWindow(TFormHintText* Window) { FHintWindow = Window; }
    TFormHintText* HintWindow() const { return FHintWindow; }

    // One pass of the program's idle processing (the media manager's idle
    // action first); re-entry while a pass runs does nothing.
    void DoIdleAction();
    // Runs a pass and tells the media manager that it is done.
    void ApplicationEventsIdle();
    // The pass the media manager's worker queued; exceptions are logged.
    void DoIdleActionSynchronized() override;
    bool MainWindowClosing() const override { return FClosing; }
    // The show-network client's window answers these.
    bool NETClientIdentified() const override;
    bool NETClientWindowEnabled() const override;

    // Takes one queued entry of the files-to-open queue when the open-files
    // event is signalled and runs it. With CheckOnly it only reports whether
    // an entry waits.
    bool CheckRegistryForApplicationCommands(bool CheckOnly);
    // Runs a remote command (a text beginning with ".") of this process.
    void Execute_RemoteCommandString(const QString& Text);
    // Opens a file handed over through the queue.
    void OpenQueuedFile(const QString& FileName);

    // What the remote commands ask of the main window: its file sheets and
    // bringing the program to the front.
    void CloseActiveSheet() override { Close_ActiveSheet(); }
    void CloseAllSheets() override { Close_AllSheets(); }
    void ActivateApplication() override;

    // The passing status-bar hint: set from any thread while the window is
    // visible; shown by UpdateStatusBarTempHint on the main thread.
    void SetTempHint(const QString& Text);
    QString TempHint() const;
    bool TempHintPending() const;
    // Moves a pending hint into the status bar (main thread; the refresh hook).
    static void UpdateStatusBarTempHint();
    // The status bar's hint panel.
    QLabel* StatusPanel_Hint() const { return FStatusPanelHint; }

    // The application's hint of the control under the mouse.
    void ApplicationEventsHint(const QString& Hint);

    // Builds Action's hint from its caption, shortcut and Source's hint.
    static void SetActionHintFrom(QAction* Action, QAction* Source, bool CopyTag, bool CopyOnExecute);

protected:
    void closeEvent(QCloseEvent* Event) override;
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    QWidget* FLogWindow = nullptr;
    TFormHintText* FHintWindow = nullptr;
    QLabel* FStatusPanelHint = nullptr;
    std::vector<TIdleAction> FIdleActions;
    bool FInCheckRegistry = false;
    bool FInIdlePass = false;
    bool FClosing = false;
    bool FFirstHintShown = false;
    int64_t FLastIdleTime = 0;

    mutable std::mutex CS_SetCaption;
    QString FTempHint;
    int FTempHintPending = 0;
    std::atomic<bool> FVisibleForHints{false};
};

// The main window's log wrapper: source "KTR Multitrack-Editor", repaint
// requested by the caller or while the program closes.
void LogEditorMessage(const QString& Text, bool ProcessMessages = false);

// The display side of the program's log routine (installed as the log
// display hook while the main window exists).
void MainWindowLogDisplay(const QString& LineText, bool ProcessMessages);

} // namespace marlith
