// One game under test: its own Xvfb, the game started on it with the
// environment tests run it in, its window found and its first frame shown.
// The members are public: a test drives the window and watches the game.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pixels.h"
#include "process.h"
#include "wait.h"
#include "window.h"
#include "x_server.h"

namespace support {

// Bounds for a sanitized build on a busy two-core machine, not expectations:
// for each of the game's window and its first frame, for what an input or a
// request changes to show, and for the game to end once told to.
constexpr Ms kStartupBound(30000);
constexpr Ms kSettleBound(10000);
constexpr Ms kExitBound(15000);

// The game's binary on a display (empty display: DISPLAY unset), with
// Mesa's shader cache off. In a sanitized build it also carries what
// LeakSanitizer needs to judge Mesa.
Command GameCommand(const std::string &binary, const std::string &display);

// Puts value in front of a separator-joined variable that the command sets,
// or that it inherits.
void AddToEnv(Command &command, const std::string &key, const std::string &value, char separator = ':');

class GameSession {
public:
    struct Options {
        std::string binary;
        XServer::Options server;
        std::string workDir;                                      // empty: the caller's
        std::string swapTimer, swapLog;  // the bench's swap timer preloaded, logging there; empty: none
        std::vector<std::pair<std::string, std::string>> addEnv;  // each through AddToEnv, in order
        Ms startup = kStartupBound;                                   // a bound for each of the window and its first frame
    };

    // Starts Xvfb and the game, finds the window and waits for a complete
    // frame. False with Error(), which holds the game's output. In two steps
    // for a test that puts something on the server first (a window manager).
    bool Start(const Options &options) { return StartServer(options) && StartGame(options); }
    bool StartServer(const Options &options);
    bool StartGame(const Options &options);
    const std::string &Error() const { return error_; }
    // Left Control + F12, the game's key to start and to stop a recording.
    void ToggleRecording();

    // A reason followed by the game's output so far, as Error() is.
    std::string Explain(const std::string &why) const;

    // Declared in the order they start: the window closes before the game is
    // ended, and the game before its server.
    XServer server;
    Process game;
    Window window;
    Image first;  // the first complete frame the window showed

private:
    bool Fail(const std::string &why);

    std::string error_;
};

}  // namespace support
