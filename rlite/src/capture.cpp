// Screenshots and GIF recordings (not yet written).
#include "capture.h"

namespace rl {

void CaptureOpen(int, int) {}
void CaptureClose() {}
void CaptureScreenshot() {}
void CaptureToggleRecording() {}
void CaptureBeforeSwap(int64_t) {}

}  // namespace rl
