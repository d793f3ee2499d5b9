// The running program on the X display with the view page's switches of
// the global settings set as the operator sets them (ticked in the dialog
// and taken with "Set"): "Full desktop" lays the maximised output window
// over the whole desktop instead of its monitor's work area; "Show
// backbuffer rectangle for 3s after initialize" has the renderer draw the
// back-buffer rectangle after its next initialisation; "Freeze on
// mouse-moving locator in editor" freezes the output picture on the first
// move of a locator drag with the mouse while the show plays. Screen > "No
// borders when maximized" takes the frame of the output window maximised on
// its monitor.

#include "app/OutputRenderer.h"
#include "core/Monitors.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "scene/forms/Form_QuovantaOutput.h"
#include "support/ProgramOutputFixture.h"
#include "timeline/forms/CustomSpurControl.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace marlith {
namespace programviewswitches {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;

class TProgramViewSwitchesTest : public test::TProgramOutputTest {
protected:
    // The global settings dialog, opened from the menu as the operator
    // opens it.
    TForm_GlobalSettingsDLG* OpenSettings() {
        auto* dialog = OpenFromMenu<TForm_GlobalSettingsDLG>("Action_Project_GlobalSettings");
        EXPECT_NE(dialog, nullptr) << "the global settings did not open";
        return dialog;
    }
    // Ticks (or clears) the dialog's check box Name and takes the values
    // with "Set"; the dialog closes again.
    void SetSwitch(const char* Name, bool On) {
        TForm_GlobalSettingsDLG* dialog = OpenSettings();
        ASSERT_NE(dialog, nullptr);
        auto* box = dialog->findChild<QCheckBox*>(QLatin1String(Name));
        ASSERT_NE(box, nullptr) << Name;
        ASSERT_TRUE(box->isEnabled()) << Name << " cannot be changed";
        box->setChecked(On);
        dialog->Button_Set->click();
        dialog->close();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !dialog->isVisible(); }, 5000));
    }
};

// Two monitors side by side on the screen, the first with a task bar at
// its foot: a maximised output window on the first one covers its work
// area, or with "Full desktop" the desktop of both.
TEST_F(TProgramViewSwitchesTest, FullDesktopLaysTheMaximisedOutputWindowOverTheWholeDesktop) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    TFormQuovantaOutput* form = app::ProgramOutputForm();
    ASSERT_NE(form, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_GE(screen.width(), 800);
    const int half = screen.width() / 2;
    const QRect first(screen.x(), screen.y(), half, screen.height()),
        second(screen.x() + half, screen.y(), screen.width() - half, screen.height());
    const QRect firstWork(first.x(), first.y(), first.width(), first.height() - 40);
    form->SetMonitorsForTesting({TMonitorInfo(first, firstWork), TMonitorInfo(second, second)});
    form->setGeometry(QRect(first.x() + 50, first.y() + 50, 320, 180));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return OutputRect().topLeft() == QPoint(first.x() + 50, first.y() + 50); },
                                          10000))
        << "the output window is not where it was put";

    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        ASSERT_NO_FATAL_FAILURE(SetSwitch("CheckBox_Screen_FullDesktop", on));
        EXPECT_EQ(form->MaximizeToDesktop(), on);
        form->showNormal();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !(form->windowState() & Qt::WindowMaximized); }, 5000));
        form->setGeometry(QRect(first.x() + 50, first.y() + 50, 320, 180));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return OutputRect().size() == QSize(320, 180); }, 5000));
        // Maximised from the window's own menu.
        form->RunCommand(QStringLiteral("MI_MaximizedClick"));
        const auto where = [&] {
            const QRect r = OutputRect();
            return QStringLiteral("the output window lies at %1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .toStdString();
        };
        if (on) {
            EXPECT_TRUE(TProgramHarness::RunUntil([&] { return OutputRect() == screen; }, 10000)) << where();
        } else {
            // The program leaves a maximised window to the window manager
            // (the screen has none): it stays on its monitor.
            TProgramHarness::RunFor(1500);
            EXPECT_TRUE(first.contains(OutputRect())) << where();
        }
    }
    form->showNormal();
}

