// The wave export dialog: the area it shows, what a destination name offers,
// and its settings after OK and Cancel.

#include "audio/WaveMixer.h"
#include "core/Global_Settings.h"
#include "core/MessageBox.h"
#include "export/forms/TrackbounceToWave_DLG.h"
#include "support/SilentSoundManager.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"
#include "wave/WaveDatei_Manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;

namespace {

constexpr int64_t Second = 10000000;
// With 40,000 samples a second the quarter second used below falls on a whole sample: 2,500,000 *
// 40,000 / 10,000,000 = 10,000.
constexpr int32_t Rate = 40000;

// Stands in for message boxes so that no test waits for a click: the text is recorded and the
// answer is always yes. The list is static because the hook is a plain function without an object,
// so SetUp() has to empty it between tests.
struct TBoxes {
    static inline QStringList Shown;
    static int Hook(const QString& Text, const QString& Caption, uint32_t, int) {
        // The caption goes in front of the text, so the texts expected below begin with it, as in
        // "Wrong fileformat: ...".
        Shown << Caption + QStringLiteral(": ") + Text;
        return IDYES;
    }
};

// Runs Action on the modal form once it shows.
void OnForm(std::function<void(TForm_TrackbounceToWave_Dialog*)> Action) {
    // Execute() blocks until the form closes, so OnForm() has to be called before it. The timer of
    // 0 ms fires once the form's own event loop runs. Action is captured by value because OnForm()
    // has returned by then.
    QTimer::singleShot(0, [Action] {
        auto* form = qobject_cast<TForm_TrackbounceToWave_Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Action(form);
    });
}

// Ends in a slash so that a file name can be appended directly. The directory is not emptied here,
// which is why tests that expect a new file remove their target first.
QString WaveDir() {
    const QString dir = test::TestHome() + QStringLiteral("/bounce");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/');
}

// Two bytes per 16-bit sample: 9999 stereo frames make 9999 * 2 * 2 = 39,996 zero bytes. A failed
// ASSERT leaves just this helper, and the calling test runs on.
void WriteSilence(const QString& File, int64_t Frames, int Channels, int ARate) {
    ASSERT_TRUE(
        test::WriteWavFile(File, QByteArray(qsizetype(Frames * Channels * 2), '\0'), Channels, ARate, 16));
}

class TrackbounceDialog : public ::testing::Test {
protected:
    void SetUp() override {
        TBoxes::Shown.clear();
        SetMessageBoxHook(&TBoxes::Hook);
        Mixer = std::make_unique<TWaveMixer>(&Sound);
        Mixer->SetChannels(2);
        Mixer->SetSampleRate(Rate);
        Mixer->SetBitsPerSampleFormat(abps16bitInt);
        Files = std::make_unique<TGlobalWaveDateiManager>();
        TWaveDateiLookupHooks lookup;
        // Opens a file by name on the fixture's manager. A file that opens is handed over alive,
        // and one that does not is deleted here and reported as null.
        lookup.OpenInWaveEditor = [this](const QString& Name) -> TWaveDatei* {
            auto* w = new TWaveDatei(Files.get());
            w->SetWaveDateiName(Name);
            if (w->IsOpen())
                return w;
            delete w;
            return nullptr;
        };
        SetWaveDateiLookupHooks(lookup);
        Hooks.Ready = [] { return true; };
        Hooks.AreaStart = [this] { return AreaStart; };
        Hooks.AreaStop = [this] { return AreaStop; };
        // Writes back into the fixture, so a test can read from AreaStart and AreaStop which area
        // the dialog has set.
        Hooks.SetArea = [this](int64_t S, int64_t E) {
            AreaStart = S;
            AreaStop = E;
        };
        Hooks.ProjectLength = [] { return 3 * Second; };
        Hooks.PositionToTimeStr = [](int64_t P) {
            return QString::number(P / 10000) + QStringLiteral(" ms");
        };
        Hooks.Mixer = [this] { return Mixer.get(); };
        Hooks.Files = [this] { return Files.get(); };
        // The transport reads as stopped, the sound system as online and Escape as not pressed,
        // while Wait() returns at once. An export therefore runs through without pauses and is not
        // cancelled.
        Hooks.Run.MediaStatus = [] { return msStopped; };
        Hooks.Run.SetMediaStatus = [](TMediaStatus) {};
        Hooks.Run.GetPlayPosition = [] { return int64_t(0); };
        Hooks.Run.SetPlayPosition = [](int64_t) {};
        Hooks.Run.IsOnline_SoundSystem = [] { return true; };
        Hooks.Run.SetIsOnline_SoundSystem = [](bool) {};
        Hooks.Run.ProjectWaveMixerSettings = [] { return std::optional<TWaveMixerSettings>(); };
        Hooks.Run.Wait = [](int) {};
        Hooks.Run.EscPressed = [] { return false; };
        Hooks.Run.RefreshWindows = [] {};
    }
    // The lookup hook uses Files through this, so it is taken out before Files is released. The
    // message box hook goes last, which keeps a message raised while the others are released from
    // opening a real box.
    void TearDown() override {
        SetWaveDateiLookupHooks({});
        Files.reset();
        Mixer.reset();
        SetMessageBoxHook(nullptr);
    }

