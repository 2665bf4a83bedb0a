// OpenGL for the shared renderer: through libepoxy on the desktop, GL ES 3.0
// (WebGL 2) in the browser.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
