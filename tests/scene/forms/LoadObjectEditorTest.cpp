// The load-object editor on real load commands of a project: its rules
// through a view of plain values (no window), and the window itself:
// opening and OK change nothing (2D text, a preload past 214.7 s), a ticked
// box takes a value to the selected commands and an unticked one keeps it
// with the edited command, the absolute draw rule keeps the drawn device,
// and switching the image to a video empties its file.

#include "SceneEditorTestSupport.h"
#include "core/MessageBox.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "render/devices/ZRL_D3D_Renderer_Adapters.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"
#include "scene/forms/QuovantaShaderMaskEditor_Frame.h"
#include "support/BoxRecorder.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTabWidget>
#include <QButtonGroup>
#include <QTableWidget>
#include <QTest>
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <map>
#include <set>

using namespace marlith;
using namespace marlith::test;

namespace {

// The editor's boxes, texts and values as plain data.
struct TValuesView : ILoadObjectEditorView {
    // Boxes count as ticked when their name is in the set. Texts and numbers are looked up by
    // control name, and a name that was not filled in reads as an empty text or as 0, just as if
    // the user had typed that. A test therefore has to seed the controls the transfer reads, which
    // ViewOf does, or the transfer sees values the command does not have.
    std::set<QString> Ticked;
    std::map<QString, QString> Texts;
    std::map<QString, int32_t> Values;
    QString Page;
    QString ActivePage() const override { return Page; }
    bool Selected(const QString& BoxName) const override { return Ticked.count(BoxName) > 0; }
    // No control has the focus in this view, so a rule that asks for the focus gets the answer of
    // a window in which the user is typing nowhere.
    bool Focused(const QString&) const override { return false; }
    QString Text(const QString& Name) const override {
        auto it = Texts.find(Name);
        return it == Texts.end() ? QString() : it->second;
    }
    int32_t Value(const QString& Name) const override {
        auto it = Values.find(Name);
        return it == Values.end() ? 0 : it->second;
    }
};

using TForm = TForm_QuovantaObjectLoadObjectCommandEditor;

// Two routes lead through these tests. The rules route fills a working copy with
// LoadObjectWorkingCopyFrom, alters it and hands it to Transfer together with a TValuesView. The
// window route opens the form on a command, works its controls or its Copy, and writes to the
// project with UpdateToProject or Button_OKClick.
class LoadObjectEditorTest : public TSceneEditorTest<TQuovantaObjectLoadObjectCommandEditor, TForm> {
protected:
    // The base's Add is a template of the same name, which this overload hides; the qualified call
    // reaches it. Start defaults to one second, for the tests in which the time plays no part.
    TQuovantaObjectLoadObjectCommand* Add(int32_t Address, int64_t Start = Second) {
        return TSceneEditorTest::Add<TQuovantaObjectLoadObjectCommand>(Address, Start);
    }
    // A transfer into C as the edited command at EditedAddress or as a
    // selected one; the announced texts are collected.
    TLoadObjectTransferResult Transfer(const TValuesView& View, TLoadObjectWorkingCopy& Copy,
                                       TQuovantaObjectLoadObjectCommand* C, bool IsEdited, int32_t EditedAddress) {
        // The first callback decides whether a command takes a value: the edited command does
        // whatever its box says, another one just when Box is true. The second receives a
        // description of what was written, and Announced gathers these in order. Both lambdas hold
        // references to the arguments and the fixture, which is fine because the host lives no
        // longer than this call.
        TLoadObjectTransferHost host{[&](TCustomCommand*, bool Box) { return IsEdited || Box; },
                                     [&](TCustomCommand*, const QString& D) { Announced << D; }};
        return TransferLoadObjectValues(host, View, Copy, *C, IsEdited, EditedAddress);
    }
    // The view a window shows for C.
    static TValuesView ViewOf(TQuovantaObjectLoadObjectCommand* C) {
        // Seeding the view with the command's own numbers makes an untouched view mean "no
        // change". Left out, the spin edits would read 0 and the aspect ratio an empty text, and
        // the transfer would be comparing those with the command's settings.
        TValuesView v;
        v.Values[QStringLiteral("SpinEdit_IndexObjectToDraw")] = C->Settings().IndexObjectToDraw;
        v.Values[QStringLiteral("SpinEdit_QuadersPerTexturefieldX")] = C->Settings().NumSubQuadratsPerTextureX;
        v.Values[QStringLiteral("SpinEdit_QuadersPerTexturefieldY")] = C->Settings().NumSubQuadratsPerTextureY;
        // Seven significant digits in the short form: 1.0 becomes "1" and 1.7777f becomes
        // "1.7777", without the tail a float shows when it is widened to double.
        v.Texts[QStringLiteral("MouseUpDownEdit_ImageWorldAspectRatio")] =
            QString::number(double(C->Settings().ImageWorldAspectRatio), 'g', 7);
        return v;
    }
    // Texts from successive Transfer calls pile up here within a test. Loops that compare the
    // whole list clear it at the start of each pass.
    QStringList Announced;
};

// Checked twice, through the rules alone and through the window, because each path could write
// something back by itself. The times count in units of 100 ns, so a signed 32-bit number ends at
// about 214.7 s; the preload of 300 s is 3,000,000,000 units and would be cut if it passed through
// one on the way. The start at 400 s leaves room for that preload.
TEST_F(LoadObjectEditorTest, OpeningAndOkChangeNothing) {
    TQuovantaObjectLoadObjectCommand* c = Add(2, 400 * Second);
    c->SetDauer(10 * Second);
    c->EditSettings().LayoutType = qvltText;
    c->EditSettings().SurfaceFontType = sft2DTexture;
    c->EditSettings().SurfaceFont_Text = QStringLiteral("Hello");
    c->SetPreloadTime(300 * Second);
    M->UpdateLists(false, true);
    // The snapshots are taken after UpdateLists, so whatever that call does to the command is
    // already in them and cannot be mistaken for a change made by the editor. The settings are
    // copied by value, since a reference would follow the command and compare it with itself.
    const TQuovantaLoadObjectSettings before = c->Settings();
    const int64_t preload = c->PreloadTime();

    TLoadObjectWorkingCopy copy;
    LoadObjectWorkingCopyFrom(*c, copy);
    EXPECT_EQ(copy.New_Font.Type, sft2DTexture);
    EXPECT_EQ(copy.New_PreloadTime, preload) << "a preload past 214.7 s is kept whole";
    // The announced texts are printed on failure, so a change that should not be there is named by
    // the value that caused it.
    const TLoadObjectTransferResult r = Transfer(ViewOf(c), copy, c, true, 2);
    EXPECT_FALSE(r.Changed) << Announced.join(QStringLiteral(", ")).toStdString();

    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    f->Button_OKClick();
    // Events that OK may have queued are delivered before the command is looked at; without this a
    // late write would go unnoticed.
    QApplication::processEvents();
    EXPECT_FALSE(Editor->FSomeParameterChanged);
    EXPECT_TRUE(c->Settings() == before);
    EXPECT_EQ(c->PreloadTime(), preload);
}

// Five commands are selected and the first is the edited one. The permanent flag has its box
// ticked and must reach all five, while the aspect ratio has none ticked and must stay at 1.0 on
// the other four.
TEST_F(LoadObjectEditorTest, OnlyTickedValuesReachTheSelectedCommands) {
    std::vector<TQuovantaObjectLoadObjectCommand*> commands;
    for (int32_t a = 1; a <= 5; ++a)
        commands.push_back(Add(a));
    TForm* f = Open(commands[0], {commands[0], commands[1], commands[2], commands[3], commands[4]});
    ASSERT_NE(f, nullptr);
    // The relative draw box is switched off so that the index of the drawn object is not carried
    // to the selected commands along with the values under test.
    f->CheckBox_Selected_IndexObjectToDraw_Relative->setChecked(false);
    f->findChild<QCheckBox*>(QStringLiteral("CheckBox_Selected_PermanentObject"))->setChecked(true);
    // click() toggles the box and emits clicked as a user's click does, whereas setChecked emits
    // no clicked signal. The tests that use setChecked on such a control call the click handler
    // themselves.
    f->CheckBox_PermanentObject->click();
    f->MouseUpDownEdit_ImageWorldAspectRatio->setText(QStringLiteral("1.7777"));
    f->UpdateToProject();
    QApplication::processEvents();
    for (TQuovantaObjectLoadObjectCommand* c : commands) {
        EXPECT_TRUE(c->Settings().Permanent) << c->Address();
        EXPECT_FLOAT_EQ(c->Settings().ImageWorldAspectRatio, c == commands[0] ? 1.7777f : 1.0f) << c->Address();
    }
    f->Button_OKClick();
}

// IndexObjectToDraw is an offset from the command's own device. The edited command at 5 with
// offset 2 draws device 7. Under the absolute rule the command at 3 must draw device 7 as well, so
// it gets 7 - 3 = 4; under the relative rule it takes the offset 2 and draws device 5.
TEST_F(LoadObjectEditorTest, DrawingAnotherObjectKeepsTheDeviceOrTheOffset) {
    struct {
        const char* Box;
        int32_t OtherGets;
    } const cases[] = {
        {"CheckBox_Selected_IndexObjectToDraw_Absolute", 4},
        {"CheckBox_Selected_IndexObjectToDraw_Relative", 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Box);
        // New commands in each pass, so the index written by the absolute case cannot pass for the
        // result of the relative one.
        TQuovantaObjectLoadObjectCommand* edited = Add(5);
        TQuovantaObjectLoadObjectCommand* other = Add(3);
        TLoadObjectWorkingCopy copy;
        LoadObjectWorkingCopyFrom(*edited, copy);
        TValuesView view = ViewOf(edited);
        // The new index is put in the view and not in the working copy, because the transfer reads
        // this number from the spin edit.
        view.Values[QStringLiteral("SpinEdit_IndexObjectToDraw")] = 2;
        view.Ticked.insert(QLatin1String(k.Box));
        Transfer(view, copy, edited, true, 5);
        // Transfer takes the working copy by non-const reference and may alter it, as the emptied
        // file name in the image-to-video test shows. The second command therefore works on a copy
        // of its own. The edited address stays 5 in both calls, since the absolute rule needs it
        // to find the drawn device.
        TLoadObjectWorkingCopy otherCopy = copy;
        Transfer(view, otherCopy, other, false, 5);
        EXPECT_EQ(edited->Settings().IndexObjectToDraw, 2);
        EXPECT_EQ(other->Settings().IndexObjectToDraw, k.OtherGets);
    }
}

// A picture's file name means nothing to a video, so the switch empties it in the command and in
// the working copy alike; left in the copy, the next transfer would bring it back. The one
// announced text is the change of kind: the emptied name is not announced separately.
TEST_F(LoadObjectEditorTest, AnImageTurnedIntoAVideoLosesItsFileAndRemembersItsVertexes) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    const QString picture = Folder(QStringLiteral("pictures")) + QStringLiteral("/one.png");
    c->EditSettings().ImageData[0].ImageInfos.RGBFileName = picture;
    c->SetNumSubQuadratsPerTextureX(4);
    c->SetNumSubQuadratsPerTextureY(3);
    // Counted before the transfer, with 4 x 3 quads to a texture, because OldVertexCount must
    // report the count from before the change.
    const int64_t vertexes = c->CalcNumVertexes();
    TLoadObjectWorkingCopy copy;
    LoadObjectWorkingCopyFrom(*c, copy);
    copy.New_ImageData[0].VideoPlayback = true;
    const TLoadObjectTransferResult r = Transfer(ViewOf(c), copy, c, true, 2);
    EXPECT_TRUE(r.Changed);
    EXPECT_EQ(Announced, QStringList{QStringLiteral("Image-Is[Image, Video or Rendertarget]")});
    EXPECT_TRUE(c->Settings().ImageData[0].VideoPlayback);
    EXPECT_EQ(c->Settings().ImageData[0].ImageInfos.RGBFileName, QString());
    EXPECT_EQ(copy.New_ImageData[0].ImageInfos.RGBFileName, QString());
    EXPECT_EQ(r.OldVertexCount, vertexes);
}

TEST_F(LoadObjectEditorTest, ATextThatIsNoImageFileIsNotTaken) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    struct {
        const char* Typed;
        bool Taken;
    } const cases[] = {{"notes.txt", false}, {"/show/pictures/sky.png", true}, {"", true}};
    for (const auto& k : cases) {
        // Put back on every pass, so a refused text is compared with a known earlier value and not
        // with what the previous case left behind.
        f->Copy.New_ImageData[0].ImageInfos.RGBFileName = QStringLiteral("before.png");
        f->Edit_Imagefile->setText(QLatin1String(k.Typed));
        // Setting the text does not leave the field, so the handler for leaving it is called
        // directly.
        f->Edit_ImagefileExit();
        EXPECT_EQ(f->Copy.New_ImageData[0].ImageInfos.RGBFileName,
                  k.Taken ? QLatin1String(k.Typed) : QStringLiteral("before.png"))
            << k.Typed;
    }
    f->Button_OKClick();
}

