// The wave editor's transport on sound devices made by the test: playing
// the active file through a wave-file output, recording into it from a
// wave-file input, the level meter and the locator following.

#include "WaveEditorTestSupport.h"
#include "wave/WavePlayer.h"
#include "wave/WaveRecorder.h"
#include "wave/forms/WaveAussteuerungControl.h"

#include <QSpinBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

namespace {

// Runs the transport on file-backed devices, so that what was played or recorded can be compared
// sample by sample. Pattern makes repeatable stereo noise from a seed, WaveWith writes samples to
// a wave file, and SoxRead reads a file back with a separate program. The fixture installs the
// sound system before it makes the window and takes it out after the window is gone. Playing and
// recording advance only while events are processed, so tests wait through Idle, and they read a
// file only once the player has closed or the tab is shut.
std::vector<int16_t> Pattern(int Frames, int Seed) {
    std::vector<int16_t> s(size_t(Frames) * 2);
    uint32_t x = uint32_t(Seed);
    for (int16_t& v : s) {
        // The arithmetic is unsigned, so it wraps in a defined way and the same seed gives the
        // same samples.
        x = x * 1664525u + 1013904223u;
        // The upper 16 bits, 0 to 65535, are moved to the signed range: 0 becomes -32768 and 65535
        // becomes 32767.
        v = int16_t(int32_t(x >> 16) - 32768);
    }
    return s;
}

// The 16-bit samples of a wave file as sox reads them.
std::vector<int16_t> SoxRead(const QString& File) {
    QProcess p;
    // Asks for headerless signed 16-bit little-endian samples on standard output. Using sox keeps
    // a mistake shared by the program's own writer and reader from going unnoticed.
    p.start(QStringLiteral("sox"), {File, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                    QStringLiteral("signed-integer"), QStringLiteral("-b"),
                                    QStringLiteral("16"), QStringLiteral("-L"), QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<int16_t> s(size_t(raw.size()) / 2);
    // The bytes are copied as they are, which relies on a little-endian host to match the -L
    // above.
    std::memcpy(s.data(), raw.constData(), s.size() * 2);
    return s;
}

// Samples holds interleaved left and right values, so the frame count is half its size. Name needs
// a three-letter ending, because the last four characters are cut off to find the .WIF file beside
// it.
QString WaveWith(const QString& Name, const std::vector<int16_t>& Samples) {
    const QString file = TestHome() + QStringLiteral("/") + Name;
    QFile::remove(file);
    QFile::remove(file.left(file.size() - 4) + QStringLiteral(".WIF"));
    TWaveDatei w(nullptr);
    EXPECT_TRUE(w.CreateWaveDatei(file, 2, 48000, true));
    const int frames = int(Samples.size() / 2);
    EXPECT_EQ(w.WriteSamples(0, frames, Samples.data(), int(Samples.size() * 2)), frames);
    return file;
}

class WaveEditorTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        System = std::make_unique<TNullSoundSystem>();
        Played = TestHome() + QStringLiteral("/editor_played.wav");
        QFile::remove(Played);
        // Output and input devices are numbered separately: this is output 0, and a test that adds
        // another output gets number 1.
        System->AddDevice(TNullSoundSystem::WaveFileDevice(QStringLiteral("out"), Played));
        Input = TestHome() + QStringLiteral("/editor_input.wav");
        InputSamples = Pattern(48000, 99);
        WaveWith(QStringLiteral("editor_input.wav"), InputSamples);
        System->AddDevice(TNullSoundSystem::WaveFileInputDevice(QStringLiteral("in"), Input));
        SetWaveDeviceSoundSystem(System.get());
        Manager = std::make_unique<TGlobalWaveDateiManager>();
        GlobalWaveDateiManager.store(Manager.get());
        Form = std::make_unique<TFormWaveEditor>();
        Form->resize(800, 400);
        Form->show();
    }
    void TearDown() override {
        // The window goes first, while the manager and the sound system it uses still exist.
        // System itself is freed with the fixture, after it was taken out of use here.
        Form.reset();
        GlobalWaveDateiManager.store(nullptr);
        Manager.reset();
        SetWaveDeviceSoundSystem(nullptr);
    }
    // Opens through the window directly, so no lookup hook is needed in this fixture.
    TWaveEditControl* Open(const QString& File) {
        Form->Sheet_Open(File);
        TWaveEditControl* c = nullptr;
        EXPECT_TRUE(Form->AssignedWaveEditControl(c));
        return c;
    }
    // Idle passes (as the main window runs them) until the condition holds.
    template <class F> bool Idle(F Condition, int MS) {
        // The condition is tested before each pass, so one that already holds returns true without
        // running any. On a timeout the result is false, which callers have to assert.
        QElapsedTimer t;
        t.start();
        while (!Condition()) {
            if (t.elapsed() > MS)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // IdleTime grows by 5 with each pass, however long the pass took, and carries on from
            // one wait to the next, so the window never sees time run backwards.
            Form->IdleAction(IdleTime += 5);
        }
        return true;
    }

    std::unique_ptr<TNullSoundSystem> System;
    std::unique_ptr<TGlobalWaveDateiManager> Manager;
    std::unique_ptr<TFormWaveEditor> Form;
    QString Played, Input;
    std::vector<int16_t> InputSamples;
    int64_t IdleTime = 100000;
};

} // namespace

