/*
 * Checks the mixer's stored values, limits, sample arithmetic and block filling without a sound
 * device or a thread of its own. The fixture's silent sound manager supplies stub players, and a
 * test sets their play position, buffer fill and error count by hand, then reads what the mixer
 * makes of them. Project values travel through a file in the fixture's temporary folder, written
 * by one mixer and read by another. Player devices and channel matrices travel through the global
 * settings instead, so there the order in which mixers are made and destroyed matters. The refill
 * test also installs program-wide model services and has to take them out again.
 */
#include "audio/WaveMixer.h"

#include "core/CoreLogCapture.h"
#include "core/Datei_SectionItem.h"
#include "core/Global_Settings.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/ModelFakes.h"
#include "support/SilentSoundManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace marlith;

namespace {

// The cast is unchecked: it holds because the mixer gets its players from the fixture's silent
// manager. Keep n within 0 to 3, since GetWavePlayer answers null beyond that and the callers
// dereference the result at once.
TWavePlayerStub* Stub(TWaveMixer& m, int n) { return static_cast<TWavePlayerStub*>(m.GetWavePlayer(n)); }

// The mixers are locals of the test bodies and take a pointer to Manager, so as a fixture member
// it outlives them.
class WaveMixerTest : public ::testing::Test {
protected:
    test::TSilentSoundManager Manager{2};
    QTemporaryDir Dir;

    // Replaces a file of the same name. The check is an EXPECT because ASSERT needs a function
    // that returns void. The file closes when the function returns, so its text is written out
    // before the caller uses the path.
    QString WriteFile(const QString& Name, const QString& Text) {
        const QString path = Dir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text.toUtf8());
        return path;
    }
    // The file goes back to idle before the result of the save is asked for. A failed ASSERT
    // leaves this helper only: the calling test is marked as failed but runs on.
    static void Save(TWaveMixer& m, const QString& Path) {
        TSectionItemDatei f;
        f.SetDateiName(Path);
        f.SetMode(pdmWriting);
        m.SaveValues(f);
        f.SetMode(pdmIdle);
        ASSERT_TRUE(f.LastSaveSucceeded());
    }
    // Does not check for success, so a test can load a file that lacks the mixer's section and
    // look at the values that result.
    static void Load(TWaveMixer& m, const QString& Path) {
        TSectionItemDatei f;
        f.SetDateiName(Path);
        f.SetMode(pdmReading);
        m.LoadValues(f);
        f.SetMode(pdmIdle);
    }
};

} // namespace

TEST_F(WaveMixerTest, ProjectWithoutSectionLoadsTheDefaults) {
    TWaveMixer m(&Manager);
    // These two values differ from the defaults, so the test also shows that a load without a
    // section overwrites what the mixer held before.
    m.SetMainVolume(300);
    m.SetMutedForAddress(2, true);
    Load(m, WriteFile(QStringLiteral("empty.mp"), QStringLiteral("[Other]\nKey=1\n")));
    EXPECT_EQ(m.Channels(), 2);
    EXPECT_EQ(m.SampleRate(), 44100);
    EXPECT_EQ(m.BitsPerSampleFormat(), abps16bitInt);
    EXPECT_EQ(m.BlockAnzahl(), 3);
    EXPECT_EQ(m.BlockSizeMS(), 500);
    EXPECT_EQ(m.MainVolume(), 1024);
    for (int a = 0; a < 8; ++a) {
        EXPECT_EQ(m.GetNameForAddress(a), QStringLiteral("Wave-track"));
        EXPECT_EQ(m.GetVolumeForAddress(a), 1024);
        EXPECT_FALSE(m.GetMutedForAddress(a));
    }
    EXPECT_TRUE(m.Online());
    EXPECT_EQ(m.GetCurrentOutputFormatDescription(), QStringLiteral("2 channels 44.1kHz int16"));
}

