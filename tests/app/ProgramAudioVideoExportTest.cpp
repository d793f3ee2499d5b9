// The running program exports its show from the Project menu: a project of
// two generated wave clips on two addresses, the timeline's area marked, the
// window "Audio / Video export..." opened from "Export to audio-/video
// file..." and GO pressed. ffprobe and ffmpeg judge the WAV and the AVI it
// writes: the streams, the length, the sound against the clips as the offline
// mix plays them, and the pictures against the renderer's own read-back.

#include "audio/WaveMixer.h"
#include "export/forms/TrackbounceToAVI_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "support/FfmpegTools.h"
#include "support/ProgramFixture.h"
#include "support/WavFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace marlith {
namespace programavexport {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int Width = 640, Height = 360;

class TProgramAudioVideoExportTest : public test::TProgramTest {
protected:
    // Clip A (address 0) plays from 0.2 s to 1.2 s, clip B (address 1) from
    // 1.4 s to 2.4 s: where one plays the mix is that clip alone.
    struct TClip {
        int64_t Start = 0, Duration = Second;
        std::vector<int16_t> Frames;
    };

    void MakeShow() {
        TWaveMixer* mixer = Harness.Program().WaveMixer();
        ASSERT_NE(mixer, nullptr);
        Rate = mixer->WaveFormatEx().SampleRate;
        ASSERT_GT(Rate, 0);
        const QString folder = ShowFolder(QStringLiteral("avexport"));
        Folder = folder;
        QList<QStringList> commands;
        for (int k = 0; k < 2; ++k) {
            TClip& c = Clips[k];
            c.Start = k == 0 ? 2 * Second / 10 : 14 * Second / 10;
            const int64_t frames = int64_t(Rate) * c.Duration / Second;
            c.Frames.resize(size_t(frames * 2));
            for (int64_t i = 0; i < frames; ++i) {
                c.Frames[size_t(2 * i)] = int16_t(std::lround((6000 + 3000 * k) * std::sin(0.011 * (k + 1) * i)));
                c.Frames[size_t(2 * i + 1)] = int16_t(std::lround((5000 + 2000 * k) * std::sin(0.023 * (k + 1) * i)));
            }
            const QString file = folder + QStringLiteral("/clip%1.wav").arg(k);
            ASSERT_TRUE(test::WriteWavFile(
                file, QByteArray(reinterpret_cast<const char*>(c.Frames.data()), qsizetype(c.Frames.size() * 2)), 2,
                Rate, 16));
            commands << TProgramHarness::WaveClipCommand(file, c.Start, c.Duration, k);
        }
        const QString project = folder + QStringLiteral("/Export.KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(
            project, 60 * Second, {{QStringLiteral("TWaveSpurControl"), 80}, {QStringLiteral("TWaveSpurControl"), 80}},
            {commands[0], commands[1]}));
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
        TMehrSpurControl* timeline = Timeline();
        ASSERT_NE(timeline, nullptr);
        timeline->SetAreaStart(AreaStart);
        timeline->SetAreaStop(AreaStop);
    }

    // The offline mix at sample frame n of the project, channel c.
    int16_t Mixed(int64_t n, int c) const {
        for (const TClip& clip : Clips) {
            const int64_t i = n - int64_t(Rate) * clip.Start / Second;
            if (i >= 0 && i < int64_t(clip.Frames.size() / 2))
                return clip.Frames[size_t(2 * i + c)];
        }
        return 0;
    }

