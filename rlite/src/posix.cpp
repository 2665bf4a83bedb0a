// The POSIX side of rlite: signals that end the loop, the working directory
// held open so that captures go where the process was, the clock, and the
// log of the loop's turns.
#include "posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

namespace {

// The handler only records the signal; WindowShouldClose and the iconified
// wait look at it. SIGQUIT keeps its default, a core dump on request.
volatile sig_atomic_t pendingSignal = 0;

struct Caught {
    int sig;
    const char *name;
    struct sigaction previous;
};
Caught caught[] = {{SIGINT, "SIGINT", {}}, {SIGTERM, "SIGTERM", {}}, {SIGHUP, "SIGHUP", {}}};

void OnSignal(int sig) { pendingSignal = sig; }

int turnLog = -1;

void CatchSignal(int sig, struct sigaction *previous)
{
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sa.sa_flags = SA_RESTART;  // other threads' reads and writes go on undisturbed
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, previous);
    if (previous->sa_handler == SIG_IGN) sigaction(sig, previous, nullptr);  // started ignoring it: keep to that
}

}  // namespace

namespace rl {

void CatchEndSignals()
{
    pendingSignal = 0;
    for (Caught &c : caught) CatchSignal(c.sig, &c.previous);
}

void RestoreEndSignals()
{
    for (const Caught &c : caught) sigaction(c.sig, &c.previous, nullptr);
}

const char *EndSignalReceived()
{
    for (const Caught &c : caught) {
        if (c.sig == pendingSignal) return c.name;
    }
    return nullptr;
}

int OpenWorkingDirectory() { return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); }

void CloseDirectory(int fd) { close(fd); }

int64_t MonotonicNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SleepUntilMonotonic(int64_t when)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(when / 1000000000LL);
    ts.tv_nsec = static_cast<long>(when % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Appended, so that lines of other writers to the same file (the bench's
// swap timer) stay whole and in the order they happened.
bool OpenTurnLog(const char *path)
{
    CloseTurnLog();
    turnLog = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return turnLog >= 0;
}

void MarkTurn()
{
    if (turnLog < 0) return;
    char line[40];
    const int n = snprintf(line, sizeof line, "turn %lld\n", static_cast<long long>(MonotonicNow()));
    if (write(turnLog, line, static_cast<size_t>(n)) != n) CloseTurnLog();
}

void CloseTurnLog()
{
    if (turnLog >= 0) close(turnLog);
    turnLog = -1;
}

}  // namespace rl
