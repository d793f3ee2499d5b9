// Load commands on a real object track: how they look by their width, which
// commands move along when they are dragged (with Escape and Shift), and
// what their handles do under synthetic mouse events.

#include "QuovantaTrackFixture.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Texts.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/Quovanta_ImageCache.h"
#include "model/commands/SpurPaintResources.h"
#include "model/editing/CommandList_Manager_ScalerData.h"
#include "audio/ZRL_AudioGraphicDataStreamReader.h"
#include "support/PictureCompare.h"
#include "support/WavFile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace marlith::test {

namespace {

// Shared by the key hook and the mouse helpers, and cleared before and after each test so that no
// key stays held. Reading an unknown key through [] adds it as not held.
std::map<int, bool> Down;
// Sets the top bit for a held key, as the Windows call GetAsyncKeyState does. As int16_t that is a
// negative number, so tests for the bit and tests for below zero both work.
int16_t DownKeyState(int Key) { return Down[Key] ? int16_t(0x8000) : int16_t(0); }

// At file level because the log hook is a free function with no access to the fixture. SetUp
// empties it before installing the hook, so the counts in a test cover its own lines.
QStringList LogLines;
void KeepLogLine(const QString& Line, bool) { LogLines << Line; }

// Numbers from the Windows virtual-key set, to which the 1 and 2 for the left and right mouse
// button in Mouse also belong.
constexpr int VK_SHIFT_KEY = 0x10;
constexpr int VK_ESCAPE_KEY = 0x1B;

// Answers the questions the commands ask of the running show. Single and Timeline can be changed
// by a test while the object is installed; the other answers are fixed.
class TLoadServices : public TShowModelServices {
public:
    bool SingleModeActive() const override { return Single; }
    bool XFineModeChecked() const override { return false; }
    bool IsMacroLoading() const override { return false; }
    TMehrSpurControlView* MediaManagerMehrSpurControl() const override { return Timeline; }
    bool Single = false;
    TMehrSpurControlView* Timeline = nullptr;
};

} // namespace

// Puts a real object track under a clock, a keyboard and a scale that the test controls. The hooks
// and services are global, so whatever SetUp installs has to be taken out again in TearDown.
class LoadObjectTimelineTest : public QuovantaTrackTest {
protected:
    void SetUp() override {
        QuovantaTrackTest::SetUp();
        track = dynamic_cast<TQuovantaObjectSpurControl*>(Object);
        // Fatal failures in SetUp make GoogleTest skip the test body, so no test runs with a null
        // track. TearDown is still called.
        ASSERT_NE(track, nullptr);
        // The same address is the default of Load and Fade, so their commands appear on this track
        // unless a test asks for another one.
        track->SetAddress(3);
        Down.clear();
        SetAsyncKeyStateHook(&DownKeyState);
        ApplicationActive.store(true);
        Services.Timeline = Timeline;
        SetShowModelServices(&Services);
        // The timeline reads its time from Now, which moves on when the mouse helpers advance it.
        // Results thus do not depend on how fast the machine is.
        Timeline->Clock = [this] { return Now; };
        // One pixel for every 1000 positions (0.1 ms).
        Timeline->SetPositionBereich(0, int64_t(track->width()) * 1000);
        // Has to follow the new position range. With 1000 positions of 100 ns to the pixel, a
        // second is 10,000,000 positions and 10,000 pixels.
        Timeline->Range().CalcSamplesPerPixel();
        Timeline->IdleAction(Now);
        LogLines.clear();
        SetLogDisplayHook(&KeepLogLine);
        // Kept so that a test can change single hooks on a copy and TearDown can put the whole set
        // back.
        SavedHooks = QuovantaLoadObjectPaintHooks();
    }
    // The global hooks go first and the base fixture last, so no hook still points at this fixture
    // when the track and its commands are taken down.
    void TearDown() override {
        SetQuovantaLoadObjectPaintHooks(SavedHooks);
        SetLogDisplayHook(nullptr);
        SetShowModelServices(nullptr);
        SetAsyncKeyStateHook(nullptr);
        ApplicationActive.store(false);
        Down.clear();
        QuovantaTrackTest::TearDown();
    }
    // Pos and Px turn track pixels into time positions and back. Positions keep the fine scale; a
    // pixel covers 1000 of them.
    int64_t Pos(int32_t X) const { return track->PixelToPosition(X, true); }
    int32_t Px(int64_t P) const { return track->PositionToPixel(P, true); }
    // A load command from pixel X, Width pixels wide, without load-ahead
    // time and with fade areas of a quarter each.
    TQuovantaObjectLoadObjectCommand* Load(int32_t X, int32_t Width, int32_t Address = 3) {
        auto* c = NewCommand<TQuovantaObjectLoadObjectCommand>(Manager.get());
        c->SetAddress(Address);
        c->SetStartZeit(Pos(X));
        // The length is taken between two converted pixels, so the end falls on pixel X + Width
        // whatever the conversion rounds.
        c->SetDauer(Pos(X + Width) - Pos(X));
        c->SetPreloadTime(0);
        // The fade areas are set after the length they are derived from. A width of 400 pixels
        // gives 400,000 positions and two areas of 100,000, or 100 pixels, each.
        c->SetASCTime_MoveStartZeit(c->Dauer() / 4);
        c->SetASCTime_MoveDauer(c->Dauer() / 4);
        // The lists must know the new command before its calculated positions are worked out,
        // which is why the recalculation comes last.
        Manager->UpdateLists(true, true);
        c->RecalcCalulatedPositions(true, false);
        return c;
    }
    // Takes positions, where Load takes pixels, so that tests can place a command a single
    // position beside a limit.
    TCustomCommand* Fade(int64_t Start, int64_t Dauer, int32_t Address = 3) {
        auto* c = NewCommand<TQuovantaObjectFadeColorRGBCommand>(Manager.get());
        c->SetAddress(Address);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        Manager->UpdateLists(true, true);
        return c;
    }
    int32_t LoadRowTop() const {
        return TCustomSubTrackCommand::CommandSubtrack_Top(TQuovantaObjectLoadObjectCommand::Class(), track);
    }
    int32_t LoadRowBottom() const {
        return TCustomSubTrackCommand::CommandSubtrack_Bottom(TQuovantaObjectLoadObjectCommand::Class(), track);
    }
    // A command that was not collected has no progress object. It reports cipaNull, which the
    // tests read as "not in the set".
    TCommandsInProgressAction ActionOf(const TCustomCommand* C) const {
        const TCommandsInProgressObject* o = C->CommandInProgressObject();
        return o ? o->Action : cipaNull;
    }
    void Mouse(QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Held) {
        // The key state is set before the event is sent, so code that asks for the keys while
        // handling the event sees the same buttons as the event carries.
        Down[1] = Held & Qt::LeftButton;
        Down[2] = Held & Qt::RightButton;
        QMouseEvent e(Type, QPointF(At), QPointF(track->mapToGlobal(At)), Button, Held, Qt::NoModifier);
        // sendEvent returns after the track has handled the event, so a test can read the result
        // in its next line and the event may live on the stack.
        QApplication::sendEvent(track, &e);
    }
    void Press(QPoint At, Qt::MouseButtons Buttons = Qt::LeftButton) {
        // The pointer first arrives without a button, so the track has seen it over the handle
        // before the press comes.
        Mouse(QEvent::MouseMove, At, Qt::NoButton, Qt::NoButton);
        // A Qt press event names one button as the cause and lists all that are held. With both
        // down the left one is the cause, and the right one shows in Held.
        const Qt::MouseButton first = (Buttons & Qt::LeftButton) ? Qt::LeftButton : Qt::RightButton;
        // Both buttons come down with one event when asked.
        Mouse(QEvent::MouseButtonPress, At, first, Buttons);
        Now += 300;
    }
    void MoveTo(QPoint At, Qt::MouseButtons Held = Qt::LeftButton) { Mouse(QEvent::MouseMove, At, Qt::NoButton, Held); }
    void Release(QPoint At) {
        // Leaves no button held, so a press with both buttons is also ended by this one event.
        Mouse(QEvent::MouseButtonRelease, At, Qt::LeftButton, Qt::NoButton);
        Now += 300;
    }
    // A left drag: pressed at From, anchored one pixel on, then at To.
    void Drag(QPoint From, QPoint To) {
        // The first move goes one pixel in the direction of the drag and sets the anchor; the
        // second covers the rest of the way in one step.
        Press(From);
        MoveTo(From + QPoint(To.x() >= From.x() ? 1 : -1, 0));
        MoveTo(To);
        Release(To);
    }
    // Selects C alone and makes it the command the mouse works on.
    void Choose(TQuovantaObjectLoadObjectCommand* C) {
        // Selecting comes after the general deselect, and the lists are updated last so that they
        // reflect the new selection and the new actual command.
        Manager->UnSelectAll();
        C->SetSelected(true);
        Manager->SetActualCommand(C);
        Manager->UpdateLists(true, true);
    }

