#pragma once

// Letters of a font file: outlines and metrics read with FreeType, the 2D
// glyph path for painting the letter texture, and the extruded 3D letter
// mesh (outline flattened by a deviation, caps tessellated with their
// holes, side walls, normals, planar texture coordinates and an optional
// tangent frame) in em units.

#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlith {

// The metrics of a 3D letter, in em units: black box, its upper-left corner
// relative to the pen position, and the advance.
struct TZRL_GlyphMetricsFloat {
    float gmfBlackBoxX = 0.0f;
    float gmfBlackBoxY = 0.0f;
    struct {
        float x = 0.0f, y = 0.0f;
    } gmfptGlyphOrigin;
    float gmfCellIncX = 0.0f;
    float gmfCellIncY = 0.0f;
};

// A letter mesh: vertices in the 48-byte layout (position, normal, three
// coordinate pairs) or the 72-byte one (position, normal, tangent,
// binormal, three coordinate pairs), a triangle list of 32-bit indices, and
// the device buffers made from them. Front faces are clockwise on screen.
struct TZRL_LetterMesh {
    uint32_t Stride = 48;
    std::vector<uint8_t> Vertices;
    std::vector<uint32_t> Indices;
    gl::TBufferHandle VertexBuffer, IndexBuffer;
    gl::TVertexLayoutHandle Layout;
    uint32_t NumVertices() const { return Stride ? static_cast<uint32_t>(Vertices.size() / Stride) : 0; }
    uint32_t NumFaces() const { return static_cast<uint32_t>(Indices.size() / 3); }
    TD3DVector Position(uint32_t Index) const;
    TD3DVector NormalAt(uint32_t Index) const;
};

// The vertex elements of the two mesh layouts.
std::vector<gl::TVertexElement> ZRL_LetterMeshElements(uint32_t Stride);

// Closed polygons of a letter outline, in em units (y up).
using TZRL_GlyphContours = std::vector<std::vector<QPointF>>;

struct TZRL_LetterMeshOptions {
    float Depth = 0.1f;
    bool TangentFrame = false;
    float NormalLength = 0.0f; // with the tangent frame: normals scaled to this length (0: unit)
};

// Builds the mesh of a letter from its contours; false (with Error) when
// the outline gives no triangles.
bool ZRL_BuildLetterMesh(const TZRL_GlyphContours& Contours, const TZRL_LetterMeshOptions& Options,
                         TZRL_LetterMesh& Mesh, QString& Error);

// One run of consecutive character codes a font has glyphs for.
struct TZRL_FontUnicodeRange {
    char16_t First = 0;
    char16_t Last = 0;
};
// The characters of a font's character map within the basic multilingual
// plane (the 16-bit letters the renderer draws): their number and their
// runs in code order.
struct TZRL_FontUnicodeRanges {
    int32_t GlyphsSupported = 0;
    std::vector<TZRL_FontUnicodeRange> Ranges;
};

// One font file opened with FreeType. Not thread-safe: one per font.
class TZRL_FontFace {
public:
    TZRL_FontFace();
    ~TZRL_FontFace();
    TZRL_FontFace(const TZRL_FontFace&) = delete;
    TZRL_FontFace& operator=(const TZRL_FontFace&) = delete;

    // A face name goes through fontconfig's substitution (bold, italic as
    // asked); a path to a font file is opened as it is.
    bool Open(const QString& NameOrFile, bool Bold, bool Italic, QString& Error);
    bool IsOpen() const;
    QString FileName() const { return FFileName; }
    bool HasGlyph(char32_t Letter) const;
    // The characters the face's character map gives glyphs for (empty for
    // a face that is not open).
    TZRL_FontUnicodeRanges UnicodeRanges() const;

    // 2D: the face at PixelHeight pixels per em.
    bool SetPixelHeight(int32_t PixelHeight);
    // Ascent plus descent in pixels (the height of a text line).
    int32_t LineHeightPixels() const;
    int32_t AscenderPixels() const;
    // The advance in whole pixels; 0 for letters without a glyph.
    int32_t AdvancePixels(char32_t Letter);
    // The glyph outline with the pen at (0, 0) and y down, in pixels.
    QPainterPath GlyphPath(char32_t Letter);

    // 3D: contours flattened to within Deviation (em units) and the metrics.
    bool GlyphContours(char32_t Letter, float Deviation, TZRL_GlyphContours& Contours,
                       TZRL_GlyphMetricsFloat& Metrics);

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
    QString FFileName;
};

} // namespace marlith
