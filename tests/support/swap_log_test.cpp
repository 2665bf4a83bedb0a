// The swap log read back as the timer writes it. What its figures are is
// held in bench/test_figures.py, beside the one place they are computed.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "scratch_dir.h"
#include "swap_log.h"

namespace {

TEST(SwapLog, ReadsMapsSwapsAndTurnsAndLeavesACutLineOut)
{
    support::ScratchDir dir("vossamir-swap-log");
    ASSERT_FALSE(dir.Path().empty());
    std::ofstream(dir / "swaps.txt") << "turn 5\nswap 10 20\nmap 30\nswap 40 50\nmap 45\nturn 58\npoll 59\nswap 60 70\nswap 80\n";
    const support::SwapLog log = support::ReadSwapLog(dir / "swaps.txt");
    EXPECT_EQ(log.mapped, 30);  // the first map counts
    EXPECT_EQ(log.swaps, (std::vector<std::pair<long long, long long>>{{10, 20}, {40, 50}, {60, 70}}))
        << "a cut line is no swap";
    EXPECT_EQ(log.turns, (std::vector<long long>{5, 58}));
}

TEST(SwapLog, AMissingFileIsAnEmptyLog)
{
    const support::SwapLog log = support::ReadSwapLog("/nonexistent/swaps.txt");
    EXPECT_EQ(log.mapped, -1);
    EXPECT_TRUE(log.swaps.empty());
    EXPECT_TRUE(log.turns.empty());
}

}  // namespace
