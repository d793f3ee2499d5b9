// Play from and split at the locator for media commands, on the real
// command list and undo manager of an open project, with stand-ins of the
// scene object commands: each change undoes to the exact state before it.

#include "editor/EditorFixture.h"
#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions_Edit.h"
#include "editor/forms/mainwindow/MainActions_StreamingMedia.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/Undo_Manager.h"
#include "ui/WindowFramework.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <memory>

using namespace marlith;
using namespace marlith::editortest;

namespace {

// Positions count ten million to the second, so a millisecond is 10000 of them: 500 ms is 5000000,
// half of this constant.
constexpr int64_t SecondPos = 10000000;

// A load-object command as far as the edit needs it: its media
// description's play-from and rate are stored with it.
class TLoadObjectStandIn : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class() {
        // The static local is built on the first call and keeps its address, so the pointer
        // returned here names the same class in registration, in the hooks and in later calls.
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TLoadObjectStandIn>(
            "TQuovantaObjectLoadObjectCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
            [](TCommandClassFacts& F) {
                F.CommandClass_GUID = 13;
                F.MAXAddress = 20;
            });
        return &Info;
    }
    void WriteData(TSectionItemDatei& F, const QString& Section) override {
        TCustomMoveDauerAndStartZeitWithOthersCommand::WriteData(F, Section);
        F.WriteInteger(Section, QStringLiteral("PlayFromPos"), Media.PlayFromPos());
    }
    bool LoadData(TSectionItemDatei& F, const QString& Section) override {
        // The inherited part is read first. If that fails, Media keeps the values it had.
        if (!TCustomMoveDauerAndStartZeitWithOthersCommand::LoadData(F, Section))
            return false;
        Media.SetPlayFromPos(F.ReadInteger(Section, QStringLiteral("PlayFromPos"), 0));
        return true;
    }
    void BinaryWriteData(TZRLFileStream& D) override {
        TCustomMoveDauerAndStartZeitWithOthersCommand::BinaryWriteData(D);
        // The binary stream has no keys, so order is all that ties a value to its field: inherited
        // data, play-from, then rate. BinaryReadData must read in this same order.
        D.WriteInt64(Media.PlayFromPos());
        D.WriteFloat(Media.PlaybackRate());
    }
    bool BinaryReadData(TZRLFileStream& D) override {
        if (!TCustomMoveDauerAndStartZeitWithOthersCommand::BinaryReadData(D))
            return false;
        Media.SetPlayFromPos(D.ReadInt64());
        Media.SetPlaybackRate(D.ReadFloat());
        // One check after both reads covers them both. When it gives false, Media has already been
        // overwritten and its values mean nothing.
        return !D.ReadFailed();
    }
    // The shortest the command may become (the load-object command's edges
    // keep the stretches that move with them).
    void SetDauer(int64_t Value) override {
        // A request below the minimum is raised without an error: with MinDauer at 8 s, asking for
        // 7 s stores 8 s. A caller has to read the length back to learn that it was held. The
        // default of 0 also turns a negative length into 0.
        TCustomMoveDauerAndStartZeitWithOthersCommand::SetDauer(std::max(Value, MinDauer));
    }
    // Neither of the two write methods stores this, so a command rebuilt from stored data starts
    // with 0 again.
    int64_t MinDauer = 0;
    TZRL_StreamingMediaDataObject Media;
};

// Marks a fade by its class alone and adds no data. The FadeColorClass hook hands this class to
// the split, which takes the blend length from a fade-out lying at the end of the media command.
class TFadeColorStandIn : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFadeColorStandIn>(
            "TQuovantaObjectFadeColorRGBCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
            [](TCommandClassFacts& F) {
                F.CommandClass_GUID = 14;
                F.MAXAddress = 20;
            });
        return &Info;
    }
};

