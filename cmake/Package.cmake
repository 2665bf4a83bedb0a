# What a player's desktop needs beyond bin/vossamir (launcher entry, icons,
# AppStream metainfo, manual page, copyright and changelog), and the Debian
# package made of it. The version everywhere is the one of project().

set(_pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(_pkg_out ${PROJECT_BINARY_DIR}/packaging)
set(_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vossamir)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# The game's AppStream id, reverse-DNS and never to change: software centres
# know it by this. The launcher entry is installed under the same name, as
# AppStream wants the two to match.
set(VOSSAMIR_APP_ID io.github.vossamir.vossamir)

# --- Icons: drawn at build time by our own program, so no image is committed.
add_executable(vossamir_make_icon ${_pkg_src}/make_icon.cpp)
# rlite's drawing calls and its software back-end's controls; libpng writes the file.
find_package(PNG REQUIRED)
target_link_libraries(vossamir_make_icon PRIVATE rlite_soft PNG::PNG vossamir_warnings)

set(_pkg_files)
foreach(size 32 64 128)
  set(_dir ${_pkg_out}/icons/${size}x${size})
  add_custom_command(OUTPUT ${_dir}/vossamir.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND vossamir_make_icon ${size} ${_dir}/vossamir.png
    DEPENDS vossamir_make_icon
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND _pkg_files ${_dir}/vossamir.png)
  install(FILES ${_dir}/vossamir.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# --- Manual page and changelog: versioned, then gzipped without a timestamp
# (-n) as Debian wants them. The manual states the recordings' frame rate,
# read from the one line of rlite that holds it.
set(_capture_h ${PROJECT_SOURCE_DIR}/rlite/src/capture.h)
file(STRINGS ${_capture_h} _gif_rate REGEX "kGifFramesPerSecond = [0-9]+")
string(REGEX REPLACE ".*kGifFramesPerSecond = ([0-9]+).*" "\\1" VOSSAMIR_GIF_FPS "${_gif_rate}")
if(NOT VOSSAMIR_GIF_FPS MATCHES "^[0-9]+$")
  message(FATAL_ERROR "No kGifFramesPerSecond in ${_capture_h} for the manual page")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_capture_h})
foreach(name vossamir.6 changelog)
  configure_file(${_pkg_src}/${name}.in ${_pkg_out}/${name} @ONLY)
  add_custom_command(OUTPUT ${_pkg_out}/${name}.gz
    COMMAND ${GZIP_EXECUTABLE} -9nkf ${_pkg_out}/${name}
    DEPENDS ${_pkg_out}/${name}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND _pkg_files ${_pkg_out}/${name}.gz)
endforeach()

add_custom_target(vossamir_package_files ALL DEPENDS ${_pkg_files})

# --- AppStream metainfo: its release is this version, dated as the top
# entry of the changelog ("Wed, 16 Dec 2026 ..." becomes 2026-12-16).
file(STRINGS ${_pkg_src}/changelog.in _trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT _trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog.in: no date in the top entry's trailer line")
endif()
set(_day ${CMAKE_MATCH_1})
set(_year ${CMAKE_MATCH_3})
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months ${CMAKE_MATCH_2} _month)
if(_month LESS 0)
  message(FATAL_ERROR "packaging/changelog.in: unknown month in ${_trailer}")
endif()
math(EXPR _month "${_month} + 101")  # 101..112: two digits after the 1
math(EXPR _day "${_day} + 100")
string(SUBSTRING ${_month} 1 2 _month)
string(SUBSTRING ${_day} 1 2 _day)
set(VOSSAMIR_RELEASE_DATE ${_year}-${_month}-${_day})
set(_metainfo ${_pkg_out}/${VOSSAMIR_APP_ID}.metainfo.xml)
configure_file(${_pkg_src}/vossamir.metainfo.xml.in ${_metainfo} @ONLY)

install(FILES ${_pkg_src}/vossamir.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  RENAME ${VOSSAMIR_APP_ID}.desktop)
install(FILES ${_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_pkg_out}/vossamir.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${_pkg_out}/changelog.gz ${_pkg_src}/copyright DESTINATION ${_doc_dir})

# --- The Debian package: `cpack -G DEB` in a build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vossamir)
set(CPACK_PACKAGE_VENDOR "The Vossamir project")
set(CPACK_PACKAGE_CONTACT "The Vossamir project <maintainers@vossamir.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")  # the project, not a person
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "click game: hit the blue block, avoid the red one")
set(CPACK_PACKAGE_DESCRIPTION [[
A small single-window click game. A blue and a red block stand on a light
grey ground; clicking the blue one scores a point, clicking the red one
sets the score back to 0, and either moves both blocks to new random
places. F12 saves a screenshot and Left Control + F12 records an animated
GIF, both into the working directory.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${_pkg_src}/deb_games_dir.cmake)  # bin/vossamir to /usr/games
set(CPACK_ERROR_ON_ABSOLUTE_INSTALL_DESTINATION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vossamir_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)    # Depends from dpkg-shlibdeps, never by hand
include(CPack)
