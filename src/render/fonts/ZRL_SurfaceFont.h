#pragma once

// TZRL_SurfaceFont: text drawn by the renderer. A 2D font paints each
// letter once (with a dark outline) into one letter texture and draws
// screen text as textured quads (DrawText); it is the renderer's info
// font. A 3D font turns each letter into an extruded mesh and lays text out
// in 3D space (Render3DText) with formatting tags, alignment, wrapping and
// the autoscroller.
//
// Letters come from an outline font file: a face name goes through
// fontconfig's substitution, a path to a font file is opened as it is.
//
// Lifetime: the creator holds one reference; Reference_Add takes another,
// Reference_ReleaseAndNil drops one and the last frees the font. Every
// operation runs under the font lock; InitDeviceObjects takes the
// renderer's rendering lock inside it when asked (font lock first).

#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "render/fonts/ZRL_SurfaceFont_Format.h"
#include "render/fonts/ZRL_SurfaceFont_Glyphs.h"
#include "render/fonts/ZRL_SurfaceFont_Layout.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"
#include "render/objects/ZRL_D3D_ImageValues.h"

#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

class TZRL_D3D_Renderer;
class TZRL_D3D_BaseObject;

// The measuring letter every font holds: it gives a 3D font its line
// height and base line.
inline constexpr char16_t ZRL_SurfaceFont_MeasuringLetter = u'\u2502';

struct TZRL_SurfaceFontLetterData {
    char16_t FLetter = 0;
    // 2D: cell left, top, right, bottom, glyph width and height (0..1).
    float F2DLetterTexCoords[6] = {};
    std::unique_ptr<TZRL_LetterMesh> F3DLetterMesh;
    TZRL_GlyphMetricsFloat F3DLetterMeshMetrics;
};
using PZRL_SurfaceFontLetterData = TZRL_SurfaceFontLetterData*;

// The letters of a font in code order, with a table by code for lookups
// while drawing.
class TZRL_SurfaceFont_LetterList {
public:
    // Frees the old letters and adds every distinct letter of LetterString
    // and the measuring letter; the number of letters added.
    int32_t Init_Letters(const QString& LetterString);
    // Frees the letters; their meshes' buffers go back to Device.
    void Free_Letters(gl::TRenderDevice* Device);
    int32_t Count() const { return static_cast<int32_t>(FOrder.size()); }
    char16_t GetLetter(int32_t Index) const;
    PZRL_SurfaceFontLetterData GetLetterData(char16_t Letter) const;
    PZRL_SurfaceFontLetterData GetLetterDataByIndex(int32_t Index) const;

private:
    std::map<char16_t, std::unique_ptr<TZRL_SurfaceFontLetterData>> FLetters;
    std::vector<char16_t> FOrder;
    std::vector<PZRL_SurfaceFontLetterData> FLetterDataArray;
};

class TZRL_SurfaceFont final : public TZRL_InfoFont {
public:
    // FontStyle: the fsBold, fsItalic, fsUnderline, fsStrikeOut bits.
    // CharactersOnly is the owner's business; the font ignores it.
    TZRL_SurfaceFont(const QString& strFontName, int32_t FontHeight, uint8_t FontStyle,
                     TZRL_SurfaceFontType SurfaceFontType, float Font3DDepth, float FontDeviation,
                     bool CharactersOnly, const TMesh_PostProcessing_Options* MeshPostProcessing_Options);
    ~TZRL_SurfaceFont() override;

    TZRL_SurfaceFont* Reference_Add();
    // Instance holding this font: cleared, one reference dropped, true.
    // Holding another font: that font's reference is dropped (it was
    // Instance's), Instance cleared, false.
    bool Reference_ReleaseAndNil(TZRL_SurfaceFont*& Instance);
    int32_t ReferenceCount() const { return FReferences.load(); }

    // The renderer whose resource manager, rendering lock, transforms and
    // current effect the font uses; without one it works on the device
    // alone.
    void SetRenderer(TZRL_D3D_Renderer* Renderer);

    HRESULT InitDeviceObjects(std::shared_ptr<gl::TRenderDevice> pd3dDevice, bool Call_GlobalRenderer_RenderingCS,
                              const QString& TextData);
    HRESULT DeleteDeviceObjects();
    bool Initialized() const override;

    // Screen text at pixel position (sx, sy): flag 1 centres it in the
    // viewport horizontally, 2 vertically, 8 filters linearly.
    HRESULT DrawText(float sx, float sy, D3DCOLOR dwColor, const QString& strText, uint32_t dwFlags);
    HRESULT DrawText(const QString& Text, int32_t X, int32_t Y, D3DCOLOR Color, uint32_t Flags) override;
    float LastTextWidth() const;
    float LastTextHeight() const override;

    HRESULT Render3DText(const QString& strText, uint32_t dwFlags, TZRL_D3D_BaseObject* ZRL_D3D_Object,
                         bool RenderNormals, float RenderNormalsFactor);

    bool AssignTagList(const QString& TagList);
    void ForceUpdateExtents();

    bool LetterDataIfValid(char16_t Letter, PZRL_SurfaceFontLetterData& SurfaceFontLetterData,
                           bool* SetTrueIfNotInLetterListVar);

