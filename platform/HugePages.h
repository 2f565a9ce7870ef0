#pragma once

#include <cstddef>

// Asks the kernel to back the whole 2 MiB pages inside [p, p + bytes) with huge pages, when
// the block is big enough to be worth it. A block of tens of megabytes written once would
// otherwise take a page fault every 4 KiB. Only advice: where huge pages are off, nothing
// changes, and the memory stays with whoever allocated it.
void AdviseHugePages(const void* p, size_t bytes);
