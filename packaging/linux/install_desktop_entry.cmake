# Runs when the files are installed (cmake --install, and CPack for the
# Debian package): writes the desktop entry, whose Exec line names the page
# by its absolute path. That path is known only now, since
# `cmake --install --prefix DIR` may choose another prefix than the configure
# did. DESTDIR, with which CPack stages the package, is where the entry is
# written to; it does not belong to the path that the entry names.
# The install rule (cmake/packaging.cmake) sets FSPROG_DESKTOP_TEMPLATE and
# FSPROG_DATADIR (CMAKE_INSTALL_DATADIR, relative to the prefix or absolute).
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(NOT IS_ABSOLUTE "${prefix}")
  get_filename_component(prefix "${prefix}" ABSOLUTE)
endif()
if(IS_ABSOLUTE "${FSPROG_DATADIR}")
  set(datadir "${FSPROG_DATADIR}")
else()
  set(datadir "${prefix}/${FSPROG_DATADIR}")
endif()
set(page "${datadir}/fsprog/fsprog.html")
if(page MATCHES "[\r\n]")
  message(FATAL_ERROR "The page's path ${page} holds a line break, which a desktop entry cannot name")
endif()

# The path as one argument of Exec: in double quotes, with ", `, $ and \
# escaped by a backslash; then, since Exec is a string value, every backslash
# doubled; and % as %%, because % starts a field code.
string(REPLACE "\\" "\\\\" argument "${page}")
foreach(special "\"" "`" "$")
  string(REPLACE "${special}" "\\${special}" argument "${argument}")
endforeach()
string(REPLACE "\\" "\\\\" argument "${argument}")
string(REPLACE "%" "%%" argument "${argument}")
set(FSPROG_PAGE_ARGUMENT "\"${argument}\"")

file(READ "${FSPROG_DESKTOP_TEMPLATE}" entry)
string(CONFIGURE "${entry}" entry @ONLY)
set(entry_file "$ENV{DESTDIR}${datadir}/applications/fsprog.desktop")
message(STATUS "Installing: ${entry_file}")
file(WRITE "${entry_file}" "${entry}")
file(CHMOD "${entry_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry_file}")
