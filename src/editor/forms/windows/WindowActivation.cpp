// Bringing a window to the front or hiding it, the main window as the last
// resort when everything is hidden, and "Screen only". No window is shown on
// a monitor the fullscreen output renders.

#include "editor/forms/windows/WindowManager.h"

#include <exception>

namespace marlith {

// A window with the HiddenByWindowManager mark does not count, even while it is visible. A visible
// window without focus counts only if it is maximised and stays on top, since it then covers the
// others anyway.
bool TWindowManager::CountsAsShown(const TWmWindow& W) const {
    if (!W.Visible())
        return false;
    if (W.IsKTR() && W.HiddenByWindowManager())
        return false;
    return W.Active() || (W.WindowState() == wsMaximized && W.FormStyle() == fsStayOnTop);
}

bool TWindowManager::Activate_AForm(TWmWindow* Form, bool AllowHide, bool Force) {
    if (!Form)
        return false;
    bool result = false;
    try {
        TWmWindow* output = Find(TWmKind::Output);
        const bool shown = CountsAsShown(*Form);
        // Three cases come here: AllowHide with Force hides the window whatever its state,
        // AllowHide alone hides it if it counts as shown, and a shown window with neither flag is
        // left as it is. Each other combination goes to the branch that shows the window. The
        // result stays false on this path.
        if ((shown && !Force) || (AllowHide && Force)) {
            if (AllowHide && Form->Floating()) {
                if (Form->Visible() || (AllowHide && Force)) {
                    if (!(Form == output && OutputProtected()))
                        Form->SetVisible(false);
                }
                // Hiding a shown window leaves the focus without an owner, so it passes to the
                // visible output, or else to the first other visible floating IsKTR window in list
                // order.
                if (shown) {
                    if (output && output->Visible() && output != Form) {
                        output->Focus();
                    } else {
                        for (TWmWindow* w : FForms)
                            if (w->IsKTR() && w->Visible() && w->Floating() && w != Form && w != output) {
                                w->Focus();
                                break;
                            }
                    }
                }
            }
        } else {
            const TMonitorList monitors = FHost.Monitors();
            // Keep clear of the monitors the output renders.
            if (Form->IsKTR() && Form != output && OutputProtected()) {
                const QRect b = Form->Bounds();
                const int under = MonitorOf(b);
                // A hidden or minimised window is moved too, not just one on a rendered monitor,
                // because it is about to appear. It goes to the first monitor in the list that is
                // not rendered; with none free it stays where it is.
                if (!Form->Visible() || Form->Iconic() || FHost.MonitorIsRendered(under)) {
                    for (int m = 0; m < int(monitors.size()); ++m) {
                        if (FHost.MonitorIsRendered(m))
                            continue;
                        const QRect to = monitors[size_t(m)].Bounds;
                        const QRect from = under < int(monitors.size()) ? monitors[size_t(under)].Bounds : to;
                        // The offset within the old monitor is kept, then limited at the right and
                        // bottom edges. From a monitor at x 0 to one at x 1920 that is 1280 wide,
                        // a window 800 wide at x 1000 would start at 2920 and end at 3720; it is
                        // pulled back to 2400, so that it ends at 3200.
                        int left = to.x() + (b.x() - from.x());
                        int top = to.y() + (b.y() - from.y());
                        if (left + b.width() > to.x() + to.width())
                            left = to.x() + to.width() - b.width();
                        if (top + b.height() > to.y() + to.height())
                            top = to.y() + to.height() - b.height();
                        Form->SetBounds(QRect(left, top, b.width(), b.height()));
                        break;
                    }
                }
            }
            // Bounds are read again here, after the possible move, so a window that found a free
            // monitor may be shown.
            const bool mayShow =
                Form == output || !FHost.ActuallyFullScreen() || !FHost.MonitorIsRendered(MonitorOf(Form->Bounds()));
            if (mayShow) {
                Form->SetHiddenByWindowManager(false);
                if (Form->Iconic() || !Form->Visible()) {
                    Form->SetVisible(false);
                    // A minimised window keeps the state noted when it was
                    // minimised (maximised or normal): it comes back as such.
                    if (!Form->Iconic())
                        Form->SetMerkerWindowState(Form->WindowState());
                }
                Form->SetVisible(true);
            }
            if (Form->Visible() && !Form->HiddenByWindowManager()) {
                if (Form->Floating()) {
                    if (Form->Iconic() && Form->MerkerWindowState() != wsMinimized)
                        Form->SetWindowState(Form->MerkerWindowState());
                    if (Form->Iconic())
                        Form->SetWindowState(wsNormal);
                    Form->Raise(Form->IsDialog(), true);
                    result = true;
                } else {
                    // A docked window cannot be raised by itself: its page is selected, and the
                    // tools container around it is made visible, brought back from minimised and
                    // raised.
                    if (Form->SelectOwnPage())
                        result = true;
                    if (TWmWindow* container = Find(TWmKind::ToolsContainer); container && container != Form) {
                        if (!container->Visible()) {
                            if (container->IsKTR())
                                container->SetHiddenByWindowManager(false);
                            container->SetVisible(true);
                        }
                        if (container->Iconic())
                            container->SetWindowState(wsNormal);
                        container->Raise(false, false);
                        result = true;
                    }
                }
            }
            ScreenOnlyUpdate();
        }
    } catch (const std::exception& E) {
        FHost.Log(QStringLiteral("Activate_AForm(") + Form->Caption() + QStringLiteral(") Exception: ") +
                  QString::fromStdString(E.what()));
    }
    NoteArrangementChanged();
    return result;
}

void TWindowManager::ActivateMainFormIfAllWindowsHidden() {
    if (FActivateMainRecursion || FHost.ProgramNotReady())
        return;
    // The flag stops a nested call made while the windows below are shown and activated. TClear
    // resets it on each way out, the early return and an exception included.
    FActivateMainRecursion = true;
    struct TClear {
        bool& B;
        ~TClear() { B = false; }
    } clear{FActivateMainRecursion};
    TWmWindow* main = Find(TWmKind::Main);
    TWmWindow* output = Find(TWmKind::Output);
    // The main window is the choice unless the first active window in the list is the output and
    // carries the HiddenByWindowManager mark; then the output itself is brought back.
    TWmWindow* chosen = main;
    for (TWmWindow* w : FForms)
        if (w->Active()) {
            if (w == output && w->HiddenByWindowManager())
                chosen = w;
            break;
        }
    if (!chosen)
        return;
    chosen->SetVisible(true);
    // Back in the state noted when it was minimised (the tray's minimise
    // notes it), else normal.
    if (chosen->Iconic())
        chosen->SetWindowState(chosen->MerkerWindowState() == wsMinimized ? wsNormal : chosen->MerkerWindowState());
    // With AllowHide false and Force true the hiding branch cannot be taken, so this call goes on
    // to show and raise the window even if it already counts as shown.
    Activate_AForm(chosen, false, true);
    FHost.SetForeground(chosen);
}

void TWindowManager::ScreenOnlyExecute() {
    TWmWindow* output = Find(TWmKind::Output);
    if (output && output->Visible())
        output->Focus();
    // This decides the direction of the toggle. One visible floating window that is not minimised
    // is enough to minimise them all; if there is none, the minimised ones are restored.
    bool allMinimised = true;
    for (TWmWindow* w : FForms)
        if (w->IsKTR() && w != output && w->Visible() && w->Floating() && !w->Iconic())
            allMinimised = false;
    FHost.ScreenOnlyChecked(!allMinimised);
    for (auto it = FForms.rbegin(); it != FForms.rend(); ++it) {
        TWmWindow* w = *it;
        if (!w->IsKTR() || w == output || !w->Floating() || w->HiddenByWindowManager())
            continue;
        if (allMinimised) {
            if (w->Iconic())
                w->SetWindowState(w->MerkerWindowState() == wsMinimized ? wsNormal : w->MerkerWindowState());
        } else if (!w->Iconic()) {
            // The state must be noted before minimising, as the next toggle reads it to bring a
            // maximised window back maximised.
            w->SetMerkerWindowState(w->WindowState());
            w->SetWindowState(wsMinimized);
        }
    }
    if (output && output->Visible()) {
        output->Focus();
        FHost.SetForeground(output);
    }
}

void TWindowManager::ShowScreenOnly(bool ScreenOnly, bool FocusOutput) {
    TWmWindow* output = Find(TWmKind::Output);
    for (TWmWindow* w : FForms) {
        if (w == output || !w->Floating())
            continue;
        // Here the windows are hidden, not minimised as in ScreenOnlyExecute. Docked windows are
        // passed over, and IsKTR windows are also marked, so that CountsAsShown and a save see
        // them as hidden.
        w->SetVisible(!ScreenOnly);
        if (w->IsKTR())
            w->SetHiddenByWindowManager(ScreenOnly);
    }
    if (FocusOutput && output && output->Visible() && !output->Active()) {
        output->Focus();
        FHost.SetForeground(output);
    }
    ScreenOnlyUpdate();
}

// Recomputes the state from the windows and hands it to the host. Docked, hidden and minimised
// windows do not count against it. SaveWindowSettings uses the result to skip an automatic save
// while only the output is showing.
bool TWindowManager::ScreenOnlyUpdate() {
    TWmWindow* output = Find(TWmKind::Output);
    bool only = true;
    for (TWmWindow* w : FForms)
        if (w->IsKTR() && w != output && w->Floating() && w->Visible() && !w->Iconic()) {
            only = false;
            break;
        }
    FHost.ScreenOnlyChecked(only);
    return only;
}

} // namespace marlith
