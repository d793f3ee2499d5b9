/*
 * Draws text in two ways: flat letters from one painted texture, and solid letter meshes placed in
 * 3D space. InitDeviceObjects takes the device and fills the letter list; a 2D font then runs the
 * texture layout dry to find a size and once more to paint, while a 3D font uploads one mesh per
 * letter. DrawText and Render3DText read the result and flag letters that are absent from the
 * list. DeleteDeviceObjects undoes all of it, and one recursive mutex guards the state shared
 * between building, drawing and the property accessors.
 */
#include "render/fonts/ZRL_SurfaceFont.h"

#include "core/Global_Log.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/frame/ZRL_D3D_Renderer_MeshNormals.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace marlith {

namespace surface_font_detail {

// Screen-space letters: pixel positions of the render target mapped into
// the current viewport; the letter texture modulates the diffuse colour.
// GL samples texel centres at .5, so the quads need no half-pixel shift.
const char* const FontVertexShader = R"(#version 450 core
layout(location = 0) in vec4 aPosition;
layout(location = 10) in vec4 aDiffuse;
layout(location = 2) in vec2 aTex0;
layout(location = 0) uniform vec4 uViewport;
out vec4 vDiffuse;
out vec2 vTex0;
void main() {
    vec2 p = (aPosition.xy - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
    gl_Position = vec4(p.x, -p.y, aPosition.z, 1.0);
    vDiffuse = aDiffuse;
    vTex0 = aTex0;
}
)";
// The letters are painted white with a nearly black outline, so multiplying by the vertex colour
// tints the inside and leaves the outline dark.
const char* const FontFragmentShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D uLetters;
in vec4 vDiffuse;
in vec2 vTex0;
layout(location = 0) out vec4 oColor;
void main() {
    oColor = texture(uLetters, vTex0) * vDiffuse;
}
)";

constexpr uint32_t VertexBufferVertices = 6144; // 2048 triangles
constexpr uint32_t VertexStride = 32;
// DrawText adds two triangles per letter, so a batch is full after 1024 letters; 1024 * 6 vertices
// is exactly the 6144 the buffer holds. Change both constants together.
constexpr uint32_t BatchTriangles = 2048;

// The field order must match the offsets given to CreateVertexLayout in Create2DDeviceObjects:
// position at 0, diffuse at 16, specular at 20, texture coordinates at 24. The vertex shader reads
// neither rhw nor specular; they keep the offsets in place.
struct TFontVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float tu, tv;
};
static_assert(sizeof(TFontVertex) == 32);

// Multiplies in double, so the product cannot overflow 32 bits, and rounds halves away from zero:
// 8 * 96 / 72 = 10.67 gives 11. A zero divisor gives -1.
int32_t MulDiv(int32_t A, int32_t B, int32_t C) {
    if (C == 0)
        return -1;
    const double r = double(A) * double(B) / double(C);
    return static_cast<int32_t>(r < 0 ? -std::floor(-r + 0.5) : std::floor(r + 0.5));
}

// Names a letter for the log, such as "#65 [A]". Line breaks and blanks get the number alone, as
// the character itself would be invisible or break the log line.
QString LetterName(char16_t Letter) {
    QString name = QStringLiteral("#") + QString::number(Letter);
    if (Letter != u'\n' && Letter != u'\r' && Letter != u' ' && Letter != 0xA0)
        name += QStringLiteral(" [") + QChar(Letter) + QStringLiteral("]");
    return name;
}

} // namespace surface_font_detail

using namespace surface_font_detail;

// ---------------------------------------------------------------------------
// Letter list.

int32_t TZRL_SurfaceFont_LetterList::Init_Letters(const QString& LetterString) {
    // With no device the old entries go without their buffers being released, so the caller has to
    // release those first; BuildLetters does.
    Free_Letters(nullptr);
    // The measuring letter is added to whatever the caller asks for, because Build3DLetters takes
    // the line height from it.
    const QString all = LetterString + QChar(ZRL_SurfaceFont_MeasuringLetter);
    int32_t added = 0;
    for (const QChar c : all) {
        const char16_t code = c.unicode();
        // A repeated character keeps its first entry, so the result counts distinct letters: "AAB"
        // adds A and B, plus the measuring letter.
        if (FLetters.count(code))
            continue;
        auto data = std::make_unique<TZRL_SurfaceFontLetterData>();
        data->FLetter = code;
        FLetters.emplace(code, std::move(data));
        ++added;
    }
    // Builds a table indexed directly by character code, which spares the drawing loops a map
    // search. If the largest code is 252, the table has 253 slots, with null for the codes that
    // are not in the list. The pointers are borrowed; FLetters owns the data. FOrder follows the
    // iteration order of FLetters, not that of the string.
    char16_t largest = 0;
    for (const auto& [code, data] : FLetters) {
        FOrder.push_back(code);
        largest = std::max(largest, code);
    }
    FLetterDataArray.assign(size_t(largest) + 1, nullptr);
    for (const auto& [code, data] : FLetters)
        FLetterDataArray[code] = data.get();
    return added;
}

// Pointers handed out by GetLetterData dangle after this call. The buffers are released only when
// a device is passed, and it has to be the one that created them.
void TZRL_SurfaceFont_LetterList::Free_Letters(gl::TRenderDevice* Device) {
    for (auto& [code, data] : FLetters)
        if (data->F3DLetterMesh && Device) {
            if (data->F3DLetterMesh->VertexBuffer)
                Device->ReleaseBuffer(data->F3DLetterMesh->VertexBuffer);
            if (data->F3DLetterMesh->IndexBuffer)
                Device->ReleaseBuffer(data->F3DLetterMesh->IndexBuffer);
            if (data->F3DLetterMesh->Layout)
                Device->ReleaseVertexLayout(data->F3DLetterMesh->Layout);
        }
    FLetters.clear();
    FOrder.clear();
    // The table holds raw pointers into the entries just destroyed, so it must be emptied along
    // with them.
    FLetterDataArray.clear();
}

char16_t TZRL_SurfaceFont_LetterList::GetLetter(int32_t Index) const {
    return Index >= 0 && Index < Count() ? FOrder[size_t(Index)] : char16_t(0);
}

PZRL_SurfaceFontLetterData TZRL_SurfaceFont_LetterList::GetLetterData(char16_t Letter) const {
    // A code inside the table can still give null, which means that the letter is not in the list.
    // Callers have to check for it.
    if (size_t(Letter) < FLetterDataArray.size())
        return FLetterDataArray[Letter];
    auto it = FLetters.find(Letter);
    return it == FLetters.end() ? nullptr : it->second.get();
}