    // The export window opened from the Project menu.
    TForm_TrackbounceToAVI_DLG* OpenExportWindow() {
        QAction* entry = Entry("Action_Project_Export_ProjectAsAVIfile");
        EXPECT_NE(entry, nullptr) << "the Project menu's entry";
        if (!entry)
            return nullptr;
        EXPECT_TRUE(entry->isEnabled());
        if (!TTrackbounceToAVIDialog::Form())
            entry->trigger();
        TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() != nullptr; }, 10000);
        return TTrackbounceToAVIDialog::Form();
    }

    // What the window's run told, newest first: why a run did not finish.
    static std::string RunInfo(const TForm_TrackbounceToAVI_DLG& Form) {
        std::string text;
        for (int i = 0; i < Form.ListBox_EscapeInfo->count(); ++i)
            text += Form.ListBox_EscapeInfo->item(i)->text().toStdString() + "\n";
        return text;
    }

    // Every sample of the file's area against the mix; the largest difference.
    int WorstSoundDifference(const QString& File) const {
        const std::vector<int16_t> sound = test::FfmpegDecodedSound(File, Rate);
        const int64_t first = int64_t(Rate) * AreaStart / Second;
        const int64_t count = int64_t(Rate) * (AreaStop - AreaStart) / Second;
        EXPECT_EQ(int64_t(sound.size()), 2 * count);
        int worst = 0;
        for (int64_t k = 0; k < count && 2 * k + 1 < int64_t(sound.size()); ++k)
            for (int ch = 0; ch < 2; ++ch)
                worst = std::max(worst, std::abs(int(sound[size_t(2 * k + ch)]) - int(Mixed(first + k, ch))));
        return worst;
    }

    const int64_t AreaStart = Second / 2, AreaStop = Second / 2 + 2 * Second;
    int Rate = 0;
    QString Folder;
    TClip Clips[2];
};

