// What the core needs from POSIX, behind one seam: the signals that ask the
// process to end, and the working directory held open for captures. A platform
// without them (the browser) builds posix_stub.cpp instead.
#pragma once

namespace rl {

// SIGINT, SIGTERM and SIGHUP, caught while the window is open. A signal the
// process started out ignoring stays ignored.
void CatchEndSignals();
void RestoreEndSignals();
const char *EndSignalReceived();  // the signal's name, or nullptr

int OpenWorkingDirectory();  // a descriptor, or -1 with errno set
void CloseDirectory(int fd);

}  // namespace rl
