// The audio/video export window: one window at a time, the streams each
// technique can hold, the video size and the encoders kept in the settings
// by their element names.

#include "audio/WaveMixer.h"
#include "core/Global_Settings.h"
#include "export/forms/TrackbounceToAVI_DLG.h"
#include "platform/gst/GstCapsChoices.h"
#include "support/SilentSoundManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace marlith;

namespace av_export_dialog_test {

// Positions count in units of 100 nanoseconds. The hook in SetUp() divides by 10,000 to get
// milliseconds, so one second comes out as 10,000,000 / 10,000 = 1000 ms.
constexpr int64_t Second = 10000000;

// The dialog object is a temporary that ends with the statement in Open(), while the window it
// opens lives on and is reached through the static Form(). Tests therefore change Hooks first,
// open the window after that, and hold a plain pointer which goes stale once the window is deleted
// or closed.
class TrackbounceToAVIDialog : public ::testing::Test {
protected:
    void SetUp() override {
        Mixer = std::make_unique<TWaveMixer>(&Sound);
        Mixer->SetChannels(2);
        Mixer->SetSampleRate(44100);
        Mixer->SetBitsPerSampleFormat(abps16bitInt);
        Hooks.Area.Ready = [] { return true; };
        // The area (1 s to 3 s) and the project (0 to 10 s) share neither end, so a test can tell
        // from either position which of the two the window took.
        Hooks.Area.AreaStart = [] { return Second; };
        Hooks.Area.AreaStop = [] { return 3 * Second; };
        Hooks.Area.ProjectLength = [] { return 10 * Second; };
        Hooks.Area.PositionToTimeStr = [](int64_t P) { return QString::number(P / 10000) + QStringLiteral(" ms"); };
        // The hook lends a plain pointer and the fixture keeps ownership, so the window must be
        // gone before Mixer is released.
        Hooks.Area.Mixer = [this] { return Mixer.get(); };
    }
    // A test may end with its window still open, or leave early through a failed ASSERT. Deleting
    // the window here keeps it from blocking the next test's Execute(), which refuses while a
    // window exists, and it has to come before the mixer that the window reaches through its hook.
    void TearDown() override {
        if (TForm_TrackbounceToAVI_DLG* form = TTrackbounceToAVIDialog::Form())
            delete form;
        Mixer.reset();
    }

    // The check inside is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value. A failed opening may thus return null, which is why callers test the pointer with
    // ASSERT_NE before they use it.
    TForm_TrackbounceToAVI_DLG* Open() {
        EXPECT_TRUE(TTrackbounceToAVIDialog(Hooks).Execute());
        return TTrackbounceToAVIDialog::Form();
    }

    // Declared ahead of Mixer, which is built with its address: members are destroyed in reverse
    // order, so the sound manager outlives the mixer even if TearDown() did not reset it.
    test::TSilentSoundManager Sound;
    std::unique_ptr<TWaveMixer> Mixer;
    TTrackbounceToAVIDialogHooks Hooks;
};

TEST_F(TrackbounceToAVIDialog, OneWindowAtATimeOnTheTimelinesArea) {
    TForm_TrackbounceToAVI_DLG* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Position_Start, Second);
    EXPECT_EQ(form->Position_Stop, 3 * Second);
    // A second Execute() reports false and leaves the first window in place, so the pointer held
    // by the test stays the current one.
    EXPECT_FALSE(TTrackbounceToAVIDialog(Hooks).Execute());
    EXPECT_EQ(TTrackbounceToAVIDialog::Form(), form);
    // Deleting the window clears what Form() reports, and without that the next Open() would be
    // refused like the call above.
    delete form;
    // No area marked: the whole project.
    Hooks.Area.AreaStop = [] { return Second; };
    form = Open();
    ASSERT_NE(form, nullptr);
    // Start and stop both lie at 1 second now, a length of zero. The window falls back to 0 to
    // 100,000,000 and does not keep the marked start.
    EXPECT_EQ(form->Position_Start, 0);
    EXPECT_EQ(form->Position_Stop, 10 * Second);
}

