// Names and addresses of the connection manager: this computer, the network
// neighbourhood and the lookups between host names and IPv4 addresses.

#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "network/KTR_LAN_ConnectionManager.h"
#include "network/Network_Neighborhood.h"
#include "network/SimpleTCP.h"

#include <QHostAddress>
#include <QHostInfo>
#include <atomic>
#include <mutex>

namespace marlith {

namespace {

std::atomic<bool> KTRNETNamesResolveRunning{false};

void KTRNETNamesLog(const QString& Text) {
    CallLogHook(Text, true, QStringLiteral("KTR-NET manager"), false);
}

bool KTRNETNamesIsIPv4(const QString& Text) {
    QHostAddress a;
    return a.setAddress(Text) && a.protocol() == QAbstractSocket::IPv4Protocol;
}

std::mutex KTRNETNamesLookupLock;
TKTRNETNameLookup KTRNETNamesLookupOverride;

// The first IPv4 address of a name lookup (empty when none); ErrorText gets
// the resolver's reason when the lookup fails.
QString KTRNETNamesLookup(const QString& HostName, QString* ErrorText = nullptr) {
    if (KTRNETNamesIsIPv4(HostName))
        return QHostAddress(HostName).toString();
    TKTRNETNameLookup lookup;
    {
        const std::lock_guard<std::mutex> lock(KTRNETNamesLookupLock);
        lookup = KTRNETNamesLookupOverride;
    }
    if (lookup)
        return lookup(HostName, ErrorText);
    const QHostInfo info = QHostInfo::fromName(HostName);
    if (info.error() != QHostInfo::NoError) {
        if (ErrorText)
            *ErrorText = info.errorString();
        return {};
    }
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString();
    if (ErrorText)
        *ErrorText = SimpleTCP_ErrorText(11004);
    return {};
}

bool KTRNETNamesStartsWithDigit(const QString& Text) {
    return !Text.isEmpty() && Text.at(0) >= QLatin1Char('0') && Text.at(0) <= QLatin1Char('9');
}

void KTRNETNamesAddSorted(QStringList& List, const QString& Name) {
    qsizetype i = 0;
    for (; i < List.size(); ++i) {
        const int c = List.at(i).compare(Name, Qt::CaseInsensitive);
        if (c == 0)
            return;
        if (c > 0)
            break;
    }
    List.insert(i, Name);
}

qsizetype KTRNETNamesIndexOf(const QStringList& List, const QString& Text) {
    for (qsizetype i = 0; i < List.size(); ++i)
        if (List.at(i).compare(Text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

void SetKTRNETNameLookupForTesting(TKTRNETNameLookup Lookup) {
    const std::lock_guard<std::mutex> lock(KTRNETNamesLookupLock);
    KTRNETNamesLookupOverride = std::move(Lookup);
}

QString TKTR_LANConnectionManager::GetComputerName() {
    if (!FComputerName.isEmpty())
        return FComputerName;
    KTRNETNamesLog(QStringLiteral("getting workstation-name..."));
    QString name;
    try {
        name = QHostInfo::localHostName();
    } catch (...) {
        name.clear();
    }
    if (!name.isEmpty()) {
        FComputerName = name;
        KTRNETNamesLog(QStringLiteral("getting workstation-name...OK [") + name + QStringLiteral("]"));
    } else {
        KTRNETNamesLog(QStringLiteral("getting workstation-name failed..."));
    }
    return FComputerName;
}

QString TKTR_LANConnectionManager::ComputerIP() {
    if (FComputerIP.isEmpty()) {
        QString ip;
        if (ResolveHostAddress(GetComputerName(), ip))
            FComputerIP = ip;
    }
    return FComputerIP;
}

bool TKTR_LANConnectionManager::ResolveHostAddress(const QString& HostName, QString& IP) {
    if (HostName.isEmpty())
        return false;
    KTRNETNamesLog(QStringLiteral("getting IP address for [") + HostName + QStringLiteral("]..."));
    const QString address = KTRNETNamesLookup(HostName);
    if (address.isEmpty())
        return false;
    IP = address;
    KTRNETNamesLog(QStringLiteral("getting IP address for [") + HostName + QStringLiteral("]...OK: ") + IP);
    return true;
}

QString TKTR_LANConnectionManager::HostNameToHostIP(const QString& HostName,
                                                    bool TryUpdateNetworkNeighbourhoodIfFailed) {
    if (HostName.isEmpty() || KTRNETNamesStartsWithDigit(HostName))
        return HostName;
    const QString address = KTRNETNamesLookup(HostName);
    if (KTRNETNamesStartsWithDigit(address))
        return address;
    if (TryUpdateNetworkNeighbourhoodIfFailed) {
        if (!N)
            UpdateStatus(false);
        const qsizetype i = KTRNETNamesIndexOf(FAvailableComputers, HostName);
        if (i >= 0 && i < FAvailableComputerIPs.size())
            return FAvailableComputerIPs.at(i);
    }
    return HostName;
}

QString TKTR_LANConnectionManager::IPToHostName(const QString& HostIP,
                                                bool TryUpdateNetworkNeighbourhoodIfFailed) {
    if (HostIP.isEmpty() || !KTRNETNamesStartsWithDigit(HostIP))
        return HostIP;
    if (HostIP == QStringLiteral("255.255.255.255"))
        return QStringLiteral("broadcast");

    if (KTRNETNamesIsIPv4(HostIP)) {
        const QHostInfo info = QHostInfo::fromName(HostIP);
        const QString name = info.hostName();
        if (info.error() == QHostInfo::NoError && !name.isEmpty() && name != HostIP &&
            !KTRNETNamesIsIPv4(name))
            return RemoveComputerDescription(name);
    }
    KTRNETNamesLog(QStringLiteral("KTR_LANConnectionManager.IPToHostName(") + HostIP +
                   QStringLiteral(") exception: ") + QStringLiteral("WinSSock.GetHostByAddr(") + HostIP +
                   QStringLiteral(") error: ") + SimpleTCP_ErrorText(11001));

    QString result = HostIP.toUpper();
    if (TryUpdateNetworkNeighbourhoodIfFailed && !N)
        UpdateStatus(false);
    if (N) {
        qsizetype i = KTRNETNamesIndexOf(FAvailableComputerIPs, HostIP);
        if (i >= 0 && i < FAvailableComputers.size()) {
            result = FAvailableComputers.at(i);
        } else if (TryUpdateNetworkNeighbourhoodIfFailed &&
                   ProgramClockMS() - NextAllowedTime_UpdateNetworkNeighbourhood >= 60000) {
            UpdateStatus(true);
            NextAllowedTime_UpdateNetworkNeighbourhood = ProgramClockMS();
            if (GetNetworkAvailable()) {
                i = KTRNETNamesIndexOf(FAvailableComputerIPs, HostIP);
                if (i >= 0 && i < FAvailableComputers.size())
                    result = FAvailableComputers.at(i);
            }
        }
    }
    return RemoveComputerDescription(result);
}

QString TKTR_LANConnectionManager::RemoveComputerDescription(const QString& HostNameWithDescription) {
    QString text = HostNameWithDescription.toUpper();
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close >= open + 2)
        text = text.mid(open + 1, close - open - 1);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 1 && dot < text.size() - 1) {
        const QChar before = text.at(dot - 1);
        const QChar after = text.at(dot + 1);
        const auto isLetter = [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); };
        if (isLetter(before) && isLetter(after))
            text.truncate(dot);
    }
    return text;
}

void TKTR_LANConnectionManager::UpdateStatus(bool ForceGetNetwork) {
    struct TDoneLine {
        ~TDoneLine() { KTRNETNamesLog(QStringLiteral("Getting network-neighborhood DONE")); }
    } done;
    if (ForceGetNetwork) {
        FComputerName.clear();
        FComputerIP.clear();
    }
    if (FComputerName.isEmpty())
        GetComputerName();
    KTRNETNamesLog(QStringLiteral("Getting network-neighborhood..."));
    if (!N) {
        N = std::make_unique<TNetworkNeighborhood>();
        ForceGetNetwork = true;
    } else if (ForceGetNetwork) {
        N->Refresh();
    }
    if (!ForceGetNetwork)
        return;
    FAvailableComputers.clear();
    FAvailableComputerIPs.clear();
    if (!N->FNeighborhoodAvailable) {
        KTRNETNamesLog(QStringLiteral("Network-neighborhood not available"));
        return;
    }
    QStringList names;
    N->ListComputers(names);
    names.sort(Qt::CaseInsensitive);
    for (const QString& name : names)
        KTRNETNamesAddSorted(FAvailableComputers, RemoveComputerDescription(name));
    KTRNETNamesLog(QStringLiteral("Getting network-neighborhood IP addresses..."));
    try {
        ResolveNeighbourhoodAddresses(N.get(), FAvailableComputers, FAvailableComputerIPs);
        KTRNETNamesLog(QStringLiteral("Getting network-neighborhood IP addresses OK"));
    } catch (...) {
        KTRNETNamesLog(QStringLiteral("Getting network-neighborhood IP addresses !!!Exception!!!"));
    }
}

const QStringList& TKTR_LANConnectionManager::GetAvailableComputers() {
    if (!N)
        UpdateStatus(false);
    return FAvailableComputers;
}

const QStringList& TKTR_LANConnectionManager::GetAvailableComputerIPs() {
    if (!N)
        UpdateStatus(false);
    return FAvailableComputerIPs;
}

bool TKTR_LANConnectionManager::GetNetworkAvailable() const {
    return N && N->FNeighborhoodAvailable;
}

bool TKTR_LANConnectionManager::AddListedComputer(const QString& HostName) {
    return TNetworkNeighborhood::AddSeenComputer(HostName);
}

bool TKTR_LANConnectionManager::RemoveListedComputer(const QString& /*HostName*/) {
    // A computer once met stays in the neighbourhood for this run.
    return false;
}

bool TKTR_LANConnectionManager::ResolveNeighbourhoodAddresses(TNetworkNeighborhood* /*Neighbourhood*/,
                                                              const QStringList& Names, QStringList& IPs) {
    bool expected = false;
    if (!KTRNETNamesResolveRunning.compare_exchange_strong(expected, true))
        return false;
    struct TRunFlag {
        ~TRunFlag() { KTRNETNamesResolveRunning.store(false); }
    } flag;
    IPs.clear();
    for (const QString& name : Names) {
        KTRNETNamesLog(QStringLiteral("getting IP address for [") + name + QStringLiteral("]..."));
        QString address;
        try {
            QString error;
            address = KTRNETNamesLookup(name, &error);
            if (address.isEmpty())
                KTRNETNamesLog(QStringLiteral(" getting IP address for [") + name +
                               QStringLiteral("] FAILED (") + error + QStringLiteral(")"));
            else
                KTRNETNamesLog(QStringLiteral(" getting IP address for [") + name +
                               QStringLiteral("] OK = ") + address);
        } catch (const std::exception& e) {
            KTRNETNamesLog(QStringLiteral(" getting IP address for [") + name +
                           QStringLiteral("] exception: ") + QString::fromUtf8(e.what()));
        }
        IPs.append(address.isEmpty() ? name : address);
    }
    return true;
}

} // namespace marlith
