// The program started in this process and worked as the operator works it:
// a project opened from the menu starts locked, "Unlock: Editing and
// playback" from the Edit menu opens it for editing, and a double-click on a
// clip of a generated video file opens the clip's editor, whose "Codecs"
// page names the reader and the splitter the clip's pipeline used, and whose
// number fields refuse a text that is no number and say so.

#include "audio/WaveCommands.h"
#include "audio/forms/WaveReferenceCommandEditor_DLG.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_DSFilterConfiguration_FileSource_Frame.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "support/BoxRecorder.h"
#include "support/MediaClips.h"
#include "support/ProgramFixture.h"
#include "timeline/forms/CustomSpurControl.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace marlith {
namespace programclipeditor {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

class TProgramClipEditorTest : public test::TProgramTest {
protected:
    // The show of one Matroska clip of a test picture and a tone at 2 s on
    // a wave track, opened from the menu and unlocked from the Edit menu;
    // a double-click on the clip opens its editor.
    void OpenClipEditor();

    QString Project;
    TForm_WaveReferenceCommandEditor* Editor = nullptr;
};

void TProgramClipEditorTest::OpenClipEditor() {
    // A Matroska clip of a test picture and a tone.
    const QString folder = ShowFolder(QStringLiteral("clipeditor"));
    const QString clip = folder + QStringLiteral("/picture and tone.mkv");
    test::TClipRecipe recipe;
    recipe.Frames = 50;
    QString error;
    ASSERT_TRUE(test::MakeMediaClip(clip, recipe, &error)) << error.toStdString();
    Project = folder + QStringLiteral("/Clip Show.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(Project, 60 * Second, {{QStringLiteral("TWaveSpurControl"), 80}},
                                                  {TProgramHarness::WaveClipCommand(clip, 2 * Second, 2 * Second)}));
    ASSERT_TRUE(Harness.OpenProjectFromMenu(Project, error)) << error.toStdString();
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    ASSERT_EQ(timeline->GetTrackCount(), 1);
    EXPECT_EQ(timeline->SpurBearbeitungsModus(), SBM_Locked) << "an opened project starts locked";

    // "Unlock: Editing and playback" from the Edit menu.
    QAction* unlock = Entry("Action_EditMode_UnLock");
    ASSERT_NE(unlock, nullptr);
    EXPECT_EQ(unlock->text(), QStringLiteral("Unlock: Editing and playback"));
    ASSERT_TRUE(unlock->isEnabled()) << "the unlock entry is disabled for the open project";
    unlock->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return timeline->SpurBearbeitungsModus() == SBM_Normal; }, 10000))
        << "still locked after the unlock entry (mode " << int(timeline->SpurBearbeitungsModus()) << ")";
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !unlock->isEnabled(); }, 10000))
        << "the unlock entry is still offered once unlocked";

    // A double-click in the middle of the clip, the mouse having come to it
    // (the clip under the mouse is the one a double-click edits).
    TCustomSpurControl* track = timeline->Tracks(0);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return track->isVisible() && track->width() > 0; }, 10000));
    const QPoint at(track->PositionToPixel(int64_t(3 * Second), false), track->height() / 2);
    ASSERT_GT(at.x(), 0);
    ASSERT_LT(at.x(), track->width());
    QTest::mouseMove(track, at);
    TProgramHarness::RunFor(200);
    QTest::mouseDClick(track, Qt::LeftButton, Qt::NoModifier, at);
    TForm_WaveReferenceCommandEditor* editor = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return (editor = OpenWindow<TForm_WaveReferenceCommandEditor>()) != nullptr; }, 10000))
        << "the double-click opened no clip editor";
    Editor = editor;
}

TEST_F(TProgramClipEditorTest, UnlockedFromTheMenuAClipsEditorShowsTheElementsItsPipelineUsed) {
    ASSERT_NO_FATAL_FAILURE(OpenClipEditor());
    TForm_WaveReferenceCommandEditor* editor = Editor;

    // Its "Codecs" page: the reader and the splitter the clip's pipeline used.
    QTabWidget* pages = editor->PageControl_Editor;
    ASSERT_NE(pages, nullptr);
    const int codecsPage = pages->indexOf(editor->PageControl_StreamingMediaFile_FilterSettings);
    ASSERT_GE(codecsPage, 0);
    EXPECT_EQ(pages->tabText(codecsPage), QStringLiteral("Codecs"));
    pages->setCurrentIndex(codecsPage);
    TFrame_ZRL_DSFilterConfiguration_FileSource* codecs = editor->Frame_ZRL_DSFilterConfiguration_FileSource;
    ASSERT_NE(codecs, nullptr);
    QComboBox* reader = codecs->ComboBox_StreamingMediaFile_FilterSource;
    QComboBox* splitter = codecs->ComboBox_StreamingMediaFile_FilterSource_Second;
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return reader->currentText() == QLatin1String("- Used: filesrc") &&
                   splitter->currentText() == QLatin1String("- Used: matroskademux");
        },
        20000))
        << reader->currentText().toStdString() << " / " << splitter->currentText().toStdString();
    EXPECT_TRUE(reader->isVisible());
    EXPECT_TRUE(splitter->isVisible());
    editor->close();
}

