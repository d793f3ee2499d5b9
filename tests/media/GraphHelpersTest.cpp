/*
 * Launches small GStreamer pipelines from text and checks what the graph helpers do to their
 * elements and links. The fixture starts GStreamer and makes a new manager before a test. The test
 * finds elements by the names in its launch text, calls a helper, and reads the outcome from
 * return codes, element counts and pad peers. Teardown goes through the manager, which asks a
 * player which sinks may stay; linking goes through free functions that get the pipeline as an
 * argument.
 */
#include "MediaTestSupport.h"

#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_streamingMEDIA_Player_BaseClass.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace graphtest {

// A player that only names its two sinks.
class TSinkPlayer final : public TZRL_streamingMEDIA_Player_BaseClass {
public:
    TSinkPlayer() : TZRL_streamingMEDIA_Player_BaseClass(QStringLiteral("test player")) {}
    gst::TElementPtr Video, Audio;
    // Borrowed: the test's unique_ptr owns the pipeline and has to outlive the calls that use this
    // player.
    gst::TPipeline* Pipeline = nullptr;
    gst::TElementPtr GetVideoRenderfilter() override { return Video; }
    gst::TElementPtr GetAudioRenderfilter() override { return Audio; }
    gst::TPipeline* GetGraph() override { return Pipeline; }

protected:
    void Execute() override {}
};

// A parse failure is recorded with its error text but does not end the test, since EXPECT_TRUE
// goes on. The caller then gets an empty pointer.
std::unique_ptr<gst::TPipeline> Launch(const char* Text) {
    QString error;
    auto p = gst::TPipeline::FromLaunch(QLatin1String(Text), &error);
    EXPECT_TRUE(p) << error.toStdString();
    return p;
}

bool AnyPadLinked(const gst::TElementPtr& E) {
    for (const gst::TPadPtr& pad : gst::ElementPads(E))
        if (gst::PadPeer(pad))
            return true;
    return false;
}

// Goes from the pad to its peer and on to the peer's element. Where no element is found the answer
// is an empty string, so a name comparison fails instead of reading through null.
QString PeerElementName(const gst::TElementPtr& E, const char* Pad) {
    gst::TPadPtr peer = gst::PadPeer(gst::ElementPad(E, QLatin1String(Pad)));
    gst::TElementPtr owner = gst::PadElement(peer);
    return owner ? owner->Name() : QString();
}

} // namespace graphtest

using namespace graphtest;

struct GraphHelpers : ::testing::Test {
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no pipeline is launched
        // without GStreamer.
        ASSERT_TRUE(gst::InitializeGStreamer());
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>(std::make_unique<TFakeFilterCatalogue>(),
                                                                         std::make_shared<TFakeMediaEnvironment>());
    }
};

TEST_F(GraphHelpers, TeardownKeepsOnlyThePlayersSinksUnlinked) {
    auto p = Launch("videotestsrc ! videoconvert ! fakesink name=vsink  audiotestsrc ! fakesink name=asink");
    ASSERT_TRUE(p);
    TSinkPlayer player;
    player.Pipeline = p.get();
    player.Video = p->ElementByName(QStringLiteral("vsink"));
    player.Audio = gst::CreateElement(QStringLiteral("fakesink")); // not yet in the pipeline
    ASSERT_EQ(p->ElementCount(), 5);
    Manager->DisconnectAndRemoveAllFiltersFromGraph(p.get(), &player);
    // Five elements become two: vsink stays, and the player's loose audio sink is added. The
    // launched asink goes although it is a sink, because the player does not name it.
    EXPECT_EQ(p->ElementCount(), 2);
    EXPECT_TRUE(p->Contains(player.Video));
    EXPECT_TRUE(p->Contains(player.Audio));
    EXPECT_EQ(player.Audio->Name(), QStringLiteral("KTR AudioRenderer"));
    EXPECT_FALSE(AnyPadLinked(player.Video));
    EXPECT_FALSE(AnyPadLinked(player.Audio));

    // Without a player nothing stays.
    Manager->DisconnectAndRemoveAllFiltersFromGraph(p.get(), nullptr);
    EXPECT_EQ(p->ElementCount(), 0);

    // From one element: it and everything linked to it go, the rest stays.
    auto q = Launch("videotestsrc name=a ! videoconvert name=b ! fakesink name=c  audiotestsrc name=d ! fakesink name=e");
    // Starting in the middle shows that both directions are followed: a lies upstream of b, c
    // downstream. Three of five go, d and e remain.
    Manager->DisconnectAndRemoveAllFiltersFromFilter(q->ElementByName(QStringLiteral("b")), nullptr);
    EXPECT_EQ(q->ElementCount(), 2);
    EXPECT_TRUE(q->ElementByName(QStringLiteral("d")));
    EXPECT_FALSE(q->ElementByName(QStringLiteral("a")));
}

