// The export dialogs of the running program as the operator works them: a
// project of one generated wave clip, its area marked on the timeline. The
// audio/video window refuses choices it cannot export with a line of its
// own before anything runs and writes the ones it takes (ffprobe reads the
// file); its area edits refuse an area that is no area; ESC breaks its run
// off, and the WAVE export is not started from the menu beside a run. The
// WAVE export's dialog stops its run from CANCEL, ESC, its close box and the
// program's end, and is usable again afterwards.

#include "audio/WaveMixer.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "export/forms/TrackbounceToAVI_DLG.h"
#include "export/forms/TrackbounceToWave_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "support/AVIExportWindow.h"
#include "support/FfmpegTools.h"
#include "support/ProgramFixture.h"
#include "support/WavFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <vector>

namespace marlith {
namespace programexportdialogs {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
// The generated clip and the project are both 60 s long, so the case "To behind the project" types
// 65 s, and a length of 60 s from a start at 0.5 s would end at 60.5 s, past the end too.
constexpr int64_t ProjectLength = 60 * Second;

// The questions and messages of the run, answered as the case says.
struct TTold {
    // Static, because the message box hook is a plain function without an object behind it. The
    // answers outlive a test for the same reason, so SetUp empties both strings and a test with
    // several cases empties them per case.
    static inline QStringList Texts;
    // Questions whose caption or text holds this are answered Yes.
    static inline QString YesTo;
    // Records the box before it chooses the answer, so a box answered by default is in Texts as
    // well. A match with YesTo wins whatever buttons the box has. Otherwise the low four bits of
    // Flags give the button set: a Yes/No box gets No, any other gets OK. An empty YesTo therefore
    // means that no question is agreed to.
    static int Answer(const QString& Text, const QString& Caption, uint32_t Flags, int) {
        Texts << Caption + QStringLiteral(": ") + Text;
        if (!YesTo.isEmpty() && (Caption.contains(YesTo) || Text.contains(YesTo)))
            return IDYES;
        return (Flags & 0x0F) == MB_YESNO ? IDNO : IDOK;
    }
    // Matches a part of an entry, case-sensitive. An entry is "caption: text", so a test can ask
    // for words from either.
    static bool Has(const QString& Part) {
        return !Texts.filter(Part).isEmpty();
    }
};

// Fixture for tests that drive the program inside the test's own process. Its message boxes go to
// TTold instead of the screen, since a box waiting for a click would hold up the test. Each test
// starts with the project open and the area from 0.5 s to 2.5 s marked.
class TProgramExportDialogsTest : public test::TProgramTest {
protected:
    void SetUp() override {
        test::TProgramTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be asked for here before the harness is used.
        if (HasFatalFailure())
            return;
        // Kept before the test's hook replaces it, so that TearDown can put it back.
        FProgramBoxes = GetMessageBoxHook();
        SetMessageBoxHook(&TTold::Answer);
        TTold::Texts.clear();
        TTold::YesTo.clear();
        ASSERT_NO_FATAL_FAILURE(MakeShow());
    }
    void TearDown() override {
        // Put back before the base class takes the program down, so that TTold no longer answers
        // for it from there on.
        SetMessageBoxHook(FProgramBoxes);
        test::TProgramTest::TearDown();
    }

    // A clip of a minute's tone on the first wave track.
    void MakeShow() {
        TWaveMixer* mixer = Harness.Program().WaveMixer();
        ASSERT_NE(mixer, nullptr);
        // The clip is made at the mixer's own rate. The tests rely on Rate as the rate a WAV
        // export gets, and compute expected sample counts from it.
        Rate = mixer->WaveFormatEx().SampleRate;
        ASSERT_GT(Rate, 0);
        Folder = ShowFolder(QStringLiteral("exportdialogs"));
        // One minute of interleaved stereo: at 44100 that is 44100 * 60 * 2 = 5,292,000 samples,
        // or 10,584,000 bytes.
        std::vector<int16_t> frames(size_t(Rate) * 60 * 2);
        // Here i counts frames, not samples, and both channels get the same value. A step of 0.02
        // radians a frame is a tone of about 140 Hz at 44100, and its peak of 6000 stays well
        // inside 16 bits.
        for (size_t i = 0; i < frames.size() / 2; ++i)
            frames[2 * i] = frames[2 * i + 1] = int16_t(std::lround(6000 * std::sin(0.02 * double(i))));
        const QString clip = Folder + QStringLiteral("/tone.wav");
        ASSERT_TRUE(test::WriteWavFile(
            clip, QByteArray(reinterpret_cast<const char*>(frames.data()), qsizetype(frames.size() * 2)), 2, Rate, 16));
        const QString project = Folder + QStringLiteral("/Export.KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, ProjectLength,
                                                      {{QStringLiteral("TWaveSpurControl"), 80}},
                                                      {TProgramHarness::WaveClipCommand(clip, 0, 60 * Second, 0)}));
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
        ASSERT_NE(Timeline(), nullptr);
        // Marked after the project has opened and its timeline is known to exist, as the area
        // belongs to that timeline.
        SetArea(AreaStart, AreaStop);
    }
    void SetArea(int64_t Start, int64_t Stop) {
        Timeline()->SetAreaStart(Start);
        Timeline()->SetAreaStop(Stop);
    }

