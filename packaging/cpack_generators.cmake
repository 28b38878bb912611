# CPack reads this once for each generator it runs, with CPACK_GENERATOR set
# to that generator: settings that belong to one kind of package go here.

# The Debian package's documents as Debian policy wants them (see the script).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/linux/deb_prebuild.cmake")
endif()

# The Debian package and the zip carry the page (cmake/packaging.cmake): one
# built without it would lack files that the README and the desktop entry
# promise.
if(CPACK_GENERATOR MATCHES "^(DEB|ZIP)$" AND NOT CPACK_FSPROG_PAGE)
  message(FATAL_ERROR "The ${CPACK_GENERATOR} package needs the page: configure this build with "
                      "-DFSPROG_PAGE=<source>/build-web/page/index.html, after building it with "
                      "cmake --preset web && cmake --build --preset web --target fsprog_page")
endif()
