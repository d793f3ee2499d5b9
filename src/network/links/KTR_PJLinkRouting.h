#pragma once

// How the PJLink tool window turns the text of a ".PJLINK_" remote command
// into a projector command and chooses the clients that get it.

#include <QList>
#include <QString>

#include <vector>

namespace marlith {

struct TPJLinkRoutedCommand {
    // The command, ending with CR; empty for empty input.
    QString Text;
    // The client numbers of a bracketed list ("[0,2]"); [-1] for "[]";
    // empty without brackets.
    QList<int> Targets;
};

TPJLinkRoutedCommand PJLinkRouteRemoteText(const QString& Data);

// The clients (in delivery order, repeats kept) that get a command with
// Targets, given which clients are connected: every connected client for no
// list or a single negative number, else each listed number of a connected
// client; numbers out of range are skipped.
QList<int> PJLinkDeliveryOrder(const QList<int>& Targets, const std::vector<bool>& Connected);

} // namespace marlith