    test::TSilentSoundManager Sound;
    std::unique_ptr<TWaveMixer> Mixer;
    std::unique_ptr<TGlobalWaveDateiManager> Files;
    TTrackbounceDialogHooks Hooks;
    // Equal ends mean no area, which is the state a test starts from unless it sets them.
    int64_t AreaStart = 0, AreaStop = 0;
};

// A name offers what it allows; a method it does not allow falls back to
// "Create new file / Rewrite file".
TEST_F(TrackbounceDialog, TheNameDecidesWhatIsOffered) {
    AreaStart = Second / 4; // sample 10,000
    AreaStop = Second;
    const QString dir = WaveDir();
    // The lengths sit on either side of the area's start at sample 10,000. With 9999 frames the
    // file ends one short and cannot be overwritten from there; with 10,000 it reaches the start
    // exactly, which is enough.
    WriteSilence(dir + "short.wav", 9999, 2, Rate);
    WriteSilence(dir + "long.WAV", 10000, 2, Rate);
    WriteSilence(dir + "mono.wav", 20000, 1, Rate);
    WriteSilence(dir + "rate.wav", 20000, 2, 48000);
    struct Case {
        const char* Name;
        const char* Checked; // method asked for
        bool OK, Append, Overwrite;
        const char* CheckedAfter;
        bool WrongFormat;
    } cases[] = {
        {"none.aif", "RadioButton_CreateNewFile", false, false, false, "RadioButton_CreateNewFile", false},
        {"new.Wav", "RadioButton_AppendToWaveFile", true, false, false, "RadioButton_CreateNewFile", false},
        {"short.wav", "RadioButton_OverwriteWaveData", true, true, false, "RadioButton_CreateNewFile", false},
        {"short.wav", "RadioButton_AppendToWaveFile", true, true, false, "RadioButton_AppendToWaveFile",
         false},
        {"long.WAV", "RadioButton_OverwriteWaveData", true, true, true, "RadioButton_OverwriteWaveData",
         false},
        {"mono.wav", "RadioButton_AppendToWaveFile", false, false, false, "RadioButton_CreateNewFile", true},
        {"rate.wav", "RadioButton_CreateNewFile", false, false, false, "RadioButton_CreateNewFile", true},
    };
    // Built directly and not run, so there is no modal loop here and the setters can be called in
    // turn on one form.
    TForm_TrackbounceToWave_Dialog form(Hooks, AreaStart, AreaStop);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + c.Checked);
        // Emptied for each row, or the message caused by mono.wav would still be found in the rows
        // after it.
        TBoxes::Shown.clear();
        // The method is chosen while the long file offers all three.
        form.SetWaveFileName(dir + "long.WAV");
        form.SetMethod(form.findChild<QRadioButton*>(QLatin1String(c.Checked)));
        form.SetWaveFileName(dir + c.Name);
        EXPECT_EQ(form.Button_OK->isEnabled(), c.OK);
        EXPECT_TRUE(form.RadioButton_CreateNewFile->isEnabled());
        EXPECT_EQ(form.RadioButton_AppendToWaveFile->isEnabled(), c.Append);
        EXPECT_EQ(form.RadioButton_OverwriteWaveData->isEnabled(), c.Overwrite);
        // Counting the checked buttons catches a fallback that checks the new method without
        // clearing the old one, and also one that leaves none checked.
        int checked = 0;
        for (QRadioButton* r : {form.RadioButton_CreateNewFile, form.RadioButton_AppendToWaveFile,
                                form.RadioButton_OverwriteWaveData})
            if (r->isChecked()) {
                ++checked;
                EXPECT_EQ(r->objectName(), QLatin1String(c.CheckedAfter));
            }
        EXPECT_EQ(checked, 1);
        EXPECT_EQ(form.Edit_WaveFile->text(), dir + c.Name);
        EXPECT_EQ(form.WaveFileName(), dir + c.Name);
        // Compared in both directions: the message must appear for the wrong formats and stay away
        // otherwise. none.aif disables OK without this message.
        EXPECT_EQ(
            TBoxes::Shown.contains(QStringLiteral(
                "Wrong fileformat: Only stereo wavefiles with the same samplerate as project are allowed, or "
                "enter a new filename.")),
            c.WrongFormat);
    }
}

