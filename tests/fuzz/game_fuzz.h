// Runs the real game, or a bare frame loop, on the software back-end with an
// event stream decoded from bytes, and checks the game's rules on every frame.
// Shared by the unit suite (seeded streams, stored cases) and the libFuzzer target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The stream's operations, one byte each (taken modulo 16), then their operands.
// Random bytes mostly give events; ends of processing are a quarter of them.
enum Op : uint8_t {
    kEndOfProcessing = 0,  // ..3
    kButton = 4,           // ..5; button code index, down in bit 0
    kClick = 6,            // left press and release back to back
    kCursor = 7,           // ..8; two values, each a byte below 16 for an edge value or three bytes
    kOnBlock = 9,          // ..10; target or trap in bit 0, then dx and dy as signed bytes / 2
    kKey = 11,             // key index in bits 1.., down in bit 0
    kIconify = 12,         // iconified when bits 0 and 1 are clear, else restored
    kStall = 13,           // the clock jumps by a byte's milliseconds
    kBurst = 14,           // count, then that many button and cursor events
    kControl = 15,         // one of the codes below, anything else ignored
};
constexpr uint8_t kCloseCode = 0xC1, kEscapeDownCode = 0xE5, kEscapeUpCode = 0xE6;

// The first cursor edge values, by their byte.
enum CursorEdge : uint8_t { kIntMin = 0, kIntMax = 1, kHuge = 2, kMinusHuge = 3, kNaN = 4 };

struct Options {
    bool captureKeys = false;  // let the stream press F12 and Control + F12; files go to the working directory
    int maxFrames = 4000;      // a close request ends longer runs
};

struct Result {
    std::string failure;  // empty when every frame kept the rules
    int frames = 0;
    int presses = 0;      // frames in which the left button counted as pressed
    int hits = 0;         // frames in which the score changed
    int captureKeys = 0;  // F12 presses
};

// The game's main, run to its end with the stream as its events.
Result RunGame(const uint8_t *data, size_t size, const Options &options = {});

// A frame loop of its own that checks every input query after every frame.
Result RunCore(const uint8_t *data, size_t size, const Options &options = {});

// What the fuzz target and the stored cases run: the first byte picks the mode
// (bit 0: the bare loop, bit 1: capture keys, in the working directory).
Result RunCase(const uint8_t *data, size_t size);

}  // namespace fuzz
