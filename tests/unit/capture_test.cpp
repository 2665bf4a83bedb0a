// Screenshot and recording contents, decoded with libpng and giflib and held
// against the pictures the software back-end presented; the capture keys.
#include "capture_support.h"

namespace {

using namespace capture;

using CapturePng = CaptureTest;
using CaptureGif = CaptureTest;
using CaptureKeys = CaptureTest;
using CaptureKeysRliteOnly = CaptureTest;
using CaptureNoHitchRliteOnly = CaptureTest;

// frames[i] is the presented frame that GIF frame i shows; swaps are the
// present times. Each GIF frame must be a later picture, one interval of play on.
void ExpectPresentedAnIntervalApart(const std::vector<int> &frames, const std::vector<int64_t> &swaps)
{
    for (size_t i = 1; i < frames.size(); ++i) {
        ASSERT_GT(frames[i], frames[i - 1]) << "frame " << i << " is no presented picture, or out of order";
        const int64_t gap = swaps[frames[i]] - swaps[frames[i - 1]];
        EXPECT_GE(gap, rl::kGifInterval - kPeriod) << i;
        EXPECT_LE(gap, rl::kGifInterval + kPeriod) << i;
    }
}

// F12 seen after frame 3 captures frame 4, the next one presented.
TEST_F(CapturePng, IsThePictureOfTheNextFramePixelForPixel)
{
    Script keys;
    keys.Screenshot(4);
    keys.Install();
    Window window;
    std::vector<std::vector<uint8_t>> presented;
    window.Frames(8, DrawScene, [&](int) { presented.push_back(rl::soft::Front()); });
    window.Close();

    ASSERT_EQ(Listing(), std::vector<std::string>{"screenshot000.png"});
    EXPECT_EQ(CaptureLines(), std::vector<std::string>{"INFO: CAPTURE: Screenshot saved: screenshot000.png"});
    Png png = ReadPng("screenshot000.png");
    ASSERT_TRUE(png.ok);
    EXPECT_TRUE(png.eightBitColour);
    ASSERT_EQ(png.width, kWidth);
    ASSERT_EQ(png.height, kHeight);
    EXPECT_NE(presented[3], presented[4]);
    ASSERT_TRUE(png.rgba == presented[4]) << "not the picture presented after the key";

    // The pattern itself, read where a flip, a mirror or a channel swap would move it.
    auto at = [&](int x, int y) {
        const uint8_t *p = &png.rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(25, 12), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(1210, 690), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(25, 700), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(at(1250, 12), (std::vector<int>{0, 0, 255, 255}));
}

// Three seconds of play: size, a frame per interval, each lasting one, and every
// composed frame is a picture the game presented, an interval apart.
TEST_F(CaptureGif, StreamsAFramePerIntervalOfThePresentedPictures)
{
    Script keys;
    keys.ToggleRecording(5);
    keys.ToggleRecording(5 + 180);
    keys.Install();
    Window window;
    std::map<uint64_t, int> frameOf;  // presented picture -> frame
    std::vector<uint8_t> firstRecorded;
    window.Frames(200, DrawScene, [&](int f) {
        frameOf.emplace(Hash(rl::soft::Front()), f);
        if (f == 5) firstRecorded = rl::soft::Front();
    });
    const std::vector<int64_t> swaps = rl::soft::SwapTimes();
    window.Close();

    ASSERT_EQ(Listing(), std::vector<std::string>{"screenrec000.gif"});
    EXPECT_EQ(CaptureLines(), (std::vector<std::string>{"INFO: CAPTURE: Recording started: screenrec000.gif",
                                                        "INFO: CAPTURE: Recording saved: screenrec000.gif"}));
    std::vector<int> frames;
    bool firstMatches = false;
    Gif gif = ReadGif("screenrec000.gif", [&](int i, const support::Image &shown, int) {
        const std::vector<uint8_t> &canvas = shown.rgba;
        if (i == 0) firstMatches = canvas == firstRecorded;
        auto it = frameOf.find(Hash(canvas));
        frames.push_back(it == frameOf.end() ? -1 : it->second);
    });
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, kWidth);
    EXPECT_EQ(gif.height, kHeight);
    EXPECT_TRUE(gif.loops);
    EXPECT_TRUE(firstMatches) << "the first frame is not the scene after the key";
    EXPECT_GE(frames.size(), GifFramesIn(3 * kSecond) - 1);
    EXPECT_LE(frames.size(), GifFramesIn(3 * kSecond) + 1);
    for (int delay : gif.delays) EXPECT_EQ(delay, rl::kGifDelay);
    for (int disposal : gif.disposals) EXPECT_EQ(disposal, support::kDisposeDoNot);
    ASSERT_EQ(frames[0], 5);
    ExpectPresentedAnIntervalApart(frames, swaps);
}

// The GIF follows play time, not the frame count: its frame rate at any
// frame rate, and without a target rate too.
TEST_F(CaptureGif, KeepsItsRateAtAnyFrameRate)
{
    for (int fps : {30, 60, 144, 0}) {
        SCOPED_TRACE(fps);
        Workdir own;
        const int frames = 3 * (fps ? fps : 50);
        Script keys;
        keys.ToggleRecording(1);
        keys.ToggleRecording(1 + frames);
        keys.Install();
        Window window;
        SetTargetFPS(fps);
        window.Frames(frames + 5, [fps](int f) {
            if (!fps) rl::soft::Advance(20000000);  // 50 frames a second, unpaced
            DrawScene(f);
        });
        window.Close();
        Gif gif = ReadGif("screenrec000.gif");
        ASSERT_TRUE(gif.ok) << gif.error;
        EXPECT_GE(gif.delays.size(), GifFramesIn(3 * kSecond) - 1);
        EXPECT_LE(gif.delays.size(), GifFramesIn(3 * kSecond) + 1);
    }
}

// A stall of the loop while recording: the frame shown through it lasts as
// long in the GIF, so its delays still add up to the time it covered.
TEST_F(CaptureGif, LastsTheTimeItCoveredThroughAStall)
{
    for (int64_t stall : {3 * rl::kGifInterval / 2, 55 * rl::kGifInterval / 10, 20 * rl::kGifInterval}) {
        SCOPED_TRACE(stall);
        Workdir own;
        Script keys;
        keys.ToggleRecording(1);
        keys.At(60, [stall] { rl::soft::Advance(stall); });
        keys.ToggleRecording(180);
        keys.Install();
        Window window;
        window.Frames(185);
        const std::vector<int64_t> swaps = rl::soft::SwapTimes();
        window.Close();
        const int64_t covered = swaps[180] - swaps[1];  // the first frame to the last one before the stop

        Gif gif = ReadGif("screenrec000.gif");
        ASSERT_TRUE(gif.ok) << gif.error;
        int64_t played = 0;
        for (int delay : gif.delays) played += delay * (kSecond / 100);
        EXPECT_GE(played, covered - rl::kGifInterval);
        EXPECT_LE(played, covered + rl::kGifInterval);
    }
}

// A frame with up to 256 colours is exact; past that every channel is within
// half a step of the fixed palette (8 levels of red and green, 4 of blue).
TEST_F(CaptureGif, PaletteIsExactUpTo256ColoursAndCloseBeyond)
{
    struct Case {
        int blocks;  // each its own colour, on the background's
        int tolerance[3];
    };
    for (Case c : {Case{255, {0, 0, 0}}, Case{256, {19, 19, 43}}}) {
        SCOPED_TRACE(c.blocks + 1);
        Workdir own;  // a fresh directory per case
        TheLog().lines.clear();
        auto draw = [&](int) {
            ClearBackground(kBlue);
            for (int i = 0; i < c.blocks; ++i) {
                Color colour{static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i / 2),
                             static_cast<unsigned char>(i * 7), 255};
                DrawRectangle(i % 32 * 40, i / 32 * 40, 40, 40, colour);
            }
        };
        Script keys;
        keys.ToggleRecording(1);
        keys.ToggleRecording(3);
        keys.Install();
        Window window;
        window.Frames(5, draw);
        const std::vector<uint8_t> scene = rl::soft::Front();
        window.Close();

        int worst[3] = {0, 0, 0};
        Gif gif = ReadGif("screenrec000.gif", [&](int i, const support::Image &shown, int) {
        const std::vector<uint8_t> &canvas = shown.rgba;
            if (i != 0) return;
            for (size_t p = 0; p < canvas.size(); p += 4) {
                for (int ch = 0; ch < 3; ++ch) worst[ch] = std::max(worst[ch], std::abs(canvas[p + ch] - scene[p + ch]));
            }
        });
        ASSERT_TRUE(gif.ok) << gif.error;
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_LE(worst[ch], c.tolerance[ch]) << "channel " << ch;
        }
    }
}

