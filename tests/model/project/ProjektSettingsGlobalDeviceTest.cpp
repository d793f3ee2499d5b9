// The display settings a project keeps for the Quovanta global device: the
// keys written and read back, the defaults of missing keys and of old files,
// and what copying and comparing take into account.

#include "core/Datei_SectionItem.h"
#include "model/project/ProjektSettings.h"
#include "model/project/ProjektSettings_GlobalDevice.h"

#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace marlith;

namespace {

const QString Section = QStringLiteral("Quovanta_GlobalDevice_0");

class ProjektSettingsGlobalDeviceTest : public ::testing::Test {
protected:
    // Writes Settings (or the raw Keys) into a file and reads it into a new
    // object as a file of layout Version.
    TQuovanta_GlobalDeviceDisplaySettings RoundTrip(const std::function<void(TSectionItemDatei&)>& Write,
                                                     double Version = 5.30) {
        const QString file = Dir.filePath(QStringLiteral("display.mp"));
        TSectionItemDatei out;
        out.SetDateiName(file);
        out.SetMode(pdmWriting);
        out.WriteString(QStringLiteral("Header"), QStringLiteral("Version"), QStringLiteral("x"));
        Write(out);
        out.SetMode(pdmIdle);
        TSectionItemDatei in;
        in.SetDateiName(file);
        EXPECT_TRUE(in.PrepareReading());
        in.Version_Merker = Version;
        TQuovanta_GlobalDeviceDisplaySettings read;
        read.LoadValues(in, Section);
        return read;
    }

    static TQuovanta_GlobalDeviceDisplaySettings Changed() {
        TQuovanta_GlobalDeviceDisplaySettings s;
        s.ExpandView = false;
        s.AutoCalcAspectRatio = true;
        s.UseShaders = true;
        s.CurvilinearProjection = true;
        s.BackbufferTextureEnabled = true;
        s.AspectRatio_Screen = 2.3333333f;
        s.AspectRatio_Project = 1.25f;
        s.ScreenRect = {10, 20, 1930, 1100};
        s.DownloadOnlyFilesUsedInLocalHeads = true;
        s.NewImageMAX_Width = 3570;
        s.NewImageMAX_Height = 1020;
        s.NewImageCOMPRESSED = true;
        s.NewImageTouchFromOutside = true;
        s.DEF_ImageTextureSize_Index = 11;
        s.DEF_RendertargetSize_OfBackbuffer = false;
        s.DEF_RendertargetSize_Width = 1280;
        s.DEF_RendertargetSize_Height = 720;
        s.Video_SyncToDisplayHz = false;
        s.Video_AutoSyncToVideo_RenderTime = 25;
        s.Video_AutoSyncToVideo_NumVideos = 4;
        s.Video_AutoSyncToVideo_CPUUsagePercent = 90;
        s.Video_FPSLimiter_Enabled = true;
        s.Video_FPSLimiter_FPS = 45;
        s.Video_Multibuffer_EnabledByDefault = false;
        s.Video_Multibuffer_TotalLength = 40'000'000;
        s.Video_Multibuffer_PositionOffset = 15'000'000;
        s.Video_Multibuffer_FrameBlendingTechnique = 5;
        s.Video_Multibuffer_KeepRAMFreeMB = 800;
        return s;
    }

