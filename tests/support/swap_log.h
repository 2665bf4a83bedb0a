// The bench's swap-timer log read back ("swap <before> <after>", "map <at>",
// and rlite's own "turn <at>", ns), for a test that watches the game's loop
// while it runs.
// The figures of a whole log (turns, median, percentiles) are bench/figures.py's.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace support {

struct SwapLog {
    long long mapped = -1;                               // the first map request, -1 if none
    std::vector<std::pair<long long, long long>> swaps;  // (before, after) of every swap
    std::vector<long long> turns;                        // every turn of the loop, presented or not
};

SwapLog ReadSwapLog(const std::string &path);  // a missing file reads as an empty log

}  // namespace support
