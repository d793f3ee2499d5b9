// The running program exports its show from the Project menu: a project of
// two generated wave clips on two addresses, the timeline's area marked, the
// window "Audio / Video export..." opened from "Export to audio-/video
// file..." and GO pressed. ffprobe and ffmpeg judge the WAV and the AVI it
// writes: the streams, the length, the sound against the clips as the offline
// mix plays them, and the pictures against the renderer's own read-back.

#include "audio/WaveMixer.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/MessageBox.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "export/forms/TrackbounceToAVI_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "platform/gst/GstPlatform.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "support/AVIExportWindow.h"
#include "support/FfmpegTools.h"
#include "support/ProgramFixture.h"
#include "support/WavFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <cmath>
#include <csignal>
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
        return test::OpenAVIExportWindow(*entry);
    }

    // What the window's run told, newest first: why a run did not finish.
    static std::string RunInfo(const TForm_TrackbounceToAVI_DLG& Form) {
        return test::AVIExportRunInfo(Form);
    }

    // Every sample of the file's area against the mix; the largest difference.
    int WorstSoundDifference(const QString& File) const { return WorstSoundDifference(File, AreaStart, AreaStop); }
    int WorstSoundDifference(const QString& File, int64_t From, int64_t To) const {
        const std::vector<int16_t> sound = test::FfmpegDecodedSound(File, Rate);
        const int64_t first = int64_t(Rate) * From / Second;
        const int64_t count = int64_t(Rate) * (To - From) / Second;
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

// The system ends the program (SIGTERM) while a minute of pictures and sound
// is exported: the run breaks off, and the ordered shutdown runs once the
// run has returned, so that nothing the run works with is freed under it.
TEST_F(TProgramAudioVideoExportTest, TheSystemsEndDuringAnExportWaitsForTheRunToBreakOff) {
    ASSERT_NO_FATAL_FAILURE(MakeShow());
    TZRL_D3D_Renderer* renderer = Harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000));
    TForm_TrackbounceToAVI_DLG* form = OpenExportWindow();
    ASSERT_NE(form, nullptr);
    form->SetTechnique(TExportTechnique::DS_AVI);
    form->CheckBox_IncludeAudio->setChecked(true);
    form->CheckBox_IncludeVideo->setChecked(true);
    form->ComboBox_DS_VideoCodec->setCurrentIndex(0);
    form->ComboBox_VideoSize->setCurrentText(QStringLiteral("640x360"));
    form->Position_Stop = AreaStart + 60 * Second;
    form->Edit_AVI_Filename->setText(Folder + QStringLiteral("/ended.avi"));
    TApplicationClose* close = InstalledApplicationClose();
    ASSERT_NE(close, nullptr);
    bool doneDuringRun = true;
    QTimer::singleShot(500, form, [] { std::raise(SIGTERM); });
    form->Button_OK->click();
    doneDuringRun = close->ShutdownDone();
    EXPECT_NE(form->LastResult(), TAVExportResult::Finished);
    EXPECT_FALSE(doneDuringRun) << "the shutdown ran inside the export";
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return close->ShutdownDone(); }, 60000))
        << "the program did not end after the export broke off";
}