PZRL_SurfaceFontLetterData TZRL_SurfaceFont_LetterList::GetLetterDataByIndex(int32_t Index) const {
    return Index >= 0 && Index < Count() ? GetLetterData(FOrder[size_t(Index)]) : nullptr;
}

// ---------------------------------------------------------------------------
// Construction and lifetime.

TZRL_SurfaceFont::TZRL_SurfaceFont(const QString& strFontName, int32_t FontHeight, uint8_t FontStyle,
                                   TZRL_SurfaceFontType SurfaceFontType, float Font3DDepth, float FontDeviation,
                                   bool CharactersOnly, const TMesh_PostProcessing_Options* MeshPostProcessing_Options)
    : m_strFontName(strFontName), m_FontHeight_Pixels(FontHeight), FSurfaceFontType(SurfaceFontType),
      FFontDeviation(FontDeviation), FFont3DDepth(Font3DDepth), FDefaultTextStyle(ZRL_SurfaceFont_BuiltInTextStyle()),
      FFace(std::make_unique<TZRL_FontFace>()) {
    (void)CharactersOnly;
    // The options are copied, so the caller's struct need not outlive the constructor.
    FMeshPostProcessing_Options =
        MeshPostProcessing_Options ? *MeshPostProcessing_Options : TMesh_PostProcessing_Options{};
    // Bit 1 is bold and bit 2 is italic, so a bold italic font has 3 in the low bits. BuildLetters
    // picks the face by these two, and LetterTextureLayout widens the cell border for the italic
    // bit.
    m_dwFontFlags = ((FontStyle & fsBold) ? 1u : 0u) | ((FontStyle & fsItalic) ? 2u : 0u) |
                    ((FontStyle & fsUnderline) ? 8u : 0u) | ((FontStyle & fsStrikeOut) ? 16u : 0u);
    FLayout.AlignX = sfaxCentered;
    FLayout.AlignY = sfayCentered;
    FLayout.ScalingType = 10;
    FAutoscrollerSource = SurfaceFontAutoscrollerFromObjectDevices();
    // qGuiApp casts whatever application runs to QGuiApplication; under a
    // plain QCoreApplication (tools, engine-only runs) there is no screen.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        FWindowLogPixelsY = static_cast<int32_t>(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
}

TZRL_SurfaceFont::~TZRL_SurfaceFont() {
    DeleteDeviceObjects();
}

TZRL_SurfaceFont* TZRL_SurfaceFont::Reference_Add() {
    FReferences.fetch_add(1);
    return this;
}

// Drops the reference held by the variable and clears the variable first, so that it does not
// point at a font that may be deleted a moment later. The result tells whether the variable held
// this very font; an empty variable gives false.
bool TZRL_SurfaceFont::Reference_ReleaseAndNil(TZRL_SurfaceFont*& Instance) {
    TZRL_SurfaceFont* held = Instance;
    Instance = nullptr;
    if (!held)
        return false;
    // The reference the variable held is dropped in either case, so that a
    // variable holding another font does not leak it.
    const bool own = held == this;
    // fetch_sub returns the count before the decrement, so 1 means that this was the last
    // reference. The delete may destroy this object itself, which is why the comparison is made
    // beforehand and no member is touched afterwards.
    if (held->FReferences.fetch_sub(1) == 1)
        delete held;
    return own;
}

// Set the renderer before InitDeviceObjects: the letter texture is created through it there, and
// DeleteDeviceObjects looks at the same field to decide how to release it.
void TZRL_SurfaceFont::SetRenderer(TZRL_D3D_Renderer* Renderer) {
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    FRenderer = Renderer;
}

void TZRL_SurfaceFont::LogFont(const QString& Text) const {
    CallLogHook(Text, true, QStringLiteral("KTR Font-RENDERER"), false);
}

// ---------------------------------------------------------------------------
// Device objects.

HRESULT TZRL_SurfaceFont::BuildLetters(const QString& LetterString) {
    // Runs while the device is still known, because Init_Letters below clears the list without
    // releasing any buffers.
    FLetterDataList.Free_Letters(m_pd3dDevice.get());
    if (!m_pd3dDevice)
        return E_FAIL;
    FLetterDataList.Init_Letters(LetterString);
    // The list is new, so letters reported missing from the previous one no longer count.
    FNeedsReload_MissingCharacters = false;
    const bool bold = m_dwFontFlags & 1, italic = m_dwFontFlags & 2;
    // An open face is kept, so the repeated calls from the shrinking loop in InitDeviceObjects
    // change the pixel height without looking the font up again.
    if (!FFace->IsOpen() || FFace->FileName().isEmpty()) {
        QString error;
        if (!FFace->Open(m_strFontName, bold, italic, error)) {
            LogFont(QStringLiteral("Font: ") + error);
            return E_FAIL;
        }
    }
    if (FSurfaceFontType == sft3DMesh)
        return Build3DLetters();
    // Turns the point size into pixels at the screen's resolution, with 72 points to the inch.
    // Size 8 at 96 dpi gives -11; the minus follows the GDI convention for a character height, and
    // the absolute value is used below. A text scale of 0.9 lowers the resolution to 86 after
    // truncation, which gives -10.
    m_FontHeight_Logical =
        -MulDiv(m_FontHeight_Pixels, static_cast<int32_t>(std::trunc(float(FWindowLogPixelsY) * m_fTextScale)), 72);
    // Stays zero until the face has accepted the new height, which makes LetterTextureLayout
    // refuse to work with a face that was not sized.
    FFacePixelHeight = 0;
    // A very small scale can round the height to zero. The resulting E_FAIL also ends the
    // shrinking loop in InitDeviceObjects, which continues on D3DERR_MOREDATA alone.
    if (m_FontHeight_Logical == 0)
        return E_FAIL;
    if (!FFace->SetPixelHeight(std::abs(m_FontHeight_Logical)))
        return E_FAIL;
    FFacePixelHeight = std::abs(m_FontHeight_Logical);
    return S_OK;
}

