# Run by cpack on its staging tree just before it builds the Debian package.
# Debian keeps a game's program in /usr/games, not /usr/bin (policy 11.11,
# and lintian calls it an error), while a plain `cmake --install` keeps bin/.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(MAKE_DIRECTORY ${root}/games)
file(RENAME ${root}/bin/vossamir ${root}/games/vossamir)
file(GLOB left ${root}/bin/*)
if(NOT left)
  file(REMOVE_RECURSE ${root}/bin)
endif()
