// The running program's video engine brings frames into a texture of the
// program's own GL device on the X display: a pool player of a generated
// clip whose every frame shows its number as a bar code, moved to known
// play positions of the show, a loop player of a red-then-blue clip
// crossfading on the master live clock, and a loop player of a bar-code
// clip going round its loop. The program's frame loop runs the
// engine's passes; the texture is read back from the device.

#include "core/Global_Log.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "platform/gst/GstPlatform.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "support/ClipServer.h"
#include "support/MediaClips.h"
#include "support/ProgramHarness.h"
#include "support/SanitizerBuild.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace marlith {
namespace programvideoframes {

using test::TProgramHarness;

constexpr int64_t MS = 10000; // 100-ns units
constexpr uint32_t W = 320, H = 240;

class TProgramVideoFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gst::InitializeGStreamer());
        if (!gst::ElementFactoryExists(QStringLiteral("x264enc")) ||
            !gst::ElementFactoryExists(QStringLiteral("avdec_h264")))
            GTEST_SKIP() << "x264enc or avdec_h264 missing";
        Folder = test::TestHome() + QStringLiteral("/shows/videoframes");
        ASSERT_TRUE(QDir().mkpath(Folder));
        QString error;
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        Renderer = Harness.Program().Renderer();
        ASSERT_NE(Renderer, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000))
            << "the program's renderer did not initialise";
        Engine = dynamic_cast<TGlobal_VideoObjectsManager*>(Renderer->FVideoObjectsManager.get());
        ASSERT_NE(Engine, nullptr) << "the program's renderer has no video engine";
        Device = Renderer->RenderDevice();
        ASSERT_NE(Device, nullptr);
        // This thread reads back through a context of its own in the
        // device's share group.
        if (!Device->CurrentContext()) {
            ASSERT_EQ(D3D_OK, Device->CreateContext(QStringLiteral("Video frames test"), Context));
            ASSERT_EQ(D3D_OK, Device->MakeCurrent(Context));
        }
        ASSERT_EQ(D3D_OK, Device->CreateTexture({gl::TTextureKind::Texture2D, W, H, 1, 1, D3DFMT_A8R8G8B8,
                                                 D3DUSAGE_RENDERTARGET},
                                                Texture));
        ASSERT_EQ(D3D_OK, Device->ClearSurfaceRect({Texture}, {0, 0, int32_t(W), int32_t(H)}));
        // The show stays stopped: the frame loop draws at the stopped-mode
        // rate, here the highest the performance settings offer.
        Renderer->SetStoppedModeFPS(20);
    }
    void TearDown() override {
        if (Device) {
            if (Texture)
                Device->ReleaseTexture(Texture);
            if (Context) {
                Device->MakeCurrent({});
                Device->ReleaseContext(Context);
            }
        }
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }

    // The picture of the texture as B G R A rows; empty when it could not
    // be read.
    std::vector<uint8_t> ReadTexture() {
        std::vector<uint8_t> raw(size_t(W) * H * 4);
        if (Device->ReadSurface({Texture}, {0, 0, int32_t(W), int32_t(H)}, raw.data(), W * 4) != D3D_OK)
            raw.clear();
        return raw;
    }
    // The frame number the texture's bar code shows; -1 when it shows none.
    int ShownFrame() {
        const std::vector<uint8_t> raw = ReadTexture();
        return raw.empty() ? -1 : test::ReadBarCode(raw.data() + size_t(H / 2) * W * 4 + 1, int(W), 4);
    }
    // The colour at the texture's centre: R red, B blue, M both, '.' neither.
    char ShownColour() {
        const std::vector<uint8_t> raw = ReadTexture();
        if (raw.empty())
            return '.';
        const uint8_t* centre = raw.data() + (size_t(H / 2) * W + W / 2) * 4;
        const int r = centre[2], b = centre[0];
        return r > 150 && b < 70 ? 'R' : b > 150 && r < 70 ? 'B' : r >= 50 && b >= 50 ? 'M' : '.';
    }

    // What Read tells of the texture, read every 20 ms while the program
    // runs, each with the time in ms that NowMS gives right after the read;
    // until that time reaches UntilMS or Stop holds (20 s at the most).
    template <typename T>
    struct TSample {
        int64_t AtMS;
        T Seen;
    };
    template <typename T>
    static std::vector<TSample<T>> Samples(const std::function<T()>& Read, const std::function<int64_t()>& NowMS,
                                           int64_t UntilMS, const std::function<bool()>& Stop = {}) {
        std::vector<TSample<T>> samples;
        TProgramHarness::RunUntil(
            [&] {
                const T seen = Read();
                samples.push_back({NowMS(), seen});
                TProgramHarness::RunFor(20);
                return samples.back().AtMS >= UntilMS || (Stop && Stop());
            },
            20000);
        return samples;
    }

    // A bar-code clip of Frames frames (25 frames/s) in the show folder and
    // a show of one control track opened from the menu; Clip: its file.
    void OpenBarCodeShow(int Frames, QString& Clip) {
        Clip = Folder + QStringLiteral("/bars.mkv");
        QString error;
        ASSERT_TRUE(test::MakeBarCodeClip(Clip, Frames, int(W), int(H), &error)) << error.toStdString();
        const QString project = Folder + QStringLiteral("/Bars.KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(
            TProgramHarness::WriteProjectFile(project, 60000 * MS, {{QStringLiteral("TControlSpurControl"), 50}}, {}));
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    }
    // The engine's player of Command on the test's texture, once ready.
    void StartReadyPlayer(TZRL_StreamingMediaDataObject& Command, IZRL_PooledVideoPlayer*& Player) {
        Player = Engine->StartVideoOnTexturePlayer(&Command, Texture, 3, nullptr, false, QString());
        ASSERT_NE(Player, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Player->Ready(); }, 30000)) << "the player did not get ready";
    }

    // A show command of the clip's video stream from 0 to EndPos, without
    // sound and without the multibuffer.
    static void DescribeVideo(TZRL_StreamingMediaDataObject& D, const QString& Clip, int64_t EndPos) {
        D.SetSourceName(Clip);
        D.SetVideoSourceIndex(0);
        D.SetAudioSourceIndex(-1);
        D.SetStartPos(0);
        D.SetEndPos(EndPos);
        D.SetUnLoadPos(EndPos);
        D.VideoMultibufferEnginge_UseGlobalSettings = false;
        D.VideoMultibufferEnginge_ON = false;
    }

    TProgramHarness Harness;
    QString Folder;
    TZRL_D3D_Renderer* Renderer = nullptr;
    TGlobal_VideoObjectsManager* Engine = nullptr;
    std::shared_ptr<gl::TRenderDevice> Device;
    gl::TContextHandle Context;
    gl::TTextureHandle Texture;
};

