// The program started in this process and worked as the operator works it:
// the menu of a load-object command on an object track reloads and rebuilds
// its picture from a changed file, plays its clip from the locator or splits
// it there onto the next object track, and the codec scan of the Functions
// menu checks the clip and tells its result in a box.

#include "ProgramCommandMenus.h"
#include "audio/WaveMixer.h"
#include "audio/ZRL_AudioStreamReader.h"
#include "audio/ZRL_AudioStreamReaderManager.h"
#include "core/MessageBox.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_RenderGraphBuild.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_ImageCache.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "support/BoxRecorder.h"
#include "support/ClipServer.h"
#include "support/MediaClips.h"
#include "support/ProgramFixture.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QDateTime>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <QSize>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace marlith {
namespace programloadobjectcommandmenu {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int32_t CommandGUID = 71;
const QString LoadMenu = QStringLiteral("PopupMenu_Quovanta_LoadImageCommand");

class TProgramLoadObjectCommandMenuTest : public test::TProgramTest {
protected:
    void TearDown() override {
        // The program's own hook is back before it shuts down.
        Boxes.reset();
        test::TProgramTest::TearDown();
    }
    TQuovantaObjectLoadObjectCommand* Command(int32_t Address) {
        TCommandListmanager* m = Timeline()->MehrSpurProjekt()->CommandListManager();
        TCustomCommand* last = nullptr;
        for (int32_t i = 0; TCustomCommand* c = m->Commands(i, last); ++i)
            if (c->Address() == Address && !c->CommandDeleted() &&
                c->CommandClass()->InheritsFrom(TQuovantaObjectLoadObjectCommand::Class()))
                return static_cast<TQuovantaObjectLoadObjectCommand*>(c);
        return nullptr;
    }
    // The commands at Address.
    int32_t CommandsAt(int32_t Address) {
        TCommandListmanager* m = Timeline()->MehrSpurProjekt()->CommandListManager();
        int32_t n = 0;
        TCustomCommand* last = nullptr;
        for (int32_t i = 0; TCustomCommand* c = m->Commands(i, last); ++i)
            n += c->Address() == Address && !c->CommandDeleted() ? 1 : 0;
        return n;
    }
    // Opens Project (object tracks at the addresses 5 and 6) with the one
    // load command at address 5 from 2 s for 10 s (Lines add to it) and
    // unlocks editing; the command, or nullptr with a failure noted.
    TQuovantaObjectLoadObjectCommand* OpenShow(const QString& Project, const QStringList& Lines) {
        QStringList command{QStringLiteral("Type=13"), QStringLiteral("CommandGUID=%1").arg(CommandGUID),
                            QStringLiteral("Address=5"), QStringLiteral("StartTime=%1").arg(2 * Second),
                            QStringLiteral("Duration=%1").arg(10 * Second)};
        command += Lines;
        EXPECT_TRUE(TProgramHarness::WriteProjectFile(Project, 60 * Second,
                                                      {{QStringLiteral("TQuovantaObjectSpurControl"), 80, 5},
                                                       {QStringLiteral("TQuovantaObjectSpurControl"), 80, 6}},
                                                      {command}));
        QString error;
        if (!Harness.OpenProjectFromMenu(Project, error)) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        Entry("Action_EditMode_UnLock")->trigger();
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] { return Timeline()->SpurBearbeitungsModus() == SBM_Normal; }, 10000))
            << "editing stayed locked";
        TQuovantaObjectLoadObjectCommand* c =
            test::ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), CommandGUID);
        EXPECT_NE(c, nullptr) << "the project's command was not read";
        return c;
    }
    // The show of a clip of 4 s played on the command's image texture, the
    // locator at 3.5 s (1.5 s into the command); the command, or nullptr
    // with a failure noted.
    TQuovantaObjectLoadObjectCommand* OpenClipShow(const QString& Name, QString& Clip,
                                                   int64_t EdgeStretch = Second / 2) {
        Clip = MakeShowClip(Name, 100);
        if (Clip.isEmpty())
            return nullptr;
        // The commands that move with its edges reach EdgeStretch into it
        // (0.5 s: as its fades would).
        TQuovantaObjectLoadObjectCommand* c =
            OpenShow(ShowFolder(Name) + QStringLiteral("/Clip.KTR_Project_Quovanta_Veldt"),
                     {QStringLiteral("ASCTime_MoveStartZeit=%1").arg(EdgeStretch),
                      QStringLiteral("ASCTime_MoveDauer=%1").arg(EdgeStretch)});
        if (!c)
            return nullptr;
        c->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
        c->StreamingMediaDataObject()->SetSourceName(Clip);
        c->SetStreamAudio(true);
        c->SetVideoPlayback(0, true);
        c->Reload(false, true);
        Harness.Program().MediaManager()->SetPlayPosition(Locator);
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Timeline()->Locator() == Locator; }, 5000))
            << "the locator did not move";
        return c;
    }
    // The size of the picture the command holds now in Slot (empty without
    // one).
    static QSize PictureSize(TQuovantaObjectLoadObjectCommand* C, int32_t Slot = 0) {
        TImageDatei* image = C ? C->Image(Slot) : nullptr;
        TZRL_Bitmap* bitmap = image ? image->Image() : nullptr;
        return bitmap ? QSize(bitmap->OriginalWidth(), bitmap->OriginalHeight()) : QSize();
    }
    static void WritePicture(const QString& File, QSize Size, Qt::GlobalColor Color) {
        QImage image(Size, QImage::Format_RGB32);
        image.fill(Color);
        ASSERT_TRUE(image.save(File)) << File.toStdString();
    }

    // The show's command on the stream address of Server, whose request the
    // server holds, reloaded as the timeline does; the command, or nullptr
    // with a failure noted, once the look at the stream waits for the
    // address.
    TQuovantaObjectLoadObjectCommand* ReloadOnAHeldStream(const QString& Name, test::TClipServer& Server) {
        Server.Hold = true;
        TQuovantaObjectLoadObjectCommand* c =
            OpenShow(ShowFolder(Name) + QStringLiteral("/Stream.KTR_Project_Quovanta_Veldt"), {});
        if (!c)
            return nullptr;
        TZRL_StreamingMediaDataObject* media = c->StreamingMediaDataObject();
        media->SetSourceType(smstFileNameURL);
        media->SetSourceName(Server.Url("live.nsv/1"));
        c->SetStreamAudio(true);
        c->SetVideoPlayback(0, true);
        c->Reload(false, true);
        if (!TProgramHarness::RunUntil([&] { return Server.Held.load() > 0; }, 20000)) {
            ADD_FAILURE() << "the stream's address was not asked while the main window ran on";
            return nullptr;
        }
        return c;
    }

    static constexpr int64_t Locator = 35 * Second / 10;
    // The boxes the program showed while a test ran, answered with their
    // default button.
    std::optional<test::TBoxRecorder> Boxes;
};