    // Borrowed from the Object of the base fixture. It may be used until the base TearDown has
    // run.
    TQuovantaObjectSpurControl* track = nullptr;
    TLoadServices Services;
    int64_t Now = 10000;
    TQuovantaLoadObjectPaintHooks SavedHooks;
};

// ---------------------------------------------------------------------------
// Drawing

TEST_F(LoadObjectTimelineTest, LoadCommandsShowWhatRoomAllowsOnTheRealTrack) {
    // Starts from the saved hooks and replaces one of them, so everything else is drawn as usual.
    TQuovantaLoadObjectPaintHooks hooks = SavedHooks;
    hooks.EffectFailed = [](const QString& File) { return File.endsWith(QStringLiteral("broken.fx")); };
    SetQuovantaLoadObjectPaintHooks(hooks);
    struct TCase {
        int32_t X, Width, ImageForm;
        uint32_t LoadMS;
        QString Caption;
    };
    // Forms: 3 shows nothing, 6 is "Transformation: XZ-Ball", 0 is
    // "Modification: Vertex-positions". One millisecond is ten pixels.
    const std::vector<TCase> cases = {
        {10, 5, 6, 0, QString()},
        {30, 6, 6, 0, QStringLiteral("BF: XZ-Ball")},
        {50, 16, 6, 1, QStringLiteral("BF: XZ-Ball")},
        {80, 40, 6, 0, QStringLiteral("BF: XZ-Ball")},
        {300, 150, 0, 1, QStringLiteral("BF: Vertex-positions  FX: Glow")},
        {470, 100, 3, 61000, QString()},
    };
    std::vector<TQuovantaObjectLoadObjectCommand*> loads;
    for (const TCase& c : cases) {
        TQuovantaObjectLoadObjectCommand* l = Load(c.X, c.Width);
        // Checks the scale before anything is drawn: the captions depend on the width in pixels,
        // so a command one pixel off would test a different case.
        ASSERT_EQ(Px(l->GetMaxPosition()) - Px(l->StartZeit()), c.Width);
        l->EditSettings().ImageForm = c.ImageForm;
        // No loading takes place here. The load times are written by hand, and the bars are drawn
        // from them.
        l->Statistics.Time_LastLoading_Complete = c.LoadMS;
        l->Statistics.Time_LastLoading_LoadingOnly = c.LoadMS / 2;
        loads.push_back(l);
    }
    // The 40-pixel command is selected and actual: it shows its handles.
    Choose(loads[3]);
    TQuovantaObjectLoadObjectCommand* wide = loads[4];
    // Adds 150 pixels, or 15 ms, in front of the command at pixel 300, so its load-ahead starts at
    // pixel 150.
    wide->SetPreloadTime(Pos(150) - Pos(0));
    wide->EditSettings().ShaderRendering = true;
    wide->EditSettings().ShaderFile = QStringLiteral("/shows/broken.fx");
    wide->EditSettings().ShaderTechniqueToUse = QStringLiteral("Glow");
    wide->SetComment(QStringLiteral("cue 12"));
    wide->SetCommentColor(0x00C0FF);
    for (TQuovantaObjectLoadObjectCommand* l : loads)
        l->RecalcCalulatedPositions(true, false);
    ASSERT_GT(wide->PreloadTime(), 0);

    // The captions checked below are those of the last painting, so the track has to be painted
    // before they are read.
    track->update();
    QApplication::processEvents();
    const QImage image = track->grab().toImage();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(loads[i]->LastCaptionText(), cases[i].Caption) << "command " << i;
    // A load of 1 ms from the load-ahead start ended before the wide
    // command's start (green) but after the start of the 16-pixel one
    // (red); the 61 s load draws no bar.
    const int32_t top = LoadRowTop() + 1;
    // One millisecond is ten pixels, so this bar covers pixels 150 to 160 and is sampled at 154.
    // It ends far ahead of the start at pixel 300.
    const QRgb inTime = image.pixel(Px(wide->GetMinPosition()) + 4, top + 1);
    EXPECT_GT(qGreen(inTime), qRed(inTime)) << std::hex << inTime;
    // This command starts at pixel 50 and has no load-ahead time. Its bar runs on to about pixel
    // 60, and pixel 58 lies within it.
    const QRgb late = image.pixel(58, top + 1);
    EXPECT_GT(qRed(late), qGreen(late)) << std::hex << late;
    const QString reference = QStringLiteral(MARLITH_FIXTURES_DIR "/scene/load_commands_by_width.png");
    // With the variable set, the picture is saved first and then compared with itself. Such a run
    // renews the reference, and its real checks are the captions and the two bar colours.
    if (!qEnvironmentVariableIsEmpty("MARLITH_WRITE_REFERENCES"))
        image.save(reference);
    QString report;
    EXPECT_TRUE(PicturesMatch(image, QImage(reference), QStringLiteral("load_commands_by_width"), &report))
        << report.toStdString();
}