// A player started with the show stopped at a position brings the frame at
// that position (25 frames/s) into the texture through the frame loop; the
// bar code read back from the texture tells which frame it is.
TEST_F(TProgramVideoFramesTest, APoolPlayerShowsTheFrameAtTheShowsPlayPosition) {
    const QString clip = Folder + QStringLiteral("/bars.mkv");
    QString error;
    ASSERT_TRUE(test::MakeBarCodeClip(clip, 100, int(W), int(H), &error)) << error.toStdString();
    TZRL_StreamingMediaDataObject command;
    DescribeVideo(command, clip, 60000 * MS);
    command.CheckForUpdate();
    TGlobalMediaManager* media = Harness.Program().MediaManager();
    ASSERT_NE(media, nullptr);
    const struct {
        int64_t AtMS;
        int Frame;
    } cases[] = {{1000, 25}, {2200, 55}, {3960, 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.AtMS);
        ASSERT_EQ(D3D_OK, Device->ClearSurfaceRect({Texture}, {0, 0, int32_t(W), int32_t(H)}));
        media->SetPlayPosition(c.AtMS * MS);
        IZRL_PooledVideoPlayer* player =
            Engine->StartVideoOnTexturePlayer(&command, Texture, 3, nullptr, false, QString());
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return player->Ready(); }, 30000)) << "the player did not get ready";
        int shown = -1;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (shown = ShownFrame()) == c.Frame; }, 15000))
            << "the texture shows frame " << shown << " instead of " << c.Frame;
        EXPECT_TRUE(Engine->StopVideoOnTexturePlayer(player, false, true));
    }
}

