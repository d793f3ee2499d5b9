#pragma once

// What the Quovanta tracks' headers and sub-track hints say, built from
// plain records so that the texts and the layout of the header can be made
// and checked without a running renderer: the object track's status lines,
// thumbnails and icons, the shader channel captions, and the device values
// that each sub-track row's hint lists.

#include "model/commands/ShowModel_Interfaces.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace marlith {

class TQuovantaManager;
class TQuovanta_ObjectDevice;
struct TZRL_ShaderSetParametersStatus;

// The header icons: the numbers of the main image list's entries. A slot
// icon adds the slot number, a shader-mask icon the mask number.
enum TQuovantaHeaderIcon : int32_t {
    qhiImageSlot = 385,
    qhiRenderTarget = 390,
    qhiShader = 391,
    qhiAudioOnly = 395,
    qhiVideo = 396,
    qhiAudioVideo = 397,
    qhi3DModel = 399,
    qhiZImage = 400,
    qhiImageForm = 400,
    qhiText = 401,
    qhiCaptureDevice = 402,
    qhiLiveClock = 403,
    qhiShaderMask = 404,
};
// The short label a header icon is drawn with.
QString QuovantaHeaderIconLabel(int32_t Icon);

// How much the header writes besides its status lines (the main window's
// header information mode).
enum TZRL_TrackInformations : uint8_t { tiNone, tiData, tiComments };

enum class TQuovantaHeaderLineKind : uint8_t {
    PanelAndHint, // written into the header and into its hint
    Data,         // written in the data mode only, always into the hint
    Thumbnail,    // a picture at the left; its text in the data mode only
};

struct TQuovantaHeaderLine {
    TQuovantaHeaderLineKind Kind = TQuovantaHeaderLineKind::PanelAndHint;
    QString Text;
    // The hint's own line of a thumbnail line (empty: none).
    QString Hint;
    // The picture of a thumbnail line; null: the media thumbnail as a film
    // strip (only the first such line of a header draws one).
    QImage Thumbnail;
    // Icons drawn after this line, in order.
    std::vector<int32_t> Icons;
};

// One image slot of the object in force, as the header shows it.
struct TQuovantaHeaderSlot {
    bool HasImage = false; // a loaded picture
    QString ShortDescr, LongDescr;
    QImage Thumbnail;
    bool Video = false;
    bool RenderTarget = false;
    QString RenderTargetText; // "RT ..." as QuovantaRenderTargetSizeText makes it
};

// What the header of an object track shows, gathered from the devices.
struct TQuovantaObjectHeaderInput {
    int32_t Address = 0;
    bool ActualTrack = false, UserCamera = false, ActualCamera = false, FreeCamera = false;
    bool HasCommand = false;
    QString Comment;
    int32_t DrawingIndex = -1, DrawingOrder = 0;
    int32_t Soll = 0, Ist = 0;
    QString LoadOnHeads, Visibility;
    int32_t LayoutType = 0; // 0 image, 1 3D model, 2 text
    QString ThreeDeeModelFile;
    int32_t SurfaceFontType = 0;
    QString TextURL, Text;
    bool StreamAudio = false, StreamVideo = false;
    bool CaptureSource = false, LiveClock = false;
    QString SourceDescription, SourceName;
    QImage MediaThumbnail;
    std::array<TQuovantaHeaderSlot, 3> Slots;
    QString ImageFormName; // empty: the form shows nothing
    TQuovantaHeaderSlot ZImage;
    bool ShaderRendering = false;
    QString ShaderTechnique, ShaderFile;
    // The connections of the set-parameters command in force (relative
    // device texts; empty: not connected).
    QString ConnectedObject, ConnectedScene, RenderTargetObject, ShaderCamera;
    int32_t RenderTargetTextureLevel = 0;
    struct TModifier {
        int32_t Index = 0, Device = 0;
        QString ShortDescr, LongDescr;
        QImage Thumbnail;
    };
    std::vector<TModifier> Modifiers;
    TZRL_TrackInformations Informations = tiData;
};

