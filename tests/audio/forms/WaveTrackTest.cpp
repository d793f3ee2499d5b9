// The wave track on a real timeline over a real project with its undo
// manager: inserting volume points, the mouse drags of clips and points
// (each one undo pair that undoes exactly), the automatic volume reduction,
// drops that replace or insert, the mute button's solo and the fader.

#include "audio/forms/WaveSpurControl.h"

#include "TimelineFixture.h"
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings.h"
#include "model/project/Undo_Manager.h"
#include "support/TestEnv.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"
#include "support/SilentSoundManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

namespace marlith::test {

namespace wavetracktest {

// Times here count 100 ns units, so 10,000,000 make one second. At the fixture's scale of 10
// pixels per second, one pixel is worth 1,000,000 units.
constexpr int64_t Second = 10000000;

// The fields are public so that a test can change the keyboard state between two presses. The
// insert test does this with Keys.Shift, and the change takes effect without any key event being
// sent.
class TKeyServices : public TShowModelServices {
public:
    TModifierKeys ModifierKeys() const override { return Keys; }
    bool SingleModeActive() const override { return Single; }
    bool SwapYFineModeChecked() const override { return Fine; }
    TModifierKeys Keys;
    bool Single = false;
    bool Fine = false;
};

// Every column's peaks at full scale: the waveform fills the envelope.
class TFullScaleReader : public TWaveformColumnsReader {
public:
    // C0 and C1 are both inclusive, so the array needs C1 + 1 entries. It only ever grows: columns
    // outside the requested range keep what they held. Asking for columns 5 to 9 of an empty array
    // makes ten entries and fills the last five.
    bool ReadColumns(TWaveReferenceCommand&, TWaveGraphicSampleArray& S, int32_t C0, int32_t C1, int64_t,
                     int64_t) override {
        if (int64_t(S.size()) < int64_t(C1) + 1)
            S.resize(size_t(C1) + 1);
        for (int32_t c = C0; c <= C1; ++c)
            S[size_t(c)] = {32767, -32767, 32767, -32767};
        return true;
    }
};

std::unique_ptr<TZRL_MediaStreamInfos> AudioStreamOf(int64_t Duration) {
    TZRL_MediaType t;
    t.majortype = MEDIATYPE_Audio;
    auto s = std::make_unique<TZRL_MediaStreamInfos>(0);
    s->SetStreamInfo(0, QStringLiteral("Audio"), false, true);
    s->SetMediaType(t);
    s->SetDuration(Duration);
    return s;
}

// Locking asks for a password: none.
class TNoPasswordHost : public TMehrSpurControlHost {
public:
    bool InputQuery(const QString&, const QString&, QString& Value, bool) override {
        Value.clear();
        return true;
    }
};

// A wave-editor view with a marked area in mixer samples.
class TFakeWaveEditor : public QObject, public TWaveEditorDragSource {
public:
    QString WaveEditorFileName() const override { return File; }
    int64_t WaveEditorAreaStart() const override { return AreaStart; }
    int64_t WaveEditorAreaLength() const override { return AreaLength; }
    QString File;
    int64_t AreaStart = 0;
    int64_t AreaLength = 0;
};

} // namespace wavetracktest
using namespace wavetracktest;

class WaveTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        FixTimelineLook();
        SetCommandListAccessManagerForTesting(&AccessManager);
        SetPlaybackAccessManagerForTesting(&AccessManager);
        SetShowModelServices(&Services);
        SetMehrSpurControlHost(&Host);
        TWaveSpurControl::RegisterClass();
        TGlobalMediaManagerOptions options;
        // Without the worker thread no background work of the media manager can run in between a
        // test's steps.
        options.StartWorkerThread = false;
        options.Factory = &NoManagers;
        Media = std::make_unique<TGlobalMediaManager>(false, options);
        SetGlobalMediaManager(Media.get());
        Mixer = std::make_unique<TWaveMixer>(&Sound);
        SetWaveformColumnsReader(&Reader);
        // Every clip's source decodes to one audio stream of StreamDuration.
        SetBuildRenderGraphProc(
            [this](TZRL_MediaInformator& I, TZRL_streamingMEDIA_Player_BaseClass*, bool, bool, bool, bool) -> HRESULT {
                // Clearing first keeps the result at exactly one stream when the graph is built
                // again for the same informator. StreamDuration is read through the captured
                // fixture at the time of the call, so a test that changes it affects the builds
                // that follow.
                I.ClearStreamInfos();
                I.AddMediaStreamInfos(AudioStreamOf(StreamDuration));
                return S_OK;
            });