// An object track reduced to its address, which is what CreateCommand needs to place a new
// command. Enabling it does nothing.
class TObjectTrack final : public TSpurControlView {
public:
    explicit TObjectTrack(int32_t A) : FAddress(A) {}
    TSpurControlClass SpurControlClass() const override { return CustomSpurControlClass(); }
    int32_t Address() const override { return FAddress; }
    void Enable_Track(bool) override {}
    int32_t FAddress;
};

// Opens a real project for each test and wires the split's hooks to members of the fixture. A test
// steers the outcome through HasStreams, TrackCount, CanCreate, SourceDuration and the timeline's
// locator, then compares State() before and after. GoogleTest builds a new fixture object for each
// test, so changed members don't leak into the next one.
class StreamingMediaSplitTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallWindowFramework();
        // The log list is static and outlives the fixture object, so lines of an earlier test have
        // to go here.
        Lines().clear();
        // The edits run in the background: their log lines repaint no window.
        WasActive = ApplicationActive.load();
        ApplicationActive.store(false);
        ApplicationInactive.store(false);
        StartupFinished.store(true);
        // Both globals point at a member of this fixture. TearDown sets them back to null before
        // that member is destroyed.
        SetCommandListAccessManagerForTesting(&Access);
        SetPlaybackAccessManagerForTesting(&Access);
        RegisterCommandClasses();
        RegisterCommandClass(TLoadObjectStandIn::Class());
        RegisterCommandClass(TFadeColorStandIn::Class());
        TGlobalMediaManagerOptions options;
        // Without the worker thread the media manager does no work beside the test, so the results
        // don't depend on timing.
        options.StartWorkerThread = false;
        options.Factory = &MediaFactory;
        Media = std::make_unique<TGlobalMediaManager>(true, options);
        SetGlobalMediaManager(Media.get());
        List = std::make_unique<TGlobalMehrspurProjektDateiManager>();
        SetGlobalMehrspurProjektDateiManager(List.get());
        SetShowModelServices(&Services);
        SetMehrSpurControlFactory(&FakeTimelineFactory);
        // The editor is built last, when the managers, services and timeline factory are in place,
        // and TearDown destroys it first.
        Main = std::make_unique<TFormMehrspurEditor>();
        // A failed assertion leaves SetUp at once. GoogleTest then skips the test body, so the
        // unset hooks and pointers below are not used, but TearDown still runs.
        ASSERT_TRUE(Main->Sheet_Open(Temp.path() + QStringLiteral("/Split.KTR_Project_Quovanta_Veldt"), true));
        TMehrSpurControlView* c = nullptr;
        ASSERT_TRUE(Main->AssignedMehrSpurControl(c));
        Timeline = dynamic_cast<TFakeTimeline*>(c);
        // The command list and undo manager are borrowed from the open project. Both pointers are
        // dead once TearDown has reset Main.
        M = Main->ActiveProjekt()->CommandListManager();
        Undo = Main->ActiveProjekt()->UndoManager();
        Timeline->FActualTrack = &Tracks[0];

        TStreamingMediaHooks& h = Split.Hooks;
        h.Timeline = [this]() -> TMehrSpurControlView* { return Timeline; };
        h.IsLoadObjectCommand = [](TCustomCommand* C) { return dynamic_cast<TLoadObjectStandIn*>(C) != nullptr; };
        h.Media = [](TCustomCommand* C) -> TZRL_StreamingMediaDataObject* {
            auto* l = dynamic_cast<TLoadObjectStandIn*>(C);
            return l ? &l->Media : nullptr;
        };
        h.HasStreams = [this](TCustomCommand*) { return HasStreams; };
        h.SourceDuration = [this](TCustomCommand*) { return SourceDuration; };
        h.FadeColorClass = [] { return TFadeColorStandIn::Class(); };
        // Reading an extent that was never set inserts and returns 0, because of the map's
        // operator[]. Start and end of a command are separate entries under its GUID.
        h.Extent = [this](TCustomCommand* C, bool Start) { return Extents[{C->CommandGUID(), Start}]; };
        h.SetExtent = [this](TCustomCommand* C, bool Start, int64_t V) { Extents[{C->CommandGUID(), Start}] = V; };
        // Gives the first track that isn't the target. For the track at address 1 that is the one
        // at address 2, where Other() looks. With TrackCount at 1 no track passes, though the
        // array still holds two, and the null stands for a project with no second object track.
        h.OtherObjectTrack = [this](TSpurControlView* Target) -> TSpurControlView* {
            for (TObjectTrack& t : Tracks)
                if (&t != Target && TrackCount > 1)
                    return &t;
            return nullptr;
        };
        h.CreateCommand = [this](TSpurControlView* Track, int64_t Start,
                                 std::vector<TCustomCommand*>&) -> TCustomCommand* {
            // Null is how the hook reports a failed insertion, which the test with CanCreate set
            // to false relies on.
            if (!CanCreate)
                return nullptr;
            auto* c = NewCommand<TLoadObjectStandIn>(M);
            c->SetAddress(Track->Address());
            c->SetStartZeit(Start);
            // One second is only a first length. The split has to set the final one: a cut at 14 s
            // of a clip ending at 20 s needs 6 s.
            c->SetDauer(SecondPos);
            return c;
        };
        h.LoadReferenceData = [](TCustomCommand* From, TCustomCommand* To) {
            static_cast<TLoadObjectStandIn*>(To)->Media.SetPlaybackRate(
                static_cast<TLoadObjectStandIn*>(From)->Media.PlaybackRate());
        };
        h.ImageFadeTimeMS = [this] { return ImageFadeMS; };
        h.MSToPosition = [](int64_t MS) { return MS * 10000; };
        // The split's own way back after a step that went wrong. It takes one step, with the same
        // call that UndoAll repeats.
        h.UndoStep = [this] { Undo->Undo(1, true); };
        h.Log = [](const QString& L) { Lines() << L; };
    }
    // Takes things down against the order of SetUp: the editor goes while its managers still
    // exist, and each global pointer is cleared before the object behind it is destroyed.
    void TearDown() override {
        Main.reset();
        SetMehrSpurControlFactory(nullptr);
        SetShowModelServices(nullptr);
        SetGlobalMehrspurProjektDateiManager(nullptr);
        List.reset();
        SetGlobalMediaManager(nullptr);
        Media.reset();
        SetPlaybackAccessManagerForTesting(nullptr);
        SetCommandListAccessManagerForTesting(nullptr);
        StartupFinished.store(false);
        ApplicationActive.store(WasActive);
    }
    static QStringList& Lines() {
        // A static local instead of a member lets the Log hook work without capturing the fixture.
        static QStringList lines;
        return lines;
    }

    // A media command at address 1: 10 s to 20 s, playing from 5 s at
    // double speed.
    TLoadObjectStandIn* Clip() {
        auto* c = NewCommand<TLoadObjectStandIn>(M);
        c->SetAddress(1);
        c->SetStartZeit(10 * SecondPos);
        c->SetDauer(10 * SecondPos);
        c->Media.SetPlayFromPos(5 * SecondPos);
        c->Media.SetPlaybackRate(2.0);
        // The new command's place and length are set directly, so the lists are brought up to date
        // before anything looks the command up.
        M->UpdateLists(false, true);
        // The split call takes a mode and no command, so the clip is made the actual command for
        // it to work on.
        M->SetActualCommand(c);
        return c;
    }
    TFadeColorStandIn* Fade(int32_t Address, int64_t Start, int64_t Dauer) {
        auto* f = NewCommand<TFadeColorStandIn>(M);
        f->SetAddress(Address);
        f->SetStartZeit(Start);
        f->SetDauer(Dauer);
        M->UpdateLists(false, true);
        return f;
    }
    // Every command by class, address and place, with the play-from of the
    // media commands.
    std::vector<QString> State() {
        // Refreshing first makes the walk below see edits whose lists haven't been rebuilt yet.
        M->UpdateLists(false, true);
        std::vector<QString> s;
        TCustomCommand* last = nullptr;
        // The walk ends at the first null, and last is handed back in on each call.
        for (int32_t i = 0; TCustomCommand* c = M->Commands(i, last); ++i) {
            // For the untouched clip the text after the class name is " @1 100000000+100000000
            // from 50000000". Rate, extents and selection are not part of it, so equal states say
            // nothing about those.
            QString line = c->CommandClass()->ClassName() + QStringLiteral(" @%1 %2+%3")
                                                                .arg(c->Address())
                                                                .arg(c->StartZeit())
                                                                .arg(c->Dauer());
            if (auto* l = dynamic_cast<TLoadObjectStandIn*>(c))
                line += QStringLiteral(" from %1").arg(l->Media.PlayFromPos());
            s.push_back(line);
        }
        // Sorting makes two states equal when the same commands stand in a different list order,
        // which an undo may leave behind.
        std::sort(s.begin(), s.end());
        return s;
    }
    // Undoes every step taken since Steps undo steps existed.
    void UndoAll() {
        // Runs until the history is empty, so it fits only where the set-up left no undo steps.
        // Clip() and Fade() record none, otherwise the clip would vanish here too. The assertion
        // ends this helper on a failed undo, which would otherwise loop forever, but the calling
        // test goes on.
        while (Undo->CanUndo())
            ASSERT_TRUE(Undo->Undo(1, true));
    }
    TLoadObjectStandIn* Other() {
        // Address 2 is the second object track, so a media command there is the new half of a
        // split. Fades at that address are passed over, and null means there is no new half.
        TCustomCommand* last = nullptr;
        for (int32_t i = 0; TCustomCommand* c = M->Commands(i, last); ++i)
            if (c->Address() == 2)
                if (auto* l = dynamic_cast<TLoadObjectStandIn*>(c))
                    return l;
        return nullptr;
    }

    bool WasActive = true;
    TSyncThreadAccessManager Access;
    TTabsMediaFactory MediaFactory;
    QTemporaryDir Temp;
    TMainWindowShowModelServices Services;
    std::unique_ptr<TGlobalMediaManager> Media;
    std::unique_ptr<TGlobalMehrspurProjektDateiManager> List;
    std::unique_ptr<TFormMehrspurEditor> Main;
    TFakeTimeline* Timeline = nullptr;
    TCommandListmanager* M = nullptr;
    TUndo_Manager* Undo = nullptr;
    TObjectTrack Tracks[2] = {TObjectTrack(1), TObjectTrack(2)};
    int TrackCount = 2;
    bool HasStreams = true;
    bool CanCreate = true;
    // Long enough that the default clip, which reaches 5 s + 10 s x 2 = 25 s of its source, stays
    // inside it.
    int64_t SourceDuration = 60 * SecondPos;
    int32_t ImageFadeMS = 500;
    // Holds what the Extent and SetExtent hooks exchange, keyed by command GUID and by true for
    // the start, false for the end.
    std::map<std::pair<int32_t, bool>, int64_t> Extents;
    TMainStreamingMedia Split;
};

} // namespace

