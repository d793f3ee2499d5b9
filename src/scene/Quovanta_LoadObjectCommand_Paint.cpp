// How a load-object command looks on its object track: what the object
// shows (caption with icons, thumbnails and file names), the waveform of its
// sound, the marks of its media, its comment, its load-ahead bracket, how
// long its last load took, where its fade areas end and, when selected, its
// handles. What needs more room is left out of narrow commands.

#include "scene/Quovanta_LoadObjectCommand.h"

#include "audio/ZRL_AudioGraphicDataStreamReader.h"
#include "audio/ZRL_AudioStreamReader_Mixing.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/SpurPaintResources.h"
#include "model/commands/SubTrack_Settings.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_ImageCache.h"
#include "scene/Quovanta_Manager.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace marlith {

namespace {

// One set of hooks serves the whole program. It lives in a function-local static, so it exists
// from the first call on, even when that call comes from another static's initialisation.
TQuovantaLoadObjectPaintHooks& Hooks() {
    static TQuovantaLoadObjectPaintHooks h;
    return h;
}

// The lowest byte is red and the third is blue, the reverse of Qt's own 0xRRGGBB. 0x0080FF
// therefore becomes red 255, green 128, blue 0.
QColor BGR(uint32_t V) { return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF)); }

// The colours the drawing uses when the program gives none.
QColor NamedColor(const char* Key, QColor Default) {
    // A hook may know only some of the keys: an invalid colour from it counts as no answer, and
    // the default is used.
    if (Hooks().Color)
        if (const QColor c = Hooks().Color(Key); c.isValid())
            return c;
    return Default;
}

// The icons of the caption (the header icon numbers of the object track).
enum : int32_t {
    // This number and the two after it belong to image slots 0 to 2, because the caption passes
    // iconImageSlot + i. In the same way shader masks count up from iconShaderMask, so new numbers
    // must leave those runs free.
    iconImageSlot = 385,
    iconRenderTarget = 390,
    iconShader = 391,
    iconAudioOnly = 395,
    iconVideo = 396,
    iconAudioVideo = 397,
    icon3DModel = 399,
    iconZImage = 400,
    iconImageForm = 400,
    iconText = 401,
    iconCaptureDevice = 402,
    iconLiveClock = 403,
    iconShaderMask = 404,
};

// The load times after which the bars are no longer drawn.
constexpr uint32_t LoadBarsLimitMS = 60000;
// Turns milliseconds into track positions, which makes one position 100 ns. A load of 250 ms spans
// 2,500,000 positions.
constexpr int64_t PositionsPerMS = 10000;
// The reader gives at most this many columns per call.
constexpr int32_t OverviewColumnsPerRead = 4097;

// Answers true only if the renderer has the effect and that effect holds a non-zero result. With
// no manager, no renderer, another kind of effect manager or an unknown effect it answers false,
// so the track shows no error it can't prove.
bool EffectFailedByRenderer(const QString& EffectFile) {
    TQuovantaManager* q = ProgramQuovantaManager();
    TZRL_D3D_Renderer* r = q ? q->Renderer() : nullptr;
    auto* effects = r ? dynamic_cast<TZRL_ShaderRendering_Effect_Manager*>(r->FShaderRendering_Effect_Manager.get())
                      : nullptr;
    TZRL_ShaderRendering_Effect* effect = nullptr;
    return effects && effects->GetBaseEffect(effect, EffectFile, false) && effect && effect->EffectResult() != 0;
}

// One paint's caption: the rectangle that shrinks as items are placed, the
// texts gathered and whether the media thumbnail was drawn.
struct TCaption {
    QPainter& G;
    QRect Rect;
    // Side of the square cell for the next item. It only shrinks, and after each step it is no
    // wider than what is left of Rect, so items stop appearing once the room is used up.
    int32_t Box = 0;
    QStringList Texts{};
    bool ThumbnailDrawn = false;
    const QImage* MediaThumbnail = nullptr;

    // Without a DrawIcon hook the width is 0. That turns off the icons and also the film strip,
    // since Item() draws both only for a width above 0.
    int32_t IconWidth() const { return Hooks().DrawIcon ? Hooks().IconWidth : 0; }
    void Advance(int32_t By) {
        // Zero and negative distances are ignored, because DrawIcon() may have moved Rect further
        // than the thumbnail needed. The left edge stops at right + 1, where a QRect has width 0,
        // so the rectangle never turns inside out.
        if (By > 0)
            Rect.setLeft(std::min(Rect.left() + By, Rect.right() + 1));
        Box = std::min(Box, std::max(0, Rect.width()));
    }
    // Draws one icon at the left of Rect and moves Rect past it. The width is taken off Advance,
    // so the caller later moves only by the rest: a film strip with an advance of 61 and two icons
    // of 16 leaves 29, and Rect has moved 61 in all. An icon that doesn't fit changes nothing.
    void DrawIcon(int32_t Icon, int32_t& Advance) {
        const int32_t w = IconWidth();
        if (Icon == -1 || w <= 0 || Box < w)
            return;
        Hooks().DrawIcon(G, Rect.topLeft(), Icon, w);
        Rect.setLeft(std::min(Rect.left() + w, Rect.right() + 1));
        Advance -= w;
        Box = std::min(Box, std::max(0, Rect.width()));
    }