// The output window maximised on its monitor shows without its frame while
// Screen > "No borders when maximized" is on; maximised over the whole
// desktop, or with the entry off, it keeps its frame; back to normal it has
// the windowed borders again.
TEST_F(TProgramViewSwitchesTest, TheMaximisedOutputWindowsFrameFollowsNoBordersWhenMaximized) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    TFormQuovantaOutput* form = app::ProgramOutputForm();
    ASSERT_NE(form, nullptr);
    QAction* entry = Entry("Action_Screen_NoBorders_Maximized");
    ASSERT_NE(entry, nullptr);
    const bool initially = Scene->NoBordersIfMaximized();
    const bool desktop = form->MaximizeToDesktop();
    ASSERT_FALSE(Scene->NoBordersIfWindowed());
    const auto frameless = [&] { return bool(form->windowFlags() & Qt::FramelessWindowHint); };
    struct TCase {
        bool On;
        bool FullDesktop;
        bool Frameless;
    };
    for (const TCase c : {TCase{true, false, true}, TCase{false, false, false}, TCase{true, true, false}}) {
        SCOPED_TRACE(testing::Message() << "entry " << c.On << ", full desktop " << c.FullDesktop);
        form->showNormal();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !form->isMaximized() && !frameless(); }, 10000))
            << "the normal window has its frame";
        if (Scene->NoBordersIfMaximized() != c.On)
            entry->trigger();
        ASSERT_EQ(Scene->NoBordersIfMaximized(), c.On);
        form->SetMaximizeToDesktop(c.FullDesktop);
        form->RunCommand(QStringLiteral("MI_MaximizedClick"));
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] { return form->isMaximized() && form->isVisible() && frameless() == c.Frameless; }, 10000))
            << "maximised " << form->isMaximized() << ", visible " << form->isVisible() << ", frameless "
            << frameless();
    }
    form->showNormal();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !form->isMaximized() && !frameless(); }, 10000))
        << "the frame is back";
    form->SetMaximizeToDesktop(desktop);
    if (Scene->NoBordersIfMaximized() != initially)
        entry->trigger();
}

// After an initialisation the renderer draws the back-buffer rectangle for
// 3 s while the switch is on, and not with it off.
TEST_F(TProgramViewSwitchesTest, TheBackBufferRectangleFollowsItsSwitchAfterAnInitialisation) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        ASSERT_NO_FATAL_FAILURE(SetSwitch("CheckBox_DoDrawBackBufferRect_UntilTime", on));
        EXPECT_EQ(Renderer->FDoDrawBackBufferRect.load(), on);
        // The rectangle of the start-up initialisation has gone.
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->FDrawBackBufferRect_UntilTime.load() == 0; }, 10000));
        const int32_t before = Renderer->FGlobal_InitializationsCount.load();
        Renderer->ForceReInitialize(QStringLiteral("test: initialise again"), false, false, false, 0);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return Renderer->FGlobal_InitializationsCount.load() > before && Renderer->Renderer_Initialized(); },
            30000))
            << "the renderer did not initialise again";
        EXPECT_EQ(Renderer->FDrawBackBufferRect_UntilTime.load() != 0, on);
    }
}

