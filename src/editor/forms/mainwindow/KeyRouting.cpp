/*
 * Routes key presses from an application-wide event filter to one outcome each: a step back, a
 * playback command, a shortcut or the focused field. eventFilter sees a key first as a
 * ShortcutOverride, where it accepts the keys the routing wants, and then as a KeyPress, which it
 * hands to HandleKeyPress. Both stages call GatherInput, which reads widgets and hooks into a
 * TKeyRouteInput, and RouteKeyDown, which decides from that input alone, so they agree as long as
 * the state does not change in between. HandleKeyPress carries the decision out through Hooks, or
 * through RunShortCutRouting, which searches menus and actions in a fixed order.
 */
#include "editor/forms/mainwindow/KeyRouting.h"

#include "core/Globale_Definitionen_Texts.h"
#include "core/forms/MouseUpDownEdit_Base.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "ui/WindowFramework.h"
#include "ui/forms/Form_KTRDialog.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

namespace marlith {

// The result tells the caller whether the key is taken, which is what ends its search. Null
// entries and separators are passed over.
bool ExecuteMenuShortCut(const QList<QAction*>& Items, const QKeySequence& Key, bool AutoRepeat) {
    for (QAction* a : Items) {
        if (!a || a->isSeparator())
            continue;
        // An action that opens a submenu is not compared with Key itself: its leaves are searched,
        // and if none takes the key the search goes on behind it.
        if (QMenu* sub = a->menu()) {
            if (ExecuteMenuShortCut(sub->actions(), Key, AutoRepeat))
                return true;
            continue;
        }
        // A disabled match does not end the search, so a later enabled item with the same key can
        // still run. ExecuteActionShortCut differs here.
        if (a->isEnabled() && a->shortcuts().contains(Key)) {
            // A held key on an item that does not repeat triggers nothing but still returns true,
            // otherwise the search would go on and run a later item with the same key.
            if (!AutoRepeat || a->autoRepeat())
                a->trigger();
            return true;
        }
    }
    return false;
}

bool ExecuteActionShortCut(const QList<QAction*>& Actions, const QKeySequence& Key, bool AltGr, bool AutoRepeat) {
    // False rather than true: the key is not consumed here, and RunShortCutRouting goes on to the
    // menus.
    if (AltGr)
        return false;
    for (QAction* a : Actions) {
        if (!a || !a->shortcuts().contains(Key))
            continue;
        // The first action that names the key decides. If it is disabled, later actions with the
        // same key are not tried, and false lets the caller turn to the main menu.
        if (!a->isEnabled())
            return false;
        if (!AutoRepeat || a->autoRepeat())
            a->trigger();
        return true;
    }
    return false;
}

namespace {
// RouteKeyDown asks this only while Ctrl is down without Alt. Shift is not looked at, so
// Ctrl+Shift+1 counts as well when Qt reports it as Key_Exclam.
bool KeyRoutingIsCtrlDigit(int Key) {
    switch (Key) {
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
    case Qt::Key_5:
    // The same keys with Shift on common layouts.
    case Qt::Key_Exclam:
    case Qt::Key_At:
    case Qt::Key_QuoteDbl:
    case Qt::Key_NumberSign:
    case Qt::Key_section:
    case Qt::Key_Dollar:
    case Qt::Key_Percent:
    // KeyOem5 is the backslash key, and Key_Bar is what that key gives with Shift on a US
    // keyboard.
    case KeyOem5:
    case Qt::Key_Bar:
        return true;
    default:
        return false;
    }
}
} // namespace

// The order of the tests is the priority, and the first that applies wins. It reads nothing but In
// and has no side effects, which lets eventFilter ask for the decision once at the override and
// HandleKeyPress again at the press.
TKeyRouteDecision RouteKeyDown(const TKeyRouteInput& In) {
    TKeyRouteDecision d;
    const bool noMods = !In.Shift && !In.Ctrl && !In.Alt;
    // Fills in the route and returns a copy of d; a PresenterKeyIndex set before the call is kept.
    auto done = [&](TKeyRoute R, bool Handled) {
        d.Route = R;
        d.Handled = Handled;
        return d;
    };
    // Stands before the text-input test, so Delete clears the parameter text even while a field
    // has the focus, whatever the modifiers. With no parameter text, Delete goes on like an
    // ordinary key.
    if (In.Key == Qt::Key_Delete && !In.ParameterStringEmpty)
        return done(TKeyRoute::ClearParameterString, true);
    // In presenter mode a plain Esc ends here and does not reach the steps below; Shift+Esc,
    // having a modifier, still does.
    if (In.PresenterMode && noMods && (In.Key == Qt::Key_Escape || In.Key == Qt::Key_F5)) {
        if (In.PresenterAlwaysToggle)
            return done(TKeyRoute::PresenterToggle, true);
        return done(In.Key == Qt::Key_Escape ? TKeyRoute::PresenterPause : TKeyRoute::PresenterStart, true);
    }
    // One press takes back one thing. With the output in fullscreen and a field focused, Esc gives
    // EscLeaveFullscreen; a later Esc, once neither output test applies, gives EscDropFocus. The
    // block returns on every path, so the code below never sees Esc.
    if (In.Key == Qt::Key_Escape) {
        if (!In.ParameterStringEmpty)
            return done(TKeyRoute::EscClearParameterString, true);
        if (In.OutputEnabled && In.OutputFullscreen)
            return done(TKeyRoute::EscLeaveFullscreen, true);
        if (In.OutputEnabled && In.OutputWindowMaximizedActive)
            return done(TKeyRoute::EscOutputWindowNormal, true);
        if (In.ActiveFormHasFocusedControl)
            return done(TKeyRoute::EscDropFocus, true);
        if (In.ScreenOnlyChecked)
            return done(TKeyRoute::EscRestoreWindows, true);
        if (In.ActiveFormIsOtherPlainWindow)
            return done(TKeyRoute::EscActivateMainForm, true);
        if (In.HasProject && !In.ModeIsLockedOrNormal)
            return done(TKeyRoute::EscNormalMode, true);
        // Handled stays true though nothing happens, so that Esc is not offered to the shortcut
        // search.
        return done(TKeyRoute::EscNothing, true);
    }
    if (In.TextInputContext) {
        // Ctrl together with Alt is left to the field, since AltGr can arrive as that pair and
        // types characters on many layouts.
        const bool ctrlOnly = In.Ctrl && !In.Alt;
        // Qt numbers its function keys in sequence, so a range test is enough. F1 to F3 lie
        // outside it and stay with the field.
        const bool functionKey = In.Key >= Qt::Key_F4 && In.Key <= Qt::Key_F24;
        // Not handled yet: these keys are consumed only if RunShortCutRouting finds a taker. A Tab
        // that no action or menu names therefore still moves the focus.
        if (In.Key == Qt::Key_Tab || In.Key == Qt::Key_Backtab || functionKey ||
            (ctrlOnly && (KeyRoutingIsCtrlDigit(In.Key) || In.WindowArrangementKey)))
            return done(TKeyRoute::TextLeftToShortCuts, false);
        // Handled means here that the shortcut search is kept away from the key. HandleKeyPress
        // still returns false for this route, so the field receives it.
        return done(TKeyRoute::TextToControl, true);
    }
    if (In.PresenterMode && noMods) {
        // The position in this array becomes PresenterKeyIndex, for example 3 for Page Up, and
        // HandleKeyPress reads 1 and 3 as backward, 2 and 4 as forward. A new order must be
        // changed in both places. The test comes after the text-input one, so the arrows keep
        // moving the cursor in a field.
        static const int presenterKeys[] = {Qt::Key_Period, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp,
                                            Qt::Key_PageDown};
        for (int i = 0; i < 5; ++i)
            if (In.Key == presenterKeys[i]) {
                d.PresenterKeyIndex = i;
                return done(TKeyRoute::PresenterKey, true);
            }
    }
    return done(TKeyRoute::ShortCutRouting, false);
}

// Modifiers matter for the combined play/pause key alone: Ctrl starts, Shift pauses, both or
// neither toggle. They never turn a reaction into None, so callers that only want to know whether
// a key is a media key pass false for both.
TMediaKeyReaction MediaKeyReaction(int Key, bool Shift, bool Ctrl) {
    switch (Key) {
    case Qt::Key_VolumeMute:
    case Qt::Key_VolumeDown:
    case Qt::Key_VolumeUp:
        return TMediaKeyReaction::VolumeDisplay;
    case Qt::Key_MediaNext:
        return TMediaKeyReaction::NextCommand;
    case Qt::Key_MediaPrevious:
        return TMediaKeyReaction::PrevCommand;
    case Qt::Key_MediaStop:
        return TMediaKeyReaction::Stop;
    case Qt::Key_MediaTogglePlayPause:
        if (Ctrl && !Shift)
            return TMediaKeyReaction::Start;
        if (Shift && !Ctrl)
            return TMediaKeyReaction::Pause;
        return TMediaKeyReaction::Toggle;
    case Qt::Key_MediaPlay:
        return TMediaKeyReaction::Start;
    case Qt::Key_MediaPause:
        return TMediaKeyReaction::Pause;
    default:
        return TMediaKeyReaction::None;
    }
}

// For example, "TError" and "disk full" give "TError exception (disk full)". The class name is
// read as Latin-1.
QString ApplicationExceptionText(const char* ClassName, const QString& Message) {
    return QString::fromLatin1(ClassName) + QStringLiteral(" exception (") + Message + QStringLiteral(")");
}

TMainKeyRouter::TMainKeyRouter(QWidget* MainWindow, std::function<QList<QAction*>()> MainActions,
                               std::function<QList<QAction*>()> MainMenu, QObject* Parent)
    : QObject(Parent), FMainWindow(MainWindow), FMainActions(std::move(MainActions)),
      FMainMenu(std::move(MainMenu)) {
    // Needs an existing QApplication. From here on the filter can be called, before the owner has
    // filled Hooks, so the code below has to cope with unset hooks.
    qApp->installEventFilter(this);
}

TMainKeyRouter::~TMainKeyRouter() {
    // qApp is null once the application object is gone, and then there is nothing left to remove
    // the filter from.
    if (qApp)
        qApp->removeEventFilter(this);
}

// Focus and window are judged separately, and either may be null. eventFilter passes a null window
// to ask about one widget alone.
bool TMainKeyRouter::IsTextInputContext(QWidget* Focus, QWidget* ActiveWindow,
                                        const std::function<bool(QWidget*)>& IsTextInputWindow) {
    // Combo boxes and item views count even when nothing in them can be edited, because typed
    // letters jump to the matching entry.
    if (Focus && (qobject_cast<QLineEdit*>(Focus) || qobject_cast<QAbstractSpinBox*>(Focus) ||
                  qobject_cast<QComboBox*>(Focus) || qobject_cast<QAbstractItemView*>(Focus) ||
                  qobject_cast<QTextEdit*>(Focus) || qobject_cast<QPlainTextEdit*>(Focus)))
        return true;
    // In a dialog the keys stay with it whichever control has the focus, a button included.
    if (ActiveWindow && (qobject_cast<QDialog*>(ActiveWindow) || qobject_cast<TFormKTRDialog*>(ActiveWindow)))
        return true;
    return ActiveWindow && IsTextInputWindow && IsTextInputWindow(ActiveWindow);
}

namespace {
// The shortcut a key press names: its key with Shift, Ctrl, Alt, Meta and
// the keypad flag.
QKeySequence KeyRouterSequence(const QKeyEvent* Event) {
    // The AltGr flag is left out, so it does not change the sequence. The keypad flag is kept:
    // ParseShortCutText sets it for "numeric-pad plus", and without it that shortcut would not
    // differ from the plus of the main keyboard.
    return QKeySequence(QKeyCombination(Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                              Qt::AltModifier | Qt::MetaModifier |
                                                              Qt::KeypadModifier),
                                        Qt::Key(Event->key())));
}

// Calls Fn, or yields the default value of its result type when Fn is unset: false, a null
// pointer, an empty string or list. GatherInput relies on this to read an unset hook as "does not
// apply".
template <class F, class... A>
auto KeyRouterCall(const F& Fn, A&&... Args) {
    using R = decltype(Fn(std::forward<A>(Args)...));
    if (!Fn)
        return R{};
    return Fn(std::forward<A>(Args)...);
}
} // namespace

