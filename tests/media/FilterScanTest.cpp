/*
 * Checks the scan that sorts filters into sources and splitters, the files it keeps in the
 * configuration folder, the unused list and the conversion between merits and ranks. The fixture
 * clears those files and captures the log; a test then fills a TScript and calls Start, because
 * the manager scans while it is being constructed. The script is shared with the catalogue the
 * manager owns, so a test can change the filters and read the creation count at any time. Slow
 * filters are played by moving the fake environment's clock.
 */
#include "MediaTestSupport.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_FilterRegistry.h"
#include "support/FileSizeLimit.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <atomic>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace scantest {

// What making an element of the scripted catalogue does.
enum class TMake { Ok, Throws, Nothing, Slow, AlmostSlow };

// Env is a plain pointer set by the fixture, which keeps the environment alive. Created counts
// attempts, including those that throw or give nothing.
struct TScript {
    std::vector<TZRL_FilterEntry> Entries;
    std::map<QString, TMake> Make;
    int Created = 0;
    TFakeMediaEnvironment* Env = nullptr;
};

class TScriptedCatalogue final : public TZRL_FilterCatalogue {
public:
    explicit TScriptedCatalogue(std::shared_ptr<TScript> S) : FScript(std::move(S)) {}
    // Other categories are empty, so a filter is not met a second time under another category and
    // Created can be compared with exact numbers.
    std::vector<TZRL_FilterEntry> Entries(const TGUID& Category) override {
        return Category == CLSID_LegacyAmFilterCategory ? FScript->Entries : std::vector<TZRL_FilterEntry>{};
    }
    gst::TElementPtr Create(const TGUID&, const TZRL_FilterEntry& Entry) override {
        ++FScript->Created;
        // A name without a script entry is inserted here with the value 0, which is TMake::Ok. Ok
        // therefore has to stay the first enumerator.
        switch (FScript->Make[Entry.Name]) {
        case TMake::Throws: throw std::runtime_error("plugin broke");
        case TMake::Nothing: return nullptr;
        // The clock jumps instead of the test sleeping. 20000 counts as too slow, while 19999 just
        // passes.
        case TMake::Slow: FScript->Env->FNow += 20000; break;
        case TMake::AlmostSlow: FScript->Env->FNow += 19999; break;
        case TMake::Ok: break;
        }
        // The same element stands in for every name, so the sorting into sources and splitters can
        // come from the entry's Klass and UriSource alone.
        return gst::CreateElement(QStringLiteral("identity"));
    }

private:
    std::shared_ptr<TScript> FScript;
};

TZRL_FilterEntry Entry(const char* Name, const char* Klass, bool UriSource = false) {
    TZRL_FilterEntry e;
    e.Name = QLatin1String(Name);
    e.FactoryName = e.Name;
    e.Klass = QLatin1String(Klass);
    e.CLSID = FactoryClassID(e.Name);
    e.UriSource = UriSource;
    return e;
}

// The log hook is a plain function without a context argument, so the lines live in a static that
// outlasts the single test; SetUp clears it.
QStringList& CapturedLog() {
    static QStringList lines;
    return lines;
}
void CaptureLog(const QString& Text, bool, const QString&, bool) { CapturedLog() << Text; }

QString ConfigFile(const char* Name) { return Path_Configuration() + QLatin1Char('/') + QLatin1String(Name); }

// Joins name and index, as in "betasrc@1", so one comparison checks both.
QStringList ListNames(const TZRL_NamedIndexList& L) {
    QStringList out;
    for (int32_t i = 0; i < L.Count(); ++i)
        out << L.Name(i) + QLatin1Char('@') + QString::number(L.Index(i));
    return out;
}

} // namespace scantest

using namespace scantest;

struct FilterScan : ::testing::Test {
    std::shared_ptr<TFakeMediaEnvironment> Env = std::make_shared<TFakeMediaEnvironment>();
    std::shared_ptr<TScript> Script = std::make_shared<TScript>();
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
    TLogHookProc OldHook = nullptr;

