// bench.py's X server, started by the tests' XServer (Xvfb -displayfd): prints
// the display (":N") once Xvfb accepts clients, keeps it until its standard
// input ends (the driver closes it, or the driver is gone), then stops it.
// Usage: bench_xvfb LOGFILE
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "x_server.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: bench_xvfb LOGFILE\n");
        return 2;
    }
    support::XServer server;
    support::XServer::Options options;
    options.logPath = argv[1];
    options.startTimeout = support::Ms(30000);
    if (!server.Start(options)) {
        fprintf(stderr, "bench_xvfb: %s\n", server.Error().c_str());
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
