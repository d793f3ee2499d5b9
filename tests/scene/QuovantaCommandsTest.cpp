// The Quovanta command classes: their class facts and value tables, both
// stored forms of every class byte for byte, refused damaged records, the
// conversions of older project files, and the fade evaluation of their
// values.

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/HeldProgramLocks.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/ModelFakes.h"
#include "model/commands/SubTrack_FadeEvaluation.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_InteractivityCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_ModifierLoadObjectCommand.h"
#include "scene/Quovanta_ModifierTables.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "scene/Quovanta_ShaderCommands.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace qcmdtest {

// Commands under test are made in the inherited Manager, while copies read back from a file
// usually go to Other. The helpers pass data between tests and commands through files in Dir, so a
// round trip uses the real file classes and not buffers in memory.
class QuovantaCommandsTest : public TModelTest {
protected:
    void SetUp() override {
        TModelTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        // The model tests bind a stand-in to the load command's entry.
        RegisterCommandClasses();
        RegisterQuovantaCommandClasses();
        // The second project shares the first one's timeline. It is set before the manager is
        // built on the project, so the manager does not start on a project without one.
        OtherProject.Timeline = &Timeline;
        Other = std::make_unique<TCommandListmanager>(&OtherProject);
    }
    // Other goes first: it was built on OtherProject, which points at the base fixture's timeline.
    // The last registration restores the model tests' entries, so a later test in the same process
    // does not meet the Quovanta classes.
    void TearDown() override {
        Other.reset();
        TModelTest::TearDown();
        RegisterCommandClasses();
    }
    // Makes a command in Owner, or in the fixture's Manager when Owner is null. The cast is
    // unchecked, so C must be a class derived from TCustomSubTrackFadeValuesCommand.
    TCustomSubTrackFadeValuesCommand* New(TCommandClass C, int32_t Address = 3,
                                          TCommandListmanager* Owner = nullptr) {
        auto* c = static_cast<TCustomSubTrackFadeValuesCommand*>(C->Create(Owner ? Owner : Manager.get()));
        // A class whose highest address is 0 is put at 0 whatever the caller asked for; the global
        // clear-color commands end up there even with the default of 3.
        c->SetAddress(C->MAXAddress() == 0 ? 0 : Address);
        return c;
    }
    QString File(const QString& Name) const { return Dir.path() + QLatin1Char('/') + Name; }

