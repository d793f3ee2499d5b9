// The scene devices' status records, the initial records they start from and
// the modifier-image identifier maps.

#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"

#include <gtest/gtest.h>

using namespace marlith;

namespace {

// The expected numbers are written out because identifiers are stored values. Reordering the enums
// may change positions, but misXYZImageXYZ must still map to 18 and 18 back to it, or records
// saved earlier would select another image.
TEST(DeviceStatus, ModifierSourceIdentifiersAreStoredNotPositions) {
    EXPECT_EQ(ModifierImageSourceToID(misXYZImageXYZ), 18);
    // Starts at a different value from the expected one, so the comparison below passes only if
    // the lookup wrote its output.
    TModifierImageSource source = misVertexPos;
    ASSERT_TRUE(ModifierImageSourceFromIDValue(18, source));
    EXPECT_EQ(source, misXYZImageXYZ);
    EXPECT_EQ(ModifierImageSourceToID(misXZPipeXZ), 5);
    EXPECT_EQ(ModifierImageSourceToID(misXYZExplodeQuaders), 23);
    EXPECT_EQ(ModifierImageTargetToID(mitTex2UV), 15);
}

TEST(DeviceStatus, EveryIdentifierRoundTrips) {
    // Goes from position to identifier and back. Two values sharing an identifier would fail here,
    // since the reverse lookup can return only one of them. The position is streamed into each
    // lookup failure to name the broken entry.
    for (int v = 0; v < ModifierImageSourceCount; ++v) {
        const int32_t id = ModifierImageSourceToID(TModifierImageSource(v));
        TModifierImageSource back = misVertexPos;
        ASSERT_TRUE(ModifierImageSourceFromIDValue(id, back)) << v;
        EXPECT_EQ(int(back), v);
    }
    for (int v = 0; v < ModifierImageTargetCount; ++v) {
        const int32_t id = ModifierImageTargetToID(TModifierImageTarget(v));
        TModifierImageTarget back = mitPosX;
        ASSERT_TRUE(ModifierImageTargetFromIDValue(id, back)) << v;
        EXPECT_EQ(int(back), v);
    }
    // A stored identifier outside the map reads as nothing.
    TModifierImageSource source = misXZBallZ;
    // 23 is a mapped identifier, as checked above, and 24 is not. A refused lookup returns false
    // and leaves the output alone, so source keeps the value it had before both calls.
    EXPECT_FALSE(ModifierImageSourceFromIDValue(24, source));
    EXPECT_FALSE(ModifierImageSourceFromIDValue(-1, source));
    EXPECT_EQ(source, misXZBallZ);
}

// The start-up check catches an identifier table that lost an entry or
// gained a duplicate.
TEST(DeviceStatus, InverseMapRefusesAnEditedTable) {
    // IDs[v] is the identifier given to value v. A table is good when it is a permutation of 0 to
    // 3: each identifier in range and used exactly once.
    struct Case {
        std::array<int32_t, 4> IDs;
        bool Good;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, true},
        {{3, 0, 2, 1}, true},
        {{0, 1, 1, 3}, false}, // 2 has no value
        {{0, 1, 2, 4}, false}, // beyond the range
        {{0, -1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        // The inverse is indexed by identifier and holds the value that carries it. For {3, 0, 2,
        // 1} it becomes {1, 3, 2, 0}: identifier 0 sits at position 1, identifier 1 at position 3,
        // and so on. It is read only for good tables; after a refusal its contents are not relied
        // upon.
        std::array<int32_t, 4> from{};
        EXPECT_EQ(BuildModifierImageIDInverse(c.IDs.data(), 4, from.data()), c.Good);
        if (!c.Good)
            continue;
        for (int id = 0; id < 4; ++id)
            EXPECT_EQ(c.IDs[size_t(from[size_t(id)])], id);
    }
}

TEST(DeviceStatus, InitialRecords) {
    EXPECT_EQ(InitialGlobalDeviceStatus.S.VideoDeviceToShow, -999999);

    EXPECT_EQ(InitialFogDeviceStatus.FogType, ftNone);
    EXPECT_FLOAT_EQ(InitialFogDeviceStatus.Density, 1.0f);
    EXPECT_FLOAT_EQ(InitialFogDeviceStatus.StartPos, 1.0f);
    EXPECT_FLOAT_EQ(InitialFogDeviceStatus.EndPos, 10.0f);

    const TQuovanta_SceneDeviceStatus& scene = InitialCompleteSceneDeviceStatus.S;
    EXPECT_NEAR(scene.Camera.Camera.Pos.z, -2.0054, 1e-4);
    EXPECT_FLOAT_EQ(scene.FadeParametersStatus.ViewingAngle, 28.0f);
    EXPECT_FLOAT_EQ(scene.Camera.Camera_Matrix.m[3][3], 1.0f);
    EXPECT_EQ(scene.Camera.Camera_QrY, (TD3DQuaternion{0, 1, 0, 0}));
    // SPtr must refer to the S of the same record, so the address is compared and not the
    // contents.
    EXPECT_EQ(InitialCompleteSceneDeviceStatus.SPtr, &InitialCompleteSceneDeviceStatus.S);

    EXPECT_EQ(InitialLightDeviceStatus.LightType, ltDirectional);
    EXPECT_EQ(InitialLightDeviceStatus.ConnectedToObject, -999999);
    EXPECT_FLOAT_EQ(InitialLightDeviceStatus.Phi, 90.0f);

    EXPECT_EQ(InitialModifierDeviceStatus.Target, mitPosZ);
    EXPECT_EQ(InitialModifierDeviceStatus.ImageAddressing[2], iaWrap);
    EXPECT_FLOAT_EQ(InitialMaskCoordsDeviceStatus.Scale.v, 1.0f);

    EXPECT_EQ(CubeMapFaceDirections[3], D3DVector_NegUnitY);
    EXPECT_EQ(D3DVector_Z2, (TD3DVector{0, 0, 2}));
}

// The initial object draws with source blend ONE and destination blend
// ONE_MINUS_SRC_ALPHA, compares alpha with GREATER and depth with ALWAYS,
// filters linearly with trilinear mipmaps and clamps.
TEST(DeviceStatus, InitialObjectIndicesSelectTheDrawingStates) {
    using K = TZRL_D3DParameterKind;
    const TZRL_SetParametersStatus& p = InitialObjectDeviceStatus.SetParametersStatus;
    // The object record stores indices, not Direct3D constants. Index is what the record holds,
    // Kind selects the table it is looked up in, and Expected is the constant that must come out.
    struct Row {
        K Kind;
        int64_t Index;
        int32_t Expected;
    };
    const Row rows[] = {
        {K::BlendSource, p.BlendSourceFunc, D3DBLEND_ONE},
        {K::BlendDest, p.BlendDestFunc, D3DBLEND_INVSRCALPHA},
        {K::AlphaFunc, p.AlphaFunc, D3DCMP_GREATER},
        {K::DepthFunc, p.DepthFunc, D3DCMP_ALWAYS},
        {K::TexFilterMIN, p.TexFilterMIN[0], D3DTEXF_LINEAR},
        {K::TexFilterMIP, p.TexFilterMIP[1], 2},
        {K::TexAddress, p.TexAddressU[2], D3DTADDRESS_CLAMP},
        {K::TexOp, p.TexColorOp[0], 4},   // MODULATE
        {K::TexArg, p.TexColorArg1[0], 2}, // TEXTURE
        {K::TexArg, p.TexColorArg2[0], 0}, // DIFFUSE
        {K::TexArg, p.TexAlphaArg2[1], 1}, // CURRENT
    };
    for (const Row& r : rows) {
        int32_t value = -1;
        ASSERT_TRUE(ZRL_D3DParameterValue(r.Kind, r.Index, value)) << int(r.Kind);
        EXPECT_EQ(value, r.Expected) << int(r.Kind);
    }
    EXPECT_EQ(p.UsedMaskCoords[0], -999999);
    EXPECT_EQ(p.UsedMaskCoords_Nr[2], -1);
    EXPECT_EQ(p.UsedModifiers.Modifiers[9], (TZRL_DeviceConnection{0, -1}));
    // The entry at index 20 carries 20 as its first member, so a table filled with one repeated
    // entry would fail here.
    EXPECT_EQ(InitialObjectDeviceStatus.ShaderSetParameterStatus.ShaderTrackAssignedToShaderVar[20],
              (TZRL_ShaderSetParameter{20, 0, 1}));
    EXPECT_FLOAT_EQ(InitialObjectDeviceStatus.FadeParametersStatus.BumpEnvLScale[2], 1.0f);
}

// A device copies the initial scene record and writes through its own SPtr:
// the initial record must stay as it was.
TEST(DeviceStatus, CopiedSceneRecordPointsAtItsOwnStatus) {
    const float initialAngle = InitialCompleteSceneDeviceStatus.S.FadeParametersStatus.ViewingAngle;
    // A plain memberwise copy would leave SPtr aimed at the initial record, and the write through
    // it below would then change the starting state of every device copied later.
    TQuovanta_CompleteSceneDeviceStatus copy = InitialCompleteSceneDeviceStatus;
    EXPECT_EQ(copy.SPtr, &copy.S);
    copy.SPtr->FadeParametersStatus.ViewingAngle = 60.0f;
    EXPECT_FLOAT_EQ(copy.S.FadeParametersStatus.ViewingAngle, 60.0f);
    EXPECT_FLOAT_EQ(InitialCompleteSceneDeviceStatus.S.FadeParametersStatus.ViewingAngle, initialAngle);

    // Assignment is checked apart from copy construction because it is a separate operation that
    // must also set SPtr to the target's own S.
    TQuovanta_CompleteSceneDeviceStatus assigned;
    assigned = copy;
    EXPECT_EQ(assigned.SPtr, &assigned.S);
    EXPECT_FLOAT_EQ(assigned.SPtr->FadeParametersStatus.ViewingAngle, 60.0f);

    // Filling the vector copies the record, and growing it may relocate the elements. A pointer
    // carried over from an old location would refer to freed memory, so each element is checked
    // after the growth.
    std::vector<TQuovanta_CompleteSceneDeviceStatus> devices(3, InitialCompleteSceneDeviceStatus);
    devices.push_back(copy); // may move the others
    for (const auto& d : devices)
        EXPECT_EQ(d.SPtr, &d.S);
}

} // namespace
