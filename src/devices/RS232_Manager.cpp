/*
 * Drives one serial port through two layers: a QSerialPort object opens and configures the device,
 * while the transfers use its raw descriptor with poll() and deadlines. SetEnabled is the centre
 * of the port's life: it closes what is open, opens the device, publishes the descriptor and then
 * has ApplySettings set the line. Changes of state are serialised by the recursive FAccessCS;
 * transfers take the write or the read lock, and code that needs both takes the write lock first.
 * Failed reads and writes end in ReportCommError, which calls the emergency stop before the
 * message, and each message also empties the port's queues.
 */
#include "devices/RS232_Manager.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace marlith {

namespace rs232 {

const QString SettingsSection = QStringLiteral("RS232Ports");

// Guards MessageProc, the one routine shared by all ports. It is held only to swap or copy the
// routine, not while the routine runs.
std::mutex MessageProcLock;
TRS232Manager::TPortMessageProc MessageProc;

// Line-settings flag bits as the settings text names them.
constexpr uint32_t fBinary = 0x0001, fDtrEnable = 0x0010, fRtsToggle = 0x3000;

// Waits for Events on Fd for at most TimeOutMS; true when they came.
bool WaitFd(int Fd, short Events, int TimeOutMS) {
    // A fixed end time keeps interrupted polls from extending the wait: after a signal 300 ms into
    // a 2000 ms wait, the next round polls for about 1700 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOutMS);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        pollfd p{Fd, Events, 0};
        const int r = ::poll(&p, 1, int(std::max<int64_t>(0, left)));
        // An error or hang-up also counts as "came", so that the caller goes on to read or write
        // and gets the real error code from that call instead of a time-out.
        if (r > 0)
            return (p.revents & Events) != 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        // Only an interrupted poll with time left goes round again; a time-out or another poll
        // error ends the wait.
        if (r == 0 || (r < 0 && errno != EINTR) || left <= 0)
            return false;
    }
}