// Creates a mesh and its buffers for the letters in the list and takes the line height from the
// measuring letter. A letter that fails is logged and left without a mesh, which DrawLetter passes
// over.
HRESULT TZRL_SurfaceFont::Build3DLetters() {
    FLineHeight = 0.0f;
    const bool ntb = FMeshPostProcessing_Options.Enable_Tangents_Binormals;
    FMeshStride = ntb ? 72 : 48;
    TZRL_LetterMeshOptions options;
    options.Depth = FFont3DDepth;
    options.TangentFrame = ntb;
    options.NormalLength = ntb ? FMeshPostProcessing_Options.Mesh_PostProcessing_LengthFactor : 0.0f;
    int32_t built = 0, tried = 0;
    for (int32_t i = 0; i < FLetterDataList.Count(); ++i) {
        TZRL_SurfaceFontLetterData* data = FLetterDataList.GetLetterDataByIndex(i);
        const char16_t letter = data->FLetter;
        // These have no shape to build and are skipped before being counted as tried, so they
        // cannot make the font fail. A blank is not skipped, since its advance width is needed for
        // the layout.
        if (letter == u'\n' || letter == u'\r' || letter == 0xA0)
            continue;
        ++tried;
        const QString name = LetterName(letter);
        TZRL_GlyphContours contours;
        if (!FFace->GlyphContours(letter, FFontDeviation, contours, data->F3DLetterMeshMetrics)) {
            LogFont(QStringLiteral("3D-Font: Create letter-mesh failed for ") + name + QStringLiteral(": ") +
                    DXErrorToStr(E_FAIL));
            continue;
        }
        const TZRL_GlyphMetricsFloat& m = data->F3DLetterMeshMetrics;
        // The line height becomes the larger of the glyph's box height and its vertical advance: a
        // box of 0.7 with an advance of 0 gives 0.7. The base line is taken from the same glyph,
        // provided its box has a height.
        if (letter == ZRL_SurfaceFont_MeasuringLetter) {
            if (m.gmfBlackBoxY > FLineHeight) {
                FLineHeight = m.gmfBlackBoxY;
                FFontBaseLine_Y = m.gmfptGlyphOrigin.y;
            }
            if (m.gmfCellIncY > FLineHeight)
                FLineHeight = m.gmfCellIncY;
        }
        if (contours.empty()) {
            ++built; // a blank: metrics, no mesh
            continue;
        }
        auto mesh = std::make_unique<TZRL_LetterMesh>();
        QString error;
        if (!ZRL_BuildLetterMesh(contours, options, *mesh, error)) {
            LogFont(QStringLiteral("3D-Font: Create letter-mesh failed for ") + name + QStringLiteral(": ") + error);
            continue;
        }
        // The size of Vertices is used as a byte count, while the indices are counted in elements
        // of 4 bytes, matching the D3DFMT_INDEX32 that DrawLetter binds.
        gl::TBufferDesc vb{gl::TBufferKind::Vertex, static_cast<uint32_t>(mesh->Vertices.size()), false};
        gl::TBufferDesc ib{gl::TBufferKind::Index, static_cast<uint32_t>(mesh->Indices.size() * 4), false};
        HRESULT hr = m_pd3dDevice->CreateBuffer(vb, mesh->Vertices.data(), mesh->VertexBuffer);
        if (SUCCEEDED(hr))
            hr = m_pd3dDevice->CreateBuffer(ib, mesh->Indices.data(), mesh->IndexBuffer);
        if (SUCCEEDED(hr))
            hr = m_pd3dDevice->CreateVertexLayout(ZRL_LetterMeshElements(mesh->Stride), mesh->Layout);
        // The mesh is not in the list yet, so Free_Letters would not find these buffers and they
        // have to be released here. The layout is created last, so a failure leaves none behind.
        if (FAILED(hr)) {
            LogFont(QStringLiteral("3D-Font: Clone letter-mesh failed for ") + name + QStringLiteral(": ") +
                    DXErrorToStr(hr));
            if (mesh->VertexBuffer)
                m_pd3dDevice->ReleaseBuffer(mesh->VertexBuffer);
            if (mesh->IndexBuffer)
                m_pd3dDevice->ReleaseBuffer(mesh->IndexBuffer);
            continue;
        }
        // Attached only once both buffers and the layout exist, so a mesh found in the list can be
        // drawn without further checks.
        data->F3DLetterMesh = std::move(mesh);
        ++built;
    }
    // A failing letter is skipped; only a font without any letter fails.
    return built > 0 || tried == 0 ? S_OK : E_FAIL;
}

// Places the letters row by row in the texture. Without Paint it is a dry run that tests whether
// they fit and answers D3DERR_MOREDATA if not; with Paint it also draws them and stores their
// texture coordinates. Both runs share the same placing code, so a size accepted by the dry run
// also fits when painting.
HRESULT TZRL_SurfaceFont::LetterTextureLayout(QImage* Paint) {
    if (!FFace->IsOpen() || FFacePixelHeight <= 0)
        return E_FAIL;
    FLineHeight = 0.0f;
    const int32_t h = std::max(FFace->LineHeightPixels(), 0);
    // A face that has no line height or no width for a W cannot produce usable cells.
    if (h == 0 || FFace->AdvancePixels(U'W') == 0)
        return E_FAIL;
    // The border leaves room for the outline and for bilinear filtering between neighbours.
    // Slanted letters reach beyond their advance width, so italics get a quarter of the line
    // height but at least 4: a height of 40 gives 10, a height of 12 gives 4.
    const int32_t border = (m_dwFontFlags & 2) ? std::max(h / 4, 4) : 4;
    F2DLetterTexPositionOffset = border;
    const int32_t texW = static_cast<int32_t>(m_dwTexWidth), texH = static_cast<int32_t>(m_dwTexHeight);
    const int32_t ascender = FFace->AscenderPixels();
    std::unique_ptr<QPainter> painter;
    if (Paint) {
        painter = std::make_unique<QPainter>(Paint);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
    }
    // The next free cell and the lower edge of the current row. With a texture 512 wide and cells
    // of 14, 36 cells take 504 pixels; the next would end at 518, so it starts a new row at
    // rowBottom.
    int32_t cx = 0, cy = 0, rowBottom = 0;
    for (int32_t i = 0; i < FLetterDataList.Count(); ++i) {
        TZRL_SurfaceFontLetterData* data = FLetterDataList.GetLetterDataByIndex(i);
        const char16_t letter = data->FLetter;
        // A blank is measured as "-".
        const char32_t shown = letter == u' ' ? U'-' : char32_t(letter);
        const int32_t w = FFace->AdvancePixels(shown);
        if (w == 0)
            continue;
        const int32_t hl = h;
        int32_t cellW = w + 2 * border, cellH = hl + 2 * border;
        if (cx + cellW > texW) {
            cx = 0;
            cy = rowBottom;
        }
        // The dry run reports that the texture is too small; the painting run keeps what it has
        // placed so far.
        if (cy + cellH > texH) {
            if (!Paint)
                return D3DERR_MOREDATA;
            break;
        }
        const int32_t gx = cx + border, gy = cy + border;
        // A blank keeps its cell and its coordinates, because DrawText needs its advance, but
        // nothing is painted into it.
        if (painter && letter != u' ') {
            // The outline: eight dark half-transparent copies around the
            // letter (the last one stronger), then the letter in white.
            const QPainterPath path = FFace->GlyphPath(shown);
            static const int offsets[8][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};
            // The white letter has to come last, with no offset, to cover the dark copies inside
            // its shape. Adding the ascender puts the origin of the path on the base line instead
            // of the top of the cell. The copies reach one pixel outwards, which the border
            // absorbs.
            for (int k = 0; k < 9; ++k) {
                const QRgb colour = k < 7 ? 0x80010101u : k == 7 ? 0xF0010101u : 0xFFFFFFFFu;
                const int dx = k < 8 ? offsets[k][0] : 0, dy = k < 8 ? offsets[k][1] : 0;
                painter->setBrush(QColor::fromRgba(colour));
                painter->drawPath(path.translated(gx + dx, gy + ascender + dy));
            }
        }
        // Entries 0 to 3 are the cell with its border, 4 and 5 the size without it, all as
        // fractions of the texture. For a letter 6 wide in the first cell, with a border of 4 and
        // a texture of 512, tc[2] is 14/512 and tc[4] is 6/512. DrawText draws the first width and
        // advances by the second.
        if (Paint) {
            float* tc = data->F2DLetterTexCoords;
            tc[0] = float(cx) / float(texW);
            tc[1] = float(cy) / float(texH);
            tc[2] = float(cx + cellW) / float(texW);
            tc[3] = float(cy + cellH) / float(texH);
            tc[4] = float(w) / float(texW);
            tc[5] = float(hl) / float(texH);
        }
        // Kept as a fraction of the texture height in a 2D font, so DrawText multiplies it by the
        // height again. In a 3D font the same field holds mesh units.
        FLineHeight = std::max(FLineHeight, float(hl) / float(texH));
        cx += cellW;
        rowBottom = std::max(rowBottom, cy + cellH);
    }
    return S_OK;
}