TEST_F(WaveEditorTransportTest, StartPlaysTheFileFromTheLocatorAndTheEndPutsTheLocatorBack) {
    const std::vector<int16_t> samples = Pattern(9600, 7);
    TWaveEditControl* c = Open(WaveWith(QStringLiteral("editor_play.wav"), samples));
    ASSERT_NE(c, nullptr);
    for (QToolButton* b :
         {Form->SpeedButton_Start, Form->SpeedButton_Pause, Form->SpeedButton_Stop, Form->SpeedButton_Record})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    c->SetLocator(2400);
    Form->SpeedButton_Start->click();
    EXPECT_EQ(Form->WavePlayer->Status(), msPlaying);
    // SampleOffset holds the frame at which playing started.
    EXPECT_EQ(Form->SampleOffset.load(), 2400);
    // The locator follows the running position; the meter shows the level.
    int32_t seen = 2400;
    ASSERT_TRUE(Idle(
        [&] {
            // The highest position is kept during the run, because the locator is back at 0 by the
            // time the wait ends.
            if (Form->WavePlayer->Status() == msPlaying)
                seen = std::max(seen, c->Locator());
            return Form->WavePlayer->Status() != msPlaying;
        },
        5000));
    EXPECT_GT(seen, 2400);
    EXPECT_GT(Form->WaveAussteuerungControl->AbsMaxL(), 0);
    // Played to the end of the file: the locator goes back to 0.
    EXPECT_EQ(c->Locator(), 0);
    EXPECT_TRUE(Form->SpeedButton_Stop->isChecked());
    // The end of playing and the closing of the device are two steps. The output file is read only
    // after the second.
    ASSERT_TRUE(Idle([&] { return Form->WavePlayer->Status() == msClosed; }, 3000));

    const std::vector<int16_t> played = SoxRead(Played);
    // 9600 - 2400 = 7200 frames were played, with two samples each.
    ASSERT_EQ(played.size(), samples.size() - 2400 * 2);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), samples.begin() + 2400 * 2));
}

