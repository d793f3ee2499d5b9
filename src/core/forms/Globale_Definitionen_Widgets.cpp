#include "core/forms/Globale_Definitionen_Widgets.h"

#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/ProgressDialog_Hook.h"

#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QSignalBlocker>
#include <QAbstractEventDispatcher>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(MARLITH_HAVE_XCB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#define MARLITH_HAS_XCB 1
#endif

namespace marlith {

namespace {

int WidgetsCurrentCursor = crDefault;
int WidgetsSpinDepth = 0;

QHash<int, QCursor>& WidgetsProgramCursors() {
    static QHash<int, QCursor> Cursors;
    return Cursors;
}

Qt::CursorShape WidgetsStandardShape(int Cursor) {
    switch (Cursor) {
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
    case crVSplit:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
    case crHSplit:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragMoveCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QCursor WidgetsCursorOf(int Cursor) {
    const auto it = WidgetsProgramCursors().constFind(Cursor);
    return it != WidgetsProgramCursors().constEnd() ? *it : QCursor(WidgetsStandardShape(Cursor));
}

int WidgetsGetCursor() {
    return WidgetsCurrentCursor;
}

void WidgetsSetCursor(int Cursor) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    WidgetsCurrentCursor = Cursor;
    if (Cursor == crDefault) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(WidgetsCursorOf(Cursor));
    else
        QGuiApplication::setOverrideCursor(WidgetsCursorOf(Cursor));
}

// The X keysym of a keyboard key given as a Windows virtual-key code; 0 for
// keys not asked for by the program.
uint32_t WidgetsKeySymOf(int Key) {
    if (Key >= 0x30 && Key <= 0x39) // digits
        return uint32_t(Key);
    if (Key >= 0x41 && Key <= 0x5A) // letters: their lower-case keysyms
        return uint32_t(Key + 0x20);
    if (Key >= 0x70 && Key <= 0x7B) // F1..F12
        return 0xffbeu + uint32_t(Key - 0x70);
    switch (Key) {
    case 0x08:
        return 0xff08; // BackSpace
    case 0x09:
        return 0xff09; // Tab
    case 0x0D:
        return 0xff0d; // Return
    case 0x1B:
        return 0xff1b; // Escape
    case 0x20:
        return 0x20; // space
    case 0x25:
        return 0xff51; // Left
    case 0x26:
        return 0xff52; // Up
    case 0x27:
        return 0xff53; // Right
    case 0x28:
        return 0xff54; // Down
    default:
        return 0;
    }
}

#ifdef MARLITH_HAS_XCB
// Whether a keyboard key is down now, asked of the X server: the key events
// wait in the queue while long work runs on the main thread, so only the
// server knows that the operator holds Escape meanwhile. The key codes of
// the keyboard's mapping are read once per connection. Long work asks for
// every item it handles (each command a project reads): one answer of the
// server serves for 10 ms, less than any key is held, and only until the
// event loop wakes again.
bool WidgetsXKeyDown(uint32_t KeySym) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    static std::mutex lock;
    static xcb_connection_t* mapped = nullptr;
    static std::vector<std::pair<uint32_t, uint8_t>> codes; // keysym, key code
    static std::atomic<bool> stale{true};
    static std::array<uint8_t, 32> keys{};
    static std::chrono::steady_clock::time_point asked;
    std::lock_guard guard(lock);
    if (mapped != c) {
        mapped = c;
        codes.clear();
        stale.store(true);
        const xcb_setup_t* setup = xcb_get_setup(c);
        const uint8_t first = setup->min_keycode;
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        if (xcb_get_keyboard_mapping_reply_t* r =
                xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr)) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
            const int per = r->keysyms_per_keycode;
            const int n = xcb_get_keyboard_mapping_keysyms_length(r);
            for (int i = 0; per > 0 && i < n; ++i)
                if (syms[i] != 0)
                    codes.emplace_back(syms[i], uint8_t(first + i / per));
            free(r);
        }
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(qApp->thread()))
            QObject::connect(d, &QAbstractEventDispatcher::awake, d, [] { stale.store(true); });
    }
    uint8_t code = 0;
    for (const auto& [sym, kc] : codes)
        if (sym == KeySym) {
            code = kc;
            break;
        }
    if (code == 0)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (stale.exchange(false) || now - asked >= std::chrono::milliseconds(10)) {
        xcb_query_keymap_reply_t* r = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
        if (!r) {
            stale.store(true);
            return false;
        }
        std::copy(std::begin(r->keys), std::end(r->keys), keys.begin());
        free(r);
        asked = now;
    }
    return (keys[code / 8] & (1u << (code % 8))) != 0;
}
#else
bool WidgetsXKeyDown(uint32_t) { return false; }
#endif