    TForm_TrackbounceToAVI_DLG* OpenAVIWindow() {
        QAction* entry = Entry("Action_Project_Export_ProjectAsAVIfile");
        // A function that returns a value cannot use ASSERT, so the missing entry is noted here
        // and null is returned. The callers stop on it with their own ASSERT_NE.
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return nullptr;
        return test::OpenAVIExportWindow(*entry);
    }
    static std::string Infos(const TForm_TrackbounceToAVI_DLG& Form) {
        return test::AVIExportRunInfo(Form);
    }
    static QString Probe(const QString& File, const char* Entries) {
        // Reads the first audio stream alone. The values come back one per line, so codec, rate
        // and channels of a stereo file read like "pcm_s16le", "22050" and "2" joined by line
        // breaks.
        return test::FfprobeValues(File, {QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                                          QStringLiteral("-show_entries"), QLatin1String(Entries)});
    }
    QString TimeText(int64_t Position) const {
        // Uses the program's own formatter, so a text typed into an edit and a text expected from
        // it have the form the window itself shows.
        return Harness.Program().MediaManager()->PositionToTimeStr(Position, false);
    }

    // In 100-ns units this is 5,000,000 to 25,000,000, an area of 2 s. The start is not zero,
    // which leaves room for an end typed before it (0.4 s), and the exported files are expected to
    // last 2.0 s.
    const int64_t AreaStart = Second / 2, AreaStop = Second / 2 + 2 * Second;
    int Rate = 0;
    QString Folder;

private:
    TMessageBoxHookProc FProgramBoxes = nullptr;
};

// Each choice the window cannot export is refused with its reason before a
// run starts, the choice left as typed and no file written; the rate and
// buffer length it takes are those of the file, WAV, which keeps the
// mixer's rate, offers no rate to type, and the encoder list's first entry
// names the encoder the file gets.
TEST_F(TProgramExportDialogsTest, ChoicesThatCannotBeExportedAreRefusedAndTheOnesTakenAreWritten) {
    TForm_TrackbounceToAVI_DLG* form = OpenAVIWindow();
    ASSERT_NE(form, nullptr);
    using TField = QLineEdit* TForm_TrackbounceToAVI_DLG::*;
    const QString target = Folder + QStringLiteral("/refused");
    const QString aviTarget = target + QStringLiteral(".avi");
    // Choices that can be exported, set before each case.
    const auto takeGoodChoices = [&](TExportTechnique Technique, bool Video, const QString& VideoEncoder) {
        // The technique goes first, because choosing it changes the encoder lists and the rate
        // edit. Set later, it would undo choices made before it.
        form->SetTechnique(Technique);
        form->CheckBox_IncludeAudio->setChecked(true);
        form->CheckBox_IncludeVideo->setChecked(Video);
        form->ComboBox_VideoSize->setCurrentText(QStringLiteral("640x360"));
        // findData gives -1 for an encoder the list lacks, and max turns that into entry 0, so the
        // box has a selection if its list has any entries.
        form->ComboBox_DS_VideoCodec->setCurrentIndex(std::max(form->ComboBox_DS_VideoCodec->findData(VideoEncoder), 0));
        form->Edit_AVI_Filename->setText(target + ExportTechniqueExtension(Technique));
        // Every edit a case may spoil is written again here, so a bad text from one case cannot be
        // the reason the next one is refused.
        form->MouseUpDownEdit_Audio_Samplerate->setText(QString::number(Rate));
        form->MouseUpDownEdit_AudioBufferSize->setText(QStringLiteral("100"));
        form->MouseUpDownEdit_AMVideoCompression_Quality->setText(QStringLiteral("-1"));
        form->MouseUpDownEdit_AMVideoCompression_KeyframeInterval->setText(QStringLiteral("-1"));
        form->MouseUpDownEdit_ASF_Video_Quality->setText(QStringLiteral("100"));
        form->MouseUpDownEdit_ASF_Video_Bitrate->setText(QStringLiteral("3000"));
    };
    const QString missingFolder = Folder + QStringLiteral("/missing/show.avi");
    const struct {
        const char* Name;
        TExportTechnique Technique;
        bool Video;
        const char* VideoEncoder;
        // A pointer to member, so the table can name an edit without a window. It is bound to the
        // open one with form->*c.Field, both to type the text and to read it back.
        TField Field;
        QString Text;
        const char* Reason;
    } cases[] = {
        {"rate no number", TExportTechnique::DS_AVI, false, "", &TForm_TrackbounceToAVI_DLG::MouseUpDownEdit_Audio_Samplerate,
         QStringLiteral("44.1k"), "The sample rate is no rate"},
        {"rate zero", TExportTechnique::DS_AVI, false, "", &TForm_TrackbounceToAVI_DLG::MouseUpDownEdit_Audio_Samplerate,
         QStringLiteral("0"), "The sample rate is no rate"},
        {"rate too high", TExportTechnique::DS_MPG, false, "", &TForm_TrackbounceToAVI_DLG::MouseUpDownEdit_Audio_Samplerate,
         QStringLiteral("480000"), "The sample rate is no rate"},
        {"buffer empty", TExportTechnique::DS_AVI, false, "", &TForm_TrackbounceToAVI_DLG::MouseUpDownEdit_AudioBufferSize,
         QString(), "The audio buffer is no length"},
        {"buffer zero", TExportTechnique::DS_WAV, false, "", &TForm_TrackbounceToAVI_DLG::MouseUpDownEdit_AudioBufferSize,
         QStringLiteral("0"), "The audio buffer is no length"},
        {"WMV bit rate zero", TExportTechnique::DS_WMV, true, "", &TForm_TrackbounceToAVI_DLG::MouseUpDownEdit_ASF_Video_Bitrate,
         QStringLiteral("0"), "The WMV bit rate is no rate"},
        {"WMV quality no number", TExportTechnique::DS_WMV, true, "",
         &TForm_TrackbounceToAVI_DLG::MouseUpDownEdit_ASF_Video_Quality, QStringLiteral("high"), "The WMV quality is no number"},
        {"quality no number", TExportTechnique::DS_AVI, true, "x264enc",
         &TForm_TrackbounceToAVI_DLG::MouseUpDownEdit_AMVideoCompression_Quality, QStringLiteral("best"),
         "The quality is no number"},
        {"key frames no number", TExportTechnique::DS_AVI, true, "x264enc",
         &TForm_TrackbounceToAVI_DLG::MouseUpDownEdit_AMVideoCompression_KeyframeInterval, QStringLiteral("1s"),
         "The key-frame interval is no number"},
        {"folder missing", TExportTechnique::DS_AVI, false, "", &TForm_TrackbounceToAVI_DLG::Edit_AVI_Filename, missingFolder,
         "The folder does not exist"},
        {"no file name", TExportTechnique::DS_AVI, false, "", &TForm_TrackbounceToAVI_DLG::Edit_AVI_Filename, QString(),
         "The file has no name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        takeGoodChoices(c.Technique, c.Video, QLatin1String(c.VideoEncoder));
        if (*c.VideoEncoder) {
            // takeGoodChoices falls back to the first entry when the encoder is missing. Without
            // this check the case would go on with another encoder, and the quality or key-frame
            // text might not matter to it.
            ASSERT_EQ(form->ComboBox_DS_VideoCodec->currentData().toString(), QLatin1String(c.VideoEncoder));
        }
        (form->*c.Field)->setText(c.Text);
        // The count before the click tells a new line from an old one: several cases share a
        // reason, so the text of item 0 alone could be the previous case's. New lines are expected
        // at the top of the list.
        const int infos = form->ListBox_EscapeInfo->count();
        // click() runs the button's handler before it returns, so the checks below see the
        // finished refusal without waiting.
        form->Button_OK->click();
        ASSERT_GT(form->ListBox_EscapeInfo->count(), infos) << Infos(*form);
        const QString told = form->ListBox_EscapeInfo->item(0)->text();
        EXPECT_TRUE(told.contains(QLatin1String(c.Reason)) && told.contains(QLatin1String("nothing was exported")))
            << told.toStdString();
        EXPECT_EQ((form->*c.Field)->text(), c.Text) << "the choice stays as typed";
        // The target is shared by all cases of a technique, so the refusals come before the runs
        // that do write it. A file found here can then come from nothing but a refused choice.
        EXPECT_FALSE(QFile::exists(target + ExportTechniqueExtension(c.Technique)));
        EXPECT_FALSE(QFile::exists(missingFolder));
        EXPECT_TRUE(form->Button_OK->isEnabled());
        // The button reads EXIT while no run is going, so this shows that the window did not stay
        // in its running state.
        EXPECT_EQ(form->Button_CANCEL->text(), QStringLiteral("EXIT"));
    }

    // A video size that is no size, or frames too large to hold.
    for (const char* size : {"0x0", "wide", "20000x1080", "1920x9000"}) {
        SCOPED_TRACE(size);
        takeGoodChoices(TExportTechnique::DS_AVI, true, QString());
        // Typed after takeGoodChoices, which puts 640x360 back on each pass. The sizes cover zero,
        // no number at all, a width too large and a height too large.
        form->ComboBox_VideoSize->setCurrentText(QLatin1String(size));
        const int infos = form->ListBox_EscapeInfo->count();
        form->Button_OK->click();
        ASSERT_GT(form->ListBox_EscapeInfo->count(), infos);
        EXPECT_TRUE(form->ListBox_EscapeInfo->item(0)->text().contains(QLatin1String("The video size is no size")));
        EXPECT_EQ(form->ComboBox_VideoSize->currentText(), QLatin1String(size));
        EXPECT_FALSE(QFile::exists(aviTarget));
    }
    // GO while another long operation runs.
    {
        // The choices are all good, so the busy mark is the one thing left that can refuse the
        // run.
        takeGoodChoices(TExportTechnique::DS_WAV, false, QString());
        const int infos = form->ListBox_EscapeInfo->count();
        {
            // The scope ends with the inner block, right after the click. Kept any longer, it
            // would still mark the program as busy for the runs further down.
            TBusyScope busy;
            form->Button_OK->click();
        }
        ASSERT_GT(form->ListBox_EscapeInfo->count(), infos);
        EXPECT_TRUE(form->ListBox_EscapeInfo->item(0)->text().contains(QLatin1String("Another operation is running")));
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".wav")));
    }
    // A file of no stream: WAV without sound, AVI without both.
    for (const auto t : {TExportTechnique::DS_WAV, TExportTechnique::DS_AVI}) {
        SCOPED_TRACE(ExportTechniqueExtension(t).toStdString());
        takeGoodChoices(t, false, QString());
        // Video is already off through takeGoodChoices, so clearing audio leaves the file without
        // a stream. The next pass ticks audio again.
        form->CheckBox_IncludeAudio->setChecked(false);
        const int infos = form->ListBox_EscapeInfo->count();
        form->Button_OK->click();
        ASSERT_GT(form->ListBox_EscapeInfo->count(), infos);
        EXPECT_TRUE(form->ListBox_EscapeInfo->item(0)->text().contains(QLatin1String("Neither audio nor video")));
        EXPECT_FALSE(QFile::exists(target + ExportTechniqueExtension(t)));
    }

    // The rate and the buffer length taken are the file's.
    const int fileRate = Rate == 22050 ? 32000 : 22050;
    {
        SCOPED_TRACE("AVI of sound at a rate of its own");
        takeGoodChoices(TExportTechnique::DS_AVI, false, QString());
        EXPECT_TRUE(form->MouseUpDownEdit_Audio_Samplerate->isEnabled());
        // fileRate is 22050, or 32000 if the mixer itself runs at 22050. It thus differs from the
        // mixer's rate in either case, and finding it in the file proves that the typed rate was
        // used.
        form->MouseUpDownEdit_Audio_Samplerate->setText(QString::number(fileRate));
        form->MouseUpDownEdit_AudioBufferSize->setText(QStringLiteral("250"));
        form->Button_OK->click();
        // The click comes back when the run is over, so LastResult already belongs to this run.
        ASSERT_EQ(form->LastResult(), TAVExportResult::Finished) << Infos(*form);
        EXPECT_EQ(Probe(aviTarget, "stream=codec_name,sample_rate,channels"),
                  QStringLiteral("pcm_s16le\n%1\n2").arg(fileRate));
        // The length is checked beside the rate: had the samples merely been labelled with another
        // rate, 2 s at 44100 would last 4 s at 22050.
        EXPECT_NEAR(test::FfprobeValues(aviTarget, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")})
                        .toDouble(),
                    2.0, 0.01);
    }
    {
        SCOPED_TRACE("WAV keeps the mixer's rate");
        // The edit shows the rate the file gets, not the one typed for AVI.
        form->SetTechnique(TExportTechnique::DS_WAV);
        // Read before takeGoodChoices writes the same number into the edit, since after that the
        // check would pass whatever the technique change did.
        EXPECT_EQ(form->MouseUpDownEdit_Audio_Samplerate->text(), QString::number(Rate));
        takeGoodChoices(TExportTechnique::DS_WAV, false, QString());
        EXPECT_FALSE(form->MouseUpDownEdit_Audio_Samplerate->isEnabled()) << "a rate the file would not have";
        form->Button_OK->click();
        ASSERT_EQ(form->LastResult(), TAVExportResult::Finished) << Infos(*form);
        // The settings keep the operator's own rate.
        EXPECT_EQ(GlobalSettings_ReadString(QLatin1String(AVExportSettingsSection),
                                            QStringLiteral("Audio_Samplerate"), QString()),
                  QString::number(fileRate));
        const QString wav = target + QStringLiteral(".wav");
        EXPECT_EQ(Probe(wav, "stream=sample_rate,channels"), QStringLiteral("%1\n2").arg(Rate));
        // No change of rate takes place here, so the length is held to 1 ms instead of the 10 ms
        // allowed above.
        EXPECT_NEAR(test::FfprobeValues(wav, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")}).toDouble(),
                    2.0, 0.001);
        form->SetTechnique(TExportTechnique::DS_AVI);
        EXPECT_TRUE(form->MouseUpDownEdit_Audio_Samplerate->isEnabled());
        EXPECT_EQ(form->MouseUpDownEdit_Audio_Samplerate->text(), QString::number(fileRate))
            << "the rate typed for AVI comes back";
    }
    // The entry that names no encoder says what the file then gets.
    const struct {
        TExportTechnique Technique;
        const char* Entry;
        const char* Codec;
    } defaults[] = {{TExportTechnique::DS_MPG, " - default (avenc_mp2) -", "mp2"},
                    {TExportTechnique::DS_WMA, " - default (avenc_wmav2) -", "wmav2"},
                    {TExportTechnique::DS_AVI, " - none, uncompressed -", "pcm_s16le"}};
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.Entry);
        takeGoodChoices(d.Technique, false, QString());
        // takeGoodChoices leaves the audio encoder alone, so the first entry is chosen here
        // explicitly.
        form->ComboBox_DS_AudioCodec->setCurrentIndex(0);
        EXPECT_EQ(form->ComboBox_DS_AudioCodec->currentText(), QLatin1String(d.Entry));
        // The AVI run above has already left a file of this name, also pcm_s16le. Without the
        // removal, the probe could read that one and pass.
        QFile::remove(target + ExportTechniqueExtension(d.Technique));
        form->Button_OK->click();
        ASSERT_EQ(form->LastResult(), TAVExportResult::Finished) << Infos(*form);
        EXPECT_EQ(Probe(target + ExportTechniqueExtension(d.Technique), "stream=codec_name"), QLatin1String(d.Codec));
    }
    form->close();
    // The window is not gone at once when close() returns, so events are run until Form() is null.
    // The next test then opens a window of its own instead of meeting this one.
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() == nullptr; }, 5000));
}

