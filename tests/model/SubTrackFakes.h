#pragma once

// Set-value command classes and a sub-track track for the tests of the
// sub-track layout, the set-value commands and the fade evaluation.

#include "model/commands/SubTrack_Commands.h"
#include "model/commands/SubTrack_Settings.h"

#include <vector>

namespace marlith::test {

// Three values 0..1, defaults 0.5, a value handle, a sub-track cell.
class TFakeSetValue3 : public TCustomSubTrackFadeValuesCommand {
public:
    using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 3; }
    float DefaultValue(int32_t) const override { return 0.5f; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
    bool Simulated() const override { return true; }
};

// One value -1000..1000, default 0; angles when Modulo is set.
class TFakeSetValue1 : public TCustomSubTrackFadeValuesCommand {
public:
    using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 1; }
    float MinValue(int32_t) const override { return -1000.0f; }
    float MaxValue(int32_t) const override { return 1000.0f; }
};

class TFakeAngleValue : public TFakeSetValue1 {
public:
    using TFakeSetValue1::TFakeSetValue1;
    static TCommandClass Class();
    int32_t Mul100Modulo() const override { return 36000; }
};

class TFakeFromPrevValue : public TFakeSetValue1 {
public:
    using TFakeSetValue1::TFakeSetValue1;
    static TCommandClass Class();
};

// 70 values (the largest class of the program).
class TFakeSetValue70 : public TCustomSubTrackFadeValuesCommand {
public:
    using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 70; }
};

// A sub-track track: the layout over the given classes and the mouse.
class TFakeSubTrack : public TSpurControlView, public TSubTrackHost {
public:
    explicit TFakeSubTrack(std::vector<TCommandClass> Order, int32_t Height = 100)
        : fOrder(std::move(Order)), fHeight(Height), Settings(this) {}
    TSpurControlClass SpurControlClass() const override { return CustomSubTracksSpurControlClass(); }
    int32_t Address() const override { return 0; }
    void Enable_Track(bool) override {}
    TSubTrackSettings* SubTrackSettings() const override { return const_cast<TSubTrackSettings*>(&Settings); }
    int32_t ClientHeight() const override { return fHeight; }
    int32_t ClientWidth() const override { return 200; }
    // One pixel per 100 positions.
    int32_t PositionToPixel(int64_t Position, bool) const override { return int32_t(Position / 100); }
    int64_t PixelToPosition(int32_t Pixel, bool) const override { return int64_t(Pixel) * 100; }
    void SetMausPos(QPoint Pos) override {
        MausPos = Pos;
        ++MausPuts;
    }

    std::vector<TCommandClass> SubTrackOrderList() const override { return fOrder; }
    int32_t SubTrackHostHeight() const override { return fHeight; }
    void SetSpurHeight(int32_t Value) override {
        fHeight = Value;
        ++HeightSets;
    }
    void InvalidateSubTracks() override { ++Repaints; }

    int HeightSets = 0;
    int Repaints = 0;
    int MausPuts = 0;

private:
    std::vector<TCommandClass> fOrder;
    int32_t fHeight;

public:
    TSubTrackSettings Settings;
};

} // namespace marlith::test
