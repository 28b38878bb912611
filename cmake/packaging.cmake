# What `cmake --install` puts beside the binary, and the packages that CPack
# builds from it: a Debian package on Linux (`cpack -G DEB`), a zip on Windows
# (`cpack -G ZIP` in the mingw-w64 build). The binary's own rule is in
# driver/CMakeLists.txt, the udev rule's in the top CMakeLists.txt.
include(GNUInstallDirs)

set(FSPROG_PACKAGE_MAINTAINER "fsprog maintainers <fsprog@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

# --- Files installed with the binary -----------------------------------------
# Linux: PREFIX/share/man/man1/fsprog.1 and PREFIX/share/doc/fsprog/ with the
# README and examples/TolvarCode.txt.
if(NOT WIN32)
  install(FILES docs/fsprog.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Debian keeps a package's licence as doc/<package>/copyright.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
endif()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/TolvarCode.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Windows: the zip holds one flat folder, so that fsprog.exe finds the example
# as its default file when it runs in that folder. These rules form a
# component of their own that only CPack installs; a plain `cmake --install`
# keeps the bin/ and share/doc/ layout above.
if(WIN32)
  install(TARGETS fsprog RUNTIME DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
  install(FILES README.md examples/TolvarCode.txt packaging/windows/INSTALL-Windows.txt
          DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
endif()

# --- The page -----------------------------------------------------------------
# The page (web/) is built by the emscripten build, the `web` preset, which a
# Linux or mingw-w64 build cannot do. FSPROG_PAGE hands this build that build's
# result, page/index.html, to install as fsprog.html: PREFIX/share/fsprog/ with
# a desktop entry that opens it and the entry's icon on Linux, and beside
# fsprog.exe in the zip. Without it, fsprog is installed without the page, and
# CPack refuses to build a package (packaging/cpack_generators.cmake), since
# the packages are documented with the page.
if(NOT EMSCRIPTEN)
  set(FSPROG_PAGE "" CACHE FILEPATH
      "The assembled page (build-web/page/index.html of the web preset) to install as fsprog.html; empty for none")
  if(FSPROG_PAGE)
    set(build_page "cmake --preset web && cmake --build --preset web --target fsprog_page")
    if(NOT EXISTS "${FSPROG_PAGE}" OR IS_DIRECTORY "${FSPROG_PAGE}")
      message(FATAL_ERROR "FSPROG_PAGE names no file: ${FSPROG_PAGE}. Build the page first: ${build_page}")
    endif()
    # The assembled page shows the version in place of the template's marker:
    # this keeps out the template web/page/index.html and a page of another
    # version.
    file(READ "${FSPROG_PAGE}" page_text)
    string(FIND "${page_text}" ">${PROJECT_VERSION}<" stamped)
    unset(page_text)
    if(stamped EQUAL -1)
      message(FATAL_ERROR "FSPROG_PAGE: ${FSPROG_PAGE} is no assembled page of fsprog ${PROJECT_VERSION}. "
                          "The page is build-web/page/index.html after: ${build_page}")
    endif()
    message(STATUS "The page: ${FSPROG_PAGE}, installed as fsprog.html")
    install(FILES ${FSPROG_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/fsprog RENAME fsprog.html)
    if(WIN32)
      install(FILES ${FSPROG_PAGE} DESTINATION . RENAME fsprog.html COMPONENT windows_zip EXCLUDE_FROM_ALL)
    else()
      install(FILES packaging/linux/fsprog.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
      install(CODE "set(FSPROG_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/linux/fsprog.desktop.in\")
                    set(FSPROG_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
      install(SCRIPT ${PROJECT_SOURCE_DIR}/packaging/linux/install_desktop_entry.cmake)
    endif()
  else()
    if(WIN32)
      set(left_out "fsprog.html")
    else()
      set(left_out "fsprog.html, its desktop entry and icon")
    endif()
    message(STATUS "No page: FSPROG_PAGE is empty, so cmake --install leaves out ${left_out}, "
                   "and cpack builds no package (README, Install)")
  endif()
  set(CPACK_FSPROG_PAGE "${FSPROG_PAGE}")
endif()

# --- Common package settings -------------------------------------------------
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "fsprog maintainers")
set(CPACK_PACKAGE_CONTACT ${FSPROG_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "program a USB foot switch from a key code definition file")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "fsprog reads a plain-text key code definition file and loads it into a\n"
    "USB foot switch: for each of its foot switches and auxiliary inputs\n"
    "a keyboard key with modifier keys, a mouse button, or a macro of key\n"
    "presses and pauses. With the option /t it checks the file and prints what\n"
    "each line means without touching the device.\n"
    "\n"
    "The package includes a udev rule that gives the user at the seat access\n"
    "to the foot switch, so that fsprog runs without root, and the same\n"
    "program as a web page, with a desktop menu entry that opens it in the\n"
    "browser: any browser shows the analysis, a Chromium-based one loads\n"
    "through WebHID.")
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The build type may keep debug information; the packages do not.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # Build tree, project, component, subfolder: the zip gets the component only.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};windows_zip;/")
else()
  set(CPACK_GENERATOR DEB)
endif()

# --- Debian package ------------------------------------------------------------
# Installs below /usr: /usr/bin/fsprog, /usr/lib/udev/rules.d/70-fsprog.rules
# (read by udev on Debian), the man page, /usr/share/doc/fsprog, and the page
# /usr/share/fsprog/fsprog.html with its desktop entry and icon.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # fsprog_3.0.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # libc6 and libstdc++6, as dpkg-shlibdeps finds them
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/linux/postinst
    ${PROJECT_SOURCE_DIR}/packaging/linux/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian policy wants the man page compressed, a changelog.gz (made from
# packaging/linux/changelog) and binaries without the compiler's notes;
# `cmake --install` keeps the man page as it is and installs no changelog.
# packaging/linux/deb_prebuild.cmake does it, for the Debian package only:
# packaging/cpack_generators.cmake attaches it to that generator.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_generators.cmake)
set(CPACK_FSPROG_STRIP "${CMAKE_STRIP}")

# --- Source package (`make package_source`) ------------------------------------
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

include(CPack)