TEST_F(TProgramLoadObjectCommandMenuTest, ReloadAndRebuildTakeTheChangedPictureFile) {
    const QString folder = ShowFolder(QStringLiteral("loadobjectreload"));
    const QString picture = folder + QStringLiteral("/picture.png");
    ASSERT_NO_FATAL_FAILURE(WritePicture(picture, QSize(64, 48), Qt::red));
    TQuovantaObjectLoadObjectCommand* c =
        OpenShow(folder + QStringLiteral("/Picture.KTR_Project_Quovanta_Veldt"),
                 {QStringLiteral("ImageFile=") + picture});
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return PictureSize(c) == QSize(64, 48); }, 10000))
        << "the picture was not loaded";

    // The file changes behind the command's back; each entry takes it.
    const struct {
        const char* Entry;
        QSize Size;
        Qt::GlobalColor Color;
    } cases[] = {{"Reload image(s)", {100, 30}, Qt::blue}, {"Rebuild image(s)", {40, 80}, Qt::green}};
    QSize before(64, 48);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Entry);
        ASSERT_NO_FATAL_FAILURE(WritePicture(picture, k.Size, k.Color));
        EXPECT_EQ(PictureSize(c), before) << "the command took the file before the entry";
        ASSERT_TRUE(test::RunFromCommandMenu(Main, Timeline(), c, LoadMenu, QLatin1String(k.Entry)));
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return PictureSize(c) == k.Size; }, 10000))
            << "the picture is " << PictureSize(c).width() << "x" << PictureSize(c).height();
        before = k.Size;
    }
}

