// The program started in this process with its output window on the X
// display draws through a global warp while the operator drags one of its
// corners in the warp editor for five seconds: the editor saves the warp
// every tenth of a second meanwhile, and the output's frame thread never
// leaves a frame undrawn for want of the rendering lock (each such frame it
// reports in the log: none may come).

#include "core/Global_Log.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "multihead/forms/ZRL_Warp_Editor_Frame.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "support/ProgramHarness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace marlith {
namespace programwarpdrag {

using test::TProgramHarness;

// The frames the frame thread reported skipped, counted as the program logs
// them; the program's own log goes on.
std::atomic<int64_t> SkippedFrames{0};
TLogHookProc ProgramLogHook = nullptr;
// When each skip was logged, in milliseconds of the drag.
QElapsedTimer DragClock;
std::mutex SkipTimesLock;
std::vector<int64_t> SkipTimes;

void CountSkips(const QString& Text, bool WriteToFile, const QString& Source, bool ProcessMessages) {
    if (Text.contains(QLatin1String("skipped, rendering lock busy"))) {
        SkippedFrames.fetch_add(1);
        std::lock_guard<std::mutex> lock(SkipTimesLock);
        SkipTimes.push_back(DragClock.isValid() ? DragClock.elapsed() : -1);
    }
    if (ProgramLogHook)
        ProgramLogHook(Text, WriteToFile, Source, ProcessMessages);
}

struct TSkipCount {
    TSkipCount() {
        ProgramLogHook = GetLogHook();
        SetLogHook(&CountSkips);
    }
    ~TSkipCount() { SetLogHook(ProgramLogHook); }
};

// Where the preview of a default editor view shows an editor position.
QPoint PreviewPixel(const TD3DVector& P, QSize Size) {
    TZRL_EditorViewMatrices m = ZRL_EditorOnlyMatrices(false, 1, 0, 0);
    TD3DVector px{};
    ProjectToViewportPixel(P, m.WorldViewProj(),
                           gl::TViewport{0, 0, uint32_t(Size.width()), uint32_t(Size.height()), 0, 1}, px);
    return QPointF(px.x, px.y).toPoint();
}

QByteArray FileBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void SendMouse(QWidget* Box, QEvent::Type Type, QPoint At, Qt::MouseButtons Held) {
    QMouseEvent e(Type, QPointF(At), Box->mapToGlobal(QPointF(At)),
                  Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Held, Qt::NoModifier);
    QApplication::sendEvent(Box, &e);
}

// The editor's steps take the rendering lock several times in a row (the
// press that selects the corner; a move, its preview and the refill of its
// fields): the frame thread, already waiting, gets the lock between two of
// them, and the fields are filled after the lock is given back. The message
// names when each skip came and the editor's long steps.
TEST(TProgramWarpDragTest, FiveSecondsOfDraggingAWarpWithAutosaveSkipNoOutputFrame) {
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TZRL_D3D_Renderer* r = harness.Program().Renderer();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return r->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    TZRL_WarpRendererComponent* warps = RendererWarpComponent(r);
    ASSERT_NE(warps, nullptr);
    TZRL_WarpConfiguration_Manager& manager = warps->Manager();
    TZRL_WarpConfiguration* warp = manager.GetWarpByName(QStringLiteral("Drag"));
    ASSERT_NE(warp, nullptr);
    manager.SetGlobalWarpName(QStringLiteral("Drag"));
    manager.SetGlobalWarpEnabled(true);
    // Frames as often as during a show, not at the stopped show's rate.
    r->SetStoppedModeFPS(50);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return r->Renderer_Initialized() && !r->NeedsTo_Initialize() && r->RenderFrameNr.load() > 10; },
        30000));

    // The editor's preview draws on the renderer's device: it closes before
    // the program ends.
    auto editor = std::make_unique<TFrame_ZRL_WarpEditor>();
    editor->resize(900, 700);
    editor->SetAssignedWarpConfiguration(warp);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    // The editor is open once its first preview is drawn: that preview
    // builds the preview window's chain on the output's device, once, before
    // any drag.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return editor->ExtraWindowedSwapChain() != nullptr; }, 10000))
        << "the editor drew no preview";
    QWidget* box = editor->PaintBox();
    const TD3DVector corner = warp->BottomLine()->DestPosition;
    const QPoint from = PreviewPixel(corner, box->size());

    auto counting = std::make_unique<TSkipCount>();
    const int64_t skippedBefore = SkippedFrames.load();
    const int64_t framesBefore = r->RenderFrameNr.load();
    QByteArray saved = FileBytes(warp->FileName());
    int32_t saves = 0;
    SendMouse(box, QEvent::MouseMove, from, Qt::NoButton);
    SendMouse(box, QEvent::MouseButtonPress, from, Qt::LeftButton);
    QElapsedTimer dragging;
    dragging.start();
    DragClock.start();
    // The editor's steps that took longer than a frame may wait: when they
    // began in the drag and how long they took (ms).
    std::vector<std::pair<int64_t, int64_t>> longSteps;
    // The longest the GUI thread took over one move and its repaint: the
    // preview draws on the output's device under the rendering lock.
    int64_t longestStepMS = 0;
    while (dragging.elapsed() < 5000) {
        // Round and round, up to 40 pixels from where the drag began.
        const double a = double(dragging.elapsed()) / 400.0;
        const QPoint to =
            from + QPoint(int(std::lround(40 * std::sin(a))), int(std::lround(40 * (1 - std::cos(a)))));
        const int64_t stepAt = dragging.elapsed();
        QElapsedTimer step;
        step.start();
        SendMouse(box, QEvent::MouseMove, to, Qt::LeftButton);
        TProgramHarness::RunFor(15);
        const int64_t took = step.elapsed() - 15;
        longestStepMS = std::max<int64_t>(longestStepMS, took);
        if (took >= 50)
            longSteps.push_back({stepAt, took});
        if (const QByteArray now = FileBytes(warp->FileName()); now != saved) {
            saved = now;
            ++saves;
        }
    }
    SendMouse(box, QEvent::MouseButtonRelease, from + QPoint(20, 20), Qt::NoButton);
    const int64_t frames = r->RenderFrameNr.load() - framesBefore;

    std::string when, steps;
    {
        std::lock_guard<std::mutex> lock(SkipTimesLock);
        for (int64_t at : SkipTimes)
            when += " " + std::to_string(at);
    }
    for (const auto& [at, took] : longSteps)
        steps += " " + std::to_string(at) + "+" + std::to_string(took);
    EXPECT_EQ(SkippedFrames.load() - skippedBefore, 0)
        << "of " << frames << " frames; skipped at (ms of the drag):" << when
        << "; the editor's steps of 50 ms or more (start+length):" << steps;
    // The output drew all along, the drag moved the corner and the editor
    // kept saving it.
    EXPECT_GT(frames, 50);
    EXPECT_NE(warp->BottomLine()->DestPosition.x, corner.x);
    EXPECT_GT(saves, 10);
    counting.reset();
    editor.reset();
    EXPECT_TRUE(harness.Stop(error)) << error.toStdString();
}

} // namespace programwarpdrag
} // namespace marlith
