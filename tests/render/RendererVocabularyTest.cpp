// The render vocabulary: name lists, presets, the modifier-image source
// table and the option tables, whose texts and values are stored and shown.

#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"

#include <gtest/gtest.h>

using namespace marlith;

namespace {

// Row 0 stands apart as the source entry and is checked by itself. From row 1 on the index is the
// exponent of the edge length, so a row added or dropped in the middle would make every later
// stored index mean another size.
TEST(RenderVocabulary, TextureFieldSizesRunFromSourceToLargest) {
    EXPECT_EQ(TextureFieldSizeTable[0].Descr, QStringLiteral(" Source"));
    EXPECT_EQ(TextureFieldSizeTable[0].Param, 1);
    EXPECT_EQ(TextureFieldSizeTable[1].Descr, QStringLiteral(" 2 x 2"));
    EXPECT_EQ(TextureFieldSizeTable[9].Descr, QStringLiteral(" 512 x 512"));
    EXPECT_EQ(TextureFieldSizeTable[9].Param, 512);
    EXPECT_EQ(TextureFieldSizeTable[15].Descr, QStringLiteral(" 32768 x 32768"));
    for (size_t k = 1; k < TextureFieldSizeTable.size(); ++k) {
        // Row 9 must hold 1 << 9 = 512 and row 15 must hold 1 << 15 = 32768, the same numbers as
        // in their texts.
        EXPECT_EQ(TextureFieldSizeTable[k].Param, 1 << k) << k;
        EXPECT_EQ(TextureFieldSizeTable[k].CapsVal, 1) << k;
        EXPECT_TRUE(TextureFieldSizeTable[k].Supported) << k;
    }
}

// Stored row indices select these device values and texts.
TEST(RenderVocabulary, StoredRowsMapToDeviceValues) {
    using K = TZRL_D3DParameterKind;
    // One expectation: the table, the stored index and what that row must give. Text doubles as
    // the failure message, so a broken row can be told from its neighbours.
    struct Row {
        K Kind;
        int Index;
        int32_t Param;
        int32_t CapsVal;
        const char* Text;
    };
    // The index is a position and not the device value: D3DBLEND_ONE is 2 but sits in row 1, and
    // texture argument row 3 gives 0x30 while row 4 gives 1. The kind matters as well, since row 2
    // is DESTCOLOR for the source blend and SRCCOLOR for the destination blend. Reordering a table
    // would therefore change what saved projects draw.
    const Row rows[] = {
        {K::BlendSource, 1, D3DBLEND_ONE, 2, "  ONE"},
        {K::BlendSource, 2, D3DBLEND_DESTCOLOR, 256, "  DST_COLOR"},
        {K::BlendSource, 8, D3DBLEND_SRCALPHASAT, 1024, "  SRC_ALPHA_SATURATE"},
        {K::BlendDest, 5, D3DBLEND_INVSRCALPHA, 32, "  ONE_MINUS_SRC_ALPHA"},
        {K::BlendDest, 2, D3DBLEND_SRCCOLOR, 4, "  SRC_COLOR"},
        {K::AlphaFunc, 3, D3DCMP_GREATER, 16, "  GREATER"},
        {K::AlphaFunc, 7, D3DCMP_NOTEQUAL, 32, "  NOTEQUAL"},
        {K::DepthFunc, 1, D3DCMP_ALWAYS, 128, "  ALWAYS"},
        {K::DepthFunc, 4, D3DCMP_LESSEQUAL, 8, "  LEQUAL"},
        {K::TexFilterMIN, 1, D3DTEXF_LINEAR, 512, "  LINEAR"},
        {K::TexFilterMIN, 3, 6, 1024, "  PYRAMIDALQUAD"},
        {K::TexFilterMAG, 2, D3DTEXF_ANISOTROPIC, 67108864, "  ANISOTROPIC"},
        {K::TexFilterMIP, 0, D3DTEXF_NONE, 16777216, "  NONE"},
        {K::TexFilterMIP, 2, 2, 131072, "  TRILINEAR"},
        {K::TexAddress, 2, D3DTADDRESS_CLAMP, 4, "  CLAMP"},
        {K::TexAddress, 4, D3DTADDRESS_MIRRORONCE, 2, "  MIRRORonce"},
        {K::TexOp, 3, 4, 8, "  MODULATE"},
        {K::TexOp, 23, 24, 1 << 23, "  DOTPRODUCT3"},
        {K::TexArg, 0, 0, 1, "  DIFFUSE"},
        {K::TexArg, 3, 0x30, 1, "  DIFFUSE COMP. ALPHAREP"},
        {K::TexArg, 4, 1, 1, "  CURRENT"},
        {K::TexArg, 8, 2, 1, "  TEXTURE"},
        {K::TexArg, 13, 0x13, 1, "  TFACTOR COMPLEMENT"},
    };
    for (const Row& r : rows) {
        // No row expects -7, so a lookup that reports success without writing its result still
        // fails the comparison.
        int32_t value = -7;
        // ASSERT ends the test at a refused row, because the value compared next would have no
        // meaning.
        ASSERT_TRUE(ZRL_D3DParameterValue(r.Kind, r.Index, value)) << r.Text;
        EXPECT_EQ(value, r.Param) << r.Text;
    }
    // Texts and capability bits, read straight from the tables.
    EXPECT_EQ(BlendFuncSourceTable[1].Descr, QStringLiteral("  ONE"));
    EXPECT_EQ(BlendFuncDestTable[5].Descr, QStringLiteral("  ONE_MINUS_SRC_ALPHA"));
    EXPECT_EQ(AlphaFuncTable[3].Descr, QStringLiteral("  GREATER"));
    EXPECT_EQ(DepthFuncTable[1].CapsVal, 128);
    EXPECT_EQ(TexFilterMAGTable[2].CapsVal, 67108864);
    EXPECT_EQ(TexAddressTable[4].Descr, QStringLiteral("  MIRRORonce"));
    EXPECT_EQ(TexOpTable[23].CapsVal, 1 << 23);
    EXPECT_EQ(TexArgTable[3].Descr, QStringLiteral("  DIFFUSE COMP. ALPHAREP"));
    EXPECT_EQ(TexArgTable[13].Descr, QStringLiteral("  TFACTOR COMPLEMENT"));
    // 196608 is 3 << 16, or 0x30000, the Direct3D flag for a camera space reflection vector. It
    // lies above the low 16 bits, which Direct3D keeps for the index of the coordinate set.
    EXPECT_EQ(TexCoordOpTable[4].Param2, 196608);
    EXPECT_EQ(TexCoordOpTable[4].Descr, QStringLiteral("  CAMERASPACEREFLECTIONVECTOR (no modifiers)"));
    EXPECT_EQ(TexCoordOpTable[0].Descr, QStringLiteral("  Software (standard)"));
    // The drawing code's names reach the same rows.
    EXPECT_EQ(&SourceBlendParams, &BlendFuncSourceTable);
    // Addresses are compared, not contents: both names must be the same object, so that an edited
    // row cannot differ between the stored and the drawing view.
    EXPECT_EQ(&TexCoordOpParams, &TexCoordOpTable);
}

// A damaged file's index never reads past a table.
TEST(RenderVocabulary, IndicesOutsideATableAreRefused) {
    using K = TZRL_D3DParameterKind;
    // The kinds are listed by hand, so a new kind is covered only once it is added here.
    for (K kind : {K::TextureFieldSize, K::BlendSource, K::BlendDest, K::AlphaFunc, K::DepthFunc, K::TexFilterMIN,
                   K::TexFilterMAG, K::TexFilterMIP, K::TexAddress, K::TexOp, K::TexArg, K::TexCoordOp}) {
        int32_t value = 77;
        const int32_t count = ZRL_D3DParameterCount(kind);
        EXPECT_GT(count, 0);
        // The last valid index is count - 1. This call succeeds and overwrites value, which is why
        // 77 is put back before the refusals.
        EXPECT_TRUE(ZRL_D3DParameterValue(kind, count - 1, value));
        value = 77;
        EXPECT_FALSE(ZRL_D3DParameterValue(kind, count, value));
        EXPECT_FALSE(ZRL_D3DParameterValue(kind, -1, value));
        // The low 32 bits of 1 << 40 are all zero. An index narrowed to 32 bits before the range
        // check would become 0 and be accepted, so the check has to be made on the full 64 bits.
        EXPECT_FALSE(ZRL_D3DParameterValue(kind, int64_t(1) << 40, value));
        // A refused lookup leaves the caller's variable alone, so a default set beforehand
        // survives all three calls.
        EXPECT_EQ(value, 77);
    }
}

// Enum constants and plain numbers are both used as positions in the lists, so an enum and its
// name list must keep the same order. The texts are compared exactly, spaces and punctuation
// included.
TEST(RenderVocabulary, NameListsKeepTheirTexts) {
    EXPECT_EQ(ZRL_NameOf(HeadEyeTypeNames, etStereo3DRightEye), QStringLiteral("Right eye"));
    EXPECT_EQ(ZRL_NameOf(MultisampleTypeNames, 0), QStringLiteral("MULTISAMPLE_NONE"));
    EXPECT_EQ(ZRL_NameOf(MultisampleTypeNames, 1), QStringLiteral("MULTISAMPLE_NONMASKABLE"));
    EXPECT_EQ(ZRL_NameOf(MultisampleTypeNames, 16), QStringLiteral("MULTISAMPLE_16_SAMPLES"));
    EXPECT_EQ(ZRL_NameOf(RotationOrderNames, roYZX), QStringLiteral("Y Z X"));
    EXPECT_EQ(ZRL_NameOf(DrawFillModeNames, dfmTextured), QStringLiteral("Solid (Standard)"));
    EXPECT_EQ(ZRL_NameOf(ModifierImageTargetNames, mitTex1UV), QStringLiteral("Mask 1 texture XY"));
    EXPECT_EQ(ZRL_NameOf(FogTypeNames, ftEXP2), QStringLiteral("Exponetial2-fog"));
    EXPECT_EQ(ZRL_NameOf(MultiheadVisibilityNames, mvDirectLeftEye), QStringLiteral("Direct: Left eye"));
    // The number in brackets belongs to the text, so an entry lost or added earlier in the list
    // shows up here as a different number.
    EXPECT_EQ(ZRL_NameOf(ShaderVarNames, svtFloat_HIGH), QStringLiteral("fShaderVar[29]"));
    EXPECT_EQ(ZRL_NameOf(ShaderVarNames, svtColorA0), QStringLiteral("colorShaderVar[0]"));
    EXPECT_EQ(ZRL_NameOf(ShaderVarNames, svtFloatShaderlight_HIGH), QStringLiteral("fShaderlightVar[19]"));
    EXPECT_EQ(ZRL_NameOf(ColormanagementCalculationModeNames, cmssMixed), QStringLiteral("Mixed (def.)"));
    EXPECT_EQ(ZRL_NameOf(RenderAPILongNames, rAPI_Direct3D11), QStringLiteral("Direct3D11 ( NO! )"));
    EXPECT_EQ(ZRL_NameOf(RenderAPINames, rAPI_Direct3D9_Ex), QStringLiteral("D3D9EX"));
    EXPECT_EQ(ZRL_NameOf(ViewportAdjustmentNames, 8), QStringLiteral("Right / Bottom"));
    EXPECT_EQ(ZRL_NameOf(PresetModeNames, 1), QStringLiteral("Automatic: Left -> Right (Top -> Down)"));
    EXPECT_EQ(ZRL_NameOf(SoftedgeMaskMeshCalcTypeNames, 0), QStringLiteral("Constant (DONT use this here!)"));
    EXPECT_EQ(ZRL_NameOf(ResourceManagerElementTypeNames, etVertexbuffer), QStringLiteral("V"));
    EXPECT_EQ(ZRL_NameOf(LoadObjectOperatorNames, 1), QStringLiteral("*"));
    // Index 4 lies past the last fog name and -1 before the first. Both answer with an empty
    // string instead of reading outside the list.
    EXPECT_EQ(ZRL_NameOf(FogTypeNames, 4), QString());
    EXPECT_EQ(ZRL_NameOf(FogTypeNames, -1), QString());
}

TEST(RenderVocabulary, AspectRatioPresetsAndModifierSources) {
    EXPECT_EQ(AspectRatioPresets[0].Description, QStringLiteral("1     (1:1 Quadratic)"));
    // The ratio must be the full double quotient. The 1.777 in the text is cut short and would
    // fail this comparison if it were stored as the value.
    EXPECT_DOUBLE_EQ(AspectRatioPresets[5].AspectRatio, 16.0 / 9.0);
    EXPECT_EQ(AspectRatioPresets[5].Description, QStringLiteral("1.777 (16:9)"));
    EXPECT_DOUBLE_EQ(AspectRatioPresets[7].AspectRatio, 7.0 / 3.0);

    const TModifierImageSourceData& image = ModifierImageSourceTable[misXYZImageYZ];
    EXPECT_EQ(image.Descr, QStringLiteral("Transformation: XYZ-Image (YZX)"));
    EXPECT_EQ(image.ModType, mtTransformation);
    EXPECT_EQ(image.DataIndex2, 67);
    EXPECT_EQ(image.DataIndexes2[2], 66);
    const TModifierImageSourceData& pipe = ModifierImageSourceTable[misXZPipeZ];
    EXPECT_EQ(pipe.AssignedXYZCoord[2], -1);
    EXPECT_EQ(pipe.Q_Offset2[2], 4);
    // With the offset 4 checked above, the highest float read from a start of 27 is 27 + 4 = 31.
    // The loop below applies the same sum to every row: with an offset of 4, the largest start
    // that still fits into 75 floats is 70.
    EXPECT_EQ(pipe.DataIndexes2[1], 27);
    const TModifierImageSourceData& explode = ModifierImageSourceTable[misXYZExplodeQuaders];
    EXPECT_EQ(explode.Descr, QStringLiteral("Manipulation: XYZ-Quader-Explosion"));
    EXPECT_EQ(explode.ModType, mtManipulation);
    EXPECT_EQ(explode.RefDataIndex, 4);
    // Every lookup (first float of an axis plus a corner's offset) stays
    // inside the 75 floats of the per-triangle coordinate data.
    for (const TModifierImageSourceData& row : ModifierImageSourceTable)
        for (int32_t index : row.DataIndexes2)
            EXPECT_LT(index + row.Q_Offset2[2], 75) << row.Descr.toStdString();
}

} // namespace
