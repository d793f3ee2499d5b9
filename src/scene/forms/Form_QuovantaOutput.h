#pragma once

// The output window "Screen": the renderer draws the show into its client
// area (a native drawing surface that fills the window), and the window
// keeps its frame (aspect ratio while sized, borderless sizing and moving,
// stay-on-top, maximised and windowed bounds), hides the mouse cursor over
// the output, steers the free camera with keys and mouse, starts and pauses
// playback with a right click while the left button is held, and carries a
// bar of caption buttons with pop-up menus in its top right corner.
//
// What lies above the scene manager (the main window's actions and menus,
// the transport, the settings dialog, the multi-head presets and warps) is
// reached through TQuovantaOutputServices, which the program fills at
// start-up.

#include "ui/forms/Form_KTR.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class QWindow;

namespace marlith {

class TQuovantaManager;
class TZRL_D3D_Renderer;
class TZRL_RenderWindow;
class TZRLPanel;
class TZRLSpeedButton;
class TKTRPopupMenu;
struct TZRLInputController;

// Which edges a sizing drag moves.
struct TOutputSizingZone {
    bool Left = false, Width = false, Top = false, Height = false;
    bool Any() const { return Left || Width || Top || Height; }
    friend bool operator==(const TOutputSizingZone&, const TOutputSizingZone&) = default;
};

// The shape of the frame's geometry the sizing rules need.
struct TOutputFrameMetrics {
    int BorderWidth = 0;  // window width minus client width
    int BorderHeight = 0; // window height minus client height
};

// The sizing rectangle R of a drag with the aspect ratio Ratio (client
// width / height) kept inside the available rectangle Available: Zone names
// the dragged edges, Cursor the pointer (it decides which side of R moves).
// A Ratio of 0 or less leaves R as it is.
QRect AspectSizingRect(QRect R, const QRect& Available, double Ratio, const TOutputFrameMetrics& Frame,
                       const TOutputSizingZone& Zone, const QPoint& Cursor);
// The bounds the idle pass gives a normal window whose client height does
// not follow its width by the ratio (more than a pixel off); Bounds itself
// when it does or when Ratio is 0 or less.
QRect AspectCorrectedBounds(const QRect& Bounds, const QSize& Client, double Ratio, const TOutputFrameMetrics& Frame,
                            const QRect& Available);
// The sizing zone of a borderless window: 10 pixels inside each edge.
TOutputSizingZone SizingZoneAt(const QRect& WindowBounds, const QPoint& Cursor);
// The cursor a sizing zone shows.
Qt::CursorShape SizingCursor(const TOutputSizingZone& Zone);

// The hiding of the mouse cursor over the output: it goes after Delay ms at
// rest (moves of 2 pixels or less do not count) and comes back on a larger
// move. Times are program-clock milliseconds given by the caller.
class TOutputCursorHiding {
public:
    // A mouse move to P at Now.
    void MouseMoved(const QPoint& P, int64_t Now, int64_t Delay);
    // Restarts the delay (resize, forced visibility).
    void Restart(int64_t Now, int64_t Delay) { FNextHidingTime = Now + Delay; }
    // Restarts the delay with the pointer resting at P: a pointer that
    // stays there hides once the delay has passed, whatever move the window
    // saw last.
    void Restart(int64_t Now, int64_t Delay, const QPoint& P) {
        FCP = P;
        Restart(Now, Delay);
    }
    // Whether the cursor is hidden now: Allowed when the renderer hides the
    // cursor and its device is ready, OverOutput when the pointer P lies
    // over the render output.
    bool Check(int64_t Now, int64_t Delay, bool Allowed, bool OverOutput, const QPoint& P);
    bool Hidden() const { return FHidden; }

private:
    QPoint FCP;
    int64_t FNextHidingTime = 0;
    bool FHidden = false;
};

// One camera key's push on a renderer input controller.
struct TOutputCameraKey {
    int Key = 0;
    TZRLInputController* Controller = nullptr;
    float Target = 0, Maximum = 0;
    int AccelerationMS = 0, DecelerationMS = 0;
};
// The push of Key (a Qt key code) on the renderer's controllers; Controller
// is nil for other keys.
TOutputCameraKey CameraKeyPush(TZRL_D3D_Renderer& Renderer, int Key);

// What the window reaches of the program above the scene manager.
struct TQuovantaOutputServices {
    // Whether the program is starting up or closing (the window only lets
    // events pass), busy (the idle pass stops early), whether a project is
    // open, and whether a modal window of the program is open.
    std::function<bool()> StartingOrClosing, Busy, ProjectExists, ModalWindowOpen, StartupFinished;
    // The window manager's state (0 idle, 4 screen only; others: arranging).
    std::function<int()> WindowManagerState;
    // Sets it (a layout change is saved once the button is up).
    std::function<void(int)> SetWindowManagerState;
    // Playing now, and the switch between playing and paused.
    std::function<bool()> Playing;
    std::function<void(bool Play)> SetPlaying;
    std::function<void()> GotoZero;
    // A main-window action by name (nil when there is none).
    std::function<QAction*(const QString& Name)> MainAction;
    // The main window's screen menu, copied into the window's own menu.
    std::function<QMenu*()> MainScreenMenu;
    // Files dropped on the window, with the drop point on the screen.
    std::function<void(const QStringList& Files, const QPoint& At)> ProcessDroppedFiles;
    // The global settings dialog on a page and sub-page.
    std::function<void(const QString& Page, const QString& SubPage)> OpenGlobalSettings;
    // The multi-head presets: whether the rendered one runs as LAN server;
    // filling a menu with the presets (under the preset manager's lock);
    // the manager's change tag and the heads-to-show text and selection.
    std::function<bool()> PresetInLanServerMode;
    std::function<void(QMenu* Menu)> AddMultiheadPresetItems;
    std::function<int64_t()> PresetChangeTag;
    std::function<QString()> PresetName, PresetDescription, HeadsToShowDescription;
    std::function<bool()> HeadsSelected;
    std::function<void()> IncPresetChangeTag, ExecuteHeadsToShowDialog;
    // Multi-head output on or off (the manager's UseMultihead).
    std::function<bool()> UseMultihead;
    std::function<void(bool)> SetUseMultihead;
    // The warps: items of the warp presets, the global warp's state and
    // name and the warp manager's change tag.
    std::function<void(QMenu* Menu)> AddWarpPresetItems;
    std::function<bool()> GlobalWarpEnabled;
    std::function<QString()> GlobalWarpName;
    std::function<int64_t()> WarpChangeTag;
};

class TFormQuovantaOutput : public TFormKTR {
    Q_OBJECT
public:
    TFormQuovantaOutput(TQuovantaManager* Manager, TQuovantaOutputServices Services, QWidget* Owner = nullptr);
    ~TFormQuovantaOutput() override;
    // Fullscreen: keeps the window's place, flags and state and takes its
    // borders away (the renderer then lays it over its screen); windowed:
    // gives them back.
    void SetFullScreenLook(bool FullScreen);