// The two masks share one set of controls, so mipmaps, aspect ratio and compression may be written
// just when the page of the mask in MaskStage is the active one. The three formats go through
// whichever page is shown. With mask 2 in the working copy, the empty page name and mask 1's page
// write the formats alone, and mask 2's page writes all six values.
TEST_F(LoadObjectEditorTest, MaskValuesGoOnlyFromTheActiveMaskPageButItsFormatsAlways) {
    const QStringList formats{QStringLiteral("Rendertarget[2].Format[..]"), QStringLiteral("Rendertarget[2].MotionBlurFormat[..]"),
                              QStringLiteral("Rendertarget[2].DepthbufferFormat[..]")};
    struct {
        const char* Page;
        bool MaskValuesWritten;
    } const cases[] = {
        {"", false},
        {"TabSheet_LoadImage_Mask_1", false}, // the other mask's page
        {"TabSheet_LoadImage_Mask_2", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Page);
        Announced.clear();
        TQuovantaObjectLoadObjectCommand* c = Add(2);
        TLoadObjectWorkingCopy copy;
        LoadObjectWorkingCopyFrom(*c, copy);
        copy.MaskStage = 2;
        // Slot 0 is the image and slots 1 and 2 are the masks. Each value set here differs from
        // what a new command holds, such as 4 mipmaps against 1, so a value that was wrongly held
        // back or wrongly written shows in the checks below.
        TQuovantaObjectLoadObject_ImageSlot& want = copy.New_ImageData[2];
        want.ImageMipmapCount = 4;
        want.ImageAspectRatio = 1.5f;
        want.UseTextureCompression = true;
        want.RenderTarget_TextureFormat = 35;
        want.RenderTarget_MotionBlurTextureFormat = 113;
        want.RenderTarget_DepthBufferFormat = 75;
        TValuesView view = ViewOf(c);
        view.Page = QLatin1String(k.Page);
        const TLoadObjectTransferResult r = Transfer(view, copy, c, true, 2);
        // Expected in each of the three cases, also where no mask value is written: the changed
        // formats are enough to require the images to be loaded again.
        EXPECT_TRUE(r.ForceImageReload);
        const TQuovantaObjectLoadObject_ImageSlot& now = c->Settings().ImageData[2];
        EXPECT_EQ(now.RenderTarget_TextureFormat, 35);
        EXPECT_EQ(now.RenderTarget_MotionBlurTextureFormat, 113);
        EXPECT_EQ(now.RenderTarget_DepthBufferFormat, 75);
        EXPECT_EQ(now.ImageMipmapCount, k.MaskValuesWritten ? 4 : 1);
        EXPECT_FLOAT_EQ(now.ImageAspectRatio, k.MaskValuesWritten ? 1.5f : 1.0f);
        EXPECT_EQ(now.UseTextureCompression, k.MaskValuesWritten);
        // Compared with a default slot as a whole, which also catches a write to a field that the
        // test does not name.
        EXPECT_EQ(c->Settings().ImageData[1], TQuovantaObjectLoadObject_ImageSlot{}) << "mask 1 untouched";
        if (k.MaskValuesWritten)
            EXPECT_EQ(Announced, QStringList(formats) << QStringLiteral("Mask[2].Mipmaps[..]")
                                                       << QStringLiteral("Mask[2].Aspectratio[..]")
                                                       << QStringLiteral("Mask[2].UseCompression[..]"));
        else
            EXPECT_EQ(Announced, formats);
    }
}

// The steps run on one command and one working copy: 3 masks shrink to 1, grow back to 3 and are
// then asked to become 7. Mask 0 has to survive every step, and masks 1 and 2 must come back with
// default values and not with the ones they held before they were dropped.
TEST_F(LoadObjectEditorTest, FewerShaderMasksDropTheLastAndNewOnesStartFromTheDefaults) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->SetShaderMaskCount(3);
    // Each of the three records is moved away from the defaults. An old record that came back
    // after the shrink would then show 4, 6 and 2.0 where 9, 1 and 1.0 are expected.
    for (TQuovantaObjectLoadObject_ShaderMask_ImageData& m : c->EditSettings().ShaderMasks) {
        m.ImageTextureSize_Index = 4;
        m.ImageMipmapCount = 6;
        m.ImageAspectRatio = 2.0f;
        m.ImageInfos.Format = D3DFMT_X8R8G8B8;
    }
    // Held by value: the masks behind Settings() are dropped and made anew during the steps.
    const TQuovantaObjectLoadObject_ShaderMask_ImageData kept = c->Settings().ShaderMasks[0];
    TLoadObjectWorkingCopy copy;
    LoadObjectWorkingCopyFrom(*c, copy);
    ASSERT_EQ(copy.New_ShaderMasks.size(), 3u);
    EXPECT_EQ(copy.New_ShaderMasks[2], c->Settings().ShaderMasks[2]) << "the working records are the command's";

    const TZRL_SetParametersStatus defaults;
    struct {
        int32_t Count;
        const char* Announced;
    } const steps[] = {{1, "Shader.MaskCount[1]"}, {3, "Shader.MaskCount[3]"}, {7, "Shader.MaskCount[3]"}};
    for (const auto& k : steps) {
        SCOPED_TRACE(k.Count);
        Announced.clear();
        copy.New_ShaderMaskCount = k.Count;
        // The records are brought into line with the new count before the transfer, so that
        // New_ShaderMasks has an entry for each mask the command is about to get.
        AdjustShaderMaskRecords(copy);
        Transfer(ViewOf(c), copy, c, true, 2);
        // A count above the maximum is clamped in the command and in the working copy. For 7 the
        // result is the 3 the command already has, so nothing is announced.
        const int32_t count = std::min(k.Count, QuovantaShaderMask_MAX);
        ASSERT_EQ(c->ShaderMaskCount(), count);
        ASSERT_EQ(copy.New_ShaderMasks.size(), size_t(count));
        if (k.Count == 7)
            EXPECT_TRUE(Announced.isEmpty()) << "clamped to the count the command already has";
        else
            EXPECT_EQ(Announced, QStringList{QLatin1String(k.Announced)});
        EXPECT_EQ(c->Settings().ShaderMasks[0], kept);
        // Runs for the two steps that end with three masks; with one mask there is no new record
        // to look at.
        for (int32_t i = 1; i < count; ++i) {
            const TQuovantaObjectLoadObject_ShaderMask_ImageData& m = c->Settings().ShaderMasks[size_t(i)];
            EXPECT_EQ(m.ImageTextureSize_Index, 9);
            EXPECT_EQ(m.ImageMipmapCount, 1);
            EXPECT_FLOAT_EQ(m.ImageAspectRatio, 1.0f);
            EXPECT_EQ(m.ImageAspectRatioType, 0);
            EXPECT_EQ(m.ImageInfos.Format, D3DFMT_A8R8G8B8);
            // The base render status of a new shader mask is compared with entry 1 of the default
            // texture stages, not with entry 0.
            EXPECT_EQ(m.BaseRenderStatus.TexFilterMIP, defaults.TexFilterMIP[1]);
            EXPECT_EQ(m.BaseRenderStatus.TexColorArg2, defaults.TexColorArg2[1]);
            EXPECT_EQ(m.BaseRenderStatus.TexAlphaArg2, defaults.TexAlphaArg2[1]);
        }
    }
}

// Times below zero are brought to a fixed form in the working copy: a fade of -5 ms becomes
// -10000, which is -1 ms, and a negative delay becomes 0. The command keeps its raw numbers, and
// this difference alone must not count as an edit, or just opening the window and pressing OK
// would change the project.
TEST_F(LoadObjectEditorTest, NegativeFadeAndDelayTimesAreNoChangeOfTheirOwn) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    TZRL_StreamingMediaDataObject* media = c->StreamingMediaDataObject();
    media->LiveStreamFadeInTime = -50000; // -5 ms
    media->LiveStreamFadeOutTime = -20000;
    media->LiveStreamDelayTime = -30000;
    M->UpdateLists(false, true);

    TLoadObjectWorkingCopy copy;
    LoadObjectWorkingCopyFrom(*c, copy);
    EXPECT_EQ(copy.New_Playback.LiveStreamFadeInTime, -10000);
    EXPECT_EQ(copy.New_Playback.LiveStreamDelayTime, 0);
    // The copy holds -10000 where the media object holds -50000, and still no change is reported.
    EXPECT_FALSE(Transfer(ViewOf(c), copy, c, true, 2).Changed) << Announced.join(QStringLiteral(", ")).toStdString();

    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    f->Button_OKClick();
    QApplication::processEvents();
    EXPECT_FALSE(Editor->FSomeParameterChanged);
    // The raw numbers are still in place after OK, so the window wrote nothing back, not even the
    // same times in their fixed form.
    EXPECT_EQ(media->LiveStreamFadeInTime, -50000);
    EXPECT_EQ(media->LiveStreamDelayTime, -30000);

    // A real change writes all of the group, normalised.
    copy.New_Playback.LiveStreamFadeOutTime = 20000;
    // One field really differs now, and the whole playback group is written from the working copy.
    // The fade-in and the delay thus change from -50000 and -30000 to -10000 and 0 together with
    // the fade-out of 20000.
    EXPECT_TRUE(Transfer(ViewOf(c), copy, c, true, 2).Changed);
    EXPECT_EQ(Announced.last(), QStringLiteral("streamingMEDIA-Playback[..]"));
    EXPECT_EQ(media->LiveStreamFadeOutTime, 20000);
    EXPECT_EQ(media->LiveStreamFadeInTime, -10000);
    EXPECT_EQ(media->LiveStreamDelayTime, 0);
}

// A field of 1024 pixels has 1022 usable ones, so for a width of 3000 the stops are 1022 and 2044.
// Up from 1500 gives 2044 and down gives 1022; below 1022 comes 1, not 0. Above 2044 the next
// multiple, 3066, would pass the image, so the step goes to 65535, and from there down again to
// 2044. With compression the usable part is 1016, hence 2 x 1016 = 2032. Videos and render targets
// step by one pixel and stay within 1 to 32768.
TEST(StepMaxImageSize, StepsByWholeTextureFieldsOrByOnePixel) {
    constexpr int32_t Field1024 = 10;
    struct {
        const char* Text;
        bool Up;
        bool VideoOrTarget;
        bool Dxt;
        int32_t Expected;
    } const cases[] = {
        {"1500", true, false, false, 2044},   {"1500", false, false, false, 1022}, {"1022", false, false, false, 1},
        {"2044", true, false, false, 65535},  {"65535", false, false, false, 2044}, {"1500", true, false, true, 2032},
        {"5", true, true, false, 6},          {"1", false, true, false, 1},         {"32768", true, true, false, 32768},
    };
    for (const auto& k : cases) {
        // A number that no step returns: where the text is refused it must still be there
        // afterwards, which shows that the output is left alone on failure.
        int32_t value = -7;
        EXPECT_TRUE(StepMaxImageSize(QLatin1String(k.Text), k.Up, 3000, k.VideoOrTarget, Field1024, k.Dxt, value));
        EXPECT_EQ(value, k.Expected) << k.Text << (k.Up ? " up" : " down");
    }
    // An empty text, a trailing letter and a fraction are each refused; the text has to be an
    // integer as a whole.
    for (const char* text : {"", "12a", "1.5"}) {
        int32_t value = -7;
        EXPECT_FALSE(StepMaxImageSize(QLatin1String(text), true, 3000, false, Field1024, false, value)) << text;
        EXPECT_EQ(value, -7);
    }
}

