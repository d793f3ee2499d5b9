// What the Quovanta track headers say and where they draw it: the object
// track's lines, its thumbnails and their line height, the render-target
// size, the shader channel captions and the global track's row hints; and
// the "BT" switch of the global track.

#include "QuovantaTrackFixture.h"
#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"
#include "render/devices/ZRL_Renderer_Types_Records.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "model/project/ProjektSettings_GlobalDevice.h"
#include "scene/Quovanta_InteractivityCommands.h"
#include "scene/forms/Quovanta_SpurHeader.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QPainter>

namespace marlith::test {

namespace {

// The constructor leaves the pixels unset, so the fill gives them a defined value. The size of 40
// by 30 makes the picture wider than it is high.
QImage Picture(QColor Colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Colour);
    return image;
}

// Keeps the order of the lines and drops everything but their text, so a comparison through it
// says nothing about a line's icons or thumbnail. Tests that care about those look at the lines
// themselves.
QStringList Texts(const std::vector<TQuovantaHeaderLine>& Lines) {
    QStringList r;
    for (const TQuovantaHeaderLine& l : Lines)
        r << l.Text;
    return r;
}

} // namespace

// The choice rests on Soll against Address. With Address 3, a Soll of 12 means another object is
// drawn, and the lines are the number and the drawing line. A Soll of 3 is the object itself, and
// its picture line comes back.
TEST(QuovantaTrackHeader, AnObjectDrawingAnotherShowsOnlyWhatItDraws) {
    TQuovantaObjectHeaderInput in;
    in.Address = 3;
    in.HasCommand = true;
    in.DrawingIndex = 7;
    in.Slots[0].HasImage = true; // its own picture is not shown
    in.Slots[0].ShortDescr = QStringLiteral("own.png");
    // Where Soll and Ist agree, one index is written. Where they differ, Ist follows as a second
    // one, so 12 and 5 give "Draw object[12] -> [5]".
    struct Case {
        int32_t Soll, Ist;
        QString Line;
    } cases[] = {{12, 12, QStringLiteral("Draw object[12]")}, {12, 5, QStringLiteral("Draw object[12] -> [5]")}};
    for (const Case& k : cases) {
        in.Soll = k.Soll;
        in.Ist = k.Ist;
        const QStringList texts = Texts(QuovantaObjectHeaderLines(in));
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Nr: 7"), k.Line})) << k.Line.toStdString();
    }
    // Its own object: the picture line, no drawing line.
    in.Soll = 3;
    in.Ist = 3;
    // The order is set for this last part alone. The cases above leave it at its default and
    // expect "Nr: 7" with no order in brackets.
    in.DrawingOrder = 2;
    const std::vector<TQuovantaHeaderLine> own = QuovantaObjectHeaderLines(in);
    EXPECT_EQ(Texts(own), (QStringList{QStringLiteral("Nr: 7 (Order: 2)"), QStringLiteral("I: own.png")}));
    // The texts alone would not show that the picture line also carries the icon of an image slot,
    // so the icons of the last line are compared separately.
    EXPECT_EQ(own.back().Icons, std::vector<int32_t>{qhiImageSlot});
}

