/*
 * Checks the lists of filters, pins and capabilities filled by the manager and the DS_ helpers,
 * and how a configuration is fitted to a capability and written into a media type. The elements
 * behind these lists are real GStreamer ones, so GStreamer is initialised first. The FilterLists
 * fixture lets the manager enumerate GStreamer's own catalogue; other tests pass a small named
 * catalogue to a TZRL_SysDevEnum and select its category before use. Most results are read back as
 * the names in a TZRL_NamedIndexList.
 */
#include "MediaTestSupport.h"
#include "support/QtPrinters.h"

#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_FilterRegistry.h"
#include "media/ZRL_streamingMEDIA_PinHelpers.h"

#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace filterliststest {

// A few real factories under names of the test's choice.
class TNamedFactories final : public TZRL_FilterCatalogue {
public:
    // Name and factory are kept apart so that a list can show "Video Converter" while the element
    // made is a videoconvert. The class ID comes from the factory, so entries sharing a factory
    // share the ID too and differ by name or position alone.
    explicit TNamedFactories(std::vector<std::pair<QString, QString>> NameAndFactory) {
        for (auto& [name, factory] : NameAndFactory) {
            TZRL_FilterEntry e;
            e.Name = name;
            e.FactoryName = factory;
            e.CLSID = FactoryClassID(factory);
            FEntries.push_back(e);
        }
    }
    // The category is ignored. The order given to the constructor is kept, and the numbers in
    // front of the expected names ("1.  Video Converter") count in that order.
    std::vector<TZRL_FilterEntry> Entries(const TGUID&) override { return FEntries; }
    gst::TElementPtr Create(const TGUID&, const TZRL_FilterEntry& Entry) override { return gst::CreateElement(Entry.FactoryName); }

private:
    std::vector<TZRL_FilterEntry> FEntries;
};

// Keeps list order and repeated names, so comparing the result also checks sorting and duplicates.
// The stored indexes are dropped.
QStringList Names(const TZRL_NamedIndexList& L) {
    QStringList out;
    for (int32_t i = 0; i < L.Count(); ++i)
        out << L.Name(i);
    return out;
}

struct FilterLists : ::testing::Test {
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests may use Manager
        // without checking it.
        ASSERT_TRUE(gst::InitializeGStreamer());
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>(CreateGStreamerFilterCatalogue(nullptr),
                                                                         std::make_shared<TFakeMediaEnvironment>());
    }
};

TEST_F(FilterLists, DecoderChoosersListEachTakerOnceAndNoUnusedOnes) {
    TZRL_NamedIndexList untouched;
    untouched.Add(QStringLiteral("keep"), 1);
    // An empty major type adds nothing and leaves the entry already in the list alone.
    Manager->AddCompatibleFiltersForMediaMajortype_ToStrings(untouched, TGUID{}, TGUID{}, false);
    EXPECT_EQ(untouched.Count(), 1);

    // A video decoder that would otherwise be offered for MEDIATYPE_Video; on the unused list it
    // has to be missing there.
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
        // This one takes audio as well, but as a sink it is no choice for a decoder.
        EXPECT_FALSE(names.contains(QStringLiteral("autoaudiosink")));
        // Names that differ by letter case alone fold into one set entry: "A" and "a" would give a
        // set of 1 against a list of 2.
        QSet<QString> folded;
        for (const QString& n : names)
            folded.insert(n.toCaseFolded());
        EXPECT_EQ(folded.size(), names.size());
        // The index stored with a name is the filter's position in the manager's enumerator, not
        // its row in this list. The two drift apart as soon as a filter is left out.
        for (int32_t i = 0; i < list.Count(); ++i)
            EXPECT_EQ(Manager->DevEnum_DirectShowFilters().FilterName(list.Index(i)), list.Name(i));
    }
}

