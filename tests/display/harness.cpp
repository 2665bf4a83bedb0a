// The display-test harness: Xvfb, child processes, and a window driven
// through Xlib, XTest and XDamage.
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <thread>

// Starts a private X server and child programs, then watches and drives one window on that display
// as a player would. Each child is forked with its arguments and environment built beforehand, and
// its pid is dropped once it has been reaped, so that a later signal cannot reach a stranger. A
// window must be opened on a display and found by title before it can be grabbed or clicked.
// Damage reports count its presents, and that count paces the held clicks, key taps and picture
// polling. Grabbed pictures become plain RGBA images, which the pixel functions search for
// colours, blocks and the score line.
extern char **environ;

namespace xh {

ScratchDir::ScratchDir(const std::string &prefix)
{
    // mkdtemp overwrites the six X characters in place, so the string must be writable. If it
    // fails, path_ stays empty and the destructor has nothing to remove.
    std::string name = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(name.data())) path_ = name;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// Names only, without descending into subdirectories. They are sorted because readdir promises no
// order, and a directory that cannot be opened gives an empty list.
std::vector<std::string> ScratchDir::Listing() const
{
    std::vector<std::string> names;
    if (DIR *d = opendir(path_.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

using Clock = std::chrono::steady_clock;

void SleepMs(int ms) { std::this_thread::sleep_for(Ms(ms)); }

// Never negative, because poll takes a negative timeout as "wait for ever". The upper clamp keeps
// a very long deadline within poll's int, and a remainder below one millisecond counts as 0.
int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, INT_MAX)) : 0;
}

//------------------------------------------------------------------------------------
// Spawning
//------------------------------------------------------------------------------------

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
    // When nothing matches, the bare name is handed on; if execve cannot run it, the child ends
    // with status 127.
    return name;
}

// Copies this process's environment without the names the command unsets or replaces, then appends
// the command's own pairs. Dropping the inherited entry first avoids two values for one name. A
// name that is both unset and given ends up set.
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

// The result borrows the strings' own buffers, so the vector of strings must outlive it and must
// not grow or change until exec. The closing null is what execve needs to find the end.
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
    // The parent may have died between fork and prctl, in which case the death signal would never
    // come. A changed parent pid reveals that, and the child leaves at once.
    if (getppid() != parent) _exit(127);
    // dup2 clears close-on-exec on the copy, so the output descriptors survive exec although the
    // pipe itself was opened with O_CLOEXEC.
    if (out >= 0) dup2(out, STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    if (dir && *dir && chdir(dir) != 0) _exit(127);
    // The signal tests need the default dispositions, even under nohup or in a background job.
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) signal(sig, SIG_DFL);
    execve(path, argv, envp);
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, and 127 is the shell's customary status for a command that could not be
    // run.
    _exit(127);
}

// Splits a waitpid status into its two endings: code is filled only for a normal exit, signal and
// coreDumped only for a death by signal.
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

// Waits up to the timeout for pid to end; true and *raw once it has.
bool WaitPid(pid_t pid, int *raw, Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Polled at least once even with a zero timeout, since the deadline is checked afterwards.
        // When waitpid fails for a reason other than an interruption, the pid counts as ended but
        // *raw is left as the caller set it.
        pid_t r = waitpid(pid, raw, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return true;  // not ours any more
        if (Clock::now() >= deadline) return false;
        SleepMs(5);
    }
}

//------------------------------------------------------------------------------------
// X errors: recorded, never fatal
//------------------------------------------------------------------------------------
int lastXError = 0;

// Xlib's default handler ends the process on a protocol error. A watched window can disappear
// between two requests, so the code is only recorded here and callers look at the results of their
// calls.
int OnXError(Display *, XErrorEvent *e)
{
    lastXError = e->error_code;
    return 0;
}

void InstallErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(OnXError); });
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME when that is missing or
// empty. The length of 1024 is in 32-bit units, so up to 4096 bytes are read. A window with
// neither gives an empty string.
std::string WindowTitle(Display *dpy, ::Window w)
{
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char *name = nullptr;
        if (XFetchName(dpy, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// Bits of a channel mask: where it starts and how wide it is.
struct Channel {
    int shift = 0, bits = 0;
    // Counts the zero bits below the mask, then the ones in it. The 5-bit mask 0xF800 gives shift
    // 11 and bits 5; a zero mask leaves both at 0, and the early return keeps the first loop from
    // running for ever.
    explicit Channel(unsigned long mask)
    {
        if (!mask) return;
        while (!(mask & 1)) mask >>= 1, ++shift;
        while (mask & 1) mask >>= 1, ++bits;
    }
    // Scales the channel to 0..255 with rounding. With 5 bits max is 31, so a value of 16 becomes
    // (16 * 255 + 15) / 31 = 132 and 31 becomes 255. Eight-bit channels pass through unchanged,
    // and an absent channel reads as 0.
    uint8_t Get(unsigned long pixel) const
    {
        if (bits == 0) return 0;
        const unsigned long max = (1UL << bits) - 1;
        const unsigned long v = (pixel >> shift) & max;
        return static_cast<uint8_t>(bits == 8 ? v : (v * 255 + max / 2) / max);
    }
};

bool HostIsLittleEndian()
{
    const uint16_t one = 1;
    return *reinterpret_cast<const uint8_t *>(&one) == 1;
}

// Writes the state and icon window that a window manager would normally keep here. Xlib takes
// format 32 data as an array of long, even where long has 64 bits, so the array must not be
// uint32_t.
void SetWmState(Display *dpy, ::Window w, long state)
{
    Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    long data[2] = {state, None};
    XChangeProperty(dpy, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char *>(data), 2);
}

}  // namespace

//------------------------------------------------------------------------------------
// Pixels
//------------------------------------------------------------------------------------
std::string ToString(Rgb c)
{
    char s[32];
    snprintf(s, sizeof s, "(%d,%d,%d)", c.r, c.g, c.b);
    return s;
}

// The edges are printed as stored, both ends inclusive: columns first, then rows.
std::string ToString(const Box &b)
{
    char s[64];
    snprintf(s, sizeof s, "%d..%d x %d..%d", b.left, b.right, b.top, b.bottom);
    return s;
}

std::string ToString(const Span &s)
{
    return std::to_string(s.first) + ".." + std::to_string(s.last);
}

std::ostream &operator<<(std::ostream &os, Rgb c) { return os << ToString(c); }
std::ostream &operator<<(std::ostream &os, const Box &b) { return os << ToString(b); }
std::ostream &operator<<(std::ostream &os, const Span &s) { return os << ToString(s); }

// Lists the distinct colours in the order they first appear, row by row. One flag for each of the
// 2^24 possible colours makes the lookup constant: (1,2,3) has the key 0x010203. The flags take
// about 2 MiB per call.
std::vector<Rgb> Colours(const Image &img)
{
    std::vector<Rgb> seen;
    std::vector<bool> have(1 << 24, false);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const Rgb c = img.At(x, y);
            const uint32_t key = (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
            if (!have[key]) {
                have[key] = true;
                seen.push_back(c);
            }
        }
    }
    return seen;
}

namespace {

// Trims an inclusive box to the image. An area wholly outside, or an empty image, leaves left
// greater than right or top greater than bottom, so the loops over it do not run.
Box Clip(const Image &img, const Box &area)
{
    return Box{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, img.width - 1),
               std::min(area.bottom, img.height - 1)};
}

// The smallest box that holds every pixel of the colour inside the area.
std::optional<Box> BoundsIn(const Image &img, const Box &area, Rgb colour)
{
    const Box a = Clip(img, area);
    // Starts inside out so that the first match sets all four edges. right is still -1 afterwards
    // only if no pixel matched, since real columns start at 0.
    Box b{INT_MAX, INT_MAX, -1, -1};
    for (int y = a.top; y <= a.bottom; ++y) {
        for (int x = a.left; x <= a.right; ++x) {
            if (img.At(x, y) != colour) continue;
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
        }
    }
    if (b.right < 0) return std::nullopt;
    return b;
}

}  // namespace

std::optional<Box> Bounds(const Image &img, Rgb colour)
{
    return BoundsIn(img, Box{0, 0, img.width - 1, img.height - 1}, colour);
}

