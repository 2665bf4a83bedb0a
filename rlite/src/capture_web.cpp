// The browser's capture sink: the pixels go to the page (web/library_vossamir.js),
// which encodes the PNG through a canvas and the GIF on a worker, with the
// encoder it loads then (vossamir-gif.js), and puts each file in its tray,
// where it logs it as ready. Names as on the desktop (capture_names.h); the
// counter goes on from the last number the page handed out in this browser.
#include <string>
#include <vector>

#include <emscripten/html5.h>

#include "capture.h"
#include "capture_names.h"
#include "capture_sink.h"
#include "log.h"
#include "platform.h"

extern "C" {  // web/library_vossamir.js
int VossamirWebScreenshot(const uint8_t *rgba, int width, int height, const char *name);  // 0: refused
int VossamirWebCaptureFirst();  // the first number not handed out yet, -1: no storage
void VossamirWebCaptureTook(int number);  // kept, so the next load goes on after it
int VossamirWebGifStart();  // 0: the browser has no workers
int VossamirWebGifBusy();   // the worker has as many frames as it may queue
void VossamirWebGifFrame(const uint8_t *rgba, int width, int height, int delay);
void VossamirWebGifRepeat(int frames, int delay);
void VossamirWebGifSave(const char *name);
void VossamirWebGifDrop();
int VossamirWebGifFailed(char *why, int size);  // the worker gave the recording up
void VossamirWebGifClose();  // the window closed: the worker ends once it has saved what it finishes
void VossamirWebRecording(int on);  // for the page's Record button
}

namespace rl {

namespace {

struct Sink {
    int width = 0, height = 0;
    bool rowsBottomUp = false;
    std::vector<uint8_t> buffer;  // one picture: the page takes its copy at once
    bool lent = false;
    CaptureCounter counter;
    int recording = 0;  // the running recording's id, 0 for none
    int number = -1;    // its file's number
    int frames = 0;
    int failed = 0;
    bool storageAsked = false;  // whether the page's storage has been tried yet
};

Sink sink;

// Nothing read back now is the game's picture. The back-end's context is the
// current one; emscripten answers for it as the back-end's own check does.
bool ContextLost() { return emscripten_is_webgl_context_lost(emscripten_webgl_get_current_context()); }

// Another of this browser's pages may have taken numbers since. The storage
// is first opened here, at the first capture, not at start-up: opening it is
// a wait for the browser before the game's first frame.
int NextNumber()
{
    const int first = VossamirWebCaptureFirst();
    if (first < 0 && !sink.storageAsked) {
        Log(LOG_WARNING, "CAPTURE: The browser keeps no storage for this page: capture names start at 000 "
                         "and may repeat earlier ones");
    }
    sink.storageAsked = true;
    sink.counter.From(first);
    return sink.counter.Next();
}

void Took(int number)
{
    sink.counter.Took(number);
    VossamirWebCaptureTook(number);
}

void DropRecording(const char *what, const char *why)
{
    Log(LOG_WARNING, "CAPTURE: %s: %s", what, why);
    VossamirWebGifDrop();
    sink.counter.GiveBack(sink.number);
    sink.failed = sink.recording;
    sink.recording = 0;
    VossamirWebRecording(0);
}

void Screenshot(const uint8_t *rgba)
{
    const int number = NextNumber();
    const std::string name = NumberedName(kScreenshotName, number);
    if (!VossamirWebScreenshot(rgba, sink.width, sink.height, name.c_str())) {
        Log(LOG_WARNING, "CAPTURE: Screenshot not taken: the browser could not make the picture");
        return;
    }
    Took(number);
}

}  // namespace

void SinkOpen(int width, int height, bool rowsBottomUp)
{
    sink = Sink{};
    sink.width = width;
    sink.height = height;
    sink.rowsBottomUp = rowsBottomUp;
}

void SinkClose()
{
    sink.buffer = std::vector<uint8_t>();
    VossamirWebGifClose();
}

// While the GIF worker is behind, or the WebGL context is lost, a frame is
// repeated instead, and a screenshot waits.
bool SinkHasBuffer()
{
    return !sink.lent && !(sink.recording && VossamirWebGifBusy()) && !ContextLost();
}

uint8_t *SinkBuffer()
{
    if (!SinkHasBuffer()) return nullptr;
    sink.buffer.resize(static_cast<size_t>(sink.width) * sink.height * 4);
    sink.lent = true;
    return sink.buffer.data();
}

void SinkPicture(uint8_t *pixels, int recording, int screenshots)
{
    sink.lent = false;
    // Lost while it was drawn and read: the pixels are not the picture.
    if (ContextLost()) {
        for (int i = 0; i < screenshots; ++i) {
            Log(LOG_WARNING, "CAPTURE: Screenshot not taken: the WebGL context was lost");
        }
        if (recording && recording == sink.recording) SinkRepeat(recording, 1);
        return;
    }
    FinishPixels(pixels, sink.width, sink.height, sink.rowsBottomUp);
    for (int i = 0; i < screenshots; ++i) Screenshot(pixels);
    if (recording && recording == sink.recording) {
        VossamirWebGifFrame(pixels, sink.width, sink.height, kGifDelay);
        ++sink.frames;
    }
}

void SinkStart(int recording)
{
    if (!VossamirWebGifStart()) {
        sink.recording = recording;
        sink.number = -1;
        DropRecording("Recording not started", "this browser has no workers to encode a GIF");
        return;
    }
    sink.recording = recording;
    sink.number = NextNumber();
    Took(sink.number);
    sink.frames = 0;
    Log(LOG_INFO, "CAPTURE: Recording started: %s", NumberedName(kRecordingName, sink.number).c_str());
    VossamirWebRecording(1);
}

void SinkRepeat(int recording, int frames)
{
    if (recording != sink.recording || sink.frames == 0) return;
    VossamirWebGifRepeat(frames, kGifDelay);
    sink.frames += frames;
}

void SinkStop(int recording)
{
    if (recording != sink.recording) return;  // it failed already, and said so
    if (sink.frames == 0) {
        DropRecording("Recording not saved", "it ended before its first frame");
        return;
    }
    const std::string name = NumberedName(kRecordingName, sink.number);
    VossamirWebGifSave(name.c_str());
    sink.recording = 0;
    VossamirWebRecording(0);
}

int SinkFailedRecording()
{
    char why[256];
    if (sink.recording && VossamirWebGifFailed(why, sizeof why)) {
        DropRecording("Recording stopped, the GIF encoder failed", why);
    }
    return sink.failed;
}

void SinkLogReports() {}

void SinkWaitIdle() {}

void SinkAbandon() {}  // the tray takes files whole or not at all

}  // namespace rl
