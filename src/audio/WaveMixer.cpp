/*
 * Holds the settings of a set of wave tracks ("addresses") and drives the output players A, B, C
 * and so on that sound them. The constructor builds the players, restores their devices and
 * channel matrices from the global settings and starts the mixer thread last; the destructor ends
 * the threads, stores those settings and then frees the players. Format setters pass a value to
 * the players and read back what player A took, so player A defines the format for the whole
 * mixer. Values are kept twice: in FSettings for saving and reading, and in FMix atomics that can
 * be read without a lock. Changing a whole settings record stops playback first and restores the
 * old status at the end.
 */
#include "audio/WaveMixer.h"

#include "audio/ZRL_AudioGraphicDataStreamReader.h"
#include "audio/ZRL_AudioStreamReaderManager.h"
#include "audio/DirectSoundManager.h"
#include "audio/DirectSoundWavePlayer.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/RealtimeLog.h"
#include "core/Global_Settings.h"
#include "core/MessageBox.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <algorithm>
#include <cstring>

namespace marlith {

namespace wavemixer_detail {

const QString SectionName = QStringLiteral("WaveMixer");
const QString DefaultTrackName = QStringLiteral("Wave-track");

QString PlayerLetter(int32_t n) { return QString(QChar(u'A' + n)); }
// Builds the global settings key of one player: n = 1 with "_DevName" gives "WaveplayerB_DevName".
// The constructor and destructor must use the same suffixes, or stored values are not found again.
QString GlobalKey(int32_t n, const char* Suffix) {
    return QStringLiteral("Waveplayer") + PlayerLetter(n) + QLatin1String(Suffix);
}

// Digits grouped by "." every three from the right.
QString Grouped(int64_t Value) {
    QString digits = QString::number(Value < 0 ? -Value : Value);
    // Walks from the right, so an insertion does not move the places still to come: "1234567"
    // becomes "1234.567" at i = 4 and "1.234.567" at i = 1. At i = 0 the loop ends, so "123" gets
    // no leading dot.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    // The sign is put on after grouping; otherwise "-123456" would count the minus as a digit
    // place.
    return Value < 0 ? QLatin1Char('-') + digits : digits;
}

void LogMixer(const QString& Text) { GlobalLog(Text, true, false, QStringLiteral("TWaveMixer")); }

} // namespace wavemixer_detail

using namespace wavemixer_detail;

// Holds the first mixer constructed while the slot is empty. A second mixer leaves it alone, and a
// mixer clears it only if it is the one entered.
std::atomic<TWaveMixer*> GlobalWaveMixer{nullptr};

TWaveMixer::TWaveMixer(TMediaDirectSoundManager* AParentSoundManager, TWavePlayerFactory PlayerFactory)
    : FParentSoundManager(AParentSoundManager) {
    // A null manager is reported, but construction goes on: the dynamic_casts below then yield
    // null, so players come from the factory or are stubs.
    if (!FParentSoundManager)
        KTRMessageBox(QStringLiteral("Owner of TWaveMixer must be of Type TDirectSoundManager"),
                      QStringLiteral("TWaveMixer init error"), MB_OK, 20000);
    FSettings.MainVolume = 0;
    FSettings.SampleRate = 44100;
    FSettings.Channels = 2;
    FSettings.BitsPerSampleFormat = abps16bitInt;
    FSettings.BlockAnzahl = 3;
    FSettings.BlockSize = 44100;
    FSettings.BlockSizeMS = 500;
    for (auto& t : FSettings.TrackData)
        t = TWaveTrackRec{DefaultTrackName, 0, 1024, 0, true};
    FSettings.VolumeFactorForWavePlayerNr = {1.0, 0.0, 0.0, 0.0};
    FSettings.EncodeToLastBitEnabled = false;
    // From here the FMix atomics repeat the FSettings values. Each setter that changes such a
    // value has to write both copies, or saving and mixing would disagree.
    FMixMainVolume.store(FSettings.MainVolume);
    FMixBlockSizeMS.store(FSettings.BlockSizeMS);
    FMixBlockAnzahl.store(FSettings.BlockAnzahl);
    FMixSampleRate.store(FSettings.SampleRate);
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
        FMixVolumeFactor[size_t(n)].store(FSettings.VolumeFactorForWavePlayerNr[size_t(n)]);
    // Matches the muted tracks set up above: a new mixer is silent until tracks are unmuted or
    // values are loaded.
    for (auto& m : FMixMuted)
        m.store(true);
    for (auto& v : FMixTrackVolume)
        v.store(1024);

    // One peak data set for each pair of player and address, indexed by player first, as
    // GetPeakDataSetForAddress reads it.
    for (auto& row : FPeakDataForWavemixerAddress)
        for (auto& set : row)
            set = std::make_unique<TWavePeakDataSet>(this);
    MixingHooks.EncodeToLastBit = [this](void* WaveData, int32_t Frames) { EncodeToLastBit(WaveData, Frames); };
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n) {
        const QString name = QStringLiteral("WavePlayer[") + PlayerLetter(n) + QLatin1Char(']');
        // The factory has first choice, then a real player on the sound manager, then a stub. No
        // slot stays empty, which is why ForAllPlayers and the per-player methods use the pointers
        // without a check.
        FWavePlayer[size_t(n)] = PlayerFactory ? PlayerFactory(n, name) : nullptr;
        // On a sound manager the players play on its devices.
        if (!FWavePlayer[size_t(n)])
            if (auto* sound = dynamic_cast<TDirectSoundManager*>(FParentSoundManager))
                FWavePlayer[size_t(n)] = std::make_unique<TDirectSoundWavePlayer>(sound, n, name);
        if (!FWavePlayer[size_t(n)])
            FWavePlayer[size_t(n)] = std::make_unique<TWavePlayerStub>(name, this);
        FWavePlayer[size_t(n)]->SetHost(this);
        FWavePlayer[size_t(n)]->SetDevID(-1);
        // Starts at 1:1 because the stored text read further down may not parse.
        FAudioChannelMixerFactors_User[size_t(n)] = OneToOneAudioChannelMixerFactors();
        FFillWaveDataSuccessfull[size_t(n)] = true;
        FWavePlayerPlaybackDeltaToMainPlayer[size_t(n)].store(0);
    }
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n) {
        // The number is checked before the cast, since the settings may hold a value that is no
        // mode at all.
        const int mode = GlobalSettings_ReadInteger(GlobalSettingsSection, GlobalKey(n, "_ChannelMixingMode"), 0);
        if (mode < acmmOneToOne || mode > acmmDownmixStereo) {
            LogMixer(QStringLiteral("Stored channel mixing mode %1 of wave player %2 is out of range -> 1:1")
                         .arg(mode)
                         .arg(PlayerLetter(n)));
            FAudioChannelMode[size_t(n)] = acmmOneToOne;
        } else {
            FAudioChannelMode[size_t(n)] = TZRL_AudioChannelMixingMode(mode);
        }
    }
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n) {
        const QString text =
            GlobalSettings_ReadString(GlobalSettingsSection, GlobalKey(n, "_ChannelMixingMatrix_User"), QString());
        if (!StrToMatrix11x11(FAudioChannelMixerFactors_User[size_t(n)], text))
            LogMixer(QStringLiteral("Stored user channel matrix of wave player %1 does not read -> 1:1")
                         .arg(PlayerLetter(n)));
    }
    PublishUserMatrices();
    // Player A is the main output and never stays without a device here; the others keep -1 until
    // a stored name is applied. The formats are taken from player A right after.
    FWavePlayer[0]->SetDevID(0);
    RefreshFormatsFromPlayerA();
    FMinBytesInBuffer = FSettings.BlockAnzahl * FSettings.BlockSize;
    // Goes through the setter, not straight to the players, so that duplicate stored names are
    // sorted out. Players are handled from A upwards: a later one that names player A's device is
    // left without a name.
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
        SetDevNAMEForWavePlayerNr(
            n, GlobalSettings_ReadString(GlobalSettingsSection, GlobalKey(n, "_DevName"), QString()));
    FAudioStreamReaderManager = std::make_unique<TZRL_AudioStreamReaderManager>();
    // Overviews build by themselves for sources on the drives the program's
    // settings allow ("AGD_AutoCreateFor_Drive_"); start-up, playback and
    // closing come from the media manager by default.
    TAudioGraphicDataHooks overviewHooks;
    // The media manager is looked up at each call, so one that appears after this mixer still
    // counts. While there is none, no drive is allowed.
    overviewHooks.AllowedDrive = [](const QString& SourcePath) {
        const TGlobalMediaManager* media = GlobalMediaManager();
        return media && media->AudioGraphicData_AllowedDrive(SourcePath);
    };
    FAudioGraphicDataManager = std::make_unique<TZRL_AudioGraphicDataStreamReaderManager>(overviewHooks);
    // Publishes the reader manager only if no other one is published yet, so an earlier one stays
    // in place.
    if (!PublishedAudioStreamReaderManager())
        PublishAudioStreamReaderManager(FAudioStreamReaderManager.get());
    // The hook captures this mixer, so the destructor has to remove it before the mixer goes.
    if (auto* sound = dynamic_cast<TDirectSoundManager*>(FParentSoundManager))
        sound->Hooks.MixerStoppedAndStable = [this] { return StatusStoppedAndStable(); };
    TDirectSoundManager::AudioChannelMixerFactors_Make_Downmix_Stereo(&FDownmixStereo);
    TWaveMixer* none = nullptr;
    GlobalWaveMixer.compare_exchange_strong(none, this);
    // Comes last because the thread may use any member set up above.
    StartMixerThread();
}