// Three rules of the window on one command: the smallest texture field is raised, a size text that
// is no integer is ignored, and an object made invisible gives up its videos, its render target
// and the video stream. The window is closed with Cancel.
TEST_F(LoadObjectEditorTest, TheWindowKeepsTextureFieldsUsableAndAnInvisibleObjectPlaysNothing) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    for (int slot = 0; slot < 3; ++slot) {
        // Slots 0 and 2 play video and slot 1 is a render target, so clearing the slots has
        // something to clear in each of the three.
        c->EditSettings().ImageData[size_t(slot)].VideoPlayback = slot != 1;
        c->EditSettings().ImageData[size_t(slot)].RenderTarget = slot == 1;
    }
    c->SetStreamVideo(true);
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    struct {
        // Entry 1 is a field of 2 pixels and is raised to entry 2, a field of 4; entries 0 and 10
        // stay as chosen. The list must show the raised entry too, otherwise the window and the
        // working copy would disagree.
        int Chosen, Kept;
    } const sizes[] = {{1, 2}, {0, 0}, {10, 10}};
    for (const auto& k : sizes) {
        f->ComboBox_ImageTextureFieldSize->setCurrentIndex(k.Chosen);
        f->ComboBox_ImageTextureFieldSizeChange();
        EXPECT_EQ(f->Copy.New_ImageData[0].ImageTextureSize_Index, k.Kept);
        EXPECT_EQ(f->ComboBox_ImageTextureFieldSize->currentIndex(), k.Kept);
    }

    // A size text that is no integer stays, and so does the value.
    LoadObjectMaxImageSize(f->Copy, true) = 1500;
    // The first argument of the step call picks the width and the second the direction up. The
    // text stays as typed so that the user can correct it, and the stored 1500 is not replaced by
    // a guess.
    f->MouseUpDownEdit_MaxImageWidth->setText(QStringLiteral("15x0"));
    f->StepMaxImageSizeClick(true, true);
    EXPECT_EQ(f->MouseUpDownEdit_MaxImageWidth->text(), QStringLiteral("15x0"));
    EXPECT_EQ(LoadObjectMaxImageSize(f->Copy, true), 1500);

    ASSERT_TRUE(f->Copy.New_MediaSource.StreamVideo);
    f->CheckBox_VisibleObject->setChecked(false);
    f->CheckBox_VisibleObjectClick();
    for (const TQuovantaObjectLoadObject_ImageSlot& slot : f->Copy.New_ImageData) {
        EXPECT_FALSE(slot.VideoPlayback);
        EXPECT_FALSE(slot.RenderTarget);
    }
    EXPECT_FALSE(f->Copy.New_MediaSource.StreamVideo);
    // The page is drawn again from the working copy before its box is read, since clearing the
    // stream and showing it are separate steps.
    f->Alles_Anzeigen();
    EXPECT_FALSE(f->CheckBox_StreamingMedia_PlayVideo->isChecked());
    f->Button_CancelClick();
}

// Switching the stream on needs a slot that plays video. If a mask already does, the image stays
// the render target it was; if no slot does, the image becomes the video and stops being a render
// target, as the two kinds exclude each other.
TEST_F(LoadObjectEditorTest, TheVideoStreamBoxKeepsAVideoSlotOrGivesTheImageOne) {
    struct {
        int VideoSlot; // -1: none
        bool Slot0Video;
    } const cases[] = {{1, false}, {-1, true}};
    for (const auto& k : cases) {
        // The slot number also shifts the address: the cases use devices 4 and 2, so the second
        // command does not share a device with the first.
        TQuovantaObjectLoadObjectCommand* c = Add(3 + k.VideoSlot);
        for (int slot = 0; slot < 3; ++slot)
            c->EditSettings().ImageData[size_t(slot)].VideoPlayback = slot == k.VideoSlot;
        // A render target to begin with, which makes visible whether slot 0 was turned into a
        // video or left alone.
        c->EditSettings().ImageData[0].RenderTarget = true;
        // The stream off with the slots' flags as they are.
        c->StreamingMediaDataObject()->SetStreamVideo(false);
        TForm* f = Open(c, {c});
        ASSERT_NE(f, nullptr);
        f->CheckBox_StreamingMedia_PlayVideo->setChecked(true);
        f->CheckBox_StreamingMedia_PlayVideoClick();
        EXPECT_TRUE(f->Copy.New_MediaSource.StreamVideo);
        EXPECT_EQ(f->Copy.New_ImageData[0].VideoPlayback, k.Slot0Video) << k.VideoSlot;
        EXPECT_EQ(f->Copy.New_ImageData[0].RenderTarget, !k.Slot0Video) << k.VideoSlot;
        f->UpdateToProject();
        QApplication::processEvents();
        EXPECT_TRUE(c->StreamVideo()) << k.VideoSlot;
        // Off leaves no slot playing video.
        f->CheckBox_StreamingMedia_PlayVideo->setChecked(false);
        // Switching the stream off clears the video flag in every slot, also in a mask that
        // brought the video with it. Otherwise a slot would play video without a stream.
        f->CheckBox_StreamingMedia_PlayVideoClick();
        for (const TQuovantaObjectLoadObject_ImageSlot& slot : f->Copy.New_ImageData)
            EXPECT_FALSE(slot.VideoPlayback);
        // The image's video goes with it (a mask's only from its own page).
        if (k.VideoSlot < 0) {
            f->UpdateToProject();
            QApplication::processEvents();
            EXPECT_FALSE(c->StreamVideo());
            EXPECT_FALSE(c->Settings().ImageData[0].VideoPlayback);
        }
        f->Button_CancelClick();
    }
}

// The page is tested in three stages. Times are typed and normalised in the working copy, then
// UpdateToProject writes them, and at the end the page is shown again from the copy. Two commands
// are selected and the box of the playback group is the one that gets ticked, so that group must
// arrive at the second command while position, volume and buffer settings stay with the first.
TEST_F(LoadObjectEditorTest, TheMediaPageTakesTimesAsTheMediaKeepsThemAndWritesOnlyTickedValuesToOthers) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    TQuovantaObjectLoadObjectCommand* other = Add(3);
    c->StreamingMediaDataObject()->SetSourceName(QStringLiteral("/media/Clip.mp4"));
    // A start value other than zero tells setting from adding: one frame of 400000 must replace
    // the 100000, where adding would give 500000.
    c->StreamingMediaDataObject()->Loop_CrossfadeTime = 100000;
    TForm* f = Open(c, {c, other});
    ASSERT_NE(f, nullptr);
    // The frame duration comes from this hook, so no video has to be open. 400000 units of 100 ns
    // are 40 ms, one frame at 25 per second.
    f->VideoFrameDuration = [] { return int64_t(400000); }; // 25 fps

    // A reference and pointers into the window's own copy, so the checks read what the handlers
    // have just written. The expected values show the different rules: a negative fade becomes
    // -10000, a negative delay 0, a negative loop offset stays, and the position is kept in
    // milliseconds, 15000000 units giving 1500.
    const TLoadObjectPlayback& p = f->Copy.New_Playback;
    struct {
        TMouseUpDownEdit* Edit;
        int64_t Typed;
        const int64_t* Field;
        int64_t Expected;
    } const times[] = {
        {f->MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN, -5000000, &p.LiveStreamFadeInTime, -10000},
        {f->MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT, 20000000, &p.LiveStreamFadeOutTime, 20000000},
        {f->MouseUpDownEdit_streamingMEDIA_LiveStream_Delay, -5000000, &p.LiveStreamDelayTime, 0},
        {f->MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset, -400000, &p.Loop_DurationOffset, -400000},
        {f->MouseUpDownEdit_StreamingMedia_PlayfromPosition, 15000000, &f->Copy.New_MediaSource.PlayFromPosMS, 1500},
    };
    for (const auto& k : times) {
        // The time is typed in the form PositionToStr gives it, the form the page itself uses to
        // show times.
        k.Edit->setText(TForm::PositionToStr(k.Typed));
        f->StreamingMediaTimeExit(k.Edit);
        EXPECT_EQ(*k.Field, k.Expected) << k.Edit->objectName().toStdString();
    }
    // A text without a time keeps the value.
    f->MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT->setText(QStringLiteral("soon"));
    f->StreamingMediaTimeExit(f->MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT);
    EXPECT_EQ(p.LiveStreamFadeOutTime, 20000000);
    // "+1 frame" sets the crossfade to one frame; it adds nothing.
    f->SpeedButton_streamingMEDIA_Loop_CrossfadeTime_OneFrameClick();
    EXPECT_EQ(p.Loop_CrossfadeTime, 400000);
    // The same file in other letters is no change.
    f->Edit_StreamingMediaSource_File->setText(QStringLiteral("/MEDIA/clip.MP4"));
    f->Edit_StreamingMediaSource_FileExit();
    // File names are compared without regard to case, and the spelling already stored wins over
    // the one just typed.
    EXPECT_EQ(f->Copy.New_MediaSource.SourceName, QStringLiteral("/media/Clip.mp4"));
    f->MouseUpDownEdit_StreamingMedia_AudioMasterVolume->setText(QStringLiteral("0.5"));
    f->MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit();
    // The command's own buffer length goes together with switching the global settings off. It is
    // held in units of 100 ns, so 20000000 shows as 2000 ms in the spin edit at the end.
    f->Copy.New_VideoEngine.UseGlobalSettings = false;
    f->Copy.New_VideoEngine.BufferLengthTotal = 20000000;

    f->findChild<QCheckBox*>(QStringLiteral("CheckBox_Selected_streamingMEDIA_Clock"))->setChecked(true);
    f->UpdateToProject();
    QApplication::processEvents();
    const TZRL_StreamingMediaDataObject* mine = c->StreamingMediaDataObject();
    const TZRL_StreamingMediaDataObject* theirs = other->StreamingMediaDataObject();
    EXPECT_EQ(mine->LiveStreamFadeInTime, -10000);
    EXPECT_EQ(mine->Loop_CrossfadeTime, 400000);
    EXPECT_EQ(mine->PlayFromPosMS(), 1500);
    EXPECT_DOUBLE_EQ(mine->AudioMasterVolumeFactor(), 0.5);
    EXPECT_FALSE(mine->VideoMultibufferEnginge_UseGlobalSettings);
    EXPECT_EQ(mine->VideoMultibufferEnginge_BufferLengthTotal, 20000000);
    EXPECT_EQ(mine->SourceName(), QStringLiteral("/media/Clip.mp4"));
    // The ticked playback group reaches the other command, the rest does not.
    EXPECT_EQ(theirs->Loop_CrossfadeTime, 400000);
    // The fade-out travels although the crossfade was the last time changed: one box stands for
    // the whole playback group.
    EXPECT_EQ(theirs->LiveStreamFadeOutTime, 20000000);
    EXPECT_EQ(theirs->PlayFromPosMS(), 0);
    EXPECT_DOUBLE_EQ(theirs->AudioMasterVolumeFactor(), 1.0);
    EXPECT_TRUE(theirs->VideoMultibufferEnginge_UseGlobalSettings);

    // The page shows the working values.
    f->Alles_Anzeigen();
    EXPECT_EQ(f->MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime->text(), TForm::PositionToStr(400000));
    EXPECT_FALSE(f->CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings->isChecked());
    EXPECT_EQ(f->SpinEdit_VideoMultibufferEngine_BufferTotalLength->value(), 2000);
    f->Button_OKClick();
}

// The three routes cover the 11 inputs once each: five go to output 0, four to output 1, and
// inputs 2 and 3 to both with a factor of 0.8. The outputs from 2 on must be silent, so that
// nothing is left of a mapping that sent each channel to an output of its own.
TEST_F(LoadObjectEditorTest, StereoDownmixSendsTheSurroundInputsToTheTwoOutputs) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    f->SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick();
    f->UpdateToProject();
    QApplication::processEvents();
    const TZRL_StreamingMediaDataObject* media = c->StreamingMediaDataObject();
    struct {
        std::set<int> Inputs;
        float Out0, Out1;
    } const routes[] = {{{0, 4, 6, 8, 10}, 1.0f, 0.0f}, {{1, 5, 7, 9}, 0.0f, 1.0f}, {{2, 3}, 0.8f, 0.8f}};
    for (const auto& r : routes)
        for (int in : r.Inputs) {
            EXPECT_FLOAT_EQ(media->GetAudioChannelMixer_Factor(in, 0), r.Out0) << "input " << in;
            EXPECT_FLOAT_EQ(media->GetAudioChannelMixer_Factor(in, 1), r.Out1) << "input " << in;
        }
    for (int in = 0; in < 11; ++in)
        for (int out = 2; out < 11; ++out)
            EXPECT_EQ(media->GetAudioChannelMixer_Factor(in, out), 0.0f) << in << " -> " << out;
    // The grid shows what goes to the command.
    f->Alles_Anzeigen();
    // Row 2, column 1 stands for input 2 to output 1. A grid with rows and columns exchanged would
    // show the factor of input 1 to output 2 there, which is 0.
    EXPECT_EQ(f->StringGrid_AudioChannelMixer->item(2, 1)->text(), QStringLiteral("0.8"));
    f->Button_OKClick();
}

