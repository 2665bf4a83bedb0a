// The real game under its own Xvfb with a driver that cannot make the
// window's OpenGL context current (the preload no_gl_context): it says so
// once, in the back-end's words, and stops with status 1; its window, made
// but never shown, draws nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_session.h"

#include <X11/Xlib.h>  // last: its macros (None, Status) would break the headers above

namespace {

TEST(NoCurrentContextRliteOnly, ExitsOneWithOneErrorAndShowsNothing)
{
    support::XServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    Display *x = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(x, nullptr);
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);  // every window made or shown on it
    XSync(x, False);
    support::Command command = support::GameCommand(VOSSAMIR_GAME, server.Display());
    support::AddToEnv(command, "LD_PRELOAD", VOSSAMIR_NO_GL_CONTEXT);
    support::AddToEnv(command, "ASAN_OPTIONS", "verify_asan_link_order=0");  // it comes before ASan's runtime
    support::Process game;
    ASSERT_TRUE(game.Start(command)) << game.Error();
    const support::ExitStatus status = game.Wait(support::kExitBound);
    const std::string output = game.Output();

    EXPECT_TRUE(status.exited && status.code == 1) << status.Describe() << "\n" << output;
    EXPECT_EQ(support::LinesStarting(output, "ERROR: "),
              std::vector<std::string>{"ERROR: DISPLAY: The window's OpenGL 3.3 context could not be made current"})
        << output;
    EXPECT_EQ(support::SanitizerReport(output), "") << output;
    int made = 0, shown = 0;
    XSync(x, False);
    while (XPending(x)) {
        XEvent e;
        XNextEvent(x, &e);
        if (e.type == CreateNotify) ++made;
        if (e.type == MapNotify) ++shown;
    }
    XCloseDisplay(x);
    EXPECT_GT(made, 0) << "no window was made: the context was never asked for";
    EXPECT_EQ(shown, 0) << "a window was shown";
}

}  // namespace
