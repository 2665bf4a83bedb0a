// The desktop back-end: a GLFW window with an OpenGL 3.3 core context and its
// events; the shared GL renderer draws and reads back, the clock is POSIX's.
#include "gl.h"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

#include "gl_renderer.h"
#include "log.h"
#include "platform.h"
#include "posix.h"

namespace {

struct WindowState {
    GLFWwindow *window = nullptr;
    int width = 0, height = 0;
};

WindowState glfw;

constexpr const char *kInstanceName = "vossamir";  // WM_CLASS: the program's name
constexpr const char *kClassName = "Vossamir";     // and its class

// Xlib calls this when the X server has gone away, and would exit on return
// with a message of its own. Nothing can be drawn or closed any more.
int OnDisplayLost(Display *) { rl::InputDisplayLost("Lost the connection to the X server"); }

XIOErrorHandler previousIOErrorHandler = nullptr;

void OnError(int code, const char *description)
{
    rl::Log(LOG_WARNING, "GLFW: Error %i: %s", code, description);
}

void OnMouseButton(GLFWwindow *, int button, int action, int)
{
    rl::InputMouseButton(button, action == GLFW_PRESS);
}

void OnCursorPos(GLFWwindow *, double x, double y) { rl::InputCursorPos(x, y); }

// A repeat is a press of a key that is down, which the core does not count again.
void OnKey(GLFWwindow *, int key, int, int action, int) { rl::InputKey(key, action != GLFW_RELEASE); }

// Releases that happen while another window has the focus never come here.
void OnFocus(GLFWwindow *, int focused)
{
    if (!focused) rl::InputFocusLost();
}

void OnClose(GLFWwindow *window)
{
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    rl::InputCloseRequest();
}

void OnIconify(GLFWwindow *, int iconified) { rl::InputIconified(iconified == GLFW_TRUE); }

// Exposed: without a compositor, a window that was covered has lost those pixels.
void OnRefresh(GLFWwindow *) { rl::InputContentsLost(); }

// Draws one frame and waits for it, so that the driver compiles its shader
// now instead of in the first frame.
void WarmUp()
{
    rl::Batch batch{Color{0, 0, 0, 255}, {}};
    batch.quads.push_back(rl::Quad{0, 0, 8, 8, Color{255, 255, 255, 255}});
    batch.quads.push_back(rl::Quad{8, 0, 4, 40, Color{255, 255, 255, 255}});
    rl::GlRendererDraw(batch);
    rl::GlRendererFinish();
}

// Undoes whatever PlatformInit had made when it has to give up.
bool GiveUp()
{
    if (glfw.window) glfwDestroyWindow(glfw.window);
    glfwTerminate();
    XSetIOErrorHandler(previousIOErrorHandler);
    glfw = WindowState{};
    return false;
}

void CentreOnPrimaryMonitor()
{
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode *mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return;
    int mx = 0, my = 0;
    glfwGetMonitorPos(monitor, &mx, &my);
    glfwSetWindowPos(glfw.window, mx + (mode->width - glfw.width) / 2, my + (mode->height - glfw.height) / 2);
}

}  // namespace

namespace rl {

bool PlatformInit(int width, int height, const char *title)
{
    glfwSetErrorCallback(OnError);
    if (!glfwInit()) {
        Log(LOG_WARNING, "GLFW: Failed to initialize GLFW");
        Log(LOG_ERROR, "DISPLAY: No window could be opened: check that DISPLAY names a running X server");
        return false;
    }
    previousIOErrorHandler = XSetIOErrorHandler(OnDisplayLost);
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    // Set here, not left to follow the title: the launcher entry's
    // StartupWMClass, by which a dock ties the window to it.
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, kInstanceName);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, kClassName);
    glfw.window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (!glfw.window) {
        Log(LOG_WARNING, "GLFW: Failed to initialize Window");
        Log(LOG_ERROR, "DISPLAY: No window could be opened: check that DISPLAY names a running X server "
                       "and that its OpenGL driver offers a 3.3 core profile");
        return GiveUp();
    }
    glfw.width = width;
    glfw.height = height;
    glfwMakeContextCurrent(glfw.window);
    if (glfwGetCurrentContext() != glfw.window || epoxy_gl_version() < 33) {
        Log(LOG_ERROR, "DISPLAY: The window's OpenGL 3.3 context could not be made current");
        return GiveUp();
    }
    glfwSwapInterval(0);
    glfwSetMouseButtonCallback(glfw.window, OnMouseButton);
    glfwSetCursorPosCallback(glfw.window, OnCursorPos);
    glfwSetKeyCallback(glfw.window, OnKey);
    glfwSetWindowCloseCallback(glfw.window, OnClose);
    glfwSetWindowIconifyCallback(glfw.window, OnIconify);
    glfwSetWindowFocusCallback(glfw.window, OnFocus);
    glfwSetWindowRefreshCallback(glfw.window, OnRefresh);

    if (!GlRendererInit(width, height, "#version 330 core\n")) return GiveUp();
    WarmUp();

    CentreOnPrimaryMonitor();
    glfwShowWindow(glfw.window);
    Log(LOG_INFO, "GL: OpenGL %s, %s", reinterpret_cast<const char *>(glGetString(GL_VERSION)),
        reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    return true;
}

void PlatformClose()
{
    GlRendererClose();
    glfwDestroyWindow(glfw.window);
    glfwTerminate();
    XSetIOErrorHandler(previousIOErrorHandler);
    glfw = WindowState{};
}

void PlatformPollEvents() { glfwPollEvents(); }

// Bounded, so that a request to close (a signal) is seen without an event.
void PlatformWaitEvents() { glfwWaitEventsTimeout(0.25); }

void PlatformDraw(const Batch &batch) { GlRendererDraw(batch); }

void PlatformReadPixels(uint8_t *rgba) { GlRendererReadPixels(rgba); }

bool PlatformRowsBottomUp() { return true; }

void PlatformSwap() { glfwSwapBuffers(glfw.window); }

int64_t PlatformNow() { return MonotonicNow(); }

void PlatformSleepUntil(int64_t when) { SleepUntilMonotonic(when); }

}  // namespace rl
