// Captures that cannot be written: a read-only directory, a full disk (an
// injected write failure, and a small tmpfs where mounting is allowed). Each
// gives a WARNING with the reason, leaves no file behind, and the game goes on.
#include <sys/statvfs.h>

#include "capture_support.h"

namespace {

using namespace capture;

const std::string kNoSpace = strerror(ENOSPC);

// Run with the O_TMPFILE path and with the named temporary; neither may leave
// anything behind.
class CaptureFailure : public CaptureTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        rl::captureTestHooks.noTmpfile = GetParam();
    }
    // Runs `frames` frames and checks that the game kept going at its pace.
    void Play(Window &window, int frames, const std::function<void(int)> &draw = DrawScene)
    {
        window.Frames(frames, draw);
        EXPECT_EQ(window.frame, frames) << "the game stopped";
        EXPECT_FALSE(WindowShouldClose());
        const std::vector<int64_t> &turns = rl::soft::FrameTimes();
        for (size_t i = 1; i < turns.size(); ++i) ASSERT_EQ(turns[i] - turns[i - 1], kPeriod) << i;
    }
};

// As root a chmod stops nothing, so a read-only tmpfs stands in; otherwise a
// directory without write permission.
TEST_P(CaptureFailure, UnwritableDirectoryWarnsAndLeavesNothing)
{
    std::string reason;
    if (geteuid() == 0) {
        if (!dir.EnterTmpfs("ro", MS_RDONLY, "size=64k")) GTEST_SKIP() << "cannot mount a read-only tmpfs here";
        reason = strerror(EROFS);
    } else {
        ASSERT_EQ(mkdir("ro", 0555), 0);
        ASSERT_EQ(chdir("ro"), 0);
        if (access(".", W_OK) == 0) GTEST_SKIP() << "permissions do not stop this user";
        reason = strerror(EACCES);
    }
    Script keys;
    keys.Screenshot(5);
    keys.ToggleRecording(10);
    keys.At(15, [] { rl::CaptureWaitIdle(); });  // the failed start has been seen
    keys.ToggleRecording(20);                    // so this is a start again, not a stop
    keys.Install();
    Window window;
    Play(window, 40);
    window.Close();

    EXPECT_EQ(CaptureLines(), (std::vector<std::string>{"WARNING: CAPTURE: Screenshot not saved: " + reason,
                                                        "WARNING: CAPTURE: Recording not started: " + reason,
                                                        "WARNING: CAPTURE: Recording not started: " + reason}));
    EXPECT_TRUE(Listing().empty());
    if (geteuid() != 0) {
        EXPECT_EQ(chmod(".", 0755), 0);  // so that the directory can go
    }
}

// Writes fail with ENOSPC from a chosen moment; afterwards writes work again.
struct WriteFailureCase {
    const char *name;
    std::function<void(Script &)> keys;
    std::vector<std::string> lines;
    std::vector<std::string> files;
};

void SetBudget(Script &keys, int frame, long budget)
{
    keys.At(frame, [budget] {
        rl::CaptureWaitIdle();  // everything before this moment is written
        writeBudget = budget;
    });
}

const std::string kStarted0 = "INFO: CAPTURE: Recording started: screenrec000.gif";
const std::string kSaved0 = "INFO: CAPTURE: Recording saved: screenrec000.gif";
const std::string kShot0 = "INFO: CAPTURE: Screenshot saved: screenshot000.png";
const std::string kStopped = "WARNING: CAPTURE: Recording stopped, a frame could not be written: " + kNoSpace;

TEST_P(CaptureFailure, WriteFailureWarnsLeavesNothingAndFreesTheNumber)
{
    const WriteFailureCase cases[] = {
        {"screenshot on a full disk",
         [](Script &s) {
             SetBudget(s, 1, 0);
             s.Screenshot(5);
             SetBudget(s, 15, LONG_MAX);
             s.Screenshot(20);
         },
         {"WARNING: CAPTURE: Screenshot not saved: " + kNoSpace, kShot0},
         {"screenshot000.png"}},
        {"screenshot cut short",
         [](Script &s) {
             SetBudget(s, 1, 100);
             s.Screenshot(5);
             SetBudget(s, 15, LONG_MAX);
             s.Screenshot(20);
         },
         {"WARNING: CAPTURE: Screenshot not saved: " + kNoSpace, kShot0},
         {"screenshot000.png"}},
        {"recording at its first frame",
         [](Script &s) {
             SetBudget(s, 1, 0);
             s.ToggleRecording(5);
             SetBudget(s, 15, LONG_MAX);
             s.ToggleRecording(20);  // a fresh start: the failed one has stopped
             s.ToggleRecording(40);
         },
         {kStarted0, kStopped, kStarted0, kSaved0},
         {"screenrec000.gif"}},
        {"recording partway",
         [](Script &s) {
             s.ToggleRecording(5);
             SetBudget(s, 40, 0);
             SetBudget(s, 60, LONG_MAX);
             s.ToggleRecording(70);
             s.ToggleRecording(90);
         },
         {kStarted0, kStopped, kStarted0, kSaved0},
         {"screenrec000.gif"}},
        {"recording at its end",
         [](Script &s) {
             s.ToggleRecording(5);
             SetBudget(s, 40, 0);
             s.ToggleRecording(40);  // in the same processing: only the end fails
             SetBudget(s, 50, LONG_MAX);
             s.Screenshot(60);
         },
         {kStarted0, "WARNING: CAPTURE: Recording not saved: " + kNoSpace, kShot0},
         {"screenshot000.png"}},
    };
    rl::captureTestHooks.write = BudgetedWrite;
    for (const WriteFailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        Workdir own;
        TheLog().lines.clear();
        writeBudget = LONG_MAX;
        Script keys;
        c.keys(keys);
        keys.Install();
        Window window;
        Play(window, 100);
        window.Close();

        EXPECT_EQ(CaptureLines(), c.lines);
        EXPECT_EQ(Listing(), c.files);
        for (const std::string &name : c.files) {
            EXPECT_TRUE(Decodes(name)) << name;
        }
    }
}

