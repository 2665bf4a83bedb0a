// Bounded waits for the harness: a deadline, the time left to it, a short sleep.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace support {

using Ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

inline void SleepMs(int ms) { std::this_thread::sleep_for(Ms(ms)); }

inline int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, INT_MAX)) : 0;
}

}  // namespace support