// Both cuts keep the media moment at which the clip ends. It was 5 s + 10 s x 2 = 25 s, and 11 s +
// 7 s x 2 is 25 s again. Without a cut the length stays 10 s and the clip runs on to 31 s of the
// source.
TEST_F(StreamingMediaSplitTest, PlayFromTheLocatorInThreeWaysUndoesExactly) {
    struct TCase {
        TStreamingMediaMode Mode;
        int64_t Start, Dauer;
    };
    // Locator at 13 s: the media under it is 5 s + 3 s x 2 = 11 s.
    const TCase cases[] = {
        {smmNoCut, 10 * SecondPos, 10 * SecondPos},
        {smmCutFront, 13 * SecondPos, 7 * SecondPos},
        {smmCutEnd, 10 * SecondPos, 7 * SecondPos},
    };
    for (const TCase& c : cases) {
        TLoadObjectStandIn* clip = Clip();
        const auto before = State();
        Timeline->FLocator = 13 * SecondPos;
        ASSERT_TRUE(Split.StreamingMedia_PlayFromOrSplitAtLocator(c.Mode)) << int(c.Mode);
        EXPECT_EQ(clip->Media.PlayFromPos(), 11 * SecondPos);
        EXPECT_EQ(clip->StartZeit(), c.Start);
        EXPECT_EQ(clip->Dauer(), c.Dauer);
        // The clip pointer is used again after this, so the test also counts on the undo restoring
        // the same object.
        UndoAll();
        EXPECT_EQ(State(), before) << int(c.Mode);
        M->SetActualCommand(nullptr);
        clip->SetSelected(true);
        M->DeleteAllSelected(false, false);
        // The deletion above is an undo step of its own. Left in the history, it would be undone
        // by the next case's UndoAll and bring this clip back.
        Undo->Reset();
    }
}

