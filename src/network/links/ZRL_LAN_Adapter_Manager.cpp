/*
 * Connects the program to networked adapter boxes: a device owns one TCP client, checks the box's
 * greeting, cuts what arrives into lines and routes them to a reply, an inputs preset or the
 * program's command execution. The manager owns the devices and the presets; devices hold plain
 * pointers to presets, and several devices may share one. Idle calls drive what depends on time:
 * connecting, pings, time-outs, outgoing time code and the release of the repeat lock. The media
 * clock and command execution are reached through a replaceable hooks object. Settings and presets
 * are saved in destructors, so their storage must still be usable while the manager is destroyed.
 */
#include "network/links/ZRL_LAN_Adapter_Manager.h"

#include "core/Datei_SectionItem.h"
#include "core/FindFile.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "network/links/Network_TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

namespace marlith {

namespace lanadapter {

TLANAdapterHooks DefaultHooks;
// Points to the default object until SetLANAdapterHooks installs another one, and again after that
// is called with nullptr, so it can be dereferenced without a check.
TLANAdapterHooks* Hooks = &DefaultHooks;
std::unique_ptr<TZRL_LAN_Adapter_Manager> Manager;

// Positions count in steps of 100 ns: an offset of 1500 ms is 1500 * 10000 = 15000000 positions.
constexpr int64_t PositionsPerMS = 10000;
constexpr int64_t PositionsPerSecond = 10000000;
// A preset file that claims more inputs than this is not believed.
constexpr int64_t MaxStoredInputs = 100000;

// Replaces an empty name in lookups, renames and file paths, so an empty request and this name
// lead to the same preset.
const QString Unnamed = QLatin1String(LANAdapterUnnamedPreset);

QString Forget(QString& Text) {
    Text.clear();
    return Text;
}

// The value of an input line: the text between its first "=" and the line
// feed after it.
QString LineValue(const QString& Line) {
    // For "Port1=0\n" the "=" is at 5 and the line feed at 7, so mid(6, 1) gives "0". Without a
    // line feed the length -1 takes the rest of the text; without "=" the result is empty.
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return QString();
    const qsizetype lf = Line.indexOf(QLatin1Char('\n'), eq + 1);
    return Line.mid(eq + 1, lf < 0 ? -1 : lf - eq - 1);
}

} // namespace lanadapter

// The object is not owned here. A replacement has to live until it is exchanged again, because
// later LANAdapterHooks calls dereference the stored pointer.
void SetLANAdapterHooks(TLANAdapterHooks* Hooks) {
    lanadapter::Hooks = Hooks ? Hooks : &lanadapter::DefaultHooks;
}

TLANAdapterHooks& LANAdapterHooks() {
    return *lanadapter::Hooks;
}

// Without a media manager the time code counts as not processed and the result is false.
bool TLANAdapterHooks::ProcessTimeCode(int64_t Position, TMediaTimeCodeDevice& Device, bool SetPositionOnly) {
    TGlobalMediaManager* m = GlobalMediaManager();
    return m && m->ProcessTimeCode(Position, Device, SetPositionOnly);
}

bool TLANAdapterHooks::ProcessFreeTimeCode(int64_t Value, TMediaTimeCodeDevice& Device,
                                           bool SetPositionOnly) {
    TGlobalMediaManager* m = GlobalMediaManager();
    return m && m->ProcessFreeTimeCode(Value, Device, SetPositionOnly);
}

bool TLANAdapterHooks::IsPlaying() {
    const TGlobalMediaManager* m = GlobalMediaManager();
    return m && m->Status() == msPlaying;
}

int64_t TLANAdapterHooks::PlayPosition() {
    TGlobalMediaManager* m = GlobalMediaManager();
    return m ? m->GetPlayPosition() : 0;
}

// The milliseconds follow a "." or, in "h:mm:ss:mmm", a fourth ":". The
// time parser reads the last ":" as the fraction only when asked, and then
// takes "h:mm:ss.mmm" for no time at all: it is asked only for four fields.
int64_t TLANAdapterHooks::TimeStrToPosition(const QString& Text) {
    const bool colonBeforeMS = Text.count(QLatin1Char(':')) >= 3;
    if (const TGlobalMediaManager* m = GlobalMediaManager())
        return m->TimeStrToPosition(Text, colonBeforeMS);
    // Without a media manager the fixed rate applies, which keeps the result in the same unit as
    // the offsets that TimecodeDuties adds.
    int64_t value = 0;
    TimeTextToValue(value, lanadapter::PositionsPerSecond, Text, colonBeforeMS);
    return value;
}

QString TLANAdapterHooks::PositionToTimeStr(int64_t Position) {
    if (const TGlobalMediaManager* m = GlobalMediaManager())
        return m->PositionToTimeStrInFormat(Position, ZeitFormatHMSHS);
    return SamplesToZeitFormatStr(Position, lanadapter::PositionsPerSecond, ZeitFormatHMSHS, false);
}

// ---------------------------------------------------------------------------
// The device

TZRL_LAN_Adapter_Device::TZRL_LAN_Adapter_Device(uint32_t Address,
                                                 TZRL_LAN_Adapter_Manager* LAN_Adapter_Manager)
    : Clock(&ProgramClockMS), FAddress(Address), FAdapter_Client(std::make_unique<TSimpleTCPClient>()),
      FAssigned_LAN_Adapter_Manager(LAN_Adapter_Manager) {
    // The handlers capture this, so they must be gone before the device is; the destructor takes
    // them off before it frees the client.
    FAdapter_Client->SetOnConnected([this](QObject*) { Adapter_ClientConnected(); });
    FAdapter_Client->SetOnDisconnected([this](QObject*) { Adapter_ClientDisconnected(); });
    FAdapter_Client->SetOnRead(
        [this](QObject*, QIODevice* Stream) { Adapter_ClientRead(Stream->readAll()); });
    FAdapter_Client->SetOnError([this](QObject*, TSocket Socket, int ErrorCode, const QString& ErrorMsg) {
        Adapter_ClientError(Socket, ErrorCode, ErrorMsg);
    });
    // The defaults go in before LoadINISettings, because that passes the present host as the
    // fallback for a missing entry.
    SetAdapterAddress(Address);
    SetAdapterHostIP(QStringLiteral("192.168.0.66"));
    SetAdapterPort(QStringLiteral("5000"));
    LoadINISettings();
}

// The settings are written first, while the client still exists. The handlers are then removed so
// that closing the socket in reset cannot call back into a half destroyed device.
TZRL_LAN_Adapter_Device::~TZRL_LAN_Adapter_Device() {
    SaveINISettings();
    FAdapter_Client->SetOnConnected(nullptr);
    FAdapter_Client->SetOnDisconnected(nullptr);
    FAdapter_Client->SetOnRead(nullptr);
    FAdapter_Client->SetOnError(nullptr);
    FAdapter_Client.reset();
}

// Built from FAddress, the device's index in the manager, so the settings belong to a position: a
// device removed and later added again at index 2 reads what its predecessor saved.
QString TZRL_LAN_Adapter_Device::SettingsSection() const {
    return QLatin1String(LANAdapterSettingsSection) + QString::number(FAddress);
}

// Value 3 gives the name "Adapter[3]", which HintOutput puts before its texts. FAddress, which
// selects the settings section, is not touched.
void TZRL_LAN_Adapter_Device::SetAdapterAddress(uint32_t Value) {
    FAdapterAddress = Value;
    FAdapterName = QStringLiteral("Adapter[") + QString::number(Value) + QLatin1Char(']');
}

void TZRL_LAN_Adapter_Device::SetAdapterHostIP(const QString& Value) {
    // An unchanged host returns here, so setting it again does not interrupt a running connection.
    if (TextEquals(Value, FAdapter_Client->Host()))
        return;
    // The connection is closed before the host changes, so the client does not have to reconnect
    // on its own. Initialize then opens a new one if the device is active, even when SetHost
    // threw.
    FAdapter_Client->SetConnected(false);
    try {
        FAdapter_Client->SetHost(Value);
    } catch (const std::exception&) {
    }
    Initialize();
}

// Text that is no number, a value outside 0 to 65535 and the port already in use are ignored
// without a message: "70000" changes nothing, while " 5001 " is trimmed and taken.
void TZRL_LAN_Adapter_Device::SetAdapterPort(const QString& Value) {
    bool ok = false;
    const int port = Value.trimmed().toInt(&ok);
    if (!ok || port < 0 || port > 65535 || port == FAdapter_Client->Port())
        return;
    FAdapter_Client->SetConnected(false);
    try {
        FAdapter_Client->SetPort(uint16_t(port));
    } catch (const std::exception&) {
    }
    Initialize();
}

void TZRL_LAN_Adapter_Device::SetActive(bool Value) {
    // Set before Initialize, which connects only when it is true. Once it is false, IdleAction
    // returns early and does not reconnect what Reset closed.
    FActive = Value;
    if (Value)
        Initialize();
    else
        Reset();
}

// Closing leaves FActive alone, so IdleAction may connect again later. Opening also activates the
// device as soon as the client reports connected, which it does while an attempt still runs.
void TZRL_LAN_Adapter_Device::SetConnected(bool Value) {
    try {
        FAdapter_Client->SetConnected(Value);
    } catch (const std::exception& e) {
        HintOutput(QString::fromUtf8(e.what()));
    }
    // Nothing of the old connection may be joined to the new one: half a line or half a greeting
    // left here would be put before the first new bytes.
    FLines.Clear();
    FGreetingBytes.clear();
    // Stays 0 until Adapter_ClientConnected sets it, so the time the connect itself takes does not
    // count against the greeting.
    FGreetingDeadline = 0;
    // Every new connection is checked: the box names itself first.
    FGreetingPending = Value && FAdapter_Client->Connected();
    if (FAdapter_Client->Connected())
        FActive = true;
}

// Reading and sending exclude each other: switching this on switches sending off, while switching
// it off leaves sending as it is.
void TZRL_LAN_Adapter_Device::SetEnableTimeCodeReading(bool Value) {
    FEnableTimecodeReading = Value;
    if (Value)
        FEnableTimecodeSending = false;
}

void TZRL_LAN_Adapter_Device::SetEnableTimeCodeSending(bool Value) {
    FEnableTimecodeSending = Value;
    if (Value)
        FEnableTimecodeReading = false;
}

void TZRL_LAN_Adapter_Device::SetTimeCodeOffsetTime(int32_t Value) {
    // A value out of range is moved to the nearest bound and not refused: 7000 becomes 5000.
    FTimeCodeOffsetTime = std::clamp(Value, -5000, 5000);
}

void TZRL_LAN_Adapter_Device::SetTimeCodePrerollTime(int32_t Value) {
    FTimeCodePrerollTime = std::clamp(Value, 0, 500);
}

void TZRL_LAN_Adapter_Device::SetTimeCodeTolerancyTime(int32_t Value) {
    // The lower bound is above zero, so 0 becomes 100 and the tolerance cannot be switched off
    // here.
    FTimeCodeTolerancyTime = std::clamp(Value, 100, 5000);
}

// In milliseconds, since TimecodeDuties multiplies it by PositionsPerMS: the bounds shift the sent
// time by five seconds at most, earlier or later.
void TZRL_LAN_Adapter_Device::SetTimeCodeSendOffsetTime(int32_t Value) {
    FTimeCodeSendOffsetTime = std::clamp(Value, -5000, 5000);
}

// Finds or creates the preset behind the name and assigns it. An empty name passes the first check
// on purpose of the unnamed preset being looked up, and without a manager nothing changes.
void TZRL_LAN_Adapter_Device::SetInputPresetName(const QString& Value) {
    if (!Value.isEmpty() && TextEquals(Value, FInputPresetName))
        return;
    if (!FAssigned_LAN_Adapter_Manager)
        return;
    // The preset in use goes along as the template, so a name that is neither loaded nor on disk
    // starts with a copy of the present inputs.
    FAssigned_InputsPreset =
        FAssigned_LAN_Adapter_Manager->FindOrAddInputPreset(Value, FAssigned_InputsPreset);
    // Read back from the preset, so an empty request shows the name really assigned. The event
    // follows once both fields are set.
    FInputPresetName = FAssigned_InputsPreset->PresetName();
    if (OnInputPresetNameChanged)
        OnInputPresetNameChanged(this);
}

// Closes whatever is open and connects again only for an active device. The options are in place
// before the next attempt starts; the send buffer size is also the mark beyond which the client
// reports SendingBLOCKED. A true result can mean an attempt that still runs.
bool TZRL_LAN_Adapter_Device::Initialize() {
    SetConnected(false);
    FAdapter_Client->SetTCPNoDelay(true);
    FAdapter_Client->SetSendBufferSize(256);
    if (FActive)
        SetConnected(true);
    return FAdapter_Client->Connected();
}

void TZRL_LAN_Adapter_Device::Reset() {
    SetConnected(false);
}

// Compares the whole line without regard to case: "data_io_socket\n" matches, the same text with
// more behind it does not.
bool TZRL_LAN_Adapter_Device::IsSystemInput(const QByteArray& Data) {
    return QString::fromLatin1(Data).compare(QStringLiteral("Data_IO_Socket\n"), Qt::CaseInsensitive) == 0;
}

// The adapter's page logs the hints it is shown; without a page the device
// logs them itself, so that connection trouble is never silent.
void TZRL_LAN_Adapter_Device::HintOutput(const QString& HintMsg) {
    const QString text = FAdapterName + QStringLiteral(": ") + HintMsg;
    if (OnAdapter_ClientHintOutput)
        OnAdapter_ClientHintOutput(this, text);
    else
        LogMessage(text, true, QStringLiteral("KTR-NET Adapter"), false);
}

// Prepares a later reconnect: with Now 20000 and WaitMS 10000, IdleAction connects again from
// 30000 on, as FActive stays set. The open ping is dropped because its answer cannot come any
// more, and the last input is forgotten so that it can run again at once on the next connection.
void TZRL_LAN_Adapter_Device::Disconnect(const QString& Hint, int64_t Now, int64_t WaitMS) {
    HintOutput(Hint);
    SetConnected(false);
    FConnectionCheckedTime = 0;
    NextCheckConnectionTime = Now + WaitMS;
    lanadapter::Forget(FLastProcessedInputString);
}

// ----- socket events -----

void TZRL_LAN_Adapter_Device::Adapter_ClientConnected() {
    // A new connection has not been told about time code yet, so clearing this flag makes
    // TimecodeDuties send the enable line again. The time-out flag below must go too, as
    // IdleAction skips those duties while it is set.
    FTimeCodeSendedRequestTimecodeAction = false;
    FDisconnectedCausedByTimeout = false;
    // The wait starts with the established connection. IdleAction closes it when the greeting is
    // not complete by this deadline.
    if (FGreetingPending)
        FGreetingDeadline = Clock() + GreetingWaitMS;
    if (OnAdapter_ClientConnected)
        OnAdapter_ClientConnected(this);
}

void TZRL_LAN_Adapter_Device::Adapter_ClientDisconnected() {
    // The rest of a partial line cannot come over a closed connection. FActive stays set, so
    // IdleAction opens a new one when NextCheckConnectionTime is reached.
    FLines.Clear();
    FGreetingPending = false;
    HintOutput(QStringLiteral("Connection closed by the adapter"));
    if (OnAdapter_ClientDisconnected)
        OnAdapter_ClientDisconnected(this);
}

void TZRL_LAN_Adapter_Device::Adapter_ClientError(TSocket Socket, int ErrorCode, const QString& ErrorMsg) {
    // Runs before the owner's handler, which therefore finds the connection closed and the wait
    // set. A further error starts the ten seconds anew.
    Disconnect(QStringLiteral("Connection ERROR -> Disconnecting (waiting for 10s before reconnecting)..."),
               Clock(), 10000);
    if (OnAdapter_ClientError)
        OnAdapter_ClientError(this, Socket, ErrorCode, ErrorMsg);
}

void TZRL_LAN_Adapter_Device::Adapter_ClientRead(const QByteArray& Data) {
    // Data that arrives in this state is dropped, not kept for later.
    if (LANAdapterHooks().ProgramNotRunning())
        return;
    if (!FGreetingPending) {
        DispatchLines(Data);
        return;
    }
    const QByteArray greeting(LANAdapterGreeting);
    FGreetingBytes += Data;
    // Compares over the shorter of the two lengths. Were the greeting "HELLO", "HE" would wait for
    // more, "HEX" would fail at its third byte and "HELLO\nA=1\n" would pass at once. A wrong peer
    // is thus cut off at the first wrong byte and not just at the deadline.
    const bool matches = FGreetingBytes.size() < greeting.size() ? greeting.startsWith(FGreetingBytes)
                                                                 : FGreetingBytes.startsWith(greeting);
    if (!matches) {
        Disconnect(
            QStringLiteral("Unknown greeting -> Disconnecting (waiting for 10s before reconnecting)..."),
            Clock(), 10000);
        return;
    }
    if (FGreetingBytes.size() < greeting.size())
        return;
    FGreetingPending = false;
    // The greeting is dispatched together with whatever followed it in the same read, so input
    // sent right behind it is not lost. A copy is passed on because a disconnect during dispatch
    // clears FGreetingBytes.
    const QByteArray received = FGreetingBytes;
    FGreetingBytes.clear();
    DispatchLines(received);
}

// Only whole lines are dispatched: a line the network splits over two reads
// waits for its end. A line longer than the collector holds ends the
// connection.
void TZRL_LAN_Adapter_Device::DispatchLines(const QByteArray& Data) {
    QStringList lines;
    // Fails when the remainder without line end is larger than 64 KB. Lines completed by the same
    // read are then not run either.
    if (!FLines.Add(Data, Clock(), lines)) {
        Disconnect(
            QStringLiteral("Input line too long -> Disconnecting (waiting for 10s before reconnecting)..."),
            Clock(), 10000);
        return;
    }
    // A line may run a command or a handler that removes this adapter and so frees the device. The
    // guard turns null then; without it the loop would go on in a freed object.
    QPointer<QObject> alive(this);
    for (const QString& text : lines) {
        if (text.isEmpty())
            continue;
        // The collector removed the line end, but later steps need one: IsSystemInput compares
        // with it and ProcessTimeCodeData acts on time code only when the text contains a line
        // feed.
        const QString line = text + QLatin1Char('\n');
        // Lines that ProcessInputLine reports as dealt with are not shown to the owner; input
        // lines return false there and reach the event even when a preset has used them.
        if (!ProcessInputLine(line) && alive && OnAdapter_ClientRead)
            OnAdapter_ClientRead(this, nethelp::TextToAnsi(line));
        if (!alive)
            return;
    }
}

// ----- dispatch -----

void TZRL_LAN_Adapter_Device::ReleaseRule(const QString& Line) {
    // A value of "0" ends the collecting: after "A=1\n" and "A=0\n" the current input is cleared
    // and the next press starts from nothing. The callers do this after the preset has seen the
    // line, so a release can still match an input.
    if (TextEquals(lanadapter::LineValue(Line), QStringLiteral("0")))
        FCurrentInputString.clear();
}

// Tries the cases in order: greeting, presence query, ping answer, digital input, other inputs and
// at last a program command. Prefixes are matched with case. True means the line is dealt with;
// false lets DispatchLines pass it to the read event.
bool TZRL_LAN_Adapter_Device::ProcessInputLine(const QString& Line) {
    auto begins = [&Line](const char* Prefix) {
        return Line.startsWith(QLatin1String(Prefix), Qt::CaseSensitive);
    };
    // While FEditing is set no preset input runs, but the input lines still return false and so
    // reach the owner.
    const bool matching = FAssigned_InputsPreset && !FEditing;
    if (IsSystemInput(nethelp::TextToAnsi(Line)))
        return true;
    if (begins(LANAdapterPresenceQuery))
        return SendStr(QByteArray(LANAdapterPresenceAnswer));
    if (begins("KTR_LAN_Adapter:OK")) {
        // Zero means that no answer is awaited: IdleAction no longer runs into the time-out and
        // sends the next ping at NextCheckConnectionTime.
        FConnectionCheckedTime = 0;
        return true;
    }
    if (begins("Digital_Input_Port")) {
        // Digital inputs build up: the current input string is kept.
        if (matching)
            FAssigned_InputsPreset->ProcessInputData(this, Line);
        ReleaseRule(Line);
        return false;
    }
    for (const char* prefix :
         {"IR_DevA:input=", "DMX512:ScanChannel", "MIDI:", "RS232_Dev", "Scheduler:TimeEvent"}) {
        if (!begins(prefix))
            continue;
        // These lines stand alone, unlike digital inputs: what was collected is dropped, so the
        // preset sees this line by itself.
        FCurrentInputString.clear();
        // Example with idle times: an input that runs at 1000 is locked until 1500; a repeat at
        // 1300 is skipped and moves the end to 1800. A repeatable command leaves the last input
        // empty, so its repeats run.
        if (matching && !TextEquals(Line, FLastProcessedInputString))
            FAssigned_InputsPreset->ProcessInputData(this, Line);
        // The input that ran, and each repeat of it (a held remote button),
        // keeps it from running again until it has been quiet for 500 ms;
        // other lines in between (time code, answers) do not hold it back.
        if (!FLastProcessedInputString.isEmpty() && TextEquals(Line, FLastProcessedInputString))
            NextTime_ResetLastInputString = FLastIdleTime + 500;
        // For this prefix a value of "0" is not taken as a release. The view compares the
        // characters; comparing the char pointers would depend on where the literals are stored.
        if (std::string_view(prefix) != "IR_DevA:input=")
            ReleaseRule(Line);
        return false;
    }
    // No known prefix: the line ends the collected input and runs as a program command, without
    // the line feed that DispatchLines had put on.
    FCurrentInputString.clear();
    QString text = Line;
    text.chop(1);
    return LANAdapterHooks().ExecuteCommand(text, nullptr);
}

// ----- supervision -----

void TZRL_LAN_Adapter_Device::IdleAction(QObject* /*Sender*/, int64_t IdleTime) {
    // Kept even for an inactive device, because ProcessInputLine counts its 500 ms lock from this
    // time.
    FLastIdleTime = IdleTime;
    if (!FActive || !FIdleActionAllowed)
        return;
    try {
        // A deadline of 0 means the connection is not established yet, so a slow connect is not
        // taken for a missing greeting. After the Disconnect the wait has just been set, so the
        // code below does not reconnect in the same pass.
        if (FGreetingPending && FGreetingDeadline != 0 && IdleTime - FGreetingDeadline >= 0) {
            Disconnect(
                QStringLiteral("No greeting -> Disconnecting (waiting for 10s before reconnecting)..."),
                IdleTime, 10000);
        }
        if (FAdapter_Client->Connected()) {
            // Two times take turns. A ping sent at 1000 sets the next one to 11000 and its own
            // limit to 6000. An answer resets the limit to 0, and the next ping leaves at 11000;
            // without an answer the branch below disconnects at 6000.
            if (FConnectionCheckedTime == 0 && IdleTime - NextCheckConnectionTime >= 0) {
                if (SendStr(QByteArray(LANAdapterPing))) {
                    HintOutput(QStringLiteral("Sended Ping OK"));
                    NextCheckConnectionTime = IdleTime + 10000;
                    FConnectionCheckedTime = IdleTime + 5000;
                } else {
                    Disconnect(QStringLiteral("Sended Ping ERROR: Connection seems broken^^ -> Disconnecting "
                                              "(waiting for 5s before reconnecting)..."),
                               IdleTime, 5000);
                }
            } else if (FConnectionCheckedTime > 0 && IdleTime - FConnectionCheckedTime >= 0) {
                FDisconnectedCausedByTimeout = true;
                Disconnect(
                    QStringLiteral(
                        "Connection timeout -> Disconnecting (waiting for 10s before reconnecting)..."),
                    IdleTime, 10000);
            }
            // Asked again because the ping or the time-out above may just have closed the
            // connection.
            if (FAdapter_Client->Connected() && !FDisconnectedCausedByTimeout)
                TimecodeDuties(IdleTime);
        } else if (IdleTime - NextCheckConnectionTime >= 0) {
            HintOutput(QStringLiteral("Connecting..."));
            FConnectionCheckedTime = 0;
            // Gives the new connection 500 ms before its first ping and spaces out attempts that
            // end at once. It is set before SetConnected, so a longer wait that an error sets
            // during the call stays in force.
            NextCheckConnectionTime = IdleTime + 500;
            SetConnected(true);
        }
        // The input that ran last may run again from here on. Zero marks that no lock is set, so
        // the reset happens once per lock.
        if (NextTime_ResetLastInputString > 0 && IdleTime - NextTime_ResetLastInputString >= 0) {
            NextTime_ResetLastInputString = 0;
            lanadapter::Forget(FLastProcessedInputString);
        }
    } catch (const std::exception& e) {
        HintOutput(QStringLiteral("TZRL_LAN_Adapter_Device.IdleAction exception: ") +
                   QString::fromUtf8(e.what()));
    }
}

void TZRL_LAN_Adapter_Device::TimecodeDuties(int64_t IdleTime) {
    const bool wanted = FEnableTimecodeReading || FEnableTimecodeSending;
    // The flag holds what the box was last told, so the enable and disable lines go out once per
    // change and not on each pass. After enabling, time code waits for the next pass.
    if (!FTimeCodeSendedRequestTimecodeAction && wanted) {
        FTimeCodeSendedRequestTimecodeAction = true;
        SendStr(QByteArrayLiteral("MIDI:mtc_enable\n"));
        return;
    }
    if (FTimeCodeSendedRequestTimecodeAction && !wanted) {
        FTimeCodeSendedRequestTimecodeAction = false;
        SendStr(QByteArrayLiteral("MIDI:mtc_disable\n"));
    }
    if (!FEnableTimecodeSending || IdleTime - NextSendTimeCodeTime < 0)
        return;
    TLANAdapterHooks& h = LANAdapterHooks();
    const int64_t offset = int64_t(FTimeCodeSendOffsetTime) * lanadapter::PositionsPerMS;
    const int64_t play = h.PlayPosition();
    if (h.IsPlaying()) {
        // While playing, a position leaves every 100 ms at most. One that the offset moves before
        // zero is left out: at 1 s with an offset of -2000 ms the sum is 10000000 - 20000000, and
        // sending starts when play reaches 2 s.
        NextSendTimeCodeTime = IdleTime + 100;
        const int64_t position = play + offset;
        if (position >= 0)
            SendStr(nethelp::TextToAnsi(QStringLiteral("MIDI:mtc=") + h.PositionToTimeStr(position) +
                                        QLatin1Char('\n')));
    } else if (FEnableTimecodeSendingFullMessage && play != FTimecodeSendingLastPlayposition) {
        // While not playing, a position goes out only when it differs from the last one sent here,
        // so a jump is passed on and a standstill sends nothing. A time before zero is raised to 0
        // instead of being left out.
        NextSendTimeCodeTime = IdleTime + 1;
        FTimecodeSendingLastPlayposition = play;
        const int64_t position = std::max<int64_t>(0, play + offset);
        SendStr(nethelp::TextToAnsi(QStringLiteral("MIDI:mtc-mmc=") + h.PositionToTimeStr(position) +
                                    QLatin1Char('\n')));
    }
}

// ----- sending -----

bool TZRL_LAN_Adapter_Device::SendStr(const QByteArray& Data) {
    if (!FActive || !FAdapter_Client->Connected())
        return false;
    const int sent = FAdapter_Client->Send(Data.constData(), int(Data.size()));
    // A partly taken message counts as a failure and raises no send event. IdleAction relies on
    // this result and treats a ping that was not taken whole as a broken connection.
    const bool all = sent == Data.size();
    if (all && OnAdapter_ClientSend)
        OnAdapter_ClientSend(this, Data);
    return all;
}

int TZRL_LAN_Adapter_Device::Send(const char* Buffer, int BufLength) {
    if (!FActive || !FAdapter_Client->Connected() || !Buffer || BufLength <= 0)
        return 0;
    const int sent = FAdapter_Client->Send(Buffer, BufLength);
    // Raised whatever the client returned, unlike in SendStr. The event shows the data up to the
    // first zero byte: "AB\0C" with length 4 appears as "AB".
    if (OnAdapter_ClientSend)
        OnAdapter_ClientSend(this, QByteArray(Buffer, qstrnlen(Buffer, uint(BufLength))));
    return sent;
}

// ----- settings -----

void TZRL_LAN_Adapter_Device::LoadINISettings() {
    const QString s = SettingsSection();
    // Host and port go in before Active, so that a device switched on by its settings connects to
    // the stored target at once and not to the default first.
    SetAdapterHostIP(GlobalSettings_ReadString(s, QStringLiteral("AdapterHostIP"), AdapterHostIP()));
    SetAdapterPort(GlobalSettings_ReadString(s, QStringLiteral("AdapterPort"), QStringLiteral("5000")));
    SetActive(GlobalSettings_ReadBool(s, QStringLiteral("Active"), FActive));
    FEnableTimecodeReading =
        GlobalSettings_ReadBool(s, QStringLiteral("EnableTimecodeReading"), FEnableTimecodeReading);
    FEnableTimecodeSending =
        GlobalSettings_ReadBool(s, QStringLiteral("EnableTimecodeSending"), FEnableTimecodeSending);
    FEnableTimecodeSendingFullMessage = GlobalSettings_ReadBool(
        s, QStringLiteral("EnableTimecodeSendingFullMessage"), FEnableTimecodeSendingFullMessage);
    FTimeCodePrerollTime =
        GlobalSettings_ReadInteger(s, QStringLiteral("TimeCodePrerollTime"), FTimeCodePrerollTime);
    FTimeCodeTolerancyTime =
        GlobalSettings_ReadInteger(s, QStringLiteral("TimeCodeTolerancyTime"), FTimeCodeTolerancyTime);
    FTimeCodeOffsetTime =
        GlobalSettings_ReadInteger(s, QStringLiteral("TimeCodeOffsetTime"), FTimeCodeOffsetTime);
    FTimeCodeSendOffsetTime =
        GlobalSettings_ReadInteger(s, QStringLiteral("TimeCodeSendOffsetTime"), FTimeCodeSendOffsetTime);
    FEnableFreeTimeCodeReading =
        GlobalSettings_ReadBool(s, QStringLiteral("EnableFreeTimecodeReading"), FEnableFreeTimeCodeReading);
    FFreeTimeCodeBaseString =
        GlobalSettings_ReadString(s, QStringLiteral("FreeTimeCodeBaseString"), FFreeTimeCodeBaseString);
    FFreeTimeCodeFormatString =
        GlobalSettings_ReadString(s, QStringLiteral("FreeTimeCodeFormatString"), FFreeTimeCodeFormatString);
    FFreeTimecode_PreOffset_Hexadecimal = GlobalSettings_ReadBool(
        s, QStringLiteral("FreeTimecode_PreOffset_Hexadecimal"), FFreeTimecode_PreOffset_Hexadecimal);
    // The two offsets are kept as signed 32-bit numbers.
    FFreeTimeCodePreOffset = int32_t(GlobalSettings_ReadInteger(s, QStringLiteral("FreeTimeCodePreOffset"),
                                                                int32_t(FFreeTimeCodePreOffset)));
    FFreeTimeCodeOffset = int32_t(
        GlobalSettings_ReadInteger(s, QStringLiteral("FreeTimeCodeOffset"), int32_t(FFreeTimeCodeOffset)));
    FFreeTimeCodeMultiplicator = float(
        GlobalSettings_ReadFloat(s, QStringLiteral("FreeTimeCodeMultiplicator"), FFreeTimeCodeMultiplicator));
    FFreeTimeCodeAbsorbabilityValue = GlobalSettings_ReadInteger(
        s, QStringLiteral("FreeTimeCodeAbsorbabilityValue"), FFreeTimeCodeAbsorbabilityValue);
    // Goes through the setter because the name alone is not enough: the setter also finds or loads
    // the preset object and assigns it.
    SetInputPresetName(GlobalSettings_ReadString(s, QStringLiteral("InputPresetName"), FInputPresetName));
}

// Writes to the section that LoadINISettings reads, so a setting added in one place needs its
// counterpart in the other. AdapterAddress and AdapterName are not read back there; the
// constructor derives them from the device's address.
void TZRL_LAN_Adapter_Device::SaveINISettings() {
    const QString s = SettingsSection();
    GlobalSettings_WriteInteger(s, QStringLiteral("AdapterAddress"), int(FAdapterAddress));
    GlobalSettings_WriteString(s, QStringLiteral("AdapterName"), FAdapterName);
    GlobalSettings_WriteString(s, QStringLiteral("AdapterHostIP"), AdapterHostIP());
    GlobalSettings_WriteString(s, QStringLiteral("AdapterPort"), AdapterPort());
    GlobalSettings_WriteBool(s, QStringLiteral("Active"), FActive);
    GlobalSettings_WriteBool(s, QStringLiteral("EnableTimecodeReading"), FEnableTimecodeReading);
    GlobalSettings_WriteBool(s, QStringLiteral("EnableTimecodeSending"), FEnableTimecodeSending);
    GlobalSettings_WriteBool(s, QStringLiteral("EnableTimecodeSendingFullMessage"),
                             FEnableTimecodeSendingFullMessage);
    GlobalSettings_WriteInteger(s, QStringLiteral("TimeCodePrerollTime"), FTimeCodePrerollTime);
    GlobalSettings_WriteInteger(s, QStringLiteral("TimeCodeTolerancyTime"), FTimeCodeTolerancyTime);
    GlobalSettings_WriteInteger(s, QStringLiteral("TimeCodeOffsetTime"), FTimeCodeOffsetTime);
    GlobalSettings_WriteInteger(s, QStringLiteral("TimeCodeSendOffsetTime"), FTimeCodeSendOffsetTime);
    GlobalSettings_WriteBool(s, QStringLiteral("EnableFreeTimecodeReading"), FEnableFreeTimeCodeReading);
    GlobalSettings_WriteString(s, QStringLiteral("FreeTimeCodeBaseString"), FFreeTimeCodeBaseString);
    GlobalSettings_WriteString(s, QStringLiteral("FreeTimeCodeFormatString"), FFreeTimeCodeFormatString);
    GlobalSettings_WriteBool(s, QStringLiteral("FreeTimecode_PreOffset_Hexadecimal"),
                             FFreeTimecode_PreOffset_Hexadecimal);
    GlobalSettings_WriteInteger(s, QStringLiteral("FreeTimeCodePreOffset"), int32_t(FFreeTimeCodePreOffset));
    GlobalSettings_WriteInteger(s, QStringLiteral("FreeTimeCodeOffset"), int32_t(FFreeTimeCodeOffset));
    GlobalSettings_WriteFloat(s, QStringLiteral("FreeTimeCodeMultiplicator"), FFreeTimeCodeMultiplicator);
    GlobalSettings_WriteInteger(s, QStringLiteral("FreeTimeCodeAbsorbabilityValue"),
                                FFreeTimeCodeAbsorbabilityValue);
    GlobalSettings_WriteString(s, QStringLiteral("InputPresetName"), FInputPresetName);
}

// ---------------------------------------------------------------------------
// Inputs presets

TZRL_LAN_Adapter_InputsPreset::TZRL_LAN_Adapter_InputsPreset(TZRL_LAN_Adapter_Manager* Manager,
                                                             const QString& aPresetName)
    : FManager(Manager), FPresetName(aPresetName) {}

// Destroying a preset saves it, so its file can be deleted for good only afterwards, as
// DeleteInputPreset does. After a failed load nothing is written, because the inputs in memory
// would replace the file that could not be read.
TZRL_LAN_Adapter_InputsPreset::~TZRL_LAN_Adapter_InputsPreset() {
    if (FLoadFailed)
        return;
    if (!SaveToFile(QString()))
        LogMessage(QStringLiteral("The inputs preset '") + FPresetName + QStringLiteral("' could not be saved to ") +
                       PresetFilePath(FPresetName),
                   true, QStringLiteral("KTR-NET Adapter"), false);
}

// Renames in memory: the next save goes to the new name's file, and a file under the old name
// stays. Devices that use this preset get the name straight into their field, without a preset
// lookup and without their name event.
void TZRL_LAN_Adapter_InputsPreset::SetPresetName(const QString& Value) {
    FPresetName = Value.isEmpty() ? lanadapter::Unnamed : Value;
    if (!FManager)
        return;
    for (int32_t i = 0; i < FManager->AdaptersCount(); ++i) {
        TZRL_LAN_Adapter_Device* d = FManager->GetAdapter(i);
        if (d->Assigned_InputsPreset() == this && !TextEquals(d->InputPresetName(), FPresetName))
            d->FInputPresetName = FPresetName;
    }
}

// Removes from the end and grows with placeholders, so the inputs that remain keep their index. A
// negative count is ignored.
void TZRL_LAN_Adapter_InputsPreset::SetInputsCount(int32_t Value) {
    if (Value < 0)
        return;
    while (InputsCount() > Value)
        DeleteInput(InputsCount() - 1);
    while (InputsCount() < Value)
        AddInput();
}

TZRL_LAN_Adapter_Input* TZRL_LAN_Adapter_InputsPreset::GetInputs(int32_t Index) const {
    return Index >= 0 && Index < InputsCount() ? FInputs[size_t(Index)].get() : nullptr;
}

TZRL_LAN_Adapter_Input* TZRL_LAN_Adapter_InputsPreset::AddInput() {
    auto input = std::make_unique<TZRL_LAN_Adapter_Input>();
    // The number counts from 1: the first input of an empty preset is called "unassigned (1)".
    const QString text =
        QStringLiteral("unassigned (") + QString::number(InputsCount() + 1) + QLatin1Char(')');
    input->OutputCommandName = text;
    input->InputString = text;
    input->OutputCommand = text;
    FInputs.push_back(std::move(input));
    // The preset keeps ownership. The pointer holds until this input is deleted, since a growing
    // list moves the owning pointers and not the inputs.
    return FInputs.back().get();
}

bool TZRL_LAN_Adapter_InputsPreset::DeleteInput(int32_t Nr) {
    if (Nr < 0 || Nr >= InputsCount())
        return false;
    FInputs.erase(FInputs.begin() + Nr);
    return true;
}

// Clears the caller's pointer together with the input, as it would otherwise point to freed
// memory. An input that is not in this preset gives false and leaves the pointer as it is.
bool TZRL_LAN_Adapter_InputsPreset::DeleteInput(TZRL_LAN_Adapter_Input*& Input) {
    for (int32_t i = 0; i < InputsCount(); ++i)
        if (Input && FInputs[size_t(i)].get() == Input) {
            DeleteInput(i);
            Input = nullptr;
            return true;
        }
    return false;
}

void TZRL_LAN_Adapter_InputsPreset::LoadFromPreset(const TZRL_LAN_Adapter_InputsPreset* aPreset) {
    if (!aPreset || aPreset == this)
        return;
    // With equal counts the loop can read the same index in both presets without meeting a null
    // pointer. The inputs are copied by value; the name stays this preset's own.
    SetInputsCount(aPreset->InputsCount());
    for (int32_t i = 0; i < InputsCount(); ++i)
        *GetInputs(i) = *aPreset->GetInputs(i);
}

// The adapter presets folder + the file-name part of Name with its
// extension replaced by the preset extension; a name never leaves the folder.
QString TZRL_LAN_Adapter_InputsPreset::PresetFilePath(const QString& Name) {
    QString file = Name;
    // Example: "..\x/Light.abc" becomes "../x/Light.abc", then "Light.abc", then "Light". A dot at
    // the start does not count as the beginning of an extension. The name ".." is cut to ".",
    // which the check below replaces with the unnamed preset.
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        file.truncate(dot);
    if (file.isEmpty() || file == QLatin1String("."))
        file = lanadapter::Unnamed;
    return QDir(Path_KTRNETAdapter()).filePath(file + QLatin1String(LANAdapterPresetExtension));
}

bool TZRL_LAN_Adapter_InputsPreset::LoadFromFile(const QString& FileName) {
    QString name = FileName;
    // An empty argument means the preset's own name, and a preset without one becomes the unnamed
    // preset. A name passed in selects the file and does not rename the preset.
    if (FPresetName.isEmpty() && name.isEmpty()) {
        FPresetName = lanadapter::Unnamed;
        name = FPresetName;
    } else if (name.isEmpty()) {
        name = FPresetName;
    }
    const QString path = PresetFilePath(name);
    // A missing file counts as success: a new preset has nothing stored yet and stays as it is.
    if (!QFileInfo::exists(path))
        return true;
    TSectionItemDatei f;
    f.SetDateiName(path);
    const bool ok = f.PrepareReading();
    if (!ok) {
        // The preset stays as it was; the operator learns why its inputs
        // are missing, and the file is kept for them to mend.
        FLoadFailed = true;
        LogMessage(QStringLiteral("The inputs preset '") + name + QStringLiteral("' could not be read from ") + path,
                   true, QStringLiteral("KTR-NET Adapter"), false);
    } else {
        FLoadFailed = false;
        // The stored number is limited to 0 to 100000 before inputs are created, so a damaged
        // count cannot make the list grow without bound. A missing count keeps the present one.
        SetInputsCount(int32_t(std::clamp<int64_t>(
            f.ReadInteger(QStringLiteral("Globals"), QStringLiteral("InputsCount"), InputsCount()), 0,
            lanadapter::MaxStoredInputs)));
        for (int32_t i = 0; i < InputsCount(); ++i) {
            TZRL_LAN_Adapter_Input* in = GetInputs(i);
            const QString section = QStringLiteral("Input_") + QString::number(i);
            in->OutputCommandName =
                f.ReadString(section, QStringLiteral("OutputCommandName"), in->OutputCommandName);
            // Recorded input strings hold several lines: kept in the section
            // file's escaped form.
            in->InputString = f.ReadText(section, QStringLiteral("InputString"), in->InputString);
            in->OutputCommand = f.ReadString(section, QStringLiteral("OutputCommand"), in->OutputCommand);
        }
    }
    f.ResetMode();
    return ok;
}

bool TZRL_LAN_Adapter_InputsPreset::SaveToFile(const QString& FileName) {
    if (FPresetName.isEmpty() && FileName.isEmpty())
        FPresetName = lanadapter::Unnamed;
    // Unlike in LoadFromFile, a name given here renames the preset first, so later saves and the
    // devices that use it follow.
    if (!FileName.isEmpty())
        SetPresetName(FileName);
    QDir().mkpath(Path_KTRNETAdapter());
    TSectionItemDatei f;
    f.SetDateiName(PresetFilePath(FPresetName));
    bool ok = false;
    if (f.PrepareWriting()) {
        f.WriteInteger(QStringLiteral("Globals"), QStringLiteral("InputsCount"), InputsCount());
        for (int32_t i = 0; i < InputsCount(); ++i) {
            const TZRL_LAN_Adapter_Input* in = GetInputs(i);
            const QString section = QStringLiteral("Input_") + QString::number(i);
            f.WriteString(section, QStringLiteral("OutputCommandName"), in->OutputCommandName);
            f.WriteText(section, QStringLiteral("InputString"), in->InputString);
            f.WriteString(section, QStringLiteral("OutputCommand"), in->OutputCommand);
        }
        f.ResetMode();
        // Opening the file for writing is not yet a success: the result is asked for after
        // ResetMode has ended the writing.
        ok = f.LastSaveSucceeded();
    }
    f.ResetMode();
    // The file now holds what is in memory, so the destructor may save again after an earlier
    // failed load.
    if (ok)
        FLoadFailed = false;
    return ok;
}

// Adds the line to the device's current input and runs the first input that equals either the
// collected text or this line alone. An input recorded from two lines thus runs when the second
// arrives, while a one-line input runs whatever was collected before it.
bool TZRL_LAN_Adapter_InputsPreset::ProcessInputData(TZRL_LAN_Adapter_Device* Device, const QString& Data) {
    if (!Device)
        return false;
    QString& current = Device->CurrentInputString();
    if (Data.isEmpty()) {
        current.clear();
        return false;
    }
    current += Data;
    // Both stripped copies are taken before the time code check, because that may clear the
    // collected text. A time code line that was not processed can still match an input this way.
    const QString strippedData = StripLineBreaks(Data, true);
    const QString strippedCurrent = StripLineBreaks(current, true);
    if (ProcessTimeCodeData(Device, current))
        return true;
    for (int32_t i = 0; i < InputsCount(); ++i) {
        const TZRL_LAN_Adapter_Input* in = GetInputs(i);
        const QString wanted = StripLineBreaks(in->InputString, true);
        // An input string with fewer than two characters after stripping is skipped, so an empty
        // one does not act as a rule.
        if (wanted.size() < 2 || (!TextEquals(wanted, strippedCurrent) && !TextEquals(wanted, strippedData)))
            continue;
        // The command may change this preset: take the text first.
        const QString command = in->OutputCommand;
        bool repeatable = false;
        LANAdapterHooks().ExecuteCommand(command, &repeatable);
        // Has to come before the clear below, since current refers to the device's own string. The
        // text kept here is what ProcessInputLine compares repeats with; a repeatable command
        // leaves it empty.
        Device->LastProcessedInputString() = repeatable ? QString() : current;
        current.clear();
        return true;
    }
    return false;
}

bool TZRL_LAN_Adapter_InputsPreset::ProcessTimeCodeData(TZRL_LAN_Adapter_Device* Device, QString& Text) {
    TLANAdapterHooks& h = LANAdapterHooks();
    const bool hasLineEnd = Text.contains(QLatin1Char('\n'));
    const QString base = Device->FreeTimeCodeBaseString();
    if (Device->EnableFreeTimeCodeReading() && !base.isEmpty() && hasLineEnd && Text.contains(base)) {
        const QString taken = Text.mid(Text.indexOf(base) + base.size(), 100);
        const QString format = Device->FreeTimeCodeFormatString();
        QString digits;
        // Without a format the digits run up to the line end. With one, "H" picks the character at
        // the same place: format "HH-HH" and text "01-2F" give "012F", read as hexadecimal 303.
        if (format.isEmpty()) {
            digits = taken;
            const qsizetype end = digits.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
            if (end >= 0)
                digits.truncate(end);
        } else {
            for (qsizetype i = 0; i < format.size() && i < taken.size(); ++i)
                if (format.at(i) == QLatin1Char('H'))
                    digits += taken.at(i);
        }
        bool ok = false;
        const int64_t value = digits.toLongLong(&ok, 16);
        // Text that is not hexadecimal or does not fit 64 bits ends the call here; the markers
        // below are not tried for it.
        if (!ok || digits.isEmpty())
            return false;
        Device->SetFreeTimeCodeIncomingTimePosition(value);
        try {
            return h.ProcessFreeTimeCode(value, *Device, false);
        } catch (const std::exception&) {
            return false;
        }
    }
    // Neither marker contains the other, so they are not mistaken for each other. The flag beside
    // each reaches the hook as SetPositionOnly.
    for (const auto& [marker, positionOnly] : {std::pair{":mtc=", false}, std::pair{":mtc-mmc=", true}}) {
        const qsizetype at = Text.indexOf(QLatin1String(marker));
        if (at < 0 || !hasLineEnd)
            continue;
        bool result = false;
        TZRL_LAN_Adapter_Manager* m = Device->Assigned_LAN_Adapter_Manager();
        // Reading needs the device's own switch and, where there is a manager, its permission for
        // this address. Otherwise the time is not evaluated and the info text says so.
        if (Device->EnableTimeCodeReading() &&
            (!m || m->GetTimeCodeAllowedForAddress(int32_t(Device->Address())))) {
            QString time = Text.mid(at + qsizetype(qstrlen(marker)), 100);
            time.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            try {
                // The blanks of the line end are not part of the time.
                result = h.ProcessTimeCode(h.TimeStrToPosition(time.trimmed()), *Device, positionOnly);
            } catch (const std::exception&) {
                result = false;
            }
        } else {
            Device->SetTimeCodeInfoStr(QStringLiteral("timecode ignored..."));
        }
        // Cleared whether or not the time was used, so that a stream of time code lines does not
        // pile up in the collected input.
        Text.clear();
        return result;
    }
    Device->SetTimeCodeInfoStr(QStringLiteral("no timecode..."));
    return false;
}

// ---------------------------------------------------------------------------
// The manager

TZRL_LAN_Adapter_Manager::TZRL_LAN_Adapter_Manager() {
    // When Initialize_ZRL_LAN_Adapter_Manager creates the manager, GetLANAdapterManager still
    // returns nullptr during this call. The devices built here therefore get the manager passed as
    // a pointer.
    LoadINISettings();
}

TZRL_LAN_Adapter_Manager::~TZRL_LAN_Adapter_Manager() {
    // The count is written while the list is still full. Devices go before presets because they
    // hold plain pointers to them; their destructors save the settings, those of the presets the
    // files.
    SaveINISettings();
    while (!FAdapters.empty())
        FAdapters.pop_back();
    while (!FInputPresets.empty())
        FInputPresets.pop_back();
}

void TZRL_LAN_Adapter_Manager::LoadINISettings() {
    SetAdaptersCount(GlobalSettings_ReadInteger(QLatin1String(LANAdapterSettingsSection),
                                                QStringLiteral("AdapterCount"), 1));
}

void TZRL_LAN_Adapter_Manager::SaveINISettings() {
    GlobalSettings_WriteInteger(QLatin1String(LANAdapterSettingsSection), QStringLiteral("AdapterCount"),
                                AdaptersCount());
}

void TZRL_LAN_Adapter_Manager::IdleAction(QObject* Sender, int64_t IdleTime) {
    try {
        // Uses an index and reads the size anew each round, since an adapter added during the pass
        // would invalidate an iterator.
        for (size_t i = 0; i < FAdapters.size(); ++i)
            FAdapters[i]->IdleAction(Sender, IdleTime);
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("TZRL_LAN_Adapter_Manager.IdleAction exception: ") +
                  QString::fromUtf8(e.what()));
    }
}

