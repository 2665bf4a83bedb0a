// Capture file names: one counter for both kinds from 0, never over anything
// that exists, never through a symlink; and a recording kept when the window
// closes. raylib 5.0 overwrites, skips numbers and drops the recording.
#include "capture_support.h"
#include "game_support.h"

namespace {

using namespace capture;

struct Existing {
    const char *name;
    enum Kind { File, Dir, Link, Dangling } kind;
};

struct NamingCase {
    const char *name;
    std::vector<Existing> existing;
    const char *keys;                // S: F12, R: Left Control + F12; ten frames apart
    std::vector<std::string> saved;  // in the order the log names them
};

const char *kOld = "from an earlier run";
const char *kTarget = "target.txt";  // what a symlink points at
const char *kVictim = "victim.txt";  // what a dangling symlink points at

void Make(const Existing &e)
{
    switch (e.kind) {
    case Existing::File: WriteText(e.name, kOld); break;
    case Existing::Dir: ASSERT_EQ(mkdir(e.name, 0755), 0); break;
    case Existing::Link:
        WriteText(kTarget, kOld);
        ASSERT_EQ(symlink(kTarget, e.name), 0);
        break;
    case Existing::Dangling: ASSERT_EQ(symlink(kVictim, e.name), 0); break;
    }
}

void ExpectUntouched(const Existing &e)
{
    SCOPED_TRACE(e.name);
    struct stat st;
    ASSERT_EQ(lstat(e.name, &st), 0);
    char link[64] = {};
    switch (e.kind) {
    case Existing::File:
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadText(e.name), kOld);
        break;
    case Existing::Dir:
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_TRUE(Listing(e.name).empty());
        break;
    case Existing::Link:
    case Existing::Dangling:
        ASSERT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_GT(readlink(e.name, link, sizeof link - 1), 0);
        EXPECT_STREQ(link, e.kind == Existing::Link ? kTarget : kVictim);
        if (e.kind == Existing::Link) {
            EXPECT_EQ(ReadText(kTarget), kOld);
        }
        break;
    }
}

std::vector<std::string> SavedNames()
{
    std::vector<std::string> names;
    for (const auto &line : CaptureLines()) {
        auto at = line.find("saved: ");
        if (at != std::string::npos) names.push_back(line.substr(at + 7));
    }
    return names;
}

// Run with the O_TMPFILE path and with the named temporary that older
// filesystems need; both must leave exactly the same files.
class CaptureNamingRliteOnly : public CaptureTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CaptureNamingRliteOnly, WhatExistsDecidesWhatIsWritten)
{
    const NamingCase cases[] = {
        {"nothing", {}, "S", {"screenshot000.png"}},
        {"000 exists", {{"screenshot000.png", Existing::File}}, "S", {"screenshot001.png"}},
        {"000 and 001 exist",
         {{"screenshot000.png", Existing::File}, {"screenshot001.png", Existing::File}},
         "S",
         {"screenshot002.png"}},
        {"a symlink at 000", {{"screenshot000.png", Existing::Link}}, "S", {"screenshot001.png"}},
        {"a dangling symlink at 000", {{"screenshot000.png", Existing::Dangling}}, "S", {"screenshot001.png"}},
        {"a directory at 000", {{"screenshot000.png", Existing::Dir}}, "S", {"screenshot001.png"}},
        {"only 001 exists", {{"screenshot001.png", Existing::File}}, "SS", {"screenshot000.png", "screenshot002.png"}},
        {"mixed kinds share the counter",
         {},
         "SRSRS",
         {"screenshot000.png", "screenshot002.png", "screenrec001.gif", "screenshot003.png"}},
        // Saving the first recording must not send the counter back to its
        // number: the second would then take 001, beside the screenshot's 001.
        {"the counter never goes back",
         {},
         "RSRR",
         {"screenshot001.png", "screenrec000.gif", "screenrec002.gif"}},
        {"a recording moves past an existing one", {{"screenrec000.gif", Existing::File}}, "RR", {"screenrec001.gif"}},
        {"a symlink at the recording's name", {{"screenrec000.gif", Existing::Dangling}}, "RR", {"screenrec001.gif"}},
        {"the other kind's name is no obstacle", {{"screenrec000.gif", Existing::File}}, "S", {"screenshot000.png"}},
    };
    rl::captureTestHooks.noTmpfile = GetParam();
    for (const NamingCase &c : cases) {
        SCOPED_TRACE(c.name);
        Workdir own;
        TheLog().lines.clear();
        std::vector<std::string> expected = c.saved;
        for (const Existing &e : c.existing) {
            Make(e);
            expected.push_back(e.name);
            if (e.kind == Existing::Link) expected.push_back(kTarget);
        }
        Script keys;
        for (int i = 0; c.keys[i]; ++i) {
            if (c.keys[i] == 'S') keys.Screenshot(5 + 10 * i);
            if (c.keys[i] == 'R') keys.ToggleRecording(5 + 10 * i);
        }
        keys.Install();
        Window window;
        window.Frames(10 + 10 * static_cast<int>(strlen(c.keys)));
        window.Close();

        EXPECT_EQ(SavedNames(), c.saved);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Listing(), expected) << "a file too many is a temporary left behind";
        for (const Existing &e : c.existing) ExpectUntouched(e);
        for (const std::string &name : c.saved) {
            EXPECT_TRUE(Decodes(name)) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TempFile, CaptureNamingRliteOnly, ::testing::Values(false, true),
                         [](const auto &p) { return p.param ? "NamedTemporary" : "Unnamed"; });

using CaptureNamedTemporaryRliteOnly = CaptureTest;

// Without O_TMPFILE a capture is written under a hidden name first. Whatever
// is at that name already is passed over: never followed, never cut short,
// never removed; the captures take another name and are saved as ever.
TEST_F(CaptureNamedTemporaryRliteOnly, WhatIsAtItsNameStaysUntouched)
{
    const char *kTemp = ".capture-test.tmp";
    rl::captureTestHooks.noTmpfile = true;
    rl::captureTestHooks.tempName = kTemp;
    for (Existing::Kind kind : {Existing::File, Existing::Link, Existing::Dangling}) {
        const Existing there{kTemp, kind};
        SCOPED_TRACE(kind);
        Workdir own;
        TheLog().lines.clear();
        Make(there);
        Script keys;
        keys.Screenshot(5);
        keys.ToggleRecording(15);
        keys.ToggleRecording(25);
        keys.Install();
        Window window;
        window.Frames(30);
        window.Close();

        const std::vector<std::string> saved = {"screenshot000.png", "screenrec001.gif"};
        EXPECT_EQ(SavedNames(), saved);
        std::vector<std::string> expected = saved;
        expected.push_back(kTemp);
        if (kind == Existing::Link) expected.push_back(kTarget);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Listing(), expected);
        ExpectUntouched(there);
        for (const std::string &name : saved) EXPECT_TRUE(Decodes(name)) << name;
    }
}

