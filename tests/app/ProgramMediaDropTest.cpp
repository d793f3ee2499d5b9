// Files without sound the wave track could play, dropped on it in the
// program started in this process: nothing is inserted, and the status bar
// and the hint window say why.

#include "audio/WaveCommands.h"
#include "audio/forms/WaveSpurControl.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/tools/Form_HintText.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "support/MediaClips.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <gtest/gtest.h>

namespace marlith {
namespace programmediadrop {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

int WaveClipCount(TGlobalMediaManager* Gmm) {
    int count = 0;
    TCommandListmanager* m = Gmm ? Gmm->CommandListManager() : nullptr;
    if (!m)
        return 0;
    TCommandsSearchStruct s;
    for (TCustomCommand* c = m->FindFirstCommand(s); c; c = m->FindNextCommand(s))
        if (dynamic_cast<TWaveReferenceCommand*>(c) && !c->CommandDeleted())
            ++count;
    return count;
}

class TProgramMediaDropTest : public test::TProgramTest {};

TEST_F(TProgramMediaDropTest, AFileWithoutPlayableSoundIsRefusedWithAReason) {
    const QString folder = ShowFolder(QStringLiteral("mediadrop"));
    // Not media at all, though named as a sound file.
    const QString notMedia = folder + QStringLiteral("/notes.wav");
    {
        QFile f(notMedia);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("These are the notes of the show, not its sound.\n");
    }
    // A clip of pictures only.
    const QString picturesOnly = folder + QStringLiteral("/pictures.mkv");
    test::TClipRecipe recipe;
    recipe.Audio = false;
    QString error;
    ASSERT_TRUE(test::MakeMediaClip(picturesOnly, recipe, &error)) << error.toStdString();

    const QString project = folder + QStringLiteral("/Drops.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(
        TProgramHarness::WriteProjectFile(project, 60 * Second, {{QStringLiteral("TWaveSpurControl"), 80}}, {}));
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TWaveSpurControl* track = UnlockedTrack<TWaveSpurControl>();
    ASSERT_NE(track, nullptr);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();

    for (const QString& file : {notMedia, picturesOnly}) {
        SCOPED_TRACE(file.toStdString());
        TProgramHarness::DropFileOn(track, QPoint(track->width() / 4, track->height() / 2), file);
        EXPECT_EQ(WaveClipCount(gmm), 0) << "a clip was inserted";
        const QString said = QStringLiteral("holds no audio stream");
        EXPECT_TRUE(Main->StatusPanel_Hint()->text().contains(said) &&
                    Main->StatusPanel_Hint()->text().contains(QFileInfo(file).fileName()))
            << "status bar: " << Main->StatusPanel_Hint()->text().toStdString();
        ASSERT_NE(Main->HintWindow(), nullptr);
        EXPECT_TRUE(Main->HintWindow()->NextHintText().contains(said) ||
                    Main->HintWindow()->ActualHintText().contains(said))
            << "hint window: " << Main->HintWindow()->NextHintText().toStdString();
    }
}

} // namespace programmediadrop
} // namespace marlith