// The encoder lists' first entries show whole in the window of each
// technique (the lists change with the technique, the boxes do not).
TEST_F(TProgramExportDialogsTest, TheEncoderListsFirstEntriesShowWhole) {
    TForm_TrackbounceToAVI_DLG* form = OpenAVIWindow();
    ASSERT_NE(form, nullptr);
    for (const auto t : {TExportTechnique::DS_AVI, TExportTechnique::DS_MPG, TExportTechnique::DS_WMV,
                         TExportTechnique::DS_WMA, TExportTechnique::DS_WAV, TExportTechnique::VfW}) {
        form->SetTechnique(t);
        // The condition is never true, so this simply runs events for 100 ms, in which the boxes
        // can take their new lists and layout before they are measured.
        TProgramHarness::RunUntil([] { return false; }, 100);
        for (QComboBox* box : {form->ComboBox_DS_AudioCodec, form->ComboBox_DS_VideoCodec}) {
            SCOPED_TRACE(AVExportTechniqueSettingNumber(t));
            SCOPED_TRACE(box->objectName().toStdString());
            // An entry with data names a real encoder and is not what is measured here. An empty
            // list has no first entry to read.
            if (box->count() == 0 || box->itemData(0).toString().size())
                continue; // MP3's list starts with an encoder
            // The box's own way of filling this option is protected, so it is filled by hand.
            // Editable and frame are set because a style can lay out the text field differently
            // for each.
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.editable = box->isEditable();
            option.frame = box->hasFrame();
            option.currentText = box->itemText(0);
            const int room =
                box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
            // Compares the width the style leaves for the text, without arrow and frame, with the
            // width the text needs in the box's font.
            EXPECT_GE(room, box->fontMetrics().horizontalAdvance(box->itemText(0))) << box->itemText(0).toStdString();
        }
    }
    form->close();
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() == nullptr; }, 5000));
}