TEST_F(TProgramLoadObjectCommandMenuTest, PlayFromTheLocatorKeepsTheCommandAndPlaysFromThere) {
    QString clip;
    TQuovantaObjectLoadObjectCommand* c = OpenClipShow(QStringLiteral("loadobjectplayfrom"), clip);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->StreamingMediaDataObject()->PlayFromPos(), 0);
    ASSERT_TRUE(test::RunFromCommandMenu(Main, Timeline(), c, LoadMenu,
                                         QStringLiteral("Play from locator - no cut")));
    EXPECT_TRUE(
        TProgramHarness::RunUntil([&] { return c->StreamingMediaDataObject()->PlayFromPos() != 0; }, 5000));
    EXPECT_EQ(c->StreamingMediaDataObject()->PlayFromPos(), Locator - 2 * Second);
    EXPECT_EQ(c->StartZeit(), 2 * Second);
    EXPECT_EQ(c->Dauer(), 10 * Second);
    EXPECT_EQ(Command(6), nullptr) << "no command was to be made";
}

TEST_F(TProgramLoadObjectCommandMenuTest, SplitAtTheLocatorPutsTheRestOnTheNextObjectTrack) {
    QString clip;
    TQuovantaObjectLoadObjectCommand* c = OpenClipShow(QStringLiteral("loadobjectsplit"), clip);
    ASSERT_NE(c, nullptr);
    // The clip shows through a mask picture.
    const QString mask = ShowFolder(QStringLiteral("loadobjectsplit")) + QStringLiteral("/mask.png");
    ASSERT_NO_FATAL_FAILURE(WritePicture(mask, QSize(32, 24), Qt::white));
    c->SetImageFile(1, mask);
    c->Reload(false, true);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return PictureSize(c, 1) == QSize(32, 24); }, 10000))
        << "the mask was not loaded";
    ASSERT_EQ(c->ASCTime_MoveDauer(), Second / 2);
    ASSERT_TRUE(
        test::RunFromCommandMenu(Main, Timeline(), c, LoadMenu, QStringLiteral("Split at locator - cut")));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Command(6) != nullptr; }, 5000))
        << "no command was made on the other object track";
    // The command ends at the locator; the new one plays on from there to
    // where the command ended.
    EXPECT_EQ(c->StartZeit(), 2 * Second);
    EXPECT_EQ(c->StartZeit() + c->Dauer(), Locator);
    EXPECT_EQ(c->StreamingMediaDataObject()->PlayFromPos(), 0);
    TQuovantaObjectLoadObjectCommand* rest = Command(6);
    EXPECT_EQ(rest->StartZeit(), Locator);
    EXPECT_EQ(rest->StartZeit() + rest->Dauer(), 12 * Second);
    EXPECT_EQ(rest->StreamingMediaDataObject()->SourceName(), clip);
    EXPECT_EQ(rest->StreamingMediaDataObject()->PlayFromPos(), Locator - 2 * Second);
    EXPECT_TRUE(rest->Settings().ImageData[0].VideoPlayback);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return PictureSize(rest, 1) == QSize(32, 24); }, 10000))
        << "the new command shows no mask";
    ASSERT_GT(CommandsAt(6), 1) << "the new command came without its fades";

    // Its three undo steps from the Edit menu take everything back: the
    // new command goes with its fades.
    QAction* undo = Entry("Action_Edit_Undo");
    ASSERT_NE(undo, nullptr);
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return undo->isEnabled(); }, 5000)) << "step " << step;
        undo->trigger();
    }
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            TQuovantaObjectLoadObjectCommand* old = Command(5);
            return old && old->StartZeit() + old->Dauer() == 12 * Second && CommandsAt(6) == 0;
        },
        10000))
        << CommandsAt(6) << " command(s) left on the other object track";
}