// The descriptions are read from comments in the effect file, inside the technique in use.
// Described variables get the first channels in their order. Colour variables are numbered after
// the 30 float ones, so colorShaderVar[1] is variable 31 and takes 4 dimensions, while
// fShaderVar[3] is variable 3 and takes one.
TEST_F(LoadObjectEditorTest, AutoAssignGivesTheDescribedVariablesTheFirstChannels) {
    const QString effect = Folder(QStringLiteral("effects")) + QStringLiteral("/glow.fx");
    QFile file(effect);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("float fShaderVar[30];\nfloat4 colorShaderVar[5];\n"
               "technique Glow\n{\n"
               "  // KTR: fShaderVar[3] Brightness of the glow\n"
               "  // KTR: colorShaderVar[1] Tint\n"
               "  pass P0 {}\n}\n");
    // Closing the file writes its buffered text to disk before the window reads the effect.
    file.close();
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->EditSettings().ShaderRendering = true;
    c->EditSettings().ShaderFile = effect;
    c->EditSettings().ShaderTechniqueToUse = QStringLiteral("Glow");
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    f->SpeedButton_ShaderSubtrackAssignment_AutoClick();
    f->Alles_Anzeigen();
    // Channel 0 takes variable 3 and channel 1 takes variable 31. From channel 2 on there is no
    // description left, and each channel goes to the variable with its own number.
    const auto& e = f->Copy.New_ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar;
    EXPECT_EQ(e[0], (TZRL_ShaderSetParameter{3, 0, 1}));
    EXPECT_EQ(e[1], (TZRL_ShaderSetParameter{31, 0, 4}));
    for (size_t n = 2; n < e.size(); ++n)
        EXPECT_EQ(e[n], (TZRL_ShaderSetParameter{uint8_t(n), 0, 1})) << n;
    // The technique's variables page shows each description in its line.
    for (size_t v = 0; v < f->Edit_ParameterInfo.size(); ++v)
        EXPECT_EQ(f->Edit_ParameterInfo[v]->text(), v == 3    ? QStringLiteral("Brightness of the glow")
                                                    : v == 31 ? QStringLiteral("Tint")
                                                              : QString())
            << v;
    EXPECT_EQ(f->Edit_ParameterInfo[31]->objectName(), QStringLiteral("Edit_ParameterInfo_ShaderColor_1"));
    // The rows show the assignment and the variables' descriptions.
    const auto& row = f->FShaderSubtrackAssignmentSingleTrackSettings_Frames[1];
    EXPECT_EQ(row.Type->currentText(), QStringLiteral("colorShaderVar[1] Tint"));
    EXPECT_EQ(row.nDims->currentText(), QStringLiteral("4"));
    f->UpdateToProject();
    QApplication::processEvents();
    EXPECT_EQ(c->Settings().ShaderSetParametersStatus, f->Copy.New_ShaderSetParametersStatus);

    // Without descriptions every channel takes its own variable.
    TZRL_ShaderSetParametersStatus plain;
    // An assignment that auto-assign has to undo. Without a description to go by the result equals
    // a newly made status, in which channel 4 drives variable 4.
    plain.ShaderTrackAssignedToShaderVar[4] = {40, 1, 3};
    AutoAssignShaderChannels(nullptr, plain);
    EXPECT_EQ(plain, TZRL_ShaderSetParametersStatus());
    f->Button_OKClick();
}

// What the command draws decides which pages can be seen. Drawing another object hides the texture
// pages and the mesh page, an image shows the textures, text and 3D models show both, and with
// drawing off the command is treated as audio. The shader page depends on drawing alone, so it is
// there even when another object is drawn.
TEST_F(LoadObjectEditorTest, PagesFollowWhatTheCommandDraws) {
    struct {
        bool Draw;
        int32_t Spin;
        uint8_t Layout;
        const char* Type;
        bool Textures;
        bool Mesh;
    } const cases[] = {
        {true, 2, qvltImage, "Type (Draw[2])", false, false},
        {true, 0, qvltImage, "Type (Image)", true, false},
        {true, 0, qvltText, "Type (Text)", true, true},
        {true, 0, qvlt3DModel, "Type (3D-Model)", true, true},
        {false, 0, qvltImage, "Type (Audio)", false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Type);
        TQuovantaObjectLoadObjectCommand* c = Add(5);
        c->EditSettings().IndexObjectToDraw = k.Spin;
        c->EditSettings().DrawObject = k.Draw;
        c->EditSettings().LayoutType = k.Layout;
        TForm* f = Open(c, {c});
        ASSERT_NE(f, nullptr);
        QTabWidget* pages = f->PageControl_Editor;
        // Finds a page by its object name and gives its index. Hidden tabs still belong to the tab
        // widget, so the index is valid for them as well and isTabVisible can answer.
        auto tab = [&](const char* Name) { return pages->indexOf(f->findChild<QWidget*>(QLatin1String(Name))); };
        EXPECT_EQ(pages->tabText(tab("TabSheet_ObjectParameters")), QLatin1String(k.Type));
        for (const char* page : {"TabSheet_LoadImage_Image", "TabSheet_LoadImage_Mask_1", "TabSheet_LoadImage_Mask_2"})
            EXPECT_EQ(pages->isTabVisible(tab(page)), k.Textures) << page;
        EXPECT_EQ(pages->isTabVisible(tab("TabSheet_MeshProcessing")), k.Mesh);
        EXPECT_EQ(pages->isTabVisible(tab("TabSheet_ShaderRendering")), k.Draw);
        f->Button_CancelClick();
    }
}

// One panel serves both mask pages and moves to the one being shown. Its apply boxes must be
// cleared on the way, since a tick meant for one mask would otherwise send the other mask's values
// to the selected commands.
TEST_F(LoadObjectEditorTest, TheMaskPanelFollowsTheActiveMaskPageAndForgetsItsApplyChoice) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->EditSettings().ImageData[2].ImageInfos.RGBFileName = QStringLiteral("/show/two.png");
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    const char* const boxes[] = {"CheckBox_Selected_MaskFile",         "CheckBox_Selected_MaskAspectRatio",
                                 "CheckBox_Selected_MaskCompressed",   "CheckBox_Selected_MaskAlphaSourcefile",
                                 "CheckBox_Selected_MaskAlphaChannel", "CheckBox_Selected_MaskTexture",
                                 "CheckBox_Selected_MaskMipmapCount"};
    // Mask 1 comes twice in a row on purpose: the second time the tab widget has no page to change
    // and emits no signal, and the direct call of the handler must clear the boxes all the same.
    for (QWidget* page : {f->TabSheet_LoadImage_Mask_2, f->TabSheet_LoadImage_Mask_1, f->TabSheet_LoadImage_Mask_1}) {
        // Ticked anew before every change, so there is something to forget each time. A name for
        // which the panel has no box is passed over.
        for (const char* b : boxes)
            if (QCheckBox* box = f->Panel_LoadImage_MaskData->findChild<QCheckBox*>(QLatin1String(b)))
                box->setChecked(true);
        f->PageControl_Editor->setCurrentWidget(page);
        f->PageControl_LoadObject_ObjectDataSettingsChange();
        f->Alles_Anzeigen();
        // The page decides the slot: MaskStage, the parent of the panel and the file shown have to
        // agree on it, and slot 2 is the one with a file.
        const int slot = page == f->TabSheet_LoadImage_Mask_2 ? 2 : 1;
        EXPECT_EQ(f->Copy.MaskStage, slot);
        EXPECT_EQ(f->Panel_LoadImage_MaskData->parentWidget(), page);
        EXPECT_EQ(f->Edit_Maskfile->text(), slot == 2 ? QStringLiteral("/show/two.png") : QString());
        for (const char* b : boxes)
            if (QCheckBox* box = f->Panel_LoadImage_MaskData->findChild<QCheckBox*>(QLatin1String(b))) {
                EXPECT_FALSE(box->isChecked()) << b << " on mask " << slot;
            }
    }
    // A video mask plays one mipmap, uncompressed; the page says so.
    f->Copy.New_ImageData[1].ImageMipmapCount = 5;
    // The last page shown was mask 1, so the click on the video kind applies to slot 1. Its 5
    // mipmaps must drop to 1.
    f->MaskTypeClick(1);
    f->Alles_Anzeigen();
    EXPECT_TRUE(f->Copy.New_ImageData[1].VideoPlayback);
    EXPECT_EQ(f->Copy.New_ImageData[1].ImageMipmapCount, 1);
    EXPECT_EQ(f->PageControl_Editor->tabText(f->PageControl_Editor->indexOf(f->TabSheet_LoadImage_Mask_1)),
              QStringLiteral("Mask[1] texture (V)"));
    f->Button_CancelClick();
}

// Some mesh flags are choices within a group: setting one clears its rivals and leaves the rest
// alone. Setting 0x08 on 0x31 clears 0x10 and 0x20 but keeps 0x01, giving 0x09. 0x02 and 0x100 are
// independent and add up to 0x102, and clearing a flag touches that flag only.
TEST_F(LoadObjectEditorTest, MeshFlagsOfOneGroupExcludeEachOther) {
    struct {
        uint32_t Before, Flag;
        bool On;
        uint32_t After;
    } const cases[] = {
        {0x10, 0x20, true, 0x20},                 // orthogonalize from U replaces from V
        {0x10 | 0x20 | 0x01, 0x08, true, 0x09},   // don't orthogonalize clears both
        {0x40, 0x80, true, 0x80},                 // the weightings
        {0x04000000, 0x08000000, true, 0x08000000}, // vertex cache and strip reorder
        {0x41, 0x01, false, 0x40},
        {0x02, 0x100, true, 0x102},
    };
    for (const auto& k : cases)
        EXPECT_EQ(MeshProcessingFlagsWith(k.Before, k.Flag, k.On), k.After) << std::hex << k.Before << " " << k.Flag;

    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->EditSettings().LayoutType = qvlt3DModel;
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    auto box = [&](const char* Name) { return f->findChild<QCheckBox*>(QLatin1String(Name)); };
    QCheckBox* fromV = box("CheckBox_MeshPostProcessing_Options_Orthogonalize_From_V");
    QCheckBox* fromU = box("CheckBox_MeshPostProcessing_Options_Orthogonalize_From_U");
    // The same rule through the window: ticking the second box must also untick the first on the
    // screen, not merely clear its bit, or the boxes would show a combination that the working
    // copy does not hold.
    fromV->setChecked(true);
    f->CheckBox_MeshPostProcessing_Click(fromV);
    fromU->setChecked(true);
    f->CheckBox_MeshPostProcessing_Click(fromU);
    EXPECT_FALSE(fromV->isChecked());
    EXPECT_EQ(f->Copy.New_Mesh_PostProcessing_Compute, 0x20u);
    f->Button_OKClick();
    QApplication::processEvents();
    EXPECT_EQ(c->Settings().Mesh_PostProcessing_Compute, 0x20u);
}

// The frame is tested without the editor window around it, on a record of the test's own. It edits
// that record in place through a pointer. The record is declared before the frame, so it is
// destroyed after it and the pointer stays valid for the frame's whole life.
TEST_F(LoadObjectEditorTest, TheShaderMaskFrameKeepsItsKindsExclusive) {
    TQuovantaObjectLoadObject_ShaderMask_ImageData r = NewShaderMaskRecord();
    TFrame_SingleShaderMaskEditor frame;
    frame.setObjectName(QStringLiteral("Frame_SingleShaderMaskEditor0"));
    int refreshes = 0;
    // Counts how often the frame asks its owner to refresh. Without a record a click must not even
    // do that.
    frame.OnRefresh = [&] { ++refreshes; };
    // Without a record nothing changes.
    frame.CheckBox_MaskfileIsVideoClick();
    EXPECT_EQ(refreshes, 0);
    frame.SetAssigned_ShaderMask_ImageData(&r);

    // Two kinds set at once, so the click on video has to clear both of them and not just the last
    // one chosen.
    r.Cubemap = r.RenderTarget = true;
    frame.CheckBox_MaskfileIsVideoClick();
    EXPECT_TRUE(r.VideoPlayback);
    EXPECT_FALSE(r.Cubemap);
    EXPECT_FALSE(r.RenderTarget);
    // The cube map toggles only while its box has the focus.
    frame.CheckBox_ShadermaskIsCubemapClick();
    EXPECT_FALSE(r.Cubemap);
    frame.show();
    frame.activateWindow();
    // A widget has the keyboard focus only while its window is active, and activation is up to the
    // window system, so the test waits for it. Without this the focus check in the cube map
    // handler would fail for a reason that has nothing to do with the frame.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.CheckBox_ShadermaskIsCubemap->setFocus();
    ASSERT_TRUE(frame.CheckBox_ShadermaskIsCubemap->hasFocus());
    // With the focus the same call toggles: the first one sets the cube map and ends the video,
    // the next takes the cube map away again.
    frame.CheckBox_ShadermaskIsCubemapClick();
    EXPECT_TRUE(r.Cubemap);
    EXPECT_FALSE(r.VideoPlayback);
    frame.CheckBox_ShadermaskIsCubemapClick();
    EXPECT_FALSE(r.Cubemap);

    // Each default button restores its own group only.
    const TZRL_ShaderMaskLevel_SetParametersStatus d = NewShaderMaskRecord().BaseRenderStatus;
    // Moves one value of each group, filter, addressing and operation, off its default by one. It
    // runs before every button, so a button that reset more than its own group would be caught.
    auto scramble = [&] {
        r.BaseRenderStatus.TexFilterMIN = d.TexFilterMIN + 1;
        r.BaseRenderStatus.TexAddressU = d.TexAddressU + 1;
        r.BaseRenderStatus.TexColorOp = d.TexColorOp + 1;
    };
    scramble();
    frame.Button_MaskTextureFilterDefaultValuesClick();
    EXPECT_EQ(r.BaseRenderStatus.TexFilterMIN, d.TexFilterMIN);
    EXPECT_NE(r.BaseRenderStatus.TexAddressU, d.TexAddressU);
    EXPECT_NE(r.BaseRenderStatus.TexColorOp, d.TexColorOp);
    scramble();
    frame.Button_MaskTextureAddressingDefaultValuesClick();
    EXPECT_NE(r.BaseRenderStatus.TexFilterMIN, d.TexFilterMIN);
    EXPECT_EQ(r.BaseRenderStatus.TexAddressU, d.TexAddressU);
    scramble();
    frame.Button_MaskTextureOperationDefaultValuesClick();
    EXPECT_EQ(r.BaseRenderStatus.TexColorOp, d.TexColorOp);
    EXPECT_NE(r.BaseRenderStatus.TexAddressU, d.TexAddressU);

    // Choosing a V addressing mode leaves U.
    r.BaseRenderStatus.TexAddressU = 2;
    // The lists are filled from the record first. Choosing V must then write V alone, with U
    // keeping its 2.
    frame.ShowRecord(QString());
    frame.ComboBox_MaskTextureAddressingV->setCurrentIndex(3);
    // setCurrentIndex emits no activated signal, which Qt reserves for a choice made by the user,
    // so the test emits it by hand to run the handler connected to it.
    Q_EMIT frame.ComboBox_MaskTextureAddressingV->activated(3);
    EXPECT_EQ(r.BaseRenderStatus.TexAddressV, 3u);
    EXPECT_EQ(r.BaseRenderStatus.TexAddressU, 2u);
    // A size text that is no integer keeps the size.
    r.ImageTextureSizeX = 640;
    frame.MouseUpDownEdit_MaskSize_X->setText(QStringLiteral("64o"));
    // The argument picks the X size. The typed text ends in the letter o, not a zero, and so is no
    // integer.
    frame.MaskSizeExit(true);
    EXPECT_EQ(r.ImageTextureSizeX, 640);
}

