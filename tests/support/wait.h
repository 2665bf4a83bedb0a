// Bounded waits for the harness: a deadline, the time left to it, a short
// sleep, and a condition polled until it holds or the bound is spent.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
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

// Whether done() came to hold within the timeout, asked every pollMs.
inline bool WaitUntil(const std::function<bool()> &done, Ms timeout, int pollMs = 20)
{
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        SleepMs(std::min(pollMs, std::max(MsLeft(deadline), 1)));
    }
    return true;
}

}  // namespace support