using CaptureNamingTakenRliteOnly = CaptureTest;

// A recording keeps the number it took at its start, unless that name was
// taken meanwhile; then it gets the next free number of the shared counter.
TEST_F(CaptureNamingTakenRliteOnly, RecordingWhoseNameWasTakenMeanwhile)
{
    Script keys;
    keys.ToggleRecording(5);
    keys.At(10, [] {
        rl::CaptureWaitIdle();  // the start is logged, its number taken
        WriteText("screenrec000.gif", kOld);
    });
    keys.Screenshot(15);
    keys.ToggleRecording(25);
    keys.Install();
    Window window;
    window.Frames(30);
    window.Close();

    EXPECT_EQ(CaptureLines(), (std::vector<std::string>{"INFO: CAPTURE: Recording started: screenrec000.gif",
                                                        "INFO: CAPTURE: Screenshot saved: screenshot001.png",
                                                        "INFO: CAPTURE: Recording saved: screenrec002.gif"}));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"screenrec000.gif", "screenrec002.gif", "screenshot001.png"}));
    EXPECT_EQ(ReadText("screenrec000.gif"), kOld);
    EXPECT_TRUE(ReadGif("screenrec002.gif").ok);
}

using CaptureNaming = CaptureTest;

// Captures go where the process was when the window opened, whatever it does later.
TEST_F(CaptureNaming, DirectoryIsTheOneAtWindowOpen)
{
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    Script keys;
    keys.At(3, [] { ASSERT_EQ(chdir("elsewhere"), 0); });
    keys.Screenshot(5);
    keys.Install();
    Window window;
    window.Frames(10);
    window.Close();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"elsewhere", "screenshot000.png"}));
    EXPECT_TRUE(Listing("elsewhere").empty());
}

// ---- Kept at close ------------------------------------------------------------

using CaptureKeptAtCloseRliteOnly = CaptureTest;

// Started at frame 10, the window closed at frame 70 by each way there is: the
// GIF is complete, with its second of play.
TEST_F(CaptureKeptAtCloseRliteOnly, RecordingRunningAtCloseIsFinishedAndKept)
{
    struct Case {
        const char *name;
        std::function<void()> close;  // nullptr: the test's own loop calls CloseWindow
    };
    const Case cases[] = {
        {"Escape in the game", [] { rl::InputKey(KEY_ESCAPE, true); }},
        {"close button in the game", [] { rl::InputCloseRequest(); }},
        {"CloseWindow", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workdir own;
        TheLog().lines.clear();
        Script keys;
        keys.ToggleRecording(10);
        if (c.close) keys.At(70, c.close);
        keys.Install();
        if (c.close) {
            play::Reset();
            EXPECT_EQ(vossamir_main(), 0);
        } else {
            Window window;
            window.Frames(70);
        }
        rl::soft::SetEventHook(nullptr);

        ASSERT_EQ(Listing(), std::vector<std::string>{"screenrec000.gif"});
        Gif gif = ReadGif("screenrec000.gif");
        ASSERT_TRUE(gif.ok) << gif.error;
        EXPECT_GE(gif.delays.size(), GifFramesIn(kSecond) - 1);
        EXPECT_LE(gif.delays.size(), GifFramesIn(kSecond) + 1);
        for (int delay : gif.delays) EXPECT_EQ(delay, rl::kGifDelay);
        EXPECT_TRUE(Logged("INFO: CAPTURE: Recording saved: screenrec000.gif"));
        // Saved before the window went, not on the way out of the process.
        auto &lines = TheLog().lines;
        auto saved = std::find(lines.begin(), lines.end(), "INFO: CAPTURE: Recording saved: screenrec000.gif");
        auto closed = std::find(lines.begin(), lines.end(), "INFO: DISPLAY: Window closed");
        EXPECT_LT(saved, closed);
    }
}

}  // namespace