// Gives the top left corner only when the colour forms one solid square of the given size. A stray
// pixel elsewhere makes the bounding box too large, and a hole or a covered part fails the pixel
// check, so both give nullopt.
std::optional<std::pair<int, int>> BlockCorner(const Image &img, Rgb colour, int size)
{
    auto b = Bounds(img, colour);
    if (!b || b->Width() != size || b->Height() != size) return std::nullopt;
    for (int y = b->top; y <= b->bottom; ++y) {
        for (int x = b->left; x <= b->right; ++x) {
            if (img.At(x, y) != colour) return std::nullopt;
        }
    }
    return std::make_pair(b->left, b->top);
}

// Picks the pixel of the colour nearest the middle of its bounding box, by squared distance. The
// middle itself may have another colour, for instance when something is drawn over it, so it
// cannot simply be returned. On a tie the first one in row order wins.
std::optional<std::pair<int, int>> PixelOf(const Image &img, Rgb colour)
{
    auto b = Bounds(img, colour);
    if (!b) return std::nullopt;
    const int cx = (b->left + b->right) / 2, cy = (b->top + b->bottom) / 2;
    std::optional<std::pair<int, int>> best;
    long bestDistance = LONG_MAX;
    for (int y = b->top; y <= b->bottom; ++y) {
        for (int x = b->left; x <= b->right; ++x) {
            if (img.At(x, y) != colour) continue;
            const long d = static_cast<long>(x - cx) * (x - cx) + static_cast<long>(y - cy) * (y - cy);
            if (d < bestDistance) bestDistance = d, best = std::make_pair(x, y);
        }
    }
    return best;
}

// The first and last column holding the colour within the area. Gaps between letters do not split
// the span, and no ink at all gives nullopt.
std::optional<Span> InkColumns(const Image &img, const Box &area, Rgb colour)
{
    const std::optional<Box> ink = BoundsIn(img, area, colour);
    if (!ink) return std::nullopt;
    return Span{ink->left, ink->right};
}

std::optional<Span> InkRows(const Image &img, const Box &area, Rgb colour)
{
    const std::optional<Box> ink = BoundsIn(img, area, colour);
    if (!ink) return std::nullopt;
    return Span{ink->top, ink->bottom};
}

//------------------------------------------------------------------------------------
// XServer
//------------------------------------------------------------------------------------
XServer::~XServer() { Stop(); }

// Starts Xvfb and returns once it has named its display, or gives false with the reason in error_.
// Xvfb chooses a free display number itself and reports it through a pipe, so parallel runs need
// not agree on numbers. A server already held by this object is stopped first.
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
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     options.screen, "-nolisten", "tcp"};
    std::vector<char *> argv = Pointers(args);
    std::vector<std::string> envStrings = BuildEnv(Command{});
    std::vector<char *> envp = Pointers(envStrings);

    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Clears close-on-exec in the child alone; the parent's copy keeps it, so other children
        // do not inherit the descriptor across exec.
        fcntl(fds[1], F_SETFD, 0);  // the one descriptor Xvfb must inherit
        ExecChild(parent, null, log, nullptr, path.c_str(), argv.data(), envp.data());
    }
    // The parent must drop its own write end, or read would never report the end of the pipe when
    // Xvfb dies early.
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
    // The number may arrive in pieces, so reading goes on until the newline. One deadline covers
    // the whole wait, and error_ being set is what marks failure after the loop.
    while (number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        int left = MsLeft(deadline);
        if (left == 0) {
            error_ = "Xvfb did not report a display in time";
            break;
        }
        // A timeout or an interrupted poll goes back to the deadline check instead of deciding
        // anything here.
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
        // Xvfb may still be running after a timeout, so it is killed and reaped before failure is
        // reported.
        Kill();
        return false;
    }
    // Drops the newline and anything after it: "5\n" becomes ":5".
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

// A waitpid result of 0 means the child is alive. Otherwise this call has reaped it or it was
// already gone, and pid_ is cleared so that Stop and Kill do nothing later.
bool XServer::Running()
{
    if (pid_ <= 0) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
}

// SIGTERM lets Xvfb remove its socket and lock file. After five seconds without an end it is
// killed. Calling this with no server running does nothing, so Start and the destructor can do so
// freely.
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

//------------------------------------------------------------------------------------
// Process
//------------------------------------------------------------------------------------

