/*
 * Supplies command classes, tracks and a fixture on which the show model's tests run without the
 * real ones. Each Class() function returns the address of one static record, so classes are
 * compared by pointer. The command fakes extend the base class's text and binary storage with
 * their own fields, base part first, and reject data they can't hold. TModelTest connects the
 * project, timeline and services before it creates the manager, and takes the manager down first.
 * TLogMark collects log lines through a display hook and returns those added after the mark.
 */
#include "ModelFakes.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"

#include <mutex>
#include <new>

namespace marlith::test {

// One counter for all TCountingCommand objects; it runs on from test to test unless a test sets it
// back, so compare it before and after a search.
std::atomic<int64_t> TCountingCommand::StartReads{0};

// The static record is built on the first call and lives until the process ends. TFakeTimeline
// relies on its address staying the same when it looks for tracks by class.
TSpurControlClass FakeControlTrackClass() {
    static const TSpurControlClassFacts Info("TControlSpurControl", CustomSpurControlClass(), 0, 3,
                                             "Control-track");
    return &Info;
}

TSpurControlClass FakeWaveTrackClass() {
    static const TSpurControlClassFacts Info("TWaveSpurControl", CustomSpurControlClass(), 0, 7,
                                             "Wave-track");
    return &Info;
}

TSpurControlClass FakeObjectTrackClass() {
    static const TSpurControlClassFacts Info("TQuovantaObjectSpurControl", CustomSpurControlClass(), 0, 299,
                                             "Quovanta-track");
    return &Info;
}

// ----- kind 1 -----

TCommandClass TFakeControlCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFakeControlCommand>(
        "TControlCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 9;
            F.CommandName = "Control-command";
            F.CommandSpurTypInfo = "Control-track";
            // Links the command to its track class; the highest address, 3, matches the one given
            // to that track class.
            F.SpurControlClass = FakeControlTrackClass();
            F.MAXAddress = 3;
        });
    return &Info;
}

void TFakeControlCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::WriteData(ZielDatei, Section);
    // The base part is already written at this point, so a throw leaves a section without Text and
    // Number.
    if (FThrowOnWrite)
        throw std::bad_alloc();
    ZielDatei.WriteText(Section, QStringLiteral("Text"), FText);
    ZielDatei.WriteInteger(Section, QStringLiteral("Number"), FNumber);
}

bool TFakeControlCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    // The base decides first; if it fails, FText and FNumber keep their old values.
    if (!TCustomMoveDauerAndStartZeitWithOthersCommand::LoadData(ZielDatei, Section))
        return false;
    FText = ZielDatei.ReadText(Section, QStringLiteral("Text"), QString());
    FNumber = static_cast<int32_t>(ZielDatei.ReadInteger(Section, QStringLiteral("Number"), 0));
    return true;
}

// The order base, text, number is the format itself: BinaryReadData must read in the same order.
void TFakeControlCommand::BinaryWriteData(TZRLFileStream& Datei) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::BinaryWriteData(Datei);
    Datei.WriteString(FText);
    Datei.WriteInteger(FNumber);
}

bool TFakeControlCommand::BinaryReadData(TZRLFileStream& Datei) {
    if (!TCustomMoveDauerAndStartZeitWithOthersCommand::BinaryReadData(Datei))
        return false;
    // The smallest valid remainder is 8 bytes: a 4-byte length of an empty text and the 4-byte
    // number.
    if (Datei.Size() - Datei.Position() < 8)
        return false;
    const int64_t at = Datei.Position();
    const int32_t chars = Datei.ReadInteger();
    // Checks the length before any text is read: two bytes per character plus 4 for the number
    // must still fit. With chars = 3, at least 10 bytes must remain after the length. The cast to
    // 64 bits keeps a huge length from overflowing when doubled.
    if (chars < 0 || static_cast<int64_t>(chars) * 2 + 4 > Datei.Size() - Datei.Position())
        return false;
    // Goes back to the length, because ReadString reads it again itself.
    Datei.SetPosition(at);
    FText = Datei.ReadString();
    FNumber = Datei.ReadInteger();
    return true;
}

