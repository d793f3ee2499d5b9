#pragma once

#include "ui/forms/Form_KTRBaseClass.h"

#include <atomic>
#include <functional>

class QEventLoop;

namespace marlith {

// Modal results of the dialogs.
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// The base of every dialog: listed in KTRDialogsList from creation to
// destruction, placed at the cursor (or aligned with the previous dialog)
// inside its monitor's work area, kept there while moved or sized, counted
// while modal, and hidden instead of closed.
class TFormKTRDialog : public TFormKTRBaseClass {
    Q_OBJECT
public:
    TFormKTRDialog(const QString& Name, QWidget* Owner = nullptr, Qt::WindowFlags Flags = Qt::Dialog);
    ~TFormKTRDialog() override;

    // Shows the dialog modally and waits (running the program's own loop,
    // also after the application was asked to quit) until it has a modal
    // result; returns it. Hiding the dialog meanwhile answers mrCancel.
    virtual int ShowModal();
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value);
    bool InModalLoop() const { return FInModalLoop; }
    // The answer ShowModal gives when its loop ends without one (the
    // application quits): mrCancel here; a box with a safe answer names it.
    virtual int QuitAnswer() const;

    // Reads the stored bounds and places the dialog (see the placement
    // routines); only the first showing is placed unless Force.
    bool RestoreSizeAndPosition(bool Force);
    // The area the dialog is kept in, at Point or at its centre.
    QRect GetDialogAreaRect() const;
    QRect GetDialogAreaRect(const QPoint& Point) const;

    // Nested suspension of the full-screen monitor check.
    bool DisableStayOnTopUpdate() const { return FDisableStayOnTopUpdate.load() > 0; }
    void SetDisableStayOnTopUpdate(bool Value);

    // The taskbar has no progress display on this platform: these report false.
    bool TaskbarProgress(int64_t Progress, int64_t MaxProgress);
    bool TaskbarState_NoProgress();
    bool TaskbarState_Normal();
    bool TaskbarState_Error();
    bool TaskbarState_Indetermediate(bool JustTemporary);
    bool TaskbarState_Paused();

    // Dialogs that are not placed at the cursor answer false.
    virtual bool MoveDialogToCursor() const { return true; }

    // Called when the dialog becomes the active window again.
    std::function<void()> OnDialogRefocused;

    void IdleAction(int64_t IdleTime) override;
    void setVisible(bool Visible) override;

    // Bounds of the dialog that closed its modal show or was placed last.
    static QRect LastDialogBoundsRect();
    static void SetLastDialogBoundsRect(const QRect& Rect);

    // Which monitors show full-screen output (bit i = monitor i); installed
    // by the renderer. Dialogs on such a monitor move to the first free one.
    using TFullScreenMonitorsProc = uint64_t (*)();
    static void SetFullScreenMonitorsHook(TFullScreenMonitorsProc Proc);

    void SetMonitorsForTesting(const TMonitorList& Monitors) { FTestMonitors = Monitors; }

protected:
    void closeEvent(QCloseEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    // The close request: true hides the dialog (the default).
    virtual bool FormClose();
    TMonitorList Monitors() const;

private:
    void KeepInsideArea();

    std::atomic<int> FDisableStayOnTopUpdate{0};
    bool FWndProcRekursion = false;
    bool Merker_DialogFocused = true;
    int FModalResult = mrNone;
    bool FInModalLoop = false;
    QEventLoop* FModalLoop = nullptr;
    uint8_t FTaskBarState_Soll = 1;
    TMonitorList FTestMonitors;
};

} // namespace marlith
