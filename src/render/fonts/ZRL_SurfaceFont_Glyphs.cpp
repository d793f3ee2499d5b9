/*
 * Opens an outline font through FreeType and turns its letters into pixel-sized Qt paths or into
 * contours in em units, from which extruded meshes are built. For a mesh, GlyphContours flattens
 * the outline through TOutlineSink, and ZRL_BuildLetterMesh triangulates the polygons with GLU for
 * the two caps and adds side walls, normals and texture coordinates. Both halves share one rule:
 * the filled area lies on the right of each contour, and the wall normals depend on it. Open must
 * succeed first; the pixel metrics and GlyphPath also need SetPixelHeight, while GlyphContours
 * works without a size.
 */
#include "render/fonts/ZRL_SurfaceFont_Glyphs.h"

#include <GL/glu.h>
#include <QFileInfo>
#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace marlith {

// Vertices is a plain byte array, so the floats are copied out instead of read through a cast
// pointer. Index is not checked and must be below the number of vertices.
TD3DVector TZRL_LetterMesh::Position(uint32_t Index) const {
    TD3DVector v{};
    std::memcpy(&v, Vertices.data() + size_t(Index) * Stride, sizeof(v));
    return v;
}

TD3DVector TZRL_LetterMesh::NormalAt(uint32_t Index) const {
    TD3DVector v{};
    // The normal follows the three position floats, at byte 12 in both vertex layouts.
    std::memcpy(&v, Vertices.data() + size_t(Index) * Stride + 12, sizeof(v));
    return v;
}

// The byte offsets must agree with those ZRL_BuildLetterMesh writes. The short vertex has
// position, normal and three texture pairs, 12 + 12 + 3 * 8 = 48 bytes; tangent and binormal add
// 24 for 72. Any stride other than 72 gets the short layout.
std::vector<gl::TVertexElement> ZRL_LetterMeshElements(uint32_t Stride) {
    using gl::TVertexElement;
    if (Stride == 72)
        return {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},  {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
                {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0},  {0, 36, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0},
                {0, 48, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}, {0, 56, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
                {0, 64, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 2}};
    return {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},  {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}, {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
            {0, 40, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 2}};
}

// ---------------------------------------------------------------------------
// Mesh building.

namespace letter_mesh {

struct TVec3 {
    double x = 0, y = 0, z = 0;
};
TVec3 Sub(const TVec3& A, const TVec3& B) {
    return {A.x - B.x, A.y - B.y, A.z - B.z};
}
TVec3 Cross(const TVec3& A, const TVec3& B) {
    return {A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x};
}
double Dot(const TVec3& A, const TVec3& B) {
    return A.x * B.x + A.y * B.y + A.z * B.z;
}
TVec3 Normalized(const TVec3& A) {
    // A vector of length zero comes back unchanged, which avoids a division by zero.
    const double l = std::sqrt(Dot(A, A));
    return l > 0 ? TVec3{A.x / l, A.y / l, A.z / l} : A;
}

struct TVertex {
    TVec3 P, N;
};

// Collects GLU's triangles as indices into the point list.
struct TTessState {
    // The contour points come first, in input order; points GLU creates at crossings are appended
    // behind them.
    std::vector<QPointF> Points;
    // Three successive entries form one triangle.
    std::vector<uint32_t> Triangles;
    bool Failed = false;
};

void GLAPIENTRY TessBegin(GLenum, void*) {}
void GLAPIENTRY TessEnd(void*) {}
void GLAPIENTRY TessEdgeFlag(GLboolean, void*) {} // present so that only plain triangles come
void GLAPIENTRY TessVertex(void* Vertex, void* State) {
    // The vertex pointer is no address but the point's index plus one, so it is turned back into a
    // number and not dereferenced.
    static_cast<TTessState*>(State)->Triangles.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Vertex) - 1));
}
void GLAPIENTRY TessCombine(GLdouble Coords[3], void*[4], GLfloat[4], void** Out, void* State) {
    auto* s = static_cast<TTessState*>(State);
    // GLU asks for a new vertex where edges cross. Its number is the list's size after the append,
    // which is again index plus one.
    s->Points.emplace_back(Coords[0], Coords[1]);
    *Out = reinterpret_cast<void*>(uintptr_t(s->Points.size()));
}
void GLAPIENTRY TessError(GLenum, void* State) {
    // The error is just noted here; Tessellate looks at it once GLU has finished.
    static_cast<TTessState*>(State)->Failed = true;
}

