// The program-wide playback settings, the system check, the waveform-cache
// drives, the grid and fine steps, and the address statistics per track
// type.

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_Drives.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/MessageBox.h"
#include "model/commands/CommandList_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings_AutoValues.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "platform/gl/GLRenderDevice.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>
#include <QRegularExpression>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

namespace marlith {

namespace {

const QString& SettingsSection() {
    static const QString section = QLatin1String(GlobalMediaManagerSettingsSection);
    return section;
}

// Saturates instead of wrapping, for 64-bit numbers read from a project file.
int32_t SettingsClampToInt32(int64_t Value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint8_t SettingsReadByte(const QString& Key) {
    // A missing key reads as 255. Clamping before the cast turns a stored 300 into 255, where the
    // cast alone would give 44.
    return static_cast<uint8_t>(std::clamp(GlobalSettings_ReadInteger(SettingsSection(), Key, 255), 0, 255));
}

// The settings of software versions before this one are replaced.
constexpr int SettingsMigrationVersion = 480;

// How long the system check waits for the graphics driver.
constexpr int SettingsOpenGLProbeTimeOutMS = 5000;

// ----- system check ---------------------------------------------------------

// Makes an OpenGL 4.5 core context on its own thread; a driver that does not
// answer in time does not hold up the start.
bool SettingsProbeOpenGL(QString& ErrorText) {
    struct TProbeState {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        bool Ok = false;
        QString Error;
    };
    // Shared between this function and the detached thread. After a timeout the function returns
    // while the thread may still be running, so the lock and the results must live until the later
    // of the two is done.
    auto state = std::make_shared<TProbeState>();
    std::thread([state] {
        QString error;
        bool ok = false;
        // An exception that escapes a thread function ends the whole program, so a standard
        // exception from the driver setup becomes an error text instead.
        try {
            // The device is destroyed again within this statement; what counts is whether it could
            // be made.
            ok = gl::CreateGLRenderDevice(gl::TGLRenderDeviceOptions(), error) != nullptr;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // The results are stored under the lock together with the flag, so a waiter that sees
        // Finished also sees the matching result and error.
        std::lock_guard guard(state->Lock);
        state->Ok = ok;
        state->Error = error;
        state->Finished = true;
        state->Done.notify_all();
    }).detach();
    std::unique_lock guard(state->Lock);
    // The predicate covers wake-ups without a cause and a thread that finished before the wait
    // began.
    if (!state->Done.wait_for(guard, std::chrono::milliseconds(SettingsOpenGLProbeTimeOutMS),
                              [&] { return state->Finished; })) {
        ErrorText =
            QStringLiteral("no answer of the graphics driver within %1ms").arg(SettingsOpenGLProbeTimeOutMS);
        // Not known to be unusable: the start goes on.
        return true;
    }
    ErrorText = state->Error;
    return state->Ok;
}

// The sound server of the session, when one listens: the program plays
// through it (a session without sound cards still has its sinks).
QString SettingsSoundServer() {
    // Where a client of the server looks for its socket.
    const QString remote = qEnvironmentVariable("PIPEWIRE_REMOTE", QStringLiteral("pipewire-0"));
    // The first folder variable whose socket exists wins. An absolute remote name is used as it
    // stands and needs neither folder.
    for (const char* folder : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        const QString dir = qEnvironmentVariable(folder);
        const QString socket = remote.startsWith(QLatin1Char('/')) ? remote : dir + QLatin1Char('/') + remote;
        // Without the test for an empty folder, an unset variable would make the search look for
        // the socket directly below the root folder.
        if ((!dir.isEmpty() || remote.startsWith(QLatin1Char('/'))) && QFileInfo::exists(socket))
            return QStringLiteral("PipeWire sound server");
    }
    // An explicit PulseAudio runtime path comes before the default "pulse" folder in the session's
    // runtime folder.
    const QString pulse = qEnvironmentVariable("PULSE_RUNTIME_PATH", qEnvironmentVariable("XDG_RUNTIME_DIR") +
                                                                           QStringLiteral("/pulse"));
    if (QFileInfo::exists(pulse + QStringLiteral("/native")))
        return QStringLiteral("PulseAudio sound server");
    return {};
}

// The session's sound server, then the sound cards the kernel lists
// ("/proc/asound/cards").
QStringList SettingsProbeAudioDevices() {
    QStringList cards;
    if (const QString server = SettingsSoundServer(); !server.isEmpty())
        cards.append(server);
    QFile file(QStringLiteral("/proc/asound/cards"));
    // Without a readable card list the result still holds the sound server, if one was found.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return cards;
    // Matches the numbered line of a card and captures what follows the colon: " 0 [PCH
    // ]: HDA-Intel - HDA Intel PCH" gives "HDA-Intel - HDA Intel PCH". The indented detail line
    // below it has no number and bracket and is skipped.
    static const QRegularExpression cardLine(QStringLiteral("^\\s*\\d+\\s+\\[[^\\]]*\\]:\\s*(.*)$"));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = cardLine.match(line);
        if (m.hasMatch())
            cards.append(m.captured(1).trimmed());
    }
    return cards;
}

void SettingsHalt() {
    // Ends the process at once, without destructors or exit handlers. A probe thread that is still
    // waiting for the driver therefore cannot meet static objects that are being torn down.
    std::_Exit(EXIT_FAILURE);
}

// Not owned: the probes have to outlive the checks that use them. A member left empty falls back
// to the real probe.
std::atomic<const TSystemCheckProbes*> SettingsProbesForTesting{nullptr};

// ----- drives --------------------------------------------------------------------

constexpr int SettingsDriveFlagCount = 24;

// "C", "c:" and "C:\data\x.wav" all name the drive "C:\".
QString SettingsNormalizeDrive(const QString& DriveStr) {
    // Three characters are enough for a letter, a colon and a backslash; shorter forms are filled
    // up so that all of them compare equal to a list root.
    QString drive = DriveStr.left(3).toUpper();
    if (drive.size() == 1)
        drive += QStringLiteral(":\\");
    else if (drive.size() == 2 && drive.at(1) == QLatin1Char(':'))
        drive += QLatin1Char('\\');
    return drive;
}

bool SettingsIsLetterDrive(const QString& DriveStr) {
    // isLetter also accepts letters beyond ASCII; the upper bound at "z" keeps those from counting
    // as drive letters.
    if (DriveStr.isEmpty() || !DriveStr.at(0).isLetter() || DriveStr.at(0).unicode() > 'z')
        return false;
    // A single letter or a letter with a colon qualifies, so a relative name such as "data" does
    // not pass as drive D.
    return DriveStr.size() == 1 || DriveStr.at(1) == QLatin1Char(':');
}

// The local path a drive text names, "" for a letter, a URL or a network name.
QString SettingsLocalPath(const QString& DriveStr) {
    if (SettingsIsLetterDrive(DriveStr) || !IsDrivePath(DriveStr))
        return QString();
    if (DriveStr.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        return QUrl(DriveStr).toLocalFile();
    return DriveStr;
}

// The one table between the settings' drive letters and the mount points:
// a letter names its slot, a local path the slot of the deepest mount point
// that holds it.
int SettingsDriveIndex(const std::vector<TMediaDriveInfo>& List, const QString& DriveStr) {
    // An empty path means the text names no local path, and the lookup then goes by letter.
    const QString path = SettingsLocalPath(DriveStr);
    if (path.isEmpty()) {
        const QString drive = SettingsNormalizeDrive(DriveStr);
        for (size_t i = 0; i < List.size(); ++i)
            if (List[i].Root.compare(drive, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }
    // Searches for the longest mount point that contains the path: with "/" and "/media/usb"
    // mounted, "/media/usb/a.wav" belongs to "/media/usb" whatever the order of the list.
    int best = -1;
    qsizetype bestLength = -1;
    for (size_t i = 0; i < List.size(); ++i) {
        const QString& mount = List[i].MountPoint;
        if (mount.isEmpty() || mount.size() <= bestLength)
            continue;
        // The character after the mount point must be a slash, or "/media/usb2/x" would count as
        // lying on "/media/usb". The root needs its own test because it already ends in that
        // slash. Testing for equality first keeps the character access inside the text.
        const bool holds = mount == QStringLiteral("/") || path == mount ||
                           (path.startsWith(mount) && path.at(mount.size()) == QLatin1Char('/'));
        if (holds) {
            best = static_cast<int>(i);
            bestLength = mount.size();
        }
    }
    return best;
}

// The cast relies on both enumerations using the same numbers for the same kinds of drive.
TMediaDriveType SettingsMountType(const QStorageInfo& Volume) {
    // The one mapping of file systems to drive types (the folder watch uses it too).
    return static_cast<TMediaDriveType>(DriveKindOfFileSystem(Volume.fileSystemType()));
}

bool SettingsDriveTypeAllowsCache(TMediaDriveType Type) {
    // Types not named here are refused, among them dtNoRootDir, which marks a letter without a
    // drive.
    return Type == dtRemovable || Type == dtFixed || Type == dtRemote || Type == dtRAMDisk;
}

// ----- registry of track-control classes -------------------------------------

struct TSpurControlClassRegistry {
    std::mutex Lock;
    // Set by CreateRegisteredSpurControlClasses and cleared by FreeRegisteredSpurControlClasses;
    // while it is false, lookups return null and registration fails.
    bool Exists = false;
    // Entry i belongs to name i of RegisteredSpurControlClassNames, whatever the order of
    // registration. An entry with a null class has not been registered.
    std::array<TRegisteredSpurControlClass, RegisteredSpurControlClassNames.size()> Entries;
};

TSpurControlClassRegistry& SettingsRegistry() {
    static TSpurControlClassRegistry registry;
    return registry;
}

// The result points into the static registry, so its content changes when the registry is created
// anew, freed or the class is registered again.
TRegisteredSpurControlClass* SettingsRegistryEntry(TSpurControlClass Class) {
    TSpurControlClassRegistry& r = SettingsRegistry();
    if (!r.Exists || !Class)
        return nullptr;
    for (TRegisteredSpurControlClass& entry : r.Entries)
        if (entry.Class == Class)
            return &entry;
    return nullptr;
}

bool SettingsDescendsFromCustomSpurControl(TSpurControlClass Class) {
    return Class && Class->InheritsFrom(CustomSpurControlClass());
}

} // namespace

// ---------------------------------------------------------------------------
// Settings

void TGlobalMediaManager::LoadSettings() {
    const QString& s = SettingsSection();
    TGlobalMediaManagerSettings& g = GlobalSettings;
    // The current value serves as the default in these reads, so a key missing from the settings
    // leaves the program's value in place.
    g.MaxUndo = GlobalSettings_ReadInteger(s, QStringLiteral("Undo_MaxUndo"), g.MaxUndo);
    g.MaxVersions = GlobalSettings_ReadInteger(s, QStringLiteral("Version_MaxVersion"), g.MaxVersions);
    g.Transparency_Dialogs = SettingsReadByte(QStringLiteral("TransparencyByte_Dialogs"));
    g.Transparency_HintWindow = SettingsReadByte(QStringLiteral("TransparencyByte_HintWindow"));
    ReadAutoFadeAndCommandValues(s, g);
    // Runs after the reads so that it overrides what an older version stored. The values reach the
    // settings with the next SaveSettings.
    if (GlobalSettings_PreviousSoftwareVersion() < SettingsMigrationVersion) {
        g.MaxUndo = 100'000;
        g.ACC_FitCommandLengthToVideo_MaxLength = 36'000'000;
    }
    // The two intervals go through their setters instead of being stored directly, with the
    // running value as the default.
    SetUpdatePlayback_FreqeqncyMS(GlobalSettings_ReadInteger(s, QStringLiteral("UpdatePlayback_FreqMS"),
                                                             FUpdatePlayback_FreqeqncyMS.load()));
    SetQueueIdleAction_FreqeqncyMS(GlobalSettings_ReadInteger(
        s, QStringLiteral("QueueIdleAction_FreqeqncyMS"), FQueueIdleAction_FreqeqncyMS.load()));
    // Held to the end of the function, as the drive flags are shared with the drive methods below.
    std::lock_guard drives(FDrives_CS);
    // The number in the key is the slot of the letter, so 0 is A: and 2 is C:. A flag therefore
    // belongs to a letter, and a mount point that moves to another letter comes under that
    // letter's flag.
    for (int i = 0; i < SettingsDriveFlagCount; ++i)
        FAudioGraphicData_AutoCreate_DrivesBoolArray[i] =
            GlobalSettings_ReadBool(s, QStringLiteral("AGD_AutoCreateFor_Drive_") + QString::number(i),
                                    FAudioGraphicData_AutoCreate_DrivesBoolArray[i]);
}

void TGlobalMediaManager::SaveSettings() {
    // Section and key names must stay the same as in LoadSettings, or a saved value is not found
    // on the next start.
    const QString& s = SettingsSection();
    const TGlobalMediaManagerSettings& g = GlobalSettings;
    GlobalSettings_WriteInteger(s, QStringLiteral("Undo_MaxUndo"), g.MaxUndo);
    GlobalSettings_WriteInteger(s, QStringLiteral("Version_MaxVersion"), g.MaxVersions);
    WriteAutoFadeValues(s, g);
    GlobalSettings_WriteInteger(s, QStringLiteral("TransparencyByte_Dialogs"), g.Transparency_Dialogs);
    GlobalSettings_WriteInteger(s, QStringLiteral("TransparencyByte_HintWindow"), g.Transparency_HintWindow);
    WriteAutoCommandValues(s, g);
    GlobalSettings_WriteInteger(s, QStringLiteral("UpdatePlayback_FreqMS"),
                                FUpdatePlayback_FreqeqncyMS.load());
    GlobalSettings_WriteInteger(s, QStringLiteral("QueueIdleAction_FreqeqncyMS"),
                                FQueueIdleAction_FreqeqncyMS.load());
    for (int i = 0; i < SettingsDriveFlagCount; ++i)
        GlobalSettings_WriteBool(s, QStringLiteral("AGD_AutoCreateFor_Drive_") + QString::number(i),
                                 FAudioGraphicData_AutoCreate_DrivesBoolArray[i]);
}

// ---------------------------------------------------------------------------
// System check

void SetSystemCheckProbesForTesting(const TSystemCheckProbes* Probes) {
    SettingsProbesForTesting.store(Probes);
}

bool TGlobalMediaManager::CheckSystemSettings(bool HaltIfUnusable) {
    const TSystemCheckProbes* probes = SettingsProbesForTesting.load();
    QString errorText;
    const bool glOk =
        probes && probes->ProbeOpenGL ? probes->ProbeOpenGL(errorText) : SettingsProbeOpenGL(errorText);
    // A probe that ran out of time reports success together with a text, which is why the success
    // message can carry a remark in brackets.
    if (glOk)
        Log(QStringLiteral("System check: OpenGL 4.5 available") +
            (errorText.isEmpty() ? QString() : QStringLiteral(" (") + errorText + QLatin1Char(')')));
    else
        Log(QStringLiteral("System check: OpenGL 4.5 not available: ") + errorText);
    const QStringList sound =
        probes && probes->ProbeAudioDevices ? probes->ProbeAudioDevices() : SettingsProbeAudioDevices();
    // Missing sound is logged but does not influence the result, which depends on OpenGL alone.
    if (sound.isEmpty())
        Log(QStringLiteral("System check: no sound devices found (the show can run on the PC clock)"));
    else
        Log(QStringLiteral("System check: sound devices: ") + sound.join(QStringLiteral(", ")));
    if (!glOk && HaltIfUnusable) {
        KTRMessageBox(QStringLiteral("OpenGL 4.5 must be available to run this software!"),
                      QStringLiteral("Program aborted"), MB_OK, DefaultMessageBoxTimeOutMS);
        // A Halt supplied by a test may return, and the function then goes on and returns false;
        // SettingsHalt does not return.
        if (probes && probes->Halt)
            probes->Halt();
        else
            SettingsHalt();
    }
    return glOk;
}

// ---------------------------------------------------------------------------
// Drives

std::vector<TMediaDriveInfo> MediaMountedDrives() {
    std::vector<TMediaDriveInfo> drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid())
            continue;
        const QString name = volume.name().isEmpty() ? QString() : QStringLiteral(" [") + volume.name() + QLatin1Char(']');
        // Root holds the mounted path here, not a letter, and MountPoint stays empty.
        // DrivesList_Update recognises such entries by the leading slash and assigns their
        // letters.
        drives.push_back({volume.rootPath(), volume.rootPath() + name, SettingsMountType(volume), QString()});
    }
    return drives;
}

void TGlobalMediaManager::DrivesList_Update() {
    // AudioGraphicData_AllowedDrive_SetToDefault calls this with the same lock already held, so
    // the mutex has to be recursive.
    std::lock_guard drives(FDrives_CS);
    FDrivesList.clear();
    FDrivesListWithInfos.clear();
    std::vector<TMediaDriveInfo> known = FDriveSource ? FDriveSource() : MediaMountedDrives();
    // Mount points take the letters no lettered entry holds, from C: on, in
    // the order of their paths (so "/" is C:).
    std::vector<const TMediaDriveInfo*> mounts;
    // The pointers refer into the known list, which must not change or go away until the letters
    // are assigned.
    for (const TMediaDriveInfo& k : known)
        if (k.Root.startsWith(QLatin1Char('/')))
            mounts.push_back(&k);
    std::sort(mounts.begin(), mounts.end(),
              [](const TMediaDriveInfo* a, const TMediaDriveInfo* b) { return a->Root < b->Root; });
    size_t nextMount = 0;
    // Both lists get one entry per letter, used or not, so index 0 is A: and index 25 is Z:. The
    // saved flags and SettingsDriveIndex depend on this fixed order. With 24 flags, Y: and Z: are
    // listed but have no flag.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QString root = QString(QLatin1Char(letter)) + QStringLiteral(":\\");
        TMediaDriveInfo info{root, root, dtNoRootDir, QString()};
        bool lettered = false;
        // The first known entry with this letter wins, and a later duplicate is ignored.
        for (const TMediaDriveInfo& k : known)
            if (!k.Root.startsWith(QLatin1Char('/')) && SettingsNormalizeDrive(k.Root) == root) {
                info.Type = k.Type;
                info.Description = k.Description.isEmpty() ? root : k.Description;
                info.MountPoint = k.MountPoint;
                lettered = true;
                break;
            }
        // With D: taken by a lettered entry, the mounts "/", "/home" and "/media/x" become C:, E:
        // and F:. Mounts left over after Z: get no entry, and paths on them are then found under a
        // shallower mount point such as "/".
        if (!lettered && letter >= 'C' && nextMount < mounts.size()) {
            const TMediaDriveInfo& m = *mounts[nextMount++];
            info.Type = m.Type;
            info.MountPoint = m.Root;
            info.Description = root + QLatin1Char(' ') + (m.Description.isEmpty() ? m.Root : m.Description);
        }
        // The plain list carries the bare root as its description, while the second list keeps the
        // readable text for display.
        FDrivesList.push_back({root, root, info.Type, info.MountPoint});
        FDrivesListWithInfos.push_back(info);
    }
}

bool TGlobalMediaManager::DriveType_Not_CD(const QString& DriveStr) const {
    std::lock_guard drives(FDrives_CS);
    const int index = SettingsDriveIndex(FDrivesList, DriveStr);
    // A drive that is not in the list counts as allowed here, whereas
    // AudioGraphicData_AllowedDrive answers false for it.
    return index < 0 || SettingsDriveTypeAllowsCache(FDrivesList[index].Type);
}

bool TGlobalMediaManager::AudioGraphicData_AllowedDrive(const QString& DriveStr) const {
    std::lock_guard drives(FDrives_CS);
    const int index = SettingsDriveIndex(FDrivesList, DriveStr);
    return index >= 0 && index < SettingsDriveFlagCount &&
           FAudioGraphicData_AutoCreate_DrivesBoolArray[index];
}

bool TGlobalMediaManager::AudioGraphicData_AllowedDriveSet(const QString& DriveStr, bool Allowed) {
    std::lock_guard drives(FDrives_CS);
    // The overload takes the same recursive lock again. Holding it here as well keeps the index
    // valid between lookup and store.
    return AudioGraphicData_AllowedDriveSet(SettingsDriveIndex(FDrivesList, DriveStr), Allowed);
}

bool TGlobalMediaManager::AudioGraphicData_AllowedDriveSet(int32_t DriveIndex, bool Allowed) {
    // Also turns away the -1 that the lookup returns for an unknown drive.
    if (DriveIndex < 0 || DriveIndex >= SettingsDriveFlagCount)
        return false;
    std::lock_guard drives(FDrives_CS);
    FAudioGraphicData_AutoCreate_DrivesBoolArray[DriveIndex] = Allowed;
    return true;
}

void TGlobalMediaManager::AudioGraphicData_AllowedDrive_SetToDefault() {
    std::lock_guard drives(FDrives_CS);
    // The list is refreshed first because the defaults are derived from the drive types in it.
    // Flags the user had set are overwritten.
    DrivesList_Update();
    for (int i = 0; i < SettingsDriveFlagCount; ++i)
        FAudioGraphicData_AutoCreate_DrivesBoolArray[i] =
            i < static_cast<int>(FDrivesListWithInfos.size()) &&
            SettingsDriveTypeAllowsCache(FDrivesListWithInfos[i].Type);
}

std::array<bool, 24> TGlobalMediaManager::AudioGraphicData_AllowedDrives() const {
    std::lock_guard drives(FDrives_CS);
    return FAudioGraphicData_AutoCreate_DrivesBoolArray;
}

void TGlobalMediaManager::SetAudioGraphicData_AllowedDrives(const std::array<bool, 24>& Allowed) {
    std::lock_guard drives(FDrives_CS);
    FAudioGraphicData_AutoCreate_DrivesBoolArray = Allowed;
}

void TGlobalMediaManager::AudioGraphicData_DrivesListToCheckListBox(TMediaCheckList* DestList) const {
    if (!DestList)
        return;
    QStringList lines;
    for (const TMediaDriveInfo& info : FDrivesListWithInfos)
        lines.append(info.Description);
    DestList->SetLines(lines);
    // The list shows 26 letters against 24 flags, so the lines for Y: and Z: keep whatever state
    // SetLines gave them.
    for (int i = 0; i < SettingsDriveFlagCount && i < DestList->Count(); ++i)
        DestList->SetChecked(i, FAudioGraphicData_AutoCreate_DrivesBoolArray[i]);
}

void TGlobalMediaManager::AudioGraphicData_CheckListBoxToDrivesList(const TMediaCheckList* SourceList) {
    if (!SourceList)
        return;
    std::lock_guard drives(FDrives_CS);
    // Lines are matched to flags by index, so the list has to be in the order in which
    // AudioGraphicData_DrivesListToCheckListBox filled it. Flags beyond a shorter list stay
    // unchanged.
    for (int i = 0; i < SettingsDriveFlagCount && i < SourceList->Count(); ++i)
        FAudioGraphicData_AutoCreate_DrivesBoolArray[i] = SourceList->Checked(i);
}

// ---------------------------------------------------------------------------
// Grid and fine steps

double TGlobalMediaManager::GetGrid_Length() const {
    return ProjectValue(&TProjectSettings::Grid_Length);
}

void TGlobalMediaManager::SetGrid_Length(double Value) {
    // The comparison is false for NaN too, so NaN becomes 1 like any length below 1. The change is
    // announced when the store reports true.
    if (StoreProjectValue(&TProjectSettings::Grid_Length, Value >= 1.0 ? Value : 1.0))
        ProjectValueChanged();
}

int32_t TGlobalMediaManager::GetGrid_Offset() const {
    return ProjectValue(&TProjectSettings::Grid_Offset);
}

void TGlobalMediaManager::SetGrid_Offset(int32_t Value) {
    // Negative offsets are stored as 0.
    if (StoreProjectValue(&TProjectSettings::Grid_Offset, Value >= 0 ? Value : 0))
        ProjectValueChanged();
}

double TGlobalMediaManager::GetXFine_Length() const {
    return ProjectValue(&TProjectSettings::XFine_Length);
}

void TGlobalMediaManager::SetXFine_Length(double Value) {
    // An equal value is left as it is; any other below 1 becomes 1.
    if (Value == GetXFine_Length())
        return;
    if (StoreProjectValue(&TProjectSettings::XFine_Length, Value >= 1.0 ? Value : 1.0))
        ProjectValueChanged();
}

double TGlobalMediaManager::GetYFine_Multiplikator() const {
    return ProjectValue(&TProjectSettings::YFine_Multiplikator);
}

void TGlobalMediaManager::SetYFine_Multiplikator(double Value) {
    // Stored as given, without the lower limit that the grid and XFine lengths have.
    if (StoreProjectValue(&TProjectSettings::YFine_Multiplikator, Value))
        ProjectValueChanged();
}

// ---------------------------------------------------------------------------
// Registry of track-control classes and address statistics

void TCollectedAddressesInfos::Reset() {
    NumCmds = 0;
    // The range starts reversed, minimum high and maximum 0, so that the first address sets both
    // ends: after adding 7 to empty statistics, both are 7.
    AddressMin = 10000;
    AddressMax = 0;
    Addresses.clear();
}

void TCollectedAddressesInfos::Add(int32_t Address) {
    ++NumCmds;
    AddressMin = std::min(AddressMin, Address);
    AddressMax = std::max(AddressMax, Address);
    // Keeps the list sorted and free of duplicates, while the counter still counts repeats: adding
    // 3, 1, 3 leaves the addresses 1 and 3 with NumCmds at 3.
    const auto it = std::lower_bound(Addresses.begin(), Addresses.end(), Address);
    if (it == Addresses.end() || *it != Address)
        Addresses.insert(it, Address);
}

void CreateRegisteredSpurControlClasses() {
    TSpurControlClassRegistry& r = SettingsRegistry();
    std::lock_guard guard(r.Lock);
    // Starting with empty entries means that classes have to be registered again after this call,
    // even if the registry already existed.
    r.Entries = {};
    r.Exists = true;
}

void FreeRegisteredSpurControlClasses() {
    TSpurControlClassRegistry& r = SettingsRegistry();
    std::lock_guard guard(r.Lock);
    r.Entries = {};
    r.Exists = false;
}

bool RegisteredSpurControlClassesExist() {
    return SettingsRegistry().Exists;
}

bool RegisterSpurControlClass(TSpurControlClass Class, TSpurContainsCommandsProc ContainsCommands) {
    TSpurControlClassRegistry& r = SettingsRegistry();
    std::lock_guard guard(r.Lock);
    // The class is matched by name against the fixed list, and its position there decides the
    // slot.
    if (r.Exists && Class)
        for (size_t i = 0; i < RegisteredSpurControlClassNames.size(); ++i)
            if (Class->ClassName() == QLatin1String(RegisteredSpurControlClassNames[i])) {
                // Registering a class again replaces the entry, including its predicate, and
                // clears its statistics.
                r.Entries[i] = TRegisteredSpurControlClass{Class, std::move(ContainsCommands), {}};
                return true;
            }
    // Reached for a null class, a registry that does not exist or a name that is not in the list.
    GlobalLog(QStringLiteral("Track-control class not registered: ") +
                  (Class ? Class->ClassName() : QString()),
              true, false, QLatin1String(MediaManagerLogSource));
    return false;
}

TSpurControlClass GetCustomSpurControlClass(int Index) {
    TSpurControlClassRegistry& r = SettingsRegistry();
    // An index in range can still give null, when nothing was registered for that slot.
    if (!r.Exists || Index < 0 || Index >= static_cast<int>(r.Entries.size()))
        return nullptr;
    return r.Entries[Index].Class;
}

TCollectedAddressesInfos* CollectedAddressesInfosPTR(TSpurControlClass Class) {
    TRegisteredSpurControlClass* entry = SettingsRegistryEntry(Class);
    return entry ? &entry->Infos : nullptr;
}

void TGlobalMediaManager::CollectedAddressesInfosForAllTrackTypes_Reset() {
    TSpurControlClassRegistry& r = SettingsRegistry();
    if (!r.Exists)
        return;
    for (TRegisteredSpurControlClass& entry : r.Entries)
        entry.Infos.Reset();
}

void TGlobalMediaManager::CollectedAddressesInfosForTrackType_Add(TSpurControlClass aSpurControlClass,
                                                                  int32_t aAddress) {
    if (!SettingsDescendsFromCustomSpurControl(aSpurControlClass))
        return;
    // A class that has the right base but no entry in the registry is ignored without a message.
    if (TCollectedAddressesInfos* infos = CollectedAddressesInfosPTR(aSpurControlClass))
        infos->Add(aAddress);
}

void TGlobalMediaManager::CollectedAddressesInfosForTrackType_CollectUsedFor(
    TSpurControlClass aSpurControlClass) {
    TCommandListmanager* commands = FCommandListManager.load();
    if (!SettingsDescendsFromCustomSpurControl(aSpurControlClass) || !commands)
        return;
    TRegisteredSpurControlClass* entry = SettingsRegistryEntry(aSpurControlClass);
    if (!entry)
        return;
    // When the command list cannot be entered, the earlier statistics stay as they were, because
    // the reset comes after this test.
    if (!commands->Enter_CS_CommandListManager(false))
        return;
    entry->Infos.Reset();
    // Tries the addresses from 0 to the class's maximum inclusive and adds those in use. NumCmds
    // therefore counts addresses with commands here, not the commands themselves. Without a
    // predicate the statistics stay empty.
    if (entry->ContainsCommands)
        for (int32_t address = 0; address <= aSpurControlClass->MaxAddress(); ++address)
            if (entry->ContainsCommands(aSpurControlClass, *commands, address))
                entry->Infos.Add(address);
    // Pairs with the successful enter above; any new exit added between the two has to leave as
    // well.
    commands->Leave_CS_CommandListManager(false);
}

void TGlobalMediaManager::CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write(
    TSectionItemDatei& ProjektDatei, const QString& Section, TCommandListmanager* Commands) {
    TSpurControlClassRegistry& r = SettingsRegistry();
    if (!r.Exists)
        return;
    // The shared statistics serve as working space for this export, so whatever was collected in
    // them before is lost.
    CollectedAddressesInfosForAllTrackTypes_Reset();
    // A list passed by the caller takes precedence over the manager's own.
    TCommandListmanager* commands = Commands ? Commands : FCommandListManager.load();
    // If there is no list or it cannot be entered, the section is still written, with the values
    // of empty statistics.
    if (commands && commands->Enter_CS_CommandListManager(false)) {
        // Count and commands are read within the same enter and leave, so the selection is meant
        // to stay fixed during the loop.
        const int32_t count = commands->SelectedCommandsCount();
        for (int32_t i = 0; i < count; ++i)
            if (const TCustomCommand* command = commands->SelectedCommands(i))
                CollectedAddressesInfosForTrackType_Add(command->CommandClass()->SpurControlClass(),
                                                        command->Address());
        commands->Leave_CS_CommandListManager(false);
    }
    for (const TRegisteredSpurControlClass& entry : r.Entries) {
        if (!entry.Class)
            continue;
        const QString name = entry.Class->ClassName();
        // The class name is the prefix of the keys, and the read method looks the numbers up by
        // the same names.
        ProjektDatei.WriteString(Section, name + QStringLiteral("_Descr"),
                                 entry.Class->SpurTypeDescription());
        ProjektDatei.WriteInteger(Section, name + QStringLiteral("_NumCmds"), entry.Infos.NumCmds);
        ProjektDatei.WriteInteger(Section, name + QStringLiteral("_AddressMin"), entry.Infos.AddressMin);
        ProjektDatei.WriteInteger(Section, name + QStringLiteral("_AddressMax"), entry.Infos.AddressMax);
    }
    // Clears the working values so that the selection's numbers are not taken for those of the
    // whole project.
    CollectedAddressesInfosForAllTrackTypes_Reset();
}

void TGlobalMediaManager::CollectedAddressesInfosForAllTrackTypes_Read(TSectionItemDatei& ProjektDatei,
                                                                       const QString& Section) {
    TSpurControlClassRegistry& r = SettingsRegistry();
    if (!r.Exists)
        return;
    for (TRegisteredSpurControlClass& entry : r.Entries) {
        if (!entry.Class)
            continue;
        const QString name = entry.Class->ClassName();
        // Clears the address list too, since the file carries the count and the range but not the
        // single addresses.
        entry.Infos.Reset();
        // A key that is missing reads as 0, and a count of 0 later passes the compatibility test
        // whatever the range says.
        entry.Infos.NumCmds =
            SettingsClampToInt32(ProjektDatei.ReadInteger(Section, name + QStringLiteral("_NumCmds"), 0));
        entry.Infos.AddressMin =
            SettingsClampToInt32(ProjektDatei.ReadInteger(Section, name + QStringLiteral("_AddressMin"), 0));
        entry.Infos.AddressMax =
            SettingsClampToInt32(ProjektDatei.ReadInteger(Section, name + QStringLiteral("_AddressMax"), 0));
    }
}

bool TGlobalMediaManager::CollectedAddressesInfosForAllTrackTypes_AreCompatible(QString* PInfoStr) {
    TSpurControlClassRegistry& r = SettingsRegistry();
    if (!r.Exists)
        return false;
    for (const TRegisteredSpurControlClass& entry : r.Entries) {
        if (!entry.Class)
            continue;
        const TCollectedAddressesInfos& infos = entry.Infos;
        // The count is tested first because the range of empty statistics has no meaning. For a
        // class with addresses 0 to 15, used addresses from 3 to 20 fail, since 15 is less than
        // 20.
        const bool compatible = infos.NumCmds == 0 || (entry.Class->MaxAddress() >= infos.AddressMax &&
                                                       infos.AddressMin >= entry.Class->MinAddress());
        if (compatible)
            continue;
        if (PInfoStr) {
            // A maximum of 0 is reported as a track type that is not allowed, since naming an
            // upper limit of 0 would tell the user little.
            if (entry.Class->MaxAddress() != 0)
                *PInfoStr += entry.Class->SpurTypeDescription() + QStringLiteral(" track addresses used: ") +
                             QString::number(infos.AddressMax) + QStringLiteral(", Max allowed: ") +
                             QString::number(entry.Class->MaxAddress()) + QStringLiteral("\r\n");
            else
                *PInfoStr += entry.Class->SpurTypeDescription() + QStringLiteral(" tracks not allowed!\r\n");
        }
        // Stops at the first type that does not fit, so the text describes that one even if others
        // fail as well. The text is appended, not replaced, so the caller's own beginning is kept.
        return false;
    }
    return true;
}

} // namespace marlith