TEST(FilterProbes, ProbeAndNameListsAndFormatSupport) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    // The manager's own catalogue is a fake here, because the filters to probe come from the
    // enumerator handed to the calls.
    auto Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>(std::make_unique<TFakeFilterCatalogue>(),
                                                                          std::make_shared<TFakeMediaEnvironment>());
    TNamedFactories catalogue({{QStringLiteral("audioconvert"), QStringLiteral("audioconvert")},
                               {QStringLiteral("Video Converter"), QStringLiteral("videoconvert")},
                               {QStringLiteral("videoscale"), QStringLiteral("videoscale")}});
    TZRL_SysDevEnum devEnum(CLSID_LegacyAmFilterCategory, catalogue);
    devEnum.SelectGUIDCategory(CLSID_LegacyAmFilterCategory);
    TZRL_MediaType i420;
    i420.majortype = MEDIATYPE_Video;
    // Read from the low byte up, 0x49 0x34 0x32 0x30 are the characters I420.
    i420.subtype = FourCCMediaSubType(0x30323449);
    TZRL_NamedIndexList probed;
    Manager->AddMediaFormatCompatibleFiltersToStrings(&i420, &devEnum, &probed);
    const QStringList names = Names(probed);
    // The number is the position in the enumerator: audioconvert is 0 and does not take video, so
    // the first converter shows up as 1.
    EXPECT_TRUE(names.contains(QStringLiteral("1.  Video Converter"))) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("0.  audioconvert")));
    // Without a media type nothing is added, so the count stays that of the first probe.
    Manager->AddMediaFormatCompatibleFiltersToStrings(nullptr, &devEnum, &probed);
    EXPECT_EQ(probed.Count(), names.size());

    TZRL_NamedIndexList converters;
    Manager->AddUncompressedVideoInOutFiltersToStrings(&devEnum, &converters);
    // videoscale also has raw video on both sides but is not expected, so fitting pads alone do
    // not qualify a filter.
    EXPECT_EQ(Names(converters), QStringList{QStringLiteral("1.  Video Converter")});

    // An mp3 encoder gives tag 0x55 on its output and takes PCM only.
    gst::TElementPtr lame = gst::CreateElement(QStringLiteral("lamemp3enc"));
    ASSERT_TRUE(lame);
    struct TCase {
        uint32_t Tag;
        bool Output;
        bool Expected;
    };
    // The same tag 0x55 fits the output and not the input, which shows that the direction flag
    // picks the pads compared. The input accepts tag 0 as well as the PCM tag 1.
    for (const TCase& c : {TCase{0x55, true, true}, TCase{0x55, false, false}, TCase{0, false, true}, TCase{1, false, true}}) {
        EXPECT_EQ(TGlobal_streamingMEDIAObjectsManager::FilterSupportsFormat(lame, MEDIATYPE_Audio, TGUID{}, c.Tag, c.Output),
                  c.Expected)
            << c.Tag << " output " << c.Output;
    }
    EXPECT_FALSE(TGlobal_streamingMEDIAObjectsManager::FilterSupportsFormat(nullptr, MEDIATYPE_Audio, TGUID{}, 0, true));
}

} // namespace filterliststest