// Runs at the override and again at the press, so the hooks it asks should only report state and
// not change it.
TKeyRouteInput TMainKeyRouter::GatherInput(const QKeyEvent* Event) const {
    TKeyRouteInput in;
    in.Key = Event->key();
    const Qt::KeyboardModifiers m = Event->modifiers();
    in.Shift = m & Qt::ShiftModifier;
    in.Ctrl = m & Qt::ControlModifier;
    in.Alt = m & Qt::AltModifier;
    in.ParameterStringEmpty = KeyRouterCall(Hooks.ParameterString).isEmpty();
    in.PresenterMode = KeyRouterCall(Hooks.PresenterMode);
    in.PresenterAlwaysToggle = KeyRouterCall(Hooks.PresenterAlwaysToggle);
    in.OutputEnabled = KeyRouterCall(Hooks.OutputEnabled);
    in.OutputFullscreen = KeyRouterCall(Hooks.OutputFullscreen);
    QWidget* active = QApplication::activeWindow();
    QWidget* output = KeyRouterCall(Hooks.OutputWindow);
    in.OutputWindowMaximizedActive = output && output == active && output->isMaximized();
    // A window that is its own focus widget does not count, since it holds no field whose focus
    // Esc could drop.
    in.ActiveFormHasFocusedControl = active && active->focusWidget() && active->focusWidget() != active;
    in.ScreenOnlyChecked = KeyRouterCall(Hooks.ScreenOnlyChecked);
    // Stay-on-top and modal windows are left out, so Esc does not bring the main window forward
    // from them.
    in.ActiveFormIsOtherPlainWindow = active && active != FMainWindow &&
                                      !(active->windowFlags() & Qt::WindowStaysOnTopHint) && !active->isModal();
    in.HasProject = KeyRouterCall(Hooks.HasProject);
    // An unset hook counts as true here, against the false KeyRouterCall would give: false would
    // send Esc to EscNormalMode whenever a project is open.
    in.ModeIsLockedOrNormal = Hooks.ModeIsLockedOrNormal ? Hooks.ModeIsLockedOrNormal() : true;
    in.TextInputContext = IsTextInputContext(QApplication::focusWidget(), active, Hooks.IsTextInputWindow);
    // RouteKeyDown reads this flag only for Ctrl keys in a text context, so the walk through the
    // actions is spared for other presses.
    if (in.TextInputContext && in.Ctrl)
        for (const QKeySequence& k : ShortCutsOfPress(Event))
            in.WindowArrangementKey = in.WindowArrangementKey || IsWindowArrangementShortCut(k);
    return in;
}

