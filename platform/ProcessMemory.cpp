#include "platform/ProcessMemory.h"

#include <malloc.h>

namespace {

// Blocks up to this size come from the heap; a data file of a million activities is about
// two thirds of it as text.
constexpr int BigBlockLimit = 1 << 30;

} // namespace

void KeepBigBlocksInProcess()
{
    // The allocator otherwise maps every block over its threshold on its own and unmaps it on
    // free; its own threshold only learns up to 32 MB. Free memory at the top of the heap is
    // kept up to the same size, so the next save of that size finds it.
    mallopt(M_MMAP_THRESHOLD, BigBlockLimit);
    mallopt(M_TRIM_THRESHOLD, BigBlockLimit);
}
