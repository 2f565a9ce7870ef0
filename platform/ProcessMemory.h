#pragma once

// Big blocks (the whole text of a save, a load's buffers) come from the heap and stay with
// the process once freed, instead of being mapped anew for each use and handed back at once:
// the next save writes into pages already there rather than having the kernel clear hundreds
// of megabytes for it. Called once, first thing in the program (and in the benchmarks that
// measure its saves), before any thread starts.
void KeepBigBlocksInProcess();
