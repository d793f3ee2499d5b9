#include "core/Global_Log.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/MainThread.h"
#include "core/Versions_Manager.h"
#include "platform/os/ThreadUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace marlith {

namespace {

struct TLogState {
    std::mutex Lock;
    std::atomic<bool> Open{false};
    // Once closed, the log stays closed for the rest of the process, also when
    // the close came before the end of start-up.
    std::atomic<bool> ClosedForGood{false};
    std::atomic<int32_t> Counter{0};
    QString FileName;
    std::unique_ptr<QFile> FileStream;
    // When the previous run's log could not be kept as backup, this run
    // appends to it instead of emptying it.
    bool AppendToExisting = false;
    // The file could not be opened (tried once) or the last write to it
    // failed: the log says so once, not with every line.
    bool OpenFailed = false;
    bool WriteFailed = false;
    QString MemoryLog;
    int MemoryLineCount = 0;
    int Capacity = 0;
    bool Changed = false;
    std::unique_ptr<TVersions_Manager> BackupKeeper;
};

TLogState& LogState() {
    static TLogState State;
    return State;
}

std::atomic<TLogHookProc> LogHook{nullptr};
std::atomic<TLogDisplayHookProc> LogDisplayHook{nullptr};

int32_t NextLogNumber() { return LogState().Counter.fetch_add(1) + 1; }

QString CleanLogText(QString Text) {
    Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Text;
}

QString NumberedLine(const QString& Stamp, const QString& Text) {
    return Stamp + QStringLiteral(" #") + QString::number(NextLogNumber()) + QStringLiteral(": ") + Text +
           QStringLiteral("\r\n");
}

// Under the log lock.
void AppendToMemoryLog(TLogState& st, const QString& Line) {
    ++st.MemoryLineCount;
    st.MemoryLog += Line;
    if (st.Capacity > 0) {
        while (st.MemoryLineCount > st.Capacity) {
            const int eol = st.MemoryLog.indexOf(QStringLiteral("\r\n"));
            if (eol < 0)
                break;
            st.MemoryLog.remove(0, eol + 2);
            --st.MemoryLineCount;
        }
    }
    st.Changed = true;
}

// Under the log lock.
void WriteToLogFile(TLogState& st, const QString& Text) {
    if (!st.FileStream && !st.OpenFailed && !StartupFinished.load()) {
        auto file = std::make_unique<QFile>(st.FileName);
        if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            st.OpenFailed = true;
            AppendToMemoryLog(st, NumberedLine(LogTimeText(), QStringLiteral("Exception opening log-file: ") +
                                                                  file->errorString()));
        } else {
            if (!st.AppendToExisting)
                file->resize(0);
            file->seek(file->size());
            st.FileStream = std::move(file);
        }
    }
    if (st.FileStream) {
        // UTF-16 little-endian code units as they are: no byte-order mark.
        QByteArray bytes(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
        const bool written = st.FileStream->write(bytes) == bytes.size();
        if (!written && !st.WriteFailed)
            AppendToMemoryLog(st, NumberedLine(LogTimeText(), QStringLiteral("Writing log-file FAILED: ") +
                                                                  st.FileStream->errorString() +
                                                                  QStringLiteral(" (lines are missing from ") +
                                                                  st.FileName + QLatin1Char(')')));
        st.WriteFailed = !written;
    }
}

} // namespace

QString LogTimeText() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }

QString LogDateTimeText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

void SetLogHook(TLogHookProc Hook) { LogHook.store(Hook); }
TLogHookProc GetLogHook() { return LogHook.load(); }

void CallLogHook(const QString& Text, bool WriteToFile, const QString& Source, bool ProcessMessages) {
    if (TLogHookProc hook = LogHook.load())
        hook(Text, WriteToFile, Source, ProcessMessages);
}

void GlobalLog(const QString& Text, bool WriteToFile, bool ProcessMessages, const QString& Source) {
    CallLogHook(Text, WriteToFile, Source, ProcessMessages);
}

QString FormatLogMessageText(const QString& Text, const QString& Source, bool FromMainThread,
                             int64_t ThreadId) {
    QString tag;
    if (!FromMainThread)
        tag = QStringLiteral("[ThreadID:") + QString::number(ThreadId) + QLatin1Char(']');
    if (!Source.isEmpty() && !tag.isEmpty())
        return QLatin1Char('[') + Source + QLatin1Char(' ') + tag + QStringLiteral("]: ") + Text;
    if (!Source.isEmpty())
        return QLatin1Char('[') + Source + QStringLiteral("]: ") + Text;
    if (!tag.isEmpty())
        return tag + QLatin1Char(' ') + Text;
    return Text;
}

void LogMessage(const QString& Text, bool WriteToFile, const QString& Source, bool ProcessMessages) {
    // An empty message gives no line, also when a source would frame it.
    if (Text.isEmpty() || !LogMessageHasReceiver(WriteToFile))
        return;
    const QString line = FormatLogMessageText(Text, Source, IsMainThread(), os::CurrentThreadId());
    if (WriteToFile)
        WriteLogEntry(line);
    if (TLogDisplayHookProc hook = LogDisplayHook.load())
        hook(line, ProcessMessages);
}

void SetLogDisplayHook(TLogDisplayHookProc Hook) { LogDisplayHook.store(Hook); }

bool LogMessageHasReceiver(bool WriteToFile) { return WriteToFile || LogDisplayHook.load() != nullptr; }

