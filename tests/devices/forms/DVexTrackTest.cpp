// The D-VEX track on a real timeline: its header by device class, the
// header actions reaching the devices, the insert modes, the commands it
// paints and the address picker.

#include "devices/forms/DVex_SelectAddressDLG.h"
#include "devices/forms/DVex_SpurControl.h"

#include "TimelineFixture.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"
#include "ui/forms/controls/ZRL_Components.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QFrame>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace marlith::test {

namespace dvextracktest {

// Puts one D-VEX track on a real timeline while the project and the devices behind it are
// recorders. The tests set the track's mouse fields or header controls, call its handlers directly
// and then read the values sent to the devices, the command lists of the manager, the undo texts
// or painted pixels. The hooks' fields decide which device the track believes it has, and
// DisplaySettings must run before the header follows a change of them. The access manager, the
// hooks, the track creator and the host are registered globally: they are set before the timeline
// is built and withdrawn after it is gone.
class TTrackProject : public TCommandListProject {
public:
    QString ProjectFileName() const override { return QStringLiteral("/shows/dvex.mp"); }
    TMehrSpurControlView* MehrSpurControl() const override { return Timeline; }
    bool IsUndoRestoring() const override { return false; }
    // The prefix keeps the two kinds of call apart in one list, with the newest step last.
    void UndoManager_Merken(const QString& Infos, bool IsBeforeAction, bool, bool) override {
        UndoSteps.append((IsBeforeAction ? QStringLiteral("before: ") : QStringLiteral("after: ")) + Infos);
    }
    // Null until the fixture has built the timeline, which comes after the manager that already
    // holds this project.
    TMehrSpurControlView* Timeline = nullptr;
    QStringList UndoSteps;
};

// Devices of a chosen class whose direct changes are recorded.
class TTestHooks : public TDVEXDeviceHooks {
public:
    int32_t DeviceCount() const override { return Count; }
    TDVEXDeviceClass DeviceClass(int32_t) const override { return Class; }
    // Lays the test's type and slide number over the base class's state. The rest comes from the
    // base, so a value the track stores there, such as Output, can be read back.
    TDVEXDeviceState DeviceState(int32_t DevNr) const override {
        TDVEXDeviceState s = TDVEXDeviceHooks::DeviceState(DevNr);
        s.DevTyp = DevTyp;
        s.IsActually_SlideNr = SlideNr;
        return s;
    }
    // Device number first, then the direction as a number: "0:focus-1" is device 0 with direction
    // -1.
    void SendOutFocus(int32_t DevNr, TDVEXFocusDirection D) override {
        Sent.push_back(QStringLiteral("%1:focus%2").arg(DevNr).arg(int(D)));
    }
    // Written as device:parameter=value, so "0:3=500" is parameter 3 of device 0 set to 500.
    void DirectChangeDVEXDeviceParameter(int32_t DevNr, TDVEXDirectParameter P, int32_t V) override {
        Sent.push_back(QStringLiteral("%1:%2=%3").arg(DevNr).arg(int(P)).arg(V));
    }
    int32_t Count = 1;
    TDVEXDeviceClass Class = DVEXDeviceClass_Projector;
    int32_t DevTyp = 1;
    int32_t SlideNr = 0;
    QStringList Sent;
};

} // namespace dvextracktest
using namespace dvextracktest;

class DVexTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        FixTimelineLook();
        SetCommandListAccessManagerForTesting(&AccessManager);
        SetDVEXDeviceHooks(&Hooks);
        TDVEXSpurControl::RegisterClass();
        // The program's timeline adds no D-VEX track; the test makes one.
        RegisterSpurControlCreator(DVEXSpurControlClass(), [](TMehrSpurControl* T, QWidget* P) {
            // The cast gives the lambda the base pointer as its return type, which the creator has
            // to deliver.
            return static_cast<TCustomSpurControl*>(new TDVEXSpurControl(T, P));
        });
        Manager = std::make_unique<TCommandListmanager>(&Project);
        Manager->MultiSelect = true;
        SetMehrSpurControlHost(&Host);
        Sheet = std::make_unique<QWidget>();
        Sheet->resize(900, 300);
        // Sheet is the parent and deletes the timeline with itself; the pointer kept here is a
        // borrowed one.
        Timeline = new TMehrSpurControl(Sheet.get());
        Timeline->SetCommandListManager(Manager.get());
        Project.Timeline = Timeline;
        // The cast holds because the creator registered above makes a TDVEXSpurControl for this
        // class.
        Track = static_cast<TDVEXSpurControl*>(Timeline->AddTrack(-1, DVEXSpurControlClass(), false, false));
        Sheet->show();
        // Lets the layout settle before the scale is computed, since samples per pixel depend on
        // the width.
        QApplication::processEvents();
        Timeline->Range().SetMaxPosition(1000000000000);
        // Positions count 10000000 to the second, so the view covers 10 s.
        Timeline->SetPositionBereich(0, 100000000);
        Timeline->Range().CalcSamplesPerPixel();
        Timeline->IdleAction(10000);
        Track->SetSpurHeight(60);
        Track->DisplaySettings();
    }
    void TearDown() override {
        // The widgets go first, while the manager, the hooks and the creator they work with still
        // exist. The globals are cleared last, before the fixture's members they point to are
        // destroyed.
        Sheet.reset();
        Manager.reset();
        UnregisterSpurControlCreator(DVEXSpurControlClass());
        SetMehrSpurControlHost(nullptr);
        SetDVEXDeviceHooks(nullptr);
        SetCommandListAccessManagerForTesting(nullptr);
    }
    TDVEXLampCommand* Fade(int64_t Start, int64_t Dauer, int32_t E) {
        // The command is made inside the manager's lists, so it counts in GetCommandCount. Address
        // 0 is the one the track shows as A0.
        auto* c = NewCommand<TDVEXLampCommand>(Manager.get());
        c->SetAddress(0);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        c->SetEndHelligkeit(E);
        return c;
    }
    // A press of the left button at pixel X in the given insert mode.
    TMehrSpurmodus InsertAt(TSBMModus Mode, int X) {
        // The mode comes before the press because the track picks the command to insert by it. The
        // mouse is set through the fields without an event, and the result is the mouse mode that
        // follows the press.
        Timeline->SetSpurBearbeitungsModus(Mode);
        Track->MausPos = QPoint(X, 30);
        Track->MausKeys = MausKeys_LeftButton;
        return Track->CalcNextMehrSpurModus();
    }

    // These four are declared before Manager and Sheet and so outlive them, as members are
    // destroyed in reverse order.
    TSyncThreadAccessManager AccessManager;
    TTestHooks Hooks;
    TTrackProject Project;
    TMehrSpurControlHost Host;
    std::unique_ptr<TCommandListmanager> Manager;
    std::unique_ptr<QWidget> Sheet;
    TMehrSpurControl* Timeline = nullptr;
    TDVEXSpurControl* Track = nullptr;
};

TEST_F(DVexTrackTest, TheHeaderFollowsTheDeviceClass) {
    EXPECT_EQ(Track->ActualDVEXDeviceClass(), DVEXDeviceClass_Projector);
    EXPECT_NE(Track->ControlFocusButton, nullptr) << "projector type 1 has a remote focus";
    EXPECT_NE(Track->MaxBrightnessField, nullptr);
    EXPECT_NE(Track->SlideNrField, nullptr);
    EXPECT_NE(Track->BrightnessRegler, nullptr);
    // Controls that do not suit the device class are absent, not just hidden, so their pointers
    // are null.
    EXPECT_EQ(Track->RelaisField[0], nullptr);
    EXPECT_EQ(Track->MaxBrightnessField->GetText(), QStringLiteral("100%"));
    EXPECT_EQ(Track->DVEXAddressField->text(), QStringLiteral("A0"));
    EXPECT_EQ(Track->TrackIconName, QStringLiteral("PROJEKTOR"));

    Hooks.Class = DVEXDeviceClass_Relais_Adapter;
    // Builds the header anew for the class, so pointers read from the track before this call must
    // not be used again.
    Track->DisplaySettings();
    EXPECT_EQ(Track->BrightnessRegler, nullptr);
    EXPECT_EQ(Track->SlideNrField, nullptr);
    EXPECT_EQ(Track->MaxBrightnessField, nullptr);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(Track->RelaisField[size_t(i)], nullptr);
        // The array counts from 0, the tooltip from 1.
        EXPECT_EQ(Track->RelaisField[size_t(i)]->toolTip(), QStringLiteral("State of relays %1").arg(i + 1));
    }
    EXPECT_EQ(Track->TrackIconName, QStringLiteral("RELAIS_ADAPTER"));

    // Going back to a projector checks that the relay fields are removed again and that the type
    // decides about the focus button.
    Hooks.Class = DVEXDeviceClass_Projector;
    Hooks.DevTyp = 0;
    Track->DisplaySettings();
    EXPECT_EQ(Track->RelaisField[0], nullptr);
    EXPECT_EQ(Track->ControlFocusButton, nullptr) << "an undetected projector has no remote focus";
    EXPECT_NE(Track->SlideNrField, nullptr);
    EXPECT_NE(Track->BrightnessRegler, nullptr);

    Hooks.Class = DVEXDeviceClass_IR_Adapter;
    Track->DisplaySettings();
    EXPECT_NE(Track->InfoByteField, nullptr);
    EXPECT_EQ(Track->BrightnessRegler, nullptr);
}

