// Object tracks in the running program: generated pictures dropped onto an
// object track become load commands laid out over two tracks with their
// colour fades, undone in one step; the header then shows what the object
// draws, compared with its reference picture.

#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/ProjektSettings.h"
#include "model/project/Undo_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_ImageCache.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "support/MediaClips.h"
#include "ui/forms/controls/Frame_AudioSamplePeakDataViewer.h"
#include "support/PictureCompare.h"
#include "support/ProgramFixture.h"

#include "audio/ZRL_AudioGraphicDataStreamReader.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "core/Globale_Definitionen_Texts.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QThread>
#include <QPainter>
#include <array>
#include <map>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace marlith {
namespace programobjecttrack {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;

class TProgramObjectTrackTest : public test::TProgramTest {
protected:
    TCommandListmanager* Lists() {
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        return gmm ? gmm->CommandListManager() : nullptr;
    }
    template <class T>
    std::vector<T*> CommandsAt(int32_t Address) {
        std::vector<T*> r;
        TCommandListmanager* m = Lists();
        TCommandList* list = m ? m->GetCommandList(T::Class(), Address, false) : nullptr;
        for (int32_t i = 0; list && i < list->GetCommandCount(); ++i)
            if (auto* c = dynamic_cast<T*>(list->GetCommand(i)); c && !c->CommandDeleted())
                r.push_back(c);
        return r;
    }
    QStringList Pictures(const QString& Folder, int Count) {
        QStringList files;
        for (int i = 0; i < Count; ++i) {
            QImage picture(160, 90, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 70 % 360, 180, 230));
            const QString file = ShowFolder(Folder) + QStringLiteral("/picture%1.png").arg(i);
            EXPECT_TRUE(picture.save(file, "PNG"));
            files << file;
        }
        return files;
    }
    // Opens a new project of one object track of Height pixels whose
    // automatic timing fades for 1 s and shows for 3 s; the track, or
    // nullptr (with a failure) when it did not open.
    TQuovantaObjectSpurControl* OpenObjectTrackProject(const QString& Project, int Height) {
        EXPECT_TRUE(TProgramHarness::WriteProjectFile(Project, 60 * Second,
                                                      {{QStringLiteral("TQuovantaObjectSpurControl"), Height}}, {}));
        QString error;
        if (!Harness.OpenProjectFromMenu(Project, error)) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        TProjectSettings settings = gmm->ProjectSettingsCopy();
        settings.ACC_ImageFadeTime = 1000;
        settings.ACC_ImageShowTime = 3000;
        gmm->SetProjectSettings(settings);
        return UnlockedTrack<TQuovantaObjectSpurControl>();
    }
    // Drops Clip onto Track at 2 s, the project fitting commands to their
    // clips, and waits for it to become the track's one load command that
    // streams its video (and its sound with Sound); nullptr (with a
    // failure) when it did not.
    TQuovantaObjectLoadObjectCommand* DropClipFittedToItsLength(TQuovantaObjectSpurControl* Track,
                                                                const QString& Clip, bool Sound) {
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        TProjectSettings settings = gmm->ProjectSettingsCopy();
        settings.ACC_FitCommandLengthToVideo = true;
        settings.ACC_FitCommandLengthToVideo_MaxLength = 60000;
        gmm->SetProjectSettings(settings);
        if (!DropFilesOn(Track, QPoint(Track->PositionToPixel(int64_t(2 * Second), true), 30), {Clip})) {
            ADD_FAILURE() << "the track refused the clip";
            return nullptr;
        }
        // The drag shows a provisional command at once; the drop gives it
        // the clip.
        TQuovantaObjectLoadObjectCommand* c = nullptr;
        if (!TProgramHarness::RunUntil(
                [&] {
                    const auto loads = CommandsAt<TQuovantaObjectLoadObjectCommand>(Track->Address());
                    c = loads.size() == 1 ? loads.front() : nullptr;
                    return c && c->StreamVideo() && (!Sound || c->StreamAudio());
                },
                30000)) {
            ADD_FAILURE() << "the clip did not become one load command that streams it";
            return nullptr;
        }
        return c;
    }
    // A clip of Frames frames with sound (25 frames a second) made in the
    // show folder Folder, and a new project of one object track 200 pixels
    // high; the track, or nullptr (with a failure).
    TQuovantaObjectSpurControl* OpenWithClip(const QString& Folder, int Frames, QString& Clip) {
        Clip = MakeShowClip(Folder, Frames);
        if (Clip.isEmpty())
            return nullptr;
        return OpenObjectTrackProject(ShowFolder(Folder) + QStringLiteral("/Clip.KTR_Project_Quovanta_Veldt"), 200);
    }
    // A show of one object track whose load command (GUID Guid, with
    // Comment when given) loads the picture Name of Color from 1 s for 20 s,
    // opened from the menu; its track once unlocked, or nullptr (with a
    // failure).
    TQuovantaObjectSpurControl* OpenPictureCommandShow(const QString& Folder, const QString& Name, const QColor& Color,
                                                       int Guid, const QString& Comment = QString()) {
        const QString folder = ShowFolder(Folder);
        const QString file = TProgramHarness::PlainPicture(folder + QLatin1Char('/') + Name, Color.rgb());
        EXPECT_FALSE(file.isEmpty()) << Name.toStdString();
        QStringList load = TProgramHarness::PictureLoadCommand(file, 0, Guid, Second, 20 * Second);
        if (!Comment.isEmpty())
            load.insert(6, QStringLiteral("Comment=") + Comment);
        const QString project = folder + QStringLiteral("/Picture.KTR_Project_Quovanta_Veldt");
        EXPECT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                      {{QStringLiteral("TQuovantaObjectSpurControl"), 240}}, {load}));
        QString error;
        const bool opened = Harness.OpenProjectFromMenu(project, error);
        EXPECT_TRUE(opened) << error.toStdString();
        return opened ? UnlockedTrack<TQuovantaObjectSpurControl>() : nullptr;
    }
    // Moves the locator to Position; true once object 0 has taken the load
    // command there with its picture loaded.
    bool ObjectZeroTakesItsPictureAt(int64_t Position) {
        TQuovantaManager* manager = Harness.Program().QuovantaManager();
        TQuovanta_ObjectDevice* device = manager ? manager->GetQuovanta_ObjectDevice(0) : nullptr;
        if (!device)
            return false;
        Harness.Program().MediaManager()->SetPlayPosition(Position);
        return TProgramHarness::RunUntil(
            [&] {
                auto* c =
                    dynamic_cast<TQuovantaObjectLoadObjectCommand*>(device->Actual_LoadObjectCommand_AtLocator());
                return c && c->Image(0) && c->Image(0)->Image();
            },
            30000);
    }
    // Chooses the header information mode Mode (0 off, 1 data, 2 comments)
    // from its entry in Modes > Headerpanel information, as the operator
    // does; false when the entry is not in that menu or did not take.
    bool ChooseHeaderInformationMode(int Mode) {
        static const char* const entries[] = {"Action_InformationsMode_Headerpanel_OFF",
                                              "Action_InformationsMode_Headerpanel_Data",
                                              "Action_InformationsMode_Headerpanel_Comments"};
        QAction* entry = Entry(entries[Mode]);
        QAction* main = Entry("Action_InformationsMode_Headerpanel_Main");
        if (!entry || !main || !main->menu() || !main->menu()->actions().contains(entry))
            return false;
        entry->trigger();
        return Main->Settings.InformationsMode_Headerpanel == Mode &&
               TProgramHarness::RunUntil([&] { return entry->isChecked(); }, 5000);
    }
    // Files dragged together from a file manager onto Target at At.
    static bool DropFilesOn(QWidget* Target, const QPoint& At, const QStringList& Files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : Files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        QDragEnterEvent enter(At, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(At), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &drop);
        return drop.isAccepted();
    }
};