namespace filterliststest {

TEST(PinHelpers, FittingAConfigurationToACapability) {
    // Cropping limits apply to the source size and output limits to the destination size; their
    // maxima differ so that a mix-up would show.
    TZRL_VideoStreamConfigCaps caps;
    caps.MinCroppingSize = {160, 120};
    caps.MaxCroppingSize = {1920, 1080};
    caps.MinOutputSize = {160, 120};
    caps.MaxOutputSize = {1280, 720};
    caps.MinFrameInterval = 333333;
    caps.MaxFrameInterval = 1000000;
    struct TCase {
        const char* What;
        int32_t GranX, GranY;
        int32_t SrcX, SrcY, DstX, DstY, Frame;
        int32_t WantSrcX, WantSrcY, WantDstX, WantDstY, WantFrame;
    };
    // Values are clamped, then rounded down to a multiple of the step: 721 with step 16 gives 45 *
    // 16 = 720. A size of 0, given or left by rounding (170 with step 200), becomes the maximum,
    // which is not rounded again: 1920 stays although it is no multiple of 200. A frame time of 0
    // becomes the shortest interval, 333333.
    for (const TCase& c : {
             TCase{"granularity 0: clamped only", 0, 0, 721, 577, 641, 481, 400000, 721, 577, 641, 481, 400000},
             TCase{"granularity rounds down", 16, 8, 721, 577, 641, 485, 400000, 720, 576, 640, 480, 400000},
             TCase{"zero width: the maximum", 0, 0, 0, 0, 0, 0, 0, 1920, 1080, 1280, 720, 333333},
             TCase{"too high: the maximum", 0, 0, 100, 5000, 5000, 50, 5000000, 160, 1080, 1280, 120, 1000000},
             TCase{"rounded to 0: the maximum", 200, 200, 170, 150, 170, 150, 333333, 1920, 1080, 1280, 720, 333333},
         }) {
        caps.CropGranularityX = caps.OutputGranularityX = c.GranX;
        caps.CropGranularityY = caps.OutputGranularityY = c.GranY;
        TZRL_DShowFilterConfiguration config;
        config.SetMediaFormatPreferredVideoOut_SourceX(c.SrcX);
        config.SetMediaFormatPreferredVideoOut_SourceY(c.SrcY);
        config.SetMediaFormatPreferredVideoOut_DestX(c.DstX);
        config.SetMediaFormatPreferredVideoOut_DestY(c.DstY);
        config.SetMediaFormatPreferredVideoOut_Frametime(c.Frame);
        DS_FitConfigurationToStreamCaps(&config, caps);
        EXPECT_EQ(config.MediaFormatPreferredVideoOut_SourceX(), c.WantSrcX) << c.What;
        EXPECT_EQ(config.MediaFormatPreferredVideoOut_SourceY(), c.WantSrcY) << c.What;
        EXPECT_EQ(config.MediaFormatPreferredVideoOut_DestX(), c.WantDstX) << c.What;
        EXPECT_EQ(config.MediaFormatPreferredVideoOut_DestY(), c.WantDstY) << c.What;
        EXPECT_EQ(config.MediaFormatPreferredVideoOut_Frametime(), c.WantFrame) << c.What;
    }

    // Written into a video format: sizes, bitmap size and the frame time.
    TZRL_MediaType t;
    t.majortype = MEDIATYPE_Video;
    t.subtype = FourCCMediaSubType(0x30323449);
    t.formattype = FORMAT_VideoInfo;
    // A VIDEOINFOHEADER: 48 bytes of rectangles, rates and frame time, then the 40-byte bitmap
    // header, hence the offsets counted from p + 48.
    t.pbFormat = QByteArray(88, '\0');
    auto* p = reinterpret_cast<uint8_t*>(t.pbFormat.data());
    qToLittleEndian<uint32_t>(40, p + 48);
    qToLittleEndian<uint16_t>(12, p + 48 + 14);
    qToLittleEndian<uint32_t>(0x30323449, p + 48 + 16);
    TZRL_DShowFilterConfiguration config;
    // Nothing is configured yet, so there is nothing to write and the result is false.
    EXPECT_FALSE(DS_ApplyConfigurationToMediaType(&config, &t));
    config.SetMediaFormatPreferredVideoOut_DestX(640);
    config.SetMediaFormatPreferredVideoOut_DestY(480);
    config.SetMediaFormatPreferredVideoOut_Frametime(400000);
    EXPECT_TRUE(DS_ApplyConfigurationToMediaType(&config, &t));
    const auto* q = reinterpret_cast<const uint8_t*>(t.pbFormat.constData());
    // Offsets 24 and 28 are the right and bottom edges of the target rectangle. With its left and
    // top at 0 they equal the width and height.
    EXPECT_EQ(qFromLittleEndian<int32_t>(q + 24), 640);
    EXPECT_EQ(qFromLittleEndian<int32_t>(q + 28), 480);
    EXPECT_EQ(qFromLittleEndian<int64_t>(q + 40), 400000);
    EXPECT_EQ(qFromLittleEndian<int32_t>(q + 48 + 4), 640);
    // The image size follows from the 12 bits per pixel set above: 640 * 480 * 12 / 8 = 460800
    // bytes.
    EXPECT_EQ(qFromLittleEndian<uint32_t>(q + 48 + 20), 640u * 480u * 12u / 8u);
    EXPECT_EQ(qFromLittleEndian<int32_t>(q + 8), 0); // no source size configured
    EXPECT_FALSE(DS_ApplyConfigurationToMediaType(nullptr, &t));
}

TEST(PinHelpers, ListsOfElementsPadsAndCapabilities) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    // Three entries have the same name when letter case is ignored, and a fresh bin has no pads.
    TNamedFactories catalogue({{QStringLiteral("camera"), QStringLiteral("videotestsrc")},
                               {QStringLiteral("Camera"), QStringLiteral("videotestsrc")},
                               {QStringLiteral("padless"), QStringLiteral("bin")},
                               {QStringLiteral("camera"), QStringLiteral("videotestsrc")}});
    TZRL_SysDevEnum devEnum(CLSID_LegacyAmFilterCategory, catalogue);
    devEnum.SelectGUIDCategory(CLSID_LegacyAmFilterCategory);
    TZRL_NamedIndexList names;
    DS_AddDevEnumFiltersToStrings(&devEnum, &names);
    // Repeats are counted without regard to case and across other entries: the first keeps its
    // plain name, the later ones get Dup 1 and Dup 2.
    EXPECT_EQ(Names(names), (QStringList{QStringLiteral("0.  camera"), QStringLiteral("1.  Camera (Dup 1)"),
                                         QStringLiteral("2.  padless"), QStringLiteral("3.  camera (Dup 2)")}));

