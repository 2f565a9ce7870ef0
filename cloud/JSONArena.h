#pragma once

#include "platform/HugePages.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// Shared by the node (JSON.cpp) and its reader (JSONReader.cpp): the memory of a tree whose
// nodes and child lists are many and die together, a request built by AddNew or a parsed reply.

// Memory handed out in order from blocks that are only freed all together. Blocks grow from a
// page to a few megabytes: a small request takes one small block, a first upload of many
// records few large ones.
class TJSONArena
{
public:
    TJSONArena() = default;
    TJSONArena(const TJSONArena&) = delete;
    TJSONArena& operator=(const TJSONArena&) = delete;
    ~TJSONArena()
    {
        for (void* block : fBlocks)
            ::operator delete(block);
    }

    void* Allocate(size_t size)
    {
        size = (size + Align - 1) / Align * Align;
        if (static_cast<size_t>(fEnd - fPos) < size)
            Grow(size);
        void* p = fPos;
        fPos += size;
        return p;
    }

private:
    // Nodes and lists hold pointers and integers, nothing wider: a node rounded up to 16
    // bytes would waste a tenth of the tree.
    static constexpr size_t Align = alignof(void*);
    static constexpr size_t FirstBlock = 4096;
    static constexpr size_t MaxBlock = size_t(8) << 20;

    void Grow(size_t size)
    {
        const size_t bytes = std::max(size, fNextBlock);
        fNextBlock = std::min(2 * fNextBlock, MaxBlock);
        fBlocks.reserve(fBlocks.size() + 1);
        auto* block = static_cast<char*>(::operator new(bytes));
        // A big tree fills its blocks once, front to back: a page fault per 4 KiB of fresh
        // memory would cost as much as building it.
        AdviseHugePages(block, bytes);
        fBlocks.push_back(block);
        fPos = block;
        fEnd = block + bytes;
    }

    std::vector<void*> fBlocks;
    char* fPos = nullptr;
    char* fEnd = nullptr;
    size_t fNextBlock = FirstBlock;
};
