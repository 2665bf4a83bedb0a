// openbox started with a scratch configuration, and EWMH client messages
// sent through the test's own connection (the Window's), so that they are
// ordered with its input and reads.
#include "window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fstream>

namespace support {
namespace {

// The window's property as 32-bit items (longs, in Xlib's way); empty if unset.
std::vector<long> Longs(Display *dpy, ::Window w, const char *name, Atom type)
{
    std::vector<long> out;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The length of 1024 counts 32-bit units, so at most 1024 items come back. A property of a
    // type other than the one asked for yields a count of 0 and so an empty vector.
    const Atom atom = XInternAtom(dpy, name, False);
    if (XGetWindowProperty(dpy, w, atom, 0, 1024, False, type, &actual, &format, &count, &after, &data) == Success &&
        data) {
        // Xlib hands format 32 data over as an array of long, even where a long has 64 bits, so
        // the cast must be to long and not to a 32-bit type.
        if (format == 32) out.assign(reinterpret_cast<long *>(data), reinterpret_cast<long *>(data) + count);
        XFree(data);
    }
    return out;
}

// A client message about w to the root, where the manager listens for them.
void SendToRoot(Window &window, const char *type, std::vector<long> data)
{
    Display *dpy = window.XDisplay();
    // A Window that is not connected or has found nothing sends no message, and the caller is not
    // told.
    if (!dpy || !window.Id()) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window.Id();
    e.xclient.message_type = XInternAtom(dpy, type, False);
    e.xclient.format = 32;
    // A format 32 message carries exactly five longs. Callers pass only what matters:
    // {kIconicState} goes out as 3, 0, 0, 0, 0.
    data.resize(5, 0);
    for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[static_cast<size_t>(i)];
    // The event mask picks the receivers: clients that selected these events on the root, which is
    // how a window manager listens.
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // Returns once the server has processed the event, not once the manager has acted on it;
    // callers poll for the effect, for example with WaitWmState().
    XSync(dpy, False);
}

constexpr long kFromPager = 2;  // EWMH source indication: a pager or task bar, obeyed as the user

// Nothing from the user's configuration: one desktop, new windows focused,
// and no centring of its own, so that where a window opens is the client's doing.
const char *const kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>no</center></placement>
  <desktops><number>1</number></desktops>
  <menu><file>MENU</file></menu>
</openbox_config>
)";
const char *const kMenu = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_menu xmlns="http://openbox.org/3.4/menu"><menu id="root-menu" label="Menu"/></openbox_menu>
)";

// Flushes before testing the stream, so that a write error still sitting in the buffer counts; a
// file that did not open gives false as well.
bool WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

// Whether some client holds WM_S0, the selection a manager of screen 0 owns.
bool ScreenManaged(Display *dpy) { return XGetSelectionOwner(dpy, XInternAtom(dpy, "WM_S0", False)) != None; }

}  // namespace

namespace {

std::string ClassHintPart(Window &window, bool instance)
{
    std::string name;
    XClassHint hint{};
    if (window.XDisplay() && window.Id() && XGetClassHint(window.XDisplay(), window.Id(), &hint)) {
        const char *part = instance ? hint.res_name : hint.res_class;
        // Copied before the XFree calls below, since part points into one of the two strings Xlib
        // allocated.
        if (part) name = part;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return name;
}

}  // namespace

std::string WmClass(Window &window) { return ClassHintPart(window, false); }

std::string WmInstance(Window &window) { return ClassHintPart(window, true); }

bool HasInputFocus(Window &window)
{
    if (!window.XDisplay()) return false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(window.XDisplay(), &focus, &revert);
    // The test against 0 keeps a Window without an id from matching when the server reports that
    // nothing has the focus.
    return focus == window.Id() && focus != 0;
}

// The header repeats these numbers to stay free of Xlib's macros; the build stops here if the two
// ever differ.
static_assert(kNormalState == NormalState && kIconicState == IconicState, "ICCCM's values");

bool WindowManager::Start(const std::string &display, Ms timeout)
{
    error_.clear();
    const std::string menu = config_ / "menu.xml", rc = config_ / "rc.xml";
    std::string config = kConfig;
    // The search is case-sensitive, so it passes over the menu tags and finds the placeholder
    // between the file tags.
    config.replace(config.find("MENU"), 4, menu);
    // The empty path is tested first, so nothing is written when there is no scratch directory.
    // The menu goes before the configuration that names it.
    if (config_.Path().empty() || !WriteFile(menu, kMenu) || !WriteFile(rc, config)) {
        error_ = "could not write openbox's configuration";
        return false;
    }
    Command command;
    command.path = VOSSAMIR_OPENBOX;
    command.args = {"--sm-disable", "--config-file", rc};
    // All three XDG directories point into the scratch directory, which keeps the user's own
    // settings, cache and data out of the run.
    command.env = {{"DISPLAY", display},
                   {"XDG_CONFIG_HOME", config_.Path()},
                   {"XDG_CACHE_HOME", config_.Path()},
                   {"XDG_DATA_HOME", config_.Path()}};
    command.unsetEnv = {"SESSION_MANAGER"};
    // Our own connection, to watch for the manager taking the screen.
    Display *dpy = XOpenDisplay(display.c_str());
    // Connecting before openbox is started means an unreachable display is reported as such, with
    // no process to clean up.
    if (!dpy) {
        error_ = "cannot connect to " + display;
        return false;
    }
    bool managed = false;
    if (!process_.Start(command)) {
        error_ = "openbox: " + process_.Error();
    } else {
        // A timeout here returns false but leaves openbox running; Stop() or the destructor ends
        // it.
        managed = WaitManaging(dpy, timeout);
    }
    // Closed on success and failure alike, so that this connection is gone before a caller may end
    // the server.
    XCloseDisplay(dpy);
    return managed;
}

bool WindowManager::WaitManaging(Display *dpy, Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!ScreenManaged(dpy)) {
        // Tested before the deadline, so an openbox that died is reported as ended, with its
        // output, and not as slow.
        if (!process_.Running()) {
            error_ = "openbox ended before it managed the screen:\n" + process_.Output();
            return false;
        }
        if (Clock::now() >= deadline) {
            error_ = "openbox did not manage the screen in time:\n" + process_.Output();
            return false;
        }
        SleepMs(20);
    }
    return true;
}