// What each key sequence captures. Ctrl+F12 starts and stops a recording; a
// recording still running at the end is kept when the window closes.
struct KeyCase {
    const char *name;
    std::function<void(Script &)> keys;
    std::vector<std::string> lines;  // the CAPTURE lines, in order
    std::vector<std::string> files;  // what is there after the close
};

void RunKeyCases(const std::vector<KeyCase> &cases)
{
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        Workdir own;
        TheLog().lines.clear();
        Script keys;
        c.keys(keys);
        keys.Install();
        Window window;
        window.Frames(60);
        window.Close();
        EXPECT_EQ(CaptureLines(), c.lines);
        EXPECT_EQ(Listing(), c.files);
    }
}

const std::string kShot0 = "INFO: CAPTURE: Screenshot saved: screenshot000.png";
const std::string kShot1 = "INFO: CAPTURE: Screenshot saved: screenshot001.png";
const std::string kStarted0 = "INFO: CAPTURE: Recording started: screenrec000.gif";
const std::string kSaved0 = "INFO: CAPTURE: Recording saved: screenrec000.gif";
const std::string kStarted1 = "INFO: CAPTURE: Recording started: screenrec001.gif";
const std::string kSaved1 = "INFO: CAPTURE: Recording saved: screenrec001.gif";

