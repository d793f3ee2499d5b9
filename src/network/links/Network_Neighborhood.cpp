/*
 * Maintains one process-wide list of computer names and, in each object, a sorted snapshot of it.
 * AddSeenComputer checks and records names; Refresh copies them into the snapshot that
 * ListComputers hands out, so a new name shows up there only after the next Refresh.
 * NeighborhoodLock guards the shared list and FListLock the snapshot; Refresh takes FListLock
 * first and the other inside SeenComputers, an order that further code must keep.
 */
#include "network/links/Network_Neighborhood.h"

#include "core/Global_Log.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace marlith {

namespace {

std::mutex NeighborhoodLock;
QStringList NeighborhoodSeen;
// Guarded by NeighborhoodLock like the list; limits the "list is full" message to one until
// ClearSeenComputers.
bool NeighborhoodFullLogged = false;

void NeighborhoodLog(const QString& Text) {
    CallLogHook(Text, true, QStringLiteral("KTR-NET manager"), false);
}

} // namespace

TNetworkNeighborhood::TNetworkNeighborhood() {
    Refresh();
}

void TNetworkNeighborhood::Refresh() {
    // Held for the whole refresh: ListComputers waits for a running one.
    const std::lock_guard<std::mutex> lock(FListLock);
    GlobalLog(QStringLiteral("NetworkNeighborhood.Refresh..."));
    FComputers.clear();
    try {
        // SeenComputers returns a copy, so the shared list is not locked while this loop logs and
        // sorts.
        for (const QString& name : SeenComputers()) {
            GlobalLog(QStringLiteral("NetworkNeighborhood.Refresh.Examine: ") + name);
            if (name.isEmpty())
                continue;
            // Sorted, letter case ignored, each computer once.
            const auto at = std::lower_bound(FComputers.begin(), FComputers.end(), name,
                                             [](const QString& A, const QString& B) {
                                                 return QString::compare(A, B, Qt::CaseInsensitive) < 0;
                                             });
            // lower_bound gives the first entry not less than name. With "Alpha" and "Gamma"
            // known, "beta" goes in before "Gamma", while "GAMMA" meets its equal and is skipped.
            if (at != FComputers.end() && QString::compare(*at, name, Qt::CaseInsensitive) == 0)
                continue;
            GlobalLog(QStringLiteral("TNetworkNeighborhood.Refresh.Add: ") + name);
            FComputers.insert(at, name);
        }
        // Only the computers the show network met are known: none known
        // means no neighbourhood to offer.
        FNeighborhoodAvailable = !FComputers.isEmpty();
    } catch (const std::exception& e) {
        // A refresh that fails halfway leaves an empty list, not a partial one.
        FComputers.clear();
        FNeighborhoodAvailable = false;
        GlobalLog(QStringLiteral("NetworkNeighborhood.Refresh exception: ") + QString::fromUtf8(e.what()));
    }
    GlobalLog(QStringLiteral("NetworkNeighborhood.Refresh...OK"));
}

void TNetworkNeighborhood::ListComputers(QStringList& List) const {
    const std::lock_guard<std::mutex> lock(FListLock);
    List.append(FComputers);
}

bool TNetworkNeighborhood::IsValidHostName(const QString& HostName) {
    // 253 characters is the longest a DNS name can be in text form.
    if (HostName.isEmpty() || HostName.size() > 253)
        return false;
    for (const QChar c : HostName) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'-' || u == u'.';
        if (!ok)
            return false;
    }
    return true;
}

bool TNetworkNeighborhood::AddSeenComputer(const QString& HostName) {
    const QString trimmed = HostName.trimmed();
    if (trimmed.isEmpty())
        return false;
    // The description has to go before the check, because brackets and spaces are not host name
    // characters.
    const QString name = TKTR_LANConnectionManager::RemoveComputerDescription(trimmed);
    if (!IsValidHostName(name)) {
        NeighborhoodLog(QStringLiteral("Network-neighborhood: refused host name \"") + trimmed.left(300) +
                        QStringLiteral("\""));
        return false;
    }
    bool logFull = false;
    {
        const std::lock_guard<std::mutex> lock(NeighborhoodLock);
        // Looked up before the size test, so a known computer is not reported as refused when the
        // list is full.
        if (NeighborhoodSeen.contains(name, Qt::CaseInsensitive))
            return false;
        if (NeighborhoodSeen.size() < NeighborhoodMaxComputers) {
            NeighborhoodSeen.append(name);
            return true;
        }
        // exchange returns the old flag: the first refusal gets false and logs, later ones get
        // true and stay silent. The log call itself waits until the lock is released.
        logFull = !std::exchange(NeighborhoodFullLogged, true);
    }
    if (logFull)
        NeighborhoodLog(QStringLiteral("Network-neighborhood: ") + QString::number(NeighborhoodMaxComputers) +
                        QStringLiteral(" computers known, further ones refused"));
    return false;
}

QStringList TNetworkNeighborhood::SeenComputers() {
    const std::lock_guard<std::mutex> lock(NeighborhoodLock);
    return NeighborhoodSeen;
}

void TNetworkNeighborhood::ClearSeenComputers() {
    const std::lock_guard<std::mutex> lock(NeighborhoodLock);
    NeighborhoodSeen.clear();
    NeighborhoodFullLogged = false;
}

} // namespace marlith
