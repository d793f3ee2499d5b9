// The surface font on the recording device with the fixture font: screen
// text (missing letters, line sizes, batches, shrunken letter textures),
// references, and the extruded 3D letters and their normals view.

#include "RenderTestSupport.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/fonts/ZRL_SurfaceFont.h"
#include "render/frame/ZRL_D3D_Renderer_MeshNormals.h"

#include <gtest/gtest.h>
#include <map>
#include <tuple>

using namespace marlith;
using namespace marlith::test;

namespace {

// Fonts built from one fixture file are set up on a recording device with InitDeviceObjects, and
// the tests then read the font's own measures and the device's list of calls instead of pixels.
// Setting up comes before any successful draw, and ClearCalls stands just before the draw to be
// counted, so that calls from setting up or from earlier draws do not mix in. The 2D tests count
// triangle batches and compare text sizes. The 3D tests read the letter meshes directly: Closed
// and FrontCapCovers need only vertices and indices, no device.
const QString FixtureFont = QStringLiteral(MARLITH_FIXTURES_DIR "/render/DejaVuSans.ttf");

// Fixes the arguments the tests do not vary. The 0.1f comes back in the 3D test as the depth of
// the letters, whose z runs from -0.1 to 0. Options decides the vertex layout: null gives 48 bytes
// per vertex, tangents and binormals give 72.
std::unique_ptr<TZRL_SurfaceFont> MakeFont(TZRL_SurfaceFontType Type, int32_t Height = 8,
                                           const TMesh_PostProcessing_Options* Options = nullptr) {
    return std::make_unique<TZRL_SurfaceFont>(FixtureFont, Height, fsBold, Type, 0.1f, 0.001f, false, Options);
}

// The batches drawn: primitive counts of the triangle lists.
std::vector<int> Batches(const gl::TFakeRenderDevice& Device) {
    std::vector<int> counts;
    // A recorded call is text such as "DrawPrimitive(4,0,952)". The part from the third comma
    // field on is "952)", and chopping one character leaves the number. The prefix also asks for
    // start vertex 0, so a batch drawn from elsewhere in the buffer would not be listed.
    for (const QString& line : Device.Calls())
        if (line.startsWith(QStringLiteral("DrawPrimitive(4,0,")))
            counts.push_back(line.section(QLatin1Char(','), 2).chopped(1).toInt());
    return counts;
}

TEST(SurfaceFont2D, MissingLettersAskForAReloadOthersDoNot) {
    auto device = std::make_shared<gl::TFakeRenderDevice>();
    auto font = MakeFont(sft2DTexture);
    ASSERT_EQ(font->InitDeviceObjects(device, false, QStringLiteral("AB")), S_OK);
    ASSERT_TRUE(font->Initialized());
    // Z is not loaded, yet no reload is expected: the character 0 before it is taken to end the
    // text. Blanks and line ends need no picture, so they do not count as missing either.
    const QString harmless[] = {QStringLiteral(" \n\r"), QString(QChar(0)) + QStringLiteral("Z"), QStringLiteral("AB")};
    for (const QString& text : harmless) {
        EXPECT_EQ(font->DrawText(0, 0, 0xFFFFFFFF, text, 0), S_OK);
        EXPECT_FALSE(font->NeedsReload_MissingCharacters()) << text.toStdString();
    }
    // Drops the batches of the "AB" draw above, which would otherwise make the check for an empty
    // batch list fail.
    device->ClearCalls();
    // Missing letters are no error: the draw returns S_OK, sets the flag for the caller and sends
    // no empty batch to the device.
    EXPECT_EQ(font->DrawText(0, 0, 0xFFFFFFFF, QStringLiteral("XY"), 0), S_OK);
    EXPECT_TRUE(font->NeedsReload_MissingCharacters());
    EXPECT_TRUE(Batches(*device).empty());
    // Building again with the text clears the request.
    ASSERT_EQ(font->InitDeviceObjects(device, false, QStringLiteral("ABXY")), S_OK);
    EXPECT_FALSE(font->NeedsReload_MissingCharacters());
}

TEST(SurfaceFont2D, LineFeedsGiveTheTextHeightAndTheWiderLineItsWidth) {
    auto device = std::make_shared<gl::TFakeRenderDevice>();
    auto font = MakeFont(sft2DTexture);
    ASSERT_EQ(font->InitDeviceObjects(device, false, QStringLiteral("AWi")), S_OK);
    // The height grows with each line feed, not with each line begun, so a text without one
    // reports 0 and "i\nAWW\n" reports two advances.
    font->DrawText(10, 10, 0xFFFFFFFF, QStringLiteral("AWi"), 0);
    EXPECT_EQ(font->LastTextHeight(), 0.0f);
    // LineHeight is a fraction of the texture height here. Multiplying by TextureHeight gives
    // texels, and dividing by TextScale undoes any shrinking of the letters, which leaves the
    // advance in screen units.
    const float advance = font->LineHeight() * float(font->TextureHeight()) / font->TextScale();
    EXPECT_GT(advance, 8.0f);
    // The narrow line comes first, so a width taken from the first line alone would fail. The two
    // draws below measure each line by itself for comparison.
    font->DrawText(10, 10, 0xFFFFFFFF, QStringLiteral("i\nAWW\n"), 0);
    EXPECT_FLOAT_EQ(font->LastTextHeight(), 2 * advance);
    const float wide = font->LastTextWidth();
    font->DrawText(10, 10, 0xFFFFFFFF, QStringLiteral("AWW\n"), 0);
    EXPECT_FLOAT_EQ(font->LastTextWidth(), wide);
    font->DrawText(10, 10, 0xFFFFFFFF, QStringLiteral("i\n"), 0);
    EXPECT_LT(font->LastTextWidth(), wide);
}

TEST(SurfaceFont2D, LongTextsAreDrawnInBatchesWithoutLosingLetters) {
    auto device = std::make_shared<gl::TFakeRenderDevice>();
    auto font = MakeFont(sft2DTexture);
    ASSERT_EQ(font->InitDeviceObjects(device, false, QStringLiteral("A")), S_OK);
    device->ClearCalls();
    EXPECT_EQ(font->DrawText(0, 0, 0xFFFFFFFF, QString(1500, QLatin1Char('A')), 0), S_OK);
    // Two triangles per letter make 3000 for 1500 letters. The first batch takes 2048, which is
    // 1024 letters, and the rest takes 952, which is 476 letters. A lost letter at the border
    // between batches would show in the sum.
    EXPECT_EQ(Batches(*device), (std::vector<int>{2048, 952}));
}

TEST(SurfaceFont2D, ASmallDeviceShrinksTheLettersButKeepsScreenSizes) {
    auto wide = std::make_shared<gl::TFakeRenderDevice>();
    auto font = MakeFont(sft2DTexture, 24);
    // The same font object is set up twice, first on a device with default limits for the
    // reference sizes, then on the small one. Its measures are replaced by the second set-up, so
    // the first ones are copied out before it.
    ASSERT_EQ(font->InitDeviceObjects(wide, false, ZRL_InfoFontCharacterSet()), S_OK);
    EXPECT_EQ(font->TextScale(), 1.0f);
    font->DrawText(0, 0, 0xFFFFFFFF, QStringLiteral("Wagen\n"), 0);
    const float width = font->LastTextWidth(), height = font->LastTextHeight();

    auto small = std::make_shared<gl::TFakeRenderDevice>();
    gl::TRenderDeviceInfo info;
    info.MaxTextureWidth = info.MaxTextureHeight = 200;
    small->SetInfo(info);
    ASSERT_EQ(font->InitDeviceObjects(small, false, ZRL_InfoFontCharacterSet()), S_OK);
    EXPECT_EQ(font->TextureWidth(), 200u);
    // 200/512 is about 0.39, and one further step of 0.9 would give about 0.35. The strict
    // comparison therefore demands at least one step beyond the plain ratio of the texture sizes.
    EXPECT_LT(font->TextScale(), 200.0f / 512.0f); // then 0.9 steps
    font->DrawText(0, 0, 0xFFFFFFFF, QStringLiteral("Wagen\n"), 0);
    // Screen sizes stay because they are divided by TextScale. Without that the text would shrink
    // to less than 0.4 of its width, far outside the 15 percent allowed for letters drawn at
    // another size.
    EXPECT_NEAR(font->LastTextWidth(), width, width * 0.15f);
    EXPECT_NEAR(font->LastTextHeight(), height, height * 0.15f);
}

TEST(SurfaceFont2D, NoDeviceNoFontNoText) {
    auto font = MakeFont(sft2DTexture);
    // Without a device the font stays unusable, and drawing afterwards answers E_FAIL instead of
    // reaching for a device that is not there.
    EXPECT_EQ(font->InitDeviceObjects(nullptr, false, QStringLiteral("A")), E_FAIL);
    EXPECT_FALSE(font->Initialized());
    EXPECT_EQ(font->DrawText(0, 0, 0, QStringLiteral("A"), 0), E_FAIL);
    auto device = std::make_shared<gl::TFakeRenderDevice>();
    auto missing = std::make_unique<TZRL_SurfaceFont>(QStringLiteral(MARLITH_FIXTURES_DIR "/render/none.ttf"), 8, 0,
                                                      sft2DTexture, 0.1f, 0.001f, false, nullptr);
    // A missing file is looked up as a face name: some font always answers.
    EXPECT_EQ(missing->InitDeviceObjects(device, false, QStringLiteral("A")), S_OK);
    // Shows that device objects did exist; without this the count of 0 after DeleteDeviceObjects
    // would prove nothing.
    EXPECT_EQ(device->LiveObjectCount() > 0, true);
    missing->DeleteDeviceObjects();
    EXPECT_EQ(device->LiveObjectCount(), 0);
}

TEST(SurfaceFont, ReleasingAnotherFontsVariableReleasesThatFont) {
    // The pointers leave their unique_ptr because the reference count owns the fonts in this test.
    // A unique_ptr kept beside it would delete a font a second time after its last release.
    TZRL_SurfaceFont* a = MakeFont(sft2DTexture).release();
    TZRL_SurfaceFont* b = MakeFont(sft2DTexture).release();
    TZRL_SurfaceFont* held = b->Reference_Add();
    EXPECT_EQ(b->ReferenceCount(), 2);
    // The call goes through a, but the variable holds b, so b's count must fall from 2 to 1. The
    // result is false because b still has a holder; the variable becomes null all the same.
    EXPECT_FALSE(a->Reference_ReleaseAndNil(held));
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(b->ReferenceCount(), 1);
    TZRL_SurfaceFont* none = nullptr;
    // A null variable is accepted and gives false. It must not count against a, whose single
    // reference is released only at the end, with true.
    EXPECT_FALSE(a->Reference_ReleaseAndNil(none));
    EXPECT_TRUE(b->Reference_ReleaseAndNil(b));
    EXPECT_EQ(b, nullptr);
    EXPECT_TRUE(a->Reference_ReleaseAndNil(a));
}

TEST(SurfaceFont, LetterListHoldsEachLetterOnceAndTheMeasuringLetter) {
    TZRL_SurfaceFont_LetterList list;
    // "BAB" gives A, B and the added measuring letter, so 3. The letters are in sorted order,
    // which is why index 0 is A although the text begins with B.
    EXPECT_EQ(list.Init_Letters(QStringLiteral("BAB")), 3);
    EXPECT_EQ(list.GetLetter(0), u'A');
    EXPECT_EQ(list.GetLetter(2), ZRL_SurfaceFont_MeasuringLetter);
    // An index one past the end gives the character 0, and an unknown letter gives a null pointer,
    // so callers have to test the result before using it.
    EXPECT_EQ(list.GetLetter(3), char16_t(0));
    EXPECT_EQ(list.GetLetterData(u'C'), nullptr);
    EXPECT_EQ(list.GetLetterData(0xFFFF), nullptr);
    ASSERT_NE(list.GetLetterData(u'B'), nullptr);
    EXPECT_EQ(list.GetLetterDataByIndex(1), list.GetLetterData(u'B'));
    // A second Init_Letters replaces the old letters. An empty text still leaves the measuring
    // letter, which the line height depends on.
    EXPECT_EQ(list.Init_Letters(QString()), 1);
}

// ---------------------------------------------------------------------------
// 3D letters.

using TEdgeKey = std::tuple<long, long, long, long, long, long>;

// Turns a coordinate into a whole number of 1e-5 steps, so that positions differing only by float
// rounding become the same map key. 0.1f gives 10000, and 0.0 and -0.0 both give 0.
long Q(float V) {
    return std::lround(double(V) * 1e5);
}

// Every edge of a closed surface is used once in each direction.
bool Closed(const TZRL_LetterMesh& M) {
    std::map<TEdgeKey, int> edges;
    // Writing t + 2 < size leaves out an incomplete last triangle and avoids size() - 2, which
    // would wrap round for an empty list. A mesh without triangles therefore counts as closed.
    for (size_t t = 0; t + 2 < M.Indices.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
            // Edges are compared by position, not by index, so vertices at the same place under
            // different indices still join their triangles. The remainder leads from the third
            // corner back to the first.
            const TD3DVector a = M.Position(M.Indices[t + e]), b = M.Position(M.Indices[t + (e + 1) % 3]);
            ++edges[{Q(a.x), Q(a.y), Q(a.z), Q(b.x), Q(b.y), Q(b.z)}];
        }
    // The counts must match too: an edge that runs twice one way needs two runs the other way. A
    // hole leaves an edge without its opposite, and a triangle wound the wrong way repeats a
    // direction.
    for (const auto& [k, n] : edges) {
        auto [ax, ay, az, bx, by, bz] = k;
        auto back = edges.find({bx, by, bz, ax, ay, az});
        if (back == edges.end() || back->second != n)
            return false;
    }
    return true;
}

bool FrontCapCovers(const TZRL_LetterMesh& M, float X, float Y) {
    for (size_t t = 0; t + 2 < M.Indices.size(); t += 3) {
        const TD3DVector a = M.Position(M.Indices[t]), b = M.Position(M.Indices[t + 1]), c = M.Position(M.Indices[t + 2]);
        // The front lies at z = -0.1 and the back at 0, so halfway, at -0.05, the two can be told
        // apart. Side walls have corners on both and are left out together with the back cap.
        if (a.z > -0.05f || b.z > -0.05f || c.z > -0.05f)
            continue;
        auto side = [&](const TD3DVector& P, const TD3DVector& R) {
            // The sign tells on which side of the line from P to R the point lies. For P (0,0), R
            // (1,0) and the point (0.2,0.5) it is 1 * 0.5 - 0 * 0.2 = 0.5, the positive side.
            return (R.x - P.x) * (Y - P.y) - (R.y - P.y) * (X - P.x);
        };
        const float s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
        // Three equal signs mean inside, whichever way the triangle is wound. A 0 fits both cases,
        // so a point on an edge shared by two triangles is not missed.
        if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0))
            return true;
    }
    return false;
}

