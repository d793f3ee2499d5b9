#pragma once

// LAN adapter boxes: small network boxes that report what happens on their
// inputs (digital pins, infrared, MIDI notes and timecode, a serial port, DMX
// channel scans, their own scheduler) as lines of text over one TCP
// connection and take text lines back.
//
// One TZRL_LAN_Adapter_Device per box owns the client socket, supervises the
// connection (greeting check, a ping every ten seconds, reconnecting after
// errors and time-outs) and dispatches every received line: input events go
// through the assigned inputs preset, which maps a known input string to
// remote commands; timecode goes to the media manager; any other line runs as
// a remote-command text. The adapter manager owns the devices and the library
// of inputs presets (one file per preset in the adapter presets folder).
//
// Everything runs on the main thread: socket events arrive on its event loop
// and the main window's idle pass calls IdleAction. Nothing here waits.

#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "network/links/SimpleTCP.h"
#include "network/links/TextLineCollector.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace marlith {

class TZRL_LAN_Adapter_Manager;
class TZRL_LAN_Adapter_InputsPreset;

// What the adapters need of the remote-command interpreter and the main
// window. The defaults run nothing: until the interpreter installs its own,
// lines that are no input events are not executed.
class TLANAdapterHooks {
public:
    virtual ~TLANAdapterHooks() = default;
    // Runs Text as a remote command of a LAN adapter (the interpreter's rules
    // for that front end apply); true when a known command ran. Repeatable is
    // set when the command may run again at once.
    virtual bool ExecuteCommand(const QString& /*Text*/, bool* /*Repeatable*/) { return false; }
    // True while the program is starting or closing: received data is dropped.
    virtual bool ProgramNotRunning() { return false; }
    // The media manager's side of timecode (defaults: the program's media
    // manager; false, stopped and 0 without one).
    virtual bool ProcessTimeCode(int64_t Position, TMediaTimeCodeDevice& Device, bool SetPositionOnly);
    virtual bool ProcessFreeTimeCode(int64_t Value, TMediaTimeCodeDevice& Device, bool SetPositionOnly);
    virtual bool IsPlaying();
    virtual int64_t PlayPosition();
    // Timecode texts: hours without leading zeros, ":mm:ss.mmm".
    virtual int64_t TimeStrToPosition(const QString& Text);
    virtual QString PositionToTimeStr(int64_t Position);
};
// nullptr restores the defaults; the hooks stay the caller's.
void SetLANAdapterHooks(TLANAdapterHooks* Hooks);
TLANAdapterHooks& LANAdapterHooks();

inline constexpr const char* LANAdapterSettingsSection = "KTR_LAN_Adapter_Settings";
inline constexpr const char* LANAdapterUnnamedPreset = "unnamed preset";
inline constexpr const char* LANAdapterPresetExtension = ".KTR_LANAdapterInputPreset";

// The fixed lines of the box: the greeting it sends first on a connection
// (36 bytes), its presence query (12) and this program's presence answer (11).
inline constexpr const char* LANAdapterGreeting = "KTR_LAN_Adapter:Input-Server-Client\n";
inline constexpr const char* LANAdapterPresenceQuery = "KTR_Client?\n";
inline constexpr const char* LANAdapterPresenceAnswer = "KTR_Client\n";
inline constexpr const char* LANAdapterPing = "KTR_LAN_Adapter:OK?\n";

using TZRL_LAN_Adapter_ReadStringEvent = std::function<void(QObject* Sender, const QByteArray& Data)>;
using TZRL_LAN_Adapter_SendStringEvent = std::function<void(QObject* Sender, const QByteArray& Data)>;
using TSimpleTCPHintOutputEvent = std::function<void(QObject* Sender, const QString& HintMsg)>;
using TZRL_LAN_Adapter_NotifyEvent = std::function<void(QObject* Sender)>;

class TZRL_LAN_Adapter_Device : public QObject, public TMediaTimeCodeDevice {
public:
    // How long a fresh connection waits for the box's greeting.
    static constexpr int64_t GreetingWaitMS = 100;

    TZRL_LAN_Adapter_Device(uint32_t Address, TZRL_LAN_Adapter_Manager* LAN_Adapter_Manager);
    ~TZRL_LAN_Adapter_Device() override;

    // Restarts the connection (with the greeting check when active); whether
    // the socket reads connected afterwards.
    bool Initialize();
    void Reset();
    // Connection supervision and timecode duties; IdleTime: program clock, ms.
    void IdleAction(QObject* Sender, int64_t IdleTime);
    bool SendStr(const QByteArray& Data);
    int Send(const char* Buffer, int BufLength);
    static bool IsSystemInput(const QByteArray& Data);
    void HintOutput(const QString& HintMsg);
    void LoadINISettings();
    void SaveINISettings();
    // Dispatch of one received line (ending in a line feed); true when the
    // device consumed it.
    bool ProcessInputLine(const QString& Line);

