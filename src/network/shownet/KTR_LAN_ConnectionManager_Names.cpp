// Names and addresses of the connection manager: this computer, the network
// neighbourhood and the lookups between host names and IPv4 addresses.

#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/Network_Neighborhood.h"
#include "network/links/SimpleTCP.h"

#include <QHostAddress>
#include <QHostInfo>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

namespace marlith {

namespace {

// Shared by all connection managers of the process: one run of ResolveNeighbourhoodAddresses at a
// time.
std::atomic<bool> KTRNETNamesResolveRunning{false};

void KTRNETNamesLog(const QString& Text) {
    CallLogHook(Text, true, QStringLiteral("KTR-NET manager"), false);
}

// The protocol check is needed because setAddress accepts IPv6 text as well.
bool KTRNETNamesIsIPv4(const QString& Text) {
    QHostAddress a;
    return a.setAddress(Text) && a.protocol() == QAbstractSocket::IPv4Protocol;
}

// Guards the replacement lookup, which is set on one thread and read on the lookup threads.
std::mutex KTRNETNamesLookupLock;
TKTRNETNameLookup KTRNETNamesLookupOverride;

// The first IPv4 address of a name lookup (empty when none); ErrorText gets
// the resolver's reason when the lookup fails.
QString KTRNETNamesLookup(const QString& HostName, QString* ErrorText = nullptr) {
    // A numeric address needs no resolver and comes back in Qt's own spelling. This comes before
    // the replacement lookup, which therefore never sees such an address.
    if (KTRNETNamesIsIPv4(HostName))
        return QHostAddress(HostName).toString();
    // Copied under the lock and called outside it, so a slow lookup does not hold up whoever sets
    // a new one.
    TKTRNETNameLookup lookup;
    {
        const std::lock_guard<std::mutex> lock(KTRNETNamesLookupLock);
        lookup = KTRNETNamesLookupOverride;
    }
    if (lookup)
        return lookup(HostName, ErrorText);
    // The system resolver itself: these lookups run on detached threads that
    // may outlive the application object, and Qt's lookup manager (a global
    // tied to it) must not be touched then.
    addrinfo hints{};
    // Asks for IPv4 only; naming one socket type keeps the resolver from listing each address once
    // per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray name = HostName.toUtf8();
    const int rc = getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (rc != 0) {
        if (ErrorText)
            *ErrorText = rc == EAI_NONAME || rc == EAI_NODATA ? QStringLiteral("Host not found")
                                                              : QString::fromLocal8Bit(gai_strerror(rc));
        return {};
    }
    QString address;
    // Stops at the first entry that yields an address, so the resolver's own order decides between
    // several.
    for (const addrinfo* a = found; a && address.isEmpty(); a = a->ai_next)
        if (a->ai_family == AF_INET && a->ai_addr)
            address = QHostAddress(a->ai_addr).toString();
    freeaddrinfo(found);
    // The resolver can succeed without a usable entry; the caller still gets a reason then.
    if (address.isEmpty() && ErrorText)
        *ErrorText = SimpleTCP_ErrorText(11004);
    return address;
}

// Name lookups of the neighbourhood run on a worker thread, each with a
// time-out, and their answers are kept; the main thread only reads the
// answers and never waits for one.
constexpr int KTRNETNamesLookupTimeOutMS = 2000;
// Failed answers are asked again after this long.
constexpr int64_t KTRNETNamesFailedRetryMS = 30000;
// Lookups that outlived their time-out and still run; the worker waits for
// them before it starts more.
constexpr int KTRNETNamesMaxStuckLookups = 4;

// A name has three states: no entry means never asked, an entry without Done means queued or
// running, and with Done it has an answer or an error. Time serves to age failed answers.
struct TKTRNETNameAnswer {
    bool Done = false;
    QString Address; // empty: failed
    QString Error;
    int64_t Time = 0;
};

// One worker thread takes the queued names in turn and gives each lookup a thread of its own, so
// that a hanging resolver costs the worker no more than the time-out. Callers do not wait: Answer
// returns false until the result is there, and they have to ask again later.
class TKTRNETNameResolver {
public:
    // The answer for a name when there is one; otherwise the name is queued.
    bool Answer(const QString& Name, TKTRNETNameAnswer& Result) {
        // Answers are keyed in lower case, so two spellings of a name share one lookup; the queue
        // keeps the spelling of the first.
        const QString key = Name.toLower();
        std::unique_lock<std::mutex> lock(FLock);
        auto it = FAnswers.find(key);
        // A found address is kept until Clear. A failure counts for 30 seconds: one stored at
        // 100000 is still returned at 129999, and at 130000 the name is queued again.
        if (it != FAnswers.end() && it->second.Done &&
            (!it->second.Address.isEmpty() || ProgramClockMS() - it->second.Time < KTRNETNamesFailedRetryMS)) {
            Result = it->second;
            return true;
        }
        // An entry that is not Done is already waiting or being looked up, so asking repeatedly
        // does not queue the name twice.
        if (it == FAnswers.end() || it->second.Done) {
            FAnswers[key] = TKTRNETNameAnswer{};
            FQueue.push_back(Name);
            StartWorker();
            FWake.notify_all();
        }
        return false;
    }
    // A lookup already running is not stopped; the raised generation makes the worker drop its
    // result. False answers from before the call thus cannot reappear.
    void Clear() {
        const std::lock_guard<std::mutex> lock(FLock);
        FAnswers.clear();
        FQueue.clear();
        ++FGeneration;
    }
    // Waits (tests only) until every queued name has its answer.
    bool WaitIdle(int TimeOutMS) {
        // The queue alone does not tell, since a name leaves it before its answer is stored; FBusy
        // covers that gap. Returns false when the time runs out first.
        std::unique_lock<std::mutex> lock(FLock);
        return FIdle.wait_for(lock, std::chrono::milliseconds(TimeOutMS),
                              [this] { return FQueue.empty() && !FBusy; });
    }

private:
    // Shared by the worker and the lookup's thread; the last one to let go frees it. Finished is
    // set by whichever comes first, the lookup with its result or the worker giving up.
    struct TLookupCall {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        QString Address, Error;
    };