TEST_F(WaveMixerTest, SectionRoundTripsThroughAProjectFile) {
    TWaveMixer a(&Manager);
    a.SetChannels(6);
    a.SetSampleRate(48000);
    a.SetBlockAnzahl(5);
    a.SetBlockSizeMS(250);
    a.SetBitsPerSampleFormat(abps32bitFloat);
    a.SetMainVolume(2000);
    a.SetEncodeToLastBitEnabled(true);
    for (int i = 0; i < 8; ++i) {
        a.SetNameForAddress(i, QStringLiteral("Track %1").arg(i));
        // Gives -1, 0, 1, 2, 3, -1, 0, 1, so every player number and the -1 below them goes
        // through the file. The balance likewise covers both signs, from -40 to 30.
        a.SetWavePlayerNrForAddress(i, i % 5 - 1);
        a.SetVolumeForAddress(i, 100 * i);
        a.SetBalanceForAddress(i, i * 10 - 40);
        a.SetMutedForAddress(i, i % 2 == 0);
    }
    a.SetVolumeFactorForWavePlayerNr(1, 0.5);
    a.SetVolumeFactorForWavePlayerNr(3, 0.25);
    const QString path = Dir.filePath(QStringLiteral("project.mp"));
    Save(a, path);
    TWaveMixer b(&Manager);
    Load(b, path);
    const TWaveMixerSettings x = a.GetSettings(), y = b.GetSettings();
    EXPECT_EQ(y.Channels, 6);
    EXPECT_EQ(y.SampleRate, 48000);
    EXPECT_EQ(y.BlockAnzahl, 5);
    EXPECT_EQ(y.BlockSizeMS, 250);
    // BlockSize has no setter call in this test: it follows from the format and the block length,
    // so it is compared with the saving mixer's value.
    EXPECT_EQ(y.BlockSize, x.BlockSize);
    EXPECT_EQ(y.BitsPerSampleFormat, int(abps32bitFloat));
    EXPECT_EQ(y.MainVolume, 2000);
    EXPECT_TRUE(y.EncodeToLastBitEnabled);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(y.TrackData[i].TrackName, x.TrackData[i].TrackName);
        EXPECT_EQ(y.TrackData[i].WavePlayerNr, x.TrackData[i].WavePlayerNr);
        EXPECT_EQ(y.TrackData[i].Volume, x.TrackData[i].Volume);
        EXPECT_EQ(y.TrackData[i].Balance, x.TrackData[i].Balance);
        EXPECT_EQ(y.TrackData[i].Muted, x.TrackData[i].Muted);
    }
    EXPECT_EQ(y.VolumeFactorForWavePlayerNr, x.VolumeFactorForWavePlayerNr);
    EXPECT_EQ(b.GetCurrentOutputFormatDescription(), QStringLiteral("6 channels 48kHz float32"));
}

TEST_F(WaveMixerTest, StoredValuesOutOfRangeGiveTheDefaultAndALogLine) {
    const QString path = Dir.filePath(QStringLiteral("bad.mp"));
    {
        // A fresh mixer writes the file, which gives each key to be edited a known starting value.
        TWaveMixer m(&Manager);
        Save(m, path);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(f.readAll().constData()));
    f.close();
    // The text is first read as UTF-16. If the section name does not turn up that way, the file is
    // read again as UTF-8.
    if (!text.contains(QStringLiteral("WaveMixer"))) { // an 8-bit file
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(f.readAll());
        f.close();
    }
    // The left side is what a fresh mixer saves, which need not be the default that a load falls
    // back to: MainVolume is saved as 0, yet the refused -5 gives 1024.
    const std::pair<const char*, const char*> edits[] = {
        {"BitsPerSampleFormat=3", "BitsPerSampleFormat=9"},
        {"MainVolume=0", "MainVolume=-5"},
        {"Address3_WavePlayerNr=0", "Address3_WavePlayerNr=17"},
        {"Address4_Volume=1024", "Address4_Volume=99999"},
        {"Address5_Balance=0", "Address5_Balance=-300"},
    };
    for (const auto& [from, to] : edits) {
        // Without this check a renamed key or a changed starting value would turn the replacement
        // into a no-op, and the test would then load valid values.
        ASSERT_TRUE(text.contains(QLatin1String(from))) << from;
        text.replace(QLatin1String(from), QLatin1String(to));
    }
    // The same name in the same folder, so path now leads to the edited text.
    WriteFile(QStringLiteral("bad.mp"), text);

    // The capture has to stand before the load, which is when the range messages are written.
    test::TLogCapture log;
    TWaveMixer m(&Manager);
    Load(m, path);
    EXPECT_EQ(m.BitsPerSampleFormat(), abps16bitInt);
    EXPECT_EQ(m.GetWavePlayerNrForAddress(3), 0);
    EXPECT_EQ(m.GetVolumeForAddress(4), 1024);
    EXPECT_EQ(m.GetBalanceForAddress(5), 0);
    EXPECT_EQ(m.MainVolume(), 1024);
    for (const char* key : {"BitsPerSampleFormat", "MainVolume", "Address3_WavePlayerNr", "Address4_Volume",
                            "Address5_Balance"})
        EXPECT_TRUE(log.Contains(QStringLiteral("\"%1\" is out of range").arg(QLatin1String(key)))) << key;
}

