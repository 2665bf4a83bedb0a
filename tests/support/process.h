// A child process with its stdout and stderr captured together. Every wait
// is bounded; a child still running when its Process goes is killed, and so
// is one whose starting thread ends, so an aborted test leaves nothing running.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wait.h"

namespace support {

struct Command {
    std::string path;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;  // set or replaced
    std::vector<std::string> unsetEnv;
    std::string workDir;  // empty: the caller's
};

struct ExitStatus {
    bool exited = false;  // normal exit, code valid
    int code = -1;
    int signal = 0;  // the signal that ended it, 0 if none
    bool coreDumped = false;
    bool timedOut = false;  // did not end in time and was killed

    std::string Describe() const;
};

class Process {
public:
    Process() = default;
    ~Process();  // kills a child still running
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    bool Start(const Command &command);  // false with Error() on failure
    const std::string &Error() const { return error_; }
    pid_t Pid() const { return pid_; }
    bool Running();
    void Signal(int sig);

    // SIGSTOP, and waits until every thread of the child has stopped, so
    // that what is sent to it meanwhile arrives all at once on SIGCONT.
    // False, with the child running on, if it did not stop in time.
    bool Stop(Ms timeout);
    void Continue() { Signal(SIGCONT); }

    // Waits for the child to end; past the timeout it is killed (timedOut).
    ExitStatus Wait(Ms timeout);

    std::string Output() const;  // stdout and stderr so far
    bool WaitForOutput(const std::string &text, Ms timeout) const;

private:
    struct Capture;
    bool Reap(int options);

    pid_t pid_ = -1;
    ExitStatus status_;
    std::string error_;
    std::shared_ptr<Capture> capture_;
};

}  // namespace support
