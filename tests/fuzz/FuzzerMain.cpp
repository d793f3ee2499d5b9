// The libFuzzer entry of one fuzz target; MARLITH_FUZZ_TARGET names it.

#include "FuzzEntries.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Set once by LLVMFuzzerInitialize, which libFuzzer calls before the first input, so
// LLVMFuzzerTestOneInput can call through it without a null test.
marlith::fuzz::TFuzzEntry FuzzerEntry = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    marlith::fuzz::PrepareFuzzProcess();
    const marlith::fuzz::TFuzzTarget* target = marlith::fuzz::FindFuzzTarget(MARLITH_FUZZ_TARGET);
    // An unknown name ends the process here, before the pointer is used.
    if (!target) {
        std::fprintf(stderr, "unknown fuzz target %s\n", MARLITH_FUZZ_TARGET);
        std::exit(2);
    }
    FuzzerEntry = target->Entry;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    return FuzzerEntry(Data, Size);
}