// A blend split over a fade-out that starts before the stretch that moves
// with the command's end: the split widens the stretch to take the fade-out
// along, and its three undo steps from the Edit menu put the command back
// as it was, its stretch and the fade-out included.
TEST_F(TProgramLoadObjectCommandMenuTest, UndoingABlendSplitPutsBackTheStretchTheSplitWidened) {
    QString clip;
    TQuovantaObjectLoadObjectCommand* c = OpenClipShow(QStringLiteral("loadobjectblendsplit"), clip);
    ASSERT_NE(c, nullptr);
    TCommandListmanager* m = Timeline()->MehrSpurProjekt()->CommandListManager();
    TCustomCommand* fadeOut = nullptr;
    {
        TCommandListAccessGuard access(m, true, 10000);
        ASSERT_TRUE(access.Granted());
        fadeOut = AddCommand<TQuovantaObjectFadeColorRGBCommand>(m, 5, 11 * Second, Second, {0.0f, 0.0f, 0.0f});
        CommandsEdited(m);
    }
    // 3 s into the command: the new half starts 1 s (the fade-out) earlier.
    const int64_t locator = 5 * Second;
    Harness.Program().MediaManager()->SetPlayPosition(locator);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Timeline()->Locator() == locator; }, 5000));
    ASSERT_EQ(c->ASCTime_MoveDauer(), Second / 2);
    ASSERT_TRUE(
        test::RunFromCommandMenu(Main, Timeline(), c, LoadMenu, QStringLiteral("Split at locator - blend using fade-out time")));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Command(6) != nullptr; }, 5000))
        << "no command was made on the other object track";
    EXPECT_EQ(c->StartZeit() + c->Dauer(), locator);
    EXPECT_EQ(c->ASCTime_MoveDauer(), Second) << "the stretch reaches the fade-out";
    EXPECT_EQ(fadeOut->StartZeit(), locator - Second) << "the fade-out moved with the command's end";

    QAction* undo = Entry("Action_Edit_Undo");
    ASSERT_NE(undo, nullptr);
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return undo->isEnabled(); }, 5000)) << "step " << step;
        undo->trigger();
    }
    TQuovantaObjectLoadObjectCommand* old = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            old = Command(5);
            return old && old->StartZeit() + old->Dauer() == 12 * Second && CommandsAt(6) == 0;
        },
        10000));
    EXPECT_EQ(old->ASCTime_MoveDauer(), Second / 2) << "the undo left the stretch the split widened";
    TCustomCommand* fade = m->LastCommandOfClassAndAddressAtPosition(TQuovantaObjectFadeColorRGBCommand::Class(), 5,
                                                                     115 * Second / 10);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->StartZeit(), 11 * Second);
    EXPECT_EQ(fade->Dauer(), Second);
}

// The stretches that move with the command's edges (3 s each) keep it at
// least 6 s long: it cannot end 1.5 s after its start, and nothing is split.
TEST_F(TProgramLoadObjectCommandMenuTest, ASplitTheCommandsEdgesHoldBackChangesNothing) {
    QString clip;
    TQuovantaObjectLoadObjectCommand* c =
        OpenClipShow(QStringLiteral("loadobjectheldsplit"), clip, 3 * Second);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(
        test::RunFromCommandMenu(Main, Timeline(), c, LoadMenu, QStringLiteral("Split at locator - cut")));
    TQuovantaObjectLoadObjectCommand* old = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            old = Command(5);
            return old && old->StartZeit() + old->Dauer() == 12 * Second;
        },
        10000))
        << "the command was left shortened";
    EXPECT_EQ(old->StartZeit(), 2 * Second);
    EXPECT_EQ(old->StreamingMediaDataObject()->PlayFromPos(), 0);
    EXPECT_EQ(CommandsAt(6), 0) << "a command was made on the other object track";
}