TWaveMixer::~TWaveMixer() {
    // The player threads ask this mixer for blocks (and read each other's
    // players through it): they end before any member goes, and all of them
    // before the first player is freed.
    EndThreads();
    FAudioGraphicDataManager.reset();
    TWaveMixer* self = this;
    GlobalWaveMixer.compare_exchange_strong(self, nullptr);
    // Device names are read from the players themselves, so all of this storing must happen before
    // the players are freed below.
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
        GlobalSettings_WriteString(GlobalSettingsSection, GlobalKey(n, "_DevName"), FWavePlayer[size_t(n)]->DevName());
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
        GlobalSettings_WriteInteger(GlobalSettingsSection, GlobalKey(n, "_ChannelMixingMode"),
                                    int(FAudioChannelMode[size_t(n)].load()));
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
        GlobalSettings_WriteString(GlobalSettingsSection, GlobalKey(n, "_ChannelMixingMatrix_User"),
                                   Matrix11x11ToStr(FAudioChannelMixerFactors_User[size_t(n)]));
    if (auto* sound = dynamic_cast<TDirectSoundManager*>(FParentSoundManager))
        sound->Hooks.MixerStoppedAndStable = nullptr;
    for (auto& p : FWavePlayer)
        p.reset();
    // Their last lines.
    RealtimeLog().Drain();
}

// The mixer thread stops before the player threads. Empty slots are skipped here, unlike in
// ForAllPlayers.
void TWaveMixer::EndThreads() {
    StopMixerThread();
    for (auto& p : FWavePlayer)
        if (p)
            p->EndThread();
}

template <class F> void TWaveMixer::ForAllPlayers(F&& Fn) {
    for (auto& p : FWavePlayer)
        Fn(*p);
}