TEST_F(CaptureKeys, F12ShootsAndLeftControlF12Records)
{
    RunKeyCases({
        {"F12", [](Script &s) { s.Press(5, {KEY_F12}); }, {kShot0}, {"screenshot000.png"}},
        {"Left Control + F12, then again", [](Script &s) {
             s.Press(5, {KEY_LEFT_CONTROL, KEY_F12});
             s.Press(20, {KEY_LEFT_CONTROL, KEY_F12});
             s.Press(30, {KEY_F12});  // after the stop: a plain screenshot
         },
         {kStarted0, kSaved0, kShot1},
         {"screenrec000.gif", "screenshot001.png"}},
        {"Left Control held, F12 twice", [](Script &s) {
             s.Key(3, KEY_LEFT_CONTROL, true);
             s.Press(5, {KEY_F12});
             s.Press(20, {KEY_F12});
             s.Key(25, KEY_LEFT_CONTROL, false);
         },
         {kStarted0, kSaved0},
         {"screenrec000.gif"}},
        {"Right Control + F12", [](Script &s) { s.Press(5, {KEY_RIGHT_CONTROL, KEY_F12}); }, {kShot0},
         {"screenshot000.png"}},
        {"Left Control alone", [](Script &s) { s.Press(5, {KEY_LEFT_CONTROL}); }, {}, {}},
        {"F12 held for 40 frames", [](Script &s) { s.Press(5, {KEY_F12}, 40); }, {kShot0}, {"screenshot000.png"}},
        {"Left Control + F12 held for 40 frames", [](Script &s) { s.Press(5, {KEY_LEFT_CONTROL, KEY_F12}, 40); },
         {kStarted0, kSaved0},  // one start, and kept at the close
         {"screenrec000.gif"}},
        {"F12 twice", [](Script &s) {
             s.Press(5, {KEY_F12});
             s.Press(10, {KEY_F12});
         },
         {kShot0, kShot1},
         {"screenshot000.png", "screenshot001.png"}},
        {"F12 held, its repeats", [](Script &s) {  // a key already down is not pressed again
             s.Key(5, KEY_F12, true);
             s.Key(6, KEY_F12, true);
             s.Key(6, KEY_F12, true);
             s.Key(9, KEY_F12, false);
         },
         {kShot0},
         {"screenshot000.png"}},
        {"Left Control + F12 with Escape", [](Script &s) { s.Tap(5, {KEY_LEFT_CONTROL, KEY_F12, KEY_ESCAPE}); },
         {kStarted0, "WARNING: CAPTURE: Recording not saved: it ended before its first frame"},
         {}},
    });
}

