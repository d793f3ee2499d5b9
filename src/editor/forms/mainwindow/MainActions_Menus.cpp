// The context menus' state before they show.

#include "editor/forms/mainwindow/MainActions_Menus.h"

#include "core/Globale_Definitionen_Texts.h"

#include <QAction>
#include <QMenu>

namespace marlith {

namespace menuactions {
// Prepares menus just before they open, finding entries by their visible caption, so renaming a
// caption also changes which rule applies to it. Captions are compared without their mnemonic
// ampersands, which lets "&Copy" match "Copy". The camera menu also uses captions as data:
// BuildCameraMenu writes the device address into the text and CameraEntryDevice reads it back on a
// click.
QString PlainCaption(const QAction* A) {
    QString c = A->text();
    c.remove(QLatin1Char('&'));
    return c;
}
bool Is(const QAction* A, const char* Caption) {
    return TextEquals(PlainCaption(A), QLatin1String(Caption));
}
} // namespace menuactions

using namespace menuactions;

void UpdateCommandPopupMenu(QMenu* Menu, const TCommandMenuState& S) {
    if (!Menu)
        return;
    const QList<QAction*> entries = Menu->actions();
    // The first entry is the title line and is overwritten, so a command menu must not begin with
    // a real entry.
    if (S.ForCommand && !entries.isEmpty())
        entries.front()->setText(QStringLiteral("- ") + S.Title + QStringLiteral(" -"));
    for (QAction* a : entries) {
        if (Is(a, "Edit...")) {
            a->setEnabled(S.HasCurrent && S.CurrentSelected);
        } else if (Is(a, "Group")) {
            // One entry serves both directions: it is enabled if either is possible, and the check
            // mark shows that the selection can be ungrouped.
            a->setEnabled(S.CanGroup || S.CanUnGroup);
            a->setCheckable(true);
            a->setChecked(S.CanUnGroup);
        } else if (Is(a, "Save as macro...") || Is(a, "Copy") || Is(a, "Cut") || Is(a, "Delete")) {
            a->setEnabled(S.CanCopy);
        } else if (Is(a, "Paste")) {
            a->setEnabled(S.CanPaste);
        }
    }
}

void CopyMenuItems(QMenu* Source, QMenu* Target, bool Once) {
    if (!Source || !Target)
        return;
    if (Once) {
        if (Target->property("Tag").toInt() != 0)
            return;
        // Untagged entries are placeholders and go; actions() returns a copy of the list, so
        // removing during the loop does not disturb it.
        for (QAction* a : Target->actions())
            if (a->property("Tag").toInt() == 0)
                Target->removeAction(a);
    } else {
        Target->clear();
    }
    // The same action objects are shared, not duplicated, so state and triggers stay common to
    // both menus.
    for (QAction* a : Source->actions())
        Target->addAction(a);
    if (Once)
        Target->setProperty("Tag", 1);
}

// For "  Dev[12]" the marker is at 2, the digits start at 6 and the bracket is at 8, so two
// characters are read and 12 is returned. "Dev[300]" and "Dev[x]" both give -1.
int32_t CameraEntryDevice(const QString& Caption) {
    const int at = Caption.indexOf(QLatin1String("Dev["));
    if (at < 0)
        return -1;
    const int end = Caption.indexOf(QLatin1Char(']'), at + 4);
    if (end < 0)
        return -1;
    bool ok = false;
    const int value = Caption.mid(at + 4, end - at - 4).toInt(&ok);
    return ok && value >= 0 && value < 300 ? value : -1;
}

void BuildCameraMenu(QMenu* Menu, const QList<QAction*>& CameraActions, const std::vector<TCameraDevice>& Devices,
                     const std::function<void(int32_t)>& Activate) {
    if (!Menu)
        return;
    Menu->clear();
    for (QAction* source : CameraActions) {
        if (!source)
            continue;
        // The entry is a new action with a snapshot of the source's state; a click is forwarded to
        // the source, which does the work.
        QAction* entry = Menu->addAction(source->text());
        entry->setShortcut(source->shortcut());
        entry->setCheckable(source->isCheckable());
        entry->setChecked(source->isChecked());
        QObject::connect(entry, &QAction::triggered, source, &QAction::trigger);
    }
    auto device = [Menu, &Activate](const QString& Caption) {
        QAction* entry = Menu->addAction(Caption);
        // Activate is copied into the connection, since the click comes long after the caller's
        // reference has ended.
        QObject::connect(entry, &QAction::triggered, Menu, [Caption, Activate] {
            const int32_t nr = CameraEntryDevice(Caption);
            if (nr >= 0 && Activate)
                Activate(nr);
        });
    };
    // Each device is named and tested by its address, whatever its place
    // in the list.
    Menu->addSeparator();
    Menu->addAction(QStringLiteral("Cameras free: "))->setEnabled(false);
    for (const TCameraDevice& d : Devices)
        if (d.FreeCamera)
            device(QStringLiteral("  Dev[%1] (Camera free)").arg(d.Address));
    Menu->addSeparator();
    Menu->addAction(QStringLiteral("Cameras in sync:"))->setEnabled(false);
    // A free camera is already listed above, so no device appears twice; one that neither is free
    // nor draws an object is left out.
    for (const TCameraDevice& d : Devices)
        if (d.DrawsObject && !d.FreeCamera)
            device(QStringLiteral("  Dev[%1]").arg(d.Address));
}

} // namespace marlith