// ----- kind 2 -----

TCommandClass TFakeVolumeCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFakeVolumeCommand>(
        "TWaveVolumeCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 3;
            F.CommandName = "Volume-point";
            F.CommandSpurTypInfo = "Wave-track";
            F.SpurControlClass = FakeWaveTrackClass();
            // Unlike the other fakes here, this class has channels, 0 to 7.
            F.UsesChannels = true;
            F.Channel_MAX = 7;
            F.MAXAddress = 7;
        });
    return &Info;
}

void TFakeVolumeCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::WriteData(ZielDatei, Section);
    ZielDatei.WriteFloat(Section, QStringLiteral("Volume"), FVolume);
    ZielDatei.WriteInteger(Section, QStringLiteral("Curve"), FCurve);
}

bool TFakeVolumeCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    // Read and checked before the base loads, so a bad curve is rejected with the whole command
    // unchanged. The check runs on the 64-bit value: cast to the one-byte enum first, 257 would
    // turn into 1 and pass as fcLog.
    const int64_t curve = ZielDatei.ReadInteger(Section, QStringLiteral("Curve"), fcLinear);
    if (curve < fcLinear || curve > fcStep)
        return false;
    if (!TCustomMoveDauerAndStartZeitWithOthersCommand::LoadData(ZielDatei, Section))
        return false;
    FVolume = ZielDatei.ReadFloat(Section, QStringLiteral("Volume"), 1.0);
    FCurve = static_cast<TFakeCurve>(curve);
    return true;
}

void TFakeVolumeCommand::BinaryWriteData(TZRLFileStream& Datei) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::BinaryWriteData(Datei);
    Datei.WriteFloat(FVolume);
    Datei.WriteByte(FCurve);
}

bool TFakeVolumeCommand::BinaryReadData(TZRLFileStream& Datei) {
    if (!TCustomMoveDauerAndStartZeitWithOthersCommand::BinaryReadData(Datei))
        return false;
    // Nine bytes are this class's own part: 8 for the volume and 1 for the curve.
    if (Datei.Size() - Datei.Position() < 9)
        return false;
    // Read into locals, so a bad curve leaves FVolume and FCurve as they were; the base part has
    // been read by then.
    const double volume = Datei.ReadFloat();
    const uint8_t curve = Datei.ReadByte();
    if (curve > fcStep)
        return false;
    FVolume = volume;
    FCurve = static_cast<TFakeCurve>(curve);
    return true;
}

// ----- the others -----

TCommandClass TFakeLoadObjectCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFakeLoadObjectCommand>(
        "TQuovantaObjectLoadObjectCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 13;
            F.CommandName = "Object: Load-object";
            F.CommandSpurTypInfo = "Quovanta-track";
            F.SpurControlClass = FakeObjectTrackClass();
            F.MAXAddress = 299;
        });
    return &Info;
}

TCommandClass TPlainCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TPlainCommand>(
        "TPlainCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 501;
            F.CommandName = "Plain";
            F.MAXAddress = 15;
        });
    return &Info;
}

TCommandClass TFixedDurationCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFixedDurationCommand>(
        "TFixedDurationCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 502;
            F.CommandName = "Fixed";
            // The one fact, besides ID and name, in which this class differs from TPlainCommand.
            F.Dauer_IsFixed = true;
            F.MAXAddress = 15;
        });
    return &Info;
}

TCommandClass TCountingCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TCountingCommand>(
        "TCountingCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 503;
            F.CommandName = "Counting";
            F.MAXAddress = 15;
        });
    return &Info;
}

// ----- timeline -----