// No idle pass runs while the file plays (a busy main thread): the end
// still puts the locator back to 0, as the stop finds it at the end.
TEST_F(WaveEditorTransportTest, TheEndPutsTheLocatorBackWithoutAnIdlePassAfterTheLastBlock) {
    TWaveEditControl* c = Open(WaveWith(QStringLiteral("editor_end.wav"), Pattern(4800, 3)));
    ASSERT_NE(c, nullptr);
    c->SetLocator(1200);
    Form->SpeedButton_Start->click();
    ASSERT_EQ(Form->WavePlayer->Status(), msPlaying);
    QElapsedTimer t;
    t.start();
    // Only events are processed here and IdleAction is not called. The deadline stops an endless
    // loop, so the status has to be asserted again afterwards.
    while (Form->WavePlayer->Status() == msPlaying && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_NE(Form->WavePlayer->Status(), msPlaying);
    EXPECT_EQ(c->Locator(), 0);
}

TEST_F(WaveEditorTransportTest, RecordModeArmsTheMeterThenRecordsAtTheEndUntilStop) {
    const std::vector<int16_t> before(4800 * 2, 500);
    const QString file = WaveWith(QStringLiteral("editor_rec.wav"), before);
    TWaveEditControl* c = Open(file);
    ASSERT_NE(c, nullptr);
    // Four blocks of 50 ms: at 48 kHz a block is 2400 frames, the unit in which the wait below
    // counts.
    Form->WaveRecorder->SetBlockAnzahl(4);
    Form->WaveRecorder->SetBlockSizeMS(50);

    {
        // The answers apply only inside this block; the destructor removes the message box hook.
        TLogBoxAnswers yes(IDYES); // "Place locator at the end of file?"
        Form->SpeedButton_Record->click();
        ASSERT_EQ(yes.Boxes().size(), 1);
        EXPECT_TRUE(yes.Boxes()[0].startsWith(QStringLiteral("Confirm action...")));
    }
    EXPECT_TRUE(Form->AufnahmeModus());
    EXPECT_TRUE(Form->SpeedButton_Record->isChecked());
    EXPECT_EQ(c->Locator(), 4800);
    // Armed means opened but paused: the input already runs to the meter, so some of it has passed
    // before recording starts.
    EXPECT_EQ(Form->WaveRecorder->Status(), msPaused);
    // Armed: the meter shows the input, nothing is written.
    ASSERT_TRUE(Idle([&] { return Form->WaveAussteuerungControl->AbsMaxL() > 0; }, 3000));
    EXPECT_EQ(c->WaveDatei().WaveDateiSamples(), 4800);

    Form->SpeedButton_Start->click();
    EXPECT_EQ(Form->WaveRecorder->Status(), msRecording);
    // Waits for three blocks, 4800 + 7200 = 12000 frames in the file. The input has 48000 frames,
    // so it does not run out first.
    ASSERT_TRUE(Idle([&] { return c->WaveDatei().WaveDateiSamples() >= 4800 + 3 * 2400; }, 5000));
    EXPECT_GT(c->Locator(), 4800);
    Form->SpeedButton_Stop->click();
    // A click on Stop ends record mode, which closes the recorder.
    EXPECT_EQ(Form->WaveRecorder->Status(), msClosed);
    EXPECT_FALSE(Form->AufnahmeModus());
    EXPECT_FALSE(Form->SpeedButton_Record->isChecked());

    // The count is taken before the file is closed, since the control belongs to the tab that goes
    // away.
    const int64_t frames = c->WaveDatei().WaveDateiSamples();
    // Closing finishes the file, so sox reads its final state.
    Form->Close_File(file);
    const std::vector<int16_t> got = SoxRead(file);
    ASSERT_EQ(int64_t(got.size()), frames * 2);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), got.begin()));
    // The recorded part is a stretch of the input.
    const auto rec = got.begin() + long(before.size());
    // Where the recording starts in the input depends on how long the meter was armed, so the
    // first 32 recorded samples, 16 frames, are looked up to find the place.
    const auto at = std::search(InputSamples.begin(), InputSamples.end(), rec, rec + 32);
    ASSERT_NE(at, InputSamples.end());
    // std::equal does not check the end of its second range, so the input has to be long enough
    // from the place found.
    ASSERT_LE(size_t(at - InputSamples.begin()) + (got.size() - before.size()), InputSamples.size());
    EXPECT_TRUE(std::equal(rec, got.end(), at));
}

