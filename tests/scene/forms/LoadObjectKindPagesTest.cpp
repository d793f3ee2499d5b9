// The load-object editor's pages of the object kinds and the basics it
// lacked, on real load commands of a project: every control of the text,
// model, depth-image, basic-form, scaling, comment-colour and blend-count
// groups changes only its own values, in the edited command and in a
// selected one only while its apply box is ticked; a command with all of
// them set opens and closes with OK unchanged. Besides: the list of the characters a font has, the file
// boxes' double click to the explorer, the shader mask frame's alpha
// browse and mipmap label, and the effect target sized to the image.
// Cancel takes each control's values back from both commands; the memos'
// size buttons change only how the editor shows them.

#include "SceneEditorTestSupport.h"
#include "core/FontStyles.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"
#include "scene/forms/QuovantaShaderMaskEditor_Frame.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace {

using TForm = TForm_QuovantaObjectLoadObjectCommandEditor;
using S = TQuovantaLoadObjectSettings;

// The tests give this file path as a font name, and the character test also opens the same file
// with QRawFont, so the list and the check read one face and no installed font is involved.
const QString FixtureFont = QStringLiteral(MARLITH_FIXTURES_DIR "/render/DejaVuSans.ttf");

// Binds the shared editor test to the load-object editor and its form. The helpers act as an
// operator would, and the case table lets the apply and the cancel test run the same edits.
class LoadObjectKindPagesTest : public TSceneEditorTest<TQuovantaObjectLoadObjectCommandEditor, TForm> {
protected:
    // Hides the base's template of the same name, so the call inside has to name the base class.
    // Without that, the lookup would stop at this function, which takes no template argument.
    TQuovantaObjectLoadObjectCommand* Add(int32_t Address) {
        return TSceneEditorTest::Add<TQuovantaObjectLoadObjectCommand>(Address);
    }
    // Gives null for a name the form has no check box for, so the case loops assert the result
    // before they tick it. A renamed control then fails its case instead of crashing the run.
    QCheckBox* Box(TForm* F, const char* Name) { return F->findChild<QCheckBox*>(QLatin1String(Name)); }
    // Qt emits activated only when a user picks an entry, not when code sets the index. The signal
    // is therefore sent by hand, even if the index was already the current one.
    static void Choose(QComboBox* Combo, int Index) {
        Combo->setCurrentIndex(Index);
        Q_EMIT Combo->activated(Index);
    }
    // setText alone does not emit editingFinished, so the signal that ends a real entry is sent by
    // hand after the text is in place.
    static void Type(QLineEdit* Edit, const QString& Text) {
        Edit->setText(Text);
        Q_EMIT Edit->editingFinished();
    }
    // One control group of the kind pages: its apply box, what the
    // operator does and what that makes of a command's values.
    struct TCase {
        // Object name of the apply box that carries this group to the selected commands. It also
        // labels the failures of the case, and two cases may share it.
        const char* Box;
        std::function<void(TForm*)> Edit;
        // Applied to a copy of the settings from before the edit. The tests then compare whole
        // settings, so a value the group should not touch fails the case just as a missing change
        // does.
        std::function<void(S&)> Expect;
    };
    // The order of the cases matters: the apply test closes each with OK, so later cases start
    // from the values earlier ones left. Check boxes are clicked, which flips them, so a second
    // click on the same box in another case would undo the first. The lambdas copy the folder
    // because they run after this call has returned.
    static std::vector<TCase> KindCases(const QString& folder) {
        return {
            {"CheckBox_Selected_Text_Font",
             [](TForm* f) {
                 QFont font(QStringLiteral("DejaVu Serif"));
                 font.setPointSize(20);
                 font.setBold(true);
                 // The font goes straight to the function that applies a choice, so no font dialog
                 // has to open. Its 20 points and bold are expected back as height 20 and fsBold.
                 f->FontDialog_TextApply(font);
                 Choose(f->ComboBox_Text_Type, 0);
             },
             [](S& s) {
                 s.SurfaceFontName = QStringLiteral("DejaVu Serif");
                 s.SurfaceFontHeight = 20;
                 s.SurfaceFontStyle = fsBold;
                 s.SurfaceFontType = sft2DTexture;
             }},
            {"CheckBox_Selected_Text_Type",
             [](TForm* f) {
                 // List positions map to the alignment values: entry 2 here becomes
                 // sfaxRightAligned, and entry 3 of the vertical list becomes
                 // sfayCenteredComplete.
                 Choose(f->ComboBox_Text_SurfaceFontTextAlignment_X, 2);
                 Choose(f->ComboBox_Text_SurfaceFontTextAlignment_Y, 3);
                 f->SpinEdit_Text_ScalingType->setValue(2);
                 // Edits 0, 1 and 4 feed the line width, line spacing and 3D depth. The numbers
                 // 0.75, 1.5 and 0.25 are exact in binary, so the settings can be compared for
                 // equality without a tolerance.
                 Type(f->FontValueEdits[0], QStringLiteral("0.75"));
                 Type(f->FontValueEdits[1], QStringLiteral("1.5"));
                 // A text that is no number keeps the value.
                 Type(f->FontValueEdits[3], QStringLiteral("wide"));
                 Type(f->FontValueEdits[4], QStringLiteral("0.25"));
                 // The box states the opposite of the value it edits: ticking it makes
                 // SurfaceFontCharactersOnly false. The click gives that result only from the
                 // unticked state.
                 f->CheckBox_Text_NOT_CharactersOnly->click();
             },
             [](S& s) {
                 s.SurfaceFontTextAlignment_X = sfaxRightAligned;
                 s.SurfaceFontTextAlignment_Y = sfayCenteredComplete;
                 s.SurfaceFontScalingType = 2;
                 s.SurfaceFont_MaxLineWidth = 0.75f;
                 s.SurfaceFont_LineSpacing = 1.5f;
                 s.SurfaceFont3DDepth = 0.25f;
                 s.SurfaceFontCharactersOnly = false;
             }},
            {"CheckBox_Selected_Text_Content",
             [](TForm* f) { f->Memo_Text_Content->setPlainText(QStringLiteral("Hello\nWorld")); },
             [](S& s) { s.SurfaceFont_Text = QStringLiteral("Hello\nWorld"); }},
            {"CheckBox_Selected_Text_FilenameURLXML",
             [](TForm* f) { Type(f->Edit_TextSource_FileNameURL, QStringLiteral("/show/news.xml")); },
             [](S& s) { s.SurfaceFont_TextSourceFileNameURL = QStringLiteral("/show/news.xml"); }},
            {"CheckBox_Selected_Text_Parsing",
             [](TForm* f) {
                 f->Memo_Font_XMLTaglistEditor->setPlainText(QStringLiteral("item.title@24"));
                 f->CheckBox_Font_XMLParser_Enabled->click();
                 f->CheckBox_Font_Parser_Enabled->click();
             },
             [](S& s) {
                 s.SurfaceFont_XMLTagList = QStringLiteral("item.title@24");
                 s.SurfaceFont_XMLParserEnabled = s.SurfaceFont_ParserEnabled = true;
             }},
            {"CheckBox_Selected_ThreedeeModel_Options",
             [](TForm* f) {
                 // This box and the next start ticked, so a click switches each option off, which
                 // is why the expected values are false.
                 f->CheckBox_ThreedeeModel_Options_Autoscale->click();
                 f->CheckBox_ThreeDeeModel_Options_LoadTextures->click();
                 // Works on one entry of the array only. Entry 1 becomes tcoXZ while entries 0 and
                 // 2 must stay as they were, which the whole comparison checks.
                 Choose(f->ComboBox_ThreeDeeModel_Options_TexCalctype[1], 2);
                 f->CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords[2]->click();
             },
             [](S& s) {
                 s.ThreeDeeModelAutoScale = s.ThreeDeeModelLoadOwnTextures = false;
                 s.ThreeDeeModelTexCalcOp[1] = tcoXZ;
                 s.ThreeDeeModelAutoCorrectTexCoords[2] = true;
             }},
            {"CheckBox_Selected_3DModel_Blend_Count",
             // All four blend files a command holds.
             [](TForm* f) { f->SpinEdit_3DModel_Blend_Count->setValue(4); },
             [](S& s) { s.ThreeDeeModelFile_Blend = QStringList(4, QString()); }},
            {"CheckBox_Selected_ZImage",
             [folder](TForm* f) {
                 // A name that is no picture is not taken and shows the kept one.
                 Type(f->Edit_ZImagefile, QStringLiteral("notes.txt"));
                 // The kept name is empty because no earlier case sets a depth image. This case
                 // must therefore stay ahead of the one that browses for relief.png.
                 EXPECT_EQ(f->Edit_ZImagefile->text(), QString());
                 Type(f->Edit_ZImagefile, folder + QStringLiteral("/depth.png"));
             },
             [folder](S& s) { s.ZImageFile = folder + QStringLiteral("/depth.png"); }},
            {"CheckBox_Selected_ZImage",
             [folder](TForm* f) {
                 // The form asks this function for a file name, so replacing it lets the browse
                 // button run to its end without a modal dialog waiting for input.
                 f->OpenImageDialog = [folder](const QString&) { return folder + QStringLiteral("/relief.png"); };
                 f->findChild<QPushButton*>(QStringLiteral("Button_Browse_ZImage"))->click();
             },
             [folder](S& s) { s.ZImageFile = folder + QStringLiteral("/relief.png"); }},
            {"CheckBox_Selected_Text_FilenameURLXML",
             [](TForm* f) {
                 f->OpenTextSourceDialog = [](const QString&) { return QStringLiteral("/show/ticker.txt"); };
                 f->findChild<QPushButton*>(QStringLiteral("Button_TextSource_FileNameURL_Select"))->click();
             },
             [](S& s) { s.SurfaceFont_TextSourceFileNameURL = QStringLiteral("/show/ticker.txt"); }},
            {"CheckBox_Selected_Appearance",
             [](TForm* f) {
                 // The row of an entry is not the stored value: row 3 stands for form 6. Count and
                 // caption are checked first so that a reordered list fails here and not as a
                 // puzzling wrong form.
                 EXPECT_EQ(f->ComboBox_BasicForm->count(), 18);
                 EXPECT_EQ(f->ComboBox_BasicForm->itemText(3), QStringLiteral("Transformation: XZ-Ball"));
                 Choose(f->ComboBox_BasicForm, 3);
             },
             [](S& s) { s.ImageForm = 6; }}, // misXZBallXZ
            {"CheckBox_Selected_ImageScaling",
             [](TForm* f) {
                 // The two scaling boxes exclude each other, so turning this one on must leave the
                 // other off.
                 f->CheckBox_quovanta_ScaleNewObjects_BIG->click();
                 EXPECT_FALSE(f->CheckBox_quovanta_ScaleNewObjects_SMALL->isChecked());
             },
             [](S& s) { s.ImageTouchFromOutside = true; }},
            {"CheckBox_Selected_Comment_Color",
             [](TForm* f) {
                 // The entry is looked up by its caption, so the row may move. Red is expected as
                 // 0x0000FF, which means the red part sits in the lowest byte, unlike Qt's own RGB
                 // values.
                 QComboBox* colours = f->TFrame_KTR_ColorBox_CommentColor->ColorBox_Color;
                 Choose(colours, colours->findText(QStringLiteral("Red")));
             },
             [](S& s) { s.CommentColor = 0x0000FF; }},
        };
    }
};