// Each shader mask has its own page with its own apply boxes. This test checks that a box speaks
// for its own mask alone, and that pages, frames and records stay equal in number when the count
// changes.
TEST_F(LoadObjectEditorTest, ShaderMaskPagesFollowTheCountAndTheirBoxesChooseTheCommands) {
    TQuovantaObjectLoadObjectCommand* edited = Add(2);
    TQuovantaObjectLoadObjectCommand* other = Add(3);
    for (TQuovantaObjectLoadObjectCommand* c : {edited, other})
        c->SetShaderMaskCount(3);
    TForm* f = Open(edited, {edited, other});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->PageControl_ShaderMasks->count(), 3);
    EXPECT_EQ(f->PageControl_ShaderMasks->tabText(2), QStringLiteral("Mask[2]"));

    // Mask 0 goes to both (its box ticked), mask 1 only to the edited one.
    f->ShaderMaskEditorFrames[0]->findChild<QCheckBox*>(QStringLiteral("CheckBox_Selected_MaskTexture"))->setChecked(true);
    // The same choice is made on both masks, so the one difference between them is the ticked box.
    // That leaves the box as the reason why mask 1 does not reach the other command.
    for (TFrame_SingleShaderMaskEditor* frame : {f->ShaderMaskEditorFrames[0], f->ShaderMaskEditorFrames[1]}) {
        frame->ComboBox_MaskSize->setCurrentIndex(11);
        Q_EMIT frame->ComboBox_MaskSize->activated(11);
    }
    f->UpdateToProject();
    QApplication::processEvents();
    EXPECT_EQ(edited->Settings().ShaderMasks[0].ImageTextureSize_Index, 11);
    EXPECT_EQ(edited->Settings().ShaderMasks[1].ImageTextureSize_Index, 11);
    EXPECT_EQ(other->Settings().ShaderMasks[0].ImageTextureSize_Index, 11);
    EXPECT_NE(other->Settings().ShaderMasks[1].ImageTextureSize_Index, 11);

    // Three to one drops the pages "Mask[2]" and "Mask[1]"; back to three
    // brings new records.
    f->Copy.New_ShaderMaskCount = 1;
    // The count is set first; this call then brings the pages and frames into line with it and
    // updates the caption "Masks (1)".
    f->Adjust_ShaderMasks_PagesCount();
    EXPECT_EQ(f->PageControl_ShaderMasks->count(), 1);
    EXPECT_EQ(f->ShaderMaskEditorFrames.size(), 1u);
    EXPECT_EQ(f->PageControl_ShaderSettings->tabText(0), QStringLiteral("Masks (1)"));
    f->Copy.New_ShaderMaskCount = 3;
    f->Adjust_ShaderMasks_PagesCount();
    ASSERT_EQ(f->ShaderMaskEditorFrames.size(), 3u);
    // A frame edits its record through a pointer. After the records were dropped and made anew,
    // the new third frame has to point at the new third record in the working copy; its size index
    // of 9 shows that it starts from the defaults.
    EXPECT_EQ(f->ShaderMaskEditorFrames[2]->Assigned_ShaderMask_ImageData(), &f->Copy.New_ShaderMasks[2]);
    EXPECT_EQ(f->Copy.New_ShaderMasks[2].ImageTextureSize_Index, 9);
    f->Button_CancelClick();
}

// The stops are those of the StepMaxImageSize test, this time with the width taken from a real
// picture and the compression from the working copy.
TEST_F(LoadObjectEditorTest, TheWindowStepsTheMaximumWidthOfAWideImageByWholeFields) {
    const QString picture = Folder(QStringLiteral("wide")) + QStringLiteral("/wide.png");
    QImage wide(3000, 8, QImage::Format_RGB32);
    // A new QImage of a given size holds undefined pixels until it is filled.
    wide.fill(Qt::darkGreen);
    ASSERT_TRUE(wide.save(picture));
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->EditSettings().ImageData[0].ImageInfos.RGBFileName = picture;
    c->EditSettings().ImageData[0].ImageTextureSize_Index = 10; // 1024 x 1024
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    // The steps below depend on the original width, so the test ends here if the window did not
    // read it from the file. With another width, 65535 and 2044 would not be the right neighbours.
    ASSERT_EQ(f->Image_OriginalWidth, 3000);
    struct {
        const char* From;
        bool Up, Compressed;
        const char* To;
    } const steps[] = {{"1500", true, false, "2044"},  {"1500", false, false, "1022"}, {"1022", false, false, "1"},
                       {"2044", true, false, "65535"}, {"65535", false, false, "2044"}, {"1500", true, true, "2032"}};
    for (const auto& k : steps) {
        f->Copy.New_ImageData[0].UseTextureCompression = k.Compressed;
        f->MouseUpDownEdit_MaxImageWidth->setText(QLatin1String(k.From));
        f->StepMaxImageSizeClick(true, k.Up);
        EXPECT_EQ(f->MouseUpDownEdit_MaxImageWidth->text(), QLatin1String(k.To)) << k.From << (k.Up ? " up" : " down");
    }
    f->Button_CancelClick();
}

// Two file fields stand close together on the page, and each button must write to its own. The
// model stays ship.x in the working copy and in the command, while the blend list gets the one
// name that was chosen.
TEST_F(LoadObjectEditorTest, TheBlendModelsBrowseButtonSetsTheBlendModelNotTheModel) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->EditSettings().LayoutType = qvlt3DModel;
    c->EditSettings().ThreeDeeModelFile = QStringLiteral("/show/models/ship.x");
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    // Stands in for the file dialog, which would otherwise wait for a user.
    f->Open3DModelDialog = [](const QString&) { return QStringLiteral("/show/models/ship_damaged.x"); };
    f->Button_Browse_3DModel_Blend_0Click();
    EXPECT_EQ(f->Edit_3DModel_Blend_0->text(), QStringLiteral("/show/models/ship_damaged.x"));
    EXPECT_EQ(f->Copy.New_ThreeDeeModelFile, QStringLiteral("/show/models/ship.x"));
    // A model name that is no model file is put back.
    f->Edit_3DModel_File->setText(QStringLiteral("notes.txt"));
    // A refused name goes back to the last accepted one in the field itself, unlike the maximum
    // size, whose wrong text stays for the user to correct.
    f->Edit_3DModel_FileExit();
    EXPECT_EQ(f->Edit_3DModel_File->text(), QStringLiteral("/show/models/ship.x"));
    f->Button_OKClick();
    QApplication::processEvents();
    EXPECT_EQ(c->Settings().ThreeDeeModelFile, QStringLiteral("/show/models/ship.x"));
    EXPECT_EQ(c->Settings().ThreeDeeModelFile_Blend, QStringList{QStringLiteral("/show/models/ship_damaged.x")});
}

} // namespace

// Both targets use the same controls and one handler that takes a flag, so the same edits run for
// each. At the end the shadow map's box is ticked and the render target's is not: the size of 300
// reaches the other command in the shadow map and not in the render target.
TEST_F(LoadObjectEditorTest, RenderTargetAndShadowMapTakeTheirSizeAndFormatAndReachTheTickedCommands) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    TQuovantaObjectLoadObjectCommand* other = Add(3);
    const TQuovantaLoadObjectSettings before = other->Settings();
    TForm* f = Open(c, {c, other});
    ASSERT_NE(f, nullptr);
    for (bool shadow : {false, true}) {
        TForm::TRendertargetControls& k = shadow ? f->ShaderlightShadowmap : f->ShaderRendertarget0;
        const TZRL_RendertargettextureData& d =
            shadow ? f->Copy.New_ShaderLightShadowMap_Data : f->Copy.New_ShaderRendertargetData;
        // The size is made manual before the sizes are entered, and the last check of the pass
        // confirms that none of the later edits switched it back.
        k.SizeType->setCurrentIndex(rttstManual);
        f->ShaderRendertargetChange(shadow, k.SizeType);
        // Entry 9 stands for 2 to the power of 9, so width and height both become 512. The two
        // fields typed afterwards then change them separately.
        k.Size->setCurrentIndex(9);
        f->ShaderRendertargetChange(shadow, k.Size);
        EXPECT_EQ(d.SizeX, 512);
        EXPECT_EQ(d.SizeY, 512);
        k.SizeX->setText(QStringLiteral("300"));
        f->ShaderRendertargetChange(shadow, k.SizeX);
        k.SizeY->setText(QStringLiteral("3x0"));
        f->ShaderRendertargetChange(shadow, k.SizeY);
        EXPECT_EQ(d.SizeX, 300);
        EXPECT_EQ(d.SizeY, 512) << "a height that is no integer is not taken";
        EXPECT_EQ(k.SizeY->text(), QStringLiteral("512"));
        k.Format->setCurrentIndex(2); // the third format after the default
        f->ShaderRendertargetChange(shadow, k.Format);
        // The list's items sit one place before the table's entries here: item 2 gives entry 3.
        // The image's and the masks' format lists have no such shift, their item 8 being entry 8.
        EXPECT_EQ(int32_t(d.Format), RendertargetFormatTable[3]);
        EXPECT_EQ(d.SizeType, rttstManual);
    }
    f->CheckBox_ShaderlightShadowmap_Cube->click();
    f->findChild<QCheckBox*>(QStringLiteral("CheckBox_Selected_ShaderlightShadowmap"))->setChecked(true);
    f->UpdateToProject();
    QApplication::processEvents();
    for (TQuovantaObjectLoadObjectCommand* cmd : {c, other}) {
        EXPECT_TRUE(cmd->Settings().ShaderLightShadowMap_LoadCubeMap);
        EXPECT_EQ(cmd->Settings().ShaderLightShadowMap_Data.SizeX, 300);
    }
    EXPECT_EQ(c->Settings().ShaderRendertargetData.SizeX, 300);
    EXPECT_EQ(int32_t(c->Settings().ShaderRendertargetData.Format), RendertargetFormatTable[3]);
    EXPECT_TRUE(other->Settings().ShaderRendertargetData == before.ShaderRendertargetData) << "its box is not ticked";
    f->Button_OKClick();
}

