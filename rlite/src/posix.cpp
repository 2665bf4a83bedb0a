// The POSIX side of rlite: signals that end the loop, the working directory
// held open so that captures go where the process was, and the clock.
#include "posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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

}  // namespace rl
