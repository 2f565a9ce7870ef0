#include "platform/ProcessMemory.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

[[maybe_unused]] long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The page faults of making a block, writing it whole and freeing it.
[[maybe_unused]] long FaultsOfOneBlock(size_t size, char fill)
{
    const long before = MinorFaults();
    auto* block = static_cast<char*>(std::malloc(size));
    if (!block)
        return -1;
    std::memset(block, fill, size);
    // The block must really be made and written: the compiler may drop an allocation whose
    // contents nobody reads.
    asm volatile("" : : "r"(block) : "memory");
    const bool written = block[size - 1] == fill;
    std::free(block);
    return written ? MinorFaults() - before : -1;
}

} // namespace

// A save's text of tens of megabytes, freed and made again: the second one is written into
// pages the process kept, not into freshly mapped ones (each of which faults when first
// written).
TEST(ProcessMemory, ABigBlockFreedIsReusedWithoutFreshPages)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator holds freed blocks back on purpose and takes no advice.
    GTEST_SKIP() << "Freed blocks are quarantined by the address sanitizer";
#else
    KeepBigBlocksInProcess();
    constexpr size_t Size = size_t(64) << 20;
    constexpr long Pages = static_cast<long>(Size / 4096);
    ASSERT_GE(FaultsOfOneBlock(Size, 1), 0);
    const long again = FaultsOfOneBlock(Size, 2);
    ASSERT_GE(again, 0);
    EXPECT_LT(again, Pages / 16);
#endif
}
