// The server's head configuration applied through the renderer's preset
// manager, and the client's fullscreen messages.

#include "core/Globale_Definitionen.h"
#include "multihead/PresetTestSupport.h"
#include "network/shownet/KTR_LAN_ClientHost.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace marlith {
namespace {

using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;

// Stands in for the program: the setters note their calls in order, so a test compares the whole
// sequence. A true goes into the text as 1, a false as 0.
class THeadHost : public TKTRLANClientHost {
public:
    bool ProgramNotRunning() const override { return NotRunning; }
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* MultiheadPresetManager() override {
        return Manager;
    }
    bool MultiheadModeOn() const override { return MultiheadOn; }
    void SetMultiheadMode(bool Value) override {
        Calls << QStringLiteral("Multihead %1").arg(Value);
        MultiheadOn = Value;
    }
    void SetWindowedMultihead(bool Value) override { Calls << QStringLiteral("Windowed %1").arg(Value); }
    void RequestGlobalViewportUpdate() override { Calls << QStringLiteral("Viewport"); }
    bool SearchHeadConfigurationFile(QString& FileName) override {
        // Noted before the callback runs, as OnSearch may take Manager away or start another
        // evaluation. FileName is left as it came and the search reports success.
        Searches << FileName;
        if (OnSearch)
            OnSearch();
        return true;
    }
    bool FullscreenModes(TKTRNETFullscreenModes& Modes) const override {
        Modes = FullModes;
        return HasRenderer;
    }

    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Manager = nullptr;
    bool NotRunning = false;
    bool MultiheadOn = false;
    bool HasRenderer = true;
    TKTRNETFullscreenModes FullModes;
    QStringList Calls;
    QStringList Searches;
    std::function<void()> OnSearch;
};

// The server's text for the heads of Source (all of them unless Count says).
QString HeadConfigText(const TPreset& Source, const QString& Count = QString()) {
    // Two heads give #Name:(Heads 1-2) of Wall#NumHeads:2#, the main form, two head forms and the
    // closing bracket. Count changes the number alone, so the text for count 0 still carries both
    // heads.
    const int n = Source.GetAdaptersCount();
    QString text = QStringLiteral("#Name:(Heads 1-%1) of Wall#NumHeads:").arg(n) +
                   (Count.isNull() ? QString::number(n) : Count) + QLatin1Char('#') +
                   Source.PresetMainConfigToString();
    for (int i = 0; i < n; ++i)
        text += Source.AdapterConfigToString(i);
    return text + QLatin1Char(']');
}

class KTRNETHeadConfig : public test::TWithPresetManager<> {
protected:
    void SetUp() override {
        // The base comes first because it provides Manager. Both folders are then removed, so the
        // searches a test counts do not depend on files left by an earlier one.
        test::TWithPresetManager<>::SetUp();
        Host.Manager = Manager.get();
        QDir(Path_Warp()).removeRecursively();
        QDir(Path_SoftedgeMask()).removeRecursively();
    }
    bool Evaluate(const QString& Text) {
        return GetLANConnectionManager()->EvaluateMultiheadConfigurationString(Text, true, true, Host);
    }
    THeadHost Host;
};

TEST_F(KTRNETHeadConfig, CountZeroOrMalformedLeavesThePresetAlone) {
    TPreset source(nullptr);
    source.SetAdaptersCount(2);
    const QString presetName = Manager->CurrentPreset()->Name();
    struct TCase {
        const char* What;
        QString Text;
        bool Result;
        QStringList Calls;
    };
    const QString valid = HeadConfigText(source);
    // Count 0 is a valid order to switch multi-head off; malformed texts fail without a call to
    // the host's setters. In the last case the cut falls before the second head form and the ] is
    // put back, so a count of 2 with one head is its only defect.
    const TCase cases[] = {
        {"count 0", HeadConfigText(source, QStringLiteral("0")), true, {QStringLiteral("Multihead 0")}},
        {"count -1 reads as 0",
         HeadConfigText(source, QStringLiteral("-1")),
         true,
         {QStringLiteral("Multihead 0")}},
        {"no ]", QString(valid).remove(QLatin1Char(']')), false, {}},
        {"count no number", HeadConfigText(source, QStringLiteral("x")), false, {}},
        {"no count",
         QString(valid).replace(QStringLiteral("#NumHeads:2#"), QStringLiteral("#NumHeads:#")),
         false,
         {}},
        {"no name", QString(valid).remove(QStringLiteral("#Name:")), false, {}},
        {"main form missing",
         QString(valid).remove(QStringLiteral("<KTR_NET_PresetConfig_1.007>")),
         false,
         {}},
        {"second head missing",
         valid.left(valid.lastIndexOf(QStringLiteral("<KTR_LAN_HeadConfig"))) + "]",
         false,
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Host.Calls.clear();
        // Count 0 switches it off through the host, so each case starts from on again.
        Host.MultiheadOn = true;
        EXPECT_EQ(Evaluate(c.Text), c.Result);
        EXPECT_EQ(Host.Calls, c.Calls);
        EXPECT_EQ(Manager->CurrentPreset()->Name(), presetName);
        EXPECT_FALSE(Manager->CurrentPreset()->KTRLANClientMode());
        // The cases share one connection manager, so the mark has to be down again after each way
        // out, the failing ones included.
        EXPECT_FALSE(GetLANConnectionManager()->EvaluateMultiheadConfigurationString_Rekursion);
    }
}

TEST_F(KTRNETHeadConfig, HeadsBecomeTheClientPresetAndEachFileIsSearchedOnce) {
    TPreset source(nullptr);
    source.SetAdaptersCount(2);
    for (int i = 0; i < 2; ++i) {
        TPreset::THead* h = source.GetAdapterConfig(i);
        h->SoftedgeMaskName = {};
        h->WarpEnabled = true;
        h->WarpName = QStringLiteral("Wall"); // shared by both heads
        h->ActuallyUsingSoftedgeArea[vsaCenter] = true;
        h->SoftedgeMaskName[vsaCenter] = QStringLiteral("Blend.png");
        // Both heads name EdgeR, but only head 0 uses its right area.
        h->ActuallyUsingSoftedgeArea[vsaRight] = i == 0;
        h->SoftedgeMaskWarpEnabled[vsaRight] = true;
        h->SoftedgeMaskWarpName[vsaRight] = QStringLiteral("EdgeR");
        h->SoftedgeMaskName[vsaLeft] = QStringLiteral("Unused"); // its area is off
    }
    ASSERT_TRUE(Evaluate(HeadConfigText(source)));

    // Wall and Blend are named by two heads yet searched once, EdgeR is needed by head 0, Unused
    // by none: three searches. Each kind of file has its own ending, which replaces the .png of
    // Blend.
    EXPECT_EQ(Host.Searches, (QStringList{Path_Warp() + QStringLiteral("/Wall.KTR_Warp"),
                                          Path_Warp() + QStringLiteral("/EdgeR.KTR_Softedge_warp"),
                                          Path_SoftedgeMask() + QStringLiteral("/Blend.KTR_Softedge_mask")}));
    const TPreset* current = Manager->CurrentPreset();
    EXPECT_EQ(current->Name(), QStringLiteral("KTR-NET client head"));
    EXPECT_EQ(current->Description(), QStringList{QStringLiteral("(Heads 1-2) of Wall")});
    EXPECT_EQ(current->GetAdaptersCount(), 2);
    EXPECT_TRUE(current->KTRLANClientMode());
    EXPECT_EQ(current->GetAdapterConfig(1)->WarpName, QStringLiteral("Wall"));
    EXPECT_EQ(Host.Calls, (QStringList{QStringLiteral("Multihead 1"), QStringLiteral("Windowed 1"),
                                       QStringLiteral("Viewport")}));

    // Multi-head already on stays on without being switched again.
    Host.Calls.clear();
    Host.Searches.clear();
    ASSERT_TRUE(Evaluate(HeadConfigText(source)));
    EXPECT_EQ(Host.Calls, (QStringList{QStringLiteral("Windowed 1"), QStringLiteral("Viewport")}));
    // What was searched is not remembered beyond one evaluation, so the same three files are asked
    // for again.
    EXPECT_EQ(Host.Searches.size(), 3);
}

TEST_F(KTRNETHeadConfig, RefusedWhileApplyingWithoutRendererOrProgram) {
    TPreset source(nullptr);
    TPreset::THead* h = source.GetAdapterConfig(0);
    h->WarpEnabled = true;
    // A warp file in use is what makes the evaluation search, and the search is what calls
    // OnSearch.
    h->WarpName = QStringLiteral("Wall");
    const QString text = HeadConfigText(source);

    // A search runs events; a configuration arriving meanwhile is refused.
    bool inner = true;
    // As inner starts out true, false below shows both that the callback ran and that the nested
    // call was refused. The refusal comes before a search, or the callback would call itself
    // without end.
    Host.OnSearch = [&] { inner = Evaluate(text); };
    EXPECT_TRUE(Evaluate(text));
    EXPECT_FALSE(inner);
    Host.OnSearch = nullptr;

    // The renderer going away during the search leaves everything alone.
    Host.Calls.clear();
    // The evaluation has to notice after the search that the manager is gone; a pointer fetched
    // before it would be out of date. It then fails without touching multi-head mode.
    Host.OnSearch = [&] { Host.Manager = nullptr; };
    EXPECT_FALSE(Evaluate(text));
    EXPECT_TRUE(Host.Calls.isEmpty());
    Host.OnSearch = nullptr;

    EXPECT_FALSE(Evaluate(text)) << "no renderer";
    // With the manager back, NotRunning is the one reason left to refuse, and it has to count
    // before the first search.
    Host.Manager = Manager.get();
    Host.NotRunning = true;
    Host.Searches.clear();
    EXPECT_FALSE(Evaluate(text));
    EXPECT_TRUE(Host.Searches.isEmpty());
}

TEST(KTRNETFullscreenMessages, ListOnlyTheUsedFormat) {
    THeadHost host;
    // UsedIndex counts in the full list. Format 22 keeps entries 0 and 2 and drops 1, so the
    // message names mode 2 while its list has two items.
    host.FullModes.UsedIndex = 2;
    host.FullModes.UsedFormat = 22;
    host.FullModes.RefreshRate = 60;
    host.FullModes.Modes = {{QStringLiteral("0: 1280x720"), 22},
                            {QStringLiteral("1: 1280x720"), 23},
                            {QStringLiteral("2: 1920x1080"), 22}};
    EXPECT_EQ(host.FullscreenResolutionsText(),
              QStringLiteral("^DeliverFullscreenResolutions=2;0: 1280x720;2: 1920x1080;°||°"
                             "^DeliverFullscreenRefreshrate=60°||°"));

    // What the server reads back selects the used mode by its index.
    QString param = host.FullscreenResolutionsText();
    // Cuts out the part between the first = and the first end tag, 2;0: 1280x720;2: 1920x1080; and
    // leaves the refresh rate message behind.
    param = param.mid(param.indexOf(QLatin1Char('=')) + 1);
    param.truncate(param.indexOf(KTRNETEndTag()));
    QStringList items;
    int index = -1;
    TKTR_LANConnectionManager::EvaluateFullscreenResolutionString(param, items, index);
    EXPECT_EQ(items, (QStringList{QStringLiteral("0: 1280x720"), QStringLiteral("2: 1920x1080")}));
    // Mode 2 is matched by the number in front of its text, not by its place: it stands second in
    // the shortened list, so the index is 1.
    EXPECT_EQ(index, 1);

    host.HasRenderer = false;
    EXPECT_TRUE(host.FullscreenResolutionsText().isEmpty());
}

// The heads a server row asks for.
class TRowHeads final : public TKTRLANServerCustomClientsListItem {
public:
    explicit TRowHeads(std::vector<int> Heads) : FHeads(std::move(Heads)) {}
    int GetHeadsCount() const override { return int(FHeads.size()); }
    QString GetHeadsModeDescr(bool) const override { return QStringLiteral("row"); }
    // An index outside the row makes at() throw, so a builder that asks for more heads than
    // GetHeadsCount gives fails the test.
    int GetHeadsNr(int Index) const override { return FHeads.at(size_t(Index)); }
    void SetHeadsCount(int) override {}
    void SetHeadsNr(int, int) override {}

private:
    std::vector<int> FHeads;
};

// The server's text for a row's heads, applied by a client, gives that
// client the row's heads of the server's preset in the row's order.
TEST_F(KTRNETHeadConfig, BuiltForARowAndAppliedByTheClient) {
    TPreset source(nullptr);
    source.SetName(QStringLiteral("Dome"));
    source.SetAdaptersCount(3);
    for (int i = 0; i < 3; ++i)
        source.GetAdapterConfig(i)->HeadDescription = QStringLiteral("head %1").arg(i);
    struct TCase {
        const char* What;
        std::vector<int> Heads;
        QStringList Applied; // the client's heads afterwards
    };
    // Heads are taken in the row's order and at most as many as the preset has: of 1, 2, 0, 1, 2
    // the first three stay.
    const TCase cases[] = {
        {"heads 2 and 0", {2, 0}, {QStringLiteral("head 2"), QStringLiteral("head 0")}},
        {"5 asked of 3 gives 3", {1, 2, 0, 1, 2}, {QStringLiteral("head 1"), QStringLiteral("head 2"), QStringLiteral("head 0")}},
        {"no heads switches multi-head off", {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString text = TKTR_LANConnectionManager::BuildMultiheadConfigurationString(&source, TRowHeads(c.Heads));
        const QString head = QStringLiteral("^SendHeadConfig=[#Name:(row) of Dome#NumHeads:%1#<KTR_NET_PresetConfig_1.007>")
                                 .arg(c.Applied.size());
        ASSERT_TRUE(text.startsWith(head)) << text.left(120).toStdString();
        ASSERT_TRUE(text.endsWith(QStringLiteral("]") + KTRNETEndTag()));
        EXPECT_EQ(text.count(QStringLiteral("<KTR_LAN_HeadConfig_4.91>")), c.Applied.size());

        // The client's interpreter hands over the text after the keyword.
        QString param = text.mid(QStringLiteral("^SendHeadConfig=[").size());
        // The end tag goes but the ] before it stays, as the evaluation refuses a text without
        // one.
        param.chop(KTRNETEndTag().size());
        Host.Calls.clear();
        Host.MultiheadOn = true;
        ASSERT_TRUE(Evaluate(param));
        // Count 0 leaves the current preset as it was, still that of the case before, so there are
        // no heads to compare.
        if (c.Applied.isEmpty()) {
            EXPECT_EQ(Host.Calls, QStringList{QStringLiteral("Multihead 0")});
            continue;
        }
        const TPreset* current = Manager->CurrentPreset();
        QStringList applied;
        for (int i = 0; i < current->GetAdaptersCount(); ++i)
            applied << current->GetAdapterConfig(i)->HeadDescription;
        EXPECT_EQ(applied, c.Applied);
    }
    // Without a source preset the text is empty, not a message with count 0, which would switch
    // the client's multi-head mode off.
    EXPECT_TRUE(TKTR_LANConnectionManager::BuildMultiheadConfigurationString(nullptr, TRowHeads({0})).isEmpty());
}

} // namespace
} // namespace marlith