    void SetUp() override {
        ASSERT_TRUE(gst::InitializeGStreamer());
        // The first manager of a process runs the program-wide start-up,
        // which installs the program's log routine over any hook: run it
        // before the capture hook goes in, so every test sees its log.
        InitializeGlobals();
        // Files left by an earlier test could pass as a valid cache, and the scan would then
        // create no element at all.
        for (const char* f : {"CurrentFilters.txt", "CurrentSources.txt", "CurrentSplitters.txt", "Unused_Codecs.txt"})
            QFile::remove(ConfigFile(f));
        Script->Env = Env.get();
        // One filter of each sort. The parser also counts as a URI source, so it belongs in both
        // the source and the splitter list.
        Script->Entries = {Entry("alphademux", "Codec/Demuxer"), Entry("betasrc", "Source/File", true),
                           Entry("gammadec", "Codec/Decoder/Video"), Entry("omegaparse", "Codec/Parser", true)};
        OldHook = GetLogHook();
        CapturedLog().clear();
        SetLogHook(&CaptureLog);
    }
    void TearDown() override {
        // The manager goes first, so that anything it logs while closing still ends up in the
        // capture and not in the restored hook.
        Manager.reset();
        SetLogHook(OldHook);
    }
    // The scan runs inside this call, so the script must be complete before it. Calling it again
    // gives a new manager with the same script and environment.
    void Start() {
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>(std::make_unique<TScriptedCatalogue>(Script),
                                                                         Env);
    }
};

