# A second web build with nothing changed does no work: configured again, as
# the dev build's vossamir_web does before each build, then asked what it
# would do. Run by ctest (cmake -P). In: SOURCE (the source tree).
execute_process(COMMAND ${CMAKE_COMMAND} --preset web WORKING_DIRECTORY ${SOURCE}
  OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the web build could not be configured")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build --preset web -- -n -d explain WORKING_DIRECTORY ${SOURCE}
  OUTPUT_VARIABLE out ERROR_VARIABLE why RESULT_VARIABLE failed)
if(failed OR NOT out MATCHES "ninja: no work to do")
  message(FATAL_ERROR "a second web build with nothing changed would do work:\n${why}${out}")
endif()
