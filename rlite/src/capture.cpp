// The capture schedule, shared by every platform: screenshots of the next
// presented picture, and a recording's frames, one per kGifInterval of play. The
// pictures go to the platform's sink (capture_sink.h).
#include "capture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "capture_sink.h"
#include "log.h"
#include "platform.h"

namespace rl {

namespace {

constexpr int64_t kMaxLead = 8000000;  // the most a frame starts early to read back

struct Schedule {
    bool open = false;
    int screenshotsPending = 0;  // of the next presented picture, each a file of its own
    int recording = 0;  // id of the running recording, 0 for none
    bool recordingHasFrame = false;  // its first picture is queued: a repeat has a frame to show
    uint64_t gifPicture = 0;         // the picture of the last GIF frame read back
    uint64_t picture = 0;            // the picture of the frame just ended
    bool stopAtFirstFrame = false;   // stopped before its first picture: it stops once that is taken
    int lastId = 0;
    int64_t nextFrame = 0;
    int64_t readbackCost = 0;  // a running average, to start GIF frames early by
};

Schedule cap;

// A recording that the sink had to give up has stopped; the next Ctrl+F12 starts one.
void NoteFailedRecording()
{
    if (cap.recording && SinkFailedRecording() == cap.recording) cap.recording = 0;
}

}  // namespace

void FinishPixels(uint8_t *rgba, int width, int height, bool rowsBottomUp)
{
    const size_t stride = static_cast<size_t>(width) * 4;
    if (rowsBottomUp) {
        std::vector<uint8_t> row(stride);
        for (int y = 0; y < height / 2; ++y) {
            uint8_t *top = rgba + y * stride, *bottom = rgba + (height - 1 - y) * stride;
            std::copy(top, top + stride, row.begin());
            std::copy(bottom, bottom + stride, top);
            std::copy(row.begin(), row.end(), bottom);
        }
    }
    for (size_t i = 3; i < stride * height; i += 4) rgba[i] = 255;
}

void CaptureOpen(int width, int height)
{
    if (cap.open) CaptureClose();
    SinkOpen(width, height, PlatformRowsBottomUp());
    cap.screenshotsPending = 0;
    cap.recording = 0;
    cap.readbackCost = 0;  // this window's to learn
    cap.open = true;
}

void CaptureClose()
{
    if (!cap.open) return;
    if (cap.recording) SinkStop(cap.recording);  // kept, not lost
    cap.recording = 0;
    SinkClose();
    for (; cap.screenshotsPending > 0; --cap.screenshotsPending) {
        Log(LOG_WARNING, "CAPTURE: Screenshot not taken: the window closed first");
    }
    cap.open = false;
}

void CaptureScreenshot()
{
    if (cap.open) ++cap.screenshotsPending;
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
        SinkStart(cap.recording);
    } else if (cap.recordingHasFrame) {
        SinkStop(cap.recording);
        cap.recording = 0;
    } else {
        cap.stopAtFirstFrame = !cap.stopAtFirstFrame;  // a toggle: pressed again, it goes on
    }
}

bool CaptureScreenshotPending() { return cap.open && cap.screenshotsPending > 0; }

namespace {

// A GIF frame of the picture that the last one showed needs no read back.
bool SamePictureAsLastGifFrame(uint64_t picture) { return cap.recordingHasFrame && picture == cap.gifPicture; }

}  // namespace

bool CaptureWantsPicture(int64_t frameTime, uint64_t picture)
{
    if (!cap.open) return false;
    const bool frameDue = cap.recording && frameTime >= cap.nextFrame;
    return cap.screenshotsPending > 0 || (frameDue && !SamePictureAsLastGifFrame(picture));
}

void CaptureBeforeSwap(int64_t frameTime, uint64_t picture)
{
    if (!cap.open) return;
    cap.picture = picture;
    SinkLogReports();
    NoteFailedRecording();
    const bool frameDue = cap.recording && frameTime >= cap.nextFrame;
    const bool screenshot = cap.screenshotsPending > 0;
    if (!frameDue && !screenshot) return;
    const bool unchanged = frameDue && !screenshot && SamePictureAsLastGifFrame(picture);
    uint8_t *pixels = unchanged ? nullptr : SinkBuffer();
    // The picture is the same, or the sink is behind: the last frame shows
    // once more, so the GIF keeps real time. A screenshot, and a recording's
    // first frame, which has no last frame to show, wait for the next free buffer.
    if (frameDue && (pixels || cap.recordingHasFrame)) {
        // Paced by play time, from the first frame on. After a stall the last
        // frame shows for the intervals it missed too, so the GIF lasts the
        // time it covered, and no burst of frames follows.
        if (!cap.recordingHasFrame) cap.nextFrame = frameTime;
        const int64_t missed = (frameTime - cap.nextFrame) / kGifInterval;
        cap.nextFrame += (missed + 1) * kGifInterval;
        const int64_t repeats = missed + (pixels ? 0 : 1);
        if (repeats > 0) SinkRepeat(cap.recording, static_cast<int>(repeats));
    }
    if (!pixels) return;
    const int64_t start = PlatformNow();
    PlatformReadPixels(pixels);
    const int64_t cost = PlatformNow() - start;
    cap.readbackCost = cap.readbackCost ? (cap.readbackCost * 7 + cost) / 8 : cost;
    SinkPicture(pixels, frameDue ? cap.recording : 0, cap.screenshotsPending);
    cap.screenshotsPending = 0;
    if (frameDue) cap.gifPicture = picture;
    if (frameDue && !cap.recordingHasFrame) {
        cap.recordingHasFrame = true;
        if (cap.stopAtFirstFrame) CaptureToggleRecording();
    }
}

// A GIF frame's read back would delay its present; the frame starts that much
// sooner instead, so it still presents on time. A screenshot comes unannounced.
// Without a free buffer there is no read back, and the frame would only present
// early; nor while the picture stands still, as it then most likely still does.
int64_t CaptureLeadTime(int64_t frameTime)
{
    if (!cap.open || !cap.recording || frameTime < cap.nextFrame) return 0;
    if (SamePictureAsLastGifFrame(cap.picture)) return 0;
    return SinkHasBuffer() ? std::min(cap.readbackCost, kMaxLead) : 0;
}

void CaptureWaitIdle() { SinkWaitIdle(); }

void CaptureAbandon() { SinkAbandon(); }

}  // namespace rl
