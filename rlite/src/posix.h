// What rlite needs from POSIX, behind one seam: the signals that ask the
// process to end, the working directory held open for captures, and the
// monotonic clock a desktop back-end paces by. A platform without them (the
// browser) builds posix_stub.cpp instead.
#pragma once

#include <cstdint>

namespace rl {

// SIGINT, SIGTERM and SIGHUP, caught while the window is open. A signal the
// process started out ignoring stays ignored.
void CatchEndSignals();
void RestoreEndSignals();
const char *EndSignalReceived();  // the signal's name, or nullptr

int OpenWorkingDirectory();  // a descriptor, or -1 with errno set
void CloseDirectory(int fd);

int64_t MonotonicNow();                  // nanoseconds
void SleepUntilMonotonic(int64_t when);  // absolute, as MonotonicNow counts; a signal does not cut it short

}  // namespace rl
