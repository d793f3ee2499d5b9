// The effect-file annotation readers on small fixture files.

#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// Writes Bytes under the test home's fx folder and returns the path. Truncate matters because
// names are reused: two tests write only.fx. The QFile is a local, so its destructor flushes and
// closes it before a reader opens the path. A failed open is recorded as a test failure, but the
// path is still returned.
QString WriteFixture(const QString& Name, const QByteArray& Bytes) {
    const QString folder = TestHome() + QStringLiteral("/fx");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + Name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
    return path;
}

// BlurH stands before Blur so that a prefix match would pick the wrong block. The Blur block mixes
// valid lines with traps: a bad number, a repeated name, preset lines without comment signs, and
// passes inside both comment styles.
const char* BlurFile = R"(// KTR: Compileflags= D3DXSHADER_DEBUG D3DXSHADER_PARTIALPRECISION
D3DXSHADER_SKIPVALIDATION // KTR: Compileflags= D3DXSHADER_IEEE_STRICTNESS
technique BlurH {
    // KTR: fAmount horizontal amount
    // KTR-ValuepresetName: Wide
    // KTR-Valuepreset: fAmount 2.5
    pass P0 { VertexShader = compile vs_3_0 VS(); }
    pass P1 { }
    pass P2 { }
}
technique Blur {
    // KTR: fAmount  the amount
    // KTR: fAmount second
    // KTR:  lonely
    // KTR-ShaderRendertargetformat: D3DFMT_A16B16G16R16F
    // KTR-VertexShaderTextureLevel[1]: 2
    // KTR-VertexShaderTextureLevel[2]: x
    // KTR-ShaderNeedsDepthTexture: Actual Mask2
    // KTR-ValuepresetName: Soft
    // KTR-Valuepreset: fAmount 1.0 2 3 4 5

    KTR-Valuepreset: vColor 1
    KTR-Valuepreset: vPair 0.5  7 8
    ending line
    // KTR-ValuepresetName: Second
    // KTR-Valuepreset: fAmount 0.25
    pass P0 // KTR-Pass_ShadowmapPostprocessing // KTR-KeepResultAtSlot[3]
    {
        VertexShader = compile vs_3_0 VS(); // KTR-Rendertargetformat: D3DFMT_R32F
    }
    /* pass Hidden
       pass AlsoHidden
    */
    // pass Commented
    pass P1 // KTR-KeepResultAtSlot[-1] // KTR-Depthbuffer_OFF
    { PixelShader = compile ps_3_0 PS(); }
    pass P2 // KTR-KeepResultAtSlot[x] // KTR-KeepDepthbufferTexAtSlot[5]
    {}
}
technique NoPasses
{
}
)";

class ShaderAnnotationsTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so each starts from a freshly written blur.fx.
    void SetUp() override { File = WriteFixture(QStringLiteral("blur.fx"), BlurFile); }
    QString File;
};

TEST_F(ShaderAnnotationsTest, PassInfosFindBlurNotBlurHAndSkipCommentedPasses) {
    TZRL_ShaderTechniquePassInfos infos;
    ASSERT_TRUE(ReadShaderTechniquePassInfos(File, QStringLiteral("Blur"), infos));
    // Only P0, P1 and P2 count; Hidden, AlsoHidden and Commented sit in comments. The ASSERTs stop
    // the test here, before the indexing below could run past a shorter vector.
    ASSERT_EQ(infos.NumPasses, 3);
    ASSERT_EQ(infos.ShaderPassInfo.size(), 3u);
    EXPECT_EQ(infos.Format, D3DFMT_A16B16G16R16F);
    // -1 means no level: index 0 has no line at all, and index 2 has the unreadable value "x".
    // Both end up the same.
    EXPECT_EQ(infos.VertexShaderTextureLevel[0], -1);
    EXPECT_EQ(infos.VertexShaderTextureLevel[1], 2);
    EXPECT_EQ(infos.VertexShaderTextureLevel[2], -1);
    // One line can name several sources: "Actual Mask2" sets the Actual flag and RT[2], and leaves
    // RT[0] alone.
    EXPECT_TRUE(infos.ShaderNeedsDepthTexture_Actual);
    EXPECT_FALSE(infos.ShaderNeedsDepthTexture_RT[0]);
    EXPECT_TRUE(infos.ShaderNeedsDepthTexture_RT[2]);

    const auto& p0 = infos.ShaderPassInfo[0];
    // P0 carries only the postprocessing mark, which has to set the plain shadow map flag as well.
    EXPECT_TRUE(p0.IsShadowMapPass);
    EXPECT_TRUE(p0.IsShadowMapPostprocessingPass);
    EXPECT_EQ(p0.KeepRendertargetTexAtSlot, 3);
    // P0 has a VertexShader line and counts as 3D; P1 sets only a PixelShader and does not.
    EXPECT_TRUE(p0.Render3D);
    // The format inside the pass body applies to this pass, while the technique keeps its own
    // D3DFMT_A16B16G16R16F.
    EXPECT_EQ(p0.Format, D3DFMT_R32F);

    const auto& p1 = infos.ShaderPassInfo[1];
    // An explicit [-1] here and the unreadable [x] on P2 give the same -1, so a caller can't tell
    // them apart.
    EXPECT_EQ(p1.KeepRendertargetTexAtSlot, -1);
    EXPECT_TRUE(p1.DepthbufferOFF);
    EXPECT_FALSE(p1.Render3D);
    EXPECT_FALSE(p1.IsShadowMapPass);

    const auto& p2 = infos.ShaderPassInfo[2];
    EXPECT_EQ(p2.KeepRendertargetTexAtSlot, -1);
    EXPECT_EQ(p2.KeepDepthbufferTexAtSlot, 5);

    TZRL_ShaderTechniquePassInfos h;
    ASSERT_TRUE(ReadShaderTechniquePassInfos(File, QStringLiteral("BlurH"), h));
    EXPECT_EQ(h.NumPasses, 3);
    // BlurH names no format and gets the default; nothing from the Blur block reaches it.
    EXPECT_EQ(h.Format, D3DFMT_A8R8G8B8);
}