// Each case is applied twice in one opening of the form: first with the apply box unticked, when
// only the edited command may change, then ticked, when the other one must follow.
TEST_F(LoadObjectKindPagesTest, EachControlChangesOnlyItsValuesOnTheEditedAndTheTickedCommands) {
    TQuovantaObjectLoadObjectCommand* edited = Add(2);
    TQuovantaObjectLoadObjectCommand* other = Add(3);
    const QString folder = Folder(QStringLiteral("kinds"));
    const std::vector<TCase> cases = KindCases(folder);
    // Commands are found by their ids each time: an edit may give a
    // command back as a new object.
    const int32_t editedId = edited->CommandGUID(), otherId = other->CommandGUID();
    // The cast is valid because both ids come from load-object commands. A null result stays null
    // through it and is caught by the assertion in the loop.
    const auto byId = [this](int32_t Id) { return static_cast<TQuovantaObjectLoadObjectCommand*>(M->CommandByGUID(Id)); };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Box);
        edited = byId(editedId);
        other = byId(otherId);
        ASSERT_TRUE(edited && other);
        // Taken anew for each case, since OK keeps the changes and both commands carry the values
        // of all earlier cases.
        const S editedBefore = edited->Settings(), otherBefore = other->Settings();
        S editedWants = editedBefore, otherWants = otherBefore;
        k.Expect(editedWants);
        k.Expect(otherWants);
        // The first argument is the command being edited; the list is the selection, which holds
        // the edited command too.
        TForm* f = Open(edited, {edited, other});
        ASSERT_NE(f, nullptr);
        k.Edit(f);
        // Unticked: the edited command alone.
        f->UpdateToProject();
        QApplication::processEvents();
        EXPECT_TRUE(edited->Settings() == editedWants);
        EXPECT_TRUE(other->Settings() == otherBefore);
        ASSERT_NE(Box(f, k.Box), nullptr);
        // The edit is not repeated. Ticking the box and updating again must be enough to carry the
        // value already entered to the other command.
        Box(f, k.Box)->setChecked(true);
        f->UpdateToProject();
        QApplication::processEvents();
        EXPECT_TRUE(other->Settings() == otherWants);
        // The second update must not alter the edited command again, for example by flipping a
        // value back.
        EXPECT_TRUE(edited->Settings() == editedWants);
        f->Button_OKClick();
        QApplication::processEvents();
    }
}