TEST_F(DVexTrackTest, HeaderActionsReachEverySelectedDevice) {
    Hooks.Count = 2;
    struct Case {
        bool OwnSelected;
        bool OtherSelected;
        QStringList Want;
    } cases[] = {
        {true, true, {"0:3=500", "1:3=500"}},
        {false, true, {"0:3=500"}},
        {true, false, {"0:3=500"}},
    };
    // The track's own device gets the value in each case. The other device joins in only when both
    // are selected: a selection that leaves out the track's own device does not spread.
    for (const Case& k : cases) {
        Hooks.Sent.clear();
        Hooks.SetSelected(0, k.OwnSelected);
        Hooks.SetSelected(1, k.OtherSelected);
        // The fader works in percent and the device parameter in tenths of a percent, so 50 is
        // sent as 500.
        Track->BrightnessRegler->UpdateValue(50);
        Track->BrightnessReglerValueChanged(true);
        EXPECT_EQ(Hooks.Sent, k.Want) << k.OwnSelected << k.OtherSelected;
    }
    Hooks.Sent.clear();
    Track->BrightnessReglerValueChanged(false);
    EXPECT_TRUE(Hooks.Sent.isEmpty()) << "only the mouse sends the fader's value";
}

TEST_F(DVexTrackTest, TheSlideFieldStaysWithinTheTray) {
    Track->SlideNrField->SetText(QStringLiteral("300"));
    Track->SlideNrFieldExit();
    // 300 is beyond the tray and is cut to its 80 slides before parameter 1 is sent.
    EXPECT_EQ(Hooks.Sent, QStringList{QStringLiteral("0:1=80")});

    Hooks.Sent.clear();
    Hooks.SlideNr = 81;
    Track->SlideNrFieldUpDown(true);
    EXPECT_EQ(Hooks.Sent, QStringList{QStringLiteral("0:1=81")});

    Hooks.Sent.clear();
    // The blank before the percent sign does not matter: 40 is read and sent as 400.
    Track->MaxBrightnessField->SetText(QStringLiteral("40 %"));
    Track->MaxBrightnessFieldExit();
    EXPECT_EQ(Hooks.Sent, QStringList{QStringLiteral("0:3=400")});
    // Besides being sent, the value is stored in the device's state, there in whole percent.
    EXPECT_EQ(Hooks.DeviceState(0).Output, 40);
}

