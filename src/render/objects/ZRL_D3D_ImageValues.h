#pragma once

// The load values of an image object: what a render object is to show (an
// image with up to two mask levels, a video, a generated grid, a 3D model or
// a surface-font text, optionally through a shader effect). The object
// device fills one record from the load command in force and hands it over;
// level 0 is the image, levels 1 and 2 the mask levels. The image sources,
// the media description and ImageToDraw are references the values do not
// own.

#include "core/FontStyles.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace marlith {

class TZRL_Bitmap;
class TZRL_D3D_Image;
class TZRL_StreamingMediaDataObject;

enum TZRL_SurfaceFontAlignment_X : uint8_t { sfaxLeftAligned, sfaxCentered, sfaxRightAligned };
enum TZRL_SurfaceFontAlignment_Y : uint8_t {
    sfayTopAligned,
    sfayCentered,
    sfayBottomAligned,
    sfayCenteredComplete,
    sfayBottomAlignedComplete
};
enum TZRL_FontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
// Font style bits: TFontStyleBit (core/FontStyles.h).

// Where loading writes its timings (milliseconds).
struct TLoadObjectStatistics {
    bool Updated = false;
    uint32_t Time_LastLoading_Complete = 0;
    uint32_t Time_LastLoading_LoadingOnly = 0;
    uint32_t Time_LastLoading_HD_to_RAM = 0;
};

// One shader mask texture.
struct TZRL_ShaderMaskData {
    TZRL_Bitmap* Image = nullptr;
    float ImageAspectRatio = 0.0f;
    int32_t ImageTextureSize_Square = 0;
    int32_t ImageTextureSizeX = 0;
    int32_t ImageTextureSizeY = 0;
    int32_t ImageMipmapCount = 0;
    bool VideoPlayback = false;
    bool RenderTarget = false;
    bool Cubemap = false;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    TZRL_ShaderMaskLevel_SetParametersStatus RenderStatus;
};

template <typename T> using TZRL_PerLevel = std::array<T, 3>;

struct TZRL_D3D_ImageValues {
    TLoadObjectStatistics* Statistics_Pointer = nullptr;
    TZRL_D3D_Image* ImageToDraw = nullptr;
    TQuovantaObjectLayoutType LayoutType = qvltImage;
    QString ThreeDeeModelFile;
    int32_t ThreeDeeModelFile_Blend_Count = 0;
    std::array<QString, 1> ThreeDeeModelFile_Blend;
    bool ThreeDeeModelLoadOwnTextures = false;
    bool ThreeDeeModelAutoScale = false;
    TZRLTexCalcOpArray ThreeDeeModelTexCalcOp{};
    TZRL_PerLevel<bool> ThreeDeeModelAutoCorrectTexCoords{};
    TMesh_PostProcessing_Options Mesh_PostProcessingData;
    TZRL_SurfaceFontType SurfaceFontType = sft2DTexture;
    int32_t SurfaceFontScalingType = 0;
    TZRL_SurfaceFontAlignment_X SurfaceFontTextAlignment_X = sfaxLeftAligned;
    TZRL_SurfaceFontAlignment_Y SurfaceFontTextAlignment_Y = sfayTopAligned;
    float SurfaceFontDeviation = 0.0f;
    float SurfaceFont3DDepth = 0.0f;
    bool SurfaceFontCharactersOnly = false;
    QString SurfaceFontName;
    int32_t SurfaceFontHeight = 0;
    TZRL_FontPitch SurfaceFontPitch = fpDefault;
    uint8_t SurfaceFontStyle = 0;
    QString SurfaceFont_Text;
    QString SurfaceFont_TextSourceFileNameURL;
    bool SurfaceFont_ParserEnabled = false;
    bool SurfaceFont_XMLParserEnabled = false;
    QString SurfaceFont_XMLTagList;
    float SurfaceFont_MaxLineWidth = 0.0f;
    float SurfaceFont_LineSpacing = 0.0f;
    float SurfaceFont_CharacterSpacing = 0.0f;
    float SurfaceFont_BlankSpacing = 0.0f;
    bool LoadThumbnail = false;
    TModifierImageSource Appearance = misVertexPos;
    int32_t NumSubQuadersPerTextureX = 0;
    int32_t NumSubQuadersPerTextureY = 0;
    TZRL_MultiheadVisibility MultiheadVisibility = mvBothEyes;
    TZRL_Bitmap* ZImage = nullptr;
    TZRL_PerLevel<D3DFORMAT> TextureFormat{};
    TZRL_PerLevel<TZRL_Bitmap*> Image{};
    TZRL_PerLevel<float> ImageAspectRatio{};
    TZRL_PerLevel<int32_t> ImageTextureSize_Square{};
    TZRL_PerLevel<int32_t> ImageTextureSizeX{};
    TZRL_PerLevel<int32_t> ImageTextureSizeY{};
    TZRL_PerLevel<int32_t> ImageMipmapCount{};
    bool ImageBordered = false;
    float ImageWorldAspectRatio = 0.0f;
    bool ImageTouchFromOutside = false;
    int32_t ImageRendertargetNonSquare_Width = 0;
    int32_t ImageRendertargetNonSquare_Height = 0;
    bool ImageRenderTarget_DefaultSize = false;
    bool ImageRenderTarget_BackbufferSize = false;
    std::array<bool, 2> MaskRenderTargetHasImageTexSize{}; // levels 1 and 2
    TZRL_PerLevel<bool> VideoPlayback{};
    TZRL_PerLevel<bool> RenderTarget{};
    TZRL_PerLevel<D3DFORMAT> RenderTarget_MotionBlurTextureFormat{};
    TZRL_PerLevel<D3DFORMAT> RenderTarget_DepthBufferFormat{};
    TZRL_StreamingMediaDataObject* StreamingMediaDataObject_PTR = nullptr;
    uint8_t CurvilinearProjection = 0;
    bool ShaderRendering = false;
    QString ShaderFile;
    QString ShaderTechniqueToUse;
    TZRL_RendertargettextureData ShaderRendertargetData;
    std::vector<TZRL_ShaderMaskData> ShaderMasks;
    bool ShaderLightShadowMap_Load2DMap = false;
    bool ShaderLightShadowMap_LoadCubeMap = false;
    TZRL_RendertargettextureData ShaderLightShadowMap_Data;
    TZRL_PerLevel<bool> Stereo3DSwappedEyes{};
};

} // namespace marlith