TEST_F(ShaderAnnotationsTest, MissingTechniqueOrPassesLeaveTheRecord) {
    TZRL_ShaderTechniquePassInfos infos;
    // 7 is a marker: it must survive each failing call below, which shows that a failed read
    // doesn't reset the count.
    infos.NumPasses = 7;
    for (const char* t : {"NoPasses", "Missing", ""})
        EXPECT_FALSE(ReadShaderTechniquePassInfos(File, QString::fromLatin1(t), infos)) << t;
    EXPECT_FALSE(ReadShaderTechniquePassInfos(File + QStringLiteral(".none"), QStringLiteral("Blur"), infos));
    EXPECT_EQ(infos.NumPasses, 7);
}

TEST_F(ShaderAnnotationsTest, DescriptionsTakeTheFirstTechniqueLineNamingBlur) {
    // "technique BlurH" is the first line holding both words.
    TZRL_ShaderTechniqueParameterDescriptionList list;
    // Unlike the pass reader, this one accepts "Blur" as part of a longer name, so the BlurH block
    // answers.
    ASSERT_TRUE(ReadShaderTechniqueParameterDescriptions(File, QStringLiteral("Blur"), list));
    ASSERT_EQ(list.Items.size(), 1u);
    EXPECT_EQ(list.Items[0].Description, QStringLiteral("horizontal amount"));

    // The Blur block, reached by a name only it holds.
    const QString only = WriteFixture(QStringLiteral("only.fx"), QByteArray(BlurFile).replace("BlurH", "Other"));
    // The list still holds one item from the first read. A size of 2 below shows that reading
    // replaces the contents instead of appending.
    ASSERT_TRUE(ReadShaderTechniqueParameterDescriptions(only, QStringLiteral("Blur"), list));
    ASSERT_EQ(list.Items.size(), 2u);
    // Just one blank separates name and description; the second blank stays in the text.
    EXPECT_EQ(list.Items[0].Description, QStringLiteral(" the amount"));
    TZRL_ShaderTechniqueParameterDescription found;
    // The lookup ignores case, and of the two fAmount lines the first one's text is returned.
    ASSERT_TRUE(ShaderTechniqueParameterDescriptionList_Find(QStringLiteral("FAMOUNT"), list, found));
    EXPECT_EQ(found.Description, QStringLiteral(" the amount"));
    EXPECT_FALSE(ShaderTechniqueParameterDescriptionList_Find(QStringLiteral("x"), list, found));
}