bool OnMainThread() {
    // Without an application object there is no event loop to queue a message to, so the caller
    // counts as the main thread and shows its message directly.
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace rs232

using namespace rs232;

// For example, 3 looks up the key "COM3" and without an entry gives "/dev/ttyS2", because the
// system counts its ports from 0.
QString RS232DevicePathForComNr(int32_t ComNr) {
    if (ComNr <= 0)
        return QString();
    return GlobalSettings_ReadString(SettingsSection, QStringLiteral("COM") + QString::number(ComNr),
                                     QStringLiteral("/dev/ttyS") + QString::number(ComNr - 1));
}

void SetRS232DevicePathForComNr(int32_t ComNr, const QString& Path) {
    if (ComNr <= 0)
        return;
    const QString key = QStringLiteral("COM") + QString::number(ComNr);
    // The key is deleted rather than stored empty, so that the lookup falls back to the default
    // path.
    if (Path.isEmpty()) {
        auto ini = GlobalSettings_GetIniFile();
        ini->DeleteKey(SettingsSection, key);
    } else
        GlobalSettings_WriteString(SettingsSection, key, Path);
}

QString RS232CommStateText(const TRS232CommState& S) {
    // Only flags that stand for themselves are in this table. DTR and RTS control are modes with
    // several values and are decoded separately below, where exactly one name is added for each.
    static const struct {
        uint32_t Bit;
        const char* Name;
    } flags[] = {{0x0001, "fBinary"},         {0x0002, "fParity"},
                 {0x0004, "fOutxCtsFlow"},    {0x0008, "fOutxDsrFlow"},
                 {0x0040, "fDsrSensitivity"}, {0x0080, "fTXContinueOnXoff"},
                 {0x0100, "fOutX"},           {0x0200, "fInX"},
                 {0x0400, "fErrorChar"},      {0x0800, "fNull"},
                 {0x4000, "fAbortOnError"}};
    QString f;
    for (const auto& e : flags)
        if (S.Flags & e.Bit)
            f += QString::fromLatin1(e.Name) + QStringLiteral("   ");
    if (S.Flags & 0x0020)
        f += QStringLiteral("fDTR_CONTROL_HANDSHAKE ");
    else if (S.Flags & 0x0010)
        f += QStringLiteral("fDTR_CONTROL_ENABLE ");
    else
        f += QStringLiteral("fDTR_CONTROL_DISABLE   ");
    // Both bits together are a mode of their own, so this test has to come first; the test for
    // 0x2000 alone would also match it. The flags GetCommState builds, 0x3011, give fBinary,
    // fDTR_CONTROL_ENABLE and fRTS_CONTROL_TOGGLE.
    if ((S.Flags & 0x3000) == 0x3000)
        f += QStringLiteral("fRTS_CONTROL_TOGGLE ");
    else if (S.Flags & 0x2000)
        f += QStringLiteral("fRTS_CONTROL_HANDSHAKE ");
    else if (S.Flags & 0x1000)
        f += QStringLiteral("fRTS_CONTROL_ENABLE ");
    else
        f += QStringLiteral("fRTS_CONTROL_DISABLE   ");
    const QChar cr = QLatin1Char('\r');
    auto line = [&](const char* Name, uint32_t V) {
        return cr + QString::fromLatin1(Name) + QString::number(V);
    };
    return QStringLiteral("GetCommState:") + line(" BaudRate = ", S.BaudRate) + cr +
           QStringLiteral(" Flags = [") + f + QStringLiteral("]") + line(" XonLim = ", S.XonLim) +
           line(" XoffLim = ", S.XoffLim) + line(" ByteSize = ", S.ByteSize) + line(" Parity = ", S.Parity) +
           line(" StopBits = ", S.StopBits) + line(" XonChar = ", S.XonChar) +
           line(" XoffChar = ", S.XoffChar) + line(" ErrorChar = ", S.ErrorChar) +
           line(" EofChar = ", S.EofChar) + line(" EvtChar = ", S.EvtChar) + cr;
}

QString RS232CommTimeOutsText(const TRS232CommTimeOuts& T) {
    const QChar cr = QLatin1Char('\r');
    auto line = [&](const char* Name, uint32_t V) {
        return cr + QString::fromLatin1(Name) + QString::number(V);
    };
    return QStringLiteral("GetCommTimeOuts:") + line(" ReadIntervalTimeout = ", T.ReadIntervalTimeout) +
           line(" ReadTotalTimeoutMultiplier = ", T.ReadTotalTimeoutMultiplier) +
           line(" ReadTotalTimeoutConstant = ", T.ReadTotalTimeoutConstant) +
           line(" WriteTotalTimeoutConstant = ", T.WriteTotalTimeoutConstant) +
           line(" WriteTotalTimeoutMultiplier = ", T.WriteTotalTimeoutMultiplier) + cr;
}

QString RS232CommErrorText(const QString& Text, uint32_t LastError, uint32_t ComErrors,
                           const TRS232QueueState& ComStat) {
    QString names;
    if (ComErrors & CE_BREAK)
        names += QStringLiteral("CE_BREAK   ");
    if (ComErrors & CE_FRAME)
        names += QStringLiteral("CE_FRAME   ");
    if (ComErrors & CE_OVERRUN)
        names += QStringLiteral("CE_OVERRUN   ");
    if (ComErrors & CE_RXOVER)
        names += QStringLiteral("CE_RXOVER\t   ");
    if (ComErrors & CE_RXPARITY)
        names += QStringLiteral("CE_RXPARITY   ");
    const QChar cr = QLatin1Char('\r');
    // The output count stands before the input count: 12 bytes still to send and 3 received read
    // "12 / 3 bytes in output / input que."
    return Text + cr + QStringLiteral(" GetLastError = ") + QString::number(LastError) + cr +
           QLatin1Char(' ') + names + cr + QLatin1Char(' ') + QString::number(ComStat.cbOutQue) +
           QStringLiteral(" / ") + QString::number(ComStat.cbInQue) +
           QStringLiteral(" bytes in output / input que.");
}

// ---------------------------------------------------------------------------

TRS232Manager::TRS232Manager(bool AsVirtualRS232Dev) : IsVirtualRS232Dev(AsVirtualRS232Dev) {}

TRS232Manager::~TRS232Manager() {
    std::lock_guard access(FAccessCS);
    // SetEnabled returns at once when the port is already disabled, yet a port object may still
    // exist then, after a device failure in Write or refused line settings. The separate
    // CloseHandle frees it in those cases.
    SetEnabled(false);
    CloseHandle();
}

void TRS232Manager::SetPortMessageProcForTesting(TPortMessageProc Proc) {
    std::lock_guard g(MessageProcLock);
    MessageProc = std::move(Proc);
}

QString TRS232Manager::StringComNr() const {
    const int32_t n = FComNr.load();
    return n <= 0 ? QStringLiteral("COM-OFF") : QStringLiteral("COM") + QString::number(n);
}

QString TRS232Manager::ManagerName() const {
    return StringComNr() + QStringLiteral("-manager");
}

int TRS232Manager::ComHandle() const {
    return FComHandle.load();
}

// Returns the answer of the message routine or box, and 0 when nothing was shown or the message
// was only queued for the main thread. Nothing is shown while DisplayMessages is off or a net
// client is identified, but the queues are emptied in every case, for information texts too.
int TRS232Manager::ShowPortMessage(const QString& Text, const QString& Caption) {
    int answer = 0;
    if (DisplayMessages.load() && !ShowModelServices().NETClientIdentified()) {
        TPortMessageProc proc;
        {
            // The routine is copied under the lock and called outside it, so it may itself install
            // another one without blocking on this mutex.
            std::lock_guard g(MessageProcLock);
            proc = MessageProc;
        }
        if (proc)
            answer = proc(Text, Caption);
        else if (OnMainThread())
            answer = KTRMessageBox(Text, Caption, MB_OK, DefaultMessageBoxTimeOutMS);
        else
            // An output thread never waits for the operator.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [Text, Caption] { KTRMessageBox(Text, Caption, MB_OK, DefaultMessageBoxTimeOutMS); },
                Qt::QueuedConnection);
    }
    Clear();
    return answer;
}

