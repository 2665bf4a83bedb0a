// The soak's capture checks: whole files that the game wrote pass, and the
// same files cut short anywhere fail, as a half-written file would.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture_check.h"
#include "game_picture.h"
#include "scratch_dir.h"
#include "platform.h"
#include "raylib.h"
#include "soft.h"

namespace {

using Bytes = std::vector<char>;

Bytes Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const std::string &path, const Bytes &bytes, size_t size)
{
    // Only the first size bytes are written, over whatever an earlier round left under this name.
    // The temporary stream closes at the end of the statement, so the checks that follow read a
    // finished file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}

class SoakCaptures : public ::testing::Test {
protected:
    // A screenshot and a second of recording of a small scene, on the software back-end.
    void SetUp() override
    {
        ASSERT_TRUE(work_.Entered());
        // F12 alone in frame 1 takes the screenshot. Control goes down in frame 2 and stays down,
        // so F12 in frame 3 starts the recording and in frame 63 ends it: 60 frames, one second at
        // 60 FPS. Each press is released in the next frame so that the later one counts as a new
        // press.
        rl::soft::SetEventHook([](int frame) {
            if (frame == 1) rl::InputKey(KEY_F12, true);
            if (frame == 2) rl::InputKey(KEY_F12, false), rl::InputKey(KEY_LEFT_CONTROL, true);
            if (frame == 3 || frame == 63) rl::InputKey(KEY_F12, true);
            if (frame == 4 || frame == 64) rl::InputKey(KEY_F12, false);
            if (frame == 70) rl::InputCloseRequest();
        });
        InitWindow(support::picture::kWidth, support::picture::kHeight, "captures");
        SetTargetFPS(60);  // GIF frames follow play time, which the fake clock gets from pacing
        for (int frame = 0; !WindowShouldClose(); ++frame) {
            BeginDrawing();
            ClearBackground(Color{0, 0, 255, 255});
            DrawRectangle(frame * 10, 100, 50, 50, Color{255, 0, 0, 255});
            EndDrawing();
        }
        CloseWindow();
        // The script must not go on to drive a window that a later test opens.
        rl::soft::SetEventHook(nullptr);
    }

    support::ScratchWorkdir work_{"vossamir-soak-captures"};
};

TEST_F(SoakCaptures, WholeFilesPassAndCutFilesFail)
{
    struct File {
        const char *name;
        int frames;  // at least; 1 for the screenshot
    };
    for (const File file : {File{"screenshot000.png", 1}, File{"screenrec001.gif", 9}}) {
        SCOPED_TRACE(file.name);
        const support::CaptureCheck whole = support::CheckCapture(file.name);
        ASSERT_EQ(whole.error, "");
        EXPECT_EQ(whole.width, support::picture::kWidth);
        EXPECT_EQ(whole.height, support::picture::kHeight);
        EXPECT_GE(whole.frames, file.frames);

        const Bytes bytes = Read(file.name);
        // Nothing, a bare beginning, half, and all but the last byte: a 1000-byte file is cut to
        // 0, 10, 500 and 999.
        for (size_t size : {size_t{0}, size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
            const std::string cut = std::string("cut-") + file.name;
            Write(cut, bytes, size);
            const bool png = file.frames == 1;
            // The format's own check is called, because CheckCapture might turn the file down for
            // its "cut-" name and hide whether the cut was noticed.
            EXPECT_NE((png ? support::CheckPng(cut) : support::CheckGif(cut)).error, "") << size << " bytes";
        }
    }
}

TEST_F(SoakCaptures, OtherNamesAreNoCaptures)
{
    // The content is a whole screenshot, so the name alone must cause the error.
    Write(".capture-1-2-3.tmp", Read("screenshot000.png"), Read("screenshot000.png").size());
    EXPECT_NE(support::CheckCapture(".capture-1-2-3.tmp").error, "");
}

}  // namespace
