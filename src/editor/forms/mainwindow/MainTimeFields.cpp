/*
 * Connects the time fields of the main window's bottom bar with the timeline and the project
 * through the functions in TTimeFieldHooks. Input arrives as a digit step, typed text or a menu
 * entry. FieldChanged passes it on for the area, grid and fine fields, while the locator has its
 * own path through OnMouseUpDown and TakeTypedLocator to MoveLocatorTo. In the other direction
 * AreaAnzeige and LocatorAnzeige write current values into the fields. The modified flag ties both
 * directions together: it marks text that came from the operator, and it keeps LocatorAnzeige from
 * overwriting a time that is still being typed.
 */
#include "editor/forms/mainwindow/MainTimeFields.h"

#include "editor/forms/mainwindow/MainEditModes.h"
#include "editor/forms/mainwindow/MainTimelineView.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <cmath>

namespace marlith {

namespace {
// Calls a hook, or returns the empty value of its result type when the hook is not set: false, 0,
// nullptr or an empty string. Callers can therefore use a partly filled TTimeFieldHooks; without
// Control, for example, they see nullptr and behave as without a project. Arguments are forwarded,
// so a reference such as the position of TryTimeStrToPosition reaches the caller's variable.
template <class F, class... A>
auto TimeFieldCall(const F& Fn, A&&... Args) {
    using R = decltype(Fn(std::forward<A>(Args)...));
    if (!Fn)
        return R{};
    return Fn(std::forward<A>(Args)...);
}
} // namespace

// Hooks is moved into FHooks first, because the handlers installed below read it on each call.
// Each field is stored in its member as soon as make returns; FieldChanged and ShowMenu tell the
// fields apart by comparing with these pointers.
TMainTimeFields::TMainTimeFields(QWidget* LocatorAndAreaPanel, QWidget* GridPanel, QWidget* XFinePanel,
                                 QWidget* YFinePanel, TTimeFieldHooks Hooks, QObject* Parent)
    : QObject(Parent), FHooks(std::move(Hooks)) {
    Panel_LocatorAndAreaInfo = LocatorAndAreaPanel;
    auto make = [this](QWidget* Panel, const char* Name) {
        auto* f = new TMouseUpDownEdit(Panel);
        f->setObjectName(QLatin1String(Name));
        f->setContextMenuPolicy(Qt::CustomContextMenu);
        // Only a click enters a field: the window's first focus stays with
        // the timeline, where the shortcuts work.
        f->setFocusPolicy(Qt::ClickFocus);
        connect(f, &QWidget::customContextMenuRequested, this, [this, f](const QPoint& P) { ShowMenu(f, P); });
        f->OnChange = [this, f](QObject*) { FieldChanged(f); };
        // In a panel without a layout the field is still a child of the panel, but nothing
        // positions it.
        if (Panel && Panel->layout())
            Panel->layout()->addWidget(f);
        return f;
    };
    MouseUpDownEdit_ZeitAnzeige = make(LocatorAndAreaPanel, "MouseUpDownEdit_ZeitAnzeige");
    MouseUpDownEdit_ZeitAnzeige->setToolTip(QStringLiteral(
        "Locatorposition (Press left mouse-button over any digit and move the mouse up and down to change the "
        "position. Doubleclick changes the used time-format)"));
    // Only the locator field is filtered, for the play and pause keys and clicks in eventFilter.
    MouseUpDownEdit_ZeitAnzeige->installEventFilter(this);
    // A step of the digits (mouse, wheel, up and down keys) moves the
    // locator at once; typed text is taken when it is complete.
    MouseUpDownEdit_ZeitAnzeige->OnMouseUpDown = [this](TMouseUpDownEdit* F, bool Up) {
        // The text before and after the step is compared, since a step may leave it unchanged.
        // Only a real change sets FLocatorStepped, which lets FieldChanged tell this change from
        // typing. A stepped text that is no time, or lies before 0, does not move the locator.
        const QString before = F->text();
        TMouseUpDownEdit::DefaultMouseUpDown(F, Up);
        int64_t p = 0;
        FLocatorStepped = F->text() != before;
        if (FLocatorStepped && TimeFieldCall(FHooks.Control) &&
            TimeFieldCall(FHooks.TryTimeStrToPosition, F->text().trimmed(), p) && p >= 0)
            MoveLocatorTo(p);
    };
    MouseUpDownEdit_ZeitAnzeige->OnExit = [this](QObject*) { TakeTypedLocator(); };
    Edit_Anzeige_AreaStart = make(LocatorAndAreaPanel, "Edit_Anzeige_AreaStart");
    Edit_Anzeige_AreaEnd = make(LocatorAndAreaPanel, "Edit_Anzeige_AreaEnd");
    MouseUpDownEdit_Grid_Offset = make(GridPanel, "MouseUpDownEdit_Grid_Offset");
    MouseUpDownEdit_Grid_Length = make(GridPanel, "MouseUpDownEdit_Grid_Length");
    MouseUpDownEdit_XFine = make(XFinePanel, "MouseUpDownEdit_XFine");
    MouseUpDownEdit_YFine = make(YFinePanel, "MouseUpDownEdit_YFine");
    // The Y-fine field's steps multiply or divide the factor by 10.
    MouseUpDownEdit_YFine->OnMouseUpDown = [this](TMouseUpDownEdit* F, bool Up) {
        // The step starts from the current factor, not from the text in the field. Stepping down
        // from 0.5 gives 0.05, and the result never drops below 0.
        const double v = TimeFieldCall(FHooks.YFine);
        const double n = Up ? YFineIncreased(v) : std::max(0.0, v / 10.0);
        TimeFieldCall(FHooks.SetYFine, n);
        F->SetText(YFineText(n));
    };

    // The menu has no parent widget, so its lifetime is tied to this object by the destroyed
    // signal below. One menu serves all the fields; FMenuField says which one it was opened for.
    PopupMenu_CopyAndPaste_Anzeigen = new QMenu();
    PopupMenu_CopyAndPaste_Anzeigen->setObjectName(QStringLiteral("PopupMenu_CopyAndPaste_Anzeigen"));
    connect(this, &QObject::destroyed, PopupMenu_CopyAndPaste_Anzeigen, &QObject::deleteLater);
    Copy = PopupMenu_CopyAndPaste_Anzeigen->addAction(QStringLiteral("Copy"));
    Paste = PopupMenu_CopyAndPaste_Anzeigen->addAction(QStringLiteral("Paste"));
    CopyLocatorposition = PopupMenu_CopyAndPaste_Anzeigen->addAction(QStringLiteral("Copy locatorposition"));
    connect(Copy, &QAction::triggered, this, [this] {
        if (!FMenuField)
            return;
        // Copying takes only the selection, so the whole text is selected first. A selection the
        // operator had made is gone afterwards.
        FMenuField->selectAll();
        FMenuField->copy();
        FMenuField->deselect();
    });
    connect(Paste, &QAction::triggered, this, [this] {
        if (FMenuField)
            FMenuField->paste();
    });
    connect(CopyLocatorposition, &QAction::triggered, this, [this] {
        if (!FMenuField || FMenuField == MouseUpDownEdit_ZeitAnzeige)
            return;
        // The text is copied as shown, so it is read back in the time format both fields share.
        // TakeOver then applies it at once, without the operator having to confirm it.
        FMenuField->setText(MouseUpDownEdit_ZeitAnzeige->text());
        TakeOver(FMenuField);
    });
}

void TMainTimeFields::ShowMenu(TMouseUpDownEdit* Field, const QPoint& Pos) {
    // popup returns before an entry is chosen, so the field has to be remembered for the actions
    // that run later.
    FMenuField = Field;
    Paste->setEnabled(!QApplication::clipboard()->text().isEmpty());
    CopyLocatorposition->setEnabled(Field != MouseUpDownEdit_ZeitAnzeige);
    PopupMenu_CopyAndPaste_Anzeigen->popup(Field->mapToGlobal(Pos));
}

void TMainTimeFields::TakeOver(TMouseUpDownEdit* Field) {
    // FieldChanged ignores text that is not marked as the operator's, so the flag must be set
    // before the call.
    Field->setModified(true);
    FieldChanged(Field);
}

// Applies a changed field to the timeline or the project settings. Texts written by the display
// methods are meant to stop at the first check; otherwise showing a value would set it again.
void TMainTimeFields::FieldChanged(TMouseUpDownEdit* F) {
    // Only what the user typed, stepped or took over counts.
    if (!F->isModified() && !F->ContentsChanged)
        return;
    const QString text = F->text().trimmed();
    TMehrSpurControlView* c = TimeFieldCall(FHooks.Control);
    if (F == MouseUpDownEdit_ZeitAnzeige) {
        // Steps moved the locator already (and the readout follows the play
        // again); typing is taken by Return or when the field is left (a
        // half-typed time is no position).
        if (FLocatorStepped) {
            // Both marks are cleared: the next typed text is not mistaken for a step,
            // TakeTypedLocator does not take the stepped text a second time on leaving, and
            // LocatorAnzeige may write to the field again.
            FLocatorStepped = false;
            F->setModified(false);
        }
        return;
    } else if (F == Edit_Anzeige_AreaStart || F == Edit_Anzeige_AreaEnd) {
        if (!c)
            return;
        // Both ends are read and both are written back, because with Shift held a change to one
        // end moves the entire area.
        int64_t a = c->AreaStart(), b = c->AreaStop();
        ApplyAreaField(F == Edit_Anzeige_AreaStart, TimeFieldCall(FHooks.TimeStrToPosition, text),
                       TimeFieldCall(FHooks.ShiftDown), a, b);
        c->SetAreaStart(a);
        c->SetAreaStop(b);
    } else if (F == MouseUpDownEdit_Grid_Length) {
        TimeFieldCall(FHooks.SetGrid_Length, TimeFieldCall(FHooks.TimeStrToPositionD, text));
        TimeFieldCall(FHooks.RepaintTracks);
    } else if (F == MouseUpDownEdit_Grid_Offset) {
        TimeFieldCall(FHooks.SetGrid_Offset, TimeFieldCall(FHooks.TimeStrToPosition, text));
        TimeFieldCall(FHooks.RepaintTracks);
    } else if (F == MouseUpDownEdit_XFine) {
        TimeFieldCall(FHooks.SetXFine_Length, TimeFieldCall(FHooks.TimeStrToPositionD, text));
    } else if (F == MouseUpDownEdit_YFine) {
        // While the left button is held, the steps of the drag have already set the factor in
        // OnMouseUpDown, so the text is not read back.
        if (TimeFieldCall(FHooks.LeftButtonDown))
            return;
        double v = 0;
        // A text that cannot be read leaves the factor as it was.
        if (ParseYFine(text, v))
            TimeFieldCall(FHooks.SetYFine, v);
    }
}

// Sets text, colour and hint of both area fields. The hint is rebuilt from the stored base hint
// each time, so the length line is replaced and does not pile up.
void TMainTimeFields::AreaAnzeige() {
    TMehrSpurControlView* c = TimeFieldCall(FHooks.Control);
    if (!c)
        return;
    const int64_t a = c->AreaStart(), b = c->AreaStop();
    const QString length = QStringLiteral("\r\nArea-Length: ") + TimeFieldCall(FHooks.PositionToTimeStr, b - a);
    for (auto [field, value, base] : {std::tuple{Edit_Anzeige_AreaStart, a, &Edit_Anzeige_AreaStart_BaseHint},
                                      std::tuple{Edit_Anzeige_AreaEnd, b, &Edit_Anzeige_AreaEnd_BaseHint}}) {
        QPalette p = field->palette();
        p.setColor(QPalette::Text, QColor(255, 0, 255));
        field->setPalette(p);
        // The blanks around the time are for display; FieldChanged trims them off again.
        field->setText(QStringLiteral(" ") + TimeFieldCall(FHooks.PositionToTimeStr, value) + QStringLiteral(" "));
        field->setToolTip(*base + length);
    }
}

// Play stops before the position is set, so the new position is not written under a running show.
void TMainTimeFields::MoveLocatorTo(int64_t Position) {
    if (TimeFieldCall(FHooks.Playing))
        TimeFieldCall(FHooks.SetPlaying, false);
    TimeFieldCall(FHooks.SetPlayPosition, Position);
}

// Checks the characters first and converts afterwards. "1:2:3:4" fails for its three colons,
// "1:00ms" for mixing a colon with "ms", and "-" for having no digit. A minus sign is accepted
// here, so callers must check for a negative position themselves.
bool TypedTimeToPosition(const QString& Text, uint8_t Format, int UnitsPerSecond, int64_t& Position) {
    // Digits with the separators of the three formats (":", ".", ","), a
    // sign, blanks, "ms" at the end, and at most hours, minutes and seconds.
    QString t = Text.trimmed();
    const bool ms = t.endsWith(QStringLiteral("ms"), Qt::CaseInsensitive);
    if (ms)
        t.chop(2);
    bool digit = false;
    for (const QChar c : t) {
        if (c.isDigit())
            digit = true;
        else if (c != QLatin1Char(':') && c != QLatin1Char('.') && c != QLatin1Char(',') &&
                 c != QLatin1Char('-') && c != QLatin1Char('+') && c != QLatin1Char(' '))
            return false;
    }
    if (!digit || t.count(QLatin1Char(':')) > 2 || (ms && t.contains(QLatin1Char(':'))))
        return false;
    // The result is collected in a local, which leaves Position untouched on failure. A plain
    // "12.5" in the hours:minutes:seconds format is read as seconds and passed on as "12500ms", so
    // nothing finer than a millisecond survives. A plain "1500" in the milliseconds format becomes
    // "1500ms". Text with a colon is passed on unchanged.
    int64_t value = 0;
    if (!ms && !t.contains(QLatin1Char(':')) && Format == ZeitFormatHMSHS) {
        // Seconds, with a fraction after "." or ",".
        int64_t milliseconds = 0;
        if (!TimeTextToMS(milliseconds, t, false) || !TimeTextToValue(value, UnitsPerSecond,
                                                                       QStringLiteral("%1ms").arg(milliseconds),
                                                                       false))
            return false;
    } else if (!TimeTextToValue(value, UnitsPerSecond,
                                ms || (Format == ZeitFormatMS && !t.contains(QLatin1Char(':')))
                                    ? t + QStringLiteral("ms")
                                    : t,
                                false)) {
        return false;
    }
    Position = value;
    return true;
}

void TMainTimeFields::TakeTypedLocator() {
    TMouseUpDownEdit* f = MouseUpDownEdit_ZeitAnzeige;
    if (!f->isModified())
        return;
    const QString text = f->text().trimmed();
    // Cleared before anything else: leaving the field after Return then finds nothing more to
    // take, and LocatorAnzeige below would skip a focused field that is still modified.
    f->setModified(false);
    if (!TimeFieldCall(FHooks.Control)) {
        LocatorAnzeige();
        return;
    }
    int64_t p = 0;
    const bool time = TimeFieldCall(FHooks.TryTimeStrToPosition, text, p);
    // Both refusals end here but are worded differently: text that is no time, and a valid time
    // before position 0.
    if (!time || p < 0) {
        const QString now = TimeFieldCall(FHooks.PositionToTimeStr, TimeFieldCall(FHooks.PlayPosition));
        TimeFieldCall(FHooks.SayRefused,
                      QStringLiteral("Locator: \"") + text +
                          (time ? QStringLiteral("\" lies before the start of the project")
                                : QStringLiteral("\" is no time")) +
                          QStringLiteral(" (type it as the field shows times, like ") + now +
                          QStringLiteral("). The locator stays at ") + now + QLatin1Char('.'));
        // The current time comes back selected, so the next key typed replaces it.
        f->setText(now);
        f->selectAll();
        return;
    }
    // After the move the field is written again, which turns the typed form into the usual one.
    MoveLocatorTo(p);
    LocatorAnzeige();
}

void TMainTimeFields::LocatorAnzeige() {
    if (!TimeFieldCall(FHooks.Control))
        return;
    // What the operator is typing stays until it is taken or refused.
    if (MouseUpDownEdit_ZeitAnzeige->hasFocus() && MouseUpDownEdit_ZeitAnzeige->isModified())
        return;
    const QString text = TimeFieldCall(FHooks.PositionToTimeStr, TimeFieldCall(FHooks.PlayPosition));
    // Rewriting the same text would disturb the cursor and selection of the field, so equal text
    // is left alone.
    if (text.compare(MouseUpDownEdit_ZeitAnzeige->text(), Qt::CaseInsensitive) != 0)
        MouseUpDownEdit_ZeitAnzeige->setText(text);
}

void TMainTimeFields::Aktualisiere_ZeitAnzeigen(bool FullUpdate, const QString& LongName) {
    // The base hints must be renewed before AreaAnzeige runs, since it appends the area length to
    // them.
    if (FullUpdate) {
        const TTimeDisplayHints h = BuildTimeDisplayHints(LongName);
        MouseUpDownEdit_ZeitAnzeige->setToolTip(h.Locator);
        Edit_Anzeige_AreaStart_BaseHint = h.AreaStartBase;
        Edit_Anzeige_AreaEnd_BaseHint = h.AreaEndBase;
        MouseUpDownEdit_Grid_Offset->setToolTip(h.GridOffset);
        MouseUpDownEdit_Grid_Length->setToolTip(h.GridLength);
    }
    AreaAnzeige();
    LocatorAnzeige();
}

// Returning true swallows the event, returning false lets the field handle it. Space is swallowed
// even when it repeats, so it never gets into the text.
bool TMainTimeFields::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != MouseUpDownEdit_ZeitAnzeige)
        return false;
    const bool playing = TimeFieldCall(FHooks.Playing);
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Space) {
        // Held down, Space starts or pauses the show once.
        if (!static_cast<QKeyEvent*>(Event)->isAutoRepeat())
            TimeFieldCall(FHooks.SetPlaying, !playing);
        return true;
    }
    if (Event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(Event);
        // A left press pauses a running show and still reaches the field, so a digit can be
        // dragged. A right press while the left button is held toggles play: after the pause it
        // starts the show again, and that press is swallowed.
        if (me->button() == Qt::LeftButton && playing)
            TimeFieldCall(FHooks.SetPlaying, false);
        else if (me->button() == Qt::RightButton && (me->buttons() & Qt::LeftButton)) {
            TimeFieldCall(FHooks.SetPlaying, !playing);
            return true;
        }
    }
    return false;
}

} // namespace marlith