TEST_F(ShaderAnnotationsTest, PresetsIgnoreOneCharacterValuesAndSplitTokens) {
    const QString only = WriteFixture(QStringLiteral("only.fx"), QByteArray(BlurFile).replace("BlurH", "Other"));
    TZRL_ShaderTechniqueParameterPresetList list;
    ASSERT_TRUE(ReadShaderTechniqueParameterPresets(only, QStringLiteral("Blur"), list));
    ASSERT_EQ(list.Items.size(), 2u);
    const auto& soft = list.Items[0];
    EXPECT_EQ(soft.PresetName, QStringLiteral("Soft"));
    ASSERT_EQ(soft.Items.size(), 2u); // "vColor 1" is ignored
    EXPECT_EQ(soft.Items[0].ParameterName, QStringLiteral("fAmount"));
    // The preset line holds five numbers; the first four fill the slots in order, and the trailing
    // 5 must not shift them.
    const double expected[4] = {1.0, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(soft.Items[0].ParameterValue[i], expected[i]);
    // Two blanks in a row: the rest is one token that is no number.
    EXPECT_EQ(soft.Items[1].ParameterName, QStringLiteral("vPair"));
    EXPECT_DOUBLE_EQ(soft.Items[1].ParameterValue[0], 0.5);
    // If repeated blanks were merged, this would be 7 instead of 0.
    EXPECT_DOUBLE_EQ(soft.Items[1].ParameterValue[1], 0.0);
    EXPECT_EQ(list.Items[1].PresetName, QStringLiteral("Second"));
    ASSERT_EQ(list.Items[1].Items.size(), 1u);
    EXPECT_DOUBLE_EQ(list.Items[1].Items[0].ParameterValue[0], 0.25);
}

TEST_F(ShaderAnnotationsTest, PresetValuesThatAreNoFloatReadAsNoNumber) {
    const QString endless = WriteFixture(QStringLiteral("endless.fx"), "technique T {\n"
                                                                       "    // KTR-ValuepresetName: Endless\n"
                                                                       "    // KTR-Valuepreset: fAmount nan inf -inf 1e39\n"
                                                                       "    pass P0 {}\n"
                                                                       "}\n");
    TZRL_ShaderTechniqueParameterPresetList list;
    ASSERT_TRUE(ReadShaderTechniqueParameterPresets(endless, QStringLiteral("T"), list));
    ASSERT_EQ(list.Items.size(), 1u);
    ASSERT_EQ(list.Items[0].Items.size(), 1u);
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so it is treated like nan
    // and inf. The entry itself is kept, with zeros in place of the bad values.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.Items[0].Items[0].ParameterValue[i], 0.0) << i;
}

TEST_F(ShaderAnnotationsTest, CompileFlagLinesCombineAfterTheKeywordOnly) {
    // A nonzero start value shows that the reader overwrites flags; OR-ing into it would leave
    // extra bits set.
    uint32_t flags = 0xDEAD;
    ASSERT_TRUE(ReadShaderCompileFlags(File, flags));
    // DEBUG is 0x1, PARTIALPRECISION 0x20 and, from the second line, IEEE_STRICTNESS 0x2000,
    // together 0x2021.
    EXPECT_EQ(flags, 0x1u | 0x20u | 0x2000u); // SKIPVALIDATION stands before the keyword
    const QString plain = WriteFixture(QStringLiteral("plain.fx"), "float4 c;\n");
    // A file without flag lines is a success with 0, not a failure.
    ASSERT_TRUE(ReadShaderCompileFlags(plain, flags));
    EXPECT_EQ(flags, 0u);
}

TEST(ShaderIncludes, ResolveInsideTheEffectFolderAndRefuseEscapes) {
    // Only the first two lines are accepted. The others climb out of the folder, are absolute,
    // name a drive, use angle brackets, lack the closing quote or don't start at the line's
    // beginning.
    const QString file = WriteFixture(QStringLiteral("inc.fx"), "#include \"Common.fxh\"\n"
                                                                "#include \"sub/Light.FXH\"\n"
                                                                "#include \"../x.fxh\"\n"
                                                                "#include \"/etc/passwd\"\n"
                                                                "#include \"c:\\\\win\\\\a.fxh\"\n"
                                                                "#include <system.fxh>\n"
                                                                "#include \"unclosed\n"
                                                                " #include \"indented.fxh\"\n");
    const QString folder = TestHome() + QStringLiteral("/fx/");
    // The entry "kept" shows that results are appended to the caller's list.
    QStringList files{QStringLiteral("kept")};
    ASSERT_TRUE(GetShaderIncludeFiles(file, files));
    // Accepted names come back in file order, lower-cased and prefixed with the effect file's
    // folder. No fixture here creates these includes, so they need not exist.
    EXPECT_EQ(files, QStringList({QStringLiteral("kept"), folder + QStringLiteral("common.fxh"),
                                  folder + QStringLiteral("sub/light.fxh")}));
    const QString none = WriteFixture(QStringLiteral("none.fx"), "#include \"../up.fxh\"\n");
    // When the only include is refused, the result is false.
    EXPECT_FALSE(GetShaderIncludeFiles(none, files));
}

TEST(ShaderText, ByteOrderMarksSelectTheEncoding) {
    struct TCase {
        QByteArray Bytes;
        QString Text;
    };
    // The lengths are given explicitly because the UTF-16 cases contain zero bytes, where a
    // QByteArray built from the bare literal would end. The last case has no mark and is read as
    // Windows-1252: byte 0x80 becomes the euro sign, which Latin-1 would not give.
    const TCase cases[] = {
        {QByteArray("\xEF\xBB\xBF\xC3\xA4x", 6), QStringLiteral("\u00E4x")},
        {QByteArray("\xFF\xFE\xE4\x00x\x00", 6), QStringLiteral("\u00E4x")},
        {QByteArray("\xFE\xFF\x00\xE4\x00x", 6), QStringLiteral("\u00E4x")},
        {QByteArray("\x80\xE4x", 3), QStringLiteral("\u20AC\u00E4x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeShaderText(c.Bytes), c.Text) << c.Bytes.toHex().constData();
}

} // namespace
