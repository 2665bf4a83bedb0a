// The desktop back-end: a GLFW window with an OpenGL 3.3 core context. The
// frame's batch is drawn in one call with one trivial shader: glyphs are
// turned into solid quads, one per run of ink in each row of the glyph, which
// covers the same pixels as sampling the atlas at each pixel's centre.
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

#include "capture_file.h"
#include "font.h"
#include "log.h"
#include "platform.h"

namespace {

struct Vertex {
    float x, y;  // clip space, worked out here so the shader needs no uniform
    uint8_t r, g, b, a;
};

struct Gl {
    GLFWwindow *window = nullptr;
    int width = 0, height = 0;
    GLuint program = 0, vao = 0, vbo = 0, ebo = 0;
    size_t quadCapacity = 0;
    std::vector<rl::Quad> solid;  // the batch with its glyphs turned into runs
    std::vector<Vertex> vertices;
};

Gl gl;

const char *kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
flat out vec4 vColor;
void main() {
    gl_Position = vec4(aPos, 0.0, 1.0);
    vColor = aColor;
}
)";

const char *kFragmentShader = R"(#version 330 core
flat in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
}
)";

// Xlib calls this when the X server has gone away, and would exit on return
// with a message of its own. Nothing can be drawn or closed any more.
int OnDisplayLost(Display *)
{
    rl::Log(LOG_ERROR, "DISPLAY: Lost the connection to the X server; the game cannot go on");
    rl::RemoveUnfinishedCaptureFiles();
    _exit(1);
}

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

void OnKey(GLFWwindow *, int key, int, int action, int)
{
    if (action == GLFW_REPEAT) return;
    rl::InputKey(key, action == GLFW_PRESS);
}

void OnClose(GLFWwindow *window)
{
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    rl::InputCloseRequest();
}

void OnIconify(GLFWwindow *, int iconified) { rl::InputIconified(iconified == GLFW_TRUE); }

GLuint CompileShader(GLenum type, const char *source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[512] = "";
        glGetShaderInfoLog(shader, sizeof info, nullptr, info);
        rl::Log(LOG_FATAL, "SHADER: Failed to compile: %s", info);
    }
    return shader;
}

void CreateProgram()
{
    GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    gl.program = glCreateProgram();
    glAttachShader(gl.program, vs);
    glAttachShader(gl.program, fs);
    glLinkProgram(gl.program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(gl.program, GL_LINK_STATUS, &ok);
    if (!ok) rl::Log(LOG_FATAL, "SHADER: Failed to link the program");
    glUseProgram(gl.program);
}

void CreateBuffers()
{
    glGenVertexArrays(1, &gl.vao);
    glBindVertexArray(gl.vao);
    glGenBuffers(1, &gl.vbo);
    glGenBuffers(1, &gl.ebo);
    glBindBuffer(GL_ARRAY_BUFFER, gl.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.ebo);
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void *>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void *>(offsetof(Vertex, r)));
}

// Room for at least n quads; indices are fixed, two triangles per quad.
void Reserve(size_t n)
{
    if (n <= gl.quadCapacity) return;
    size_t capacity = gl.quadCapacity ? gl.quadCapacity : 64;
    while (capacity < n) capacity *= 2;
    std::vector<GLuint> indices(capacity * 6);
    for (GLuint q = 0; q < capacity; ++q) {
        const GLuint v = q * 4, i = q * 6;
        indices[i + 0] = v, indices[i + 1] = v + 1, indices[i + 2] = v + 2;
        indices[i + 3] = v, indices[i + 4] = v + 2, indices[i + 5] = v + 3;
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(GLuint), indices.data(), GL_STATIC_DRAW);
    glBufferData(GL_ARRAY_BUFFER, capacity * 4 * sizeof(Vertex), nullptr, GL_STREAM_DRAW);
    gl.quadCapacity = capacity;
    gl.vertices.reserve(capacity * 4);
}

void AddQuad(const rl::Quad &q)
{
    const float sx = 2.0f / gl.width, sy = 2.0f / gl.height;
    const float x0 = q.x * sx - 1.0f, x1 = (q.x + q.w) * sx - 1.0f;
    const float y0 = 1.0f - q.y * sy, y1 = 1.0f - (q.y + q.h) * sy;
    const Color c = q.color;
    gl.vertices.push_back(Vertex{x0, y0, c.r, c.g, c.b, c.a});
    gl.vertices.push_back(Vertex{x1, y0, c.r, c.g, c.b, c.a});
    gl.vertices.push_back(Vertex{x1, y1, c.r, c.g, c.b, c.a});
    gl.vertices.push_back(Vertex{x0, y1, c.r, c.g, c.b, c.a});
}

// A glyph quad becomes one solid quad per run of ink in each atlas row.
void AddGlyphRuns(const rl::Quad &q)
{
    const uint8_t *atlas = rl::FontAtlas();
    const int atlasW = rl::FontAtlasWidth();
    const int columns = static_cast<int>(q.w / q.scale + 0.5f);
    for (int row = 0; row < rl::kFontBaseSize; ++row) {
        const uint8_t *ink = atlas + (q.srcY + row) * atlasW + q.srcX;
        for (int c = 0; c < columns;) {
            if (!ink[c]) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < columns && ink[c]) ++c;
            gl.solid.push_back(rl::Quad{q.x + start * q.scale, q.y + row * q.scale, (c - start) * q.scale,
                                        q.scale, q.color, 0.0f, 0, 0});
        }
    }
}

