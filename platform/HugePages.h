#pragma once

#include <cstddef>
#include <cstdint>

// Asks the kernel to back the whole 2 MiB pages inside [p, p + bytes) with huge pages, when
// the block is big enough to be worth it. A block of tens of megabytes written once would
// otherwise take a page fault every 4 KiB. Only advice: where huge pages are off, nothing
// changes, and the memory stays with whoever allocated it.
// Only for a block that is not grown again: the advice splits the block's mapping, and a
// realloc can then no longer move a big block by remapping its pages, but copies it.
void AdviseHugePages(void* p, size_t bytes);

// Room for a long text written row by row (QString or QByteArray). A table of
// 100,000 rows is tens of megabytes, which growing by doubling copies over and over: after
// the first rows, and now and then after, the room is set from the rows done so far with a
// margin (later rows run longer when numbers gain digits), on huge pages. The room is meant to
// hold the whole text; where the guess still falls short, that one growth copies.
template <typename Text> void ReserveForRows(Text& text, int64_t done, int64_t total)
{
    constexpr int64_t SampleRows = 16;
    constexpr int64_t CheckEvery = 4096;
    if (total <= SampleRows * 4 || done <= 0 || (done != SampleRows && done % CheckEvery != 0))
        return;
    const int64_t projected = text.size() * total / done;
    if (projected <= text.capacity())
        return;
    const auto room = static_cast<decltype(text.size())>(projected * 5 / 4 + 64);
    text.reserve(room);
    AdviseHugePages(text.data(), static_cast<size_t>(room) * sizeof(*text.constData()));
}