// A stereo 16-bit wave file: the left channel at LeftPeak, the right at
// RightPeak of full scale.
void WriteStereoWav(const QString& Path, int Rate, int64_t Frames, double LeftPeak, double RightPeak) {
    QByteArray data;
    for (int64_t f = 0; f < Frames; ++f)
        for (const double peak : {LeftPeak, RightPeak}) {
            // A square wave: every millisecond reaches the peak.
            const int16_t v = int16_t(std::lround((f % 8 < 4 ? peak : -peak) * 32767.0));
            data.append(reinterpret_cast<const char*>(&v), 2);
        }
    ASSERT_TRUE(WriteWavFile(Path, data, 2, Rate, 16));
}

// A load command streaming a generated stereo clip whose overview the
// builder made from the file.
class LoadObjectWaveformTest : public LoadObjectTimelineTest {
protected:
    // Sets up the overview builder on top of the track fixture. The builder has to exist before a
    // clip asks for its overview.
    void SetUp() override {
        LoadObjectTimelineTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        TAudioGraphicDataHooks hooks;
        // These four answers let the builder work without a running application: started, not
        // playing, every drive allowed and not closing.
        hooks.Started = [] { return true; };
        hooks.Playing = [] { return false; };
        hooks.AllowedDrive = [](const QString&) { return true; };
        hooks.Closing = [] { return false; };
        Builder = std::make_unique<TZRL_AudioGraphicDataStreamReaderManager>(hooks);
        // The builder publishes itself when it is constructed. The pointer is checked here because
        // the commands are not handed the builder in any other way.
        ASSERT_EQ(PublishedAudioGraphicDataStreamReaderManager(), Builder.get());
        // Colours found nowhere else on the track.
        TQuovantaLoadObjectPaintHooks paint = SavedHooks;
        // The keys are compared by text and not by address. Any other key gets an invalid QColor.
        // The colours are static constants, so the function captures nothing.
        paint.Color = [](const char* Key) {
            if (std::strcmp(Key, "clAudioGraphicData_Master") == 0)
                return QColor(MasterColour);
            if (std::strcmp(Key, "clAudioGraphicData_Channels") == 0)
                return QColor(ChannelsColour);
            return QColor();
        };
        SetQuovantaLoadObjectPaintHooks(paint);
    }
    void TearDown() override {
        // The clips are updated while the builder still exists, then the builder goes, and the
        // base fixture comes last, since Clips holds borrowed pointers to commands that must still
        // be alive in this loop.
        for (TQuovantaObjectLoadObjectCommand* l : Clips)
            l->AudioGraphicData_Update();
        Builder.reset();
        LoadObjectTimelineTest::TearDown();
    }
    // A clip command from pixel X, Width pixels wide, whose overview is built.
    TQuovantaObjectLoadObjectCommand* Clip(int32_t X, int32_t Width, double LeftPeak, double RightPeak) {
        // The running number keeps a second clip from overwriting the first one's file: clip0.wav,
        // clip1.wav and so on.
        const QString file = Dir.filePath(QStringLiteral("clip%1.wav").arg(Clips.size()));
        // 16,000 frames at 8000 per second are two seconds. Even the 6000-pixel command shows just
        // 600 ms, so the sound reaches beyond its end.
        WriteStereoWav(file, 8000, 8000 * 2, LeftPeak, RightPeak);
        TQuovantaObjectLoadObjectCommand* l = Load(X, Width);
        l->StreamingMediaDataObject()->SetSourceName(file);
        l->SetStreamAudio(true);
        // Comes after the source and the audio flag, because this call asks for the overview of
        // the sound that is set at that moment.
        l->AudioGraphicData_Update();
        Clips.push_back(l);
        // Measured with the real steady clock, since the overview is read in real time and Now
        // does not advance by itself. After 30 seconds the loop gives up.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(l->AudioGraphicDataStreamReader() && l->AudioGraphicDataStreamReader()->DataAvailable()) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Repeats the loop's condition so that running out of time is recorded as a failure. The
        // command is returned either way.
        EXPECT_TRUE(l->AudioGraphicDataStreamReader() && l->AudioGraphicDataStreamReader()->DataAvailable());
        return l;
    }
    // The rows of column X (from Top to Bottom) in the waveform's colour.
    static int32_t WaveRows(const QImage& Image, int32_t X, int32_t Top, int32_t Bottom, QRgb Colour) {
        // Counts exact matches, both end rows included, and ignores the alpha byte. Pixels in
        // which the wave colour is mixed with another do not count.
        int32_t n = 0;
        for (int32_t y = Top; y <= Bottom; ++y)
            n += (Image.pixel(X, y) & 0xFFFFFF) == (Colour & 0xFFFFFF);
        return n;
    }
    static constexpr QRgb MasterColour = 0xFFFF00FF;
    static constexpr QRgb ChannelsColour = 0xFF00FFFF;
    QTemporaryDir Dir;
    std::unique_ptr<TZRL_AudioGraphicDataStreamReaderManager> Builder;
    // Not owned: the commands belong to the manager of the fixture. The list serves the file names
    // and the last update in TearDown.
    std::vector<TQuovantaObjectLoadObjectCommand*> Clips;
};

