// The reader manager: one reader per command, dropped when a pass no longer
// needs it, freed with its command or the project.

#include "audio/WaveCommands.h"
#include "audio/ZRL_AudioStreamReader.h"
#include "audio/ZRL_AudioStreamReaderManager.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "support/MediaClips.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace {

// Builds no pipeline, so the readers of the threading test load (and fail)
// without any decoder work.
class TNoGraphBuilder : public IZRL_AudioStreamReaderGraphBuilder {
public:
    std::unique_ptr<gst::TAudioReaderPipeline> BuildAudioReaderGraph(TZRL_AudioStreamReader&, const QString&, int32_t,
                                                                    gst::IAudioSampleConsumer*, QString& Error) override {
        Error = QStringLiteral("no pipeline in this test");
        return nullptr;
    }
};

class AudioStreamReaderManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        File = Dir.filePath(QStringLiteral("clip.wav"));
        ASSERT_TRUE(MakeAudioClip(File, {TAudioClipKind::Wav, 1, 44100, QStringLiteral("S16LE"), 1}));
        for (auto& d : Data) {
            d = std::make_unique<TZRL_StreamingMediaDataObject>();
            d->SetSourceName(File);
            d->SetAudioSourceIndex(0);
            d->CheckForUpdate(); // the commands know their streams, as in a project
        }
    }
    TZRL_AudioStreamReader* Add(TZRL_AudioStreamReaderManager& M, int32_t ID, int64_t Stamp) {
        return M.AddOrUpdateStream(true, nullptr, 1, ID, Data[size_t(ID) % Data.size()].get(), nullptr, 0, 0, Stamp);
    }
    std::set<int32_t> IDs(TZRL_AudioStreamReaderManager& M) {
        std::set<int32_t> ids;
        EXPECT_TRUE(M.LockStreams(1000, false));
        for (int32_t i = 0; i < M.GetStreamCount(); ++i)
            ids.insert(M.GetStream(i)->AssignedGUID());
        M.UnlockStreams(false);
        return ids;
    }
    QTemporaryDir Dir;
    QString File;
    std::array<std::unique_ptr<TZRL_StreamingMediaDataObject>, 3> Data;
};

} // namespace

TEST_F(AudioStreamReaderManagerTest, OneReaderPerCommand) {
    TZRL_AudioStreamReaderManager m;
    TZRL_AudioStreamReader* first = Add(m, 12, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Add(m, 12, 2), first);
    EXPECT_EQ(first->AssignedUpdateStreamTime(), 2);
    EXPECT_EQ(m.GetStreamCount(), 1);
    EXPECT_EQ(m.GetStream(-1), nullptr);
    EXPECT_EQ(m.GetStream(1), nullptr);
    // Sorted by the ID's text.
    Add(m, 2, 2);
    Add(m, 100, 2);
    ASSERT_EQ(m.GetStreamCount(), 3);
    EXPECT_EQ(m.GetStream(0)->AssignedGUID(), 100);
    EXPECT_EQ(m.GetStream(1)->AssignedGUID(), 12);
    EXPECT_EQ(m.GetStream(2)->AssignedGUID(), 2);
}

// Two projects number their commands alike: the clip of the active one
// gets a reader of its own, never the reader that follows the other's clip.
TEST_F(AudioStreamReaderManagerTest, AClipUnderAnotherClipsNumberGetsItsOwnReader) {
    TZRL_AudioStreamReaderManager m;
    TZRL_AudioStreamReader* other = m.AddOrUpdateStream(true, nullptr, 0, 31, Data[0].get(), nullptr, 0, 0, 1);
    ASSERT_NE(other, nullptr);
    TZRL_AudioStreamReader* own = m.AddOrUpdateStream(true, nullptr, 0, 31, Data[1].get(), nullptr, 0, 0, 2);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->FollowsData(Data[1].get()));
    EXPECT_FALSE(own->FollowsData(Data[0].get()));
    EXPECT_EQ(m.GetStreamCount(), 1);
    EXPECT_EQ(m.AddOrUpdateStream(true, nullptr, 0, 31, Data[1].get(), nullptr, 0, 0, 3), own);
}

TEST_F(AudioStreamReaderManagerTest, APassFreesTheReadersItDidNotTouch) {
    TZRL_AudioStreamReaderManager m;
    for (int32_t id : {0, 1, 2})
        ASSERT_NE(Add(m, id, 1), nullptr);
    Add(m, 1, 2);
    m.CheckUpdateStreamTimeAndRemoveNonNeededStreams(2, 0, 0);
    EXPECT_EQ(IDs(m), std::set<int32_t>{1});
}

