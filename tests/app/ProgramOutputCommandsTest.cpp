// The program started in this process with its output window on the X
// display, its output switched by remote commands as peers and markers send
// them: fullscreen lays the output window over its screen (seen in the
// window's geometry on the X server) and gives the window back; black screen
// from markers darkens what the renderer draws (read back from GL) and
// brings it back.

#include "app/OutputRenderer.h"
#include "app/QuovantaManagerSeed.h"
#include "control/Control_Commands.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Globale_Definitionen.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "scene/forms/Form_QuovantaOutput.h"
#include "support/ProgramFixture.h"
#include "support/XTestInput.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace marlith {
namespace programoutputcommands {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int64_t MS = Second / 1000;

class TProgramOutputCommandsTest : public test::TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        Remote = Harness.Program().RemoteCommands();
        Media = Harness.Program().MediaManager();
        Renderer = Harness.Program().Renderer();
        ASSERT_NE(Remote, nullptr);
        ASSERT_NE(Media, nullptr);
        ASSERT_NE(Renderer, nullptr);
        TQuovantaManager* sceneManager = app::ProgramSceneManager();
        Output = sceneManager ? sceneManager->OutputWindow() : nullptr;
        ASSERT_NE(Output, nullptr) << "no output window on this display";
        ASSERT_TRUE(X.Usable()) << "no X display";
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000))
            << "the program's renderer did not initialise";
    }
    // As a peer on the TCP/IP server sends it.
    bool Send(const char* Text) {
        return Remote->ExecuteCommand(QLatin1String(Text), TRemoteCommandOrigin::TCPIPServer);
    }
    QRect OutputOnX() { return X.WindowRect(uint32_t(Output->winId())); }
    // The start-up logo faded out and the stopped show's white status line
    // off (it would be the brightest pixel of a read-back): the picture is
    // the background alone.
    void ShowTheBackgroundAlone() {
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; }, 30000));
        ASSERT_NE(Harness.Program().QuovantaManager(), nullptr);
        Harness.Program().QuovantaManager()->SetDisplay_PlayStatus(false);
        ASSERT_NE(Renderer->FGlobal_Status, nullptr);
    }

    // The brightest channel of the output's picture as the renderer drew
    // it (0..255), read back from GL; -1 when it could not be read. A read
    // may fall inside a frame, between its clear and its drawing or between
    // its scene and the darkening laid over it: of two reads a few
    // milliseconds apart the brighter tells what a lit frame shows, the
    // darker what a darkened one shows.
    struct TBrightness {
        int32_t Brighter = -1, Darker = -1;
    };
    TBrightness OutputBrightnesses() {
        const int32_t first = ReadBrightness();
        TProgramHarness::RunFor(5);
        const int32_t second = ReadBrightness();
        if (first < 0 || second < 0)
            return {};
        return {std::max(first, second), std::min(first, second)};
    }
    int32_t OutputBrightness() { return OutputBrightnesses().Brighter; }
    int32_t ReadBrightness() {
        TZRL_D3D_Renderer::TZRL_CaptureImage image;
        if (!Renderer->GetCurrentRenderTargetData(image, QSize(64, 36), D3DFMT_X8R8G8B8, true, true, false))
            return -1;
        int32_t brightest = 0;
        for (uint32_t y = 0; y < image.Height; ++y)
            for (uint32_t x = 0; x < image.Width; ++x) {
                const uint8_t* p = image.Data.data() + size_t(y) * image.Pitch + size_t(x) * 4;
                brightest = std::max({brightest, int32_t(p[0]), int32_t(p[1]), int32_t(p[2])});
            }
        return brightest;
    }

    test::TXDisplayInput X;
    TZRL_RemoteCommands_Manager* Remote = nullptr;
    TGlobalMediaManager* Media = nullptr;
    TZRL_D3D_Renderer* Renderer = nullptr;
    QWindow* Output = nullptr;
};

