// Mouse actions on a head window of a fullscreen multi-head output.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/forms/ZRL_D3D_RendererMultiheadFullscreenHelperWindow.h"

#include "render/RenderTestSupport.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// Sends mouse events to a helper window and watches what it asks of its renderer. The renderer's
// hooks are replaced by lambdas that write to the fixture's members, so a test acts on the window
// and then compares FullScreenCalls, Playing or Resets. The constructor shows the window and waits
// until it is exposed before the first event.
class HelperWindow : public ::testing::Test {
protected:
    HelperWindow() : Renderer(nullptr, &Clock), Window(&Renderer) {
        Renderer.OutputSetFullScreenHook = [this](bool Value) { FullScreenCalls.push_back(Value); };
        Renderer.TransportPlayingHook = [this] { return Playing; };
        Renderer.SetTransportPlayingHook = [this](bool Play) { Playing = Play; };
        Renderer.ResetAllInputControllersHook = [this] { ++Resets; };
        Window.resize(320, 200);
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    }
    // Held is the button state after the event, as Qt defines it: a press includes its own button,
    // a release leaves it out. sendEvent delivers before it returns, so the effect can be checked
    // on the next line.
    void Send(QEvent::Type Type, Qt::MouseButton Button, Qt::MouseButtons Held) {
        QMouseEvent e(Type, QPointF(50, 50), Window.mapToGlobal(QPointF(50, 50)), Button, Held, Qt::NoModifier);
        QApplication::sendEvent(&Window, &e);
    }

    // The declaration order matters: Renderer takes the address of Clock and Window that of
    // Renderer, so each must be built first and destroyed later.
    test::TTestClock Clock;
    TZRL_D3D_Renderer Renderer;
    TZRL_D3D_RendererMultiheadFullscreenHelperWindow Window;
    std::vector<bool> FullScreenCalls;
    // One hook reads this and another writes it, so a second toggle sees the result of the first.
    bool Playing = false;
    int Resets = 0;
};

TEST_F(HelperWindow, DoubleClickLeavesFullscreen) {
    QTest::mouseDClick(&Window, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(FullScreenCalls, std::vector<bool>{false});
}

TEST_F(HelperWindow, RightReleaseWithThePrimaryButtonHeldTogglesPlayAndPause) {
    // Without the primary button nothing happens. The events carry their button states
    // themselves: QTest's remembered buttons outlive an earlier test's double click.
    Send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(Playing);
    Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(Window.LeftMouseButtonDown);
    Send(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_FALSE(Window.LeftMouseButtonDown);
    Send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton);
    EXPECT_TRUE(Playing);
    Send(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    Send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton);
    EXPECT_FALSE(Playing);
}

TEST_F(HelperWindow, LeftReleaseAfterALeftPressResetsTheInputControllers) {
    // A release without a press before it must not count; the click that follows sends both and
    // counts once.
    QTest::mouseRelease(&Window, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(Resets, 0);
    QTest::mouseClick(&Window, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(Resets, 1);
    EXPECT_FALSE(Window.LeftMouseButtonDown);
}

} // namespace