// The optimisation level is kept in two bits, not in a bit for each level: 0x4000 is level 0,
// 0x8000 level 3, both together level 2 and neither of them level 1. Ticking one item can
// therefore tick or untick others, and with no bits set level 1 shows as ticked.
TEST_F(LoadObjectEditorTest, OneOptimisationLevelReplacesAnother) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->EditSettings().ShaderRendering = true;
    c->EditSettings().ShaderFile = QStringLiteral("/show/glow.fx");
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    // Each change has the effect compiled with the flags.
    std::vector<std::pair<QString, uint32_t>> compiled;
    // Takes the place of the real compiler and keeps each request, so the test can check the file
    // and the flags that were asked for.
    f->CompileEffectWithFlags = [&](const QString& File, uint32_t Flags) { compiled.emplace_back(File, Flags); };
    QListWidget* list = f->CheckListBox_Shader_CompilerFlags;
    // value(0) gives a null pointer when no item has the name, where indexing an empty list would
    // be an error.
    auto item = [&](const char* Name) { return list->findItems(QLatin1String(Name), Qt::MatchExactly).value(0); };
    auto checked = [&] {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                names << list->item(i)->text();
        return names.join(QLatin1Char(' '));
    };
    EXPECT_EQ(checked(), QStringLiteral("D3DXSHADER_OPTIMIZATION_LEVEL1")) << "no flags: level 1";
    struct {
        const char* Item;
        bool Check;
        uint32_t Flags;
        const char* Shown;
    } const steps[] = {
        {"D3DXSHADER_DEBUG", true, 0x1, "D3DXSHADER_DEBUG D3DXSHADER_OPTIMIZATION_LEVEL1"},
        {"D3DXSHADER_OPTIMIZATION_LEVEL0", true, 0x4001, "D3DXSHADER_DEBUG D3DXSHADER_OPTIMIZATION_LEVEL0"},
        // Level 3 beside level 0 gives their bits together: level 2 alone.
        {"D3DXSHADER_OPTIMIZATION_LEVEL3", true, 0xC001, "D3DXSHADER_DEBUG D3DXSHADER_OPTIMIZATION_LEVEL2"},
        {"D3DXSHADER_OPTIMIZATION_LEVEL2", false, 0x1, "D3DXSHADER_DEBUG D3DXSHADER_OPTIMIZATION_LEVEL1"},
    };
    for (const auto& k : steps) {
        // The change of state makes the list emit its own signal, so no handler is called by hand.
        // In reply the window sets the other items, which changes their states too; the count
        // after the loop checks that one step still compiles just once.
        item(k.Item)->setCheckState(k.Check ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(f->Copy.New_ShaderCompilerFlags, k.Flags) << k.Item;
        EXPECT_EQ(checked(), QLatin1String(k.Shown)) << k.Item;
        ASSERT_FALSE(compiled.empty());
        EXPECT_EQ(compiled.back(), std::make_pair(QStringLiteral("/show/glow.fx"), k.Flags)) << k.Item;
    }
    EXPECT_EQ(compiled.size(), std::size(steps));
    // Without shader rendering there is no effect to compile.
    f->Copy.New_ShaderRendering = false;
    // The box changes, but the number of requests must stay where it was.
    item("D3DXSHADER_DEBUG")->setCheckState(Qt::Unchecked);
    EXPECT_EQ(compiled.size(), std::size(steps));
    f->Button_CancelClick();
}

// The effect's state comes from a hook, and the page turns it into a caption, a message and a
// remembered tag. A compiled effect gives "Shader (ON)", a failed one "Shader (Error!)" with its
// message, and one the renderer does not know gives plain "Shader" with the memo "unloaded" and
// the tag -1.
TEST_F(LoadObjectEditorTest, TheShaderPageTellsWhetherTheEffectLoaded) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->EditSettings().ShaderRendering = true;
    c->EditSettings().ShaderFile = QStringLiteral("/shaders/Wave.fx");
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    TForm::TEffectState renderer;
    // Held by reference, so changing the local state is all it takes to make the renderer answer
    // differently on the next check. The file name is verified on every question.
    f->EffectState = [&](const QString& File) {
        EXPECT_EQ(File, QStringLiteral("/shaders/Wave.fx"));
        return renderer;
    };
    auto caption = [&] { return f->PageControl_Editor->tabText(f->PageControl_Editor->indexOf(f->TabSheet_ShaderRendering)); };
    struct {
        TForm::TEffectState State;
        const char* Caption;
        const char* Memo;
    } const steps[] = {
        {{true, 4, false, QStringLiteral("compiled"), QString()}, "Shader (ON)", ""},
        {{true, 5, true, QStringLiteral("failed"), QStringLiteral("line 3: syntax error")}, "Shader (Error!)",
         "line 3: syntax error"},
        {{}, "Shader", "unloaded"},
    };
    for (const auto& k : steps) {
        renderer = k.State;
        f->CheckShaderEffectState();
        EXPECT_EQ(caption(), QLatin1String(k.Caption));
        EXPECT_EQ(f->Memo_EffectErrorMessage->toPlainText(), QLatin1String(k.Memo));
        EXPECT_EQ(f->EffectStateChangedTAG, k.State.Known ? k.State.StateTag : -1);
    }
    // Without shader rendering the page is plainly "Shader".
    renderer = steps[0].State;
    // The loop ended with the plain caption already in place. The loaded state is shown once more
    // first, so that the caption has to change back when shader rendering is switched off.
    f->CheckShaderEffectState();
    f->Copy.New_ShaderRendering = false;
    f->CheckShaderEffectState();
    EXPECT_EQ(caption(), QStringLiteral("Shader"));
    f->Button_CancelClick();
}

// The second opening is on another command, so the page numbers must be remembered by the editor
// and not with the command.
TEST_F(LoadObjectEditorTest, TheNextOpeningShowsTheMediaAndShaderSubPagesShownLast) {
    TQuovantaObjectLoadObjectCommand* first = Add(2);
    TQuovantaObjectLoadObjectCommand* second = Add(3);
    TForm* f = Open(first, {first});
    ASSERT_NE(f, nullptr);
    f->PageControl_streamingMEDIA_Settings->setCurrentIndex(3);
    f->PageControl_ShaderSettings->setCurrentIndex(2);
    f->Button_OKClick();
    // Lets the first window finish closing before the next one is opened. The old pointer is not
    // used again after this; f is set anew from Open.
    QApplication::processEvents();
    f = Open(second, {second});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->PageControl_streamingMEDIA_Settings->currentIndex(), 3);
    EXPECT_EQ(f->PageControl_ShaderSettings->currentIndex(), 2);
    f->Button_CancelClick();
}

// The clicks go through video, render target, video and image, so each of the two other kinds is
// seen to end the stream after a video had started it. The box for the whole media source stays
// unticked: the mask's own box must be enough to carry the stream flag, or the other command would
// hold a video mask without a stream.
TEST_F(LoadObjectEditorTest, AShaderMaskThatPlaysVideoDecidesWhetherTheObjectStreamsVideo) {
    TQuovantaObjectLoadObjectCommand* edited = Add(2);
    TQuovantaObjectLoadObjectCommand* other = Add(3);
    for (TQuovantaObjectLoadObjectCommand* c : {edited, other}) {
        c->SetShaderMaskCount(1);
        c->SetStreamVideo(false);
    }
    TForm* f = Open(edited, {edited, other});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->ShaderMaskEditorFrames.size(), 1u);
    TFrame_SingleShaderMaskEditor* frame = f->ShaderMaskEditorFrames[0];
    // Only the mask's own box ticked: the stream follows the mask on both.
    frame->findChild<QCheckBox*>(QStringLiteral("CheckBox_Selected_MaskFile"))->setChecked(true);
    struct {
        // A pointer to a member function, so the table can name the handler that each step calls
        // on the frame.
        void (TFrame_SingleShaderMaskEditor::*Click)();
        bool Streams;
    } const kinds[] = {{&TFrame_SingleShaderMaskEditor::CheckBox_MaskfileIsVideoClick, true},
                       {&TFrame_SingleShaderMaskEditor::CheckBox_MaskIsRendertargetClick, false},
                       {&TFrame_SingleShaderMaskEditor::CheckBox_MaskfileIsVideoClick, true},
                       {&TFrame_SingleShaderMaskEditor::CheckBox_MaskfileIsImageClick, false}};
    for (const auto& k : kinds) {
        (frame->*k.Click)();
        EXPECT_EQ(f->Copy.New_MediaSource.StreamVideo, k.Streams);
        f->UpdateToProject();
        QApplication::processEvents();
        for (TQuovantaObjectLoadObjectCommand* c : {edited, other}) {
            EXPECT_EQ(c->Settings().ShaderMasks[0].VideoPlayback, k.Streams) << c->Address();
            EXPECT_EQ(c->StreamVideo(), k.Streams) << c->Address();
        }
    }
    f->Button_OKClick();
}

// Each case names an apply box, an edit made through the controls and a test for the values that
// edit should leave. The same test is put to the working copy, the edited command and the other
// command, which shows how far the edit got at each stage. The cases share one window, so later
// ones build on the state of earlier ones; the last two need a plain image and come at the end for
// that reason.
TEST_F(LoadObjectEditorTest, TheImagesAlphaBordersAndTargetSizeReachOnlyTheTickedCommands) {
    TQuovantaObjectLoadObjectCommand* edited = Add(2);
    TQuovantaObjectLoadObjectCommand* other = Add(3);
    for (TQuovantaObjectLoadObjectCommand* c : {edited, other}) {
        c->EditSettings().ImageData[0].RenderTarget = true;
        c->EditSettings().ImageData[0].ImageTextureSizeX = 640;
        c->EditSettings().ImageData[0].ImageTextureSizeY = 480;
        c->EditSettings().ImageData[0].ImageBordered = false;
    }
    TForm* f = Open(edited, {edited, other});
    ASSERT_NE(f, nullptr);
    const TQuovantaObjectLoadObject_ImageSlot& want = f->Copy.New_ImageData[0];
    struct {
        const char* Box;
        std::function<void()> Edit;
        std::function<bool(const TQuovantaObjectLoadObject_ImageSlot&)> Taken;
    } const cases[] = {
        {"CheckBox_Selected_ImageAlphaChannel",
         [&] {
             f->ComboBox_ImageAlphaCalcMethod->setCurrentIndex(3);
             Q_EMIT f->ComboBox_ImageAlphaCalcMethod->activated(3);
             // The two clicks go with the method chosen above, so one box has to carry a list
             // choice and a flag together.
             f->CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero->click();
         },
         [](const auto& S) { return S.ImageInfos.ImageAlphaCalcMethod == acmEqualColorR && S.ImageInfos.ImageAlphaZeroIfNeighborPixelZero; }},
        {"CheckBox_Selected_ImageBorders",
         [&] {
             f->CheckBox_ImageBordered->click();
             // Mirroring is switched on for alpha alone, and the check also asks that the RGB flag
             // stayed off.
             f->CheckBox_ImageMirrorBorderAlpha->click();
         },
         [](const auto& S) { return S.ImageBordered && !S.ImageInfos.MirrorBordersRGB && S.ImageInfos.MirrorBordersAlpha; }},
        {"CheckBox_Selected_ImageAlphaSourcefile",
         [&] {
             f->Edit_ImageAlphafile->setText(QStringLiteral("/show/alpha.png"));
             f->Edit_ImageAlphafileExit();
             f->CheckBox_ImageAlphafileModulateWithRGB->click();
         },
         [](const auto& S) {
             return S.ImageInfos.AlphaFileName == QStringLiteral("/show/alpha.png") && S.ImageInfos.ModulateAlphaImageWithRGB;
         }},
        {"CheckBox_Selected_RendertargetSizeSettings",
         [&] {
             // Button 2 is the manual size: neither the default nor the back buffer size may
             // remain set, because the typed numbers would then have no say.
             f->ImageRendertargetSizeClick(2);
             f->MouseUpDownEdit_ImageRendertarget_ManualSize_X->setText(QStringLiteral("1024"));
             f->ImageRendertargetManualSizeExit(true);
             // A text that is no size keeps the height.
             f->MouseUpDownEdit_ImageRendertarget_ManualSize_Y->setText(QStringLiteral("7x8"));
             f->ImageRendertargetManualSizeExit(false);
         },
         [](const auto& S) {
             return !S.RenderTarget_DefaultSize && !S.RenderTarget_BackbufferSize && S.ImageTextureSizeX == 1024 &&
                    S.ImageTextureSizeY == 480;
         }},
        {"CheckBox_Selected_ImageAspectRatio",
         [&] {
             f->RadioGroup_ImageAspectRatio->button(3)->click();
             f->MouseUpDownEdit_ImageAspectRatio->setText(QStringLiteral("2.35"));
             // setText does not emit editingFinished, so the signal is sent by hand.
             Q_EMIT f->MouseUpDownEdit_ImageAspectRatio->editingFinished();
         },
         [](const auto& S) { return S.ImageAspectRatioType == 3 && std::abs(S.ImageAspectRatio - 2.35f) < 1e-5f; }},
        {"CheckBox_Selected_Image_Rendertarget",
         [&] {
             f->ComboBox_Image_Rendertarget_Format->setCurrentIndex(8);
             Q_EMIT f->ComboBox_Image_Rendertarget_Format->activated(8);
         },
         [](const auto& S) { return S.RenderTarget_TextureFormat == RendertargetFormatTable[8]; }},
        {"CheckBox_Selected_Image_Rendertarget_MotionBlur",
         [&] {
             f->ComboBox_Image_Rendertarget_MotionBlur_Format->setCurrentIndex(9);
             Q_EMIT f->ComboBox_Image_Rendertarget_MotionBlur_Format->activated(9);
         },
         [](const auto& S) { return S.RenderTarget_MotionBlurTextureFormat == RendertargetFormatTable[9]; }},
        {"CheckBox_Selected_Image_Rendertarget_Depth_Buffer",
         [&] {
             f->ComboBox_Image_Rendertarget_Depth_Buffer_Format->setCurrentIndex(3);
             Q_EMIT f->ComboBox_Image_Rendertarget_Depth_Buffer_Format->activated(3);
         },
         [](const auto& S) { return S.RenderTarget_DepthBufferFormat == DepthBufferFormatTable[3]; }},
        // Compression and mipmaps belong to a plain image: the target
        // turns into one first.
        {"CheckBox_Selected_ImageCompressed",
         [&] {
             f->CheckBox_ImageIsImage->click();
             f->CheckBox_ImageTexture_Compressed->click();
         },
         [](const auto& S) { return S.UseTextureCompression; }},
        {"CheckBox_Selected_ImageMipmapCount",
         [&] {
             f->ComboBox_ImageTextureFieldSize->setCurrentIndex(9);
             Q_EMIT f->ComboBox_ImageTextureFieldSize->activated(9);
             f->SpinEdit_ImageMipmapCount->setValue(4);
             f->Alles_Anzeigen();
             // A field of 512 can be halved down to 1, which makes 10 sizes and so a maximum of 10
             // mipmaps. Four of them are 512, 256, 128 and 64, hence the text " 64 x 64".
             EXPECT_EQ(f->SpinEdit_ImageMipmapCount->maximum(), 10);
             EXPECT_EQ(f->Label_ImageMipmapInfos->text(), QStringLiteral(" 64 x 64"));
         },
         [](const auto& S) { return S.ImageMipmapCount == 4; }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Box);
        // Every apply box is cleared, whatever the window ticked by itself or the last case left
        // on. Otherwise the first of the two writes could already reach the other command.
        for (QCheckBox* b : f->findChildren<QCheckBox*>())
            if (b->objectName().startsWith(QStringLiteral("CheckBox_Selected_")))
                b->setChecked(false);
        k.Edit();
        EXPECT_TRUE(k.Taken(want));
        // First only the edited command takes it, then with the box ticked
        // the other one too.
        f->UpdateToProject();
        QApplication::processEvents();
        EXPECT_TRUE(k.Taken(edited->Settings().ImageData[0]));
        EXPECT_FALSE(k.Taken(other->Settings().ImageData[0]));
        f->findChild<QCheckBox*>(QLatin1String(k.Box))->setChecked(true);
        f->UpdateToProject();
        QApplication::processEvents();
        EXPECT_TRUE(k.Taken(other->Settings().ImageData[0]));
    }
    EXPECT_EQ(f->MouseUpDownEdit_ImageRendertarget_ManualSize_Y->text(), QStringLiteral("480"));
    f->Button_OKClick();
}