TEST(SurfaceFont3D, LettersAreClosedMatchTheirBoxesAndKeepTheirHoles) {
    auto device = std::make_shared<gl::TFakeRenderDevice>();
    auto font = MakeFont(sft3DMesh);
    ASSERT_EQ(font->InitDeviceObjects(device, false, QStringLiteral("AO ")), S_OK);
    EXPECT_FALSE(font->Initialized()); // the 3D kind draws only in 3D
    for (char16_t letter : {u'A', u'O'}) {
        SCOPED_TRACE(char(letter));
        const TZRL_SurfaceFontLetterData* data = font->Letters().GetLetterData(letter);
        ASSERT_TRUE(data && data->F3DLetterMesh);
        const TZRL_LetterMesh& mesh = *data->F3DLetterMesh;
        EXPECT_EQ(mesh.Stride, 48u);
        EXPECT_TRUE(Closed(mesh));
        // The bounds start inverted, so the first vertex sets both ends of each range.
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, minZ = 1e9f, maxZ = -1e9f;
        for (uint32_t i = 0; i < mesh.NumVertices(); ++i) {
            const TD3DVector p = mesh.Position(i);
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
        }
        const TZRL_GlyphMetricsFloat& m = data->F3DLetterMeshMetrics;
        // The metrics' origin is the upper left corner of the black box: x is the smallest x, y
        // the largest y, and the box reaches down from there. Text layout relies on metrics and
        // mesh agreeing.
        EXPECT_NEAR(minX, m.gmfptGlyphOrigin.x, 1e-5);
        EXPECT_NEAR(maxX - minX, m.gmfBlackBoxX, 1e-5);
        EXPECT_NEAR(maxY, m.gmfptGlyphOrigin.y, 1e-5);
        EXPECT_NEAR(maxY - minY, m.gmfBlackBoxY, 1e-5);
        EXPECT_NEAR(minZ, -0.1f, 1e-6);
        EXPECT_NEAR(maxZ, 0.0f, 1e-6);
        EXPECT_GT(m.gmfBlackBoxY, 0.6f); // em units
        EXPECT_LT(m.gmfBlackBoxY, 0.8f);
    }
    const TZRL_SurfaceFontLetterData* o = font->Letters().GetLetterData(u'O');
    const TZRL_GlyphMetricsFloat& m = o->F3DLetterMeshMetrics;
    // The middle of the box: half the width to the right of the origin, and half the height below
    // it, hence the minus.
    const float cx = m.gmfptGlyphOrigin.x + m.gmfBlackBoxX / 2, cy = m.gmfptGlyphOrigin.y - m.gmfBlackBoxY / 2;
    EXPECT_FALSE(FrontCapCovers(*o->F3DLetterMesh, cx, cy)); // the hole
    EXPECT_TRUE(FrontCapCovers(*o->F3DLetterMesh, m.gmfptGlyphOrigin.x + 0.02f, cy)); // the ring
    // The blank advances but has no mesh; the measuring letter sets the line.
    const TZRL_SurfaceFontLetterData* blank = font->Letters().GetLetterData(u' ');
    EXPECT_EQ(blank->F3DLetterMesh, nullptr);
    EXPECT_GT(blank->F3DLetterMeshMetrics.gmfCellIncX, 0.2f);
    const TZRL_SurfaceFontLetterData* bar = font->Letters().GetLetterData(ZRL_SurfaceFont_MeasuringLetter);
    // Line height and base line come from the measuring letter, not from the letters loaded. It is
    // taller than 1 em, while the capitals above stay below 0.8, so line spacing does not change
    // with the text.
    EXPECT_FLOAT_EQ(font->LineHeight(), bar->F3DLetterMeshMetrics.gmfBlackBoxY);
    EXPECT_FLOAT_EQ(font->FontBaseLine_Y(), bar->F3DLetterMeshMetrics.gmfptGlyphOrigin.y);
    EXPECT_GT(font->LineHeight(), 1.0f);
}