QList<QKeySequence> TMainKeyRouter::ShortCutsOfPress(const QKeyEvent* Event) const {
    QList<QKeySequence> keys{KeyRouterSequence(Event)};
    const TKeyboardLayoutSource* layout = KeyboardLayout ? KeyboardLayout() : nullptr;
    // An unset KeyboardLayout and one that returns null both lead to the system's layout.
    if (!layout)
        layout = &SystemKeyboardLayout();
    // X and Wayland give a key's evdev code plus 8; the evdev codes of the
    // keys the layout decides are their PC set 1 scan codes.
    const quint32 native = Event->nativeScanCode();
    // The 1 key arrives as 10 and becomes 2, its scan code. Values up to 8 become 0, which
    // ShortCutKeyOf takes as "position unknown" and answers from the typed character instead.
    const uint32_t scanCode = native > 8 ? native - 8 : 0;
    // Zero means the key has no second name, and the list keeps its single entry. The second
    // sequence takes over the modifiers of the first, Shift included.
    if (const int named =
            layout->ShortCutKeyOf(Event->key(), Event->modifiers() & Qt::ShiftModifier, scanCode))
        keys << QKeySequence(QKeyCombination(keys.first()[0].keyboardModifiers(), Qt::Key(named)));
    return keys;
}

bool TMainKeyRouter::IsWindowArrangementShortCut(const QKeySequence& K) const {
    // The group is recognised by the start of the object name. An arrangement action named
    // otherwise would lose its Ctrl shortcut in text fields, unless KeyRoutingIsCtrlDigit lets the
    // key through.
    for (QAction* a : KeyRouterCall(FMainActions))
        if (a && a->objectName().startsWith(QLatin1String("Action_WindowManager")) && a->shortcuts().contains(K))
            return true;
    return false;
}

