// The time fields of the bottom bar on real fields: typed times reach the
// play position and the area, Shift keeps the area length, the Y-fine
// field waits for the mouse button, the displays and their hints.

#include "editor/EditorFixture.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "editor/forms/mainwindow/MainTimeFields.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using namespace marlith;

namespace {

// Keeps the marked area as two plain numbers, from 100 to 400 at the start. The setters neither
// clamp nor reorder, so a test reads back exactly what the fields wrote.
class TFieldsTimeline final : public editortest::TNullTimelineView {
public:
    bool Visible() const override { return true; }
    void SetVisible(bool) override {}
    int64_t AreaStart() const override { return A; }
    void SetAreaStart(int64_t V) override { A = V; }
    int64_t AreaStop() const override { return B; }
    void SetAreaStop(int64_t V) override { B = V; }
    int64_t A = 100, B = 400;
};

// Times are plain numbers here; the format is the media manager's business.
struct TFieldsFixture {
    // Declared before Fields and so destroyed after it, which keeps the parent widget alive while
    // the fields go. The hooks hold pointers to this fixture, so it must stay where it was built.
    QWidget Panel;
    TFieldsTimeline Tl;
    std::vector<QString> Calls;
    bool Playing = false, Shift = false, LeftDown = false;
    int64_t Play = 0;
    double YFine = 1.0;
    std::unique_ptr<TMainTimeFields> Fields;
    TFieldsFixture() {
        // The layout belongs to Panel through its parent argument, so nobody deletes it here.
        new QHBoxLayout(&Panel);
        TTimeFieldHooks h;
        h.Control = [this] { return &Tl; };
        // The leading "t" tells a text written by the display from one that was typed: position 17
        // shows as "t17".
        h.PositionToTimeStr = [](int64_t P) { return QStringLiteral("t%1").arg(P); };
        h.TimeStrToPosition = [](const QString& T) { return T.toLongLong(); };
        h.TryTimeStrToPosition = [](const QString& T, int64_t& P) {
            bool ok = false;
            // A text that is no number also sets P to 0, so only the returned flag tells a failure
            // from a typed 0.
            P = T.toLongLong(&ok);
            return ok;
        };
        h.SayRefused = [this](const QString& Text) { Calls.push_back(QStringLiteral("refused: ") + Text); };
        h.TimeStrToPositionD = [](const QString& T) { return T.toDouble(); };
        h.PlayPosition = [this] { return Play; };
        h.SetPlayPosition = [this](int64_t P) {
            Play = P;
            Calls.push_back(QStringLiteral("jump %1").arg(P));
        };
        h.Playing = [this] { return Playing; };
        h.SetPlaying = [this](bool On) {
            Playing = On;
            Calls.push_back(On ? QStringLiteral("play") : QStringLiteral("pause"));
        };
        h.YFine = [this] { return YFine; };
        h.SetYFine = [this](double V) { YFine = V; };
        h.ShiftDown = [this] { return Shift; };
        h.LeftButtonDown = [this] { return LeftDown; };
        Fields = std::make_unique<TMainTimeFields>(&Panel, &Panel, &Panel, &Panel, h);
    }
    // Selecting first makes the keys replace the old text. Each character is a separate key event,
    // so the field also sees the half-typed texts "1", "10" and "100" on the way to "1000".
    void Type(TMouseUpDownEdit* F, const QString& Text) {
        F->selectAll();
        QTest::keyClicks(F, Text);
    }
};

} // namespace

