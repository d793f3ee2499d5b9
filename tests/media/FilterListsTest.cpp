#include "MediaTestSupport.h"
#include "support/QtPrinters.h"

#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_FilterRegistry.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace filterliststest {

// A few real factories under names of the test's choice.
class TNamedFactories final : public TZRL_FilterCatalogue {
public:
    explicit TNamedFactories(std::vector<std::pair<QString, QString>> NameAndFactory) {
        for (auto& [name, factory] : NameAndFactory) {
            TZRL_FilterEntry e;
            e.Name = name;
            e.FactoryName = factory;
            e.CLSID = FactoryClassID(factory);
            FEntries.push_back(e);
        }
    }
    std::vector<TZRL_FilterEntry> Entries(const TGUID&) override { return FEntries; }
    gst::TElementPtr Create(const TGUID&, const TZRL_FilterEntry& Entry) override { return gst::CreateElement(Entry.FactoryName); }

private:
    std::vector<TZRL_FilterEntry> FEntries;
};

QStringList Names(const TZRL_NamedIndexList& L) {
    QStringList out;
    for (int32_t i = 0; i < L.Count(); ++i)
        out << L.Name(i);
    return out;
}

struct FilterLists : ::testing::Test {
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
    void SetUp() override {
        ASSERT_TRUE(gst::InitializeGStreamer());
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>(CreateGStreamerFilterCatalogue(nullptr),
                                                                         std::make_shared<TFakeMediaEnvironment>());
    }
};

TEST_F(FilterLists, DecoderChoosersListEachTakerOnceAndNoUnusedOnes) {
    TZRL_NamedIndexList untouched;
    untouched.Add(QStringLiteral("keep"), 1);
    Manager->AddCompatibleFiltersForMediaMajortype_ToStrings(untouched, TGUID{}, TGUID{}, false);
    EXPECT_EQ(untouched.Count(), 1);

    Manager->AddToUnusedFilters(QStringLiteral("theoradec"), false);
    struct TCase {
        TGUID Major;
        const char* Expected;
        const char* NotExpected;
    };
    for (const TCase& c : {TCase{MEDIATYPE_Audio, "vorbisdec", "theoradec"}, TCase{MEDIATYPE_Video, "avdec_h264", "vorbisdec"}}) {
        TZRL_NamedIndexList list;
        Manager->AddCompatibleFiltersForMediaMajortype_ToStrings(list, c.Major, TGUID{}, false);
        const QStringList names = Names(list);
        EXPECT_TRUE(names.contains(QLatin1String(c.Expected))) << c.Expected;
        EXPECT_FALSE(names.contains(QLatin1String(c.NotExpected))) << c.NotExpected;
        EXPECT_FALSE(names.contains(QStringLiteral("theoradec")));
        EXPECT_FALSE(names.contains(QStringLiteral("autoaudiosink")));
        QSet<QString> folded;
        for (const QString& n : names)
            folded.insert(n.toCaseFolded());
        EXPECT_EQ(folded.size(), names.size());
        for (int32_t i = 0; i < list.Count(); ++i)
            EXPECT_EQ(Manager->DevEnum_DirectShowFilters().FilterName(list.Index(i)), list.Name(i));
    }
}

TEST(FilterProbes, ProbeAndNameListsAndFormatSupport) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    auto Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>(std::make_unique<TFakeFilterCatalogue>(),
                                                                          std::make_shared<TFakeMediaEnvironment>());
    TNamedFactories catalogue({{QStringLiteral("audioconvert"), QStringLiteral("audioconvert")},
                               {QStringLiteral("Video Converter"), QStringLiteral("videoconvert")},
                               {QStringLiteral("videoscale"), QStringLiteral("videoscale")}});
    TZRL_SysDevEnum devEnum(CLSID_LegacyAmFilterCategory, catalogue);
    devEnum.SelectGUIDCategory(CLSID_LegacyAmFilterCategory);
    TZRL_MediaType i420;
    i420.majortype = MEDIATYPE_Video;
    i420.subtype = FourCCMediaSubType(0x30323449);
    TZRL_NamedIndexList probed;
    Manager->AddMediaFormatCompatibleFiltersToStrings(&i420, &devEnum, &probed);
    const QStringList names = Names(probed);
    EXPECT_TRUE(names.contains(QStringLiteral("1.  Video Converter"))) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("0.  audioconvert")));
    Manager->AddMediaFormatCompatibleFiltersToStrings(nullptr, &devEnum, &probed);
    EXPECT_EQ(probed.Count(), names.size());

    TZRL_NamedIndexList converters;
    Manager->AddUncompressedVideoInOutFiltersToStrings(&devEnum, &converters);
    EXPECT_EQ(Names(converters), QStringList{QStringLiteral("1.  Video Converter")});

    // An mp3 encoder gives tag 0x55 on its output and takes PCM only.
    gst::TElementPtr lame = gst::CreateElement(QStringLiteral("lamemp3enc"));
    ASSERT_TRUE(lame);
    struct TCase {
        uint32_t Tag;
        bool Output;
        bool Expected;
    };
    for (const TCase& c : {TCase{0x55, true, true}, TCase{0x55, false, false}, TCase{0, false, true}, TCase{1, false, true}}) {
        EXPECT_EQ(TGlobal_streamingMEDIAObjectsManager::FilterSupportsFormat(lame, MEDIATYPE_Audio, TGUID{}, c.Tag, c.Output),
                  c.Expected)
            << c.Tag << " output " << c.Output;
    }
    EXPECT_FALSE(TGlobal_streamingMEDIAObjectsManager::FilterSupportsFormat(nullptr, MEDIATYPE_Audio, TGUID{}, 0, true));
}

} // namespace filterliststest