TEST_F(GraphHelpers, ConnectPinToFilterFollowsTheChain) {
    // Already leading to the target through another element: unchanged.
    auto p = Launch("videotestsrc name=src ! videoconvert name=conv ! fakesink name=dst");
    gst::TElementPtr src = p->ElementByName(QStringLiteral("src"));
    gst::TElementPtr dst = p->ElementByName(QStringLiteral("dst"));
    // The last argument decides about elements in between: false leaves conv where it is, true
    // further down takes it out.
    EXPECT_EQ(DS_ConnectPinToFilter(p.get(), gst::ElementPad(src, QStringLiteral("src")), dst, true, false), S_OK);
    EXPECT_EQ(p->ElementCount(), 3);
    EXPECT_EQ(PeerElementName(src, "src"), QStringLiteral("conv"));

    // Removing the others: the pad is linked to the target itself.
    EXPECT_EQ(DS_ConnectPinToFilter(p.get(), gst::ElementPad(src, QStringLiteral("src")), dst, true, true), S_OK);
    EXPECT_EQ(p->ElementCount(), 2);
    EXPECT_EQ(PeerElementName(src, "src"), QStringLiteral("dst"));

    // The target is appended at the end of the chain.
    auto q = Launch("audiotestsrc name=a ! audioconvert name=c  fakesink name=end");
    gst::TElementPtr a = q->ElementByName(QStringLiteral("a"));
    gst::TElementPtr end = q->ElementByName(QStringLiteral("end"));
    // The pad passed in is already linked to c, so the free end of the chain is c's output, and
    // that is where the target goes.
    EXPECT_EQ(DS_ConnectPinToFilter(q.get(), gst::ElementPad(a, QStringLiteral("src")), end, true, false), S_OK);
    EXPECT_EQ(PeerElementName(q->ElementByName(QStringLiteral("c")), "src"), QStringLiteral("end"));

    // Raw data the target cannot take goes through a converter.
    auto r = Launch("videotestsrc num-buffers=3 ! video/x-raw,format=I420,width=64,height=48 ! capsfilter name=have "
                    "capsfilter name=want caps=video/x-raw,format=RGBA ! fakesink");
    gst::TElementPtr have = r->ElementByName(QStringLiteral("have"));
    gst::TElementPtr want = r->ElementByName(QStringLiteral("want"));
    // With the fourth argument true no converter is put in, and I420 cannot meet RGBA, so the link
    // fails. The same call with false succeeds.
    EXPECT_EQ(DS_ConnectPinToFilter(r.get(), gst::ElementPad(have, QStringLiteral("src")), want, true, false), E_FAIL);
    EXPECT_EQ(DS_ConnectPinToFilter(r.get(), gst::ElementPad(have, QStringLiteral("src")), want, false, false), S_OK);
    // GStreamer names an unnamed element after its factory plus a number, so only the start of the
    // name is fixed.
    EXPECT_TRUE(PeerElementName(have, "src").startsWith(QStringLiteral("videoconvert")));
    // Linked pads alone do not prove that the formats agree. Pausing does, as the sink must first
    // receive a frame through the converter.
    EXPECT_TRUE(r->SetStateAndWait(gst::TPipelineState::Paused, 10000));
    // GStreamer wants elements in the Null state before they are released.
    r->SetStateAndWait(gst::TPipelineState::Null, 5000);
}

TEST_F(GraphHelpers, ConnectFiltersPairsAFreeOutputWithAnInput) {
    auto p = Launch("videotestsrc name=up ! fakesink name=other  fakesink name=down  videoconvert name=conv");
    gst::TElementPtr up = p->ElementByName(QStringLiteral("up"));
    gst::TElementPtr down = p->ElementByName(QStringLiteral("down"));
    // The only output is taken.
    EXPECT_EQ(DS_ConnectFilters(p.get(), up, down, true), E_FAIL);
    EXPECT_FALSE(AnyPadLinked(down));
    // A free output that can give what the input takes.
    gst::TElementPtr conv = p->ElementByName(QStringLiteral("conv"));
    EXPECT_EQ(DS_ConnectFilters(p.get(), conv, down, true), S_OK);
    EXPECT_EQ(PeerElementName(conv, "src"), QStringLiteral("down"));
    // A missing element gives S_FALSE, which is a success code: a caller that tests only for
    // failure does not notice that nothing was linked.
    EXPECT_EQ(DS_ConnectFilters(p.get(), nullptr, down, true), S_FALSE);
}
