// Starting children: everything between fork and exec is async-signal-safe.
#include "spawn.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char **environ;

namespace support {

// A program name looked up in PATH before fork: the child may only make
// async-signal-safe calls.
std::string FindInPath(const std::string &name)
{
    if (name.find('/') != std::string::npos) return name;
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

std::vector<std::string> BuildEnv(const Command &command)
{
    auto replaced = [&](const std::string &entry) {
        const std::string name = entry.substr(0, entry.find('='));
        for (const auto &u : command.unsetEnv) {
            if (u == name) return true;
        }
        for (const auto &kv : command.env) {
            if (kv.first == name) return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        if (!replaced(*e)) env.emplace_back(*e);
    }
    for (const auto &kv : command.env) env.push_back(kv.first + "=" + kv.second);
    return env;
}

std::vector<char *> Pointers(std::vector<std::string> &strings)
{
    std::vector<char *> out;
    for (auto &s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Runs in the child between fork and exec. The child dies with the test, so
// that a killed test run leaves no Xvfb or game behind.
[[noreturn]] void ExecChild(pid_t parent, int out, int err, const char *dir, const char *path,
                            char *const argv[], char *const envp[])
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (out >= 0) dup2(out, STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    if (dir && *dir && chdir(dir) != 0) _exit(127);
    // The signal tests need the default dispositions, even under nohup or in a background job.
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) signal(sig, SIG_DFL);
    execve(path, argv, envp);
    _exit(127);
}

// Waits up to the timeout for pid to end; true and *raw once it has.
bool WaitPid(pid_t pid, int *raw, Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        pid_t r = waitpid(pid, raw, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return true;  // not ours any more
        if (Clock::now() >= deadline) return false;
        SleepMs(5);
    }
}

}  // namespace support
