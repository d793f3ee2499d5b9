// Names, addresses and the network neighbourhood of the connection manager.
// Lookups stay on this computer: addresses, "localhost" and names that the
// neighbourhood knows.

#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/NetworkTestLog.h"
#include "network/links/Network_Neighborhood.h"

#include <future>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

using TMgr = TKTR_LANConnectionManager;

// The list of seen computers and the name lookup are shared by the whole process. They are
// therefore reset before and after each test, and Log collects what the test itself causes.
struct KTRNETNeighbourhood : ::testing::Test {
    void SetUp() override {
        TNetworkNeighborhood::ClearSeenComputers();
        // Names resolve from this table only; no name server is asked.
        SetKTRNETNameLookupForTesting([](const QString& Name, QString* Error) {
            if (Name.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
                return QStringLiteral("127.0.0.1");
            if (Name.compare(QStringLiteral("stage"), Qt::CaseInsensitive) == 0)
                return QStringLiteral("10.1.2.3");
            // Callers may pass null when they don't want the reason.
            if (Error)
                *Error = QStringLiteral("Host not found");
            // An empty result means that the name was not found.
            return QString();
        });
    }
    void TearDown() override {
        SetKTRNETNameLookupForTesting(nullptr);
        TNetworkNeighborhood::ClearSeenComputers();
    }
    test::TCapturedLog Log;
};

} // namespace

// The result is in upper case. Text in closing parentheses replaces what stands before them, so
// "a(b)" gives "B", but empty parentheses stay part of the name. Addresses stay whole, and so do
// names with a dot at the very start or end.
TEST(KTRNETNames, RemoveComputerDescription) {
    struct TRow {
        const char* In;
        const char* Out;
    };
    for (const TRow& r :
         {TRow{"Office PC (WS-07)", "WS-07"}, TRow{"pc-a.example.org", "PC-A"},
          TRow{"server1.example.org", "SERVER1.EXAMPLE.ORG"}, TRow{"192.168.1.5", "192.168.1.5"},
          TRow{"name ()", "NAME ()"}, TRow{"a(b)", "B"}, TRow{"x.", "X."}, TRow{".x", ".X"}, TRow{"", ""}})
        EXPECT_EQ(TMgr::RemoveComputerDescription(QString::fromUtf8(r.In)), QString::fromUtf8(r.Out)) << r.In;
}

