// The judge of the game's rules against frames that keep them and frames that
// break them, each a change that a faulty game would make.
#include <gtest/gtest.h>

#include "game_rules.h"

namespace {

using support::picture::Place;
using support::rules::Board;
using support::rules::Judge;
using support::rules::Press;

// The hit windows reach 49 pixels each way, so across they span 601 to 699 for the target and 351
// to 449 for the trap: no press can be in both.
constexpr Place kT{650, 300}, kR{400, 400};        // the blocks before
constexpr Place kNewT{100, 100}, kNewR{900, 600};  // where a hit sends them, away from every press below
constexpr Press kOnT{675, 325}, kOnR{425, 425}, kAway{1000, 100};
// On both axes the windows span 251 to 349 and 271 to 369.
constexpr Place kUnder{300, 300}, kOver{320, 320};  // overlapping blocks; (330, 330) is in both windows

// An empty press means that nothing was pressed, and an empty target that the trap hides it. The
// flag lawful says whether Judge must return an empty string.
struct Case {
    const char *name;
    Board before;
    std::optional<Press> press;
    Board after;
    bool lawful;
};

// The edge cases sit one pixel apart: x = 601 still hits the target and x = 600 misses it. The
// trap landing at (660, 310) is 15 pixels from the press at (675, 325), so that point should have
// been taken back. The press beside the hidden target is at x = 340, outside the trap's window,
// where nothing, a point and a reset are all allowed. Raising the score by two, or by one with the
// blocks unmoved, matches no outcome at all.
const Case kCases[] = {
    {"no press, nothing changes", {3, kT, kR}, {}, {3, kT, kR}, true},
    {"no press, yet a point", {3, kT, kR}, {}, {4, kNewT, kNewR}, false},
    {"a press on the target scores", {3, kT, kR}, kOnT, {4, kNewT, kNewR}, true},
    {"the target's window reaches 49 left and above", {3, kT, kR}, Press{kT.x - 49, kT.y - 49}, {4, kNewT, kNewR}, true},
    {"and ends at its last pixel", {3, kT, kR}, Press{kT.x + 49, kT.y + 49}, {4, kNewT, kNewR}, true},
    {"one more to the left is a miss", {3, kT, kR}, Press{kT.x - 50, kT.y}, {4, kNewT, kNewR}, false},
    {"one more below is a miss", {3, kT, kR}, Press{kT.x, kT.y + 50}, {3, kT, kR}, true},
    {"a press on the target that does nothing", {3, kT, kR}, kOnT, {3, kT, kR}, false},
    {"a point whose trap landed under the press", {3, kT, kR}, kOnT, {4, kNewT, Place{660, 310}}, false},
    {"the trap at its new place takes the point back", {3, kT, kR}, kOnT, {0, kNewT, kNewR}, true},
    {"the target is tested first", {3, kUnder, kOver}, Press{330, 330}, {4, kNewT, kNewR}, true},
    {"a press on the trap resets", {3, kT, kR}, kOnR, {0, kNewT, kNewR}, true},
    {"a press on the trap that scores", {3, kT, kR}, kOnR, {4, kNewT, kNewR}, false},
    {"a press on the trap that does nothing", {3, kT, kR}, kOnR, {3, kT, kR}, false},
    {"a press away from both does nothing", {3, kT, kR}, kAway, {3, kT, kR}, true},
    {"a press away from both that resets", {3, kT, kR}, kAway, {0, kNewT, kNewR}, false},
    {"a hidden target may take a press on the trap", {3, {}, kR}, kOnR, {4, {}, kNewR}, true},
    {"but a press on the trap does something", {3, {}, kR}, kOnR, {3, {}, kR}, false},
    {"a hidden target may take a press beside the trap", {3, {}, kR}, Press{kR.x - 60, kR.y}, {4, {}, kNewR}, true},
    {"the score jumps by two", {3, kT, kR}, kOnT, {5, kNewT, kNewR}, false},
    {"a point with the blocks left in place", {3, kT, kR}, kOnT, {4, kT, kR}, false},
};

TEST(GameRules, JudgesEachFrameByTheHitRule)
{
    // EXPECT_EQ does not stop the loop, so one run reports all the cases that disagree.
    for (const Case &c : kCases) {
        const std::string broken = Judge(c.before, c.press, c.after);
        // A broken rule that goes unnoticed fails here just as a lawful frame that is refused
        // does; the message gives the case and the verdict.
        EXPECT_EQ(broken.empty(), c.lawful) << c.name << ": " << (broken.empty() ? "judged lawful" : broken);
    }
}

}  // namespace