        Sheet = std::make_unique<QWidget>();
        Sheet->resize(1000, 300);
        // The sheet is the Qt parent and deletes the timeline, which is why the fixture holds only
        // a raw pointer.
        Timeline = new TMehrSpurControl(Sheet.get());
        // The timeline asks for the time through this hook, so time stands still until a test adds
        // to Now. The double click test relies on that to place clicks exactly 200 or 300 ms
        // apart.
        Timeline->Clock = [this] { return Now; };
        QDir().mkpath(TestHome() + QStringLiteral("/show"));
        for (const char* name : {"/show/tone.wav", "/show/dropped.wav"}) {
            QFile f(TestHome() + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Four bytes are enough because the stream infos and the peaks come from the two hooks
            // installed above; the files just have to exist under their names.
            f.write("RIFF");
        }
        Projekt = std::make_unique<TMehrSpurProjekt>(nullptr);
        Projekt->SetProjektDateiName(TestHome() + QStringLiteral("/show/Wave.mp"));
        Timeline->SetMehrSpurProjekt(Projekt.get());
        Projekt->ConnectToMehrSpurControl(Timeline);
        M = Projekt->CommandListManager();
        Track = static_cast<TWaveSpurControl*>(Timeline->AddTrack(-1, WaveSpurControlClass(), false, true));
        Track->SetWaveMixer(Mixer.get());
        Sheet->show();
        QApplication::processEvents();
        Timeline->Range().SetMaxPosition(1000000000000);
        // With 100 pixels the left channel has the upper 50 and the right channel the lower 50,
        // both growing outwards from the middle line. Level 1024 is a full half, so 512 lies at y
        // = 25 on the left and y = 75 on the right. The coordinates in the tests depend on this
        // height.
        Track->SetSpurHeight(100);
        QApplication::processEvents();
        // 10 pixels per second.
        Timeline->SetPositionBereich(0, int64_t(Track->width()) * Second / 10);
        Timeline->Range().CalcSamplesPerPixel();
        Timeline->IdleAction(Now);
        QApplication::processEvents();
    }
    void TearDown() override {
        Sheet.reset();
        Projekt.reset();
        // The installed function captures this fixture, so it must be gone before the fixture is;
        // otherwise a later graph build would call into a destroyed object.
        SetBuildRenderGraphProc({});
        SetWaveformColumnsReader(nullptr);
        // The tracks were given a raw pointer to the mixer, so it outlives the sheet that owns
        // them.
        Mixer.reset();
        // The global pointer is taken back before the manager it points to is destroyed.
        SetGlobalMediaManager(nullptr);
        Media.reset();
        SetMehrSpurControlHost(nullptr);
        SetShowModelServices(nullptr);
        SetPlaybackAccessManagerForTesting(nullptr);
        SetCommandListAccessManagerForTesting(nullptr);
    }