// The header's lines in the order they are written.
std::vector<TQuovantaHeaderLine> QuovantaObjectHeaderLines(const TQuovantaObjectHeaderInput& In);

// Where the header draws its lines, thumbnails and icons.
struct TQuovantaHeaderLayout {
    int32_t LineHeight = 0;
    QRect ThumbnailArea;
    QStringList PanelLines; // written into the header from TextY down
    int32_t TextY = 0;
    QString Hint;           // appended to the header's hint
    struct TPicture {
        QRect Rect;
        QImage Image; // null: the media thumbnail as a film strip
        bool FilmStrip = false;
    };
    std::vector<TPicture> Pictures;
    std::vector<std::pair<QPoint, int32_t>> Icons;
};
// Lays out Lines: LineStart is the starting line height, the thumbnail area
// runs from (3, Y0) down to Bottom; a thumbnail line shows only when the
// line height is above 16 pixels, and the line height shrinks so that all
// thumbnails fit the area. Text lines follow the pictures, TextStep apart;
// a line that would not fit above Bottom is left out of the header (the
// hint keeps it).
TQuovantaHeaderLayout QuovantaLayoutHeader(const std::vector<TQuovantaHeaderLine>& Lines, int32_t LineStart,
                                           int32_t Y0, int32_t Bottom, int32_t IconSize,
                                           TZRL_TrackInformations Informations, const QImage& MediaThumbnail,
                                           int32_t TextStep = 0);

// Draws a picture (or a black frame without one) as a piece of film with
// sprocket holes down both edges.
void DrawFilmStripThumbnail(QPainter& Canvas, const QImage* Bitmap, QRect Rect, int32_t W);

// The size part of a render target's header line: "[Default] 1024x768",
// "[Screensize] 1920x1080", "512x256", with its formats.
struct TQuovantaRenderTargetFacts {
    bool MaskHasImageTexSize = false;
    bool BackbufferSize = false, DefaultSize = false;
    bool DefaultOfBackbuffer = false;
    int32_t DefaultWidth = 0, DefaultHeight = 0;
    int32_t ViewportWidth = 0, ViewportHeight = 0;
    int32_t SizeX = 0, SizeY = 0, TableSize = 0;
    QString Format, MotionBlurFormat, DepthFormat;
};
QString QuovantaRenderTargetSizeText(int32_t Slot, const TQuovantaRenderTargetFacts& Facts);

// The captions of the shader-value row's channels: " - [c]: " and the
// description of the shader variable assigned to channel c, or
// "unassigned". Channels 0..20 (the assignment table's size) always.
QStringList QuovantaShaderChannelCaptions(const TZRL_ShaderSetParametersStatus& Assignments,
                                          const QStringList& Descriptions);

// Numbers as the hints write them: "." and at most 7 decimals, no
// trailing zeros.
QString QuovantaHintNumber(double Value);

// The global track's row hint: the global device's values.
QString QuovantaGlobalRowHint(TCommandClass Row, bool ManagerEnabled, bool DeviceEnabled,
                              const struct TQuovanta_GlobalDeviceStatus& Status);
// The object track's row hint of the devices at Address (without the lock;
// the caller holds the command lists shared).
QString QuovantaObjectRowHint(TCommandClass Row, TQuovantaManager& Manager, int32_t Address);

// The set-parameters row's hint: one line for each value of P that
// differs from Default, option values by their names, device links as the
// addresses they reach from Address, then the texture stages, modifiers
// and lights.
QString QuovantaSetParametersHint(const struct TZRL_SetParametersStatus& P, const struct TZRL_SetParametersStatus& Default,
                                  int32_t Address);
// The descriptions the effect of a load command gives its shader variables,
// in the order of the shader variable names (empty without an effect).
QStringList QuovantaShaderDescriptionsOf(TCustomCommand* LoadCommand);

// Fills the header record of the object track at Address from the devices.
TQuovantaObjectHeaderInput QuovantaObjectHeaderInputOf(TQuovantaManager& Manager, int32_t Address);

} // namespace marlith
