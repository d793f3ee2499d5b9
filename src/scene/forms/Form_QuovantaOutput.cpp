/*
 * Runs the window that the renderer draws into. Input on the native drawing surface reaches the
 * form through eventFilter, which hands it to the HandleMouse and HandleKey methods for camera
 * control, borderless sizing, the pop-up menu and shortcuts. Menus, buttons and shortcuts mostly
 * end in RunCommand or in optional callbacks held in FServices. A throttled idle pass brings
 * title, aspect ratio, borders, caption buttons and cursor in line with the manager and renderer.
 * Renderer threads get in through hooks that post to the main thread. The sizing and cursor-hiding
 * rules at the top work on plain values, without the window.
 */
#include "scene/forms/Form_QuovantaOutput.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/HighPerformanceTimer.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RenderWindow_Qt.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"
#include "scene/forms/Quovanta_DisplayMenus.h"
#include "ui/WindowFramework.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <limits>

namespace marlith {

namespace {

// Both stored switches, ScreenOnTop and MaximizeToDesktop, are read and written under this
// section; with another name the values a user has already saved would no longer be found.
const QString SettingsSection = QStringLiteral("Quovanta_Manager");
// Width in pixels of the strip along a borderless window's edges in which SizingZoneAt reports a
// sizing zone.
constexpr int SizingBorder = 10;
// A left press within this time after the window was activated is not taken as a drag, and a right
// release not as play or pause, so the click that brings the window forward has no side effect.
constexpr int64_t ClickDelayAfterActivationMS = 200;
constexpr int64_t IdlePassMS = 250;
constexpr int64_t StayOnTopCheckMS = 2000;
constexpr int64_t CaptionButtonsKeepMS = 2000;

// Halves to the even integer, as the sizing rules round.
int RoundEven(double Value) {
    // nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4, where std::round would give 3 and 4.
    return int(std::nearbyint(Value));
}

// The main window's actions the caption buttons and pop-up menus run.
constexpr const char* MainActionScreenOnly = "Action_ScreenOnly";
constexpr const char* MainActionGlobalWarpEnabled = "Action_Screen_GlobalWarp_Enabled";
constexpr const char* MainActionGlobalWarpEdit = "Action_Screen_GlobalWarp_Edit";
constexpr const char* MainActionColormanagement = "Action_quovanta_Colormanagement";
constexpr const char* MainActionFullscreenResolution = "Action_quovanta_FullscreenResolution";
constexpr const char* MainActionWindowedMultihead = "Action_quovanta_WindowedMultihead";
constexpr const char* MainActionManagePresets = "Action_quovanta_Managepresets";

} // namespace

// Lists the names this window passes to FServices.MainAction. A name that finds no action is
// skipped silently where it is used, so an action added to the constants above belongs in this
// list as well.
QStringList TFormQuovantaOutput::MainActionsUsed() {
    QStringList names;
    for (const char* n : {MainActionScreenOnly, MainActionGlobalWarpEnabled, MainActionGlobalWarpEdit,
                          MainActionColormanagement, MainActionFullscreenResolution,
                          MainActionWindowedMultihead, MainActionManagePresets})
        names << QLatin1String(n);
    return names;
}

// ---------------------------------------------------------------------------
// Sizing rules

QRect AspectSizingRect(QRect R, const QRect& A, double Ratio, const TOutputFrameMetrics& Frame,
                       const TOutputSizingZone& Zone, const QPoint& Cursor) {
    // Written as a negated comparison so that a NaN ratio is turned away together with zero and
    // negative ones; without a zone there is no dragged edge to follow.
    if (!(Ratio > 0) || !Zone.Any())
        return R;
    // Clips to the allowed area first. A rectangle that lies wholly outside is kept as it is,
    // since the intersection would be empty and leave nothing to size.
    if (R.intersects(A))
        R = R.intersected(A);
    // The cursor's side of this centre tells which edge is being dragged: that edge moves and the
    // opposite one stays put. It is taken after clipping and before the size changes.
    const QPoint c = R.center();
    // A drag that involves the left or right edge, corners included, lets the width lead and
    // derives the height. With no frame and a ratio of 16:9, a width of 1600 gives a height of
    // 900. If the area is only 800 high, the height becomes 800 and the width is worked back to
    // 1422.
    if (Zone.Left || Zone.Width) {
        int h = RoundEven(double(R.width() - Frame.BorderWidth) / Ratio + Frame.BorderHeight);
        if (h > A.height()) {
            h = A.height();
            const int w = RoundEven(double(h - Frame.BorderHeight) * Ratio + Frame.BorderWidth);
            // QRect::right() is left + width - 1, so right() + 1 - w moves the left edge to give
            // exactly w pixels while the right edge stays where it was.
            if (Cursor.x() < c.x())
                R.setLeft(R.right() + 1 - w);
            else
                R.setWidth(w);
        }
        if (Cursor.y() < c.y())
            R.setTop(R.bottom() + 1 - h);
        else
            R.setHeight(h);
        // Shifts the rectangle back inside without changing its size. The height was limited to
        // the area's height above, so after a shift at one end the other end fits too.
        if (R.top() < A.top())
            R.moveTop(A.top());
        else if (R.bottom() > A.bottom())
            R.moveBottom(A.bottom());
    } else {
        // A drag of the top or bottom edge alone is the mirror case: the height leads, the width
        // follows from it, and a width beyond the area is cut and the height worked back.
        int w = RoundEven(double(R.height() - Frame.BorderHeight) * Ratio + Frame.BorderWidth);
        if (w > A.width()) {
            w = A.width();
            const int h = RoundEven(double(w - Frame.BorderWidth) / Ratio + Frame.BorderHeight);
            if (Cursor.y() < c.y())
                R.setTop(R.bottom() + 1 - h);
            else
                R.setHeight(h);
        }
        if (Cursor.x() < c.x())
            R.setLeft(R.right() + 1 - w);
        else
            R.setWidth(w);
        if (R.left() < A.left())
            R.moveLeft(A.left());
        else if (R.right() > A.right())
            R.moveRight(A.right());
    }
    return R;
}

// Returns corrected outer bounds when the client area misses the ratio by more than one pixel of
// height; that pixel of tolerance absorbs rounding, so the idle pass doesn't resize again and
// again. The width is kept: a client area of 640 x 400 with a 16 x 39 frame has bounds of 656 x
// 439, and at 16:9 the height becomes 360 + 39 = 399.
QRect AspectCorrectedBounds(const QRect& Bounds, const QSize& Client, double Ratio, const TOutputFrameMetrics& Frame,
                            const QRect& Available) {
    // A ratio of 0 (no screen yet) would divide by zero: no correction.
    if (!(Ratio > 0) || std::abs(RoundEven(Client.width() / Ratio) - Client.height()) <= 1)
        return Bounds;
    int w = Bounds.width();
    int h = RoundEven(double(w - Frame.BorderWidth) / Ratio + Frame.BorderHeight);
    // An empty Available means that no limit is known, so the height is then left as derived.
    if (!Available.isEmpty() && h > Available.height()) {
        h = Available.height();
        w = RoundEven(h * Ratio);
    }
    return QRect(Bounds.topLeft(), QSize(w, h));
}

// Tests each axis by itself, so a corner sets two flags and SizingCursor can tell it from an edge.
// For a window at x = 100 that is 200 wide, Left covers 100 to 109 and Width covers 291 to 300.
// Left and Top are tried first and win where a very small window makes the strips overlap.
TOutputSizingZone SizingZoneAt(const QRect& B, const QPoint& P) {
    TOutputSizingZone z;
    const int left = B.x(), top = B.y(), width = B.width(), height = B.height();
    if (P.x() >= left && P.x() < left + SizingBorder)
        z.Left = true;
    else if (P.x() > left + width - SizingBorder && P.x() <= left + width)
        z.Width = true;
    if (P.y() >= top && P.y() < top + SizingBorder)
        z.Top = true;
    else if (P.y() > top + height - SizingBorder && P.y() <= top + height)
        z.Height = true;
    return z;
}

// The diagonal pairs have to come before the single edges, because a corner also satisfies the
// edge tests below and would get a straight arrow.
Qt::CursorShape SizingCursor(const TOutputSizingZone& Z) {
    if ((Z.Left && Z.Top) || (Z.Width && Z.Height))
        return Qt::SizeFDiagCursor;
    if ((Z.Left && Z.Height) || (Z.Width && Z.Top))
        return Qt::SizeBDiagCursor;
    if (Z.Left || Z.Width)
        return Qt::SizeHorCursor;
    if (Z.Top || Z.Height)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

// ---------------------------------------------------------------------------
// Cursor hiding

void TOutputCursorHiding::MouseMoved(const QPoint& P, int64_t Now, int64_t Delay) {
    // The distance is measured from the last accepted position, not from the previous event. A
    // slow drift of one pixel per event therefore still counts at the third pixel, while a
    // trembling pointer within two pixels doesn't hold off the hiding.
    if (std::abs(P.x() - FCP.x()) > 2 || std::abs(P.y() - FCP.y()) > 2) {
        FCP = P;
        FNextHidingTime = Now + Delay;
    }
}

// Decides whether the cursor is hidden now. With a delay of 2000 and a last movement at 1000, it
// hides from 3001 on, provided hiding is allowed and the pointer is over the output.
bool TOutputCursorHiding::Check(int64_t Now, int64_t Delay, bool Allowed, bool OverOutput, const QPoint& P) {
    FHidden = Allowed && Now > FNextHidingTime && OverOutput;
    // Catches a movement that MouseMoved was not told about, such as one made over another window:
    // the pointer stays visible and the waiting time starts anew from here.
    if (FHidden && (std::abs(P.x() - FCP.x()) > 2 || std::abs(P.y() - FCP.y()) > 2)) {
        FHidden = false;
        FCP = P;
        FNextHidingTime = Now + Delay;
    }
    return FHidden;
}

// ---------------------------------------------------------------------------
// Camera keys

TOutputCameraKey CameraKeyPush(TZRL_D3D_Renderer& R, int Key) {
    // The controller is held as a pointer to member, so one static table serves whichever renderer
    // is passed in. Opposite keys share a controller and differ in the sign of the target.
    struct TRow {
        int Key;
        TZRLInputController TZRL_D3D_Renderer::*Controller;
        float Target, Maximum;
        int Acceleration;
    };
    static const TRow rows[] = {
        {Qt::Key_Shift, &TZRL_D3D_Renderer::PositionY_Input, 10.0f, 100.0f, 50000},
        {Qt::Key_Control, &TZRL_D3D_Renderer::PositionY_Input, -10.0f, 100.0f, 50000},
        {Qt::Key_Left, &TZRL_D3D_Renderer::PositionX_Input, -10.0f, 100.0f, 50000},
        {Qt::Key_Right, &TZRL_D3D_Renderer::PositionX_Input, 10.0f, 100.0f, 50000},
        {Qt::Key_Up, &TZRL_D3D_Renderer::PositionZ_Input, 10.0f, 100.0f, 50000},
        {Qt::Key_Down, &TZRL_D3D_Renderer::PositionZ_Input, -10.0f, 100.0f, 50000},
        {Qt::Key_PageDown, &TZRL_D3D_Renderer::RotationZ_Input, -50.0f, 50.0f, 5000},
        {Qt::Key_Delete, &TZRL_D3D_Renderer::RotationZ_Input, 50.0f, 50.0f, 5000},
    };
    // A key outside the table yields a result with nothing but the key filled in; HandleKey reads
    // its null Controller as "not a camera key" and lets the event pass.
    for (const TRow& r : rows)
        if (r.Key == Key)
            return {Key, &(R.*r.Controller), r.Target, r.Maximum, r.Acceleration, 100};
    return {Key};
}

// ---------------------------------------------------------------------------
// The window

TFormQuovantaOutput::TFormQuovantaOutput(TQuovantaManager* Manager, TQuovantaOutputServices Services, QWidget* Owner)
    : TFormKTR(QStringLiteral("FormQuovantaOutput"), Owner, Qt::Window), FManager(Manager),
      FRenderer(Manager ? Manager->Renderer() : nullptr), FServices(std::move(Services)) {
    Log(QStringLiteral("Creating Screen window"));
    // Time and pointer position are read through these replaceable functions, by way of Now() and
    // Cursor(), so that the delays and zones can be driven with other values than the system's.
    Clock = [] { return ProgramClockMS(); };
    CursorPos = [] { return QCursor::pos(); };
    setWindowTitle(QStringLiteral("Screen"));
    // The renderer draws into a native surface over the whole client area.
    FSurface = new QWindow;
    FSurface->setObjectName(QStringLiteral("ScreenSurface"));
    // The surface is a QWindow of its own and receives mouse and key events itself, so the form
    // sees them through this filter and not through its own event handlers.
    FSurface->installEventFilter(this);
    // The container takes ownership of the surface, and the form owns the container, so neither is
    // deleted by hand.
    FContainer = QWidget::createWindowContainer(FSurface, this);
    FContainer->setObjectName(QStringLiteral("ScreenSurfaceContainer"));
    FContainer->setFocusPolicy(Qt::StrongFocus);
    setCentralWidget(FContainer);
    setMouseTracking(true);
    SetIsRenderedWindow(true);
    SetAcceptOLE_WM_DropFiles(true);
    SetOnDragDrop([this](QWidget*, const QStringList& Files, int X, int Y) {
        if (FServices.ProcessDroppedFiles)
            FServices.ProcessDroppedFiles(Files, mapToGlobal(QPoint(X, Y)));
    });
    // The stored values go straight into the fields, because SetStayOnTop and SetMaximizeToDesktop
    // would write a changed value back to the settings.
    FStayOnTop = GlobalSettings_ReadBool(SettingsSection, QStringLiteral("ScreenOnTop"), false);
    FMaximizeToDesktop = GlobalSettings_ReadBool(SettingsSection, QStringLiteral("MaximizeToDesktop"), false);
    SetUseDesktopRect(FMaximizeToDesktop);
    if (FMaximizeToDesktop)
        NeedsCheckBoundsRect = true;
    if (FRenderer)
        FRenderer->FScreenMaximizesToDesktop.store(FMaximizeToDesktop);
    // resizeEvent uses the caption bar and the enabling panel without testing them, so both have
    // to exist before the window is given its size.
    CreateControls();
    resize(640, 360);
    // Others place the window through its native window (the window
    // arrangements, remote commands, the renderer); the form follows, also
    // while it is hidden, so that showing it again keeps that place.
    winId();
    if (QWindow* w = windowHandle())
        for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
            connect(w, signal, this, [this] {
                QWindow* handle = windowHandle();
                // When the form itself was moved, both geometries already agree and nothing is
                // done. The flag stops the nested call that setGeometry causes by changing the
                // handle's position and size one signal at a time.
                if (FFollowingWindowHandle || !handle || handle->geometry() == geometry())
                    return;
                FFollowingWindowHandle = true;
                setGeometry(handle->geometry());
                FFollowingWindowHandle = false;
            });
    // With the next idle time set to now, the first idle pass runs in full instead of waiting out
    // the interval.
    const int64_t now = Now();
    NextIdleTime = now;
    FCursorHiding.Restart(now, 0);
    Log(QStringLiteral("Creating Screen window OK"));
}

TFormQuovantaOutput::~TFormQuovantaOutput() {
    // The manager frees the window after its renderer: neither is touched
    // any more, and the renderer's hooks find the window gone.
    FManager = nullptr;
    FRenderer = nullptr;
    // The surface is a descendant of the form and is destroyed later, by the base class
    // destructor; with the filter removed, events from its teardown no longer come to this object.
    if (FSurface)
        FSurface->removeEventFilter(this);
}

// Switches between the borderless fullscreen look and the windowed one. The windowed look is
// stored on the first call with true and given back on the next call with false; repeated calls of
// either kind do no harm to it.
void TFormQuovantaOutput::SetFullScreenLook(bool FullScreen) {
    // Read before the flags change, because Qt hides a window whose flags are changed and it then
    // has to be shown again.
    const bool visible = isVisible();
    if (FullScreen) {
        // Without the Kept test, a second call with true would overwrite the stored windowed look
        // with the fullscreen one.
        if (!FWindowedLook.Kept)
            FWindowedLook = {true, geometry(), windowFlags(), windowState()};
        if (windowState() != Qt::WindowNoState)
            setWindowState(Qt::WindowNoState);
        if (!(windowFlags() & Qt::FramelessWindowHint)) {
            setWindowFlag(Qt::FramelessWindowHint, true);
            if (visible)
                show();
        }
        return;
    }
    if (!FWindowedLook.Kept)
        return;
    // Restores in the order flags, geometry, state: changing flags can disturb the placement, and
    // a maximised state has to be applied on top of the normal geometry, not be overridden by it.
    FWindowedLook.Kept = false;
    if (windowFlags() != FWindowedLook.Flags) {
        setWindowFlags(FWindowedLook.Flags);
        if (visible)
            show();
    }
    if (FWindowedLook.Geometry.isValid())
        setGeometry(FWindowedLook.Geometry);
    setWindowState(FWindowedLook.States);
}

void TFormQuovantaOutput::Log(const QString& Text) const {
    GlobalLog(Text, true, false, QStringLiteral("KTR Screen"));
}

int64_t TFormQuovantaOutput::Now() const {
    return Clock ? Clock() : ProgramClockMS();
}

QPoint TFormQuovantaOutput::Cursor() const {
    return CursorPos ? CursorPos() : QCursor::pos();
}

std::shared_ptr<TZRL_RenderWindow> TFormQuovantaOutput::MakeRenderWindow() {
    // The native handle is needed for the render window below, so it is created here if the form
    // has none yet.
    if (!windowHandle())
        create();
    auto window = std::make_shared<TZRL_QtRenderWindow>(FSurface, windowHandle());
    // The render window is shared and can outlive the form. The QPointer turns null when the form
    // is destroyed, and a late request to place the frame then does nothing.
    window->PlaceFrame = [self = QPointer<TFormQuovantaOutput>(this)](const QRect& Bounds) {
        if (self)
            self->setGeometry(Bounds);
    };
    return window;
}

void TFormQuovantaOutput::AttachRendererHooks() {
    if (!FRenderer)
        return;
    // The renderer calls these from its own threads: the window is only
    // touched on the main thread.
    QPointer<TFormQuovantaOutput> self(this);
    // The call is posted to qApp and not to the form, since the form may be gone by the time it is
    // sent. The pointer is tested inside the posted function, on the main thread, where widgets
    // live and die.
    FRenderer->HideMouseCursorHook = [self] {
        QMetaObject::invokeMethod(qApp, [self] {
            if (self)
                self->CheckCursorVisibility(false);
        });
    };
    // This hook answers at once on the calling thread. It holds its own copy of the FMaximized
    // pointer and reads the atomic flag that changeEvent keeps up to date, without touching the
    // form.
    FRenderer->OutputWindowMaximizedHook = [maximized = FMaximized] { return maximized->load(); };
    FRenderer->OutputSetFullScreenHook = [self](bool FullScreen) {
        QMetaObject::invokeMethod(qApp, [self, FullScreen] {
            if (self && self->FManager)
                self->FManager->SetFullScreen(FullScreen);
        });
    };
}

// Creates one button and appends it to the caption bar's layout, so the order of the calls in
// CreateControls is the order on screen. Click may be empty for a button whose work is done
// elsewhere.
TZRLSpeedButton* TFormQuovantaOutput::AddButton(const char* Name, const QString& Caption, const QString& Hint,
                                                std::function<void()> Click) {
    auto* b = new TZRLSpeedButton(ZRLPanel_CaptionButtons);
    b->setObjectName(QLatin1String(Name));
    b->setText(Caption);
    b->setToolTip(Hint);
    // Tag holds the value a button last displayed. UpdateCaptionButtons compares against it and
    // rewrites texts and hints when the value differs.
    b->setProperty("Tag", qlonglong(0));
    b->SetFlat(true);
    // A group of its own, so that the button can show a down state.
    static int group = 1000;
    b->SetGroupIndex(++group);
    b->SetAllowAllUp(true);
    connect(b, &QAbstractButton::clicked, this, [Click = std::move(Click)] {
        if (Click)
            Click();
    });
    ZRLPanel_CaptionButtons->layout()->addWidget(b);
    return b;
}

void TFormQuovantaOutput::CreateControls() {
    Panel_EnableScreen = new TZRLPanel(this);
    Panel_EnableScreen->setObjectName(QStringLiteral("Panel_EnableScreen"));
    Panel_EnableScreen->SetCaption(QStringLiteral("Screen is disabled, double-click here to enable..."));
    Panel_EnableScreen->setAttribute(Qt::WA_NativeWindow);
    // The panel's mouse events go through eventFilter too, where a double-click on it enables the
    // output.
    Panel_EnableScreen->installEventFilter(this);
    Panel_EnableScreen->hide();

    ZRLPanel_CaptionButtons = new TZRLPanel(this);
    ZRLPanel_CaptionButtons->setObjectName(QStringLiteral("ZRLPanel_CaptionButtons"));
    // Over the native drawing surface only a native window shows.
    ZRLPanel_CaptionButtons->setAttribute(Qt::WA_NativeWindow);
    ZRLPanel_CaptionButtons->FullRepaint = true;
    auto* row = new QHBoxLayout(ZRLPanel_CaptionButtons);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);

    // The menus start empty and are filled by PreparePopup when they are about to open, so they
    // show the presets, modes and rates of that moment.
    const auto popup = [this](const char* Name) {
        auto* m = new TKTRPopupMenu(this);
        m->setObjectName(QLatin1String(Name));
        connect(m, &QMenu::aboutToShow, this, [this, name = QString::fromLatin1(Name)] { PreparePopup(name); });
        return m;
    };
    PopupMenu_quovanta_MultiheadPresets = popup("PopupMenu_quovanta_MultiheadPresets");
    PopupMenu_quovanta_AntiAliasingModes = popup("PopupMenu_quovanta_AntiAliasingModes");
    PopupMenu_quovanta_AvailableWarps = popup("PopupMenu_quovanta_AvailableWarps");
    PopupMenu_FullscreenRefreshrates = popup("PopupMenu_FullscreenRefreshrates");
    PopupMenu_Screen_FromMainForm = new QMenu(this);
    PopupMenu_Screen_FromMainForm->setObjectName(QStringLiteral("PopupMenu_Screen_FromMainForm"));
    connect(PopupMenu_Screen_FromMainForm, &QMenu::aboutToShow, this,
            [this] { PreparePopup(QStringLiteral("PopupMenu_Screen_FromMainForm")); });

    // Returns a click handler that looks the main window's action up when the button is pressed,
    // not when it is built. A missing lookup function or an unknown name makes the click do
    // nothing.
    const auto action = [this](const char* Name) {
        return [this, Name] {
            if (QAction* a = FServices.MainAction ? FServices.MainAction(QLatin1String(Name)) : nullptr)
                a->trigger();
        };
    };
    AddButton("ZRLSpeedButton_Fullscreen", QStringLiteral("select mode"),
              QStringLiteral("Switch to fullscreen mode (SPACE = Start / Pause, ESC or \"f\" = Back to windowed mode)"),
              [this] { RunCommand(QStringLiteral("MI_SwapFullscreenClick")); });
    AddButton("ZRLSpeedButton_ToggleInfos", QStringLiteral("i"), QStringLiteral("Show / Hide infos"),
              [this] { RunCommand(QStringLiteral("MI_InformationsClick")); });
    AddButton("ZRLSpeedButton_EnableMultiheadMode", QStringLiteral("Multi"), QStringLiteral("Enable Multihead mode"),
              [this] { RunCommand(QStringLiteral("Toggle_MultiheadMode")); });
    AddButton("ZRLSpeedButton_Select_MultiheadMode", QStringLiteral("ò"), QStringLiteral("Select current multihead mode"),
              [this] {
                  // A preset running in LAN server mode must not be switched from here, so the
                  // preset menu stays closed. RunCommand holds back its multihead commands for the
                  // same condition.
                  if (!(FServices.PresetInLanServerMode && FServices.PresetInLanServerMode()))
                      PopupAtCursor(QStringLiteral("PopupMenu_quovanta_MultiheadPresets"));
              });
    // The manager's switch, which leaves a preset that runs as LAN server be.
    AddButton("ZRLSpeedButton_SimulateMultiheadInWindowedMode", QStringLiteral("S"),
              QStringLiteral("Simulate multiple heads in windowed mode"), [this] {
                  if (FManager)
                      FManager->Toggle_WindowedMultihead();
              });
    AddButton("ZRLSpeedButton_AntiAliasing_Enabled", QStringLiteral("AA"), QString(),
              [this] { PopupAtCursor(QStringLiteral("PopupMenu_quovanta_AntiAliasingModes")); });
    AddButton("ZRLSpeedButton_GlobalWarp_Enable", QStringLiteral("Warp"),
              QStringLiteral("Enable Screen-warp (Only available if not in multihead mode)"),
              action(MainActionGlobalWarpEnabled));
    AddButton("ZRLSpeedButton_GlobalWarp_Select", QStringLiteral("ò"), QString(),
              [this] { PopupAtCursor(QStringLiteral("PopupMenu_quovanta_AvailableWarps")); });
    // The Screen menu's own resolution menu, filled as it opens.
    AddButton("ZRLSpeedButton_SelectFullscreenResolution", QStringLiteral("ò"),
              QStringLiteral("Select resolution for fullscreen mode"), [this] {
                  QAction* a = FServices.MainAction
                                   ? FServices.MainAction(QLatin1String(MainActionFullscreenResolution))
                                   : nullptr;
                  if (a && a->menu())
                      a->menu()->popup(Cursor());
              });
    AddButton("ZRLSpeedButton_RefreshRate", QStringLiteral("(100Hz)"), QStringLiteral("Fullscreen refresh rate"),
              [this] { PopupAtCursor(QStringLiteral("PopupMenu_FullscreenRefreshrates")); });
    AddButton("ZRLSpeedButton_ScreenSettingsDialog", QStringLiteral("C"),
              QStringLiteral("Open screen-settings dialog (showing Colormanagement page)..."),
              action(MainActionColormanagement));
    AddButton("ZRLSpeedButton_ScreenOnly", QStringLiteral("O"),
              QStringLiteral("Hide all other windows except screen"), action(MainActionScreenOnly));
    TZRLSpeedButton* move = AddButton("ZRLSpeedButton_MoveWindow", QStringLiteral("°"),
                                      QStringLiteral("Move window by dragging this button..."), nullptr);
    // This button has no click handler: press, move and release are followed in eventFilter to
    // drag the window.
    move->installEventFilter(this);
    AddButton("ZRLSpeedButton_HeadNrOfMultiheadToSim", QStringLiteral("All"),
              QStringLiteral("Select the preset´s head to show"), [this] {
                  if (FServices.ExecuteHeadsToShowDialog)
                      FServices.ExecuteHeadsToShowDialog();
              });
    ZRLPanel_CaptionButtons->adjustSize();
    // The bar starts hidden; UpdateCaptionButtons shows it when the pointer comes near.
    ZRLPanel_CaptionButtons->hide();
}

// Finds a caption button by the object name given in CreateControls, or returns null.
// UpdateCaptionButtons uses some of the results without a test, so a button has to be renamed in
// both places at once.
TZRLSpeedButton* TFormQuovantaOutput::Button(const QString& Name) const {
    return ZRLPanel_CaptionButtons->findChild<TZRLSpeedButton*>(Name);
}

QMenu* TFormQuovantaOutput::Menu(const QString& Name) const {
    return findChild<QMenu*>(Name);
}

// popup() returns at once and does not wait for a choice. Opening the menu emits aboutToShow,
// which makes PreparePopup fill it first.
void TFormQuovantaOutput::PopupAtCursor(const QString& Name) {
    if (QMenu* m = Menu(Name))
        m->popup(Cursor());
}

// Rebuilds the named menu just before it opens. Clearing a QMenu deletes the entries the menu
// owns, while actions borrowed from the main window are only taken out and stay alive for the next
// time.
void TFormQuovantaOutput::PreparePopup(const QString& Name) {
    QMenu* m = Menu(Name);
    if (!m)
        return;
    const auto mainAction = [this](const char* ActionName) {
        return FServices.MainAction ? FServices.MainAction(QLatin1String(ActionName)) : nullptr;
    };
    if (m == PopupMenu_quovanta_MultiheadPresets) {
        m->clear();
        if (FServices.AddMultiheadPresetItems)
            FServices.AddMultiheadPresetItems(m);
        m->addSeparator();
        for (const char* a : {MainActionWindowedMultihead, MainActionManagePresets})
            if (QAction* action = mainAction(a))
                m->addAction(action);
    } else if (m == PopupMenu_quovanta_AntiAliasingModes) {
        // Every quality of every multisampling type the device offers, as
        // the Screen menu lists them.
        if (FManager)
            Build_AntiAliasingModesSubMenu(*FManager, *m, nullptr);
        else
            m->clear();
    } else if (m == PopupMenu_quovanta_AvailableWarps) {
        m->clear();
        if (FServices.AddWarpPresetItems)
            FServices.AddWarpPresetItems(m);
        m->addSeparator();
        if (QAction* action = mainAction(MainActionGlobalWarpEdit))
            m->addAction(action);
    } else if (m == PopupMenu_FullscreenRefreshrates) {
        m->clear();
        // The menu has been cleared by now, so without a renderer it opens empty instead of
        // offering the rates of an earlier time.
        if (!FRenderer)
            return;
        // Taken from the last entry to the first; an entry's rate is its
        // leading number ("unchanged (Desktop: 60Hz)" sets none, 0).
        const QStringList rates = RefreshRates ? RefreshRates() : FRenderer->FAvailableRefreshRatesList;
        for (auto it = rates.crbegin(); it != rates.crend(); ++it) {
            // Collects digits up to the first other character: for "75Hz" it takes 7 and 5, stops
            // at H and gives 75. With no leading digit the text stays empty and toUInt() gives 0.
            QString digits;
            for (QChar ch : *it) {
                if (!ch.isDigit())
                    break;
                digits += ch;
            }
            const uint32_t rate = digits.toUInt();
            QAction* item = m->addAction(*it);
            item->setData(rate);
            // Tag is set to -1 to force a new label. The button's key is rate plus initialisation
            // count, so going from 60 with count 3 to 59 with count 4 would give 63 both times and
            // hide the change.
            connect(item, &QAction::triggered, this, [this, rate] {
                FRenderer->SetUsed_FullscreenMode_RefreshRate(rate);
                if (TZRLSpeedButton* b = Button(QStringLiteral("ZRLSpeedButton_RefreshRate")))
                    b->setProperty("Tag", qlonglong(-1));
            });
        }
    } else if (m == PopupMenu_Screen_FromMainForm) {
        m->clear();
        // Puts the main menu's own QAction objects into this menu, so checked and enabled states
        // are shared by both without copying.
        if (QMenu* source = FServices.MainScreenMenu ? FServices.MainScreenMenu() : nullptr)
            for (QAction* a : source->actions())
                m->addAction(a);
    }
}

// ---------------------------------------------------------------------------
// Properties and commands

void TFormQuovantaOutput::SetStayOnTop(bool Value) {
    if (Value == FStayOnTop)
        return;
    FStayOnTop = Value;
    // Makes UpdateStayOnTop act on its next turn instead of waiting for its regular check.
    NeedsUpdateStayOnTop = true;
    GlobalSettings_WriteBool(SettingsSection, QStringLiteral("ScreenOnTop"), Value);
}

void TFormQuovantaOutput::SetMaximizeToDesktop(bool Value) {
    if (Value != FMaximizeToDesktop) {
        FMaximizeToDesktop = Value;
        SetUseDesktopRect(Value);
        GlobalSettings_WriteBool(SettingsSection, QStringLiteral("MaximizeToDesktop"), Value);
    }
    // Stored even if the value is unchanged, which keeps the renderer's copy equal to the form's
    // whatever it held before.
    if (FRenderer)
        FRenderer->FScreenMaximizesToDesktop.store(Value);
}

// Ignores sizes that are not positive and the size the window already has. A window at x = 1000
// that shrinks from 640 to 500 pixels moves to x = 1140, and its right side stays at 1640.
void TFormQuovantaOutput::SetClientWindowSize(int aWidth, int aHeight) {
    if (aWidth <= 0 || aHeight <= 0 || (width() == aWidth && height() == aHeight))
        return;
    // The right edge stays where it is.
    setGeometry(QRect(x() + width() - aWidth, y(), aWidth, aHeight));
    // The renderer's output has the old size until it is initialised again; with the output
    // disabled there is nothing to renew yet.
    if (FManager && FManager->Enabled() && FRenderer)
        FRenderer->ForceReInitialize(QStringLiteral("Screen clientsize changed"), true, true);
}

// Runs a command by name. The result tells whether the name is known, not whether anything
// happened: a command without its manager, renderer or service still returns true, and false is
// kept for unknown names.
bool TFormQuovantaOutput::RunCommand(const QString& Name) {
    const bool lanServer = FServices.PresetInLanServerMode && FServices.PresetInLanServerMode();
    if (Name == QLatin1String("MI_StayontopClick")) {
        SetStayOnTop(!FStayOnTop);
    } else if (Name == QLatin1String("SetMaximizeToDesktop")) {
        SetMaximizeToDesktop(!FMaximizeToDesktop);
    } else if (Name == QLatin1String("MI_EnablequovantaClick")) {
        if (FManager)
            FManager->SetEnabled(!FManager->Enabled());
    } else if (Name == QLatin1String("MI_SwapFullscreenClick")) {
        // Switching modes needs a device that is ready, so the command does nothing while the
        // device is still missing.
        if (FManager && FRenderer && FRenderer->D3D_DeviceIfReady())
            FManager->SetFullScreen(!FManager->FullScreen());
    } else if (Name == QLatin1String("EscapeFullscreen")) {
        // Uses the same switch as the fullscreen button but only in one direction, so the command
        // can't turn fullscreen on.
        if (FManager && FManager->FullScreen())
            RunCommand(QStringLiteral("MI_SwapFullscreenClick"));
    } else if (Name == QLatin1String("MI_InformationsClick")) {
        if (FRenderer) {
            const bool info = !FRenderer->InfoMode.load();
            FRenderer->InfoMode.store(info);
            if (TZRLSpeedButton* b = Button(QStringLiteral("ZRLSpeedButton_ToggleInfos")))
                b->SetDown(!info);
        }
    } else if (Name == QLatin1String("Toggle_MultiheadMode")) {
        if (lanServer || !FManager || !FManager->Enabled() || !FServices.SetUseMultihead || !FServices.UseMultihead)
            return true;
        const bool use = !FServices.UseMultihead();
        FServices.SetUseMultihead(use);
        if (TZRLSpeedButton* b = Button(QStringLiteral("ZRLSpeedButton_EnableMultiheadMode")))
            b->SetDown(!use);
        if (FServices.IncPresetChangeTag)
            FServices.IncPresetChangeTag();
    } else if (Name == QLatin1String("OpenMultiheadPresetsManagerDialog")) {
        if (!lanServer && FServices.OpenGlobalSettings)
            FServices.OpenGlobalSettings(QStringLiteral("TabSheet_QuovantaSettings"), QStringLiteral("TabSheet_Multihead"));
    } else if (Name == QLatin1String("MI_ScreenSettingsClick")) {
        if (FServices.OpenGlobalSettings)
            FServices.OpenGlobalSettings(QStringLiteral("TabSheet_QuovantaSettings"), QString());
    } else if (Name == QLatin1String("MI_BlendoutClick")) {
        if (FManager)
            FManager->Toggle_BlendOutScreen();
    } else if (Name == QLatin1String("MI_MaximizedClick")) {
        if (isMaximized()) {
            showNormal();
        } else {
            showMaximized();
            NeedsCheckBoundsRect = true;
        }
    } else if (Name == QLatin1String("Gotozero1Click")) {
        if (FServices.GotoZero)
            FServices.GotoZero();
    } else if (Name == QLatin1String("MI_ReInitializeClick")) {
        if (FManager)
            FManager->ReInitialize();
    } else if (Name == QLatin1String("MI_RefreshClick")) {
        if (FManager)
            FManager->ForceReloadObjects(false);
    } else if (Name == QLatin1String("CameraToInitialPosition")) {
        if (FManager)
            FManager->ActiveCameraToInitialPosition();
    } else if (Name == QLatin1String("CameraToShowPosition")) {
        if (FManager)
            FManager->ActiveCameraToShowPosition();
    } else if (Name == QLatin1String("MI_EnableAllCamerasClick")) {
        if (FManager)
            FManager->Cameras_EnableAll();
    } else if (Name == QLatin1String("MakeAScreenShot")) {
        // Into the screenshots folder, once a fresh frame was drawn.
        if (FManager)
            FManager->MakeAScreenShot(QString(), std::numeric_limits<int32_t>::max(), true);
    } else if (Name == QLatin1String("MI_BrightnessFullscreenDefaultClick")) {
        if (FRenderer)
            FRenderer->SetBrightness_FullScreen(255);
    } else if (Name == QLatin1String("MI_BrightnessFullscreenMinusClick") ||
               Name == QLatin1String("MI_BrightnessFullscreenPlusClick")) {
        // The two step commands change the brightness by one and act only while the output is
        // really in fullscreen mode; the reset to 255 above has no such condition.
        if (FRenderer && FRenderer->FActuallyFullScreen.load())
            FRenderer->SetBrightness_FullScreen(FRenderer->FBrightness_FullScreen.load() +
                                                (Name.contains(QLatin1String("Plus")) ? 1 : -1));
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Events

bool TFormQuovantaOutput::eventFilter(QObject* Watched, QEvent* Event) {
    // While the program starts or closes, the events bypass the handlers below, which work with
    // the manager and the renderer.
    const bool passOn = FServices.StartingOrClosing && FServices.StartingOrClosing();
    if (passOn)
        return TFormKTR::eventFilter(Watched, Event);
    auto* moveButton = Button(QStringLiteral("ZRLSpeedButton_MoveWindow"));
    if (Watched == moveButton && moveButton) {
        // Moving the window by dragging the button, kept inside the area
        // the window maximises into.
        if (Event->type() == QEvent::MouseButtonPress) {
            LeftMouseButtonDown = static_cast<QMouseEvent*>(Event)->buttons() & Qt::LeftButton;
            if (LeftMouseButtonDown) {
                OldMausPos = Cursor();
                ZRLPanel_CaptionButtons->grabMouse();
            }
            return true;
        }
        if (Event->type() == QEvent::MouseMove && LeftMouseButtonDown) {
            const QPoint p = Cursor();
            // Moves by the step since the last event and then stores the new pointer position.
            // Measuring from the press position instead would add the whole distance again with
            // each event.
            move(pos() + (p - OldMausPos));
            OldMausPos = p;
            return true;
        }
        if (Event->type() == QEvent::MouseButtonRelease) {
            LeftMouseButtonDown = static_cast<QMouseEvent*>(Event)->buttons() & Qt::LeftButton;
            if (!LeftMouseButtonDown) {
                ZRLPanel_CaptionButtons->releaseMouse();
                // The window may leave the area during the drag and is brought back on release.
                // For a window larger than the area, the right and bottom tests come later and
                // decide.
                const QRect area = MaximizeRect(frameGeometry());
                QRect b = frameGeometry();
                if (b.left() < area.left())
                    b.moveLeft(area.left());
                if (b.right() > area.right())
                    b.moveRight(area.right());
                if (b.top() < area.top())
                    b.moveTop(area.top());
                if (b.bottom() > area.bottom())
                    b.moveBottom(area.bottom());
                // frameGeometry() and move() both refer to the outer frame, so the corrected
                // corner can be passed on without adding border sizes.
                if (b != frameGeometry())
                    move(b.topLeft());
            }
            return true;
        }
        return false;
    }
    if (Watched == FSurface || Watched == Panel_EnableScreen) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(Event);
            return HandleMousePress(e->button(), e->buttons(), e->globalPosition().toPoint());
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(Event);
            return HandleMouseRelease(e->button(), e->buttons(), e->globalPosition().toPoint());
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(Event);
            return HandleMouseMove(e->buttons(), e->globalPosition().toPoint());
        }
        case QEvent::MouseButtonDblClick:
            // A double-click on the panel switches the output on, while one on the surface
            // maximises or restores the window.
            if (Watched == Panel_EnableScreen) {
                RunCommand(QStringLiteral("MI_EnablequovantaClick"));
                return true;
            }
            return HandleDoubleClick(static_cast<QMouseEvent*>(Event)->buttons());
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* e = static_cast<QKeyEvent*>(Event);
            // A held key is one push that lasts until its release. Repeats are left out, as they
            // would start the same push over and over.
            if (e->isAutoRepeat())
                return false;
            // Escape is consumed only when the press really left fullscreen mode; otherwise it
            // stays available to others.
            if (e->key() == Qt::Key_Escape)
                return Event->type() == QEvent::KeyPress && HandleEscape();
            return HandleKey(e->key(), Event->type() == QEvent::KeyPress);
        }
        case QEvent::FocusIn:
            // Notes when the surface got the focus. HandleMousePress compares with this time to
            // tell an activating click from an intended one.
            WindowActivationTime = Now();
            break;
        default:
            break;
        }
    }
    return TFormKTR::eventFilter(Watched, Event);
}