TZRL_LAN_Adapter_Device* TZRL_LAN_Adapter_Manager::AddAdapter() {
    // The present size becomes the address, so address and index agree; RemoveAdapter keeps that
    // by taking the last device. The device is not in the list yet while its constructor loads its
    // settings.
    FAdapters.push_back(std::make_unique<TZRL_LAN_Adapter_Device>(uint32_t(FAdapters.size()), this));
    return FAdapters.back().get();
}

bool TZRL_LAN_Adapter_Manager::RemoveAdapter() {
    if (FAdapters.empty())
        return false;
    FAdapters.pop_back();
    return true;
}

void TZRL_LAN_Adapter_Manager::SetAdaptersCount(int32_t Value) {
    // Zero and negative counts become 1, so this path always leaves one adapter.
    Value = std::max(Value, 1);
    while (AdaptersCount() > Value)
        RemoveAdapter();
    while (AdaptersCount() < Value)
        AddAdapter();
}

TZRL_LAN_Adapter_Device* TZRL_LAN_Adapter_Manager::GetAdapter(int32_t Index) const {
    return Index >= 0 && Index < AdaptersCount() ? FAdapters[size_t(Index)].get() : nullptr;
}

// Enters the list under the unnamed name. Callers set the real name before they load, as
// LoadFromFile with an empty argument reads the file of the present name.
TZRL_LAN_Adapter_InputsPreset* TZRL_LAN_Adapter_Manager::AddInputPreset() {
    FInputPresets.push_back(std::make_unique<TZRL_LAN_Adapter_InputsPreset>(this, lanadapter::Unnamed));
    return FInputPresets.back().get();
}

