#pragma once

// One serial port ("COM" and its number) for the device managers: opening
// and closing, the line settings, reads and writes with their time-outs, the
// diagnostic texts and the failure reports. A port number stands for a device
// path in the global settings (section "RS232Ports", key "COM" + number;
// without a key COM1 is /dev/ttyS0, COM2 /dev/ttyS1 ...). A virtual port
// accepts every setting and never touches a device.
//
// The port is opened and set up through QSerialPort; the bytes go through
// its descriptor directly, each transfer bounded by poll(), so that any
// thread (the output threads) may write while another reads, and no call
// waits longer than its time-out.

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QSerialPort;

namespace marlith {

// The device path of a port number: the global settings' entry, else the
// system's n-th serial port. Empty for numbers of 0 or less.
QString RS232DevicePathForComNr(int32_t ComNr);
// Sets (or, with an empty Path, removes) the entry of a port number.
void SetRS232DevicePathForComNr(int32_t ComNr, const QString& Path);

// The line error flags the failure texts name, with the codes the
// diagnostic texts have always used.
enum : uint32_t { CE_RXOVER = 1, CE_OVERRUN = 2, CE_RXPARITY = 4, CE_FRAME = 8, CE_BREAK = 16 };

struct TRS232QueueState {
    uint32_t cbInQue = 0;
    uint32_t cbOutQue = 0;
};

// The line settings as the settings text shows them.
struct TRS232CommState {
    uint32_t BaudRate = 0;
    uint32_t Flags = 0;
    uint32_t XonLim = 0;
    uint32_t XoffLim = 0;
    uint32_t ByteSize = 0;
    uint32_t Parity = 0;
    uint32_t StopBits = 0;
    uint32_t XonChar = 0;
    uint32_t XoffChar = 0;
    uint32_t ErrorChar = 0;
    uint32_t EofChar = 0;
    uint32_t EvtChar = 0;
};
struct TRS232CommTimeOuts {
    uint32_t ReadIntervalTimeout = 20;
    uint32_t ReadTotalTimeoutMultiplier = 5;
    uint32_t ReadTotalTimeoutConstant = 20;
    uint32_t WriteTotalTimeoutMultiplier = 5;
    uint32_t WriteTotalTimeoutConstant = 20;
};
// "GetCommState:" and the values, one per line.
QString RS232CommStateText(const TRS232CommState& S);
QString RS232CommTimeOutsText(const TRS232CommTimeOuts& T);
// The failure text: Text, the error code, the error flag names and the
// queue state.
QString RS232CommErrorText(const QString& Text, uint32_t LastError, uint32_t ComErrors,
                           const TRS232QueueState& ComStat);

class TRS232Manager {
public:
    explicit TRS232Manager(bool AsVirtualRS232Dev);
    ~TRS232Manager();
    TRS232Manager(const TRS232Manager&) = delete;
    TRS232Manager& operator=(const TRS232Manager&) = delete;

    // "COM" + number, or "COM-OFF" for 0 or less; "<that>-manager".
    QString StringComNr() const;
    QString ManagerName() const;

    // The open descriptor, -1 when closed.
    int ComHandle() const;
    bool Enabled() const { return FEnabled.load(); }
    // Opens or closes the port (a virtual port only keeps the value).
    void SetEnabled(bool Value);
    int32_t ComNr() const { return FComNr.load(); }
    // An open port reopens on the new number.
    void SetComNr(int32_t Value);
    int32_t BaudRate() const { return FBaudRate.load(); }
    void SetBaudRate(int32_t Value);
    // 0 none, 1 odd, 2 even, 3 mark; other values store 0.
    int32_t ParityTyp() const { return FParityTyp.load(); }
    void SetParityTyp(int32_t Value);
    // 0 one, 1 one and a half, 2 two stop bits; other values store 2.
    int32_t StopBits() const { return FStopBits.load(); }
    void SetStopBits(int32_t Value);
    int32_t ReadTimeOut() const { return FReadTimeOut; }
    int32_t WriteTimeOut() const { return FWriteTimeOut; }

    // Writes Count bytes: what the port took at once, or with Sync all of
    // them within the write time-out (2000 ms). 0 when closed, virtual or
    // Count is not above 0. A failure is reported (emergency stop, message);
    // a failure of the device itself closes the port, so it is reported once.
    int32_t Write(const void* Data, int32_t Count, bool Sync);
    // Whether the output queue drained within 2000 ms; false at once when
    // the port is closed or virtual.
    bool WaitForWriteFinished();
    // Reads up to Count bytes: what is waiting, or with Sync what arrives
    // within 2000 ms.
    int32_t Read(void* Buffer, int32_t Count, bool Sync);
    // Whether bytes arrived within 1000 ms.
    bool WaitForReadFinished();
    // Drops both queues.
    void Clear();
    // Whether bytes were waiting in the receive queue, which is dropped.
    bool TestRXNotEmptyAndClear();
    void DisplayCommState();
    void DisplayCommTimeOuts();
    // The line settings in force (false when closed).
    bool GetCommState(TRS232CommState& S) const;

    // Fired on every read or write failure with the port as sender.
    std::function<void(TRS232Manager* Sender)> OnEmergencyStop;
    // Show failure and information messages.
    std::atomic<bool> DisplayMessages{true};
    const bool IsVirtualRS232Dev;
    std::atomic<uint32_t> LastError{0};
    std::atomic<uint32_t> ComErrors{0};
    TRS232QueueState ComStat;
    // For the owner; the port does not touch them.
    std::array<uint8_t, 65536> UserData{};
    int32_t UserDataSize = 0;

    // The message routine of the port (tests install one that records);
    // nullptr restores the program's message box. Messages of other threads
    // than the main thread are handed to it and never wait for the answer.
    using TPortMessageProc = std::function<int(const QString& Text, const QString& Caption)>;
    static void SetPortMessageProcForTesting(TPortMessageProc Proc);

private:
    int ShowPortMessage(const QString& Text, const QString& Caption);
    void ReportCommError(const QString& Text);
    void QueryCommError();
    bool ApplySettings();
    void CloseHandle();
    QString FailureCaption() const { return ManagerName() + QStringLiteral(" error"); }
    QString InfoCaption() const { return ManagerName() + QStringLiteral(" info"); }

    std::recursive_mutex FAccessCS;
    std::mutex ReadCriticalSection;
    std::mutex WriteCriticalSection;
    std::atomic<bool> FEnabled{false};
    std::atomic<int32_t> FComNr{0};
    std::atomic<int32_t> FBaudRate{9600};
    std::atomic<int32_t> FParityTyp{0};
    std::atomic<int32_t> FStopBits{2};
    int32_t FReadTimeOut = 1000;
    int32_t FWriteTimeOut = 250;
    std::atomic<int> FComHandle{-1};
    std::unique_ptr<QSerialPort> FPort;
};

} // namespace marlith
