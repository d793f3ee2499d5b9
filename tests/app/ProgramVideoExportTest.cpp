// The running program exports a show of a picture and a video clip with
// sound from the Project menu into AVI, MPG and WMV: ffprobe tells the
// streams and the number of frames, the pictures where the clip plays match
// the clip's own frames as GStreamer decodes them from the clip file, and
// the sound matches the program's WAVE export of the same area.

#include "export/forms/TrackbounceToAVI_DLG.h"
#include "export/forms/TrackbounceToWave_DLG.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "support/AVIExportWindow.h"
#include "support/FfmpegTools.h"
#include "support/MediaClips.h"
#include "support/ProgramFixture.h"
#include "support/StartLogo.h"
#include "support/WavFile.h"
#include "support/WaveExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace marlith {
namespace programvideoexport {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int W = 640, H = 360, Fps = 25;
// The picture plays from 0 to 1 s, the clip from 1 s to 4 s; the area
// exported is 0.6 s to 2.6 s.
constexpr int64_t ClipStart = Second, AreaStart = 6 * Second / 10, AreaStop = AreaStart + 2 * Second;
constexpr int ClipFrames = 100, AreaFrames = 50;

// The peak signal-to-noise ratio of two BGRx pictures of the same size over
// their colour channels, dB (99 for equal pictures).
double Psnr(const QByteArray& A, const QByteArray& B) {
    if (A.size() != B.size() || A.isEmpty())
        return 0;
    double sum = 0;
    int64_t n = 0;
    for (qsizetype i = 0; i < A.size(); i += 4)
        for (int c = 0; c < 3; ++c) {
            const double d = double(uint8_t(A[i + c])) - double(uint8_t(B[i + c]));
            sum += d * d;
            ++n;
        }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// Every picture of File's video as GStreamer decodes it, BGRx at W × H.
std::vector<QByteArray> GstDecodedFrames(const QString& File) {
    const QByteArray all =
        test::ToolOutput(QStringLiteral("gst-launch-1.0"),
                         {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + File,
                          QStringLiteral("!"), QStringLiteral("decodebin"), QStringLiteral("!"),
                          QStringLiteral("videoconvert"), QStringLiteral("!"),
                          QStringLiteral("video/x-raw,format=BGRx,width=%1,height=%2").arg(W).arg(H),
                          QStringLiteral("!"), QStringLiteral("fdsink"), QStringLiteral("fd=1")});
    std::vector<QByteArray> frames;
    for (qsizetype at = 0; at + W * H * 4 <= all.size(); at += W * H * 4)
        frames.push_back(all.mid(at, W * H * 4));
    return frames;
}

// The root-mean-square difference of two stereo sample runs relative to the
// reference's level, at the shift (-MaxLag to MaxLag frames, an encoder's
// delay or trimmed start) that fits best; Frames sample frames from Start
// (at least MaxLag) are compared.
double RelativeSoundError(const std::vector<int16_t>& Got, const std::vector<int16_t>& Want, int64_t Start,
                          int64_t Frames, int64_t MaxLag) {
    double best = 1e9;
    for (int64_t lag = -MaxLag; lag <= MaxLag; ++lag) {
        if (Start + lag < 0 || 2 * (Start + lag + Frames) > int64_t(Got.size()) ||
            2 * (Start + Frames) > int64_t(Want.size()))
            continue;
        double diff = 0, level = 0;
        for (int64_t i = 2 * Start; i < 2 * (Start + Frames); ++i) {
            const double d = double(Got[size_t(i + 2 * lag)]) - double(Want[size_t(i)]);
            diff += d * d;
            level += double(Want[size_t(i)]) * double(Want[size_t(i)]);
        }
        if (level > 0)
            best = std::min(best, std::sqrt(diff / level));
    }
    return best;
}

class TProgramVideoExportTest : public test::TProgramTest {
protected:
    void SetUp() override {
        test::TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        Manager = Harness.Program().QuovantaManager();
        ASSERT_NE(Manager, nullptr);
        Renderer = Manager->Renderer();
        ASSERT_NE(Renderer, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000))
            << "the program's renderer did not initialise";
    }

    TQuovantaObjectLoadObjectCommand* Command(int32_t Address) {
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        TCommandList* list =
            gmm && gmm->CommandListManager()
                ? gmm->CommandListManager()->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), Address, false)
                : nullptr;
        return list ? dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(0)) : nullptr;
    }

    // Object track 0 shows a picture from 0 to 1 s, object track 1 a
    // bar-code clip with a tone from 1 s to 4 s.
    void MakeShow() {
        Folder = ShowFolder(QStringLiteral("videoexport"));
        const QString pictureFile = Folder + QStringLiteral("/stage.png");
        QImage picture(W, H, QImage::Format_RGB32);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                picture.setPixel(x, y, qRgb(40 + x * 170 / W, 30 + y * 180 / H, 120));
        ASSERT_TRUE(picture.save(pictureFile, "PNG"));
        Clip = Folder + QStringLiteral("/bars.mkv");
        QString error;
        ASSERT_TRUE(test::MakeBarCodeClip(Clip, ClipFrames, W, H, &error, 330.0)) << error.toStdString();
        const auto load = [](int32_t Address, int32_t GUID, int64_t Start, int64_t Duration, const QString& File,
                             int64_t Preload) {
            return QStringList{QStringLiteral("Type=13"),
                               QStringLiteral("CommandGUID=%1").arg(GUID),
                               QStringLiteral("Address=%1").arg(Address),
                               QStringLiteral("StartTime=%1").arg(Start),
                               QStringLiteral("Duration=%1").arg(Duration),
                               QStringLiteral("PreloadTime=%1").arg(Preload),
                               QStringLiteral("ImageFile=") + File};
        };
        const QString project = Folder + QStringLiteral("/Video Export.KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(
            project, 10 * Second,
            {{QStringLiteral("TQuovantaObjectSpurControl"), 80}, {QStringLiteral("TQuovantaObjectSpurControl"), 80}},
            {load(0, 71, 0, ClipStart, pictureFile, 0), load(1, 72, ClipStart, 3 * Second, QString(), Second)}));
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
        TQuovantaObjectLoadObjectCommand* video = Command(1);
        ASSERT_NE(video, nullptr);
        video->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
        video->StreamingMediaDataObject()->SetSourceName(Clip);
        video->SetStreamAudio(true);
        video->SetVideoPlayback(0, true);
        video->Reload(false, true);
        for (int32_t a : {0, 1})
            Manager->GetQuovanta_ObjectDevice(a)->SetEnabled(true);
        TMehrSpurControl* timeline = Timeline();
        ASSERT_NE(timeline, nullptr);
        timeline->SetAreaStart(AreaStart);
        timeline->SetAreaStop(AreaStop);
        test::EndStartLogo(*Renderer);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; }, 40000));
        Manager->SetDisplay_PlayStatus(false);
    }

    static std::string RunInfo(const TForm_TrackbounceToAVI_DLG& Form) {
        return test::AVIExportRunInfo(Form);
    }

    TForm_TrackbounceToAVI_DLG* OpenExportWindow() {
        QAction* entry = Entry("Action_Project_Export_ProjectAsAVIfile");
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return nullptr;
        return test::OpenAVIExportWindow(*entry);
    }

    // The WAVE export of the area from the Project menu; its samples.
    std::vector<int16_t> WaveExport() {
        const QString file = Folder + QStringLiteral("/bounce.wav");
        QAction* entry = Entry("Action_Project_Export_WavetracksAsWaveFile");
        EXPECT_NE(entry, nullptr);
        EXPECT_TRUE(test::RunWaveExportFromMenu(entry, file)) << "the WAVE export did not run";
        return test::FfmpegDecodedSound(file, Rate);
    }

    TQuovantaManager* Manager = nullptr;
    TZRL_D3D_Renderer* Renderer = nullptr;
    QString Folder, Clip;
    int Rate = 44100;
};