bool TFormQuovantaOutput::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowActivate)
        WindowActivationTime = Now();
    // Moves that reach the form itself and not the surface take the same path, so sizing zones and
    // cursor hiding work there too.
    if (Event->type() == QEvent::MouseMove && !(FServices.StartingOrClosing && FServices.StartingOrClosing())) {
        auto* e = static_cast<QMouseEvent*>(Event);
        if (HandleMouseMove(e->buttons(), e->globalPosition().toPoint()))
            return true;
    }
    return TFormKTR::event(Event);
}

void TFormQuovantaOutput::showEvent(QShowEvent* Event) {
    TFormKTR::showEvent(Event);
    // Before the window is shown, Qt reports the frame equal to the client area, so the border
    // sizes can first be measured here.
    ComputeBorders();
}

void TFormQuovantaOutput::changeEvent(QEvent* Event) {
    TFormKTR::changeEvent(Event);
    if (Event->type() != QEvent::WindowStateChange)
        return;
    // Updates the shared atomic flag that the renderer's hook reads from its own thread.
    FMaximized->store(isMaximized());
    NeedsCheckBoundsRect = true;
    // The monitor-sized maximum is allowed while maximised or in fullscreen mode, including a
    // fullscreen switch that is about to happen. A minimised window keeps the setting it had.
    if (isMaximized())
        SetAllowMonitorRectMaximum(true);
    else if (!isMinimized())
        SetAllowMonitorRectMaximum(FManager && (FManager->FullScreen() || (FRenderer && FRenderer->FRenderFullscreen_NextTime.load())));
}

