// For a platform without POSIX signals, directory descriptors or clock: no
// signal ends the loop, captures that need a directory say they cannot be
// made, the clock is the standard library's steady one, and no file takes
// the loop's turns.
#include "posix.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace rl {

void CatchEndSignals() {}
void RestoreEndSignals() {}
const char *EndSignalReceived() { return nullptr; }

int OpenWorkingDirectory()
{
    errno = ENOSYS;
    return -1;
}

void CloseDirectory(int) {}

int64_t MonotonicNow()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

void SleepUntilMonotonic(int64_t when)
{
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(when)));
}

bool OpenTurnLog(const char *)
{
    errno = ENOSYS;
    return false;
}

void MarkTurn() {}
void CloseTurnLog() {}

}  // namespace rl