void TWaveMixer::LogForPlayer(int32_t n, const QString& Text) const {
    GlobalLog(Text, true, false, FWavePlayer[size_t(n)]->Name());
}

// The mix buffer has player A's rate and channel count but always 32 bit float samples: an int16
// stereo frame of 4 bytes takes 8 bytes there. Every format setter ends with this call, otherwise
// buffer sizes and descriptions would follow the old format.
void TWaveMixer::RefreshFormatsFromPlayerA() {
    FWaveFormatEx = FWavePlayer[0]->Format();
    FWaveFormatExMixBuff = FWaveFormatEx;
    FWaveFormatExMixBuff.BitsPerSample = 32;
    FWaveFormatExMixBuff.IsFloat = true;
}

// ----- format setters ---------------------------------------------------------------------

void TWaveMixer::SetChannels(int32_t Value) {
    ForAllPlayers([&](TWavePlayer& p) { p.SetChannels(Value); });
    // Stores what player A reports instead of Value, so the settings show the count really in
    // effect if the player took another one.
    FSettings.Channels = FWavePlayer[0]->Channels();
    RefreshFormatsFromPlayerA();
}

void TWaveMixer::SetSampleRate(int32_t Value) {
    ForAllPlayers([&](TWavePlayer& p) { p.SetSampleRate(Value); });
    FSettings.SampleRate = FWavePlayer[0]->SampleRate();
    FMixSampleRate.store(FSettings.SampleRate, std::memory_order_relaxed);
    RefreshFormatsFromPlayerA();
}

void TWaveMixer::SetBlockAnzahl(int32_t Value) {
    ForAllPlayers([&](TWavePlayer& p) { p.SetBlockAnzahl(Value); });
    FSettings.BlockAnzahl = FWavePlayer[0]->BlockAnzahl();
    FMixBlockAnzahl.store(FSettings.BlockAnzahl);
    RefreshFormatsFromPlayerA();
}

void TWaveMixer::SetBlockSizeMS(int32_t Value) {
    ForAllPlayers([&](TWavePlayer& p) { p.SetBlockSizeMS(Value); });
    // The block size in bytes is read back too, because a new duration can change it. That makes
    // the order of SetBlockSize and SetBlockSizeMS matter to callers that use both.
    FSettings.BlockSizeMS = FWavePlayer[0]->BlockSizeMS();
    FMixBlockSizeMS.store(FSettings.BlockSizeMS);
    FSettings.BlockSize = FWavePlayer[0]->BlockSize();
    RefreshFormatsFromPlayerA();
}

void TWaveMixer::SetBlockSize(int32_t Value) {
    ForAllPlayers([&](TWavePlayer& p) { p.SetBlockSize(Value); });
    FSettings.BlockSize = FWavePlayer[0]->BlockSize();
    RefreshFormatsFromPlayerA();
}

void TWaveMixer::SetBitsPerSampleFormat(TZRL_AudioBitsPerSampleFormat Value) {
    // Only the upper end is tested here; SetSettings catches negative numbers itself before it
    // casts.
    if (int(Value) >= AudioBitsPerSampleFormatCount) {
        LogMixer(QStringLiteral("Sample format %1 is out of range -> int16").arg(int(Value)));
        Value = abps16bitInt;
    }
    ForAllPlayers([&](TWavePlayer& p) { p.SetBitsPerSampleFormat(Value); });
    FSettings.BitsPerSampleFormat = Value;
    RefreshFormatsFromPlayerA();
}

void TWaveMixer::SetMainVolume(int32_t Value) {
    FSettings.MainVolume = std::clamp(Value, 0, WaveMixerMainVolume_MAX);
    FMixMainVolume.store(FSettings.MainVolume);
}

// A volume of 0 to 100 handed to the players, separate from MainVolume. It is not part of
// FSettings, so SaveValues does not write it.
void TWaveMixer::SetVolume(int32_t Value) {
    const int32_t volume = std::clamp(Value, 0, 100);
    FVolume.store(volume, std::memory_order_relaxed);
    ForAllPlayers([&](TWavePlayer& p) { p.SetVolume(volume); });
}

void TWaveMixer::SetOnline(bool Value) {
    // An unchanged value does not reach the players, so LoadValues can restore an offline state at
    // no cost.
    if (Value == FOnline)
        return;
    FOnline = Value;
    ForAllPlayers([&](TWavePlayer& p) { p.SetOnline(Value); });
}

void TWaveMixer::SetStatus_Set(TMediaStatus Value) {
    FStatus_Set.store(Value);
    // Starts the low-water mark again at a full ring, for example 3 blocks of 44100 bytes =
    // 132300. GetInformations only ever lowers it, so without this a dip from an earlier run would
    // stay on display.
    FMinBytesInBuffer = FSettings.BlockAnzahl * FSettings.BlockSize;
    // Only players with a device, a volume factor other than 0 and a finished initialization get
    // the status; the rest are left as they are.
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
        if (IsUsedWavePlayer(n, true, false))
            FWavePlayer[size_t(n)]->SetStatus(Value);
}

// ----- settings record ----------------------------------------------------------------------