    // The clip is put straight into the command list, without the mouse. The closing UpdateLists
    // brings the lists up to date with the new command, so a caller can press on it at once.
    // Setters called on the returned clip afterwards are picked up by the next UpdateLists, which
    // Snapshot also runs.
    TWaveReferenceCommand* AddClip(int64_t Start, int64_t Length, int32_t Address = 0) {
        auto* c = NewCommand<TWaveReferenceCommand>(M);
        c->SetAddress(Address);
        c->SetWaveDateiName(TestHome() + QStringLiteral("/show/tone.wav"));
        c->StreamingMediaData_Force_CheckForUpdate();
        c->SetStartZeit(Start);
        c->SetDauer(Length);
        M->UpdateLists(false, true);
        return c;
    }
    TWaveVolumeCommand* AddPoint(int64_t Start, int32_t L, int32_t R, int32_t Address = 0) {
        auto* c = NewCommand<TWaveVolumeCommand>(M);
        c->SetAddress(Address);
        c->SetStartZeit(Start);
        c->SetVolumeL(L);
        c->SetVolumeR(R);
        M->UpdateLists(false, true);
        return c;
    }
    int32_t Px(int64_t P) const { return Track->PositionToPixel(P, true); }
    // The mouse as the timeline gives it to the track: a press (the mode
    // starts), moves of the running mode, and the release.
    TMehrSpurmodus Press(QPoint P, uint32_t Keys = MausKeys_LeftButton) {
        Track->MausPos = P;
        Track->MausKeys = Keys;
        Track->MausMoved = false;
        Track->CalcDeltaX_MausToAnkerOffset = INT64_MAX;
        Track->CalcDeltaX_OldPixel = P.x();
        return Track->CalcNextMehrSpurModus();
    }
    void MoveTo(QPoint P) {
        // The old position has to be saved before the new one overwrites it, or the running mode
        // would see a move of zero pixels.
        Track->MausPosOld = Track->MausPos;
        Track->MausPos = P;
        Track->MausMoved = true;
        Track->ProcessMehrSpurModus();
    }
    void Release() {
        Track->MausKeys = 0;
        // Going back to idle is what ends the drag and completes its undo pair. Tests call Undo
        // and compare the undo count only after this.
        Track->SetMehrSpurModus(msmIdle);
        M->UpdateLists(false, true);
    }
    // Every living wave command: class, address, place, volumes, fades.
    std::map<int32_t, QString> Snapshot() {
        M->UpdateLists(false, true);
        std::map<int32_t, QString> state;
        TCustomCommand* c = nullptr;
        for (int32_t i = 0; M->Commands(i, c); ++i) {
            QString t = c->CommandClass()->ClassName() +
                        QStringLiteral(" @%1 %2+%3").arg(c->Address()).arg(c->StartZeit()).arg(c->Dauer());
            if (auto* r = dynamic_cast<TWaveReferenceCommand*>(c))
                t += QStringLiteral(" v%1/%2 f%3/%4 p%5")
                         .arg(r->VolumeL())
                         .arg(r->VolumeR())
                         .arg(r->FadeIn())
                         .arg(r->FadeOut())
                         .arg(r->PlayFromPosition());
            if (auto* v = dynamic_cast<TWaveVolumeCommand*>(c))
                t += QStringLiteral(" v%1/%2").arg(v->VolumeL()).arg(v->VolumeR());
            state[c->CommandGUID()] = t;
        }
        return state;
    }
    // Both tests that call this drop the picture. They need the painting itself, done with the
    // current volumes and mute state, before they press on a clip or ask whether a point hits it.
    QImage Render() {
        QApplication::processEvents();
        return Track->grab().toImage();
    }

    TSyncThreadAccessManager AccessManager;
    TKeyServices Services;
    TNoPasswordHost Host;
    TMediaManagerFactory NoManagers;
    std::unique_ptr<TGlobalMediaManager> Media;
    // Declared ahead of the mixer, which is constructed with its address and must not outlive it.
    test::TSilentSoundManager Sound;
    std::unique_ptr<TWaveMixer> Mixer;
    TFullScaleReader Reader;
    std::unique_ptr<QWidget> Sheet;
    TMehrSpurControl* Timeline = nullptr;
    std::unique_ptr<TMehrSpurProjekt> Projekt;
    TCommandListmanager* M = nullptr;
    TWaveSpurControl* Track = nullptr;
    int64_t Now = 100000;
    // Longer than any clip the tests add, so a clip's length plus its play-from position stays
    // inside the source. The drop test shortens it to 10 s to see a new clip take over the file's
    // length.
    int64_t StreamDuration = 100 * Second;
};