TEST_F(LoadObjectKindPagesTest, CancelTakesBackEachControlsValuesOnTheEditedAndTheTickedCommands) {
    TQuovantaObjectLoadObjectCommand* edited = Add(2);
    TQuovantaObjectLoadObjectCommand* other = Add(3);
    const int32_t editedId = edited->CommandGUID(), otherId = other->CommandGUID();
    const auto byId = [this](int32_t Id) { return static_cast<TQuovantaObjectLoadObjectCommand*>(M->CommandByGUID(Id)); };
    // Taken once, before the loop: every Cancel has to lead back to this first state, so a value
    // that one case leaves behind also shows in the cases after it.
    const S editedBefore = edited->Settings(), otherBefore = other->Settings();
    for (const TCase& k : KindCases(Folder(QStringLiteral("kinds")))) {
        SCOPED_TRACE(k.Box);
        edited = byId(editedId);
        other = byId(otherId);
        ASSERT_TRUE(edited && other);
        S editedWants = editedBefore, otherWants = otherBefore;
        k.Expect(editedWants);
        k.Expect(otherWants);
        TForm* f = Open(edited, {edited, other});
        ASSERT_NE(f, nullptr);
        k.Edit(f);
        ASSERT_NE(Box(f, k.Box), nullptr);
        Box(f, k.Box)->setChecked(true);
        f->UpdateToProject();
        QApplication::processEvents();
        // Both commands hold the edit before Cancel takes it back.
        ASSERT_TRUE(byId(editedId)->Settings() == editedWants);
        // Without these two checks a form that never wrote the edit would pass, because there
        // would be nothing for Cancel to take back.
        ASSERT_TRUE(byId(otherId)->Settings() == otherWants);
        f->Button_CancelClick();
        QApplication::processEvents();
        // The commands are looked up again after Cancel, as the pointers from the start of the
        // case may no longer be the project's objects.
        ASSERT_TRUE(byId(editedId) && byId(otherId));
        EXPECT_TRUE(byId(editedId)->Settings() == editedBefore);
        EXPECT_TRUE(byId(otherId)->Settings() == otherBefore);
    }
}

