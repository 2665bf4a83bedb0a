// An LD_PRELOAD library for a driver that cannot make the window's OpenGL
// context current: the program's own glfwMakeContextCurrent does nothing, so
// no context is current after it. GLFW's calls from inside itself (it makes
// the context current for a moment while it creates the window) go through.
#include <dlfcn.h>

#include <cstring>

struct GLFWwindow;

namespace {

using MakeCurrentFn = void (*)(GLFWwindow *);

// The file that holds the address, or null.
const char *FileOf(const void *address)
{
    Dl_info info;
    return dladdr(address, &info) && info.dli_fname ? info.dli_fname : nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void glfwMakeContextCurrent(GLFWwindow *window)
{
    auto real = reinterpret_cast<MakeCurrentFn>(dlsym(RTLD_NEXT, "glfwMakeContextCurrent"));
    const char *glfw = real ? FileOf(reinterpret_cast<void *>(real)) : nullptr;
    const char *caller = FileOf(__builtin_return_address(0));
    if (glfw && caller && strcmp(glfw, caller) == 0) real(window);
}