// Fullscreen covers the output's screen with a borderless output window,
// out of the way of the program's other windows there; windowed puts the
// window back where it was and shows them again. The toggle does the same.
TEST_F(TProgramOutputCommandsTest, FullscreenLaysTheOutputWindowOverItsScreenAndGivesItBack) {
    const QRect screen = Output->screen()->geometry();
    QRect windowed;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !(windowed = OutputOnX()).isEmpty(); }, 10000));
    ASSERT_NE(windowed, screen);
    for (const char* on : {".FULLSCREEN_ON", ".FULLSCREEN_TOGGLE"}) {
        SCOPED_TRACE(on);
        EXPECT_TRUE(Send(on));
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return OutputOnX() == screen; }, 10000))
            << "the output window lies at " << OutputOnX().x() << "," << OutputOnX().y() << " "
            << OutputOnX().width() << "x" << OutputOnX().height();
        EXPECT_TRUE(Renderer->FActuallyFullScreen.load());
        EXPECT_TRUE(Output->flags().testFlag(Qt::FramelessWindowHint));
        EXPECT_FALSE(Main->isVisible());

        const char* off = on == std::string_view(".FULLSCREEN_ON") ? ".FULLSCREEN_OFF" : ".FULLSCREEN_TOGGLE";
        EXPECT_TRUE(Send(off));
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return OutputOnX() == windowed; }, 10000))
            << "the output window lies at " << OutputOnX().x() << "," << OutputOnX().y() << " "
            << OutputOnX().width() << "x" << OutputOnX().height();
        EXPECT_FALSE(Renderer->FullScreen());
        EXPECT_FALSE(Output->flags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(Main->isVisible());
    }
    // Windowed already: off changes nothing.
    EXPECT_TRUE(Send(".FULLSCREEN_OFF"));
    TProgramHarness::RunFor(300);
    EXPECT_EQ(OutputOnX(), windowed);
}

// With multisampling and nothing else reading the head's
// texture (no status line or other text, no warp), the frame loop resolves
// the samples straight into the output's back buffer. The output window
// shows the scene's background as drawn, out to its outermost pixels, and a
// capture of the back buffer sees it opaque although the background is half
// transparent.
TEST_F(TProgramOutputCommandsTest, MultisampledOutputGoesStraightToTheWindowAndStaysOpaque) {
    // 4 samples, as the anti-aliasing menu sets them.
    if (Renderer->FUsed_MultisamplingType.load() != D3DMULTISAMPLE_4_SAMPLES) {
        Renderer->SetUsed_MultisamplingType(D3DMULTISAMPLE_4_SAMPLES);
        Renderer->ForceReInitialize(QStringLiteral("Antialiasing changed"), true, true);
    }
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return Renderer->Renderer_Initialized() && !Renderer->NeedsTo_Initialize() &&
                   Renderer->FReallyUsed_MultisamplingType.load() != D3DMULTISAMPLE_NONE;
        },
        30000))
        << "the program's output is not multisampled";
    ShowTheBackgroundAlone();
    if (HasFatalFailure())
        return;
    Renderer->FGlobal_Status->S.Background_Color = D3DCOLORVALUE{0.6f, 0.4f, 0.2f, 0.25f};
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->FHeadPictureOnlyOnScreen.load(); }, 10000))
        << "the head picture still goes through the head texture";
    QRect window;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !(window = OutputOnX()).isEmpty(); }, 10000));
    const auto near = [](uint32_t Pixel, uint32_t Expected) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((Pixel >> shift) & 0xFF) - int((Expected >> shift) & 0xFF)) > 1)
                return false;
        return true;
    };
    uint32_t seen = 0;
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const test::TScreenPixels pixels = X.Grab(QRect(window.center(), QSize(1, 1)));
            seen = pixels.Pixels.empty() ? 0 : pixels.Pixels[0];
            return near(seen, 0x996633u);
        },
        10000))
        << "the output window shows " << std::hex << seen;
    // The picture reaches every edge of the window: the outermost rows and
    // columns are the content's own, not the target's unshown frame.
    const test::TScreenPixels shown = X.Grab(window);
    ASSERT_EQ(shown.Width, window.width());
    ASSERT_EQ(shown.Height, window.height());
    for (int32_t y = 0; y < shown.Height; ++y)
        for (const int32_t x : {0, shown.Width / 2, shown.Width - 1})
            ASSERT_TRUE(near(shown.At(x, y), 0x996633u)) << x << "," << y << ": " << std::hex << shown.At(x, y);
    for (int32_t x = 0; x < shown.Width; ++x)
        for (const int32_t y : {0, shown.Height - 1})
            ASSERT_TRUE(near(shown.At(x, y), 0x996633u)) << x << "," << y << ": " << std::hex << shown.At(x, y);
    TZRL_D3D_Renderer::TZRL_CaptureImage image;
    ASSERT_TRUE(
        Renderer->GetCurrentRenderTargetData(image, QSize(64, 36), D3DFMT_A8R8G8B8, true, true, false));
    const uint8_t* centre = image.Data.data() + size_t(18) * image.Pitch + size_t(32) * 4;
    EXPECT_EQ(centre[3], 0xFF) << "alpha of the captured back buffer";
    EXPECT_TRUE(near(uint32_t(centre[2]) << 16 | uint32_t(centre[1]) << 8 | centre[0], 0x996633u));
}

