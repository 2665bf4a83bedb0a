// Runs a shell command for a test and hands back its exit status and output.
#pragma once

#include <string>

namespace pkg {

struct Result {
    int status;          // exit status, or -1 when the command did not exit normally
    std::string output;  // standard output and standard error together
};

Result Shell(const std::string &command);

// The string as one single-quoted shell word.
std::string Quote(const std::string &s);

}  // namespace pkg