TEST_F(WaveMixerTest, GlobalKeysRoundTripAndBadStoredValuesAreRefused) {
    {
        TWaveMixer m(&Manager);
        m.SetDevNAMEForWavePlayerNr(1, QStringLiteral("hw:Second"));
        m.SetAudioChannelModeForWavePlayerNr(1, acmmUserMatrix);
        // The cell is written straight through the returned pointer and no setter follows. The
        // mixer has to be destroyed at the end of this block before the next one can find the
        // value.
        m.GetAudioChannelMixerFactors_UserForWavePlayerNr(1)->Factor[3][7] = 0.5f;
    }
    {
        TWaveMixer m(&Manager);
        EXPECT_EQ(m.GetDevNAMEForWavePlayerNr(1), QStringLiteral("hw:Second"));
        EXPECT_EQ(m.GetAudioChannelModeForWavePlayerNr(1), acmmUserMatrix);
        EXPECT_EQ(m.GetAudioChannelMixerFactors_UserForWavePlayerNr(1)->Factor[3][7], 0.5f);
        // The neighbouring diagonal cell is still 1, so the edit was made on top of the one-to-one
        // matrix and the rest of that matrix was stored with it.
        EXPECT_EQ(m.GetAudioChannelMixerFactors_UserForWavePlayerNr(1)->Factor[3][3], 1.0f);
    }
    // The text begins with the highest row and column index, not with the counts: an 11 by 11
    // matrix starts with 10;10. Letters name the players, so B is number 1 and C is number 2.
    EXPECT_TRUE(GlobalSettings_ReadString(GlobalSettingsSection, QStringLiteral("WaveplayerB_ChannelMixingMatrix_User"),
                                          QString())
                    .startsWith(QStringLiteral("10;10;")));
    // Both bad values are stored before the next mixer is made, because its construction reads
    // them. The matrix text claims index 11, one past the highest.
    GlobalSettings_WriteInteger(GlobalSettingsSection, QStringLiteral("WaveplayerC_ChannelMixingMode"), 7);
    GlobalSettings_WriteString(GlobalSettingsSection, QStringLiteral("WaveplayerC_ChannelMixingMatrix_User"),
                               QStringLiteral("11;11;1;2;3"));
    test::TLogCapture log;
    TWaveMixer m(&Manager);
    EXPECT_EQ(m.GetAudioChannelModeForWavePlayerNr(2), acmmOneToOne);
    EXPECT_EQ(m.GetAudioChannelMixerFactors_UserForWavePlayerNr(2)->Factor[0][1], 0.0f);
    EXPECT_EQ(m.GetAudioChannelMixerFactors_UserForWavePlayerNr(2)->Factor[1][1], 1.0f);
    EXPECT_TRUE(log.Contains(QStringLiteral("channel mixing mode 7 of wave player C")));
    EXPECT_TRUE(log.Contains(QStringLiteral("user channel matrix of wave player C")));
}

