// One game under test: its own Xvfb, the game started on it with the
// environment tests run it in, its window found and its first frame shown,
// and its end judged once.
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
// request changes to show, for a capture to be in place once asked for, and
// for the game to end once told to (a recording still running included).
constexpr Ms kStartupBound(30000);
constexpr Ms kSettleBound(10000);
constexpr Ms kSaveBound(20000);
constexpr Ms kExitBound(15000);
// The game's pace: its loop turns this often in a second of play.
constexpr int kTurnsPerSecond = 60;
// Turns of the game's loop, a second of play, that a still game has presented
// nothing in once the presents of mapping and exposing are over.
constexpr int kSettledTurns = kTurnsPerSecond;

// The first line of a sanitizer's report in a program's output (AddressSanitizer,
// LeakSanitizer, UndefinedBehaviorSanitizer's "runtime error:"), empty if none.
std::string SanitizerReport(const std::string &output);

// The lines of a program's output that start with prefix, in order.
std::vector<std::string> LinesStarting(const std::string &output, const std::string &prefix);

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
        std::string swapLog;    // where the game logs its loop's turns (and the timer its swaps); empty: none
        std::string swapTimer;  // the bench's swap timer, preloaded; empty: none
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

    // The one end of a game under test. Ended() waits one exit bound for a
    // game told to end (Escape, a close request, a signal) and is empty when
    // it exited with status 0 and wrote no sanitizer report, else it says
    // why, as Explain does. End() first asks a game still running to close,
    // as the close button does: a fixture's TearDown ends every game so. A
    // game is judged once: after Ended, End or WaitForExit, End is empty.
    std::string Ended();
    std::string End();
    // One exit bound for an end that is not status 0 (the display lost); the
    // caller judges the status and the output.
    ExitStatus WaitForExit();

    // A still game's loop turns on without presenting. WaitStill waits one
    // settle bound for `turns` turns of the loop, as its log counts them, in
    // which the window saw no present: the presents of mapping and exposing
    // are over. StaysStill takes the next `turns` and is empty when the
    // window saw no present in them, else says what it saw. Both need the
    // log in the options.
    bool WaitStill(int turns = kSettledTurns);
    std::string StaysStill(int turns);
    // Until the loop has turned `turns` more times, within one settle bound:
    // play time, however busy the machine. Needs the log in the options.
    bool WaitTurns(int turns);

    // Declared in the order they start: the window closes before the game is
    // ended, and the game before its server.
    XServer server;
    Process game;
    Window window;
    Image first;  // the first complete frame the window showed

private:
    bool Fail(const std::string &why);

    int Turns() const;

    std::string error_;
    std::string swapLog_;  // the log of the loop's turns, empty when there is none
    bool judged_ = false;  // the game's end has been waited for
};

}  // namespace support