TEST_F(TProgramObjectTrackTest, DroppedPicturesBecomeCrossFadedLoadCommandsUndoneInOneStep) {
    TQuovantaObjectSpurControl* track = OpenObjectTrackProject(
        ShowFolder(QStringLiteral("objecttrack")) + QStringLiteral("/Drop.KTR_Project_Quovanta_Veldt"), 160);
    ASSERT_NE(track, nullptr);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    // The locator inside the drop: the objects load the pictures while the
    // undo below frees their commands, whose descriptions must leave the
    // object loader first.
    gmm->SetPlayPosition(3 * Second);
    // Five pictures of 2F + S need a second object track for their
    // cross-fades: the drop adds it.
    const QStringList files = Pictures(QStringLiteral("objecttrack"), 5);
    const QPoint at(track->PositionToPixel(int64_t(2 * Second), true), 30);
    ASSERT_TRUE(DropFilesOn(track, at, files)) << "the track refused the pictures";
    std::vector<TQuovantaObjectSpurControl*> tracks;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            tracks.clear();
            for (int32_t i = 0; i < timeline->GetTrackCount(); ++i)
                if (auto* t = dynamic_cast<TQuovantaObjectSpurControl*>(timeline->Tracks(i)))
                    tracks.push_back(t);
            return tracks.size() == 2;
        },
        10000))
        << "no second object track";
    ASSERT_EQ(tracks[0], track);
    ASSERT_NE(tracks[0]->Address(), tracks[1]->Address());
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return CommandsAt<TQuovantaObjectLoadObjectCommand>(tracks[0]->Address()).size() +
                       CommandsAt<TQuovantaObjectLoadObjectCommand>(tracks[1]->Address()).size() ==
                   5;
        },
        30000))
        << "the pictures did not become five load commands";

    // Alternating tracks, each one fade (1 s) before the last one ends, each
    // 2F + S long with its colour fades.
    int64_t start = -1;
    for (int i = 0; i < 5; ++i) {
        const auto loads = CommandsAt<TQuovantaObjectLoadObjectCommand>(tracks[size_t(i % 2)]->Address());
        ASSERT_GT(loads.size(), size_t(i / 2));
        TQuovantaObjectLoadObjectCommand* c = loads[size_t(i / 2)];
        if (start >= 0) {
            EXPECT_EQ(c->StartZeit(), start) << "file " << i;
        }
        EXPECT_EQ(c->Dauer(), 5 * Second) << "file " << i;
        EXPECT_EQ(c->Settings().ImageData[0].ImageInfos.RGBFileName, files[i]);
        start = c->StartZeit() + c->Dauer() - Second;
    }
    for (TQuovantaObjectSpurControl* t : tracks) {
        const auto colours = CommandsAt<TQuovantaObjectFadeColorRGBCommand>(t->Address());
        const auto loads = CommandsAt<TQuovantaObjectLoadObjectCommand>(t->Address());
        ASSERT_EQ(colours.size(), 2 * loads.size());
        for (size_t k = 0; k < colours.size(); ++k) {
            EXPECT_EQ(colours[k]->Dauer(), Second);
            EXPECT_FLOAT_EQ(colours[k]->GetValue(0), k % 2 == 0 ? 1.0f : 0.0f) << k;
        }
    }

    // One step in the Edit menu takes the whole drop back.
    TUndo_Manager* steps = timeline->MehrSpurProjekt()->UndoManager();
    ASSERT_NE(steps, nullptr);
    const auto items = steps->UndoMenuItems();
    ASSERT_FALSE(items.empty());
    const QString step = QStringLiteral("quovanta-track: Dropping 5 file(s): picture0.png");
    EXPECT_TRUE(items.front().Caption.contains(step)) << items.front().Caption.toStdString();
    int dropSteps = 0;
    for (const auto& item : items)
        dropSteps += item.Caption.contains(QStringLiteral("quovanta-track")) ? 1 : 0;
    EXPECT_EQ(dropSteps, 1) << "the drop took more than one undo step";
    QAction* undo = Entry("Action_Edit_Undo");
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return undo->isEnabled(); }, 5000));
    undo->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            size_t left = 0;
            for (TQuovantaObjectSpurControl* t : tracks)
                left += CommandsAt<TQuovantaObjectLoadObjectCommand>(t->Address()).size() +
                        CommandsAt<TQuovantaObjectFadeColorRGBCommand>(t->Address()).size();
            return left == 0;
        },
        10000))
        << "the undo step left commands of the drop";
}