// An area edit that would make no area (an end at or before the start, an
// end behind the project's end) or is no time leaves the timeline's area as
// it was, shows it again and says why.
TEST_F(TProgramExportDialogsTest, AnAreaEditThatMakesNoAreaIsRefusedWithItsReason) {
    TForm_TrackbounceToAVI_DLG* form = OpenAVIWindow();
    ASSERT_NE(form, nullptr);
    // Types as the operator does. setText would not send the signals of a user's edit, such as
    // returnPressed. selectAll makes the keys replace the old text, and Return hands the edit
    // over.
    const auto type = [](QLineEdit* Edit, const QString& Text) {
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClicks(Edit, Text);
        QTest::keyClick(Edit, Qt::Key_Return);
    };
    // With the area at 0.5 s to 2.5 s, the cases type an end at 0.4 s and at 0.5 s, a start at 2.6
    // s, a length of 0 and of 60 s, an end at 65 s, and a word. Equal start and end count as no
    // area, so the limit itself is tested.
    const struct {
        const char* Name;
        QLineEdit* Edit;
        QString Text;
        const char* Reason;
    } cases[] = {
        {"To before From", form->MouseUpDownEdit_Area_To, TimeText(AreaStart - Second / 10), "at or before its start"},
        {"To at From", form->MouseUpDownEdit_Area_To, TimeText(AreaStart), "at or before its start"},
        {"From behind To", form->MouseUpDownEdit_Area_From, TimeText(AreaStop + Second / 10), "at or before its start"},
        {"Length zero", form->MouseUpDownEdit_Area_Length, TimeText(0), "at or before its start"},
        {"To behind the project", form->MouseUpDownEdit_Area_To, TimeText(ProjectLength + 5 * Second),
         "behind the project's end"},
        {"Length behind the project", form->MouseUpDownEdit_Area_Length, TimeText(ProjectLength), "behind the project's end"},
        {"no time", form->MouseUpDownEdit_Area_From, QStringLiteral("later"), "is no time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int infos = form->ListBox_EscapeInfo->count();
        type(c.Edit, c.Text);
        // The area is held in three places: the timeline, the window's two positions and the three
        // edits. All must agree on the old values, or a later run could export something other
        // than what is shown. The next case also starts from them.
        EXPECT_EQ(Timeline()->AreaStart(), AreaStart);
        EXPECT_EQ(Timeline()->AreaStop(), AreaStop);
        EXPECT_EQ(form->Position_Start, AreaStart);
        EXPECT_EQ(form->Position_Stop, AreaStop);
        EXPECT_EQ(form->MouseUpDownEdit_Area_From->text(), TimeText(AreaStart));
        EXPECT_EQ(form->MouseUpDownEdit_Area_To->text(), TimeText(AreaStop));
        EXPECT_EQ(form->MouseUpDownEdit_Area_Length->text(), TimeText(AreaStop - AreaStart));
        ASSERT_GT(form->ListBox_EscapeInfo->count(), infos);
        const QString told = form->ListBox_EscapeInfo->item(0)->text();
        // The line must quote what was typed as well as give the reason. The text is trimmed so
        // that blanks around a formatted time do not decide the match.
        EXPECT_TRUE(told.contains(QLatin1String(c.Reason)) && told.contains(c.Text.trimmed())) << told.toStdString();
    }
    // The project's end itself is an end.
    type(form->MouseUpDownEdit_Area_To, TimeText(ProjectLength));
    // 60 s is the last end allowed, so the limit is inclusive. This also shows that the edit does
    // reach the timeline, which the refusals above cannot prove.
    EXPECT_EQ(Timeline()->AreaStop(), ProjectLength);
    EXPECT_EQ(form->Position_Stop, ProjectLength);
    form->close();
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() == nullptr; }, 5000));
}

