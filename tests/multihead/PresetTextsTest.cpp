// The network text forms: round trips, the exact field forms, and how
// malformed or hostile texts are treated.

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;
using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;

namespace {

const QString MainTag = QStringLiteral("<KTR_NET_PresetConfig_1.007>");
const QString HeadTag = QStringLiteral("<KTR_LAN_HeadConfig_4.91>");

void FillServerPreset(TPreset& P) {
    P.SetAdaptersCount(3);
    P.SetMode(pmRightToLeft);
    P.SetAspectratio_Preset(3.6f);
    P.SetDrawSoftedgeMasks(true);
    P.SetSoftedgeCorrectionOffset(0.125f);
    P.SetSoftedgeCorrectionOffsetCenterBrightness(-7);
    P.SetEnable_UserViewportZoomFactor(true);
    P.SetUserViewportZoomFactor({1.5f, 0.75f});
    P.SetUserWorldScaling(2.25f);
    P.SetViewPortScalingFactorMerker(0.8f);
    P.SetStereo3D_EyeSeparation(0.07f);
    P.SetVR_Enabled(true);
    auto* h = P.GetAdapterConfig(1);
    h->HeadID = 11;
    h->HeadDescription = QStringLiteral("Stage; left");
    h->ShowHeadDescription = true;
    h->ViewportAdjustment = vaLeftBottom;
    h->EyeType = etStereo3DLeftEye;
    h->Offset_ViewPlanePosition = {-0.85f, 0.1f};
    h->Offset_CamDirection = {1, 2, 3};
    h->Offset_CamViewingAngle = 12.5f;
    h->ActuallyUsingSoftedgeArea = {true, true, false, false, true};
    h->SoftedgeCorrection = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    h->SoftedgeManualOffset = {-1, -2, -3, -4, -5};
    h->WarpEnabled = true;
    h->WarpName = QStringLiteral(" Warp H1");
    h->SoftedgeMaskName = {QStringLiteral("C"), QStringLiteral("L"), QStringLiteral("R"), QStringLiteral("T"),
                           QStringLiteral("B")};
    h->SoftedgeMaskWarpEnabled = {false, true, false, true, false};
    h->SoftedgeMaskWarpName = {QString(), QStringLiteral("WL"), QStringLiteral("WR"), QStringLiteral("WT"),
                               QStringLiteral("WB")};
    h->ColorManagement.Contrast_G = 1.75f;
    h->ColorManagement.CalculationMode = cmssLocalOnly;
}

TEST(PresetTexts, MainFormCarriesTheResultsExactly) {
    TPreset server(nullptr);
    FillServerPreset(server);
    server.SetNumLines(3);
    const QString form = server.PresetMainConfigToString();
    ASSERT_TRUE(form.startsWith(MainTag + QStringLiteral("2;-1;")));
    EXPECT_TRUE(form.contains(QStringLiteral(";1.33333337306976;"))) << form.toStdString(); // 4/3 as a single
    EXPECT_TRUE(form.endsWith(QStringLiteral(";-1;-1;0;1;"))) << form.toStdString(); // VR, HMD, type, lines
    EXPECT_EQ(45, form.mid(MainTag.size()).count(QLatin1Char(';')));

    TPreset client(nullptr);
    client.SetKTRLANClientMode(true);
    QString text = QStringLiteral("noise before ") + form + QStringLiteral("rest");
    ASSERT_TRUE(client.StringToPresetMainConfig(text));
    EXPECT_EQ(QStringLiteral("rest"), text);
    EXPECT_EQ(pmRightToLeft, client.Mode());
    EXPECT_TRUE(client.DrawSoftedgeMasks());
    EXPECT_EQ(server.Aspectratio_Resulting(), client.Aspectratio_Resulting());
    EXPECT_EQ(server.Aspectratio_Preset(), client.Aspectratio_Preset());
    EXPECT_EQ(0.125f, client.SoftedgeCorrectionOffset());
    EXPECT_EQ(-7, client.SoftedgeCorrectionOffsetCenterBrightness());
    EXPECT_EQ((TZRL_PointSingle{1.5f, 0.75f}), client.UserViewportZoomFactor());
    EXPECT_EQ(2.25f, client.UserWorldScaling());
    EXPECT_EQ(0.8f, client.ViewPortScalingFactorMerker());
    EXPECT_EQ(0.07f, client.Stereo3D_EyeSeparation());
    EXPECT_TRUE(client.VR_Enabled());
    EXPECT_EQ(1, client.NumLines());
}

TEST(PresetTexts, AClientNeverTakesMoreThanOneLine) {
    TPreset server(nullptr);
    QString form = server.PresetMainConfigToString();
    ASSERT_TRUE(form.endsWith(QStringLiteral(";0;")));
    form.chop(2);
    form += QStringLiteral("4;");
    TPreset client(nullptr);
    ASSERT_TRUE(client.StringToPresetMainConfig(form));
    EXPECT_EQ(1, client.NumLines());
}

TEST(PresetTexts, HeadFormRoundTripsWithColourManagement) {
    TPreset server(nullptr);
    FillServerPreset(server);
    const QString form = server.AdapterConfigToString(1);
    ASSERT_TRUE(form.startsWith(HeadTag + QStringLiteral("11;Stage left;-1;6;1;0;-0.850000023841858;")))
        << form.toStdString();
    EXPECT_EQ(47 + 24, form.count(QLatin1Char(';')));

    TPreset client(nullptr);
    client.SetAdaptersCount(3);
    QString text = form;
    ASSERT_TRUE(client.StringToAdapterConfig(2, text));
    const auto sent = server.AdapterConfigCopy(1);
    const auto got = client.AdapterConfigCopy(2);
    EXPECT_EQ(11, got.HeadID);
    EXPECT_EQ(QStringLiteral("Stage left"), got.HeadDescription);
    EXPECT_TRUE(got.ShowHeadDescription);
    EXPECT_EQ(vaLeftBottom, got.ViewportAdjustment);
    EXPECT_EQ(etStereo3DLeftEye, got.EyeType);
    EXPECT_EQ(sent.Offset_ViewPlanePosition, got.Offset_ViewPlanePosition);
    EXPECT_EQ(sent.Offset_CamDirection, got.Offset_CamDirection);
    EXPECT_EQ(12.5f, got.Offset_CamViewingAngle);
    EXPECT_EQ(sent.ActuallyUsingSoftedgeArea, got.ActuallyUsingSoftedgeArea);
    EXPECT_EQ(sent.SoftedgeCorrection, got.SoftedgeCorrection);
    EXPECT_EQ(sent.SoftedgeManualOffset, got.SoftedgeManualOffset);
    EXPECT_TRUE(got.WarpEnabled);
    EXPECT_EQ(QStringLiteral(" Warp H1"), got.WarpName); // texts keep leading blanks
    EXPECT_EQ(sent.SoftedgeMaskName, got.SoftedgeMaskName);
    EXPECT_EQ(sent.SoftedgeMaskWarpEnabled, got.SoftedgeMaskWarpEnabled);
    EXPECT_EQ(sent.SoftedgeMaskWarpName, got.SoftedgeMaskWarpName);
    EXPECT_TRUE(ColormanagementShaderStatusEquals(sent.ColorManagement, got.ColorManagement));
    EXPECT_EQ(&client, got.AssignedConfiguration);
    // The colour management stays in front of whatever follows.
    EXPECT_EQ(ColormanagementShaderStatusToStr(sent.ColorManagement), text);
}

TEST(PresetTexts, HeadIndexIsHeldToTheHeadsOnWritingAndCheckedOnReading) {
    TPreset p(nullptr);
    p.SetAdaptersCount(3);
    p.SetHeadDescription(2, QStringLiteral("last"));
    p.SetHeadDescription(0, QStringLiteral("first"));
    EXPECT_EQ(p.AdapterConfigToString(2), p.AdapterConfigToString(7));
    EXPECT_EQ(p.AdapterConfigToString(0), p.AdapterConfigToString(-3));

    QString text = p.AdapterConfigToString(0);
    const QString kept = text;
    EXPECT_FALSE(p.StringToAdapterConfig(3, text));
    EXPECT_EQ(kept, text);
    EXPECT_FALSE(p.StringToAdapterConfig(-1, text));
}

TEST(PresetTexts, TwoHeadFormsInOneText) {
    TPreset server(nullptr);
    server.SetAdaptersCount(2);
    server.SetHeadDescription(0, QStringLiteral("A"));
    server.SetHeadDescription(1, QStringLiteral("B"));
    server.GetAdapterConfig(1)->ColorManagement.Brightness_B = 0.5f;
    QString text =
        server.PresetMainConfigToString() + server.AdapterConfigToString(0) + server.AdapterConfigToString(1);

    TPreset client(nullptr);
    client.SetKTRLANClientMode(true);
    ASSERT_TRUE(client.StringToPresetMainConfig(text));
    client.SetAdaptersCount(2);
    ASSERT_TRUE(client.StringToAdapterConfig(0, text));
    ASSERT_TRUE(client.StringToAdapterConfig(1, text));
    EXPECT_EQ(QStringLiteral("A"), client.GetHeadDescription(0));
    EXPECT_EQ(QStringLiteral("B"), client.GetHeadDescription(1));
    EXPECT_EQ(0.5f, client.AdapterConfigCopy(1).ColorManagement.Brightness_B);
    EXPECT_FALSE(client.StringToAdapterConfig(1, text)); // no tag left
}

TEST(PresetTexts, MalformedMainFormsStopAtTheBadField) {
    TPreset server(nullptr);
    FillServerPreset(server);
    const QString form = server.PresetMainConfigToString();
    // Cut after field 20 (UserViewportZoomFactor X).
    qsizetype pos = MainTag.size();
    for (int i = 0; i < 20; ++i)
        pos = form.indexOf(QLatin1Char(';'), pos) + 1;
    QString text = form.left(pos);
    const QString kept = text;
    TPreset client(nullptr);
    EXPECT_FALSE(client.StringToPresetMainConfig(text));
    EXPECT_EQ(kept, text);
    EXPECT_EQ(1.5f, client.UserViewportZoomFactor().X); // field 20 was stored
    EXPECT_EQ(1.0f, client.UserViewportZoomFactor().Y); // field 21 was not

    struct TCase {
        const char* Name;
        QString Text;
        bool Accepted;
    } cases[] = {
        {"no tag", QStringLiteral("2;-1;"), false},
        {"Boolean written as 1", MainTag + QStringLiteral("0;1;"), false}, // accepted field, form too short
        {"mode out of range", MainTag + QStringLiteral("5;"), false},
        {"Boolean as word", MainTag + QStringLiteral("0;True;"), false},
        {"comma decimal", MainTag + QStringLiteral("0;0;0;0;0;0;1,5;"), false},
        {"not a number", MainTag + QStringLiteral("0;0;0;0;0;0;nan;"), false},
    };
    for (const TCase& c : cases) {
        TPreset p(nullptr);
        QString t = c.Text;
        EXPECT_EQ(c.Accepted, p.StringToPresetMainConfig(t)) << c.Name;
        EXPECT_EQ(c.Text, t) << c.Name;
    }
    TPreset p(nullptr);
    QString one = MainTag + QStringLiteral("0;1;");
    p.StringToPresetMainConfig(one);
    EXPECT_TRUE(p.DrawSoftedgeMasks()); // "1" reads as true
    QString mode = MainTag + QStringLiteral("5;");
    p.StringToPresetMainConfig(mode);
    EXPECT_EQ(pmDirect, p.Mode());
}

TEST(PresetTexts, MalformedHeadFormsChangeNothing) {
    TPreset server(nullptr);
    FillServerPreset(server);
    const QString good = server.AdapterConfigToString(1);
    struct TCase {
        const char* Name;
        QString From;
        QString To;
    } cases[] = {
        {"viewport adjustment out of range", QStringLiteral(";-1;6;1;"), QStringLiteral(";-1;9;1;")},
        {"eye out of range", QStringLiteral(";-1;6;1;"), QStringLiteral(";-1;6;3;")},
        {"calculation mode out of range", QStringLiteral("WB;2;"), QStringLiteral("WB;7;")},
        {"float as word", QStringLiteral(";12.5;"), QStringLiteral(";twelve;")},
    };
    for (const TCase& c : cases) {
        QString text = good;
        ASSERT_TRUE(text.contains(c.From)) << c.Name;
        text.replace(c.From, c.To);
        const QString kept = text;
        TPreset client(nullptr);
        client.SetAdaptersCount(2);
        const auto before = client.AdapterConfigCopy(1);
        EXPECT_FALSE(client.StringToAdapterConfig(1, text)) << c.Name;
        EXPECT_EQ(kept, text) << c.Name;
        EXPECT_EQ(before.HeadID, client.AdapterConfigCopy(1).HeadID) << c.Name;
        EXPECT_EQ(before.Offset_CamViewingAngle, client.AdapterConfigCopy(1).Offset_CamViewingAngle)
            << c.Name;
    }
    // A truncated form.
    QString cut = good.left(good.indexOf(QStringLiteral("WL")));
    TPreset client(nullptr);
    EXPECT_FALSE(client.StringToAdapterConfig(0, cut));
}

TEST(PresetTexts, NamesFromTheNetworkAreBareNames) {
    TPreset server(nullptr);
    server.GetAdapterConfig(0)->WarpName = QStringLiteral("../../../home/user/.bashrc");
    server.GetAdapterConfig(0)->SoftedgeMaskName[vsaLeft] = QStringLiteral("/etc/passwd");
    server.GetAdapterConfig(0)->SoftedgeMaskWarpName[vsaTop] = QStringLiteral("..\\..\\x");
    QString text = server.AdapterConfigToString(0);
    TPreset client(nullptr);
    ASSERT_TRUE(client.StringToAdapterConfig(0, text));
    const auto h = client.AdapterConfigCopy(0);
    EXPECT_EQ(QStringLiteral(".._.._.._home_user_.bashrc"), h.WarpName);
    EXPECT_EQ(QStringLiteral("_etc_passwd"), h.SoftedgeMaskName[vsaLeft]);
    EXPECT_EQ(QStringLiteral(".._.._x"), h.SoftedgeMaskWarpName[vsaTop]);
}

TEST(PresetTexts, FieldCutters) {
    QString rest = QStringLiteral("abc 12;;x");
    EXPECT_EQ(QStringLiteral("12"), Renderer_CutNextListItem(rest));
    EXPECT_EQ(QStringLiteral(";x"), rest);
    EXPECT_EQ(QString(), Renderer_CutNextListItem(rest));
    EXPECT_EQ(QStringLiteral("x"), rest);
    EXPECT_EQ(QString(), Renderer_CutNextField(rest)); // no ";" left
    EXPECT_EQ(QStringLiteral("x"), rest);
    QString text = QStringLiteral(" name;");
    EXPECT_EQ(QStringLiteral(" name"), Renderer_CutNextField(text));
    EXPECT_EQ(QStringLiteral("Mask H2_Left"),
              Renderer_DefaultSoftedgeMaskName(QStringLiteral("x"), 2, vsaLeft));
    EXPECT_EQ(QStringLiteral("Warp H3"), Renderer_DefaultWarpName(3));
}

} // namespace