int16_t WidgetsAsyncKeyState(int Key) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    bool down = false;
    switch (Key) {
    case 1:
        down = QGuiApplication::mouseButtons() & Qt::LeftButton;
        break;
    case 2:
        down = QGuiApplication::mouseButtons() & Qt::RightButton;
        break;
    case 4:
        down = QGuiApplication::mouseButtons() & Qt::MiddleButton;
        break;
    case 0x10:
        down = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
        break;
    case 0x11:
        down = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
        break;
    case 0x12:
        down = QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
        break;
    case 0x1B: {
        // The progress window's close box asks the shown operation to stop
        // as Escape does: the request reads as the key held, once.
        const bool requested = ProgressDialog().TakeCancelRequest();
        down = requested || WidgetsXKeyDown(WidgetsKeySymOf(Key));
        break;
    }
    default:
        if (const uint32_t sym = WidgetsKeySymOf(Key))
            down = WidgetsXKeyDown(sym);
        break;
    }
    return down ? int16_t(-32768) : int16_t(0);
}

TColor WidgetsSystemColor(int Index) {
    const QPalette pal = QGuiApplication::palette();
    QPalette::ColorRole role = QPalette::Window;
    switch (Index) {
    case 2:  // active caption
    case 13: // highlight
    case 27: // gradient of the active caption
        role = QPalette::Highlight;
        break;
    case 14:
        role = QPalette::HighlightedText;
        break;
    case 8:
        role = QPalette::WindowText;
        break;
    case 15:
        role = QPalette::Button;
        break;
    case 18:
        role = QPalette::ButtonText;
        break;
    default:
        break;
    }
    const QColor c = pal.color(role);
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

// The program's cursors come from the resources ":/cursors/<name>.png" when
// they are there; hot spot in the middle.
void WidgetsLoadProgramCursors() {
    int count = 0;
    const TProgramCursor* table = ProgramCursorTable(count);
    for (int i = 0; i < count; ++i) {
        const QString file =
            QStringLiteral(":/cursors/") + QLatin1String(table[i].Resource) + QStringLiteral(".png");
        if (QFile::exists(file))
            WidgetsProgramCursors().insert(table[i].Number, QCursor(QPixmap(file)));
    }
}

QAction* WidgetsCopyAction(QAction* Source, QMenu* Dest) {
    auto* copy = new QAction(Dest);
    copy->setText(Source->text());
    copy->setIcon(Source->icon());
    copy->setSeparator(Source->isSeparator());
    copy->setCheckable(Source->isCheckable());
    copy->setChecked(Source->isChecked());
    copy->setToolTip(Source->toolTip());
    copy->setStatusTip(Source->statusTip());
    copy->setEnabled(Source->isEnabled());
    copy->setProperty("Tag", Source->property("Tag"));
    QObject::connect(copy, &QAction::triggered, Source, [Source] { Source->trigger(); });
    return copy;
}

void WidgetsCopyItems(QMenu* Dest, QMenu* Source, bool KeepTagged, bool KeepSubmenus) {
    QList<QAction*> items = Source->actions();
    if (items.isEmpty())
        items.append(Source->menuAction());
    for (QAction* item : items) {
        if (!item->isVisible())
            continue;
        QAction* copy = WidgetsCopyAction(item, Dest);
        QMenu* sub = item->menu();
        if (KeepTagged && !KeepSubmenus && sub && !sub->actions().isEmpty()) {
            Dest->addSeparator();
            Dest->addAction(copy);
            WidgetsCopyItems(Dest, sub, false, true);
            continue;
        }
        Dest->addAction(copy);
        if (sub && !sub->actions().isEmpty()) {
            auto* subCopy = new QMenu(Dest);
            WidgetsCopyItems(subCopy, sub, false, true);
            copy->setMenu(subCopy);
        }
    }
}

} // namespace

