/*
 * Builds a multitrack control on a sheet widget and answers its outside questions from test
 * doubles: the host, the show-model services, the key states and the clock. These are hooked in
 * through free setter functions, so SetUp must install them before a test runs and TearDown must
 * take them out again. Commands made by Add belong to the fixture's manager, and the test tracks
 * look them up there by class and address. Mouse and Drag update the key table and then deliver
 * the event synchronously, so a test can check the outcome on the next line. Time stands still
 * unless a test or Drag moves Now forward.
 */
#pragma once

// The multitrack control over a real command-list manager: test track
// classes, scripted host answers, key states the test sets, and mouse events
// sent the way the window system sends them.

#include "timeline/forms/MehrSpurControl.h"

#include "TimelineFixture.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/TestEnv.h"
#include "timeline/MehrSpurControlHost.h"

#include <QApplication>
#include <QMouseEvent>
#include <map>

namespace marlith::test {

namespace mstest {

// A second track class with room for many addresses.
inline TSpurControlClass WideTrackClass() {
    // A track class is known by the address of its facts, so the object must be static: each call
    // then returns the same pointer. Addresses run from 0 to 99.
    static const TSpurControlClassFacts Info("TWideTestSpurControl", CustomSpurControlClass(), 0, 99, "Wide");
    return &Info;
}

class TMSTestTrack : public TCustomSpurControl {
public:
    TMSTestTrack(TMehrSpurControl* T, QWidget* P, TSpurControlClass C)
        : TCustomSpurControl(T, P), FClass(C) {}
    TSpurControlClass SpurControlClass() const override { return FClass; }
    int32_t UsedCommandListCount() const override { return 1; }
    // The list index is ignored because this track reports one list; the address alone picks it.
    // Without a manager the result is null.
    TCommandList* UsedCommandList(int32_t, int32_t Address) const override {
        TCommandListmanager* m = CommandListManager();
        return m ? m->GetCommandList(TTestPaintCommand::Class(), Address, false) : nullptr;
    }
    void PaintContents(QPainter& G) override {
        // Painting reaches ten pixels past both sides of the clip, so a command edge just outside
        // it is still drawn.
        PaintCommandList(UsedCommandList(0, FAddress), PixelToPosition(SpurClipRect().left() - 10, true),
                         PixelToPosition(SpurClipRect().right() + 10, true), G, false);
    }
    bool OverviewObjectMark(uint32_t& Colour) const override {
        Colour = MarkColour;
        return HasMark;
    }
    TSpurControlClass FClass;
    bool HasMark = false;
    uint32_t MarkColour = 0;
};

// Key states the tracks read: the test says which keys are down.
inline std::map<int, bool> KeysDown;
// The high bit means "down", as with the Win32 GetAsyncKeyState. Looking up an unknown key adds it
// as up.
inline int16_t TestKeyState(int Key) {
    return KeysDown[Key] ? int16_t(0x8000) : int16_t(0);
}

// Keeps the undo requests in order instead of storing project states. The flag is true for the
// step before an action and false for the one after.
class TRecordingProject : public TTestProject {
public:
    void UndoManager_Merken(const QString& Infos, bool IsBeforeAction, bool, bool) override {
        Steps.emplace_back(Infos, IsBeforeAction);
    }
    std::vector<std::pair<QString, bool>> Steps;
};

class TScriptedHost : public TMehrSpurControlHost {
public:
    bool GridChecked() const override { return Grid; }
    // Takes the answers from the front, one per question, and notes the caption and the offered
    // text before overwriting it. An empty script counts as a cancel and leaves Value as it was.
    bool InputQuery(const QString& Caption, const QString&, QString& Value, bool) override {
        Asked.push_back(Caption);
        Defaults.push_back(Value);
        if (Answers.empty())
            return false;
        auto [ok, text] = Answers.front();
        Answers.erase(Answers.begin());
        Value = text;
        return ok;
    }
    bool Grid = false;
    std::vector<std::pair<bool, QString>> Answers;
    QStringList Asked, Defaults;
};

class TTestServices : public TShowModelServices {
public:
    bool SnapModeChecked() const override { return Snap; }
    bool XFineModeChecked() const override { return XFine; }
    bool NETClientEnabled() const override { return NetClient; }
    bool Snap = false, XFine = false, NetClient = false;
};

} // namespace mstest
using namespace mstest;

class TMehrSpurControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        FixTimelineLook();
        SetCommandListAccessManagerForTesting(&AccessManager);
        Manager = std::make_unique<TCommandListmanager>(&Project);
        // The lambda copies the class pointer, so one track type can stand for both classes.
        for (TSpurControlClass c : {TestTrackClass(), WideTrackClass()})
            RegisterSpurControlCreator(
                c, [c](TMehrSpurControl* T, QWidget* P) { return new TMSTestTrack(T, P, c); });
        SetMehrSpurControlHost(&Host);
        SetShowModelServices(&Services);
        SetAsyncKeyStateHook(&TestKeyState);
        ApplicationActive.store(true);
        KeysDown.clear();
        Sheet = std::make_unique<QWidget>();
        Sheet->resize(900, 400);
        // The sheet is the Qt parent and deletes the control; the raw pointer is dead once Sheet
        // is reset.
        Control = new TMehrSpurControl(Sheet.get());
        Control->SetCommandListManager(Manager.get());
        Control->Clock = [this] { return Now; };
        Project.Timeline = Control;
    }
    void TearDown() override {
        // The control goes first, while its manager and the hooks it may call still exist.
        Sheet.reset();
        Manager.reset();
        ApplicationActive.store(false);
        SetAsyncKeyStateHook(nullptr);
        SetShowModelServices(nullptr);
        SetMehrSpurControlHost(nullptr);
        UnregisterSpurControlCreator(TestTrackClass());
        UnregisterSpurControlCreator(WideTrackClass());
        SetCommandListAccessManagerForTesting(nullptr);
    }
    void ShowSheet() {
        Sheet->show();
        QApplication::processEvents();
        Control->SetHeaderPanelWidth(180);
        // One second is 10000000 units, so this allows 100000 seconds, far more than the ten
        // shown.
        Control->Range().SetMaxPosition(1000000000000);
        Control->SetPositionBereich(0, 100000000); // 10 s over the track width
        Control->IdleAction(Now);
    }
    TTestPaintCommand* Add(int64_t Start, int64_t Dauer, int32_t Address = 0) {
        TTestPaintCommand* c = NewCommand<TTestPaintCommand>(Manager.get());
        c->SetAddress(Address);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        return c;
    }
    int32_t Px(TCustomSpurControl* T, int64_t Pos) { return T->PositionToPixel(Pos, true); }
    // Sends a mouse event the way the window system would, with the key
    // states in step.
    void Mouse(QWidget* W, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons,
               Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        // Set before sendEvent, because the handlers run inside that call. On a release the button
        // is already missing from Buttons and so reads as up.
        KeysDown[1] = Buttons & Qt::LeftButton;
        KeysDown[2] = Buttons & Qt::RightButton;
        KeysDown[0x11] = Mods & Qt::ControlModifier;
        KeysDown[0x10] = Mods & Qt::ShiftModifier;
        QMouseEvent e(Type, QPointF(Pos), QPointF(W->mapToGlobal(Pos)), Button, Buttons, Mods);
        QApplication::sendEvent(W, &e);
    }
    // A whole gesture: hover, press, wait, one pixel, target, release. From x 100 to 103 the moves
    // arrive at 101 and 103.
    void Drag(QWidget* W, QPoint From, QPoint To, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        Mouse(W, QEvent::MouseMove, From, Qt::NoButton, Qt::NoButton, Mods);
        Mouse(W, QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton, Mods);
        Now += 300; // past the anti-shake time
        // The first move after a press anchors the drag.
        Mouse(W, QEvent::MouseMove, From + QPoint(To.x() > From.x() ? 1 : -1, 0), Qt::NoButton,
              Qt::LeftButton, Mods);
        Mouse(W, QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton, Mods);
        Mouse(W, QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton, Mods);
        Now += 300;
    }

    TSyncThreadAccessManager AccessManager;
    TRecordingProject Project;
    std::unique_ptr<TCommandListmanager> Manager;
    TScriptedHost Host;
    TTestServices Services;
    std::unique_ptr<QWidget> Sheet;
    TMehrSpurControl* Control = nullptr;
    int64_t Now = 10000;
};

} // namespace marlith::test
