#pragma once

#include <cstdint>

class QString;

namespace marlith::os {

// Names the calling thread for debuggers and tools. The kernel keeps 15
// characters; callers log the full name themselves where it matters.
void SetCurrentThreadName(const QString& Name);

// The kernel's id of the calling thread (what ps, top and gdb show).
int64_t CurrentThreadId();

// Lowers or raises the calling thread's scheduling priority as far as the
// system allows (nice value -20..19). Returns false when the system refused;
// the caller decides whether that is worth a log line.
bool SetCurrentThreadNice(int Nice);

} // namespace marlith::os
