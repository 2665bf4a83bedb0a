# What a player's desktop needs beyond bin/vossamir (launcher entry, icons,
# manual page, copyright and changelog), and the Debian package made of it.
# The version everywhere is the one of project().

set(_pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(_pkg_out ${PROJECT_BINARY_DIR}/packaging)
set(_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vossamir)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# --- Icons: drawn at build time by our own program, so no image is committed.
add_executable(vossamir_make_icon ${_pkg_src}/make_icon.cpp)
target_link_libraries(vossamir_make_icon PRIVATE rlite_soft vossamir_warnings)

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
# (-n) as Debian wants them.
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

install(FILES ${_pkg_src}/vossamir.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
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