// Small blocks in many colours, new every frame: costly to encode.
void DrawNoise(int frame, int blocks)
{
    ClearBackground(kBlue);
    uint32_t s = 12345u + 7919u * static_cast<uint32_t>(frame);
    auto next = [&s] { return (s = s * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < blocks; ++i) {
        const int x = static_cast<int>(next() % kWidth), y = static_cast<int>(next() % kHeight);
        const uint32_t c = next();
        DrawRectangle(x, y, 8, 8, Color{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
    }
}

uint64_t FreeBytes()
{
    struct statvfs st;
    return statvfs(".", &st) == 0 ? static_cast<uint64_t>(st.f_bavail) * st.f_frsize : 0;
}

// A real full disk: a tmpfs too small for the captures of a busy scene. The
// screenshot (about 110 KB) does not fit at all, the recording (about 25 KB a
// frame) stops partway. The space is all there again afterwards, and a small
// capture still fits.
TEST_P(CaptureFailure, SmallTmpfsFillsUp)
{
    if (!dir.EnterTmpfs("small", 0, "size=96k")) GTEST_SKIP() << "cannot mount a tmpfs here";
    const uint64_t free = FreeBytes();
    int blocks = 4000;
    auto draw = [&blocks](int f) { blocks ? DrawNoise(f, blocks) : DrawScene(f); };
    Script keys;
    keys.Screenshot(5);
    keys.At(8, [&blocks] { blocks = 1000; });
    keys.ToggleRecording(10);
    keys.At(80, [&blocks] {
        rl::CaptureWaitIdle();
        blocks = 0;  // from here on, the plain scene
    });
    keys.Screenshot(85);
    keys.Install();
    Window window;
    Play(window, 100, draw);
    window.Close();

    EXPECT_EQ(CaptureLines(), (std::vector<std::string>{"WARNING: CAPTURE: Screenshot not saved: " + kNoSpace,
                                                        kStarted0, kStopped, kShot0}));
    EXPECT_EQ(Listing(), std::vector<std::string>{"screenshot000.png"});
    ASSERT_EQ(unlink("screenshot000.png"), 0);
    EXPECT_EQ(FreeBytes(), free) << "space is still taken by something unlinked or left open";
}

// A process that must end at once (its display is gone) removes what it was
// still writing; a nameless file goes with the process by itself.
TEST_P(CaptureFailure, AbruptEndLeavesNoTemporary)
{
    Script keys;
    keys.ToggleRecording(2);
    keys.Screenshot(10);
    keys.Install();
    Window window;
    window.Frames(30);
    rl::CaptureWaitIdle();
    EXPECT_EQ(Listing().size(), GetParam() ? 2u : 1u) << "the recording's temporary and the screenshot";
    rl::CaptureAbandon();
    EXPECT_EQ(Listing(), std::vector<std::string>{"screenshot001.png"});  // 000 went to the recording
}

using CaptureExitDeathTest = CaptureTest;

// A FATAL message ends the process with status 1 even while the worker is busy
// with a recording: exit() must not tear the capture state down under it, and
// the recording's hidden temporary (where files cannot be nameless) goes too.
TEST_F(CaptureExitDeathTest, FatalWhileRecordingExitsWithStatusOne)
{
    // Forked as the process is, with no worker yet, so the child works in this test's directory.
    EXPECT_EXIT(
        {
            SetTraceLogCallback(nullptr);
            rl::captureTestHooks.noTmpfile = true;
            Script keys;
            keys.ToggleRecording(1);
            keys.Install();
            Window window;
            window.keepUp = false;
            window.Frames(30);
            TraceLog(LOG_FATAL, "TEST: giving up");
        },
        ::testing::ExitedWithCode(1), "");  // the log goes to stdout
    EXPECT_EQ(Listing(), std::vector<std::string>{}) << "an unfinished recording left behind";
}

INSTANTIATE_TEST_SUITE_P(TempFile, CaptureFailure, ::testing::Values(false, true),
                         [](const auto &p) { return p.param ? "NamedTemporary" : "Unnamed"; });

}  // namespace
