// Editing on the Quovanta object track with real command lists: the colour
// fades a new load command brings, curve files dropped on fade commands,
// and media files dropped on the track (laid out over several tracks, one
// undo step, Escape, and nothing locked while the operator is asked).

#include "QuovantaTrackFixture.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "ui/forms/Form_KTRBaseClass.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <future>

namespace marlith::test {

namespace {

constexpr int64_t Second = 10000000;

std::atomic<int> HeldKey{0};
int16_t HeldKeyState(int Key) {
    return Key == HeldKey.load() ? int16_t(0x8000) : int16_t(0);
}

// The colour commands at an address, in their order.
std::vector<TCustomSubTrackFadeValuesCommand*> Colours(TCommandListmanager& M, int32_t Address) {
    std::vector<TCustomSubTrackFadeValuesCommand*> r;
    M.UpdateLists(true, true);
    if (TCommandList* l = M.GetCommandList(TQuovantaObjectFadeColorRGBCommand::Class(), Address, false))
        for (int32_t i = 0; i < l->GetCommandCount(); ++i)
            if (auto* c = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(l->GetCommand(i)); c && !c->CommandDeleted())
                r.push_back(c);
    return r;
}

std::vector<TQuovantaObjectLoadObjectCommand*> Loads(TCommandListmanager& M, int32_t Address) {
    std::vector<TQuovantaObjectLoadObjectCommand*> r;
    M.UpdateLists(true, true);
    if (TCommandList* l = M.GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), Address, false))
        for (int32_t i = 0; i < l->GetCommandCount(); ++i)
            if (auto* c = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(l->GetCommand(i)); c && !c->CommandDeleted())
                r.push_back(c);
    return r;
}

// The main window's snap mode.
class TSnapServices : public TShowModelServices {
public:
    bool SnapModeChecked() const override { return Snap; }
    bool Snap = false;
};

// Files dragged from a file manager over a widget, as Qt delivers them.
class TFileDrag {
public:
    TFileDrag(QWidget* Target, const QStringList& Files) : FTarget(Target) {
        QList<QUrl> urls;
        for (const QString& f : Files)
            urls << QUrl::fromLocalFile(f);
        FData.setUrls(urls);
    }
    bool Enter(QPoint At) {
        QDragEnterEvent e(At, Qt::CopyAction, &FData, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(FTarget, &e);
        return e.isAccepted();
    }
    bool Move(QPoint At) {
        QDragMoveEvent e(At, Qt::CopyAction, &FData, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(FTarget, &e);
        return e.isAccepted();
    }
    void Leave() {
        QDragLeaveEvent e;
        QApplication::sendEvent(FTarget, &e);
        QApplication::processEvents();
    }
    bool Drop(QPoint At) {
        QDropEvent e(QPointF(At), Qt::CopyAction, &FData, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(FTarget, &e);
        QApplication::processEvents();
        return e.isAccepted();
    }

private:
    QWidget* FTarget;
    QMimeData FData;
};

} // namespace

class QuovantaTrackEditTest : public QuovantaTrackTest {
protected:
    void SetUp() override {
        QuovantaTrackTest::SetUp();
        object = dynamic_cast<TQuovantaObjectSpurControl*>(Object);
        ASSERT_NE(object, nullptr);
        object->SetAddress(4);
        SetAsyncKeyStateHook(&HeldKeyState);
        // The drag handlers hold the playback lock.
        SetPlaybackAccessManagerForTesting(&AccessManager);
    }
    void TearDown() override {
        SetPlaybackAccessManagerForTesting(nullptr);
        HeldKey = 0;
        SetAsyncKeyStateHook(nullptr);
        SetMessageBoxHook(nullptr);
        QuovantaTrackTest::TearDown();
    }
    // Generated pictures: Count small PNGs in their own colours.
    QStringList Pictures(int Count) {
        QStringList files;
        for (int i = 0; i < Count; ++i) {
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 60) % 360, 200, 220));
            const QString f = Folder.filePath(QStringLiteral("picture%1.png").arg(i));
            image.save(f);
            files << f;
        }
        return files;
    }
    TQuovantaObjectLoadObjectCommand* NewLoad(int64_t Start, int64_t Dauer) {
        auto* load = NewCommand<TQuovantaObjectLoadObjectCommand>(Manager.get());
        load->SetAddress(4);
        load->SetStartZeit(Start);
        load->SetDauer(Dauer);
        Manager->UpdateLists(true, true);
        return load;
    }
    // The object tracks of the timeline, top down.
    std::vector<TQuovantaObjectSpurControl*> ObjectTracks() const {
        std::vector<TQuovantaObjectSpurControl*> r;
        for (int32_t i = 0; i < Timeline->GetTrackCount(); ++i)
            if (auto* t = dynamic_cast<TQuovantaObjectSpurControl*>(Timeline->Tracks(i)))
                r.push_back(t);
        return r;
    }

    TQuovantaObjectSpurControl* object = nullptr;
    QTemporaryDir Folder;
};