TEST_F(WaveTrackTest, AClickInsertsAVolumePointOfItsHeightAsOneUndoPair) {
    ASSERT_EQ(Track->height(), 100);
    // The height in the clicked half gives the level: y = 25 is 25 of 50 pixels above the middle,
    // so 1024 * 25 / 50 = 512. Normally both channels get it. With Shift only the clicked channel
    // does and the other stays at 1024. The half also decides whether the press goes on as a drag
    // of the left or the right points.
    struct Case {
        int32_t Y;
        bool Shift;
        int32_t L, R;
        TMehrSpurmodus Mode;
    } const cases[] = {
        {25, false, 512, 512, msmWVMoveLPoints},
        {25, true, 512, 1024, msmWVMoveLPoints},
        {75, false, 512, 512, msmWVMoveRPoints},
    };
    int32_t x = 100;
    for (const Case& c : cases) {
        Timeline->SetSpurBearbeitungsModus(SBM_InsertWaveVolumePoints);
        Services.Keys.Shift = c.Shift;
        const auto before = Snapshot();
        EXPECT_EQ(Press({x, c.Y}), c.Mode) << c.Y;
        // The press makes the new point the actual command, which is how the test finds it and why
        // the drag that follows applies to it.
        auto* p = dynamic_cast<TWaveVolumeCommand*>(M->ActualCommand());
        ASSERT_TRUE(p) << c.Y;
        EXPECT_EQ(p->VolumeL(), c.L) << c.Y;
        EXPECT_EQ(p->VolumeR(), c.R) << c.Y;
        EXPECT_EQ(p->StartZeit(), Track->PixelToPosition(x, true));
        EXPECT_EQ(Timeline->MehrSpurModus(), c.Mode);
        Release();
        // A single step has to remove the point completely, although the press both created it and
        // started a drag on it.
        ASSERT_TRUE(Projekt->UndoManager()->Undo(1, true)) << c.Y;
        EXPECT_EQ(Snapshot(), before) << c.Y;
        x += 50;
    }
    // Without the button the insert mode does nothing.
    Timeline->SetSpurBearbeitungsModus(SBM_InsertWaveVolumePoints);
    EXPECT_EQ(Press({400, 25}, 0), msmIdle);
    // Every earlier point was undone in the loop, so an empty snapshot proves that this press
    // created nothing.
    EXPECT_TRUE(Snapshot().empty());
}

