// Hitting the target and reading the score it leaves.
#include "target_hit.h"

#include <optional>
#include <sstream>
#include <vector>

#include "game_picture.h"
#include "game_session.h"

namespace support {
namespace {

using namespace picture;

struct Blocks {
    std::optional<Box> target, trap;
    explicit Blocks(const Image &img) : target(Bounds(img, kTarget)), trap(Bounds(img, kTrap)) {}
};

// What is wrong with a settled frame's score line, or "".
std::string ScoreLineFault(const ScoreLine &s)
{
    if (!s.label || !s.value || !s.rows) return "the score line is not all there";
    if (!(*s.label == kLabel)) return "the label's ink is not where \"Score =\" is drawn";
    if (s.rows->first < kTextY || s.rows->last > kTextY + kTextSize - 1) return "the score line left its rows";
    return "";
}

}  // namespace

std::string HitTargetForOne(Window &window, const Image &first, const ClickFn &click)
{
    const std::vector<bool> zero = ValueInk(first);
    if (ValueInk(window.Grab()) != zero) return "the score is not 0 to begin with";
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Image before = window.Grab();
        const auto at = PixelOf(before, kTarget);
        if (!at) return "no target in view";
        const Blocks was(before);
        click(window, at->first, at->second);
        auto left = [&](const Image &img) {
            const Blocks now(img);
            return LooksLikeFrame(img) && now.target != was.target && now.trap != was.trap;
        };
        if (!window.WaitFor(left, kSettleBound)) {
            std::ostringstream out;
            out << "the blocks did not move after a click at " << at->first << "," << at->second;
            return out.str();
        }
        // The blocks may have been seen in the hit's own frame: the score and
        // the trap's reset show in the next.
        if (!window.Settle(kSettleBound)) return "the game stopped presenting after a hit";
        const Image shown = window.Grab();
        const ScoreLine s = ReadScoreLine(shown);
        const std::string fault = ScoreLineFault(s);
        if (!fault.empty()) return fault + " after a hit";
        // The value is told from "0" by its ink against the first frame's, so
        // a stale picture or a hit counted twice passes for neither.
        if (*s.value == kOne) return "";
        if (ValueInk(shown) != zero) return "after a target hit the score is neither 1 nor 0";
    }
    return "three target hits in a row were each reset by the trap";
}

}  // namespace support
