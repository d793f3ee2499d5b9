/*
 * Builds one shared set of pens, brushes, images and fonts for painting, and supplies the drawing
 * helpers that stretch, anchor or outline content with a QPainter. Caclulate_TrackImages() refills
 * the whole set and finishes with UpdateDGIPFonts(), which can also run alone. GridPen doubles as
 * the completion mark: it is assigned last, tested by SpurPaintResourcesBuilt() and cleared by
 * ForceRebuildSpurPaintResources(). The text colours live outside the set, so a rebuild keeps
 * them.
 */
#include "model/commands/SpurPaintResources.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"

#include <QLinearGradient>
#include <QPainter>
#include <exception>

namespace marlith {

namespace {

constexpr int SysColorBtnFace = 15;
constexpr int SysColorBtnShadow = 16;
constexpr int SysColorBtnHighlight = 20;

TSpurPaintTextColors PaintTextColors;

TSpurPaintResources& ResourcesSingleton() {
    static TSpurPaintResources r;
    return r;
}

void LogPaintResources(const QString& Text) {
    GlobalLog(Text, true, false, QStringLiteral("KTR Multitrack manager"));
}

// The resolved value holds red in its lowest byte, the reverse of ArgbColor(): 0x0080FF gives red
// 255, green 128, blue 0. Alpha comes only from the parameter.
QColor SysQColor(int Index, int Alpha = 255) {
    const TColor c = ColorToRGBValue(clSystemColor | uint32_t(Index));
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), Alpha);
}

// Takes 0xAARRGGBB and keeps the alpha, which the plain QColor(QRgb) constructor would drop.
// 0x40FF8000 becomes alpha 64, red 255, green 128, blue 0.
QColor ArgbColor(uint32_t Argb) {
    return QColor::fromRgba(Argb);
}

