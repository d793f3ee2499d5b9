#pragma once

// A D-VEX track without widgets for the commands' drawing and mouse modes:
// 10 ms per pixel from position 0, 60 pixels high, 800 wide; the mouse, the
// cursor and the mode are plain fields.

#include "devices/DVex_Commands.h"

#include <QImage>
#include <QPainter>
#include <vector>

namespace marlith::test {

class TFakeDVEXTrack : public TSpurControlView, public TDVEXTrackPaintView {
public:
    static constexpr int64_t UnitsPerPixel = 100'000;
    TSpurControlClass SpurControlClass() const override { return DVEXSpurControlClass(); }
    int32_t Address() const override { return 0; }
    void Enable_Track(bool) override {}
    void SetDefaultCursor(int32_t Cursor) override { this->Cursor = Cursor; }
    int32_t PositionToPixel(int64_t P, bool) const override { return int32_t(P / UnitsPerPixel); }
    int64_t PixelToPosition(int32_t X, bool) const override { return int64_t(X) * UnitsPerPixel; }
    int32_t ClientHeight() const override { return Height; }
    int32_t ClientWidth() const override { return Width; }
    TMehrSpurControlView* MSControl() const override { return Control; }
    void SetMausPosXToBasePos(int64_t BasePos, bool) override {
        MausPos.setX(PositionToPixel(BasePos, true));
        fAnchor = BasePos;
        fAnchored = true;
    }
    // The mouse position's distance from the base position, on the grid.
    bool CalcDeltaX(TCustomCommand* C, int64_t BasePos, int64_t& Delta, int64_t, bool, bool) override {
        Delta = C->RasterPosition(PixelToPosition(MausPos.x(), true) - BasePos);
        return Delta != 0;
    }
    void InvalidateTrackAndHeader() override { ++Invalidations; }
    QRect DVEXSpurClipRect() const override { return QRect(0, 0, Width, Height); }
    double DVEXSamplesPerPixel() const override { return double(UnitsPerPixel); }

    // Puts the mouse at (X, Y) with the given buttons, as a press does.
    void Mouse(int X, int Y, uint32_t Keys) {
        MausPos = QPoint(X, Y);
        MausKeys = Keys;
    }
    // A picture of every command of the lists painted in order.
    QImage PaintCommands(const std::vector<TCustomCommand*>& Commands) {
        QImage img(Width, Height, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter g(&img);
        for (TCustomCommand* c : Commands)
            c->Paint(this, 0, &g);
        return img;
    }

    int32_t Height = 60;
    int32_t Width = 800;
    int32_t Cursor = 0;
    int Invalidations = 0;
    TMehrSpurControlView* Control = nullptr;

private:
    int64_t fAnchor = 0;
    bool fAnchored = false;
};

} // namespace marlith::test