TEST_F(TrackbounceToAVIDialog, SoundOnlyTechniquesTakeNoPictures) {
    TForm_TrackbounceToAVI_DLG* form = Open();
    ASSERT_NE(form, nullptr);
    // The name is set once, before the loop. From then on SetTechnique() has to swap the ending
    // itself, so each row starts from the ending the row before it left, for example .avi to .mpg
    // to .wmv.
    form->Edit_AVI_Filename->setText(QStringLiteral("/tmp/show.avi"));
    const struct {
        TExportTechnique Technique;
        bool Video;
        const char* Ending;
    } cases[] = {{TExportTechnique::DS_AVI, true, ".avi"}, {TExportTechnique::VfW, true, ".avi"},
                 {TExportTechnique::DS_MPG, true, ".mpg"}, {TExportTechnique::DS_WMV, true, ".wmv"},
                 {TExportTechnique::DS_WMA, false, ".wma"}, {TExportTechnique::DS_MP3, false, ".mp3"},
                 {TExportTechnique::DS_WAV, false, ".wav"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ending);
        form->SetTechnique(c.Technique);
        EXPECT_EQ(form->Technique(), c.Technique);
        EXPECT_EQ(form->CheckBox_IncludeVideo->isEnabled(), c.Video);
        // WMV is the exception among the techniques with pictures: video can be included, but the
        // encoder box is disabled because there is no choice to make in it.
        EXPECT_EQ(form->ComboBox_DS_VideoCodec->isEnabled(), c.Video && c.Technique != TExportTechnique::DS_WMV);
        EXPECT_TRUE(form->Edit_AVI_Filename->text().endsWith(QLatin1String(c.Ending)));
    }
}

// Aligning rounds each side up to the next multiple of 16. 1000 is 62 * 16 + 8 and becomes 63 * 16
// = 1008, 700 becomes 44 * 16 = 704 and 1080 becomes 68 * 16 = 1088, while 1920 is 120 * 16
// already and stays. Spaces around the x are accepted.
TEST_F(TrackbounceToAVIDialog, VideoSizesAlignTo16OnlyWhenAsked) {
    TForm_TrackbounceToAVI_DLG* form = Open();
    ASSERT_NE(form, nullptr);
    const struct {
        const char* Text;
        bool Align, Ok;
        int32_t W, H;
    } cases[] = {{"1000x700", true, true, 1008, 704},
                 {"1000x700", false, true, 1000, 700},
                 {"1920 x 1080", true, true, 1920, 1088},
                 {"big", true, false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + (c.Align ? " aligned" : ""));
        // Cleared for each row because the window is shared by them. For "big" the expected 0 x 0
        // then shows that a text without a size fails and writes nothing, where otherwise 1920 x
        // 1088 would still stand from the row before.
        form->FVideoWidth = form->FVideoHeight = 0;
        // Free text such as "big" gets in only because the box is editable; with a fixed list,
        // setCurrentText() would ignore a text that is not listed.
        form->ComboBox_VideoSize->setCurrentText(QString::fromLatin1(c.Text));
        form->CheckBox_AlignVideoSize->setChecked(c.Align);
        EXPECT_EQ(form->AssignVideoSize(), c.Ok);
        EXPECT_EQ(form->FVideoWidth, c.W);
        EXPECT_EQ(form->FVideoHeight, c.H);
    }
}

