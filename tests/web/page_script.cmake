# The game's script goes into index.html exactly as it is, or no page is
# made: a script holding what would end its <script> element early, or
# change how the browser reads it, fails the page's build with one line
# naming it and leaves no index.html. Run by ctest (cmake -P). In: SOURCE
# (the source tree), WORK (a scratch folder), NODE.

# The page made from `js` as vossamir.js: sets made (TRUE or FALSE), said
# (the build's errors) and page (index.html's text, where there is one).
function(make_page js)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  file(WRITE ${WORK}/vossamir.js "${js}")
  file(WRITE ${WORK}/vossamir.wasm "not a module")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE}/web/index.html -DDIR=${WORK} -DMODULES= -DNODE=${NODE}
      -P ${SOURCE}/cmake/WebPage.cmake
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE err)
  set(page "")
  if(EXISTS ${WORK}/index.html)
    file(READ ${WORK}/index.html page)
  endif()
  if(failed)
    set(made FALSE PARENT_SCOPE)
  else()
    set(made TRUE PARENT_SCOPE)
  endif()
  set(said "${err}" PARENT_SCOPE)
  set(page "${page}" PARENT_SCOPE)
endfunction()

# What CMake and the page's stamping would read as their own stays as written.
set(plain [==[var VossamirGame = function () {
  return 'a;b [c] \\ ${d} @VOSSAMIR_WEB_VERSION@ </scrip';
};]==])
make_page("${plain}")
string(FIND "${page}" "<script>${plain}</script>" at)
if(NOT made OR at EQUAL -1)
  message(FATAL_ERROR "the game's script is not in index.html as it was written:\n${said}")
endif()

foreach(breaks [[</script>]] [[</SCRIPT ]] [[<script]] [[<!--]])
  make_page("var text = '${breaks}';")
  string(TOLOWER "${breaks}" lower)
  string(STRIP "${lower}" lower)
  string(REPLACE ">" "" lower "${lower}")
  if(made OR NOT page STREQUAL "" OR NOT said MATCHES "vossamir\\.js holds \"${lower}\"")
    message(FATAL_ERROR "a script holding ${breaks} made a page, or did not say why not:\n${said}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