// The child's output, filled by a reader thread that owns the pipe.
struct Process::Capture {
    mutable std::mutex mutex;
    // Signalled after new text and at the end of the pipe, for WaitForOutput and Wait, which sleep
    // on it with the same mutex.
    mutable std::condition_variable changed;
    std::string text;
    // Set by Finish and looked at only when 100 ms pass without data, so output already in the
    // pipe is read before the thread leaves.
    bool stop = false;
    bool done = false;  // the pipe reached its end
    std::thread reader;

    void Read(int fd)
    {
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            int r = poll(&p, 1, 100);
            if (r == 0) {
                std::lock_guard<std::mutex> lock(mutex);
                if (stop) break;
                continue;
            }
            if (r < 0 && errno == EINTR) continue;
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            // A read of 0 is the end of the pipe, which comes once the last holder of the write
            // end has closed it.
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

    // The inner scope releases the mutex before the join. The reader takes the same mutex to see
    // stop, so joining with it held would deadlock.
    void Finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        if (reader.joinable()) reader.join();
    }
};

// Builds the command for running the game on a display. An empty display removes DISPLAY from the
// child's environment, rather than letting it inherit the one the tests run under.
Command GameCommand(const std::string &binary, const std::string &display)
{
    Command c;
    c.path = binary;
    if (display.empty()) {
        c.unsetEnv.push_back("DISPLAY");
    } else {
        c.env.emplace_back("DISPLAY", display);
    }
#ifdef XH_SANITIZED
    // Mesa unloads its driver when the display closes, so LeakSanitizer sees
    // the driver's live blocks without the globals that hold them and calls
    // them leaks. Loading the driver up front keeps it mapped to the end.
    static const char *const drivers[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                                          "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
                                          "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"};
    if (!display.empty()) {
        for (const char *driver : drivers) {
            // Takes the first driver path that is readable on this machine; if none is, the
            // command stays without a preload.
            if (access(driver, R_OK) != 0) continue;
            c.env.emplace_back("LD_PRELOAD", driver);
            const char *asan = getenv("ASAN_OPTIONS");
            // BuildEnv drops the inherited ASAN_OPTIONS in favour of this value, so the caller's
            // settings are carried over in front. "detect_leaks=1" becomes
            // "detect_leaks=1:verify_asan_link_order=0", and an unset or empty value adds no
            // colon.
            c.env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                                   "verify_asan_link_order=0");
            break;
        }
    }
#endif
#ifdef XH_LSAN_SUPPRESSIONS
    const char *lsan = getenv("LSAN_OPTIONS");
    c.env.emplace_back("LSAN_OPTIONS", std::string(lsan ? lsan : "") + (lsan && *lsan ? ":" : "") +
                                           "suppressions=" XH_LSAN_SUPPRESSIONS ":print_suppressions=0");
#endif
    return c;
}

// The timeout is tested first, because a process killed for running too long also carries a signal
// and would otherwise read as an ordinary kill.
std::string ExitStatus::Describe() const
{
    if (timedOut) return "timed out and was killed";
    if (exited) return "exited with status " + std::to_string(code);
    if (signal) {
        return std::string("killed by signal ") + strsignal(signal) + (coreDumped ? " (core dumped)" : "");
    }
    return "still running";
}

// Kills a child that is still running and blocks until it is reaped. The reader thread is then
// joined before capture_ is released, since it works through a bare pointer to that object.
Process::~Process()
{
    if (Running()) {
        kill(pid_, SIGKILL);
        Reap(0);
    }
    if (capture_) capture_->Finish();
}

// Starts the child with stdout and stderr in one pipe, which keeps the two in the order they were
// written. True means only that the fork worked: a program that cannot be run shows up later as
// exit status 127.
bool Process::Start(const Command &command)
{
    error_.clear();
    if (pid_ > 0) {
        error_ = "a process is already running";
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + strerror(errno);
        return false;
    }
    std::string path = FindInPath(command.path);
    std::vector<std::string> args = {command.path};
    args.insert(args.end(), command.args.begin(), command.args.end());
    std::vector<char *> argv = Pointers(args);
    std::vector<std::string> envStrings = BuildEnv(command);
    std::vector<char *> envp = Pointers(envStrings);

    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        ExecChild(parent, fds[1], fds[1], command.workDir.c_str(), path.c_str(), argv.data(), envp.data());
    }
    // With the parent's write end closed, the reader sees the end of the pipe when the child's
    // side closes.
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

