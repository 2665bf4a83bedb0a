// The game's start under test, written once: its environment, its server,
// its window and its first frame.
#include "game_session.h"

#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "game_picture.h"
#include "swap_log.h"

namespace support {

Command GameCommand(const std::string &binary, const std::string &display)
{
    Command c;
    c.path = binary;
    if (display.empty()) {
        // The variable is removed, not set to an empty string, so the game finds no display named
        // at all.
        c.unsetEnv.push_back("DISPLAY");
    } else {
        c.env.emplace_back("DISPLAY", display);
    }
    // Mesa writes its shader cache from a thread at nice 19. On a busy machine
    // that thread can wait seconds for a turn, and the game's exit waits for
    // it; nor should a test write into the user's cache.
    c.env.emplace_back("MESA_SHADER_CACHE_DISABLE", "true");
#ifdef XH_SANITIZED
    // Mesa unloads its driver when the display closes, so LeakSanitizer sees
    // the driver's live blocks without the globals that hold them and calls
    // them leaks. Loading the driver up front keeps it mapped to the end.
    static const char *const drivers[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                                          "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
                                          "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"};
    if (!display.empty()) {
        for (const char *driver : drivers) {
            // The paths differ between distributions; the first readable one is preloaded and the
            // rest are skipped.
            if (access(driver, R_OK) != 0) continue;
            c.env.emplace_back("LD_PRELOAD", driver);
            const char *asan = getenv("ASAN_OPTIONS");
            // The preloaded driver comes before ASan's runtime, which ASan would refuse at startup
            // without this option. Options already in the environment are kept in front, joined by
            // a colon.
            c.env.emplace_back("ASAN_OPTIONS",
                               std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0");
            break;
        }
    }
#endif
    return c;
}

std::string SanitizerReport(const std::string &output)
{
    // The marks are tried in turn over the whole output, so a line with "Sanitizer" wins over an
    // earlier "runtime error:".
    for (const char *mark : {"Sanitizer", "runtime error:"}) {
        const size_t at = output.find(mark);
        if (at == std::string::npos) continue;
        // The line is cut out around the mark. In "a\nb: runtime error: x\n" the mark is at 5 and
        // the newline before it at 1, so the result starts at 2.
        const size_t start = output.rfind('\n', at);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        return output.substr(from, output.find('\n', at) - from);
    }
    return "";
}

std::vector<std::string> LinesStarting(const std::string &output, const std::string &prefix)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < output.size();) {
        // A last line without a newline ends at the output's size, and the step past it then ends
        // the loop.
        const size_t nl = std::min(output.find('\n', at), output.size());
        if (output.compare(at, prefix.size(), prefix) == 0) lines.push_back(output.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

void AddToEnv(Command &command, const std::string &key, const std::string &value, char separator)
{
    for (auto &entry : command.env) {
        if (entry.first != key) continue;
        // The command's own entry is extended without looking at the inherited variable. A timer
        // added to a preloaded driver gives "timer:driver".
        entry.second = value + separator + entry.second;
        return;
    }
    // The new entry takes the place of the inherited variable, so it has to carry the old value
    // along.
    const char *inherited = getenv(key.c_str());
    command.env.emplace_back(key, inherited && *inherited ? value + separator + inherited : value);
}

bool GameSession::StartServer(const Options &options)
{
    error_.clear();
    if (!server.Start(options.server)) return Fail("Xvfb: " + server.Error());
    return true;
}

bool GameSession::StartGame(const Options &options)
{
    error_.clear();
    // The display's name comes from the running server, so StartServer must have succeeded first.
    Command command = GameCommand(options.binary, server.Display());
    command.workDir = options.workDir;
    // Checked before the launch, so a wrong setup leaves no game running.
    if (!options.swapTimer.empty() && options.swapLog.empty()) return Fail("the swap timer needs a log to write to");
    swapLog_ = options.swapLog;
    if (!options.swapLog.empty()) AddToEnv(command, "VOSSAMIR_SWAP_LOG", options.swapLog);
    if (!options.swapTimer.empty()) {
        AddToEnv(command, "LD_PRELOAD", options.swapTimer);
        AddToEnv(command, "ASAN_OPTIONS", "verify_asan_link_order=0");  // the timer comes before ASan's runtime
    }
    // These come last, so a test's values stand in front of those set above.
    for (const auto &entry : options.addEnv) AddToEnv(command, entry.first, entry.second);
    if (!game.Start(command)) return Fail("cannot start " + options.binary + ": " + game.Error());
    if (!window.Open(server.Display())) return Fail("cannot connect to " + server.Display());
    if (!window.Find(picture::kTitle, options.startup))
        return Fail(std::string("no window titled ") + picture::kTitle + " appeared");
    // The window and the frame have a full startup bound each, so a slow start may take twice that
    // time.
    if (!window.WaitFor(picture::LooksLikeFrame, options.startup, &first))
        return Fail("no frame of the game; colours seen: " + ColoursSeen(first));
    return true;
}

void GameSession::ToggleRecording()
{
    window.KeyDown(XK_Control_L);
    window.KeyTap(XK_F12);
    // Control is released here, or later keys would arrive as Control combinations.
    window.KeyUp(XK_Control_L);
}

std::string GameSession::Explain(const std::string &why) const
{
    return why + "\n--- the game's output ---\n" + game.Output();
}

ExitStatus GameSession::WaitForExit()
{
    // Set before the wait, so End stays silent even when the game outlives the bound.
    judged_ = true;
    return game.Wait(kExitBound);
}

std::string GameSession::Ended()
{
    const ExitStatus status = WaitForExit();
    if (!status.exited || status.code != 0) return Explain("the game " + status.Describe());
    // The output is searched even after status 0, because UndefinedBehaviorSanitizer by default
    // reports and lets the program run on.
    const std::string report = SanitizerReport(game.Output());
    if (!report.empty()) return Explain("a sanitizer reported: " + report);
    return "";
}

std::string GameSession::End()
{
    if (judged_) return "";
    if (!window.Id()) {  // no game to close: its start failed, and said why
        judged_ = true;
        game.Wait(Ms(0));
        return "";
    }
    // A game that has already gone is not asked to close but is still judged, so a crash during
    // the test shows up here.
    if (game.Running()) window.SendClose();
    return Ended();
}

// The log is read anew on each call and gives a total, so callers work with differences.
int GameSession::Turns() const { return static_cast<int>(ReadSwapLog(swapLog_).turns.size()); }

bool GameSession::WaitStill(int turns)
{
    if (swapLog_.empty()) return false;
    int frames = window.Frames(), from = Turns();
    return WaitUntil(
        [&] {
            const int now = Turns();
            // Say the count began at turn 100 and a present is seen at turn 130: with 60 turns
            // wanted, the wait now ends at turn 190 instead of 160.
            if (window.Frames() != frames) frames = window.Frames(), from = now;  // a present: count afresh
            return now - from >= turns;
        },
        kSettleBound);
}

bool GameSession::WaitTurns(int turns)
{
    if (swapLog_.empty()) return false;
    // Turns logged before the call do not count.
    const int from = Turns();
    return WaitUntil([&] { return Turns() - from >= turns; }, kSettleBound);
}

std::string GameSession::StaysStill(int turns)
{
    if (swapLog_.empty()) return "no log to count the loop's turns by";
    // Taken before the wait, so that presents during the turns show up in the difference.
    const int frames = window.Frames();
    // A loop that has stopped also presents nothing, so it is reported as a failure of its own and
    // not taken for stillness.
    if (!WaitTurns(turns)) return "the loop did not turn " + std::to_string(turns) + " times in a settle bound";
    const int presented = window.Frames() - frames;
    if (presented == 0) return "";
    return "in " + std::to_string(turns) + " turns of a still game the window saw " + std::to_string(presented) +
           " presents";
}

bool GameSession::Fail(const std::string &why)
{
    // The game's output is copied in at this moment; what it writes later is not in Error().
    error_ = Explain(why);
    return false;
}

}  // namespace support
