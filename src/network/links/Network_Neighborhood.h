#pragma once

// The network neighbourhood of the show network: the computers that this
// program has met over the show network while it runs (the clients a server
// listed, the servers a client reached). There is no browsing of the local
// network; a computer becomes known when the show network reports it.

#include <QString>
#include <QStringList>
#include <mutex>

namespace marlith {

class TNetworkNeighborhood {
public:
    // Reads the neighbourhood as it is now.
    TNetworkNeighborhood();

    // Reads it again.
    void Refresh();
    // Appends the known computer names to List.
    void ListComputers(QStringList& List) const;

    // The last refresh found computers.
    bool FNeighborhoodAvailable = false;

    // Records a computer the show network has met (a name or a dotted
    // address, a description in brackets dropped); true when it was not
    // known yet. Only host names (letters, digits, "-" and ".", at most 253
    // characters) are kept, and at most NeighborhoodMaxComputers of them;
    // others are refused and logged. Safe from any thread.
    static bool AddSeenComputer(const QString& HostName);
    static bool IsValidHostName(const QString& HostName);
    static constexpr int NeighborhoodMaxComputers = 256;
    // The computers recorded so far, in the order they were first met.
    static QStringList SeenComputers();
    // Forgets every recorded computer.
    static void ClearSeenComputers();

private:
    mutable std::mutex FListLock;
    // Sorted, letter case ignored, each name once.
    QStringList FComputers;
};

} // namespace marlith