TEST_F(QuovantaTrackEditTest, ANewLoadCommandGetsItsColourFadesInOneUndoStep) {
    UseTimes(1000, 3000);
    auto* load = NewLoad(10 * Second, 5 * Second); // 2F + S
    ASSERT_TRUE(object->AutoCreateAdditionalCommands(load, true, false, nullptr));
    const auto colours = Colours(*Manager, 4);
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0]->StartZeit(), 10 * Second);
    EXPECT_EQ(colours[0]->Dauer(), Second);
    EXPECT_EQ(colours[1]->StartZeit(), 14 * Second);
    EXPECT_EQ(colours[1]->Dauer(), Second);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(colours[0]->GetValue(i), 1.0f) << i;
        EXPECT_FLOAT_EQ(colours[1]->GetValue(i), 0.0f) << i;
    }
    EXPECT_EQ(load->ASCTime_MoveStartZeit(), Second);
    EXPECT_EQ(load->ASCTime_MoveDauer(), Second);
    EXPECT_EQ(Project.UndoSteps, QStringList{QStringLiteral("quovanta-track: Autocreate additional commands")});

    // Beside a colour command already there, and with Shift held, nothing
    // comes.
    auto* second = NewLoad(30 * Second, 5 * Second);
    auto* colour = NewCommand<TQuovantaObjectFadeColorRGBCommand>(Manager.get());
    colour->SetAddress(4);
    colour->SetStartZeit(32 * Second);
    colour->SetDauer(Second);
    Manager->UpdateLists(true, true);
    EXPECT_FALSE(object->AutoCreateAdditionalCommands(second, true, false, nullptr));
    auto* third = NewLoad(50 * Second, 5 * Second);
    HeldKey = 0x10;
    EXPECT_FALSE(object->AutoCreateAdditionalCommands(third, true, false, nullptr));
    HeldKey = 0;
    EXPECT_EQ(Colours(*Manager, 4).size(), 3u);
    EXPECT_EQ(Project.UndoSteps.size(), 1);
}

// A fade command before its load command moves onto its start (a little
// before it) or to 500 ms ahead of it with no length, and is closed at the
// load command's end.
TEST_F(QuovantaTrackEditTest, AFadeCommandBeforeItsLoadCommandIsMovedAndClosed) {
    UseTimes(1000, 3000);
    NewLoad(10 * Second, 5 * Second);
    struct Case {
        int64_t Start, WantStart, WantDauer;
    } cases[] = {{10 * Second - 3 * Second / 10, 10 * Second, Second}, // 300 ms before: onto the start
                 {8 * Second, 10 * Second - Second / 2, 0}};           // 2 s before: 500 ms ahead, no length
    for (const Case& k : cases) {
        auto* c = NewCommand<TQuovantaObjectFadePositionCommand>(Manager.get());
        c->SetAddress(4);
        c->SetStartZeit(k.Start);
        c->SetDauer(Second);
        Manager->UpdateLists(true, true);
        std::vector<TCustomCommand*> made;
        EXPECT_TRUE(object->AutoCreateAdditionalCommands(c, false, false, &made));
        EXPECT_EQ(c->StartZeit(), k.WantStart) << k.Start;
        EXPECT_EQ(c->Dauer(), k.WantDauer) << k.Start;
        // The closing command at the load command's end.
        ASSERT_EQ(made.size(), 1u) << k.Start;
        EXPECT_EQ(made[0]->StartZeit(), 15 * Second);
        EXPECT_EQ(made[0]->Dauer(), 0);
        made[0]->DeleteCommand();
        c->DeleteCommand();
        Manager->UpdateLists(true, true);
    }
}