// On failure the objects created so far stay in their fields; InitDeviceObjects then calls
// DeleteDeviceObjects, which releases them. Call it only with a device set.
HRESULT TZRL_SurfaceFont::Create2DDeviceObjects() {
    gl::TRenderDevice& d = *m_pd3dDevice;
    const gl::TBufferDesc desc{gl::TBufferKind::Vertex, VertexBufferVertices * VertexStride, true};
    HRESULT hr = d.CreateBuffer(desc, nullptr, FVertexbuffer2DFont_DrawText);
    if (SUCCEEDED(hr))
        hr = d.CreateBuffer(desc, nullptr, FVertexbuffer2DFont_Render3DText);
    if (FAILED(hr))
        return hr;
    QString errors;
    hr = d.CreateProgram(gl::TProgramSource{FontVertexShader, FontFragmentShader, QStringLiteral("Surface font 2D")},
                         F2DProgram, errors);
    if (FAILED(hr)) {
        LogFont(QStringLiteral("2D-Font program: ") + errors);
        return hr;
    }
    // The offsets repeat the layout of TFontVertex and have to change with it.
    hr = d.CreateVertexLayout({{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0},
                               {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
                               {0, 20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1},
                               {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}},
                              F2DLayout);
    if (FAILED(hr))
        return hr;
    // Linear filtering smooths letters drawn at fractional positions or from a reduced texture;
    // clamping keeps cells at the edge from mixing with the opposite side.
    gl::TSamplerDesc sampler;
    sampler.MinFilter = sampler.MagFilter = D3DTEXF_LINEAR;
    sampler.AddressU = sampler.AddressV = D3DTADDRESS_CLAMP;
    return d.CreateSampler(sampler, F2DSampler);
}

// Builds everything the font needs on the given device; on any result other than S_OK it is all
// torn down again and the device is let go. FInitialized is set only in the 2D branch, so DrawText
// refuses a 3D font, while Render3DText does not ask for it.
HRESULT TZRL_SurfaceFont::InitDeviceObjects(std::shared_ptr<gl::TRenderDevice> pd3dDevice,
                                            bool Call_GlobalRenderer_RenderingCS, const QString& TextData) {
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    HRESULT result = E_FAIL;
    FLockFlags = 0x2800;
    // The old objects must be released through the device that made them, so this comes before
    // m_pd3dDevice is replaced.
    if (m_pd3dDevice)
        DeleteDeviceObjects();
    m_pd3dDevice = std::move(pd3dDevice);
    if (!m_pd3dDevice)
        return E_FAIL;
    // Scale and size start afresh, so a reduction forced by a previous device is not carried over.
    m_fTextScale = 1.0f;
    m_dwTexWidth = m_dwTexHeight = 512;
    result = BuildLetters(TextData);
    if (SUCCEEDED(result) && FSurfaceFontType == sft2DTexture) {
        // Size the letter texture: double it until the letters fit, then
        // shrink the letters by 0.9 steps until they fit the device's
        // largest texture.
        result = LetterTextureLayout(nullptr);
        // The trial sizes run 1024, 2048 and so on up to 65536, without allocating a texture. If
        // the letters do not fit even then, D3DERR_MOREDATA remains and the font fails.
        while (result == D3DERR_MOREDATA && m_dwTexWidth < 65536) {
            m_dwTexWidth *= 2;
            m_dwTexHeight *= 2;
            result = LetterTextureLayout(nullptr);
        }
        const uint32_t maximum = m_pd3dDevice->Info().MaxTextureWidth;
        if (SUCCEEDED(result) && maximum > 0 && m_dwTexWidth > maximum) {
            // If 4096 is needed but the device allows 2048, the scale becomes 0.5, and further
            // steps give 0.45, 0.405 and so on. The letters must be rebuilt for each new scale,
            // since the pixel height is worked out in BuildLetters. DrawText divides by the scale,
            // so the text keeps its size on screen and loses only sharpness.
            m_fTextScale = float(maximum) / float(m_dwTexWidth);
            m_dwTexWidth = m_dwTexHeight = maximum;
            result = BuildLetters(TextData);
            if (SUCCEEDED(result))
                result = LetterTextureLayout(nullptr);
            while (result == D3DERR_MOREDATA && m_fTextScale > 0.01f) {
                m_fTextScale *= 0.9f;
                result = BuildLetters(TextData);
                if (SUCCEEDED(result))
                    result = LetterTextureLayout(nullptr);
            }
        }
        if (SUCCEEDED(result)) {
            // The letter texture, through the renderer's resource manager
            // when there is one. The letters are painted in memory and
            // uploaded, so it is a plain texture (a new render target would
            // be cleared through the calling thread's bindings).
            D3DSURFACE_DESC desc{};
            desc.Format = D3DFMT_A8R8G8B8;
            desc.Width = m_dwTexWidth;
            desc.Height = m_dwTexHeight;
            desc.Usage = 0;
            desc.Pool = D3DPOOL_DEFAULT;
            desc.Type = D3DRTYPE_TEXTURE;
            // The renderer's manager is used only if it works on the same device as the font.
            // DeleteDeviceObjects applies the same test, so the texture goes back the way it came.
            if (FRenderer && FRenderer->RenderDevice() == m_pd3dDevice)
                FRenderer->CreateNewTexture(m_pTexture, desc, 1, false);
            // Creates the texture on the device directly if there is no matching renderer or it
            // delivered none.
            if (m_pTexture.IsNil()) {
                gl::TTextureDesc t;
                t.Width = m_dwTexWidth;
                t.Height = m_dwTexHeight;
                t.Format = D3DFMT_A8R8G8B8;
                m_pd3dDevice->CreateTexture(t, m_pTexture);
            }
            if (m_pTexture.IsNil())
                result = E_NOINTERFACE;
        }
        bool locked = false;
        if (SUCCEEDED(result) && Call_GlobalRenderer_RenderingCS && FRenderer) {
            // If the lock is not obtained, painting is skipped but the result stays S_OK and the
            // texture and letters are kept. Initialized() then remains false and DrawText returns
            // E_FAIL, so callers should ask Initialized() and not rely on the result alone.
            locked = FRenderer->EnterCriticalSection_Rendering(10000);
            if (!locked)
                LogFont(QStringLiteral("2D-Font: rendering lock not available, letters not painted"));
        }
        if (SUCCEEDED(result) && (locked || !Call_GlobalRenderer_RenderingCS || !FRenderer)) {
            result = Create2DDeviceObjects();
            if (SUCCEEDED(result)) {
                // Painted premultiplied, as QPainter blends in that form, and converted back
                // before the upload. DrawText blends with D3DBLEND_SRCALPHA, which multiplies by
                // alpha itself; premultiplied colours would be darkened twice at the edges.
                QImage image(int(m_dwTexWidth), int(m_dwTexHeight), QImage::Format_ARGB32_Premultiplied);
                // A new QImage has undefined contents, so it must be cleared before painting.
                image.fill(Qt::transparent);
                const HRESULT painted = LetterTextureLayout(&image);
                // A8R8G8B8 is ARGB32 (not premultiplied) in memory.
                const QImage upload = image.convertToFormat(QImage::Format_ARGB32);
                result = m_pd3dDevice->UpdateSurface(
                    gl::TSurfaceRef{m_pTexture, 0, 0}, gl::TRect{0, 0, int32_t(m_dwTexWidth), int32_t(m_dwTexHeight)},
                    upload.constBits(), static_cast<uint32_t>(upload.bytesPerLine()));
                // Text may be drawn only if both the painting and the upload worked. An upload
                // error takes precedence in the result.
                FInitialized = painted == S_OK && SUCCEEDED(result);
                if (SUCCEEDED(result))
                    result = painted;
            }
        }
        if (locked)
            FRenderer->LeaveCriticalSection_Rendering();
    }
    // Compared with S_OK and not tested with FAILED, so an unexpected success code is torn down as
    // well.
    if (result != S_OK)
        DeleteDeviceObjects();
    return result;
}

// Can be called repeatedly: the handles are cleared after release, and without a device it only
// empties the letter list. InitDeviceObjects uses it for cleaning up after a partial build, so
// each handle is tested first.
HRESULT TZRL_SurfaceFont::DeleteDeviceObjects() {
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    FInitialized = false;
    if (m_pd3dDevice) {
        gl::TRenderDevice& d = *m_pd3dDevice;
        for (gl::TBufferHandle* b : {&FVertexbuffer2DFont_DrawText, &FVertexbuffer2DFont_Render3DText})
            if (*b) {
                d.ReleaseBuffer(*b);
                *b = {};
            }
        if (m_pTexture) {
            if (FRenderer && FRenderer->RenderDevice() == m_pd3dDevice)
                FRenderer->ReleaseTexture(m_pTexture, 1000);
            else
                d.ReleaseTexture(m_pTexture);
            m_pTexture = {};
        }
        if (F2DProgram)
            d.ReleaseProgram(F2DProgram);
        if (F2DLayout)
            d.ReleaseVertexLayout(F2DLayout);
        if (F2DSampler)
            d.ReleaseSampler(F2DSampler);
        F2DProgram = {};
        F2DLayout = {};
        F2DSampler = {};
    }
    // The letter meshes need the device to release their buffers, so this has to come before the
    // reset.
    FLetterDataList.Free_Letters(m_pd3dDevice.get());
    m_pd3dDevice.reset();
    return S_OK;
}

bool TZRL_SurfaceFont::Initialized() const {
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    return FInitialized;
}

// ---------------------------------------------------------------------------
// Screen text.

bool TZRL_SurfaceFont::LetterDataIfValid(char16_t Letter, PZRL_SurfaceFontLetterData& SurfaceFontLetterData,
                                         bool* SetTrueIfNotInLetterListVar) {
    // Line feed, non-breaking space and the null character are rejected even if they are in the
    // list. The missing flag is raised for other letters that are absent, but not for a carriage
    // return or a blank, so a list without a blank goes unreported.
    SurfaceFontLetterData = FLetterDataList.GetLetterData(Letter);
    const bool valid = SurfaceFontLetterData && Letter != 0 && Letter != u'\n' && Letter != 0xA0;
    if (!valid && Letter != 0 && Letter != u'\n' && Letter != u'\r' && Letter != u' ' && Letter != 0xA0 &&
        SetTrueIfNotInLetterListVar)
        *SetTrueIfNotInLetterListVar = true;
    return valid;
}

HRESULT TZRL_SurfaceFont::DrawText(const QString& Text, int32_t X, int32_t Y, D3DCOLOR Color, uint32_t Flags) {
    return DrawText(float(X), float(Y), Color, Text, Flags);
}

// Draws with the painted letters in pixels of the render target. Bit 1 of the flags centres the
// text horizontally in the viewport and bit 2 vertically, replacing sx or sy. E_FAIL means that
// the font is not ready; failures while locking or drawing still give S_OK. The blend, depth and
// rasterizer states are not restored.
HRESULT TZRL_SurfaceFont::DrawText(float sx, float sy, D3DCOLOR dwColor, const QString& strText, uint32_t dwFlags) {
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    if (!FInitialized || !m_pd3dDevice || FVertexbuffer2DFont_DrawText.IsNil())
        return E_FAIL;
    gl::TRenderDevice& d = *m_pd3dDevice;
    FLastTextWidth = FLastTextHeight = 0.0f;
    // The text's render states: alpha blending, no depth test, no culling.
    gl::TBlendState blend;
    blend.Enable = true;
    blend.Src = D3DBLEND_SRCALPHA;
    blend.Dest = D3DBLEND_INVSRCALPHA;
    d.SetBlendState(blend);
    gl::TDepthStencilState depth;
    depth.DepthEnable = false;
    depth.DepthWrite = false;
    d.SetDepthStencilState(depth);
    gl::TRasterizerState raster;
    raster.Cull = D3DCULL_NONE;
    d.SetRasterizerState(raster);
    const gl::TViewport vp = d.GetViewport();
    d.SetProgram(F2DProgram);
    // The vertex shader divides by the width and height, so an empty viewport is passed as 1 to
    // avoid a division by zero.
    const float viewport[4] = {float(vp.X), float(vp.Y), float(std::max<uint32_t>(vp.Width, 1)),
                               float(std::max<uint32_t>(vp.Height, 1))};
    d.SetUniform(F2DProgram, 0, gl::TUniformType::Vec4, 1, viewport);
    d.SetTexture(0, m_pTexture);
    d.SetSampler(0, F2DSampler);
    d.SetVertexLayout(F2DLayout);
    d.SetVertexBuffer(0, FVertexbuffer2DFont_DrawText, 0, VertexStride);

    const float texW = float(m_dwTexWidth), texH = float(m_dwTexHeight), scale = m_fTextScale;
    // Turns the fraction back into texture pixels and undoes the text scale: 11/512 of a 512
    // texture at scale 0.5 gives a line advance of 22.
    const float lineAdvance = FLineHeight / scale * texH;
    if (dwFlags & 3) {
        float width = 0.0f, height = 0.0f;
        for (const QChar c : strText) {
            if (c == QChar(0))
                break;
            if (c == QLatin1Char('\n')) {
                height += FLineHeight * texH;
                break;
            }
            PZRL_SurfaceFontLetterData data = nullptr;
            if (LetterDataIfValid(c.unicode(), data, nullptr))
                width += (data->F2DLetterTexCoords[2] - data->F2DLetterTexCoords[0]) * texW / scale;
        }
        // The viewport's own offset is included: a viewport at 100 that is 800 wide puts a text of
        // width 200 at 400.
        if (dwFlags & 1)
            sx = float(vp.X) + (float(vp.Width) - width) / 2.0f;
        if (dwFlags & 2) {
            height += FLineHeight * texH;
            sy = float(vp.Y) + (float(vp.Height) - height) / 2.0f;
        }
    }
    // Kept because a line break returns to the starting column and the text height is measured
    // from the starting row.
    const float startX = sx, startY = sy;
    void* mapped = nullptr;
    const uint32_t bytes = VertexBufferVertices * VertexStride;
    // Without a buffer nothing can be drawn; the texture is unbound again and the text is left
    // out.
    if (FAILED(d.LockBuffer(FVertexbuffer2DFont_DrawText, 0, bytes, FLockFlags, &mapped)) || !mapped) {
        d.SetTexture(0, {});
        return S_OK;
    }
    auto* v = static_cast<TFontVertex*>(mapped);
    uint32_t triangles = 0;
    HRESULT drawResult = S_OK;
    for (const QChar c : strText) {
        // An embedded null character ends the text, as in a C string.
        if (c == QChar(0))
            break;
        // No continue is needed here, because LetterDataIfValid rejects the line feed a few lines
        // below.
        if (c == QLatin1Char('\n')) {
            FLastTextWidth = std::max(FLastTextWidth, sx - startX);
            sx = startX;
            sy += lineAdvance;
        }
        PZRL_SurfaceFontLetterData data = nullptr;
        // A missing letter takes up no space. The flag it raises lets the owner reload the font
        // with a larger character set.
        if (!LetterDataIfValid(c.unicode(), data, &FNeedsReload_MissingCharacters))
            continue;
        const float* tc = data->F2DLetterTexCoords;
        // The size of the whole cell on screen, border included: a cell of 14 texture pixels drawn
        // at scale 0.5 covers 28.
        const float cw = (tc[2] - tc[0]) * texW / scale, ch = (tc[3] - tc[1]) * texH / scale;
        if (c != QLatin1Char(' ')) {
            auto vertex = [&](float X, float Y, float U, float V) {
                *v++ = TFontVertex{X, Y, 0.9f, 1.0f, dwColor, 0, U, V};
            };
            // Two triangles with the same winding, lower left half first, using the cell's corners
            // as texture coordinates. The depth of 0.9 has no effect on visibility, as the depth
            // test is off.
            vertex(sx, sy + ch, tc[0], tc[3]);
            vertex(sx, sy, tc[0], tc[1]);
            vertex(sx + cw, sy + ch, tc[2], tc[3]);
            vertex(sx + cw, sy, tc[2], tc[1]);
            vertex(sx + cw, sy + ch, tc[2], tc[3]);
            vertex(sx, sy, tc[0], tc[1]);
            triangles += 2;
            // The buffer is full, so it is drawn and locked again from the start. It must be
            // unlocked before drawing. Clearing mapped first matters if the new lock fails: the
            // block after the loop then neither unlocks nor draws a buffer that is not held.
            if (triangles >= BatchTriangles) {
                d.UnlockBuffer(FVertexbuffer2DFont_DrawText);
                drawResult = d.DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
                triangles = 0;
                mapped = nullptr;
                if (FAILED(d.LockBuffer(FVertexbuffer2DFont_DrawText, 0, bytes, FLockFlags, &mapped)) || !mapped)
                    break;
                v = static_cast<TFontVertex*>(mapped);
            }
        }
        // Advances by the width without the border, so the transparent borders of neighbouring
        // letters overlap instead of spacing them apart. A blank adds no triangles but moves the
        // position too.
        sx += tc[4] * texW / scale;
    }
    FLastTextHeight = sy - startY;
    // Draws the rest of the last batch. The buffer is unlocked even if no letter was added, for
    // instance for an empty text.
    if (mapped) {
        d.UnlockBuffer(FVertexbuffer2DFont_DrawText);
        if (triangles > 0)
            drawResult = d.DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
    }
    (void)drawResult;
    d.SetTexture(0, {});
    d.SetVertexBuffer(0, {}, 0, 0);
    return S_OK;
}

float TZRL_SurfaceFont::LastTextWidth() const {
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    return FLastTextWidth;
}

float TZRL_SurfaceFont::LastTextHeight() const {
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    return FLastTextHeight;
}

// ---------------------------------------------------------------------------
// Text in 3D space.

namespace surface_font_detail {

// Draws the laid-out letters with the renderer's current effect: each
// letter's matrix becomes the world transform, the effect's transforms
// follow it, and the style colour multiplies the kept ambient colour.
class TLetterDrawer final : public TZRL_SurfaceFont_LayoutSink {
public:
    // Device, Letters and Log are used without a check, so they must be set before the layout
    // runs. Object and Technique may stay null, which skips the steps that need them.
    TZRL_D3D_Renderer* Renderer = nullptr;
    gl::TRenderDevice* Device = nullptr;
    const TZRL_SurfaceFont_LetterList* Letters = nullptr;
    TZRL_D3D_BaseObject* Object = nullptr;
    TZRL_ShaderRendering_EffectTechnique* Technique = nullptr;
    TZRL_EffectHandle AmbientHandle = 0;
    // White until the effect's own value is read, so multiplying by it changes nothing.
    D3DCOLORVALUE KeptAmbient{1, 1, 1, 1};
    bool RenderNormals = false;
    float NormalsFactor = 1.0f;
    uint32_t MeshStride = 48;
    uint32_t Faces = 0, Vertices = 0;
    std::function<void(const QString&)> Log;

    // Stores the colour in the effect; DrawLetter commits it before drawing. Does nothing if there
    // is no technique or the effect has no such parameter.
    void SetAmbient(const D3DCOLORVALUE& C) {
        if (!Technique || !AmbientHandle)
            return;
        Technique->BaseEffect()->Lock();
        Technique->BaseEffect()->SetValue(AmbientHandle, &C, sizeof(C));
        Technique->BaseEffect()->Unlock();
    }
    void SetStyleColor(const D3DCOLORVALUE& C) override {
        // Multiplies with the kept colour and not with the last one set, so styles do not build
        // up: a kept red of 0.5 and a style red of 0.8 give 0.4, whatever style came before.
        SetAmbient(D3DCOLORVALUE{C.r * KeptAmbient.r, C.g * KeptAmbient.g, C.b * KeptAmbient.b, C.a * KeptAmbient.a});
    }
    HRESULT DrawLetter(const TZRL_SurfaceFont_LetterPlacement& L) override {
        const TZRL_SurfaceFontLetterData* data = Letters->GetLetterData(L.Letter);
        // A blank or a failed letter has no mesh. S_OK is returned because this is no drawing
        // error.
        if (!data || !data->F3DLetterMesh)
            return S_OK;
        const TZRL_LetterMesh& mesh = *data->F3DLetterMesh;
        // The order matters: the world matrix first, then the transforms and light matrices that
        // depend on it, and the commit last, so that the draw call uses this letter's values.
        if (Renderer)
            Renderer->FDeviceWorldMatrix = L.World;
        if (Technique && Renderer) {
            Renderer->CheckEffectTransformations(Technique, false, nullptr, false);
            if (Object)
                Object->UpdateShaderLightMatrixes(&L.World);
            Technique->BaseEffect()->Lock();
            Technique->BaseEffect()->CommitChanges();
            Technique->BaseEffect()->Unlock();
        }
        HRESULT hr = S_OK;
        // The normals are drawn in place of the letter's faces and are made from the vertices in
        // memory, so the mesh has to keep them after the upload.
        if (RenderNormals) {
            hr = ZRL_RenderMeshNormals(Renderer, *Device, mesh.Vertices.data(), mesh.NumVertices(),
                                       mesh.Stride == 72 ? vdc3DMeshVertexNTB : vdcD3DVertex, Technique,
                                       NormalsFactor);
        } else {
            Device->SetVertexLayout(mesh.Layout);
            Device->SetVertexBuffer(0, mesh.VertexBuffer, 0, mesh.Stride);
            Device->SetIndexBuffer(mesh.IndexBuffer, D3DFMT_INDEX32);
            hr = Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, mesh.NumFaces());
        }
        if (FAILED(hr)) {
            Log(QStringLiteral("3D-Font: Render char[") + QChar(L.Letter) + QStringLiteral("] FAILED @ frame[") +
                QString::number(Renderer ? Renderer->RenderFrameNr.load() : 0) + QStringLiteral("]: ") +
                DXErrorToStr(hr));
            return hr;
        }
        Faces += mesh.NumFaces();
        Vertices += mesh.NumVertices();
        return S_OK;
    }
};

} // namespace surface_font_detail