TEST_F(WaveTrackTest, EveryDragKindLeavesOneUndoPairThatUndoesExactly) {
    // A selected clip from 10 s to 40 s, fades of 5 s, volumes 512, and a
    // volume point at 60 s; 10 px per second.
    TWaveReferenceCommand* clip = AddClip(10 * Second, 30 * Second);
    clip->SetFadeIn(5 * Second);
    clip->SetFadeOut(5 * Second);
    clip->SetVolumeL(512);
    clip->SetVolumeR(512);
    clip->SetPlayFromPosition(2 * Second);
    TWaveVolumeCommand* point = AddPoint(60 * Second, 512, 512);
    const int32_t s = Px(10 * Second), e = Px(40 * Second), fi = Px(15 * Second), fo = Px(35 * Second);
    const int32_t mid = 50, yL = 25, yR = 75;
    // Expected values follow from 10 pixels per second. Moving the start by 10 pixels adds 1 s to
    // the start and also to the play-from position, 2 s to 3 s, so the sound keeps its place on
    // the timeline. The fade-out handle moved 20 pixels left lengthens the fade from 5 s to 7 s.
    // Dragging the right volume to y = 60 gives 1024 * 10 / 50 = 204, rounded down, for both
    // channels.
    struct Case {
        const char* Name;
        TCustomCommand* Command;
        QPoint Grab;
        TMehrSpurmodus Mode;
        QPoint To;
        std::function<bool()> Changed;
    } const cases[] = {
        {"start", clip, {s + 2, mid}, msmMoveStartZeit, {s + 12, mid},
         [&] { return clip->StartZeit() == 11 * Second && clip->PlayFromPosition() == 3 * Second; }},
        {"length", clip, {e - 2, mid + 1}, msmMoveDauer, {e - 22, mid + 1}, [&] { return clip->Dauer() == 28 * Second; }},
        {"play-from", clip, {s + 2, 98}, msmWRMovePlayFromPosition, {s + 12, 98},
         [&] { return clip->PlayFromPosition() == 3 * Second && clip->StartZeit() == 10 * Second; }},
        {"fade-in", clip, {fi - 1, yL + 1}, msmWRMoveFadeIn, {fi + 9, yL + 1},
         [&] { return clip->FadeIn() == 6 * Second; }},
        {"fade-out", clip, {fo + 1, yR - 1}, msmWRMoveFadeOut, {fo - 19, yR - 1},
         [&] { return clip->FadeOut() == 7 * Second; }},
        {"volume L", clip, {(fi + fo) / 2, yL}, msmWRMoveVolumeL, {(fi + fo) / 2, 0},
         [&] { return clip->VolumeL() == 1024 && clip->VolumeR() == 1024; }},
        {"volume R", clip, {(fi + fo) / 2, yR}, msmWRMoveVolumeR, {(fi + fo) / 2, 60},
         [&] { return clip->VolumeR() == 204 && clip->VolumeL() == 204; }},
        {"point L", point, {Px(60 * Second), yL}, msmWVMoveLPoints, {Px(60 * Second), 0},
         [&] { return point->VolumeL() == 1024 && point->VolumeR() == 1024; }},
    };
    // Every case counts from the same initial clip and point, because the case before it ends by
    // undoing its own drag. An inexact undo would therefore also upset the cases after it.
    for (const Case& c : cases) {
        // Selecting and activating the command happens before the snapshot and the undo count are
        // taken, so neither can be mistaken for an effect of the drag.
        M->UnSelectAll();
        c.Command->SetSelected(true);
        M->SetActualCommand(c.Command);
        M->UpdateLists(false, true);
        Render();
        const auto before = Snapshot();
        const int32_t undoBefore = Projekt->UndoManager()->UndoCount();
        EXPECT_EQ(int(Press(c.Grab)), int(c.Mode)) << c.Name;
        // The first move anchors the drag; the second one moves.
        MoveTo(c.Grab);
        MoveTo(c.To);
        // Checked while the drag is still running: the command follows the mouse with each move
        // and does not wait for the release.
        EXPECT_TRUE(c.Changed()) << c.Name << ": " << Snapshot()[c.Command->CommandGUID()].toStdString();
        Release();
        // The pair is two entries, yet Undo(1) below takes back the whole drag.
        EXPECT_EQ(Projekt->UndoManager()->UndoCount(), undoBefore + 2) << c.Name;
        ASSERT_TRUE(Projekt->UndoManager()->Undo(1, true)) << c.Name;
        EXPECT_EQ(Snapshot(), before) << c.Name;
    }
}