// Takes a snapshot of both queue lengths for the failure text. It has to run before
// ShowPortMessage, whose Clear empties the queues. A closed port or a failing query leaves the
// counts at 0.
void TRS232Manager::QueryCommError() {
    const int fd = FComHandle.load();
    ComErrors = 0;
    ComStat = {};
    if (fd < 0)
        return;
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) == 0)
        ComStat.cbInQue = uint32_t(std::max(0, n));
    n = 0;
    if (::ioctl(fd, TIOCOUTQ, &n) == 0)
        ComStat.cbOutQue = uint32_t(std::max(0, n));
}

void TRS232Manager::ReportCommError(const QString& Text) {
    // The stop comes before the message because a message box on the main thread can hold this
    // call until it is answered or times out.
    if (OnEmergencyStop)
        OnEmergencyStop(this);
    ShowPortMessage(RS232CommErrorText(Text, LastError.load(), ComErrors.load(), ComStat), FailureCaption());
}

void TRS232Manager::CloseHandle() {
    // Cleared before the port object closes the descriptor, so that calls which load it from here
    // on see a closed port.
    FComHandle = -1;
    if (FPort) {
        // The port object belongs to no thread while open (see SetEnabled);
        // the closing thread takes it back to close and free it.
        FPort->moveToThread(QThread::currentThread());
        FPort->close();
        FPort.reset();
    }
}

