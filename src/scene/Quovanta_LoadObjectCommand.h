#pragma once

// The load-object command of the Quovanta object track: what one object
// address is between the command's start and end (an image with up to two
// masks, a video or live stream on a slot, a 3D model, a line of text, a
// shader effect, a render target, or a second view of another object), with
// its load-ahead time, its place in the multi-head set-up and the two times
// that select the commands moving along with it.
//
// The stored content lives in TQuovantaLoadObjectSettings; the media
// description (source, streams and their positions) is the command's own
// TZRL_StreamingMediaDataObject.

#include "model/editing/CommandList_Manager_ScalerData.h"
#include "render/devices/ZRL_Renderer_Types_Records.h"
#include "render/objects/ZRL_D3D_ImageValues.h"
#include "scene/Quovanta_Commands.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

class TZRL_StreamingMediaDataObject;
class TZRL_AudioGraphicDataStreamReader;
class TImageDatei;

// One image slot: 0 the image, 1 mask 1, 2 mask 2.
// The bitmap properties a new slot starts with: no files, no size limit
// (the command's own limits apply when the image loads), every flag off,
// an opaque alpha and no format yet.
TZRL_BitmapProperties NewSlotBitmapProperties();

struct TQuovantaObjectLoadObject_ImageSlot {
    TZRL_BitmapProperties ImageInfos = NewSlotBitmapProperties();
    int32_t ImageTextureSizeX = 0;
    int32_t ImageTextureSizeY = 0;
    int32_t ImageTextureSize_Index = 9;
    int32_t ImageMipmapCount = 1;
    uint8_t ImageAspectRatioType = 0;
    float ImageAspectRatio = 1.0f;
    bool ImageBordered = false;
    bool UseTextureCompression = false;
    bool RenderTarget = false;
    bool VideoPlayback = false;
    int32_t RenderTarget_TextureFormat = 0;
    int32_t RenderTarget_MotionBlurTextureFormat = 0;
    int32_t RenderTarget_DepthBufferFormat = 0;
    bool RenderTarget_DefaultSize = true;
    bool RenderTarget_BackbufferSize = false;
    bool operator==(const TQuovantaObjectLoadObject_ImageSlot&) const = default;
};
using TQuovantaObjectLoadObject_ImageData = std::array<TQuovantaObjectLoadObject_ImageSlot, 3>;

struct TQuovantaObjectLoadObject_ShaderMask_ImageData {
    TZRL_BitmapProperties ImageInfos;
    int32_t ImageTextureSizeX = 1920;
    int32_t ImageTextureSizeY = 1080;
    int32_t ImageTextureSize_Index = 9;
    int32_t ImageMipmapCount = 0;
    uint8_t ImageAspectRatioType = 0;
    float ImageAspectRatio = 0.0f;
    bool UseTextureCompression = false;
    bool RenderTarget = false;
    bool VideoPlayback = false;
    bool Cubemap = false;
    TZRL_ShaderMaskLevel_SetParametersStatus BaseRenderStatus{};
    bool operator==(const TQuovantaObjectLoadObject_ShaderMask_ImageData&) const = default;
};
inline constexpr int32_t QuovantaShaderMask_MAX = 3;

inline constexpr int32_t QuovantaShaderSetParameters = ZRL_ShaderSetParameters;

// The stored content of a load-object command besides the media
// description, with the values a new command starts with.
struct TQuovantaLoadObjectSettings {
    TQuovantaLoadObjectSettings();