// Collects the child's status if it has ended. With WNOHANG it returns false while the child runs;
// with 0 it blocks. On true, pid_ is cleared and status_ filled, or left at its defaults if
// waitpid could not report on the child.
bool Process::Reap(int options)
{
    int raw = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &raw, options);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    status_ = r == pid_ ? Decode(raw) : ExitStatus{};
    pid_ = -1;
    return true;
}

// Not a pure query: if the child has ended, this reaps it and stores the status, which a later
// Wait then returns.
bool Process::Running() { return pid_ > 0 && !Reap(WNOHANG); }

void Process::Signal(int sig)
{
    if (pid_ > 0) kill(pid_, sig);
}

// Waits for the end, or kills the child with SIGKILL at the deadline, so the child has been reaped
// either way. Called again after that, it returns the stored status at once.
ExitStatus Process::Wait(Ms timeout)
{
    if (pid_ > 0) {
        const auto deadline = Clock::now() + timeout;
        bool timedOut = false;
        while (!Reap(WNOHANG)) {
            if (Clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                Reap(0);
                timedOut = true;
                break;
            }
            SleepMs(5);
        }
        // Must follow Reap, which replaces the whole of status_ and would wipe the flag.
        status_.timedOut = timedOut;
        // The pipe closes with the child; let the reader drain it.
        if (capture_) {
            std::unique_lock<std::mutex> lock(capture_->mutex);
            // Lets Output include the child's last lines. The wait is capped at two seconds
            // because a process started by the child could still hold the pipe open.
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

// Searches all output since the start, so text printed before the call counts too. The search is
// repeated at each wake-up, which also finds text that arrived in two reads.
bool Process::WaitForOutput(const std::string &text, Ms timeout) const
{
    if (!capture_) return false;
    std::unique_lock<std::mutex> lock(capture_->mutex);
    return capture_->changed.wait_for(lock, timeout,
                                      [&] { return capture_->text.find(text) != std::string::npos; });
}

//------------------------------------------------------------------------------------
// Window
//------------------------------------------------------------------------------------
Window::~Window() { Close(); }

bool Window::Open(const std::string &display)
{
    Close();
    InstallErrorHandler();
    dpy_ = XOpenDisplay(display.c_str());
    return dpy_ != nullptr;
}

// Destroys the damage object while the connection is still up. A cover window needs no call of its
// own, since the server destroys a client's windows when it disconnects. The fields are reset so
// that the object can be opened again.
void Window::Close()
{
    if (!dpy_) return;
    if (damage_) XDamageDestroy(dpy_, damage_);
    XCloseDisplay(dpy_);
    dpy_ = nullptr;
    win_ = damage_ = cover_ = 0;
    frames_ = 0;
    gone_ = false;
}

namespace {

// The mapped window with the title at or below w. Without a window manager
// it is a child of the root; a reparenting manager puts it one level deeper.
::Window FindTitled(Display *dpy, ::Window w, const std::string &title, int depth)
{
    ::Window rootOut = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(dpy, w, &rootOut, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attrs;
        // Skips unmapped windows and those that vanished since the query, together with everything
        // below them.
        if (!XGetWindowAttributes(dpy, children[i], &attrs) || attrs.map_state != IsViewable) continue;
        if (WindowTitle(dpy, children[i]) == title) {
            found = children[i];
        } else if (depth > 0) {
            found = FindTitled(dpy, children[i], title, depth - 1);
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

bool Window::Find(const std::string &title, Ms timeout)
{
    if (!dpy_) return false;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Depth 2 searches three levels: the root's children, their children and one level more.
        const ::Window found = FindTitled(dpy_, DefaultRootWindow(dpy_), title, 2);
        if (found) {
            win_ = found;
            gone_ = false;
            frames_ = 0;
            // Asks for DestroyNotify, from which Pump learns that the window is gone.
            XSelectInput(dpy_, win_, StructureNotifyMask);
            int error = 0;
            // Stores the extension's first event number, which Pump adds to XDamageNotify to
            // recognise reports. Raw rectangles are reported for each drawing without the damage
            // having to be cleared in between. Lacking the extension, damage_ stays 0 and no
            // frames are counted.
            if (XDamageQueryExtension(dpy_, &damageEvent_, &error)) {
                damage_ = XDamageCreate(dpy_, win_, XDamageReportRawRectangles);
            }
            XSync(dpy_, False);
            return true;
        }
        if (Clock::now() >= deadline) return false;
        SleepMs(20);
    }
}

// Takes in the events the server sent us: presents and the window's end.
void Window::Pump()
{
    if (!dpy_) return;
    while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (damage_ && e.type == damageEvent_ + XDamageNotify) {
            // One update can be reported as several rectangles; more is set on those with another
            // to follow, so only the last one counts as a frame.
            if (!reinterpret_cast<XDamageNotifyEvent *>(&e)->more) ++frames_;
        } else if (e.type == DestroyNotify && e.xdestroywindow.window == win_) {
            gone_ = true;
        }
    }
}

bool Window::Gone()
{
    Pump();
    return gone_;
}

int Window::Frames()
{
    Pump();
    return frames_;
}

// Waits for count presents beyond those already seen when it is called. It gives up when the
// window is destroyed or the time is over.
bool Window::WaitFrames(int count, Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    const int target = Frames() + count;
    while (Frames() < target) {
        if (gone_ || Clock::now() >= deadline) return false;
        pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
        // Sleeps until the server sends something, but at most 20 ms, so the loop keeps rechecking
        // the count, the deadline and the window's end.
        poll(&p, 1, std::min(MsLeft(deadline), 20));
    }
    return true;
}

// The window's place in root coordinates, with inclusive edges: at x = 100 and 1280 wide, it spans
// 100..1379. Translating its origin also gives the right answer when a window manager has put it
// inside a frame.
Box Window::Geometry()
{
    if (!dpy_ || !win_) return Box{};
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy_, win_, &attrs)) return Box{};
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(dpy_, win_, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    return Box{x, y, x + attrs.width - 1, y + attrs.height - 1};
}

// Copies the window's present contents as RGBA with alpha 255. The image is empty when the window
// is missing, destroyed or not viewable; asking the server for an unmapped window's picture would
// be an error.
Image Window::Grab()
{
    Image out;
    if (!dpy_ || !win_ || gone_) return out;
    XWindowAttributes attrs;
    lastXError = 0;
    if (!XGetWindowAttributes(dpy_, win_, &attrs) || attrs.map_state != IsViewable) return out;
    XImage *img = XGetImage(dpy_, win_, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (!img) return out;
    // The visual says where each channel lives; the image may repeat it.
    const Channel red(attrs.visual->red_mask ? attrs.visual->red_mask : img->red_mask);
    const Channel green(attrs.visual->green_mask ? attrs.visual->green_mask : img->green_mask);
    const Channel blue(attrs.visual->blue_mask ? attrs.visual->blue_mask : img->blue_mask);
    // Rows can be read directly as 32-bit words only if pixels have that size and the server's
    // byte order is the host's. Otherwise XGetPixel assembles each pixel, which is slower but
    // handles other layouts.
    const bool direct = img->bits_per_pixel == 32 && (img->byte_order == LSBFirst) == HostIsLittleEndian();
    out.width = img->width;
    out.height = img->height;
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(img->data + static_cast<size_t>(y) * img->bytes_per_line);
        uint8_t *dst = &out.rgba[static_cast<size_t>(y) * out.width * 4];
        for (int x = 0; x < out.width; ++x, dst += 4) {
            const unsigned long p = direct ? row[x] : XGetPixel(img, x, y);
            dst[0] = red.Get(p), dst[1] = green.Get(p), dst[2] = blue.Get(p), dst[3] = 255;
        }
    }
    XDestroyImage(img);
    return out;
}

// Looks at the current picture before waiting, so a condition that already holds succeeds at once,
// even with a zero timeout. An empty grab is never passed to pred. *last receives the latest grab
// on failure too, which may be empty.
bool Window::WaitFor(const std::function<bool(const Image &)> &pred, Ms timeout, Image *last)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        Image img = Grab();
        // Decided before the move below, which leaves img without its pixels.
        const bool ok = !img.Empty() && pred(img);
        if (last) *last = std::move(img);
        if (ok) return true;
        if (Clock::now() >= deadline) return false;
        // A present ends the wait early. The 50 ms limit makes it grab again even when no damage
        // is reported.
        WaitFrames(1, Ms(std::min(MsLeft(deadline), 50)));
    }
}

// Coordinates are relative to the window and may lie outside it: with the window's left edge at
// 160, x = -10 points at column 150 of the screen. The position is read anew each time, so a moved
// window is still hit.
void Window::MoveTo(int x, int y)
{
    const Box g = Geometry();
    MoveToRoot(g.left + x, g.top + y);
}

void Window::MoveToRoot(int x, int y)
{
    if (!dpy_) return;
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, CurrentTime);
    XFlush(dpy_);
}

void Window::ButtonDown(int button)
{
    if (!dpy_) return;
    XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), True, CurrentTime);
    // Returns only after the server has handled the press, so what follows, such as a Settle,
    // comes after it.
    XSync(dpy_, False);
}

