// Presses a chord of keys on the X display that DISPLAY names, through XTest,
// as a user would: "bench_keys Escape", "bench_keys Control_L+F12". The keys
// go down in order, stay down across several frames (so a modifier is still
// held when the game looks at the chord), and come up in reverse order.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <time.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr long kHoldNs = 100 * 1000000L;  // six frames at 60 Hz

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
        fprintf(stderr, "usage: bench_keys KEY[+KEY...]   (X keysym names)\n");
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