TEST_F(StreamingMediaSplitTest, RefusalsLogOneLineAndChangeNothing) {
    struct TCase {
        const char* Name;
        int64_t Locator;
        int Tracks;
        bool Streams;
        const char* Line;
    };
    // With the clip at 10 s, playing from 5 s at double speed, a locator at 7 s gives 5 s - 3 s x
    // 2 = -1 s, before the source begins. At 17.5 s it gives 5 s + 7.5 s x 2 = 20 s, exactly the
    // duration set below, so the end itself is already refused.
    const TCase cases[] = {
        {"locator before the media start", 7 * SecondPos, 2, true, ": Parameters out of range -> nothing done..."},
        {"at the source's end", 17 * SecondPos + SecondPos / 2, 2, true,
         ": Parameters out of range -> nothing done..."},
        {"one object track", 15 * SecondPos, 1, true, ": No track for new command found -> nothing done..."},
        {"no streams", 15 * SecondPos, 2, false, ": No streams found -> nothing done..."},
    };
    // At 15 s the media position is 15 s, well inside these 20 s, so the last two rows can fail
    // only for the reason they name.
    SourceDuration = 20 * SecondPos;
    Clip();
    const auto before = State();
    for (const TCase& c : cases) {
        Lines().clear();
        Timeline->FLocator = c.Locator;
        TrackCount = c.Tracks;
        HasStreams = c.Streams;
        EXPECT_FALSE(Split.StreamingMedia_PlayFromOrSplitAtLocator(smmSplit)) << c.Name;
        // Comparing the whole list, not just its last entry, also catches a second line logged for
        // the same refusal.
        EXPECT_EQ(Lines(), QStringList{StreamingMediaModeText(smmSplit) + QLatin1String(c.Line)}) << c.Name;
        EXPECT_EQ(State(), before) << c.Name;
    }
    // Checked after all four refusals: none of them may leave even an empty undo step.
    EXPECT_FALSE(Undo->CanUndo());
}

