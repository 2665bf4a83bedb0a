// The window through Xlib: XGetImage for its pixels, XDamage for its
// presents, XTest for input. X errors are recorded, never fatal.
#include "window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <mutex>

namespace support {
namespace {

// A request about a window that has just gone fails; the default handler
// would end the test for it, and each call says what it got back anyway.
int OnXError(Display *, XErrorEvent *) { return 0; }

void InstallErrorHandler()
{
    static std::once_flag once;
    // Xlib keeps one error handler for the whole process, so a single installation serves every
    // Window.
    std::call_once(once, [] { XSetErrorHandler(OnXError); });
}

// Prefers the UTF-8 title and falls back to the older WM_NAME. A window with neither gives an
// empty string.
std::string WindowTitle(Display *dpy, ::Window w)
{
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string title;
    // The length is in 32-bit units, so at most 4096 bytes of title are read. A property of
    // another type comes back with a count of 0, which leads to the fallback.
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char *name = nullptr;
        if (XFetchName(dpy, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// Bits of a channel mask: where it starts and how wide it is.
struct Channel {
    // Mask 0xf800 gives shift 11 and bits 5; an empty mask leaves both 0, and Get() then returns
    // 0.
    int shift = 0, bits = 0;
    explicit Channel(unsigned long mask)
    {
        if (!mask) return;
        while (!(mask & 1)) mask >>= 1, ++shift;
        while (mask & 1) mask >>= 1, ++bits;
    }
    uint8_t Get(unsigned long pixel) const
    {
        if (bits == 0) return 0;
        const unsigned long max = (1UL << bits) - 1;
        const unsigned long v = (pixel >> shift) & max;
        // Scales to 0..255 with rounding: for 5 bits max is 31, so 16 becomes (4080 + 15) / 31 =
        // 132.
        return static_cast<uint8_t>(bits == 8 ? v : (v * 255 + max / 2) / max);
    }
};

bool HostIsLittleEndian()
{
    const uint16_t one = 1;
    return *reinterpret_cast<const uint8_t *>(&one) == 1;
}

void SetWmState(Display *dpy, ::Window w, long state)
{
    Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits. The second item
    // is the icon window, here none.
    long data[2] = {state, None};
    XChangeProperty(dpy, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char *>(data), 2);
}

}  // namespace

Window::~Window() { Close(); }

bool Window::Open(const std::string &display)
{
    Close();
    InstallErrorHandler();
    dpy_ = XOpenDisplay(display.c_str());
    return dpy_ != nullptr;
}

void Window::Close()
{
    if (!dpy_) return;
    // The damage object needs the connection, so it goes first. A cover window still open is
    // destroyed by the server when the connection closes.
    if (damage_) XDamageDestroy(dpy_, damage_);
    XCloseDisplay(dpy_);
    dpy_ = nullptr;
    win_ = damage_ = cover_ = 0;
    frames_ = 0;
    gone_ = false;
}

namespace {

// The mapped window with the title at or below w. Without a window manager
// it is a child of the root; a reparenting manager puts it one level deeper.
::Window FindTitled(Display *dpy, ::Window w, const std::function<bool(const std::string &)> &title, int depth)
{
    ::Window rootOut = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(dpy, w, &rootOut, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attrs;
        // An unmapped window is skipped together with everything below it, since nothing inside it
        // can be on screen.
        if (!XGetWindowAttributes(dpy, children[i], &attrs) || attrs.map_state != IsViewable) continue;
        if (title(WindowTitle(dpy, children[i]))) {
            found = children[i];
        } else if (depth > 0) {
            // Find starts at the root with depth 2, so children, grandchildren and one more level
            // are looked at before the search gives up.
            found = FindTitled(dpy, children[i], title, depth - 1);
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

bool Window::Find(const std::string &title, Ms timeout)
{
    return Find([&title](const std::string &t) { return t == title; }, timeout);
}

bool Window::Find(const std::function<bool(const std::string &)> &title, Ms timeout)
{
    if (!dpy_) return false;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const ::Window found = FindTitled(dpy_, DefaultRootWindow(dpy_), title, 2);
        if (found) {
            win_ = found;
            gone_ = false;
            frames_ = 0;
            // Without this selection no DestroyNotify would arrive and Gone() would stay false.
            XSelectInput(dpy_, win_, StructureNotifyMask);
            int error = 0;
            // Extension events are numbered from a base that the server assigns; Pump() needs it
            // to recognise damage. Without the extension damage_ stays unset and no frames are
            // counted.
            if (XDamageQueryExtension(dpy_, &damageEvent_, &error)) {
                damage_ = XDamageCreate(dpy_, win_, XDamageReportRawRectangles);
            }
            // Makes sure the server has taken up both requests before the caller acts, so that
            // presents from here on are reported.
            XSync(dpy_, False);
            return true;
        }
        if (Clock::now() >= deadline) return false;
        SleepMs(20);
    }
}

// Takes in the events the server sent us: presents and the window's end.
void Window::Pump()
{
    if (!dpy_) return;
    while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (damage_ && e.type == damageEvent_ + XDamageNotify) {
            // One present may be reported as several rectangles, with more set on all but the
            // last. Counting only the last makes three rectangles one frame.
            if (!reinterpret_cast<XDamageNotifyEvent *>(&e)->more) ++frames_;
        } else if (e.type == DestroyNotify && e.xdestroywindow.window == win_) {
            gone_ = true;
        }
    }
}

bool Window::Gone()
{
    Pump();
    return gone_;
}

int Window::Frames()
{
    Pump();
    return frames_;
}

bool Window::WaitFrames(int count, Ms timeout) { return WaitFramesSince(Frames(), count, timeout); }

// Taking the starting count from the caller lets it be read before a request is sent, so a frame
// that arrives in between still counts. With since 10 and count 2 the wait ends at 12.
bool Window::WaitFramesSince(int since, int count, Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    const int target = since + count;
    while (Frames() < target) {
        if (gone_ || Clock::now() >= deadline) return false;
        pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
        // Sleeps on the connection until the server sends something, but for 20 ms at most, so
        // that the deadline is looked at again.
        poll(&p, 1, std::min(MsLeft(deadline), 20));
    }
    return true;
}

Box Window::Geometry()
{
    if (!dpy_ || !win_) return Box{};
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy_, win_, &attrs)) return Box{};
    int x = 0, y = 0;
    ::Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame; this gives the place on the root.
    XTranslateCoordinates(dpy_, win_, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    // Right and bottom are inclusive: a window 100 wide at x 10 ends at 109.
    return Box{x, y, x + attrs.width - 1, y + attrs.height - 1};
}

Image Window::Grab()
{
    Image out;
    if (!dpy_ || !win_ || gone_) return out;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy_, win_, &attrs) || attrs.map_state != IsViewable) return out;
    XImage *img = XGetImage(dpy_, win_, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (!img) return out;
    // The visual says where each channel lives; the image may repeat it.
    const Channel red(attrs.visual->red_mask ? attrs.visual->red_mask : img->red_mask);
    const Channel green(attrs.visual->green_mask ? attrs.visual->green_mask : img->green_mask);
    const Channel blue(attrs.visual->blue_mask ? attrs.visual->blue_mask : img->blue_mask);
    // Rows can be read as 32-bit words only if the image has that pixel size and the host's byte
    // order. Anything else goes through the slower XGetPixel, which handles every layout.
    const bool direct = img->bits_per_pixel == 32 && (img->byte_order == LSBFirst) == HostIsLittleEndian();
    out.width = img->width;
    out.height = img->height;
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(img->data + static_cast<size_t>(y) * img->bytes_per_line);
        uint8_t *dst = &out.rgba[static_cast<size_t>(y) * out.width * 4];
        for (int x = 0; x < out.width; ++x, dst += 4) {
            const unsigned long p = direct ? row[x] : XGetPixel(img, x, y);
            // The result is fully opaque whatever the window keeps in its spare bits.
            dst[0] = red.Get(p), dst[1] = green.Get(p), dst[2] = blue.Get(p), dst[3] = 255;
        }
    }
    XDestroyImage(img);
    return out;
}

bool Window::WaitFor(const std::function<bool(const Image &)> &pred, Ms timeout, Image *last)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        Image img = Grab();
        const bool ok = !img.Empty() && pred(img);
        // Handed over even when the predicate failed, so that after a timeout the caller can see
        // the last picture. It is empty if the last grab was.
        if (last) *last = std::move(img);
        if (ok) return true;
        if (Clock::now() >= deadline) return false;
        // A present wakes the loop early; with none, it looks again after 50 ms at most.
        WaitFrames(1, Ms(std::min(MsLeft(deadline), 50)));
    }
}

void Window::MoveTo(int x, int y)
{
    const Box g = Geometry();
    // XTest takes root coordinates, so the window's own position is added to the point.
    MoveToRoot(g.left + x, g.top + y);
}

void Window::MoveToRoot(int x, int y)
{
    if (!dpy_) return;
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, CurrentTime);
    XFlush(dpy_);
}