    void StartWorker() {
        // Called with FLock held, so two callers cannot both find the flag unset and start two
        // workers.
        if (FWorkerStarted)
            return;
        FWorkerStarted = true;
        // The detached thread keeps using this object and has no way to end, so the resolver must
        // never be destroyed.
        std::thread([this] { Run(); }).detach();
    }

    void Run() {
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            // Testing the queue itself covers names added before this thread began to wait, when
            // the wake-up had no listener.
            FWake.wait(lock, [this] { return !FQueue.empty(); });
            const QString name = FQueue.front();
            FQueue.pop_front();
            // Set in the same locked stretch that empties the queue, so WaitIdle cannot see an
            // empty queue and an idle worker in between.
            FBusy = true;
            const uint64_t generation = FGeneration;
            // Released during the lookup; otherwise Answer would block its caller for as long as
            // the resolver takes.
            lock.unlock();
            QString address, error;
            LookupWithTimeOut(name, address, error);
            lock.lock();
            // The answers were cleared while this lookup ran, so its result belongs to the old
            // state and is dropped.
            if (generation == FGeneration) {
                TKTRNETNameAnswer& a = FAnswers[name.toLower()];
                a.Done = true;
                a.Address = address;
                a.Error = error;
                a.Time = ProgramClockMS();
            }
            FBusy = false;
            if (FQueue.empty())
                FIdle.notify_all();
        }
    }