// raylib 5.0 misses quick taps; here a press counts even when released within the frame.
TEST_F(CaptureKeysRliteOnly, QuickTapsWithinOneFrameCount)
{
    RunKeyCases({
        {"F12 tapped", [](Script &s) { s.Tap(5, {KEY_F12}); }, {kShot0}, {"screenshot000.png"}},
        {"F12 tapped in two frames", [](Script &s) {
             s.Tap(5, {KEY_F12});
             s.Tap(6, {KEY_F12});
         },
         {kShot0, kShot1},
         {"screenshot000.png", "screenshot001.png"}},
        {"Left Control + F12 tapped", [](Script &s) { s.Tap(5, {KEY_LEFT_CONTROL, KEY_F12}); }, {kStarted0, kSaved0},
         {"screenrec000.gif"}},
        {"Right Control + F12 tapped", [](Script &s) { s.Tap(5, {KEY_RIGHT_CONTROL, KEY_F12}); }, {kShot0},
         {"screenshot000.png"}},
        {"F12 tapped twice in one frame", [](Script &s) {
             s.Tap(5, {KEY_F12});
             s.Tap(5, {KEY_F12});
         },
         {kShot0, kShot1},
         {"screenshot000.png", "screenshot001.png"}},
        {"F12, then Left Control + F12, tapped in one frame", [](Script &s) {
             s.Tap(5, {KEY_F12});
             s.Tap(5, {KEY_LEFT_CONTROL, KEY_F12});
         },
         {kStarted0, kShot1, kSaved0},
         {"screenrec000.gif", "screenshot001.png"}},
        {"Left Control + F12, then F12, tapped in one frame", [](Script &s) {
             s.Tap(5, {KEY_LEFT_CONTROL, KEY_F12});
             s.Tap(5, {KEY_F12});
         },
         {kStarted0, kShot1, kSaved0},
         {"screenrec000.gif", "screenshot001.png"}},
        // Started, and stopped once its first frame is in; started again later.
        {"Left Control + F12 tapped twice in one frame, then pressed", [](Script &s) {
             s.Tap(5, {KEY_LEFT_CONTROL, KEY_F12});
             s.Tap(5, {KEY_LEFT_CONTROL, KEY_F12});
             s.ToggleRecording(10);
         },
         {kStarted0, kSaved0, kStarted1, kSaved1},
         {"screenrec000.gif", "screenrec001.gif"}},
    });
}

// The page's buttons ask the core for a capture: no key is pressed for them,
// and they are taken in order with the F12 presses of the same processing.
TEST_F(CaptureKeysRliteOnly, RequestsTakeTheirTurnAmongTheKeys)
{
    auto ask = [](Script &s, int frame, bool record) { s.At(frame, [record] { rl::InputCapture(record); }); };
    RunKeyCases({
        {"Record, Record", [&](Script &s) {
             ask(s, 5, true);
             ask(s, 20, true);
         },
         {kStarted0, kSaved0},
         {"screenrec000.gif"}},
        {"Screenshot with Left Control held", [&](Script &s) {
             s.Key(3, KEY_LEFT_CONTROL, true);
             ask(s, 5, false);
             s.Key(8, KEY_LEFT_CONTROL, false);
         },
         {kShot0},
         {"screenshot000.png"}},
        {"Record, then F12, in one frame", [&](Script &s) {
             ask(s, 5, true);
             s.Tap(5, {KEY_F12});
         },
         {kStarted0, kShot1, kSaved0},
         {"screenrec000.gif", "screenshot001.png"}},
        {"Record, then Left Control + F12, in one frame; Record", [&](Script &s) {
             ask(s, 5, true);
             s.Tap(5, {KEY_LEFT_CONTROL, KEY_F12});  // stopped once its first frame is in
             ask(s, 10, true);
         },
         {kStarted0, kSaved0, kStarted1, kSaved1},
         {"screenrec000.gif", "screenrec001.gif"}},
    });
}

// Record asked for with no key down: no frame sees Left Control or F12, and the recording runs.
TEST_F(CaptureKeysRliteOnly, RecordRequestPressesNoKey)
{
    Script keys;
    keys.At(5, [] { rl::InputCapture(true); });
    keys.At(30, [] { rl::InputCapture(true); });
    keys.Install();
    Window window;
    std::vector<int> sawKeys;
    window.Frames(40, [&](int f) {
        DrawScene(f);
        for (int k : {KEY_LEFT_CONTROL, KEY_F12}) {
            if (IsKeyDown(k) || IsKeyPressed(k)) sawKeys.push_back(f);
        }
    });
    window.Close();
    EXPECT_EQ(sawKeys, std::vector<int>{});
    EXPECT_EQ(CaptureLines(), (std::vector<std::string>{kStarted0, kSaved0}));
}

