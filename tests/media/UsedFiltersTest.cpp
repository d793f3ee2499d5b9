/*
 * Generates small clips and checks them through real GStreamer: which elements an informator
 * records on the source, video and audio side of a pipeline, and what discovery reports for each
 * container. The recording test brings a launch pipeline to Paused, hands the source, the demuxer
 * and its two output pads to the informator, and reads the entries only after the pipeline went to
 * Null, so they must hold without running elements.
 */
#include "MediaTestSupport.h"
#include "support/MediaClips.h"

#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_MediaTypeCaps.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace usedfilterstest {

// Keeps index order, so comparing with a literal list checks the count and the order at once.
QStringList Names(TZRL_MediaInformator& I, bool Video) {
    QStringList out;
    const int32_t n = Video ? I.UsedFiltersCount_Video() : I.UsedFiltersCount_Audio();
    for (int32_t i = 0; i < n; ++i) {
        PZRL_DSFilterID f = Video ? I.GetUsedFilters_Video(i) : I.GetUsedFilters_Audio(i);
        out << f->Name;
    }
    return out;
}

} // namespace usedfilterstest

using namespace usedfilterstest;

TEST(UsedFilters, RecordedDownstreamThroughTheDecoderBins) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    TZRL_MediaStreamInfos empty(-1);
    // Registers the address of a local object; the call with nullptr at the end withdraws it
    // before the object goes.
    SetEmptyMediaStreamInfos(&empty);
    TGlobal_streamingMEDIAObjectsManager manager(CreateGStreamerFilterCatalogue(nullptr),
                                                 std::make_shared<TFakeMediaEnvironment>());
    const QString clip = MediaTestFile(QStringLiteral("used/clip.mkv"));
    QString error;
    ASSERT_TRUE(MakeMediaClip(clip, TClipRecipe{}, &error)) << error.toStdString();

    // Each branch has its own queue and so its own thread. Without them the demuxer's thread would
    // block in the first fakesink to preroll, and the other would never get data.
    std::unique_ptr<gst::TPipeline> p = gst::TPipeline::FromLaunch(
        QStringLiteral("filesrc name=src location=\"%1\" ! matroskademux name=demux "
                       "demux.video_0 ! queue ! decodebin ! videoconvert ! fakesink "
                       "demux.audio_0 ! queue ! decodebin ! audioconvert ! fakesink")
            .arg(clip),
        &error);
    ASSERT_TRUE(p) << error.toStdString();
    // Paused is reached only when both sinks hold a buffer; by then the decoder bins have plugged
    // their inner elements and the caps are settled.
    ASSERT_TRUE(p->SetStateAndWait(gst::TPipelineState::Paused, 20000));

    TZRL_MediaInformator info(nullptr, smstFileNameURL, clip, -1);
    gst::TElementPtr demux = p->ElementByName(QStringLiteral("demux"));
    info.AddUsedSourceFilter(p->ElementByName(QStringLiteral("src")), 0);
    info.AddUsedSourceFilter(demux, 1);
    info.AddUsedVideoFilters(gst::ElementPad(demux, QStringLiteral("video_0")));
    info.AddUsedAudioFilters(gst::ElementPad(demux, QStringLiteral("audio_0")));
    // Has to follow the recording: on the way down the demuxer removes its output pads and the
    // bins drop their decoders.
    p->SetStateAndWait(gst::TPipelineState::Null, 5000);

    // Pulled data carries no caps on the source side: the entries hold the
    // names; the demuxer's entry takes its last output's type.
    ASSERT_EQ(info.UsedFiltersCount_Source(), 2);
    EXPECT_EQ(info.GetUsedFilters_Source(0)->Name, QStringLiteral("filesrc"));
    EXPECT_EQ(info.GetUsedFilters_Source(1)->Name, QStringLiteral("matroskademux"));
    EXPECT_EQ(info.GetUsedFilters_Source(1)->MajorType, MEDIATYPE_Audio);
    EXPECT_GE(info.GetUsedFilters_Source(1)->DevEnumIndex, 0);
    EXPECT_EQ(info.GetUsedFilters_Source(1)->CLSID, FactoryClassID(QStringLiteral("matroskademux")));

    // The elements inside the decoder bins, not the bins, in downstream
    // order, each with the caps it receives.
    EXPECT_EQ(Names(info, true), (QStringList{"queue", "typefind", "h264parse", "capsfilter", "avdec_h264", "videoconvert"}));
    EXPECT_EQ(Names(info, false), (QStringList{"queue", "typefind", "vorbisdec", "audioconvert"}));
    const TGUID h264 = FourCCMediaSubType(0x34363248);
    const TGUID i420 = FourCCMediaSubType(0x30323449);
    for (int32_t i = 0; i < info.UsedFiltersCount_Video(); ++i) {
        PZRL_DSFilterID f = info.GetUsedFilters_Video(i);
        EXPECT_EQ(f->MajorType, MEDIATYPE_Video) << i;
        // The caps are those at an element's input, so the decoder still counts as h264 and only
        // videoconvert, behind it, gets i420.
        EXPECT_EQ(f->SubType, f->Name == QLatin1String("videoconvert") ? i420 : h264) << f->Name.toStdString();
        EXPECT_GE(f->DevEnumIndex, 0) << f->Name.toStdString();
    }
    for (int32_t i = 0; i < info.UsedFiltersCount_Audio(); ++i)
        EXPECT_EQ(info.GetUsedFilters_Audio(i)->MajorType, MEDIATYPE_Audio) << i;
    EXPECT_NE(info.GetUsedFilters_Audio(2)->SubType, info.GetUsedFilters_Audio(3)->SubType);
    SetEmptyMediaStreamInfos(nullptr);
}

TEST(UsedFilters, GeneratedClipsOfEachContainerHoldTheirStreams) {
    struct TCase {
        TClipContainer Container;
        const char* File;
        int Streams;
    };
    for (const TCase& c : {TCase{TClipContainer::Matroska, "c.mkv", 2}, TCase{TClipContainer::Avi, "c.avi", 2},
                           TCase{TClipContainer::Mp4, "c.mp4", 1}}) {
        const QString name = MediaTestFile(QStringLiteral("clips/") + QLatin1String(c.File));
        TClipRecipe recipe;
        recipe.Container = c.Container;
        QString error;
        // A clip that can't be made ends the whole test, while a wrong stream count or length lets
        // the next container run.
        ASSERT_TRUE(MakeMediaClip(name, recipe, &error)) << c.File << error.toStdString();
        const gst::TDiscoveredMedia m = gst::DiscoverMedia(name, 10000);
        ASSERT_TRUE(m.Ok) << c.File << m.Error.toStdString();
        EXPECT_EQ(int(m.Streams.size()), c.Streams) << c.File;
        // Nanoseconds to seconds with a tenth of tolerance: 1,040,000,000 ns gives 1.04 and
        // passes.
        EXPECT_NEAR(double(m.DurationNS) / 1e9, 1.0, 0.1) << c.File;
    }
}