bool TMainKeyRouter::OwnsShortCut(const QKeySequence& K) const {
    // The enabled state is not asked, so the key of a disabled action is claimed from Qt's
    // shortcut map too.
    for (QAction* a : KeyRouterCall(FMainActions))
        if (a && a->shortcuts().contains(K))
            return true;
    return false;
}

bool TMainKeyRouter::RunShortCutRouting(const QList<QKeySequence>& Keys, QKeyEvent* Event) {
    // Stops at the first sequence that is taken, so a press with two names does not run an action
    // for each.
    for (const QKeySequence& k : Keys)
        if (RunShortCutRouting(k, Event))
            return true;
    return false;
}

bool TMainKeyRouter::RunShortCutRouting(const QKeySequence& K, QKeyEvent* Event) {
    const bool altGr = Event->modifiers() & Qt::GroupSwitchModifier;
    const bool held = Event->isAutoRepeat();
    QWidget* active = QApplication::activeWindow();
    QMenu* popup = active && Hooks.PopupMenuOf ? Hooks.PopupMenuOf(active) : nullptr;
    // Another window's own menu bar and pop-up menu come before the main window's actions, so the
    // same key can mean something else there. With the main window active this step is skipped.
    if (active && active != FMainWindow) {
        // The menu widget of a QMainWindow can be any widget, hence the second cast.
        if (auto* mw = qobject_cast<QMainWindow*>(active); mw && mw->menuWidget())
            if (auto* bar = qobject_cast<QMenuBar*>(mw->menuWidget());
                bar && ExecuteMenuShortCut(bar->actions(), K, held))
                return true;
        if (popup && ExecuteMenuShortCut(popup->actions(), K, held))
            return true;
    }
    bool handled = false;
    {
        // Resets ExecutingbyShortCut on every way out of the block, also when an action throws.
        // The flag thus covers the main actions and menu, but not the pop-up search below.
        struct TFlag {
            bool& F;
            explicit TFlag(bool& V) : F(V) { F = true; }
            ~TFlag() { F = false; }
        } flag(ExecutingbyShortCut);
        handled = ExecuteActionShortCut(KeyRouterCall(FMainActions), K, altGr, held) ||
                  ExecuteMenuShortCut(KeyRouterCall(FMainMenu), K, held);
    }
    // For the main window this is the first look at its pop-up menu: there the main actions win
    // over it.
    if (!handled && popup)
        handled = ExecuteMenuShortCut(popup->actions(), K, held) ||
                  ExecuteMenuShortCut(KeyRouterCall(FMainMenu), K, held);
    return handled;
}