TEST_F(DVexTrackTest, TheFocusRunsTowardsTheSideTheMouseMovesToUntilReleased) {
    QFrame* focus = Track->ControlFocusButton;
    ASSERT_NE(focus, nullptr);
    const QPointF at(8, 8);
    // sendEvent delivers at once, so Sent is complete when the call returns, and it leaves
    // ownership of the event on the stack here.
    const auto send = [focus](QEvent::Type Type, QPointF Local, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
        QMouseEvent e(Type, Local, focus->mapToGlobal(Local), Button, Buttons, Qt::NoModifier);
        QApplication::sendEvent(focus, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPointF(-5, 0), Qt::NoButton, Qt::LeftButton);
    // Still on the left side, so nothing new is sent; the direction goes out when it changes.
    send(QEvent::MouseMove, at + QPointF(-9, 2), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPointF(4, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPointF(4, 0), Qt::LeftButton, Qt::NoButton);
    // Five events give three entries: left at -5, right at +4, and a stop at the release. Neither
    // the press nor the second move to the left sends anything.
    EXPECT_EQ(Hooks.Sent, (QStringList{"0:focus-1", "0:focus1", "0:focus0"}));
}

TEST_F(DVexTrackTest, InsertModesCreateCommandsThatFollowTheMouse) {
    // 100 s over the timeline's width.
    const int64_t lit = 10'000'000;
    // A fade over the first second that ends lit, at 80; the new fade takes its target from this.
    Fade(0, lit, 80);
    // The pixel for 5 s, well after the end of the first fade.
    const int x = Track->PositionToPixel(int64_t(50'000'000), false);
    EXPECT_EQ(InsertAt(SBM_InsertDVEXFadeCommandsWithTransport, x), msmDCMoveEndHelligkeitAndDauer);
    TCommandList* lamps = Manager->GetCommandList(TDVEXLampCommand::Class(), 0, false);
    ASSERT_NE(lamps, nullptr);
    // The fade made above and the inserted one.
    ASSERT_EQ(lamps->GetCommandCount(), 2);
    auto* fade = static_cast<TDVEXLampCommand*>(lamps->GetCommand(1));
    EXPECT_EQ(fade->EndHelligkeit(), 0) << "after a lit fade the new one goes dark";
    EXPECT_EQ(Manager->ActualCommand(), fade);
    TCommandList* transports = Manager->GetCommandList(TDVEXTransportCommand::Class(), 0, false);
    ASSERT_NE(transports, nullptr);
    ASSERT_EQ(transports->GetCommandCount(), 1);
    auto* t = static_cast<TDVEXTransportCommand*>(transports->GetCommand(0));
    EXPECT_TRUE(t->IsRelativeTransport());
    EXPECT_EQ(t->SlideSteps(), 1);
    // The slide changes when the new fade has ended, and so in the dark.
    EXPECT_EQ(t->StartZeit(), fade->StartZeit() + fade->Dauer());
    EXPECT_EQ(Project.UndoSteps.last(),
              QStringLiteral("after: D-VEX track: Created (Grouped) new fade with transport commands"));

    // Ends the drag of the first insert before the next press.
    Timeline->SetMehrSpurModus(msmIdle);
    const int x2 = Track->PositionToPixel(int64_t(70'000'000), false);
    EXPECT_EQ(InsertAt(SBM_InsertDVEXTransportCommands, x2), msmMoveCommand);
    ASSERT_EQ(transports->GetCommandCount(), 2);
    EXPECT_EQ(transports->GetCommand(1)->Dauer(), 10'000'000) << "one second";
    // Set by the insert itself, as no mouse move took place.
    EXPECT_TRUE(Track->MausMoved);
}

TEST_F(DVexTrackTest, TheTrackPaintsItsCommands) {
    Fade(0, 20'000'000, 100);
    // Fixes the height, because the row of the pixel checked below depends on it.
    Track->resize(Track->width(), 60);
    QImage img(Track->size(), QImage::Format_RGB32);
    // On a black ground a yellow pixel can only come from the track's painting.
    img.fill(Qt::black);
    Track->render(&img);
    // 1.5 s is three quarters through the 2 s fade to 100. Row 50 lies near the lower edge of the
    // 60 rows, within the lit area at that point.
    const int x = Track->PositionToPixel(int64_t(15'000'000), false);
    EXPECT_EQ(img.pixelColor(x, 50), QColor(255, 255, 0));
}

TEST_F(DVexTrackTest, TheAddressPickerListsSixteenAddressesAndPicksWithOneClick) {
    TZRLSpeedButtonNoSubClassing* button = Track->DVEXAddressField;
    TSelectDVEXAddressDLG picker;
    struct Case {
        const char* Caption;
        int Click; // -1: closed without a choice
        int32_t Want;
        const char* CaptionAfter;
        bool Shown;
    } cases[] = {
        {"A3", 7, 7, "A7", true},
        {"A3", -1, 3, "A3", true},
        {"zz", 0, 0, "zz", false},
    };
    for (const Case& k : cases) {
        button->setText(QString::fromLatin1(k.Caption));
        bool shown = false;
        // Runs while Execute has the dialog open and plays the user's part. The captured
        // references hold because Execute is called in the same pass.
        picker.OnShown = [&](TForm_SelectDVEXAddressDLG& Form) {
            shown = true;
            QListWidget* list = Form.ListBox_AvailableAddresses;
            EXPECT_EQ(list->count(), 16);
            // The row comes from the button's caption: "A3" selects row 3.
            EXPECT_EQ(list->currentRow(), 3);
            EXPECT_EQ(list->item(15)->text(), QStringLiteral("A15"));
            if (k.Click < 0) {
                Form.reject();
                return;
            }
            list->setCurrentRow(k.Click);
            // The handler is called directly after the row is set; this one call takes the choice
            // and ends the dialog.
            Form.ListBox_AvailableAddressesClick();
        };
        // Closing without a choice returns the caption's own address, 3. A caption that is no
        // address, "zz", returns 0 and opens no dialog.
        EXPECT_EQ(picker.Execute(button), k.Want) << k.Caption << k.Click;
        EXPECT_EQ(button->text(), QString::fromLatin1(k.CaptionAfter));
        EXPECT_EQ(shown, k.Shown);
    }
}

} // namespace marlith::test