TEST_F(LoadObjectWaveformTest, AWideCommandDrawsItsWaveformToItsEnd) {
    // Wider than one read of the overview: the track is made wide enough to
    // show all of it.
    Sheet->resize(6400, 900);
    QApplication::processEvents();
    // The command takes pixels 20 to 6020 and column 6021 is sampled as well, so a narrower track
    // would make the picture checks meaningless.
    ASSERT_GT(track->width(), 6100);
    // SetUp fitted the range to the old width. It has to be set again before Clip is called,
    // because Load turns pixels into positions with the current scale.
    Timeline->SetPositionBereich(0, int64_t(track->width()) * 1000);
    Timeline->Range().CalcSamplesPerPixel();
    Timeline->IdleAction(Now);
    TQuovantaObjectLoadObjectCommand* l = Clip(20, 6000, 0.5, 0.5);
    ASSERT_EQ(Px(l->GetMaxPosition()) - Px(l->StartZeit()), 6000);
    track->update();
    QApplication::processEvents();
    const QImage image = track->grab().toImage();
    const QRgb wave = MasterColour;
    const int32_t top = LoadRowTop() + 1, bottom = LoadRowBottom() - 1;
    // Half of full scale: half the row's height, in every column up to the
    // last one and nothing right of it.
    const int32_t half = (bottom - top) / 2;
    // Columns count from the command's left edge at pixel 20, so 5999 is its last one. The
    // tolerance of one row allows for rounding of the peak and of the row's height.
    for (const int32_t x : {20 + 1000, 20 + 4096, 20 + 4097, 20 + 5000, 20 + 5999})
        EXPECT_NEAR(WaveRows(image, x, top, bottom, wave), half, 1) << "column " << x;
    EXPECT_EQ(WaveRows(image, 20 + 6001, top, bottom, wave), 0);
}

// The volume row splits its height among the output channels. The test counts coloured rows per
// band, first with the plain sound and then with volumes applied.
TEST_F(LoadObjectWaveformTest, EachOutputChannelHasABandInTheVolumeRow) {
    const TCommandClass volumeClass = TQuovantaAudioVolumeCommand::Class();
    // The audio-volume row is the one below the load commands' row.
    track->SubTrackSettings()->SetSubTrackVisible(2, true);
    // The row's position changes with the visible rows, so pending events run before it is read.
    // The check that follows confirms that row 2 is the one of the volume class.
    QApplication::processEvents();
    ASSERT_TRUE(TCustomSubTrackCommand::CommandSubtrack_Visible(volumeClass, track));
    const int32_t rowTop = TCustomSubTrackCommand::CommandSubtrack_Top(volumeClass, track);
    const int32_t height = TCustomSubTrackCommand::CommandSubtrack_Bottom(volumeClass, track) - rowTop;
    // Two output channels: the left band over the right one.
    const int32_t bandHeight = height / 2;
    // Both end rows are counted. With a height of 41 the bands begin 0 and 20 rows down and are 20
    // high, so row 20 belongs to both counts, one reason for the tolerance in check.
    const auto bandRows = [&](const QImage& Image, int32_t X, int32_t Band) {
        const int32_t bandTop = rowTop + int32_t(Band * (double(height) / 2.0));
        return WaveRows(Image, X, bandTop, bandTop + bandHeight, ChannelsColour);
    };
    // Left at 0.8, right at 0.3 of full scale; the fade areas are the
    // first and last 100 pixels.
    TQuovantaObjectLoadObjectCommand* l = Clip(20, 400, 0.8, 0.3);
    const auto grab = [&] {
        track->update();
        QApplication::processEvents();
        return track->grab().toImage();
    };
    // The command covers pixels 20 to 420, so 220 is its centre, well away from the fade areas
    // that end at 120 and begin at 320.
    const int32_t middle = 220;
    struct TBand {
        const char* What;
        int32_t X, Band;
        double Level;
    };
    const auto check = [&](const QImage& Image, const std::vector<TBand>& Bands) {
        for (const TBand& b : Bands) {
            // A line of h + 1 rows from the band's bottom; peaks are stored
            // in steps of 1/200.
            const int32_t rows = bandRows(Image, b.X, b.Band);
            // A band height of 20 at level 0.8 gives 16 + 1 = 17 rows. Silence is a case of its
            // own, because no line is drawn and the extra row would be wrong.
            EXPECT_NEAR(rows, b.Level > 0 ? int32_t(bandHeight * b.Level) + 1 : 0, 1) << b.What;
        }
    };
    // Pixel 70 is 50 pixels into a fade-in of 100, so the left level there is 0.8 * 0.5 = 0.4.
    // Pixel 430 lies ten pixels beyond the end.
    const QImage plain = grab();
    check(plain, {{"left", middle, 0, 0.8},
                  {"right", middle, 1, 0.3},
                  {"left halfway into the fade-in", 70, 0, 0.4},
                  {"right of the command", 430, 0, 0.0}});

    // A volume point halves the right channel and silences the left; the
    // master volume of the media doubles what is left.
    auto* point = NewCommand<TQuovantaAudioVolumeCommand>(Manager.get());
    point->SetAddress(3);
    // Position 0 lies ahead of the clip, so the point's values hold over its whole length.
    point->SetStartZeit(0);
    point->SetValue(0, 0.0f);
    point->SetValue(1, 0.5f);
    Manager->UpdateLists(true, true);
    // On the right the two factors cancel out, 0.3 * 0.5 * 2 = 0.3, so the band keeps its height.
    // On the left the product stays 0 whatever the factor.
    l->StreamingMediaDataObject()->SetAudioMasterVolumeFactor(2.0);
    check(grab(), {{"left silenced", middle, 0, 0.0}, {"right halved and doubled", middle, 1, 0.3}});
}

