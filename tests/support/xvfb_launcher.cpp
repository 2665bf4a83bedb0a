// Xvfb for a program that is not C++ (the bench's driver, the page's tests),
// started by XServer, so every test's server takes the same arguments: prints
// the display (":N") once Xvfb accepts clients, keeps it until its standard
// input ends (the caller closes it, or the caller is gone), then stops it.
// Usage: xvfb_launcher [--screen WxHxD] [LOGFILE]
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "x_server.h"

int main(int argc, char **argv)
{
    support::XServer::Options options;
    options.startTimeout = support::Ms(30000);
    int i = 1;
    if (i + 1 < argc && strcmp(argv[i], "--screen") == 0) {
        options.screen = argv[i + 1];
        i += 2;
    }
    if (i < argc) options.logPath = argv[i++];
    if (i != argc || (!options.logPath.empty() && options.logPath[0] == '-')) {
        fprintf(stderr, "usage: xvfb_launcher [--screen WxHxD] [LOGFILE]\n");
        return 2;
    }
    support::XServer server;
    if (!server.Start(options)) {
        fprintf(stderr, "xvfb_launcher: %s\n", server.Error().c_str());
        return 1;
    }
    printf("%s\n", server.Display().c_str());
    fflush(stdout);
    char buf[64];
    ssize_t n;
    while ((n = read(STDIN_FILENO, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    }
    server.Stop();
    return 0;
}