// Markers at 1 s and 4 s of a playing show black the output out (a 200 ms
// fade) and bring it back (the default fade of a second).
// Every read-back of a frame drawn between the end of a fade and the next
// marker must show it: all channels at most 1/255 while black, the grey
// background again afterwards.
// The background is the global device's status record, which the scene
// manager hands the renderer; opening the project freezes the picture for a
// moment, and the live scene (a lighter grey set after the opening) must
// come back afterwards.
TEST_F(TProgramOutputCommandsTest, BlackScreenMarkersDarkenTheOutputAndBringItBack) {
    QString error;
    ASSERT_TRUE(Harness.PlayOnPipeWireSink(error)) << error.toStdString();
    // The start-up logo is drawn over everything, the black screen too.
    ShowTheBackgroundAlone();
    if (HasFatalFailure())
        return;
    Renderer->FGlobal_Status->S.Background_Color = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 1.0f};
    int32_t before = -1;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (before = OutputBrightness()) >= 120; }, 10000))
        << "the output shows no grey background (brightest " << before << ")";

    QTemporaryDir dir;
    const QString project = dir.path() + QStringLiteral("/Black.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(
        TProgramHarness::WriteProjectFile(project, 60 * Second, {{QStringLiteral("TControlSpurControl"), 50}}, {}));
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TCommandListmanager* commands = Media->CommandListManager();
    ASSERT_NE(commands, nullptr);
    {
        TCommandListAccessGuard access(commands, true);
        const struct {
            int64_t At;
            const char* Text;
        } markers[] = {{1 * Second, ".BLACKSCREEN_ON=200"}, {4 * Second, ".BLACKSCREEN_OFF"}};
        for (const auto& m : markers) {
            auto* marker = NewCommand<TControlCommand>(commands);
            marker->SetAddress(0);
            marker->SetChannelNr(0);
            marker->SetStartZeit(m.At);
            marker->SetAction_Vorwards(SSE_ExecRemoteCommand);
            marker->SetGotoID_Vorwards(QLatin1String(m.Text));
        }
        // The open project's background comes from its global track.
        auto* background = NewCommand<TQuovantaGlobalFadeBackgroundColorCommand>(commands);
        background->SetAddress(0);
        background->SetStartZeit(0);
        background->SetDauer(0);
        for (int32_t i = 0; i < 3; ++i)
            background->SetValue(i, 0.7f);
    }
    commands->UpdateLists(true, true);
    commands->ForceRecalcAllCommandPositions();
    commands->UpdateLists(true, true);
    commands->SetCommandsAddressesChanged(true);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            before = OutputBrightness();
            return before >= 170 && before <= 190;
        },
        10000))
        << "the open project's output does not show the live background (brightest " << before << ")";
    Media->SetPlayPosition(0);
    ASSERT_TRUE(Send(".START"));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Media->Status() == msPlaying; }, 10000));

    // Read-backs, each with what was read just before it: the darkening
    // the renderer's frames draw, the number of the frame it began last and
    // the show's position. A read-back shows a frame at most one before the
    // one begun last, so it shows a darkening once two frames began after
    // the frame that reached it, however slowly this machine draws.
    struct TSample {
        int64_t At;
        int64_t Frame;
        bool Black;
        float Alpha;
        int32_t Brightest, Darkest;
    };
    std::vector<TSample> samples;
    int64_t blackFrom = -1, backFrom = -1; // the frames that reached each
    int32_t backSeen = 0;
    TProgramHarness::RunUntil(
        [&] {
            TSample s;
            s.Black = Renderer->FBlendOutScreen.load();
            s.Alpha = Renderer->FBlendOutAlpha.load();
            s.Frame = Renderer->RenderFrameNr.load();
            s.At = Media->GetPlayPosition();
            const TBrightness read = OutputBrightnesses();
            s.Brightest = read.Brighter;
            s.Darkest = read.Darker;
            samples.push_back(s);
            if (blackFrom < 0 && s.Black && s.Alpha >= 1.0f)
                blackFrom = s.Frame;
            if (blackFrom >= 0 && backFrom < 0 && !s.Black && s.Alpha <= 0.0f)
                backFrom = s.Frame;
            if (backFrom >= 0 && s.Frame >= backFrom + 2)
                ++backSeen;
            return backSeen >= 3 || Media->Status() != msPlaying;
        },
        30000);
    Send(".STOP");

    ASSERT_GE(blackFrom, 0) << "the output never went black";
    ASSERT_GE(backFrom, 0) << "the output never came back";
    int32_t blackSeen = 0;
    for (const TSample& s : samples) {
        ASSERT_GE(s.Brightest, 0) << "no read-back at " << s.At / MS << " ms";
        if (s.At < 900 * MS) {
            EXPECT_GE(s.Brightest, 120) << "dark before the first marker, at " << s.At / MS << " ms";
        }
        // Black from its frame on until the second marker: the position is
        // read before the picture, so a read at a position before 3.7 s
        // comes before the marker at 4 s ran.
        if (s.Frame >= blackFrom + 2 && s.At < 3700 * MS) {
            ++blackSeen;
            EXPECT_LE(s.Darkest, 1) << "not black at " << s.At / MS << " ms (frame " << s.Frame << ")";
        }
        if (s.Frame >= backFrom + 2) {
            EXPECT_GE(s.Brightest, 120) << "still dark at " << s.At / MS << " ms (frame " << s.Frame << ")";
        }
    }
    EXPECT_GT(blackSeen, 0) << "no picture read while the output should be black";
    EXPECT_GE(backSeen, 3) << "no picture read after the output came back";
}