TEST_F(LoadObjectKindPagesTest, TheMemoSizeButtonsStepTheirOwnMemosFontAndNoCommandValue) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->EditSettings().SurfaceFontName = FixtureFont;
    const S before = c->Settings();
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    // Each row names a button, the memo it steps, the memo it must leave alone and the change in
    // points per click.
    const struct {
        const char* Button;
        QPlainTextEdit* Memo;
        QPlainTextEdit* Untouched;
        int Step;
    } cases[] = {
        {"Button_Font_Content_Size_Plus", f->Memo_Text_Content, f->Memo_TextCharacters, 1},
        {"Button_Font_Content_Size_Minus", f->Memo_Text_Content, f->Memo_TextCharacters, -1},
        {"Button_Font_Characters_Size_Plus", f->Memo_TextCharacters, f->Memo_Text_Content, 1},
        {"Button_Font_Characters_Size_Minus", f->Memo_TextCharacters, f->Memo_Text_Content, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Button);
        auto* button = f->findChild<QPushButton*>(QLatin1String(k.Button));
        ASSERT_NE(button, nullptr);
        // Read again for each row, because the rows build on each other: from 9 points the plus
        // row ends at 11 and the minus row brings it back to 9.
        const int size = k.Memo->font().pointSize(), other = k.Untouched->font().pointSize();
        // Two minus clicks must not run into the lower limit, or the expected difference of 2
        // would be wrong. A size of 3 is the least that works, ending at 1.
        ASSERT_GT(size, 2);
        button->click();
        button->click();
        EXPECT_EQ(k.Memo->font().pointSize(), size + 2 * k.Step);
        EXPECT_EQ(k.Untouched->font().pointSize(), other);
    }
    // The smallest size is 1.
    auto* minus = f->findChild<QPushButton*>(QStringLiteral("Button_Font_Content_Size_Minus"));
    // Clicks once more than is needed to reach 1. From 9 points, eight clicks arrive at 1 and the
    // ninth has to leave it there.
    for (int i = f->Memo_Text_Content->font().pointSize(); i > 0; --i)
        minus->click();
    EXPECT_EQ(f->Memo_Text_Content->font().pointSize(), 1);
    f->UpdateToProject();
    QApplication::processEvents();
    // Checked after an update, so it also shows that the memo sizes do not count as an edit of the
    // command.
    EXPECT_FALSE(Editor->FSomeParameterChanged);
    f->Button_OKClick();
    QApplication::processEvents();
    EXPECT_TRUE(c->Settings() == before);
}

