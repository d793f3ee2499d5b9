/*
 * Links numeric command class IDs to class objects through two constant tables, one for classes
 * that can be looked up by ID and one for IDs that are merely recognised. Each table has an array
 * of atomic slots beside it, and the same index in both means the same class.
 * RegisterCommandClasses empties the slots, RegisterCommandClass then fills them one by one, and
 * the lookups read them from then on. An entry whose class has not been bound yields null or the
 * caller's default. Refused registrations and unreadable class IDs are reported through
 * CommandListManager_Log.
 */
#include "model/commands/CommandList_Manager_Registry.h"

#include "core/Global_Log.h"
#include "model/commands/CommandList_Manager_Command.h"

#include <array>
#include <atomic>
#include <cstring>

namespace marlith {

namespace {

// Class names of the tracks as the tables store them. GetTrackTypeName compares two of them with
// the name a track class reports, so the spelling must match that class exactly.
constexpr const char* RegistryWaveTrack = "TWaveSpurControl";
constexpr const char* RegistryControlTrack = "TControlSpurControl";
constexpr const char* RegistryObjectTrack = "TQuovantaObjectSpurControl";
constexpr const char* RegistryGlobalTrack = "TQuovantaGlobalSpurControl";
constexpr const char* RegistryDVEXTrack = "TDVEXSpurControl";
constexpr const char* RegistryDMXTrack = "TDMXSpurControl";

// The classes a project can hold, in the order they are searched.
constexpr std::array<TCommandClassTableEntry, 44> RegisteredCommandClassTable{{
    {"TWaveReferenceCommand", 2, "Wave-reference", RegistryWaveTrack, "Wave-track"},
    {"TWaveVolumeCommand", 3, "Volume-point", RegistryWaveTrack, "Wave-track"},
    {"TControlCommand", 9, "Control-command", RegistryControlTrack, "Control-track"},
    {"TKTRWebControlStateCommand", 95, "ControlState-command", RegistryControlTrack, "Control-track"},
    {"TQuovantaSceneCameraFadePositionCommand", 45, "Scene: Cam. Position", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaSceneCameraFadeRotationCommand", 48, "Scene: Cam. Direction", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaSceneFadeParametersCommand", 86, "Scene: Fade-parameters", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaGlobalFadeBackgroundColorCommand", 73, "Global: Clear-color RGB", RegistryGlobalTrack,
     "Quovanta-track"},
    {"TQuovantaGlobalFadeBackgroundAlphaCommand", 91, "Global: Clear-color Alpha", RegistryGlobalTrack,
     "Quovanta-track"},
    {"TQuovantaGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand", 92,
     "BT: Motion-blur factor", RegistryGlobalTrack, "Quovanta-track"},
    {"TQuovantaGlobalSetCaptureCommandsCommand", 93, "Global: Capture-input commands", RegistryGlobalTrack,
     "Quovanta-track"},
    {"TQuovantaObjectSetParametersCommand", 27, "Object: Set-parameters", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaObjectLoadObjectCommand", 13, "Object: Load-object", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaObjectFadeColorRGBCommand", 14, "Object: Color", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaObjectFadeColorACommand", 17, "Object: Alpha", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaObjectFadeParametersCommand", 72, "Object: Fade-parameters", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaObjectFadePositionCommand", 18, "Object: Position", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaObjectFadeRotationCommand", 21, "Object: Rotation", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaObjectFadeScaleCommand", 24, "Object: Scaling", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaMaskCoordsFadePositionCommand", 31, "Mask: Position", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaMaskCoordsFadeScaleCommand", 33, "Mask: Scaling", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaMaskCoordsFadeRotationCommand", 35, "Mask: Rotation", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaModifierLoadObjectCommand", 37, "Modifier: Load-modifier-image", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaModifierFadePositionCommand", 38, "Modifier: Image-Position", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaModifierFadeEffectOffsetCommand", 40, "Modifier: Effect-offset", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaModifierFadeScaleCommand", 41, "Modifier: Image-scaling", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaModifierFadeEffectFactorCommand", 43, "Modifier: Effect-factor", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaModifierFadeRotationCommand", 44, "Modifier: Image-rotation", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaLightSetParametersCommand", 55, "Light: Mode", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaLightFadeColorCommand", 56, "Light: Color", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaLightFadePositionCommand", 59, "Light: Position", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaLightFadeRotationCommand", 62, "Light: Direction", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaLightFadeParametersCommand", 65, "Light: Fade-parameters", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaFogSetParametersCommand", 76, "Fog: Mode", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaFogFadeColorCommand", 77, "Fog: Color", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaFogFadeParametersCommand", 82, "Fog: Fade-parameters", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantastreamingMEDIAVideoOffsetCommand", 100, "streamingMEDIA: Video-offset", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaShaderFadeAllValuesCommand", 121, "Shader: Fade parameters", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaShaderFadeValueCommand", 130, "Shader: Fade value", RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaObjectRenderTargetClearColorRGBCommand", 180, "Rendertarget: Clear-color RGB",
     RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaObjectRenderTargetClearColorACommand", 181, "Rendertarget: Clear-color Alpha",
     RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaObjectRenderTargetMotionBlurFactorCommand", 182, "Rendertarget: Motion-blur factor",
     RegistryObjectTrack, "Quovanta-track"},
    {"TQuovantaInteractivitySettingsCommand", 190, "Interactivity: settings", RegistryObjectTrack,
     "Quovanta-track"},
    {"TQuovantaAudioVolumeCommand", 200, "Audio: volume", RegistryObjectTrack, "Quovanta-track"},
}};

// Classes older projects may hold; such commands are never created.
constexpr std::array<TCommandClassTableEntry, 9> UnknownCommandClassTable{{
    {"TDVEXLampCommand", 5, "Fade", RegistryDVEXTrack, "DVEX-track"},
    {"TDVEXFlashCommand", 6, "Flash", RegistryDVEXTrack, "DVEX-track"},
    {"TDVEXTransportCommand", 7, "Slide-transport", RegistryDVEXTrack, "DVEX-track"},
    {"TDVEXShutterCommand", 8, "Close-shutter", RegistryDVEXTrack, "DVEX-track"},
    {"TDVEXRelaisCommand", 10, "Switch Relays", RegistryDVEXTrack, "DVEX-track"},
    {"TDVEXStandbyCommand", 36, "Standby-mode", RegistryDVEXTrack, "DVEX-track"},
    {"TDVEXRS232Command", 51, "RS232/MIDI command", RegistryDVEXTrack, "DVEX-track"},
    {"TDVEXIRCommand", 83, "IR command", RegistryDVEXTrack, "DVEX-track"},
    {"TDMXFadeValueCommand", 88, "DMX command", RegistryDMXTrack, "DMX-track"},
}};

// The classes bound to the entries of both tables. Bound during start-up;
// read by any thread afterwards.
std::array<std::atomic<TCommandClass>, RegisteredCommandClassTable.size()> RegisteredCommandClassSlots{};
// The size comes from the table, so adding an entry there adds its slot here. All slots start as
// null, which means that the ID is known but no class is bound to it yet.
std::array<std::atomic<TCommandClass>, UnknownCommandClassTable.size()> UnknownCommandClassSlots{};

// Returns the index of the first entry with this ID, or -1. ID 9 gives 2 in the first table, as
// the entries with 2 and 3 stand before it. An ID has to be unique within its table, because a
// second entry with it would never be found.
template <size_t N> int RegistryFindEntry(const std::array<TCommandClassTableEntry, N>& Table, int32_t ID) {
    for (size_t i = 0; i < N; ++i)
        if (Table[i].CommandClass_GUID == ID)
            return static_cast<int>(i);
    return -1;
}

// Binds a class to the slot of an entry found by RegistryFindEntry. Index is used unchecked and
// must be valid. The result is true also when this same class was bound before.
template <size_t N>
bool RegistryBind(const std::array<TCommandClassTableEntry, N>& Table,
                  std::array<std::atomic<TCommandClass>, N>& Slots, int Index, TCommandClass ACommandClass) {
    const TCommandClassTableEntry& e = Table[static_cast<size_t>(Index)];
    // The ID alone is not enough; the class must carry the name in the table too. A class of
    // another name that reports ID 9 is refused, since 9 belongs to TControlCommand. Otherwise
    // stored IDs could lead to the wrong class.
    if (std::strcmp(e.ClassName, ACommandClass->ClassNameChars()) != 0) {
        CommandListManager_Log(QStringLiteral("RegisterCommandClass(%1) refused: class ID %2 belongs to %3")
                                   .arg(ACommandClass->ClassName())
                                   .arg(e.CommandClass_GUID)
                                   .arg(QString::fromLatin1(e.ClassName)));
        return false;
    }
    TCommandClass expected = nullptr;
    // The exchange succeeds only on an empty slot, so the first class wins even if two threads
    // bind at once. On failure expected receives the class already there, which lets the second
    // test accept a repeated registration and refuse a different class.
    if (!Slots[static_cast<size_t>(Index)].compare_exchange_strong(expected, ACommandClass) &&
        expected != ACommandClass) {
        CommandListManager_Log(
            QStringLiteral("RegisterCommandClass(%1) refused: class ID %2 is bound already")
                .arg(ACommandClass->ClassName())
                .arg(e.CommandClass_GUID));
        return false;
    }
    return true;
}

} // namespace

int32_t RegisteredCommandClassTableCount() {
    return static_cast<int32_t>(RegisteredCommandClassTable.size());
}

// An index out of range throws std::out_of_range; a negative one turns into a huge size_t and
// throws as well. RegisteredCommandClass returns null in that case instead.
const TCommandClassTableEntry& RegisteredCommandClassTableEntry(int32_t Index) {
    return RegisteredCommandClassTable.at(static_cast<size_t>(Index));
}

int32_t UnknownCommandClassTableCount() {
    return static_cast<int32_t>(UnknownCommandClassTable.size());
}

// Throws for an index out of range, like its counterpart for the first table.
const TCommandClassTableEntry& UnknownCommandClassTableEntry(int32_t Index) {
    return UnknownCommandClassTable.at(static_cast<size_t>(Index));
}

// Drops all bindings of both tables. It therefore has to run before the RegisterCommandClass
// calls; a later run leaves the lookups without classes until they are registered again.
void RegisterCommandClasses() {
    for (auto& slot : RegisteredCommandClassSlots)
        slot.store(nullptr);
    for (auto& slot : UnknownCommandClassSlots)
        slot.store(nullptr);
}

// Looks for the ID in the first table and then in the second, and binds the class in the slots of
// the table that holds it. A null class returns false without a log entry, while an ID in neither
// table is logged.
bool RegisterCommandClass(TCommandClass ACommandClass) {
    if (!ACommandClass)
        return false;
    const int32_t id = ACommandClass->CommandClass_GUID();
    int i = RegistryFindEntry(RegisteredCommandClassTable, id);
    if (i >= 0)
        return RegistryBind(RegisteredCommandClassTable, RegisteredCommandClassSlots, i, ACommandClass);
    i = RegistryFindEntry(UnknownCommandClassTable, id);
    if (i >= 0)
        return RegistryBind(UnknownCommandClassTable, UnknownCommandClassSlots, i, ACommandClass);
    CommandListManager_Log(
        QStringLiteral("RegisterCommandClass(%1) refused: class ID %2 is not in the class table")
            .arg(ACommandClass->ClassName())
            .arg(id));
    return false;
}

// Searches the first table only. ID 5 stands in the second one, so it gives DefaultClass even if
// TDVEXLampCommand has been bound. The default is also returned for a listed ID whose slot is
// still empty, so callers can't tell the two cases apart.
TCommandClass CommandClassFromID(int32_t ID, TCommandClass DefaultClass) {
    for (size_t i = 0; i < RegisteredCommandClassTable.size(); ++i)
        if (RegisteredCommandClassTable[i].CommandClass_GUID == ID) {
            // The acquire load pairs with the exchange in RegistryBind: a thread that sees the
            // pointer also sees what the binding thread wrote before it.
            TCommandClass c = RegisteredCommandClassSlots[i].load(std::memory_order_acquire);
            return c ? c : DefaultClass;
        }
    return DefaultClass;
}

// Finds the class for a command in a binary record. The ID of TCustomCommand is answered directly
// without the tables. Everything else must be bound in the first table; otherwise null is returned
// and logged, and the caller has to deal with the record. GUID serves only the log text.
TCommandClass BinaryRecordCommandClass(int32_t ClassID, int32_t GUID) {
    const TCommandClass cls = ClassID == TCustomCommand::Class()->CommandClass_GUID()
                                  ? TCustomCommand::Class()
                                  : CommandClassFromID(ClassID, nullptr);
    if (!cls)
        CommandListManager_Log(QStringLiteral("Binary read command refused: class ID %1 is not registered (GUID[%2])")
                                   .arg(ClassID)
                                   .arg(GUID));
    return cls;
}

// Asks the tables and not the slots, so the answer doesn't depend on what has been registered. ID
// 5 is known here although CommandClassFromID returns only the default for it.
bool IsKnownCommandClassID(int32_t ID) {
    return RegistryFindEntry(RegisteredCommandClassTable, ID) >= 0 ||
           RegistryFindEntry(UnknownCommandClassTable, ID) >= 0;
}

// Counts the table entries, not the classes bound so far. A loop up to this number can get null
// from RegisteredCommandClass and must allow for it.
int32_t RegisteredCommandClassCount() {
    return RegisteredCommandClassTableCount();
}

// Null means either an index out of range or an entry without a bound class. The index follows the
// table order, so it fits RegisteredCommandClassTableEntry as well.
TCommandClass RegisteredCommandClass(int32_t Index) {
    if (Index < 0 || Index >= RegisteredCommandClassTableCount())
        return nullptr;
    return RegisteredCommandClassSlots[static_cast<size_t>(Index)].load(std::memory_order_acquire);
}

int32_t UnknownCommandClassCount() {
    return UnknownCommandClassTableCount();
}

// The one lookup that hands out classes bound through the second table, by index and not by ID.
// Null has the same two meanings as in RegisteredCommandClass.
TCommandClass UnknownCommandClass(int32_t Index) {
    if (Index < 0 || Index >= UnknownCommandClassTableCount())
        return nullptr;
    return UnknownCommandClassSlots[static_cast<size_t>(Index)].load(std::memory_order_acquire);
}

// Gives a short display name for a track class, decided by its exact class name. Only the object
// and the wave track have one; the control, global, DVEX and DMX tracks get "?", as does null.
QString GetTrackTypeName(TSpurControlClass ATrackControlClass) {
    if (!ATrackControlClass)
        return QStringLiteral("?");
    const QString name = ATrackControlClass->ClassName();
    if (name == QLatin1String(RegistryObjectTrack))
        return QStringLiteral("Screen");
    if (name == QLatin1String(RegistryWaveTrack))
        return QStringLiteral("Wave");
    return QStringLiteral("?");
}

// Adds the fixed source name to each message. While the main window is closing, the refresh is
// requested even if the caller didn't ask for it.
void CommandListManager_Log(const QString& AText, bool ToLogFile, bool RefreshNow) {
    LogMessage(AText, ToLogFile, QStringLiteral("KTR Commandlist manager"),
               RefreshNow || ShowModelServices().MainWindowClosing());
}

} // namespace marlith
