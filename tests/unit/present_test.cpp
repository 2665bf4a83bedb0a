// Presenting only when the picture changes, through the real game on the
// software back-end: which frames present, and captures of a still picture.
#include <set>
#include <vector>

#include "capture_support.h"
#include "draw.h"
#include "game_support.h"

namespace {

constexpr int kRun = 20;
constexpr int kAt = 5;  // the frame whose event processing reports the case's events

// The frames of a run that presented, and the game's batch at the end.
struct Presents {
    std::vector<int> frames;
    rl::Batch last, current;
};

Presents RunGame(int frames, const std::function<void(int frame)> &events)
{
    Presents p;
    int seen = 0;
    play::Run(frames, [&](int frame) {
        if (rl::soft::FramesPresented() > seen) p.frames.push_back(frame);
        seen = rl::soft::FramesPresented();
        if (events) events(frame);
    });
    p.last = rl::soft::LastBatch();
    p.current = rl::CurrentBatch();
    return p;
}

struct PresentCase {
    const char *name;
    std::function<void()> events;  // reported after frame kAt, and during any wait that follows
    std::vector<int> presented;
};

using PresentRliteOnly = capture::CaptureTest;

// A still game presents its first frame and nothing more; only a change of
// the picture, lost window contents or a screenshot present again.
TEST_F(PresentRliteOnly, OnlyFramesThatChangeOrAreLostOrCapturedPresent)
{
    int waits = 0;
    const PresentCase cases[] = {
        {"still", [] {}, {1}},
        {"target hit: the blocks move, then the score", [] { play::Click(660, 310); }, {1, 6, 7}},
        {"trap hit: the trap moves, then the target, drawn before the hit", [] { play::Tap(410, 410); }, {1, 6, 7}},
        {"click on the ground", [] { play::Tap(100, 650); }, {1}},
        {"cursor moved", [] { rl::InputCursorPos(660, 310); }, {1}},
        {"exposed", [] { rl::InputContentsLost(); }, {1, 6}},
        {"restored from iconified", [&] { rl::InputIconified(++waits < 3); }, {1, 6}},
        {"screenshot", [] { rl::InputKey(KEY_F12, true), rl::InputKey(KEY_F12, false); }, {1, 6}},
    };
    for (const PresentCase &c : cases) {
        SCOPED_TRACE(c.name);
        play::Reset();
        waits = 0;
        const Presents p = RunGame(kRun, [&](int frame) {
            if (frame == kAt) c.events();
        });
        EXPECT_EQ(p.frames, c.presented);
        EXPECT_TRUE(p.last == p.current) << "the window does not show the game's picture";
        EXPECT_EQ(rl::soft::FrameTimes().size(), static_cast<size_t>(kRun)) << "the loop did not turn every frame";
    }
}

// After a swap the back buffer is undefined; a screenshot of a still picture
// draws it again, so the file holds exactly what the window shows.
TEST_F(PresentRliteOnly, ScreenshotWhileStillIsExact)
{
    std::vector<uint8_t> shown;
    const Presents p = RunGame(60, [&](int frame) {
        if (frame == 50) rl::InputKey(KEY_F12, true), rl::InputKey(KEY_F12, false);
        if (frame == 51) shown = rl::soft::Front();
    });
    rl::CaptureWaitIdle();
    EXPECT_EQ(p.frames, (std::vector<int>{1, 51}));
    ASSERT_EQ(capture::Listing(), std::vector<std::string>{"screenshot000.png"});
    const support::Png png = support::ReadPng("screenshot000.png");
    ASSERT_TRUE(png.ok);
    EXPECT_TRUE(png.rgba == shown) << "the screenshot is not the picture on screen";
}

// Two seconds of recording, a hit in the middle: a GIF frame per interval,
// each lasting one, showing the picture that was on screen; frames of an unchanged
// picture read nothing back, and recording presents nothing of its own.
TEST_F(PresentRliteOnly, RecordingWhileStillDecodesToThePicturesAtRealSpeed)
{
    constexpr int kStart = 5, kClick = 65, kStop = 125;
    std::vector<uint64_t> pictures;  // the picture on screen after each frame, in order of first showing
    const Presents p = RunGame(kStop + 5, [&](int frame) {
        const uint64_t now = capture::Hash(rl::soft::Front());
        if (pictures.empty() || pictures.back() != now) pictures.push_back(now);
        if (frame == kStart || frame == kStop) {
            rl::InputKey(KEY_LEFT_CONTROL, true);
            rl::InputKey(KEY_F12, true), rl::InputKey(KEY_F12, false);
            rl::InputKey(KEY_LEFT_CONTROL, false);
        }
        if (frame == kClick) play::Click(660, 310);
    });
    const int reads = rl::soft::PixelReads();
    rl::CaptureWaitIdle();
    EXPECT_EQ(p.frames, (std::vector<int>{1, kClick + 1, kClick + 2}));
    ASSERT_EQ(pictures.size(), 3u) << "still, the hit frame, the score";
    EXPECT_LE(reads, 3) << "GIF frames of an unchanged picture were read back";

    ASSERT_EQ(capture::Listing(), std::vector<std::string>{"screenrec000.gif"});
    std::vector<int> shown;  // for each GIF frame, which of `pictures` it decodes to
    const support::Gif gif = support::ReadGif("screenrec000.gif", [&](int, const support::Image &picture, int) {
        const std::vector<uint8_t> &canvas = picture.rgba;
        const uint64_t h = capture::Hash(canvas);
        int which = -1;
        for (size_t i = 0; i < pictures.size(); ++i) which = pictures[i] == h ? static_cast<int>(i) : which;
        shown.push_back(which);
    });
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_GE(shown.size(), capture::GifFramesIn(2 * capture::kSecond) - 1);
    EXPECT_LE(shown.size(), capture::GifFramesIn(2 * capture::kSecond) + 1);
    for (int delay : gif.delays) EXPECT_EQ(delay, rl::kGifDelay);
    const size_t before = std::count(shown.begin(), shown.end(), 0);
    EXPECT_GE(before, capture::GifFramesIn(capture::kSecond) - 1) << "one second before the hit";
    EXPECT_LE(before, capture::GifFramesIn(capture::kSecond) + 1) << "one second before the hit";
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "out of order";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), -1), 0) << "a GIF frame shows no picture the window showed";
    EXPECT_EQ(shown.back(), 2) << "the last GIF frame does not show the score";
}

}  // namespace
