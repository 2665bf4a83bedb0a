// The game's start under test, written once: its environment, its server,
// its window and its first frame.
#include "game_session.h"

#include <X11/keysym.h>
#include <unistd.h>

#include <cstdlib>

#include "game_picture.h"

namespace support {

Command GameCommand(const std::string &binary, const std::string &display)
{
    Command c;
    c.path = binary;
    if (display.empty()) {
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
            if (access(driver, R_OK) != 0) continue;
            c.env.emplace_back("LD_PRELOAD", driver);
            const char *asan = getenv("ASAN_OPTIONS");
            c.env.emplace_back("ASAN_OPTIONS",
                               std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0");
            break;
        }
    }
#endif
    return c;
}

void AddToEnv(Command &command, const std::string &key, const std::string &value, char separator)
{
    for (auto &entry : command.env) {
        if (entry.first != key) continue;
        entry.second = value + separator + entry.second;
        return;
    }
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
    Command command = GameCommand(options.binary, server.Display());
    command.workDir = options.workDir;
    if (!options.swapTimer.empty()) {
        AddToEnv(command, "LD_PRELOAD", options.swapTimer);
        AddToEnv(command, "VOSSAMIR_SWAP_LOG", options.swapLog);
        AddToEnv(command, "ASAN_OPTIONS", "verify_asan_link_order=0");  // the timer comes before ASan's runtime
    }
    for (const auto &entry : options.addEnv) AddToEnv(command, entry.first, entry.second);
    if (!game.Start(command)) return Fail("cannot start " + options.binary + ": " + game.Error());
    if (!window.Open(server.Display())) return Fail("cannot connect to " + server.Display());
    if (!window.Find(picture::kTitle, options.startup))
        return Fail(std::string("no window titled ") + picture::kTitle + " appeared");
    if (!window.WaitFor(picture::LooksLikeFrame, options.startup, &first))
        return Fail("no frame of the game; colours seen: " + ColoursSeen(first));
    return true;
}

void GameSession::ToggleRecording()
{
    window.KeyDown(XK_Control_L);
    window.KeyTap(XK_F12);
    window.KeyUp(XK_Control_L);
}

std::string GameSession::Explain(const std::string &why) const
{
    return why + "\n--- the game's output ---\n" + game.Output();
}

bool GameSession::Fail(const std::string &why)
{
    error_ = Explain(why);
    return false;
}

}  // namespace support
