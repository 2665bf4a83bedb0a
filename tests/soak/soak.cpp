// The soak: the real game for a long time under a private Xvfb, driven by a
// seeded random stream of XTest input, and watched from outside. It checks
// the exit status, memory after warm-up against the end, frame pacing, every
// capture file, and the game's rules as read from the window's pixels.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "capture_check.h"
#include "game_picture.h"
#include "game_rules.h"
#include "game_session.h"
#include "scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using support::Ms;

struct Options {
    std::string game = VOSSAMIR_SOAK_GAME;
    std::string preload = VOSSAMIR_SOAK_PRELOAD;  // the bench's swap timer, empty for none
    std::string results;                          // a Markdown file whose last run the figures replace
    double seconds = 600;
    double minFps = 0;                            // pacing below this is a fault; 0 only reports it
    double maxMedianMs = 0;                       // a median interval above this is a fault; 0 only reports it
    uint32_t seed = 1;
};

//------------------------------------------------------------------------------------
// Figures
//------------------------------------------------------------------------------------
struct Pacing {
    int frames = 0;
    double fps = NAN, p50 = NAN, p99 = NAN, max = NAN;
    int over25 = 0, over25Recording = 0, over25Screenshot = 0;  // the last two: where they fell
};

// When captures ran, on CLOCK_MONOTONIC as the swap log is: recordings from
// start to stop, screenshots as the half second after the key.
struct Span {
    long long from, to;
};

long long NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

struct Figures {
    std::string status;
    std::string load;  // the machine's load average when the run ended
    long rssWarm = 0, rssEnd = 0, rssPeak = 0;  // KiB
    Pacing pacing;
    int steps = 0, clicks = 0, blockClicks = 0, hits = 0, resets = 0, topScore = 0;
    int screenshots = 0, recordings = 0, files = 0, gifFrames = 0;
    int grabs = 0;
    std::vector<std::string> faults;
    int faultCount = 0;
    std::vector<Span> recordingSpans, screenshotSpans;
};

void Fault(Figures &f, const std::string &what)
{
    if (++f.faultCount <= 20) f.faults.push_back(what);
}

double Elapsed(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

long RssKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value) return value;
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// The loop's turns that the game logged beside the preload library's swaps
// (from the first swap after the window was mapped; the swaps themselves
// where it logged none), leaving out the first second of start-up, with the figures
// the bench computes for them: the bench's own figures.py works them out. The
// game presents only when its picture changes, so its swaps are not its turns.
Pacing ReadPacing(const std::string &path, const Figures &f)
{
    support::Command command{VOSSAMIR_PYTHON, {VOSSAMIR_BENCH_DIR "/figures.py", "soak", path}, {}, {}, {}};
    auto add = [&](const char *option, const std::vector<Span> &spans) {
        for (const Span &s : spans) {
            command.args.push_back(option);
            command.args.push_back(std::to_string(s.from) + ":" + std::to_string(s.to));
        }
    };
    add("--recording", f.recordingSpans);
    add("--screenshot", f.screenshotSpans);
    Pacing p;
    support::Process figures;
    if (!figures.Start(command)) return p;
    const support::ExitStatus status = figures.Wait(Ms(60000));
    if (!status.exited || status.code != 0) {
        fprintf(stderr, "soak: figures.py %s\n%s", status.Describe().c_str(), figures.Output().c_str());
        return p;
    }
    std::istringstream lines(figures.Output());
    std::string name, value;
    while (lines >> name >> value) {
        const double v = strtod(value.c_str(), nullptr);
        if (name == "frames") p.frames = static_cast<int>(v);
        else if (name == "fps") p.fps = v;
        else if (name == "p50") p.p50 = v;
        else if (name == "p99") p.p99 = v;
        else if (name == "max") p.max = v;
        else if (name == "over25") p.over25 = static_cast<int>(v);
        else if (name == "over25_recording") p.over25Recording = static_cast<int>(v);
        else if (name == "over25_screenshot") p.over25Screenshot = static_cast<int>(v);
    }
    return p;
}

//------------------------------------------------------------------------------------
// The checks on what the window shows
//------------------------------------------------------------------------------------
struct Click {
    bool sent = false;
    int x = 0, y = 0;
};

std::string Where(const support::picture::Screen &s)
{
    char text[160];
    snprintf(text, sizeof text, "score %d, target %s (%d, %d), trap %s (%d, %d)", s.score,
             s.target.state == support::picture::Block::kWhole ? "at" : "unseen", s.target.x, s.target.y,
             s.trap.state == support::picture::Block::kWhole ? "at" : "unseen", s.trap.x, s.trap.y);
    return text;
}