    void LookupWithTimeOut(const QString& Name, QString& Address, QString& Error) {
        {
            // Bounds the number of threads when the resolver hangs: with four given-up lookups
            // still running, the worker stops here and further names stay queued until one of them
            // ends.
            std::unique_lock<std::mutex> lock(FStuckLock);
            FStuckDone.wait(lock, [this] { return FStuck < KTRNETNamesMaxStuckLookups; });
        }
        // Held by shared pointer because the lookup's thread may go on long after this method has
        // returned.
        auto call = std::make_shared<TLookupCall>();
        std::thread([this, call, Name] {
            QString error;
            QString address;
            // An exception leaving a thread's function would end the program, so it becomes the
            // lookup's error text.
            try {
                address = KTRNETNamesLookup(Name, &error);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            bool abandoned = false;
            {
                const std::lock_guard<std::mutex> lock(call->Lock);
                call->Address = address;
                call->Error = error;
                // Read before it is overwritten: if it is already true, the worker gave up and
                // counted this lookup as stuck, and this thread has to count it off.
                abandoned = call->Finished;
                call->Finished = true;
            }
            call->Done.notify_all();
            if (abandoned) {
                const std::lock_guard<std::mutex> lock(FStuckLock);
                --FStuck;
                FStuckDone.notify_all();
            }
        }).detach();
        std::unique_lock<std::mutex> lock(call->Lock);
        // Testing Finished handles a lookup that ended before the wait began as well as a wake-up
        // without cause.
        if (call->Done.wait_for(lock, std::chrono::milliseconds(KTRNETNamesLookupTimeOutMS),
                                [&] { return call->Finished; })) {
            Address = call->Address;
            Error = call->Error;
            return;
        }
        // Given up: the lookup's own thread finishes it and counts it off.
        call->Finished = true;
        // Address stays empty, so the time-out is stored like any failed answer and the name can
        // be asked again after the retry time.
        Error = SimpleTCP_ErrorText(SimpleTCP_WSAETIMEDOUT);
        // The call's lock is still held here, so the lookup's thread cannot see Finished and count
        // down before this count up. That thread releases the call's lock before it takes
        // FStuckLock, so the two cannot block each other.
        const std::lock_guard<std::mutex> stuck(FStuckLock);
        ++FStuck;
    }

    // Guards the answers, the queue, both flags and the generation.
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::map<QString, TKTRNETNameAnswer> FAnswers;
    std::deque<QString> FQueue;
    bool FWorkerStarted = false;
    bool FBusy = false;
    uint64_t FGeneration = 0;
    // Guards FStuck alone, so that counting lookups does not get in the way of Answer.
    std::mutex FStuckLock;
    std::condition_variable FStuckDone;
    int FStuck = 0;
};

// Lives for the whole process: its worker may still run at exit.
TKTRNETNameResolver& KTRNETNamesResolver() {
    static auto* resolver = new TKTRNETNameResolver;
    return *resolver;
}

// A quick test for "looks like an address", used to decide which way a text has to be converted.
// An empty text fails it.
bool KTRNETNamesStartsWithDigit(const QString& Text) {
    return !Text.isEmpty() && Text.at(0) >= QLatin1Char('0') && Text.at(0) <= QLatin1Char('9');
}

// Relies on List being sorted without regard to case. Adding "b" to A, C stops at C and inserts at
// 1; a name greater than all others goes to the end. A duplicate is ignored and the spelling
// already listed stays.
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

// The index matters to the callers: it selects the matching entry in the parallel list of names or
// addresses.
qsizetype KTRNETNamesIndexOf(const QStringList& List, const QString& Text) {
    for (qsizetype i = 0; i < List.size(); ++i)
        if (List.at(i).compare(Text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

// The order counts. Clearing after the new lookup is in place also discards a lookup still running
// with the old one; cleared first, such a result could be kept.
void SetKTRNETNameLookupForTesting(TKTRNETNameLookup Lookup) {
    {
        const std::lock_guard<std::mutex> lock(KTRNETNamesLookupLock);
        KTRNETNamesLookupOverride = std::move(Lookup);
    }
    KTRNETNamesResolver().Clear();
}

bool WaitForKTRNETNameLookupsForTesting(int TimeOutMS) {
    return KTRNETNamesResolver().WaitIdle(TimeOutMS);
}

// Keeps the name once it is found. A failure is not remembered, so the next call tries again and
// returns an empty name until then.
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

// Resolves on the calling thread and can therefore block, unlike the lookups that go through the
// worker. An address that was not found is tried again at the next call.
QString TKTR_LANConnectionManager::ComputerIP() {
    if (FComputerIP.isEmpty()) {
        QString ip;
        if (ResolveHostAddress(GetComputerName(), ip))
            FComputerIP = ip;
    }
    return FComputerIP;
}

// Waits for the resolver without the worker's time-out. IP is written on success only, so the
// caller's value survives a failure.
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

// Does not wait for a lookup: the first call for a new name usually gets the name itself back and
// a later one the address, so callers that need the address have to ask again.
QString TKTR_LANConnectionManager::HostNameToHostIP(const QString& HostName,
                                                    bool TryUpdateNetworkNeighbourhoodIfFailed) {
    if (HostName.isEmpty() || KTRNETNamesStartsWithDigit(HostName))
        return HostName;
    // The lookup runs on the worker; until it answered the name stands for
    // itself (or for the neighbourhood's address).
    TKTRNETNameAnswer answer;
    // The digit test also rejects failed answers, whose address is empty.
    if (KTRNETNamesResolver().Answer(HostName, answer) && KTRNETNamesStartsWithDigit(answer.Address))
        return answer.Address;
    if (TryUpdateNetworkNeighbourhoodIfFailed) {
        if (!N)
            UpdateStatus(false);
        // Brings in addresses the worker has found meanwhile, so that the search below sees them.
        TakeResolvedAddresses();
        const qsizetype i = KTRNETNamesIndexOf(FAvailableComputers, HostName);
        // The address list can be shorter than the names, for instance empty when another run kept
        // it from being filled. An entry still unresolved holds the name itself.
        if (i >= 0 && i < FAvailableComputerIPs.size())
            return FAvailableComputerIPs.at(i);
    }
    return HostName;
}

// Unlike the opposite direction this asks the resolver on the calling thread and can block. If
// that gives no name, the neighbourhood's lists are searched, and as a last resort the address
// itself is returned.
QString TKTR_LANConnectionManager::IPToHostName(const QString& HostIP,
                                                bool TryUpdateNetworkNeighbourhoodIfFailed) {
    if (HostIP.isEmpty() || !KTRNETNamesStartsWithDigit(HostIP))
        return HostIP;
    if (HostIP == QStringLiteral("255.255.255.255"))
        return QStringLiteral("broadcast");

    if (KTRNETNamesIsIPv4(HostIP)) {
        const QHostInfo info = QHostInfo::fromName(HostIP);
        const QString name = info.hostName();
        // An answer that repeats the address, or is another address, is no name and leads on to
        // the neighbourhood search.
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
        // Both lists are parallel, so the index of the address is also that of its name.
        qsizetype i = KTRNETNamesIndexOf(FAvailableComputerIPs, HostIP);
        if (i >= 0 && i < FAvailableComputers.size()) {
            result = FAvailableComputers.at(i);
        } else if (TryUpdateNetworkNeighbourhoodIfFailed &&
                   ProgramClockMS() - NextAllowedTime_UpdateNetworkNeighbourhood >= 60000) {
            // An unknown address may belong to a computer that appeared later, hence a forced
            // refresh, at most once in 60 seconds: after one at 200000 the next can follow at
            // 260000.
            UpdateStatus(true);
            // Holds the time of the last refresh; the 60 seconds are added by the comparison
            // above.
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

// Reduces a listed name to the bare upper-case host name: "Office (desk.local)" becomes
// "DESK.LOCAL" and then "DESK". Other methods compare with this form, so names have to pass
// through here before they enter the list.
QString TKTR_LANConnectionManager::RemoveComputerDescription(const QString& HostNameWithDescription) {
    QString text = HostNameWithDescription.toUpper();
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    // Needs at least one character between the brackets, so "PC ()" is not turned into an empty
    // name.
    if (open >= 0 && close >= open + 2)
        text = text.mid(open + 1, close - open - 1);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // Cuts a domain only where letters stand on both sides of the first dot; a numeric address
    // keeps all its parts.
    if (dot >= 1 && dot < text.size() - 1) {
        const QChar before = text.at(dot - 1);
        const QChar after = text.at(dot + 1);
        const auto isLetter = [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); };
        if (isLetter(before) && isLetter(after))
            text.truncate(dot);
    }
    return text;
}

// With false it fills the lists on first use and otherwise keeps them; with true it queries the
// network again. Addresses not known yet are left to the worker and collected later by
// TakeResolvedAddresses.
void TKTR_LANConnectionManager::UpdateStatus(bool ForceGetNetwork) {
    // Logs the closing line from its destructor, so it appears on the early returns too.
    struct TDoneLine {
        ~TDoneLine() { KTRNETNamesLog(QStringLiteral("Getting network-neighborhood DONE")); }
    } done;
    // This computer's name and address may have changed as well. The name is fetched again right
    // below, the address at the next call of ComputerIP.
    if (ForceGetNetwork) {
        FComputerName.clear();
        FComputerIP.clear();
    }
    if (FComputerName.isEmpty())
        GetComputerName();
    KTRNETNamesLog(QStringLiteral("Getting network-neighborhood..."));
    if (!N) {
        N = std::make_unique<TNetworkNeighborhood>();
        // A new neighbourhood has no lists yet, so it is treated like a forced update and gets
        // past the return below.
        ForceGetNetwork = true;
    } else if (ForceGetNetwork) {
        N->Refresh();
    }
    if (!ForceGetNetwork)
        return;
    // Cleared together because they describe the same computers; when the neighbourhood is not
    // available, all three stay empty.
    FAvailableComputers.clear();
    FAvailableComputerIPs.clear();
    FUnresolvedNames.clear();
    if (!N->FNeighborhoodAvailable) {
        KTRNETNamesLog(QStringLiteral("Network-neighborhood not available"));
        return;
    }
    QStringList names;
    N->ListComputers(names);
    names.sort(Qt::CaseInsensitive);
    // Sorting the raw names is not enough, since shortening can change the order and create
    // duplicates: "Zeta (ALPHA)" sorts last but is listed as "ALPHA".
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

// Returns the manager's own list, whose contents change with the next forced update. Entry i
// belongs to entry i of GetAvailableComputerIPs.
const QStringList& TKTR_LANConnectionManager::GetAvailableComputers() {
    if (!N)
        UpdateStatus(false);
    TakeResolvedAddresses();
    return FAvailableComputers;
}

// An entry holds the computer's name as long as its address is unknown, so callers cannot assume a
// numeric address.
const QStringList& TKTR_LANConnectionManager::GetAvailableComputerIPs() {
    if (!N)
        UpdateStatus(false);
    TakeResolvedAddresses();
    return FAvailableComputerIPs;
}

void TKTR_LANConnectionManager::LogNameAnswer(const QString& Name, const QString& Address,
                                              const QString& Error) {
    if (Address.isEmpty())
        KTRNETNamesLog(QStringLiteral(" getting IP address for [") + Name + QStringLiteral("] FAILED (") +
                       Error + QStringLiteral(")"));
    else
        KTRNETNamesLog(QStringLiteral(" getting IP address for [") + Name + QStringLiteral("] OK = ") +
                       Address);
}

// Moves finished answers from the resolver into the address list. The worker never writes to the
// list itself, so addresses appear there only when one of the methods calling this runs.
void TKTR_LANConnectionManager::TakeResolvedAddresses() {
    if (FUnresolvedNames.empty())
        return;
    for (qsizetype i = 0; i < FAvailableComputers.size() && i < FAvailableComputerIPs.size(); ++i) {
        const QString& name = FAvailableComputers.at(i);
        const auto it = FUnresolvedNames.find(name.toLower());
        if (it == FUnresolvedNames.end())
            continue;
        TKTRNETNameAnswer answer;
        // No answer yet: the name stays marked and is looked at again next time.
        if (!KTRNETNamesResolver().Answer(name, answer))
            continue;
        // Erased for a failed answer too. The name then stands in for the address until the lists
        // are rebuilt, and the failure is logged once instead of at each call.
        FUnresolvedNames.erase(it);
        LogNameAnswer(name, answer.Address, answer.Error);
        if (!answer.Address.isEmpty())
            FAvailableComputerIPs[i] = answer.Address;
    }
}

bool TKTR_LANConnectionManager::GetNetworkAvailable() const {
    return N && N->FNeighborhoodAvailable;
}

// Goes to the neighbourhood class rather than to N, so it works before the first update; the lists
// kept here are not changed by it.
bool TKTR_LANConnectionManager::AddListedComputer(const QString& HostName) {
    return TNetworkNeighborhood::AddSeenComputer(HostName);
}

bool TKTR_LANConnectionManager::RemoveListedComputer(const QString& /*HostName*/) {
    // A computer once met stays in the neighbourhood for this run.
    return false;
}

// Fills IPs with one entry per name without waiting for lookups. Returns false and leaves IPs
// alone when another run is still active.
bool TKTR_LANConnectionManager::ResolveNeighbourhoodAddresses(TNetworkNeighborhood* /*Neighbourhood*/,
                                                              const QStringList& Names, QStringList& IPs) {
    bool expected = false;
    // Tests and sets the flag in one step, so two threads cannot both start a run.
    if (!KTRNETNamesResolveRunning.compare_exchange_strong(expected, true))
        return false;
    // Created after the flag was won, so a refused call does not clear the flag of the run in
    // progress; an exception still clears it.
    struct TRunFlag {
        ~TRunFlag() { KTRNETNamesResolveRunning.store(false); }
    } flag;
    IPs.clear();
    for (const QString& name : Names) {
        KTRNETNamesLog(QStringLiteral("getting IP address for [") + name + QStringLiteral("]..."));
        QString address;
        if (KTRNETNamesIsIPv4(name)) {
            address = QHostAddress(name).toString();
            KTRNETNamesLog(QStringLiteral(" getting IP address for [") + name + QStringLiteral("] OK = ") +
                           address);
        } else {
            TKTRNETNameAnswer answer;
            // Asking also queues an unknown name, so its address is on the way by the time
            // TakeResolvedAddresses looks for it.
            if (KTRNETNamesResolver().Answer(name, answer)) {
                address = answer.Address;
                LogNameAnswer(name, address, answer.Error);
            }
            else
                FUnresolvedNames.insert(name.toLower());
        }
        // One entry is added in any case, which keeps both lists parallel: for ALPHA and BETA with
        // only BETA resolved, the list holds "ALPHA" and BETA's address.
        IPs.append(address.isEmpty() ? name : address);
    }
    return true;
}

} // namespace marlith