void Window::ButtonDown(int button)
{
    if (!dpy_) return;
    XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), True, CurrentTime);
    XSync(dpy_, False);
}

void Window::ButtonUp(int button)
{
    if (!dpy_) return;
    XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(dpy_, False);
}

bool Window::Settle(Ms timeout, int rounds)
{
    const auto deadline = Clock::now() + timeout;
    for (int i = 0; i < rounds; ++i) {
        if (!dpy_ || !win_ || Gone()) return false;
        // The count must be read before the Expose is asked for, or a quick answer would be taken
        // for an old frame and the wait would run on.
        const int before = Frames();
        XClearArea(dpy_, win_, 0, 0, 1, 1, True);  // no background: nothing is painted, an Expose is sent
        XFlush(dpy_);
        // All rounds share one deadline. Each asks only after the previous round's present was
        // seen, so a frame already under way at the start cannot satisfy more than the first.
        if (!WaitFramesSince(before, 1, Ms(std::max(MsLeft(deadline), 0)))) return false;
    }
    return true;
}

// Long enough for the game to see the state in at least one frame of its own:
// two rounds of Settle and 50 ms, but never more than two seconds (an
// iconified window presents nothing).
void Window::HoldAcrossFrame()
{
    const auto start = Clock::now();
    // Without damage events no present can be seen, and only the 50 ms sleep below applies. If
    // settling took 30 ms, 20 remain.
    if (damage_) Settle(Ms(2000));
    const auto held = std::chrono::duration_cast<Ms>(Clock::now() - start).count();
    if (held < 50) SleepMs(static_cast<int>(50 - held));
}