// The sample format chosen beside "Adjust" is what the mixer delivers and
// the file holds: the WAV header says it, ffprobe and GStreamer read it, and
// the sound is the mix; an AVI takes it uncompressed where the container
// holds it and the run refuses float, which an AVI cannot hold, leaving the
// target as it was. The project's format is the mixer's again after each run.
TEST_F(TProgramAudioVideoExportTest, TheChosenSampleFormatIsWrittenIntoTheFile) {
    ASSERT_NO_FATAL_FAILURE(MakeShow());
    TWaveMixer* mixer = Harness.Program().WaveMixer();
    const TZRL_AudioBitsPerSampleFormat projectFormat = mixer->BitsPerSampleFormat();
    TForm_TrackbounceToAVI_DLG* form = OpenExportWindow();
    ASSERT_NE(form, nullptr);
    form->CheckBox_AdjustAudioSettings->setChecked(true);
    form->ComboBox_Audio_ChannelMixingMode->setCurrentIndex(0);
    form->CheckBox_IncludeAudio->setChecked(true);
    const struct {
        const char* Item;
        const char* Codec;
        const char* GstFormat;
        int Bits;
        uint32_t SubFormat; // 1 PCM, 3 IEEE float
    } cases[] = {{"int16", "pcm_s16le", "S16LE", 16, 1},
                 {"int24", "pcm_s24le", "S24LE", 24, 1},
                 {"int32", "pcm_s32le", "S32LE", 32, 1},
                 {"float32", "pcm_f32le", "F32LE", 32, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Item);
        form->SetTechnique(TExportTechnique::DS_WAV);
        const int item = form->ComboBox_Audio_SampleFormat->findText(QLatin1String(c.Item));
        ASSERT_GE(item, 0);
        form->ComboBox_Audio_SampleFormat->setCurrentIndex(item);
        const QString file = Folder + QStringLiteral("/format_%1.wav").arg(QLatin1String(c.Item));
        form->Edit_AVI_Filename->setText(file);
        form->Button_OK->click();
        ASSERT_EQ(form->LastResult(), TAVExportResult::Finished) << RunInfo(*form);
        EXPECT_EQ(mixer->BitsPerSampleFormat(), projectFormat);

        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray header = f.read(68);
        ASSERT_EQ(header.size(), 68);
        const auto* h = reinterpret_cast<const uchar*>(header.constData());
        ASSERT_EQ(header.mid(12, 4), QByteArray("fmt "));
        const uint16_t tag = qFromLittleEndian<uint16_t>(h + 20);
        EXPECT_EQ(qFromLittleEndian<uint16_t>(h + 22), 2);
        EXPECT_EQ(qFromLittleEndian<uint16_t>(h + 32), 2 * c.Bits / 8) << "block align";
        EXPECT_EQ(qFromLittleEndian<uint16_t>(h + 34), c.Bits) << "bits per sample";
        if (tag == 0xFFFE)
            EXPECT_EQ(qFromLittleEndian<uint32_t>(h + 44), c.SubFormat) << "sub-format";
        else
            EXPECT_EQ(tag, c.SubFormat) << "format tag";

        EXPECT_EQ(test::FfprobeValues(file, {QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name")}),
                  QLatin1String(c.Codec));
        // GStreamer's reader gives the samples in that format, unconverted.
        QString error;
        EXPECT_TRUE(gst::RunPipelineToEnd(QStringLiteral("filesrc location=\"%1\" ! wavparse ! "
                                                         "audio/x-raw,format=%2,channels=2 ! fakesink")
                                              .arg(file, QLatin1String(c.GstFormat)),
                                          20000, &error))
            << error.toStdString();
        EXPECT_LE(WorstSoundDifference(file), 1);
    }
    {
        SCOPED_TRACE("without Adjust: the project's format");
        ASSERT_EQ(projectFormat, abps16bitInt) << "the show's mixer format";
        form->ComboBox_Audio_SampleFormat->setCurrentIndex(form->ComboBox_Audio_SampleFormat->findText("float32"));
        form->CheckBox_AdjustAudioSettings->setChecked(false);
        const QString file = Folder + QStringLiteral("/unadjusted.wav");
        form->Edit_AVI_Filename->setText(file);
        form->Button_OK->click();
        ASSERT_EQ(form->LastResult(), TAVExportResult::Finished) << RunInfo(*form);
        EXPECT_EQ(test::FfprobeValues(file, {QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name")}),
                  QStringLiteral("pcm_s16le"));
        form->CheckBox_AdjustAudioSettings->setChecked(true);
    }
    {
        SCOPED_TRACE("AVI with 24-bit sound");
        form->SetTechnique(TExportTechnique::DS_AVI);
        form->CheckBox_IncludeVideo->setChecked(false);
        form->ComboBox_DS_AudioCodec->setCurrentIndex(0); // none, uncompressed
        form->ComboBox_Audio_SampleFormat->setCurrentIndex(form->ComboBox_Audio_SampleFormat->findText("int24"));
        const QString file = Folder + QStringLiteral("/format24.avi");
        form->Edit_AVI_Filename->setText(file);
        form->Button_OK->click();
        ASSERT_EQ(form->LastResult(), TAVExportResult::Finished) << RunInfo(*form);
        EXPECT_EQ(test::FfprobeValues(file, {QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name")}),
                  QStringLiteral("pcm_s24le"));
        EXPECT_LE(WorstSoundDifference(file), 1);
    }
    {
        SCOPED_TRACE("AVI with float sound");
        form->ComboBox_Audio_SampleFormat->setCurrentIndex(form->ComboBox_Audio_SampleFormat->findText("float32"));
        const QString file = Folder + QStringLiteral("/format24.avi");
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // The operator answers Yes to overwriting the AVI of before.
        static TMessageBoxHookProc program = nullptr;
        program = GetMessageBoxHook();
        SetMessageBoxHook([](const QString& Text, const QString& Caption, uint32_t Flags, int TimeOutMS) {
            return Text.contains(QLatin1String("already exists, overwrite?")) ? IDYES
                   : program ? program(Text, Caption, Flags, TimeOutMS) : IDNO;
        });
        form->Button_OK->click();
        SetMessageBoxHook(program);
        EXPECT_EQ(form->LastResult(), TAVExportResult::Failed) << RunInfo(*form);
        EXPECT_FALSE(form->ListBox_EscapeInfo->findItems(QStringLiteral("takes no"), Qt::MatchContains).isEmpty())
            << RunInfo(*form);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << "the target stays as it was";
        EXPECT_EQ(mixer->BitsPerSampleFormat(), projectFormat);
    }
    // The choice is kept for the next opening.
    form->close();
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() == nullptr; }, 5000));
    TForm_TrackbounceToAVI_DLG* again = OpenExportWindow();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ComboBox_Audio_SampleFormat->currentText(), QStringLiteral("float32"));
    again->close();
}

// The area edits move the timeline's area and follow it, the export renders
// that area, and closing the window gives the timeline its area of before
// only when "Restore" is checked.
TEST_F(TProgramAudioVideoExportTest, TheAreaEditsSetTheExportedAreaAndRestoreGivesTheOldOneBack) {
    ASSERT_NO_FATAL_FAILURE(MakeShow());
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TMehrSpurControl* timeline = Timeline();
    const auto text = [gmm](int64_t P) { return gmm->PositionToTimeStr(P, false); };
    // Types a text into an area edit as the operator does and ends it with Enter.
    const auto type = [](QLineEdit* Edit, const QString& Text) {
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClicks(Edit, Text);
        QTest::keyClick(Edit, Qt::Key_Return);
    };
    TForm_TrackbounceToAVI_DLG* form = OpenExportWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->MouseUpDownEdit_Area_From->text(), text(AreaStart));
    EXPECT_EQ(form->MouseUpDownEdit_Area_To->text(), text(AreaStop));
    EXPECT_EQ(form->MouseUpDownEdit_Area_Length->text(), text(AreaStop - AreaStart));
    EXPECT_FALSE(form->CheckBox_RestoreAreaAfterwards->isChecked());

    const int64_t from = 14 * Second / 10;
    type(form->MouseUpDownEdit_Area_From, text(from));
    EXPECT_EQ(timeline->AreaStart(), from);
    EXPECT_EQ(timeline->AreaStop(), AreaStop);
    EXPECT_EQ(form->MouseUpDownEdit_Area_Length->text(), text(AreaStop - from));
    type(form->MouseUpDownEdit_Area_Length, text(8 * Second / 10));
    EXPECT_EQ(timeline->AreaStop(), from + 8 * Second / 10);
    EXPECT_EQ(form->MouseUpDownEdit_Area_To->text(), text(from + 8 * Second / 10));
    // A text that is no time changes nothing.
    type(form->MouseUpDownEdit_Area_To, QStringLiteral("soon"));
    EXPECT_EQ(timeline->AreaStop(), from + 8 * Second / 10);
    EXPECT_EQ(form->MouseUpDownEdit_Area_To->text(), text(from + 8 * Second / 10));
    // The area moved on the timeline shows in the window.
    const int64_t to = 23 * Second / 10;
    form->Button_OK->setFocus();
    timeline->SetAreaStop(to);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return form->Position_Stop == to; }, 5000));
    EXPECT_EQ(form->MouseUpDownEdit_Area_To->text(), text(to));
    EXPECT_EQ(form->MouseUpDownEdit_Area_Length->text(), text(to - from));

    form->SetTechnique(TExportTechnique::DS_WAV);
    form->CheckBox_IncludeAudio->setChecked(true);
    const QString file = Folder + QStringLiteral("/area.wav");
    form->Edit_AVI_Filename->setText(file);
    form->Button_OK->click();
    ASSERT_EQ(form->LastResult(), TAVExportResult::Finished) << RunInfo(*form);
    EXPECT_NEAR(test::FfprobeValues(file, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")}).toDouble(),
                0.9, 0.001);
    EXPECT_LE(WorstSoundDifference(file, from, to), 1);
    form->close();
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() == nullptr; }, 5000));

    const struct {
        bool Restore;
        int64_t Start, Stop; // the timeline's area after closing
    } cases[] = {{true, AreaStart, AreaStop}, {false, from, to}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Restore ? "restored" : "kept");
        // Each opening starts from the show's area.
        timeline->SetAreaStart(AreaStart);
        timeline->SetAreaStop(AreaStop);
        form = OpenExportWindow();
        ASSERT_NE(form, nullptr);
        type(form->MouseUpDownEdit_Area_From, text(from));
        type(form->MouseUpDownEdit_Area_To, text(to));
        EXPECT_EQ(timeline->AreaStart(), from);
        EXPECT_EQ(timeline->AreaStop(), to);
        form->CheckBox_RestoreAreaAfterwards->setChecked(c.Restore);
        form->close();
        ASSERT_TRUE(TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() == nullptr; }, 5000));
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return timeline->AreaStart() == c.Start && timeline->AreaStop() == c.Stop; }, 5000))
            << timeline->AreaStart() << " " << timeline->AreaStop();
    }
}