    // The native window the renderer draws into.
    QWindow* RenderSurface() const { return FSurface; }
    // The renderer's window over the surface, placed as this window.
    std::shared_ptr<TZRL_RenderWindow> MakeRenderWindow();
    // Installs the renderer's hooks that lead to this window.
    void AttachRendererHooks();

    bool StayOnTop() const { return FStayOnTop; }
    void SetStayOnTop(bool Value);
    bool MaximizeToDesktop() const { return FMaximizeToDesktop; }
    void SetMaximizeToDesktop(bool Value);
    // Gives the client area that size, keeping the right edge.
    void SetClientWindowSize(int aWidth, int aHeight);
    // The window's own commands by their menu names ("MI_StayontopClick",
    // "SetMaximizeToDesktop", "MI_BlendoutClick", "MI_RefreshClick", the
    // camera commands, "MakeAScreenShot", ...); false when Name is none of
    // them.
    bool RunCommand(const QString& Name);
    void CheckCursorVisibility(bool ForceVisible);
    void IdleAction(int64_t IdleTime) override;
    // The pass with the given time, also when not yet due (Sender nil).
    void IdleActionForced(int64_t IdleTime);

    // The program clock in ms (replaceable for checks).
    std::function<int64_t()> Clock;
    // The pointer position on the screen (replaceable for checks).
    std::function<QPoint()> CursorPos;
    // The display's refresh rates as the renderer lists them and the
    // desktop's rate (nil: the renderer's; replaceable for checks).
    std::function<QStringList()> RefreshRates;
    std::function<uint32_t()> DesktopRefreshRate;

