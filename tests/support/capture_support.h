// Shared by the capture tests: a fresh working directory per test, a window on
// the software back-end with keys scripted by frame, the log, and decoding of
// the PNG and GIF files with libpng and giflib.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "capture_check.h"
#include "image_file.h"
#include "scratch_dir.h"
#include "capture_file.h"
#include "platform.h"
#include "raylib.h"
#include "soft.h"

namespace capture {

using support::Decodes;
using support::Gif;
using support::Png;
using support::ReadGif;
using support::ReadPng;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int64_t kSecond = 1000000000LL;
constexpr int64_t kPeriod = kSecond / 60;
constexpr Color kBlue{0, 0, 255, 255}, kRed{255, 0, 0, 255};

// The GIF frames that `play` nanoseconds of recording make, less the ends.
constexpr size_t GifFramesIn(int64_t play) { return static_cast<size_t>(play / rl::kGifInterval); }

// ---- Log ------------------------------------------------------------------

struct LogState {
    std::vector<std::string> lines;  // "LEVEL: text"
    std::thread::id mainThread;
    bool offMainThread = false;
};

inline LogState &TheLog()
{
    static LogState log;
    return log;
}

inline void OnLog(int level, const char *fmt, va_list args)
{
    static const char *names[] = {"ALL", "TRACE", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL", "NONE"};
    char text[1024];
    vsnprintf(text, sizeof text, fmt, args);
    TheLog().lines.push_back(std::string(names[level >= 0 && level < 8 ? level : 0]) + ": " + text);
    if (std::this_thread::get_id() != TheLog().mainThread) TheLog().offMainThread = true;
}

// The CAPTURE lines so far, in order.
inline std::vector<std::string> CaptureLines()
{
    std::vector<std::string> out;
    for (const auto &line : TheLog().lines) {
        if (line.find(": CAPTURE: ") != std::string::npos) out.push_back(line);
    }
    return out;
}

inline bool Logged(const std::string &part)
{
    for (const auto &line : TheLog().lines) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// ---- Files ----------------------------------------------------------------

inline std::vector<std::string> Listing(const std::string &dir = ".")
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string ReadText(const std::string &path)
{
    std::string text;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    return text;
}

inline void WriteText(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// A fresh directory that is the working directory for the length of a test.
class Workdir {
public:
    Workdir()
    {
        if (!work_.Entered()) ADD_FAILURE() << "no temporary directory";
    }
    ~Workdir()
    {
        work_.Leave();
        for (const auto &m : mounts_) umount2(m.c_str(), MNT_DETACH);
    }
    const std::string &Path() const { return work_.Dir().Path(); }

    // Mounts a tmpfs at `sub` and makes it the working directory. False when
    // mounting is not allowed here.
    bool EnterTmpfs(const char *sub, unsigned long flags, const char *options)
    {
        std::string at = work_.Dir() / sub;
        if (mkdir(at.c_str(), 0755) != 0 || mount("tmpfs", at.c_str(), "tmpfs", flags, options) != 0) return false;
        mounts_.push_back(at);
        return chdir(at.c_str()) == 0;
    }

private:
    support::ScratchWorkdir work_{"vossamir-capture"};  // removed after the mounts are gone
    std::vector<std::string> mounts_;
};

// ---- Held writes ------------------------------------------------------------

// Capture writes held up, as by a slow disk, until ReleaseWrites. The holds of
// one test share a budget, counted from its first hold: past it every write
// goes through and the hold is marked overrun, so a main thread that waits
// for a held write fails its test with a message instead of hanging it.
// CaptureTest's TearDown releases the writes and reports an overrun.
struct WriteHold {
    static constexpr std::chrono::seconds kBudget{40};
    std::atomic<bool> held{false};
    std::atomic<bool> overrun{false};
    std::atomic<int64_t> deadline{0};  // steady clock, ns; 0: no hold yet in this test
};

inline WriteHold &TheWriteHold()
{
    static WriteHold hold;
    return hold;
}

inline int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void HoldWrites()
{
    WriteHold &hold = TheWriteHold();
    if (hold.deadline == 0) hold.deadline = SteadyNs() + std::chrono::nanoseconds(WriteHold::kBudget).count();
    hold.held = true;
    rl::captureTestHooks.write = [](int fd, const void *data, size_t size) -> ssize_t {
        WriteHold &h = TheWriteHold();
        while (h.held && !h.overrun) {
            if (SteadyNs() >= h.deadline) h.overrun = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ::write(fd, data, size);
    };
}

inline void ReleaseWrites() { TheWriteHold().held = false; }

// Released, and ready for the next test's first hold; true if it overran.
inline bool EndWriteHold()
{
    WriteHold &hold = TheWriteHold();
    ReleaseWrites();
    hold.deadline = 0;
    return hold.overrun.exchange(false);
}

// ---- Window and keys ------------------------------------------------------

// Events by frame: what the event processing after `frame` presented frames reports.
class Script {
public:
    void At(int frame, std::function<void()> action) { actions_[frame].push_back(std::move(action)); }
    void Key(int frame, int key, bool down)
    {
        At(frame, [key, down] { rl::InputKey(key, down); });
    }
    // Keys go down in order in one processing and come up in the next.
    void Press(int frame, std::vector<int> keys, int heldFrames = 1)
    {
        for (int k : keys) Key(frame, k, true);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k) Key(frame + heldFrames, *k, false);
    }
    // Down and up within one processing: quicker than a frame.
    void Tap(int frame, std::vector<int> keys) { Press(frame, keys, 0); }
    void Screenshot(int frame) { Press(frame, {KEY_F12}); }
    void ToggleRecording(int frame) { Press(frame, {KEY_LEFT_CONTROL, KEY_F12}); }

    void Install()
    {
        rl::soft::SetEventHook([this](int frames) {
            auto it = actions_.find(frames);
            if (it == actions_.end()) return;
            auto actions = std::move(it->second);
            actions_.erase(it);
            for (auto &a : actions) a();
        });
    }

private:
    std::map<int, std::vector<std::function<void()>>> actions_;
};

// Red on blue, and nothing symmetric: a flip, a mirror or swapped channels all
// show. The middle block moves with the frame, so each frame differs.
inline void DrawScene(int frame)
{
    ClearBackground(kBlue);
    DrawRectangle(20, 10, 40, 10, kRed);
    DrawRectangle(1200, 600, 30, 100, kRed);
    DrawRectangle(100 + frame * 5 % 1000, 300, 60, 40, kRed);
    DrawRectangle(640, 20, 5, 5, Color{0, 255, 0, 255});
}

inline uint64_t Hash(const std::vector<uint8_t> &pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i + 8 <= pixels.size(); i += 8) {
        uint64_t word;
        memcpy(&word, &pixels[i], 8);
        h = (h ^ word) * 1099511628211ull;
    }
    return h;
}

class Window {
public:
    Window()
    {
        InitWindow(kWidth, kHeight, "capture test");
        SetTargetFPS(60);
    }
    ~Window() { Close(); }
    void Close()
    {
        if (IsWindowReady()) CloseWindow();
        rl::soft::SetEventHook(nullptr);
    }
    // Draws and presents frames; `after` sees each presented picture.
    void Frames(int count, const std::function<void(int)> &draw = DrawScene,
                const std::function<void(int)> &after = nullptr)
    {
        for (int i = 0; i < count && !WindowShouldClose(); ++i, ++frame) {
            BeginDrawing();
            draw(frame);
            EndDrawing();
            if (after) after(frame);
            // The fake clock runs far ahead of the worker; at real speed it keeps up.
            if (keepUp) rl::CaptureWaitIdle();
        }
    }
    int frame = 0;  // the next frame to draw
    bool keepUp = true;
};

// ---- Test hooks on the capture files ----------------------------------------

// Writes fail with ENOSPC once the budget is spent, as on a full disk.
inline std::atomic<long> writeBudget{LONG_MAX};
inline ssize_t BudgetedWrite(int fd, const void *data, size_t size)
{
    long left = writeBudget.load();
    if (left <= 0) {
        errno = ENOSPC;
        return -1;
    }
    size_t n = std::min(size, static_cast<size_t>(left));
    writeBudget -= static_cast<long>(n);
    return ::write(fd, data, n);
}

// ---- Fixture --------------------------------------------------------------

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheLog() = LogState{};
        TheLog().mainThread = std::this_thread::get_id();
        SetTraceLogCallback(OnLog);
        writeBudget = LONG_MAX;
    }
    void TearDown() override
    {
        rl::soft::SetEventHook(nullptr);
        ReleaseWrites();  // before the close, which waits for the writes
        if (IsWindowReady()) CloseWindow();
        EXPECT_FALSE(EndWriteHold()) << "a capture write was held for the whole budget of "
                                     << WriteHold::kBudget.count() << " s: something waited for the held disk";
        EXPECT_FALSE(TheLog().offMainThread) << "a log line came from the worker thread";
        SetTraceLogCallback(nullptr);
        rl::captureTestHooks = rl::CaptureTestHooks{::write, false, nullptr};
        rl::soft::SetReadbackCost(0);
    }
    Workdir dir;
};

}  // namespace capture