// Each technique lists the encoders whose output its writer takes, behind
// the entry that names none, which says what the file then gets (MP3's sound
// has no such entry: it needs one; WMV and WMA list nothing else).
TEST_F(TrackbounceToAVIDialog, EachTechniqueListsTheEncodersItsWriterTakes) {
    TForm_TrackbounceToAVI_DLG* form = Open();
    ASSERT_NE(form, nullptr);
    const struct {
        TExportTechnique Technique;
        bool Video;
        // Text of entry 0, which is compared literally: a change to the wording or to the default
        // element a technique names has to be made here too.
        const char* First;
        std::vector<const char*> Listed, NotListed;
    } cases[] = {
        {TExportTechnique::DS_AVI, false, " - none, uncompressed -", {"lamemp3enc", "avenc_mp2", "opusenc"}, {}},
        {TExportTechnique::DS_MPG, false, " - default (avenc_mp2) -", {"lamemp3enc", "avenc_mp2"}, {"opusenc"}},
        {TExportTechnique::DS_WMA, false, " - default (avenc_wmav2) -", {}, {"lamemp3enc"}},
        {TExportTechnique::DS_WMV, false, " - default (avenc_wmav2) -", {}, {"lamemp3enc"}},
        {TExportTechnique::DS_MP3, false, "lamemp3enc", {}, {"avenc_mp2", "opusenc"}},
        {TExportTechnique::DS_WAV, false, " - none, unchanged -", {}, {"lamemp3enc", "avenc_mp2", "opusenc"}},
        {TExportTechnique::DS_AVI, true, " - none, uncompressed -", {"x264enc", "vp8enc", "theoraenc"}, {}},
        {TExportTechnique::VfW, true, " - none, uncompressed -", {"x264enc", "vp8enc"}, {}},
        {TExportTechnique::DS_MPG, true, " - default (mpeg2enc) -", {"x264enc", "mpeg2enc"}, {"vp8enc", "theoraenc"}},
        {TExportTechnique::DS_WMV, true, " - default (avenc_wmv2) -", {}, {"x264enc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(AVExportTechniqueSettingNumber(c.Technique)) + (c.Video ? " video" : " audio"));
        form->SetTechnique(c.Technique);
        QComboBox* box = c.Video ? form->ComboBox_DS_VideoCodec : form->ComboBox_DS_AudioCodec;
        // An ASSERT, since an empty box would make the checks for unlisted encoders pass without
        // proving anything.
        ASSERT_GT(box->count(), 0);
        EXPECT_EQ(box->itemText(0), QLatin1String(c.First));
        // Index 0 belongs to the entry without an encoder, so a named one must be found at 1 or
        // later. MP3 has lamemp3enc itself at index 0, which is why its row checks it as the first
        // text and leaves this list empty.
        for (const char* e : c.Listed)
            EXPECT_GE(box->findData(QLatin1String(e)), 1) << e << " missing";
        // findData() compares the element name stored with an entry, not the text shown, and gives
        // -1 when no entry carries it.
        for (const char* e : c.NotListed)
            EXPECT_EQ(box->findData(QLatin1String(e)), -1) << e << " offered";
    }
}

// Older settings kept an encoder as its position in a list that changes
// with what is installed: such a number names no encoder.
TEST_F(TrackbounceToAVIDialog, EncodersAreKeptByTheirElementNames) {
    const QString section = QString::fromLatin1(AVExportSettingsSection);
    const QStringList video = AVExportEncoderLists().VideoMPG;
    ASSERT_FALSE(video.isEmpty()) << "no MPEG video encoder in the registry";
    // The same encoder is later picked in the AVI list as well, so it has to be in both lists.
    // x264enc is, as the technique table above shows; the last MPEG entry is the fallback where
    // x264enc is not installed.
    const QString chosen = video.contains(QStringLiteral("x264enc")) ? QStringLiteral("x264enc") : video.last();
    // The settings must be written before Open(), because the window takes its technique and
    // encoders from them when it opens. Number 1 selects DS_AVI.
    GlobalSettings_WriteInteger(section, QStringLiteral("Teqnique"), 1);
    GlobalSettings_WriteString(section, QStringLiteral("Video_Used_AVI_Codec"), QStringLiteral("3"));
    GlobalSettings_WriteString(section, QStringLiteral("Video_Used_MPG_Codec"), chosen);
    TForm_TrackbounceToAVI_DLG* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Technique(), TExportTechnique::DS_AVI);
    EXPECT_EQ(form->ComboBox_DS_VideoCodec->currentData().toString(), QString()) << "the old number reads unset";
    form->SetTechnique(TExportTechnique::DS_MPG);
    // Each of the two techniques has its own key, so the unusable AVI value does not disturb the
    // encoder stored for MPG.
    EXPECT_EQ(form->ComboBox_DS_VideoCodec->currentData().toString(), chosen);
    // A choice made for AVI stays with AVI while another technique shows.
    form->SetTechnique(TExportTechnique::DS_AVI);
    form->ComboBox_DS_VideoCodec->setCurrentIndex(form->ComboBox_DS_VideoCodec->findData(chosen));
    // The window is closed while it shows a technique without video. The encoders written must
    // therefore come from the choice remembered per technique; taking them from the box as it
    // stands at closing would lose the AVI choice.
    form->SetTechnique(TExportTechnique::DS_WAV);
    form->close();
    EXPECT_EQ(GlobalSettings_ReadString(section, QStringLiteral("Video_Used_AVI_Codec"), QString()), chosen);
    EXPECT_EQ(GlobalSettings_ReadString(section, QStringLiteral("Video_Used_MPG_Codec"), QString()), chosen);
    // The technique shown at closing is stored as its setting number, 6 for DS_WAV, in place of
    // the 1 written at the start.
    EXPECT_EQ(GlobalSettings_ReadInteger(section, QStringLiteral("Teqnique"), -1), 6);
    // Blanks around a number do not hide it, so " 12 " still reads as unset. Digits within a name
    // are fine: avenc_mpeg4 comes back unchanged.
    EXPECT_EQ(AVExportStoredEncoder(QStringLiteral(" 12 ")), QString());
    EXPECT_EQ(AVExportStoredEncoder(QStringLiteral("avenc_mpeg4")), QStringLiteral("avenc_mpeg4"));
}

TEST_F(TrackbounceToAVIDialog, MuxerFileSinkAndEncodingSettingsAreKeptByName) {
    const QString section = QString::fromLatin1(AVExportSettingsSection);
    // The two muxers and filesink are ASSERTs because the test picks or stores such names further
    // down. The names that must be absent show that the lists are filtered: wavenc holds no video
    // and fakesink writes no file.
    ASSERT_TRUE(AVExportMpgMuxers().contains(QStringLiteral("mpegtsmux")));
    ASSERT_TRUE(AVExportMpgMuxers().contains(QStringLiteral("mpegpsmux")));
    EXPECT_FALSE(AVExportMpgMuxers().contains(QStringLiteral("wavenc")));
    ASSERT_TRUE(AVExportFileSinks().contains(QStringLiteral("filesink")));
    EXPECT_FALSE(AVExportFileSinks().contains(QStringLiteral("fakesink")));
    // A list position of older settings reads as the default.
    GlobalSettings_WriteString(section, QStringLiteral("MuxerIndex"), QStringLiteral("2"));
    GlobalSettings_WriteString(section, QStringLiteral("FileSinkIndex"), QStringLiteral("filesink"));
    // Number 4 opens the window on a technique that shows the group for muxer and file sink and
    // hides the ASF panel. Switching to WMV further down must turn both around.
    GlobalSettings_WriteInteger(section, QStringLiteral("Teqnique"), 4);
    TForm_TrackbounceToAVI_DLG* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ComboBox_MuxerList->currentData().toString(), QString());
    EXPECT_EQ(form->ComboBox_FileSinkFilterlist->currentData().toString(), QStringLiteral("filesink"));
    // isVisibleTo() asks whether the widget would show along with the form, so the result does not
    // depend on the form being on screen.
    EXPECT_TRUE(form->GroupBox_MPG_FileSinkFilter->isVisibleTo(form));
    EXPECT_FALSE(form->Panel_ASF_Video->isVisibleTo(form));
    // This test has stored nothing for these fields, so 3000, 100 and -1 are the values the window
    // starts with by itself.
    EXPECT_EQ(form->MouseUpDownEdit_ASF_Video_Bitrate->text(), QStringLiteral("3000"));
    EXPECT_EQ(form->MouseUpDownEdit_ASF_Video_Quality->text(), QStringLiteral("100"));
    EXPECT_EQ(form->MouseUpDownEdit_AMVideoCompression_Quality->text(), QStringLiteral("-1"));
    EXPECT_EQ(form->MouseUpDownEdit_Audio_Samplerate->text(), QStringLiteral("44100")) << "the mixer's rate";
    form->MouseUpDownEdit_Audio_Samplerate->setText(QStringLiteral("48000"));
    EXPECT_FALSE(form->CheckBox_AdjustAudioSettings->isChecked());
    // With the adjusting box off, the mixing mode shown is the mixer's own for wave player 0, cast
    // to the list index. The order of the list entries must therefore follow the values of that
    // enum.
    EXPECT_EQ(form->ComboBox_Audio_ChannelMixingMode->currentIndex(), int(Mixer->GetAudioChannelModeForWavePlayerNr(0)));
    form->CheckBox_AdjustAudioSettings->setChecked(true);
    form->ComboBox_Audio_ChannelMixingMode->setCurrentIndex(2);
    form->ComboBox_MuxerList->setCurrentIndex(form->ComboBox_MuxerList->findData(QStringLiteral("mpegtsmux")));
    form->MouseUpDownEdit_AMVideoCompression_KeyframeInterval->setText(QStringLiteral("5"));
    form->MouseUpDownEdit_ASF_Video_Bitrate->setText(QStringLiteral("800"));
    // Switching hides the muxer group just before closing. The muxer and file sink must still be
    // saved, so saving may not depend on which panels are visible.
    form->SetTechnique(TExportTechnique::DS_WMV);
    EXPECT_FALSE(form->GroupBox_MPG_FileSinkFilter->isVisibleTo(form));
    EXPECT_TRUE(form->Panel_ASF_Video->isVisibleTo(form));
    // Closing is the step that writes the settings; the reads below rely on it having finished
    // when close() returns.
    form->close();
    EXPECT_EQ(GlobalSettings_ReadString(section, QStringLiteral("MuxerIndex"), QString()), QStringLiteral("mpegtsmux"));
    EXPECT_EQ(GlobalSettings_ReadString(section, QStringLiteral("FileSinkIndex"), QString()), QStringLiteral("filesink"));
    EXPECT_EQ(GlobalSettings_ReadString(section, QStringLiteral("AMVideoCompression_KeyframeInterval"), QString()),
              QStringLiteral("5"));
    EXPECT_EQ(GlobalSettings_ReadString(section, QStringLiteral("Video_Used_ASF_Bitrate"), QString()),
              QStringLiteral("800"));
    // Opened again, the window shows the choices made.
    form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ComboBox_MuxerList->currentData().toString(), QStringLiteral("mpegtsmux"));
    EXPECT_EQ(form->MouseUpDownEdit_ASF_Video_Bitrate->text(), QStringLiteral("800"));
    // The stored 48000 now wins over the mixer's 44100, which served as the value only as long as
    // none was stored.
    EXPECT_EQ(form->MouseUpDownEdit_Audio_Samplerate->text(), QStringLiteral("48000"));
    EXPECT_TRUE(form->CheckBox_AdjustAudioSettings->isChecked());
    // Compared by text this time: it ties index 2, chosen above, to the entry it has to mean.
    EXPECT_EQ(form->ComboBox_Audio_ChannelMixingMode->currentText(), QStringLiteral("Stereo downmix"));
}