TEST_F(QuovantaTrackEditTest, ACurveFileDroppedOnAFadeCommandGivesItTheCurve) {
    UseTimes(1000, 3000);
    auto* colour = NewCommand<TQuovantaObjectFadeColorRGBCommand>(Manager.get());
    colour->SetAddress(4);
    colour->SetStartZeit(10 * Second);
    colour->SetDauer(20 * Second);
    object->SubtrackArrangement_All(false);
    Manager->UpdateLists(true, true);
    QApplication::processEvents();
    // A point on the colour command.
    QPoint on(-1, -1);
    for (int y = 1; y < object->height() && on.x() < 0; ++y)
        for (int x = 1; x < object->width() && on.x() < 0; x += 4)
            if (object->FindAnyCommandAtPos(QPoint(x, y)) == colour)
                on = QPoint(x, y);
    ASSERT_GE(on.x(), 0) << "the colour command is not on the track";
    const QString curve = Folder.filePath(QStringLiteral("Fade.crv"));
    QFile(curve).open(QIODevice::WriteOnly);
    const QString picture = Pictures(1).front();

    struct Case {
        QString File;
        bool Accepted;
        QString Curve;
    } cases[] = {{picture, false, QString()}, {curve, true, curve}};
    for (const Case& k : cases) {
        bool accept = false;
        object->TQuovantaCustomSpurControl::DragOverEvent(object, {k.File}, on.x(), on.y(),
                                                          TKTRDragState::dsDragEnter, accept);
        EXPECT_EQ(accept, k.Accepted) << k.File.toStdString();
        object->TQuovantaCustomSpurControl::DragDropEvent(object, {k.File}, on.x(), on.y());
        EXPECT_EQ(colour->CurveName(), k.Curve) << k.File.toStdString();
    }
    EXPECT_EQ(Project.UndoSteps, QStringList{QStringLiteral("quovanta-track: Assign curve to selected commands")});
}

TEST_F(QuovantaTrackEditTest, TrackCountOfDroppedFilesFollowsTheFades) {
    struct Case {
        int32_t Files;
        int64_t Fade, Show;
        int32_t Tracks;
    } cases[] = {{5, 1000, 3000, 2}, {5, 500, 1000, 4}, {3, 500, 1000, 3}, {1, 500, 1000, 1}, {8, 100, 100, 8}};
    for (const Case& k : cases)
        EXPECT_EQ(TQuovantaObjectSpurControl::TracksForDroppedFiles(k.Files, k.Fade, k.Show), k.Tracks)
            << k.Files << " files, F " << k.Fade << ", S " << k.Show;
}