// The Screen menu's resolution, refresh-rate and antialiasing entries open
// what the output's display and GL device offer: the mode of the screen
// the output window lies on (as X has it), its refresh rate, every sample
// count the device can render with. Picking acts: the refresh rate is the
// renderer's, and an antialiasing mode re-initialises the output with it,
// the output window showing its picture again, its caption button and the
// Screen entry naming the mode.
TEST_F(TProgramOutputCommandsTest, TheScreenMenusModeEntriesOfferTheDisplaysModesAndActOnThem) {
    QAction* resolution = Entry("Action_quovanta_FullscreenResolution");
    QAction* rates = Entry("Action_Screen_FullscreenRefreshrate");
    QAction* antialiasing = Entry("Action_Screen_AnitAliasing");
    for (QAction* a : {resolution, rates, antialiasing}) {
        ASSERT_NE(a, nullptr) << "an entry is not in the menu bar";
        ASSERT_NE(a->menu(), nullptr) << a->objectName().toStdString() << " opens no submenu";
    }
    const auto opened = [](QAction* A) {
        Q_EMIT A->menu()->aboutToShow();
        return A->menu()->actions();
    };
    const QSize screen = Output->screen()->geometry().size();

    // One resolution: the screen's own, in use.
    const QList<QAction*> modes = opened(resolution);
    ASSERT_EQ(modes.size(), 1) << "the display offers one mode";
    const D3DDISPLAYMODE mode = Renderer->GetSupportedFullscreenModes(modes[0]->data().toInt());
    EXPECT_EQ(QSize(int(mode.Width), int(mode.Height)), screen);
    EXPECT_TRUE(modes[0]->isChecked());
    EXPECT_EQ(modes[0]->text(),
              Renderer->GetFullscreenModesDescription(modes[0]->data().toInt(), true, false, false, -1));
    EXPECT_TRUE(resolution->text().startsWith(QStringLiteral("Fullscreen (")))
        << resolution->text().toStdString();

    // The refresh rates: the screen's, and leaving it as it is.
    const uint32_t desktop = Renderer->FCurrentDisplayMode.RefreshRate;
    // (A screen that reports no rate counts as 60 Hz.)
    const int screenRate = qRound(Output->screen()->refreshRate());
    EXPECT_EQ(int(desktop), screenRate > 0 ? screenRate : 60);
    QStringList listed;
    for (QAction* a : opened(rates))
        listed << a->text();
    const QString rate = QString::number(desktop) + QStringLiteral("Hz");
    EXPECT_EQ(listed, (QStringList{rate, QStringLiteral("unchanged (Desktop: ") + rate + QLatin1Char(')')}));
    opened(rates).first()->trigger();
    EXPECT_EQ(Renderer->FUsed_FullscreenMode_RefreshRate.load(), desktop);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return rates->text() == QStringLiteral("Fullscreen refresh rate: ") + rate; }, 5000))
        << rates->text().toStdString();
    opened(rates).last()->trigger();
    EXPECT_EQ(Renderer->FUsed_FullscreenMode_RefreshRate.load(), 0u);

    // Antialiasing: every sample count of the device, each quality once.
    QStringList offered;
    for (const auto& [type, quality] : Renderer->FSupportedMultiSamplingTypes)
        for (uint32_t q = 0; q <= quality; ++q)
            offered << MultiSampleTypeToStr(uint32_t(type), false) +
                           (q ? QStringLiteral("(") + QString::number(q) + QLatin1Char(')') : QString());
    QStringList shown;
    QAction* four = nullptr;
    for (QAction* a : opened(antialiasing)) {
        shown << a->text();
        if (a->text() == MultiSampleTypeToStr(D3DMULTISAMPLE_4_SAMPLES, false))
            four = a;
    }
    EXPECT_EQ(shown, offered);
    ASSERT_NE(four, nullptr) << "the device offers no 4 samples: "
                             << shown.join(QStringLiteral(", ")).toStdString();
    ShowTheBackgroundAlone();
    if (HasFatalFailure())
        return;
    Renderer->FGlobal_Status->S.Background_Color = D3DCOLORVALUE{0.6f, 0.4f, 0.2f, 1.0f};
    const int32_t initialisations = Renderer->FGlobal_InitializationsCount.load();
    four->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return Renderer->FGlobal_InitializationsCount.load() > initialisations &&
                   Renderer->Renderer_Initialized() && !Renderer->NeedsTo_Initialize();
        },
        30000))
        << "the output was not initialised again";
    EXPECT_EQ(Renderer->FReallyUsed_MultisamplingType.load(), D3DMULTISAMPLE_4_SAMPLES);
    const QString name = MultiSampleTypeToStr(D3DMULTISAMPLE_4_SAMPLES, false);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return antialiasing->text() == QStringLiteral("Antialiasing: ") + name; }, 5000))
        << antialiasing->text().toStdString();
    TFormQuovantaOutput* form = app::ProgramOutputForm();
    ASSERT_NE(form, nullptr);
    TZRLSpeedButton* aa = form->Button(QStringLiteral("ZRLSpeedButton_AntiAliasing_Enabled"));
    ASSERT_NE(aa, nullptr);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return aa->text() == MultiSampleTypeToStr(D3DMULTISAMPLE_4_SAMPLES, true) && aa->GetDown(); },
        5000))
        << aa->text().toStdString();
    QRect window;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !(window = OutputOnX()).isEmpty(); }, 10000));
    uint32_t seen = 0;
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const test::TScreenPixels pixels = X.Grab(QRect(window.center(), QSize(1, 1)));
            seen = pixels.Pixels.empty() ? 0 : pixels.Pixels[0];
            return std::abs(int((seen >> 16) & 0xFF) - 0x99) <= 1 &&
                   std::abs(int((seen >> 8) & 0xFF) - 0x66) <= 1 && std::abs(int(seen & 0xFF) - 0x33) <= 1;
        },
        10000))
        << "the multisampled output window shows " << std::hex << seen;

    // And off again from the same menu.
    opened(antialiasing).first()->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return Renderer->Renderer_Initialized() && !Renderer->NeedsTo_Initialize() &&
                   Renderer->FReallyUsed_MultisamplingType.load() == D3DMULTISAMPLE_NONE;
        },
        30000));
}