TEST(SurfaceFont3D, AFailingLetterIsSkippedNotTheFont) {
    auto device = std::make_shared<gl::TFakeRenderDevice>();
    auto font = MakeFont(sft3DMesh);
    // U+E000 has no glyph and comes last in the list.
    ASSERT_EQ(font->InitDeviceObjects(device, false, QString::fromUtf8("A\uE000")), S_OK);
    EXPECT_NE(font->Letters().GetLetterData(u'A')->F3DLetterMesh, nullptr);
    // The letter keeps its entry in the list and only its mesh stays null. Code that walks the
    // letters has to test the mesh, as for the blank.
    EXPECT_EQ(font->Letters().GetLetterData(0xE000)->F3DLetterMesh, nullptr);
    // A device that makes no buffers at all fails the font.
    auto broken = std::make_shared<gl::TFakeRenderDevice>();
    broken->ScriptResult(QStringLiteral("CreateBuffer"), E_OUTOFMEMORY, 100);
    // The font was working on another device before. Failing here must also give back whatever was
    // already created on the broken device, so its live count ends at 0.
    EXPECT_EQ(font->InitDeviceObjects(broken, false, QStringLiteral("AB")), E_FAIL);
    EXPECT_EQ(broken->LiveObjectCount(), 0);
}

TEST(SurfaceFont3D, TextDrawsOneMeshPerLetter) {
    auto device = std::make_shared<gl::TFakeRenderDevice>();
    auto font = MakeFont(sft3DMesh);
    EXPECT_EQ(font->Render3DText(QStringLiteral("AB"), 0, nullptr, false, 1.0f), E_FAIL);
    ASSERT_EQ(font->InitDeviceObjects(device, false, QStringLiteral("AB")), S_OK);
    device->ClearCalls();
    // Only A and B have meshes, so two draws are expected. The blank and the unloaded C are passed
    // over, and the result is still S_OK.
    EXPECT_EQ(font->Render3DText(QStringLiteral("AB C"), 0, nullptr, false, 1.0f), S_OK);
    EXPECT_EQ(device->CallCount(QStringLiteral("DrawIndexedPrimitive")), 2);
    const auto& l = font->Letters();
    EXPECT_EQ(font->LastDraw_NumFaces(),
              l.GetLetterData(u'A')->F3DLetterMesh->NumFaces() + l.GetLetterData(u'B')->F3DLetterMesh->NumFaces());
    EXPECT_TRUE(font->NeedsReload_MissingCharacters()); // C
}