void TFormQuovantaOutput::resizeEvent(QResizeEvent* Event) {
    TFormKTR::resizeEvent(Event);
    // The bar is hidden during resizing and placed again 4 pixels from the top and right edges: in
    // a window 800 wide, a bar of 300 goes to x = 496. UpdateCaptionButtons shows it again when
    // the pointer is near.
    ZRLPanel_CaptionButtons->hide();
    ZRLPanel_CaptionButtons->adjustSize();
    ZRLPanel_CaptionButtons->move(width() - ZRLPanel_CaptionButtons->width() - 4, 4);
    Panel_EnableScreen->setGeometry(rect());
    // Shows the cursor and restarts its hiding time, since the surface has changed under a pointer
    // that may not have moved.
    CheckCursorVisibility(true);
}

void TFormQuovantaOutput::ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint) {
    if (FServices.ProcessDroppedFiles)
        FServices.ProcessDroppedFiles(FileNames, mapToGlobal(DropPoint));
}

// The borders are the difference between outer frame and client area: 656 x 399 around 640 x 360
// gives 16 and 39. A frameless window gives 0 for both.
void TFormQuovantaOutput::ComputeBorders() {
    const QRect frame = frameGeometry(), client = geometry();
    FFrame.BorderWidth = frame.width() - client.width();
    FFrame.BorderHeight = frame.height() - client.height();
}

