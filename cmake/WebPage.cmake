# Run by the web build after each link (cmake -P): index.html with the game's
# script (vossamir.js) inside it, and stamped with a version taken from that
# script and every file the page loads, which the page puts on the names it
# loads, so a cached old file is never paired with a new one; then those
# files zipped for game hosts, index.html at the root, and each of them
# compressed beside itself (NAME.br, NAME.gz) for a server that sends those.
# In: SOURCE (web/index.html), DIR (build/web), MODULES (the page's modules,
# comma-separated), NODE (the node that runs WebCompress.js).
string(REPLACE "," ";" MODULES "${MODULES}")
set(files vossamir.wasm ${MODULES})
set(sums)
foreach(file IN LISTS files ITEMS vossamir.js)
  file(SHA256 ${DIR}/${file} sum)
  string(APPEND sums ${sum})
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 VOSSAMIR_WEB_VERSION)
# Inside a <script> element, these would end it or change how it is read.
file(READ ${DIR}/vossamir.js VOSSAMIR_GAME_JS)
string(TOLOWER "${VOSSAMIR_GAME_JS}" lower)
foreach(breaks "</script" "<script" "<!--")
  string(FIND "${lower}" "${breaks}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "vossamir.js holds \"${breaks}\" and cannot be put inside index.html")
  endif()
endforeach()
configure_file(${SOURCE} ${DIR}/index.html.part @ONLY)
file(RENAME ${DIR}/index.html.part ${DIR}/index.html)
file(REMOVE ${DIR}/vossamir-web.zip.part)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf vossamir-web.zip.part --format=zip index.html ${files}
  WORKING_DIRECTORY ${DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "vossamir-web.zip could not be made")
endif()
file(RENAME ${DIR}/vossamir-web.zip.part ${DIR}/vossamir-web.zip)
execute_process(
  COMMAND ${NODE} ${CMAKE_CURRENT_LIST_DIR}/WebCompress.js ${DIR} index.html ${files} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "The page's files could not be compressed")
endif()