TEST(TimeFields, LocatorTypedWhilePlayingPausesThenJumpsOnReturn) {
    TFieldsFixture f;
    f.Playing = true;
    TMouseUpDownEdit* locator = f.Fields->MouseUpDownEdit_ZeitAnzeige;
    f.Type(locator, QStringLiteral("17"));
    // Half-typed times go nowhere, and the display leaves the typing alone.
    EXPECT_TRUE(f.Calls.empty());
    QTest::keyClick(locator, Qt::Key_Return);
    // Playing is paused before the jump, and the order of the recorded calls proves it.
    ASSERT_EQ(f.Calls.size(), 2u);
    EXPECT_EQ(f.Calls[0], QStringLiteral("pause"));
    EXPECT_EQ(f.Calls[1], QStringLiteral("jump 17"));
    // A text that is no time is refused and the field shows the locator.
    f.Calls.clear();
    f.Type(locator, QStringLiteral("ab"));
    QTest::keyClick(locator, Qt::Key_Return);
    // Playing was already paused by the first Return, so the refusal is the only call: no second
    // pause and no jump.
    ASSERT_EQ(f.Calls.size(), 1u);
    EXPECT_TRUE(f.Calls[0].startsWith(QStringLiteral("refused: Locator: \"ab\" is no time"))) << f.Calls[0].toStdString();
    EXPECT_EQ(locator->text(), QStringLiteral("t17"));
    // A step of the digits moves the locator at once.
    f.Calls.clear();
    f.Playing = false;
    locator->setText(QStringLiteral("17"));
    // The cursor stands behind the last digit, so the Up key raises that one and 17 becomes 18,
    // without Return.
    locator->setCursorPosition(2);
    QTest::keyClick(locator, Qt::Key_Up);
    EXPECT_EQ(f.Calls, (std::vector<QString>{QStringLiteral("jump 18")}));
    // Space in the locator field toggles playing.
    f.Calls.clear();
    QTest::keyClick(f.Fields->MouseUpDownEdit_ZeitAnzeige, Qt::Key_Space);
    EXPECT_EQ(f.Calls, (std::vector<QString>{QStringLiteral("play")}));
    // A program write is no user change.
    f.Calls.clear();
    f.Fields->MouseUpDownEdit_ZeitAnzeige->SetText(QStringLiteral("99"));
    EXPECT_TRUE(f.Calls.empty());
}

// The area starts out 300 long, from 100 to 400. With Shift held, an end of 1000 pulls the start
// to 700. Without it, a start of 0 leaves the end alone and the area is 1000 long. Unlike the
// locator, these fields take effect without Return.
TEST(TimeFields, AreaFieldsAndShiftKeepsTheLength) {
    TFieldsFixture f;
    f.Shift = true;
    f.Type(f.Fields->Edit_Anzeige_AreaEnd, QStringLiteral("1000"));
    EXPECT_EQ(f.Tl.A, 700);
    EXPECT_EQ(f.Tl.B, 1000);
    f.Shift = false;
    f.Type(f.Fields->Edit_Anzeige_AreaStart, QStringLiteral("0"));
    EXPECT_EQ(f.Tl.A, 0);
    EXPECT_EQ(f.Tl.B, 1000);
    // The displays: a blank on each side, the length in both hints.
    f.Fields->Aktualisiere_ZeitAnzeigen(true, QStringLiteral("miliseconds"));
    EXPECT_EQ(f.Fields->Edit_Anzeige_AreaStart->text(), QStringLiteral(" t0 "));
    EXPECT_EQ(f.Fields->Edit_Anzeige_AreaEnd->text(), QStringLiteral(" t1000 "));
    EXPECT_TRUE(f.Fields->Edit_Anzeige_AreaEnd->toolTip().startsWith(QStringLiteral("End of marked area in miliseconds")));
    EXPECT_TRUE(f.Fields->Edit_Anzeige_AreaEnd->toolTip().endsWith(QStringLiteral("\r\nArea-Length: t1000")));
    EXPECT_TRUE(f.Fields->Edit_Anzeige_AreaStart->toolTip().endsWith(QStringLiteral("\r\nArea-Length: t1000")));
}