TEST_F(TrackbounceToAVIDialog, StretchFollowsTheBoxAndClosingGivesTheRendererItsOwnBack) {
    bool stretch = false;
    // Records every call of the setter and not just the last value, so a needless call with an
    // unchanged value would show up too.
    std::vector<bool> set;
    Hooks.StretchOutput = [&] { return stretch; };
    Hooks.SetStretchOutput = [&](bool On) {
        stretch = On;
        set.push_back(On);
    };
    TForm_TrackbounceToAVI_DLG* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->CheckBox_StretchToExtents->isChecked());
    EXPECT_TRUE(set.empty()) << "opening changes nothing";
    form->CheckBox_StretchToExtents->setChecked(true);
    EXPECT_TRUE(stretch);
    form->close();
    EXPECT_FALSE(stretch);
    // Exactly two calls: true from ticking the box, then false from closing, which puts back the
    // state found at opening.
    EXPECT_EQ(set, (std::vector<bool>{true, false}));
    // Opened over a stretching renderer the box shows it.
    stretch = true;
    form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->CheckBox_StretchToExtents->isChecked());
}

TEST_F(TrackbounceToAVIDialog, ChoosingAnEncoderOrMuxerTestsTheConnection) {
    TForm_TrackbounceToAVI_DLG* form = Open();
    ASSERT_NE(form, nullptr);
    form->SetTechnique(TExportTechnique::DS_MPG);
    form->ComboBox_VideoSize->setCurrentText(QStringLiteral("320x240"));
    form->CheckBox_IncludeVideo->setChecked(true);
    form->CheckBox_IncludeAudio->setChecked(true);
    // The newest message stands at the top of the list, so row 0 is the last line written.
    const auto lastLine = [&] { return form->ListBox_EscapeInfo->item(0)->text(); };
    struct {
        const char* Muxer;
        const char* Encoder;
        bool Ok;
    } cases[] = {
        {"", "", true},                  // mpeg2enc into mpegpsmux
        {"mpegtsmux", "", false},        // mpegtsmux takes no MPEG-1 video
        {"mpegtsmux", "x264enc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Muxer) + " " + c.Encoder);
        // Changing the index from code does not emit activated(), so the encoder is set here
        // without counting as a user's choice. The signal sent for the muxer below then meets both
        // choices in place.
        form->ComboBox_DS_VideoCodec->setCurrentIndex(form->ComboBox_DS_VideoCodec->findData(QString::fromLatin1(c.Encoder)));
        const int muxer = form->ComboBox_MuxerList->findData(QString::fromLatin1(c.Muxer));
        // findData() gives -1 for a muxer that is not listed, and selecting -1 would empty the
        // box, so the row stops here instead of testing another combination.
        ASSERT_GE(muxer, 0);
        form->ComboBox_MuxerList->setCurrentIndex(muxer);
        // Sent by hand, as Qt emits activated() only when a user picks an entry. It is the signal
        // that starts the connection test.
        form->ComboBox_MuxerList->activated(muxer);
        ASSERT_GT(form->ListBox_EscapeInfo->count(), 0);
        EXPECT_EQ(lastLine() == QStringLiteral("Test connection: OK"), c.Ok) << lastLine().toStdString();
        // A failing row must also end in a result line; any other message on top would pass the
        // comparison above merely by not being the OK text.
        EXPECT_TRUE(lastLine().startsWith(QStringLiteral("Test connection: ")));
    }
    EXPECT_FALSE(QFileInfo::exists(form->Edit_AVI_Filename->text())) << "a test writes no target";
}

// A caps text as choices: one structure per listed value (every list of a
// structure, in order), ranges kept, dropped fields gone, each once.
TEST(AVExportStreamFormatChoices, CapsSplitIntoOneStructurePerListedValue) {
    // Two lists of two values give 2 * 2 = 4 structures. The first list changes slowest, and the
    // range z is copied as it is because it names no single values.
    EXPECT_EQ(gst::CapsChoices(QStringLiteral("a/b, x=(int){ 1, 2 }, y=(string){ p, q }, z=(int)[ 1, 5 ]")),
              (QStringList{QStringLiteral("a/b, x=(int)1, y=(string)p, z=(int)[ 1, 5 ]"),
                           QStringLiteral("a/b, x=(int)1, y=(string)q, z=(int)[ 1, 5 ]"),
                           QStringLiteral("a/b, x=(int)2, y=(string)p, z=(int)[ 1, 5 ]"),
                           QStringLiteral("a/b, x=(int)2, y=(string)q, z=(int)[ 1, 5 ]")}));
    // Without y the first structure yields x=1 and x=2 twice each, and the second adds x=1 again.
    // Those five shrink to two, in order of first appearance.
    EXPECT_EQ(gst::CapsChoices(QStringLiteral("a/b, x=(int){ 1, 2 }, y=(string){ p, q }; a/b, x=(int)1"),
                               {QStringLiteral("y")}),
              (QStringList{QStringLiteral("a/b, x=(int)1"), QStringLiteral("a/b, x=(int)2")}));
    // The list { 1, 2 } and the range 2 to 3 share just 2, which comes out as a plain value and no
    // longer as a list. Different media types, as below, share nothing and give an empty text.
    EXPECT_EQ(gst::CapsIntersection(QStringLiteral("a/b, x=(int){ 1, 2 }"), QStringLiteral("a/b, x=(int)[ 2, 3 ]")),
              QStringLiteral("a/b, x=(int)2"));
    EXPECT_EQ(gst::CapsIntersection(QStringLiteral("a/b, x=(int)1"), QStringLiteral("c/d")), QString());
}

// An encoder's output formats narrowed to what the file's multiplexer takes
// and, for sound, to the rate and channels it gets; the size and rates
// follow the export and are no part of an entry.
TEST(AVExportStreamFormatChoices, FormatsAreWhatTheEncoderAndTheFileShare) {
    const struct {
        TExportTechnique Technique;
        bool Video;
        const char* Encoder;
        int32_t Rate;
        std::vector<const char*> Entries; // parts, one per entry; empty: no list
    } cases[] = {
        // avimux takes AAC raw only, mpegpsmux raw and ADTS.
        {TExportTechnique::DS_AVI, false, "voaacenc", 48000, {"stream-format=(string)raw"}},
        {TExportTechnique::DS_MPG, false, "voaacenc", 48000, {"stream-format=(string)adts", "stream-format=(string)raw"}},
        // voaacenc encodes no 7 kHz sound.
        {TExportTechnique::DS_MPG, false, "voaacenc", 7000, {}},
        {TExportTechnique::DS_MP3, false, "lamemp3enc", 44100, {"layer=(int)3"}},
        {TExportTechnique::DS_MPG, true, "mpeg2enc", 0, {"mpegversion=(int)1", "mpegversion=(int)2"}},
        {TExportTechnique::DS_WAV, false, "", 44100, {}},
        {TExportTechnique::DS_AVI, false, "no-such-encoder", 44100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Encoder) + " " + std::to_string(AVExportTechniqueSettingNumber(c.Technique)) + " " +
                     std::to_string(c.Rate));
        const QStringList formats =
            AVExportStreamFormats(c.Technique, c.Video, QLatin1String(c.Encoder), QString(), c.Rate, 2);
        // The sizes must match before the loop indexes formats by the positions of Entries. The
        // comparison goes entry by entry, so order counts: for MPG, adts comes before raw.
        ASSERT_EQ(formats.size(), qsizetype(c.Entries.size())) << formats.join('\n').toStdString();
        for (size_t i = 0; i < c.Entries.size(); ++i)
            EXPECT_TRUE(formats[qsizetype(i)].contains(QLatin1String(c.Entries[i]))) << formats[qsizetype(i)].toStdString();
        // The fields are searched as plain text, so "rate=" would also match inside a longer field
        // name such as "framerate=".
        for (const QString& f : formats)
            for (const char* field : {"width=", "height=", "framerate=", "rate=", "channels="})
                EXPECT_FALSE(f.contains(QLatin1String(field))) << f.toStdString();
    }
    // H.264 goes into an AVI as a byte stream, in every profile x264 makes.
    const QStringList h264 = AVExportStreamFormats(TExportTechnique::DS_AVI, true, QStringLiteral("x264enc"), QString(), 0, 2);
    // Equal sizes mean that every entry is a byte stream. An empty list would satisfy this too,
    // which the minimum of five profiles below rules out.
    EXPECT_EQ(h264.filter(QStringLiteral("stream-format=(string)byte-stream")).size(), h264.size());
    EXPECT_GE(h264.filter(QStringLiteral("profile=(string)")).size(), 5);
}

} // namespace av_export_dialog_test

