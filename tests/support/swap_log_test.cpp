// The swap log's order statistics, held to the figures bench/bench.py gives
// for the same intervals (statistics.median, nearest-rank percentile).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "scratch_dir.h"
#include "swap_log.h"

namespace {

TEST(SwapLog, MedianAndPercentileAsTheBenchComputesThem)
{
    struct Case {
        std::vector<double> values;
        double median, p99, p50;
    } cases[] = {
        {{3, 1, 2}, 2, 3, 2},
        {{4, 1, 3, 2}, 2.5, 4, 2},  // an even count: the mean of the middle two, the nearest rank below
        {{7}, 7, 7, 7},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(support::Median(c.values), c.median);
        EXPECT_DOUBLE_EQ(support::Percentile(c.values, 99), c.p99);
        EXPECT_DOUBLE_EQ(support::Percentile(c.values, 50), c.p50);
    }
    EXPECT_TRUE(std::isnan(support::Median({})));
}

TEST(SwapLog, ShowsOnlySwapsEnteredOnceTheWindowWasMapped)
{
    support::ScratchDir dir("vossamir-swap-log");
    ASSERT_FALSE(dir.Path().empty());
    std::ofstream(dir / "swaps.txt") << "swap 10 20\nmap 30\nswap 40 50\nmap 45\nswap 60 70\nswap 80\n";
    const support::SwapLog log = support::ReadSwapLog(dir / "swaps.txt");
    EXPECT_EQ(log.mapped, 30);
    EXPECT_EQ(log.swaps.size(), 3u);  // a cut line is no swap
    EXPECT_EQ(log.ShownAfter(), (std::vector<long long>{50, 70}));
    EXPECT_EQ(log.Turns(), log.ShownAfter()) << "no polls logged: the shown swaps are the turns";
}

// A game that presents only when its picture changes: its turns are its
// event processings from the first shown frame on.
TEST(SwapLog, TurnsAreThePollsFromTheFirstShownFrame)
{
    support::ScratchDir dir("vossamir-swap-log");
    ASSERT_FALSE(dir.Path().empty());
    std::ofstream(dir / "swaps.txt") << "poll 5\nmap 8\nswap 10 20\npoll 25\npoll 42\nswap 50 60\npoll 58\n";
    EXPECT_EQ(support::ReadSwapLog(dir / "swaps.txt").Turns(), (std::vector<long long>{25, 42, 58}));
}

}  // namespace