    int32_t IndexObjectToDraw = 0;
    uint8_t CurvilinearProjection = 0;
    QString MasterReferenceName;
    bool Permanent = false;
    bool DrawObject = true;
    TQuovantaObjectLoadObject_ImageData ImageData;
    float ImageWorldAspectRatio = 1.0f;
    // Index 0 unused: masks 1 and 2.
    std::array<bool, 3> MaskRenderTargetHasImageTexSize{};
    uint8_t MultiheadVisibility = mvBothEyes;
    std::vector<int32_t> LoadOnHeadsList;
    int32_t ImageForm = 3; // misXYZImageXYZ
    QString ZImageFile;
    int32_t NumSubQuadratsPerTextureX = 1;
    int32_t NumSubQuadratsPerTextureY = 1;
    int32_t MaxImageWidth = 8160;
    int32_t MaxImageHeight = 8160;
    bool ShaderRendering = false;
    QString ShaderFile;
    QString ShaderTechniqueToUse;
    TZRL_RendertargettextureData ShaderRendertargetData{rttstOfImage, 0, 0, D3DFMT_A8R8G8B8};
    std::vector<TQuovantaObjectLoadObject_ShaderMask_ImageData> ShaderMasks;
    bool ShaderLightShadowMap_Load2DMap = false;
    bool ShaderLightShadowMap_LoadCubeMap = false;
    TZRL_RendertargettextureData ShaderLightShadowMap_Data{rttstOfBackbuffer, 0, 0, D3DFMT_R32F};
    bool ImageTouchFromOutside = false;
    uint8_t LayoutType = qvltImage;
    QString ThreeDeeModelFile;
    QStringList ThreeDeeModelFile_Blend;
    bool ThreeDeeModelAutoScale = true;
    bool ThreeDeeModelLoadOwnTextures = true;
    std::array<uint8_t, 3> ThreeDeeModelTexCalcOp{tcoNone, tcoNone, tcoNone};
    std::array<bool, 3> ThreeDeeModelAutoCorrectTexCoords{true, false, false};
    // Bold 1, italic 2, underline 4, strikeout 8.
    int32_t SurfaceFontStyle = 0;
    int32_t SurfaceFontHeight = 12;
    int32_t SurfaceFontPitch = 0;
    QString SurfaceFontName = QStringLiteral("Arial");
    int32_t SurfaceFontType = sft3DMesh;
    int32_t SurfaceFontScalingType = 10;
    int32_t SurfaceFontTextAlignment_X = 1; // sfaxCentered
    int32_t SurfaceFontTextAlignment_Y = 1; // sfayCentered
    float SurfaceFont3DDepth = 0.1f;
    bool SurfaceFontCharactersOnly = true;
    QString SurfaceFont_Text;
    float SurfaceFontDeviation = 0.001f;
    QString SurfaceFont_TextSourceFileNameURL;
    bool SurfaceFont_ParserEnabled = false;
    bool SurfaceFont_XMLParserEnabled = false;
    QString SurfaceFont_XMLTagList;
    float SurfaceFont_MaxLineWidth = 0.0f;
    float SurfaceFont_LineSpacing = 1.0f;
    float SurfaceFont_CharacterSpacing = 1.0f;
    float SurfaceFont_BlankSpacing = 1.0f;
    uint32_t CommentColor = 0x1FFFFFFF;
    uint32_t Mesh_PostProcessing_Compute = 0;
    float Mesh_PostProcessing_PartialEdgeThreshold = -1.01f;
    float Mesh_PostProcessing_SingularPointThreshold = -0.01f;
    float Mesh_PostProcessing_NormalEdgeThreshold = -1.01f;
    float Mesh_PostProcessing_LengthFactor = 1.0f;
    float Mesh_PostProcessing_AdjacencyEpsilon = 0.0f;
    uint32_t Mesh_PostProcessing_Optimize = 0;
    std::array<bool, 3> Stereo3DSwappedEyes{};
    bool Mesh_PostProcessing_Enable_Tangents_Binormals = false;
    TZRL_ShaderSetParametersStatus ShaderSetParametersStatus;

    bool operator==(const TQuovantaLoadObjectSettings&) const = default;
};

// Where a load command was when scaling began, with its fade areas.
class TQuovantaObjectLoadObjectCommandScalerData : public TCommandScalerData {
public:
    using TCommandScalerData::TCommandScalerData;
    int64_t Init_MinPos = 0;
    int64_t Init_ASC_Position_MoveStartZeit = 0;
    int64_t Init_ASC_Position_MoveDauer = 0;
};

// What the load command's drawing needs of the object track that only the
// track's window code has: the film-strip painter, the icon cells, the
// track's paint rectangle and the main window's information mode. The
// object track installs them; without them icons and film strips are left
// out and the whole painter counts as the paint rectangle.
struct TQuovantaLoadObjectPaintHooks {
    // Draws Bitmap (nullptr: an empty frame) as a piece of film into Rect.
    std::function<void(QPainter& Canvas, const QImage* Bitmap, QRect Rect, int32_t W)> DrawFilmStrip;
    // Draws header icon Icon as a Size x Size cell at TopLeft.
    std::function<void(QPainter& Canvas, QPoint TopLeft, int32_t Icon, int32_t Size)> DrawIcon;
    // The width of an icon cell (0: no icons).
    int32_t IconWidth = 0;
    // The rectangle the track repaints now (empty: unknown).
    std::function<QRect(TSpurControlView* Track)> SpurClipRect;
    // Whether the main window shows the "data" information in tracks.
    std::function<bool()> InformationModeData;
    // The main window's information mode for track headers: 0 off, 1 data,
    // 2 comments (empty: data).
    std::function<int()> HeaderInformationMode;
    // A display colour by its key ("clAudioGraphicData_Master",
    // "clStreamingMedia_Duration"); invalid: the drawing's own.
    std::function<QColor(const char* Key)> Color;
    // Whether the effect file failed to compile (empty: the renderer's
    // effect manager is asked).
    std::function<bool(const QString& EffectFile)> EffectFailed;
};
void SetQuovantaLoadObjectPaintHooks(const TQuovantaLoadObjectPaintHooks& Hooks);
const TQuovantaLoadObjectPaintHooks& QuovantaLoadObjectPaintHooks();

