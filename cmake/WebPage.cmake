# Run by the web build after each link (cmake -P): index.html stamped with a
# version taken from every file the page loads, which the page puts on the
# names it loads, so a cached old file is never paired with a new one; then
# those files zipped for game hosts, index.html at the root, and each of them
# compressed beside itself (NAME.br, NAME.gz) for a server that sends those.
# In: SOURCE (web/index.html), DIR (build/web), MODULES (the page's modules,
# comma-separated), NODE (the node that runs WebCompress.js).
string(REPLACE "," ";" MODULES "${MODULES}")
set(files vossamir.js vossamir.wasm ${MODULES})
set(sums)
foreach(file IN LISTS files)
  file(SHA256 ${DIR}/${file} sum)
  string(APPEND sums ${sum})
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 VOSSAMIR_WEB_VERSION)
configure_file(${SOURCE} ${DIR}/index.html @ONLY)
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