    QTemporaryDir Dir;
};

TEST_F(ProjektSettingsGlobalDeviceTest, EveryValueIsWrittenAndReadBack) {
    const TQuovanta_GlobalDeviceDisplaySettings written = Changed();
    const TQuovanta_GlobalDeviceDisplaySettings read =
        RoundTrip([&](TSectionItemDatei& F) { written.SaveValues(F, Section); });
    EXPECT_TRUE(read.SameDataAs(written));
    EXPECT_EQ(read.ScreenRect, written.ScreenRect);
    EXPECT_EQ(read.Video_Multibuffer_PositionOffset, 15'000'000);
}

// Missing keys take the stored defaults; the project's ratio defaults to the
// screen ratio just read; files before 4.4 get 4:3 whatever they hold.
TEST_F(ProjektSettingsGlobalDeviceTest, MissingKeysAndOldFilesReadTheirDefaults) {
    const TQuovanta_GlobalDeviceDisplaySettings empty = RoundTrip([](TSectionItemDatei&) {});
    EXPECT_FALSE(empty.ExpandView);
    EXPECT_TRUE(empty.Video_SyncToDisplayHz);
    EXPECT_TRUE(empty.DEF_RendertargetSize_OfBackbuffer);
    EXPECT_EQ(empty.DEF_ImageTextureSize_Index, 9);
    EXPECT_EQ(empty.NewImageMAX_Width, 8160);
    EXPECT_EQ(empty.Video_Multibuffer_TotalLength, 1'000'000);
    EXPECT_EQ(empty.Video_AutoSyncToVideo_CPUUsagePercent, 66);

    auto writeRatio = [](TSectionItemDatei& F) {
        F.WriteFloat(Section, QStringLiteral("AspectRatio_Screen"), 1.6);
    };
    const TQuovanta_GlobalDeviceDisplaySettings current = RoundTrip(writeRatio);
    EXPECT_FLOAT_EQ(current.AspectRatio_Screen, 1.6f);
    EXPECT_FLOAT_EQ(current.AspectRatio_Project, 1.6f);
    const TQuovanta_GlobalDeviceDisplaySettings old = RoundTrip(writeRatio, 4.3);
    EXPECT_FLOAT_EQ(old.AspectRatio_Screen, 1.3333334f);
    EXPECT_FLOAT_EQ(old.AspectRatio_Project, 1.3333334f);

    // A ratio that is no positive number keeps the one in force.
    const TQuovanta_GlobalDeviceDisplaySettings bad = RoundTrip([](TSectionItemDatei& F) {
        F.WriteString(Section, QStringLiteral("AspectRatio_Screen"), QStringLiteral("-2"));
    });
    EXPECT_FLOAT_EQ(bad.AspectRatio_Screen, TQuovanta_GlobalDeviceDisplaySettings().AspectRatio_Screen);
}

// An empty stored screen rectangle (none, or one without width or height)
// takes the render window's bounds while there is a window; a real one is
// kept, and without a window the empty one stays.
TEST_F(ProjektSettingsGlobalDeviceTest, AnEmptyScreenRectTakesTheRenderWindowsBounds) {
    const TRect window{5, 6, 105, 86};
    bool haveWindow = true;
    auto& hook = TQuovanta_GlobalDeviceDisplaySettings::RenderWindowBoundsHook();
    hook = [&](TRect& Bounds) {
        Bounds = window;
        return haveWindow;
    };
    const struct {
        const char* Stored; // nullptr: no key
        bool Window;
        TRect Read;
    } cases[] = {
        {nullptr, true, window},
        {"0;0;0;0;", true, window},
        {"10;10;10;50;", true, window},
        {"10;50;20;40;", true, window},
        {"10;20;30;40;", true, {10, 20, 30, 40}},
        {"0;0;0;0;", false, {}},
    };
    for (const auto& c : cases) {
        haveWindow = c.Window;
        const TQuovanta_GlobalDeviceDisplaySettings read = RoundTrip([&](TSectionItemDatei& F) {
            if (c.Stored)
                F.WriteString(Section, QStringLiteral("ScreenRect"), QLatin1String(c.Stored));
        });
        EXPECT_EQ(read.ScreenRect, c.Read) << (c.Stored ? c.Stored : "(none)") << " window " << c.Window;
    }
    hook = nullptr;
}

TEST_F(ProjektSettingsGlobalDeviceTest, CopyAndCompareCoverTheValuesThatMatter) {
    const TQuovanta_GlobalDeviceDisplaySettings source = Changed();
    TQuovanta_GlobalDeviceDisplaySettings copy;
    copy.CopyDataFrom(source);
    EXPECT_TRUE(copy.SameDataAs(source));
    EXPECT_EQ(copy.ScreenRect, source.ScreenRect);

    struct TCase {
        const char* Name;
        std::function<void(TQuovanta_GlobalDeviceDisplaySettings&)> Change;
        bool Same;
    };
    const TCase cases[] = {
        {"screen rectangle", [](auto& S) { S.ScreenRect = {0, 0, 1, 1}; }, true},
        {"objects' default ratio", [](auto& S) { S.AspectRatio_ObjectsDefault = 1.5f; }, false},
        {"screen ratio NaN",
         [](auto& S) { S.AspectRatio_Screen = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"reserved entry", [](auto& S) { S.ReservedResources.push_back({2, 1024, false, 0}); }, false},
        {"multibuffer length", [](auto& S) { S.Video_Multibuffer_TotalLength += 1; }, false},
        {"show-network option", [](auto& S) { S.DownloadOnlyFilesUsedInLocalHeads = false; }, false},
        {"render-target width", [](auto& S) { S.SetDEF_RendertargetSize_Width(640); }, false},
    };
    for (const TCase& c : cases) {
        TQuovanta_GlobalDeviceDisplaySettings changed;
        changed.CopyDataFrom(source);
        c.Change(changed);
        EXPECT_EQ(changed.SameDataAs(source), c.Same) << c.Name;
        EXPECT_EQ(source.SameDataAs(changed), c.Same) << c.Name;
    }

    // The objects' default ratio is compared and so copied: a copy of
    // settings that started with another ratio equals its source.
    TQuovanta_GlobalDeviceDisplaySettings withDefault;
    withDefault.AspectRatio_ObjectsDefault = 2.0f;
    withDefault.CopyDataFrom(source);
    EXPECT_FLOAT_EQ(withDefault.AspectRatio_ObjectsDefault, source.AspectRatio_ObjectsDefault);
    EXPECT_TRUE(withDefault.SameDataAs(source));
    // A settings object of the base class is never the same data.
    TQuovanta_GlobalDeviceSettings base;
    EXPECT_FALSE(copy.SameDataAs(base));
}

// The project settings carry the display settings: a copy holds them and a
// change of one of them makes two projects' settings differ.
TEST_F(ProjektSettingsGlobalDeviceTest, ProjectSettingsCopyAndCompareTheDisplaySettings) {
    TProjektSettingsClass a;
    TProjektSettingsClass b;
    auto* display = DisplaySettingsOf(a.GlobalDeviceSettings());
    ASSERT_NE(display, nullptr);
    display->CopyDataFrom(Changed());
    display->ReservedResources = {{1, 2048, true, 0}, {1, 2048, false, 0}};
    EXPECT_FALSE(b.SameDataAs(&a));
    b.CopyDataFrom(a);
    EXPECT_TRUE(b.SameDataAs(&a));
    EXPECT_EQ(DisplaySettingsOf(b.GlobalDeviceSettings())->ReservedResources, display->ReservedResources);
    DisplaySettingsOf(b.GlobalDeviceSettings())->UseShaders = false;
    EXPECT_FALSE(b.SameDataAs(&a));
}

} // namespace
