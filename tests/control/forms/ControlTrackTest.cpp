// The control track on a real timeline: its text buttons, the header
// layout, the channel captions from the markers at the play position, the
// enable button bound to the control manager and the painted markers.

#include "control/forms/Control_SpurControl.h"

#include "TimelineFixture.h"
#include "control/Control_Manager.h"
#include "core/Datei_SectionItem.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "support/PictureCompare.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace marlith::test {

namespace ctltracktest {

class TTrackProject : public TCommandListProject {
public:
    QString ProjectFileName() const override { return QStringLiteral("/shows/control.mp"); }
    TMehrSpurControlView* MehrSpurControl() const override { return Timeline; }
    bool IsUndoRestoring() const override { return false; }
    TMehrSpurControlView* Timeline = nullptr;
};

// A left click as the mouse gives it: press and release over the button.
void ClickButton(QWidget* Button) {
    const QPointF c(Button->width() / 2.0, Button->height() / 2.0);
    const QPointF g = Button->mapToGlobal(c);
    QMouseEvent press(QEvent::MouseButtonPress, c, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, c, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Button, &release);
}

QString ControlTrackReferenceFile() {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/control/control_track_paint.png");
}

} // namespace ctltracktest
using namespace ctltracktest;

class ControlTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        FixTimelineLook();
        SetCommandListAccessManagerForTesting(&AccessManager);
        TControlSpurControl::RegisterClass();
        Manager = std::make_unique<TCommandListmanager>(&Project);
        SetMehrSpurControlHost(&Host);
        Control = std::make_unique<TControlManager>();
        Sheet = std::make_unique<QWidget>();
        Sheet->resize(900, 300);
        Timeline = new TMehrSpurControl(Sheet.get());
        Timeline->SetCommandListManager(Manager.get());
        Project.Timeline = Timeline;
        Track = static_cast<TControlSpurControl*>(Timeline->AddTrack(-1, ControlSpurControlClass(), false, false));
        Track->SetControlManager(Control.get());
        Sheet->show();
        QApplication::processEvents();
        Timeline->Range().SetMaxPosition(1000000000000);
        Timeline->SetPositionBereich(0, 100000000);
        Timeline->Range().CalcSamplesPerPixel();
        Timeline->IdleAction(10000);
        Track->SetSpurHeight(120);
        Track->Calculate_SubTrackSettings(true, true);
    }
    void TearDown() override {
        Sheet.reset();
        Control.reset();
        Manager.reset();
        SetMehrSpurControlHost(nullptr);
        SetCommandListAccessManagerForTesting(nullptr);
    }
    TControlCommand* Marker(int64_t Start, int32_t Channel) {
        auto* c = NewCommand<TControlCommand>(Manager.get());
        c->SetAddress(0);
        c->SetChannelNr(Channel);
        c->SetStartZeit(Start);
        return c;
    }

    TSyncThreadAccessManager AccessManager;
    TTrackProject Project;
    TMehrSpurControlHost Host;
    std::unique_ptr<TCommandListmanager> Manager;
    std::unique_ptr<TControlManager> Control;
    std::unique_ptr<QWidget> Sheet;
    TMehrSpurControl* Timeline = nullptr;
    TControlSpurControl* Track = nullptr;
    QTemporaryDir Dir;
};