// What the judge of the rules knows of a screen: a place for each block that shows whole.
support::rules::Board BoardOf(const support::picture::Screen &s)
{
    using support::picture::Block;
    support::rules::Board b{s.score, {}, {s.trap.x, s.trap.y}};
    if (s.target.state == Block::kWhole) b.target = support::picture::Place{s.target.x, s.target.y};
    return b;
}

// `before` was read after the previous step; at most one click lies between.
void CheckStep(Figures &f, const support::picture::Screen &before, const support::picture::Screen &after, const Click &click)
{
    using support::picture::Block;
    const std::string change = " (" + Where(before) + " -> " + Where(after) + ")";
    if (after.trap.state != Block::kWhole) Fault(f, "the trap is not wholly inside the window" + change);
    if (after.target.state == Block::kCut) Fault(f, "the target is not wholly inside the window" + change);
    if (after.score < 0) Fault(f, "the score cannot be read" + change);
    if (before.score < 0 || after.score < 0 || before.trap.state != Block::kWhole || after.trap.state != Block::kWhole)
        return;

    if (after.score == before.score + 1) ++f.hits;
    if (after.score == 0 && before.score != 0) ++f.resets;
    f.topScore = std::max(f.topScore, after.score);
    std::optional<support::rules::Press> press;
    if (click.sent) press = support::rules::Press{click.x, click.y};
    const std::string broken = support::rules::Judge(BoardOf(before), press, BoardOf(after));
    if (!broken.empty()) Fault(f, broken);
}

//------------------------------------------------------------------------------------
// The input stream
//------------------------------------------------------------------------------------
class Soak {
public:
    Soak(const Options &o, support::GameSession &s, Figures &f)
        : o_(o), s_(s), w_(s.window), p_(s.game), f_(f), rng_(o.seed)
    {
    }
    void Run();

private:
    double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
    void Capture();
    Click Act();
    Click ClickAt(int x, int y);
    bool Block(const support::picture::Block &b, int *x, int *y);
    support::picture::Screen Look();
    void Settle();

    const Options &o_;
    support::GameSession &s_;
    support::Window &w_;
    support::Process &p_;
    Figures &f_;
    std::mt19937 rng_;
    bool recording_ = false;
    support::picture::Screen seen_{};
};

support::picture::Screen Soak::Look()
{
    const support::Image img = w_.Grab();
    ++f_.grabs;
    if (img.width != support::picture::kWidth || img.height != support::picture::kHeight) {
        Fault(f_, "the window could not be read");
        return seen_;
    }
    return support::picture::ReadScreen(img);
}

// Waits until the step's effect is on screen. Once the server has handled our
// input (XSync), the game sees it at the end of the frame it is in; a hit
// moves the blocks in the next frame and shows the score in the one after.
// A still game presents nothing, so each round exposes the window to make it
// present; a third round is margin.
void Soak::Settle()
{
    XSync(w_.XDisplay(), False);
    if (!w_.Settle(Ms(3000), 3)) Fault(f_, "the game ran no frame for 3 s");
}

// F12 for a screenshot, or Left Control + F12 to start or stop a recording.
void Soak::Capture()
{
    if (recording_ || Int(0, 9) < 4) {
        s_.ToggleRecording();
        if (recording_) {
            ++f_.recordings;
            f_.recordingSpans.back().to = NowNs();
        } else {
            f_.recordingSpans.push_back({NowNs(), LLONG_MAX});
        }
        recording_ = !recording_;
    } else {
        f_.screenshotSpans.push_back({NowNs(), NowNs() + 500000000LL});
        w_.KeyTap(XK_F12);
        ++f_.screenshots;
    }
}

Click Soak::ClickAt(int x, int y)
{
    ++f_.clicks;
    if (Int(0, 1)) {
        w_.QuickClick(x, y);
    } else {
        w_.MoveTo(x, y);
        w_.ButtonDown();
        w_.Settle(Ms(2000), Int(1, 4));  // held across frames
        w_.ButtonUp();
    }
    return {true, x, y};
}

// A random point of a block that shows whole, anywhere in its 50 x 50.
bool Soak::Block(const support::picture::Block &b, int *x, int *y)
{
    if (b.state != support::picture::Block::kWhole) return false;
    const int last = support::picture::kBlockSize - 1;
    *x = b.x + Int(0, last), *y = b.y + Int(0, last);
    return true;
}

Click Soak::Act()
{
    const int w = support::picture::kWidth, h = support::picture::kHeight;
    const int pick = Int(0, 99);
    int x = Int(0, w - 1), y = Int(0, h - 1);
    if (pick < 25) {
        w_.MoveTo(x, y);
    } else if (pick < 33) {
        const support::Box g = w_.Geometry();  // somewhere on the screen around the window
        w_.MoveToRoot(Int(0, 1) ? Int(0, std::max(0, g.left - 1)) : g.right + 1 + Int(0, 100), Int(0, g.bottom + 100));
    } else if (pick < 50) {
        return ClickAt(x, y);
    } else if (Block(pick < 85 ? seen_.target : seen_.trap, &x, &y)) {
        ++f_.blockClicks;
        return ClickAt(x, y);
    }
    return {};
}

