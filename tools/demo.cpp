// `make demo`: plays a short scripted game on the real binary under a private
// Xvfb, so that the game can be seen from a machine without a display. It
// records the whole run (Left Control + F12), scores a few hits on the blue
// block, takes a screenshot (F12), hits the red block once, stops the
// recording and quits with Escape; then it prints the paths of the captures.
// Usage: vossamir_demo GAME OUTDIR
#include <X11/keysym.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game_picture.h"
#include "game_session.h"

namespace fs = std::filesystem;
using namespace support;

namespace {

constexpr int kTargetHits = 3;
constexpr Ms kShowFor{333};  // twenty frames of play; a still game presents none, so this is time

bool IsCapture(const fs::path &p)
{
    const std::string name = p.filename().string();
    return (name.rfind("screenshot", 0) == 0 && p.extension() == ".png") ||
           (name.rfind("screenrec", 0) == 0 && p.extension() == ".gif");
}

std::set<fs::path> Captures(const fs::path &dir)
{
    std::set<fs::path> found;
    for (const auto &entry : fs::directory_iterator(dir))
        if (IsCapture(entry.path())) found.insert(entry.path());
    return found;
}

class Demo {
public:
    Demo(std::string game, fs::path dir) : game_(std::move(game)), dir_(std::move(dir)) {}

    bool Run();
    const std::string &Error() const { return error_; }

private:
    bool Start();
    bool Hit(Rgb colour);
    bool Key(unsigned long keysym, bool withControl, const char *capturePrefix);
    bool Quit();
    bool Fail(const std::string &why)
    {
        error_ = session_.Explain(why);
        return false;
    }

    std::string game_;
    fs::path dir_;
    GameSession session_;
    Window &window_ = session_.window;
    std::vector<bool> zero_;  // the score's ink at 0
    std::string error_;
};

bool Demo::Run()
{
    if (!Start()) return false;
    if (!Key(XK_F12, true, nullptr)) return false;  // the recording runs from here on

    // A trap hit by chance (the cursor in the red block's new place) sets the
    // score back; the screenshot should show a score, so play on until it does.
    int hits = 0;
    Image now;
    while (hits < kTargetHits || picture::ValueInk(now) == zero_) {
        if (hits == 3 * kTargetHits) return Fail("the score stays at 0 after " + std::to_string(hits) + " hits");
        if (!Hit(picture::kTarget)) return false;
        ++hits;
        now = window_.Grab();
    }
    if (!Key(XK_F12, false, "screenshot")) return false;
    if (!Hit(picture::kTrap)) return false;
    if (!Key(XK_F12, true, "screenrec")) return false;
    return Quit();
}

bool Demo::Start()
{
    GameSession::Options options;
    options.binary = game_;
    options.workDir = dir_.string();
    if (!session_.Start(options)) {
        error_ = session_.Error();
        return false;
    }
    zero_ = picture::ValueInk(session_.first);
    return true;
}

// What a hit changes: the score, or where the blocks stand.
struct Answer {
    std::vector<bool> ink;
    std::optional<Box> blue, red;
    explicit Answer(const Image &f) : ink(picture::ValueInk(f)), blue(Bounds(f, picture::kTarget)), red(Bounds(f, picture::kTrap)) {}
    bool operator!=(const Answer &o) const { return ink != o.ink || blue != o.blue || red != o.red; }
};

// Clicks a visible pixel of the block and waits until the window shows the
// hit. A red pixel in the blue block's hit window would score on the blue
// block first, so the red one is clicked only where the blue one is far.
bool Demo::Hit(Rgb colour)
{
    for (int tries = 0; tries < 10; ++tries) {
        const Image before = window_.Grab();
        const auto pixel = PixelOf(before, colour);
        const auto blue = Bounds(before, picture::kTarget);
        if (!pixel || !blue) return Fail("a block is not in view");
        const int x = pixel->first, y = pixel->second;
        const int reach = picture::kHitReach, last = picture::kBlockSize - 1;  // the block may be partly covered
        const bool nearBlue = x >= blue->right - last - reach && x <= blue->left + reach &&
                              y >= blue->bottom - last - reach && y <= blue->top + reach;
        const bool shuffle = colour == picture::kTrap && nearBlue;
        const auto at = shuffle ? PixelOf(before, picture::kTarget) : pixel;
        const Answer was(before);

        window_.Click(at->first, at->second);
        if (!window_.WaitFor([&](const Image &f) { return Answer(f) != was; }, kSettleBound))
            return Fail("a click on a block changed nothing");
        std::this_thread::sleep_for(kShowFor);  // let the recording show it for a moment
        if (!shuffle) return true;
    }
    return Fail("the blocks stayed too close to click the red one alone");
}

// A key press, with Left Control held around it when asked; when it makes a
// capture, waits until the file is in place.
bool Demo::Key(unsigned long keysym, bool withControl, const char *capturePrefix)
{
    const std::set<fs::path> before = Captures(dir_);
    if (withControl) window_.KeyDown(XK_Control_L);
    window_.KeyTap(keysym);
    if (withControl) window_.KeyUp(XK_Control_L);
    std::this_thread::sleep_for(kShowFor);
    if (!capturePrefix) return true;

    auto appeared = [&] {
        for (const fs::path &p : Captures(dir_))
            if (!before.count(p) && p.filename().string().rfind(capturePrefix, 0) == 0) return true;
        return false;
    };
    if (WaitUntil(appeared, kSaveBound, 50)) return true;
    return Fail(std::string("no ") + capturePrefix + " file appeared in " + dir_.string());
}

bool Demo::Quit()
{
    window_.KeyTap(XK_Escape);
    error_ = session_.Ended();
    return error_.empty();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: vossamir_demo GAME OUTDIR\n");
        return 2;
    }
    const fs::path dir = argv[2];
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        fprintf(stderr, "vossamir_demo: %s: %s\n", dir.c_str(), error.message().c_str());
        return 1;
    }
    for (const fs::path &old : Captures(dir)) fs::remove(old);  // the last demo's files

    Demo demo(fs::absolute(argv[1]).string(), fs::absolute(dir));  // the game runs in dir
    if (!demo.Run()) {
        fprintf(stderr, "vossamir_demo: %s", demo.Error().c_str());
        return 1;
    }
    for (const fs::path &p : Captures(dir)) printf("%s\n", p.c_str());
    return 0;
}
