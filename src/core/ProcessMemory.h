#pragma once

// The process's memory figures and the core's way to keep the windows alive
// during long work: model loops below the window layer call
// RefreshWindowsIfDueFromCore, which the window framework connects to its
// repaint.

#include <QString>
#include <cstdint>

namespace marlith {

// The resident size of this process (WorkingSet) and the memory still
// available to it: the smaller of (total physical memory - WorkingSet) and
// the available physical memory, in bytes. The total is read once at the
// first call. False when the figures cannot be read. Any thread.
bool GetProcessMemoryUsage(int64_t& WorkingSet, int64_t& Available);

// Parsing of the procfs texts, apart for tests: the resident pages of a
// "statm" text times PageSize (-1 when malformed), and a "meminfo" key
// ("MemTotal", "MemAvailable") in bytes (-1 when missing).
int64_t ResidentBytesFromStatm(const QByteArray& Statm, int64_t PageSize);
int64_t MemInfoBytes(const QByteArray& MemInfo, const char* Key);

// The window framework installs its "refresh at most every 500 ms" routine
// here; without one the call answers false and does nothing.
using TRefreshWindowsIfDueProc = bool (*)();
void SetRefreshWindowsIfDueProc(TRefreshWindowsIfDueProc Proc);
bool RefreshWindowsIfDueFromCore();

} // namespace marlith
