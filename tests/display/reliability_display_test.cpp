// The real game under its own Xvfb, ended from outside: SIGTERM, SIGINT and
// SIGHUP while recording end it like the close button (status 0, the GIF kept
// and whole, the signal named in the log), and an X server that dies under it
// ends it at once with an ERROR, leaving no unfinished capture behind, also
// where files cannot be nameless.
#include <unistd.h>

#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture_check.h"
#include "game_session.h"
#include "scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using support::Ms;

// Xvfb, the game in a fresh directory, and its window showing a frame.
class Running : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        support::GameSession::Options options;
        options.binary = VOSSAMIR_GAME;
        options.workDir = dir.Path();
        options.swapLog = logs / "turns.txt";  // rlite logs its loop's turns there
        Configure(options);
        ASSERT_TRUE(session.Start(options)) << session.Error();
    }
    virtual void Configure(support::GameSession::Options &) {}

    void StartRecording()
    {
        session.ToggleRecording();
        ASSERT_TRUE(game.WaitForOutput("Recording started", support::kSaveBound)) << game.Output();
        // 0.7 s of play: a few GIF frames, which come by play time.
        ASSERT_TRUE(session.WaitTurns(support::kTurnsPerSecond * 7 / 10)) << "the game's loop did not turn";
        ASSERT_TRUE(window.Settle(support::kSettleBound)) << "the game stopped running";
    }

    void TearDown() override { EXPECT_EQ(session.End(), ""); }

    support::ScratchDir dir{"vossamir-reliability"};
    support::ScratchDir logs{"vossamir-reliability-turns"};  // beside the captures, not among them
    support::GameSession session;
    support::XServer &server = session.server;
    support::Process &game = session.game;
    support::Window &window = session.window;
};

class SignalWhileRecordingRliteOnly : public Running, public ::testing::WithParamInterface<int> {};

TEST_P(SignalWhileRecordingRliteOnly, EndsWithStatusZeroAndKeepsTheGif)
{
    StartRecording();
    game.Signal(GetParam());
    EXPECT_EQ(session.Ended(), "");
    const std::string name = GetParam() == SIGHUP ? "SIGHUP" : GetParam() == SIGINT ? "SIGINT" : "SIGTERM";
    EXPECT_NE(game.Output().find("INFO: DISPLAY: " + name + " received, closing the window"), std::string::npos)
        << game.Output();
    EXPECT_NE(game.Output().find("Recording saved: screenrec000.gif"), std::string::npos) << game.Output();
    EXPECT_EQ(dir.Listing(), std::vector<std::string>{"screenrec000.gif"});
    const support::CaptureCheck gif = support::CheckCapture(dir.Path() + "/screenrec000.gif");
    EXPECT_EQ(gif.error, "");
    EXPECT_GE(gif.frames, 2);
}

INSTANTIATE_TEST_SUITE_P(TermIntAndHup, SignalWhileRecordingRliteOnly, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

struct Lost {
    const char *name;
    bool recording;
    bool namedTemporary;  // on a file system without nameless files (NFS, exFAT)
};
void PrintTo(const Lost &lost, std::ostream *os) { *os << lost.name; }

class DisplayLostRliteOnly : public Running, public ::testing::WithParamInterface<Lost> {
protected:
    void Configure(support::GameSession::Options &options) override
    {
        if (!GetParam().namedTemporary) return;
        options.addEnv.emplace_back("LD_PRELOAD", VOSSAMIR_NO_TMPFILE);
        options.addEnv.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");  // it comes before ASan's runtime
    }
};

// The recording's file while it is written: a hidden temporary name, or none.
std::vector<std::string> Unfinished(const support::ScratchDir &dir)
{
    std::vector<std::string> hidden;
    for (const std::string &name : dir.Listing()) {
        if (name.rfind(".capture-", 0) == 0) hidden.push_back(name);
    }
    return hidden;
}

// Ended within a bounded wait, with the message and a non-zero status, and
// nothing left in the directory: no half-written recording, no temporary file.
TEST_P(DisplayLostRliteOnly, TheGameEndsByItself)
{
    if (GetParam().recording) {
        StartRecording();
        // Else the case would not be the one it names.
        ASSERT_EQ(Unfinished(dir).size(), GetParam().namedTemporary ? 1u : 0u) << "being written";
    }
    window.Close();  // our own connection would end this test with the server
    const Clock::time_point killed = Clock::now();
    server.Kill();
    const support::ExitStatus status = session.WaitForExit();
    const double seconds = std::chrono::duration<double>(Clock::now() - killed).count();
    RecordProperty("seconds_to_exit", std::to_string(seconds));
    EXPECT_FALSE(status.timedOut) << "still running " << seconds << " s after the X server died";
    EXPECT_LT(seconds, 3.0);  // it takes tens of milliseconds; the margin is for a loaded machine
    EXPECT_TRUE(status.exited && status.code != 0) << status.Describe();
    EXPECT_NE(game.Output().find("ERROR: DISPLAY: Lost the connection to the X server"), std::string::npos)
        << game.Output();
    EXPECT_EQ(support::SanitizerReport(game.Output()), "") << game.Output();
    EXPECT_EQ(dir.Listing(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayLostRliteOnly,
                         ::testing::Values(Lost{"Idle", false, false}, Lost{"WhileRecording", true, false},
                                           Lost{"WhileRecordingNamedTemporary", true, true}),
                         [](const ::testing::TestParamInfo<Lost> &p) { return p.param.name; });

}  // namespace
