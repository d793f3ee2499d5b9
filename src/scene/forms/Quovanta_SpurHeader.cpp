/*
 * Builds the text, pictures, icons and hover hints for the track header of an object, and the
 * value hints for its command rows. QuovantaObjectHeaderInputOf gathers plain data from the
 * manager and its devices, QuovantaObjectHeaderLines turns that data into an ordered list of
 * lines, and QuovantaLayoutHeader places the list in the available height. Neither of the last two
 * touches a device, so they depend on their arguments alone. Separately, QuovantaGlobalRowHint and
 * QuovantaObjectRowHint compare a row's command class with the known ones and format the matching
 * device status. All hint text is built from pieces that begin with a line break, so they can
 * simply be appended to each other.
 */
#include "scene/forms/Quovanta_SpurHeader.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"
#include "render/devices/ZRL_Renderer_Types_Records.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_ModifierLoadObjectCommand.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "scene/Quovanta_ShaderCommands.h"
#include "scene/Quovanta_ShaderDescriptions.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "scene/Quovanta_ImageCache.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "media/ZRL_StreamingMediaDataObject.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// Goes in front of a hint line and not behind it, so a non-empty hint starts with a line break and
// never needs one trimmed from its end.
const QString HintNL = QStringLiteral("\r\n");

// Appends one line without icons. Hint and Thumbnail are optional: the layout shows Text in the
// hint when a Data line has no Hint, and reads a null Thumbnail on a Thumbnail line as a request
// for the film strip.
void Add(std::vector<TQuovantaHeaderLine>& Lines, TQuovantaHeaderLineKind Kind, const QString& Text,
         const QString& Hint = QString(), const QImage& Thumbnail = QImage()) {
    TQuovantaHeaderLine l;
    l.Kind = Kind;
    l.Text = Text;
    l.Hint = Hint;
    l.Thumbnail = Thumbnail;
    Lines.push_back(std::move(l));
}

// Attaches an icon to the line added last, so it has to be called after the Add it belongs to and
// before the next one. On an empty list it does nothing.
void Icon(std::vector<TQuovantaHeaderLine>& Lines, int32_t I) {
    if (!Lines.empty())
        Lines.back().Icons.push_back(I);
}

} // namespace

// The three slot icons are consecutive values starting at qhiImageSlot, which lets callers compute
// them as qhiImageSlot + slot. A value with no label of its own becomes a question mark.
QString QuovantaHeaderIconLabel(int32_t Icon) {
    switch (Icon) {
    case qhiImageSlot: return QStringLiteral("I");
    case qhiImageSlot + 1: return QStringLiteral("M1");
    case qhiImageSlot + 2: return QStringLiteral("M2");
    case qhiRenderTarget: return QStringLiteral("RT");
    case qhiShader: return QStringLiteral("S");
    case qhiAudioOnly: return QStringLiteral("A");
    case qhiVideo: return QStringLiteral("V");
    case qhiAudioVideo: return QStringLiteral("AV");
    case qhi3DModel: return QStringLiteral("3D");
    case qhiZImage: return QStringLiteral("Z");
    case qhiText: return QStringLiteral("T");
    case qhiCaptureDevice: return QStringLiteral("C");
    case qhiLiveClock: return QStringLiteral("L");
    default:
        // The shader masks occupy a half-open range of QuovantaShaderMask_MAX values and share one
        // label. The range can't be a case label, so it is tested after the single values.
        if (Icon >= qhiShaderMask && Icon < qhiShaderMask + QuovantaShaderMask_MAX)
            return QStringLiteral("SM");
        return QStringLiteral("?");
    }
}