// The display is compared without regard to case: "T5" already stands for position 5 and is kept,
// while position 6 differs and is written as "t6".
TEST(TimeFields, LocatorDisplayIsNotRewrittenForACaseDifference) {
    TFieldsFixture f;
    f.Fields->MouseUpDownEdit_ZeitAnzeige->setText(QStringLiteral("T5"));
    f.Play = 5;
    f.Fields->LocatorAnzeige();
    EXPECT_EQ(f.Fields->MouseUpDownEdit_ZeitAnzeige->text(), QStringLiteral("T5"));
    f.Play = 6;
    f.Fields->LocatorAnzeige();
    EXPECT_EQ(f.Fields->MouseUpDownEdit_ZeitAnzeige->text(), QStringLiteral("t6"));
}

TEST(TimeFields, YFineWaitsForTheMouseButtonAndReadsADot) {
    TFieldsFixture f;
    f.LeftDown = true;
    f.Type(f.Fields->MouseUpDownEdit_YFine, QStringLiteral("0.5"));
    // With the left button down the typed 0.5 is held back and the old value stays.
    EXPECT_DOUBLE_EQ(f.YFine, 1.0);
    f.LeftDown = false;
    f.Type(f.Fields->MouseUpDownEdit_YFine, QStringLiteral("0.25"));
    EXPECT_DOUBLE_EQ(f.YFine, 0.25);
}

TEST(TimeFields, CopyLocatorPositionTakesTheValueOverAtOnce) {
    TFieldsFixture f;
    f.Fields->MouseUpDownEdit_ZeitAnzeige->setText(QStringLiteral("250"));
    // The menu acts on the field it was opened for.
    Q_EMIT f.Fields->Edit_Anzeige_AreaStart->customContextMenuRequested(QPoint(1, 1));
    EXPECT_TRUE(f.Fields->CopyLocatorposition->isEnabled());
    f.Fields->CopyLocatorposition->trigger();
    f.Fields->PopupMenu_CopyAndPaste_Anzeigen->hide();
    EXPECT_EQ(f.Fields->Edit_Anzeige_AreaStart->text(), QStringLiteral("250"));
    // The area started at 100, so 250 shows that the copied text reached the timeline too, without
    // Return.
    EXPECT_EQ(f.Tl.A, 250);
    // The locator can't be copied onto itself, so the entry is disabled when the menu opens there.
    Q_EMIT f.Fields->MouseUpDownEdit_ZeitAnzeige->customContextMenuRequested(QPoint(1, 1));
    EXPECT_FALSE(f.Fields->CopyLocatorposition->isEnabled());
    f.Fields->PopupMenu_CopyAndPaste_Anzeigen->hide();
}

TEST(TimeFields, TypedTimesAreReadInTheFormatTheFieldsShow) {
    constexpr int PerSecond = 10000000;
    const struct {
        const char* Text;
        uint8_t Format;
        bool Time;
        int64_t Position;
    } cases[] = {
        {"0:01:12.500", ZeitFormatHMSHS, true, 725000000},
        {"1:12.5", ZeitFormatHMSHS, true, 725000000},
        {"72.5", ZeitFormatHMSHS, true, 725000000},
        {"0:01:12.500", ZeitFormatMS, true, 725000000},
        {"72.500", ZeitFormatMS, true, 725000000},
        {"00.072.500ms", ZeitFormatMS, true, 725000000},
        {"72500ms", ZeitFormatSamples, true, 725000000},
        {"725.000.000", ZeitFormatSamples, true, 725000000},
        {"", ZeitFormatHMSHS, false, 0},
        {"12ab", ZeitFormatHMSHS, false, 0},
        {"1:2:3:4", ZeitFormatHMSHS, false, 0},
        {"::", ZeitFormatHMSHS, false, 0},
        {"1:00ms", ZeitFormatMS, false, 0},
    };
    for (const auto& c : cases) {
        // No row expects -7, so finding it afterwards shows that a refused text left the output
        // untouched.
        int64_t p = -7;
        EXPECT_EQ(TypedTimeToPosition(QLatin1String(c.Text), c.Format, PerSecond, p), c.Time) << c.Text;
        EXPECT_EQ(p, c.Time ? c.Position : -7) << c.Text;
    }
}