QRect TFormQuovantaOutput::MaximizeRect(const QRect& Of) const {
    return GetMaximizeRect(Of, true, FMaximizeToDesktop);
}

// The ratio is kept only for a single output with a fixed ratio, when the user has asked for it
// and a project exists. Without a ProjectExists service a project is assumed.
bool TFormQuovantaOutput::KeepsAspect() const {
    return FManager && FRenderer && FManager->KeepAspectRatioInWindowMode() && !FRenderer->ActuallyUsingMultiheadMode() &&
           !FRenderer->AutoCalcAspectRatio() && (!FServices.ProjectExists || FServices.ProjectExists());
}

// A result of 0 stands for "no ratio known"; both aspect functions above then return the bounds
// unchanged.
double TFormQuovantaOutput::AspectRatio() const {
    return FRenderer ? double(FRenderer->AspectRatio_Screen()) : 0.0;
}

// Records which button started an action; the work follows in the move and release handlers. It
// returns false so that the press is still handled normally by its receiver.
bool TFormQuovantaOutput::HandleMousePress(Qt::MouseButton Button, Qt::MouseButtons Buttons, const QPoint& Global) {
    if (Button == Qt::LeftButton) {
        // A click that activated the window does nothing more.
        if (Now() - WindowActivationTime >= ClickDelayAfterActivationMS && !LeftMouseButtonDown) {
            LeftMouseButtonDown = true;
            OldMausPos = Global;
        }
    } else if (Button == Qt::RightButton && (Buttons & Qt::LeftButton)) {
        // A right press while left is held belongs to the play or pause gesture, so it ends the
        // left drag that was under way.
        LeftMouseButtonDown = false;
    }
    // Right counts as pressed only when left is not held, which keeps the pop-up menu from opening
    // after the two-button gesture.
    RightMouseButtonDown = (Buttons & Qt::RightButton) && !(Buttons & Qt::LeftButton);
    return false;
}

