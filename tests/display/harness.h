// A small harness for driving the real game under a private X server: start
// Xvfb, run a program and capture its output, find its window, read its
// pixels and send it input through XTest.
//
// Every wait is bounded. A test owns one XServer; Process and Window objects
// made for it must not outlive it. Close every Window on a server before
// killing the server: Xlib ends the process when a connection breaks.
// Children (Xvfb, the game) are killed when the thread that started them
// ends, so that an aborted test leaves nothing running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace xh {

using Ms = std::chrono::milliseconds;

// A fresh directory under /tmp for one test's files, removed with everything in it.
class ScratchDir {
public:
    explicit ScratchDir(const std::string &prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &Path() const { return path_; }  // empty when none could be made
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    std::vector<std::string> Listing() const;  // its entries' names, sorted

private:
    std::string path_;
};

//------------------------------------------------------------------------------------
// Pixels
//------------------------------------------------------------------------------------
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
};

// Inclusive pixel extents: columns left..right, rows top..bottom.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    bool operator==(const Box &o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Box &o) const { return !(*this == o); }
};

struct Span {
    int first = 0, last = -1;
    bool operator==(const Span &o) const { return first == o.first && last == o.last; }
};

// A grabbed picture, RGBA, top row first; alpha is always 255.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    bool Empty() const { return width == 0 || height == 0; }
    Rgb At(int x, int y) const
    {
        const uint8_t *p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return Rgb{p[0], p[1], p[2]};
    }
};

std::string ToString(Rgb c);
std::string ToString(const Box &b);
std::string ToString(const Span &s);
std::ostream &operator<<(std::ostream &os, Rgb c);
std::ostream &operator<<(std::ostream &os, const Box &b);
std::ostream &operator<<(std::ostream &os, const Span &s);

// The distinct colours in the picture, in first-seen order.
std::vector<Rgb> Colours(const Image &img);

// Extents of every pixel of the colour, or none if it does not appear.
std::optional<Box> Bounds(const Image &img, Rgb colour);

// The top-left corner of a size x size block of the colour, if the block is
// wholly visible (nothing drawn over it).
std::optional<std::pair<int, int>> BlockCorner(const Image &img, Rgb colour, int size);

// A visible pixel of the colour, the one nearest the centre of its extents:
// a safe place to click a block that something may partly cover.
std::optional<std::pair<int, int>> PixelOf(const Image &img, Rgb colour);

// First and last column (or row) holding the colour inside the area.
std::optional<Span> InkColumns(const Image &img, const Box &area, Rgb colour);
std::optional<Span> InkRows(const Image &img, const Box &area, Rgb colour);

//------------------------------------------------------------------------------------
// Xvfb on a display number of its own choosing (-displayfd)
//------------------------------------------------------------------------------------
class XServer {
public:
    struct Options {
        std::string screen = "1280x720x24";
        std::string logPath;  // Xvfb's stderr; /dev/null when empty
        Ms startTimeout = Ms(15000);
    };

    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool Start() { return Start(Options{}); }
    bool Start(const Options &options);  // false with Error() on failure
    const std::string &Display() const { return display_; }  // ":N"
    const std::string &Error() const { return error_; }
    pid_t Pid() const { return pid_; }
    bool Running();
    void Stop();  // SIGTERM, a bounded wait, then SIGKILL
    void Kill();  // SIGKILL at once, as a crash would

private:
    pid_t pid_ = -1;
    std::string display_, error_;
};

//------------------------------------------------------------------------------------
// A child process with its stdout and stderr captured together
//------------------------------------------------------------------------------------
struct Command {
    std::string path;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;  // set or replaced
    std::vector<std::string> unsetEnv;
    std::string workDir;  // empty: the caller's
};

// The game's binary on a display (empty display: DISPLAY unset). In a
// sanitized build it also carries what LeakSanitizer needs to judge Mesa.
Command GameCommand(const std::string &binary, const std::string &display);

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

//------------------------------------------------------------------------------------
// A top-level window on the display, seen and driven from outside
//------------------------------------------------------------------------------------
class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    bool Open(const std::string &display);                // connects; false on failure
    bool Find(const std::string &title, Ms timeout);       // waits until it is mapped
    void Close();                                          // disconnects
    _XDisplay *XDisplay() const { return dpy_; }
    unsigned long Id() const { return win_; }
    bool Gone();  // destroyed since Find

    Box Geometry();  // position on the root window and size
    Image Grab();    // empty if the window cannot be read (unmapped, gone)

    // Grabs until the predicate holds; the last picture goes to *last.
    bool WaitFor(const std::function<bool(const Image &)> &pred, Ms timeout, Image *last = nullptr);

    // Frames the window has presented since Find, as the server saw them. A
    // game presents only when its picture changes, so a still one presents none.
    int Frames();
    bool WaitFrames(int count, Ms timeout);  // count more frames than now

    // Until the game has run frames after everything sent so far: each round
    // exposes the window, which makes the game present again, and waits for a
    // present. False when none came in time (iconified, gone, stopped).
    bool Settle(Ms timeout, int rounds = 2);

    // Input. Coordinates are window pixels; the pointer cannot leave the
    // screen, so MoveToRoot is the way to put it outside a window.
    void MoveTo(int x, int y);
    void MoveToRoot(int x, int y);
    void ButtonDown(int button = 1);
    void ButtonUp(int button = 1);
    void Click(int x, int y, int button = 1);       // held across a frame boundary
    // Press and release, count times over, all sent with one flush.
    void QuickClick(int x, int y, int button = 1, int count = 1);
    void KeyDown(unsigned long keysym);
    void KeyUp(unsigned long keysym);
    void KeyTap(unsigned long keysym);  // held across a frame boundary

    // What a window manager would do.
    void SendClose();  // WM_PROTOCOLS / WM_DELETE_WINDOW, as the close button
    void Iconify();
    void Restore();
    void MoveWindow(int x, int y);

    // Another client's window of one colour laid over this one, and taken away.
    void Cover(Rgb colour);
    void Uncover();

private:
    void Pump();
    void HoldAcrossFrame();

    _XDisplay *dpy_ = nullptr;
    unsigned long win_ = 0;
    unsigned long damage_ = 0;
    int damageEvent_ = 0;
    int frames_ = 0;
    bool gone_ = false;
    unsigned long cover_ = 0;
};

//------------------------------------------------------------------------------------
// What the game draws
//------------------------------------------------------------------------------------
namespace game {

constexpr const char *kTitle = "Vossamir";
constexpr int kWidth = 1280, kHeight = 720;
constexpr int kBlockSize = 50;
constexpr Rgb kBackground{245, 245, 245};
constexpr Rgb kTarget{0, 121, 241};
constexpr Rgb kTrap{230, 41, 55};
constexpr Rgb kInk{0, 0, 0};

// The score line: "Score =" at (540, 50), the value at (710, 50), size 40.
struct ScoreLine {
    std::optional<Span> label, value;  // ink columns
    std::optional<Span> rows;          // ink rows of the whole line
};
ScoreLine ReadScoreLine(const Image &frame);

// Where the score's value has ink: compared with the same picture of an
// earlier frame, it tells one value from another without knowing the glyphs.
std::vector<bool> ValueInk(const Image &frame);

// The ink columns of the value "1" and of any other single digit.
constexpr Span kOne{710, 717};
constexpr Span kDigit{710, 729};
constexpr Span kLabel{540, 695};

// A complete frame of the game: background, both blocks in view and the score line.
bool LooksLikeFrame(const Image &frame);

}  // namespace game

}  // namespace xh