// Five pictures dropped at 10 s: laid out over the tracks their fades
// need, each on the next track one fade before the last one ends, each with
// its colour fades, all in one undo step.
TEST_F(QuovantaTrackEditTest, SeveralPicturesAreLaidOutCrossFadedOverTracks) {
    struct Case {
        int64_t Fade, Show;
        size_t Tracks;
    } cases[] = {{1000, 3000, 2}, {500, 1000, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Tracks);
        UseTimes(k.Fade, k.Show);
        Project.UndoSteps.clear();
        const QStringList files = Pictures(5);
        const int32_t x = object->PositionToPixel(int64_t(10 * Second), true);
        object->InsertDroppedFiles(files, x, 30);
        const auto tracks = ObjectTracks();
        ASSERT_GE(tracks.size(), k.Tracks);
        const int64_t fade = k.Fade * 10000, show = k.Show * 10000;
        const auto firstLoads = Loads(*Manager, tracks[0]->Address());
        ASSERT_FALSE(firstLoads.empty());
        int64_t start = firstLoads[0]->StartZeit();
        EXPECT_NEAR(double(start), double(10 * Second), double(Second)) << "the drop point";
        std::vector<TQuovantaObjectLoadObjectCommand*> laid;
        for (int i = 0; i < 5; ++i) {
            const auto loads = Loads(*Manager, tracks[size_t(i) % k.Tracks]->Address());
            const size_t nth = size_t(i) / k.Tracks;
            ASSERT_GT(loads.size(), nth) << "file " << i;
            TQuovantaObjectLoadObjectCommand* c = loads[nth];
            EXPECT_EQ(c->StartZeit(), start) << "file " << i;
            EXPECT_EQ(c->Dauer(), 2 * fade + show) << "file " << i;
            EXPECT_EQ(c->Settings().ImageData[0].ImageInfos.RGBFileName, files[i]);
            EXPECT_EQ(Colours(*Manager, c->Address()).size(), 2 * Loads(*Manager, c->Address()).size())
                << "file " << i;
            start = c->StartZeit() + c->Dauer() - fade;
            laid.push_back(c);
        }
        EXPECT_EQ(Project.UndoSteps, QStringList{QStringLiteral("quovanta-track: Dropping 5 file(s): picture0.png")});
        EXPECT_FALSE(Manager->DragDropDropping());
        EXPECT_FALSE(Manager->DragDropProcessing());
        // Clear the show for the next case.
        for (TQuovantaObjectSpurControl* t : tracks)
            for (TCustomCommand* c : Loads(*Manager, t->Address()))
                c->DeleteCommand();
        for (TQuovantaObjectSpurControl* t : tracks)
            for (TCustomCommand* c : Colours(*Manager, t->Address()))
                c->DeleteCommand();
        Manager->UpdateLists(true, true);
    }
}

// Escape during a drop of several files asks whether to stop; while the
// question is shown another thread reads the show, and Yes stops after the
// current file, the commands so far kept in one undo step.
TEST_F(QuovantaTrackEditTest, EscapeAndYesStopAfterTheCurrentFileWithNothingLocked) {
    UseTimes(1000, 3000);
    static TCommandListmanager* Lists = nullptr;
    static bool ReadWhileAsked = false;
    static int Asked = 0;
    Lists = Manager.get();
    ReadWhileAsked = false;
    Asked = 0;
    SetMessageBoxHook([](const QString& Text, const QString& Caption, uint32_t, int) -> int {
        ++Asked;
        EXPECT_EQ(Text, QStringLiteral("Abort insertion of images?"));
        EXPECT_EQ(Caption, QStringLiteral("You pressed ESC..."));
        ReadWhileAsked = std::async(std::launch::async, [] {
                             TCommandListAccessGuard access(Lists, false, 2000);
                             return access.Granted();
                         }).get();
        return IDYES;
    });
    HeldKey = 0x1B;
    const QStringList files = Pictures(5);
    object->InsertDroppedFiles(files, object->PositionToPixel(int64_t(10 * Second), true), 30);
    EXPECT_EQ(Asked, 1);
    EXPECT_TRUE(ReadWhileAsked) << "the show stayed locked while the operator was asked";
    size_t loads = 0;
    for (TQuovantaObjectSpurControl* t : ObjectTracks())
        loads += Loads(*Manager, t->Address()).size();
    EXPECT_EQ(loads, 1u);
    EXPECT_EQ(Project.UndoSteps, QStringList{QStringLiteral("quovanta-track: Dropping 5 file(s): picture0.png")});
}