// The masks' format lists serve whichever mask is shown. Their choices must land in that mask's
// slot, leave the hidden mask as it was, and reach the other command only after the matching box
// was ticked.
TEST_F(LoadObjectEditorTest, TheMaskPanelsFormatsEditTheShownMaskAndReachOnlyTheTickedCommands) {
    TQuovantaObjectLoadObjectCommand* edited = Add(2);
    TQuovantaObjectLoadObjectCommand* other = Add(3);
    for (TQuovantaObjectLoadObjectCommand* c : {edited, other})
        c->EditSettings().ImageData[2].RenderTarget = true;
    TForm* f = Open(edited, {edited, other});
    ASSERT_NE(f, nullptr);
    struct {
        const char* Box;
        QComboBox* List;
        int Item;
        // A pointer to the slot's field, so one loop can check the three formats in the working
        // copy and in both commands. Comparing it with the third case's field also tells the depth
        // list, which has names of its own, from the two texture format lists.
        int32_t TQuovantaObjectLoadObject_ImageSlot::*Field;
        int32_t Format;
    } const cases[] = {
        {"CheckBox_Selected_Mask_Rendertarget", f->ComboBox_Mask_Rendertarget_Format, 8,
         &TQuovantaObjectLoadObject_ImageSlot::RenderTarget_TextureFormat, RendertargetFormatTable[8]},
        {"CheckBox_Selected_Mask_Rendertarget_MotionBlur", f->ComboBox_Mask_Rendertarget_MotionBlur_Format, 9,
         &TQuovantaObjectLoadObject_ImageSlot::RenderTarget_MotionBlurTextureFormat,
         RendertargetFormatTable[9]},
        {"CheckBox_Selected_Mask_Rendertarget_Depth_Buffer",
         f->ComboBox_Mask_Rendertarget_Depth_Buffer_Format, 3,
         &TQuovantaObjectLoadObject_ImageSlot::RenderTarget_DepthBufferFormat, DepthBufferFormatTable[3]},
    };
    // Mask 1 is an image: its lists are there but off.
    f->PageControl_Editor->setCurrentWidget(f->TabSheet_LoadImage_Mask_1);
    f->PageControl_LoadObject_ObjectDataSettingsChange();
    f->Alles_Anzeigen();
    for (const auto& k : cases) {
        ASSERT_NE(k.List, nullptr) << k.Box;
        EXPECT_EQ(k.List->count(), k.Field == cases[2].Field ? LoadObjectDepthBufferFormatNames().size()
                                                             : LoadObjectTextureFormatNames().size())
            << k.Box;
        EXPECT_FALSE(k.List->isEnabled()) << k.Box;
    }
    f->PageControl_Editor->setCurrentWidget(f->TabSheet_LoadImage_Mask_2);
    f->PageControl_LoadObject_ObjectDataSettingsChange();
    f->Alles_Anzeigen();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Box);
        EXPECT_TRUE(k.List->isEnabled());
        for (QCheckBox* b : f->findChildren<QCheckBox*>())
            if (b->objectName().startsWith(QStringLiteral("CheckBox_Selected_")))
                b->setChecked(false);
        // The choice is made the way a user makes it: the index is set first and activated is
        // emitted after it, because the handler is tied to the user's choice.
        k.List->setCurrentIndex(k.Item);
        Q_EMIT k.List->activated(k.Item);
        EXPECT_EQ(f->Copy.New_ImageData[2].*k.Field, k.Format);
        EXPECT_NE(f->Copy.New_ImageData[1].*k.Field, k.Format) << "the hidden mask keeps its format";
        // First only the edited command takes it, then with the box ticked
        // the other one too; the list shows the taken format.
        f->UpdateToProject();
        QApplication::processEvents();
        EXPECT_EQ(edited->Settings().ImageData[2].*k.Field, k.Format);
        EXPECT_NE(other->Settings().ImageData[2].*k.Field, k.Format);
        f->findChild<QCheckBox*>(QLatin1String(k.Box))->setChecked(true);
        f->UpdateToProject();
        QApplication::processEvents();
        EXPECT_EQ(other->Settings().ImageData[2].*k.Field, k.Format);
        // Shown again from the working copy, the list has to find the item for the stored format,
        // the reverse of the step from item to format that was tested above.
        f->Alles_Anzeigen();
        EXPECT_EQ(k.List->currentIndex(), k.Item);
    }
    f->Button_OKClick();
}

// Each mipmap halves the size, so the smallest is (count - 1) entries further down the list. Entry
// 9 with 4 mipmaps gives entry 6, 64 x 64, and entry 10 with 11 gives entry 0, the source. A count
// of 0 leaves the choice to the driver and 1 means no mipmaps. Entry 3 with 10 mipmaps would fall
// below the list and stops at its start.
TEST(LoadObjectMipmapInfo, TellsTheSmallestMipmapWithinTheSizeList) {
    const struct {
        int32_t SizeIndex, Count;
        const char* Info;
    } cases[] = {
        {9, 0, "by driver..."}, {9, 1, "no mipmaps"}, {9, 4, " 64 x 64"}, {10, 11, " Source"},
        // More mipmaps than steps, or a size past the list's end: clamped.
        {3, 10, " Source"}, {15, 2, " 4096 x 4096"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(LoadObjectMipmapInfo(k.SizeIndex, k.Count), QLatin1String(k.Info)) << k.SizeIndex << " " << k.Count;
}

// An image is cut into texture fields, each field into quads, and a quad takes 6 vertexes. For
// 3000 x 1500 in fields of 1022 that is 3 x 2 fields, 6 x 1 x 6 = 36. With the width limited to
// 1500 the height shrinks to 750, leaving 2 x 1 fields; at 2 x 3 quads each the result is 2 x 6 x
// 6 = 72. A limit of 65535 does not shrink the image, and without an original size the given width
// and height are used directly.
TEST(LoadObjectTextureFieldInfos, FieldsAndVertexesOfTheImageSize) {
    struct {
        int32_t FieldIndex, W, H, OrigW, OrigH;
        bool VideoOrTarget;
        int32_t QX, QY;
        int32_t UsedW, UsedH, FieldSize, FX, FY;
        int64_t Vertexes;
    } const cases[] = {
        // A 3000 x 1500 image in fields of 1024 (1022 usable): 3 x 2.
        {10, 65535, 65535, 3000, 1500, false, 1, 1, 3000, 1500, 1022, 3, 2, 36},
        // Shrunk into 1500 wide, its aspect kept.
        {10, 1500, 65535, 3000, 1500, false, 2, 3, 1500, 750, 1022, 2, 1, 2 * 6 * 6},
        // Exactly one usable field, and one pixel more.
        {10, 1022, 1022, 0, 0, false, 1, 1, 1022, 1022, 1022, 1, 1, 6},
        {10, 1023, 1022, 0, 0, false, 1, 1, 1023, 1022, 1022, 2, 1, 12},
        // Fields of 2 pixels are still 4 wide.
        {1, 8, 8, 0, 0, false, 1, 1, 8, 8, 4, 2, 2, 24},
        // A video or render target is one field, whatever its size.
        {10, 4000, 3000, 0, 0, true, 4, 4, 4000, 3000, 1022, 1, 1, 96},
        // No size: one field.
        {10, 0, 0, 0, 0, false, 1, 1, 0, 0, 1022, 1, 1, 6},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.W << "x" << k.H << " of " << k.OrigW << "x" << k.OrigH);
        const TLoadObjectTextureFieldInfos i =
            LoadObjectTextureFieldInfos(k.FieldIndex, k.W, k.H, k.OrigW, k.OrigH, k.VideoOrTarget, k.QX, k.QY);
        EXPECT_EQ(i.Width, k.UsedW);
        EXPECT_EQ(i.Height, k.UsedH);
        EXPECT_EQ(i.FieldSize, k.FieldSize);
        EXPECT_EQ(i.FieldsX, k.FX);
        EXPECT_EQ(i.FieldsY, k.FY);
        EXPECT_EQ(i.Fields, k.FX * k.FY);
        EXPECT_EQ(i.Vertexes, k.Vertexes);
    }
}

// The same sums on the page: 3000 x 1500 makes 3 x 2 fields, and 6 fields x 2 quads x 6 vertexes
// are 72. Limiting the width to 1000 gives 1000 x 500, which fits into one field and leaves 1 x 2
// x 6 = 12.
TEST_F(LoadObjectEditorTest, TheImagePageTellsItsTextureFieldsAndVertexes) {
    const QString picture = Folder(QStringLiteral("fields")) + QStringLiteral("/wide.png");
    // The pixels are not set, because the page needs no more than the size of the picture.
    ASSERT_TRUE(QImage(3000, 1500, QImage::Format_RGB32).save(picture));
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->SetImageFile(0, picture);
    c->SetImageTextureSize_Index(0, 10);
    c->SetNumSubQuadratsPerTextureX(2);
    c->SetNumSubQuadratsPerTextureY(1);
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    f->Alles_Anzeigen();
    EXPECT_EQ(f->Label_NumTextureFields->text(), QStringLiteral("6 3x2"));
    EXPECT_EQ(f->Label_ImageVertexes->text(), QStringLiteral("72 vertexes"));
    EXPECT_EQ(f->Label_ImageActualInfos->text(), QStringLiteral("(3000x1500),  6,  72"));
    EXPECT_TRUE(f->Label_NumTextureFields->toolTip().contains(QStringLiteral("effective texture-field-size of 1022")));
    // A smaller maximum width shows fewer fields at once.
    f->MouseUpDownEdit_MaxImageWidth->setText(QStringLiteral("1000"));
    // The labels follow the limit in the working copy, before anything was written to the command.
    f->MaxImageSizeExit(true);
    f->Alles_Anzeigen();
    EXPECT_EQ(f->Label_NumTextureFields->text(), QStringLiteral("1 1x1"));
    EXPECT_EQ(f->Label_ImageActualInfos->text(), QStringLiteral("(1000x500),  1,  12"));
    f->Button_CancelClick();
}

// These fields fall back to their default when the text is no number, while others in this window
// keep the value they had. An empty text gives index 4 its 1.0, and "1e39" counts as no number for
// index 1 because it is beyond the largest float, about 3.4e38. Index 1 appears twice to cover
// both kinds of wrong text.
TEST_F(LoadObjectEditorTest, MeshValuesTakeTheirDefaultForNoNumberOrADoubleClick) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->EditSettings().LayoutType = qvlt3DModel;
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    struct {
        int32_t Index;
        const char* Typed;
        float Taken;
        const char* DefaultText;
    } const cases[] = {
        {0, "-0.5", -0.5f, "-001.0100000"}, {1, "abc", -0.01f, "-000.0100000"}, {1, "1e39", -0.01f, "-000.0100000"},
        {2, "0.25", 0.25f, "-001.0100000"},
        {3, "0.001", 0.001f, "000.0000000"}, {4, "", 1.0f, "001.0000000"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Index);
        TMouseUpDownEdit* e = f->MeshValueEdits[size_t(k.Index)];
        e->setText(QLatin1String(k.Typed));
        f->MeshValueExit(k.Index);
        EXPECT_FLOAT_EQ(LoadObjectMeshValue(f->Copy, k.Index), k.Taken);
    }
    f->UpdateToProject();
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(c->Settings().Mesh_PostProcessing_NormalEdgeThreshold, -0.5f);
    EXPECT_FLOAT_EQ(c->Settings().Mesh_PostProcessing_PartialEdgeThreshold, 0.25f);
    EXPECT_FLOAT_EQ(c->Settings().Mesh_PostProcessing_AdjacencyEpsilon, 0.001f);
    for (const auto& k : cases) {
        // The default is written to the field and the working copy together. The field shows it
        // with three digits before the point and seven after it, plus a sign when it is negative,
        // so -1.01 reads "-001.0100000".
        f->MeshValueDefault(k.Index);
        EXPECT_EQ(f->MeshValueEdits[size_t(k.Index)]->text(), QLatin1String(k.DefaultText)) << k.Index;
        EXPECT_FLOAT_EQ(LoadObjectMeshValue(f->Copy, k.Index), LoadObjectMeshDefault(k.Index)) << k.Index;
    }
    f->UpdateToProject();
    QApplication::processEvents();
    // The default offered by the window is compared with that of newly made settings, so the two
    // definitions cannot drift apart unnoticed.
    EXPECT_FLOAT_EQ(c->Settings().Mesh_PostProcessing_NormalEdgeThreshold, TQuovantaLoadObjectSettings{}.Mesh_PostProcessing_NormalEdgeThreshold);
    f->Button_OKClick();
}

