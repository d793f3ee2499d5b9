// The multitrack control in a real window on an X display: its look
// compared with a reference picture, and smooth scrolling that leaves on
// screen exactly what a fresh paint gives.

#include "TimelineFixture.h"
#include "core/Globale_Definitionen_Texts.h"
#include "support/PictureCompare.h"
#include "timeline/forms/MehrSpurControl.h"
#include "timeline/forms/ScrollZoomBars.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <cstdlib>

namespace marlith::test {

namespace x11test {

// The smallest track that shows commands: one list, picked by the track's address. The fixture
// registers it under TestTrackClass(), and AddTrack gets its tracks through that registration.
class TWindowTrack : public TCustomSpurControl {
public:
    TWindowTrack(TMehrSpurControl* T, QWidget* P) : TCustomSpurControl(T, P) {}
    TSpurControlClass SpurControlClass() const override { return TestTrackClass(); }
    int32_t UsedCommandListCount() const override { return 1; }
    // The list number is ignored as there is just one; the address decides. With no manager there
    // is no list and the answer is nullptr.
    TCommandList* UsedCommandList(int32_t, int32_t Address) const override {
        TCommandListmanager* m = CommandListManager();
        return m ? m->GetCommandList(TTestPaintCommand::Class(), Address, false) : nullptr;
    }
    // Only the time range of the clip is painted, widened by ten pixels on either side, so
    // commands that end just outside a narrow strip are considered too. A clip from 100 to 110
    // asks for pixels 90 to 120.
    void PaintContents(QPainter& G) override {
        PaintCommandList(UsedCommandList(0, FAddress), PixelToPosition(SpurClipRect().left() - 10, true),
                         PixelToPosition(SpurClipRect().right() + 10, true), G, false);
    }
};

QString ReferencePath() {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/timeline/multitrack_window.png");
}

QString BandReferencePath() {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/timeline/multitrack_window_band.png");
}

// The left button reads down while the band is dragged.
int16_t LeftButtonDown(int Key) {
    // Only the top bit is set, which makes the int16_t negative; any key other than 1 reads as up.
    return Key == 1 ? int16_t(0x8000) : int16_t(0);
}

// sendEvent hands the event to W directly and returns when it has been handled, so the real mouse
// pointer plays no part. The global position is worked out from the local one to keep the two in
// agreement.
void SendMouse(QWidget* W, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    QMouseEvent e(Type, QPointF(Pos), QPointF(W->mapToGlobal(Pos)), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}

} // namespace x11test
using namespace x11test;

class TMehrSpurWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp leaves out the test body, but GoogleTest still calls TearDown, which
        // therefore has to cope with Sheet and Manager being empty.
        if (std::getenv("MARLITH_NO_X_DISPLAY"))
            GTEST_SKIP() << "no X display";
        FixTimelineLook();
        SetCommandListAccessManagerForTesting(&AccessManager);
        Manager = std::make_unique<TCommandListmanager>(&Project);
        // Has to come before the AddTrack calls below, which name the class and need a creator for
        // it.
        RegisterSpurControlCreator(TestTrackClass(),
                                   [](TMehrSpurControl* T, QWidget* P) { return new TWindowTrack(T, P); });
        Sheet = std::make_unique<QWidget>();
        Sheet->setFixedSize(760, 260);
        // The sheet is the parent and deletes the control, so Control is a plain pointer that must
        // not be used once Sheet is reset.
        Control = new TMehrSpurControl(Sheet.get());
        Control->SetCommandListManager(Manager.get());
        Project.Timeline = Control;
        Control->AddTrack(-1, TestTrackClass(), false, false);
        Control->AddTrack(-1, TestTrackClass(), false, false);
        Control->AddTrack(-1, CustomSpurControlClass(), false, false);
        // On address 0 lie commands from 200000 to 500000 and from 700000 to 850000, on address 1
        // one from 400000 to 900000. Dividing the start by 100000 gives the comments Cue 2, Cue 7
        // and Cue 4.
        for (auto [start, dauer, address] :
             {std::tuple{200000LL, 300000LL, 0}, {700000LL, 150000LL, 0}, {400000LL, 500000LL, 1}}) {
            TTestPaintCommand* c = NewCommand<TTestPaintCommand>(Manager.get());
            c->SetAddress(address);
            c->SetStartZeit(start);
            c->SetDauer(dauer);
            c->SetComment(QStringLiteral("Cue %1").arg(start / 100000));
        }
        Sheet->show();
        WaitExposed();
        Control->SetHeaderPanelWidth(180);
        Control->Range().SetMaxPosition(1000000000000);
        // 2500 positions a pixel: a 0.4-pixel step is 1000 positions.
        TrackWidth = Control->Tracks(0)->width();
        // The range follows from the measured width, so the scale holds whatever the frame and
        // header leave over: a track 560 pixels wide would show 1,400,000 positions. The scrolling
        // test counts on this scale.
        Control->SetPositionBereich(0, int64_t(TrackWidth) * 2500);
        // At 2500 positions a pixel, the area runs from pixel 120 to 180 and the locator stands at
        // 240.
        Control->SetAreaStart(300000);
        Control->SetAreaStop(450000);
        Control->SetLocator(600000);
        Idle();
    }
    void TearDown() override {
        // The order matters: the control goes first, as it holds a plain pointer to the manager;
        // then the manager, while its access manager is still set; the global registrations are
        // undone last.
        Sheet.reset();
        Manager.reset();
        UnregisterSpurControlCreator(TestTrackClass());
        SetCommandListAccessManagerForTesting(nullptr);
    }
    // Showing a window only asks for it; the expose comes later as an event. The loop therefore
    // keeps processing events, for up to five seconds, since a grab before that would not show the
    // painted window.
    void WaitExposed() {
        QElapsedTimer t;
        t.start();
        while (!(Sheet->windowHandle() && Sheet->windowHandle()->isExposed()) && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(Sheet->windowHandle()->isExposed());
    }
    void Idle() {
        // Time is a counter that moves by 100 per pass, so what the idle action does by time
        // doesn't depend on how fast the machine is.
        Now += 100;
        Control->IdleAction(Now);
        // Handling one event can post further ones, such as an update that leads to a paint, so
        // the queue is worked through several times.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    QImage Screen() {
        Idle();
        // Waits until the display has worked off what was sent to it. The grab then reads the real
        // screen and not a new rendering, so leftovers of earlier paints would be in the picture.
        QApplication::sync();
        return QGuiApplication::primaryScreen()->grabWindow(Sheet->winId()).toImage();
    }

    TSyncThreadAccessManager AccessManager;
    TTestProject Project;
    std::unique_ptr<TCommandListmanager> Manager;
    std::unique_ptr<QWidget> Sheet;
    TMehrSpurControl* Control = nullptr;
    int32_t TrackWidth = 0;
    int64_t Now = 1000;
};

TEST_F(TMehrSpurWindowTest, WindowMatchesTheReference) {
    QString report;
    EXPECT_TRUE(
        PicturesMatch(Screen(), QImage(ReferencePath()), QStringLiteral("multitrack_window"), &report))
        << report.toStdString();
}

TEST_F(TMehrSpurWindowTest, DISABLED_WriteWindowReference) {
    ASSERT_TRUE(Screen().save(ReferencePath()));
}

// The locator line and a rubber band being dragged across two tracks.
class TMehrSpurBandTest : public TMehrSpurWindowTest {
protected:
    void TearDown() override {
        // The hook is global; left in place, it would tell later tests that the left button is
        // down.
        SetAsyncKeyStateHook(nullptr);
        TMehrSpurWindowTest::TearDown();
    }
    QImage BandMidDrag() {
        // The control now reads the test's counter as its clock, so adding 300 further down lets
        // the time pass without waiting.
        Control->Clock = [this] { return Now; };
        SetAsyncKeyStateHook(&LeftButtonDown);
        Control->SetSpurBearbeitungsModus(SBM_SelectRect);
        TCustomSpurControl* t = Control->Tracks(0);
        // Position 150000 lies at pixel 60 of the first track.
        const QPoint from(t->PositionToPixel(int64_t(150000), true), 8);
        SendMouse(t, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        SendMouse(t, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Now += 300; // past the anti-shake time
        SendMouse(t, QEvent::MouseMove, from + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
        TCustomSpurControl* below = Control->Tracks(1);
        // The target is in the second track, at pixel 320, but the move goes to the first: in Qt
        // the widget that got the press keeps receiving the moves until the release. So the point
        // is mapped to global coordinates and back, and its y lies below the first track's lower
        // edge.
        const QPoint to =
            t->mapFromGlobal(below->mapToGlobal(QPoint(below->PositionToPixel(int64_t(800000), true), 20)));
        // No release follows, so the band is still open when the screen is grabbed.
        SendMouse(t, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        // The tracks with the line and the band over them; the top bar is
        // the first picture's subject.
        const QImage shot = Screen();
        return shot.copy(0, Control->y(), shot.width(), shot.height() - Control->y());
    }
};

TEST_F(TMehrSpurBandTest, LocatorAndBandMatchTheReference) {
    const QImage shot = BandMidDrag();
    // Checked before the pictures are compared, so that a band which never opened is reported as
    // such and not merely as a differing picture.
    ASSERT_NE(Control->SelectedRectWindow(), nullptr);
    QString report;
    EXPECT_TRUE(PicturesMatch(shot, QImage(BandReferencePath()), QStringLiteral("multitrack_window_band"), &report))
        << report.toStdString();
}

TEST_F(TMehrSpurBandTest, DISABLED_WriteBandReference) {
    ASSERT_TRUE(BandMidDrag().save(BandReferencePath()));
}

TEST_F(TMehrSpurWindowTest, SmoothScrollingMatchesAFreshPaint) {
    Screen();
    const int64_t start = Control->Range().Position();
    // Earlier scrolling may have left a fraction of a pixel over; it counts towards the distance
    // scrolled here.
    const double carried = Control->SmoothScroll().ScrollPixelsExactError;
    // 37.4 pixels in steps of 0.4 pixel.
    for (int64_t k = 1; k <= 93; ++k) {
        // Each position is counted from the start, so no rounding adds up. Most steps are too
        // small to move the picture by a whole pixel, and the idle pass after each one makes the
        // control carry the fraction on.
        Control->Range().SetPosition(start + k * 1000);
        Idle();
    }
    // The 93 steps made 37.2 pixels; these last 500 positions add 0.2 and make it 37.4.
    Control->Range().SetPosition(start + 93500);
    const QImage scrolled = Screen();
    // Only whole pixels can be shifted on screen. With nothing carried over, 37 of the 37.4 pixels
    // are shifted and 0.4 is left.
    const double total = carried + 37.4;
    // The last half step is pending: 0.4 pixel not yet shifted.
    EXPECT_NEAR(Control->SmoothScroll().ScrollPixelsExact, total - std::trunc(total), 1e-6);
    // The position stays as it is and the window is painted anew, so a difference between the two
    // pictures can only come from shifting the old one.
    Control->Invalidate_Tracks(false, false, nullptr, false);
    Sheet->update();
    Sheet->repaint();
    const QImage fresh = Screen();
    QString report;
    EXPECT_TRUE(PicturesMatch(scrolled, fresh, QStringLiteral("multitrack_scrolled"), &report))
        << report.toStdString();
}

// The area bar's time ruler at three zoom levels, as the screen shows it
// after the timeline scrolled there step by step (so a repaint that left
// labels of an earlier paint behind would show).
class TRulerZoomTest : public TMehrSpurWindowTest {
protected:
    static QString RulerReferencePath(int Zoom) {
        return QStringLiteral(MARLITH_FIXTURES_DIR "/timeline/ruler_zoom_%1.png").arg(Zoom);
    }
    QImage RulerAt(int Zoom) {
        // 2 s, 1 min and 30 min across the bar.
        const int64_t second = std::max(1, Control->ScrollBar()->Range().SampleRate);
        // A second is as many positions as the sample rate: 48000 would give spans of 96,000,
        // 2,880,000 and 86,400,000. The lower limit of 1 keeps the spans above zero when no rate
        // is set.
        const int64_t spans[] = {2 * second, 60 * second, 1800 * second};
        const int64_t span = spans[Zoom];
        Control->SetPositionBereich(span / 3, span);
        Idle();
        for (int k = 1; k <= 5; ++k) {
            // Five steps of about one hundredth of the span move the ruler by some five percent,
            // with an idle pass after each, so it is repainted bit by bit and not in one jump.
            Control->Range().SetPosition(span / 3 + k * span / 97);
            Idle();
        }
        const QImage shot = Screen();
        TScrollZoomBereichBar* bar = Control->ScrollBar();
        // The screenshot covers the whole sheet, so the bar's corner is first mapped into the
        // sheet's coordinates.
        return shot.copy(QRect(bar->mapTo(Sheet.get(), QPoint(0, 0)), bar->size()));
    }
};

TEST_F(TRulerZoomTest, RulerMatchesTheReferenceAtThreeZooms) {
    for (int zoom = 0; zoom < 3; ++zoom) {
        const QImage ruler = RulerAt(zoom);
        // A reference to the labels of the bar's latest paint, so it has to be read after RulerAt
        // and before anything paints the bar again.
        const std::vector<TRulerLabel>& labels = Control->ScrollBar()->LastRulerLabels();
        int drawn = 0;
        for (size_t i = 0; i < labels.size(); ++i) {
            // A label with an empty rectangle has no text on the ruler, so it is neither counted
            // nor tested for overlaps.
            if (labels[i].TextRect.isEmpty())
                continue;
            ++drawn;
            for (size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i].TextRect.intersects(labels[j].TextRect)) << zoom;
        }
        // With fewer than two labels drawn, the overlap check above would pass without having
        // compared anything.
        EXPECT_GE(drawn, 2) << zoom;
        QString report;
        EXPECT_TRUE(PicturesMatch(ruler, QImage(RulerReferencePath(zoom)),
                                  QStringLiteral("ruler_zoom_%1").arg(zoom), &report))
            << report.toStdString();
    }
}

TEST_F(TRulerZoomTest, DISABLED_WriteRulerReferences) {
    for (int zoom = 0; zoom < 3; ++zoom)
        ASSERT_TRUE(RulerAt(zoom).save(RulerReferencePath(zoom)));
}

} // namespace marlith::test