// "1,3" from the heads 1 and 3; an empty list gives an empty text.
QString LoadOnHeadsToString(const std::vector<int32_t>& Heads);
// Every run of digits is a head number; anything else ends one. A number
// beyond 32 bits and a number found before are left out.
std::vector<int32_t> LoadOnHeadsFromString(const QString& Text);

class TQuovantaObjectLoadObjectCommand : public TQuovantaCustomLoadObjectCommand {
public:
    explicit TQuovantaObjectLoadObjectCommand(const TCommandCreateArgs& Args);
    ~TQuovantaObjectLoadObjectCommand() override;
    static TCommandClass Class();

    // 3000 ms: the load-ahead and auto-select times of a new command.
    static constexpr int64_t DefaultTime = 30000000;
    // 500 ms before the start: an extra snap point when the preload allows.
    static constexpr int64_t SnapBeforeStart = 5000000;

    const TQuovantaLoadObjectSettings& Settings() const { return FSettings; }
    // The content without its rules, for tests that build a command's
    // state directly. The program changes values only through the setters
    // below, which apply the clamps, the file-name checks and the couplings.
    TQuovantaLoadObjectSettings& EditSettings() { return FSettings; }
    const TQuovantaObjectLoadObject_ImageData* ImageData() const { return &FSettings.ImageData; }
    TZRL_StreamingMediaDataObject* StreamingMediaDataObject() const {
        return FStreamingMediaDataObject.get();
    }

    // A deleted command streams nothing.
    bool StreamVideo() const;
    bool StreamAudio() const;
    // On: the description's preferred stream becomes 0 when it had none,
    // and without a video slot the image plays the video. Off: no video
    // stream, and the masks stop playing video (the image keeps its flag).
    void SetStreamVideo(bool Value);
    void SetStreamAudio(bool Value);

    // The load-ahead time in force (the wanted one fitted to the neighbours).
    int64_t PreloadTime() const { return FPossiblePreloadTime; }
    int64_t WantedPreloadTime() const { return FPreloadTime; }
    void SetPreloadTime(int64_t Value);
    void SetPossiblePreloadTime(int64_t Value);
    int64_t ASCTime_MoveStartZeit() const { return FPossibleASCTime_MoveStartZeit; }
    int64_t ASCTime_MoveDauer() const { return FPossibleASCTime_MoveDauer; }
    void SetASCTime_MoveStartZeit(int64_t Value);
    void SetASCTime_MoveDauer(int64_t Value);
    int64_t ASC_Position_MoveStartZeit() const { return FASC_Position_MoveStartZeit; }
    int64_t ASC_Position_MoveDauer() const { return FASC_Position_MoveDauer; }
    void SetCommentColor(uint32_t Value);
    // Nothing for a deleted command or an unchanged value; else the object
    // device takes the command again.
    void SetIndexObjectToDraw(int32_t Value);
    // "mr" + the master reference name, else "lo" + the GUID, behind the
    // project's ID.
    QString ReferenceIDString(const QString& ProjectIDString) const;
    // The same behind the ID of the project the command belongs to (empty
    // without one): the key of its permanent object.
    QString ReferenceIDString() const;
    // Whether the command shows anything: an image object needs a file or a
    // video on one of its slots.
    bool HasVisibleDataToDraw() const;

    // Fits the auto-select times into the duration; true when a fitted time
    // changed.
    virtual bool CheckCommandsInProgressTimes();