QColor ThemeColor(uint32_t Color) {
    const TColor c = ColorToRGBValue(Color);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QImage NewArgbImage(int W, int H) {
    QImage i(W, H, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this fill, areas not painted later would
    // show garbage.
    i.fill(Qt::transparent);
    return i;
}

QImage SolidImage(int W, int H, const QColor& Color) {
    QImage i(W, H, QImage::Format_ARGB32_Premultiplied);
    i.fill(Color);
    return i;
}

// A gradient image: vertical (top to bottom) or horizontal (left to right),
// over Extent pixels from the start (0: the whole side).
QImage GradientImage(int W, int H, const QColor& From, const QColor& To, bool Vertical, int Extent = 0) {
    QImage i = NewArgbImage(W, H);
    QPainter p(&i);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // With a positive Extent shorter than the side, the default pad spread fills the remaining
    // pixels with To.
    const int len = Extent > 0 ? Extent : (Vertical ? H : W);
    QLinearGradient g(0, 0, Vertical ? 0 : len, Vertical ? len : 0);
    g.setColorAt(0, From);
    g.setColorAt(1, To);
    p.fillRect(QRect(0, 0, W, H), g);
    return i;
}

// The default handle: a small framed square.
QImage HandlePicture(const QColor& Fill) {
    QImage i = NewArgbImage(7, 7);
    QPainter p(&i);
    p.fillRect(QRect(0, 0, 7, 7), Qt::black);
    p.fillRect(QRect(1, 1, 5, 5), Fill);
    return i;
}

} // namespace

// DrawHaloText() picks up the new colours on its next call, but the two caption brushes hold
// copies and keep the old ones until UpdateDGIPFonts() runs.
void SetSpurPaintTextColors(const TSpurPaintTextColors& Colors) {
    PaintTextColors = Colors;
}

const TSpurPaintTextColors& SpurPaintTextColors() {
    return PaintTextColors;
}

namespace {
TCommandPaintColors PaintCommandColors;
}

void SetCommandPaintColors(const TCommandPaintColors& Colors) { PaintCommandColors = Colors; }

const TCommandPaintColors& CommandPaintColors() { return PaintCommandColors; }

// Hands out the set as it stands and builds nothing; before the first build its images are null.
TSpurPaintResources& SpurPaintResources() {
    return ResourcesSingleton();
}

bool SpurPaintResourcesBuilt() {
    return ResourcesSingleton().GridPen.has_value();
}

// Only clears the mark. The existing images, brushes and fonts stay usable until
// Caclulate_TrackImages() is called.
void ForceRebuildSpurPaintResources() {
    ResourcesSingleton().GridPen.reset();
}

void Caclulate_TrackImages() {
    TSpurPaintResources& r = ResourcesSingleton();
    // Resetting everything first, GridPen included, means an exception halfway leaves the set
    // reported as not built, with no stale images mixed in.
    r = TSpurPaintResources();
    try {
        const QColor face = SysQColor(SysColorBtnFace);
        const QColor shadow = SysQColor(SysColorBtnShadow);
        const QColor highlight = SysQColor(SysColorBtnHighlight);
        r.ColorHighlight = highlight;
        r.ColorShadow = shadow;
        r.ColorFace = face;
        // Both gradient ends are the same colour, so these bands come out flat.
        for (QImage& band : r.BandImages)
            band = GradientImage(6, 6, face, face, true);
        r.TopEdgeImage = GradientImage(6, 6, highlight, SysQColor(SysColorBtnHighlight, 0x20), true);
        r.SelectedTopEdgeImage = GradientImage(6, 6, ArgbColor(0xA000FFFF), ArgbColor(0x0000FFFF), true);
        r.BottomEdgeImage = GradientImage(6, 6, SysQColor(SysColorBtnShadow, 0x40), shadow, true);
        r.SubTrackTopImage = GradientImage(6, 6, shadow, SysQColor(SysColorBtnFace, 0x10), true);
        r.SubTrackBottomImage = GradientImage(6, 6, SysQColor(SysColorBtnFace, 0x10), highlight, true);
        r.DimmingImage = SolidImage(6, 6, ArgbColor(0x80000000));
        r.SubTrackLinePen = QPen(SysQColor(SysColorBtnHighlight, 0x30), 1);
        QBrush hatch(ArgbColor(0x40000000), Qt::HorPattern);
        r.HatchedPen = QPen(hatch, 1);
        r.ValueAreaImage = SolidImage(6, 6, SysQColor(SysColorBtnShadow, 0x80));
        r.ScalerInitAreaImage = SolidImage(6, 6, ArgbColor(0x200000FF));
        r.ScalerAreaImage = SolidImage(6, 6, ArgbColor(0x20008080));
        r.InProgressImages[cipaMoveCommand] = SolidImage(6, 6, ArgbColor(0x40FF8000));
        // The tint is strongest at the left edge here (alpha 64 falling to 8) and at the right
        // edge for cipaMoveDauer, while cipaMoveCommand is even throughout.
        r.InProgressImages[cipaMoveStartZeit] =
            GradientImage(6, 6, ArgbColor(0x40FF8000), ArgbColor(0x08FF8000), false);
        r.InProgressImages[cipaMoveDauer] = GradientImage(6, 6, ArgbColor(0x08FF8000), ArgbColor(0x40FF8000), false);
        r.FadeStripImage = NewArgbImage(2, 20);
        {
            QPainter p(&r.FadeStripImage);
            // The gradient spans 19 pixels but the fill covers rows 0 to 17, so the last two rows
            // stay transparent.
            QLinearGradient g(0, 0, 0, 19);
            g.setColorAt(0, ArgbColor(0x40FF8000));
            g.setColorAt(1, ArgbColor(0x08FF8000));
            p.fillRect(QRect(0, 0, 2, 18), g);
        }
        r.PanelShadeImage = SolidImage(16, 48, SysQColor(SysColorBtnShadow, 0x50));
        r.GreenBrush = QBrush(ArgbColor(0x8000FF00));
        r.RedBrush = QBrush(ArgbColor(0x80FF0000));
        r.DarkBrush = QBrush(ArgbColor(0x50000000));
        r.AnfasserNormal = HandlePicture(QColor(255, 255, 255));
        r.AnfasserDropTarget = HandlePicture(QColor(255, 128, 0));
        // Built last: its presence says the set is complete.
        r.GridPen = QPen(SysQColor(SysColorBtnHighlight, 0x20), 1);
    } catch (const std::exception& e) {
        LogPaintResources(QStringLiteral("Caclulate_TrackImages() exception: ") + QString::fromUtf8(e.what()));
    }
    // Runs outside the try block because the reset above also cleared fonts and caption brushes;
    // they are restored even when image building failed.
    UpdateDGIPFonts();
}

void UpdateDGIPFonts() {
    TSpurPaintResources& r = ResourcesSingleton();
    try {
        r.SubtrackCaptionBrush = QBrush(ThemeColor(PaintTextColors.InHeaderPanelSubtrack));
        r.SubtrackCaptionHighlightedBrush = QBrush(ThemeColor(PaintTextColors.InHeaderPanelSubtrackHighlighted));
        r.Font9 = QFont(QStringLiteral("Sans Serif"));
        r.Font9.setStyleHint(QFont::SansSerif);
        r.Font9.setPixelSize(9);
        r.Font11 = r.Font9;
        r.Font11.setPixelSize(11);
    } catch (const std::exception& e) {
        LogPaintResources(QStringLiteral("UpdateDGIPFonts() exception: ") + QString::fromUtf8(e.what()));
    }
}

void DrawImageStretched(QPainter& Graph, const QImage& Image, int X1, int Y1, int X2, int Y2,
                        bool FromLastColumn) {
    if (Image.isNull())
        return;
    const QRect target(X1, Y1, X2 - X1, Y2 - Y1);
    // Stretching a single column keeps the colour constant from left to right, so only the
    // vertical shading remains. For a 16x48 image the source is column 15, rows 0 to 46.
    if (FromLastColumn)
        Graph.drawImage(target, Image, QRect(Image.width() - 1, 0, 1, Image.height() - 1));
    else
        Graph.drawImage(target, Image, QRect(0, 0, Image.width() - 1, Image.height() - 1));
}

// Coordinates come as X1, X2, Y1, Y2, unlike DrawImageStretched(). The body is drawn first so that
// the edges lie over it; a null pointer, a null image or a zero edge height skips that layer.
void DrawBandImages(QPainter& Graph, int X1, int X2, int Y1, int Y2, const QImage* Body, const QImage* Top,
                    const QImage* Bottom, int TopHeight, int BottomHeight, int ClientHeight) {
    QRect rect(X1, Y1, X2 - X1, Y2 - Y1);
    if (Body && !Body->isNull())
        Graph.drawImage(rect, *Body, QRect(0, 0, Body->width() - 1, Body->height() - 1));
    if (TopHeight > 0 && Top && !Top->isNull()) {
        // A band starting at the very top gets a 2 pixel edge whatever TopHeight says.
        rect.setHeight(Y1 <= 1 ? 2 : TopHeight);
        Graph.drawImage(rect, *Top, QRect(0, 0, Top->width() - 1, Top->height() - 1));
    }
    if (BottomHeight > 0 && Bottom && !Bottom->isNull()) {
        // With ClientHeight 200 and BottomHeight 6, a band ending at 198 gets a 3 pixel edge from
        // 195, while one ending at 150 gets 6 pixels from 144.
        const int h = Y2 >= ClientHeight - 2 ? 3 : BottomHeight;
        rect = QRect(X1, Y2 - h, X2 - X1, h);
        Graph.drawImage(rect, *Bottom, QRect(0, 0, Bottom->width() - 1, Bottom->height() - 1));
    }
}

// Shifts the top left corner so that the chosen anchor of a W by H image meets (X, Y). A 7x7 image
// centred on (100, 50) starts at (97, 47), since 7 / 2 is 3.
QPoint AnfasserTopLeft(int X, int Y, TAnfasserAlignMethod AlignMethod, int W, int H) {
    switch (AlignMethod) {
    case aaCenter:
        return {X - W / 2, Y - H / 2};
    case aaCenterTop:
        return {X - W / 2, Y};
    case aaCenterBottom:
        return {X - W / 2, Y - H};
    case aaLeftCenter:
        return {X, Y - H / 2};
    case aaRightCenter:
        return {X - W, Y - H / 2};
    case aaLeftTop:
        return {X, Y};
    case aaRightTop:
        return {X - W, Y};
    case aaLeftBottom:
        return {X, Y - H};
    case aaRightBottom:
        return {X - W, Y - H};
    }
    return {X, Y};
}

// Draws at natural size. A null pointer selects AnfasserNormal, but a pointer to a null image
// draws nothing.
void DrawAnfasser(QPainter& Canvas, int X, int Y, TAnfasserAlignMethod AlignMethod, const QImage* Bitmap_Anfasser) {
    const QImage& image = Bitmap_Anfasser ? *Bitmap_Anfasser : ResourcesSingleton().AnfasserNormal;
    if (image.isNull())
        return;
    Canvas.drawImage(AnfasserTopLeft(X, Y, AlignMethod, image.width(), image.height()), image);
}

// Same image choice as the anchored overload, but the picture is scaled to fill ARect.
void DrawAnfasser(QPainter& Canvas, const QRect& ARect, const QImage* Bitmap_Anfasser) {
    const QImage& image = Bitmap_Anfasser ? *Bitmap_Anfasser : ResourcesSingleton().AnfasserNormal;
    if (!image.isNull())
        Canvas.drawImage(ARect, image);
}

// Paints the text in up to three layers, from back to front: surround, shadow, then the text
// itself. Y is the top of the text, not its baseline. Save and restore keep the caller's font, pen
// and clip unchanged.
void DrawHaloText(QPainter& Canvas, const QRect& Rect, int X, int Y, const QString& Text, int Size,
                  bool InHeaderPanel, uint32_t TextColor) {
    Canvas.save();
    QFont f = Canvas.font();
    // Qt accepts only pixel sizes above zero.
    f.setPixelSize(std::max(1, Size));
    Canvas.setFont(f);
    Canvas.setClipRect(Rect, Qt::IntersectClip);
    Canvas.setBackgroundMode(Qt::TransparentMode);
    // Must be read after setFont(), otherwise the baseline would follow the caller's font.
    const int ascent = Canvas.fontMetrics().ascent();
    auto drawAt = [&](int x, int y, uint32_t color) {
        Canvas.setPen(ThemeColor(color));
        Canvas.drawText(QPoint(x, y + ascent), Text);
    };
    if (InHeaderPanel && PaintTextColors.InHeaderPanelShadowSurround != TextColorNone) {
        // The eighth neighbour, (1, 1), is left out because the shadow is drawn there.
        static constexpr int offsets[7][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}};
        for (const auto& o : offsets)
            drawAt(X + o[0], Y + o[1], PaintTextColors.InHeaderPanelShadowSurround);
    }
    // An explicit TextColor always brings a black shadow; otherwise the configured shadow for
    // header or track applies, and TextColorNone there omits it. The header surround is drawn in
    // either case.
    const uint32_t shadow = TextColor == TextColorNone
                                ? (InHeaderPanel ? PaintTextColors.InHeaderPanelShadow : PaintTextColors.InTrackShadow)
                                : 0x000000u;
    if (shadow != TextColorNone)
        drawAt(X + 1, Y + 1, shadow);
    const uint32_t text =
        TextColor == TextColorNone ? (InHeaderPanel ? PaintTextColors.InHeaderPanel : PaintTextColors.InTrack)
                                   : TextColor;
    if (text != TextColorNone)
        drawAt(X, Y, text);
    Canvas.restore();
}

} // namespace marlith
