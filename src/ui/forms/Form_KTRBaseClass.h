#pragma once

#include "core/Monitors.h"

#include "ui/ShadowSettings.h"
#include "ui/WindowPlacement.h"

#include <QMainWindow>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace marlith {

class TKTRForm_Shadow;

// The state of a drag over a form.
enum class TKTRDragState { dsDragEnter, dsDragLeave, dsDragMove };

// The common base of every window and dialog: stored bounds, the drop
// shadow, dropped files (symbolic links resolved to their targets), the
// program-wide window and dialog lists and the idle action. Forms are named
// (their Name keys their settings) when they are created.
class TFormKTRBaseClass : public QMainWindow {
    Q_OBJECT
public:
    TFormKTRBaseClass(const QString& Name, QWidget* Owner = nullptr, Qt::WindowFlags Flags = Qt::Window);
    ~TFormKTRBaseClass() override;

    QString Name() const { return objectName(); }

    // Dropped files. A form accepts drops only with an OnDragDrop handler.
    // Sender is the control under the pointer (the form when none); X and Y
    // are in Sender's coordinates for OnDragOver and in the form's for
    // OnDragDrop.
    using TDragOverEvent = std::function<void(QWidget* Sender, const QStringList& Files, int X, int Y,
                                              TKTRDragState State, bool& Accept)>;
    using TDragDropEvent = std::function<void(QWidget* Sender, const QStringList& Files, int X, int Y)>;
    void SetOnDragOver(TDragOverEvent Event) { FOnDragOver = std::move(Event); }
    void SetOnDragDrop(TDragDropEvent Event);
    bool AcceptOLEDragDrop() const { return FAcceptOLEDragDrop; }
    void SetAcceptOLEDragDrop(bool Value);
    bool AcceptOLE_WM_DropFiles() const { return FAcceptOLE_WM_DropFiles; }
    void SetAcceptOLE_WM_DropFiles(bool Value);
    void UpdateDragDropRegistration(bool TrueINIT_FalseUNREGISTER);
    // Plain file drops: hands the names to the enabled control at DropPoint
    // (form coordinates) through OnDragDrop.
    virtual void ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint);
    // The names of a drop as the program takes them: local files and
    // folders; a link to a file becomes its target; broken links are skipped.
    static QStringList ResolveDroppedFiles(const QList<QUrl>& Urls);

    // The drop shadow.
    bool ShowWindowShadow() const { return FShowWindowShadow; }
    void SetShowWindowShadow(bool Value);
    void DisableShadow();
    void EnableShadow();
    bool UseLocalShadowSettings() const { return FUseLocalShadowSettings; }
    void SetUseLocalShadowSettings(bool Value) { FUseLocalShadowSettings = Value; }
    TKTRFormShadowSettings Local_Shadow_Settings() const { return FLocal_Shadow_Settings; }
    void SetLocal_Shadow_Settings(const TKTRFormShadowSettings& Value) { FLocal_Shadow_Settings = Value; }
    TKTRFormShadowSettings ShadowSettingsInForce() const;
    void AdaptShadowForm();
    TKTRForm_Shadow* ShadowWindow() const { return FFormShadow; }

    // Stored bounds under the form's Name in "Global Settings".
    TRect GSReadBoundsRect();
    void GSWriteBoundsRect();
    // Reads the stored bounds and applies them fitted into the monitor
    // nearest to them (a window of a monitor that is gone comes back on the
    // nearest one).
    void RestoreStoredBounds(const TMonitorList& Monitors);
    TRect BoundsRect() const { return mBoundsRect; }
    // Forms that keep their designed size answer true.
    virtual bool NoSizeRestoring() const { return false; }

    // Enlarges Rect (keeping its top-left) to what the visible content of
    // CheckControl needs; never shrinks it.
    static void CalcNeededSizeForControl(QWidget* CheckControl, QRect& Rect);
    // Tab order of all focusable children by position (top, then left); the
    // parts of a compound control go with it (IsPartOfCompoundControl).
    static void SortTabOrderByPosition(QWidget* Container);

    bool NeedsAutoSetTabOrder() const { return FNeedsAutoSetTabOrder; }
    void SetNeedsAutoSetTabOrder(bool Value) { FNeedsAutoSetTabOrder = Value; }

    // The idle processing (IdleTime: program clock in ms).
    virtual void IdleAction(int64_t IdleTime);

    // Keeps a normal (not maximised, minimised or full-screen) top-level
    // window on the screen: its frame is shrunk to the work area of the
    // monitor nearest to it and moved inside (PlaceWindowOnScreen). Done
    // each time the window is shown.
    void KeepOnScreen();
    // Windows that place themselves (the full-screen outputs) answer false.
    virtual bool OpensWithinScreen() const { return true; }

protected:
    void changeEvent(QEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

    // The drag-and-drop answers; true accepts (the link effect).
    virtual bool DragEnterOLE(const QStringList& Files, int KeyState, const QPoint& Point);
    virtual bool DragOverOLE(int KeyState, const QPoint& Point);
    virtual void DragLeaveOLE();
    virtual bool DropOLE(const QPoint& Point);

    TRect mBoundsRect;
    bool FNeedsRestoreFormSizeAndPos = false;

private:
    QWidget* ControlAt(const QPoint& FormPoint) const;

    bool FAcceptOLEDragDrop = false;
    bool FAcceptOLE_WM_DropFiles = false;
    bool FShowWindowShadow = true;
    bool FDisableShadow = false;
    TKTRForm_Shadow* FFormShadow = nullptr;
    bool FUseLocalShadowSettings = false;
    TKTRFormShadowSettings FLocal_Shadow_Settings;
    bool FNeedsAutoSetTabOrder = true;
    bool FNeedsUpdateOLERegistration = true;
    bool FDragActive = false;
    bool FDragIsPlainDrop = false;
    QStringList FDropFiles;
    QWidget* FDragOverControl = nullptr;
    int DragOverMerker_grfKeyState = -1;
    QPoint DragOverMerker_Point{-1, -1};
    bool DragOverMerker_Result = false;
    TDragOverEvent FOnDragOver;
    TDragDropEvent FOnDragDrop;
};

// The monitors of the desktop as the placement routines see them.

// The program-wide lists: the main windows (filled at start-up, read by the
// window manager) and every existing dialog. Main thread only.
std::vector<TFormKTRBaseClass*>& KTRWindowsList();
std::vector<TFormKTRBaseClass*>& KTRDialogsList();
// The form activated last, and the main editor window.
TFormKTRBaseClass* LastActivatedKTRForm();
TFormKTRBaseClass* MainEditorWindow();
void SetMainEditorWindow(TFormKTRBaseClass* Form);

// The program-wide shadow switch ("ShowKTRFormWindowShadows"); setting it
// stores it and applies it to every listed window and dialog.
bool ShowKTRFormWindowShadows();
void SetShowKTRFormWindowShadows(bool Value);
// Re-applies the shadows of all listed windows, then dialogs.
void AdaptAllFormShadows();
// Whether this platform can show our own shadow windows: translucent,
// freely placed windows need an X11 desktop with a compositing manager.
bool PlatformShowsShadowWindows();

} // namespace marlith
