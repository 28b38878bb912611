# CPack reads this once for each generator it runs, with CPACK_GENERATOR set
# to that generator: settings that belong to one kind of package go here.

# The Debian package's documents as Debian policy wants them (see the script).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/linux/deb_prebuild.cmake")
endif()