void TWaveMixer::SetSettings(const TWaveMixerSettings& Value) {
    // The status is remembered because the format may change only while stopped. TRestore sets it
    // again when the method is left, also by an exception.
    const TMediaStatus before = Status_Set();
    if (before != msStopped)
        SetStatus_Set(msStopped);
    struct TRestore {
        TWaveMixer* M;
        TMediaStatus S;
        ~TRestore() {
            if (M->Status_Set() != S)
                M->SetStatus_Set(S);
        }
    } restore{this, before};
    // Asks again instead of assuming that stopping worked: without a stopped status the format
    // values are skipped, while volumes and track values below are still taken.
    if (Status_Set() == msStopped) {
        SetChannels(Value.Channels);
        SetSampleRate(Value.SampleRate);
        SetBlockAnzahl(Value.BlockAnzahl);
        SetBlockSizeMS(Value.BlockSizeMS);
        if (Value.BitsPerSampleFormat >= 0 && Value.BitsPerSampleFormat < AudioBitsPerSampleFormatCount)
            SetBitsPerSampleFormat(TZRL_AudioBitsPerSampleFormat(Value.BitsPerSampleFormat));
        else
            SetBitsPerSampleFormat(TZRL_AudioBitsPerSampleFormat(AudioBitsPerSampleFormatCount)); // logs, takes int16
        // A duration of 0 means that the block is given in bytes. With any other duration the byte
        // count of the record is ignored.
        if (Value.BlockSizeMS == 0)
            SetBlockSize(Value.BlockSize);
        SetEncodeToLastBitEnabled(Value.EncodeToLastBitEnabled);
    }
    SetMainVolume(Value.MainVolume);
    for (int32_t a = 0; a < WaveMixerTrackCount; ++a) {
        const TWaveTrackRec& t = Value.TrackData[size_t(a)];
        SetNameForAddress(a, t.TrackName);
        SetWavePlayerNrForAddress(a, t.WavePlayerNr);
        SetVolumeForAddress(a, t.Volume);
        SetBalanceForAddress(a, t.Balance);
        SetMutedForAddress(a, t.Muted);
    }
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
        SetVolumeFactorForWavePlayerNr(n, Value.VolumeFactorForWavePlayerNr[size_t(n)]);
    RefreshFormatsFromPlayerA();
}

// Writes the keys that LoadValues reads, so a key changed here must change there too; the block
// count is stored as "BlockNumber". Track keys carry the address, as in "Address0_Volume".
void TWaveMixer::SaveValues(TSectionItemDatei& f) {
    const QString& s = SectionName;
    f.WriteInteger(s, QStringLiteral("Channels"), FSettings.Channels);
    f.WriteInteger(s, QStringLiteral("SampleRate"), FSettings.SampleRate);
    f.WriteInteger(s, QStringLiteral("BlockSize"), FSettings.BlockSize);
    f.WriteInteger(s, QStringLiteral("BlockSizeMS"), FSettings.BlockSizeMS);
    f.WriteInteger(s, QStringLiteral("BlockNumber"), FSettings.BlockAnzahl);
    f.WriteInteger(s, QStringLiteral("BitsPerSampleFormat"), FSettings.BitsPerSampleFormat);
    f.WriteInteger(s, QStringLiteral("MainVolume"), FSettings.MainVolume);
    f.WriteBoolean(s, QStringLiteral("EncodeToLastBitEnabled"), FSettings.EncodeToLastBitEnabled);
    for (int32_t a = 0; a < WaveMixerTrackCount; ++a) {
        const TWaveTrackRec& t = FSettings.TrackData[size_t(a)];
        f.WriteString(s, QStringLiteral("Address%1_Name").arg(a), t.TrackName);
        f.WriteInteger(s, QStringLiteral("Address%1_WavePlayerNr").arg(a), t.WavePlayerNr);
        f.WriteInteger(s, QStringLiteral("Address%1_Volume").arg(a), t.Volume);
        f.WriteInteger(s, QStringLiteral("Address%1_Balance").arg(a), t.Balance);
        f.WriteBoolean(s, QStringLiteral("Address%1_Muted").arg(a), t.Muted);
    }
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
        f.WriteFloat(s, QStringLiteral("VolumeFactorForWavePlayerNr%1").arg(n),
                     FSettings.VolumeFactorForWavePlayerNr[size_t(n)]);
}

namespace wavemixer_detail {
// A stored integer within Min..Max, else Default with a log line.
int32_t ReadChecked(TSectionItemDatei& f, const QString& Key, int32_t Default, int32_t Min, int32_t Max) {
    // Read as 64 bit and narrowed only after the range check, so a huge stored number is rejected
    // instead of wrapping into the range.
    const int64_t v = f.ReadInteger(SectionName, Key, Default);
    if (v < Min || v > Max) {
        LogMixer(QStringLiteral("Stored value %1 of \"%2\" is out of range %3..%4 -> %5")
                     .arg(v)
                     .arg(Key)
                     .arg(Min)
                     .arg(Max)
                     .arg(Default));
        return Default;
    }
    return int32_t(v);
}
} // namespace wavemixer_detail

