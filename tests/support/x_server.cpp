// Xvfb started with -displayfd: it writes its display number once it
// accepts clients, so there is no guessing of free numbers.
#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "spawn.h"

namespace support {

XServer::~XServer() { Stop(); }

bool XServer::Start(const Options &options)
{
    Stop();
    error_.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + strerror(errno);
        return false;
    }
    const char *logPath = options.logPath.empty() ? "/dev/null" : options.logPath.c_str();
    int log = open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::string path = FindInPath("Xvfb");
    // -noreset: otherwise the server resets when its last client leaves, and
    // a client connecting just then (the bench's next program) is dropped.
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     options.screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char *> argv = Pointers(args);
    std::vector<std::string> envStrings = BuildEnv(Command{});
    std::vector<char *> envp = Pointers(envStrings);

    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        fcntl(fds[1], F_SETFD, 0);  // the one descriptor Xvfb must inherit
        ExecChild(parent, null, log, nullptr, path.c_str(), argv.data(), envp.data());
    }
    close(fds[1]);
    if (log >= 0) close(log);
    if (null >= 0) close(null);
    if (pid < 0) {
        close(fds[0]);
        error_ = std::string("fork: ") + strerror(errno);
        return false;
    }
    pid_ = pid;

    // Xvfb writes its display number and a newline once it accepts clients.
    std::string number;
    const auto deadline = Clock::now() + options.startTimeout;
    while (number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        int left = MsLeft(deadline);
        if (left == 0) {
            error_ = "Xvfb did not report a display in time";
            break;
        }
        if (poll(&p, 1, left) <= 0) continue;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = "Xvfb ended before reporting a display (is it installed?)";
            break;
        }
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (!error_.empty()) {
        Kill();
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

bool XServer::Running()
{
    if (pid_ <= 0) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
}

void XServer::Stop()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int raw = 0;
    if (!WaitPid(pid_, &raw, Ms(5000))) {
        kill(pid_, SIGKILL);
        WaitPid(pid_, &raw, Ms(5000));
    }
    pid_ = -1;
}

void XServer::Kill()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int raw = 0;
    WaitPid(pid_, &raw, Ms(5000));
    pid_ = -1;
}

}  // namespace support