// A clip dropped onto empty track space becomes a load command as long as
// the clip when the project fits commands to their clips.
TEST_F(TProgramObjectTrackTest, ADroppedClipIsFittedToItsLength) {
    const QString clip = ShowFolder(QStringLiteral("objectclip")) + QStringLiteral("/clip.mkv");
    test::TClipRecipe recipe;
    recipe.Frames = 200; // 8 s
    QString error;
    ASSERT_TRUE(test::MakeMediaClip(clip, recipe, &error)) << error.toStdString();
    const QString project = ShowFolder(QStringLiteral("objectclip")) + QStringLiteral("/Clip.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TQuovantaObjectSpurControl"), 160}}, {}));
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TProjectSettings settings = gmm->ProjectSettingsCopy();
    settings.ACC_ImageFadeTime = 1000;
    settings.ACC_ImageShowTime = 3000;
    gmm->SetProjectSettings(settings);
    TQuovantaObjectSpurControl* track = UnlockedTrack<TQuovantaObjectSpurControl>();
    ASSERT_NE(track, nullptr);
    TQuovantaObjectLoadObjectCommand* c = DropClipFittedToItsLength(track, clip, false);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(double(c->Dauer()), double(8 * Second), double(Second / 10));

    // While the clip with its sound is in force the header shows the
    // object's level meters, and its thumbnails move below them.
    TFrame_MultiAudioSamplePeakDataViewer* meters = track->MultiAudioSamplePeakDataViewer();
    ASSERT_NE(meters, nullptr);
    EXPECT_FALSE(meters->isVisible());
    gmm->SetPlayPosition(c->StartZeit() + 3 * Second);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return meters->isVisible(); }, 10000))
        << "the level meters did not show for the clip's sound";
    QWidget* header = track->HeaderPanel();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(meters->geometry(), QRect(1, meters->y(), header->width() - 2, 20));
    gmm->SetPlayPosition(c->StartZeit() + c->Dauer() + 2 * Second);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !meters->isVisible(); }, 10000))
        << "the level meters stayed after the clip";
}