QCursor ProgramCursor(int Cursor) {
    return WidgetsCursorOf(Cursor);
}

void InstallCoreWindowHooks() {
    SetScreenCursorHook(TScreenCursorHook{&WidgetsGetCursor, &WidgetsSetCursor});
    SetAsyncKeyStateHook(&WidgetsAsyncKeyState);
    SetSystemColorResolver(&WidgetsSystemColor);
    TGlobalsWindowHooks hooks;
    hooks.LoadProgramCursors = &WidgetsLoadProgramCursors;
    SetGlobalsWindowHooks(hooks);
}

bool SpinDigitAtCaret(QLineEdit* Edit, int Delta, const std::function<void(QLineEdit*)>& OnChanged,
                      bool ReleaseMouseCapture) {
    if (!Edit)
        return false;
    ++WidgetsSpinDepth;
    const bool outermost = WidgetsSpinDepth == 1;
    QWidget* grabber = ReleaseMouseCapture ? QWidget::mouseGrabber() : nullptr;
    if (grabber)
        grabber->releaseMouse();
    bool changed = false;
    {
        const QSignalBlocker blocker(outermost ? Edit : nullptr);
        if (outermost)
            Edit->activateWindow();
        Edit->deselect();
        QString text = Edit->text();
        int caret = Edit->cursorPosition();
        changed = SpinDigitInText(text, caret, Delta);
        if (changed) {
            Edit->setText(text);
            Edit->setCursorPosition(caret);
        }
    }
    if (changed && outermost && OnChanged)
        OnChanged(Edit);
    if (grabber)
        grabber->grabMouse();
    --WidgetsSpinDepth;
    return changed;
}

bool IsPartOfCompoundControl(const QWidget* W, const QWidget* Container) {
    // A field that hands its focus to the control around it.
    if (const QWidget* proxy = W->focusProxy(); proxy && !W->isAncestorOf(proxy))
        return true;
    // A widget inside a control that hands its focus to one of its parts.
    for (const QWidget* a = W->parentWidget(); a && a != Container; a = a->parentWidget())
        if (const QWidget* proxy = a->focusProxy(); proxy && a->isAncestorOf(proxy))
            return true;
    return false;
}

void SortTabOrderByPosition(QWidget* Container) {
    if (!Container)
        return;
    struct TEntry {
        QString Key;
        QWidget* Widget;
    };
    QList<TEntry> entries;
    for (QWidget* w : Container->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || IsPartOfCompoundControl(w, Container))
            continue;
        const QString key = QStringLiteral("%1-%2")
                                .arg(std::max(0, w->y()), 5, 16, QLatin1Char('0'))
                                .arg(std::max(0, w->x()), 5, 16, QLatin1Char('0'))
                                .toUpper();
        entries.append(TEntry{key, w});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; });
    for (int i = 1; i < entries.size(); ++i)
        QWidget::setTabOrder(entries[i - 1].Widget, entries[i].Widget);
}

void CopyMenuItems(QMenu* Dest, QMenu* Source, bool ClearDest, bool KeepTagged, bool KeepSubmenus) {
    if (!Dest || !Source)
        return;
    if (KeepTagged && Dest->property("Tag").toInt() != 0)
        return;
    if (ClearDest) {
        if (KeepTagged) {
            for (QAction* a : Dest->actions())
                if (a->property("Tag").toInt() == 0) {
                    Dest->removeAction(a);
                    if (a->parent() == Dest)
                        delete a;
                }
        } else {
            Dest->clear();
        }
    }
    WidgetsCopyItems(Dest, Source, KeepTagged, KeepSubmenus);
    if (KeepTagged)
        Dest->setProperty("Tag", 1);
}

void SetFormTransparency(QWidget* Form, int Value, QAbstractSlider* TrackBar) {
    if (!Form)
        return;
    Value = std::clamp(Value, 0, 255);
    Form->setWindowOpacity(Value < 255 ? Value / 255.0 : 1.0);
    if (TrackBar && TrackBar->value() != Value)
        TrackBar->setValue(Value);
}

} // namespace marlith