// While a picture is dragged over the track a provisional load command
// shows where it lands: it follows the mouse, stops short of the command
// after it, gives way over an existing load command, goes when the drag
// leaves, and is the command the drop keeps.
TEST_F(QuovantaTrackEditTest, TheDragShowsWhereThePictureLands) {
    UseTimes(1000, 3000);
    Timeline->SetPositionBereich(0, 60 * Second);
    Timeline->Range().CalcSamplesPerPixel();
    Timeline->IdleAction(10000);
    TQuovantaObjectLoadObjectCommand* existing = NewLoad(30 * Second, 5 * Second);
    const QString picture = Pictures(1).front();
    const auto at = [&](int64_t Position) { return QPoint(object->PositionToPixel(Position, true), 30); };
    const int64_t pixel = int64_t(double(object->SamplesPerPixel()) + 1);
    TFileDrag drag(object, {picture});

    ASSERT_TRUE(drag.Enter(at(10 * Second)));
    auto* preview = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(Timeline->DragDrop_Insert_Command());
    ASSERT_NE(preview, nullptr) << "no provisional command";
    EXPECT_EQ(preview->Address(), 4);
    EXPECT_NEAR(double(preview->StartZeit()), double(10 * Second), double(pixel));
    EXPECT_EQ(preview->Dauer(), 5 * Second);
    EXPECT_TRUE(object->TheHint.startsWith(QStringLiteral("Create Object: Load-object with image: picture0.png\r\n at ")))
        << object->TheHint.toStdString();

    // Moved on: the same command, ending where the next one starts.
    ASSERT_TRUE(drag.Move(at(25 * Second + Second / 2)));
    EXPECT_EQ(Timeline->DragDrop_Insert_Command(), preview);
    EXPECT_EQ(preview->StartZeit(), 25 * Second);

    // Over the existing load command the picture would change it.
    ASSERT_TRUE(drag.Move(at(33 * Second)));
    EXPECT_EQ(Timeline->DragDrop_Insert_Command(), nullptr);
    EXPECT_EQ(object->TheHint, QStringLiteral("Change image of Object: Load-object[0]"));
    EXPECT_EQ(Loads(*Manager, 4), std::vector<TQuovantaObjectLoadObjectCommand*>{existing});

    // Leaving takes the provisional command away.
    ASSERT_TRUE(drag.Move(at(12 * Second)));
    ASSERT_NE(Timeline->DragDrop_Insert_Command(), nullptr);
    drag.Leave();
    EXPECT_EQ(Timeline->DragDrop_Insert_Command(), nullptr);
    EXPECT_EQ(Loads(*Manager, 4).size(), 1u);
    EXPECT_TRUE(Project.UndoSteps.isEmpty());

    // Dropped: the provisional command stays where it was shown.
    ASSERT_TRUE(drag.Enter(at(12 * Second)));
    preview = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(Timeline->DragDrop_Insert_Command());
    ASSERT_NE(preview, nullptr);
    const int64_t shown = preview->StartZeit();
    ASSERT_TRUE(drag.Drop(at(12 * Second)));
    const auto loads = Loads(*Manager, 4);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0], preview);
    EXPECT_EQ(preview->StartZeit(), shown);
    EXPECT_EQ(preview->Settings().ImageData[0].ImageInfos.RGBFileName, picture);
    EXPECT_EQ(Colours(*Manager, 4).size(), 2u);
    EXPECT_EQ(Project.UndoSteps, QStringList{QStringLiteral("quovanta-track: Dropping 1 file(s): picture0.png")});
    EXPECT_EQ(Timeline->DragDrop_Insert_Command(), nullptr);
    EXPECT_FALSE(Manager->DragDropProcessing());
}