// HandleKeyPress consumes the key whatever happens here, so an unset hook makes a media key do
// nothing rather than pass on.
void TMainKeyRouter::HandleMediaKey(int Key, Qt::KeyboardModifiers Mods, bool Held) {
    auto run = [](const std::function<void()>& F) {
        if (F)
            F();
    };
    const TMediaKeyReaction reaction = MediaKeyReaction(Key, Mods & Qt::ShiftModifier, Mods & Qt::ControlModifier);
    // A held transport key starts, pauses or stops the show once.
    if (Held && reaction != TMediaKeyReaction::VolumeDisplay && reaction != TMediaKeyReaction::NextCommand &&
        reaction != TMediaKeyReaction::PrevCommand)
        return;
    switch (reaction) {
    case TMediaKeyReaction::VolumeDisplay:
        run(Hooks.SystemVolumeChanged);
        break;
    case TMediaKeyReaction::NextCommand:
        run(Hooks.GotoNextControlCommand);
        break;
    case TMediaKeyReaction::PrevCommand:
        run(Hooks.GotoPrevControlCommand);
        break;
    case TMediaKeyReaction::Stop:
        run(Hooks.Global_StopPlaying);
        break;
    case TMediaKeyReaction::Start:
        run(Hooks.Global_StartPlaying);
        break;
    case TMediaKeyReaction::Pause:
        run(Hooks.Global_PausePlaying);
        break;
    case TMediaKeyReaction::Toggle:
        run(Hooks.StartPause);
        break;
    case TMediaKeyReaction::None:
        break;
    }
}