// A command that starts later in the show plays the file from its own start:
// the frame shown is the one at the play position less the command's start
// and start offset, times its rate, plus the position it plays from; past
// the file's end the last frame stays (the clip has 100 frames at 25
// frames/s).
TEST_F(TProgramVideoFramesTest, APoolPlayerShowsTheFrameOfItsCommandsPositionInTheFile) {
    const QString clip = Folder + QStringLiteral("/bars.mkv");
    QString error;
    ASSERT_TRUE(test::MakeBarCodeClip(clip, 100, int(W), int(H), &error)) << error.toStdString();
    TGlobalMediaManager* media = Harness.Program().MediaManager();
    ASSERT_NE(media, nullptr);
    const struct {
        const char* Name;
        int64_t StartMS, OffsetMS, PlayFromMS;
        double Rate;
        int64_t AtMS;
        int Frame;
    } cases[] = {
        {"started 2 s before", 2000, 0, 0, 1.0, 5000, 75},
        {"with a start offset", 2000, 400, 0, 1.0, 3400, 25},
        {"from a position in the file", 2000, 0, 1200, 1.0, 3000, 55},
        {"at twice the rate", 1000, 0, 0, 2.0, 2000, 50},
        {"at half the rate", 1000, 0, 0, 0.5, 5000, 50},
        {"past the file's end", 2000, 0, 0, 1.0, 7000, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TZRL_StreamingMediaDataObject command;
        DescribeVideo(command, clip, 60000 * MS);
        command.SetLoadPos(0);
        command.SetStartPos(c.StartMS * MS);
        command.SetStartOffsetTime(c.OffsetMS * MS);
        command.SetPlayFromPos(c.PlayFromMS * MS);
        command.SetPlaybackRate(c.Rate);
        command.CheckForUpdate();
        ASSERT_EQ(D3D_OK, Device->ClearSurfaceRect({Texture}, {0, 0, int32_t(W), int32_t(H)}));
        media->SetPlayPosition(c.AtMS * MS);
        IZRL_PooledVideoPlayer* player =
            Engine->StartVideoOnTexturePlayer(&command, Texture, 3, nullptr, false, QString());
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return player->Ready(); }, 30000)) << "the player did not get ready";
        int shown = -1;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (shown = ShownFrame()) == c.Frame; }, 15000))
            << "the texture shows frame " << shown << " instead of " << c.Frame << "\n"
            << Engine->ActiveVideosInfoStr().toStdString();
        EXPECT_TRUE(Engine->StopVideoOnTexturePlayer(player, false, true));
    }
}

// The show plays: at each read the texture shows the frame at the show's
// play position (25 frames/s), within three frames of it (a frame drawn in
// the frame loop before the read, the decoder a frame or two behind).
TEST_F(TProgramVideoFramesTest, APoolPlayerFollowsThePlayingShow) {
    QString clip;
    ASSERT_NO_FATAL_FAILURE(OpenBarCodeShow(250, clip));
    TZRL_StreamingMediaDataObject command;
    DescribeVideo(command, clip, 60000 * MS);
    command.CheckForUpdate();
    TGlobalMediaManager* media = Harness.Program().MediaManager();
    ASSERT_NE(media, nullptr);
    media->SetPlayPosition(1000 * MS);
    IZRL_PooledVideoPlayer* player = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartReadyPlayer(command, player));
    media->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return media->Status() == msPlaying; }, 10000));

    const auto samples = Samples<int>([&] { return ShownFrame(); }, [&] { return media->GetPlayPosition() / MS; }, 7000,
                                      [&] { return media->Status() != msPlaying; });
    media->SetStatus(msStopped);
    EXPECT_TRUE(Engine->StopVideoOnTexturePlayer(player, false, true));

    std::string seen;
    int judged = 0;
    for (const auto& s : samples) {
        seen += std::to_string(s.AtMS) + ":" + std::to_string(s.Seen) + " ";
        if (s.AtMS < 2000)
            continue; // the start, while the decoder catches up
        ++judged;
        const int expected = int(s.AtMS / 40);
        EXPECT_LE(std::abs(s.Seen - expected), 3) << "at " << s.AtMS << " ms the texture shows frame " << s.Seen;
    }
    EXPECT_GT(judged, 20) << seen;
}

