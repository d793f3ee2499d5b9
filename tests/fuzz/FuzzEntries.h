#pragma once

// The entry points of the fuzz targets: each takes one input as a file, a
// peer's text or a stored text and runs the reader that handles it. The
// fuzzers (built by the fuzz preset) call them for every generated input;
// the replay test calls them for the inputs kept in regressions/.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marlith::fuzz {

using TFuzzEntry = int (*)(const uint8_t* Data, size_t Size);

struct TFuzzTarget {
    const char* Name; // also the folder of its seeds and regression inputs
    TFuzzEntry Entry;
};

const std::vector<TFuzzTarget>& FuzzTargets();
const TFuzzTarget* FindFuzzTarget(const char* Name);

// Once per process, before the first input: a private home folder, a Qt
// core application, log and message-box hooks that keep everything quiet.
void PrepareFuzzProcess();

// A failed check of a target's own (a round trip that differs): reported and
// the process aborted, so that the fuzzer keeps the input.
[[noreturn]] void FuzzCheckFailed(const char* Target, const char* What);

} // namespace marlith::fuzz
