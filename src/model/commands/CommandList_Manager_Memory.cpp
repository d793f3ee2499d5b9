// The memory of commands. A show holds up to hundreds of thousands of them,
// made in one go when a project opens: taken one by one from the general
// heap, each lands on memory the process has never touched (or gave back
// when the last project closed), and the first touch of every small page is
// what an open then mostly waits for. Commands of one size are therefore
// cut from blocks of their own that grow to 2 MB and are asked for in large
// pages. A block whose commands are all gone is kept (up to a limit) for
// the next commands of any size, with the kernel free to take its pages when
// memory runs short (they are filled anew then): reopening a project then
// fills memory that is already there.
//
// Every piece carries the address of its block in front of it, so that a
// command of any class is freed without knowing its size.

#include "model/commands/CommandList_Manager_Command.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MARLITH_COMMAND_MEMORY_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MARLITH_COMMAND_MEMORY_FROM_HEAP 1
#endif
#endif

namespace marlith {

namespace {

constexpr size_t CommandMemoryPrefix = 16;
constexpr size_t CommandMemoryGranule = 16;
// Larger commands come from the heap (with a prefix saying so).
constexpr size_t CommandMemoryLargest = 4096;
constexpr size_t CommandMemoryClasses = CommandMemoryLargest / CommandMemoryGranule;
constexpr size_t CommandMemoryFirstBlock = size_t(64) << 10;
constexpr size_t CommandMemoryLargePage = size_t(2) << 20;
constexpr size_t CommandMemorySpareBlocks = 256;
constexpr size_t CommandMemorySpareBytes = size_t(256) << 20;

struct TCommandMemoryClass;

// One block: its header, then pieces of one size, each behind its prefix.
struct TCommandMemoryBlock {
    TCommandMemoryClass* Owner;
    size_t Bytes;
    char* Next;   // the first piece never handed out
    char* End;
    void* Free;   // pieces given back, linked through their first word
    size_t Live;
    TCommandMemoryBlock* Prev;   // the owner's blocks with room
    TCommandMemoryBlock* After;
    bool Listed;
};

struct TCommandMemoryClass {
    size_t PieceBytes = 0; // prefix included
    size_t NextBlockBytes = CommandMemoryFirstBlock;
    TCommandMemoryBlock* Current = nullptr;
    TCommandMemoryBlock* WithRoom = nullptr;
};

struct TCommandMemory {
    std::mutex Lock;
    TCommandMemoryClass Classes[CommandMemoryClasses];
    int64_t BlockBytes = 0;
    // Emptied blocks kept for reuse (their pages given to the kernel to take
    // when it must, so nothing in them is kept: the list is here).
    struct TSpare {
        void* Memory;
        size_t Bytes;
    };
    TSpare Spares[CommandMemorySpareBlocks];
    size_t SpareCount = 0;
    size_t SpareBytes = 0;
};

TCommandMemory& CommandMemory() {
    // Never destroyed: commands may be freed by other statics at exit.
    static TCommandMemory* memory = new TCommandMemory();
    return *memory;
}

// Bytes of fresh pages, aligned to a large page when they fill one or more.
void* CommandMemoryMap(size_t Bytes) {
    if (Bytes < CommandMemoryLargePage) {
        void* p = ::mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    const size_t span = Bytes + CommandMemoryLargePage;
    void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    char* base = static_cast<char*>(p);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + CommandMemoryLargePage - 1) &
                                            ~uintptr_t(CommandMemoryLargePage - 1));
    if (aligned > base)
        ::munmap(base, size_t(aligned - base));
    if (const size_t tail = size_t(base + span - (aligned + Bytes)); tail > 0)
        ::munmap(aligned + Bytes, tail);
    ::madvise(aligned, Bytes, MADV_HUGEPAGE);
    return aligned;
}

// From this size on a large array is mapped in whole large pages.
constexpr size_t ModelLargeArrayMapped = size_t(1) << 20;

size_t ModelLargeArrayMappedBytes(size_t Bytes) {
    return (Bytes + CommandMemoryLargePage - 1) / CommandMemoryLargePage * CommandMemoryLargePage;
}

void CommandMemoryUnlist(TCommandMemoryClass& C, TCommandMemoryBlock* B) {
    if (!B->Listed)
        return;
    if (B->Prev)
        B->Prev->After = B->After;
    else
        C.WithRoom = B->After;
    if (B->After)
        B->After->Prev = B->Prev;
    B->Prev = B->After = nullptr;
    B->Listed = false;
}

void CommandMemoryList(TCommandMemoryClass& C, TCommandMemoryBlock* B) {
    if (B->Listed)
        return;
    B->Prev = nullptr;
    B->After = C.WithRoom;
    if (C.WithRoom)
        C.WithRoom->Prev = B;
    C.WithRoom = B;
    B->Listed = true;
}

bool CommandMemoryHasRoom(const TCommandMemoryBlock* B) {
    return B->Free || B->Next + B->Owner->PieceBytes <= B->End;
}

TCommandMemoryBlock* CommandMemoryNewBlock(TCommandMemory& M, TCommandMemoryClass& C) {
    size_t bytes = C.NextBlockBytes;
    void* p = nullptr;
    if (M.SpareCount > 0) {
        // The largest spare block.
        size_t best = 0;
        for (size_t i = 1; i < M.SpareCount; ++i)
            if (M.Spares[i].Bytes > M.Spares[best].Bytes)
                best = i;
        p = M.Spares[best].Memory;
        bytes = M.Spares[best].Bytes;
        M.SpareBytes -= bytes;
        M.Spares[best] = M.Spares[--M.SpareCount];
    } else {
        p = CommandMemoryMap(bytes);
        if (!p)
            return nullptr;
        C.NextBlockBytes = std::min(bytes * 2, CommandMemoryLargePage);
    }
    M.BlockBytes += int64_t(bytes);
    auto* b = static_cast<TCommandMemoryBlock*>(p);
    b->Owner = &C;
    b->Bytes = bytes;
    const size_t header = (sizeof(TCommandMemoryBlock) + CommandMemoryGranule - 1) / CommandMemoryGranule *
                          CommandMemoryGranule;
    b->Next = static_cast<char*>(p) + header;
    b->End = static_cast<char*>(p) + bytes;
    b->Free = nullptr;
    b->Live = 0;
    b->Prev = b->After = nullptr;
    b->Listed = false;
    return b;
}

[[maybe_unused]] void* CommandMemoryTake(size_t Size) {
    const size_t piece = (Size + CommandMemoryGranule - 1) / CommandMemoryGranule * CommandMemoryGranule;
    TCommandMemory& m = CommandMemory();
    std::lock_guard guard(m.Lock);
    TCommandMemoryClass& c = m.Classes[piece / CommandMemoryGranule - 1];
    c.PieceBytes = piece + CommandMemoryPrefix;
    TCommandMemoryBlock* b = c.Current;
    if (!b || !CommandMemoryHasRoom(b)) {
        if (b)
            CommandMemoryUnlist(c, b);
        b = c.WithRoom;
        if (!b) {
            b = CommandMemoryNewBlock(m, c);
            if (!b)
                return nullptr;
            CommandMemoryList(c, b);
        }
        c.Current = b;
    }
    char* at;
    if (b->Free) {
        at = static_cast<char*>(b->Free);
        b->Free = *reinterpret_cast<void**>(at);
    } else {
        at = b->Next;
        b->Next += c.PieceBytes;
    }
    ++b->Live;
    if (!CommandMemoryHasRoom(b))
        CommandMemoryUnlist(c, b);
    *reinterpret_cast<TCommandMemoryBlock**>(at) = b;
    return at + CommandMemoryPrefix;
}

void CommandMemoryGive(TCommandMemoryBlock* B, char* Piece) {
    TCommandMemory& m = CommandMemory();
    std::lock_guard guard(m.Lock);
    TCommandMemoryClass& c = *B->Owner;
    *reinterpret_cast<void**>(Piece) = B->Free;
    B->Free = Piece;
    --B->Live;
    if (B->Live == 0 && B != c.Current) {
        CommandMemoryUnlist(c, B);
        m.BlockBytes -= int64_t(B->Bytes);
        if (m.SpareCount < CommandMemorySpareBlocks && m.SpareBytes + B->Bytes <= CommandMemorySpareBytes &&
            ::madvise(B, B->Bytes, MADV_FREE) == 0) {
            m.Spares[m.SpareCount++] = {B, B->Bytes};
            m.SpareBytes += B->Bytes;
        } else {
            ::munmap(B, B->Bytes);
        }
        return;
    }
    CommandMemoryList(c, B);
}

} // namespace