bool TFormQuovantaOutput::HandleMouseRelease(Qt::MouseButton Button, Qt::MouseButtons Buttons, const QPoint& Global) {
    if (Button == Qt::LeftButton) {
        // Ends a press or camera drag: the cursor comes back and the input controllers are reset,
        // so the camera doesn't keep turning.
        if (LeftMouseButtonDown || CameraDragging) {
            LeftMouseButtonDown = false;
            CameraDragging = false;
            unsetCursor();
            FSurface->unsetCursor();
            if (FRenderer)
                FRenderer->Reset_AllInputControllers();
        }
        // Both camera dragging and borderless sizing may hold the mouse grab, so it is released
        // here whichever of them ran.
        FSurface->setMouseGrabEnabled(false);
        SizingWindow = false;
        return false;
    }
    if (Button == Qt::RightButton) {
        if ((Buttons & Qt::LeftButton) && Now() - WindowActivationTime >= ClickDelayAfterActivationMS) {
            // Left held, right clicked: play or pause.
            if (FServices.SetPlaying && FServices.Playing)
                FServices.SetPlaying(!FServices.Playing());
            RightMouseButtonDown = false;
            return true;
        }
        // The menu opens only for a right click that began here, with no other main button still
        // held, and not over an enabled fullscreen output.
        const bool windowed = !FManager || !FManager->Enabled() || !FManager->FullScreen();
        if (RightMouseButtonDown && windowed && !(Buttons & (Qt::LeftButton | Qt::RightButton)))
            PopupMenu_Screen_FromMainForm->popup(Global);
        RightMouseButtonDown = false;
    }
    return false;
}