TEST_F(WaveTrackTest, AClipIsGrabbedOnItsDrawnWaveformOnlyWhileItsAddressPlays) {
    TWaveReferenceCommand* clip = AddClip(10 * Second, 30 * Second);
    clip->SetVolumeL(512);
    clip->SetVolumeR(512);
    // At volume 512 the left envelope reaches from the middle line at y = 50 up to y = 25. With
    // full-scale peaks y = 40 is inside the waveform, while y = 10 lies above it.
    const QPoint onWave(Px(25 * Second), 40);
    Render();
    EXPECT_TRUE(clip->IsPosInCommand(Track, onWave, nullptr, false));
    // Above the envelope's level line nothing is drawn.
    EXPECT_FALSE(clip->IsPosInCommand(Track, {onWave.x(), 10}, nullptr, false));
    Mixer->SetMutedForAddress(0, true);
    Render();
    EXPECT_FALSE(clip->IsPosInCommand(Track, onWave, nullptr, false));
    // With the last argument true the clip is hit in spite of the mute, so its place still counts
    // even where its waveform cannot be grabbed.
    EXPECT_TRUE(clip->IsPosInCommand(Track, onWave, nullptr, true));
}

TEST_F(WaveTrackTest, AutoFadeDownAddsFourGroupedPointsAndUndoingKeepsTheCommand) {
    TProjectSettings& s = Timeline->ProjektSettings()->ProjectSettings;
    // The four offsets are in milliseconds, the first two relative to the start of the surrounded
    // command and the last two to its end. For a command from 10 s to 20 s they give points at 8,
    // 10, 20 and 22 s. The level falls from 1024 to 256 over the first two and climbs back over
    // the last two.
    s.AFD_Volume = 256;
    s.AFD_FDStart = -2000;
    s.AFD_FDEnd = 0;
    s.AFD_FUStart = 0;
    s.AFD_FUEnd = 2000;
    // The clip lies on address 1 while the reduction runs on the track of address 0, so the new
    // points land on a different address from the command they surround.
    TWaveReferenceCommand* other = AddClip(10 * Second, 10 * Second, 1);
    const auto before = Snapshot();
    EXPECT_FALSE(Track->AutoFadeDown(nullptr));

    // A reader on another thread holds the lists while the reduction runs:
    // the reduction waits for it instead of changing the lists under it.
    std::mutex mu;
    std::condition_variable cv;
    bool held = false;
    int32_t countHeld = -1, countAfterWait = -1;
    std::thread reader([&] {
        TCommandListAccessGuard access(M, false);
        auto count = [&] {
            TCommandList* l = M->GetCommandList(TWaveVolumeCommand::Class(), 0, false);
            return l ? l->GetCommandCount() : 0;
        };
        countHeld = count();
        {
            // The flag is set under the mutex and the main thread waits with a predicate, so the
            // signal is not lost if it is sent before the wait begins.
            std::unique_lock lock(mu);
            held = true;
        }
        cv.notify_all();
        std::unique_lock lock(mu);
        // The predicate never becomes true, so this is a plain pause of 300 ms. The list access
        // stays held throughout; only the mutex is released. The second count is taken under that
        // same access.
        cv.wait_for(lock, std::chrono::milliseconds(300), [] { return false; });
        countAfterWait = count();
    });
    {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return held; });
    }
    M->UnSelectAll();
    other->SetSelected(true);
    M->UpdateLists(false, true);
    Timeline->SetSpurBearbeitungsModus(SBM_AutoFadeDown);
    ASSERT_EQ(Timeline->SpurBearbeitungsModus(), SBM_AutoFadeDown);
    // The reduction is done within the press and starts no drag, hence the idle mode. Afterwards
    // the timeline has left the reduction mode by itself.
    EXPECT_EQ(int(Press({10, 10})), int(msmIdle));
    // Joining first makes countAfterWait safe to read, as the thread writes it last.
    reader.join();
    EXPECT_EQ(countAfterWait, countHeld);
    EXPECT_EQ(Timeline->SpurBearbeitungsModus(), SBM_Normal);

    TCommandList* points = M->GetCommandList(TWaveVolumeCommand::Class(), 0, false);
    ASSERT_TRUE(points);
    ASSERT_EQ(points->GetCommandCount(), 4);
    const std::pair<int64_t, int32_t> expected[4] = {
        {8 * Second, 1024}, {10 * Second, 256}, {20 * Second, 256}, {22 * Second, 1024}};
    // The clip and its four points must share one top group; an id of 0 or more shows that a group
    // exists at all.
    const int32_t group = other->TopGroupID();
    EXPECT_GE(group, 0);
    for (int32_t i = 0; i < 4; ++i) {
        auto* p = static_cast<TWaveVolumeCommand*>(points->GetCommand(i));
        EXPECT_EQ(p->StartZeit(), expected[i].first) << i;
        EXPECT_EQ(p->VolumeL(), expected[i].second) << i;
        EXPECT_EQ(p->VolumeR(), expected[i].second) << i;
        EXPECT_EQ(p->TopGroupID(), group) << i;
    }
    // Undoing the grouping and the creation leaves the surrounded command.
    const int32_t steps = Projekt->UndoManager()->UndoCount();
    ASSERT_TRUE(Projekt->UndoManager()->Undo(1, true));
    ASSERT_TRUE(Projekt->UndoManager()->Undo(1, true)) << steps;
    EXPECT_EQ(Snapshot(), before) << steps;
}