    uint32_t Address() const { return FAddress; }
    TZRL_LAN_Adapter_Manager* Assigned_LAN_Adapter_Manager() const { return FAssigned_LAN_Adapter_Manager; }
    TSimpleTCPClient* Adapter_Client() const { return FAdapter_Client.get(); }
    bool DisconnectedCausedByTimeout() const { return FDisconnectedCausedByTimeout; }
    int LastSocketErrorCode() const { return FAdapter_Client->LastSocketErrorCode(); }
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    bool Connected() const { return FAdapter_Client->Connected(); }
    void SetConnected(bool Value);
    bool Editing() const { return FEditing; }
    void SetEditing(bool Value) { FEditing = Value; }
    bool IdleActionAllowed() const { return FIdleActionAllowed; }
    void SetIdleActionAllowed(bool Value) { FIdleActionAllowed = Value; }
    int64_t ConnectionCheckedTime() const { return FConnectionCheckedTime; }
    void SetConnectionCheckedTime(int64_t Value) { FConnectionCheckedTime = Value; }

    QString AdapterHostIP() const { return FAdapter_Client->Host(); }
    void SetAdapterHostIP(const QString& Value);
    QString AdapterPort() const { return QString::number(FAdapter_Client->Port()); }
    void SetAdapterPort(const QString& Value);
    uint32_t AdapterAddress() const { return FAdapterAddress; }
    void SetAdapterAddress(uint32_t Value);
    QString AdapterName() const { return FAdapterName; }

    QString InputPresetName() const { return FInputPresetName; }
    void SetInputPresetName(const QString& Value);
    TZRL_LAN_Adapter_InputsPreset* Assigned_InputsPreset() const { return FAssigned_InputsPreset; }
    void SetAssigned_InputsPreset(TZRL_LAN_Adapter_InputsPreset* Value) { FAssigned_InputsPreset = Value; }

    bool EnableTimeCodeReading() const { return FEnableTimecodeReading; }
    void SetEnableTimeCodeReading(bool Value);
    bool EnableTimeCodeSending() const { return FEnableTimecodeSending; }
    void SetEnableTimeCodeSending(bool Value);
    bool EnableTimecodeSendingFullMessage() const { return FEnableTimecodeSendingFullMessage; }
    void SetEnableTimecodeSendingFullMessage(bool Value) { FEnableTimecodeSendingFullMessage = Value; }
    QString TimeCodeInfoStr() const { return FTimeCodeInfoStr; }
    int32_t TimeCodePrerollTime() const override { return FTimeCodePrerollTime; }
    void SetTimeCodePrerollTime(int32_t Value);
    int32_t TimeCodeTolerancyTime() const override { return FTimeCodeTolerancyTime; }
    void SetTimeCodeTolerancyTime(int32_t Value);
    int32_t TimeCodeOffsetTime() const override { return FTimeCodeOffsetTime; }
    void SetTimeCodeOffsetTime(int32_t Value);
    int32_t TimeCodeSendOffsetTime() const { return FTimeCodeSendOffsetTime; }
    void SetTimeCodeSendOffsetTime(int32_t Value);
    bool EnableFreeTimeCodeReading() const { return FEnableFreeTimeCodeReading; }
    void SetEnableFreeTimeCodeReading(bool Value) { FEnableFreeTimeCodeReading = Value; }
    QString FreeTimeCodeBaseString() const { return FFreeTimeCodeBaseString; }
    void SetFreeTimeCodeBaseString(const QString& Value) { FFreeTimeCodeBaseString = Value; }
    QString FreeTimeCodeFormatString() const { return FFreeTimeCodeFormatString; }
    void SetFreeTimeCodeFormatString(const QString& Value) { FFreeTimeCodeFormatString = Value; }
    bool FreeTimecode_PreOffset_Hexadecimal() const { return FFreeTimecode_PreOffset_Hexadecimal; }
    void SetFreeTimecode_PreOffset_Hexadecimal(bool Value) { FFreeTimecode_PreOffset_Hexadecimal = Value; }
    int64_t FreeTimeCodePreOffset() const override { return FFreeTimeCodePreOffset; }
    void SetFreeTimeCodePreOffset(int64_t Value) { FFreeTimeCodePreOffset = Value; }
    int64_t FreeTimeCodeOffset() const override { return FFreeTimeCodeOffset; }
    void SetFreeTimeCodeOffset(int64_t Value) { FFreeTimeCodeOffset = Value; }
    float FreeTimeCodeMultiplicator() const override { return FFreeTimeCodeMultiplicator; }
    void SetFreeTimeCodeMultiplicator(float Value) { FFreeTimeCodeMultiplicator = Value; }
    int32_t FreeTimeCodeAbsorbabilityValue() const override { return FFreeTimeCodeAbsorbabilityValue; }
    void SetFreeTimeCodeAbsorbabilityValue(int32_t Value) { FFreeTimeCodeAbsorbabilityValue = Value; }
    QString FreeTimeCodeInfoStr() const { return FFreeTimeCodeInfoStr; }
    int64_t FreeTimeCodeIncomingTimePosition() const { return FFreeTimeCodeIncomingTimePosition; }
    void SetFreeTimeCodeIncomingTimePosition(int64_t Value) { FFreeTimeCodeIncomingTimePosition = Value; }
    void SetTimeCodeInfoStr(const QString& Text) override { FTimeCodeInfoStr = Text; }
    void SetFreeTimeCodeInfoStr(const QString& Text) override { FFreeTimeCodeInfoStr = Text; }

