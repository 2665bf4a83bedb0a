// The captures' file names and their shared counter.
#include "capture_names.h"

#include <cstdio>

namespace rl {

std::string NumberedName(const char *pattern, int number)
{
    char name[64];
    snprintf(name, sizeof name, pattern, number);
    return name;
}

void CaptureCounter::Took(int number)
{
    if (number >= next_) next_ = number + 1;
}

void CaptureCounter::From(int number)
{
    if (number > next_) next_ = number;
}

void CaptureCounter::GiveBack(int number)
{
    if (number >= 0 && next_ == number + 1) next_ = number;
}

}  // namespace rl
