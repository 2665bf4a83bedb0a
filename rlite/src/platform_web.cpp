// The browser back-end: a WebGL 2 context on the page's canvas, drawn by the
// shared GL renderer; the pointer (mouse and touch) and the keys come from the
// page's side (web/library_vossamir.js). The game's loop blocks as it is
// written; ASYNCIFY turns each sleep into a return to the browser, which is
// when its event callbacks run. They only queue, and PlatformPollEvents hands
// the queue to the core, so a frame sees exactly the input of the last
// processing. A lost WebGL context draws nothing until the browser gives it
// back; then the renderer is built anew and the core told to present again.
#include <cmath>
#include <vector>

#include <emscripten.h>
#include <emscripten/html5.h>

#include "gl.h"
#include "gl_renderer.h"
#include "log.h"
#include "platform.h"

extern "C" {  // web/library_vossamir.js
void VossamirWebPresented();
void VossamirWebLastFrame();
void VossamirWebTurn();
void VossamirWebListen();  // the page's pointer and keys
void VossamirWebUnlisten();
void VossamirWebNoContext();
}

namespace {

const char *kCanvas = "#canvas";  // web/index.html's
const char *kShaderHeader = "#version 300 es\nprecision mediump float;\n";
constexpr int kHiddenWaitMs = 100;  // the browser throttles a hidden tab's timers anyway

struct Event {
    enum Kind { Button, Cursor, Key, Hidden, Capture, FocusLost } kind;
    int code;
    bool down;
    double x, y;
};

struct Web {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    std::vector<Event> queue;  // since the last processing, in order
    bool slept = false;        // the browser had a turn since the last processing
    bool drawable = false;     // the context is there and the renderer built in it
    bool unrestorable = false; // the renderer could not be built in a restored context
    rl::Batch last;            // the frame drawn last, for the page to keep at the end
    bool drawn = false;
};

Web web;

void Queue(const Event &e)
{
    // Only the last position matters; a burst of moves is one entry. A move
    // after a press is an entry of its own: the press is never folded away.
    if (e.kind == Event::Cursor && !web.queue.empty() && web.queue.back().kind == Event::Cursor) {
        web.queue.back() = e;
        return;
    }
    web.queue.push_back(e);
}

// A hidden tab is the browser's iconified window: the core waits instead of drawing.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent *e, void *)
{
    Queue(Event{Event::Hidden, 0, e->hidden != 0, 0, 0});
    return EM_FALSE;
}

// Kept: emscripten calls preventDefault on the event, without which the
// browser never gives the context back.
EM_BOOL OnContextLost(int, const void *, void *) { return EM_TRUE; }

// Seen at each processing: a context lost since the last one, or given back.
void WatchContext()
{
    const bool lost = emscripten_is_webgl_context_lost(web.context);
    if (lost && web.drawable) {
        web.drawable = false;
        rl::Log(LOG_WARNING, "DISPLAY: The WebGL context was lost; nothing is drawn until the browser restores it");
    } else if (!lost && !web.drawable && !web.unrestorable) {
        // Everything the renderer made went with the old context.
        web.drawable = rl::GlRendererRestore();
        web.unrestorable = !web.drawable;
        if (!web.drawable) return;
        rl::Log(LOG_INFO, "DISPLAY: The WebGL context is back; the picture is drawn again");
        rl::InputContentsLost();
    }
}

void Deliver()
{
    WatchContext();
    std::vector<Event> events;
    events.swap(web.queue);
    for (const Event &e : events) {
        switch (e.kind) {
        case Event::Button: rl::InputMouseButton(e.code, e.down); break;
        case Event::Cursor: rl::InputCursorPos(e.x, e.y); break;
        case Event::Key: rl::InputKey(e.code, e.down); break;
        case Event::Hidden: rl::InputIconified(e.down); break;
        case Event::Capture: rl::InputCapture(e.down); break;
        case Event::FocusLost: rl::InputFocusLost(); break;
        }
    }
}

void Sleep(int ms)
{
    emscripten_sleep(static_cast<unsigned>(ms));
    web.slept = true;
}

}  // namespace