// Takes the players offline while values change and puts the old online state back through
// TRestoreOnline, also when an exception ends the load. A missing or out-of-range entry gets its
// own default and does not stop the rest.
void TWaveMixer::LoadValues(TSectionItemDatei& f) {
    const bool wasOnline = FOnline;
    SetOnline(false);
    struct TRestoreOnline {
        TWaveMixer* M;
        bool Value;
        ~TRestoreOnline() { M->SetOnline(Value); }
    } restore{this, wasOnline};
    const QString& s = SectionName;
    SetChannels(ReadChecked(f, QStringLiteral("Channels"), 2, 1, 11));
    SetSampleRate(ReadChecked(f, QStringLiteral("SampleRate"), 44100, 1, 1000000));
    SetBlockSize(ReadChecked(f, QStringLiteral("BlockSize"), 44100, 1, INT32_MAX));
    // Applied after the byte size on purpose or not, the order counts: SetBlockSizeMS reads
    // BlockSize back from player A, so FSettings ends with the size that player has after the
    // duration was set.
    SetBlockSizeMS(ReadChecked(f, QStringLiteral("BlockSizeMS"), 500, 1, 600000));
    SetBlockAnzahl(ReadChecked(f, QStringLiteral("BlockNumber"), 3, 1, 1000));
    SetBitsPerSampleFormat(TZRL_AudioBitsPerSampleFormat(
        ReadChecked(f, QStringLiteral("BitsPerSampleFormat"), abps16bitInt, 0, AudioBitsPerSampleFormatCount - 1)));
    // Defaults for missing entries differ from those of the constructor: main volume 1024 instead
    // of 0, and tracks further down are unmuted instead of muted.
    SetMainVolume(ReadChecked(f, QStringLiteral("MainVolume"), 1024, 0, WaveMixerMainVolume_MAX));
    SetEncodeToLastBitEnabled(f.ReadBoolean(s, QStringLiteral("EncodeToLastBitEnabled"), false));
    for (int32_t a = 0; a < WaveMixerTrackCount; ++a) {
        SetNameForAddress(a, f.ReadString(s, QStringLiteral("Address%1_Name").arg(a), DefaultTrackName));
        SetWavePlayerNrForAddress(a, ReadChecked(f, QStringLiteral("Address%1_WavePlayerNr").arg(a), 0, -1, 3));
        SetVolumeForAddress(
            a, ReadChecked(f, QStringLiteral("Address%1_Volume").arg(a), 1024, 0, WaveMixerAddressVolume_MAX));
        SetBalanceForAddress(a, ReadChecked(f, QStringLiteral("Address%1_Balance").arg(a), 0, -100, 100));
        SetMutedForAddress(a, f.ReadBoolean(s, QStringLiteral("Address%1_Muted").arg(a), false));
    }
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n) {
        const QString key = QStringLiteral("VolumeFactorForWavePlayerNr%1").arg(n);
        const double current = FSettings.VolumeFactorForWavePlayerNr[size_t(n)];
        double v = f.ReadFloat(s, key, current);
        // Written as a negated test so that NaN, for which each comparison is false, is rejected
        // as well. The factor now in use is then kept.
        if (!(v >= 0.0 && v <= 1000.0)) {
            LogMixer(QStringLiteral("Stored value of \"%1\" is out of range -> %2").arg(key).arg(current));
            v = current;
        }
        SetVolumeFactorForWavePlayerNr(n, v);
    }
}

// ----- per address ----------------------------------------------------------------------------

namespace wavemixer_detail {
// Guards the per-address methods below: setters ignore an address outside the range, getters
// answer with a neutral value.
bool ValidAddress(int32_t a) { return a >= 0 && a < WaveMixerTrackCount; }
bool ValidPlayer(int32_t n) { return n >= 0 && n < WaveMixerPlayerCount; }
} // namespace wavemixer_detail

void TWaveMixer::SetNameForAddress(int32_t a, const QString& Name) {
    if (ValidAddress(a))
        FSettings.TrackData[size_t(a)].TrackName = Name;
}
QString TWaveMixer::GetNameForAddress(int32_t a) const {
    return ValidAddress(a) ? FSettings.TrackData[size_t(a)].TrackName : DefaultTrackName;
}
void TWaveMixer::SetWavePlayerNrForAddress(int32_t a, int32_t Nr) {
    // -1 is a permitted entry although ValidPlayer refuses it, so code that uses the number as an
    // index has to check it first.
    if (ValidAddress(a))
        FSettings.TrackData[size_t(a)].WavePlayerNr = std::clamp(Nr, -1, 3);
}
int32_t TWaveMixer::GetWavePlayerNrForAddress(int32_t a) const {
    return ValidAddress(a) ? FSettings.TrackData[size_t(a)].WavePlayerNr : 0;
}
void TWaveMixer::SetVolumeForAddress(int32_t a, int32_t V) {
    if (!ValidAddress(a))
        return;
    // Clamped in FSettings first and then copied from there, so the atomic never gets a value
    // outside the range.
    FSettings.TrackData[size_t(a)].Volume = std::clamp(V, 0, WaveMixerAddressVolume_MAX);
    FMixTrackVolume[size_t(a)].store(FSettings.TrackData[size_t(a)].Volume);
}
int32_t TWaveMixer::GetVolumeForAddress(int32_t a) const {
    return ValidAddress(a) ? FSettings.TrackData[size_t(a)].Volume : 0;
}
void TWaveMixer::SetBalanceForAddress(int32_t a, int32_t B) {
    if (!ValidAddress(a))
        return;
    FSettings.TrackData[size_t(a)].Balance = std::clamp(B, -100, 100);
    FMixTrackBalance[size_t(a)].store(FSettings.TrackData[size_t(a)].Balance);
}
int32_t TWaveMixer::GetBalanceForAddress(int32_t a) const {
    return ValidAddress(a) ? FSettings.TrackData[size_t(a)].Balance : 0;
}
void TWaveMixer::SetMutedForAddress(int32_t a, bool M) {
    if (!ValidAddress(a))
        return;
    FSettings.TrackData[size_t(a)].Muted = M;
    // exchange stores the new state and returns the old one in a single step, so only a real
    // change goes on to the lock and the players.
    if (FMixMuted[size_t(a)].exchange(M) == M)
        return;
    // A paused player holds a whole ring mixed with the old state, which
    // play would sound first: it is mixed again. While playing, the next
    // blocks take the new state.
    std::lock_guard mixer(CS_WaveMixer);
    if (FStatus_Set.load() == msPlaying)
        return;
    for (auto& p : FWavePlayer)
        if (p && p->Initialized())
            p->SetNeedsFullPreparation(true);
}
bool TWaveMixer::GetMutedForAddress(int32_t a) const {
    // Reads the atomic rather than FSettings. An unknown address counts as muted.
    return ValidAddress(a) ? FMixMuted[size_t(a)].load() : true;
}
void TWaveMixer::SetSelected(int32_t a, bool S) {
    if (ValidAddress(a))
        FSelected[size_t(a)] = S;
}
bool TWaveMixer::GetSelected(int32_t a) const { return ValidAddress(a) ? FSelected[size_t(a)] : false; }
TWavePeakDataSet* TWaveMixer::GetPeakDataSetForAddress(int32_t a, int32_t WavePlayerNr) const {
    // Also gives null for player number -1, so the result needs a check before use.
    if (!ValidAddress(a) || !ValidPlayer(WavePlayerNr))
        return nullptr;
    return FPeakDataForWavemixerAddress[size_t(WavePlayerNr)][size_t(a)].get();
}