    bool RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) override;
    int64_t GetMinPosition() const override { return FMinPosition; }
    void SetDauer(int64_t Value) override;
    int64_t GetSnapPosition(int64_t Reference, int64_t Current, int64_t MinPos, int64_t MaxPos,
                            int64_t& BestDistance) override;
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    // WriteData clears the files of a second view of another object, which
    // tells the used-files lists: on the saving thread only.
    bool WritesDataOnAnyThread() const override { return false; }
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    bool UsedFileNamesToStringList(QStringList& AStringList) override;
    // Any slot's image or alpha file, the depth image, the 3D model or the
    // text source (names compared without case).
    bool IsFileUsed(const QString& FileName) const override;
    void UsedFilesWereUpdated() override;
    // Releases the images and has the object device drop the command.
    void DeleteCommand() override;

    // ---- Images from the program's image cache ------------------------------
    // Takes the images of the three slots, the shader masks and the depth
    // image from the cache (missing files are looked for, and the operator
    // asked, before the command-list lock is taken); Rebuild remakes their
    // cache files. A second view of another object holds no images. Then
    // the object device takes the command again (with a reload in the
    // renderer when Reload or when an image changed).
    void Reload(bool Rebuild, bool Reload);
    // Tells the object device of AddressToUse (negative: the command's own)
    // to take its command again; ForceReloadObject_InRenderer reloads the
    // object in the renderer.
    void ForceUpdateToDevice(bool ForceReloadObject_InRenderer, int32_t AddressToUse = -1);
    TImageDatei* Image(int32_t Slot) const;
    TImageDatei* ZImage() const { return FZImage; }
    TImageDatei* ShaderMaskImage(int32_t Index) const;
    // Lets every image go.
    void ReleaseImages();
    // ---- Property setters: values clamped, unsuitable names refused ---------
    // Every value of the command is changed through these (readers of both
    // stored forms, the editor, dropped files). A slot index outside 0..2
    // (the mask flag: 1..2) does nothing.
    // An image or alpha file of slot Index (0..2), the depth image: taken
    // only when it differs (without case) and is empty or an image file.
    void SetImageFile(int32_t Index, const QString& Value);
    void SetImageAlphaFile(int32_t Index, const QString& Value);
    void SetZImageFile(const QString& Value);
    // 0..3 masks; the masks that go give their images back, last first; a
    // new mask starts with every field zero, empty or false.
    void SetShaderMaskCount(int32_t Value);
    int32_t ShaderMaskCount() const { return int32_t(FSettings.ShaderMasks.size()); }
    // Mask Index's record (nullptr outside 0..count - 1).
    TQuovantaObjectLoadObject_ShaderMask_ImageData* ShaderMasks(int32_t Index);
    // Slot Index's texture size index, 0..15.
    void SetImageTextureSize_Index(int32_t Index, int32_t Value);
    // Sub-quads per texture, 0..100000.
    void SetNumSubQuadratsPerTextureX(int32_t Value);
    void SetNumSubQuadratsPerTextureY(int32_t Value);
    // Switching a slot's video on empties its image file; video streaming
    // then follows whether any slot plays video.
    void SetVideoPlayback(int32_t Index, bool Value);
    // Off also switches video streaming off.
    void SetDrawObject(bool Value);
    // A name that differs (without case) first drops the permanent object
    // kept under the old key.
    void SetMasterReferenceName(const QString& Value);
    // Switching it off drops the permanent object kept under the key.
    void SetPermanent(bool Value);
    // Outside 0.001 .. 1000 the project's aspect ratio stands in, else the
    // renderer's world aspect ratio, else 1.
    void SetImageWorldAspectRatio(float Value);
    // 0..23.
    void SetImageForm(int32_t Value);
    // The heads as "1,3,12"; written: see LoadOnHeadsFromString.
    QString LoadOnHeadsString() const { return LoadOnHeadsToString(FSettings.LoadOnHeadsList); }
    void SetLoadOnHeadsString(const QString& Value);
    // Taken when it differs without case; the used files follow.
    void SetShaderFile(const QString& Value);
    void SetThreeDeeModelFile(const QString& Value);
    // Blend file Index (0..3): the list grows to hold it (reading too).
    void SetThreeDeeModelFile_Blend(int32_t Index, const QString& Value);
    QString ThreeDeeModelFile_Blend(int32_t Index);
    int32_t ThreeDeeModelFile_Blend_Count() const { return int32_t(FSettings.ThreeDeeModelFile_Blend.size()); }
    // 0..3 entries; new ones empty.
    void SetThreeDeeModelFile_Blend_Count(int32_t Value);
    // 0..12.
    void SetImageAlphaCalcMethod(int32_t Index, int32_t Value);
    void SetMaskRenderTargetHasImageTexSize(int32_t Index, bool Value);
    // The render-target values of slot Index: stored when they differ.
    void SetRenderTarget(int32_t Index, bool Value);
    void SetRenderTarget_DefaultSize(int32_t Index, bool Value);
    void SetRenderTarget_BackbufferSize(int32_t Index, bool Value);
    void SetRenderTarget_TextureFormat(int32_t Index, int32_t Value);
    void SetRenderTarget_MotionBlurTextureFormat(int32_t Index, int32_t Value);
    void SetRenderTarget_DepthBufferFormat(int32_t Index, int32_t Value);
    // Slot values without rules of their own.
    void SetImageTextureSizeX(int32_t Index, int32_t Value);
    void SetImageTextureSizeY(int32_t Index, int32_t Value);
    void SetImageMipmapCount(int32_t Index, int32_t Value);
    void SetModulateAlphaImageWithRGB(int32_t Index, bool Value);
    void SetImageAlphaZeroIfNeighborPixelZero(int32_t Index, bool Value);
    void SetImageAspectRatioType(int32_t Index, int32_t Value);
    void SetImageAspectRatio(int32_t Index, float Value);
    void SetImageUseCompression(int32_t Index, bool Value);
    // Index 0..2; the eyes 0..1.
    void SetThreeDeeModelAutoCorrectTexCoords(int32_t Index, bool Value);
    void SetThreeDeeModelTexCalcOp(int32_t Index, int32_t Value);
    void SetStereo3DSwappedEyes(int32_t Index, bool Value);
    // Slot 0's border and mirror flags.
    void SetImageBordered(bool Value) { FSettings.ImageData[0].ImageBordered = Value; }
    void SetImageMirrorBordersRGB(bool Value) { FSettings.ImageData[0].ImageInfos.MirrorBordersRGB = Value; }
    void SetImageMirrorBordersAlpha(bool Value) { FSettings.ImageData[0].ImageInfos.MirrorBordersAlpha = Value; }
    // Values that are stored as they come.
    void SetCurvilinearProjection(uint8_t Value) { FSettings.CurvilinearProjection = Value; }
    void SetMaxImageWidth(int32_t Value) { FSettings.MaxImageWidth = Value; }
    void SetMaxImageHeight(int32_t Value) { FSettings.MaxImageHeight = Value; }
    void SetMultiheadVisibility(uint8_t Value) { FSettings.MultiheadVisibility = Value; }
    void SetShaderRendering(bool Value) { FSettings.ShaderRendering = Value; }
    void SetShaderTechniqueToUse(const QString& Value) { FSettings.ShaderTechniqueToUse = Value; }
    void SetShaderRendertargetData(const TZRL_RendertargettextureData& Value) { FSettings.ShaderRendertargetData = Value; }
    void SetShaderLightShadowMap_Load2DMap(bool Value) { FSettings.ShaderLightShadowMap_Load2DMap = Value; }
    void SetShaderLightShadowMap_LoadCubeMap(bool Value) { FSettings.ShaderLightShadowMap_LoadCubeMap = Value; }
    void SetShaderLightShadowMap_Data(const TZRL_RendertargettextureData& Value) {
        FSettings.ShaderLightShadowMap_Data = Value;
    }
    void SetShaderSetParametersStatus(const TZRL_ShaderSetParametersStatus& Value) {
        FSettings.ShaderSetParametersStatus = Value;
    }
    void SetImageTouchFromOutside(bool Value) { FSettings.ImageTouchFromOutside = Value; }
    void SetLayoutType(uint8_t Value) { FSettings.LayoutType = Value; }
    void SetThreeDeeModelAutoScale(bool Value) { FSettings.ThreeDeeModelAutoScale = Value; }
    void SetThreeDeeModelLoadOwnTextures(bool Value) { FSettings.ThreeDeeModelLoadOwnTextures = Value; }
    void SetMesh_PostProcessing_Compute(uint32_t Value) { FSettings.Mesh_PostProcessing_Compute = Value; }
    void SetMesh_PostProcessing_Optimize(uint32_t Value) { FSettings.Mesh_PostProcessing_Optimize = Value; }
    void SetMesh_PostProcessing_Enable_Tangents_Binormals(bool Value) {
        FSettings.Mesh_PostProcessing_Enable_Tangents_Binormals = Value;
    }
    void SetMesh_PostProcessing_AdjacencyEpsilon(float Value) { FSettings.Mesh_PostProcessing_AdjacencyEpsilon = Value; }
    void SetMesh_PostProcessing_LengthFactor(float Value) { FSettings.Mesh_PostProcessing_LengthFactor = Value; }
    void SetMesh_PostProcessing_NormalEdgeThreshold(float Value) {
        FSettings.Mesh_PostProcessing_NormalEdgeThreshold = Value;
    }
    void SetMesh_PostProcessing_PartialEdgeThreshold(float Value) {
        FSettings.Mesh_PostProcessing_PartialEdgeThreshold = Value;
    }
    void SetMesh_PostProcessing_SingularPointThreshold(float Value) {
        FSettings.Mesh_PostProcessing_SingularPointThreshold = Value;
    }
    void SetSurfaceFontType(int32_t Value) { FSettings.SurfaceFontType = Value; }
    void SetSurfaceFontScalingType(int32_t Value) { FSettings.SurfaceFontScalingType = Value; }
    void SetSurfaceFontTextAlignment_X(int32_t Value) { FSettings.SurfaceFontTextAlignment_X = Value; }
    void SetSurfaceFontTextAlignment_Y(int32_t Value) { FSettings.SurfaceFontTextAlignment_Y = Value; }
    void SetSurfaceFontCharactersOnly(bool Value) { FSettings.SurfaceFontCharactersOnly = Value; }
    void SetSurfaceFontDeviation(float Value) { FSettings.SurfaceFontDeviation = Value; }
    void SetSurfaceFont3DDepth(float Value) { FSettings.SurfaceFont3DDepth = Value; }
    void SetSurfaceFontName(const QString& Value) { FSettings.SurfaceFontName = Value; }
    void SetSurfaceFontHeight(int32_t Value) { FSettings.SurfaceFontHeight = Value; }
    void SetSurfaceFontPitch(int32_t Value) { FSettings.SurfaceFontPitch = Value; }
    void SetSurfaceFontStyle(int32_t Value) { FSettings.SurfaceFontStyle = Value; }
    void SetSurfaceFont_Text(const QString& Value) { FSettings.SurfaceFont_Text = Value; }
    void SetSurfaceFont_TextSourceFileNameURL(const QString& Value) {
        FSettings.SurfaceFont_TextSourceFileNameURL = Value;
    }
    void SetSurfaceFont_ParserEnabled(bool Value) { FSettings.SurfaceFont_ParserEnabled = Value; }
    void SetSurfaceFont_XMLParserEnabled(bool Value) { FSettings.SurfaceFont_XMLParserEnabled = Value; }
    void SetSurfaceFont_XMLTagList(const QString& Value) { FSettings.SurfaceFont_XMLTagList = Value; }
    void SetSurfaceFont_MaxLineWidth(float Value) { FSettings.SurfaceFont_MaxLineWidth = Value; }
    void SetSurfaceFont_LineSpacing(float Value) { FSettings.SurfaceFont_LineSpacing = Value; }
    void SetSurfaceFont_CharacterSpacing(float Value) { FSettings.SurfaceFont_CharacterSpacing = Value; }
    void SetSurfaceFont_BlankSpacing(float Value) { FSettings.SurfaceFont_BlankSpacing = Value; }

    // ---- Media parameters ----------------------------------------------------
    // The vertices the object's image will need (64 bits, saturated).
    int64_t CalcNumVertexes() const;
    // Changes the sub-quad counts until the vertex count comes closest to
    // NumVertexes; true when a count changed.
    bool AdjustNumVertexes(int64_t NumVertexes);
    // Scales the sub-quad counts by NewTexSize / OldTexSize (at least 1
    // each when above 0 before).
    static void FitSubQuaders(int32_t& nsqX, int32_t& nsqY, int32_t OldTexSize, int32_t NewTexSize);
    // The size index of a video texture for a picture of Width x Height on
    // a device whose textures reach MaxWidth x MaxHeight (0: no limit).
    static int32_t VideoTextureSize_Index(int32_t Width, int32_t Height, uint32_t MaxWidth, uint32_t MaxHeight);
    // Fits the slots' texture sizes (a video slot to VideoWidth x
    // VideoHeight when known, every other slot to at least 256) and, when
    // NumVertexes is above 0, the sub-quads to that vertex count.
    void CheckAndUpdateCommandParameters(int64_t NumVertexes, int32_t VideoWidth = 0, int32_t VideoHeight = 0,
                                         uint32_t MaxTextureWidth = 0, uint32_t MaxTextureHeight = 0);
    // Whether the command's media may be looked for (moved source files,
    // the show network's downloads): always, unless the project downloads
    // only files used on local heads; then only when a visible local head
    // is among the command's heads (no heads: all of them).
    bool DownloadableFilesUsedInLocalMultiheadPreset() const;
    void CommandGUIDChanged() override;
    bool StreamingMediaData_Force_CheckForUpdate() override;

    // The media's own stream facts: StreamVideo follows whether the first
    // video stream is usable (with AdjustVideoStreamingDependingOnSourceAvailable),
    // a video slot's texture fits that stream's picture on the renderer's
    // device, every other slot gets at least 256, and with NumVertexes above
    // 0 the sub-quads follow that vertex count.
    void CheckAndUpdateCommandParameters(bool AdjustVideoStreamingDependingOnSourceAvailable, int64_t NumVertexes);

    // ---- The show network ------------------------------------------------------
    // On an identified client of the show network: every file name is
    // replaced by what the search paths find for it.
    void ResolveUsedFileNamesForNETClient();

    // ---- A file dropped on the command -------------------------------------------
    // A video goes onto the image or a mask, a picture replaces the image,
    // a mask, one of their alpha pictures or the depth image, as chosen in a
    // menu. The menu is asked before the command-list lock is taken; the
    // change then happens under it. Any other file does nothing. False when
    // nothing was changed: no entry chosen, or the command deleted (or its
    // project closed) while the menu was open, when the command must not be
    // used any more.
    bool PopupMenu_FileDropping_Execute(const QString& NewFileName);
    // A menu entry was clicked: its number (1, 2, ...) is the choice.
    virtual void PopupMenu_FileDropping_MenuItemClick(int32_t Tag);
    int32_t PopupMenu_FileDropping_SelectedItemTag() const { return FPopupMenu_FileDropping_SelectedItemTag; }
    // Shows the menu of Captions (the entries numbered 1, 2, ... in order)
    // and returns once it closed; a click goes to
    // PopupMenu_FileDropping_MenuItemClick of Command while Command is still
    // its project's (the menu runs the event loop, which may delete it). The
    // program's track windows install one; without it nothing is chosen.
    using TFileDroppingMenu =
        std::function<void(TQuovantaObjectLoadObjectCommand& Command, const QStringList& Captions)>;
    static void SetFileDroppingMenu(TFileDroppingMenu Menu);

    // ---- Waveform overview and thumbnail of the media ---------------------------
    // Holds the overview reader while the command shows its own object and
    // plays audio from a file without the live clock; else lets it go.
    void AudioGraphicData_Update();
    void AudioGraphicData_ForceCreation(bool ForcedRefresh);
    // The overview reader held now (nullptr when none).
    std::shared_ptr<TZRL_AudioGraphicDataStreamReader> AudioGraphicDataStreamReader() const;
    // A 256 x 256 picture of the media source, made again only when the
    // source name changed; null when there is none.
    const QImage& GetStreamingMediaThumbnailBitmap();

    static constexpr int32_t MaxSubQuadrats = 100000;
    static constexpr int32_t ThumbnailSide = 256;

    // ---- The timeline: drawing (Quovanta_LoadObjectCommand_Paint.cpp) ----------
    // The load times of the last load, written by the object's drawer.
    TLoadObjectStatistics Statistics;
    // Layer 0 draws background, waveform, caption, media marks, comment,
    // preload bracket, load-time bars, auto-select marks and handles by the
    // command's width; layer 1 only computes the track's pixel fields.
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    // The caption texts of the last paint joined by two blanks.
    const QString& LastCaptionText() const { return FLastCaptionText; }

    // ---- Hints and auto-select (Quovanta_LoadObjectCommand_AutoSelect.cpp) ------
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    // The lines of the hint that say what the command loads: projection,
    // image form, image (video, picture or file) with its texture, aspect,
    // border and alpha settings, and the two masks; each begins with CR LF.
    QString SummaryLines() const;
    void IdleAction(int64_t IdleTime) override;
    // Rebuilds the commands moving along with aBaseCommand when the edit
    // mode, single mode or Shift changed (or a rebuild was asked for); true
    // when a new collection was built.
    static bool UpdateCommandsInProgressList(TQuovantaObjectLoadObjectCommand* aBaseCommand,
                                             TMehrSpurmodus aMehrSpurModus);
    // Collects the commands that move with aBaseCommand's start, end or
    // whole into the manager's commands in progress; Escape stops it, and
    // after 10 s it stops searching and says so once it let go of the
    // command lists.
    static void BuildCommandsInProgressList(TQuovantaObjectLoadObjectCommand* aBaseCommand,
                                            TMehrSpurmodus aMehrSpurModus);
    // The move kind the last collection ran with (msmIdle: none).
    static TMehrSpurmodus AutoSelectMode();
    // The next update rebuilds the collection.
    static void ForceAutoSelectRebuild();

    // ---- Editing on the timeline (Quovanta_LoadObjectCommand_Edit.cpp) ------------
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
    bool CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) override;
    QRect Rect_DropTarget(TSpurControlView* aSpurControl) const override;
    void CommandScalerData_Update() override;
    void CommandScaler_ScaleExecute() override;
    void CheckStartZeitDelta(int64_t& Delta) override;
    void CheckDauerDelta(int64_t& Delta) override;
    void UpdateConnections() override;
    void CheckConnections(int32_t AddressDiff) override;
    // The handles; on another track than an object track the rectangle
    // passed in comes back unchanged.
    QRect Rect_Anfasser_FadeInArea_Start(TSpurControlView* aSpurControl, QRect Default = QRect()) const;
    QRect Rect_Anfasser_FadeInArea_End(TSpurControlView* aSpurControl, QRect Default = QRect()) const;
    QRect Rect_Anfasser_FadeOutArea_Start(TSpurControlView* aSpurControl, QRect Default = QRect()) const;
    QRect Rect_Anfasser_FadeOutArea_End(TSpurControlView* aSpurControl, QRect Default = QRect()) const;
    QRect Rect_Anfasser_StreamingMedia_PlayFrom(TSpurControlView* aSpurControl, QRect Default = QRect()) const;
    QRect Rect_Anfasser_StreamingMedia_PlaybackRate(TSpurControlView* aSpurControl, QRect Default = QRect()) const;
    QRect Rect_Anfasser_StreamingMedia_Volume(TSpurControlView* aSpurControl, QRect Default = QRect()) const;
    QRect Rect_Anfasser_StreamingMedia_PlayTo(TSpurControlView* aSpurControl, QRect Default = QRect()) const;
    // The fade areas set so that they never cross.
    void Setze_ASCTime_MoveStartZeit(int64_t Wert);
    void Setze_ASCTime_MoveDauer(int64_t Wert);