// The page's side calls these while the browser has its turn: they only queue.
extern "C" {

EMSCRIPTEN_KEEPALIVE void VossamirWebCursor(double x, double y) { Queue(Event{Event::Cursor, 0, false, x, y}); }

EMSCRIPTEN_KEEPALIVE void VossamirWebButton(int button, int down)
{
    Queue(Event{Event::Button, button, down != 0, 0, 0});
}

// A key as the core names it, pressed or let go; a repeat is a press of a
// key that is down, which the core does not count again.
EMSCRIPTEN_KEEPALIVE void VossamirWebKey(int key, int down) { Queue(Event{Event::Key, key, down != 0, 0, 0}); }

// The page's Screenshot and Record buttons: a capture asked for, in its turn
// among the keys, with no key pressed for it.
EMSCRIPTEN_KEEPALIVE void VossamirWebCapture(int record) { Queue(Event{Event::Capture, 0, record != 0, 0, 0}); }

// The window lost the focus: what it held is let go, as its releases will not come.
EMSCRIPTEN_KEEPALIVE void VossamirWebFocusLost() { Queue(Event{Event::FocusLost, 0, false, 0, 0}); }

}  // extern "C"

namespace rl {

// The page's title is its own; the canvas is the game's size, with no alpha,
// depth or stencil, as the renderer needs none.
bool PlatformInit(int width, int height, const char *)
{
    emscripten_set_canvas_element_size(kCanvas, width, height);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.enableExtensionsByDefault = EM_FALSE;  // each is a wait for the GPU process; none is used
    web.context = emscripten_webgl_create_context(kCanvas, &attributes);
    if (web.context <= 0 || emscripten_webgl_make_context_current(web.context) != EMSCRIPTEN_RESULT_SUCCESS) {
        Log(LOG_ERROR, "DISPLAY: No WebGL 2 context could be made: try a browser with WebGL 2 turned on");
        VossamirWebNoContext();
        if (web.context > 0) emscripten_webgl_destroy_context(web.context);
        web = Web{};
        return false;
    }
    VossamirWebListen();
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_FALSE, OnContextLost);
    if (!GlRendererInit(width, height, kShaderHeader)) {
        PlatformClose();
        return false;
    }
    // No GL version in the log: WebGL's is the same everywhere, and asking
    // is a wait for the GPU process before the first frame.
    web.drawable = true;
    return true;
}

void PlatformClose()
{
    // The drawing buffer is not kept once the browser has shown it: the last
    // frame is drawn once more and the page copies it before it returns.
    if (web.drawable && web.drawn) {
        GlRendererDraw(web.last);
        VossamirWebLastFrame();
    }
    GlRendererClose();
    VossamirWebUnlisten();
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
    emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_FALSE, nullptr);
    emscripten_webgl_destroy_context(web.context);
    web = Web{};
}

// A loop that did not sleep this turn gives the browser one now, or the page
// would freeze and no event would ever arrive.
void PlatformPollEvents()
{
    if (!web.slept) Sleep(0);
    web.slept = false;
    Deliver();
    VossamirWebTurn();
}

// A hidden tab: yield to the browser, never spin.
void PlatformWaitEvents()
{
    Sleep(kHiddenWaitMs);
    web.slept = false;
    Deliver();
}

void PlatformDraw(const Batch &batch)
{
    if (!web.drawable) return;
    GlRendererDraw(batch);
    web.last = batch;
    web.drawn = true;
}

void PlatformReadPixels(uint8_t *raw) { GlRendererReadPixels(raw); }

bool PlatformRowsBottomUp() { return true; }

// The browser shows the canvas when control returns to it; nothing to swap.
void PlatformSwap()
{
    if (web.drawable) VossamirWebPresented();
}

int64_t PlatformNow() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }

// The browser's timers have whole milliseconds; the core's absolute deadlines
// make up for the rounding over the next frames.
void PlatformSleepUntil(int64_t when)
{
    const double ms = static_cast<double>(when - PlatformNow()) / 1e6;
    Sleep(ms > 0 ? static_cast<int>(std::lround(ms)) : 0);
}

}  // namespace rl