// During a run the window shows how far it got; the WAVE export's menu entry
// opens nothing beside it; ESC asks and, answered Yes, breaks the run off and
// leaves the window as before the run.
TEST_F(TProgramExportDialogsTest, TheRunShowsItsProgressKeepsTheWaveExportOutAndEscBreaksItOff) {
    TZRL_D3D_Renderer* renderer = Harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);
    // The run includes video, so the renderer has to be ready before it starts.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000));
    TForm_TrackbounceToAVI_DLG* form = OpenAVIWindow();
    ASSERT_NE(form, nullptr);
    form->SetTechnique(TExportTechnique::DS_AVI);
    form->CheckBox_IncludeAudio->setChecked(true);
    form->CheckBox_IncludeVideo->setChecked(true);
    form->ComboBox_DS_VideoCodec->setCurrentIndex(0);
    form->ComboBox_VideoSize->setCurrentText(QStringLiteral("640x360"));
    const QString file = Folder + QStringLiteral("/broken.avi");
    form->Edit_AVI_Filename->setText(file);
    // 0.5 s to 50.5 s, still inside the 60 s project. The long area gives the timer below time to
    // catch the run under way.
    SetArea(AreaStart, AreaStart + 50 * Second);
    // The window follows the timeline through events, not at once. A click on GO before that would
    // export the old 2 s.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return form->Position_Stop == AreaStart + 50 * Second; }, 5000));
    TTold::YesTo = QStringLiteral("Do you want to cancel the trackbouncing?");

    QAction* wave = Entry("Action_Project_Export_WavetracksAsWaveFile");
    ASSERT_NE(wave, nullptr);
    // A WAVE export dialog that opens anyway is recorded and closed.
    bool waveDialogOpened = false;
    QTimer watch;
    // The WAVE export's menu entry returns when its dialog has closed, so this timer has to fire
    // from the dialog's own loop and press CANCEL. Without it, a dialog that opened would hold the
    // test forever.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* w = qobject_cast<TForm_TrackbounceToWave_Dialog*>(QApplication::activeModalWidget())) {
            waveDialogOpened = true;
            w->Button_CANCEL->click();
        }
    });
    watch.start(10);
    QString progress, settingsDuringRun;
    bool escaped = false;
    QTimer act;
    // GO does not return until the run has ended, so everything done during the run happens in
    // this timer, which the run's event handling serves. It waits for the video progress to leave
    // zero, so that the run is really writing.
    QObject::connect(&act, &QTimer::timeout, [&] {
        if (escaped || !form->IsProcessing() || form->ProgressBar_Video->value() <= 0)
            return;
        // Set before the actions below, so that later ticks leave at the guard and ESC is pressed
        // once.
        escaped = true;
        // Copied now, because the label is empty again once the run is over.
        progress = form->Label_CurrentAction->text();
        // What the run does not take any more cannot be changed.
        for (QWidget* w : std::initializer_list<QWidget*>{form->MouseUpDownEdit_Area_From, form->MouseUpDownEdit_Area_To,
                                                          form->MouseUpDownEdit_Area_Length, form->CheckBox_Preview,
                                                          form->Edit_AVI_Filename, form->Button_OK})
            settingsDuringRun += w->isEnabled() ? w->objectName() + QLatin1Char(' ') : QString();
        wave->trigger();
        // ESC as the operator presses it: in the active window, on the
        // field that has the focus.
        form->activateWindow();
        QApplication::setActiveWindow(form);
        form->ListBox_EscapeInfo->setFocus();
        QTest::keyClick(form->ListBox_EscapeInfo, Qt::Key_Escape);
    });
    act.start(0);
    // Blocks for the whole run. By the time it returns, the timer has read the window and pressed
    // ESC, or the run has ended without it.
    form->Button_OK->click();
    act.stop();
    watch.stop();
    // If the run ended before the timer acted, the collected values are still empty and the checks
    // below would say nothing about a break.
    ASSERT_TRUE(escaped) << "the run ended first: " << Infos(*form);
    EXPECT_TRUE(progress.contains(QLatin1String("Time needed")) && progress.contains(QLatin1String("Total Kbytes")))
        << progress.toStdString();
    EXPECT_FALSE(waveDialogOpened) << "a second export beside the running one";
    EXPECT_TRUE(settingsDuringRun.isEmpty()) << "enabled during the run: " << settingsDuringRun.toStdString();
    EXPECT_EQ(form->LastResult(), TAVExportResult::UserBreak) << Infos(*form);
    EXPECT_TRUE(TTold::Has(QStringLiteral("Do you want to cancel the trackbouncing?")));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(form->Label_CurrentAction->text().isEmpty());
    EXPECT_EQ(form->Button_CANCEL->text(), QStringLiteral("EXIT"));
    EXPECT_TRUE(form->Button_OK->isEnabled());
    EXPECT_TRUE(form->Edit_AVI_Filename->isEnabled());
    EXPECT_TRUE(form->MouseUpDownEdit_Area_To->isEnabled());
    EXPECT_TRUE(form->CheckBox_Preview->isEnabled());
    form->close();
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() == nullptr; }, 5000));
    // Without a run the menu entry opens the WAVE export again.
    watch.start(10);
    // Returns after the watch timer has seen the dialog and closed it. The flag was expected to be
    // false until here, so it can serve again.
    wave->trigger();
    watch.stop();
    EXPECT_TRUE(waveDialogOpened);
}