// ---------------------------------------------------------------------------
// Hint

TEST_F(LoadObjectTimelineTest, TheHintSummarisesWhatTheCommandLoads) {
    // The pictures are loaded through this global manager, so it has to exist before Reload and
    // stay until the command that uses them is deleted.
    ASSERT_TRUE(Initialize_GlobalImageDateiManager());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a real file because the hint reports the size of the loaded picture. A failed save is
    // an EXPECT, since ASSERT cannot be used in a function that returns a value.
    const auto picture = [&](const char* Name, int W, int H) {
        QImage img(W, H, QImage::Format_ARGB32);
        img.fill(qRgba(200, 100, 50, 255));
        const QString path = dir.filePath(QLatin1String(Name));
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    };
    TQuovantaObjectLoadObjectCommand* l = Load(100, 200);
    TQuovantaLoadObjectSettings& s = l->EditSettings();
    s.CurvilinearProjection = 2;
    s.ImageForm = 6;
    s.ImageTouchFromOutside = true;
    s.NumSubQuadratsPerTextureY = 3;
    // Slot 0 is listed as "Image" in the hint, slots 1 and 2 as "Mask 1" and "Mask 2". The third
    // stays empty and must still get its line.
    TQuovantaObjectLoadObject_ImageSlot& image = s.ImageData[0];
    image.ImageInfos.RGBFileName = picture("wide.png", 200, 100);
    image.ImageInfos.AlphaFileName = picture("wide_alpha.png", 200, 100);
    image.ImageInfos.ModulateAlphaImageWithRGB = true;
    image.ImageInfos.ImageAlphaCalcMethod = acmEqualColorG;
    // The index is a power of two: 8 gives the 256 x 256 of the expected text, and 6 for the mask
    // gives 64 x 64.
    image.ImageTextureSize_Index = 8;
    image.ImageMipmapCount = 4;
    image.ImageAspectRatioType = 0; // of the picture
    TQuovantaObjectLoadObject_ImageSlot& mask = s.ImageData[1];
    mask.ImageInfos.RGBFileName = picture("mask.png", 64, 128);
    mask.ImageInfos.MirrorBordersRGB = true;
    mask.ImageInfos.ImageAlphaZeroIfNeighborPixelZero = true;
    mask.ImageTextureSize_Index = 6;
    mask.ImageMipmapCount = 0;
    // Makes the 64 x 128 picture square. The hint then has to name both sizes, the loaded 64 x 64
    // and the original one.
    mask.ImageAspectRatioType = 3; // quadratic
    mask.ImageInfos.ImageAlphaCalcMethod = acmImage;
    l->Reload(false, false);
    // Stops here if a picture did not load, because the hint would then give the bare file names
    // and the long comparison below would fail for a misleading reason.
    ASSERT_TRUE(l->Image(0) && l->Image(0)->Image());
    ASSERT_TRUE(l->Image(1) && l->Image(1)->Image());

    const QString text = l->GetModeDescription(msmQuovantaObjectLoadObjectMovePreloadTime, {gmdlMiddle});
    const QString expected = QStringLiteral(
        "\r\nForce CurvilinearProjection OFF"
        "\r\nForm: Transformation: XZ-Ball"
        "\r\nImage: wide.png (200x100)  BIG scaling (Touch from outside)  Mipmaps: 4"
        "\r\n  Texture-field size:  256 x 256"
        "\r\n  Y-sub-quaders: 3"
        "\r\n  Aspect ratio: 2 (unchanged)"
        "\r\n  Borders: ON (Black)"
        "\r\n  Alpha-image: wide_alpha.png (Size: 200x100)"
        "\r\n  Image is modulated with alpha-image"
        "\r\n  Color-map: A = G"
        "\r\nMask 1: mask.png (64x64) (Original: 64x128)"
        "\r\n  MaskSize:  64 x 64"
        "\r\n  Aspect ratio: 1 (quadratic)"
        "\r\n  Color-map: Image-Alpha"
        "\r\n  Mask alpha is zero if any neighboring pixel is zero"
        "\r\nMask 2: ");
    // Compared from the end, so whatever the hint says ahead of these lines is left open.
    EXPECT_TRUE(text.endsWith(expected)) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Force CurvilinearProjection")), 1) << "each line once";

    // A video on the image slot names the medium on its own line, with the
    // aspect of the video; the world's ratio is written unstripped, as
    // FloatToStrDot pads it.
    l->StreamingMediaDataObject()->SetSourceName(QStringLiteral("/shows/clip.mkv"));
    // The references image and s still point into the command's settings, so a change shows in the
    // next hint without another Reload.
    image.VideoPlayback = true;
    EXPECT_TRUE(l->GetModeDescription(msmQuovantaObjectLoadObjectMovePreloadTime, {gmdlMiddle})
                    .contains(QStringLiteral("\r\nImage: \r\n  Show video: /shows/clip.mkv\r\n  Texture-field size:  "
                                             "256 x 256\r\n  Y-sub-quaders: 3\r\n  Aspect ratio: 1 (unchanged)")));
    image.ImageAspectRatioType = 1;
    s.ImageWorldAspectRatio = 1.5f;
    EXPECT_TRUE(l->GetModeDescription(msmQuovantaObjectLoadObjectMovePreloadTime, {gmdlMiddle})
                    .contains(QStringLiteral("\r\n  Aspect ratio: 001.5000000 (world)\r\n")));

    // A picture that is not loaded gives its file name alone; a device
    // drawing one texture at a time marks both masks.
    TQuovantaObjectLoadObjectCommand* plain = Load(400, 100);
    // Reload is not called for this command, so it has a file name but no picture whose size could
    // be shown.
    plain->EditSettings().ImageData[0].ImageInfos.RGBFileName = QStringLiteral("/shows/missing.png");
    EXPECT_TRUE(plain->GetModeDescription(msmQuovantaObjectLoadObjectMovePreloadTime, {gmdlMiddle})
                    .endsWith(QStringLiteral("\r\nImage: missing.png\r\nMask 1: \r\nMask 2: ")));
    // The command goes before the image manager, so that no loaded picture is still in use when
    // the manager is finalized.
    Manager->UnSelectAll();
    l->DeleteCommand();
    Manager->UpdateLists(true, true);
    Finalize_GlobalImageDateiManager();
}

