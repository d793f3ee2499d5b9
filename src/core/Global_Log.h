#pragma once

#include <QString>
#include <cstdint>

namespace marlith {

// The log hook: one process-wide routine that every log call reaches. The
// global initialisation installs LogMessage.
using TLogHookProc = void (*)(const QString& Text, bool WriteToFile, const QString& Source,
                              bool ProcessMessages);
void SetLogHook(TLogHookProc Hook);
TLogHookProc GetLogHook();

// Calls the installed hook; does nothing without one.
void CallLogHook(const QString& Text, bool WriteToFile, const QString& Source, bool ProcessMessages);

// The form used by the program core: most calls write to the file, do not
// repaint and name the source "Global".
void GlobalLog(const QString& Text, bool WriteToFile = true, bool ProcessMessages = false,
               const QString& Source = QStringLiteral("Global"));

// The program's log routine (installed as the hook): tags lines of other
// threads with "[ThreadID:<id>]", puts the source in brackets, writes the line
// to the log and hands it to the display hook (status bar, splash box).
void LogMessage(const QString& Text, bool WriteToFile, const QString& Source, bool ProcessMessages);

// The display side of LogMessage, installed by the main window. Called from
// any thread with the finished line text; the implementation touches widgets
// only on the main thread.
using TLogDisplayHookProc = void (*)(const QString& LineText, bool ProcessMessages);
void SetLogDisplayHook(TLogDisplayHookProc Hook);
// Whether a LogMessage line would reach anyone: the file, or a display. Lines
// for the display only are dropped before formatting while none is installed,
// so callers may skip building costly texts for them.
bool LogMessageHasReceiver(bool WriteToFile);

// Builds the line text of LogMessage (without time and number).
QString FormatLogMessageText(const QString& Text, const QString& Source, bool FromMainThread,
                             int64_t ThreadId);

// Numbers, stamps and writes one line to the log file and the in-memory log.
void WriteLogEntry(const QString& Text, const QString& Source = QString());

// Opens the log once per run (main thread); CloseLogFile writes the last line.
void OpenLogFile();
void CloseLogFile();
bool IsLogOpen();
QString LogFileName();

// The whole content of this run's log file.
QString Get_Log();
// The end of this run's log file: at most MaxChars characters, beginning
// with a whole line (a single longer line is cut at its front). What a peer
// may ask for: its size does not grow with the log.
QString Get_LogTail(qsizetype MaxChars);

// Text received from outside as a log line shows it: at most MaxChars
// characters, a longer text cut with "... (<n> characters)" behind it.
QString LogExcerpt(const QString& Text, qsizetype MaxChars = 200);

// In-memory copy of the most recent lines, for the log window.
void SetLogCapacity(int MaxLines); // 0 = no limit
int LogCapacity();
// Copies the in-memory log when it changed since the last call (and clears
// the changed flag); false when nothing changed.
bool TakeChangedMemoryLog(QString& Text, int& LineCount);
// The in-memory log and its line count as they are now.
QString MemoryLog(int* LineCount = nullptr);
void ClearMemoryLog();

// The texts of the first and the last lines, used by tests and the log window.
inline constexpr const char* LogFirstEntryText = "FIRST entry - starting application :-)";
inline constexpr const char* LogLastEntryText = "Last entry - EXIT!!! ;-)";

// Time-of-day and date-time texts in the program's fixed format.
QString LogTimeText();
QString LogDateTimeText();

} // namespace marlith