// A show whose only track is the control track: the track keeps its
// standard height when the timeline is shown and resized, and when the
// show is opened again; the space below it stays empty.
TEST_F(ControlTrackTest, TheOnlyControlTrackKeepsItsStandardHeight) {
    Sheet = std::make_unique<QWidget>();
    Sheet->resize(1200, 700);
    Timeline = new TMehrSpurControl(Sheet.get());
    Timeline->SetCommandListManager(Manager.get());
    Timeline->setGeometry(0, 0, 1200, 700);
    Project.Timeline = Timeline;
    Track = static_cast<TControlSpurControl*>(Timeline->AddTrack(-1, ControlSpurControlClass(), false, false));
    Track->SetControlManager(Control.get());
    Sheet->show();
    QApplication::processEvents();
    const int32_t standard = Track->PredefinedTrackHeight(pth_Standard);
    EXPECT_EQ(standard, 50); // two rows of 25 pixels
    auto expectStandard = [&](const char* Where) {
        EXPECT_EQ(Timeline->TrackPanels(0)->height(), standard) << Where;
        EXPECT_LT(Timeline->MehrSpurPanel()->height(), Timeline->height() / 2) << Where;
    };
    expectStandard("shown");
    Timeline->setGeometry(0, 0, 1180, 900);
    Sheet->resize(1180, 900);
    QApplication::processEvents();
    expectStandard("resized");

    const QString file = Dir.path() + QStringLiteral("/one-track.ini");
    {
        TSectionItemDatei out;
        out.SetDateiName(file);
        out.PrepareWriting();
        Track->WriteData(out, QStringLiteral("Track0"));
    }
    Sheet = std::make_unique<QWidget>();
    Sheet->resize(1200, 800);
    Timeline = new TMehrSpurControl(Sheet.get());
    Timeline->SetCommandListManager(Manager.get());
    Timeline->setGeometry(0, 0, 1200, 800);
    Project.Timeline = Timeline;
    Track = static_cast<TControlSpurControl*>(Timeline->AddTrack(-1, ControlSpurControlClass(), false, false));
    TSectionItemDatei in;
    in.SetDateiName(file);
    ASSERT_TRUE(in.PrepareReading());
    Track->LoadData(in, QStringLiteral("Track0"));
    Sheet->show();
    QApplication::processEvents();
    expectStandard("opened again");
}

TEST_F(ControlTrackTest, ANewTrackShowsIDAndCommentAndSavesNineKeys) {
    for (int i = 0; i < TControlSpurControl::ButtonCount; ++i)
        EXPECT_EQ(Track->ControlTextButtonDown(i), i < 2) << i;
    EXPECT_EQ(Track->SubtrackButton(0)->text(), QStringLiteral("ID"));
    EXPECT_EQ(Track->SubtrackButton(8)->toolTip(), QStringLiteral("Show/hide command [KTR Web]"));

    ClickButton(Track->SubtrackButton(4));
    QApplication::processEvents();
    for (int i = 0; i < TControlSpurControl::ButtonCount; ++i)
        EXPECT_EQ(Track->ControlTextButtonDown(i), i < 2 || i == 4) << i;

    ASSERT_TRUE(Dir.isValid());
    TSectionItemDatei f;
    f.SetDateiName(Dir.path() + QStringLiteral("/track.ini"));
    f.SetMode(pdmWriting);
    Track->WriteData(f, QStringLiteral("Track"));
    f.SetMode(pdmIdle);
    f.SetMode(pdmReading);
    for (int i = 0; i < TControlSpurControl::ButtonCount; ++i)
        EXPECT_EQ(f.ReadString(QStringLiteral("Track"), QStringLiteral("TarvelCmdText_%1").arg(i), QStringLiteral("?")),
                  (i < 2 || i == 4) ? QStringLiteral("1") : QStringLiteral("0"))
            << i;

    ClickButton(Track->SubtrackButton(4));
    Track->LoadData(f, QStringLiteral("Track"));
    EXPECT_TRUE(Track->ControlTextButtonDown(4));
}

TEST_F(ControlTrackTest, TheButtonWidthFollowsTheHeaderWidthWithinItsLimits) {
    struct Case {
        int32_t Width;
        int32_t Expected;
    };
    for (const Case k : {Case{400, 19}, Case{200, 13}, Case{1000, 20}})
        EXPECT_EQ(ControlTrackButtonWidth(k.Width, 2, 20), k.Expected) << k.Width;
    Track->ArrangeHeaderPanel();
    const int32_t w = ControlTrackButtonWidth(Track->HeaderPanel()->width(), 2, 20);
    EXPECT_EQ(Track->SubtrackButton(3)->width(), w);
    EXPECT_EQ(Track->SubtrackButton(3)->x(), 22 + 3 * w);
    EXPECT_GE(Track->SubTrackInfoSectionXPos(), Track->SubtrackButton(8)->x() + w);
}