// After the two highest indices come the cells, with the second index running fastest. In
// 1;1;1;0.25;0;1; the cells are [0][0]=1, [0][1]=0.25, [1][0]=0 and [1][1]=1. An empty text is
// accepted and changes nothing. Missing cells, words, nan, infinities and 1e39, which is too large
// for a float, are refused and leave the checked cells as they were.
TEST_F(WaveMixerTest, MatrixTextForms) {
    struct Case {
        const char* Text;
        bool Ok;
        float Cell01; // after reading onto the one-to-one matrix
    };
    const Case cases[] = {
        {"", true, 0.0f},
        {"0;0;", true, 0.0f},
        {"1;1;1;0.25;0;1;", true, 0.25f},
        {"11;10;1;2;", false, 0.0f},
        {"1;1;1;x;0;1;", false, 0.0f},
        {"1;1;1;nan;0;1;", false, 0.0f},
        {"1;1;1;-inf;0;1;", false, 0.0f},
        {"1;1;1;1e39;0;1;", false, 0.0f},
        {"1;1;1;", false, 0.0f},
    };
    for (const Case& c : cases) {
        // A fresh matrix for each case, so that a cell read by an earlier one cannot hide a
        // failure.
        TZRL_AudioChannelMixerFactors m = OneToOneAudioChannelMixerFactors();
        EXPECT_EQ(StrToMatrix11x11(m, QString::fromLatin1(c.Text)), c.Ok) << c.Text;
        EXPECT_EQ(m.Factor[0][1], c.Cell01) << c.Text;
        EXPECT_EQ(m.Factor[1][1], 1.0f) << c.Text;
    }
    TZRL_AudioChannelMixerFactors m = OneToOneAudioChannelMixerFactors();
    // -0.125 is exact in binary, and the last row also shows that the text reaches the end of the
    // matrix. The comparison below is bit by bit, so each cell has to come back exactly.
    m.Factor[10][9] = -0.125f;
    TZRL_AudioChannelMixerFactors back;
    ASSERT_TRUE(StrToMatrix11x11(back, Matrix11x11ToStr(m)));
    EXPECT_EQ(std::memcmp(&back, &m, sizeof m), 0);
}

TEST_F(WaveMixerTest, AccessorsClampAndAnswerOutsideTheirRanges) {
    TWaveMixer m(&Manager);
    m.SetMainVolume(5000);
    EXPECT_EQ(m.MainVolume(), 3072);
    m.SetVolume(-4);
    EXPECT_EQ(m.Volume(), 0);
    // The mixer hands its clamped volume on to the players.
    EXPECT_EQ(Stub(m, 3)->Volume(), 0);
    m.SetVolumeForAddress(1, 4000);
    EXPECT_EQ(m.GetVolumeForAddress(1), 2048);
    m.SetBalanceForAddress(1, -101);
    EXPECT_EQ(m.GetBalanceForAddress(1), -100);
    m.SetWavePlayerNrForAddress(1, 9);
    EXPECT_EQ(m.GetWavePlayerNrForAddress(1), 3);
    // Setting a track that does not exist has no effect, and asking for it answers muted with
    // volume 0, so an unknown address counts as silent.
    m.SetMutedForAddress(8, false);
    EXPECT_TRUE(m.GetMutedForAddress(8));
    EXPECT_EQ(m.GetNameForAddress(-1), QStringLiteral("Wave-track"));
    EXPECT_EQ(m.GetVolumeForAddress(8), 0);
    EXPECT_FALSE(m.GetSelected(-1));
    EXPECT_EQ(m.GetPeakDataSetForAddress(8, 0), nullptr);
    EXPECT_EQ(m.GetPeakDataSetForAddress(0, 4), nullptr);
    EXPECT_EQ(m.GetWavePlayer(4), nullptr);
    EXPECT_EQ(m.GetVolumeFactorForWavePlayerNr(-1), 0.0);
    EXPECT_EQ(m.GetAudioChannelMixerFactors_UserForWavePlayerNr(4), nullptr);
    EXPECT_FALSE(m.GetFillWaveDataSuccessfull(4));
    // Format values go through the players and come back clamped from A.
    m.SetChannels(40);
    EXPECT_EQ(m.Channels(), 11);
    EXPECT_EQ(Stub(m, 2)->Channels(), 11);
    EXPECT_EQ(m.WaveFormatEx().Channels, 11);
    EXPECT_EQ(m.WaveFormatExMixBuff().BitsPerSample, 32);
    // Back to stereo, because the block size depends on the channels: 44100 frames a second times
    // 4 bytes, for a tenth of a second, is 17640 bytes.
    m.SetChannels(2);
    m.SetBlockSizeMS(100);
    EXPECT_EQ(m.BlockSize(), 44100 * 4 / 10);
}