void TRS232Manager::SetEnabled(bool Value) {
    std::lock_guard access(FAccessCS);
    // A port disabled by a failed write counts as off already, so turning it off again does
    // nothing; turning it on passes through CloseHandle below and frees the old port object first.
    if (Value == FEnabled.load())
        return;
    {
        // Taking both locks waits for running transfers to end before the descriptor goes away.
        // ApplySettings and Write use the same order, write before read; the reverse order
        // elsewhere could deadlock.
        std::lock_guard w(WriteCriticalSection);
        std::lock_guard r(ReadCriticalSection);
        FEnabled = false;
        if (FComHandle.load() >= 0)
            ::tcflush(FComHandle.load(), TCIOFLUSH);
        CloseHandle();
        // A virtual port is done here, before any device path is looked up.
        if (IsVirtualRS232Dev) {
            FEnabled = Value;
            return;
        }
    }
    // With no port number the port stays closed and disabled, even though it was asked to open.
    if (!Value || FComNr.load() <= 0)
        return;
    const QString name = StringComNr();
    LogMessage(ManagerName() + QStringLiteral(": Opening ") + name + QStringLiteral("..."), true,
               QStringLiteral("Global"), false);
    // FEnabled is still false while the device opens, so Write and Read return 0 without waiting
    // for it. If opening fails it stays false, and a later SetEnabled(true) tries again.
    auto port = std::make_unique<QSerialPort>(RS232DevicePathForComNr(FComNr.load()));
    if (!port->open(QIODevice::ReadWrite)) {
        ShowPortMessage(QStringLiteral("Could not open ") + name, FailureCaption());
        return;
    }
    // The bytes go through the descriptor: the port object leaves the event
    // loop of the opening thread, so that Qt's own read notification never
    // takes received bytes into a buffer of its own.
    port->moveToThread(nullptr);
    {
        std::lock_guard w(WriteCriticalSection);
        std::lock_guard r(ReadCriticalSection);
        FPort = std::move(port);
        FComHandle = int(FPort->handle());
    }
    LogMessage(ManagerName() + QStringLiteral(": Opening ") + name + QStringLiteral("... OK"), true,
               QStringLiteral("Global"), false);
    // The port counts as enabled only once the line settings were accepted, so no transfer runs
    // with the wrong ones.
    FEnabled = ApplySettings();
}

// Sends all stored settings to the open port at once, whichever of them changed. Bytes waiting in
// either queue are dropped first, so a new baud rate on an open port loses what was not yet sent
// or read. False when the port is closed or refuses a setting.
bool TRS232Manager::ApplySettings() {
    std::lock_guard w(WriteCriticalSection);
    std::lock_guard r(ReadCriticalSection);
    if (!FPort || FComHandle.load() < 0)
        return false;
    ::tcflush(FComHandle.load(), TCIOFLUSH);
    static const QSerialPort::Parity parity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                 QSerialPort::EvenParity, QSerialPort::MarkParity};
    static const QSerialPort::StopBits stop[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                 QSerialPort::TwoStop};
    // The chain stops at the first refused setting. The stored parity and stop bits index the
    // tables directly, so they must stay within 0..3 and 0..2, which their setters ensure. Data
    // bits and flow control are fixed.
    const bool ok = FPort->setBaudRate(FBaudRate.load()) && FPort->setDataBits(QSerialPort::Data8) &&
                    FPort->setParity(parity[FParityTyp.load()]) &&
                    FPort->setStopBits(stop[FStopBits.load()]) &&
                    FPort->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        LastError = uint32_t(FPort->error());
        ShowPortMessage(QStringLiteral("SetCommState failed. GetLastError = ") +
                            QString::number(LastError.load()),
                        FailureCaption());
        return false;
    }
    // DTR on; a pseudo terminal has no modem lines, which is no failure.
    FPort->setDataTerminalReady(true);
    return true;
}

void TRS232Manager::SetComNr(int32_t Value) {
    std::lock_guard access(FAccessCS);
    if (Value == FComNr.load())
        return;
    // The old state is kept because the port must be closed under the old number before the new
    // one is stored. Moving an enabled port to 0 leaves it disabled.
    const bool enabled = FEnabled.load();
    SetEnabled(false);
    FComNr = Value;
    SetEnabled(enabled);
}

void TRS232Manager::SetBaudRate(int32_t Value) {
    std::lock_guard access(FAccessCS);
    if (Value == FBaudRate.load())
        return;
    // Stored even while the port is closed; the next opening applies it.
    FBaudRate = Value;
    if (FEnabled.load() && !IsVirtualRS232Dev)
        ApplySettings();
}

void TRS232Manager::SetParityTyp(int32_t Value) {
    std::lock_guard access(FAccessCS);
    // Corrected before the comparison, so that 7 on a port already at 0 becomes 0 and changes
    // nothing, without flushing the queues. The range is also what keeps the table index in
    // ApplySettings valid.
    if (Value < 0 || Value > 3)
        Value = 0;
    if (Value == FParityTyp.load())
        return;
    FParityTyp = Value;
    if (FEnabled.load() && !IsVirtualRS232Dev)
        ApplySettings();
}

