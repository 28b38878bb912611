# The platform's hardening flags for the code that is shipped.
# Linux: what Debian's dpkg-buildflags gives with all its hardening features
# (fortify, stack protector, format checks, relro and bind-now), and PIE.
# Windows: the PE flags of the same intent (ASLR with 64-bit entropy, data
# pages not executable), which older linkers leave off.
# Included before the targets exist; fsprog_harden() then applies the flags.
# Sanitizer and fuzzer builds keep their own flags: they are never shipped,
# and _FORTIFY_SOURCE would hide from AddressSanitizer the calls it watches.
# The WebAssembly module runs in the browser's sandbox, where none of these
# flags applies.
option(FSPROG_HARDEN "Build with the platform's hardening flags" ON)

set(FSPROG_HARDEN_COMPILE_OPTIONS "")
set(FSPROG_HARDEN_LINK_OPTIONS "")

# fsprog_harden(<folder>...): gives every target defined in these folders of
# the source tree the hardening flags (compile options, and link options to
# its programs). Does nothing when hardening is off.
function(fsprog_harden)
  foreach(folder IN LISTS ARGN)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        continue()
      endif()
      target_compile_options(${target} PRIVATE ${FSPROG_HARDEN_COMPILE_OPTIONS})
      if(type STREQUAL "EXECUTABLE")
        target_link_options(${target} PRIVATE ${FSPROG_HARDEN_LINK_OPTIONS})
      endif()
    endforeach()
  endforeach()
endfunction()

if(NOT FSPROG_HARDEN OR FSPROG_SANITIZE OR FSPROG_FUZZ OR EMSCRIPTEN)
  return()
endif()

if(WIN32)
  if(MINGW)
    set(FSPROG_HARDEN_LINK_OPTIONS LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va)
  elseif(MSVC)
    set(FSPROG_HARDEN_LINK_OPTIONS /DYNAMICBASE /NXCOMPAT /HIGHENTROPYVA)
  endif()
  string(REPLACE "LINKER:" "" shown "${FSPROG_HARDEN_LINK_OPTIONS}")
  string(REPLACE ";" " " shown "${shown}")
  message(STATUS "Hardening: ${shown}")
  unset(shown)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(STATUS "Hardening: not known for ${CMAKE_CXX_COMPILER_ID}; none added")
  return()
endif()

# PIE for every program of the build: -fPIE and -pie, unless the compiler
# builds it by default already.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_program(FSPROG_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(FSPROG_DPKG_BUILDFLAGS)
if(FSPROG_DPKG_BUILDFLAGS)
  set(source "dpkg-buildflags")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # The flags depend on the folder it runs in (-ffile-prefix-map=<folder>=.).
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${FSPROG_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed; -DFSPROG_HARDEN=OFF builds without")
    endif()
    separate_arguments(harden_${kind} UNIX_COMMAND "${flags}")
  endforeach()
else()
  # What dpkg-buildflags gives on Debian 12 with hardening=+all. The -U first:
  # some compilers define _FORTIFY_SOURCE themselves.
  set(source "built-in list, no dpkg-buildflags")
  set(harden_CPPFLAGS -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  set(harden_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
  set(harden_LDFLAGS -Wl,-z,relro -Wl,-z,now)
endif()

foreach(flag IN LISTS harden_CPPFLAGS harden_CXXFLAGS)
  if(flag MATCHES "^-(O.*|g[0-9]*)$")
    # Optimisation and debug information are the build type's choice.
  elseif(flag MATCHES "_FORTIFY_SOURCE")
    # Fortified functions need the optimiser; an unoptimised build warns.
    list(APPEND FSPROG_HARDEN_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:${flag}>)
  else()
    list(APPEND FSPROG_HARDEN_COMPILE_OPTIONS ${flag})
  endif()
endforeach()
set(FSPROG_HARDEN_LINK_OPTIONS ${harden_LDFLAGS})
string(JOIN " " shown ${FSPROG_HARDEN_COMPILE_OPTIONS} ${FSPROG_HARDEN_LINK_OPTIONS})
string(REGEX REPLACE "\\$<\\$<NOT:\\$<CONFIG:Debug>>:([^>]*)>" "\\1" shown "${shown}")
message(STATUS "Hardening (${source}): PIE ${shown}")
unset(source)
unset(shown)
unset(harden_CPPFLAGS)
unset(harden_CXXFLAGS)
unset(harden_LDFLAGS)