// ---------------------------------------------------------------------------
// Auto-select

TEST_F(LoadObjectTimelineTest, DraggingTheStartCollectsTheCommandsAroundTheFadeInEnd) {
    // With 400 pixels the fade-in ends 100,000 positions after the start and the fade-out begins
    // 300,000 after it. The cases are placed around these two points.
    TQuovantaObjectLoadObjectCommand* l = Load(100, 400);
    const int64_t s = l->StartZeit();
    const int64_t f1 = l->ASC_Position_MoveStartZeit();
    const int64_t f2 = l->ASC_Position_MoveDauer();
    const int64_t unit = 1000;
    struct TCase {
        const char* What;
        int64_t Start, End;
        TCommandsInProgressAction Expected;
    };
    // The tolerance behind the fade-in end is 5000 positions, five pixels here, and includes its
    // limit: 5000 is collected and 5001 is not. A command that spans the point has its start
    // moved, while its end stays.
    const std::vector<TCase> cases = {
        {"ends before the fade-in end", s, f1 - unit, cipaMoveCommand},
        {"reaches over the fade-in end", s + unit, f1 + 50 * unit, cipaMoveStartZeit},
        {"starts within the tolerance after it", f1 + 5000, f1 + 60 * unit, cipaMoveCommand},
        {"starts beyond the tolerance", f1 + 5001, f1 + 70 * unit, cipaNull},
        {"lies in the fade-out area", f2 + unit, l->GetMaxPosition(), cipaNull},
    };
    std::vector<TCustomCommand*> fades;
    for (const TCase& c : cases)
        fades.push_back(Fade(c.Start, c.End - c.Start, 3));
    Choose(l);
    TQuovantaObjectLoadObjectCommand::BuildCommandsInProgressList(l, msmMoveStartZeit);
    EXPECT_EQ(ActionOf(l), cipaMoveStartZeit);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ActionOf(fades[i]), cases[i].Expected) << cases[i].What;
    // Exactly one such line shows that the collecting ran once and to its end, without a cancel.
    EXPECT_TRUE(LogLines.filter(QStringLiteral("ASC finished OK...")).size() == 1) << LogLines.join('\n').toStdString();

    // The edit modes that move no edge collect nothing; an unselected load
    // command owns an empty set.
    for (TMehrSpurmodus mode : {msmQuovantaObjectLoadObject_Move_FadeInArea, msmQuovantaObjectLoadObject_Move_FadeoutArea,
                                msmQuovantaObjectLoadObject_Move_StreamingMedia_PlayfromPosition,
                                msmQuovantaObjectLoadObject_Move_StreamingMedia_PlaytoPosition,
                                msmQuovantaObjectLoadObject_Move_StreamingMedia_Playbackrate,
                                msmQuovantaObjectLoadObject_Move_StreamingMedia_Volume}) {
        TQuovantaObjectLoadObjectCommand::BuildCommandsInProgressList(l, mode);
        EXPECT_EQ(Manager->CommandsInProgressCount(), 0) << int(mode);
    }
    l->SetSelected(false);
    TQuovantaObjectLoadObjectCommand::BuildCommandsInProgressList(l, msmMoveStartZeit);
    EXPECT_EQ(Manager->CommandsInProgressCount(), 0);
    // The owner is kept although the set is empty, which lets the manager tell an empty result for
    // this command from one that belongs to another.
    EXPECT_TRUE(Manager->IsCommandsInProgressOwner(l));
}

TEST_F(LoadObjectTimelineTest, ACandidateMustStartStrictlyAfterTheWindowsLowerEnd) {
    for (const bool previousEndsThere : {false, true}) {
        // Each pass gets an empty manager, so commands of the first pass cannot influence the
        // second.
        Manager = std::make_unique<TCommandListmanager>(&Project);
        Timeline->SetCommandListManager(Manager.get());
        if (previousEndsThere)
            Load(40, 60); // ends exactly at the next one's first position
        TQuovantaObjectLoadObjectCommand* l = Load(100, 300);
        // Starts at the very first position of the load command. The earlier command, from pixel
        // 40 and 60 wide, ends at that same position, which then is the window's lower end and
        // shuts the fade out.
        TCustomCommand* f = Fade(l->GetMinPosition(), 10000, 3);
        Choose(l);
        TQuovantaObjectLoadObjectCommand::BuildCommandsInProgressList(l, msmMoveCommand);
        EXPECT_EQ(ActionOf(f) != cipaNull, !previousEndsThere) << "previous ends there: " << previousEndsThere;
    }
}

