// libFuzzer entry: every input is one event stream for the game or the bare
// frame loop; a broken rule aborts, so libFuzzer keeps the input as a crash.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "game_fuzz.h"
#include "raylib.h"

// Inputs with capture keys write files into the working directory, so each
// run goes into a directory of its own and comes back for libFuzzer's files.
int home = -1, scratch = -1;
char scratchPath[] = "/tmp/vossamir-fuzz-XXXXXX";

void RemoveScratch() { rmdir(scratchPath); }  // empty unless a run died in it

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetTraceLogLevel(LOG_WARNING);  // the window's INFO lines on every run are noise
    home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || !mkdtemp(scratchPath) || (scratch = open(scratchPath, O_RDONLY | O_DIRECTORY)) < 0) {
        perror("fuzz_game: working directory");
        exit(1);
    }
    atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (fchdir(scratch) != 0) abort();
    const fuzz::Result result = fuzz::RunCase(data, size);
    if (fchdir(home) != 0) abort();
    if (!result.failure.empty()) {
        fprintf(stderr, "broken rule: %s\n", result.failure.c_str());
        abort();
    }
    return 0;
}