// The header of an object track that shows a generated picture: its
// status lines, the picture's thumbnail and its slot icon, as the
// reference picture shows them.
TEST_F(TProgramObjectTrackTest, TheHeaderShowsTheObjectItDraws) {
    const QString folder = ShowFolder(QStringLiteral("objectheader"));
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(QColor(40, 160, 220));
    const QString file = folder + QStringLiteral("/sky.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    const QStringList load{QStringLiteral("Type=13"),           QStringLiteral("CommandGUID=71"),
                           QStringLiteral("Address=0"),         QStringLiteral("StartTime=%1").arg(Second),
                           QStringLiteral("Duration=%1").arg(20 * Second), QStringLiteral("PreloadTime=0"),
                           QStringLiteral("ImageFile=") + file};
    const QStringList colour{QStringLiteral("Type=14"), QStringLiteral("CommandGUID=72"), QStringLiteral("Address=0"),
                             QStringLiteral("StartTime=%1").arg(Second),
                             QStringLiteral("Duration=%1").arg(2 * Second)};
    const QStringList set{QStringLiteral("Type=27"), QStringLiteral("CommandGUID=73"), QStringLiteral("Address=0"),
                          QStringLiteral("StartTime=%1").arg(4 * Second),
                          QStringLiteral("Duration=%1").arg(4 * Second), QStringLiteral("DrawOrder=5")};
    const QString project = folder + QStringLiteral("/Header.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TQuovantaObjectSpurControl"), 240}},
                                                  {load, colour, set}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TQuovantaObjectSpurControl* track = UnlockedTrack<TQuovantaObjectSpurControl>();
    ASSERT_NE(track, nullptr);
    // The header writes what the object loads in the "Data" information mode.
    ASSERT_TRUE(ChooseHeaderInformationMode(1));
    ASSERT_TRUE(ObjectZeroTakesItsPictureAt(5 * Second)) << "the object did not take its load command at the locator";
    QWidget* header = track->HeaderPanel();
    ASSERT_NE(header, nullptr);
    header->update();
    QString report;
    EXPECT_TRUE(TProgramHarness::PictureBecomes([&] { return header->grab().toImage(); },
                                                QStringLiteral(MARLITH_FIXTURES_DIR "/scene/object_track_header.png"),
                                                QStringLiteral("object_track_header"), &report))
        << report.toStdString();
    EXPECT_FALSE(track->LastHeaderLines().filter(QStringLiteral("I: sky.png")).isEmpty())
        << track->LastHeaderLines().join(QStringLiteral(" | ")).toStdString();

    // The track with its load, colour and set-parameters commands.
    track->update();
    EXPECT_TRUE(TProgramHarness::PictureBecomes([&] { return track->grab().toImage(); },
                                                QStringLiteral(MARLITH_FIXTURES_DIR "/scene/object_track_rows.png"),
                                                QStringLiteral("object_track_rows"), &report))
        << report.toStdString();
}