// The show plays through the end of a command's file: the frames follow the
// play position less the command's start, never go back (no frame of the
// file's start at its end) and the last frame stays once the file is over.
TEST_F(TProgramVideoFramesTest, APoolPlayerHoldsTheLastFrameWhenItsFileEnds) {
    QString clip;
    ASSERT_NO_FATAL_FAILURE(OpenBarCodeShow(100, clip));
    constexpr int64_t StartMS = 1000;
    TZRL_StreamingMediaDataObject command;
    DescribeVideo(command, clip, 60000 * MS);
    command.SetStartPos(StartMS * MS);
    command.CheckForUpdate();
    TGlobalMediaManager* media = Harness.Program().MediaManager();
    ASSERT_NE(media, nullptr);
    media->SetPlayPosition(3000 * MS);
    IZRL_PooledVideoPlayer* player = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartReadyPlayer(command, player));
    int shown = -1;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (shown = ShownFrame()) == 50; }, 15000))
        << "the texture shows frame " << shown << " instead of 50";
    media->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return media->Status() == msPlaying; }, 10000));

    const auto samples = Samples<int>([&] { return ShownFrame(); }, [&] { return media->GetPlayPosition() / MS; }, 7500,
                                      [&] { return media->Status() != msPlaying; });
    media->SetStatus(msStopped);
    EXPECT_TRUE(Engine->StopVideoOnTexturePlayer(player, false, true));

    std::string seen;
    int highest = -1, held = 0;
    for (const auto& s : samples) {
        seen += std::to_string(s.AtMS) + ":" + std::to_string(s.Seen) + " ";
        EXPECT_GE(s.Seen, highest - 1) << "at " << s.AtMS << " ms the texture went back to frame " << s.Seen;
        highest = std::max(highest, s.Seen);
        if (s.AtMS >= 5600) {
            ++held;
            EXPECT_EQ(s.Seen, 99) << "at " << s.AtMS << " ms, after the file's end";
        }
    }
    EXPECT_GT(held, 20) << seen;
}

