# The browser build with Debian's emscripten: build/web/index.html (with
# vossamir.js inside it), vossamir.wasm and the page's modules, everything the
# page loads, each also as NAME.br and NAME.gz, and vossamir-web.zip of them.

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
# main is started by the page, which learns when it returns; each game is a
# new instance of the one compiled module, made by the factory VossamirGame,
# so a second game starts from the program's initial state. Only what the
# page uses: a browser's window, no file system (the log is the console, the
# captures go to the page), the Module fields the page hands in, and the
# small allocator; each measured in bench/RESULTS.md.
target_link_options(vossamir PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=VossamirGame -sINVOKE_RUN=0 -sEXPORTED_FUNCTIONS=_main -sEXPORTED_RUNTIME_METHODS=ccall
  -sENVIRONMENT=web -sFILESYSTEM=0 -sTEXTDECODER=2 -sSUPPORT_ERRNO=0 -sMALLOC=emmalloc
  -sINCOMING_MODULE_JS_API=canvas,locateFile,instantiateWasm,onRuntimeInitialized)

# The page's modules: an npm package (pinned in package-lock.json) that the
# page loads only when it needs it, as a file of its own in build/web with its
# licence, setting one global. vossamir_web_module(<file> <package> <its
# CommonJS script> <its licence> <global>) makes one; each is stamped with the
# page's version and zipped with it. In the page's code, VossamirModules.url()
# names it for a worker's importScripts, VossamirModules.load() loads it on
# the page (web/library_vossamir.js).
set(VOSSAMIR_WEB_MODULES)
function(vossamir_web_module file package script licence global)
  set(dir ${PROJECT_SOURCE_DIR}/node_modules/${package})
  if(NOT EXISTS ${dir}/${script} OR NOT EXISTS ${dir}/${licence})
    message(FATAL_ERROR "${package} is missing from node_modules: run scripts/install-deps web")
  endif()
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -DPACKAGE=${dir} -DSCRIPT=${dir}/${script} -DLICENCE=${dir}/${licence}
      -DGLOBAL=${global} -DOUT=${CMAKE_BINARY_DIR}/${file} -P ${PROJECT_SOURCE_DIR}/cmake/WebModule.cmake
    DEPENDS ${dir}/package.json ${dir}/${script} ${dir}/${licence} ${PROJECT_SOURCE_DIR}/cmake/WebModule.cmake
    COMMENT "Bundling ${package} as ${file}")
  set(VOSSAMIR_WEB_MODULES ${VOSSAMIR_WEB_MODULES} ${file} PARENT_SCOPE)
endfunction()

# The GIF encoder, loaded by the recording worker when the first recording starts.
vossamir_web_module(vossamir-gif.js gifenc dist/gifenc.js LICENSE.md VossamirGifenc)
# The zip maker of the captures' "Download all", loaded by its first press.
vossamir_web_module(vossamir-zip.js fflate lib/browser.cjs LICENSE VossamirFflate)

# The recording worker, as a file of its own (a host's `worker-src 'self'` allows it).
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/vossamir-gif-worker.js
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/gif_worker.js ${CMAKE_BINARY_DIR}/vossamir-gif-worker.js
  DEPENDS web/gif_worker.js
  COMMENT "Copying the recording worker")
# The game's module as a script, for frames whose fetch of it cannot work.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/vossamir-wasm.js
  COMMAND ${CMAKE_COMMAND} -DWASM=${CMAKE_BINARY_DIR}/vossamir.wasm -DOUT=${CMAKE_BINARY_DIR}/vossamir-wasm.js
    -P ${PROJECT_SOURCE_DIR}/cmake/WebWasmScript.cmake
  DEPENDS vossamir cmake/WebWasmScript.cmake
  COMMENT "Writing vossamir.wasm as a script")
list(APPEND VOSSAMIR_WEB_MODULES vossamir-gif-worker.js vossamir-wasm.js)

# The page, stamped with the build's version, the zip for game hosts, and the
# compressed forms (cmake/WebCompress.js, run by the node emscripten runs on).
find_program(VOSSAMIR_NODE node NO_CMAKE_FIND_ROOT_PATH)
if(NOT VOSSAMIR_NODE)
  message(FATAL_ERROR "node was not found; run scripts/install-deps web")
endif()
list(TRANSFORM VOSSAMIR_WEB_MODULES PREPEND ${CMAKE_BINARY_DIR}/ OUTPUT_VARIABLE modules)
set(compressed)
foreach(file index.html vossamir.wasm ${VOSSAMIR_WEB_MODULES})
  list(APPEND compressed ${CMAKE_BINARY_DIR}/${file}.br ${CMAKE_BINARY_DIR}/${file}.gz)
endforeach()
# Comma-separated: a ';' in a command's argument would end the command there.
list(JOIN VOSSAMIR_WEB_MODULES "," module_names)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/index.html ${CMAKE_BINARY_DIR}/vossamir-web.zip ${compressed}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/web/index.html -DDIR=${CMAKE_BINARY_DIR}
    "-DMODULES=${module_names}" -DNODE=${VOSSAMIR_NODE} -P ${PROJECT_SOURCE_DIR}/cmake/WebPage.cmake
  DEPENDS vossamir ${modules} web/index.html cmake/WebPage.cmake cmake/WebCompress.js
  COMMENT "Stamping index.html and zipping the page")
add_custom_target(vossamir_page ALL
  DEPENDS ${CMAKE_BINARY_DIR}/index.html ${CMAKE_BINARY_DIR}/vossamir-web.zip ${compressed})