// Modes > Track information: "Off" takes the data line (what the
// command loads) off a load command on the track, the toggler brings it
// back.
TEST_F(TProgramObjectTrackTest, TheTracksInformationModeShowsOrHidesALoadCommandsDataLine) {
    TQuovantaObjectSpurControl* track =
        OpenPictureCommandShow(QStringLiteral("objectdataline"), QStringLiteral("dusk.png"), QColor(220, 120, 40), 81);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const auto loads = CommandsAt<TQuovantaObjectLoadObjectCommand>(track->Address());
            return loads.size() == 1 && loads.front()->Image(0) && loads.front()->Image(0)->Image();
        },
        30000))
        << "the load command did not load its picture";

    // "Off" and the tracks' toggler (Shift+I), which turns "Off" into "Data".
    QAction* off = Main->Actions().Action(QStringLiteral("Action_InformationsMode_Track_OFF"));
    QAction* toggler = Main->Actions().Action(QStringLiteral("Action_InformationsMode_Tracks_Toggler"));
    ASSERT_NE(off, nullptr);
    ASSERT_NE(toggler, nullptr);
    off->trigger();
    toggler->trigger();
    ASSERT_EQ(Main->Settings.InformationsMode_Track, 1);
    // The track as it settles with its data line (the same picture twice in
    // a row).
    QImage withData;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            track->update();
            QApplication::processEvents();
            const QImage shown = track->grab().toImage();
            const bool settled = shown == withData;
            withData = shown;
            return settled;
        },
        10000));

    off->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return track->grab().toImage() != withData; }, 10000))
        << "\"Off\" left the load command's data line on the track";
    toggler->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return track->grab().toImage() == withData; }, 10000))
        << "the toggler did not bring the load command's data line back";
}

// Modes > Headerpanel information: "Data" writes what the object
// track's load command loads into the track's header, "Comments" writes the
// command's comment instead, "Off" writes neither.
TEST_F(TProgramObjectTrackTest, TheHeadersInformationModeWritesTheDataOrTheCommandsComment) {
    TQuovantaObjectSpurControl* track =
        OpenPictureCommandShow(QStringLiteral("objectheadermode"), QStringLiteral("night.png"), QColor(90, 60, 200), 91,
                               QStringLiteral("Stars over the bay"));
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(ObjectZeroTakesItsPictureAt(5 * Second)) << "the object did not take its load command at the locator";
    QWidget* header = track->HeaderPanel();
    ASSERT_NE(header, nullptr);

    const struct {
        int Mode;
        bool Data, Comment;
    } cases[] = {
        {1, true, false}, // Data
        {2, false, true}, // Comments
        {0, false, false}, // Off
        {1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        ASSERT_TRUE(ChooseHeaderInformationMode(c.Mode));
        const auto shows = [&] {
            const QStringList lines = track->LastHeaderLines();
            const bool data = !lines.filter(QStringLiteral("I: night.png")).isEmpty() &&
                              !lines.filter(QStringLiteral("Nr: ")).isEmpty();
            const bool comment = lines.contains(QStringLiteral("Stars over the bay"));
            return data == c.Data && comment == c.Comment;
        };
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] {
                header->repaint();
                return shows();
            },
            10000))
            << track->LastHeaderLines().join(QStringLiteral(" | ")).toStdString();
    }
}

// The header of an object track whose load command holds a clip with its
// sound, the locator inside it: the clip's picture as a film strip below
// the level meters, as the reference picture shows it.
TEST_F(TProgramObjectTrackTest, TheHeaderShowsAClipsFilmStripBelowItsLevelMeters) {
    QString error;
    const QString folder = ShowFolder(QStringLiteral("objectfilm"));
    const QString clip = folder + QStringLiteral("/teal.mkv");
    test::TTwoPartClipRecipe recipe;
    recipe.Frames = 200; // 8 s of one colour and one tone
    recipe.FirstColour = recipe.SecondColour = 0x2090A0;
    recipe.FirstHz = recipe.SecondHz = 440;
    recipe.Amplitude = 0.3;
    ASSERT_TRUE(test::MakeTwoPartClip(clip, recipe, &error)) << error.toStdString();
    TQuovantaObjectSpurControl* track =
        OpenObjectTrackProject(folder + QStringLiteral("/Film.KTR_Project_Quovanta_Veldt"), 240);
    ASSERT_NE(track, nullptr);
    // The header writes the clip's line in the "Data" information mode.
    ASSERT_TRUE(ChooseHeaderInformationMode(1));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TQuovantaObjectLoadObjectCommand* c = DropClipFittedToItsLength(track, clip, true);
    ASSERT_NE(c, nullptr);

    // Stopped inside the clip: the meters show without a level, the film
    // strip of the clip's picture below them.
    TQuovantaManager* manager = Harness.Program().QuovantaManager();
    ASSERT_NE(manager, nullptr);
    TQuovanta_ObjectDevice* device = manager->GetQuovanta_ObjectDevice(track->Address());
    ASSERT_NE(device, nullptr);
    TFrame_MultiAudioSamplePeakDataViewer* meters = track->MultiAudioSamplePeakDataViewer();
    ASSERT_NE(meters, nullptr);
    gmm->SetPlayPosition(c->StartZeit() + 2 * Second);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return meters->isVisible() && device->Actual_LoadObjectCommand_AtLocator() == c &&
                   !track->LastHeaderLines().filter(QStringLiteral("I: AV ")).isEmpty();
        },
        30000))
        << "the header did not show the clip: " << track->LastHeaderLines().join(QStringLiteral(" | ")).toStdString();
    QWidget* header = track->HeaderPanel();
    ASSERT_NE(header, nullptr);
    header->update();
    // The clip's line names it with its folder, which differs from run to
    // run: the last line written is left out of the comparison.
    const auto withoutLastLine = [&](QImage Picture) {
        QFont font = header->font();
        font.setPixelSize(8);
        const int step = QFontMetrics(font).height() - 1;
        QPainter p(&Picture);
        p.fillRect(QRect(0, track->HeaderPanel_TextY - step - 1, track->SubTrackInfoSectionXPos(), step + 3),
                   Qt::magenta);
        return Picture;
    };
    QString report;
    EXPECT_TRUE(TProgramHarness::PictureBecomes(
        [&] { return withoutLastLine(header->grab().toImage().convertToFormat(QImage::Format_RGB32)); },
        QStringLiteral(MARLITH_FIXTURES_DIR "/scene/object_track_header_clip.png"),
        QStringLiteral("object_track_header_clip"), &report))
        << report.toStdString();
}