void TRS232Manager::SetStopBits(int32_t Value) {
    std::lock_guard access(FAccessCS);
    // Same rule as for the parity, but the fallback is 2: a 5 is stored as two stop bits.
    if (Value < 0 || Value > 2)
        Value = 2;
    if (Value == FStopBits.load())
        return;
    FStopBits = Value;
    if (FEnabled.load() && !IsVirtualRS232Dev)
        ApplySettings();
}

int32_t TRS232Manager::Write(const void* Data, int32_t Count, bool Sync) {
    if (!FEnabled.load() || IsVirtualRS232Dev || Count <= 0 || !Data)
        return 0;
    // The failure is only noted under the lock and reported after it is released. The emergency
    // stop handler may use the port again, and a second Write on this thread would block on the
    // mutex, which is not recursive.
    QString failure;
    int32_t done = 0;
    {
        std::lock_guard w(WriteCriticalSection);
        const int fd = FComHandle.load();
        if (fd < 0)
            return 0;
        // The previous write must have left room for this one.
        if (!WaitFd(fd, POLLOUT, 2000)) {
            QueryCommError();
            failure = QStringLiteral("Write failed: WaitForSingleObject timeout");
        } else {
            // One deadline covers the whole block, not each part of it.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
            const auto* p = static_cast<const uint8_t*>(Data);
            while (done < Count) {
                // The port may take only part of the block: if it takes 60 of 100 bytes, the next
                // round offers the remaining 40 from offset 60.
                const ssize_t n = ::write(fd, p + done, size_t(Count - done));
                if (n > 0) {
                    done += int32_t(n);
                    continue;
                }
                // A write of 0 bytes sets no errno, so it is treated as an I/O error; otherwise
                // the loop could spin without progress.
                const int e = n < 0 ? errno : EIO;
                if (e == EINTR)
                    continue;
                LastError = uint32_t(e);
                // The output queue is full. Without Sync this is a normal end and the caller
                // learns from the result how much was taken; with Sync the loop waits for room
                // until the deadline.
                if (e == EAGAIN) {
                    if (!Sync)
                        break;
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          end - std::chrono::steady_clock::now())
                                          .count();
                    if (left > 0 && WaitFd(fd, POLLOUT, int(left)))
                        continue;
                    // A time-out leaves the port enabled, unlike the device error below, and the
                    // bytes already taken are still counted in the result.
                    QueryCommError();
                    failure = QStringLiteral("WaitForWriteFinished failed: timeout");
                    break;
                }
                QueryCommError();
                failure = QStringLiteral("Write failed: WriteFile error");
                // The device went away or broke: closed, so that the owner's
                // next write does not report it again.
                FEnabled = false;
                break;
            }
        }
    }
    if (!failure.isEmpty()) {
        // The descriptor is withdrawn before the report, so that the Clear inside ShowPortMessage
        // no longer touches it.
        if (!FEnabled.load()) {
            std::lock_guard w(WriteCriticalSection);
            std::lock_guard r(ReadCriticalSection);
            FComHandle = -1;
            // The port object itself is freed by the next open or close.
        }
        ReportCommError(failure);
    }
    return done;
}

