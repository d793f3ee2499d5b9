/*
 * Checks what a player that overrides little gets from the base class, and the free functions for
 * source names, index lists and audio types. The reader runs a real thread, while the name
 * functions call hooks that are installed globally for the length of one test.
 */
#include "MediaTestSupport.h"

#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_streamingMEDIA_Base.h"
#include "media/ZRL_streamingMEDIA_Player_BaseClass.h"

#include <atomic>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace playerbasetest {

// An audio reader fills only its own part of the interface.
class TReaderLike final : public TZRL_streamingMEDIA_Player_BaseClass {
public:
    TReaderLike() : TZRL_streamingMEDIA_Player_BaseClass(QStringLiteral("reader")) {}
    // Atomic because the player's thread counts while the test thread reads.
    std::atomic<int> Runs{0};
    bool GetEnabled() override { return true; }

protected:
    void Execute() override {
        ++Runs;
        // Keeps the thread running until Terminate, so the second Start meets a player that is
        // still at work.
        while (!Terminated())
            std::this_thread::yield();
    }
};

// Show-network mapping under the test's control.
struct TNetHooks final : TStreamingMediaSourceHooks {
    bool Enabled = false;
    bool ClientProject = false;
    int Mapped = 0;
    bool KTRNETClientEnabled() override { return Enabled; }
    bool ProjectIsKTRNETClient() override { return ClientProject; }
    QString AdjustFileNameToKTRNETPath(const QString& Name) override {
        ++Mapped;
        // Keeps the part after the last slash: /a/clip.mp4 becomes /net/clip.mp4.
        return QStringLiteral("/net/") + Name.section(QLatin1Char('/'), -1);
    }
};

} // namespace playerbasetest

using namespace playerbasetest;

TEST(PlayerBase, OperationsAReaderDoesNotFillAnswerSafely) {
    TReaderLike r;
    EXPECT_EQ(r.ReferenceClock(), nullptr);
    EXPECT_EQ(r.PlayerName(), QStringLiteral("reader"));
    EXPECT_EQ(r.Check_ReferenceClock(true), E_NOTIMPL);
    EXPECT_FALSE(r.WaitForMediaDataUpdtodateEvent(10));
    EXPECT_FALSE(r.AdjustVideoBackBufferData(TRect{0, 0, 10, 10}, 0));
    TFakeDescription d;
    r.SetAssignedStreamingMediaDataObject(&d);
    r.ForcePlayerDataUpdate(&d);
    // The base class drops the assignment, so the answer stays null and the local description is
    // not held.
    EXPECT_EQ(r.AssignedStreamingMediaDataObject(), nullptr);
    EXPECT_EQ(r.GetGraph(), nullptr);
    EXPECT_TRUE(r.GetEnabled());

    r.Start();
    r.Start(); // once only
    r.Terminate();
    EXPECT_TRUE(r.WaitFor());
    EXPECT_EQ(r.Runs.load(), 1);
}

TEST(SourceNames, ComparingAndMappingForTheShowNetwork) {
    TNetHooks hooks;
    SetStreamingMediaSourceHooks(&hooks);
    // Equal ignoring case: the mapping is not asked.
    hooks.Enabled = true;
    EXPECT_TRUE(SameMediaFileName(QStringLiteral("/a/Clip.MP4"), QStringLiteral("/a/clip.mp4")));
    EXPECT_EQ(hooks.Mapped, 0);
    // Both paths map to /net/clip.mp4 and so count as the same file; without the mapping they
    // differ.
    EXPECT_TRUE(SameMediaFileName(QStringLiteral("/a/clip.mp4"), QStringLiteral("/b/clip.mp4")));
    hooks.Enabled = false;
    EXPECT_FALSE(SameMediaFileName(QStringLiteral("/a/clip.mp4"), QStringLiteral("/b/clip.mp4")));

    EXPECT_EQ(MediaFileNameForKTRNET(QStringLiteral("/a/clip.mp4")), QStringLiteral("/a/clip.mp4"));
    // Enabled is still false here, so the project's own flag is enough to turn this mapping on.
    hooks.ClientProject = true;
    EXPECT_EQ(MediaFileNameForKTRNET(QStringLiteral("/a/clip.mp4")), QStringLiteral("/net/clip.mp4"));
    // An empty name stays empty and does not turn into the bare folder /net/.
    EXPECT_EQ(MediaFileNameForKTRNET(QString()), QString());
    // The hooks are a local object, so the global pointer must be taken back before the test ends.
    SetStreamingMediaSourceHooks(nullptr);

    TZRL_NamedIndexList list;
    list.Add(QStringLiteral("none"), -1);
    list.Add(QStringLiteral("a"), 4);
    list.Add(QStringLiteral("b"), 7);
    struct TCase {
        int32_t Value;
        int32_t Position;
    };
    // The result is the position in the list, not the stored number: 7 is at position 2. The value
    // -5 finds the entry stored with -1, while the unknown 3 gives -1.
    for (const TCase& c : {TCase{7, 2}, TCase{4, 1}, TCase{-5, 0}, TCase{3, -1}})
        EXPECT_EQ(IndexOfStringsObject(c.Value, &list), c.Position) << c.Value;
    EXPECT_EQ(IndexOfStringsObject(4, nullptr), -1);

    // A 16-bit stereo PCM block with two extra bytes (and one stray byte).
    QByteArray wave(21, '\0');
    wave[0] = 1;
    // The low byte of the extra size: 18 header bytes plus 2 make 20, so the 21st byte is dropped,
    // and a block of 19 is refused as too short.
    wave[16] = 2;
    TZRL_MediaType mt;
    ASSERT_EQ(DS_CreateAudioMediaType(wave, mt, true), S_OK);
    EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(mt.subtype, FourCCMediaSubType(1));
    EXPECT_EQ(mt.pbFormat.size(), 20);
    // The same object is used again, so the format block of the first call has to be emptied.
    ASSERT_EQ(DS_CreateAudioMediaType(wave, mt, false), S_OK);
    EXPECT_TRUE(mt.pbFormat.isEmpty());
    EXPECT_EQ(DS_CreateAudioMediaType(wave.left(19), mt, true), E_INVALIDARG);
}
