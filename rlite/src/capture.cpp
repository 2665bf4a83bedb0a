// Screenshots and GIF recordings. The main thread only reads the finished
// picture back into a buffer from a small pool and queues it; one worker
// thread encodes and writes, so a capture never holds a frame up. The worker's
// log lines are handed back and logged on the main thread.
#include "capture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture_file.h"
#include "capture_gif.h"
#include "capture_png.h"
#include "log.h"
#include "platform.h"
#include "posix.h"

namespace rl {

namespace {

constexpr int kPool = 3;                     // pictures in flight at most
constexpr int64_t kGifInterval = 100000000;  // one frame per 1/10 s of play
constexpr int kGifDelay = 10;                // in centiseconds: real speed
constexpr int64_t kMaxLead = 8000000;        // the most a frame starts early to read back
constexpr const char *kShotName = "screenshot%03i.png";
constexpr const char *kRecName = "screenrec%03i.gif";

struct Job {
    enum Kind { Picture, Start, Repeat, Stop, Quit, Prepare } kind;
    int recording;      // the recording it belongs to; for a Picture, 0 when it is no frame
    uint8_t *pixels;    // Picture, Prepare: a buffer of the pool
    bool screenshot;    // Picture: save it as a PNG too
    int repeats;        // Repeat: frames that had no free buffer
};

// Shared by the main thread and the worker, under `lock`. The queue is bounded:
// Pictures by the pool, Repeats by merging, the rest by key presses.
struct Queue {
    std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<Job> jobs;
    std::vector<uint8_t *> free;
    std::vector<std::pair<int, std::string>> reports;  // log lines for the main thread
    bool busy = false;
    int preparing = 0;  // Prepare jobs not yet done
    std::condition_variable freed;  // a buffer came back, or the pool is prepared
};

struct Recording {  // the worker's
    int id = 0;
    int number = -1;
    CaptureFile file;
    GifStream gif;
};

struct Capture {
    bool open = false;
    int width = 0, height = 0;
    bool rowsBottomUp = false;  // as the back-end reads them back
    int dirfd = -1;
    std::thread worker;
    Queue queue;
    std::unique_ptr<uint8_t[]> pool[kPool];
    std::atomic<int> failed{0};  // the last recording the worker had to give up

    // The main thread's.
    bool screenshotPending = false;
    int recording = 0;  // id of the running recording, 0 for none
    bool recordingHasFrame = false;  // its first picture is queued: a repeat has a frame to show
    uint64_t gifPicture = 0;         // the picture of the last GIF frame read back
    bool stopAtFirstFrame = false;   // stopped before its first picture: it stops once that is taken
    int lastId = 0;
    int64_t nextFrame = 0;
    int64_t readbackCost = 0;  // a running average, to start GIF frames early by