// Lists the header's lines from top to bottom. The order matters twice: the layout places pictures
// and icons in this order, and it drops panel text from the end when the height runs out, so what
// must stay visible longest has to be added first.
std::vector<TQuovantaHeaderLine> QuovantaObjectHeaderLines(const TQuovantaObjectHeaderInput& In) {
    using K = TQuovantaHeaderLineKind;
    std::vector<TQuovantaHeaderLine> lines;
    if (In.ActualTrack)
        Add(lines, K::PanelAndHint, QStringLiteral("[Actual track]"));
    // A user-controlled camera replaces the other two camera lines. Without it both of them may
    // appear together.
    if (In.UserCamera) {
        Add(lines, K::PanelAndHint, QStringLiteral("[User-Controlled-Camera]"));
    } else {
        if (In.ActualCamera)
            Add(lines, K::PanelAndHint, QStringLiteral("[Actual camera]"));
        if (In.FreeCamera)
            Add(lines, K::PanelAndHint, QStringLiteral("[Free camera]"));
    }
    // Without a load command just the track and camera lines above and the modifier lines at the
    // end are produced.
    if (In.HasCommand) {
        if (In.Informations == tiComments && !In.Comment.isEmpty())
            Add(lines, K::PanelAndHint, In.Comment);
        QString nr = QStringLiteral("Nr: ") + QString::number(In.DrawingIndex);
        // Order 0 is left out. Index 5 with order 2 gives "Nr: 5 (Order: 2)", and with order 0
        // just "Nr: 5".
        if (In.DrawingOrder != 0)
            nr += QStringLiteral(" (Order: ") + QString::number(In.DrawingOrder) + QLatin1Char(')');
        Add(lines, K::Data, nr);
        // Soll is the device the command names and Ist the one it finally resolves to. If Soll is
        // the own address, the object's content is described. Otherwise only the redirection is
        // shown: at address 4, Soll 7 and Ist 7 give "Draw object[7]", while Soll 7 and Ist 9 give
        // "Draw object[7] -> [9]".
        if (In.Soll == In.Address) {
            if (!In.LoadOnHeads.isEmpty())
                Add(lines, K::Data, QStringLiteral("Load-on-Heads: ") + In.LoadOnHeads);
            if (!In.Visibility.isEmpty())
                Add(lines, K::Data, QStringLiteral("Visibility: ") + In.Visibility);
            if (In.LayoutType == 1) {
                Add(lines, K::Data, QStringLiteral("3D-Model: ") + ExtractFileNameAny(In.ThreeDeeModelFile));
                Icon(lines, qhi3DModel);
            } else if (In.LayoutType == 2) {
                QString t = In.SurfaceFontType == 0 ? QStringLiteral("2D-Text: ") : QStringLiteral("3D-Text: ");
                // A text URL takes precedence over the literal text. The literal is cut to ten
                // characters and gets the two dots whatever its length: "Hello World!" becomes
                // "Hello Worl.." and "Hi" becomes "Hi..".
                t += In.TextURL.isEmpty() ? In.Text.left(10) + QStringLiteral("..") : QStringLiteral("URL=") + In.TextURL;
                Add(lines, K::Data, t);
                Icon(lines, qhiText);
            }
            // Sound without a picture belongs to no image slot, so it gets a line of its own ahead
            // of the slots. That line has no thumbnail, which makes the layout use the film strip
            // for it.
            const bool audioShown = In.StreamAudio && !In.StreamVideo;
            if (audioShown) {
                Add(lines, K::Thumbnail, QStringLiteral("A: ") + In.SourceDescription,
                    QStringLiteral("Audio: ") + In.SourceName);
                Icon(lines, qhiAudioOnly);
            }
            // Slot 0 is the image and slots 1 and 2 are its masks. A slot may have several sources
            // set at once, and the order of the tests decides which one is shown: a loaded image
            // wins over video, and video over a render target.
            for (int32_t s = 0; s < 3; ++s) {
                const TQuovantaHeaderSlot& slot = In.Slots[size_t(s)];
                const QString prefix = s == 0 ? QStringLiteral("I: ") : QStringLiteral("M[%1]: ").arg(s);
                const QString hintPrefix = s == 0 ? QStringLiteral("Image: ") : QStringLiteral("Mask[%1]: ").arg(s);
                if (slot.HasImage) {
                    Add(lines, K::Thumbnail, prefix + slot.ShortDescr, hintPrefix + slot.LongDescr, slot.Thumbnail);
                    Icon(lines, qhiImageSlot + s);
                } else if (slot.Video) {
                    QString tag;
                    int32_t source = -1;
                    if (In.CaptureSource) {
                        tag = QStringLiteral("C.");
                        if (audioShown)
                            source = qhiCaptureDevice;
                    } else if (In.LiveClock) {
                        tag = QStringLiteral("L.");
                        if (!audioShown)
                            source = qhiLiveClock;
                    }
                    // For a live clock with sound and picture, the tag grows from "L." to "L.AV",
                    // and the line gets three icons: the slot, the live clock and the audio-video
                    // one.
                    tag += In.StreamAudio ? QStringLiteral("AV") : QStringLiteral("V");
                    const int32_t media = In.StreamAudio && !audioShown ? qhiAudioVideo : qhiVideo;
                    Add(lines, K::Thumbnail, prefix + tag + QLatin1Char(' ') + In.SourceDescription,
                        hintPrefix + tag + QLatin1Char(' ') + In.SourceName);
                    // The slot icon goes first so that the source and media icons to its right can
                    // be read as belonging to that slot.
                    Icon(lines, qhiImageSlot + s);
                    if (source >= 0)
                        Icon(lines, source);
                    Icon(lines, media);
                } else if (slot.RenderTarget) {
                    // Render targets are Data lines because they have no picture to show. Their
                    // text reaches the panel only in data mode, but it is always in the hint, and
                    // the icons are placed in either case.
                    Add(lines, K::Data, (s == 0 ? QStringLiteral("I: RT ") : QStringLiteral("M[%1]: RT ").arg(s)) +
                                            slot.RenderTargetText);
                    Icon(lines, qhiImageSlot + s);
                    Icon(lines, qhiRenderTarget);
                } else if (s == 0) {
                    // Only the image slot reports that it is empty. An unused mask adds no line at
                    // all.
                    Add(lines, K::Data, QStringLiteral("I: No image "));
                }
            }
            if (!In.ImageFormName.isEmpty()) {
                Add(lines, K::Data, In.ImageFormName);
                Icon(lines, qhiImageForm);
            }
            if (In.ZImage.HasImage) {
                Add(lines, K::Thumbnail, QStringLiteral("Z: ") + In.ZImage.ShortDescr,
                    QStringLiteral("Z-image: ") + In.ZImage.LongDescr, In.ZImage.Thumbnail);
                Icon(lines, qhiZImage);
            }
            if (In.ShaderRendering) {
                Add(lines, K::Data, QStringLiteral("S: ") + In.ShaderTechnique,
                    QStringLiteral("Shader technique: ") + In.ShaderTechnique + QStringLiteral("  (") + In.ShaderFile +
                        QLatin1Char(')'));
                Icon(lines, qhiShader);
            }
        } else if (In.Soll == In.Ist) {
            Add(lines, K::PanelAndHint, QStringLiteral("Draw object[%1]").arg(In.Soll));
        } else {
            Add(lines, K::PanelAndHint, QStringLiteral("Draw object[%1] -> [%2]").arg(In.Soll).arg(In.Ist));
        }
        // From here on the lines describe how the object is connected, so they also apply to an
        // object that merely draws another one.
        if (!In.ConnectedObject.isEmpty())
            Add(lines, K::Data, QStringLiteral("Connected ") + In.ConnectedObject);
        if (!In.ConnectedScene.isEmpty())
            Add(lines, K::Data, QStringLiteral("Scene ") + In.ConnectedScene);
        // RenderTargetObject already carries its brackets, so a target device 5 at level 0 reads
        // "Draw to RT@Object[5] TL[0]".
        if (!In.RenderTargetObject.isEmpty())
            Add(lines, K::Data, QStringLiteral("Draw to RT@Object") + In.RenderTargetObject + QStringLiteral(" TL[") +
                                    QString::number(In.RenderTargetTextureLevel) + QLatin1Char(']'));
        if (!In.ShaderCamera.isEmpty())
            Add(lines, K::Data, QStringLiteral("Shader uses camera of address ") + In.ShaderCamera);
    }
    // Modifiers are listed even when there is no load command. Both texts share one prefix, so the
    // panel and the hint name the same modifier and device.
    for (const TQuovantaObjectHeaderInput::TModifier& m : In.Modifiers) {
        const QString head = QStringLiteral("Modifier[%1] @Object[%2]: ").arg(m.Index).arg(m.Device);
        Add(lines, K::Thumbnail, head + m.ShortDescr, head + m.LongDescr, m.Thumbnail);
    }
    return lines;
}