TEST_F(TProgramLoadObjectCommandMenuTest, TheCodecScanChecksTheClipAndTellsTheResult) {
    QString clip;
    TQuovantaObjectLoadObjectCommand* c = OpenClipShow(QStringLiteral("loadobjectcodecs"), clip);
    ASSERT_NE(c, nullptr);
    Boxes.emplace(test::TBoxRecorder::TAnswer::DefaultButton);
    QAction* scan = Entry("Action_EditMode_Function_CheckFiltergraphs");
    ASSERT_NE(scan, nullptr);
    scan->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !Boxes->Captions.empty(); }, 20000)) << "no result box came";
    ASSERT_EQ(Boxes->Captions.size(), 1);
    EXPECT_EQ(Boxes->Captions[0], QStringLiteral("Checking used codecs finished"));
    EXPECT_EQ(Boxes->Texts[0], QStringLiteral("0 of 1 stream-configurations changed"));
}

// The scan while the show plays the clip: the clip's file is read again
// while a reader can take the command's media (the clip's sound reader takes
// it on its every check, and waited up to 10 s for a scan that held it while
// the file opened), and the show plays on.
TEST_F(TProgramLoadObjectCommandMenuTest, TheCodecScanReadsTheFileWhileThePlayingClipReadsItsMedia) {
    QString clip, error;
    TQuovantaObjectLoadObjectCommand* c = OpenClipShow(QStringLiteral("loadobjectcodecsplaying"), clip);
    ASSERT_NE(c, nullptr);
    TZRL_StreamingMediaDataObject* media = c->StreamingMediaDataObject();
    ASSERT_TRUE(Harness.PlayOnPipeWireSink(error)) << error.toStdString();
    // The object plays, and with it the clip's sound.
    Harness.Program().QuovantaManager()->GetQuovanta_ObjectDevice(5)->SetEnabled(true);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TZRL_AudioStreamReaderManager* readers = Harness.Program().WaveMixer()->AudioStreamReaderManager();
    gmm->SetStatus(msPlaying);
    const auto clipSounds = [&] {
        for (int32_t i = 0; i < readers->GetStreamCount(); ++i)
            if (TZRL_AudioStreamReader* r = readers->GetStream(i); r && r->AssignedAddress() == 5 && r->Loaded())
                return true;
        return false;
    };
    const auto readerList = [&] {
        std::string list;
        for (int32_t i = 0; i < readers->GetStreamCount(); ++i)
            if (TZRL_AudioStreamReader* r = readers->GetStream(i))
                list += " [" + std::to_string(r->AssignedAddress()) + " loaded " + std::to_string(r->Loaded()) + "]";
        return list;
    };
    ASSERT_TRUE(TProgramHarness::RunUntil(clipSounds, 20000))
        << "the clip's sound was not loaded; readers" << readerList() << ", status " << int(gmm->Status());

    // Every read of a file by the scan (on the main thread) asks from another
    // thread for the command's media as a player's reader does.
    bool scanning = false;
    int reads = 0, granted = 0;
    SetBuildRenderGraphProc([&](TZRL_MediaInformator& I, TZRL_streamingMEDIA_Player_BaseClass* Player, bool A, bool V,
                                bool NoUpdate, bool ForceUpdate) {
        if (scanning && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++reads;
            auto reader = std::async(std::launch::async, [media] {
                const bool ok = media->Lock();
                if (ok)
                    media->UnLock();
                return ok;
            });
            granted += reader.get() ? 1 : 0;
        }
        return ZRL_BuildRenderGraph(I, Player, A, V, NoUpdate, ForceUpdate);
    });
    Boxes.emplace(test::TBoxRecorder::TAnswer::DefaultButton);
    QAction* scan = Entry("Action_EditMode_Function_CheckFiltergraphs");
    ASSERT_NE(scan, nullptr);
    scanning = true;
    scan->trigger();
    scanning = false;
    SetBuildRenderGraphProc(nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !Boxes->Captions.empty(); }, 20000)) << "no result box came";
    EXPECT_EQ(Boxes->Texts[0], QStringLiteral("0 of 1 stream-configurations changed"));
    EXPECT_GE(reads, 1) << "the scan did not read the clip";
    EXPECT_EQ(granted, reads) << "a reader waited for the command's media while the scan read the file";
    EXPECT_GT(media->MediaInformator()->AudioStreamCount(), 0) << "the command lost its streams";

    // The show plays on with the clip's sound.
    const int64_t at = gmm->GetPlayPosition();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetPlayPosition() > at + Second / 2; }, 10000))
        << "the show did not play on";
    EXPECT_TRUE(clipSounds());
    gmm->SetStatus(msStopped);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msStopped; }, 5000));
}

