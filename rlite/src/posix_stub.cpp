// For a platform without POSIX signals or directory descriptors: no signal
// ends the loop, and captures that need a directory say they cannot be made.
#include "posix.h"

#include <cerrno>

namespace rl {

void CatchEndSignals() {}
void RestoreEndSignals() {}
const char *EndSignalReceived() { return nullptr; }

int OpenWorkingDirectory()
{
    errno = ENOSYS;
    return -1;
}

void CloseDirectory(int) {}

}  // namespace rl
