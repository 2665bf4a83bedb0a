// The GL renderer: the frame's solid quads in one draw call, with one trivial
// shader that needs no uniform, and the picture read back. The shaders' first
// lines come from the back-end, so GL 3.3 core and GL ES 3.0 share the rest.
#include "gl_renderer.h"

#include <cstddef>
#include <vector>

#include "gl.h"
#include "log.h"

namespace {

struct Vertex {
    float x, y;  // clip space, worked out here so the shader needs no uniform
    uint8_t r, g, b, a;
};

struct Renderer {
    int width = 0, height = 0;
    const char *shaderHeader = nullptr;
    GLuint program = 0, vao = 0, vbo = 0, ebo = 0;
    size_t quadCapacity = 0;
    std::vector<Vertex> vertices;
};

Renderer renderer;

const char *kVertexShader = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
flat out vec4 vColor;
void main() {
    gl_Position = vec4(aPos, 0.0, 1.0);
    vColor = aColor;
}
)";

const char *kFragmentShader = R"(
flat in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
}
)";

GLuint CompileShader(GLenum type, const char *header, const char *body)
{
    GLuint shader = glCreateShader(type);
    const char *sources[] = {header, body};
    glShaderSource(shader, 2, sources, nullptr);
    glCompileShader(shader);
    return shader;
}

// Asked only when the link failed: each status is a wait for the driver.
void LogCompileFailure(GLuint shader)
{
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return;
    char info[512] = "";
    glGetShaderInfoLog(shader, sizeof info, nullptr, info);
    rl::Log(LOG_ERROR, "SHADER: Failed to compile: %s", info);
}

// Compiled and linked before any status is asked, so that the driver is
// waited for once, not after each step.
bool CreateProgram(const char *header)
{
    GLuint vs = CompileShader(GL_VERTEX_SHADER, header, kVertexShader);
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, header, kFragmentShader);
    renderer.program = glCreateProgram();
    glAttachShader(renderer.program, vs);
    glAttachShader(renderer.program, fs);
    glLinkProgram(renderer.program);
    GLint ok = GL_FALSE;
    glGetProgramiv(renderer.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        LogCompileFailure(vs);
        LogCompileFailure(fs);
        rl::Log(LOG_ERROR, "SHADER: Failed to link the program");
        glDeleteProgram(renderer.program);
        renderer.program = 0;
    }
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (!ok) return false;
    glUseProgram(renderer.program);
    return true;
}

void CreateBuffers()
{
    glGenVertexArrays(1, &renderer.vao);
    glBindVertexArray(renderer.vao);
    glGenBuffers(1, &renderer.vbo);
    glGenBuffers(1, &renderer.ebo);
    glBindBuffer(GL_ARRAY_BUFFER, renderer.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, renderer.ebo);
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void *>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void *>(offsetof(Vertex, r)));
}

// Room for at least n quads; indices are fixed, two triangles per quad.
void Reserve(size_t n)
{
    if (n <= renderer.quadCapacity) return;
    size_t capacity = renderer.quadCapacity ? renderer.quadCapacity : 64;
    while (capacity < n) capacity *= 2;
    std::vector<GLuint> indices(capacity * 6);
    for (GLuint q = 0; q < capacity; ++q) {
        const GLuint v = q * 4, i = q * 6;
        indices[i + 0] = v, indices[i + 1] = v + 1, indices[i + 2] = v + 2;
        indices[i + 3] = v, indices[i + 4] = v + 2, indices[i + 5] = v + 3;
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(GLuint), indices.data(), GL_STATIC_DRAW);
    glBufferData(GL_ARRAY_BUFFER, capacity * 4 * sizeof(Vertex), nullptr, GL_STREAM_DRAW);
    renderer.quadCapacity = capacity;
    renderer.vertices.reserve(capacity * 4);
}

void AddQuad(const rl::Quad &q)
{
    const float sx = 2.0f / renderer.width, sy = 2.0f / renderer.height;
    const float x0 = q.x * sx - 1.0f, x1 = (q.x + q.w) * sx - 1.0f;
    const float y0 = 1.0f - q.y * sy, y1 = 1.0f - (q.y + q.h) * sy;
    const Color c = q.color;
    renderer.vertices.push_back(Vertex{x0, y0, c.r, c.g, c.b, c.a});
    renderer.vertices.push_back(Vertex{x1, y0, c.r, c.g, c.b, c.a});
    renderer.vertices.push_back(Vertex{x1, y1, c.r, c.g, c.b, c.a});
    renderer.vertices.push_back(Vertex{x0, y1, c.r, c.g, c.b, c.a});
}

}  // namespace

namespace rl {

bool GlRendererInit(int width, int height, const char *shaderHeader)
{
    renderer.width = width;
    renderer.height = height;
    renderer.shaderHeader = shaderHeader;
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);  // enabled only for a batch that needs it
    if (!CreateProgram(shaderHeader)) return false;
    CreateBuffers();
    Reserve(64);
    return true;
}

void GlRendererClose()
{
    glDeleteBuffers(1, &renderer.vbo);
    glDeleteBuffers(1, &renderer.ebo);
    glDeleteVertexArrays(1, &renderer.vao);
    glDeleteProgram(renderer.program);
    renderer = Renderer{};
}

// The lost context took every object and setting with it: they are forgotten,
// not deleted, as they belong to no context now.
bool GlRendererRestore()
{
    const Renderer lost = renderer;
    renderer = Renderer{};
    return GlRendererInit(lost.width, lost.height, lost.shaderHeader);
}

void GlRendererDraw(const Batch &batch)
{
    const Color c = batch.clearColor;
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (batch.quads.empty()) return;
    // Opaque colours are written as they are; blending costs the driver per pixel.
    bool translucent = false;
    for (const Quad &q : batch.quads) translucent = translucent || q.color.a < 255;
    if (translucent) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    Reserve(batch.quads.size());
    renderer.vertices.clear();
    for (const Quad &q : batch.quads) AddQuad(q);
    glBufferSubData(GL_ARRAY_BUFFER, 0, renderer.vertices.size() * sizeof(Vertex), renderer.vertices.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.quads.size() * 6), GL_UNSIGNED_INT, nullptr);
}

void GlRendererReadPixels(uint8_t *rgba)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, renderer.width, renderer.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void GlRendererFinish() { glFinish(); }

}  // namespace rl
