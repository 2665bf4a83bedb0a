# Installs a build into a fresh temporary prefix with `cmake --install`.
# Before that it refuses any install rule whose destination is absolute:
# such a rule would write into the machine's own folders whatever the prefix.
# Usage: cmake -DBUILD=<build dir> -DPREFIX=<temporary prefix> -P install.cmake

file(GLOB_RECURSE scripts ${BUILD}/cmake_install.cmake)
foreach(script ${scripts})
  file(STRINGS ${script} rules REGEX "file\\(INSTALL DESTINATION \"")
  foreach(rule ${rules})
    if(NOT rule MATCHES "DESTINATION \"\\$\\{CMAKE_INSTALL_PREFIX\\}")
      message(FATAL_ERROR "absolute install destination in ${script}: ${rule}")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
unset(ENV{DESTDIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