TEST_F(LoadObjectTimelineTest, AFadeCommandSelectedWithTheBaseMakesItsLoadCommandAnExecuter) {
    TQuovantaObjectLoadObjectCommand* base = Load(100, 200);
    TQuovantaObjectLoadObjectCommand* other = Load(400, 400);
    // Late in the other load command: that command's end moves; early in
    // it: its start.
    for (const bool late : {true, false}) {
        // Three quarters into the other command is where its fade-out begins, so its end has to
        // follow the fade. 1000 positions after its start is one pixel into the fade-in, so its
        // start follows.
        const int64_t at = late ? other->StartZeit() + other->Dauer() * 3 / 4 : other->StartZeit() + 1000;
        TCustomCommand* fade = Fade(at, other->Dauer() / 8);
        Choose(base);
        // Multi-selection is on just for this one call, so the fade joins the base instead of
        // replacing it. The check on base below confirms that.
        Manager->MultiSelect = true;
        fade->SetSelected(true);
        Manager->MultiSelect = false;
        Manager->UpdateLists(true, true);
        ASSERT_TRUE(base->Selected());
        TQuovantaObjectLoadObjectCommand::BuildCommandsInProgressList(base, msmMoveCommand);
        EXPECT_EQ(ActionOf(other), late ? cipaMoveDauer : cipaMoveStartZeit) << "late: " << late;
        EXPECT_EQ(ActionOf(base), cipaMoveCommand);
        // The fade stays in the project but leaves the selection, so the second pass works with
        // its own fade.
        fade->SetSelected(false);
    }
}

// Cancelling ends the search for further commands, yet the dragged command must still know its
// neighbours. The test checks the stored limit first and then a drag that runs against it.
TEST_F(LoadObjectTimelineTest, EscapeCancelsTheRunButTheNextDragKeepsItsLimits) {
    TQuovantaObjectLoadObjectCommand* before = Load(20, 60);
    TQuovantaObjectLoadObjectCommand* l = Load(100, 300);
    Fade(l->StartZeit(), 20000, 3);
    Choose(l);
    Down[VK_ESCAPE_KEY] = true;
    TQuovantaObjectLoadObjectCommand::BuildCommandsInProgressList(l, msmMoveStartZeit);
    // Released before the drag, so Escape affects the collecting and nothing after it.
    Down[VK_ESCAPE_KEY] = false;
    EXPECT_EQ(LogLines.filter(QStringLiteral("ASC canceled...")).size(), 1) << LogLines.join('\n').toStdString();
    ASSERT_EQ(ActionOf(l), cipaMoveStartZeit);
    // The limits of the collected command were computed: a drag far to the
    // left stops at the previous command's end.
    EXPECT_EQ(l->CommandInProgressObject()->CheckPositionData.PrevCommand, before);
    // Would take the start from pixel 100 to position 0, past the earlier command that ends at
    // pixel 80.
    int64_t dx = -l->StartZeit();
    int32_t dy = 0;
    Manager->ProcessCommandsInProgress(l, msmMoveStartZeit, dx, dy);
    EXPECT_GE(l->StartZeit(), before->GetMaxPosition());
}

TEST_F(LoadObjectTimelineTest, ShiftInSingleModeClearsTheCollection) {
    TQuovantaObjectLoadObjectCommand* l = Load(100, 300);
    TCustomCommand* f = Fade(l->StartZeit(), 20000, 3);
    Choose(l);
    // The result tells whether a set was collected. This first call is the normal case against
    // which the two calls with Shift are compared.
    EXPECT_TRUE(TQuovantaObjectLoadObjectCommand::UpdateCommandsInProgressList(l, msmMoveStartZeit));
    EXPECT_EQ(ActionOf(f), cipaMoveCommand);
    Services.Single = true;
    // Stays held to the end of the test, so the last two calls differ in the single mode alone.
    Down[VK_SHIFT_KEY] = true;
    EXPECT_FALSE(TQuovantaObjectLoadObjectCommand::UpdateCommandsInProgressList(l, msmMoveStartZeit));
    EXPECT_EQ(Manager->CommandsInProgressCount(), 0);
    // Shift in group mode collects again, the fade command included.
    Services.Single = false;
    EXPECT_TRUE(TQuovantaObjectLoadObjectCommand::UpdateCommandsInProgressList(l, msmMoveStartZeit));
    EXPECT_EQ(ActionOf(f), cipaMoveCommand);
}

// ---------------------------------------------------------------------------
// Editing with the mouse

TEST_F(LoadObjectTimelineTest, ANarrowCommandOffersOnlyItsStartZone) {
    // The press lands on the same handle that gives the fade-in scaling on the 400-pixel command
    // in the next test. At 39 pixels the start zone has to win.
    TQuovantaObjectLoadObjectCommand* l = Load(100, 39);
    Choose(l);
    const QPoint fadeInStart = l->Rect_Anfasser_FadeInArea_Start(track).center();
    Press(fadeInStart);
    EXPECT_EQ(track->GetMehrSpurModus(), msmMoveStartZeit);
    Release(fadeInStart);
}