// Lays the text out in 3D space and draws it letter by letter with the renderer's current effect.
// E_FAIL means that there is no device; letters that fail to draw are logged, and the result is
// still S_OK. The world matrix and the ambient colour are put back afterwards.
HRESULT TZRL_SurfaceFont::Render3DText(const QString& strText, uint32_t dwFlags, TZRL_D3D_BaseObject* ZRL_D3D_Object,
                                       bool RenderNormals, float RenderNormalsFactor) {
    (void)dwFlags;
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    if (!m_pd3dDevice)
        return E_FAIL;
    FLastDraw_NumFaces = FLastDraw_NumVertices = 0;
    TLetterDrawer drawer;
    drawer.Renderer = FRenderer;
    drawer.Device = m_pd3dDevice.get();
    drawer.Letters = &FLetterDataList;
    drawer.Object = ZRL_D3D_Object;
    drawer.RenderNormals = RenderNormals;
    drawer.NormalsFactor = RenderNormalsFactor;
    drawer.MeshStride = FMeshStride;
    drawer.Log = [this](const QString& Text) { LogFont(Text); };
    if (FRenderer && FRenderer->FCurrentEffect) {
        // The cast is unchecked, so whatever is stored in FCurrentEffect has to be a
        // TZRL_ShaderRendering_EffectTechnique.
        auto* technique = static_cast<TZRL_ShaderRendering_EffectTechnique*>(FRenderer->FCurrentEffect);
        if (technique->GetEffect(false)) {
            drawer.Technique = technique;
            TZRL_ShaderRendering_Effect& fx = *technique->BaseEffect();
            fx.Lock();
            // Without this parameter the handle stays 0 and style colours have no effect on the
            // letters.
            if (const TZRL_ShaderParameter* p = fx.StandardParameter("vAmbientColor"))
                drawer.AmbientHandle = EffectHandleOf(*p);
            if (drawer.AmbientHandle)
                fx.GetValue(drawer.AmbientHandle, &drawer.KeptAmbient, sizeof(drawer.KeptAmbient));
            fx.Unlock();
        }
    }
    // A copy is needed, because DrawLetter overwrites the renderer's matrix for each letter it
    // draws.
    const TD3DMatrix keptWorld = FRenderer ? FRenderer->FDeviceWorldMatrix : TD3DMatrix{};
    TZRL_SurfaceFont_LayoutInput in;
    in.Text = strText;
    in.Settings = FLayout;
    // Line height and base line come from the built letters and are filled into a copy, so FLayout
    // keeps just what the properties have set.
    in.Settings.LineHeight = FLineHeight;
    in.Settings.BaseLineY = FFontBaseLine_Y;
    in.Tags = &FXMLFormatData;
    in.DefaultStyle = FDefaultTextStyle;
    if (FRenderer)
        in.World = keptWorld;
    in.AutoscrollerAddress = FAutoscroller_AssignedDeviceAddress;
    in.Autoscroller = FAutoscrollerSource;
    struct TLayoutLetters {
        // The lookup returns pointers into this map. A std::map does not move its entries when
        // others are added, so pointers given out earlier stay valid for the whole layout; a
        // vector would break this.
        std::map<char16_t, TZRL_SurfaceFont_LayoutLetter> Cache;
    } letters;
    const TZRL_SurfaceFont_LetterLookup lookup = [&](char16_t C) -> const TZRL_SurfaceFont_LayoutLetter* {
        PZRL_SurfaceFontLetterData data = nullptr;
        // The layout gets null for a letter that is not in the list, and the font remembers that
        // it needs a reload.
        if (!LetterDataIfValid(C, data, &FNeedsReload_MissingCharacters))
            return nullptr;
        auto& entry = letters.Cache[C];
        entry.CellIncX = data->F3DLetterMeshMetrics.gmfCellIncX;
        entry.HasMesh = data->F3DLetterMesh != nullptr;
        return &entry;
    };
    ZRL_SurfaceFont_Layout(in, lookup, FExtents, drawer);
    FLastDraw_NumFaces = drawer.Faces;
    FLastDraw_NumVertices = drawer.Vertices;
    // The kept world transform and material come back, also after a failed
    // draw; the result is that of restoring the material.
    if (FRenderer)
        FRenderer->FDeviceWorldMatrix = keptWorld;
    drawer.SetAmbient(drawer.KeptAmbient);
    return S_OK;
}