bool TRS232Manager::WaitForWriteFinished() {
    if (!FEnabled.load() || IsVirtualRS232Dev)
        return false;
    // The lock is held for the whole wait, so no other thread can add bytes and keep the queue
    // from draining.
    std::lock_guard w(WriteCriticalSection);
    const int fd = FComHandle.load();
    if (fd < 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    for (;;) {
        int n = 0;
        // Checks the queue about once a millisecond. A device that cannot report its queue length
        // counts as drained.
        if (::ioctl(fd, TIOCOUTQ, &n) != 0 || n <= 0)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            break;
        ::usleep(1000);
    }
    QueryCommError();
    // The message drops the bytes still in the queue. The emergency stop is not called here.
    ShowPortMessage(QStringLiteral("WaitForWriteFinished failed: timeout"), FailureCaption());
    return false;
}

int32_t TRS232Manager::Read(void* Buffer, int32_t Count, bool Sync) {
    if (!FEnabled.load() || IsVirtualRS232Dev || Count <= 0 || !Buffer)
        return 0;
    QString failure;
    int32_t done = 0;
    {
        std::lock_guard r(ReadCriticalSection);
        const int fd = FComHandle.load();
        if (fd < 0)
            return 0;
        // The first read takes what is already there, with or without Sync: asked for 64 bytes
        // with 10 waiting, it returns 10. Sync only matters when nothing is waiting.
        const ssize_t n = ::read(fd, Buffer, size_t(Count));
        if (n > 0)
            done = int32_t(n);
        else if (n < 0 && errno == EAGAIN) {
            if (Sync) {
                // Sync waits for the first bytes, not for the full Count, and reads once more when
                // they come.
                if (WaitFd(fd, POLLIN, 2000)) {
                    const ssize_t m = ::read(fd, Buffer, size_t(Count));
                    done = m > 0 ? int32_t(m) : 0;
                } else {
                    QueryCommError();
                    failure = QStringLiteral("Sync! Read failed: WaitForSingleObject timeout");
                }
            }
        } else if (n < 0 && errno != EINTR) {
            LastError = uint32_t(errno);
            QueryCommError();
            failure = QStringLiteral("Read failed: ReadFile error");
        }
    }
    // Reported after the read lock is released, for the same reason as in Write. A failed read
    // leaves the port enabled.
    if (!failure.isEmpty())
        ReportCommError(failure);
    return done;
}

bool TRS232Manager::WaitForReadFinished() {
    if (!FEnabled.load() || IsVirtualRS232Dev)
        return false;
    std::lock_guard r(ReadCriticalSection);
    const int fd = FComHandle.load();
    if (fd < 0)
        return false;
    // A hang-up or device error also gives true here; the Read that follows then meets it.
    if (WaitFd(fd, POLLIN, 1000))
        return true;
    QueryCommError();
    ShowPortMessage(QStringLiteral("WaitForReadFinished failed: timeout"), FailureCaption());
    return false;
}

void TRS232Manager::Clear() {
    // Takes no lock on purpose: ShowPortMessage calls this while ApplySettings or one of the
    // waiting methods holds the transfer locks, and taking them again would deadlock.
    const int fd = FComHandle.load();
    if (fd >= 0)
        ::tcflush(fd, TCIOFLUSH);
    ComErrors = 0;
}

bool TRS232Manager::TestRXNotEmptyAndClear() {
    const int fd = FComHandle.load();
    if (fd < 0)
        return false;
    // The count must be taken before the flush, which empties the queue it measures. Only received
    // bytes are dropped; output still waiting is kept.
    QueryCommError();
    ::tcflush(fd, TCIFLUSH);
    return ComStat.cbInQue > 0;
}

bool TRS232Manager::GetCommState(TRS232CommState& S) const {
    if (FComHandle.load() < 0 || IsVirtualRS232Dev)
        return false;
    // Built from the stored settings and fixed values without asking the device; fields not set
    // here stay 0.
    S = {};
    S.BaudRate = uint32_t(FBaudRate.load());
    S.Flags = fBinary | fDtrEnable | fRtsToggle;
    S.ByteSize = 8;
    S.Parity = uint32_t(FParityTyp.load());
    S.StopBits = uint32_t(FStopBits.load());
    S.XonChar = 17;
    S.XoffChar = 19;
    return true;
}

void TRS232Manager::DisplayCommState() {
    TRS232CommState s;
    if (GetCommState(s))
        ShowPortMessage(RS232CommStateText(s), InfoCaption());
}

void TRS232Manager::DisplayCommTimeOuts() {
    if (FComHandle.load() < 0 || IsVirtualRS232Dev)
        return;
    // Shows the default values of the structure; nothing is read from the port.
    ShowPortMessage(RS232CommTimeOutsText(TRS232CommTimeOuts{}), InfoCaption());
}

} // namespace marlith
