// Runs a shell command for a test and hands back its exit status and output,
// and splits output into lines.
#pragma once

#include <string>
#include <vector>

namespace pkg {

struct Result {
    int status;          // exit status, or -1 when the command did not exit normally
    std::string output;  // standard output and standard error together
};

Result Shell(const std::string &command);

// The text split at its newlines.
std::vector<std::string> Lines(const std::string &text);

// The string as one single-quoted shell word.
std::string Quote(const std::string &s);

}  // namespace pkg