bool TZRL_SurfaceFont::AssignTagList(const QString& TagList) {
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    ZRL_SurfaceFont_ParseTagList(TagList, FDefaultTextStyle, FXMLFormatData);
    // New tags can change the size of the text, so the stored extents are marked as outdated. The
    // call locks SurfaceFont_CS a second time, which works because the mutex is recursive.
    ForceUpdateExtents();
    return false;
}

void TZRL_SurfaceFont::ForceUpdateExtents() {
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    FExtents.NeedsUpdate = true;
}

TZRL_SurfaceFont_Extents TZRL_SurfaceFont::Extents() const {
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    return FExtents;
}

// ---------------------------------------------------------------------------
// Properties.

#define ZRL_FONT_PROPERTY(Type, Name, Field)                                                                           \
    Type TZRL_SurfaceFont::Name() const {                                                                              \
        std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);                                                    \
        return Field;                                                                                                  \
    }                                                                                                                  \
    void TZRL_SurfaceFont::Set##Name(Type Value) {                                                                     \
        std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);                                                    \
        Field = Value;                                                                                                 \
    }
// The setters just store the value under the lock; the next Render3DText copies FLayout into its
// layout input. No letters are rebuilt for any of these.
ZRL_FONT_PROPERTY(int32_t, ScalingType, FLayout.ScalingType)
ZRL_FONT_PROPERTY(TZRL_SurfaceFontAlignment_X, TextAlignment_X, FLayout.AlignX)
ZRL_FONT_PROPERTY(TZRL_SurfaceFontAlignment_Y, TextAlignment_Y, FLayout.AlignY)
ZRL_FONT_PROPERTY(float, MaxLineWidth, FLayout.MaxLineWidth)
ZRL_FONT_PROPERTY(float, LineSpacing, FLayout.LineSpacing)
ZRL_FONT_PROPERTY(float, CharacterSpacing, FLayout.CharacterSpacing)
ZRL_FONT_PROPERTY(float, BlankSpacing, FLayout.BlankSpacing)
ZRL_FONT_PROPERTY(int32_t, Autoscroller_AssignedDeviceAddress, FAutoscroller_AssignedDeviceAddress)
#undef ZRL_FONT_PROPERTY

