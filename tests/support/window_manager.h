// A real window manager (openbox) on a test's own X server, and what a
// desktop asks of it for a client window: close, minimise, activate, move
// and resize, maximise, as EWMH requests to the root. Also what the manager
// reads of the client and says about it (WM_CLASS, WM_STATE, the active
// window, the allowed actions).
#pragma once

#include <string>
#include <vector>

#include "pixels.h"
#include "process.h"
#include "scratch_dir.h"
#include "wait.h"
#include "window.h"

namespace support {

// The class part of a window's WM_CLASS, which a dock matches against a
// launcher's StartupWMClass, and its instance part, the program's own name;
// empty when it has none. Works with or without a window manager.
std::string WmClass(Window &window);
std::string WmInstance(Window &window);

// Whether window has the keyboard focus.
bool HasInputFocus(Window &window);

// WM_STATE's values (ICCCM), without Xlib's macros.
constexpr long kNormalState = 1, kIconicState = 3;

class WindowManager {
public:
    WindowManager() = default;
    ~WindowManager() { Stop(); }
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // Starts openbox on display with a configuration of its own (nothing
    // read from the user's), and waits until it manages the screen. False
    // with Error() on failure.
    bool Start(const std::string &display, Ms timeout);
    const std::string &Error() const { return error_; }
    std::string Output() const { return process_.Output(); }
    bool Running() { return process_.Running(); }
    void Stop();

    // Until the manager has taken window in: framed (reparented) and in its
    // client list.
    bool WaitManaged(Window &window, Ms timeout);

    // Requests, sent to the root as a task bar or a pager sends them.
    void RequestClose(Window &window);                                            // _NET_CLOSE_WINDOW
    void RequestIconify(Window &window);                                          // WM_CHANGE_STATE, IconicState
    void RequestActivate(Window &window);                                         // _NET_ACTIVE_WINDOW
    void RequestMoveResize(Window &window, int x, int y, int width, int height);  // _NET_MOVERESIZE_WINDOW
    void RequestMove(Window &window, int x, int y);                               // the same, position only
    void RequestMaximise(Window &window);                                         // _NET_WM_STATE, both directions

    // What the manager says of window.
    long WmState(Window &window);  // WM_STATE: NormalState, IconicState, or -1
    bool WaitWmState(Window &window, long state, Ms timeout);
    unsigned long ActiveWindow(Window &window);               // _NET_ACTIVE_WINDOW, 0 if unset
    std::vector<std::string> AllowedActions(Window &window);  // _NET_WM_ALLOWED_ACTIONS' names

private:
    bool WaitManaging(_XDisplay *dpy, Ms timeout);

    Process process_;
    ScratchDir config_{"vossamir-openbox"};
    std::string error_;
};

}  // namespace support
