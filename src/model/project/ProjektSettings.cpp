/*
 * Holds the settings of one project and moves them between three places: this object, the live
 * managers of the global media manager, and the project file. CopyFromGMM pulls the live state in,
 * and Activate pushes the stored state out with playback stopped and the playback lock held.
 * SaveValues and LoadValues let the managers exchange their own sections with the file and handle
 * the project section themselves. SameDataAs decides both whether an activation is needed and
 * whether a project has become modified. Managers are reached through optional exchange
 * interfaces, and one that is missing is passed over.
 */
#include "model/project/ProjektSettings.h"

#include "core/Datei_SectionItem.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings_AutoValues.h"
#include "model/project/ProjektSettings_GlobalDevice.h"

#include <algorithm>
#include <exception>

namespace marlith {

namespace {

// Grid lengths are counted in this unit: the default grid is 10'000'000, and the fine step of a
// tenth is 1'000'000.
constexpr int64_t ProjektSettingsOneSecond = 10'000'000;
// Files with a version below this have their stored grid length replaced in LoadValues.
constexpr double ProjektSettingsGridFixedBefore = 4.91;

QString ProjektSettingsKey(const char* Key) {
    return QString::fromLatin1(Key);
}

// The settings exchange of a manager object of the media manager (nullptr
// when the manager does not exist or offers none).
template <class TExchange, class TManager> TExchange* ProjektSettingsExchange(TManager* Manager) {
    // The cast asks the object at run time whether it also implements the exchange, so callers
    // must test the result before use.
    return Manager ? dynamic_cast<TExchange*>(Manager) : nullptr;
}

// Used for track and device names, so a name changed only in letter case counts as unchanged.
bool ProjektSettingsSameText(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Numbers are compared exactly, without tolerance, so even a tiny change of a volume counts as a
// difference. A setting added to the mixer must be added here too, or its changes go unnoticed.
bool ProjektSettingsSameMixer(const TWaveMixerSettings& A, const TWaveMixerSettings& B) {
    if (A.MainVolume != B.MainVolume || A.SampleRate != B.SampleRate || A.Channels != B.Channels ||
        A.BlockAnzahl != B.BlockAnzahl || A.BlockSize != B.BlockSize || A.BlockSizeMS != B.BlockSizeMS ||
        A.EncodeToLastBitEnabled != B.EncodeToLastBitEnabled ||
        A.VolumeFactorForWavePlayerNr != B.VolumeFactorForWavePlayerNr)
        return false;
    for (int i = 0; i < WaveMixerTrackCount; ++i) {
        const TWaveTrackRec& a = A.TrackData[static_cast<size_t>(i)];
        const TWaveTrackRec& b = B.TrackData[static_cast<size_t>(i)];
        if (!ProjektSettingsSameText(a.TrackName, b.TrackName) || a.WavePlayerNr != b.WavePlayerNr ||
            a.Volume != b.Volume || a.Balance != b.Balance || a.Muted != b.Muted)
            return false;
    }
    return true;
}

bool ProjektSettingsSameCustom(const TDevice_CustomSettings& A, const TDevice_CustomSettings& B) {
    return ProjektSettingsSameText(A.DevName, B.DevName) && A.Enabled == B.Enabled;
}

// A plain cast would wrap: 4'294'967'297 would become 1. Values outside the 32-bit range give
// Fallback instead.
int32_t ProjektSettingsInt32(int64_t Value, int32_t Fallback) {
    return Value < INT32_MIN || Value > INT32_MAX ? Fallback : static_cast<int32_t>(Value);
}

// Switches playback to stopped and device updates off for the scope, and
// puts both back afterwards (also when an exception passes).
class TProjektSettingsActivationScope {
public:
    // The status is read before it is set to stopped; otherwise the destructor would have nothing
    // but "stopped" to return to.
    explicit TProjektSettingsActivationScope(TGlobalMediaManager& Media)
        : fMedia(Media), fStatus(Media.Status()) {
        fMedia.SetStatus(msStopped);
        fMedia.SetUpdateDevices(false);
    }
    // Device updates are switched on again first, so the earlier status returns with updates
    // already running.
    ~TProjektSettingsActivationScope() {
        fMedia.SetUpdateDevices(true);
        fMedia.SetStatus(fStatus);
    }
    // A copy would run the destructor a second time and set the status again at an unexpected
    // moment.
    TProjektSettingsActivationScope(const TProjektSettingsActivationScope&) = delete;
    TProjektSettingsActivationScope& operator=(const TProjektSettingsActivationScope&) = delete;

private:
    // Held by reference: the media manager must outlive the scope.
    TGlobalMediaManager& fMedia;
    TMediaStatus fStatus;
};

} // namespace

// Creates the global device settings this object owns for its whole life, then fills in the
// project defaults.
TProjektSettingsClass::TProjektSettingsClass()
    : FGlobalDeviceSettings(std::make_unique<TQuovanta_GlobalDeviceDisplaySettings>()) {
    // The manager settings carry a plain pointer to the owned object. It must keep pointing there,
    // which is why SetQuovantaManagerSettings copies field by field.
    FQuovantaManagerSettings.GlobalDeviceSettings = FGlobalDeviceSettings.get();
    // Without a media manager the project settings keep their initial values and the defaults
    // below are not applied.
    if (!GlobalMediaManager())
        return;
    TProjectSettings& ps = ProjectSettings;
    ps.SyncMode = SyncTo_SoundCard;
    ps.Playbackrate_Min = -1.0;
    ps.Playbackrate_Max = 2.0;
    ps.Playbackrate_Backwards_Default = -0.5;
    ps.Playbackrate_Vorwards_Slowmotion_Default = 0.25;
    ps.Grid_Length = double(ProjektSettingsOneSecond);
    ps.Grid_Offset = 0;
    ps.XFine_Length = double(ProjektSettingsOneSecond / 10);
    ps.YFine_Multiplikator = 0.1;
    ps.EditParametersMode = epm5_XYZW_RGBA;
    ps.AFD_Volume = DBToVolume(-12);
    ps.AFD_FDStart = -1000;
    ps.AFD_FDEnd = 0;
    ps.AFD_FUStart = 0;
    ps.AFD_FUEnd = 1000;
    ps.ACC_ImageFadeTime = 2000;
    ps.ACC_ImageShowTime = 2000;
    ps.ACC_FitCommandLengthToVideo = true;
    ps.ACC_FitCommandLengthToVideo_MaxLength = 36'000'000;
}

// Defined here because deleting the owned device settings needs their complete type.
TProjektSettingsClass::~TProjektSettingsClass() = default;

// Empty when there is no track control or it has no project.
QString TProjektSettingsClass::ProjektName() const {
    if (FMehrSpurControl)
        if (TMehrSpurProjekt* projekt = FMehrSpurControl->MehrSpurProjekt())
            return projekt->ProjektDateiName();
    return QString();
}

// ---------------------------------------------------------------------------
// Copy and compare

void TProjektSettingsClass::SetQuovantaManagerSettings(const TQuovantaManagerSettings& Value) {
    // Assigning the whole struct would also take over the pointer to the other object's device
    // settings, which could outlive their owner. So the members are copied singly and the
    // pointed-to data goes into the owned object.
    FQuovantaManagerSettings.Enabled = Value.Enabled;
    FQuovantaManagerSettings.GlobalDeviceCustomSettings = Value.GlobalDeviceCustomSettings;
    // A null pointer leaves the present device settings as they are, and a pointer to our own
    // object needs no copy.
    if (Value.GlobalDeviceSettings && Value.GlobalDeviceSettings != FGlobalDeviceSettings.get())
        FGlobalDeviceSettings->CopyDataFrom(*Value.GlobalDeviceSettings);
    FQuovantaManagerSettings.ObjectDeviceCustomSettings = Value.ObjectDeviceCustomSettings;
    FQuovantaManagerSettings.ObjectDeviceSettings = Value.ObjectDeviceSettings;
}

// Leaves ProjectSettings out, since Activate hands those to the media manager by a call of their
// own. The D-VEX and DMX settings and ProjectLength are not part of this copy, nor of SameDataAs.
void TProjektSettingsClass::CopyDataFromExceptProjectSettings(const TProjektSettingsClass& Source) {
    WaveMixerSettings = Source.WaveMixerSettings;
    ControlManagerSettings = Source.ControlManagerSettings;
    SetQuovantaManagerSettings(Source.FQuovantaManagerSettings);
}

void TProjektSettingsClass::CopyDataFrom(const TProjektSettingsClass& Source) {
    if (&Source == this)
        return;
    ProjectSettings = Source.ProjectSettings;
    CopyDataFromExceptProjectSettings(Source);
}

// Compares by content and stops at the first difference; a null Source counts as different. Since
// Activate and CopyFromGMM rely on it, a change in a setting not compared here neither triggers an
// activation nor marks the project modified.
bool TProjektSettingsClass::SameDataAs(const TProjektSettingsClass* Source) const {
    if (!Source)
        return false;
    if (!(ProjectSettings == Source->ProjectSettings) ||
        !ProjektSettingsSameMixer(WaveMixerSettings, Source->WaveMixerSettings) ||
        !(ControlManagerSettings == Source->ControlManagerSettings))
        return false;
    const TQuovantaManagerSettings& a = FQuovantaManagerSettings;
    const TQuovantaManagerSettings& b = Source->FQuovantaManagerSettings;
    if (a.Enabled != b.Enabled ||
        !ProjektSettingsSameCustom(a.GlobalDeviceCustomSettings, b.GlobalDeviceCustomSettings) ||
        !FGlobalDeviceSettings->SameDataAs(*Source->FGlobalDeviceSettings))
        return false;
    // One index runs through the lists of both sides, so each must hold at least as many entries
    // as the custom settings of this object.
    for (size_t i = 0; i < a.ObjectDeviceCustomSettings.size(); ++i)
        if (!ProjektSettingsSameCustom(a.ObjectDeviceCustomSettings[i], b.ObjectDeviceCustomSettings[i]) ||
            a.ObjectDeviceSettings[i] != b.ObjectDeviceSettings[i])
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// The media manager

void TProjektSettingsClass::CopyFromGMM(bool CompareAndSetDirty) {
    TGlobalMediaManager* media = GlobalMediaManager();
    if (!media)
        return;
    std::unique_ptr<TProjektSettingsClass> before;
    if (CompareAndSetDirty) {
        // The snapshot has to be taken before the first assignment below, or there would be
        // nothing left to compare with.
        before = std::make_unique<TProjektSettingsClass>();
        before->CopyDataFrom(*this);
    }
    ProjectSettings = media->ProjectSettingsCopy();
    if (auto* mixer = ProjektSettingsExchange<TWaveMixerSettingsExchange>(media->WaveMixer()))
        WaveMixerSettings = mixer->GetSettings();
    if (auto* dvex = ProjektSettingsExchange<TDVEXManagerSettingsExchange>(media->DVexManager()))
        DVEXManagerSettings = dvex->GetSettings();
    if (auto* dmx = ProjektSettingsExchange<TDMXManagerSettingsExchange>(media->DMXManager()))
        DMXManagerSettings = dmx->GetSettings();
    if (auto* control = ProjektSettingsExchange<TControlManagerSettingsExchange>(media->ControlManager()))
        ControlManagerSettings = control->GetSettings();
    // Goes through the setter because the returned struct may point to device settings that belong
    // to the manager.
    if (auto* quovanta = ProjektSettingsExchange<TQuovantaManagerSettingsExchange>(media->QuovantaManager()))
        SetQuovantaManagerSettings(quovanta->GetSettings());
    if (CompareAndSetDirty && FMehrSpurControl)
        if (TMehrSpurProjekt* projekt = FMehrSpurControl->MehrSpurProjekt()) {
            ProjectLength = projekt->ProjektLength();
            // A project that is already modified stays so; this call can set the mark but not
            // clear it.
            projekt->SetFileDirty(projekt->FileDirty() || !SameDataAs(before.get()));
        }
}

// True means the settings were handed over. False covers several cases: no media manager, nothing
// to do, the lock not granted, or an exception.
bool TProjektSettingsClass::Activate(bool Forced) {
    TGlobalMediaManager* media = GlobalMediaManager();
    if (!media)
        return false;
    const QString name = ProjektName();
    const QString prefix = QStringLiteral("Activating settings of project [") + name + QLatin1Char(']');
    auto log = [](const QString& Text) { CommandListManager_Log(Text); };
    // Null when the control is not a media track control; then the switch of controls is skipped
    // and just the settings are compared.
    TMediaMehrSpurControl* control =
        FMehrSpurControl ? dynamic_cast<TMediaMehrSpurControl*>(FMehrSpurControl) : nullptr;
    bool needed = Forced;
    if (!needed && control && control != media->MehrSpurControl())
        needed = true;
    // When the manager has no settings of its own, the comparison answers "different" and the
    // activation goes ahead.
    if (!needed && !SameDataAs(media->OwnProjectSettings()))
        needed = true;
    if (!needed) {
        log(prefix + QStringLiteral(" unchanged: nothing done ;)"));
        return false;
    }
    try {
        if (control && control != media->MehrSpurControl()) {
            log(prefix + QStringLiteral("...Activating project..."));
            media->AssignMehrSpurControl(control);
        }
        log(prefix + QStringLiteral("..."));
        // Created before the lock is taken, so it is destroyed after the lock is released. The
        // early return below also puts the status back through it.
        TProjektSettingsActivationScope stopped(*media);
        if (!TGlobalMediaManager::EnterCriticalSection_Playback(true, PlaybackLockPatienceMS())) {
            // Nothing taken over: a later activation still finds the
            // settings different and tries again.
            log(prefix + QStringLiteral(" failed: playback lock not granted"));
            return false;
        }
        {
            // Constructed only once the lock is held, so the failed path above does not release a
            // lock it never got, while an exception below still releases it.
            struct TLeave {
                ~TLeave() { TGlobalMediaManager::LeaveCriticalSection_Playback(true); }
            } leave;
            // The manager's own settings object is brought up to date so that the next SameDataAs
            // finds no difference. When this object is that one, there is nothing to copy.
            if (TProjektSettingsClass* own = media->OwnProjectSettings(); own && own != this)
                own->CopyDataFromExceptProjectSettings(*this);
            auto* dvex = ProjektSettingsExchange<TDVEXManagerSettingsExchange>(media->DVexManager());
            auto* dmx = ProjektSettingsExchange<TDMXManagerSettingsExchange>(media->DMXManager());
            // Both outputs are turned off before the first new setting goes in, so the managers do
            // not put out anything with half of the settings changed.
            if (dvex)
                dvex->SetOutputDevicesEnabled(false);
            if (dmx)
                dmx->SetOutputDevicesEnabled(false);
            media->SetProjectSettings(ProjectSettings);
            if (auto* mixer = ProjektSettingsExchange<TWaveMixerSettingsExchange>(media->WaveMixer()))
                mixer->SetSettings(WaveMixerSettings);
            // The stored settings may be null, for example when no D-VEX manager was there to fill
            // them; the manager then keeps its own.
            if (dvex && DVEXManagerSettings)
                dvex->SetSettings(DVEXManagerSettings);
            if (dmx && DMXManagerSettings)
                dmx->SetSettings(DMXManagerSettings);
            if (auto* ctl = ProjektSettingsExchange<TControlManagerSettingsExchange>(media->ControlManager()))
                ctl->SetSettings(ControlManagerSettings);
            if (auto* quovanta =
                    ProjektSettingsExchange<TQuovantaManagerSettingsExchange>(media->QuovantaManager())) {
                quovanta->SetSettings(FQuovantaManagerSettings);
                // Must follow SetSettings, as it reacts to the settings just handed over.
                quovanta->AfterSettingsActivated();
            }
            // Takes one from the counter without letting it fall below zero, even when other
            // threads change it. A failed exchange reloads the current value and the loop tests it
            // again: 2 becomes 1, but if another thread has set it to 0 meanwhile, the loop ends.
            int32_t ignore = media->IgnoreAspectRatioNextIdleAction.load();
            while (ignore > 0 &&
                   !media->IgnoreAspectRatioNextIdleAction.compare_exchange_weak(ignore, ignore - 1)) {
            }
            // The length is kept apart from ProjectSettings, so it has to be set on the project
            // separately.
            if (FMehrSpurControl)
                if (TMehrSpurProjekt* projekt = FMehrSpurControl->MehrSpurProjekt())
                    projekt->SetProjektLength(ProjectLength);
        }
    } catch (const std::exception& e) {
        // By this point unwinding has released the lock and restored the status. Settings handed
        // over before the exception stay in force.
        log(prefix + QStringLiteral(" exception: ") + QString::fromUtf8(e.what()));
        return false;
    }
    log(prefix + QStringLiteral(" OK"));
    return true;
}

// ---------------------------------------------------------------------------
// Files

void TProjektSettingsClass::SaveValues(TSectionItemDatei& ProjektDatei) {
    if (TGlobalMediaManager* media = GlobalMediaManager()) {
        // The managers write their current live values, not the copies held in this object.
        // Changes made only here must be activated first to reach the file this way.
        if (auto* mixer = ProjektSettingsExchange<TWaveMixerSettingsExchange>(media->WaveMixer()))
            mixer->SaveValues(ProjektDatei);
        if (auto* ctl = ProjektSettingsExchange<TControlManagerSettingsExchange>(media->ControlManager()))
            ctl->SaveValues(ProjektDatei);
        if (auto* quovanta =
                ProjektSettingsExchange<TQuovantaManagerSettingsExchange>(media->QuovantaManager()))
            quovanta->SaveValues(ProjektDatei);
    }
    const QString s = ProjektSettingsKey(ProjektSettingsSection);
    const TProjectSettings& ps = ProjectSettings;
    ProjektDatei.WriteInteger(s, QStringLiteral("Syncmode"), ps.SyncMode);
    ProjektDatei.WriteFloat(s, QStringLiteral("Playbackrate_Min"), ps.Playbackrate_Min);
    ProjektDatei.WriteFloat(s, QStringLiteral("Playbackrate_Max"), ps.Playbackrate_Max);
    ProjektDatei.WriteFloat(s, QStringLiteral("Playbackrate_Vorwards_Slowmotion_Default"),
                            ps.Playbackrate_Vorwards_Slowmotion_Default);
    ProjektDatei.WriteFloat(s, QStringLiteral("Playbackrate_Backwards_Default"),
                            ps.Playbackrate_Backwards_Default);
    ProjektDatei.WriteFloat(s, QStringLiteral("Grid_Length"), ps.Grid_Length);
    ProjektDatei.WriteInteger(s, QStringLiteral("Grid_Offset"), ps.Grid_Offset);
    ProjektDatei.WriteFloat(s, QStringLiteral("XFine_Length"), ps.XFine_Length);
    ProjektDatei.WriteFloat(s, QStringLiteral("YFine_Multiplikator"), ps.YFine_Multiplikator);
    // Written only when set: files without it read as not allowed.
    ProjektDatei.WriteBoolean(s, QStringLiteral("AllowSystemCommands_ControlTrack"),
                              ps.AllowSystemCommands_ControlTrack, false);

    // The automatic fades and commands are shared by every project on the
    // machine: they live in the global settings file.
    WriteAutoFadeValues(s, ps);
    // These writers get no project file, just the section name and the values.
    WriteAutoCommandValues(s, ps);
}

// Each manager reads its own sections first and this object then takes a copy, so both agree
// afterwards. Loading therefore changes the live managers at once, before any Activate. Without a
// media manager the copies stay as they were.
void TProjektSettingsClass::LoadValues(TSectionItemDatei& ProjektDatei) {
    if (TGlobalMediaManager* media = GlobalMediaManager()) {
        if (auto* mixer = ProjektSettingsExchange<TWaveMixerSettingsExchange>(media->WaveMixer())) {
            mixer->LoadValues(ProjektDatei);
            WaveMixerSettings = mixer->GetSettings();
        }
        if (auto* ctl = ProjektSettingsExchange<TControlManagerSettingsExchange>(media->ControlManager())) {
            ctl->LoadValues(ProjektDatei);
            ControlManagerSettings = ctl->GetSettings();
        }
        if (auto* quovanta =
                ProjektSettingsExchange<TQuovantaManagerSettingsExchange>(media->QuovantaManager())) {
            quovanta->LoadValues(ProjektDatei);
            SetQuovantaManagerSettings(quovanta->GetSettings());
        }
    }
    const QString s = ProjektSettingsKey(ProjektSettingsSection);
    TProjectSettings& ps = ProjectSettings;
    const int64_t sync = ProjektDatei.ReadInteger(s, QStringLiteral("Syncmode"), 0);
    // An unknown value is logged but does not stop the load; the line below turns it into sound
    // card.
    if (sync != SyncTo_SoundCard && sync != SyncTo_PCClock)
        CommandListManager_Log(
            QStringLiteral("Project settings: Syncmode %1 unknown, sound card used").arg(sync));
    ps.SyncMode = sync == SyncTo_PCClock ? SyncTo_PCClock : SyncTo_SoundCard;
    // The lower limit cannot lie above 0: a stored 0.5 becomes 0.0, while -1.0 stays. A file
    // without the value gives 0.0, not the constructor's -1.0.
    ps.Playbackrate_Min = std::min(ProjektDatei.ReadFloat(s, QStringLiteral("Playbackrate_Min"), 0.0), 0.0);
    // The upper limit is at least 1.0, so normal speed stays within the range: a stored 0.5
    // becomes 1.0.
    ps.Playbackrate_Max = std::max(ProjektDatei.ReadFloat(s, QStringLiteral("Playbackrate_Max"), 2.0), 1.0);
    // The present value serves as the default here, so a file without the item changes nothing.
    ps.Playbackrate_Vorwards_Slowmotion_Default =
        ProjektDatei.ReadFloat(s, QStringLiteral("Playbackrate_Vorwards_Slowmotion_Default"),
                               ps.Playbackrate_Vorwards_Slowmotion_Default);
    ps.Playbackrate_Backwards_Default = ProjektDatei.ReadFloat(
        s, QStringLiteral("Playbackrate_Backwards_Default"), ps.Playbackrate_Backwards_Default);
    ps.Grid_Length =
        ProjektDatei.ReadFloat(s, QStringLiteral("Grid_Length"), double(ProjektSettingsOneSecond));
    // The stored length of such files is dropped for one second: version 4.90 is affected, 4.91 is
    // not. The small margin keeps a 4.91 that was read with a rounding error from counting as
    // older.
    if (ProjektDatei.Version_Merker < ProjektSettingsGridFixedBefore - 1e-9)
        ps.Grid_Length = double(ProjektSettingsOneSecond);
    // An offset that does not fit into 32 bits, such as 5'000'000'000, gives 0 instead of a
    // wrapped number.
    ps.Grid_Offset = ProjektSettingsInt32(ProjektDatei.ReadInteger(s, QStringLiteral("Grid_Offset"), 0), 0);
    ps.XFine_Length = ProjektDatei.ReadFloat(s, QStringLiteral("XFine_Length"), ps.XFine_Length);
    ps.YFine_Multiplikator =
        ProjektDatei.ReadFloat(s, QStringLiteral("YFine_Multiplikator"), ps.YFine_Multiplikator);
    ps.AllowSystemCommands_ControlTrack =
        ProjektDatei.ReadBoolean(s, QStringLiteral("AllowSystemCommands_ControlTrack"), false);

    ReadAutoFadeAndCommandValues(s, ps);
}

} // namespace marlith