// Handles one movement in order of priority: cursor hiding first, then camera dragging, then
// borderless sizing. Returns true when the movement was used up by one of the last two.
bool TFormQuovantaOutput::HandleMouseMove(Qt::MouseButtons Buttons, const QPoint& Global) {
    const int64_t now = Now();
    const int64_t delay = FManager ? FManager->MouseHidingDelay() : 2000;
    FCursorHiding.MouseMoved(Global, now, delay);
    if (FRenderer && (std::abs(Global.x() - OldMausPos.x()) > 1 || std::abs(Global.y() - OldMausPos.y()) > 1))
        FRenderer->SetPickActualAddress(-1);
    // Clears a right press whose release went to another window; otherwise it would block sizing
    // and could open the menu later.
    if (!(Buttons & (Qt::LeftButton | Qt::RightButton)))
        RightMouseButtonDown = false;

    // Camera dragging with the left button held over the output.
    const bool cameraControl = FManager && FManager->UserCameraControlActive();
    if (LeftMouseButtonDown && (Buttons & Qt::LeftButton) && !SizingWindow && cameraControl && FRenderer &&
        FSurface->geometry().contains(FSurface->mapFromGlobal(Global))) {
        // The first movement only starts the drag: it hides the pointer, grabs the mouse and fixes
        // the anchor point. Turning begins with the next movement.
        if (!CameraDragging) {
            CameraDragging = true;
            FSurface->setCursor(Qt::BlankCursor);
            FSurface->setMouseGrabEnabled(true);
            OldMausPos = Global;
            return true;
        }
        // The distance from the anchor sets the turning target: 8 pixels to the right give 40. The
        // vertical difference is taken the other way round, since screen y grows downwards and
        // moving up should give a positive value.
        TZRL_D3D_Renderer::Init_InputController(FRenderer->RotationX_Input, 5.0f * float(Global.x() - OldMausPos.x()),
                                                100.0f, 500, 500, 100);
        TZRL_D3D_Renderer::Init_InputController(FRenderer->RotationY_Input, 5.0f * float(OldMausPos.y() - Global.y()),
                                                100.0f, 500, 500, 100);
        // Puts the hidden pointer back on the anchor, so a long turn isn't stopped by the edge of
        // the screen and the next distance is again measured from the same point.
        QCursor::setPos(OldMausPos);
        return true;
    }
    // Ends a camera drag whose button release was not delivered to the surface.
    if (CameraDragging && !(Buttons & Qt::LeftButton)) {
        CameraDragging = false;
        FSurface->unsetCursor();
    }

    // Sizing and moving without borders.
    Oldmp = mp;
    mp = Global;
    // A minimised, maximised or fullscreen window has no edges to drag, and a right press has its
    // own meaning.
    if (RightMouseButtonDown || isMinimized() || isMaximized() || (FManager && FManager->FullScreen())) {
        SizingWindow = false;
        return false;
    }
    // With the left button up, the zone under the pointer is looked up and remembered. The
    // following drag uses this remembered FZone, so it keeps to the same edge even if the pointer
    // leaves the strip. A window with a frame is sized by the system instead.
    if (!(Buttons & Qt::LeftButton)) {
        if (!(windowFlags() & Qt::FramelessWindowHint)) {
            SizingWindow = false;
            return false;
        }
        FZone = SizingZoneAt(frameGeometry(), Global);
        SizingWindow = FZone.Any();
        // Outside the zones the shape is reset unless the cursor is hidden, because resetting it
        // then would make a resting pointer reappear.
        if (SizingWindow)
            FSurface->setCursor(SizingCursor(FZone));
        else if (!CursorHidden())
            FSurface->unsetCursor();
        return false;
    }
    // A sizing drag without a real step is still reported as handled; a left drag that began
    // outside the zones is not.
    if (!SizingWindow || mp == Oldmp)
        return SizingWindow;
    FSurface->setMouseGrabEnabled(true);
    // SizingWindow is set for frameless windows only, so here the frame equals the client area.
    // That is why zero frame metrics are passed on below and the result can go to setGeometry.
    QRect b = frameGeometry();
    const QPoint d = mp - Oldmp;
    if (FZone.Left)
        b.setLeft(b.left() + d.x());
    if (FZone.Width)
        b.setRight(b.right() + d.x());
    if (FZone.Top)
        b.setTop(b.top() + d.y());
    if (FZone.Height)
        b.setBottom(b.bottom() + d.y());
    const QRect area = MaximizeRect(b);
    if (KeepsAspect())
        b = AspectSizingRect(b, area, AspectRatio(), {}, FZone, Global);
    b = b.intersected(area);
    // Rejects sizes of 16 pixels or less, including the negative ones that arise when an edge is
    // dragged past the opposite one; the window then keeps its last size.
    if (b.width() > 16 && b.height() > 16)
        setGeometry(b);
    return true;
}

// Switches between maximised and normal while the output is enabled, windowed and its device is
// ready. A held right button excludes it, so fast two-button clicks don't resize the window.
bool TFormQuovantaOutput::HandleDoubleClick(Qt::MouseButtons Buttons) {
    if (!FManager || !FManager->Enabled() || !FRenderer || !FRenderer->D3D_DeviceIfReady() || (Buttons & Qt::RightButton))
        return false;
    if (!FManager->FullScreen()) {
        if (isMaximized()) {
            showNormal();
        } else {
            showMaximized();
            NeedsCheckBoundsRect = true;
        }
    }
    if (FServices.WindowManagerState && FServices.SetWindowManagerState && FServices.WindowManagerState() == 0)
        FServices.SetWindowManagerState(1);
    return true;
}

bool TFormQuovantaOutput::HandleEscape() {
    // Escape over the fullscreen output brings the windowed output back.
    if (!FManager || !FManager->FullScreen())
        return false;
    RunCommand(QStringLiteral("EscapeFullscreen"));
    return true;
}