private:
    // The command list's list of commands with used files is rebuilt.
    void UsedFilesChanged();
    // Lets the overview reader go without asking for a repaint.
    void ReleaseAudioGraphicData();
    // The 3D model's, its mesh processing's and the text's values of O,
    // through their setters (copying and the binary record).
    void SetModelAndTextValues(const TQuovantaLoadObjectSettings& O);
    // After the slots' video flags were read: the description's stored video
    // stream stays chosen (see LoadData).
    void KeepStoredVideoStream(int32_t StoredVideoSourceIndex);
    // Field := Value when it differs (without case) and is empty or an
    // image file.
    void SetImageFileName(QString& Field, const QString& Value);
    // The shader masks as stored: count, then the records.
    void WriteShaderMasksKeyed(TSectionItemDatei& F, const QString& S) const;
    void ReadShaderMasksKeyed(TSectionItemDatei& F, const QString& S);
    // Media positions follow the command (when the description's lock is
    // free).
    void UpdateStreamingMediaPositions();

    TQuovantaLoadObjectSettings FSettings;
    std::unique_ptr<TZRL_StreamingMediaDataObject> FStreamingMediaDataObject;
    // The cached images this command references.
    std::array<TImageDatei*, 3> FImages{};
    TImageDatei* FZImage = nullptr;
    std::vector<TImageDatei*> FShaderMaskImages;
    int64_t FPreloadTime = DefaultTime;
    int64_t FPossiblePreloadTime = DefaultTime;
    int64_t FASCTime_MoveStartZeit = DefaultTime;
    int64_t FPossibleASCTime_MoveStartZeit = DefaultTime;
    int64_t FASCTime_MoveDauer = DefaultTime;
    int64_t FPossibleASCTime_MoveDauer = DefaultTime;
    int64_t FASC_Position_MoveDauer = 0;
    int64_t FASC_Position_MoveStartZeit = 0;
    int64_t FMinPosition = 0;
    int32_t FPopupMenu_FileDropping_SelectedItemTag = 0;
    mutable std::mutex FAudioGraphicDataStreamReader_CS;
    std::shared_ptr<TZRL_AudioGraphicDataStreamReader> FAudioGraphicDataStreamReader;
    QImage FStreamingMediaThumbnailBitmap;
    QString FStreamingMediaThumbnailBitmap_CachedSourceName;
    QString FLastCaptionText;
    // The load command this one draws, remembered before a move.
    TQuovantaObjectLoadObjectCommand* ConnectionCommandMerker_ConnectToCommand = nullptr;
    bool FStreamingMediaThumbnailBitmap_Made = false;
};

} // namespace marlith