// A command at twice the rate, started 1 s into the show: playing, the frame
// follows (play position - 1 s) x 2 (within three frames, as above); paused,
// the frame stays; played again, it goes on from there.
TEST_F(TProgramVideoFramesTest, APoolPlayerAtTwiceTheRatePausesAndResumesWhereItStood) {
    QString clip;
    ASSERT_NO_FATAL_FAILURE(OpenBarCodeShow(250, clip));
    constexpr int64_t StartMS = 1000;
    TZRL_StreamingMediaDataObject command;
    DescribeVideo(command, clip, 60000 * MS);
    command.SetStartPos(StartMS * MS);
    command.SetPlaybackRate(2.0);
    command.CheckForUpdate();
    TGlobalMediaManager* media = Harness.Program().MediaManager();
    ASSERT_NE(media, nullptr);
    media->SetPlayPosition(1500 * MS);
    IZRL_PooledVideoPlayer* player = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartReadyPlayer(command, player));
    const auto expected = [](int64_t AtMS) { return int((AtMS - StartMS) * 2 / 40); };
    const auto playPosition = [&] { return media->GetPlayPosition() / MS; };
    // Plays on to UntilMS; every sample after the first second within three
    // frames of the position's frame.
    const auto playAndJudge = [&](int64_t UntilMS, const char* Stage) {
        const int64_t from = playPosition();
        media->SetStatus(msPlaying);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return media->Status() == msPlaying; }, 10000));
        const auto samples = Samples<int>([&] { return ShownFrame(); }, playPosition, UntilMS,
                                          [&] { return media->Status() != msPlaying; });
        media->SetStatus(msPaused);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return media->Status() == msPaused; }, 10000));
        std::string seen;
        int judged = 0;
        for (const auto& s : samples) {
            seen += std::to_string(s.AtMS) + ":" + std::to_string(s.Seen) + " ";
            if (s.AtMS < from + 1000)
                continue;
            ++judged;
            EXPECT_LE(std::abs(s.Seen - expected(s.AtMS)), 3)
                << Stage << ": at " << s.AtMS << " ms the texture shows frame " << s.Seen;
        }
        // A sanitizer build reads the texture back a few times slower.
        EXPECT_GT(judged, 10 / test::SanitizerWaitFactor()) << Stage << ": " << seen;
    };
    ASSERT_NO_FATAL_FAILURE(playAndJudge(4000, "before the pause"));

    // Paused: the frame of the paused position stays (a frame decoded ahead
    // for the moment the last playing frame is seen may still follow it: one
    // step, one frame on at the most).
    const int64_t pausedAt = playPosition();
    QElapsedTimer standing;
    standing.start();
    const auto still = Samples<int>([&] { return ShownFrame(); }, [&] { return standing.elapsed(); }, 1000);
    int steps = 0;
    for (size_t i = 0; i < still.size(); ++i) {
        EXPECT_LE(std::abs(still[i].Seen - expected(pausedAt)), 1)
            << "paused at " << pausedAt << " ms the texture shows frame " << still[i].Seen;
        steps += i > 0 && still[i].Seen != still[i - 1].Seen;
    }
    EXPECT_LE(steps, 1) << "the frame moves while paused at " << pausedAt << " ms";
    EXPECT_EQ(playPosition(), pausedAt);

    ASSERT_NO_FATAL_FAILURE(playAndJudge(5500, "after the pause"));
    media->SetStatus(msStopped);
    EXPECT_TRUE(Engine->StopVideoOnTexturePlayer(player, false, true));
}

// A command whose file cannot be played (damaged, missing, not a video, a
// stream address that serves nothing) is told to the operator once in the
// log, which the status bar shows, with the file's name and why; the player
// does not get ready, the frame loop draws on and the player stops when
// asked.
TEST_F(TProgramVideoFramesTest, APoolPlayerOfAFileThatCannotBePlayedIsToldOnce) {
    const QString damaged = Folder + QStringLiteral("/damaged.mkv");
    {
        QString error;
        ASSERT_TRUE(test::MakeBarCodeClip(damaged, 50, int(W), int(H), &error)) << error.toStdString();
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        for (qsizetype i = 0; i < bytes.size(); i += 7)
            bytes[i] = char(bytes[i] ^ 0x5a);
        f.seek(0);
        f.write(bytes);
    }
    const QString text = Folder + QStringLiteral("/notes.mkv");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("no video in here\n").repeated(200));
    }
    // A file the splitter cannot read is told as such (its error ends the
    // wait for its streams), not as a time-out after ten seconds that held
    // the object loader.
    const QString unreadable = QStringLiteral("the format is not supported");
    // A stream address that serves nothing is no missing file: the operator
    // is told what the stream source found.
    test::TClipServer server(QStringLiteral("/nonexistent"));
    const struct {
        const char* Name;
        QString File;
        QString Reason;
    } cases[] = {{"damaged", damaged, unreadable},
                 {"missing", Folder + QStringLiteral("/missing.mkv"), QStringLiteral("the file is missing")},
                 {"not a video", text, unreadable},
                 {"stream address", server.Url("live.nsv/1"), QStringLiteral("the stream could not be opened: ")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TZRL_StreamingMediaDataObject command;
        DescribeVideo(command, c.File, 60000 * MS);
        command.CheckForUpdate();
        Harness.Program().MediaManager()->SetPlayPosition(1000 * MS);
        const QString told = QStringLiteral("could not be played (") + c.File + QStringLiteral("): ");
        const qsizetype toldBefore = Get_Log().count(told);
        IZRL_PooledVideoPlayer* player =
            Engine->StartVideoOnTexturePlayer(&command, Texture, 3, nullptr, false, QString());
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Get_Log().count(told) > toldBefore; }, 15000))
            << "the operator was not told:\n" << Get_LogTail(2000).toStdString();
        const QString log = Get_Log();
        const qsizetype at = log.lastIndexOf(told);
        EXPECT_TRUE(at >= 0 && log.mid(at, log.indexOf(QLatin1Char('\n'), at) - at).contains(c.Reason))
            << "not told why:\n" << Get_LogTail(2000).toStdString();
        // Asked to play it on, the player tries again and does not tell
        // again.
        const int64_t drawn = Renderer->RenderFrameNr.load();
        for (int i = 0; i < 3; ++i) {
            player->Resync();
            TProgramHarness::RunFor(1200);
        }
        EXPECT_FALSE(player->Ready());
        EXPECT_EQ(Get_Log().count(told), toldBefore + 1);
        EXPECT_GT(Renderer->RenderFrameNr.load(), drawn + 10) << "the frame loop stood still";
        EXPECT_TRUE(Engine->StopVideoOnTexturePlayer(player, false, true));
    }
}