// A press pushes the key's controller towards its target, and the release sets the target back to
// 0. Returning false leaves a key that does not steer the camera to others.
bool TFormQuovantaOutput::HandleKey(int Key, bool Down) {
    if (!FManager || !FRenderer)
        return false;
    if (Down) {
        // Camera control is tested for the press only. If it is switched off while a key is held,
        // the release still ends the push.
        if (!FManager->UserCameraControlActive())
            return false;
        const TOutputCameraKey push = CameraKeyPush(*FRenderer, Key);
        if (!push.Controller)
            return false;
        // The keys fly the active scene's own camera from where it is drawn.
        if (TQuovanta_SceneDevice* scene = FManager->Quovanta_ActiveSceneDevice())
            scene->SetFreeCameraMode(true);
        TZRL_D3D_Renderer::Init_InputController(*push.Controller, push.Target, push.Maximum, push.AccelerationMS,
                                                push.DecelerationMS, 0);
        return true;
    }
    const TOutputCameraKey push = CameraKeyPush(*FRenderer, Key);
    if (!push.Controller)
        return false;
    TZRL_D3D_Renderer::Init_InputController(*push.Controller, 0.0f);
    return true;
}

// ---------------------------------------------------------------------------
// Cursor and idle pass

void TFormQuovantaOutput::CheckCursorVisibility(bool ForceVisible) {
    if (isMinimized())
        return;
    if (FServices.WindowManagerState) {
        const int state = FServices.WindowManagerState();
        // In the other window manager states the cursor is left as it is.
        if (state != 0 && state != 4)
            return;
    }
    const int64_t now = Now();
    const int64_t delay = FManager ? FManager->MouseHidingDelay() : 2000;
    const QPoint p = Cursor();
    // Shown anew (resized, released), the cursor rests from where it is
    // now: the window may not have seen the pointer's last move (it moved
    // over another window, or the window moved under it).
    if (ForceVisible)
        FCursorHiding.Restart(now, delay, p);
    const bool allowed = FRenderer && FRenderer->FHideCursor.load() && FRenderer->D3D_DeviceIfReady();
    // MouseInRenderScreen is called only when hiding is allowed, which also makes sure that the
    // renderer exists.
    const bool over = allowed && FRenderer->MouseInRenderScreen(p);
    const bool hidden = FCursorHiding.Check(now, delay, allowed, over, p);
    const bool blank = FSurface->cursor().shape() == Qt::BlankCursor;
    // Compares with the surface's real shape as well as the stored flag. HandleMouseMove sets
    // shapes of its own for sizing and dragging, and the flag alone would not reveal such a
    // change.
    if (hidden == mCursorHidden && hidden == blank)
        return;
    mCursorHidden = hidden;
    if (hidden)
        FSurface->setCursor(Qt::BlankCursor);
    else
        FSurface->unsetCursor();
}

void TFormQuovantaOutput::IdleAction(int64_t IdleTime) {
    // The form's own pass runs at most once per 250 ms, while the base class gets each call. After
    // a pass at 1000, calls before 1250 go to the base class alone.
    if (IdleTime < NextIdleTime) {
        TFormKTR::IdleAction(IdleTime);
        return;
    }
    IdleActionForced(IdleTime);
}