// A stream address that is slow to answer (the test's server holds the
// request): the command's look at its streams runs beside the main window,
// which goes on while the address has not answered, and leaves the
// command-list lock free; the streams are not known yet meanwhile, and once
// the address answers they reach the command's media.
TEST_F(TProgramLoadObjectCommandMenuTest, AStreamAddressThatDoesNotAnswerYetLeavesTheWindowAndTheCommandsFree) {
    const QString clip = MakeShowClip(QStringLiteral("loadobjectstream"), 50);
    ASSERT_FALSE(clip.isEmpty());
    test::TClipServer server(clip);
    TQuovantaObjectLoadObjectCommand* c = ReloadOnAHeldStream(QStringLiteral("loadobjectstream"), server);
    ASSERT_NE(c, nullptr);
    TZRL_StreamingMediaDataObject* media = c->StreamingMediaDataObject();
    const QString address = server.Url("live.nsv/1");
    ASSERT_GT(server.Held.load(), 0) << "the look at the stream did not wait for the address";
    EXPECT_EQ(media->MediaInformator()->MediaStreamCount(), 0) << "streams known before the address answered";
    TCommandListmanager* commands = Timeline()->MehrSpurProjekt()->CommandListManager();
    const bool listsFree = std::async(std::launch::async, [commands] {
                               TCommandListAccessGuard access(commands, true, 5000);
                               return access.Granted();
                           }).get();
    EXPECT_TRUE(listsFree) << "the command-list lock was held while the address did not answer";
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return turned; }, 5000));
    EXPECT_GT(server.Held.load(), 0);

    // The address answers: the streams reach the command's media.
    server.Hold = false;
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            TZRL_MediaInformator* info = media->MediaInformator();
            return info->AudioStreamCount() > 0 && info->VideoStreamCount() > 0;
        },
        30000))
        << "the stream's streams did not arrive";
    EXPECT_EQ(media->SourceName(), address);
    EXPECT_FALSE(media->MediaInformator()->NeedsUpdateData());
    EXPECT_TRUE(TProgramHarness::RunUntil([] { return StreamChecksRunning() == 0; }, 10000));
}

// The clip replaced on disk by a longer one and the command reloaded from
// the timeline: the new file is read while another thread (the output, the
// clip's sound reader) takes the command's media, and the command's media
// then holds the new clip's streams.
TEST_F(TProgramLoadObjectCommandMenuTest, AChangedClipIsReadWhileItsMediaStaysFreeForItsReaders) {
    QString clip;
    TQuovantaObjectLoadObjectCommand* c = OpenClipShow(QStringLiteral("loadobjectchangedclip"), clip);
    ASSERT_NE(c, nullptr);
    TZRL_StreamingMediaDataObject* media = c->StreamingMediaDataObject();
    ASSERT_GT(media->MediaInformator()->AudioStreamCount(), 0);
    EXPECT_NEAR(double(media->MediaInformator()->GetAudioStreamInfos(0)->Duration()), double(4 * Second),
                double(Second / 2));
    test::TClipRecipe longer;
    longer.Frames = 150;
    QString error;
    ASSERT_TRUE(test::MakeMediaClip(clip, longer, &error)) << error.toStdString();
    QFile touched(clip);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();

    int reads = 0, granted = 0;
    SetBuildRenderGraphProc([&](TZRL_MediaInformator& I, TZRL_streamingMEDIA_Player_BaseClass* Player, bool A, bool V,
                                bool NoUpdate, bool ForceUpdate) {
        if (!Player && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++reads;
            auto reader = std::async(std::launch::async, [media] {
                const bool ok = media->Lock();
                if (ok)
                    media->UnLock();
                return ok;
            });
            granted += reader.get() ? 1 : 0;
        }
        return ZRL_BuildRenderGraph(I, Player, A, V, NoUpdate, ForceUpdate);
    });
    c->Reload(false, true);
    SetBuildRenderGraphProc(nullptr);
    EXPECT_GE(reads, 1) << "the changed clip was not read";
    EXPECT_EQ(granted, reads) << "a reader waited for the command's media while the clip was read";
    ASSERT_GT(media->MediaInformator()->AudioStreamCount(), 0) << "the command lost its streams";
    EXPECT_NEAR(double(media->MediaInformator()->GetAudioStreamInfos(0)->Duration()), double(6 * Second),
                double(Second / 2))
        << "the command's media does not hold the new clip";
    EXPECT_TRUE(media->SourceNameIdentStr_IsUpToDate());
}