// ----- per player -----------------------------------------------------------------------------

TWavePlayer* TWaveMixer::GetWavePlayer(int32_t n) const {
    // The mixer keeps ownership; the pointer is valid only as long as the mixer holds its players.
    return ValidPlayer(n) ? FWavePlayer[size_t(n)].get() : nullptr;
}

// Sets how loud one player is and, with it, whether it runs at all: 0 shuts the player down, any
// other value lets it join the current status.
void TWaveMixer::SetVolumeFactorForWavePlayerNr(int32_t n, double F) {
    if (!ValidPlayer(n))
        return;
    // Player A cannot be switched off this way: 0 becomes 1.0 for it.
    if (n == 0 && F == 0.0)
        F = 1.0;
    if (F == FSettings.VolumeFactorForWavePlayerNr[size_t(n)])
        return;
    // Must be stored before IsUsedWavePlayer is asked below, because that method reads this
    // factor. With the old 0 still in place, a player being switched on would count as unused.
    FSettings.VolumeFactorForWavePlayerNr[size_t(n)] = F;
    FMixVolumeFactor[size_t(n)].store(F);
    TWavePlayer& p = *FWavePlayer[size_t(n)];
    if (F != 0.0) {
        // While playing or paused, a player with a device is initialized and brought to the
        // mixer's status. While stopped, only the factor is kept.
        if (Status_Set() != msStopped && IsUsedWavePlayer(n, false, false) &&
            p.Initialize(FSettings.Channels, FSettings.SampleRate))
            p.SetStatus(Status_Set());
    } else {
        p.DeInitialize();
    }
}

double TWaveMixer::GetVolumeFactorForWavePlayerNr(int32_t n) const {
    return ValidPlayer(n) ? FSettings.VolumeFactorForWavePlayerNr[size_t(n)] : 0.0;
}

void TWaveMixer::SetAudioChannelModeForWavePlayerNr(int32_t n, TZRL_AudioChannelMixingMode Mode) {
    if (ValidPlayer(n))
        FAudioChannelMode[size_t(n)] = Mode;
    // Also takes over edits made through the pointer from
    // GetAudioChannelMixerFactors_UserForWavePlayerNr, for all players and not just n.
    PublishUserMatrices();
}

TZRL_AudioChannelMixingMode TWaveMixer::GetAudioChannelModeForWavePlayerNr(int32_t n) const {
    return ValidPlayer(n) ? FAudioChannelMode[size_t(n)].load() : acmmOneToOne;
}

// Copies edited user matrices to FMixUserMatrix. FPublishedUserMatrix remembers what was stored
// last, so an unchanged matrix causes no new Store. The comparison is bytewise, so 0.0 against
// -0.0 counts as a change, which costs just one extra copy.
void TWaveMixer::PublishUserMatrices() {
    for (size_t n = 0; n < size_t(WaveMixerPlayerCount); ++n)
        if (std::memcmp(&FPublishedUserMatrix[n], &FAudioChannelMixerFactors_User[n],
                        sizeof(TZRL_AudioChannelMixerFactors)) != 0) {
            FPublishedUserMatrix[n] = FAudioChannelMixerFactors_User[n];
            FMixUserMatrix[n].Store(FPublishedUserMatrix[n]);
        }
}

// Hands out the editable matrix itself. Changes written through it reach FMixUserMatrix only when
// PublishUserMatrices runs next, for instance by setting the channel mode.
TZRL_AudioChannelMixerFactors* TWaveMixer::GetAudioChannelMixerFactors_UserForWavePlayerNr(int32_t n) {
    return ValidPlayer(n) ? &FAudioChannelMixerFactors_User[size_t(n)] : nullptr;
}

void TWaveMixer::SetDevIDForWavePlayerNr(int32_t n, int32_t DevID) {
    // A number outside the range is moved to the nearest player instead of being ignored, unlike
    // in the volume factor methods.
    n = std::clamp(n, 0, WaveMixerPlayerCount - 1);
    if (DevID < -1)
        DevID = -1;
    // Player A always keeps a device: -1 becomes 0 for it, while the other players may be switched
    // off with -1.
    if (n == 0 && DevID < 0)
        DevID = 0;
    if (DevID == FWavePlayer[size_t(n)]->DevID())
        return;
    FWavePlayer[size_t(n)]->SetDevID(DevID);
    if (DevID < 0)
        return;
    // Compares each player with those before it, and the later letter gives way no matter which
    // one was just set. If B has device 2 and D is set to 2, D goes back to -1; if D has 2 and B
    // is set to 2, D loses it as well.
    for (int32_t i = WaveMixerPlayerCount - 1; i >= 1; --i)
        for (int32_t j = 0; j < i; ++j) {
            // Read again in each round, since the player may have lost its device to an earlier
            // match; -1 then no longer matches anything.
            const int32_t di = FWavePlayer[size_t(i)]->DevID();
            if (di >= 0 && di == FWavePlayer[size_t(j)]->DevID()) {
                LogForPlayer(i, QStringLiteral("Device-ID[%1] is already used by %2 -> removed")
                                    .arg(di)
                                    .arg(FWavePlayer[size_t(j)]->Name()));
                FWavePlayer[size_t(i)]->SetDevID(-1);
            }
        }
}

