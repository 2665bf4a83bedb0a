// What the server and the process share to start a child: a program found
// in PATH before fork, its environment, the child's side of fork, a bounded
// wait for it to end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "process.h"
#include "wait.h"

namespace support {

std::string FindInPath(const std::string &name);
std::vector<std::string> BuildEnv(const Command &command);
std::vector<char *> Pointers(std::vector<std::string> &strings);  // argv style, null at the end
[[noreturn]] void ExecChild(pid_t parent, int out, int err, const char *dir, const char *path,
                            char *const argv[], char *const envp[]);
bool WaitPid(pid_t pid, int *raw, Ms timeout);  // true and *raw once pid has ended

}  // namespace support