bool TMainKeyRouter::HandleKeyPress(QKeyEvent* Event) {
    // Stores the key when the function returns, by whichever path. Until then FLastKeyCode holds
    // the previous key, and an action run from here still sees that one.
    struct TLastKey {
        int& Code;
        int Key;
        ~TLastKey() { Code = Key; }
    } lastKey{FLastKeyCode, Event->key()};
    auto run = [](const std::function<void()>& F) {
        if (F)
            F();
    };
    const int key = Event->key();
    // Any key closes the about box, but only these four end with that. Another key, F5 for
    // example, closes it and is then routed as usual.
    if (QWidget* about = KeyRouterCall(Hooks.AboutBoxShowing)) {
        about->close();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Space)
            return true;
    }
    // Comes before the routing, so media keys work from text fields and dialogs as well.
    if (MediaKeyReaction(key, false, false) != TMediaKeyReaction::None) {
        HandleMediaKey(key, Event->modifiers(), Event->isAutoRepeat());
        return true;
    }
    const TKeyRouteDecision d = RouteKeyDown(GatherInput(Event));
    const QList<QKeySequence> k = ShortCutsOfPress(Event);
    // The presenter's start, pause and full stop keys act once while held.
    const bool held = Event->isAutoRepeat();
    switch (d.Route) {
    case TKeyRoute::ClearParameterString:
    case TKeyRoute::EscClearParameterString:
        run(Hooks.ClearParameterString);
        return true;
    case TKeyRoute::PresenterToggle:
        // A repeat is still consumed; it only starts nothing.
        if (!held)
            run(Hooks.StartPause);
        return true;
    case TKeyRoute::PresenterPause:
        if (!held)
            run(Hooks.Global_PausePlaying);
        return true;
    case TKeyRoute::PresenterStart:
        if (!held)
            run(Hooks.Global_StartPlaying);
        return true;
    case TKeyRoute::EscLeaveFullscreen:
        run(Hooks.EscapeFullscreen);
        return true;
    case TKeyRoute::EscOutputWindowNormal:
        if (QWidget* out = KeyRouterCall(Hooks.OutputWindow))
            out->showNormal();
        return true;
    case TKeyRoute::EscDropFocus:
        if (QWidget* active = QApplication::activeWindow()) {
            // The marks go before the focus does: clearFocus sends the focus-out event at once,
            // and a handler for it would otherwise still find the field marked as changed.
            if (auto* field = qobject_cast<TMouseUpDownEdit_Base*>(QApplication::focusWidget()))
                field->setModified(false);
            if (auto* field = qobject_cast<TMouseUpDownEdit*>(QApplication::focusWidget()))
                field->ContentsChanged = false;
            if (QWidget* f = active->focusWidget())
                f->clearFocus();
        }
        return true;
    case TKeyRoute::EscRestoreWindows:
        {
            // Places the request only when none is waiting: a value other than 0 stays as it is.
            // On failure the call writes the value it found into idle, which is why idle is a
            // throwaway local.
            uint8_t idle = 0;
            WindowManagerRequest.compare_exchange_strong(idle, 2);
        }
        return true;
    case TKeyRoute::EscActivateMainForm:
        run(Hooks.Activate_MainForm);
        return true;
    case TKeyRoute::EscNormalMode:
        run(Hooks.SetNormalMode);
        return true;
    case TKeyRoute::EscNothing:
        return true;
    case TKeyRoute::TextLeftToShortCuts:
        // False when nothing takes the key, and the focused field then gets it.
        return RunShortCutRouting(k, Event);
    case TKeyRoute::TextToControl:
        return false; // the focused field takes it as typed
    case TKeyRoute::PresenterKey: {
        const QString text = Hooks.PresenterCommandText ? Hooks.PresenterCommandText(d.PresenterKeyIndex) : QString();
        // A configured command text replaces the built-in action and also runs on repeats. Without
        // one, a held full stop fails the second test because of held, and the last test excludes
        // index 0, so it does nothing instead of jumping to the next command. The arrows and page
        // keys do repeat.
        if (!text.isEmpty())
            run([&] { KeyRouterCall(Hooks.ExecuteRemoteCommand, text); });
        else if (d.PresenterKeyIndex == 0 && !held)
            run(Hooks.ToggleBlendOutScreen);
        else if (d.PresenterKeyIndex == 1 || d.PresenterKeyIndex == 3)
            run(Hooks.GotoPrevControlCommand);
        else if (d.PresenterKeyIndex != 0)
            run(Hooks.GotoNextControlCommand);
        return true;
    }
    case TKeyRoute::ShortCutRouting:
        return RunShortCutRouting(k, Event);
    case TKeyRoute::PassOn:
        break;
    }
    return false;
}