    TZRL_DShowFilterConfiguration config;
    config.SetFilterName(QStringLiteral("padless"));
    // A stale index on purpose: entry 0 is "camera". The name decides, and the index in the
    // configuration is corrected to 2.
    config.SetFilterIndex(0);
    EXPECT_EQ(DS_FindConfigurationFilterIndex(&devEnum, &config), 2);
    EXPECT_EQ(config.FilterIndex(), 2);
    TZRL_NamedIndexList in, out;
    DS_AddConfigurationPinsToStrings(&devEnum, &config, &in, &out, nullptr);
    EXPECT_EQ(Names(in), QStringList{QStringLiteral("None (-1)")});
    EXPECT_EQ(Names(out), QStringList{QStringLiteral("None (-1)")});

    config.SetFilterName(QStringLiteral("camera"));
    // Several entries match this name; the first one wins.
    ASSERT_EQ(DS_FindConfigurationFilterIndex(&devEnum, &config), 0);
    TZRL_NamedIndexList in2, out2;
    DS_AddConfigurationPinsToStrings(&devEnum, &config, &in2, &out2, &MEDIATYPE_Video);
    EXPECT_EQ(Names(out2), (QStringList{QStringLiteral("None (-1)"), QStringLiteral("src")}));
    TZRL_NamedIndexList audioOut, audioIn;
    DS_AddConfigurationPinsToStrings(&devEnum, &config, &audioIn, &audioOut, &MEDIATYPE_Audio);
    // The one entry left is "None (-1)", as the source has no audio pad.
    EXPECT_EQ(audioOut.Count(), 1);

    // The test source's capabilities: sizes from 1 up, no step.
    config.SetPinIndex_PreferredVideoOut(0);
    config.SetMediaFormatIndex_PreferredVideoOut(0);
    TZRL_VideoStreamConfigCaps caps;
    TZRL_MediaType type;
    ASSERT_TRUE(DS_GetConfigurationStreamCaps(&devEnum, &config, caps, type));
    EXPECT_EQ(type.majortype, MEDIATYPE_Video);
    EXPECT_EQ(caps.MinOutputSize.cx, 1);
    EXPECT_GT(caps.MaxOutputSize.cx, 1000);
    EXPECT_EQ(caps.OutputGranularityX, 0);
    TZRL_NamedIndexList capsList;
    DS_AddConfigurationStreamCapsToStrings(&devEnum, &config, &capsList);
    EXPECT_GT(capsList.Count(), 1);
    EXPECT_EQ(capsList.Name(0), QStringLiteral("None (-1)"));

    TZRL_MediaType first;
    QString structure;
    EXPECT_EQ(DS_GetPinStreamCaps(devEnum.GetBaseFilter(0), true, 0, first, structure), S_OK);
    EXPECT_FALSE(structure.isEmpty());
    // The flag selects output or input pins. A test source has no input, so index 0 is already out
    // of range there, just as 100000 is on the output.
    EXPECT_EQ(DS_GetPinStreamCaps(devEnum.GetBaseFilter(0), false, 0, first, structure), E_INVALIDARG);
    EXPECT_EQ(DS_GetPinStreamCaps(devEnum.GetBaseFilter(0), true, 100000, first, structure), E_INVALIDARG);
}

} // namespace filterliststest