TZRL_LAN_Adapter_InputsPreset* TZRL_LAN_Adapter_Manager::GetInputPreset(int32_t Index) const {
    return Index >= 0 && Index < InputPresetsCount() ? FInputPresets[size_t(Index)].get() : nullptr;
}

TZRL_LAN_Adapter_InputsPreset* TZRL_LAN_Adapter_Manager::FindLoaded(const QString& Name) const {
    for (const auto& p : FInputPresets)
        if (TextEquals(p->PresetName(), Name))
            return p.get();
    return nullptr;
}

TZRL_LAN_Adapter_InputsPreset*
TZRL_LAN_Adapter_Manager::FindOrAddInputPreset(const QString& PresetName,
                                               TZRL_LAN_Adapter_InputsPreset* OnNewPresetLoadFromThisPreset) {
    const QString name = PresetName.isEmpty() ? lanadapter::Unnamed : PresetName;
    if (TZRL_LAN_Adapter_InputsPreset* p = FindLoaded(name))
        return p;
    // One lookup of a name not loaded loads every preset file of the folder.
    const QString ext = QLatin1String(LANAdapterPresetExtension);
    TFindFile finder;
    finder.SetDirectory(Path_KTRNETAdapter());
    finder.SetFilter(QLatin1Char('*') + ext);
    finder.SetRecurse(false);
    finder.Execute();
    TZRL_LAN_Adapter_InputsPreset* result = nullptr;
    for (const QString& file : finder.FileList()) {
        QString fileName = QFileInfo(file).fileName();
        // Checked here as well because chop removes the length of the extension without looking at
        // the text.
        if (!fileName.endsWith(ext, Qt::CaseInsensitive))
            continue;
        fileName.chop(ext.size());
        // A preset that is loaded already is not read again, which would replace inputs changed in
        // memory but not saved yet.
        TZRL_LAN_Adapter_InputsPreset* p = FindLoaded(fileName);
        if (!p) {
            p = AddInputPreset();
            p->SetPresetName(fileName);
            p->LoadFromFile(QString());
        }
        if (!result && TextEquals(fileName, name))
            result = p;
    }
    if (!result) {
        // No file has the name either, so a new preset is made, from the template if there is one.
        // Its file is written when the preset is saved, at the latest by its destructor.
        result = AddInputPreset();
        result->SetPresetName(name);
        if (OnNewPresetLoadFromThisPreset)
            result->LoadFromPreset(OnNewPresetLoadFromThisPreset);
        else
            result->LoadFromFile(QString());
    }
    return result;
}