// Draws one frame with a solid quad and text and waits for it, so that the
// driver compiles its shader now instead of in the first frame.
void WarmUp()
{
    rl::Batch batch{Color{0, 0, 0, 255}, {}};
    batch.quads.push_back(rl::Quad{0, 0, 8, 8, Color{255, 255, 255, 255}, 0.0f, 0, 0});
    const rl::Glyph &g = rl::FontGlyph('0');
    batch.quads.push_back(rl::Quad{8, 0, g.width * 4.0f, 40, Color{255, 255, 255, 255}, 4.0f, g.atlasX, 0});
    rl::PlatformDraw(batch);
    glFinish();
}

void CentreOnPrimaryMonitor()
{
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode *mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return;
    int mx = 0, my = 0;
    glfwGetMonitorPos(monitor, &mx, &my);
    glfwSetWindowPos(gl.window, mx + (mode->width - gl.width) / 2, my + (mode->height - gl.height) / 2);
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
    gl.window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (!gl.window) {
        Log(LOG_WARNING, "GLFW: Failed to initialize Window");
        Log(LOG_ERROR, "DISPLAY: No window could be opened: check that DISPLAY names a running X server "
                       "and that its OpenGL driver offers a 3.3 core profile");
        glfwTerminate();
        XSetIOErrorHandler(previousIOErrorHandler);
        return false;
    }
    gl.width = width;
    gl.height = height;
    glfwMakeContextCurrent(gl.window);
    if (glfwGetCurrentContext() != gl.window || epoxy_gl_version() < 33) {
        Log(LOG_FATAL, "PLATFORM: Failed to initialize graphics device");
    }
    glfwSwapInterval(0);
    glfwSetMouseButtonCallback(gl.window, OnMouseButton);
    glfwSetCursorPosCallback(gl.window, OnCursorPos);
    glfwSetKeyCallback(gl.window, OnKey);
    glfwSetWindowCloseCallback(gl.window, OnClose);
    glfwSetWindowIconifyCallback(gl.window, OnIconify);

    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);  // enabled only for a batch that needs it
    CreateProgram();
    CreateBuffers();
    Reserve(64);
    WarmUp();

    CentreOnPrimaryMonitor();
    glfwShowWindow(gl.window);
    Log(LOG_INFO, "GL: OpenGL %s, %s", reinterpret_cast<const char *>(glGetString(GL_VERSION)),
        reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    return true;
}

void PlatformClose()
{
    glDeleteBuffers(1, &gl.vbo);
    glDeleteBuffers(1, &gl.ebo);
    glDeleteVertexArrays(1, &gl.vao);
    glDeleteProgram(gl.program);
    glfwDestroyWindow(gl.window);
    glfwTerminate();
    XSetIOErrorHandler(previousIOErrorHandler);
    gl = Gl{};
}

void PlatformPollEvents() { glfwPollEvents(); }

// Bounded, so that a request to close (a signal) is seen without an event.
void PlatformWaitEvents() { glfwWaitEventsTimeout(0.25); }

void PlatformDraw(const Batch &batch)
{
    const Color c = batch.clear;
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    gl.solid.clear();
    bool translucent = false;
    for (const Quad &q : batch.quads) {
        if (q.scale > 0) {
            AddGlyphRuns(q);
        } else {
            gl.solid.push_back(q);
        }
        translucent = translucent || q.color.a < 255;
    }
    if (gl.solid.empty()) return;
    // Opaque colours are written as they are; blending costs the driver per pixel.
    if (translucent) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    Reserve(gl.solid.size());
    gl.vertices.clear();
    for (const Quad &q : gl.solid) AddQuad(q);
    glBufferSubData(GL_ARRAY_BUFFER, 0, gl.vertices.size() * sizeof(Vertex), gl.vertices.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(gl.solid.size() * 6), GL_UNSIGNED_INT, nullptr);
}

// Only the read itself happens on the main thread; turning the rows over is
// left to PlatformFinishPixels, off the frame's path.
void PlatformReadPixels(uint8_t *raw)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, gl.width, gl.height, GL_RGBA, GL_UNSIGNED_BYTE, raw);
}

// GL's rows run bottom up; turn them over, and the picture is opaque.
void PlatformFinishPixels(uint8_t *rgba, int width, int height)
{
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> row(stride);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t *top = rgba + y * stride, *bottom = rgba + (height - 1 - y) * stride;
        std::copy(top, top + stride, row.begin());
        std::copy(bottom, bottom + stride, top);
        std::copy(row.begin(), row.end(), bottom);
    }
    for (size_t i = 3; i < stride * height; i += 4) rgba[i] = 255;
}

void PlatformSwap() { glfwSwapBuffers(gl.window); }

int64_t PlatformNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void PlatformSleepUntil(int64_t when)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(when / 1000000000LL);
    ts.tv_nsec = static_cast<long>(when % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace rl
