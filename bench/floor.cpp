// The floor: the least work one frame of the game needs, in the same window,
// with the same context and the same pacing. Each frame clears, draws the two
// blocks and fifteen glyph-sized boxes in one draw call with one trivial
// shader, presents, waits for its deadline and then polls events. Escape ends it.
// Like rlite, it logs each turn of its loop to the file VOSSAMIR_SWAP_LOG names.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "game_picture.h"

namespace {

using namespace support::picture;

constexpr int64_t kPeriod = 1000000000LL / 60;

struct Vertex {
    float x, y;
    uint8_t r, g, b, a;
};

const char *kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPos.x / 640.0 - 1.0, 1.0 - aPos.y / 360.0, 0.0, 1.0);
    vColor = aColor;
}
)";

const char *kFragmentShader = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

int64_t Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The game's pacing: an absolute deadline; after a stall of more than a period
// the deadline restarts from now, so no catch-up frames follow.
void WaitForDeadline(int64_t &deadline)
{
    deadline += kPeriod;
    const int64_t now = Now();
    if (now < deadline) {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(deadline / 1000000000LL);
        ts.tv_nsec = static_cast<long>(deadline % 1000000000LL);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    } else if (now - deadline > kPeriod) {
        deadline = now;
    }
}

// rlite's line for a turn, appended beside the swap timer's lines.
int OpenTurnLog()
{
    const char *path = getenv("VOSSAMIR_SWAP_LOG");
    return path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
}

void MarkTurn(int &fd)
{
    if (fd < 0) return;
    char line[40];
    const int n = snprintf(line, sizeof line, "turn %lld\n", static_cast<long long>(Now()));
    if (write(fd, line, static_cast<size_t>(n)) == n) return;
    perror("floor: turn log");  // the bench then counts the swaps
    close(fd);
    fd = -1;
}

void AddQuad(std::vector<Vertex> &v, float x, float y, float w, float h, Vertex c)
{
    const float xs[6] = {x, x + w, x + w, x, x + w, x};
    const float ys[6] = {y, y, y + h, y, y + h, y + h};
    for (int i = 0; i < 6; ++i) v.push_back(Vertex{xs[i], ys[i], c.r, c.g, c.b, c.a});
}

Vertex Colour(support::Rgb c) { return Vertex{0, 0, c.r, c.g, c.b, 255}; }

// What the game's busiest frame holds: two blocks and fifteen glyphs.
std::vector<Vertex> FrameQuads()
{
    std::vector<Vertex> v;
    AddQuad(v, kTargetStart.x, kTargetStart.y, kBlockSize, kBlockSize, Colour(kTarget));
    AddQuad(v, kTrapStart.x, kTrapStart.y, kBlockSize, kBlockSize, Colour(kTrap));
    for (int i = 0; i < 15; ++i) AddQuad(v, kLabelX + i * 24.0f, kTextY, 20, kTextSize, Colour(kInk));
    return v;
}

GLuint Compile(GLenum type, const char *source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

GLuint CreateProgram()
{
    GLuint program = glCreateProgram();
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    return ok ? program : 0;
}

void OnKey(GLFWwindow *window, int key, int, int action, int)
{
    if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) glfwSetWindowShouldClose(window, GLFW_TRUE);
}

}  // namespace

int main()
{
    if (!glfwInit()) {
        fprintf(stderr, "floor: no display\n");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    GLFWwindow *window = glfwCreateWindow(kWidth, kHeight, "Vossamir floor", nullptr, nullptr);
    if (!window) {
        fprintf(stderr, "floor: no GL 3.3 core window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    glfwSetKeyCallback(window, OnKey);

    const GLuint program = CreateProgram();
    if (!program) {
        fprintf(stderr, "floor: shader did not link\n");
        return 1;
    }
    glUseProgram(program);
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::vector<Vertex> quads = FrameQuads();
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(quads.size() * sizeof(Vertex));
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void *>(offsetof(Vertex, r)));
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1.0f);

    int turnLog = OpenTurnLog();
    int64_t deadline = Now();
    while (!glfwWindowShouldClose(window)) {
        glClear(GL_COLOR_BUFFER_BIT);
        // Uploaded every frame, as a frame whose blocks may have moved must be.
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, quads.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.size()));
        glfwSwapBuffers(window);
        WaitForDeadline(deadline);
        MarkTurn(turnLog);
        glfwPollEvents();
    }

    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glfwDestroyWindow(window);
    glfwTerminate();
    if (turnLog >= 0) close(turnLog);
    return 0;
}
