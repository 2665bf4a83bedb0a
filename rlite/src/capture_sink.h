// Where captured pictures go: the capture schedule (capture.cpp) decides when
// a picture is taken; a sink keeps it. The desktop's sink encodes and writes
// files on a worker thread (capture_worker.cpp); the browser's hands the
// pixels to the page, which keeps them in its tray (capture_web.cpp).
#pragma once

#include <cstdint>

namespace rl {

void SinkOpen(int width, int height, bool rowsBottomUp);  // rows as the back-end reads them back
void SinkClose();                        // after the last Stop: finishes everything queued
uint8_t *SinkBuffer();                   // room for one picture, or null while all are in use
bool SinkHasBuffer();                    // SinkBuffer would give one
// A buffer from SinkBuffer, given back: a frame of `recording` (0 for none)
// and that many screenshots of it, each a file of its own.
void SinkPicture(uint8_t *pixels, int recording, int screenshots);
void SinkStart(int recording);
void SinkRepeat(int recording, int frames);  // the last frame shows that many frames longer
void SinkStop(int recording);
int SinkFailedRecording();               // the last recording the sink had to give up, 0 for none
void SinkLogReports();                   // the sink's news, logged on the main thread
void SinkWaitIdle();
void SinkAbandon();  // the process ends at once: nothing unfinished may stay behind

// To top row first, and opaque: a picture read back is the window's, whatever
// its alpha. For the sinks, on whichever thread suits them.
void FinishPixels(uint8_t *rgba, int width, int height, bool rowsBottomUp);

}  // namespace rl