// A clip with a tone dropped onto an object track and played into the
// sink: the header's meter of player A reads the tone's level on both
// channels.
TEST_F(TProgramObjectTrackTest, APlayingClipsToneShowsOnTheHeadersMeter) {
    QString error;
    const QString folder = ShowFolder(QStringLiteral("objectlevel"));
    const QString clip = folder + QStringLiteral("/tone.mkv");
    test::TTwoPartClipRecipe recipe;
    recipe.Frames = 250; // 10 s of one tone
    recipe.FirstHz = recipe.SecondHz = 440;
    recipe.Amplitude = 0.5;
    ASSERT_TRUE(test::MakeTwoPartClip(clip, recipe, &error)) << error.toStdString();
    TQuovantaObjectSpurControl* track =
        OpenObjectTrackProject(folder + QStringLiteral("/Level.KTR_Project_Quovanta_Veldt"), 160);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(Harness.PlayOnPipeWireSink(error)) << error.toStdString();
    // The object sounds once its track is switched on.
    track->Enable_Track(true);
    ASSERT_TRUE(track->GetTrackEnabled());
    TQuovantaObjectLoadObjectCommand* c = DropClipFittedToItsLength(track, clip, true);
    ASSERT_NE(c, nullptr);
    TFrame_MultiAudioSamplePeakDataViewer* meters = track->MultiAudioSamplePeakDataViewer();
    ASSERT_NE(meters, nullptr);
    TFrame_AudioSamplePeakDataViewer* meter = meters->GetViewer(0);
    ASSERT_NE(meter, nullptr);

    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    gmm->SetPlayPosition(c->StartZeit() + Second);
    gmm->SetStatus(msPlaying);
    // The loudest reading of each channel over a few seconds of the tone.
    std::array<double, 2> loudest{};
    TProgramHarness::RunUntil(
        [&] {
            for (size_t ch = 0; ch < loudest.size(); ++ch)
                loudest[ch] = std::max(loudest[ch], meter->Meter().FPeakSample[ch]);
            return gmm->GetPlayPosition() > c->StartZeit() + 5 * Second;
        },
        20000);
    const bool played = gmm->GetPlayPosition() > c->StartZeit() + 5 * Second;
    gmm->SetStatus(msStopped);
    ASSERT_TRUE(played) << "the show did not play on";
    for (size_t ch = 0; ch < loudest.size(); ++ch)
        EXPECT_NEAR(loudest[ch], 0.5, 0.1) << "channel " << ch;
}

namespace {
std::map<int, bool> HeldKeys;
int16_t HeldKeyState(int Key) { return HeldKeys[Key] ? int16_t(0x8000) : int16_t(0); }
} // namespace

