# Finds a real raylib 5.0 for the game. Its own CMake package may call itself
# 4.5.0, so the version is read from the raylib.h that was found.
find_package(raylib CONFIG QUIET)
if(raylib_FOUND)
  set(_raylib_target raylib)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(RAYLIB REQUIRED IMPORTED_TARGET raylib)
  set(_raylib_target PkgConfig::RAYLIB)
endif()

get_target_property(_raylib_includes ${_raylib_target} INTERFACE_INCLUDE_DIRECTORIES)
find_file(_raylib_header raylib.h PATHS ${_raylib_includes} NO_DEFAULT_PATH)
if(NOT _raylib_header)
  find_path(_raylib_dir raylib.h REQUIRED)
  set(_raylib_header "${_raylib_dir}/raylib.h")
endif()
file(STRINGS "${_raylib_header}" _raylib_version_line REGEX "^#define[ \t]+RAYLIB_VERSION[ \t]+\"")
string(REGEX REPLACE ".*\"([^\"]*)\".*" "\\1" _raylib_version "${_raylib_version_line}")
if(NOT _raylib_version OR _raylib_version VERSION_LESS "5.0")
  message(FATAL_ERROR "VOSSAMIR_SYSTEM_RAYLIB: ${_raylib_header} is raylib '${_raylib_version}'; version 5.0 or later is needed")
endif()
message(STATUS "Using raylib ${_raylib_version} from ${_raylib_header}")

add_library(vossamir_raylib INTERFACE)
target_link_libraries(vossamir_raylib INTERFACE ${_raylib_target})
# A static libraylib.a needs these too; for a shared one they cost nothing.
find_package(Threads REQUIRED)
target_link_libraries(vossamir_raylib INTERFACE m dl Threads::Threads rt)