// Thumbnails shrink to share the area; a line of 16 pixels or less shows no
// pictures and no picture texts, and the hint keeps its own lines.
TEST(QuovantaTrackHeader, ThumbnailLinesShareTheAreaAndVanishWhenTooLow) {
    TQuovantaObjectHeaderInput in;
    in.Address = 1;
    // Soll, Ist and Address are equal, so the object draws itself. Otherwise its picture lines
    // would be replaced by a drawing line and there would be nothing to lay out.
    in.Soll = in.Ist = 1;
    in.HasCommand = true;
    for (int s = 0; s < 3; ++s) {
        in.Slots[size_t(s)].HasImage = true;
        in.Slots[size_t(s)].ShortDescr = QStringLiteral("s%1").arg(s);
        in.Slots[size_t(s)].LongDescr = QStringLiteral("slot %1 long").arg(s);
        in.Slots[size_t(s)].Thumbnail = Picture(Qt::red);
    }
    // The Z image is a copy of slot 0 but still counts as a picture of its own. Three slots, the Z
    // image and one modifier make the five pictures expected below.
    in.ZImage = in.Slots[0];
    in.Modifiers.push_back({0, 9, QStringLiteral("mod"), QStringLiteral("mod long"), Picture(Qt::blue)});
    const std::vector<TQuovantaHeaderLine> lines = QuovantaObjectHeaderLines(in);

    // The line height is the area from Y0 to Bottom divided by the five pictures, with Start as
    // its upper limit. From 20 to 120 that is 100 / 5 = 20. From 20 to 300 it would be 56, so
    // Start holds it at 40. From 20 to 95 it is 15, too low for pictures, and a Start of 16 is
    // just as much too low however large the area is.
    struct Case {
        int32_t Start, Y0, Bottom, LineHeight;
        size_t Pictures;
    } cases[] = {{40, 20, 120, 20, 5}, {40, 20, 300, 40, 5}, {16, 20, 300, 16, 0}, {40, 20, 95, 15, 0}};
    for (const Case& k : cases) {
        const TQuovantaHeaderLayout layout = QuovantaLayoutHeader(lines, k.Start, k.Y0, k.Bottom, 16, tiData, QImage());
        EXPECT_EQ(layout.LineHeight, k.LineHeight) << k.Bottom;
        EXPECT_EQ(layout.Pictures.size(), k.Pictures) << k.Bottom;
        // The picture's short text comes and goes with the pictures, while the long texts checked
        // next must be in the hint in all four cases, including the two without pictures.
        EXPECT_EQ(layout.PanelLines.contains(QStringLiteral("M[1]: s1")), k.Pictures > 0) << k.Bottom;
        EXPECT_TRUE(layout.Hint.contains(QStringLiteral("Mask[1]: slot 1 long"))) << k.Bottom;
        EXPECT_TRUE(layout.Hint.contains(QStringLiteral("Modifier[0] @Object[9]: mod long")));
        // The check allows a picture to reach up to one line height below Bottom. With no pictures
        // the loop has nothing to check, which is why their number is compared first.
        for (const auto& p : layout.Pictures)
            EXPECT_LE(p.Rect.bottom(), k.Bottom + k.LineHeight) << k.Bottom;
    }
    // Lines that would run past the bottom are left out, never cut.
    const TQuovantaHeaderLayout all = QuovantaLayoutHeader(lines, 40, 20, 260, 16, tiData, QImage());
    // The extra argument 9 is the height of a text line as the check below counts it. Two lines
    // take 18 pixels, so TextY may be at most 242 for the text to end by 260.
    const TQuovantaHeaderLayout cut = QuovantaLayoutHeader(lines, 40, 20, 260, 16, tiData, QImage(), 9);
    EXPECT_EQ(cut.PanelLines.size(), 2);
    EXPECT_LE(cut.TextY + cut.PanelLines.size() * 9, 260);
    // The lines that remain are the first two of the layout made without that argument, so lines
    // are dropped from the end and keep their order.
    EXPECT_EQ(cut.PanelLines, all.PanelLines.mid(0, 2));
    EXPECT_EQ(cut.Hint, all.Hint);
    // Outside the data mode the picture texts stay out of the header.
    const TQuovantaHeaderLayout quiet = QuovantaLayoutHeader(lines, 40, 20, 300, 16, tiNone, QImage());
    EXPECT_TRUE(quiet.PanelLines.isEmpty());
    // The mode governs the texts and not the thumbnails: all five pictures are still placed.
    EXPECT_EQ(quiet.Pictures.size(), 5u);
}

// The four sources of a size have different numbers, so the text shows which of them was used:
// 1024x768 for the default, 1920x1080 for the viewport, 512x256 for the configured size and 2048
// for the table.
TEST(QuovantaTrackHeader, RenderTargetSizesAreWrittenAsConfigured) {
    TQuovantaRenderTargetFacts f;
    f.DefaultWidth = 1024;
    f.DefaultHeight = 768;
    f.ViewportWidth = 1920;
    f.ViewportHeight = 1080;
    f.SizeX = 512;
    f.SizeY = 256;
    f.TableSize = 2048;
    // The cases also fix which setting wins. In slot 1 the mask's image size goes before the
    // default flag, and without it the default flag has no effect there, so 512x256 is written. In
    // slot 0 a SizeX of 0 selects the table size for both sides, even though SizeY is still 256. A
    // format is added after " @" when it is not empty.
    struct Case {
        int32_t Slot;
        bool Default, OfBackbuffer, Backbuffer, MaskImageSize;
        int32_t SizeX;
        QString Format, Text;
    } cases[] = {
        {0, true, false, false, false, 512, QString(), QStringLiteral("[Default] 1024x768")},
        {0, true, true, false, false, 512, QString(), QStringLiteral("[Default:Screensize] 1920x1080")},
        {0, false, false, true, false, 512, QString(), QStringLiteral("[Screensize] 1920x1080")},
        {1, true, false, false, true, 512, QString(), QStringLiteral("[Imagesize]")},
        {1, true, false, false, false, 512, QStringLiteral("A8R8G8B8"), QStringLiteral("512x256 @A8R8G8B8")},
        {0, false, false, false, false, 0, QString(), QStringLiteral("2048x2048")},
    };
    // The facts are shared by all cases, so each pass sets every flag, SizeX and Format again. A
    // field left out here would keep its value from the case before.
    for (const Case& k : cases) {
        f.DefaultSize = k.Default;
        f.DefaultOfBackbuffer = k.OfBackbuffer;
        f.BackbufferSize = k.Backbuffer;
        f.MaskHasImageTexSize = k.MaskImageSize;
        f.SizeX = k.SizeX;
        f.Format = k.Format;
        EXPECT_EQ(QuovantaRenderTargetSizeText(k.Slot, f), k.Text);
    }
}