bool TZRL_LAN_Adapter_Manager::DeleteInputPreset(const QString& PresetName) {
    for (size_t i = 0; i < FInputPresets.size(); ++i) {
        TZRL_LAN_Adapter_InputsPreset* preset = FInputPresets[i].get();
        if (!TextEquals(preset->PresetName(), PresetName))
            continue;
        const int answer = KTRMessageBox(
            QStringLiteral("Really delete Input-Preset [") + PresetName + QStringLiteral("]?"),
            QStringLiteral("Confirm delete"), MB_YESNO | MB_ICONQUESTION | MessageBoxSafeAnswer(IDNO), 20000);
        // Without a yes the search goes on and normally ends with false, leaving preset and file
        // untouched.
        if (answer != IDYES)
            continue;
        int users = 0;
        for (const auto& d : FAdapters)
            if (TextEquals(d->InputPresetName(), PresetName))
                ++users;
        // A single user does not prevent the deletion, as that device is moved to the unnamed
        // preset below. With two or more nothing is deleted.
        if (users >= 2) {
            KTRMessageBox(
                QStringLiteral("Input-Preset [") + PresetName +
                    QStringLiteral("] could not be deleted because it´s in use by other adapter(s)..."),
                QStringLiteral("Information"), MB_OK | MB_ICONINFORMATION, 20000);
            return false;
        }
        // The devices let go of the preset before it is freed.
        std::vector<TZRL_LAN_Adapter_Device*> users_of;
        for (const auto& d : FAdapters)
            if (d->Assigned_InputsPreset() == preset) {
                d->SetAssigned_InputsPreset(nullptr);
                users_of.push_back(d.get());
            }
        // Worked out while the preset still exists, since its name goes with it.
        const QString file = TZRL_LAN_Adapter_InputsPreset::PresetFilePath(preset->PresetName());
        std::unique_ptr<TZRL_LAN_Adapter_InputsPreset> owned = std::move(FInputPresets[i]);
        FInputPresets.erase(FInputPresets.begin() + std::ptrdiff_t(i));
        // Must come before the file is removed: the destructor saves the preset once more and
        // would bring back a file deleted earlier.
        owned.reset();
        if (QFileInfo::exists(file))
            QFile::remove(file);
        for (TZRL_LAN_Adapter_Device* d : users_of) {
            // Cleared first because SetInputPresetName returns early for a name already set. If
            // the deleted preset was the unnamed one, the device would otherwise be left without a
            // preset.
            d->FInputPresetName.clear();
            d->SetInputPresetName(lanadapter::Unnamed);
        }
        return true;
    }
    return false;
}

