// Presses a chord of keys on the X display that DISPLAY names, through XTest,
// as a user would: "bench_keys Escape", "bench_keys Control_L+F12". The keys
// go down in order, stay down across several frames (so a modifier is still
// held when the game looks at the chord), and come up in reverse order.
// "bench_keys click" clicks the middle of the blue target wherever the screen
// shows it (the screen's middle if nowhere), and prints the CLOCK_MONOTONIC
// time in ns at which the server had the press. Input waits until a window is
// there to take it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <time.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr long kHoldNs = 100 * 1000000L;  // six frames at 60 Hz
constexpr long kClickNs = 50 * 1000000L;  // three frames, as a quick click
constexpr unsigned long kTarget = 0x0079f1;  // the target's colour, 0 121 241
constexpr int64_t kWindowBoundNs = 20 * 1000000000LL;
constexpr long kWindowPollNs = 10 * 1000000L;

int64_t Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The middle of the target's pixels on the screen, or of the screen.
void FindTarget(Display *display, int *x, int *y)
{
    const int w = DisplayWidth(display, DefaultScreen(display)), h = DisplayHeight(display, DefaultScreen(display));
    *x = w / 2, *y = h / 2;
    XImage *img = XGetImage(display, DefaultRootWindow(display), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!img) return;
    int left = w, right = -1, top = h, bottom = -1;
    for (int py = 0; py < h; py += 2) {
        for (int px = 0; px < w; px += 2) {
            if ((XGetPixel(img, px, py) & 0xffffff) != kTarget) continue;
            left = px < left ? px : left, right = px > right ? px : right;
            top = py < top ? py : top, bottom = py > bottom ? py : bottom;
        }
    }
    XDestroyImage(img);
    if (right >= 0) *x = (left + right) / 2, *y = (top + bottom) / 2;
}

// Under load the server can map a window well after the program asked: input
// sent before then goes to no window and is lost. Waits, with a bound, until
// a viewable window is where input goes: the focus, or under the pointer.
bool WaitForInputWindow(Display *display)
{
    const ::Window root = DefaultRootWindow(display);
    const int64_t deadline = Now() + kWindowBoundNs;
    for (;;) {
        ::Window focus = None, child = None, unused = None;
        int revert = 0, rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XGetInputFocus(display, &focus, &revert);
        XQueryPointer(display, root, &unused, &child, &rx, &ry, &wx, &wy, &mask);
        XWindowAttributes attrs{};
        if (focus == PointerRoot || focus == root) {
            if (child != None) return true;  // only a viewable window holds the pointer
        } else if (focus != None && XGetWindowAttributes(display, focus, &attrs) && attrs.map_state == IsViewable) {
            return true;
        }
        if (Now() >= deadline) return false;
        const timespec pause{0, kWindowPollNs};
        nanosleep(&pause, nullptr);
    }
}

int Click(Display *display)
{
    int x = 0, y = 0;
    FindTarget(display, &x, &y);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    printf("%lld\n", static_cast<long long>(Now()));
    fflush(stdout);
    const timespec hold{0, kClickNs};
    nanosleep(&hold, nullptr);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

std::vector<std::string> Split(const char *chord)
{
    std::vector<std::string> names;
    std::string name;
    for (const char *p = chord; *p; ++p) {
        if (*p == '+') {
            names.push_back(name);
            name.clear();
        } else {
            name += *p;
        }
    }
    names.push_back(name);
    return names;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: bench_keys KEY[+KEY...]   (X keysym names)\n       bench_keys click\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "bench_keys: cannot open the display\n");
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        fprintf(stderr, "bench_keys: the display has no XTest\n");
        return 1;
    }
    if (!WaitForInputWindow(display)) {
        fprintf(stderr, "bench_keys: no window was there to take the input in %lld s\n",
                static_cast<long long>(kWindowBoundNs / 1000000000LL));
        return 1;
    }
    if (strcmp(argv[1], "click") == 0) return Click(display);
    std::vector<KeyCode> codes;
    for (const std::string &name : Split(argv[1])) {
        const KeySym sym = XStringToKeysym(name.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (!code) {
            fprintf(stderr, "bench_keys: no key for '%s'\n", name.c_str());
            return 1;
        }
        codes.push_back(code);
    }
    for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
    const timespec hold{0, kHoldNs};
    nanosleep(&hold, nullptr);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
