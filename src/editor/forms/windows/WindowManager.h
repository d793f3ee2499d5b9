#pragma once

// The window manager of the main window: the program's top-level windows in
// tag order, the standard arrangement, the stored window configurations
// (positions as fractions of a monitor's work area), bringing a window to
// the front or hiding it, and "Screen only". It works on TWmWindow and
// TWmHost so the rules run on real widgets and on fakes alike.

#include "core/Monitors.h"
#include "ui/WindowFramework.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace marlith {

class TZRLIniFile;

// The window manager's state is the window framework's WindowManagerRequest.

enum class TWmKind { Main, Output, ToolsContainer, ToolWindow, Editor, About, Other };

// Window states and border styles as the configuration files store them.
inline constexpr int wsNormal = 0;
inline constexpr int wsMinimized = 1;
inline constexpr int wsMaximized = 2;
inline constexpr int bsNone = 0, bsSingle = 1, bsSizeable = 2, bsDialog = 3, bsToolWindow = 4, bsSizeToolWin = 5;
inline constexpr int fsNormal = 0, fsStayOnTop = 3;
// Show commands of a placement.
inline constexpr int swHide = 0, swShowMaximized = 3, swShowNoActivate = 4, swMinimize = 6;

bool BorderIsSizeable(int BorderStyle);

// The name of the tools container's page control: the dock site that
// configuration files name for a window docked in the tools container.
inline QString ToolsPageControlName() { return QStringLiteral("PageControl_ToolsWindow"); }

// One top-level window as the window manager sees it.
class TWmWindow {
public:
    virtual ~TWmWindow() = default;
    virtual QString Name() const = 0;
    virtual QString Caption() const = 0;
    virtual int Tag() const = 0;
    virtual TWmKind Kind() const = 0;
    // A window of the program's own window base (hidden-by-manager flag,
    // remembered state); dialogs are raised topmost.
    virtual bool IsKTR() const { return true; }
    virtual bool IsDialog() const { return false; }
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool Value) = 0;
    virtual int WindowState() const = 0;
    virtual void SetWindowState(int State) = 0;
    virtual int BorderStyle() const = 0;
    virtual void SetBorderStyle(int Style) = 0;
    virtual int FormStyle() const = 0;
    virtual void SetFormStyle(int Style) = 0;
    // The restored rectangle, and the placement with a show command.
    virtual QRect NormalRect() const = 0;
    virtual void SetPlacement(const QRect& Normal, int ShowCommand) = 0;
    // The window's rectangle now (Left, Top, Width, Height).
    virtual QRect Bounds() const = 0;
    virtual void SetBounds(const QRect& Rect) = 0;
    // The name of the control the window is docked into; empty while floating.
    virtual QString DockedTo() const = 0;
    bool Floating() const { return DockedTo().isEmpty(); }
    virtual void DockIntoTools() = 0;
    virtual void Float(const QRect& Rect) = 0;
    // A docked window makes its page the container's active page; false
    // when it is not on a page.
    virtual bool SelectOwnPage() { return false; }
    virtual bool Active() const = 0;
    virtual void Raise(bool Topmost, bool ShowIt) = 0;
    virtual void Focus() {}
    virtual void Repaint() {}
    virtual bool HiddenByWindowManager() const = 0;
    virtual void SetHiddenByWindowManager(bool Value) = 0;
    virtual int MerkerWindowState() const = 0;
    virtual void SetMerkerWindowState(int State) = 0;
    virtual void SetNeedsCheckBoundsRect() {}
    // The tool container's page control: its active page and sorting.
    virtual int ActivePageIndex() const { return 0; }
    virtual void SetActivePageIndex(int) {}
    virtual void SortPages() {}
    virtual void SetTabsVisible(bool) {}
    bool Iconic() const { return WindowState() == wsMinimized; }
};