// Triangulates the area inside the contours (non-zero winding).
bool Tessellate(const TZRL_GlyphContours& Contours, TTessState& State) {
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return false;
    using TCallback = void(GLAPIENTRY*)();
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TCallback>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<TCallback>(&TessEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TCallback>(&TessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TCallback>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TCallback>(&TessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TCallback>(&TessError));
    // Overlapping contours that run the same way merge into one area, while an inner contour
    // running the opposite way cuts a hole.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // The contours lie in the xy plane, so the normal is given and GLU need not work it out from
    // the points.
    gluTessNormal(tess, 0, 0, 1);
    std::vector<std::array<GLdouble, 3>> coords;
    size_t total = 0;
    for (const auto& c : Contours)
        total += c.size();
    // This reserve is required, not just faster: GLU may read the coordinates as late as
    // gluTessEndPolygon, so the array must not move while it grows. State.Points may move, because
    // GLU gets numbers for it and no pointers.
    coords.reserve(total);
    State.Points.reserve(total);
    gluTessBeginPolygon(tess, &State);
    for (const auto& contour : Contours) {
        gluTessBeginContour(tess);
        for (const QPointF& p : contour) {
            State.Points.push_back(p);
            coords.push_back({p.x(), p.y(), 0.0});
            // The size after the push is the new point's index plus one, the form TessVertex
            // expects.
            gluTessVertex(tess, coords.back().data(), reinterpret_cast<void*>(uintptr_t(State.Points.size())));
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    return !State.Failed && State.Triangles.size() % 3 == 0;
}

} // namespace letter_mesh

bool ZRL_BuildLetterMesh(const TZRL_GlyphContours& Contours, const TZRL_LetterMeshOptions& Options,
                         TZRL_LetterMesh& Mesh, QString& Error) {
    using namespace letter_mesh;
    // The mesh is reset before anything can fail, so after false it holds no vertices or indices
    // from an earlier letter.
    Mesh = TZRL_LetterMesh{};
    Mesh.Stride = Options.TangentFrame ? 72 : 48;
    TTessState tess;
    // A letter without contours, such as a blank, ends here as well, since it yields no triangles.
    if (!Tessellate(Contours, tess) || tess.Triangles.empty()) {
        Error = QStringLiteral("the outline gives no area");
        return false;
    }
    // The letter grows towards negative z: depth 0.1 puts the front cap at -0.1 and the back cap
    // at 0.
    const double front = -double(Options.Depth), back = 0.0;
    std::vector<TVertex> verts;
    std::vector<uint32_t> indices;
    // Caps: shared vertices per cap.
    for (int side = 0; side < 2; ++side) {
        const double z = side == 0 ? front : back;
        const TVec3 n{0, 0, side == 0 ? -1.0 : 1.0};
        // Both caps use the same point numbers, shifted by the vertices already there: with 10
        // points the front has 0 to 9 and the back 10 to 19.
        const uint32_t base = static_cast<uint32_t>(verts.size());
        for (const QPointF& p : tess.Points)
            verts.push_back({{p.x(), p.y(), z}, n});
        for (size_t t = 0; t + 2 < tess.Triangles.size(); t += 3) {
            uint32_t a = base + tess.Triangles[t], b = base + tess.Triangles[t + 1], c = base + tess.Triangles[t + 2];
            // The cross product shows which way the triangle faces, and two corners are swapped if
            // that is against the cap's normal. The triangle (0,0), (1,0), (0,1) gives +z, so it
            // stays as it is on the back cap and is turned on the front cap.
            const TVec3 cr = Cross(Sub(verts[b].P, verts[a].P), Sub(verts[c].P, verts[a].P));
            if (Dot(cr, n) < 0)
                std::swap(b, c);
            indices.insert(indices.end(), {a, b, c});
        }
    }
    // Side walls: the contours run with the filled area on their right, so
    // the outward normal is the left one. Curves (small bends) get smooth
    // normals, corners stay sharp.
    const double smooth = std::cos(40.0 * M_PI / 180.0);
    for (const auto& contour : Contours) {
        const size_t n = contour.size();
        if (n < 2)
            continue;
        std::vector<TVec3> segN(n);
        for (size_t i = 0; i < n; ++i) {
            // The modulo joins the last point to the first, so contours come without a repeated
            // start point.
            const QPointF d = contour[(i + 1) % n] - contour[i];
            // Left of a direction (dx, dy) is (-dy, dx): a segment running along +x gets the
            // normal (0, 1), with the filled area below it.
            segN[i] = Normalized(TVec3{-d.y(), d.x(), 0});
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const TVec3& cur = segN[i];
            const TVec3& prev = segN[(i + n - 1) % n];
            const TVec3& next = segN[j];
            // The dot product of two unit normals is the cosine of the bend. Below 40 degrees both
            // segments at a joint take the same averaged normal, so the shading runs on; a right
            // angle gives 0, and each keeps its own. This is why every segment gets four vertices
            // of its own.
            const TVec3 na = Dot(prev, cur) > smooth ? Normalized(TVec3{prev.x + cur.x, prev.y + cur.y, 0}) : cur;
            const TVec3 nb = Dot(cur, next) > smooth ? Normalized(TVec3{cur.x + next.x, cur.y + next.y, 0}) : cur;
            const TVertex af{{contour[i].x(), contour[i].y(), front}, na}, ab{{contour[i].x(), contour[i].y(), back}, na};
            const TVertex bf{{contour[j].x(), contour[j].y(), front}, nb}, bb{{contour[j].x(), contour[j].y(), back}, nb};
            // The winding follows the segment's own normal.
            TVertex a2 = af, b2 = bf, c2 = bb, d2 = ab;
            // With a positive depth, a segment along +x gives a cross product along -y against its
            // normal +y, so the second index order applies; a negative depth turns the sign and
            // selects the first. The segment's own normal is used, as the averaged ones lean to
            // the side.
            const TVec3 cr = Cross(Sub(b2.P, a2.P), Sub(c2.P, a2.P));
            const uint32_t base = static_cast<uint32_t>(verts.size());
            verts.insert(verts.end(), {a2, b2, c2, d2});
            if (Dot(cr, cur) >= 0)
                indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            else
                indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    }
    // Planar texture coordinates over the whole letter.
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    // At least one triangle exists by now, so the extreme start values are replaced by real
    // bounds.
    for (const auto& v : verts) {
        minX = std::min(minX, v.P.x);
        maxX = std::max(maxX, v.P.x);
        minY = std::min(minY, v.P.y);
        maxY = std::max(maxY, v.P.y);
    }
    const double w = maxX - minX, h = maxY - minY;
    Mesh.Vertices.assign(verts.size() * Mesh.Stride, 0);
    for (size_t i = 0; i < verts.size(); ++i) {
        const TVertex& v = verts[i];
        uint8_t* p = Mesh.Vertices.data() + i * Mesh.Stride;
        TVec3 n = v.N;
        // The length applies just to vertices with a tangent frame; 0 leaves the normals as they
        // were computed.
        if (Options.TangentFrame && Options.NormalLength != 0.0f) {
            n = Normalized(n);
            n = {n.x * Options.NormalLength, n.y * Options.NormalLength, n.z * Options.NormalLength};
        }
        const float pos[3] = {float(v.P.x), float(v.P.y), float(v.P.z)};
        const float nor[3] = {float(n.x), float(n.y), float(n.z)};
        std::memcpy(p, pos, 12);
        std::memcpy(p + 12, nor, 12);
        // u runs from 0 at the left edge to 1 at the right, and t from 0 at the top to 1 at the
        // bottom, because y grows upwards in the mesh. Depth plays no part, so a wall repeats the
        // edge's coordinates from front to back. A letter without width or height gets 0 instead
        // of a division by zero.
        const float u = w > 0 ? float((v.P.x - minX) / w) : 0.0f;
        const float t = h > 0 ? 1.0f - float((v.P.y - minY) / h) : 0.0f;
        // The same pair fills all three texture coordinate sets.
        const float uv[6] = {u, t, u, t, u, t};
        size_t texAt = 24;
        if (Options.TangentFrame) {
            // Tangent along growing u (x), made perpendicular to the normal;
            // binormal = normal x tangent.
            const TVec3 un = Normalized(v.N);
            TVec3 tan{1, 0, 0};
            const double d = Dot(tan, un);
            tan = {tan.x - un.x * d, tan.y - un.y * d, tan.z - un.z * d};
            // A wall facing along x leaves nothing of the x axis after the projection. The z axis
            // is perpendicular to such a normal and takes its place: normal (1, 0, 0) gets tangent
            // (0, 0, 1) and binormal (0, -1, 0).
            if (Dot(tan, tan) < 1e-12)
                tan = {0, 0, 1};
            tan = Normalized(tan);
            const TVec3 bin = Normalized(Cross(un, tan));
            const float tf[3] = {float(tan.x), float(tan.y), float(tan.z)};
            const float bf[3] = {float(bin.x), float(bin.y), float(bin.z)};
            std::memcpy(p + 24, tf, 12);
            std::memcpy(p + 36, bf, 12);
            // Tangent and binormal fill bytes 24 to 47, which moves the texture coordinates to 48.
            texAt = 48;
        }
        std::memcpy(p + texAt, uv, sizeof(uv));
    }
    Mesh.Indices = std::move(indices);
    return true;
}

// ---------------------------------------------------------------------------
// The face.

struct TZRL_FontFace::TPrivate {
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
};

TZRL_FontFace::TZRL_FontFace() : d(std::make_unique<TPrivate>()) {
    // A null library marks the failure; the constructor reports nothing, and Open later answers
    // with an error.
    if (FT_Init_FreeType(&d->Library) != 0)
        d->Library = nullptr;
}

TZRL_FontFace::~TZRL_FontFace() {
    // The face goes first: FT_Done_FreeType also destroys the library's remaining faces, so
    // freeing one afterwards would free it twice.
    if (d->Face)
        FT_Done_Face(d->Face);
    if (d->Library)
        FT_Done_FreeType(d->Library);
}

namespace letter_mesh {

// The file fontconfig offers for a face name (its best substitute when the
// system lacks the face).
QString MatchFontFile(const QString& Name, bool Bold, bool Italic) {
    if (!FcInit())
        return {};
    FcPattern* pattern = FcPatternCreate();
    const QByteArray family = Name.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Asks for outline fonts, but the match is a best fit and no guarantee, so Open tests the
    // opened face again.
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // Both substitutions have to run before FcFontMatch, which expects a pattern completed by
    // them.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString file;
    FcChar8* path = nullptr;
    // The path string belongs to the match, so it is copied into the QString before the pattern is
    // destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = QString::fromUtf8(reinterpret_cast<const char*>(path));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

} // namespace letter_mesh

bool TZRL_FontFace::Open(const QString& NameOrFile, bool Bold, bool Italic, QString& Error) {
    if (!d->Library) {
        Error = QStringLiteral("FreeType not available");
        return false;
    }
    // The earlier face is closed before the new one is tried, so a failed Open leaves the object
    // without a face.
    if (d->Face) {
        FT_Done_Face(d->Face);
        d->Face = nullptr;
    }
    QString file = NameOrFile;
    // An existing file wins over a face name. Bold and Italic steer just the fontconfig search and
    // have no effect on a file given by path.
    if (!QFileInfo(NameOrFile).isFile())
        file = letter_mesh::MatchFontFile(NameOrFile, Bold, Italic);
    if (file.isEmpty()) {
        Error = QStringLiteral("no font found for \"") + NameOrFile + QStringLiteral("\"");
        return false;
    }
    // Opens the first face in the file. The order of the tests matters, as the face may be read
    // only once FT_New_Face has succeeded. units_per_EM must not be 0 because GlyphContours
    // divides by it.
    if (FT_New_Face(d->Library, file.toLocal8Bit().constData(), 0, &d->Face) != 0 || !d->Face->units_per_EM ||
        !FT_IS_SCALABLE(d->Face)) {
        // A file that opened but holds no scalable outlines still has a face to release.
        if (d->Face)
            FT_Done_Face(d->Face);
        d->Face = nullptr;
        Error = QStringLiteral("cannot open the outline font file ") + file;
        return false;
    }
    FFileName = file;
    return true;
}

bool TZRL_FontFace::IsOpen() const {
    return d->Face != nullptr;
}

bool TZRL_FontFace::HasGlyph(char32_t Letter) const {
    // FreeType answers index 0 for a character the face does not map.
    return d->Face && FT_Get_Char_Index(d->Face, Letter) != 0;
}

TZRL_FontUnicodeRanges TZRL_FontFace::UnicodeRanges() const {
    TZRL_FontUnicodeRanges result;
    if (!d->Face || FT_Select_Charmap(d->Face, FT_ENCODING_UNICODE) != 0)
        return result;
    FT_UInt index = 0;
    // The character map lists its codes in rising order.
    for (FT_ULong code = FT_Get_First_Char(d->Face, &index); index != 0 && code <= 0xFFFF;
         code = FT_Get_Next_Char(d->Face, code, &index)) {
        // The loop ends at 0xFFFF, so the cast loses nothing.
        const auto letter = char16_t(code);
        // A code that directly follows the last range extends it, otherwise a new range begins:
        // 65, 66, 67, 97 give the ranges 65 to 67 and 97 to 97, with four glyphs counted.
        if (!result.Ranges.empty() && result.Ranges.back().Last + 1 == letter)
            result.Ranges.back().Last = letter;
        else
            result.Ranges.push_back({letter, letter});
        ++result.GlyphsSupported;
    }
    return result;
}

bool TZRL_FontFace::SetPixelHeight(int32_t PixelHeight) {
    // Width 0 tells FreeType to use the height for both directions.
    return d->Face && PixelHeight > 0 && FT_Set_Pixel_Sizes(d->Face, 0, FT_UInt(PixelHeight)) == 0;
}

int32_t TZRL_FontFace::AscenderPixels() const {
    // FreeType's metrics are in 1/64 pixel; adding 63 before the shift rounds up, so 650 (10.16
    // pixels) gives 11.
    return d->Face && d->Face->size ? int32_t((d->Face->size->metrics.ascender + 63) >> 6) : 0;
}

int32_t TZRL_FontFace::LineHeightPixels() const {
    if (!d->Face || !d->Face->size)
        return 0;
    // The descender is negative below the base line, hence the minus sign. Each part is rounded up
    // by itself, so that whole pixel rows above and below the base line hold it: 650 and -130 give
    // 11 + 3 = 14.
    return int32_t((d->Face->size->metrics.ascender + 63) >> 6) + int32_t((-d->Face->size->metrics.descender + 63) >> 6);
}

int32_t TZRL_FontFace::AdvancePixels(char32_t Letter) {
    const FT_UInt index = d->Face ? FT_Get_Char_Index(d->Face, Letter) : 0;
    if (!index || FT_Load_Glyph(d->Face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
        return 0;
    // Rounded to the nearest pixel, unlike the heights: 607 gives 9 and 608 gives 10. Loading
    // fills the face's single glyph slot and replaces the letter loaded before.
    return int32_t((d->Face->glyph->advance.x + 32) >> 6);
}

namespace letter_mesh {

// Collects an outline through FreeType's decomposition.
struct TOutlineSink {
    double Scale = 1.0;
    bool FlipY = false;
    double Deviation = 0.001; // in output units
    // The caller sets Path to keep true curves or Contours to get flattened polygons; the
    // callbacks serve whichever is present and return 0 so that FreeType goes on.
    QPainterPath* Path = nullptr;
    TZRL_GlyphContours* Contours = nullptr;
    QPointF Last;

    QPointF P(const FT_Vector* V) const {
        // Font outlines have y growing upwards, Qt's painting has it growing downwards.
        return QPointF(V->x * Scale, (FlipY ? -V->y : V->y) * Scale);
    }
    void Add(const QPointF& Q) {
        // Repeated points are dropped, as they would give segments without length and so without a
        // normal.
        if (Contours && (Contours->back().empty() || Contours->back().back() != Q))
            Contours->back().push_back(Q);
        Last = Q;
    }
    static int MoveTo(const FT_Vector* To, void* User) {
        auto* s = static_cast<TOutlineSink*>(User);
        const QPointF q = s->P(To);
        if (s->Path)
            s->Path->moveTo(q);
        // The new contour must exist before Add, which appends to the last one.
        if (s->Contours)
            s->Contours->emplace_back();
        s->Add(q);
        return 0;
    }
    static int LineTo(const FT_Vector* To, void* User) {
        auto* s = static_cast<TOutlineSink*>(User);
        const QPointF q = s->P(To);
        if (s->Path)
            s->Path->lineTo(q);
        s->Add(q);
        return 0;
    }
    // Uniform steps whose chord stays within the deviation.
    static int Steps(double SecondDifference, double Factor, double Deviation) {
        // The gap between curve and chord shrinks with the square of the step count, hence the
        // root. A second difference of 0.08 with factor 0.25 and deviation 0.001 gives the root of
        // 20, rounded up to 5 steps. At least one step is needed to reach the end point; the cap
        // of 64 limits the points even if the deviation is then exceeded.
        const double n = std::ceil(std::sqrt(SecondDifference * Factor / std::max(Deviation, 1e-6)));
        return int(std::clamp(n, 1.0, 64.0));
    }
    static int ConicTo(const FT_Vector* Control, const FT_Vector* To, void* User) {
        auto* s = static_cast<TOutlineSink*>(User);
        // The start point is the end of the previous piece and must be fetched before Add
        // overwrites Last.
        const QPointF p0 = s->Last, p1 = s->P(Control), p2 = s->P(To);
        if (s->Path)
            s->Path->quadTo(p1, p2);
        const QPointF dd = p0 - 2 * p1 + p2;
        const int n = Steps(std::hypot(dd.x(), dd.y()), 0.25, s->Deviation);
        // Starts at 1 because p0 is already stored; the last step has t = 1 and lands exactly on
        // p2. The loop also runs for a path, where it just carries Last forward.
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            s->Add(u * u * p0 + 2 * u * t * p1 + t * t * p2);
        }
        return 0;
    }
    static int CubicTo(const FT_Vector* C1, const FT_Vector* C2, const FT_Vector* To, void* User) {
        auto* s = static_cast<TOutlineSink*>(User);
        const QPointF p0 = s->Last, p1 = s->P(C1), p2 = s->P(C2), p3 = s->P(To);
        if (s->Path)
            s->Path->cubicTo(p1, p2, p3);
        // A cubic's second derivative runs linearly between 6a and 6b, so the larger of the two
        // bounds the bend; 6/8 is the factor 0.75, as 2/8 is 0.25 for the quadratic curve.
        const QPointF a = p0 - 2 * p1 + p2, b = p1 - 2 * p2 + p3;
        const int n = Steps(std::max(std::hypot(a.x(), a.y()), std::hypot(b.x(), b.y())), 0.75, s->Deviation);
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            s->Add(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
        }
        return 0;
    }
};

} // namespace letter_mesh

QPainterPath TZRL_FontFace::GlyphPath(char32_t Letter) {
    QPainterPath path;
    const FT_UInt index = d->Face ? FT_Get_Char_Index(d->Face, Letter) : 0;
    if (!index || FT_Load_Glyph(d->Face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0 ||
        d->Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return path;
    letter_mesh::TOutlineSink sink;
    // The loaded outline is in 1/64 pixel at the size set by SetPixelHeight. The path has its
    // origin on the base line, with the parts above it at negative y.
    sink.Scale = 1.0 / 64.0;
    sink.FlipY = true;
    sink.Path = &path;
    FT_Outline_Funcs funcs{};
    funcs.move_to = &letter_mesh::TOutlineSink::MoveTo;
    funcs.line_to = &letter_mesh::TOutlineSink::LineTo;
    funcs.conic_to = &letter_mesh::TOutlineSink::ConicTo;
    funcs.cubic_to = &letter_mesh::TOutlineSink::CubicTo;
    FT_Outline_Decompose(&d->Face->glyph->outline, &funcs, &sink);
    // Qt's default odd-even rule would leave holes where contours overlap; the winding rule fills
    // them, as the tessellator does for meshes.
    path.setFillRule(Qt::WindingFill);
    return path;
}

bool TZRL_FontFace::GlyphContours(char32_t Letter, float Deviation, TZRL_GlyphContours& Contours,
                                  TZRL_GlyphMetricsFloat& Metrics) {
    Contours.clear();
    Metrics = TZRL_GlyphMetricsFloat{};
    const FT_UInt index = d->Face ? FT_Get_Char_Index(d->Face, Letter) : 0;
    // Unscaled loading gives font units free of hinting, so the shape does not depend on the pixel
    // height.
    if (!index || FT_Load_Glyph(d->Face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0)
        return false;
    const double upem = d->Face->units_per_EM;
    FT_GlyphSlot g = d->Face->glyph;
    // Set before the outline is looked at, so a blank still has its advance: 1024 units in a 2048
    // unit em give 0.5.
    Metrics.gmfCellIncX = float(g->advance.x / upem);
    if (g->format != FT_GLYPH_FORMAT_OUTLINE)
        return true;
    letter_mesh::TOutlineSink sink;
    sink.Scale = 1.0 / upem;
    sink.Deviation = Deviation > 0 ? Deviation : 0.001;
    sink.Contours = &Contours;
    FT_Outline_Funcs funcs{};
    funcs.move_to = &letter_mesh::TOutlineSink::MoveTo;
    funcs.line_to = &letter_mesh::TOutlineSink::LineTo;
    funcs.conic_to = &letter_mesh::TOutlineSink::ConicTo;
    funcs.cubic_to = &letter_mesh::TOutlineSink::CubicTo;
    FT_Outline_Decompose(&g->outline, &funcs, &sink);
    // Closed polygons without the repeated start point; the filled area on
    // the right of each contour (outline fonts of the other orientation are
    // turned round).
    const bool reverse = FT_Outline_Get_Orientation(&g->outline) == FT_ORIENTATION_POSTSCRIPT;
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    for (auto& c : Contours) {
        // Outlines are closed by a return to the start; the mesh builder joins last and first
        // point itself, and a kept duplicate would give a segment without length.
        if (c.size() > 1 && c.front() == c.back())
            c.pop_back();
        // All contours are turned together, so holes still run against their outer contour.
        if (reverse)
            std::reverse(c.begin(), c.end());
        for (const QPointF& p : c) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    // Fewer than three points enclose no area.
    Contours.erase(std::remove_if(Contours.begin(), Contours.end(), [](const auto& c) { return c.size() < 3; }),
                   Contours.end());
    // Without contours the bounds still hold their start values, so box and origin stay 0. The
    // origin is the box's top left corner: x from 0.1 to 0.6 and y from -0.2 to 0.7 give a box of
    // 0.5 by 0.9 with origin (0.1, 0.7).
    if (!Contours.empty()) {
        Metrics.gmfBlackBoxX = float(maxX - minX);
        Metrics.gmfBlackBoxY = float(maxY - minY);
        Metrics.gmfptGlyphOrigin.x = float(minX);
        Metrics.gmfptGlyphOrigin.y = float(maxY);
    }
    return true;
}

} // namespace marlith
