// Screenshots and GIF recordings of the presented picture.
#pragma once

#include <cstdint>

namespace rl {

void CaptureOpen(int width, int height);  // remembers the working directory
void CaptureClose();                      // finishes a running recording, waits for writes
void CaptureScreenshot();                 // of the next presented picture
void CaptureToggleRecording();
void CaptureBeforeSwap(int64_t frameTime);  // reads the finished picture back when wanted
int64_t CaptureLeadTime(int64_t frameTime);  // how much sooner that frame should start, as it reads back
void CaptureWaitIdle();                     // until everything queued is written; for tests and tools

}  // namespace rl
