// What a frame did, sorted into the three things the game can do, against
// what the press allows.
#include "game_rules.h"

#include <cstdio>

namespace support {
namespace rules {
namespace {

enum Outcome { kStill = 1, kScored = 2, kReset = 4 };

bool On(const Press &p, picture::Place b) { return picture::InHitWindow(p.x, p.y, b.x, b.y); }

// The outcomes a press allows. A hidden target lies under the trap, so a
// press may reach it on the trap or beside it.
int Allowed(const Board &before, const std::optional<Press> &press)
{
    if (!press) return kStill;
    const bool trap = On(*press, before.trap);
    if (!before.target) return trap ? kScored | kReset : kStill | kScored | kReset;
    if (On(*press, *before.target)) return kScored | kReset;  // reset: the trap's new place was under it
    return trap ? kReset : kStill;
}

const char *Name(int outcome)
{
    switch (outcome) {
    case kStill: return "nothing";
    case kScored: return "a point";
    case kReset: return "a reset";
    }
    return "?";
}

std::string Describe(const Board &b)
{
    char text[96];
    if (b.target) {
        snprintf(text, sizeof text, "score %d, target (%d, %d), trap (%d, %d)", b.score, b.target->x, b.target->y,
                 b.trap.x, b.trap.y);
    } else {
        snprintf(text, sizeof text, "score %d, target hidden, trap (%d, %d)", b.score, b.trap.x, b.trap.y);
    }
    return text;
}

}  // namespace

std::string Judge(const Board &before, const std::optional<Press> &press, const Board &after)
{
    char where[48] = "no press";
    if (press) snprintf(where, sizeof where, "a press at (%d, %d)", press->x, press->y);
    const std::string frame = std::string(where) + ": " + Describe(before) + " -> " + Describe(after);

    const bool moved = after.trap != before.trap || (before.target && after.target && *after.target != *before.target);
    int outcome = 0;
    if (!moved && after.score == before.score)
        outcome = kStill;
    else if (moved && after.score == before.score + 1)
        outcome = kScored;
    else if (moved && after.score == 0)
        outcome = kReset;
    if (!outcome) return "the score and the blocks changed as no rule does, " + frame;

    const int allowed = Allowed(before, press);
    if (!(allowed & outcome)) {
        std::string want;
        for (int o : {kStill, kScored, kReset})
            if (allowed & o) want += std::string(want.empty() ? "" : " or ") + Name(o);
        return std::string(Name(outcome)) + " where the rules give " + want + ", " + frame;
    }
    // After a point the trap was tested where it landed: it cannot be under the press.
    if (outcome == kScored && On(*press, after.trap))
        return "a point, yet the trap's new place is under the press, " + frame;
    return "";
}

}  // namespace rules
}  // namespace support