// The caption bar of the output window runs what it names: every main
// window action it reaches exists; the resolution button opens the Screen
// menu's resolution menu, the colour-management button the settings on
// their colour-management page, the simulation button switches the
// simulated heads (not while the rendered preset serves the show network),
// and the antialiasing button's menu lists what the Screen menu lists.
TEST_F(TProgramOutputCommandsTest, TheCaptionButtonsRunWhatTheyName) {
    TFormQuovantaOutput* form = app::ProgramOutputForm();
    ASSERT_NE(form, nullptr);
    for (const QString& name : TFormQuovantaOutput::MainActionsUsed())
        EXPECT_NE(Main->Actions().Action(name), nullptr)
            << "the output window runs a missing action " << name.toStdString();
    const auto button = [&](const char* Name) {
        TZRLSpeedButton* b = form->Button(QLatin1String(Name));
        EXPECT_NE(b, nullptr) << Name;
        return b;
    };

    QAction* resolution = Main->Actions().Action(QStringLiteral("Action_quovanta_FullscreenResolution"));
    ASSERT_NE(resolution, nullptr);
    ASSERT_NE(resolution->menu(), nullptr);
    button("ZRLSpeedButton_SelectFullscreenResolution")->Click();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return resolution->menu()->isVisible(); }, 5000))
        << "the resolution menu did not open";
    EXPECT_EQ(resolution->menu()->actions().size(), Renderer->FullscreenModesCount());
    resolution->menu()->hide();

    button("ZRLSpeedButton_ScreenSettingsDialog")->Click();
    QTabWidget* pages = nullptr;
    QTabWidget* screenPages = nullptr;
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    if (auto* p =
                            w->findChild<QTabWidget*>(QStringLiteral("PageControl_Quovanta_Settings"))) {
                        screenPages = p;
                        pages = w->findChild<QTabWidget*>(QStringLiteral("PageControl_GlobalSettings"));
                        return true;
                    }
            return false;
        },
        10000))
        << "the settings did not open";
    if (pages && screenPages) {
        EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet_QuovantaSettings"));
        EXPECT_EQ(screenPages->currentWidget()->objectName().toLower(),
                  QStringLiteral("tabsheet_quovanta_globalcolormanagement"));
        screenPages->window()->hide();
    }

    auto* component = dynamic_cast<TZRL_MultiheadRendererComponent*>(Renderer->FAdapterConfigurator.get());
    ASSERT_NE(component, nullptr);
    TZRL_MultiAdapterPresentationConfiguration_Preset* rendered =
        component->Manager().CurrentPreset_Rendered();
    ASSERT_NE(rendered, nullptr);
    const bool simulated = Renderer->FWindowedMultihead.load();
    rendered->SetKTRLANServerMode(true);
    button("ZRLSpeedButton_SimulateMultiheadInWindowedMode")->Click();
    EXPECT_EQ(Renderer->FWindowedMultihead.load(), simulated)
        << "switched while the preset serves the network";
    rendered->SetKTRLANServerMode(false);
    button("ZRLSpeedButton_SimulateMultiheadInWindowedMode")->Click();
    EXPECT_EQ(Renderer->FWindowedMultihead.load(), !simulated);
    button("ZRLSpeedButton_SimulateMultiheadInWindowedMode")->Click();
    EXPECT_EQ(Renderer->FWindowedMultihead.load(), simulated);

    QAction* antialiasing = Main->Actions().Action(QStringLiteral("Action_Screen_AnitAliasing"));
    ASSERT_NE(antialiasing, nullptr);
    ASSERT_NE(antialiasing->menu(), nullptr);
    Q_EMIT antialiasing->menu()->aboutToShow();
    form->PreparePopup(QStringLiteral("PopupMenu_quovanta_AntiAliasingModes"));
    QMenu* popup = form->Menu(QStringLiteral("PopupMenu_quovanta_AntiAliasingModes"));
    ASSERT_NE(popup, nullptr);
    QStringList inMenu, inPopup;
    for (QAction* a : antialiasing->menu()->actions())
        inMenu << a->text();
    for (QAction* a : popup->actions())
        inPopup << a->text();
    EXPECT_FALSE(inPopup.isEmpty());
    EXPECT_EQ(inPopup, inMenu);

    // The window's own menu is the main window's Screen menu.
    QMenu* screenMenu = Main->Actions().Menu(QStringLiteral("MainMenu_Screen"));
    ASSERT_NE(screenMenu, nullptr);
    form->PreparePopup(QStringLiteral("PopupMenu_Screen_FromMainForm"));
    QMenu* own = form->Menu(QStringLiteral("PopupMenu_Screen_FromMainForm"));
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->actions().isEmpty());
    EXPECT_EQ(own->actions(), screenMenu->actions());
}