TEST_F(LoadObjectKindPagesTest, ACommandWithEveryKindValueSetOpensAndClosesUnchanged) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    // A reference into the command, so the values are set without passing through the form. The
    // copy for the comparison has to be taken after the last of them.
    S& s = c->EditSettings();
    s.LayoutType = qvltText;
    s.SurfaceFontName = QStringLiteral("DejaVu Sans Mono");
    s.SurfaceFontHeight = 31;
    s.SurfaceFontPitch = fpFixed;
    s.SurfaceFontStyle = fsItalic | fsUnderline;
    s.SurfaceFontScalingType = 10;
    s.SurfaceFontTextAlignment_X = sfaxLeftAligned;
    s.SurfaceFontTextAlignment_Y = sfayBottomAlignedComplete;
    // This and the next two numbers are hard to show in a short text. If closing with OK read them
    // back from rounded edit texts, the exact comparison at the end would fail.
    s.SurfaceFont_MaxLineWidth = 0.3333333f;
    s.SurfaceFont_CharacterSpacing = 0.12345f;
    s.SurfaceFont3DDepth = 0.0000001f;
    s.SurfaceFont_XMLTagList = QStringLiteral("News.Title");
    s.SurfaceFont_TextSourceFileNameURL = QStringLiteral("http://example.invalid/news.xml");
    s.ThreeDeeModelTexCalcOp = {tcoYZ, tcoXY, tcoNone};
    s.ThreeDeeModelFile_Blend = {QStringLiteral("/m/a.x"), QStringLiteral("/m/b.x"), QStringLiteral("/m/c.x"),
                                 QStringLiteral("/m/d.x")};
    s.ZImageFile = QStringLiteral("/show/Depth.PNG");
    // A form of another kind than the list offers.
    s.ImageForm = 22;
    s.ImageTouchFromOutside = true;
    s.CommentColor = 0x123456;
    const S before = c->Settings();
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Edit_Text_Font->text(), QStringLiteral("DejaVu Sans Mono 31 [Italic, Underline]"));
    EXPECT_EQ(f->SpinEdit_3DModel_Blend_Count->value(), 4);
    // No row matches form 22, so the list shows no selection. OK must then keep 22 and not store a
    // value taken from the empty selection.
    EXPECT_EQ(f->ComboBox_BasicForm->currentIndex(), -1);
    f->Button_OKClick();
    QApplication::processEvents();
    EXPECT_FALSE(Editor->FSomeParameterChanged);
    EXPECT_TRUE(c->Settings() == before);
}

