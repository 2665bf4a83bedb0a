// The desktop's capture sink: the main thread only queues a read-back picture
// from a small pool; one worker thread encodes and writes the files, so a
// capture never holds a frame up. The worker's log lines are handed back and
// logged on the main thread.
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#include "capture_names.h"
#include "capture_png.h"
#include "capture.h"
#include "capture_sink.h"
#include "log.h"
#include "platform.h"
#include "posix.h"

namespace rl {

namespace {

constexpr int kPool = 3;  // pictures in flight at most

struct Job {
    enum Kind { Picture, Start, Repeat, Stop, Quit, Prepare } kind;
    int recording;      // the recording it belongs to; for a Picture, 0 when it is no frame
    uint8_t *pixels;    // Picture, Prepare: a buffer of the pool
    int screenshots;    // Picture: save it as that many PNGs too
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

    // The worker's.
    CaptureCounter counter;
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

void SaveScreenshot(const uint8_t *pixels)
{
    CaptureFile &file = cap.shot;
    const char *why = file.Open(cap.dirfd) ? WritePng(file, pixels, cap.width, cap.height) : strerror(file.Error());
    int number = why ? -1 : file.LinkFirstFree(kScreenshotName, cap.counter.Next());
    if (number < 0) {
        Report(LOG_WARNING, "CAPTURE: Screenshot not saved: %s", why ? why : strerror(file.Error()));
        file.Discard();
        return;
    }
    cap.counter.Took(number);
    Report(LOG_INFO, "CAPTURE: Screenshot saved: %s", NumberedName(kScreenshotName, number).c_str());
}

// Ends the recording without a file, and gives its number back.
void DropRecording(const char *what, const char *why)
{
    Recording &rec = cap.rec;
    Report(LOG_WARNING, "CAPTURE: %s: %s", what, why);
    rec.gif.Abandon();
    rec.file.Discard();
    cap.counter.GiveBack(rec.number);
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
    rec.number = FirstFreeNumber(cap.dirfd, kRecordingName, cap.counter.Next());
    cap.counter.Took(rec.number);
    Report(LOG_INFO, "CAPTURE: Recording started: %s", NumberedName(kRecordingName, rec.number).c_str());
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
        int err = rec.file.LinkAs(NumberedName(kRecordingName, rec.number).c_str());
        if (err == 0) number = rec.number;
        if (err == EEXIST) number = rec.file.LinkFirstFree(kRecordingName, cap.counter.Next());
        if (number < 0) why = strerror(rec.file.Error());
    }
    if (why) {
        DropRecording("Recording not saved", why);
        return;
    }
    cap.counter.Took(number);
    Report(LOG_INFO, "CAPTURE: Recording saved: %s", NumberedName(kRecordingName, number).c_str());
    rec.id = 0;
    rec.number = -1;
}

void Run(const Job &job)
{
    switch (job.kind) {
    case Job::Picture:
        FinishPixels(job.pixels, cap.width, cap.height, cap.rowsBottomUp);
        for (int i = 0; i < job.screenshots; ++i) SaveScreenshot(job.pixels);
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
    for (int i = 1; i < kPool; ++i) Push(Job{Job::Prepare, 0, cap.pool[i].get(), 0, 0});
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

}  // namespace

void SinkOpen(int width, int height, bool rowsBottomUp)
{
    cap.width = width;
    cap.height = height;
    cap.rowsBottomUp = rowsBottomUp;
    // Held open, so captures go where the process was when the window opened.
    cap.dirfd = OpenWorkingDirectory();
    if (cap.dirfd < 0) Log(LOG_WARNING, "CAPTURE: Working directory unusable, captures will fail: %s", strerror(errno));
    cap.counter.Reset();
    cap.open = true;
    // An exit() mid-capture (a FATAL message of the game's) leaves no hidden
    // temporary behind; a nameless one goes with the process anyway.
    static std::once_flag atExit;
    std::call_once(atExit, [] { atexit(RemoveUnfinishedCaptureFiles); });
}

void SinkClose()
{
    if (!cap.open) return;
    if (cap.worker.joinable()) {
        Push(Job{Job::Quit, 0, nullptr, 0, 0});
        cap.worker.join();
    }
    LogReports();
    if (cap.dirfd >= 0) CloseDirectory(cap.dirfd);
    cap.dirfd = -1;
    cap.queue.free.clear();
    cap.queue.preparing = 0;
    for (auto &buffer : cap.pool) buffer.reset();
    cap.open = false;
}

uint8_t *SinkBuffer() { return TakeBuffer(); }

bool SinkHasBuffer()
{
    std::lock_guard<std::mutex> hold(cap.queue.lock);
    return !cap.queue.free.empty();
}

void SinkPicture(uint8_t *pixels, int recording, int screenshots)
{
    Push(Job{Job::Picture, recording, pixels, screenshots, 0});
}

void SinkStart(int recording) { Push(Job{Job::Start, recording, nullptr, 0, 0}); }

void SinkRepeat(int recording, int frames) { Push(Job{Job::Repeat, recording, nullptr, 0, frames}); }

void SinkStop(int recording) { Push(Job{Job::Stop, recording, nullptr, 0, 0}); }

int SinkFailedRecording() { return cap.failed.load(); }

void SinkLogReports() { LogReports(); }

void SinkWaitIdle()
{
    if (cap.worker.joinable()) {
        std::unique_lock<std::mutex> hold(cap.queue.lock);
        cap.queue.idle.wait(hold, [] { return cap.queue.jobs.empty() && !cap.queue.busy; });
    }
    LogReports();
}

// Nameless files go with the process by themselves; named temporaries do not.
void SinkAbandon() { RemoveUnfinishedCaptureFiles(); }

}  // namespace rl
