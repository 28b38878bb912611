# CPack runs this for the Debian package only (packaging/cpack_generators.cmake),
# after it has staged the package's files and before it builds the package.
# It does what Debian policy asks: the man pages compressed, the changelog,
# whose newest entry must name the version being packaged, as changelog.gz,
# and the programs stripped of the compiler's .comment and .note sections,
# as Debian's own packaging tools strip them. lintian-overrides, when there
# is one, goes where lintian reads it.
# gzip -9n stores no name or time stamp, so the result is reproducible.
find_program(FSPROG_GZIP gzip REQUIRED)
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

file(GLOB programs "${staged}/bin/*")
if(NOT programs)
  message(FATAL_ERROR "No program staged below ${staged}/bin")
endif()
if(NOT CPACK_FSPROG_STRIP)
  message(FATAL_ERROR "No strip program: CMAKE_STRIP was empty when the build was configured")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_FSPROG_STRIP} --remove-section=.comment --remove-section=.note
                          ${program}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip ${program} failed")
  endif()
endforeach()

file(GLOB_RECURSE man_pages "${staged}/share/man/man[1-9]/*.[1-9]")
if(NOT man_pages)
  message(FATAL_ERROR "No man page staged below ${staged}/share/man")
endif()

set(changelog "${CMAKE_CURRENT_LIST_DIR}/changelog")
file(STRINGS "${changelog}" newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "The newest entry of ${changelog} is \"${newest}\"; "
                      "the package is version ${CPACK_PACKAGE_VERSION}: add an entry for it")
endif()
set(docdir "${staged}/share/doc/${CPACK_PACKAGE_NAME}")
file(COPY_FILE "${changelog}" "${docdir}/changelog")

foreach(file IN LISTS man_pages ITEMS "${docdir}/changelog")
  execute_process(COMMAND ${FSPROG_GZIP} -9nf ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()

set(overrides "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides")
if(EXISTS "${overrides}")
  file(MAKE_DIRECTORY "${staged}/share/lintian/overrides")
  file(COPY_FILE "${overrides}" "${staged}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
endif()