// A remote command that closes the project while the export keeps the
// windows answering ends the run as failed: the window says why, no file is
// left at the target or beside it, and the program goes on with its state
// put back; GO afterwards exports nothing.
TEST_F(TProgramAudioVideoExportTest, AProjectClosedByARemoteCommandDuringTheExportFailsIt) {
    ASSERT_NO_FATAL_FAILURE(MakeShow());
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TZRL_RemoteCommands_Manager* remote = Harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    TForm_TrackbounceToAVI_DLG* form = OpenExportWindow();
    ASSERT_NE(form, nullptr);
    form->SetTechnique(TExportTechnique::DS_WAV);
    form->CheckBox_IncludeAudio->setChecked(true);
    const QString file = Folder + QStringLiteral("/closed.wav");
    form->Edit_AVI_Filename->setText(file);
    // Ten minutes of sound: the close comes long before the end.
    form->Position_Stop = AreaStart + 600 * Second;
    // The command comes once the run has written sound, between two of its
    // passes.
    bool closedDuringRun = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (closedDuringRun || !form->IsProcessing() || form->ProgressBar_Audio->value() <= 0)
            return;
        closedDuringRun = true;
        remote->ExecuteCommand(QStringLiteral(".CLOSEPROJECT_ACTIVE"), TRemoteCommandOrigin::TCPIPServer);
    });
    poll.start(0);
    form->Button_OK->click();
    poll.stop();
    ASSERT_TRUE(closedDuringRun) << "the run ended before the close: " << RunInfo(*form);
    EXPECT_EQ(Timeline(), nullptr) << "the project was closed";
    EXPECT_EQ(form->LastResult(), TAVExportResult::Failed) << RunInfo(*form);
    EXPECT_FALSE(
        form->ListBox_EscapeInfo
            ->findItems(QStringLiteral("The project was closed during the export"), Qt::MatchContains)
            .isEmpty())
        << RunInfo(*form);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
    EXPECT_TRUE(gmm->IsOnline_SoundSystem());
    // GO without a project: nothing is exported, the window says why.
    form->Position_Stop = AreaStart + Second;
    form->Button_OK->click();
    EXPECT_FALSE(form->ListBox_EscapeInfo->findItems(QStringLiteral("No project is open"), Qt::MatchContains)
                     .isEmpty())
        << RunInfo(*form);
    EXPECT_FALSE(QFile::exists(file));
    form->close();
    EXPECT_TRUE(TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() == nullptr; }, 5000));
}