int32_t TWaveMixer::GetDevIDForWavePlayerNr(int32_t n) const {
    return FWavePlayer[size_t(std::clamp(n, 0, WaveMixerPlayerCount - 1))]->DevID();
}

// Names follow another rule than IDs: the player being set takes the device from any other, except
// from player A. If C is given B's device, B is switched off; if C is given A's, C ends with no
// name. Case is ignored.
void TWaveMixer::SetDevNAMEForWavePlayerNr(int32_t n, const QString& Name) {
    n = std::clamp(n, 0, WaveMixerPlayerCount - 1);
    TWavePlayer& p = *FWavePlayer[size_t(n)];
    if (Name.compare(p.DevName(), Qt::CaseInsensitive) == 0)
        return;
    QString name = Name;
    // An empty name skips the search, since several players may be without a device at the same
    // time.
    for (int32_t j = WaveMixerPlayerCount - 1; j >= 0 && !name.isEmpty(); --j) {
        if (j == n)
            continue;
        TWavePlayer& other = *FWavePlayer[size_t(j)];
        if (other.DevName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (j > 0) {
            LogForPlayer(n, QStringLiteral("Device[%1] is already used by %2 -> Switching off %2")
                                .arg(name, other.Name()));
            other.SetDevName(QString());
        } else {
            LogForPlayer(n, QStringLiteral("Device[%1] is already used by %2 (Main output) -> Switching off %3")
                                .arg(name, other.Name(), p.Name()));
            name.clear();
        }
    }
    p.SetDevName(name);
}

QString TWaveMixer::GetDevNAMEForWavePlayerNr(int32_t n) const {
    return FWavePlayer[size_t(std::clamp(n, 0, WaveMixerPlayerCount - 1))]->DevName();
}

bool TWaveMixer::GetFillWaveDataSuccessfull(int32_t n) const {
    return ValidPlayer(n) ? FFillWaveDataSuccessfull[size_t(n)].load() : false;
}

// Nothing in the getter clears the flag, so whoever has dealt with a failed fill has to call this
// to notice the next one.
void TWaveMixer::ResetFillWaveDataSuccessfull(int32_t n) {
    if (ValidPlayer(n))
        FFillWaveDataSuccessfull[size_t(n)] = true;
}

// Force overrides only the volume factor. A player with neither device ID nor device name is still
// unused, and OnlyInitialized still applies.
bool TWaveMixer::IsUsedWavePlayer(int32_t n, bool OnlyInitialized, bool Force) const {
    if (!ValidPlayer(n))
        return false;
    const TWavePlayer& p = *FWavePlayer[size_t(n)];
    if (p.DevID() < 0 && p.DevName().isEmpty())
        return false;
    const bool used = Force || FSettings.VolumeFactorForWavePlayerNr[size_t(n)] != 0.0;
    return used && (!OnlyInitialized || p.Initialized());
}

TSample64 TWaveMixer::GetPeakValues(int32_t n, TWavePeakDataSet* Set) const {
    // Outside playback the meters read zero instead of holding the last value.
    if (!ValidPlayer(n) || Status_Set() != msPlaying)
        return TSample64{};
    TWavePlayer& p = *FWavePlayer[size_t(n)];
    TWavePeakDataSet* set = Set ? Set : p.PeakDataSet();
    // A set passed by the caller must be in use; the player's own set is taken without that test.
    if (!set || (Set && !Set->IsInUse()))
        return TSample64{};
    // The slot belongs to the position being heard, not to the block mixed last, so meters match
    // the sound. A negative slot means there is no value for that position and gives zeros.
    const int32_t slot = set->MeterSlotForPlayPosition(p.PlayPosition());
    return slot < 0 ? TSample64{} : set->GetPeakValues(slot);
}

void TWaveMixer::PeakDataUpdateConfiguration(TWavePeakDataSet* Set, bool IsInUse, int32_t PeakRaster_Hz) {
    if (Set)
        Set->PeakDataUpdateConfiguration(FWavePlayer[0]->BufferSamples(), FWaveFormatEx, IsInUse, PeakRaster_Hz);
}

// ----- texts ----------------------------------------------------------------------------------

QString TWaveMixer::GetCurrentOutputFormatDescription() const {
    // The rate is divided as a floating point number, so 44100 Hz enters the text as 44.1 and not
    // as 44.
    QString text = QString::number(FWaveFormatEx.Channels) + QStringLiteral(" channels ") +
                   TSectionItemDatei::FloatToText(FWaveFormatEx.SampleRate / 1000.0) + QStringLiteral("kHz");
    switch (FWaveFormatEx.BitsPerSample) {
    case 8:
        return text + QStringLiteral(" int8");
    case 16:
        return text + QStringLiteral(" int16");
    case 24:
        return text + QStringLiteral(" int24");
    case 32:
        return text + (FWaveFormatEx.IsFloat ? QStringLiteral(" float32") : QStringLiteral(" int32"));
    // For an unknown width the text ends after the rate.
    default:
        return text;
    }
}

QString TWaveMixer::GetCurrentOutputChannelMixModeDescription() const {
    return AudioChannelMixingModeName(FAudioChannelMode[0].load());
}

QString TWaveMixer::GetInformations() {
    int64_t errors = 0;
    // Upper limit for the minimum search below; it is the number shown when no player is in use.
    int64_t bytes = 8000000;
    int64_t minBytes = FMinBytesInBuffer;
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n) {
        if (!IsUsedWavePlayer(n, true, false))
            continue;
        const TWavePlayer& p = *FWavePlayer[size_t(n)];
        errors += p.NumErrors();
        bytes = std::min<int64_t>(bytes, p.BytesInBuffer());
        minBytes = std::min<int64_t>(minBytes, p.MinBytesInBuffer());
    }
    // Keeps the lowest fill seen so far, so calling this method changes the mixer and each call
    // sharpens the mark. SetStatus_Set resets it.
    FMinBytesInBuffer = int32_t(minBytes);
    const int64_t mixTime = TimeForMixing.load();
    int64_t maxMixTime = MaxTimeForMixing.load();
    // Raises the shared maximum without a lock. If another thread changes it in between, the
    // failed exchange loads the newer value and the test is repeated, so a larger maximum is never
    // overwritten by a smaller one.
    while (mixTime > maxMixTime && !MaxTimeForMixing.compare_exchange_weak(maxMixTime, mixTime)) {
    }
    // Needed because a successful exchange leaves the local copy at the old value: with a maximum
    // of 9 and a mix time of 12, 12 is stored but maxMixTime is still 9 until here.
    maxMixTime = std::max(maxMixTime, mixTime);
    QString text = QStringLiteral("Errors: %1, Bytes: %2/%3, Mix-time: %4/%5/%6 ms")
                       .arg(errors)
                       .arg(Grouped(bytes), Grouped(minBytes), Grouped(mixTime), Grouped(maxMixTime),
                            Grouped(FSettings.BlockSizeMS));
    int32_t reference = -1;
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n) {
        if (!IsUsedWavePlayer(n, true, false))
            continue;
        // The first used player among A to C becomes the reference and gets no difference of its
        // own; with just one player in use no difference is shown.
        if (reference < 0) {
            if (n <= 2)
                reference = n;
            continue;
        }
        // The delta is a count of samples: shown in milliseconds at the output rate.
        const int64_t delta = FWavePlayerPlaybackDeltaToMainPlayer[size_t(n)].load();
        const int64_t rate = FMixSampleRate.load(std::memory_order_relaxed);
        // Whole milliseconds, cut towards zero: 441 samples at 44100 Hz give 10 ms, 40 samples
        // give 0. An unknown rate gives 0 instead of a division by zero.
        const int64_t ms = rate > 0 ? delta * 1000 / rate : 0;
        text += QStringLiteral("  ") + PlayerLetter(reference) + QLatin1Char('-') + PlayerLetter(n) +
                QStringLiteral("-diff: ") + QString::number(ms) + QStringLiteral("ms ");
    }
    return text;
}