// The camera put back to its initial position from the window while the
// show plays: the frames keep the initial camera in free mode, and the show
// position gives the camera the show's fade again, each time.
TEST_F(TProgramOutputCommandsTest, TheCameraGoesToItsInitialPositionAndBackWhileTheShowPlays) {
    TFormQuovantaOutput* form = app::ProgramOutputForm();
    ASSERT_NE(form, nullptr);
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    const QString folder = ShowFolder(QStringLiteral("initialcamera"));
    const QString picture = TProgramHarness::PlainPicture(folder + QStringLiteral("/p.png"), qRgba(40, 180, 90, 255));
    ASSERT_FALSE(picture.isEmpty());
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Camera.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                     {TProgramHarness::PictureLoadCommand(picture, 0, 61, 0, 60 * Second)}, commands));
    {
        // The show's camera stands off the initial position.
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        AddCommand<TQuovantaSceneCameraFadePositionCommand>(commands, 0, 0, 60 * Second, {1.0f, 2.0f, -5.0f});
        CommandsEdited(commands);
    }
    TQuovanta_SceneDevice* camera = scene->Quovanta_ActiveSceneDevice();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->Address(), 0);
    camera->SetEnabled(true);
    scene->GetQuovanta_ObjectDevice(0)->SetEnabled(true);
    Media->SetPlayPosition(Second);
    Media->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !scene->ActiveCameraHasInitialStatus(); }, 30000))
        << "the show's camera did not reach the scene";
    // A few frames after each command: what the frame thread left.
    const auto framesPass = [&] {
        for (int i = 0; i < 3; ++i) {
            const QString before = scene->PrepareFrameTimeStr();
            EXPECT_TRUE(TProgramHarness::RunUntil([&] { return scene->PrepareFrameTimeStr() != before; }, 20000));
        }
    };
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(form->RunCommand(QStringLiteral("CameraToInitialPosition")));
        framesPass();
        EXPECT_TRUE(camera->FreeCameraMode());
        EXPECT_TRUE(scene->ActiveCameraHasInitialStatus());
        EXPECT_TRUE(form->RunCommand(QStringLiteral("CameraToShowPosition")));
        framesPass();
        EXPECT_FALSE(camera->FreeCameraMode());
        EXPECT_FALSE(scene->ActiveCameraHasInitialStatus());
    }
    Media->SetStatus(msStopped);
}