// Returning true stops the event, false lets it go on to Watched.
bool TMainKeyRouter::eventFilter(QObject* Watched, QEvent* Event) {
    if (Hooks.ProgramReady && !Hooks.ProgramReady())
        return false;
    // Esc belongs to an open modal dialog: it cancels the dialog, as users
    // expect, instead of only taking the focus from its field. During a run
    // that keeps the windows answering (an export) it belongs to the run's
    // window, which asks whether to break the run off.
    if ((Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape &&
        (QApplication::activeModalWidget() || EventHandlingRunInProgress()))
        return false;
    // A key sent to a text field while no widget has the focus (its window
    // not yet active) is the field's: typed text never runs a shortcut.
    const bool toUnfocusedTextField = (Event->type() == QEvent::ShortcutOverride ||
                                       Event->type() == QEvent::KeyPress) &&
                                      !QApplication::focusWidget() && Watched->isWidgetType() &&
                                      IsTextInputContext(static_cast<QWidget*>(Watched), nullptr);
    switch (Event->type()) {
    case QEvent::ShortcutOverride: {
        // Keys the routing handles itself do not reach Qt's shortcut map:
        // the press comes to the router as a key press instead.
        auto* ke = static_cast<QKeyEvent*>(Event);
        // Accepting keeps the key out of the shortcut map. The press that follows is let through
        // to the field further down.
        if (toUnfocusedTextField) {
            ke->accept();
            return true;
        }
        const TKeyRouteDecision d = RouteKeyDown(GatherInput(ke));
        const QList<QKeySequence> keys = ShortCutsOfPress(ke);
        // Tab and the function keys in a field are claimed only if a main action names them.
        // TextToControl is claimed too, so that a Qt shortcut cannot take a typed character from
        // the field.
        const bool own = d.Route == TKeyRoute::TextToControl ||
                         std::any_of(keys.begin(), keys.end(),
                                     [this](const QKeySequence& k) { return OwnsShortCut(k); }) ||
                         MediaKeyReaction(ke->key(), false, false) != TMediaKeyReaction::None ||
                         (d.Handled && d.Route != TKeyRoute::TextToControl);
        if (own) {
            // An accepted override makes Qt deliver the key as a normal KeyPress, which is where
            // it is acted on.
            ke->accept();
            return true;
        }
        // Unclaimed keys stay open to Qt's own shortcuts.
        return false;
    }
    case QEvent::KeyPress: {
        // The filter sees the press once per widget it propagates through;
        // only the first delivery is routed.
        auto* ke = static_cast<QKeyEvent*>(Event);
        // With no focus widget there is nothing to compare with, and the press is judged by the
        // next test.
        if (Watched != QApplication::focusWidget() && QApplication::focusWidget())
            return false;
        // Key events also pass through window objects that are not widgets. Routing those as well
        // would handle one press twice.
        if (!Watched->isWidgetType() || toUnfocusedTextField)
            return false;
        return HandleKeyPress(ke);
    }
    case QEvent::MouseButtonPress: {
        // A click outside a focused entry field ends the entry; the click
        // goes on to its target.
        QWidget* focus = QApplication::focusWidget();
        auto* target = qobject_cast<QWidget*>(Watched);
        // Presses in a pop-up window, such as a completion list, belong to the entry in progress
        // and must not end it. A focused combo box is left alone too.
        if (!focus || !target || qobject_cast<QComboBox*>(focus) || (target->window()->windowType() == Qt::Popup))
            break;
        if (!IsTextInputContext(focus, nullptr))
            break;
        auto* me = static_cast<QMouseEvent*>(Event);
        // The click may land in another widget or window, so it is compared through global
        // coordinates.
        const QPoint local = focus->mapFromGlobal(me->globalPosition().toPoint());
        if (focus->hasFocus() && !focus->rect().contains(local))
            focus->clearFocus();
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace marlith