// Every channel of the assignment table is captioned, never one past it.
TEST(QuovantaTrackHeader, ShaderChannelsZeroToTwentyAreCaptioned) {
    // Channel 3 is pointed at variable 1 and so takes the second name, "Contrast". Channel 0 is
    // left as constructed and takes the first. Channel 20 has no matching name and reads
    // "unassigned".
    TZRL_ShaderSetParametersStatus assignments;
    assignments.ShaderTrackAssignedToShaderVar[3].DestVarID = 1;
    const QStringList captions =
        QuovantaShaderChannelCaptions(assignments, {QStringLiteral("Brightness"), QStringLiteral("Contrast")});
    // The size must hold before the captions are indexed, since captions[20] does not exist in a
    // shorter list.
    ASSERT_EQ(captions.size(), 21);
    EXPECT_EQ(captions[0], QStringLiteral(" - [0]: Brightness"));
    EXPECT_EQ(captions[3], QStringLiteral(" - [3]: Contrast"));
    EXPECT_EQ(captions[20], QStringLiteral(" - [20]: unassigned"));
}

// The set-parameters row names option values as the editors do and lists
// only what differs from an untouched object.
TEST(QuovantaTrackHeader, SetParameterHintsNameTheValuesThatDiffer) {
    // Serves as the reference for every comparison below. Compared with itself it yields the three
    // stage headings and nothing else, so these headings appear even when no value differs.
    const TZRL_SetParametersStatus untouched;
    const QString stages = QStringLiteral("\r\n - Object-texture status:\r\n - Mask-texture status:\r\n - Mask 2 texture status:");
    EXPECT_EQ(QuovantaSetParametersHint(untouched, untouched, 7), stages);
    // Change can be a plain function pointer because none of the lambdas captures anything. Line
    // is the text expected after a line break, without that break.
    struct Case {
        const char* Name;
        void (*Change)(TZRL_SetParametersStatus&);
        QString Line;
    } cases[] = {
        {"draw method", [](TZRL_SetParametersStatus& P) { P.DrawMethod = dmSorted; },
         QStringLiteral(" - Draw method: Sorted-draw (Behind to front): Slow, but nearly no drawing-errors for any objects")},
        {"fill", [](TZRL_SetParametersStatus& P) { P.DrawFillMode = dfmWireframe; },
         QStringLiteral(" - Draw fillmethod: Wireframe")},
        {"rotation", [](TZRL_SetParametersStatus& P) { P.RotationOrder = roYXZ; },
         QStringLiteral(" - Rotation order: Y X Z")},
        {"blend source", [](TZRL_SetParametersStatus& P) { P.BlendSourceFunc = 0; },
         QStringLiteral(" - BlendSourceFunc: ") + BlendFuncSourceTable[0].Descr.trimmed()},
        {"alpha func", [](TZRL_SetParametersStatus& P) { P.AlphaFunc = 2; }, QStringLiteral(" - AlphaFunc: LESS")},
        {"depth func", [](TZRL_SetParametersStatus& P) { P.DepthFunc = 0; },
         QStringLiteral(" - Depth-func: ") + DepthFuncTable[0].Descr.trimmed()},
        {"stored index out of the table", [](TZRL_SetParametersStatus& P) { P.AlphaFunc = 99; },
         QStringLiteral(" - AlphaFunc: 99")},
        {"connection", [](TZRL_SetParametersStatus& P) { P.ConnectedToObject = -2; },
         QStringLiteral(" - Connected to object: 5")},
        {"mask filter", [](TZRL_SetParametersStatus& P) { P.TexFilterMIN[1] = 0; },
         QStringLiteral(" - Mask-texture status:\r\n   - Filter MIN: ") + TexFilterMINTable[0].Descr.trimmed()},
        {"lights", [](TZRL_SetParametersStatus& P) {
             // Lights are listed by their Nr as it stands: 3 and 9 become Dev[3] and Dev[9], with
             // no address added. The connection case differs, where -2 is an offset and gives 7 -
             // 2 = 5.
             P.UsedLights.LightsCount = 2;
             P.UsedLights.Lights[0].Nr = 3;
             P.UsedLights.Lights[1].Nr = 9;
         },
         QStringLiteral(" - Lights: Dev[3], Dev[9]")},
    };
    for (const Case& k : cases) {
        // A new status for each case keeps the changes apart; with a shared one the number of
        // added lines would grow from case to case.
        TZRL_SetParametersStatus p;
        k.Change(p);
        const QString hint = QuovantaSetParametersHint(p, untouched, 7);
        EXPECT_TRUE(hint.contains(QStringLiteral("\r\n") + k.Line)) << k.Name << ": " << hint.toStdString();
        // Only the changed value adds a line.
        EXPECT_EQ(hint.count(QStringLiteral("\r\n")), stages.count(QStringLiteral("\r\n")) + 1) << k.Name;
    }
}

