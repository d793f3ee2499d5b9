/*
 * Runs the media registry against the installed GStreamer elements, with a fake DVB provider and a
 * fake environment in place of the real ones. SetUp gives each test a new manager; the tests then
 * look filters up by name, class ID, index or element and compare the answers with each other. A
 * filter index here is a position in the manager's filter list, so a name found by one lookup is
 * read back through that list. Used-filter records carry the name, class ID and index together,
 * and the tests bend one of these to see which still leads to the element.
 */
#include "MediaTestSupport.h"

#include "core/Global_Settings.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_FilterRegistry.h"

#include <gtest/gtest.h>
#include <memory>

using namespace marlith;
using namespace marlith::test;

// The real registry with a fake DVB provider (outside the anonymous
// namespace: unity build, test classes derive from it).
struct MediaRegistry : ::testing::Test {
    // googletest builds a new fixture object for each test, so defaults set in one test do not
    // reach the manager of the next.
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;

    void SetUp() override {
        // GStreamer has to be up before the catalogue of its elements is made. A fatal failure in
        // SetUp also makes googletest skip the test body, so the tests may use Manager without a
        // null check.
        ASSERT_TRUE(gst::InitializeGStreamer());
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>(
            CreateGStreamerFilterCatalogue(std::make_unique<TFakeDVBProvider>()),
            std::make_shared<TFakeMediaEnvironment>());
    }
};

TEST_F(MediaRegistry, IndexNameAndClassIdLookupsAgree) {
    TZRL_SysDevEnum& ds = Manager->DevEnum_DirectShowFilters();
    // Without a lower bound the order check below would pass for an empty list, as its loop would
    // not run at all.
    ASSERT_GT(ds.CountFilters(), 100);
    // The filter index is the position in the list sorted by name.
    for (int32_t i = 1; i < ds.CountFilters(); ++i)
        ASSERT_LT(ds.FilterName(i - 1).toUtf8(), ds.FilterName(i).toUtf8());

    for (const char* factory : {"avidemux", "videotestsrc", "wavparse", "videoconvert", "audioconvert"}) {
        SCOPED_TRACE(factory);
        const QString name = QLatin1String(factory);
        gst::TElementPtr element;
        TGUID clsid;
        int32_t index = -1;
        ASSERT_TRUE(Manager->FindFilterGUIDAndIndexByName_DSFilters(name, element, clsid, index));
        ASSERT_TRUE(element);
        EXPECT_EQ(element->FactoryName(), name);
        EXPECT_EQ(ds.FilterName(index), name);
        // The class ID is computed from the factory name, so the expected value can be worked out
        // here without asking the registry.
        EXPECT_EQ(clsid, FactoryClassID(name));
        EXPECT_EQ(ds.FilterCLSID(index), clsid);

        // The way back: from the element alone to the same name, class ID and index that the
        // lookup by name gave.
        QString foundName;
        TGUID foundClsid;
        int32_t foundIndex = -1;
        ASSERT_TRUE(Manager->FindFilterNameGUIDAndIndexByFilter_DSFilters(element, foundName, foundClsid, foundIndex));
        EXPECT_EQ(foundName, name);
        EXPECT_EQ(foundClsid, clsid);
        EXPECT_EQ(foundIndex, index);

        // A used-filter record finds the same element, also with a stale index.
        TZRL_DSFilterID id{name, clsid, index, {}, {}};
        EXPECT_TRUE(Manager->CheckFilterFromZRL_DSFilterID(&id));
        gst::TElementPtr again = Manager->GetFilterFromZRL_DSFilterID(&id);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->FactoryName(), name);
        // Picks a position that exists but belongs to another filter: 12 becomes 0, and 0 becomes
        // 1. The name and class ID must win over the index, or the wrong element would be made.
        id.DevEnumIndex = index == 0 ? 1 : 0;
        again = Manager->GetFilterFromZRL_DSFilterID(&id);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->FactoryName(), name);
    }
    // Encoders are listed by kind.
    EXPECT_GT(Manager->DevEnum_VideoCodecs().CountFilters(), 0);
    EXPECT_GT(Manager->DevEnum_AudioCodecs().CountFilters(), 0);
    EXPECT_EQ(Manager->DevEnum_Crossbars().CountFilters(), 0);
    EXPECT_EQ(Manager->CategoryIndex_DevEnum_DirectShowFilters(), FilterCategoryPosition(CLSID_LegacyAmFilterCategory));
    EXPECT_EQ(ds.CategoryName(Manager->CategoryIndex_DevEnum_DirectShowFilters()), QStringLiteral("DirectShow Filters"));
}