    // Places one item from left to right: film strip and icons first, then the image's thumbnail,
    // each shrinking Rect for the next. The text is only gathered in Texts, and Paint() joins and
    // draws it later. Image may be null for items that have no picture, and an Icon of -1 means no
    // icon.
    void Item(TImageDatei* Image, const QString& Label, int32_t Icon, int32_t SecondIcon,
              const QString& ImageFileName = QString()) {
        const int32_t w = IconWidth();
        // Slot 0 gets no icon, only its image thumbnail. Slots 1 and 2 get both.
        if (Icon != -1 && Icon != iconImageSlot && w > 0 && Box >= w) {
            int32_t advance = 0;
            // The film strip appears at most once per caption, with the first media item that has
            // room for it. Later media items get their icons only.
            if (!ThumbnailDrawn && (Icon == iconAudioOnly || Icon == iconVideo || Icon == iconAudioVideo)) {
                try {
                    QRect r(Rect.topLeft(), QSize(Box, Box));
                    if (MediaThumbnail && !MediaThumbnail->isNull() && MediaThumbnail->height() > 0)
                        r.setWidth(Box * MediaThumbnail->width() / MediaThumbnail->height());
                    // Shrinks both sides by the same factor, so the picture keeps its shape. With
                    // Box 32 and a 128 x 64 thumbnail the strip is 64 wide; if 32 pixels are left,
                    // f is 0.5 and it becomes 32 x 16.
                    if (Rect.width() < r.width() && r.width() > 0) {
                        const double f = double(Rect.width()) / double(r.width());
                        r.setSize(QSize(int(r.width() * f), int(r.height() * f)));
                    }
                    if (Hooks().DrawFilmStrip)
                        Hooks().DrawFilmStrip(G, MediaThumbnail && !MediaThumbnail->isNull() ? MediaThumbnail : nullptr, r,
                                              Rect.width());
                    // The extra pixel is the gap to the next item. The icons below are drawn over
                    // the left part of the strip, as Rect hasn't moved yet.
                    advance = r.width() + 1;
                    ThumbnailDrawn = true;
                } catch (const std::exception& e) {
                    // Caught here so that a failing thumbnail costs only itself: the icons, the
                    // texts and the rest of the paint still follow.
                    QuovantaTrack_Log(
                        QStringLiteral("TQuovantaObjectLoadObjectCommand.Paint.DrawImage.DrawThumbnail exception: ") +
                        QString::fromUtf8(e.what()));
                }
            }
            // The second icon comes first, so the capture or clock sign stands left of the media
            // icon.
            DrawIcon(SecondIcon, advance);
            DrawIcon(Icon, advance);
            Advance(advance);
        }
        if (!Image) {
            // Slots 1 and 2 without an image add no "M[1]: " label. Paint() adds a separate item
            // with its own text for their render target or video.
            if (Icon != iconImageSlot + 1 && Icon != iconImageSlot + 2)
                Texts << Label;
            return;
        }
        // Added before the size tests below, so the file name reaches the caption text even when
        // the thumbnail has no room.
        Texts << Label + ExtractFileNameAny(ImageFileName);
        TZRL_Bitmap* bitmap = Image->Image();
        if (Box <= 15 || !bitmap)
            return;
        // A wide thumbnail gets a larger square, limited by the width left: Box 30 at an aspect of
        // 1.5 gives 45, or 40 if only 40 pixels remain. The limit can bring the side down again,
        // hence the second test against 15.
        const double thumbAspect = bitmap->ThumbnailAspectRatio();
        int32_t box = Box;
        if (thumbAspect > 1)
            box = std::min(int32_t(std::lround(box * thumbAspect)), Rect.width());
        if (box <= 15)
            return;
        const QImage thumb = bitmap->GetThumbnailBitmap();
        if (!thumb.isNull())
            G.drawImage(QRect(Rect.topLeft(), QSize(box, box)), thumb);
        // A tall image takes only its own share of the square: side 30 at an aspect of 0.5 moves
        // on by 15 + 1 pixels instead of 31. An aspect of 0 or less counts as unknown and uses the
        // full side.
        const double aspect = bitmap->AspectRatio();
        const int32_t advance = aspect > 0 && aspect < 1 ? int32_t(std::lround(box * aspect)) : box;
        Advance(advance + 1);
    }
};

} // namespace