    // Properties.
    int32_t ScalingType() const;
    void SetScalingType(int32_t Value);
    TZRL_SurfaceFontAlignment_X TextAlignment_X() const;
    void SetTextAlignment_X(TZRL_SurfaceFontAlignment_X Value);
    TZRL_SurfaceFontAlignment_Y TextAlignment_Y() const;
    void SetTextAlignment_Y(TZRL_SurfaceFontAlignment_Y Value);
    float MaxLineWidth() const;
    void SetMaxLineWidth(float Value);
    float LineSpacing() const;
    void SetLineSpacing(float Value);
    float CharacterSpacing() const;
    void SetCharacterSpacing(float Value);
    float BlankSpacing() const;
    void SetBlankSpacing(float Value);
    int32_t Autoscroller_AssignedDeviceAddress() const;
    void SetAutoscroller_AssignedDeviceAddress(int32_t Value);
    TZRL_SurfaceFontType FontType() const { return FSurfaceFontType; }
    QString FontName() const { return m_strFontName; }
    int32_t Height() const { return m_FontHeight_Pixels; }
    TZRL_FontPitch Pitch() const { return fpDefault; }
    uint8_t Style() const { return 0; }
    uint32_t LastDraw_NumFaces() const;
    uint32_t LastDraw_NumVertices() const;
    bool NeedsReload_MissingCharacters() const;

    // The autoscroller values of an object address; by default those of
    // the installed object-device hook.
    void SetAutoscrollerSource(TZRL_SurfaceFont_AutoscrollerSource Source);

    // What the letters were built as (for the owner and for checks).
    uint32_t TextureWidth() const { return m_dwTexWidth; }
    uint32_t TextureHeight() const { return m_dwTexHeight; }
    float TextScale() const { return m_fTextScale; }
    float LineHeight() const { return FLineHeight; }
    float FontBaseLine_Y() const { return FFontBaseLine_Y; }
    gl::TTextureHandle LetterTexture() const { return m_pTexture; }
    const TZRL_SurfaceFont_LetterList& Letters() const { return FLetterDataList; }
    TZRL_SurfaceFont_Extents Extents() const;
    uint32_t MeshStride() const { return FMeshStride; }

private:
    HRESULT BuildLetters(const QString& LetterString);
    HRESULT Build3DLetters();
    // Measures (Paint null) or paints the letters into the texture image.
    HRESULT LetterTextureLayout(class QImage* Paint);
    HRESULT Create2DDeviceObjects();
    void LogFont(const QString& Text) const;

    mutable std::recursive_mutex SurfaceFont_CS;
    std::atomic<int32_t> FReferences{1};
    TZRL_D3D_Renderer* FRenderer = nullptr;
    QString m_strFontName;
    int32_t m_FontHeight_Logical = 0;
    int32_t m_FontHeight_Pixels = 0;
    uint32_t m_dwFontFlags = 0;
    std::shared_ptr<gl::TRenderDevice> m_pd3dDevice;
    gl::TTextureHandle m_pTexture;
    gl::TBufferHandle FVertexbuffer2DFont_DrawText, FVertexbuffer2DFont_Render3DText;
    gl::TProgramHandle F2DProgram;
    gl::TVertexLayoutHandle F2DLayout;
    gl::TSamplerHandle F2DSampler;
    uint32_t m_dwTexWidth = 0, m_dwTexHeight = 0;
    float m_fTextScale = 1.0f;
    TZRL_SurfaceFont_Extents FExtents;
    TZRL_SurfaceFont_LetterList FLetterDataList;
    int32_t F2DLetterTexPositionOffset = 4;
    float FLineHeight = 0.0f;
    float FFontBaseLine_Y = 0.0f;
    float FLastTextWidth = 0.0f, FLastTextHeight = 0.0f;
    bool FInitialized = false;
    uint32_t FLockFlags = 0x2800;
    int32_t FWindowLogPixelsY = 96;
    TZRL_SurfaceFontType FSurfaceFontType;
    TZRL_SurfaceFont_LayoutSettings FLayout;
    float FFontDeviation = 0.001f;
    float FFont3DDepth = 0.1f;
    uint32_t FLastDraw_NumFaces = 0, FLastDraw_NumVertices = 0;
    TZRL_SurfaceFont_XMLFormatData FXMLFormatData;
    TZRL_SurfaceFont_TextStyle FDefaultTextStyle;
    int32_t FAutoscroller_AssignedDeviceAddress = -1;
    TZRL_SurfaceFont_AutoscrollerSource FAutoscrollerSource;
    bool FNeedsReload_MissingCharacters = false;
    TMesh_PostProcessing_Options FMeshPostProcessing_Options;
    uint32_t FMeshStride = 48;
    std::unique_ptr<TZRL_FontFace> FFace;
    int32_t FFacePixelHeight = 0;
};

// The renderer's info font: "Arial" (or its substitute), 8 points, bold,
// 2D. The overlay factory installs it.
std::unique_ptr<TZRL_RendererComponent> MakeRendererInfoFont(TZRL_D3D_Renderer* Renderer);
// The info font's character set (104 characters).
QString ZRL_InfoFontCharacterSet();

} // namespace marlith
