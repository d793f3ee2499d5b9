#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace marlith::test {

// The temporary home folder of this test process (HOME, XDG_* point inside).
QString TestHome();

// Makes Home (an existing folder) this process's home: its config, data,
// state, runtime and documents folders are made and HOME and the XDG
// variables point into it (XDG_CACHE_HOME only when not set already).
void UsePrivateHome(const QString& Home);

// Polls Condition (running the Qt event loop in between) until it holds or
// TimeOutMS passed; for waiting on other threads and processes, never for
// asserting how long something takes. Sanitizer builds wait two (address)
// or four (thread) times as long.
bool WaitFor(const std::function<bool()>& Condition, int TimeOutMS = 10000);

// Reads a UTF-16LE text file (the log file's encoding).
QString ReadUtf16File(const QString& FileName);

// Splits a text at CR LF into lines (without the empty tail).
QStringList SplitCrLfLines(const QString& Text);

} // namespace marlith::test