    // Parts, for the program and its checks.
    TZRLPanel* CaptionButtons() const { return ZRLPanel_CaptionButtons; }
    TZRLPanel* EnableScreenPanel() const { return Panel_EnableScreen; }
    TZRLSpeedButton* Button(const QString& Name) const;
    QMenu* Menu(const QString& Name) const;
    // Builds the named pop-up menu as its opening does.
    void PreparePopup(const QString& Name);
    // The names of the main window's actions the buttons and menus run
    // (through TQuovantaOutputServices::MainAction).
    static QStringList MainActionsUsed();
    bool CursorHidden() const { return FCursorHiding.Hidden(); }
    int64_t CaptionButtonsHideTime() const { return Next_CaptionButtonsHideTime; }
    int64_t ActivationTime() const { return WindowActivationTime; }

    // The window's event handlers (surface events arrive here too).
    bool HandleMousePress(Qt::MouseButton Button, Qt::MouseButtons Buttons, const QPoint& Global);
    bool HandleMouseRelease(Qt::MouseButton Button, Qt::MouseButtons Buttons, const QPoint& Global);
    bool HandleMouseMove(Qt::MouseButtons Buttons, const QPoint& Global);
    bool HandleDoubleClick(Qt::MouseButtons Buttons);
    bool HandleKey(int Key, bool Down);
    // Escape: leaves fullscreen (false while windowed).
    bool HandleEscape();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    bool event(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint) override;

private:
    void CreateControls();
    TZRLSpeedButton* AddButton(const char* Name, const QString& Caption, const QString& Hint,
                               std::function<void()> Click);
    void UpdateCaptionButtons(int64_t IdleTime);
    void UpdateBordersAndState();
    void UpdateAspect();
    void UpdateStayOnTop(int64_t IdleTime);
    void ComputeBorders();
    void PopupAtCursor(const QString& Name);
    QRect MaximizeRect(const QRect& Of) const;
    bool KeepsAspect() const;
    double AspectRatio() const;
    int64_t Now() const;
    QPoint Cursor() const;
    void Log(const QString& Text) const;

    TQuovantaManager* FManager;
    TZRL_D3D_Renderer* FRenderer;
    TQuovantaOutputServices FServices;
    QWindow* FSurface = nullptr;
    QWidget* FContainer = nullptr;

    TOutputFrameMetrics FFrame;
    int64_t NextCheckStayOnTopTime = 0;
    bool NeedsUpdateStayOnTop = true;
    bool FStayOnTopSet = false;
    bool FStayOnTop = false;
    bool FMaximizeToDesktop = false;
    QRect FWindowed_BoundsRect;
    bool SizingWindow = false;
    TOutputSizingZone FZone;
    QPoint Oldmp, mp;
    TOutputCursorHiding FCursorHiding;
    bool mCursorHidden = false;
    int64_t NextIdleTime = 0;
    int64_t WindowActivationTime = 0;
    QPoint OldMausPos;
    bool RightMouseButtonDown = false, LeftMouseButtonDown = false;
    bool CameraDragging = false;
    bool IsFirstMaximizing = true;
    int64_t Next_CaptionButtonsHideTime = 0;
    bool FIdleRunning = false;
    bool FFollowingWindowHandle = false;
    struct {
        bool Kept = false;
        QRect Geometry;
        Qt::WindowFlags Flags;
        Qt::WindowStates States;
    } FWindowedLook;
    // Read by the renderer's threads.
    std::shared_ptr<std::atomic<bool>> FMaximized = std::make_shared<std::atomic<bool>>(false);

    TZRLPanel* Panel_EnableScreen = nullptr;
    TZRLPanel* ZRLPanel_CaptionButtons = nullptr;
    TKTRPopupMenu *PopupMenu_quovanta_MultiheadPresets = nullptr, *PopupMenu_quovanta_AntiAliasingModes = nullptr,
                  *PopupMenu_quovanta_AvailableWarps = nullptr, *PopupMenu_FullscreenRefreshrates = nullptr;
    QMenu* PopupMenu_Screen_FromMainForm = nullptr;
};

} // namespace marlith
