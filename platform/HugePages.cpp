#include "platform/HugePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace {

constexpr uintptr_t HugePage = uintptr_t(2) << 20;
// Below this a block stays with the ordinary heap, which reuses freed memory well.
constexpr size_t HugeBlockMinimum = 2 * HugePage;

} // namespace

void AdviseHugePages(void* p, size_t bytes)
{
    if (bytes < HugeBlockMinimum)
        return;
    // The whole huge pages inside the block only: the allocator's own headers and neighbours
    // beside it keep their pages.
    const auto begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = (begin + HugePage - 1) / HugePage * HugePage;
    const uintptr_t last = (begin + bytes) / HugePage * HugePage;
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