// Typed into a fade time of the clip's editor and taken with Enter, or into
// a cell of its channel mixer: a text that is no time or number keeps the
// clip's value, the field shows that value again and the operator is told
// once (not at each key); a time then typed and OK reach the clip.
TEST_F(TProgramClipEditorTest, AClipEditorsFadeTimeOrMixerFactorThatIsNoNumberIsRefusedAndTold) {
    ASSERT_NO_FATAL_FAILURE(OpenClipEditor());
    TForm_WaveReferenceCommandEditor* editor = Editor;
    auto* clip = dynamic_cast<TWaveReferenceCommand*>(editor->Command());
    ASSERT_NE(clip, nullptr);
    const int32_t guid = clip->CommandGUID();
    const int64_t fadeIn = clip->FadeIn();
    const int64_t fadeOut = clip->FadeOut();
    ASSERT_NE(clip->StreamingMediaDataObject(), nullptr);
    const float factor = clip->StreamingMediaDataObject()->GetAudioChannelMixer_Factor(0, 1);
    auto typeAndEnter = [editor](QLineEdit* Edit, const QString& Text) {
        editor->activateWindow();
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClicks(Edit, Text);
        QTest::keyClick(Edit, Qt::Key_Return);
    };
    struct {
        const char* Name;
        int Page;
        std::function<QString()> Shown;
        std::function<void(const QString&)> Type;
        const char* Typed;
    } const fields[] = {
        {"fade-in", editor->PageControl_Editor->indexOf(editor->TabSheet_streamingMEDIA_PLaybackSettings),
         [editor] { return editor->Edit_FadeIN->text(); },
         [&](const QString& T) { typeAndEnter(editor->Edit_FadeIN, T); }, "ff"},
        {"fade-out", editor->PageControl_Editor->indexOf(editor->TabSheet_streamingMEDIA_PLaybackSettings),
         [editor] { return editor->Edit_FadeOut->text(); },
         [&](const QString& T) { typeAndEnter(editor->Edit_FadeOut, T); }, "1:ff"},
        {"mixer factor", editor->PageControl_Editor->indexOf(editor->TabSheet_streamingMediaFile_Audio),
         [editor] { return editor->StringGrid_AudioChannelMixer->item(1, 2)->text(); },
         [editor](const QString& T) { editor->StringGrid_AudioChannelMixer->item(1, 2)->setText(T); }, "half"},
    };
    test::TBoxRecorder boxes;
    for (const auto& field : fields) {
        SCOPED_TRACE(field.Name);
        ASSERT_GE(field.Page, 0);
        editor->PageControl_Editor->setCurrentIndex(field.Page);
        TProgramHarness::RunFor(100);
        const QString shown = field.Shown();
        boxes.Clear();
        field.Type(QLatin1String(field.Typed));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !boxes.Texts.isEmpty(); }, 5000)) << "not told";
        TProgramHarness::RunFor(100);
        ASSERT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(boxes.Texts.front().startsWith(QLatin1Char('\'') + QLatin1String(field.Typed) + QLatin1Char('\'')))
            << boxes.Texts.front().toStdString();
        EXPECT_EQ(field.Shown(), shown) << "the field does not show the value kept";
        ASSERT_TRUE(editor->isVisible());
    }

    // A time is taken; OK writes it and leaves the refused values as they were.
    editor->PageControl_Editor->setCurrentWidget(editor->TabSheet_streamingMEDIA_PLaybackSettings);
    boxes.Clear();
    typeAndEnter(editor->Edit_FadeIN, QStringLiteral("0:00:01.500"));
    TProgramHarness::RunFor(100);
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(QLatin1Char('|')).toStdString();
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    clip = dynamic_cast<TWaveReferenceCommand*>(show->CommandListManager()->CommandByGUID(guid));
    ASSERT_NE(clip, nullptr);
    EXPECT_NE(clip->FadeIn(), fadeIn);
    EXPECT_EQ(clip->FadeIn(), Second * 15 / 10);
    EXPECT_EQ(clip->FadeOut(), fadeOut);
    EXPECT_EQ(clip->StreamingMediaDataObject()->GetAudioChannelMixer_Factor(0, 1), factor);
}

} // namespace programclipeditor
} // namespace marlith
