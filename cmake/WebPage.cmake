# Run by the web build after each link (cmake -P): index.html stamped with a
# version taken from vossamir.js and vossamir.wasm, which the page puts on the
# names it loads, so a cached old file is never paired with a new one; then
# the three files zipped for game hosts, index.html at the root.
# In: SOURCE (web/index.html), DIR (build/web).
file(SHA256 ${DIR}/vossamir.js js)
file(SHA256 ${DIR}/vossamir.wasm wasm)
string(SHA256 version "${js}${wasm}")
string(SUBSTRING ${version} 0 16 VOSSAMIR_WEB_VERSION)
configure_file(${SOURCE} ${DIR}/index.html @ONLY)
file(REMOVE ${DIR}/vossamir-web.zip.part)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf vossamir-web.zip.part --format=zip index.html vossamir.js vossamir.wasm
  WORKING_DIRECTORY ${DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "vossamir-web.zip could not be made")
endif()
file(RENAME ${DIR}/vossamir-web.zip.part ${DIR}/vossamir-web.zip)