TEST_F(StreamingMediaSplitTest, AtTheCommandsStartThePlayFromStays) {
    TLoadObjectStandIn* clip = Clip();
    Timeline->FLocator = 10 * SecondPos;
    // An offset of zero is in range and counts as success: 5 s + 0 s x 2 leaves play-from at 5 s,
    // and there is nothing in front to cut off.
    ASSERT_TRUE(Split.StreamingMedia_PlayFromOrSplitAtLocator(smmCutFront));
    EXPECT_EQ(clip->Media.PlayFromPos(), 5 * SecondPos);
    EXPECT_EQ(clip->StartZeit(), 10 * SecondPos);
}

// The old half ends at the locator and the new one starts earlier by the blend, so the overlap
// lies before the locator. Media under 14 s is 5 s + 4 s x 2 = 13 s. With a 2 s blend the new half
// starts at 12 s and plays from 9 s, which reaches 13 s at the locator.
TEST_F(StreamingMediaSplitTest, SplitsTouchOrBlendAndThreeStepsUndoExactly) {
    struct TCase {
        TStreamingMediaMode Mode;
        bool FadeOut;
        int64_t Blend;
    };
    const TCase cases[] = {
        {smmSplit, false, 0},
        {smmSplitBlend, false, 500 * 10000},    // the project's image fade time
        {smmSplitBlend, true, 2 * SecondPos},   // the fade-out of the command
    };
    for (const TCase& c : cases) {
        TLoadObjectStandIn* clip = Clip();
        if (c.FadeOut)
            Fade(1, 18 * SecondPos, 2 * SecondPos);
        const auto before = State();
        Timeline->FLocator = 14 * SecondPos;
        ASSERT_TRUE(Split.StreamingMedia_PlayFromOrSplitAtLocator(c.Mode)) << int(c.Mode);
        EXPECT_EQ(clip->StartZeit(), 10 * SecondPos);
        EXPECT_EQ(clip->MaxPosition(), 14 * SecondPos);
        TLoadObjectStandIn* other = Other();
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->StartZeit(), 14 * SecondPos - c.Blend);
        // The new half's length therefore grows with the blend: 6 s, 6.5 s and 8 s in the three
        // cases.
        EXPECT_EQ(other->MaxPosition(), 20 * SecondPos) << "the new half ends where the old one ended";
        // Both show the same frame at every moment of the overlap.
        EXPECT_EQ(other->Media.PlayFromPos(), 13 * SecondPos - 2 * c.Blend);
        EXPECT_TRUE(clip->Selected());
        EXPECT_FALSE(other->Selected());
        UndoAll();
        EXPECT_EQ(State(), before) << int(c.Mode);
        // Everything is selected here, because one case leaves a fade beside the clip.
        M->SelectAll(nullptr);
        M->SetActualCommand(nullptr);
        M->DeleteAllSelected(false, false);
        Undo->Reset();
    }
}