TEST_F(WaveEditorTransportTest, RecordModeCancelledKeepsPlayModeAndTheLevelMeterResetButtonClearsTheMaxima) {
    TWaveEditControl* c = Open(WaveWith(QStringLiteral("editor_cancel.wav"), Pattern(2400, 3)));
    ASSERT_NE(c, nullptr);
    // A position other than the file end shows that Cancel also leaves the locator alone.
    c->SetLocator(100);
    {
        TLogBoxAnswers cancel(IDCANCEL);
        Form->SpeedButton_Record->click();
    }
    EXPECT_FALSE(Form->AufnahmeModus());
    EXPECT_FALSE(Form->SpeedButton_Record->isChecked());
    EXPECT_EQ(c->Locator(), 100);
    // Feeds the meter directly, so there is a maximum to clear without playing anything.
    Form->WaveAussteuerungControl->Ausschlag(20000, 20000);
    EXPECT_GT(Form->WaveAussteuerungControl->AbsMaxL(), 0);
    Form->SpeedButton_LR->click();
    EXPECT_EQ(Form->WaveAussteuerungControl->AbsMaxL(), 0);
}

TEST_F(WaveEditorTransportTest, ThePropertiesDialogSetsTheBuffersAndDevicesOfPlayerAndRecorder) {
    ASSERT_NE(Open(WaveWith(QStringLiteral("editor_props.wav"), Pattern(2400, 5))), nullptr);
    // The new output comes after the one from SetUp and so has number 1, which is chosen in the
    // dialog below.
    System->AddDevice(TNullSoundSystem::NullDevice(QStringLiteral("second")));
    SetWaveDeviceSoundSystem(System.get()); // the device tables are made again
    // The player is closed before its block length is changed.
    Form->WavePlayer->SetStatus(msClosed);
    Form->WavePlayer->SetBlockSizeMS(200);
    TWaveEditor_PropertiesDialog dialog;
    dialog.Form_WaveEditor = Form.get();
    QTimer::singleShot(0, [] {
        auto* f = qobject_cast<TForm_WaveEditor_PropertiesDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Pages->currentWidget()->objectName(), QStringLiteral("Page_Devices"));
        EXPECT_EQ(f->SpinEdit_OutputBufferSizeMS->value(), 200);
        // A block length in ms takes precedence over the byte size.
        EXPECT_FALSE(f->SpinEdit_OutputBufferSize->isEnabled());
        // With 0 ms the length is given in bytes again, so the byte field becomes usable and the
        // 20000 set below counts.
        f->SpinEdit_OutputBufferSizeMS->setValue(0);
        EXPECT_TRUE(f->SpinEdit_OutputBufferSize->isEnabled());
        f->SpinEdit_NumOutputBuffers->setValue(8);
        f->SpinEdit_OutputBufferSize->setValue(20000);
        f->SpinEdit_WavePlayerDevID->setValue(1);
        f->SpinEdit_NumInputBuffers->setValue(30);
        f->SpinEdit_InputBufferSizeMS->setValue(500);
        // The -1 stands for the system's default device and comes back as WaveMapperDevice.
        f->SpinEdit_WaveRecorderDevID->setValue(-1);
        f->Button_OK->click();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(Form->WavePlayer->BlockAnzahl(), 8);
    EXPECT_EQ(Form->WavePlayer->BlockSizeMS(), 0);
    EXPECT_EQ(Form->WavePlayer->BlockSize(), 20000);
    EXPECT_EQ(Form->WavePlayer->DevID(), 1u);
    EXPECT_EQ(Form->WavePlayer->Actual_DevDescr(), QStringLiteral("device 1: Clocked null output second"));
    EXPECT_EQ(Form->WaveRecorder->BlockAnzahl(), 30);
    // 30 blocks of 500 ms at 44.1 kHz stereo would pass 1 MiB: the ring is cut
    // and the length follows.
    EXPECT_EQ(Form->WaveRecorder->BlockSizeMS(), 1048575 / 30 / 4 * 1000 / 44100);
    // 500 ms are 22050 frames or 88200 bytes, and 30 of those make 2,646,000. One block may have
    // 1048575 / 30 = 34952 bytes, or 8738 frames of 4 bytes, which is 198 ms.
    EXPECT_LT(30 * Form->WaveRecorder->BlockSize(), 1048576);
    // A block has to hold whole stereo frames of 4 bytes, or left and right would change places
    // from one block to the next.
    EXPECT_EQ(Form->WaveRecorder->BlockSize() % 4, 0);
    EXPECT_EQ(Form->WaveRecorder->DevID(), WaveMapperDevice);
}

TEST_F(WaveEditorTransportTest, ExcludeModeSkipsTheAreaAndLoopModeRepeatsAnAreaThatFitsOneBlock) {
    const std::vector<int16_t> samples = Pattern(6000, 11);
    TWaveEditControl* c = Open(WaveWith(QStringLiteral("editor_modes.wav"), samples));
    ASSERT_NE(c, nullptr);
    c->SetMarkedSampleStart(2000);
    c->SetMarkedSampleStop(3000);
    Form->SetPlayMode(pmExcludeBereich);
    c->SetLocator(1000);
    Form->SpeedButton_Start->click();
    // The output file is complete only when the player has closed.
    ASSERT_TRUE(Idle([&] { return Form->WavePlayer->Status() == msClosed; }, 5000));
    std::vector<int16_t> played = SoxRead(Played);
    // From the locator to the area start, then on from the frame after the area stop.
    std::vector<int16_t> want(samples.begin() + 1000 * 2, samples.begin() + 2000 * 2);
    // In this mode the stop frame is skipped as well: frame 3000 is not heard and playing goes on
    // at 3001. That gives 1000 + 2999 = 3999 frames.
    want.insert(want.end(), samples.begin() + 3001 * 2, samples.end());
    EXPECT_EQ(played, want);

    // An area of 500 frames fits one block (1,200 frames): the device repeats it.
    QFile::remove(Played);
    // Only the stop moves; the start stays at 2000, so the area is frames 2000 to 2499.
    c->SetMarkedSampleStop(2500);
    Form->SetPlayMode(pmLoopBereich);
    c->SetLocator(2000);
    Form->SpeedButton_Start->click();
    ASSERT_TRUE(Idle(
        [&] { return Form->WavePlayer->BlockLooping() && Form->WavePlayer->PlayPosition() > 1600; }, 5000));
    // The shown position wraps inside the area.
    Form->PlayingTimer_Event();
    // More than 1600 frames have been played from 2000. Without wrapping the locator would be
    // beyond 3600, while 1601 frames wrap to 2000 + 101 = 2101.
    EXPECT_GE(c->Locator(), 2000);
    EXPECT_LT(c->Locator(), 2500);
    Form->SpeedButton_Stop->click();
    ASSERT_TRUE(Idle([&] { return Form->WavePlayer->Status() == msClosed; }, 3000));
    played = SoxRead(Played);
    // Three rounds of 500 frames are compared below, so 1500 frames have to be there before the
    // iterators may go that far.
    ASSERT_GE(played.size(), size_t(1500 * 2));
    const std::vector<int16_t> area(samples.begin() + 2000 * 2, samples.begin() + 2500 * 2);
    // A round is 500 frames or 1000 interleaved samples, which is the step between the start
    // points. A gap or a repeated frame at a seam would shift the next round and fail.
    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE(std::equal(area.begin(), area.end(), played.begin() + round * 1000)) << "round " << round;
}
