// Two programs on one X display: the program started in the test's process
// as the show server and its executable as a display client. Ticking the
// client's row in the server window turns on the client's info text, seen
// in the client's output window on the screen, and lays that window over the
// whole screen.

#include "ProgramShowNetFixture.h"
#include "app/ProgramForms.h"
#include "network/shownet/forms/Form_KTR_NETServer.h"
#include "network/shownet/forms/Frame_KTR_LAN_Server.h"
#include "network/shownet/forms/Frame_KTR_LAN_ServerConnection.h"
#include "scene/Quovanta_Manager.h"
#include "support/SanitizerBuild.h"
#include "support/XTestInput.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace marlith {
namespace programshownetscreen {

using test::TProgramHarness;

// The output window's title.
const QString OutputTitle = QStringLiteral("Screen");

// The pixels of a picture that are not black.
int LitPixels(const test::TScreenPixels& Picture) {
    int lit = 0;
    for (const uint32_t p : Picture.Pixels)
        lit += (p & 0xFFFFFF) != 0 ? 1 : 0;
    return lit;
}
int LitPixels(test::TXDisplayInput& X, const QRect& Rect) {
    return LitPixels(X.Grab(Rect));
}

class TProgramShowNetScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(X.Usable()) << "no X display";
        QString error;
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
    }
    void TearDown() override {
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }
    // The client's output window: the mapped output window that is not the
    // one of the program in this process; 0 while there is none.
    uint32_t ClientOutput(QRect* Rect) {
        const TQuovantaManager* scene = Harness.Program().QuovantaManager();
        const QWindow* own = scene ? scene->OutputWindow() : nullptr;
        for (const uint32_t w : X.FindWindows(OutputTitle))
            if (!own || w != uint32_t(own->winId())) {
                if (Rect)
                    *Rect = X.WindowRect(w);
                return w;
            }
        return 0;
    }

    test::TXDisplayInput X;
    TProgramHarness Harness;
};

TEST_F(TProgramShowNetScreenTest, TheClientRowsInfoAndFullscreenShowOnTheClientsOutput) {
    TKTRLANServerEngine* server = test::StartLoopbackShowServer(Harness);
    ASSERT_NE(server, nullptr);
    server->SetTrustSelfJoinedClients(true);
    test::TProgramProcess client(QStringLiteral(MARLITH2_EXE), test::TestHome() + QStringLiteral("/display-screen"));
    QString error;
    ASSERT_TRUE(test::StartDisplayClient(client, *server, error)) << error.toStdString();
    TKTRLANServerClientsListItem* item = test::IdentifiedShowNetClient(server, 90000);
    ASSERT_NE(item, nullptr) << client.LogText().right(4000).toStdString();

    // The client's row in the server window.
    auto* frame = app::ProgramForms().Form_KTR_NETServer->findChild<TFrame_KTRLANServer*>();
    ASSERT_NE(frame, nullptr);
    TFrame_KTRLANServerConnection* row = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (row = frame->RowOf(item)) != nullptr; }, 10000));

    // The client's output, windowed, with what it shows without a show.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect windowed;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return ClientOutput(&windowed) != 0 && !windowed.isEmpty(); }, 60000))
        << "the display program shows no output window\n" << client.LogText().right(4000).toStdString();
    ASSERT_NE(windowed, screen);
    // What it shows at rest: a started program shows its logo over its first
    // 10 s (fading in, standing for 5 s, fading out), so the picture is taken
    // once it has stood still for longer than the logo stands. Still means
    // the same pixels: a fading logo keeps its count of lit pixels (each of
    // them only darkens) until its last step.
    test::TScreenPixels rest = X.Grab(windowed);
    QElapsedTimer waited;
    waited.start();
    int stillFor = 0;
    while (stillFor < 6 && waited.elapsed() < test::SanitizerScaledMS(40000)) {
        TProgramHarness::RunFor(1000);
        test::TScreenPixels now = X.Grab(windowed);
        stillFor = now.Pixels == rest.Pixels ? stillFor + 1 : 0;
        rest = std::move(now);
    }
    ASSERT_GE(stillFor, 6) << "the client's output did not come to rest";
    const int before = LitPixels(rest);

    // "Info": the client's output shows its info text.
    row->CheckBox_ShowInfos->click();
    EXPECT_TRUE(item->InfoMode());
    int after = before;
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (after = LitPixels(X, windowed)) > before + 50; }, 20000))
        << "lit pixels " << before << " before, " << after << " after\n" << client.LogText().right(3000).toStdString();

    // "Fullscreen": the client's output covers the screen.
    row->CheckBox_Fullscreen->click();
    QRect seen;
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return ClientOutput(&seen) != 0 && seen == screen; }, 20000))
        << "the client's output is at " << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height()
        << "\n" << client.LogText().right(3000).toStdString();

    // Off again: the window as it was.
    row->CheckBox_Fullscreen->click();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return ClientOutput(&seen) != 0 && seen == windowed; }, 20000))
        << "the client's output is at " << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();

    client.Stop();
    server->SetEnabled(false);
}

} // namespace programshownetscreen
} // namespace marlith
