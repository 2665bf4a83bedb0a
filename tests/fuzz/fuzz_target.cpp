// libFuzzer entry: every input is one event stream for the game or the bare
// frame loop; a broken rule aborts, so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "game_fuzz.h"
#include "raylib.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetTraceLogLevel(LOG_WARNING);  // the window's INFO lines on every run are noise
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::Result result = fuzz::RunCase(data, size);
    if (!result.failure.empty()) {
        fprintf(stderr, "broken rule: %s\n", result.failure.c_str());
        abort();
    }
    return 0;
}