// No area: the whole project is exported and shown. OK runs the export and
// the settings take the dialog's choice; Cancel keeps them.
TEST_F(TrackbounceDialog, AnEmptyAreaTakesTheWholeProjectAndOKStoresTheChoice) {
    const QString file = WaveDir() + "project.wav";
    // A file left by an earlier run could otherwise pass for the result of this one.
    QFile::remove(file);
    {
        // While the run goes the form takes no second OK.
        int blocks = 0, okEnabled = 0;
        Hooks.Run.RefreshWindows = [&] {
            ++blocks;
            auto* form = qobject_cast<TForm_TrackbounceToWave_Dialog*>(QApplication::activeModalWidget());
            if (form && form->Button_OK->isEnabled())
                ++okEnabled;
        };
        TTrackbounceToWaveDialog d(Hooks);
        d.TrackbounceFile = file;
        d.MergeDataMethod = 7; // none checked: the run creates the file
        OnForm([](TForm_TrackbounceToWave_Dialog* form) {
            EXPECT_EQ(form->windowTitle(), QStringLiteral("WAVE-export..."));
            EXPECT_EQ(form->Label_FromPos->text(), QStringLiteral("0 ms"));
            // The project's 3 seconds are 30,000,000 units, and divided by 10,000 they show as
            // 3000 ms.
            EXPECT_EQ(form->Label_ToPos->text(), QStringLiteral("3000 ms"));
            EXPECT_EQ(form->Label_Length->text(), QStringLiteral("3000 ms"));
            EXPECT_FALSE(form->RadioButton_CreateNewFile->isChecked());
            form->CheckBox_CloseFileAfterwards->setChecked(true);
            form->Button_OK->click();
        });
        ASSERT_TRUE(d.Execute());
        // The area was empty before. The dialog has stored the range it exported through the
        // SetArea hook.
        EXPECT_EQ(AreaStart, 0);
        EXPECT_EQ(AreaStop, 3 * Second);
        EXPECT_EQ(d.MergeDataMethod, 7);
        EXPECT_TRUE(d.CloseWaveFileAfterwards);
        // Reads the finished file with a separate object that belongs to no manager. Three seconds
        // at 40,000 samples a second must give 120,000 samples.
        TWaveDatei w(nullptr);
        w.SetWaveDateiName(file);
        EXPECT_EQ(w.WaveDateiSamples(), 3 * Rate);
        // Pins how often the run refreshes the windows for this length. It also shows that the OK
        // check inside the hook really ran, as zero calls would leave okEnabled at 0 as well.
        EXPECT_EQ(blocks, 5);
        EXPECT_EQ(okEnabled, 0);
    }
    // Freed, the object has written its settings.
    EXPECT_EQ(ReadTrackbounceSettings().TrackbounceFile, file);
    EXPECT_TRUE(ReadTrackbounceSettings().CloseWaveFileAfterwards);
    {
        // A new object loads what the first one stored, so the form opens with the file name,
        // method 7 and the ticked box.
        TTrackbounceToWaveDialog d(Hooks);
        EXPECT_EQ(d.TrackbounceFile, file);
        OnForm([](TForm_TrackbounceToWave_Dialog* form) {
            // Both choices are changed before Cancel, so the unchanged values checked after
            // Execute() prove that they were dropped.
            form->RadioButton_AppendToWaveFile->click();
            EXPECT_TRUE(form->RadioButton_AppendToWaveFile->isChecked());
            EXPECT_FALSE(form->RadioButton_CreateNewFile->isChecked());
            form->CheckBox_CloseFileAfterwards->setChecked(false);
            form->Button_CANCEL->click();
        });
        EXPECT_FALSE(d.Execute());
        EXPECT_EQ(d.MergeDataMethod, 7);
        EXPECT_TRUE(d.CloseWaveFileAfterwards);
    }
}

// A dialog whose project was closed while it was open (a remote command)
// exports nothing: OK says so and the dialog stays for Cancel.
TEST_F(TrackbounceDialog, OKWithoutAProjectTellsTheOperatorAndWritesNothing) {
    const QString file = WaveDir() + "closed.wav";
    QFile::remove(file);
    bool open = true;
    Hooks.ProjectOpen = [&open] { return open; };
    TTrackbounceToWaveDialog d(Hooks);
    d.TrackbounceFile = file;
    OnForm([&open](TForm_TrackbounceToWave_Dialog* form) {
        // The project closes only now, with the form already up. Execute() still found it open at
        // the start, so it is the OK click that has to notice.
        open = false;
        form->Button_OK->click();
        // click() runs its handler before it returns, so a form that accepted OK would be hidden
        // by now. Cancel then ends the modal loop, without which Execute() would not return.
        EXPECT_TRUE(form->isVisible()) << "the dialog stays";
        form->Button_CANCEL->click();
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_TRUE(TBoxes::Shown.contains(
        QStringLiteral("Trackbouncing Error: There is no project to export: the project was closed.")))
        << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFile::exists(file));
    // The export's temporary file must be absent too, which shows that the refusal came before
    // anything was written.
    EXPECT_FALSE(QFile::exists(TrackbounceTempFileName(file)));
}

} // namespace
