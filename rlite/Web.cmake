# rlite in the web build, included from rlite/CMakeLists.txt: the browser's
# back-end and capture sink, with the page's side of them linked in.
target_sources(rlite_common PRIVATE src/capture_web.cpp)
target_link_libraries(rlite_common PRIVATE vossamir_warnings)

add_library(rlite_web STATIC src/platform_web.cpp src/gl_renderer.cpp)
target_include_directories(rlite_web PRIVATE src)
target_link_libraries(rlite_web PUBLIC rlite_common PRIVATE vossamir_warnings)

# The GIF encoder as npm ci installed it from package-lock.json, bundled in as
# one function that makes it (on the page's GIF worker); nothing is fetched
# when the page runs.
set(web ${PROJECT_SOURCE_DIR}/web)
set(gifenc ${PROJECT_SOURCE_DIR}/node_modules/gifenc)
if(NOT EXISTS ${gifenc}/dist/gifenc.js)
  message(FATAL_ERROR "gifenc is missing from node_modules: run scripts/install-deps web")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${gifenc}/dist/gifenc.js)
file(READ ${gifenc}/dist/gifenc.js code)
file(READ ${gifenc}/LICENSE.md licence)
string(REGEX REPLACE "//# sourceMappingURL=[^\n]*" "" code "${code}")
string(REPLACE "*/" "* /" licence "${licence}")
set(bundle ${CMAKE_CURRENT_BINARY_DIR}/gifenc.pre.js)
file(WRITE ${bundle}
  "/* gifenc, bundled from node_modules\n${licence}*/\n"
  "function VossamirGifencModule() {\nvar exports = {};\n${code}\nreturn exports;\n}\n")

# A sleep unwinds only through direct calls (the game's loop into EndDrawing),
# so indirect calls need no instrumenting.
target_link_options(rlite_web INTERFACE
  -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1 -sALLOW_MEMORY_GROWTH=1
  "SHELL:--js-library ${web}/library_vossamir.js"
  "SHELL:--pre-js ${bundle}")
set_property(TARGET rlite_web APPEND PROPERTY INTERFACE_LINK_DEPENDS ${web}/library_vossamir.js ${bundle})