uint32_t TZRL_SurfaceFont::LastDraw_NumFaces() const {
    // Counts the last Render3DText, which resets it at the start and leaves out letters that
    // failed. DrawText does not change it.
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    return FLastDraw_NumFaces;
}

uint32_t TZRL_SurfaceFont::LastDraw_NumVertices() const {
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    return FLastDraw_NumVertices;
}

bool TZRL_SurfaceFont::NeedsReload_MissingCharacters() const {
    // Stays set until the next BuildLetters. The font does not reload by itself; the owner has to
    // call InitDeviceObjects with a text that contains the missing letters.
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    return FNeedsReload_MissingCharacters;
}

void TZRL_SurfaceFont::SetAutoscrollerSource(TZRL_SurfaceFont_AutoscrollerSource Source) {
    // Replaces the source chosen in the constructor, with effect from the next Render3DText. The
    // lock keeps it from changing during a layout.
    std::lock_guard<std::recursive_mutex> lock(SurfaceFont_CS);
    FAutoscrollerSource = std::move(Source);
}

// ---------------------------------------------------------------------------

QString ZRL_InfoFontCharacterSet() {
    // Some characters, such as 0 and the underscore, occur twice, which is harmless because
    // Init_Letters skips repeats.
    QString s = QString::fromUtf8("\u00B0<>|^\\`@01234567890.,:=_+-*/%?~!\"\u00A7$&()[]{}_");
    for (char c = 'a'; c <= 'z'; ++c)
        s += QLatin1Char(c);
    s += QString::fromUtf8("\u00E4\u00F6\u00FC");
    for (char c = 'A'; c <= 'Z'; ++c)
        s += QLatin1Char(c);
    // The blank at the end is needed: without it DrawText would give blanks no width, and
    // LetterDataIfValid would not report it as missing.
    s += QString::fromUtf8("\u00C4\u00D6\u00DC#' ");
    return s;
}

std::unique_ptr<TZRL_RendererComponent> MakeRendererInfoFont(TZRL_D3D_Renderer* Renderer) {
    // The depth of 0.1 and the deviation of 0.001 are used for 3D letters only and have no effect
    // on this 2D font.
    auto font = std::make_unique<TZRL_SurfaceFont>(QStringLiteral("Arial"), 8, fsBold, sft2DTexture, 0.1f, 0.001f,
                                                   false, nullptr);
    // The font has no device objects yet. InitDeviceObjects must run before text can be drawn, and
    // with the renderer already set it can create the texture through it.
    font->SetRenderer(Renderer);
    return font;
}

} // namespace marlith