// The WAVE export's run of 50 s of sound, driven from its dialog: each way
// of stopping it ends the run with the target unwritten and the dialog
// usable again; CANCEL answered No lets the run write the whole area.
TEST_F(TProgramExportDialogsTest, TheWaveExportStopsFromItsDialogAndTheDialogIsUsableAgain) {
    SetArea(AreaStart, AreaStart + 50 * Second);
    const struct {
        const char* Name;
        // Empty means that each Yes/No question gets No. The close box must therefore end the run
        // without a Yes, while CANCEL under the same answers must let it go on.
        const char* YesTo; // the question answered Yes
        std::function<void(TForm_TrackbounceToWave_Dialog&)> Stop;
        bool Written;
    } cases[] = {
        {"CANCEL answered Yes", "You pressed the Cancel button",
         [](TForm_TrackbounceToWave_Dialog& F) { F.Button_CANCEL->click(); }, false},
        {"ESC answered Yes", "ESC pressed", [](TForm_TrackbounceToWave_Dialog& F) { QTest::keyClick(&F, Qt::Key_Escape); },
         false},
        {"the window's close box", "", [](TForm_TrackbounceToWave_Dialog& F) { F.close(); }, false},
        {"CANCEL answered No", "", [](TForm_TrackbounceToWave_Dialog& F) { F.Button_CANCEL->click(); }, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // SetUp clears this once per test, not per case. A "Trackbouncing cancelled" from the case
        // before would otherwise satisfy the check below.
        TTold::Texts.clear();
        TTold::YesTo = QLatin1String(c.YesTo);
        const QString file = Folder + QStringLiteral("/stopped%1.wav").arg(++n);
        bool started = false, stopped = false, afterRun = false, usable = false, stillShown = false;
        QTimer drive;
        // The menu entry blocks until the dialog closes, so the case is played from this timer,
        // one step a tick: fill in the dialog and queue OK, stop the run once it is seen running,
        // then look at the dialog and leave it. The flags keep each step from happening twice.
        QObject::connect(&drive, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TForm_TrackbounceToWave_Dialog*>(QApplication::activeModalWidget());
            if (!form)
                return;
            if (!started) {
                started = true;
                form->SetWaveFileName(file);
                form->SetMethod(form->RadioButton_CreateNewFile);
                // Clicked from the dialog's loop, so that this timer runs
                // during the export.
                QMetaObject::invokeMethod(form->Button_OK, &QPushButton::click, Qt::QueuedConnection);
            } else if (form->Running() && !stopped) {
                stopped = true;
                c.Stop(*form);
            } else if (stopped && !form->Running() && !afterRun && !c.Written) {
                // A case that writes its file does not come here: its dialog has to close by
                // itself after the run, or the menu entry would not return.
                afterRun = true;
                stillShown = form->isVisible();
                usable = form->Button_OK->isEnabled() && form->GroupBox1->isEnabled() &&
                         form->GroupBox2->isEnabled() && form->Button_CANCEL->isEnabled();
                // With no run going, CANCEL closes the dialog and so lets the menu entry return.
                form->Button_CANCEL->click();
            }
        });
        drive.start(0);
        Entry("Action_Project_Export_WavetracksAsWaveFile")->trigger();
        drive.stop();
        EXPECT_TRUE(TProgramHarness::RunUntil([] { return !QApplication::activeModalWidget(); }, 5000));
        ASSERT_TRUE(stopped) << "the run was not seen running";
        if (c.Written) {
            // For a WAV file duration_ts counts sample frames, so the check is exact: at 44100 it
            // expects 44100 * 50 = 2,205,000. A run cut short by the refused CANCEL would show
            // here.
            EXPECT_EQ(Probe(file, "stream=channels,duration_ts"), QStringLiteral("2\n%1").arg(int64_t(Rate) * 50));
        } else {
            EXPECT_TRUE(afterRun && stillShown) << "the dialog went with the run";
            EXPECT_TRUE(usable);
            EXPECT_TRUE(TTold::Has(QStringLiteral("Trackbouncing cancelled"))) << TTold::Texts.join('\n').toStdString();
            EXPECT_FALSE(QFile::exists(file));
        }
        // Checked after every case: the sound system has to be online whether the run was broken
        // off or went to its end.
        EXPECT_TRUE(Harness.Program().MediaManager()->IsOnline_SoundSystem());
    }
}