// A player switched off while its stream is still being opened (a stream
// address that was read when the command was made and answers no more)
// breaks the open off at once: the start that waits for it (the object
// loader's) and the switch-off itself are not held for the open's whole
// time-out, and the failure is not told as one.
TEST_F(TProgramVideoFramesTest, APoolPlayerSwitchedOffWhileItsStreamStillOpensBreaksTheOpenOff) {
    constexpr int32_t Address = 6;
    const QString clip = Folder + QStringLiteral("/served.mkv");
    QString error;
    ASSERT_TRUE(test::MakeBarCodeClip(clip, 50, int(W), int(H), &error)) << error.toStdString();
    test::TClipServer server(clip);
    const QString address = server.Url("live.nsv/1");
    TZRL_StreamingMediaDataObject command;
    DescribeVideo(command, address, 60000 * MS);
    command.CheckForUpdate();
    // The address is looked at beside the main thread.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return command.MediaInformator()->MediaStreamCount() > 0; }, 30000))
        << "the command's streams were not read";
    ASSERT_GT(server.Requests.load(), 0) << "the command's streams were not read";
    server.Silent = true;
    const qsizetype builtBefore = Get_Log().count(QStringLiteral("URL source: "));

    // The start waits for the player, as the object loader's does: on a
    // thread of its own, while the show's thread switches the player off.
    std::atomic<IZRL_PooledVideoPlayer*> started{nullptr};
    std::atomic<bool> returned{false};
    std::thread starter([&] {
        started = Engine->StartVideoOnTexturePlayer(&command, Texture, Address, nullptr, false, QString());
        returned = true;
    });
    IZRL_PooledVideoPlayer* player = nullptr;
    const bool opening = TProgramHarness::RunUntil(
        [&] {
            for (int32_t id = 0; id < Engine->PlayersCount() && !player; ++id)
                if (IZRL_PooledVideoPlayer* p = Engine->Player(id); p && p->AssignedAddress() == Address)
                    player = p;
            return player && server.Unanswered.load() > 0;
        },
        30000);
    EXPECT_TRUE(opening) << "the player did not ask the address";
    if (player)
        player->SetEnabled(false, true);
    TProgramHarness::RunUntil([&] { return returned.load(); }, 60000);
    starter.join();
    ASSERT_TRUE(opening);
    EXPECT_EQ(started.load(), player);

    // The open ended because the player was switched off, not because the
    // address failed or the open's time-out ran out.
    ASSERT_GT(Get_Log().count(QStringLiteral("URL source: ")), builtBefore) << Get_LogTail(2000).toStdString();
    const QString log = Get_Log();
    const qsizetype at = log.lastIndexOf(QStringLiteral("URL source: "));
    EXPECT_TRUE(log.mid(at, log.indexOf(QLatin1Char('\n'), at) - at)
                    .startsWith(QStringLiteral("URL source: the open was broken off")))
        << Get_LogTail(2000).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("could not be played (") + address), 0)
        << "a stream its player let go of is no failure to tell";
    EXPECT_FALSE(player->Ready());
    IZRL_PooledVideoPlayer* stop = player;
    EXPECT_TRUE(Engine->StopVideoOnTexturePlayer(stop, false, true));
}

