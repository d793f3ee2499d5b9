// The media player window on a media file made by the test: switching on,
// playing, stopping in place, stepping, the recording sync and switching off.

#include "core/Globale_Definitionen_Texts.h"
#include "support/TestEnv.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "wave/forms/Form_MediaPlayer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

class MediaPlayerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMediaPlayerDeviceFactory(
            [] { return CreateGstMediaPlayerDevice(QStringLiteral("fakesink sync=true")); });
        File = test::TestHome() + QStringLiteral("/mediaplayer_tone.wav");
        QFile::remove(File);
        QProcess sox;
        sox.start(QStringLiteral("sox"),
                  {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                   QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), File,
                   QStringLiteral("synth"), QStringLiteral("5"), QStringLiteral("sine"),
                   QStringLiteral("440")});
        ASSERT_TRUE(sox.waitForFinished(30000));
        ASSERT_EQ(sox.exitCode(), 0);
        Form = std::make_unique<TFormMediaPlayer>();
        Form->PageControl_MediaPlayer->setCurrentWidget(Form->TabSheet_MediaFile);
        Form->AskMediaFileName = [this](const QString&) { return File; };
    }
    void TearDown() override {
        Form.reset();
        SetMediaPlayerDeviceFactory(nullptr);
    }
    template <class F> bool WaitFor(F Condition, int MS) {
        MS = marlith::test::ScaledTimeOutMS(MS);
        QElapsedTimer t;
        t.start();
        while (!Condition()) {
            if (t.elapsed() > MS)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    QString File;
    std::unique_ptr<TFormMediaPlayer> Form;
};

} // namespace

TEST_F(MediaPlayerWindowTest, AFileOpensPlaysStopsInPlaceAndSwitchesOff) {
    // Without a file the media page switches the player off at once.
    Form->SpeedButton_MediaPlayerOnOff->click();
    EXPECT_FALSE(Form->MediaPlayerOn());
    EXPECT_EQ(Form->Panel_TotalTracks->text(), QStringLiteral("--"));

    Form->Button_BrowseMediaFile->click();
    EXPECT_EQ(Form->Edit_MediaFile->text(), File);
    ASSERT_TRUE(Form->MediaPlayerOn());
    EXPECT_EQ(Form->SpeedButton_MediaPlayerOnOff->text(), QStringLiteral("ON"));
    EXPECT_EQ(Form->MediaPlayer().Mode(), TMediaPlayerMode::Stopped);
    EXPECT_NEAR(double(Form->MediaPlayer().Length()), 5000.0, 50.0);

    Form->SpeedButton_MediaPlayer_Play->click();
    EXPECT_EQ(Form->MediaPlayer().Mode(), TMediaPlayerMode::Playing);
    EXPECT_TRUE(Form->SpeedButton_MediaPlayer_Play->isChecked());
    ASSERT_TRUE(WaitFor([&] { return Form->MediaPlayer().Position() >= 200; }, 5000));
    // The page cannot change while the device plays.
    Form->PageControl_MediaPlayer->setCurrentWidget(Form->TabSheet_AudioCD);
    EXPECT_EQ(Form->PageControl_MediaPlayer->currentWidget(), Form->TabSheet_MediaFile);

    Form->SpeedButton_MediaPlayer_Stop->click();
    EXPECT_EQ(Form->MediaPlayer().Mode(), TMediaPlayerMode::Stopped);
    const int64_t stoppedAt = Form->MediaPlayer().Position();
    EXPECT_GE(stoppedAt, 200); // no rewinding
    Form->Timer_MediaPlayerTimer();
    EXPECT_EQ(Form->MouseUpDownEdit_Position->text(), MSToTimeStr_HMS(stoppedAt));
    EXPECT_TRUE(Form->SpeedButton_MediaPlayer_Stop->isChecked());

    // A step forward seeks one second.
    Form->SpeedButton_MediaPlayer_Vorward->click();
    EXPECT_NEAR(double(Form->MediaPlayer().Position()), double(stoppedAt + 1000), 50.0);

    // The wave editor's recording starts and stops it only while "Sync." is down.
    Form->RecordingStarted();
    EXPECT_EQ(Form->MediaPlayer().Mode(), TMediaPlayerMode::Stopped);
    Form->SpeedButton_SnycMediaPlayer->click();
    Form->RecordingStarted();
    EXPECT_EQ(Form->MediaPlayer().Mode(), TMediaPlayerMode::Playing);
    Form->RecordingStopped();
    EXPECT_EQ(Form->MediaPlayer().Mode(), TMediaPlayerMode::Stopped);

    Form->SpeedButton_MediaPlayerOnOff->click();
    EXPECT_FALSE(Form->MediaPlayerOn());
    EXPECT_EQ(Form->MouseUpDownEdit_Position->text(), QStringLiteral("OFF"));
    EXPECT_EQ(Form->MouseUpDownEdit_Rest->text(), QStringLiteral("OFF"));
    EXPECT_EQ(Form->MediaPlayer().Mode(), TMediaPlayerMode::NotReady);
}

TEST_F(MediaPlayerWindowTest, WithoutADiscTheCdPageShowsNotReady) {
    Form->PageControl_MediaPlayer->setCurrentWidget(Form->TabSheet_AudioCD);
    Form->SwitchMediaPlayer(true);
    Form->Timer_MediaPlayerTimer();
    EXPECT_EQ(Form->MouseUpDownEdit_Position->text(), QStringLiteral("NOT"));
    EXPECT_EQ(Form->MouseUpDownEdit_Rest->text(), QStringLiteral("READY"));
    // No track is listed; a machine without a drive says so in the list.
    if (Form->ComboBox_CDROMDrive->count() == 0) {
        ASSERT_EQ(Form->ListBox_AudioTracks->count(), 1);
        EXPECT_EQ(Form->ListBox_AudioTracks->item(0)->text(), QStringLiteral("No CD drive found"));
    } else {
        EXPECT_EQ(Form->ListBox_AudioTracks->count(), 0);
    }
}
