# rlite in the web build, included from rlite/CMakeLists.txt: the core, the
# browser's back-end on the shared GL renderer, and the page's side of it.
add_library(rlite_common OBJECT
  src/core.cpp
  src/draw.cpp
  src/font.cpp
  src/capture_web.cpp
  src/log.cpp
  src/posix_stub.cpp)
target_include_directories(rlite_common PUBLIC include PRIVATE src)
target_link_libraries(rlite_common PRIVATE vossamir_warnings)

add_library(rlite STATIC src/platform_web.cpp src/gl_renderer.cpp)
target_include_directories(rlite PRIVATE src)
target_link_libraries(rlite PUBLIC rlite_common PRIVATE vossamir_warnings)

# A sleep unwinds only through direct calls (the game's loop into EndDrawing),
# so indirect calls need no instrumenting.
set(web ${PROJECT_SOURCE_DIR}/web)
target_link_options(rlite INTERFACE
  -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1 -sALLOW_MEMORY_GROWTH=1
  "SHELL:--js-library ${web}/library_vossamir.js")
set_property(TARGET rlite APPEND PROPERTY INTERFACE_LINK_DEPENDS ${web}/library_vossamir.js)
