// What rlite needs from POSIX, behind one seam: the signals that ask the
// process to end, the working directory held open for captures, the
// monotonic clock a desktop back-end paces by, and the log of the loop's turns. A platform without them (the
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

// The loop's turns, one "turn <MonotonicNow>" line each, appended to a file
// that a watcher (the bench, a test) named: a turn presents or not, so the
// swaps alone do not count them. Open fails with errno set; a failed write
// ends the log, never the game.
bool OpenTurnLog(const char *path);
void MarkTurn();
void CloseTurnLog();

}  // namespace rl