TEST_F(WaveMixerTest, VolumeFactorRules) {
    TWaveMixer m(&Manager);
    // Player 0 cannot be switched off by its factor: 0 is turned into 1. For player 1 below, 0
    // closes the device.
    m.SetVolumeFactorForWavePlayerNr(0, 0.0);
    EXPECT_EQ(m.GetVolumeFactorForWavePlayerNr(0), 1.0);
    m.SetDevIDForWavePlayerNr(1, 1);
    // With the mixer already playing, raising the factor has to open the player and start it as
    // well.
    m.SetStatus_Set(msPlaying);
    m.SetVolumeFactorForWavePlayerNr(1, 0.8);
    EXPECT_TRUE(Stub(m, 1)->Initialized());
    EXPECT_EQ(Stub(m, 1)->Status(), msPlaying);
    EXPECT_TRUE(m.IsUsedWavePlayer(1, true, false));
    m.SetVolumeFactorForWavePlayerNr(1, 0.0);
    EXPECT_FALSE(Stub(m, 1)->Initialized());
    EXPECT_FALSE(m.IsUsedWavePlayer(1, false, false));
    // With the factor at 0 the last argument decides: the player counts as used because it still
    // has a device. Player 2 has none, so the same argument does not help it.
    EXPECT_TRUE(m.IsUsedWavePlayer(1, false, true));
    EXPECT_FALSE(m.IsUsedWavePlayer(2, false, true)); // no device at all
    EXPECT_FALSE(m.IsUsedWavePlayer(4, false, true));
}

// Player 0 has to keep a device, so -5 becomes 0 for it, while -1 stands for none on the others.
// In a clash with player 0 the other player loses. Between two others, as B and C below, the one
// set last takes the device and the earlier one is switched off. Names are compared without regard
// to case.
TEST_F(WaveMixerTest, DevicesAreNeverSharedBetweenPlayers) {
    test::TLogCapture log;
    TWaveMixer m(&Manager);
    m.SetDevIDForWavePlayerNr(0, -5);
    EXPECT_EQ(m.GetDevIDForWavePlayerNr(0), 0);
    m.SetDevIDForWavePlayerNr(2, 0);
    EXPECT_EQ(m.GetDevIDForWavePlayerNr(2), -1);
    EXPECT_TRUE(log.Contains(QStringLiteral("WavePlayer[C]|Device-ID[0] is already used by WavePlayer[A] -> removed")));

    m.SetDevNAMEForWavePlayerNr(0, QStringLiteral("hw:Main"));
    m.SetDevNAMEForWavePlayerNr(1, QStringLiteral("hw:Side"));
    m.SetDevNAMEForWavePlayerNr(2, QStringLiteral("HW:MAIN"));
    EXPECT_EQ(m.GetDevNAMEForWavePlayerNr(2), QString());
    EXPECT_EQ(m.GetDevNAMEForWavePlayerNr(0), QStringLiteral("hw:Main"));
    EXPECT_TRUE(log.Contains(QStringLiteral(
        "Device[HW:MAIN] is already used by WavePlayer[A] (Main output) -> Switching off WavePlayer[C]")));
    m.SetDevNAMEForWavePlayerNr(2, QStringLiteral("hw:Side"));
    EXPECT_EQ(m.GetDevNAMEForWavePlayerNr(2), QStringLiteral("hw:Side"));
    EXPECT_EQ(m.GetDevNAMEForWavePlayerNr(1), QString());
    EXPECT_TRUE(log.Contains(QStringLiteral(
        "Device[hw:Side] is already used by WavePlayer[B] -> Switching off WavePlayer[B]")));
}