void Window::Click(int x, int y, int button)
{
    MoveTo(x, y);
    ButtonDown(button);
    // A release right after the press could reach the game within the same frame; holding gives it
    // a frame with the button down.
    HoldAcrossFrame();
    ButtonUp(button);
}

void Window::QuickClick(int x, int y, int button, int count)
{
    if (!dpy_) return;
    const Box g = Geometry();
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), g.left + x, g.top + y, CurrentTime);
    for (int i = 0; i < count; ++i) {
        // No round trip or pause comes between the events, so unlike Click() several presses and
        // releases can fall within one frame of the game.
        XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), True, CurrentTime);
        XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), False, CurrentTime);
    }
    XSync(dpy_, False);  // XTest delivers at once: every event is on its way to the game
}

void Window::KeyDown(unsigned long keysym)
{
    if (!dpy_) return;
    // XTest presses physical keys, so the keysym is first looked up in the display's keyboard
    // mapping.
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, keysym), True, CurrentTime);
    XSync(dpy_, False);
}

void Window::KeyUp(unsigned long keysym)
{
    if (!dpy_) return;
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, keysym), False, CurrentTime);
    XSync(dpy_, False);
}

void Window::KeyTap(unsigned long keysym)
{
    KeyDown(keysym);
    HoldAcrossFrame();
    KeyUp(keysym);
}

void Window::SendClose()
{
    if (!dpy_ || !win_) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = win_;
    e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // This is the message a window manager sends for its close button. It only asks: the window
    // stays until the game acts on it. With an empty event mask it goes to the client that created
    // the window.
    XSendEvent(dpy_, win_, False, NoEventMask, &e);
    XSync(dpy_, False);
}

// The request goes to the window manager; with none running (Xvfb) we do
// its part too: unmap the window and mark it iconic.
void Window::Iconify()
{
    if (!dpy_ || !win_) return;
    XIconifyWindow(dpy_, win_, DefaultScreen(dpy_));
    XUnmapWindow(dpy_, win_);
    SetWmState(dpy_, win_, IconicState);
    XSync(dpy_, False);
}

void Window::Restore()
{
    if (!dpy_ || !win_) return;
    XMapWindow(dpy_, win_);
    SetWmState(dpy_, win_, NormalState);
    XSync(dpy_, False);
}

void Window::Cover(Rgb colour)
{
    // One cover at a time; a second call keeps the first with its colour. The cover takes the
    // window's place as it is now and does not follow later moves.
    if (!dpy_ || !win_ || cover_) return;
    const Box g = Geometry();
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;  // placed as asked, with or without a window manager
    // Packed as 0xRRGGBB: 255, 128, 0 becomes 0xff8000.
    attrs.background_pixel = static_cast<unsigned long>(colour.r) << 16 | colour.g << 8 | colour.b;
    cover_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), g.left, g.top, static_cast<unsigned>(g.Width()),
                           static_cast<unsigned>(g.Height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(dpy_, cover_);
    XSync(dpy_, False);
}

void Window::Uncover()
{
    if (!dpy_ || !cover_) return;
    XDestroyWindow(dpy_, cover_);
    // Cleared so that Cover() can make a new one.
    cover_ = 0;
    XSync(dpy_, False);
}

}  // namespace support