TEST(SurfaceFont3D, NormalsViewLinesAndColours) {
    TMesh_PostProcessing_Options ntb;
    ntb.Enable_Tangents_Binormals = true;
    for (const TMesh_PostProcessing_Options* options : {static_cast<TMesh_PostProcessing_Options*>(nullptr), &ntb}) {
        auto device = std::make_shared<gl::TFakeRenderDevice>();
        auto font = MakeFont(sft3DMesh, 8, options);
        ASSERT_EQ(font->InitDeviceObjects(device, false, QStringLiteral("A")), S_OK);
        const TZRL_LetterMesh& mesh = *font->Letters().GetLetterData(u'A')->F3DLetterMesh;
        // The vertex data are raw bytes, so the class has to match the stride, or normals would be
        // read from the wrong offsets.
        const auto klass = mesh.Stride == 72 ? vdc3DMeshVertexNTB : vdcD3DVertex;
        EXPECT_EQ(mesh.Stride, options ? 72u : 48u);
        const auto passes = ZRL_MeshNormalLines(mesh.Vertices.data(), mesh.NumVertices(), klass, 1.0f);
        ASSERT_EQ(passes.size(), options ? 3u : 1u);
        // Positions of the colour bytes in an ARGB value. The size check above keeps k below 3,
        // the length of this array.
        const uint32_t shifts[3] = {8, 0, 16}; // green, blue, red
        for (size_t k = 0; k < passes.size(); ++k) {
            // Each vertex gives one line, stored as two end points.
            EXPECT_EQ(passes[k].Lines.size(), 2u * mesh.NumVertices());
            EXPECT_EQ(passes[k].Ambient >> 24, 64u);
            EXPECT_EQ((passes[k].Ambient >> shifts[k]) & 0xFF, 255u);
        }
        // A normal line runs 0.05 along the (unit) normal.
        const TD3DVector a = passes[0].Lines[0], b = passes[0].Lines[1];
        EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y, b.z - a.z), 0.05, 1e-5);
        // Above 1 the bytes saturate instead of spilling.
        const auto bright = ZRL_MeshNormalLines(mesh.Vertices.data(), mesh.NumVertices(), klass, 8.0f);
        // At brightness 1 the alpha is 64 and the pass colour 255. Times 8 these are 512 and 2040,
        // both held at 255, which gives 0xFF00FF00 for the green pass.
        EXPECT_EQ(bright[0].Ambient, 0xFF00FF00u);
        EXPECT_TRUE(ZRL_MeshNormalLines(mesh.Vertices.data(), mesh.NumVertices(), vdcNone, 1.0f).empty());
        // No vertices is not a failure but S_FALSE, the answer for nothing to draw.
        EXPECT_EQ(ZRL_RenderMeshNormals(nullptr, *device, mesh.Vertices.data(), 0, klass, nullptr, 1.0f), S_FALSE);
        device->ClearCalls();
        EXPECT_EQ(font->Render3DText(QStringLiteral("A"), 0, nullptr, true, 1.0f), S_OK);
        // One letter with its normals shown makes one call per pass: 1 for the plain layout, 3
        // with tangents and binormals.
        EXPECT_EQ(device->CallCount(QStringLiteral("DrawPrimitiveUP")), int(passes.size()));
    }
}

} // namespace