// -1 means that no address has claimed the time code, and then every address is allowed.
bool TZRL_LAN_Adapter_Manager::GetTimeCodeAllowedForAddress(int32_t Index) const {
    return FTimecodeActiveAddress == -1 || FTimecodeActiveAddress == Index;
}

// The first claim wins: while 2 holds it, a claim by 3 changes nothing. Passing false releases the
// claim, whichever index is given.
void TZRL_LAN_Adapter_Manager::SetTimeCodeAllowedForAddress(int32_t Index, bool Value) {
    if (!Value)
        FTimecodeActiveAddress = -1;
    else if (FTimecodeActiveAddress == -1)
        FTimecodeActiveAddress = Index;
}

// Returns nullptr before initialization, after finalization and when StartupManager_Enter refused
// the start, so callers have to check the result.
TZRL_LAN_Adapter_Manager* GetLANAdapterManager() {
    return lanadapter::Manager.get();
}

void Initialize_ZRL_LAN_Adapter_Manager() {
    if (StartupManager_Enter(QStringLiteral("KTR_LAN_Adapter_Manager")))
        lanadapter::Manager = std::make_unique<TZRL_LAN_Adapter_Manager>();
}

void Finalize_ZRL_LAN_Adapter_Manager() {
    // The manager is destroyed before the leave call because its destructor still saves settings
    // and presets. GetLANAdapterManager already returns nullptr while that destructor runs, as
    // reset clears the pointer first.
    lanadapter::Manager.reset();
    StartupManager_Leave(QStringLiteral("KTR_LAN_Adapter_Manager"));
}

} // namespace marlith