// The locator itself is in range here, at 0.3 s. Only the blend leads out of the source: 0.3 s - 1
// s = -0.7 s, so the check has to include the blend before the first change is made.
TEST_F(StreamingMediaSplitTest, ABlendReachingBeforeTheMediaChangesNothing) {
    TLoadObjectStandIn* clip = Clip();
    clip->Media.SetPlayFromPos(SecondPos / 10);
    const auto before = State();
    Timeline->FLocator = 10 * SecondPos + SecondPos / 10;
    Lines().clear();
    // 0.1 s + 0.1 s x 2 = 0.3 s of media under the locator, less 0.5 s x 2.
    EXPECT_FALSE(Split.StreamingMedia_PlayFromOrSplitAtLocator(smmSplitBlend));
    EXPECT_EQ(Lines(), QStringList{StreamingMediaModeText(smmSplitBlend) +
                                   QStringLiteral(": Parameters out of range -> nothing done...")});
    EXPECT_EQ(State(), before);
    EXPECT_FALSE(Undo->CanUndo());
}

TEST_F(StreamingMediaSplitTest, AFailedInsertionTakesTheFirstStepBack) {
    Clip();
    const auto before = State();
    // The failure comes after the old half has been shortened, unlike the refusals that are found
    // beforehand. An unchanged state at the end shows that the shortening was undone.
    CanCreate = false;
    Timeline->FLocator = 14 * SecondPos;
    Lines().clear();
    EXPECT_FALSE(Split.StreamingMedia_PlayFromOrSplitAtLocator(smmSplit));
    EXPECT_EQ(Lines(), QStringList{StreamingMediaModeText(smmSplit) +
                                   QStringLiteral(": Insert new command FAILED -> break...")});
    EXPECT_EQ(State(), before);
}