// The look at a stream that has not answered yet outlives its command: the
// command deleted meanwhile takes nothing when the address answers, and the
// look's thread ends.
TEST_F(TProgramLoadObjectCommandMenuTest, AStreamLookWhoseCommandWasDeletedMeanwhileEndsQuietly) {
    const QString clip = MakeShowClip(QStringLiteral("loadobjectstreamdeleted"), 50);
    ASSERT_FALSE(clip.isEmpty());
    test::TClipServer server(clip);
    TQuovantaObjectLoadObjectCommand* c = ReloadOnAHeldStream(QStringLiteral("loadobjectstreamdeleted"), server);
    ASSERT_NE(c, nullptr);
    TCommandListmanager* commands = Timeline()->MehrSpurProjekt()->CommandListManager();
    c->DeleteCommand();
    commands->UpdateLists(false, true);
    ASSERT_EQ(Command(5), nullptr);
    server.Hold = false;
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return server.Requests.load() > 0; }, 20000))
        << "the address was not asked again once it answered";
    EXPECT_TRUE(TProgramHarness::RunUntil([] { return StreamChecksRunning() == 0; }, 30000));
    // The main thread's turn that the answer went to has run.
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return turned; }, 5000));
}

// The program closes while the address has not answered: the look is
// broken off and its thread is waited for, and the program ends in order.
TEST_F(TProgramLoadObjectCommandMenuTest, TheProgramClosesWhileAStreamHasNotAnswered) {
    const QString clip = MakeShowClip(QStringLiteral("loadobjectstreamclose"), 50);
    ASSERT_FALSE(clip.isEmpty());
    test::TClipServer server(clip);
    ASSERT_NE(ReloadOnAHeldStream(QStringLiteral("loadobjectstreamclose"), server), nullptr);
    ASSERT_EQ(StreamChecksRunning(), 1);
    QString error;
    EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    EXPECT_EQ(StreamChecksRunning(), 0) << "the look's thread outlived the program";
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return server.Held.load() == 0; }, 5000))
        << "the look still waits for the address";
}

// The command given another address while the first has not answered: the
// other address is looked at too, and the command's media ends with the
// streams of the address it names; the first address's late answer is
// not taken.
TEST_F(TProgramLoadObjectCommandMenuTest, AnotherAddressWhileTheFirstHasNotAnsweredIsLookedAtToo) {
    const QString clip = MakeShowClip(QStringLiteral("loadobjectstreamother"), 50);
    ASSERT_FALSE(clip.isEmpty());
    test::TClipServer first(clip), second(clip);
    TQuovantaObjectLoadObjectCommand* c = ReloadOnAHeldStream(QStringLiteral("loadobjectstreamother"), first);
    ASSERT_NE(c, nullptr);
    TZRL_StreamingMediaDataObject* media = c->StreamingMediaDataObject();
    second.Hold = true;
    const QString other = second.Url("other.nsv/1");
    media->SetSourceName(other);
    c->Reload(false, true);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return second.Held.load() > 0; }, 20000))
        << "the other address was not looked at while the first had not answered";
    second.Hold = false;
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return media->MediaInformator()->AudioStreamCount() > 0; }, 30000))
        << "the other address's streams did not arrive";
    first.Hold = false;
    EXPECT_TRUE(TProgramHarness::RunUntil([] { return StreamChecksRunning() == 0; }, 30000));
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return turned; }, 5000));
    EXPECT_EQ(media->SourceName(), other);
    EXPECT_GT(media->MediaInformator()->VideoStreamCount(), 0);
}

} // namespace programloadobjectcommandmenu
} // namespace marlith