    // Input matching state (used by the inputs preset).
    QString& CurrentInputString() { return FCurrentInputString; }
    QString& LastProcessedInputString() { return FLastProcessedInputString; }

    // The clock of the error handler and the greeting wait (program clock, ms).
    std::function<int64_t()> Clock;

    TZRL_LAN_Adapter_NotifyEvent OnInputPresetNameChanged;
    TZRL_LAN_Adapter_NotifyEvent OnAdapter_ClientConnected;
    TZRL_LAN_Adapter_NotifyEvent OnAdapter_ClientDisconnected;
    TZRL_LAN_Adapter_ReadStringEvent OnAdapter_ClientRead;
    TZRL_LAN_Adapter_SendStringEvent OnAdapter_ClientSend;
    TSimpleTCPErrorEvent OnAdapter_ClientError;
    TSimpleTCPHintOutputEvent OnAdapter_ClientHintOutput;

    // The socket's handlers.
    void Adapter_ClientConnected();
    void Adapter_ClientDisconnected();
    void Adapter_ClientRead(const QByteArray& Data);
    void Adapter_ClientError(TSocket Socket, int ErrorCode, const QString& ErrorMsg);

private:
    friend class TZRL_LAN_Adapter_InputsPreset;
    friend class TZRL_LAN_Adapter_Manager;
    void DispatchLines(const QByteArray& Data);
    void ReleaseRule(const QString& Line);
    void Disconnect(const QString& Hint, int64_t Now, int64_t WaitMS);
    void TimecodeDuties(int64_t IdleTime);
    QString SettingsSection() const;

    uint32_t FAddress;
    std::unique_ptr<TSimpleTCPClient> FAdapter_Client;
    TZRL_LAN_Adapter_Manager* FAssigned_LAN_Adapter_Manager;
    TZRL_LAN_Adapter_InputsPreset* FAssigned_InputsPreset = nullptr;
    bool FEditing = false;
    bool FIdleActionAllowed = true;
    bool FDisconnectedCausedByTimeout = false;
    int64_t FLastIdleTime = 0;
    int64_t NextCheckConnectionTime = 0;
    int64_t FConnectionCheckedTime = 0;
    int64_t NextTime_ResetLastInputString = 0;
    uint32_t FAdapterAddress = 0;
    QString FAdapterName;
    bool FActive = false;
    QString FLastProcessedInputString;
    QString FCurrentInputString;
    // Received text waiting for its line end (bounded).
    TTextLineCollector FLines;
    // A new connection waits for the box's greeting before any line runs.
    bool FGreetingPending = false;
    int64_t FGreetingDeadline = 0;
    QByteArray FGreetingBytes;
    QString FInputPresetName;
    bool FEnableTimecodeReading = false;
    QString FTimeCodeInfoStr;
    int32_t FTimeCodePrerollTime = 0;
    int32_t FTimeCodeTolerancyTime = 500;
    int32_t FTimeCodeOffsetTime = 0;
    bool FTimeCodeSendedRequestTimecodeAction = false;
    bool FEnableTimecodeSendingFullMessage = true;
    bool FEnableTimecodeSending = false;
    int64_t FTimecodeSendingLastPlayposition = -1;
    int64_t NextSendTimeCodeTime = 0;
    int32_t FTimeCodeSendOffsetTime = 0;
    bool FEnableFreeTimeCodeReading = false;
    QString FFreeTimeCodeBaseString;
    QString FFreeTimeCodeFormatString;
    int64_t FFreeTimeCodePreOffset = 0;
    int64_t FFreeTimeCodeOffset = 0;
    float FFreeTimeCodeMultiplicator = 0.0f;
    QString FFreeTimeCodeInfoStr;
    int32_t FFreeTimeCodeAbsorbabilityValue = 1;
    int64_t FFreeTimeCodeIncomingTimePosition = 0;
    bool FFreeTimecode_PreOffset_Hexadecimal = false;
};

