// Presses a chord of keys in the program's window on the X display that
// DISPLAY names, through the tests' XTest sender, as a user would:
// "bench_keys Escape", "bench_keys Control_L+F12". The keys go down in order,
// stay down across several frames (so a modifier is still held when the game
// looks at the chord), and come up in reverse order. "bench_keys click"
// clicks the middle of the blue target wherever the window shows it (its
// middle if nowhere), and prints the CLOCK_MONOTONIC time in ns at which the
// server had the press. Input waits until the window is shown to take it.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "game_picture.h"
#include "window.h"

namespace {

using support::Ms;

constexpr Ms kHold{100};  // six frames at 60 Hz
constexpr Ms kClick{50};  // three frames, as a quick click
constexpr Ms kWindowBound{20000};

long long Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The game's window and the floor's are both named after the game.
bool OurTitle(const std::string &title) { return title.rfind(support::picture::kTitle, 0) == 0; }

int Click(support::Window &window)
{
    const support::Image shown = window.Grab();
    const auto target = support::Bounds(shown, support::picture::kTarget);
    const int x = target ? (target->left + target->right) / 2 : shown.width / 2;
    const int y = target ? (target->top + target->bottom) / 2 : shown.height / 2;
    window.MoveTo(x, y);
    window.ButtonDown();  // returns once the server has it
    printf("%lld\n", Now());
    fflush(stdout);
    support::SleepMs(static_cast<int>(kClick.count()));
    window.ButtonUp();
    return 0;
}

std::vector<std::string> Split(const char *chord)
{
    std::vector<std::string> names(1);
    for (const char *p = chord; *p; ++p) {
        if (*p == '+') {
            names.emplace_back();
        } else {
            names.back() += *p;
        }
    }
    return names;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: bench_keys KEY[+KEY...]   (X keysym names)\n       bench_keys click\n");
        return 2;
    }
    const char *display = getenv("DISPLAY");
    support::Window window;
    if (!display || !window.Open(display)) {
        fprintf(stderr, "bench_keys: cannot open the display\n");
        return 1;
    }
    // Under load the server can map a window well after the program asked:
    // input sent before then goes to no window and is lost.
    if (!window.Find(OurTitle, kWindowBound)) {
        fprintf(stderr, "bench_keys: no window was there to take the input in %lld s\n",
                static_cast<long long>(kWindowBound.count() / 1000));
        return 1;
    }
    if (strcmp(argv[1], "click") == 0) return Click(window);
    std::vector<KeySym> keys;
    for (const std::string &name : Split(argv[1])) {
        const KeySym sym = XStringToKeysym(name.c_str());
        if (sym == NoSymbol || !XKeysymToKeycode(window.XDisplay(), sym)) {
            fprintf(stderr, "bench_keys: no key for '%s'\n", name.c_str());
            return 1;
        }
        keys.push_back(sym);
    }
    for (KeySym sym : keys) window.KeyDown(sym);
    support::SleepMs(static_cast<int>(kHold.count()));
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) window.KeyUp(*it);
    return 0;
}