// With the snap mode on, the dragged picture snaps to the locator within
// 20 pixels; without it, it lands at the mouse.
TEST_F(QuovantaTrackEditTest, TheDraggedPictureSnapsInSnapMode) {
    UseTimes(1000, 3000);
    TSnapServices services;
    SetShowModelServices(&services);
    Timeline->Range().SetLocator(12 * Second);
    const QString picture = Pictures(1).front();
    const int32_t near = object->PositionToPixel(int64_t(12 * Second), true) + 12;
    for (bool snap : {true, false}) {
        SCOPED_TRACE(snap);
        services.Snap = snap;
        TFileDrag drag(object, {picture});
        ASSERT_TRUE(drag.Enter(QPoint(object->PositionToPixel(int64_t(2 * Second), true), 30)));
        ASSERT_TRUE(drag.Move(QPoint(near, 30)));
        TCustomCommand* preview = Timeline->DragDrop_Insert_Command();
        ASSERT_NE(preview, nullptr);
        if (snap)
            EXPECT_EQ(preview->StartZeit(), 12 * Second);
        else
            EXPECT_GT(preview->StartZeit(), 12 * Second);
        drag.Leave();
    }
    SetShowModelServices(nullptr);
    EXPECT_TRUE(Loads(*Manager, 4).empty());
}

// The fade-in of a load command is grouped with the untouched colour
// command that starts within it on another selected object track (the
// fade-out it crosses); nothing else is grouped, and nothing stays
// selected.
TEST_F(QuovantaTrackEditTest, ACrossFadeIsGroupedOverTheSelectedTracks) {
    UseTimes(1000, 3000);
    auto* other = dynamic_cast<TQuovantaObjectSpurControl*>(
        Timeline->AddTrack(-1, QuovantaObjectSpurControlClass(), false, false));
    ASSERT_NE(other, nullptr);
    other->SetAddress(5);
    auto colour = [&](int32_t Address, int64_t Start, float Value) {
        auto* c = NewCommand<TQuovantaObjectFadeColorRGBCommand>(Manager.get());
        c->SetAddress(Address);
        c->SetStartZeit(Start);
        c->SetDauer(Second);
        for (int32_t i = 0; i < c->Num_Values(); ++i)
            c->SetValue(i, Value);
        return c;
    };
    struct Case {
        const char* Name;
        bool OtherSelected;
        float OtherValue;
        int64_t OtherStart;
        bool Grouped;
    } cases[] = {{"fade-out crossed", true, 0.0f, 14 * Second + Second / 2, true},
                 {"track not selected", false, 0.0f, 14 * Second, false},
                 {"other fade is touched", true, 1.0f, 14 * Second, false},
                 {"other fade after the fade-in", true, 0.0f, 15 * Second + Second / 2, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        auto* load = NewLoad(14 * Second, 5 * Second);
        load->SetASCTime_MoveStartZeit(Second);
        auto* in = colour(4, 14 * Second, 1.0f);
        auto* crossed = colour(5, k.OtherStart, k.OtherValue);
        auto* later = colour(5, 30 * Second, 0.0f);
        Manager->UpdateLists(true, true);
        object->SetTrackSelected(true);
        other->SetTrackSelected(k.OtherSelected);
        EXPECT_EQ(object->AutoGroupFadeCommandsOf(load), k.Grouped);
        EXPECT_EQ(in->GroupIDCount() > 0, k.Grouped);
        EXPECT_EQ(crossed->GroupIDCount() > 0, k.Grouped);
        if (k.Grouped) {
            EXPECT_EQ(in->TopGroupID(), crossed->TopGroupID());
        }
        EXPECT_EQ(later->GroupIDCount(), 0);
        EXPECT_EQ(load->GroupIDCount(), 0);
        EXPECT_FALSE(in->Selected() || crossed->Selected() || load->Selected());
        for (TCustomCommand* c : std::initializer_list<TCustomCommand*>{load, in, crossed, later})
            c->DeleteCommand();
        Manager->UpdateLists(true, true);
    }
}

} // namespace marlith::test