// A preset gives its total length and its step offset in milliseconds. The spin edits show these
// numbers, and the working copy and the command hold them times 10000, in units of 100 ns.
TEST_F(LoadObjectEditorTest, AMultibufferPresetFillsBothLengths) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->StreamingMediaDataObject()->VideoMultibufferEnginge_UseGlobalSettings = false;
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    // Entry 4 is chosen next, so the list needs at least five entries; setting an index beyond the
    // end would not select a preset.
    ASSERT_GT(f->ComboBox_VideoMultibufferEngine_Presets->count(), 4);
    f->ComboBox_VideoMultibufferEngine_Presets->setCurrentIndex(4);
    f->ComboBox_VideoMultibufferEngine_PresetsClick();
    int64_t total = 0, offset = 0;
    // The numbers are taken from the preset table and not written out here, so the test stays
    // valid when a preset is retuned.
    ASSERT_TRUE(MultibufferPresetValues(4, total, offset));
    EXPECT_EQ(f->SpinEdit_VideoMultibufferEngine_BufferTotalLength->value(), total);
    EXPECT_EQ(f->SpinEdit_VideoMultibufferEngine_BufferStepOffset->value(), offset);
    EXPECT_EQ(f->Copy.New_VideoEngine.BufferLengthTotal, total * 10000);
    EXPECT_EQ(f->Copy.New_VideoEngine.BufferOffset, offset * 10000);
    f->Button_OKClick();
    QApplication::processEvents();
    EXPECT_EQ(c->StreamingMediaDataObject()->VideoMultibufferEnginge_BufferLengthTotal, total * 10000);
    EXPECT_EQ(c->StreamingMediaDataObject()->VideoMultibufferEnginge_BufferOffset, offset * 10000);
}

// The button follows the set-parameters command on the object's own device: relative device 1 from
// device 2 leads to the load command at 3. Its size counts only if level 0 is the one drawn into
// and the size is its own, giving 800 / 600. In the other cases the ratio of the screen is used.
TEST_F(LoadObjectEditorTest, RTargetTakesTheAspectOfTheTargetTheObjectDrawsInto) {
    // The object at 2 draws into the load command at 3 (set-parameters:
    // relative device +1, texture level 0).
    TQuovantaObjectLoadObjectCommand* c = Add(2, 10 * Second);
    c->SetDauer(10 * Second);
    auto* p = TSceneEditorTest::Add<TQuovantaObjectSetParametersCommand>(2, 5 * Second);
    p->SetParametersStatus.Rendertarget_RelativeDevice = 1;
    TQuovantaObjectLoadObjectCommand* target = Add(3, 2 * Second);
    target->EditSettings().ImageData[0].RenderTarget = true;
    target->EditSettings().ImageData[0].RenderTarget_DefaultSize = false;
    target->EditSettings().ImageData[0].ImageTextureSizeX = 800;
    target->EditSettings().ImageData[0].ImageTextureSizeY = 600;
    // Called after the three commands are in place, so the project's lists know them before the
    // window looks for the target. The set-parameters command and the target both start before the
    // object that draws, at 5 s and 2 s against 10 s.
    M->UpdateLists(false, true);
    struct {
        const char* Case;
        std::function<void()> Set;
        float Ratio;
    } const cases[] = {
        {"a target of its own size", [] {}, 800.0f / 600.0f},
        {"another texture level", [&] { p->SetParametersStatus.Rendertarget_TextureLevel = 1; }, 2.0f},
        {"the target's default size",
         [&] {
             p->SetParametersStatus.Rendertarget_TextureLevel = 0;
             target->EditSettings().ImageData[0].RenderTarget_DefaultSize = true;
         },
         2.0f},
        {"no target device", [&] { p->SetParametersStatus.Rendertarget_RelativeDevice = 0; }, 2.0f},
    };
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    // A screen ratio of 2.0 cannot be confused with the 1.333 of the target, nor with the default
    // ratio of 1.0.
    f->ScreenAspectRatio = [] { return 2.0f; };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Case);
        // The cases change the project's commands while the window is open, so each click must
        // look up the target again and not use what it found earlier. The changes add up from case
        // to case, which is why the third one puts the texture level back to 0.
        k.Set();
        f->Button_ImageWorldAspectRatio_To_RendertargetClick();
        // The fallback of 0 matches none of the expected ratios, so a text that cannot be read
        // fails the check.
        EXPECT_FLOAT_EQ(LoadObjectEditorFloat(f->MouseUpDownEdit_ImageWorldAspectRatio->text(), 0), k.Ratio);
    }
    f->Button_ImageWorldAspectRatio_To_RendertargetClick();
    f->UpdateToProject();
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(c->Settings().ImageWorldAspectRatio, 2.0f);
    f->Button_OKClick();
}

// The stored lines are kept in a local list through hooks, so no real settings are touched. The
// test saves a preset, saves it again under the same name, cancels a save, and then goes to
// "Default" and back to see that the values return.
TEST_F(LoadObjectEditorTest, MeshPresetsKeepThePagesValuesUnderANameAndGiveThemBack) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->EditSettings().LayoutType = qvlt3DModel;
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    // Fields are separated by bars and the name comes first. One line here is too short and the
    // other has an empty name, so neither may turn up in the list.
    QStringList stored{QStringLiteral("broken|1|2"), QStringLiteral("|1|0|0|1|2|3|4|5")};
    QString asked;
    f->ReadMeshPresets = [&] { return stored; };
    f->WriteMeshPresets = [&](const QStringList& Lines) {
        stored = Lines;
        return true;
    };
    f->AskMeshPresetName = [&] { return asked; };
    f->FillMeshPresets();
    // Lines that are no preset are left out; "Default" is always there.
    ASSERT_EQ(f->ComboBox_MeshProcessing_Presets->count(), 1);
    EXPECT_EQ(f->ComboBox_MeshProcessing_Presets->itemText(0), QStringLiteral("Default"));

    f->Copy.New_Mesh_PostProcessing_Enable_Tangents_Binormals = true;
    f->Copy.New_Mesh_PostProcessing_Compute = 0x210;
    f->Copy.New_Mesh_PostProcessing_Optimize = 0x01000000;
    for (int32_t i = 0; i < LoadObjectMeshValueCount; ++i)
        LoadObjectMeshValue(f->Copy, i) = 0.125f * float(i + 1);
    const TLoadObjectMeshPreset smooth = LoadObjectMeshPresetOf(f->Copy, QStringLiteral("Smooth a"));
    // A bar in the name would split the stored line in the wrong place, so it is replaced by a
    // space and the preset is offered as "Smooth a".
    asked = QStringLiteral("Smooth|a");
    f->Button_MeshProcessing_Preset_SaveAsClick();
    EXPECT_EQ(f->ComboBox_MeshProcessing_Presets->currentText(), QStringLiteral("Smooth a"));
    // The same name again replaces the preset.
    asked = QStringLiteral("smooth A");
    f->Button_MeshProcessing_Preset_SaveAsClick();
    // Names are compared without regard to case, which leaves "Default" and one preset in the
    // list. One stored line also means that the two unusable lines were not written back with it.
    EXPECT_EQ(f->ComboBox_MeshProcessing_Presets->count(), 2);
    EXPECT_EQ(stored.size(), 1);
    // An empty answer is how the name question reports that it was cancelled.
    asked.clear();
    f->Button_MeshProcessing_Preset_SaveAsClick();
    EXPECT_EQ(stored.size(), 1) << "a cancelled save keeps nothing";

    struct {
        const char* Preset;
        bool Enable;
        uint32_t Compute;
        float Value4;
    } const chosen[] = {{"Default", false, 0, 1.0f}, {"smooth A", true, 0x210, 0.625f}};
    for (const auto& k : chosen) {
        SCOPED_TRACE(k.Preset);
        // MatchFixedString ignores case unless told otherwise, so the entry is found whichever of
        // the two spellings the list now shows.
        f->ComboBox_MeshProcessing_Presets->setCurrentIndex(
            f->ComboBox_MeshProcessing_Presets->findText(QLatin1String(k.Preset), Qt::MatchFixedString));
        f->ComboBox_MeshProcessing_PresetsSelect();
        EXPECT_EQ(f->Copy.New_Mesh_PostProcessing_Enable_Tangents_Binormals, k.Enable);
        EXPECT_EQ(f->Copy.New_Mesh_PostProcessing_Compute, k.Compute);
        EXPECT_FLOAT_EQ(f->Copy.New_Mesh_PostProcessing_LengthFactor, k.Value4);
    }
    TLoadObjectMeshPreset back;
    // Read back from the text that was stored, not from the list, so the written form itself is
    // checked against the values saved at the start.
    ASSERT_TRUE(LoadObjectMeshPresetFromText(stored.first(), back));
    EXPECT_EQ(back.Values, smooth.Values);
    f->Alles_Anzeigen();
    EXPECT_TRUE(f->CheckBox_MeshPostProcessing_Enable->isChecked());
    f->Button_OKClick();
    QApplication::processEvents();
    EXPECT_EQ(c->Settings().Mesh_PostProcessing_Compute, 0x210u);
    EXPECT_FLOAT_EQ(c->Settings().Mesh_PostProcessing_LengthFactor, 0.625f);
}

// A mesh preset that cannot be stored is told and not offered.
TEST_F(LoadObjectEditorTest, AMeshPresetThatCannotBeStoredIsToldAndNotOffered) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->EditSettings().LayoutType = qvlt3DModel;
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    QStringList stored;
    f->ReadMeshPresets = [&] { return stored; };
    f->WriteMeshPresets = [](const QStringList&) { return false; };
    f->AskMeshPresetName = [] { return QStringLiteral("Smooth"); };
    {
        // The recorder takes the message box's caption while it lives; its block holds just the
        // save, so the caption must come from there and not from opening or closing the window.
        TBoxRecorder boxes;
        f->Button_MeshProcessing_Preset_SaveAsClick();
        EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Saving the preset failed")});
    }
    // A preset that is offered but not stored would be gone at the next start, so after a failed
    // write the name must not be in the list.
    EXPECT_EQ(f->ComboBox_MeshProcessing_Presets->findText(QStringLiteral("Smooth")), -1);
    f->Button_OKClick();
    QApplication::processEvents();
}