TEST_F(KTRNETNeighbourhood, AddressesAndNamesThatNeedNoLookup) {
    TMgr mgr;
    EXPECT_EQ(mgr.HostNameToHostIP(QStringLiteral("192.168.0.10"), false), QStringLiteral("192.168.0.10"));
    EXPECT_EQ(mgr.HostNameToHostIP(QString(), false), QString());
    // The broadcast address has a fixed name and needs no lookup.
    EXPECT_EQ(mgr.IPToHostName(QStringLiteral("255.255.255.255"), false), QStringLiteral("broadcast"));
    EXPECT_EQ(mgr.IPToHostName(QStringLiteral("somehost"), false), QStringLiteral("somehost"));
    EXPECT_EQ(mgr.IPToHostName(QString(), false), QString());
    QString ip;
    // An empty name fails here, while the two conversions above hand it back unchanged.
    EXPECT_FALSE(mgr.ResolveHostAddress(QString(), ip));
    EXPECT_TRUE(mgr.ResolveHostAddress(QStringLiteral("127.0.0.1"), ip));
    EXPECT_EQ(ip, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(mgr.AddListedComputer(QString()));
    EXPECT_FALSE(mgr.RemoveListedComputer(QStringLiteral("x")));
}

// Uses no fixture, so the lookup table is not installed and the system's own resolver answers.
TEST(KTRNETNames, LocalhostResolvesThroughTheSystem) {
    TMgr mgr;
    // This call only starts the lookup and its result is ignored. The address can be read once the
    // worker has finished.
    mgr.HostNameToHostIP(QStringLiteral("localhost"), false); // asks the worker
    ASSERT_TRUE(WaitForKTRNETNameLookupsForTesting(10000));
    EXPECT_EQ(mgr.HostNameToHostIP(QStringLiteral("localhost"), false), QStringLiteral("127.0.0.1"));
}

TEST_F(KTRNETNeighbourhood, ComputerNameIsReadOnceAndLogged) {
    TMgr mgr;
    const QString name = mgr.GetComputerName();
    // Checked first because the expected log line below contains the name.
    ASSERT_FALSE(name.isEmpty());
    // The whole log is compared, so creating the manager must not log anything either.
    EXPECT_EQ(Log.Lines, (QStringList{QStringLiteral("KTR-NET manager: getting workstation-name..."),
                                      QStringLiteral("KTR-NET manager: getting workstation-name...OK [") +
                                          name + QStringLiteral("]")}));
    Log.Lines.clear();
    // The second call answers from the stored name, which shows in the log staying empty.
    EXPECT_EQ(mgr.GetComputerName(), name);
    EXPECT_TRUE(Log.Lines.isEmpty());
}

TEST_F(KTRNETNeighbourhood, NeighbourhoodIsTheComputersTheShowNetworkMet) {
    TMgr mgr;
    // Nothing has read the neighbourhood yet, so it counts as not available.
    EXPECT_FALSE(mgr.GetNetworkAvailable());
    EXPECT_TRUE(mgr.GetAvailableComputers().isEmpty()); // reads it: nothing met yet
    EXPECT_TRUE(Log.Lines.contains(QStringLiteral("KTR-NET manager: Network-neighborhood not available")));
    EXPECT_EQ(Log.Lines.last(), QStringLiteral("KTR-NET manager: Getting network-neighborhood DONE"));

    EXPECT_TRUE(mgr.AddListedComputer(QStringLiteral("localhost")));
    // Names are compared without regard to case, so this is a duplicate and is refused.
    EXPECT_FALSE(mgr.AddListedComputer(QStringLiteral("LOCALHOST")));
    // Stored without its description, as WS-07; the next one loses its domain and becomes STAGE.
    // Both appear that way in the list below.
    EXPECT_TRUE(mgr.AddListedComputer(QStringLiteral("Booth PC (WS-07)")));
    EXPECT_TRUE(mgr.AddListedComputer(QStringLiteral("stage.example.org")));
    EXPECT_TRUE(mgr.AddListedComputer(QStringLiteral("127.0.0.1")));
    // Known only after a forced refresh.
    EXPECT_TRUE(mgr.GetAvailableComputers().isEmpty());
    // The log lines checked further down must come from the forced refresh and not from the first,
    // empty reading.
    Log.Lines.clear();
    mgr.UpdateStatus(true);
    EXPECT_TRUE(mgr.GetNetworkAvailable());
    EXPECT_EQ(mgr.GetAvailableComputers(),
              (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("LOCALHOST"), QStringLiteral("STAGE"),
                           QStringLiteral("WS-07")}));
    // Names stand for themselves until their lookups on the worker answered
    // (which may already have happened: the worker runs beside the test).
    {
        // The getter does not wait for the worker, so each entry may be either the name or its
        // address at this moment.
        const QStringList early = mgr.GetAvailableComputerIPs();
        const QStringList names{QStringLiteral("127.0.0.1"), QStringLiteral("LOCALHOST"), QStringLiteral("STAGE"),
                                QStringLiteral("WS-07")};
        // Matched to names by position. LOCALHOST resolves to an address that is already listed,
        // and the address list keeps both entries so that the positions still agree.
        const QStringList resolved{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                                   QStringLiteral("10.1.2.3"), QStringLiteral("WS-07")};
        // The loop reads both lists by the same index and must not run if their lengths differ.
        ASSERT_EQ(early.size(), names.size());
        for (qsizetype i = 0; i < early.size(); ++i)
            EXPECT_TRUE(early[i] == names[i] || early[i] == resolved[i]) << early[i].toStdString();
    }
    // From here on the result no longer depends on timing, so the list can be compared exactly.
    ASSERT_TRUE(WaitForKTRNETNameLookupsForTesting(10000));
    // A name that does not resolve stays itself in the address list.
    EXPECT_EQ(mgr.GetAvailableComputerIPs(),
              (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                           QStringLiteral("10.1.2.3"), QStringLiteral("WS-07")}));
    EXPECT_TRUE(Log.Lines.contains(
        QStringLiteral("KTR-NET manager:  getting IP address for [LOCALHOST] OK = 127.0.0.1")));
    EXPECT_TRUE(Log.Lines.contains(
        QStringLiteral("KTR-NET manager:  getting IP address for [WS-07] FAILED (Host not found)")));
    EXPECT_TRUE(
        Log.Lines.contains(QStringLiteral("KTR-NET manager: Getting network-neighborhood IP addresses OK")));

    // The fallbacks of the lookups use the lists.
    EXPECT_EQ(mgr.HostNameToHostIP(QStringLiteral("ws-07"), true), QStringLiteral("WS-07"));
    // A name that the neighbourhood doesn't know comes back as it was typed, while ws-07 above
    // took the listed spelling.
    EXPECT_EQ(mgr.HostNameToHostIP(QStringLiteral("ws-08"), true), QStringLiteral("ws-08"));
    // Found although the list holds STAGE in upper case.
    EXPECT_EQ(mgr.HostNameToHostIP(QStringLiteral("stage"), false), QStringLiteral("10.1.2.3"));
}

