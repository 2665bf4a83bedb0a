// A child's output is read by a thread that owns the pipe, so a chatty
// child never blocks on a full pipe while the test waits.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "spawn.h"

namespace support {
namespace {

// Starts a child with a pipe for its output, collects that output on a thread and tells how the
// child ended. Start forks and gives the read end to the Capture's reader; Wait, Running and the
// destructor collect the child through Reap, which stores the decoded status and sets pid_ to -1.
// A positive pid_ thus means a child not yet reaped, and signals are sent only then. The reader
// and the calling thread share the text and flags under the Capture's mutex.
ExitStatus Decode(int raw)
{
    ExitStatus s;
    if (WIFEXITED(raw)) {
        s.exited = true;
        s.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        s.signal = WTERMSIG(raw);
        s.coreDumped = WCOREDUMP(raw);
    }
    return s;
}

}  // namespace

// The child's output, filled by a reader thread that owns the pipe.
struct Process::Capture {
    // Guards text, stop and done; changed is notified when text grows or done is set.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::string text;
    bool stop = false;
    bool done = false;  // the pipe reached its end
    std::thread reader;

    void Read(int fd)
    {
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // The 100 ms limit lets the thread notice stop even while another process, such as a
            // grandchild, holds the pipe open and silent.
            int r = poll(&p, 1, 100);
            if (r == 0) {
                std::lock_guard<std::mutex> lock(mutex);
                // Looked at only after a quiet poll, so output already in the pipe is read first.
                if (stop) break;
                continue;
            }
            if (r < 0 && errno == EINTR) continue;
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(mutex);
            text.append(buf, static_cast<size_t>(n));
            changed.notify_all();
        }
        close(fd);
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    }

    void Finish()
    {
        {
            // The lock is released before the join: the reader needs this mutex to see stop and to
            // end.
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        if (reader.joinable()) reader.join();
    }
};

std::string ExitStatus::Describe() const
{
    // Comes first, because a child killed at the deadline also has a signal set.
    if (timedOut) return "timed out and was killed";
    if (exited) return "exited with status " + std::to_string(code);
    if (signal) {
        return std::string("killed by signal ") + strsignal(signal) + (coreDumped ? " (core dumped)" : "");
    }
    return "still running";
}

Process::~Process()
{
    if (Running()) {
        kill(pid_, SIGKILL);
        Reap(0);
    }
    // Destroying a std::thread that is still joinable ends the program, so the reader is joined
    // here.
    if (capture_) capture_->Finish();
}

bool Process::Start(const Command &command)
{
    error_.clear();
    if (pid_ > 0) {
        error_ = "a process is already running";
        return false;
    }
    int fds[2];
    // Close-on-exec keeps the pipe out of other programs the tests start; a stray copy of the
    // write end would hold back the end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + strerror(errno);
        return false;
    }
    // Path, arguments and environment are built before the fork, since the child of a threaded
    // process should not allocate before exec.
    std::string path = FindInPath(command.path);
    std::vector<std::string> args = {command.path};
    args.insert(args.end(), command.args.begin(), command.args.end());
    std::vector<char *> argv = Pointers(args);
    std::vector<std::string> envStrings = BuildEnv(command);
    std::vector<char *> envp = Pointers(envStrings);

    // Taken before the fork, as getpid in the child would give the child's own id.
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        ExecChild(parent, fds[1], fds[1], command.workDir.c_str(), path.c_str(), argv.data(), envp.data());
    }
    // The parent's copy must go, or the reader would never see the end of the pipe.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        error_ = std::string("fork: ") + strerror(errno);
        return false;
    }
    pid_ = pid;
    status_ = ExitStatus{};
    capture_ = std::make_shared<Capture>();
    Capture *c = capture_.get();
    const int fd = fds[0];
    capture_->reader = std::thread([c, fd] { c->Read(fd); });
    return true;
}

bool Process::Reap(int options)
{
    int raw = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &raw, options);
    } while (r < 0 && errno == EINTR);
    // Zero comes only with WNOHANG, while the child still runs. Any other result, a failed waitpid
    // included, clears pid_, so loops on Reap end.
    if (r == 0) return false;
    status_ = r == pid_ ? Decode(raw) : ExitStatus{};
    pid_ = -1;
    return true;
}

// Also collects a child that has ended, so its status is stored and a later Wait returns it at
// once.
bool Process::Running() { return pid_ > 0 && !Reap(WNOHANG); }

void Process::Signal(int sig)
{
    if (pid_ > 0) kill(pid_, sig);
}

namespace {

// Whether every thread of pid is stopped, as /proc tells it.
bool AllThreadsStopped(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    bool any = false;
    for (const auto &task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const size_t paren = stat.rfind(')');  // the name may hold anything
        if (paren == std::string::npos || paren + 2 >= stat.size()) continue;  // the thread just ended
        // The state letter follows the last parenthesis and a space: in "12 (a) b) T 1" it is T.
        const char state = stat[paren + 2];
        if (state != 'T' && state != 't') return false;
        any = true;
    }
    // A process that has gone lists no threads, which must not pass for all stopped.
    return any && !ec;
}

}  // namespace

bool Process::Stop(Ms timeout)
{
    if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0) return false;
    const auto deadline = Clock::now() + timeout;
    // kill returns before the threads have stopped, so each one's state is polled.
    while (!AllThreadsStopped(pid_)) {
        if (Clock::now() >= deadline) {
            Continue();  // not left half stopped
            return false;
        }
        std::this_thread::sleep_for(Ms(1));
    }
    return true;
}

ExitStatus Process::Wait(Ms timeout)
{
    if (pid_ > 0) {
        const auto deadline = Clock::now() + timeout;
        bool timedOut = false;
        // Reap is tried before the clock is read, so a child that has already ended does not time
        // out even with a timeout of zero.
        while (!Reap(WNOHANG)) {
            if (Clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                Reap(0);
                timedOut = true;
                break;
            }
            SleepMs(5);
        }
        // Set after Reap, which replaces the whole status.
        status_.timedOut = timedOut;
        // The pipe closes with the child; let the reader drain it.
        if (capture_) {
            std::unique_lock<std::mutex> lock(capture_->mutex);
            // Bounded, because a grandchild may keep the pipe open after the child has ended.
            capture_->changed.wait_for(lock, Ms(2000), [this] { return capture_->done; });
        }
    }
    return status_;
}

std::string Process::Output() const
{
    if (!capture_) return {};
    std::lock_guard<std::mutex> lock(capture_->mutex);
    return capture_->text;
}

bool Process::WaitForOutput(const std::string &text, Ms timeout) const
{
    if (!capture_) return false;
    std::unique_lock<std::mutex> lock(capture_->mutex);
    // Searches all the text so far at each wake, so output from before the call counts, as does a
    // match split across two reads.
    return capture_->changed.wait_for(lock, timeout,
                                      [&] { return capture_->text.find(text) != std::string::npos; });
}

}  // namespace support
