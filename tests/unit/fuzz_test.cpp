// Event streams against the real game and the core's input queries: seeded
// random streams, a table of edge streams, and the fuzzer's stored cases.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_fuzz.h"
#include "scratch_dir.h"
#include "raylib.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The same seed gives the same bytes, so a failure can be replayed from its seed alone. The length
// is drawn first, from 0 to maxSize inclusive, so an empty stream can come up; each byte is then
// the low eight bits of one generator output.
Bytes RandomStream(uint32_t seed, size_t maxSize)
{
    std::mt19937 rng(seed);
    Bytes bytes(std::uniform_int_distribution<size_t>(0, maxSize)(rng));
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

// Quiet, and in a fresh working directory, since captures are written there.
class Fuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTraceLogLevel(LOG_WARNING);
        // A fatal failure here makes gtest skip the test body, so no stream runs, and no capture
        // is written, outside the scratch directory.
        ASSERT_TRUE(work_.Entered());
    }
    void TearDown() override
    {
        // The log level is global to the process, so it is put back for whatever tests run next in
        // the same binary.
        SetTraceLogLevel(LOG_INFO);
    }

private:
    support::ScratchWorkdir work_{"vossamir-fuzz"};
};

TEST_F(Fuzz, SeededStreamsKeepTheGameRules)
{
    int presses = 0, hits = 0;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        const Bytes bytes = RandomStream(seed, 3000);
        const fuzz::Result r = fuzz::RunGame(bytes.data(), bytes.size());
        // Stops at the first bad seed; the message names it, and RandomStream(seed, 3000) rebuilds
        // the stream.
        ASSERT_EQ(r.failure, "") << "seed " << seed;
        presses += r.presses;
        hits += r.hits;
    }
    // The streams must reach the rules, not only the window's edges.
    EXPECT_GT(presses, 1000);
    // Sums over 100 streams, so the bounds ask for an average above 10 presses and 3 hits per
    // stream.
    EXPECT_GT(hits, 300);
}

TEST_F(Fuzz, SeededStreamsMatchEveryInputQuery)
{
    // This range shares no seed with the game test above, so the two tests do not repeat each
    // other's streams.
    for (uint32_t seed = 1001; seed <= 1100; ++seed) {
        const Bytes bytes = RandomStream(seed, 3000);
        const fuzz::Result r = fuzz::RunCore(bytes.data(), bytes.size());
        ASSERT_EQ(r.failure, "") << "seed " << seed;
    }
}

// Streams written out by hand, so that each edge comes up whatever the seeds do.
struct EdgeCase {
    const char *name;
    Bytes bytes;
    // Checked against RunGame only; the RunCore pass looks at the failure text alone.
    int presses, hits;  // expected over the run
};

constexpr uint8_t kEnd = fuzz::kEndOfProcessing;
constexpr uint8_t kTarget = 0, kTrap = 1;
constexpr uint8_t kLeftDown = 1, kLeftUp = 0;  // button code index 0, down bit

