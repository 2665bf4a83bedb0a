// The bench's swap-timer log ("swap <before> <after>", "map <at>", "poll
// <at>", ns) and
// the order statistics of its intervals, computed as bench/bench.py does:
// the median of an even count is the mean of the middle two, a percentile is
// the nearest rank.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace support {

struct SwapLog {
    long long mapped = -1;                              // the first map request, -1 if none
    std::vector<std::pair<long long, long long>> swaps;  // (before, after) of every swap
    std::vector<long long> polls;                        // every event processing, one a turn of the loop

    // The swaps the window showed: those entered once it was mapped.
    std::vector<long long> ShownAfter() const;

    // The loop's turns from the first shown swap on: its event processings,
    // or its shown swaps where none were logged. A game that presents only
    // when its picture changes does not swap every turn.
    std::vector<long long> Turns() const;
};

SwapLog ReadSwapLog(const std::string &path);

double Median(std::vector<double> values);                 // NaN when empty
double Percentile(std::vector<double> values, double p);   // nearest rank, p in 0..100

}  // namespace support