// Places the lines between Y0 and Bottom: icons in one row at the top, pictures stacked below it,
// and the panel text from the final TextY down. The hint collects its text in the same pass but is
// never shortened, so it still holds what the panel had to drop.
TQuovantaHeaderLayout QuovantaLayoutHeader(const std::vector<TQuovantaHeaderLine>& Lines, int32_t LineStart,
                                           int32_t Y0, int32_t Bottom, int32_t IconSize,
                                           TZRL_TrackInformations Informations, const QImage& MediaThumbnail,
                                           int32_t TextStep) {
    TQuovantaHeaderLayout r;
    int32_t h = LineStart;
    // A Bottom above Y0 counts as no height at all, which keeps the line height and the thumbnail
    // area from going negative.
    const int32_t area = std::max(0, Bottom - Y0);
    int32_t thumbnails = 0;
    // Counts only lines with a picture of their own. The shared film strip is not included, so it
    // does not influence the line height.
    for (const TQuovantaHeaderLine& l : Lines)
        if (l.Kind == TQuovantaHeaderLineKind::Thumbnail && !l.Thumbnail.isNull())
            ++thumbnails;
    // Shrinks the pictures until all of them fit. With LineStart 40, Y0 10, Bottom 110 and three
    // pictures, 120 pixels are wanted but 100 are there, so each line becomes 33 high. The count
    // is tested first because it is the divisor.
    if (thumbnails > 0 && area < h * thumbnails)
        h = area / thumbnails;
    r.LineHeight = h;
    r.ThumbnailArea = QRect(3, Y0, std::max(0, h - 6), area);
    // Pictures start one icon height below Y0, which leaves the icon row free. TextY then moves
    // down with each picture, and where it ends up is where the panel text begins.
    int32_t y = Y0 + IconSize;
    r.TextY = y;
    // Runs on across all lines, so the icons of the whole header form a single row instead of
    // starting again at the left for each line.
    int32_t iconX = 3;
    bool filmStripDrawn = false;
    const bool data = Informations == tiData;
    for (const TQuovantaHeaderLine& l : Lines) {
        switch (l.Kind) {
        case TQuovantaHeaderLineKind::PanelAndHint:
            r.PanelLines << l.Text;
            r.Hint += HintNL + l.Text;
            break;
        // The panel takes a Data line only in data mode, while the hint takes it in every mode,
        // preferring the longer Hint over Text when there is one.
        case TQuovantaHeaderLineKind::Data:
            if (data)
                r.PanelLines << l.Text;
            r.Hint += HintNL + (l.Hint.isEmpty() ? l.Text : l.Hint);
            break;
        case TQuovantaHeaderLineKind::Thumbnail:
            // Too low a line shows no pictures and no picture texts; the
            // hint keeps its own line.
            if (h <= 16) {
                if (!l.Hint.isEmpty())
                    r.Hint += HintNL + l.Hint;
                // This leaves only the switch, so the icons of the line are still placed below.
                break;
            }
            // A picture of height h is drawn two pixels smaller and moves TextY down by the full
            // h. With h 33, it is 31 by 31 pixels and the next one starts 33 lower. TextY has to
            // be advanced after the rectangle was built from it.
            if (!l.Thumbnail.isNull()) {
                r.Pictures.push_back({QRect(3, r.TextY - 1, h - 2, h - 2), l.Thumbnail, false});
                r.TextY += h;
            } else if (!filmStripDrawn) {
                // Several lines can refer to the same medium, for example video in the image slot
                // and in a mask. The flag makes sure the strip appears once and takes up its
                // height once, while each line still adds its own text and hint.
                filmStripDrawn = true;
                // The last member tells a film strip from an ordinary picture. MediaThumbnail is
                // passed on as it is, even when it is null.
                r.Pictures.push_back({QRect(3, r.TextY - 1, h - 2, h - 2), MediaThumbnail, true});
                r.TextY += h - 2;
            }
            if (data)
                r.PanelLines << l.Text;
            if (!l.Hint.isEmpty())
                r.Hint += HintNL + l.Hint;
            break;
        }
        for (int32_t i : l.Icons) {
            r.Icons.push_back({QPoint(iconX, Y0 - 3), i});
            iconX += IconSize;
        }
    }
    if (TextStep > 0) {
        // Counts the whole text rows below the last picture. With Bottom 110, TextY 62 and a step
        // of 14, the 48 pixels left hold 3 rows. If the pictures already reach past Bottom, the
        // result is 0 and all panel text goes. A TextStep of 0 or less skips the cut and also
        // avoids dividing by zero.
        const int32_t fit = std::max(0, (Bottom - r.TextY) / TextStep);
        while (r.PanelLines.size() > fit)
            r.PanelLines.removeLast();
    }
    return r;
}

// Draws a media thumbnail with a column of sprocket holes along both edges. Bitmap may be null or
// empty, and a black area then stands in for the picture. A W below 1 means no width is given and
// the strip is fitted to Rect alone; otherwise W is the width used to centre the picture. The
// painter's state is saved and restored, so the caller's pen and brush survive.
void DrawFilmStripThumbnail(QPainter& Canvas, const QImage* Bitmap, QRect Rect, int32_t W) {
    Canvas.save();
    Canvas.setPen(Qt::black);
    Canvas.setBrush(Qt::black);
    // The height test protects the aspect division below, and the null test protects every access
    // to Bitmap.
    const bool picture = Bitmap && !Bitmap->isNull() && Bitmap->height() > 0;
    // Takes its rectangle by value. The height change inside affects only the picture, and the
    // holes further down still follow the size of Rect.
    auto drawInto = [&](QRect R) {
        if (picture) {
            const double aspect = double(Bitmap->width()) / double(Bitmap->height());
            // The width is kept and the height follows from the bitmap: a 640 by 320 picture in a
            // width of 60 becomes 30 high. The minimum of 1 keeps a very wide picture from
            // vanishing.
            R.setHeight(std::max(1, int32_t(R.width() / aspect)));
            Canvas.drawImage(R, *Bitmap);
        } else {
            Canvas.fillRect(R, Qt::black);
        }
    };
    if (W < 1) {
        // Limits the strip to a square at most. Without a picture the height is halved afterwards,
        // so the width still comes from the full height.
        Rect.setWidth(std::min(Rect.width(), Rect.height()));
        if (!picture)
            Rect.setHeight(Rect.height() / 2);
        // The inset of 4 on each side leaves room for the hole columns, which are 3 pixels wide,
        // plus a gap of one pixel.
        drawInto(Rect.adjusted(4, 0, -4, 0));
    } else {
        if (!picture) {
            Rect.setHeight(Rect.height() / 2);
            // Uses the height that was just halved, so the two lines must stay in this order. A
            // Rect of 80 by 60 with W 50 becomes 30 high and 25 wide, the smallest of 30, 25 and
            // 80.
            Rect.setWidth(std::min({Rect.height(), W / 2, Rect.width()}));
        }
        // Moves the picture towards the middle of W, but by 4 pixels at most. With W 50 and a
        // width of 25 half the difference is 12, so the shift is 4. If W is narrower than the
        // strip, the shift stays 0 and never goes to the left.
        const int32_t shift = std::clamp((W - Rect.width()) / 2, 0, 4);
        drawInto(Rect.translated(shift, 0));
    }
    // The sprocket holes down both edges.
    Canvas.setPen(Qt::gray);
    Canvas.setBrush(Qt::gray);
    int32_t y = Rect.top();
    // Each hole is 3 pixels high with a gap of one. QRect::right() is the last column inside the
    // rectangle, so starting 2 before it makes the right-hand hole end exactly on the edge.
    for (; y + 3 <= Rect.bottom(); y += 4) {
        Canvas.fillRect(QRect(Rect.left(), y, 3, 3), Qt::gray);
        Canvas.fillRect(QRect(Rect.right() - 2, y, 3, 3), Qt::gray);
    }
    // Outlines what is left when no whole hole fits any more. For rows 0 to 29, the last full hole
    // starts at 24 and y ends at 28, so an outline of height 1 closes the strip. An outline with a
    // one-pixel pen covers one more pixel than its size, so the width of 2 matches the 3-pixel
    // holes.
    if (y < Rect.bottom()) {
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(QRect(Rect.left(), y, 2, Rect.bottom() - y));
        Canvas.drawRect(QRect(Rect.right() - 2, y, 2, Rect.bottom() - y));
    }
    Canvas.restore();
}

// Describes the size of a render target, followed by its formats. The first rule that applies
// wins: the image's size for masks, the screen or default size for slot 0, then an explicit size,
// and last the square size from the table. The flags for slot 0 are ignored for masks and the
// other way round.
QString QuovantaRenderTargetSizeText(int32_t Slot, const TQuovantaRenderTargetFacts& F) {
    QString t;
    if (Slot > 0 && F.MaskHasImageTexSize) {
        t = QStringLiteral("[Imagesize]");
    } else if (Slot == 0 && F.BackbufferSize) {
        t = QStringLiteral("[Screensize] %1x%2").arg(F.ViewportWidth).arg(F.ViewportHeight);
    } else if (Slot == 0 && F.DefaultSize) {
        // The default may itself follow the screen. In that case the viewport's size is printed
        // instead of the configured default, and the label says so.
        t = F.DefaultOfBackbuffer ? QStringLiteral("[Default:Screensize] %1x%2").arg(F.ViewportWidth).arg(F.ViewportHeight)
                                  : QStringLiteral("[Default] %1x%2").arg(F.DefaultWidth).arg(F.DefaultHeight);
    } else if (F.SizeX >= 1 && F.SizeY >= 1) {
        t = QStringLiteral("%1x%2").arg(F.SizeX).arg(F.SizeY);
    } else {
        // Both markers have the same number, so a single arg fills them both: 512 gives "512x512".
        // This is also where an explicit size ends up when only one of its sides is set.
        t = QStringLiteral("%1x%1").arg(F.TableSize);
    }
    // Each format is added only if it is known, so a target without any of them ends after its
    // size.
    if (!F.Format.isEmpty())
        t += QStringLiteral(" @") + F.Format;
    if (!F.MotionBlurFormat.isEmpty())
        t += QStringLiteral(" +MB@") + F.MotionBlurFormat;
    if (!F.DepthFormat.isEmpty())
        t += QStringLiteral(" +DB@") + F.DepthFormat;
    return t;
}

