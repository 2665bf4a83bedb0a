// The tests' X server (and so xvfb_launcher, which the bench's driver and the
// page's tests start it through) outlives its last client: a program that
// connects just as another has left finds the server as it was, neither
// refused nor reset.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <string>

#include "x_server.h"

namespace {

constexpr const char *kMark = "kept";

// The root window's VOSSAMIR_MARK as one client in turn sees it, or why not.
std::string ReadMark(const std::string &display)
{
    Display *d = XOpenDisplay(display.c_str());
    if (!d) return "refused";
    const Atom name = XInternAtom(d, "VOSSAMIR_MARK", True);
    std::string seen = "reset";
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *value = nullptr;
    if (name != None &&
        XGetWindowProperty(d, DefaultRootWindow(d), name, 0, 16, False, XA_STRING, &type, &format, &n, &after,
                           &value) == Success &&
        value) {
        seen.assign(reinterpret_cast<char *>(value), n);
    }
    if (value) XFree(value);
    XCloseDisplay(d);
    return seen;
}

TEST(XServer, KeepsAcceptingAndKeepsItsStateWhenItsLastClientLeaves)
{
    support::XServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    Display *d = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(d, nullptr);
    const Atom name = XInternAtom(d, "VOSSAMIR_MARK", False);
    XChangeProperty(d, DefaultRootWindow(d), name, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(kMark), static_cast<int>(strlen(kMark)));
    XCloseDisplay(d);
    // Each client is the only one while it is there: a server that resets
    // when the last one leaves refuses some of the next, and the rest find
    // its root window wiped.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(ReadMark(server.Display()), kMark) << "client " << i;
}

}  // namespace
