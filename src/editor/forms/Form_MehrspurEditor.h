#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

namespace marlith {

// The main editor window: menus, status bar and the program's idle pass.
class TFormMehrspurEditor : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMehrspurEditor(QWidget* Parent = nullptr);
    ~TFormMehrspurEditor() override;

    static TFormMehrspurEditor* Instance();

    // Completes the window once every window exists; the program is active
    // from then on.
    void Initialize_AfterStartup();

    // Windows whose idle action the idle pass runs.
    using TIdleAction = std::function<void(int64_t IdleTime)>;
    void AddIdleAction(TIdleAction Action);
    // The window shown by the menu item Window > Log.
    void SetLogWindow(QWidget* Window) { FLogWindow = Window; }

    // One pass of the program's idle processing.
    void DoIdleAction();

    // Takes one queued entry of the files-to-open queue when the open-files
    // event is signalled and runs it. With CheckOnly it only reports whether
    // an entry waits.
    bool CheckRegistryForApplicationCommands(bool CheckOnly);
    // Runs a remote command (a text beginning with ".") of this process.
    void Execute_RemoteCommandString(const QString& Text);
    // Opens a file handed over through the queue.
    void OpenQueuedFile(const QString& FileName);

    // The passing status-bar hint (any thread).
    void SetTempHint(const QString& Text);

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void ApplyTempHint();

    QTimer* FIdleTimer = nullptr;
    QWidget* FLogWindow = nullptr;
    std::vector<TIdleAction> FIdleActions;
    bool FInCheckRegistry = false;
    int64_t FLastIdleTime = 0;
};

} // namespace marlith
