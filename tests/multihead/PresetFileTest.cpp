// The preset file: layout of a written file, round trips, defaults of
// missing keys, colour management in the global settings, and the files
// that loading and saving must never touch.

#include "PresetTestSupport.h"
#include "core/Global_Settings.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;
using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;

namespace {

QByteArray ReadBytes(const QString& FileName) {
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& FileName, const QByteArray& Bytes) {
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

int AnswerYes(const QString&, const QString&, uint32_t, int) {
    return IDYES;
}

class PresetFile : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString File(const QString& Name) const { return Dir.path() + QLatin1Char('/') + Name; }
    void SetUp() override { ClearPresetFolder(); }
    void TearDown() override { SetMessageBoxHook(nullptr); }
};

void FillForFile(TPreset& P) {
    P.SetName(QStringLiteral("Wall"));
    P.SetDescription({QStringLiteral("a"), QStringLiteral("b")});
    P.SetAdaptersCount(2);
    P.SetMode(pmLeftToRight);
    P.SetNumLines(2);
    P.SetAspectratio_Preset(3.5f);
    P.SetAutoOffset_CamPosition({0.5f, 0.25f, -2});
    P.SetSoftedgeCorrectionOffsetCenterBrightness(12);
    P.SetUserPerHeadZoomFactor({1.25f, 0.5f});
    P.SetStereo3D_EyeSeparation_NvAPI(0.06f);
    P.SetVR_UseEyeProjectionFromHMD(false);
    // Empty soft-edge warp names read back as their defaults: give names.
    for (int i = 0; i < 2; ++i)
        for (auto a : {vsaLeft, vsaRight, vsaTop, vsaBottom})
            P.GetAdapterConfig(i)->SoftedgeMaskWarpName[a] =
                Renderer_DefaultSoftedgeMaskName(QString(), i, a);
    auto* h = P.GetAdapterConfig(1);
    h->HeadDescription = QStringLiteral("Right");
    h->ViewportAdjustment = vaRightTop;
    h->EyeType = etStereo3DRightEye;
    h->BlackHead = true;
    h->Offset_ViewPlanePosition = {0.75f, -0.125f};
    h->Offset_CamDirection = {0.1f, 0.2f, 0.3f};
    h->Resulting_SoftedgeArea = {true, true, false, true, false};
    h->SoftedgeCorrection = {0.5f, 0.1f, 0.2f, 0.3f, 0.4f};
    h->SoftedgeManualOffset = {1, 2, 3, 4, 5};
    h->WarpEnabled = true;
    h->WarpName = QStringLiteral("Warp Right");
    h->SoftedgeMaskName[vsaLeft] = QStringLiteral("Mask Left");
    h->SoftedgeMaskWarpEnabled[vsaBottom] = true;
    h->SoftedgeMaskWarpName[vsaBottom] = QStringLiteral("Bottom warp");
    h->ColorManagement.Invertion_G = 0.25f;
    h->ColorManagement.CalculationMode = cmssGlobalOnly;
}

TEST_F(PresetFile, WrittenFileHasTheSectionsAndKeysInOrder) {
    TPreset p(nullptr);
    p.SetAdaptersCount(2);
    p.SetDescription({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(p.Save(File(QStringLiteral("two.KTR_MultiHeadPreset")), true));
    TZRLIniFile ini(File(QStringLiteral("two.KTR_MultiHeadPreset")));
    EXPECT_EQ((QStringList{QStringLiteral("MAPCP_GlobalSettings"), QStringLiteral("AdapterSettings0"),
                           QStringLiteral("AdapterSettings1")}),
              ini.ReadSections());
    const QStringList keys = ini.ReadSection(QStringLiteral("MAPCP_GlobalSettings"));
    ASSERT_GE(keys.size(), 5);
    EXPECT_EQ(
        (QStringList{QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("AdaptersCount"),
                     QStringLiteral("NumLines"), QStringLiteral("Mode")}),
        keys.mid(0, 5));
    EXPECT_EQ(QStringLiteral("KTRLANClientMode"), keys.last());
    EXPECT_EQ(61, keys.size());
    EXPECT_TRUE(keys.contains(QStringLiteral("Stereo3D_EyeSeparation_NvAP")));
    EXPECT_FALSE(keys.contains(QStringLiteral("Stereo3D_EyeSeparation_NvAPI")));
    EXPECT_EQ(
        QStringLiteral("a") + QChar(12) + QChar(11) + QStringLiteral("b"),
        ini.ReadString(QStringLiteral("MAPCP_GlobalSettings"), QStringLiteral("Description"), QString()));
    EXPECT_EQ(QStringLiteral("1.33333337306976"),
              ini.ReadString(QStringLiteral("MAPCP_GlobalSettings"), QStringLiteral("Aspectratio_Head"),
                             QString()));
    EXPECT_EQ(QStringLiteral("1"), ini.ReadString(QStringLiteral("MAPCP_GlobalSettings"),
                                                  QStringLiteral("Aspectratio_CorrectionFactor"), QString()));
    const QStringList headKeys = ini.ReadSection(QStringLiteral("AdapterSettings1"));
    EXPECT_EQ(QStringLiteral("HeadDescription"), headKeys.first());
    EXPECT_EQ(QStringLiteral("SoftedgeMaskWarp_Name_Bottom"), headKeys.last());
    EXPECT_EQ(44, headKeys.size());
}

TEST_F(PresetFile, SaveAndLoadRoundTripIncludingColourManagement) {
    TPreset p(nullptr);
    FillForFile(p);
    const QString file = File(QStringLiteral("wall.KTR_MultiHeadPreset"));
    ASSERT_TRUE(p.Save(file, true));
    TPreset q(nullptr);
    ASSERT_TRUE(q.Load(file, true));
    EXPECT_TRUE(q.SameDataAs(&p));
    EXPECT_EQ((QStringList{QStringLiteral("a"), QStringLiteral("b")}), q.Description());
    EXPECT_EQ(cmssGlobalOnly, q.AdapterConfigCopy(1).ColorManagement.CalculationMode);
    EXPECT_FALSE(q.NameChangedSinceLastSaving());

    // The colour management belongs to the head number, shared by all presets.
    TPreset other(nullptr);
    other.SetAdaptersCount(2);
    other.GetAdapterConfig(1)->ColorManagement.Invertion_G = 0.75f;
    ASSERT_TRUE(other.Save(File(QStringLiteral("other.KTR_MultiHeadPreset")), true));
    TPreset again(nullptr);
    ASSERT_TRUE(again.Load(file, true));
    EXPECT_EQ(0.75f, again.AdapterConfigCopy(1).ColorManagement.Invertion_G);
    EXPECT_EQ(cmssMixed, again.AdapterConfigCopy(1).ColorManagement.CalculationMode);
}

TEST_F(PresetFile, MissingAndEmptyKeysGetTheirDefaults) {
    const QString file = File(QStringLiteral("sparse.KTR_MultiHeadPreset"));
    WriteBytes(file, "[MAPCP_GlobalSettings]\r\nName=Sparse\r\nAdaptersCount=4\r\n"
                     "[AdapterSettings3]\r\nSoftedgeMask_Name_Top=\r\nSoftedgeMaskWarp_Name_Left=\r\n"
                     "SoftedgeMaskWarp_Enabled_Left=1\r\n");
    TPreset p(nullptr);
    p.GetAdapterConfig(0)->SoftedgeMaskWarpName[vsaRight] = QStringLiteral("stale");
    ASSERT_TRUE(p.Load(file, false));
    ASSERT_EQ(4, p.AdaptersCount());
    const auto h = p.AdapterConfigCopy(3);
    EXPECT_EQ(3, h.HeadID);
    EXPECT_EQ(QStringLiteral("Default"), h.SoftedgeMaskName[vsaTop]);
    EXPECT_EQ(QStringLiteral("Default"), h.SoftedgeMaskName[vsaBottom]);
    EXPECT_EQ(QStringLiteral("Mask H3_Left"), h.SoftedgeMaskWarpName[vsaLeft]);
    EXPECT_EQ(QStringLiteral("Mask H3_Right"), h.SoftedgeMaskWarpName[vsaRight]);
    EXPECT_TRUE(h.SoftedgeMaskWarpEnabled[vsaLeft]);
    EXPECT_EQ(QStringLiteral("Mask H0_Right"), p.AdapterConfigCopy(0).SoftedgeMaskWarpName[vsaRight]);

    struct TCase {
        const char* Count;
        int Heads;
    } cases[] = {{"0", 1}, {"250", 100}, {"x", 1}, {"-3", 1}};
    for (const TCase& c : cases) {
        WriteBytes(file, QByteArray("[MAPCP_GlobalSettings]\r\nAdaptersCount=") + c.Count + "\r\n");
        TPreset q(nullptr);
        q.SetAdaptersCount(5);
        ASSERT_TRUE(q.Load(file, true));
        EXPECT_EQ(c.Heads, q.AdaptersCount()) << c.Count;
    }
}

TEST_F(PresetFile, OutOfRangeValuesInAFileAreRefused) {
    const QString file = File(QStringLiteral("range.KTR_MultiHeadPreset"));
    WriteBytes(file,
               "[MAPCP_GlobalSettings]\r\nAdaptersCount=1\r\nMode=7\r\nNumLines=-3\r\nVR_Type=2\r\n"
               "Aspectratio_Screen=1e300\r\nAspectratio_Head=2.5\r\n"
               "[AdapterSettings0]\r\nViewportAdjustment=12\r\nEyeType=-1\r\nOffset_ViewZoomX=0x10\r\n");
    TPreset p(nullptr);
    p.SetNumLines(2);
    ASSERT_TRUE(p.Load(file, true));
    EXPECT_EQ(pmDirect, p.Mode());
    EXPECT_EQ(2, p.NumLines());
    EXPECT_EQ(vrtOpenVR, p.VR_Type());
    EXPECT_EQ(4.0f / 3.0f, p.Aspectratio_Preset());
    EXPECT_EQ(2.5f, p.Aspectratio_Head());
    EXPECT_EQ(vaCentered, p.GetViewportAdjustment(0));
    EXPECT_EQ(etMonoEye, p.GetEyeType(0));
    EXPECT_EQ(1.0f, p.GetOffset_ViewZoom(0).X);
}

TEST_F(PresetFile, NamesFromAFileAreBareNames) {
    const QString file = File(QStringLiteral("names.KTR_MultiHeadPreset"));
    WriteBytes(file, "[MAPCP_GlobalSettings]\r\nName=../../outside\r\nAdaptersCount=1\r\n"
                     "[AdapterSettings0]\r\nWARP_Name=/etc/passwd\r\nSoftedgeMask_Name_Left=..\\..\\x\r\n"
                     "SoftedgeMaskWarp_Name_Top=a/b\r\n");
    TPreset p(nullptr);
    ASSERT_TRUE(p.Load(file, true));
    EXPECT_EQ(QStringLiteral(".._.._outside"), p.Name());
    EXPECT_EQ(Path_Multihead(), QFileInfo(p.Filename()).path());
    const auto h = p.AdapterConfigCopy(0);
    EXPECT_EQ(QStringLiteral("_etc_passwd"), h.WarpName);
    EXPECT_EQ(QStringLiteral(".._.._x"), h.SoftedgeMaskName[vsaLeft]);
    EXPECT_EQ(QStringLiteral("a_b"), h.SoftedgeMaskWarpName[vsaTop]);
    // Saving under its own name stays inside the preset folder.
    ASSERT_TRUE(p.Save(QString(), true));
    EXPECT_TRUE(QFileInfo::exists(Path_Multihead() + QStringLiteral("/.._.._outside.KTR_MultiHeadPreset")));
    EXPECT_FALSE(QFileInfo::exists(Path_Multihead() + QStringLiteral("/../../outside.KTR_MultiHeadPreset")));
}

TEST_F(PresetFile, LoadingNeverWritesAndAMissingFileChangesNothing) {
    // A file in a layout of its own (LF line ends, a comment, a foreign key)
    // stays byte for byte as it was.
    const QString file = File(QStringLiteral("own.KTR_MultiHeadPreset"));
    const QByteArray bytes =
        "; written by hand\n[MAPCP_GlobalSettings]\nName=Own\nAdaptersCount=2\nExtra=1\n";
    WriteBytes(file, bytes);
    const QDateTime modified = QFileInfo(file).lastModified();
    TPreset p(nullptr);
    ASSERT_TRUE(p.Load(file, false));
    EXPECT_EQ(QStringLiteral("Own"), p.Name());
    EXPECT_EQ(bytes, ReadBytes(file));
    EXPECT_EQ(modified, QFileInfo(file).lastModified());

    const QString missing = File(QStringLiteral("missing.KTR_MultiHeadPreset"));
    const int32_t tag = p.LastChangeTAG();
    EXPECT_FALSE(p.Load(missing, false));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(2, p.AdaptersCount());
    EXPECT_EQ(QStringLiteral("Own"), p.Name());
    EXPECT_EQ(tag, p.LastChangeTAG());

    // A preset of no name has no file of its own to load either.
    TPreset unnamed(nullptr);
    EXPECT_FALSE(unnamed.Load(QString(), false));
    EXPECT_FALSE(QFileInfo::exists(unnamed.Filename()));
}

TEST_F(PresetFile, AFileWithoutThePresetSectionIsRefusedAndChangesNothing) {
    // Emptied by a write that never finished, another program's settings,
    // a picture renamed by mistake.
    const QByteArray foreign[] = {
        QByteArray(),
        "[Window]\r\nName=Other\r\nAdaptersCount=1\r\n",
        QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
    };
    const QString file = File(QStringLiteral("foreign.KTR_MultiHeadPreset"));
    for (const QByteArray& bytes : foreign) {
        WriteBytes(file, bytes);
        TPreset p(nullptr);
        p.SetName(QStringLiteral("Kept"));
        p.SetAdaptersCount(3);
        p.SetHeadDescription(2, QStringLiteral("balcony"));
        const int32_t tag = p.LastChangeTAG();
        EXPECT_FALSE(p.Load(file, false)) << bytes.toHex().toStdString();
        EXPECT_EQ(QStringLiteral("Kept"), p.Name());
        EXPECT_EQ(3, p.AdaptersCount());
        EXPECT_EQ(QStringLiteral("balcony"), p.GetHeadDescription(2));
        EXPECT_EQ(tag, p.LastChangeTAG());
        EXPECT_EQ(bytes, ReadBytes(file));
    }
}

TEST_F(PresetFile, SaveKeepsForeignKeysAndStripsTheBuiltinPrefix) {
    TPreset p(nullptr);
    p.SetName(QStringLiteral("Clone")); // a file preset that carries the built-in prefix:
    const QString file = File(QStringLiteral("clone.KTR_MultiHeadPreset"));
    WriteBytes(file, "[MAPCP_GlobalSettings]\r\nName=KTR 2-heads: Clone\r\nAdaptersCount=3\r\n"
                     "[AdapterSettings2]\r\nHeadDescription=third\r\n[Mine]\r\nKey=Value\r\n");
    ASSERT_TRUE(p.Load(file, true));
    EXPECT_EQ(QStringLiteral("KTR 2-heads: Clone"), p.Name()); // loading keeps it as written
    p.SetAdaptersCount(1);
    ASSERT_TRUE(p.Save(QString(), true));
    EXPECT_EQ(QStringLiteral("2-heads: Clone"), p.Name());
    const QString own = Path_Multihead() + QStringLiteral("/2-heads_ Clone.KTR_MultiHeadPreset");
    ASSERT_TRUE(QFileInfo::exists(own));

    ASSERT_TRUE(p.Save(file, true));
    TZRLIniFile ini(file);
    EXPECT_EQ(QStringLiteral("Value"),
              ini.ReadString(QStringLiteral("Mine"), QStringLiteral("Key"), QString()));
    EXPECT_EQ(QStringLiteral("third"), ini.ReadString(QStringLiteral("AdapterSettings2"),
                                                      QStringLiteral("HeadDescription"), QString()));
    EXPECT_EQ(1, ini.ReadInteger(QStringLiteral("MAPCP_GlobalSettings"), QStringLiteral("AdaptersCount"), 0));
}

TEST_F(PresetFile, OverwritingARenamedPresetAsksAndNoIsTheDefault) {
    const QString file = File(QStringLiteral("asked.KTR_MultiHeadPreset"));
    TPreset p(nullptr);
    p.SetName(QStringLiteral("First"));
    ASSERT_TRUE(p.Save(file, false)); // the file does not exist yet
    const QByteArray before = ReadBytes(file);
    p.SetName(QStringLiteral("Second"));
    EXPECT_TRUE(p.NameChangedSinceLastSaving());
    EXPECT_FALSE(p.Save(file, false)); // nobody answers: not overwritten
    EXPECT_EQ(before, ReadBytes(file));
    SetMessageBoxHook(&AnswerYes);
    EXPECT_TRUE(p.Save(file, false));
    EXPECT_NE(before, ReadBytes(file));
    EXPECT_FALSE(p.NameChangedSinceLastSaving());
}

TEST_F(PresetFile, ReadOnlyAndSuspendedPresetsAreNeverSaved) {
    TFakeMultiheadRenderer renderer;
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager manager(&renderer, true, QString());
    TPreset* builtin = manager.GetPresets(3);
    ASSERT_TRUE(builtin->ReadOnly());
    const QString file = File(QStringLiteral("ro.KTR_MultiHeadPreset"));
    EXPECT_FALSE(builtin->Save(file, true));
    EXPECT_FALSE(QFileInfo::exists(file));
    TPreset source(nullptr);
    FillForFile(source);
    ASSERT_TRUE(source.Save(file, true));
    EXPECT_FALSE(builtin->Load(file, false));
    EXPECT_EQ(QStringLiteral("KTR 2-heads: Softedge 16:9"), builtin->Name());

    TPreset suspended(nullptr);
    suspended.SetNoUpdateMode(true);
    EXPECT_FALSE(suspended.Save(File(QStringLiteral("s.KTR_MultiHeadPreset")), true));
}

TEST_F(PresetFile, AFailedWriteIsReportedAsFailure) {
    TPreset p(nullptr);
    const QString file = File(QStringLiteral("nofolder/x.KTR_MultiHeadPreset"));
    EXPECT_FALSE(p.Save(file, true));
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
