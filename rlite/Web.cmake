# rlite in the web build, included from rlite/CMakeLists.txt: the browser's
# back-end and capture sink, with the page's side of them linked in. The GIF
# encoder the sink's worker loads is one of the page's modules (cmake/Web.cmake).
target_sources(rlite_common PRIVATE src/capture_web.cpp)
target_link_libraries(rlite_common PRIVATE vossamir_warnings)

add_library(rlite_web STATIC src/platform_web.cpp src/gl_renderer.cpp)
target_include_directories(rlite_web PRIVATE src)
target_link_libraries(rlite_web PUBLIC rlite_common PRIVATE vossamir_warnings)

set(web ${PROJECT_SOURCE_DIR}/web)

# A sleep unwinds only through direct calls (the game's loop into EndDrawing),
# so indirect calls need no instrumenting. The renderer uses WebGL 2 as it
# is, so no extension is enabled for it. The context is made with html5.h,
# and no request of it waits for a user's gesture. Only WebGL 2 is ever asked
# for, so Safari's getContext needs no wrapping, which would keep the first
# game's instance alive on the canvas.
target_link_options(rlite_web INTERFACE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1 -sALLOW_MEMORY_GROWTH=1
  -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0 -sGL_SUPPORT_SIMPLE_ENABLE_EXTENSIONS=0
  -sHTML5_SUPPORT_DEFERRING_USER_SENSITIVE_REQUESTS=0 -sGL_WORKAROUND_SAFARI_GETCONTEXT_BUG=0
  "SHELL:--js-library ${web}/library_vossamir.js")
set_property(TARGET rlite_web APPEND PROPERTY INTERFACE_LINK_DEPENDS ${web}/library_vossamir.js)