Bytes Repeat(Bytes unit, int n)
{
    Bytes out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Must stay defined above kEdgeCases: these vectors are built at start-up in the order they are
// written, and Join copies this one while the table is being built.
const Bytes kOnTargetCorner = {fuzz::kOnBlock, kTarget, 0, 0};
// The arguments are one-byte codes such as fuzz::kIntMin, not coordinates.
const Bytes kEdgeCursor(uint8_t x, uint8_t y) { return {fuzz::kCursor, x, y}; }

// Expected counts follow from the stream. In "presses while the button is down count once" the
// button is reported down 1 + 20 = 21 times with no release between, which is 1 press. In the
// Escape case one click comes before the key and ten after it, and only the first counts.
const EdgeCase kEdgeCases[] = {
    {"click at INT_MIN", Join({kEdgeCursor(fuzz::kIntMin, fuzz::kIntMin), {fuzz::kClick, kEnd, kEnd}}), 1, 0},
    {"click at INT_MAX", Join({kEdgeCursor(fuzz::kIntMax, fuzz::kIntMax), {fuzz::kClick, kEnd, kEnd}}), 1, 0},
    {"click at NaN", Join({kEdgeCursor(fuzz::kNaN, fuzz::kHuge), {fuzz::kClick, kEnd, kEnd}}), 1, 0},
    {"click at -1e300", Join({kEdgeCursor(fuzz::kMinusHuge, fuzz::kMinusHuge), {fuzz::kClick, kEnd, kEnd}}), 1, 0},
    {"quick click on the target", Join({kOnTargetCorner, {fuzz::kClick, kEnd, kEnd}}), 1, 1},
    {"held on the target for 100 frames",
     Join({kOnTargetCorner, {fuzz::kButton, kLeftDown, kEnd}, Repeat({kEnd}, 100)}), 1, 1},
    {"presses while the button is down count once",
     Join({{fuzz::kButton, kLeftDown, kEnd}, Repeat({fuzz::kButton, kLeftDown, kEnd}, 20)}), 1, 0},
    {"release before any press", Join({{fuzz::kButton, kLeftUp, kEnd}, {fuzz::kButton, kLeftUp, kEnd}}), 0, 0},
    {"press while iconified counts after restore",
     Join({kOnTargetCorner, {fuzz::kIconify, 0, kEnd, kEnd, fuzz::kClick, kEnd, fuzz::kIconify, 1, kEnd, kEnd}}), 1, 1},
    {"close while iconified", {fuzz::kIconify, 0, kEnd, kEnd, fuzz::kControl, fuzz::kCloseCode}, 0, 0},
    {"Escape ends the game after its frame",
     Join({kOnTargetCorner, {fuzz::kClick, kEnd, fuzz::kControl, fuzz::kEscapeDownCode, kEnd},
           Repeat({fuzz::kClick, kEnd}, 10)}),
     1, 1},
    {"a long stall", Join({{fuzz::kStall, 255, kEnd}, kOnTargetCorner, {fuzz::kClick, kEnd, kEnd}}), 1, 1},
    {"a burst of events in one processing", {fuzz::kBurst, 31, 0x10, 0x11, 0x12, 0x13, 0x14, kEnd, kEnd}, 0, 0},
};

TEST_F(Fuzz, EdgeStreams)
{
    for (const EdgeCase &c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        const fuzz::Result game = fuzz::RunGame(c.bytes.data(), c.bytes.size());
        // Non-fatal checks, so one bad stream does not hide the rows after it; the trace above
        // says which row failed.
        EXPECT_EQ(game.failure, "");
        EXPECT_EQ(game.presses, c.presses);
        EXPECT_EQ(game.hits, c.hits);
        const fuzz::Result core = fuzz::RunCore(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(core.failure, "");
    }
}

// Every input the fuzzer kept, crashes included, is a regression case.
TEST_F(Fuzz, StoredCasesStillPass)
{
    DIR *dir = opendir(VOSSAMIR_FUZZ_CORPUS);
    // Fatal, because readdir must not be given a null directory.
    ASSERT_NE(dir, nullptr) << VOSSAMIR_FUZZ_CORPUS;
    int cases = 0;
    while (dirent *e = readdir(dir)) {
        // Skips "." and "..", and with them any hidden file.
        if (e->d_name[0] == '.') continue;
        const std::string path = std::string(VOSSAMIR_FUZZ_CORPUS) + "/" + e->d_name;
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(fuzz::RunCase(bytes.data(), bytes.size()).failure, "") << path;
        ++cases;
    }
    closedir(dir);
    // Without this an empty directory would pass having tested nothing.
    EXPECT_GT(cases, 0);
}

// F12 and Control + F12 in the stream: captures must not disturb the game,
// and every file they leave must be whole.
TEST_F(Fuzz, CaptureKeysInTheStream)
{
    fuzz::Options options;
    options.captureKeys = true;
    options.maxFrames = 600;
    int keys = 0;
    for (uint32_t seed = 2001; seed <= 2006; ++seed) {
        const Bytes bytes = RandomStream(seed, 5000);
        const fuzz::Result r = fuzz::RunGame(bytes.data(), bytes.size(), options);
        EXPECT_EQ(r.failure, "") << "seed " << seed;
        keys += r.captureKeys;
    }
    // Shows that the six streams really pressed capture keys; otherwise the loop could pass
    // without a single capture being asked for.
    EXPECT_GT(keys, 5);
}

}  // namespace