TEST_F(WaveTrackTest, DropsReplaceTheClipUnderTheMouseOrInsertANewOne) {
    TWaveReferenceCommand* clip = AddClip(10 * Second, 5 * Second);
    const QString dropped = TestHome() + QStringLiteral("/show/dropped.wav");
    StreamDuration = 10 * Second;
    // Despite the name this holds the one existing clip. It is the state that both undos below
    // must return to.
    const auto empty = Snapshot();

    // From the explorer onto an empty place: a new clip of the file's 10 s.
    bool accept = false;
    // The text file comes first in the list, so the drop is accepted only if the track looks past
    // it to the wave file. Accept starts as false, so a true must come from the handler.
    Track->DragOverEvent(nullptr, {QStringLiteral("/x/readme.txt"), dropped}, Px(50 * Second), 50,
                         TKTRDragState(0), accept);
    EXPECT_TRUE(accept);
    EXPECT_TRUE(Track->TheHint.startsWith(QStringLiteral("Insert: @"))) << Track->TheHint.toStdString();
    Track->DragDropEvent(nullptr, {dropped}, Px(50 * Second), 50);
    TCommandList* clips = M->GetCommandList(TWaveReferenceCommand::Class(), 0, false);
    ASSERT_EQ(clips->GetCommandCount(), 2);
    auto* made = static_cast<TWaveReferenceCommand*>(clips->GetCommand(1));
    // A drop knows only its pixel, so the expected start is the position that pixel maps back to
    // rather than 50 s itself.
    EXPECT_EQ(made->StartZeit(), Track->PixelToPosition(Px(50 * Second), true));
    EXPECT_EQ(made->Dauer(), 10 * Second);
    EXPECT_EQ(made->WaveDateiName(), dropped);
    ASSERT_TRUE(Projekt->UndoManager()->Undo(1, true));
    EXPECT_EQ(Snapshot(), empty);

    // From the wave editor onto the clip: with an empty area only the file
    // changes; with an area the play-from position and length follow it.
    TFakeWaveEditor editor;
    editor.File = dropped;
    // 12 s lies inside the clip from 10 s to 15 s, which turns the drop into a replacement. The
    // clip's start stays at 10 s and does not jump to the mouse.
    Track->DragOverEvent(&editor, {}, Px(12 * Second), 50, TKTRDragState(0), accept);
    EXPECT_TRUE(Track->TheHint.startsWith(QStringLiteral("Replace @"))) << Track->TheHint.toStdString();
    Track->DragDropEvent(&editor, {}, Px(12 * Second), 50);
    EXPECT_EQ(clips->GetCommandCount(), 1);
    EXPECT_EQ(clip->WaveDateiName(), dropped);
    EXPECT_EQ(clip->StartZeit(), 10 * Second);
    EXPECT_EQ(clip->Dauer(), 5 * Second);
    ASSERT_TRUE(Projekt->UndoManager()->Undo(1, true));
    EXPECT_EQ(Snapshot(), empty);

    // Samples are converted to timeline units on the drop: one SampleRate() of samples becomes
    // 10,000,000 units, whatever the rate is.
    editor.AreaStart = Mixer->SampleRate();      // 1 s
    editor.AreaLength = 2 * Mixer->SampleRate(); // 2 s
    Track->DragDropEvent(&editor, {}, Px(12 * Second), 50);
    EXPECT_EQ(clip->PlayFromPosition(), Second);
    EXPECT_EQ(clip->Dauer(), 2 * Second);

    // A locked timeline takes nothing.
    Timeline->SetSpurBearbeitungsModus(SBM_Locked);
    // If the lock had not taken hold, the comparison below would say nothing about locking, so the
    // test stops here in that case.
    ASSERT_EQ(Timeline->SpurBearbeitungsModus(), SBM_Locked);
    const auto locked = Snapshot();
    Track->DragDropEvent(nullptr, {dropped}, Px(80 * Second), 50);
    EXPECT_EQ(Snapshot(), locked);
}