    // The worker's.
    int counter = 0;  // shared by screenshots and recordings
    CaptureFile shot;
    Recording rec;
};

// Never destroyed: an exit() while the worker runs must not pull its state away.
Capture &cap = *new Capture;

// ---- Worker ---------------------------------------------------------------

void Report(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

void Report(int level, const char *fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(cap.queue.lock);
    cap.queue.reports.emplace_back(level, text);
}

// To top row first, and opaque: a picture read back is the window's, whatever its alpha.
void FinishPixels(uint8_t *rgba)
{
    const size_t stride = static_cast<size_t>(cap.width) * 4;
    if (cap.rowsBottomUp) {
        std::vector<uint8_t> row(stride);
        for (int y = 0; y < cap.height / 2; ++y) {
            uint8_t *top = rgba + y * stride, *bottom = rgba + (cap.height - 1 - y) * stride;
            std::copy(top, top + stride, row.begin());
            std::copy(bottom, bottom + stride, top);
            std::copy(row.begin(), row.end(), bottom);
        }
    }
    for (size_t i = 3; i < stride * cap.height; i += 4) rgba[i] = 255;
}

void SaveScreenshot(const uint8_t *pixels)
{
    CaptureFile &file = cap.shot;
    const char *why = file.Open(cap.dirfd) ? WritePng(file, pixels, cap.width, cap.height) : strerror(file.Error());
    int number = why ? -1 : file.LinkFirstFree(kShotName, cap.counter);
    if (number < 0) {
        Report(LOG_WARNING, "CAPTURE: Screenshot not saved: %s", why ? why : strerror(file.Error()));
        file.Discard();
        return;
    }
    cap.counter = number + 1;
    Report(LOG_INFO, "CAPTURE: Screenshot saved: %s", NumberedName(kShotName, number).c_str());
}

// Ends the recording without a file; its number is free again if nothing took a later one.
void DropRecording(const char *what, const char *why)
{
    Recording &rec = cap.rec;
    Report(LOG_WARNING, "CAPTURE: %s: %s", what, why);
    rec.gif.Abandon();
    rec.file.Discard();
    if (rec.number >= 0 && cap.counter == rec.number + 1) cap.counter = rec.number;
    cap.failed.store(rec.id);
    rec.id = 0;
    rec.number = -1;
}

void StartRecording(int id)
{
    Recording &rec = cap.rec;
    rec.id = id;
    const char *why = rec.file.Open(cap.dirfd) ? rec.gif.Open(rec.file, cap.width, cap.height)
                                               : strerror(rec.file.Error());
    if (why) {
        DropRecording("Recording not started", why);
        return;
    }
    rec.number = FirstFreeNumber(cap.dirfd, kRecName, cap.counter);
    cap.counter = rec.number + 1;
    Report(LOG_INFO, "CAPTURE: Recording started: %s", NumberedName(kRecName, rec.number).c_str());
}

void AddFrames(int id, const uint8_t *pixels, int count)
{
    Recording &rec = cap.rec;
    for (int i = 0; i < count && rec.id == id; ++i) {
        const char *why = pixels ? rec.gif.Frame(pixels, kGifDelay) : rec.gif.Repeat(kGifDelay);
        if (!why && !rec.file.Flush()) why = strerror(rec.file.Error());  // on disk as it comes
        if (why) DropRecording("Recording stopped, a frame could not be written", why);
    }
}

void StopRecording(int id)
{
    Recording &rec = cap.rec;
    if (rec.id != id) return;  // it failed already, and said so
    if (rec.gif.Frames() == 0) {
        DropRecording("Recording not saved", "it ended before its first frame");
        return;
    }
    const char *why = rec.gif.Close();
    if (!why && !rec.file.Flush()) why = strerror(rec.file.Error());
    int number = -1;
    if (!why) {
        // The number taken at the start, unless something took that name meanwhile.
        int err = rec.file.LinkAs(NumberedName(kRecName, rec.number).c_str());
        if (err == 0) number = rec.number;
        if (err == EEXIST) number = rec.file.LinkFirstFree(kRecName, cap.counter);
        if (number < 0) why = strerror(rec.file.Error());
    }
    if (why) {
        DropRecording("Recording not saved", why);
        return;
    }
    if (number >= cap.counter) cap.counter = number + 1;
    Report(LOG_INFO, "CAPTURE: Recording saved: %s", NumberedName(kRecName, number).c_str());
    rec.id = 0;
    rec.number = -1;
}

void Run(const Job &job)
{
    switch (job.kind) {
    case Job::Picture:
        FinishPixels(job.pixels);
        if (job.screenshot) SaveScreenshot(job.pixels);
        if (job.recording) AddFrames(job.recording, job.pixels, 1);
        break;
    case Job::Start: StartRecording(job.recording); break;
    case Job::Repeat: AddFrames(job.recording, nullptr, job.repeats); break;
    case Job::Stop: StopRecording(job.recording); break;
    case Job::Quit: break;
    case Job::Prepare: memset(job.pixels, 0, static_cast<size_t>(cap.width) * cap.height * 4); break;
    }
}

void WorkerLoop()
{
    Queue &q = cap.queue;
    for (bool quit = false; !quit;) {
        Job job{};
        {
            std::unique_lock<std::mutex> hold(q.lock);
            q.wake.wait(hold, [&] { return !q.jobs.empty(); });
            job = q.jobs.front();
            q.jobs.pop_front();
            q.busy = true;
        }
        Run(job);
        quit = job.kind == Job::Quit;
        std::lock_guard<std::mutex> hold(q.lock);
        if (job.pixels) q.free.push_back(job.pixels);
        if (job.kind == Job::Prepare) --q.preparing;
        if (job.pixels) q.freed.notify_all();
        q.busy = false;
        if (q.jobs.empty()) q.idle.notify_all();
    }
}

// ---- Main thread ----------------------------------------------------------

void Push(const Job &job)
{
    if (!cap.worker.joinable()) cap.worker = std::thread(WorkerLoop);  // started at the first capture
    {
        std::lock_guard<std::mutex> hold(cap.queue.lock);
        std::deque<Job> &jobs = cap.queue.jobs;
        if (job.kind == Job::Repeat && !jobs.empty() && jobs.back().kind == Job::Repeat &&
            jobs.back().recording == job.recording) {
            jobs.back().repeats += job.repeats;
        } else {
            jobs.push_back(job);
        }
    }
    cap.queue.wake.notify_one();
}

// The pool is made at the first capture. One buffer is ready at once; the
// worker touches the others first, so that their pages are all taken then, off
// the frame's path, and not one by one whenever the worker falls behind.
void MakePool()
{
    const size_t size = static_cast<size_t>(cap.width) * cap.height * 4;
    for (auto &buffer : cap.pool) buffer.reset(new uint8_t[size]);
    {
        std::lock_guard<std::mutex> hold(cap.queue.lock);
        cap.queue.free.push_back(cap.pool[0].get());
        cap.queue.preparing = kPool - 1;
    }
    for (int i = 1; i < kPool; ++i) Push(Job{Job::Prepare, 0, cap.pool[i].get(), false, 0});
}

// A buffer still being prepared is worth the wait: that is a memset, not the disk.
uint8_t *TakeBuffer()
{
    if (!cap.pool[0]) MakePool();
    Queue &q = cap.queue;
    std::unique_lock<std::mutex> hold(q.lock);
    q.freed.wait(hold, [&] { return !q.free.empty() || q.preparing == 0; });
    if (q.free.empty()) return nullptr;
    uint8_t *buffer = cap.queue.free.back();
    cap.queue.free.pop_back();
    return buffer;
}

void LogReports()
{
    std::vector<std::pair<int, std::string>> reports;
    {
        std::lock_guard<std::mutex> hold(cap.queue.lock);
        reports.swap(cap.queue.reports);
    }
    for (const auto &r : reports) Log(r.first, "%s", r.second.c_str());
}

// A recording that failed on the worker has stopped; the next Ctrl+F12 starts one.
void NoteFailedRecording()
{
    if (cap.recording && cap.failed.load() == cap.recording) cap.recording = 0;
}

}  // namespace

void CaptureOpen(int width, int height)
{
    if (cap.open) CaptureClose();
    cap.width = width;
    cap.height = height;
    cap.rowsBottomUp = PlatformRowsBottomUp();
    // Held open, so captures go where the process was when the window opened.
    cap.dirfd = OpenWorkingDirectory();
    if (cap.dirfd < 0) Log(LOG_WARNING, "CAPTURE: Working directory unusable, captures will fail: %s", strerror(errno));
    cap.counter = 0;
    cap.screenshotPending = false;
    cap.recording = 0;
    cap.readbackCost = 0;  // this window's to learn
    cap.open = true;
}

void CaptureClose()
{
    if (!cap.open) return;
    if (cap.recording) Push(Job{Job::Stop, cap.recording, nullptr, false, 0});  // kept, not lost
    cap.recording = 0;
    if (cap.worker.joinable()) {
        Push(Job{Job::Quit, 0, nullptr, false, 0});
        cap.worker.join();
    }
    LogReports();
    if (cap.screenshotPending) Log(LOG_WARNING, "CAPTURE: Screenshot not taken: the window closed first");
    cap.screenshotPending = false;
    if (cap.dirfd >= 0) CloseDirectory(cap.dirfd);
    cap.dirfd = -1;
    cap.queue.free.clear();
    cap.queue.preparing = 0;
    for (auto &buffer : cap.pool) buffer.reset();
    cap.open = false;
}

void CaptureScreenshot()
{
    if (cap.open) cap.screenshotPending = true;
}

void CaptureToggleRecording()
{
    if (!cap.open) return;
    NoteFailedRecording();
    if (!cap.recording) {
        cap.recording = ++cap.lastId;
        cap.recordingHasFrame = false;
        cap.stopAtFirstFrame = false;
        cap.nextFrame = INT64_MIN;  // the first frame at once
        Push(Job{Job::Start, cap.recording, nullptr, false, 0});
    } else if (cap.recordingHasFrame) {
        Push(Job{Job::Stop, cap.recording, nullptr, false, 0});
        cap.recording = 0;
    } else {
        cap.stopAtFirstFrame = !cap.stopAtFirstFrame;  // a toggle: pressed again, it goes on
    }
}

bool CaptureScreenshotPending() { return cap.open && cap.screenshotPending; }

namespace {

// A GIF frame of the picture that the last one showed needs no read back.
bool SamePictureAsLastGifFrame(uint64_t picture) { return cap.recordingHasFrame && picture == cap.gifPicture; }

}  // namespace

bool CaptureWantsPicture(int64_t frameTime, uint64_t picture)
{
    if (!cap.open) return false;
    const bool frameDue = cap.recording && frameTime >= cap.nextFrame;
    return cap.screenshotPending || (frameDue && !SamePictureAsLastGifFrame(picture));
}

void CaptureBeforeSwap(int64_t frameTime, uint64_t picture)
{
    if (!cap.open) return;
    LogReports();
    NoteFailedRecording();
    const bool frameDue = cap.recording && frameTime >= cap.nextFrame;
    if (!frameDue && !cap.screenshotPending) return;
    const bool unchanged = frameDue && !cap.screenshotPending && SamePictureAsLastGifFrame(picture);
    uint8_t *pixels = unchanged ? nullptr : TakeBuffer();
    // The picture is the same, or the worker is behind: the last frame shows
    // once more, so the GIF keeps real time. A screenshot, and a recording's
    // first frame, which has no last frame to show, wait for the next free buffer.
    if (frameDue && (pixels || cap.recordingHasFrame)) {
        // Paced by play time; after a stall start afresh rather than burst.
        cap.nextFrame = cap.nextFrame + kGifInterval > frameTime ? cap.nextFrame + kGifInterval
                                                                 : frameTime + kGifInterval;
        if (!pixels) Push(Job{Job::Repeat, cap.recording, nullptr, false, 1});
    }
    if (!pixels) return;
    const int64_t start = PlatformNow();
    PlatformReadPixels(pixels);
    const int64_t cost = PlatformNow() - start;
    cap.readbackCost = cap.readbackCost ? (cap.readbackCost * 7 + cost) / 8 : cost;
    Push(Job{Job::Picture, frameDue ? cap.recording : 0, pixels, cap.screenshotPending, 0});
    cap.screenshotPending = false;
    if (frameDue) cap.gifPicture = picture;
    if (frameDue && !cap.recordingHasFrame) {
        cap.recordingHasFrame = true;
        if (cap.stopAtFirstFrame) CaptureToggleRecording();
    }
}

// A GIF frame's read back would delay its present; the frame starts that much
// sooner instead, so it still presents on time. A screenshot comes unannounced.
// Without a free buffer there is no read back, and the frame would only present early.
int64_t CaptureLeadTime(int64_t frameTime)
{
    if (!cap.open || !cap.recording || frameTime < cap.nextFrame) return 0;
    std::lock_guard<std::mutex> hold(cap.queue.lock);
    return cap.queue.free.empty() ? 0 : std::min(cap.readbackCost, kMaxLead);
}

void CaptureWaitIdle()
{
    if (cap.worker.joinable()) {
        std::unique_lock<std::mutex> hold(cap.queue.lock);
        cap.queue.idle.wait(hold, [] { return cap.queue.jobs.empty() && !cap.queue.busy; });
    }
    LogReports();
}

}  // namespace rl
