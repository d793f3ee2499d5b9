// Faders driven by synthetic mouse events.

#include "SyntheticInput.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"

#include <QCursor>
#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace {

struct TValueEvents {
    std::vector<std::pair<int, bool>> Seen; // value, by mouse
    void Attach(TSchiebeRegler& F) {
        F.OnValueChanged = [this, &F](QObject*, bool ByMouse) { Seen.emplace_back(F.Value(), ByMouse); };
    }
};

std::unique_ptr<TSchiebeRegler> MakeFader(bool Absolute, int Value) {
    auto f = std::make_unique<TSchiebeRegler>();
    f->resize(100, 20);
    f->SetAbsoluteMode(Absolute);
    f->UpdateValue(Value);
    return f;
}

} // namespace

TEST(SchiebeRegler, AbsoluteModeFollowsThePointer) {
    auto f = MakeFader(true, 20);
    TValueEvents events;
    events.Attach(*f);
    // The press puts the pointer on the value first; nothing changes yet.
    Press(f.get(), QPoint(70, 10));
    EXPECT_TRUE(f->MouseChangingValue());
    EXPECT_EQ(f->MausPos(), QPoint(20, 10));
    EXPECT_EQ(QCursor::pos(), f->mapToGlobal(QPoint(20, 10)));
    EXPECT_EQ(f->Value(), 20);
    const struct { int X, Value; } moves[] = {{60, 60}, {150, 100}, {-10, 0}, {33, 33}, {33, 33}};
    for (const auto& m : moves) {
        Move(f.get(), QPoint(m.X, 10));
        EXPECT_EQ(f->Value(), m.Value) << m.X;
    }
    Release(f.get(), QPoint(33, 10));
    EXPECT_FALSE(f->MouseChangingValue());
    const std::vector<std::pair<int, bool>> expected{{60, true}, {100, true}, {0, true}, {33, true}};
    EXPECT_EQ(events.Seen, expected);

    // Vertical faders grow upwards.
    f->SetVertical(true);
    f->resize(20, 100);
    Press(f.get(), QPoint(10, 50));
    Move(f.get(), QPoint(10, 25));
    EXPECT_EQ(f->Value(), 75);
    Release(f.get(), QPoint(10, 25));
}

TEST(SchiebeRegler, RelativeModeStepsEveryThreePixels) {
    const struct {
        Qt::MouseButton Button;
        int Dx;
        int Change;
    } cases[] = {{Qt::LeftButton, 2, 0},    {Qt::LeftButton, 3, 10},   {Qt::RightButton, 3, 1},
                 {Qt::LeftButton, -3, -10}, {Qt::RightButton, -4, -1}, {Qt::LeftButton, 7, 20},
                 {Qt::LeftButton, -2, 0},   {Qt::LeftButton, 60, 50}}; // limited at the maximum
    for (const auto& c : cases) {
        auto f = MakeFader(false, 50);
        f->SetIncrement_L(10);
        f->SetIncrement_R(1);
        Press(f.get(), QPoint(10, 10), c.Button);
        const QPoint start = f->MausPos();
        EXPECT_EQ(start.x(), 50);
        Move(f.get(), start + QPoint(c.Dx, 0), c.Button);
        EXPECT_EQ(f->Value(), 50 + c.Change) << c.Button << " " << c.Dx;
        // After a step the pointer goes back onto the value.
        if (c.Change != 0) {
            EXPECT_EQ(f->MausPos().x(), std::min(f->Value(), 99)) << c.Dx;
        }
        Release(f.get(), f->MausPos(), c.Button);
    }
}

TEST(SchiebeRegler, ChangeEndsOnlyWhenBothButtonsAreUp) {
    auto f = MakeFader(false, 50);
    Press(f.get(), QPoint(10, 10), Qt::LeftButton);
    Press(f.get(), QPoint(10, 10), Qt::RightButton, Qt::LeftButton);
    Release(f.get(), f->MausPos(), Qt::LeftButton, Qt::RightButton);
    EXPECT_TRUE(f->MouseChangingValue());
    Move(f.get(), f->MausPos() + QPoint(3, 0), Qt::RightButton); // the fine step
    EXPECT_EQ(f->Value(), 51);
    Release(f.get(), f->MausPos(), Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(f->MouseChangingValue());
    // A move that finds no button held ends a change whose release was lost.
    Press(f.get(), QPoint(10, 10));
    Move(f.get(), QPoint(90, 10), Qt::NoButton);
    EXPECT_FALSE(f->MouseChangingValue());
    EXPECT_EQ(f->Value(), 51);
}

TEST(SchiebeRegler, DoubleClickUpdateValueAndRange) {
    auto f = MakeFader(true, 20);
    f->SetStandardValue(80);
    TValueEvents events;
    events.Attach(*f);
    DoubleClick(f.get(), QPoint(5, 5));
    EXPECT_EQ(f->Value(), 80);
    f->UpdateValue(30); // shown, not heard back
    f->SetValue(30);    // the same value: nothing
    EXPECT_EQ(f->Value(), 30);
    f->SetMinValue(10);
    f->SetMaxValue(5); // below the minimum: the minimum steps aside
    EXPECT_EQ(f->MinValue(), 4);
    EXPECT_EQ(f->MaxValue(), 5);
    EXPECT_EQ(f->Value(), 5);
    const std::vector<std::pair<int, bool>> expected{{80, true}, {5, false}};
    EXPECT_EQ(events.Seen, expected);
}

TEST(SchiebeRegler, VolumeAndBrightnessHintsAndPaint) {
    TVolumeRegler volume;
    volume.resize(101, 16);
    volume.SetMaxValue(200);
    volume.SetStandardValue(100);
    const struct {
        int Value;
        const char* Hint;
    } hints[] = {{0, "Volume: -inf. dB"}, {100, "Volume: 0.00 dB"}, {200, "Volume: 6.02 dB"}};
    for (const auto& h : hints) {
        volume.SetValue(h.Value);
        EXPECT_EQ(volume.toolTip(), QString::fromLatin1(h.Hint));
    }
    // Above unity the part beyond the mark is red, the mark yellow.
    volume.SetValue(180);
    const QImage v = volume.grab().toImage();
    const int unity = 50; // 100 of 0..200 over 99 pixels
    EXPECT_EQ(QColor(v.pixel(unity, 8)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(v.pixel(unity + 20, 8)), QColor(Qt::red));
    EXPECT_NE(QColor(v.pixel(unity - 20, 8)), QColor(Qt::red));

    TBrightnessRegler brightness;
    brightness.resize(101, 16);
    brightness.SetValue(40);
    EXPECT_EQ(brightness.toolTip(), QStringLiteral("Brightness: 40%"));
    EXPECT_EQ(brightness.OutputLimit(), 0);
    // With the limit at 0 the whole unfilled part shows the limit colour.
    const QImage b = brightness.grab().toImage();
    EXPECT_EQ(QColor(b.pixel(70, 8)), QColor(Qt::red));
    EXPECT_NE(QColor(b.pixel(20, 8)), QColor(Qt::red));
    brightness.SetOutputLimit(150);
    EXPECT_EQ(brightness.OutputLimit(), 100);
    const QImage c = brightness.grab().toImage();
    EXPECT_NE(QColor(c.pixel(70, 8)), QColor(Qt::red));
}