void TFormQuovantaOutput::IdleActionForced(int64_t IdleTime) {
    // Showing the window or changing its flags can process events and lead back here; the running
    // flag stops such a nested pass. The manager test also covers UpdateCaptionButtons, which uses
    // it without asking.
    if ((FServices.StartingOrClosing && FServices.StartingOrClosing()) || FIdleRunning || !FManager)
        return;
    FIdleRunning = true;
    try {
        // Set before the work, so a pass that fails with an exception also waits for the normal
        // interval instead of failing at once again.
        NextIdleTime = IdleTime + IdlePassMS;
        UpdateStayOnTop(IdleTime);
        const bool actuallyFullScreen = FRenderer && FRenderer->FActuallyFullScreen.load();
        // Without a StartupFinished service the start is taken as finished.
        if (!FServices.StartupFinished || FServices.StartupFinished())
            UpdateCaptionButtons(IdleTime);
        if (actuallyFullScreen) {
            const QString caption =
                QStringLiteral("quovanta fullscreen ") +
                FRenderer->GetFullscreenModesDescription(FRenderer->FUsed_FullscreenModeIndex.load(), false, true, true, -1);
            if (windowTitle() != caption)
                setWindowTitle(caption);
        } else if (!isMinimized()) {
            UpdateAspect();
            // Brings the base class's fitting rule in line with the setting and asks for a new
            // check of the bounds only when it has changed.
            if (UseFitClientRectToDesktopRect() != FMaximizeToDesktop) {
                SetUseFitClientRectToDesktopRect(FMaximizeToDesktop);
                NeedsCheckBoundsRect = true;
            }
            UpdateBordersAndState();
            // Gives the window its normal title back after fullscreen mode has replaced it with
            // the mode description.
            if (!(windowFlags() & Qt::FramelessWindowHint) && windowTitle() != QLatin1String("Screen"))
                setWindowTitle(QStringLiteral("Screen"));
        }
        CheckCursorVisibility(false);
    } catch (const std::exception& e) {
        // Logged and not passed on, so the running flag below is cleared and later passes can run.
        Log(QStringLiteral("TFormQuovantaOutput.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
    FIdleRunning = false;
    TFormKTR::IdleAction(IdleTime);
}

void TFormQuovantaOutput::UpdateStayOnTop(int64_t IdleTime) {
    // While another program is active the window isn't raised, so it doesn't cover that program's
    // windows.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    if (IdleTime < NextCheckStayOnTopTime && !NeedsUpdateStayOnTop)
        return;
    NextCheckStayOnTopTime = IdleTime + StayOnTopCheckMS;
    const bool modal = FServices.ModalWindowOpen && FServices.ModalWindowOpen();
    if (!FStayOnTop || (FRenderer && FRenderer->FActuallyFullScreen.load()) || modal) {
        // Clearing FStayOnTopSet makes the next eligible check go through to the raise, even if
        // the window is active then.
        FStayOnTopSet = NeedsUpdateStayOnTop = false;
        return;
    }
    // Raised (never made topmost) unless it is on top already or a menu or
    // hint of the program is.
    if (!NeedsUpdateStayOnTop && FStayOnTopSet && (QApplication::activePopupWidget() || isActiveWindow()))
        return;
    NeedsUpdateStayOnTop = false;
    FStayOnTopSet = true;
    if (FRenderer && FRenderer->RenderAPI_IsD3D11())
        return;
    raise();
}

void TFormQuovantaOutput::UpdateAspect() {
    // Leaves alone windows that are fullscreen, about to become so, maximised or minimised,
    // because their size is not the user's free choice.
    if (!FRenderer || FRenderer->FullScreen() || FRenderer->FRenderFullscreen_NextTime.load() ||
        windowState() != Qt::WindowNoState || !KeepsAspect())
        return;
    ComputeBorders();
    const QRect bounds = frameGeometry();
    const QRect corrected = AspectCorrectedBounds(bounds, geometry().size(), AspectRatio(), FFrame, MaximizeRect(bounds));
    // AspectCorrectedBounds works on the outer frame and resize() sets the client size, so the
    // borders are taken off again. With a 16 x 39 frame, bounds of 656 x 399 become 640 x 360.
    if (corrected != bounds)
        resize(corrected.width() - FFrame.BorderWidth, corrected.height() - FFrame.BorderHeight);
}

void TFormQuovantaOutput::UpdateBordersAndState() {
    if (isMinimized() || !FManager)
        return;
    const bool noBorders = windowFlags() & Qt::FramelessWindowHint;
    const bool maximized = isMaximized();
    // Maximised over the whole desktop the window keeps its frame (the
    // client area fills the desktop); maximised on its monitor it has none
    // while "No borders when maximized" is on.
    const bool wantNoBorders = maximized ? FManager->NoBordersIfMaximized() && !FMaximizeToDesktop
                                         : FManager->NoBordersIfWindowed();
    // Does nothing while the frame already matches the settings. The first pass goes through
    // regardless and records the windowed bounds once.
    if (!IsFirstMaximizing && noBorders == wantNoBorders)
        return;
    IsFirstMaximizing = false;
    // The client rectangle is kept before the frame changes, so that the picture stays in place
    // and keeps its size when borders are added or removed.
    if (!maximized)
        FWindowed_BoundsRect = geometry();
    if (noBorders != wantNoBorders) {
        const bool visible = isVisible();
        // Changing the flags makes Qt hide and rebuild the window, so its state is set again
        // afterwards and it is shown if it was visible before.
        const Qt::WindowStates state = windowState();
        setWindowFlag(Qt::FramelessWindowHint, wantNoBorders);
        setWindowState(state);
        if (visible)
            show();
        ComputeBorders();
        if (maximized)
            NeedsCheckBoundsRect = true;
        else if (FWindowed_BoundsRect.isValid())
            setGeometry(FWindowed_BoundsRect);
    }
}

// Shows or hides the caption bar, then brings the buttons up to date. Hints and most labels are
// rewritten only when the value kept in a button's Tag differs, so an idle pass with no change
// costs little.
void TFormQuovantaOutput::UpdateCaptionButtons(int64_t IdleTime) {
    const bool actuallyFullScreen = FRenderer && FRenderer->FActuallyFullScreen.load();
    // 1. The bar shows while the pointer is near it and a while after.
    if (actuallyFullScreen || CursorHidden()) {
        ZRLPanel_CaptionButtons->hide();
    } else {
        const QPoint p = mapFromGlobal(Cursor());
        // Widens the bar's rectangle to the zone that calls it up. In a window of 800 x 600 with
        // the bar at x = 496, the zone runs from x = 446 to the right edge and from y = -30 to
        // 300; the negative top takes in the title bar.
        QRect zone = ZRLPanel_CaptionButtons->geometry();
        zone.setTop(-30);
        zone.setLeft(zone.left() - 50);
        zone.setRight(width());
        zone.setBottom(height() / 2);
        if (zone.contains(p)) {
            if (!ZRLPanel_CaptionButtons->isVisible()) {
                if (QAction* a = FServices.MainAction
                                     ? FServices.MainAction(QLatin1String(MainActionScreenOnly))
                                     : nullptr)
                    Button(QStringLiteral("ZRLSpeedButton_ScreenOnly"))->SetDown(a->isChecked());
                ZRLPanel_CaptionButtons->show();
                ZRLPanel_CaptionButtons->raise();
            }
            Next_CaptionButtonsHideTime = IdleTime + CaptionButtonsKeepMS;
        } else if (ZRLPanel_CaptionButtons->isVisible()) {
            // Over the picture the bar goes at once. The keep time matters when the pointer has
            // left the window, for example on its way back to the bar.
            const bool overRenderArea = rect().contains(p) && !ZRLPanel_CaptionButtons->geometry().contains(p);
            if (IdleTime >= Next_CaptionButtonsHideTime || overRenderArea)
                ZRLPanel_CaptionButtons->hide();
        }
    }
    Panel_EnableScreen->setVisible(!FManager->Enabled());
    // The panel covers the whole client area and has to lie above the drawing surface to receive
    // the double-click.
    if (Panel_EnableScreen->isVisible())
        Panel_EnableScreen->raise();
    // What follows reads from the renderer and describes the windowed output, so it ends here in
    // fullscreen mode, when minimised or without a renderer.
    if (actuallyFullScreen || isMinimized() || !FRenderer)
        return;
    TZRL_D3D_Renderer& r = *FRenderer;
    const auto tag = [](TZRLSpeedButton* b) { return b->property("Tag").toLongLong(); };
    const auto setTag = [](TZRLSpeedButton* b, qlonglong v) { b->setProperty("Tag", v); };

    if (TZRLSpeedButton* b = Button(QStringLiteral("ZRLSpeedButton_ScreenOnly"))) {
        if (QAction* a =
                FServices.MainAction ? FServices.MainAction(QLatin1String(MainActionScreenOnly)) : nullptr) {
            // The action's hint is copied once, as Tag goes from 0 to 1; the down state below
            // follows the action on every pass.
            if (tag(b) == 0) {
                b->setToolTip(a->toolTip());
                setTag(b, 1);
            }
            b->SetDown(a->isChecked());
        }
    }
    Button(QStringLiteral("ZRLSpeedButton_ToggleInfos"))->SetDown(r.InfoMode.load());
    if (TZRLSpeedButton* b = Button(QStringLiteral("ZRLSpeedButton_Fullscreen"))) {
        const int32_t index = r.FUsed_FullscreenModeIndex.load();
        if (index >= 0 && index < r.FullscreenModesCount() && index != tag(b)) {
            setTag(b, index);
            b->setText(r.GetFullscreenModesDescription(index, false, false, true, -1));
        }
    }
    if (TZRLSpeedButton* b = Button(QStringLiteral("ZRLSpeedButton_RefreshRate"))) {
        const uint32_t rate = r.FUsed_FullscreenMode_RefreshRate.load();
        // The count is part of the key so that a new initialisation also refreshes the label: the
        // desktop rate shown in it may have changed while the chosen rate stayed the same.
        const qlonglong key = qlonglong(rate) + r.FGlobal_InitializationsCount.load();
        if (key != tag(b)) {
            setTag(b, key);
            const QString desktop =
                QString::number(DesktopRefreshRate ? DesktopRefreshRate() : r.FCurrentDisplayMode.RefreshRate);
            // A chosen rate reads "75Hz". A rate of 0 means none is chosen, and the desktop's rate
            // is then shown in brackets, as in "(60Hz)".
            b->setText(rate ? QString::number(rate) + QStringLiteral("Hz") : QStringLiteral("(") + desktop + QStringLiteral("Hz)"));
            b->setToolTip(QStringLiteral("Fullscreen refresh rate: ") + QString::number(rate) + QStringLiteral("Hz\r\n(Desktop: ") +
                          desktop + QStringLiteral("Hz"));
        }
    }
    Button(QStringLiteral("ZRLSpeedButton_SimulateMultiheadInWindowedMode"))->SetDown(r.FWindowedMultihead.load());
    if (TZRLSpeedButton* b = Button(QStringLiteral("ZRLSpeedButton_HeadNrOfMultiheadToSim"));
        b && FServices.PresetChangeTag && FServices.PresetChangeTag() != tag(b)) {
        setTag(b, FServices.PresetChangeTag());
        const QString heads = FServices.HeadsToShowDescription ? FServices.HeadsToShowDescription() : QStringLiteral("All");
        b->setText(heads);
        b->setToolTip(QStringLiteral("Select the preset´s head(s) to show.\r\nCurrently: ") + heads);
        b->SetDown(FServices.HeadsSelected && FServices.HeadsSelected());
    }
    if (TZRLSpeedButton* b = Button(QStringLiteral("ZRLSpeedButton_EnableMultiheadMode"))) {
        const bool use = FServices.UseMultihead && FServices.UseMultihead();
        if (b->GetDown() != use)
            b->SetDown(use);
        const qlonglong presetTag = FServices.PresetChangeTag ? FServices.PresetChangeTag() : 0;
        if (presetTag != tag(b)) {
            setTag(b, presetTag);
            b->setToolTip(QStringLiteral("Enable Multihead mode (Multi monitor)\r\n") +
                          (FServices.PresetName ? FServices.PresetName() : QString()) + QStringLiteral("\r\n\r\n") +
                          (FServices.PresetDescription ? FServices.PresetDescription() : QString()));
        }
    }
    const bool multihead = r.ActuallyUsingMultiheadMode();
    for (const char* name : {"ZRLSpeedButton_SimulateMultiheadInWindowedMode", "ZRLSpeedButton_HeadNrOfMultiheadToSim",
                             "ZRLSpeedButton_EnableMultiheadMode", "ZRLSpeedButton_Select_MultiheadMode"})
        Button(QLatin1String(name))->setEnabled(true);
    TZRLSpeedButton* warp = Button(QStringLiteral("ZRLSpeedButton_GlobalWarp_Enable"));
    TZRLSpeedButton* warpSelect = Button(QStringLiteral("ZRLSpeedButton_GlobalWarp_Select"));
    // The screen warp works on a single output, so both warp buttons are disabled while multihead
    // is really in use.
    warp->setEnabled(!multihead);
    warpSelect->setEnabled(!multihead);
    warp->SetDown(FServices.GlobalWarpEnabled && FServices.GlobalWarpEnabled());
    if (FServices.WarpChangeTag && FServices.WarpChangeTag() != tag(warp)) {
        setTag(warp, FServices.WarpChangeTag());
        warp->setToolTip(QStringLiteral("Screen-warp: [") + (FServices.GlobalWarpName ? FServices.GlobalWarpName() : QString()) +
                         QStringLiteral(" ]"));
        warpSelect->setToolTip(QStringLiteral("Select screen-warp..."));
    }
    if (TZRLSpeedButton* b = Button(QStringLiteral("ZRLSpeedButton_AntiAliasing_Enabled"))) {
        const uint32_t type = uint32_t(r.FUsed_MultisamplingType.load());
        const uint32_t quality = r.FUsed_MultisamplingQuality.load();
        const qlonglong key = qlonglong(type) + 16 * qlonglong(quality);
        // Type 0 with quality 0 gives the key 0, which equals the initial Tag. The Shown property
        // makes sure the label is written the first time all the same. Otherwise type 4 with
        // quality 2, for example, gives 4 + 32 = 36.
        if (!b->property("Shown").toBool() || key != tag(b)) {
            b->setProperty("Shown", true);
            setTag(b, key);
            b->SetDown(type != D3DMULTISAMPLE_NONE);
            if (quality) {
                b->setText(MultiSampleTypeToStr(type, true) + QString::number(quality));
                b->setToolTip(QStringLiteral("Antialiasing: ") + MultiSampleTypeToStr(type, false) + QStringLiteral("(") +
                              QString::number(quality) + QStringLiteral(")"));
            } else {
                b->setText(MultiSampleTypeToStr(type, true));
                b->setToolTip(type == D3DMULTISAMPLE_NONE ? QStringLiteral("Antialiasing: OFF")
                                                          : QStringLiteral("Antialiasing: ") + MultiSampleTypeToStr(type, false));
            }
        }
    }
    // New texts change the width of the bar, so its size is computed again and its right edge is
    // set back to 4 pixels from the window's edge.
    ZRLPanel_CaptionButtons->adjustSize();
    ZRLPanel_CaptionButtons->move(width() - ZRLPanel_CaptionButtons->width() - 4, 4);
}

} // namespace marlith