void Window::ButtonUp(int button)
{
    if (!dpy_) return;
    XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(dpy_, False);
}

// Makes the game draw by sending it an Expose and waits for a present, once per round. A present
// seen in the first round may already have been under way, so a further round gives firmer proof
// that earlier input was taken in. All rounds share one deadline; false means the time ran out or
// the window is gone.
bool Window::Settle(Ms timeout, int rounds)
{
    const auto deadline = Clock::now() + timeout;
    for (int i = 0; i < rounds; ++i) {
        if (!dpy_ || !win_ || Gone()) return false;
        XClearArea(dpy_, win_, 0, 0, 1, 1, True);  // no background: nothing is painted, an Expose is sent
        XFlush(dpy_);
        if (!WaitFrames(1, Ms(std::max(MsLeft(deadline), 0)))) return false;
    }
    return true;
}

// Long enough for the game to see the state in at least one frame of its own:
// two rounds of Settle and 50 ms, but never more than two seconds (an
// iconified window presents nothing).
void Window::HoldAcrossFrame()
{
    const auto start = Clock::now();
    // The result is ignored on purpose: an iconified window presents nothing, and the input must
    // still be released afterwards. Without damage reports only the minimum hold below applies.
    if (damage_) Settle(Ms(2000));
    const auto held = std::chrono::duration_cast<Ms>(Clock::now() - start).count();
    // Tops the hold up to 50 ms: if settling took 32 ms, it sleeps for another 18.
    if (held < 50) SleepMs(static_cast<int>(50 - held));
}