TEST_F(LoadObjectTimelineTest, HandlePressesAndDragsChangeTheFadeAreas) {
    TQuovantaObjectLoadObjectCommand* l = Load(100, 400);
    Choose(l);
    // A press on the fade-in start without fade-in gives it one unit.
    l->SetASCTime_MoveStartZeit(0);
    // The fade time was changed directly, so the times are checked again before the handle's
    // rectangle is asked for. The same step follows the later change.
    l->CheckCommandsInProgressTimes();
    const QPoint inStart = l->Rect_Anfasser_FadeInArea_Start(track).center();
    Press(inStart);
    EXPECT_EQ(track->GetMehrSpurModus(), msmQuovantaObjectLoadObject_Scale_FadeInArea_Start);
    // One position, a hundredth of a microsecond times ten, is too short to see but makes the
    // fade-in exist, so that it can be scaled from there.
    EXPECT_EQ(l->ASCTime_MoveStartZeit(), 1);
    Release(inStart);

    // Both buttons on the fade-out end move the whole fade-out area.
    const QPoint outEnd = l->Rect_Anfasser_FadeOutArea_End(track).center();
    Press(outEnd, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(track->GetMehrSpurModus(), msmQuovantaObjectLoadObject_Move_FadeoutArea);
    Release(outEnd);

    // The fade-in end dragged past the fade-out start stops one unit before.
    l->SetASCTime_MoveStartZeit(l->Dauer() / 4);
    l->CheckCommandsInProgressTimes();
    // The presses above may have left steps of their own. Emptied here, the list holds what the
    // one drag adds.
    Project.UndoSteps.clear();
    const QPoint inEnd = l->Rect_Anfasser_FadeInArea_End(track).center();
    // Aims two pixels before the command's end, deep inside the fade-out area, so the limit and
    // not the mouse decides where the drag stops.
    Drag(inEnd, QPoint(Px(l->GetMaxPosition()) - 2, inEnd.y()));
    EXPECT_EQ(l->ASC_Position_MoveStartZeit(), l->ASC_Position_MoveDauer() - 1);
    // The drag sends two moves but must leave one undo step.
    EXPECT_EQ(Project.UndoSteps, QStringList{QStringLiteral("LoadObject command: Scale fade-in-area endpos")});
}

TEST_F(LoadObjectTimelineTest, MediaHandlesStepByTenPixels) {
    TQuovantaObjectLoadObjectCommand* l = Load(100, 400);
    TZRL_StreamingMediaDataObject* media = l->StreamingMediaDataObject();
    media->SetSourceName(QStringLiteral("/shows/clip.mkv"));
    l->SetStreamVideo(true);
    l->SetStreamAudio(true);
    // The media handles belong to a command that plays something, so a source and both streams are
    // required before their rectangles are used.
    ASSERT_TRUE(l->StreamAudio() && l->StreamVideo());
    ASSERT_FALSE(media->SourceName().isEmpty());
    Choose(l);
    // Play from: 25 pixels left of the handle are two steps of 1 s.
    const int64_t from = media->PlayFromPos();
    const QRect playFrom = l->Rect_Anfasser_StreamingMedia_PlayFrom(track);
    Press(playFrom.topLeft() + QPoint(1, 1));
    EXPECT_EQ(track->GetMehrSpurModus(), msmQuovantaObjectLoadObject_Move_StreamingMedia_PlayfromPosition);
    // Dragging to the left raises the start position, and just whole steps of ten pixels count, so
    // the remainder changes nothing.
    MoveTo(QPoint(playFrom.left() - 25, playFrom.top() + 1));
    // The button is let go back at the handle and not where the drag ended. The two steps remain,
    // so the value comes from the move and the release does not set it anew.
    Release(QPoint(playFrom.left(), playFrom.top() + 1));
    EXPECT_EQ(media->PlayFromPos() - from, 2 * 10000000);

    // Volume: 9 pixels up change nothing, 10 add one hundredth.
    const QRect volume = l->Rect_Anfasser_StreamingMedia_Volume(track);
    const double v = media->AudioMasterVolumeFactor();
    const QPoint at = volume.topLeft() + QPoint(1, 1);
    Press(at);
    ASSERT_EQ(track->GetMehrSpurModus(), msmQuovantaObjectLoadObject_Move_StreamingMedia_Volume);
    MoveTo(at - QPoint(0, 9));
    EXPECT_DOUBLE_EQ(media->AudioMasterVolumeFactor(), v);
    // Just one pixel from the last move but ten from the press: the distance is measured from
    // where the button went down, so small moves add up.
    MoveTo(at - QPoint(0, 10));
    EXPECT_NEAR(media->AudioMasterVolumeFactor(), v + 0.01, 1e-9);
    Release(at);
}

TEST_F(LoadObjectTimelineTest, TheDropTargetNeedsTwoOfItsWidths) {
    // Falls back to 12 pixels when the picture of the drop target is not loaded, so the two widths
    // below fit either case.
    const int32_t wd = SpurPaintResources().AnfasserDropTarget.isNull() ? 12 : SpurPaintResources().AnfasserDropTarget.width();
    // One pixel short of twice the width, against exactly twice for the next command: the limit
    // itself still gets the target.
    TQuovantaObjectLoadObjectCommand* narrow = Load(100, 2 * wd - 1);
    TQuovantaObjectLoadObjectCommand* wide = Load(200, 2 * wd);
    EXPECT_TRUE(narrow->Rect_DropTarget(track).isEmpty());
    const QRect r = wide->Rect_DropTarget(track);
    // QRect::right() is the last column inside the rectangle, so one is added to compare it with
    // the command's end.
    EXPECT_EQ(r.right() + 1, Px(wide->GetMaxPosition()));
    EXPECT_EQ(r.width(), wd);
    EXPECT_EQ(r.top(), LoadRowTop());
}

TEST_F(LoadObjectTimelineTest, ALinkFollowsItsTargetWhenCommandsMove) {
    TQuovantaObjectLoadObjectCommand* target = Load(100, 300, 5);
    TQuovantaObjectLoadObjectCommand* viewer = Load(100, 300, 4);
    // The link is a distance in addresses: the viewer at 4 reaches the target at 5 with 1.
    // UpdateConnections then notes the target, so the distance can be worked out again after a
    // move.
    viewer->SetIndexObjectToDraw(1);
    viewer->UpdateConnections();
    target->UpdateConnections();
    // Both move two addresses down together.
    target->SetAddress(7);
    viewer->SetAddress(6);
    Manager->UpdateLists(true, true);
    // Receives the number of addresses the viewer has moved, here from 4 to 6. The target went
    // from 5 to 7, so the distance stays 1.
    viewer->CheckConnections(2);
    EXPECT_EQ(viewer->Settings().IndexObjectToDraw, 1);
    // The viewer alone moves: the link still names the same target.
    viewer->UpdateConnections();
    viewer->SetAddress(3);
    Manager->UpdateLists(true, true);
    // The viewer went from 6 to 3, hence -3, while the target stayed at 7. The distance becomes 7
    // - 3 = 4.
    viewer->CheckConnections(-3);
    EXPECT_EQ(viewer->Settings().IndexObjectToDraw, 4);
}

} // namespace marlith::test