void Soak::Run()
{
    const Clock::time_point start = Clock::now();
    const double warm = std::min(60.0, o_.seconds / 3);
    double nextCapture = Uniform(1, 3);
    seen_ = Look();
    while (Elapsed(start) < o_.seconds && p_.Running()) {
        Click click;
        if (Elapsed(start) >= nextCapture) {
            Capture();
            nextCapture = Elapsed(start) + Uniform(2, 5);
        } else {
            click = Act();
        }
        Settle();
        const support::picture::Screen now = Look();
        CheckStep(f_, seen_, now, click);
        seen_ = now;
        ++f_.steps;
        // Read like the end is read: with no recording running, and once one has
        // run, so that what captures take once is on both sides.
        if (f_.rssWarm == 0 && Elapsed(start) >= warm && !recording_ && f_.recordings > 0) f_.rssWarm = RssKiB(p_.Pid());
        f_.rssPeak = std::max(f_.rssPeak, RssKiB(p_.Pid()));
    }
    if (f_.rssWarm == 0) f_.rssWarm = RssKiB(p_.Pid());  // no recording ended in time: compare from here
    if (recording_) {  // stop it, so that the end's memory is read with no capture running
        Capture();
        p_.WaitForOutput("Recording saved", Ms(20000));
        w_.Settle(Ms(5000));
    }
    f_.rssEnd = RssKiB(p_.Pid());
}

//------------------------------------------------------------------------------------
// Files and the report
//------------------------------------------------------------------------------------
void CheckFiles(Figures &f, const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    if (!d) return Fault(f, "cannot read " + dir);
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const support::CaptureCheck c = support::CheckCapture(dir + "/" + name);
        if (!c.error.empty()) Fault(f, c.error);
        ++f.files;
        if (name.rfind("screenrec", 0) == 0) f.gifFrames += c.frames;
    }
    closedir(d);
    if (f.files != f.screenshots + f.recordings)
        Fault(f, std::to_string(f.files) + " capture files for " + std::to_string(f.screenshots) + " screenshots and " +
                     std::to_string(f.recordings) + " recordings");
}

std::string Report(const Figures &f)
{
    char text[4096];
    const Pacing &p = f.pacing;
    snprintf(text, sizeof text,
             "| figure | value |\n|---|---|\n"
             "| exit | %s |\n"
             "| RSS after warm-up / at the end / peak | %.1f / %.1f / %.1f MiB (growth %+.2f MiB, limit 2) |\n"
             "| loop turns, turns per s (after the first second) | %d, %.2f |\n"
             "| turn interval p50 / p99 / max | %.2f / %.2f / %.2f ms |\n"
             "| intervals over 25 ms (while recording, after a screenshot, other) | %d (%d, %d, %d) |\n"
             "| steps, grabs read | %d, %d |\n"
             "| clicks (on blocks) | %d (%d) |\n"
             "| score rises, resets, top score | %d, %d, %d |\n"
             "| screenshots, recordings, files decoded, GIF frames | %d, %d, %d, %d |\n"
             "| load average (1, 5, 15 min) at the end | %s |\n"
             "| rule breaks | %d |\n",
             f.status.c_str(), f.rssWarm / 1024.0, f.rssEnd / 1024.0, f.rssPeak / 1024.0,
             (f.rssEnd - f.rssWarm) / 1024.0, p.frames, p.fps, p.p50, p.p99, p.max, p.over25,
             p.over25Recording, p.over25Screenshot, p.over25 - p.over25Recording - p.over25Screenshot, f.steps, f.grabs,
             f.clicks, f.blockClicks, f.hits, f.resets, f.topScore, f.screenshots, f.recordings, f.files, f.gifFrames,
             f.load.c_str(), f.faultCount);
    std::string report = text;
    for (const std::string &fault : f.faults) report += "- " + fault + "\n";
    return report;
}

bool Parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--seconds") o.seconds = atof(value.c_str());
        else if (key == "--seed") o.seed = static_cast<uint32_t>(strtoul(value.c_str(), nullptr, 10));
        else if (key == "--game") o.game = value;
        else if (key == "--preload") o.preload = value;
        else if (key == "--results") o.results = value;
        else if (key == "--min-fps") o.minFps = atof(value.c_str());
        else if (key == "--max-median-ms") o.maxMedianMs = atof(value.c_str());
        else return false;
    }
    return argc % 2 == 1 && o.seconds > 0;
}

