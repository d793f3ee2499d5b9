// The load-object editor on real load commands of a project: its rules
// through a view of plain values (no window), and the window itself:
// opening and OK change nothing (2D text, a preload past 214.7 s), a ticked
// box takes a value to the selected commands and an unticked one keeps it
// with the edited command, the absolute draw rule keeps the drawn device,
// and switching the image to a video empties its file.

#include "SceneEditorTestSupport.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace marlith;
using namespace marlith::test;

namespace {

// The editor's boxes, texts and values as plain data.
struct TValuesView : ILoadObjectEditorView {
    std::set<QString> Ticked;
    std::map<QString, QString> Texts;
    std::map<QString, int32_t> Values;
    bool Selected(const QString& BoxName) const override { return Ticked.count(BoxName) > 0; }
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

class LoadObjectEditorTest : public TSceneEditorTest<TQuovantaObjectLoadObjectCommandEditor, TForm> {
protected:
    TQuovantaObjectLoadObjectCommand* Add(int32_t Address, int64_t Start = Second) {
        return TSceneEditorTest::Add<TQuovantaObjectLoadObjectCommand>(Address, Start);
    }
    // A transfer into C as the edited command at EditedAddress or as a
    // selected one; the announced texts are collected.
    TLoadObjectTransferResult Transfer(const TValuesView& View, TLoadObjectWorkingCopy& Copy,
                                       TQuovantaObjectLoadObjectCommand* C, bool IsEdited, int32_t EditedAddress) {
        TLoadObjectTransferHost host{[&](TCustomCommand*, bool Box) { return IsEdited || Box; },
                                     [&](TCustomCommand*, const QString& D) { Announced << D; }};
        return TransferLoadObjectValues(host, View, Copy, *C, IsEdited, EditedAddress);
    }
    // The view a window shows for C.
    static TValuesView ViewOf(TQuovantaObjectLoadObjectCommand* C) {
        TValuesView v;
        v.Values[QStringLiteral("SpinEdit_IndexObjectToDraw")] = C->Settings().IndexObjectToDraw;
        v.Values[QStringLiteral("SpinEdit_QuadersPerTexturefieldX")] = C->Settings().NumSubQuadratsPerTextureX;
        v.Values[QStringLiteral("SpinEdit_QuadersPerTexturefieldY")] = C->Settings().NumSubQuadratsPerTextureY;
        v.Texts[QStringLiteral("MouseUpDownEdit_ImageWorldAspectRatio")] =
            QString::number(double(C->Settings().ImageWorldAspectRatio), 'g', 7);
        return v;
    }
    QStringList Announced;
};

TEST_F(LoadObjectEditorTest, OpeningAndOkChangeNothing) {
    TQuovantaObjectLoadObjectCommand* c = Add(2, 400 * Second);
    c->SetDauer(10 * Second);
    c->EditSettings().LayoutType = qvltText;
    c->EditSettings().SurfaceFontType = sft2DTexture;
    c->EditSettings().SurfaceFont_Text = QStringLiteral("Hello");
    c->SetPreloadTime(300 * Second);
    M->UpdateLists(false, true);
    const TQuovantaLoadObjectSettings before = c->Settings();
    const int64_t preload = c->PreloadTime();

    TLoadObjectWorkingCopy copy;
    LoadObjectWorkingCopyFrom(*c, copy);
    EXPECT_EQ(copy.New_SurfaceFontType, sft2DTexture);
    EXPECT_EQ(copy.New_PreloadTime, preload) << "a preload past 214.7 s is kept whole";
    const TLoadObjectTransferResult r = Transfer(ViewOf(c), copy, c, true, 2);
    EXPECT_FALSE(r.Changed) << Announced.join(QStringLiteral(", ")).toStdString();

    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    f->Button_OKClick();
    QApplication::processEvents();
    EXPECT_FALSE(Editor->FSomeParameterChanged);
    EXPECT_TRUE(c->Settings() == before);
    EXPECT_EQ(c->PreloadTime(), preload);
}

TEST_F(LoadObjectEditorTest, OnlyTickedValuesReachTheSelectedCommands) {
    std::vector<TQuovantaObjectLoadObjectCommand*> commands;
    for (int32_t a = 1; a <= 5; ++a)
        commands.push_back(Add(a));
    TForm* f = Open(commands[0], {commands[0], commands[1], commands[2], commands[3], commands[4]});
    ASSERT_NE(f, nullptr);
    f->CheckBox_Selected_IndexObjectToDraw_Relative->setChecked(false);
    f->findChild<QCheckBox*>(QStringLiteral("CheckBox_Selected_PermanentObject"))->setChecked(true);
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
        TQuovantaObjectLoadObjectCommand* edited = Add(5);
        TQuovantaObjectLoadObjectCommand* other = Add(3);
        TLoadObjectWorkingCopy copy;
        LoadObjectWorkingCopyFrom(*edited, copy);
        TValuesView view = ViewOf(edited);
        view.Values[QStringLiteral("SpinEdit_IndexObjectToDraw")] = 2;
        view.Ticked.insert(QLatin1String(k.Box));
        Transfer(view, copy, edited, true, 5);
        TLoadObjectWorkingCopy otherCopy = copy;
        Transfer(view, otherCopy, other, false, 5);
        EXPECT_EQ(edited->Settings().IndexObjectToDraw, 2);
        EXPECT_EQ(other->Settings().IndexObjectToDraw, k.OtherGets);
    }
}

TEST_F(LoadObjectEditorTest, AnImageTurnedIntoAVideoLosesItsFileAndRemembersItsVertexes) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    const QString picture = Folder(QStringLiteral("pictures")) + QStringLiteral("/one.png");
    c->EditSettings().ImageData[0].ImageInfos.RGBFileName = picture;
    c->SetNumSubQuadratsPerTextureX(4);
    c->SetNumSubQuadratsPerTextureY(3);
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
        f->Copy.New_ImageData[0].ImageInfos.RGBFileName = QStringLiteral("before.png");
        f->Edit_Imagefile->setText(QLatin1String(k.Typed));
        f->Edit_ImagefileExit();
        EXPECT_EQ(f->Copy.New_ImageData[0].ImageInfos.RGBFileName,
                  k.Taken ? QLatin1String(k.Typed) : QStringLiteral("before.png"))
            << k.Typed;
    }
    f->Button_OKClick();
}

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
        int32_t value = -7;
        EXPECT_TRUE(StepMaxImageSize(QLatin1String(k.Text), k.Up, 3000, k.VideoOrTarget, Field1024, k.Dxt, value));
        EXPECT_EQ(value, k.Expected) << k.Text << (k.Up ? " up" : " down");
    }
    for (const char* text : {"", "12a", "1.5"}) {
        int32_t value = -7;
        EXPECT_FALSE(StepMaxImageSize(QLatin1String(text), true, 3000, false, Field1024, false, value)) << text;
        EXPECT_EQ(value, -7);
    }
}

TEST_F(LoadObjectEditorTest, TheWindowKeepsTextureFieldsUsableAndAnInvisibleObjectPlaysNothing) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    for (int slot = 0; slot < 3; ++slot) {
        c->EditSettings().ImageData[size_t(slot)].VideoPlayback = slot != 1;
        c->EditSettings().ImageData[size_t(slot)].RenderTarget = slot == 1;
    }
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    struct {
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
    f->MouseUpDownEdit_MaxImageWidth->setText(QStringLiteral("15x0"));
    f->StepMaxImageSizeClick(true, true);
    EXPECT_EQ(f->MouseUpDownEdit_MaxImageWidth->text(), QStringLiteral("15x0"));
    EXPECT_EQ(LoadObjectMaxImageSize(f->Copy, true), 1500);

    f->CheckBox_VisibleObject->setChecked(false);
    f->CheckBox_VisibleObjectClick();
    for (const TQuovantaObjectLoadObject_ImageSlot& slot : f->Copy.New_ImageData) {
        EXPECT_FALSE(slot.VideoPlayback);
        EXPECT_FALSE(slot.RenderTarget);
    }
    f->Button_CancelClick();
}

} // namespace
