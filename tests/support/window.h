// A top-level window on a display, seen and driven from outside: found by
// title, read with XGetImage, its presents counted through XDamage, and
// input sent through XTest. Close every Window on a server before killing
// the server: Xlib ends the process when a connection breaks.
#pragma once

#include <functional>
#include <string>

#include "pixels.h"
#include "wait.h"

struct _XDisplay;

namespace support {

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    bool Open(const std::string &display);                // connects; false on failure
    bool Find(const std::string &title, Ms timeout);       // waits until it is mapped
    bool Find(const std::function<bool(const std::string &)> &title, Ms timeout);  // a title that passes
    void Close();                                          // disconnects
    _XDisplay *XDisplay() const { return dpy_; }
    unsigned long Id() const { return win_; }
    bool Gone();  // destroyed since Find

    Box Geometry();  // position on the root window and size
    Image Grab();    // empty if the window cannot be read (unmapped, gone)

    // Grabs until the predicate holds; the last picture goes to *last.
    bool WaitFor(const std::function<bool(const Image &)> &pred, Ms timeout, Image *last = nullptr);

    // Frames the window has presented since Find, as the server saw them. A
    // game presents only when its picture changes, so a still one presents none.
    int Frames();
    bool WaitFrames(int count, Ms timeout);  // count more frames than now
    // Count more frames than a Frames() taken before the input that makes
    // them: one taken after may already hold a quick present, and the wait
    // would then be for a present that never comes.
    bool WaitFramesSince(int since, int count, Ms timeout);

    // Until the game has run frames after everything sent so far: each round
    // exposes the window, which makes the game present again, and waits for a
    // present. False when none came in time (iconified, gone, stopped).
    bool Settle(Ms timeout, int rounds = 2);

    // Input. Coordinates are window pixels; the pointer cannot leave the
    // screen, so MoveToRoot is the way to put it outside a window.
    void MoveTo(int x, int y);
    void MoveToRoot(int x, int y);
    void ButtonDown(int button = 1);
    void ButtonUp(int button = 1);
    void Click(int x, int y, int button = 1);       // held across a frame boundary
    // Press and release, count times over, all sent with one flush.
    void QuickClick(int x, int y, int button = 1, int count = 1);
    void KeyDown(unsigned long keysym);
    void KeyUp(unsigned long keysym);
    void KeyTap(unsigned long keysym);  // held across a frame boundary

    // What a window manager would do.
    void SendClose();  // WM_PROTOCOLS / WM_DELETE_WINDOW, as the close button
    void Iconify();
    void Restore();

    // Another client's window of one colour laid over this one, and taken away.
    void Cover(Rgb colour);
    void Uncover();

private:
    void Pump();
    void HoldAcrossFrame();

    _XDisplay *dpy_ = nullptr;
    unsigned long win_ = 0;
    unsigned long damage_ = 0;
    int damageEvent_ = 0;
    int frames_ = 0;
    bool gone_ = false;
    unsigned long cover_ = 0;
};

}  // namespace support