// The run in place of the last one in the file (the history is in git),
// written by the bench's results.py, as the bench's runs are.
bool WriteResults(const std::string &path, const std::string &run, const std::string &work)
{
    const std::string section = work + "/run.md";
    std::ofstream(section) << run;
    const support::Command command{VOSSAMIR_PYTHON, {VOSSAMIR_BENCH_DIR "/results.py", path, "## Soak, ", section}, {}, {}, {}};
    support::Process writer;
    if (!writer.Start(command)) return false;
    const support::ExitStatus status = writer.Wait(Ms(30000));
    if (!status.exited || status.code != 0) fprintf(stderr, "%s", writer.Output().c_str());
    return status.exited && status.code == 0;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + ", " + b + ", " + c;
}

std::string Absolute(const std::string &path)
{
    char *full = realpath(path.c_str(), nullptr);
    const std::string result = full ? full : path;
    free(full);
    return result;
}


}  // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!Parse(argc, argv, o)) {
        fprintf(stderr, "usage: %s [--seconds N] [--seed N] [--game PATH] [--preload PATH] [--results FILE] [--min-fps N] [--max-median-ms N]\n", argv[0]);
        return 2;
    }
    o.game = Absolute(o.game);  // the game runs in its own working directory
    if (!o.preload.empty()) o.preload = Absolute(o.preload);
    support::ScratchDir scratch("vossamir-soak");
    const std::string work = scratch.Path(), captures = work + "/captures";
    if (work.empty() || mkdir(captures.c_str(), 0755) != 0) return perror("soak: work directory"), 1;
    printf("soak: %s for %.0f s, seed %u, in %s\n", o.game.c_str(), o.seconds, o.seed, work.c_str());
    fflush(stdout);

    support::GameSession session;
    support::GameSession::Options so;
    so.binary = o.game;
    so.server.screen = "1600x900x24";  // room around the window for the pointer to leave it
    so.server.logPath = work + "/xvfb.log";
    so.workDir = captures;
    so.swapTimer = o.preload;
    so.swapLog = work + "/swaps.txt";
    // A sanitised game keeps freed blocks in quarantine, which would read as growth.
    so.addEnv.push_back({"ASAN_OPTIONS", "quarantine_size_mb=0"});
    if (!session.Start(so)) return fprintf(stderr, "soak: %s\n", session.Error().c_str()), 1;
    support::Process &game = session.game;
    support::Window &window = session.window;
    Figures f;

    Soak(o, session, f).Run();
    window.SendClose();
    const support::ExitStatus status = game.Wait(Ms(60000));
    window.Close();
    f.status = status.Describe();
    if (!status.exited || status.code != 0) Fault(f, "the game ended with " + status.Describe());
    for (const char *bad : {"ERROR:", "FATAL:", "WARNING:", "runtime error", "AddressSanitizer"})
        if (game.Output().find(bad) != std::string::npos) Fault(f, std::string("the log holds ") + bad);
    if (f.rssEnd - f.rssWarm > 2048) Fault(f, "RSS grew by more than 2 MiB after warm-up");
    CheckFiles(f, captures);
    if (!o.preload.empty()) f.pacing = ReadPacing(work + "/swaps.txt", f);
    if (o.minFps > 0 && !(f.pacing.fps >= o.minFps)) Fault(f, "frame pacing not held: " + std::to_string(f.pacing.fps) + " fps");
    // Stalls on a busy machine leave the median on the period; a pace taken
    // from the end of each frame's work moves every interval.
    if (o.maxMedianMs > 0 && !(f.pacing.p50 <= o.maxMedianMs))
        Fault(f, "frame pacing not held: median interval " + std::to_string(f.pacing.p50) + " ms");
    f.load = LoadAverage();
    session.server.Stop();

    const std::string report = Report(f);
    printf("%s", report.c_str());
    bool written = true;
    if (!o.results.empty()) {
        char date[32];
        const time_t t = time(nullptr);
        strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", gmtime(&t));
        std::ostringstream run;
        run << "## Soak, " << date << "\n\n`vossamir_soak --seconds " << o.seconds << " --seed " << o.seed << "` on "
            << o.game << " (what `make soak` runs)\n\n"
            << report;
        written = WriteResults(o.results, run.str(), work);
        if (!written) fprintf(stderr, "soak: cannot write %s\n", o.results.c_str());
    }
    std::ofstream(work + "/game.log") << game.Output();
    if (f.faultCount > 0) {
        scratch.Keep();
        printf("soak: %d faults; the game's log and captures are kept in %s\n", f.faultCount, work.c_str());
    }
    printf("soak: %s\n", f.faultCount == 0 ? "passed" : "FAILED");
    return f.faultCount == 0 && written ? 0 : 1;
}