TEST_F(KTRNETNeighbourhood, ResolveNeighbourhoodAddressesOneRunAtATime) {
    TMgr mgr;
    // Filled beforehand to show that a run replaces the old contents rather than adding to them.
    QStringList ips{QStringLiteral("old")};
    // A run started from inside a log line of the running one is refused.
    bool nestedResult = true;
    // The hook captures nothing, so it reaches the manager and the result through statics.
    static TMgr* Nested = nullptr;
    static bool* NestedResult = nullptr;
    Nested = &mgr;
    NestedResult = &nestedResult;
    SetLogHook([](const QString& Text, bool, const QString&, bool) {
        // The text arrives here without the "KTR-NET manager:" prefix that the captured lines
        // carry. The nested run asks for "x", which doesn't match, so the hook cannot call itself
        // without end.
        if (Nested && Text.startsWith(QStringLiteral("getting IP address for [127.0.0.1]"))) {
            QStringList other{QStringLiteral("keep")};
            *NestedResult = Nested->ResolveNeighbourhoodAddresses(nullptr, {QStringLiteral("x")}, other);
            // A refused run leaves the caller's list as it was.
            EXPECT_EQ(other, QStringList{QStringLiteral("keep")});
        }
    });
    EXPECT_TRUE(mgr.ResolveNeighbourhoodAddresses(nullptr, {QStringLiteral("127.0.0.1")}, ips));
    // The value started as true, so this also fails if the hook never came to the nested call.
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(ips, QStringList{QStringLiteral("127.0.0.1")});
    // The static would otherwise keep pointing to a local manager after the test; the hook checks
    // it for null first.
    Nested = nullptr;
    // Free again afterwards.
    EXPECT_TRUE(mgr.ResolveNeighbourhoodAddresses(nullptr, {}, ips));
    // A run without names succeeds and empties the list.
    EXPECT_TRUE(ips.isEmpty());
}