void* TCustomCommand::operator new(size_t Size) {
#ifndef MARLITH_COMMAND_MEMORY_FROM_HEAP
    if (Size <= CommandMemoryLargest)
        if (void* p = CommandMemoryTake(Size))
            return p;
#endif
    // From the heap, behind a prefix that names no block.
    char* p = static_cast<char*>(::operator new(Size + CommandMemoryPrefix));
    *reinterpret_cast<TCommandMemoryBlock**>(p) = nullptr;
    return p + CommandMemoryPrefix;
}

void TCustomCommand::operator delete(void* Memory) noexcept {
    if (!Memory)
        return;
    char* piece = static_cast<char*>(Memory) - CommandMemoryPrefix;
    if (auto* block = *reinterpret_cast<TCommandMemoryBlock**>(piece))
        CommandMemoryGive(block, piece);
    else
        ::operator delete(piece);
}

void* ModelLargeArrayTake(size_t Bytes) {
    if (Bytes < ModelLargeArrayMapped)
        return ::operator new(Bytes);
    if (void* p = CommandMemoryMap(ModelLargeArrayMappedBytes(Bytes)))
        return p;
    throw std::bad_alloc();
}

void ModelLargeArrayGive(void* Memory, size_t Bytes) noexcept {
    if (!Memory)
        return;
    if (Bytes < ModelLargeArrayMapped)
        ::operator delete(Memory);
    else
        ::munmap(Memory, ModelLargeArrayMappedBytes(Bytes));
}

int64_t CommandMemoryBlockBytes() {
    TCommandMemory& m = CommandMemory();
    std::lock_guard guard(m.Lock);
    return m.BlockBytes;
}

} // namespace marlith
