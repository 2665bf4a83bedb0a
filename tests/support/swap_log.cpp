// Written to match bench/bench.py line for line in what it computes, so the
// soak and the bench report the same figures for the same log.
#include "swap_log.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace support {

std::vector<long long> SwapLog::ShownAfter() const
{
    std::vector<long long> shown;
    for (const auto &s : swaps) {
        if (s.first >= (mapped < 0 ? 0 : mapped)) shown.push_back(s.second);
    }
    return shown;
}

std::vector<long long> SwapLog::Turns() const
{
    const std::vector<long long> shown = ShownAfter();
    if (shown.empty()) return {};
    std::vector<long long> turns;
    for (long long p : polls) {
        if (p >= shown.front()) turns.push_back(p);
    }
    return turns.empty() ? shown : turns;
}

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
        if (kind == "poll" && words >> a) log.polls.push_back(a);
    }
    return log;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const long rank = static_cast<long>(std::ceil(p / 100.0 * values.size())) - 1;
    return values[static_cast<size_t>(std::max(0L, rank))];
}

}  // namespace support
