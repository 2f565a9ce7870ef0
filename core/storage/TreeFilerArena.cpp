// Where the tree document's nodes live: one by one on the heap, or side by side in the 64 KB
// blocks of an arena while a load or a bulk scope builds many at once.

#include "core/storage/TreeFilerInternal.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Free cells of node blocks are poisoned for the address sanitizer, so a use after delete is
// caught there as for any other allocation.
#if defined(__SANITIZE_ADDRESS__)
#define HV_TREE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HV_TREE_ASAN 1
#endif
#endif
#ifdef HV_TREE_ASAN
#include <sanitizer/asan_interface.h>
#define HV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define HV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define HV_POISON(p, n) ((void)(p), (void)(n))
#define HV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Kept out of line: the compiler then pairs this class's new and delete by name instead of
// matching the global functions inside them.
[[gnu::noinline]] void* TTreeFilerNode::operator new(size_t size)
{
    return ::operator new(size);
}

[[gnu::noinline]] void TTreeFilerNode::operator delete(void* memory)
{
    ::operator delete(memory);
}

[[gnu::noinline]] void TTreeFilerNode::operator delete(TTreeFilerNode* node,
                                                       std::destroying_delete_t)
{
    const bool pooled = (node->Flags() & FlagPooled) != 0;
    node->~TTreeFilerNode();
    if (pooled)
        TTreeFilerNodeArena::Release(node);
    else
        ::operator delete(node);
}

struct TTreeFilerNodeArena::TSlab
{
    // Cells not yet given back; the block is freed when it reaches 0. Starts at the full
    // capacity, so cells freed while the arena still fills the block count right.
    std::atomic<uint32_t> live;
};

namespace {

constexpr size_t SlabBytes = 64 * 1024;
constexpr size_t CellsOffset = 16;
constexpr uint32_t CellsPerSlab =
    static_cast<uint32_t>((SlabBytes - CellsOffset) / sizeof(TTreeFilerNode));

} // namespace

thread_local TTreeFilerNodeArena* tBulkArena = nullptr;

TTreeFilerBulkScope::TTreeFilerBulkScope() : fArena(new TTreeFilerNodeArena), fOuter(tBulkArena)
{
    tBulkArena = fArena;
}

TTreeFilerBulkScope::~TTreeFilerBulkScope()
{
    tBulkArena = fOuter;
    delete fArena;
}

TTreeFilerNodeArena::~TTreeFilerNodeArena()
{
    Finish();
}

void TTreeFilerNodeArena::Finish() noexcept
{
    if (!fSlab)
        return;
    const uint32_t unused = CellsPerSlab - fUsed;
    TSlab* slab = fSlab;
    fSlab = nullptr;
    if (unused > 0 && slab->live.fetch_sub(unused, std::memory_order_acq_rel) == unused) {
        HV_UNPOISON(slab, SlabBytes);
        std::free(slab);
    }
}

TTreeFilerNode* TTreeFilerNodeArena::New()
{
    if (!fSlab || fUsed == CellsPerSlab) {
        Finish();
        void* block = std::aligned_alloc(SlabBytes, SlabBytes);
        if (!block)
            throw std::bad_alloc();
        fSlab = new (block) TSlab;
        fSlab->live.store(CellsPerSlab, std::memory_order_relaxed);
        fUsed = 0;
        HV_POISON(static_cast<char*>(block) + CellsOffset, SlabBytes - CellsOffset);
    }
    Q_ASSERT(fUsed < CellsPerSlab);
    char* cell = reinterpret_cast<char*>(fSlab) + CellsOffset + sizeof(TTreeFilerNode) * fUsed++;
    HV_UNPOISON(cell, sizeof(TTreeFilerNode));
    auto* node = ::new (cell) TTreeFilerNode;
    node->SetFlag(TTreeFilerNode::FlagPooled, true);
    return node;
}

// A block is aligned to its own size, so a cell finds its block from its address alone; a
// block's count of live cells never goes below zero (each cell is given back once).
void TTreeFilerNodeArena::Release(void* cell) noexcept
{
    auto* slab = reinterpret_cast<TSlab*>(reinterpret_cast<uintptr_t>(cell) & ~(SlabBytes - 1));
    Q_ASSERT(reinterpret_cast<char*>(cell) >= reinterpret_cast<char*>(slab) + CellsOffset);
    Q_ASSERT(slab->live.load(std::memory_order_relaxed) > 0);
    HV_POISON(cell, sizeof(TTreeFilerNode));
    if (slab->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        HV_UNPOISON(slab, SlabBytes);
        std::free(slab);
    }
}