// Two screenshots asked for in one frame are two files of the picture the
// next frame presents.
TEST_F(CapturePng, TwoInOneFrameAreBothTheNextFramesPicture)
{
    Script keys;
    keys.Tap(4, {KEY_F12});
    keys.At(4, [] { rl::InputCapture(false); });
    keys.Install();
    Window window;
    std::vector<std::vector<uint8_t>> presented;
    window.Frames(8, DrawScene, [&](int) { presented.push_back(rl::soft::Front()); });
    window.Close();

    ASSERT_EQ(Listing(), (std::vector<std::string>{"screenshot000.png", "screenshot001.png"}));
    for (const char *name : {"screenshot000.png", "screenshot001.png"}) {
        Png png = ReadPng(name);
        ASSERT_TRUE(png.ok) << name;
        EXPECT_TRUE(png.rgba == presented[4]) << name << " is not the picture presented after the keys";
    }
}

// raylib 5.0 encodes on the main thread, and every tenth frame runs late. Here
// the main thread never waits for the disk: with every write held up, ten seconds
// of play still run at once, and the GIF keeps real time by showing the last
// frame again. A screenshot waits for a free buffer.
TEST_F(CaptureNoHitchRliteOnly, FramesNeverWaitForTheDisk)
{
    HoldWrites();
    Script keys;
    keys.ToggleRecording(1);
    keys.Screenshot(300);
    keys.ToggleRecording(602);
    keys.Install();
    Window window;
    window.keepUp = false;
    const auto start = std::chrono::steady_clock::now();
    window.Frames(600);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ReleaseWrites();
    rl::CaptureWaitIdle();
    window.Frames(4);  // the screenshot takes the first free buffer
    const std::vector<int64_t> turns = rl::soft::FrameTimes();
    window.Close();

    EXPECT_LT(seconds, 30.0) << "the frames waited for the held writes";
    for (size_t i = 1; i < turns.size(); ++i) ASSERT_EQ(turns[i] - turns[i - 1], kPeriod) << i;
    ASSERT_EQ(Listing(), (std::vector<std::string>{"screenrec000.gif", "screenshot001.png"}));
    Gif gif = ReadGif("screenrec000.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_GE(gif.delays.size(), GifFramesIn(10 * kSecond) - 1);
    EXPECT_LE(gif.delays.size(), GifFramesIn(10 * kSecond) + 2);
    for (int delay : gif.delays) EXPECT_EQ(delay, rl::kGifDelay);
}

// Three screenshots held up on the disk take every buffer of the pool, and
// then a recording starts. Its first frame waits for a free buffer, as a
// screenshot does, instead of repeating a frame that does not exist: the GIF
// is whole, opens with the scene of that frame and keeps real time from there.
// Stopped before that first frame, it stops once the frame is in; pressed once
// more before then, it runs on. Frames with no buffer to read into present on
// time, not early by the read back's lead.
TEST_F(CaptureNoHitchRliteOnly, RecordingStartedWithThePoolFullIsWhole)
{
    constexpr int kStart = 7, kRelease = 30;  // the writes are held until frame kRelease
    constexpr int64_t kCost = 3000000;
    // From the first frame, at the release, to the stop at frame 100.
    constexpr size_t kRecorded = GifFramesIn((100 - kRelease) * kPeriod);
    struct Case {
        const char *name;
        std::vector<int> presses;  // the frames whose processing sees Left Control + F12 after the start
        int frames;                // played in all
        size_t minFrames, maxFrames;
    };
    for (const Case &c : {Case{"stopped after the writes go on", {100}, 110, kRecorded, kRecorded + 2},
                          Case{"stopped while they are held", {20}, 40, 1, 1},
                          Case{"stopped and started again while they are held, then stopped", {20, 25, 100}, 110,
                               kRecorded, kRecorded + 2}}) {
        SCOPED_TRACE(c.name);
        Workdir own;
        TheLog().lines.clear();
        rl::soft::SetReadbackCost(kCost);
        HoldWrites();
        Script keys;
        for (int frame : {1, 3, 5}) keys.Screenshot(frame);
        keys.ToggleRecording(kStart);
        for (int frame : c.presses) keys.ToggleRecording(frame);
        keys.Install();
        Window window;
        window.keepUp = false;
        window.Frames(kRelease);
        ReleaseWrites();
        rl::CaptureWaitIdle();
        window.keepUp = true;
        std::map<uint64_t, int> frameOf;  // presented picture -> frame, from the release on
        window.Frames(c.frames - kRelease, DrawScene, [&](int f) { frameOf.emplace(Hash(rl::soft::Front()), f); });
        const std::vector<int64_t> swaps = rl::soft::SwapTimes();
        window.Close();

        const std::string shots[] = {"screenshot000.png", "screenshot001.png", "screenshot002.png"};
        ASSERT_EQ(Listing(), (std::vector<std::string>{"screenrec003.gif", shots[0], shots[1], shots[2]}));
        for (const std::string &line : CaptureLines()) EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
        std::vector<int> frames;
        Gif gif = ReadGif("screenrec003.gif", [&](int, const support::Image &shown, int) {
            const std::vector<uint8_t> &canvas = shown.rgba;
            auto it = frameOf.find(Hash(canvas));
            frames.push_back(it == frameOf.end() ? -1 : it->second);
        });
        ASSERT_TRUE(gif.ok) << gif.error;
        EXPECT_GE(frames.size(), c.minFrames);
        EXPECT_LE(frames.size(), c.maxFrames);
        for (int delay : gif.delays) EXPECT_EQ(delay, rl::kGifDelay);
        ASSERT_EQ(frames[0], kRelease) << "not the scene of the first frame with a free buffer";
        for (size_t i = 0; i < swaps.size(); ++i) {
            const bool unannounced = i == 1 || i == 3 || i == 5 || i == kRelease;  // screenshots, the first frame
            const int64_t late = swaps[i] - swaps[0] - static_cast<int64_t>(i) * kPeriod;
            // A frame due for the GIF starts early before its keys are seen;
            // stopped by them, it reads nothing back and presents that much early.
            const bool stopping = i > static_cast<size_t>(kRelease) &&
                                  std::count(c.presses.begin(), c.presses.end(), static_cast<int>(i)) > 0;
            if (stopping && late == -kCost) continue;
            ASSERT_EQ(late, unannounced ? kCost : 0) << "frame " << i;
        }
        ExpectPresentedAnIntervalApart(frames, swaps);
    }
}

constexpr int64_t kReadbackCost = 6000000;

// Three seconds of recording, frames 1 to 181, each read back costing 6 ms.
void ScriptCostlyRecording(Script &keys)
{
    rl::soft::SetReadbackCost(kReadbackCost);
    keys.ToggleRecording(1);
    keys.ToggleRecording(181);
    keys.Install();
}

// That recording's GIF: whole, and three seconds long.
void ExpectThreeSecondGif(const Gif &gif)
{
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_GE(gif.delays.size(), GifFramesIn(3 * kSecond) - 1);
    EXPECT_LE(gif.delays.size(), GifFramesIn(3 * kSecond) + 1);
}

// Reading the picture back costs time before the present. A GIF frame is
// known ahead, so its frame starts that much sooner and still presents on
// time; only the first, before the cost is known, comes late.
TEST_F(CaptureNoHitchRliteOnly, GifFramesPresentOnTimeDespiteTheReadBack)
{
    Script keys;
    ScriptCostlyRecording(keys);
    Window window;
    window.Frames(190);
    const std::vector<int64_t> swaps = rl::soft::SwapTimes();
    window.Close();

    ASSERT_EQ(swaps.size(), 190u);
    EXPECT_EQ(swaps[1] - swaps[0], kPeriod + kReadbackCost) << "the first GIF frame cannot know the cost";
    for (size_t i = 3; i < swaps.size(); ++i) ASSERT_EQ(swaps[i] - swaps[i - 1], kPeriod) << "frame " << i;
    ExpectThreeSecondGif(ReadGif("screenrec000.gif"));
}

// A still picture's GIF frames need no read back, so no frame starts early for
// one: every loop turn keeps the period, and the picture is read back once.
TEST_F(CaptureNoHitchRliteOnly, StillPictureRecordsWithoutEarlyFrames)
{
    Script keys;
    ScriptCostlyRecording(keys);
    Window window;
    const int reads = rl::soft::PixelReads();
    window.Frames(190, [](int) { DrawScene(0); });
    const std::vector<int64_t> turns = rl::soft::FrameTimes();
    const int readBack = rl::soft::PixelReads() - reads;
    window.Close();

    ASSERT_GE(turns.size(), 190u);
    for (size_t i = 3; i < turns.size(); ++i) ASSERT_EQ(turns[i] - turns[i - 1], kPeriod) << "turn " << i;
    EXPECT_EQ(readBack, 1);
    const Gif gif = ReadGif("screenrec000.gif");
    ExpectThreeSecondGif(gif);
    for (int delay : gif.delays) EXPECT_EQ(delay, rl::kGifDelay);
}

}  // namespace
