#pragma once

// A small timeline for the track tests: the range model with a bar model
// of the track's width, a real command-list manager, and one test track in
// its own track panel. The test commands paint a framed block with a handle
// and a caption.

#include "core/Global_SyncThreadAccessManager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "timeline/forms/CustomSpurControl.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace marlith::test {

TSpurControlClass TestTrackClass();

// Commands of the test track: addresses 0..7, neighbours may overlap.
class TTestPaintCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    static int PaintCount;
};

class TTestTimeline;

class TTestTrack : public TCustomSpurControl {
public:
    TTestTrack(TTestTimeline* Timeline, QWidget* SpurPanel);
    TSpurControlClass SpurControlClass() const override { return TestTrackClass(); }
    int32_t UsedCommandListCount() const override { return 1; }
    TCommandList* UsedCommandList(int32_t Index, int32_t Address) const override;
    void PaintContents(QPainter& SpurGraph) override;
};

class TTestProject : public TCommandListProject {
public:
    QString ProjectFileName() const override { return QStringLiteral("/shows/timeline.mp"); }
    TMehrSpurControlView* MehrSpurControl() const override { return Timeline; }
    bool IsUndoRestoring() const override { return false; }
    TMehrSpurControlView* Timeline = nullptr;
};

class TTestTimeline : public TBaseCustomMehrSpurControl {
public:
    // Width: the tracks' width in pixels.
    TTestTimeline(TCommandListmanager* AManager, int32_t Width, int32_t TrackHeight);

    TMehrSpurRange& Range() override { return FRange; }
    TCommandListmanager* CommandListManager() const override { return Manager; }
    bool GridOff() const override { return GridIsOff; }
    double Grid_Length() const override { return 10000000.0; }
    int64_t GridPosition(int64_t Position) const override;

    void InvalidateArea_TracksOfClassAndAddress(int64_t X1, int64_t X2, TSpurControlClass, int32_t,
                                                TCommandClass CommandClass) override;
    void Invalidate_TracksOfClassAndAddress(TSpurControlClass, int32_t) override;
    void Invalidate_HeaderPanelsOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass, int32_t) override;
    void NeedsUpdateBothScrollbars(bool) override {}
    void ContainsSelectedCommandsUpdate() override {}
    TSpurControlView* TrackOfClassAndAddress(TSpurControlClass, int32_t, bool) override { return Track; }
    TSpurControlView* AddTrack(int32_t, TSpurControlClass, bool, bool) override { return nullptr; }
    void SetActualSpurControl(TSpurControlView*) override {}
    bool Visible() const override { return true; }
    void SetVisible(bool) override {}
    void RelayoutTrackPanels() override {}
    void Invalidate_Tracks(bool RecalcVisibility, bool ForceRebuildBackground, const QRect* UpdateRect,
                           bool DirectUpdate) override;
    void IdleAction(int64_t IdleTime) override;

    // The visible window in positions.
    void Show(int64_t Position, int64_t Bereich);
    QImage RenderTrack();

    TCommandListmanager* Manager;
    TScrollZoomBereichBarRange Bar;
    TMehrSpurRange FRange;
    QWidget* SpurPanel;
    TTestTrack* Track;
    bool GridIsOff = false;
};

// A fresh manager, timeline and track per test.
class TTimelineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void MakeTimeline(int32_t Width, int32_t TrackHeight);
    TTestPaintCommand* Add(int64_t Start, int64_t Dauer, int32_t Address = 0);

    TTestProject Project;
    std::unique_ptr<TCommandListmanager> Manager;
    std::unique_ptr<TTestTimeline> Timeline;
};

// The same look on every machine: Fusion, its palette, DejaVu Sans.
void FixTimelineLook();

} // namespace marlith::test
