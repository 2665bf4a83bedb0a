// The browser back-end: emscripten's GLFW with a WebGL 2 context, drawn by the
// shared GL renderer. The game's loop blocks as it is written; ASYNCIFY turns
// each sleep into a return to the browser, which is when its event callbacks
// run. They only queue, and PlatformPollEvents hands the queue to the core, so
// a frame sees exactly the input of the last processing.
#include <cmath>
#include <vector>

#include <GLFW/glfw3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include "gl_renderer.h"
#include "log.h"
#include "platform.h"

extern "C" {  // web/library_vossamir.js
void VossamirWebPresented();
void VossamirWebTurn();
}

namespace {

const char *kShaderHeader = "#version 300 es\nprecision mediump float;\n";
constexpr int kHiddenWaitMs = 100;  // the browser throttles a hidden tab's timers anyway

struct Event {
    enum Kind { Button, Cursor, Key, Hidden } kind;
    int code;
    bool down;
    double x, y;
};

struct Web {
    GLFWwindow *window = nullptr;
    std::vector<Event> queue;  // since the last processing, in order
    bool slept = false;        // the browser had a turn since the last processing
};

Web web;

void Queue(const Event &e)
{
    // Only the last position matters; a burst of moves is one entry.
    if (e.kind == Event::Cursor && !web.queue.empty() && web.queue.back().kind == Event::Cursor) {
        web.queue.back() = e;
        return;
    }
    web.queue.push_back(e);
}

void OnError(int code, const char *description) { rl::Log(LOG_WARNING, "GLFW: Error %i: %s", code, description); }

void OnMouseButton(GLFWwindow *, int button, int action, int)
{
    Queue(Event{Event::Button, button, action == GLFW_PRESS, 0, 0});
}

void OnCursorPos(GLFWwindow *, double x, double y) { Queue(Event{Event::Cursor, 0, false, x, y}); }

void OnKey(GLFWwindow *, int key, int, int action, int)
{
    if (action == GLFW_REPEAT) return;
    Queue(Event{Event::Key, key, action == GLFW_PRESS, 0, 0});
}

// A hidden tab is the browser's iconified window: the core waits instead of drawing.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent *e, void *)
{
    Queue(Event{Event::Hidden, 0, e->hidden != 0, 0, 0});
    return EM_FALSE;
}

void Deliver()
{
    std::vector<Event> events;
    events.swap(web.queue);
    for (const Event &e : events) {
        switch (e.kind) {
        case Event::Button: rl::InputMouseButton(e.code, e.down); break;
        case Event::Cursor: rl::InputCursorPos(e.x, e.y); break;
        case Event::Key: rl::InputKey(e.code, e.down); break;
        case Event::Hidden: rl::InputIconified(e.down); break;
        }
    }
}

void Sleep(int ms)
{
    emscripten_sleep(static_cast<unsigned>(ms));
    web.slept = true;
}

}  // namespace

namespace rl {

bool PlatformInit(int width, int height, const char *title)
{
    glfwSetErrorCallback(OnError);
    if (!glfwInit()) {
        Log(LOG_WARNING, "GLFW: Failed to initialize GLFW");
        return false;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    web.window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (!web.window) {
        Log(LOG_WARNING, "GLFW: Failed to initialize Window");
        Log(LOG_ERROR, "DISPLAY: No WebGL 2 context could be made: try a browser with WebGL 2 turned on");
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(web.window);
    glfwSetMouseButtonCallback(web.window, OnMouseButton);
    glfwSetCursorPosCallback(web.window, OnCursorPos);
    glfwSetKeyCallback(web.window, OnKey);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    if (!GlRendererInit(width, height, kShaderHeader)) {
        PlatformClose();
        return false;
    }
    Log(LOG_INFO, "GL: %s, %s", reinterpret_cast<const char *>(glGetString(GL_VERSION)),
        reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    return true;
}

void PlatformClose()
{
    GlRendererClose();
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
    glfwDestroyWindow(web.window);
    glfwTerminate();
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

void PlatformDraw(const Batch &batch) { GlRendererDraw(batch); }

void PlatformReadPixels(uint8_t *raw) { GlRendererReadPixels(raw); }

bool PlatformRowsBottomUp() { return true; }

// The browser shows the canvas when control returns to it; nothing to swap.
void PlatformSwap() { VossamirWebPresented(); }

int64_t PlatformNow() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }

// The browser's timers have whole milliseconds; the core's absolute deadlines
// make up for the rounding over the next frames.
void PlatformSleepUntil(int64_t when)
{
    const double ms = static_cast<double>(when - PlatformNow()) / 1e6;
    Sleep(ms > 0 ? static_cast<int>(std::lround(ms)) : 0);
}

}  // namespace rl