// A destination in a folder that does not exist is told before the run;
// the dialog stays for another name.
TEST_F(TProgramExportDialogsTest, TheWaveExportRefusesAFolderThatDoesNotExist) {
    const QString file = Folder + QStringLiteral("/missing/export.wav");
    bool clicked = false, stayed = false;
    QTimer drive;
    QObject::connect(&drive, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TForm_TrackbounceToWave_Dialog*>(QApplication::activeModalWidget());
        if (!form)
            return;
        if (!clicked) {
            clicked = true;
            form->SetWaveFileName(file);
            form->SetMethod(form->RadioButton_CreateNewFile);
            QMetaObject::invokeMethod(form->Button_OK, &QPushButton::click, Qt::QueuedConnection);
        } else if (!form->Running()) {
            // Reached on a tick after OK was queued. No run in progress and OK still enabled mean
            // that the dialog refused the name and waits for another. CANCEL then ends it, so that
            // the menu entry returns.
            stayed = form->isVisible() && form->Button_OK->isEnabled();
            form->Button_CANCEL->click();
        }
    });
    // A tick every 20 ms instead of 0 gives the queued click time to be handled before the next
    // tick looks at the result.
    drive.start(20);
    Entry("Action_Project_Export_WavetracksAsWaveFile")->trigger();
    drive.stop();
    EXPECT_TRUE(stayed);
    // The message must name the folder, without the file's name.
    EXPECT_TRUE(TTold::Has(QStringLiteral("The folder of the wave-file does not exist: ") + Folder +
                           QStringLiteral("/missing")))
        << TTold::Texts.join('\n').toStdString();
    EXPECT_FALSE(TTold::Has(QStringLiteral("Could not open destination"))) << "the run was started";
    EXPECT_FALSE(QFile::exists(file));
}