TEST_F(LoadObjectKindPagesTest, TheFontPageListsTheCharactersTheFontHas) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->EditSettings().SurfaceFontName = FixtureFont;
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    // The title carries two numbers the test relies on: the first is the count of characters, the
    // second the count of ranges, which must equal the number of lines in the memo.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Font-characters: (\\d+) total \\(in (\\d+) ranges\\)$"))
                                          .match(f->GroupBox_Text_Characters->title());
    ASSERT_TRUE(m.hasMatch()) << f->GroupBox_Text_Characters->title().toStdString();
    // Each range takes one line, so this split is only right while no listed character is itself a
    // line break.
    const QStringList lines = f->Memo_TextCharacters->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), m.captured(2).toInt());
    // The printable ASCII letters are one range, each followed by a blank.
    QString ascii;
    for (char16_t ch = 0x20; ch <= 0x7E; ++ch)
        ascii += QChar(ch) + QLatin1Char(' ');
    // Compares a whole line: 95 characters from the blank to the tilde, 190 with the blanks
    // between and after them. A range that started earlier or ran on past 0x7E would not match.
    EXPECT_TRUE(lines.contains(ascii));
    // Every listed character is one the font has; the count is theirs.
    const QRawFont raw(FixtureFont, 12);
    ASSERT_TRUE(raw.isValid());
    // Characters stand at the even positions of a line and their blanks at the odd ones, so the
    // loop steps by two: a line of four units such as "A B " counts as two characters.
    int listed = 0;
    for (const QString& line : lines)
        for (int i = 0; i + 1 < line.size(); i += 2, ++listed)
            ASSERT_TRUE(raw.supportsCharacter(line[i])) << std::hex << int(line[i].unicode());
    // The count holds the characters that break lines, which the list
    // leaves out so that each range stays one line.
    int breaks = 0;
    // Qt's plain text gives the line and paragraph separators back as newlines, so listing one
    // would split its range over two lines and upset both counts.
    for (const char16_t code : {u'\0', u'\n', u'\r', u'\u2028', u'\u2029'})
        breaks += raw.supportsCharacter(QChar(code)) ? 1 : 0;
    EXPECT_GT(breaks, 0) << "the face has no line-breaking character to leave out";
    EXPECT_EQ(listed + breaks, m.captured(1).toInt());
    EXPECT_FALSE(f->Memo_TextCharacters->toPlainText().contains(QChar(0x4E00))) << "no CJK in the face";
    f->Button_OKClick();
}

TEST_F(LoadObjectKindPagesTest, ADoubleClickOnAFileBoxShowsAnExistingFileInTheExplorer) {
    const QString picture = Folder(QStringLiteral("pictures")) + QStringLiteral("/sky.png");
    QImage(8, 8, QImage::Format_RGB32).save(picture);
    QStringList shown;
    // Records the files in place of opening an explorer window. The function holds a reference to
    // the local list, so it has to be removed before the test ends.
    CommandEditor_ShowFileInExplorer() = [&](const QString& File) { shown << File; };
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->SetImageFile(0, picture);
    // The name has a picture's ending but no file behind it, so only the file's absence can keep
    // it from being shown.
    c->SetZImageFile(picture + QStringLiteral(".missing.png"));
    c->SetShaderMaskCount(1);
    c->ShaderMasks(0)->ImageInfos.AlphaFileName = picture;
    const QString effect = Folder(QStringLiteral("effects")) + QStringLiteral("/glow.fx");
    {
        // The inner block closes the file at its end, so the effect's text is written out before
        // the command is given the name.
        QFile file(effect);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("technique T {}\n");
    }
    c->SetShaderFile(effect);
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    // Clicks four pixels from the left edge at half height, which lands in the text part of the
    // box and clear of its border.
    const auto doubleClick = [](QWidget* W) { QTest::mouseDClick(W, Qt::LeftButton, {}, QPoint(4, W->height() / 2)); };
    doubleClick(f->Edit_Imagefile);
    doubleClick(f->Edit_ZImagefile);
    ASSERT_EQ(f->ShaderMaskEditorFrames.size(), 1u);
    doubleClick(f->ShaderMaskEditorFrames[0]->Edit_MaskAlphafile);
    // The effect file's box is an editable list.
    ASSERT_EQ(f->ComboBox_Shaderfile->currentText(), effect);
    // The click goes to the line edit inside the list, because that child widget receives the
    // mouse events over the text.
    doubleClick(f->ComboBox_Shaderfile->lineEdit());
    // Four double clicks give three entries, in the order of the clicks: the image, the mask's
    // alpha file and the effect. The missing depth image between the first two adds none.
    EXPECT_EQ(shown, QStringList({picture, picture, effect})) << "a missing file is shown nowhere";
    CommandEditor_ShowFileInExplorer() = nullptr;
    f->Button_OKClick();
}