void Window::Click(int x, int y, int button)
{
    MoveTo(x, y);
    ButtonDown(button);
    HoldAcrossFrame();
    ButtonUp(button);
}

// Sends count press and release pairs with no wait between them. The position is asked for once
// beforehand because that needs an answer from the server; the events after it are only queued and
// then flushed. The game may therefore see whole pairs within one frame, unlike with Click.
void Window::QuickClick(int x, int y, int button, int count)
{
    if (!dpy_) return;
    const Box g = Geometry();
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), g.left + x, g.top + y, CurrentTime);
    for (int i = 0; i < count; ++i) {
        XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), True, CurrentTime);
        XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), False, CurrentTime);
    }
    XFlush(dpy_);
}

void Window::KeyDown(unsigned long keysym)
{
    if (!dpy_) return;
    // The keysym is turned into a physical key through the server's keyboard map. No modifier is
    // pressed, so a symbol that needs Shift would arrive as the key's unshifted one.
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, keysym), True, CurrentTime);
    XSync(dpy_, False);
}

void Window::KeyUp(unsigned long keysym)
{
    if (!dpy_) return;
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, keysym), False, CurrentTime);
    XSync(dpy_, False);
}

void Window::KeyTap(unsigned long keysym)
{
    KeyDown(keysym);
    HoldAcrossFrame();
    KeyUp(keysym);
}

// Asks the window to close the way a window manager does when its close button is pressed. The
// program receives a message and can shut down by itself; its connection is not cut.
void Window::SendClose()
{
    if (!dpy_ || !win_) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = win_;
    e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected.
    XSendEvent(dpy_, win_, False, NoEventMask, &e);
    XSync(dpy_, False);
}