// What the window manager reads from the rest of the program. The defaults
// are those of a program without output and media manager.
class TWmHost {
public:
    virtual ~TWmHost() = default;
    virtual TMonitorList Monitors() const { return CurrentMonitors(); }
    virtual bool MediaManagerPresent() const { return false; }
    virtual bool MediaManagerInitialized() const { return false; }
    // The media manager's playback lock, shared and without waiting.
    virtual bool TryEnterPlaybackShared() { return true; }
    virtual void LeavePlayback() {}
    virtual bool OutputEnabled() const { return false; }
    // The output is set to fullscreen, and really is.
    virtual bool OutputFullScreen() const { return false; }
    virtual bool ActuallyFullScreen() const { return false; }
    virtual bool D3DMultiHead() const { return false; }
    virtual bool RenderApiIsD3D11() const { return false; }
    virtual bool MonitorIsRendered(int /*Monitor*/) const { return false; }
    virtual QString ConfigurationFolder() const = 0;
    // Runs Work on the global settings INI object (false without one).
    virtual bool WithGlobalSettings(const std::function<void(TZRLIniFile&)>& Work) = 0;
    virtual QStringList CommandLine() const { return {}; }
    virtual bool ProgramNotReady() const { return false; }
    // A text input; false when cancelled.
    virtual bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) = 0;
    virtual void Log(const QString& Text) = 0;
    virtual void UserSlotChanged(int /*Slot*/, const QString& /*Caption*/, bool /*Enabled*/) {}
    virtual void ScreenOnlyChecked(bool /*Checked*/) {}
    virtual TWmWindow* LastActiveForm() const { return nullptr; }
    virtual void SetForeground(TWmWindow*) {}
};

class TWindowManager {
public:
    explicit TWindowManager(TWmHost& Host) : FHost(Host) {}

    // The window list, kept sorted by tag.
    void Add(TWmWindow* Window);
    void Clear() { FForms.clear(); }
    const std::vector<TWmWindow*>& ApplicationFormsList() const { return FForms; }
    TWmWindow* Find(TWmKind Kind) const;
    TWmWindow* FindByName(const QString& Name) const;

    static QString ConfigurationFileName(const QString& Folder, int Nr);
    static QString SectionName(int Nr);
    // The configuration a negative number stands for now (-1, -2, -3).
    int AutomaticNumber(int Nr) const;

    void ArrangeFormRelative(TWmWindow& Form, const QRect& Base, int WindowState, int FormStyle, double LF,
                             double TF, double RF, double BF);
    void ArrangeWindowsStandard();
    // Nr -1 (automatic) or 1..5 (user slots); true when the file was written.
    bool SaveWindowSettings(int Nr);
    bool RestoreWindowSettings(int Nr);
    // Sender tags outside 1..5 do nothing.
    bool SaveUserWindows(int Tag);
    bool ActivateUser(int Tag);
    void RefreshUserSlotCaptions();

    bool Activate_AForm(TWmWindow* Form, bool AllowHide, bool Force);
    void ActivateMainFormIfAllWindowsHidden();
    void ScreenOnlyExecute();
    // Hides (ScreenOnly) or shows every floating window but the output, and
    // gives the output the focus when asked and it is visible.
    void ShowScreenOnly(bool ScreenOnly, bool FocusOutput);
    bool ScreenOnlyUpdate();

    // The monitor index of a rectangle's centre (nearest monitor).
    int MonitorOf(const QRect& Rect) const;
    bool OutputProtected() const { return FHost.OutputEnabled() && FHost.ActuallyFullScreen(); }
    bool OutputInFullScreen() const { return FHost.OutputEnabled() && FHost.OutputFullScreen(); }

private:
    bool CountsAsShown(const TWmWindow& W) const;
    bool WriteConfiguration(int Nr, const QString& FileName);
    void RestoreWindows(TZRLIniFile& Ini, const QString& Section, bool AskMaximize, bool AskOnly,
                        bool AskHide);
    void NoteArrangementChanged();
    TWmHost& FHost;
    std::vector<TWmWindow*> FForms;
    bool FActivateMainRecursion = false;
};

class TMainActionRegistry;
// Binds the window manager's actions of the main window and gives the
// activation keys F4 to F8 their captions and keys.
void BindWindowManagerActions(TMainActionRegistry& Actions, TWindowManager& Wm);

// The menu of the notification-area icon: transport, "Screen only", show
// and hide the main window, restore, minimise, exit.
QMenu* BuildTaskbarIconMenu(TMainActionRegistry& Actions, TWindowManager& Wm, QWidget* Parent);

} // namespace marlith
