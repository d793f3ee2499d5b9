#include "wave/forms/WaveAussteuerungControl.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/HighPerformanceTimer.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

int64_t GClockNs = 0;
int64_t FakeCounter() {
    return GClockNs;
}

// The meter on a clock the test moves (milliseconds).
class LevelMeterTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCounterSourceForTesting(&FakeCounter);
        GClockNs = 7'000'000'000;
        Meter.Ausschlag(0, 0); // the meter's time starts here
    }
    void TearDown() override { SetCounterSourceForTesting(nullptr); }
    void Advance(int MS) { GClockNs += int64_t(MS) * 1'000'000; }

    TWaveAussteuerungControl Meter;
};

} // namespace

TEST_F(LevelMeterTest, BarsJumpToPeaksFallWithTimeAndTheMarksHoldThenSink) {
    // Each row: time step (ms), the values fed, and what the meter shows after.
    struct Step {
        int AdvanceMS;
        int32_t nL, nR;
        int32_t L, R, MaxL, MaxR, AbsMaxL;
    };
    const Step steps[] = {
        {10, 32767, 10000, 32767, 10000, 32767, 10000, 32767}, // full scale at once
        {500, 0, 0, 16383, 0, 32767, 10000, 32767},            // falls 32768 per 1000 ms: 16384
        {100, 20000, 0, 20000, 0, 32767, 10000, 32767},        // a new peak lifts the bar again
        {400, 0, 0, 6893, 0, 32767, 10000, 32767}, // 13107 in 400 ms; the hold (1000 ms) is not over
        {1, 0, 0, 6860, 0, 32667, 9900, 32767},    // the hold is over: 100 a call
        {0, 0, 0, 6860, 0, 32567, 9800, 32767},    // also without time passing
        {5000, -5, -1, 0, 0, 32467, 9700, 32767},  // negative values count as 0; the bar rests at 0
    };
    int row = 0;
    for (const Step& s : steps) {
        Advance(s.AdvanceMS);
        Meter.Ausschlag(s.nL, s.nR);
        EXPECT_EQ(Meter.L(), s.L) << "row " << row;
        EXPECT_EQ(Meter.R(), s.R) << "row " << row;
        EXPECT_EQ(Meter.MaxL(), s.MaxL) << "row " << row;
        EXPECT_EQ(Meter.MaxR(), s.MaxR) << "row " << row;
        EXPECT_EQ(Meter.AbsMaxL(), s.AbsMaxL) << "row " << row;
        ++row;
    }
    // The absolute mark stays until it is reset (a click on the meter).
    EXPECT_EQ(Meter.AbsMaxR(), 10000);
    Meter.ResetAbsMaxLR();
    EXPECT_EQ(Meter.AbsMaxL(), 0);
    EXPECT_EQ(Meter.AbsMaxR(), 0);
}

TEST_F(LevelMeterTest, ColoursFollowTheAreasAndMarksKeepTheColourTheyWereSetIn) {
    const struct {
        int32_t V;
        QColor C;
    } cases[] = {{32767, Qt::white}, {32766, Qt::red},          {30001, Qt::red},      {30000, Qt::yellow},
                 {5000, Qt::yellow}, {4999, QColor(0, 255, 0)}, {0, QColor(0, 255, 0)}};
    for (const auto& c : cases)
        EXPECT_EQ(Meter.LevelColor(c.V), c.C) << c.V;

    Advance(10);
    Meter.Ausschlag(31000, 0);
    EXPECT_EQ(Meter.ColorMaxL(), QColor(Qt::red));
    // While the mark sinks into the yellow area it keeps its red.
    Advance(1100);
    for (int i = 0; i < 20; ++i)
        Meter.Ausschlag(0, 0);
    EXPECT_LT(Meter.MaxL(), 30000);
    EXPECT_EQ(Meter.ColorMaxL(), QColor(Qt::red));
    EXPECT_EQ(Meter.ColorAbsMaxL(), QColor(Qt::red));
}

TEST_F(LevelMeterTest, SettingsAreClampedAndTheHintNamesTheMaximaInDecibels) {
    Meter.SetIndolence(20);
    EXPECT_EQ(Meter.Indolence(), 50);
    Meter.SetIndolence(20000);
    EXPECT_EQ(Meter.Indolence(), 10000);
    Meter.SetTimerRes(1);
    EXPECT_EQ(Meter.TimerRes(), 50);

    Meter.SetL(40000); // clamped to Bereich; the marks follow
    EXPECT_EQ(Meter.L(), 32768);
    EXPECT_EQ(Meter.AbsMaxL(), 32768);
    Meter.SetR(16384);
    EXPECT_EQ(Meter.GetMaxInfo(),
              QStringLiteral("[Max %1 %2]\r\n[%1 %2]").arg(PeakToDBStr(32768), PeakToDBStr(16384)));
    EXPECT_EQ(Meter.toolTip(), Meter.GetMaxInfo());
    Meter.SetIsStereo(false);
    EXPECT_EQ(Meter.GetMaxInfo(), QStringLiteral("[Max %1]\r\n[%1]").arg(PeakToDBStr(32768)));
    Meter.ResetMaxLR();
    EXPECT_EQ(Meter.MaxL(), 0);
}

TEST_F(LevelMeterTest, BarsAreDrawnInTheirLevelColourFromTheBottom) {
    Meter.resize(31, 200);
    Meter.SetIsStereo(true);
    Advance(10);
    Meter.Ausschlag(32767, 4000); // left full (white), right low (lime)
    const QImage img = Meter.grab().toImage();
    const QRect cr = Meter.contentsRect();
    const int H = cr.height();
    // Left column near the bottom and near the top: the full bar.
    EXPECT_EQ(img.pixelColor(cr.left() + 2, cr.top() + H - 2), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(cr.left() + 2, cr.top() + 3), QColor(Qt::white));
    // Right column: lime up to 4000/32768 of the height, background above.
    const int right = cr.left() + cr.width() - 2;
    EXPECT_EQ(img.pixelColor(right, cr.top() + H - 2), QColor(0, 255, 0));
    EXPECT_NE(img.pixelColor(right, cr.top() + H / 2), QColor(0, 255, 0));
    EXPECT_EQ(Meter.ValueToPixelY(4000, H), H - int(std::nearbyint(4000.0 / 32768 * H)));
    EXPECT_EQ(Meter.ValueToPixelX(16384, 100), 50);
}