// The request goes to the window manager; with none running (Xvfb) we do
// its part too: unmap the window and mark it iconic.
void Window::Iconify()
{
    if (!dpy_ || !win_) return;
    XIconifyWindow(dpy_, win_, DefaultScreen(dpy_));
    XUnmapWindow(dpy_, win_);
    SetWmState(dpy_, win_, IconicState);
    XSync(dpy_, False);
}

// Undoes both halves of Iconify, the unmapping and the state property. It does not wait for the
// game to draw again.
void Window::Restore()
{
    if (!dpy_ || !win_) return;
    XMapWindow(dpy_, win_);
    SetWmState(dpy_, win_, NormalState);
    XSync(dpy_, False);
}

void Window::MoveWindow(int x, int y)
{
    if (!dpy_ || !win_) return;
    XMoveWindow(dpy_, win_, x, y);
    XSync(dpy_, False);
}

// Lays a plain window of the colour exactly over the game's. It is placed once and does not follow
// later moves. While one exists, further calls do nothing until Uncover.
void Window::Cover(Rgb colour)
{
    if (!dpy_ || !win_ || cover_) return;
    const Box g = Geometry();
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;  // placed as asked, with or without a window manager
    // Packs the colour as 0xRRGGBB, which is the pixel value on the usual 24-bit TrueColor visual.
    // The server fills the cover with it, so nothing has to be drawn.
    attrs.background_pixel = static_cast<unsigned long>(colour.r) << 16 | colour.g << 8 | colour.b;
    cover_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), g.left, g.top, static_cast<unsigned>(g.Width()),
                           static_cast<unsigned>(g.Height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(dpy_, cover_);
    XSync(dpy_, False);
}

// Destroying the cover lets the server expose what lay beneath. Clearing cover_ allows Cover to be
// used again.
void Window::Uncover()
{
    if (!dpy_ || !cover_) return;
    XDestroyWindow(dpy_, cover_);
    cover_ = 0;
    XSync(dpy_, False);
}

//------------------------------------------------------------------------------------
// What the game draws
//------------------------------------------------------------------------------------
namespace game {

ScoreLine ReadScoreLine(const Image &frame)
{
    // The label ends at 695 and the value starts at 710: split between them.
    const Box line{0, 0, frame.width - 1, frame.height - 1};
    ScoreLine s;
    // Both halves span the full height of the frame, so ink of the same colour anywhere in it
    // widens the spans. A part with no ink is nullopt, which callers must check before using it.
    s.label = InkColumns(frame, Box{0, 0, 702, frame.height - 1}, kInk);
    s.value = InkColumns(frame, Box{703, 0, frame.width - 1, frame.height - 1}, kInk);
    s.rows = InkRows(frame, line, kInk);
    return s;
}

// One flag per pixel in a fixed order, so two frames of the same size show the same value exactly
// when the vectors are equal. No digit is recognised.
std::vector<bool> ValueInk(const Image &frame)
{
    // Up to four digits at size 40 from x = 710, on the line's rows.
    std::vector<bool> ink;
    // Rows 40..99 and columns 703..829 give 60 * 127 = 7620 flags; a smaller frame gives fewer
    // instead of reading past its edge.
    for (int y = 40; y < 100 && y < frame.height; ++y) {
        for (int x = 703; x < 830 && x < frame.width; ++x) ink.push_back(frame.At(x, y) == kInk);
    }
    return ink;
}

// Tells a drawn frame from a blank or partly drawn one by asking for background, ink and at least
// one of the two block colours. Either block is enough, so this does not prove that both are
// there.
bool LooksLikeFrame(const Image &frame)
{
    bool background = false, ink = false, block = false;
    // Every second row is enough for shapes more than one row high, and it halves the work, which
    // matters because WaitFor may call this for many grabs.
    for (int y = 0; y < frame.height; y += 2) {
        for (int x = 0; x < frame.width; ++x) {
            const Rgb c = frame.At(x, y);
            background |= c == kBackground;
            ink |= c == kInk;
            block |= c == kTarget || c == kTrap;
        }
    }
    return background && ink && block;
}

}  // namespace game

}  // namespace xh
