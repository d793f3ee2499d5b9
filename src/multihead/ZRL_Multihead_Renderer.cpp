#include "multihead/ZRL_Multihead_Renderer.h"

#include <atomic>

namespace marlith {

namespace {
std::atomic<TMultiheadProjectFactsProc> MultiheadProjectFactsHook{nullptr};
} // namespace

void SetMultiheadProjectFactsHook(TMultiheadProjectFactsProc Proc) {
    MultiheadProjectFactsHook.store(Proc);
}

TMultiheadProjectFacts MultiheadProjectFacts() {
    const TMultiheadProjectFactsProc proc = MultiheadProjectFactsHook.load();
    return proc ? proc() : TMultiheadProjectFacts{};
}

} // namespace marlith