TEST_F(MediaRegistry, StoredWindowsIdentitiesFindTheirElements) {
    // An optional row may name an element that is not installed; a row without that mark must
    // resolve to an existing factory.
    for (const TZRL_StoredFilterIdentity& row : StoredFilterIdentityTable()) {
        SCOPED_TRACE(row.StoredName);
        EXPECT_TRUE(row.Optional || gst::ElementFactoryExists(QLatin1String(row.FactoryName)));
    }
    gst::TElementPtr element;
    TGUID clsid;
    int32_t index = -1;
    // The stored name is not a factory name, so a plain comparison with the list would miss it.
    // The lookup has to translate it to avidemux.
    ASSERT_TRUE(Manager->FindFilterGUIDAndIndexByName_DSFilters(QStringLiteral("AVI Splitter"), element, clsid, index));
    EXPECT_EQ(element->FactoryName(), QStringLiteral("avidemux"));
    // A used-filter record of the Windows splitter, by its class ID.
    TZRL_DSFilterID id{QStringLiteral("Some AVI Splitter"), CLSID_AviSplitter, 4, {}, {}};
    // Neither the name nor index 4 comes from the lookup above, which leaves CLSID_AviSplitter to
    // lead to the element.
    element = Manager->GetFilterFromZRL_DSFilterID(&id);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->FactoryName(), QStringLiteral("avidemux"));
}