TEST(QuovantaTrackHeader, GlobalRowHintsShowTheDeviceOrWhyNot) {
    TQuovanta_GlobalDeviceStatus s;
    // These fractions are exact in binary, so the expected texts do not depend on how a float is
    // rounded. The four values differ, which would reveal mixed-up channels.
    s.Background_Color = {0.25f, 0.5f, 1.0f, 0.75f};
    s.DrawBackbufferTextureToBackbuffer_BlurFactor = 0.125f;
    // Manager is looked at before Device: without the manager the hint speaks of the screen
    // although the device is there. A row that has no value to show gets an empty hint.
    struct Case {
        TCommandClass Row;
        bool Manager, Device;
        QString Hint;
    } cases[] = {
        {TQuovantaGlobalFadeBackgroundColorCommand::Class(), false, true, QStringLiteral("\r\nScreen is disabled")},
        {TQuovantaGlobalFadeBackgroundAlphaCommand::Class(), true, false,
         QStringLiteral("\r\nGlobal-device is disabled")},
        {TQuovantaGlobalFadeBackgroundColorCommand::Class(), true, true,
         QStringLiteral("\r\n - R: 0.25\r\n - G: 0.5\r\n - B: 1")},
        {TQuovantaGlobalFadeBackgroundAlphaCommand::Class(), true, true, QStringLiteral("\r\n - A: 0.75")},
        {TQuovantaGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::Class(), true, true,
         QStringLiteral("\r\n - Motion-blur factor: 0.125")},
        {TQuovantaGlobalSetCaptureCommandsCommand::Class(), true, true, QString()},
    };
    for (const Case& k : cases)
        EXPECT_EQ(QuovantaGlobalRowHint(k.Row, k.Manager, k.Device, s), k.Hint) << k.Hint.toStdString();
}

TEST_F(QuovantaTrackTest, TheBTSwitchIsStoredWithTheProjectAndMarksItChanged) {
    auto* global = dynamic_cast<TQuovantaGlobalSpurControl*>(Global);
    ASSERT_NE(global, nullptr);
    ASSERT_NE(global->DrawToBackbufferTexture_Button, nullptr);
    TProjektSettingsClass* settings = Timeline->ProjektSettings();
    ASSERT_NE(settings, nullptr);
    auto* display = dynamic_cast<TQuovanta_GlobalDeviceDisplaySettings*>(settings->GlobalDeviceSettings());
    ASSERT_NE(display, nullptr);
    // The test works with the opposite of whatever the setting is, so it does not depend on the
    // default.
    const bool before = display->BackbufferTextureEnabled;
    // Cleared right before the click, so that a set flag afterwards can come from nothing earlier.
    Project.Dirty = false;
    // As a mouse click leaves it: the button toggled, then clicked.
    global->DrawToBackbufferTexture_Button->SetDown(!before);
    // Click stores the state the button is in at that moment, so SetDown has to come first.
    global->DrawToBackbufferTexture_Button->Click();
    EXPECT_EQ(display->BackbufferTextureEnabled, !before);
    EXPECT_TRUE(Project.Dirty);
    // Shown again from the settings.
    global->DrawToBackbufferTexture_Button->SetDown(before);
    // The button was just put in the state that contradicts the stored setting, so the next check
    // passes only if DisplaySettings reads the setting back into the button.
    global->DisplaySettings();
    EXPECT_EQ(global->DrawToBackbufferTexture_Button->GetDown(), !before);
}

} // namespace marlith::test
