// Read line by line; a line the timer was still writing is left out.
#include "swap_log.h"

#include <fstream>
#include <sstream>

namespace support {

SwapLog ReadSwapLog(const std::string &path)
{
    SwapLog log;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        long long a = 0, b = 0;
        words >> kind;
        if (kind == "map" && words >> a && log.mapped < 0) log.mapped = a;
        if (kind == "swap" && words >> a >> b) log.swaps.emplace_back(a, b);
        if (kind == "turn" && words >> a) log.turns.push_back(a);
    }
    return log;
}

}  // namespace support
