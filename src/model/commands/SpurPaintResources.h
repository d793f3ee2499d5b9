#pragma once

// The one set of pictures, pens, brushes and fonts that every track and
// every command class of the timeline paints with, and the small drawing
// helpers they share (background bands, stretched images, grab handles,
// text with a halo). The set is built at the first paint of any track and
// rebuilt when the timeline forces it (the grid pen is then freed, and its
// absence triggers the rebuild) or after a theme change. Main thread only.

#include "model/commands/ShowModel_Interfaces.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class QPainter;

namespace marlith {

// The background of a track row.
enum TBackgroundType : uint8_t { bktNormal, bktArea, bktSelected, bktActualTrack };
inline constexpr int BackgroundTypeCount = 4;

// Where a handle picture sits relative to its point.
enum TAnfasserAlignMethod : uint8_t {
    aaCenter,
    aaCenterTop,
    aaCenterBottom,
    aaLeftCenter,
    aaRightCenter,
    aaLeftTop,
    aaRightTop,
    aaLeftBottom,
    aaRightBottom
};

// The theme's text colours of tracks and headers (0x00BBGGRR, system colours
// allowed, TextColorNone for "do not draw"). The timeline copies them from
// the display colours before it builds the set.
inline constexpr uint32_t TextColorNone = 0x1FFFFFFF;
struct TSpurPaintTextColors {
    uint32_t InTrack = 0xFF000008;       // window text
    uint32_t InHeaderPanel = 0xFF000008; // window text
    uint32_t InTrackShadow = 0xFF000010; // button shadow
    uint32_t InHeaderPanelShadow = 0xFF000010;
    uint32_t InHeaderPanelShadowSurround = TextColorNone;
    uint32_t InHeaderPanelSubtrack = 0xFF000008;
    uint32_t InHeaderPanelSubtrackHighlighted = 0xB2B200;
};
void SetSpurPaintTextColors(const TSpurPaintTextColors& Colors);
// The outline colours of commands (0x00BBGGRR), copied from the display
// colours by the timeline.
struct TCommandPaintColors {
    uint32_t UnSelected = 0x808000;
    uint32_t Selected_Normal = 0x0000FF;
    uint32_t Selected_DurationZero = 0xFF00FF;
};
void SetCommandPaintColors(const TCommandPaintColors& Colors);
const TCommandPaintColors& CommandPaintColors();
const TSpurPaintTextColors& SpurPaintTextColors();

struct TSpurPaintResources {
    // RGB of button highlight, shadow and face.
    QColor ColorHighlight, ColorShadow, ColorFace;
    std::array<QImage, BackgroundTypeCount> BandImages;
    QImage TopEdgeImage, SelectedTopEdgeImage, BottomEdgeImage;
    QImage SubTrackTopImage, SubTrackBottomImage, DimmingImage;
    // Absent until built; the timeline frees it to force a rebuild.
    std::optional<QPen> GridPen;
    QPen SubTrackLinePen, HatchedPen;
    QImage ValueAreaImage, ScalerInitAreaImage, ScalerAreaImage;
    // One per TCommandsInProgressAction; null for cipaNull and cipaIsDropTarget.
    std::array<QImage, 5> InProgressImages;
    QImage FadeStripImage, PanelShadeImage;
    QBrush GreenBrush, RedBrush, DarkBrush;
    // Sub-track captions.
    QBrush SubtrackCaptionBrush, SubtrackCaptionHighlightedBrush;
    QFont Font9, Font11;
    // The handle pictures.
    QImage AnfasserNormal, AnfasserDropTarget;
};

// The shared set (main thread only).
TSpurPaintResources& SpurPaintResources();
// Whether the set is built (its grid pen exists).
bool SpurPaintResourcesBuilt();
// Builds the set anew from the current system colours; errors are logged
// and what was built before them stays.
void Caclulate_TrackImages();
// Recreates the sub-track caption brushes and the two fonts.
void UpdateDGIPFonts();
// Frees the grid pen so that the next paint rebuilds the whole set.
void ForceRebuildSpurPaintResources();

// The bands: Body stretched over X1..X2 x Y1..Y2, then the top edge (2 rows
// high near the top of the track) and the bottom edge (3 rows near its
// bottom) of the given heights. ClientHeight is the track's height.
void DrawBandImages(QPainter& Graph, int X1, int X2, int Y1, int Y2, const QImage* Body, const QImage* Top,
                    const QImage* Bottom, int TopHeight, int BottomHeight, int ClientHeight);
// Image into X1,Y1..X2,Y2; with FromLastColumn only its last column is
// stretched.
void DrawImageStretched(QPainter& Graph, const QImage& Image, int X1, int Y1, int X2, int Y2,
                        bool FromLastColumn);
// The top-left corner of a W x H handle aligned to (X, Y).
QPoint AnfasserTopLeft(int X, int Y, TAnfasserAlignMethod AlignMethod, int W, int H);
// A handle picture (nullptr: the default one) aligned to (X, Y), or
// stretched into a rectangle.
void DrawAnfasser(QPainter& Canvas, int X, int Y, TAnfasserAlignMethod AlignMethod,
                  const QImage* Bitmap_Anfasser = nullptr);
void DrawAnfasser(QPainter& Canvas, const QRect& ARect, const QImage* Bitmap_Anfasser = nullptr);
// Text with a transparent background at the given pixel size: a surround
// (headers only, when the theme has one), a shadow one pixel down right and
// the text itself, each clipped to Rect. TextColor TextColorNone takes the
// theme's colours; another colour gives a black shadow.
void DrawHaloText(QPainter& Canvas, const QRect& Rect, int X, int Y, const QString& Text, int Size,
                  bool InHeaderPanel, uint32_t TextColor);

} // namespace marlith