// The window's commands by name act on the active scene's camera and save
// a screenshot of the output into the screenshots folder.
TEST_F(TProgramOutputCommandsTest, TheWindowsNamedCommandsMoveTheCameraAndSaveAScreenshot) {
    TFormQuovantaOutput* form = app::ProgramOutputForm();
    ASSERT_NE(form, nullptr);
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    TQuovanta_SceneDevice* camera = scene->Quovanta_ActiveSceneDevice();
    ASSERT_NE(camera, nullptr);
    const struct {
        const char* Command;
        bool Free;
    } steps[] = {{"CameraToInitialPosition", true},
                 {"CameraToShowPosition", false},
                 {"CameraToInitialPosition", true},
                 {"MI_EnableAllCamerasClick", false}};
    for (const auto& step : steps) {
        EXPECT_TRUE(form->RunCommand(QLatin1String(step.Command))) << step.Command;
        EXPECT_EQ(camera->FreeCameraMode(), step.Free) << step.Command;
    }

    const QDir folder(Path_Screenshots());
    const QStringList before = folder.entryList({QStringLiteral("*.bmp")}, QDir::Files);
    EXPECT_TRUE(form->RunCommand(QStringLiteral("MakeAScreenShot")));
    QStringList added;
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            added = folder.entryList({QStringLiteral("*.bmp")}, QDir::Files);
            for (const QString& f : before)
                added.removeAll(f);
            return !added.isEmpty();
        },
        10000))
        << "no screenshot in " << folder.path().toStdString();
    if (!added.isEmpty()) {
        const QImage shot(folder.filePath(added.first()));
        EXPECT_EQ(shot.size(), QSize(Renderer->FRenderWindowClientWidth.load(),
                                     Renderer->FRenderWindowClientHeight.load()));
    }
}

} // namespace programoutputcommands
} // namespace marlith
