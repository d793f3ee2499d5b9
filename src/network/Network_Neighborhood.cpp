#include "network/Network_Neighborhood.h"

#include <mutex>

namespace marlith {

namespace {

std::mutex NeighborhoodLock;
QStringList NeighborhoodSeen;

} // namespace

TNetworkNeighborhood::TNetworkNeighborhood() {
    Refresh();
}

void TNetworkNeighborhood::Refresh() {
    FComputers = SeenComputers();
    FNeighborhoodAvailable = !FComputers.isEmpty();
}

void TNetworkNeighborhood::ListComputers(QStringList& List) const {
    List.append(FComputers);
}

bool TNetworkNeighborhood::AddSeenComputer(const QString& HostName) {
    const QString name = HostName.trimmed();
    if (name.isEmpty())
        return false;
    const std::lock_guard<std::mutex> lock(NeighborhoodLock);
    if (NeighborhoodSeen.contains(name, Qt::CaseInsensitive))
        return false;
    NeighborhoodSeen.append(name);
    return true;
}

QStringList TNetworkNeighborhood::SeenComputers() {
    const std::lock_guard<std::mutex> lock(NeighborhoodLock);
    return NeighborhoodSeen;
}

void TNetworkNeighborhood::ClearSeenComputers() {
    const std::lock_guard<std::mutex> lock(NeighborhoodLock);
    NeighborhoodSeen.clear();
}

} // namespace marlith