TEST_F(KTRNETNeighbourhood, OnlyABoundedNumberOfValidHostNamesIsKept) {
    // A space, both slashes, a semicolon, a letter outside ASCII and a percent sign each make a
    // name invalid.
    for (const char* bad : {"evil name", "a/b", "x\\y", "semi;colon", "\xC3\xA4rger", "%00"}) {
        Log.Lines.clear();
        EXPECT_FALSE(TNetworkNeighborhood::AddSeenComputer(QString::fromUtf8(bad))) << bad;
        // Each refusal is logged with exactly one line.
        EXPECT_EQ(Log.Lines.size(), 1) << bad;
    }
    // 253 characters is the longest name accepted, 254 is one too many.
    EXPECT_FALSE(TNetworkNeighborhood::AddSeenComputer(QString(254, QLatin1Char('a'))));
    EXPECT_TRUE(TNetworkNeighborhood::AddSeenComputer(QString(253, QLatin1Char('a'))));
    Log.Lines.clear();
    for (int i = 0; i < 10000; ++i)
        TNetworkNeighborhood::AddSeenComputer(QStringLiteral("made-up-") + QString::number(i));
    // The long name from above already holds one place, so the made-up names fill the rest and the
    // remainder is dropped.
    EXPECT_EQ(TNetworkNeighborhood::SeenComputers().size(), TNetworkNeighborhood::NeighborhoodMaxComputers);
    // Reaching the limit is logged once, not for each dropped name, so a flood of names cannot
    // flood the log.
    EXPECT_EQ(Log.Lines.size(), 1);
}

TEST_F(KTRNETNeighbourhood, ALookupThatHangsDoesNotHoldTheMainThread) {
    // Holds the lookup until the test lets it go. The future is shared and copied into the
    // callback, so any number of lookups can wait on it.
    std::promise<void> latch;
    std::shared_future<void> opened = latch.get_future().share();
    SetKTRNETNameLookupForTesting([opened](const QString&, QString*) {
        opened.wait();
        return QStringLiteral("10.9.8.7");
    });
    TMgr mgr;
    ASSERT_TRUE(mgr.AddListedComputer(QStringLiteral("held")));
    // Has to return although the lookup it starts is still blocked.
    mgr.UpdateStatus(true);
    EXPECT_EQ(mgr.GetAvailableComputers(), QStringList{QStringLiteral("HELD")});
    // While the lookup hangs, the name takes the place of its address.
    EXPECT_EQ(mgr.GetAvailableComputerIPs(), QStringList{QStringLiteral("HELD")});
    EXPECT_EQ(mgr.HostNameToHostIP(QStringLiteral("held"), true), QStringLiteral("HELD"));
    // Must come before the wait below, which would otherwise run into its time limit.
    latch.set_value(); // opens only after the getters returned
    ASSERT_TRUE(WaitForKTRNETNameLookupsForTesting(10000));
    EXPECT_EQ(mgr.GetAvailableComputerIPs(), QStringList{QStringLiteral("10.9.8.7")});
    EXPECT_TRUE(Log.Lines.contains(QStringLiteral("KTR-NET manager:  getting IP address for [HELD] OK = 10.9.8.7")));
}

TEST_F(KTRNETNeighbourhood, RefreshListsEachComputerOnceSortedAndLogs) {
    // STAGE-B is added twice in different case to show that it is listed once. "Light" and "audio"
    // come in the wrong order to show the sorting.
    for (const char* name : {"stage-b", "Light", "audio", "STAGE-B"})
        TNetworkNeighborhood::AddSeenComputer(QString::fromLatin1(name));
    TNetworkNeighborhood n;
    QStringList names;
    n.ListComputers(names);
    EXPECT_EQ(names, QStringList({"AUDIO", "LIGHT", "STAGE-B"}));
    EXPECT_TRUE(n.FNeighborhoodAvailable);
    EXPECT_TRUE(Log.Lines.contains("Global: TNetworkNeighborhood.Refresh.Add: LIGHT"));
    EXPECT_EQ(Log.Lines.last(), "Global: NetworkNeighborhood.Refresh...OK");

    TNetworkNeighborhood::ClearSeenComputers();
    // With no computer left, a refresh also takes back the availability that the first listing had
    // set.
    n.Refresh();
    names.clear();
    n.ListComputers(names);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(n.FNeighborhoodAvailable);
}