// The output-format lists offer what the chosen encoder puts out and the
// technique's file takes (an AVI holds H.264 as a byte stream and AAC raw,
// an MPG also AAC in ADTS), without the size, rates and channels, which
// follow the export; the format chosen is the one in the file and is kept
// for the next opening.
TEST_F(TProgramAudioVideoExportTest, TheOutputFormatListsOfferWhatEncoderAndFileTakeAndTheChoiceIsWritten) {
    ASSERT_NO_FATAL_FAILURE(MakeShow());
    TZRL_D3D_Renderer* renderer = Harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000));
    TForm_TrackbounceToAVI_DLG* form = OpenExportWindow();
    ASSERT_NE(form, nullptr);
    const auto entries = [](const QComboBox* Box) {
        QStringList out;
        for (int i = 1; i < Box->count(); ++i)
            out << Box->itemData(i).toString();
        return out;
    };
    const auto choose = [](QComboBox* Box, const QString& Part) {
        for (int i = 1; i < Box->count(); ++i)
            if (const QString e = Box->itemData(i).toString(); e.endsWith(Part) || e.contains(Part + QLatin1Char(','))) {
                Box->setCurrentIndex(i);
                return true;
            }
        return false;
    };
    const auto probe = [](const QString& File, const char* Stream, const char* Entries) {
        return test::FfprobeValues(File, {QStringLiteral("-select_streams"), QLatin1String(Stream),
                                          QStringLiteral("-show_entries"), QLatin1String(Entries)});
    };
    form->CheckBox_IncludeAudio->setChecked(true);
    form->CheckBox_IncludeVideo->setChecked(true);
    form->ComboBox_VideoSize->setCurrentText(QStringLiteral("640x360"));
    form->CheckBox_AlignVideoSize->setChecked(false);
    form->MouseUpDownEdit_Framerate->setValue(25);

    form->SetTechnique(TExportTechnique::DS_MPG);
    const int mpgAac = form->ComboBox_DS_AudioCodec->findData(QStringLiteral("voaacenc"));
    ASSERT_GE(mpgAac, 0);
    form->ComboBox_DS_AudioCodec->setCurrentIndex(mpgAac);
    const QStringList mpgAudio = entries(form->ComboBox_DS_AudioStreamConfig);
    EXPECT_TRUE(form->ComboBox_DS_AudioStreamConfig->isVisibleTo(form));
    EXPECT_EQ(mpgAudio.filter(QStringLiteral("stream-format=(string)adts")).size(), 1) << mpgAudio.join('\n').toStdString();
    EXPECT_EQ(mpgAudio.filter(QStringLiteral("stream-format=(string)raw")).size(), 1) << mpgAudio.join('\n').toStdString();
    const int mpeg2 = form->ComboBox_DS_VideoCodec->findData(QStringLiteral("mpeg2enc"));
    ASSERT_GE(mpeg2, 0);
    form->ComboBox_DS_VideoCodec->setCurrentIndex(mpeg2);
    const QStringList mpgVideo = entries(form->ComboBox_DS_VideoStreamConfig);
    EXPECT_EQ(mpgVideo.size(), 2) << mpgVideo.join('\n').toStdString();
    for (const QString& e : mpgVideo + mpgAudio)
        for (const char* field : {"width=", "height=", "framerate=", "rate=", "channels="})
            EXPECT_FALSE(e.contains(QLatin1String(field))) << e.toStdString();
    for (const char* version : {"1", "2"}) {
        SCOPED_TRACE(std::string("MPG of MPEG-") + version + " video");
        ASSERT_TRUE(choose(form->ComboBox_DS_VideoStreamConfig,
                           QStringLiteral("mpegversion=(int)") + QLatin1String(version)));
        ASSERT_TRUE(choose(form->ComboBox_DS_AudioStreamConfig, QStringLiteral("stream-format=(string)adts")));
        const QString file = Folder + QStringLiteral("/formats%1.mpg").arg(QLatin1String(version));
        form->Edit_AVI_Filename->setText(file);
        form->Button_OK->click();
        ASSERT_EQ(form->LastResult(), TAVExportResult::Finished) << RunInfo(*form);
        EXPECT_EQ(probe(file, "v:0", "stream=codec_name"), QStringLiteral("mpeg%1video").arg(QLatin1String(version)));
        EXPECT_EQ(probe(file, "a:0", "stream=codec_name"), QStringLiteral("aac"));
    }

    form->SetTechnique(TExportTechnique::DS_AVI);
    const int x264 = form->ComboBox_DS_VideoCodec->findData(QStringLiteral("x264enc"));
    const int aac = form->ComboBox_DS_AudioCodec->findData(QStringLiteral("voaacenc"));
    ASSERT_GE(x264, 0);
    ASSERT_GE(aac, 0);
    form->ComboBox_DS_VideoCodec->setCurrentIndex(x264);
    form->ComboBox_DS_AudioCodec->setCurrentIndex(aac);
    const QStringList aviVideo = entries(form->ComboBox_DS_VideoStreamConfig);
    const QStringList aviAudio = entries(form->ComboBox_DS_AudioStreamConfig);
    EXPECT_FALSE(aviVideo.isEmpty());
    EXPECT_EQ(aviVideo.filter(QStringLiteral("byte-stream")).size(), aviVideo.size()) << aviVideo.join('\n').toStdString();
    ASSERT_EQ(aviAudio.size(), 1) << aviAudio.join('\n').toStdString();
    EXPECT_TRUE(aviAudio[0].contains(QLatin1String("stream-format=(string)raw")));
    for (const char* profile : {"baseline", "high"}) {
        SCOPED_TRACE(profile);
        ASSERT_TRUE(choose(form->ComboBox_DS_VideoStreamConfig,
                           QStringLiteral("profile=(string)%1").arg(QLatin1String(profile))))
            << aviVideo.join('\n').toStdString();
        ASSERT_TRUE(choose(form->ComboBox_DS_AudioStreamConfig, QStringLiteral("raw")));
        const QString file = Folder + QStringLiteral("/formats_%1.avi").arg(QLatin1String(profile));
        form->Edit_AVI_Filename->setText(file);
        form->Button_OK->click();
        ASSERT_EQ(form->LastResult(), TAVExportResult::Finished) << RunInfo(*form);
        EXPECT_EQ(probe(file, "v:0", "stream=codec_name"), QStringLiteral("h264"));
        EXPECT_TRUE(probe(file, "v:0", "stream=profile").contains(QLatin1String(profile), Qt::CaseInsensitive))
            << probe(file, "v:0", "stream=profile").toStdString();
        EXPECT_EQ(test::FfprobeValues(file, {QStringLiteral("-count_frames"), QStringLiteral("-select_streams"),
                                             QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                             QStringLiteral("stream=nb_read_frames")}),
                  QStringLiteral("50"));
        EXPECT_EQ(probe(file, "a:0", "stream=codec_name"), QStringLiteral("aac"));
    }
    const QString chosen = form->ComboBox_DS_VideoStreamConfig->currentData().toString();
    form->close();
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() == nullptr; }, 5000));
    form = OpenExportWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Technique(), TExportTechnique::DS_AVI);
    EXPECT_EQ(form->ComboBox_DS_VideoStreamConfig->currentData().toString(), chosen);
    form->SetTechnique(TExportTechnique::DS_MPG);
    EXPECT_TRUE(form->ComboBox_DS_VideoStreamConfig->currentData().toString().contains(QLatin1String("mpegversion=(int)2")));
    form->close();
}

} // namespace programavexport
} // namespace marlith