// One input of a preset: the text the box reports and the remote command it
// runs.
class TZRL_LAN_Adapter_Input {
public:
    QString OutputCommandName;
    QString InputString;
    QString OutputCommand;
};

class TZRL_LAN_Adapter_InputsPreset {
public:
    TZRL_LAN_Adapter_InputsPreset(TZRL_LAN_Adapter_Manager* Manager, const QString& aPresetName);
    // Writes the preset's file, unless the file could not be read: the
    // operator's file is never replaced by what is left of it.
    ~TZRL_LAN_Adapter_InputsPreset();
    TZRL_LAN_Adapter_InputsPreset(const TZRL_LAN_Adapter_InputsPreset&) = delete;
    TZRL_LAN_Adapter_InputsPreset& operator=(const TZRL_LAN_Adapter_InputsPreset&) = delete;

    QString PresetName() const { return FPresetName; }
    // "unnamed preset" when empty; devices that use this preset take the
    // new name.
    void SetPresetName(const QString& Value);
    int32_t InputsCount() const { return int32_t(FInputs.size()); }
    void SetInputsCount(int32_t Value);
    TZRL_LAN_Adapter_Input* GetInputs(int32_t Index) const;
    TZRL_LAN_Adapter_Input* AddInput();
    bool DeleteInput(int32_t Nr);
    bool DeleteInput(TZRL_LAN_Adapter_Input*& Input);
    void LoadFromPreset(const TZRL_LAN_Adapter_InputsPreset* aPreset);
    // False (and told in the log) when the file is there but could not be
    // read; the preset keeps what it had.
    bool LoadFromFile(const QString& FileName);
    bool LoadFailed() const { return FLoadFailed; }
    // Saves under FileName (the preset's name when empty); false when the
    // file could not be written.
    bool SaveToFile(const QString& FileName);
    // The file of a preset name in the adapter presets folder.
    static QString PresetFilePath(const QString& Name);

    bool ProcessInputData(TZRL_LAN_Adapter_Device* Device, const QString& Data);
    bool ProcessTimeCodeData(TZRL_LAN_Adapter_Device* Device, QString& Text);

private:
    TZRL_LAN_Adapter_Manager* FManager;
    QString FPresetName;
    std::vector<std::unique_ptr<TZRL_LAN_Adapter_Input>> FInputs;
    // The file could not be read and nothing was saved since.
    bool FLoadFailed = false;
};

class TZRL_LAN_Adapter_Manager {
public:
    TZRL_LAN_Adapter_Manager();
    ~TZRL_LAN_Adapter_Manager();
    TZRL_LAN_Adapter_Manager(const TZRL_LAN_Adapter_Manager&) = delete;
    TZRL_LAN_Adapter_Manager& operator=(const TZRL_LAN_Adapter_Manager&) = delete;

    void LoadINISettings();
    void SaveINISettings();
    void IdleAction(QObject* Sender, int64_t IdleTime);
    TZRL_LAN_Adapter_Device* AddAdapter();
    bool RemoveAdapter();
    int32_t AdaptersCount() const { return int32_t(FAdapters.size()); }
    void SetAdaptersCount(int32_t Value);
    TZRL_LAN_Adapter_Device* GetAdapter(int32_t Index) const;
    TZRL_LAN_Adapter_Device* Adapter(int32_t Index) const { return GetAdapter(Index); }

    TZRL_LAN_Adapter_InputsPreset* AddInputPreset();
    TZRL_LAN_Adapter_InputsPreset*
    FindOrAddInputPreset(const QString& PresetName,
                         TZRL_LAN_Adapter_InputsPreset* OnNewPresetLoadFromThisPreset);
    bool DeleteInputPreset(const QString& PresetName);
    int32_t InputPresetsCount() const { return int32_t(FInputPresets.size()); }
    TZRL_LAN_Adapter_InputsPreset* GetInputPreset(int32_t Index) const;
    TZRL_LAN_Adapter_InputsPreset* InputPreset(int32_t Index) const { return GetInputPreset(Index); }

    bool GetTimeCodeAllowedForAddress(int32_t Index) const;
    void SetTimeCodeAllowedForAddress(int32_t Index, bool Value);

private:
    TZRL_LAN_Adapter_InputsPreset* FindLoaded(const QString& Name) const;

    std::vector<std::unique_ptr<TZRL_LAN_Adapter_Device>> FAdapters;
    std::vector<std::unique_ptr<TZRL_LAN_Adapter_InputsPreset>> FInputPresets;
    int32_t FTimecodeActiveAddress = -1;
};

// The program's manager (first instance only); nullptr before start-up.
TZRL_LAN_Adapter_Manager* GetLANAdapterManager();
void Initialize_ZRL_LAN_Adapter_Manager();
void Finalize_ZRL_LAN_Adapter_Manager();

} // namespace marlith
