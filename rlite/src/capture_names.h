// The captures' file names, for every sink: the two patterns, and the one
// counter that screenshots and recordings share, from 0 in every run unless
// the sink knows of numbers taken before.
#pragma once

#include <string>

namespace rl {

constexpr const char *kScreenshotName = "screenshot%03i.png";
constexpr const char *kRecordingName = "screenrec%03i.gif";

std::string NumberedName(const char *pattern, int number);

class CaptureCounter {
public:
    int Next() const { return next_; }  // the first number a new capture may take
    void Took(int number);              // a capture has this number: the next one comes after it
    void From(int number);              // numbers below it were taken elsewhere: the next one is at least it
    // A recording that failed gives its number back, if nothing took a later one.
    void GiveBack(int number);
    void Reset() { next_ = 0; }

private:
    int next_ = 0;
};

}  // namespace rl