// The system ends the program during the WAVE export: the run breaks off
// and the shutdown runs once it has returned; nothing is written.
TEST_F(TProgramExportDialogsTest, TheSystemsEndDuringTheWaveExportBreaksItOff) {
    SetArea(AreaStart, AreaStart + 50 * Second);
    const QString file = Folder + QStringLiteral("/ended.wav");
    TApplicationClose* close = InstalledApplicationClose();
    ASSERT_NE(close, nullptr);
    bool started = false, raised = false, doneDuringRun = false;
    QTimer drive;
    QObject::connect(&drive, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TForm_TrackbounceToWave_Dialog*>(QApplication::activeModalWidget());
        if (!form)
            return;
        if (!started) {
            started = true;
            form->SetWaveFileName(file);
            form->SetMethod(form->RadioButton_CreateNewFile);
            QMetaObject::invokeMethod(form->Button_OK, &QPushButton::click, Qt::QueuedConnection);
        } else if (form->Running() && !raised) {
            raised = true;
            // raise() sends the signal to the test's own process, in which the program runs. The
            // program's handler has to be in place by then, as the default action of SIGTERM would
            // end the whole test run.
            std::raise(SIGTERM);
        } else if (raised && form->Running()) {
            // Keeps a true once seen: a single tick with the run still going and the shutdown done
            // is enough to fail the test.
            doneDuringRun = doneDuringRun || close->ShutdownDone();
        }
    });
    drive.start(0);
    // This timer does not press CANCEL, so the call returns only if the signal itself brings the
    // run and its dialog to an end.
    Entry("Action_Project_Export_WavetracksAsWaveFile")->trigger();
    drive.stop();
    ASSERT_TRUE(raised) << "the run was not seen running";
    EXPECT_FALSE(doneDuringRun) << "the shutdown ran inside the export";
    // The shutdown may come after the menu entry has returned, so events are run for up to 60 s
    // until it reports done.
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return close->ShutdownDone(); }, 60000))
        << "the program did not end after the export broke off";
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace programexportdialogs
} // namespace marlith
