// Xvfb on a display number of its own choosing (-displayfd), killed when
// the thread that started it ends.
#pragma once

#include <sys/types.h>

#include <string>

#include "wait.h"

namespace support {

class XServer {
public:
    struct Options {
        std::string screen = "1280x720x24";
        std::string logPath;  // Xvfb's stderr; /dev/null when empty
        Ms startTimeout = Ms(15000);
    };

    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool Start() { return Start(Options{}); }
    bool Start(const Options &options);  // false with Error() on failure
    const std::string &Display() const { return display_; }  // ":N"
    const std::string &Error() const { return error_; }
    pid_t Pid() const { return pid_; }
    bool Running();
    void Stop();  // SIGTERM, a bounded wait, then SIGKILL
    void Kill();  // SIGKILL at once, as a crash would

private:
    pid_t pid_ = -1;
    std::string display_, error_;
};

}  // namespace support