TEST_F(ControlTrackTest, ChannelCaptionsNameTheMarkersAtThePlayPosition) {
    TSubTrackSettings* s = Track->SubTrackSettings();
    s->SetSubTrackChannelCount(0, 2);
    Timeline->SetLocator(50000000);
    Track->DisplayStatus();
    EXPECT_EQ(s->GetSubTrackChannelCaption(0, 0), QStringLiteral("Control-command [0]"));
    EXPECT_EQ(s->GetSubTrackChannelCaption(0, 1), QStringLiteral(" - [1]: "));

    auto* m = Marker(20000000, 1);
    m->SetID(QStringLiteral("7"));
    m->SetComment(QStringLiteral("two\r\nlines"));
    Marker(80000000, 0)->SetComment(QStringLiteral("later"));
    Manager->UpdateLists(true, true);
    Track->DisplayStatus();
    EXPECT_EQ(s->GetSubTrackChannelCaption(0, 0), QStringLiteral("Control-command [0]"));
    EXPECT_EQ(s->GetSubTrackChannelCaption(0, 1), QStringLiteral(" - [1]: ID[7] two  lines"));
}

TEST_F(ControlTrackTest, TheEnableButtonSwitchesTheControlManager) {
    Control->SetEnabled(false);
    ClickButton(Track->EnableButton());
    EXPECT_TRUE(Control->Enabled());
    EXPECT_TRUE(Track->GetTrackEnabled());
    ClickButton(Track->EnableButton());
    EXPECT_FALSE(Control->Enabled());
}

namespace ctltracktest {

QImage RenderControlTrack(TCommandListmanager& Manager, TControlSpurControl* Track) {
    auto add = [&](int64_t Start, int32_t Channel) {
        auto* c = NewCommand<TControlCommand>(&Manager);
        c->SetAddress(0);
        c->SetChannelNr(Channel);
        c->SetStartZeit(Start);
        return c;
    };
    auto* a = add(10000000, 0);
    a->SetID(QStringLiteral("1"));
    a->SetComment(QStringLiteral("Opening"));
    a->SetIDColor(0x0080C0FF);
    a->SetAction_Vorwards(SSE_Pause);
    auto* b = add(50000000, 0);
    b->SetAction_Vorwards(SSE_GotoIDAndStart);
    b->SetGotoID_Vorwards(QStringLiteral("1"));
    b->SetComment(QStringLiteral("Loop"));
    auto* w = static_cast<TKTRWebControlStateCommand*>(TKTRWebControlStateCommand::Class()->Create(&Manager));
    w->SetAddress(0);
    w->SetChannelNr(0);
    w->SetStartZeit(30000000);
    w->SetControlStateID(QStringLiteral("S"));
    w->SetControlStateColor(0x0040FF40);
    ClickButton(Track->SubtrackButton(2));
    Manager.UpdateLists(true, true);
    Track->Calculate_SubTrackSettings(true, true);
    QApplication::processEvents();
    return Track->grab().toImage();
}

} // namespace ctltracktest

TEST_F(ControlTrackTest, PaintedMarkersMatchTheReference) {
    QString report;
    EXPECT_TRUE(PicturesMatch(RenderControlTrack(*Manager, Track), QImage(ControlTrackReferenceFile()),
                              QStringLiteral("control_track_paint"), &report))
        << report.toStdString();
}

TEST_F(ControlTrackTest, DISABLED_WriteControlTrackReference) {
    const QImage image = RenderControlTrack(*Manager, Track);
    QDir().mkpath(QFileInfo(ControlTrackReferenceFile()).path());
    ASSERT_TRUE(image.save(ControlTrackReferenceFile()));
}

} // namespace marlith::test