QStringList QuovantaShaderChannelCaptions(const TZRL_ShaderSetParametersStatus& Assignments,
                                          const QStringList& Descriptions) {
    QStringList captions;
    // One caption per entry of the assignment table, never past its end.
    for (int32_t c = 0; c < ZRL_ShaderSetParameters; ++c) {
        const int32_t var = Assignments.ShaderTrackAssignedToShaderVar[size_t(c)].DestVarID;
        // QStringList::value returns an empty string for an index outside the list. A channel
        // without a variable, or one whose variable has no description, is therefore shown as
        // unassigned without a range check here.
        const QString d = Descriptions.value(var);
        captions << QStringLiteral(" - [%1]: ").arg(c) + (d.isEmpty() ? QStringLiteral("unassigned") : d);
    }
    return captions;
}

QString QuovantaHintNumber(double Value) {
    // The value is narrowed to float first, so a double shows the digits a float can hold and not
    // the noise behind them. The hint helpers below send their numbers through here, which keeps
    // their format uniform.
    return FloatToStrDot(float(Value), true, 7);
}

namespace {

QString Num(double V) {
    return QuovantaHintNumber(V);
}
QString Flag(bool V) {
    return V ? QStringLiteral("true") : QStringLiteral("false");
}
// Returns a complete hint line with its leading break. Label supplies its own trailing blank, and
// an empty Label is fine when the row has only one value to show.
QString Vector(const QString& Label, const TD3DVector& V) {
    return HintNL + QStringLiteral(" - ") + Label + QStringLiteral("(X/Y/Z): ") + Num(V.x) + QStringLiteral(" / ") +
           Num(V.y) + QStringLiteral(" / ") + Num(V.z);
}
// Texture coordinates are shown under the names X and Y, with u as X and v as Y.
QString Vector2(const QString& Label, const TZRL_D3D_TexCoord& V) {
    return HintNL + QStringLiteral(" - ") + Label + QStringLiteral("(X/Y): ") + Num(V.u) + QStringLiteral(" / ") +
           Num(V.v);
}
// Alpha adds the fourth component to both the caption and the values. Callers whose colour has no
// meaningful alpha pass false.
QString Colour(const QString& Label, const D3DCOLORVALUE& C, bool Alpha) {
    QString t = HintNL + QStringLiteral(" - ") + Label + (Alpha ? QStringLiteral("(R/G/B/A): ") : QStringLiteral("(R/G/B): ")) +
                Num(C.r) + QStringLiteral(" / ") + Num(C.g) + QStringLiteral(" / ") + Num(C.b);
    if (Alpha)
        t += QStringLiteral(" / ") + Num(C.a);
    return t;
}
// Label must contain its own colon and blank, unlike the labels for the vector helpers, which add
// theirs.
QString Value(const QString& Label, double V) {
    return HintNL + QStringLiteral(" - ") + Label + Num(V);
}

} // namespace

// A disabled screen or device replaces the values with a message, and the screen is checked first
// because it is the wider of the two. A row class that is not handled here gives an empty hint,
// whereas QuovantaObjectRowHint answers with question marks.
QString QuovantaGlobalRowHint(TCommandClass Row, bool ManagerEnabled, bool DeviceEnabled,
                              const TQuovanta_GlobalDeviceStatus& S) {
    if (!ManagerEnabled)
        return HintNL + QStringLiteral("Screen is disabled");
    if (!DeviceEnabled)
        return HintNL + QStringLiteral("Global-device is disabled");
    if (Row == TQuovantaGlobalFadeBackgroundColorCommand::Class())
        return HintNL + QStringLiteral(" - R: ") + Num(S.Background_Color.r) + HintNL + QStringLiteral(" - G: ") +
               Num(S.Background_Color.g) + HintNL + QStringLiteral(" - B: ") + Num(S.Background_Color.b);
    if (Row == TQuovantaGlobalFadeBackgroundAlphaCommand::Class())
        return HintNL + QStringLiteral(" - A: ") + Num(S.Background_Color.a);
    if (Row == TQuovantaGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::Class())
        return HintNL + QStringLiteral(" - Motion-blur factor: ") + Num(S.DrawBackbufferTextureToBackbuffer_BlurFactor);
    return QString();
}

namespace {

// An option table's text for a stored row index, without the list's
// indent; the index itself when it lies outside the table.
template <class Table> QString OptionName(const Table& T, int64_t Index) {
    // The range is tested on the signed 64-bit value before the cast to size_t, which would
    // otherwise turn a negative index into a huge one.
    if (Index < 0 || Index >= int64_t(T.size()))
        return QString::number(Index);
    return T[size_t(Index)].Descr.trimmed();
}

} // namespace

