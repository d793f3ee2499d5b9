// What the load command's drawing takes from the track windows: the object
// track's film-strip painter and icon cells, the rectangle being repainted
// and the display colours of the global settings.

#include "scene/forms/Quovanta_LoadObjectPaintHooks.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/Quovanta_SpurHeader.h"
#include "timeline/forms/CustomSpurControl.h"
#include "ui/ApplicationStyles.h"

#include <QPainter>
#include <cstring>

namespace marlith {

namespace {
// Red sits in the lowest byte of the converted value, then green, then blue: 0x00C08040 gives red
// 0x40, green 0x80 and blue 0xC0.
QColor DisplayColor(uint32_t Value) {
    const uint32_t v = uint32_t(ColorToRGBValue(TColor(Value)));
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}
} // namespace

void InstallQuovantaLoadObjectPaintHooks() {
    TQuovantaLoadObjectPaintHooks h;
    h.DrawFilmStrip = [](QPainter& Canvas, const QImage* Bitmap, QRect Rect, int32_t W) {
        DrawFilmStripThumbnail(Canvas, Bitmap, Rect, W);
    };
    h.IconWidth = 16;
    h.DrawIcon = [](QPainter& Canvas, QPoint TopLeft, int32_t Icon, int32_t Size) {
        // Saved and restored around the cell, so that its pen, brush and 8-pixel font don't carry
        // over into later drawing on the same painter.
        Canvas.save();
        // Smaller than the square it is given: Size 16 makes a cell of 15 by 12 pixels.
        const QRect cell(TopLeft, QSize(Size - 1, Size - 4));
        Canvas.setPen(QColor(0x90, 0xB0, 0xD0));
        Canvas.setBrush(QColor(0x20, 0x30, 0x48));
        Canvas.drawRoundedRect(cell, 2, 2);
        QFont small = Canvas.font();
        small.setPixelSize(8);
        Canvas.setFont(small);
        Canvas.drawText(cell, Qt::AlignCenter, QuovantaHeaderIconLabel(Icon));
        Canvas.restore();
    };
    // A view that is no TCustomSpurControl, or a null one, gives a null rectangle.
    h.SpurClipRect = [](TSpurControlView* Track) {
        auto* t = dynamic_cast<TCustomSpurControl*>(Track);
        return t ? t->SpurClipRect() : QRect();
    };
    // Keys are compared by their text, not by address; an unknown key gives an invalid QColor,
    // which the caller can test for.
    h.Color = [](const char* Key) {
        if (std::strcmp(Key, "clAudioGraphicData_Master") == 0)
            return DisplayColor(clAudioGraphicData_Master);
        if (std::strcmp(Key, "clStreamingMedia_Duration") == 0)
            return DisplayColor(clStreamingMedia_Duration);
        return QColor();
    };
    SetQuovantaLoadObjectPaintHooks(h);
}

} // namespace marlith
