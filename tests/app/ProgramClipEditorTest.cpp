// The program started in this process and worked as the operator works it:
// a project opened from the menu starts locked, "Unlock: Editing and
// playback" from the Edit menu opens it for editing, and a double-click on a
// clip of a generated video file opens the clip's editor, whose "Codecs"
// page names the reader and the splitter the clip's pipeline used.

#include "audio/forms/WaveReferenceCommandEditor_DLG.h"
#include "media/forms/ZRL_DSFilterConfiguration_FileSource_Frame.h"
#include "support/MediaClips.h"
#include "support/ProgramFixture.h"
#include "timeline/forms/CustomSpurControl.h"

#include <QComboBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace marlith {
namespace programclipeditor {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

class TProgramClipEditorTest : public test::TProgramTest {};

TEST_F(TProgramClipEditorTest, UnlockedFromTheMenuAClipsEditorShowsTheElementsItsPipelineUsed) {
    // A Matroska clip of a test picture and a tone.
    const QString folder = ShowFolder(QStringLiteral("clipeditor"));
    const QString clip = folder + QStringLiteral("/picture and tone.mkv");
    test::TClipRecipe recipe;
    recipe.Frames = 50;
    QString error;
    ASSERT_TRUE(test::MakeMediaClip(clip, recipe, &error)) << error.toStdString();
    const QString project = folder + QStringLiteral("/Clip Show.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second, {{QStringLiteral("TWaveSpurControl"), 80}},
                                                  {TProgramHarness::WaveClipCommand(clip, 2 * Second, 2 * Second)}));
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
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

} // namespace programclipeditor
} // namespace marlith