TEST_F(AudioStreamReaderManagerTest, AReaderWhoseAudioGoesIsDropped) {
    TZRL_AudioStreamReaderManager m;
    TZRL_AudioStreamReader* r = Add(m, 0, 1);
    ASSERT_NE(r, nullptr);
    Data[0]->SetAudioSourceIndex(-1);
    EXPECT_EQ(Add(m, 0, 2), nullptr);
    EXPECT_TRUE(r->ToBeReleased());
    m.CheckUpdateStreamTimeAndRemoveNonNeededStreams(2, 0, 0);
    EXPECT_EQ(m.GetStreamCount(), 0);
}

TEST_F(AudioStreamReaderManagerTest, DeletingACommandOrTheProjectFreesReaders) {
    auto m = std::make_unique<TZRL_AudioStreamReaderManager>();
    PublishAudioStreamReaderManager(m.get());
    for (int32_t id : {0, 1, 2})
        Add(*m, id, 1);
    WaveCommandHooks().DeleteAudioStream(1);
    EXPECT_EQ(IDs(*m), (std::set<int32_t>{0, 2}));
    m->UnloadAllStreams();
    EXPECT_EQ(m->GetStreamCount(), 0);
    m.reset();
    EXPECT_EQ(PublishedAudioStreamReaderManager(), nullptr);
}

// A description about to be freed: its reader stops following it (the
// reader's thread reads the followed description on every update) and
// leaves the list at once, so that a later clip under the same command
// number gets a reader of its own; a reader of another description stays.
TEST_F(AudioStreamReaderManagerTest, AReaderLetsGoOfADescriptionBeingFreed) {
    auto m = std::make_unique<TZRL_AudioStreamReaderManager>();
    PublishAudioStreamReaderManager(m.get());
    ASSERT_NE(Add(*m, 0, 1), nullptr);
    TZRL_AudioStreamReader* kept = Add(*m, 1, 1);
    ASSERT_NE(kept, nullptr);
    WaveCommandHooks().ForgetAudioStreamData(Data[0].get());
    EXPECT_EQ(IDs(*m), std::set<int32_t>{1});
    EXPECT_FALSE(kept->ToBeReleased());
    Data[0].reset();
    kept->TriggerUpdateStreamingMediaDataObject();
    m->CheckUpdateStreamTimeAndRemoveNonNeededStreams(1, 0, 0);
    EXPECT_EQ(IDs(*m), std::set<int32_t>{1});
    m.reset();
}

TEST_F(AudioStreamReaderManagerTest, AddingAndMixingBesideTheCleanUp) {
    TNoGraphBuilder builder;
    SetAudioStreamReaderGraphBuilder(&builder);
    {
        TZRL_AudioStreamReaderManager m;
        std::atomic<int64_t> stamp{1};
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        // Two passes adding the same commands at once.
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 60; ++i) {
                    const int64_t s = stamp.load();
                    TZRL_AudioStreamReader* r = Add(m, (i + t) % 5, s);
                    EXPECT_NE(r, nullptr);
                }
            });
        // The mixer walking the readers.
        threads.emplace_back([&] {
            while (!stop.load()) {
                if (!m.LockStreams(1000, false))
                    continue;
                for (int32_t i = 0; i < m.GetStreamCount(); ++i)
                    if (TZRL_AudioStreamReader* r = m.GetStream(i))
                        (void)r->LastReadSamplesAndMixIntoBufferFailed(0);
                m.UnlockStreams(false);
            }
        });
        // The clean-up after each pass.
        std::thread cleaner([&] {
            for (int i = 0; i < 30; ++i)
                m.CheckUpdateStreamTimeAndRemoveNonNeededStreams(stamp.fetch_add(1) + 1, 0, 0);
        });
        cleaner.join();
        threads[0].join();
        threads[1].join();
        stop.store(true);
        threads[2].join();
        // No two readers for one command survive.
        std::set<int32_t> seen;
        ASSERT_TRUE(m.LockStreams(1000, false));
        for (int32_t i = 0; i < m.GetStreamCount(); ++i)
            EXPECT_TRUE(seen.insert(m.GetStream(i)->AssignedGUID()).second);
        m.UnlockStreams(false);
    }
    SetAudioStreamReaderGraphBuilder(nullptr);
}