TEST_F(WaveMixerTest, ConversionsAndDownMix) {
    TWaveMixer m(&Manager);
    // A rate of 0 means the mixer's own rate, here 44100, so 44100 samples make one second of
    // 10000000 units.
    EXPECT_EQ(m.SampleToPosition(44100, 0), 10000000);
    EXPECT_EQ(m.SampleToPosition(24000, 48000), 5000000);
    EXPECT_EQ(m.PositionToSample(10000000, 0), 44100);
    EXPECT_DOUBLE_EQ(m.SampleToPositionF(22050.0, 0), 5000000.0);
    // The product with 10000000 is about 9.2e22 and does not fit 64 bits, though the result of
    // about 2.1e18 does. The conversion needs a wider step in between.
    EXPECT_EQ(m.SampleToPosition(INT64_MAX / 1000, 44100), int64_t(__int128(INT64_MAX / 1000) * 10000000 / 44100));

    m.SetChannels(6);
    m.SetBitsPerSampleFormat(abps24bitInt);
    constexpr int frames = 4;
    // The source holds 4 frames of 6 channels with 3 bytes each, 72 bytes that all differ, so a
    // byte copied from the wrong place shows up.
    std::vector<uint8_t> src(frames * 6 * 3), dst(frames * 2 * 3, 0xEE);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i);
    EXPECT_EQ(m.ChannelDownMix(2, frames, src.data(), dst.data()), frames * 6);
    // The first two channels are copied and the others dropped, not added in: target frame 1
    // starts with source byte 18.
    for (int f = 0; f < frames; ++f)
        for (int b = 0; b < 6; ++b)
            EXPECT_EQ(dst[size_t(f * 6 + b)], uint8_t(f * 18 + b));
    const TWaveFormat d = m.ChannelDownMixWaveFormatEx(2);
    EXPECT_EQ(d.Channels, 2);
    EXPECT_EQ(d.BlockAlign(), 6);
    EXPECT_EQ(d.BytesPerSecond(), 44100 * 6);
    // More channels than a source frame has: never reads past the frame.
    std::vector<uint8_t> wide(frames * 8 * 3);
    // Eight channels are asked for but a frame has six, so 72 bytes are reported and not the 96
    // that the target has room for.
    EXPECT_EQ(m.ChannelDownMix(8, frames, src.data(), wide.data()), frames * 6 * 3);
}

TEST_F(WaveMixerTest, StatusLineShowsPlayerDeltasInMilliseconds) {
    TWaveMixer m(&Manager);
    m.SetDevIDForWavePlayerNr(1, 1);
    m.SetVolumeFactorForWavePlayerNr(1, 1.0);
    Stub(m, 0)->Initialize(2, 44100);
    Stub(m, 1)->Initialize(2, 44100);
    Stub(m, 0)->FakeBytesInBuffer = 1234567;
    Stub(m, 1)->FakeBytesInBuffer = 2000000;
    Stub(m, 0)->FakeMinBytesInBuffer = 100000;
    Stub(m, 1)->FakeMinBytesInBuffer = 200000;
    Stub(m, 1)->FakeNumErrors = 2;
    m.TimeForMixing = 12;
    // The difference is stored in frames: 441 at 44100 Hz is the 10 ms shown at the end of the
    // line.
    m.FWavePlayerPlaybackDeltaToMainPlayer[1].store(441);
    EXPECT_EQ(m.GetInformations(),
              QStringLiteral("Errors: 2, Bytes: 1.234.567/100.000, Mix-time: 12/12/500 ms  A-B-diff: 10ms "));
}