    // The section text the command writes.
    QByteArray Keyed(TCustomCommand* C, const QString& Name, double Version = 5.30) {
        // Version defaults to 5.30 and is set before the command writes. Everything goes into the
        // section "Cmd", the one LoadKeyed and Section use as well.
        TSectionItemDatei f;
        f.SetDateiName(File(Name));
        f.SetMode(pdmWriting);
        f.Version_Merker = Version;
        C->WriteData(f, QStringLiteral("Cmd"));
        // Write mode has to end before the file is opened a second time below, or the read could
        // see an unfinished file. A file that cannot be opened gives an empty array, which then
        // fails the caller's comparison.
        f.SetMode(pdmIdle);
        QFile file(File(Name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A new command of C's class read from the section text Name (with
    // Owner: into that manager).
    TCustomCommand* LoadKeyed(TCommandClass Class, const QString& Name, double Version = 5.30,
                              TCommandListmanager* Owner = nullptr) {
        TSectionItemDatei f;
        f.SetDateiName(File(Name));
        f.SetMode(pdmReading);
        // The version tells the command which project version the section counts as. The
        // conversion tests rely on this: the same file read with two versions can give different
        // values.
        f.Version_Merker = Version;
        TCustomCommand* c = New(Class, 3, Owner);
        // A failed load is reported but does not stop the helper, so callers get the command in
        // either case and need no null check.
        EXPECT_TRUE(c->LoadData(f, QStringLiteral("Cmd")));
        return c;
    }
    QByteArray Binary(TCustomCommand* C, const QString& Name) {
        {
            // The stream lives in its own block so that it is closed, and its data written out,
            // before the file is opened for reading.
            TZRLFileStream s(File(Name), fmCreate);
            C->BinaryWriteData(s);
        }
        QFile file(File(Name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Returns void because ASSERT_TRUE can only leave a function without a result. When it fails
    // it ends just this helper, and the caller carries on.
    void WriteBytes(const QString& Name, const QByteArray& Bytes) {
        QFile file(File(Name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
    }
    // A new command of Class read from the binary bytes; nullptr when
    // refused.
    TCustomCommand* LoadBinary(TCommandClass Class, const QByteArray& Bytes, const QString& Name,
                               TCommandListmanager* Owner = nullptr) {
        // The file is rewritten on each call, so one name can serve a whole loop of cut records.
        // The command is made before the read, and a refusal shows only in the returned nullptr.
        WriteBytes(Name, Bytes);
        TZRLFileStream s(File(Name), fmOpenRead);
        TCustomCommand* c = New(Class, 3, Owner);
        return c->BinaryReadData(s) ? c : nullptr;
    }
    // A section file with only the given keys.
    void Section(const QString& Name, const std::vector<std::pair<QString, QString>>& Keys) {
        TSectionItemDatei f;
        f.SetDateiName(File(Name));
        f.SetMode(pdmWriting);
        // Keys not listed are absent from the file, so a command loaded from it shows what it does
        // about missing keys.
        for (const auto& [k, v] : Keys)
            f.WriteString(QStringLiteral("Cmd"), k, v);
        f.SetMode(pdmIdle);
    }

    // Deletes the directory and the files in it when the fixture is destroyed.
    QTemporaryDir Dir;
    // A second project's commands: read back beside the originals, without
    // meeting them in one list.
    TFakeProject OtherProject;
    std::unique_ptr<TCommandListmanager> Other;
};

// The text of a wide-string section file without its "CommandGUID" line.
QString WithoutGUID(const QByteArray& Utf16) {
    // The bytes are taken as UTF-16, two per character, hence the halved size. Splitting at the
    // line feed leaves a carriage return at the end of each line, so joining gives the original
    // text back apart from the dropped line.
    QStringList lines =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(Utf16.constData()), Utf16.size() / 2)
            .split(QStringLiteral("\n"));
    lines.removeIf([](const QString& L) { return L.startsWith(QStringLiteral("CommandGUID=")); });
    return lines.join(QStringLiteral("\n"));
}

// Every value of a fade command moved off its default, within its range.
void SetDistinctValues(TCustomSubTrackFadeValuesCommand* C) {
    // Ranges that span zero get alternating signs and growing size: indices 0 to 3 become 0.625,
    // -0.5, 1.875 and -1. Other ranges get the point three eighths of the way up, so 0 to 1 gives
    // 0.375 and 0 to 100 gives 37.5. These are sums of powers of two, so no rounding disturbs a
    // comparison after a round trip.
    for (int32_t i = 0; i < C->Num_Values(); ++i) {
        const float lo = C->MinValue(i), hi = C->MaxValue(i);
        const float v =
            lo < 0.0f && hi > 0.0f ? (i % 2 ? -0.25f : 0.625f) * float(i + 1) : lo + (hi - lo) * 0.375f;
        C->SetValue(i, v);
        // The two tangents differ in sign and size, so a stored form that swapped them would show.
        // At index 2 they are 1 and -0.25; at index 0 both are zero.
        C->SetValue_Tangent_Prev(i, 0.5f * float(i));
        C->SetValue_Tangent_Next(i, -0.125f * float(i));
    }
    C->SetInterpolation(2);
    C->SetInterpolationfactor(0.75f);
}

// A load command with every kind of content.
void SetEveryField(TQuovantaObjectLoadObjectCommand* C) {
    // EditSettings gives a reference to the command's own settings, so the assignments below take
    // effect at once. A field added to the settings needs a value here too, or the round-trip test
    // compares it at its default and cannot notice that it is lost.
    TQuovantaLoadObjectSettings& d = C->EditSettings();
    d.MasterReferenceName = QStringLiteral("shared");
    d.Permanent = true;
    d.DrawObject = false;
    d.CurvilinearProjection = 2;
    d.ImageForm = 7;
    d.NumSubQuadratsPerTextureX = 4;
    d.NumSubQuadratsPerTextureY = 5;
    d.MaxImageWidth = 2048;
    d.MaxImageHeight = 1024;
    d.ImageWorldAspectRatio = 1.75f;
    d.ImageTouchFromOutside = true;
    d.MaskRenderTargetHasImageTexSize = {false, true, false};
    for (int32_t i = 0; i < 3; ++i) {
        // Each slot gets numbers of its own and each flag is true in a different choice of slots.
        // A reader that mixes up two slots or two neighbouring flags therefore produces a
        // different record.
        TQuovantaObjectLoadObject_ImageSlot& s = d.ImageData[size_t(i)];
        s.ImageInfos.RGBFileName = QStringLiteral("/media/slot%1.png").arg(i);
        s.ImageInfos.AlphaFileName = QStringLiteral("/media/alpha%1.png").arg(i);
        s.ImageInfos.ModulateAlphaImageWithRGB = i == 1;
        s.ImageInfos.ImageAlphaZeroIfNeighborPixelZero = i == 2;
        s.ImageInfos.ImageAlphaCalcMethod = TAlphaCalcMethod(3 + i);
        s.ImageTextureSizeX = 640 + i;
        s.ImageTextureSizeY = 480 + i;
        s.ImageTextureSize_Index = 5 + i;
        s.ImageMipmapCount = 2 + i;
        s.ImageAspectRatioType = uint8_t(1 + i);
        s.ImageAspectRatio = 1.5f + float(i);
        s.UseTextureCompression = i != 1;
        s.RenderTarget = i == 1;
        s.VideoPlayback = i == 2;
        s.RenderTarget_TextureFormat = 21 + i;
        s.RenderTarget_MotionBlurTextureFormat = 113 + i;
        s.RenderTarget_DepthBufferFormat = 75 + i;
        s.RenderTarget_DefaultSize = i == 0;
        s.RenderTarget_BackbufferSize = i == 2;
    }
    // The video slot holds no picture, and the object streams video.
    d.ImageData[2].ImageInfos.RGBFileName.clear();
    C->StreamingMediaDataObject()->SetStreamVideo(true);
    d.ImageData[0].ImageInfos.MirrorBordersRGB = true;
    d.ImageData[0].ImageBordered = false;
    d.MultiheadVisibility = mvDirectRightEye;
    d.LoadOnHeadsList = {1, 3, 12};
    d.ZImageFile = QStringLiteral("/media/depth.png");
    d.ShaderRendering = true;
    d.ShaderFile = QStringLiteral("/fx/wave.fx");
    d.ShaderTechniqueToUse = QStringLiteral("Ripple");
    d.ShaderRendertargetData = {rttstManual, 800, 600, 113};
    d.ShaderLightShadowMap_Load2DMap = true;
    d.ShaderLightShadowMap_Data = {rttstOfMask1, 512, 256, 114};
    // ShortOrDamagedBinaryRecordsAreRefused searches the binary record for this count of 2, so the
    // two places must change together.
    d.ShaderMasks.resize(2);
    for (size_t i = 0; i < d.ShaderMasks.size(); ++i) {
        auto& m = d.ShaderMasks[i];
        // The first name, "/fx/mask0.png", has 13 characters. The damaged-record test looks for
        // that length as 0x0d right behind the mask count, so a longer or shorter name here breaks
        // its search.
        m.ImageInfos.RGBFileName = QStringLiteral("/fx/mask%1.png").arg(i);
        m.ImageInfos.MaxWidth = 256;
        m.ImageInfos.MirrorBordersAlpha = true;
        m.ImageInfos.Format = 21;
        m.ImageInfos.StretchToExtends = true;
        m.ImageTextureSize_Index = 8;
        m.ImageAspectRatio = 0.5f;
        m.Cubemap = i == 1;
        m.VideoPlayback = i == 0;
        // The thirteen states step by 7 and the second mask adds 1, giving 0, 7, 14 up to 84 and
        // 1, 8, 15 up to 85. No number occurs twice, so a state stored in the wrong place is seen.
        m.BaseRenderStatus = {uint32_t(0 + i), uint32_t(7 + i), uint32_t(14 + i), uint32_t(21 + i), uint32_t(28 + i), uint32_t(35 + i), uint32_t(42 + i), uint32_t(49 + i), uint32_t(56 + i), uint32_t(63 + i), uint32_t(70 + i), uint32_t(77 + i), uint32_t(84 + i)};
    }
    d.LayoutType = qvltText;
    d.ThreeDeeModelFile = QStringLiteral("/models/head.x");
    d.ThreeDeeModelFile_Blend = {QStringLiteral("/models/smile.x"), QStringLiteral("/models/frown.x")};
    d.ThreeDeeModelAutoScale = false;
    d.ThreeDeeModelTexCalcOp = {tcoXY, tcoNone, tcoYZ};
    d.ThreeDeeModelAutoCorrectTexCoords = {false, true, true};
    d.Mesh_PostProcessing_Compute = 3;
    d.Mesh_PostProcessing_Optimize = 5;
    d.Mesh_PostProcessing_LengthFactor = 0.5f;
    d.Mesh_PostProcessing_Enable_Tangents_Binormals = true;
    d.SurfaceFontStyle = 1 | 4;
    d.SurfaceFontHeight = 48;
    d.SurfaceFontName = QStringLiteral("DejaVu Sans");
    d.SurfaceFontType = sft2DTexture;
    d.SurfaceFont3DDepth = 0.25f;
    // Texts with line breaks test the section form in particular: it keeps one key per line, so a
    // break inside a value must be stored in a way that survives reading.
    d.SurfaceFont_Text = QStringLiteral("first line\r\nsecond line");
    d.SurfaceFont_TextSourceFileNameURL = QStringLiteral("http://host/text.xml");
    d.SurfaceFont_XMLParserEnabled = true;
    d.SurfaceFont_XMLTagList = QStringLiteral("title\r\nbody");
    d.SurfaceFont_LineSpacing = 1.25f;
    d.Stereo3DSwappedEyes = {true, false, false};
    // One assignment out of the array is enough to tell whether the stored forms carry it. Its
    // three numbers differ, so an exchanged pair would be noticed.
    d.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[4] = {9, 2, 3};
    C->SetCommentColor(0x00123456);
    C->SetPreloadTime(20000000);
    C->SetASCTime_MoveStartZeit(10000000);
    C->SetASCTime_MoveDauer(5000000);
}

// Every stored set parameter off its default (the binary form does not
// carry the automatic alpha test).
void SetEveryParameter(TZRL_SetParametersStatus& p) {
    // AutoAlphaTestEnabled is the field left alone. Setting it here would make the comparison of
    // binary copies depend on something that form does not hold.
    p.DrawMethod = dmSorted;
    p.DrawFillMode = dfmWireframe;
    p.BlendModeEnabled = false;
    p.AlphaTestEnabled = true;
    p.DepthTestEnabled = false;
    p.ClearRendertargetEnabled = false;
    p.ZBufferReadOnly = true;
    p.ZBufferClearbefore = true;
    p.ZBufferClearValue = 0.5f;
    p.BlendSourceFunc = 4;
    p.BlendDestFunc = 2;
    p.AlphaFunc = 6;
    p.DepthFunc = 4;
    p.DrawOrder = -3;
    p.ConnectedShaderUsesScene = 2;
    p.ConnectedToScene = -1;
    p.ConnectedToObject = 1;
    p.RotationOrder = roXYZ;
    for (size_t i = 0; i < 3; ++i) {
        // These three become 1, 2 and 3, MaxAnisotropy becomes 4, 5 and 6, and UsedMaskCoords
        // becomes -1, 0 and 1. The other per-stage settings are the same in all three stages, so
        // only these three arrays can reveal stages stored in the wrong order.
        p.TexCoordOp[i] = int32_t(i) + 1;
        p.TexFilterMIN[i] = 2;
        p.TexFilterMAG[i] = 0;
        p.TexFilterMIP[i] = 1;
        p.MaxAnisotropy[i] = 4 + int32_t(i);
        p.TexAddressU[i] = 0;
        p.TexAddressV[i] = 3;
        p.TexColorOp[i] = 6;
        p.TexAlphaOp[i] = 12;
        p.TexColorArg1[i] = 9;
        p.TexColorArg2[i] = 5;
        p.TexAlphaArg1[i] = 10;
        p.TexAlphaArg2[i] = 1;
        p.UsedMaskCoords[i] = int32_t(i) - 1;
    }
    // Addresses are relative to the command's own. For a command at 3, -1 and 2 mean devices 2 and
    // 5, which a later test expects in the description.
    p.UsedModifiers.ModifiersCount = 2;
    p.UsedModifiers.Modifiers[0].Address = -1;
    p.UsedModifiers.Modifiers[1].Address = 2;
    p.UsedLights.FlatLights = true;
    p.UsedLights.LightsCount = 3;
    p.UsedLights.Lights[0].Address = 1;
    // The two flags are set the opposite way round in the next light, so reading them in the wrong
    // order cannot go unnoticed.
    p.UsedLights.Lights[1] = {2, 0, true, false};
    p.UsedLights.Lights[2] = {3, 0, false, true};
    // Relative as well: the command at address 3 in the description test names device 7.
    p.UsedFogDevice = 4;
    p.Rendertarget_RelativeDevice = 5;
    p.Rendertarget_TextureLevel = 2;
}

// What one class is expected to report. The fields ending in 0 belong to value index 0, and the
// default and limits are checked even for a class with no values; there they are simply what the
// class answers for that index.
struct TClassRow {
    TCommandClass Class;
    int32_t GUID;
    const char* Name;
    int32_t SubTrack;
    int32_t Values;
    const char* Name0;
    float Default0;
    float Min0;
    float Max0;
    int32_t Mul100Modulo;
};

std::vector<TClassRow> ClassRows() {
    // One row per class, found by its GUID, so the order of the rows does not matter to the test.
    // Sub-track numbers repeat: the first three rows use 0 to 2 and the load-object row starts
    // again at 1, so a number alone does not identify a class. L stands for the widest range, from
    // -L to L.
    const float L = QuovantaFloatLimit;
    return {
        {TQuovantaGlobalFadeBackgroundColorCommand::Class(), 73, "Global: Clear-color RGB", 0, 3, "Red", 0, 0,
         1, 0},
        {TQuovantaGlobalFadeBackgroundAlphaCommand::Class(), 91, "Global: Clear-color Alpha", 1, 1,
         "Clear-color Alpha", 0, 0, 1, 0},
        {TQuovantaGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::Class(), 92,
         "BT: Motion-blur factor", 2, 1, "Motion-blur factor", 0, 0, 1, 0},
        {TQuovantaObjectLoadObjectCommand::Class(), 13, "Object: Load-object", 1, 0, "", 0, 0, 1, 0},
        {TQuovantaAudioVolumeCommand::Class(), 200, "Audio: volume", 2, 20, "Value_0", 1, 0, 100, 0},
        {TQuovantaObjectFadeColorRGBCommand::Class(), 14, "Object: Color", 3, 3, "Red", 0, 0, 1, 0},
        {TQuovantaObjectFadeColorACommand::Class(), 17, "Object: Alpha", 4, 1, "Alpha", 0, 0, 1, 0},
        {TQuovantaObjectSetParametersCommand::Class(), 27, "Object: Set-parameters", 5, 0, "", 0, 0, 0, 0},
        {TQuovantaObjectFadeParametersCommand::Class(), 72, "Object: Fade-parameters", 6, 43,
         "DiffuseColor.r", 1, -L, L, 0},
        {TQuovantaObjectFadePositionCommand::Class(), 18, "Object: Position", 7, 3, "X", 0, -L, L, 0},
        {TQuovantaObjectFadeScaleCommand::Class(), 24, "Object: Scaling", 8, 3, "X", 1, -L, L, 0},
        {TQuovantaObjectFadeRotationCommand::Class(), 21, "Object: Rotation", 9, 3, "X", 0, -36000, 36000,
         36000},
        {TQuovantaMaskCoordsFadePositionCommand::Class(), 31, "Mask: Position", 10, 2, "X", 0, -L, L, 0},
        {TQuovantaMaskCoordsFadeScaleCommand::Class(), 33, "Mask: Scaling", 11, 2, "X", 1, -L, L, 0},
        {TQuovantaMaskCoordsFadeRotationCommand::Class(), 35, "Mask: Rotation", 12, 1, "X", 0, -36000, 36000,
         36000},
        {TQuovantaLightFadeColorCommand::Class(), 56, "Light: Color", 13, 3, "Red", 0, -100, 100, 0},
        {TQuovantaLightSetParametersCommand::Class(), 55, "Light: Mode", 14, 0, "", 2, 0, 0, 0},
        {TQuovantaLightFadeParametersCommand::Class(), 65, "Light: Fade-parameters", 15, 27, "Range", 1000000,
         0, 1.8439089e18f, 0},
        {TQuovantaLightFadePositionCommand::Class(), 59, "Light: Position", 16, 3, "X", 0, -L, L, 0},
        {TQuovantaLightFadeRotationCommand::Class(), 62, "Light: Direction", 17, 3, "X", 0, -36000, 36000,
         36000},
        {TQuovantaFogFadeColorCommand::Class(), 77, "Fog: Color", 18, 3, "Red", 0, 0, 1, 0},
        {TQuovantaFogSetParametersCommand::Class(), 76, "Fog: Mode", 19, 0, "", 0, 0, 0, 0},
        {TQuovantaFogFadeParametersCommand::Class(), 82, "Fog: Fade-parameters", 20, 3, "Density", 1, -L, L,
         0},
        {TQuovantaSceneFadeParametersCommand::Class(), 86, "Scene: Fade-parameters", 21, 3, "ViewingAngle",
         28, 0, 180, 0},
        {TQuovantaSceneCameraFadePositionCommand::Class(), 45, "Scene: Cam. Position", 22, 3, "X", 0, -L, L,
         0},
        {TQuovantaSceneCameraFadeRotationCommand::Class(), 48, "Scene: Cam. Direction", 23, 3, "X", 0, -36000,
         36000, 36000},
        {TQuovantastreamingMEDIAVideoOffsetCommand::Class(), 100, "streamingMEDIA: Video-offset", 24, 1,
         "Video offset time", 0, -36000000, 36000000, 0},
        {TQuovantaObjectRenderTargetClearColorRGBCommand::Class(), 180, "Rendertarget: Clear-color RGB", 25,
         3, "Red", 0, 0, 1, 0},
        {TQuovantaObjectRenderTargetClearColorACommand::Class(), 181, "Rendertarget: Clear-color Alpha", 26,
         1, "Clear-color Alpha", 0, 0, 1, 0},
        {TQuovantaObjectRenderTargetMotionBlurFactorCommand::Class(), 182, "Rendertarget: Motion-blur factor",
         27, 1, "Motion-blur factor", 0, 0, 1, 0},
        {TQuovantaShaderFadeAllValuesCommand::Class(), 121, "Shader: Fade parameters", 28, 70,
         "fShaderVar[0]", 0, -L, L, 0},
        {TQuovantaShaderFadeValueCommand::Class(), 130, "Shader: Fade value", 29, 4, "Parameter[0]", 0, -L, L,
         0},
        {TQuovantaModifierLoadObjectCommand::Class(), 37, "Modifier: Load-modifier-image", 30, 0, "", 0, 0, 1,
         0},
        {TQuovantaModifierFadeEffectFactorCommand::Class(), 43, "Modifier: Effect-factor", 31, 1,
         "EffectFactor", 0, -L, L, 0},
        {TQuovantaModifierFadeEffectOffsetCommand::Class(), 40, "Modifier: Effect-offset", 32, 1,
         "EffectOffset", 0, -L, L, 0},
        {TQuovantaModifierFadePositionCommand::Class(), 38, "Modifier: Image-Position", 33, 2, "X", 0, -L, L,
         0},
        {TQuovantaModifierFadeScaleCommand::Class(), 41, "Modifier: Image-scaling", 34, 2, "X", 1, -L, L, 0},
        {TQuovantaModifierFadeRotationCommand::Class(), 44, "Modifier: Image-rotation", 35, 1, "X", 0, -36000,
         36000, 36000},
        {TQuovantaInteractivitySettingsCommand::Class(), 190, "Interactivity: settings", 36, 0, "", 0, 0, 1,
         0},
    };
}

} // namespace qcmdtest

using namespace qcmdtest;

// Compares each row with the class registered under its GUID and with a new command of that class.
// The size check comes first, so a class added to either list without a row here fails the test
// and does not go unchecked.
TEST_F(QuovantaCommandsTest, EveryClassIsRegisteredWithItsIdentityAndValueTable) {
    const std::vector<TClassRow> rows = ClassRows();
    // The capture-input command's class is checked on its own below.
    EXPECT_EQ(rows.size() + 1, QuovantaGlobalCommandClassList().size() + QuovantaObjectCommandClassList().size());
    for (const TClassRow& r : rows) {
        const QString name = r.Class->ClassName();
        // Compares class pointers, so a different class registered under this number fails even if
        // it carried the same command name.
        EXPECT_EQ(CommandClassFromID(r.GUID, nullptr), r.Class) << name.toStdString();
        EXPECT_EQ(r.Class->CommandName(), QString::fromLatin1(r.Name)) << name.toStdString();
        EXPECT_EQ(r.Class->SubTrackNr(), r.SubTrack) << name.toStdString();
        auto* c = New(r.Class);
        EXPECT_EQ(c->Num_Values(), r.Values) << name.toStdString();
        if (r.Values > 0) {
            EXPECT_EQ(c->Value_Names(0), QString::fromLatin1(r.Name0)) << name.toStdString();
        }
        // Asked for index 0 even when the class has no values, so these functions must give an
        // answer there and may not assume a filled table.
        EXPECT_FLOAT_EQ(c->DefaultValue(0), r.Default0) << name.toStdString();
        EXPECT_FLOAT_EQ(c->MinValue(0), r.Min0) << name.toStdString();
        EXPECT_FLOAT_EQ(c->MaxValue(0), r.Max0) << name.toStdString();
        EXPECT_EQ(c->Mul100Modulo(), r.Mul100Modulo) << name.toStdString();
        // A new command holds its defaults.
        for (int32_t i = 0; i < c->Num_Values(); ++i)
            EXPECT_EQ(c->GetValue(i), c->DefaultValue(i)) << name.toStdString() << " value " << i;
        // A separate check from the loop above: the command must also recognise its own state as
        // default, and that includes settings that are not among its values.
        EXPECT_TRUE(c->AllValuesAreDefault()) << name.toStdString();
    }
    // Capture-input commands are created from a project: their lists live
    // in the capture-input commands manager.
    EXPECT_EQ(CommandClassFromID(93, nullptr), TQuovantaGlobalSetCaptureCommandsCommand::Class());
    // The shader set-parameters class is in no list and not registered.
    EXPECT_EQ(TQuovantaShaderSetParametersCommand::Class()->SubTrackNr(), -1);
    EXPECT_EQ(CommandClassFromID(120, nullptr), nullptr);
    // The video-device class is in no list and not registered.
    EXPECT_EQ(TQuovantaGlobalSetVideoDeviceToShowCommand::Class()->SubTrackNr(), -1);
    EXPECT_EQ(CommandClassFromID(85, nullptr), nullptr);
}

// Two tables drive this test: the names a class gives for an index, including indices past its
// values, and the value it keeps after a set outside its limits.
TEST_F(QuovantaCommandsTest, ValueNamesBeyondTheTablesAndClamping) {
    struct Case {
        TCommandClass Class;
        int32_t Index;
        const char* Name;
    };
    // The names do not end where the values do. The RGB color command has three values yet names
    // index 3 "Alpha", while the fade-parameters command has 43 values and its own names stop at
    // 37, so 38 falls back to "Value_38". In the shader class 0 to 29 are variables, 30 to 49 are
    // five colors of four channels and 50 to 69 are light variables: 39 is 30 + 2 * 4 + 1, the
    // green of color 2.
    for (const Case& k : std::vector<Case>{
             {TQuovantaObjectFadeColorRGBCommand::Class(), 3, "Alpha"},
             {TQuovantaObjectFadeColorRGBCommand::Class(), 4, "Value_4"},
             {TQuovantaObjectFadeColorACommand::Class(), 1, "Value_1"},
             {TQuovantaObjectFadeParametersCommand::Class(), 37, "BumpEnvLOffset.Mask2"},
             {TQuovantaObjectFadeParametersCommand::Class(), 38, "Value_38"},
             {TQuovantaObjectRenderTargetClearColorACommand::Class(), 1, "Green"},
             {TQuovantaModifierFadePositionCommand::Class(), 2, "Z"},
             {TQuovantaLightFadeParametersCommand::Class(), 10, "fShaderlightVar[3]"},
             {TQuovantaLightFadeParametersCommand::Class(), 27, "Value_27"},
             {TQuovantaFogFadeParametersCommand::Class(), 2, "EndPos"},
             {TQuovantaShaderFadeAllValuesCommand::Class(), 29, "fShaderVar[29]"},
             {TQuovantaShaderFadeAllValuesCommand::Class(), 30, "ShaderColor[0].r"},
             {TQuovantaShaderFadeAllValuesCommand::Class(), 39, "ShaderColor[2].g"},
             {TQuovantaShaderFadeAllValuesCommand::Class(), 49, "ShaderColor[4].a"},
             {TQuovantaShaderFadeAllValuesCommand::Class(), 69, "fShaderlightVar[19]"},
             {TQuovantaShaderFadeAllValuesCommand::Class(), 70, "Value_70"},
             {TQuovantaShaderFadeValueCommand::Class(), 3, "Parameter[3]"},
             {TQuovantaShaderFadeValueCommand::Class(), 4, "Value_4"},
         })
        EXPECT_EQ(New(k.Class)->Value_Names(k.Index), QString::fromLatin1(k.Name)) << k.Name;

    struct Clamp {
        TCommandClass Class;
        int32_t Index;
        float Set;
        float Stored;
    };
    // Limits belong to the index, not just to the class: the light parameters stop -3 at 0 for
    // index 5 but keep it for index 10. The video-device class also rounds to a whole number, so
    // 3.6 becomes 4, and holds the result between -1 and 299.
    for (const Clamp& k : std::vector<Clamp>{
             {TQuovantaObjectFadeRotationCommand::Class(), 0, 40000.0f, 36000.0f},
             {TQuovantaObjectFadeColorACommand::Class(), 0, 1.5f, 1.0f},
             {TQuovantaObjectFadeColorACommand::Class(), 0, -0.2f, 0.0f},
             {TQuovantaAudioVolumeCommand::Class(), 5, 150.0f, 100.0f},
             {TQuovantaAudioVolumeCommand::Class(), 5, -1.0f, 0.0f},
             {TQuovantastreamingMEDIAVideoOffsetCommand::Class(), 0, -5e7f, -36000000.0f},
             {TQuovantaLightFadeParametersCommand::Class(), 5, -3.0f, 0.0f},
             {TQuovantaLightFadeParametersCommand::Class(), 10, -3.0f, -3.0f},
             {TQuovantaSceneFadeParametersCommand::Class(), 0, 200.0f, 180.0f},
             {TQuovantaGlobalSetVideoDeviceToShowCommand::Class(), 0, 3.6f, 4.0f},
             {TQuovantaGlobalSetVideoDeviceToShowCommand::Class(), 0, 400.0f, 299.0f},
             {TQuovantaGlobalSetVideoDeviceToShowCommand::Class(), 0, -5.0f, -1.0f},
         }) {
        auto* c = New(k.Class);
        // The limit is applied while storing, so reading the value back is enough to see it.
        c->SetValue(k.Index, k.Set);
        EXPECT_FLOAT_EQ(c->GetValue(k.Index), k.Stored) << k.Class->ClassNameChars() << " " << k.Set;
    }
}

// Fills a command of each listed class with unusual values, writes it, reads it into the second
// project and writes that copy again. Equal output shows that reading and writing agree in both
// the section form and the binary form. A new class in either list joins the test by itself, but
// settings beyond its fade values need a branch of their own below.
TEST_F(QuovantaCommandsTest, EveryClassKeepsItsStoredFormsByteForByte) {
    std::vector<TCommandClass> classes = QuovantaGlobalCommandClassList();
    for (TCommandClass c : QuovantaObjectCommandClassList())
        classes.push_back(c);
    int n = 0;
    for (TCommandClass cls : classes) {
        const std::string name = cls->ClassNameChars();
        auto* c = New(cls, 7);
        // The counter gives each class a start time and a comment of its own, so a copy cannot
        // match by accident with data left from another class.
        c->SetStartZeit(50000000 + n);
        // Classes with a fixed duration get 0; the others get a length that has to survive the
        // round trip.
        c->SetDauer(cls->Dauer_IsFixed() ? 0 : 20000000);
        c->SetComment(QStringLiteral("cue %1\r\nsecond").arg(n));
        // Runs for every class, also those without values, where its loop does nothing and just
        // the interpolation is set. The casts below then add the settings that only certain
        // classes have; a cast that does not fit gives null and is skipped.
        SetDistinctValues(c);
        if (auto* load = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(c))
            SetEveryField(load);
        if (auto* light = dynamic_cast<TQuovantaLightSetParametersCommand*>(c)) {
            light->SetLightType(ltSpot);
            light->SetCastsShadows(true);
            light->SetConnectedToObject(-2);
        }
        if (auto* fog = dynamic_cast<TQuovantaFogSetParametersCommand*>(c)) {
            fog->SetFogType(ftEXP2);
            fog->SetRangeFog(true);
        }
        if (auto* set = dynamic_cast<TQuovantaObjectSetParametersCommand*>(c))
            SetEveryParameter(set->SetParametersStatus);
        if (auto* settings = dynamic_cast<TQuovantaInteractivitySettingsCommand*>(c))
            for (int32_t k = 0; k < settings->DataSetCount(); ++k) {
                // Each kind's dataset gets numbers and texts that depend on k, for instance
                // fade-in times of 0.5, 1.5 and 2.5, so datasets written in the wrong order do not
                // compare equal.
                TZRL_InteractivityCommandSettingsDataset* d = settings->DataSetOfKind(k);
                d->SetTime_FadeIn(0.5f + float(k));
                d->SetSpeed(2.0f);
                d->SetLimit_Min(0, -0.25f * float(k));
                d->SetLimit_Max(0, 0.75f);
                d->SetLimit_Description(0, QStringLiteral("limit %1").arg(k));
                d->SetDatasetDescription(QStringLiteral("set %1").arg(k));
                // The remainder gives 0 and 1 in turn, which keeps the cast number small while
                // both values are still stored and read.
                d->SetCalculationType(TZRL_InteractivityValueCalculationType(k % 2));
            }
        if (auto* modifier = dynamic_cast<TQuovantaModifierLoadObjectCommand*>(c)) {
            modifier->SetModifierImageFile(QStringLiteral("/media/ripple.png"));
            modifier->SetModifierTarget(12);
            // A source whose two stored numbers differ: position 18 is written as identifier 15 in
            // the text and as 18 in the binary record. Confusing the two forms would change the
            // copy.
            modifier->SetModifierSource(18);
            modifier->SetImageAddressing(0, qiaMirror);
            modifier->SetImageAddressing(2, qiaWrap);
        }
        // The number goes into the file names, so one class cannot read a file that another one
        // left behind.
        const QString tag = QString::number(n++);
        Manager->UpdateLists(true, true);
        const QByteArray text = Keyed(c, tag + QStringLiteral("a.ini"));
        TCustomCommand* fromText = LoadKeyed(cls, tag + QStringLiteral("a.ini"), 5.30, Other.get());
        Other->UpdateLists(true, true);
        // Text is compared after a second writing and not value by value. That covers every key
        // the class writes, including those this test knows nothing about.
        const QByteArray again = Keyed(fromText, tag + QStringLiteral("b.ini"));
        // The second project gives the copy a GUID of its own.
        EXPECT_EQ(WithoutGUID(again).toStdString(), WithoutGUID(text).toStdString()) << name;
        // The copy is compared before it goes: the list update frees it.
        if (auto* load = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(c)) {
            // The text comparison cannot see a field that the writer leaves out, since it would be
            // missing from both texts. Comparing the settings themselves closes that gap for the
            // load command.
            EXPECT_EQ(static_cast<TQuovantaObjectLoadObjectCommand*>(fromText)->Settings(), load->Settings());
        }
        // Marks the text copy for removal. The next update of Other's lists takes it out, so the
        // binary copy made below does not share its place and time with it.
        fromText->DeleteCommand();

        const QByteArray bytes = Binary(c, tag + QStringLiteral("a.bin"));
        TCustomCommand* fromBinary = LoadBinary(cls, bytes, tag + QStringLiteral("b.bin"), Other.get());
        // Has to stop the test here, because the next lines use the pointer.
        ASSERT_NE(fromBinary, nullptr) << name;
        Other->UpdateLists(true, true);
        // No line is removed before this comparison, unlike in the text form: the two binary
        // records must agree in every byte.
        EXPECT_EQ(Binary(fromBinary, tag + QStringLiteral("c.bin")), bytes) << name;
        if (auto* load = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(c)) {
            EXPECT_EQ(static_cast<TQuovantaObjectLoadObjectCommand*>(fromBinary)->Settings(),
                      load->Settings());
        }
    }
}

// A binary record has no keys to tell a missing field from one at its default, so a reader must
// notice the early end by itself. The cases cut records at different depths and then falsify a
// count inside a record of full length.
TEST_F(QuovantaCommandsTest, ShortOrDamagedBinaryRecordsAreRefused) {
    struct Case {
        TCommandClass Class;
        std::vector<int> Cuts; // bytes removed from the end
    };
    auto* load =
        static_cast<TQuovantaObjectLoadObjectCommand*>(New(TQuovantaObjectLoadObjectCommand::Class()));
    SetEveryField(load);
    const QByteArray whole = Binary(load, QStringLiteral("load.bin"));
    // The cuts run from a single byte to a record with 40 bytes left. Losing the very last byte
    // must be enough for a refusal, and the larger cuts end the data inside earlier fields.
    for (qsizetype cut : {qsizetype(1), qsizetype(10), qsizetype(63), qsizetype(64), qsizetype(200),
                          whole.size() / 2, whole.size() - 40}) {
        EXPECT_EQ(LoadBinary(TQuovantaObjectLoadObjectCommand::Class(), whole.left(whole.size() - cut),
                             QStringLiteral("short.bin")),
                  nullptr)
            << "cut " << cut;
    }
    // A shader mask count beyond the three masks cannot be meant.
    QByteArray damaged = whole;
    // The number 2 as four bytes with the lowest first, matching the two masks that SetEveryField
    // adds. The length is passed because the text contains zero bytes.
    const QByteArray maskCount("\x02\x00\x00\x00", 4);
    // The count stands right before the first mask's file name and its
    // length in characters.
    const int at = damaged.indexOf(QByteArray(maskCount) + QByteArray("\x0d\x00\x00\x00", 4));
    // indexOf gives -1 when the pattern is absent. Without this stop, the write below would use
    // that as its position.
    ASSERT_GT(at, 0);
    // Changes the lowest byte of the count from 2 to 0x40, so the record now claims 64 masks while
    // its size stays the same.
    damaged[at] = char(0x40);
    EXPECT_EQ(LoadBinary(TQuovantaObjectLoadObjectCommand::Class(), damaged, QStringLiteral("masks.bin")),
              nullptr);

    for (TCommandClass cls :
         {TQuovantaLightSetParametersCommand::Class(), TQuovantaFogSetParametersCommand::Class(),
          TQuovantaObjectFadeParametersCommand::Class()}) {
        auto* c = New(cls);
        const QByteArray bytes = Binary(c, QStringLiteral("fade.bin"));
        // Takes one byte off the end, so the last field the class reads is incomplete while all
        // earlier ones are still whole.
        EXPECT_EQ(LoadBinary(cls, bytes.left(bytes.size() - 1), QStringLiteral("fade_short.bin")), nullptr)
            << cls->ClassNameChars();
    }
}

// Writes small sections by hand and reads them with the version numbers of older projects. Pairs
// of versions on either side of a change show that a conversion runs for the old file and leaves
// the newer one alone.
TEST_F(QuovantaCommandsTest, OlderProjectFilesAreConverted) {
    // 4.00: rotations turned the other way, the modifier scale was its
    // reciprocal and the camera stood 2 units nearer.
    Section(QStringLiteral("rot.ini"), {{"X", "10"}, {"Y", "20"}, {"Z", "30"}});
    // Loads the same section with a chosen class and version and returns the first three values. A
    // class with just two values gives 0 for the third, as the modifier position shows below.
    const auto values = [&](TCommandClass C, double Version) {
        auto* c =
            static_cast<TCustomSubTrackFadeValuesCommand*>(LoadKeyed(C, QStringLiteral("rot.ini"), Version));
        return std::vector<float>{c->GetValue(0), c->GetValue(1), c->GetValue(2)};
    };
    // Version 4.00 turns the sign of all three object angles and 4.01 leaves them, so the change
    // lies between the two. The light direction turns X and Y but keeps Z, and the modifier
    // position turns X alone.
    EXPECT_EQ(values(TQuovantaObjectFadeRotationCommand::Class(), 4.00), (std::vector<float>{-10, -20, -30}));
    EXPECT_EQ(values(TQuovantaObjectFadeRotationCommand::Class(), 4.01), (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(values(TQuovantaLightFadeRotationCommand::Class(), 4.00), (std::vector<float>{-10, -20, 30}));
    EXPECT_EQ(values(TQuovantaModifierFadePositionCommand::Class(), 4.00), (std::vector<float>{-10, 20, 0}));
    Section(QStringLiteral("scale.ini"), {{"X", "0"}, {"Y", "4"}});
    auto* scale = static_cast<TCustomSubTrackFadeValuesCommand*>(
        LoadKeyed(TQuovantaModifierFadeScaleCommand::Class(), QStringLiteral("scale.ini"), 4.00));
    // The reciprocal of a stored 0 does not exist, so a large scale of 1000000 takes its place;
    // the stored 4 becomes 1 / 4 = 0.25.
    EXPECT_FLOAT_EQ(scale->GetValue(0), 1000000.0f);
    EXPECT_FLOAT_EQ(scale->GetValue(1), 0.25f);
    Section(QStringLiteral("cam.ini"), {{"Z", "-2"}});
    auto* cam = static_cast<TCustomSubTrackFadeValuesCommand*>(
        LoadKeyed(TQuovantaSceneCameraFadePositionCommand::Class(), QStringLiteral("cam.ini"), 4.96));
    // Read as version 4.96, so this conversion still applies to files newer than those the
    // rotation change ends with. The stored -2 must arrive exactly at the current default camera
    // position.
    EXPECT_FLOAT_EQ(cam->GetValue(2), QuovantaDefaultCameraZ);

    // Before 4.98 the alpha reference was an integer in the float's bits.
    const auto alphaRef = [&](int32_t Bits, double Version) {
        float stored = 0.0f;
        std::memcpy(&stored, &Bits, sizeof(stored));
        auto* w = New(TQuovantaObjectFadeParametersCommand::Class());
        w->SetValue(13, stored);
        w->SetInterpolation(3);
        // Called for the file it leaves behind; the returned text is not needed. The file is
        // written with the current default version, and only the reading below pretends that it is
        // older.
        Keyed(w, QStringLiteral("alpha.ini"));
        auto* c = static_cast<TCustomSubTrackFadeValuesCommand*>(
            LoadKeyed(TQuovantaObjectFadeParametersCommand::Class(), QStringLiteral("alpha.ini"), Version));
        // The command was saved with interpolation 3, so 0 here shows that the old version's load
        // does not take the stored setting.
        EXPECT_EQ(c->Interpolation(), 0);
        return c->GetValue(13);
    };
    // The bits of 128 read as a tiny float, and the conversion turns that back into 128.0.
    EXPECT_FLOAT_EQ(alphaRef(128, 4.97), 128.0f);
    float bitsOf300 = 0.0f;
    const int32_t three = 300;
    std::memcpy(&bitsOf300, &three, sizeof(bitsOf300));
    // With 300 the value stays as it was stored: the expected result is the float with those bits,
    // not 300.0. So the conversion does not accept every integer, and a number this large is left
    // alone.
    EXPECT_EQ(alphaRef(300, 4.97), bitsOf300);
    EXPECT_EQ(alphaRef(0, 4.97), 0.0f);

    // Load commands: sample counts, mask sizes in pixels, eye choices.
    Section(QStringLiteral("old.ini"), {{"PreloadTime", "144000"},
                                        {"MaskSize", "512"},
                                        {"MultiheadVisibility", "9"},
                                        {"LoadOnHeadsString", "1;x3"}});
    // Keys missing from the section are part of the check: the border flag and the line spacing
    // below come out as true and 1.0 although nothing was stored for them.
    auto* old = static_cast<TQuovantaObjectLoadObjectCommand*>(
        LoadKeyed(TQuovantaObjectLoadObjectCommand::Class(), QStringLiteral("old.ini"), 2.05));
    // The sample count is multiplied by 625 / 3: 144000 / 3 is 48000, and 48000 * 625 is 30000000.
    EXPECT_EQ(old->WantedPreloadTime(), 30000000);
    // Mask sizes are kept as a power of two, and 512 is 2 to the 9th.
    EXPECT_EQ(old->Settings().ImageData[1].ImageTextureSize_Index, 9);
    // The stored text is "1;x3": the old separator is accepted, and the letter in front of the 3
    // does not cost the entry.
    EXPECT_EQ(old->Settings().LoadOnHeadsList, (std::vector<int32_t>{1, 3}));
    EXPECT_TRUE(old->Settings().ImageData[0].ImageBordered);
    EXPECT_FLOAT_EQ(old->Settings().SurfaceFont_LineSpacing, 1.0f);
    // The same stored eye choice, 9, means the left eye in version 4.8 and both eyes in 4.45, so
    // the load has to look at the version before it maps the number.
    auto* v48 = static_cast<TQuovantaObjectLoadObjectCommand*>(
        LoadKeyed(TQuovantaObjectLoadObjectCommand::Class(), QStringLiteral("old.ini"), 4.8));
    EXPECT_EQ(v48->Settings().MultiheadVisibility, mvDirectLeftEye);
    auto* v445 = static_cast<TQuovantaObjectLoadObjectCommand*>(
        LoadKeyed(TQuovantaObjectLoadObjectCommand::Class(), QStringLiteral("old.ini"), 4.45));
    EXPECT_EQ(v445->Settings().MultiheadVisibility, mvBothEyes);
}

// A load command that draws another object's content needs no files of its own. The test fills
// every field first, so the empty names at the end come from the command and not from a fresh
// state.
TEST_F(QuovantaCommandsTest, ASecondViewOfAnotherObjectIsSavedWithoutFiles) {
    auto* c = static_cast<TQuovantaObjectLoadObjectCommand*>(New(TQuovantaObjectLoadObjectCommand::Class()));
    SetEveryField(c);
    c->SetIndexObjectToDraw(3);
    const QString text = WithoutGUID(Keyed(c, QStringLiteral("view.ini")));
    // The line feed in front makes sure the whole key is matched and not the tail of a longer one
    // such as "ZImageFile". Both line endings are accepted because WithoutGUID keeps the carriage
    // returns.
    EXPECT_TRUE(text.contains(QStringLiteral("\nImageFile=\r\n")) ||
                text.contains(QStringLiteral("\nImageFile=\n")))
        << text.toStdString();
    // The settings in memory are empty too, so the names were not merely left out while writing.
    EXPECT_TRUE(c->Settings().ZImageFile.isEmpty());
    for (const auto& slot : c->Settings().ImageData)
        EXPECT_TRUE(slot.ImageInfos.RGBFileName.isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("IndexConnectedObject=3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Stereo3DSwappedEyes_2=0")));
    EXPECT_TRUE(text.contains(QStringLiteral("LoadOnHeadsString=1,3,12")));
}

// Covers the light and fog mode commands, which keep their settings outside the fade values. Each
// is described first in its default state and then with settings changed, so texts that should
// appear only after a change are also checked for their absence.
TEST_F(QuovantaCommandsTest, TheModeCommandsDescribeThemselves) {
    auto* light = static_cast<TQuovantaLightSetParametersCommand*>(
        New(TQuovantaLightSetParametersCommand::Class(), 12));
    EXPECT_TRUE(light->AllValuesAreDefault());
    // An unconnected light still writes the key, with -999999 as the number for no connection.
    EXPECT_TRUE(WithoutGUID(Keyed(light, QStringLiteral("light.ini")))
                    .contains(QStringLiteral("ConnectedToObject=-999999")));
    QString text = light->GetModeDescription(TMehrSpurmodus(1), {gmdlMiddle});
    EXPECT_TRUE(text.contains(QStringLiteral("Light-type: Directional-light")));
    EXPECT_FALSE(text.contains(QStringLiteral("Connected to")));
    light->SetConnectedToObject(2);
    light->SetCastsShadows(true);
    EXPECT_FALSE(light->AllValuesAreDefault());
    text = light->GetModeDescription(TMehrSpurmodus(1), {gmdlMiddle});
    // The description gives the absolute device and the stored relative number together: the
    // command stands at 12, and 12 + 2 is 14.
    EXPECT_TRUE(text.contains(QStringLiteral(" (casts shadows)\r\nConnected to device[14] (relative: 2)")));

    auto* fog =
        static_cast<TQuovantaFogSetParametersCommand*>(New(TQuovantaFogSetParametersCommand::Class()));
    EXPECT_TRUE(fog->GetModeDescription(TMehrSpurmodus(1), {gmdlMiddle})
                    .contains(QStringLiteral("Fog-type: No-fog (default)")));
    fog->SetFogType(ftEXP2);
    fog->SetRangeFog(true);
    EXPECT_TRUE(fog->GetModeDescription(TMehrSpurmodus(1), {gmdlMiddle})
                    .contains(QStringLiteral("Fog-type: Exponetial2-fog\r\n - using range-based-fog")));
    // The same command gives no text at all in mode 0, although its settings are no longer the
    // defaults.
    EXPECT_TRUE(fog->GetModeDescription(TMehrSpurmodus(0), {gmdlMiddle}).isEmpty());
}

TEST_F(QuovantaCommandsTest, FadeEvaluationGivesEachClassItsValueCountDefaultsAndWholeTurns) {
    // No command: the defaults of the class.
    auto* probe = New(TQuovantaObjectFadeParametersCommand::Class());
    // The defaults are taken from a command that exists for this purpose alone. It must be gone
    // from the list before the evaluation, or its own values would be used and the test would not
    // reach the case without commands.
    std::vector<float> defaults(size_t(probe->Num_Values()));
    for (int32_t i = 0; i < probe->Num_Values(); ++i)
        defaults[size_t(i)] = probe->DefaultValue(i);
    probe->DeleteCommand();
    Manager->UpdateLists(true, true);
    // Filled with -9 beforehand, so an entry that the evaluation fails to write cannot pass for a
    // default.
    std::vector<float> dest(defaults.size(), -9.0f);
    CalcFadeValueFor_CustomSubTrackSetValueCommand(ListOf(TQuovantaObjectFadeParametersCommand::Class(), 3),
                                                   100, dest.data(), defaults.data(), int32_t(dest.size()),
                                                   nullptr, nullptr, nullptr, -1);
    EXPECT_EQ(dest, defaults);
    EXPECT_FLOAT_EQ(defaults[20], 1.0f); // BumpEnvMat00
    EXPECT_FLOAT_EQ(defaults[7], 1.0f);  // EmissiveColor.a

    // A rotation from a whole turn fades from 0; a position does not.
    auto rotation = [&](TCommandClass C) {
        // The first command holds 360 from the start and the second fades to 90 between 1000 and
        // 2000. At 1500 the fade is half done: a rotation treats 360 as 0 and gives 45, while a
        // position goes from 360 to 90 and gives 225.
        auto* a = New(C);
        a->SetStartZeit(0);
        a->SetDauer(100);
        a->SetValue(0, 360.0f);
        auto* b = New(C);
        b->SetStartZeit(1000);
        b->SetDauer(1000);
        b->SetValue(0, 90.0f);
        Manager->UpdateLists(true, true);
        float values[3] = {};
        const float zero[3] = {};
        // The number of values comes from the command, since the mask rotation has one and the
        // others three; the arrays have room for the larger number.
        CalcFadeValueFor_CustomSubTrackSetValueCommand(ListOf(C, 3), 1500, values, zero, a->Num_Values(),
                                                       nullptr, nullptr, nullptr, -1);
        return values[0];
    };
    EXPECT_FLOAT_EQ(rotation(TQuovantaObjectFadeRotationCommand::Class()), 45.0f);
    EXPECT_FLOAT_EQ(rotation(TQuovantaMaskCoordsFadeRotationCommand::Class()), 45.0f);
    EXPECT_FLOAT_EQ(rotation(TQuovantaObjectFadePositionCommand::Class()), 225.0f);
}

// Add_Value changes its first argument in place. From -0.5 one step would pass the default and
// reach 0.5, so the result is set to 0. From 2 the step gives 3 as usual, and from 35999.5 it is
// held at the upper limit of 36000.
TEST_F(QuovantaCommandsTest, RotationStepsSnapToTheDefaultWithinOneStep) {
    auto* c = New(TQuovantaObjectFadeRotationCommand::Class());
    c->SetSelected(true);
    float v = -0.5f;
    c->Add_Value(v, 1, 0);
    EXPECT_FLOAT_EQ(v, 0.0f);
    v = 2.0f;
    c->Add_Value(v, 1, 0);
    EXPECT_FLOAT_EQ(v, 3.0f);
    v = 35999.5f;
    c->Add_Value(v, 1, 0);
    EXPECT_FLOAT_EQ(v, 36000.0f);
}

// Follows one class through four jobs: describing its defaults, correcting counts and links that
// do not fit while loading text, copying from another command, and reading binary records with
// more entries than are kept.
TEST_F(QuovantaCommandsTest, SetParametersLoadRepairedAndDescribeWhatDiffers) {
    auto* fresh =
        static_cast<TQuovantaObjectSetParametersCommand*>(New(TQuovantaObjectSetParametersCommand::Class()));
    EXPECT_TRUE(fresh->AllValuesAreDefault());
    // The qualified name calls the base class version directly, without the override. The
    // comparison below can then show that the class adds just the stage headings when nothing
    // differs from the defaults.
    const QString inherited =
        fresh->TQuovantaCustomSetParametersCommand::GetModeDescription(TMehrSpurmodus(1), {gmdlMiddle});
    EXPECT_EQ(fresh->GetModeDescription(TMehrSpurmodus(1), {gmdlMiddle}),
              inherited + QStringLiteral("\r\nImage (stage 0) status:\r\nMask 1 status:\r\nMask 2 status:"));

    // Both counts exceed what is kept, and stages 0 and 2 hold the same three color settings so
    // that the different treatment of stage 0 can be seen.
    const std::vector<std::pair<QString, QString>> keys{
        {"UsedModifiersCount", "12"}, {"UsedLightsCount", "9"}, {"TexColorOp_0", "1"},
        {"TexColorArg1_0", "0"},      {"TexColorArg2_0", "8"},  {"TexColorOp_2", "1"},
        {"TexColorArg1_2", "0"},      {"TexColorArg2_2", "8"},  {"UsedFogDevice", "5"}};
    // The section is written again for each call because the address is part of it. The command is
    // also created at that address, so the relative fog link can be judged against the position it
    // will be used from.
    const auto load = [&](int32_t Address) {
        auto withAddress = keys;
        withAddress.emplace_back(QStringLiteral("Address"), QString::number(Address));
        Section(QStringLiteral("sp.ini"), withAddress);
        TSectionItemDatei f;
        f.SetDateiName(File(QStringLiteral("sp.ini")));
        f.SetMode(pdmReading);
        auto* c = static_cast<TQuovantaObjectSetParametersCommand*>(
            New(TQuovantaObjectSetParametersCommand::Class(), Address));
        EXPECT_TRUE(c->LoadData(f, QStringLiteral("Cmd")));
        return c->SetParametersStatus;
    };
    const TZRL_SetParametersStatus at200 = load(200);
    // The counts 12 and 9 are cut to 10 and 8. Stage 0 has its operation changed from 1 to 2 and
    // its two arguments exchanged, while stage 2 keeps the same input as it was stored.
    EXPECT_EQ(at200.UsedModifiers.ModifiersCount, 10);
    EXPECT_EQ(at200.UsedLights.LightsCount, 8);
    EXPECT_EQ(at200.TexColorOp[0], 2);
    EXPECT_EQ(at200.TexColorArg1[0], 8);
    EXPECT_EQ(at200.TexColorArg2[0], 0);
    EXPECT_EQ(at200.TexColorOp[2], 1);
    EXPECT_EQ(at200.TexColorArg1[2], 0);
    EXPECT_EQ(at200.TexColorArg2[2], 8);
    EXPECT_EQ(at200.UsedFogDevice, 5);
    // The fog link is relative: 200 + 5 is a valid device and is kept, but 297 + 5 is 302, past
    // the last address, so the load removes the connection.
    EXPECT_EQ(load(297).UsedFogDevice, QuovantaNoConnection);

    // Copying keeps the own automatic alpha test and z-buffer clearing.
    auto* source =
        static_cast<TQuovantaObjectSetParametersCommand*>(New(TQuovantaObjectSetParametersCommand::Class()));
    SetEveryParameter(source->SetParametersStatus);
    // Set by hand, since SetEveryParameter leaves it alone. Otherwise the copy could not show that
    // the receiving command keeps its own setting.
    source->SetParametersStatus.AutoAlphaTestEnabled = true;
    fresh->LoadReferenceDataFromCommand(source, false);
    // One field near the end of the record stands for those that are copied. The three checks
    // after it show the exceptions: the clear value stays at the receiver's 1.0 and does not
    // become the source's 0.5.
    EXPECT_EQ(fresh->SetParametersStatus.TexAlphaArg2, source->SetParametersStatus.TexAlphaArg2);
    EXPECT_FALSE(fresh->SetParametersStatus.AutoAlphaTestEnabled);
    EXPECT_FALSE(fresh->SetParametersStatus.ZBufferClearbefore);
    EXPECT_FLOAT_EQ(fresh->SetParametersStatus.ZBufferClearValue, 1.0f);
    // The receiving command stands at address 3, so the copied relative links -1, 2 and 4 are
    // described as devices 2, 5 and 7.
    const QString text = fresh->GetModeDescription(TMehrSpurmodus(1), {gmdlMiddle});
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\nModifiers: device[2] (relative: -1), device[5] (relative: 2)\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nFog: device[7] (relative: 4)"))) << text.toStdString();

    // A binary record claiming more modifiers than the record holds is read
    // through and cut; one that ends early is refused.
    source->SetParametersStatus.UsedModifiers.ModifiersCount = 10;
    QByteArray bytes = Binary(source, QStringLiteral("sp.bin"));
    auto* back = static_cast<TQuovantaObjectSetParametersCommand*>(
        LoadBinary(TQuovantaObjectSetParametersCommand::Class(), bytes, QStringLiteral("sp2.bin")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->SetParametersStatus.UsedModifiers, source->SetParametersStatus.UsedModifiers);
    EXPECT_EQ(LoadBinary(TQuovantaObjectSetParametersCommand::Class(), bytes.left(bytes.size() - 2),
                         QStringLiteral("sp3.bin")),
              nullptr);

    // The record has room for more lights than the stored forms hold (as the
    // device shows them): both forms keep the first ones, and what they keep
    // reads back to the same bytes.
    TZRL_LightsArray& many = source->SetParametersStatus.UsedLights;
    // The reference points into the source command, so filling it changes what the next two writes
    // store.
    many.LightsCount = ZRL_LightsArray_MAX;
    // Address counts up and the two flags follow different rhythms, every second and every third
    // light, so most neighbours differ and a shifted light is noticed.
    for (int32_t j = 0; j < ZRL_LightsArray_MAX; ++j)
        many.Lights[size_t(j)] = {j + 1, 0, j % 2 == 0, j % 3 == 0};
    bytes = Binary(source, QStringLiteral("lights.bin"));
    back = static_cast<TQuovantaObjectSetParametersCommand*>(
        LoadBinary(TQuovantaObjectSetParametersCommand::Class(), bytes, QStringLiteral("lights2.bin")));
    ASSERT_NE(back, nullptr);
    // The comma expression runs Keyed first, which writes the file, and then passes on its name
    // alone. Without it LoadKeyed would look for a file that does not exist yet.
    auto* fromText = static_cast<TQuovantaObjectSetParametersCommand*>(
        LoadKeyed(TQuovantaObjectSetParametersCommand::Class(),
                  (Keyed(source, QStringLiteral("lights.ini")), QStringLiteral("lights.ini"))));
    for (auto* read : {back, fromText}) {
        const TZRL_LightsArray& kept = read->SetParametersStatus.UsedLights;
        EXPECT_EQ(kept.LightsCount, QuovantaLights_MAX);
        for (int32_t j = 0; j < QuovantaLights_MAX; ++j)
            EXPECT_EQ(kept.Lights[size_t(j)], many.Lights[size_t(j)]) << j;
        // The entry right behind the kept ones must be untouched, so the readers did not just
        // lower the count after filling more entries.
        EXPECT_EQ(kept.Lights[size_t(QuovantaLights_MAX)], TZRL_LightConnection()) << "beyond the stored ones";
    }
    // The copy holds fewer lights than the source, yet it writes the same record, because the
    // source's extra lights were already left out.
    EXPECT_EQ(Binary(back, QStringLiteral("lights3.bin")), bytes);
}

// Runs the same move twice. In the first round the parent object moves by the same 3 addresses as
// its child, in the second it stays behind. The link is stored as a distance, so it may only
// change in the second case.
TEST_F(QuovantaCommandsTest, ALinkFollowsItsParentWhenItMovesAlongAndStaysWithItWhenNot) {
    const auto load = [&](int32_t Address) {
        auto* c = static_cast<TQuovantaObjectLoadObjectCommand*>(
            New(TQuovantaObjectLoadObjectCommand::Class(), Address));
        c->SetStartZeit(10000000);
        c->SetDauer(100000000);
        // Gives the load command a picture, so that the address really holds an object to connect
        // to.
        c->EditSettings().ImageData[0].ImageInfos.RGBFileName = QStringLiteral("/media/a.png");
        return c;
    };
    for (const bool parentMoves : {true, false}) {
        // The second round uses addresses 40 and 41, away from the commands the first round left
        // at 23 and 24.
        auto* parent = load(parentMoves ? 20 : 40);
        auto* child = static_cast<TQuovantaObjectSetParametersCommand*>(
            New(TQuovantaObjectSetParametersCommand::Class(), parentMoves ? 21 : 41));
        child->SetStartZeit(20000000);
        // A distance of -1 from address 21 or 41 points to the parent directly below. The child
        // starts at 20000000, inside the parent's time span from 10000000 to 110000000.
        child->SetParametersStatus.ConnectedToObject = -1;
        Manager->UpdateLists(true, true);
        // Needs the current lists to find the parent, and must run before the move: afterwards the
        // distance alone could not tell which object was meant.
        child->UpdateConnections();
        if (parentMoves)
            parent->SetAddress(parent->Address() + 3);
        child->SetAddress(child->Address() + 3);
        Manager->UpdateLists(true, true);
        // Receives the distance moved. By now the lists have been updated, so both commands are
        // looked up at their new places.
        child->CheckConnections(3);
        // With the parent moved, 23 - 24 is still -1. With the parent left at 40 and the child at
        // 44, the distance must become -4 to reach the same object.
        EXPECT_EQ(child->SetParametersStatus.ConnectedToObject, parentMoves ? -1 : -4) << parentMoves;
    }
}

namespace qcmdtest {

// Devices that show fixed values: every value i is 10 + i; the object
// device shows a draw order of 7.
class TShowingDevices : public TQuovantaCommandHooks {
public:
    bool CurrentDeviceValues(TCommandClass Class, int32_t Address, float* Dest, int32_t Count) override {
        // Notes who was asked for, so the test can check the address as well as the values.
        // Returning true tells the command that Dest was filled.
        Asked.push_back({Class, Address});
        for (int32_t i = 0; i < Count; ++i)
            Dest[i] = 10.0f + float(i);
        return true;
    }
    bool CurrentSetParametersStatus(int32_t /*Address*/, TZRL_SetParametersStatus& Status) override {
        // Starts from the defaults so that the draw order is the single difference, and nothing in
        // the caller's record is left over.
        Status = TZRL_SetParametersStatus();
        Status.DrawOrder = 7;
        return true;
    }
    std::vector<std::pair<TCommandClass, int32_t>> Asked;
};

} // namespace qcmdtest

// Installs a device source, lets commands take over what it shows, then removes it to check that a
// command without one keeps its own values.
TEST_F(QuovantaCommandsTest, ValuesAtTheLocatorComeFromTheDeviceOfTheCommand) {
    TShowingDevices devices;
    SetQuovantaCommandHooks(&devices);
    // Declared after the devices and therefore destroyed before them. The hook is cleared before
    // its object goes away, even when an ASSERT leaves the test early.
    struct TRestore {
        ~TRestore() { SetQuovantaCommandHooks(nullptr); }
    } restore;
    auto* position = New(TQuovantaObjectFadePositionCommand::Class(), 6);
    position->LoadActualDataFromLocatorPos();
    EXPECT_EQ(position->GetValue(0), 10.0f);
    EXPECT_EQ(position->GetValue(2), 12.0f);
    auto* alpha = New(TQuovantaGlobalFadeBackgroundAlphaCommand::Class());
    alpha->LoadActualDataFromLocatorPos();
    // Clamped to the class's range; the global device is asked at 0.
    EXPECT_EQ(alpha->GetValue(0), 1.0f);
    // Stops the test if the number is wrong, because both entries are read next. The parameter
    // command below asks through the other function and adds nothing to this list.
    ASSERT_EQ(devices.Asked.size(), 2u);
    EXPECT_EQ(devices.Asked[0].second, 6);
    EXPECT_EQ(devices.Asked[1].second, 0);
    auto* parameters =
        static_cast<TQuovantaObjectSetParametersCommand*>(New(TQuovantaObjectSetParametersCommand::Class()));
    parameters->LoadActualDataFromLocatorPos();
    EXPECT_EQ(parameters->SetParametersStatus.DrawOrder, 7);
    // Clears the hook early for the last case. The guard does the same once more at the end, which
    // changes nothing.
    SetQuovantaCommandHooks(nullptr);
    // Without devices the values stay.
    auto* plain = New(TQuovantaObjectFadePositionCommand::Class(), 7);
    plain->SetValue(0, 3.0f);
    plain->LoadActualDataFromLocatorPos();
    EXPECT_EQ(plain->GetValue(0), 3.0f);
}

namespace qcmdtest {

// An effect that describes some of the shader variables of its technique.
const char* DescribedEffect = R"(technique Other {
    // KTR: fShaderVar[3] not this one
}
technique Ripple {
    // KTR: fShaderVar[3] wave height
    // KTR: fShaderVar[5] speed
    // KTR: fShaderVar[7] phase
    // KTR: colorShaderVar[1] tint
    pass P0 { }
}
)";

} // namespace qcmdtest

// A shader value command knows just its channel. How many values it uses and what they are called
// comes from the load command active at the same address and time, and the names from the comments
// in the effect file's chosen technique. The steps cover no load command, a matching one, one with
// shader rendering off, and a stored record read into a project without any.
TEST_F(QuovantaCommandsTest, ShaderValuesTakeTheirCountAndNamesFromTheLoadCommandsAssignment) {
    const QString effect = File(QStringLiteral("ripple.fx"));
    {
        QFile f(effect);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DescribedEffect);
    }
    // Starts at 20000000, inside the load command's span below, and uses the default address that
    // the load command has as well. Both are needed for the two to be brought together.
    const auto value = [&](int32_t Channel) {
        auto* c =
            static_cast<TQuovantaShaderFadeValueCommand*>(New(TQuovantaShaderFadeValueCommand::Class()));
        c->SetChannelNr(Channel);
        c->SetStartZeit(20000000);
        c->SetDauer(10000000);
        return c;
    };
    // Asks for four names whatever the used count is, so the names of unused values are checked
    // too.
    const auto names = [](TCustomSubTrackFadeValuesCommand* C) {
        QStringList l;
        for (int32_t i = 0; i < 4; ++i)
            l << C->Used_Value_Names(i);
        return l.join(QLatin1Char('|')).toStdString();
    };

    // No load command: one value and the plain names.
    auto* alone = value(3);
    Manager->UpdateLists(true, true);
    EXPECT_EQ(alone->Used_Num_Values(), 1);
    EXPECT_EQ(names(alone), "Parameter[0]|Parameter[1]|Parameter[2]|Parameter[3]");

    auto* load =
        static_cast<TQuovantaObjectLoadObjectCommand*>(New(TQuovantaObjectLoadObjectCommand::Class()));
    load->SetStartZeit(10000000);
    load->SetDauer(100000000);
    // The reference stays valid for the rest of the test; turning ShaderRendering off further down
    // goes through it.
    TQuovantaLoadObjectSettings& s = load->EditSettings();
    s.ImageData[0].ImageInfos.RGBFileName = QStringLiteral("/media/a.png");
    s.ShaderRendering = true;
    s.ShaderFile = effect;
    s.ShaderTechniqueToUse = QStringLiteral("Ripple");
    // The index is the channel, the first number the variable it starts at and the last the number
    // of values. Channel 6 therefore covers variables 5 to 7, of which 5 and 7 are described.
    // Channels 8 and 9 lead to colors, with 31 reaching color 1, which has a description, and 30
    // reaching color 0, which has none. Channel 3 gets no entry here and still takes variable 3
    // with one value.
    s.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[6] = {5, 0, 3};
    s.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[8] = {31, 1, 4};
    s.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[9] = {30, 1, 4};
    s.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[10] = {54, 0, 2};
    auto* slot5 = value(6);
    auto* colour = value(8);
    auto* plainColour = value(9);
    auto* last = value(10);
    // Must run after the new commands and assignments are in place, so that the queries below find
    // the load command.
    Manager->UpdateLists(true, true);

    struct Case {
        TCustomSubTrackFadeValuesCommand* Command;
        int32_t Used;
        const char* Names;
    };
    for (const Case& k : std::vector<Case>{
             {alone, 1, "wave height|Parameter[1]|speed|Parameter[3]"},
             {slot5, 3, "speed|Parameter[1]|phase|Parameter[3]"},
             {colour, 4, "Red tint|Green tint|Blue tint|Alpha tint"},
             {plainColour, 4, "Red|Green|Blue|Alpha"},
             // Slots beyond the last variable keep their names.
             {last, 2, "Parameter[0]|Parameter[1]|Parameter[2]|Parameter[3]"},
         }) {
        // Count and names are independent: the first row uses one value, yet its third name comes
        // from variable 5. The description of variable 3 in the technique "Other" does not appear,
        // because the load command selects "Ripple".
        EXPECT_EQ(k.Command->Used_Num_Values(), k.Used) << k.Names;
        EXPECT_EQ(names(k.Command), k.Names);
    }
    // Without shader rendering the names stay plain; the count does not
    // depend on it.
    s.ShaderRendering = false;
    EXPECT_EQ(names(slot5), "Parameter[0]|Parameter[1]|Parameter[2]|Parameter[3]");
    EXPECT_EQ(slot5->Used_Num_Values(), 3);

    // Values beyond the used ones stay at their default; only used values
    // count as set.
    last->SetValue(3, 0.7f);
    // Channel 10 uses two values, so index 3 is not stored, while index 1 is the last one that is.
    EXPECT_EQ(last->GetValue(3), 0.0f);
    EXPECT_TRUE(last->AllValuesAreDefault());
    last->SetValue(1, 0.7f);
    EXPECT_FLOAT_EQ(last->GetValue(1), 0.7f);
    EXPECT_FALSE(last->AllValuesAreDefault());
    // A stored record keeps its values where no load command gives the
    // count yet (a project being opened); a short one is refused.
    const QByteArray bytes = Binary(last, QStringLiteral("shader.bin"));
    // Read into the second project, which has no load command. Limiting the values to the used
    // count there would lose value 1, as one value is the count without a load command.
    auto* back = static_cast<TCustomSubTrackFadeValuesCommand*>(LoadBinary(
        TQuovantaShaderFadeValueCommand::Class(), bytes, QStringLiteral("shader2.bin"), Other.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ChannelNr(), 10);
    EXPECT_FLOAT_EQ(back->GetValue(1), 0.7f);
    for (qsizetype cut : {qsizetype(1), qsizetype(4), bytes.size() / 2})
        EXPECT_EQ(LoadBinary(TQuovantaShaderFadeValueCommand::Class(), bytes.left(bytes.size() - cut),
                             QStringLiteral("shader3.bin"), Other.get()),
                  nullptr)
            << "cut " << cut;
    // NaN is neither equal to the default nor measurably different from it. A comparison that only
    // looks for a large enough difference would call it default, so this pins the answer.
    last->SetValue(1, std::nanf(""));
    EXPECT_FALSE(last->AllValuesAreDefault());
}

// Older files spread the shader variables over several groups of keys; newer ones number them in
// one row. The second half checks the names under which the values can be reached as properties,
// in both directions.
TEST_F(QuovantaCommandsTest, ShaderFadeAllValuesReadOlderKeysAndPublishTheirValues) {
    Section(QStringLiteral("shader.ini"), {{"fShaderVarB[0]", "0.5"},
                                           {"fShaderVar[10]", "0.25"},
                                           {"iShaderVar[9]", "3"},
                                           {"fShaderVar[11]", "0.125"}});
    const auto load = [&](double Version) {
        return static_cast<TCustomSubTrackFadeValuesCommand*>(
            LoadKeyed(TQuovantaShaderFadeAllValuesCommand::Class(), QStringLiteral("shader.ini"), Version));
    };
    auto* old = load(4.99);
    // The old key fShaderVarB[0] goes to variable 10 and wins over fShaderVar[10], which holds
    // 0.25 in the same section. Likewise iShaderVar[9] ends up in variable 29.
    EXPECT_FLOAT_EQ(old->GetValue(10), 0.5f);
    EXPECT_FLOAT_EQ(old->GetValue(11), 0.125f); // no older key: the value read stays
    EXPECT_FLOAT_EQ(old->GetValue(29), 3.0f);
    auto* current = load(5.001);
    // From 5.001 the old keys are ignored, so variable 10 takes its own key and variable 29 stays
    // at 0.
    EXPECT_FLOAT_EQ(current->GetValue(10), 0.25f);
    EXPECT_FLOAT_EQ(current->GetValue(29), 0.0f);

    auto* c = New(TQuovantaShaderFadeAllValuesCommand::Class());
    EXPECT_TRUE(c->AllValuesAreDefault());
    // A light variable changed by a very small amount must already count as set.
    c->SetValue(50, 0.0001f);
    EXPECT_FALSE(c->AllValuesAreDefault());

    struct Property {
        const char* Name;
        int32_t Index;
    };
    // Color indices follow 30 + 4 * color + channel: ShaderColor_2_g gives 39 and ShaderColor_4_a
    // gives 49. The names one past the last variable and the last color give -1.
    for (const Property& p : std::vector<Property>{{"fShaderVariable_0", 0},
                                                   {"fShaderVariable_29", 29},
                                                   {"ShaderColor_0_r", 30},
                                                   {"ShaderColor_2_g", 39},
                                                   {"ShaderColor_4_a", 49},
                                                   {"fShaderlightVariable_0", 50},
                                                   {"fShaderlightVariable_19", 69},
                                                   {"fShaderVariable_30", -1},
                                                   {"ShaderColor_5_r", -1}}) {
        EXPECT_EQ(TQuovantaShaderFadeAllValuesCommand::PropertyIndex(QString::fromLatin1(p.Name)), p.Index)
            << p.Name;
        // The way back exists just for a valid index, so the two unknown names are left out.
        if (p.Index >= 0) {
            EXPECT_EQ(TQuovantaShaderFadeAllValuesCommand::PropertyName(p.Index),
                      QString::fromLatin1(p.Name));
        }
    }
}

// The source is a position in a table inside the program, an identifier in text files and a
// position again in binary records. The test follows these forms, then the file name, the
// description, copying, and the refusal of records that are short or hold impossible numbers.
TEST_F(QuovantaCommandsTest, ModifierImageCommandsStoreIdentifiersInTextAndOrdinalsInBinary) {
    auto* fresh =
        static_cast<TQuovantaModifierLoadObjectCommand*>(New(TQuovantaModifierLoadObjectCommand::Class()));
    // A new command aims at Position X, whereas a section without a target key gives Position Z
    // below. The two starting points must not be merged.
    EXPECT_EQ(fresh->ModifierTarget(), QuovantaModifierTarget_PosX);
    EXPECT_EQ(fresh->ModifierSource(), 0);
    // There are three addressings, 0 to 2. Asking for index 3 gives a fixed answer, and setting it
    // changes none of the real ones, as the loop confirms.
    EXPECT_EQ(fresh->GetImageAddressing(3), qiaWrap);
    fresh->SetImageAddressing(3, qiaMirror);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(fresh->GetImageAddressing(i), qiaClamp);

    // Source identifier 18 is the XYZ image (position 3); the XYZ quader Z
    // (position 18) is stored as 15. A missing target is Position Z.
    struct Case {
        const char* StoredSource;
        int32_t Source;
        int32_t BinarySource;
    };
    // Stored 18 means position 3 and stored 15 means position 18, so taking the text number as the
    // position would give a wrong source in both rows. The unknown identifier 99 falls back to
    // position 0.
    for (const Case& k : std::vector<Case>{{"18", 3, 3}, {"15", 18, 18}, {"99", 0, 0}}) {
        Section(QStringLiteral("mod.ini"), {{"FModifierSource", k.StoredSource},
                                            {"ModifierImageAddressing1", "2"},
                                            {"ModifierImageAddressing2", "7"}});
        auto* c = static_cast<TQuovantaModifierLoadObjectCommand*>(
            LoadKeyed(TQuovantaModifierLoadObjectCommand::Class(), QStringLiteral("mod.ini")));
        EXPECT_EQ(c->ModifierSource(), k.Source) << k.StoredSource;
        EXPECT_EQ(c->ModifierTarget(), QuovantaModifierTarget_PosZ);
        EXPECT_EQ(c->GetImageAddressing(1), qiaMirror);
        EXPECT_EQ(c->GetImageAddressing(2), qiaClamp); // outside the addressings
        // Writing must go back from the position to the identifier, so a source read as 3 appears
        // as 18 again.
        const QString text = WithoutGUID(Keyed(c, QStringLiteral("mod2.ini")));
        EXPECT_TRUE(
            text.contains(QStringLiteral("FModifierSource=%1").arg(QuovantaModifierSourceToID(k.Source))))
            << text.toStdString();
        const QByteArray bytes = Binary(c, QStringLiteral("mod.bin"));
        // The source ordinal is the record's fifth integer from the end.
        int32_t stored = -1;
        // The bytes are copied out because the position inside the record need not be aligned for
        // an integer.
        std::memcpy(&stored, bytes.constData() + bytes.size() - 16, sizeof(stored));
        EXPECT_EQ(stored, k.BinarySource);
    }

    // Files are compared without letter case; the description shows the
    // target, source and two addressings.
    auto* c =
        static_cast<TQuovantaModifierLoadObjectCommand*>(New(TQuovantaModifierLoadObjectCommand::Class()));
    c->SetModifierImageFile(QStringLiteral("/media/Wave.png"));
    // Differs from the stored name in letter case alone, so it counts as the same file and the
    // first spelling stays.
    c->SetModifierImageFile(QStringLiteral("/MEDIA/wave.PNG"));
    EXPECT_EQ(c->ModifierImageFile(), QStringLiteral("/media/Wave.png"));
    EXPECT_TRUE(c->IsFileUsed(QStringLiteral("/media/wave.png")));
    QStringList used;
    EXPECT_TRUE(c->UsedFileNamesToStringList(used));
    EXPECT_TRUE(used.contains(QStringLiteral("/media/Wave.png")));
    c->SetModifierTarget(10);
    c->SetModifierSource(3);
    c->SetImageAddressing(1, qiaMirror);
    // Combines the choices made above: target 10, source 3, X addressing left at its default and Y
    // set to mirror.
    const QString text = c->GetModeDescription(TMehrSpurmodus(1), {gmdlMiddle});
    EXPECT_TRUE(text.contains(QStringLiteral(
        "\r\nImage: /media/Wave.png  \r\n - Target: Mask 1 texture X\r\n - Source: Transformation: XYZ-Image"
        "\r\n - Addressing-X: CLAMP\r\n - Addressing-Y: MIRROR")))
        << text.toStdString();
    EXPECT_TRUE(c->GetModeDescription(TMehrSpurmodus(0), {gmdlMiddle}).isEmpty());

    // A copy takes file, target, source and addressing.
    fresh->LoadReferenceDataFromCommand(c, false);
    EXPECT_EQ(fresh->ModifierImageFile(), c->ModifierImageFile());
    EXPECT_EQ(fresh->ModifierSource(), 3);
    EXPECT_EQ(fresh->GetImageAddressing(1), qiaMirror);

    // Short records and ordinals outside their enumerations are refused.
    const QByteArray bytes = Binary(c, QStringLiteral("m.bin"));
    // Shows first that the whole record is accepted. Without that, the refusals below could have a
    // cause other than the cut or the bad number.
    ASSERT_NE(LoadBinary(TQuovantaModifierLoadObjectCommand::Class(), bytes, QStringLiteral("m2.bin")),
              nullptr);
    for (qsizetype cut : {qsizetype(1), qsizetype(4), qsizetype(12), bytes.size() / 2})
        EXPECT_EQ(LoadBinary(TQuovantaModifierLoadObjectCommand::Class(), bytes.left(bytes.size() - cut),
                             QStringLiteral("m3.bin")),
                  nullptr)
            << "cut " << cut;
    for (const qsizetype at : {qsizetype(20), qsizetype(16), qsizetype(4)}) {
        QByteArray damaged = bytes;
        // Written over three different integers near the end of the record, one at a time; 40 lies
        // outside the range of each, so every position must be checked on its own.
        const int32_t bad = 40;
        std::memcpy(damaged.data() + damaged.size() - at, &bad, sizeof(bad));
        EXPECT_EQ(LoadBinary(TQuovantaModifierLoadObjectCommand::Class(), damaged, QStringLiteral("m4.bin")),
                  nullptr)
            << "at " << at;
    }
}

// One command holds a dataset for each kind of value, and a setting shared by the whole class
// decides which of them the fade evaluation reads. The test selects kinds in turn and compares the
// results at one moment.
TEST_F(QuovantaCommandsTest, InteractivitySettingsFadeTheSelectedKindsDatasetAndRefuseShortRecords) {
    const auto settings = [&](int64_t Start, float AlphaMax) {
        auto* c = static_cast<TQuovantaInteractivitySettingsCommand*>(
            New(TQuovantaInteractivitySettingsCommand::Class()));
        c->SetStartZeit(Start);
        c->SetDauer(1000);
        TZRL_InteractivityCommandSettingsDataset* alpha = c->DataSetOfKind(ivct_Object_A);
        // The two numbers are tied together: 0.5 gives a fade-in time of 5 and 1.0 gives 10, so a
        // single parameter sets both ends of both fades.
        alpha->SetLimit_Max(0, AlphaMax);
        alpha->SetTime_FadeIn(AlphaMax * 10.0f);
        return c;
    };
    auto* first = settings(0, 0.5f);
    auto* second = settings(2000, 1.0f);
    EXPECT_FALSE(first->AllValuesAreDefault());
    // The position in the list is not the kind's number for granted; here 3 leads to scaling and 4
    // to rotation, and 9 is past the datasets.
    EXPECT_EQ(first->GetDataSet(3), first->DataSetOfKind(ivct_Object_Scaling));
    EXPECT_EQ(first->GetDataSet(4), first->DataSetOfKind(ivct_Object_Rotation));
    EXPECT_EQ(first->GetDataSet(9), nullptr);
    Manager->UpdateLists(true, true);

    // Halfway into the second command the alpha kind's values lie halfway
    // between the two datasets; the colour kind reads its own (unset) ones.
    const auto fade = [&](int32_t Kind, int32_t Index) {
        // The choice is stored in the class and not in a command, so it stays in force after this
        // call for every command of the class.
        TQuovantaInteractivitySettingsCommand::SetActualDataSetKind(Kind);
        // Prepared with -1, a number that none of the expected results has. Index 0 is the fade-in
        // time and index 5 the first upper limit.
        std::vector<float> values(6, -1.0f);
        const std::vector<float> zero(6, 0.0f);
        CalcFadeValueFor_CustomSubTrackSetValueCommand(
            ListOf(TQuovantaInteractivitySettingsCommand::Class(), 3), 2500, values.data(), zero.data(), 6,
            nullptr, nullptr, nullptr, -1);
        return values[size_t(Index)];
    };
    // At 2500 the second command, which starts at 2000 and lasts 1000, is half done: 0.5 to 1.0
    // gives 0.75 and 5 to 10 gives 7.5.
    EXPECT_FLOAT_EQ(fade(ivct_Object_A, 5), 0.75f);
    EXPECT_FLOAT_EQ(fade(ivct_Object_A, 0), 7.5f);
    EXPECT_FLOAT_EQ(fade(ivct_Object_RGB, 5), 0.0f);
    // Returns the shared choice to 0, so that tests running later in the same process do not
    // inherit the last kind.
    TQuovantaInteractivitySettingsCommand::SetActualDataSetKind(0);
    // Values are edited in the datasets only.
    second->SetValue(5, 3.0f);
    EXPECT_FLOAT_EQ(second->DataSetOfKind(ivct_Object_A)->GetLimit_Max(0), 1.0f);

    const QByteArray bytes = Binary(second, QStringLiteral("ia.bin"));
    auto* back = static_cast<TQuovantaInteractivitySettingsCommand*>(LoadBinary(
        TQuovantaInteractivitySettingsCommand::Class(), bytes, QStringLiteral("ia2.bin"), Other.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->DataSetOfKind(ivct_Object_A)->GetLimit_Max(0), 1.0f);
    // The cut of 300 bytes reaches well back from the end, while the small ones damage just the
    // last field.
    for (qsizetype cut : {qsizetype(1), qsizetype(4), qsizetype(300), bytes.size() / 2})
        EXPECT_EQ(LoadBinary(TQuovantaInteractivitySettingsCommand::Class(), bytes.left(bytes.size() - cut),
                             QStringLiteral("ia3.bin"), Other.get()),
                  nullptr)
            << "cut " << cut;
    EXPECT_TRUE(second->GetModeDescription(TMehrSpurmodus(0), {gmdlMiddle}).isEmpty());
}

namespace qcmdtest {

// A capture-input commands manager whose lists hold a few texts.
class TCaptureLists : public TQuovantaCommandHooks {
public:
    // A small list with both stored forms. Reading clears the old elements first, so loading twice
    // does not add them up, and a section without a count gives an empty list.
    class TList : public TQuovantaCaptureInputCommandList {
    public:
        QStringList Elements;
        void LoadData(TSectionItemDatei& F, const QString& S) override {
            Elements.clear();
            const int64_t n = F.ReadInteger(S, QStringLiteral("nElements"), 0);
            for (int64_t i = 0; i < n; ++i)
                Elements << F.ReadString(S, QStringLiteral("Element%1").arg(i), QString());
        }
        void WriteData(TSectionItemDatei& F, const QString& S) override {
            F.WriteInteger(S, QStringLiteral("nElements"), Elements.size());
            for (qsizetype i = 0; i < Elements.size(); ++i)
                F.WriteString(S, QStringLiteral("Element%1").arg(i), Elements[i]);
        }
        bool BinaryReadData(TZRLFileStream& D) override {
            Elements.clear();
            const int32_t n = D.ReadInteger();
            // The failure test in the loop condition ends the reading as soon as the data runs
            // out, however large the stored count claims to be.
            for (int32_t i = 0; i < n && !D.ReadFailed(); ++i)
                Elements << D.ReadString();
            return !D.ReadFailed();
        }
        void BinaryWriteData(TZRLFileStream& D) override {
            // The count goes first because BinaryReadData needs it to know how many texts follow.
            D.WriteInteger(int32_t(Elements.size()));
            for (const QString& e : Elements)
                D.WriteString(e);
        }
    };
    // The list is owned here and the command gets a plain pointer. Each list has its own
    // allocation, so the pointer stays valid when the vector grows.
    TQuovantaCaptureInputCommandList* CaptureInputCommandList_Create() override {
        Lists.push_back(std::make_unique<TList>());
        return Lists.back().get();
    }
    void CaptureInputCommandList_Delete(TQuovantaCaptureInputCommandList* List) override {
        // Removes the list by its pointer, which also destroys it. The command must not use the
        // pointer after this call.
        std::erase_if(Lists, [&](const auto& L) { return L.get() == List; });
    }
    std::vector<std::unique_ptr<TList>> Lists;
};

} // namespace qcmdtest

// The command does not own its list but gets it from the hooks, and passes its section and its
// binary record on to it. The test checks both ways of storing, then copying and deletion.
TEST_F(QuovantaCommandsTest, ACaptureInputCommandKeepsItsOwnListInItsSectionAndRecord) {
    TCaptureLists lists;
    // Set before the first command is made, because a command can only get a list while the hooks
    // are in place.
    SetQuovantaCommandHooks(&lists);
    struct TRestore {
        ~TRestore() { SetQuovantaCommandHooks(nullptr); }
    } restore;
    auto* c = static_cast<TQuovantaGlobalSetCaptureCommandsCommand*>(
        New(TQuovantaGlobalSetCaptureCommandsCommand::Class()));
    auto* list = static_cast<TCaptureLists::TList*>(c->CaptureInputCommandList());
    ASSERT_NE(list, nullptr);
    list->Elements = {QStringLiteral("hand up"), QStringLiteral("jump")};
    const QString text = WithoutGUID(Keyed(c, QStringLiteral("capture.ini")));
    EXPECT_TRUE(text.contains(QStringLiteral("nElements=2"))) << text.toStdString();
    auto* fromText = static_cast<TQuovantaGlobalSetCaptureCommandsCommand*>(LoadKeyed(
        TQuovantaGlobalSetCaptureCommandsCommand::Class(), QStringLiteral("capture.ini"), 5.30, Other.get()));
    EXPECT_EQ(static_cast<TCaptureLists::TList*>(fromText->CaptureInputCommandList())->Elements,
              list->Elements);

    const QByteArray bytes = Binary(c, QStringLiteral("capture.bin"));
    auto* fromBinary = static_cast<TQuovantaGlobalSetCaptureCommandsCommand*>(LoadBinary(
        TQuovantaGlobalSetCaptureCommandsCommand::Class(), bytes, QStringLiteral("c2.bin"), Other.get()));
    ASSERT_NE(fromBinary, nullptr);
    EXPECT_EQ(static_cast<TCaptureLists::TList*>(fromBinary->CaptureInputCommandList())->Elements,
              list->Elements);
    // The shortened record makes the list's reading fail, and the command has to pass that failure
    // on as a refusal.
    EXPECT_EQ(LoadBinary(TQuovantaGlobalSetCaptureCommandsCommand::Class(), bytes.left(bytes.size() - 2),
                         QStringLiteral("c3.bin"), Other.get()),
              nullptr);

    // A copy keeps its own list; a deleted command hands its list back.
    auto* copy = static_cast<TQuovantaGlobalSetCaptureCommandsCommand*>(
        New(TQuovantaGlobalSetCaptureCommandsCommand::Class()));
    // Copies the command's data but not the list: the copy's list is a different object and is
    // still empty.
    copy->LoadReferenceDataFromCommand(c, false);
    EXPECT_NE(copy->CaptureInputCommandList(), c->CaptureInputCommandList());
    EXPECT_TRUE(static_cast<TCaptureLists::TList*>(copy->CaptureInputCommandList())->Elements.isEmpty());
    const size_t before = lists.Lists.size();
    // The number of lists must drop by exactly one, which shows that the destructor returned the
    // list belonging to this command through the hooks.
    delete copy;
    EXPECT_EQ(lists.Lists.size(), before - 1);
}

namespace qcmdtest {

// The message boxes shown and the program locks the showing thread held.
struct TAutoSelectBoxes {
    QStringList Captions;
    std::vector<int> LocksHeld;
};
// A global variable, because the message box hook is a plain function pointer and cannot carry an
// object with it.
TAutoSelectBoxes AutoSelectBoxes;
int RecordAutoSelectBox(const QString&, const QString& Caption, uint32_t, int) {
    AutoSelectBoxes.Captions << Caption;
    AutoSelectBoxes.LocksHeld.push_back(ProgramLocksHeldByThisThread());
    // Answers at once in place of a real box, so the test does not wait for a user.
    return IDOK;
}

// While set, every reading of the clock is 11 s on from the one before: an
// auto-select run finds its time up at its first step.
std::atomic<bool> ClockRaces{false};
std::atomic<int64_t> ClockAheadNS{0};
int64_t RacingCounter() {
    // The lead is added before the time is read, so two readings in a row differ by at least 11
    // seconds. It is kept when the race ends; dropping it would make the clock jump backwards.
    if (ClockRaces.load())
        ClockAheadNS.fetch_add(int64_t(11) * 1'000'000'000);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           ClockAheadNS.load();
}

} // namespace qcmdtest

// The idle update holds the command lists while the auto-select runs: a
// run out of time says so once the update has given them back, not while
// the output and the mixer would wait on the box.
TEST_F(QuovantaCommandsTest, AnAutoSelectOutOfTimeIsToldOnceTheListsAreFree) {
    auto* base =
        static_cast<TQuovantaObjectLoadObjectCommand*>(New(TQuovantaObjectLoadObjectCommand::Class()));
    base->SetStartZeit(0);
    base->SetDauer(10000000);
    Manager->UpdateLists(false, true);
    // The auto-select works on a chosen command, so the base command is both selected and made the
    // current one, and the test stops if that did not take effect.
    Manager->Select(base);
    Manager->SetActualCommand(base);
    ASSERT_TRUE(base->Selected());
    AutoSelectBoxes = {};
    // Kept so that it can be put back after the test. Hook and clock source are global, and a
    // later test would otherwise still use the ones set here.
    const TMessageBoxHookProc before = GetMessageBoxHook();
    SetMessageBoxHook(&RecordAutoSelectBox);
    SetCounterSourceForTesting(&RacingCounter);
    ClockRaces = true;
    // Runs out of time at its first step because of the racing clock. The function must return
    // without a box; the message may only be queued at this point.
    TQuovantaObjectLoadObjectCommand::UpdateCommandsInProgressList(base, msmMoveCommand);
    // Switched off before the events are handled, so that nothing else reading the clock there
    // finds its time used up.
    ClockRaces = false;
    EXPECT_TRUE(AutoSelectBoxes.Captions.isEmpty()) << "the box came while the lists were held";
    // Delivers what was queued. Only now may the box appear, which separates the empty check above
    // from the one for the caption below.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    SetCounterSourceForTesting(nullptr);
    SetMessageBoxHook(before);
    EXPECT_EQ(AutoSelectBoxes.Captions, QStringList{QStringLiteral("BuildCommandsInProgress failed")});
    // One box, shown while the thread held no program locks. A single entry also rules out a
    // second box.
    EXPECT_EQ(AutoSelectBoxes.LocksHeld, std::vector<int>{0});
    // Empties the list that the run left behind, before the fixture takes the manager down.
    Manager->ClearCommandsInProgress(nullptr);
}
