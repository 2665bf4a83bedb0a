// Captures in the browser, until the page can take them as downloads: the
// keys are answered with a line in the log, and nothing is read back.
#include "capture.h"
#include "log.h"

namespace rl {

void CaptureOpen(int, int) {}
void CaptureClose() {}

void CaptureScreenshot() { Log(LOG_WARNING, "CAPTURE: Screenshot not taken: the browser build has no captures yet"); }

void CaptureToggleRecording()
{
    Log(LOG_WARNING, "CAPTURE: Recording not started: the browser build has no captures yet");
}

bool CaptureScreenshotPending() { return false; }
bool CaptureWantsPicture(int64_t, uint64_t) { return false; }
void CaptureBeforeSwap(int64_t, uint64_t) {}
int64_t CaptureLeadTime(int64_t) { return 0; }
void CaptureWaitIdle() {}

}  // namespace rl
