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

// How many times longer than on an idle machine what another thread or
// process does may take here and now: the sanitizer build's factor (two
// under the address, four under the thread sanitizer) times the machine's
// load on the cores this process may run on (the last minute's load
// average per allowed core, from 1 to 4). A time-out is only ever the
// bound of a wait for a state, so a longer one costs a failing test time
// and a passing one nothing.
int WaitScale();
// A time-out of TimeOutMS for what another thread or process does, as long
// as this build on this machine's load needs for it.
int ScaledTimeOutMS(int TimeOutMS);

// Polls Condition (running the Qt event loop in between) until it holds or
// the scaled TimeOutMS passed; for waiting on other threads and processes,
// never for asserting how long something takes.
bool WaitFor(const std::function<bool()>& Condition, int TimeOutMS = 10000);

// Runs the Qt event loop for MS milliseconds (as much longer as the
// sanitizer build runs slower) whatever happens: for checks that something
// does not happen, never to wait for something to happen.
void RunEventsFor(int MS);

// Reads a UTF-16LE text file (the log file's encoding).
QString ReadUtf16File(const QString& FileName);

// Splits a text at CR LF into lines (without the empty tail).
QStringList SplitCrLfLines(const QString& Text);

// The program makes every element of the media framework once, at its first
// start with a configuration folder, and keeps what it found there (about
// two seconds on two cores); each test starts on a fresh home, so without a
// kept scan every program start of the suite would scan again. The first
// program a run starts on a clean folder leaves its scan in the test cache
// (KeepFilterScan, called once the program is up); later starts find it in
// their configuration folder (SeedFilterScan, before the start; files
// already there are left alone). The program compares the kept list with
// the elements it finds and scans again when they differ, so a kept scan of
// another set of plugins costs only the scan.
// SeedFilterScan returns true when the folder had none of the scan's files
// and got none either: this start scans, and may keep what it finds.
bool SeedFilterScan(const QString& ConfigurationFolder);
void KeepFilterScan(const QString& ConfigurationFolder);

} // namespace marlith::test