TEST_F(StreamingMediaSplitTest, AnEdgeTheCommandHoldsBackTakesTheStepBack) {
    // Locator at 13 s, 3 s into the command, which stays at least 8 s long.
    for (const TStreamingMediaMode mode : {smmCutFront, smmCutEnd, smmSplit, smmSplitBlend}) {
        TLoadObjectStandIn* clip = Clip();
        // Cutting the front or the end at 13 s asks for 7 s, and a split asks for 3 s. SetDauer
        // stores 8 s for either, so the edit can notice only by looking at the result, and must
        // then undo what it did.
        clip->MinDauer = 8 * SecondPos;
        const auto before = State();
        Timeline->FLocator = 13 * SecondPos;
        Lines().clear();
        EXPECT_FALSE(Split.StreamingMedia_PlayFromOrSplitAtLocator(mode)) << int(mode);
        EXPECT_EQ(Lines(), QStringList{StreamingMediaModeText(mode) +
                                       QStringLiteral(": Parameters out of range -> nothing done...")})
            << int(mode);
        EXPECT_EQ(State(), before) << int(mode);
        // The edit has to stop before or undo the insertion too, so no second half may be left at
        // address 2.
        EXPECT_EQ(Other(), nullptr) << int(mode);
        M->SelectAll(nullptr);
        M->SetActualCommand(nullptr);
        M->DeleteAllSelected(false, false);
        Undo->Reset();
    }
}

// Copying a load-object command that is being edited copies its companions
// too, in single mode, and leaves every selection and mode as it was.
TEST_F(StreamingMediaSplitTest, CopyTakesTheCompanionsAlongAndRestoresTheSelection) {
    TLoadObjectStandIn* clip = Clip();
    TFadeColorStandIn* fade = Fade(1, 19 * SecondPos, SecondPos);
    TFadeColorStandIn* other = Fade(2, 0, SecondPos);
    M->UnSelectAll();
    clip->SetSelected(true);
    M->SetActualCommand(clip);
    // The edit in progress covers the clip and the fade on its track. The fade at address 2 stays
    // out of it and must not be copied.
    M->ClearCommandsInProgress(clip);
    M->AddCommandInProgress(clip, cipaMoveDauer, false);
    M->AddCommandInProgress(fade, cipaMoveCommand, false);

    TMainEditActions edit;
    TEditHooks& e = edit.Hooks;
    e.Timeline = [this]() -> TMehrSpurControlView* { return Timeline; };
    e.Busy = [] { return false; };
    std::vector<bool> singleMode;
    e.SingleModeActive = [] { return false; };
    e.SetSingleModeChecked = [&singleMode](bool V) { singleMode.push_back(V); };
    std::vector<std::array<bool, 3>> copied;
    // The selection is noted at the moment of copying, because Edit_Copy puts it back before it
    // returns and a later look would show only the clip.
    e.CopyToClipboard = [&](TMehrSpurControlView*) {
        copied.push_back({clip->Selected(), fade->Selected(), other->Selected()});
    };
    ASSERT_TRUE(edit.Edit_Copy());
    EXPECT_EQ(copied, (std::vector<std::array<bool, 3>>{{true, true, false}}));
    EXPECT_TRUE(clip->Selected());
    EXPECT_FALSE(fade->Selected());
    EXPECT_FALSE(M->MultiSelect);
    // Single mode is switched on for the copy and off again after it, since it was off before.
    EXPECT_EQ(singleMode, (std::vector<bool>{true, false}));

    // Without an edit in progress only the selection is copied.
    M->ClearCommandsInProgress(nullptr);
    singleMode.clear();
    ASSERT_TRUE(edit.Edit_Copy());
    EXPECT_EQ(copied.back(), (std::array<bool, 3>{true, false, false}));
    EXPECT_TRUE(singleMode.empty());

    // Reloading asks each selected image command once, with its mode.
    std::vector<std::pair<TCustomCommand*, bool>> reloaded;
    e.ReloadCommand = [&reloaded](TCustomCommand* C, bool Rebuild) { reloaded.emplace_back(C, Rebuild); };
    // Multi-select is on while the second command is selected, so that the clip stays selected
    // beside it.
    M->MultiSelect = true;
    other->SetSelected(true);
    M->MultiSelect = false;
    ASSERT_TRUE(clip->Selected());
    // Two commands are selected, but the fade is not a media command, so the count is 1 and only
    // the clip is reloaded.
    EXPECT_EQ(edit.Reload_SelectedCommands(true), 1);
    EXPECT_EQ(reloaded, (std::vector<std::pair<TCustomCommand*, bool>>{{clip, true}}));
}