// The output shows the background of the play position (its colour fades
// over the show); the locator dragged with the mouse over the control
// track while the show plays: with the switch on the picture stays the one
// of the drag's start though the position moved; with it off the picture
// follows the locator.
TEST_F(TProgramViewSwitchesTest, DraggingTheLocatorWhilePlayingFreezesTheOutputWhenSwitchedOn) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(ShowFolder(QStringLiteral("viewfreeze")) + QStringLiteral("/Drag.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TControlSpurControl"), 60}}, {}, commands));
    {
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        AddCommand<TQuovantaGlobalFadeBackgroundColorCommand>(commands, 0, 0, 20 * Second, {1.0f, 1.0f, 1.0f});
        CommandsEdited(commands);
    }
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    TCustomSpurControl* track = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (track = timeline->Tracks(0)) && track->isVisible(); }, 10000));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();

    // The freeze of the settings: immediate (while the show plays it ends
    // once the frame after it is drawn), as the operator sets it.
    {
        TForm_GlobalSettingsDLG* dialog = OpenSettings();
        ASSERT_NE(dialog, nullptr);
        auto* mode = dialog->findChild<QComboBox*>(QStringLiteral("ComboBox_GlobalFreezeScreen_Mode"));
        auto* stand = dialog->findChild<QSpinBox*>(QStringLiteral("SpinEdit_GlobalFreezeScreen_StandTime"));
        ASSERT_TRUE(mode && stand);
        mode->setCurrentIndex(1);
        stand->setValue(1000);
        dialog->Button_Set->click();
        dialog->close();
    }
    ASSERT_EQ(Scene->GlobalFreezeScreenTimeOutMS(), 1000);
    ASSERT_EQ(Scene->GlobalFreezeScreenMode(), rfmImmediate);

    // The grey of the output's middle.
    const auto grey = [&] {
        const QImage shown = GrabOutput();
        return shown.isNull() ? -1 : qGreen(shown.pixel(shown.width() / 2, shown.height() / 2));
    };
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        ASSERT_NO_FATAL_FAILURE(SetSwitch("CheckBox_GlobalFreezeScreen_EnabledForMouseMoving", on));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !Renderer->FFreezeScreenInProgress.load(); }, 30000));
        // Playing from early in the fade: a dark grey, brightening.
        gmm->SetStatus(msStopped);
        gmm->SetPlayPosition(3 * Second);
        gmm->SetStatus(msPlaying);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { const int g = grey(); return g > 8 && g < 160; }, 20000))
            << gmm->GetPlayPosition() << " " << int(gmm->Status()) << " "
            << "the output shows grey " << grey();
        // The locator dragged from a quarter of the track far to the right
        // in its first move: later, where the background is much brighter.
        // Meanwhile the output is sampled with the play position. The show
        // plays on after the press until the drag's first move, which
        // freezes the picture then shown: the picture to compare with is
        // the one just before that move (the fade brightens while the show
        // plays, so a picture taken earlier differs more the slower the
        // machine).
        const QPoint press = track->mapToGlobal(QPoint(track->width() / 4, track->height() / 2));
        X.MoveTo(press.x(), press.y());
        TProgramHarness::RunFor(200);
        const int atStart = grey();
        const int64_t from = gmm->GetPlayPosition();
        X.LeftButton(true);
        TProgramHarness::RunFor(300);
        const int atMove = grey();
        bool froze = false;
        // Samples that show the picture of the drag's start though the
        // locator is seconds on.
        int stale = 0, samples = 0;
        const auto watch = [&] {
            froze = froze || Renderer->FFreezeScreenInProgress.load();
            const int64_t at = gmm->GetPlayPosition();
            const int g = grey();
            froze = froze || Renderer->FFreezeScreenInProgress.load();
            if (at > from + 3 * Second) {
                ++samples;
                if (std::abs(g - atMove) < 12)
                    ++stale;
            }
        };
        for (int step = 0; step < 4; ++step) {
            X.MoveTo(press.x() + track->width() / 2 + step * 4, press.y());
            TProgramHarness::RunFor(150, watch);
        }
        X.LeftButton(false);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetPlayPosition() > from + 3 * Second; }, 5000))
            << "the locator did not move: " << gmm->GetPlayPosition();
        EXPECT_EQ(froze, on);
        if (on) {
            EXPECT_GT(stale, 0) << "the output never showed the frozen picture while the locator moved (" << samples
                                << " samples)";
        }
        // Afterwards the output follows the locator: much brighter than at
        // the press, or full white where a slow machine played the show on
        // close to it before the press.
        const int followed = std::min(atStart + 41, 255);
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return grey() >= followed; }, 10000))
            << "the output did not follow the locator: " << atStart << " then " << grey();
        TProgramHarness::RunUntil([&] { return !Renderer->FFreezeScreenInProgress.load(); }, 10000);
        gmm->SetStatus(msStopped);
    }
}

} // namespace programviewswitches
} // namespace marlith
