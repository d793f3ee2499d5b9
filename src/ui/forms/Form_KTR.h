#pragma once

#include "ui/forms/Form_KTRBaseClass.h"

namespace marlith {

// The base of the program's top-level windows (main editor, file editors,
// output and tool windows): keeps floating windows inside their monitor (or
// the whole desktop), maximises over the desktop on request, hides instead of
// closing while the program runs and throttles its idle action to 500 ms.
class TFormKTR : public TFormKTRBaseClass {
    Q_OBJECT
public:
    TFormKTR(const QString& Name, QWidget* Owner = nullptr, Qt::WindowFlags Flags = Qt::Window);
    ~TFormKTR() override;

    // Runs once, called by the owner before closing or by the destructor.
    virtual void FormWillBeClosed();
    bool FormWillBeClosedCalled() const { return FormWillBeClosed_Called; }

    // The rectangle the window maximises into (see GetMaximizeRect of the
    // placement routines); Rect is the reference with UseGivenRect.
    QRect GetMaximizeRect(const QRect& Rect, bool UseGivenRect, bool WholeDesktop) const;

    bool AllowMonitorRectMaximum() const { return FAllowMonitorRectMaximum; }
    void SetAllowMonitorRectMaximum(bool Value) { FAllowMonitorRectMaximum = Value; }
    bool UseDesktopRect() const { return FUseDesktopRect; }
    void SetUseDesktopRect(bool Value);
    // While maximised, the client area rather than the window fills the
    // desktop: the window shows without its frame while maximised and gets
    // it back when not (a rendered window keeps the borders it sets itself).
    bool UseFitClientRectToDesktopRect() const { return FUseFitClientRectToDesktopRect; }
    void SetUseFitClientRectToDesktopRect(bool Value);
    bool IsRenderedWindow() const { return FIsRenderedWindow; }
    void SetIsRenderedWindow(bool Value) { FIsRenderedWindow = Value; }
    bool OpensWithinScreen() const override { return !FIsRenderedWindow; }
    bool IsHiddenByWindowManager() const { return FIsHiddenByWindowManager; }
    void SetIsHiddenByWindowManager(bool Value) { FIsHiddenByWindowManager = Value; }
    bool DontEraseBackground() const { return FDontEraseBackground; }
    void SetDontEraseBackground(bool Value);
    bool NeedsCheckBounds() const { return NeedsCheckBoundsRect; }

    // The idle action: the base's, then at most every 500 ms the tab order
    // and the bounds check of a floating window.
    void IdleAction(int64_t IdleTime) override;
    // The monitors the bounds check uses (the desktop's unless set; for tests).
    void SetMonitorsForTesting(const TMonitorList& Monitors) { FTestMonitors = Monitors; }
    // The window's own close question, asked from outside (the program's
    // close question asks every open window before it ends).
    bool AskCloseQuery() { return FormCloseQuery(); }

protected:
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    // The window's close question: true lets it close; otherwise it is
    // hidden (while the program runs, windows are hidden instead of closed).
    virtual bool FormCloseQuery();

    TMonitorList Monitors() const;

    QRect OldBoundsRect;
    bool IsFirstTimeMaximized = true;
    bool FormWillBeClosed_Called = false;
    bool NeedsCheckBoundsRect = false;
    int64_t FNextIdleTime = 0;

private:
    void NoteBoundsChanged();
    // The frame follows the maximised state once the state change is over
    // (changing the flags re-creates the native window).
    void QueueFramelessUpdate();
    void UpdateFramelessWhileMaximized();

    bool FAllowMonitorRectMaximum = false;
    bool FUseDesktopRect = false;
    bool FUseFitClientRectToDesktopRect = false;
    bool FFramelessWhileMaximized = false;
    bool FFramelessUpdateQueued = false;
    bool FIsRenderedWindow = false;
    bool FIsHiddenByWindowManager = false;
    bool FCheckForBordersIfFloating = true;
    bool FDontEraseBackground = false;
    bool FInBoundsCheck = false;
    TMonitorList FTestMonitors;
};

} // namespace marlith