TEST_F(MediaRegistry, StoredNamesCreateNoSinksWritersOrSenders) {
    struct TCase {
        const char* Name;
        bool Created;
    };
    // The first row holds elements that write, send, mux, encode or pack for the network, and a
    // stored name must not create them. The second row holds a demuxer, a source, a parser and a
    // converter, which keeps a lookup that refuses everything from passing.
    const TCase cases[] = {
        {"filesink", false}, {"udpsink", false}, {"avimux", false},  {"x264enc", false}, {"rtpvrawpay", false},
        {"avidemux", true},  {"filesrc", true},  {"h264parse", true}, {"videoconvert", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every one is installed with the program's plugins.
        ASSERT_TRUE(gst::ElementFactoryExists(QLatin1String(c.Name)));
        gst::TElementPtr element;
        TGUID clsid;
        int32_t index = -1;
        EXPECT_EQ(Manager->FindFilterGUIDAndIndexByName_DSFilters(QLatin1String(c.Name), element, clsid, index), c.Created);
        EXPECT_EQ(element != nullptr, c.Created);
        // The class ID is computed afresh and not taken from the lookup, which may have refused
        // the name. A refusal here is then about the kind of element and not about an incomplete
        // record.
        TZRL_DSFilterID id{QLatin1String(c.Name), FactoryClassID(QLatin1String(c.Name)), index, {}, {}};
        EXPECT_EQ(Manager->GetFilterFromZRL_DSFilterID(&id) != nullptr, c.Created);
    }
}

TEST_F(MediaRegistry, DefaultCodecsComeFromTheFilterCategory) {
    ASSERT_TRUE(gst::ElementFactoryExists(QStringLiteral("avdec_h264")));
    EXPECT_TRUE(Manager->SetDefault_VideoCodec(QStringLiteral("avdec_h264")));
    // The configuration keeps the stored name as it was given, while its class ID and index are
    // those of filesrc. Code that needs the factory name must go through the index or the element.
    EXPECT_TRUE(Manager->SetDefault_SourceCodec(QStringLiteral("File Source (Async.)")));
    TZRL_DShowFilterConfiguration* source = Manager->Default_SourceCodec();
    EXPECT_EQ(source->FilterName(), QStringLiteral("File Source (Async.)"));
    EXPECT_EQ(source->FilterCLSID(), FactoryClassID(QStringLiteral("filesrc")));
    EXPECT_EQ(Manager->DevEnum_DirectShowFilters().FilterName(source->FilterIndex()), QStringLiteral("filesrc"));
    EXPECT_EQ(source->CategoryName(), QStringLiteral("DirectShow Filters"));
    EXPECT_EQ(source->CategoryCLSID(), CLSID_LegacyAmFilterCategory);
    EXPECT_EQ(source->FilterNameDescr(), QStringLiteral("KTR Global default source filter"));
    gst::TElementPtr element;
    ASSERT_TRUE(source->GetBaseFilterFromFilterName(element));
    EXPECT_EQ(element->FactoryName(), QStringLiteral("filesrc"));

    // An unknown name is refused and leaves the default name empty.
    EXPECT_FALSE(Manager->SetDefault_AudioCodec(QStringLiteral("No Such Decoder")));
    EXPECT_EQ(Manager->Default_AudioCodecName(), QString());
    Manager->BeforeShutDown();
    // The fallback text tells a key stored with an empty value from a key that is absent; an empty
    // fallback would hide the difference.
    EXPECT_EQ(GlobalSettings_ReadString(QLatin1String(GlobalSettingsSection), QStringLiteral("Default_AudioCodec"),
                                        QStringLiteral("<missing>")),
              QString());
    EXPECT_EQ(GlobalSettings_ReadString(QLatin1String(GlobalSettingsSection), QStringLiteral("Default_SourceCodec"),
                                        QString()),
              QStringLiteral("File Source (Async.)"));
}

TEST_F(MediaRegistry, NetworkProviderAndPropertyCheck) {
    TZRL_SysDevEnum& np = Manager->DevEnum_BDANetworkProvider();
    // The single entry is the one TFakeDVBProvider lists for this category.
    ASSERT_EQ(np.CountFilters(), 1);
    TZRL_DShowFilterConfiguration config;
    config.SetCategoryIndex(FilterCategoryPosition(KSCATEGORY_BDA_NETWORK_PROVIDER));
    config.SetCategoryCLSID(KSCATEGORY_BDA_NETWORK_PROVIDER);
    config.SetFilterName(np.FilterName(0));
    config.SetFilterCLSID(np.FilterCLSID(0));
    gst::TPipeline graph(QStringLiteral("dvb"));
    gst::TElementPtr provider;
    // The call must also put the new element into the graph, hence the element count of 1 below.
    // The factory name identity is what the fake provider gives its entries.
    ASSERT_TRUE(config.GetBaseFilterFromCaptureFilterName(provider, &graph));
    EXPECT_EQ(provider->FactoryName(), QStringLiteral("identity"));
    EXPECT_EQ(graph.ElementCount(), 1);

    // The settings check follows the stored category and position.
    TZRL_DShowFilterConfiguration chosen;
    chosen.SetCategoryIndex(Manager->CategoryIndex_DevEnum_DirectShowFilters());
    chosen.SetCategoryName(QStringLiteral("DirectShow Filters"));
    gst::TElementPtr element;
    TGUID clsid;
    int32_t index = -1;
    ASSERT_TRUE(Manager->FindFilterGUIDAndIndexByName_DSFilters(QStringLiteral("videotestsrc"), element, clsid, index));
    chosen.SetFilterIndex(index);
    chosen.SetFilterName(QStringLiteral("videotestsrc"));
    EXPECT_TRUE(chosen.ReadPropertysFromFilter());
    // The index still points at videotestsrc, so name and position now disagree, and both reading
    // and writing the properties must be refused.
    chosen.SetFilterName(QStringLiteral("audiotestsrc"));
    EXPECT_FALSE(chosen.ReadPropertysFromFilter());
    EXPECT_FALSE(chosen.WritePropertysToFilter());
}

TEST_F(MediaRegistry, ScanFindsFileAndNetworkSourcesAndDemuxers) {
    int32_t index = -1;
    // True needs two things: the name is in the list, and the index stored with it leads to the
    // same name in the main filter list. The first entry with the name decides.
    auto has = [&](const TZRL_NamedIndexList& L, const char* Name) {
        for (int32_t i = 0; i < L.Count(); ++i)
            if (L.Name(i) == QLatin1String(Name))
                return Manager->DevEnum_DirectShowFilters().FilterName(L.Index(i)) == QLatin1String(Name);
        return false;
    };
    for (const char* source : {"filesrc", "souphttpsrc"})
        EXPECT_TRUE(has(Manager->SourceFilters_DSFilters(), source)) << source;
    for (const char* splitter : {"matroskademux", "avidemux", "qtdemux"})
        EXPECT_TRUE(has(Manager->SplitterFilters_DSFilters(), splitter)) << splitter;
    // Counter-examples: a sink is no source, a decoder is no splitter, and the demuxer found above
    // must not be listed as a source too.
    EXPECT_FALSE(has(Manager->SourceFilters_DSFilters(), "filesink"));
    EXPECT_FALSE(has(Manager->SplitterFilters_DSFilters(), "avdec_h264"));
    EXPECT_FALSE(Manager->SourceFilters_DSFilters().Find(QStringLiteral("matroskademux"), index));
}
