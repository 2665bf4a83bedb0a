// Runs a shell command through popen, with its standard error merged in.
#include "shell.h"

#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace pkg {

// Hands a command line to the shell and gathers what it prints until the pipe ends; the helpers
// quote arguments going in and split output coming out.
Result Shell(const std::string &command)
{
    Result r{ -1, "" };
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    if (status != -1 && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

std::string Quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) {
        // Nothing can be escaped inside single quotes, so the word is closed and reopened around
        // an escaped quote: it's becomes 'it'\''s'.
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace pkg