// ----- format helpers -------------------------------------------------------------------------

TWaveFormat TWaveMixer::ChannelDownMixWaveFormatEx(int32_t NumChannels) const {
    TWaveFormat f = FWaveFormatEx;
    // A count of 0 or less leaves the output format as it is. The change is made to a copy, so the
    // mixer's own format stays untouched.
    if (NumChannels != f.Channels && NumChannels > 0)
        f.Channels = NumChannels; // block align and bytes per second follow from the count
    return f;
}

// Keeps the first NumChannels channels of each frame and drops the others; nothing is added
// together. From 6 to 2 int16 channels, 4 of every 12 bytes are copied, so 100 frames return 400.
// Dest must have room for the packed result.
int32_t TWaveMixer::ChannelDownMix(int32_t NumChannels, int32_t NumFrames, const void* Source, void* Dest) const {
    const int32_t size = BytesPerSampleOfFormat(BitsPerSampleFormat());
    const int32_t width = FWaveFormatEx.Channels;
    if (NumChannels <= 0 || NumFrames <= 0 || !Source || !Dest)
        return 0;
    // Never read past a source frame: at most the frame's own channels.
    NumChannels = std::min(NumChannels, width);
    const auto* src = static_cast<const uint8_t*>(Source);
    auto* dst = static_cast<uint8_t*>(Dest);
    const size_t copy = size_t(NumChannels) * size_t(size);
    for (int32_t i = 0; i < NumFrames; ++i)
        std::copy_n(src + size_t(i) * size_t(width) * size_t(size), copy, dst + size_t(i) * copy);
    // Uses the limited channel count, so asking for more channels than the source has returns
    // fewer bytes than the caller may expect.
    return NumFrames * size * NumChannels;
}

// ----- conversions ----------------------------------------------------------------------------

int64_t TWaveMixer::SampleToPosition(int64_t Sample, int32_t ASampleRate) const {
    const int64_t rate = ASampleRate > 0 ? ASampleRate : FMixSampleRate.load(std::memory_order_relaxed);
    if (rate <= 0)
        return 0;
    // The product needs 128 bits: from about 922 billion samples on, it would no longer fit into
    // 64 bits.
    return int64_t((__int128(Sample) * 10000000) / rate);
}

int64_t TWaveMixer::PositionToSample(int64_t Position, int32_t ASampleRate) const {
    const int64_t rate = ASampleRate > 0 ? ASampleRate : FMixSampleRate.load(std::memory_order_relaxed);
    // Both directions cut off the fraction, so a round trip can lose one sample: sample 1 at 44100
    // Hz gives position 226, and 226 gives back sample 0.
    return int64_t((__int128(Position) * rate) / 10000000);
}

// Keeps the fraction that the integer version cuts off: sample 1 at 44100 Hz gives about 226.76.
double TWaveMixer::SampleToPositionF(double Sample, int32_t ASampleRate) const {
    const int32_t rate = ASampleRate > 0 ? ASampleRate : FMixSampleRate.load(std::memory_order_relaxed);
    return rate > 0 ? Sample * 10000000.0 / rate : 0.0;
}

} // namespace marlith
