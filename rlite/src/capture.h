// Screenshots and GIF recordings of the presented picture.
#pragma once

#include <cstdint>

namespace rl {

// A recording's frame rate: a frame per interval of play, each shown for that
// long, so that the GIF plays back at real speed. Every sink, the page and the
// tests take it from here (and the manual page from this line).
constexpr int kGifFramesPerSecond = 10;
constexpr int64_t kGifInterval = 1000000000 / kGifFramesPerSecond;  // nanoseconds
constexpr int kGifDelay = 100 / kGifFramesPerSecond;                // centiseconds, a GIF's unit
static_assert(100 % kGifFramesPerSecond == 0, "a GIF frame lasts whole centiseconds");

void CaptureOpen(int width, int height);  // remembers the working directory
void CaptureClose();                      // finishes a running recording, waits for writes
void CaptureScreenshot();                 // of the next presented picture
void CaptureToggleRecording();
// `picture` changes whenever the frame's picture does. A GIF frame of an
// unchanged picture is written as unchanged, without a read back.
bool CaptureScreenshotPending();
bool CaptureWantsPicture(int64_t frameTime, uint64_t picture);  // drawn, to be read back
void CaptureBeforeSwap(int64_t frameTime, uint64_t picture);    // reads the finished picture back when wanted
int64_t CaptureLeadTime(int64_t frameTime);  // how much sooner that frame should start, as it reads back
void CaptureWaitIdle();                     // until everything queued is written; for tests and tools
void CaptureAbandon();  // at once, for a process that must end now: removes the files still being written

}  // namespace rl