void WindowManager::Stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit Stop().
    if (!process_.Running()) return;
    process_.Signal(SIGTERM);
    process_.Wait(Ms(5000));
}

bool WindowManager::WaitManaged(Window &window, Ms timeout)
{
    Display *dpy = window.XDisplay();
    if (!dpy || !window.Id()) return false;
    const ::Window root = DefaultRootWindow(dpy);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        ::Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // Only the parent is wanted, but Xlib allocates the list of children too, and it has to be
        // freed on every round.
        if (XQueryTree(dpy, window.Id(), &rootOut, &parent, &children, &count) && children) XFree(children);
        bool listed = false;
        for (long id : Longs(dpy, root, "_NET_CLIENT_LIST", XA_WINDOW))
            listed = listed || static_cast<unsigned long>(id) == window.Id();
        // Both signs are needed: the id in the root's client list, and a parent other than the
        // root, which is the manager's frame. A parent of 0 means the query failed. The deadline
        // is tested afterwards, so even a zero timeout gets one look.
        if (listed && parent != 0 && parent != root) return true;
        if (Clock::now() >= deadline) return false;
        SleepMs(20);
    }
}

// This message takes the timestamp first and the source second, the reverse of _NET_ACTIVE_WINDOW
// below.
void WindowManager::RequestClose(Window &window) { SendToRoot(window, "_NET_CLOSE_WINDOW", {CurrentTime, kFromPager}); }

void WindowManager::RequestIconify(Window &window) { SendToRoot(window, "WM_CHANGE_STATE", {kIconicState}); }

void WindowManager::RequestActivate(Window &window)
{
    // The final 0 is the requestor's own active window, here none.
    SendToRoot(window, "_NET_ACTIVE_WINDOW", {kFromPager, CurrentTime, 0});
}

// Bits 8 to 11 say which of x, y, width and height are given; gravity 0 is the window's own.
void WindowManager::RequestMoveResize(Window &window, int x, int y, int width, int height)
{
    // The source goes into bits 12 and up: 0xf00 | 2 << 12 is 0x2f00, all four values given.
    SendToRoot(window, "_NET_MOVERESIZE_WINDOW", {0xf00 | kFromPager << 12, x, y, width, height});
}

void WindowManager::RequestMove(Window &window, int x, int y)
{
    // 0x300 | 2 << 12 is 0x2300: only the bits for x and y are set, so the zero width and height
    // are ignored and the size stays.
    SendToRoot(window, "_NET_MOVERESIZE_WINDOW", {0x300 | kFromPager << 12, x, y, 0, 0});
}

void WindowManager::RequestMaximise(Window &window)
{
    Display *dpy = window.XDisplay();
    // Checked here as well as in SendToRoot(), because the atoms are interned on this connection
    // before that call.
    if (!dpy) return;
    // Add, as opposed to remove or toggle, so repeating the request leaves a maximised window
    // maximised. One message can name two states, hence both directions at once.
    const long add = 1;
    SendToRoot(window, "_NET_WM_STATE",
               {add, static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), kFromPager});
}

long WindowManager::WmState(Window &window)
{
    Display *dpy = window.XDisplay();
    if (!dpy || !window.Id()) return -1;
    // The property's type is the atom WM_STATE itself. Its first item is the state; -1 stands for
    // a property that is not there.
    const std::vector<long> state = Longs(dpy, window.Id(), "WM_STATE", XInternAtom(dpy, "WM_STATE", False));
    return state.empty() ? -1 : state[0];
}

bool WindowManager::WaitWmState(Window &window, long state, Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (WmState(window) != state) {
        if (Clock::now() >= deadline) return false;
        SleepMs(20);
    }
    return true;
}

unsigned long WindowManager::ActiveWindow(Window &window)
{
    Display *dpy = window.XDisplay();
    if (!dpy) return 0;
    // Read from the root, so window serves only as the connection and need not have found
    // anything.
    const std::vector<long> active = Longs(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.empty() ? 0 : static_cast<unsigned long>(active[0]);
}

std::vector<std::string> WindowManager::AllowedActions(Window &window)
{
    std::vector<std::string> names;
    Display *dpy = window.XDisplay();
    if (!dpy || !window.Id()) return names;
    for (long atom : Longs(dpy, window.Id(), "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
        // The property holds atoms, which are numbers private to this server; each is turned into
        // a name the caller can compare, in a string that must be freed.
        char *name = XGetAtomName(dpy, static_cast<Atom>(atom));
        if (!name) continue;
        names.emplace_back(name);
        XFree(name);
    }
    return names;
}

}  // namespace support