TEST_F(WaveMixerTest, MeterReadsTheSlotOfThePlayPosition) {
    TWaveMixer m(&Manager);
    TWavePeakDataSet* set = m.GetPeakDataSetForAddress(2, 0);
    m.PeakDataUpdateConfiguration(set, true, 40);
    // A slot covers 44100 / 40 = 1102.5 frames. Position 3 * 1103 = 3309 therefore lies just
    // inside slot 3, and 1103 samples are enough to fill one slot.
    ASSERT_EQ(set->SlotCount(), 60); // 1.5 s ring at 40 Hz
    set->Lock();
    set->Worker().F[0] = 0.9;
    for (int i = 0; i < 1103; ++i)
        set->CheckProcessPeakSample(0.0f, 1.0f, 3 * 1103, true);
    set->UnLock();
    Stub(m, 0)->FakePlayPosition = 3 * 1103;
    EXPECT_EQ(m.GetPeakValues(0, set).F[0], 0.0); // not playing
    m.SetStatus_Set(msPlaying);
    EXPECT_EQ(m.GetPeakValues(0, set).F[0], 0.9);
    // The added 1 keeps the position inside slot 63, and 63 modulo the 60 slots is slot 3 again.
    Stub(m, 0)->FakePlayPosition = 63 * 1102.5 + 1; // wraps around the ring
    EXPECT_EQ(m.GetPeakValues(0, set).F[0], 0.9);
}

TEST_F(WaveMixerTest, WithoutAShowAPlayerGetsSilenceNotItsLastBlock) {
    TWaveMixer m(&Manager);
    m.MixingHooks.CommandListManager = [] { return nullptr; };
    // Three bytes more than 4410 whole frames, filled with a pattern, so that both leftover sound
    // and a write past the last whole frame can be seen. The loop flag starts as true to show that
    // the call clears it.
    std::vector<uint8_t> block(4410 * 4 + 3, 0xAB);
    int32_t samples = 0, bytes = 0;
    bool loop = true;
    EXPECT_FALSE(m.FillWaveDataBlock(m.GetWavePlayer(0), block.data(), int32_t(block.size()), 0.0f, 1.0f, samples,
                                     bytes, loop, false, false, false));
    EXPECT_EQ(bytes, 4410 * 4);
    EXPECT_EQ(samples, 4410);
    EXPECT_FALSE(loop);
    EXPECT_EQ(std::count(block.begin(), block.begin() + bytes, uint8_t(0)), bytes);
    EXPECT_EQ(block.back(), 0xAB); // nothing past the whole frames
}

// A player that refills its ring after an underrun keeps its count of played
// frames: the position goes on from where it was, it does not leap ahead.
TEST_F(WaveMixerTest, ARefillThatKeepsThePlayersCountKeepsThePosition) {
    SetCommandListAccessManagerForTesting(&marlith::test::TestAccessManager());
    marlith::test::TFakeServices services;
    SetShowModelServices(&services);
    marlith::test::TFakeTimeline timeline;
    marlith::test::TFakeProject project;
    project.Timeline = &timeline;
    auto commands = std::make_unique<TCommandListmanager>(&project);
    {
        // The mixer lives in its own block so that it ends before the command lists it is given,
        // and these end before the services are taken away.
        TWaveMixer m(&Manager);
        m.MixingHooks.CommandListManager = [&] { return commands.get(); };
        m.Hooks.MediaStatus = [] { return msStopped; };
        Stub(m, 0)->Initialize(2, 44100);
        m.SetPlayPosition(10 * 10000000LL);
        std::vector<uint8_t> block(4410 * 4);
        int32_t samples = 0, bytes = 0;
        bool loop = false;
        struct {
            int64_t Played;   // the player's count at the refill
            // The mixer starts at 10 s, and 44100 frames played add one second: 100000000 +
            // 10000000 = 110000000. Each refill must count from the same start, or the frames
            // already played would be added twice.
            int64_t Expected; // the position afterwards
        } steps[] = {{0, 100000000}, {44100, 110000000}, {88200, 120000000}};
        for (const auto& s : steps) {
            Stub(m, 0)->FakePlayPosition = s.Played;
            m.FillWaveDataBlock(m.GetWavePlayer(0), block.data(), int32_t(block.size()), 0.0f, 1.0f, samples, bytes,
                                loop, true, false, false);
            EXPECT_EQ(m.GetPlayPosition(), s.Expected) << s.Played;
            EXPECT_EQ(m.MixPosition(), s.Expected + 1000000) << s.Played; // one block of 100 ms mixed on
        }
    }
    commands.reset();
    // The services object is a local of this test, so the program-wide pointer to it has to be
    // cleared before the test returns.
    SetShowModelServices(nullptr);
}