// The clicks are timed through Now. A gap of 300 ms counts as two single clicks and one of 200 ms
// as a double click; the steps of 1000 ms keep a new pair from joining the click before it. What a
// double click does depends on the state before its first click: a playing track becomes the only
// muted one, a muted track the only playing one.
TEST_F(WaveTrackTest, TheMuteButtonSolosOnADoubleClickAndTheFaderSetsTheVolume) {
    auto* second = static_cast<TWaveSpurControl*>(Timeline->AddTrack(-1, WaveSpurControlClass(), false, true));
    second->SetAddress(1);
    second->SetWaveMixer(Mixer.get());
    // Two clicks 300 ms apart toggle twice.
    Track->MuteButtonClick();
    EXPECT_TRUE(Mixer->GetMutedForAddress(0));
    EXPECT_TRUE(Track->MuteGlyphShown());
    Now += 300;
    Track->MuteButtonClick();
    EXPECT_FALSE(Mixer->GetMutedForAddress(0));
    // 200 ms apart on a playing track: only this one stays muted.
    Now += 1000;
    Track->MuteButtonClick();
    Now += 200;
    Track->MuteButtonClick();
    for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
        EXPECT_EQ(Mixer->GetMutedForAddress(a), a == 0) << a;
    // The same double click on the muted track solos it.
    Now += 1000;
    Track->MuteButtonClick();
    Now += 200;
    Track->MuteButtonClick();
    for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
        EXPECT_EQ(Mixer->GetMutedForAddress(a), a != 0) << a;
    // The second track was never clicked. Its glyph follows the mixer's state for its address,
    // which the solo on the other track changed.
    EXPECT_TRUE(second->MuteGlyphShown());

    // The fader of a selected track sets every selected track's volume.
    Track->SetTrackSelected(true);
    second->SetTrackSelected(true);
    // The fader runs in percent, so 50 becomes 1024 * 50 / 100 = 512. Only this one is moved; the
    // other selected track must follow both in the mixer and in its own fader.
    Track->VolumeRegler->SetValue(50);
    EXPECT_EQ(Mixer->GetVolumeForAddress(0), 512);
    EXPECT_EQ(Mixer->GetVolumeForAddress(1), 512);
    EXPECT_EQ(second->VolumeRegler->Value(), 50);
    // Asks whether an action on this track also applies to address 1. It does while the track of
    // that address is selected along with this one, and stops as soon as that one is deselected.
    EXPECT_TRUE(Track->DoActionForDevice(1));
    second->SetTrackSelected(false);
    EXPECT_FALSE(Track->DoActionForDevice(1));
}

} // namespace marlith::test
