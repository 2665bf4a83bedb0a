// An LD_PRELOAD library that timestamps every glXSwapBuffers of a GLX program,
// however the program reaches it: linked directly, through dlsym on a
// dlopen'ed libGL (as GLFW does), or through glXGetProcAddress(ARB). It also
// notes when a window is mapped, because GLFW swaps once inside
// glfwCreateWindow, before the window is shown, and that frame is never seen.
// To the file that VOSSAMIR_SWAP_LOG names it appends, in CLOCK_MONOTONIC ns,
// "swap <before> <after>\n" per swap and "map <after>\n" per map request;
// without that variable it only passes calls on. The loop's turns are the
// program's own lines in the same file ("turn <at>\n": rlite and the floor
// write them), as a turn need not present.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>

namespace {

using GLXDrawable = XID;
using ProcAddress = void (*)();
using SwapFn = void (*)(Display *, GLXDrawable);
using GetProcFn = ProcAddress (*)(const unsigned char *);
using DlsymFn = void *(*)(void *, const char *);
using MapFn = int (*)(Display *, Window);

// The real entry points, set by whichever lookup comes first: every path
// leads to the same entries of libGL, so a later lookup finds the same ones.
void *realSwap;
void *realGetProc;
void *realGetProcArb;
void *realMapWindow;
void *realMapRaised;
int logFd = -1;

// glibc 2.34 moved dlsym into libc with a new version; older ones have 2.2.5.
DlsymFn RealDlsym()
{
    static DlsymFn real;
    if (!real) real = reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
    if (!real) real = reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5"));
    return real;
}

// The entry that follows ours in the search order, for calls that are linked to us.
void *Next(void *&slot, const char *name)
{
    if (!slot) slot = RealDlsym()(RTLD_NEXT, name);
    return slot;
}

// Keeps a found entry unless it is our own (as a lookup in the global scope finds).
void Keep(void *&slot, void *found, void *ours)
{
    if (found && found != ours && !slot) slot = found;
}

int64_t Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void WriteLine(const char *line, int n)
{
    if (logFd < 0 || n <= 0) return;
    if (write(logFd, line, static_cast<size_t>(n)) != n) {
        close(logFd);  // a full disk ends the trace, never the program
        logFd = -1;
    }
}

void RecordSwap(int64_t before, int64_t after)
{
    char line[64];
    WriteLine(line, snprintf(line, sizeof line, "swap %lld %lld\n", static_cast<long long>(before),
                             static_cast<long long>(after)));
}

void RecordAt(const char *what, int64_t at)
{
    char line[40];
    WriteLine(line, snprintf(line, sizeof line, "%s %lld\n", what, static_cast<long long>(at)));
}

__attribute__((constructor)) void OpenLog()
{
    const char *path = getenv("VOSSAMIR_SWAP_LOG");
    if (path && *path) logFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT void glXSwapBuffers(Display *display, GLXDrawable drawable)
{
    auto real = reinterpret_cast<SwapFn>(Next(realSwap, "glXSwapBuffers"));
    const int64_t before = Now();
    real(display, drawable);
    RecordSwap(before, Now());
}

EXPORT int XMapWindow(Display *display, Window window)
{
    auto real = reinterpret_cast<MapFn>(Next(realMapWindow, "XMapWindow"));
    const int result = real(display, window);
    RecordAt("map", Now());
    return result;
}

EXPORT int XMapRaised(Display *display, Window window)
{
    auto real = reinterpret_cast<MapFn>(Next(realMapRaised, "XMapRaised"));
    const int result = real(display, window);
    RecordAt("map", Now());
    return result;
}

namespace {

// What glXGetProcAddress hands out: ours in place of glXSwapBuffers.
ProcAddress HookProc(const unsigned char *name, ProcAddress found)
{
    const char *n = reinterpret_cast<const char *>(name);
    if (!found || !n || strcmp(n, "glXSwapBuffers") != 0) return found;
    void *ours = reinterpret_cast<void *>(&glXSwapBuffers);
    Keep(realSwap, reinterpret_cast<void *>(found), ours);
    return reinterpret_cast<ProcAddress>(ours);
}

}  // namespace

EXPORT ProcAddress glXGetProcAddressARB(const unsigned char *name)
{
    auto real = reinterpret_cast<GetProcFn>(Next(realGetProcArb, "glXGetProcAddressARB"));
    return HookProc(name, real ? real(name) : nullptr);
}

EXPORT ProcAddress glXGetProcAddress(const unsigned char *name)
{
    auto real = reinterpret_cast<GetProcFn>(Next(realGetProc, "glXGetProcAddress"));
    return HookProc(name, real ? real(name) : nullptr);
}

namespace {

// Our replacement for a name looked up in a given handle, or null.
void *Hook(DlsymFn real, void *handle, const char *name)
{
    struct Entry {
        const char *name;
        void *ours;
        void *&slot;
    };
    const Entry entries[] = {
        {"glXSwapBuffers", reinterpret_cast<void *>(&glXSwapBuffers), realSwap},
        {"glXGetProcAddress", reinterpret_cast<void *>(&glXGetProcAddress), realGetProc},
        {"glXGetProcAddressARB", reinterpret_cast<void *>(&glXGetProcAddressARB), realGetProcArb},
        {"XMapWindow", reinterpret_cast<void *>(&XMapWindow), realMapWindow},
        {"XMapRaised", reinterpret_cast<void *>(&XMapRaised), realMapRaised},
    };
    for (const Entry &e : entries) {
        if (strcmp(name, e.name) != 0) continue;
        void *found = real(handle, name);
        if (!found) return nullptr;
        Keep(e.slot, found, e.ours);
        return e.ours;
    }
    return nullptr;
}

}  // namespace

EXPORT void *dlsym(void *handle, const char *name)
{
    DlsymFn real = RealDlsym();
    // RTLD_NEXT means "after the caller", which only a tail call into the real
    // dlsym keeps; this file is always built optimised so that it is one.
    if (handle != RTLD_NEXT && (strncmp(name, "glX", 3) == 0 || strncmp(name, "XMap", 4) == 0)) {
        if (void *ours = Hook(real, handle, name)) return ours;
    }
    return real(handle, name);
}