// A 6 s loop (3 s red, 3 s blue) with a 1 s crossfade on the master live
// clock: the texture shows player A's red, then its blue, both while player
// B fades in at 5 s, and B's red from 6 s on; every 5 s the players swap
// the same way. Samples within 0.4 s of a change are not judged (the frame
// loop draws every 50 ms and the decoder lags a frame or two). A build under
// a sanitizer decodes the first frames seconds late (the later the busier
// the machine): there the samples count from the first picture on, which
// shows the loop where the clock stands; the others show it within 0.4 s.
TEST_F(TProgramVideoFramesTest, ALoopPlayerCrossfadesPlayerAIntoPlayerB) {
    const QString clip = Folder + QStringLiteral("/halves.mkv");
    QString error;
    test::TTwoPartClipRecipe recipe;
    recipe.Width = int(W);
    recipe.Height = int(H);
    ASSERT_TRUE(test::MakeTwoPartClip(clip, recipe, &error)) << error.toStdString();
    TZRL_StreamingMediaDataObject media;
    DescribeVideo(media, clip, 600000 * MS);
    media.UseLiveClock = true;
    media.Loop_NumLoops = -1;
    media.Loop_CrossfadeTime = 1000 * MS;
    media.Start_TriggeredByCommand = true;
    media.CheckForUpdate();
    constexpr int32_t Address = 4;
    TZRL_AV_LoopAndPlaylist_Player* loop =
        Engine->Start_AV_LoopAndPlaylist_Player(&media, Texture, Address, nullptr, false, QString());
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return loop->VideoPlayer(0) && loop->VideoPlayer(1) && loop->VideoPlayer(0)->Ready() &&
                   loop->VideoPlayer(1)->Ready();
        },
        30000))
        << "the loop player's players did not get ready";
    TLiveClockStream* clock = Harness.Program().MediaManager()->LiveClockStream_Master();
    ASSERT_NE(clock, nullptr);
    const int64_t start = clock->GetPosition();
    ASSERT_TRUE(Engine->TriggerStartForPlayerAtAddress(Address, start, 0, false));

    const auto sinceTrigger = [&] { return (clock->GetPosition() - start) / MS; };
    char last = '.';
    const auto read = [&] { return last = ShownColour(); };
    // Until the first picture (the texture was cleared before), then on
    // over the next crossfade and 8 s from the trigger at the least.
    auto samples = Samples<char>(read, sinceTrigger, test::SanitizerScaledMS(4000), [&] { return last != '.'; });
    ASSERT_FALSE(samples.empty());
    const int64_t first = samples.back().AtMS;
    const auto rest = Samples<char>(read, sinceTrigger, std::max<int64_t>(8000, first + 6000));
    samples.insert(samples.end(), rest.begin(), rest.end());
    EXPECT_TRUE(Engine->Stop_AV_LoopAndPlaylist_Player(loop, true, true));

    // What the loop shows AtMS after the trigger: 'M' during a crossfade,
    // '?' where a sample is not judged.
    const auto expected = [](int64_t AtMS) {
        if (AtMS < 5000)
            return AtMS >= 400 && AtMS < 2600 ? 'R' : AtMS >= 3400 && AtMS < 4600 ? 'B' : '?';
        const int64_t u = (AtMS - 5000) % 5000;
        return u < 1000 ? 'M' : u >= 1400 && u < 2600 ? 'R' : u >= 3400 && u < 4600 ? 'B' : '?';
    };
    const int64_t judgedFrom = test::SanitizerWaitFactor() == 1 ? 0 : first;
    std::string seen;
    bool mixed = false;
    for (const auto& s : samples) {
        seen += s.Seen;
        if (s.AtMS < judgedFrom)
            continue;
        const char want = expected(s.AtMS);
        mixed = mixed || (want == 'M' && s.Seen == 'M');
        if (want == 'R' || want == 'B') {
            EXPECT_EQ(s.Seen, want) << "at " << s.AtMS << " ms, the first picture at " << first << " ms";
        }
    }
    EXPECT_TRUE(mixed) << "no crossfade seen, the first picture at " << first << " ms: " << seen;
    EXPECT_GE(samples.back().AtMS, 8000) << seen;
}