TEST_F(FilterScan, FullScanWritesTheCacheWhichLaterStartsUseUntilAFilterIsAdded) {
    Start();
    EXPECT_EQ(Script->Created, 4);
    EXPECT_EQ(MediaReadAll(ConfigFile("CurrentFilters.txt")), QByteArray("alphademux\r\nbetasrc\r\ngammadec\r\nomegaparse\r\n"));
    // The eight digits are the filter's position in CurrentFilters.txt: betasrc is in row 1 and
    // omegaparse in row 3, counted from 0.
    EXPECT_EQ(MediaReadAll(ConfigFile("CurrentSources.txt")), QByteArray("00000001betasrc\r\n00000003omegaparse\r\n"));
    EXPECT_EQ(MediaReadAll(ConfigFile("CurrentSplitters.txt")), QByteArray("00000000alphademux\r\n00000003omegaparse\r\n"));
    EXPECT_EQ(MediaReadAll(ConfigFile("Unused_Codecs.txt")), QByteArray(""));

    // The cache in another letter case still names the same filters.
    QFile f(ConfigFile("CurrentFilters.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ALPHADEMUX\r\nBetaSrc\r\ngammadec\r\nOmegaParse\r\n");
    f.close();
    Manager.reset();
    Script->Created = 0;
    Start();
    // No element is made at all: the names matched, so the lists came from the cache.
    EXPECT_EQ(Script->Created, 0);
    EXPECT_TRUE(CapturedLog().contains(QStringLiteral("Loading filters OK")));
    EXPECT_EQ(ListNames(Manager->SourceFilters_DSFilters()), (QStringList{"betasrc@1", "omegaparse@3"}));
    EXPECT_EQ(ListNames(Manager->SplitterFilters_DSFilters()), (QStringList{"alphademux@0", "omegaparse@3"}));

    // One more filter: every filter is probed again and the files rewritten.
    Script->Entries.insert(Script->Entries.begin() + 2, Entry("deltasrc", "Source/Network", true));
    Manager->UpdateFromDirectShow(false);
    EXPECT_EQ(Script->Created, 5);
    EXPECT_EQ(MediaReadAll(ConfigFile("CurrentFilters.txt")),
              QByteArray("alphademux\r\nbetasrc\r\ndeltasrc\r\ngammadec\r\nomegaparse\r\n"));
    EXPECT_EQ(MediaReadAll(ConfigFile("CurrentSources.txt")),
              QByteArray("00000001betasrc\r\n00000002deltasrc\r\n00000004omegaparse\r\n"));
    EXPECT_EQ(MediaReadAll(ConfigFile("CurrentSplitters.txt")), QByteArray("00000000alphademux\r\n00000004omegaparse\r\n"));

    // A refresh probes again even with a valid cache.
    Manager->UpdateFromDirectShow(true);
    // Five more creations on top of the five before.
    EXPECT_EQ(Script->Created, 10);
}

TEST_F(FilterScan, FiltersThatFailOrTakeTooLongStayInTheUnusedList) {
    // One filter for each way of making an element: too slow, throwing, giving nothing, and just
    // within the limit.
    Script->Entries = {Entry("aslowdemux", "Codec/Demuxer"), Entry("brokensrc", "Source/File", true),
                       Entry("nothingdec", "Codec/Decoder"), Entry("quickdemux", "Codec/Demuxer")};
    Script->Make = {{"aslowdemux", TMake::Slow}, {"brokensrc", TMake::Throws}, {"nothingdec", TMake::Nothing},
                    {"quickdemux", TMake::AlmostSlow}};
    Start();
    EXPECT_EQ(MediaReadAll(ConfigFile("Unused_Codecs.txt")), QByteArray("aslowdemux\r\nbrokensrc\r\nnothingdec\r\n"));
    EXPECT_EQ(Manager->UnusedFilters(), (QStringList{"aslowdemux", "brokensrc", "nothingdec"}));
    const QStringList& log = CapturedLog();
    EXPECT_TRUE(log.contains(QStringLiteral(
        "GetBaseFilter(1, [brokensrc]) Exception[plugin broke]: Added to \"Unused filters\"...")));
    // A throw leaves two lines in the log: the exception's text, then the same failure line as for
    // a filter that gives nothing.
    EXPECT_TRUE(log.contains(QStringLiteral("GetBaseFilter(1, [brokensrc]) FAILED: Added to \"Unused filters\"...")));
    EXPECT_TRUE(log.contains(QStringLiteral("GetBaseFilter(2, [nothingdec]) FAILED: Added to \"Unused filters\"...")));
    // A filter slower than the limit is still listed for this run; the next
    // scan skips it (and every other listed one).
    EXPECT_EQ(ListNames(Manager->SplitterFilters_DSFilters()), (QStringList{"aslowdemux@0", "quickdemux@3"}));
    Script->Created = 0;
    Manager->UpdateFromDirectShow(true);
    // Three of the four are on the unused list by now, so quickdemux is the one element still
    // made.
    EXPECT_EQ(Script->Created, 1);
    EXPECT_EQ(ListNames(Manager->SplitterFilters_DSFilters()), (QStringList{"quickdemux@3"}));
}

// The name is put into the file before the element is made and taken out after success. Should the
// process die in between, the name stays on disk and marks the filter as unused.
TEST_F(FilterScan, TheCrashGuardListsTheFilterOnDiskWhileItIsMade) {
    Script->Entries = {Entry("watcheddemux", "Codec/Demuxer")};
    QByteArray duringCreation;
    struct TSpy final : TZRL_FilterCatalogue {
        std::vector<TZRL_FilterEntry> E;
        QByteArray* Seen;
        // Answers for the one category, so the element is made once and Seen is not overwritten by
        // a later creation.
        std::vector<TZRL_FilterEntry> Entries(const TGUID& C) override {
            return C == CLSID_LegacyAmFilterCategory ? E : std::vector<TZRL_FilterEntry>{};
        }
        gst::TElementPtr Create(const TGUID&, const TZRL_FilterEntry&) override {
            *Seen = MediaReadAll(Path_Configuration() + QStringLiteral("/Unused_Codecs.txt"));
            return gst::CreateElement(QStringLiteral("identity"));
        }
    };
    auto spy = std::make_unique<TSpy>();
    spy->E = Script->Entries;
    spy->Seen = &duringCreation;
    // Start would install the scripted catalogue, so the manager is built here with the spy. The
    // scan is over when the constructor returns.
    Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>(std::move(spy), Env);
    EXPECT_EQ(duringCreation, QByteArray("watcheddemux\r\n"));
    EXPECT_EQ(MediaReadAll(ConfigFile("Unused_Codecs.txt")), QByteArray(""));
}

TEST_F(FilterScan, ExclusionsByNameUnusedListAndExport) {
    Start();
    Manager->AddToUnusedFilters(QStringLiteral("Ugly Decoder"), false);
    Manager->AddToUnusedFilters(QStringLiteral("UGLY decoder"), false);
    // The second spelling is the same name when case is ignored; the first one is kept.
    EXPECT_EQ(Manager->UnusedFilters(), (QStringList{"Ugly Decoder"}));
    struct TCase {
        const char* Name;
        bool Export;
        bool Allowed;
    };
    // "BDA Tuner" is refused and "Generic BDA Tuner" is not, so that word counts at the start of a
    // name; "buffer" is refused in the middle too. The export flag adds further names: the same
    // audio decoder passes without it and is refused with it. An empty name is allowed.
    const TCase cases[] = {
        {"BDA Tuner", false, false},          {"bda-thing", false, false},
        {"Generic BDA Tuner", false, true},   {"WMT Writer", false, false},
        {"Some WMT Writer", false, true},     {"Big Buffer Filter", false, false},
        {"x264buffersink", false, false},     {"Screen Capture Filter 2", false, false},
        {"Audio Source X", false, false},     {"ugly DECODER", false, false},
        {"CyberLink Audio Decoder", false, true}, {"CyberLink Audio Decoder", true, false},
        {"Hauppauge PSI Parser v2", true, false}, {"matroskademux", true, true},
        {"", false, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Manager->IsNotForbiddenFilter(QLatin1String(c.Name), c.Export), c.Allowed) << c.Name << c.Export;

    Manager->RemoveFromUnusedFilters(QStringLiteral("ugly decoder"), true);
    EXPECT_TRUE(Manager->UnusedFilters().isEmpty());
    // The empty name and the repeated "a" are dropped, and the rest is sorted without regard to
    // case: A, b, C, where a plain comparison would put C before b.
    Manager->SetUnusedFilters({"b", "A", "a", "", "C"});
    EXPECT_EQ(Manager->UnusedFilters(), (QStringList{"A", "b", "C"}));
    EXPECT_EQ(MediaReadAll(ConfigFile("Unused_Codecs.txt")), QByteArray("A\r\nb\r\nC\r\n"));
}

// The unused list written on a full disk, at once as the settings change
// it and durably: the file keeps the last list written whole, and the
// failure is logged.
TEST_F(FilterScan, TheUnusedListOnAFullDiskKeepsTheLastWholeList) {
    Start();
    const struct {
        const char* Write;
        std::function<void(TGlobal_streamingMEDIAObjectsManager&)> Change;
    } cases[] = {
        {"at once", [](auto& M) { M.AddToUnusedFilters(QStringLiteral("Cc"), true); }},
        {"durably", [](auto& M) { M.SetUnusedFilters({"A", "b", "Dd"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Write);
        // Written while there is still room, this is the list that must survive; it is set anew
        // for each case.
        Manager->SetUnusedFilters({"A", "b"});
        ASSERT_EQ(MediaReadAll(ConfigFile("Unused_Codecs.txt")), QByteArray("A\r\nb\r\n"));
        CapturedLog().clear();
        {
            // The old list takes 6 bytes and the new ones 10, so neither fits into 4. The inner
            // block lifts the limit before the results are checked.
            test::TFileSizeLimit limit(4);
            c.Change(*Manager);
        }
        EXPECT_EQ(MediaReadAll(ConfigFile("Unused_Codecs.txt")), QByteArray("A\r\nb\r\n"));
        // The failed write must not leave its temporary file behind.
        EXPECT_FALSE(QFile::exists(ConfigFile("Unused_Codecs.txt") + QStringLiteral(".tmp")));
        const QString failure =
            QStringLiteral("Error writing \"") + ConfigFile("Unused_Codecs.txt") + QLatin1Char('"');
        EXPECT_TRUE(CapturedLog().contains(failure))
            << CapturedLog().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(FilterScan, MeritsAreRanks) {
    struct TCase {
        uint32_t Merit;
        uint32_t Rank;
    };
    // From 0x200000 to 0x600000 a step of 0x100000 is worth 32 ranks, above that 64: 0xA00000 is
    // 128 + 4 * 64 = 384.
    for (const TCase& c : {TCase{0, 0}, TCase{0x200000, 0}, TCase{0x300000, 32}, TCase{0x400000, 64},
                           TCase{0x600000, 128}, TCase{0x700000, 192}, TCase{0x800000, 256}, TCase{0xA00000, 384}}) {
        EXPECT_EQ(FilterMeritToRank(c.Merit), c.Rank) << std::hex << c.Merit;
        // Lower merits all become rank 0, which converts back to 0x200000, so the way back holds
        // from there on.
        if (c.Merit >= 0x200000) {
            EXPECT_EQ(FilterRankToMerit(c.Rank), c.Merit) << c.Rank;
        }
    }

    // This name is a real factory, so its class ID leads to a rank in GStreamer's registry that
    // can be read and changed.
    Script->Entries = {Entry("identity", "Generic")};
    Start();
    const QString clsid = GUIDToText(FactoryClassID(QStringLiteral("identity")));
    uint32_t merit = 7;
    ASSERT_EQ(Manager->ReadFilterMerit(clsid, merit), S_OK);
    EXPECT_EQ(merit, FilterRankToMerit(0));
    // Writing the merit a filter already has reports E_FAIL; a changed merit reports S_OK.
    EXPECT_EQ(Manager->WriteFilterMerit(clsid, merit), E_FAIL);
    EXPECT_EQ(Manager->WriteFilterMerit(clsid, 0x800000), S_OK);
    ASSERT_EQ(Manager->ReadFilterMerit(clsid, merit), S_OK);
    EXPECT_EQ(merit, 0x800000u);
    gst::TElementFactoryInfo info;
    // Asks GStreamer directly, so the new rank is seen to have reached its registry: 0x800000 is
    // 256.
    ASSERT_TRUE(gst::ElementFactoryInfo(QStringLiteral("identity"), info));
    EXPECT_EQ(info.Rank, 256u);
    // The registry belongs to the whole process, so the rank is put back to 0 for the tests that
    // follow.
    EXPECT_EQ(Manager->WriteFilterMerit(clsid, 0x200000), S_OK);

    const QString unknown = QStringLiteral("{00000000-0000-0000-0000-000000000001}");
    merit = 5;
    EXPECT_EQ(Manager->ReadFilterMerit(unknown, merit), E_FAIL);
    // A failed read leaves the caller's value as it was.
    EXPECT_EQ(merit, 5u);
    EXPECT_EQ(Manager->WriteFilterMerit(unknown, 1), E_FAIL);
    EXPECT_TRUE(CapturedLog().contains(
        QStringLiteral("Warning: Couldn\u00B4t open reg-key for writing filter-merit [") + unknown + "]"));
}

TEST_F(FilterScan, TheUnusedListIsReadWhileTheSettingsChangeIt) {
    Start();
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread writer([&] {
        // The changes start once the reader is under way, so both overlap.
        while (reads.load() == 0)
            std::this_thread::yield();
        for (int i = 0; i < 2000; ++i) {
            // A name is removed 25 rounds after it was added, name0 in round 25, so about 25 names
            // stay listed while entries come and go throughout.
            Manager->AddToUnusedFilters(QStringLiteral("name%1").arg(i % 50), false);
            Manager->RemoveFromUnusedFilters(QStringLiteral("name%1").arg((i + 25) % 50), false);
        }
        stop.store(true);
    });
    // The first pass runs before stop is looked at, and the writer waits for it, so neither thread
    // can be left waiting for the other.
    do {
        Manager->IsNotForbiddenFilter(QStringLiteral("name7"), false);
        Manager->UnusedFilters();
        reads.fetch_add(1);
    } while (!stop.load());
    // Joined before the final look, so the list no longer changes; a std::thread destroyed while
    // still joinable would end the program.
    writer.join();
    const QStringList left = Manager->UnusedFilters();
    // Strictly less means sorted and also free of names that differ by case alone.
    for (qsizetype i = 1; i < left.size(); ++i)
        EXPECT_LT(left[i - 1].compare(left[i], Qt::CaseInsensitive), 0);
}