// Lists the parameters in P that differ from Def, so an untouched object shows little more than
// the three stage captions. Links to other devices are stored relative to the object, and Address
// turns them into absolute numbers.
QString QuovantaSetParametersHint(const TZRL_SetParametersStatus& P, const TZRL_SetParametersStatus& Def,
                                  int32_t Address) {
    QString t;
    // Text is built by the caller before Differs is looked at, so the name lookups run for
    // unchanged fields too and have to cope with whatever value is stored there.
    auto line = [&](bool Differs, const QString& Text) {
        if (Differs)
            t += HintNL + Text;
    };
    line(P.DrawOrder != Def.DrawOrder, QStringLiteral(" - Draw order: ") + QString::number(P.DrawOrder));
    line(P.DrawMethod != Def.DrawMethod, QStringLiteral(" - Draw method: ") + ZRL_NameOf(DrawMethodNames, P.DrawMethod));
    line(P.DrawFillMode != Def.DrawFillMode,
         QStringLiteral(" - Draw fillmethod: ") + ZRL_NameOf(DrawFillModeNames, P.DrawFillMode));
    // With Address 10 a stored offset of -2 is shown as object 8. The comparison uses the raw
    // offsets, since adding Address to both sides would change nothing.
    line(P.ConnectedToObject != Def.ConnectedToObject,
         QStringLiteral(" - Connected to object: ") + QString::number(Address + P.ConnectedToObject));
    line(P.ConnectedToScene != Def.ConnectedToScene,
         QStringLiteral(" - Belongs to scene: ") + QString::number(Address + P.ConnectedToScene));
    line(P.ConnectedShaderUsesScene != Def.ConnectedShaderUsesScene,
         QStringLiteral(" - Shader uses camera of address: ") + QString::number(Address + P.ConnectedShaderUsesScene));
    line(P.RotationOrder != Def.RotationOrder,
         QStringLiteral(" - Rotation order: ") + ZRL_NameOf(RotationOrderNames, P.RotationOrder));
    line(P.BlendModeEnabled != Def.BlendModeEnabled, QStringLiteral(" - Blending: ") + Flag(P.BlendModeEnabled));
    line(P.BlendSourceFunc != Def.BlendSourceFunc,
         QStringLiteral(" - BlendSourceFunc: ") + OptionName(BlendFuncSourceTable, P.BlendSourceFunc));
    line(P.BlendDestFunc != Def.BlendDestFunc,
         QStringLiteral(" - BlendDestFunc: ") + OptionName(BlendFuncDestTable, P.BlendDestFunc));
    line(P.AutoAlphaTestEnabled != Def.AutoAlphaTestEnabled,
         QStringLiteral(" - Automatic alpha-test: ") + Flag(P.AutoAlphaTestEnabled));
    line(P.AlphaTestEnabled != Def.AlphaTestEnabled, QStringLiteral(" - Alpha-test: ") + Flag(P.AlphaTestEnabled));
    line(P.AlphaFunc != Def.AlphaFunc, QStringLiteral(" - AlphaFunc: ") + OptionName(AlphaFuncTable, P.AlphaFunc));
    line(P.DepthTestEnabled != Def.DepthTestEnabled, QStringLiteral(" - Depth-test: ") + Flag(P.DepthTestEnabled));
    line(P.ClearRendertargetEnabled != Def.ClearRendertargetEnabled,
         QStringLiteral(" - NO Rendertarget-clearing: ") + Flag(P.ClearRendertargetEnabled));
    line(P.DepthFunc != Def.DepthFunc, QStringLiteral(" - Depth-func: ") + OptionName(DepthFuncTable, P.DepthFunc));
    line(P.ZBufferReadOnly != Def.ZBufferReadOnly, QStringLiteral(" - Z-buffer read only: ") + Flag(P.ZBufferReadOnly));
    line(P.ZBufferClearbefore != Def.ZBufferClearbefore,
         QStringLiteral(" - Z-buffer is cleared before drawing with: ") + Num(P.ZBufferClearValue));
    const QString heads[3] = {QStringLiteral(" - Object-texture status:"), QStringLiteral(" - Mask-texture status:"),
                              QStringLiteral(" - Mask 2 texture status:")};
    for (size_t n = 0; n < 3; ++n) {
        // The caption is added whether or not any option of the stage differs, so a caption with
        // nothing below it means that the stage has its default settings.
        t += HintNL + heads[n];
        line(P.UsedMaskCoords[n] != Def.UsedMaskCoords[n],
             QStringLiteral("   - Used mask-coordinates-device: ") + QString::number(Address + P.UsedMaskCoords[n]));
        // A texture-stage option of the stage, by its name in Table.
        auto option = [&](TZRL_StageUInt TZRL_SetParametersStatus::*Field, const char* Label, const auto& Table) {
            // Field selects a per-stage array through a member pointer. The same pointer reads
            // both P and Def, so an option can't be compared with the wrong default by mistake.
            // Label is read as Latin-1 and has to stay within that character set.
            line((P.*Field)[n] != (Def.*Field)[n], QString::fromLatin1(Label) + OptionName(Table, (P.*Field)[n]));
        };
        using S = TZRL_SetParametersStatus;
        option(&S::TexFilterMIN, "   - Filter MIN: ", TexFilterMINTable);
        option(&S::TexFilterMAG, "   - Filter MAG: ", TexFilterMAGTable);
        line(P.MaxAnisotropy[n] != Def.MaxAnisotropy[n],
             QStringLiteral("   - Max anisotropy: ") + QString::number(P.MaxAnisotropy[n]));
        option(&S::TexFilterMIP, "   - Mipmapping: ", TexFilterMIPTable);
        option(&S::TexAddressU, "   - Addressing U (X): ", TexAddressTable);
        option(&S::TexAddressV, "   - Addressing V (Y): ", TexAddressTable);
        option(&S::TexColorOp, "   - Color-operation: ", TexOpTable);
        option(&S::TexColorArg1, "   - Color-op-argument1: ", TexArgTable);
        option(&S::TexColorArg2, "   - Color-op-argument2: ", TexArgTable);
        option(&S::TexAlphaOp, "   - Alpha-operation: ", TexOpTable);
        option(&S::TexAlphaArg1, "   - Alpha-op-argument1: ", TexArgTable);
        option(&S::TexAlphaArg2, "   - Alpha-op-argument2: ", TexArgTable);
        option(&S::TexCoordOp, " - Automatic texture-coordinates: ", TexCoordOpTable);
    }
    // Joins the device numbers of a list into one line such as "Dev[3], Dev[5]". An empty list
    // adds no line. Unlike the options above, the lists are not compared with Def, and the numbers
    // appear as stored, without Address added.
    auto devices = [&](const QString& Head, int32_t Count, auto NrOf) {
        if (Count <= 0)
            return;
        QStringList names;
        for (int32_t i = 0; i < Count; ++i)
            names << QStringLiteral("Dev[%1]").arg(NrOf(i));
        t += HintNL + Head + names.join(QStringLiteral(", "));
    };
    // The stored count is limited to the size of the array before it is used as a loop bound, so a
    // count that is too large can't make NrOf read past the end. The lights below are handled the
    // same way.
    devices(QStringLiteral(" - Modifiers: "),
            std::clamp<int32_t>(P.UsedModifiers.ModifiersCount, 0, int32_t(P.UsedModifiers.Modifiers.size())),
            [&](int32_t i) { return P.UsedModifiers.Modifiers[size_t(i)].Nr; });
    devices(QStringLiteral(" - Lights: "),
            std::clamp<int32_t>(P.UsedLights.LightsCount, 0, int32_t(P.UsedLights.Lights.size())),
            [&](int32_t i) { return P.UsedLights.Lights[size_t(i)].Nr; });
    return t;
}

// Returns the descriptions of the shader's variables in the order of ShaderVarNames, so a
// variable's ID is also its index in the list. The list is empty for a null command, for another
// kind of command, for one without a shader file, and when the effect can't be read.
QStringList QuovantaShaderDescriptionsOf(TCustomCommand* LoadCommand) {
    auto* c = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(LoadCommand);
    if (!c || c->Settings().ShaderFile.isEmpty())
        return QStringList();
    // The effect is read once per file and technique.
    static QString cachedKey;
    // Only the latest file and technique are remembered, and switching between two shaders reads
    // the effect each time. The two statics are shared by all callers and have no lock, so calls
    // must come from one thread at a time.
    static QStringList cached;
    const QString key = c->Settings().ShaderFile + QLatin1Char('|') + c->Settings().ShaderTechniqueToUse;
    if (key != cachedKey) {
        // The key is stored before the read. A failed read is thus remembered as an empty list and
        // not repeated with every hint. The effect is read again only after another file or
        // technique was asked for in between.
        cachedKey = key;
        cached.clear();
        QStringList names;
        for (const QString& n : ShaderVarNames)
            names << n;
        // The names are passed in so that the result can follow their order. Clearing on failure
        // drops anything that was already filled in.
        if (!QuovantaShaderVarDescriptions(c->Settings().ShaderFile, c->Settings().ShaderTechniqueToUse, names, cached))
            cached.clear();
    }
    return cached;
}