// A clip with sound dropped onto an object track becomes a load command
// that the track draws with its sound and picture item; dragging its
// fade-in end through the track scales its colour fade-in in one undo step,
// and the undo gives the load command its fade-in area and the colour fade
// their places and lengths back.
TEST_F(TProgramObjectTrackTest, AClipsLoadCommandIsDrawnAndItsFadeInEndDraggedInOneUndoStep) {
    QString clip;
    TQuovantaObjectSpurControl* track = OpenWithClip(QStringLiteral("objectdrag"), 200, clip); // 8 s
    ASSERT_NE(track, nullptr);
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    ASSERT_TRUE(DropFilesOn(track, QPoint(track->PositionToPixel(int64_t(2 * Second), true), 30), {clip}));
    // The drag's preview command is there from the drag's start: wait for
    // the drop to make it the clip's command with its sound and picture.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const auto commands = CommandsAt<TQuovantaObjectLoadObjectCommand>(track->Address());
            return commands.size() == 1 && commands.front()->StreamVideo() && commands.front()->StreamAudio();
        },
        30000));
    TQuovantaObjectLoadObjectCommand* c = CommandsAt<TQuovantaObjectLoadObjectCommand>(track->Address()).front();

    // The caption names the clip's sound and picture with its film strip.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            track->update();
            return c->LastCaptionText().contains(QStringLiteral("AV[0]: ") + QFileInfo(clip).fileName()) ||
                   c->LastCaptionText().contains(QStringLiteral("AV[0]: ") + clip);
        },
        10000))
        << c->LastCaptionText().toStdString();

    // The fade-in end dragged 20 pixels left: the colour fade-in is scaled
    // with it.
    TCommandListmanager* m = Lists();
    const auto fadeIns = CommandsAt<TQuovantaObjectFadeColorRGBCommand>(track->Address());
    ASSERT_FALSE(fadeIns.empty());
    const int64_t ascBefore = c->ASCTime_MoveStartZeit();
    const int64_t fadeBefore = fadeIns.front()->Dauer();
    // Every colour fade as it is before the drag: the undo must give each
    // its place and length back exactly.
    const auto fadeTimes = [&] {
        std::vector<std::pair<int64_t, int64_t>> r;
        for (const auto* f : CommandsAt<TQuovantaObjectFadeColorRGBCommand>(track->Address()))
            r.emplace_back(f->StartZeit(), f->Dauer());
        return r;
    };
    const auto fadesBefore = fadeTimes();
    m->UnSelectAll();
    c->SetSelected(true);
    m->SetActualCommand(c);
    m->UpdateLists(true, true);
    track->update();
    TProgramHarness::RunFor(200);
    TUndo_Manager* steps = timeline->MehrSpurProjekt()->UndoManager();
    ASSERT_NE(steps, nullptr);
    const size_t stepsBefore = steps->UndoMenuItems().size();
    const QPoint from = c->Rect_Anfasser_FadeInArea_End(track).center();
    const QPoint to = from - QPoint(20, 0);
    SetAsyncKeyStateHook(&HeldKeyState);
    const bool wasActive = ApplicationActive.exchange(true);
    const auto send = [&](QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Held) {
        HeldKeys[1] = Held & Qt::LeftButton;
        QMouseEvent e(Type, QPointF(At), QPointF(track->mapToGlobal(At)), Button, Held, Qt::NoModifier);
        QApplication::sendEvent(track, &e);
    };
    send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const TMehrSpurmodus pressed = track->GetMehrSpurModus();
    // Time passes without events: the pointer the track put on the handle
    // must not end the drag before it moves.
    QThread::msleep(400);
    send(QEvent::MouseMove, from - QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    // The drag's step reaches the undo list.
    TProgramHarness::RunUntil([&] { return steps->UndoMenuItems().size() > stepsBefore; }, 5000);
    ApplicationActive.store(wasActive);
    SetAsyncKeyStateHook(nullptr);
    HeldKeys.clear();
    EXPECT_EQ(pressed, msmQuovantaObjectLoadObject_Scale_FadeInArea_End);
    EXPECT_LT(c->ASCTime_MoveStartZeit(), ascBefore);
    EXPECT_LT(fadeIns.front()->Dauer(), fadeBefore);
    const auto items = steps->UndoMenuItems();
    ASSERT_EQ(items.size(), stepsBefore + 1);
    EXPECT_TRUE(items.front().Caption.contains(QStringLiteral("LoadObject command: Scale fade-in-area endpos")))
        << items.front().Caption.toStdString();

    QAction* undo = Entry("Action_Edit_Undo");
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const auto loads = CommandsAt<TQuovantaObjectLoadObjectCommand>(track->Address());
            return loads.size() == 1 && loads.front()->ASCTime_MoveStartZeit() == ascBefore;
        },
        10000))
        << "the undo did not bring the fade-in area back";
    EXPECT_EQ(fadeTimes(), fadesBefore) << "the undo did not bring the colour fade back";

    // The sound's overview can be drawn as soon as it reports ready.
    c = CommandsAt<TQuovantaObjectLoadObjectCommand>(track->Address()).front();
    c->AudioGraphicData_ForceCreation(false);
    const auto overview = c->AudioGraphicDataStreamReader();
    ASSERT_NE(overview, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return overview->DataAvailable() && overview->DataReady(); },
                                          60000))
        << "the overview was not built";
    // Read at once, as the drawing of a command 6,000 pixels wide reads it
    // (4,097 columns, then the rest): the columns reach the end of the sound.
    constexpr int32_t Wide = 6000;
    std::vector<float> mono(size_t(Wide), 0.0f);
    std::vector<std::array<float, GraphicDataChannelsMAX>> channels(static_cast<size_t>(Wide));
    const auto at = [&](int32_t Column) { return c->Dauer() * Column / Wide; };
    // A read never waits for the overview's builder (the drawing must not
    // block): while the builder looks at the source again (the forced pass
    // above, or its own round over the drives) a read gives up, and the
    // drawing reads again on its next paint; so does this test.
    for (int32_t first = 0; first < Wide; first += GraphicDataPixelsMAX) {
        const int32_t k = std::min(GraphicDataPixelsMAX, Wide - first);
        int32_t used = 0;
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                return overview->ReadGraphicDataSamples(k, at(first), at(first + k), 0, 0, &mono[size_t(first)],
                                                        &channels[size_t(first)], 2, used);
            },
            10000))
            << "columns from " << first << " not read although the overview is ready";
        EXPECT_GT(used, 0);
    }
    EXPECT_GT(mono[size_t(Wide - 2)], 0.0f) << "the waveform stops before the command's end";
}