TEST_F(TProgramVideoExportTest, TheClipsFramesAndSoundReachAviMpgAndWmv) {
    ASSERT_NO_FATAL_FAILURE(MakeShow());
    const std::vector<QByteArray> clipFrames = GstDecodedFrames(Clip);
    ASSERT_EQ(clipFrames.size(), size_t(ClipFrames));
    const std::vector<int16_t> wave = WaveExport();
    const size_t areaSamples = size_t((AreaStop - AreaStart) * Rate / Second);
    ASSERT_GE(wave.size(), 2 * areaSamples * 99 / 100) << "the WAVE export is short";
    TForm_TrackbounceToAVI_DLG* form = OpenExportWindow();
    ASSERT_NE(form, nullptr);
    Renderer->InfoMode.store(true);
    struct TCase {
        TExportTechnique Technique;
        QString Name, Codecs;
        // How far the file's sound may stray from the WAVE export, and how
        // far an encoder may delay it (sample frames).
        double SoundError;
        int64_t EncoderDelay;
    } cases[] = {
        {TExportTechnique::DS_AVI, QStringLiteral("show.avi"), QStringLiteral("rawvideo\npcm_s16le"), 0.001, 0},
        {TExportTechnique::DS_MPG, QStringLiteral("show.mpg"), QStringLiteral("mpeg1video\nmp2"), 0.1, 2400},
        {TExportTechnique::DS_WMV, QStringLiteral("show.wmv"), QStringLiteral("wmv2\nwmav2"), 0.1, 4800},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        form->SetTechnique(c.Technique);
        form->CheckBox_IncludeAudio->setChecked(true);
        form->CheckBox_IncludeVideo->setChecked(true);
        form->ComboBox_VideoSize->setCurrentText(QStringLiteral("640x360"));
        form->CheckBox_AlignVideoSize->setChecked(false);
        form->MouseUpDownEdit_Framerate->setValue(Fps);
        const QString file = Folder + QLatin1Char('/') + c.Name;
        form->Edit_AVI_Filename->setText(file);
        form->Button_OK->click();
        ASSERT_EQ(form->LastResult(), TAVExportResult::Finished) << RunInfo(*form);
        EXPECT_EQ(test::FfprobeValues(file, {QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name")}),
                  c.Codecs);
        EXPECT_EQ(test::FfprobeValues(file, {QStringLiteral("-count_frames"), QStringLiteral("-select_streams"),
                                             QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                             QStringLiteral("stream=nb_read_frames")}),
                  QString::number(AreaFrames));
        // Frames 15, 30 and 45 of the area lie at 1.2, 1.8 and 2.4 s: clip
        // frames 5, 20 and 35.
        for (int k : {15, 30, 45}) {
            const QByteArray got = test::FfmpegDecodedFrame(file, k);
            const int clipFrame = int((AreaStart + int64_t(k) * Second / Fps - ClipStart) * Fps / Second);
            ASSERT_EQ(got.size(), W * H * 4) << "frame " << k;
            const QByteArray& want = clipFrames[size_t(clipFrame)];
            EXPECT_GT(Psnr(got, want), 30.0) << "frame " << k << " against clip frame " << clipFrame << ", shows "
                                             << test::ReadBarCode(reinterpret_cast<const uint8_t*>(got.constData()) +
                                                                      (H / 2) * W * 4 + 1,
                                                                  W, 4);
        }
        // The sound: the clip's tone where it plays, silence before.
        const std::vector<int16_t> sound = test::FfmpegDecodedSound(file, Rate);
        EXPECT_NEAR(double(sound.size()) / 2, double(areaSamples), Rate / 10.0) << "the sound's length";
        EXPECT_LT(RelativeSoundError(sound, wave, Rate / 2, Rate / 2, c.EncoderDelay), c.SoundError);
    }
    // "Stretch" works on the program's renderer while the window is open.
    const bool stretch = Renderer->FStretchOutput.load();
    form->CheckBox_StretchToExtents->setChecked(!stretch);
    EXPECT_EQ(Renderer->FStretchOutput.load(), !stretch);
    form->close();
    EXPECT_TRUE(TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() == nullptr; }, 10000));
    EXPECT_EQ(Renderer->FStretchOutput.load(), stretch);
}

} // namespace programvideoexport
} // namespace marlith