TSpurControlView* TFakeTimeline::TrackOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address,
                                                        bool CreateIfNotExist) {
    // An existing track is returned as it is, its enabled state untouched.
    for (auto& t : Tracks)
        if (t->SpurControlClass() == SpurClass && t->Address() == Address)
            return t.get();
    // Creation is limited to the class's address range: a control track at address 4 gives null
    // even with CreateIfNotExist.
    if (!CreateIfNotExist || Address < SpurClass->MinAddress() || Address > SpurClass->MaxAddress())
        return nullptr;
    Tracks.push_back(std::make_unique<TFakeTrack>(SpurClass, Address));
    Tracks.back()->Enable_Track(true);
    // The pointer stays good when the vector grows, since only the unique_ptr moves and not the
    // track.
    return Tracks.back().get();
}

TSpurControlView* TFakeTimeline::AddTrack(int32_t /*Nr*/, TSpurControlClass SpurClass, bool /*ScrollIn*/,
                                          bool EnableTrack) {
    // Starts at -1 so that the first track of a class gets address 0. Later ones get the highest
    // address plus one, and gaps are not filled: with tracks at 0 and 2, the next is 3.
    int32_t address = -1;
    for (auto& t : Tracks)
        if (t->SpurControlClass() == SpurClass)
            address = std::max(address, t->Address());
    ++address;
    // With a control track at address 3 the next would be 4, so nothing is added and the caller
    // gets null.
    if (address > SpurClass->MaxAddress())
        return nullptr;
    Tracks.push_back(std::make_unique<TFakeTrack>(SpurClass, address));
    Tracks.back()->Enable_Track(EnableTrack);
    return Tracks.back().get();
}

// ----- fixture -----

TSyncThreadAccessManager& TestAccessManager() {
    // Created on first use and never deleted, so it stays valid for anything that still refers to
    // it while the process shuts down.
    static TSyncThreadAccessManager* am = new TSyncThreadAccessManager();
    return *am;
}

// TPlainCommand, TFixedDurationCommand and TCountingCommand are left out on purpose of the
// position tests, which use them unregistered.
void RegisterFakeCommandClasses() {
    RegisterCommandClasses();
    RegisterCommandClass(TFakeControlCommand::Class());
    RegisterCommandClass(TFakeVolumeCommand::Class());
    RegisterCommandClass(TFakeLoadObjectCommand::Class());
}

void TModelTest::SetUp() {
    SetCommandListAccessManagerForTesting(&TestAccessManager());
    SetShowModelServices(&Services);
    RegisterFakeCommandClasses();
    // Set before the manager is created, so the project can already answer with its timeline when
    // the manager asks.
    Project.Timeline = &Timeline;
    Manager = std::make_unique<TCommandListmanager>(&Project);
}

void TModelTest::TearDown() {
    // Destroyed while services, project and timeline still exist.
    Manager.reset();
    SetShowModelServices(nullptr);
    // Keeps a wait time set by one test from reaching the next.
    SetCommandListAccessMaxWaitForTesting(0);
}

namespace {
// Guards the lines, as the hook may run on a logging thread while a test reads them.
std::mutex ModelLogLock;
QStringList ModelLogLines;
void ModelLogDisplayHook(const QString& LineText, bool /*ProcessMessages*/) {
    std::lock_guard lock(ModelLogLock);
    ModelLogLines.append(LineText);
}
} // namespace

TLogMark::TLogMark() {
    // Each mark installs the same hook, so further marks do no harm and share one list.
    SetLogDisplayHook(&ModelLogDisplayHook);
    std::lock_guard lock(ModelLogLock);
    // Lines are only ever appended, so a count is enough as a mark and several marks can overlap.
    fLines = static_cast<int>(ModelLogLines.size());
}

QString TLogMark::Since() const {
    std::lock_guard lock(ModelLogLock);
    // With 5 lines at the mark and 7 now, this joins the last two; with nothing new it gives an
    // empty string.
    return ModelLogLines.mid(fLines).join(QLatin1Char('\n'));
}

} // namespace marlith::test