TEST_F(LoadObjectKindPagesTest, TheShaderMaskFrameBrowsesForItsAlphaFileAndTellsItsSmallestMipmap) {
    TQuovantaObjectLoadObjectCommand* c = Add(2);
    c->SetShaderMaskCount(1);
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->ShaderMaskEditorFrames.size(), 1u);
    TFrame_SingleShaderMaskEditor* frame = f->ShaderMaskEditorFrames[0];
    QString chosen;
    // Holds a reference to the chosen name, so each pass of the loop only changes that string to
    // alter the answer of the dialog.
    f->OpenImageDialog = [&](const QString&) { return chosen; };
    // The refused name comes first, while the alpha file is still empty. After the picture, a
    // refusal would leave that picture's name and not the empty one expected here.
    for (const auto& [file, taken] : {std::pair{"notes.txt", false}, std::pair{"/show/alpha.png", true}}) {
        chosen = QLatin1String(file);
        frame->Button_MaskAlphafileBrowse->click();
        // The browse result is read from the form's working copy. The command itself receives it
        // only with the update further down.
        EXPECT_EQ(f->Copy.New_ShaderMasks[0].ImageInfos.AlphaFileName, taken ? chosen : QString()) << file;
    }
    f->Copy.New_ShaderMasks[0].ImageTextureSize_Index = 9;
    f->Copy.New_ShaderMasks[0].ImageMipmapCount = 4;
    // The two values were written to the copy without touching a control, so the form has to be
    // told to show itself anew before the label can be read.
    f->Alles_Anzeigen();
    EXPECT_EQ(frame->Label_MaskMipmapInfos->text(), QStringLiteral(" 64 x 64"));
    f->UpdateToProject();
    QApplication::processEvents();
    EXPECT_EQ(c->ShaderMasks(0)->ImageInfos.AlphaFileName, QStringLiteral("/show/alpha.png"));
    f->Button_OKClick();
}

TEST_F(LoadObjectKindPagesTest, TheEffectTargetTakesTheImagesMaximumSizeWithoutAPicture) {
    TQuovantaObjectLoadObjectCommand* edited = Add(2);
    TQuovantaObjectLoadObjectCommand* other = Add(3);
    // Only the edited command gets a maximum size, and neither is given an image file. The sides
    // differ, so swapped width and height would be noticed.
    edited->EditSettings().ImageData[0].ImageInfos.MaxWidth = 800;
    edited->EditSettings().ImageData[0].ImageInfos.MaxHeight = 450;
    TForm* f = Open(edited, {edited, other});
    ASSERT_NE(f, nullptr);
    Box(f, "CheckBox_Selected_ShaderRendertarget0")->setChecked(true);
    f->findChild<QPushButton*>(QStringLiteral("Button_FitShaderRendertargetSizeToImageSize"))->click();
    f->UpdateToProject();
    QApplication::processEvents();
    // The other command has no such size of its own here, so its 800 x 450 can only have come from
    // the edited one through the ticked box. The address in the message tells which of the two
    // failed.
    for (TQuovantaObjectLoadObjectCommand* c : {edited, other}) {
        EXPECT_EQ(c->Settings().ShaderRendertargetData.SizeX, 800) << c->Address();
        EXPECT_EQ(c->Settings().ShaderRendertargetData.SizeY, 450) << c->Address();
    }
    f->Button_OKClick();
}

} // namespace