void WriteLogEntry(const QString& Text, const QString& Source) {
    if (Text.isEmpty())
        return;
    TLogState& st = LogState();
    if (st.ClosedForGood.load())
        return;
    if (!st.Open.load() && StartupFinished.load())
        return;
    if (IsMainThread())
        OpenLogFile();
    if (!st.Open.load())
        return;
    QString body = CleanLogText(Text);
    if (!Source.isEmpty())
        body = QLatin1Char('[') + Source + QStringLiteral("]: ") + body;
    std::lock_guard guard(st.Lock);
    if (!st.Open.load())
        return;
    // Number and time are taken under the lock, so the lines stand in the
    // file in the order of their numbers and times.
    const QString line = NumberedLine(LogTimeText(), body);
    WriteToLogFile(st, line);
    AppendToMemoryLog(st, line);
}

void OpenLogFile() {
    TLogState& st = LogState();
    if (st.Open.load() || StartupFinished.load() || st.ClosedForGood.load())
        return;
    std::lock_guard guard(st.Lock);
    if (st.Open.load())
        return;
    st.Open.store(true);
    st.BackupKeeper = std::make_unique<TVersions_Manager>(false);
    st.BackupKeeper->SetMaxVersions(99);

    const QString stamp = LogDateTimeText();
    AppendToMemoryLog(st, NumberedLine(stamp, QString::fromLatin1(LogFirstEntryText)));
    AppendToMemoryLog(st, NumberedLine(stamp, QStringLiteral("OS info: ") + WindowsVersionText));

    st.FileName = LogFileName();
    st.AppendToExisting = false;
    if (QFileInfo::exists(st.FileName)) {
        const bool saved = st.BackupKeeper->Save(st.FileName);
        st.AppendToExisting = !saved;
        AppendToMemoryLog(st, NumberedLine(stamp, QStringLiteral("Old Log-file already exists: ") + st.FileName +
                                                      (saved ? QStringLiteral(" -> made backup(s) OK")
                                                             : QStringLiteral(" -> made backup(s) FAILED"))));
    }
    QFile probe(st.FileName);
    const QIODevice::OpenMode mode =
        st.AppendToExisting ? (QIODevice::WriteOnly | QIODevice::Append) : QIODevice::WriteOnly;
    if (probe.open(mode)) {
        probe.close();
        AppendToMemoryLog(st, NumberedLine(stamp, QStringLiteral("Creating log-file OK: ") + st.FileName));
    } else {
        AppendToMemoryLog(st, NumberedLine(stamp, QStringLiteral("Creating log-file FAILED: ") + st.FileName));
    }
    WriteToLogFile(st, st.MemoryLog);
}

void CloseLogFile() {
    TLogState& st = LogState();
    if (!st.Open.load())
        return;
    std::lock_guard guard(st.Lock);
    if (!st.Open.load())
        return;
    const QString last = NumberedLine(LogDateTimeText(), QString::fromLatin1(LogLastEntryText)) +
                         QStringLiteral("\r\n");
    if (st.FileStream) {
        QByteArray bytes(reinterpret_cast<const char*>(last.utf16()), last.size() * 2);
        st.FileStream->write(bytes);
        st.FileStream->close();
    }
    st.FileStream.reset();
    st.MemoryLog.clear();
    st.MemoryLineCount = 0;
    st.BackupKeeper.reset();
    st.ClosedForGood.store(true);
    st.Open.store(false);
}

bool IsLogOpen() { return LogState().Open.load(); }

QString LogFileName() {
    return Path_Logs() + QLatin1Char('/') + ProgramFileTitle() + QStringLiteral("_log.txt");
}

QString Get_Log() {
    TLogState& st = LogState();
    std::lock_guard guard(st.Lock);
    if (!st.FileStream)
        return QString();
    st.FileStream->seek(0);
    const QByteArray bytes = st.FileStream->readAll();
    st.FileStream->seek(st.FileStream->size());
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

QString Get_LogTail(qsizetype MaxChars) {
    TLogState& st = LogState();
    std::lock_guard guard(st.Lock);
    if (!st.FileStream || MaxChars <= 0)
        return QString();
    const qint64 size = st.FileStream->size() & ~qint64(1);
    const qint64 from = std::max<qint64>(0, size - qint64(MaxChars) * 2);
    st.FileStream->seek(from);
    const QByteArray bytes = st.FileStream->read(size - from);
    st.FileStream->seek(st.FileStream->size());
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    // A tail taken from inside the file starts after its first line end.
    if (from > 0) {
        const qsizetype eol = text.indexOf(QStringLiteral("\r\n"));
        if (eol >= 0 && eol + 2 < text.size())
            text.remove(0, eol + 2);
    }
    return text;
}

QString LogExcerpt(const QString& Text, qsizetype MaxChars) {
    if (Text.size() <= MaxChars)
        return Text;
    return Text.left(std::max<qsizetype>(MaxChars, 0)) + QStringLiteral("... (") + QString::number(Text.size()) +
           QStringLiteral(" characters)");
}

void SetLogCapacity(int MaxLines) {
    TLogState& st = LogState();
    std::lock_guard guard(st.Lock);
    st.Capacity = std::max(0, MaxLines);
}

int LogCapacity() {
    TLogState& st = LogState();
    std::lock_guard guard(st.Lock);
    return st.Capacity;
}

bool TakeChangedMemoryLog(QString& Text, int& LineCount) {
    TLogState& st = LogState();
    std::lock_guard guard(st.Lock);
    if (!st.Changed)
        return false;
    st.Changed = false;
    Text = st.MemoryLog;
    LineCount = st.MemoryLineCount;
    return true;
}

QString MemoryLog(int* LineCount) {
    TLogState& st = LogState();
    std::lock_guard guard(st.Lock);
    if (LineCount)
        *LineCount = st.MemoryLineCount;
    return st.MemoryLog;
}

void ClearMemoryLog() {
    TLogState& st = LogState();
    std::lock_guard guard(st.Lock);
    st.MemoryLog.clear();
    st.MemoryLineCount = 0;
    st.Changed = true;
}

} // namespace marlith