// Replaces the whole set at once. A hook left empty in H switches off the one set before, and
// painting falls back to its default for it.
void SetQuovantaLoadObjectPaintHooks(const TQuovantaLoadObjectPaintHooks& H) { Hooks() = H; }
const TQuovantaLoadObjectPaintHooks& QuovantaLoadObjectPaintHooks() { return Hooks(); }

// Only layer 0 draws; layer 1 just refreshes FPixels. The drawing runs from back to front:
// background, waveform, caption, media marks and comment inside one save and restore of the
// painter, then the base's frame, and on top of it the progress overlay, bracket, load bars, fade
// lines and handles. Moving a step changes what covers what.
void TQuovantaObjectLoadObjectCommand::Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) {
    if (CommandDeleted() || !SpurGraph || !SpurControl || !SpurControl->SpurControlClass() ||
        !SpurControl->SpurControlClass()->InheritsFrom(QuovantaObjectSpurControlClass()))
        return;
    // With its own subtrack hidden the command has no row to draw in, so the base class paints
    // alone.
    if (!CommandSubtrack_Visible(CommandClass(), SpurControl)) {
        TQuovantaCustomLoadObjectCommand::Paint(SpurControl, Ebene, SpurGraph);
        return;
    }
    if (Ebene != 0 && Ebene != 1)
        return;
    QPainter& g = *SpurGraph;
    TSpurControlView& t = *SpurControl;
    try {
        const auto px = [&](int64_t P) { return t.PositionToPixel(P, true); };
        const int32_t sx = px(StartZeit());
        const int32_t ex = px(StartZeit() + Dauer());
        const int32_t length = ex - sx;
        // The left edge of everything the command draws, including its load-ahead time. The
        // minimum keeps it from passing the start: if GetMinPosition() falls on the start, the + 1
        // would otherwise put it one pixel too far right.
        int32_t preloadX = std::min(sx, px(GetMinPosition()) + 1);
        const int32_t rowTop = CommandSubtrack_Top(CommandClass(), SpurControl);
        const int32_t rowBottom = CommandSubtrack_Bottom(CommandClass(), SpurControl);
        const int32_t top = rowTop + 1;
        int32_t bottom = rowBottom - 1;
        // Without the hook, data mode is taken as on. Only then is a text line kept free at the
        // top of the row, which is why textTop moves down.
        const bool dataMode = !Hooks().InformationModeData || Hooks().InformationModeData();
        // This copy only measures the 8 pixel text; it isn't set on the painter here.
        QFont font = g.font();
        font.setPixelSize(8);
        const int32_t textTop = dataMode ? top + QFontMetrics(font).height() + 2 : top;
        // Stored before the layer and clip tests, so the values are current also for layer 1 and
        // for commands scrolled out of view.
        FPixels.StartPixel = sx;
        FPixels.EndPixel = ex;
        FPixels.LengthPixel = length;
        if (Ebene == 1)
            return;
        const int32_t clientHeight = t.ClientHeight();
        // The area to draw comes from the hook, or else from the painter's own clip, or else from
        // the whole control. An empty rectangle from the hook counts as no answer.
        QRect clip = Hooks().SpurClipRect ? Hooks().SpurClipRect(SpurControl) : QRect();
        if (clip.isEmpty())
            clip = g.hasClipping() ? g.clipBoundingRect().toAlignedRect()
                                   : QRect(0, 0, std::max(t.ClientWidth(), int32_t(g.device() ? g.device()->width() : 0)),
                                           std::max(clientHeight, 1));
        // Tested from preloadX rather than sx, because the bracket can still be visible when the
        // command's body lies to the right of the screen.
        if (preloadX > clip.right() || ex < clip.left())
            return;
        // Emptied here and filled only where there is room for a caption, so a narrow command ends
        // up without text. A command outside the clip has already returned and keeps its old one.
        FLastCaptionText.clear();
        // Paired with the restore before the base's Paint(), so the base doesn't inherit the pens
        // and brushes set in between.
        g.save();
        const TSpurPaintResources& res = SpurPaintResources();
        const QImage& background = res.BandImages[bktArea];
        if (!background.isNull())
            DrawImageStretched(g, background, sx, top, ex, clientHeight - 2, false);
        else
            g.fillRect(QRect(QPoint(sx, top), QPoint(ex - 1, clientHeight - 3)), QColor(0xE8, 0xE4, 0xD8));

        // The waveform of the sound, only for the columns on screen.
        TZRL_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
        // The shared pointer keeps the reader alive for the whole block, even if the command lets
        // go of it meanwhile.
        if (std::shared_ptr<TZRL_AudioGraphicDataStreamReader> reader = AudioGraphicDataStreamReader();
            reader && reader->DataAvailable() && media) {
            const int64_t offset = media->StartOffsetTime();
            // The columns run from x0 up to but not including x1. QRect::right() is the last
            // column inside the clip, hence the + 1 on the next line.
            const int32_t x0 = std::max(px(StartZeit() + offset), clip.left());
            const int32_t x1 = std::min(ex, clip.right() + 1);
            if (x0 < x1) {
                // Only the size of the rate is used, so media positions rise from left to right
                // for a negative rate too.
                const double rate = std::fabs(media->PlaybackRate());
                const int64_t from = media->PlayFromPos();
                const int64_t to = media->PlayToPos();
                // Gives the media position heard at a column. At rate 2 and a play-from position
                // of 10,000,000, a column 5,000,000 after the sound's start yields 5,000,000 * 2 +
                // 10,000,000 = 20,000,000.
                const auto mediaPos = [&](int32_t X) {
                    return int64_t(std::trunc(double(t.PixelToPosition(X, true) - StartZeit() - offset) * rate +
                                              double(from)));
                };
                // Sized to the columns drawn; the reader fills at most
                // 4097 of them per call.
                const int32_t n = x1 - x0;
                std::vector<float> mono(size_t(n), 0.0f);
                std::vector<std::array<float, GraphicDataChannelsMAX>> channels(static_cast<size_t>(n));
                // At least 1, as the band height below is divided by the number of outputs.
                const int32_t outputs = std::max(1, QuovantaAudioChannelsInUse());
                bool ok = true;
                int32_t inputs = 0;
                // Reads the columns in blocks: 5000 columns need one call for 4097 and one for
                // 903. Each block ends at the media position where the next begins, so no sound is
                // skipped between them. One failed call ends the loop, and no waveform is drawn at
                // all.
                for (int32_t c = 0; c < n && ok; c += OverviewColumnsPerRead) {
                    const int32_t k = std::min(OverviewColumnsPerRead, n - c);
                    ok = reader->ReadGraphicDataSamples(k, mediaPos(x0 + c), mediaPos(x0 + c + k), from, to,
                                                        &mono[size_t(c)], &channels[size_t(c)], outputs, inputs);
                }
                if (ok) {
                    g.setPen(NamedColor("clAudioGraphicData_Master", QColor(0x20, 0x60, 0x20)));
                    const double volume = media->AudioMasterVolumeFactor();
                    for (int32_t x = x0; x < x1; ++x) {
                        // The line grows up from the bottom of the row: 40 pixels of height, a
                        // level of 0.5 and a volume of 1 give 20. Heights that truncate to 0 draw
                        // nothing.
                        const int32_t h = int32_t(std::trunc((bottom - top) * mono[size_t(x - x0)] * volume));
                        if (h > 0)
                            g.drawLine(x, bottom, x, bottom - h);
                    }
                    // What each output channel gets of the sound there, in
                    // one band per channel of the audio-volume row.
                    const TCommandClass volumeClass = TQuovantaAudioVolumeCommand::Class();
                    if (CommandSubtrack_Visible(volumeClass, SpurControl)) {
                        TCommandListmanager* m = ParentCommandListManager();
                        // Stays null without a list manager. The mixing call below is made in
                        // either case.
                        TCommandList* points = m ? m->GetCommandList(volumeClass, Address(), false) : nullptr;
                        const int32_t rowTop2 = CommandSubtrack_Top(volumeClass, SpurControl);
                        const int32_t height = CommandSubtrack_Bottom(volumeClass, SpurControl) - rowTop2;
                        // Both counts are held to the size of the fixed arrays, since inputs comes
                        // from the reader and outputs from the audio settings.
                        const int32_t nIn = std::clamp(inputs, 0, GraphicDataChannelsMAX);
                        const int32_t nOut = std::min(outputs, GraphicDataChannelsMAX);
                        std::array<float, GraphicDataChannelsMAX> levels{};
                        g.setPen(NamedColor("clAudioGraphicData_Channels", QColor(0x20, 0x40, 0xA0)));
                        for (int32_t x = x0; x < x1; ++x) {
                            AudioMixing_CalcChannelVolumesAtPos(levels.data(), channels[size_t(x - x0)].data(), nIn,
                                                                nOut, points, t.PixelToPosition(x, true), *media,
                                                                ASCTime_MoveStartZeit(), ASCTime_MoveDauer(), 0);
                            for (int32_t c = 0; c < nOut; ++c) {
                                // Computed from the full height each time, so the rounding doesn't
                                // add up: a height of 50 with 4 outputs puts the tops at 0, 12, 25
                                // and 37. The bands themselves are 12 pixels high by integer
                                // division.
                                const int32_t bandTop =
                                    rowTop2 + int32_t(std::trunc(double(c) * (double(height) / double(nOut))));
                                const int32_t bandBottom = bandTop + height / nOut;
                                const int32_t h =
                                    int32_t(std::trunc(double(bandBottom - bandTop) * double(levels[size_t(c)])));
                                if (h > 0)
                                    g.drawLine(x, bandBottom, x, bandBottom - h);
                            }
                        }
                    }
                }
            }
        }

        // The caption.
        if (length > 5) {
            TCaption caption{g, QRect(QPoint(sx + 2, textTop + 2), QPoint(ex - 1, bottom - 1))};
            // The smaller side of the rectangle, or 0 if the row is too low for a caption.
            caption.Box = std::max(0, std::min(caption.Rect.width(), caption.Rect.height()));
            // The reference keeps the temporary image alive to the end of this block. That matters
            // because caption holds a plain pointer to it.
            const QImage& mediaThumbnail = (StreamVideo() || StreamAudio()) ? GetStreamingMediaThumbnailBitmap() : QImage();
            caption.MediaThumbnail = &mediaThumbnail;
            // A command that draws another object shows just this reference. Texts stays empty, so
            // the data line further down is left out as well.
            if (FSettings.IndexObjectToDraw != 0) {
                DrawHaloText(g, QRect(QPoint(sx, top), QPoint(ex - 1, bottom - 1)), sx + 2, top,
                             QStringLiteral("Draw") + RelativeDeviceAddressToString(Address(), FSettings.IndexObjectToDraw, 4),
                             8, false, TextColorNone);
            } else {
                switch (FSettings.LayoutType) {
                case qvlt3DModel:
                    caption.Item(nullptr, QStringLiteral("3D-Model: ") + ExtractFileNameAny(FSettings.ThreeDeeModelFile),
                                 icon3DModel, -1);
                    break;
                case qvltText: {
                    QString text = FSettings.SurfaceFontType == sft3DMesh ? QStringLiteral("3D-Text: ")
                                                                           : QStringLiteral("2D-Text: ");
                    if (!FSettings.SurfaceFont_TextSourceFileNameURL.isEmpty())
                        text += QStringLiteral("URL=") + FSettings.SurfaceFont_TextSourceFileNameURL;
                    else
                        text += FSettings.SurfaceFont_Text.left(100);
                    caption.Item(nullptr, text, iconText, -1);
                    break;
                }
                default:
                    // The range check protects the table lookup below. Only the part of the
                    // description after ": " is shown, so "Group: Circle" would become "Circle".
                    if (FSettings.ImageForm != misXYZImageXYZ && FSettings.ImageForm >= 0 &&
                        FSettings.ImageForm < int32_t(ModifierImageSourceTable.size())) {
                        QString name = ModifierImageSourceTable[size_t(FSettings.ImageForm)].Descr;
                        if (const int at = name.indexOf(QStringLiteral(": ")); at >= 0)
                            name = name.mid(at + 2);
                        caption.Item(nullptr, QStringLiteral("BF: ") + name, iconImageForm, -1);
                    }
                    break;
                }
                QString mediaText, prefix;
                // -1 means no second icon. The live clock is tested after the capture device and
                // so wins, in both icon and prefix, when both apply.
                int32_t second = -1;
                if (media && (StreamAudio() || StreamVideo())) {
                    mediaText = media->SourceName_Description(true);
                    if (media->SourceType() == smstCaptureDevice) {
                        prefix = QStringLiteral("C.");
                        if (!caption.ThumbnailDrawn)
                            second = iconCaptureDevice;
                    }
                    if (media->UseLiveClock) {
                        prefix = QStringLiteral("L.");
                        if (!caption.ThumbnailDrawn)
                            second = iconLiveClock;
                    }
                    // Sound without video belongs to no image slot, so it gets its item here,
                    // before the slots.
                    if (StreamAudio() && !StreamVideo()) {
                        caption.Item(nullptr, prefix + QStringLiteral("A: ") + mediaText, iconAudioOnly, second);
                        caption.ThumbnailDrawn = true;
                    }
                }
                bool zDone = false;
                // FImages and ImageData share the slot index. A slot with no image, video or
                // render target is passed over without a trace.
                for (int32_t i = 0; i < 3; ++i) {
                    const TQuovantaObjectLoadObject_ImageSlot& slot = FSettings.ImageData[size_t(i)];
                    if (!FImages[size_t(i)] && !slot.VideoPlayback && !slot.RenderTarget)
                        continue;
                    caption.Item(FImages[size_t(i)],
                                 i == 0 ? QStringLiteral("I: ") : QStringLiteral("M[%1]: ").arg(i),
                                 iconImageSlot + i, -1, slot.ImageInfos.RGBFileName);
                    // A slot marked as both render target and video is shown as render target
                    // only.
                    if (slot.RenderTarget) {
                        caption.Item(nullptr, QStringLiteral("RT[%1]").arg(i), iconRenderTarget, -1);
                    } else if (slot.VideoPlayback) {
                        // The first video item names the source, with "AV" if there is sound too.
                        // Later slots show the same stream, so a bare "V[1]" is enough for them.
                        if (caption.ThumbnailDrawn)
                            caption.Item(nullptr, prefix + QStringLiteral("V[%1]").arg(i), iconVideo, second);
                        else if (StreamAudio())
                            caption.Item(nullptr, prefix + QStringLiteral("AV[%1]: ").arg(i) + mediaText,
                                         iconAudioVideo, second);
                        else
                            caption.Item(nullptr, prefix + QStringLiteral("V[%1]: ").arg(i) + mediaText, iconVideo,
                                         second);
                        // Set even if the strip had no room, because the flag also decides whether
                        // the source name has been given.
                        caption.ThumbnailDrawn = true;
                    }
                    // The Z image follows the first slot in use and is shown once, however many
                    // slots there are.
                    if (!zDone && FZImage) {
                        zDone = true;
                        caption.Item(FZImage, QStringLiteral("Z: "), iconZImage, -1, FSettings.ZImageFile);
                    }
                }
                if (FSettings.ShaderRendering) {
                    caption.Item(nullptr, QStringLiteral("FX: ") + FSettings.ShaderTechniqueToUse, iconShader, -1);
                    // The mask images and their settings are separate lists, so the index is
                    // checked against the settings before the file name is read. A mask without
                    // settings shows its label alone.
                    for (int32_t i = 0; i < int32_t(FShaderMaskImages.size()); ++i)
                        if (FShaderMaskImages[size_t(i)])
                            caption.Item(FShaderMaskImages[size_t(i)], QStringLiteral("SM[%1]: ").arg(i),
                                         iconShaderMask + i, -1,
                                         i < int32_t(FSettings.ShaderMasks.size())
                                             ? FSettings.ShaderMasks[size_t(i)].ImageInfos.RGBFileName
                                             : QString());
                    // A hook replaces the question to the renderer completely.
                    const auto failed = Hooks().EffectFailed ? Hooks().EffectFailed : EffectFailedByRenderer;
                    // Below the icon cells, so that neither hides the other.
                    const int32_t errorY = caption.IconWidth() > 0 ? textTop + caption.IconWidth() : textTop;
                    if (!FSettings.ShaderFile.isEmpty() && failed(FSettings.ShaderFile))
                        DrawHaloText(g, QRect(QPoint(sx, top), QPoint(caption.Rect.right(), bottom - 1)), sx + 2, errorY,
                                     QStringLiteral("Shader-error!!!"), 10, false, 0x0000FF);
                }
            }
            // Kept in a member because the text is drawn further down, after the media marks and
            // the comment's band.
            FLastCaptionText = caption.Texts.join(QStringLiteral("  "));
        }

        // The media's offset, end and play-to marks.
        if (length > 5 && media && (StreamVideo() || StreamAudio()) && media->SourceType() == smstFileNameURL &&
            !media->UseLiveClock && !media->SourceName().isEmpty()) {
            g.setPen(NamedColor("clStreamingMedia_Duration", QColor(0x00, 0x80, 0xFF)));
            const int64_t offset = media->StartOffsetTime();
            const int64_t from = media->PlayFromPos();
            if (offset > 0) {
                const int32_t x = px(StartZeit() + offset);
                g.drawPolyline(QPolygon({QPoint(sx, bottom), QPoint(x, bottom), QPoint(x, textTop + 2),
                                         QPoint(x + 3, textTop + 2)}));
            }
            // Stays 0 if there is no informator or no stream info, and then neither the end mark
            // nor the play-to mark is drawn.
            int64_t streamLength = 0;
            if (TZRL_MediaInformator* info = media->MediaInformator())
                if (TZRL_MediaStreamInfos* s = info->GetMediaStreamInfos(0))
                    streamLength = s->Duration();
            if (streamLength > 0) {
                // The mark lies at offset plus length minus play-from: an offset of 2 s, a length
                // of 10 s and a play-from of 3 s put it 9 s after the start. If that is past the
                // command, it is held at the right edge.
                const int32_t x = std::min(ex, px(StartZeit() + offset + streamLength - from));
                g.drawPolyline(QPolygon({QPoint(ex, bottom), QPoint(x, bottom), QPoint(x, bottom - 4)}));
                const int64_t playTo = media->PlayToPos();
                // A play-to of 0, or one at or past the stream's end, sets no earlier stop and
                // gets no mark.
                if (playTo > 0 && playTo < streamLength) {
                    const int32_t xt = std::min(ex, px(StartZeit() + offset + playTo - from));
                    g.drawPolyline(QPolygon({QPoint(xt, bottom), QPoint(xt, textTop + 2), QPoint(xt - 3, textTop + 2)}));
                }
            }
        }

        // The comment's colour band and texts.
        if (FSettings.CommentColor != 0x1FFFFFFF && sx < ex) {
            // The pen takes the band's colour too, as drawRect() would otherwise outline it in the
            // pen left over from the marks.
            g.setPen(BGR(FSettings.CommentColor));
            g.setBrush(BGR(FSettings.CommentColor));
            g.drawRect(QRect(QPoint(sx, 6), QPoint(ex - 1, top - 1)));
            g.setBrush(Qt::NoBrush);
        }
        if (length > 5) {
            // Both texts come after the band so that they lie on top of it: the caption inside the
            // row's text line, the comment in the strip above the row.
            if (dataMode && !FLastCaptionText.isEmpty())
                DrawHaloText(g, QRect(QPoint(sx, top), QPoint(ex - 1, textTop - 1)), sx + 2, top,
                             CRLFToBlanks(FLastCaptionText), 8, false, TextColorNone);
            if (!GetComment().isEmpty())
                DrawHaloText(g, QRect(QPoint(sx, 0), QPoint(ex - 1, top - 1)), sx + 2, 4, CRLFToBlanks(GetComment()), 8,
                             false, TextColorNone);
        }
        g.restore();

        // The base's frame, then what is in progress.
        TQuovantaCustomLoadObjectCommand::Paint(SpurControl, Ebene, SpurGraph);
        // Set again after the base's Paint(), so this method's length stands whatever the base
        // stored.
        FPixels.LengthPixel = length;
        if (length > 1)
            if (TCommandListmanager* m = ParentCommandListManager(); m && CommandInProgressObject()) {
                const TCommandsInProgressAction action = CommandInProgressObject()->Action;
                const int32_t a = px(StartZeit() + ASCTime_MoveStartZeit());
                const int32_t b = px(GetMaxPosition() - ASCTime_MoveDauer());
                // Equal ends mean no overlay. Actions without a case below leave both at 0 and so
                // draw none.
                int32_t from = 0, to = 0;
                switch (action) {
                case cipaMoveCommand:
                    from = px(GetMinPosition());
                    to = px(GetMaxPosition());
                    break;
                // While the start is dragged only the part up to the moved start is covered; for
                // the duration it is the part from the moved end on. Moving the command covers its
                // full extent, load-ahead included.
                case cipaMoveStartZeit:
                    from = px(GetMinPosition());
                    to = a;
                    break;
                case cipaMoveDauer:
                    from = b;
                    to = px(GetMaxPosition());
                    break;
                case cipaIsDropTarget:
                    from = sx;
                    to = ex;
                    // The drop handle is left out if the command is no wider than the handle
                    // itself.
                    if (preloadX < ex - res.AnfasserNormal.width())
                        DrawAnfasser(g, ex, top, aaRightTop, &res.AnfasserDropTarget);
                    break;
                default:
                    break;
                }
                // Actions numbered above 4 share the image at index 4, which keeps the index
                // inside the table.
                const QImage& overlay = res.InProgressImages[size_t(std::min<int>(action, 4))];
                if (to > from && !overlay.isNull())
                    DrawImageStretched(g, overlay, from, top, to, clientHeight, false);
            }

        // The load-ahead bracket.
        if (preloadX <= clip.right()) {
            // From here on bottom is the outer edge of the row, two pixels lower than before. The
            // fade section's lines at sx and ex start there as well.
            bottom = rowBottom + 1;
            if (PreloadTime() > 0) {
                const int32_t s = sx;
                g.setPen(res.HatchedPen);
                // The bracket's parts depend on its width: the left line needs more than 1 pixel,
                // the snap line more than 15. The corner along the top is drawn in any case.
                if (s - preloadX > 1) {
                    g.drawLine(preloadX, top + 5, preloadX, bottom - 5);
                    if (s - preloadX > 15) {
                        const int32_t x = px(StartZeit() - SnapBeforeStart);
                        g.drawLine(x, bottom, x, clientHeight);
                    }
                }
                g.setPen(BGR(OutlineColor()));
                g.drawPolyline(QPolygon({QPoint(preloadX, top + 5), QPoint(preloadX, top), QPoint(s, top)}));
            } else {
                // The load bar starts at preloadX + 1 to stay clear of the bracket's line. Without
                // a bracket this step back lets it start at the command's edge.
                --preloadX;
            }
        }

        // How long the last load took.
        try {
            const uint32_t c = Statistics.Time_LastLoading_Complete;
            // 0 means there is no load time to show.
            if (c > 0 && c < LoadBarsLimitMS) {
                const int64_t mPos = GetMinPosition();
                const int32_t e = std::min(px(mPos + int64_t(c) * PositionsPerMS) + 1, ex);
                // The load is drawn as if it began at GetMinPosition(). If that lies 200 ms before
                // the start, a load of 250 ms ends too late and is red, while one of 150 ms is
                // green.
                const bool late = mPos + int64_t(c) * PositionsPerMS > StartZeit();
                const QBrush brush(late ? QColor(0xFF, 0x00, 0x00, 0x80) : QColor(0x00, 0xFF, 0x00, 0x80));
                g.fillRect(QRect(preloadX + 1, top + 1, e - preloadX - 1, 2), brush);
                const uint32_t l = Statistics.Time_LastLoading_LoadingOnly;
                if (l > 0) {
                    // The pure loading time is the thicker part at the end of the bar: with 250 ms
                    // in all and 100 ms of loading it starts at 150 ms. The minimum keeps the
                    // unsigned subtraction from wrapping round when l is larger than c.
                    const int32_t x = px(mPos + int64_t(c - std::min(l, c)) * PositionsPerMS) + 1;
                    if (x < ex) {
                        g.fillRect(QRect(x, top + 1, e - x, 5), brush);
                        // The dark strip covers the first h milliseconds of the loading part: with
                        // the numbers above and an h of 40 it runs from 150 to 190 ms.
                        const uint32_t h = Statistics.Time_LastLoading_HD_to_RAM;
                        if (h > 0 && h < c) {
                            const int32_t y =
                                px(mPos + (int64_t(c) - int64_t(l) + int64_t(h)) * PositionsPerMS + 1);
                            if (y < ex)
                                g.fillRect(QRect(x, top + 2, y - x, 5), QBrush(QColor(0, 0, 0, 0x50)));
                        }
                    }
                }
            }
        } catch (const std::exception& e) {
            QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand.Paint(Address[") +
                              QString::number(Address()) + QStringLiteral("]).Statistics(LoadingTimes) exception: ") +
                              QString::fromUtf8(e.what()));
        }

        // Where the fade areas end.
        if (length > 15) {
            g.setPen(res.HatchedPen);
            for (int32_t x : {px(ASC_Position_MoveStartZeit()), px(ASC_Position_MoveDauer())})
                g.drawLine(x, top + 2, x, clientHeight);
            g.drawLine(sx, bottom, sx, clientHeight);
            g.drawLine(ex, bottom, ex, clientHeight);
        }

        // The handles of the selected command being edited.
        TCommandListmanager* m = ParentCommandListManager();
        // Handles appear on one command only, the manager's actual one, and only if it is wide
        // enough for them to be told apart. They are drawn last so that nothing hides them.
        if (Selected() && m && m->ActualCommand() == this && length > 39) {
            for (const QRect& r : {Rect_Anfasser_FadeInArea_Start(SpurControl), Rect_Anfasser_FadeInArea_End(SpurControl),
                                   Rect_Anfasser_FadeOutArea_Start(SpurControl), Rect_Anfasser_FadeOutArea_End(SpurControl)})
                DrawAnfasser(g, r);
            // The play-from and rate handles apply to any stream, the volume handle only to one
            // with sound.
            if (StreamVideo() || StreamAudio()) {
                DrawAnfasser(g, Rect_Anfasser_StreamingMedia_PlayFrom(SpurControl));
                DrawAnfasser(g, Rect_Anfasser_StreamingMedia_PlaybackRate(SpurControl));
            }
            if (StreamAudio())
                DrawAnfasser(g, Rect_Anfasser_StreamingMedia_Volume(SpurControl));
        }
    } catch (const std::exception& e) {
        // The exception ends here, so one failing command doesn't stop the caller from painting
        // the others.
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand.Paint(Address[") + QString::number(Address()) +
                          QStringLiteral("]) exception: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace marlith