// A loop player of a bar-code clip (25 frames/s) without a crossfade, on
// the master live clock: at each read the texture shows the frame of the
// loop at the time since the trigger, within three frames of it counted
// round the loop, over several loops; after each loop end the loop's first
// frames come again. Played whole, the clip's 2 s loop; from 400 ms to
// 1600 ms, frames 10 to 39.
TEST_F(TProgramVideoFramesTest, ALoopPlayerShowsTheFramesOfItsLoopRoundAndRound) {
    const QString clip = Folder + QStringLiteral("/loopbars.mkv");
    QString error;
    ASSERT_TRUE(test::MakeBarCodeClip(clip, 50, int(W), int(H), &error)) << error.toStdString();
    struct TCase {
        const char* Name;
        int64_t FromMS, ToMS;
        int FirstFrame, Frames;
    };
    const TCase cases[] = {{"the whole clip", 0, 0, 0, 50}, {"400 ms to 1600 ms", 400, 1600, 10, 30}};
    TLiveClockStream* clock = Harness.Program().MediaManager()->LiveClockStream_Master();
    ASSERT_NE(clock, nullptr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(D3D_OK, Device->ClearSurfaceRect({Texture}, {0, 0, int32_t(W), int32_t(H)}));
        TZRL_StreamingMediaDataObject media;
        DescribeVideo(media, clip, 600000 * MS);
        media.SetPlayFromPos(c.FromMS * MS);
        media.SetPlayToPos(c.ToMS * MS);
        media.UseLiveClock = true;
        media.Loop_NumLoops = -1;
        media.Loop_CrossfadeTime = 0;
        media.Start_TriggeredByCommand = true;
        media.CheckForUpdate();
        constexpr int32_t Address = 4;
        TZRL_AV_LoopAndPlaylist_Player* loop =
            Engine->Start_AV_LoopAndPlaylist_Player(&media, Texture, Address, nullptr, false, QString());
        ASSERT_NE(loop, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return loop->VideoPlayer(0) && loop->VideoPlayer(0)->Ready(); },
                                              30000))
            << "the loop player's player did not get ready";
        const int64_t start = clock->GetPosition();
        ASSERT_TRUE(Engine->TriggerStartForPlayerAtAddress(Address, start, 0, false));
        const int64_t loopMS = int64_t(c.Frames) * 40;
        const auto samples = Samples<int>([&] { return ShownFrame(); },
                                          [&] { return (clock->GetPosition() - start) / MS; }, 1000 + 3 * loopMS);
        EXPECT_TRUE(Engine->Stop_AV_LoopAndPlaylist_Player(loop, true, true));

        std::string seen;
        int judged = 0, firstFramesAgain = 0;
        int64_t lastLoop = 0;
        for (const auto& s : samples) {
            seen += std::to_string(s.AtMS) + ":" + std::to_string(s.Seen) + " ";
            if (s.AtMS < 1000)
                continue; // the start, while the decoder catches up
            ++judged;
            const int expected = c.FirstFrame + int((s.AtMS % loopMS) / 40);
            const int off = ((s.Seen - expected) % c.Frames + c.Frames) % c.Frames;
            EXPECT_LE(std::min(off, c.Frames - off), 3)
                << "at " << s.AtMS << " ms the texture shows frame " << s.Seen << " instead of " << expected;
            EXPECT_TRUE(s.Seen >= c.FirstFrame && s.Seen < c.FirstFrame + c.Frames)
                << "at " << s.AtMS << " ms the texture shows frame " << s.Seen << ", outside the loop";
            if (s.AtMS / loopMS > lastLoop && s.Seen < c.FirstFrame + 6) {
                lastLoop = s.AtMS / loopMS;
                ++firstFramesAgain;
            }
        }
        EXPECT_GT(judged, 20) << seen;
        EXPECT_GE(firstFramesAgain, 2) << seen;
    }
}

} // namespace programvideoframes
} // namespace marlith
