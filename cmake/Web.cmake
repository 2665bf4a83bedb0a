# The browser build with Debian's emscripten: build/web/index.html, vossamir.js
# and vossamir.wasm, everything the page loads, and vossamir-web.zip of them.

# Debian's emscripten runs the machine's node, which finds Debian's acorn only
# through NODE_PATH; every compile and link gets it.
find_path(VOSSAMIR_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VOSSAMIR_NODE_MODULES)
  message(FATAL_ERROR "Debian's node-acorn was not found; run scripts/install-deps web")
endif()
set(CMAKE_C_COMPILER_LAUNCHER env NODE_PATH=${VOSSAMIR_NODE_MODULES})
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=${VOSSAMIR_NODE_MODULES})
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=${VOSSAMIR_NODE_MODULES})

add_subdirectory(rlite)

add_executable(vossamir game/main.cpp)
target_link_libraries(vossamir PRIVATE rlite vossamir_game_warnings)
# main is started by the page, which learns when it returns.
target_link_options(vossamir PRIVATE
  -sINVOKE_RUN=0 -sEXPORTED_FUNCTIONS=_main -sEXPORTED_RUNTIME_METHODS=ccall
  -sENVIRONMENT=web)

# The page, stamped with the build's version, and the zip for game hosts.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/index.html ${CMAKE_BINARY_DIR}/vossamir-web.zip
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/web/index.html -DDIR=${CMAKE_BINARY_DIR}
    -P ${PROJECT_SOURCE_DIR}/cmake/WebPage.cmake
  DEPENDS vossamir web/index.html cmake/WebPage.cmake
  COMMENT "Stamping index.html and zipping the page")
add_custom_target(vossamir_page ALL DEPENDS ${CMAKE_BINARY_DIR}/index.html ${CMAKE_BINARY_DIR}/vossamir-web.zip)