// Formats the current values behind one command row. Rows for the scene, fog, light, mask
// coordinates and modifier read the device of that kind at the same Address, and the other rows
// read the object device itself. A missing device gives an empty hint, and a class that no branch
// knows gives question marks.
QString QuovantaObjectRowHint(TCommandClass Row, TQuovantaManager& Manager, int32_t Address) {
    TQuovanta_ObjectDevice* d = Manager.GetQuovanta_ObjectDevice(Address);
    if (!d || !Row)
        return QString();
    // The frame's object pass writes the device's own record: the hint
    // reads the copy the frame publishes.
    const TQuovanta_ObjectDeviceStatus S = d->PublishedStatus();
    // The groups from here to the modifiers follow one pattern: the outer test selects the device,
    // the inner tests pick the row, and the last return serves the one class that is left. A class
    // added to the outer test needs its own inner branch, or it will be shown with the text of
    // that last return.
    if (Row == TQuovantaSceneCameraFadePositionCommand::Class() ||
        Row == TQuovantaSceneCameraFadeRotationCommand::Class() || Row == TQuovantaSceneFadeParametersCommand::Class()) {
        TQuovanta_SceneDevice* scene = Manager.GetQuovanta_SceneDevice(Address);
        if (!scene)
            return QString();
        const TQuovanta_SceneDeviceStatus& s = scene->Status.S;
        if (Row == TQuovantaSceneCameraFadePositionCommand::Class())
            return Vector(QStringLiteral("Position "), s.Camera.Camera.Pos);
        if (Row == TQuovantaSceneCameraFadeRotationCommand::Class())
            return Vector(QStringLiteral("Rotation "), s.Camera.Camera.Rotation);
        return Value(QStringLiteral("ViewingAngle: "), s.FadeParametersStatus.ViewingAngle) +
               Value(QStringLiteral("NearPlane: "), s.FadeParametersStatus.NearPlane) +
               Value(QStringLiteral("FarPlane: "), s.FadeParametersStatus.FarPlane);
    }
    if (Row == TQuovantaFogFadeColorCommand::Class() || Row == TQuovantaFogFadeParametersCommand::Class() ||
        Row == TQuovantaFogSetParametersCommand::Class()) {
        TQuovanta_FogDevice* fog = Manager.GetQuovanta_FogDevice(Address);
        if (!fog)
            return QString();
        const TQuovanta_FogDeviceStatus& f = fog->Status;
        if (Row == TQuovantaFogFadeColorCommand::Class())
            return Colour(QStringLiteral("Color "), f.Color, false);
        if (Row == TQuovantaFogFadeParametersCommand::Class())
            return Value(QStringLiteral("Density: "), f.Density) + Value(QStringLiteral("StartPos: "), f.StartPos) +
                   Value(QStringLiteral("EndPos: "), f.EndPos);
        return HintNL + QStringLiteral(" - Fog type: ") + ZRL_NameOf(FogTypeNames, f.FogType) + HintNL +
               QStringLiteral(" - Range fog: ") + Flag(f.RangeFog);
    }
    if (Row == TQuovantaLightFadeColorCommand::Class() || Row == TQuovantaLightFadeParametersCommand::Class() ||
        Row == TQuovantaLightFadePositionCommand::Class() || Row == TQuovantaLightFadeRotationCommand::Class() ||
        Row == TQuovantaLightSetParametersCommand::Class()) {
        TQuovanta_LightDevice* light = Manager.GetQuovanta_LightDevice(Address);
        if (!light)
            return QString();
        const TQuovanta_LightDeviceStatus& l = light->Status;
        if (Row == TQuovantaLightFadeColorCommand::Class())
            return Colour(QStringLiteral("Diffuse-color "), l.DiffuseColor, false);
        if (Row == TQuovantaLightFadeParametersCommand::Class())
            return Colour(QStringLiteral("Specular-color "), l.SpecularColor, false) +
                   Colour(QStringLiteral("Ambient-color "), l.AmbientColor, false) +
                   Value(QStringLiteral("Range: "), l.Range) + Value(QStringLiteral("Falloff: "), l.Falloff) +
                   Value(QStringLiteral("Attenuation0: "), l.Attenuation0) +
                   Value(QStringLiteral("Attenuation1: "), l.Attenuation1) +
                   Value(QStringLiteral("Attenuation2: "), l.Attenuation2) + Value(QStringLiteral("Theta: "), l.Theta) +
                   Value(QStringLiteral("Phi: "), l.Phi);
        if (Row == TQuovantaLightFadePositionCommand::Class())
            return Vector(QStringLiteral("Position "), l.Position);
        if (Row == TQuovantaLightFadeRotationCommand::Class())
            return Vector(QStringLiteral("Direction "), l.Direction);
        return HintNL + QStringLiteral(" - Light-type: ") + ZRL_NameOf(LightTypeNames, l.LightType) + HintNL +
               QStringLiteral(" - Connected to: ") + QString::number(l.ConnectedToObject_Nr);
    }
    if (Row == TQuovantaMaskCoordsFadePositionCommand::Class() ||
        Row == TQuovantaMaskCoordsFadeRotationCommand::Class() || Row == TQuovantaMaskCoordsFadeScaleCommand::Class()) {
        TQuovanta_MaskCoordsDevice* mask = Manager.GetQuovanta_MaskCoordsDevice(Address);
        if (!mask)
            return QString();
        const TQuovanta_MaskCoordsDeviceStatus& m = mask->Status;
        if (Row == TQuovantaMaskCoordsFadePositionCommand::Class())
            return Vector2(QStringLiteral("Position "), m.Pos);
        if (Row == TQuovantaMaskCoordsFadeRotationCommand::Class())
            return Value(QStringLiteral("Rotation: "), m.Rotation);
        return Vector2(QStringLiteral("Scaling: "), m.Scale);
    }
    if (Row == TQuovantaModifierFadeEffectFactorCommand::Class() ||
        Row == TQuovantaModifierFadeEffectOffsetCommand::Class() || Row == TQuovantaModifierFadePositionCommand::Class() ||
        Row == TQuovantaModifierFadeRotationCommand::Class() || Row == TQuovantaModifierFadeScaleCommand::Class() ||
        Row == TQuovantaModifierLoadObjectCommand::Class()) {
        TQuovanta_ModifierDevice* mod = Manager.GetQuovanta_ModifierDevice(Address);
        if (!mod)
            return QString();
        const TQuovanta_ModifierDeviceStatus& m = mod->Status;
        if (Row == TQuovantaModifierFadeEffectFactorCommand::Class())
            return Value(QStringLiteral("Factor: "), m.EffectFactor);
        if (Row == TQuovantaModifierFadeEffectOffsetCommand::Class())
            return Value(QStringLiteral("Offset: "), m.EffectOffset);
        if (Row == TQuovantaModifierFadePositionCommand::Class())
            return Vector2(QString(), m.Pos);
        if (Row == TQuovantaModifierFadeRotationCommand::Class())
            return Value(QStringLiteral("Rotation: "), m.Rotation);
        if (Row == TQuovantaModifierFadeScaleCommand::Class())
            return Vector2(QString(), m.Scale);
        // A Source beyond the table leaves the name empty, whereas OptionName would show the
        // number instead.
        const QString source =
            m.Source < ModifierImageSourceTable.size() ? ModifierImageSourceTable[m.Source].Descr : QString();
        return HintNL + QStringLiteral(" - Source: ") + source + HintNL + QStringLiteral(" - Target: ") +
               ZRL_NameOf(ModifierImageTargetNames, m.Target) + HintNL +
               QStringLiteral(" - Image-addressing (X/Y): ") + ZRL_NameOf(ImageAddressingNames, m.ImageAddressing[0]) +
               QStringLiteral(" / ") + ZRL_NameOf(ImageAddressingNames, m.ImageAddressing[1]);
    }
    // The alpha row and the colour row below read the same AmbientColor. The alpha row shows only
    // its last component, and the colour row shows all four.
    if (Row == TQuovantaObjectFadeColorACommand::Class())
        return Value(QStringLiteral("Alpha: "), S.AmbientColor.a);
    if (Row == TQuovantaObjectFadeColorRGBCommand::Class())
        return Colour(QString(), S.AmbientColor, true);
    if (Row == TQuovantaObjectFadeParametersCommand::Class()) {
        const TQuovanta_FadeParametersStatus& f = S.FadeParametersStatus;
        QString t = Colour(QStringLiteral("Diffuse-color "), f.DiffuseColor, true) +
                    Colour(QStringLiteral("Emissive-color "), f.EmissiveColor, true) +
                    Colour(QStringLiteral("Specular-color "), f.SpecularColor, true) +
                    Value(QStringLiteral("Specular-power: "), f.SpecularPower) +
                    Value(QStringLiteral("Alpha-reference-value: "), f.AlphaRefValue) +
                    Vector(QStringLiteral("Centerpoint "), f.Centerpoint);
        // The stage settings are arrays with one entry per texture stage. The stage number becomes
        // part of each label, because the same seven captions repeat for all three.
        for (size_t n = 0; n < 3; ++n) {
            const QString stage = QStringLiteral("Stage[%1] ").arg(n);
            t += Value(stage + QStringLiteral("MipMapLODBias: "), f.MipMapLODBias[n]) +
                 Value(stage + QStringLiteral("BumpEnvMat00: "), f.BumpEnvMat00[n]) +
                 Value(stage + QStringLiteral("BumpEnvMat01: "), f.BumpEnvMat01[n]) +
                 Value(stage + QStringLiteral("BumpEnvMat10: "), f.BumpEnvMat10[n]) +
                 Value(stage + QStringLiteral("BumpEnvMat11: "), f.BumpEnvMat11[n]) +
                 Value(stage + QStringLiteral("BumpEnvLScale: "), f.BumpEnvLScale[n]) +
                 Value(stage + QStringLiteral("BumpEnvLOffset: "), f.BumpEnvLOffset[n]);
        }
        return t;
    }
    if (Row == TQuovantaObjectFadePositionCommand::Class())
        return Vector(QString(), S.Pos);
    if (Row == TQuovantaObjectFadeRotationCommand::Class())
        return Vector(QString(), S.Rotation);
    if (Row == TQuovantaObjectFadeScaleCommand::Class())
        return Vector(QString(), S.Scale);
    if (Row == TQuovantaObjectLoadObjectCommand::Class()) {
        auto* c = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(d->Actual_LoadObjectCommand());
        if (!c)
            return HintNL + QStringLiteral("No active Object: Load-object command at locator-position");
        QString t;
        // These are the file names set in the command, and a stage without one is skipped. The
        // images listed further down are the ones actually loaded, so a file can be named here and
        // have no image below.
        for (size_t n = 0; n < 3; ++n)
            if (const QString f = c->Settings().ImageData[n].ImageInfos.RGBFileName; !f.isEmpty())
                t += HintNL + QStringLiteral(" - Stage[%1] Image: ").arg(n) + f;
        // IndexObjectToDraw is an offset, and 0 means that the object draws its own content. Only
        // then are its images of interest; otherwise the hint names the device it draws.
        if (c->Settings().IndexObjectToDraw == 0) {
            for (int32_t n = 0; n < 3; ++n)
                if (TImageDatei* image = c->Image(n); image && image->Image())
                    t += HintNL + (n == 0 ? QStringLiteral(" - Image: ") : QStringLiteral(" - Mask %1: ").arg(n)) +
                         image->Image()->ImageDescr(false, QStringLiteral(", "));
        } else {
            const int32_t soll = Address + c->Settings().IndexObjectToDraw;
            t += HintNL + QStringLiteral(" - Draw object of device [%1]").arg(soll);
            // The device named may itself pass the drawing on. At address 4 an offset of 3 names
            // device 7, and if the drawing ends at device 9 the hint adds "(Resolves to device
            // 9)".
            if (soll != d->Actual_IndexObjectToDraw_Ist())
                t += QStringLiteral(" (Resolves to device %1)").arg(d->Actual_IndexObjectToDraw_Ist());
        }
        return t;
    }
    if (Row == TQuovantaObjectSetParametersCommand::Class())
        return QuovantaSetParametersHint(S.SetParametersStatus,
                                         TQuovanta_ObjectDevice::DefaultStatus().SetParametersStatus, Address);
    if (Row == TQuovantaShaderFadeValueCommand::Class()) {
        // The list may be empty when there is no shader. The lines below still appear with the
        // variable names, and just the description between them stays blank.
        const QStringList descriptions = QuovantaShaderDescriptionsOf(d->Actual_LoadObjectCommand());
        QString t;
        for (size_t n = 0; n + 1 < size_t(ZRL_ShaderSetParameters); ++n) {
            const TZRL_ShaderSetParameter& a = S.ShaderSetParameterStatus.ShaderTrackAssignedToShaderVar[n];
            t += HintNL + QStringLiteral(" - Assigned to ") + ZRL_NameOf(ShaderVarNames, a.DestVarID) +
                 QStringLiteral("  ") + descriptions.value(a.DestVarID) +
                 QStringLiteral(" (Dim: %1)").arg(a.DestDimensions);
        }
        return t;
    }
    // Lists only the shader values that differ from the defaults, in the order plain variables,
    // light variables, colours.
    if (Row == TQuovantaShaderFadeAllValuesCommand::Class()) {
        const TZRL_ShaderFadeParametersStatus& v = S.ShaderFadeParameterStatus;
        const TZRL_ShaderFadeParametersStatus& def = TQuovanta_ObjectDevice::DefaultStatus().ShaderFadeParameterStatus;
        QString t;
        for (size_t n = 0; n < v.fShaderVariable.size(); ++n)
            if (v.fShaderVariable[n] != def.fShaderVariable[n])
                t += Value(ZRL_NameOf(ShaderVarNames, int64_t(n)) + QStringLiteral(": "), v.fShaderVariable[n]);
        for (size_t n = 0; n < v.fShaderlightVariable.size(); ++n)
            if (v.fShaderlightVariable[n] != def.fShaderlightVariable[n])
                t += Value(ZRL_NameOf(ShaderVarNames, int64_t(v.fShaderVariable.size() + v.ShaderColor.size() + n)) +
                               QStringLiteral(": "),
                           v.fShaderlightVariable[n]);
        for (size_t n = 0; n < v.ShaderColor.size(); ++n) {
            const D3DCOLORVALUE& c = v.ShaderColor[n];
            const D3DCOLORVALUE& e = def.ShaderColor[n];
            // One differing component is enough to show the whole colour. The comparison is exact,
            // so even a tiny change made by a fade counts.
            if (c.r != e.r || c.g != e.g || c.b != e.b || c.a != e.a)
                t += HintNL + QStringLiteral(" - ") + ZRL_NameOf(ShaderVarNames, int64_t(v.fShaderVariable.size() + n)) +
                     QStringLiteral(": R=") + Num(c.r) + QStringLiteral(" G=") + Num(c.g) +
                     QStringLiteral(" B=") + Num(c.b) + QStringLiteral(" A=") + Num(c.a);
        }
        return t;
    }
    return HintNL + QStringLiteral("???");
}