// A clip with sound dropped onto an object track in a show folder on a
// drive the settings allow: the program builds the sound's overview without
// being asked, and the track draws the load command's waveform.
TEST_F(TProgramObjectTrackTest, ADroppedClipsLoadCommandDrawsItsWaveformByItself) {
    QString clip;
    TQuovantaObjectSpurControl* track = OpenWithClip(QStringLiteral("objectwave"), 100, clip); // 4 s
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(Harness.Program().MediaManager()->AudioGraphicData_AllowedDrive(clip))
        << "the show folder's drive has no automatic overviews";
    ASSERT_TRUE(DropFilesOn(track, QPoint(track->PositionToPixel(int64_t(1 * Second), true), 30), {clip}));
    TQuovantaObjectLoadObjectCommand* c = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const auto commands = CommandsAt<TQuovantaObjectLoadObjectCommand>(track->Address());
            c = commands.size() == 1 && commands.front()->StreamAudio() ? commands.front() : nullptr;
            return c && c->AudioGraphicDataStreamReader() && c->AudioGraphicDataStreamReader()->DataAvailable();
        },
        60000))
        << "no overview was built for the dropped clip";

    // The waveform's colour in the load commands' row, right of the caption
    // (the film strip and texts take the left part).
    const QColor wave = QuovantaLoadObjectPaintHooks().Color
                            ? QuovantaLoadObjectPaintHooks().Color("clAudioGraphicData_Master")
                            : QColor();
    ASSERT_TRUE(wave.isValid());
    const int32_t bottom = TCustomSubTrackCommand::CommandSubtrack_Bottom(c->CommandClass(), track) - 1;
    const int32_t from = track->PositionToPixel(c->StartZeit() + c->Dauer() / 2, true);
    const int32_t to = std::min(track->PositionToPixel(c->StartZeit() + c->Dauer(), true), track->width()) - 2;
    ASSERT_LT(from, to);
    int32_t waveColumns = 0;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            track->update();
            QApplication::processEvents();
            const QImage image = track->grab().toImage();
            waveColumns = 0;
            for (int32_t x = from; x < to; ++x)
                if ((image.pixel(x, bottom) & 0xFFFFFF) == (wave.rgb() & 0xFFFFFF) &&
                    (image.pixel(x, bottom - 2) & 0xFFFFFF) == (wave.rgb() & 0xFFFFFF))
                    ++waveColumns;
            return waveColumns > (to - from) / 2;
        },
        10000))
        << waveColumns << " of " << to - from << " columns show the waveform";
}

} // namespace programobjecttrack
} // namespace marlith