TEST_F(TProgramAudioVideoExportTest, TheProjectMenusExportWritesAWavAndAnAviOfTheArea) {
    ASSERT_NO_FATAL_FAILURE(MakeShow());
    TZRL_D3D_Renderer* renderer = Harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    // A picture that is not black: what arrives in the file is what the
    // renderer shows, its colours in their places.
    const D3DCOLORVALUE background{0.8f, 0.4f, 0.1f, 1.0f};
    // The background comes from the global track, as the operator sets it:
    // the scene manager's global device fades it into the status record the
    // scene pass clears with.
    {
        TCommandListmanager* commands = Harness.Program().MediaManager()->CommandListManager();
        ASSERT_NE(commands, nullptr);
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        auto* c = NewCommand<TQuovantaGlobalFadeBackgroundColorCommand>(commands);
        c->SetAddress(0);
        c->SetStartZeit(0);
        c->SetDauer(0);
        c->SetValue(0, background.r);
        c->SetValue(1, background.g);
        c->SetValue(2, background.b);
        commands->UpdateLists(true, true);
        commands->ForceRecalcAllCommandPositions();
        commands->UpdateLists(true, true);
        commands->SetCommandsAddressesChanged(true);
    }
    // The renderer's start-up logo fades out within its first 10 s.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; }, 30000));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    // The stopped show's status line is drawn on the output but left out of
    // the exported frames: off, so that the read-back after a run shows
    // what the frames show.
    ASSERT_NE(Harness.Program().QuovantaManager(), nullptr);
    Harness.Program().QuovantaManager()->SetDisplay_PlayStatus(false);

    TForm_TrackbounceToAVI_DLG* form = OpenExportWindow();
    ASSERT_NE(form, nullptr) << "the export window did not open";
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Audio / Video export..."));
    EXPECT_EQ(form->Position_Start, AreaStart);
    EXPECT_EQ(form->Position_Stop, AreaStop);

    {
        SCOPED_TRACE("WAV");
        form->SetTechnique(TExportTechnique::DS_WAV);
        form->CheckBox_IncludeAudio->setChecked(true);
        form->Edit_AVI_Filename->setText(Folder + QStringLiteral("/show.wav"));
        form->Button_OK->click();
        ASSERT_EQ(form->LastResult(), TAVExportResult::Finished) << RunInfo(*form);
        const QString file = Folder + QStringLiteral("/show.wav");
        EXPECT_EQ(test::FfprobeValues(file, {QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,channels")}),
                  QStringLiteral("pcm_s16le\n2"));
        EXPECT_NEAR(test::FfprobeValues(file, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")}).toDouble(), 2.0,
                    0.001);
        EXPECT_LE(WorstSoundDifference(file), 1);
        EXPECT_EQ(gmm->GetPlayPosition(), AreaStart);
        EXPECT_TRUE(gmm->IsOnline_SoundSystem());
    }
    {
        SCOPED_TRACE("AVI of uncompressed pictures and sound");
        form->SetTechnique(TExportTechnique::DS_AVI);
        form->CheckBox_IncludeAudio->setChecked(true);
        form->CheckBox_IncludeVideo->setChecked(true);
        form->ComboBox_DS_VideoCodec->setCurrentIndex(0); // none, uncompressed
        form->ComboBox_VideoSize->setCurrentText(QStringLiteral("640x360"));
        form->CheckBox_AlignVideoSize->setChecked(false);
        form->MouseUpDownEdit_Framerate->setValue(25);
        form->Edit_AVI_Filename->setText(Folder + QStringLiteral("/show.avi"));
        form->Button_OK->click();
        ASSERT_EQ(form->LastResult(), TAVExportResult::Finished)
            << form->LastFileName().toStdString() << "\n" << RunInfo(*form);
        const QString file = Folder + QStringLiteral("/show.avi");
        EXPECT_EQ(test::FfprobeValues(file, {QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name")}),
                  QStringLiteral("rawvideo\npcm_s16le"));
        EXPECT_EQ(test::FfprobeValues(file, {QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                               QStringLiteral("stream=width,height")}),
                  QStringLiteral("640\n360"));
        EXPECT_NEAR(test::FfprobeValues(file, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")}).toDouble(), 2.0,
                    0.04);
        EXPECT_EQ(test::FfprobeValues(file, {QStringLiteral("-count_frames"), QStringLiteral("-select_streams"),
                               QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                               QStringLiteral("stream=nb_read_frames")}),
                  QStringLiteral("50"));
        EXPECT_LE(WorstSoundDifference(file), 1);
        // The renderer's read-back of the same scene, pixel for pixel.
        TZRL_D3D_Renderer::TZRL_CaptureImage image;
        ASSERT_TRUE(renderer->GetCurrentRenderTargetData(image, QSize(Width, Height), D3DFMT_X8R8G8B8, false, false,
                                                         false));
        ASSERT_EQ(image.Height, uint32_t(Height));
        for (int k : {0, 49}) {
            const QByteArray decoded = test::FfmpegDecodedFrame(file, k);
            ASSERT_EQ(decoded.size(), Width * Height * 4) << "frame " << k;
            int differing = 0;
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                    differing += std::memcmp(decoded.constData() + (y * Width + x) * 4,
                                             image.Data.data() + size_t(y) * image.Pitch + size_t(x) * 4, 3) != 0;
            EXPECT_EQ(differing, 0) << "frame " << k;
        }
        // The show's colour in the middle of the picture: red in its place.
        const QByteArray first = test::FfmpegDecodedFrame(file, 0);
        ASSERT_EQ(first.size(), Width * Height * 4);
        const int middle = (Height / 2 * Width + Width / 2) * 4;
        EXPECT_EQ(uint8_t(first[middle + 2]), uint8_t(std::lround(0.8 * 255))) << "red";
        EXPECT_EQ(uint8_t(first[middle]), uint8_t(std::lround(0.1 * 255))) << "blue";
        EXPECT_EQ(gmm->GetPlayPosition(), AreaStart);
        EXPECT_TRUE(gmm->IsOnline_SoundSystem());
        EXPECT_FALSE(renderer->WaitFor_UpdatedAndWaiting_Event());
    }
    {
        SCOPED_TRACE("closing the window while a minute of pictures is exported");
        form->Position_Stop = AreaStart + 60 * Second;
        form->Edit_AVI_Filename->setText(Folder + QStringLiteral("/closed.avi"));
        QTimer::singleShot(300, form, [form] { form->close(); });
        form->Button_OK->click();
        EXPECT_EQ(form->LastResult(), TAVExportResult::UserBreak);
        EXPECT_EQ(TTrackbounceToAVIDialog::Form(), form) << "the window stays open";
        EXPECT_FALSE(form->ListBox_EscapeInfo->findItems(QStringLiteral("User-break!"), Qt::MatchContains).isEmpty());
        EXPECT_EQ(gmm->GetPlayPosition(), AreaStart);
        EXPECT_TRUE(gmm->IsOnline_SoundSystem());
        EXPECT_FALSE(renderer->WaitFor_UpdatedAndWaiting_Event());
        EXPECT_EQ(renderer->FrameByFramePlayPosition.load(), -1);
        EXPECT_TRUE(renderer->Presenting());
    }
    form->close();
    EXPECT_TRUE(TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() == nullptr; }, 5000));
    // The menu opens it again.
    TForm_TrackbounceToAVI_DLG* again = OpenExportWindow();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    again->close();
}

} // namespace programavexport
} // namespace marlith