// Collects what QuovantaObjectHeaderLines needs, as copies and finished texts. It leaves
// Informations, UserCamera, FreeCamera, Visibility and Modifiers at their defaults, so a caller
// that wants those lines has to fill them in. The early returns hand back what is known up to that
// point.
TQuovantaObjectHeaderInput QuovantaObjectHeaderInputOf(TQuovantaManager& Manager, int32_t Address) {
    TQuovantaObjectHeaderInput in;
    in.Address = Address;
    TQuovanta_ObjectDevice* d = Manager.GetQuovanta_ObjectDevice(Address);
    if (!d)
        return in;
    in.ActualTrack = Manager.Actually_Selected_ObjectDevice() == d;
    TQuovanta_SceneDevice* active = Manager.Quovanta_ActiveSceneDevice();
    // Without the null test, no active scene and no scene device at this address would compare as
    // equal, and the track would be marked as the actual camera.
    in.ActualCamera = active && active == Manager.GetQuovanta_SceneDevice(Address);
    const int32_t ist = d->Actual_IndexObjectToDraw_Ist();
    // The load command is looked up at the device that is finally drawn, which may be another one
    // than d. If that device doesn't exist, or its command is of another kind, c is null and the
    // header gets no content lines.
    TQuovanta_ObjectDevice* shown = ist == Address ? d : Manager.GetQuovanta_ObjectDevice(ist);
    auto* c = shown ? dynamic_cast<TQuovantaObjectLoadObjectCommand*>(shown->Actual_LoadObjectCommand_AtLocator())
                    : nullptr;
    in.Ist = ist;
    if (!c)
        return in;
    const TQuovantaLoadObjectSettings& s = c->Settings();
    in.HasCommand = true;
    in.Comment = c->Comment();
    // The drawing index is an atomic and is read once, so the header works with one consistent
    // number.
    in.DrawingIndex = d->Actual_DrawingIndex.load();
    in.DrawingOrder = d->Actual_DrawingOrder();
    in.Soll = Address + s.IndexObjectToDraw;
    in.LoadOnHeads = LoadOnHeadsToString(s.LoadOnHeadsList);
    in.LayoutType = s.LayoutType;
    in.ThreeDeeModelFile = s.ThreeDeeModelFile;
    in.SurfaceFontType = s.SurfaceFontType;
    in.TextURL = s.SurfaceFont_TextSourceFileNameURL;
    in.Text = s.SurfaceFont_Text;
    in.StreamAudio = c->StreamAudio();
    in.StreamVideo = c->StreamVideo();
    // A command may have no media object. The source texts then stay empty, and the stream flags
    // set above still decide which lines appear.
    if (TZRL_StreamingMediaDataObject* media = c->StreamingMediaDataObject()) {
        in.SourceDescription = media->SourceName_Description(true);
        in.SourceName = media->SourceName_Description(false);
    }
    const bool ownTarget = Manager.DEF_RendertargetSize_OfBackbuffer();
    for (int32_t n = 0; n < 3; ++n) {
        TQuovantaHeaderSlot& slot = in.Slots[size_t(n)];
        const TQuovantaObjectLoadObject_ImageSlot& data = s.ImageData[size_t(n)];
        // An image file object alone is not enough, since it may not hold a picture. Only one with
        // a picture counts as an image and takes precedence over video and render target in the
        // header.
        if (TImageDatei* image = c->Image(n); image && image->Image()) {
            slot.HasImage = true;
            slot.ShortDescr = image->Image()->ImageDescr(true, n == 0 ? HintNL : QStringLiteral(" "));
            slot.LongDescr = image->Image()->ImageDescr(false, QStringLiteral(", "));
            slot.Thumbnail = image->Image()->GetThumbnailBitmap();
        }
        // Both flags are copied even if an image was found. Which of them is shown is decided in
        // QuovantaObjectHeaderLines.
        slot.Video = data.VideoPlayback;
        slot.RenderTarget = data.RenderTarget;
        if (slot.RenderTarget) {
            TQuovantaRenderTargetFacts f;
            // Only masks can take over the image's size, so the flag is forced to false for slot 0
            // regardless of what the settings hold there.
            f.MaskHasImageTexSize = n > 0 && s.MaskRenderTargetHasImageTexSize[size_t(n)];
            f.BackbufferSize = data.RenderTarget_BackbufferSize;
            f.DefaultSize = data.RenderTarget_DefaultSize;
            f.DefaultOfBackbuffer = ownTarget;
            f.DefaultWidth = Manager.DEF_RendertargetSize_Width();
            f.DefaultHeight = Manager.DEF_RendertargetSize_Height();
            f.SizeX = data.ImageTextureSizeX;
            f.SizeY = data.ImageTextureSizeY;
            // The table size is a power of two, one step above the index: index 0 gives 2 and
            // index 8 gives 512. The clamp keeps the shift between 1 and 15, so an index outside
            // the table ends at 2 or 32768 and not in an invalid shift.
            f.TableSize = 1 << std::clamp(data.ImageTextureSize_Index + 1, 1, 15);
            slot.RenderTargetText = QuovantaRenderTargetSizeText(n, f);
        }
    }
    // Form 3 leaves the name empty, and the header then has neither the text line nor the icon for
    // it.
    if (s.ImageForm != 3)
        in.ImageFormName = QStringLiteral("Image form %1").arg(s.ImageForm);
    if (TImageDatei* z = c->ZImage(); z && z->Image()) {
        in.ZImage.HasImage = true;
        in.ZImage.ShortDescr = z->Image()->ImageDescr(true, QStringLiteral(" "));
        in.ZImage.LongDescr = z->Image()->ImageDescr(false, QStringLiteral(", "));
        in.ZImage.Thumbnail = z->Image()->GetThumbnailBitmap();
    }
    in.ShaderRendering = s.ShaderRendering;
    in.ShaderTechnique = s.ShaderTechniqueToUse;
    in.ShaderFile = s.ShaderFile;
    // Takes a copy of the published status of d, so the links below describe the object at Address
    // even when the load command came from another device.
    const TZRL_SetParametersStatus p = d->PublishedStatus().SetParametersStatus;
    // Turns a relative device number into the bracketed absolute one used in the header: offset -1
    // at address 6 gives "[5]".
    auto rel = [&](int32_t V) { return QStringLiteral("[%1]").arg(Address + V); };
    // This link has a marker of its own for not being connected, while the three links below use 0
    // for none. The tests therefore can't be merged into one. A text left empty here is what
    // suppresses the line in the header.
    if (p.ConnectedToObject != QuovantaNotConnected)
        in.ConnectedObject = rel(p.ConnectedToObject);
    if (p.ConnectedToScene != 0)
        in.ConnectedScene = rel(p.ConnectedToScene);
    if (p.Rendertarget_RelativeDevice != 0) {
        in.RenderTargetObject = rel(p.Rendertarget_RelativeDevice);
        in.RenderTargetTextureLevel = p.Rendertarget_TextureLevel;
    }
    if (p.ConnectedShaderUsesScene != 0)
        in.ShaderCamera = rel(p.ConnectedShaderUsesScene);
    return in;
}

} // namespace marlith
